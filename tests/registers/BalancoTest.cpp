#include "CadastroFixture.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTableView>
#include <memory>

#include "CatalogoAtos.h"
#include "support/DialogAnswerer.h"
#include "support/ValorComoDono.h"
#include "uBalancoEstoque.h"

using caravo::test::DialogAnswerer;

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

// The count's routines called directly run in the act their screen starts, on the terminal's
// connection.
bool Finalizar(TCrvConexao* c, int codigo)
{
    const TMarcaAto ato(*c, NomeDoAto(TAto::FinalizacaoBalanco), 1, 1);
    return FinalizarBalancoEstoque(c, codigo);
}
bool Estornar(TCrvConexao* c, int codigo)
{
    const TMarcaAto ato(*c, NomeDoAto(TAto::EstornoBalanco), 1, 1);
    return EstornarBalancoEstoque(c, codigo);
}
// Another terminal's sale or purchase moving a product's stock.
void MovimentoDeOutroTerminal(TCrvConexao& c, const char* sql, int produto)
{
    caravo::test::ExecComoDono(c, QString::fromLatin1(sql), {{"C", produto}});
}

class Balanco : public caravo::test::TesteCadastro
{
protected:
    void SetUp() override
    {
        TesteCadastro::SetUp();
        Exec("DELETE FROM BALANCO_ESTOQUE");
        Exec("DELETE FROM CAD_PRODUTOS_CODBARRAS");
        Exec("DELETE FROM CAD_PRODUTOS");
        caneta = Produto(1, "100", "CANETA AZUL", "10");
        lapis = Produto(1, "200", "LAPIS", "7");
        borracha = Produto(1, "300", "BORRACHA", "4");
        inativo = Produto(1, "400", "INATIVO", "2", "NAO");
        outra = Produto(2, "100", "CANETA DE OUTRA EMPRESA", "9");
        Exec("INSERT INTO CAD_PRODUTOS_CODBARRAS (ID_PRODUTO, COD_BARRAS) VALUES (:P, '7891001')", {{"P", caneta}});
        TFrmNovoBalanco::Executar = [this](TFrmNovoBalanco& d) {
            (tipo == "BASICO" ? d.rbBasico : d.rbCompleto)->setChecked(true);
            return true;
        };
        TFrmQtdBalancoEstoque::Executar = [this](TFrmQtdBalancoEstoque& d) {
            d.edtQtd->setText(quantidade);
            return !quantidade.isEmpty();
        };
    }
    void TearDown() override
    {
        TFrmNovoBalanco::Executar = nullptr;
        TFrmQtdBalancoEstoque::Executar = nullptr;
        TesteCadastro::TearDown();
    }
    static int Produto(int empresa, const char* ref, const char* descricao, const char* estoque, const char* ativo = "SIM")
    {
        return caravo::test::ValorComoDono(BaseDados->DBConexao, "INSERT INTO CAD_PRODUTOS (EMPRESA, REFERENCIA, DESCRICAO, ESTOQUESALDO, ATIVO) VALUES (:E, :R, :D, :S, :A) "
                     "RETURNING CODIGO",
                     {{"E", empresa}, {"R", ref}, {"D", descricao}, {"S", estoque}, {"A", ativo}})
            .toInt();
    }
    static QString Estoque(int produto)
    {
        return Currency::ParseXml(Valor("SELECT CAST(ESTOQUESALDO AS VARCHAR(30)) FROM CAD_PRODUTOS WHERE CODIGO = :C", {{"C", produto}})
                                      .toString())
            .ToXml(-1);
    }
    // Types a search and counts the product it finds first.
    void Lancar(TFrmBalancoEstoque* f, const QString& busca, const QString& qtd)
    {
        Digitar(f->edtPesquisa, busca);
        quantidade = qtd;
        QTest::keyClick(f->edtPesquisa, Qt::Key_Return);
    }
    std::unique_ptr<TFrmBalancoEstoque> AbrirComBalanco(const QString& t, DialogAnswerer& r)
    {
        tipo = t;
        auto f = std::make_unique<TFrmBalancoEstoque>();
        MostrarAtiva(f.get());
        r.Responder(true);
        f->btnNovo->click();
        EXPECT_TRUE(f->BalancoAberto);
        return f;
    }
    int caneta = 0, lapis = 0, borracha = 0, inativo = 0, outra = 0;
    QString tipo = "COMPLETO";
    QString quantidade;
};

