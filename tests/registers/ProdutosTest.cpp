#include "CadastroFixture.h"

#include "MarcaAto.h"

#include <QApplication>
#include <QComboBox>
#include <QCheckBox>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>
#include <QWheelEvent>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "App.SQL.h"
#include "Classe.Parametros.h"
#include "support/DialogAnswerer.h"
#include "support/GTestQt.h"
#include "support/TestEnv.h"
#include "support/ValorComoDono.h"
#include "support/VigiaModal.h"
#include "uCadGrupo.h"
#include "IDBEdit.h"
#include "uCadastroComum.h"
#include "uPesqProdutoAvancado.h"
#include "uProdutos.h"
#include "uTabelaPreco.h"

using caravo::test::DialogAnswerer;

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }
Currency M(const char* s) { return Currency::ParseXml(QString::fromLatin1(s)); }

TEST(CadeiaPreco, CasosDaCadeia)
{
    using F = void (TCadeiaPreco::*)();
    struct Caso { const char* nome; TCadeiaPreco antes; F passo; TCadeiaPreco depois; };
    const Caso casos[] = {
        {"compra: C de P e Mc", {M("10"), M("10"), M("0"), M("30"), M("0")}, &TCadeiaPreco::SairPrecoCompra,
         {M("10"), M("10"), M("11"), M("30"), M("0")}},
        {"% custo: C e depois V", {M("10"), M("10"), M("0"), M("30"), M("0")}, &TCadeiaPreco::SairMargemCusto,
         {M("10"), M("10"), M("11"), M("30"), M("14.3")}},
        {"venda: Ml na escala da coluna", {M("10"), M("10"), M("11"), M("30"), M("15")}, &TCadeiaPreco::SairPrecoVenda,
         {M("10"), M("10"), M("11"), M("36.36"), M("15")}},
        {"lucro com C 0 copia P", {M("10"), M("0"), M("0"), M("50"), M("0")}, &TCadeiaPreco::SairMargemLucro,
         {M("10"), M("0"), M("10"), M("50"), M("15")}},
        {"custo com P 0 mantém Mc", {M("0"), M("7"), M("20"), M("10"), M("0")}, &TCadeiaPreco::SairPrecoCusto,
         {M("0"), M("7"), M("20"), M("10"), M("22")}},
        {"custo: Mc de C e P", {M("8"), M("0"), M("10"), M("0"), M("0")}, &TCadeiaPreco::SairPrecoCusto,
         {M("8"), M("25"), M("10"), M("0"), M("10")}},
        {"custo abaixo da compra: Mc 0", {M("8"), M("5"), M("6"), M("0"), M("0")}, &TCadeiaPreco::SairPrecoCusto,
         {M("8"), M("0"), M("6"), M("0"), M("6")}},
        {"venda abaixo do custo: Ml 0", {M("10"), M("0"), M("11"), M("30"), M("9")}, &TCadeiaPreco::SairPrecoVenda,
         {M("10"), M("0"), M("11"), M("0"), M("9")}},
        {"empate no meio centavo sobe", {M("1"), M("0.5"), M("0"), M("0"), M("0")}, &TCadeiaPreco::SairPrecoCompra,
         {M("1"), M("0.5"), M("1.01"), M("0"), M("0")}},
        {"negativos zerados ao entrar", {M("-1"), M("-2"), M("-3"), M("-4"), M("-5")}, &TCadeiaPreco::ZerarNegativos,
         {M("0"), M("0"), M("0"), M("0"), M("0")}},
    };
    for (const Caso& c : casos) {
        TCadeiaPreco x = c.antes;
        (x.*c.passo)();
        EXPECT_EQ(x.P, c.depois.P) << c.nome;
        EXPECT_EQ(x.Mc, c.depois.Mc) << c.nome;
        EXPECT_EQ(x.C, c.depois.C) << c.nome;
        EXPECT_EQ(x.Ml, c.depois.Ml) << c.nome;
        EXPECT_EQ(x.V, c.depois.V) << c.nome;
    }
}

class Produtos : public caravo::test::TesteCadastro
{
protected:
    void SetUp() override
    {
        TesteCadastro::SetUp();
        Parametros->Alerta.EstoqueNegativo = "SIM";
        Exec("UPDATE OR INSERT INTO CAD_NCM (CODIGO, DESCRICAO, ATIVO) VALUES ('49019900', 'LIVROS', 'SIM') MATCHING (CODIGO)");
    }
    static int Produto(int empresa, const char* referencia, const char* descricao, const char* preco = "10",
                       const char* estoque = "1")
    {
        return caravo::test::ValorComoDono(BaseDados->DBConexao, "INSERT INTO CAD_PRODUTOS (EMPRESA, REFERENCIA, DESCRICAO, PRC_VENDA, ESTOQUESALDO, ATIVO) "
                     "VALUES (:E, :R, :D, :P, :S, 'SIM') RETURNING CODIGO",
                     {{"E", empresa}, {"R", referencia}, {"D", descricao}, {"P", preco}, {"S", estoque}})
            .toInt();
    }
    static void Barras(int produto, const char* codigo)
    {
        Exec("INSERT INTO CAD_PRODUTOS_CODBARRAS (ID_PRODUTO, COD_BARRAS) VALUES (:P, :C)", {{"P", produto}, {"C", codigo}});
    }
};

TEST_F(Produtos, NovoComPadroesETomaOCodigoComoReferencia)
{
    DialogAnswerer r;
    auto f = Abrir<TFrmProdutos>();
    Tecla(f.get(), Qt::Key_F2);
    ASSERT_TRUE(NaEdicao(f.get()));
    const QStringList esperado = {"REFERENCIA=<CODIGO-NOVO>", "UNIDADE=UN", "ATIVO=SIM", "BALANCA=NAO", "CFOP_DENTRO_ESTADO=5102",
                                  "CFOP_FORA_ESTADO=6102", "ID_CST_ORIGEM=0", "ID_CST_ICMS=10", "ID_CSOSN_ICMS=102",
                                  "ID_CST_IPI=99", "ID_CST_PIS=49", "ID_CST_COFINS=49", "INDESCALA=NAO", "EMPRESA=1"};
    for (const QString& par : esperado) {
        const QStringList p = par.split('=');
        EXPECT_EQ(Campo(f.get(), p[0].toLatin1().constData()), p[1]) << par.toStdString();
    }
    EXPECT_EQ(f->QryCadastro->FieldByName("DATA").AsDate(), QDate::currentDate());
    EXPECT_EQ(f->cbCSTICMS->Valor().toInt(), 10);
    Digitar(f->edtDescricao, "caneta do cadastro");
    // The price chain runs as the user leaves each edit.
    Digitar(f->edtPrecoCompra, "10");
    Digitar(f->edtMargemCusto, "10");
    Digitar(f->edtMargemLucro, "30");
    Focar(f->edtPrecoVenda);
    EXPECT_EQ(f->QryCadastro->FieldByName("PRC_CUSTO").AsCurrency(), M("11"));
    EXPECT_EQ(f->QryCadastro->FieldByName("PRC_VENDA").AsCurrency(), M("14.3"));
    f->btnSalvar->click();
    ASSERT_FALSE(NaEdicao(f.get())) << r.Ultimo().Texto.toStdString();
    const QVariant codigo = Valor("SELECT CODIGO FROM CAD_PRODUTOS WHERE DESCRICAO = 'CANETA DO CADASTRO'");
    EXPECT_EQ(Valor("SELECT REFERENCIA FROM CAD_PRODUTOS WHERE CODIGO = :C", {{"C", codigo}}).toString(), codigo.toString());
    // the time of the entry is kept beside its date
    EXPECT_FALSE(Valor("SELECT HORAS FROM CAD_PRODUTOS WHERE CODIGO = :C", {{"C", codigo}}).isNull());

    // A reference used by another product of the company stops the save and is cleared.
    Produto(1, "R-USADA", "OUTRO");
    Tecla(f.get(), Qt::Key_F2);
    Digitar(f->edtDescricao, "lapis");
    Digitar(f->edtReferencia, "r-usada");
    f->btnSalvar->click();
    EXPECT_TRUE(NaEdicao(f.get()));
    EXPECT_TRUE(r.Ultimo().Texto.startsWith(U("Está Referencia: R-USADA já está cadastrado\r\rCodigo: ")));
    EXPECT_TRUE(Campo(f.get(), "REFERENCIA").isEmpty());
    f->btnCancelar->click();
}

// A new product saved (F5) with everything but its name: refused with the message, nothing
// written and no code drawn; named, it saves.
TEST_F(Produtos, NovoSemDescricaoNaoGrava)
{
    DialogAnswerer r;
    auto f = Abrir<TFrmProdutos>();
    const int antes = Contar("SELECT COUNT(*) FROM CAD_PRODUTOS");
    // another test may have left a product of the same name
    const int ultimo = Contar("SELECT COALESCE(MAX(CODIGO), 0) FROM CAD_PRODUTOS");
    Tecla(f.get(), Qt::Key_F2);
    Digitar(f->edtPrecoVenda, "5");
    Tecla(f.get(), Qt::Key_F5);
    EXPECT_EQ(r.Ultimo().Texto, U("Informe o campo Descrição (nome do produto)"));
    EXPECT_TRUE(NaEdicao(f.get()));
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM CAD_PRODUTOS"), antes);
    EXPECT_EQ(Campo(f.get(), "REFERENCIA"), "<CODIGO-NOVO>");
    EXPECT_EQ(QApplication::focusWidget(), f->edtDescricao);
    Digitar(f->edtDescricao, "borracha");
    Tecla(f.get(), Qt::Key_F5);
    ASSERT_FALSE(NaEdicao(f.get())) << r.Ultimo().Texto.toStdString();
    const QVariant codigo = Valor("SELECT CODIGO FROM CAD_PRODUTOS WHERE DESCRICAO = 'BORRACHA' AND CODIGO > :U", {{"U", ultimo}});
    EXPECT_EQ(Valor("SELECT REFERENCIA FROM CAD_PRODUTOS WHERE CODIGO = :C", {{"C", codigo}}).toString(), codigo.toString());
}

