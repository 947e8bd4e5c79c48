#include <QSqlQuery>
#include <QSqlResult>
#include <QLabel>
#include <cstring>
#include <ibase.h>
#include <QPushButton>
#include <QTableView>

#include "CrvQuery.h"
#include "PDVFixture.h"
#include "support/TestEnv.h"
#include "support/ZonaDaMaquina.h"
#include <QFile>
#include <QThread>
#include <QScopeGuard>
#include <QTimer>
#include <atomic>
#include "uPDVDialogos.h"
#include "RegistroClasses.h"
#include "uCaixa.h"
#include "DestinoDocumento.h"
#include "IDBEdit.h"
#include "uModuloNFe.h"
#include "EstSearchDialog.h"
#include <QComboBox>
#include <functional>
#include <tuple>

namespace caravo::test {
namespace {

TEST_F(PDVTest, StartingASaleWritesTheRowOnceAndEnablesTheField)
{
    TFrmPDV& t = Tela();
    EXPECT_FALSE(t.EdtProdutoP->isEnabled());
    Tecla(Qt::Key_F3);
    const int venda = VendaAberta();
    ASSERT_GT(venda, 0);
    EXPECT_TRUE(t.FVendaIniciada);
    EXPECT_TRUE(t.EdtProdutoP->isEnabled());
    TQueryPtr v = Abrir("SELECT * FROM VENDAS WHERE CODIGO=:C", {{"C", venda}});
    EXPECT_EQ(v->FieldByName("NUMERO_NOTAFISCAL").AsInteger(), 42);
    EXPECT_EQ(v->FieldByName("TIPO_NF").AsString(), "NFCE");
    EXPECT_EQ(v->FieldByName("MODELO").AsString(), "65");
    EXPECT_EQ(v->FieldByName("SERIE").AsString(), "1");
    EXPECT_EQ(v->FieldByName("NFE_SITUACAOCODIGO").AsString(), "A");
    EXPECT_EQ(v->FieldByName("OPERACAO").AsString(), "SIM");
    EXPECT_EQ(v->FieldByName("CUPOM").AsString(), "SIM");
    EXPECT_EQ(v->FieldByName("ID_USUARIO").AsInteger(), 1);
    EXPECT_EQ(v->FieldByName("HDDSERIE").AsString().size(), 8);
    EXPECT_GT(v->FieldByName("ID_CAIXA").AsInteger(), 0);
    EXPECT_EQ(t.mCliente.IDCliente, 1);

    // a second F3 does nothing while the sale is open
    Tecla(Qt::Key_F3);
    EXPECT_EQ(Abrir("SELECT COUNT(*) FROM VENDAS")->Fields(0).AsInteger(), 1);
    EXPECT_EQ(Abrir("SELECT NFCE_SEQUENCIA FROM CONFIG_EMPRESAS")->Fields(0).AsInteger(), 42);
}

// The sale row keeps the day and time of the shop's state, the ones its NFC-e states, whatever zone
// the terminal keeps: on a machine in UTC a shop in Acre writes its state's wall clock, UTC-5
// (Lei 12.876/2013; no summer time since Decreto 9.772/2019).
TEST_F(PDVTest, TheSaleRowTakesTheShopsStateClock)
{
    const ZonaDaMaquina utc("UTC");
    Exec("UPDATE CONFIG_EMPRESAS SET END_UF = 'AC'");
    const auto volta = qScopeGuard([] { Exec("UPDATE CONFIG_EMPRESAS SET END_UF = 'PR'"); });
    CarregarParametros();
    TFrmPDV& t = Tela();
    const QDateTime antes = QDateTime::currentDateTimeUtc().addSecs(-5 * 3600 - 1);
    Tecla(Qt::Key_F3);
    const QDateTime depois = QDateTime::currentDateTimeUtc().addSecs(-5 * 3600 + 1);
    ASSERT_TRUE(t.FVendaIniciada);
    TQueryPtr v = Abrir("SELECT EMISSAO, DATA_ENTRADASAIDA, HORA FROM VENDAS WHERE CODIGO=:C", {{"C", VendaAberta()}});
    const QDate dia = v->FieldByName("EMISSAO").AsDate();
    const QDateTime parede(dia, v->FieldByName("HORA").AsTime(), Qt::UTC);
    EXPECT_TRUE(parede >= antes && parede <= depois)
        << parede.toString(Qt::ISODate).toStdString() << " " << antes.toString(Qt::ISODate).toStdString();
    EXPECT_EQ(v->FieldByName("DATA_ENTRADASAIDA").AsDate(), dia);
}

// The engine's plan for a statement of the program's connection.
QString Plano(const QString& sql)
{
    QStringList nomes;
    QSqlQuery q(ConexaoPrincipal()->Database());
    EXPECT_TRUE(q.prepare(SubstituirParametros(sql, nomes))) << q.lastError().text().toStdString();
    const QVariant h = q.result()->handle();
    isc_stmt_handle stmt = 0;
    std::memcpy(&stmt, h.constData(), sizeof stmt);
    const char item = isc_info_sql_get_plan;
    char resposta[2048] = {};
    ISC_STATUS_ARRAY st{};
    if (isc_dsql_sql_info(st, &stmt, 1, &item, sizeof resposta, resposta) || resposta[0] != isc_info_sql_get_plan)
        return {};
    const int tamanho = isc_vax_integer(resposta + 1, 2);
    return QString::fromLatin1(resposta + 3, tamanho).simplified();
}

// The screen reads its open sale again at every item and at each step of a conclusion: by the
// terminal's index only, never by a walk over every sale of the company.
TEST_F(PDVTest, TheOpenSaleIsReadByTheTerminalsIndexAlone)
{
    TFrmPDV& t = Tela();
    EXPECT_EQ(Plano(t.QryVenda->SQL()).toStdString(), "PLAN (VENDAS INDEX (VENDAS_IDX_TERMINAL_STATUS))");
}

TEST_F(PDVTest, NonFiscalTerminalNumbersTheSaleByItsCode)
{
    DefinirTerminalFiscal(false);
    Tela();
    Tecla(Qt::Key_F3);
    const int venda = VendaAberta();
    TQueryPtr v = Abrir("SELECT * FROM VENDAS WHERE CODIGO=:C", {{"C", venda}});
    EXPECT_EQ(v->FieldByName("NUMERO_NOTAFISCAL").AsInteger(), venda);
    EXPECT_EQ(v->FieldByName("TIPO_NF").AsString(), "PDV");
    EXPECT_EQ(v->FieldByName("MODELO").AsString(), "PDV");
    EXPECT_EQ(Abrir("SELECT NFCE_SEQUENCIA FROM CONFIG_EMPRESAS")->Fields(0).AsInteger(), 41);
    EXPECT_EQ(tela->lblDocumento->text(), "PDV");
}

TEST_F(PDVTest, ClosedRegisterRefusesTheSale)
{
    Exec("UPDATE CAIXA SET STATUS='FECHADO'");
    Tela();
    Tecla(Qt::Key_F3);
    Exec("UPDATE CAIXA SET STATUS='ABERTO'");
    EXPECT_EQ(VendaAberta(), 0);
    EXPECT_EQ(respostas->Ultimo().Texto, "Caixa está fechado: Abra o Caixa");
    EXPECT_EQ(tela->FSituacaoCaixa, "FECHADO");
}

// Enter sells the product whose reference, barcode or code is the typed text; anything else only
// from the row of the list the cashier moved to, never the list's first row on its own.
TEST_F(PDVTest, EnterSellsAnExactCodeOrThePickedRow)
{
    for (const auto& [codigo, ref, desc] : {std::tuple{20, "CAM-G", "CAMISETA G"}, std::tuple{21, "CAM-M", "CAMISETA M"}})
        Exec("INSERT INTO CAD_PRODUTOS (CODIGO, EMPRESA, REFERENCIA, DESCRICAO, UNIDADE, PRC_VENDA, PRC_CUSTO, ESTOQUESALDO, "
             "ID_NCM, EXTIPI, ID_CST_ORIGEM, BALANCA, ATIVO) VALUES (:C, 1, :R, :D, 'UN', 30, 1, 10, '22021000', '', 0, 'NAO', 'SIM')",
             {{"C", codigo}, {"R", ref}, {"D", desc}});
    TFrmPDV& t = Tela();
    Tecla(Qt::Key_F3);
    const int venda = VendaAberta();
    const auto vendidos = [&] {
        QStringList l;
        TQueryPtr i = Abrir("SELECT CODIGOBARRA FROM VENDAS_ITENS WHERE CODIGO=:V ORDER BY ITEM", {{"V", venda}});
        for (; !i->Eof(); i->Next())
            l << i->Fields(0).AsString();
        return l;
    };
    // "1" is a reference of its own (the list's first row by description is AGUA, "10"); the
    // reference CAM-M keeps its dash; 3 is the code of CAFE TORRADO, whose reference is CAFE
    Vender("1");
    Vender("cam-m");
    Vender("3");
    EXPECT_EQ(vendidos(), QStringList({"1", "CAM-M", "CAFE"}));
    EXPECT_EQ(Estoque("1"), Currency(99));
    EXPECT_EQ(Estoque("10"), Currency(100));

    // a description or a reference begun: the text stays until a row is chosen; the first arrow
    // chooses the first row
    for (const char* texto : {"camiseta", "cam-"}) {
        respostas->Limpar();
        Tecla(Qt::Key_Delete);
        Vender(texto);
        EXPECT_EQ(respostas->Ultimo().Texto, "Escolha o produto na lista com as setas e tecle Enter.") << texto;
        EXPECT_EQ(t.EdtProdutoP->text(), QString::fromLatin1(texto).toUpper());
        EXPECT_EQ(vendidos().size(), 3) << texto;
    }
    Tecla(Qt::Key_Down);
    Tecla(Qt::Key_Down);
    Tecla(Qt::Key_Return);
    Digitar("camiseta");
    Tecla(Qt::Key_Down);
    Tecla(Qt::Key_Return);
    EXPECT_EQ(vendidos(), QStringList({"1", "CAM-M", "CAFE", "CAM-M", "CAM-G"}));

    // neither a code, a reference nor a name: said
    Vender("999");
    EXPECT_EQ(respostas->Ultimo().Texto, "Produto \"999\" informado não existe.");
    EXPECT_TRUE(t.EdtProdutoP->text().isEmpty());
    EXPECT_EQ(vendidos().size(), 5);
}

// F3 and the keys after it go where a person's keyboard is, also after a dialog of the screen
// closed: the first Enter sells, on a new sale and on a pending one restored.
TEST_F(PDVTest, FirstEnterAfterF3Sells)
{
    Tela();
    {
        VigiaModal v;
        v.QuandoAbrir<TFrmBuscaPreco>([](TFrmBuscaPreco*) { TeclaAtiva(Qt::Key_Escape); });
        TeclaAtiva(Qt::Key_L, Qt::ShiftModifier);
    }
    TeclaAtiva(Qt::Key_F3);
    DigitarAtivo("7891000100103");
    TeclaAtiva(Qt::Key_Return);
    const int venda = VendaAberta();
    EXPECT_EQ(Linhas(venda), 1);

    tela->close(); // the sale stays pending
    tela.reset();
    respostas->Responder(true); // "Há uma venda pendente... Deseja restaurar?"
    Tela();
    TeclaAtiva(Qt::Key_F3);
    DigitarAtivo("10");
    TeclaAtiva(Qt::Key_Return);
    EXPECT_EQ(VendaAberta(), venda);
    EXPECT_EQ(Linhas(venda), 2);
}

// The keys printed on the side menu act between sales, from the screen's other controls and in the
// product field while it is empty (Shift+D the discount of the line sold last); once something is
// typed there, every Shift+letter is text, and capitals typed with Caps Lock are text from the
// first one on.
TEST_F(PDVTest, PrintedShortcutsActOnTheEmptyFieldTypedLettersAreText)
{
    const QString gaveta = NovaPastaTemporaria(QStringLiteral("gaveta")) + QStringLiteral("/pdv.prn");
    Exec("UPDATE CONFIG_TERMINAIS SET ABRIRGAVETA='SIM', MODELOESCPOS='ppEscPosEpson', PORTAESCPOS=:P", {{"P", gaveta}});
    TFrmPDV& t = Tela();

    // between sales: Shift+L the price look-up, Shift+G the drawer
    bool preco = false;
    {
        VigiaModal v;
        v.QuandoAbrir<TFrmBuscaPreco>([&](TFrmBuscaPreco* d) {
            preco = true;
            d->reject();
        });
        TeclaAtiva(Qt::Key_L, Qt::ShiftModifier);
    }
    TeclaAtiva(Qt::Key_G, Qt::ShiftModifier);
    EXPECT_TRUE(preco);
    QFile porta(gaveta);
    ASSERT_TRUE(porta.open(QIODevice::ReadOnly)) << "the drawer command reached no printer";
    EXPECT_TRUE(porta.readAll().contains("\x1Bp")) << "ESC p opens the drawer";

    TeclaAtiva(Qt::Key_F3);
    DigitarAtivo("10");
    TeclaAtiva(Qt::Key_Return);
    const int venda = VendaAberta();
    ASSERT_EQ(Linhas(venda), 1);
    respostas->Limpar();
    ASSERT_EQ(QApplication::focusWidget(), t.EdtProdutoP);
    ASSERT_TRUE(t.EdtProdutoP->text().isEmpty());

    // during the sale, on the empty product field: Shift+D the line's discount, Shift+L the look-up
    bool desconto = false;
    preco = false;
    {
        VigiaModal v;
        v.QuandoAbrir<TFrmDescontoVenda>([&](TFrmDescontoVenda* d) {
            desconto = true;
            d->reject();
        });
        v.QuandoAbrir<TFrmBuscaPreco>([&](TFrmBuscaPreco* d) {
            preco = true;
            d->reject();
        });
        TeclaAtiva(Qt::Key_D, Qt::ShiftModifier);
        EXPECT_TRUE(desconto);
        EXPECT_TRUE(t.EdtProdutoP->text().isEmpty()) << t.EdtProdutoP->text().toStdString();
        TeclaAtiva(Qt::Key_L, Qt::ShiftModifier);
        EXPECT_TRUE(preco);
    }
    // the menu's "Desc. Item" does the same
    desconto = false;
    {
        VigiaModal v;
        v.QuandoAbrir<TFrmDescontoVenda>([&](TFrmDescontoVenda* d) {
            desconto = true;
            d->reject();
        });
        QTest::mouseClick(t.findChild<QPushButton*>(QStringLiteral("btnProdutos")), Qt::LeftButton);
        QTest::mouseClick(t.findChild<QPushButton*>(QStringLiteral("btnDescItem")), Qt::LeftButton);
    }
    EXPECT_TRUE(desconto);
    // back to the product field, as the cashier's click puts the keyboard there
    t.activateWindow();
    QApplication::processEvents();
    QTest::mouseClick(t.EdtProdutoP, Qt::LeftButton);
    t.EdtProdutoP->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), t.EdtProdutoP);

