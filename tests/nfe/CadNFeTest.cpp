#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QSqlQuery>
#include <QThread>
#include <atomic>
#include <memory>
#include <gtest/gtest.h>

#include "App.Funcoes.h"
#include "App.SQL.h"
#include "Classe.Parametros.h"
#include "Classe.Sistema.h"
#include "Classe.Usuario.h"
#include "CrvException.h"
#include "CrvQuery.h"
#include "DestinoDocumentoNFe.h"
#include "EstSearchDialog.h"
#include "IDBEdit.h"
#include "NFeCalculos.h"
#include "SqlScript.h"
#include "support/DialogAnswerer.h"
#include "support/GTestQt.h"
#include "support/InvariantesFiscais.h"
#include "support/TempDatabase.h"
#include "uBaseDados.h"
#include "CatalogoAtos.h"
#include "uCadNFe.h"

using caravo::test::DialogAnswerer;
using caravo::test::TesteComInvariantesFiscais;

namespace {

Currency M(const char* t) { return Currency::ParseXml(QString::fromLatin1(t)); }

QVariant Valor(const QString& sql, const QVariantHash& p = {})
{
    TQueryPtr q = CriarQuery();
    q->SetSQL(sql);
    for (auto it = p.begin(); it != p.end(); ++it)
        q->ParamByName(it.key()).SetValue(it.value());
    q->Open();
    return q->IsEmpty() ? QVariant() : q->Fields(0).Value();
}
Currency Dinheiro(const QString& sql, const QVariantHash& p = {})
{
    const QVariant v = Valor(sql, p);
    return v.isNull() ? Currency(0) : Currency::ParseXml(v.toString());
}
void Exec(const QString& sql, const QVariantHash& p = {}) { caravo::test::ExecComoDono(sql, p); }

// Types a code into a lookup edit.
void Codigo(TIDBEditDialog* e, const QString& t)
{
    e->Edit->setText(t);
    emit e->Edit->textEdited(t);
}

TEST(CalculosNFe, ItemTotalEImpostos)
{
    TOperacaoTributos op;
    op.UFEmitente = op.UFDestinatario = QStringLiteral("SP");
    TItemTributos a;
    a.Quantidade = M("2.5");
    a.ValorUnitario = M("10.00");
    a.PercentualDesconto = M("10");
    const TTributosItem ta = CalcularTributosItem(a, op);
    EXPECT_EQ(ta.vDesc, M("2.50"));
    EXPECT_EQ(ta.vProd - ta.vDesc, M("22.50"));

    TItemTributos b;
    b.Quantidade = M("1");
    b.ValorUnitario = M("100.00");
    b.AliqICMS = M("18");
    b.AliqPIS = M("1.65");
    b.AliqCOFINS = M("7.6");
    b.AliqIPI = M("10");
    const TTributosItem tb = CalcularTributosItem(b, op);
    EXPECT_EQ(tb.vBC, M("100.00"));
    EXPECT_EQ(tb.vICMS, M("18.00"));
    EXPECT_EQ(tb.vBCPIS, M("82.00"));
    EXPECT_EQ(tb.vPIS, M("1.35"));
    EXPECT_EQ(tb.vBCCOFINS, M("82.00"));
    EXPECT_EQ(tb.vCOFINS, M("6.23"));
    EXPECT_EQ(tb.vBCIPI, M("100.00"));
    EXPECT_EQ(tb.vIPI, M("10.00"));

    // Without an ICMS rate PIS still has its base: the line's net value.
    TItemTributos c;
    c.Quantidade = M("1");
    c.ValorUnitario = M("50.00");
    c.AliqPIS = M("1.65");
    const TTributosItem tc = CalcularTributosItem(c, op);
    EXPECT_EQ(tc.vProd, M("50.00"));
    EXPECT_EQ(tc.vBCPIS, M("50.00"));
    EXPECT_EQ(tc.vPIS, M("0.83"));
}

// The nature of the operation never ends inside a word: a text over 60 characters is cut at the
// last whole word that fits.
TEST(CalculosNFe, NaturezaDaOperacaoCortadaEmPalavraInteira)
{
    const struct {
        QString descricao, natOp;
    } casos[] = {
        {"Devolução de venda de mercadoria adquirida ou recebida de terceiros",
         "DEVOLUÇÃO DE VENDA DE MERCADORIA ADQUIRIDA OU RECEBIDA DE"},
        {"Venda de mercadoria", "VENDA DE MERCADORIA"},
        {QString(60, 'a'), QString(60, 'A')},
        {QString(59, 'a') + " bc", QString(59, 'A')},
        {QString(60, 'a') + " bc", QString(60, 'A')},
        {QString(70, 'a'), QString(60, 'A')}, // one word longer than the field
    };
    for (const auto& c : casos)
        EXPECT_EQ(NaturezaOperacao(c.descricao), c.natOp) << c.descricao.toStdString();
    EXPECT_EQ(DirecaoCFOP(1202), TDirecaoCFOP::Entrada);
    EXPECT_EQ(DirecaoCFOP(3102), TDirecaoCFOP::Entrada);
    EXPECT_EQ(DirecaoCFOP(5202), TDirecaoCFOP::Saida);
    EXPECT_EQ(DirecaoCFOP(7102), TDirecaoCFOP::Saida);
    EXPECT_EQ(DirecaoCFOP(0), TDirecaoCFOP::Nenhuma);
}

TEST(CalculosNFe, Parcelas)
{
    struct Caso
    {
        const char* total;
        const char* acrescimo;
        QList<int> dias;
        QList<const char*> valores;
    };
    const Caso casos[] = {
        {"100.00", "0", {30, 60, 90}, {"33.33", "33.33", "33.34"}},
        {"100.00", "10", {30, 60, 90}, {"36.67", "36.67", "36.66"}},
        {"10.00", "0", {0}, {"10.00"}},
        {"0.05", "0", {30, 60}, {"0.02", "0.03"}}, // 0.025 rounds to 0.02 by the ABNT rule
    };
    const QDate emissao(2026, 1, 31);
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.total);
        const auto p = CalcularParcelasNFe(M(c.total), M(c.acrescimo), Currency(0), c.dias, emissao, 0);
        ASSERT_EQ(p.size(), c.valores.size());
        for (int i = 0; i < p.size(); ++i) {
            EXPECT_EQ(p[i].Valor, M(c.valores[i]));
            EXPECT_EQ(p[i].Numero, i + 1);
            EXPECT_EQ(p[i].Vencimento, emissao.addDays(c.dias[i]));
        }
    }
    // A due day the month lacks falls on its last day.
    EXPECT_EQ(VencimentoParcela(QDate(2026, 1, 31), 30, 31), QDate(2026, 3, 31));
    EXPECT_EQ(VencimentoParcela(QDate(2026, 1, 15), 30, 31), QDate(2026, 2, 28));
    EXPECT_EQ(VencimentoParcela(QDate(2026, 1, 15), 0, 10), QDate(2026, 1, 10));
    EXPECT_TRUE(DividirEmParcelas(M("10"), 0).isEmpty());
    // a form whose "Centavos" says the first instalment: the cent left over goes there
    const QList<TParcelaNFe> primeira = CalcularParcelasNFe(M("100"), M("0"), M("0"), {30, 60, 90}, emissao, 0, true);
    ASSERT_EQ(primeira.size(), 3);
    EXPECT_EQ(primeira[0].Valor, M("33.34"));
    EXPECT_EQ(primeira[2].Valor, M("33.33"));
}