// A price the field cannot hold (a fourth decimal, where the column keeps two) is refused by the
// field with a message, never stored as another value; a negative price is refused as the counter
// refuses it. Nothing is written until the price is one the product can have.
TEST_F(Produtos, PrecoQueOCampoNaoGuardaOuNegativoERecusado)
{
    DialogAnswerer r;
    auto f = Abrir<TFrmProdutos>();
    const int antes = Contar("SELECT COUNT(*) FROM CAD_PRODUTOS");
    Tecla(f.get(), Qt::Key_F2);
    Digitar(f->edtDescricao, "caderno");
    Digitar(f->edtNCM->Edit, "49019900");
    for (const auto& [preco, aviso] :
         {std::pair{"0,0001", "'0,0001' tem mais casas decimais do que as 2 que cabem no campo Preço de Venda."},
          std::pair{"-100000", "Produto: \"CADERNO\"\rO preço de venda não pode ser negativo."}}) {
        r.Limpar();
        Digitar(f->edtPrecoVenda, QString::fromUtf8(preco));
        Tecla(f.get(), Qt::Key_F5);
        EXPECT_EQ(r.Ultimo().Texto, QString::fromUtf8(aviso)) << preco;
        EXPECT_TRUE(NaEdicao(f.get())) << preco;
        EXPECT_EQ(Contar("SELECT COUNT(*) FROM CAD_PRODUTOS"), antes) << preco;
    }
    Digitar(f->edtPrecoVenda, "12,50");
    Tecla(f.get(), Qt::Key_F5);
    ASSERT_FALSE(NaEdicao(f.get())) << r.Ultimo().Texto.toStdString();
    EXPECT_EQ(M(Valor("SELECT PRC_VENDA FROM CAD_PRODUTOS WHERE DESCRICAO = 'CADERNO'").toString().toLatin1()), M("12.5"));
}

// A product without an NCM of the NCM table would be refused only at the counter: saving it
// (F5) says so and asks; "no" keeps the form on the NCM, "yes" saves it as it is. One from the
// table saves without a question.
TEST_F(Produtos, SemNCMAvisaAoGravar)
{
    DialogAnswerer r;
    auto f = Abrir<TFrmProdutos>();
    QStringList rotulos;
    for (const QLabel* l : f->findChildren<QLabel*>())
        rotulos << l->text();
    EXPECT_TRUE(rotulos.contains("Tabela NCM")) << rotulos.join('|').toStdString(); // the NCM look-up's caption
    struct Caso { const char* descricao; const char* ncm; const char* motivo; };
    const Caso casos[] = {
        {"agenda sem ncm", "", "O produto está sem código NCM."},
        {"agenda ncm fora", "12345678", "O código NCM \"12345678\" não está na tabela NCM."},
    };
    for (const Caso& c : casos) {
        const int antes = Contar("SELECT COUNT(*) FROM CAD_PRODUTOS");
        Tecla(f.get(), Qt::Key_F2);
        Digitar(f->edtDescricao, c.descricao);
        if (*c.ncm)
            Digitar(f->edtNCM->Edit, c.ncm);
        r.Limpar();
        r.Responder(false);
        Tecla(f.get(), Qt::Key_F5);
        ASSERT_EQ(r.Quantidade(), 1) << c.descricao;
        EXPECT_EQ(r.Ultimo().Titulo, U("NCM DO PRODUTO")) << c.descricao;
        EXPECT_TRUE(r.Ultimo().Texto.contains(U(c.motivo))) << r.Ultimo().Texto.toStdString();
        EXPECT_TRUE(r.Ultimo().Texto.contains(U("não poderá ser vendido no PDV"))) << c.descricao;
        EXPECT_TRUE(NaEdicao(f.get())) << c.descricao;
        EXPECT_EQ(Contar("SELECT COUNT(*) FROM CAD_PRODUTOS"), antes) << c.descricao;
        EXPECT_EQ(QApplication::focusWidget(), f->edtNCM->Edit) << c.descricao;
        r.Responder(true);
        Tecla(f.get(), Qt::Key_F5);
        ASSERT_FALSE(NaEdicao(f.get())) << r.Ultimo().Texto.toStdString();
        EXPECT_EQ(Contar(QStringLiteral("SELECT COUNT(*) FROM CAD_PRODUTOS WHERE DESCRICAO = '%1'").arg(U(c.descricao).toUpper())), 1);
    }
    Tecla(f.get(), Qt::Key_F2);
    Digitar(f->edtDescricao, "agenda com ncm");
    Digitar(f->edtNCM->Edit, "49019900");
    r.Limpar();
    Tecla(f.get(), Qt::Key_F5);
    ASSERT_FALSE(NaEdicao(f.get())) << r.Ultimo().Texto.toStdString();
    EXPECT_EQ(r.Quantidade(), 0) << r.Ultimo().Texto.toStdString();
    EXPECT_EQ(Valor("SELECT ID_NCM FROM CAD_PRODUTOS WHERE DESCRICAO = 'AGENDA COM NCM'").toString(), "49019900");
}

// A fuel's notes state the ANP's description beside the code (descANP, NF-e 4.00 schema): a code
// the shipped ANP table does not hold, typed without one, is refused with a message and nothing is
// written; a code whose description the table or a purchase holds takes it; a code with its
// description typed is saved with it.
TEST_F(Produtos, CodigoANPSemDescricaoRecusado)
{
    DialogAnswerer r;
    Exec("UPDATE OR INSERT INTO CAD_ANP (CODIGO, DESCRICAO) VALUES ('210203001', 'GLP') MATCHING (CODIGO)");
    auto f = Abrir<TFrmProdutos>();
    const int antes = Contar("SELECT COUNT(*) FROM CAD_PRODUTOS");
    Tecla(f.get(), Qt::Key_F2);
    Digitar(f->edtDescricao, "gasolina comum");
    Digitar(f->edtNCM->Edit, "49019900");
    Digitar(f->edtANP, "320101001"); // gasoline A: not among the shipped codes
    Tecla(f.get(), Qt::Key_F5);
    EXPECT_TRUE(r.Ultimo().Texto.contains(U("Informe a Descrição ANP do produto."))) << r.Ultimo().Texto.toStdString();
    EXPECT_TRUE(NaEdicao(f.get()));
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM CAD_PRODUTOS"), antes);
    EXPECT_EQ(QApplication::focusWidget(), f->edtDescANP);
    Digitar(f->edtDescANP, "gasolina a comum");
    r.Limpar();
    Tecla(f.get(), Qt::Key_F5);
    ASSERT_FALSE(NaEdicao(f.get())) << r.Ultimo().Texto.toStdString();
    EXPECT_EQ(Valor("SELECT DESCANP FROM CAD_PRODUTOS WHERE DESCRICAO = 'GASOLINA COMUM'").toString(), "GASOLINA A COMUM");

    Tecla(f.get(), Qt::Key_F2);
    Digitar(f->edtDescricao, "gas p13");
    Digitar(f->edtNCM->Edit, "49019900");
    Digitar(f->edtANP, "210203001");
    Digitar(f->edtUnidade, "KG");
    Digitar(f->findChild<QLineEdit*>("edtPGLP"), "100");
    r.Limpar();
    Tecla(f.get(), Qt::Key_F5);
    ASSERT_FALSE(NaEdicao(f.get())) << r.Ultimo().Texto.toStdString();
    EXPECT_EQ(Valor("SELECT DESCANP FROM CAD_PRODUTOS WHERE DESCRICAO = 'GAS P13'").toString(), "GLP");
}