TEST_F(Balanco, RecontagemSomaEPromptCanceladoLancaZero)
{
    DialogAnswerer r;
    auto f = AbrirComBalanco("BASICO", r);
    EXPECT_EQ(f->PageControl->currentWidget(), f->TabLancamento);
    Lancar(f.get(), "caneta", "5");
    Exec("UPDATE CAD_PRODUTOS SET ESTOQUESALDO = 99 WHERE CODIGO = :C", {{"C", caneta}});
    Lancar(f.get(), "caneta", "3");
    Lancar(f.get(), "lapis", ""); // prompt cancelled
    EXPECT_EQ(Valor("SELECT CAST(QTD_NOVO AS VARCHAR(30)) || '|' || CAST(QTD_ATUAL AS VARCHAR(30)) FROM BALANCO_ESTOQUE_ITENS "
                    "WHERE FK_PRODUTO = :P", {{"P", caneta}})
                  .toString(),
              "8.0000|10.0000");
    EXPECT_EQ(Valor("SELECT CAST(QTD_NOVO AS VARCHAR(30)) FROM BALANCO_ESTOQUE_ITENS WHERE FK_PRODUTO = :P", {{"P", lapis}}).toString(),
              "0.0000");
    EXPECT_EQ(f->QryBalancoIten->RecordCount(), 2);
    EXPECT_TRUE(f->edtPesquisa->text().isEmpty());

    // Searches: "3*789100" looks for 789100 by reference and barcode; words by description.
    Digitar(f->edtPesquisa, "3*7891001");
    EXPECT_EQ(f->QryPesqProd->RecordCount(), 1);
    EXPECT_EQ(f->QryPesqProd->FieldByName("CODIGO").AsInteger(), caneta);
    Digitar(f->edtPesquisa, "caneta");
    EXPECT_EQ(f->QryPesqProd->RecordCount(), 1); // only this company's
    Digitar(f->edtPesquisa, "inativo");
    EXPECT_EQ(f->QryPesqProd->RecordCount(), 0);
    Digitar(f->edtPesquisa, "o'brien%");
    EXPECT_EQ(f->QryPesqProd->RecordCount(), 0);
}

// A count the quantity window cannot take (negative, or not a number) is refused there with a
// message and the window stays; nothing is counted until a quantity is given or the window left.
TEST_F(Balanco, QuantidadeNegativaOuInvalidaRecusadaNaJanela)
{
    DialogAnswerer r;
    auto f = AbrirComBalanco("BASICO", r);
    QStringList avisos;
    TFrmQtdBalancoEstoque::Executar = [&](TFrmQtdBalancoEstoque& d) {
        d.show();
        for (const char* q : {"-100000", "abc"}) {
            r.Limpar();
            d.edtQtd->setText(QString::fromLatin1(q));
            QTest::keyClick(d.edtQtd, Qt::Key_Return);
            avisos << (d.isVisible() ? r.Ultimo().Texto : QStringLiteral("aceita"));
        }
        d.edtQtd->setText(QStringLiteral("0,5"));
        QTest::keyClick(d.edtQtd, Qt::Key_Return);
        return d.result() == QDialog::Accepted;
    };
    Digitar(f->edtPesquisa, "caneta");
    QTest::keyClick(f->edtPesquisa, Qt::Key_Return);
    ASSERT_EQ(avisos.size(), 2);
    EXPECT_TRUE(avisos[0].endsWith("A quantidade contada não pode ser negativa.")) << avisos[0].toStdString();
    EXPECT_TRUE(avisos[1].endsWith("O valor 'abc' digitado no campo Quantidade não é um número válido.")) << avisos[1].toStdString();
    EXPECT_EQ(Valor("SELECT CAST(QTD_NOVO AS VARCHAR(30)) FROM BALANCO_ESTOQUE_ITENS WHERE FK_PRODUTO = :P", {{"P", caneta}})
                  .toString(),
              "0.5000");
}

