#include <QElapsedTimer>
#include <QSqlQuery>
#include <QSemaphore>
#include <QThread>
#include <gtest/gtest.h>

#include "CrvQuery.h"
#include "RepetirEmConflito.h"
#include "support/TempDatabase.h"

namespace {

class RepetirEmConflitoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_banco = std::make_unique<caravo::test::TempDatabase>(true);
        m_banco->Conexao().ExecSQL("CREATE TABLE CONTADOR (ID INTEGER NOT NULL PRIMARY KEY, N INTEGER)");
        m_banco->Conexao().ExecSQL("INSERT INTO CONTADOR VALUES (1, 0)");
    }
    // Another terminal on its own connection and thread: changes the row and
    // holds it for a moment; returns once it holds it.
    QThread* OutroTerminal()
    {
        auto* pronto = new QSemaphore(0);
        QThread* t = QThread::create([this, pronto] {
            std::unique_ptr<TCrvConexao> c = m_banco->NovaConexao();
            c->StartTransaction();
            c->ExecSQL("UPDATE CONTADOR SET N = N + 10 WHERE ID = 1");
            pronto->release();
            QThread::msleep(300);
            c->Commit();
        });
        t->start();
        pronto->acquire();
        delete pronto;
        return t;
    }
    int N() const
    {
        QSqlQuery q(m_banco->Conexao().Database());
        q.exec("SELECT N FROM CONTADOR WHERE ID = 1");
        q.next();
        return q.value(0).toInt();
    }
    std::unique_ptr<caravo::test::TempDatabase> m_banco;
};

TEST_F(RepetirEmConflitoTest, UnitMeetingAnotherTerminalsChangeRunsAgainWhole)
{
    TCrvConexao& c = m_banco->Conexao();
    QThread* t = OutroTerminal(); // holds the row and commits a moment later
    int execucoes = 0, linhasDoLog = 0;
    const int n = RepetirEmConflito(c, [&] {
        ++execucoes;
        c.ExecSQL("INSERT INTO CONTADOR VALUES (100 + :I, 0)", {{"I", ++linhasDoLog}}); // undone with the attempt
        c.ExecSQL("UPDATE CONTADOR SET N = N + 1 WHERE ID = 1");
        QSqlQuery q(c.Database());
        q.exec("SELECT N FROM CONTADOR WHERE ID = 1");
        q.next();
        return q.value(0).toInt();
    });
    t->wait();
    delete t;
    EXPECT_EQ(execucoes, 2); // waited, met the committed change, ran again from the start
    EXPECT_EQ(n, 11);
    EXPECT_EQ(N(), 11);
    EXPECT_FALSE(c.InTransaction());
    QSqlQuery q(c.Database());
    q.exec("SELECT LIST(ID) FROM CONTADOR WHERE ID > 100");
    q.next();
    EXPECT_EQ(q.value(0).toString(), "102"); // only the last attempt's row stays
}

// Read committed: the unit waits at the server for the row another terminal holds and then
// changes it as that one left it, in one run and one transaction; its condition sees the
// committed value. The transaction really is read committed, the driver's statements included.
TEST_F(RepetirEmConflitoTest, ReadCommittedUnitWaitsForTheRowAndRunsOnce)
{
    TCrvConexao& c = m_banco->Conexao();
    QThread* t = OutroTerminal(); // N = 10 once it commits
    int execucoes = 0;
    const quint64 antes = TransacoesIniciadas();
    const int linhas = RepetirEmConflito(
        c,
        [&] {
            ++execucoes;
            return c.ExecSQL("UPDATE CONTADOR SET N = N - 10 WHERE ID = 1 AND N >= 10");
        },
        TIsolamento::Confirmado);
    EXPECT_EQ(TransacoesIniciadas() - antes, 1u);
    t->wait();
    delete t;
    EXPECT_EQ(execucoes, 1);
    EXPECT_EQ(linhas, 1); // the condition met the other terminal's 10
    EXPECT_EQ(N(), 0);

    // another connection's commit is seen inside the open transaction, by the dataset's reads too
    c.StartTransaction(TIsolamento::Confirmado);
    ASSERT_EQ(N(), 0);
    std::unique_ptr<TCrvConexao> outra = m_banco->NovaConexao();
    outra->ExecSQL("UPDATE CONTADOR SET N = 7 WHERE ID = 1");
    TCrvQuery q(&c);
    q.SetSQL("SELECT N FROM CONTADOR WHERE ID = 1");
    q.Open();
    EXPECT_EQ(q.Fields(0).AsInteger(), 7);
    c.Rollback();
    // the default stays the snapshot
    c.StartTransaction();
    ASSERT_EQ(N(), 7);
    outra->ExecSQL("UPDATE CONTADOR SET N = 8 WHERE ID = 1");
    EXPECT_EQ(N(), 7);
    c.Rollback();
}