// The gas (ANP 210203001) states the shares it is made of, summing 100 %: SEFAZ refuses its notes
// otherwise (rejection 855, NT 2016.002) and refuses the shares on another fuel (461). The product
// form refuses both with a message, writing nothing; shares summing 100 are saved.
TEST_F(Produtos, PercentuaisDoGLPSomam100)
{
    DialogAnswerer r;
    Exec("UPDATE OR INSERT INTO CAD_ANP (CODIGO, DESCRICAO) VALUES ('210203001', 'GLP') MATCHING (CODIGO)");
    auto f = Abrir<TFrmProdutos>();
    const int antes = Contar("SELECT COUNT(*) FROM CAD_PRODUTOS");
    const auto edt = [&](const char* nome) { return f->findChild<QLineEdit*>(QLatin1String(nome)); };
    Tecla(f.get(), Qt::Key_F2);
    Digitar(f->edtDescricao, "gas p13 misto");
    Digitar(f->edtNCM->Edit, "27111910");
    Digitar(f->edtANP, "210203001");
    Digitar(f->edtUnidade, "KG");
    Digitar(edt("edtPGLP"), "60");
    Digitar(edt("edtPGNN"), "30");
    Digitar(edt("edtPGNI"), "5");
    Tecla(f.get(), Qt::Key_F5);
    EXPECT_TRUE(r.Ultimo().Texto.contains(U("que somam 100%"))) << r.Ultimo().Texto.toStdString();
    EXPECT_TRUE(r.Ultimo().Texto.contains(U("95,0000"))) << r.Ultimo().Texto.toStdString();
    EXPECT_TRUE(NaEdicao(f.get()));
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM CAD_PRODUTOS"), antes);
    EXPECT_EQ(QApplication::focusWidget(), edt("edtPGLP"));
    Digitar(edt("edtPGNI"), "10");
    r.Limpar();
    Tecla(f.get(), Qt::Key_F5);
    ASSERT_FALSE(NaEdicao(f.get())) << r.Ultimo().Texto.toStdString();
    EXPECT_EQ(Valor("SELECT CAST(PGLP AS VARCHAR(20)) || '/' || CAST(PGNN AS VARCHAR(20)) || '/' || CAST(PGNI AS VARCHAR(20)) "
                    "FROM CAD_PRODUTOS WHERE DESCRICAO = 'GAS P13 MISTO'").toString(),
              "60.0000/30.0000/10.0000");

    // another fuel takes none
    Tecla(f.get(), Qt::Key_F2);
    Digitar(f->edtDescricao, "diesel s10");
    Digitar(f->edtNCM->Edit, "27101921");
    Digitar(f->edtANP, "820101034");
    Digitar(f->edtDescANP, "oleo diesel s10");
    Digitar(edt("edtPGLP"), "100");
    r.Limpar();
    Tecla(f.get(), Qt::Key_F5);
    EXPECT_TRUE(r.Ultimo().Texto.contains(U("são só do GLP"))) << r.Ultimo().Texto.toStdString();
    EXPECT_TRUE(NaEdicao(f.get()));
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM CAD_PRODUTOS WHERE DESCRICAO = 'DIESEL S10'"), 0);
}

// The gas (ANP 210203001) is taxed by the kilo: SEFAZ refuses a document of it whose uTrib is not
// "KG" (rejection 854, NT 2016.002, LA03), and the documents state the product's unit. The form
// refuses such a product with any other unit, new or edited, with a message and nothing written;
// "kg" as typed is the unit KG.
TEST_F(Produtos, GasLiquefeitoSoPorQuilo)
{
    DialogAnswerer r;
    Exec("UPDATE OR INSERT INTO CAD_ANP (CODIGO, DESCRICAO) VALUES ('210203001', 'GLP') MATCHING (CODIGO)");
    auto f = Abrir<TFrmProdutos>();
    const int antes = Contar("SELECT COUNT(*) FROM CAD_PRODUTOS");
    const auto recusado = [&](const char* caso) {
        SCOPED_TRACE(caso);
        EXPECT_TRUE(r.Ultimo().Texto.contains(U("a unidade do produto deve ser KG"))) << r.Ultimo().Texto.toStdString();
        EXPECT_TRUE(NaEdicao(f.get()));
        EXPECT_EQ(QApplication::focusWidget(), f->edtUnidade);
    };
    Tecla(f.get(), Qt::Key_F2);
    Digitar(f->edtDescricao, "gas p13");
    Digitar(f->edtNCM->Edit, "27111910");
    Digitar(f->edtANP, "210203001");
    Digitar(f->findChild<QLineEdit*>("edtPGLP"), "100");
    Tecla(f.get(), Qt::Key_F5);
    recusado("new, the default unit");
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM CAD_PRODUTOS"), antes);
    Digitar(f->edtUnidade, "BOT");
    r.Limpar();
    Tecla(f.get(), Qt::Key_F5);
    recusado("new, a bottle");
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM CAD_PRODUTOS"), antes);
    Digitar(f->edtUnidade, "kg");
    r.Limpar();
    Tecla(f.get(), Qt::Key_F5);
    ASSERT_FALSE(NaEdicao(f.get())) << r.Ultimo().Texto.toStdString();
    EXPECT_EQ(Valor("SELECT TRIM(UNIDADE) || ' ' || TRIM(ID_ANP) FROM CAD_PRODUTOS WHERE DESCRICAO = 'GAS P13'").toString(),
              "KG 210203001");

    // the saved gas edited to another unit
    Tecla(f.get(), Qt::Key_F3);
    ASSERT_TRUE(NaEdicao(f.get()));
    ASSERT_EQ(f->edtDescricao->text(), "GAS P13");
    Digitar(f->edtUnidade, "UN");
    r.Limpar();
    Tecla(f.get(), Qt::Key_F5);
    recusado("edited");
    EXPECT_EQ(Valor("SELECT TRIM(UNIDADE) FROM CAD_PRODUTOS WHERE DESCRICAO = 'GAS P13'").toString(), "KG");
}

// The list opens with the active rows (the first tab's), keeps them after a save, and F3 edits
// the selected one.
TEST_F(Produtos, ListaAbreComOsAtivosEF3EditaOSelecionado)
{
    DialogAnswerer r;
    const int inativo = Produto(1, "LISTA-2", "INATIVO");
    Exec("UPDATE CAD_PRODUTOS SET ATIVO = 'NAO' WHERE CODIGO = :C", {{"C", inativo}});
    const int ativo = Produto(1, "LISTA-1", "LISTADO");
    auto f = std::make_unique<TFrmProdutos>();
    MostrarAtiva(f.get());
    EXPECT_EQ(f->TabSet1->currentIndex(), 0);
    EXPECT_FALSE(f->QryCadastro->Locate("CODIGO", {inativo}));
    ASSERT_TRUE(f->QryCadastro->Locate("CODIGO", {ativo}));
    Tecla(f.get(), Qt::Key_F3);
    ASSERT_TRUE(NaEdicao(f.get())) << r.Ultimo().Texto.toStdString();
    EXPECT_EQ(Campo(f.get(), "DESCRICAO"), "LISTADO");
    f->btnCancelar->click();

    // a new product: saved, it is the list's current row and the others stay
    Tecla(f.get(), Qt::Key_F2);
    Digitar(f->edtDescricao, "novo da lista");
    Tecla(f.get(), Qt::Key_F5);
    ASSERT_FALSE(NaEdicao(f.get())) << r.Ultimo().Texto.toStdString();
    EXPECT_EQ(Campo(f.get(), "DESCRICAO"), "NOVO DA LISTA");
    EXPECT_TRUE(f->QryCadastro->Locate("CODIGO", {ativo}));
    Tecla(f.get(), Qt::Key_F3);
    EXPECT_TRUE(NaEdicao(f.get())) << r.Ultimo().Texto.toStdString();
    f->btnCancelar->click();
}

// The group register opened from the product form only to look leaves the product's group as it
// was; a row the person moves to there (Down in its search box) becomes the product's group.
TEST_F(Produtos, GrupoSoMudaPelaLinhaEscolhidaNoCadastroDeGrupos)
{
    DialogAnswerer r;
    for (const char* g : {"AAA BEBIDAS", "BBB DOCES", "CCC LIMPEZA"})
        Exec("INSERT INTO CAD_GRUPO (DESCRICAO, ATIVO) VALUES (:D, 'SIM')", {{"D", g}});
    const int doces = Valor("SELECT CODIGO FROM CAD_GRUPO WHERE DESCRICAO = 'BBB DOCES'").toInt();
    const int produto = Produto(1, "GRP-1", "BALA");
    Exec("UPDATE CAD_PRODUTOS SET GRUPO = :G WHERE CODIGO = :C", {{"G", doces}, {"C", produto}});
    auto f = std::make_unique<TFrmProdutos>();
    MostrarAtiva(f.get());
    ASSERT_TRUE(f->QryCadastro->Locate("CODIGO", {produto}));
    Tecla(f.get(), Qt::Key_F3);
    ASSERT_TRUE(NaEdicao(f.get())) << r.Ultimo().Texto.toStdString();

    int primeira = 0, escolhida = 0;
    {
        caravo::test::VigiaModal v;
        v.QuandoAbrir<TFrmCadGrupos>([&](TFrmCadGrupos* g) {
            primeira = g->QryCadastro->FieldByName("CODIGO").AsInteger();
            g->btnSair->click();
        });
        f->SpeedButton1->click();
    }
    ASSERT_NE(primeira, 0) << "the group register did not open";
    ASSERT_NE(primeira, doces);
    EXPECT_EQ(Campo(f.get(), "GRUPO").toInt(), doces);
    {
        caravo::test::VigiaModal v;
        v.QuandoAbrir<TFrmCadGrupos>([&](TFrmCadGrupos* g) {
            QTest::keyClick(g->EditPesq, Qt::Key_Down);
            escolhida = g->QryCadastro->FieldByName("CODIGO").AsInteger();
            g->btnSair->click();
        });
        f->SpeedButton1->click();
    }
    ASSERT_NE(escolhida, primeira);
    EXPECT_EQ(Campo(f.get(), "GRUPO").toInt(), escolhida);
    f->btnCancelar->click();
}

