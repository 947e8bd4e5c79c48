// Every window of the program on the screen the test runs on (the ctest entries give the offscreen
// screen 1366x768, 1920x1080 and 1024x768): the main window, every screen registered by class name
// (each page of its page controls), the dialogs the sale screen's keys open with a sale going, and
// the message boxes. Each is checked by ProblemasLayout and saved as a PNG.

#include <QPointer>
#include <QPushButton>
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QSet>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#ifdef CARAVO_WEBENGINE
#include <QSignalSpy>
#include <QWebEngineView>
#endif
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>

#include "App.Mensagens.h"
#include "App.SQL.h"
#include "Classe.Parametros.h"
#include "Classe.Sistema.h"
#include "Classe.Usuario.h"
#include "DialogService.h"
#include "RegistroClasses.h"
#include "EstSearchDialog.h"
#include "FinTitulos.h"
#include "IDBEdit.h"
#include "Programa.h"
#include "uAbreCofre.h"
#include "uConfigEmpresa.h"
#include "uBaixarCartao.h"
#include "uBalancoEstoque.h"
#include "uCadPadidoVenda.h"
#include "uCaixa.h"
#include "uCtaPagarBaixas.h"
#include "uCtaReceberBaixas.h"
#include "uFrmTransferenciaValores.h"
#include "uGeraCartaoCredito.h"
#include "uGeraParcelasPDV.h"
#include "uIncluirTitulo.h"
#include "uNFCe.h"
#include "uNFCeDialogos.h"
#include "uPesquisaProduto.h"
#include "uPgtoPDV.h"
#include "uReceberChequePDV.h"
#include "uStatus.h"
#include "VerificarLayout.h"
#include "support/DialogAnswerer.h"
#include "CatalogoAtos.h"
#include "support/TempDatabase.h"
#include "uBaseDados.h"
#include "uCadastroEmpresa.h"
#include "uLogin.h"
#include "uPDV.h"
#include "uPrincipal.h"
#include "uDashboard.h"

using namespace caravo::test;

namespace {

void Exec(const QString& sql, const QVariantHash& p = {}) { caravo::test::ExecComoDono(sql, p); }

void Processar()
{
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

QRect Tela() { return QGuiApplication::primaryScreen()->availableGeometry(); }

QString Pasta()
{
    const QString p = qEnvironmentVariable("CARAVO_LAYOUT_PNG");
    return p.isEmpty() ? QDir::temp().filePath(QStringLiteral("caravo-layout")) : p;
}

// The windows that open while an action runs (a key, a menu): each is checked and saved once it
// has been shown, then closed (rejected), so the action goes on.
class Apanhador
{
public:
    explicit Apanhador(std::function<void(QWidget*)> verificar) : m_verificar(std::move(verificar))
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible())
                Conhecer(w);
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Olhar(); });
        m_timer.start();
    }
    int Abertas() const { return m_abertas; }

private:
    void Olhar()
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible() || w->windowType() == Qt::ToolTip || w->windowType() == Qt::Popup ||
                w->inherits("TPopupNotification") || w->inherits("TFrmStatus") || w->inherits("TFrmSplash"))
                continue;
            if (!m_conhecidas.contains(w)) {
                Conhecer(w);
                ++m_abertas;
                QApplication::processEvents();
                m_verificar(w);
            }
            if (w != QApplication::activeModalWidget())
                continue;
            if (auto* d = qobject_cast<QDialog*>(w))
                d->reject();
            else
                w->close();
        }
    }

    // a window freed may leave its address to the next one
    void Conhecer(QWidget* w)
    {
        m_conhecidas.insert(w);
        QObject::connect(w, &QObject::destroyed, &m_timer, [this, w] { m_conhecidas.remove(w); });
    }

    std::function<void(QWidget*)> m_verificar;
    QSet<QWidget*> m_conhecidas;
    QTimer m_timer;
    int m_abertas = 0;
};