    // text in the field: after its first letter every Shift+letter is text; with Caps Lock the
    // first capital is text too
    QStringList abertas; // any window a letter opened, closed again so the typing goes on
    {
        QTimer guarda;
        QObject::connect(&guarda, &QTimer::timeout, [&abertas] {
            if (QWidget* w = QApplication::activeModalWidget()) {
                abertas << QString::fromLatin1(w->metaObject()->className());
                w->close();
            }
        });
        guarda.start(5);
        for (const char* texto : {"cAFE", "dOCE", "lIMAO", "REFRESCO", "ICE", "AGUA", "GELO", "cAM-DLG", "Cam-m"}) {
            const QString s = QString::fromLatin1(texto);
            if (s.front().isUpper())
                DigitarAtivoCapsLock(s.left(1));
            else
                DigitarAtivo(s.left(1));
            DigitarAtivo(s.mid(1));
            EXPECT_EQ(t.EdtProdutoP->text(), s.toUpper());
            TeclaAtiva(Qt::Key_Delete);
        }
        // a quantity given ("3*") empties the field; the code typed after it with Caps Lock is text
        DigitarAtivo(QStringLiteral("3*"));
        DigitarAtivoCapsLock(QStringLiteral("LIMAO"));
        EXPECT_EQ(t.EdtProdutoP->text(), "LIMAO");
        EXPECT_EQ(t.EditQtde->text(), "3");
        TeclaAtiva(Qt::Key_Delete);
    }
    EXPECT_TRUE(abertas.isEmpty()) << abertas.join(' ').toStdString();
    EXPECT_EQ(respostas->Quantidade(), 0) << respostas->Ultimo().Texto.toStdString();
    EXPECT_EQ(Linhas(venda), 1);
}

// The side menu prints "Shift+" (it read "Shilf+"); "Abrir | Fechar" (Shift+A) with the register
// open leads to its closing on the cash-register screen, instead of only saying it is open.
TEST_F(PDVTest, ShiftAWithTheRegisterOpenLeadsToClosingIt)
{
    TGuardaRegistroClasses registro;
    RegistrarClasse<TFrmCaixa>();
    TFrmPDV& t = Tela();
    QStringList legendas;
    for (QPushButton* b : t.findChildren<QPushButton*>())
        legendas << b->text();
    EXPECT_TRUE(legendas.contains("Abrir | Fechar | Shift+A"));
    EXPECT_TRUE(legendas.contains("Abrir Gaveta | Shift+G"));
    EXPECT_TRUE(legendas.filter("Shilf").isEmpty()) << legendas.filter("Shilf").join(' ').toStdString();

    respostas->Limpar();
    bool caixa = false;
    {
        VigiaModal v;
        v.QuandoAbrir<TFrmCaixa>([&caixa](TFrmCaixa* c) {
            caixa = true;
            c->close();
        });
        TeclaAtiva(Qt::Key_A, Qt::ShiftModifier);
    }
    ASSERT_EQ(respostas->Quantidade(), 1);
    EXPECT_TRUE(respostas->Ultimo().Texto.endsWith("Caixa já está Aberto.\r\n\r\nDeseja fechar o caixa agora?"))
        << respostas->Ultimo().Texto.toStdString();
    EXPECT_TRUE(caixa) << "the cash-register screen, where the register closes, did not open";

    // "Não": nothing opens
    caixa = false;
    respostas->Responder(false);
    {
        VigiaModal v;
        v.QuandoAbrir<TFrmCaixa>([&caixa](TFrmCaixa* c) {
            caixa = true;
            c->close();
        });
        TeclaAtiva(Qt::Key_A, Qt::ShiftModifier);
    }
    EXPECT_FALSE(caixa);
}

// Shift+G asked on a terminal whose drawer stays shut says why and where that is set; with the
// drawer on, it opens without a word.
TEST_F(PDVTest, DrawerKeySaysWhyItStaysShut)
{
    const QString gaveta = NovaPastaTemporaria(QStringLiteral("gaveta")) + QStringLiteral("/pdv.prn");
    const struct { bool fiscal; const char* abrir; const char* motivo; } casos[] = {
        {false, "SIM", "este terminal emite vendas não fiscais"},
        {true, "NAO", "a abertura da gaveta está desligada neste terminal"},
        {true, "SIM", nullptr},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(std::string(c.fiscal ? "fiscal " : "não fiscal ") + c.abrir);
        QFile::remove(gaveta);
        DefinirTerminalFiscal(c.fiscal);
        Exec("UPDATE CONFIG_TERMINAIS SET ABRIRGAVETA = :A, MODELOESCPOS = 'ppEscPosEpson', PORTAESCPOS = :P",
             {{"A", QString::fromLatin1(c.abrir)}, {"P", gaveta}});
        tela.reset();
        Tela();
        respostas->Limpar();
        TeclaAtiva(Qt::Key_G, Qt::ShiftModifier);
        if (c.motivo) {
            ASSERT_EQ(respostas->Quantidade(), 1);
            EXPECT_TRUE(respostas->Ultimo().Texto.contains(QString::fromUtf8(c.motivo))) << respostas->Ultimo().Texto.toStdString();
            EXPECT_TRUE(respostas->Ultimo().Texto.contains("Configurações > Empresa"));
            EXPECT_FALSE(QFile::exists(gaveta));
        } else {
            EXPECT_EQ(respostas->Quantidade(), 0) << respostas->Ultimo().Texto.toStdString();
            QFile porta(gaveta);
            ASSERT_TRUE(porta.open(QIODevice::ReadOnly));
            EXPECT_TRUE(porta.readAll().contains("\x1Bp"));
        }
    }
    Exec("UPDATE CONFIG_TERMINAIS SET ABRIRGAVETA = 'NAO'");
    DefinirTerminalFiscal(true);
}