// The search box answers a reference or barcode typed whole with the products it names, at once;
// the rows that merely contain the text (description, reference, any barcode) follow when the
// box is still, the exact ones first. A text naming nothing exactly lists "contains" straight away.
TEST_F(Produtos, CaixaDePesquisaExataPrimeiroDepoisOQueContem)
{
    Exec("DELETE FROM CAD_PRODUTOS_CODBARRAS");
    Exec("DELETE FROM CAD_PRODUTOS");
    Produto(1, "123", "CANETA AZUL");
    const int lapis = Produto(1, "1234", "LAPIS 123");
    Barras(lapis, "7891000000017");
    Barras(lapis, "7891000000024");
    const int borracha = Produto(1, "X9", "BORRACHA");
    Barras(borracha, "7890000001230");
    Barras(borracha, "555");
    Produto(1, "555", "FITA");
    Produto(2, "123", "DE OUTRA EMPRESA");
    const int inativo = Produto(1, "777", "INATIVO");
    Exec("UPDATE CAD_PRODUTOS SET ATIVO = 'NAO' WHERE CODIGO = :C", {{"C", inativo}});

    DialogAnswerer r;
    auto f = Abrir<TFrmProdutos>();
    // the references of the rows in order ("|" after the exact ones), the others sorted
    auto referencias = [&](int exatas) {
        QStringList inicio, resto;
        TCrvQuery& q = *f->QryCadastro;
        for (q.First(); !q.Eof(); q.Next())
            (inicio.size() < exatas ? inicio : resto) << q.FieldByName("REFERENCIA").AsString();
        resto.sort();
        return (inicio + QStringList{"|"} + resto).join(',');
    };
    auto esperarPausa = [&] { QTRY_VERIFY_WITH_TIMEOUT(!f->TimerPesquisaCompleta->isActive(), 3000); };

    struct Caso { const char* texto; int exatas; const char* agora; const char* depois; };
    const Caso casos[] = {
        // the reference alone (not the other company's); then what contains it, by reference,
        // description or a barcode (that barcode's row only)
        {"123", 1, "123,|", "123,|,1234,1234,X9"},
        // a reference and another product's barcode; the barcode names its own row only
        {"555", 2, "555,X9,|", "555,X9,|"},
        {"7891000000024", 1, "1234,|", "1234,|"},
        // nothing named exactly: "contains" at once, nothing follows
        {"lapis", 0, "|,1234,1234", nullptr},
        // longer than any reference or barcode
        {"caneta azul de tinta permanente e ponta fina", 0, "|", nullptr},
    };
    for (const Caso& c : casos) {
        Digitar(f->EditPesq, QString::fromUtf8(c.texto));
        EXPECT_EQ(referencias(c.exatas), c.agora) << c.texto;
        EXPECT_EQ(f->TimerPesquisaCompleta->isActive(), c.depois != nullptr) << c.texto;
        if (c.depois) {
            esperarPausa();
            EXPECT_EQ(referencias(c.exatas), c.depois) << c.texto;
        }
    }

    // the active tab: an inactive product's reference names nothing
    f->TabSet1->setCurrentIndex(0);
    Digitar(f->EditPesq, "777");
    EXPECT_EQ(f->QryCadastro->RecordCount(), 0);
    f->TabSet1->setCurrentIndex(2);
    f->Pesquisar();
    EXPECT_EQ(referencias(1), "777,|");

    // the row chosen among the exact ones stays current when the rest arrives
    Digitar(f->EditPesq, "555");
    QTest::keyClick(f->EditPesq, Qt::Key_Down);
    esperarPausa();
    EXPECT_EQ(f->QryCadastro->RecNo(), 2);
    EXPECT_EQ(Campo(f.get(), "DESCRICAO"), "BORRACHA");

    // F3 right after the answer edits that product; the pause does not search under the edit
    Digitar(f->EditPesq, "1234");
    Tecla(f.get(), Qt::Key_F3);
    ASSERT_TRUE(NaEdicao(f.get())) << r.Ultimo().Texto.toStdString();
    QTest::qWait(f->TimerPesquisaCompleta->interval() + 100);
    EXPECT_EQ(f->QryCadastro->State(), TDataSetState::dsEdit);
    EXPECT_EQ(Campo(f.get(), "DESCRICAO"), "LAPIS 123");
    f->btnCancelar->click();
    EXPECT_EQ(r.Quantidade(), 0) << r.Ultimo().Texto.toStdString();

    // edited and saved within the pause: the rows still to come are listed all the same
    Digitar(f->EditPesq, "123");
    Tecla(f.get(), Qt::Key_F3);
    ASSERT_TRUE(NaEdicao(f.get()));
    EXPECT_EQ(Campo(f.get(), "DESCRICAO"), "CANETA AZUL");
    Tecla(f.get(), Qt::Key_F5);
    ASSERT_FALSE(NaEdicao(f.get())) << r.Ultimo().Texto.toStdString();
    EXPECT_EQ(referencias(1), "123,|,1234,1234,X9");
}

// A search gives the list its new rows in one go, once per statement it runs (an exact answer
// one, a text naming nothing exactly two): no empty model in between, laid out again. The
// barcodes, shown only with the product, are read once it is opened, not for the list.
TEST_F(Produtos, PesquisaAvisaAsGradesUmaVezPorConsulta)
{
    Exec("DELETE FROM CAD_PRODUTOS_CODBARRAS");
    Exec("DELETE FROM CAD_PRODUTOS");
    const int lapis = Produto(1, "1234", "LAPIS");
    Barras(lapis, "7891000000017");
    Produto(1, "99", "CANETA");

    DialogAnswerer r;
    auto f = Abrir<TFrmProdutos>();
    int produtos = 0, barras = 0;
    QObject::connect(f->QryCadastro, &QAbstractItemModel::modelReset, f.get(), [&] { ++produtos; });
    QObject::connect(f->QryCodBarras, &QAbstractItemModel::modelReset, f.get(), [&] { ++barras; });
    struct Caso { const char* texto; int consultas; const char* gtin; };
    for (const Caso& c : {Caso{"7891000000017", 1, "7891000000017"}, Caso{"LAPIS", 2, "7891000000017"}, Caso{"99", 1, ""}}) {
        const QString t = QString::fromLatin1(c.texto);
        Digitar(f->EditPesq, t.chopped(1));
        produtos = barras = 0;
        QTest::keyClicks(f->EditPesq, t.right(1)); // one keystroke, one search
        EXPECT_EQ(produtos, c.consultas) << c.texto;
        EXPECT_EQ(barras, 0) << c.texto;
        EXPECT_EQ(f->QryCadastro->RecordCount(), 1) << c.texto;
        Tecla(f.get(), Qt::Key_F3);
        ASSERT_TRUE(NaEdicao(f.get())) << c.texto;
        EXPECT_EQ(barras, 1) << c.texto;
        EXPECT_EQ(f->edtGTIN->text(), c.gtin) << c.texto;
        f->btnCancelar->click();
    }
    EXPECT_EQ(r.Quantidade(), 0) << r.Ultimo().Texto.toStdString();
}

// Scanned or typed one after another, the exact answers come from one statement kept prepared,
// which still sees another terminal's change of a product; the screen closed, the statement goes
// (it would hold the table against another terminal's schema update).
TEST_F(Produtos, PesquisaExataMantemSeuComandoAteATelaFechar)
{
    Exec("DELETE FROM CAD_PRODUTOS_CODBARRAS");
    Exec("DELETE FROM CAD_PRODUTOS");
    const int lapis = Produto(1, "1234", "LAPIS");
    Barras(lapis, "7891000000017");
    Produto(1, "99", "CANETA");
    auto outro = Banco().NovaConexao();
    const qint64 anexo = Valor("SELECT CURRENT_CONNECTION FROM RDB$DATABASE").toLongLong();
    // the program's statements of the exact search, as the server sees them
    auto comandos = [&] {
        QSqlQuery m(outro->Database());
        EXPECT_TRUE(m.exec(QString("SELECT COUNT(*) FROM MON$STATEMENTS WHERE MON$ATTACHMENT_ID = %1 "
                                   "AND MON$SQL_TEXT CONTAINING 'PRO.REFERENCIA = ?'")
                               .arg(anexo))
                    && m.next());
        return m.value(0).toInt();
    };

    DialogAnswerer r;
    auto f = Abrir<TFrmProdutos>();
    for (const char* t : {"7891000000017", "99", "1234"}) {
        Digitar(f->EditPesq, t);
        f->TimerPesquisaCompleta->stop(); // the rows merely containing it are another statement
        EXPECT_EQ(f->QryCadastro->RecordCount(), 1) << t;
    }
    EXPECT_EQ(comandos(), 1);
    caravo::test::ExecComoDono(*outro, "UPDATE CAD_PRODUTOS SET DESCRICAO = 'LAPIS DE COR' WHERE CODIGO = :C", {{"C", lapis}});
    Digitar(f->EditPesq, "7891000000017");
    f->TimerPesquisaCompleta->stop();
    EXPECT_EQ(Campo(f.get(), "DESCRICAO"), "LAPIS DE COR");
    EXPECT_EQ(comandos(), 1);
    f->close();
    EXPECT_EQ(comandos(), 0);
    EXPECT_EQ(r.Quantidade(), 0) << r.Ultimo().Texto.toStdString();
}