class CadNFe : public TesteComInvariantesFiscais
{
protected:
    static void SetUpTestSuite()
    {
        TesteComBaseDados::SetUpTestSuite();
        Exec("INSERT INTO CAD_NCM (CODIGO, DESCRICAO) VALUES ('22021000', 'AGUAS')");
        Exec("INSERT INTO CAD_CLIENTES (CODIGO, NOME, CPF_CNPJ, CFOP) VALUES (7, 'ANA', '11144477735', 5102)");
        Exec("INSERT INTO CAD_CLIENTES (CODIGO, NOME, CPF_CNPJ, BLOQUEADO) VALUES (8, 'BETO', '52998224725', 'SIM')");
        Exec("INSERT INTO CAD_FORMAPAGTO (CODIGO, NOME, ACRESCIMO, DESCONTO, PARCELAMINIMA) VALUES (4, 'PRAZO', 0, 0, 0)");
        Exec("INSERT INTO CAD_FORMAPAGTODIAS (CODIGO, DIAS) VALUES (4, 0)");
        Exec("INSERT INTO CAD_FORMAPAGTODIAS (CODIGO, DIAS) VALUES (4, 30)");
        Exec("INSERT INTO CAD_FORMAPAGTO (CODIGO, NOME, PARCELAMINIMA) VALUES (5, 'MINIMA', 500)");
        Exec("INSERT INTO CAD_FORMAPAGTODIAS (CODIGO, DIAS) VALUES (5, 30)");
        auto produto = [](int codigo, const char* ref, const char* desc, const char* preco, const char* estoque,
                          const char* ncm, const char* icms) {
            Exec("INSERT INTO CAD_PRODUTOS (CODIGO, EMPRESA, REFERENCIA, DESCRICAO, UNIDADE, PRC_VENDA, PRC_CUSTO, "
                 "ESTOQUESALDO, ID_NCM, ALIQ_ICMS, ATIVO, CFOP_DENTRO_ESTADO) VALUES (:C, 1, :R, :D, 'UN', :P, 1, :E, :N, :I, "
                 "'SIM', 5102)",
                 {{"C", codigo}, {"R", ref}, {"D", desc}, {"P", preco}, {"E", estoque}, {"N", ncm}, {"I", icms}});
        };
        produto(1, "3100", "AGUA MINERAL", "10.00", "5", "22021000", "18");
        produto(2, "3200", "AGUA COM GAS", "20.00", "0", "22021000", "0");
        produto(3, "3300", "SEM NCM", "5.00", "9", "99999999", "0");
        produto(4, "5000", "REFRIGERANTE", "7.00", "9", "22021000", "0");
        Exec("INSERT INTO CAD_PRODUTOS_CODBARRAS (ID_PRODUTO, COD_BARRAS) VALUES (4, '7891234')");
    }
    void SetUp() override
    {
        Sistema->SetEmpresa(1);
        Usuario->SetID(1);
        BaseDados->NomeTerminal = QStringLiteral("CAIXA01");
        Parametros->Alerta.EstoqueNegativo = QStringLiteral("SIM");
        Parametros->NFE.Modelo = QStringLiteral("55");
        Parametros->NFE.Serie = QStringLiteral("1");
        // the series a new note takes is read from the company's row when the note is made
        Exec("UPDATE CONFIG_EMPRESAS SET NFE_SERIE = 1 WHERE EMPRESA = 1");
        Exec("DELETE FROM VENDAS_ITENS");
        Exec("DELETE FROM FIN_CTARECEBER");
        Exec("DELETE FROM VENDAS");
        Exec("DELETE FROM NFE_CHAVES");
    }
    // A new note with client 7, payment form 4 and the client's CFOP, past the header.
    std::unique_ptr<TFrmCadNFe> NotaComCabecalho()
    {
        auto f = std::make_unique<TFrmCadNFe>();
        f->show();
        f->NovaNota();
        Codigo(f->edtCliente, "7");
        Codigo(f->edtFormaPagto, "4");
        DialogAnswerer r;
        f->btnProximoCabecalho->click();
        EXPECT_EQ(r.Quantidade(), 0) << r.Ultimo().Texto.toStdString();
        return f;
    }
    static void Buscar(TFrmCadNFe& f, const QString& texto) { f.edtPesquisa->setText(texto); }
};

// A user's rights for the whole suite of screens in company 1, with "Incluir" (and "Editar") as given.
void DireitosDoUsuario(int usuario, const char* incluir, const char* editar = "SIM")
{
    Exec("UPDATE OR INSERT INTO CAD_USUARIO (CODIGO, NOME, USERNAME, ATIVO) VALUES (:U, 'BIA', 'BIA', 'SIM') MATCHING (CODIGO)",
         {{"U", usuario}});
    Exec("UPDATE OR INSERT INTO FORMULARIO (NOME_FORMULARIO, TITULO_FORMULARIO) VALUES ('TFrmNotaFiscal', 'Notas Fiscais') "
         "MATCHING (NOME_FORMULARIO)");
    Exec("DELETE FROM PERMISSAO_USUARIO WHERE IDUSUARIO = :U", {{"U", usuario}});
    Exec("INSERT INTO PERMISSAO_USUARIO (IDFORMULARIO, IDUSUARIO, IDEMPRESA, PERMISSAO_VISUALIZAR, PERMISSAO_INCLUIR, "
         "PERMISSAO_EDITAR, PERMISSAO_EXCLUIR) SELECT IDFORMULARIO, :U, 1, 'SIM', :I, :E, 'SIM' FROM FORMULARIO",
         {{"U", usuario}, {"I", incluir}, {"E", editar}});
}

// A note's write is its own act even while the connection is in another one (a mark some other
// act left): a user whose "Incluir" on NF-e is "NAO" saves no note, and the other mark stays.
TEST_F(CadNFe, GravacaoSobOutroAtoPedeOProprioDireito)
{
    const bool tinhaTela = Valor("SELECT COUNT(*) FROM FORMULARIO WHERE NOME_FORMULARIO = 'TFrmNotaFiscal'").toInt() > 0;
    DireitosDoUsuario(9, "NAO");
    Usuario->SetID(9);
    {
        const TMarcaAto outro(*ConexaoPrincipal(), QStringLiteral("ConferenciaCaixaCofre"), 9, 1);
        auto f = std::make_unique<TFrmCadNFe>();
        f->show();
        f->NovaNota();
        Codigo(f->edtCliente, "7");
        Codigo(f->edtFormaPagto, "4");
        DialogAnswerer r;
        f->btnProximoCabecalho->click();
        bool recusada = false;
        for (const TDialogo& d : r.Dialogos())
            recusada = recusada || d.Texto.startsWith(QStringLiteral("Você não tem permissão para"));
        EXPECT_TRUE(recusada) << r.Ultimo().Texto.toStdString();
        EXPECT_EQ(Valor("SELECT COUNT(*) FROM VENDAS").toInt(), 0);
        EXPECT_EQ(AtoEmCurso(*ConexaoPrincipal()), QStringLiteral("ConferenciaCaixaCofre"));
    }
    // with the right, under the same outer mark: saved, in the note's own act
    DireitosDoUsuario(9, "SIM");
    {
        const TMarcaAto outro(*ConexaoPrincipal(), QStringLiteral("ConferenciaCaixaCofre"), 9, 1);
        auto f = NotaComCabecalho();
        EXPECT_EQ(Valor("SELECT COUNT(*) FROM VENDAS").toInt(), 1);
    }
    Usuario->SetID(1);
    Exec("DELETE FROM PERMISSAO_USUARIO WHERE IDUSUARIO = 9");
    if (!tinhaTela)
        Exec("DELETE FROM FORMULARIO WHERE NOME_FORMULARIO = 'TFrmNotaFiscal'");
}

// A form opened on a note the session's company does not have (another company's, or gone) shows an
// empty header; what the person fills there and saves is a new note: the inclusion act, under the
// "Incluir" right, whatever the form was opened for.
TEST_F(CadNFe, CabecalhoVazioGravadoEInclusao)
{
    const bool tinhaTela = Valor("SELECT COUNT(*) FROM FORMULARIO WHERE NOME_FORMULARIO = 'TFrmNotaFiscal'").toInt() > 0;
    Exec("INSERT INTO VENDAS (CODIGO, EMPRESA, EMISSAO, ID_CLIENTE, TIPO_NF, STATUS, NFE_SITUACAOCODIGO) "
         "VALUES (500, 2, CURRENT_DATE, 7, 'NFE', 'NAO', '1')");
    struct Caso
    {
        const char* incluir;
        const char* editar;
        bool gravada;
    };
    for (const Caso& c : {Caso{"SIM", "NAO", true}, Caso{"NAO", "SIM", false}}) {
        SCOPED_TRACE(std::string("Incluir ") + c.incluir + ", Editar " + c.editar);
        Exec("DELETE FROM VENDAS WHERE EMPRESA = 1");
        DireitosDoUsuario(9, c.incluir, c.editar);
        Usuario->SetID(9);
        auto f = std::make_unique<TFrmCadNFe>();
        f->show();
        f->EditarNota(500);
        EXPECT_EQ(f->CodigoNota(), 0);
        Codigo(f->edtCliente, "7");
        Codigo(f->edtFormaPagto, "4");
        DialogAnswerer r;
        f->btnProximoCabecalho->click();
        Usuario->SetID(1);
        EXPECT_EQ(Valor("SELECT COUNT(*) FROM VENDAS WHERE EMPRESA = 1").toInt(), c.gravada ? 1 : 0)
            << r.Ultimo().Texto.toStdString();
        bool recusada = false;
        for (const TDialogo& d : r.Dialogos())
            recusada = recusada || d.Texto.startsWith(QStringLiteral("Você não tem permissão para incluir NF-e"));
        EXPECT_EQ(recusada, !c.gravada) << r.Ultimo().Texto.toStdString();
        EXPECT_EQ(AtoEmCurso(*ConexaoPrincipal()), QString());
    }
    EXPECT_EQ(Valor("SELECT ID_FORMAPAGTO FROM VENDAS WHERE CODIGO = 500").toInt(), 0);
    Exec("DELETE FROM PERMISSAO_USUARIO WHERE IDUSUARIO = 9");
    if (!tinhaTela)
        Exec("DELETE FROM FORMULARIO WHERE NOME_FORMULARIO = 'TFrmNotaFiscal'");
}

