// Every act of the catalogue against its right, through the screens that perform it: without the
// right, with the user inactive, or with the right granted only by another company's row, the act
// says so and the database is as it was (read apart, by plain statements); with all in order the
// act is done. A screen left open acts on the rights of the moment, not of its showing.

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QDialog>
#include <algorithm>
#include <functional>
#include <optional>
#include <QMap>
#include <gtest/gtest.h>
#include <memory>

#include "App.SQL.h"
#include "CatalogoAtos.h"
#include "TabelasDosAtos.h"
#include "Classe.Parametros.h"
#include "Classe.Criptografia.h"
#include "Classe.Sistema.h"
#include "Classe.Usuario.h"
#include "CrvException.h"
#include "Currency.h"
#include "NFeEntrada.h"
#include "Programa.h"
#include "RegistroClasses.h"
#include "support/DialogAnswerer.h"
#include "support/EnquantoPergunta.h"
#include "support/NotaFornecedor.h"
#include "support/TempDatabase.h"
#include "support/TestEnv.h"
#include "uAtualizarIBPT.h"
#include "uBackup.h"
#include "uBaixarCartao.h"
#include "uBalancoEstoque.h"
#include "uBaseDados.h"
#include "uBaseHeranca.h"
#include "uCadGrupo.h"
#include "uCadPadidoVenda.h"
#include "uCaixa.h"
#include "uCadastroEmpresa.h"
#include "uConfigEmpresa.h"
#include "support/ValorComoDono.h"
#include "support/VigiaModal.h"
#include "uControleCartao.h"
#include "uCtaPagarBaixas.h"
#include "uCtaReceberBaixas.h"
#include "uCadNFe.h"
#include "uAbreCofre.h"
#include "uCofre.h"
#include "uFinComum.h"
#include "uFrmTransferenciaValores.h"
#include "uIncluirCtaPagar.h"
#include "uIncluirCtaReceber.h"
#include "uManutencaoNFCePDV.h"
#include "uPDV.h"
#include "uPDVDialogos.h"
#include "uPgtoPDV.h"
#include "uNFCeDialogos.h"
#include "uNFe.h"
#include "uOperacaoCaixa.h"
#include "uPedidoVenda.h"
#include "uProdutos.h"
#include "uPrincipal.h"
#include "uTabelaPreco.h"
#include "uUsuarios.h"
#include "pcnNFe.h"
#include "FirebirdServicos.h"
#include "RLPDFFilter.h"
#include "fiscal_services/ComponenteNaSefaz.h"
#include "support/FakeSefaz.h"
#include "support/ModuloNFeNaSefaz.h"
#include "uModuloNFe.h"
#include "webservices/CrvNFeRecepcao.h"
#include "webservices/CrvWebServicesNFe.h"
#include "uNFeDialogos.h"
#include "uNFeDistribuicao.h"
#include <QTcpServer>
#include <QTcpSocket>

using namespace caravo::test;

namespace {

constexpr int kAna = 5;
constexpr int kBia = 9; // the user whose rights Ana edits

// set-up rows (closed sales among them) are written as the owner of document rows writes them
void Exec(const QString& sql, const QVariantHash& p = {}) { caravo::test::ExecComoDono(sql, p); }
QString Ler(const QString& sql)
{
    QStringList l;
    TQueryPtr q = CriarQuery();
    q->SetSQL(sql);
    q->Open();
    for (q->First(); !q->Eof(); q->Next())
        for (int i = 0; i < q->FieldCount(); ++i)
            l << q->Fields(i).AsString();
    return l.join(u'|');
}

// Every row of every table, as text, rows sorted: what an act may have written, read apart from
// it by plain statements (whole rows, not a column or a count). With `empresa`, only that company's
// rows of the tables that name a company.
using TRetrato = QMap<QString, QStringList>;
const QStringList kColunasEmpresa = {"EMPRESA", "ID_EMPRESA", "IDEMPRESA", "FK_EMPRESA"};
// written by the suite's census and by the user log of screens shown, not by an act
const QStringList kForaDoRetrato = {"ATO_CENSO", "ATO_CENSO_COLUNAS", "USUARIOLOG"};

QStringList TabelasDoBanco()
{
    return Ler("SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 "
               "AND RDB$VIEW_BLR IS NULL AND COALESCE(RDB$RELATION_TYPE, 0) = 0 ORDER BY 1")
        .split(u'|', Qt::SkipEmptyParts);
}

// The column naming a table's company (empty: none)
QString ColunaEmpresa(const QString& tabela)
{
    for (const QString& c : Ler(QStringLiteral("SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = '%1'")
                                    .arg(tabela))
                                .split(u'|'))
        if (kColunasEmpresa.contains(c))
            return c;
    return {};
}

TRetrato Retrato(std::optional<int> empresa = std::nullopt)
{
    TRetrato r;
    for (const QString& t : TabelasDoBanco()) {
        if (kForaDoRetrato.contains(t))
            continue;
        QString sql = QStringLiteral("SELECT * FROM %1").arg(t);
        if (empresa) {
            const QString coluna = ColunaEmpresa(t);
            if (coluna.isEmpty())
                continue;
            sql += QStringLiteral(" WHERE %1 = %2").arg(coluna).arg(*empresa);
        }
        TQueryPtr q = CriarQuery();
        q->SetSQL(sql);
        q->Open();
        QStringList linhas;
        for (q->First(); !q->Eof(); q->Next()) {
            QStringList l;
            for (int i = 0; i < q->FieldCount(); ++i)
                l << q->Fields(i).AsString();
            linhas << l.join(QChar(0x1f));
        }
        linhas.sort();
        r.insert(t, linhas);
    }
    return r;
}

// The tables whose rows differ, each with a row that changed, for the failure's message
std::string Diferencas(const TRetrato& antes, const TRetrato& depois)
{
    std::string d;
    for (auto it = depois.cbegin(); it != depois.cend(); ++it) {
        const QStringList a = antes.value(it.key());
        if (a == it.value())
            continue;
        QString linha;
        for (const QString& l : it.value())
            if (!a.contains(l)) {
                linha = QStringLiteral("+ ") + l;
                break;
            }
        if (linha.isEmpty())
            for (const QString& l : a)
                if (!it.value().contains(l)) {
                    linha = QStringLiteral("- ") + l;
                    break;
                }
        d += it.key().toStdString() + " [" + linha.replace(QChar(0x1f), u'|').left(300).toStdString() + "] ";
    }
    return d;
}

// A failure thrown from inside an act: every table counts the writes made under an act's mark on
// the program's connection while armed, and the write numbered TESTE_FALHA_ALVO raises.
void CriarFalhaNoAto()
{
    Exec("CREATE EXCEPTION E_TESTE_FALHA 'Falha provocada dentro do ato.'");
    int n = 0;
    for (const QString& t : TabelasDoBanco()) {
        if (kForaDoRetrato.contains(t))
            continue;
        Exec(QStringLiteral(
                 "CREATE TRIGGER TESTE_FALHA_%1 FOR %2 ACTIVE AFTER INSERT OR UPDATE OR DELETE POSITION 32000 AS "
                 "DECLARE N INTEGER; BEGIN "
                 "IF (RDB$GET_CONTEXT('USER_SESSION', 'TESTE_FALHA_ALVO') IS NOT NULL "
                 "AND RDB$GET_CONTEXT('USER_SESSION', 'CARAVO_ATO') IS NOT NULL "
                 "AND RDB$GET_CONTEXT('USER_TRANSACTION', 'CARAVO_PREPARO') IS NULL) THEN BEGIN "
                 "N = COALESCE(CAST(RDB$GET_CONTEXT('USER_SESSION', 'TESTE_FALHA_N') AS INTEGER), 0) + 1; "
                 "RDB$SET_CONTEXT('USER_SESSION', 'TESTE_FALHA_N', N); "
                 "RDB$SET_CONTEXT('USER_SESSION', 'TESTE_FALHA_EM', LEFT(COALESCE(RDB$GET_CONTEXT('USER_SESSION', "
                 "'TESTE_FALHA_EM') || ' ', '') || '%2', 250)); "
                 "IF (N = CAST(RDB$GET_CONTEXT('USER_SESSION', 'TESTE_FALHA_ALVO') AS INTEGER)) THEN EXCEPTION E_TESTE_FALHA; "
                 "END END")
                 .arg(++n)
                 .arg(t));
    }
}

// Arms the failure at the write `alvo` (0: only counts); disarmed with an empty value.
void ArmarFalha(const QString& alvo)
{
    ConexaoPrincipal()->DefinirVariavelSessao(QStringLiteral("TESTE_FALHA_N"), alvo.isEmpty() ? QString() : QStringLiteral("0"));
    ConexaoPrincipal()->DefinirVariavelSessao(QStringLiteral("TESTE_FALHA_EM"), QString());
    ConexaoPrincipal()->DefinirVariavelSessao(QStringLiteral("TESTE_FALHA_ALVO"), alvo);
}
int EscritasContadas() { return ValorSql("SELECT RDB$GET_CONTEXT('USER_SESSION', 'TESTE_FALHA_N') FROM RDB$DATABASE").toInt(); }
// the tables written, in order (for a failure's message)
QString TabelasEscritas() { return ValorSql("SELECT RDB$GET_CONTEXT('USER_SESSION', 'TESTE_FALHA_EM') FROM RDB$DATABASE").toString(); }

// The act's mark as the session shows it (empty outside any act)
QString MarcaNaSessao() { return ValorSql("SELECT RDB$GET_CONTEXT('USER_SESSION', 'CARAVO_ATO') FROM RDB$DATABASE").toString(); }

// Another act's mark left in the session with no act of the program owning it
void MarcaDeixada(const QString& ato)
{
    TCrvConexao& c = *ConexaoPrincipal();
    c.DefinirVariavelSessao(QStringLiteral("CARAVO_ATO_EMPRESA"), ato.isEmpty() ? QString() : QStringLiteral("1"));
    c.DefinirVariavelSessao(QStringLiteral("CARAVO_ATO_USUARIO"), ato.isEmpty() ? QString() : QString::number(kAna));
    c.DefinirVariavelSessao(QStringLiteral("CARAVO_ATO"), ato);
}

// Every row of company 1 (rights, terminals and the company rows apart) moved to company 2, as
// another terminal of that company would have it: the act's target is then another company's row.
// Given back to company 1 by `voltar`.
void MoverParaOutraEmpresa(bool voltar)
{
    if (!voltar)
        Exec("UPDATE OR INSERT INTO CONFIG_EMPRESAS (EMPRESA, RAZAO_SOCIAL, NOME_FANTASIA, CNPJ, END_UF, NFCE_SEQUENCIA) "
             "VALUES (2, 'Outra Loja Ltda', 'OUTRA LOJA', '60.701.190/0001-04', 'PR', 10) MATCHING (EMPRESA)");
    for (const QString& t : TabelasDoBanco()) {
        if (t == "CONFIG_EMPRESAS" || t == "CONFIG_TERMINAIS" || t == "PERMISSAO_USUARIO" || kForaDoRetrato.contains(t))
            continue;
        const QString coluna = ColunaEmpresa(t);
        if (!coluna.isEmpty())
            Exec(QStringLiteral("UPDATE %1 SET %2 = %3 WHERE %2 = %4").arg(t, coluna).arg(voltar ? 1 : 2).arg(voltar ? 2 : 1));
    }
    if (voltar)
        Exec("DELETE FROM CONFIG_EMPRESAS WHERE EMPRESA = 2");
}

const char* Coluna(TDireito d)
{
    return d == TDireito::Incluir ? "PERMISSAO_INCLUIR" : d == TDireito::Editar ? "PERMISSAO_EDITAR" : "PERMISSAO_EXCLUIR";
}

class AtosDireitos : public TesteComBaseDados
{
protected:
    static void SetUpTestSuite()
    {
        TesteComBaseDados::SetUpTestSuite();
        Exec("DELETE FROM CONFIG_EMPRESAS");
        Exec("INSERT INTO CONFIG_EMPRESAS (EMPRESA, RAZAO_SOCIAL, NOME_FANTASIA, CNPJ, END_UF, NFCE_SEQUENCIA) "
             "VALUES (1, 'Loja Modelo Ltda', 'LOJA MODELO', '11.222.333/0001-81', 'PR', 41)");
        Exec("DELETE FROM CONFIG_TERMINAIS");
        Exec("INSERT INTO CONFIG_TERMINAIS (NOME, EMPRESA, PDVTIPOFISCAL, ABRIRGAVETA) VALUES ('PDV01', 1, 'NAOFISCAL', 'NAO')");
        Exec("INSERT INTO CAD_CLIENTES (CODIGO, NOME, CPF_CNPJ) VALUES (7, 'JOANA', '11144477735')");
        Exec("INSERT INTO CAD_CLIENTES (CODIGO, NOME, CPF_CNPJ) VALUES (8, 'MARCOS', '52998224725')");
        Exec("INSERT INTO CAD_FORNECEDOR (CODIGO, NOME, CPF_CNPJ) VALUES (7, 'DISTRIBUIDORA', '11222333000181')");
        Exec("INSERT INTO CAD_USUARIO (CODIGO, NOME, USERNAME, SENHA, ATIVO) VALUES (5, 'ANA', 'ANA', :S, 'SIM')",
             {{"S", TCriptografia::HashSenha(QStringLiteral("ANA1"))}});
        // made by company 1's users screen: a user of no company is the master's alone
        Exec("UPDATE OR INSERT INTO CAD_USUARIO (CODIGO, NOME, USERNAME, ATIVO, EMPRESA_CADASTRO) VALUES (9, 'BIA', 'BIA', 'SIM', 1) "
             "MATCHING (CODIGO)");
        Exec("INSERT INTO CONTA_CORRENTE (CODIGO, EMPRESA, BANCO, AGENCIA, CTA_CORRENTE, CTA_CORRENTE_DIG, NOME_CORRENTISTA) "
             "VALUES (7, 1, '001', '1234', '5678', '9', 'LOJA')");
        Exec("INSERT INTO CAD_PRODUTOS (CODIGO, EMPRESA, REFERENCIA, DESCRICAO, ESTOQUESALDO, PRC_VENDA, ATIVO) "
             "VALUES (1, 1, '100', 'CANETA AZUL', 10, 2.50, 'SIM')");
        Exec("INSERT INTO TPRECO (CODIGO, NOME, AJUSTE_TIPO) VALUES (9, 'ATACADO', 'NAO')");
        BaseDados->NomeTerminal = QStringLiteral("PDV01");
        Sistema->SetEmpresa(1);
        // products written with their codes: a new one's code comes past them
        Exec("ALTER TABLE CAD_PRODUTOS ALTER COLUMN CODIGO RESTART WITH 100");
        CriarFalhaNoAto();
    }

