/*
 * Runs the database routines for sale items, stock, numbering, cash and lookups, then reads the
 * rows back and compares them with amounts worked out by hand. The suite setup seeds two
 * companies, one tax rate row and four products once; every test then runs under its own act mark
 * on the main connection. Rows stay from one test to the next, so tests use their own sale numbers
 * and measure stock against a balance read beforehand. The current company is shared state, and a
 * test that changes it puts company 1 back.
 */
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <set>

#include "App.SQL.h"
#include "Classe.Parametros.h"
#include "Classe.Sistema.h"
#include "MarcaAto.h"
#include "support/TempDatabase.h"

namespace {

using caravo::test::TesteComBaseDados;

// Takes the amount as text with a decimal point, so fractions such as 2.59 do not pass through a
// double in the test.
Currency M(const char* texto)
{
    return Currency::ParseXml(QString::fromLatin1(texto));
}

// Binds each entry of p by name before opening. In a chain such as Abrir(...)->Fields(0), the
// returned pointer is a temporary that lasts until the full expression ends, long enough to read
// one value.
TQueryPtr Abrir(const QString& sql, const QVariantHash& p = {})
{
    TQueryPtr q = CriarQuery();
    q->SetSQL(sql);
    for (auto it = p.begin(); it != p.end(); ++it)
        q->ParamByName(it.key()).SetValue(it.value());
    q->Open();
    return q;
}

// Seeds and alters rows directly, so a test's starting data does not depend on the routines it
// checks.
void Exec(const QString& sql, const QVariantHash& p = {})
{
    caravo::test::ExecComoDono(sql, p);
}

class RotinasBancoTest : public TesteComBaseDados
{
protected:
    // the routines under test are the writers the acts call, run over the rows they are given
    // under the schema's own mark: it passes the act guards without standing for one act, whose
    // list of tables would then have to name every routine's
    void SetUp() override { m_ato.emplace(*ConexaoPrincipal(), QStringLiteral("AtualizacaoBanco"), 1, std::nullopt); }
    // The mark is tied to the main connection, so it is dropped after each test and the next SetUp
    // starts a new one.
    void TearDown() override { m_ato.reset(); }
    std::optional<TMarcaAto> m_ato;

    // GoogleTest calls just the most derived static version, so the base setup has to be called by
    // hand, and first: the statements below need its connection.
    static void SetUpTestSuite()
    {
        TesteComBaseDados::SetUpTestSuite();
        // Empties the table so that the two companies below are its only rows and the counters
        // start from known values.
        Exec("DELETE FROM CONFIG_EMPRESAS");
        Exec("INSERT INTO CONFIG_EMPRESAS (EMPRESA, RAZAO_SOCIAL, END_UF, NFCE_SEQUENCIA, NFE_SEQUENCIA, "
             "NFE_CFOP_DENTRO_ET, NFE_CFOP_FORA_ET) VALUES (1, 'Loja 1', 'PR', 41, 10, 5102, 6102)");
        // Company 2 has its own counter at 7, which shows whether numbering for company 1 touches
        // another company's row.
        Exec("INSERT INTO CONFIG_EMPRESAS (EMPRESA, RAZAO_SOCIAL, END_UF, NFCE_SEQUENCIA) VALUES (2, 'Loja 2', 'SP', 7)");
        Exec("DELETE FROM CAD_IBPT");
        Exec("INSERT INTO CAD_IBPT (ID, EXTIPI, ALIQ_NACIONAL, ALIQ_IMPORTADO, ALIQ_ESTADUAL, ALIQ_MUNICIPAL) "
             "VALUES ('22021000', '', 10, 20, 18, 2)");
        // product 1: 10.00, ICMS 18; product 2: on promotion 10 %; product 3: NCM unknown to IBPT
        Exec("INSERT INTO CAD_PRODUTOS (CODIGO, EMPRESA, REFERENCIA, DESCRICAO, UNIDADE, PRC_VENDA, PRC_CUSTO, "
             "ESTOQUESALDO, ALIQ_ICMS, ID_NCM, EXTIPI, ID_CST_ORIGEM, PROMOCAO, PROMOCAODESCONTO, CFOP_DENTRO_ESTADO, "
             "CFOP_FORA_ESTADO, CODIGO_FABRICANTE) VALUES (1, 1, 'REF1', 'Refrigerante', 'UN', 10, 6, 100, 18, "
             "'22021000', '', 0, 'NAO', 0, 0, 6108, 'F-1')");
        // Origin 1 makes this product use the imported rate (20) instead of the national one (10),
        // and its own CFOP 5405 takes precedence over the company's 5102.
        Exec("INSERT INTO CAD_PRODUTOS (CODIGO, EMPRESA, REFERENCIA, DESCRICAO, UNIDADE, PRC_VENDA, ESTOQUESALDO, "
             "ALIQ_ICMS, ID_NCM, EXTIPI, ID_CST_ORIGEM, PROMOCAO, PROMOCAODESCONTO, CFOP_DENTRO_ESTADO) VALUES "
             "(2, 1, 'REF2', 'Suco', 'UN', 100, 50, 18, '22021000', '', 1, 'SIM', 10, 5405)");
        Exec("INSERT INTO CAD_PRODUTOS (CODIGO, EMPRESA, REFERENCIA, DESCRICAO, UNIDADE, PRC_VENDA, ESTOQUESALDO, "
             "ID_NCM, EXTIPI) VALUES (3, 1, 'REF3', 'Sem IBPT', 'UN', 5, 10, '99999999', '')");
        // Repeats reference REF1 under company 2 at another price, so a lookup that ignored the
        // company could return 77 instead of 10.
        Exec("INSERT INTO CAD_PRODUTOS (CODIGO, EMPRESA, REFERENCIA, DESCRICAO, PRC_VENDA) VALUES (4, 2, 'REF1', 'Outra empresa', 77)");
        CarregarParametros();
    }

