/*
 * Checks how SQL scripts are split, run and judged when a command fails, and what the database
 * built from the embedded base schema holds. The first tests need no database: they give literal
 * text to the splitter and to the rule for "already done" failures, and look up the embedded
 * scripts. The fixture's tests then query one real Firebird database through a connection they
 * share, so rows and tables made by one test stay for those after it. The last test checks that
 * creating a database leaves an existing file as it was.
 */
#include <QDate>
#include <QFile>
#include <QSqlQuery>
#include <QVariant>
#include <gtest/gtest.h>

#include "FirebirdDatabase.h"
#include "SqlScript.h"
#include "support/TestEnv.h"

namespace {

// Data lines of a published IBGE table (the header excluded).
int LinhasDeDados(const QString& nome)
{
    QFile f(caravo::test::PastaFontes() + QStringLiteral("/data/ibge/") + nome);
    // -1 can never equal a COUNT(*), so a table file that cannot be opened fails the comparison
    // instead of passing as empty.
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    int n = 0;
    // A final line break makes split return one empty piece more, and blank lines may occur;
    // trimming keeps both out of the count and also drops a "\r" at the end of a line.
    for (const QByteArray& l : f.readAll().split('\n'))
        n += l.trimmed().isEmpty() ? 0 : 1;
    // The header is one of the lines counted: a header and two data lines give n = 3 and a result
    // of 2.
    return n - 1;
}

struct CasoDivisao
{
    const char* script;
    QStringList esperado;
};

// The comparison is of whole lists, so a command lost, added, out of order or with different text
// fails the case. The terminator is not part of a command's text, nor is a comment standing before
// or after it.
TEST(DividirScriptSql, HonraTerminadorComentariosETextos)
{
    // In the SET TERM case "^" becomes the terminator, so the ";" after EXIT stays in the
    // procedure's body and "END^" closes it; "SET TERM ; ^" then restores ";" for the GRANT.
    // Neither SET TERM line is returned as a command. Stretches with only blanks or comments give
    // nothing, and a last command without a terminator still counts.
    const CasoDivisao casos[] = {
        {"CREATE TABLE A (X INTEGER); CREATE TABLE B (Y INTEGER);",
         {"CREATE TABLE A (X INTEGER)", "CREATE TABLE B (Y INTEGER)"}},
        // a ";" inside quotes or comments ends nothing
        {"INSERT INTO A VALUES ('a;b'); /* x; y */ INSERT INTO A VALUES ('it''s;');",
         {"INSERT INTO A VALUES ('a;b')", "INSERT INTO A VALUES ('it''s;')"}},
        {"-- linha; comentada\nSELECT 1 FROM RDB$DATABASE;\n-- fim;", {"SELECT 1 FROM RDB$DATABASE"}},
        {"SELECT \"a;b\" FROM T;", {"SELECT \"a;b\" FROM T"}},
        // the body of a procedure keeps its own ";" under SET TERM
        {"SET TERM ^ ;\nCREATE PROCEDURE P AS BEGIN EXIT; END^\nSET TERM ; ^\nGRANT EXECUTE ON PROCEDURE P TO SYSDBA;",
         {"CREATE PROCEDURE P AS BEGIN EXIT; END", "GRANT EXECUTE ON PROCEDURE P TO SYSDBA"}},
        {"   ;  /* só comentário */ ; ", {}},
        {"SELECT 1 FROM RDB$DATABASE", {"SELECT 1 FROM RDB$DATABASE"}},
    };
    for (const auto& c : casos) {
        QStringList obtido;
        for (const auto& cmd : DividirScriptSql(QString::fromUtf8(c.script)))
            obtido << cmd.Texto;
        EXPECT_EQ(obtido, c.esperado) << c.script;
    }
}

TEST(DividirScriptSql, GuardaALinhaDeCadaComando)
{
    const auto cmds = DividirScriptSql(QStringLiteral("/* a\nb */\nSELECT 1;\n\n  SELECT 'x\ny';\nSELECT 3;"));
    // Stops the test here if the count differs, as the lines below index the list.
    ASSERT_EQ(cmds.size(), 3);
    EXPECT_EQ(cmds[0].Linha, 3);
    EXPECT_EQ(cmds[1].Linha, 5);
    EXPECT_EQ(cmds[2].Linha, 7);
}

TEST(FalhaJaExistente, SoAceitaMudancaQueJaEstaNoBanco)
{
    struct Caso
    {
        const char* comando;
        const char* mensagem;
        bool esperado;
    };
    // The same key violation is judged by its table: on RDB$RELATION_FIELDS or RDB$FIELDS,
    // Firebird's own catalogue, the column or domain is already there; on an ordinary table such
    // as T it is a repeated row, a real failure.
    const Caso casos[] = {
        {"CREATE TABLE PIX (A INTEGER)", "unsuccessful metadata update\n-CREATE TABLE PIX failed\n-Table PIX already exists", true},
        {"ALTER TABLE X ADD C FCODIGO",
         "unsuccessful metadata update\n-violation of PRIMARY or UNIQUE KEY constraint \"RDB$INDEX_15\" on table \"RDB$RELATION_FIELDS\"", true},
        {"CREATE DOMAIN D AS INTEGER",
         "violation of PRIMARY or UNIQUE KEY constraint \"RDB$INDEX_2\" on table \"RDB$FIELDS\"", true},
        {"ALTER TABLE PIX ADD PRIMARY KEY (CODIGO)", "Attempt to define a second PRIMARY KEY for the same table", true},
        {"ALTER TABLE CAD_USUARIO ALTER BLOQUEAR TO ATIVO", "column BLOQUEAR does not exist in table/view CAD_USUARIO", true},
        // a missing column is only "already done" for a rename
        {"ALTER TABLE CAD_USUARIO ADD X FCODIGO", "Column unknown\n-X does not exist", false},
        {"ALTER TABLE X ADD C TIPO_INEXISTENTE", "Specified domain or source column TIPO_INEXISTENTE does not exist", false},
        {"INSERT INTO T VALUES (1)", "violation of PRIMARY or UNIQUE KEY constraint \"PK_T\" on table \"T\"", false},
        {"CREATE TABLE", "Dynamic SQL Error\n-SQL error code = -104\n-Token unknown", false},
    };
    for (const auto& c : casos)
        EXPECT_EQ(FalhaJaExistente(QString::fromUtf8(c.comando), QString::fromUtf8(c.mensagem)), c.esperado) << c.comando;
}

TEST(ScriptsInternos, TodosOsPassosEstaoEmbutidos)
{
    EXPECT_TRUE(ScriptBaseSql().contains(QStringLiteral("CREATE TABLE CONFIG_VERSAO")));
    // numbers are claimed by parallel work and may land out of order: every listed step is embedded
    for (int n = PrimeiroPassoAtualizacao(); n <= UltimoPassoAtualizacao(); ++n)
        if (!NomeScriptAtualizacao(n).isEmpty())
            EXPECT_FALSE(ScriptAtualizacaoSql(n).trimmed().isEmpty()) << n;
    EXPECT_EQ(NomeScriptAtualizacao(3), QStringLiteral("CriaTabelaFinCartao"));
    EXPECT_EQ(NomeScriptAtualizacao(6), QStringLiteral("Atualiza006"));
    // A number without a script gives empty text. The loop above skips numbers by their empty
    // name, so a gap in the sequence is allowed but a named step without text is not.
    EXPECT_TRUE(ScriptAtualizacaoSql(2).isEmpty());
}

// A database with only the base schema, created once for the suite.
class EsquemaBase : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_arquivo = caravo::test::NovaPastaTemporaria(QStringLiteral("base")) + QStringLiteral("/caravo.fdb");
        CriarBancoCaravo(s_arquivo);
        s_conexao = new TCrvConexao;
        s_conexao->Params.Database = s_arquivo;
        s_conexao->Open();
    }
    static void TearDownTestSuite()
    {
        s_conexao->Close();
        delete s_conexao;
        s_conexao = nullptr;
    }

    // Gives the first column of the first row. With no row the QVariant is invalid and reads as 0
    // or an empty string; a query that fails is also recorded as a test failure. EXPECT is used
    // because ASSERT cannot return from a function that has a result.
    static QVariant Valor(const QString& sql)
    {
        QSqlQuery q(s_conexao->Database());
        EXPECT_TRUE(q.exec(sql)) << sql.toStdString() << " " << q.lastError().text().toStdString();
        return q.next() ? q.value(0) : QVariant();
    }

    // A failed ASSERT leaves only this function; the calling test is marked as failed but goes on
    // to its next line.
    static void Exec(const QString& sql)
    {
        QSqlQuery q(s_conexao->Database());
        ASSERT_TRUE(q.exec(sql)) << sql.toStdString() << " " << q.lastError().text().toStdString();
    }

    static inline QString s_arquivo;
    // Owned by the suite: created once before its first test, closed and deleted after its last.
    static inline TCrvConexao* s_conexao = nullptr;
};