    void SetUp() override
    {
        RegistrarClassesDoPrograma();
        CriarModuloRegistrado(QStringLiteral("TdmNFe"), &modulos);
        respostas = std::make_unique<DialogAnswerer>(true);
        DefinirImpressoraComprovante([](const QStringList&) {});
        TFrmNovoBalanco::Executar = [](TFrmNovoBalanco& d) {
            d.rbBasico->setChecked(true);
            return true;
        };
        TFrmQtdBalancoEstoque::Executar = [](TFrmQtdBalancoEstoque& d) {
            d.edtQtd->setText(QStringLiteral("3"));
            return true;
        };
        // a window the road did not expect (a preview, a status) is put away, so nothing waits
        vigia.setInterval(20);
        QObject::connect(&vigia, &QTimer::timeout, [] {
            static const QStringList esperadas = {"TFrmAbreCaixa", "TFrmRetiradaPDV", "TFrmReforcoCaixaPDV", "TFrmFecharCaixa",
                                                  "TFrmInutilizarNFCe", "TFrmManutencaoNFCePDV", "TFrmCadPedidoVenda",
                                                  "TFrmBaixarCartao", "TFrmCtaReceberBaixas", "TFrmCtaPagarBaixas",
                                                  "TFrmConfigEmpresa", "TFrmNovaEmpresa", "TFrmNFeCancelar",
                                                  "TFrmNFeCC", "TFrmNFeInutilizar", "TFrmPgtoPDV", "TFrmRecebimento"};
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                if (!esperadas.contains(QString::fromLatin1(d->metaObject()->className())))
                    d->reject();
        });
        vigia.start();
        Usuario->SetID(kAna);
        Usuario->SetNome(QStringLiteral("ANA"));
        Sistema->SetEmpresa(1);
        BaseDados->ReadFormsAndCreateGrants();
        Exec("UPDATE PERMISSAO_USUARIO SET PERMISSAO_VISUALIZAR = 'SIM', PERMISSAO_INCLUIR = 'SIM', "
             "PERMISSAO_EDITAR = 'SIM', PERMISSAO_EXCLUIR = 'SIM'");
    }
    void TearDown() override
    {
        vigia.stop();
        TFrmNovoBalanco::Executar = nullptr;
        TFrmQtdBalancoEstoque::Executar = nullptr;
        DefinirImpressoraComprovante(nullptr);
        respostas.reset();
        Usuario->Resetar();
        Usuario->SetLogado(true);
    }

    static void Direito(const QString& classe, const char* coluna, bool pode)
    {
        Exec(QStringLiteral("UPDATE PERMISSAO_USUARIO SET %1 = :V WHERE IDUSUARIO = :U AND IDFORMULARIO IN "
                            "(SELECT IDFORMULARIO FROM FORMULARIO WHERE NOME_FORMULARIO = :N)")
                 .arg(QString::fromLatin1(coluna)),
             {{"V", pode ? "SIM" : "NAO"}, {"U", kAna}, {"N", classe}});
    }
    int Recusas(const QString& inicio = QStringLiteral("Você não tem permissão para")) const
    {
        int n = 0;
        for (const TDialogo& d : respostas->Dialogos())
            n += d.Texto.startsWith(inicio) ? 1 : 0;
        return n;
    }
    static int CaixaDaAna()
    {
        if (CaixaAbertoUsuario() == 0) { // the set-up's register, by the act's own writer
            const TMarcaAto ato(*ConexaoPrincipal(), NomeDoAto(TAto::AberturaCaixa), kAna, 1);
            GravarAberturaCaixa(kAna, 0, QStringLiteral("PDV01"), Currency(100));
        }
        return CaixaAbertoUsuario();
    }
    static int BalancoAberto()
    {
        Exec("DELETE FROM BALANCO_ESTOQUE");
        Exec("UPDATE CAD_PRODUTOS SET ESTOQUESALDO = 10 WHERE CODIGO = 1");
        const int b = ValorComoDono("INSERT INTO BALANCO_ESTOQUE (FK_USUARIO, FK_EMPRESA, DATA, HORA, STATUS, TIPO) "
                               "VALUES (5, 1, CURRENT_DATE, CURRENT_TIME, 'ABERTO', 'BASICO') RETURNING CODIGO")
                          .toInt();
        Exec("INSERT INTO BALANCO_ESTOQUE_ITENS (FK_BALANCO, FK_PRODUTO, FK_USUARIO, QTD_ATUAL, QTD_NOVO) VALUES (:B, 1, 5, 10, 3)",
             {{"B", b}});
        return b;
    }
    static void Mostrar(QWidget* w)
    {
        w->show();
        QApplication::setActiveWindow(w);
        (void)QTest::qWaitForWindowActive(w, 1000);
        QApplication::processEvents();
    }

    // the catalogue-wide run over the cases whose index is `parte` modulo `partes`
    void CadaAto(int parte, int partes);

    TGuardaRegistroClasses registro;
    QObject modulos;
    QTimer vigia;
    std::unique_ptr<DialogAnswerer> respostas;
};

// One act: the set-up its road is not about (may use other acts), the act through its screen,
// and what the act changes, read by plain statements.
// A title typed in its window: document 600 of 80,00 for client or supplier 7, then "Salvar".
void DigitarCampo(QLineEdit* e, const QString& texto)
{
    e->setText(texto);
    emit e->textEdited(e->text());
    emit e->editingFinished();
}
template <class Janela> void IncluirTitulo()
{
    Janela d;
    d.Incluir(0, 7);
    DigitarCampo(d.edtDocumento, QStringLiteral("600"));
    DigitarCampo(d.edtValor, QStringLiteral("80,00"));
    d.btnSalvar->click();
}

// An NF-e event's window answered with its justification (and `antes`) and "Ok"
template <class T> void Justificar(VigiaModal& v, std::function<void(T*)> antes = {})
{
    v.QuandoAbrir<T>([antes](T* d) {
        if (antes)
            antes(d);
        d->dbMemoJustificar->setPlainText(QStringLiteral("dados da nota corrigidos pela loja"));
        d->BtnOk->click();
        if (d->isVisible())
            d->BtnSair->click();
    });
}

// Which act a row of the table is: a catalogued one, a register screen's save or deletion, or a
// writer with no right of its own
struct TQualAto
{
    TQualAto(TAto a) : ato(a)
    {
        const TAtoCatalogo& c = AtoDoCatalogo(a);
        marca = QString::fromLatin1(c.Codigo);
        nome = c.Nome;
        classe = QString::fromLatin1(c.Classe);
        direito = c.Direito;
    }
    TQualAto(const char* classeDaTela, TDireito d) : classe(QString::fromLatin1(classeDaTela)), direito(d)
    {
        marca = QStringLiteral("Cadastro %1 %2")
                    .arg(classe, d == TDireito::Incluir ? QStringLiteral("Incluir")
                                 : d == TDireito::Editar ? QStringLiteral("Editar")
                                                         : QStringLiteral("Excluir"));
        nome = marca.toStdString();
    }
    explicit TQualAto(const char* semDireito) : marca(QString::fromLatin1(semDireito)), nome(semDireito) {}

    std::optional<TAto> ato;
    QString marca; // the name the act marks its writes with
    std::string nome;
    QString classe;
    std::optional<TDireito> direito; // empty: a writer with no right of its own
};

struct Caso
{
    TQualAto ato;
    std::function<void()> preparar;
    std::function<void()> agir;
    std::function<QString()> medir;
    // the last question the person answers before the act (its text), where the road's own run
    // does not show it
    const char* pergunta = nullptr;
    // an act that writes no row of this database (the restore into a file of its own) fails
    // inside by this, which returns the start of what the person then reads
    std::function<QString()> falhar = nullptr;
    // where a request to SEFAZ is recorded before it leaves: it stays after a failure past it
    // (SEFAZ may hold it; the query of the key settles it), while the act's own record is undone
    QStringList pedidoEm = {};
    // situations that cannot meet this act (each row says why)
    QStringList semSituacoes = {};
};

} // namespace

