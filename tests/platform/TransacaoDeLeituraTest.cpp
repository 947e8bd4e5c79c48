#include <QSqlQuery>
#include <QTest>
#include <gtest/gtest.h>

#include "CrvQuery.h"
#include "support/TempDatabase.h"

namespace {

class TransacaoDeLeituraTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_banco = std::make_unique<caravo::test::TempDatabase>(true);
        m_banco->Conexao().ExecSQL("CREATE TABLE CONTADOR (ID INTEGER NOT NULL PRIMARY KEY, N INTEGER)");
        m_banco->Conexao().ExecSQL("INSERT INTO CONTADOR VALUES (1, 0)");
        m_outra = m_banco->NovaConexao();
    }
    // N of row 1 read by a query that uses the connection's reading transaction
    int Ler(TCrvQuery& q)
    {
        q.Close();
        q.Open();
        return q.FieldByName("N").AsInteger();
    }
    std::unique_ptr<caravo::test::TempDatabase> m_banco;
    std::unique_ptr<TCrvConexao> m_outra;
};

// Reads outside a unit go to one transaction the connection keeps: after the first, a read starts
// none, and each still sees what the other terminals last committed and never waits for a row one
// of them is changing. A unit, and a write outside one, keep their own transactions.
TEST_F(TransacaoDeLeituraTest, ReadsOutsideAUnitShareOneTransactionAndSeeEachCommit)
{
    TCrvConexao& c = m_banco->Conexao();
    TCrvQuery q(&c);
    q.SetTransacaoDeLeitura(true);
    q.SetSQL("SELECT * FROM CONTADOR WHERE ID = 1");
    q.UpdateTableName = "CONTADOR";
    EXPECT_EQ(Ler(q), 0); // starts it (and reads the table's description once)
    quint64 iniciadas = 0; // by the reads below
    auto contar = [&](auto f) {
        const quint64 antes = TransacoesIniciadas();
        f();
        iniciadas += TransacoesIniciadas() - antes;
    };
    m_outra->ExecSQL("UPDATE CONTADOR SET N = 5 WHERE ID = 1");
    contar([&] { EXPECT_EQ(Ler(q), 5); });
    m_outra->ExecSQL("UPDATE CONTADOR SET N = 6 WHERE ID = 1");
    contar([&] { q.RefreshRecord({"N"}); });
    EXPECT_EQ(q.FieldByName("N").AsInteger(), 6);
    m_outra->ExecSQL("INSERT INTO CONTADOR VALUES (2, 20)");
    contar([&] { EXPECT_TRUE(q.AcrescentarRegistro({2})); });
    EXPECT_EQ(q.FieldByName("N").AsInteger(), 20);

    // another terminal holds the row: the read has its last committed value at once
    m_outra->StartTransaction(TIsolamento::Confirmado);
    m_outra->ExecSQL("UPDATE CONTADOR SET N = 7 WHERE ID = 1");
    contar([&] { EXPECT_EQ(Ler(q), 6); });
    m_outra->Commit();
    contar([&] { EXPECT_EQ(Ler(q), 7); });
    EXPECT_EQ(iniciadas, 0u);

    // a unit reads in its own transaction, its own changes included
    c.StartTransaction();
    c.ExecSQL("UPDATE CONTADOR SET N = 99 WHERE ID = 1");
    EXPECT_EQ(Ler(q), 99);
    c.Rollback();
    EXPECT_EQ(Ler(q), 7);

    // a write outside a unit is a transaction of its own, committed
    contar([&] { c.ExecSQL("UPDATE CONTADOR SET N = 8 WHERE ID = 1"); });
    EXPECT_EQ(iniciadas, 1u);
    QSqlQuery outra(m_outra->Database());
    ASSERT_TRUE(outra.exec("SELECT N FROM CONTADOR WHERE ID = 1") && outra.next());
    EXPECT_EQ(outra.value(0).toInt(), 8);

    // a query that does not ask for it keeps a transaction per read
    TCrvQuery propria(&c);
    propria.SetSQL("SELECT N FROM CONTADOR WHERE ID = 1");
    EXPECT_EQ(Ler(propria), 8);
    contar([&] { EXPECT_EQ(Ler(propria), 8); });
    EXPECT_EQ(iniciadas, 2u);
}

