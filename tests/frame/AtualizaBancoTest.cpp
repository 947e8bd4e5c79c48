/*
 * Checks how a Firebird database is carried from the base schema "001" to the newest step, and
 * what that does to the data in it. The fixture builds one model file and gives each of its tests
 * a fresh copy; a test seeds rows through Exec and Valor, calls AtualizarBanco and reads the
 * catalog or the rows back. Rows meant to show a conversion must go in before that call, since
 * afterwards the old columns may be gone. AtualizarBanco reports through its result the steps it
 * ran and the error that stopped it. The tests outside the fixture make their own databases, by
 * way of the update screen, the creation function and the command-line tool.
 */
#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>
#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#include <memory>

#include "FirebirdDatabase.h"
#include "SqlScript.h"
#include "support/TempDatabase.h"
#include "support/TestEnv.h"
#include "CatalogoAtos.h"
#include "TabelasDosAtos.h"
#include "uAtualizaBanco.h"

namespace {

// Each test gets its own copy of a database built once with the base schema ("001").
class AtualizaBanco : public ::testing::Test
{
protected:
    // Runs once before the first test of the fixture, because building the base schema is shared
    // work: the tests only copy the finished file. The grant has to be made on the model, so that
    // the copies carry it too.
    static void SetUpTestSuite()
    {
        // The model gets a folder of its own, apart from the ones SetUp makes for the copies, so a
        // test writing to its copy leaves the model as it was.
        s_modelo = caravo::test::NovaPastaTemporaria(QStringLiteral("modelo001")) + QStringLiteral("/base.fdb");
        CriarBancoCaravo(s_modelo);
        caravo::test::ConcederPapelDeTeste(s_modelo); // the tests' set-ups pass the guards
    }

    // Gives the test a private copy at version "001" and an open connection to it. The copy is
    // made while no connection of the fixture is open on it, and the path has to be in Params
    // before Open uses it.
    void SetUp() override
    {
        // The model and the copies differ in file name as well as in folder: base.fdb is the
        // source, caravo.fdb the database under test.
        m_arquivo = caravo::test::NovaPastaTemporaria(QStringLiteral("atualiza")) + QStringLiteral("/caravo.fdb");
        // QFile::copy returns false when the target exists or the source can't be read. The
        // assertion is fatal here because the rest of the set-up has nothing to open without the
        // file.
        ASSERT_TRUE(QFile::copy(s_modelo, m_arquivo));
        // QFile::copy hands the source's permissions on to the new file, so they are set outright:
        // the owner can read and write, whatever the model's mode was.
        QFile(m_arquivo).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        m_conexao = std::make_unique<TCrvConexao>();
        m_conexao->Params.Database = m_arquivo;
        m_conexao->Open();
    }
    // The connection is closed after the test body, including one left early by a fatal assertion.
    void TearDown() override { m_conexao->Close(); }

    // a write is the test's set-up (or the schema's procedure under test): its transaction is
    // marked so, past the act guards
    QSqlQuery Exec(const QString& sql, const QVariantList& valores = {})
    {
        // A QSqlDatabase value is a handle on a shared connection, so the transaction begun
        // through this copy is the one both queries below run in.
        QSqlDatabase banco = m_conexao->Database();
        // Whatever doesn't start with SELECT counts as a write: EXECUTE PROCEDURE and INSERT ...
        // RETURNING too, although the latter also gives back a row. Leading blanks and letter case
        // don't matter.
        const bool escrita = !sql.trimmed().startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive);
        // Reads skip the explicit transaction and the mark; only a write has guards to pass.
        if (escrita) {
            EXPECT_TRUE(banco.transaction());
            QSqlQuery marca(banco);
            // A USER_TRANSACTION variable lives no longer than its transaction, so the mark must
            // be set after transaction() and before the write, on the same connection.
            // RDB$SET_CONTEXT is a function and its result has to go somewhere, hence the block
            // with the variable X.
            EXPECT_TRUE(marca.exec(QStringLiteral("EXECUTE BLOCK AS DECLARE X INTEGER; BEGIN "
                                                  "X = RDB$SET_CONTEXT('USER_TRANSACTION', 'CARAVO_PREPARO', '1'); END")));
        }
        // A failed prepare is reported with the statement and the driver's message but doesn't
        // stop the method; exec then fails as well and the write is rolled back.
        QSqlQuery q(banco);
        EXPECT_TRUE(q.prepare(sql)) << sql.toStdString() << " " << q.lastError().text().toStdString();
        for (const QVariant& v : valores)
            q.addBindValue(v);
        // The result is kept rather than asserted at once, because it also decides below between
        // commit and rollback.
        const bool ok = q.exec();
        EXPECT_TRUE(ok) << sql.toStdString() << " " << q.lastError().text().toStdString();
        // Ending the transaction also ends the mark, so the next write has to set its own. For
        // INSERT ... RETURNING the caller fetches the row from q only after this commit, which
        // means the driver must still hold it by then.
        if (escrita)
            EXPECT_TRUE(ok ? banco.commit() : banco.rollback());
        return q;
    }
    // Takes the first column of the first row and ignores the rest. No row gives an invalid
    // QVariant, which reads as 0 or as an empty string, just as a NULL does; a test that must tell
    // these apart has to ask for a count. It goes through Exec, so INSERT ... RETURNING is
    // committed before the new key comes back.
    QVariant Valor(const QString& sql, const QVariantList& valores = {})
    {
        QSqlQuery q = Exec(sql, valores);
        return q.next() ? q.value(0) : QVariant();
    }
    // The version as stored, with its leading zeros ("001"), while VersaoBanco, used in the tests
    // below, gives the number.
    QString Versao() { return Valor(QStringLiteral("SELECT VERSAO_BANCO FROM CONFIG_VERSAO")).toString(); }
    // Expects a SELECT COUNT query. A query that returns no row counts as zero, so the answer is
    // then false.
    bool Existe(const QString& sqlContagem, const QVariantList& valores) { return Valor(sqlContagem, valores).toInt() > 0; }
    // Firebird keeps unquoted names in capitals, so both names must be passed that way.
    // RDB$RELATION_FIELDS lists the columns of views as well as tables, which lets the catalog
    // test use this for both. TRIM takes off the padding of the fixed-width name.
    bool ColunaExiste(const QString& tabela, const QString& coluna)
    {
        return Existe(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = ? AND TRIM(RDB$FIELD_NAME) = ?"),
                      {tabela, coluna});
    }

    // Path of the model, written once by SetUpTestSuite and only read afterwards.
    static inline QString s_modelo;
    QString m_arquivo;
    // Made anew in SetUp for each test; TestEnv and the fixture share no connection through it.
    std::unique_ptr<TCrvConexao> m_conexao;
};

// Steps from `primeiro` to the newest one.
QList<int> Passos(int primeiro)
{
    // Both ends are included: if the last step were 14, Passos(10) would give 10, 11, 12, 13, 14.
    // A start beyond the last step gives an empty list.
    QList<int> r;
    for (int n = primeiro; n <= UltimoPassoAtualizacao(); ++n)
        r << n;
    return r;
}
// Starts at 3 because that is the first step run on a "001" database. It is worked out during
// static initialisation, before main, so UltimoPassoAtualizacao must be able to answer that early.
const QList<int> kTodosOsPassos = Passos(3);

// The full path from "001" to the newest step, then a second run on the result, which has to leave
// the version row as it is.
TEST_F(AtualizaBanco, Base001ChegaAoUltimoPassoEDepoisNaoEscreveNada)
{
    EXPECT_EQ(Versao(), QStringLiteral("001"));
    const TResultadoAtualizacao r = AtualizarBanco(*m_conexao);
    EXPECT_TRUE(r.Sucesso) << r.Erro.toStdString();
    // The order counts as well as the content: the steps must be reported in rising order, with
    // none left out or run twice.
    EXPECT_EQ(r.Passos, kTodosOsPassos);
    // The expected list comes from the same function as the steps, so a shortened step list would
    // agree with itself. This fixed lower bound is what would catch that.
    EXPECT_GE(UltimoPassoAtualizacao(), 14);
    EXPECT_EQ(Versao(), VersaoBancoAtual());
    // The same version read two ways: the line above compares the stored text, this one the number
    // parsed from it.
    EXPECT_EQ(VersaoBanco(*m_conexao), UltimoPassoAtualizacao());

    // a database already current: nothing run, nothing written
    Exec(QStringLiteral("UPDATE CONFIG_VERSAO SET DATA_VERSAO_BANCO = '2020-01-01'"));
    // The date planted just above acts as a tell-tale: if this run rewrote the version row, a
    // newer date would replace 2020-01-01.
    const TResultadoAtualizacao denovo = AtualizarBanco(*m_conexao);
    EXPECT_TRUE(denovo.Sucesso);
    EXPECT_TRUE(denovo.Passos.isEmpty());
    EXPECT_EQ(Valor(QStringLiteral("SELECT DATA_VERSAO_BANCO FROM CONFIG_VERSAO")).toDate(), QDate(2020, 1, 1));
    // Still a single row, so the version was updated in place and not added as a second line.
    EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM CONFIG_VERSAO")).toInt(), 1);
}

// Runs four pairs of database version and program version through one database. The first two must
// be refused with nothing changed, the last two must be taken over, even though their step number
// leaves no step to run.
TEST_F(AtualizaBanco, UmProgramaMaisAntigoQueOBancoNaoOAtualizaNemComeca)
{
    ASSERT_TRUE(AtualizarBanco(*m_conexao).Sucesso);
    EXPECT_EQ(Valor(QStringLiteral("SELECT VERSAO_SISTEMA FROM CONFIG_VERSAO")).toString(), VersaoPrograma().toString());
    // Pads with zeros to three places, the form the column holds: 14 becomes "014" and 102 stays
    // "102".
    const QString passo = QStringLiteral("%1").arg(UltimoPassoAtualizacao(), 3, 10, QLatin1Char('0'));
    // One step beyond what this program knows, to stand for a database that a newer program has
    // already moved on.
    const QString passoSeguinte = QStringLiteral("%1").arg(UltimoPassoAtualizacao() + 1, 3, 10, QLatin1Char('0'));
    // Raising the major number is enough to be newer whatever the other parts are: 1.7.3 leads to
    // 2.0.0.
    const QString versaoSeguinte = QStringLiteral("%1.0.0").arg(VersaoPrograma().majorVersion() + 1);
    // recusa says whether the update must be turned down for that pair of stored versions.
    struct Caso
    {
        QString versaoBanco, versaoSistema;
        bool recusa;
    };
    const Caso casos[] = {
        {passo, versaoSeguinte, true},        // a newer program wrote the act list
        {passoSeguinte, QStringLiteral("001"), true}, // a newer program's step ran
        {passo, QStringLiteral("0.1.0"), false},      // an older program wrote it: this one takes over
        {passo, QStringLiteral("001"), false},        // written before programs recorded their version
    };
    // The cases share the database, so each one sets both version columns itself and doesn't
    // depend on what the case before it left.
    for (const Caso& c : casos) {
        SCOPED_TRACE((c.versaoBanco + u' ' + c.versaoSistema).toStdString());
        Exec(QStringLiteral("UPDATE CONFIG_VERSAO SET VERSAO_BANCO = ?, VERSAO_SISTEMA = ?"), {c.versaoBanco, c.versaoSistema});
        // a line the newer program's list has and this one's lacks
        Exec(QStringLiteral("INSERT INTO ATO_TABELAS (ATO, TABELA, OPERACAO) VALUES ('AtoNovo', 'VENDAS', 'U')"));
        // The 'AtoNovo' line just planted shows what happens to the act list: it survives a
        // refusal and disappears when the list is written again.
        const TResultadoAtualizacao r = AtualizarBanco(*m_conexao);
        EXPECT_EQ(r.Sucesso, !c.recusa) << r.Erro.toStdString();
        // ProgramaAntigo sets this refusal apart from a step that failed, where Sucesso is false
        // as well.
        EXPECT_EQ(r.ProgramaAntigo, c.recusa);
        EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM ATO_TABELAS WHERE ATO = 'AtoNovo'")).toInt(), c.recusa ? 1 : 0);
        if (c.recusa) {
            // The refusal has to tell the operator what to do, and both version columns must keep
            // the values the case put there.
            EXPECT_TRUE(r.Erro.contains(QStringLiteral("Atualize o programa neste computador"))) << r.Erro.toStdString();
            EXPECT_EQ(Valor(QStringLiteral("SELECT VERSAO_SISTEMA FROM CONFIG_VERSAO")).toString(), c.versaoSistema);
            EXPECT_EQ(Versao(), c.versaoBanco);
        } else {
            // Taking over records this program's version, including where no step was left to run.
            EXPECT_EQ(Valor(QStringLiteral("SELECT VERSAO_SISTEMA FROM CONFIG_VERSAO")).toString(), VersaoPrograma().toString());
        }
        // A refused case leaves its line behind. Without this delete the next case would start
        // with one already there and its count of 1 or 0 would mean nothing.
        Exec(QStringLiteral("DELETE FROM ATO_TABELAS WHERE ATO = 'AtoNovo'"));
    }
}