void AtosDireitos::CadaAto(int parte, int partes)
{
    std::shared_ptr<QWidget> tela; // the screen a case's set-up leaves for its act
    const auto sql = [](const char* s) { return [s] { return Ler(QString::fromUtf8(s)); }; };
    const auto operacao = [](TFrmOperacaoCaixa* d, const char* valor) {
        d->setProperty("IdUsuario", kAna);
        d->setProperty("NomeUsuario", QStringLiteral("ANA"));
        d->show();
        QApplication::processEvents();
        d->EditSenha->setText(QStringLiteral("ANA1"));
        d->EditValor->setText(QString::fromLatin1(valor));
        d->rbBanco->setChecked(true);
        d->LbBancoCofre->setCurrentIndex(0);
        QTest::keyClick(d, Qt::Key_F2);
    };
    const auto balanco = [&tela] {
        auto f = std::make_shared<TFrmBalancoEstoque>();
        Mostrar(f.get());
        tela = f;
        return f.get();
    };
    const auto tabela = [&tela](const char* itens) {
        Exec("DELETE FROM TPRECO_REFERENCIAS");
        if (*itens)
            Exec(QStringLiteral("INSERT INTO TPRECO_REFERENCIAS (CODIGO, REFERENCIA, PRC_VENDA) VALUES (9, '100', %1)")
                     .arg(QString::fromLatin1(itens)));
        auto f = std::make_shared<TFrmTabelaPreco>();
        Mostrar(f.get());
        f->TabSet1->setCurrentIndex(2);
        f->Pesquisar();
        EXPECT_TRUE(f->QryCadastro->Locate(QStringLiteral("CODIGO"), {9}));
        tela = f;
    };
    const auto usuarios = [&tela] {
        auto f = std::make_shared<TFrmUsuarios>();
        Mostrar(f.get());
        f->TabSet1->setCurrentIndex(2);
        f->Pesquisar();
        EXPECT_TRUE(f->QryCadastro->Locate(QStringLiteral("CODIGO"), {kBia}));
        tela = f;
    };
    const auto pedido = [] {
        Exec("DELETE FROM PEDIDOS_ITENS");
        Exec("DELETE FROM PEDIDOS");
        const int p = ValorComoDono("INSERT INTO PEDIDOS (EMPRESA, CLIENTE, FORMAPAGTO, DATA, SITUACAO, TIPO, VLR_TOTAL) "
                               "VALUES (1, 7, 4, CURRENT_TIMESTAMP, 'ABERTO', 'PEDIDO', 2.50) RETURNING CODIGO")
                          .toInt();
        Exec("INSERT INTO PEDIDOS_ITENS (CODIGO, EMPRESA, REFERENCIA, DESCRICAO, QTDE, VLR_UNIT, VLR_TOTAL) "
             "VALUES (:C, 1, '100', 'CANETA AZUL', 1, 2.50, 2.50)",
             {{"C", p}});
        return p;
    };
    const auto cartao = [](const char* quitado) {
        Exec("DELETE FROM FIN_CARTAO");
        Exec("DELETE FROM CONTA_CORRENTE_MOVIMENTO");
        Exec(QStringLiteral("INSERT INTO FIN_CARTAO (CODIGO, EMPRESA, CLIENTE, DATA, VENCIMENTO, DOCUMENTO, ESPECIE, VALOR, QUITADO, "
                            "CARTAO_NSU, CARTAO_BANDEIRA) VALUES (40, 1, 7, CURRENT_DATE, CURRENT_DATE + 30, '900', "
                            "'CARTAO CREDITO', 100, 'NAO', 'NSU1', 0)"));
        if (*quitado == 'S') { // settled through its own act, the road this case is not about
            DefinirExecutarJanela([](QDialog* d) {
                auto* w = static_cast<TFrmBaixarCartao*>(d);
                w->edtTarifa->setText(QStringLiteral("0"));
                w->edtDataPagto->setText(QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")));
                w->cbBanco->setCurrentIndex(w->cbBanco->findData(7));
                w->btnBaixar->click();
                return 0;
            });
            TFrmControleCartao f;
            Mostrar(&f);
            f.btnBaixar->click();
            DefinirExecutarJanela(nullptr);
        }
    };
    // the title's window, shown in its mode while allowed
    const auto janela = [&tela](std::shared_ptr<TFrmTituloBaixas> w, const char* tabela, bool estorno) {
        const int codigo = ValorSql(QStringLiteral("SELECT MAX(CODIGO) FROM %1").arg(QString::fromLatin1(tabela))).toInt();
        w->Abrir(codigo, estorno ? TModoBaixa::Estornar : TModoBaixa::Baixar);
        w->show();
        QApplication::processEvents();
        tela = w;
    };
    // its button, 100,00 paid into the register
    const auto baixar = [&tela](bool estorno) {
        auto* w = static_cast<TFrmTituloBaixas*>(tela.get());
        if (estorno) {
            w->btnEstornar->click();
            return;
        }
        w->edtValorPago->setText(QStringLiteral("100,00"));
        emit w->edtValorPago->textEdited(w->edtValorPago->text());
        emit w->edtValorPago->editingFinished();
        w->btnBaixar->click();
    };
    // one open title of client 7 (or supplier 7) for 100,00, settled through its window when
    // `quitado`; the window for the act is left open
    const auto titulo = [&](const char* tabela, bool quitado) {
        CaixaDaAna();
        Exec("DELETE FROM CAIXA_MOVIMENTO");
        Exec(QStringLiteral("DELETE FROM %1").arg(QString::fromLatin1(tabela)));
        const bool receber = QByteArray(tabela) == "FIN_CTARECEBER";
        Exec(QStringLiteral("INSERT INTO %1 (EMPRESA, %2, DATA, VENCIMENTO, DOCUMENTO, VALOR, QUITADO) "
                            "VALUES (1, 7, CURRENT_DATE, CURRENT_DATE + 30, '500', 100, 'NAO')")
                 .arg(QString::fromLatin1(tabela), receber ? QStringLiteral("CLIENTE") : QStringLiteral("FORNECEDOR")));
        auto nova = [receber]() -> std::shared_ptr<TFrmTituloBaixas> {
            if (receber)
                return std::make_shared<TFrmCtaReceberBaixas>(nullptr);
            return std::make_shared<TFrmCtaPagarBaixas>(nullptr);
        };
        if (quitado) {
            janela(nova(), tabela, false);
            baixar(false);
        }
        janela(nova(), tabela, quitado);
    };
    const auto cofre = [](bool aberto) {
        Exec("DELETE FROM COFRE_MOVIMENTO");
        Exec("DELETE FROM COFRE");
        if (aberto) {
            Exec("INSERT INTO COFRE (CODIGO, ID_EMPRESA, STATUS, SALDO_INICIAL) VALUES (30, 1, 'ABERTO', 50)");
            Exec("INSERT INTO COFRE_MOVIMENTO (ID_COFRE, HISTORICO, DC, ID_EMPRESA, ESPECIE, VL_CREDITO, VL_DEBITO, CONFERIDO) "
                 "VALUES (30, 'Saldo Inicial Cofre', 'CREDITO', 1, 'DINHEIRO', 50, 0, 'SIM')");
        }
    };
    // purchase 70 of supplier 7: 4 units of product 2 at 2,50, linked; applied to stock through
    // its own act when `baixada`
    const auto compra = [](bool baixada) {
        Exec("DELETE FROM FIN_CTAPAGAR WHERE ORIGEM IN ('COMPRA', 'FRETE')");
        Exec("DELETE FROM COMPRAS_ITENS");
        Exec("DELETE FROM COMPRAS");
        Exec("UPDATE OR INSERT INTO CAD_PRODUTOS (CODIGO, EMPRESA, REFERENCIA, DESCRICAO, ESTOQUESALDO, PRC_VENDA, ATIVO) "
             "VALUES (2, 1, '200', 'AGUA MINERAL', 0, 3.00, 'SIM') MATCHING (CODIGO)");
        Exec("INSERT INTO COMPRAS (CODIGO, EMPRESA, FORNECEDOR, DATA, NOTAFISCAL, SERIE, MODELO, TOTAL_NF, ORIGEM, ATUALIZADO) "
             "VALUES (70, 1, 7, CURRENT_DATE, '321', '1', '55', 10, 'MANUAL', 'NAO')");
        Exec("INSERT INTO COMPRAS_ITENS (CODIGO, IDPRODUTO, QUANTIDADE, QTD_SALDO, VL_UNITARIO, MG_LUCRO, PRC_VENDA, CFOP) "
             "VALUES (70, 2, 4, 4, 2.50, 20, 3.00, 5102)");
        if (baixada) {
            const TMarcaAto ato(*ConexaoPrincipal(), NomeDoAto(TAto::BaixaCompra), kAna, 1, 70);
            MovimentarEstoqueCompra(*ConexaoPrincipal(), 1, 70, QStringLiteral("BAIXAR"));
        }
    };
    // an authorised note of a supplier to this company, one item and one instalment
    const auto notaDeCompra = [] {
        TNFe nfe;
        LerNFeEntrada(nfe,
                      NfeProcFornecedor(4321, QStringLiteral(R"(
      <dest><CNPJ>11222333000181</CNPJ><xNome>LOJA MODELO</xNome><indIEDest>9</indIEDest></dest>
      <det nItem="1">
        <prod><cProd>B2</cProd><cEAN>SEM GTIN</cEAN><xProd>AGUA MINERAL 500ML</xProd><NCM>22011000</NCM>
          <CFOP>5102</CFOP><uCom>UN</uCom><qCom>10.0000</qCom><vUnCom>5.0000000000</vUnCom><vProd>50.00</vProd>
          <cEANTrib>SEM GTIN</cEANTrib><uTrib>UN</uTrib><qTrib>10.0000</qTrib><vUnTrib>5.0000000000</vUnTrib>
          <indTot>1</indTot></prod>
        <imposto><ICMS><ICMSSN102><orig>0</orig><CSOSN>102</CSOSN></ICMSSN102></ICMS>
          <PIS><PISNT><CST>04</CST></PISNT></PIS><COFINS><COFINSNT><CST>04</CST></COFINSNT></COFINS>
        </imposto>
      </det>
      <total><ICMSTot><vBC>0.00</vBC><vICMS>0.00</vICMS><vICMSDeson>0.00</vICMSDeson><vFCP>0.00</vFCP>
        <vBCST>0.00</vBCST><vST>0.00</vST><vFCPST>0.00</vFCPST><vFCPSTRet>0.00</vFCPSTRet><vProd>50.00</vProd>
        <vFrete>0.00</vFrete><vSeg>0.00</vSeg><vDesc>0.00</vDesc><vII>0.00</vII><vIPI>0.00</vIPI><vIPIDevol>0.00</vIPIDevol>
        <vPIS>0.00</vPIS><vCOFINS>0.00</vCOFINS><vOutro>0.00</vOutro><vNF>50.00</vNF></ICMSTot></total>
      <transp><modFrete>9</modFrete></transp>
      <cobr><fat><nFat>4321</nFat><vOrig>50.00</vOrig><vLiq>50.00</vLiq></fat>
        <dup><nDup>001</nDup><dVenc>2024-06-19</dVenc><vDup>50.00</vDup></dup></cobr>
      <pag><detPag><tPag>15</tPag><vPag>50.00</vPag></detPag></pag>)")),
                      QStringLiteral("Arquivo XML Inválido"));
        return nfe;
    };
    // the entry form on a new note (or on note 501), its client chosen, saved
    QString recusaDaNota; // what the entry form's refused save said
    const auto nota = [&recusaDaNota](bool nova, int cliente) {
        TFrmCadNFe f;
        f.show();
        nova ? f.NovaNota() : f.EditarNota(501);
        f.QryVenda->FieldByName(QStringLiteral("ID_CLIENTE")).SetAsInteger(cliente);
        try {
            f.QryVenda->Post();
        } catch (const ECrvException& e) { // refused: the form keeps the note unsaved
            recusaDaNota = TextoDaExcecao(e);
            f.QryVenda->Cancel();
        }
    };
    // the products screen: a new product typed (0), product 1 renamed (1) or product 3, of no
    // other row, chosen (3), left for its save or deletion
    const auto produtos = [&tela](int codigo) {
        Exec("DELETE FROM CAD_PRODUTOS WHERE CODIGO > 2");
        Exec("UPDATE CAD_PRODUTOS SET DESCRICAO = 'CANETA AZUL' WHERE CODIGO = 1");
        if (codigo == 3)
            Exec("INSERT INTO CAD_PRODUTOS (CODIGO, EMPRESA, REFERENCIA, DESCRICAO, ESTOQUESALDO, PRC_VENDA, ATIVO) "
                 "VALUES (3, 1, '300', 'BORRACHA', 0, 1.00, 'SIM')");
        auto f = std::make_shared<TFrmProdutos>();
        Mostrar(f.get());
        tela = f;
        if (codigo == 0) {
            f->btnNovo->click();
            f->QryCadastro->FieldByName(QStringLiteral("DESCRICAO")).SetAsString(QStringLiteral("LAPIS"));
            return;
        }
        f->TabSet1->setCurrentIndex(2);
        f->Pesquisar();
        EXPECT_TRUE(f->QryCadastro->Locate(QStringLiteral("CODIGO"), {codigo}));
        if (codigo == 1) {
            f->btnEditar->click();
            f->QryCadastro->FieldByName(QStringLiteral("DESCRICAO")).SetAsString(QStringLiteral("CANETA PRETA"));
        }
    };
    // the safe screen with a closed register's conference prepared, not confirmed
    const auto conferencia = [&] {
        cofre(true);
        Exec("DELETE FROM CAIXA_MOVIMENTO");
        Exec("DELETE FROM CAIXA");
        Exec("INSERT INTO CAIXA (EMPRESA, ID_USUARIO, DATA_ABRE_CAIXA, STATUS, CONFERIDO_COFRE, VLR_CAIXA_DINHEIRO, "
             "VLR_CAIXA_CARTAO, VLR_CAIXA_CHEQUE, VLR_CAIXA_PRAZO) VALUES (1, 5, CURRENT_TIMESTAMP, 'FECHADO', 'NAO', 30, 0, 0, 0)");
        auto f = std::make_shared<TFrmCofre>();
        Mostrar(f.get());
        f->btnConferirCaixa->click();
        tela = f;
    };
    const QString ibpt = NovaPastaTemporaria() + QStringLiteral("/ibpt.csv");
    {
        QFile f(ibpt);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("codigo;ex;tipo;descricao;nacionalfederal;importadosfederal;estadual;municipal;vigenciainicio;vigenciafim;"
                "chave;versao;fonte\n01012100;;0;CAVALOS;4,20;13,45;18,00;0,00;01/01/2025;31/03/2025;;25.1.A;IBPT\n");
    }

    // the NF-e module on the loopback fake SEFAZ, which registers every event and homologates
    // every voiding; the internet probe answered
    FakeSefaz sefaz;
    sefaz.RegistrarEventos();
    sefaz.DefinirTratador(QStringLiteral("NFeInutilizacao4"), [](const RequisicaoSefaz& r) {
        const auto tag = [&r](const char* t) {
            return QRegularExpression(QStringLiteral("<%1>([^<]*)</").arg(QLatin1String(t))).match(QString::fromUtf8(r.mensagem)).captured(1).toInt();
        };
        RespostaSefaz resposta;
        resposta.resultado = FakeSefaz::RetInutNFe(102, 55, 1, tag("nNFIni"), tag("nNFFin"))
                                 .replace("<cUF>41</cUF>", "<cUF>" + QByteArray::number(tag("cUF")) + "</cUF>");
        return resposta;
    });
    // the query of a key: SEFAZ holds note 301 cancelled once `sefazCancelou`
    bool sefazCancelou = false;
    sefaz.DefinirTratador(QStringLiteral("NFeConsultaProtocolo4"), [&sefazCancelou](const RequisicaoSefaz&) {
        const QString chave = QStringLiteral("35240311222333000181550010000001231123456788");
        RespostaSefaz resposta;
        resposta.resultado =
            sefazCancelou ? FakeSefaz::RetConsSitNFe(chave, 101, {}, FakeSefaz::ProcEventoNFe(chave, "110111", 1, QStringLiteral("135240000055555")))
                          : FakeSefaz::RetConsSitNFe(chave, 100, FakeSefaz::ProtNFe(chave, 100, QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAAAAA=")));
        return resposta;
    });
    QTcpServer internet;
    QObject::connect(&internet, &QTcpServer::newConnection, [&internet] {
        while (QTcpSocket* c = internet.nextPendingConnection())
            c->deleteLater();
    });
    ASSERT_TRUE(internet.listen(QHostAddress::LocalHost));
    qputenv("CARAVO_INTERNET_HOST", "127.0.0.1");
    qputenv("CARAVO_INTERNET_PORTA", QByteArray::number(internet.serverPort()));
    TdmNFe* const moduloDoPrograma = dmNFe;
    const std::unique_ptr<TdmNFe> moduloNaSefaz = ModuloNFeNaSefaz(sefaz);
    dmNFe = moduloNaSefaz.get();
    PrepararComponenteNaSefaz(*dmNFe->CrvNFe1, sefaz);
    dmNFe->CrvNFe1->WebServices().Retorno().Esperar = [](int) {};
    GanchosRelatorio().Previsualizar = [](TRLReport&, const std::vector<TRLPagina>&) {};
    const auto devolverModulo = qScopeGuard([moduloDoPrograma] {
        Exec("UPDATE CONFIG_EMPRESAS SET END_UF = 'PR', NFE_CERTIFICADO_LOCAL = NULL, NFE_CERTIFICADO_SENHA = NULL WHERE EMPRESA = 1");
        Exec("UPDATE CONFIG_TERMINAIS SET PDVTIPOFISCAL = 'NAOFISCAL' WHERE NOME = 'PDV01'");
        CarregarParametros();
        TFrmPDV::AoConfigurarNFCe = nullptr;
        dmNFe = moduloDoPrograma;
        RestaurarGanchosRelatorio();
        qunsetenv("CARAVO_INTERNET_HOST");
        qunsetenv("CARAVO_INTERNET_PORTA");
    });
    const QString xmlDaNota = NovaPastaTemporaria(QStringLiteral("xml")) + QStringLiteral("/nota-nfe.xml");
    {
        QFile golden(PastaFontes() + QStringLiteral("/tests/fiscal_model/data/golden/nfe55_v400_protocolo.xml"));
        ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
        QFile copiaXml(xmlDaNota);
        ASSERT_TRUE(copiaXml.open(QIODevice::WriteOnly));
        copiaXml.write(golden.readAll().replace("<tpAmb>1</tpAmb>", "<tpAmb>2</tpAmb>"));
    }
    // the company with the test certificate; note 301 (number 123, the sample file's key) authorised,
    // one pen taken from stock and its money in Ana's register; the list on it, left for the act
    // (the numbering goes on from run to run: the fake SEFAZ keeps the key each number went with)
    int sequenciaNFe = 140;
    const auto empresaNaSefaz = [&sequenciaNFe] {
        const CertificadoTeste& cert = CertificadoEmpresaTeste();
        sequenciaNFe += 10;
        Exec("UPDATE CONFIG_EMPRESAS SET INSC_ESTADUAL = '110042490114', END_ENDERECO = 'RUA DAS FLORES', END_NUMERO = '100', "
             "EMD_BAIRRO = 'CENTRO', END_CEP = '01001-000', TELEFONE = '1133334444', END_IDCIDADE = 3550308, "
             "END_CIDADE = 'SAO PAULO', END_UF = 'SP', END_IDPAIS = 1058, END_NOMEPAIS = 'BRASIL', REGIME_TRIB = 3, "
             "NFE_AMBIENTE = 1, NFE_FORMAEMISSAO = '1', NFE_MODELO = 55, NFE_SERIE = 1, NFE_SEQUENCIA = :N, "
             "NFE_CERTIFICADO_LOCAL = :A, NFE_CERTIFICADO_SENHA = :S, NFE_SSL_TIPO = 'openssl', PLA_CONTAS_VENDACANCELADA = 77 "
             "WHERE EMPRESA = 1",
             {{"A", cert.arquivoPFX}, {"S", TCriptografia::Criptografar(QString::fromLatin1(cert.senha))}, {"N", sequenciaNFe}});
        CarregarParametros();
        for (const char* t : {"NFE_CARTAS_CORRECAO", "NFE_INUTILIZACOES", "NFE_CHAVES"})
            Exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)));
        Exec("DELETE FROM CAIXA_MOVIMENTO");
        Exec("DELETE FROM FIN_CTARECEBER");
        Exec("DELETE FROM VENDAS_ITENS WHERE CODIGO IN (SELECT CODIGO FROM VENDAS WHERE TIPO_NF = 'NFE')");
        Exec("DELETE FROM VENDAS WHERE TIPO_NF = 'NFE'");
        return CaixaDaAna();
    };
    const auto notaAutorizada = [&] {
        const int caixa = empresaNaSefaz();
        Exec("UPDATE CAD_PRODUTOS SET ESTOQUESALDO = 9 WHERE CODIGO = 1");
        Exec("INSERT INTO VENDAS (CODIGO, EMPRESA, TIPO_NF, MODELO, SERIE, NUMERO_NOTAFISCAL, EMISSAO, DATA_ENTRADASAIDA, "
             "ID_CLIENTE, TOTAL_NF, NFE_SITUACAOCODIGO, NFE_TRANSMITIDO, NFE_CHAVEACESSO, NFE_PROTOCOLOUSO, NFE_SITUACAOSEFAZ, "
             "OPERACAO, NFE_ARQUIVO, ESTOQUE_PROCESSADO, STATUS) VALUES (301, 1, 'NFE', '55', '1', 123, CURRENT_DATE, CURRENT_DATE, 7, "
             "2.50, '100', 'SIM', '35240311222333000181550010000001231123456788', '135240000012345', 'Autorizado o uso da NF-e', "
             "'SAIDA', :X, 'SAIDA', 'SIM')",
             {{"X", xmlDaNota}});
        Exec("INSERT INTO VENDAS_ITENS (CODIGO, EMPRESA, ITEM, ID_PRODUTO, QUANTIDADE, VLR_UNIT, VLR_TOTAL) "
             "VALUES (301, 1, 1, 1, 1, 2.50, 2.50)");
        Exec("INSERT INTO CAIXA_MOVIMENTO (EMPRESA, DATA, ID_VENDA, DC, ESPECIE, VLR_CREDITO, VLR_DEBITO, HISTORICO, ID_CAIXA, "
             "TIPO_MOVIMENTO) VALUES (1, CURRENT_DATE, 301, 'CREDITO', 'DINHEIRO', 2.50, 0, "
             "'ORIGEM: NFE | CÓDIGO DA VENDA: 301 | TIPO DE MOVIMENTAÇÃO: A VISTA', :C, 'A VISTA')",
             {{"C", caixa}});
        auto f = std::make_shared<TFrmNotaFiscal>();
        f->ExibirCadastro = [](TFrmCadNFe& c) { c.close(); };
        Mostrar(f.get());
        f->TabSet1->setCurrentIndex(1);
        f->AjustarBotoes();
        f->Pesquisar();
        EXPECT_TRUE(f->QryVenda->Locate(QStringLiteral("CODIGO"), {301}));
        tela = f;
    };
    // note 302 of a contributor client, two bottles of water in cash, saved and not numbered; the
    // entry form on it, left for its F3
    const auto notaParaEmitir = [&] {
        empresaNaSefaz();
        sefaz.AutorizarLotes();
        Exec("UPDATE OR INSERT INTO CAD_CFOP (CODIGO, DESCRICAO) VALUES (5102, 'Venda de mercadoria') MATCHING (CODIGO)");
        Exec("UPDATE OR INSERT INTO CAD_FORMAPAGTO (CODIGO, NOME, TIPO_PAGAMENTO) VALUES (1, 'DINHEIRO', 'FPDINHEIRO') MATCHING (CODIGO)");
        Exec("UPDATE OR INSERT INTO CAD_CLIENTES (CODIGO, NOME, CPF_CNPJ, CONTRIBUINTE_ICMS, INSC_ESTADUAL, FONE, END_ENDERECO, "
             "END_NUMERO, END_BAIRRO, END_CEP, END_CIDADE, END_UF, END_IDCIDADE) VALUES (17, 'Comercial Cliente Ltda', "
             "'11.444.777/0001-61', '1', '110.042.490.114', '32221111', 'Avenida Brasil', '200', 'Jardim', "
             "'01310-100', 'Sao Paulo', 'SP', 3550308) MATCHING (CODIGO)");
        Exec("UPDATE OR INSERT INTO CAD_PRODUTOS (CODIGO, EMPRESA, REFERENCIA, CODIGO_BARRA, DESCRICAO, UNIDADE, ID_CST_ORIGEM, "
             "ID_CST_ICMS, ID_CSOSN_ICMS, ID_CST_IPI, ID_CST_PIS, ID_CST_COFINS, ESTOQUESALDO, ATIVO) "
             "VALUES (4, 1, 'P100', '7891000315507', 'AGUA MINERAL', 'UN', 0, 0, 102, 99, 1, 1, 50, 'SIM') MATCHING (CODIGO)");
        Exec("INSERT INTO VENDAS (CODIGO, EMPRESA, TIPO_NF, EMISSAO, ID_CLIENTE, ID_FORMAPAGTO, ID_TRANSPORTADORA, "
             "NUMERO_NOTAFISCAL, SERIE, CFOP, OPERACAO, DATA_ENTRADASAIDA, FINALIDADE, FRETE, ICMS_BASECALCULO, "
             "ICMS_VALOR, VALOR_PRODUTOS, TOTAL_NF, STATUS, NFE_SITUACAOCODIGO) VALUES (302, 1, 'NFE', CURRENT_DATE, 17, 1, 0, 0, "
             "'1', 5102, 'SAIDA', CURRENT_TIMESTAMP, '0', '9', 25, 4.5, 25, 25, 'NAO', '1')");
        Exec("INSERT INTO VENDAS_ITENS (CODIGO, ITEM, EMPRESA, ID_PRODUTO, DESCRICAO, UND, QUANTIDADE, VLR_UNIT, "
             "VLR_DESCONTO, VLR_OUTROS, VLR_TOTAL, NCM, CFOP, ICMS, BASE_ICMS, VLR_ICMS) VALUES (302, 1, 1, 4, "
             "'AGUA MINERAL', 'UN', 2, 12.5, 0, 0, 25, '22021000', '5102', 18, 25, 4.5)");
        auto f = std::make_shared<TFrmCadNFe>();
        f->setAttribute(Qt::WA_DeleteOnClose, false); // it closes once the note goes; the case owns it
        f->show();
        f->EditarNota(302);
        tela = f;
    };
    // the counter at a fiscal terminal issuing NFC-e through the fake SEFAZ, which authorises
    // every batch; each preparation numbers past the last (the fake keeps each number's key)
    int sequenciaNFCe = 40;
    const auto terminalFiscal = [&sequenciaNFCe, &sefaz] {
        const CertificadoTeste& cert = CertificadoEmpresaTeste();
        sequenciaNFCe += 10;
        sefaz.AutorizarLotes();
        TFrmPDV::AoConfigurarNFCe = [&sefaz](TCrvNFe& c) {
            PrepararComponenteNaSefaz(c, sefaz);
            PrepararPastasDeArquivos(c);
        };
        Exec("UPDATE CONFIG_TERMINAIS SET PDVTIPOFISCAL = 'FISCAL', ABRIRGAVETA = 'NAO' WHERE NOME = 'PDV01'");
        Exec("UPDATE CONFIG_EMPRESAS SET SATNFCE = 'NFCE', INSC_ESTADUAL = '9012345678', END_ENDERECO = 'RUA A', "
             "EMD_BAIRRO = 'CENTRO', END_NUMERO = '10', END_IDCIDADE = 4106902, END_CIDADE = 'CURITIBA', END_UF = 'PR', "
             "END_CEP = '80000-000', TELEFONE = '4133334444', REGIME_TRIB = 1, NFE_AMBIENTE = '1', NFCE_IDCSC = '000001', "
             "NFCE_CSC = 'CSCTESTE0123456789', NFE_SSL_TIPO = 'OPENSSL', NFE_CFOP_DENTRO_ET = 5102, NFCE_SEQUENCIA = :N, "
             "NFE_CERTIFICADO_LOCAL = :A, NFE_CERTIFICADO_SENHA = :S WHERE EMPRESA = 1",
             {{"A", cert.arquivoPFX}, {"S", TCriptografia::Criptografar(QString::fromLatin1(cert.senha))}, {"N", sequenciaNFCe}});
        Exec("UPDATE OR INSERT INTO CAD_NCM (CODIGO, DESCRICAO) VALUES ('96081000', 'Canetas') MATCHING (CODIGO)");
        Exec("DELETE FROM CAD_IBPT WHERE ID = '96081000'");
        Exec("INSERT INTO CAD_IBPT (ID, EXTIPI, ALIQ_NACIONAL, ALIQ_IMPORTADO, ALIQ_ESTADUAL, ALIQ_MUNICIPAL) "
             "VALUES ('96081000', '', 10, 20, 18, 2)");
        Exec("UPDATE CAD_PRODUTOS SET ESTOQUESALDO = 10, UNIDADE = 'UN', EXTIPI = '', ID_NCM = '96081000', ID_CST_ORIGEM = 0, "
             "ID_CSOSN_ICMS = 102, ID_CST_PIS = 49, ID_CST_COFINS = 49, CODIGO_BARRA = '' WHERE CODIGO = 1");
        CarregarParametros();
        Exec("DELETE FROM NFE_CHAVES");
        Exec("DELETE FROM FIN_CARTAO");
        Exec("DELETE FROM FIN_CTARECEBER");
        Exec("DELETE FROM CAIXA_MOVIMENTO WHERE ID_VENDA > 0");
        Exec("DELETE FROM VENDAS_ITENS WHERE CODIGO IN (SELECT CODIGO FROM VENDAS WHERE TIPO_NF IN ('PDV', 'NFCE'))");
        Exec("DELETE FROM VENDAS WHERE TIPO_NF IN ('PDV', 'NFCE')");
        CaixaDaAna();
    };
    // F3 and one pen on the sale screen, left open for its F5
    // no sale left open on the terminal by an earlier case or test: the counter would ask to restore it
    const auto semVendaAberta = [] {
        Exec("DELETE FROM VENDAS_ITENS WHERE CODIGO IN (SELECT CODIGO FROM VENDAS WHERE NOME_TERMINAL = 'PDV01' "
             "AND STATUS = 'ABERTO')");
        Exec("DELETE FROM VENDAS WHERE NOME_TERMINAL = 'PDV01' AND STATUS = 'ABERTO'");
    };
    const auto vendaNoBalcao = [&] {
        terminalFiscal();
        semVendaAberta();
        auto f = std::make_shared<TFrmPDV>();
        Mostrar(f.get());
        tela = f;
        QTest::keyClick(f->EdtProdutoP, Qt::Key_F3);
        f->EdtProdutoP->setFocus();
        QTest::keyClicks(f->EdtProdutoP, QStringLiteral("100"));
        QTest::keyClick(f->EdtProdutoP, Qt::Key_Return);
    };
    // F5, the pen paid in cash (F1) and F5 on the payment screen; the receipt's question after
    // the sale is answered no and kept out of the record: it comes once the act has ended
    const auto concluirNoBalcao = [&] {
        auto* t = static_cast<TFrmPDV*>(tela.get());
        TRespondedorDialogo anterior;
        anterior = TDialogService::InstalarRespondedor([&anterior](const TDialogo& d) {
            if (d.Texto == QStringLiteral("Deseja Imprimir a NFCe?"))
                return TRespostaDialogo{TBotaoDialogo::Nao, {}};
            return anterior(d);
        });
        const auto devolver = qScopeGuard([&anterior] { TDialogService::InstalarRespondedor(anterior); });
        VigiaModal m;
        m.QuandoAbrir<TFrmPgtoPDV>([](TFrmPgtoPDV* p) {
            VigiaModal dentro;
            dentro.QuandoAbrir<TFrmRecebimento>([](TFrmRecebimento* d) {
                d->EditValor->setFocus();
                d->EditValor->selectAll();
                QTest::keyClicks(d->EditValor, QStringLiteral("2,50"));
                QTest::keyClick(d->EditValor, Qt::Key_Return);
            });
            QTest::keyClick(p->focusWidget() ? p->focusWidget() : p, Qt::Key_F1);
            QTest::keyClick(p->focusWidget() ? p->focusWidget() : p, Qt::Key_F5);
        });
        QTest::keyClick(t->EdtProdutoP, Qt::Key_F5);
    };
    // a copy of this database, and the file a restore writes
    const QString copia = NovaPastaTemporaria() + QStringLiteral("/copia.fbk");
    {
        TFirebirdServico servico;
        servico.Backup(ConexaoPrincipal()->Params.Database, copia);
    }
    QString restaurado, arquivoDaCopia;

    const QList<Caso> casos = {
        {TAto::AberturaCaixa, [] { Exec("UPDATE CAIXA SET STATUS = 'FECHADO'"); },
         [&] {
             TFrmAbreCaixa d;
             operacao(&d, "0");
         },
         sql("SELECT COUNT(*) FROM CAIXA WHERE STATUS = 'ABERTO'")},
        {TAto::RetiradaCaixa, [] { CaixaDaAna(); },
         [&] {
             TFrmRetiradaPDV d;
             operacao(&d, "5");
         },
         sql("SELECT COUNT(*) FROM CAIXA_MOVIMENTO")},
        {TAto::ReforcoCaixa, [] { CaixaDaAna(); },
         [&] {
             TFrmReforcoCaixaPDV d;
             operacao(&d, "5");
         },
         sql("SELECT COUNT(*) FROM CAIXA_MOVIMENTO")},
        // no counter sale left open by an earlier case: the close would rightly refuse it
        {TAto::FechamentoCaixa, [&] { semVendaAberta(); CaixaDaAna(); },
         [] {
             TFrmFecharCaixa d;
             d.EditNumeroCaixa->setText(QString::number(CaixaAbertoUsuario()));
             d.Salvar();
         },
         sql("SELECT CAST(LIST(STATUS) AS VARCHAR(4000)) FROM CAIXA")},
        // the sale screen's maintenance (Shift+I) cancelling a sale of the register
        {TAto::CancelamentoNFCe,
         [] {
             const int caixa = CaixaDaAna();
             Exec("DELETE FROM VENDAS WHERE TIPO_NF = 'PDV'");
             Exec("INSERT INTO VENDAS (EMPRESA, EMISSAO, DATA_ENTRADASAIDA, ID_CLIENTE, TIPO_NF, STATUS, NOME_TERMINAL, "
                  "ID_USUARIO, ID_CAIXA, NFE_TRANSMITIDO, TOTAL_NF) VALUES (1, CURRENT_DATE, CURRENT_DATE, 7, 'PDV', 'SIM', "
                  "'PDV01', 5, :C, 'NAO', 0)",
                  {{"C", caixa}});
         },
         [] {
             TFrmManutencaoNFCePDV lista;
             lista.FTipoVendaFiscal = false;
             lista.FIDTerminal = CaixaAbertoUsuario();
             lista.show();
             QApplication::processEvents();
             lista.BtnCancelarNFe->click();
         },
         sql("SELECT OPERACAO FROM VENDAS WHERE TIPO_NF = 'PDV'")},
        // a free range: the voiding is recorded before it leaves, and SEFAZ (unreachable here)
        // leaves it asked
        {TAto::InutilizacaoNFCe,
         [] {
             Exec("DELETE FROM VENDAS WHERE NUMERO_NOTAFISCAL BETWEEN 80 AND 82");
             Exec("DELETE FROM NFE_INUTILIZACOES");
         },
         [&] {
             TFrmInutilizarNFCe d;
             d.edtAno->setText(QString::number(QDate::currentDate().year()));
             d.edtModelo->setText(QStringLiteral("65"));
             d.edtSerie->setText(QStringLiteral("1"));
             d.edtInicial->setText(QStringLiteral("80"));
             d.edtFinal->setText(QStringLiteral("82"));
             d.edtJustificativa->setText(QStringLiteral("QUEBRA DE SEQUENCIA"));
             d.BtnOk->click();
         },
         sql("SELECT COUNT(*) FROM NFE_INUTILIZACOES")},
        // the manager's list on note 301, authorised at the fake SEFAZ: cancelled, corrected by a
        // letter, numbers 130 and 131 of the gap after it voided
        {TAto::CancelamentoNFe, [&] { notaAutorizada(); },
         [&] {
             VigiaModal v;
             Justificar<TFrmNFeCancelar>(v);
             static_cast<TFrmNotaFiscal*>(tela.get())->BtnCancelar->click();
         },
         sql("SELECT OPERACAO || ' ' || COALESCE(CANCELAMENTO_CODIGORETORNO, 0) || ' ' || "
             "(SELECT ESTOQUESALDO FROM CAD_PRODUTOS WHERE CODIGO = 1) || ' ' || "
             "(SELECT COUNT(*) FROM CAIXA_MOVIMENTO WHERE DC = 'DEBITO') FROM VENDAS WHERE CODIGO = 301"),
         nullptr, nullptr, {"VENDAS", "NFE_CHAVES"}},
        {TAto::InutilizacaoNFe, [&] { notaAutorizada(); },
         [&] {
             VigiaModal v;
             Justificar<TFrmNFeInutilizar>(v, [](TFrmNFeInutilizar* d) {
                 d->EditAno->setValue(QDate::currentDate().year());
                 d->EditNumInicial->setValue(130);
                 d->EditNumFinal->setValue(131);
             });
             static_cast<TFrmNotaFiscal*>(tela.get())->BtnInutilizar->click();
         },
         sql("SELECT COUNT(*) FROM NFE_INUTILIZACOES WHERE INICIAL = 130 AND CSTAT = 102"), nullptr, nullptr,
         {"VENDAS", "NFE_INUTILIZACOES"}},
        {TAto::CartaCorrecaoNFe, [&] { notaAutorizada(); },
         [&] {
             VigiaModal v;
             Justificar<TFrmNFeCC>(v);
             static_cast<TFrmNotaFiscal*>(tela.get())->BtnCCe->click();
         },
         sql("SELECT NFE_SITUACAOSEFAZ || ' ' || (SELECT COUNT(*) FROM NFE_CARTAS_CORRECAO WHERE ESTADO <> 'PEDIDA') "
             "FROM VENDAS WHERE CODIGO = 301"),
         nullptr, nullptr, {"VENDAS", "NFE_CARTAS_CORRECAO"}},
        {TAto::NovoBalanco, [&] {
             Exec("DELETE FROM BALANCO_ESTOQUE");
             balanco();
         },
         [&] { static_cast<TFrmBalancoEstoque*>(tela.get())->btnNovo->click(); },
         sql("SELECT COUNT(*) FROM BALANCO_ESTOQUE"), "Deseja iniciar um novo balanço"},
        {TAto::ContagemBalanco, [&] {
             BalancoAberto();
             Exec("DELETE FROM BALANCO_ESTOQUE_ITENS");
             balanco();
         },
         [&] {
             auto* f = static_cast<TFrmBalancoEstoque*>(tela.get());
             f->edtPesquisa->setFocus();
             f->edtPesquisa->setText(QStringLiteral("CANETA"));
             QTest::keyClick(f->edtPesquisa, Qt::Key_Return);
         },
         sql("SELECT COUNT(*) FROM BALANCO_ESTOQUE_ITENS")},
        // the count the review rewrote: stock 10 counted as 3
        {TAto::FinalizacaoBalanco, [&] {
             BalancoAberto();
             balanco();
         },
         [&] { static_cast<TFrmBalancoEstoque*>(tela.get())->btnFinalizar->click(); },
         sql("SELECT (SELECT CAST(LIST(STATUS) AS VARCHAR(4000)) FROM BALANCO_ESTOQUE) || ' ' || ESTOQUESALDO FROM CAD_PRODUTOS WHERE CODIGO = 1"),
         "Este Balanço sera finalizado"},
        {TAto::EstornoBalanco, [&] {
             const int b = BalancoAberto();
             const TMarcaAto ato(*ConexaoPrincipal(), NomeDoAto(TAto::FinalizacaoBalanco), kAna, 1);
             ASSERT_TRUE(FinalizarBalancoEstoque(ConexaoPrincipal(), b));
             balanco();
         },
         [&] { static_cast<TFrmBalancoEstoque*>(tela.get())->btnEstornar->click(); },
         sql("SELECT (SELECT CAST(LIST(STATUS) AS VARCHAR(4000)) FROM BALANCO_ESTOQUE) || ' ' || ESTOQUESALDO FROM CAD_PRODUTOS WHERE CODIGO = 1"),
         "Este Balanço sera ABERTO"},
        {TAto::ExclusaoBalanco, [&] {
             BalancoAberto();
             balanco();
         },
         [&] { static_cast<TFrmBalancoEstoque*>(tela.get())->btnExcluir->click(); },
         sql("SELECT COUNT(*) FROM BALANCO_ESTOQUE"), "Este Balanço sera EXCLUIDO"},
        {TAto::BaixaCartao, [&] { cartao("N"); },
         [] {
             DefinirExecutarJanela([](QDialog* d) {
                 auto* w = static_cast<TFrmBaixarCartao*>(d);
                 w->edtTarifa->setText(QStringLiteral("0"));
                 w->edtDataPagto->setText(QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")));
                 w->cbBanco->setCurrentIndex(w->cbBanco->findData(7));
                 w->btnBaixar->click();
                 return 0;
             });
             TFrmControleCartao f;
             Mostrar(&f);
             f.btnBaixar->click();
             DefinirExecutarJanela(nullptr);
         },
         sql("SELECT QUITADO FROM FIN_CARTAO")},
        {TAto::EstornoCartao, [&] { cartao("S"); },
         [] {
             DefinirExecutarJanela([](QDialog* d) {
                 static_cast<TFrmBaixarCartao*>(d)->btnEstornar->click();
                 return 0;
             });
             TFrmControleCartao f;
             Mostrar(&f);
             f.btnEstornar->click();
             DefinirExecutarJanela(nullptr);
         },
         sql("SELECT (SELECT QUITADO FROM FIN_CARTAO) || ' ' || COUNT(*) FROM CONTA_CORRENTE_MOVIMENTO"),
         "Confirma estorno do documento?"},
        {TAto::NovoPedido, [] {
             Exec("DELETE FROM PEDIDOS_ITENS");
             Exec("DELETE FROM PEDIDOS");
         },
         [] {
             TFrmCadPedidoVenda f;
             f.show();
             f.NovoPedido();
             f.QryPedido->FieldByName(QStringLiteral("CLIENTE")).SetAsInteger(7);
             f.QryPedido->FieldByName(QStringLiteral("FORMAPAGTO")).SetAsInteger(4);
             f.EntrarItens();
         },
         sql("SELECT COUNT(*) FROM PEDIDOS")},
        {TAto::AlteracaoPedido, [&] { pedido(); },
         [] {
             TFrmCadPedidoVenda f;
             f.show();
             f.AbrirPedido(ValorSql("SELECT MAX(CODIGO) FROM PEDIDOS").toInt(), true);
             f.QryPedido->FieldByName(QStringLiteral("CLIENTE")).SetAsInteger(8);
             f.Finalizar();
         },
         sql("SELECT CLIENTE FROM PEDIDOS")},
        {TAto::CancelamentoPedido, [&] { pedido(); },
         [] {
             TFrmPedidoVendas f;
             Mostrar(&f);
             f.btnCancelar->click();
         },
         sql("SELECT SITUACAO FROM PEDIDOS")},
        // a copy of this database restored into a new file; inside, the service meets a copy
        // that is no backup and leaves no file behind
        {TAto::RestauracaoBackup, [&] {
             restaurado = NovaPastaTemporaria() + QStringLiteral("/restaurado.fdb");
             arquivoDaCopia = copia;
         },
         [&] {
             TFrmBackup f;
             Mostrar(&f);
             f.EditArqBackup->setText(arquivoDaCopia);
             f.EditBaseDados->setText(restaurado);
             f.btnRestaurarCopia->click();
         },
         [&] { return QFileInfo::exists(restaurado) ? QStringLiteral("restaurado") : QStringLiteral("nada"); }, nullptr,
         [&] {
             arquivoDaCopia = NovaPastaTemporaria() + QStringLiteral("/estragada.fbk");
             QFile f(arquivoDaCopia);
             f.open(QIODevice::WriteOnly);
             f.write("isto não é uma cópia");
             return QStringLiteral("Erro na Restauração do Backup");
         }},
        {TAto::ImportacaoIBPT, [] { Exec("DELETE FROM CAD_IBPT"); },
         [&] {
             TFrmAtualizarIBPT f;
             Mostrar(&f);
             f.edtArquivo->setText(ibpt);
             f.btnAtualizar->click();
         },
         sql("SELECT COUNT(*) FROM CAD_IBPT WHERE ID = '01012100'")},
        {TAto::GeracaoTabelaPreco, [&] { tabela(""); },
         [&] { static_cast<TFrmTabelaPreco*>(tela.get())->btnImportar->click(); },
         sql("SELECT COUNT(*) FROM TPRECO_REFERENCIAS")},
        {TAto::RecalculoTabelaPreco, [&] { tabela("1"); },
         [&] { static_cast<TFrmTabelaPreco*>(tela.get())->btnRecalcular->click(); },
         sql("SELECT PRC_VENDA FROM TPRECO_REFERENCIAS")},
        // deleted every item for a user without "Excluir"
        {TAto::ExclusaoItensTabelaPreco, [&] { tabela("1"); },
         [&] { static_cast<TFrmTabelaPreco*>(tela.get())->btnExcluirTudo->click(); },
         sql("SELECT COUNT(*) FROM TPRECO_REFERENCIAS")},
        {TAto::CadastroPermissoes, [&] {
             Exec("DELETE FROM PERMISSAO_USUARIO WHERE IDUSUARIO = 9");
             usuarios();
         },
         [&] { static_cast<TFrmUsuarios*>(tela.get())->btnCadastrarPermissoes->click(); },
         sql("SELECT COUNT(*) FROM PERMISSAO_USUARIO WHERE IDUSUARIO = 9")},
        {TAto::AlteracaoPermissoes, [&] {
             Exec("DELETE FROM PERMISSAO_USUARIO WHERE IDUSUARIO = 9");
             Exec("INSERT INTO PERMISSAO_USUARIO (IDFORMULARIO, IDUSUARIO, IDEMPRESA, PERMISSAO_VISUALIZAR, PERMISSAO_INCLUIR, "
                  "PERMISSAO_EDITAR, PERMISSAO_EXCLUIR) SELECT IDFORMULARIO, 9, 1, 'SIM', 'SIM', 'SIM', 'SIM' FROM FORMULARIO");
             usuarios();
         },
         [&] { static_cast<TFrmUsuarios*>(tela.get())->btnBloquearTudo->click(); },
         sql("SELECT COUNT(*) FROM PERMISSAO_USUARIO WHERE IDUSUARIO = 9 AND PERMISSAO_VISUALIZAR = 'SIM'")},
        {TAto::AlteracaoConfigEmpresa, nullptr,
         [] {
             TFrmConfigEmpresa f;
             Mostrar(&f);
             f.EditCSC->setFocus();
             QTest::keyClicks(f.EditCSC, QStringLiteral("X"));
             f.btnGravar->click();
         },
         sql("SELECT NFCE_CSC FROM CONFIG_EMPRESAS WHERE EMPRESA = 1")},
        {TAto::CadastroEmpresa,
         [] {
             Exec("DELETE FROM CONFIG_EMPRESAS WHERE EMPRESA <> 1");
             // company 1 was written with its code: the next code the table gives is past it
             Exec("ALTER TABLE CONFIG_EMPRESAS ALTER COLUMN EMPRESA RESTART WITH 100");
         },
         [&] {
             TFrmConfigEmpresa f;
             Mostrar(&f);
             if (DireitoAto(TAto::CadastroEmpresa)) // the question comes only past the right
                 respostas->Responder(true);
             // the new company's own name and CNPJ typed in its window; a refusal leaves it
             VigiaModal nova;
             nova.QuandoAbrir<TFrmNovaEmpresa>([](TFrmNovaEmpresa* d) {
                 Digitar(d->EditRAZAO_SOCIAL, QStringLiteral("SEGUNDA LOJA"));
                 Digitar(d->EditCNPJ, QStringLiteral("60.701.190/0001-04"));
                 d->btnGravar->click();
                 if (d->isVisible())
                     d->reject();
             });
             f.btnCadastrarEmpresa->click();
         },
         sql("SELECT COUNT(*) FROM CONFIG_EMPRESAS"), "cadastrar outra empresa"},
        // the settlement windows already open when the right goes: the right is read at the button
        {TAto::BaixaContaReceber, [&] { titulo("FIN_CTARECEBER", false); }, [&] { baixar(false); },
         sql("SELECT (SELECT QUITADO FROM FIN_CTARECEBER) || ' ' || COUNT(*) FROM CAIXA_MOVIMENTO")},
        {TAto::EstornoContaReceber, [&] { titulo("FIN_CTARECEBER", true); }, [&] { baixar(true); },
         sql("SELECT (SELECT QUITADO FROM FIN_CTARECEBER) || ' ' || COUNT(*) FROM CAIXA_MOVIMENTO")},
        {TAto::BaixaContaPagar, [&] { titulo("FIN_CTAPAGAR", false); }, [&] { baixar(false); },
         sql("SELECT (SELECT QUITADO FROM FIN_CTAPAGAR) || ' ' || COUNT(*) FROM CAIXA_MOVIMENTO")},
        {TAto::EstornoContaPagar, [&] { titulo("FIN_CTAPAGAR", true); }, [&] { baixar(true); },
         sql("SELECT (SELECT QUITADO FROM FIN_CTAPAGAR) || ' ' || COUNT(*) FROM CAIXA_MOVIMENTO")},
        // the entry form's F3 on a note ready to go: numbered, signed and authorised by the fake SEFAZ
        {TAto::EmissaoNFe, [&] { notaParaEmitir(); },
         [&] {
             auto* f = static_cast<TFrmCadNFe*>(tela.get());
             f->btnTransmitir->setEnabled(true);
             f->btnTransmitir->click();
         },
         sql("SELECT NFE_SITUACAOCODIGO || ' ' || (SELECT ESTOQUESALDO FROM CAD_PRODUTOS WHERE CODIGO = 4) || "
             "' ' || (SELECT COUNT(*) FROM CAIXA_MOVIMENTO) FROM VENDAS WHERE CODIGO = 302"),
         nullptr, nullptr, {"CONFIG_EMPRESAS", "NFE_CHAVES", "VENDAS", "VENDAS_ITENS"}},
        // the safe's windows, opened while allowed: the right is read at their button
        {TAto::AberturaCofre, [&] { cofre(false); },
         [] {
             TFrmAbreCofre d;
             d.Empresa = 1;
             d.CarregarOperador(kAna);
             d.edtSenha->setText(QStringLiteral("ANA1"));
             d.edtValorAbertura->setText(QStringLiteral("10,00"));
             d.btnConcluir->click();
         },
         sql("SELECT COUNT(*) FROM COFRE")},
        {TAto::FechamentoCofre, [&] { cofre(true); },
         [] {
             TFrmCofre f;
             Mostrar(&f);
             f.btnFechaCofre->click();
         },
         sql("SELECT CAST(LIST(STATUS) AS VARCHAR(4000)) FROM COFRE")},
        // the conference prepared on the screen (an act of its own); its confirmation is the act here
        {TAto::ConferenciaCaixaCofre, [&] { conferencia(); },
         [&] { static_cast<TFrmCofre*>(tela.get())->btnConfirmar->click(); },
         sql("SELECT (SELECT CONFERIDO_COFRE FROM CAIXA) || ' ' || COUNT(*) FROM COFRE_MOVIMENTO")},
        {TAto::TransferenciaCofre, [&] { cofre(true); },
         [] {
             TFrmTransferenciaValores d;
             d.Preparar(ValorSql("SELECT CODIGO FROM COFRE").toInt(), 1);
             d.rgCreditarEm->button(0)->click();
             d.LbBancoCofre->setCurrentIndex(d.LbBancoCofre->findData(7));
             d.edtValor->setText(QStringLiteral("10,00"));
             d.btnSalvar->click();
         },
         sql("SELECT COUNT(*) FROM COFRE_MOVIMENTO")},
        // the title's window, opened while allowed
        {TAto::InclusaoContaReceber, [] { Exec("DELETE FROM FIN_CTARECEBER"); },
         [] { IncluirTitulo<TFrmIncluirCtaReceber>(); },
         sql("SELECT COUNT(*) FROM FIN_CTARECEBER")},
        {TAto::InclusaoContaPagar, [] { Exec("DELETE FROM FIN_CTAPAGAR"); },
         [] { IncluirTitulo<TFrmIncluirCtaPagar>(); },
         sql("SELECT COUNT(*) FROM FIN_CTAPAGAR")},
        {TAto::AlteracaoContaPagar,
         [] {
             Exec("DELETE FROM FIN_CTAPAGAR");
             Exec("INSERT INTO FIN_CTAPAGAR (CODIGO, EMPRESA, FORNECEDOR, DATA, VENCIMENTO, DOCUMENTO, VALOR, QUITADO) "
                  "VALUES (60, 1, 7, CURRENT_DATE, CURRENT_DATE + 30, '600', 80, 'NAO')");
         },
         [] {
             TFrmIncluirCtaPagar d;
             d.Editar(60);
             d.edtValor->setText(QStringLiteral("90,00"));
             emit d.edtValor->textEdited(d.edtValor->text());
             emit d.edtValor->editingFinished();
             d.btnSalvar->click();
         },
         sql("SELECT VALOR FROM FIN_CTAPAGAR")},
        // the entry form's save: a new note, a note already stored
        {TAto::InclusaoNFe, [] {
             Exec("DELETE FROM VENDAS_ITENS WHERE CODIGO IN (SELECT CODIGO FROM VENDAS WHERE TIPO_NF = 'NFE')");
             Exec("DELETE FROM VENDAS WHERE TIPO_NF = 'NFE'");
         },
         [&] { nota(true, 7); },
         sql("SELECT COUNT(*) FROM VENDAS WHERE TIPO_NF = 'NFE'")},
        {TAto::AlteracaoNFe, [] {
             Exec("DELETE FROM VENDAS_ITENS WHERE CODIGO IN (SELECT CODIGO FROM VENDAS WHERE TIPO_NF = 'NFE')");
             Exec("DELETE FROM VENDAS WHERE TIPO_NF = 'NFE'");
             Exec("INSERT INTO VENDAS (CODIGO, EMPRESA, TIPO_NF, OPERACAO, FINALIDADE, STATUS, NFE_SITUACAOCODIGO, ID_CLIENTE, "
                  "EMISSAO, MODELO, SERIE, NUMERO_NOTAFISCAL, TOTAL_NF) VALUES (501, 1, 'NFE', 'SAIDA', '0', 'NAO', '1', 7, "
                  "CURRENT_DATE, '55', '1', 0, 0)");
         },
         [&] { nota(false, 8); },
         sql("SELECT ID_CLIENTE FROM VENDAS WHERE CODIGO = 501")},
        // the purchase screen's routines
        {TAto::ImportacaoCompra, [&] {
             compra(false);
             Exec("DELETE FROM COMPRAS");
             Exec("DELETE FROM CAD_FORNECEDOR WHERE CODIGO <> 7");
             Parametros->Empresa.CNPJ = QStringLiteral("11.222.333/0001-81");
         },
         [&] {
             TFornecedorRecord forn;
             ImportarNFeCompra(notaDeCompra(), forn);
         },
         sql("SELECT (SELECT COUNT(*) FROM COMPRAS) || ' ' || COUNT(*) FROM FIN_CTAPAGAR")},
        {TAto::BaixaCompra, [&] { compra(false); }, [] { MovimentarEstoqueCompra(70, QStringLiteral("BAIXAR")); },
         sql("SELECT ATUALIZADO || ' ' || (SELECT ESTOQUESALDO FROM CAD_PRODUTOS WHERE CODIGO = 2) FROM COMPRAS")},
        {TAto::EstornoCompra, [&] { compra(true); }, [] { MovimentarEstoqueCompra(70, QStringLiteral("ESTORNAR")); },
         sql("SELECT ATUALIZADO || ' ' || (SELECT ESTOQUESALDO FROM CAD_PRODUTOS WHERE CODIGO = 2) FROM COMPRAS")},
        {TAto::ExclusaoCompra, [&] { compra(false); }, [] { ExcluirCompra(70); },
         sql("SELECT (SELECT COUNT(*) FROM COMPRAS) || ' ' || COUNT(*) FROM COMPRAS_ITENS")},
        {TAto::ContasCompra, [&] { compra(false); }, [] { AdicionarFaturaCompra(70); },
         sql("SELECT COUNT(*) FROM FIN_CTAPAGAR WHERE IDVENDA = 70")},
        {TAto::AlteracaoCompra, [&] { compra(false); }, [] { DesvincularTodos(70); },
         sql("SELECT COALESCE(IDPRODUTO, 0) || ' ' || ASSOCIAR_AUTO FROM COMPRAS_ITENS WHERE CODIGO = 70")},
        // the register screens' own save and deletion, on the products screen
        {{"TFrmProdutos", TDireito::Incluir}, [&] { produtos(0); },
         [&] { static_cast<TFrmProdutos*>(tela.get())->btnSalvar->click(); }, sql("SELECT COUNT(*) FROM CAD_PRODUTOS")},
        {{"TFrmProdutos", TDireito::Editar}, [&] { produtos(1); },
         [&] { static_cast<TFrmProdutos*>(tela.get())->btnSalvar->click(); },
         sql("SELECT DESCRICAO FROM CAD_PRODUTOS WHERE CODIGO = 1")},
        {{"TFrmProdutos", TDireito::Excluir}, [&] { produtos(3); },
         [&] { static_cast<TFrmProdutos*>(tela.get())->btnExcluir->click(); }, sql("SELECT COUNT(*) FROM CAD_PRODUTOS")},
        // a writer without a right of its own: the safe screen's unconfirmed conference dropped
        {TQualAto("DesfazerConferenciaCofre"), [&] { conferencia(); },
         [&] { static_cast<TFrmCofre*>(tela.get())->btnVoltar->click(); }, sql("SELECT COUNT(*) FROM COFRE_MOVIMENTO")},
        // the list's "Pendentes SEFAZ" settling a cancellation of note 301 whose answer was lost,
        // found registered by the query of its key
        {TQualAto("PendentesSefaz"),
         [&] {
             notaAutorizada();
             sefazCancelou = false;
             sefaz.Programar(QStringLiteral("NFeRecepcaoEvento4"), ConexaoFechadaSemResposta());
             {
                 VigiaModal v;
                 Justificar<TFrmNFeCancelar>(v);
                 static_cast<TFrmNotaFiscal*>(tela.get())->BtnCancelar->click();
             }
             sefazCancelou = true;
         },
         [&] { static_cast<TFrmNotaFiscal*>(tela.get())->btnPendentes->click(); },
         sql("SELECT OPERACAO || ' ' || COALESCE(CANCELAMENTO_CODIGORETORNO, 0) || ' ' || "
             "(SELECT ESTOQUESALDO FROM CAD_PRODUTOS WHERE CODIGO = 1) FROM VENDAS WHERE CODIGO = 301"),
         // the query of the key is recorded before it leaves, and stays when the act fails after it
         nullptr, nullptr, {"NFE_CHAVES"}},
        // and the NF-e list's print, which records on note 301 that its DANF-e was printed
        {TQualAto("ImpressaoDANFeNFe"), [&] { notaAutorizada(); },
         [&] { static_cast<TFrmNotaFiscal*>(tela.get())->BtnImprimir->click(); },
         sql("SELECT COALESCE(NFE_DANFEIMPRESSA, '') FROM VENDAS WHERE CODIGO = 301")},
        // the counter's removal by barcode: sale 900, open on ANA's register, two pens; the
        // scanned pen goes and its stock comes back
        {TQualAto("CancelamentoItemVenda"),
         [] {
             const int caixa = CaixaDaAna();
             Exec("DELETE FROM VENDAS_ITENS WHERE CODIGO = 900");
             Exec("DELETE FROM VENDAS WHERE CODIGO = 900");
             Exec("UPDATE CAD_PRODUTOS SET ESTOQUESALDO = 8 WHERE CODIGO = 1");
             Exec("INSERT INTO VENDAS (CODIGO, EMPRESA, EMISSAO, DATA_ENTRADASAIDA, ID_CLIENTE, TIPO_NF, STATUS, "
                  "NOME_TERMINAL, ID_USUARIO, ID_CAIXA, NFE_TRANSMITIDO, TOTAL_NF) VALUES (900, 1, CURRENT_DATE, "
                  "CURRENT_DATE, 7, 'PDV', 'ABERTO', 'PDV01', 5, :C, 'NAO', 5)",
                  {{"C", caixa}});
             Exec("INSERT INTO VENDAS_ITENS (CODIGO, EMPRESA, ITEM, ID_PRODUTO, CODIGOBARRA, QUANTIDADE, VLR_UNIT, "
                  "VLR_TOTAL) VALUES (900, 1, 1, 1, '100', 2, 2.50, 5)");
         },
         [] {
             TQueryPtr itens = CriarQuery();
             itens->SetSQL(QStringLiteral("SELECT * FROM VENDAS_ITENS WHERE CODIGO = 900"));
             itens->Open();
             TFrmRemoveProduto d(itens.get());
             d.show();
             QApplication::processEvents();
             d.EdtProduto->setText(QStringLiteral("100"));
             QTest::keyClick(d.EdtProduto, Qt::Key_Return);
         },
         sql("SELECT COUNT(*) || ' ' || (SELECT ESTOQUESALDO FROM CAD_PRODUTOS WHERE CODIGO = 1) FROM VENDAS_ITENS "
             "WHERE CODIGO = 900")},
        // the counter's sale begun by F3 on the sale screen, no sale open, ANA's register open
        {TQualAto("VendaBalcao"),
         [&] {
             CaixaDaAna();
             semVendaAberta();
             Exec("DELETE FROM VENDAS_ITENS WHERE CODIGO IN (SELECT CODIGO FROM VENDAS WHERE TIPO_NF = 'PDV')");
             Exec("DELETE FROM VENDAS WHERE TIPO_NF = 'PDV'");
             Exec("UPDATE CAD_PRODUTOS SET ESTOQUESALDO = 10 WHERE CODIGO = 1");
             auto f = std::make_shared<TFrmPDV>();
             Mostrar(f.get());
             tela = f;
         },
         [&] {
             QWidget* alvo = tela->focusWidget();
             QTest::keyClick(alvo && alvo->isEnabled() ? alvo : tela.get(), Qt::Key_F3);
         },
         sql("SELECT COUNT(*) FROM VENDAS WHERE TIPO_NF = 'PDV' AND STATUS = 'ABERTO'")},
        // the counter's F5 at a fiscal terminal: the pen's NFC-e numbered, signed, authorised by
        // the fake SEFAZ, and the sale concluded with its cash in ANA's register
        {TQualAto("EmissaoNFCe"), [&] { vendaNoBalcao(); }, [&] { concluirNoBalcao(); },
         sql("SELECT STATUS || ' ' || (SELECT COUNT(*) FROM CAIXA_MOVIMENTO "
             "WHERE ID_VENDA = V.CODIGO) || ' ' || (SELECT ESTOQUESALDO FROM CAD_PRODUTOS WHERE CODIGO = 1) "
             "FROM VENDAS V WHERE NOME_TERMINAL = 'PDV01' AND TIPO_NF IN ('PDV', 'NFCE')"),
         nullptr, nullptr,
         // the number and key are recorded before the document leaves, and SEFAZ's answer as it comes:
         // they stay when the act fails after it (the sale stays open, its F5 concludes it)
         {"CONFIG_EMPRESAS", "NFE_CHAVES", "VENDAS", "VENDAS_ITENS"},
         // F5 asks nothing before its act: no question open while the user is made inactive
         {"usuário inativado durante a pergunta"}},
        // the register's list of sales (Shift+I) printing the DANFC-e of a sale issued by F5 (once:
        // the next situations find it again, not yet printed)
        {TQualAto("ImpressaoDANFCe"),
         [&] {
             if (ValorSql("SELECT COUNT(*) FROM VENDAS WHERE NOME_TERMINAL = 'PDV01' AND TIPO_NF = 'NFCE' "
                          "AND STATUS = 'SIM' AND NFE_SITUACAOCODIGO = '100'")
                     .toInt()
                 == 1) {
                 Exec("UPDATE VENDAS SET NFE_DANFEIMPRESSA = NULL WHERE NOME_TERMINAL = 'PDV01' AND TIPO_NF = 'NFCE'");
                 return;
             }
             vendaNoBalcao();
             concluirNoBalcao();
             tela.reset();
         },
         [] {
             TFrmManutencaoNFCePDV lista;
             lista.FTipoVendaFiscal = true;
             lista.FNaturezaFiscal = QStringLiteral("NFCE");
             lista.FIDTerminal = ValorSql("SELECT MAX(ID) FROM CAIXA WHERE ID_USUARIO = 5").toInt();
             lista.show();
             QApplication::processEvents();
             lista.BtnDANFE->click();
         },
         sql("SELECT COALESCE(NFE_DANFEIMPRESSA, '') FROM VENDAS WHERE NOME_TERMINAL = 'PDV01' AND TIPO_NF = 'NFCE'")},
        // the distribution panel's "Atualizar Último NSU", the NSU typed in its box
        {TQualAto("DistribuicaoNFe"), [] { Exec("UPDATE CONFIG_EMPRESAS SET NFE_ULTNSU = '000000000000100' WHERE EMPRESA = 1"); },
         [&] {
             TPainelDistribuicaoNFe painel(*dmNFe->CrvNFe1);
             Mostrar(&painel);
             respostas->Responder(TBotaoDialogo::Ok, QStringLiteral("777"));
             painel.btnAtlUltNSU->click();
         },
         sql("SELECT NFE_ULTNSU FROM CONFIG_EMPRESAS WHERE EMPRESA = 1"), nullptr, nullptr, {},
         // its row is the session's company's own settings: no row of another company to find
         {"registro alvo de outra empresa"}},
        // the session's flag set at login (and cleared at exit, on the same routine)
        {TQualAto("SessaoUsuario"), [] { Exec("UPDATE CAD_USUARIO SET ONLINE = 'NAO' WHERE CODIGO = 5"); },
         [] { Usuario->UsuarioOnline(QStringLiteral("SIM")); }, sql("SELECT ONLINE FROM CAD_USUARIO WHERE CODIGO = 5"), nullptr,
         nullptr, {},
         // the flag follows the session, not a standing: a user made inactive meanwhile still
         // leaves; the user's row is of no company; and its one statement fails silently, so
         // no failure can stop an exit
         {"usuário inativo", "marca de outro ato deixada na conexão", "registro alvo de outra empresa",
          "exceção dentro do ato"}},
        // the start-up's company window on a database with no company yet, its name and CNPJ
        // typed, "Gravar"
        {TQualAto("InicioSistema"),
         [] {
             Exec("DELETE FROM CONFIG_EMPRESAS WHERE EMPRESA <> 1");
             Exec("ALTER TABLE CONFIG_EMPRESAS ALTER COLUMN EMPRESA RESTART WITH 100");
         },
         [] {
             TFrmCadEmpresa cadastro;
             cadastro.URLCEP = cadastro.URLCNPJ = QStringLiteral("http://127.0.0.1:9"); // nothing listens there
             cadastro.NovaEmpresa();
             Mostrar(&cadastro);
             Digitar(cadastro.EditRAZAO_SOCIAL, QStringLiteral("SEGUNDA LOJA"));
             Digitar(cadastro.EditCNPJ, QStringLiteral("60.701.190/0001-04"));
             cadastro.btnGravar->click();
         },
         sql("SELECT COUNT(*) FROM CONFIG_EMPRESAS"), nullptr, nullptr, {},
         // written before anyone logs in: no user's standing to read, and the new row is no
         // other company's
         {"usuário inativo", "marca de outro ato deixada na conexão", "registro alvo de outra empresa"}},
        // the login's end for a user with no rights anywhere: his first access's rows, written
        // in the company he entered (the last row of its part: a refusal leaves ANA without rights)
        {TQualAto("LoginUsuario"), [] { Exec("DELETE FROM PERMISSAO_USUARIO WHERE IDUSUARIO = 5"); },
         [] { BaseDados->ReadFormsAndCreateGrants(); }, sql("SELECT COUNT(*) FROM PERMISSAO_USUARIO WHERE IDUSUARIO = 5"),
         nullptr, nullptr, {},
         // the rows are the user's own in the company he enters: none of another company to find
         {"registro alvo de outra empresa"}},
    };

    // the table is the catalogue: every act once
    QList<TAto> vistos;
    for (const Caso& c : casos)
        if (c.ato.ato)
            vistos << *c.ato.ato;
    ASSERT_EQ(vistos.size(), CatalogoAtos().size());
    for (const TAtoCatalogo& a : CatalogoAtos())
        EXPECT_TRUE(vistos.contains(a.Ato)) << a.Nome;

    // what the act finds at its start. In order (first) it is done, and the run counts the act's
    // writes and learns its last question; every other situation refuses it or rolls it back,
    // and every table reads as before, whole rows
    enum class Fim { Feito, Recusado, Desfeito };
    struct Situacao
    {
        const char* nome;
        std::function<void(const QString& classe, const char* coluna)> aplicar;
        Fim fim;
        const char* recusa = nullptr; // the start of the refusal the person reads
        bool tambemNaTela = false;    // a screen the act shows refuses too, before its button
        // applied by another terminal while the act's last question is open (acts with one only)
        bool naPergunta = false;
        // for acts with a right of their own (1), for writers without one (2), for every act (0)
        int para = 0;
    };
    const auto semDireito = [](const QString& classe, const char* coluna) { Direito(classe, coluna, false); };
    const auto inativar = [](const QString&, const char*) { Exec("UPDATE CAD_USUARIO SET ATIVO = 'NAO' WHERE CODIGO = 5"); };
    const Situacao situacoes[] = {
        {"tudo em ordem", [](const QString&, const char*) { ArmarFalha(QStringLiteral("0")); }, Fim::Feito},
        {"sem direito", semDireito, Fim::Recusado, "Você não tem permissão para", false, false, 1},
        {"usuário inativo", inativar, Fim::Recusado, "O usuário ANA está inativo", true},
        // another company's row grants it, this company's does not
        {"direito só em outra empresa",
         [](const QString& classe, const char* coluna) {
             Direito(classe, coluna, false);
             Exec("INSERT INTO PERMISSAO_USUARIO (IDFORMULARIO, IDUSUARIO, IDEMPRESA, PERMISSAO_VISUALIZAR, PERMISSAO_INCLUIR, "
                  "PERMISSAO_EDITAR, PERMISSAO_EXCLUIR) SELECT IDFORMULARIO, 5, 2, 'SIM', 'SIM', 'SIM', 'SIM' FROM FORMULARIO "
                  "WHERE NOME_FORMULARIO = :N",
                  {{"N", classe}});
         },
         Fim::Recusado, "Você não tem permissão para", false, false, 1},
        // the owner takes the right, or makes the user inactive, while the last question is open
        {"direito tirado durante a pergunta", semDireito, Fim::Recusado, "Você não tem permissão para", false, true, 1},
        {"usuário inativado durante a pergunta", inativar, Fim::Recusado, "O usuário ANA está inativo", false, true},
        // a mark no act owns left in the session (a broad writer's): the act still asks its own
        // right, and a writer without one the user's standing
        {"marca de outro ato deixada na conexão",
         [](const QString& classe, const char* coluna) {
             Direito(classe, coluna, false);
             MarcaDeixada(QStringLiteral("VendaBalcao"));
         },
         Fim::Recusado, "Você não tem permissão para", false, false, 1},
        {"marca de outro ato deixada na conexão",
         [](const QString&, const char*) {
             Exec("UPDATE CAD_USUARIO SET ATIVO = 'NAO' WHERE CODIGO = 5");
             MarcaDeixada(QStringLiteral("VendaBalcao"));
         },
         Fim::Recusado, "O usuário ANA está inativo", true, false, 2},
        // what the act finds is another company's (another terminal moved it meanwhile)
        {"registro alvo de outra empresa", [](const QString&, const char*) { MoverParaOutraEmpresa(false); }, Fim::Desfeito},
        // its last write throws: nothing of it stays, and no mark
        {"exceção dentro do ato", nullptr, Fim::Desfeito},
    };
    const auto emOrdem = [](const QString& classe, const char* coluna) {
        if (coluna)
            Direito(classe, coluna, true);
        Exec("UPDATE CAD_USUARIO SET ATIVO = 'SIM' WHERE CODIGO = 5");
        Exec("DELETE FROM PERMISSAO_USUARIO WHERE IDUSUARIO = 5 AND IDEMPRESA <> 1");
    };
    // an act that only adds rows has no target to find in another company: there only that
    // company's rows must stay as they were
    const auto soInclui = [](const QString& ato) {
        bool algum = false;
        for (const TTabelaDoAto& t : TabelasDosAtos())
            if (t.Ato == ato) {
                // a new product's bar codes, typed before it has a code, are changed, linked or
                // dropped by the same inclusion that added them: rows of no company yet, no target
                if (t.Tabela == QLatin1String("CAD_PRODUTOS_CODBARRAS") && ato.endsWith(QLatin1String(" Incluir")))
                    continue;
                if (t.Operacao != 'I')
                    return false;
                algum = true;
            }
        return algum;
    };
    // acts on a number range, a new row, the company itself, rights in it or rows of no company:
    // no row of theirs to find in another company, where only that company's rows must stay
    const QList<TAto> semAlvo = {TAto::InutilizacaoNFCe,       TAto::NovoBalanco,          TAto::NovoPedido,
                                 TAto::ImportacaoIBPT,         TAto::GeracaoTabelaPreco,   TAto::RecalculoTabelaPreco,
                                 TAto::ExclusaoItensTabelaPreco, TAto::CadastroPermissoes, TAto::AlteracaoPermissoes,
                                 TAto::AlteracaoConfigEmpresa, TAto::CadastroEmpresa,      TAto::InclusaoNFe,
                                 TAto::ImportacaoCompra};
    const auto ePergunta = [](const TDialogo& d) { return d.Tipo == TTipoDialogo::Entrada || d.Botoes.size() > 1; };

    for (int i = 0; i < casos.size(); ++i) {
        if (i % partes != parte)
            continue;
        const Caso& c = casos[i];
        const QString& classe = c.ato.classe;
        const char* coluna = c.ato.direito ? Coluna(*c.ato.direito) : nullptr;
        const bool semAlvoDoAto = c.ato.ato && semAlvo.contains(*c.ato.ato);
        QString pergunta = c.pergunta ? QString::fromUtf8(c.pergunta) : QString();
        int escritas = 0;
        QString escritasEm;
        for (const Situacao& s : situacoes) {
            const bool falha = !s.aplicar;
            if ((s.naPergunta && pergunta.isEmpty()) || c.semSituacoes.contains(QString::fromUtf8(s.nome)))
                continue;
            if ((s.para == 1 && !coluna) || (s.para == 2 && coluna))
                continue;
            SCOPED_TRACE(c.ato.nome + " (" + s.nome + ")");
            if (falha && !c.falhar && escritas == 0) {
                ADD_FAILURE() << "o ato não escreveu nada em ordem: não há onde lançar a exceção";
                continue;
            }
            emOrdem(classe, coluna);
            const bool outra = QByteArray(s.nome) == "registro alvo de outra empresa";
            QString antes, depois, excecao, textoDaFalha = QStringLiteral("Falha provocada dentro do ato");
            TRetrato retratoAntes, retratoDepois, outraAntes, outraDepois;
            // the situation undone before the rows are read again, so only the act's writes show
            const auto desfazer = [&] {
                ArmarFalha({});
                MarcaDeixada({});
                if (outra)
                    MoverParaOutraEmpresa(true);
                emOrdem(classe, coluna);
            };
            try { // a case that throws fails alone: the table goes on
                if (c.preparar)
                    c.preparar();
                retratoAntes = Retrato();
                if (falha && c.falhar)
                    textoDaFalha = c.falhar();
                else if (falha)
                    ArmarFalha(QString::number(escritas));
                else if (!s.naPergunta)
                    s.aplicar(classe, coluna);
                antes = c.medir();
                outraAntes = Retrato(2);
                respostas->Limpar();
                recusaDaNota.clear();
                try {
                    EnquantoPergunta naPergunta(pergunta, [&] {
                        if (s.naPergunta)
                            s.aplicar(classe, coluna);
                    });
                    c.agir();
                } catch (const std::exception& e) {
                    // a routine the road calls directly lets its refusal go to the event loop's
                    // handler, which shows it
                    if (s.fim != Fim::Desfeito)
                        throw;
                    excecao = TextoDaExcecao(e);
                }
                QApplication::processEvents();
                excecao += recusaDaNota;
                if (s.fim == Fim::Feito) {
                    escritas = EscritasContadas();
                    escritasEm = TabelasEscritas();
                }
                outraDepois = Retrato(2);
                desfazer();
                depois = c.medir();
                retratoDepois = Retrato();
            } catch (const std::exception& e) {
                desfazer();
                ADD_FAILURE() << e.what();
                tela.reset();
                continue;
            }
            tela.reset();
            EXPECT_EQ(MarcaNaSessao(), QString()) << "a marca do ato ficou na conexão";
            EXPECT_EQ(TDialogService::AtosEmCurso(), 0) << "um ato ficou em curso";
            const auto dialogos = [&] {
                std::string t;
                for (const TDialogo& d : respostas->Dialogos())
                    t += "[" + d.Texto.toStdString() + "] ";
                return t;
            };
            if (s.fim == Fim::Feito) {
                for (const Situacao& r : situacoes) {
                    if (r.recusa) {
                        EXPECT_EQ(Recusas(QString::fromUtf8(r.recusa)), 0) << dialogos();
                    }
                }
                EXPECT_NE(depois, antes) << "o ato não foi feito com o direito: " << dialogos();
                // its last question, where the table names none
                if (pergunta.isEmpty())
                    for (const TDialogo& d : respostas->Dialogos())
                        if (ePergunta(d))
                            pergunta = d.Texto.isEmpty() ? d.Cabecalho : d.Texto;
            } else if (s.recusa) {
                const int recusas = Recusas(QString::fromUtf8(s.recusa));
                if (s.tambemNaTela) {
                    EXPECT_GE(recusas, 1) << dialogos();
                } else {
                    EXPECT_EQ(recusas, 1) << dialogos();
                }
            }
            if (s.fim != Fim::Feito) {
                if (!outra) {
                    EXPECT_EQ(depois, antes) << dialogos();
                }
                if (falha)
                    for (const QString& t : c.pedidoEm) {
                        retratoAntes.remove(t);
                        retratoDepois.remove(t);
                    }
                if (!outra || !(semAlvoDoAto || soInclui(c.ato.marca))) {
                    EXPECT_TRUE(retratoDepois == retratoAntes) << "o ato mudou: " << Diferencas(retratoAntes, retratoDepois) << dialogos()
                                                               << (falha ? " escritas em ordem: " + escritasEm.toStdString() : "");
                }
                EXPECT_TRUE(outraDepois == outraAntes) << "o ato mudou a outra empresa: " << Diferencas(outraAntes, outraDepois);
                // the person is told what failed
                if (falha) {
                    EXPECT_TRUE(excecao.contains(textoDaFalha)
                                || std::any_of(respostas->Dialogos().cbegin(), respostas->Dialogos().cend(), [&](const TDialogo& d) {
                                       return d.Texto.contains(textoDaFalha) || d.Cabecalho.contains(textoDaFalha);
                                   }))
                        << dialogos();
                }
            }
        }
        emOrdem(classe, coluna);
    }
}

// in four entries, each a quarter of the acts, so that none nears its time limit under the sanitizers
TEST_F(AtosDireitos, CadaAtoPedeSeuDireitoNaHoraENadaMudaSemEle1) { CadaAto(0, 4); }
TEST_F(AtosDireitos, CadaAtoPedeSeuDireitoNaHoraENadaMudaSemEle2) { CadaAto(1, 4); }
TEST_F(AtosDireitos, CadaAtoPedeSeuDireitoNaHoraENadaMudaSemEle3) { CadaAto(2, 4); }
TEST_F(AtosDireitos, CadaAtoPedeSeuDireitoNaHoraENadaMudaSemEle4) { CadaAto(3, 4); }

// A register screen left open acts on the rights of the moment: "Incluir" taken away on another
// terminal after the screen was shown refuses Novo, and a row already being inserted is not saved.
TEST_F(AtosDireitos, CadastroAbertoUsaODireitoDaHora)
{
    TFrmCadGrupos f;
    Mostrar(&f);
    ASSERT_TRUE(f.btnNovo->isEnabled());
    const auto tirar = [] { Direito(QStringLiteral("TFrmCadGrupos"), "PERMISSAO_INCLUIR", false); };
    const int antes = ValorSql("SELECT COUNT(*) FROM CAD_GRUPO").toInt();

    // a row begun while it was allowed, saved after the right went
    f.btnNovo->click();
    ASSERT_EQ(f.PagePrincipal->currentWidget(), f.TabCadastro);
    f.QryCadastro->FieldByName(QStringLiteral("DESCRICAO")).SetAsString(QStringLiteral("BEBIDAS"));
    tirar();
    respostas->Limpar();
    f.btnSalvar->click();
    EXPECT_EQ(Recusas(), 1);
    EXPECT_EQ(ValorSql("SELECT COUNT(*) FROM CAD_GRUPO").toInt(), antes);
    f.btnCancelar->click();

    // Novo itself, on the button still enabled from the showing
    respostas->Limpar();
    f.btnNovo->setEnabled(true);
    f.btnNovo->click();
    EXPECT_EQ(Recusas(), 1);
    EXPECT_NE(f.PagePrincipal->currentWidget(), f.TabCadastro);
    EXPECT_FALSE(f.btnNovo->isEnabled()); // the button follows what was read
}

// The database's refusal reaches the person in its own words from a register screen's save and
// deletion: a row of another company (moved there after the screen read it) and a write the
// act's line does not allow are each one box saying what was refused, never "in use elsewhere"
// nor "Acesso negado"; the row stays as it was. A server away is said once, as an outage.
TEST_F(AtosDireitos, RecusaDoBancoChegaAoCadastroComSuasPalavras)
{
    Exec("DELETE FROM CAD_PRODUTOS WHERE CODIGO > 2");
    Exec("INSERT INTO CAD_PRODUTOS (CODIGO, EMPRESA, REFERENCIA, DESCRICAO, ESTOQUESALDO, PRC_VENDA, ATIVO) "
         "VALUES (3, 1, '300', 'BORRACHA', 0, 1.00, 'SIM')");
    Exec("UPDATE OR INSERT INTO CAD_USUARIO (CODIGO, NOME, USERNAME, ATIVO, EMPRESA_CADASTRO) VALUES (12, 'CARLA', 'CARLA', 'SIM', 1) "
         "MATCHING (CODIGO)");
    // the act's own line taken from the list the database reads
    const auto semALinha = [](const char* ato) {
        // a set-up: the schema's own act takes the list only from a program stating its version
        return [ato] { Exec("DELETE FROM ATO_TABELAS WHERE ATO = :A", {{"A", QString::fromLatin1(ato)}}); };
    };
    const auto outraEmpresa = [] {
        Exec("UPDATE OR INSERT INTO CONFIG_EMPRESAS (EMPRESA, RAZAO_SOCIAL, CNPJ, END_UF, NFCE_SEQUENCIA) "
             "VALUES (2, 'Outra Loja Ltda', '60.701.190/0001-04', 'PR', 10) MATCHING (EMPRESA)");
        Exec("UPDATE CAD_PRODUTOS SET EMPRESA = 2 WHERE CODIGO = 3");
    };
    struct CasoRecusa
    {
        const char* nome;
        bool produtos; // else the users screen
        int codigo;
        bool excluir;
        std::function<void()> recusar; // after the screen read the row
        const char* palavras;          // what the person reads
        const char* tabela;
    };
    const CasoRecusa casos[] = {
        {"produto de outra empresa salvo", true, 3, false, outraEmpresa, "o registro é da empresa 2", "CAD_PRODUTOS"},
        {"produto de outra empresa excluído", true, 3, true, outraEmpresa, "o registro é da empresa 2", "CAD_PRODUTOS"},
        {"produto salvo fora da lista", true, 3, false, semALinha("Cadastro TFrmProdutos Editar"),
         "não altera registros de CAD_PRODUTOS", "CAD_PRODUTOS"},
        {"produto excluído fora da lista", true, 3, true, semALinha("Cadastro TFrmProdutos Excluir"),
         "não exclui registros de CAD_PRODUTOS", "CAD_PRODUTOS"},
        {"usuário salvo fora da lista", false, 12, false, semALinha("Cadastro TFrmUsuarios Editar"),
         "não altera registros de CAD_USUARIO", "CAD_USUARIO"},
        {"usuário excluído fora da lista", false, 12, true, semALinha("Cadastro TFrmUsuarios Excluir"),
         "não exclui registros de CAD_USUARIO", "CAD_USUARIO"},
    };
    for (const CasoRecusa& c : casos) {
        SCOPED_TRACE(c.nome);
        std::shared_ptr<TFrmBaseCrud> f;
        if (c.produtos)
            f = std::make_shared<TFrmProdutos>();
        else
            f = std::make_shared<TFrmUsuarios>();
        Mostrar(f.get());
        f->TabSet1->setCurrentIndex(2);
        f->Pesquisar();
        ASSERT_TRUE(f->QryCadastro->Locate(QStringLiteral("CODIGO"), {c.codigo}));
        if (!c.excluir) {
            f->btnEditar->click();
            f->QryCadastro->FieldByName(c.produtos ? QStringLiteral("DESCRICAO") : QStringLiteral("NOME"))
                .SetAsString(QStringLiteral("OUTRO NOME"));
        }
        const QString linha = QStringLiteral("SELECT * FROM %1 WHERE CODIGO = %2").arg(QString::fromLatin1(c.tabela)).arg(c.codigo);
        c.recusar();
        const QString antes = Ler(linha);
        respostas->Limpar();
        (c.excluir ? f->btnExcluir : f->btnSalvar)->click();
        QApplication::processEvents();
        EXPECT_EQ(Ler(linha), antes) << "o registro mudou";
        GravarTabelasDosAtos(*ConexaoPrincipal());
        Exec("UPDATE CAD_PRODUTOS SET EMPRESA = 1 WHERE CODIGO = 3");
        QStringList avisos;
        for (const TDialogo& d : respostas->Dialogos()) {
            EXPECT_FALSE(d.Texto.contains(QStringLiteral("outras partes do sistema"))) << d.Texto.toStdString();
            EXPECT_NE(d.Cabecalho, QStringLiteral("Acesso negado")) << d.Texto.toStdString();
            EXPECT_NE(d.Titulo, QStringLiteral("Acesso negado")) << d.Texto.toStdString();
            if (d.Botoes.size() <= 1)
                avisos << d.Texto;
        }
        ASSERT_EQ(avisos.size(), 1) << avisos.join(QStringLiteral(" | ")).toStdString();
        EXPECT_TRUE(avisos.first().contains(QString::fromUtf8(c.palavras))) << avisos.first().toStdString();
        if (f->QryCadastro->State() != TDataSetState::dsBrowse)
            f->btnCancelar->click();
    }
    Exec("DELETE FROM CONFIG_EMPRESAS WHERE EMPRESA = 2");

    // the server away (the link cut, no way back): the save or the deletion says it once, as an outage
    for (const bool excluir : {false, true}) {
        SCOPED_TRACE(excluir ? "queda ao excluir" : "queda ao salvar");
        auto f = std::make_shared<TFrmProdutos>();
        Mostrar(f.get());
        f->TabSet1->setCurrentIndex(2);
        f->Pesquisar();
        ASSERT_TRUE(f->QryCadastro->Locate(QStringLiteral("CODIGO"), {3}));
        if (!excluir) {
            f->btnEditar->click();
            f->QryCadastro->FieldByName(QStringLiteral("DESCRICAO")).SetAsString(QStringLiteral("OUTRO NOME"));
        }
        TCrvConexao& c = *ConexaoPrincipal();
        const QString arquivo = c.Params.Database;
        {
            const int ligacao = ValorSql("SELECT CURRENT_CONNECTION FROM RDB$DATABASE").toInt();
            TCrvConexao outro;
            outro.Params.Database = arquivo;
            outro.Open();
            outro.ExecSQL(QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = :A"), {{QStringLiteral("A"), ligacao}});
            outro.Close();
        }
        c.Params.Database = arquivo + QStringLiteral(".fora-do-ar");
        respostas->Limpar();
        (excluir ? f->btnExcluir : f->btnSalvar)->click();
        QApplication::processEvents();
        c.Params.Database = arquivo;
        // the questions answered before it (a product without NCM) apart
        std::string ditos;
        QList<TDialogo> avisos;
        for (const TDialogo& d : respostas->Dialogos()) {
            ditos += "[" + d.Cabecalho.toStdString() + ": " + d.Texto.toStdString() + "] ";
            if (d.Botoes.size() <= 1)
                avisos << d;
        }
        EXPECT_EQ(avisos.size(), 1) << ditos;
        for (const TDialogo& d : avisos) {
            EXPECT_TRUE(d.Texto.startsWith(QStringLiteral("A conexão com o servidor de banco de dados foi perdida"))) << ditos;
            EXPECT_NE(d.Cabecalho, QStringLiteral("Acesso negado")) << ditos;
        }
        if (f->QryCadastro->State() != TDataSetState::dsBrowse)
            f->QryCadastro->Cancel();
        EXPECT_EQ(ValorSql("SELECT DESCRICAO FROM CAD_PRODUTOS WHERE CODIGO = 3").toString(), QStringLiteral("BORRACHA"));
    }
}