TEST_F(PDVTest, QuantityPriceAndBarcodeKeys)
{
    TFrmPDV& t = Tela();
    Tecla(Qt::Key_F3);
    Digitar("3*");
    EXPECT_EQ(t.EditQtde->text(), "3");
    EXPECT_TRUE(t.EdtProdutoP->text().isEmpty());
    Digitar("789100010010");
    EXPECT_EQ(t.lblQtde->text(), "3"); // the quantity waits for the code being typed
    Vender("3"); // 13 characters: the quantity given before the code still holds
    Vender("7891000100103"); // a code alone sells 1
    Digitar("2*");
    Digitar("8,5+");
    EXPECT_EQ(t.EditValorVenda->text(), "8,5");
    Vender("10");
    EXPECT_EQ(t.lblQtde->text(), "2");
    Digitar("1234567*");
    EXPECT_EQ(respostas->Ultimo().Texto, "Quantidade inválida.");
    Tecla(Qt::Key_Minus); // text there: a dash of it
    EXPECT_EQ(t.EdtProdutoP->text(), "1234567-");
    Tecla(Qt::Key_Delete);
    EXPECT_TRUE(t.EdtProdutoP->text().isEmpty());
    Digitar("4*");
    Tecla(Qt::Key_Minus); // on the empty field: quantity and price cleared
    EXPECT_EQ(t.EditQtde->text(), "1");
    EXPECT_TRUE(t.EdtProdutoP->text().isEmpty());

    const int venda = VendaAberta();
    TQueryPtr i = Abrir("SELECT CODIGOBARRA, QUANTIDADE, VLR_UNIT, VLR_TOTAL FROM VENDAS_ITENS WHERE CODIGO=:V ORDER BY ITEM",
                        {{"V", venda}});
    ASSERT_EQ(i->RecordCount(), 3);
    EXPECT_EQ(i->FieldByName("CODIGOBARRA").AsString(), "CAFE");
    EXPECT_EQ(i->FieldByName("QUANTIDADE").AsCurrency(), Currency(3));
    i->Next();
    EXPECT_EQ(i->FieldByName("CODIGOBARRA").AsString(), "CAFE");
    EXPECT_EQ(i->FieldByName("QUANTIDADE").AsCurrency(), Currency(1));
    i->Next();
    EXPECT_EQ(i->FieldByName("QUANTIDADE").AsCurrency(), Currency(2));
    EXPECT_EQ(i->FieldByName("VLR_UNIT").AsCurrency(), M("8.5"));
    EXPECT_EQ(i->FieldByName("VLR_TOTAL").AsCurrency(), M("17"));
    EXPECT_EQ(Coluna(venda, "VALOR_PRODUTOS"), M("68.60"));
    EXPECT_EQ(Coluna(venda, "TOTAL_NF"), M("68.60"));
    EXPECT_EQ(Coluna(venda, "QTDE_PRODUTOS"), Currency(3));
    EXPECT_EQ(t.lblValorTotal->text(), "R$ 68,60");
    EXPECT_EQ(t.lblTotalItem->text(), "17,00");
    // the grid holds the lines as written, the last one current, and the sale row its totals
    ASSERT_EQ(t.QryVendaItem->rowCount(), 3);
    EXPECT_EQ(t.QryVendaItem->RecNo(), 3);
    EXPECT_EQ(t.QryVendaItem->data(t.QryVendaItem->index(0, 1)).toString(), "CAFE");
    EXPECT_EQ(t.QryVendaItem->FieldByName("VLR_TOTAL").AsCurrency(), M("17"));
    EXPECT_EQ(t.QryVenda->FieldByName("QTDE_PRODUTOS").AsCurrency(), Currency(3));
}

namespace {
// A money column of a row read apart from the dataset: the database's own decimal text.
Currency Guardado(const QString& sql, int chave)
{
    QSqlQuery q(ConexaoPrincipal()->Database());
    q.prepare(sql);
    q.addBindValue(chave);
    if (!q.exec() || !q.next())
        return Currency(-1);
    return Currency::ParseXml(q.value(0).toString());
}
} // namespace

// Prices and stock whose shortest text has an exponent (100000, 200000, 1000000) sell as they
// are: the item, the sale's totals and the stock, as stored and as the screen shows them.
TEST_F(PDVTest, RoundLargePricesAndStockSellAsTheyAre)
{
    for (const auto& [codigo, ref, preco, estoque] : {std::tuple{20, "CEMMIL", "100000.00", "100000"},
                                                      std::tuple{21, "DUZENTOS", "200000.00", "1000000"}})
        Exec("INSERT INTO CAD_PRODUTOS (CODIGO, EMPRESA, REFERENCIA, DESCRICAO, UNIDADE, PRC_VENDA, PRC_CUSTO, ESTOQUESALDO, "
             "ID_NCM, EXTIPI, ID_CST_ORIGEM, BALANCA, ATIVO) VALUES (:C, 1, :R, :R, 'UN', :P, 1, :E, '22021000', '', 0, 'NAO', 'SIM')",
             {{"C", codigo}, {"R", ref}, {"P", preco}, {"E", estoque}});
    TFrmPDV& t = Tela();
    Tecla(Qt::Key_F3);
    const int venda = VendaAberta();
    Vender("CEMMIL");
    EXPECT_EQ(t.lblTotalItem->text(), "100.000,00");
    EXPECT_EQ(t.lblValorTotal->text(), "R$ 100.000,00");
    Vender("DUZENTOS");
    EXPECT_EQ(t.lblTotalItem->text(), "200.000,00");
    EXPECT_EQ(t.lblValorTotal->text(), "R$ 300.000,00");
    const QString item = "SELECT CAST(%1 AS VARCHAR(48)) FROM VENDAS_ITENS WHERE CODIGO = ? AND CODIGOBARRA = '%2'";
    EXPECT_EQ(Guardado(item.arg("VLR_UNIT", "CEMMIL"), venda), M("100000"));
    EXPECT_EQ(Guardado(item.arg("VLR_TOTAL", "CEMMIL"), venda), M("100000"));
    EXPECT_EQ(Guardado(item.arg("VLR_TOTAL", "DUZENTOS"), venda), M("200000"));
    EXPECT_EQ(Guardado("SELECT CAST(TOTAL_NF AS VARCHAR(48)) FROM VENDAS WHERE CODIGO = ?", venda), M("300000"));
    EXPECT_EQ(Guardado("SELECT CAST(ESTOQUESALDO AS VARCHAR(48)) FROM CAD_PRODUTOS WHERE CODIGO = ?", 20), M("99999"));
    EXPECT_EQ(Guardado("SELECT CAST(ESTOQUESALDO AS VARCHAR(48)) FROM CAD_PRODUTOS WHERE CODIGO = ?", 21), M("999999"));
    EXPECT_EQ(t.QryVendaItem->FieldByName("VLR_UNIT").AsCurrency(), M("200000"));
    EXPECT_EQ(t.QryVenda->FieldByName("TOTAL_NF").AsCurrency(), M("300000"));
}

// A negative price never sells; a price of 0,00 sells only when the cashier says so; the bottom
// quantity shows a fractional quantity as it was sold.
// A price of 16 significant digits is written on the line and the sale to the cent.
TEST_F(PDVTest, SixteenDigitPriceSellsToTheCent)
{
    Exec("INSERT INTO CAD_PRODUTOS (CODIGO, EMPRESA, REFERENCIA, DESCRICAO, UNIDADE, PRC_VENDA, PRC_CUSTO, ESTOQUESALDO, "
         "ID_NCM, EXTIPI, ID_CST_ORIGEM, BALANCA, ATIVO) VALUES (22, 1, 'GRANDE', 'GRANDE', 'UN', 99999999999999.98, 1, 10, "
         "'22021000', '', 0, 'NAO', 'SIM')");
    TFrmPDV& t = Tela();
    Tecla(Qt::Key_F3);
    const int venda = VendaAberta();
    Vender("GRANDE");
    const QString item = "SELECT CAST(%1 AS VARCHAR(48)) FROM VENDAS_ITENS WHERE CODIGO = ?";
    EXPECT_EQ(Guardado(item.arg("VLR_UNIT"), venda), M("99999999999999.98"));
    EXPECT_EQ(Guardado(item.arg("VLR_TOTAL"), venda), M("99999999999999.98"));
    EXPECT_EQ(Guardado("SELECT CAST(TOTAL_NF AS VARCHAR(48)) FROM VENDAS WHERE CODIGO = ?", venda), M("99999999999999.98"));
    EXPECT_EQ(t.lblTotalItem->text(), "99.999.999.999.999,98");
}

TEST_F(PDVTest, NegativeAndZeroPricesAndFractionalQuantities)
{
    Exec("INSERT INTO CAD_PRODUTOS (CODIGO, EMPRESA, REFERENCIA, DESCRICAO, UNIDADE, PRC_VENDA, PRC_CUSTO, ESTOQUESALDO, "
         "ID_NCM, EXTIPI, ID_CST_ORIGEM, BALANCA, ATIVO) VALUES (30, 1, 'NEGATIVO', 'PRECO NEGATIVO', 'UN', -100000, 1, 10, "
         "'22021000', '', 0, 'NAO', 'SIM')");
    Exec("INSERT INTO CAD_PRODUTOS (CODIGO, EMPRESA, REFERENCIA, DESCRICAO, UNIDADE, PRC_VENDA, PRC_CUSTO, ESTOQUESALDO, "
         "ID_NCM, EXTIPI, ID_CST_ORIGEM, BALANCA, ATIVO) VALUES (31, 1, 'BRINDE', 'BRINDE', 'UN', 0, 1, 10, "
         "'22021000', '', 0, 'NAO', 'SIM')");
    TFrmPDV& t = Tela();
    Tecla(Qt::Key_F3);
    const int venda = VendaAberta();

    respostas->Limpar();
    Vender("NEGATIVO");
    EXPECT_EQ(respostas->Ultimo().Texto, QStringLiteral("Produto: \"PRECO NEGATIVO\"\rO preço de venda não pode ser negativo."));
    EXPECT_EQ(Linhas(venda), 0);
    EXPECT_EQ(Estoque("NEGATIVO"), Currency(10));

    // 0,00: "no" sells nothing, "yes" sells the line at 0,00
    respostas->Limpar();
    respostas->Responder(false);
    Vender("BRINDE");
    ASSERT_EQ(respostas->Quantidade(), 1);
    EXPECT_EQ(respostas->Ultimo().Texto, QStringLiteral("O produto \"BRINDE\" está com preço 0,00. Deseja vender assim mesmo?"));
    EXPECT_EQ(Linhas(venda), 0);
    EXPECT_EQ(Estoque("BRINDE"), Currency(10));
    respostas->Responder(true);
    Vender("BRINDE");
    EXPECT_EQ(Linhas(venda), 1);
    EXPECT_EQ(Estoque("BRINDE"), Currency(9));

    // a price typed with "+" overrides the product's 0,00 and is not asked about
    respostas->Limpar();
    Vender("2+BRINDE");
    EXPECT_EQ(respostas->Quantidade(), 0) << respostas->Ultimo().Texto.toStdString();
    EXPECT_EQ(Linhas(venda), 2);

    // a fraction of what is weighed; what is not weighed is sold whole
    Vender("2,5*QUEIJO");
    EXPECT_EQ(t.lblQtde->text(), "2,5");
    EXPECT_EQ(t.lblTotalItem->text(), "100,00");
    EXPECT_EQ(Abrir("SELECT QUANTIDADE FROM VENDAS_ITENS WHERE CODIGO = :V AND ITEM = 3", {{"V", venda}})->Fields(0).AsCurrency(),
              M("2.5"));
    Vender("0,1234*QUEIJO");
    EXPECT_EQ(Abrir("SELECT QUANTIDADE FROM VENDAS_ITENS WHERE CODIGO = :V AND ITEM = 4", {{"V", venda}})->Fields(0).AsCurrency(),
              M("0.1234"));
    Vender("3*CAFE");
    EXPECT_EQ(t.lblQtde->text(), "3");
    ASSERT_EQ(Linhas(venda), 5);
    respostas->Limpar();
    Vender("0,5*CAFE");
    EXPECT_EQ(respostas->Ultimo().Texto,
              QStringLiteral("O produto \"CAFE TORRADO\" é vendido inteiro: o campo \"Quantidade\" não aceita 0,5."));
    EXPECT_EQ(Linhas(venda), 5);
    EXPECT_EQ(t.EditQtde->text(), "1"); // the next code sells one
    // a unit of measure takes fractions unweighed: cloth by the metre
    Exec("UPDATE CAD_PRODUTOS SET UNIDADE = 'M' WHERE REFERENCIA = 'CAFE'");
    {
        const auto volta = qScopeGuard([] { Exec("UPDATE CAD_PRODUTOS SET UNIDADE = 'UN' WHERE REFERENCIA = 'CAFE'"); });
        respostas->Limpar();
        Vender("0,5*CAFE");
        EXPECT_EQ(respostas->Quantidade(), 0) << respostas->Ultimo().Texto.toStdString();
        EXPECT_EQ(Linhas(venda), 6);
        EXPECT_EQ(t.lblQtde->text(), "0,5");
    }

    // a quantity that comes to nothing is refused when typed, never sold as one
    for (const char* q : {"0", ",00004"}) {
        SCOPED_TRACE(q);
        respostas->Limpar();
        Digitar(QString::fromLatin1(q) + QLatin1Char('*'));
        EXPECT_TRUE(respostas->Ultimo().Texto.endsWith(
            QStringLiteral("O campo \"Quantidade\" não aceita 0: aceita valores maior que 0.")))
            << respostas->Ultimo().Texto.toStdString();
        EXPECT_EQ(t.EditQtde->text(), "1");
        t.EdtProdutoP->clear();
    }

    // a price typed below a cent is charged as 0,00: asked as 0,00 is
    respostas->Limpar();
    respostas->Responder(false);
    Vender("0.0001+CAFE");
    EXPECT_EQ(respostas->Ultimo().Texto,
              QStringLiteral("O produto \"CAFE TORRADO\" está com preço 0,00. Deseja vender assim mesmo?"));
    EXPECT_EQ(Linhas(venda), 6);
    EXPECT_TRUE(t.EditValorVenda->text().isEmpty());
}

