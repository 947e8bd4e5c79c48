/*
 * Drives the product search dialog with real key presses and mouse clicks against a test database,
 * then compares what its query, titles and focus hold. The products are inserted once for the
 * suite and the tests only read them, while the current company is set again before each test. One
 * test keeps a single dialog open through a chain of searches, where a case may rely on the column
 * an earlier one chose. The other opens a new dialog per case and checks how it closes and which
 * row its query is left on.
 */
#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

#include "App.SQL.h"
#include "Classe.Sistema.h"
#include "support/DialogAnswerer.h"
#include "support/GTestQt.h"
#include "support/TempDatabase.h"
#include "support/ValorComoDono.h"
#include "uPesquisaProduto.h"

using namespace caravo::test;

namespace {

class PesquisaProdutoTest : public TesteComBaseDados
{
public:
    static void SetUpTestSuite()
    {
        // Hides the base's static function of the same name, so the base has to be called here,
        // and before the first insert.
        TesteComBaseDados::SetUpTestSuite();
        // The code given here fills a column of the product itself; the rows added by Barras are
        // what multiply the listing. With two of them, this product is expected twice in a search
        // that matches both.
        caneta = Produto(1, "CAN-01", "7890000000017", "CANETA AZUL", 12);
        Barras(caneta, "7890000000017");
        Barras(caneta, "7890000000024");
        // The percent sign here and the apostrophe in the next product let the searches tell
        // literal text from a LIKE wildcard or the end of an SQL string.
        lapis = Produto(1, "LAP-01", "7891000000010", "LAPIS 50% OFF", 0);
        Barras(lapis, "7891000000010");
        aquarela = Produto(1, "LAP-02", "", "LAPIS D'AGUA", 0);
        // The same codes in another company: never listed.
        Barras(Produto(2, "CAN-01", "7890000000017", "CANETA DE OUTRA EMPRESA", 0), "7890000000017");
        // This reference exists in company 2 alone, so a search for it that finds nothing in
        // company 1 shows the company filter at work, not a missing product.
        Barras(Produto(2, "LAP-03", "7891000000027", "LAPIS DE OUTRA EMPRESA", 0), "7891000000027");
    }

protected:
    void SetUp() override { Sistema->SetEmpresa(1); }

    static int Produto(int empresa, const char* referencia, const char* barra, const char* descricao, int fracao)
    {
        return caravo::test::ValorComoDono("INSERT INTO CAD_PRODUTOS (EMPRESA, REFERENCIA, CODIGO_BARRA, DESCRICAO, MG_LUCRO, PRC_VENDA, "
                        "QTD_FRACAO, ATIVO) VALUES (:E, :R, :B, :D, 35, 13.5, :F, 'SIM') RETURNING CODIGO",
                        {{"E", empresa}, {"R", referencia}, {"B", barra}, {"D", descricao}, {"F", fracao}})
            .toInt();
    }
    static void Barras(int produto, const char* codigo)
    {
        caravo::test::ExecComoDono("INSERT INTO CAD_PRODUTOS_CODBARRAS (ID_PRODUTO, COD_BARRAS) VALUES (:P, :C)",
                                   {{"P", produto}, {"C", codigo}});
    }

    static void MostrarAtiva(QWidget* w)
    {
        w->show();
        // Qt reports no focus widget while none of the application's windows is active, so the
        // focus checks depend on this. The wait ends after 1000 ms at the latest.
        QApplication::setActiveWindow(w);
        w->activateWindow();
        (void)QTest::qWaitForWindowActive(w, 1000);
    }
    // Types as a user does, over what the edit holds.
    static void Digitar(QLineEdit* e, const QString& texto)
    {
        e->setFocus();
        e->selectAll();
        // Clearing by key, not by clear(), sends the edit the events a user would cause; with an
        // empty text this key press alone brings about the search.
        QTest::keyClick(e, Qt::Key_Backspace);
        QTest::keyClicks(e, texto);
    }
    static void ClicarTitulo(TFrmPesquisaProduto& d, int coluna)
    {
        QHeaderView* h = d.DBGrid1->horizontalHeader();
        // Mouse events of a header go to its viewport. The middle of the section stays off the
        // resize handles at its edges: a first column 100 wide, starting at 0, is clicked at x =
        // 50.
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                          QPoint(h->sectionViewportPosition(coluna) + h->sectionSize(coluna) / 2, h->height() / 2));
    }
    static QStringList Titulos(const TFrmPesquisaProduto& d)
    {
        QStringList r;
        for (int c = 0; c < d.DBGrid1->model()->columnCount(); ++c)
            r << d.DBGrid1->model()->headerData(c, Qt::Horizontal).toString();
        return r;
    }
    static QStringList Descricoes(TFrmPesquisaProduto& d)
    {
        QStringList r;
        // Walks the dialog's own query, so rows come in listing order and repeats are kept. It
        // ends back on the first row, as the walk moves the cursor.
        TCrvQuery& q = *d.QryProduto;
        for (q.First(); !q.Eof(); q.Next())
            r << q.FieldByName("DESCRICAO").AsString();
        q.First();
        return r;
    }