TEST_F(Balanco, FinalizarBasicoECompletoEEstornarDepoisDeUmaVenda)
{
    DialogAnswerer r;
    {
        auto f = AbrirComBalanco("BASICO", r);
        Lancar(f.get(), "caneta", "6");
        r.Responder(true);
        f->btnFinalizar->click();
        EXPECT_FALSE(f->BalancoAberto);
        EXPECT_EQ(Estoque(caneta), "6");
        EXPECT_EQ(Estoque(lapis), "7"); // not counted: kept
        f->btnExcluir->click();
        EXPECT_EQ(r.Ultimo().Texto, U("\rNão pode excluir balanço já finalizado"));
    }
    auto f = AbrirComBalanco("COMPLETO", r);
    Lancar(f.get(), "lapis", "2,5");
    // Refused while a count is open.
    for (QPushButton* b : {f->btnNovo, f->btnProcurar}) {
        b->click();
        EXPECT_EQ(r.Ultimo().Texto, U("\rJá tem um balanço em andamento Maria"));
    }
    f->btnEstornar->click();
    EXPECT_EQ(r.Ultimo().Texto, U("\rSó e possilvel Estornar Balanço FECHADO! "));
    r.Responder(true);
    f->btnFinalizar->click();
    EXPECT_EQ(Estoque(lapis), "2.5");
    EXPECT_EQ(Estoque(caneta), "0");   // uncounted active products of the company: zero
    EXPECT_EQ(Estoque(borracha), "0");
    EXPECT_EQ(Estoque(inativo), "2");  // inactive: kept
    EXPECT_EQ(Estoque(outra), "9");    // another company: kept

    // A sale after the count stays after the reversal.
    Exec("UPDATE CAD_PRODUTOS SET ESTOQUESALDO = ESTOQUESALDO - 1 WHERE CODIGO = :C", {{"C", lapis}});
    r.Responder(true);
    f->btnEstornar->click();
    EXPECT_TRUE(f->BalancoAberto);
    EXPECT_EQ(Estoque(lapis), "6");    // 7 before the count, less the sale
    EXPECT_EQ(Estoque(caneta), "6");
    EXPECT_EQ(Estoque(borracha), "4");
    const int excluido = f->IDBalanco;
    ASSERT_GT(Contar(QStringLiteral("SELECT COUNT(*) FROM BALANCO_ESTOQUE_ITENS WHERE FK_BALANCO = %1").arg(excluido)), 0);
    r.Responder(true);
    f->btnExcluir->click();
    EXPECT_EQ(Contar(QStringLiteral("SELECT COUNT(*) FROM BALANCO_ESTOQUE_ITENS WHERE FK_BALANCO = %1").arg(excluido)), 0);
    EXPECT_FALSE(f->BalancoAberto);
    r.Limpar();
    // No open count now: Finalizar refuses.
    f->btnFinalizar->click();
    EXPECT_EQ(r.Ultimo().Texto, U("\rNão existe balanço em aberto para finalizar! "));
}

TEST_F(Balanco, ItemGuardaOsPrecosDoMomentoDaContagem)
{
    DialogAnswerer r;
    Exec("UPDATE CAD_PRODUTOS SET PRC_CUSTO = 2.5, PRC_VENDA = 4.9 WHERE CODIGO = :C", {{"C", caneta}});
    Exec("UPDATE CAD_PRODUTOS SET PRC_CUSTO = -1, PRC_VENDA = 3 WHERE CODIGO = :C", {{"C", lapis}});
    auto f = AbrirComBalanco("COMPLETO", r);
    Lancar(f.get(), "caneta", "5");
    r.Responder(true);
    f->btnFinalizar->click(); // lapis and borracha enter as zero, with their prices of now
    Exec("UPDATE CAD_PRODUTOS SET PRC_CUSTO = 99, PRC_VENDA = 199");
    const auto valores = [](int produto) {
        return Valor("SELECT CAST(VLR_CUSTO AS VARCHAR(20)) || '|' || CAST(VLR_VENDA AS VARCHAR(20)) FROM VIEW_BALANCO_ESTOQUE "
                     "WHERE FK_PRODUTO = :P", {{"P", produto}})
            .toString();
    };
    EXPECT_EQ(valores(caneta), "2.5000|4.90");
    EXPECT_EQ(valores(lapis), "0.0000|3.00"); // a cost not above 0 counts as 0
    EXPECT_EQ(valores(borracha), "0.0000|0.00");
    // the closed count shows them, not today's
    f->QryBalancoIten->Close();
    f->QryBalancoIten->Open();
    QAbstractItemModel* m = f->GridConsulta->model();
    QStringList linhas;
    for (int l = 0; l < m->rowCount(); ++l) {
        QStringList celulas;
        for (int c = 0; c < m->columnCount(); ++c)
            if (!f->GridConsulta->isColumnHidden(c))
                celulas << m->headerData(c, Qt::Horizontal).toString() + "=" + m->index(l, c).data().toString();
        linhas << celulas.join("|");
    }
    const QString grade = linhas.join("\n");
    EXPECT_TRUE(grade.contains("Produto=CANETA") || grade.contains("Produto=Caneta")) << grade.toStdString();
    for (const char* preco : {"Preço Custo=2,50|Preço Venda=4,90", "Preço Custo=0,00|Preço Venda=3,00"})
        EXPECT_TRUE(grade.contains(QString::fromUtf8(preco))) << preco << "\n" << grade.toStdString();
    EXPECT_FALSE(grade.contains("199")) << grade.toStdString();
}

