// Every screen of the catalogue (every class the program registers by name on the base form)
// against the right to see it, on every road that opens it: by its registered name, from the
// menu, created and shown by another screen, and the concrete buttons that open one screen from
// another. A user without the right is refused with the message and sees nothing of it; with the
// right, the screen shows.

#include <QComboBox>
#include <QTest>
#include <QAbstractItemView>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QTabWidget>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

#include "App.SQL.h"
#include "Classe.Parametros.h"
#include "Classe.Sistema.h"
#include "CatalogoAtos.h"
#include "Classe.Usuario.h"
#include "Currency.h"
#include "MarcaAto.h"
#include "Programa.h"
#include "RegistroClasses.h"
#include "support/DialogAnswerer.h"
#include "support/TempDatabase.h"
#include "uAdministracao.h"
#include "uBaseDados.h"
#include "uBaseHeranca.h"
#include "uCaixa.h"
#include "uCofre.h"
#include "uConfigEmpresa.h"
#include "uContaPagar.h"
#include "uContaReceber.h"
#include "uControleBancario.h"
#include "uDashboard.h"
#include "uDemonstrativos.h"
#include "uNFe.h"
#include "uNFeEntrada.h"
#include "uPrincipal.h"
#include "uLogin.h"
#include "support/VigiaModal.h"
#include "Classe.Criptografia.h"
#include "uProdutos.h"

using namespace caravo::test;

namespace {

constexpr int kAna = 5;

// set-up rows (closed sales among them) are written as the owner of document rows writes them
void Exec(const QString& sql, const QVariantHash& p = {}) { caravo::test::ExecComoDono(sql, p); }

void Processar()
{
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Every window that shows while a road runs: its class is noted, and a modal one is put away at
// once (hidden, as its owner's loop expects), so the road goes on.
class Testemunha
{
public:
    Testemunha()
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Olhar(); });
        m_timer.start();
    }
    bool Viu(const QString& classe)
    {
        Olhar();
        return m_vistas.contains(classe);
    }
    QSet<QString> Vistas()
    {
        Olhar();
        return m_vistas;
    }

private:
    void Olhar()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible())
                m_vistas.insert(QString::fromLatin1(w->metaObject()->className()));
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal->inherits("TFrmPrincipal"))
            return;
        if (auto* d = qobject_cast<QDialog*>(modal))
            d->reject();
        else
            modal->hide();
    }

    QSet<QString> m_vistas;
    QTimer m_timer;
};

class CatalogoDireitos : public TesteComBaseDados
{
protected:
    static void SetUpTestSuite()
    {
        TesteComBaseDados::SetUpTestSuite();
        Exec("DELETE FROM CONFIG_EMPRESAS");
        Exec("INSERT INTO CONFIG_EMPRESAS (EMPRESA, RAZAO_SOCIAL, NOME_FANTASIA, CNPJ, END_UF, NFCE_SEQUENCIA, "
             "NFE_CFOP_DENTRO_ET) VALUES (1, 'Loja Modelo Ltda', 'LOJA MODELO', '11.222.333/0001-81', 'PR', 41, 5102)");
        Exec("DELETE FROM CONFIG_TERMINAIS");
        Exec("INSERT INTO CONFIG_TERMINAIS (NOME, EMPRESA, PDVTIPOFISCAL, ABRIRGAVETA) VALUES ('PDV01', 1, 'NAOFISCAL', 'NAO')");
        Exec("INSERT INTO CAD_CLIENTES (CODIGO, NOME, CPF_CNPJ) VALUES (1, 'CONSUMIDOR', '')");
        Exec("INSERT INTO CAD_USUARIO (CODIGO, NOME, USERNAME, ATIVO) VALUES (5, 'ANA', 'ANA', 'SIM')");
        BaseDados->NomeTerminal = QStringLiteral("PDV01");
        Sistema->SetEmpresa(1);
        {
            // the set-up's register, by the act's own writer
            const TMarcaAto ato(*ConexaoPrincipal(), QStringLiteral("AberturaCaixa"), kAna, 1);
            GravarAberturaCaixa(kAna, 0, QStringLiteral("PDV01"), Currency());
        }
        CarregarParametros();
        GravarCertificadoEmpresa({}, {}, QStringLiteral("0A1B"));
    }

    void SetUp() override
    {
        RegistrarClassesDoPrograma();
        respostas = std::make_unique<DialogAnswerer>(false);
        TFrmPrincipal::FinalizarProcesso = [](int) {};
        principal = std::make_unique<TFrmPrincipal>(nullptr, false);
        for (const char* modulo : {"TdmNFe", "TBaseDashboard"})
            CriarModuloRegistrado(QString::fromLatin1(modulo), principal.get());
        principal->CriarAbaDashboard();
        principal->show();
        Processar();
        // Ana logs in: the catalogue and her default grants, as after every login
        Usuario->SetID(kAna);
        Usuario->SetNome(QStringLiteral("ANA"));
        Sistema->SetEmpresa(1);
        BaseDados->ReadFormsAndCreateGrants();
        Exec("UPDATE PERMISSAO_USUARIO SET PERMISSAO_VISUALIZAR = 'SIM', PERMISSAO_INCLUIR = 'SIM', "
             "PERMISSAO_EDITAR = 'SIM', PERMISSAO_EXCLUIR = 'SIM'");
    }