// What is typed on the form is kept: a GTIN becomes the product's first barcode (saved with F5
// from the edit itself, or replaced on leaving it), a money edit showing 0 is typed over, and the
// label flag is a check box.
TEST_F(Produtos, DigitadoNoFormularioFicaGravado)
{
    DialogAnswerer r;
    auto f = Abrir<TFrmProdutos>();
    auto barras = [&](int produto) {
        return Valor("SELECT LIST(COD_BARRAS, ',') FROM (SELECT COD_BARRAS FROM CAD_PRODUTOS_CODBARRAS WHERE ID_PRODUTO = :P "
                     "ORDER BY ID)", {{"P", produto}}).toString();
    };
    Tecla(f.get(), Qt::Key_F2);
    Digitar(f->edtDescricao, "caderno");
    Digitar(f->edtNCM->Edit, "49019900");
    Focar(f->edtGTIN);
    EXPECT_FALSE(f->edtGTIN->isReadOnly());
    QTest::keyClicks(f->edtGTIN, "7891234567895");
    // over the "0" each money edit shows on entering, not after it
    for (QLineEdit* e : {f->edtPrecoCompra, f->edtPrecoVenda}) {
        Focar(e);
        ASSERT_EQ(e->text(), "0");
        QTest::keyClicks(e, "12,50");
        EXPECT_EQ(e->text(), "12,50");
    }
    Focar(f->edtEstoque);
    QTest::keyClicks(f->edtEstoque, "3");
    EXPECT_EQ(f->edtEstoque->text(), "3");
    f->chkETQ->setChecked(true);
    Focar(f->edtGTIN);
    Tecla(f.get(), Qt::Key_F5);
    ASSERT_FALSE(NaEdicao(f.get())) << r.Ultimo().Texto.toStdString();
    const int produto = f->QryCadastro->FieldByName("CODIGO").AsInteger();
    EXPECT_EQ(barras(produto), "7891234567895");
    auto coluna = [&](const char* c) {
        return Valor(QString("SELECT %1 FROM CAD_PRODUTOS WHERE CODIGO = :P").arg(c), {{"P", produto}}).toString();
    };
    EXPECT_EQ(coluna("CODIGO_BARRA"), "7891234567895");
    EXPECT_EQ(coluna("ETQ"), "SIM");
    for (const char* c : {"PRC_COMPRAS", "PRC_VENDA"})
        EXPECT_EQ(M(coluna(c).toLatin1()), M("12.5")) << c;
    EXPECT_EQ(M(coluna("ESTOQUESALDO").toLatin1()), M("3"));

    // another GTIN replaces the first barcode as the edit is left; emptied, that barcode goes
    Tecla(f.get(), Qt::Key_F3);
    Digitar(f->edtGTIN, "7894900011517");
    Focar(f->edtDescricao);
    EXPECT_EQ(barras(produto), "7894900011517");
    Tecla(f.get(), Qt::Key_F5);
    EXPECT_EQ(f->edtGTIN->text(), "7894900011517");
    EXPECT_TRUE(f->edtGTIN->isReadOnly());
    Tecla(f.get(), Qt::Key_F3);
    Digitar(f->edtGTIN, "");
    Tecla(f.get(), Qt::Key_F5);
    EXPECT_EQ(barras(produto), "");
    EXPECT_EQ(r.Quantidade(), 0) << r.Ultimo().Texto.toStdString();
}

// The state's benefits a product carries are typed beside its ST margin and base reduction and kept:
// the ST base reduction (pRedBCST) and the share of its ICMS deferred (pDif, CST 51), which the
// documents state.
TEST_F(Produtos, ReducaoDaBaseSTEDiferimentoDigitadosFicamGravados)
{
    DialogAnswerer r;
    auto f = Abrir<TFrmProdutos>();
    Tecla(f.get(), Qt::Key_F2);
    Digitar(f->edtDescricao, "telha");
    Digitar(f->edtNCM->Edit, "68114000");
    auto* reducaoST = f->findChild<QLineEdit*>("edtREDBC_ICMSST");
    auto* diferimento = f->findChild<QLineEdit*>("edtPDIF_ICMS");
    ASSERT_TRUE(reducaoST && diferimento);
    f->PageDetalhes->setCurrentWidget(reducaoST->parentWidget());
    Digitar(reducaoST, "33,33");
    Digitar(diferimento, "100");
    Focar(f->edtDescricao);
    Tecla(f.get(), Qt::Key_F5);
    ASSERT_FALSE(NaEdicao(f.get())) << r.Ultimo().Texto.toStdString();
    const int produto = f->QryCadastro->FieldByName("CODIGO").AsInteger();
    const auto coluna = [&](const char* c) {
        return M(Valor(QString("SELECT %1 FROM CAD_PRODUTOS WHERE CODIGO = :P").arg(c), {{"P", produto}}).toString().toLatin1());
    };
    EXPECT_EQ(coluna("REDBC_ICMSST"), M("33.33"));
    EXPECT_EQ(coluna("PDIF_ICMS"), M("100"));
}

// A reference names one product of a company, also between terminals: the database refuses a
// second one, a save that meets another terminal's is told so, and a new product's code taken
// as its reference is checked like a typed one.
TEST_F(Produtos, ReferenciaUnicaNaEmpresa)
{
    const QString inserir = "INSERT INTO CAD_PRODUTOS (EMPRESA, REFERENCIA, DESCRICAO) VALUES (:E, :R, 'OUTRO TERMINAL')";
    auto outro = Banco().NovaConexao();
    caravo::test::ExecComoDono(*outro, inserir, {{"E", 1}, {"R", "UNICA"}});
    EXPECT_THROW(caravo::test::ExecComoDono(*outro, inserir, {{"E", 1}, {"R", "unica"}}), std::exception);
    caravo::test::ExecComoDono(*outro, inserir, {{"E", 2}, {"R", "UNICA"}});

    DialogAnswerer r;
    auto f = Abrir<TFrmProdutos>();
    Tecla(f.get(), Qt::Key_F2);
    Digitar(f->edtDescricao, "corrida");
    Digitar(f->edtReferencia, "corrida");
    // the other terminal writes the same reference after this one looked, and commits while
    // this one's row waits on it
    std::promise<void> escrito;
    std::thread terminal([&] {
        auto c = Banco().NovaConexao();
        const TMarcaAto ato(*c, QStringLiteral("Cadastro TFrmProdutos Incluir"), 1, 1); // that terminal's save
        c->StartTransaction();
        c->ExecSQL(inserir, {{"E", 1}, {"R", "CORRIDA"}});
        escrito.set_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        c->Commit();
    });
    escrito.get_future().wait();
    Tecla(f.get(), Qt::Key_F5);
    terminal.join();
    EXPECT_TRUE(NaEdicao(f.get()));
    EXPECT_EQ(r.Ultimo().Texto, U("Está Referencia: CORRIDA já está cadastrado em outro produto desta empresa.\r\r"
                                  "Informe outro Código Próprio."));
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM CAD_PRODUTOS WHERE REFERENCIA = 'CORRIDA'"), 1);

    // the code the new product would take is already another product's reference
    const QString gerador = Valor("SELECT TRIM(RDB$GENERATOR_NAME) FROM RDB$RELATION_FIELDS WHERE "
                                  "RDB$RELATION_NAME = 'CAD_PRODUTOS' AND RDB$FIELD_NAME = 'CODIGO'").toString();
    const int proximo = Valor(QString("SELECT GEN_ID(\"%1\", 0) + 1 FROM RDB$DATABASE").arg(gerador)).toInt();
    Exec("INSERT INTO CAD_PRODUTOS (CODIGO, EMPRESA, REFERENCIA, DESCRICAO) VALUES (:C, 1, :R, 'JA TEM A REFERENCIA')",
         {{"C", proximo + 100000}, {"R", QString::number(proximo)}});
    Digitar(f->edtReferencia, "");
    r.Limpar();
    Tecla(f.get(), Qt::Key_F5);
    EXPECT_TRUE(NaEdicao(f.get()));
    EXPECT_TRUE(r.Ultimo().Texto.startsWith(U("Está Referencia: %1 já está cadastrado").arg(proximo))) << r.Ultimo().Texto.toStdString();
    // saved again, it takes the next code
    Tecla(f.get(), Qt::Key_F5);
    ASSERT_FALSE(NaEdicao(f.get())) << r.Ultimo().Texto.toStdString();
    EXPECT_EQ(Campo(f.get(), "REFERENCIA"), Campo(f.get(), "CODIGO"));
    EXPECT_EQ(Campo(f.get(), "REFERENCIA"), QString::number(proximo + 1));
}