    static inline int caneta = 0;
    static inline int lapis = 0;
    static inline int aquarela = 0;
};

TEST_F(PesquisaProdutoTest, BuscaPorColunaNaEmpresaComTextoLigado)
{
    DialogAnswerer dialogos;
    TFrmPesquisaProduto d;
    EXPECT_EQ(d.windowTitle(), QString::fromUtf8("Pesquisa de Produtos"));
    EXPECT_EQ(d.size(), QSize(696, 272));
    // As the purchase entry opens it for an item without GTIN: barcode column, the item's text.
    d.idx = 1;
    // No barcode begins with this text, so an active but empty query after showing proves that the
    // search ran on opening.
    d.edtLoc->setText("SEM GTIN");
    MostrarAtiva(&d);
    EXPECT_EQ(QApplication::focusWidget(), d.edtLoc);
    EXPECT_TRUE(d.QryProduto->Active());
    EXPECT_TRUE(d.QryProduto->IsEmpty());
    EXPECT_EQ(Titulos(d), QStringList({"Código", ">>Código Barras", "Descrição"}));
    EXPECT_EQ(d.DBGrid1->columnWidth(0), 100);
    EXPECT_EQ(d.DBGrid1->columnWidth(2), 475);

    struct Caso
    {
        int coluna; // -1: the column stays
        const char* digitado;
        QStringList achados;
    };
    // The order matters: -1 keeps the column of the last title clicked. In the description column
    // "%" must find one row, where a wildcard would list all four; "S_" must find none, where a
    // wildcard would match the S and space of "LAPIS 50% OFF".
    const Caso casos[] = {
        // barcodes begin with the text; a product with two barcodes is listed once per barcode
        {-1, "789000", {"CANETA AZUL", "CANETA AZUL"}},
        {-1, "7891", {"LAPIS 50% OFF"}},
        {-1, "7890000000024", {"CANETA AZUL"}},
        {-1, "%", {}},
        {-1, "_", {}},
        {-1, "' OR 1=1 --", {}},
        {-1, "", {"LAPIS D'AGUA", "CANETA AZUL", "CANETA AZUL", "LAPIS 50% OFF"}}, // no barcode first
        // a title click switches to description (contains), typing goes upper case
        {2, "caneta", {"CANETA AZUL", "CANETA AZUL"}},
        {-1, "50%", {"LAPIS 50% OFF"}},
        {-1, "%", {"LAPIS 50% OFF"}},
        {-1, "S_", {}},
        {-1, "d'agua", {"LAPIS D'AGUA"}},
        {-1, "' OR 1=1 --", {}},
        {-1, "OUTRA EMPRESA", {}},
        // reference: the whole reference only
        {0, "lap-02", {"LAPIS D'AGUA"}},
        {-1, "LAP", {}},
        {-1, "LAP-03", {}},
        {-1, "CAN-01", {"CANETA AZUL", "CANETA AZUL"}},
    };
    for (const Caso& c : casos) {
        if (c.coluna >= 0)
            ClicarTitulo(d, c.coluna);
        Digitar(d.edtLoc, QString::fromUtf8(c.digitado));
        EXPECT_EQ(d.edtLoc->text(), QString::fromUtf8(c.digitado).toUpper());
        EXPECT_EQ(Descricoes(d), c.achados) << c.coluna << " " << c.digitado;
    }
    EXPECT_EQ(dialogos.Quantidade(), 0);

    // After the click on "Cód. Referencia": its mark, the caption, the edit's width and focus.
    EXPECT_EQ(d.idx, 0);
    EXPECT_EQ(Titulos(d), QStringList({">>Código", "Código Barras", "Descrição"}));
    EXPECT_EQ(d.GroupBox1->title(), QString::fromUtf8("F5 | Localizar <<Código>>"));
    EXPECT_EQ(d.edtLoc->width(), 150);
    EXPECT_EQ(QApplication::focusWidget(), d.edtLoc);

    // Typing stops at 35 characters; a text longer than the barcode column finds nothing quietly.
    ClicarTitulo(d, 1);
    Digitar(d.edtLoc, QString(40, QLatin1Char('7')));
    EXPECT_EQ(d.edtLoc->text(), QString(35, QLatin1Char('7')));
    EXPECT_TRUE(d.QryProduto->IsEmpty());
    // A QLineEdit's maxLength would cut setText too, so the limit of 35 has to act on typing
    // alone.
    d.edtLoc->setText(QString(40, QLatin1Char('7'))); // the caller's text is not cut
    EXPECT_EQ(d.edtLoc->text().size(), 40);
    EXPECT_TRUE(d.QryProduto->IsEmpty());
    EXPECT_EQ(dialogos.Quantidade(), 0);
}