// Makes `pagina` the shown page of every page control it sits in, scrolled into view.
void MostrarPagina(QWidget* pagina, QWidget* janela)
{
    struct Rolar
    {
        QWidget* pagina;
        ~Rolar()
        {
            QApplication::processEvents();
            for (QWidget* c = pagina->parentWidget(); c; c = c->parentWidget())
                if (auto* area = qobject_cast<QScrollArea*>(c))
                    area->ensureWidgetVisible(pagina, 0, 0);
        }
    } rolar{pagina};
    for (QWidget* c = pagina; c && c != janela; c = c->parentWidget()) {
        auto* pilha = qobject_cast<QStackedWidget*>(c->parentWidget());
        if (!pilha)
            continue;
        if (auto* abas = qobject_cast<QTabWidget*>(pilha->parentWidget()))
            abas->setCurrentWidget(c);
        else
            pilha->setCurrentWidget(c);
    }
}

bool DentroDeComposto(QWidget* w, QWidget* janela)
{
    for (QWidget* p = w->parentWidget(); p && p != janela; p = p->parentWidget())
        if (p->inherits("QAbstractItemView") || p->inherits("QComboBox") || p->inherits("QWebEngineView"))
            return true;
    return false;
}

class Layout : public TesteComBaseDados
{
protected:
    static void SetUpTestSuite()
    {
        TesteComBaseDados::SetUpTestSuite();
        QDir(Pasta()).removeRecursively(); // only this run's pictures
        numero = 0;
        Exec("DELETE FROM CONFIG_EMPRESAS");
        Exec("INSERT INTO CONFIG_EMPRESAS (EMPRESA, RAZAO_SOCIAL, NOME_FANTASIA, CNPJ, END_UF, NFCE_SEQUENCIA, "
             "NFE_CFOP_DENTRO_ET) VALUES (1, 'Loja Modelo Comercio de Roupas e Calcados Ltda', 'LOJA MODELO', "
             "'11.222.333/0001-81', 'PR', 41, 5102)");
        Exec("DELETE FROM CONFIG_TERMINAIS");
        Exec("INSERT INTO CONFIG_TERMINAIS (NOME, EMPRESA, PDVTIPOFISCAL, ABRIRGAVETA) VALUES ('PDV01', 1, 'NAOFISCAL', 'NAO')");
        Exec("INSERT INTO CAD_CLIENTES (CODIGO, NOME, CPF_CNPJ) VALUES (1, 'CONSUMIDOR', '')");
        // a customer's whole registered name (up to 200 characters) in the lists that pick one
        Exec("INSERT INTO CAD_CLIENTES (CODIGO, NOME, CPF_CNPJ) VALUES (2, 'COMERCIO DE MATERIAIS DE CONSTRUCAO, "
             "FERRAGENS, TINTAS, VERNIZES, FERRAMENTAS, ELETRICOS, HIDRAULICOS E ACABAMENTOS EM GERAL NOSSA SENHORA "
             "APARECIDA DO VALE DO PARAIBA PAULISTA LTDA EPP', '11222333000181')");
        Exec("INSERT INTO CAD_NCM (CODIGO, DESCRICAO) VALUES ('61091000', 'Camisetas de malha')");
        Exec("DELETE FROM CAD_IBPT");
        Exec("INSERT INTO CAD_IBPT (ID, EXTIPI, ALIQ_NACIONAL, ALIQ_IMPORTADO, ALIQ_ESTADUAL, ALIQ_MUNICIPAL) "
             "VALUES ('61091000', '', 10, 20, 18, 2)");
        Exec("INSERT INTO CAD_COLABORADOR (CODIGO, NOME, CLASSIFICACAO) VALUES (1, 'ANA', 'VENDEDOR')");
        Exec("INSERT INTO CAD_PRODUTOS (CODIGO, EMPRESA, REFERENCIA, DESCRICAO, UNIDADE, PRC_VENDA, PRC_CUSTO, "
             "ESTOQUESALDO, ID_NCM, EXTIPI, ID_CST_ORIGEM, BALANCA, ATIVO) VALUES (1, 1, '1', "
             "'CAMISETA MALHA PENTEADA GOLA CARECA MANGA CURTA AZUL MARINHO TAM G', 'UN', 49.90, 20, 100, "
             "'61091000', '', 0, 'NAO', 'SIM')");
        BaseDados->NomeTerminal = QStringLiteral("PDV01");
        Usuario->SetID(1);
        Usuario->SetNome(QStringLiteral("MASTER"));
        Sistema->SetEmpresa(1);
        {
            // the register opened as its dialog's act writes it
            const TMarcaAto ato(*ConexaoPrincipal(), NomeDoAto(TAto::AberturaCaixa), 1, 1);
            GravarAberturaCaixa(1, 0, QStringLiteral("PDV01"), Currency());
        }
        CarregarParametros();
        GravarCertificadoEmpresa({}, {}, QStringLiteral("0A1B"));
    }