TEST_F(CadNFe, CabecalhoItensETotais)
{
    auto f = std::make_unique<TFrmCadNFe>();
    f->show();
    f->NovaNota();
    EXPECT_FALSE(f->btnTransmitir->isEnabled());
    EXPECT_TRUE(f->btnImportar->isEnabled());
    {
        DialogAnswerer r;
        f->btnProximoCabecalho->click();
        EXPECT_TRUE(r.Ultimo().Texto.endsWith("Cliente não localizado!"));
        Codigo(f->edtCliente, "7");
        f->btnProximoCabecalho->click();
        EXPECT_TRUE(r.Ultimo().Texto.endsWith("Forma de Pagamento não localizado!"));
        Codigo(f->edtFormaPagto, "4");
        f->QryVenda->FieldByName("CFOP").SetAsInteger(9999);
        f->btnProximoCabecalho->click();
        EXPECT_TRUE(r.Ultimo().Texto.endsWith("CFOP não localizado!"));
        Codigo(f->edtCFOP, "5102");
        f->btnProximoCabecalho->click();
    }
    ASSERT_EQ(f->PageControl->currentWidget(), f->TabItens);
    const int nota = f->CodigoNota();
    ASSERT_GT(nota, 0);
    // Defaults of a new note.
    EXPECT_EQ(Valor("SELECT TIPO_NF || '|' || OPERACAO || '|' || STATUS || '|' || NFE_SITUACAOCODIGO || '|' || FINALIDADE || "
                    "'|' || MODELO || '|' || SERIE || '|' || CLIENTE_CPFCNPJ FROM VENDAS WHERE CODIGO = :C", {{"C", nota}})
                  .toString(),
              "NFE|SAIDA|NAO|1|0|55|1|11144477735");
    EXPECT_FALSE(f->PageImpostos->isTabVisible(f->PageImpostos->indexOf(f->TabChaveReferencia)));

    // Search: "3*789" is the barcode/reference term 789; letters search description and reference.
    Buscar(*f, "3*789");
    EXPECT_EQ(f->QryPesqProdutos->RecordCount(), 1);
    EXPECT_EQ(f->QryPesqProdutos->FieldByName("REFERENCIA").AsString(), "5000");
    Buscar(*f, "AGUA");
    EXPECT_EQ(f->QryPesqProdutos->RecordCount(), 2);
    Parametros->Alerta.EstoqueNegativo = QStringLiteral("NAO");
    Buscar(*f, "AGUA ");
    EXPECT_EQ(f->QryPesqProdutos->RecordCount(), 1); // no stock, not found
    Buscar(*f, "' OR 1=1 --");
    EXPECT_EQ(f->QryPesqProdutos->RecordCount(), 0);
    Parametros->Alerta.EstoqueNegativo = QStringLiteral("SIM");

    DialogAnswerer r;
    f->AdicionarProduto("3300");
    EXPECT_EQ(r.Ultimo().Cabecalho, "Código NCM do produto Inválido!");
    EXPECT_EQ(r.Ultimo().Texto, "Produto: \"SEM NCM\"\r\nCorrija no cadastro do produto.");
    for (const char* ref : {"3100", "3200", "5000"})
        f->AdicionarProduto(ref);
    f->AdicionarProduto("3100");
    EXPECT_EQ(r.Ultimo().Texto, "protudo ja lancado");
    ASSERT_EQ(f->QryVendaItem->RecordCount(), 3);

    // Quantity 2,5 and 10 % on the first item, typed in the grid.
    QAbstractItemModel* m = f->GridItens->model();
    auto coluna = [&](const char* campo) { return f->QryVendaItem->ColunaDoCampo(f->QryVendaItem->FieldByName(campo)); };
    ASSERT_TRUE(m->setData(m->index(0, coluna("QUANTIDADE")), "2,5", Qt::EditRole));
    ASSERT_TRUE(m->setData(m->index(0, coluna("DESCONTO")), "10", Qt::EditRole));
    EXPECT_EQ(Dinheiro("SELECT VLR_TOTAL FROM VENDAS_ITENS WHERE CODIGO = :C AND ITEM = 1", {{"C", nota}}), M("22.50"));
    EXPECT_EQ(Dinheiro("SELECT VLR_ICMS FROM VENDAS_ITENS WHERE CODIGO = :C AND ITEM = 1", {{"C", nota}}), M("4.05"));

    // Totals: items 22.50 + 20.00 + 7.00, plus freight, insurance and other expenses.
    f->QryVenda->Edit();
    f->QryVenda->FieldByName("VLR_FRETE").SetAsCurrency(M("5.00"));
    f->QryVenda->FieldByName("VLR_SEGURO").SetAsCurrency(M("1.00"));
    f->CalcularTotais();
    EXPECT_EQ(Dinheiro("SELECT TOTAL_NF FROM VENDAS WHERE CODIGO = :C", {{"C", nota}}), M("55.50"));
    EXPECT_EQ(Dinheiro("SELECT VALOR_PRODUTOS FROM VENDAS WHERE CODIGO = :C", {{"C", nota}}), M("52.00"));
    EXPECT_EQ(Dinheiro("SELECT VLR_DESCONTO FROM VENDAS WHERE CODIGO = :C", {{"C", nota}}), M("2.50"));
    // the taxed line's base takes its share of freight (2,27) and insurance (0,45), by net value
    EXPECT_EQ(Dinheiro("SELECT ICMS_BASECALCULO FROM VENDAS WHERE CODIGO = :C", {{"C", nota}}), M("25.22"));
    // a fractional quantity: the products' total is the sum of the lines' product values as the
    // document states them (0,835 x 7,00 = 5,845 is 5,84 by ABNT NBR 5891)
    ASSERT_TRUE(m->setData(m->index(2, coluna("QUANTIDADE")), "0,835", Qt::EditRole));
    f->CalcularTotais();
    EXPECT_EQ(Dinheiro("SELECT VLR_TOTAL FROM VENDAS_ITENS WHERE CODIGO = :C AND ITEM = 3", {{"C", nota}}), M("5.84"));
    EXPECT_EQ(Dinheiro("SELECT VALOR_PRODUTOS FROM VENDAS WHERE CODIGO = :C", {{"C", nota}}), M("50.84"));
    EXPECT_EQ(Dinheiro("SELECT TOTAL_NF FROM VENDAS WHERE CODIGO = :C", {{"C", nota}}), M("54.34"));

    // Deleting item 2 of 3 renumbers the last one.
    ASSERT_TRUE(f->QryVendaItem->Locate("ITEM", {2}));
    f->QryVendaItem->Delete();
    EXPECT_EQ(Valor("SELECT LIST(ITEM || ':' || REFERENCIA_PRODUTO) FROM (SELECT ITEM, REFERENCIA_PRODUTO FROM VENDAS_ITENS "
                    "WHERE CODIGO = :C ORDER BY ITEM)", {{"C", nota}}).toString(),
              "1:3100,2:5000");

    // Saving switches the buttons.
    f->btnProximoItens->click();
    EXPECT_EQ(f->PageControl->currentWidget(), f->TabFinalizar);
    EXPECT_FALSE(f->btnGravar->isEnabled());
    EXPECT_TRUE(f->btnTransmitir->isEnabled());
}

TEST_F(CadNFe, GravarSemItensEChaveDeReferencia)
{
    auto f = NotaComCabecalho();
    DialogAnswerer r;
    f->btnGravar->click();
    EXPECT_EQ(r.Ultimo().Texto, "Informe os itens da NF-e");
    f->btnVoltarItens->click();
    f->cbFinalidade->setCurrentIndex(3);
    emit f->cbFinalidade->activated(3);
    f->btnProximoCabecalho->click();
    EXPECT_TRUE(f->PageImpostos->isTabVisible(f->PageImpostos->indexOf(f->TabChaveReferencia)));
    f->edtChaveReferenciada->setText("35260111222333000181550010000001231000001234");
    emit f->edtChaveReferenciada->textEdited(f->edtChaveReferenciada->text());
    f->AdicionarProduto("3100");
    EXPECT_EQ(Valor("SELECT CHAVE_NFE_REFERENCIADA FROM VENDAS").toString(),
              "35-26/01-11.222.333/0001-81-55-001-000.000.123-100.000.123-4");
}