TEST_F(PDVTest, RefusalsWriteNothing)
{
    struct Caso { const char* texto; const char* mensagem; };
    const Caso casos[] = {
        {"SEMNCM", "Produto: \"SEM NCM\"\rCorrija no cadastro do produto."},
        {"NAOEXISTE", "Produto \"NAOEXISTE\" informado não existe."}, // nothing in the list either
    };
    Tela();
    // without a sale
    Digitar("CAFE");
    Tecla(Qt::Key_Return);
    Tecla(Qt::Key_F3);
    const int venda = VendaAberta();
    for (const Caso& c : casos) {
        respostas->Limpar();
        Vender(QString::fromLatin1(c.texto));
        EXPECT_EQ(respostas->Ultimo().Texto, QString::fromUtf8(c.mensagem)) << c.texto;
    }
    // an NCM missing from the IBPT table leaves neither line nor decrement
    Vender("SEMIBPT");
    EXPECT_EQ(Linhas(venda), 0);
    EXPECT_EQ(Estoque("SEMIBPT"), Currency(10));
    EXPECT_EQ(Estoque("SEMNCM"), Currency(10));
}

TEST_F(PDVTest, StockMayNotGoNegativeWhenTheCompanySaysSo)
{
    DefinirEstoqueNegativo("NAO");
    TFrmPDV& t = Tela();
    Tecla(Qt::Key_F3);
    const int venda = VendaAberta();
    // products without stock are not offered
    Digitar("ZER");
    t.PesquisarProdutos();
    EXPECT_TRUE(t.QryPesqProd->IsEmpty());
    Tecla(Qt::Key_Delete);
    Vender("2*ULTIMO");
    EXPECT_EQ(respostas->Ultimo().Texto, "Qtd Maior que o saldo em estoque: Produto \"ULTIMO\".");
    EXPECT_EQ(Linhas(venda), 0);
    EXPECT_EQ(Estoque("ULTIMO"), Currency(1));
    Vender("ULTIMO"); // equal to the stock
    EXPECT_EQ(Linhas(venda), 1);
    EXPECT_EQ(Estoque("ULTIMO"), Currency());
}

TEST_F(PDVTest, CancellingItemsGivesTheirStockBack)
{
    TFrmPDV& t = Tela();
    Tecla(Qt::Key_F3);
    const int venda = VendaAberta();
    Vender("CAFE");
    Vender("1");
    Vender("CAFE");
    ASSERT_EQ(Linhas(venda), 3);
    EXPECT_EQ(Estoque("CAFE"), Currency(48));

    struct Caso { const char* numero; int linhas; };
    for (const Caso& c : {Caso{"0", 3}, Caso{"9", 3}, Caso{"2", 2}}) {
        VigiaModal v;
        v.QuandoAbrir<TFrmExcluirItem>([&](TFrmExcluirItem* d) {
            QTest::keyClicks(d->EditNumItem, QString::fromLatin1(c.numero));
            QTest::keyClick(d->EditNumItem, Qt::Key_Return);
        });
        Tecla(Qt::Key_F4);
        EXPECT_EQ(Linhas(venda), c.linhas) << c.numero;
    }
    EXPECT_EQ(Estoque("1"), Currency(100));
    TQueryPtr i = Abrir("SELECT ITEM FROM VENDAS_ITENS WHERE CODIGO=:V ORDER BY ITEM", {{"V", venda}});
    EXPECT_EQ(i->Fields(0).AsInteger(), 1);
    i->Next();
    EXPECT_EQ(i->Fields(0).AsInteger(), 2); // renumbered
    EXPECT_EQ(t.FItemID, 2);

    // F11: an unknown barcode changes nothing; a barcode present twice loses its first line
    {
        VigiaModal v;
        v.QuandoAbrir<TFrmRemoveProduto>([](TFrmRemoveProduto* d) {
            QTest::keyClicks(d->EdtProduto, "XYZ");
            QTest::keyClick(d->EdtProduto, Qt::Key_Return);
        });
        Tecla(Qt::Key_F11);
    }
    EXPECT_EQ(respostas->Ultimo().Texto, " Produto não encontrado ");
    EXPECT_EQ(Linhas(venda), 2);
    {
        VigiaModal v;
        v.QuandoAbrir<TFrmRemoveProduto>([](TFrmRemoveProduto* d) {
            QTest::keyClicks(d->EdtProduto, "CAFE");
            QTest::keyClick(d->EdtProduto, Qt::Key_Return);
        });
        Tecla(Qt::Key_F11);
    }
    EXPECT_EQ(Linhas(venda), 1);
    EXPECT_EQ(Estoque("CAFE"), Currency(49));
    // with no line left the totals drop to zero
    {
        VigiaModal v;
        v.QuandoAbrir<TFrmExcluirItem>([](TFrmExcluirItem* d) {
            QTest::keyClicks(d->EditNumItem, "1");
            QTest::keyClick(d->EditNumItem, Qt::Key_Return);
        });
        Tecla(Qt::Key_F4);
    }
    EXPECT_EQ(Linhas(venda), 0);
    EXPECT_EQ(Coluna(venda, "TOTAL_NF"), Currency());
    EXPECT_EQ(Coluna(venda, "VALOR_PRODUTOS"), Currency());
    EXPECT_EQ(Estoque("CAFE"), Currency(50));
}

TEST_F(PDVTest, CancellingTheSaleReturnsStockNumberAndRows)
{
    Tela();
    Tecla(Qt::Key_F3);
    const int venda = VendaAberta();
    Vender("3*CAFE");
    Exec("INSERT INTO FIN_CTARECEBER (EMPRESA, IDVENDA, VALOR) VALUES (1, :V, 10)", {{"V", venda}});
    respostas->Responder(false);
    Tecla(Qt::Key_F6); // answered no
    EXPECT_EQ(VendaAberta(), venda);
    Tecla(Qt::Key_F6);
    EXPECT_EQ(VendaAberta(), 0);
    EXPECT_EQ(Linhas(venda), 0);
    EXPECT_EQ(Abrir("SELECT COUNT(*) FROM FIN_CTARECEBER")->Fields(0).AsInteger(), 0);
    EXPECT_EQ(Estoque("CAFE"), Currency(50));
    EXPECT_EQ(Abrir("SELECT NFCE_SEQUENCIA FROM CONFIG_EMPRESAS")->Fields(0).AsInteger(), 41);
    EXPECT_FALSE(tela->FVendaIniciada);
    EXPECT_FALSE(tela->EdtProdutoP->isEnabled());
}

TEST_F(PDVTest, PendingSaleIsRestoredOrDiscarded)
{
    Tela();
    Tecla(Qt::Key_F3);
    const int venda = VendaAberta();
    Vender("2*CAFE");
    Exec("UPDATE VENDAS SET VALORRECEBIDO=20, VALORDINHEIRO=20 WHERE CODIGO=:V", {{"V", venda}});
    Exec("INSERT INTO FIN_CTARECEBER (EMPRESA, IDVENDA, VALOR) VALUES (1, :V, 10)", {{"V", venda}});
    tela->close();
    tela.reset();

    // yes: the same row, its lines, no payments
    Tela();
    respostas->Responder(true);
    Tecla(Qt::Key_F3);
    EXPECT_EQ(VendaAberta(), venda);
    EXPECT_EQ(tela->QryVendaItem->RecordCount(), 1);
    EXPECT_EQ(tela->FItemID, 1);
    EXPECT_EQ(Coluna(venda, "VALORRECEBIDO"), Currency());
    EXPECT_EQ(Abrir("SELECT COUNT(*) FROM FIN_CTARECEBER")->Fields(0).AsInteger(), 0);
    EXPECT_FALSE(tela->FPagamentoIniciado);
    tela->close();
    tela.reset();

    // no: the pending row goes with its stock and number; a new one takes the next number
    Tela();
    respostas->Responder(false);
    Tecla(Qt::Key_F3);
    const int nova = VendaAberta();
    EXPECT_NE(nova, venda);
    EXPECT_EQ(Linhas(venda), 0);
    EXPECT_EQ(Estoque("CAFE"), Currency(50));
    EXPECT_EQ(Abrir("SELECT NUMERO_NOTAFISCAL FROM VENDAS WHERE CODIGO=:V", {{"V", nova}})->Fields(0).AsInteger(), 42);
}