    void TearDown() override
    {
        principal.reset();
        Processar();
        respostas.reset();
        TFrmPrincipal::FinalizarProcesso = {};
        BaseDados->QryConfiguraPermissao->Close();
        Usuario->Resetar();
    }

    static void Direito(const QString& classe, const char* coluna, bool pode)
    {
        Exec(QStringLiteral("UPDATE PERMISSAO_USUARIO SET %1 = :V WHERE IDUSUARIO = :U AND IDFORMULARIO IN "
                            "(SELECT IDFORMULARIO FROM FORMULARIO WHERE NOME_FORMULARIO = :N)")
                 .arg(QString::fromLatin1(coluna)),
             {{"V", pode ? "SIM" : "NAO"}, {"U", kAna}, {"N", classe}});
    }
    static void Visualizar(const QString& classe, bool pode)
    {
        Exec("UPDATE PERMISSAO_USUARIO SET PERMISSAO_VISUALIZAR = :V WHERE IDUSUARIO = :U AND IDFORMULARIO IN "
             "(SELECT IDFORMULARIO FROM FORMULARIO WHERE NOME_FORMULARIO = :N)",
             {{"V", pode ? "SIM" : "NAO"}, {"U", kAna}, {"N", classe}});
    }

    static QStringList Catalogo()
    {
        QStringList r;
        for (const QString& nome : NomesClassesRegistradas()) {
            const TClasseRegistrada* c = ObterClasse(nome);
            if (c && c->DescendeDe(TFrmBaseHeranca::staticMetaObject) && c->Meta != &TFrmBaseHeranca::staticMetaObject)
                r << QString::fromLatin1(c->Meta->className());
        }
        return r;
    }

    // A screen of the class is on view: in a tab of the work area, or as a window of its own.
    bool NaTela(const QString& classe) const
    {
        for (int i = 0; i < principal->PageControl->count(); ++i)
            if (auto* a = qobject_cast<TAbaFormulario*>(principal->PageControl->widget(i)))
                if (QWidget* f = a->Formulario(); f && f->isVisible() && classe == QLatin1String(f->metaObject()->className())
                                                && principal->PageControl->isTabVisible(i))
                    return true;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && classe == QLatin1String(w->metaObject()->className()))
                return true;
        return false;
    }

    // Runs a road with the right taken away and with it given; notes what went wrong.
    void Estrada(const QString& classe, const QString& nome, const std::function<void()>& abrir)
    {
        Estrada(classe, classe, nome, abrir);
    }
    // `classe` holds the right, `vista` is the window the road shows.
    void Estrada(const QString& classe, const QString& vista, const QString& nome, const std::function<void()>& abrir)
    {
        for (const bool pode : {false, true}) {
            Visualizar(classe, pode);
            respostas->Limpar();
            Testemunha testemunha;
            abrir();
            Processar();
            const bool visto = testemunha.Viu(vista) || NaTela(vista);
            int recusas = 0;
            for (const TDialogo& d : respostas->Dialogos())
                recusas += d.Texto.contains(QStringLiteral("não tem permissão para abrir a tela")) ? 1 : 0;
            const QString caso = classe + QStringLiteral(" / ") + nome + (pode ? QStringLiteral(" (com direito)") : QStringLiteral(" (sem direito)"));
            if (!pode && (visto || recusas != 1))
                falhas << caso + QStringLiteral(": mostrada=%1, recusas=%2").arg(visto).arg(recusas);
            if (pode && (!visto || recusas != 0))
                falhas << caso + QStringLiteral(": mostrada=%1, recusas=%2").arg(visto).arg(recusas);
            principal->FecharTodas();
            Processar();
        }
        Visualizar(classe, true);
    }

    void Relatar()
    {
        EXPECT_TRUE(falhas.isEmpty()) << falhas.size() << " falhas:\n" << falhas.join(QLatin1Char('\n')).toStdString();
    }

    TGuardaRegistroClasses registro;
    std::unique_ptr<DialogAnswerer> respostas;
    std::unique_ptr<TFrmPrincipal> principal;
    QStringList falhas;
};

} // namespace

TEST_F(CatalogoDireitos, CadaTelaRecusadaEmCadaEstradaSemODireito)
{
    const QStringList catalogo = Catalogo();
    ASSERT_GE(catalogo.size(), 27) << catalogo.join(u' ').toStdString();
    for (const QString& classe : catalogo) {
        if (classe == QLatin1String("TFrmDashboard"))
            continue; // its road is "Ínicio" (below): the program keeps one, in its tab
        // by its registered name, as the menu's entry for it opens it (a tab otherwise)
        const TEntradaMenu* doMenu = nullptr;
        for (const TEntradaMenu& e : EntradasMenu())
            if (e.Classe == classe)
                doMenu = &e;
        Estrada(classe, QStringLiteral("pelo nome"), [&] {
            if (doMenu && doMenu->Modo == TModoAbertura::Modal)
                principal->AbrirFormularioModal(classe, doMenu->NomeTela);
            else if (doMenu && doMenu->Modo == TModoAbertura::PDV)
                principal->AbrirPDV();
            else
                principal->AbrirFormulario(classe, classe);
        });
        // from the menu, as a person clicks it
        if (doMenu && doMenu->Visivel)
            Estrada(classe, QStringLiteral("pelo menu"), [&] {
                principal->SelecionaMenu(doMenu->Grupo);
                if (QPushButton* b = principal->BotaoEntrada(*doMenu))
                    b->click();
            });
        // created and shown by another screen, as screens open one another (the sale screen's
        // keys, a register's lookup buttons)
        Estrada(classe, QStringLiteral("por outra tela"), [&] {
            QPointer<QWidget> tela = ObterClasse(classe)->Criar(principal.get());
            tela->setWindowFlags(Qt::Dialog);
            ExibirModal(tela);
            delete tela.data();
        });
    }
    Relatar();
}