// A note opened again shows its own choices (operation, purpose, freight, card brand), also
// when the form held another note before; what is chosen is written to the note.
TEST_F(CadNFe, EscolhasMostramANotaAberta)
{
    struct Nota { int codigo; const char* operacao; const char* finalidade; const char* frete; QVariant bandeira; };
    const Nota notas[] = {{501, "SAIDA", "0", "9", 0}, {502, "ENTRADA", "3", "1", 5}, {503, "SAIDA", "1", "0", QVariant()}};
    for (const Nota& n : notas)
        Exec("INSERT INTO VENDAS (CODIGO, EMPRESA, OPERACAO, FINALIDADE, FRETE, CARTAO_TPBANDEIRA, STATUS) "
             "VALUES (:C, 1, :O, :F, :R, :B, 'NAO')",
             {{"C", n.codigo}, {"O", n.operacao}, {"F", n.finalidade}, {"R", n.frete}, {"B", n.bandeira}});
    auto f = std::make_unique<TFrmCadNFe>();
    f->show();
    for (const Nota& n : notas) {
        SCOPED_TRACE(n.codigo);
        f->EditarNota(n.codigo);
        EXPECT_EQ(f->cbOperacao->currentText(), n.operacao);
        EXPECT_EQ(f->cbFinalidade->currentData().toString(), n.finalidade);
        EXPECT_EQ(f->cbFrete->currentData().toString(), n.frete);
        EXPECT_EQ(f->cbBandeira->currentData().toString(), n.bandeira.isNull() ? QString() : n.bandeira.toString());
        f->QryVenda->Cancel();
    }
    EXPECT_EQ(f->cbBandeira->itemText(f->cbBandeira->findData(QStringLiteral("0"))), "VISA");

    f->EditarNota(501);
    f->cbOperacao->setCurrentIndex(f->cbOperacao->findText("ENTRADA"));
    f->cbBandeira->setCurrentIndex(f->cbBandeira->findData(QStringLiteral("1")));
    f->QryVenda->Post();
    EXPECT_EQ(Valor("SELECT OPERACAO || '|' || CARTAO_TPBANDEIRA FROM VENDAS WHERE CODIGO = 501").toString(), "ENTRADA|1");
}

TEST_F(CadNFe, ParcelasGerarEExcluir)
{
    auto f = NotaComCabecalho();
    DialogAnswerer r;
    f->PageItens->setCurrentIndex(1);
    f->btnGerar->click();
    EXPECT_EQ(r.Ultimo().Texto, "Não há saldo disponivel para gerar faturas.");
    f->AdicionarProduto("3200"); // 20,00
    f->btnGerar->click();
    const int nota = f->CodigoNota();
    EXPECT_EQ(f->QryCtaReceber->RecordCount(), 2);
    EXPECT_EQ(Valor("SELECT LIST(DOCUMENTO || '=' || VALOR || '=' || QUITADO) FROM (SELECT * FROM FIN_CTARECEBER ORDER BY PARCELA)")
                  .toString(),
              QStringLiteral("%1/001=10.00=SIM,%1/002=10.00=NAO").arg(nota));
    f->btnGerar->click();
    EXPECT_EQ(r.Ultimo().Texto, "Fatura já existe");

    r.Responder(false);
    f->btnExcluirParcelas->click();
    EXPECT_EQ(r.Ultimo().Texto, "Deseja Excluir as faturas?");
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM FIN_CTARECEBER").toInt(), 2);
    f->btnExcluirParcelas->click();
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM FIN_CTARECEBER").toInt(), 0);
    f->btnExcluirParcelas->click();
    EXPECT_EQ(r.Ultimo().Texto, "não há dados para excluir");

    // The minimum instalment refuses and writes nothing.
    f->QryVenda->Edit();
    f->QryVenda->FieldByName("ID_FORMAPAGTO").SetAsInteger(5);
    f->QryVenda->Post();
    f->btnGerar->click();
    EXPECT_TRUE(r.Ultimo().Texto.startsWith("Não atingiu parcela minima exigida pelo sistema."));
    EXPECT_TRUE(r.Ultimo().Texto.contains("R$ 500,00"));
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM FIN_CTARECEBER").toInt(), 0);
}

// A note saved and opened again while still open (not sent) is edited as it was made: a quantity
// typed in the grid, an item deleted, its instalments made and dropped, all under the change's act,
// which names this note; a store-credit note saved before its instalments is then finished.
TEST_F(CadNFe, NotaGravadaReabertaEditaItensEParcelas)
{
    int nota = 0;
    {
        auto f = NotaComCabecalho();
        f->AdicionarProduto("3100"); // 10,00
        f->AdicionarProduto("3200"); // 20,00
        nota = f->CodigoNota();
        ASSERT_GT(nota, 0);
    }
    auto f = std::make_unique<TFrmCadNFe>();
    f->show();
    f->EditarNota(nota);
    ASSERT_EQ(f->CodigoNota(), nota);
    DialogAnswerer r;
    f->btnProximoCabecalho->click();
    ASSERT_EQ(f->PageControl->currentWidget(), f->TabItens) << r.Ultimo().Texto.toStdString();

    QAbstractItemModel* m = f->GridItens->model();
    const int quantidade = f->QryVendaItem->ColunaDoCampo(f->QryVendaItem->FieldByName("QUANTIDADE"));
    ASSERT_TRUE(f->QryVendaItem->Locate("ITEM", {1}));
    EXPECT_TRUE(m->setData(m->index(0, quantidade), "3", Qt::EditRole));
    EXPECT_EQ(Dinheiro("SELECT VLR_TOTAL FROM VENDAS_ITENS WHERE CODIGO = :C AND ITEM = 1", {{"C", nota}}), M("30.00"));
    f->AdicionarProduto("5000"); // 7,00
    ASSERT_TRUE(f->QryVendaItem->Locate("ITEM", {2}));
    EXPECT_EQ(MensagemDeErro([&] { f->QryVendaItem->Delete(); }), QString());
    EXPECT_EQ(Valor("SELECT LIST(ITEM || ':' || REFERENCIA_PRODUTO || ':' || CAST(QUANTIDADE AS INTEGER)) FROM (SELECT * FROM "
                    "VENDAS_ITENS WHERE CODIGO = :C ORDER BY ITEM)", {{"C", nota}}).toString(),
              "1:3100:3,2:5000:1");
    EXPECT_EQ(Dinheiro("SELECT TOTAL_NF FROM VENDAS WHERE CODIGO = :C", {{"C", nota}}), M("37.00"));

    f->PageItens->setCurrentIndex(1);
    f->btnGerar->click();
    EXPECT_EQ(Valor("SELECT LIST(DOCUMENTO || '=' || VALOR) FROM (SELECT * FROM FIN_CTARECEBER WHERE IDVENDA = :C "
                    "ORDER BY PARCELA)", {{"C", nota}}).toString(),
              QStringLiteral("%1/001=18.50,%1/002=18.50").arg(nota))
        << r.Ultimo().Texto.toStdString();
    f->btnExcluirParcelas->click();
    EXPECT_EQ(r.Ultimo().Texto, "Deseja Excluir as faturas?");
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM FIN_CTARECEBER WHERE IDVENDA = :C", {{"C", nota}}).toInt(), 0);
    f->btnGerar->click();
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM FIN_CTARECEBER WHERE IDVENDA = :C", {{"C", nota}}).toInt(), 2);
    for (const TDialogo& d : r.Dialogos())
        EXPECT_FALSE(d.Texto.contains(QStringLiteral("Gravação recusada"))) << d.Texto.toStdString();

    // the saved note goes on to its end
    r.Limpar();
    f->btnProximoItens->click();
    EXPECT_EQ(f->PageControl->currentWidget(), f->TabFinalizar) << r.Ultimo().Texto.toStdString();
    EXPECT_TRUE(f->btnTransmitir->isEnabled());
    EXPECT_EQ(AtoEmCurso(*ConexaoPrincipal()), QString());
}

