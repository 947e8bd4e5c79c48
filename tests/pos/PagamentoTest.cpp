/*
 * Drives the payment screen of a sale and the dialogs it opens by sending them key presses, then
 * compares the screen's totals, its memo and the rows left in the database. Two tests need no
 * window: the split of an amount into instalments and the clearing of the card record. The others
 * share a fixture that puts an open sale of 100,00 on the payment screen. Since the dialogs are
 * modal, each test registers the answer to a dialog before pressing the key that opens it. The
 * last two tests enter through the sale screen instead, with a sale made there.
 */
#include <QAbstractItemModel>
#include <cstring>

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QComboBox>
#include <QPushButton>
#include <QTableView>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include "App.Parcelas.h"
#include "EstSearchDialog.h"
#include "IDBEdit.h"
#include "MarcaAto.h"
#include "PDVFixture.h"
#include "uGeraCartaoCredito.h"
#include "uGeraParcelasPDV.h"
#include "uPgtoPDV.h"
#include "uReceberChequePDV.h"

namespace caravo::test {
namespace {

// A key for whatever control of the window has the focus (the window previews it).
void Chave(QWidget* janela, int tecla)
{
    // focusWidget() is null while no child of the window has taken the focus; the key then goes to
    // the window itself.
    QWidget* alvo = janela->focusWidget();
    QTest::keyClick(alvo ? alvo : janela, Qt::Key(tecla));
}

// A code typed into a lookup edit, replacing what it shows.
void Codigo(TIDBEditDialog* e, const char* codigo)
{
    // Keys land in the focused edit, and the selection makes the first character typed replace the
    // old code instead of adding to it. Typing, unlike setText, gives the edit real key events.
    e->Edit->setFocus();
    e->Edit->selectAll();
    QTest::keyClicks(e->Edit, QString::fromLatin1(codigo));
}

// Runs the split as a plain function over a table of cases, with no screen and no rows written.
// The cents that do not divide go to the last instalment: 100,00 in three gives 33,33, 33,33 and
// 33,34, while a 10 % surcharge makes it 110,00 and gives 36,67, 36,67 and 36,66.
TEST(ParcelasTest, SplitOfAnAmountOverAPaymentForm)
{
    struct Caso
    {
        const char* nome;
        const char* valor;
        // Days from the issue date, one instalment each; an empty list has to give SemPrazos and
        // no instalment.
        QList<int> dias;
        const char* acrescimo;
        const char* desconto;
        const char* minima;
        // 0 leaves the due date where the days put it. Otherwise the date moves to this day of the
        // month it fell in: 10 March plus 46 days is 25 April, so day 10 gives 10 April. A day
        // past the end of the month becomes its last one, as 31 becomes 30 April.
        int diaFixo;
        QDate emissao;
        TErroParcelas erro;
        // Expected amounts in order, written with a decimal point because they are read by
        // ParseXml. Empty for the cases that end in an error.
        QStringList valores;
        // May be shorter than the amounts: due dates are compared just as far as this list goes,
        // so an empty one leaves them unchecked.
        QList<QDate> vencimentos;
    };
    const QDate d1003(2026, 3, 10);
    // Below minimum: 90,00 in three is 30,00 each, under the 50,00 asked, so the whole split is
    // refused instead of using fewer instalments. Store credit: 5 January plus 30 and 60 days
    // gives 4 February and 6 March.
    const Caso casos[] = {
        {"debit, one day", "50", {1}, "0", "0", "0", 0, d1003, TErroParcelas::Nenhum, {"50.00"}, {QDate(2026, 3, 11)}},
        {"three terms", "100", {30, 60, 90}, "0", "0", "0", 0, d1003, TErroParcelas::Nenhum, {"33.33", "33.33", "33.34"}, {}},
        {"surcharge", "100", {90, 30, 60}, "10", "0", "0", 0, d1003, TErroParcelas::Nenhum, {"36.67", "36.67", "36.66"}, {}},
        {"discount", "100", {30, 60, 90}, "0", "10", "0", 0, d1003, TErroParcelas::Nenhum, {"30.00", "30.00", "30.00"}, {}},
        {"below minimum", "90", {30, 60, 90}, "0", "0", "50", 0, d1003, TErroParcelas::AbaixoMinima, {}, {}},
        {"no terms", "90", {}, "0", "0", "0", 0, d1003, TErroParcelas::SemPrazos, {}, {}},
        {"fixed day", "10", {46}, "0", "0", "0", 10, d1003, TErroParcelas::Nenhum, {"10.00"}, {QDate(2026, 4, 10)}},
        {"day the month lacks", "10", {31}, "0", "0", "0", 31, d1003, TErroParcelas::Nenhum, {"10.00"}, {QDate(2026, 4, 30)}},
        {"store credit", "100", {30, 60}, "0", "0", "0", 0, QDate(2026, 1, 5), TErroParcelas::Nenhum, {"50.00", "50.00"},
         {QDate(2026, 2, 4), QDate(2026, 3, 6)}},
    };
    for (const Caso& c : casos) {
        TFormaPagtoParcelas f;
        f.Dias = c.dias;
        f.Acrescimo = M(c.acrescimo);
        f.Desconto = M(c.desconto);
        f.ParcelaMinima = M(c.minima);
        f.VencimentoDia = c.diaFixo;
        const TDivisaoParcelas r = DividirParcelas(M(c.valor), f, c.emissao);
        EXPECT_EQ(r.Erro, c.erro) << c.nome;
        // The loop below indexes the instalments by the expected count, so a different size has to
        // stop the test here. In the error cases both sizes are zero.
        ASSERT_EQ(r.Parcelas.size(), c.valores.size()) << c.nome;
        Currency soma;
        for (int i = 0; i < c.valores.size(); ++i) {
            EXPECT_EQ(r.Parcelas[i].Valor, Currency::ParseXml(c.valores[i])) << c.nome << " " << i;
            EXPECT_EQ(r.Parcelas[i].Numero, i + 1);
            if (i < c.vencimentos.size())
                EXPECT_EQ(r.Parcelas[i].Vencimento, c.vencimentos[i]) << c.nome << " " << i;
            soma += r.Parcelas[i].Valor;
        }
        // The sum is held against the split's own total and not against the amount given, since a
        // surcharge or discount changes it: 100,00 becomes 110,00 or 90,00.
        if (r.Erro == TErroParcelas::Nenhum)
            EXPECT_EQ(soma, r.Total) << c.nome;
    }
}

TEST(CartaoPagamentoTest, ClearingLeavesOtherBrandAndOtherForm)
{
    // Some fields get other values first, so that the checks below show the clearing at work and
    // not just the state of a new record.
    TCartaoPagamento c;
    c.BandeiraCartao = bcVisa;
    c.DebitoBandeiraCartao = bcVisa;
    c.CreditoFormaPagamento = fpDinheiro;
    c.ValorTransacao = Currency(5);
    c.Documento_NSU = QStringLiteral("1");
    c.LimparCampos();
    EXPECT_EQ(c.BandeiraCartao, bcOutros);
    EXPECT_EQ(c.DebitoBandeiraCartao, bcOutros);
    EXPECT_EQ(c.CreditoBandeiraCartao, bcOutros);
    EXPECT_EQ(c.FormaPagamento, fpOutro);
    EXPECT_EQ(c.CreditoFormaPagamento, fpOutro);
    EXPECT_EQ(c.ValorTransacao, Currency());
    EXPECT_TRUE(c.Documento_NSU.isEmpty());
}

// Fixture with a known set of payment forms, a sale of 100,00 and the payment screen showing it.
// Tests reach the screen's totals through pgto and its rows through the sale's code, so both have
// to speak of the same sale.
class PagamentoTest : public PDVTest
{
protected:
    // The base set-up runs first; then the payment forms are replaced by the ones below, whose
    // codes the tests choose by number. The sale has to exist before the screen can load it.
    void SetUp() override
    {
        PDVTest::SetUp();
        Exec("DELETE FROM CAD_FORMAPAGTODIAS");
        Exec("DELETE FROM CAD_FORMAPAGTO");
        struct Forma { int codigo; const char* nome; const char* tipo; const char* acrescimo; const char* minima; QList<int> dias; };
        // The number of days gives the number of instalments. Form 12 charges 10 %, so 50,00 paid
        // with it becomes 55,00; form 11 has the same terms and no surcharge, for comparison.
        const Forma formas[] = {
            {10, "DEBITO", "FPCARTAODEBITO", "0", "0", {1}},
            {11, "CREDITO 3X", "FPCARTAOCREDITO", "0", "0", {30, 60, 90}},
            {12, "CREDITO 3X JUROS", "FPCARTAOCREDITO", "10", "0", {30, 60, 90}},
            {13, "CREDITO MINIMO", "FPCARTAOCREDITO", "0", "50", {30, 60, 90}},
            {20, "CREDIARIO", "FPCREDITOLOJA", "0", "0", {30, 60}},
            {21, "BOLETO", "FBOLETO", "0", "0", {30}},
        };
        for (const Forma& f : formas) {
            Exec("INSERT INTO CAD_FORMAPAGTO (CODIGO, NOME, TIPO_PAGAMENTO, ACRESCIMO, DESCONTO, PARCELAMINIMA) "
                 "VALUES (:C, :N, :T, :A, 0, :M)",
                 {{"C", f.codigo}, {"N", f.nome}, {"T", f.tipo}, {"A", f.acrescimo}, {"M", f.minima}});
            for (int d : f.dias)
                Exec("INSERT INTO CAD_FORMAPAGTODIAS (CODIGO, DIAS) VALUES (:C, :D)", {{"C", f.codigo}, {"D", d}});
        }
        // The brand with fiscal code 0 gets a known CNPJ, which the debit card test expects to
        // find copied to the receivable.
        Exec("UPDATE CAD_BANDEIRACARTAO SET CNPJ='01425787000104' WHERE IDFISCAL=0");
        // 77 is the sale's note number, kept different from its code so that a test can tell which
        // of the two a receivable carries.
        venda = NovaVenda("100", 77);
        pgto = std::make_unique<TFrmPgtoPDV>();
        pgto->CarregarVenda(venda);
        pgto->show();
    }
    void TearDown() override
    {
        // The screen is destroyed before the base tears down, so that it does not outlive what the
        // base set up for it.
        pgto.reset();
        PDVTest::TearDown();
    }
    // An open sale of `total` under number `numero` (set-up), its code.
    static int NovaVenda(const char* total, int numero)
    {
        // The total goes into the SQL text, for both the products' value and the note's total, so
        // it needs a decimal point: "1234567.89". The number goes as a parameter.
        Exec(QStringLiteral("INSERT INTO VENDAS (EMPRESA, STATUS, NOME_TERMINAL, EMISSAO, VALOR_PRODUTOS, TOTAL_NF, VLR_DESCONTO, "
                            "NUMERO_NOTAFISCAL, ID_CLIENTE) VALUES (1, 'ABERTO', 'PDV01', '2026-03-10', %1, %1, 0, :N, 2)")
                 .arg(QString::fromLatin1(total)),
             {{"N", numero}});
        // Takes the highest code as the one just inserted, which holds while codes grow and
        // nothing else inserts a sale in between.
        return ValorSql(QStringLiteral("SELECT MAX(CODIGO) FROM VENDAS")).toInt();
    }
    // The amount prompt answered with `valor` (Esc when empty).
    void Valor(VigiaModal& v, const QString& valor)
    {
        // Just registers the answer: the handler runs later, when the prompt opens, after this
        // method has returned. That is why the text is captured by value, and why the VigiaModal
        // has to stay alive until the key press returns.
        v.QuandoAbrir<TFrmRecebimento>([valor](TFrmRecebimento* d) {
            d->EditValor->setFocus();
            if (valor.isEmpty()) {
                QTest::keyClick(d->EditValor, Qt::Key_Escape);
                return;
            }
            // The prompt already shows a value, so it is selected for the typing to replace it.
            d->EditValor->selectAll();
            QTest::keyClicks(d->EditValor, valor);
            QTest::keyClick(d->EditValor, Qt::Key_Return);
        });
    }
    // Needs the fixture's own screen; after VendaNaTela there is none, and keys have to be sent to
    // the screen that the sale screen opened.
    void Tecla(int k) { Chave(pgto.get(), k); }
    int Contar(const char* tabela, const char* especie = nullptr)
    {
        // A table name cannot be a query parameter, so it is put into the text; the sale's code is
        // bound.
        QString sql = QStringLiteral("SELECT COUNT(*) FROM %1 WHERE IDVENDA=:V").arg(QString::fromLatin1(tabela));
        if (especie)
            sql += QStringLiteral(" AND ESPECIE='%1'").arg(QString::fromLatin1(especie));
        return Abrir(sql, {{"V", venda}})->Fields(0).AsInteger();
    }
    // `tela`: the payment screen the keys go to (the test's own when null)
    void Cartao(bool debito, const char* valor, int forma, const char* nsu, TFrmPgtoPDV* tela = nullptr)
    {
        // One watcher answers two dialogs in a row: first the amount prompt, then the card dialog.
        // It lives until the key press at the end returns, by which time both have closed and the
        // rows can be read.
        VigiaModal v;
        Valor(v, QString::fromLatin1(valor));
        v.QuandoAbrir<TFrmGerarParcelaCartao>([=, this](TFrmGerarParcelaCartao* d) {
            // findData gives -1 for a form the list does not offer, which leaves nothing chosen;
            // the dialog then stays open and the check below reports it.
            d->LbFormaPagamento->setCurrentIndex(d->LbFormaPagamento->findData(forma));
            d->EditNSU->setText(QString::fromLatin1(nsu));
            // F3 generates the instalments from the chosen form and F5 confirms them, so the order
            // matters.
            Chave(d, Qt::Key_F3);
            Chave(d, Qt::Key_F5);
            if (d->isVisible()) { // never leave the test waiting on the dialog
                ADD_FAILURE() << "card dialog still open: " << respostas->Ultimo().Texto.toStdString();
                d->reject();
            }
        });
        Chave(tela ? tela : pgto.get(), debito ? Qt::Key_F2 : Qt::Key_F3);
    }