// The screen lists the companies: a count of the company picked (not the session's) is that
// company's act, and moves only its products' stock.
TEST_F(Balanco, BalancoDaEmpresaEscolhida)
{
    Exec("UPDATE OR INSERT INTO CONFIG_EMPRESAS (EMPRESA, RAZAO_SOCIAL, NOME_FANTASIA) VALUES (2, 'LOJA DOIS', 'LOJA DOIS') "
         "MATCHING (EMPRESA)");
    DialogAnswerer r;
    tipo = "BASICO";
    auto f = std::make_unique<TFrmBalancoEstoque>();
    MostrarAtiva(f.get());
    const int i = f->cbFilial->findData(2);
    ASSERT_GE(i, 0);
    f->cbFilial->setCurrentIndex(i);
    r.Responder(true);
    f->btnNovo->click();
    ASSERT_TRUE(f->BalancoAberto);
    Lancar(f.get(), "caneta", "4");
    r.Responder(true);
    f->btnFinalizar->click();
    EXPECT_FALSE(f->BalancoAberto) << r.Ultimo().Texto.toStdString();
    EXPECT_EQ(Estoque(outra), "4");
    EXPECT_EQ(Estoque(caneta), "10"); // company 1's: kept
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM BALANCO_ESTOQUE WHERE FK_EMPRESA = 2 AND STATUS = 'FECHADO'"), 1);
}

// The companies offered are only those where the user holds the screen: another company's
// counts are neither offered nor shown.
TEST_F(Balanco, SoEmpresasOndeOUsuarioTemATela)
{
    Exec("UPDATE OR INSERT INTO CONFIG_EMPRESAS (EMPRESA, RAZAO_SOCIAL, NOME_FANTASIA) VALUES (3, 'LOJA TRES', 'LOJA TRES') "
         "MATCHING (EMPRESA)");
    Exec("DELETE FROM PERMISSAO_USUARIO WHERE IDUSUARIO = 1 AND IDEMPRESA = 3");
    DialogAnswerer r;
    const auto oferecida = [] {
        auto f = std::make_unique<TFrmBalancoEstoque>();
        return f->cbFilial->findData(3) >= 0;
    };
    EXPECT_FALSE(oferecida());
    Exec("INSERT INTO PERMISSAO_USUARIO (IDFORMULARIO, IDUSUARIO, IDEMPRESA, PERMISSAO_VISUALIZAR, PERMISSAO_INCLUIR, "
         "PERMISSAO_EDITAR, PERMISSAO_EXCLUIR) SELECT IDFORMULARIO, 1, 3, 'SIM', 'SIM', 'SIM', 'SIM' FROM FORMULARIO "
         "WHERE UPPER(NOME_FORMULARIO) = 'TFRMBALANCOESTOQUE'");
    EXPECT_TRUE(oferecida());
    Exec("DELETE FROM PERMISSAO_USUARIO WHERE IDUSUARIO = 1 AND IDEMPRESA = 3");
}