// The buttons that open one screen from another, and "Ínicio" for the dashboard.
TEST_F(CatalogoDireitos, TelasAbertasDeOutrasTelas)
{
    auto produtos = [this](bool grupo) {
        principal->AbrirFormulario(QStringLiteral("TFrmProdutos"), QStringLiteral("Formulário de Produtos"));
        auto* aba = qobject_cast<TAbaFormulario*>(principal->PageControl->currentWidget());
        auto* tela = aba ? qobject_cast<TFrmProdutos*>(aba->Formulario()) : nullptr;
        if (!tela) {
            falhas << QStringLiteral("TFrmProdutos não abriu");
            return;
        }
        tela->btnNovo->click();
        (grupo ? tela->SpeedButton1 : tela->SpeedButton2)->click();
        tela->btnCancelar->click();
    };
    Estrada(QStringLiteral("TFrmCadGrupos"), QStringLiteral("Produtos, Grupo"), [&] { produtos(true); });
    Estrada(QStringLiteral("TFrmCadSubGrupo"), QStringLiteral("Produtos, Sub-Grupo"), [&] { produtos(false); });
    Estrada(QStringLiteral("TFrmCadNFe"), QStringLiteral("Nota Fiscal, Novo"), [&] {
        principal->AbrirFormulario(QStringLiteral("TFrmNotaFiscal"), QStringLiteral("Formulário de Nota Fiscal"));
        auto* aba = qobject_cast<TAbaFormulario*>(principal->PageControl->currentWidget());
        if (auto* nfe = aba ? qobject_cast<TFrmNotaFiscal*>(aba->Formulario()) : nullptr)
            nfe->BtnNovo->click();
        else
            falhas << QStringLiteral("TFrmNotaFiscal não abriu");
    });
    // the receivables report has no right of its own: it answers to the receivables'
    Estrada(QStringLiteral("TFrmContaReceber"), QStringLiteral("TFrmRelCtaReceber"), QStringLiteral("Relatorios"), [&] {
        principal->AbrirFormularioModal(QStringLiteral("TFrmRelCtaReceber"), QStringLiteral("Relatório de Contas a Receber"));
    });
    Relatar();
}

TEST_F(CatalogoDireitos, DashboardPeloInicio)
{
    QWidget* painel = principal->FDashboard;
    ASSERT_TRUE(painel && painel->inherits("TFrmBaseHeranca"));
    Visualizar(QStringLiteral("TFrmDashboard"), false);
    principal->AjustarDashboard();
    EXPECT_FALSE(painel->isVisible());
    respostas->Limpar();
    principal->Inicio();
    EXPECT_FALSE(painel->isVisible());
    ASSERT_EQ(respostas->Quantidade(), 1);
    EXPECT_TRUE(respostas->Ultimo().Texto.contains(QStringLiteral("não tem permissão para abrir a tela")));
    Visualizar(QStringLiteral("TFrmDashboard"), true);
    principal->Inicio();
    EXPECT_TRUE(painel->isVisible());
}

// The dashboard's finance cards answer to the screens whose figures they show: without the right
// to see receivables, payables or the register, their cards and figures are not on the page.
// The rights are read at each load, so a right changed elsewhere counts at the next "Ínicio".
TEST_F(CatalogoDireitos, CartoesDoDashboardPorDireito)
{
    auto* painel = qobject_cast<TFrmDashboard*>(principal->FDashboard.data());
    ASSERT_NE(painel, nullptr);
    const QDate hoje = QDate::currentDate();
    Exec("INSERT INTO FIN_CTARECEBER (EMPRESA, DOCUMENTO, VENCIMENTO, VALOR, VALOR_SALDO, QUITADO) "
         "VALUES (1, 'PAINEL', :V, 33.33, 33.33, 'NAO')", {{"V", hoje}});
    Exec("INSERT INTO FIN_CTAPAGAR (EMPRESA, DOCUMENTO, VENCIMENTO, VALOR, VALOR_SALDO, QUITADO) "
         "VALUES (1, 'PAINEL', :V, 44.44, 44.44, 'NAO')", {{"V", hoje}});
    struct Limpar
    {
        ~Limpar()
        {
            Exec("DELETE FROM FIN_CTARECEBER WHERE DOCUMENTO = 'PAINEL'");
            Exec("DELETE FROM FIN_CTAPAGAR WHERE DOCUMENTO = 'PAINEL'");
        }
    } limpar;
    struct Cartoes
    {
        const char* classe;
        QStringList textos;
    };
    const QList<Cartoes> cartoes = {
        {"TFrmContaReceber", {"A Receber Hoje", "R$ 33,33", "Recebimentos em Atraso"}},
        {"TFrmContaPagar", {"A Pagar Hoje", "R$ 44,44", "Pagamentos em Atraso"}},
        {"TFrmCaixa", {"Caixa em Aberto", "Vendas por Forma de Pagamento"}},
    };
    const auto conferir = [&](const QString& negada) {
        ASSERT_TRUE(painel->isVisible());
        for (const Cartoes& c : cartoes)
            for (const QString& t : c.textos)
                EXPECT_EQ(painel->Pagina.contains(t), negada != QLatin1String(c.classe) && negada != u"*")
                    << "sem " << negada.toStdString() << ": " << t.toStdString();
        // what the page always shows
        EXPECT_TRUE(painel->Pagina.contains(QStringLiteral("Total de Vendas")));
        EXPECT_TRUE(painel->Pagina.contains(QStringLiteral("10 Produto mais Vendidos")));
    };
    principal->Inicio();
    conferir(QString());
    for (const Cartoes& c : cartoes) {
        Visualizar(c.classe, false);
        principal->Inicio();
        conferir(c.classe);
        EXPECT_EQ(painel->vReceberHoje, c.classe == QLatin1String("TFrmContaReceber") ? Currency() : Currency::ParseXml(QStringLiteral("33.33")));
        Visualizar(c.classe, true);
    }
    for (const Cartoes& c : cartoes)
        Visualizar(c.classe, false);
    principal->Inicio();
    conferir(QStringLiteral("*"));
    EXPECT_EQ(respostas->Quantidade(), 0);
}