// A cashier who left a sale open in company 1 and sells in company 2 on the same terminal: the
// counter never offers, restores, discards or numbers company 1's sale there.
TEST_F(PDVTest, AnotherCompanysOpenSaleIsNotTakenUp)
{
    Tela();
    Tecla(Qt::Key_F3);
    const int venda = VendaAberta();
    Vender("2*CAFE");
    ASSERT_EQ(Linhas(venda), 1);
    tela->close();
    tela.reset();

    struct Empresa2
    {
        Empresa2()
        {
            Exec("INSERT INTO CONFIG_EMPRESAS (EMPRESA, RAZAO_SOCIAL, NOME_FANTASIA, END_UF, NFCE_SEQUENCIA, "
                 "NFE_CFOP_DENTRO_ET) VALUES (2, 'Loja 2', 'LOJA DOIS', 'PR', 7, 5102)");
            Sistema->SetEmpresa(2);
            AbrirCaixa();
            CarregarParametros();
            CertificadoEmArquivo();
        }
        ~Empresa2()
        {
            Sistema->SetEmpresa(1);
            Exec("DELETE FROM CAIXA WHERE EMPRESA = 2");
            Exec("DELETE FROM CONFIG_EMPRESAS WHERE EMPRESA = 2");
            CarregarParametros();
            CertificadoEmArquivo();
        }
    } empresa2;
    respostas->Limpar();
    respostas->Responder(false); // should anything ask
    Tela();
    Tecla(Qt::Key_F3);
    for (const TDialogo& d : respostas->Dialogos())
        EXPECT_FALSE(d.Texto.contains(QStringLiteral("venda pendente"))) << d.Texto.toStdString();
    const int nova = tela->CodigoVenda();
    ASSERT_GT(nova, 0);
    EXPECT_NE(nova, venda);
    TQueryPtr v = Abrir("SELECT EMPRESA, NUMERO_NOTAFISCAL FROM VENDAS WHERE CODIGO = :V", {{"V", nova}});
    EXPECT_EQ(v->Fields(0).AsInteger(), 2);
    EXPECT_EQ(v->Fields(1).AsInteger(), 8);
    // company 1's row, lines, number and stock as they were left
    TQueryPtr u = Abrir("SELECT EMPRESA, STATUS, NUMERO_NOTAFISCAL FROM VENDAS WHERE CODIGO = :V", {{"V", venda}});
    EXPECT_EQ(u->Fields(0).AsInteger(), 1);
    EXPECT_EQ(u->Fields(1).AsString(), "ABERTO");
    EXPECT_EQ(u->Fields(2).AsInteger(), 42);
    EXPECT_EQ(Linhas(venda), 1);
    EXPECT_EQ(Estoque("CAFE"), Currency(48));
    EXPECT_EQ(Abrir("SELECT NFCE_SEQUENCIA FROM CONFIG_EMPRESAS WHERE EMPRESA = 1")->Fields(0).AsInteger(), 42);
    // the item routine refuses company 1's row in company 2's session
    TQueryPtr produto = Abrir("SELECT P.*, 0 AS SEM_NCM FROM CAD_PRODUTOS P WHERE REFERENCIA = 'CAFE'");
    EXPECT_THROW(LancarItemVenda(venda, 2, Currency(1), *produto, Currency(), false), EDestinoRecusado);
    EXPECT_EQ(Linhas(venda), 1);
    tela->close();
    tela.reset();
    // company 2's sale and key go with the company
    Exec("DELETE FROM VENDAS WHERE EMPRESA = 2");
    Exec("DELETE FROM NFE_CHAVES WHERE EMPRESA = 2");
}

TEST_F(PDVTest, ClosingWithAnEmptySaleLeavesItForTheNextF3)
{
    Tela();
    Tecla(Qt::Key_F3);
    const int venda = VendaAberta();
    respostas->Responder(true);
    Tecla(Qt::Key_Escape); // "Sair do PDV?"
    EXPECT_FALSE(tela->isVisible());
    EXPECT_EQ(VendaAberta(), venda);
}

TEST_F(PDVTest, DiscountOnTheCurrentLine)
{
    TFrmPDV& t = Tela();
    Tecla(Qt::Key_F3);
    const int venda = VendaAberta();
    Vender("2*CAFE"); // 25,80
    VigiaModal v;
    v.QuandoAbrir<TFrmDescontoVenda>([](TFrmDescontoVenda* d) {
        EXPECT_EQ(d->lblReceber->text(), "A Receber: R$ 25,80");
        d->EditDesconto->setFocus();
        d->EditDesconto->selectAll();
        QTest::keyClicks(d->EditDesconto, "150");
        QTest::keyClick(d->EditDesconto, Qt::Key_Return); // leaves: above 100 %
        d->EditDesconto->setFocus();
        QTest::keyClicks(d->EditDesconto, "10");
        QTest::keyClick(d->EditDesconto, Qt::Key_Return);
        EXPECT_EQ(d->EditDescontoValor->text(), "2,58");
        QTest::keyClick(d->EditDescontoValor, Qt::Key_F5);
    });
    t.findChild<QPushButton*>("btnDescItem")->click();
    EXPECT_TRUE(respostas->Dialogos().size() >= 1);
    EXPECT_EQ(respostas->Dialogos().first().Texto, "Limite é 100%");
    TQueryPtr i = Abrir("SELECT DESCONTO, VLR_DESCONTO, VLR_TOTAL FROM VENDAS_ITENS WHERE CODIGO=:V", {{"V", venda}});
    EXPECT_EQ(i->FieldByName("DESCONTO").AsCurrency(), Currency(10));
    EXPECT_EQ(i->FieldByName("VLR_DESCONTO").AsCurrency(), M("2.58"));
    EXPECT_EQ(Coluna(venda, "VLR_DESCONTO"), M("2.58"));
    EXPECT_EQ(Coluna(venda, "TOTAL_NF"), M("23.22"));
    // recalculating again never adds the discount twice
    t.CalcularVenda();
    EXPECT_EQ(Coluna(venda, "VLR_DESCONTO"), M("2.58"));
}

// A discount typed as a value is the line's discount to the cent, not the value of its rounded
// percentage (R$ 10,00 on 300,00 is 3,33 %, which would make 9,99; on 258,00 3,88 %, 10,01).
TEST_F(PDVTest, DiscountTypedAsValueKeptWhole)
{
    struct Caso
    {
        const char* preco;
        const char* percentual; // what the dialog shows
        const char* total;
    };
    const Caso casos[] = {{"150", "3,33", "290.00"}, {"129", "3,88", "248.00"}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.preco);
        Exec("UPDATE CAD_PRODUTOS SET PRC_VENDA = :P WHERE REFERENCIA = 'CAFE'", {{"P", QString::fromLatin1(c.preco)}});
        TFrmPDV& t = Tela();
        Tecla(Qt::Key_F3);
        const int venda = VendaAberta();
        Vender("2*CAFE");
        QString percentual;
        VigiaModal v;
        v.QuandoAbrir<TFrmDescontoVenda>([&](TFrmDescontoVenda* d) {
            d->EditDescontoValor->setFocus();
            d->EditDescontoValor->selectAll();
            QTest::keyClicks(d->EditDescontoValor, "10,00");
            QTest::keyClick(d->EditDescontoValor, Qt::Key_Return);
            percentual = d->EditDesconto->text();
            QTest::keyClick(d->focusWidget() ? d->focusWidget() : d, Qt::Key_F5);
        });
        t.findChild<QPushButton*>("btnDescItem")->click();
        EXPECT_EQ(percentual, QLatin1String(c.percentual));
        TQueryPtr i = Abrir("SELECT VLR_DESCONTO, VLR_TOTAL FROM VENDAS_ITENS WHERE CODIGO=:V", {{"V", venda}});
        EXPECT_EQ(i->FieldByName("VLR_DESCONTO").AsCurrency(), M("10.00"));
        EXPECT_EQ(i->FieldByName("VLR_TOTAL").AsCurrency(), M(c.total));
        EXPECT_EQ(Coluna(venda, "TOTAL_NF"), M(c.total));
        // the sale given up, so the next case opens its own
        respostas->Responder(true);
        Tecla(Qt::Key_F6);
        ASSERT_EQ(VendaAberta(), 0) << respostas->Ultimo().Texto.toStdString();
    }
}

TEST_F(PDVTest, ConsumerDocumentDialog)
{
    struct Caso { const char* texto; bool aceito; const char* mensagem; };
    const Caso casos[] = {
        {"", true, nullptr},
        {"00000000000", true, nullptr},
        {"123456789012", false, "Documento informado não é CPF ou CNPJ."},
        {"11111111112", false, "CPF inválido."},
        {"11222333000180", false, "CNPJ inválido."},
        {"52998224725", true, nullptr},
        {"11222333000181", true, nullptr},
    };
    for (const Caso& c : casos) {
        respostas->Limpar();
        TFrmCPFCNPJ d;
        d.show();
        QTest::keyClicks(d.EditDocumento, QString::fromLatin1(c.texto));
        bool fechou = false;
        QObject::connect(&d, &QDialog::accepted, [&] { fechou = true; });
        QTest::keyClick(d.EditDocumento, Qt::Key_Return);
        EXPECT_EQ(fechou, c.aceito) << c.texto;
        if (c.mensagem)
            EXPECT_EQ(respostas->Ultimo().Texto, QString::fromUtf8(c.mensagem)) << c.texto;
    }
}

TEST_F(PDVTest, ConsumerOfTheSaleFromF9)
{
    TFrmPDV& t = Tela();
    Tecla(Qt::Key_F3);
    const int venda = VendaAberta();
    {
        VigiaModal v;
        v.QuandoAbrir<TFrmCPFCNPJ>([](TFrmCPFCNPJ* d) {
            QTest::keyClicks(d->EditDocumento, "52998224725");
            QTest::keyClick(d->EditDocumento, Qt::Key_Return);
        });
        Tecla(Qt::Key_F9);
    }
    TQueryPtr v = Abrir("SELECT ID_CLIENTE, CLIENTE_CPFCNPJ FROM VENDAS WHERE CODIGO=:V", {{"V", venda}});
    EXPECT_EQ(v->Fields(0).AsInteger(), 2); // stored masked, found by the digits
    EXPECT_EQ(v->Fields(1).AsString(), "52998224725");
    EXPECT_EQ(t.lbStatus->text(), "CLIENTE: MARIA");
    {
        VigiaModal v2;
        v2.QuandoAbrir<TFrmCPFCNPJ>([](TFrmCPFCNPJ* d) { QTest::keyClick(d->EditDocumento, Qt::Key_Escape); });
        Tecla(Qt::Key_F9);
    }
    v = Abrir("SELECT ID_CLIENTE, CLIENTE_CPFCNPJ FROM VENDAS WHERE CODIGO=:V", {{"V", venda}});
    EXPECT_TRUE(v->Fields(0).IsNull());
    EXPECT_TRUE(v->Fields(1).IsNull());
}

TEST_F(PDVTest, SalespersonEscTakesTheRowUnderTheCursor)
{
    TFrmPDV& t = Tela();
    Tecla(Qt::Key_F3);
    const int venda = VendaAberta();
    Exec("UPDATE VENDAS SET ID_VENDEDOR=1 WHERE CODIGO=:V", {{"V", venda}});
    t.ReabrirTabela();
    VigiaModal v;
    v.QuandoAbrir<TFrmConsVendedor>([](TFrmConsVendedor* d) {
        EXPECT_EQ(d->QryVendedor->FieldByName("CODIGO").AsInteger(), 1);
        QTest::keyClick(d->edtLoc, Qt::Key_Down);
        QTest::keyClick(d->edtLoc, Qt::Key_Escape);
    });
    Tecla(Qt::Key_F2);
    EXPECT_EQ(Coluna(venda, "ID_VENDEDOR"), Currency(2));
    EXPECT_EQ(t.lbVendedor->text(), "Vendedor:BRUNO");
}