TEST_F(Balanco, SegundaConexaoNaoRepeteFinalizarNemEstornar)
{
    DialogAnswerer r;
    auto f = AbrirComBalanco("BASICO", r);
    Lancar(f.get(), "lapis", "3");
    const int codigo = f->IDBalanco;
    ASSERT_TRUE(Finalizar(&Con(), codigo));
    EXPECT_FALSE(Finalizar(&Con(), codigo));
    EXPECT_EQ(Estoque(lapis), "3");
    auto outra = Banco().NovaConexao();
    EXPECT_TRUE(Estornar(&Con(), codigo));
    EXPECT_FALSE(Estornar(outra.get(), codigo));
    EXPECT_EQ(Estoque(lapis), "7");

    // The screen still shows the count open while another terminal finalises it: refused, said.
    ASSERT_TRUE(f->BalancoAberto);
    ASSERT_TRUE(Finalizar(outra.get(), codigo));
    r.Responder(true);
    f->btnFinalizar->click();
    EXPECT_EQ(r.Ultimo().Texto, U("\rEste balanço foi alterado em outro terminal e não foi atualizado.\rA tela será recarregada."));
    EXPECT_EQ(Estoque(lapis), "3");
}

// What was counted holds as of the moment of counting: another terminal's sale and a purchase
// after it stay in the stock, and the screen shows the stock the count was taken against.
TEST_F(Balanco, MovimentosDepoisDaContagemFicamNoEstoque)
{
    DialogAnswerer r;
    auto outro = Banco().NovaConexao();
    auto f = AbrirComBalanco("BASICO", r);
    Lancar(f.get(), "caneta", "10"); // stock 10, counted 10
    // the borracha found while its stock was 4, one sold before its count was typed: 3 on the shelf
    Digitar(f->edtPesquisa, "borracha");
    MovimentoDeOutroTerminal(*outro, "UPDATE CAD_PRODUTOS SET ESTOQUESALDO = ESTOQUESALDO - 1 WHERE CODIGO = :C", borracha);
    quantidade = "3";
    QTest::keyClick(f->edtPesquisa, Qt::Key_Return);
    Lancar(f.get(), "lapis", "5"); // stock 7, two missing
    MovimentoDeOutroTerminal(*outro, "UPDATE CAD_PRODUTOS SET ESTOQUESALDO = ESTOQUESALDO - 2 WHERE CODIGO = :C", caneta);
    MovimentoDeOutroTerminal(*outro, "UPDATE CAD_PRODUTOS SET ESTOQUESALDO = ESTOQUESALDO + 12 WHERE CODIGO = :C", lapis);
    r.Responder(true);
    f->btnFinalizar->click();
    ASSERT_FALSE(f->BalancoAberto) << r.Ultimo().Texto.toStdString();
    EXPECT_EQ(Estoque(caneta), "8");
    EXPECT_EQ(Estoque(lapis), "17");
    EXPECT_EQ(Estoque(borracha), "3");

    QAbstractItemModel* m = f->GridConsulta->model();
    QStringList grade;
    for (int l = 0; l < m->rowCount(); ++l) {
        QStringList celulas;
        for (int c = 0; c < m->columnCount(); ++c)
            if (!f->GridConsulta->isColumnHidden(c))
                celulas << m->headerData(c, Qt::Horizontal).toString() + "=" + m->index(l, c).data().toString();
        grade << celulas.join("|");
    }
    const auto linha = [&](const char* produto) { return grade.filter(QString("Produto=") + produto).value(0); };
    for (const auto& [produto, esperado] : {std::pair{"CANETA AZUL", "Estoque=10|Contagem=10|Diferença=0"},
                                            std::pair{"LAPIS", "Estoque=7|Contagem=5|Diferença=-2"}}) {
        QString l = linha(produto);
        l.replace(QRegularExpression(",0+(?=\\||$)"), QString());
        EXPECT_TRUE(l.contains(QString::fromUtf8(esperado))) << l.toStdString();
    }
    EXPECT_TRUE(linha("CANETA AZUL").contains(QRegularExpression("Estoque Atual=8(,0+)?$"))) << linha("CANETA AZUL").toStdString();
    EXPECT_TRUE(linha("LAPIS").contains(QRegularExpression("Estoque Atual=17(,0+)?$"))) << linha("LAPIS").toStdString();

    // the reversal takes back just the count's change
    r.Responder(true);
    f->btnEstornar->click();
    EXPECT_EQ(Estoque(caneta), "8");
    EXPECT_EQ(Estoque(lapis), "19");
}