// What the money, stock and fiscal tables hold, read apart from the screens.
QString Impressao()
{
    TQueryPtr q = CriarQuery();
    q->SetSQL(QStringLiteral(
        "SELECT (SELECT COUNT(*) || ':' || COALESCE(SUM(VALOR_SALDO), 0) FROM FIN_CTAPAGAR) || '|' || "
        "(SELECT COUNT(*) || ':' || COALESCE(SUM(VALOR_SALDO), 0) FROM FIN_CTARECEBER) || '|' || "
        "(SELECT COUNT(*) || ':' || CAST(LIST(STATUS) AS VARCHAR(4000)) FROM COFRE) || '|' || (SELECT COUNT(*) FROM COFRE_MOVIMENTO) || '|' || "
        "(SELECT COUNT(*) || ':' || CAST(LIST(STATUS) AS VARCHAR(4000)) FROM CAIXA) || '|' || (SELECT COUNT(*) FROM CAIXA_MOVIMENTO) || '|' || "
        "(SELECT COUNT(*) FROM CONTA_CORRENTE_MOVIMENTO) || '|' || "
        "(SELECT COUNT(*) || ':' || CAST(LIST(COALESCE(NFE_SITUACAOCODIGO, '-')) AS VARCHAR(4000)) FROM VENDAS) || '|' || "
        "(SELECT COUNT(*) FROM COMPRAS) || '|' || (SELECT COUNT(*) FROM CAD_PRODUTOS) FROM RDB$DATABASE"));
    q->Open();
    return q->Fields(0).AsString();
}

