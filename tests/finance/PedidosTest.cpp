/*
 * Drives the sales order entry window and the order list window as a person would, by typed text,
 * keys and clicks, then compares what the screen shows with what the database holds. A shared
 * fixture loads products, clients and a price table once for the suite and empties the orders
 * before each test, so tests that alter prices or add rows to other tables undo that themselves.
 * Message boxes are caught by a DialogAnswerer living in the scope of the action, and their text
 * is part of what is checked. The last tests cover exact 16-digit money and a second connection
 * competing for the same order.
 */
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>

#include "App.SQL.h"
#include "Classe.Parametros.h"
#include "Classe.Sistema.h"
#include "Classe.Usuario.h"
#include "CrvQuery.h"
#include "IDBEdit.h"
#include "RLPDFFilter.h"
#include "RLReport.h"
#include "support/DialogAnswerer.h"
#include "support/GTestQt.h"
#include "support/PdfCheck.h"
#include "support/TempDatabase.h"
#include "uBaseDados.h"
#include "uCadPadidoVenda.h"
#include "uFinComum.h"
#include "uPedidoVenda.h"
#include "uRelatorioPedidoVenda.h"

using caravo::test::DialogAnswerer;
using caravo::test::TesteComBaseDados;

namespace {

Currency M(const char* t) { return Currency::ParseXml(QString::fromLatin1(t)); }
// Returns the first column of the first row, or an invalid QVariant when the query finds nothing.
// An absent row therefore reads as 0 through toInt() and as empty text through toString(), so a
// test that must tell absent from zero has to count rows instead.
QVariant Valor(const QString& sql, const QVariantHash& p = {})
{
    TQueryPtr q = CriarQuery();
    q->SetSQL(sql);
    for (auto it = p.begin(); it != p.end(); ++it)
        q->ParamByName(it.key()).SetValue(it.value());
    q->Open();
    return q->IsEmpty() ? QVariant() : q->Fields(0).Value();
}
void Exec(const QString& sql, const QVariantHash& p = {}) { caravo::test::ExecComoDono(sql, p); }
// QLineEdit::setText emits textChanged but not textEdited, which Qt keeps for typing by the user.
// The signal is emitted by hand so that whatever listens for typed codes reacts as it would to a
// keyboard.
void Codigo(TIDBEditDialog* e, const QString& t)
{
    e->Edit->setText(t);
    emit e->Edit->textEdited(t);
}

struct JanelaRespondida
{
    explicit JanelaRespondida(std::function<void(QDialog*)> acao)
    {
        DefinirExecutarJanela([acao](QDialog* d) { acao(d); return 0; });
    }
    ~JanelaRespondida() { DefinirExecutarJanela(nullptr); }
};

class Pedidos : public TesteComBaseDados
{
protected:
    // The base set-up runs first because the inserts need its database. These rows are loaded once
    // and shared by every test in the suite; SetUp does not restore them, so a test that changes a
    // price here must put it back.
    static void SetUpTestSuite()
    {
        TesteComBaseDados::SetUpTestSuite();
        Exec("INSERT INTO CAD_NCM (CODIGO, DESCRICAO) VALUES ('22021000', 'AGUAS')");
        Exec("INSERT INTO CAD_CLIENTES (CODIGO, NOME, CPF_CNPJ) VALUES (7, 'JOANA', '11144477735')");
        Exec("INSERT INTO CAD_CLIENTES (CODIGO, NOME, CPF_CNPJ) VALUES (8, 'MARCOS', '52998224725')");
        Exec("INSERT INTO CAD_FORMAPAGTO (CODIGO, NOME) VALUES (4, 'PRAZO')");
        Exec("INSERT INTO TPRECO (CODIGO, NOME) VALUES (2, 'ATACADO')");
        // Only reference 3100 has a price in table 2. An order using that table takes 8.00 for
        // 3100 instead of its own 10.00, while 5000 keeps its own 7.00, which lets one order show
        // both cases.
        Exec("INSERT INTO TPRECO_REFERENCIAS (CODIGO, REFERENCIA, PRC_VENDA) VALUES (2, '3100', 8.00)");
        auto produto = [](int c, const char* ref, const char* desc, const char* preco, const char* estoque) {
            Exec("INSERT INTO CAD_PRODUTOS (CODIGO, EMPRESA, REFERENCIA, DESCRICAO, UNIDADE, PRC_VENDA, ESTOQUESALDO, ID_NCM, "
                 "ATIVO) VALUES (:C, 1, :R, :D, 'UN', :P, :E, '22021000', 'SIM')",
                 {{"C", c}, {"R", ref}, {"D", desc}, {"P", preco}, {"E", estoque}});
        };
        // Two products share the word AGUA but only 3100 has stock, so a search for that word
        // tells whether products without stock are being left out.
        produto(1, "3100", "AGUA MINERAL", "10.00", "5");
        produto(2, "3200", "AGUA COM GAS", "20.00", "0");
        produto(4, "5000", "REFRIGERANTE", "7.00", "9");
        // Gives 5000 a bar code beginning with 789, digits found in no product's reference or
        // description, so a search by 789 can reach it only through the bar code.
        Exec("INSERT INTO CAD_PRODUTOS_CODBARRAS (ID_PRODUTO, COD_BARRAS) VALUES (4, '7891234')");
    }
    // Puts back the company, the user and the stock setting, which a test may have switched to
    // NAO, and clears the orders so that tests counting rows start from zero. Items go first so
    // that none is left pointing at a deleted order.
    void SetUp() override
    {
        Sistema->SetEmpresa(1);
        Usuario->SetID(1);
        Parametros->Alerta.EstoqueNegativo = QStringLiteral("SIM");
        Exec("DELETE FROM PEDIDOS_ITENS");
        Exec("DELETE FROM PEDIDOS");
    }
    // Setting the text is enough to run the product search; Enter then adds the product found. The
    // search must be open and not empty before Enter is sent. A failed ASSERT here leaves only
    // this helper, not the calling test, so the test goes on with the failure recorded.
    static void Adicionar(TFrmCadPedidoVenda& f, const QString& busca)
    {
        f.EdtProduto->setText(busca);
        ASSERT_TRUE(f.QryPesqProd->Active() && !f.QryPesqProd->IsEmpty()) << busca.toStdString();
        emit f.EdtProduto->returnPressed();
    }
    // The items grid's column showing `campo`.
    static int Coluna(TFrmCadPedidoVenda& f, const char* campo)
    {
        // Columns are found by the field they show, so the tests survive a change in the grid's
        // column order. When no column matches, the failure is recorded and 0 is returned, and the
        // caller carries on with the first column.
        for (int c = 0; c < f.GridItens->model()->columnCount(); ++c)
            if (f.QryPedidoItens->CampoDaColuna(c)->FieldName() == QLatin1String(campo))
                return c;
        ADD_FAILURE() << campo;
        return 0;
    }
    // Writes an order straight to the tables, without the entry window, with one line of quantity
    // 1 whose price equals the order's total. The code is left to the database and read back as
    // the highest one, which is right only while no other connection is inserting orders.
    static int Pedido(int cliente, const char* total, const char* situacao, const QDate& data)
    {
        Exec("INSERT INTO PEDIDOS (EMPRESA, CLIENTE, FORMAPAGTO, DATA, SITUACAO, TIPO, VLR_TOTAL) VALUES (1, :C, 4, :D, :S, "
             "'PEDIDO', :T)",
             {{"C", cliente}, {"D", QDateTime(data, QTime(10, 0))}, {"S", situacao}, {"T", total}});
        const int codigo = Valor("SELECT MAX(CODIGO) FROM PEDIDOS").toInt();
        Exec("INSERT INTO PEDIDOS_ITENS (CODIGO, EMPRESA, REFERENCIA, DESCRICAO, QTDE, VLR_UNIT, VLR_TOTAL) VALUES (:C, 1, "
             "'3100', 'AGUA MINERAL', 1, :T, :T)",
             {{"C", codigo}, {"T", total}});
        return codigo;
    }
};

TEST_F(Pedidos, EntradaDoPedido)
{
    TFrmCadPedidoVenda f;
    f.show();
    f.NovoPedido();
    EXPECT_EQ(f.QryPedido->FieldByName("SITUACAO").AsString(), "ABERTO");
    DialogAnswerer r;
    // The digits after the asterisk match the start of 5000's bar code, so exactly one product is
    // found. Enter is still refused until the client and then the payment method are filled in,
    // and the two messages must come in that order.
    f.EdtProduto->setText("3*789");
    EXPECT_EQ(f.QryPesqProd->RecordCount(), 1);
    emit f.EdtProduto->returnPressed();
    EXPECT_TRUE(r.Ultimo().Texto.endsWith("Campo Cliente é obrigatório"));
    Codigo(f.EditCliente, "7");
    emit f.EdtProduto->returnPressed();
    EXPECT_TRUE(r.Ultimo().Texto.endsWith("Campo Forma de Pagamento é obrigatório"));
    Codigo(f.EditPagamento, "4");
    // The price table is chosen before any product is added, so the lines are priced from it as
    // they go in.
    Codigo(f.EditTabela, "2");
    Adicionar(f, "3*789");
    Adicionar(f, "3100");
    Adicionar(f, "3100"); // the same product again: quantity 2
    const int codigo = f.CodigoPedido();
    ASSERT_GT(codigo, 0);
    EXPECT_EQ(Valor("SELECT LIST(REFERENCIA || '=' || QTDE || 'x' || VLR_UNIT) FROM (SELECT * FROM PEDIDOS_ITENS ORDER BY "
                    "REFERENCIA)").toString(),
              "3100=2.0000x8.00,5000=1.0000x7.00"); // from the table, and at its own price
    // The gross value is 2 x 8.00 for 3100 plus 1 x 7.00 for 5000, that is 23.00; the label and
    // the saved order must agree on it.
    EXPECT_EQ(f.lblBruto->text(), "Valor Bruto: R$ 23,00");
    EXPECT_EQ(Currency::ParseXml(Valor("SELECT VLR_TOTAL FROM PEDIDOS WHERE CODIGO = :C", {{"C", codigo}}).toString()), M("23.00"));

    // Negative stock disallowed: products without stock are not found.
    Parametros->Alerta.EstoqueNegativo = QStringLiteral("NAO");
    // Both 3100, with stock 5, and 3200, with stock 0, match AGUA; with the setting at NAO only
    // 3100 is left.
    f.EdtProduto->setText("AGUA");
    EXPECT_EQ(f.QryPesqProd->RecordCount(), 1);
    // The quote and the SQL after it are looked for as plain characters, so no product matches.
    // Were they read as part of the statement, the condition would be true for every row.
    f.EdtProduto->setText("' OR 1=1 --");
    EXPECT_EQ(f.QryPesqProd->RecordCount(), 0);

    // Finishing keeps an order that has items and must not create a second one, so the count stays
    // at 1.
    f.PnlFinalizar->click();
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM PEDIDOS").toInt(), 1);
}

TEST_F(Pedidos, PedidoSemItensEExcluidoERecalculoSemTabela)
{
    {
        // The inner scope destroys the window before the final count, so the count sees what
        // remains after the window is gone.
        TFrmCadPedidoVenda f;
        f.show();
        f.NovoPedido();
        Codigo(f.EditCliente, "7");
        Codigo(f.EditPagamento, "4");
        // Entering the items saves the order although it has none yet, which is why a row exists
        // that leaving the window must then delete.
        ASSERT_TRUE(f.EntrarItens()); // saved on entering the items
        EXPECT_EQ(Valor("SELECT COUNT(*) FROM PEDIDOS").toInt(), 1);
        DialogAnswerer r;
        f.BtnRecalcular->click();
        EXPECT_TRUE(r.Ultimo().Texto.endsWith("Não há tabela de preço informada."));
        f.PnlSair->click();
        EXPECT_TRUE(r.Ultimo().Texto.endsWith("Não a Produto venda sera excluida"));
    }
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM PEDIDOS").toInt(), 0);
}

// What a person types in the items grid (quantity, price, discount) is saved when the grid moves
// to another line, as the order's act; "Recalcular" asks first and then takes the table's prices,
// every line in one act.
TEST_F(Pedidos, ItensDigitadosNaGradeERecalculoPelaTabela)
{
    TFrmCadPedidoVenda f;
    f.show();
    f.NovoPedido();
    Codigo(f.EditCliente, "7");
    Codigo(f.EditPagamento, "4");
    Codigo(f.EditTabela, "2");
    Adicionar(f, "3100");
    Adicionar(f, "5000");
    const int codigo = f.CodigoPedido();
    ASSERT_GT(codigo, 0);
    QAbstractItemModel* m = f.GridItens->model();
    // Columns and rows are looked up again at each use, by field and by reference, so no index is
    // kept that a reload of the grid could make stale.
    auto coluna = [&](const char* campo) { return Coluna(f, campo); };
    auto linha = [&](const char* referencia) {
        for (int l = 0; l < m->rowCount(); ++l)
            if (m->index(l, coluna("REFERENCIA")).data().toString().trimmed() == QLatin1String(referencia))
                return l;
        ADD_FAILURE() << referencia;
        return 0;
    };
    // Reads the lines from the database and not from the grid, so an edit still pending does not
    // appear. COALESCE is needed because in SQL a null discount would turn the whole joined text
    // null and LIST would drop that line.
    auto itens = [&] {
        return Valor("SELECT LIST(REFERENCIA || '=' || QTDE || 'x' || VLR_UNIT || '-' || COALESCE(DESCONTO, 0), ' ') FROM "
                     "(SELECT * FROM PEDIDOS_ITENS WHERE CODIGO = :C ORDER BY REFERENCIA)",
                     {{"C", codigo}})
            .toString();
    };
    // Fails if any message raised so far speaks of a refusal or a programming error. It returns
    // all the texts joined because Ultimo() gives just the last one, and a caller may need to find
    // an earlier question.
    auto semErro = [](const DialogAnswerer& r) {
        QStringList textos;
        for (const TDialogo& d : r.Dialogos())
            textos << d.Texto;
        const QString todos = textos.join('|');
        EXPECT_FALSE(todos.contains(QStringLiteral("recusada")) || todos.contains(QStringLiteral("Erro de programação")))
            << todos.toStdString();
        return todos;
    };
    {
        DialogAnswerer r;
        EXPECT_TRUE(m->setData(m->index(linha("3100"), coluna("QTDE")), QStringLiteral("3"), Qt::EditRole));
        EXPECT_TRUE(m->setData(m->index(linha("3100"), coluna("VLR_UNIT")), QStringLiteral("9,50"), Qt::EditRole));
        EXPECT_TRUE(m->setData(m->index(linha("3100"), coluna("DESCONTO")), QStringLiteral("10"), Qt::EditRole));
        // the next line: the one typed is saved
        EXPECT_TRUE(m->setData(m->index(linha("5000"), coluna("QTDE")), QStringLiteral("2"), Qt::EditRole));
        semErro(r);
    }
    // The three edits of 3100 were saved when editing moved to 5000. The quantity 2 typed for 5000
    // is still pending, so the database must still show 1.0000 for it.
    EXPECT_EQ(itens(), "3100=3.0000x9.50-10.00 5000=1.0000x7.00-0.00");
    {
        DialogAnswerer r;
        // Recalculating must first save the pending quantity of 5000. For 3100 the price returns
        // from 9.50 to the table's 8.00, while the typed quantity 3 and discount 10 stay.
        f.BtnRecalcular->click();
        const QString todos = semErro(r);
        EXPECT_TRUE(todos.contains(QStringLiteral("Deseja refazer todos os valores?"))) << todos.toStdString();
        EXPECT_TRUE(r.Ultimo().Texto.contains(QStringLiteral("Recalculo efetuado com sucesso"))) << todos.toStdString();
    }
    // the line typed last went in with the others; the table's price replaced the one typed
    EXPECT_TRUE(itens().startsWith(QStringLiteral("3100=3.0000x8.00-10.00 5000=2.0000x"))) << itens().toStdString();
    // A dataset left in edit would mean that a change is still waiting to be saved.
    EXPECT_FALSE(f.QryPedidoItens->State() == TDataSetState::dsEdit);
}

// A quantity typed in the items grid and ↓, as the screen tells: the line's total and the order's
// totals shown are the ones saved, after every edit.
TEST_F(Pedidos, TotaisDaTelaSeguemCadaEdicaoDaGrade)
{
    TFrmCadPedidoVenda f;
    f.show();
    f.NovoPedido();
    Codigo(f.EditCliente, "7");
    Codigo(f.EditPagamento, "4");
    Adicionar(f, "3100");
    Adicionar(f, "5000");
    const int codigo = f.CodigoPedido();
    ASSERT_GT(codigo, 0);
    QAbstractItemModel* m = f.GridItens->model();
    auto coluna = [&](const char* campo) { return Coluna(f, campo); };
    // Reads the order's total as saved, to set against the one on the label.
    auto totalSalvo = [&] { return Currency::ParseXml(Valor("SELECT VLR_TOTAL FROM PEDIDOS WHERE CODIGO = :C", {{"C", codigo}}).toString()); };
    // Each step builds on those before it. 6 x 10,00 is 60,00, plus 7,00 gives 67,00; 4 x 7,00 is
    // 28,00, giving 88,00; 10% off 60,00 leaves 54,00, giving 82,00; 4 x 7,50 is 30,00, giving
    // 84,00. A step inserted or reordered changes all the totals after it.
    struct Passo
    {
        int linha;
        const char* campo;
        const char* texto;
        // The arrow takes the grid to the other line, which is what saves the edited one. With two
        // lines, row 0 must use Down and row 1 must use Up.
        Qt::Key tecla;
        const char* totalLinha; // the line's total as the grid shows it
        const char* liquido;
    };
    // 3100 at 10,00 and 5000 at 7,00
    const Passo passos[] = {
        {0, "QTDE", "6", Qt::Key_Down, "60,00", "67,00"},
        {1, "QTDE", "4", Qt::Key_Up, "28,00", "88,00"},
        {0, "DESCONTO", "10", Qt::Key_Down, "54,00", "82,00"},
        {1, "VLR_UNIT", "7,50", Qt::Key_Up, "30,00", "84,00"},
    };
    DialogAnswerer r;
    for (const Passo& p : passos) {
        SCOPED_TRACE(p.texto);
        f.GridItens->setFocus();
        f.GridItens->setCurrentIndex(m->index(p.linha, coluna(p.campo)));
        // typing on the cell opens its editor with what is typed
        const QString texto = QString::fromLatin1(p.texto);
        // The first character goes to the grid, which opens the cell's editor with it; the others
        // go to the editor itself.
        QTest::keyClick(f.GridItens, texto.at(0).toLatin1());
        QLineEdit* editor = nullptr;
        // Editors already closed can remain children of the viewport until Qt deletes them, so
        // only the visible one is taken.
        for (QLineEdit* e : f.GridItens->viewport()->findChildren<QLineEdit*>())
            if (e->isVisible())
                editor = e;
        ASSERT_NE(editor, nullptr);
        QTest::keyClicks(editor, texto.mid(1));
        // Confirms that the opening character was kept and the old cell value replaced; otherwise
        // a wrong total further down would be hard to explain.
        ASSERT_EQ(editor->text(), texto);
        QTest::keyClick(editor, p.tecla);
        // Lets queued events run before the grid and the labels are read.
        QCoreApplication::processEvents();
        EXPECT_EQ(m->index(p.linha, coluna("VLR_TOTAL")).data().toString(), QString::fromLatin1(p.totalLinha));
        EXPECT_EQ(f.lblLiquido->text(), QStringLiteral("Valor Liquido: R$ ") + QString::fromLatin1(p.liquido));
        EXPECT_EQ(totalSalvo(), Currency::ParseBR(QString::fromLatin1(p.liquido)));
    }
    // No message may appear during the steps; a refused edit would otherwise show up only as a
    // wrong total.
    EXPECT_EQ(r.Quantidade(), 0) << r.Ultimo().Texto.toStdString();
}

TEST_F(Pedidos, ListaFiltrosCancelamentoEImpressao)
{
    const QDate hoje = QDate::currentDate();
    const int p1 = Pedido(7, "150.50", "ABERTO", hoje);
    Pedido(8, "99.00", "ABERTO", hoje);
    const int p3 = Pedido(7, "10.00", "FATURADO", hoje);
    Pedido(7, "5.00", "ABERTO", hoje.addYears(-1));
    TFrmPedidoVendas tela;
    tela.show();
    // Of the four orders, the list opens with the two open ones of today: 150,50 + 99,00 = 249,50.
    // The invoiced one and the one from a year ago are left out.
    EXPECT_EQ(tela.QryPedido->RecordCount(), 2);
    EXPECT_EQ(tela.lblTotal->text(), "TOTAL  | 249,50");

    // Locate by client prefix and by total.
    tela.OrdenarPor(2);
    // The column last sorted by is also the one searched: column 2 takes the start of the client's
    // name, so JO finds JOANA, and column 3 takes a total, so 150,5 finds 150.50.
    tela.edtLoc->setText("JO");
    EXPECT_EQ(tela.QryPedido->RecordCount(), 1);
    tela.OrdenarPor(3);
    tela.edtLoc->setText("150,5");
    EXPECT_EQ(tela.QryPedido->RecordCount(), 1);
    EXPECT_EQ(tela.PedidoSelecionado(), p1);
    // The search is cleared so that both orders are listed again; with one row left, the sort
    // direction could not be seen.
    tela.edtLoc->clear();
    // Sorting flips on the same column.
    tela.OrdenarPor(3);
    EXPECT_EQ(tela.vOrdem, " DESC");
    tela.QryPedido->First();
    EXPECT_EQ(tela.PedidoSelecionado(), p1);
    // Choosing another column starts again in ascending order instead of keeping the reversed one.
    tela.OrdenarPor(0);
    EXPECT_EQ(tela.vOrdem, " ASC");

    // Invoiced orders cannot be changed nor cancelled.
    tela.TabStatus->setCurrentIndex(1);
    // Tab 1 lists the invoiced orders. The buttons act on the selected row, so the test first
    // makes sure that it is p3.
    ASSERT_EQ(tela.PedidoSelecionado(), p3);
    {
        DialogAnswerer r;
        tela.btnAlterar->click();
        EXPECT_TRUE(r.Ultimo().Texto.endsWith("Não é possível alterar Pedido Faturado!"));
        tela.btnCancelar->click();
        EXPECT_TRUE(r.Ultimo().Texto.endsWith("Pedido de Venda está FATURADO, não pode mais ser cancelado!"));
    }
    tela.TabStatus->setCurrentIndex(0);
    ASSERT_TRUE(tela.QryPedido->Locate("CODIGO", {p1}));
    {
        DialogAnswerer r;
        tela.btnCancelar->click();
        EXPECT_TRUE(r.Ultimo().Texto.endsWith("Pedido Cancelado Com Sucesso!"));
    }
    EXPECT_EQ(Valor("SELECT SITUACAO FROM PEDIDOS WHERE CODIGO = :C", {{"C", p1}}).toString(), "CANCELADO");
    // The cancelled order leaves the open tab at once, and the total falls from 249,50 to 99,00.
    EXPECT_EQ(tela.lblTotal->text(), "TOTAL  | 99,00");

    // An empty period lists nothing and totals 0,00.
    tela.maskInicio->setText("01/01/2000");
    tela.maskFim->setText("02/01/2000");
    tela.btnFiltrar->click();
    EXPECT_EQ(tela.QryPedido->RecordCount(), 0);
    EXPECT_EQ(tela.lblTotal->text(), "TOTAL  | 0,00");

    // The printed order.
    tela.TabStatus->setCurrentIndex(2);
    // The order is dated today at 10:00 and the period ends on today's date without a time, so
    // finding it also shows that the last day counts in full.
    tela.maskInicio->setText(hoje.addDays(-1).toString("dd/MM/yyyy"));
    tela.maskFim->setText(hoje.toString("dd/MM/yyyy"));
    tela.btnFiltrar->click();
    ASSERT_EQ(tela.PedidoSelecionado(), p1);
    // Rewrites the line as 2 x 75.25 = 150.50, so that its quantity and price multiply out to the
    // order's unchanged total.
    Exec("UPDATE PEDIDOS_ITENS SET QTDE = 2, VLR_UNIT = 75.25, VLR_DESCONTO = 0, VLR_TOTAL = 150.50 WHERE CODIGO = :C", {{"C", p1}});
    TFrmRelatorioPedido rel;
    rel.Preparar(*tela.QryPedido);
    TRLPDFFilter filtro;
    // The process id in the name keeps test runs going on side by side from writing to the same
    // file.
    filtro.FileName = QDir::tempPath() + QStringLiteral("/pedido-%1.pdf").arg(QCoreApplication::applicationPid());
    filtro.FilterPages(*rel.RLReport);
    const QString texto = caravo::test::TextoPdf(filtro.FileName);
    for (const char* esperado : {"PEDIDO DE VENDAS", "JOANA", "AGUA MINERAL", "VALOR BRUTO: 150,50", "TOTAL DO PEDIDO: 150,50",
                                 "FORMA DE PAGAMENTO: PRAZO", "Página: 1", "de 1"})
        EXPECT_TRUE(texto.contains(QString::fromUtf8(esperado))) << esperado << "\n" << texto.toStdString();
    QFile::remove(filtro.FileName);
}

// An order a live document holds is that document's: cancelling it is refused, naming the sale,
// and it stays open; once the sale lets it go (given up) it is cancelled.
TEST_F(Pedidos, PedidoDeUmDocumentoNaoECancelado)
{
    const int p = Pedido(7, "150.50", "ABERTO", QDate::currentDate());
    // The sale holds the order through ID_PEDIDO. The code 500 is fixed so that the message can be
    // checked to name it.
    Exec("INSERT INTO VENDAS (CODIGO, EMPRESA, EMISSAO, ID_CLIENTE, ID_PEDIDO, OPERACAO, STATUS, FINALIDADE) VALUES (500, 1, "
         "CURRENT_DATE, 7, :P, 'SAIDA', 'NAO', '0')",
         {{"P", p}});
    TFrmPedidoVendas tela;
    tela.show();
    ASSERT_TRUE(tela.QryPedido->Locate("CODIGO", {p}));
    {
        DialogAnswerer r;
        tela.btnCancelar->click();
        EXPECT_TRUE(r.Ultimo().Texto.endsWith(QStringLiteral("O pedido %1 pertence à venda 500.").arg(p)))
            << r.Ultimo().Texto.toStdString();
    }
    EXPECT_EQ(Valor("SELECT SITUACAO FROM PEDIDOS WHERE CODIGO = :C", {{"C", p}}).toString(), "ABERTO");

    Exec("DELETE FROM VENDAS WHERE CODIGO = 500");
    ASSERT_TRUE(tela.QryPedido->Locate("CODIGO", {p}));
    {
        DialogAnswerer r;
        tela.btnCancelar->click();
        EXPECT_TRUE(r.Ultimo().Texto.endsWith("Pedido Cancelado Com Sucesso!")) << r.Ultimo().Texto.toStdString();
    }
    EXPECT_EQ(Valor("SELECT SITUACAO FROM PEDIDOS WHERE CODIGO = :C", {{"C", p}}).toString(), "CANCELADO");
}

// Prices of 16 digits reach an order exactly, from the product and from the price table alike, and
// a line's value of a 4-decimal quantity is its exact product rounded once to the cent (the
// discount taken on that value); nothing overflows or passes through a floating value.
TEST_F(Pedidos, PrecosDeDezesseisDigitosEQuantidadesDeQuatroDecimais)
{
    Exec("UPDATE CAD_PRODUTOS SET PRC_VENDA = 99999999999999.98 WHERE CODIGO = 4");
    Exec("UPDATE TPRECO_REFERENCIAS SET PRC_VENDA = 99999999999999.97 WHERE CODIGO = 2 AND REFERENCIA = '3100'");
    EXPECT_EQ(BuscarPrecoVendaProduto(QStringLiteral("5000")), M("99999999999999.98"));
    EXPECT_EQ(BuscarPrecoTabela(2, QStringLiteral("3100")), M("99999999999999.97"));
    // Declared outside the window's scope because the rounding cases further down reuse this order
    // after the window has closed.
    int codigo = 0;
    {
        TFrmCadPedidoVenda f;
        f.show();
        f.NovoPedido();
        Codigo(f.EditCliente, "7");
        Codigo(f.EditPagamento, "4");
        Codigo(f.EditTabela, "2");
        DialogAnswerer r;
        Adicionar(f, "5000");
        Adicionar(f, "5000");
        Adicionar(f, "3100");
        codigo = f.CodigoPedido();
        ASSERT_GT(codigo, 0) << r.Ultimo().Texto.toStdString();
        EXPECT_EQ(Valor("SELECT LIST(REFERENCIA || '=' || QTDE || 'x' || VLR_UNIT || '=' || VLR_TOTAL) FROM (SELECT * FROM "
                        "PEDIDOS_ITENS WHERE CODIGO = :C ORDER BY REFERENCIA)",
                        {{"C", codigo}})
                      .toString(),
                  "3100=1.0000x99999999999999.97=99999999999999.97,5000=2.0000x99999999999999.98=199999999999999.96");
        // Joining with an empty text makes the database itself write out the number, so the
        // comparison does not depend on a numeric type on this side. At this size a double moves
        // in steps of 0.0625 and could not hold the .93.
        EXPECT_EQ(Valor("SELECT VLR_TOTAL || '' FROM PEDIDOS WHERE CODIGO = :C", {{"C", codigo}}).toString(), "299999999999999.93");
    }
    // The products and the price table are shared by the suite and SetUp does not reset them, so
    // the usual prices are put back here.
    Exec("UPDATE CAD_PRODUTOS SET PRC_VENDA = 7.00 WHERE CODIGO = 4");
    Exec("UPDATE TPRECO_REFERENCIAS SET PRC_VENDA = 8.00 WHERE CODIGO = 2 AND REFERENCIA = '3100'");

    struct Linha {
        const char *qtde, *unitario, *desconto, *valorDesconto, *total;
    };
    // For 1.5 x 0.33 the product 0.495 is rounded to 0.50, the 10% discount on that is 0.05 and
    // 0.45 remains. For 1.2345 x 99999999999999.98 the exact product ends in .97531 and becomes
    // .98.
    for (const Linha& l : {Linha{"1.2345", "99999999999999.98", "0", "0.00", "123449999999999.98"},
                           Linha{"3.0001", "33333333333333.33", "0", "0.00", "100003333333333.32"},
                           Linha{"2", "99999999999999.98", "10", "20000000000000.00", "179999999999999.96"},
                           Linha{"2", "12.50", "10", "2.50", "22.50"}, Linha{"1.5", "0.33", "10", "0.05", "0.45"},
                           Linha{"0.3333", "0.10", "0", "0.00", "0.03"}}) {
        SCOPED_TRACE(std::string(l.qtde) + " x " + l.unitario + " - " + l.desconto + "%");
        // The order keeps a single line in each case, so its total must equal that line's total.
        Exec("DELETE FROM PEDIDOS_ITENS WHERE CODIGO = :C", {{"C", codigo}});
        Exec("INSERT INTO PEDIDOS_ITENS (CODIGO, EMPRESA, REFERENCIA, DESCRICAO, QTDE, VLR_UNIT, DESCONTO) VALUES (:C, 1, "
             "'3100', 'AGUA MINERAL', :Q, :U, :D)",
             {{"C", codigo}, {"Q", l.qtde}, {"U", l.unitario}, {"D", l.desconto}});
        // The insert gives neither the discount value nor the total; both are read after this
        // procedure has worked over the order.
        Exec("EXECUTE PROCEDURE SPPEDIDOS_CALCULA(1, :C)", {{"C", codigo}});
        EXPECT_EQ(Valor("SELECT VLR_DESCONTO || '/' || VLR_TOTAL FROM PEDIDOS_ITENS WHERE CODIGO = :C", {{"C", codigo}}).toString(),
                  QStringLiteral("%1/%2").arg(QLatin1String(l.valorDesconto), QLatin1String(l.total)));
        EXPECT_EQ(Valor("SELECT VLR_TOTAL || '' FROM PEDIDOS WHERE CODIGO = :C", {{"C", codigo}}).toString(), QLatin1String(l.total));
    }
}

// The lists' views (orders, instalment slips, notes, purchases, a count's lines) give 16-digit
// money and 4-decimal quantities through the dataset exactly as their rows hold them.
TEST_F(Pedidos, ListasLeemValoresExatos)
{
    Exec("INSERT INTO PEDIDOS (CODIGO, EMPRESA, CLIENTE, DATA, SITUACAO, TIPO, VLR_TOTAL, QTDE_TOTAL) VALUES (9001, 1, 7, "
         "CURRENT_TIMESTAMP, 'ABERTO', 'PEDIDO', 99999999999999.98, 1234.5678)");
    Exec("INSERT INTO FIN_CTARECEBER (CODIGO, EMPRESA, CLIENTE, DATA, VENCIMENTO, VALOR, QUITADO, NOTAFISCAL) VALUES (9001, 1, 7, "
         "CURRENT_DATE, CURRENT_DATE, 99999999999999.97, 'NAO', 9001)");
    Exec("INSERT INTO VENDAS (CODIGO, EMPRESA, EMISSAO, ID_CLIENTE, STATUS, TIPO_NF, QTDE_PRODUTOS, VALOR_PRODUTOS, TOTAL_NF) "
         "VALUES (9001, 1, CURRENT_DATE, 7, 'NAO', 'NFE', 1234.56, 99999999999999.96, 99999999999999.95)");
    Exec("INSERT INTO COMPRAS (CODIGO, EMPRESA, DATA, QTDE_PRODUTOS, TOTAL_NF) VALUES (9001, 1, CURRENT_DATE, 4321.09, "
         "999999999999.9999)");
    Exec("INSERT INTO BALANCO_ESTOQUE (CODIGO, FK_EMPRESA, STATUS) VALUES (9001, 1, 'ABERTO')");
    // The view gives the new quantity less the current one: 12345.6789 - 0.0001 = 12345.6788,
    // which needs all four decimals.
    Exec("INSERT INTO BALANCO_ESTOQUE_ITENS (FK_BALANCO, FK_PRODUTO, QTD_ATUAL, QTD_NOVO) VALUES (9001, 1, 0.0001, 12345.6789)");
    const struct
    {
        const char *visao, *coluna, *onde, *valor;
    } casos[] = {
        {"VIEW_PEDIDOSVENDAS", "VLR_TOTAL", "CODIGO = 9001", "99999999999999.98"},
        {"VIEW_PEDIDOSVENDAS", "QTDE_TOTAL", "CODIGO = 9001", "1234.5678"},
        {"VIEW_BOLETOS", "VALOR", "CODIGO = 9001", "99999999999999.97"},
        {"VIEW_NOTAFISCAL", "NF_VALOR_PRODUTOS", "CODIGO = 9001", "99999999999999.96"},
        {"VIEW_NOTAFISCAL", "NF_VALOR_TOTAL", "CODIGO = 9001", "99999999999999.95"},
        {"VIEW_NOTAFISCAL", "NF_QTDE_PRODUTOS", "CODIGO = 9001", "1234.56"},
        {"VIEW_COMPRAS", "VLR_TOTAL", "CODIGO = 9001", "999999999999.9999"},
        {"VIEW_COMPRAS", "QTDE_TOTAL", "CODIGO = 9001", "4321.09"},
        {"VIEW_BALANCO_ESTOQUE", "QTD_DIFERENCA", "FK_BALANCO = 9001", "12345.6788"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(std::string(c.visao) + "." + c.coluna);
        TQueryPtr q = CriarQuery();
        q->SetSQL(QStringLiteral("SELECT %1 FROM %2 WHERE %3").arg(QLatin1String(c.coluna), QLatin1String(c.visao), QLatin1String(c.onde)));
        q->Open();
        ASSERT_FALSE(q->IsEmpty());
        // Both sides are written with four decimals, so values kept with two or four compare alike
        // and a failure prints readable numbers.
        EXPECT_EQ(q->Fields(0).AsCurrency().ToXml(4), M(c.valor).ToXml(4));
    }
    // SetUp empties only the order tables, so the rows put in the others must be removed here or
    // later tests would find them.
    for (const char* t : {"BALANCO_ESTOQUE", "COMPRAS", "VENDAS", "FIN_CTARECEBER", "PEDIDOS"})
        Exec(QStringLiteral("DELETE FROM %1 WHERE CODIGO = 9001").arg(QLatin1String(t)));
}

// A document taking an order on another terminal, not yet committed, and the order's cancellation
// here meet at the order's row: the cancellation waits for it and then finds the order held.
TEST_F(Pedidos, CancelamentoEncontraODocumentoQueTomaOPedidoEmOutroTerminal)
{
    const int p = Pedido(7, "150.50", "ABERTO", QDate::currentDate());
    TFrmPedidoVendas tela;
    tela.show();
    ASSERT_TRUE(tela.QryPedido->Locate("CODIGO", {p}));
    const QString arquivo = Banco().Arquivo();
    std::atomic<bool> pronto{false};
    // The other terminal needs its own connection, because its transaction must stay open while
    // this thread works with the main one.
    QThread* outro = QThread::create([&] {
        TCrvConexao c;
        c.Params.Database = arquivo;
        c.Open();
        c.StartTransaction();
        // A USER_TRANSACTION variable lives only as long as its transaction, so it is set after
        // StartTransaction and is gone once the transaction ends.
        c.ExecSQL(QStringLiteral("EXECUTE BLOCK AS DECLARE X INTEGER; BEGIN "
                                 "X = RDB$SET_CONTEXT('USER_TRANSACTION', 'CARAVO_PREPARO', '1'); END"));
        c.ExecSQL(QStringLiteral("INSERT INTO VENDAS (CODIGO, EMPRESA, EMISSAO, ID_CLIENTE, ID_PEDIDO, OPERACAO, STATUS, "
                                 "FINALIDADE) VALUES (501, 1, CURRENT_DATE, 7, :P, 'SAIDA', 'NAO', '0')"),
                  {{QStringLiteral("P"), p}});
        // Raised after the insert but before the commit, so the cancellation starts while the sale
        // is still invisible to other connections. The pause that follows gives the click time to
        // reach the order's row and wait there.
        pronto = true;
        QThread::msleep(700);
        c.Commit();
        c.Close();
    });
    outro->start();
    while (!pronto)
        QThread::msleep(5);
    {
        DialogAnswerer r;
        // The click returns only after the other transaction has ended, and by then sale 501 is
        // committed and can be named in the refusal.
        tela.btnCancelar->click();
        EXPECT_TRUE(r.Ultimo().Texto.endsWith(QStringLiteral("O pedido %1 pertence à venda 501.").arg(p)))
            << r.Ultimo().Texto.toStdString();
    }
    // A QThread must not be deleted while it runs, and its function uses this test's local
    // variables by reference, so the thread is waited for first.
    outro->wait();
    delete outro;
    EXPECT_EQ(Valor("SELECT SITUACAO FROM PEDIDOS WHERE CODIGO = :C", {{"C", p}}).toString(), "ABERTO");
    Exec("DELETE FROM VENDAS WHERE CODIGO = 501");
}

} // namespace