// A purchase on another terminal while the count is on screen: the screen shows the stock now
// as soon as it is seen again (its window activated, its tab chosen), with what moved since the
// count, and finalising says what it did with each product.
TEST_F(Balanco, EstoqueAtualRelidoEResultadoExplicado)
{
    DialogAnswerer r;
    Exec("UPDATE CAD_PRODUTOS SET ESTOQUESALDO = 20 WHERE CODIGO = :C", {{"C", lapis}});
    auto outro = Banco().NovaConexao();
    auto f = AbrirComBalanco("BASICO", r);
    Lancar(f.get(), "lapis", "18");
    const auto linhaLapis = [&](QTableView* g) {
        QAbstractItemModel* m = g->model();
        for (int l = 0; l < m->rowCount(); ++l) {
            QStringList celulas;
            for (int c = 0; c < m->columnCount(); ++c)
                if (!g->isColumnHidden(c))
                    celulas << m->headerData(c, Qt::Horizontal).toString() + "=" + m->index(l, c).data().toString();
            QString t = celulas.join("|");
            t.replace(QRegularExpression(",0+(?=\\||$)"), QString());
            if (t.contains("Produto=LAPIS"))
                return t;
        }
        return QString();
    };
    EXPECT_TRUE(linhaLapis(f->GridItens).endsWith(U("Movimentado desde a contagem=0|Estoque Atual=20"))) << linhaLapis(f->GridItens).toStdString();
    // the purchase on the other terminal; then a dialog over the screen closes
    MovimentoDeOutroTerminal(*outro, "UPDATE CAD_PRODUTOS SET ESTOQUESALDO = ESTOQUESALDO + 8 WHERE CODIGO = :C", lapis);
    {
        QWidget dialogo;
        dialogo.show();
        QApplication::setActiveWindow(&dialogo);
    }
    QApplication::setActiveWindow(f.get());
    EXPECT_TRUE(linhaLapis(f->GridItens).endsWith(U("Estoque=20|Contagem=18|Diferença=-2")) ||
                linhaLapis(f->GridItens).contains(U("Estoque=20|Contagem=18|Diferença=-2")))
        << linhaLapis(f->GridItens).toStdString();
    EXPECT_TRUE(linhaLapis(f->GridItens).endsWith(U("Movimentado desde a contagem=8|Estoque Atual=28"))) << linhaLapis(f->GridItens).toStdString();
    // a sale, then the screen's tab chosen again
    MovimentoDeOutroTerminal(*outro, "UPDATE CAD_PRODUTOS SET ESTOQUESALDO = ESTOQUESALDO - 1 WHERE CODIGO = :C", lapis);
    f->hide();
    f->show();
    EXPECT_TRUE(linhaLapis(f->GridItens).endsWith(U("Movimentado desde a contagem=7|Estoque Atual=27"))) << linhaLapis(f->GridItens).toStdString();
    MovimentoDeOutroTerminal(*outro, "UPDATE CAD_PRODUTOS SET ESTOQUESALDO = ESTOQUESALDO + 1 WHERE CODIGO = :C", lapis);

    r.Limpar();
    r.Responder(true);
    f->btnFinalizar->click();
    ASSERT_FALSE(f->BalancoAberto) << r.Ultimo().Texto.toStdString();
    EXPECT_EQ(Estoque(lapis), "26");
    EXPECT_TRUE(r.Ultimo().Texto.startsWith(U("Balanço finalizado."))) << r.Ultimo().Texto.toStdString();
    EXPECT_TRUE(r.Ultimo().Texto.contains(U("LAPIS: contado 18, diferença -2, movimentado desde a contagem +8, estoque agora 26")))
        << r.Ultimo().Texto.toStdString();
    EXPECT_FALSE(r.Ultimo().Texto.contains(U("CANETA"))) << r.Ultimo().Texto.toStdString(); // not counted, not changed
    // the closed count: what moved after what was counted
    EXPECT_TRUE(linhaLapis(f->GridConsulta).endsWith(U("Movimentado desde a contagem=8|Estoque Atual=26"))) << linhaLapis(f->GridConsulta).toStdString();
}