// The actions the rights grid offers on screens that are not registers: each asks its right when
// taken; without it the action says so and stops there (no other message, no window of the act,
// nothing written), with it the action goes on.
TEST_F(CatalogoDireitos, AcoesPedemSeuDireito)
{
    using B = std::function<QPushButton*(QWidget*)>;
    struct Acao
    {
        const char* classe;
        const char* acao;
        const char* coluna;
        B botao;
    };
    const QList<Acao> acoes = {
        {"TFrmContaPagar", "Incluir", "PERMISSAO_INCLUIR", [](QWidget* f) { return static_cast<TFrmContaPagar*>(f)->plIncluir; }},
        {"TFrmContaPagar", "Editar", "PERMISSAO_EDITAR", [](QWidget* f) { return static_cast<TFrmContaPagar*>(f)->plEditar; }},
        {"TFrmContaPagar", "Baixar", "PERMISSAO_EDITAR", [](QWidget* f) { return static_cast<TFrmContaPagar*>(f)->plBaixar; }},
        {"TFrmContaPagar", "Estornar", "PERMISSAO_EXCLUIR", [](QWidget* f) { return static_cast<TFrmContaPagar*>(f)->plEstornar; }},
        {"TFrmContaReceber", "Incluir", "PERMISSAO_INCLUIR", [](QWidget* f) { return static_cast<TFrmContaReceber*>(f)->plIncluir; }},
        {"TFrmContaReceber", "Baixar", "PERMISSAO_EDITAR", [](QWidget* f) { return static_cast<TFrmContaReceber*>(f)->plBaixar; }},
        {"TFrmContaReceber", "Estornar", "PERMISSAO_EXCLUIR", [](QWidget* f) { return static_cast<TFrmContaReceber*>(f)->plEstornar; }},
        {"TFrmCofre", "Abrir", "PERMISSAO_INCLUIR", [](QWidget* f) { return static_cast<TFrmCofre*>(f)->btnAbreCofre; }},
        {"TFrmCofre", "Transferir", "PERMISSAO_INCLUIR", [](QWidget* f) { return static_cast<TFrmCofre*>(f)->btnTransferencia; }},
        {"TFrmCofre", "Fechar", "PERMISSAO_EDITAR", [](QWidget* f) { return static_cast<TFrmCofre*>(f)->btnFechaCofre; }},
        {"TFrmCofre", "Conferir", "PERMISSAO_EDITAR", [](QWidget* f) { return static_cast<TFrmCofre*>(f)->btnConferirCaixa; }},
        {"TFrmCaixa", "Abrir", "PERMISSAO_INCLUIR", [](QWidget* f) { return static_cast<TFrmCaixa*>(f)->btnAbreCaixa; }},
        {"TFrmCaixa", "Sangria", "PERMISSAO_INCLUIR", [](QWidget* f) { return static_cast<TFrmCaixa*>(f)->btnSangria; }},
        {"TFrmCaixa", "Suprimento", "PERMISSAO_INCLUIR", [](QWidget* f) { return static_cast<TFrmCaixa*>(f)->btnSuprimento; }},
        {"TFrmCaixa", "Fechar", "PERMISSAO_EDITAR", [](QWidget* f) { return static_cast<TFrmCaixa*>(f)->btnFechaCaixa; }},
        {"TFrmNotaFiscal", "Novo", "PERMISSAO_INCLUIR", [](QWidget* f) { return static_cast<TFrmNotaFiscal*>(f)->BtnNovo; }},
        {"TFrmNotaFiscal", "Alterar", "PERMISSAO_EDITAR", [](QWidget* f) { return static_cast<TFrmNotaFiscal*>(f)->BtnAlterar; }},
        {"TFrmNotaFiscal", "CC-e", "PERMISSAO_EDITAR", [](QWidget* f) { return static_cast<TFrmNotaFiscal*>(f)->BtnCCe; }},
        {"TFrmNotaFiscal", "Cancelar", "PERMISSAO_EXCLUIR", [](QWidget* f) { return static_cast<TFrmNotaFiscal*>(f)->BtnCancelar; }},
        {"TFrmNotaFiscal", "Inutilizar", "PERMISSAO_EXCLUIR", [](QWidget* f) { return static_cast<TFrmNotaFiscal*>(f)->BtnInutilizar; }},
        {"TFrmNfeEntrada", "Importar", "PERMISSAO_INCLUIR", [](QWidget* f) { return static_cast<TFrmNfeEntrada*>(f)->BtnNovo; }},
        {"TFrmNfeEntrada", "Gravar", "PERMISSAO_EDITAR", [](QWidget* f) { return static_cast<TFrmNfeEntrada*>(f)->SpeedButton5; }},
        {"TFrmNfeEntrada", "Confirmar", "PERMISSAO_EDITAR", [](QWidget* f) { return static_cast<TFrmNfeEntrada*>(f)->SpeedButton8; }},
        {"TFrmNfeEntrada", "Excluir", "PERMISSAO_EXCLUIR", [](QWidget* f) { return static_cast<TFrmNfeEntrada*>(f)->SpeedButton3; }},
        {"TFrmNfeEntrada", "Estornar", "PERMISSAO_EXCLUIR", [](QWidget* f) { return static_cast<TFrmNfeEntrada*>(f)->SpeedButton4; }},
    };
    const auto escolher = TFrmNfeEntrada::EscolherArquivoXML;
    TFrmNfeEntrada::EscolherArquivoXML = [](QWidget*) { return QString(); };
    for (const Acao& a : acoes) {
        const QString classe = QString::fromLatin1(a.classe);
        for (const bool pode : {false, true}) {
            Direito(classe, a.coluna, pode);
            principal->AbrirFormulario(classe, classe);
            auto* aba = qobject_cast<TAbaFormulario*>(principal->PageControl->currentWidget());
            QWidget* tela = aba ? aba->Formulario() : nullptr;
            if (!tela || classe != QLatin1String(tela->metaObject()->className())) {
                falhas << classe + QStringLiteral(" não abriu");
                break;
            }
            respostas->Limpar();
            const QString antes = Impressao();
            QSet<QString> janelas;
            {
                Testemunha testemunha;
                const QSet<QString> abertas = testemunha.Vistas();
                QPushButton* b = a.botao(tela);
                b->setEnabled(true); // offered: the right is what is asked
                b->click();
                Processar();
                janelas = testemunha.Vistas() - abertas;
            }
            int recusas = 0;
            for (const TDialogo& d : respostas->Dialogos())
                recusas += d.Texto.contains(QStringLiteral("Você não tem permissão para")) ? 1 : 0;
            const QString caso = QStringLiteral("%1 / %2 %3").arg(classe, QString::fromLatin1(a.acao),
                                                                  pode ? QStringLiteral("com direito") : QStringLiteral("sem direito"));
            if (recusas != (pode ? 0 : 1))
                falhas << caso + QStringLiteral(": %1 recusas").arg(recusas);
            // refused, the act stopped at its right: the refusal is all that happened
            if (!pode && respostas->Quantidade() != 1)
                falhas << caso + QStringLiteral(": %1 mensagens, a última \"%2\"").arg(respostas->Quantidade()).arg(respostas->Ultimo().Texto);
            if (!pode && !janelas.isEmpty())
                falhas << caso + QStringLiteral(": abriu ") + QStringList(janelas.begin(), janelas.end()).join(u',');
            if (!pode && Impressao() != antes)
                falhas << caso + QStringLiteral(": o banco mudou");
            principal->FecharTodas();
            Processar();
        }
        Direito(classe, a.coluna, true);
    }
    TFrmNfeEntrada::EscolherArquivoXML = escolher;
    Relatar();
}