// While an update reaches the shop's computers one by one, an older program still starting on
// another computer rewrites the act list with its own: the terminals already updated would run on
// the older list. The database takes the list only from a program at least as new as the one that
// wrote it last.
TEST_F(AtualizaBanco, UmProgramaMaisAntigoNaoReescreveAListaDosAtos)
{
    // versions compare as numbers, part by part
    EXPECT_LT(VersaoDaListaDosAtos(QStringLiteral("1.9.0")), VersaoDaListaDosAtos(QStringLiteral("1.10.0")));
    // Compared as plain text, 1.10.0 would come before 1.9.0, because the character 1 is below 9.
    // Parts that are not given count as zero, so "2" and "2.0.0" are the same version.
    EXPECT_EQ(VersaoDaListaDosAtos(QStringLiteral("2")), VersaoDaListaDosAtos(QStringLiteral("2.0.0")));

    // The list and its version table have to be in place first; a fatal assertion spares the rest
    // of the test a string of follow-on errors.
    ASSERT_TRUE(AtualizarBanco(*m_conexao).Sucesso);
    // A version one major above this program's, passed by hand so that this same binary can play
    // the newer program.
    const QString seguinte = QStringLiteral("%1.0.0").arg(VersaoPrograma().majorVersion() + 1);
    // the newer program writes its list (with a line this program lacks)
    GravarTabelasDosAtos(*m_conexao, seguinte);
    // Exec marks its transaction as set-up, which is why this line gets in although a newer
    // version now owns the list.
    Exec(QStringLiteral("INSERT INTO ATO_TABELAS (ATO, TABELA, OPERACAO) VALUES ('AtoNovo', 'VENDAS', 'U')"));
    // Counted after the extra line went in, so this is the size the list must keep through the
    // refused writes.
    const int linhas = Valor(QStringLiteral("SELECT COUNT(*) FROM ATO_TABELAS")).toInt();
    // Checks three things, since one alone could mislead: the row count would miss a line swapped
    // for another, the 'AtoNovo' line would miss changes elsewhere, and neither shows a changed
    // version. The references captured here are to locals of the test, so the lambda is only for
    // use inside it.
    auto listaIntacta = [&] {
        EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM ATO_TABELAS")).toInt(), linhas);
        EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM ATO_TABELAS WHERE ATO = 'AtoNovo'")).toInt(), 1);
        EXPECT_EQ(Valor(QStringLiteral("SELECT VERSAO FROM ATO_TABELAS_VERSAO")).toString(), VersaoDaListaDosAtos(seguinte));
    };

    // this program (older) writing its own list: refused, with what to do
    try {
        // The refusal must arrive as an EDatabaseError. ADD_FAILURE isn't fatal, so the checks
        // after it still run and show what was overwritten.
        GravarTabelasDosAtos(*m_conexao, VersaoPrograma().toString());
        ADD_FAILURE() << "a lista foi reescrita";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Mensagem().contains(QStringLiteral("Atualize o programa neste computador"))) << e.Mensagem().toStdString();
    }
    listaIntacta();

    // a program from before the rule writes the list as it always did, stating no version
    {
        // The marker object stays alive for the whole block, so the three writes below are made as
        // a system act and not under the set-up mark that Exec uses. They must be refused even so.
        const TMarcaAto ato = MarcarAtoDoSistema(*m_conexao, "AtualizacaoBanco");
        // Three ways of touching the list without stating a version: emptying it, adding a line,
        // and setting the recorded version back to 0.1.0 in its padded form.
        for (const char* sql : {"DELETE FROM ATO_TABELAS",
                                "INSERT INTO ATO_TABELAS (ATO, TABELA, OPERACAO) VALUES ('AtoVelho', 'VENDAS', 'D')",
                                "UPDATE ATO_TABELAS_VERSAO SET VERSAO = '00000.00001.00000'"}) {
            SCOPED_TRACE(sql);
            // Each statement has its own transaction, rolled back after the refusal, so that a
            // failed one can't affect the next and nothing of it stays for the check that follows.
            m_conexao->StartTransaction();
            // ExecSQL is expected to throw here, in contrast to Exec above, which would record the
            // refusal as a failure of the test.
            EXPECT_THROW(m_conexao->ExecSQL(QString::fromLatin1(sql)), EDatabaseError);
            m_conexao->Rollback();
        }
    }
    listaIntacta();

    // the newer program (or a newer still) writes it again
    GravarTabelasDosAtos(*m_conexao, seguinte);
    // Equal versions are accepted, not only higher ones. The list is replaced as a whole, so the
    // extra line, which this binary's list doesn't have, is gone.
    EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM ATO_TABELAS WHERE ATO = 'AtoNovo'")).toInt(), 0);
    // With a version higher still, the recorded version must move up too; from now on it is the
    // one that later writers are measured against.
    GravarTabelasDosAtos(*m_conexao, QStringLiteral("%1.0.0").arg(VersaoPrograma().majorVersion() + 2));
    EXPECT_EQ(Valor(QStringLiteral("SELECT VERSAO FROM ATO_TABELAS_VERSAO")).toString(),
              VersaoDaListaDosAtos(QStringLiteral("%1.0.0").arg(VersaoPrograma().majorVersion() + 2)));
}

// Sets a fully updated database back to "009" and updates it again. The steps from 10 on then meet
// the tables and columns they made the first time, and must get past them without an error.
TEST_F(AtualizaBanco, Versao009RodaSoOsPassosSeguintes)
{
    ASSERT_TRUE(AtualizarBanco(*m_conexao).Sucesso);
    Exec(QStringLiteral("UPDATE CONFIG_VERSAO SET VERSAO_BANCO = '009'"));
    const TResultadoAtualizacao r = AtualizarBanco(*m_conexao);
    EXPECT_TRUE(r.Sucesso) << r.Erro.toStdString();
    // Starts at 10, the step after the recorded one: the stored number is the last step done, not
    // the next to do.
    EXPECT_EQ(r.Passos, Passos(10));
    EXPECT_EQ(Versao(), VersaoBancoAtual());
}

// An empty version table is read as "001", so all steps run again over a database that already has
// their results and holds rows.
TEST_F(AtualizaBanco, TabelaDeVersaoVaziaRecomecaDe001)
{
    ASSERT_TRUE(AtualizarBanco(*m_conexao).Sucesso);
    // These two rows take the codes 1 and 2. A step that set the numbering back to its start would
    // hand out a used code at the third insert, instead of the 3 expected at the end.
    Exec(QStringLiteral("INSERT INTO PIX (FK_VENDA) VALUES (1)"));
    Exec(QStringLiteral("INSERT INTO PIX (FK_VENDA) VALUES (2)"));
    // Removes the row but leaves the table: a database without the table is a different case,
    // tested with the update screen further down.
    Exec(QStringLiteral("DELETE FROM CONFIG_VERSAO"));
    const TResultadoAtualizacao r = AtualizarBanco(*m_conexao);
    EXPECT_TRUE(r.Sucesso) << r.Erro.toStdString();
    // The whole list from 3 on, although the schema was already current: only the version row
    // decides where the update starts.
    EXPECT_EQ(r.Passos, kTodosOsPassos);
    EXPECT_EQ(Versao(), VersaoBancoAtual());
    // the row made again carries the version of the program that wrote the act list
    EXPECT_EQ(Valor(QStringLiteral("SELECT VERSAO_SISTEMA FROM CONFIG_VERSAO")).toString(), VersaoPrograma().toString());
    // the PIX numbering was not restarted under rows already there
    EXPECT_EQ(Valor(QStringLiteral("INSERT INTO PIX (FK_VENDA) VALUES (3) RETURNING CODIGO")).toInt(), 3);
}