TEST_F(PesquisaProdutoTest, VincularLevaALinhaAtualEscSai)
{
    DialogAnswerer dialogos;
    struct Caso
    {
        const char* nome;
        const char* digitado;
        std::function<void(TFrmPesquisaProduto&)> acao;
        int resultado; // -1: still open
        int produto;
    };
    // Built inside the test because it copies the product codes, which are still 0 until the
    // suite's setup has run.
    const Caso casos[] = {
        {"Enter no texto", "LAPIS", [](TFrmPesquisaProduto& d) { QTest::keyClick(d.edtLoc, Qt::Key_Return); },
         QDialog::Accepted, lapis},
        {"Baixo e F2", "LAPIS",
         [](TFrmPesquisaProduto& d) {
             QTest::keyClick(d.edtLoc, Qt::Key_Down);
             // "LAPIS" lists two rows, lapis then aquarela: the first Down reaches aquarela and
             // this one has nowhere further to go.
             QTest::keyClick(d.edtLoc, Qt::Key_Down); // stays on the last
             QTest::keyClick(d.edtLoc, Qt::Key_F2);
         },
         QDialog::Accepted, aquarela},
        {"Baixo, Cima e Enter na grade", "LAPIS",
         [](TFrmPesquisaProduto& d) {
             QTest::keyClick(d.edtLoc, Qt::Key_Down);
             QTest::keyClick(d.edtLoc, Qt::Key_Up);
             d.DBGrid1->setFocus();
             QTest::keyClick(d.DBGrid1, Qt::Key_Down);
             QTest::keyClick(d.DBGrid1, Qt::Key_Enter);
         },
         QDialog::Accepted, aquarela},
        {"duplo clique", "CANETA",
         [](TFrmPesquisaProduto& d) {
             // Row 1 is the pen's second barcode, so the product expected is the same as for row
             // 0.
             const QRect r = d.DBGrid1->visualRect(d.DBGrid1->model()->index(1, 2));
             QTest::mouseClick(d.DBGrid1->viewport(), Qt::LeftButton, {}, r.center());
             QTest::mouseDClick(d.DBGrid1->viewport(), Qt::LeftButton, {}, r.center());
         },
         QDialog::Accepted, caneta},
        {"Esc", "LAPIS", [](TFrmPesquisaProduto& d) { QTest::keyClick(d.edtLoc, Qt::Key_Escape); }, QDialog::Rejected, 0},
        {"nada achado", "BORRACHA",
         [](TFrmPesquisaProduto& d) {
             QTest::keyClick(d.edtLoc, Qt::Key_F2);
             QTest::keyClick(d.edtLoc, Qt::Key_Return);
         },
         -1, 0},
    };
    for (const Caso& c : casos) {
        // A new dialog per case starts in its default column, where "LAPIS" is found by
        // description.
        TFrmPesquisaProduto d;
        MostrarAtiva(&d);
        Digitar(d.edtLoc, c.digitado);
        c.acao(d);
        if (c.resultado < 0) {
            EXPECT_TRUE(d.isVisible()) << c.nome;
            continue;
        }
        EXPECT_FALSE(d.isVisible()) << c.nome;
        EXPECT_EQ(d.result(), c.resultado) << c.nome;
        if (c.resultado == QDialog::Accepted) {
            // The choice is read from the query's current row after the dialog has closed, so
            // closing must leave the query open and in place.
            EXPECT_EQ(d.QryProduto->FieldByName("CODIGO").AsInteger(), c.produto) << c.nome;
            EXPECT_EQ(d.QryProduto->FieldByName("MG_LUCRO").AsCurrency(), Currency(35)) << c.nome;
            EXPECT_EQ(d.QryProduto->FieldByName("QTD_FRACAO").AsInteger(), c.produto == caneta ? 12 : 0) << c.nome;
        }
    }
    EXPECT_EQ(dialogos.Quantidade(), 0);
}

} // namespace