namespace {

// What a screen shows: the grids' cells, the edits and labels, and the page of a browser screen.
QStringList TextosDaTela(QWidget* tela)
{
    QStringList r;
    for (auto* v : tela->findChildren<QAbstractItemView*>())
        if (QAbstractItemModel* m = v->model())
            for (int i = 0; i < std::min(m->rowCount(), 500); ++i)
                for (int j = 0; j < m->columnCount(); ++j)
                    r << m->index(i, j).data().toString();
    for (auto* e : tela->findChildren<QLineEdit*>())
        r << e->text();
    for (auto* l : tela->findChildren<QLabel*>())
        r << l->text();
    if (auto* d = qobject_cast<TFrmDashboard*>(tela))
        r << d->Pagina;
    if (auto* d = qobject_cast<TFrmDemonstrativos*>(tela))
        r << d->Pagina;
    return r;
}

} // namespace

// A second company made from "Configurações > Empresa" sees none of the first company's money:
// the dashboard's cards and charts and every screen of the menu that opens in a tab, with the
// first company's sale, register, purchase and titles of today in the database.
TEST_F(CatalogoDireitos, SegundaEmpresaNaoVeOsValoresDaPrimeira)
{
    const QDate hoje = QDate::currentDate();
    // company 1's day: amounts no other row has, so any of them on a screen is company 1's
    Exec("INSERT INTO CAD_PRODUTOS (CODIGO, EMPRESA, DESCRICAO, ATIVO, ESTOQUESALDO) VALUES (7301, 1, 'RACAO GATO EMPRESA UM', 'SIM', 4)");
    Exec("INSERT INTO VENDAS (CODIGO, EMPRESA, EMISSAO, STATUS, OPERACAO, TOTAL_NF, NFE_SITUACAOCODIGO, TIPO_NF, ID_CLIENTE) "
         "VALUES (7301, 1, :D, 'SIM', 'SAIDA', 987.65, '100', 'NFCE', 1)", {{"D", hoje}});
    Exec("INSERT INTO VENDAS_ITENS (CODIGO, EMPRESA, ITEM, ID_PRODUTO, QUANTIDADE, VLR_UNIT, VLR_TOTAL) "
         "VALUES (7301, 1, 1, 7301, 1, 987.65, 987.65)");
    Exec("INSERT INTO CAIXA_MOVIMENTO (EMPRESA, ID_CAIXA, DATA, ESPECIE, VLR_CREDITO, VLR_DEBITO, ID_VENDA) "
         "SELECT 1, ID, :D, 'DINHEIRO', 876.54, 0, 7301 FROM CAIXA WHERE EMPRESA = 1 AND STATUS = 'ABERTO'", {{"D", hoje}});
    Exec("INSERT INTO CAIXA_MOVIMENTO (EMPRESA, ID_CAIXA, DATA, ESPECIE, VLR_CREDITO, VLR_DEBITO) "
         "SELECT 1, ID, :D, 'DINHEIRO', 0, 765.43 FROM CAIXA WHERE EMPRESA = 1 AND STATUS = 'ABERTO'", {{"D", hoje}});
    Exec("INSERT INTO COMPRAS (EMPRESA, DATA, TOTAL_NF, ATUALIZADO) VALUES (1, :D, 654.32, 'SIM')", {{"D", hoje}});
    Exec("INSERT INTO FIN_CTARECEBER (EMPRESA, CLIENTE, DOCUMENTO, DATA, VENCIMENTO, VALOR, VALOR_SALDO, QUITADO) "
         "VALUES (1, 1, 'UM', :D, :D, 543.21, 543.21, 'NAO')", {{"D", hoje}});
    Exec("INSERT INTO FIN_CTAPAGAR (EMPRESA, DOCUMENTO, DATA, VENCIMENTO, VALOR, VALOR_SALDO, QUITADO) "
         "VALUES (1, 'UM', :D, :D, 432.19, 432.19, 'NAO')", {{"D", hoje}});
    Exec("INSERT INTO FIN_CARTAO (EMPRESA, DOCUMENTO, DATA, VENCIMENTO, VALOR, QUITADO, ESPECIE) "
         "VALUES (1, 'UM', :D, :D, 321.98, 'NAO', 'CARTAO CREDITO')", {{"D", hoje}});
    const QStringList valores = {"987,65", "987.65", "876,54", "876.54", "765,43", "765.43", "654,32", "654.32",
                                 "543,21", "543.21", "432,19", "432.19", "321,98", "321.98", "RACAO GATO EMPRESA UM"};
    struct Limpar
    {
        ~Limpar()
        {
            for (const char* sql : {"DELETE FROM CAIXA_MOVIMENTO WHERE VLR_CREDITO = 876.54 OR VLR_DEBITO = 765.43",
                                    "DELETE FROM VENDAS_ITENS WHERE CODIGO = 7301", "DELETE FROM VENDAS WHERE CODIGO = 7301",
                                    "DELETE FROM CAD_PRODUTOS WHERE CODIGO = 7301", "DELETE FROM COMPRAS WHERE TOTAL_NF = 654.32",
                                    "DELETE FROM FIN_CTARECEBER WHERE DOCUMENTO = 'UM'", "DELETE FROM FIN_CTAPAGAR WHERE DOCUMENTO = 'UM'",
                                    "DELETE FROM FIN_CARTAO WHERE DOCUMENTO = 'UM'", "DELETE FROM CONFIG_EMPRESAS WHERE EMPRESA <> 1",
                                    "DELETE FROM PERMISSAO_USUARIO WHERE IDEMPRESA <> 1"})
                Exec(QString::fromLatin1(sql));
            Sistema->SetEmpresa(1);
        }
    } limpar;
    // company 1 sees its own day (the fixture's figures are company 1's)
    auto* painel = qobject_cast<TFrmDashboard*>(principal->FDashboard.data());
    ASSERT_NE(painel, nullptr);
    principal->Inicio();
    ASSERT_TRUE(painel->Pagina.contains(QStringLiteral("RACAO GATO EMPRESA UM")));
    ASSERT_TRUE(painel->Pagina.contains(QStringLiteral("R$ 987,65")));

    // the second company, as the owner makes it (the fixture wrote company 1 by its number: the
    // numbering goes on after it, as after a company made on the form)
    Exec("ALTER TABLE CONFIG_EMPRESAS ALTER COLUMN EMPRESA RESTART WITH 1");
    // the new company's own name and CNPJ typed in its window; once the settings close, the main
    // window is in it
    {
        TFrmConfigEmpresa cfg;
        cfg.show();
        Processar();
        respostas->Limpar();
        respostas->Responder(true);
        VigiaModal vigia;
        vigia.QuandoAbrir<TFrmNovaEmpresa>([](TFrmNovaEmpresa* d) {
            Digitar(d->EditRAZAO_SOCIAL, QStringLiteral("SEGUNDA LOJA"));
            Digitar(d->EditCNPJ, QStringLiteral("60.701.190/0001-04")); // its own CNPJ
            d->btnGravar->click();
            if (d->isVisible())
                d->reject();
        });
        cfg.btnCadastrarEmpresa->click();
    }
    TCrvQuery nova(ConexaoPrincipal());
    nova.SetSQL(QStringLiteral("SELECT MAX(EMPRESA) FROM CONFIG_EMPRESAS"));
    nova.Open();
    const int segunda = nova.Fields(0).AsInteger();
    ASSERT_GT(segunda, 1) << respostas->Ultimo().Texto.toStdString();
    for (int i = 0; i < 500 && Sistema->Empresa() != segunda; ++i)
        QTest::qWait(10);
    EXPECT_EQ(Sistema->Empresa(), segunda);
    Usuario->SetMaster(false);
    Usuario->SetID(kAna);
    Usuario->SetNome(QStringLiteral("ANA"));
    // Ana logs into it with every screen allowed there (her rights in a company are its rows:
    // the administrator gave them, as "Cadastrar Permissões" does)
    Sistema->SetEmpresa(segunda);
    BaseDados->ReadFormsAndCreateGrants();
    Exec("INSERT INTO PERMISSAO_USUARIO (IDFORMULARIO, IDUSUARIO, IDEMPRESA, PERMISSAO_VISUALIZAR, PERMISSAO_INCLUIR, "
         "PERMISSAO_EDITAR, PERMISSAO_EXCLUIR) SELECT IDFORMULARIO, :U, :E, 'SIM', 'SIM', 'SIM', 'SIM' FROM FORMULARIO F "
         "WHERE NOT EXISTS (SELECT 1 FROM PERMISSAO_USUARIO P WHERE P.IDUSUARIO = :U AND P.IDEMPRESA = :E "
         "AND P.IDFORMULARIO = F.IDFORMULARIO)",
         {{"U", kAna}, {"E", segunda}});
    Exec("UPDATE PERMISSAO_USUARIO SET PERMISSAO_VISUALIZAR = 'SIM', PERMISSAO_INCLUIR = 'SIM', "
         "PERMISSAO_EDITAR = 'SIM', PERMISSAO_EXCLUIR = 'SIM'");
    respostas->Limpar();

    principal->Inicio();
    ASSERT_TRUE(painel->isVisible());
    const TDadosDashboard& d = painel->Dados;
    EXPECT_EQ(d.VendaAtual, QString());
    EXPECT_EQ(d.CompraAtual, QString());
    EXPECT_TRUE(d.MaisVendidos.isEmpty());
    EXPECT_TRUE(d.FormasPagamento.isEmpty());
    EXPECT_TRUE(d.VendasDiaAtual.isEmpty());
    ASSERT_EQ(d.CaixaEntrada.size(), 1);
    EXPECT_EQ(d.CaixaEntrada[0].second, Currency());
    EXPECT_TRUE(d.CaixaSaida.isEmpty());
    EXPECT_EQ(d.vReceberHoje, Currency());
    EXPECT_EQ(d.vPagarHoje, Currency());
    for (const QString& v : valores)
        EXPECT_FALSE(painel->Pagina.contains(v)) << "Dashboard: " << v.toStdString();

    // every screen of the menu that opens in a tab
    int vistas = 0;
    for (const TEntradaMenu& e : EntradasMenu()) {
        if (e.Modo != TModoAbertura::Aba || e.Classe.isEmpty() || e.Classe == u"TFrmDashboard")
            continue;
        {
            Testemunha testemunha;
            principal->AbrirFormulario(e.Classe, e.NomeTela);
            Processar();
        }
        auto* aba = qobject_cast<TAbaFormulario*>(principal->PageControl->currentWidget());
        QWidget* tela = aba ? aba->Formulario() : nullptr;
        if (!tela || e.Classe != QLatin1String(tela->metaObject()->className())) {
            falhas << e.Classe + QStringLiteral(" não abriu");
            continue;
        }
        ++vistas;
        const QString textos = TextosDaTela(tela).join(u'\n');
        for (const QString& v : valores)
            if (textos.contains(v))
                falhas << e.Classe + QStringLiteral(" mostra ") + v;
        principal->FecharTodas();
        Processar();
    }
    EXPECT_GE(vistas, 15);
    Relatar();
}