    // The sale screen instead of the test's own payment screen, with a sale of 25,80 open (`venda`).
    TFrmPDV& VendaNaTela()
    {
        // The fixture's screen goes first because the sale it shows is about to be deleted. From
        // here on pgto is null, so Tecla, and Cartao without a screen given, must not be used.
        pgto.reset();
        Exec("DELETE FROM VENDAS");
        Exec("DELETE FROM NFE_CHAVES");
        TFrmPDV& t = Tela();
        // F3 opens the sale and the next line sells two items, 25,80 in all. The sale's code is
        // then read back, so that Contar and Coluna look at the new sale.
        QTest::keyClick(t.EdtProdutoP, Qt::Key_F3);
        Vender("2*CAFE");
        venda = VendaAberta();
        return t;
    }

    // Code of the sale under test; VendaNaTela points it to the sale made on the sale screen.
    int venda = 0;
    // Rebuilt by the large value test to load another sale, and null after VendaNaTela.
    std::unique_ptr<TFrmPgtoPDV> pgto;
};

// 150,00 in cash for 100,00: the screen shows 50,00 of change, and the sale records the cash net
// of it.
TEST_F(PagamentoTest, CashWithChangeAndTheMemo)
{
    {
        VigiaModal v;
        Valor(v, "150,00");
        Tecla(Qt::Key_F1);
    }
    EXPECT_EQ(pgto->FRecebido, Currency(150));
    EXPECT_EQ(pgto->mReceber, Currency());
    EXPECT_EQ(pgto->FTroco, Currency(50));
    // isVisibleTo asks whether the group would show along with the screen, so the answer does not
    // depend on the window being on display at that moment.
    EXPECT_TRUE(pgto->grpTroco->isVisibleTo(pgto.get()));
    EXPECT_EQ(pgto->lblTroco->text(), "R$ 50,00");
    EXPECT_FALSE(pgto->grpDesconto->isVisibleTo(pgto.get()));
    // Each line of figures has 31 characters, the length of the dashes below: the caption ends at
    // the 22nd and the value takes the other 9.
    EXPECT_EQ(pgto->MemRecebimento->toPlainText(),
              QStringLiteral("\n\n          Valor Total:   100,00\n\n             Dinheiro:   150,00\n") + QString(31, u'-'));
    // Until this call the amounts are checked on the screen; it copies them to the sale's row.
    // Cash is stored as 150,00 less 50,00 of change, while the received value keeps the full
    // 150,00.
    GravarPagamentosVenda(venda, *pgto);
    EXPECT_EQ(Coluna(venda, "VALORDINHEIRO"), Currency(100));
    EXPECT_EQ(Coluna(venda, "TROCO"), Currency(50));
    EXPECT_EQ(Coluna(venda, "VALORRECEBIDO"), Currency(150));
    EXPECT_EQ(Coluna(venda, "TOTAL_NF"), Currency(100));
}

// The memo's lines of figures never wrap, however narrow it is: wrapped, on a width where the
// scroll bar decided the wrap, the bar came and went for ever and the payment screen froze.
TEST_F(PagamentoTest, MemoLinesNeverWrap)
{
    // Far narrower than a line of 31 characters, so any wrapping would show as a second line in
    // the block.
    pgto->MemRecebimento->setFixedWidth(90);
    {
        VigiaModal v;
        Valor(v, "150,00");
        Tecla(Qt::Key_F1);
    }
    // Lets the pending resize and layout events run before the lines are counted.
    QApplication::processEvents();
    const QTextDocument* doc = pgto->MemRecebimento->document();
    int linhas = 0;
    // Walks the memo's paragraphs; the empty ones are skipped, as they hold no figures to wrap.
    for (QTextBlock b = doc->firstBlock(); b.isValid(); b = b.next())
        if (b.layout() && !b.text().isEmpty()) {
            EXPECT_EQ(b.layout()->lineCount(), 1) << b.text().toStdString();
            ++linhas;
        }
    // Without this an empty memo would pass, since the loop would have checked nothing.
    EXPECT_GT(linhas, 0);
}

// A large sale's lines show whole in the memo: a caption and a value up to 9.999.999,99 fit
// without scrolling sideways.
TEST_F(PagamentoTest, MemoShowsLargeValuesWhole)
{
    // A second sale just for this test; the fixture's sale stays as it was, and the member venda
    // still holds that one's code.
    const int grande = NovaVenda("1234567.89", 78);
    pgto.reset();
    pgto = std::make_unique<TFrmPgtoPDV>();
    pgto->CarregarVenda(grande);
    pgto->show();
    // The scroll bar's range is settled by layout, so pending events run before it is read.
    QApplication::processEvents();
    ASSERT_TRUE(pgto->MemRecebimento->toPlainText().contains("Valor Total: 1.234.567,89"))
        << pgto->MemRecebimento->toPlainText().toStdString();
    // A maximum of zero means there is nothing to scroll to sideways, so the longest line fits.
    EXPECT_EQ(pgto->MemRecebimento->horizontalScrollBar()->maximum(), 0);
}

// The prompt refuses zero and stays open, and the screen refuses to conclude until the whole sale
// is paid.
TEST_F(PagamentoTest, PromptAndInsufficientPayment)
{
    {
        VigiaModal v;
        // Return on 0,00 must leave the prompt open with a message; Esc is then needed to close
        // it, or the test would wait for ever.
        v.QuandoAbrir<TFrmRecebimento>([](TFrmRecebimento* d) {
            d->EditValor->setFocus();
            QTest::keyClick(d->EditValor, Qt::Key_Return); // 0,00
            EXPECT_TRUE(d->isVisible());
            QTest::keyClick(d->EditValor, Qt::Key_Escape);
        });
        Tecla(Qt::Key_F1);
    }
    EXPECT_EQ(respostas->Ultimo().Texto, "Nenhum valor informado.");
    EXPECT_EQ(pgto->FDinheiro, Currency());
    {
        VigiaModal v;
        Valor(v, "50");
        Tecla(Qt::Key_F1);
    }
    bool concluiu = false;
    // The dialog emits accepted when it concludes, so the flag tells a refused F5 from one that
    // went through.
    QObject::connect(pgto.get(), &QDialog::accepted, [&] { concluiu = true; });
    Tecla(Qt::Key_F5);
    EXPECT_FALSE(concluiu);
    EXPECT_EQ(respostas->Ultimo().Texto, "Valor pago é insuficiente para concluir venda.");
    {
        // A second cash amount adds to the first: 50,00 and 50,00 reach the 100,00 due, and the
        // same F5 now concludes.
        VigiaModal v;
        Valor(v, "50");
        Tecla(Qt::Key_F1);
    }
    Tecla(Qt::Key_F5);
    EXPECT_TRUE(concluiu);
}

// The keyboard stays with the payment screen after its dialogs: F1 and F5 act where a person's
// keys go, with no click first; F5 confirms the amount prompt as its button says.
TEST_F(PagamentoTest, KeysReachTheScreenAfterItsDialogs)
{
    // The keys in this test name no target widget, so the screen has to be the active window
    // before the first one.
    pgto->activateWindow();
    QApplication::processEvents();
    // Unlike the fixture's Valor, it neither sets the focus nor selects the text: the typing
    // arrives only if the prompt took the focus by itself, which is the point of the test. The key
    // that confirms is a parameter, so that both F5 and Return are tried.
    auto valor = [](VigiaModal& v, const char* texto, int confirmar) {
        v.QuandoAbrir<TFrmRecebimento>([=](TFrmRecebimento* d) {
            // Lets the prompt that has just opened become active and take the focus before the
            // typing starts.
            QApplication::processEvents();
            DigitarAtivo(QString::fromLatin1(texto));
            TeclaAtiva(confirmar);
            if (d->isVisible()) {
                ADD_FAILURE() << "amount prompt still open";
                d->reject();
            }
        });
    };
    {
        VigiaModal v;
        valor(v, "30", Qt::Key_F5);
        TeclaAtiva(Qt::Key_F1);
    }
    EXPECT_EQ(pgto->FDinheiro, Currency(30));
    {
        VigiaModal v;
        valor(v, "50", Qt::Key_Return);
        v.QuandoAbrir<TFrmGerarParcelaCartao>([](TFrmGerarParcelaCartao* d) {
            d->LbFormaPagamento->setCurrentIndex(d->LbFormaPagamento->findData(10));
            d->EditNSU->setText(QStringLiteral("777"));
            TeclaAtiva(Qt::Key_F3);
            TeclaAtiva(Qt::Key_F5);
            if (d->isVisible()) {
                ADD_FAILURE() << "card dialog still open";
                d->reject();
            }
        });
        TeclaAtiva(Qt::Key_F2);
    }
    EXPECT_EQ(pgto->FDebito, Currency(50));
    {
        // With 30,00 in cash and 50,00 on the card, 20,00 is due. Paying 40,00 makes the cash
        // 70,00 and the total 120,00, which leaves the 20,00 of change checked at the end.
        VigiaModal v;
        valor(v, "40", Qt::Key_Return);
        TeclaAtiva(Qt::Key_F1);
    }
    EXPECT_EQ(pgto->FDinheiro, Currency(70));
    bool concluiu = false;
    QObject::connect(pgto.get(), &QDialog::accepted, [&] { concluiu = true; });
    TeclaAtiva(Qt::Key_F5);
    EXPECT_TRUE(concluiu);
    EXPECT_EQ(pgto->FTroco, Currency(20));
}

// With the sale fully paid, every payment key has to answer with one message and open no dialog.
TEST_F(PagamentoTest, NothingLeftToReceive)
{
    {
        VigiaModal v;
        Valor(v, "100");
        Tecla(Qt::Key_F1);
    }
    // The PIX key checks the company's account too; with one set, the refusal can come from the
    // balance.
    GravarConfiguracaoEmpresa({{QStringLiteral("PIX_IDBANCO"), 3}});
    struct Caso { int tecla; const char* titulo; };
    const Caso casos[] = {
        {Qt::Key_F1, "Recebimento Dinheiro"}, {Qt::Key_F2, "Gerar Parcelas Cartão de Crédito ou Debito"},
        {Qt::Key_F3, "Gerar Parcelas Cartão de Crédito ou Debito"}, {Qt::Key_F4, "Gerar Parcelas"},
        {Qt::Key_F6, "Recebiemnto em Cheque"}, {Qt::Key_F7, "Gerar Recebimento PIX"},
    };
    for (const Caso& c : casos) {
        // Cleared for each key, so that the count of one belongs to this key alone. No watcher is
        // set up here, because no dialog should open.
        respostas->Limpar();
        Tecla(c.tecla);
        ASSERT_EQ(respostas->Quantidade(), 1) << c.titulo;
        EXPECT_TRUE(respostas->Ultimo().Texto.startsWith("Não há saldo para receber")) << c.titulo;
        EXPECT_EQ(respostas->Ultimo().Cabecalho, QString::fromUtf8(c.titulo));
    }
    EXPECT_EQ(pgto->FRecebido, Currency(100));
}

// PIX needs the company's account; with it the amount is asked, never above what is due (PIX gives
// no change), and a prompt left with Esc changes nothing.
TEST_F(PagamentoTest, PixWithoutBankAccountAndAboveWhatIsDue)
{
    // Without an account the key ends in a message, before any amount is asked.
    GravarConfiguracaoEmpresa({{QStringLiteral("PIX_IDBANCO"), 0}});
    Tecla(Qt::Key_F7);
    EXPECT_EQ(respostas->Ultimo().Cabecalho, "Pagamento PIX");
    GravarConfiguracaoEmpresa({{QStringLiteral("PIX_IDBANCO"), 3}});
    struct Caso { const char* valor; const char* pix; int mensagens; };
    // The cases share one screen, so their order matters: Esc leaves 0, 100,01 is refused for
    // being one cent above the 100,00 due, 40 is taken, and 60 adds to it to make 100.
    const Caso casos[] = {{"", "0", 0}, {"100,01", "0", 1}, {"40", "40", 0}, {"60", "100", 0}};
    for (const Caso& c : casos) {
        respostas->Limpar();
        {
            VigiaModal v;
            Valor(v, QString::fromLatin1(c.valor));
            Tecla(Qt::Key_F7);
        }
        EXPECT_EQ(respostas->Quantidade(), c.mensagens) << c.valor;
        EXPECT_EQ(pgto->FPIX, M(c.pix)) << c.valor;
    }
    EXPECT_EQ(respostas->Quantidade(), 0);
    EXPECT_EQ(pgto->mReceber, Currency());
    EXPECT_TRUE(pgto->MemRecebimento->toPlainText().contains(QStringLiteral("PIX:   100,00")));
}

// Follows a debit card, a refused credit card and a surcharged credit card on the same sale, from
// the receivables to the sale's own columns, and then clears them.
TEST_F(PagamentoTest, DebitCardRowAndCreditWithSurcharge)
{
    Cartao(true, "50", 10, "111");
    // Form 10 has a single term of one day, so there is one row, due on the day after the sale.
    // Its document is the sale's code and the instalment's number in three digits.
    TQueryPtr r = Abrir("SELECT * FROM FIN_CARTAO WHERE IDVENDA=:V", {{"V", venda}});
    ASSERT_EQ(r->RecordCount(), 1);
    EXPECT_EQ(r->FieldByName("ESPECIE").AsString(), "CARTAO DEBITO");
    EXPECT_EQ(r->FieldByName("PARCELA").AsInteger(), 1);
    EXPECT_EQ(r->FieldByName("VALOR").AsCurrency(), Currency(50));
    EXPECT_EQ(r->FieldByName("VENCIMENTO").AsDate(), QDate(2026, 3, 11));
    EXPECT_EQ(r->FieldByName("DOCUMENTO").AsString(), QStringLiteral("%1/001").arg(venda));
    EXPECT_EQ(r->FieldByName("QUITADO").AsString(), "NAO");
    EXPECT_EQ(r->FieldByName("CARTAO_NSU").AsString(), "111");
    EXPECT_EQ(r->FieldByName("CARTAO_BANDEIRA").AsInteger(), 0);
    EXPECT_EQ(r->FieldByName("CARTAO_CNPJ").AsString(), "01425787000104");
    // The card receivable carries the sale's note number and not its code.
    EXPECT_EQ(r->FieldByName("NOTAFISCAL").AsInteger(), 77);
    EXPECT_EQ(pgto->FDebito, Currency(50));

    // a credit card above the rest is refused without a dialog
    respostas->Limpar();
    {
        // 50,00 is left and 60 is typed. The watcher has an answer for the amount prompt alone,
        // since the card dialog must not open.
        VigiaModal v;
        Valor(v, "60");
        Tecla(Qt::Key_F3);
    }
    EXPECT_EQ(respostas->Ultimo().Texto, "Não há saldo para receber");
    EXPECT_EQ(pgto->FCredito, Currency());

    // 3x with 10 % on the rest of 50,00: 55,00 in rows, 5,00 charged on the sale, no change
    Cartao(false, "50", 12, "222");
    // 55,00 in three is 18,33 twice and 18,34, with the odd cent in the last row; Last() jumps
    // over the middle one.
    r = Abrir("SELECT VALOR FROM FIN_CARTAO WHERE IDVENDA=:V AND ESPECIE='CARTAO CREDITO' ORDER BY PARCELA", {{"V", venda}});
    ASSERT_EQ(r->RecordCount(), 3);
    EXPECT_EQ(r->Fields(0).AsCurrency(), M("18.33"));
    r->Last();
    EXPECT_EQ(r->Fields(0).AsCurrency(), M("18.34"));
    // The credit total includes the surcharge: 50,00 and 5,00. As the sale's total rises by the
    // same 5,00, nothing is left due and there is no change.
    EXPECT_EQ(pgto->FCredito, Currency(55));
    EXPECT_EQ(pgto->FAcrescimo, Currency(5));
    EXPECT_EQ(pgto->FTroco, Currency());
    EXPECT_EQ(pgto->mReceber, Currency());
    // The sale then records 105,00 as total and as received: 50,00 on debit and 55,00 on credit,
    // with no cash.
    GravarPagamentosVenda(venda, *pgto);
    EXPECT_EQ(Coluna(venda, "VALORACRESCIMO"), Currency(5));
    EXPECT_EQ(Coluna(venda, "TOTAL_NF"), Currency(105));
    EXPECT_EQ(Coluna(venda, "VALORRECEBIDO"), Currency(105));
    EXPECT_EQ(Coluna(venda, "VALORDINHEIRO"), Currency());

    // clearing takes every payment and the surcharge off
    Tecla(Qt::Key_F11);
    // The sale's row is read with no further call to GravarPagamentosVenda, so the key itself has
    // to have written the lower total: 105,00 back to 100,00.
    EXPECT_EQ(Contar("FIN_CARTAO"), 0);
    EXPECT_EQ(Coluna(venda, "VALORACRESCIMO"), Currency());
    EXPECT_EQ(Coluna(venda, "TOTAL_NF"), Currency(100));
    EXPECT_EQ(pgto->FAcrescimo, Currency());
}

// A card receivable names where its sale came from, and is listed with its brand's name.
TEST_F(PagamentoTest, CardReceivableOriginAndBrand)
{
    // The sale's type is changed in the table before each payment; the type also serves as the
    // NSU.
    for (const char* tipo : {"NFCE", "PDV"}) {
        Exec("DELETE FROM FIN_CARTAO");
        Exec("UPDATE VENDAS SET TIPO_NF=:T WHERE CODIGO=:V", {{"T", tipo}, {"V", venda}});
        Cartao(true, "10", 10, tipo);
        TQueryPtr r = Abrir("SELECT HISTORICO, CARTAO_BANDEIRA FROM VIEW_FIN_CARTAO WHERE IDVENDA=:V", {{"V", venda}});
        ASSERT_EQ(r->RecordCount(), 1) << tipo;
        // For both types the number in this text is the note's, 77. The type NFCE is written out
        // as NFC-e.
        EXPECT_EQ(r->Fields(0).AsString(),
                  QStringLiteral("ORIGEM: %1 | CÓDIGO DA VENDA: 77").arg(QLatin1String(strcmp(tipo, "PDV") == 0 ? "PDV" : "NFC-e")));
        EXPECT_EQ(r->Fields(1).AsString(), "VISA");
        // Takes the payment off, so the next round starts with the whole sale due.
        Tecla(Qt::Key_F11);
    }
}

TEST_F(PagamentoTest, CardGroupsByNsu)
{
    // Two payments with the same form and different NSU make two groups, because the NSU is what
    // sets them apart.
    Cartao(true, "30", 10, "A1");
    Cartao(true, "20", 10, "B2");
    EXPECT_EQ(pgto->FDebito, Currency(50));
    // the dialog lists both groups; F11 removes the current one; leaving reports the rest
    {
        VigiaModal v;
        // The 10 only gets the card dialog open; leaving it with Esc generates no instalments for
        // that amount.
        Valor(v, "10");
        v.QuandoAbrir<TFrmGerarParcelaCartao>([](TFrmGerarParcelaCartao* d) {
            EXPECT_EQ(d->QryFatura->RecordCount(), 2);
            // F11 acts on the current row, so the cursor has to be put on A1 first. Removing its
            // 30,00 leaves the 20,00 of B2, and the screen has to learn of it even though the
            // dialog is left with Esc.
            d->QryFatura->Locate("CARTAO_NSU", {"A1"});
            Chave(d, Qt::Key_F11);
            EXPECT_EQ(d->QryFatura->RecordCount(), 1);
            Chave(d, Qt::Key_Escape);
        });
        Tecla(Qt::Key_F2);
    }
    EXPECT_EQ(Contar("FIN_CARTAO"), 1);
    EXPECT_EQ(pgto->FDebito, Currency(20));
}

// The "Fatura" grid reads as a person reads it: the brand by its name (its fiscal code is 0 for VISA),
// the instalments' count and the group's value.
TEST_F(PagamentoTest, CardGroupGridShowsTheBrandByName)
{
    Cartao(true, "30", 10, "A1");
    QStringList titulos, linha;
    {
        VigiaModal v;
        Valor(v, "10");
        v.QuandoAbrir<TFrmGerarParcelaCartao>([&](TFrmGerarParcelaCartao* d) {
            const QAbstractItemModel* m = d->grdFatura->model();
            for (int c = 0; c < m->columnCount(); ++c) {
                // Hidden columns are skipped in titles and values alike, so the positions below
                // are those a person sees.
                if (d->grdFatura->isColumnHidden(c))
                    continue;
                titulos << m->headerData(c, Qt::Horizontal).toString();
                // Row 0 is the one group generated above.
                linha << m->data(m->index(0, c)).toString();
            }
            Chave(d, Qt::Key_Escape);
        });
        Tecla(Qt::Key_F2);
    }
    // The fixed positions below rely on these five columns, so a different set stops the test
    // here.
    ASSERT_EQ(titulos, QStringList({"Qtd Par.", "Tipo", "Bandeira", "NSU", "Valor"}));
    EXPECT_EQ(linha[0], "1");
    EXPECT_EQ(linha[2], "VISA");
    EXPECT_EQ(linha[3], "A1");
    EXPECT_EQ(linha[4], "30,00");
}

// The card dialog names the kind of card it takes.
TEST_F(PagamentoTest, CardDialogTitledByItsKind)
{
    // std::pair deduces const char* for both titles, so the two entries have one type despite
    // their different lengths.
    for (const auto& [debito, titulo] : {std::pair{true, "Gerar Parcelas Cartão de Débito (R$ 10,00)"},
                                         std::pair{false, "Gerar Parcelas Cartão de Crédito (R$ 10,00)"}}) {
        QString lido;
        // Filled by the handler while the dialog is open and checked after it has closed; it stays
        // empty, and fails the check, if the dialog does not open.
        VigiaModal v;
        Valor(v, "10");
        v.QuandoAbrir<TFrmGerarParcelaCartao>([&lido](TFrmGerarParcelaCartao* d) {
            lido = d->windowTitle();
            Chave(d, Qt::Key_Escape);
        });
        Tecla(debito ? Qt::Key_F2 : Qt::Key_F3);
        EXPECT_EQ(lido.toStdString(), std::string(titulo));
    }
}

// A surcharged card group removed in a later showing of the card dialog takes its surcharge off the
// sale; one generated in that showing keeps its own.
TEST_F(PagamentoTest, RemovingASurchargedGroupTakesItsSurchargeOff)
{
    Cartao(false, "50", 12, "C1"); // 10 %: 55,00, 5,00 on the sale
    ASSERT_EQ(pgto->FAcrescimo, Currency(5));
    {
        VigiaModal v;
        Valor(v, "50");
        v.QuandoAbrir<TFrmGerarParcelaCartao>([](TFrmGerarParcelaCartao* d) {
            // The new group is generated before the old one is removed, so for a moment both
            // surcharges are there. Taking off 5,00 has to leave the other 5,00 in place.
            d->LbFormaPagamento->setCurrentIndex(d->LbFormaPagamento->findData(12));
            d->EditNSU->setText(QStringLiteral("C2"));
            Chave(d, Qt::Key_F3); // 50,00 at 10 %: 55,00
            d->QryFatura->Locate("CARTAO_NSU", {"C1"});
            Chave(d, Qt::Key_F11);
            Chave(d, Qt::Key_F5);
        });
        Tecla(Qt::Key_F3);
    }
    // One surcharged group is left: 55,00 against a total of 105,00, so 50,00 is still due.
    EXPECT_EQ(pgto->FCredito, Currency(55));
    EXPECT_EQ(pgto->FAcrescimo, Currency(5));
    EXPECT_EQ(pgto->mReceber, Currency(50));

    // the one generated now removed in a later showing, a plain one in its place: no surcharge left
    {
        VigiaModal v;
        Valor(v, "50");
        v.QuandoAbrir<TFrmGerarParcelaCartao>([](TFrmGerarParcelaCartao* d) {
            // The group generated in the previous showing is now the one removed, and form 11
            // takes its place with 50,00 and no surcharge, which brings the total back to 100,00.
            d->QryFatura->Locate("CARTAO_NSU", {"C2"});
            Chave(d, Qt::Key_F11);
            d->LbFormaPagamento->setCurrentIndex(d->LbFormaPagamento->findData(11));
            d->EditNSU->setText(QStringLiteral("C3"));
            Chave(d, Qt::Key_F3);
            Chave(d, Qt::Key_F5);
        });
        Tecla(Qt::Key_F3);
    }
    EXPECT_EQ(pgto->FCredito, Currency(50));
    EXPECT_EQ(pgto->FAcrescimo, Currency());
    EXPECT_EQ(pgto->mReceber, Currency(50));
    // Pays the remaining 50,00, so the sale is recorded fully paid and its columns can show that
    // no surcharge stayed behind.
    Cartao(false, "50", 11, "C4");
    GravarPagamentosVenda(venda, *pgto);
    EXPECT_EQ(Coluna(venda, "VALORACRESCIMO"), Currency());
    EXPECT_EQ(Coluna(venda, "TOTAL_NF"), Currency(100));
    EXPECT_EQ(Coluna(venda, "VALORRECEBIDO"), Currency(100));
}

TEST_F(PagamentoTest, StoreCreditInstalments)
{
    // a non-fiscal terminal's sale: its receivables say so
    Exec("UPDATE VENDAS SET EMISSAO='2026-01-05', TIPO_NF='PDV' WHERE CODIGO=:V", {{"V", venda}});
    // A known CPF on client 2, which the dialog has to copy to the sale.
    Exec("UPDATE CAD_CLIENTES SET CPF_CNPJ='529.982.247-25' WHERE CODIGO=2");
    // Opens the instalment dialog with F4 and runs the given steps in it. There is no amount
    // prompt here: the dialog splits what is still due.
    auto gerar = [&](const std::function<void(TFrmGeraParcelasPDV*)>& f) {
        VigiaModal v;
        v.QuandoAbrir<TFrmGeraParcelasPDV>(f);
        Tecla(Qt::Key_F4);
    };
    // no client: refused, nothing written
    Exec("UPDATE VENDAS SET ID_CLIENTE=NULL WHERE CODIGO=:V", {{"V", venda}});
    // The form alone is not enough to generate; Esc then leaves the dialog with no rows written.
    gerar([](TFrmGeraParcelasPDV* d) {
        Codigo(d->EditPagamento, "20");
        Chave(d, Qt::Key_F3);
        Chave(d, Qt::Key_Escape);
    });
    EXPECT_EQ(respostas->Ultimo().Texto, "É necessário informar um cliente");
    EXPECT_EQ(Contar("FIN_CTARECEBER"), 0);

    // The second F3 has to be refused and must not double the rows: two instalments of 50,00
    // remain.
    gerar([](TFrmGeraParcelasPDV* d) {
        Codigo(d->EditCliente, "2");
        Codigo(d->EditPagamento, "20");
        Chave(d, Qt::Key_F3);
        Chave(d, Qt::Key_F3); // a second time
        Chave(d, Qt::Key_F5);
    });
    EXPECT_EQ(respostas->Ultimo().Texto, "Fatura já existe");
    TQueryPtr r = Abrir("SELECT * FROM FIN_CTARECEBER WHERE IDVENDA=:V ORDER BY PARCELA", {{"V", venda}});
    ASSERT_EQ(r->RecordCount(), 2);
    EXPECT_EQ(r->FieldByName("DOCUMENTO").AsString(), QStringLiteral("%1/001").arg(venda));
    EXPECT_EQ(r->FieldByName("VENCIMENTO").AsDate(), QDate(2026, 2, 4));
    EXPECT_EQ(r->FieldByName("VALOR").AsCurrency(), Currency(50));
    EXPECT_EQ(r->FieldByName("ESPECIE").AsString(), "CREDITOLOJA");
    EXPECT_EQ(r->FieldByName("QUITADO").AsString(), "NAO");
    // On this sale the field holds the sale's code and not the note number 77, and the history
    // below uses the same code.
    EXPECT_EQ(r->FieldByName("NOTAFISCAL").AsInteger(), venda);
    EXPECT_EQ(r->FieldByName("HISTORICO").AsString(), QStringLiteral("ORIGEM: PDV | CÓDIGO DA VENDA: %1").arg(venda));
    r->Next();
    EXPECT_EQ(r->FieldByName("VENCIMENTO").AsDate(), QDate(2026, 3, 6));
    EXPECT_EQ(pgto->FParcelas, Currency(100));
    EXPECT_EQ(pgto->FFormaPagtoParcela, "CREDIARIO");
    EXPECT_EQ(Abrir("SELECT CLIENTE_CPFCNPJ FROM VENDAS WHERE CODIGO=:V", {{"V", venda}})->Fields(0).AsString(),
              "529.982.247-25");

    // deleting the instalments keeps the sale's cheques
    Exec("INSERT INTO FIN_CTARECEBER (EMPRESA, IDVENDA, ESPECIE, VALOR, QUITADO) VALUES (1, :V, 'CHEQUE', 10, 'NAO')",
         {{"V", venda}});
    // The instalments paid the whole sale, and F4 is refused when nothing is due. The screen's
    // total is zeroed by hand and the values worked out again, so that the dialog opens.
    pgto->FParcelas = Currency();
    pgto->AtualizarValores();
    gerar([](TFrmGeraParcelasPDV* d) { Chave(d, Qt::Key_F11); });
    EXPECT_EQ(Contar("FIN_CTARECEBER", "CREDITOLOJA"), 0);
    EXPECT_EQ(Contar("FIN_CTARECEBER", "CHEQUE"), 1);
    EXPECT_EQ(pgto->FParcelas, Currency());

    // a boleto form is accepted like store credit
    Exec("DELETE FROM FIN_CTARECEBER");
    pgto->AtualizarValores();
    // No client is typed this time: the one stored on the sale earlier still serves.
    gerar([](TFrmGeraParcelasPDV* d) {
        Codigo(d->EditPagamento, "21");
        Chave(d, Qt::Key_F3);
        Chave(d, Qt::Key_F5);
    });
    // The kind stored for a boleto form is the same as for store credit, so the two cannot be told
    // apart by it.
    EXPECT_EQ(Contar("FIN_CTARECEBER", "CREDITOLOJA"), 1);
}

TEST_F(PagamentoTest, Cheques)
{
    // Insert in the value edit adds the cheque to the dialog's list, so each call makes one more
    // cheque.
    auto cheque = [](TFrmReceberChequePDV* d, const char* valor) {
        d->EditNumero->setText("000123");
        d->EditValor->setText(QString::fromLatin1(valor));
        d->EditValor->setFocus();
        QTest::keyClick(d->EditValor, Qt::Key_Insert);
    };
    {
        VigiaModal v;
        v.QuandoAbrir<TFrmReceberChequePDV>([&](TFrmReceberChequePDV* d) {
            cheque(d, "40,00");
            cheque(d, "60,00");
            EXPECT_EQ(d->lblTotais->text(), "Cheques: 2 | Valor Total: R$ 100,00");
            Chave(d, Qt::Key_F5);
            if (d->isVisible()) {
                ADD_FAILURE() << "cheque dialog still open";
                d->reject();
            }
        });
        Tecla(Qt::Key_F6);
    }
    EXPECT_EQ(pgto->FCheque, Currency(100));
    EXPECT_EQ(Contar("FIN_CTARECEBER", "CHEQUE"), 2);
    // MIN brings one text for the two cheques. The sale has no type set at this point, and its
    // origin reads NFC-e.
    EXPECT_EQ(Abrir("SELECT MIN(HISTORICO) FROM FIN_CTARECEBER WHERE IDVENDA=:V", {{"V", venda}})->Fields(0).AsString(),
              QStringLiteral("ORIGEM: NFC-e | CÓDIGO DA VENDA: %1").arg(venda));
    Exec("UPDATE VENDAS SET TIPO_NF='PDV' WHERE CODIGO=:V", {{"V", venda}});
    // Takes the cheques off, so that the sale is due again and the cheque dialog opens.
    Tecla(Qt::Key_F11);
    {
        VigiaModal v;
        v.QuandoAbrir<TFrmReceberChequePDV>([&](TFrmReceberChequePDV* d) {
            cheque(d, "40,00");
            Chave(d, Qt::Key_F5);
        });
        Tecla(Qt::Key_F6);
    }
    EXPECT_EQ(Abrir("SELECT MIN(HISTORICO) FROM FIN_CTARECEBER WHERE IDVENDA=:V", {{"V", venda}})->Fields(0).AsString(),
              QStringLiteral("ORIGEM: PDV | CÓDIGO DA VENDA: %1").arg(venda));
    Exec("UPDATE VENDAS SET TIPO_NF='NFCE' WHERE CODIGO=:V", {{"V", venda}});
    Tecla(Qt::Key_F11);
    // A second press finds nothing to clear and has to leave the sale as it is.
    Tecla(Qt::Key_F11);
    EXPECT_EQ(Contar("FIN_CTARECEBER"), 0);
    // 120,00 for 100,00: refused on recording, kept on leaving
    {
        VigiaModal v;
        // F5 keeps the dialog open because 120,00 is above the 100,00 due, while Esc leaves it
        // with the cheque still counted. The excess therefore has to be refused again by the
        // screen itself.
        v.QuandoAbrir<TFrmReceberChequePDV>([&](TFrmReceberChequePDV* d) {
            cheque(d, "120,00");
            Chave(d, Qt::Key_F5);
            EXPECT_TRUE(d->isVisible());
            Chave(d, Qt::Key_Escape);
        });
        Tecla(Qt::Key_F6);
    }
    EXPECT_EQ(respostas->Ultimo().Texto, "Valor total dos Cheque a maio, corrija.");
    EXPECT_EQ(pgto->FCheque, Currency(120));
    // the screen will not conclude with cheques beyond what is due
    Tecla(Qt::Key_F5);
    EXPECT_EQ(respostas->Ultimo().Texto, "Valor total dos Cheque a maio, corrija.");
}

// The search (F8) of a lookup edit, run with one criterion ("" leaves the value empty): the
// values of `coluna` it lists; picks the row holding `escolher` in that column (none: cancels).
QStringList BuscarF8(TIDBEditDialog* e, const QString& criterio, const QString& valor, const char* coluna,
                     const QString& escolher = QString())
{
    QStringList achados;
    // Pesquisar takes the criterion and its value, a step to run over the result and a step that
    // opens the search. The result of the first step says whether a row is picked.
    Pesquisar(
        criterio, valor,
        [&](TCrvQuery& r) {
            for (r.First(); !r.Eof(); r.Next())
                achados << r.FieldByName(QString::fromLatin1(coluna)).AsString();
            // The loop leaves the cursor at the end, so Locate moves it back to the row to pick.
            // With nothing to pick, or a row not found, the result is false and the search is
            // cancelled.
            return !escolher.isEmpty() && r.Locate(QString::fromLatin1(coluna), {escolher});
        },
        [e] {
            e->Edit->setFocus();
            QTest::keyClick(e->Edit, Qt::Key_F8);
        });
    return achados;
}

// The texts of a grid's column found by its title, top to bottom ({"?"} when no such column).
QStringList ColunaGrade(const QTableView* g, const QString& titulo)
{
    const QAbstractItemModel* m = g->model();
    // Titles are read from the model, so a hidden column is found as well; the first match is the
    // one used.
    for (int c = 0; c < m->columnCount(); ++c)
        if (m->headerData(c, Qt::Horizontal).toString() == titulo) {
            QStringList r;
            for (int l = 0; l < m->rowCount(); ++l)
                r << m->data(m->index(l, c)).toString();
            return r;
        }
    // A wrong title gives a list that equals no expected one, where an empty list could pass for a
    // grid without rows.
    return {QStringLiteral("?")};
}

// Types into a grid cell as a person does: F2 opens the cell, the text replaces it and `fim`
// (Enter, an arrow) leaves it. False when the cell does not open for typing.
bool DigitarCelula(QTableView* g, int linha, const QString& titulo, const QString& texto, int fim = Qt::Key_Return)
{
    const QAbstractItemModel* m = g->model();
    int coluna = -1;
    for (int c = 0; c < m->columnCount(); ++c)
        if (m->headerData(c, Qt::Horizontal).toString() == titulo)
            coluna = c;
    // An unknown title gives false, the same answer as a cell that is not editable.
    if (coluna < 0)
        return false;
    const QModelIndex i = m->index(linha, coluna);
    g->setFocus();
    g->setCurrentIndex(i);
    QTest::keyClick(g, Qt::Key_F2);
    // The editor sits in the cell as its index widget; a read-only cell has none after F2, and the
    // caller gets false.
    auto* editor = qobject_cast<QLineEdit*>(g->indexWidget(i));
    if (!editor)
        return false;
    editor->selectAll();
    // Deletes the old text explicitly, so that an empty new text clears the cell; keyClicks with
    // no characters would leave it alone.
    QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClicks(editor, texto);
    QTest::keyClick(editor, Qt::Key(fim));
    for (int k = 0; k < 5; ++k) // Enter hands the value over from the event loop
        QCoreApplication::processEvents();
    return true;
}

TEST_F(PagamentoTest, ClientAndFormLookupsOfTheInstalmentAndChequeDialogs)
{
    // The inactive client's name also begins with JO, so the search below would list two names if
    // it did not leave the inactive ones out.
    Exec("INSERT INTO CAD_CLIENTES (CODIGO, NOME, ATIVO) VALUES (3, 'JOANA INATIVA', 'NAO')");
    Exec("INSERT INTO CAD_CLIENTES (CODIGO, NOME) VALUES (4, 'JOAO')");
    Exec("UPDATE VENDAS SET ID_CLIENTE=NULL WHERE CODIGO=:V", {{"V", venda}});
    {
        VigiaModal v;
        v.QuandoAbrir<TFrmGeraParcelasPDV>([&](TFrmGeraParcelasPDV* d) {
            // Found by name and type: a plain edit in its place gives null, and the dialog is then
            // rejected so that the test does not wait on it.
            auto* cliente = d->findChild<TIDBEditDialog*>("EditCliente");
            auto* forma = d->findChild<TIDBEditDialog*>("EditPagamento");
            auto* nomeCliente = d->findChild<QLineEdit*>("EditNomeCliente");
            auto* nomeForma = d->findChild<QLineEdit*>("EditNomeFormaPagto");
            if (!cliente || !forma || !nomeCliente || !nomeForma) {
                ADD_FAILURE() << "the client and payment form are not lookup edits";
                d->reject();
                return;
            }
            EXPECT_EQ(nomeCliente->text(), "<informar cliente>");
            // inactive clients are not offered; the pick is stored on the sale when the edit is left
            EXPECT_EQ(BuscarF8(cliente, "Nome", "JO", "NOME", "JOAO"), QStringList{"JOAO"});
            EXPECT_EQ(nomeCliente->text(), "JOAO");
            // Moving the focus away is what stores the client, so the sale's row is read after
            // this line.
            forma->Edit->setFocus();
            EXPECT_EQ(Abrir("SELECT ID_CLIENTE FROM VENDAS WHERE CODIGO=:V", {{"V", venda}})->Fields(0).AsInteger(), 4);
            // a card form is not one of this dialog's forms; the search offers store credit and boleto
            QTest::keyClicks(forma->Edit, "10");
            // 10 is the debit card form, so its code finds nothing here and the name stays at the
            // prompt text.
            EXPECT_EQ(nomeForma->text(), "<informar pagamento>");
            // the search lists the forms in no stated order
            QStringList formas = BuscarF8(forma, "Nome", "", "NOME", "BOLETO");
            // Sorted because the order is not fixed; the card forms of the fixture must not be in
            // the list.
            formas.sort();
            EXPECT_EQ(formas, (QStringList{"BOLETO", "CREDIARIO"}));
            EXPECT_EQ(nomeForma->text(), "BOLETO");
            Chave(d, Qt::Key_F3);
            Chave(d, Qt::Key_F5);
            if (d->isVisible()) {
                ADD_FAILURE() << "instalment dialog still open: " << respostas->Ultimo().Texto.toStdString();
                d->reject();
            }
        });
        Tecla(Qt::Key_F4);
    }
    EXPECT_EQ(pgto->FFormaPagtoParcela, "BOLETO");
    TQueryPtr p = Abrir("SELECT CLIENTE, FORMA_PAGTO, VALOR FROM FIN_CTARECEBER WHERE IDVENDA=:V", {{"V", venda}});
    EXPECT_EQ(p->FieldByName("CLIENTE").AsInteger(), 4);
    EXPECT_EQ(p->FieldByName("FORMA_PAGTO").AsInteger(), 21);

    // the cheque dialog's client is the same lookup
    Tecla(Qt::Key_F11);
    {
        VigiaModal v;
        v.QuandoAbrir<TFrmReceberChequePDV>([&](TFrmReceberChequePDV* d) {
            auto* cliente = d->findChild<TIDBEditDialog*>("EditCliente");
            auto* nomeCliente = d->findChild<QLineEdit*>("EditNomeCliente");
            if (!cliente || !nomeCliente) {
                ADD_FAILURE() << "the cheque dialog's client is not a lookup edit";
                d->reject();
                return;
            }
            // The client picked in the instalment dialog was stored on the sale, and this dialog
            // starts with it even though the instalments have been cleared.
            EXPECT_EQ(nomeCliente->text(), "JOAO");
            EXPECT_EQ(BuscarF8(cliente, "Nome", "JO", "NOME", "JOAO"), QStringList{"JOAO"});
            EXPECT_EQ(BuscarF8(cliente, "Código", "2", "NOME", "MARIA"), QStringList{"MARIA"});
            EXPECT_EQ(nomeCliente->text(), "MARIA");
            d->EditValor->setText("30,00");
            d->EditValor->setFocus();
            QTest::keyClick(d->EditValor, Qt::Key_Insert);
            Chave(d, Qt::Key_F5);
            if (d->isVisible()) {
                ADD_FAILURE() << "cheque dialog still open: " << respostas->Ultimo().Texto.toStdString();
                d->reject();
            }
        });
        Tecla(Qt::Key_F6);
    }
    // Fields counts from 0, so this reads the CPF: changing the client in the cheque dialog has to
    // change the sale's document as well.
    EXPECT_EQ(Abrir("SELECT ID_CLIENTE, CLIENTE_CPFCNPJ FROM VENDAS WHERE CODIGO=:V", {{"V", venda}})->Fields(1).AsString(),
              "529.982.247-25");
    EXPECT_EQ(Abrir("SELECT CLIENTE FROM FIN_CTARECEBER WHERE IDVENDA=:V AND ESPECIE='CHEQUE'", {{"V", venda}})
                  ->Fields(0)
                  .AsInteger(),
              2);
}

// Edits the instalments in the grid and checks both the grid and the table after each step.
// Whatever is typed, the three must still add up to 100,00, and a refused value must leave no
// trace.
TEST_F(PagamentoTest, InstalmentGridEditsKeepTheTotalExact)
{
    Exec("INSERT INTO CAD_FORMAPAGTO (CODIGO, NOME, TIPO_PAGAMENTO, ACRESCIMO, DESCONTO, PARCELAMINIMA) "
         "VALUES (22, 'CREDIARIO 3X', 'FPCREDITOLOJA', 0, 0, 0)");
    for (int dias : {30, 60, 90})
        Exec("INSERT INTO CAD_FORMAPAGTODIAS (CODIGO, DIAS) VALUES (22, :D)", {{"D", dias}});
    // With the form already on the sale, the dialog can generate at once and no code has to be
    // typed.
    Exec("UPDATE VENDAS SET ID_FORMAPAGTO=22 WHERE CODIGO=:V", {{"V", venda}});
    // Reads the rows from the table and not from the grid, so it shows what was really stored.
    // Each line is value, due date and document, such as "50,00 09/04" followed by the code and
    // /001.
    auto linhas = [&] {
        QStringList r;
        TQueryPtr q = Abrir("SELECT VALOR, VALOR_SALDO, VENCIMENTO, DOCUMENTO FROM FIN_CTARECEBER WHERE IDVENDA=:V "
                            "ORDER BY PARCELA",
                            {{"V", venda}});
        for (; !q->Eof(); q->Next()) {
            EXPECT_EQ(q->Fields(0).AsCurrency(), q->Fields(1).AsCurrency()) << "balance of an open instalment";
            r << q->Fields(0).AsCurrency().ToBR(2) + " " + q->Fields(2).AsDate().toString("dd/MM") + " " +
                     q->Fields(3).AsString();
        }
        return r;
    };
    // The start of the documents, completed below with the instalment's digit: /00 and 1 give
    // /001.
    const QString doc = QString::number(venda) + "/00";
    VigiaModal v;
    v.QuandoAbrir<TFrmGeraParcelasPDV>([&](TFrmGeraParcelasPDV* d) {
        Chave(d, Qt::Key_F3);
        QTableView* g = d->JvDBGrid1;
        EXPECT_EQ(ColunaGrade(g, "Valor"), (QStringList{"33,33", "33,33", "33,34"}));
        EXPECT_EQ(ColunaGrade(g, "Data"), (QStringList{"10/03/2026", "10/03/2026", "10/03/2026"}));
        EXPECT_FALSE(DigitarCelula(g, 0, "Data", "11/03/2026")) << "the sale's date is not typed";

        // a value typed is stored when the cell is left; the instalments after it share the rest
        // and the last one takes the cents, so the total stays what was split
        EXPECT_TRUE(DigitarCelula(g, 0, "Valor", "50,00"));
        // 100,00 less 50,00 leaves 50,00 for the two that follow, 25,00 each; due dates and
        // documents do not move.
        EXPECT_EQ(linhas(), (QStringList{"50,00 09/04 " + doc + "1", "25,00 09/05 " + doc + "2", "25,00 08/06 " + doc + "3"}));
        // The last instalment takes what is left: 100,00 less 50,00 and 14,99 is 35,01. The first
        // one, which comes before the edited row, keeps its value. Leaving with an arrow has to
        // store just as Return does.
        EXPECT_TRUE(DigitarCelula(g, 1, "Valor", "14,99", Qt::Key_Down));
        EXPECT_TRUE(DigitarCelula(g, 1, "*Vencimento", "20/05/2026", Qt::Key_Up));
        EXPECT_TRUE(DigitarCelula(g, 2, "Doc | Parcela", "CARNE-3"));
        const QStringList editadas{"50,00 09/04 " + doc + "1", "14,99 20/05 " + doc + "2", "35,01 08/06 CARNE-3"};
        EXPECT_EQ(linhas(), editadas);
        EXPECT_EQ(ColunaGrade(g, "Valor"), (QStringList{"50,00", "14,99", "35,01"}));

        // refused with the reason; nothing changes
        struct Recusa { int linha; const char* coluna; const char* texto; const char* mensagem; };
        // 100,00 leaves nothing for the two that follow, and 99,99 leaves a single cent, which
        // cannot be shared by two. The last instalment takes no typed value because no later one
        // could absorb the difference. 09/03 is the day before the sale.
        const Recusa recusas[] = {
            {0, "Valor", "100,00", "não sobra valor para as parcelas seguintes"},
            {0, "Valor", "99,99", "não sobra valor para as parcelas seguintes"},
            {1, "Valor", "0,00", "maior que zero"},
            {0, "Valor", "abc", "não é um número válido"},
            {2, "Valor", "40,00", "A última parcela"},
            {1, "*Vencimento", "09/03/2026", "anterior à data da venda"},
            {1, "*Vencimento", "", "Informe o vencimento"},
        };
        for (const Recusa& r : recusas) {
            // Cleared first, so that the message checked belongs to this refusal and not to the
            // one before.
            respostas->Limpar();
            // True here means that the cell opened for typing, not that the value was taken; the
            // refusal shows in the message and in the unchanged rows.
            EXPECT_TRUE(DigitarCelula(g, r.linha, QString::fromUtf8(r.coluna), QString::fromUtf8(r.texto)));
            EXPECT_TRUE(respostas->Ultimo().Texto.contains(QString::fromUtf8(r.mensagem)))
                << r.texto << ": " << respostas->Ultimo().Texto.toStdString();
            EXPECT_EQ(linhas(), editadas) << r.texto;
        }
        // The grid has to drop the refused texts too, and show again what the table holds.
        EXPECT_EQ(ColunaGrade(g, "Valor"), (QStringList{"50,00", "14,99", "35,01"}));
        Chave(d, Qt::Key_F5);
        if (d->isVisible()) {
            ADD_FAILURE() << "instalment dialog still open: " << respostas->Ultimo().Texto.toStdString();
            d->reject();
        }
    });
    Tecla(Qt::Key_F4);
    EXPECT_EQ(pgto->FParcelas, Currency(100));
    EXPECT_EQ(pgto->FAcrescimo, Currency());
}

// The form's "Centavos" (first or last instalment) says which instalment takes the odd cent.
TEST_F(PagamentoTest, OddCentOnTheInstalmentTheFormNames)
{
    struct Caso { int codigo; const char* arredondar; QStringList valores; };
    // P puts the odd cent of 100,00 in the first instalment and U in the last one.
    const Caso casos[] = {{23, "P", {"33,34", "33,33", "33,33"}}, {24, "U", {"33,33", "33,33", "33,34"}}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.arredondar);
        Exec("DELETE FROM FIN_CTARECEBER");
        Exec("INSERT INTO CAD_FORMAPAGTO (CODIGO, NOME, TIPO_PAGAMENTO, ACRESCIMO, DESCONTO, PARCELAMINIMA, ARREDONDAR) "
             "VALUES (:C, 'CREDIARIO 3X', 'FPCREDITOLOJA', 0, 0, 0, :A)",
             {{"C", c.codigo}, {"A", c.arredondar}});
        for (int dias : {30, 60, 90})
            Exec("INSERT INTO CAD_FORMAPAGTODIAS (CODIGO, DIAS) VALUES (:C, :D)", {{"C", c.codigo}, {"D", dias}});
        Exec("UPDATE VENDAS SET ID_FORMAPAGTO=:C WHERE CODIGO=:V", {{"C", c.codigo}, {"V", venda}});
        // The rows were deleted behind the screen's back, so its total is zeroed and what is due
        // worked out again before F4.
        pgto->FParcelas = Currency();
        pgto->AtualizarValores();
        VigiaModal v;
        v.QuandoAbrir<TFrmGeraParcelasPDV>([&](TFrmGeraParcelasPDV* d) {
            Chave(d, Qt::Key_F3);
            EXPECT_EQ(ColunaGrade(d->JvDBGrid1, "Valor"), c.valores);
            // Removes the instalments just generated, so that the next form starts from an unpaid
            // sale.
            Chave(d, Qt::Key_F11);
            Chave(d, Qt::Key_Escape);
        });
        Tecla(Qt::Key_F4);
    }
}

TEST_F(PagamentoTest, ClearingEveryKind)
{
    {
        VigiaModal v;
        Valor(v, "10");
        Tecla(Qt::Key_F1);
    }
    // Cash and card go in through the screen, while the cheque and the instalment below are
    // inserted straight into their table.
    Cartao(true, "20", 10, "X");
    Exec("INSERT INTO FIN_CTARECEBER (EMPRESA, IDVENDA, ESPECIE, VALOR, QUITADO) VALUES (1, :V, 'CHEQUE', 10, 'NAO')",
         {{"V", venda}});
    Exec("INSERT INTO FIN_CTARECEBER (EMPRESA, IDVENDA, ESPECIE, VALOR, QUITADO) VALUES (1, :V, 'CREDITOLOJA', 10, 'NAO')",
         {{"V", venda}});
    // The sale's columns are set to match the four payments, 10, 20, 10 and 10, in all 50. Loading
    // the sale again has to bring those amounts back to the screen.
    Exec("UPDATE VENDAS SET VALORRECEBIDO=50, VALORDINHEIRO=10, VALORCARTAODEBITO=20, VALORPRAZO=10, VALORCHEQUE=10 "
         "WHERE CODIGO=:V",
         {{"V", venda}});
    pgto->CarregarVenda(venda);
    pgto->AtualizarValores();
    EXPECT_EQ(pgto->FRecebido, Currency(50));
    // "Sair" answered no changes nothing; the button asks, the key does not
    respostas->Responder(false);
    pgto->btnSair->click();
    EXPECT_EQ(Contar("FIN_CARTAO"), 1);
    Tecla(Qt::Key_F11);
    EXPECT_EQ(Contar("FIN_CARTAO"), 0);
    EXPECT_EQ(Contar("FIN_CTARECEBER"), 0);
    for (const char* c : {"VALORRECEBIDO", "VALORDINHEIRO", "TROCO", "VALORCARTAODEBITO", "VALORCARTAOCREDITO", "VALORPRAZO",
                          "VALORCHEQUE"})
        EXPECT_EQ(Coluna(venda, c), Currency()) << c;
    EXPECT_EQ(pgto->FRecebido, Currency());
    // Either an empty memo or one without the cash line will do, since the sale's total may still
    // be printed.
    EXPECT_TRUE(pgto->MemRecebimento->toPlainText().trimmed().isEmpty() ||
                !pgto->MemRecebimento->toPlainText().contains("Dinheiro"));
}

TEST_F(PagamentoTest, F5OnTheSaleScreenWritesThePayments)
{
    TFrmPDV& t = VendaNaTela();
    // Copy of the sale's code, used for the checks after the payment.
    const int v = venda;
    {
        VigiaModal m;
        m.QuandoAbrir<TFrmPgtoPDV>([this](TFrmPgtoPDV* p) {
            // A second watcher for the amount prompt that opens on top of the payment screen. It
            // is deleted before F5, so that just the outer one is left when the payment screen
            // closes.
            VigiaModal* dentro = new VigiaModal();
            Valor(*dentro, "30");
            Chave(p, Qt::Key_F1);
            delete dentro;
            Chave(p, Qt::Key_F5);
        });
        // The sale screen opens the payment screen and, after it concludes, writes the payments
        // itself: 30,00 for 25,80 gives 4,20 of change.
        QTest::keyClick(t.EdtProdutoP, Qt::Key_F5);
    }
    EXPECT_TRUE(t.FPagamentoIniciado);
    EXPECT_EQ(Coluna(v, "VALORDINHEIRO"), M("25.80"));
    EXPECT_EQ(Coluna(v, "TROCO"), M("4.20"));
    EXPECT_EQ(Coluna(v, "VALORRECEBIDO"), Currency(30));
}

// The payment screen is where the person chooses: no act may be running while it is open (an act
// begins after the last answer), so its own questions are asked, and leaving it undoes what it wrote.
TEST_F(PagamentoTest, PaymentScreenOpensOutsideAnyAct)
{
    TFrmPDV& t = VendaNaTela();
    // Start values that the checks below do not accept, so a payment screen that did not open
    // makes the test fail.
    QString marca = QStringLiteral("?");
    int cartoes = -1;
    {
        VigiaModal m;
        m.QuandoAbrir<TFrmPgtoPDV>([&](TFrmPgtoPDV* p) {
            // the session as the database sees it while the screen waits for the person
            marca = Abrir(QStringLiteral("SELECT COALESCE(RDB$GET_CONTEXT('USER_SESSION', 'CARAVO_ATO'), '') "
                                         "FROM RDB$DATABASE"))
                        ->Fields(0)
                        .AsString();
            // The screen is passed in because the fixture has none of its own here.
            Cartao(true, "10", 10, "N1", p);
            // Counted while the screen is still open: the card's row is in the table by then, so
            // leaving has something real to undo.
            cartoes = Contar("FIN_CARTAO");
            // Empties the list, so that the first dialog in it is the question asked on leaving;
            // the yes has to be ready before the click.
            respostas->Limpar();
            respostas->Responder(true);
            p->btnSair->click();
            if (p->isVisible()) { // never leave the test waiting on the screen
                ADD_FAILURE() << "payment screen still open";
                p->reject();
            }
        });
        QTest::keyClick(t.EdtProdutoP, Qt::Key_F5);
    }
    EXPECT_EQ(marca.toStdString(), "") << "act running while the payment screen is open";
    EXPECT_EQ(cartoes, 1);
    ASSERT_GE(respostas->Quantidade(), 1);
    EXPECT_TRUE(respostas->Dialogos().first().Texto.startsWith("Deseja Cancelar o pagamento?"))
        << respostas->Dialogos().first().Texto.toStdString();
    // left: the sale is open for more items, with nothing of the payments behind
    EXPECT_FALSE(t.FPagamentoIniciado);
    // The same sale is still the open one: cancelling the payment does not cancel the sale.
    EXPECT_EQ(VendaAberta(), venda);
    EXPECT_EQ(Contar("FIN_CARTAO"), 0);
    for (const char* c : {"VALORRECEBIDO", "VALORCARTAODEBITO", "VALORDINHEIRO"})
        EXPECT_EQ(Coluna(venda, c), Currency()) << c;
    // Checked once more after the screen has closed, so that no act is left running on the main
    // connection.
    EXPECT_EQ(AtoEmCurso(*ConexaoPrincipal()).toStdString(), "");
}

} // namespace
} // namespace caravo::test