    void SetUp() override
    {
        RegistrarClassesDoPrograma(); // the screens as the program registers them
        respostas = std::make_unique<DialogAnswerer>(false);
        TFrmPrincipal::FinalizarProcesso = [](int) {};
        principal = std::make_unique<TFrmPrincipal>(nullptr, false);
        for (const char* modulo : {"TdmNFe", "TBaseDashboard"})
            CriarModuloRegistrado(QString::fromLatin1(modulo), principal.get());
        principal->CriarAbaDashboard();
        principal->show();
        Processar();
    }

    void TearDown() override
    {
        principal.reset();
        Processar();
        respostas.reset();
        TFrmPrincipal::FinalizarProcesso = {};
        std::cout << "Imagens das janelas: " << Pasta().toStdString() << std::endl;
    }

    // Checks the window as it stands and saves its picture.
    void Verificar(QWidget* janela, const QString& nome, bool mensagem = false)
    {
        Processar();
        for (const QString& p : ProblemasLayout(janela, Tela(), mensagem))
            problemas << nome + QStringLiteral(": ") + p;
        SalvarImagem(janela, Pasta(), QStringLiteral("%1-%2").arg(++numero, 3, 10, QLatin1Char('0')).arg(nome));
    }

    // The window, then each page of each of its page controls.
    void VerificarPaginas(QWidget* janela, QWidget* conteudo, const QString& nome)
    {
        Verificar(janela, nome);
        QList<QStackedWidget*> pilhas;
        for (QStackedWidget* s : conteudo->findChildren<QStackedWidget*>())
            if (!DentroDeComposto(s, conteudo))
                pilhas << s;
        for (QStackedWidget* s : pilhas) {
            for (int i = 0; i < s->count(); ++i) {
                QWidget* pagina = s->widget(i);
                MostrarPagina(pagina, conteudo);
                QString rotulo = pagina->objectName();
                if (auto* abas = qobject_cast<QTabWidget*>(s->parentWidget()))
                    rotulo = abas->tabText(i);
                if (rotulo.isEmpty())
                    rotulo = QString::number(i);
                Verificar(janela, nome + QLatin1Char('.') + rotulo.remove(QLatin1Char('&')).replace(QLatin1Char('/'), QLatin1Char('-')));
            }
        }
    }

    // The main window still fits the screen once the window `depois` has gone: a wide screen
    // opened before leaves no size behind.
    void CabeNaTela(const QString& depois)
    {
        const QSize tela = Tela().size();
        if (principal->width() > tela.width() || principal->height() > tela.height()
            || principal->minimumSizeHint().width() > tela.width())
            problemas << QStringLiteral("TFrmPrincipal depois de %1: %2x%3 (mínimo %4) na tela %5x%6")
                             .arg(depois)
                             .arg(principal->width())
                             .arg(principal->height())
                             .arg(principal->minimumSizeHint().width())
                             .arg(tela.width())
                             .arg(tela.height());
    }

    // A click on each column title of the screen's grids (the screens sort and search by it): the
    // screen never asks to be wider than the display for it, in its tab or undocked.
    void OrdenarColunas(QWidget* form, const QString& nome)
    {
        const int largura = Tela().width();
        for (QTableView* grade : form->findChildren<QTableView*>()) {
            QHeaderView* titulos = grade->horizontalHeader();
            if (!grade->isVisible() || !titulos || !titulos->sectionsClickable() || !grade->model())
                continue;
            for (int col = 0; col < grade->model()->columnCount(); ++col) {
                if (grade->isColumnHidden(col) || !grade->isVisible())
                    continue;
                emit titulos->sectionClicked(titulos->logicalIndex(titulos->visualIndex(col)));
                Processar();
                if (form->minimumSizeHint().width() > largura) {
                    problemas << QStringLiteral("%1: depois do título %2 de %3, mínimo %4 na tela de %5")
                                     .arg(nome)
                                     .arg(col)
                                     .arg(grade->objectName())
                                     .arg(form->minimumSizeHint().width())
                                     .arg(largura);
                    return;
                }
            }
        }
    }