TEST_F(PDVTest, PriceLookupAndManualWeightDialogs)
{
    Exec("UPDATE CAD_PRODUTOS SET ATIVO='NAO' WHERE REFERENCIA='10'");
    TFrmBuscaPreco b;
    b.show();
    b.EdtProduto->setFocus();
    QTest::keyClicks(b.EdtProduto, "78910001");
    EXPECT_EQ(b.lblCodigo->text(), "3 - CAFE TORRADO");
    EXPECT_EQ(b.LblPreco->text(), "R$ 12,90");
    QTest::keyClick(b.EdtProduto, Qt::Key_Delete);
    EXPECT_TRUE(b.EdtProduto->text().isEmpty());
    EXPECT_TRUE(b.lblCodigo->text().isEmpty());
    QTest::keyClicks(b.EdtProduto, "AGUA"); // inactive
    EXPECT_TRUE(b.lblCodigo->text().isEmpty());
    // a text longer than any product's column finds nothing, with no error at any key
    QTest::keyClick(b.EdtProduto, Qt::Key_Delete);
    EXPECT_NO_THROW(QTest::keyClicks(b.EdtProduto, QString(250, u'X')));
    EXPECT_EQ(b.EdtProduto->text(), QString(200, u'X'));
    EXPECT_TRUE(b.lblCodigo->text().isEmpty());
    QTest::keyClick(b.EdtProduto, Qt::Key_Delete);
    QTest::keyClicks(b.EdtProduto, "CAFE TORRADO");
    EXPECT_EQ(b.lblCodigo->text(), "3 - CAFE TORRADO");

    TFrmInformarPesoManual p;
    p.show();
    p.EditPeso->setFocus();
    QTest::keyClicks(p.EditPeso, "1a,2x5");
    EXPECT_EQ(p.EditPeso->text(), "1,25");
    QTest::keyClick(p.EditPeso, Qt::Key_F5); // its button says "F5 - Confirmar"
    EXPECT_EQ(p.result(), QDialog::Accepted);
}

TEST_F(PDVTest, CertificateWarningWithinThirtyDays)
{
    const QString pfx = NovaPastaTemporaria() + QStringLiteral("/cert.pfx");
    QFile f(pfx);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();
    GravarConfiguracaoEmpresa({{QStringLiteral("NFE_CERTIFICADO_LOCAL"), pfx}});
    const QDate hoje(2026, 3, 1);
    struct Caso { int dias; bool aviso; };
    for (const Caso& c : {Caso{30, true}, Caso{31, false}}) {
        TFrmPDV::ValidadeCertificado = [&](const QString&, const QString&) { return hoje.addDays(c.dias); };
        respostas->Limpar();
        Tela().AvisarVencimentoCertificado(hoje);
        EXPECT_EQ(respostas->Quantidade(), c.aviso ? 1 : 0) << c.dias;
        if (c.aviso) {
            EXPECT_EQ(respostas->Ultimo().Titulo.isEmpty() ? respostas->Ultimo().Cabecalho : respostas->Ultimo().Cabecalho,
                      "Vncimento do certificado digital");
            EXPECT_TRUE(respostas->Ultimo().Texto.startsWith("O certificado digital vencerá em: 30 dias.\r"));
            EXPECT_TRUE(respostas->Ultimo().Texto.contains("31/03/2026"));
        }
    }
    // no certificate on a fiscal terminal, or only a store serial (which nothing here reads): the
    // start of a sale warns and goes on
    for (const char* serie : {"", "0A1B"}) {
        GravarCertificadoEmpresa({}, {}, QString::fromLatin1(serie));
        respostas->Limpar();
        Tecla(Qt::Key_F3);
        EXPECT_GT(VendaAberta(), 0);
        ASSERT_FALSE(respostas->Dialogos().isEmpty()) << serie;
        EXPECT_EQ(respostas->Dialogos().first().Cabecalho, "Certificado Digital");
        if (*serie)
            EXPECT_EQ(respostas->Dialogos().first().Texto, kCertificadoSomenteSerie);
    }
}

// F12's search, answered: `valor` under the criterion `campo`; the row listed first is picked
// (`antes` runs once the search has listed it). The number of rows listed.
int EscolherPedido(TFrmPDV& t, const QString& campo, const QString& valor, const std::function<void()>& antes = {})
{
    int achados = -1;
    Pesquisar(
        campo, valor,
        [&](TCrvQuery& r) {
            achados = r.RecordCount();
            if (achados > 0 && antes)
                antes();
            return achados > 0;
        },
        [&] { QTest::keyClick(t.EdtProdutoP, Qt::Key_F12); });
    return achados;
}

// F12 lists open orders only, found by number or by a part of the client's name; an order
// invoiced or cancelled, even one invoiced while the list was shown, is never imported again.
TEST_F(PDVTest, OrderImportSearchesOpenOrdersOnly)
{
    for (const auto& [codigo, situacao] : {std::pair{7, "ABERTO"}, std::pair{8, "FATURADO"}, std::pair{9, "CANCELADO"}}) {
        Exec("INSERT INTO PEDIDOS (CODIGO, EMPRESA, SITUACAO, STATUS, CLIENTE, DATA) VALUES (:C, 1, :S, 'NAO', 2, CURRENT_DATE)",
             {{"C", codigo}, {"S", situacao}});
        Exec("INSERT INTO PEDIDOS_ITENS (CODIGO, EMPRESA, REFERENCIA, DESCRICAO, QTDE, VLR_UNIT, DESCONTO) "
             "VALUES (:C, 1, 'CAFE', 'CAFE', 2, 12, 0)",
             {{"C", codigo}});
    }
    TFrmPDV& t = Tela();
    EXPECT_EQ(t.PedidoProcurar->DialogCaption, "Pesquisa");
    for (const char* fechado : {"8", "9"}) {
        EXPECT_EQ(EscolherPedido(t, QStringLiteral("PEDIDO:"), QString::fromLatin1(fechado)), 0) << fechado;
        EXPECT_EQ(VendaAberta(), 0) << fechado;
    }
    // listed open, invoiced by another terminal before the pick is confirmed
    respostas->Responder(true);
    EXPECT_EQ(EscolherPedido(t, QStringLiteral("PEDIDO:"), QStringLiteral("7"),
                             [] { Exec("UPDATE PEDIDOS SET SITUACAO='FATURADO' WHERE CODIGO=7"); }),
              1);
    EXPECT_EQ(respostas->Ultimo().Texto, "Pedido 7 não está em aberto e não pode ser importado.");
    EXPECT_EQ(respostas->Ultimo().Cabecalho, "Importação de Pedido");
    EXPECT_EQ(VendaAberta(), 0);
    EXPECT_EQ(Estoque("CAFE"), Currency(50));

    Exec("UPDATE PEDIDOS SET SITUACAO='ABERTO' WHERE CODIGO=7");
    respostas->Limpar();
    respostas->Responder(true);
    EXPECT_EQ(EscolherPedido(t, QStringLiteral("CLIENTE:"), QStringLiteral("ari")), 1);
    const int venda = VendaAberta();
    ASSERT_GT(venda, 0) << respostas->Ultimo().Texto.toStdString();
    EXPECT_TRUE(respostas->Dialogos().first().Texto.startsWith("PEDIDO.......: 7\r\n"))
        << respostas->Dialogos().first().Texto.toStdString();
    EXPECT_EQ(respostas->Ultimo().Texto, "Pedido importado com sucesso. \r\nConclua o pagamento da venda.");
    EXPECT_EQ(Abrir("SELECT ID_PEDIDO FROM VENDAS WHERE CODIGO=:V", {{"V", venda}})->Fields(0).AsInteger(), 7);
    EXPECT_EQ(Linhas(venda), 1);
    // the order's customer is the sale's consumer, the one its NFC-e names
    EXPECT_EQ(t.mCliente.IDCliente, 2);
    EXPECT_EQ(t.mCliente.Documento, "529.982.247-25");
    EXPECT_EQ(t.mCliente.Nome, "MARIA");
    EXPECT_EQ(t.lbStatus->text(), "CLIENTE: MARIA");
}

TEST_F(PDVTest, OrderImportStopsAtAMissingProduct)
{
    Exec("INSERT INTO PEDIDOS (CODIGO, EMPRESA, SITUACAO, STATUS, CLIENTE) VALUES (7, 1, 'ABERTO', 'NAO', 2)");
    Exec("INSERT INTO PEDIDOS_ITENS (CODIGO, EMPRESA, REFERENCIA, DESCRICAO, QTDE, VLR_UNIT, DESCONTO) "
         "VALUES (7, 1, 'CAFE', 'CAFE', 2, 12, 0)");
    Exec("INSERT INTO PEDIDOS_ITENS (CODIGO, EMPRESA, REFERENCIA, DESCRICAO, QTDE, VLR_UNIT, DESCONTO) "
         "VALUES (7, 1, 'SUMIU', 'SUMIU', 1, 5, 0)");
    respostas->Responder(true);
    EXPECT_EQ(EscolherPedido(Tela(), QStringLiteral("PEDIDO:"), QStringLiteral("7")), 1);
    const int venda = VendaAberta();
    ASSERT_GT(venda, 0);
    EXPECT_EQ(Linhas(venda), 1);
    EXPECT_EQ(respostas->Ultimo().Texto, "Produto \"SUMIU\" informado não existe.");
    EXPECT_EQ(respostas->Ultimo().Cabecalho, "Importação de Pedido [7]");
    EXPECT_EQ(Estoque("CAFE"), Currency(48)); // the order's lines take stock, so F6 gives back only that
    EXPECT_EQ(Coluna(venda, "TOTAL_NF"), Currency(24));
}

} // namespace
} // namespace caravo::test

namespace caravo::test {
namespace {

TEST_F(PDVTest, ConsumerRecordLookUps)
{
    Exec("INSERT INTO CAD_CLIENTES (CODIGO, NOME, NOME_FANTASIA, CPF_CNPJ, DDD_FONE, FONE, END_CEP, EMAIL) VALUES "
         "(3, ' JOSE ', 'ZE', '11222333000181', '(41)', '3333-4444', 'sem cep', 'ze@x.br')");
    TClienteRecord c;
    c.GetByID(3);
    EXPECT_EQ(c.Nome, "JOSE");
    EXPECT_EQ(c.Documento, "11222333000181");
    EXPECT_EQ(c.Fone, "4133334444");
    EXPECT_EQ(c.CEP, 0);
    EXPECT_TRUE(c.Email.isEmpty()); // only the document look-up reads it
    c.GetByID(-1);
    EXPECT_EQ(c.IDCliente, 0);
    EXPECT_EQ(c.IDPais, 1058);
    EXPECT_EQ(c.Pais, "BRASIL");

    c.GetCliente(QStringLiteral("11222333000181")); // stored bare
    EXPECT_EQ(c.IDCliente, 3);
    EXPECT_EQ(c.Email, "ze@x.br");
    EXPECT_EQ(c.NomeFantasia, "ZE");
    c.GetCliente(QStringLiteral("52998224725")); // stored masked
    EXPECT_EQ(c.IDCliente, 2);
    EXPECT_EQ(c.Documento, "52998224725");
    c.GetCliente(QStringLiteral("11144477735")); // nobody: the document stays
    EXPECT_EQ(c.IDCliente, 0);
    EXPECT_EQ(c.Documento, "11144477735");
    c.GetCliente(QString());
    EXPECT_TRUE(c.Documento.isEmpty());
}

} // namespace
} // namespace caravo::test