// A contributor buying for its own use is a final consumer: the box on the header says so, and the
// lines follow it whenever the header is confirmed again. IPI enters the ICMS base of goods for the
// buyer's use (LC 87/1996 art. 13 §2º) and no ST is charged on goods that will not be resold (LC
// 87/1996 arts. 6º and 8º II); bought for resale, the base is the goods alone and ST is due.
TEST_F(CadNFe, ContribuinteQueCompraParaUsoProprioPeloCabecalho)
{
    const QVariant regime = Valor("SELECT REGIME_TRIB FROM CONFIG_EMPRESAS WHERE EMPRESA = 1");
    Exec("UPDATE CONFIG_EMPRESAS SET REGIME_TRIB = 3 WHERE EMPRESA = 1");
    CarregarParametros();
    const std::shared_ptr<void> regimeDeVolta(nullptr, [regime](void*) {
        Exec("UPDATE CONFIG_EMPRESAS SET REGIME_TRIB = :R WHERE EMPRESA = 1", {{"R", regime}});
        CarregarParametros();
    });
    Exec("UPDATE OR INSERT INTO CAD_CLIENTES (CODIGO, NOME, CPF_CNPJ, CONTRIBUINTE_ICMS, INSC_ESTADUAL, END_UF, CFOP) "
         "VALUES (19, 'COMERCIAL', '11444777000161', '1', '110042490114', 'SP', 5102) MATCHING (CODIGO)");
    Exec("UPDATE OR INSERT INTO CAD_PRODUTOS (CODIGO, EMPRESA, REFERENCIA, DESCRICAO, UNIDADE, PRC_VENDA, PRC_CUSTO, "
         "ESTOQUESALDO, ID_NCM, ALIQ_ICMS, ATIVO, CFOP_DENTRO_ESTADO, ID_CST_ICMS, ALIQ_ICMS1, ID_CST_IPI, ALIQ_IPI) "
         "VALUES (6, 1, '6000', 'CADEIRA', 'UN', 100, 50, 9, '22021000', 18, 'SIM', 5102, 10, 40, 50, 10) MATCHING (CODIGO)");
    auto f = std::make_unique<TFrmCadNFe>();
    f->show();
    f->NovaNota();
    Codigo(f->edtCliente, "19");
    Codigo(f->edtFormaPagto, "4");
    f->chkConsumidorFinal->click();
    DialogAnswerer r;
    f->btnProximoCabecalho->click();
    ASSERT_EQ(f->PageControl->currentWidget(), f->TabItens) << r.Ultimo().Texto.toStdString();
    const int nota = f->CodigoNota();
    EXPECT_EQ(Valor("SELECT CONSUMIDOR_FINAL FROM VENDAS WHERE CODIGO = :C", {{"C", nota}}).toString(), "1");
    f->AdicionarProduto("6000");
    auto linha = [&] {
        return Valor("SELECT BASE_ICMS || '|' || BICMS_ST || '|' || VLR_IPI FROM VENDAS_ITENS WHERE CODIGO = :C", {{"C", nota}})
            .toString();
    };
    EXPECT_EQ(linha(), "110.00|0.00|10.00"); // goods 100,00 + IPI 10,00; no ST
    // back to the header: bought for resale after all
    f->PageControl->setCurrentWidget(f->TabCabecalho);
    f->chkConsumidorFinal->click();
    f->btnProximoCabecalho->click();
    ASSERT_EQ(f->PageControl->currentWidget(), f->TabItens) << r.Ultimo().Texto.toStdString();
    EXPECT_EQ(Valor("SELECT CONSUMIDOR_FINAL FROM VENDAS WHERE CODIGO = :C", {{"C", nota}}).toString(), "0");
    const QStringList revenda = linha().split('|');
    ASSERT_EQ(revenda.size(), 3);
    EXPECT_EQ(revenda[0], "100.00");
    EXPECT_GT(revenda[1].toDouble(), 100.0); // the ST base: goods, IPI and the margin
    for (const TDialogo& d : r.Dialogos())
        EXPECT_FALSE(d.Texto.contains(QStringLiteral("recusada"))) << d.Texto.toStdString();
}

// A note paid in cash (a payment form with no terms) has one instalment, at sight: received with
// the note, not refused for want of terms.
TEST_F(CadNFe, DinheiroEhUmaParcelaAVista)
{
    Exec("INSERT INTO CAD_FORMAPAGTO (CODIGO, NOME, TIPO_PAGAMENTO) VALUES (6, 'DINHEIRO', 'FPDINHEIRO')");
    auto f = NotaComCabecalho();
    DialogAnswerer r;
    f->PageItens->setCurrentIndex(1);
    f->AdicionarProduto("3200"); // 20,00
    f->QryVenda->Edit();
    f->QryVenda->FieldByName("ID_FORMAPAGTO").SetAsInteger(6);
    f->QryVenda->Post();
    r.Limpar();
    f->btnGerar->click();
    EXPECT_EQ(r.Quantidade(), 0) << r.Ultimo().Texto.toStdString();
    const int nota = f->CodigoNota();
    EXPECT_EQ(f->QryCtaReceber->RecordCount(), 1);
    EXPECT_EQ(Valor("SELECT LIST(R.DOCUMENTO || '=' || R.VALOR || '=' || R.VALOR_PAGO || '=' || R.QUITADO || '=' || "
                    "IIF(R.VENCIMENTO = V.EMISSAO, 'EMISSAO', R.VENCIMENTO)) FROM FIN_CTARECEBER R JOIN VENDAS V ON "
                    "V.CODIGO = R.IDVENDA WHERE R.IDVENDA = :N",
                    {{"N", nota}})
                  .toString(),
              QStringLiteral("%1/001=20.00=20.00=SIM=EMISSAO").arg(nota));
    // a form with no terms that is not cash still says so
    Exec("DELETE FROM FIN_CTARECEBER WHERE IDVENDA = :N", {{"N", nota}});
    Exec("UPDATE CAD_FORMAPAGTO SET TIPO_PAGAMENTO = 'FPCREDITOLOJA' WHERE CODIGO = 6");
    f->btnGerar->click();
    EXPECT_TRUE(r.Ultimo().Texto.contains("Verifique o cadastro da forma de pagamento")) << r.Ultimo().Texto.toStdString();
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM FIN_CTARECEBER WHERE IDVENDA = :N", {{"N", nota}}).toInt(), 0);
}

// A note SEFAZ may hold (signed for a send, authorised) or issued in contingency keeps the items,
// totals and recipient it was signed with: adding or deleting an item and saving another client
// are refused with the reason. A note SEFAZ refused is corrected as an open one.
TEST_F(CadNFe, NotaEmitidaNaoMudaItensNemDestinatario)
{
    Exec("UPDATE OR INSERT INTO CAD_CLIENTES (CODIGO, NOME, CPF_CNPJ, CFOP) VALUES (9, 'CAIO', '39053344705', 5102)");
    struct Caso { const char* nome; const char* situacao; const char* assinado; const char* status; char tpEmis;
                  const char* recusa; };
    const Caso casos[] = {
        {"assinada e enviada", "1", "SIM", "NAO", '1', "A NF-e 42 foi enviada à SEFAZ"},
        {"autorizada", "100", "SIM", "SIM", '1', "A NF-e 42 foi autorizada pela SEFAZ"},
        {"contingência", "7", "SIM", "SIM", '2', "A NF-e 42 foi emitida em contingência"},
        {"recusada pela SEFAZ", "1", "NAO", "NAO", '1', ""},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        SetUp();
        auto f = NotaComCabecalho();
        f->AdicionarProduto("3100");
        const int nota = f->CodigoNota();
        const QString chave = QStringLiteral("3526011122233300018155001000000042") + QLatin1Char(c.tpEmis) +
                              QStringLiteral("123456780");
        Exec("UPDATE VENDAS SET NUMERO_NOTAFISCAL = 42, NFE_CHAVEACESSO = :K, NFE_ASSINADO = :A, NFE_SITUACAOCODIGO = :S, "
             "STATUS = :ST WHERE CODIGO = :C",
             {{"K", chave}, {"A", c.assinado}, {"S", c.situacao}, {"ST", c.status}, {"C", nota}});
        f->EditarNota(nota);
        const QString recusa = QString::fromUtf8(c.recusa);
        const QString itensAntes = Valor("SELECT LIST(REFERENCIA_PRODUTO) FROM VENDAS_ITENS").toString();

        const QString erro = MensagemDeErro([&] { f->AdicionarProduto("3200"); });
        EXPECT_TRUE(recusa.isEmpty() ? erro.isEmpty() : erro.startsWith(recusa)) << erro.toStdString();
        if (!recusa.isEmpty()) {
            f->QryVendaItem->Cancel();
            ASSERT_TRUE(f->QryVendaItem->Locate("ITEM", {1}));
            EXPECT_TRUE(MensagemDeErro([&] { f->QryVendaItem->Delete(); }).startsWith(recusa));
            EXPECT_EQ(Valor("SELECT LIST(REFERENCIA_PRODUTO) FROM VENDAS_ITENS").toString(), itensAntes);
        } else {
            EXPECT_EQ(Valor("SELECT COUNT(*) FROM VENDAS_ITENS").toInt(), 2);
        }
        f->EditarNota(nota);
        Codigo(f->edtCliente, "9");
        DialogAnswerer r;
        f->btnProximoCabecalho->click();
        EXPECT_EQ(r.Quantidade(), recusa.isEmpty() ? 0 : 1) << r.Ultimo().Texto.toStdString();
        if (!recusa.isEmpty())
            EXPECT_TRUE(r.Ultimo().Texto.contains(recusa)) << r.Ultimo().Texto.toStdString();
        EXPECT_EQ(Valor("SELECT ID_CLIENTE FROM VENDAS WHERE CODIGO = :C", {{"C", nota}}).toInt(), recusa.isEmpty() ? 9 : 7);
        if (!recusa.isEmpty())
            f->QryVenda->Cancel();
    }
}

