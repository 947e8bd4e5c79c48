/*
 * Checks, on a few rows inserted by plain SQL, what the schema's procedures and views do to stock,
 * titles, cash and bank movements and reports. SetUp builds one database per mode on first use and
 * keeps its connection in a static slot, so the tests of a mode share a database and find the rows
 * earlier tests left. They therefore work mostly on keys just inserted, on counts taken beforehand
 * or on dates of their own. SQL goes through Exec, with Valor, Numero and Inserir layered on it to
 * read one value; a test that expects a refusal runs its own query instead.
 */
#include <QDate>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <gtest/gtest.h>

#include "FirebirdDatabase.h"
#include "SqlScript.h"
#include "support/TempDatabase.h"
#include "support/TestEnv.h"

// Effects of the stored procedures of the base schema on small fixtures.
namespace {

// Run once on an embedded database and once through a Firebird server (skipped
// when no server answers).
class Procedimentos : public ::testing::TestWithParam<bool>
{
protected:
    // Builds the database of the current mode the first time a test needs it; later tests only
    // switch the pointer. The slot is filled last, after Open, so a setup that ends early leaves
    // it null and the next test of that mode tries again.
    void SetUp() override
    {
        // The bool doubles as the index into s_conexoes: false is slot 0 (embedded), true is slot
        // 1 (server).
        const bool servidor = GetParam();
        if (!s_conexoes[servidor]) {
            QString host, senha;
            // The short circuit keeps the embedded mode from probing for a server. In server mode
            // the probe also receives the addresses of host and senha, which the creation and the
            // connection below use. GTEST_SKIP returns from SetUp and gtest then leaves the test
            // body out, so no test runs with the wrong connection.
            if (servidor && !caravo::test::ServidorFirebirdDisponivel(&host, &senha))
                GTEST_SKIP() << "sem servidor Firebird em 127.0.0.1:3050";
            const QString arquivo = caravo::test::NovaPastaTemporaria(QStringLiteral("proc")) + QStringLiteral("/caravo.fdb");
            // The file has to exist before the connection opens it, and both must get the same
            // path, host and password. Port 3050 is written as a number here, as text in
            // Params.Port and again in the skip message, so the three change together.
            CriarBancoCaravo(arquivo, host, servidor ? 3050 : 0, QStringLiteral("SYSDBA"), senha);
            auto* c = new TCrvConexao;
            c->Params.Server = host;
            c->Params.Port = servidor ? QStringLiteral("3050") : QString();
            c->Params.Password = senha;
            c->Params.Database = arquivo;
            c->Open();
            s_conexoes[servidor] = c;
        }
        // Needed for every test, not just the first: gtest runs each TEST_P with both parameters
        // before the next one, so the modes alternate and the pointer must follow.
        s_conexao = s_conexoes[servidor];
    }
    static void TearDownTestSuite()
    {
        // The loop variable is a reference to the pointer, so setting it to null clears the slot
        // itself. A mode that was skipped throughout has a null slot, hence the check before
        // Close; delete accepts null.
        for (TCrvConexao*& c : s_conexoes) {
            if (c)
                c->Close();
            delete c;
            c = nullptr;
        }
        // This pointer owns nothing and would otherwise still point at a deleted connection.
        s_conexao = nullptr;
    }

    // Prepares, binds the values to the ? markers in order and runs the statement on the current
    // connection. A failure is reported with the SQL and the driver's text but does not stop the
    // test, because EXPECT is not fatal. The query comes back before its first row, so callers
    // must call next() before reading.
    static QSqlQuery Exec(const QString& sql, const QVariantList& valores = {})
    {
        QSqlQuery q(s_conexao->Database());
        EXPECT_TRUE(q.prepare(sql)) << sql.toStdString() << " " << q.lastError().text().toStdString();
        for (const QVariant& v : valores)
            q.addBindValue(v);
        EXPECT_TRUE(q.exec()) << sql.toStdString() << " " << q.lastError().text().toStdString();
        return q;
    }
    // Gives the first column of the first row. Without a row the result is an invalid QVariant,
    // which converts to 0, 0.0 or an empty string, so a check against zero does not by itself show
    // that a row was found.
    static QVariant Valor(const QString& sql, const QVariantList& valores = {})
    {
        QSqlQuery q = Exec(sql, valores);
        return q.next() ? q.value(0) : QVariant();
    }
    static double Numero(const QString& sql, const QVariantList& valores = {})
    {
        return Valor(sql, valores).toDouble();
    }
    // Appends RETURNING CODIGO to get the generated key in the same statement, so it suits only an
    // INSERT without its own RETURNING into a table that has that column. CAIXA is keyed by ID,
    // which is why its inserts go through Valor.
    static int Inserir(const QString& sql, const QVariantList& valores = {})
    {
        return Valor(sql + QStringLiteral(" RETURNING CODIGO"), valores).toInt();
    }