namespace caravo::test {
namespace {

// Another terminal's transaction on a connection of its own: `sql` runs and is held uncommitted
// for a moment while this terminal acts (meeting its rows), then committed.
class OutroTerminal
{
public:
    explicit OutroTerminal(const QStringList& sql, const QString& arquivo)
    {
        m_thread = QThread::create([this, sql, arquivo] {
            TCrvConexao c;
            c.Params.Database = arquivo;
            c.Open();
            c.StartTransaction();
            // the other terminal's own writes are this test's set-up (its program's acts are not under test)
            c.ExecSQL(QStringLiteral("EXECUTE BLOCK AS DECLARE X INTEGER; BEGIN "
                                     "X = RDB$SET_CONTEXT('USER_TRANSACTION', 'CARAVO_PREPARO', '1'); END"));
            for (const QString& s : sql) {
                const int n = c.ExecSQL(s);
                if (m_linhas < 0)
                    m_linhas = n;
            }
            m_pronto = true;
            QThread::msleep(300);
            c.Commit();
            c.Close();
        });
        m_thread->start();
        while (!m_pronto)
            QThread::msleep(5);
    }
    ~OutroTerminal() { Esperar(); }
    // Rows changed by the first statement, once committed.
    int Esperar()
    {
        if (m_thread) {
            m_thread->wait();
            delete m_thread;
            m_thread = nullptr;
        }
        return m_linhas;
    }

private:
    QThread* m_thread = nullptr;
    std::atomic<bool> m_pronto{false};
    std::atomic<int> m_linhas{-1};
};

TEST_F(PDVTest, TwoTerminalsSellingTheLastUnit)
{
    DefinirEstoqueNegativo("NAO");
    Tela();
    Tecla(Qt::Key_F3);
    const int venda = VendaAberta();
    // another terminal takes the last unit and commits while this one meets its row
    OutroTerminal outro({"UPDATE CAD_PRODUTOS SET ESTOQUESALDO = ESTOQUESALDO - 1 WHERE REFERENCIA = 'ULTIMO' "
                         "AND ESTOQUESALDO >= 1"},
                        Banco().Arquivo());
    Vender("ULTIMO");
    EXPECT_EQ(outro.Esperar(), 1);
    EXPECT_EQ(Linhas(venda), 0);
    EXPECT_EQ(Estoque("ULTIMO"), Currency());
    EXPECT_EQ(respostas->Quantidade(), 1); // no database error reached the cashier
    EXPECT_EQ(respostas->Ultimo().Texto, "Qtd Maior que o saldo em estoque: Produto \"ULTIMO\".");
}

// An item sold while another terminal holds the product's row: it waits for that one's commit and
// goes in as one transaction, the stock taken from what the other left.
TEST_F(PDVTest, ItemMeetingAnotherTerminalOnTheProductIsOneTransaction)
{
    Tela();
    Tecla(Qt::Key_F3);
    const int venda = VendaAberta();
    const Currency antes = Estoque("CAFE");
    TQueryPtr produto = Abrir("SELECT * FROM CAD_PRODUTOS WHERE REFERENCIA = 'CAFE'");
    OutroTerminal outro({"UPDATE CAD_PRODUTOS SET ESTOQUESALDO = ESTOQUESALDO - 1 WHERE REFERENCIA = 'CAFE'"},
                        Banco().Arquivo());
    const quint64 transacoes = TransacoesIniciadas();
    EXPECT_TRUE(LancarItemVenda(venda, 1, Currency(2), *produto, Currency(), true));
    EXPECT_EQ(TransacoesIniciadas() - transacoes, 1u);
    EXPECT_EQ(outro.Esperar(), 1);
    EXPECT_EQ(Linhas(venda), 1);
    EXPECT_EQ(Estoque("CAFE"), antes - Currency(3));
}

// An item typed at the sale screen is one transaction: the product read for the code and the sale
// and line shown again after it go to the connection's reading transaction, started once.
TEST_F(PDVTest, ItemTypedAtTheScreenIsOneTransaction)
{
    Tela();
    Tecla(Qt::Key_F3);
    const int venda = VendaAberta();
    Vender("CAFE");
    for (int i = 0; i < 3; ++i) {
        const quint64 transacoes = TransacoesIniciadas();
        Vender("CAFE");
        EXPECT_EQ(TransacoesIniciadas() - transacoes, 1u);
    }
    EXPECT_EQ(Linhas(venda), 4);
    EXPECT_EQ(tela->QryVendaItem->RecordCount(), 4);
    EXPECT_EQ(tela->QryVenda->FieldByName("QTDE_PRODUTOS").AsCurrency(), Currency(4));
}

// Removing a line (F4) and cancelling the sale (F6) give stock back to a product another terminal
// is changing at that moment: the cashier never sees the database's conflict.
TEST_F(PDVTest, RemovalAndCancellingMeetAnotherTerminalOnTheProduct)
{
    const int venda = VendaDeDoisCafes();
    ASSERT_FALSE(HasFailure());
    const QStringList vendeUm = {"UPDATE CAD_PRODUTOS SET ESTOQUESALDO = ESTOQUESALDO - 1 WHERE REFERENCIA = 'CAFE'"};
    {
        OutroTerminal outro(vendeUm, Banco().Arquivo());
        VigiaModal v;
        v.QuandoAbrir<TFrmExcluirItem>([](TFrmExcluirItem* d) {
            QTest::keyClicks(d->EditNumItem, "1");
            QTest::keyClick(d->EditNumItem, Qt::Key_Return);
        });
        Tecla(Qt::Key_F4);
        EXPECT_EQ(outro.Esperar(), 1);
        EXPECT_EQ(respostas->Quantidade(), 0) << respostas->Ultimo().Texto.toStdString();
        EXPECT_EQ(Linhas(venda), 1);
        EXPECT_EQ(Estoque("CAFE"), Currency(48));
    }
    {
        OutroTerminal outro(vendeUm, Banco().Arquivo());
        respostas->Responder(true);
        Tecla(Qt::Key_F6);
        EXPECT_EQ(outro.Esperar(), 1);
        EXPECT_EQ(respostas->Quantidade(), 1) << respostas->Ultimo().Texto.toStdString(); // the question only
        EXPECT_EQ(VendaAberta(), 0);
        EXPECT_EQ(Estoque("CAFE"), Currency(48));
    }
}

// F11's removal by barcode is one act with the renumbering and the sale's totals: a failure
// writing the totals leaves the line, its stock and the totals as they were.
TEST_F(PDVTest, RemovalByBarcodeIsOneActWithTheSalesTotals)
{
    const int venda = VendaDeDoisCafes();
    ASSERT_FALSE(HasFailure());
    Exec("CREATE EXCEPTION E_TESTE_TOTAIS 'Os totais da venda falharam.'");
    Exec("CREATE TRIGGER TESTE_TOTAIS FOR VENDAS BEFORE UPDATE AS BEGIN "
         "IF (NEW.QTDE_PRODUTOS IS DISTINCT FROM OLD.QTDE_PRODUTOS) THEN EXCEPTION E_TESTE_TOTAIS; END");
    {
        VigiaModal v;
        v.QuandoAbrir<TFrmRemoveProduto>([](TFrmRemoveProduto* d) {
            QTest::keyClicks(d->EdtProduto, "CAFE");
            QTest::keyClick(d->EdtProduto, Qt::Key_Return);
            if (d->isVisible())
                QTest::keyClick(d->EdtProduto, Qt::Key_Escape);
        });
        Tecla(Qt::Key_F11);
    }
    EXPECT_TRUE(respostas->Ultimo().Texto.contains(QStringLiteral("Os totais da venda falharam"))) << respostas->Ultimo().Texto.toStdString();
    EXPECT_EQ(Linhas(venda), 2);
    EXPECT_EQ(Estoque("CAFE"), Currency(48));
    EXPECT_EQ(Coluna(venda, "QTDE_PRODUTOS"), Currency(2));
    Exec("DROP TRIGGER TESTE_TOTAIS");
}

// F12 on two terminals: the order is taken (locked and marked) by the first to import it.
TEST_F(PDVTest, OrderImportedByOneTerminalOnly)
{
    Exec("INSERT INTO PEDIDOS (CODIGO, EMPRESA, SITUACAO, STATUS, CLIENTE) VALUES (7, 1, 'ABERTO', 'NAO', 2)");
    Exec("INSERT INTO PEDIDOS_ITENS (CODIGO, EMPRESA, REFERENCIA, DESCRICAO, QTDE, VLR_UNIT, DESCONTO) "
         "VALUES (7, 1, 'CAFE', 'CAFE', 2, 12, 0)");
    TFrmPDV& t = Tela();
    respostas->Responder(true);
    {
        // the other terminal is importing it right now
        OutroTerminal outro({"UPDATE PEDIDOS SET SITUACAO = SITUACAO WHERE CODIGO = 7",
                             "INSERT INTO VENDAS (EMPRESA, STATUS, NOME_TERMINAL, ID_PEDIDO) VALUES (1, 'ABERTO', 'PDV02', 7)"},
                            Banco().Arquivo());
        EXPECT_EQ(EscolherPedido(t, QStringLiteral("PEDIDO:"), QStringLiteral("7")), 1);
    }
    EXPECT_EQ(respostas->Ultimo().Texto, "Pedido 7 já foi importado em outro terminal.");
    EXPECT_EQ(VendaAberta(), 0);
    EXPECT_FALSE(t.FVendaIniciada);
    EXPECT_EQ(Estoque("CAFE"), Currency(50));
    EXPECT_EQ(Abrir("SELECT COUNT(*) FROM VENDAS WHERE ID_PEDIDO = 7")->Fields(0).AsInteger(), 1);

    // once the other sale is gone (cancelled there), the order can be imported here
    Exec("DELETE FROM VENDAS WHERE NOME_TERMINAL = 'PDV02'");
    respostas->Limpar();
    respostas->Responder(true);
    EXPECT_EQ(EscolherPedido(t, QStringLiteral("PEDIDO:"), QStringLiteral("7")), 1);
    EXPECT_EQ(respostas->Ultimo().Texto, "Pedido importado com sucesso. \r\nConclua o pagamento da venda.");
    EXPECT_EQ(Abrir("SELECT ID_PEDIDO FROM VENDAS WHERE CODIGO=:V", {{"V", VendaAberta()}})->Fields(0).AsInteger(), 7);
}

// With "EstoqueNegativo" 'NAO' an order's line takes stock only where there is some: the import
// stops there as at a missing product, and the order is not taken.
TEST_F(PDVTest, OrderImportChecksTheStock)
{
    DefinirEstoqueNegativo("NAO");
    Exec("INSERT INTO PEDIDOS (CODIGO, EMPRESA, SITUACAO, STATUS, CLIENTE) VALUES (7, 1, 'ABERTO', 'NAO', 2)");
    Exec("INSERT INTO PEDIDOS_ITENS (CODIGO, EMPRESA, REFERENCIA, DESCRICAO, QTDE, VLR_UNIT, DESCONTO) "
         "VALUES (7, 1, 'CAFE', 'CAFE', 2, 12, 0)");
    Exec("INSERT INTO PEDIDOS_ITENS (CODIGO, EMPRESA, REFERENCIA, DESCRICAO, QTDE, VLR_UNIT, DESCONTO) "
         "VALUES (7, 1, 'ULTIMO', 'ULTIMO', 2, 5, 0)");
    respostas->Responder(true);
    EXPECT_EQ(EscolherPedido(Tela(), QStringLiteral("PEDIDO:"), QStringLiteral("7")), 1);
    const int venda = VendaAberta();
    ASSERT_GT(venda, 0);
    EXPECT_EQ(respostas->Ultimo().Texto, "Qtd Maior que o saldo em estoque: Produto \"ULTIMO\".");
    EXPECT_EQ(respostas->Ultimo().Cabecalho, "Importação de Pedido [7]");
    EXPECT_EQ(Estoque("ULTIMO"), Currency(1));
    EXPECT_EQ(Linhas(venda), 1);
    EXPECT_EQ(Estoque("CAFE"), Currency(48));
    EXPECT_EQ(Abrir("SELECT COUNT(*) FROM VENDAS WHERE ID_PEDIDO = 7")->Fields(0).AsInteger(), 0);
}

} // namespace
} // namespace caravo::test