TEST_F(CadNFe, ImportarPedido)
{
    Exec("UPDATE CAD_CFOP SET DETALHE = 'Venda - credito de %VSIMPLES%' WHERE CODIGO = 5102");
    Exec("INSERT INTO PEDIDOS (CODIGO, EMPRESA, CLIENTE, FORMAPAGTO, DATA, SITUACAO, VLR_TOTAL) VALUES (30, 1, 7, 4, "
         "CURRENT_TIMESTAMP, 'ABERTO', 33)");
    Exec("INSERT INTO PEDIDOS_ITENS (CODIGO, EMPRESA, REFERENCIA, DESCRICAO, QTDE, VLR_UNIT) VALUES (30, 1, '3100', 'AGUA', 2, 9.50)");
    Exec("INSERT INTO PEDIDOS_ITENS (CODIGO, EMPRESA, REFERENCIA, DESCRICAO, QTDE, VLR_UNIT) VALUES (30, 1, '5000', 'REFRI', 2, 7)");
    Exec("INSERT INTO PEDIDOS (CODIGO, EMPRESA, CLIENTE, FORMAPAGTO, DATA, SITUACAO) VALUES (31, 1, 8, 4, CURRENT_TIMESTAMP, 'ABERTO')");
    auto f = std::make_unique<TFrmCadNFe>();
    f->show();
    f->NovaNota();
    {
        DialogAnswerer r;
        f->EscolherPedido = [] { return 31; };
        f->btnImportar->click();
        EXPECT_TRUE(r.Dialogos()[0].Texto.startsWith("PEDIDO......: 31\r\nDATA........: "));
        EXPECT_EQ(r.Ultimo().Texto, "Venda não autorizada!\r\nO cliente que você selecionou está com crédito bloqueado");
        EXPECT_EQ(Valor("SELECT COUNT(*) FROM VENDAS").toInt(), 0);
    }
    DialogAnswerer r;
    f->EscolherPedido = [] { return 30; };
    f->btnImportar->click();
    const int nota = f->CodigoNota();
    EXPECT_EQ(Valor("SELECT ID_PEDIDO FROM VENDAS WHERE CODIGO = :C", {{"C", nota}}).toInt(), 30);
    EXPECT_EQ(Valor("SELECT LIST(ITEM || ':' || VLR_UNIT || ':' || VLR_TOTAL) FROM (SELECT * FROM VENDAS_ITENS ORDER BY ITEM)")
                  .toString(),
              "1:9.50:19.00,2:7.00:14.00");
    // the note's totals are its lines' sums once the last line is in
    EXPECT_EQ(Valor("SELECT QTDE_PRODUTOS || ':' || VALOR_PRODUTOS || ':' || TOTAL_NF FROM VENDAS WHERE CODIGO = :C",
                    {{"C", nota}})
                  .toString(),
              "4.0000:33.00:33.00");
    EXPECT_EQ(Valor("SELECT OBS1 FROM VENDAS WHERE CODIGO = :C", {{"C", nota}}).toString(), "VENDA - CREDITO DE 0,00");
}

// An issued note's instalments are its document's: its "Excluir" says they change only by the
// note's cancellation, and the database refuses every other writer of them, a settled one too;
// settling goes on, and the cancellation takes back what is still open.
TEST_F(CadNFe, FaturasDaNotaEmitidaSoPeloCancelamento)
{
    auto f = NotaComCabecalho();
    f->AdicionarProduto("3200"); // 20,00 in two instalments
    f->PageItens->setCurrentIndex(1);
    f->btnGerar->click();
    const int nota = f->CodigoNota();
    ASSERT_EQ(Valor("SELECT COUNT(*) FROM FIN_CTARECEBER WHERE IDVENDA = :C", {{"C", nota}}).toInt(), 2);
    Exec("UPDATE VENDAS SET NUMERO_NOTAFISCAL = 42, NFE_CHAVEACESSO = '35260111222333000181550010000000421123456780', "
         "NFE_ASSINADO = 'SIM', NFE_TRANSMITIDO = 'SIM', NFE_SITUACAOCODIGO = '100', NFE_PROTOCOLOUSO = '135260000000001', "
         "STATUS = 'SIM' WHERE CODIGO = :C",
         {{"C", nota}});
    f->EditarNota(nota);
    f->PageItens->setCurrentIndex(1);
    {
        DialogAnswerer r;
        f->btnExcluirParcelas->click();
        EXPECT_EQ(r.Ultimo().Texto, "A NF-e 42 foi emitida: suas faturas só mudam pelo cancelamento da nota.");
    }
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM FIN_CTARECEBER WHERE IDVENDA = :C", {{"C", nota}}).toInt(), 2);
    // settling is no change of what the note states (the first, due on the day, was settled at once);
    // inside an act, every other change is refused by the note's guard
    {
    const TAtoEmCurso ato = IniciarAto(TAto::BaixaContaReceber);
    ASSERT_TRUE(ato);
    ConexaoPrincipal()->ExecSQL("UPDATE FIN_CTARECEBER SET QUITADO = 'SIM', VALOR_PAGO = VALOR, VALOR_SALDO = 0 "
                                "WHERE IDVENDA = :C AND PARCELA = 1",
                                {{"C", nota}});
    const char* recusadas[] = {"DELETE FROM FIN_CTARECEBER WHERE IDVENDA = :C",
                               "DELETE FROM FIN_CTARECEBER WHERE IDVENDA = :C AND QUITADO = 'SIM'",
                               "UPDATE FIN_CTARECEBER SET VALOR = 1 WHERE IDVENDA = :C",
                               "UPDATE FIN_CTARECEBER SET IDVENDA = NULL WHERE IDVENDA = :C",
                               "INSERT INTO FIN_CTARECEBER (EMPRESA, IDVENDA, PARCELA, VALOR) VALUES (1, :C, 3, 5)"};
    for (const char* sql : recusadas)
        EXPECT_TRUE(MensagemDeErro([&] { ConexaoPrincipal()->ExecSQL(QString::fromLatin1(sql), {{"C", nota}}); })
                        .contains("suas faturas só mudam pelo cancelamento da nota"))
            << sql;
    }
    EXPECT_EQ(Valor("SELECT LIST(PARCELA || '=' || VALOR || '=' || QUITADO) FROM (SELECT * FROM FIN_CTARECEBER WHERE "
                    "IDVENDA = :C ORDER BY PARCELA)",
                    {{"C", nota}})
                  .toString(),
              "1=10.00=SIM,2=10.00=NAO");
    // the owner's reversal, in the cancellation's act
    const TAtoEmCurso cancelamento = IniciarAto(TAto::CancelamentoNFe);
    EXPECT_TRUE(RegistrarCancelamentoNFe(nota, 135, "135260000000002", "Cancelamento registrado", [&](TCrvConexao& c) {
        c.ExecSQL("EXECUTE PROCEDURE SPNFE_PROCESSAR(1, :C, 'CANCELAR')", {{"C", nota}});
    }));
    EXPECT_EQ(Valor("SELECT LIST(PARCELA || '=' || QUITADO) FROM FIN_CTARECEBER WHERE IDVENDA = :C", {{"C", nota}}).toString(),
              "1=SIM");
    f->close();
}

// An order is invoiced on one document: the entry form refuses one that is not open or that another
// sale or note holds, and the database keeps the holder for every road.
// F6 opens the order search itself: an open order is found by its number or a part of the
// client's name and becomes the note; a closed one is not listed.
TEST_F(CadNFe, ImportarPedidoPelaPesquisa)
{
    Exec("INSERT INTO PEDIDOS (CODIGO, EMPRESA, CLIENTE, FORMAPAGTO, DATA, SITUACAO, VLR_TOTAL) VALUES (50, 1, 7, 4, "
         "CURRENT_TIMESTAMP, 'ABERTO', 19)");
    Exec("INSERT INTO PEDIDOS_ITENS (CODIGO, EMPRESA, REFERENCIA, DESCRICAO, QTDE, VLR_UNIT) VALUES (50, 1, '3100', 'AGUA', 2, 9.50)");
    Exec("INSERT INTO PEDIDOS (CODIGO, EMPRESA, CLIENTE, FORMAPAGTO, DATA, SITUACAO) VALUES (51, 1, 7, 4, CURRENT_TIMESTAMP, "
         "'FATURADO')");
    const QString cliente = Valor("SELECT NOME FROM CAD_CLIENTES WHERE CODIGO = 7").toString();
    auto f = std::make_unique<TFrmCadNFe>();
    f->show();
    f->NovaNota();
    for (const auto& [criterio, valor, achados] : {std::tuple{"Pedido", QStringLiteral("51"), 0},
                                                    std::tuple{"Cliente", cliente.mid(1, 3).toLower(), -1},
                                                    std::tuple{"Pedido", QStringLiteral("50"), 1}}) {
        int listados = -1;
        TIDBEdit::DefinirExecutarModal([&](TFrmEstSearchDialog& d) {
            d.show();
            d.cbxField(1)->setCurrentIndex(d.cbxField(1)->findText(QString::fromLatin1(criterio)));
            emit d.cbxField(1)->activated(d.cbxField(1)->currentIndex());
            d.edtValue(1)->setText(valor);
            d.RunSearch();
            listados = d.SearchDataSet->RecordCount();
            if (listados > 0 && valor == QLatin1String("50"))
                d.DoOK();
            else
                d.DoCancel();
            return d.result();
        });
        DialogAnswerer r;
        r.Responder(true);
        f->btnImportar->click();
        TIDBEdit::DefinirExecutarModal({});
        // -1: at least one (other open orders of the client may be listed too)
        EXPECT_TRUE(achados < 0 ? listados > 0 : listados == achados) << listados << " " << criterio << " " << valor.toStdString() << " " << r.Ultimo().Texto.toStdString();
    }
    EXPECT_EQ(Valor("SELECT ID_PEDIDO FROM VENDAS WHERE CODIGO = :C", {{"C", f->CodigoNota()}}).toInt(), 50);
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM VENDAS_ITENS WHERE CODIGO = :C", {{"C", f->CodigoNota()}}).toInt(), 1);
}