TEST_F(EsquemaBase, CarregaNaVersao001ComDadosIniciais)
{
    EXPECT_EQ(Valor(QStringLiteral("SELECT VERSAO_BANCO FROM CONFIG_VERSAO")).toString(), QStringLiteral("001"));
    // The expected count comes from the source table itself, so a new edition of the file needs no
    // change here.
    EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM CAD_MUNICIPIOS")).toInt(), LinhasDeDados(QStringLiteral("municipios.csv")));
    EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM CAD_ESTADOS")).toInt(), 27);
    EXPECT_EQ(Valor(QStringLiteral("SELECT UF FROM VIEW_MUNICIPIO_ESTADO WHERE COD_MUNIC = 3550308")).toString(),
              QStringLiteral("SP"));
    EXPECT_EQ(Valor(QStringLiteral("SELECT NOME_MUNIC FROM VIEW_MUNICIPIO_ESTADO WHERE COD_MUNIC = 3550308")).toString(),
              QStringLiteral("São Paulo"));
    // the chart-of-accounts codes a new company points to
    EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM PLANO_CONTAS_DETALHES WHERE CODIGO IN "
                                   "(283, 205, 229, 212, 335, 333, 330, 377, 334, 331)")).toInt(), 10);
    // card brands indexed as the fiscal model's enumeration
    EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM CAD_BANDEIRACARTAO")).toInt(), 28);
    EXPECT_EQ(Valor(QStringLiteral("SELECT BANDEIRA FROM CAD_BANDEIRACARTAO WHERE IDFISCAL = 0")).toString(), QStringLiteral("VISA"));
    // IDFISCAL 27 belongs to ID 99: the two columns are separate numberings and one cannot stand
    // in for the other.
    EXPECT_EQ(Valor(QStringLiteral("SELECT ID FROM CAD_BANDEIRACARTAO WHERE IDFISCAL = 27")).toInt(), 99);
    EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM CAD_CFOP WHERE CODIGO IN "
                                   "(5102, 6102, 5405, 6403, 1102, 2102, 1403, 2403, 5656, 6656)")).toInt(), 10);
    EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM CAD_CST_PIS")).toInt(), 33);
    EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM CAD_CST_COFINS")).toInt(), 33);
    EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM CAD_CST_IPI")).toInt(), 14);
    EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM CAD_CSOSN_ICMS")).toInt(), 10);
    EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM CAD_CST_ORIGEM")).toInt(), 9);
    // a new account gets a code above the seeded ones
    Exec(QStringLiteral("INSERT INTO PLANO_CONTAS_DETALHES (CODIGO_PLANO, NOME) VALUES ('9', 'TESTE')"));
    EXPECT_GT(Valor(QStringLiteral("SELECT MAX(CODIGO) FROM PLANO_CONTAS_DETALHES")).toInt(), 377);
}