    void Relatar()
    {
        EXPECT_TRUE(problemas.isEmpty()) << problemas.size() << " problemas:\n"
                                         << problemas.join(QLatin1Char('\n')).toStdString();
    }

    TGuardaRegistroClasses registro;
    std::unique_ptr<DialogAnswerer> respostas;
    std::unique_ptr<TFrmPrincipal> principal;
    QStringList problemas;
    static inline int numero = 0;
};

} // namespace

// Distinct colours in the picture of a widget: a blank page has one or two.
int Cores(QWidget* w)
{
    const QImage img = w->grab().toImage();
    QSet<QRgb> cores;
    for (int y = 0; y < img.height(); y += 3)
        for (int x = 0; x < img.width(); x += 3)
            cores.insert(img.pixel(x, y));
    return cores.size();
}

TEST_F(Layout, JanelaPrincipalOcupaATelaEOsMenus)
{
    EXPECT_EQ(principal->size(), Tela().size());
#ifdef CARAVO_WEBENGINE
    // the dashboard's cards and charts are drawn (software rendering here: no OpenGL offscreen); the
    // bound only ends a page that never draws, so it leaves room for a sanitizer build on a busy machine
    auto* painel = principal->findChild<QWebEngineView*>();
    ASSERT_TRUE(painel);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Cores(painel) > 40; }, 180000)) << Cores(painel) << " cores";
    QTest::qWait(1500); // the charts' animation
#endif
    Verificar(principal.get(), QStringLiteral("TFrmPrincipal"));
    for (TMenuIndex m : {miVendas, miPessoas, miEstoque, miCompras, miFinanceiro, miFiscal, miConfig}) {
        principal->SelecionaMenu(m);
        Verificar(principal.get(), QStringLiteral("TFrmPrincipal.menu%1").arg(int(m)));
    }
    principal->EsconderSubMenus();
    Relatar();
}

TEST_F(Layout, TelasRegistradas)
{
    QSet<QString> vistas;
    // the screens of the menu's tabs, inside the main window
    for (const TEntradaMenu& e : EntradasMenu()) {
        const QString classe = e.Classe;
        if (e.Modo != TModoAbertura::Aba || !ObterClasse(classe))
            continue;
        vistas.insert(classe);
        principal->AbrirFormulario(classe, e.NomeTela);
        Processar();
        auto* aba = qobject_cast<TAbaFormulario*>(principal->PageControl->currentWidget());
        if (!aba || !aba->Formulario()) {
            problemas << classe + QStringLiteral(": não abriu");
            continue;
        }
        VerificarPaginas(principal.get(), aba->Formulario(), classe);
        OrdenarColunas(aba->Formulario(), classe);
        // the same screen undocked into a window of its own, then closed as a window is
        QPointer<QWidget> solta = aba->Formulario();
        principal->DesacoplarAba(aba);
        Processar();
        VerificarPaginas(solta, solta, classe + QStringLiteral(".desacoplada"));
        solta->close();
        Processar();
        if (solta) // a screen that kept itself open goes with its tab
            principal->FecharAba(aba);
        Processar();
        CabeNaTela(classe);
    }
    // every other screen registered by name, as its own window
    for (const QString& classe : NomesClassesRegistradas()) {
        if (vistas.contains(classe) || classe == QLatin1String("TFrmBaseHeranca"))
            continue;
        const TClasseRegistrada* c = ObterClasse(classe);
        QWidget* form = nullptr;
        try {
            form = c->Criar(principal.get());
        } catch (const std::exception& e) {
            problemas << classe + QStringLiteral(": não abriu: ") + QString::fromUtf8(e.what());
            continue;
        }
        form->setWindowFlags(Qt::Dialog);
        form->show();
        VerificarPaginas(form, form, classe);
        form->hide();
        delete form;
        Processar();
        CabeNaTela(classe);
    }
    Relatar();
}