// Barcodes are typed in the grid: its cell editor keeps it shown; a new product's rows take its
// code when it is saved, an existing product's are written on leaving the grid; cancelling a new
// product leaves none behind.
TEST_F(Produtos, CodigoDeBarrasDigitadoNaGrade)
{
    DialogAnswerer r;
    auto f = Abrir<TFrmProdutos>();
    auto digitarNaGrade = [&](const char* codigo) {
        Focar(f->edtGTIN);
        ASSERT_TRUE(f->pnCodBarras->isVisible());
        Focar(f->DBGrid2);
        QTest::keyClick(f->DBGrid2, codigo[0]);
        QWidget* editor = QApplication::focusWidget();
        ASSERT_TRUE(editor && f->DBGrid2->isAncestorOf(editor));
        EXPECT_TRUE(f->pnCodBarras->isVisible());
        QTest::keyClicks(editor, codigo + 1);
        QTest::keyClick(editor, Qt::Key_Return);
        EXPECT_TRUE(f->pnCodBarras->isVisible());
    };
    auto barras = [&](int produto) {
        return Valor("SELECT LIST(COD_BARRAS, ',') FROM (SELECT COD_BARRAS FROM CAD_PRODUTOS_CODBARRAS WHERE ID_PRODUTO = :P "
                     "ORDER BY ID)", {{"P", produto}}).toString();
    };
    Tecla(f.get(), Qt::Key_F2);
    Digitar(f->edtDescricao, "agua mineral");
    Digitar(f->edtNCM->Edit, "49019900");
    digitarNaGrade("7891234567895");
    Tecla(f.get(), Qt::Key_F5);
    ASSERT_FALSE(NaEdicao(f.get())) << r.Ultimo().Texto.toStdString();
    const int produto = f->QryCadastro->FieldByName("CODIGO").AsInteger();
    EXPECT_EQ(barras(produto), "7891234567895");
    EXPECT_EQ(f->edtGTIN->text(), "7891234567895");

    // a second code for the saved product is written as the grid is left
    Tecla(f.get(), Qt::Key_F3);
    Focar(f->edtGTIN);
    Focar(f->DBGrid2);
    QTest::keyClick(f->DBGrid2, Qt::Key_Down); // below the last row: a new one
    QTest::keyClick(f->DBGrid2, '7');
    QTest::keyClicks(QApplication::focusWidget(), "894900011517");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    Focar(f->edtDescricao);
    EXPECT_FALSE(f->pnCodBarras->isVisible());
    EXPECT_EQ(barras(produto), "7891234567895,7894900011517");
    f->btnCancelar->click();

    // a new product cancelled takes its typed codes with it
    Tecla(f.get(), Qt::Key_F2);
    Digitar(f->edtDescricao, "desistido");
    digitarNaGrade("7896004000014");
    Focar(f->edtDescricao);
    Tecla(f.get(), Qt::Key_F4);
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM CAD_PRODUTOS_CODBARRAS WHERE ID_PRODUTO IS NULL OR COD_BARRAS = '7896004000014'"), 0);
    EXPECT_EQ(r.Quantidade(), 0) << r.Ultimo().Texto.toStdString();
}

TEST_F(Produtos, ImportacaoConfirmaOuCancela)
{
    Produto(1, "IMP-DUP", "EXISTENTE");
    Produto(2, "IMP-OUTRA", "DE OUTRA EMPRESA");
    DialogAnswerer r;
    // As purchase entry opens it: import panel, edit page, a row inserted and filled.
    auto importar = [&](const char* referencia) {
        auto f = std::make_unique<TFrmProdutos>();
        f->pnBotoesImportar->show();
        f->Panel2->hide();
        f->PagePrincipal->setCurrentWidget(f->TabCadastro);
        MostrarAtiva(f.get());
        f->QryCadastro->Open();
        f->QryCadastro->Insert();
        f->QryCadastro->FieldByName("REFERENCIA").SetAsString(referencia);
        f->QryCadastro->FieldByName("DESCRICAO").SetAsString("PARAFUSO");
        f->QryCadastro->FieldByName("CODIGO_BARRA").SetAsString("7891234567895");
        f->QryCadastro->FieldByName("PRC_VENDA").SetAsCurrency(M("12.5"));
        f->QryCadastro->FieldByName("MG_LUCRO").SetAsCurrency(M("25"));
        return f;
    };
    const int antes = Contar("SELECT COUNT(*) FROM CAD_PRODUTOS");
    {
        auto f = importar("IMP-DUP");
        Tecla(f.get(), Qt::Key_F5);
        EXPECT_EQ(f->ModalResult, QDialog::Rejected);
        EXPECT_TRUE(r.Ultimo().Texto.startsWith(U("Está Referencia: IMP-DUP já está cadastrado"))) << r.Ultimo().Texto.toStdString() << r.Quantidade();
        EXPECT_TRUE(Campo(f.get(), "REFERENCIA").isEmpty());
        Tecla(f.get(), Qt::Key_F4);
        EXPECT_EQ(f->ModalResult, QDialog::Rejected);
    }
    {
        auto f = importar("X");
        f->close(); // closing the window writes nothing either
        EXPECT_EQ(f->ModalResult, QDialog::Rejected);
    }
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM CAD_PRODUTOS"), antes);

    auto f = importar("IMP-OUTRA"); // used only in another company
    f->btnImpConfirmar->click();
    ASSERT_EQ(f->ModalResult, QDialog::Accepted) << r.Ultimo().Texto.toStdString();
    const int novo = Valor("SELECT CODIGO FROM CAD_PRODUTOS WHERE EMPRESA = 1 AND REFERENCIA = 'IMP-OUTRA'").toInt();
    EXPECT_EQ(ProdutoImpCodigo, novo);
    EXPECT_EQ(ProdutoImpReferencia, "IMP-OUTRA");
    EXPECT_EQ(ProdutoImpPrecoVenda, M("12.5"));
    EXPECT_EQ(ProdutoImpMargemLucro, M("25"));
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM CAD_PRODUTOS_CODBARRAS WHERE ID_PRODUTO = :P AND COD_BARRAS = '7891234567895'", {{"P", novo}}),
              1);
}

TEST_F(Produtos, FotoJPEGLigadaEMetaarquivoRecusado)
{
    const int codigo = Produto(1, "FOTO-1", "COM FOTO");
    const QString pasta = caravo::test::NovaPastaTemporaria("fotos");
    QImage img(40, 30, QImage::Format_RGB32);
    img.fill(Qt::red);
    ASSERT_TRUE(img.save(pasta + "/foto.jpg", "JPEG"));
    QFile emf(pasta + "/foto.emf");
    ASSERT_TRUE(emf.open(QIODevice::WriteOnly));
    emf.write("not a picture");
    emf.close();
    QString escolhido;
    TFrmProdutos::EscolherArquivoFoto = [&](QWidget*) { return escolhido; };
    DialogAnswerer r;
    auto f = Abrir<TFrmProdutos>();
    ASSERT_TRUE(f->QryCadastro->Locate("CODIGO", {codigo}));
    Tecla(f.get(), Qt::Key_F3);
    escolhido = pasta + "/foto.emf";
    f->SpeedButton6->click();
    EXPECT_TRUE(r.Ultimo().Texto.contains("foto.emf"));
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM CAD_PRODUTOS_FOTOS WHERE CODIGO = :C", {{"C", codigo}}), 0);
    escolhido = pasta + "/foto.jpg";
    f->SpeedButton6->click();
    EXPECT_EQ(Valor("SELECT FOTO_PATH FROM CAD_PRODUTOS_FOTOS WHERE CODIGO = :C", {{"C", codigo}}).toString(), escolhido);
    EXPECT_EQ(f->imgFoto->pixmap().size(), QSize(40, 30));
    f->SpeedButton7->click();
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM CAD_PRODUTOS_FOTOS WHERE CODIGO = :C", {{"C", codigo}}), 0);
    EXPECT_TRUE(f->imgFoto->pixmap().isNull());
    f->btnCancelar->click();
    TFrmProdutos::EscolherArquivoFoto = nullptr;
}

TEST_F(Produtos, PesquisaAvancada)
{
    Exec("DELETE FROM CAD_PRODUTOS_CODBARRAS");
    Exec("DELETE FROM CAD_PRODUTOS");
    const int caneta = Produto(1, "CAN-01", "CANETA AZUL", "2.5", "10");
    Produto(1, "CAN-02", "CANETA VERMELHA", "2.5", "0");
    Produto(1, "LAP-01", "LAPIS 50% OFF", "1", "5");
    Produto(1, "LAP-02", "LAPIS D'AGUA", "1", "5");
    Produto(2, "CAN-01", "CANETA DE OUTRA EMPRESA", "2.5", "10");
    Barras(caneta, "7890000000017");
    Barras(caneta, "7890000000024");
    DialogAnswerer r;
    TFrmPesqProdutoAvancado d;
    MostrarAtiva(&d);
    EXPECT_FALSE(d.QryPesquisa->Active()); // nothing until a criterion
    auto descricoes = [&] {
        QStringList l;
        for (d.QryPesquisa->First(); !d.QryPesquisa->Eof(); d.QryPesquisa->Next())
            l << d.QryPesquisa->FieldByName("DESCRICAO").AsString();
        return l;
    };
    Digitar(d.edtDescricao, "caneta");
    EXPECT_EQ(descricoes(), QStringList({"CANETA AZUL", "CANETA AZUL", "CANETA VERMELHA"})); // two barcodes, two rows
    Parametros->Alerta.EstoqueNegativo = "NAO";
    d.FiltrarProdutos();
    EXPECT_EQ(descricoes(), QStringList({"CANETA AZUL", "CANETA AZUL"}));
    Parametros->Alerta.EstoqueNegativo = "SIM";
    Digitar(d.edtCodBarras, "7890000000024");
    EXPECT_EQ(descricoes(), QStringList({"CANETA AZUL"}));
    Digitar(d.edtReferencia, "can-02");
    EXPECT_TRUE(descricoes().isEmpty()); // all criteria together
    d.edtCodBarras->clear();
    EXPECT_EQ(descricoes(), QStringList({"CANETA VERMELHA"}));
    d.edtReferencia->clear();
    // Quotes and % are text, found literally.
    Digitar(d.edtDescricao, "50%");
    EXPECT_EQ(descricoes(), QStringList({"LAPIS 50% OFF"}));
    Digitar(d.edtDescricao, "d'agua");
    EXPECT_EQ(descricoes(), QStringList({"LAPIS D'AGUA"}));
    Digitar(d.edtDescricao, "");
    Digitar(d.edtCod, QString::number(caneta));
    EXPECT_EQ(d.QryPesquisa->RecordCount(), 2);

    // Enter on the grid chooses; Esc leaves the results empty.
    Focar(d.DBGrid1);
    QTest::keyClick(d.DBGrid1, Qt::Key_Return);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.vDescricao, "CANETA AZUL");
    EXPECT_EQ(d.vReferencia, "CAN-01");
    EXPECT_EQ(d.vCodigo, caneta);
    TFrmPesqProdutoAvancado esc;
    MostrarAtiva(&esc);
    Focar(esc.edtDescricao);
    QTest::keyClick(esc.edtDescricao, Qt::Key_Escape);
    EXPECT_EQ(esc.result(), QDialog::Rejected);
    EXPECT_TRUE(esc.vDescricao.isEmpty());
    EXPECT_EQ(esc.vCodigo, 0);
}

