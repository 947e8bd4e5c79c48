#include <QElapsedTimer>
#include <QSqlQuery>
#include <QSemaphore>
#include <QThread>
#include <gtest/gtest.h>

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

// Turns on a key: one connection at a time, the others wait (bounded) and go on when it ends;
// another key is free; the key's row is written once and left as it was.
TEST(VezNoBanco, OneConnectionAtATimePerKey)
{
    caravo::test::TempDatabase banco(true);
    banco.Conexao().ExecSQL("CREATE TABLE FILA (K INTEGER NOT NULL PRIMARY KEY)");
    TCrvConexao& c = banco.Conexao();
    std::unique_ptr<TCrvConexao> outra = banco.NovaConexao();
    QElapsedTimer relogio;
    {
        TVezNoBanco vez(c, "FILA", "K", 7);
        ASSERT_TRUE(vez.Tomada());
        relogio.start();
        TVezNoBanco esperou(*outra, "FILA", "K", 7, 1);
        EXPECT_FALSE(esperou.Tomada());
        EXPECT_LT(relogio.elapsed(), 3000); // waited at most its bound (the engine counts whole seconds), no turn
        TVezNoBanco livre(*outra, "FILA", "K", 8, 1);
        EXPECT_TRUE(livre.Tomada());
    }
    // a turn held on another thread's connection for a moment: the wait ends when it does
    QSemaphore tomada(0);
    QThread* t = QThread::create([&] {
        std::unique_ptr<TCrvConexao> terceira = banco.NovaConexao();
        TVezNoBanco vez(*terceira, "FILA", "K", 7);
        tomada.release();
        QThread::msleep(300);
    });
    t->start();
    tomada.acquire();
    relogio.restart();
    {
        TVezNoBanco vez(*outra, "FILA", "K", 7);
        EXPECT_TRUE(vez.Tomada());
        EXPECT_GE(relogio.elapsed(), 200);
        EXPECT_LT(relogio.elapsed(), 4000);
    }
    t->wait();
    delete t;
    // inside a transaction the snapshot is already taken: no turn
    c.StartTransaction();
    EXPECT_FALSE(TVezNoBanco(c, "FILA", "K", 7).Tomada());
    c.Rollback();
    QSqlQuery q(c.Database());
    q.exec("SELECT LIST(K, ',') FROM (SELECT K FROM FILA ORDER BY K)");
    q.next();
    EXPECT_EQ(q.value(0).toString(), "7,8");
}

TEST(ErroBanco, KindsFromTheEnginesText)
{
    struct Caso { const char* texto; TTipoErroBanco tipo; };
    const Caso casos[] = {
        {"deadlock update conflicts with concurrent update concurrent transaction number is 12", TTipoErroBanco::Conflito},
        {"lock conflict on no wait transaction", TTipoErroBanco::Conflito},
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