TEST_F(CadNFe, PedidoDeUmSoDocumento)
{
    Exec("INSERT INTO PEDIDOS (CODIGO, EMPRESA, CLIENTE, FORMAPAGTO, DATA, SITUACAO, VLR_TOTAL) VALUES (40, 1, 7, 4, "
         "CURRENT_TIMESTAMP, 'ABERTO', 19)");
    Exec("INSERT INTO PEDIDOS_ITENS (CODIGO, EMPRESA, REFERENCIA, DESCRICAO, QTDE, VLR_UNIT) VALUES (40, 1, '3100', 'AGUA', 2, 9.50)");
    Exec("INSERT INTO PEDIDOS (CODIGO, EMPRESA, CLIENTE, FORMAPAGTO, DATA, SITUACAO) VALUES (41, 1, 7, 4, CURRENT_TIMESTAMP, "
         "'FATURADO')");
    auto importar = [](int pedido) {
        auto f = std::make_unique<TFrmCadNFe>();
        f->show();
        f->NovaNota();
        f->EscolherPedido = [pedido] { return pedido; };
        f->btnImportar->click();
        return f;
    };
    DialogAnswerer r;
    auto primeira = importar(40);
    const int nota = primeira->CodigoNota();
    ASSERT_EQ(Valor("SELECT ID_PEDIDO FROM VENDAS WHERE CODIGO = :C", {{"C", nota}}).toInt(), 40);
    {
        auto segunda = importar(40);
        EXPECT_EQ(r.Ultimo().Texto,
                  QStringLiteral("Pedido 40 já foi importado na venda %1 e não pode ser importado novamente.").arg(nota));
        auto faturado = importar(41);
        EXPECT_EQ(r.Ultimo().Texto, "Pedido 41 não está em aberto e não pode ser importado.");
        EXPECT_EQ(Valor("SELECT COUNT(*) FROM VENDAS").toInt(), 1);
    }
    // another road (a counter sale, in its act) is refused by the database
    Exec("INSERT INTO VENDAS (CODIGO, EMPRESA, MODELO, TIPO_NF, STATUS, EMISSAO) VALUES (500, 1, '65', 'NFCE', 'ABERTO', "
         "CURRENT_DATE)");
    const TAtoEmCurso balcao = IniciarAtoSemDireito("VendaBalcao", 1, nullptr, 500);
    ASSERT_TRUE(balcao);
    EXPECT_EQ(MensagemDeErro([] { ConexaoPrincipal()->ExecSQL("UPDATE VENDAS SET ID_PEDIDO = 40 WHERE CODIGO = 500"); }),
              QStringLiteral("O pedido 40 já pertence à venda %1.").arg(nota));
    // the note given up lets it go
    primeira->close();
    Exec("DELETE FROM VENDAS_ITENS WHERE CODIGO = :C", {{"C", nota}});
    Exec("DELETE FROM VENDAS WHERE CODIGO = :C", {{"C", nota}});
    EXPECT_NO_THROW(ConexaoPrincipal()->ExecSQL("UPDATE VENDAS SET ID_PEDIDO = 40 WHERE CODIGO = 500"));
    EXPECT_EQ(Valor("SELECT ID_VENDA FROM PEDIDOS_DOCUMENTO WHERE ID_PEDIDO = 40").toInt(), 500);
}

// An order's lines name their products as the register reads a reference (case and spaces aside)
// and take the product's register as a typed line does; a line naming no product stops the import
// with nothing written.
TEST_F(CadNFe, ImportacaoDoPedidoAchaOsProdutosComoOCadastro)
{
    Exec("INSERT INTO CAD_PRODUTOS (CODIGO, EMPRESA, REFERENCIA, DESCRICAO, UNIDADE, PRC_VENDA, PRC_CUSTO, ESTOQUESALDO, "
         "ID_NCM, ALIQ_ICMS, ATIVO, CFOP_DENTRO_ESTADO) VALUES (70, 1, 'AB70', 'SUCO', 'CX', 8, 3, 9, '22021000', 0, 'SIM', 5405)");
    Exec("INSERT INTO PEDIDOS (CODIGO, EMPRESA, CLIENTE, FORMAPAGTO, DATA, SITUACAO, VLR_TOTAL) VALUES (70, 1, 7, 4, "
         "CURRENT_TIMESTAMP, 'ABERTO', 35)");
    Exec("INSERT INTO PEDIDOS_ITENS (CODIGO, EMPRESA, REFERENCIA, DESCRICAO, QTDE, VLR_UNIT) VALUES (70, 1, ' ab70 ', 'SUCO', 2, 9)");
    Exec("INSERT INTO PEDIDOS_ITENS (CODIGO, EMPRESA, REFERENCIA, DESCRICAO, QTDE, VLR_UNIT) VALUES (70, 1, '5000', 'REFRI', 1, 7)");
    Exec("INSERT INTO PEDIDOS (CODIGO, EMPRESA, CLIENTE, FORMAPAGTO, DATA, SITUACAO) VALUES (71, 1, 7, 4, CURRENT_TIMESTAMP, "
         "'ABERTO')");
    Exec("INSERT INTO PEDIDOS_ITENS (CODIGO, EMPRESA, REFERENCIA, DESCRICAO, QTDE, VLR_UNIT) VALUES (71, 1, '3100', 'AGUA', 1, 9)");
    Exec("INSERT INTO PEDIDOS_ITENS (CODIGO, EMPRESA, REFERENCIA, DESCRICAO, QTDE, VLR_UNIT) VALUES (71, 1, 'ZZ99', 'NADA', 1, 9)");
    const int notas = Valor("SELECT COUNT(*) FROM VENDAS").toInt();
    auto importar = [](int pedido) {
        auto f = std::make_unique<TFrmCadNFe>();
        f->show();
        f->NovaNota();
        f->EscolherPedido = [pedido] { return pedido; };
        f->btnImportar->click();
        return f;
    };
    DialogAnswerer r;
    r.Responder(true);
    auto f = importar(70);
    EXPECT_EQ(Valor("SELECT LIST(REFERENCIA_PRODUTO || ':' || ID_PRODUTO || ':' || TRIM(UND) || ':' || CFOP || ':' || NCM || ':' || "
                    "VLR_CUSTO_PRODUTO || ':' || VLR_TOTAL) FROM (SELECT * FROM VENDAS_ITENS WHERE CODIGO = :C ORDER BY ITEM)",
                    {{"C", f->CodigoNota()}})
                  .toString(),
              "ab70:70:CX:5405:22021000:3.0000:18.00,5000:4:UN:5102:22021000:1.0000:7.00");
    f.reset();
    const int comNota = Valor("SELECT COUNT(*) FROM VENDAS").toInt();
    ASSERT_EQ(comNota, notas + 1);
    auto recusada = importar(71);
    EXPECT_EQ(r.Ultimo().Texto, "Produto informado \"ZZ99\" não existe") << r.Ultimo().Texto.toStdString();
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM VENDAS").toInt(), comNota);
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM PEDIDOS_DOCUMENTO WHERE ID_PEDIDO = 71").toInt(), 0);
}