// The count in a tab of the main window, as the program shows it: sales on other terminals show
// in "Movimentado" once the main window is active again.
TEST_F(Balanco, NaAbaDaJanelaPrincipalMostraOQueOutrosTerminaisMovimentaram)
{
    DialogAnswerer r;
    Exec("UPDATE CAD_PRODUTOS SET ESTOQUESALDO = 20 WHERE CODIGO = :C", {{"C", lapis}});
    auto outro = Banco().NovaConexao();
    QWidget janela;
    auto* f = new TFrmBalancoEstoque(&janela);
    f->setAttribute(Qt::WA_DeleteOnClose, false);
    MostrarAtiva(&janela);
    r.Responder(true);
    f->btnNovo->click();
    ASSERT_TRUE(f->BalancoAberto);
    Lancar(f, "lapis", "18");
    const auto movimentado = [&] {
        f->QryBalancoIten->First();
        return f->QryBalancoIten->FieldByName("MOVIMENTADO").AsCurrency().ToBR(0, false);
    };
    ASSERT_EQ(movimentado(), "0");
    for (int i = 0; i < 3; ++i) // three sales elsewhere
        MovimentoDeOutroTerminal(*outro, "UPDATE CAD_PRODUTOS SET ESTOQUESALDO = ESTOQUESALDO - 1 WHERE CODIGO = :C", lapis);
    {
        QWidget venda;
        venda.show();
        QApplication::setActiveWindow(&venda);
    }
    QApplication::setActiveWindow(&janela);
    EXPECT_EQ(movimentado(), "-3");
}

// Two terminals on one company's counts: terminal A is the screen, B a second connection.
TEST_F(Balanco, OutroTerminalFinalizaOuAbreBalanco)
{
    const QString alterado = U("\rEste balanço foi alterado em outro terminal e não foi atualizado.\rA tela será recarregada.");
    DialogAnswerer r;
    auto b = Banco().NovaConexao();
    {
        // B finalises the count A still shows open: A's counting is refused, and a later
        // reversal takes back only what the count applied
        auto a = AbrirComBalanco("BASICO", r);
        const int codigo = a->IDBalanco;
        ASSERT_TRUE(Finalizar(b.get(), codigo));
        Lancar(a.get(), "lapis", "3");
        EXPECT_EQ(r.Ultimo().Texto, alterado);
        EXPECT_FALSE(a->BalancoAberto);
        EXPECT_EQ(Contar(QStringLiteral("SELECT COUNT(*) FROM BALANCO_ESTOQUE_ITENS WHERE FK_BALANCO = %1").arg(codigo)), 0);
        r.Responder(true);
        a->btnEstornar->click();
        EXPECT_EQ(Estoque(lapis), "7");
        EXPECT_TRUE(a->BalancoAberto);
        r.Responder(true);
        a->btnExcluir->click();
        ASSERT_FALSE(a->BalancoAberto);
    }
    // B opens a count after A's screen read none: A's new count is refused and A shows B's
    auto a = std::make_unique<TFrmBalancoEstoque>();
    MostrarAtiva(a.get());
    ASSERT_FALSE(a->BalancoAberto);
    caravo::test::ExecComoDono(*b, "INSERT INTO BALANCO_ESTOQUE (FK_USUARIO, FK_EMPRESA, DATA, STATUS, TIPO) VALUES (1, 1, "
                                   "CURRENT_DATE, 'ABERTO', 'BASICO')");
    r.Responder(true);
    a->btnNovo->click();
    EXPECT_EQ(r.Ultimo().Texto, U("\rJá tem um balanço em andamento Maria"));
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM BALANCO_ESTOQUE WHERE FK_EMPRESA = 1 AND STATUS = 'ABERTO'"), 1);
    EXPECT_TRUE(a->BalancoAberto);
    EXPECT_EQ(a->IDBalanco, Contar("SELECT CODIGO FROM BALANCO_ESTOQUE WHERE STATUS = 'ABERTO'"));
}

} // namespace