// A screen that lists companies to pick from lists only those where the user may see that
// screen: a cashier with rows in company 1 only is never offered company 2 (its safe's history,
// its registers, its bank, its sales); given the right there, company 2 is listed too.
TEST_F(CatalogoDireitos, ListaDeEmpresasSoComAsQueOUsuarioPodeVer)
{
    Exec("INSERT INTO CONFIG_EMPRESAS (EMPRESA, RAZAO_SOCIAL, NOME_FANTASIA, CNPJ, END_UF) "
         "VALUES (2, 'Filial Ltda', 'FILIAL', '60.701.190/0001-04', 'PR')");
    struct Limpar
    {
        ~Limpar()
        {
            Exec("DELETE FROM PERMISSAO_USUARIO WHERE IDEMPRESA <> 1");
            Exec("DELETE FROM CONFIG_EMPRESAS WHERE EMPRESA <> 1");
        }
    } limpar;
    struct Tela
    {
        const char* classe;
        const char* lista;
        std::function<QWidget*()> criar;
    };
    const Tela telas[] = {
        {"TFrmCofre", "LbEmpresa", [] { return new TFrmCofre; }},
        {"TFrmCaixa", "LbEmpresa", [] { return new TFrmCaixa; }},
        {"TFrmControleBancario", "cbEmpresa", [] { return new TFrmControleBancario; }},
        {"TFrmDemonstrativos", "cbEmpresa", [] { return new TFrmDemonstrativos; }},
    };
    const auto listadas = [&](const Tela& t) {
        std::unique_ptr<QWidget> tela(t.criar());
        tela->show();
        Processar();
        QList<int> r;
        auto* lista = tela->findChild<QComboBox*>(QString::fromLatin1(t.lista));
        for (int i = 0; lista && i < lista->count(); ++i)
            r << lista->itemData(i).toInt();
        return r;
    };
    for (const Tela& t : telas) {
        SCOPED_TRACE(t.classe);
        EXPECT_EQ(listadas(t), QList<int>{1});
        // a row in company 2 that does not let her see the screen lists nothing more either
        Exec("INSERT INTO PERMISSAO_USUARIO (IDFORMULARIO, IDUSUARIO, IDEMPRESA, PERMISSAO_VISUALIZAR, PERMISSAO_INCLUIR, "
             "PERMISSAO_EDITAR, PERMISSAO_EXCLUIR) SELECT IDFORMULARIO, :U, 2, 'NAO', 'SIM', 'SIM', 'SIM' FROM FORMULARIO "
             "WHERE NOME_FORMULARIO = :N",
             {{"U", kAna}, {"N", QString::fromLatin1(t.classe)}});
        EXPECT_EQ(listadas(t), QList<int>{1});
        Exec("UPDATE PERMISSAO_USUARIO SET PERMISSAO_VISUALIZAR = 'SIM' WHERE IDEMPRESA = 2");
        EXPECT_EQ(listadas(t), (QList<int>{1, 2}));
        Exec("DELETE FROM PERMISSAO_USUARIO WHERE IDEMPRESA = 2");
    }
}