// The server sees one read-only transaction of the connection while it is open; it ends with the
// connection (an attachment does not end with a transaction open), and the first read after the
// connection opens again starts another. Another terminal changes the table's structure meanwhile.
TEST_F(TransacaoDeLeituraTest, EndsWithTheConnectionAndLetsTheStructureChange)
{
    TCrvConexao& c = m_banco->Conexao();
    TCrvQuery q(&c);
    q.SetTransacaoDeLeitura(true);
    q.SetSQL("SELECT T.*, CURRENT_CONNECTION AS ANEXO, CURRENT_TRANSACTION AS TRANSACAO FROM CONTADOR T WHERE ID = 1");
    // the transactions of an attachment as the server sees them: how many, how many read only
    auto transacoes = [this](qint64 anexo) {
        QSqlQuery m(m_outra->Database());
        EXPECT_TRUE(m.exec(QString("SELECT COUNT(*), SUM(MON$READ_ONLY), (SELECT COUNT(*) FROM MON$ATTACHMENTS "
                                   "WHERE MON$ATTACHMENT_ID = %1) FROM MON$TRANSACTIONS WHERE MON$ATTACHMENT_ID = %1")
                               .arg(anexo))
                    && m.next());
        return std::tuple(m.value(0).toInt(), m.value(1).toInt(), m.value(2).toInt());
    };
    EXPECT_EQ(Ler(q), 0);
    const qint64 primeiro = q.FieldByName("ANEXO").AsInteger();
    EXPECT_EQ(transacoes(primeiro), std::tuple(1, 1, 1));
    // kept open, it holds back neither the oldest active nor the oldest snapshot: garbage
    // collection goes on past it
    const qint64 leitura = q.FieldByName("TRANSACAO").AsInteger();
    m_outra->ExecSQL("UPDATE CONTADOR SET N = N WHERE ID = 1");
    {
        QSqlQuery m(m_outra->Database());
        ASSERT_TRUE(m.exec("SELECT MON$OLDEST_ACTIVE, MON$OLDEST_SNAPSHOT FROM MON$DATABASE") && m.next());
        EXPECT_GT(m.value(0).toLongLong(), leitura);
        EXPECT_GT(m.value(1).toLongLong(), leitura);
    }
    m_outra->ExecSQL("ALTER TABLE CONTADOR ADD OBS VARCHAR(10)");
    m_outra->ExecSQL("UPDATE CONTADOR SET OBS = 'x' WHERE ID = 1");
    q.Close();
    c.Close();
    EXPECT_EQ(transacoes(primeiro), std::tuple(0, 0, 0)); // detached, nothing left behind

    c.Open();
    EXPECT_EQ(Ler(q), 0);
    EXPECT_EQ(q.FieldByName("OBS").AsString(), "x");
    const qint64 segundo = q.FieldByName("ANEXO").AsInteger();
    const quint64 antes = TransacoesIniciadas();
    EXPECT_EQ(Ler(q), 0);
    EXPECT_EQ(TransacoesIniciadas(), antes);
    EXPECT_EQ(transacoes(segundo), std::tuple(1, 1, 1));
    q.Close();
    c.Close();
    EXPECT_EQ(transacoes(segundo), std::tuple(0, 0, 0));
}

// A dataset that keeps its statements prepared runs the same statement from one opening to the
// next and still sees each commit of another terminal, and another terminal's change of the
// table's structure goes through meanwhile. The statements go once left idle, when let go and
// before the connection closes.
TEST_F(TransacaoDeLeituraTest, AStatementKeptPreparedGoesWhenIdleOrLetGo)
{
    TCrvConexao& c = m_banco->Conexao();
    TCrvQuery q(&c);
    q.SetTransacaoDeLeitura(true);
    q.SetManterPreparados(200);
    auto ler = [&q](const char* colunas, int id) {
        q.Close();
        q.SetSQL(QString("SELECT %1, CURRENT_CONNECTION AS ANEXO FROM CONTADOR T WHERE ID = :ID").arg(colunas));
        q.ParamByName("ID").SetAsInteger(id);
        q.Open();
        return q.FieldByName("N").AsInteger();
    };
    // the attachment's statements over CONTADOR, as the server sees them
    auto comandos = [this](qint64 anexo) {
        QSqlQuery m(m_outra->Database());
        EXPECT_TRUE(m.exec(QString("SELECT COUNT(*), LIST(MON$STATEMENT_ID) FROM MON$STATEMENTS WHERE MON$ATTACHMENT_ID = %1 "
                                   "AND MON$SQL_TEXT CONTAINING 'FROM CONTADOR'")
                               .arg(anexo))
                    && m.next());
        return std::pair(m.value(0).toInt(), m.value(1).toString());
    };

    m_outra->ExecSQL("INSERT INTO CONTADOR VALUES (2, 20)");
    EXPECT_EQ(ler("T.N", 1), 0);
    const qint64 anexo = q.FieldByName("ANEXO").AsInteger();
    const auto primeiro = comandos(anexo);
    ASSERT_EQ(primeiro.first, 1);
    EXPECT_EQ(ler("T.N", 2), 20);
    m_outra->ExecSQL("UPDATE CONTADOR SET N = 3 WHERE ID = 1");
    EXPECT_EQ(ler("T.N", 1), 3);
    EXPECT_EQ(comandos(anexo), primeiro); // the same statement, one of it
    // the structure changed by another terminal while it is kept
    m_outra->ExecSQL("ALTER TABLE CONTADOR ADD OBS VARCHAR(10)");
    m_outra->ExecSQL("ALTER TABLE CONTADOR ALTER N TYPE BIGINT");
    EXPECT_EQ(ler("T.N", 1), 3);
    EXPECT_EQ(ler("T.*", 2), 20);
    EXPECT_TRUE(q.FindField("OBS"));
    EXPECT_EQ(q.Preparados(), 2);
    EXPECT_EQ(comandos(anexo).first, 2);

    // idle: they go
    q.Close();
    QTRY_COMPARE_WITH_TIMEOUT(q.Preparados(), 0, 2000);
    EXPECT_EQ(comandos(anexo).first, 0);
    // let go (the screen closed)
    EXPECT_EQ(ler("T.N", 1), 3);
    q.LiberarPreparados();
    EXPECT_EQ(comandos(anexo).first, 0);
    // with the connection; prepared again on the next attachment
    EXPECT_EQ(ler("T.N", 2), 20);
    c.Close();
    EXPECT_EQ(q.Preparados(), 0);
    c.Open();
    EXPECT_EQ(ler("T.N", 2), 20);
    EXPECT_EQ(q.Preparados(), 1);
}

} // namespace