TEST_F(Produtos, TabelaDePrecos)
{
    Exec("DELETE FROM CAD_PRODUTOS_CODBARRAS");
    Exec("DELETE FROM CAD_PRODUTOS");
    const int a = Produto(1, "TP-A", "PRODUTO A", "100");
    Produto(1, "TP-B", "PRODUTO B", "0");
    Produto(1, "TP-C", "PRODUTO C", "50");
    Produto(2, "TP-A", "MESMA REFERENCIA EM OUTRA EMPRESA", "70");
    DialogAnswerer r;
    auto f = Abrir<TFrmTabelaPreco>();
    auto precos = [&] {
        QStringList l;
        for (f->QryListaProduto->First(); !f->QryListaProduto->Eof(); f->QryListaProduto->Next())
            l << f->QryListaProduto->FieldByName("REFERENCIA").AsString() + "="
                     + f->QryListaProduto->FieldByName("PRC_VENDA").AsCurrency().ToXml(2);
        return l;
    };
    struct Caso { const char* tipo; QStringList esperado; };
    const Caso casos[] = {
        {"DESCONTO", {"TP-A=90.00", "TP-B=0.00", "TP-C=45.00"}},
        {"ACRECIMO", {"TP-A=110.00", "TP-B=0.00", "TP-C=55.00"}},
        {"NAO", {"TP-A=100.00", "TP-B=0.00", "TP-C=50.00"}},
    };
    for (const Caso& c : casos) {
        Tecla(f.get(), Qt::Key_F2);
        EXPECT_FALSE(f->btnRecalcular->isEnabled());
        Digitar(f->edtNome, QString("tabela ") + c.tipo);
        f->cbAjusteTipo->SelecionarValor(c.tipo);
        Digitar(f->edtAjusteValor, "10");
        Focar(f->JvDBGrid2); // entering the items box saves the table
        ASSERT_GT(f->QryCadastro->FieldByName("CODIGO").AsInteger(), 0);
        f->btnImportar->click();
        EXPECT_EQ(r.Ultimo().Texto, U("Importação concluida com sucesso")) << c.tipo;
        EXPECT_EQ(precos(), c.esperado) << c.tipo;
        EXPECT_TRUE(f->btnRecalcular->isEnabled());
        EXPECT_FALSE(f->QryCadastro->FieldByName("DATAREVISAO").IsNull());
        // generated, the screen is back on the list, resting on the new table: F2 begins the next
        EXPECT_EQ(f->PagePrincipal->currentWidget(), f->TabPesquisa) << c.tipo;
        EXPECT_EQ(f->QryCadastro->State(), TDataSetState::dsBrowse) << c.tipo;
        EXPECT_EQ(f->QryCadastro->FieldByName("NOME").AsString(), QString("TABELA ") + c.tipo);
    }
    EXPECT_EQ(Contar("SELECT COUNT(DISTINCT NOME) FROM TPRECO WHERE NOME IN ('TABELA DESCONTO', 'TABELA ACRECIMO', 'TABELA NAO')"), 3);

    // Recalculation: the new price with the adjustment; a reference gone gives 0.
    ASSERT_TRUE(f->QryCadastro->Locate("NOME", {"TABELA DESCONTO"}));
    Exec("UPDATE CAD_PRODUTOS SET PRC_VENDA = 200 WHERE CODIGO = :C", {{"C", a}});
    Exec("UPDATE CAD_PRODUTOS SET REFERENCIA = 'TP-C2' WHERE REFERENCIA = 'TP-C'");
    f->btnRecalcular->click();
    EXPECT_EQ(r.Ultimo().Texto, U("Recálculo de preços concluído com sucesso!"));
    EXPECT_EQ(precos(), QStringList({"TP-A=180.00", "TP-B=0.00", "TP-C=0.00"}));

    // A generation cancelled after its first item keeps it, logs and says so.
    r.Responder(true); // replace the items
    f->AposItem = [&](int n) {
        if (n == 1)
            f->btnCancelaProcesso->click();
    };
    f->btnImportar->click();
    f->AposItem = nullptr;
    EXPECT_EQ(r.Ultimo().Texto, U("Importação cancela pelo usuário"));
    EXPECT_EQ(precos().size(), 1);
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM USUARIOLOG WHERE ACAO LIKE '%cancelou a geração de Itens%'"), 1);
}

// A price a table's adjustment would carry past what money holds stops the generation with the
// reason, writes no item and says no success (+100000 % once stored another, smaller price).
TEST_F(Produtos, TabelaDePrecosForaDaFaixaRecusada)
{
    Exec("DELETE FROM CAD_PRODUTOS_CODBARRAS");
    Exec("DELETE FROM CAD_PRODUTOS");
    Produto(1, "TP-G", "PRODUTO CARO", "99999999999999.99");
    DialogAnswerer r;
    auto f = Abrir<TFrmTabelaPreco>();
    Tecla(f.get(), Qt::Key_F2);
    Digitar(f->edtNome, "tabela sem limite");
    f->cbAjusteTipo->SelecionarValor("ACRECIMO");
    Digitar(f->edtAjusteValor, "100000");
    Focar(f->JvDBGrid2);
    const int tabela = f->QryCadastro->FieldByName("CODIGO").AsInteger();
    ASSERT_GT(tabela, 0);
    r.Limpar();
    f->btnImportar->click();
    QStringList textos;
    for (const auto& d : r.Dialogos())
        textos << d.Texto;
    EXPECT_TRUE(textos.join('|').contains(U("passa do limite que o sistema guarda"))) << textos.join('|').toStdString();
    EXPECT_FALSE(textos.join('|').contains(U("sucesso"))) << textos.join('|').toStdString();
    EXPECT_EQ(Contar(QStringLiteral("SELECT COUNT(*) FROM TPRECO_REFERENCIAS WHERE CODIGO = %1").arg(tabela)), 0);
    EXPECT_TRUE(f->btnImportar->isEnabled());
}

// A table's adjustment no price can take is refused with a message where it is typed: a discount of
// 100 % or more (it once stored negative prices and said the recalculation succeeded), a negative
// percentage; an increase that carries a price past the product form's own bound stops the
// generation and writes no item.
TEST_F(Produtos, TabelaDePrecosReajusteQueOsPrecosNaoAceitam)
{
    Exec("DELETE FROM CAD_PRODUTOS_CODBARRAS");
    Exec("DELETE FROM CAD_PRODUTOS");
    Produto(1, "TP-R", "PRODUTO COMUM", "7.35");
    Produto(1, "TP-S", "PRODUTO CARO", "500500000");
    DialogAnswerer r;
    auto f = Abrir<TFrmTabelaPreco>();
    struct Caso { const char* tipo; const char* percentual; const char* mensagem; };
    const Caso casos[] = {
        {"DESCONTO", "150", "O desconto da tabela de preço deve ser menor que 100%: com 150,00% os preços ficariam zerados ou "
                            "negativos."},
        {"DESCONTO", "100", "O desconto da tabela de preço deve ser menor que 100%: com 100,00% os preços ficariam zerados ou "
                            "negativos."},
        {"ACRECIMO", "-5", "O percentual do reajuste não pode ser negativo: escolha \"Desconto\" para o reajuste contrário."},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.tipo) + " " + c.percentual);
        Tecla(f.get(), Qt::Key_F2);
        Digitar(f->edtNome, QString("tabela ") + c.tipo + c.percentual);
        f->cbAjusteTipo->SelecionarValor(c.tipo);
        Digitar(f->edtAjusteValor, c.percentual);
        r.Limpar();
        Focar(f->JvDBGrid2); // entering the items box saves the table
        ASSERT_GE(r.Quantidade(), 1);
        EXPECT_TRUE(r.Dialogos().first().Texto.endsWith(U(c.mensagem))) << r.Dialogos().first().Texto.toStdString();
        EXPECT_TRUE(NaEdicao(f.get()));
        r.Limpar();
        f->btnSalvar->click();
        EXPECT_TRUE(r.Ultimo().Texto.endsWith(U(c.mensagem))) << r.Ultimo().Texto.toStdString();
        EXPECT_EQ(Contar(QStringLiteral("SELECT COUNT(*) FROM TPRECO WHERE NOME = '%1'")
                             .arg(QString("TABELA ") + c.tipo + c.percentual)),
                  0);
        f->btnCancelar->click();
    }
    // 100 % more on 500.500.000,00 passes 999.999.999,99
    Tecla(f.get(), Qt::Key_F2);
    Digitar(f->edtNome, "tabela dobro");
    f->cbAjusteTipo->SelecionarValor("ACRECIMO");
    Digitar(f->edtAjusteValor, "100");
    Focar(f->JvDBGrid2);
    const int tabela = f->QryCadastro->FieldByName("CODIGO").AsInteger();
    ASSERT_GT(tabela, 0);
    r.Limpar();
    f->btnImportar->click();
    QStringList textos;
    for (const auto& d : r.Dialogos())
        textos << d.Texto;
    EXPECT_TRUE(textos.join('|').contains(U("levaria o preço do produto \"TP-S\" a R$ 1.001.000.000,00, acima de "
                                            "R$ 999.999.999,99")))
        << textos.join('|').toStdString();
    EXPECT_FALSE(textos.join('|').contains(U("sucesso"))) << textos.join('|').toStdString();
    EXPECT_EQ(Contar(QStringLiteral("SELECT COUNT(*) FROM TPRECO_REFERENCIAS WHERE CODIGO = %1").arg(tabela)), 0);
}