TEST_F(Layout, MensagensMostramSeusBotoes)
{
    TDialogService::InstalarRespondedor({}); // the real boxes; the catcher closes them
    Apanhador apanhador([this](QWidget* w) { Verificar(w, QString::fromLatin1(w->metaObject()->className()), true); });
    ExibirConfirmacao(QStringLiteral("Deseja sair do sistema?"),
                      QStringLiteral("O sistema será fechado, certifique de salvar suas alterações."), principal.get());
    MsgInforma(QStringLiteral("Existem NFC-e OFFline emitidos em data anterior!\r\nSegundo normativa: É necessário "
                              "transmiti-los\r\nem no máximo 24 horas após emissão."),
               QStringLiteral("NFC-e OFFline"));
    ExibirPergunta(QStringLiteral("Pergunta"), QStringLiteral("Excluir registro"),
                   QStringLiteral("Deseja realmente excluir o registro selecionado?"), QString(), QStringLiteral("SN"));
    MsgAtencao(QStringLiteral("CNPJ inválido ou não informado!"));
    MsgErro(QStringLiteral("Erro ao Consultar CNPJ: tempo esgotado"));
    QString valor = QStringLiteral("1");
    TDialogService::EntradaTexto(QStringLiteral("Quantidade"), QStringLiteral("Informe a quantidade:"), valor);
    EXPECT_EQ(apanhador.Abertas(), 6);
    Relatar();
}

TEST_F(Layout, JanelasDoInicio)
{
    TFrmCadEmpresa empresa;
    empresa.show();
    empresa.EditCNPJ->setText(QStringLiteral("11.222.333/0001-81"));
    Verificar(&empresa, QStringLiteral("TFrmCadEmpresa"));
    {
        // the search dialog of a lookup edit (its button, F8)
        Apanhador apanhador([this](QWidget* w) { Verificar(w, QString::fromLatin1(w->metaObject()->className())); });
        empresa.EditEND_IDCIDADE->Button->click();
        Processar();
        EXPECT_EQ(apanhador.Abertas(), 1);
    }
    {
        // a file dialog (the logo's), which the toolkit would caption in English
        QStringList textos;
        Apanhador apanhador([&](QWidget* w) {
            Verificar(w, QString::fromLatin1(w->metaObject()->className()));
            for (auto* b : w->findChildren<QPushButton*>())
                textos << b->text();
            for (auto* l : w->findChildren<QLabel*>())
                textos << l->text();
        });
        empresa.btnLogo->click();
        Processar();
        EXPECT_EQ(apanhador.Abertas(), 1);
        for (const char* t : {"Abrir", "Cancelar", "Examinar:", "Nome do arquivo:", "Tipo:"})
            EXPECT_TRUE(textos.contains(QString::fromUtf8(t))) << t << ": " << textos.join(u'|').toStdString();
    }
    {
        // the new company's window, as "Cadastrar Empresa" opens it over the current company
        TCrvQuery atual(ConexaoPrincipal());
        atual.SetSQL(QStringLiteral("SELECT * FROM CONFIG_EMPRESAS WHERE EMPRESA = 1"));
        atual.Open();
        TFrmNovaEmpresa nova(atual);
        nova.NovaEmpresa();
        nova.show();
        Verificar(&nova, QStringLiteral("TFrmNovaEmpresa"));
    }
    TFrmAcesso acesso;
    acesso.show();
    Verificar(&acesso, QStringLiteral("TFrmAcesso"));
    Relatar();
}

