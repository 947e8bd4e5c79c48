#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlError>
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

namespace {


// The statements of a connection's attachment prepared with `texto`, as the server lists them.
QList<qint64> Preparados(TCrvConexao& outra, qint64 anexo, const QString& texto)
{
    QSqlQuery m(outra.Database());
    m.prepare("SELECT MON$STATEMENT_ID FROM MON$STATEMENTS WHERE MON$ATTACHMENT_ID = ? AND MON$SQL_TEXT = ?");
    m.addBindValue(anexo);
    m.addBindValue(texto);
    EXPECT_TRUE(m.exec()) << m.lastError().text().toStdString();
    QList<qint64> ids;
    while (m.next())
        ids.append(m.value(0).toLongLong());
    return ids;
}

// Drops CONTADOR from `outra` in a unit that waits for a lock at most kEsperaLinhaS, as a
// schema update of another terminal would, and measures how long the drop took.
qint64 SoltarTabela(TCrvConexao& outra)
{
    QElapsedTimer relogio;
    relogio.start();
    outra.StartTransaction(TIsolamento::Confirmado);
    try {
        outra.ExecSQL("DROP TABLE CONTADOR");
        outra.Commit();
    } catch (const EDatabaseError& e) {
        outra.Rollback();
        ADD_FAILURE() << "DROP TABLE after " << relogio.elapsed() << " ms: " << e.Detalhe().toStdString();
    }
    return relogio.elapsed();
}

// A dataset's read of row `id`, on a dataset made for it (as the routines make theirs).
int LerN(TCrvConexao& c, int id)
{
    TCrvQuery q(&c);
    q.SetSQL("SELECT N FROM CONTADOR WHERE ID = :ID");
    q.ParamByName("ID").SetAsInteger(id);
    q.Open();
    return q.IsEmpty() ? -1 : q.FieldByName("N").AsInteger();
}

} // namespace