// An order turned into a note is one act: a process killed while its lines are written (at the
// first, a middle or the last line) leaves nothing committed, neither the note nor the order's
// holder, and the order is imported whole afterwards.
TEST_F(CadNFe, ImportacaoDoPedidoEUmaUnidade)
{
    Exec("INSERT INTO PEDIDOS (CODIGO, EMPRESA, CLIENTE, FORMAPAGTO, DATA, SITUACAO, VLR_TOTAL) VALUES (60, 1, 7, 4, "
         "CURRENT_TIMESTAMP, 'ABERTO', 47)");
    for (const char* linha : {"'3100', 'AGUA', 2, 9.50", "'5000', 'REFRI', 2, 7", "'3200', 'SUCO', 1, 14"})
        Exec(QStringLiteral("INSERT INTO PEDIDOS_ITENS (CODIGO, EMPRESA, REFERENCIA, DESCRICAO, QTDE, VLR_UNIT) VALUES (60, 1, %1)")
                 .arg(QString::fromLatin1(linha)));
    const int notas = Valor("SELECT COUNT(*) FROM VENDAS").toInt();
    const QString arquivo = Banco().Arquivo();
    // what another attachment sees committed: what a kill at this moment leaves
    auto comprometido = [&arquivo] {
        TCrvConexao c;
        caravo::test::AbrirComoOutroTerminal(c, arquivo);
        QSqlQuery q(c.Database());
        q.exec(QStringLiteral("SELECT (SELECT COUNT(*) FROM VENDAS WHERE ID_PEDIDO = 60), (SELECT COUNT(*) FROM VENDAS_ITENS I "
                              "JOIN VENDAS V ON V.CODIGO = I.CODIGO WHERE V.ID_PEDIDO = 60), (SELECT COUNT(*) FROM "
                              "PEDIDOS_DOCUMENTO WHERE ID_PEDIDO = 60) FROM RDB$DATABASE"));
        q.next();
        const QString r = QStringLiteral("%1 notes, %2 lines, %3 holders")
                              .arg(q.value(0).toInt())
                              .arg(q.value(1).toInt())
                              .arg(q.value(2).toInt());
        q.finish();
        c.Commit();
        c.Close();
        return r;
    };
    for (int morte : {1, 2, 3}) {
        SCOPED_TRACE("killed at line " + std::to_string(morte));
        auto f = std::make_unique<TFrmCadNFe>();
        f->show();
        f->NovaNota();
        f->EscolherPedido = [] { return 60; };
        const auto antes = f->QryVendaItem->BeforePost;
        int linha = 0;
        QString visto;
        f->QryVendaItem->BeforePost = [&](TCrvQuery& q) {
            antes(q);
            if (++linha == morte) {
                visto = comprometido();
                throw ECrvException(QStringLiteral("processo encerrado"));
            }
        };
        DialogAnswerer r;
        r.Responder(true);
        f->btnImportar->click();
        EXPECT_EQ(visto, "0 notes, 0 lines, 0 holders");
        EXPECT_EQ(comprometido(), "0 notes, 0 lines, 0 holders");
        EXPECT_EQ(Valor("SELECT COUNT(*) FROM VENDAS").toInt(), notas);
    }
    DialogAnswerer r;
    r.Responder(true);
    auto f = std::make_unique<TFrmCadNFe>();
    f->show();
    f->NovaNota();
    f->EscolherPedido = [] { return 60; };
    f->btnImportar->click();
    EXPECT_EQ(comprometido(), "1 notes, 3 lines, 1 holders") << r.Ultimo().Texto.toStdString();
    EXPECT_EQ(Valor("SELECT LIST(REFERENCIA_PRODUTO || ':' || VLR_TOTAL) FROM (SELECT * FROM VENDAS_ITENS WHERE CODIGO = :C "
                    "ORDER BY ITEM)",
                    {{"C", f->CodigoNota()}})
                  .toString(),
              "3100:19.00,5000:14.00,3200:14.00");
}

// An order's cancellation on another terminal, not yet committed, and its import here meet at the
// order's row: the import waits for it and then refuses the cancelled order; no note holds it.
TEST_F(CadNFe, ImportacaoEsperaOCancelamentoDoPedidoEmOutroTerminal)
{
    Exec("INSERT INTO PEDIDOS (CODIGO, EMPRESA, CLIENTE, FORMAPAGTO, DATA, SITUACAO, VLR_TOTAL) VALUES (42, 1, 7, 4, "
         "CURRENT_TIMESTAMP, 'ABERTO', 19)");
    Exec("INSERT INTO PEDIDOS_ITENS (CODIGO, EMPRESA, REFERENCIA, DESCRICAO, QTDE, VLR_UNIT) VALUES (42, 1, '3100', 'AGUA', 2, 9.50)");
    const int notas = Valor("SELECT COUNT(*) FROM VENDAS").toInt();
    const QString arquivo = Banco().Arquivo();
    std::atomic<bool> pronto{false};
    QThread* outro = QThread::create([&] {
        TCrvConexao c;
        caravo::test::AbrirComoOutroTerminal(c, arquivo);
        c.ExecSQL(QStringLiteral("UPDATE PEDIDOS SET SITUACAO = 'CANCELADO' WHERE CODIGO = 42 AND SITUACAO = 'ABERTO' AND NOT "
                                 "EXISTS (SELECT 1 FROM PEDIDOS_DOCUMENTO D WHERE D.ID_PEDIDO = 42)"));
        pronto = true;
        QThread::msleep(700);
        c.Commit();
        c.Close();
    });
    outro->start();
    while (!pronto)
        QThread::msleep(5);
    DialogAnswerer r;
    auto f = std::make_unique<TFrmCadNFe>();
    f->show();
    f->NovaNota();
    f->EscolherPedido = [] { return 42; };
    f->btnImportar->click();
    outro->wait();
    delete outro;
    EXPECT_EQ(r.Ultimo().Texto, QStringLiteral("Pedido 42 não está em aberto e não pode ser importado.")) << r.Ultimo().Texto.toStdString();
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM VENDAS WHERE ID_PEDIDO = 42").toInt(), 0);
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM PEDIDOS_DOCUMENTO WHERE ID_PEDIDO = 42").toInt(), 0);
    EXPECT_EQ(Valor("SELECT SITUACAO FROM PEDIDOS WHERE CODIGO = 42").toString(), "CANCELADO");
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM VENDAS").toInt(), notas);
}

} // namespace

// The CFOP table a new database gets: the official codes in force with their operation by their
// first digit (1 to 3 entries, 5 to 7 exits) and the official text; the rows the base schema
// already had stay as they were.
TEST_F(CadNFe, TabelaCFOPOficial)
{
    EXPECT_GE(Valor("SELECT COUNT(*) FROM CAD_CFOP").toInt(), 550);
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM CAD_CFOP WHERE (CODIGO < 4000 AND OPERACAO <> 'E') OR (CODIGO > 5000 AND "
                    "OPERACAO <> 'S') OR CODIGO < 1101 OR CODIGO > 7949 OR CODIGO BETWEEN 3950 AND 5100")
                  .toInt(),
              0);
    struct Caso { int codigo; const char* detalhe; };
    const Caso casos[] = {
        {1202, "Devolução de venda de mercadoria adquirida ou recebida de terceiros"},
        {2202, "Devolução de venda de mercadoria adquirida ou recebida de terceiros"},
        {1411, "Devolução de venda de mercadoria adquirida ou recebida de terceiros em operação com mercadoria sujeita ao "
               "regime de substituição tributária"},
        {5202, "Devolução de compra para comercialização"},
        {6202, "Devolução de compra para comercialização"},
        {5411, "Devolução de compra para comercialização em operação com mercadoria sujeita ao regime de substituição tributária"},
        {6108, "Venda de mercadoria adquirida ou recebida de terceiros, destinada a não contribuinte"},
        {5929, "Lançamento efetuado em decorrência de emissão de documento fiscal relativo a operação ou prestação também "
               "registrada em equipamento Emissor de Cupom Fiscal - ECF"},
        {3102, "Compra para comercialização"},
        {7102, "Venda de mercadoria adquirida ou recebida de terceiros"},
        {1949, "Outra entrada de mercadoria ou prestação de serviço não especificada"},
        {5949, "Outra saída de mercadoria ou prestação de serviço não especificado"},
    };
    for (const Caso& c : casos) {
        EXPECT_EQ(Valor("SELECT DETALHE FROM CAD_CFOP WHERE CODIGO = :C", {{"C", c.codigo}}).toString(), QString::fromUtf8(c.detalhe))
            << c.codigo;
        EXPECT_EQ(Valor("SELECT DESCRICAO FROM CAD_CFOP WHERE CODIGO = :C", {{"C", c.codigo}}).toString(),
                  QString::fromUtf8(c.detalhe).toUpper())
            << c.codigo;
    }
    // no code of a sale inside the state for goods under tax substitution paid before, outside it
    EXPECT_TRUE(Valor("SELECT CODIGO FROM CAD_CFOP WHERE CODIGO = 6405").isNull());
    // a database that had the code already keeps its row; the step runs again without a change
    const int antes = Valor("SELECT COUNT(*) FROM CAD_CFOP").toInt();
    Exec("UPDATE CAD_CFOP SET DESCRICAO = 'DEVOLUCAO DA LOJA' WHERE CODIGO = 1202");
    TSqlScript script(ConexaoPrincipal()->Database(), TModoScript::Estrito);
    EXPECT_TRUE(script.Executar(ScriptAtualizacaoSql(37)));
    EXPECT_EQ(Valor("SELECT DESCRICAO FROM CAD_CFOP WHERE CODIGO = 1202").toString(), "DEVOLUCAO DA LOJA");
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM CAD_CFOP").toInt(), antes);
    Exec("UPDATE CAD_CFOP SET DESCRICAO = UPPER(DETALHE) WHERE CODIGO = 1202");
}