// An error other than "already exists" must stop the update at that statement and leave the
// version at the last step that was finished.
TEST_F(AtualizaBanco, FalhaQueNaoEhJaExistenteParaSemAvancarAVersao)
{
    // Altering a table that doesn't exist can't be taken for a change that was already made, so
    // the update has no ground to pass over it.
    const QString ruim = QStringLiteral("ALTER TABLE TABELA_QUE_NAO_EXISTE ADD X INTEGER");
    // The second argument supplies the script for each step number. Step 11 gets its real script,
    // then the bad statement, then one more that would add the column DEPOIS; the other steps keep
    // their own scripts.
    const TResultadoAtualizacao r = AtualizarBanco(*m_conexao, [&](int n) {
        return n == 11 ? ScriptAtualizacaoSql(11) + QStringLiteral("\n") + ruim + QStringLiteral(";\nALTER TABLE CAD_CLIENTES ADD DEPOIS FCODIGO;")
                       : ScriptAtualizacaoSql(n);
    });
    EXPECT_FALSE(r.Sucesso);
    // The message must carry the text of the failing statement, so that the operator's report
    // shows which one it was.
    EXPECT_TRUE(r.Erro.contains(ruim)) << r.Erro.toStdString();
    // Step 11 is missing from the list even though its own statements came before the bad one: a
    // step counts only when the whole of its script went through.
    EXPECT_EQ(r.Passos, (QList<int>{3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(Versao(), QStringLiteral("010"));
    // DEPOIS would have been added by the statement after the bad one. Its absence shows that the
    // script wasn't carried on past the error.
    EXPECT_FALSE(ColunaExiste(QStringLiteral("CAD_CLIENTES"), QStringLiteral("DEPOIS")));
    // the next start resumes at the step that was not recorded
    const TResultadoAtualizacao retomada = AtualizarBanco(*m_conexao);
    // No script function is passed this time, so step 11 runs with its plain script and the update
    // goes on to the end.
    EXPECT_TRUE(retomada.Sucesso);
    EXPECT_EQ(retomada.Passos, Passos(11));
}

// Step 6 turns the column BLOQUEAR into ATIVO, which has the opposite meaning, so the values must
// be turned round and not just moved.
TEST_F(AtualizaBanco, RenomearBloqueioConverteOsValores)
{
    // The four rows cover the cases: user 1 marked as blocked, another user blocked, one not
    // blocked, and one with no value.
    Exec(QStringLiteral("INSERT INTO CAD_USUARIO (CODIGO, NOME, BLOQUEAR) VALUES (1, 'MESTRE', 'SIM')"));
    Exec(QStringLiteral("INSERT INTO CAD_USUARIO (CODIGO, NOME, BLOQUEAR) VALUES (2, 'BLOQUEADO', 'SIM')"));
    Exec(QStringLiteral("INSERT INTO CAD_USUARIO (CODIGO, NOME, BLOQUEAR) VALUES (3, 'LIVRE', 'NAO')"));
    Exec(QStringLiteral("INSERT INTO CAD_USUARIO (CODIGO, NOME, BLOQUEAR) VALUES (4, 'SEM VALOR', NULL)"));
    ASSERT_TRUE(AtualizarBanco(*m_conexao).Sucesso);
    // The old column must be gone; if both were left, two columns could disagree on the same user.
    EXPECT_FALSE(ColunaExiste(QStringLiteral("CAD_USUARIO"), QStringLiteral("BLOQUEAR")));
    // Rows with a code of zero or less are left out, so the result holds just the four users
    // above, in the order of their codes.
    QSqlQuery q = Exec(QStringLiteral("SELECT CODIGO, ATIVO FROM CAD_USUARIO WHERE CODIGO > 0 ORDER BY CODIGO"));
    QStringList ativos;
    while (q.next())
        ativos << q.value(1).toString();
    // User 2 goes from SIM to NAO and user 3 from NAO to SIM. A missing value counts as not
    // blocked, so user 4 is active, and user 1 comes out active although BLOQUEAR said SIM.
    EXPECT_EQ(ativos, (QStringList{QStringLiteral("SIM"), QStringLiteral("NAO"), QStringLiteral("SIM"), QStringLiteral("SIM")}));

    // running step 6 again (rename already done) converts nothing
    Exec(QStringLiteral("UPDATE CONFIG_VERSAO SET VERSAO_BANCO = '005'"));
    // The version set back to "005" makes step 6 the first to run again, now with ATIVO already in
    // the table.
    ASSERT_TRUE(AtualizarBanco(*m_conexao).Sucesso);
    // A second conversion would turn this NAO back into SIM and let the blocked user in again.
    EXPECT_EQ(Valor(QStringLiteral("SELECT ATIVO FROM CAD_USUARIO WHERE CODIGO = 2")).toString(), QStringLiteral("NAO"));
    EXPECT_EQ(Valor(QStringLiteral("SELECT ATIVO FROM CAD_USUARIO WHERE CODIGO = 1")).toString(), QStringLiteral("SIM"));
}

// Every table, view, procedure, domain and named index of the schema with the
// columns the program reads and writes.
TEST_F(AtualizaBanco, CatalogoCompletoNaVersaoAtual)
{
    // The check goes one way: what is listed must exist, while a column that the schema has beyond
    // the list doesn't fail the test. The list therefore needs a new entry when the program starts
    // to use another column.
    ASSERT_TRUE(AtualizarBanco(*m_conexao).Sucesso);
    // nome is the exact catalog name and colunas the column names in one string, parted by blanks.
    struct Objeto
    {
        const char* nome;
        const char* colunas;
    };
    // Neighbouring string pieces are joined by the compiler with nothing between them, so each
    // piece but the last must end in a blank. Without it "APPKEY_BB" and "ATIVIDADE_CNAE" would
    // become one name that no table has. Tables and views share the array, because both are looked
    // up in the same system tables.
    const Objeto tabelas[] = {
        {"CONFIG_VERSAO", "CODIGO VERSAO_BANCO VERSAO_SISTEMA DATA_VERSAO_BANCO DATA_VERSAO_SISTEMA"},
        {"CONFIG_EMPRESAS", "EMPRESA ACCESSTOKEN_MERCADOPAGO API_PIX_AMBIENTE API_PIX_BANCO API_PIX_TIPO_CHAVE_PIX APPKEY_BB "
                            "ATIVIDADE_CNAE BASICTOKEN_BB CHAVE_PIX_BB CLIENTID_BB CLIENTSECRET_BB CNPJ CONF_ESTOQUENEGATIVO "
                            "DATA_ABERTURA EMAIL EMAIL_ENVIA_XML EMAIL_ENVIA_XML_EMAIL EMAIL_NFE_ENVIA EMAIL_NOME EMAIL_POP3HOST "
                            "EMAIL_POP3PORTA EMAIL_SENHA EMAIL_SMTPHOST EMAIL_SMTPPORTA EMAIL_SSLTSL EMAIL_USUARIO EMD_BAIRRO "
                            "EMP_CARNE_MSG END_CEP END_CIDADE END_COMPLEMENTO END_ENDERECO END_IDCIDADE END_IDPAIS END_IDUF "
                            "END_NOMEPAIS END_NUMERO END_UF FK_ADMINISTRADOR FK_CLIENTEPADRAO FK_CONTADOR FK_VENDPADRAO IMG_LOGO "
                            "INSC_ESTADUAL INSC_MUNICIPAL NFCE_CSC NFCE_IDCSC NFCE_QRCODE NFCE_SEQUENCIA NFE_AMBIENTE "
                            "NFE_CERTIFICADO_LOCAL NFE_CERTIFICADO_NUMSERIE NFE_CERTIFICADO_SENHA NFE_CFOP_DENTRO_ET "
                            "NFE_CFOP_FORA_ET NFE_CONTAB_CNPJ NFE_FORMAEMISSAO NFE_FRETEPADRAO NFE_IMG_LOGO NFE_LOTE NFE_MODELO "
                            "NFE_SEQUENCIA NFE_SERIE NFE_SSL_TIPO NFE_TIPODANFE NFE_TSL_TIPO NFE_ULTNSU NOME_FANTASIA PIX_CHAVE "
                            "PIX_IDBANCO PLA_CONTAS_COMISSAO PLA_CONTAS_DESC_CONCEDIDO PLA_CONTAS_DESC_RECEBIDO "
                            "PLA_CONTAS_FORNECEDOR PLA_CONTAS_PGTOJUROS PLA_CONTAS_PGTOMULTA PLA_CONTAS_RECEBEMULTA "
                            "PLA_CONTAS_RECEBJUROS PLA_CONTAS_VENDACANCELADA PLA_CONTAS_VENDASPADRAO RAZAO_SOCIAL REGIME_TRIB "
                            "SATNFCE SITE SSL_TIPO TELEFONE TIPO USAAPIPIX_BB USAAPIPIX_MERCADOPAGO"},
        {"CONFIG_TERMINAIS", "ABRIRGAVETA DATA_VERSAO DT_ULTIMA_ATUALIZACAO EH_CAIXA EMPRESA IMPRIME IP MODELO MODELOESCPOS "
                             "NFCE_DANFE NFCE_QRCODE NOME NUMERACAO_INICIAL NVIAS PDVTIPOFISCAL PORTA PORTAESCPOS SATASSINATURA "
                             "SATCODATIV SERIE TIPOIMPRESSORA TIPO_PDV USAGAVETA VELOCIDADE VERSAO"},
        {"CAD_USUARIO", "ATIVO CODIGO NOME ONLINE SENHA USERNAME"},
        {"FORMULARIO", "IDFORMULARIO NOME_FORMULARIO TITULO_FORMULARIO"},
        {"PERMISSAO_USUARIO", "IDEMPRESA IDFORMULARIO IDPERMISSAO_USUARIO IDUSUARIO PERMISSAO_EDITAR PERMISSAO_EXCLUIR "
                              "PERMISSAO_INCLUIR PERMISSAO_VISUALIZAR"},
        {"USUARIOLOG", "ACAO DATA FORMULARIO HORAS ID_USUARIO MODULO"},
        {"ADMINISTRADOR", "CODIGO NOME"},
        {"CONTADOR", "CNPJ CODIGO"},
        {"CAD_CLIENTES", "ATIVO BLOQUEADO CELULAR CFOP CODIGO CONTATO CONTRIBUINTE_ICMS CPF_CNPJ CREDITO_DISPONIVEL CREDITO_LIMITE "
                         "CREDITO_UTILIZADO DATACADASTRO DATA_NASCIMENTO DDD_FONE EMAIL END_BAIRRO END_CEP END_CIDADE "
                         "END_COMPLEMENTO END_ENDERECO END_IDCIDADE END_IDUF END_NOME END_NUMERO END_REFERENCIA END_UF FONE "
                         "INSC_ESTADUAL NOME NOME_FANTASIA PROTESTO PROTESTO_DATA RG_IE RG_SSP TIPO ULTIMAVENDA_DATA ULTIMAVENDA_ORIGEM"},
        {"CAD_FORNECEDOR", "ATIVO CELULAR CODIGO CONTATO CPF_CNPJ DATA_CADASTRO EMAIL END_BAIRRO END_CEP END_CIDADE END_COMPLEMENTO "
                           "END_ENDERECO END_IDCIDADE END_IDUF END_NUMERO END_REFERENCIA END_UF FONE IDTRANSPORTADORA NOME "
                           "NOME_FANTASIA OBS RG_IE TIPO"},
        {"CAD_COLABORADOR", "ATIVO CELULAR CLASSIFICACAO CODIGO COMISSAO CONTATO CPF_CNPJ DATA_CADASTRO EMAIL END_BAIRRO END_CEP "
                            "END_CIDADE END_COMPLEMENTO END_ENDERECO END_IDCIDADE END_IDUF END_NUMERO END_REFERENCIA END_UF FONE "
                            "NOME NOME_FANTASIA OBS RG_IE SALARIO TIPO"},
        {"CAD_TRANSPORTADORA", "ATIVO CELULAR CODIGO CONTATO CPF_CNPJ DATA_CADASTRO EMAIL END_BAIRRO END_CEP END_CIDADE "
                               "END_COMPLEMENTO END_ENDERECO END_IDCIDADE END_IDUF END_NUMERO END_REFERENCIA END_UF FONE NOME "
                               "NOME_FANTASIA OBS RG_IE TIPO"},
        {"CAD_TRANSPORTADORAS", "CODIGO CPF_CNPJ EMAIL END_BAIRRO END_CEP END_CIDADE END_COMPLEMENTO END_ENDERECO END_IDCIDADE "
                                "END_IDUF END_NUMERO END_UF FONE NOME RG_IE"},
        {"CAD_BANCOS", "ATIVO CODIGO DATA NOME"},
        {"CONTA_CORRENTE", "AGENCIA AGENCIA_DIG ATIVO BANCO CODIGO CONTATO CTA_CORRENTE CTA_CORRENTE_DIG FONE NOME_AGENCIA "
                           "NOME_CORRENTISTA SALDOINICIAL EMPRESA"},
        {"CONTA_CORRENTE_BOLETO", "AGENCIA AGENCIADIGITO AGENCIANOME BANCO BANCONOME CARTEIRA CEDENTECODIGO CNPJ_CEDENTE CODIGO "
                                  "CONVENIO DIGITO EXPORTAR INSTRUCOES NOME_CEDENTE PROXIMONOSSONUMERO TIPOINSCRICAO"},
        {"CAD_CARTEIRA", "CODIGO NOME"},
        {"CAD_CONTAS", "CODIGO EMPRESA"},
        {"CAD_FORMAPAGTO", "ACRESCIMO ARREDONDAR ARRED_SN ATIVO CODIGO DESCONTO NOME PARCELAMINIMA TIPO_PAGAMENTO VENCIMENTO_DIA"},
        {"CAD_FORMAPAGTODIAS", "CODIGO DIAS"},
        {"CAD_BANDEIRACARTAO", "BANDEIRA CNPJ CODIGO ID IDFISCAL"},
        {"PLANO_CONTAS_DETALHES", "ATIVO CODIGO CODIGO_PLANO DRE ID_DRE ID_PAI NOME TIPO"},
        {"ESTRUTURA_DRE", "CODIGO OPERACAO DESCRICAO"},
        {"CAD_GRUPO", "ATIVO CODIGO DESCRICAO"},
        {"CAD_SUBGRUPO", "ATIVO CODIGO DESCRICAO"},
        {"CAD_NCM", "ATIVO CEST CODIGO DESCRICAO ID INDESCALA"},
        {"CAD_CEST", "CESTDES CODIGO"},
        {"CAD_CFOP", "CODIGO DESCRICAO DETALHE OPERACAO"},
        {"CAD_IBPT", "ALIQ_ESTADUAL ALIQ_IMPORTADO ALIQ_MUNICIPAL ALIQ_NACIONAL CEST CHAVE DESCRICAO EXTIPI FONTE ID TABELA_IBPT "
                     "TIPO VERSAO VIGENCIAFIM VIGENCIAINICIO"},
        {"CAD_CST_ORIGEM", "ID NOME"}, {"CAD_CST_ICMS", "ID NOME"}, {"CAD_CSOSN_ICMS", "ID NOME"},
        {"CAD_CST_IPI", "ID NOME"}, {"CAD_CST_PIS", "ID NOME"}, {"CAD_CST_COFINS", "ID NOME"},
        {"CAD_ANP", "DESCRICAO"},
        {"CAD_PRODUTOS", "ALIQ_COFINS ALIQ_ICMS ALIQ_ICMS1 ALIQ_ICMS_FCP ALIQ_IPI ALIQ_PIS ATIVO BALANCA CFOP_DENTRO_ESTADO "
                         "CFOP_FORA_ESTADO CODIGO CODIGO_BARRA CODIGO_FABRICANTE DATA DESCRICAO DT_ULTIMA_COMPRA DT_VALIDADE EMPRESA "
                         "ESTOQUEMAXIMO ESTOQUEMINIMO ESTOQUESALDO ETQ EXTIPI FORNECEDOR GRUPO ID_ANP ID_CEST ID_CSOSN_ICMS "
                         "ID_CST_COFINS ID_CST_ICMS ID_CST_IPI ID_CST_ORIGEM ID_CST_PIS ID_NCM INDESCALA LOCAL_ESTOQUE LOTE "
                         "MG_CUSTO MG_LUCRO PRC_COMPRAS PRC_CUSTO PRC_VENDA PROMOCAO PROMOCAODESCONTO QTD_FRACAO REDBC_ICMS "
                         "REFERENCIA SUBGRUPO UNIDADE"},
        {"CAD_PRODUTOS_CODBARRAS", "COD_BARRAS ID ID_PRODUTO"},
        {"CAD_PRODUTOS_FOTOS", "CODIGO FOTO_PATH"},
        {"BALANCO_ESTOQUE", "CODIGO DATA DATA_FECHA FK_EMPRESA FK_USUARIO HORA HORA_FECHA STATUS TIPO"},
        {"BALANCO_ESTOQUE_ITENS", "FK_BALANCO FK_GRUPO FK_PRODUTO FK_USUARIO QTD_ATUAL QTD_NOVO"},
        {"ETIQUETAS", "ALTURA BACKFEED BARRA_ALTURA BARRA_FINA BARRA_LARGURA CODIGO COLUNAS DESCRICAO DPI ESQUERDA LARGURA MODELO "
                      "ORIGEM PAG_CODIGO PORTA TOPO ESPACAMENTO"},
        {"ETIQUETA_CAMPOS", "CAMPO CARACTERES CODIGO COLUNA DESCRICAO FK_ETIQUETAS FONTES LINHA VISIVEL"},
        {"ETIQUETA_IMPRESSAO", "CODIGO FK_EMPRESA FK_PRODUTO QTD"},
        {"TPRECO", "AJUSTE_TIPO AJUSTE_VALOR ATIVO CODIGO DATA DATAREVISAO GRUPO MOEDA NOME SUBGRUPO"},
        {"TPRECO_REFERENCIAS", "CODIGO DESCRICAO DTPRECOALTERADO PRC_VENDA REFERENCIA"},
        {"TPRECO_DESCONTOS", "CODIGO DESCONTO QTDE1_PARAM QTDE2_PARAM"},
        {"VENDAS", "ALIQ_DESCONTO CANCELAMENTO_CODIGORETORNO CANCELAMENTO_DATA CANCELAMENTO_MOTIVO CANCELAMENTO_PROTOCOLO "
                   "CANCELAMENTO_SITUACAO CANCELAMENTO_USUARIO CARTAO_CNPJ CARTAO_NUMERO_AUTORIZACAO CARTAO_TPBANDEIRA "
                   "CARTAO_TPINTEGRA CFOP CHAVE_NFE_REFERENCIADA CLIENTE_CPFCNPJ CODIGO CONFERENCIA CONSUMIDOR_FINAL CREDIARIO "
                   "CREDITOABATIMENTO CUPOM DATA_ENTRADASAIDA DESCONTO_ACRESCIMO DEVOLUCAOCREDITADA EMISSAO EMPRESA "
                   "ENVIADASERVIDOR FINALIDADE FRETE FRETE_ESPECIE FRETE_MARCA FRETE_NUMERO FRETE_PBRUTO FRETE_PLACA "
                   "FRETE_PLIQUIDO FRETE_QUANTIDADE HDDSERIE HORA IBPT_TRIB_EST IBPT_TRIB_FED IBPT_TRIB_IMP IBPT_TRIB_MUN "
                   "ICMS_BASECALCULO ICMS_BASECALCULO_SUBSTITUICAO ICMS_BASECALCULO_SUBSTITUICAO_V ICMS_REDUCAO "
                   "ICMS_REDUCAO_VALOR ICMS_VALOR ID_BANDCARTAO ID_CAIXA ID_CLIENTE ID_FORMAPAGTO ID_PEDIDO ID_PLANO_CONTAS "
                   "ID_TRANSPORTADORA ID_USUARIO ID_VENDEDOR IE_SUBSTITUTO_TRIBUTARIO IMPRESSO IPI_BASECALCULO IPI_VALOR "
                   "ISS_ALIQUITA ISS_BASECALCULO ISS_VALOR MEIO_PAGAMENTO MODELO NATUREZAACRESCIMO NATUREZADESCONTO "
                   "NFE_APROVADA NFE_ARQUIVO NFE_ASSINADO NFE_ASSINATURA NFE_CERTIFICADO NFE_CHAVEACESSO NFE_DANFEIMPRESSA "
                   "NFE_DATATRANSMISSAO NFE_FINALIDADE NFE_HORATRANSMISSAO NFE_LOTE NFE_NFECANCELADA NFE_PROTOCOLOUSO "
                   "NFE_RECIBO NFE_SITUACAOCODIGO NFE_SITUACAOSEFAZ NFE_TRANSMITIDO NFE_VALIDADO NOME_TERMINAL "
                   "NOTAFISCALORIGEM NUMERO_NOTAFISCAL OBS1 OBS2 OBSCONTRIBUINTE OBSFISCO OPERACAO QTDE_PRODUTOS "
                   "QTDITENSBALANCA QTDITENSCANCELADOS QUITADO REFNFE REGISTRODIARIO SERIE SIMPLESNACIONAL_ALIQUOTA "
                   "SIMPLESNACIONAL_VALOR STATUS TABELA TERMINAL TIPOPAGAMENTO TIPO_DESCONTO TIPO_NF TOTAL_NF TROCO "
                   "VALORACRESCIMO VALORCARTAOCREDITO VALORCARTAODEBITO VALORCHEQUE VALORDINHEIRO VALORPRAZO VALORRECEBIDO "
                   "VALOR_PRODUTOS VFCPUFDEST VICMSUFDEST VICMSUFREMET VLR_CAIXA VLR_CARTAO VLR_COFINS VLR_CUSTO_PRODUTO "
                   "VLR_DESCONTO VLR_DESPESAS_ASSESSORIAS VLR_FRETE VLR_ICMS VLR_PIS VLR_PIX VLR_RECEBIDO VLR_SEGURO"},
        {"VENDAS_ITENS", "BALANCA BASE_COFINS_ICMS BASE_ICMS BASE_IPI BASE_PIS_ICMS CEST CFOP CODIGO CODIGOBARRA DESCONTO DESCRICAO "
                         "EMPRESA EXTIPI ICMS ID_PRODUTO IN_ALIQ_ESTADUAL IN_ALIQ_FEDERAL IN_ALIQ_MUNICIPAL IN_VL_ESTADUAL "
                         "IN_VL_FEDERAL IN_VL_MUNICIPAL IPI ITEM NCM PCOFINS PPIS QUANTIDADE REFERENCIA_PRODUTO SN_ALIQCREDITO "
                         "SN_VCREDITO STATUS UND VCOFINS VLR_CUSTO_PRODUTO VLR_DESCONTO VLR_ICMS VLR_IPI VLR_OUTROS VLR_TOTAL "
                         "VLR_UNIT VPIS"},
        {"PIX", "CODIGO FK_VENDA FK_VENDA_FPG ID_PIX"},
        {"COMPRAS", "ATUALIZADO CFOP CHAVE_NFE CODIGO DATA DATAENTRADA EMPRESA FORNECEDOR FRETE_VALOR ID_PLANO_CONTAS MODELO "
                    "NOTAFISCAL ORIGEM PEDIDOINTERNO QTDE_PRODUTOS SERIE TOTAL_NF TRANSPORTADORA VALOR_PRODUTOS VLR_DESCONTO"},
        {"COMPRAS_ITENS", "ASSOCIAR_AUTO CEAN CFOP CFOP_ENTRADA CLASSIFICAO_FISCAL CODIGO CODPRODFOR DATA DATAENTRADA DESCONTO "
                          "DESCONTO_VLR DESCPRODFOR DESCRICAO FORNECEDOR GTIN ICMS ICMS_BASECALCULO ICMS_REDUCAO "
                          "ICMS_REDUCAO_VALOR ICMS_VALOR ID IDANP IDCEST IDCSOSNICMS IDCSTCOFINS IDCSTICMS IDCSTIPI IDCSTORIGEM "
                          "IDCSTPIS IDNCM IDPRODUTO INDESCALA IPI IPI_BASECALCULO IPI_VALOR LOTE LOTE_QTD LOT_FAB MARKUP MG_LUCRO "
                          "MODELO NITEMPED NOTAFISCAL PFRETE PFRETE_VALOR PICMS PICMSEFET PICMSST PRC_VENDA PREDBCEFET PREDBCST "
                          "PRODUTO PST QTDE_FRACIONADO QTD_SALDO QUANTIDADE SERIE SITUACAO_TRIBUTARIA UND VALIDADE VBCEFET VBCST "
                          "VBCSTRET VICMS VICMSEFET VICMSST VICMSSTRET VICMSSUBSTITUTO VLR_DESPESAS_ASSESSORIAS VLR_FRACIONADO "
                          "VL_TOTAL VL_UNITARIO XPED"},
        {"COMPRA_PEDIDOS", "CODIGO EFETIVADO"},
        {"PEDIDOS", "APROVADO CLIENTE CODIGO DATA DATA_ENTREGA DOCUMENTO EMPRESA FORMAPAGTO SITUACAO STATUS TABELA TIPO VENDEDOR"},
        {"PEDIDOS_ITENS", "CODIGO DESCONTO DESCRICAO EMPRESA ID_PRODUTO ITEM QTDE REFERENCIA VLR_DESCONTO VLR_TOTAL VLR_UNIT"},
        {"FIN_CTARECEBER", "BANCO_CAIXA CHQ_AGENCIA CHQ_BANCO CHQ_CONTA_CORRENTE CHQ_EMITENTE CLIENTE CODIGO COMPLEMENTAR "
                           "CONTA_CREDITO DATA DATA_PAGTO DESCONTADO DESCONTO DESCONTOVALOR DESPESAS_BOLETO DESPESAS_CARTAO "
                           "DESPESAS_CARTORIO DESPESAS_JUROS DESPESAS_JUROSVALOR DESPESAS_MULTA DESPESAS_TOTAL DOCUMENTO EMPRESA "
                           "ESPECIE FORMA_PAGTO HISTORICO IDOPERADOR IDVENDA ID_PLANO_CONTA NOSSONUMERO NOTAFISCAL OBSERVACAO "
                           "PARCELA PLANO_CONTAS PROTESTOSTATUS QUITADO TIPO VALOR VALOR_PAGO VALOR_SALDO VENCIMENTO VENDEDOR"},
        {"FIN_CTAPAGAR", "BANCO_CAIXA CODIGO COMPLEMENTAR CONTA_CREDITO DATA DATA_PAGTO DESCONTO DESCONTOVALOR DESPESAS_BOLETO "
                         "DESPESAS_CARTORIO DESPESAS_JUROS DESPESAS_JUROSVALOR DESPESAS_MULTA DESPESAS_TOTAL DOCUMENTO EMPRESA "
                         "FORMA_PAGTO FORNECEDOR HISTORICO IDVENDA ID_PLANO_CONTA NOSSONUMERO NOTAFISCAL OBSERVACAO ORIGEM "
                         "PLANO_CONTAS PROTESTOSTATUS QUITADO SERIENF TIPO VALOR VALOR_PAGO VALOR_SALDO VENCIMENTO"},
        {"FIN_CARTAO", "BANCO_CAIXA CARTAO_BANDEIRA CARTAO_CNPJ CARTAO_NSU CLIENTE CODIGO DATA DATA_PAGTO DESPESAS_CARTAO_VALOR "
                       "DOCUMENTO EMPRESA ESPECIE FORMA_PAGTO HISTORICO IDOPERADOR IDVENDA NOTAFISCAL PARCELA PLANO_CONTAS "
                       "QUITADO VALOR VALOR_PAGO VENCIMENTO VENDEDOR"},
        {"CAIXA", "CONFERIDO_COFRE DATA_ABRE_CAIXA DATA_FECHA_CAIXA EMPRESA ENVIADASERVIDOR ID ID_USUARIO ID_VENDEDOR NOME_TERMINAL "
                  "STATUS VLR_ABRE_CAIXA VLR_CAIXA_CARTAO VLR_CAIXA_CHEQUE VLR_CAIXA_DINHEIRO VLR_CAIXA_PRAZO VLR_VENDA_BRUTA"},
        {"CAIXA_MOVIMENTO", "ANO CODIGO CONTACAIXA DATA DC DOCUMENTO EFETIVADO EMPRESA ESPECIE FORMA_PAGTO HISTORICO ID_BANDCARTAO "
                            "ID_CAIXA ID_CLIENTE ID_USUARIO ID_VENDA MES NOME_TERMINAL NOTAFISCAL PLN_CONTA TIPO_MOVIMENTO "
                            "VLR_CREDITO VLR_DEBITO"},
        {"COFRE", "CODIGO DATA_ABRE DATA_FECHA HORA_ABRE HORA_FECHA ID_EMPRESA ID_USUARIO_ABRE ID_USUARIO_FECHA SALDO_FINAL "
                  "SALDO_INICIAL STATUS"},
        {"COFRE_MOVIMENTO", "CODIGO CONFERIDO DATA_LANCAMENTO DATA_VENCIMENTO DC DIFERENCA ESPECIE HISTORICO ID_CAIXA ID_COFRE "
                            "ID_EMPRESA ID_USUARIO NOME_TERMINAL VALOR_CAIXA VL_CREDITO VL_DEBITO"},
        {"CONTA_CORRENTE_MOVIMENTO", "ANO CTA_CORRENTE DATA DATA_VENCIMENTO DC DOCUMENTO EFETIVADO EMPRESA HISTORICO ID_USUARIO MES "
                                     "NOME_TERMINAL PLN_CONTA VLR_CREDITO VLR_DEBITO VLR_SALDO"},
        // views
        {"VIEW_EMPRESA", "EMPRESA EMP_NOME EMP_NOME_FANTASIA EMP_CNPJ EMP_INSC_ESTADUAL EMP_ENDERECO EMP_ENDERECOCOMPLETO "
                         "EMP_NUMERO EMP_COMPLEMENTO EMP_CEP EMP_BAIRRO EMP_CIDADE EMP_UF EMP_FONE EMP_CONTATOCOMPLETO "
                         "EMP_CARNE_MSG EMP_EMAIL EMP_SITE SRV_EMPRESA SRV_SITE SRV_ANO SRV_MES SRV_DIA IMAGEM"},
        {"VIEW_CLIENTES", "CODIGO NOME ATIVO"},
        {"VIEW_MUNICIPIO_ESTADO", "COD_MUNIC NOME_MUNIC UF COD_UF"},
        {"VIEW_CONTA_CORRENTE_DADOS", "CODIGO DADOS_CONTA EMPRESA BANCO NOME_BANCO AGENCIA CTA_CORRENTE CTA_CORRENTE_DIG NOME_CORRENTISTA"},
        {"VIEW_PLANOCONTAS", "CODIGO_PLANO NOME TIPO"},
        {"VIEW_BALANCO_ESTOQUE", "FK_BALANCO FK_GRUPO FK_PRODUTO FK_USUARIO PRODUTO_DESCRICAO QTD_ATUAL QTD_DIFERENCA QTD_NOVO "
                                 "REFERENCIA VLR_CUSTO VLR_VENDA"},
        {"VIEW_VENDAITEM", "CLIENTE CODIGO DESCRICAO EMISSAO EMPRESA PRODUTO QUANTIDADE VLR_DESCONTO VLR_TOTAL VLR_UNIT"},
        {"VIEW_NOTAFISCAL", "CFOP CLIENTE_NOME EMISSAO IMPRESSO NF_QTDE_PRODUTOS NF_VALOR_PRODUTOS NF_VALOR_TOTAL NOTAFISCAL "
                            "OPERACAO PEDIDO TIPONF"},
        {"VIEW_ROMANEIO", "CLIENTE CLIENTE_FONE CLIENTE_NOME DATA EMPRESA NUMERO_NOTAFISCAL TRANSPORTADORA_NOME "
                          "TRANSPORTADORA_VOLUME VLR_TOTAL CLIENTE_DDD CLIENTE_ENDERECO CLIENTE_BAIRRO CLIENTE_NOMECIDADE "
                          "CLIENTE_UF CLIENTE_CEP"},
        {"VIEW_FATURAS", "EMPRESA IDVENDA DATA VENCIMENTO DOCUMENTO PARCELA VALOR"},
        {"VIEW_COMPRAS", "BAIXADO CHAVE_NFE CODIGO DATA EMPRESA ENTRADA FORNECEDOR FORNECEDOR_NOME NOTAFISCAL PEDIDOCOMPRA "
                         "QTDE_TOTAL VLR_TOTAL"},
        {"VIEW_PEDIDOSVENDAS", "APROVADO CLIENTE CLIENTE_NOME CNPJ CODIGO DATA DATA_ENTREGA EMPRESA FORMA_PAGTO FORMA_PAGTO_NOME "
                               "PRODUZINDO QTDE_TOTAL SITUACAO STATUS VENDEDOR VENDEDOR_NOME VLR_TOTAL TIPO DOCUMENTO IE ENDERECO "
                               "NUMERO BAIRRO CEP NOMECIDADE UF FONE CELULAR CONTATO EMAIL TRANSPORTADORA_NOME OBSERVACAO"},
        {"VIEW_PEDIDOSITENS", "CODIGO DESCONTO DESCRICAO QUANTIDADE REFERENCIA VALOR_UNIT"},
        {"VIEW_FIN_CTARECEBER", "CLIENTE DATA DATA_PAGTO DESCONTADO DESPESAS_TOTAL DOCUMENTO EMPRESA FORMAPAGAMENTO HISTORICO "
                                "NOME_CLIENTE NOTAFISCAL QUITADO VALOR VALOR_DIFERENCA VALOR_PAGO VENCIMENTO RESTRICAO VENDEDOR "
                                "CONTACAIXA CARTEIRA CONTACORRENTE FORMA_PAGTO"},
        {"VIEW_BOLETOS", "DATA DOCUMENTO NOME_CLIENTE NOME_VENDEDOR NOSSONUMERO NOTAFISCAL VALOR VENCIMENTO"},
        {"VIEW_FIN_CARTAO", "CARTAO_BANDEIRA CARTAO_NSU CARTAO_TIPO CODIGO DATA DATA_PAGTO DESPESAS_CARTAO_VALOR DOCUMENTO "
                            "HISTORICO NOTAFISCAL QUITADO VALOR VALOR_PAGO VENCIMENTO ESPECIE"},
        {"VIEW_CAIXA", "DATA_ABRE_CAIXA EMPRESA ID ID_USUARIO NOME_TERMINAL STATUS USER_NOME"},
    };
    // The checks aren't fatal, so a single run names all the missing tables and columns at once.
    for (const Objeto& t : tabelas) {
        const QString nome = QString::fromLatin1(t.nome);
        // RDB$RELATIONS holds views along with tables, which is why the same query serves the
        // entries below the views mark.
        EXPECT_TRUE(Existe(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = ?"), {nome})) << t.nome;
        // Empty parts are skipped, so a doubled blank in the list doesn't turn into a column with
        // an empty name.
        for (const QString& c : QString::fromLatin1(t.colunas).split(u' ', Qt::SkipEmptyParts))
            EXPECT_TRUE(ColunaExiste(nome, c)) << t.nome << "." << c.toStdString();
    }
    // Only their presence is checked here; what some of the procedures do is tested further down,
    // SPCOMPRA_ESTOQUE and SPNFE_PROCESSAR among them.
    for (const char* p : {"SPCOMPRA_ESTOQUE", "SPNFE_PROCESSAR", "SPPEDIDOS_CALCULA", "SPCTAPAGAR_MOVTO", "SPFIN_CTARECEBER_BAIXAR",
                          "SPFIN_CARTAO_BAIXAR", "SP_MOVIMENTO_BANCO", "SP_DRE"})
        EXPECT_TRUE(Existe(QStringLiteral("SELECT COUNT(*) FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = ?"), {QString::fromLatin1(p)})) << p;
    // In Firebird's catalog RDB$FIELDS holds the domains, while the columns of tables are in
    // RDB$RELATION_FIELDS.
    for (const char* d : {"FINTEIRO", "FCODIGO", "FNOME", "FNOME250", "FVALOR", "FDATA", "FIMAGEM"})
        EXPECT_TRUE(Existe(QStringLiteral("SELECT COUNT(*) FROM RDB$FIELDS WHERE RDB$FIELD_NAME = ?"), {QString::fromLatin1(d)})) << d;
    // These indexes are asked for by name, so making the same index under another name would fail
    // here.
    for (const char* i : {"CAD_NCM_IDX_CODIGO", "CAD_PRODUTOS_IDX_REFERENCIA"})
        EXPECT_TRUE(Existe(QStringLiteral("SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME = ?"), {QString::fromLatin1(i)})) << i;
    // Name, type and table are matched together: an index or a unique constraint called PK_PIX
    // wouldn't do.
    EXPECT_TRUE(Existe(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATION_CONSTRAINTS WHERE RDB$CONSTRAINT_NAME = 'PK_PIX' "
                                      "AND RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' AND RDB$RELATION_NAME = 'PIX'"), {}));
    // Both rules must be CASCADE, so that deleting the referenced row or changing its key carries
    // through to the rows pointing at it, instead of being refused.
    EXPECT_TRUE(Existe(QStringLiteral("SELECT COUNT(*) FROM RDB$REF_CONSTRAINTS WHERE RDB$CONSTRAINT_NAME = 'FK_FIN_CARTAO_IDVENDAS' "
                                      "AND RDB$DELETE_RULE = 'CASCADE' AND RDB$UPDATE_RULE = 'CASCADE'"), {}));
    // FNOME250 keeps the case- and accent-insensitive collation
    EXPECT_EQ(Valor(QStringLiteral("SELECT TRIM(C.RDB$COLLATION_NAME) FROM RDB$FIELDS F JOIN RDB$COLLATIONS C "
                                   "ON C.RDB$COLLATION_ID = F.RDB$COLLATION_ID AND C.RDB$CHARACTER_SET_ID = F.RDB$CHARACTER_SET_ID "
                                   "WHERE F.RDB$FIELD_NAME = 'FNOME250'")).toString(), QStringLiteral("WIN_PTBR"));
    // The length sits in the domain behind the column, reached through RDB$FIELD_SOURCE. It is
    // counted in bytes, so 200 means 200 characters only in a character set of one byte each.
    EXPECT_EQ(Valor(QStringLiteral("SELECT F.RDB$FIELD_LENGTH FROM RDB$RELATION_FIELDS R JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = R.RDB$FIELD_SOURCE "
                                   "WHERE R.RDB$RELATION_NAME = 'CONFIG_EMPRESAS' AND R.RDB$FIELD_NAME = 'EMAIL_ENVIA_XML_EMAIL'")).toInt(), 200);
}

// Pins down the number and the position of the view's columns, then checks how it fills them for a
// sale with a customer and for one with almost nothing.
TEST_F(AtualizaBanco, VisaoVendasTemAs127ColunasEmOrdem)
{
    ASSERT_TRUE(AtualizarBanco(*m_conexao).Sucesso);
    // The condition is false for all rows, so the query brings back no data but still describes
    // the columns.
    QSqlQuery q = Exec(QStringLiteral("SELECT * FROM VIEW_VENDAS WHERE 1 = 0"));
    const QSqlRecord rec = q.record();
    // Fatal, because with another count the positions checked below would no longer point at the
    // columns meant.
    ASSERT_EQ(rec.count(), 127);
    // Positions count from 0, so 33 is the thirty-fourth column and 126 the last of the 127.
    // Together the four samples show a column slipped in or dropped between them, even when the
    // total still fits.
    EXPECT_EQ(rec.fieldName(0), QStringLiteral("CODIGO"));
    EXPECT_EQ(rec.fieldName(4), QStringLiteral("CLIENTE_NOME"));
    EXPECT_EQ(rec.fieldName(33), QStringLiteral("ISS"));
    EXPECT_EQ(rec.fieldName(126), QStringLiteral("ID_PLANO_CONTAS"));

    // RETURNING gives the code the database assigned, so the test doesn't rely on the numbering
    // starting at a given value.
    const int cli = Valor(QStringLiteral("INSERT INTO CAD_CLIENTES (NOME) VALUES ('ANA') RETURNING CODIGO")).toInt();
    // Two different amounts, 2 and 18, so that columns swapped in the view would show.
    const int v1 = Valor(QStringLiteral("INSERT INTO VENDAS (EMPRESA, ID_CLIENTE, ISS_ALIQUITA, ICMS_VALOR) VALUES (1, ?, 2, 18) RETURNING CODIGO"), {cli}).toInt();
    // A sale with only its company, to see what the view puts where customer and seller are not
    // given.
    const int v2 = Valor(QStringLiteral("INSERT INTO VENDAS (EMPRESA) VALUES (1) RETURNING CODIGO")).toInt();
    // The view renames what it reads: ISS_ALIQUITA comes out as ISS, ICMS_VALOR as VICMS and
    // ID_CLIENTE as CLIENTE.
    QSqlQuery a = Exec(QStringLiteral("SELECT CLIENTE, CLIENTE_NOME, ISS, VICMS FROM VIEW_VENDAS WHERE CODIGO = ?"), {v1});
    ASSERT_TRUE(a.next());
    EXPECT_EQ(a.value(0).toInt(), cli);
    EXPECT_EQ(a.value(1).toString(), QStringLiteral("ANA"));
    EXPECT_DOUBLE_EQ(a.value(2).toDouble(), 2.0);
    EXPECT_DOUBLE_EQ(a.value(3).toDouble(), 18.0);
    // A sale without a customer must still have its row in the view, under a stand-by name. If the
    // view dropped the row, Valor would return an empty string and the comparison would fail.
    EXPECT_EQ(Valor(QStringLiteral("SELECT CLIENTE_NOME FROM VIEW_VENDAS WHERE CODIGO = ?"), {v2}).toString(), QStringLiteral("CONSUMIDOR FINAL"));
    // The same holds for the seller. The text has an accent, so this also checks that it comes
    // through the connection's character set intact.
    EXPECT_EQ(Valor(QStringLiteral("SELECT VENDEDOR_NOME FROM VIEW_VENDAS WHERE CODIGO = ?"), {v2}).toString(), QStringLiteral("VENDEDOR NÃO INFORMADO"));
}

// VIEW_EMPRESA joins single columns into ready-made address and contact texts. The row below
// leaves the complement and the logo empty, as joining a NULL in SQL would otherwise turn the
// whole text into NULL.
TEST_F(AtualizaBanco, VisaoEmpresaMontaEnderecoEContato)
{
    ASSERT_TRUE(AtualizarBanco(*m_conexao).Sucesso);
    // EMD_BAIRRO is the column's actual name in this table, though the view hands it out as
    // EMP_BAIRRO.
    Exec(QStringLiteral("INSERT INTO CONFIG_EMPRESAS (RAZAO_SOCIAL, END_ENDERECO, END_NUMERO, EMD_BAIRRO, END_CEP, END_CIDADE, END_UF, "
                        "TELEFONE, EMAIL, IMG_LOGO) VALUES ('LOJA', 'RUA A', '10', 'CENTRO', '01001000', 'SÃO PAULO', 'SP', "
                        "'1133334444', 'a@b.com', NULL)"));
    QSqlQuery q = Exec(QStringLiteral("SELECT EMP_ENDERECOCOMPLETO, EMP_CONTATOCOMPLETO, SRV_EMPRESA, SRV_SITE, SRV_ANO, SRV_MES, "
                                      "SRV_DIA, EMP_BAIRRO FROM VIEW_EMPRESA WHERE EMP_NOME = 'LOJA'"));
    // Fatal, since the values below can't be read without a row; the row is picked by EMP_NOME,
    // which the view takes from RAZAO_SOCIAL.
    ASSERT_TRUE(q.next());
    // no complement: the separators stay
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("RUA A, Nº: 10,  Bairro: CENTRO, CEP: 01001000 / SÃO PAULO - SP"));
    // The two blanks after "Fone:" belong to the expected text, as does the lack of brackets
    // around a missing area code.
    EXPECT_EQ(q.value(1).toString(), QStringLiteral("Fone:  1133334444 e-mail: a@b.com"));
    // Nothing inserted above feeds these two columns; the view fills them with three asterisks.
    EXPECT_EQ(q.value(2).toString(), QStringLiteral("***"));
    EXPECT_EQ(q.value(3).toString(), QStringLiteral("***"));
    // Year, month and day come as three separate numbers and are compared with the date of the
    // machine running the test.
    const QDate hoje = QDate::currentDate();
    EXPECT_EQ(q.value(4).toInt(), hoje.year());
    EXPECT_EQ(q.value(5).toInt(), hoje.month());
    EXPECT_EQ(q.value(6).toInt(), hoje.day());
    // The district typed into EMD_BAIRRO, read on its own here and as a part of the full address
    // above.
    EXPECT_EQ(q.value(7).toString(), QStringLiteral("CENTRO"));
}

// Books a purchase into stock and takes it back out, each time calling the procedure twice, to
// show that repeating a call changes nothing. It also fixes which product fields follow the
// purchase and which remain the shop's.
TEST_F(AtualizaBanco, CompraBaixadaUmaVezEEstornada)
{
    ASSERT_TRUE(AtualizarBanco(*m_conexao).Sucesso);
    // The product starts with values that differ from the purchase line on purpose: no stock value
    // at all, unit UN against KG, ICMS code 10 against 0, and ATIVO on NAO. After booking, each
    // field then tells where its value came from.
    const int p1 = Valor(QStringLiteral("INSERT INTO CAD_PRODUTOS (EMPRESA, DESCRICAO, ESTOQUESALDO, BALANCA, ATIVO, UNIDADE, "
                                        "ID_CST_ICMS, ID_CST_IPI, ID_CST_PIS, ID_CST_COFINS) VALUES (1, 'ARROZ', NULL, 'SIM', 'NAO', "
                                        "'UN', 10, 49, 49, 49) RETURNING CODIGO")).toInt();
    // Starts with a stock of 2, so the sum is tested on a real number and not only on a NULL.
    const int p2 = Valor(QStringLiteral("INSERT INTO CAD_PRODUTOS (EMPRESA, DESCRICAO, ESTOQUESALDO) VALUES (1, 'FEIJAO', 2) RETURNING CODIGO")).toInt();
    // the same product code in another company is not touched
    const int outra = Valor(QStringLiteral("INSERT INTO CAD_PRODUTOS (EMPRESA, DESCRICAO, ESTOQUESALDO) VALUES (2, 'OUTRA', 1) RETURNING CODIGO")).toInt();
    // The purchase points to this order through PEDIDOINTERNO, and the order's EFETIVADO has to
    // follow the purchase both ways.
    const int pedido = Valor(QStringLiteral("INSERT INTO COMPRA_PEDIDOS (EFETIVADO) VALUES ('NAO') RETURNING CODIGO")).toInt();
    const int compra = Valor(QStringLiteral("INSERT INTO COMPRAS (EMPRESA, PEDIDOINTERNO, ATUALIZADO) VALUES (1, ?, 'NAO') RETURNING CODIGO"), {pedido}).toInt();
    // Only the purchase, product, quantity, unit price and sale price are parameters. The codes,
    // the lot and the dates are the same for both lines, with the margin fixed at 30.
    const QString item = QStringLiteral("INSERT INTO COMPRAS_ITENS (CODIGO, IDPRODUTO, QTD_SALDO, VL_UNITARIO, MG_LUCRO, PRC_VENDA, DATAENTRADA, "
                                        "LOTE, VALIDADE, UND, IDNCM, IDCEST, IDCSTORIGEM, IDCSTICMS, IDCSOSNICMS, IDANP, IDCSTIPI, IDCSTPIS, "
                                        "IDCSTCOFINS, INDESCALA, CFOP, QTDE_FRACIONADO) VALUES (?, ?, ?, ?, 30, ?, '2026-05-04', 'L1', "
                                        "'2027-01-31', 'KG', '10063021', '1700100', 0, 0, 102, NULL, 99, 1, 1, 'SIM', 5102, 1)");
    // The prices fit that margin of 30 %: 4.50 x 1.30 = 5.85 here, and 7.00 x 1.30 = 9.10 on the
    // next line.
    Exec(item, {compra, p1, 5.0, 4.5, 5.85});
    Exec(item, {compra, p2, 3.0, 7.0, 9.1});
    Exec(QStringLiteral("INSERT INTO COMPRAS_ITENS (CODIGO, IDPRODUTO, QTD_SALDO) VALUES (?, ?, 9)"), {compra, outra});

    // One statement for the three products, used before and after the reversal.
    const QString estoque = QStringLiteral("SELECT ESTOQUESALDO FROM CAD_PRODUTOS WHERE CODIGO = ?");
    // Booked once, the purchase adds 5 and 3. If the second call counted as well, the stocks would
    // read 10 and 8.
    for (int vez = 0; vez < 2; ++vez)
        Exec(QStringLiteral("EXECUTE PROCEDURE SPCOMPRA_ESTOQUE(?, 'BAIXAR')"), {compra});
    // The stock was NULL, and in SQL NULL + 5 is NULL, which would read as 0 here. The 5 shows
    // that a missing stock is taken as zero.
    EXPECT_DOUBLE_EQ(Valor(estoque, {p1}).toDouble(), 5.0);
    // 2 in stock and 3 bought.
    EXPECT_DOUBLE_EQ(Valor(estoque, {p2}).toDouble(), 5.0);
    // The line for this product has a quantity of 9, but the product belongs to company 2 and the
    // purchase to company 1, so its stock stays at 1.
    EXPECT_DOUBLE_EQ(Valor(estoque, {outra}).toDouble(), 1.0);
    // The three ICMS, PIS and COFINS codes are joined into one text at position 17, with ETQ after
    // it at 18; the checks below go by these positions.
    QSqlQuery p = Exec(QStringLiteral("SELECT UNIDADE, PRC_COMPRAS, PRC_CUSTO, MG_LUCRO, PRC_VENDA, DT_ULTIMA_COMPRA, LOTE, DT_VALIDADE, "
                                      "BALANCA, ATIVO, ID_NCM, ID_CEST, ID_CSOSN_ICMS, ID_CST_IPI, INDESCALA, CFOP_DENTRO_ESTADO, QTD_FRACAO, "
                                      "ID_CST_ICMS || '/' || ID_CST_PIS || '/' || ID_CST_COFINS, ETQ FROM CAD_PRODUTOS WHERE CODIGO = ?"), {p1});
    ASSERT_TRUE(p.next());
    // the unit and the situation codes are the shop's, not the supplier's; new labels are due
    EXPECT_EQ(p.value(0).toString(), QStringLiteral("UN"));
    // The purchase line brought 0, 1 and 1 for these codes; the product keeps its own.
    EXPECT_EQ(p.value(17).toString(), QStringLiteral("10/49/49"));
    EXPECT_EQ(p.value(18).toString(), QStringLiteral("SIM"));
    // With a fraction of 1 and no added charges on the line, purchase price and cost are both the
    // plain unit price.
    EXPECT_DOUBLE_EQ(p.value(1).toDouble(), 4.5);
    EXPECT_DOUBLE_EQ(p.value(2).toDouble(), 4.5);
    EXPECT_DOUBLE_EQ(p.value(3).toDouble(), 30.0);
    EXPECT_DOUBLE_EQ(p.value(4).toDouble(), 5.85);
    // Taken from the line's own DATAENTRADA; the purchase header was inserted without a date.
    EXPECT_EQ(p.value(5).toDate(), QDate(2026, 5, 4));
    EXPECT_EQ(p.value(6).toString(), QStringLiteral("L1"));
    EXPECT_EQ(p.value(7).toDate(), QDate(2027, 1, 31));
    // how the product is sold stays the shop's: still weighed, its CSOSN and CFOP untouched
    EXPECT_EQ(p.value(8).toString(), QStringLiteral("SIM"));
    // The product was entered with ATIVO on NAO, so booking a purchase of it makes it active
    // again.
    EXPECT_EQ(p.value(9).toString(), QStringLiteral("SIM"));
    // NCM and CEST were empty in the product and come from the purchase line.
    EXPECT_EQ(p.value(10).toString(), QStringLiteral("10063021"));
    EXPECT_EQ(p.value(11).toString(), QStringLiteral("1700100"));
    // The line carried CSOSN 102, yet the product's field stays empty: an empty code is not filled
    // from the purchase.
    EXPECT_TRUE(p.value(12).isNull());
    // The line had 99 for IPI; the product's 49 stands.
    EXPECT_EQ(p.value(13).toInt(), 49);
    EXPECT_EQ(p.value(14).toString(), QStringLiteral("SIM"));
    // CFOP 5102 on the line is not copied either.
    EXPECT_TRUE(p.value(15).isNull());
    // The quantity per package does follow the line, from QTDE_FRACIONADO.
    EXPECT_DOUBLE_EQ(p.value(16).toDouble(), 1.0);
    // This flag goes from NAO to SIM with the first booking and says that the purchase is now in
    // stock.
    EXPECT_EQ(Valor(QStringLiteral("SELECT ATUALIZADO FROM COMPRAS WHERE CODIGO = ?"), {compra}).toString(), QStringLiteral("SIM"));
    EXPECT_EQ(Valor(QStringLiteral("SELECT EFETIVADO FROM COMPRA_PEDIDOS WHERE CODIGO = ?"), {pedido}).toString(), QStringLiteral("SIM"));

    // Reversed twice for the same reason as it was booked twice: a second reversal that counted
    // would leave -5 and -1.
    for (int vez = 0; vez < 2; ++vez)
        Exec(QStringLiteral("EXECUTE PROCEDURE SPCOMPRA_ESTOQUE(?, 'ESTORNAR')"), {compra});
    // 5 less 5. The stock ends as 0, whereas it had begun as NULL, which this comparison can't
    // tell apart.
    EXPECT_DOUBLE_EQ(Valor(estoque, {p1}).toDouble(), 0.0);
    EXPECT_DOUBLE_EQ(Valor(estoque, {p2}).toDouble(), 2.0);
    // With both flags back on NAO, the purchase and its order stand as they did before the
    // booking.
    EXPECT_EQ(Valor(QStringLiteral("SELECT ATUALIZADO FROM COMPRAS WHERE CODIGO = ?"), {compra}).toString(), QStringLiteral("NAO"));
    EXPECT_EQ(Valor(QStringLiteral("SELECT EFETIVADO FROM COMPRA_PEDIDOS WHERE CODIGO = ?"), {pedido}).toString(), QStringLiteral("NAO"));
    // prices and codes stay as the purchase left them
    EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT PRC_VENDA FROM CAD_PRODUTOS WHERE CODIGO = ?"), {p1}).toDouble(), 5.85);
    // any other action does nothing
    Exec(QStringLiteral("EXECUTE PROCEDURE SPCOMPRA_ESTOQUE(?, 'OUTRA')"), {compra});
    // Unchanged at 2, the value the reversal left, so an unknown action neither adds nor
    // subtracts.
    EXPECT_DOUBLE_EQ(Valor(estoque, {p2}).toDouble(), 2.0);
}

// Covers an error raised before any step is run: the screen must show it to the user and still
// hand back a result that says it failed.
TEST(TelaAtualizaBanco, ErroForaDoExecutorEhRegistradoEMostrado)
{
    // a database without the version table: the update cannot even start
    const QString arquivo = caravo::test::NovaPastaTemporaria(QStringLiteral("vazio")) + QStringLiteral("/vazio.fdb");
    // An empty Firebird file, in contrast to CriarBancoCaravo, which the fixture uses to get the
    // base schema.
    CriarBancoFirebird(arquivo);
    TCrvConexao conexao;
    conexao.Params.Database = arquivo;
    conexao.Open();
    QStringList mostrados;
    // The screen shows its errors through this replaceable static function. The lambda refers to a
    // local list, so it has to be taken out again before the test ends.
    TFrmAtualizaBanco::MostrarErro = [&](const QString& t) { mostrados << t; };
    {
        // The constructor runs the update itself, which is why the result can be read straight
        // after it.
        TFrmAtualizaBanco tela(conexao);
        // The global pointer follows the screen's life: set while tela exists, and null once the
        // inner block has destroyed it.
        EXPECT_EQ(FrmAtualizaBanco, &tela);
        EXPECT_FALSE(tela.Resultado().Sucesso);
        // Empty, since the failure came before the first step.
        EXPECT_TRUE(tela.Resultado().Passos.isEmpty());
    }
    EXPECT_EQ(FrmAtualizaBanco, nullptr);
    // Cleared ahead of the fatal assertion below, which could leave the test early with the
    // function still pointing at the dead list.
    TFrmAtualizaBanco::MostrarErro = nullptr;
    // Exactly one message: the error must neither be lost nor be shown twice. The assertion is
    // fatal because the next check reads the first entry.
    ASSERT_EQ(mostrados.size(), 1);
    // The text has to name the table that couldn't be read, or the user's report would say too
    // little.
    EXPECT_TRUE(mostrados[0].contains(QStringLiteral("CONFIG_VERSAO")));
    conexao.Close();
}

// The creation function builds the base schema and applies the steps in one call, so a new shop
// starts at the newest version.
TEST(CriarBancoCaravoAtual, NovoArquivoNaVersaoAtual)
{
    const QString arquivo = caravo::test::NovaPastaTemporaria(QStringLiteral("novo")) + QStringLiteral("/caravo.fdb");
    CriarBancoCaravoAtual(arquivo);
    // A connection of its own, opened after the function returned, so what it reads must have been
    // committed to the file.
    TCrvConexao conexao;
    conexao.Params.Database = arquivo;
    conexao.Open();
    EXPECT_EQ(VersaoBanco(conexao), UltimoPassoAtualizacao());
    conexao.Close();
}

// The same creation, but over the network to a running server instead of straight on the file. The
// server process opens the file, so the path has to be one that it can reach.
TEST(CriarBancoCaravoAtual, PeloServidorFirebird)
{
    QString servidor, senha;
    // Fills in the address and the password when a server answers; without one the test is skipped
    // and not failed, so the suite can run on a machine that has none.
    if (!caravo::test::ServidorFirebirdDisponivel(&servidor, &senha))
        GTEST_SKIP() << "sem servidor Firebird em 127.0.0.1:3050";
    const QString arquivo = caravo::test::NovaPastaTemporaria(QStringLiteral("servidor")) + QStringLiteral("/caravo.fdb");
    CriarBancoCaravoAtual(arquivo, servidor, 3050, QStringLiteral("SYSDBA"), senha);
    // The port is text in Params but a number in the creation call above. No user name is set
    // here, so the connection's own default has to match the password given for SYSDBA.
    TCrvConexao conexao;
    conexao.Params.Server = servidor;
    conexao.Params.Port = QStringLiteral("3050");
    conexao.Params.Database = arquivo;
    conexao.Params.Password = senha;
    conexao.Open();
    EXPECT_EQ(VersaoBanco(conexao), UltimoPassoAtualizacao());
    QSqlQuery q(conexao.Database());
    // One row in the shipped table of towns shows that the data was loaded over the server as
    // well, and loaded only once.
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT COUNT(*) FROM CAD_MUNICIPIOS WHERE NOME = 'SAO PAULO'")));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 1);
    conexao.Close();
}

// Runs the real command-line program as a separate process and fixes its exit codes: 0 for
// success, 1 for a command that failed, 2 for a command it doesn't know.
TEST(FerramentaCaravoDb, CriaEInformaAVersao)
{
    const QString pasta = caravo::test::NovaPastaTemporaria(QStringLiteral("ferramenta"));
    // The DB folder isn't made by the test, so the tool has to create it along with the file.
    const QString arquivo = pasta + QStringLiteral("/DB/caravo.fdb");
    // Runs the tool with the given arguments and returns its exit code. CARAVO_DB_TOOL must be
    // defined by the build as a string literal, as QStringLiteral takes nothing else. saida may be
    // null when the output is of no interest.
    auto rodar = [](const QStringList& args, QString* saida) {
        QProcess p;
        p.start(QStringLiteral(CARAVO_DB_TOOL), args);
        // Waits for up to 120000 ms, two minutes, since creating a database runs all the update
        // steps.
        p.waitForFinished(120000);
        // Only standard output is taken, trimmed so that the line end printed after the version
        // doesn't spoil the comparison.
        if (saida)
            *saida = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
        return p.exitCode();
    };
    QString saida;
    EXPECT_EQ(rodar({QStringLiteral("create"), arquivo}, &saida), 0);
    EXPECT_TRUE(QFile::exists(arquivo));
    EXPECT_EQ(rodar({QStringLiteral("version"), arquivo}, &saida), 0);
    // The tool prints the version in its stored, zero-padded form and nothing else on standard
    // output.
    EXPECT_EQ(saida, VersaoBancoAtual());
    // an existing database is never overwritten
    EXPECT_EQ(rodar({QStringLiteral("create"), arquivo}, nullptr), 1);
    // Asking for the version of a missing file is an error with code 1, the same as for the
    // refused overwrite above.
    EXPECT_EQ(rodar({QStringLiteral("version"), pasta + QStringLiteral("/nenhum.fdb")}, nullptr), 1);
    EXPECT_EQ(rodar({QStringLiteral("outro")}, nullptr), 2);
}

// The database file the tool creates follows the program's files rule, read from the shop's ini
// whatever mask the tool was started with: owner-only, or shared with the group the ini names.
TEST(FerramentaCaravoDb, BancoCriadoSegueARegraDaLoja)
{
    // The group the test runs under is used because it surely exists on the machine and a process
    // may give its own files to it without special rights.
    const group* g = ::getgrgid(::getgid());
    ASSERT_NE(g, nullptr);
    // modo is the exact set of permission bits expected on the new file.
    struct Caso
    {
        const char* nome;
        QString grupo; // [PARAMETROS] GrupoArquivos; null: no ini at all
        unsigned modo;
    };
    // 0600 is for the owner alone, 0660 adds reading and writing for the group. A group name that
    // the system doesn't know must fall back to the narrower 0600, not to a file open to some
    // other group.
    const QList<Caso> casos = {
        {"sem ini", QString(), 0600},
        {"grupo da loja", QString::fromLocal8Bit(g->gr_name), 0660},
        {"grupo que não existe", QStringLiteral("grupo-que-nao-existe-7402"), 0600},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // Each case gets a new root, so an ini file written for one isn't found by the next.
        const QString raiz = caravo::test::NovaPastaTemporaria(QStringLiteral("loja")) + QStringLiteral("/Caravo");
        ASSERT_TRUE(QDir().mkpath(raiz + QStringLiteral("/Binarios")));
        // Null is told apart from empty on purpose: a null group means that no ini is written at
        // all.
        if (!c.grupo.isNull()) {
            QFile ini(raiz + QStringLiteral("/Binarios/Caravo.ini"));
            ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
            // Written in the local 8-bit encoding, the one the group name was read with. The QFile
            // goes out of scope at the end of this block, which closes it and puts the text on
            // disk before the tool starts.
            ini.write("[PARAMETROS]\nGrupoArquivos=" + c.grupo.toLocal8Bit() + "\n");
        }
        const QString arquivo = raiz + QStringLiteral("/DB/caravo.fdb");
        QProcess p;
        // Starts from the current environment and adds only CARAVO_HOME, so the tool still finds
        // its libraries and search paths; that variable leads it to this case's root.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("CARAVO_HOME"), raiz);
        p.setProcessEnvironment(env);
        // Runs in the child between fork and exec, so the test's own mask isn't touched. Under 022
        // a file asked for with 0660 would come out as 0640, and one asked for with 0666 as 0644;
        // neither is expected here, so the tool has to set the mode itself.
        p.setChildProcessModifier([] { ::umask(022); }); // a shell's usual mask
        p.start(QStringLiteral(CARAVO_DB_TOOL), {QStringLiteral("create"), arquivo});
        // A tool that hangs or doesn't start ends the test here, before its exit code is looked
        // at.
        ASSERT_TRUE(p.waitForFinished(120000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        struct stat st{};
        // encodeName turns the Qt path into the bytes that the file system uses, which stat needs.
        ASSERT_EQ(::stat(QFile::encodeName(arquivo).constData(), &st), 0);
        // st_mode also holds the file type; the mask 0777 keeps just the permissions, so a regular
        // file's 0100660 compares as 0660.
        EXPECT_EQ(st.st_mode & 0777, c.modo);
    }
}

} // namespace

// Quantities widened to 4 decimals: stored values survive the change, a weighed quantity keeps
// its decimals, and the views and procedures rebuilt over the new columns still work.
TEST_F(AtualizaBanco, QuantidadesComQuatroDecimaisMantemOsValores)
{
    // Product and sale go in before the update, while the quantity columns still have their old
    // type, so that the change of type has values to carry over.
    const int produto = Valor(QStringLiteral("INSERT INTO CAD_PRODUTOS (EMPRESA, DESCRICAO, ESTOQUESALDO) "
                                             "VALUES (1, 'QUEIJO', 12.5) RETURNING CODIGO")).toInt();
    const int venda = Valor(QStringLiteral("INSERT INTO VENDAS (EMPRESA, OPERACAO) VALUES (1, 'SAIDA') RETURNING CODIGO")).toInt();
    ASSERT_TRUE(AtualizarBanco(*m_conexao).Sucesso);
    // Cast to text because the number of decimals is the point: as a double, 12.5 and 12.5000
    // would look alike.
    const QString estoque = QStringLiteral("SELECT CAST(ESTOQUESALDO AS VARCHAR(30)) FROM CAD_PRODUTOS WHERE CODIGO = ?");
    EXPECT_EQ(Valor(estoque, {produto}).toString(), QStringLiteral("12.5000"));

    // Three decimals, a weighed 735 grams, which a column with two decimals would have rounded to
    // 0.74 or cut to 0.73.
    Exec(QStringLiteral("INSERT INTO VENDAS_ITENS (CODIGO, ITEM, ID_PRODUTO, QUANTIDADE) VALUES (?, 1, ?, 0.735)"), {venda, produto});
    // Read through the view and not from the table, so a view that still had the old column type
    // would show fewer decimals.
    EXPECT_EQ(Valor(QStringLiteral("SELECT CAST(QUANTIDADE AS VARCHAR(30)) FROM VIEW_VENDAITEM WHERE CODIGO = ?"), {venda}).toString(),
              QStringLiteral("0.7350"));
    // Closing the sale takes the item out of stock: 12.5000 - 0.7350 = 11.7650, with no decimal
    // lost in the procedure's own variables.
    Exec(QStringLiteral("EXECUTE PROCEDURE SPNFE_PROCESSAR(1, ?, 'FECHAR')"), {venda});
    EXPECT_EQ(Valor(estoque, {produto}).toString(), QStringLiteral("11.7650"));

    // The stock count needs a header row first; its items are then written through the view.
    const int balanco = Valor(QStringLiteral("INSERT INTO BALANCO_ESTOQUE (FK_EMPRESA) VALUES (1) RETURNING CODIGO")).toInt();
    // The insert goes into the view and the check below reads BALANCO_ESTOQUE_ITENS, so the
    // rebuilt view must still pass written rows on to its table.
    Exec(QStringLiteral("INSERT INTO VIEW_BALANCO_ESTOQUE (FK_BALANCO, FK_PRODUTO, QTD_ATUAL, QTD_NOVO) VALUES (?, ?, 11.765, 0.125)"),
         {balanco, produto});
    EXPECT_EQ(Valor(QStringLiteral("SELECT CAST(QTD_NOVO AS VARCHAR(30)) FROM BALANCO_ESTOQUE_ITENS WHERE FK_BALANCO = ?"), {balanco})
                  .toString(),
              QStringLiteral("0.1250"));
    // An index over the product table that must still be there after the column types were
    // changed.
    EXPECT_TRUE(Existe(QStringLiteral("SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME = ?"),
                       {QStringLiteral("CAD_PRODUTOS_IDX_EMP_REFERENCIA")}));
}

// A CFOP typed with its dot ("5.102") on a sale's line or a terminal becomes its four digits, and a
// CFOP row kept without its operation takes it from its first digit: the update leaves no line a
// file must drop.
TEST_F(AtualizaBanco, CFOPFicaComQuatroDigitosEComOperacao)
{
    // The rows are seeded on the "001" schema, since the conversion is done by a step of the
    // update that follows.
    const int venda = Valor(QStringLiteral("INSERT INTO VENDAS (EMPRESA, OPERACAO) VALUES (1, 'SAIDA') RETURNING CODIGO")).toInt();
    Exec(QStringLiteral("INSERT INTO VENDAS_ITENS (CODIGO, ITEM, CFOP) VALUES (?, 1, '5.102')"), {venda});
    // A code that is already right, to show that the conversion leaves it alone.
    Exec(QStringLiteral("INSERT INTO VENDAS_ITENS (CODIGO, ITEM, CFOP) VALUES (?, 2, '6403')"), {venda});
    // MATCHING (CODIGO) makes this work whether or not the base schema ships the row. The two rows
    // cover both forms of a missing operation: NULL here, an empty text in the next.
    Exec(QStringLiteral("UPDATE OR INSERT INTO CAD_CFOP (CODIGO, DESCRICAO, OPERACAO) VALUES (5102, 'VENDA', NULL) MATCHING (CODIGO)"));
    Exec(QStringLiteral("UPDATE OR INSERT INTO CAD_CFOP (CODIGO, DESCRICAO, OPERACAO) VALUES (1102, 'COMPRA', '') MATCHING (CODIGO)"));
    ASSERT_TRUE(AtualizarBanco(*m_conexao).Sucesso);
    // LIST joins the values in the order it reads them, so the sorting has to be done in the inner
    // query.
    EXPECT_EQ(Valor(QStringLiteral("SELECT LIST(CFOP, '|') FROM (SELECT CFOP FROM VENDAS_ITENS WHERE CODIGO = ? ORDER BY ITEM)"),
                    {venda}).toString(),
              QStringLiteral("5102|6403"));
    // The first digit decides: 5102 begins with 5 and is an outgoing operation, S; 1102 begins
    // with 1 and is an incoming one, E.
    EXPECT_EQ(Valor(QStringLiteral("SELECT OPERACAO FROM CAD_CFOP WHERE CODIGO = 5102")).toString(), QStringLiteral("S"));
    EXPECT_EQ(Valor(QStringLiteral("SELECT OPERACAO FROM CAD_CFOP WHERE CODIGO = 1102")).toString(), QStringLiteral("E"));
}

// Products sharing a reference in one company do not stop the update: the unique index waits,
// the operator is shown them (empty references are none), and the index goes in once they are
// told apart.
TEST_F(AtualizaBanco, ReferenciasRepetidasListadasSemFalharAAtualizacao)
{
    // Run five times with different companies and references, and once more at the end for the
    // insert that must be refused.
    const QString produto = QStringLiteral("INSERT INTO CAD_PRODUTOS (EMPRESA, REFERENCIA, DESCRICAO) VALUES (?, ?, 'P') RETURNING CODIGO");
    // These two references differ only in letter case, and they must be treated as the same one.
    const int a = Valor(produto, {1, QStringLiteral("ABC")}).toInt();
    const int b = Valor(produto, {1, QStringLiteral("abc")}).toInt();
    // The same reference in another company is no repetition, as the rule holds within one
    // company.
    Valor(produto, {2, QStringLiteral("ABC")});
    // Two products of company 1 with an empty reference: a plain comparison would list them as a
    // repeated pair.
    Valor(produto, {1, QStringLiteral("")});
    Valor(produto, {1, QStringLiteral("")});
    // Counts the unique index by name, 0 while it waits and 1 once it is in.
    const QString indice = QStringLiteral("SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'CAD_PRODUTOS_UNQ_REFERENCIA'");

    QStringList avisos;
    // Warnings have a replaceable function of their own, apart from the one for errors: repeated
    // references are something to tell the operator, not a failed update.
    TFrmAtualizaBanco::MostrarAviso = [&](const QString& t) { avisos << t; };
    {
        // The update runs in the constructor, followed by the check of the references; both are
        // over when the block ends.
        TFrmAtualizaBanco tela(*m_conexao);
        EXPECT_TRUE(tela.Resultado().Sucesso) << tela.Resultado().Erro.toStdString();
    }
    // Put back before the fatal assertion on the number of warnings, so an early return can't
    // leave the lambda bound to a list that no longer exists.
    TFrmAtualizaBanco::MostrarAviso = nullptr;
    // The version is the newest one although the index is missing, so the pending index doesn't
    // hold back the steps.
    EXPECT_EQ(Versao(), VersaoBancoAtual());
    EXPECT_EQ(Valor(indice).toInt(), 0);
    ASSERT_EQ(avisos.size(), 1);
    // The pair may be listed in either order and the reference in either spelling, so both orders
    // are accepted and letter case is ignored. In the second text the markers are swapped: a still
    // replaces %1 and so comes last.
    EXPECT_TRUE(avisos[0].contains(QStringLiteral("\r\nEmpresa 1, referência ABC: produtos %1, %2\r\n").arg(a).arg(b), Qt::CaseInsensitive)
                || avisos[0].contains(QStringLiteral("\r\nEmpresa 1, referência ABC: produtos %2, %1\r\n").arg(a).arg(b), Qt::CaseInsensitive))
        << avisos[0].toStdString();
    EXPECT_FALSE(avisos[0].contains(QStringLiteral("Empresa 2")));
    // The update leaves no empty text in the column. Firebird's unique indexes let NULL repeat but
    // not an empty text, so the two products could not both keep theirs.
    EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM CAD_PRODUTOS WHERE REFERENCIA = ''")).toInt(), 0);

    // Changing one of the pair is enough to lift the repetition; the other keeps ABC.
    Exec(QStringLiteral("UPDATE CAD_PRODUTOS SET REFERENCIA = 'ABC-2' WHERE CODIGO = ?"), {b});
    // An empty text means there is nothing to report. The call does more than look: with no
    // repetitions left it also creates the index, as the next check shows.
    EXPECT_EQ(VerificarReferenciaUnica(*m_conexao), QString());
    EXPECT_EQ(Valor(indice).toInt(), 1);
    // The insert is meant to fail, and Exec would record that as a failure of the test, so the
    // query is prepared and run by hand.
    QSqlQuery q(m_conexao->Database());
    q.prepare(produto);
    q.addBindValue(1);
    q.addBindValue(QStringLiteral("Abc"));
    EXPECT_FALSE(q.exec());
    // With the index already in place the call must again find nothing to report, as it may be
    // repeated at later starts.
    EXPECT_EQ(VerificarReferenciaUnica(*m_conexao), QString());
}

// A box of 100 bought at 5,55 costs 0,0555 a unit, not 0,06: costs keep four decimals from the
// purchase line to the product, the count and the sale, and the values already there stay.
TEST_F(AtualizaBanco, CustosComQuatroDecimaisMantemOsValores)
{
    // Entered before the update with two decimals and with one, so the widening to four has to
    // fill up both without changing their value.
    const int antigo = Valor(QStringLiteral("INSERT INTO CAD_PRODUTOS (EMPRESA, DESCRICAO, PRC_CUSTO, PRC_COMPRAS) "
                                            "VALUES (1, 'ANTIGO', 2.57, 2.5) RETURNING CODIGO")).toInt();
    ASSERT_TRUE(AtualizarBanco(*m_conexao).Sucesso);
    // Saves repeating the conversion from a plain literal; as the costs are compared as text, the
    // number of decimals is part of each check.
    const auto texto = [&](const char* sql, const QVariantList& p) { return Valor(QString::fromLatin1(sql), p).toString(); };
    EXPECT_EQ(texto("SELECT CAST(PRC_CUSTO AS VARCHAR(30)) || '|' || CAST(PRC_COMPRAS AS VARCHAR(30)) FROM CAD_PRODUTOS "
                    "WHERE CODIGO = ?", {antigo}),
              QStringLiteral("2.5700|2.5000"));

    // Two products for the two ways a cost is found: bought by the box and split into units, or
    // bought singly with no split.
    const int caixa = Valor(QStringLiteral("INSERT INTO CAD_PRODUTOS (EMPRESA, DESCRICAO) VALUES (1, 'CAIXA') RETURNING CODIGO")).toInt();
    const int avulso = Valor(QStringLiteral("INSERT INTO CAD_PRODUTOS (EMPRESA, DESCRICAO) VALUES (1, 'AVULSO') RETURNING CODIGO")).toInt();
    const int compra = Valor(QStringLiteral("INSERT INTO COMPRAS (EMPRESA, ATUALIZADO) VALUES (1, 'NAO') RETURNING CODIGO")).toInt();
    // Seven columns, of which QUANTIDADE is fixed at 1: one box or one piece was bought, while
    // QTD_SALDO holds the units that go into stock.
    const QString item = QStringLiteral("INSERT INTO COMPRAS_ITENS (CODIGO, IDPRODUTO, QUANTIDADE, QTD_SALDO, VL_UNITARIO, "
                                        "QTDE_FRACIONADO, VLR_FRACIONADO) VALUES (?, ?, 1, ?, ?, ?, ?)");
    // 5.55 for a box of 100 gives 0.0555 a unit. The amounts are passed as text, so that they
    // reach the decimal columns without the small errors of a double.
    Exec(item, {compra, caixa, 100, QStringLiteral("5.55"), 100, QStringLiteral("0.0555")});
    // No split at all: both fraction columns are NULL, so the unit price has to serve as the cost.
    Exec(item, {compra, avulso, 1, QStringLiteral("1.2345"), QVariant(), QVariant()});
    // The line itself must keep all four decimals, or the procedure would already start from a
    // rounded 0.06.
    EXPECT_EQ(texto("SELECT CAST(VL_UNITARIO AS VARCHAR(30)) || '|' || CAST(VLR_FRACIONADO AS VARCHAR(30)) FROM COMPRAS_ITENS "
                    "WHERE IDPRODUTO = ?", {caixa}),
              QStringLiteral("5.5500|0.0555"));
    Exec(QStringLiteral("EXECUTE PROCEDURE SPCOMPRA_ESTOQUE(?, 'BAIXAR')"), {compra});
    const char* custos = "SELECT CAST(PRC_CUSTO AS VARCHAR(30)) || '|' || CAST(PRC_COMPRAS AS VARCHAR(30)) FROM CAD_PRODUTOS "
                         "WHERE CODIGO = ?";
    // The split cost goes into both price fields, not the 5.55 paid for the box.
    EXPECT_EQ(texto(custos, {caixa}), QStringLiteral("0.0555|0.0555"));
    // Without a split value the cost is VL_UNITARIO, again with its four decimals.
    EXPECT_EQ(texto(custos, {avulso}), QStringLiteral("1.2345|1.2345"));

    // a count keeps the cost of its moment, a sale line the cost of the product sold
    const int balanco = Valor(QStringLiteral("INSERT INTO BALANCO_ESTOQUE (FK_EMPRESA) VALUES (1) RETURNING CODIGO")).toInt();
    // No cost is given in this insert; the value read back from the view must be the product's
    // cost at this moment.
    Exec(QStringLiteral("INSERT INTO VIEW_BALANCO_ESTOQUE (FK_BALANCO, FK_PRODUTO, QTD_ATUAL, QTD_NOVO) VALUES (?, ?, 100, 90)"),
         {balanco, caixa});
    EXPECT_EQ(texto("SELECT CAST(VLR_CUSTO AS VARCHAR(30)) FROM VIEW_BALANCO_ESTOQUE WHERE FK_BALANCO = ?", {balanco}),
              QStringLiteral("0.0555"));
    const int venda = Valor(QStringLiteral("INSERT INTO VENDAS (EMPRESA, OPERACAO) VALUES (1, 'SAIDA') RETURNING CODIGO")).toInt();
    // The cost is copied from column to column inside the database, so only the type of the target
    // column could shorten it.
    Exec(QStringLiteral("INSERT INTO VENDAS_ITENS (CODIGO, ITEM, ID_PRODUTO, QUANTIDADE, VLR_CUSTO_PRODUTO) SELECT ?, 1, CODIGO, 1, "
                        "PRC_CUSTO FROM CAD_PRODUTOS WHERE CODIGO = ?"),
         {venda, caixa});
    EXPECT_EQ(texto("SELECT CAST(VLR_CUSTO_PRODUTO AS VARCHAR(30)) FROM VENDAS_ITENS WHERE CODIGO = ?", {venda}),
              QStringLiteral("0.0555"));
}

// A shop that last updated at step 102 (before the purchase lines kept their freight, the products
// their ANP description and their cost history), with a purchase, sales at two costs and a gas
// product, is updated: its old rows follow the new rules. The purchase's note stated 1,00 of freight
// and 0,30 of other charges over two lines (7,00 and 3,00); the cheese cost 50,00 when sold before
// its cost was typed again (100,00) and sold once more.
TEST_F(AtualizaBanco, LojaDeUmaVersaoAntigaFicaInteira)
{
    // The last step that the older program knew; the test stops the update exactly there.
    constexpr int kPassoAntigo = 102;
    // the program of that version knew its steps and no later one
    const TResultadoAtualizacao antigo = AtualizarBanco(*m_conexao, [](int n) {
        // For later steps the script calls a procedure that doesn't exist, which fails. The update
        // therefore ends with step 102 recorded and nothing after it run.
        return n <= kPassoAntigo ? ScriptAtualizacaoSql(n) : QStringLiteral("EXECUTE PROCEDURE PASSO_DE_UM_PROGRAMA_MAIS_NOVO;");
    });
    // The failure is wanted here; if this run succeeded, the database would have gone past the old
    // version and the rest of the test would prove nothing.
    ASSERT_FALSE(antigo.Sucesso);
    ASSERT_EQ(Versao(), QStringLiteral("%1").arg(kPassoAntigo, 3, 10, QLatin1Char('0')));
    // Confirms that the purchase lines don't have their freight column yet, so the update below
    // has to fill it from the old figures.
    ASSERT_FALSE(ColunaExiste(QStringLiteral("COMPRAS_ITENS"), QStringLiteral("VLR_FRETE")));

    // Its cost equals the unit price on the purchase line below, 1.75, so no change of cost should
    // be found for it.
    const int agua = Valor(QStringLiteral("INSERT INTO CAD_PRODUTOS (EMPRESA, DESCRICAO, PRC_CUSTO) VALUES (1, 'AGUA', 1.75) "
                                          "RETURNING CODIGO")).toInt();
    const int copo = Valor(QStringLiteral("INSERT INTO CAD_PRODUTOS (EMPRESA, DESCRICAO, PRC_CUSTO) VALUES (1, 'COPO', 1) "
                                          "RETURNING CODIGO")).toInt();
    // The present cost is the one typed last; the former 50 is only to be found in the old sale's
    // line.
    const int queijo = Valor(QStringLiteral("INSERT INTO CAD_PRODUTOS (EMPRESA, DESCRICAO, PRC_CUSTO) VALUES (1, 'QUEIJO', 100) "
                                            "RETURNING CODIGO")).toInt();
    // Only the ANP code is filled in, as the older version had no description column for it.
    const int gas = Valor(QStringLiteral("INSERT INTO CAD_PRODUTOS (EMPRESA, DESCRICAO, ID_ANP) VALUES (1, 'GAS P13', '210203001') "
                                         "RETURNING CODIGO")).toInt();
    // The note adds up to 10.00 of goods + 1.00 of freight + 0.30 of other charges = 11.30. The
    // 0.30 has no column here and shows only in the total.
    const int compra = Valor(QStringLiteral("INSERT INTO COMPRAS (EMPRESA, FORNECEDOR, DATA, DATAENTRADA, NOTAFISCAL, "
                                            "VALOR_PRODUTOS, FRETE_VALOR, TOTAL_NF, ATUALIZADO) VALUES (1, 7, '2026-01-05', "
                                            "'2026-01-05 10:00:00', '456', 10, 1, 11.30, 'SIM') RETURNING CODIGO")).toInt();
    const QString item = QStringLiteral("INSERT INTO COMPRAS_ITENS (CODIGO, IDPRODUTO, QUANTIDADE, QTD_SALDO, VL_UNITARIO, VL_TOTAL, "
                                        "VL_DESPESAS, CUSTO_ACRESCIMO) VALUES (?, ?, ?, ?, ?, ?, ?, ?) RETURNING ID");
    // VL_DESPESAS already holds the line's share of freight and other charges together: 7/10 of
    // 1.30 is 0.91, and the other line's 3/10 is 0.39.
    const int linhaAgua = Valor(item, {compra, agua, 4, 4, QStringLiteral("1.75"), 7, QStringLiteral("0.91"), 0}).toInt();
    const int linhaCopo = Valor(item, {compra, copo, 3, 3, 1, 3, QStringLiteral("0.39"), 0}).toInt();
    // Makes a sale of one piece on a given date, with the cost that the product had then stored on
    // the line.
    const auto venda = [&](const char* data, int produto, const char* custo) {
        const int v = Valor(QStringLiteral("INSERT INTO VENDAS (EMPRESA, OPERACAO, EMISSAO) VALUES (1, 'SAIDA', ?) RETURNING CODIGO"),
                            {QString::fromLatin1(data)}).toInt();
        Exec(QStringLiteral("INSERT INTO VENDAS_ITENS (CODIGO, ITEM, ID_PRODUTO, QUANTIDADE, VLR_CUSTO_PRODUTO) VALUES (?, 1, ?, 1, ?)"),
             {v, produto, QString::fromLatin1(custo)});
    };
    // The only sale at the old cost. It is the sole trace of the 50.00 that the update has to find
    // again.
    venda("2026-01-10", queijo, "50");
    // The first sale at 100 and so the date the change of cost is given. The sale of the next day
    // has the same cost and must not add a second change.
    venda("2026-02-10", queijo, "100");
    venda("2026-02-11", queijo, "100");
    // the states' rates as that version shipped them, AL's fund typed by the shop itself
    Exec(QStringLiteral("UPDATE ALIQUOTAS_UF SET ALIQ_FCP = 1.5 WHERE UF = 'AL'"));

    // Without a script function the real steps run, starting again from the one after 102.
    const TResultadoAtualizacao r = AtualizarBanco(*m_conexao);
    ASSERT_TRUE(r.Sucesso) << r.Erro.toStdString();
    EXPECT_EQ(Versao(), VersaoBancoAtual());

    // each line its share of the note's freight by value (7,00 and 3,00 of 10,00), the last taking
    // the cents left; what else each kept is its other charges; the two add up to what it kept
    const char* despesas = "SELECT CAST(VLR_FRETE AS VARCHAR(20)) || ' ' || CAST(VLR_SEGURO AS VARCHAR(20)) || ' ' || "
                           "CAST(VLR_DESPESAS_ASSESSORIAS AS VARCHAR(20)) FROM COMPRAS_ITENS WHERE ID = ?";
    // Freight is 1.00 x 7/10 = 0.70, and 0.91 - 0.70 leaves 0.21 of other charges. Insurance was
    // not on the note and stays at zero.
    EXPECT_EQ(Valor(QString::fromLatin1(despesas), {linhaAgua}).toString().toStdString(), "0.70 0.00 0.21");
    // The last line takes what is left of the freight, 1.00 - 0.70 = 0.30, and 0.39 - 0.30 = 0.09.
    // Over both lines that gives 1.00 and 0.30 again, the figures of the note.
    EXPECT_EQ(Valor(QString::fromLatin1(despesas), {linhaCopo}).toString().toStdString(), "0.30 0.00 0.09");

    // the cheese's cost before it was typed again is the one it was sold at; the change is dated by
    // the first sale at the new cost
    EXPECT_EQ(Valor(QStringLiteral("SELECT CAST(CUSTO_ANTERIOR AS VARCHAR(20)) || ' ' || CAST(CUSTO AS VARCHAR(20)) || ' ' || "
                                   "CAST(CAST(DATA AS DATE) AS VARCHAR(10)) FROM CAD_PRODUTOS_CUSTOS WHERE PRODUTO = ?"),
                    {queijo}).toString().toStdString(),
              "50.0000 100.0000 2026-02-10");
    // the water and the cup cost what their purchase made them: nothing to tell
    EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM CAD_PRODUTOS_CUSTOS WHERE PRODUTO IN (?, ?)"), {agua, copo}).toInt(), 0);

    // the gas's code finds its description in the shipped table
    EXPECT_EQ(Valor(QStringLiteral("SELECT DESCANP FROM CAD_PRODUTOS WHERE CODIGO = ?"), {gas}).toString().toStdString(), "GLP");

    // RN's internal rate of 20 % (Lei RN 11.999/2024) and AM's fund only on the goods its law lists
    // mend the rows the program shipped; a rate the shop typed stays
    EXPECT_EQ(Valor(QStringLiteral("SELECT LIST(UF || ':' || ALIQ_INTERNA || '/' || ALIQ_FCP, ' ') FROM (SELECT * FROM ALIQUOTAS_UF "
                                   "WHERE UF IN ('AL', 'AM', 'RN', 'SP') ORDER BY UF)")).toString().toStdString(),
              "AL:19.00/1.50 AM:20.00/0.00 RN:20.00/0.00 SP:18.00/0.00");
}