// Within a scope of reads, datasets that did not ask for the reading transaction read in it: no
// server transaction per read, each read sees the last commits, and one text is prepared once for
// every dataset that reads it. Writes outside a unit and units keep their own transactions; a unit
// reads its own changes. A later scope runs the statement prepared in the earlier one, in its own
// reading transaction (it sees what was committed in between); left idle, nothing stays prepared,
// and another terminal may drop the table.
TEST_F(TransacaoDeLeituraTest, AScopeOfReadsStartsNoTransactionAndPreparesEachTextOnce)
{
    TCrvConexao& c = m_banco->Conexao();
    c.GuardadosOciososMs = 300;
    m_outra->ExecSQL("INSERT INTO CONTADOR VALUES (2, 20)");
    const QString texto = "SELECT N FROM CONTADOR WHERE ID = ?";
    QSqlQuery a(c.Database());
    ASSERT_TRUE(a.exec("SELECT CURRENT_CONNECTION FROM RDB$DATABASE") && a.next());
    const qint64 anexo = a.value(0).toLongLong();
    a.finish();
    {
        const TLeiturasDosDados leituras(c);
        EXPECT_EQ(LerN(c, 1), 0); // starts the reading transaction once
        const QList<qint64> primeiro = Preparados(*m_outra, anexo, texto);
        ASSERT_EQ(primeiro.size(), 1);
        quint64 iniciadas = 0; // by this connection's reads and writes below
        auto contar = [&](auto f) {
            const quint64 antes = TransacoesIniciadas();
            f();
            iniciadas += TransacoesIniciadas() - antes;
        };
        m_outra->ExecSQL("UPDATE CONTADOR SET N = 5 WHERE ID = 1");
        contar([&] {
            EXPECT_EQ(LerN(c, 1), 5);
            EXPECT_EQ(LerN(c, 2), 20); // other values bound to the same statement
            EXPECT_EQ(LerN(c, 3), -1);
            const TLeiturasDosDados dentro(c); // nested: the outer one still keeps them
        });
        EXPECT_EQ(Preparados(*m_outra, anexo, texto), primeiro);
        // two datasets of the same text open at once each have a statement
        TCrvQuery q1(&c), q2(&c);
        contar([&] {
            for (TCrvQuery* q : {&q1, &q2}) {
                q->SetSQL("SELECT N FROM CONTADOR WHERE ID = :ID");
                q->ParamByName("ID").SetAsInteger(q == &q1 ? 1 : 2);
                q->Open();
            }
        });
        EXPECT_EQ(q1.FieldByName("N").AsInteger(), 5);
        EXPECT_EQ(q2.FieldByName("N").AsInteger(), 20);
        EXPECT_EQ(iniciadas, 0u);

        // a write outside a unit commits in a transaction of its own
        contar([&] { c.ExecSQL("UPDATE CONTADOR SET N = 8 WHERE ID = 1"); });
        EXPECT_EQ(iniciadas, 1u);
        {
            QSqlQuery outra(m_outra->Database());
            ASSERT_TRUE(outra.exec("SELECT N FROM CONTADOR WHERE ID = 1") && outra.next());
            EXPECT_EQ(outra.value(0).toInt(), 8);
        }
        // a unit reads in its own transaction, its own change included
        c.StartTransaction();
        c.ExecSQL("UPDATE CONTADOR SET N = 99 WHERE ID = 1");
        EXPECT_EQ(LerN(c, 1), 99);
        c.Rollback();
        EXPECT_EQ(LerN(c, 1), 8);
        // a schema change of this connection is not held up by what it keeps prepared, and the
        // text reads the changed table afterwards
        c.ExecSQL("ALTER TABLE CONTADOR ADD OBS VARCHAR(10)");
        c.ExecSQL("UPDATE CONTADOR SET N = 42, OBS = 'x' WHERE ID = 1");
        EXPECT_EQ(LerN(c, 1), 42);
    }
    const QList<qint64> guardado = Preparados(*m_outra, anexo, texto);
    ASSERT_EQ(guardado.size(), 1);
    m_outra->ExecSQL("UPDATE CONTADOR SET N = 43 WHERE ID = 1");
    {
        const TLeiturasDosDados leituras(c);
        const quint64 antes = TransacoesIniciadas();
        EXPECT_EQ(LerN(c, 1), 43);
        EXPECT_EQ(TransacoesIniciadas() - antes, 1u); // the new scope's reading transaction
        EXPECT_EQ(Preparados(*m_outra, anexo, texto), guardado);
    }
    m_outra->ExecSQL("UPDATE CONTADOR SET N = 44 WHERE ID = 1");
    {
        const TLeiturasDosDados leituras(c);
        EXPECT_EQ(LerN(c, 1), 44);
    }
    QTRY_VERIFY_WITH_TIMEOUT(Preparados(*m_outra, anexo, texto).isEmpty(), 3000);
    EXPECT_EQ(c.Guardados(), 0);
    // another terminal may drop what the scopes read, at once (its wait is bounded here, so that
    // a table still in use fails the test instead of hanging it)
    SoltarTabela(*m_outra);
    m_outra->ExecSQL("CREATE TABLE CONTADOR (ID INTEGER NOT NULL PRIMARY KEY, N INTEGER)");
    const quint64 antes = TransacoesIniciadas();
    EXPECT_EQ(LerN(c, 1), -1);
    EXPECT_EQ(TransacoesIniciadas() - antes, 1u);
}