#include "uPesqProdutoAvancado.h"

namespace caravo::test {
namespace {

// F8 during a sale: the product picked in the detailed search comes back into the product field;
// leaving the search with Esc leaves the field as it was.
TEST_F(PDVTest, AdvancedSearchPutsThePickIntoTheSale)
{
    TGuardaRegistroClasses registro;
    RegistrarClasse<TFrmPesqProdutoAvancado>();
    TFrmPDV& t = Tela();
    TeclaAtiva(Qt::Key_F3);
    bool aberta = false;
    {
        VigiaModal v;
        v.QuandoAbrir<TFrmPesqProdutoAvancado>([&aberta](TFrmPesqProdutoAvancado*) {
            aberta = true;
            TeclaAtiva(Qt::Key_F3);
            DigitarAtivo(QStringLiteral("TORRADO"));
            TeclaAtiva(Qt::Key_F8); // the grid, on its first row
            TeclaAtiva(Qt::Key_Return);
        });
        TeclaAtiva(Qt::Key_F8);
    }
    ASSERT_TRUE(aberta) << "F8 opened no search";
    EXPECT_EQ(t.EdtProdutoP->text(), "CAFE TORRADO");
    // the keyboard is back on the product field, whose list shows the product picked: chosen, sold
    const int venda = VendaAberta();
    TeclaAtiva(Qt::Key_Down);
    TeclaAtiva(Qt::Key_Return);
    EXPECT_EQ(Abrir("SELECT COUNT(*) FROM VENDAS_ITENS WHERE CODIGO = :V AND ID_PRODUTO = 3", {{"V", venda}})->Fields(0).AsInteger(), 1);

    t.EdtProdutoP->clear();
    {
        VigiaModal v;
        v.QuandoAbrir<TFrmPesqProdutoAvancado>([](TFrmPesqProdutoAvancado*) { TeclaAtiva(Qt::Key_Escape); });
        TeclaAtiva(Qt::Key_F8);
    }
    EXPECT_TRUE(t.EdtProdutoP->text().isEmpty());
}

// What a cashier types reaches the sale as meant: the product picked with F8 (Enter on the list or
// a double-click) is sold by the next Enter, with a quantity typed before the pick ("3*" then F8) or
// after it; a reference typed in capitals is that reference; a quantity typed before a weighed
// product's code is its weight.
TEST_F(PDVTest, PickReferenceInCapitalsAndWeightTypedReachTheSale)
{
    TGuardaRegistroClasses registro;
    RegistrarClasse<TFrmPesqProdutoAvancado>();
    Exec("INSERT INTO CAD_PRODUTOS (CODIGO, EMPRESA, REFERENCIA, DESCRICAO, UNIDADE, PRC_VENDA, PRC_CUSTO, ESTOQUESALDO, "
         "ID_NCM, EXTIPI, ID_CST_ORIGEM, BALANCA, ATIVO) VALUES (20, 1, 'DOCE01', 'DOCE DE LEITE', 'UN', 7, 1, 10, "
         "'22021000', '', 0, 'NAO', 'SIM')");
    TFrmPDV& t = Tela();
    TeclaAtiva(Qt::Key_F3);
    const int venda = VendaAberta();
    // the last line sold: product and quantity
    auto ultima = [venda] {
        TQueryPtr q = Abrir("SELECT FIRST 1 ID_PRODUTO, QUANTIDADE, VLR_TOTAL FROM VENDAS_ITENS WHERE CODIGO = :V "
                            "ORDER BY ITEM DESC", {{"V", venda}});
        return std::make_tuple(q->Fields(0).AsInteger(), q->Fields(1).AsCurrency(), q->Fields(2).AsCurrency());
    };

    struct Escolha { const char* nome; const char* antes; bool duploClique; const char* depois; const char* quantidade; };
    const Escolha escolhas[] = {
        {"Enter na lista, Enter", "", false, "", "1"},
        {"duplo clique, Enter", "", true, "", "1"},
        {"3* antes da busca", "3*", false, "", "3"},
        {"2* depois da escolha", "", true, "2*", "2"},
    };
    for (const Escolha& e : escolhas) {
        SCOPED_TRACE(e.nome);
        respostas->Limpar();
        const int linhas = Linhas(venda);
        DigitarAtivo(QString::fromLatin1(e.antes));
        bool aberta = false;
        {
            VigiaModal v;
            v.QuandoAbrir<TFrmPesqProdutoAvancado>([&aberta, &e](TFrmPesqProdutoAvancado* d) {
                aberta = true;
                TeclaAtiva(Qt::Key_F3);
                DigitarAtivo(QStringLiteral("TORRADO"));
                TeclaAtiva(Qt::Key_F8); // the list
                if (e.duploClique) {
                    QApplication::processEvents(); // the list laid out before the mouse goes to it
                    const QRect linha = d->DBGrid1->visualRect(d->DBGrid1->model()->index(0, 1));
                    QTest::mouseClick(d->DBGrid1->viewport(), Qt::LeftButton, {}, linha.center());
                    QTest::mouseDClick(d->DBGrid1->viewport(), Qt::LeftButton, {}, linha.center());
                } else {
                    TeclaAtiva(Qt::Key_Return);
                }
                if (d->isVisible()) { // never leave the test waiting on the search
                    ADD_FAILURE() << "the search is still open";
                    d->reject();
                }
            });
            TeclaAtiva(Qt::Key_F8);
        }
        ASSERT_TRUE(aberta) << "F8 opened no search";
        EXPECT_EQ(t.EdtProdutoP->text(), "CAFE TORRADO");
        DigitarAtivo(QString::fromLatin1(e.depois));
        TeclaAtiva(Qt::Key_Return);
        EXPECT_EQ(respostas->Quantidade(), 0) << respostas->Ultimo().Texto.toStdString();
        ASSERT_EQ(Linhas(venda), linhas + 1);
        EXPECT_EQ(std::get<0>(ultima()), 3);
        EXPECT_EQ(std::get<1>(ultima()), M(e.quantidade));
        EXPECT_TRUE(t.EdtProdutoP->text().isEmpty()) << t.EdtProdutoP->text().toStdString();
        EXPECT_EQ(t.EditQtde->text(), "1");
    }

    // references typed in capitals, Shift on every letter as a scanner sends them (Shift+C and
    // Shift+D are shortcuts elsewhere on the screen): those products, sold
    QStringList abertas; // a window a letter opened, closed so the typing goes on
    QTimer guarda;
    QObject::connect(&guarda, &QTimer::timeout, [&abertas] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            abertas << QString::fromLatin1(w->metaObject()->className());
            w->close();
        }
    });
    guarda.start(5);
    respostas->Limpar();
    // capitals typed with Caps Lock: on the empty field Shift+C and Shift+D would be the menu's keys
    DigitarAtivoCapsLock(QStringLiteral("CAFE"));
    TeclaAtiva(Qt::Key_Return);
    EXPECT_EQ(std::get<0>(ultima()), 3);
    DigitarAtivoCapsLock(QStringLiteral("2*DOCE01"));
    TeclaAtiva(Qt::Key_Return);
    EXPECT_EQ(std::get<0>(ultima()), 20);
    EXPECT_EQ(std::get<1>(ultima()), Currency(2));
    guarda.stop();
    EXPECT_TRUE(abertas.isEmpty()) << abertas.join(' ').toStdString();
    EXPECT_EQ(respostas->Quantidade(), 0) << respostas->Ultimo().Texto.toStdString();

    // 0,350 typed before the cheese sold by weight: 0,350 kg of it at 40,00, and the next product
    // is not held waiting for the scale
    DigitarAtivo(QStringLiteral("0,350*QUEIJO"));
    TeclaAtiva(Qt::Key_Return);
    EXPECT_EQ(std::get<0>(ultima()), 4);
    EXPECT_EQ(std::get<1>(ultima()), M("0.350"));
    EXPECT_EQ(std::get<2>(ultima()), M("14.00"));
    const Currency estoque = Estoque("QUEIJO");
    EXPECT_EQ(estoque, M("19.650"));
    DigitarAtivo(QStringLiteral("10"));
    TeclaAtiva(Qt::Key_Return);
    EXPECT_EQ(respostas->Quantidade(), 0) << respostas->Ultimo().Texto.toStdString();
    EXPECT_EQ(std::get<0>(ultima()), 2);

    // the line's total rounds by ABNT NBR 5891: 0,25 kg x 16,90 = 4,225 keeps the even cent, 4,22;
    // 0,35 kg x 16,90 = 5,915 goes to the even one above, 5,92
    Exec("INSERT INTO CAD_PRODUTOS (CODIGO, EMPRESA, REFERENCIA, DESCRICAO, UNIDADE, PRC_VENDA, PRC_CUSTO, ESTOQUESALDO, "
         "ID_NCM, EXTIPI, ID_CST_ORIGEM, BALANCA, ATIVO) VALUES (21, 1, 'PAO01', 'PAO FRANCES', 'KG', 16.90, 1, 10, "
         "'22021000', '', 0, 'SIM', 'SIM')");
    for (const auto& [peso, total] : {std::pair{"0,25", "4.22"}, std::pair{"0,35", "5.92"}}) {
        DigitarAtivo(QString::fromLatin1(peso) + QStringLiteral("*PAO01"));
        TeclaAtiva(Qt::Key_Return);
        EXPECT_EQ(std::get<0>(ultima()), 21) << peso;
        EXPECT_EQ(std::get<2>(ultima()), M(total)) << peso;
    }
}

} // namespace
} // namespace caravo::test