// The product form refuses a price whose multiples would not fit, naming the price and the bound.
TEST_F(Produtos, PrecoAcimaDoLimiteRecusado)
{
    struct Caso { QLineEdit* TFrmProdutos::*campo; const char* nome; };
    const Caso casos[] = {
        {&TFrmProdutos::edtPrecoVenda, "preço de venda"},
        {&TFrmProdutos::edtPrecoCompra, "preço de compra"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        DialogAnswerer r;
        auto f = Abrir<TFrmProdutos>();
        Tecla(f.get(), Qt::Key_F2);
        Digitar(f->edtDescricao, "produto caro demais");
        Digitar(f.get()->*c.campo, "1.000.000.000,00");
        const int antes = Contar("SELECT COUNT(*) FROM CAD_PRODUTOS");
        r.Limpar();
        f->btnSalvar->click();
        QStringList textos;
        for (const auto& d : r.Dialogos())
            textos << d.Texto;
        EXPECT_TRUE(textos.join('|').contains(QStringLiteral("O ") + U(c.nome) + U(" não pode passar de 999.999.999,99")))
            << textos.join('|').toStdString();
        EXPECT_EQ(Contar("SELECT COUNT(*) FROM CAD_PRODUTOS"), antes);
        EXPECT_TRUE(NaEdicao(f.get()));
        // the bound itself is taken
        Digitar(f.get()->*c.campo, "999.999.999,99");
        f->btnSalvar->click();
        EXPECT_EQ(Contar("SELECT COUNT(*) FROM CAD_PRODUTOS"), antes + 1);
    }
}

// Generating and recalculating a table are each one act: the database refusing one row midway
// leaves every item as it was, and no success is said. A recalculation says it recalculated.
TEST_F(Produtos, TabelaDePrecosUmaFalhaNoMeioDeixaComoEstava)
{
    Exec("DELETE FROM CAD_PRODUTOS_CODBARRAS");
    Exec("DELETE FROM CAD_PRODUTOS");
    const int a = Produto(1, "TP-A", "PRODUTO A", "100");
    const int b = Produto(1, "TP-B", "PRODUTO B", "20");
    const int c = Produto(1, "TP-C", "PRODUTO C", "50");
    DialogAnswerer r;
    auto f = Abrir<TFrmTabelaPreco>();
    auto itens = [&] {
        QStringList l;
        TQueryPtr q = CriarQuery();
        q->SetSQL("SELECT REFERENCIA, PRC_VENDA FROM TPRECO_REFERENCIAS WHERE CODIGO = :T ORDER BY REFERENCIA");
        q->ParamByName("T").SetAsInteger(f->QryCadastro->FieldByName("CODIGO").AsInteger());
        q->Open();
        for (; !q->Eof(); q->Next())
            l << q->Fields(0).AsString() + "=" + q->Fields(1).AsCurrency().ToXml(2);
        return l;
    };
    Tecla(f.get(), Qt::Key_F2);
    Digitar(f->edtNome, "tabela um ato");
    f->cbAjusteTipo->SelecionarValor("NAO");
    Focar(f->JvDBGrid2);
    ASSERT_GT(f->QryCadastro->FieldByName("CODIGO").AsInteger(), 0);
    f->btnImportar->click();
    const QStringList antes{"TP-A=100.00", "TP-B=20.00", "TP-C=50.00"};
    ASSERT_EQ(itens(), antes);

    f->btnRecalcular->click();
    EXPECT_EQ(r.Ultimo().Texto, U("Recálculo de preços concluído com sucesso!"));

    struct Caso
    {
        const char* nome;
        const char* evento; // the write the database refuses on the last reference
        std::function<void()> processo;
    };
    const Caso casos[] = {
        {"recalculation", "BEFORE UPDATE", [&] { f->btnRecalcular->click(); }},
        {"generation", "BEFORE INSERT", [&] {
             r.Responder(true); // "Há itens na grade... Deseja continuar?"
             f->btnImportar->click();
         }},
    };
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.nome);
        for (const auto& [codigo, preco] : {std::pair{a, "200"}, std::pair{b, "40"}, std::pair{c, "60"}})
            Exec("UPDATE CAD_PRODUTOS SET PRC_VENDA = :P WHERE CODIGO = :C", {{"P", preco}, {"C", codigo}});
        Exec(QStringLiteral("CREATE TRIGGER TPRECO_FALHA_TESTE FOR TPRECO_REFERENCIAS ACTIVE %1 POSITION 99 AS "
                            "BEGIN IF (NEW.REFERENCIA = 'TP-C') THEN NEW.PRC_VENDA = CAST('falha' AS INTEGER); END")
                 .arg(QString::fromLatin1(k.evento)));
        r.Limpar();
        k.processo();
        Exec("DROP TRIGGER TPRECO_FALHA_TESTE");
        EXPECT_EQ(itens(), antes);
        for (const auto& d : r.Dialogos())
            EXPECT_FALSE(d.Texto.contains(U("sucesso"))) << d.Texto.toStdString();
        EXPECT_TRUE(f->btnRecalcular->isEnabled());
        for (const auto& [codigo, preco] : {std::pair{a, "100"}, std::pair{b, "20"}, std::pair{c, "50"}})
            Exec("UPDATE CAD_PRODUTOS SET PRC_VENDA = :P WHERE CODIGO = :C", {{"P", preco}, {"C", codigo}});
    }
}

} // namespace

// The wheel over the form changes only the control that has the focus (a product's origin once
// changed as the wheel passed over it).
TEST_F(Produtos, RodaDoMouseSoMudaOControleComFoco)
{
    auto f = Abrir<TFrmProdutos>();
    Tecla(f.get(), Qt::Key_F2);
    Focar(f->edtDescricao);
    auto girar = [&] {
        const QPoint meio = f->cbOrigem->rect().center();
        QWheelEvent roda(meio, f->cbOrigem->mapToGlobal(meio), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                         Qt::NoScrollPhase, false);
        QApplication::sendEvent(f->cbOrigem, &roda);
    };
    const int antes = f->cbOrigem->currentIndex();
    girar();
    EXPECT_EQ(f->cbOrigem->currentIndex(), antes);
    EXPECT_EQ(Campo(f.get(), "ID_CST_ORIGEM"), "0");
    EXPECT_NE(f->cbOrigem->focusPolicy(), Qt::WheelFocus); // the wheel does not take the focus either
    Focar(f->cbOrigem);
    girar();
    EXPECT_NE(f->cbOrigem->currentIndex(), antes);
    f->btnCancelar->click();
}

// The ad rem rate of a fuel's monophasic ICMS retained before (CST 61; Conv. ICMS 199/2022) is
// typed beside its ANP code, as reais per kilogram or litre with four decimals, and saved so.
TEST_F(Produtos, AliquotaAdRemDoCombustivel)
{
    DialogAnswerer r;
    Exec("UPDATE OR INSERT INTO CAD_ANP (CODIGO, DESCRICAO) VALUES ('210203001', 'GLP') MATCHING (CODIGO)");
    auto f = Abrir<TFrmProdutos>();
    Tecla(f.get(), Qt::Key_F2);
    Digitar(f->edtDescricao, "gas p13 ad rem");
    Digitar(f->edtNCM->Edit, "27111910");
    Digitar(f->edtANP, "210203001");
    Digitar(f->edtUnidade, "KG");
    Digitar(f->findChild<QLineEdit*>("edtPGLP"), "100");
    Digitar(f->findChild<QLineEdit*>("edtADREM_ICMS"), "1,4139");
    Tecla(f.get(), Qt::Key_F5);
    ASSERT_FALSE(NaEdicao(f.get())) << r.Ultimo().Texto.toStdString();
    EXPECT_EQ(Valor("SELECT CAST(ADREM_ICMS AS VARCHAR(20)) FROM CAD_PRODUTOS WHERE DESCRICAO = 'GAS P13 AD REM'").toString(),
              "1.4139");
}