// The dialogs the screens' buttons and keys open with exec(), each shown as it opens.
TEST_F(Layout, DialogosDasTelas)
{
    using F = std::function<QWidget*(QWidget*)>;
    const std::vector<std::pair<const char*, F>> dialogos = {
        {"TFrmAbreCofre", [](QWidget* p) { return new TFrmAbreCofre(p); }},
        {"TFrmBaixarCartao", [](QWidget* p) { return new TFrmBaixarCartao(p); }},
        {"TFrmTransferenciaValores", [](QWidget* p) { return new TFrmTransferenciaValores(p); }},
        {"TFrmCadPedidoVenda", [](QWidget* p) { return new TFrmCadPedidoVenda(p); }},
        {"TFrmIncluirTitulo.Receber", [](QWidget* p) { return new TFrmIncluirTitulo(TTipoTitulo::Receber, p); }},
        {"TFrmIncluirTitulo.Pagar", [](QWidget* p) { return new TFrmIncluirTitulo(TTipoTitulo::Pagar, p); }},
        {"TFrmCtaReceberBaixas", [](QWidget* p) { return new TFrmCtaReceberBaixas(p); }},
        {"TFrmCtaPagarBaixas", [](QWidget* p) { return new TFrmCtaPagarBaixas(p); }},
        {"TFrmGeraParcelasPDV", [](QWidget* p) { return new TFrmGeraParcelasPDV(p); }},
        {"TFrmGerarParcelaCartao", [](QWidget* p) { return new TFrmGerarParcelaCartao(false, p); }},
        {"TFrmReceberChequePDV", [](QWidget* p) { return new TFrmReceberChequePDV(p); }},
        {"TFrmRecebimento", [](QWidget* p) { return new TFrmRecebimento(p); }},
        {"TFrmFecharCaixa", [](QWidget* p) { return new TFrmFecharCaixa(p); }},
        {"TFrmNFCeCancelar", [](QWidget* p) { return new TFrmNFCeCancelar(p); }},
        {"TFrmInutilizarNFCe", [](QWidget* p) { return new TFrmInutilizarNFCe(p); }},
        {"TFrmInformacaoNFCe", [](QWidget* p) { return new TFrmInformacaoNFCe(p); }},
        {"TFrmNovoBalanco", [](QWidget* p) { return new TFrmNovoBalanco(p); }},
        {"TFrmQtdBalancoEstoque", [](QWidget* p) { return new TFrmQtdBalancoEstoque(p); }},
        {"TFrmPesquisaProduto", [](QWidget* p) { return new TFrmPesquisaProduto(p); }},
        {"TFrmAutenticarAcao", [](QWidget* p) { return new TFrmAutenticarAcao(p); }},
        {"TFrmEstSearchDialogPresetCustomize", [](QWidget* p) { return new TFrmEstSearchDialogPresetCustomize(p); }},
        {"TFrmStatus", [](QWidget* p) { return new TFrmStatus(p); }},
    };
    for (const auto& [texto, criar] : dialogos) {
        const QString nome = QString::fromLatin1(texto);
        QWidget* d = nullptr;
        try {
            d = criar(principal.get());
        } catch (const std::exception& e) {
            problemas << nome + QStringLiteral(": não abriu: ") + QString::fromUtf8(e.what());
            continue;
        }
        if (!d->isWindow())
            d->setWindowFlags(Qt::Dialog);
        d->show();
        VerificarPaginas(d, d, nome);
        d->hide();
        delete d;
        Processar();
    }
    Relatar();
}

TEST_F(Layout, VendaEmAndamentoESeusDialogos)
{
    auto pdv = std::make_unique<TFrmPDV>(principal.get());
    pdv->setWindowFlags(Qt::Dialog);
    pdv->show();
    pdv->activateWindow();
    Processar();
    Verificar(pdv.get(), QStringLiteral("TFrmPDV"));
    {
        // every window a key opens is checked, then closed (the sale stays open)
        Apanhador apanhador([this](QWidget* w) {
            Verificar(w, QStringLiteral("TFrmPDV.") + QString::fromLatin1(w->metaObject()->className()));
        });
        auto tecla = [&](int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
            QWidget* alvo = pdv->focusWidget() ? pdv->focusWidget() : pdv.get();
            QTest::keyClick(alvo, Qt::Key(k), mods);
            Processar();
        };
        tecla(Qt::Key_F3); // a new sale
        pdv->EdtProdutoP->setFocus();
        QTest::keyClicks(pdv->EdtProdutoP, QStringLiteral("1"));
        QTest::keyClick(pdv->EdtProdutoP, Qt::Key_Return);
        Processar();
        EXPECT_GT(pdv->JvDBGrid1->model()->rowCount(), 0) << "venda sem item";
        Verificar(pdv.get(), QStringLiteral("TFrmPDV.venda"));
        for (int k : {Qt::Key_F2, Qt::Key_F8, Qt::Key_F9, Qt::Key_F10, Qt::Key_F11, Qt::Key_F12, Qt::Key_Asterisk})
            tecla(k);
        // during a sale Shift+letters in the product field are text: the side menu's buttons
        for (const char* b : {"btnDescItem", "btnBuscaPreco"}) {
            auto* botao = pdv->findChild<QPushButton*>(QLatin1String(b));
            ASSERT_NE(botao, nullptr) << b;
            botao->click();
            Processar();
        }
        tecla(Qt::Key_F5); // the payment screen
        EXPECT_GE(apanhador.Abertas(), 8);
    }
    pdv->hide();
    Relatar();
}