namespace {


// A terminal that stops reading keeps no table in use for long: a short while after its last read
// in the reading transaction, another terminal's schema change goes through at once.
TEST_F(TransacaoDeLeituraTest, AnIdleReadingTransactionEndsAndLetsAnotherTerminalDropTheTable)
{
    TCrvQuery q(&m_banco->Conexao());
    q.SetTransacaoDeLeitura(true);
    q.SetSQL("SELECT N FROM CONTADOR WHERE ID = 1");
    EXPECT_EQ(Ler(q), 0);
    q.Close();
    QElapsedTimer ocioso;
    ocioso.start();
    while (ocioso.elapsed() < kLeituraOciosaMs + 500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_LT(SoltarTabela(*m_outra), 1000);
}

} // namespace

// Within a unit a text run again is bound to the statement prepared for it, a scaled parameter
// still as its exact decimal text and a blob as its text; the next units run the same statements
// in their own transactions, so a rollback undoes exactly its unit's rows, and a write outside a
// unit behaves as before. They go with the connection.
TEST_F(TransacaoDeLeituraTest, AUnitPreparesEachTextOnceAndTheNextUnitsRunItInTheirOwn)
{
    TCrvConexao& c = m_banco->Conexao();
    c.ExecSQL("CREATE TABLE LINHA (ID INTEGER NOT NULL PRIMARY KEY, VALOR NUMERIC(18,2), OBS VARCHAR(10), "
              "DOC BLOB SUB_TYPE TEXT)");
    QSqlQuery a(c.Database());
    ASSERT_TRUE(a.exec("SELECT CURRENT_CONNECTION FROM RDB$DATABASE") && a.next());
    const qint64 anexo = a.value(0).toLongLong();
    a.finish();
    const QString inserir = "INSERT INTO LINHA (ID, VALOR, OBS) VALUES (:ID, :V, :O)";
    const QString inserirDoc = "INSERT INTO LINHA (ID, DOC) VALUES (:ID, :D)";
    const QString travar = "SELECT N FROM CONTADOR WHERE ID = :ID WITH LOCK";
    auto linhas = [&] {
        QSqlQuery q(m_outra->Database());
        EXPECT_TRUE(q.exec("SELECT ID, CAST(VALOR AS VARCHAR(30)), OBS FROM LINHA WHERE ID < 100 ORDER BY ID"));
        QStringList r;
        while (q.next())
            r << QString("%1=%2/%3").arg(q.value(0).toInt()).arg(q.value(1).toString(), q.value(2).toString());
        return r.join(' ');
    };
    auto preparados = [&](const QString& texto) {
        QSqlQuery m(m_outra->Database());
        m.prepare("SELECT COUNT(*) FROM MON$STATEMENTS WHERE MON$ATTACHMENT_ID = ? AND MON$SQL_TEXT CONTAINING ?");
        m.addBindValue(anexo);
        m.addBindValue(texto.left(30));
        EXPECT_TRUE(m.exec() && m.next());
        return m.value(0).toInt();
    };
    auto docs = [&] {
        QSqlQuery q(m_outra->Database());
        EXPECT_TRUE(q.exec("SELECT ID, DOC FROM LINHA WHERE ID >= 100 ORDER BY ID"));
        QStringList r;
        while (q.next())
            r << QString("%1=%2").arg(q.value(0).toInt()).arg(q.value(1).toString());
        return r.join(' ');
    };
    QList<qint64> ids;
    for (int unidade = 0; unidade < 3; ++unidade) {
        c.StartTransaction();
        // a blob parameter is written in the unit's transaction before the statement runs
        c.ExecSQL(inserirDoc, {{"ID", 100 + unidade}, {"D", QString("doc %1 ").arg(unidade).repeated(50)}});
        for (int i = 1; i <= 3; ++i) {
            // a 16-digit amount would lose its cents through a double
            EXPECT_EQ(c.ExecSQL(inserir, {{"ID", unidade * 10 + i}, {"V", "1234567890123456.7" + QString::number(i)},
                                          {"O", i == 2 ? QString("") : QString("L%1").arg(i)}}), 1);
            TCrvQuery q(&c);
            q.SetSQL(travar);
            q.ParamByName("ID").SetAsInteger(1);
            q.Open();
            EXPECT_EQ(q.FieldByName("N").AsInteger(), 0);
        }
        EXPECT_EQ(preparados("INSERT INTO LINHA (ID, VALOR"), 1);
        EXPECT_EQ(preparados("SELECT N FROM CONTADOR WHERE ID = ? WITH LOCK"), 1);
        if (unidade == 1)
            c.Rollback();
        else
            c.Commit();
        // still prepared: the next unit's runs prepare nothing
        QSqlQuery m(m_outra->Database());
        m.prepare("SELECT MON$STATEMENT_ID FROM MON$STATEMENTS WHERE MON$ATTACHMENT_ID = ? AND MON$SQL_TEXT STARTING ?");
        m.addBindValue(anexo);
        m.addBindValue("INSERT INTO LINHA (ID, VALOR");
        ASSERT_TRUE(m.exec() && m.next()) << "unit " << unidade;
        ids.append(m.value(0).toLongLong());
    }
    EXPECT_EQ(ids.count(ids.first()), ids.size());
    const QString esperado = "1=1234567890123456.71/L1 2=1234567890123456.72/ 3=1234567890123456.73/L3 "
                             "21=1234567890123456.71/L1 22=1234567890123456.72/ 23=1234567890123456.73/L3";
    EXPECT_EQ(linhas(), esperado);
    EXPECT_EQ(docs(), QString("100=%1 102=%2").arg(QString("doc 0 ").repeated(50), QString("doc 2 ").repeated(50)));

    // outside a unit the same text commits by itself, prepared anew
    EXPECT_EQ(c.ExecSQL(inserir, {{"ID", 31}, {"V", "0.29"}, {"O", "X"}}), 1);
    EXPECT_EQ(linhas(), esperado + " 31=0.29/X");
    // a failure inside the unit is the statement's own, and the unit's next run of it works
    c.StartTransaction();
    EXPECT_THROW(c.ExecSQL(inserir, {{"ID", 31}, {"V", "1"}, {"O", "Y"}}), EDatabaseError);
    EXPECT_EQ(c.ExecSQL(inserir, {{"ID", 32}, {"V", "2"}, {"O", "Z"}}), 1);
    EXPECT_EQ(c.ExecSQL(inserir, {{"ID", 33}, {"V", "3"}, {"O", "W"}}), 1);
    c.Commit();
    EXPECT_EQ(linhas(), esperado + " 31=0.29/X 32=2.00/Z 33=3.00/W");
    // with the connection; the next attachment prepares anew and runs
    EXPECT_GT(c.Guardados(), 0);
    c.Close();
    EXPECT_EQ(c.Guardados(), 0);
    c.Open();
    c.StartTransaction();
    EXPECT_EQ(c.ExecSQL(inserir, {{"ID", 34}, {"V", "4"}, {"O", "V"}}), 1);
    c.Commit();
    c.StartTransaction();
    EXPECT_EQ(c.ExecSQL(inserir, {{"ID", 35}, {"V", "5"}, {"O", "U"}}), 1);
    c.Commit();
    EXPECT_EQ(linhas(), esperado + " 31=0.29/X 32=2.00/Z 33=3.00/W 34=4.00/V 35=5.00/U");
}

// A routine writing each line of a document through a dataset (ExecSQL, or Open of an INSERT that
// returns its key) prepares each text once in a unit, also when an exact amount rewrote it.
TEST_F(TransacaoDeLeituraTest, ADatasetsWritesInAUnitPrepareEachTextOnce)
{
    TCrvConexao& c = m_banco->Conexao();
    c.ExecSQL("CREATE TABLE ITEM (ID INTEGER GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, DOC INTEGER, "
              "VALOR NUMERIC(18,4), OBS VARCHAR(10))");
    QSqlQuery a(c.Database());
    ASSERT_TRUE(a.exec("SELECT CURRENT_CONNECTION FROM RDB$DATABASE") && a.next());
    const qint64 anexo = a.value(0).toLongLong();
    a.finish();
    auto preparados = [&](const QString& inicio) {
        QSqlQuery m(m_outra->Database());
        m.prepare("SELECT COUNT(*) FROM MON$STATEMENTS WHERE MON$ATTACHMENT_ID = ? AND MON$SQL_TEXT STARTING ?");
        m.addBindValue(anexo);
        m.addBindValue(inicio);
        EXPECT_TRUE(m.exec() && m.next());
        return m.value(0).toInt();
    };
    c.StartTransaction();
    QList<int> ids;
    for (int i = 1; i <= 4; ++i) {
        TCrvQuery inserir(&c);
        inserir.SetSQL("INSERT INTO ITEM (DOC, VALOR, OBS) VALUES (:DOC, :VALOR, :OBS) RETURNING ID");
        inserir.ParamByName("DOC").SetAsInteger(7);
        inserir.ParamByName("VALOR").SetAsCurrency(Currency::ParseXml(QString("12345678901234.%1").arg(i * 1111)));
        inserir.ParamByName("OBS").SetAsString(i == 2 ? QString() : QString("L%1").arg(i));
        inserir.Open();
        ids << inserir.Fields(0).AsInteger();
        TCrvQuery alterar(&c);
        alterar.SetSQL("UPDATE ITEM SET VALOR = VALOR + :MAIS WHERE ID = :ID");
        alterar.ParamByName("MAIS").SetAsCurrency(Currency::ParseXml(QStringLiteral("0.0001")));
        alterar.ParamByName("ID").SetAsInteger(ids.last());
        EXPECT_EQ(alterar.ExecSQL(), 1);
    }
    EXPECT_EQ(preparados("INSERT INTO ITEM"), 1);
    EXPECT_EQ(preparados("UPDATE ITEM"), 1);
    c.Commit();
    QSqlQuery q(m_outra->Database());
    ASSERT_TRUE(q.exec("SELECT LIST(ID || '=' || VALOR || '/' || OBS, ' ') FROM (SELECT * FROM ITEM ORDER BY ID)") && q.next());
    EXPECT_EQ(q.value(0).toString(), QString("%1=12345678901234.1112/L1 %2=12345678901234.2223/ %3=12345678901234.3334/L3 "
                                             "%4=12345678901234.4445/L4")
                                         .arg(ids[0]).arg(ids[1]).arg(ids[2]).arg(ids[3]));
}


// A dataset's own writes in a unit (Post of new and edited rows) keep their statements by text with
// how they were bound and described: each choice of fields written is its own text, a row read back
// is the row stored, and a change of the table's structure is seen by the dataset opened again.
TEST_F(TransacaoDeLeituraTest, ADatasetsPostsInAUnitKeepEachStatementForItsFieldsAndItsRows)
{
    TCrvConexao& c = m_banco->Conexao();
    c.ExecSQL("CREATE TABLE NOTA_ITEM (ID INTEGER GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, QTD NUMERIC(18,4), "
              "VALOR NUMERIC(15,2), OBS VARCHAR(10) DEFAULT 'PADRAO', CFOP INTEGER)");
    QSqlQuery a(c.Database());
    ASSERT_TRUE(a.exec("SELECT CURRENT_CONNECTION FROM RDB$DATABASE") && a.next());
    const qint64 anexo = a.value(0).toLongLong();
    a.finish();
    auto preparados = [&](const QString& inicio) {
        QSqlQuery m(m_outra->Database());
        m.prepare("SELECT COUNT(*) FROM MON$STATEMENTS WHERE MON$ATTACHMENT_ID = ? AND MON$SQL_TEXT STARTING ?");
        m.addBindValue(anexo);
        m.addBindValue(inicio);
        EXPECT_TRUE(m.exec() && m.next());
        return m.value(0).toInt();
    };
    auto gravadas = [&] {
        QSqlQuery q(m_outra->Database());
        EXPECT_TRUE(q.exec("SELECT LIST(ID || ':' || COALESCE(CAST(QTD AS VARCHAR(30)), '-') || '/' || "
                           "COALESCE(CAST(VALOR AS VARCHAR(30)), '-') || '/' || COALESCE(OBS, 'NULL') || '/' || "
                           "COALESCE(CAST(CFOP AS VARCHAR(10)), '-'), ' ') FROM (SELECT * FROM NOTA_ITEM ORDER BY ID)")
                    && q.next());
        return q.value(0).toString();
    };
    TCrvQuery itens(&c);
    itens.SetSQL("SELECT * FROM NOTA_ITEM ORDER BY ID");
    itens.Open();
    c.StartTransaction();
    // (quantity, value, note or none, CFOP or none): a value typed with more places than the
    // column keeps only zeros beyond them; an empty note is text, an empty CFOP no number
    struct Linha
    {
        const char* qtd;
        const char* valor;
        const char* obs;
        const char* cfop;
    };
    const Linha linhas[] = {{"1.5", "10.5", nullptr, "5102"},  {"2", "3.4000", "", ""},
                            {"0.0005", "7", "A", nullptr},     {"3.25", "1.2300", nullptr, "5102"},
                            {"-1", "-0.5", "B", nullptr}};
    for (const Linha& l : linhas) {
        itens.Append();
        itens.FieldByName("QTD").SetAsString(l.qtd);
        itens.FieldByName("VALOR").SetAsString(l.valor);
        if (l.obs)
            itens.FieldByName("OBS").SetAsString(l.obs);
        if (l.cfop)
            itens.FieldByName("CFOP").SetAsString(l.cfop);
        itens.Post();
        // read back as stored: the key, the default of a note not given
        EXPECT_GT(itens.FieldByName("ID").AsInteger(), 0);
        EXPECT_EQ(itens.FieldByName("OBS").IsNull(), false);
        if (!l.obs)
            EXPECT_EQ(itens.FieldByName("OBS").AsString(), "PADRAO");
    }
    // three choices of fields: one text each, the rows of a choice written by one statement
    EXPECT_EQ(preparados("INSERT INTO \"NOTA_ITEM\""), 3);
    // two rows edited alike: one statement
    for (int id : {1, 4}) {
        ASSERT_TRUE(itens.Locate("ID", {id}));
        itens.Edit();
        itens.FieldByName("VALOR").SetAsString("99.9900");
        itens.Post();
        EXPECT_EQ(itens.FieldByName("VALOR").AsCurrency().ToXml(2), "99.99");
    }
    EXPECT_EQ(preparados("UPDATE \"NOTA_ITEM\""), 1);
    c.Commit();
    EXPECT_EQ(gravadas(), "1:1.5000/99.99/PADRAO/5102 2:2.0000/3.40//- 3:0.0005/7.00/A/- 4:3.2500/99.99/PADRAO/5102 "
                          "5:-1.0000/-0.50/B/-");

    // a column added by a schema step: the dataset opened again writes and reads it back
    c.ExecSQL("ALTER TABLE NOTA_ITEM ADD ORIGEM VARCHAR(5) DEFAULT 'NOVA'");
    c.LimparMetadados();
    itens.Close();
    itens.Open();
    c.StartTransaction();
    itens.Append();
    itens.FieldByName("QTD").SetAsString("1");
    itens.Post();
    EXPECT_EQ(itens.FieldByName("ORIGEM").AsString(), "NOVA");
    EXPECT_EQ(itens.FieldByName("OBS").AsString(), "PADRAO");
    c.Commit();
    EXPECT_EQ(gravadas(), "1:1.5000/99.99/PADRAO/5102 2:2.0000/3.40//- 3:0.0005/7.00/A/- 4:3.2500/99.99/PADRAO/5102 "
                          "5:-1.0000/-0.50/B/- 6:1.0000/-/PADRAO/-");
}

// A statement run again finds its cursor as the last run left it: open mid-rows, closed by its
// reading or by the end of its transaction, or never opened (a write). Each run reads exactly its
// own rows, and a failure still comes with its words.
TEST_F(TransacaoDeLeituraTest, AStatementRunAgainWhateverBecameOfItsCursor)
{
    TCrvConexao& c = m_banco->Conexao();
    c.ExecSQL("CREATE TABLE PAR (ID INTEGER NOT NULL PRIMARY KEY, G INTEGER)");
    for (int i = 1; i <= 30; ++i)
        c.ExecSQL("INSERT INTO PAR VALUES (:I, :G)", {{"I", i}, {"G", i % 3}});
    const QString grupo = "SELECT ID FROM PAR WHERE G = :G ORDER BY ID";
    auto ler = [&](int g, int quantas) {
        TCrvQuery q(&c);
        q.SetSQL(grupo);
        q.ParamByName("G").SetAsInteger(g);
        q.Open();
        QStringList r;
        for (; !q.Eof() && r.size() < quantas; q.Next())
            r << q.FieldByName("ID").AsString();
        return r.join(' ');
    };
    // the kept statement, outside a unit (the reading transaction) and in units that end both ways
    EXPECT_EQ(ler(1, 2), "1 4");
    EXPECT_EQ(ler(2, 3), "2 5 8");
    for (const bool confirmar : {true, false, true}) {
        c.StartTransaction();
        EXPECT_EQ(ler(0, 1), "3");
        EXPECT_EQ(c.ExecSQL("UPDATE PAR SET G = G WHERE ID = :I", {{"I", 3}}), 1);
        EXPECT_EQ(ler(0, 100), "3 6 9 12 15 18 21 24 27 30");
        EXPECT_EQ(ler(1, 1), "1");
        confirmar ? c.Commit() : c.Rollback();
        EXPECT_EQ(ler(2, 1), "2");
    }

    // the driver's own statement: run again with rows left unread, after reading them all, and
    // after a failure
    QSqlQuery q(c.Database());
    ASSERT_TRUE(q.prepare("SELECT ID FROM PAR WHERE G = ? ORDER BY ID"));
    for (int g : {1, 2, 0, 0}) {
        q.addBindValue(g);
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), g == 0 ? 3 : g);
        while (g == 2 && q.next()) {
        }
    }
    QSqlQuery falha(c.Database());
    ASSERT_TRUE(falha.prepare("INSERT INTO PAR VALUES (?, 0)"));
    falha.addBindValue(31);
    EXPECT_TRUE(falha.exec());
    falha.addBindValue(31);
    EXPECT_FALSE(falha.exec());
    EXPECT_TRUE(falha.lastError().text().contains("PRIMARY", Qt::CaseInsensitive) ||
                falha.lastError().text().contains("unique", Qt::CaseInsensitive))
        << falha.lastError().text().toStdString();
    falha.addBindValue(32);
    EXPECT_TRUE(falha.exec()) << falha.lastError().text().toStdString();
    QSqlQuery depois(c.Database());
    ASSERT_TRUE(depois.exec("SELECT COUNT(*) FROM PAR WHERE G = 0") && depois.next());
    EXPECT_EQ(depois.value(0).toInt(), 12);
}