// A read-committed unit that meets a conflict all the same (many terminals at one row) runs
// again in its own transaction: what the first run wrote is undone back to the unit's start, and
// the server sees one transaction for the unit.
TEST_F(RepetirEmConflitoTest, ReadCommittedUnitMeetingAConflictRunsAgainInItsTransaction)
{
    TCrvConexao& c = m_banco->Conexao();
    int execucoes = 0;
    const quint64 antes = TransacoesIniciadas();
    RepetirEmConflito(
        c,
        [&] {
            ++execucoes;
            c.ExecSQL("INSERT INTO CONTADOR VALUES (100 + :I, 0)", {{"I", execucoes}});
            c.ExecSQL("UPDATE CONTADOR SET N = N + 1 WHERE ID = 1");
            if (execucoes == 1) // as the stock's update reports a row another terminal changed
                throw EDatabaseError("Registro em uso", "update conflict", TTipoErroBanco::Conflito);
            return 0;
        },
        TIsolamento::Confirmado);
    EXPECT_EQ(execucoes, 2);
    EXPECT_EQ(TransacoesIniciadas() - antes, 1u);
    EXPECT_FALSE(c.InTransaction());
    EXPECT_EQ(N(), 1);
    QSqlQuery q(c.Database());
    q.exec("SELECT LIST(ID) FROM CONTADOR WHERE ID > 100");
    q.next();
    EXPECT_EQ(q.value(0).toString(), "102"); // the first run's row went with it
}

TEST_F(RepetirEmConflitoTest, OtherFailuresAndInnerUnitsRunOnce)
{
    TCrvConexao& c = m_banco->Conexao();
    int execucoes = 0;
    EXPECT_THROW(RepetirEmConflito(c,
                                   [&] {
                                       ++execucoes;
                                       c.ExecSQL("UPDATE CONTADOR SET N = N + 1 WHERE ID = 1");
                                       c.ExecSQL("INSERT INTO CONTADOR VALUES (1, 0)"); // duplicate key
                                   }),
                 EDatabaseError);
    EXPECT_EQ(execucoes, 1);
    EXPECT_EQ(N(), 0); // rolled back whole
    EXPECT_FALSE(c.InTransaction());

    // inside the caller's transaction the caller decides: no commit, no repetition
    c.StartTransaction();
    RepetirEmConflito(c, [&] { c.ExecSQL("UPDATE CONTADOR SET N = 5 WHERE ID = 1"); });
    EXPECT_TRUE(c.InTransaction());
    c.Rollback();
    EXPECT_EQ(N(), 0);

    // a conflict that does not go away ends when the limits say so, as it came
    const TLimitesRepeticao antes = LimitesRepeticao();
    LimitesRepeticao().Tentativas = 3;
    execucoes = 0;
    try {
        RepetirEmConflito(c, [&] {
            ++execucoes;
            c.ExecSQL("UPDATE CONTADOR SET N = N + 1 WHERE ID = 1");
            throw EDatabaseError("Registro em uso por outro usuário. Tente novamente.", "lock conflict",
                                 TTipoErroBanco::Conflito);
        });
        ADD_FAILURE() << "conflito permanente não foi relatado";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Tipo(), TTipoErroBanco::Conflito);
    }
    LimitesRepeticao() = antes;
    EXPECT_EQ(execucoes, 3);
    EXPECT_EQ(N(), 0);
}

TEST(ErroBanco, KindsFromTheEnginesText)
{
    struct Caso { const char* texto; TTipoErroBanco tipo; };
    const Caso casos[] = {
        {"deadlock update conflicts with concurrent update concurrent transaction number is 12", TTipoErroBanco::Conflito},
        {"lock conflict on no wait transaction", TTipoErroBanco::Conflito},
        // a read-committed wait for a row that ran out of time
        {"deadlock read conflicts with concurrent update concurrent transaction number is 8", TTipoErroBanco::Conflito},
        {"Error reading data from the connection.", TTipoErroBanco::ConexaoPerdida},
        {"Unable to complete network request to host \"127.0.0.1\". Error writing data to the connection. Broken pipe",
         TTipoErroBanco::ConexaoPerdida},
        {"connection shutdown", TTipoErroBanco::ConexaoPerdida},
        {"no permission for read-write access to database /dados/caravo.fdb", TTipoErroBanco::Permissao},
        {"no permission for UPDATE access to TABLE CONFIG_EMPRESAS", TTipoErroBanco::Permissao},
        {"violation of PRIMARY or UNIQUE KEY constraint \"PK_X\" on table \"X\"", TTipoErroBanco::Outro},
    };
    for (const Caso& k : casos) {
        const QSqlError erro(QStringLiteral("Unable to execute query"), QString::fromLatin1(k.texto));
        const EDatabaseError e = ErroBanco(erro, QStringLiteral("UPDATE X SET A = 1"));
        EXPECT_EQ(e.Tipo(), k.tipo) << k.texto;
        EXPECT_TRUE(e.Detalhe().contains(QString::fromLatin1(k.texto))) << k.texto; // kept for the log
        EXPECT_TRUE(e.Detalhe().contains(QStringLiteral("UPDATE X SET A = 1")));
        if (k.tipo == TTipoErroBanco::ConexaoPerdida)
            EXPECT_TRUE(e.Mensagem().startsWith(QStringLiteral("A conexão com o servidor de banco de dados foi perdida.")));
        if (k.tipo == TTipoErroBanco::Permissao)
            EXPECT_EQ(e.Mensagem(), QStringLiteral("Sem permissão no banco de dados para esta operação."));
    }
}

} // namespace