    // Connection of the running test, borrowed from s_conexoes.
    static inline TCrvConexao* s_conexao = nullptr;
    // Owns the connections. They are static because gtest creates a new fixture object for each
    // test, and a plain member would mean building the database every time.
    static inline TCrvConexao* s_conexoes[2] = {nullptr, nullptr};
};

// Follows one sale through closing and cancelling. Stock starts at 10, closing takes 3 + 2 and
// leaves 5, cancelling brings back 10. The procedure's result is 1 when the call took effect and 0
// when it found nothing to do.
TEST_P(Procedimentos, NotaFechadaBaixaEstoqueUmaVezECanceladaDevolve)
{
    const int prod = Inserir(QStringLiteral("INSERT INTO CAD_PRODUTOS (EMPRESA, DESCRICAO, ESTOQUESALDO) VALUES (1, 'CANETA', 10)"));
    const int venda = Inserir(QStringLiteral("INSERT INTO VENDAS (EMPRESA, OPERACAO, STATUS) VALUES (1, 'SAIDA', 'NAO')"));
    // The two active items differ in STATUS on purpose, NULL here and an empty string in the next
    // one. Both must count: in SQL a bare STATUS <> 'C' is not true for NULL, so such a filter
    // would drop this item and leave the stock at 8 instead of 5.
    Exec(QStringLiteral("INSERT INTO VENDAS_ITENS (CODIGO, ITEM, ID_PRODUTO, QUANTIDADE, STATUS) VALUES (?, 1, ?, 3, NULL)"), {venda, prod});
    Exec(QStringLiteral("INSERT INTO VENDAS_ITENS (CODIGO, ITEM, ID_PRODUTO, QUANTIDADE, STATUS) VALUES (?, 2, ?, 2, '')"), {venda, prod});
    // a cancelled item does not move stock
    Exec(QStringLiteral("INSERT INTO VENDAS_ITENS (CODIGO, ITEM, ID_PRODUTO, QUANTIDADE, STATUS) VALUES (?, 3, ?, 100, 'C')"), {venda, prod});
    // One open and one settled receivable of the same sale, plus an open card entry, to show which
    // of them a cancellation removes.
    Exec(QStringLiteral("INSERT INTO FIN_CTARECEBER (EMPRESA, IDVENDA, VALOR, QUITADO) VALUES (1, ?, 50, 'NAO')"), {venda});
    Exec(QStringLiteral("INSERT INTO FIN_CTARECEBER (EMPRESA, IDVENDA, VALOR, QUITADO) VALUES (1, ?, 50, 'SIM')"), {venda});
    Exec(QStringLiteral("INSERT INTO FIN_CARTAO (EMPRESA, IDVENDA, VALOR, QUITADO) VALUES (1, ?, 20, 'NAO')"), {venda});

    const QString estoque = QStringLiteral("SELECT ESTOQUESALDO FROM CAD_PRODUTOS WHERE CODIGO = ?");
    const QString proc = QStringLiteral("EXECUTE PROCEDURE SPNFE_PROCESSAR(?, ?, ?)");
    EXPECT_EQ(Valor(proc, {1, venda, QStringLiteral("FECHAR")}).toInt(), 1);
    EXPECT_DOUBLE_EQ(Numero(estoque, {prod}), 5.0);
    EXPECT_EQ(Valor(QStringLiteral("SELECT STATUS FROM VENDAS WHERE CODIGO = ?"), {venda}).toString(), QStringLiteral("SIM"));
    // closing again changes nothing
    EXPECT_EQ(Valor(proc, {1, venda, QStringLiteral("FECHAR")}).toInt(), 0);
    EXPECT_DOUBLE_EQ(Numero(estoque, {prod}), 5.0);
    // another company's call does not touch the note
    EXPECT_EQ(Valor(proc, {2, venda, QStringLiteral("CANCELAR")}).toInt(), 0);
    EXPECT_DOUBLE_EQ(Numero(estoque, {prod}), 5.0);

    EXPECT_EQ(Valor(proc, {1, venda, QStringLiteral("CANCELAR")}).toInt(), 1);
    EXPECT_DOUBLE_EQ(Numero(estoque, {prod}), 10.0);
    // The settled receivable survives the cancellation; the open one and the open card entry are
    // gone.
    EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM FIN_CTARECEBER WHERE IDVENDA = ?"), {venda}).toInt(), 1);
    EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM FIN_CARTAO WHERE IDVENDA = ?"), {venda}).toInt(), 0);
    EXPECT_EQ(Valor(proc, {1, venda, QStringLiteral("CANCELAR")}).toInt(), 0);
    // A second cancellation that returned the items again would give 15.
    EXPECT_DOUBLE_EQ(Numero(estoque, {prod}), 10.0);
}

// The opposite direction: closing an incoming note adds its quantity and cancelling takes it away
// again.
TEST_P(Procedimentos, NotaDeEntradaSomaAoEstoque)
{
    // ESTOQUESALDO is left out, and 4 is still expected after closing. An unset balance must
    // therefore act as zero, since NULL + 4 is NULL in SQL and would be read here as 0.
    const int prod = Inserir(QStringLiteral("INSERT INTO CAD_PRODUTOS (EMPRESA, DESCRICAO) VALUES (1, 'PAPEL')"));
    const int venda = Inserir(QStringLiteral("INSERT INTO VENDAS (EMPRESA, OPERACAO) VALUES (1, 'ENTRADA')"));
    Exec(QStringLiteral("INSERT INTO VENDAS_ITENS (CODIGO, ITEM, ID_PRODUTO, QUANTIDADE) VALUES (?, 1, ?, 4)"), {venda, prod});
    Exec(QStringLiteral("EXECUTE PROCEDURE SPNFE_PROCESSAR(1, ?, 'FECHAR')"), {venda});
    EXPECT_DOUBLE_EQ(Numero(QStringLiteral("SELECT ESTOQUESALDO FROM CAD_PRODUTOS WHERE CODIGO = ?"), {prod}), 4.0);
    // the cancellation screen marks the note cancelled before the procedure runs
    Exec(QStringLiteral("UPDATE VENDAS SET OPERACAO = 'CANCELADA' WHERE CODIGO = ?"), {venda});
    // OPERACAO no longer says ENTRADA at this point, so the procedure cannot learn the direction
    // from it. Treating the note as a sale would add the 4 again and give 8 instead of 0.
    Exec(QStringLiteral("EXECUTE PROCEDURE SPNFE_PROCESSAR(1, ?, 'CANCELAR')"), {venda});
    EXPECT_DOUBLE_EQ(Numero(QStringLiteral("SELECT ESTOQUESALDO FROM CAD_PRODUTOS WHERE CODIGO = ?"), {prod}), 0.0);
}

// Item A is 3 x 10 = 30 with a discount of 10 percent, so 3 off and 27 to pay. Item B has a NULL
// discount, which must count as none: 1 x 2.50 = 2.50. The order then totals 29.50 for 4 pieces.
TEST_P(Procedimentos, PedidoRecalculaItensETotais)
{
    // The order has no customer but is still expected in VIEW_PEDIDOSVENDAS below, so the view
    // must not drop orders whose customer is missing.
    const int ped = Inserir(QStringLiteral("INSERT INTO PEDIDOS (EMPRESA, CLIENTE) VALUES (1, NULL)"));
    Exec(QStringLiteral("INSERT INTO PEDIDOS_ITENS (CODIGO, EMPRESA, REFERENCIA, QTDE, VLR_UNIT, DESCONTO) VALUES (?, 1, 'A', 3, 10, 10)"), {ped});
    Exec(QStringLiteral("INSERT INTO PEDIDOS_ITENS (CODIGO, EMPRESA, REFERENCIA, QTDE, VLR_UNIT, DESCONTO) VALUES (?, 1, 'B', 1, 2.50, NULL)"), {ped});
    Exec(QStringLiteral("EXECUTE PROCEDURE SPPEDIDOS_CALCULA(1, ?)"), {ped});
    EXPECT_DOUBLE_EQ(Numero(QStringLiteral("SELECT VLR_DESCONTO FROM PEDIDOS_ITENS WHERE CODIGO = ? AND REFERENCIA = 'A'"), {ped}), 3.0);
    EXPECT_DOUBLE_EQ(Numero(QStringLiteral("SELECT VLR_TOTAL FROM PEDIDOS_ITENS WHERE CODIGO = ? AND REFERENCIA = 'A'"), {ped}), 27.0);
    EXPECT_DOUBLE_EQ(Numero(QStringLiteral("SELECT VLR_TOTAL FROM PEDIDOS_ITENS WHERE CODIGO = ? AND REFERENCIA = 'B'"), {ped}), 2.5);
    EXPECT_DOUBLE_EQ(Numero(QStringLiteral("SELECT VLR_TOTAL FROM VIEW_PEDIDOSVENDAS WHERE CODIGO = ?"), {ped}), 29.5);
    EXPECT_EQ(Valor(QStringLiteral("SELECT QTDE_TOTAL FROM VIEW_PEDIDOSVENDAS WHERE CODIGO = ?"), {ped}).toInt(), 4);
    // the order list writes the situation through its view
    Exec(QStringLiteral("UPDATE VIEW_PEDIDOSVENDAS SET SITUACAO = 'CANCELADO' WHERE CODIGO = ?"), {ped});
    // Read from the table, not from the view, to show that the update went through to it.
    EXPECT_EQ(Valor(QStringLiteral("SELECT SITUACAO FROM PEDIDOS WHERE CODIGO = ?"), {ped}).toString(), QStringLiteral("CANCELADO"));
}

// One destination for the settlement: nome labels failures through SCOPED_TRACE, caixaBanco is
// passed to the procedure and also selects which movement table is checked.
struct CasoBaixa
{
    const char* nome;
    int caixaBanco; // 0 cash register, 1 bank account
};

// Settles and reverses a title once against the cash register and once against the bank account,
// calling each step twice. Every pair of calls may leave just one movement, so a repeated click or
// retry must not move the money again.
TEST_P(Procedimentos, TituloAReceberBaixaEEstornaComUmLancamentoCada)
{
    const int caixa = Valor(QStringLiteral("INSERT INTO CAIXA (EMPRESA, STATUS) VALUES (1, 'ABERTO') RETURNING ID")).toInt();
    const int conta = Inserir(QStringLiteral("INSERT INTO CONTA_CORRENTE (EMPRESA, BANCO) VALUES (1, '001')"));
    for (const CasoBaixa caso : {CasoBaixa{"caixa", 0}, CasoBaixa{"banco", 1}}) {
        SCOPED_TRACE(caso.nome);
        const int titulo = Inserir(QStringLiteral("INSERT INTO FIN_CTARECEBER (EMPRESA, CLIENTE, DOCUMENTO, VALOR, VALOR_PAGO, CONTA_CREDITO) "
                                                  "VALUES (1, 5, 'DOC-1', 100, 80, ?)"), {conta});
        // The balance is not part of the INSERT; the schema has to supply it as 100 - 80 = 20.
        EXPECT_DOUBLE_EQ(Numero(QStringLiteral("SELECT VALOR_SALDO FROM FIN_CTARECEBER WHERE CODIGO = ?"), {titulo}), 20.0);
        // Both queries return the count and the net of credits minus debits, in that order, so the
        // code below can read either one the same way. COALESCE covers an account without
        // movements, where SUM gives NULL.
        const QString movCaixa = QStringLiteral("SELECT COUNT(*), COALESCE(SUM(VLR_CREDITO - VLR_DEBITO), 0) FROM CAIXA_MOVIMENTO WHERE ID_CAIXA = ?");
        const QString movBanco = QStringLiteral("SELECT COUNT(*), COALESCE(SUM(VLR_CREDITO - VLR_DEBITO), 0) FROM CONTA_CORRENTE_MOVIMENTO WHERE CTA_CORRENTE = ?");
        const QString mov = caso.caixaBanco == 0 ? movCaixa : movBanco;
        const int id = caso.caixaBanco == 0 ? caixa : conta;
        // Count and net before the settlement; the later checks are relative to them and do not
        // depend on the account being empty.
        QSqlQuery antes = Exec(mov, {id});
        antes.next();
        const int n0 = antes.value(0).toInt();
        const double s0 = antes.value(1).toDouble();

        // The markers are, in order, title, command, cash register and destination. The fixed 5
        // matches the CLIENTE of the title inserted above.
        const QString proc = QStringLiteral("EXECUTE PROCEDURE SPFIN_CTARECEBER_BAIXAR(1, ?, 5, ?, ?, ?, 'PDV01', 1, 'RECEBIMENTO')");
        for (int vez = 0; vez < 2; ++vez) // a second settlement changes nothing
            Exec(proc, {titulo, QStringLiteral("BAIXAR"), caixa, caso.caixaBanco});
        EXPECT_EQ(Valor(QStringLiteral("SELECT QUITADO FROM FIN_CTARECEBER WHERE CODIGO = ?"), {titulo}).toString(), QStringLiteral("SIM"));
        // The settled title shows no balance, although only 80 of its 100 were paid.
        EXPECT_DOUBLE_EQ(Numero(QStringLiteral("SELECT VALOR_SALDO FROM FIN_CTARECEBER WHERE CODIGO = ?"), {titulo}), 0.0);
        QSqlQuery depois = Exec(mov, {id});
        depois.next();
        EXPECT_EQ(depois.value(0).toInt(), n0 + 1);
        // The movement carries the amount paid, 80, and not the face value of 100.
        EXPECT_DOUBLE_EQ(depois.value(1).toDouble(), s0 + 80.0);

        for (int vez = 0; vez < 2; ++vez)
            Exec(proc, {titulo, QStringLiteral("ESTORNAR"), caixa, caso.caixaBanco});
        EXPECT_EQ(Valor(QStringLiteral("SELECT QUITADO FROM FIN_CTARECEBER WHERE CODIGO = ?"), {titulo}).toString(), QStringLiteral("NAO"));
        QSqlQuery estorno = Exec(mov, {id});
        estorno.next();
        // A reversal does not delete the settlement's movement but adds an opposite one: two rows
        // more than at the start, with the net back at s0.
        EXPECT_EQ(estorno.value(0).toInt(), n0 + 2);
        EXPECT_DOUBLE_EQ(estorno.value(1).toDouble(), s0);
    }
}

// The payable side: settling debits the account by 250, and reversing adds a credit of 250, so two
// rows remain with a net of 0.
TEST_P(Procedimentos, ContaAPagarBaixadaSaiDoBancoEEstornoDevolve)
{
    const int conta = Inserir(QStringLiteral("INSERT INTO CONTA_CORRENTE (EMPRESA, BANCO) VALUES (1, '237')"));
    const int pagar = Inserir(QStringLiteral("INSERT INTO FIN_CTAPAGAR (EMPRESA, FORNECEDOR, DOCUMENTO, VALOR, VALOR_PAGO, CONTA_CREDITO, ID_PLANO_CONTA) "
                                             "VALUES (1, 3, 'NF-9', 250, 250, ?, 229)"), {conta});
    const QString proc = QStringLiteral("EXECUTE PROCEDURE SPCTAPAGAR_MOVTO(?, 3, ?, 1, 0, 1, 1, 'PDV01', 'TITULO A PAGAR')");
    Exec(proc, {pagar, QStringLiteral("BAIXAR")});
    EXPECT_EQ(Valor(QStringLiteral("SELECT QUITADO FROM FIN_CTAPAGAR WHERE CODIGO = ?"), {pagar}).toString(), QStringLiteral("SIM"));
    EXPECT_DOUBLE_EQ(Numero(QStringLiteral("SELECT SUM(VLR_DEBITO) FROM CONTA_CORRENTE_MOVIMENTO WHERE CTA_CORRENTE = ?"), {conta}), 250.0);
    // The movement takes over the account code of the title, ID_PLANO_CONTA 229. It is compared as
    // text because PLN_CONTA also holds codes such as 1.01.
    EXPECT_EQ(Valor(QStringLiteral("SELECT PLN_CONTA FROM CONTA_CORRENTE_MOVIMENTO WHERE CTA_CORRENTE = ?"), {conta}).toString(), QStringLiteral("229"));
    Exec(proc, {pagar, QStringLiteral("ESTORNAR")});
    EXPECT_EQ(Valor(QStringLiteral("SELECT QUITADO FROM FIN_CTAPAGAR WHERE CODIGO = ?"), {pagar}).toString(), QStringLiteral("NAO"));
    EXPECT_DOUBLE_EQ(Numero(QStringLiteral("SELECT SUM(VLR_CREDITO - VLR_DEBITO) FROM CONTA_CORRENTE_MOVIMENTO WHERE CTA_CORRENTE = ?"), {conta}), 0.0);
    EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM CONTA_CORRENTE_MOVIMENTO WHERE CTA_CORRENTE = ?"), {conta}).toInt(), 2);
}

TEST_P(Procedimentos, BaixaSemDestinoNaoGravaNada)
{
    // without an open cash register the settlement is refused and the title stays open
    const int titulo = Inserir(QStringLiteral("INSERT INTO FIN_CTARECEBER (EMPRESA, VALOR, VALOR_PAGO) VALUES (1, 10, 10)"));
    // Counts the whole table, since a stray movement might carry no register to filter by; rows
    // from other tests are included, so only the difference means anything.
    const int antes = Valor(QStringLiteral("SELECT COUNT(*) FROM CAIXA_MOVIMENTO")).toInt();
    // Exec would record the expected error as a failure, so the query is run by hand.
    QSqlQuery q(s_conexao->Database());
    // Preparing must succeed, or the exec below would fail for an unrelated reason and look like
    // the refusal.
    ASSERT_TRUE(q.prepare(QStringLiteral("EXECUTE PROCEDURE SPFIN_CTARECEBER_BAIXAR(1, ?, 0, 'BAIXAR', NULL, 0, 'PDV01', 1, 'X')")));
    q.addBindValue(titulo);
    EXPECT_FALSE(q.exec());
    // Ties the failure to this refusal rather than to any other SQL error; the accented letter
    // also has to arrive correctly decoded.
    EXPECT_TRUE(q.lastError().databaseText().contains(QStringLiteral("Caixa não informado")));
    EXPECT_EQ(Valor(QStringLiteral("SELECT QUITADO FROM FIN_CTARECEBER WHERE CODIGO = ?"), {titulo}).toString(), QStringLiteral("NAO"));
    EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM CAIXA_MOVIMENTO")).toInt(), antes);
}

// A card sale of 100 with a fee of 3.50 reaches the bank as 96.50. The text passed to the call
// becomes the movement's HISTORICO, accent included.
TEST_P(Procedimentos, CartaoBaixadoCreditaOLiquidoNoBanco)
{
    const int conta = Inserir(QStringLiteral("INSERT INTO CONTA_CORRENTE (EMPRESA, BANCO) VALUES (1, '341')"));
    const int cartao = Inserir(QStringLiteral("INSERT INTO FIN_CARTAO (EMPRESA, ESPECIE, DOCUMENTO, VALOR, DESPESAS_CARTAO_VALOR, VALOR_PAGO, BANCO_CAIXA, QUITADO) "
                                              "VALUES (1, 'CARTAO CREDITO', 'NSU1', 100, 3.5, 96.5, ?, 'NAO')"), {conta});
    const QString proc = QStringLiteral("EXECUTE PROCEDURE SPFIN_CARTAO_BAIXAR(1, 0, ?, 0, 1, 'PDV01', ?, NULL, NULL, ?, NULL, 1)");
    Exec(proc, {cartao, QStringLiteral("BAIXAR"), QStringLiteral("RECEBIMENTO VENDA CRTÃO")});
    EXPECT_EQ(Valor(QStringLiteral("SELECT QUITADO FROM VIEW_FIN_CARTAO WHERE CODIGO = ?"), {cartao}).toString(), QStringLiteral("SIM"));
    EXPECT_DOUBLE_EQ(Numero(QStringLiteral("SELECT SUM(VLR_CREDITO) FROM CONTA_CORRENTE_MOVIMENTO WHERE CTA_CORRENTE = ?"), {conta}), 96.5);
    // Must be read before the reversal: afterwards the account has two movements and the first row
    // would no longer be certain.
    EXPECT_EQ(Valor(QStringLiteral("SELECT HISTORICO FROM CONTA_CORRENTE_MOVIMENTO WHERE CTA_CORRENTE = ?"), {conta}).toString(),
              QStringLiteral("RECEBIMENTO VENDA CRTÃO"));
    Exec(proc, {cartao, QStringLiteral("ESTORNAR"), QStringLiteral("ESTORNAR RECEBIMENTO VENDA CRTÃO")});
    EXPECT_EQ(Valor(QStringLiteral("SELECT QUITADO FROM FIN_CARTAO WHERE CODIGO = ?"), {cartao}).toString(), QStringLiteral("NAO"));
    EXPECT_DOUBLE_EQ(Numero(QStringLiteral("SELECT SUM(VLR_CREDITO - VLR_DEBITO) FROM CONTA_CORRENTE_MOVIMENTO WHERE CTA_CORRENTE = ?"), {conta}), 0.0);
    EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM CONTA_CORRENTE_MOVIMENTO WHERE CTA_CORRENTE = ?"), {conta}).toInt(), 2);
}

// The statement from March 1 leaves out A but starts from its 100: B gives 150, C takes 30 and
// leaves 120, D takes 5.25 and leaves 114.75. B falls on the start date itself, so that day is
// included.
TEST_P(Procedimentos, ExtratoBancarioEmOrdemComSaldoCorrente)
{
    const int conta = Inserir(QStringLiteral("INSERT INTO CONTA_CORRENTE (EMPRESA, BANCO) VALUES (1, '104')"));
    const QString ins = QStringLiteral("INSERT INTO CONTA_CORRENTE_MOVIMENTO (EMPRESA, CTA_CORRENTE, DATA, VLR_CREDITO, VLR_DEBITO, DOCUMENTO) "
                                       "VALUES (1, ?, ?, ?, ?, ?)");
    // inserted out of date order on purpose
    Exec(ins, {conta, QDate(2026, 3, 10), 0.0, 30.0, QStringLiteral("C")});
    Exec(ins, {conta, QDate(2026, 2, 1), 100.0, 0.0, QStringLiteral("A")});
    Exec(ins, {conta, QDate(2026, 3, 1), 50.0, 0.0, QStringLiteral("B")});
    Exec(ins, {conta, QDate(2026, 3, 20), 0.0, 5.25, QStringLiteral("D")});

    QSqlQuery q = Exec(QStringLiteral("SELECT DOCUMENTO, SALDOATUAL FROM SP_MOVIMENTO_BANCO(?, ?)"), {conta, QDate(2026, 3, 1)});
    QStringList docs;
    QList<double> saldos;
    while (q.next()) {
        docs << q.value(0).toString();
        saldos << q.value(1).toDouble();
    }
    // the balance carries the movements before the start date
    EXPECT_EQ(docs, (QStringList{QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")}));
    // Exact comparison works because these values have exact binary forms; amounts such as 0.10
    // would need a tolerance.
    EXPECT_EQ(saldos, (QList<double>{150.0, 120.0, 114.75}));
    // With no movement from the start date on there is no row at all, not even one with the
    // balance brought forward.
    EXPECT_FALSE(Exec(QStringLiteral("SELECT * FROM SP_MOVIMENTO_BANCO(?, ?)"), {conta, QDate(2026, 4, 1)}).next());
}

// Adds up cash and bank movements of July 2025 by report line, as credits minus debits. SP_DRE
// receives only the two dates, so any other movement dated in that month would change the sums;
// the other tests here that give explicit dates use 2026.
TEST_P(Procedimentos, DRESomaContasPorLinhaETotaliza)
{
    const int caixa = Valor(QStringLiteral("INSERT INTO CAIXA (EMPRESA, STATUS) VALUES (1, 'ABERTO') RETURNING ID")).toInt();
    const QString ins = QStringLiteral("INSERT INTO CAIXA_MOVIMENTO (EMPRESA, ID_CAIXA, DATA, PLN_CONTA, VLR_CREDITO, VLR_DEBITO) VALUES (1, ?, ?, ?, ?, ?)");
    const QDate dia(2025, 7, 15);
    Exec(ins, {caixa, dia, QStringLiteral("205"), 1000.0, 0.0});            // sales
    Exec(ins, {caixa, dia, QStringLiteral("212"), 0.0, 100.0});             // cancelled sales
    Exec(ins, {caixa, dia, QStringLiteral("229"), 0.0, 400.0});             // suppliers
    Exec(ins, {caixa, dia, QStringLiteral("1.01"), 50.0, 0.0});             // by structured code
    Exec(ins, {caixa, QDate(2025, 8, 1), QStringLiteral("205"), 999.0, 0.0}); // outside the period
    // A bank movement beside the cash ones, to show that the report reads both tables.
    const int conta = Inserir(QStringLiteral("INSERT INTO CONTA_CORRENTE (EMPRESA, BANCO) VALUES (1, '237')"));
    Exec(QStringLiteral("INSERT INTO CONTA_CORRENTE_MOVIMENTO (EMPRESA, CTA_CORRENTE, DATA, PLN_CONTA, VLR_CREDITO, VLR_DEBITO) "
                        "VALUES (1, ?, ?, '335', 10, 0)"), {conta, dia});    // interest received

    QSqlQuery q = Exec(QStringLiteral("SELECT CODIGO, VALOR FROM SP_DRE(?, ?)"), {QDate(2025, 7, 1), QDate(2025, 7, 31)});
    // Keyed by CODIGO, so the order of the rows does not matter.
    QMap<int, double> v;
    while (q.next())
        v[q.value(0).toInt()] = q.value(1).toDouble();
    // Has to be fatal: operator[] on a QMap inserts 0.0 for a missing key, which would hide an
    // absent line. Repeated codes would collapse into one entry and also miss the count of 8.
    ASSERT_EQ(v.size(), 8);
    EXPECT_DOUBLE_EQ(v[1], 1050.0);
    EXPECT_DOUBLE_EQ(v[2], -100.0);
    EXPECT_DOUBLE_EQ(v[3], 950.0);
    EXPECT_DOUBLE_EQ(v[4], -400.0);
    EXPECT_DOUBLE_EQ(v[5], 550.0);
    EXPECT_DOUBLE_EQ(v[7], 10.0);
    EXPECT_DOUBLE_EQ(v[8], 560.0);
}

TEST_P(Procedimentos, VisoesMostramNomesEGravamPelasTabelas)
{
    const int usuario = Inserir(QStringLiteral("INSERT INTO CAD_USUARIO (NOME) VALUES ('MARIA')"));
    Exec(QStringLiteral("INSERT INTO CAIXA (EMPRESA, ID_USUARIO, STATUS) VALUES (1, ?, 'ABERTO')"), {usuario});
    EXPECT_EQ(Valor(QStringLiteral("SELECT USER_NOME FROM VIEW_CAIXA WHERE ID_USUARIO = ?"), {usuario}).toString(), QStringLiteral("MARIA"));

    // a complementary receivable inserted without company, kind or state is listed with the title it completes
    Exec(QStringLiteral("INSERT INTO FIN_CTARECEBER (EMPRESA, CLIENTE, DOCUMENTO, VALOR, ESPECIE, QUITADO) VALUES (2, 77, '123', 9, 'CHEQUE', 'SIM')"));
    Exec(QStringLiteral("INSERT INTO FIN_CTARECEBER (CLIENTE, DOCUMENTO, VALOR, COMPLEMENTAR) VALUES (77, '123-(P)', 5, 'S')"));
    QSqlQuery comp = Exec(QStringLiteral("SELECT EMPRESA, ESPECIE, QUITADO FROM FIN_CTARECEBER WHERE DOCUMENTO = '123-(P)'"));
    ASSERT_TRUE(comp.next());
    // Company and kind are those of title 123 of the same customer. The state is not taken over:
    // that title is settled, while the complement starts open.
    EXPECT_EQ(comp.value(0).toInt(), 2);
    EXPECT_EQ(comp.value(1).toString(), QStringLiteral("CHEQUE"));
    EXPECT_EQ(comp.value(2).toString(), QStringLiteral("NAO"));
    Exec(QStringLiteral("INSERT INTO FIN_CTARECEBER (CLIENTE, DOCUMENTO, VALOR) VALUES (78, 'AVULSO', 5)"));
    // A title that completes no other gets the schema's own default kind instead.
    EXPECT_EQ(Valor(QStringLiteral("SELECT ESPECIE FROM FIN_CTARECEBER WHERE DOCUMENTO = 'AVULSO'")).toString(), QStringLiteral("CREDITOLOJA"));

    // a count's items are written through its view and go with the count
    const int balanco = Inserir(QStringLiteral("INSERT INTO BALANCO_ESTOQUE (FK_EMPRESA, STATUS) VALUES (1, 'ABERTO')"));
    const int prod = Inserir(QStringLiteral("INSERT INTO CAD_PRODUTOS (EMPRESA, REFERENCIA, DESCRICAO) VALUES (1, 'R1', 'LAPIS')"));
    Exec(QStringLiteral("INSERT INTO VIEW_BALANCO_ESTOQUE (FK_BALANCO, FK_PRODUTO, QTD_ATUAL, QTD_NOVO) VALUES (?, ?, 4, 6)"), {balanco, prod});
    // The difference is new minus current quantity, 6 - 4; the insert does not supply it.
    EXPECT_DOUBLE_EQ(Numero(QStringLiteral("SELECT QTD_DIFERENCA FROM VIEW_BALANCO_ESTOQUE WHERE FK_BALANCO = ?"), {balanco}), 2.0);
    EXPECT_EQ(Valor(QStringLiteral("SELECT PRODUTO_DESCRICAO FROM VIEW_BALANCO_ESTOQUE WHERE FK_BALANCO = ?"), {balanco}).toString(), QStringLiteral("LAPIS"));
    Exec(QStringLiteral("UPDATE VIEW_BALANCO_ESTOQUE SET QTD_NOVO = 9 WHERE FK_BALANCO = ?"), {balanco});
    // Read from the item table to show that the view's update was stored there.
    EXPECT_DOUBLE_EQ(Numero(QStringLiteral("SELECT QTD_NOVO FROM BALANCO_ESTOQUE_ITENS WHERE FK_BALANCO = ?"), {balanco}), 9.0);
    Exec(QStringLiteral("DELETE FROM BALANCO_ESTOQUE WHERE CODIGO = ?"), {balanco});
    EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM BALANCO_ESTOQUE_ITENS WHERE FK_BALANCO = ?"), {balanco}).toInt(), 0);
}

INSTANTIATE_TEST_SUITE_P(Modos, Procedimentos, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Servidor" : "Embutido"; });

} // namespace