    static Currency Estoque(int produto)
    {
        return Abrir("SELECT ESTOQUESALDO FROM CAD_PRODUTOS WHERE CODIGO = :C", {{"C", produto}})->Fields(0).AsCurrency();
    }
    static TQueryPtr Produto(int codigo)
    {
        return Abrir("SELECT * FROM CAD_PRODUTOS WHERE CODIGO = :C", {{"C", codigo}});
    }
    // Gives an empty result when the line does not exist; tests rely on that to prove that nothing
    // was written.
    static TQueryPtr Item(int venda, int item)
    {
        return Abrir("SELECT * FROM VENDAS_ITENS WHERE CODIGO = :V AND ITEM = :I", {{"V", venda}, {"I", item}});
    }
};

TEST_F(RotinasBancoTest, ItemArithmetic)
{
    // Quantity, price and desconto are inputs, the rest expected results. A price of 0 means none
    // was typed, so the product's is used; desconto is a percentage, while vlrDesconto is money.
    struct Caso { int venda; int produto; const char* qtd; const char* preco; const char* desconto;
                  const char* vlrDesconto; const char* total; const char* icms; const char* federal; };
    // Each case is a separate sale with one line. Case 104, for example: 100.00 less the 10 %
    // promotion gives 90.00, ICMS at 18 % is 16.20, and the federal share at the imported 20 % is
    // 18.00.
    const Caso casos[] = {
        // the approximate federal burden (IBPT) on the value sold, discounts off (Lei 12.741/2012 art. 1º)
        {101, 1, "2", "0", "0", "0", "20", "3.6", "2"},          // 2 x 10.00, ICMS 18
        {102, 1, "10", "0", "10", "10", "90", "16.2", "9"},      // ICMS on the net: 100 - 10 %, 18 % of 90.00
        {103, 1, "1", "0", "150", "10", "0", "0", "0"},          // 150 %: discount capped at the gross, no base
        {104, 2, "1", "0", "0", "10", "90", "16.2", "18"},       // promotion 10 %, imported origin
        {105, 2, "1", "0", "5", "5", "95", "17.1", "19"},        // a manual 5 % replaces the promotion
        {106, 1, "-3", "0", "0", "0", "10", "1.8", "1"},         // negative quantity stored as 1
        {107, 1, "0", "0", "0", "0", "0", "0", "0"},             // zero stays zero
        {108, 1, "3", "2.5", "0", "0", "7.5", "1.35", "0.75"},   // typed price replaces the product's
    };
    for (const Caso& c : casos) {
        TQueryPtr p = Produto(c.produto);
        ASSERT_TRUE(InserirItemVenda(1, c.venda, 1, M(c.qtd), *p, M(c.preco), M(c.desconto)));
        TQueryPtr i = Item(c.venda, 1);
        ASSERT_FALSE(i->IsEmpty()) << c.venda;
        EXPECT_EQ(i->FieldByName("VLR_DESCONTO").AsCurrency(), M(c.vlrDesconto)) << c.venda;
        EXPECT_EQ(i->FieldByName("VLR_TOTAL").AsCurrency(), M(c.total)) << c.venda;
        EXPECT_EQ(i->FieldByName("VLR_ICMS").AsCurrency(), M(c.icms)) << c.venda;
        EXPECT_EQ(i->FieldByName("IN_VL_FEDERAL").AsCurrency(), M(c.federal)) << c.venda;
        // STATUS must be written, not left NULL: in SQL a comparison such as STATUS <> 'C' is
        // unknown for NULL, and a filter using it would drop the line.
        EXPECT_FALSE(i->FieldByName("STATUS").IsNull()) << c.venda;
        EXPECT_EQ(i->FieldByName("STATUS").AsString(), "") << c.venda;
    }
    EXPECT_EQ(Item(106, 1)->FieldByName("QUANTIDADE").AsCurrency(), Currency(1));
    EXPECT_EQ(Item(101, 1)->FieldByName("CFOP").AsString(), "5102"); // company default when the product has none
    EXPECT_EQ(Item(104, 1)->FieldByName("CFOP").AsString(), "5405");
    // This comes from the state rate in the IBPT row, 18 % of 20.00. It equals the ICMS of the
    // same sale only because both rates are 18.
    EXPECT_EQ(Item(101, 1)->FieldByName("IN_VL_ESTADUAL").AsCurrency(), M("3.6"));
}

TEST_F(RotinasBancoTest, StockMovesByTheStoredQuantityInOneTransaction)
{
    const Currency antes = Estoque(1);
    TQueryPtr p = Produto(1);
    // The line is stored with quantity 1, so the balance must fall by 1. Using the -3 as passed
    // would raise it by 3.
    InserirItemVenda(1, 201, 1, M("-3"), *p, Currency(), Currency(), true);
    EXPECT_EQ(Estoque(1), antes - Currency(1));
    // an NCM missing from IBPT: nothing written, stock untouched
    TQueryPtr sem = Produto(3);
    const Currency antes3 = Estoque(3);
    EXPECT_THROW(InserirItemVenda(1, 202, 1, Currency(2), *sem, Currency(), Currency(), true), EIBPTExcecao);
    EXPECT_EQ(Estoque(3), antes3);
    EXPECT_TRUE(Item(202, 1)->IsEmpty());
    // a failing insert (duplicate item) rolls the stock decrement back
    EXPECT_THROW(InserirItemVenda(1, 201, 1, Currency(5), *p, Currency(), Currency(), true), EDatabaseError);
    // Sale 201 already has item 1, so the second insert fails. Had its decrement of 5 survived,
    // the balance would be 6 below the start instead of 1.
    EXPECT_EQ(Estoque(1), antes - Currency(1));
    // A transaction left open by the failed call would hold its work pending and draw the next
    // routine into it.
    EXPECT_FALSE(ConexaoPrincipal()->InTransaction());

    // The first sale took 1 and this adds 2.5, hence 1.5 above the starting balance.
    EXPECT_TRUE(AtualizarEstoqueProduto(1, "+", M("2.5")));
    EXPECT_EQ(Estoque(1), antes + M("1.5"));
    // The operator is not free text. Placed as given in an SQL expression, "*0+" with quantity 1
    // would set the balance to 1 whatever it was, so the call has to throw.
    EXPECT_THROW(AtualizarEstoqueProduto(1, "*0+", Currency(1)), ECrvException);
}

// A discount applied to a stored line adds to the promotion, unlike one given at insertion, which
// replaces it.
TEST_F(RotinasBancoTest, DiscountUsesTheItemsOwnPriceAndAddsToPromotion)
{
    TQueryPtr p2 = Produto(2);
    InserirItemVenda(1, 301, 1, Currency(1), *p2, Currency(), Currency());
    // The 10 % promotion and the 5 % given here make 15 % of 100.00, leaving 85.00. DESCONTO keeps
    // the manual 5 alone, so the promotion part is not recorded there.
    ASSERT_TRUE(AplicarDescontoItemVenda(301, 1, "REF2", Currency(5)));
    TQueryPtr i = Item(301, 1);
    EXPECT_EQ(i->FieldByName("VLR_DESCONTO").AsCurrency(), Currency(15));
    EXPECT_EQ(i->FieldByName("VLR_TOTAL").AsCurrency(), Currency(85));
    EXPECT_EQ(i->FieldByName("DESCONTO").AsCurrency(), Currency(5));

    TQueryPtr p1 = Produto(1);
    // The gross is 2 x 8.00 = 16.00, so 10 % is 1.60 and the net 14.40. Recomputing from the
    // product's 10.00 would give 2.00 and 18.00.
    InserirItemVenda(1, 302, 1, Currency(2), *p1, M("8"), Currency()); // typed price 8.00
    ASSERT_TRUE(AplicarDescontoItemVenda(302, 1, "REF1", Currency(10)));
    i = Item(302, 1);
    EXPECT_EQ(i->FieldByName("VLR_UNIT").AsCurrency(), Currency(8));
    EXPECT_EQ(i->FieldByName("VLR_DESCONTO").AsCurrency(), M("1.6"));
    EXPECT_EQ(i->FieldByName("VLR_TOTAL").AsCurrency(), M("14.4"));
    EXPECT_EQ(i->FieldByName("BASE_ICMS").AsCurrency(), M("14.4"));
    // The exact product is 2.592, kept to the cent.
    EXPECT_EQ(i->FieldByName("VLR_ICMS").AsCurrency(), M("2.59")); // 18 % of the net 14.40
    // The discount stops at the gross 16.00, so the total is zero; an uncapped 150 % would give
    // -8.00.
    ASSERT_TRUE(AplicarDescontoItemVenda(302, 1, "REF1", Currency(150)));
    EXPECT_EQ(Item(302, 1)->FieldByName("VLR_TOTAL").AsCurrency(), Currency());
    // The reference must match the line as well; when no line matches, the result is false and not
    // an exception.
    EXPECT_FALSE(AplicarDescontoItemVenda(302, 1, "NAOEXISTE", Currency(5)));
}

TEST_F(RotinasBancoTest, DeleteRenumberAndStockReturn)
{
    TQueryPtr p = Produto(1);
    // Each line's quantity equals its original number, which identifies it after renumbering.
    for (int n = 1; n <= 4; ++n)
        InserirItemVenda(1, 401, n, Currency(n), *p, Currency(), Currency(), true);
    // Read after the four sales, so the next comparison measures only what the deletion returns.
    const Currency depoisDaVenda = Estoque(1);
    ExcluirItemVenda(401, 2, "REF1", true, true);
    EXPECT_EQ(Estoque(1), depoisDaVenda + Currency(2));
    TQueryPtr q = Abrir("SELECT ITEM, QUANTIDADE FROM VENDAS_ITENS WHERE CODIGO = 401 ORDER BY ITEM");
    QStringList itens;
    for (q->First(); !q->Eof(); q->Next())
        itens << q->FieldByName("ITEM").AsString() + "=" + q->FieldByName("QUANTIDADE").AsString();
    EXPECT_EQ(itens, (QStringList{"1=1", "2=3", "3=4"}));

    // Item 3 is now the line that was sold as item 4, with quantity 4. Once cancelled it must not
    // count again: the reversal returns 1 + 3 = 4, where including it would return 8.
    Exec("UPDATE VENDAS_ITENS SET STATUS = 'C' WHERE CODIGO = 401 AND ITEM = 3");
    const Currency antes = Estoque(1);
    EXPECT_TRUE(EstornarEstoqueVenda(401, "+"));
    EXPECT_EQ(Estoque(1), antes + Currency(4)); // items 1 and 2; the cancelled one already returned
    // A sale with no lines reports that nothing was reversed.
    EXPECT_FALSE(EstornarEstoqueVenda(999, "+"));
    RenumerarItensVenda(0); // nothing to do
}

TEST_F(RotinasBancoTest, NumberingIsAtomicAndGivesBackOnlyTheLast)
{
    Sistema->SetEmpresa(1);
    EXPECT_EQ(ProximaSequenciaNFCe(), 42);
    EXPECT_EQ(Abrir("SELECT NFCE_SEQUENCIA FROM CONFIG_EMPRESAS WHERE EMPRESA = 1")->Fields(0).AsInteger(), 42);
    // 42 is still the last number taken, so the counter steps back to 41 and the next call hands
    // out 42 again.
    EXPECT_EQ(RetornarSequenciaNFCe(42), 41);
    EXPECT_EQ(ProximaSequenciaNFCe(), 42);
    EXPECT_EQ(ProximaSequenciaNFCe(), 43);
    // The return value is the counter after the call. Stepping back here would hand out 43 a
    // second time.
    EXPECT_EQ(RetornarSequenciaNFCe(42), 43); // 43 was taken since: 42 stays a gap
    EXPECT_EQ(Abrir("SELECT NFCE_SEQUENCIA FROM CONFIG_EMPRESAS WHERE EMPRESA = 2")->Fields(0).AsInteger(), 7);
    Sistema->SetEmpresa(2);
    EXPECT_EQ(ProximaSequenciaNFCe(), 8);
    Sistema->SetEmpresa(1);
    // NFe has a separate counter, 10 before this call, which the NFCe calls above leave alone.
    EXPECT_EQ(ProximaSequenciaNFe(), 11);
    // Company 9 has no configuration row, so there is no counter to advance; the call throws and
    // gives no number.
    Sistema->SetEmpresa(9);
    EXPECT_THROW(ProximaSequenciaNFCe(), ECrvException);
    // The company is global, so later tests would run under company 9 without this.
    Sistema->SetEmpresa(1);
}

TEST_F(RotinasBancoTest, NumbersTakenAtOnceFromSeveralConnectionsAreDistinct)
{
    // Several terminals, each with its own connection: through the Firebird
    // server when one answers, else several embedded attachments.
    QString servidor, senha;
    const bool comServidor = caravo::test::ServidorFirebirdDisponivel(&servidor, &senha);
    caravo::test::TempDatabase banco;
    caravo::test::ExecComoDono(banco.Conexao(), "INSERT INTO CONFIG_EMPRESAS (EMPRESA, RAZAO_SOCIAL, NFCE_SEQUENCIA) VALUES (1, 'L', 500)");
    // Closes the test's own attachment so that the server is what works on the file from here on.
    if (comServidor)
        banco.Fechar();
    auto conectar = [&](TCrvConexao& c) {
        c.Params.Database = banco.Arquivo();
        if (comServidor) {
            c.Params.Server = servidor;
            c.Params.Password = senha;
        }
        c.Open();
    };
    constexpr int kTerminais = 6;
    constexpr int kPorTerminal = 15;
    // Sized before any thread starts, and each thread writes only to its own slot t, so no lock is
    // needed and no element moves while in use.
    std::vector<std::vector<int>> tomados(kTerminais);
    std::vector<QString> falhas(kTerminais);
    std::vector<QThread*> threads;
    for (int t = 0; t < kTerminais; ++t) {
        // t is captured by value because the loop variable changes while threads run. The other
        // captures are references, valid because every thread is waited for before the test ends.
        threads.push_back(QThread::create([&, t] {
            try {
                TCrvConexao c;
                conectar(c);
                const TMarcaAto ato(c, QStringLiteral("EmissaoNFCe"), 1, 1); // each terminal's own act
                for (int i = 0; i < kPorTerminal; ++i)
                    tomados[t].push_back(ProximaSequenciaNFCe(&c)); // no retry here: the routine waits
            } catch (const std::exception& e) {
                // An exception leaving the thread would end the whole program, so its text is kept
                // and checked later on the test's thread.
                falhas[t] = QString::fromUtf8(e.what());
            }
        }));
        threads.back()->start();
    }
    for (QThread* th : threads) {
        // Deleting a QThread that is still running is fatal, so it is waited for first; the wait
        // also makes its results readable here.
        th->wait();
        delete th;
    }
    // Checked only after all threads have ended: a failing ASSERT returns from the test, which
    // destroys the vectors they write to.
    for (const QString& f : falhas)
        ASSERT_TRUE(f.isEmpty()) << f.toStdString();
    std::set<int> todos;
    for (const auto& v : tomados)
        todos.insert(v.begin(), v.end());
    // 6 terminals x 15 numbers = 90 distinct values. With a lowest of 501 and a highest of 590,
    // the range has neither duplicates nor gaps.
    EXPECT_EQ(todos.size(), static_cast<size_t>(kTerminais * kPorTerminal));
    EXPECT_EQ(*todos.begin(), 501);
    EXPECT_EQ(*todos.rbegin(), 500 + kTerminais * kPorTerminal);
    // A new connection reads the committed counter, which must equal the highest number handed
    // out, 590.
    TCrvConexao c;
    conectar(c);
    TCrvQuery q(&c);
    q.SetSQL("SELECT NFCE_SEQUENCIA FROM CONFIG_EMPRESAS WHERE EMPRESA = 1");
    q.Open();
    EXPECT_EQ(q.Fields(0).AsInteger(), 500 + kTerminais * kPorTerminal);
}

TEST_F(RotinasBancoTest, SaleOrderAndCustomerRows)
{
    Exec("INSERT INTO CAD_CLIENTES (CODIGO, NOME, END_UF, BLOQUEADO) VALUES (501, 'Cliente', 'PR', 'S')");
    Exec("INSERT INTO VENDAS (CODIGO, EMPRESA, ID_CLIENTE, CLIENTE_CPFCNPJ, EMISSAO, STATUS) VALUES "
         "(601, 1, 501, '123', '2024-05-02', 'ABERTO')");
    Exec("INSERT INTO PEDIDOS (CODIGO, EMPRESA, SITUACAO) VALUES (701, 1, 'ABERTO')");
    // Customer 0 means no customer: both columns become NULL, clearing the 501 and '123' the sale
    // was inserted with.
    AtualizarClienteVenda(601, 0, "");
    TQueryPtr v = Abrir("SELECT ID_CLIENTE, CLIENTE_CPFCNPJ FROM VENDAS WHERE CODIGO = 601");
    EXPECT_TRUE(v->FieldByName("ID_CLIENTE").IsNull());
    EXPECT_TRUE(v->FieldByName("CLIENTE_CPFCNPJ").IsNull());
    // Links the customer again, because the last-sale update further down looks for the customer's
    // sales.
    AtualizarClienteVenda(601, 501, "");
    EXPECT_EQ(Abrir("SELECT ID_CLIENTE FROM VENDAS WHERE CODIGO = 601")->Fields(0).AsInteger(), 501);
    AtualizarStatusVenda(601, "NAO");
    EXPECT_EQ(Abrir("SELECT STATUS FROM VENDAS WHERE CODIGO = 601")->Fields(0).AsString(), "NAO");
    // The apostrophe would close a quoted SQL literal early; it has to reach the column unchanged.
    AtualizarSituacaoPedido(701, "D'AGUA");
    EXPECT_EQ(Abrir("SELECT SITUACAO FROM PEDIDOS WHERE CODIGO = 701")->Fields(0).AsString(), "D'AGUA");
    // The date expected is the issue date of sale 601, not today's, and the origin is stored in
    // upper case.
    AtualizarUltimaVendaCliente(501, "nfe");
    TQueryPtr c = Abrir("SELECT ULTIMAVENDA_DATA, ULTIMAVENDA_ORIGEM FROM CAD_CLIENTES WHERE CODIGO = 501");
    EXPECT_EQ(c->Fields(0).AsDate(), QDate(2024, 5, 2));
    EXPECT_EQ(c->Fields(1).AsString(), "NFE");
    // The number is kept as text, so its leading zeros survive, and the parameters in memory
    // follow without being reloaded.
    GravarUltimoNSU("000000000012345");
    EXPECT_EQ(Parametros->NFE.ultNSU, "000000000012345");
    ExcluirVenda(601);
    EXPECT_TRUE(Abrir("SELECT CODIGO FROM VENDAS WHERE CODIGO = 601")->IsEmpty());
}

TEST_F(RotinasBancoTest, CashSafeBankAndComplementaryTitles)
{
    // Zero stands for an absent sale, customer or card brand and is stored as NULL, whereas
    // DOCUMENTO and PLN_CONTA keep "0".
    GravarMovimentoCaixa(0, 0, 0, "TERM1", 1, M("50"), Currency(), "DINHEIRO", "SIM", "SANGRIA", "DEBITO", "Sangria",
                         0, 9, 0);
    TQueryPtr m = Abrir("SELECT * FROM CAIXA_MOVIMENTO WHERE ID_CAIXA = 9");
    ASSERT_EQ(m->RecordCount(), 1);
    for (const char* ausente : {"ID_VENDA", "ID_CLIENTE", "FORMA_PAGTO", "ID_BANDCARTAO", "NOTAFISCAL"})
        EXPECT_TRUE(m->FieldByName(ausente).IsNull()) << ausente;
    EXPECT_EQ(m->FieldByName("DOCUMENTO").AsString(), "0");
    EXPECT_EQ(m->FieldByName("PLN_CONTA").AsString(), "0");
    EXPECT_EQ(m->FieldByName("CONTACAIXA").AsInteger(), 9);
    EXPECT_EQ(m->FieldByName("VLR_DEBITO").AsCurrency(), Currency(50));
    EXPECT_EQ(m->FieldByName("MES").AsInteger(), QDate::currentDate().month());
    GravarMovimentoCaixa(801, 55, 501, "TERM1", 1, Currency(), M("12.3"), "C-DEBITO", "SIM", "CARTÃO DÉBITO", "CREDITO",
                         "Venda", 3, 9, 2);
    m = Abrir("SELECT * FROM CAIXA_MOVIMENTO WHERE ID_VENDA = 801");
    EXPECT_EQ(m->FieldByName("NOTAFISCAL").AsString(), "55");
    EXPECT_EQ(m->FieldByName("TIPO_MOVIMENTO").AsString(), "CARTÃO DÉBITO");
    EXPECT_EQ(m->FieldByName("ID_BANDCARTAO").AsInteger(), 3);

    GravarAberturaCaixa(1, 0, "TERM1", M("100"));
    TQueryPtr cx = Abrir("SELECT * FROM CAIXA WHERE NOME_TERMINAL = 'TERM1'");
    EXPECT_TRUE(cx->FieldByName("ID_VENDEDOR").IsNull());
    EXPECT_EQ(cx->FieldByName("STATUS").AsString(), "ABERTO");
    EXPECT_EQ(cx->FieldByName("VLR_VENDA_BRUTA").AsCurrency(), Currency());

    GravarMovimentoCofre("NAO", "9", "CREDITO", Currency(), M("50"), "Sangria", "DINHEIRO", "TERM1", 1, 1);
    // Register 9 also exists in company 2, so confirming or deleting by register number alone
    // would reach another company's row.
    Exec("INSERT INTO COFRE_MOVIMENTO (ID_EMPRESA, ID_CAIXA, CONFERIDO) VALUES (2, 9, 'NAO')");
    // Register 0 matches nothing and must not be taken as all registers.
    ConferirMovimentosCofre(0, "SIM");
    EXPECT_EQ(Abrir("SELECT COUNT(*) FROM COFRE_MOVIMENTO WHERE CONFERIDO = 'SIM'")->Fields(0).AsInteger(), 0);
    ConferirMovimentosCofre(9, "SIM");
    EXPECT_EQ(Abrir("SELECT COUNT(*) FROM COFRE_MOVIMENTO WHERE CONFERIDO = 'SIM' AND ID_EMPRESA = 1")->Fields(0).AsInteger(), 1);
    EXPECT_EQ(Abrir("SELECT COUNT(*) FROM COFRE_MOVIMENTO WHERE CONFERIDO = 'NAO' AND ID_EMPRESA = 2")->Fields(0).AsInteger(), 1);
    Exec("INSERT INTO COFRE_MOVIMENTO (ID_EMPRESA, ID_CAIXA, CONFERIDO) VALUES (1, 9, 'NAO')");
    // Register 9 has three rows by now: confirmed and unconfirmed in company 1, unconfirmed in
    // company 2. Only the second is deleted, so two remain and one of them is company 1's.
    ExcluirMovimentosCofreCaixa(9, 1); // the unconferred row of company 1 only
    EXPECT_EQ(Abrir("SELECT COUNT(*) FROM COFRE_MOVIMENTO WHERE ID_CAIXA = 9")->Fields(0).AsInteger(), 2);
    EXPECT_EQ(Abrir("SELECT COUNT(*) FROM COFRE_MOVIMENTO WHERE ID_CAIXA = 9 AND ID_EMPRESA = 1")->Fields(0).AsInteger(), 1);

    GravarMovimentoContaCorrente("SIM", 31, "CREDITO", Currency(), M("20"), "PIX", "V801", "TERM1", 4, 1);
    EXPECT_EQ(Abrir("SELECT PLN_CONTA FROM CONTA_CORRENTE_MOVIMENTO WHERE CTA_CORRENTE = 4")->Fields(0).AsString(), "31");

    const QDate d(2024, 6, 1);
    // "D" creates the complementary title and "E" removes it. The document gets the suffix "-(P)",
    // so the removal has to build the same text to find the row.
    LancarParcelaComplementarReceber(501, 0, "55", d, d.addDays(30), "123", M("9.9"), "1.1", 2, "D");
    TQueryPtr r = Abrir("SELECT * FROM FIN_CTARECEBER WHERE DOCUMENTO = '123-(P)'");
    ASSERT_EQ(r->RecordCount(), 1);
    EXPECT_EQ(r->FieldByName("HISTORICO").AsString(), "(PARCELA COMPLEMENTAR) 123");
    EXPECT_EQ(r->FieldByName("COMPLEMENTAR").AsString(), "S");
    EXPECT_EQ(r->FieldByName("EMPRESA").AsInteger(), 1);
    EXPECT_TRUE(r->FieldByName("VENDEDOR").IsNull());
    LancarParcelaComplementarReceber(501, 0, "55", d, d.addDays(30), "123", M("9.9"), "1.1", 2, "E");
    EXPECT_TRUE(Abrir("SELECT * FROM FIN_CTARECEBER WHERE DOCUMENTO = '123-(P)'")->IsEmpty());

    // Unlike the receivable, the payable keeps its document as given and is marked 'SIM', not 'S';
    // queries on the two tables cannot share that value.
    LancarParcelaComplementarPagar(3, "55", "P-1", d, d, M("5"), "2.1", 1, "Complemento", "D");
    // A removal under company 2 must leave company 1's title in place, which the read after the
    // switch back confirms.
    Sistema->SetEmpresa(2);
    LancarParcelaComplementarPagar(3, "55", "P-1", d, d, M("5"), "2.1", 1, "Complemento", "E"); // other company
    Sistema->SetEmpresa(1);
    EXPECT_EQ(Abrir("SELECT COMPLEMENTAR FROM FIN_CTAPAGAR WHERE DOCUMENTO = 'P-1'")->Fields(0).AsString(), "SIM");
    LancarParcelaComplementarPagar(3, "55", "P-1", d, d, M("5"), "2.1", 1, "Complemento", "E");
    EXPECT_TRUE(Abrir("SELECT * FROM FIN_CTAPAGAR WHERE DOCUMENTO = 'P-1'")->IsEmpty());

    Exec("INSERT INTO FIN_CTARECEBER (EMPRESA, IDVENDA, ESPECIE, VALOR) VALUES (1, 801, 'PRAZO', 30)");
    Exec("INSERT INTO FIN_CTARECEBER (EMPRESA, IDVENDA, ESPECIE, VALOR) VALUES (1, 801, 'PRAZO', 12.5)");
    // 30 + 12.5, added over both rows of that kind; a kind with no rows, or sale 0, gives zero.
    EXPECT_EQ(SomarRecebimentosVenda(801, "PRAZO"), M("42.5"));
    EXPECT_EQ(SomarRecebimentosVenda(801, "CHEQUE"), Currency());
    EXPECT_EQ(SomarRecebimentosVenda(0, "PRAZO"), Currency());
    ExcluirContasReceberVenda(801);
    EXPECT_EQ(SomarRecebimentosVenda(801, "PRAZO"), Currency());
}

TEST_F(RotinasBancoTest, RegisterLookups)
{
    // The lower-case 's' is there to show that only the full 'SIM' blocks a customer. A CFOP of 0
    // means the customer has none of its own.
    Exec("INSERT INTO CAD_CLIENTES (CODIGO, NOME, END_UF, BLOQUEADO, CFOP) VALUES (511, 'Fora', 'SP', 's', 0)");
    Exec("INSERT INTO CAD_CLIENTES (CODIGO, NOME, END_UF, BLOQUEADO, CFOP) VALUES (512, 'Dentro', 'PR', 'SIM', 0)");
    Exec("INSERT INTO CAD_CLIENTES (CODIGO, NOME, END_UF, BLOQUEADO, CFOP) VALUES (513, 'Proprio', 'SP', 'NAO', 5949)");
    // Without a known customer the sale counts as inside the state.
    EXPECT_TRUE(ClienteMesmaUF(0));
    EXPECT_TRUE(ClienteMesmaUF(99999));
    EXPECT_FALSE(ClienteMesmaUF(511));
    EXPECT_TRUE(ClienteMesmaUF(512));
    EXPECT_FALSE(ClienteBloqueado(511));
    EXPECT_TRUE(ClienteBloqueado(512));
    EXPECT_FALSE(ClienteBloqueado(513));
    // An unknown customer gives 0. A known one gives its own CFOP if set (5949), otherwise the
    // company's default by state: 6102 for SP, 5102 for PR, the company being in PR.
    EXPECT_EQ(BuscarCFOPCliente(99999), 0);
    EXPECT_EQ(BuscarCFOPCliente(511), 6102);
    EXPECT_EQ(BuscarCFOPCliente(512), 5102);
    EXPECT_EQ(BuscarCFOPCliente(513), 5949);
    // Customer 511 is outside the state, so the product's 6108 applies. The unknown customer
    // counts as inside, where product 1 has 0.
    EXPECT_EQ(BuscarCFOPProduto(511, 1), 6108);
    EXPECT_EQ(BuscarCFOPProduto(99999, 1), 0);
    EXPECT_EQ(BuscarCampoCliente(512, "NOME"), "Dentro");
    EXPECT_EQ(BuscarCampoClienteMaiusculo(512, "NOME"), "DENTRO");
    // A misspelt column raises an error instead of looking like an empty field.
    EXPECT_THROW(BuscarCampoCliente(512, "NAO_EXISTE"), EDatabaseError);

    // The reference is trimmed and matched without regard to case.
    EXPECT_EQ(BuscarCodigoProduto(" ref1 "), 1); // the current company's product
    EXPECT_EQ(BuscarValorProduto("REF1", "PRC_VENDA"), Currency(10));
    EXPECT_EQ(BuscarValorProduto("2", "PRC_VENDA"), Currency(100)); // no such reference: by code
    EXPECT_EQ(BuscarValorProduto("XYZ", "PRC_VENDA"), Currency());
    EXPECT_EQ(BuscarCampoProduto("REF2", "DESCRICAO"), "Suco");
    EXPECT_EQ(BuscarDescricaoProduto("ref2"), "Suco");
    EXPECT_EQ(BuscarPrecoVendaProduto("REF1"), Currency(10));
    EXPECT_TRUE(ExisteProdutoReferencia("ref3"));
    EXPECT_FALSE(ExisteProdutoReferencia("REF9"));
    EXPECT_TRUE(ProdutoSemNCM("REF1")); // CAD_NCM holds no row for its NCM
    EXPECT_FALSE(ProdutoSemNCM("REF9"));

    GravarFotoProduto(1, "/fotos/a.jpg");
    // The second call replaces the path, so a product keeps a single photo row.
    GravarFotoProduto(1, "/fotos/b.jpg");
    TQueryPtr f = Abrir("SELECT FOTO_PATH FROM CAD_PRODUTOS_FOTOS WHERE CODIGO = 1");
    ASSERT_EQ(f->RecordCount(), 1);
    EXPECT_EQ(f->Fields(0).AsString(), "/fotos/b.jpg");

    // The 80 letters are longer than what the lookup returns: the description comes back cut to 60
    // and in upper case.
    Exec("INSERT INTO CAD_CFOP (CODIGO, DESCRICAO, DETALHE) VALUES (9999, :D, 'det')",
         {{"D", QString(80, 'a')}});
    EXPECT_EQ(BuscarDescricaoCFOP(9999), QString(60, 'A'));
    EXPECT_EQ(BuscarDetalheCFOP(9999), "DET");

    EXPECT_EQ(BuscarUltimaCompraItem(""), nullptr);
    EXPECT_EQ(BuscarUltimaCompraItem("1"), nullptr);
    // Purchases are matched by the manufacturer's code, and F-1 belongs to product 1. The values
    // are per unit: 7.2 / 4 = 1.8 and 2 / 4 = 0.5.
    Exec("INSERT INTO COMPRAS_ITENS (CODIGO, PRODUTO, DATAENTRADA, QUANTIDADE, ICMS, ICMS_VALOR, VICMSSTRET) "
         "VALUES (77, 'F-1', '2024-01-10', 4, 18, 7.2, 2)");
    auto compra = BuscarUltimaCompraItem("1");
    ASSERT_NE(compra, nullptr);
    EXPECT_EQ(compra->ID, 77);
    EXPECT_EQ(compra->VICMS, M("1.8"));
    EXPECT_EQ(compra->VICMSSTRet, M("0.5"));
    // The later entry date makes this the last purchase even though its quantity is 0, so the
    // per-unit division has to be skipped.
    Exec("INSERT INTO COMPRAS_ITENS (CODIGO, PRODUTO, DATAENTRADA, QUANTIDADE, ICMS_VALOR) VALUES (78, 'F-1', '2024-02-10', 0, 5)");
    compra = BuscarUltimaCompraItem("1");
    ASSERT_NE(compra, nullptr);
    EXPECT_EQ(compra->ID, 78);
    EXPECT_EQ(compra->VICMS, Currency()); // zero quantity: no per-unit value
}

} // namespace