// A screen no rights row names grants nothing: every screen the program can open, every screen an
// act's right is read on, and every dialog's screen is in the catalogue a login writes.
TEST(CatalogoTelas, TodaTelaQueAbreEstaNoCatalogo)
{
    RegistrarClassesDoPrograma();
    QStringList catalogo;
    for (const TFormularioCatalogo& f : CatalogoFormularios())
        catalogo << QString::fromLatin1(f.Nome);
    for (const QString& nome : NomesClassesRegistradas()) {
        const TClasseRegistrada* c = ObterClasse(nome);
        if (nome != QLatin1String("TFrmBaseHeranca") && c->DescendeDe(TFrmBaseHeranca::staticMetaObject))
            EXPECT_TRUE(catalogo.contains(ClasseDosDireitos(nome))) << nome.toStdString();
    }
    for (const TAtoCatalogo& a : CatalogoAtos())
        EXPECT_TRUE(catalogo.contains(QString::fromLatin1(a.Classe))) << a.Codigo;
    for (const char* janela : {"TFrmAbreCaixa", "TFrmRetiradaPDV", "TFrmReforcoCaixaPDV", "TFrmManutencaoNFCePDV", "TFrmRelCtaReceber"})
        EXPECT_TRUE(catalogo.contains(ClasseDosDireitos(QString::fromLatin1(janela)))) << janela;
}