TEST_F(EsquemaBase, TextoComparaSemMaiusculasNemAcentos)
{
    EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM CAD_MUNICIPIOS WHERE NOME = 'SAO PAULO'")).toInt(), 1);
    EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM VIEW_MUNICIPIO_ESTADO WHERE NOME_MUNIC LIKE 'goiania%'")).toInt(), 1);
    Exec(QStringLiteral("INSERT INTO CAD_CLIENTES (NOME) VALUES ('José Conceição')"));
    EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM CAD_CLIENTES WHERE NOME = 'jose conceicao'")).toInt(), 1);
    EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM VIEW_CLIENTES WHERE NOME STARTING WITH 'JOSÉ'")).toInt(), 1);
}

TEST_F(EsquemaBase, FalhaDeComandoEhRelatadaComOTexto)
{
    TSqlScript estrito(s_conexao->Database(), TModoScript::Estrito);
    EXPECT_FALSE(estrito.Executar(QStringLiteral("CREATE TABLE T_OK (A INTEGER);\nINSERT INTO T_INEXISTENTE VALUES (1);\n"
                                                 "CREATE TABLE T_DEPOIS (A INTEGER);")));
    EXPECT_EQ(estrito.FalhaFatal().Comando, QStringLiteral("INSERT INTO T_INEXISTENTE VALUES (1)"));
    EXPECT_EQ(estrito.FalhaFatal().Linha, 2);
    EXPECT_TRUE(estrito.FalhaFatal().Mensagem.contains(QStringLiteral("T_INEXISTENTE")));
    EXPECT_TRUE(TSqlScript::Descrever(estrito.FalhaFatal()).contains(QStringLiteral("INSERT INTO T_INEXISTENTE")));
    EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'T_DEPOIS'")).toInt(), 0);

    // the table made by the first statement is usable by the next one
    TSqlScript continuar(s_conexao->Database(), TModoScript::Continuar);
    // T_OK is still there from the strict run, so creating it again fails; this mode records the
    // failure, runs the rest and still returns true.
    EXPECT_TRUE(continuar.Executar(QStringLiteral("CREATE TABLE T_OK (A INTEGER);\nCREATE TABLE T_NOVA (A INTEGER);\n"
                                                  "INSERT INTO T_NOVA VALUES (7);")));
    ASSERT_EQ(continuar.Falhas().size(), 1);
    EXPECT_TRUE(continuar.Falhas()[0].JaExistente);
    EXPECT_EQ(Valor(QStringLiteral("SELECT A FROM T_NOVA")).toInt(), 7);

    TSqlScript jaExiste(s_conexao->Database(), TModoScript::JaExistente);
    EXPECT_TRUE(jaExiste.Executar(QStringLiteral("CREATE TABLE T_NOVA (A INTEGER); ALTER TABLE T_NOVA ADD B INTEGER;")));
    // B was added by the call above, so adding it again is accepted as already done. The missing
    // T_NADA is not, and the script ends there, before C is added.
    EXPECT_FALSE(jaExiste.Executar(QStringLiteral("ALTER TABLE T_NOVA ADD B INTEGER; INSERT INTO T_NADA VALUES (1); "
                                                  "ALTER TABLE T_NOVA ADD C INTEGER;")));
    EXPECT_FALSE(jaExiste.FalhaFatal().JaExistente);
    EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'T_NOVA' "
                                   "AND RDB$FIELD_NAME = 'C'")).toInt(), 0);
}

TEST(CriarBancoCaravo, ArquivoExistenteNaoEhSobrescrito)
{
    const QString arquivo = caravo::test::NovaPastaTemporaria(QStringLiteral("existe")) + QStringLiteral("/caravo.fdb");
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("dados");
    // Closing writes the buffered bytes to disk, so the call below meets a file that already has
    // content, and lets the same QFile be opened again for reading.
    f.close();
    EXPECT_THROW(CriarBancoCaravo(arquivo), EDatabaseError);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("dados"));
}

} // namespace
