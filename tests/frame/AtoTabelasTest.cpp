// The database knows which act may write which table and how: the list the catalogue declares is
// the one the guards read, a write the list does not name is refused like a write outside any act,
// a nested act is checked in its own right, and the census of the test suite stays inside the list.

#include <QDate>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>
#include <tuple>

#include "CatalogoAtos.h"
#include "TabelasDosAtos.h"
#include "support/CensoAtos.h"
#include "LinhaDoAto.h"
#include "MarcaAto.h"
#include "uBaseDados.h"
#include "support/TempDatabase.h"

namespace {

using caravo::test::ExecComoDono;
using caravo::test::TesteComBaseDados;
using caravo::test::ValorSql;

// Hands out the one connection the tests share through the global BaseDados. Whatever a test
// leaves on it outlives that test: a session variable such as CARAVO_TERMINAL stays set for the
// next one, so a test that changes such a variable puts it back before it ends. Acts are marked on
// a given connection, so a write meant to fall under a mark has to go through the same connection
// the mark was built with.
TCrvConexao& Con() { return BaseDados->DBConexao; }

// Runs one statement and turns the outcome into text: the message of the EDatabaseError it raised,
// or an empty string when it went through. A statement let through really writes, so a case that
// passes changes what later cases and the closing checks see. Any database error gives a message,
// not just a guard's refusal, which is why callers compare the wording instead of settling for a
// non-empty answer. Exceptions of other types are not caught.
QString Recusa(TCrvConexao& c, const QString& sql)
{
    try {
        c.ExecSQL(sql);
    } catch (const EDatabaseError& e) {
        return e.Mensagem();
    }
    return {};
}

// Builds the text key by which a line of the list is compared, for example
// "ImpressaoDANFCe;VENDAS;U". It is the shape Consulta gives a row of ATO, TABELA, OPERACAO and
// the shape of the first three fields of a census line, so the three sources can be compared as
// plain strings. The order of the parts and the semicolon must stay the same in all of them.
QString Linha(const QString& ato, const QString& tabela, QChar operacao)
{
    return ato + u';' + tabela + u';' + operacao;
}

// Reduces the declared list to its keys. The column and row restrictions of each line are left out
// here, so a test that needs them goes back to TabelasDosAtos. Being a set, it also hides a line
// declared twice.
QSet<QString> ListaDeclarada()
{
    QSet<QString> lista;
    for (const TTabelaDoAto& t : TabelasDosAtos())
        lista.insert(Linha(t.Ato, t.Tabela, QLatin1Char(t.Operacao)));
    return lista;
}

// Reads a whole result as one string per row, the fields joined by semicolons. Each field is
// trimmed because Firebird pads CHAR columns with blanks, and a padded name would never equal the
// declared one. A NULL comes out as an empty field. A statement that fails marks the test as
// failed but still returns, with an empty list, so a caller that expects no rows relies on this
// inner check to notice it.
QStringList Consulta(const QString& sql)
{
    QStringList linhas;
    QSqlQuery q(Con().Database());
    EXPECT_TRUE(q.exec(sql)) << sql.toStdString();
    while (q.next()) {
        QStringList campos;
        for (int i = 0; i < q.record().count(); ++i)
            campos << q.value(i).toString().trimmed();
        linhas << campos.join(u';');
    }
    return linhas;
}

// The guard's answer to a write: none (`recusa` empty), or its refusal with that reason.
void ConferirRecusa(const QString& m, const char* recusa)
{
    // The expected reason is wrapped in the guard's full sentence, so a case states just the
    // middle of it: "a operação X não altera registros de Y" becomes "Gravação recusada: a
    // operação X não altera registros de Y. Nada foi feito.". The comparison is on the start of
    // the message, which leaves room for text the database appends after it. Refusals that open
    // with "Gravação em TABELA recusada" do not fit this pattern, and the tests expecting them
    // compare the text themselves.
    if (*recusa == 0)
        EXPECT_TRUE(m.isEmpty()) << m.toStdString();
    else
        EXPECT_TRUE(m.startsWith(QStringLiteral("Gravação recusada: %1. Nada foi feito.").arg(QString::fromUtf8(recusa))))
            << m.toStdString();
}

// The seed rows are created once for the suite and shared by its tests, which assert exact values
// such as the 77 of company 1's numbering or the 120 of sale 902. A test that changes one of these
// through a permitted write therefore has to restore it, or a later test fails for a reason that
// is not its own. New rows should take codes no other test uses in the same table.
class AtoTabelasTest : public TesteComBaseDados
{
protected:
    // a census run records instead of refusing: the refusals cannot be seen then, and their
    // writes would go into the census as if a road made them
    void SetUp() override
    {
        // GTEST_SKIP inside SetUp keeps the test body from running. The suite's set-up has already
        // happened by then, so the seed rows are still written during a census run, while the
        // deliberate refused writes below are not attempted.
        if (!ArquivoCensoAtos().isEmpty())
            GTEST_SKIP() << "censo de atos em curso";
    }

    // A static method of the same name hides the base one, so the base set-up has to be called by
    // hand, and before the inserts that need its database. The rows go in through ExecComoDono
    // because these tables are guarded: a plain write on the suite's connection, with no act
    // marked, would be refused.
    static void SetUpTestSuite()
    {
        TesteComBaseDados::SetUpTestSuite();
        // UPDATE OR INSERT with MATCHING works whether or not the company already exists, and
        // leaves the columns it does not name as they were. The 77 is the reference value of
        // several tests: a refused numbering write is proved by finding 77 again, and a permitted
        // one is set back to 77 afterwards.
        ExecComoDono("UPDATE OR INSERT INTO CONFIG_EMPRESAS (EMPRESA, RAZAO_SOCIAL, NFCE_SEQUENCIA) VALUES (1, 'Loja 1', 77) MATCHING (EMPRESA)");
        ExecComoDono("INSERT INTO VENDAS (CODIGO, EMPRESA, NFE_DANFEIMPRESSA) VALUES (901, 1, 'NAO')");
        // Total 120 and operator 7 are there to be attacked by acts that have no right to them.
        // The tests read them back as proof that a refusal left the row alone, so both values must
        // differ from the 1 that the refused updates try to write.
        ExecComoDono("INSERT INTO VENDAS (CODIGO, EMPRESA, NFE_DANFEIMPRESSA, TOTAL_NF, ID_USUARIO) VALUES (902, 1, 'NAO', 120, 7)");
        ExecComoDono("UPDATE OR INSERT INTO CONFIG_EMPRESAS (EMPRESA, RAZAO_SOCIAL, NFCE_SEQUENCIA) VALUES (2, 'Loja 2', 40) MATCHING (EMPRESA)");
        ExecComoDono("INSERT INTO CAD_USUARIO (CODIGO, NOME, USERNAME, SENHA, ATIVO, ONLINE) VALUES (7, 'ANA', 'ANA', 'a', 'SIM', 'NAO')");
        // User 8 is the one no act naming user 7 may touch. Password 'b', inactive and offline are
        // chosen so that each refused update would show: the three columns are later read together
        // as "bNAONAO".
        ExecComoDono("INSERT INTO CAD_USUARIO (CODIGO, NOME, USERNAME, SENHA, ATIVO, ONLINE) VALUES (8, 'BRUNO', 'BRUNO', 'b', 'NAO', 'NAO')");
        ExecComoDono("INSERT INTO CONFIG_TERMINAIS (NOME, EMPRESA, PDVTIPOFISCAL) VALUES ('PDV77', 1, 'FISCAL')");
        // the suite's connection is the start-up's of PDV77
        Con().DefinirVariavelSessao(QStringLiteral("CARAVO_TERMINAL"), QStringLiteral("PDV77"));
        // These two open registers have no user. An act held to its row may write in the one it
        // names, but a rule that asks for an open register of the act's own user does not accept
        // either of them.
        ExecComoDono("INSERT INTO CAIXA (ID, EMPRESA, STATUS) VALUES (961, 1, 'ABERTO')");
        ExecComoDono("INSERT INTO CAIXA (ID, EMPRESA, STATUS) VALUES (962, 1, 'ABERTO')");
        // the registers that feed documents, stock and money, one row each (two where a company
        // has its own)
        ExecComoDono("INSERT INTO CONTA_CORRENTE (CODIGO, EMPRESA, BANCO, SALDOINICIAL) VALUES (971, 1, '001', 100)");
        // Code 972 is company 2's counterpart of 971 in the accounts, the stock counts and the
        // order items. An act marked for company 1 that touches 972 must be answered with the
        // company of the record, which would not show if both rows belonged to company 1.
        ExecComoDono("INSERT INTO CONTA_CORRENTE (CODIGO, EMPRESA, BANCO, SALDOINICIAL) VALUES (972, 2, '237', 200)");
        ExecComoDono("INSERT INTO CAD_CLIENTES (CODIGO, NOME, CREDITO_LIMITE) VALUES (971, 'CARLA', 100)");
        ExecComoDono("INSERT INTO BALANCO_ESTOQUE (CODIGO, FK_EMPRESA, STATUS) VALUES (971, 1, 'ABERTO')");
        ExecComoDono("INSERT INTO BALANCO_ESTOQUE (CODIGO, FK_EMPRESA, STATUS) VALUES (972, 2, 'ABERTO')");
        // A count's item carries no company of its own. Its company is that of the count it points
        // to, so the item of count 972 is expected to be treated as company 2's although nothing
        // in this row says so.
        ExecComoDono("INSERT INTO BALANCO_ESTOQUE_ITENS (FK_BALANCO, FK_PRODUTO, QTD_ATUAL, QTD_NOVO) VALUES (971, 1, 5, 5)");
        ExecComoDono("INSERT INTO BALANCO_ESTOQUE_ITENS (FK_BALANCO, FK_PRODUTO, QTD_ATUAL, QTD_NOVO) VALUES (972, 1, 5, 5)");
        ExecComoDono("INSERT INTO TPRECO_REFERENCIAS (CODIGO, REFERENCIA, PRC_VENDA) VALUES (971, 'A971', 10)");
        ExecComoDono("INSERT INTO CAD_FORMAPAGTODIAS (CODIGO, DIAS) VALUES (971, 30)");
        ExecComoDono("INSERT INTO PEDIDOS_ITENS (CODIGO, EMPRESA, REFERENCIA, QTDE, VLR_UNIT) VALUES (971, 1, 'A971', 1, 10)");
        ExecComoDono("INSERT INTO PEDIDOS_ITENS (CODIGO, EMPRESA, REFERENCIA, QTDE, VLR_UNIT) VALUES (972, 2, 'A971', 1, 10)");
        ExecComoDono("INSERT INTO CAD_IBPT (ID, EXTIPI, ALIQ_NACIONAL) VALUES ('97100000', '', 10)");
        // Price 3.5, rate 18 and stock 10 are read back later as "350/18/10", the price multiplied
        // by 100 so that it can be compared as a whole number. A test that moves this product's
        // stock or price has to bring it back to these values.
        ExecComoDono("INSERT INTO CAD_PRODUTOS (CODIGO, EMPRESA, REFERENCIA, DESCRICAO, PRC_VENDA, ALIQ_ICMS, ESTOQUESALDO) "
                     "VALUES (971, 1, 'P971', 'AGUA', 3.5, 18, 10)");
        // One permitted case of the documents' test deletes this title for good, under
        // EstornoContaPagar. It is seeded once for the suite, so another test that needs a payable
        // should insert its own.
        ExecComoDono("INSERT INTO FIN_CTAPAGAR (CODIGO, EMPRESA, DOCUMENTO, VALOR, QUITADO) VALUES (971, 1, 'NF9-[P]', 40, 'NAO')");
        // a conference of register 961 prepared and not confirmed, a confirmed one, and another register's
        ExecComoDono("INSERT INTO COFRE_MOVIMENTO (CODIGO, ID_EMPRESA, ID_CAIXA, VL_CREDITO, CONFERIDO) VALUES (971, 1, 961, 10, 'NAO')");
        // The three rows separate the two conditions of undoing a conference. Row 971 is of
        // register 961 and unconfirmed, so it may go. Row 972 is of the same register but
        // confirmed, and row 973 is unconfirmed but of register 962, so each of these fails
        // exactly one condition.
        ExecComoDono("INSERT INTO COFRE_MOVIMENTO (CODIGO, ID_EMPRESA, ID_CAIXA, VL_CREDITO, CONFERIDO) VALUES (972, 1, 961, 20, 'SIM')");
        ExecComoDono("INSERT INTO COFRE_MOVIMENTO (CODIGO, ID_EMPRESA, ID_CAIXA, VL_CREDITO, CONFERIDO) VALUES (973, 1, 962, 30, 'NAO')");
    }
};

TEST_F(AtoTabelasTest, OBancoLeAListaQueOCatalogoDeclara)
{
    const QStringList noBanco = Consulta("SELECT ATO, TABELA, OPERACAO FROM ATO_TABELAS");
    // Comparing sets catches drift in both directions: a line declared in the program but not
    // loaded into the database, and a line left in the database after it was dropped from the
    // program. The next check is needed because two empty lists would also be equal.
    EXPECT_EQ(QSet<QString>(noBanco.cbegin(), noBanco.cend()), ListaDeclarada());
    EXPECT_FALSE(noBanco.isEmpty());

    // every name is an act the program marks: catalogued, without a right, or a register's save
    QSet<QString> nomes;
    // Names come from two catalogues with differently named fields, the acts tied to a right and
    // the acts without one. Both go into one set, since a line of the list may belong to either.
    for (const TAtoCatalogo& a : CatalogoAtos())
        nomes.insert(QString::fromLatin1(a.Codigo));
    for (const TAtoSemDireito& a : CatalogoAtosSemDireito())
        nomes.insert(QString::fromLatin1(a.Nome));
    // The saves of the registers are not in the catalogues and are accepted by shape. "Cadastro
    // TFrmClientes Editar" fits; a name with another verb, or with anything before or after, does
    // not, because the pattern is anchored at both ends. A misspelt form name would still fit, as
    // the form itself is not looked up.
    const QRegularExpression cadastro(QStringLiteral("^Cadastro TFrm\\w+ (Incluir|Editar|Excluir)$"));
    for (const TTabelaDoAto& t : TabelasDosAtos()) {
        EXPECT_TRUE(nomes.contains(t.Ato) || cadastro.match(t.Ato).hasMatch()) << t.Ato.toStdString();
        // The database compares this letter as it stands, so a lower-case or longer code would be
        // a line that no write ever matches.
        EXPECT_TRUE(t.Operacao == 'I' || t.Operacao == 'U' || t.Operacao == 'D') << t.Ato.toStdString();
    }

    // every table guarded by act is guarded by the list too (a new guarded table needs both)
    const QStringList semLista = Consulta(
        "SELECT DISTINCT TRIM(T.RDB$RELATION_NAME) FROM RDB$TRIGGERS T "
        "WHERE T.RDB$TRIGGER_SOURCE CONTAINING 'PR_CONFERIR_ATO(' AND NOT EXISTS (SELECT 1 FROM RDB$TRIGGERS L "
        "WHERE L.RDB$RELATION_NAME = T.RDB$RELATION_NAME AND (L.RDB$TRIGGER_SOURCE CONTAINING 'PR_CONFERIR_ATO_TABELA' "
        "OR L.RDB$TRIGGER_SOURCE CONTAINING 'PR_REGRA_ATO_TABELA' OR L.RDB$TRIGGER_SOURCE CONTAINING 'PR_CONFERIR_ATO_CHAVE'))");
    // The query looks for triggers that call PR_CONFERIR_ATO with its opening parenthesis. Without
    // the parenthesis the search would also hit PR_CONFERIR_ATO_TABELA and PR_CONFERIR_ATO_CHAVE,
    // whose names begin the same way. For each table found it asks for some trigger that calls one
    // of the three procedures that consult the list. The result names the tables left without one,
    // and the failure message prints them.
    EXPECT_TRUE(semLista.isEmpty()) << semLista.join(u' ').toStdString();

    // the list is the schema update's: no act rewrites it
    const TMarcaAto ato(Con(), QStringLiteral("EmissaoNFCe"), 1, 1);
    // The delete is tried with an act marked, since without a mark a refusal could come from the
    // absence of an act rather than from the list's own protection. The words checked belong to
    // that protection.
    const QString m = Recusa(Con(), "DELETE FROM ATO_TABELAS");
    EXPECT_TRUE(m.contains(QStringLiteral("só é escrita pela atualização do banco"))) << m.toStdString();
}

// Each case marks an act, attempts one write and compares the answer. The list is keyed by act,
// table and operation, so the cases vary one part at a time: the reprint may update VENDAS, may
// not update CONFIG_EMPRESAS, and may not delete from the very table it may update. The last
// checks read the data itself, because a message alone does not prove that nothing was written.
TEST_F(AtoTabelasTest, UmAtoSoGravaAsTabelasEAsOperacoesDaSuaLista)
{
    struct Caso
    {
        const char* ato;
        const char* escrita;
        const char* recusa; // empty: the list lets it through
    };
    const Caso casos[] = {
        // the reprint marks a sale's DANFC-e as printed, and nothing of the numbering
        {"ImpressaoDANFCe", "UPDATE VENDAS SET NFE_DANFEIMPRESSA = 'SIM' WHERE CODIGO = 901", ""},
        {"ImpressaoDANFCe", "UPDATE CONFIG_EMPRESAS SET NFCE_SEQUENCIA = 5 WHERE EMPRESA = 1",
         "a operação ImpressaoDANFCe não altera registros de CONFIG_EMPRESAS"},
        {"ImpressaoDANFCe", "DELETE FROM VENDAS WHERE CODIGO = 901", "a operação ImpressaoDANFCe não exclui registros de VENDAS"},
        // a register's save writes its own tables only
        {"Cadastro TFrmClientes Editar", "INSERT INTO FIN_CTARECEBER (EMPRESA, CLIENTE, VALOR, QUITADO) VALUES (1, 1, 5000, 'NAO')",
         "a operação Cadastro TFrmClientes Editar não inclui registros em FIN_CTARECEBER"},
        {"Cadastro TFrmClientes Editar", "UPDATE CAD_USUARIO SET ATIVO = 'NAO' WHERE CODIGO = 1",
         "a operação Cadastro TFrmClientes Editar não altera registros de CAD_USUARIO"},
    };
    // The mark lives for one turn of the loop and ends with it, so no case runs under the act of
    // the one before. SCOPED_TRACE adds the statement to a failure, which is otherwise reported at
    // the same line for all cases.
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.escrita);
        // the reprint names its sale
        const TMarcaAto ato(Con(), QString::fromUtf8(c.ato), 1, 1, 901);
        const QString m = Recusa(Con(), QString::fromUtf8(c.escrita));
        ConferirRecusa(m, c.recusa);
    }
    EXPECT_EQ(ValorSql("SELECT NFCE_SEQUENCIA FROM CONFIG_EMPRESAS WHERE EMPRESA = 1").toInt(), 77);
    EXPECT_EQ(ValorSql("SELECT COUNT(*) FROM VENDAS WHERE CODIGO = 901").toInt(), 1);
    EXPECT_EQ(ValorSql("SELECT COUNT(*) FROM FIN_CTARECEBER").toInt(), 0);
    // User 1 is not among the rows seeded above; it comes with the database the base fixture
    // prepares. The check relies on that user being active there.
    EXPECT_EQ(ValorSql("SELECT ATIVO FROM CAD_USUARIO WHERE CODIGO = 1").toString().trimmed(), QStringLiteral("SIM"));
}

// Beyond the table and the operation, a line of the list may hold an act to some columns and to
// the row its mark names. The cases pair a permitted write with writes that break one limit. Where
// both are broken, the row is the one reported: LoginUsuario naming user 7 and changing ATIVO of
// user 8 is told about the row, although ATIVO is also a column it may not change. Changing that
// order changes the expected messages.
TEST_F(AtoTabelasTest, UmAtoSemDireitoProprioSoGravaAsColunasEALinhaQueNomeia)
{
    struct Caso
    {
        const char* ato;
        qint64 chave; // the row the mark names (0: none)
        const char* escrita;
        const char* recusa; // empty: let through
    };
    // The order of the cases counts where a permitted write leaves something behind. The password,
    // printed mark, closed register and withdrawal written here stay until the end of the test,
    // and the final checks are about the columns and rows that should not have moved. The key is
    // not always the primary key of the table written: for CAIXA_MOVIMENTO it is the register, and
    // for PERMISSAO_USUARIO the user.
    const Caso casos[] = {
        // the login rewrites its own user's password, and nothing else of anyone
        {"LoginUsuario", 7, "UPDATE CAD_USUARIO SET SENHA = 'novo' WHERE CODIGO = 7", ""},
        {"LoginUsuario", 7, "UPDATE CAD_USUARIO SET SENHA = 'tomada' WHERE CODIGO = 8",
         "a operação LoginUsuario só grava em CAD_USUARIO o registro 7, não o 8"},
        {"LoginUsuario", 7, "UPDATE CAD_USUARIO SET ATIVO = 'SIM' WHERE CODIGO = 8",
         "a operação LoginUsuario só grava em CAD_USUARIO o registro 7, não o 8"},
        {"LoginUsuario", 7, "UPDATE CAD_USUARIO SET ATIVO = 'NAO' WHERE CODIGO = 7",
         "a operação LoginUsuario não altera a coluna ATIVO de CAD_USUARIO"},
        {"LoginUsuario", 0, "UPDATE CAD_USUARIO SET SENHA = 'x' WHERE CODIGO = 7",
         "a operação LoginUsuario só grava em CAD_USUARIO o registro (nenhum), não o 7"},
        // the first access's rights are the user's own
        {"LoginUsuario", 7, "INSERT INTO PERMISSAO_USUARIO (IDEMPRESA, IDFORMULARIO, IDUSUARIO) VALUES (1, 1, 8)",
         "a operação LoginUsuario só grava em PERMISSAO_USUARIO o registro 7, não o 8"},
        // the session's flag is its user's, and only the flag
        {"SessaoUsuario", 7, "UPDATE CAD_USUARIO SET ONLINE = 'SIM' WHERE CODIGO = 7", ""},
        {"SessaoUsuario", 7, "UPDATE CAD_USUARIO SET SENHA = NULL WHERE CODIGO = 7",
         "a operação SessaoUsuario não altera a coluna SENHA de CAD_USUARIO"},
        {"SessaoUsuario", 7, "UPDATE CAD_USUARIO SET ONLINE = 'SIM' WHERE CODIGO = 8",
         "a operação SessaoUsuario só grava em CAD_USUARIO o registro 7, não o 8"},
        // a reprint marks its own sale as printed, and moves no sale, total or operator
        {"ImpressaoDANFCe", 902, "UPDATE VENDAS SET NFE_DANFEIMPRESSA = 'SIM' WHERE CODIGO = 902", ""},
        {"ImpressaoDANFCe", 901, "UPDATE VENDAS SET ID_USUARIO = 1, TOTAL_NF = 1 WHERE CODIGO = 902",
         "a operação ImpressaoDANFCe só grava em VENDAS o registro 901, não o 902"},
        {"ImpressaoDANFCe", 902, "UPDATE VENDAS SET TOTAL_NF = 1 WHERE CODIGO = 902",
         "a operação ImpressaoDANFCe não altera a coluna TOTAL_NF de VENDAS"},
        {"ImpressaoDANFeNFe", 902, "UPDATE VENDAS SET NFE_DANFEIMPRESSA = 'SIM', NUMERO_NOTAFISCAL = 5 WHERE CODIGO = 902",
         "a operação ImpressaoDANFeNFe não altera a coluna NUMERO_NOTAFISCAL de VENDAS"},
        // the distribution keeps its last NSU, in its company's row only
        {"DistribuicaoNFe", 0, "UPDATE CONFIG_EMPRESAS SET NFE_ULTNSU = '123' WHERE EMPRESA = 1", ""},
        {"DistribuicaoNFe", 0, "UPDATE CONFIG_EMPRESAS SET NFCE_SEQUENCIA = 5 WHERE EMPRESA = 1",
         "a operação DistribuicaoNFe não altera a coluna NFCE_SEQUENCIA de CONFIG_EMPRESAS"},
        // the register's closing closes the register it names
        {"FechamentoCaixa", 961, "UPDATE CAIXA SET STATUS = 'FECHADO' WHERE ID = 961", ""},
        {"FechamentoCaixa", 961, "UPDATE CAIXA SET STATUS = 'FECHADO' WHERE ID = 962",
         "a operação FechamentoCaixa só grava em CAIXA o registro 961, não o 962"},
        // the register's opening, withdrawal and reinforcement move the register they name
        {"RetiradaCaixa", 961, "INSERT INTO CAIXA_MOVIMENTO (EMPRESA, ID_CAIXA, VLR_DEBITO) VALUES (1, 961, 10)", ""},
        {"RetiradaCaixa", 961, "INSERT INTO CAIXA_MOVIMENTO (EMPRESA, ID_CAIXA, VLR_DEBITO) VALUES (1, 962, 10)",
         "a operação RetiradaCaixa só grava em CAIXA_MOVIMENTO o registro 961, não o 962"},
        {"ReforcoCaixa", 961, "INSERT INTO CAIXA_MOVIMENTO (EMPRESA, ID_CAIXA, VLR_CREDITO) VALUES (1, 962, 10)",
         "a operação ReforcoCaixa só grava em CAIXA_MOVIMENTO o registro 961, não o 962"},
        {"AberturaCaixa", 0, "INSERT INTO CAIXA_MOVIMENTO (EMPRESA, ID_CAIXA, VLR_CREDITO) VALUES (1, 962, 10)",
         "a operação AberturaCaixa só grava em CAIXA_MOVIMENTO o registro (nenhum), não o 962"},
        // undoing a conference the safe's screen prepared: that register's unconfirmed rows only
        {"DesfazerConferenciaCofre", 961, "DELETE FROM COFRE_MOVIMENTO WHERE CODIGO = 972",
         "a operação DesfazerConferenciaCofre só grava em COFRE_MOVIMENTO o registro 961, não o (sem chave)"},
        {"DesfazerConferenciaCofre", 961, "DELETE FROM COFRE_MOVIMENTO WHERE CODIGO = 973",
         "a operação DesfazerConferenciaCofre só grava em COFRE_MOVIMENTO o registro 961, não o 962"},
        {"DesfazerConferenciaCofre", 961, "DELETE FROM COFRE_MOVIMENTO WHERE CODIGO = 971", ""},
        // the company's settings are its own row
        {"AlteracaoConfigEmpresa", 0, "UPDATE CONFIG_EMPRESAS SET NFE_AMBIENTE = '1' WHERE EMPRESA = 1", ""},
        // a terminal's fiscal kind is the settings screen's; the start-up refreshes the address only
        {"AlteracaoConfigEmpresa", 0, "UPDATE CONFIG_TERMINAIS SET PDVTIPOFISCAL = 'FISCAL' WHERE NOME = 'PDV77'", ""},
        {"InicioSistema", 0, "UPDATE CONFIG_TERMINAIS SET IP = '10.0.0.9' WHERE NOME = 'PDV77'", ""},
        {"InicioSistema", 0, "UPDATE CONFIG_TERMINAIS SET PDVTIPOFISCAL = 'NAOFISCAL' WHERE NOME = 'PDV77'",
         "a operação InicioSistema não altera a coluna PDVTIPOFISCAL de CONFIG_TERMINAIS"},
        {"ImpressaoDANFCe", 902, "UPDATE CONFIG_TERMINAIS SET PDVTIPOFISCAL = 'NAOFISCAL' WHERE NOME = 'PDV77'",
         "a operação ImpressaoDANFCe não altera registros de CONFIG_TERMINAIS"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.escrita);
        // A 0 in the table of cases becomes an absent row, not a row numbered 0. The difference
        // shows in the message: with no row named the guard answers "o registro (nenhum), não o
        // 7". An act held to its row and naming none can write no existing row of that table.
        const TMarcaAto ato(Con(), QString::fromUtf8(c.ato), 1, 1, c.chave ? std::optional<qint64>(c.chave) : std::nullopt);
        const QString m = Recusa(Con(), QString::fromUtf8(c.escrita));
        ConferirRecusa(m, c.recusa);
    }
    // a settings act of company 1 does not reach company 2's row
    {
        // The act itself may change this column, as a case above shows for company 1, so the
        // refusal here can come only from the company of the row. That refusal uses another
        // sentence, which is why the test looks for a fragment instead of going through
        // ConferirRecusa.
        const TMarcaAto ato(Con(), QStringLiteral("AlteracaoConfigEmpresa"), 1, 1);
        EXPECT_TRUE(Recusa(Con(), "UPDATE CONFIG_EMPRESAS SET NFE_AMBIENTE = '1' WHERE EMPRESA = 2").contains(QStringLiteral("registro é da empresa 2")));
    }
    // Three columns are joined so that one comparison covers them: password 'b', then NAO for
    // active and NAO for online. Any of the refused updates on user 8 getting through would change
    // the text.
    EXPECT_EQ(ValorSql("SELECT SENHA || ATIVO || ONLINE FROM CAD_USUARIO WHERE CODIGO = 8").toString(), QStringLiteral("bNAONAO"));
    EXPECT_EQ(ValorSql("SELECT ATIVO FROM CAD_USUARIO WHERE CODIGO = 7").toString().trimmed(), QStringLiteral("SIM"));
    // The total prints with two decimals as "120.00", followed by operator 7 and by 0 for the
    // missing invoice number, giving "120.0070". The printed mark is left out on purpose, because
    // a permitted case has just changed it.
    EXPECT_EQ(ValorSql("SELECT CAST(TOTAL_NF AS VARCHAR(20)) || ID_USUARIO || COALESCE(NUMERO_NOTAFISCAL, 0) FROM VENDAS WHERE CODIGO = 902").toString(),
              QStringLiteral("120.007") + QStringLiteral("0"));
    EXPECT_EQ(ValorSql("SELECT NFCE_SEQUENCIA FROM CONFIG_EMPRESAS WHERE EMPRESA = 1").toInt(), 77);
    EXPECT_EQ(ValorSql("SELECT COUNT(*) FROM PERMISSAO_USUARIO WHERE IDUSUARIO = 8").toInt(), 0);
    // Row 971 is gone because the last of the three deletes was permitted. Row 972 stays although
    // it is of the register named: the trigger gives no key for a confirmed row, so the guard
    // answers "(sem chave)" and the comparison with 961 cannot succeed.
    EXPECT_EQ(ValorSql("SELECT LIST(CODIGO, ' ') FROM (SELECT CODIGO FROM COFRE_MOVIMENTO ORDER BY CODIGO)").toString(),
              QStringLiteral("972 973"));
    EXPECT_EQ(ValorSql("SELECT PDVTIPOFISCAL FROM CONFIG_TERMINAIS WHERE NOME = 'PDV77'").toString().trimmed(), QStringLiteral("FISCAL"));
    EXPECT_EQ(ValorSql("SELECT STATUS FROM CAIXA WHERE ID = 962").toString().trimmed(), QStringLiteral("ABERTO"));
    EXPECT_EQ(ValorSql("SELECT COUNT(*) FROM CAIXA_MOVIMENTO WHERE ID_CAIXA = 962").toInt(), 0);
    // The permitted withdrawal left one movement in register 961. The next test counts the
    // movements of that register exactly, so the row cannot stay.
    ExecComoDono("DELETE FROM CAIXA_MOVIMENTO WHERE ID_CAIXA = 961");
}

// Some acts learn the row they work on after they have begun. NomearLinhaDoAto gives the running
// mark its row at that point, and this test fixes the three rules around it: a later naming
// replaces an earlier one, an act nested inside has a row of its own, and a row given when the
// mark was built is not replaced.
TEST_F(AtoTabelasTest, UmAtoQueSoSabeSuaLinhaAoGravarANomeiaUmaVez)
{
    const QString movimento = QStringLiteral("INSERT INTO CAIXA_MOVIMENTO (EMPRESA, ID_CAIXA, VLR_CREDITO) VALUES (1, %1, 10)");
    {
        // the opening learns its register once it wrote it; a retry that opened another names that one
        const TMarcaAto ato(Con(), QStringLiteral("AberturaCaixa"), 1, 1);
        // Naming 962 and then 961 stands for a first attempt that was abandoned and a second that
        // opened another register. After it only 961 counts, so the movement into 962 is refused
        // just as if it had never been named.
        NomearLinhaDoAto(Con(), 962);
        NomearLinhaDoAto(Con(), 961);
        EXPECT_TRUE(Recusa(Con(), movimento.arg(961)).isEmpty());
        ConferirRecusa(Recusa(Con(), movimento.arg(962)), "a operação AberturaCaixa só grava em CAIXA_MOVIMENTO o registro 961, não o 962");
        {
            // an act inside it names its own row; the outer one gets its own back
            const TMarcaAto interno(Con(), QStringLiteral("RetiradaCaixa"), 1, 1);
            // The inner mark begins without the outer one's row and names 962 for itself, so the
            // same insert refused a moment ago now passes. This is the one movement of 962 counted
            // at the end.
            NomearLinhaDoAto(Con(), 962);
            EXPECT_TRUE(Recusa(Con(), movimento.arg(962)).isEmpty());
        }
        // The inner mark has ended by now. Had its row leaked into the outer act, this insert into
        // 962 would pass; the refusal naming 961 shows that the outer act has its own row again.
        ConferirRecusa(Recusa(Con(), movimento.arg(962)), "a operação AberturaCaixa só grava em CAIXA_MOVIMENTO o registro 961, não o 962");
    }
    {
        // a row named at the act's start is not renamed
        const TMarcaAto ato(Con(), QStringLiteral("LoginUsuario"), 7, std::nullopt, 7);
        // The mark was built with row 7, so this call has no effect. The refusal that follows
        // still speaks of record 7 and the password of user 8 is still 'b' afterwards, which would
        // not hold if the naming had been obeyed.
        NomearLinhaDoAto(Con(), 8);
        ConferirRecusa(Recusa(Con(), "UPDATE CAD_USUARIO SET SENHA = 'tomada' WHERE CODIGO = 8"),
                       "a operação LoginUsuario só grava em CAD_USUARIO o registro 7, não o 8");
    }
    EXPECT_EQ(ValorSql("SELECT SENHA FROM CAD_USUARIO WHERE CODIGO = 8").toString(), QStringLiteral("b"));
    // One row in each register: the outer act's in 961 and the nested act's in 962. The two
    // refused inserts into 962 must not add to the count.
    EXPECT_EQ(ValorSql("SELECT COUNT(*) FROM CAIXA_MOVIMENTO WHERE ID_CAIXA = 961").toInt(), 1);
    EXPECT_EQ(ValorSql("SELECT COUNT(*) FROM CAIXA_MOVIMENTO WHERE ID_CAIXA = 962").toInt(), 1);
    ExecComoDono("DELETE FROM CAIXA_MOVIMENTO WHERE ID_CAIXA IN (961, 962)");
}

// Sale 911 is held by the mark in each case of the table, and the case says which sale the
// statement really reaches. The acts have the tables in their lists, so what separates a permitted
// case from a refused one is the sale alone. The same rule has to hold for the lines, card
// payments and instalments, where the sale is found in a column other than the table's own key.
TEST_F(AtoTabelasTest, OsAtosDoCaixaSoGravamAVendaQueSeguram)
{
    // two open sales: 911 is Ana's at PDV01, 912 another operator's at PDV02, each with a line, a
    // card and an instalment
    for (const int v : {911, 912}) {
        ExecComoDono(QStringLiteral("INSERT INTO VENDAS (CODIGO, EMPRESA, STATUS, ID_USUARIO, NOME_TERMINAL, TOTAL_NF) "
                                    "VALUES (%1, 1, 'ABERTO', %2, '%3', 120)")
                         .arg(v)
                         .arg(v == 911 ? 7 : 8)
                         .arg(v == 911 ? QStringLiteral("PDV01") : QStringLiteral("PDV02")));
        // Each sale needs a line, a card and an instalment of its own because the guards run per
        // row. An update or delete that finds no row fires no trigger and would return no refusal,
        // so a case against 912 would fail for lack of data and not because of the guard.
        ExecComoDono(QStringLiteral("INSERT INTO VENDAS_ITENS (CODIGO, ITEM, EMPRESA, QUANTIDADE, VLR_UNIT, VLR_TOTAL) "
                                    "VALUES (%1, 1, 1, 1, 120, 120)").arg(v));
        ExecComoDono(QStringLiteral("INSERT INTO FIN_CARTAO (EMPRESA, IDVENDA, VALOR, ESPECIE) VALUES (1, %1, 60, 'CARTAO DEBITO')").arg(v));
        ExecComoDono(QStringLiteral("INSERT INTO FIN_CTARECEBER (EMPRESA, IDVENDA, PARCELA, VALOR, ESPECIE, QUITADO) "
                                    "VALUES (1, %1, 1, 60, 'CREDITOLOJA', 'NAO')").arg(v));
    }
    struct Caso
    {
        const char* ato;
        const char* escrita; // %1: the sale written
        int venda;
        bool recusada;       // the act holds 911
    };
    const Caso casos[] = {
        {"VendaBalcao", "UPDATE VENDAS SET TOTAL_NF = 1, ID_USUARIO = 7 WHERE CODIGO = %1", 911, false},
        {"VendaBalcao", "INSERT INTO VENDAS_ITENS (CODIGO, ITEM, EMPRESA, QUANTIDADE) VALUES (%1, 2, 1, 1)", 911, false},
        {"VendaBalcao", "UPDATE VENDAS_ITENS SET VLR_TOTAL = 1 WHERE CODIGO = %1", 911, false},
        {"VendaBalcao", "DELETE FROM VENDAS_ITENS WHERE CODIGO = %1 AND ITEM = 2", 911, false},
        {"VendaBalcao", "INSERT INTO FIN_CARTAO (EMPRESA, IDVENDA, VALOR, ESPECIE) VALUES (1, %1, 1, 'CARTAO DEBITO')", 911, false},
        {"VendaBalcao", "DELETE FROM FIN_CARTAO WHERE IDVENDA = %1 AND VALOR = 1", 911, false},
        {"VendaBalcao", "UPDATE FIN_CTARECEBER SET VALOR = 61 WHERE IDVENDA = %1", 911, false},
        {"CancelamentoItemVenda", "UPDATE VENDAS_ITENS SET STATUS = 'C' WHERE CODIGO = %1", 911, false},
        {"EmissaoNFCe", "UPDATE VENDAS SET NFE_SITUACAOCODIGO = 'A' WHERE CODIGO = %1", 911, false},
        // another operator's sale at another terminal: taken over, emptied, moved, deleted
        {"VendaBalcao", "UPDATE VENDAS SET TOTAL_NF = 1, ID_USUARIO = 7 WHERE CODIGO = %1", 912, true},
        {"VendaBalcao", "INSERT INTO VENDAS_ITENS (CODIGO, ITEM, EMPRESA, QUANTIDADE) VALUES (%1, 2, 1, 1)", 912, true},
        {"VendaBalcao", "UPDATE VENDAS_ITENS SET VLR_TOTAL = 1 WHERE CODIGO = %1", 912, true},
        {"VendaBalcao", "DELETE FROM VENDAS_ITENS WHERE CODIGO = %1", 912, true},
        {"VendaBalcao", "DELETE FROM FIN_CARTAO WHERE IDVENDA = %1", 912, true},
        {"VendaBalcao", "INSERT INTO FIN_CTARECEBER (EMPRESA, IDVENDA, VALOR, QUITADO) VALUES (1, %1, 5000, 'NAO')", 912, true},
        {"VendaBalcao", "UPDATE FIN_CTARECEBER SET VALOR = 1 WHERE IDVENDA = %1", 912, true},
        {"CancelamentoItemVenda", "UPDATE VENDAS_ITENS SET STATUS = 'C' WHERE CODIGO = %1", 912, true},
        {"CancelamentoItemVenda", "DELETE FROM VENDAS_ITENS WHERE CODIGO = %1", 912, true},
        {"CancelamentoItemVenda", "DELETE FROM FIN_CTARECEBER WHERE IDVENDA = %1", 912, true},
        {"CancelamentoItemVenda", "DELETE FROM VENDAS WHERE CODIGO = %1", 912, true},
        {"EmissaoNFCe", "DELETE FROM VENDAS WHERE CODIGO = %1", 912, true},
        {"EmissaoNFCe", "UPDATE VENDAS SET TOTAL_NF = 1 WHERE CODIGO = %1", 912, true},
        {"EmissaoNFCe", "DELETE FROM FIN_CTARECEBER WHERE IDVENDA = %1", 912, true},
        // a line or a payment moved from the sale held to another is the other's write too
        {"VendaBalcao", "UPDATE VENDAS_ITENS SET CODIGO = 912, ITEM = 3 WHERE CODIGO = %1", 911, true},
        {"VendaBalcao", "UPDATE FIN_CTARECEBER SET IDVENDA = 912 WHERE IDVENDA = %1", 911, true},
    };
    for (const Caso& c : casos) {
        const QString escrita = QString::fromUtf8(c.escrita).arg(c.venda);
        SCOPED_TRACE(escrita.toStdString());
        const TMarcaAto ato(Con(), QString::fromUtf8(c.ato), 7, 1, 911);
        const QString m = Recusa(Con(), escrita);
        // The expected message names the table, taken from the statement itself. In "UPDATE VENDAS
        // SET" it is word 1, counting from 0, while in "INSERT INTO VENDAS_ITENS" and "DELETE FROM
        // FIN_CARTAO" it is word 2. A statement written with double spaces or a leading blank
        // would give the wrong word.
        const int campo = escrita.startsWith(u'U') ? 1 : 2; // the table's word
        // The text is kept in a named QByteArray because ConferirRecusa takes a plain pointer. The
        // pointer from constData is valid just as long as this object lives, so building it inside
        // the call expression and storing the pointer would leave it dangling. The numbers are
        // fixed: each refused case ends in sale 912 under a mark holding 911, including the two
        // that start from 911.
        const QByteArray recusa = QStringLiteral("a operação %1 só grava em %2 o registro 911, não o 912")
                                      .arg(QString::fromUtf8(c.ato), escrita.section(u' ', campo, campo))
                                      .toUtf8();
        ConferirRecusa(m, c.recusada ? recusa.constData() : "");
    }
    {
        // a sale the act begins names itself once inserted; from then on it is the only one
        const TMarcaAto ato(Con(), QStringLiteral("VendaBalcao"), 7, 1);
        ConferirRecusa(Recusa(Con(), "UPDATE VENDAS SET TOTAL_NF = 1 WHERE CODIGO = 912"),
                       "a operação VendaBalcao só grava em VENDAS o registro (nenhum), não o 912");
        // Inserting the sale is permitted while the mark still names nothing, since a sale cannot
        // be named before it has a code. Any existing sale is refused at that stage, as the check
        // just above shows with 912.
        ConferirRecusa(Recusa(Con(), "INSERT INTO VENDAS (CODIGO, EMPRESA, STATUS, ID_USUARIO) VALUES (913, 1, 'ABERTO', 7)"), "");
        // From here the act is held to 913: it may add a line to it, and the attempt on the lines
        // of 912 is answered with 913 in place of "(nenhum)".
        NomearLinhaDoAto(Con(), 913);
        ConferirRecusa(Recusa(Con(), "INSERT INTO VENDAS_ITENS (CODIGO, ITEM, EMPRESA, QUANTIDADE) VALUES (913, 1, 1, 1)"), "");
        ConferirRecusa(Recusa(Con(), "DELETE FROM VENDAS_ITENS WHERE CODIGO = 912"),
                       "a operação VendaBalcao só grava em VENDAS_ITENS o registro 913, não o 912");
    }
    EXPECT_EQ(ValorSql("SELECT CAST(TOTAL_NF AS INTEGER) || '/' || ID_USUARIO FROM VENDAS WHERE CODIGO = 912").toString(), QStringLiteral("120/8"));
    // Count, sum and status in one text: one line, worth 120, with no status. The dash stands for
    // a NULL status, so a cancelled item would show as C, a deleted one as a count of 0, and an
    // added one as a count of 2.
    EXPECT_EQ(ValorSql("SELECT COUNT(*) || '/' || CAST(SUM(VLR_TOTAL) AS INTEGER) || '/' || MAX(COALESCE(STATUS, '-')) "
                       "FROM VENDAS_ITENS WHERE CODIGO = 912").toString(),
              QStringLiteral("1/120/-"));
    EXPECT_EQ(ValorSql("SELECT COUNT(*) || '/' || CAST(SUM(VALOR) AS INTEGER) FROM FIN_CARTAO WHERE IDVENDA = 912").toString(), QStringLiteral("1/60"));
    EXPECT_EQ(ValorSql("SELECT COUNT(*) || '/' || CAST(SUM(VALOR) AS INTEGER) FROM FIN_CTARECEBER WHERE IDVENDA = 912").toString(), QStringLiteral("1/60"));
    // the sale held took what its act wrote
    EXPECT_EQ(ValorSql("SELECT CAST(TOTAL_NF AS INTEGER) FROM VENDAS WHERE CODIGO = 911").toInt(), 1);
    EXPECT_EQ(ValorSql("SELECT CAST(SUM(VALOR) AS INTEGER) FROM FIN_CTARECEBER WHERE IDVENDA = 911").toInt(), 61);
    // The rows that refer to a sale go before the sale. Sale 913 is included because the permitted
    // insert above created it and its line.
    for (const char* t : {"DELETE FROM FIN_CTARECEBER WHERE IDVENDA IN (911, 912)", "DELETE FROM FIN_CARTAO WHERE IDVENDA IN (911, 912)",
                          "DELETE FROM VENDAS_ITENS WHERE CODIGO IN (911, 912, 913)", "DELETE FROM VENDAS WHERE CODIGO IN (911, 912, 913)"})
        ExecComoDono(t);
}

// A note's and a sale's lines are written by the hundred in one act: every refusal their guards
// give is still given at that line, with its own words.
TEST_F(AtoTabelasTest, CadaLinhaDeVendaPassaPelasMesmasRecusas)
{
    ExecComoDono("INSERT INTO VENDAS (CODIGO, EMPRESA) VALUES (931, 2)");
    // Status and fiscal type make 932 a concluded counter sale, whose lines a mark naming that
    // very sale still may not change. It tests a refusal that comes from the state of the sale and
    // not from the act, the row or the company.
    ExecComoDono("INSERT INTO VENDAS (CODIGO, EMPRESA, STATUS, TIPO_NF, MODELO) VALUES (932, 1, 'NAO', 'NFCE', '65')");
    for (const int v : {901, 932})
        ExecComoDono(QStringLiteral("INSERT INTO VENDAS_ITENS (CODIGO, ITEM, EMPRESA, QUANTIDADE) VALUES (%1, 1, 1, 1)").arg(v));
    struct Caso
    {
        const char* ato; // empty: none
        int marca;       // 0: the act names no row
        const char* escrita;
        const char* recusa; // empty: let through
    };
    const char* concluida = "A venda 932 tem documento fiscal emitido ou está concluída: seus itens não podem ser alterados.";
    const Caso casos[] = {
        {"", 0, "INSERT INTO VENDAS_ITENS (CODIGO, ITEM, EMPRESA, QUANTIDADE) VALUES (901, 5, 1, 1)",
         "Gravação em VENDAS_ITENS recusada: ela não faz parte de nenhuma operação do sistema."},
        {"InclusaoNFe", 0, "INSERT INTO VENDAS_ITENS (CODIGO, ITEM, EMPRESA, QUANTIDADE) VALUES (931, 5, 2, 1)",
         "Gravação em VENDAS_ITENS recusada: a operação (InclusaoNFe) é da empresa 1 e o registro é da empresa 2."},
        {"InclusaoNFe", 0, "UPDATE VENDAS_ITENS SET EMPRESA = 2 WHERE CODIGO = 901",
         "Gravação em VENDAS_ITENS recusada: a operação (InclusaoNFe) é da empresa 1 e o registro é da empresa 2."},
        {"ImpressaoDANFCe", 0, "INSERT INTO VENDAS_ITENS (CODIGO, ITEM, EMPRESA, QUANTIDADE) VALUES (901, 5, 1, 1)",
         "Gravação recusada: a operação ImpressaoDANFCe não inclui registros em VENDAS_ITENS."},
        {"EmissaoNFe", 0, "DELETE FROM VENDAS_ITENS WHERE CODIGO = 901",
         "Gravação recusada: a operação EmissaoNFe não exclui registros de VENDAS_ITENS."},
        {"AlteracaoNFe", 901, "INSERT INTO VENDAS_ITENS (CODIGO, ITEM, EMPRESA, QUANTIDADE) VALUES (902, 5, 1, 1)",
         "Gravação recusada: a operação AlteracaoNFe só grava em VENDAS_ITENS o registro 901, não o 902."},
        {"AlteracaoNFe", 901, "UPDATE VENDAS_ITENS SET CODIGO = 902 WHERE CODIGO = 901",
         "Gravação recusada: a operação AlteracaoNFe só grava em VENDAS_ITENS o registro 901, não o 902."},
        {"AlteracaoNFe", 902, "UPDATE VENDAS_ITENS SET QUANTIDADE = 3 WHERE CODIGO = 901",
         "Gravação recusada: a operação AlteracaoNFe só grava em VENDAS_ITENS o registro 902, não o 901."},
        // a concluded counter sale's lines are the owner's
        {"VendaBalcao", 932, "INSERT INTO VENDAS_ITENS (CODIGO, ITEM, EMPRESA, QUANTIDADE) VALUES (932, 5, 1, 1)", concluida},
        {"VendaBalcao", 932, "UPDATE VENDAS_ITENS SET QUANTIDADE = 9 WHERE CODIGO = 932", concluida},
        {"VendaBalcao", 932, "DELETE FROM VENDAS_ITENS WHERE CODIGO = 932", concluida},
        // and what the acts write
        {"AlteracaoNFe", 901, "INSERT INTO VENDAS_ITENS (CODIGO, ITEM, EMPRESA, QUANTIDADE) VALUES (901, 5, 1, 1)", ""},
        {"AlteracaoNFe", 901, "UPDATE VENDAS_ITENS SET QUANTIDADE = 2 WHERE CODIGO = 901 AND ITEM = 5", ""},
        {"InclusaoNFe", 0, "DELETE FROM VENDAS_ITENS WHERE CODIGO = 901 AND ITEM = 5", ""},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.escrita);
        // The optional holds no mark when the case has no act, which is different from marking an
        // act with an empty name. Declared inside the loop, it is destroyed at the end of the turn
        // and the next case starts without an act.
        std::optional<TMarcaAto> ato;
        if (*c.ato)
            ato.emplace(Con(), QString::fromUtf8(c.ato), 7, 1, c.marca ? std::optional<qint64>(c.marca) : std::nullopt);
        const QString m = Recusa(Con(), QString::fromUtf8(c.escrita));
        if (*c.recusa == 0)
            EXPECT_TRUE(m.isEmpty()) << m.toStdString();
        else
            EXPECT_TRUE(m.startsWith(QString::fromUtf8(c.recusa))) << m.toStdString();
    }
    EXPECT_EQ(ValorSql("SELECT LIST(CODIGO || ':' || ITEM || ':' || EMPRESA || ':' || CAST(QUANTIDADE AS INTEGER), ' ') FROM "
                       "(SELECT * FROM VENDAS_ITENS WHERE CODIGO IN (901, 902, 931, 932) ORDER BY CODIGO, ITEM)").toString(),
              QStringLiteral("901:1:1:1 932:1:1:1"));
    for (const char* t : {"DELETE FROM VENDAS_ITENS WHERE CODIGO IN (901, 932)", "DELETE FROM VENDAS WHERE CODIGO IN (931, 932)"})
        ExecComoDono(t);
}

// The act that settles keys with SEFAZ takes one sale at a time, so its mark must hold it to the
// sale of the key being settled, in VENDAS and also in the payments and the key record that hang
// from it. The same statements are run against 921, where they pass, and against 922, where they
// must not, which shows that the refusal depends on the sale and not on the kind of write.
TEST_F(AtoTabelasTest, OAcertoComASefazSoGravaAVendaDaChaveQueAcerta)
{
    // two sales of company 1, each with a card, an instalment and a key SEFAZ may hold: the
    // settling road asks about 921's key and writes under a mark naming 921
    for (const int v : {921, 922}) {
        ExecComoDono(QStringLiteral("INSERT INTO VENDAS (CODIGO, EMPRESA, STATUS, ID_USUARIO, NOME_TERMINAL, TOTAL_NF) "
                                    "VALUES (%1, 1, 'ABERTO', 7, 'PDV01', 120)").arg(v));
        ExecComoDono(QStringLiteral("INSERT INTO FIN_CARTAO (EMPRESA, IDVENDA, VALOR, ESPECIE) VALUES (1, %1, 60, 'CARTAO DEBITO')").arg(v));
        ExecComoDono(QStringLiteral("INSERT INTO FIN_CTARECEBER (EMPRESA, IDVENDA, PARCELA, VALOR, ESPECIE, QUITADO) "
                                    "VALUES (1, %1, 1, 60, 'CREDITOLOJA', 'NAO')").arg(v));
        // A single arg call fills every %1 of the text with the same zero-padded number. For 921
        // the key ends in 0000000000921, while the unquoted NUMERO and ID_VENDA read the same
        // digits as the plain number 921. Sharing one placeholder keeps the key and the sale it
        // points to in step.
        ExecComoDono(QStringLiteral("INSERT INTO NFE_CHAVES (CHAVE, EMPRESA, MODELO, SERIE, NUMERO, ID_VENDA, ESTADO) "
                                    "VALUES ('3512000000000000000065001000000%1', 1, '65', 1, %1, %1, 'DESCONHECIDA')")
                         .arg(v, 13, 10, QLatin1Char('0')));
    }
    // the owner's own transaction writes the key record: the row held still decides
    const QString chave = QStringLiteral("EXECUTE BLOCK AS DECLARE X INTEGER; BEGIN "
                                         "X = RDB$SET_CONTEXT('USER_TRANSACTION', 'CARAVO_DONO', '1'); "
                                         "X = RDB$SET_CONTEXT('USER_TRANSACTION', 'CARAVO_CHAVE_' || "
                                         "(SELECT TRIM(CHAVE) FROM NFE_CHAVES WHERE ID_VENDA = %1), '1'); "
                                         "UPDATE NFE_CHAVES SET ESTADO = 'CANCELADA' WHERE ID_VENDA = %1; END");
    struct Caso
    {
        const char* ato;
        std::optional<qint64> linha; // the mark's row
        QString escrita;             // %1: the sale written
        int venda;
        const char* recusa;          // empty: let through
    };
    // The case order matters for 921, whose card payment is really deleted and whose key ends as
    // CANCELADA. In the two voiding cases the answers differ by the column touched: the voiding
    // status is a column that act may change, so the refusal is about the sale, while TOTAL_NF is
    // refused for the column before the sale is considered. The dash in "número -" is there
    // because sale 922 has no invoice number.
    const Caso casos[] = {
        {"PendentesSefaz", 921, QStringLiteral("UPDATE VENDAS SET QUITADO = 'SIM' WHERE CODIGO = %1"), 921, ""},
        {"PendentesSefaz", 921, QStringLiteral("DELETE FROM FIN_CARTAO WHERE IDVENDA = %1"), 921, ""},
        {"PendentesSefaz", 921, chave, 921, ""},
        // another sale of the same company, whatever key is being settled
        {"PendentesSefaz", 921, QStringLiteral("UPDATE VENDAS SET TOTAL_NF = 1, STATUS = 'CANCELADA' WHERE CODIGO = %1"), 922,
         "a operação PendentesSefaz só grava em VENDAS o registro 921, não o 922"},
        {"PendentesSefaz", 921, QStringLiteral("DELETE FROM FIN_CARTAO WHERE IDVENDA = %1"), 922,
         "a operação PendentesSefaz só grava em FIN_CARTAO o registro 921, não o 922"},
        {"PendentesSefaz", 921, QStringLiteral("DELETE FROM FIN_CTARECEBER WHERE IDVENDA = %1"), 922,
         "a operação PendentesSefaz só grava em FIN_CTARECEBER o registro 921, não o 922"},
        {"PendentesSefaz", 921, chave, 922, "a operação PendentesSefaz só grava em NFE_CHAVES o registro 921, não o 922"},
        // the road's own mark, before any key is taken up, writes no sale
        {"PendentesSefaz", std::nullopt, QStringLiteral("UPDATE VENDAS SET TOTAL_NF = 1 WHERE CODIGO = %1"), 922,
         "a operação PendentesSefaz só grava em VENDAS o registro (nenhum), não o 922"},
        // a voiding asked earlier: only what a voiding changes, in the rows of the numbers asked
        // (none here), never an open sale
        {"InutilizacaoPedidaSefaz", std::nullopt,
         QStringLiteral("UPDATE VENDAS SET NFE_SITUACAOSEFAZ = 'Inutilizada na SEFAZ' WHERE CODIGO = %1"), 922,
         "a operação InutilizacaoPedidaSefaz só grava em VENDAS os números de uma inutilização pedida, não a venda 922, aberta (número -)"},
        {"InutilizacaoPedidaSefaz", std::nullopt, QStringLiteral("UPDATE VENDAS SET TOTAL_NF = 1 WHERE CODIGO = %1"), 922,
         "a operação InutilizacaoPedidaSefaz não altera a coluna TOTAL_NF de VENDAS"},
    };
    for (const Caso& c : casos) {
        const QString escrita = c.escrita.arg(c.venda);
        SCOPED_TRACE(escrita.toStdString());
        // User 7 and company 1 own both sales, so neither the user nor the company can explain a
        // refusal. The row is passed on as the optional it is, and an empty one gives the
        // "(nenhum)" of the expected message.
        const TMarcaAto ato(Con(), QString::fromUtf8(c.ato), 7, 1, c.linha);
        ConferirRecusa(Recusa(Con(), escrita), c.recusa);
    }
    EXPECT_EQ(ValorSql("SELECT CAST(TOTAL_NF AS INTEGER) || '/' || STATUS FROM VENDAS WHERE CODIGO = 922").toString(),
              QStringLiteral("120/ABERTO"));
    // RDB$DATABASE is Firebird's table of exactly one row, used to put three independent
    // subqueries into one answer. Sale 922 must still have its card, its instalment and a key in
    // the state it was created with.
    EXPECT_EQ(ValorSql("SELECT (SELECT COUNT(*) FROM FIN_CARTAO WHERE IDVENDA = 922) || '/' || "
                       "(SELECT COUNT(*) FROM FIN_CTARECEBER WHERE IDVENDA = 922) || '/' || "
                       "(SELECT ESTADO FROM NFE_CHAVES WHERE ID_VENDA = 922) FROM RDB$DATABASE").toString(),
              QStringLiteral("1/1/DESCONHECIDA"));
    // the key settled took what its mark wrote
    EXPECT_EQ(ValorSql("SELECT QUITADO || '/' || (SELECT ESTADO FROM NFE_CHAVES WHERE ID_VENDA = 921) FROM VENDAS "
                       "WHERE CODIGO = 921").toString(),
              QStringLiteral("SIM/CANCELADA"));
    // Keys and payments go before the sales they refer to. The company's other tests count rows in
    // these tables, so none of them may be left.
    for (const char* t : {"DELETE FROM NFE_CHAVES WHERE ID_VENDA IN (921, 922)", "DELETE FROM FIN_CTARECEBER WHERE IDVENDA IN (921, 922)",
                          "DELETE FROM FIN_CARTAO WHERE IDVENDA IN (921, 922)", "DELETE FROM VENDAS WHERE CODIGO IN (921, 922)"})
        ExecComoDono(t);
}

// The records SEFAZ's answers go to (a key's, a correction letter's, a voiding's) change, in each
// act, only what its action records: the state answered, the attempt, a cancellation asked, the
// document kept. The key, company, number and the words a request was made with stay as written.
TEST_F(AtoTabelasTest, OsRegistrosDaSefazSoMudamOQueCadaAtoRegistra)
{
    const QString k = QStringLiteral("35120000000000000000650010000009021000009021");
    // One key record serves all the NFE_CHAVES cases in turn. Its issue date is not given here,
    // and the check at the end expects the current year, so the date must come from the table's
    // default.
    ExecComoDono(QStringLiteral("INSERT INTO NFE_CHAVES (CHAVE, EMPRESA, MODELO, SERIE, NUMERO, ID_VENDA, ESTADO) "
                                "VALUES ('%1', 1, '65', 1, 902, 902, 'ENVIADA')").arg(k));
    ExecComoDono("INSERT INTO NFE_INUTILIZACOES (ID, EMPRESA, MODELO, SERIE, ANO, INICIAL, FINAL, JUSTIFICATIVA, ESTADO) "
                 "VALUES (971, 1, '65', '1', 2026, 40, 41, 'NUMEROS PULADOS NA EMISSAO', 'PEDIDA')");
    ExecComoDono(QStringLiteral("INSERT INTO NFE_CARTAS_CORRECAO (ID, EMPRESA, ID_VENDA, CHAVE, SEQUENCIA, CORRECAO, ESTADO) "
                                "VALUES (971, 1, 902, '%1', 1, 'ENDERECO DO DESTINATARIO', 'PEDIDA')").arg(k));
    // written as the owner writes them: in its transaction, the key and the note named
    const QString dono = QStringLiteral("EXECUTE BLOCK AS DECLARE X INTEGER; BEGIN "
                                        "X = RDB$SET_CONTEXT('USER_TRANSACTION', 'CARAVO_DONO', '1'); "
                                        "X = RDB$SET_CONTEXT('USER_TRANSACTION', 'CARAVO_DONO_902', '1'); "
                                        "X = RDB$SET_CONTEXT('USER_TRANSACTION', 'CARAVO_CHAVE_%1', '1'); %2 WHERE %3; END");
    struct Caso
    {
        const char* ato;
        const char* escrita;
        const char* recusa; // empty: let through
    };
    // The permitted writes build on each other: the key's state goes to AUTORIZADA, then ENVIADA,
    // and ends as CANCELADA. Each refused case changes one column to a value different from the
    // stored one, since a column set to what it already holds is not a change to the guard.
    const Caso casos[] = {
        // the key's record: its state, attempt and answer on every road that writes it
        {"VendaBalcao", "UPDATE NFE_CHAVES SET ESTADO = 'AUTORIZADA', PROTOCOLO = '135260000000001', RESPOSTA = CURRENT_TIMESTAMP", ""},
        {"VendaBalcao", "UPDATE NFE_CHAVES SET PEDIDO_JUSTIFICATIVA = 'CLIENTE DESISTIU'",
         "a operação VendaBalcao não altera a coluna PEDIDO_JUSTIFICATIVA de NFE_CHAVES"},
        {"EmissaoNFCe", "UPDATE NFE_CHAVES SET ESTADO = 'ENVIADA', ENVIO_CONEXAO = CURRENT_CONNECTION", ""},
        {"EmissaoNFCe", "UPDATE NFE_CHAVES SET NUMERO = 5", "a operação EmissaoNFCe não altera a coluna NUMERO de NFE_CHAVES"},
        {"CancelamentoNFCe", "UPDATE NFE_CHAVES SET PEDIDO = 'CANCELAR', PEDIDO_JUSTIFICATIVA = 'CLIENTE DESISTIU', MOTIVO = 'x'", ""},
        {"CancelamentoNFCe", "UPDATE NFE_CHAVES SET CHAVE_SUBSTITUTA = CHAVE",
         "a operação CancelamentoNFCe não altera a coluna CHAVE_SUBSTITUTA de NFE_CHAVES"},
        {"CancelamentoNFe", "UPDATE NFE_CHAVES SET SERIE = 9", "a operação CancelamentoNFe não altera a coluna SERIE de NFE_CHAVES"},
        {"InutilizacaoNFCe", "UPDATE NFE_CHAVES SET XML_CANCELAMENTO = 'x'",
         "a operação InutilizacaoNFCe não altera a coluna XML_CANCELAMENTO de NFE_CHAVES"},
        {"EmissaoNFe", "UPDATE NFE_CHAVES SET EMITIDA = TIMESTAMP '2020-01-01 00:00:00'",
         "a operação EmissaoNFe não altera a coluna EMITIDA de NFE_CHAVES"},
        {"PendentesSefaz", "UPDATE NFE_CHAVES SET ESTADO = 'CANCELADA', PEDIDO = NULL, MOTIVO = 'Cancelada', "
                           "XML_CANCELAMENTO = '<procEventoNFe/>'", ""},
        {"InutilizacaoPedidaSefaz", "UPDATE NFE_CHAVES SET MODELO = '55'",
         "a operação InutilizacaoPedidaSefaz não altera a coluna MODELO de NFE_CHAVES"},
        // a voiding asked: SEFAZ's answer and the attempt, never the range's company, series or reason
        {"InutilizacaoNFCe", "UPDATE NFE_INUTILIZACOES SET ESTADO = 'INUTILIZADA', CSTAT = 102, PROTOCOLO = '1', "
                             "RESPOSTA = CURRENT_TIMESTAMP", ""},
        {"InutilizacaoNFe", "UPDATE NFE_INUTILIZACOES SET JUSTIFICATIVA = 'OUTRA RAZAO QUALQUER'",
         "a operação InutilizacaoNFe não altera a coluna JUSTIFICATIVA de NFE_INUTILIZACOES"},
        {"PendentesSefaz", "UPDATE NFE_INUTILIZACOES SET SERIE = '9'",
         "a operação PendentesSefaz não altera a coluna SERIE de NFE_INUTILIZACOES"},
        {"InutilizacaoPedidaSefaz", "UPDATE NFE_INUTILIZACOES SET CHAVE = 'x'",
         "a operação InutilizacaoPedidaSefaz não altera a coluna CHAVE de NFE_INUTILIZACOES"},
        // a correction letter: its sequence and SEFAZ's answer, never its words or its note
        {"CartaCorrecaoNFe", "UPDATE NFE_CARTAS_CORRECAO SET SEQUENCIA = 2, ESTADO = 'REGISTRADA', CSTAT = 135", ""},
        {"CartaCorrecaoNFe", "UPDATE NFE_CARTAS_CORRECAO SET CORRECAO = 'OUTRA CORRECAO'",
         "a operação CartaCorrecaoNFe não altera a coluna CORRECAO de NFE_CARTAS_CORRECAO"},
        {"PendentesSefaz", "UPDATE NFE_CARTAS_CORRECAO SET USUARIO = 'OUTRO'",
         "a operação PendentesSefaz não altera a coluna USUARIO de NFE_CARTAS_CORRECAO"},
    };
    for (const Caso& c : casos) {
        // The act goes into the trace together with the statement, as the same table is tried
        // under several acts and the statement alone would not tell which one failed.
        SCOPED_TRACE(std::string(c.ato) + ": " + c.escrita);
        const TMarcaAto ato(Con(), QString::fromUtf8(c.ato), 1, 1, 902);
        // The condition is added here and not in the cases, because the three tables are reached
        // differently: the key record by its sale 902, the voiding and the correction letter by
        // their own ID 971. A case written for a fourth table would fall into the ID = 971 branch.
        const QString onde = QString::fromUtf8(c.escrita).contains(QLatin1String("NFE_CHAVES")) ? QStringLiteral("ID_VENDA = 902")
                                                                                             : QStringLiteral("ID = 971");
        // The three-argument form of arg fills all placeholders in one pass, so a percent sign
        // inside the statement is not taken for a placeholder. The whole block runs as one
        // statement: the context variables that let the owner write are set in the transaction of
        // the update itself, and the refusal seen is therefore the column rule's and not a missing
        // permission.
        ConferirRecusa(Recusa(Con(), dono.arg(k, QString::fromUtf8(c.escrita), onde)), c.recusa);
    }
    // Model 65 and series 1 are joined without a separator, which gives the leading "651". Then
    // come the number 902, a dash for the absent substitute key, the year of issue and the last
    // permitted state. The refused attempts on number, series, model, issue date and substitute
    // key would each show in this text.
    EXPECT_EQ(ValorSql("SELECT MODELO || SERIE || '/' || NUMERO || '/' || COALESCE(CHAVE_SUBSTITUTA, '-') || '/' || "
                       "EXTRACT(YEAR FROM EMITIDA) || '/' || ESTADO FROM NFE_CHAVES WHERE ID_VENDA = 902").toString(),
              QStringLiteral("651/902/-/%1/CANCELADA").arg(QDate::currentDate().year()));
    // The permitted write left the state INUTILIZADA, while the series is still 1, the reason is
    // the one first given and no key was attached.
    EXPECT_EQ(ValorSql("SELECT SERIE || '/' || JUSTIFICATIVA || '/' || COALESCE(CHAVE, '-') || '/' || ESTADO "
                       "FROM NFE_INUTILIZACOES").toString(),
              QStringLiteral("1/NUMEROS PULADOS NA EMISSAO/-/INUTILIZADA"));
    // The sequence moved from 1 to 2 and the state to REGISTRADA through the one permitted write.
    // The words of the correction and the empty user are as inserted.
    EXPECT_EQ(ValorSql("SELECT CORRECAO || '/' || COALESCE(USUARIO, '-') || '/' || SEQUENCIA || '/' || ESTADO "
                       "FROM NFE_CARTAS_CORRECAO").toString(),
              QStringLiteral("ENDERECO DO DESTINATARIO/-/2/REGISTRADA"));
    for (const char* t : {"DELETE FROM NFE_CARTAS_CORRECAO", "DELETE FROM NFE_INUTILIZACOES",
                          "DELETE FROM NFE_CHAVES WHERE ID_VENDA = 902"})
        ExecComoDono(t);
}

// These tables feed prices, taxes, stock and credit into documents, so a write needs an act that
// owns it. The cases go through four answers: no act, an act whose list lacks the table or
// operation, an act of another company, and the act that owns the table. CAD_CLIENTES is the
// exception shown among them: outside an act its name may change and a customer may be added, and
// just the credit limit calls for an act.
TEST_F(AtoTabelasTest, OsCadastrosQueAlimentamDocumentosEDinheiroSoMudamNumAtoDaSuaLista)
{
    struct Caso
    {
        const char* ato; // empty: none
        const char* escrita;
        const char* recusa; // empty: let through
    };
    // The expected texts are fragments, because the openings differ between guards. Two cases
    // depend on which side of the change is examined: moving account 971 to company 2 is refused
    // by its new company, and the items of count 972 are refused by the company of the count they
    // belong to. ALIQUOTAS_UF shows a column limit, since the settings may change the rates of a
    // state but not its code, nor add or remove a state.
    const Caso casos[] = {
        // outside any act
        {"", "UPDATE CONTA_CORRENTE SET SALDOINICIAL = 1 WHERE CODIGO = 971", "em CONTA_CORRENTE recusada: ela não faz parte de nenhuma operação"},
        {"", "UPDATE CAD_CLIENTES SET CREDITO_LIMITE = 99999 WHERE CODIGO = 971", "em CAD_CLIENTES recusada: ela não faz parte de nenhuma operação"},
        {"", "INSERT INTO CAD_CLIENTES (NOME, CREDITO_LIMITE) VALUES ('DAVI', 5000)", "em CAD_CLIENTES recusada"},
        {"", "UPDATE BALANCO_ESTOQUE_ITENS SET QTD_NOVO = 999 WHERE FK_BALANCO = 971", "em BALANCO_ESTOQUE_ITENS recusada"},
        {"", "UPDATE BALANCO_ESTOQUE SET STATUS = 'FECHADO' WHERE CODIGO = 971", "em BALANCO_ESTOQUE recusada"},
        {"", "UPDATE TPRECO_REFERENCIAS SET PRC_VENDA = 0.01 WHERE CODIGO = 971", "em TPRECO_REFERENCIAS recusada"},
        {"", "UPDATE CAD_FORMAPAGTODIAS SET DIAS = 365 WHERE CODIGO = 971", "em CAD_FORMAPAGTODIAS recusada"},
        {"", "UPDATE PEDIDOS_ITENS SET VLR_UNIT = 0.01 WHERE CODIGO = 971", "em PEDIDOS_ITENS recusada"},
        {"", "INSERT INTO FORMULARIO (NOME_FORMULARIO, TITULO_FORMULARIO) VALUES ('TFrmOutra', 'Outra')", "em FORMULARIO recusada"},
        {"", "UPDATE CAD_IBPT SET ALIQ_NACIONAL = 0 WHERE ID = '97100000'", "em CAD_IBPT recusada"},
        {"", "UPDATE ALIQUOTAS_UF SET ALIQ_INTERNA = 1 WHERE UF = 'RJ'", "em ALIQUOTAS_UF recusada"},
        // the rest of a customer is anyone's register, and so is a customer given no credit
        {"", "UPDATE CAD_CLIENTES SET NOME = 'CARLA M' WHERE CODIGO = 971", ""},
        {"", "INSERT INTO CAD_CLIENTES (NOME) VALUES ('EDU')", ""},
        // by an act whose list does not name the table
        {"ImpressaoDANFCe", "UPDATE CONTA_CORRENTE SET SALDOINICIAL = 1 WHERE CODIGO = 971", "a operação ImpressaoDANFCe não altera registros de CONTA_CORRENTE"},
        {"Cadastro TFrmClientes Incluir", "UPDATE CAD_CLIENTES SET CREDITO_LIMITE = 99999 WHERE CODIGO = 971",
         "a operação Cadastro TFrmClientes Incluir não altera registros de CAD_CLIENTES"},
        {"NovoBalanco", "UPDATE BALANCO_ESTOQUE_ITENS SET QTD_NOVO = 999 WHERE FK_BALANCO = 971", "a operação NovoBalanco não altera registros de BALANCO_ESTOQUE_ITENS"},
        {"ExclusaoItensTabelaPreco", "UPDATE TPRECO_REFERENCIAS SET PRC_VENDA = 0.01 WHERE CODIGO = 971",
         "a operação ExclusaoItensTabelaPreco não altera registros de TPRECO_REFERENCIAS"},
        {"Cadastro TFrmFormaPagto Incluir", "DELETE FROM CAD_FORMAPAGTODIAS WHERE CODIGO = 971",
         "a operação Cadastro TFrmFormaPagto Incluir não exclui registros de CAD_FORMAPAGTODIAS"},
        {"CancelamentoPedido", "UPDATE PEDIDOS_ITENS SET VLR_UNIT = 0.01 WHERE CODIGO = 971", "a operação CancelamentoPedido não altera registros de PEDIDOS_ITENS"},
        {"Cadastro TFrmUsuarios Editar", "INSERT INTO FORMULARIO (NOME_FORMULARIO, TITULO_FORMULARIO) VALUES ('TFrmOutra', 'Outra')",
         "a operação Cadastro TFrmUsuarios Editar não inclui registros em FORMULARIO"},
        {"EmissaoNFCe", "UPDATE CAD_IBPT SET ALIQ_NACIONAL = 0 WHERE ID = '97100000'", "a operação EmissaoNFCe não altera registros de CAD_IBPT"},
        {"EmissaoNFe", "UPDATE ALIQUOTAS_UF SET ALIQ_FCP = 9 WHERE UF = 'RJ'", "a operação EmissaoNFe não altera registros de ALIQUOTAS_UF"},
        // the settings screen changes a state's two rates, never the states themselves
        {"AlteracaoConfigEmpresa", "UPDATE ALIQUOTAS_UF SET UF = 'ZZ' WHERE UF = 'AC'",
         "a operação AlteracaoConfigEmpresa não altera a coluna UF de ALIQUOTAS_UF"},
        {"AlteracaoConfigEmpresa", "DELETE FROM ALIQUOTAS_UF WHERE UF = 'AC'", "a operação AlteracaoConfigEmpresa não exclui registros de ALIQUOTAS_UF"},
        {"AlteracaoConfigEmpresa", "INSERT INTO ALIQUOTAS_UF (UF, ALIQ_INTERNA) VALUES ('ZZ', 1)",
         "a operação AlteracaoConfigEmpresa não inclui registros em ALIQUOTAS_UF"},
        // by an act of company 1 on company 2's rows
        {"Cadastro TFrmContaCorrente Editar", "UPDATE CONTA_CORRENTE SET SALDOINICIAL = 1 WHERE CODIGO = 972",
         "a operação (Cadastro TFrmContaCorrente Editar) é da empresa 1 e o registro é da empresa 2"},
        {"Cadastro TFrmContaCorrente Editar", "UPDATE CONTA_CORRENTE SET EMPRESA = 2 WHERE CODIGO = 971", "o registro é da empresa 2"},
        {"ContagemBalanco", "UPDATE BALANCO_ESTOQUE_ITENS SET QTD_NOVO = 999 WHERE FK_BALANCO = 972", "o registro é da empresa 2"},
        {"ContagemBalanco", "INSERT INTO BALANCO_ESTOQUE_ITENS (FK_BALANCO, FK_PRODUTO, QTD_NOVO) VALUES (972, 2, 999)", "o registro é da empresa 2"},
        {"AlteracaoPedido", "UPDATE PEDIDOS_ITENS SET VLR_UNIT = 0.01 WHERE CODIGO = 972", "o registro é da empresa 2"},
        // and the acts that own them
        {"Cadastro TFrmContaCorrente Editar", "UPDATE CONTA_CORRENTE SET SALDOINICIAL = 150 WHERE CODIGO = 971", ""},
        {"Cadastro TFrmClientes Editar", "UPDATE CAD_CLIENTES SET CREDITO_LIMITE = 300 WHERE CODIGO = 971", ""},
        {"ContagemBalanco", "UPDATE BALANCO_ESTOQUE_ITENS SET QTD_NOVO = 7 WHERE FK_BALANCO = 971", ""},
        {"RecalculoTabelaPreco", "UPDATE TPRECO_REFERENCIAS SET PRC_VENDA = 12 WHERE CODIGO = 971", ""},
        {"Cadastro TFrmFormaPagto Editar", "UPDATE CAD_FORMAPAGTODIAS SET DIAS = 28 WHERE CODIGO = 971", ""},
        {"AlteracaoPedido", "UPDATE PEDIDOS_ITENS SET QTDE = 2 WHERE CODIGO = 971", ""},
        {"InicioSistema", "INSERT INTO FORMULARIO (NOME_FORMULARIO, TITULO_FORMULARIO) VALUES ('TFrmNovaDoSistema', 'Nova')", ""},
        {"ImportacaoIBPT", "UPDATE CAD_IBPT SET ALIQ_NACIONAL = 0 WHERE ID = '97100000'",
         "a operação ImportacaoIBPT não altera registros de CAD_IBPT"},
        {"ImportacaoIBPT", "INSERT INTO CAD_IBPT (ID, EXTIPI, ALIQ_NACIONAL) VALUES ('97200000', '', 20)", ""},
        {"AlteracaoConfigEmpresa", "UPDATE ALIQUOTAS_UF SET ALIQ_INTERNA = 19, ALIQ_FCP = 1 WHERE UF = 'RJ'", ""},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.escrita);
        std::optional<TMarcaAto> ato;
        if (*c.ato)
            ato.emplace(Con(), QString::fromUtf8(c.ato), 1, 1);
        const QString m = Recusa(Con(), QString::fromUtf8(c.escrita));
        // A refusal has to contain the fragment and also end with "Nada foi feito.". The second
        // condition separates a guard's answer from a plain database error that happens to mention
        // the same table.
        if (*c.recusa == 0)
            EXPECT_TRUE(m.isEmpty()) << m.toStdString();
        else
            EXPECT_TRUE(m.contains(QString::fromUtf8(c.recusa)) && m.endsWith(QStringLiteral("Nada foi feito."))) << m.toStdString();
    }
    // what was refused stayed as it was; what the owning acts wrote is there
    EXPECT_EQ(ValorSql("SELECT LIST(CAST(SALDOINICIAL AS INTEGER) || '@' || EMPRESA, ' ') FROM (SELECT SALDOINICIAL, EMPRESA FROM "
                       "CONTA_CORRENTE WHERE CODIGO IN (971, 972) ORDER BY CODIGO)").toString(),
              QStringLiteral("150@1 200@2"));
    EXPECT_EQ(ValorSql("SELECT CAST(CREDITO_LIMITE AS INTEGER) FROM CAD_CLIENTES WHERE CODIGO = 971").toInt(), 300);
    EXPECT_EQ(ValorSql("SELECT COUNT(*) FROM CAD_CLIENTES WHERE NOME = 'DAVI'").toInt(), 0);
    // Count 971 has the 7 its own act wrote, and count 972 still has its 5. The refused attempts
    // all wrote 999, so none can be mistaken for the permitted one. The query takes the whole
    // table, so a test that leaves count items behind would break it.
    EXPECT_EQ(ValorSql("SELECT LIST(CAST(QTD_NOVO AS INTEGER), ' ') FROM (SELECT QTD_NOVO FROM BALANCO_ESTOQUE_ITENS "
                       "ORDER BY FK_BALANCO, FK_PRODUTO)").toString(),
              QStringLiteral("7 5"));
    EXPECT_EQ(ValorSql("SELECT STATUS FROM BALANCO_ESTOQUE WHERE CODIGO = 971").toString().trimmed(), QStringLiteral("ABERTO"));
    EXPECT_EQ(ValorSql("SELECT CAST(PRC_VENDA AS INTEGER) FROM TPRECO_REFERENCIAS WHERE CODIGO = 971").toInt(), 12);
    EXPECT_EQ(ValorSql("SELECT DIAS FROM CAD_FORMAPAGTODIAS WHERE CODIGO = 971").toInt(), 28);
    // The price is checked and not the quantity, because the permitted change to order item 971
    // raised its quantity to 2. Both prices are still 10 after three attempts to write 0.01.
    EXPECT_EQ(ValorSql("SELECT LIST(CAST(VLR_UNIT AS INTEGER), ' ') FROM (SELECT VLR_UNIT FROM PEDIDOS_ITENS WHERE CODIGO IN (971, 972) "
                       "ORDER BY CODIGO)").toString(),
              QStringLiteral("10 10"));
    EXPECT_EQ(ValorSql("SELECT COUNT(*) FROM FORMULARIO WHERE NOME_FORMULARIO = 'TFrmOutra'").toInt(), 0);
    EXPECT_EQ(ValorSql("SELECT CAST(ALIQ_NACIONAL AS INTEGER) FROM CAD_IBPT WHERE ID = '97100000'").toInt(), 10);
    // State AC has kept its rates, ZZ does not appear because neither the insert nor the renaming
    // went through, and RJ shows the 19 and 1 that the settings act wrote. The rates of AC are
    // those the database comes with, so a change to that initial data has to be followed here.
    EXPECT_EQ(ValorSql("SELECT LIST(UF || ':' || CAST(ALIQ_INTERNA AS INTEGER) || '/' || CAST(ALIQ_FCP AS INTEGER), ' ') "
                       "FROM (SELECT * FROM ALIQUOTAS_UF WHERE UF IN ('AC', 'RJ', 'ZZ') ORDER BY UF)").toString(),
              QStringLiteral("AC:19/0 RJ:19/1"));
    // These rates are part of the initial data and not of the seed rows, so the test gives RJ back
    // its 20 and 2 for whoever reads the table next.
    ExecComoDono("UPDATE ALIQUOTAS_UF SET ALIQ_INTERNA = 20, ALIQ_FCP = 2 WHERE UF = 'RJ'");
}

// Under a mark naming a sale, the documents' acts write what their screens write: the numbering
// and the stock, and a bank account of their own company; never the company's environment, CSC,
// PIX account or identity, a product's price or tax rate, or another company's account. The
// settling road's acts write the bank movements and the open complement their screens write.
TEST_F(AtoTabelasTest, OsAtosDosDocumentosSoGravamOQueSuasTelasGravam)
{
    struct Caso
    {
        const char* ato;
        const char* escrita;
        const char* recusa; // empty: let through
    };
    const char* conta = "INSERT INTO CONTA_CORRENTE_MOVIMENTO (EMPRESA, CTA_CORRENTE, DC, VLR_CREDITO, VLR_DEBITO) VALUES (1, %1, 'CREDITO', 50, 0)";
    // The cases store plain pointers, so the statements built at run time are kept in these two
    // arrays for the whole test. They must be declared before the table of cases and outlive it.
    // The two differ in the account alone: 971 is of company 1 and 972 of company 2, while the
    // movement itself says company 1 in both.
    const QByteArray contaPropria = QString::fromLatin1(conta).arg(971).toLatin1();
    const QByteArray contaDeOutra = QString::fromLatin1(conta).arg(972).toLatin1();
    // the sale the acts name carries product 971
    ExecComoDono("INSERT INTO VENDAS_ITENS (CODIGO, ITEM, EMPRESA, ID_PRODUTO, QUANTIDADE) VALUES (902, 1, 1, 971, 1)");
    // A column counts as changed when its new value differs from the old one, so the attempt on
    // NFE_AMBIENTE flips the stored value with IIF; a fixed value could equal what is there and
    // pass unnoticed. The company of a bank movement is judged by its account too, hence the
    // refusal for 972. For the counter even the company's own account is refused, because sale 902
    // has no PIX to book.
    const Caso casos[] = {
        {"VendaBalcao", "UPDATE CONFIG_EMPRESAS SET NFCE_SEQUENCIA = NFCE_SEQUENCIA + 1 WHERE EMPRESA = 1", ""},
        {"VendaBalcao", "UPDATE CONFIG_EMPRESAS SET NFE_AMBIENTE = IIF(NFE_AMBIENTE = '1', '2', '1') WHERE EMPRESA = 1",
         "a operação VendaBalcao não altera a coluna NFE_AMBIENTE de CONFIG_EMPRESAS"},
        {"EmissaoNFCe", "UPDATE CONFIG_EMPRESAS SET NFCE_CSC = 'OUTRO' WHERE EMPRESA = 1",
         "a operação EmissaoNFCe não altera a coluna NFCE_CSC de CONFIG_EMPRESAS"},
        {"CancelamentoItemVenda", "UPDATE CONFIG_EMPRESAS SET PIX_IDBANCO = 972 WHERE EMPRESA = 1",
         "a operação CancelamentoItemVenda não altera a coluna PIX_IDBANCO de CONFIG_EMPRESAS"},
        {"EmissaoNFe", "UPDATE CONFIG_EMPRESAS SET NFE_SEQUENCIA = COALESCE(NFE_SEQUENCIA, 0) + 1 WHERE EMPRESA = 1", ""},
        {"EmissaoNFe", "UPDATE CONFIG_EMPRESAS SET INSC_ESTADUAL = '123' WHERE EMPRESA = 1",
         "a operação EmissaoNFe não altera a coluna INSC_ESTADUAL de CONFIG_EMPRESAS"},
        {"EmissaoNFe", "UPDATE CONFIG_EMPRESAS SET NFCE_SEQUENCIA = 5 WHERE EMPRESA = 1",
         "a operação EmissaoNFe não altera a coluna NFCE_SEQUENCIA de CONFIG_EMPRESAS"},
        {"VendaBalcao", "UPDATE CAD_PRODUTOS SET ESTOQUESALDO = ESTOQUESALDO - 1 WHERE CODIGO = 971", ""},
        {"VendaBalcao", "UPDATE CAD_PRODUTOS SET PRC_VENDA = 0.01 WHERE CODIGO = 971",
         "a operação VendaBalcao não altera a coluna PRC_VENDA de CAD_PRODUTOS"},
        {"EmissaoNFCe", "UPDATE CAD_PRODUTOS SET ALIQ_ICMS = 0 WHERE CODIGO = 971",
         "a operação EmissaoNFCe não altera a coluna ALIQ_ICMS de CAD_PRODUTOS"},
        {"CancelamentoNFCe", "UPDATE CAD_PRODUTOS SET ESTOQUESALDO = ESTOQUESALDO + 1, PRC_VENDA = 0.01 WHERE CODIGO = 971",
         "a operação CancelamentoNFCe não altera a coluna PRC_VENDA de CAD_PRODUTOS"},
        {"PendentesSefaz", "UPDATE CAD_PRODUTOS SET ESTOQUESALDO = ESTOQUESALDO + 1 WHERE CODIGO = 971", ""},
        // the counter's bank money is its sale's PIX, named for it
        {"VendaBalcao", contaPropria.constData(), "a operação VendaBalcao só lança em CONTA_CORRENTE_MOVIMENTO o PIX da venda 902"},
        {"VendaBalcao", contaDeOutra.constData(), "o registro é da empresa 2"},
        {"BaixaContaReceber", contaDeOutra.constData(), "o registro é da empresa 2"},
        {"BaixaContaPagar", contaPropria.constData(), ""},
        {"BaixaContaReceber", contaPropria.constData(), ""},
        {"EstornoContaPagar", contaPropria.constData(), ""},
        {"EstornoContaReceber", contaPropria.constData(), ""},
        {"EstornoContaPagar", "DELETE FROM FIN_CTAPAGAR WHERE CODIGO = 971", ""},
    };
    const QString empresa = QStringLiteral("SELECT COALESCE(NFE_AMBIENTE, '-') || COALESCE(NFCE_CSC, '-') || COALESCE(PIX_IDBANCO, 0) || "
                                           "COALESCE(INSC_ESTADUAL, '-') FROM CONFIG_EMPRESAS WHERE EMPRESA = 1");
    // The state before is read and not assumed, since the seed does not set these four columns.
    // COALESCE keeps a NULL in one of them from turning the whole text into NULL, which would make
    // any two states look equal.
    const QString antes = ValorSql(empresa).toString();
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.ato) + ": " + c.escrita);
        const TMarcaAto ato(Con(), QString::fromUtf8(c.ato), 1, 1, 902);
        const QString m = Recusa(Con(), QString::fromUtf8(c.escrita));
        if (*c.recusa == 0)
            EXPECT_TRUE(m.isEmpty()) << m.toStdString();
        else
            EXPECT_TRUE(m.contains(QString::fromUtf8(c.recusa)) && m.endsWith(QStringLiteral("Nada foi feito."))) << m.toStdString();
    }
    // what was refused stayed; the stock moved by its acts only
    EXPECT_EQ(ValorSql(empresa).toString(), antes);
    // The counter's act added 1 to 77. No other permitted case touches this column, and the
    // refused attempt wrote 5.
    EXPECT_EQ(ValorSql("SELECT NFCE_SEQUENCIA FROM CONFIG_EMPRESAS WHERE EMPRESA = 1").toInt(), 78);
    // The stock went from 10 to 9 under the counter's act and back to 10 when the pending act
    // returned one. The cancellation that raised the stock and also changed the price was refused
    // as a whole, so its extra unit is not there.
    EXPECT_EQ(ValorSql("SELECT CAST(PRC_VENDA * 100 AS INTEGER) || '/' || CAST(ALIQ_ICMS AS INTEGER) || '/' || "
                       "CAST(ESTOQUESALDO AS INTEGER) FROM CAD_PRODUTOS WHERE CODIGO = 971").toString(),
              QStringLiteral("350/18/10"));
    EXPECT_EQ(ValorSql("SELECT COUNT(*) FROM CONTA_CORRENTE_MOVIMENTO WHERE CTA_CORRENTE = 972").toInt(), 0);
    // Both sequences moved by one in the permitted cases. The NF-e one is lowered by one because
    // its starting value was not fixed by this suite, whereas the NFC-e one goes back to the known
    // 77.
    ExecComoDono("UPDATE CONFIG_EMPRESAS SET NFCE_SEQUENCIA = 77, NFE_SEQUENCIA = NFE_SEQUENCIA - 1 WHERE EMPRESA = 1");
    ExecComoDono("DELETE FROM CONTA_CORRENTE_MOVIMENTO");
    ExecComoDono("DELETE FROM VENDAS_ITENS WHERE CODIGO = 902");
}

// The documents' acts move the numbering forward; the one step back they make is a number just
// taken and given back while no key holds it. A number sent to SEFAZ is never handed out twice, and
// the 77 of the company's sequence never becomes 5. The settings screen sets it by hand.
TEST_F(AtoTabelasTest, ANumeracaoNuncaVoltaNosAtosDosDocumentos)
{
    // The value is kept as a QVariant so that a NULL can be written back as a NULL. It goes back
    // through a bound parameter in the last statement of the test.
    const QVariant nfeAntes = ValorSql("SELECT NFE_SEQUENCIA FROM CONFIG_EMPRESAS WHERE EMPRESA = 1");
    ExecComoDono("UPDATE CONFIG_EMPRESAS SET NFCE_SEQUENCIA = 77, NFE_SEQUENCIA = 30 WHERE EMPRESA = 1");
    // Records that a key of the given model took a number, in company 1 and series 1. The key is
    // the fixed start followed by the number padded to 16 digits, which keeps the two keys made
    // here distinct. Its state is ENVIADA, so the number counts as used even without an
    // authorisation.
    const auto chave = [](const char* modelo, int numero) {
        ExecComoDono(QStringLiteral("INSERT INTO NFE_CHAVES (CHAVE, EMPRESA, MODELO, SERIE, NUMERO, ESTADO) VALUES "
                                    "('3526011122233300018100000000%1', 1, '%2', 1, %3, 'ENVIADA')")
                         .arg(numero, 16, 10, QLatin1Char('0'))
                         .arg(QLatin1String(modelo))
                         .arg(numero));
    };
    struct Caso
    {
        const char* ato;
        const char* escrita;
        const char* recusa; // empty: let through
        int nfce, nfe;      // the numbering after it
    };
    // Each case starts from the numbering the previous one left. NFC-e goes from 77 to 78 and back
    // to 77, which is permitted because 78 was just taken and no key has it. NF-e goes from 30 to
    // 29 in the same way. Going from 77 to 75 is refused because it would give back two numbers at
    // once. The last two columns state the pair expected after each case, so a wrong step shows
    // where it happens.
    const Caso casos[] = {
        {"VendaBalcao", "UPDATE CONFIG_EMPRESAS SET NFCE_SEQUENCIA = 5 WHERE EMPRESA = 1",
         "a operação VendaBalcao não volta a numeração da NFC-e de 77 para 5", 77, 30},
        {"EmissaoNFCe", "UPDATE CONFIG_EMPRESAS SET NFCE_SEQUENCIA = 75 WHERE EMPRESA = 1",
         "a operação EmissaoNFCe não volta a numeração da NFC-e de 77 para 75", 77, 30},
        {"EmissaoNFe", "UPDATE CONFIG_EMPRESAS SET NFE_SEQUENCIA = 1 WHERE EMPRESA = 1",
         "a operação EmissaoNFe não volta a numeração da NF-e de 30 para 1", 77, 30},
        // forward, and the last number given back while no key holds it
        {"EmissaoNFCe", "UPDATE CONFIG_EMPRESAS SET NFCE_SEQUENCIA = 78 WHERE EMPRESA = 1", "", 78, 30},
        {"CancelamentoItemVenda", "UPDATE CONFIG_EMPRESAS SET NFCE_SEQUENCIA = 77 WHERE EMPRESA = 1", "", 77, 30},
        {"EmissaoNFe", "UPDATE CONFIG_EMPRESAS SET NFE_SEQUENCIA = 29 WHERE EMPRESA = 1", "", 77, 29},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.ato) + ": " + c.escrita);
        {
            const TMarcaAto ato(Con(), QString::fromLatin1(c.ato), 1, 1, 902);
            const QString m = Recusa(Con(), QString::fromLatin1(c.escrita));
            if (*c.recusa == 0)
                EXPECT_TRUE(m.isEmpty()) << m.toStdString();
            else
                EXPECT_TRUE(m.contains(QString::fromUtf8(c.recusa)) && m.endsWith(QStringLiteral("Nada foi feito."))) << m.toStdString();
        }
        EXPECT_EQ(ValorSql("SELECT NFCE_SEQUENCIA || '/' || NFE_SEQUENCIA FROM CONFIG_EMPRESAS WHERE EMPRESA = 1").toString(),
                  QStringLiteral("%1/%2").arg(c.nfce).arg(c.nfe));
    }
    // a number a key holds (sent to SEFAZ) does not go back
    chave("65", 77);
    // The number a key must hold to block a step back is the current one, not the one returned to.
    // With the sequences at 77 and 29, going to 76 or 28 would free 77 or 29, and these are the
    // numbers given keys here. The same single step was accepted a moment ago, before any key
    // existed.
    chave("55", 29);
    for (const auto& [ato, escrita] : {std::pair{"CancelamentoItemVenda", "UPDATE CONFIG_EMPRESAS SET NFCE_SEQUENCIA = 76 WHERE EMPRESA = 1"},
                                       std::pair{"EmissaoNFe", "UPDATE CONFIG_EMPRESAS SET NFE_SEQUENCIA = 28 WHERE EMPRESA = 1"}}) {
        SCOPED_TRACE(escrita);
        const TMarcaAto marca(Con(), QString::fromLatin1(ato), 1, 1, 902);
        EXPECT_TRUE(Recusa(Con(), QString::fromLatin1(escrita)).contains(QStringLiteral("não volta a numeração")));
    }
    // Still 77 and 29: neither step back was written. The next act starts from these values.
    EXPECT_EQ(ValorSql("SELECT NFCE_SEQUENCIA || '/' || NFE_SEQUENCIA FROM CONFIG_EMPRESAS WHERE EMPRESA = 1").toString(), "77/29");
    // the settings screen sets it by hand
    {
        const TMarcaAto ato(Con(), QStringLiteral("AlteracaoConfigEmpresa"), 1, 1);
        // The settings act may set both sequences to lower numbers, 5 and 1, though keys still
        // hold 77 and 29 at this point. The rule against going back belongs to the acts of the
        // documents and must not be moved into a constraint on the table, which would stop this
        // too.
        EXPECT_EQ(Recusa(Con(), "UPDATE CONFIG_EMPRESAS SET NFCE_SEQUENCIA = 5, NFE_SEQUENCIA = 1 WHERE EMPRESA = 1"), QString());
    }
    EXPECT_EQ(ValorSql("SELECT NFCE_SEQUENCIA || '/' || NFE_SEQUENCIA FROM CONFIG_EMPRESAS WHERE EMPRESA = 1").toString(), "5/1");
    // The keys are removed before the sequences are put back, so that no later test finds 77 taken
    // and has its own step back refused.
    ExecComoDono("DELETE FROM NFE_CHAVES WHERE EMPRESA = 1 AND NUMERO IN (77, 29)");
    ExecComoDono("UPDATE CONFIG_EMPRESAS SET NFCE_SEQUENCIA = 77, NFE_SEQUENCIA = :N WHERE EMPRESA = 1", {{"N", nfeAntes}});
}

// What SEFAZ's answer settles moves only the money of a note that waits for a register: into an
// open register of the user settling it, or taken back; a movement already in another operator's
// register is neither rewritten nor deleted.
TEST_F(AtoTabelasTest, OsPendentesSoMexemNoDinheiroQueAguardaCaixa)
{
    // The register has to belong to user 1, the user of the marks below. Registers 961 and 962 are
    // open too but have no user, and 962 serves as the open register that must be refused.
    ExecComoDono("INSERT INTO CAIXA (ID, EMPRESA, STATUS, ID_USUARIO) VALUES (963, 1, 'ABERTO', 1)");
    ExecComoDono("INSERT INTO CAIXA_MOVIMENTO (CODIGO, EMPRESA, ID_CAIXA, VLR_CREDITO, EFETIVADO, ID_VENDA) VALUES (981, 1, 961, 30, 'SIM', 901)");
    // Money that waits for a register is recognised by its data: register 0 and EFETIVADO 'NAO'.
    // Two such rows are needed, as one is booked and the other deleted. Movement 981 is the
    // contrast, already effective in register 961.
    for (const char* m : {"982", "983"})
        ExecComoDono(QStringLiteral("INSERT INTO CAIXA_MOVIMENTO (CODIGO, EMPRESA, ID_CAIXA, VLR_CREDITO, EFETIVADO, ID_VENDA) "
                                    "VALUES (%1, 1, 0, 25, 'NAO', 902)").arg(QLatin1String(m)));
    struct Caso
    {
        const char* escrita;
        const char* recusa; // empty: let through
    };
    // The attempts on 982 are in this order for a reason: the booking into 962 is refused and
    // leaves the row waiting, and the booking into 963 then succeeds and ends its wait. After
    // that, 982 would be treated like 981.
    const Caso casos[] = {
        {"UPDATE CAIXA_MOVIMENTO SET VLR_CREDITO = 1 WHERE CODIGO = 981",
         "a operação PendentesSefaz só altera em CAIXA_MOVIMENTO o dinheiro que aguarda um caixa, não o movimento do caixa 961"},
        {"DELETE FROM CAIXA_MOVIMENTO WHERE CODIGO = 981",
         "a operação PendentesSefaz só exclui em CAIXA_MOVIMENTO o dinheiro que aguarda um caixa, não o movimento do caixa 961"},
        {"UPDATE CAIXA_MOVIMENTO SET ID_CAIXA = 962, EFETIVADO = 'SIM' WHERE CODIGO = 982",
         "a operação PendentesSefaz só lança o dinheiro que aguarda um caixa num caixa aberto do seu usuário, não no caixa 962"},
        {"UPDATE CAIXA_MOVIMENTO SET ID_CAIXA = 963, CONTACAIXA = 963, EFETIVADO = 'SIM', ID_USUARIO = 1 WHERE CODIGO = 982", ""},
        {"DELETE FROM CAIXA_MOVIMENTO WHERE CODIGO = 983", ""},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.escrita);
        const TMarcaAto ato(Con(), QStringLiteral("PendentesSefaz"), 1, 1, 902);
        const QString m = Recusa(Con(), QString::fromLatin1(c.escrita));
        if (*c.recusa == 0)
            EXPECT_TRUE(m.isEmpty()) << m.toStdString();
        else
            EXPECT_TRUE(m.contains(QString::fromUtf8(c.recusa)) && m.endsWith(QStringLiteral("Nada foi feito."))) << m.toStdString();
    }
    // Movement 981 is untouched with its 30 in register 961, 982 sits in register 963 with its 25,
    // and 983 no longer exists. The filter by code leaves out movements numbered below 981.
    EXPECT_EQ(ValorSql("SELECT LIST(CODIGO || ':' || ID_CAIXA || ':' || CAST(VLR_CREDITO AS INTEGER), ' ') FROM (SELECT * FROM "
                       "CAIXA_MOVIMENTO WHERE CODIGO >= 981 ORDER BY CODIGO)").toString(),
                       QStringLiteral("981:961:30 982:963:25"));
    ExecComoDono("DELETE FROM CAIXA_MOVIMENTO WHERE CODIGO >= 981");
    ExecComoDono("DELETE FROM CAIXA WHERE ID = 963");
}

// The voiding act carries no sale in its mark, because it works from the numbers of the requests
// stored in NFE_INUTILIZACOES. A sale is accepted when company, model, series and number fall
// inside a request and the sale is not open. The sales below differ in one of these points each,
// so a refusal can be traced to it.
TEST_F(AtoTabelasTest, AInutilizacaoPedidaSoGravaAsVendasDosNumerosPedidos)
{
    // voidings asked: NFC-e 930 to 931, its key's number 936 (kept pending by sale 954, moved on to
    // 937), and NF-e 50 of series 1
    const QString chave = QStringLiteral("35120000000000000000650010000009361000000936");
    ExecComoDono("INSERT INTO NFE_INUTILIZACOES (EMPRESA, MODELO, SERIE, ANO, INICIAL, FINAL, JUSTIFICATIVA, ESTADO) "
                 "VALUES (1, '65', '1', 2026, 930, 931, 'NUMEROS NAO USADOS PELA LOJA', 'PEDIDA')");
    // This request also stores the key it came from. The key is what links it to sale 954, which
    // has moved on to number 937 and could not be found by number.
    ExecComoDono(QStringLiteral("INSERT INTO NFE_INUTILIZACOES (EMPRESA, MODELO, SERIE, ANO, INICIAL, FINAL, JUSTIFICATIVA, "
                                "ESTADO, CHAVE) VALUES (1, '65', '1', 2026, 936, 936, 'CHAVE NAO CONSTA NA SEFAZ', 'PEDIDA', '%1')")
                     .arg(chave));
    ExecComoDono("INSERT INTO NFE_INUTILIZACOES (EMPRESA, MODELO, SERIE, ANO, INICIAL, FINAL, JUSTIFICATIVA, ESTADO) "
                 "VALUES (1, '55', '1', 2026, 50, 50, 'NOTA RECUSADA PELA SEFAZ', 'PEDIDA')");
    // 951 holds a number asked; 952 another operator's open sale; 953 an open sale on a number
    // asked; 954 kept the voided key pending; 955 an NF-e that leaves its model blank
    ExecComoDono("INSERT INTO VENDAS (CODIGO, EMPRESA, ID_USUARIO, MODELO, SERIE, NUMERO_NOTAFISCAL, TOTAL_NF) "
                 "VALUES (951, 1, 0, '65', '1', 931, 0)");
    ExecComoDono("INSERT INTO VENDAS (CODIGO, EMPRESA, STATUS, ID_USUARIO, MODELO, SERIE, NUMERO_NOTAFISCAL, TOTAL_NF) "
                 "VALUES (952, 1, 'ABERTO', 8, '65', '1', 945, 120)");
    ExecComoDono("INSERT INTO VENDAS (CODIGO, EMPRESA, STATUS, ID_USUARIO, MODELO, SERIE, NUMERO_NOTAFISCAL, TOTAL_NF) "
                 "VALUES (953, 1, 'ABERTO', 8, '65', '1', 930, 120)");
    ExecComoDono(QStringLiteral("INSERT INTO VENDAS (CODIGO, EMPRESA, STATUS, ID_USUARIO, MODELO, SERIE, NUMERO_NOTAFISCAL, "
                                "TOTAL_NF, NFCE_CHAVE_PENDENTE) VALUES (954, 1, 'ABERTO', 7, '65', '1', 937, 120, '%1')")
                     .arg(chave));
    // The model column is not given here and the type NFE has to stand in for it. The sale must
    // still be matched with the request for number 50 of model 55, or a voided NF-e with a blank
    // model could never be marked.
    ExecComoDono("INSERT INTO VENDAS (CODIGO, EMPRESA, STATUS, ID_USUARIO, TIPO_NF, SERIE, NUMERO_NOTAFISCAL, TOTAL_NF) "
                 "VALUES (955, 1, 'NAO', 7, 'NFE', '1', 50, 80)");
    const char* voidar = "UPDATE VENDAS SET NFE_SITUACAOSEFAZ = 'Inutilizada na SEFAZ' WHERE CODIGO = %1";
    struct Caso
    {
        QString escrita;
        const char* recusa; // empty: let through
    };
    // Sale 953 shows that being in a requested range is not enough: its number 930 was asked for,
    // but the sale is open. Sale 954 may clear its pending key columns, and marking it as voided
    // afterwards is still refused. Number 932 is the first after the range 930 to 931, which tests
    // its upper edge, and that message lacks the word "aberta" because the sale has no status.
    const Caso casos[] = {
        {QString::fromLatin1(voidar).arg(951), ""},
        {QString::fromLatin1(voidar).arg(955), ""},
        {QStringLiteral("INSERT INTO VENDAS (EMPRESA, MODELO, SERIE, NUMERO_NOTAFISCAL, TOTAL_NF, NFE_SITUACAOSEFAZ) "
                        "VALUES (1, '65', '1', 930, 0, 'Inutilizada na SEFAZ')"),
         ""},
        {QStringLiteral("UPDATE VENDAS SET NFCE_CHAVE_PENDENTE = NULL, NFCE_ARQUIVO_PENDENTE = NULL WHERE CODIGO = 954"), ""},
        // another operator's open sale, on a number asked or not
        {QString::fromLatin1(voidar).arg(952),
         "a operação InutilizacaoPedidaSefaz só grava em VENDAS os números de uma inutilização pedida, não a venda 952, "
         "aberta (número 945)"},
        {QString::fromLatin1(voidar).arg(953),
         "a operação InutilizacaoPedidaSefaz só grava em VENDAS os números de uma inutilização pedida, não a venda 953, "
         "aberta (número 930)"},
        // the sale that kept the key pending loses the key, and is not voided
        {QString::fromLatin1(voidar).arg(954),
         "a operação InutilizacaoPedidaSefaz só grava em VENDAS os números de uma inutilização pedida, não a venda 954, "
         "aberta (número 937)"},
        // a number no voiding asked
        {QStringLiteral("INSERT INTO VENDAS (CODIGO, EMPRESA, MODELO, SERIE, NUMERO_NOTAFISCAL, TOTAL_NF) "
                        "VALUES (956, 1, '65', '1', 932, 0)"),
         "a operação InutilizacaoPedidaSefaz só grava em VENDAS os números de uma inutilização pedida, não a venda 956 "
         "(número 932)"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.escrita.toStdString());
        const TMarcaAto ato(Con(), QStringLiteral("InutilizacaoPedidaSefaz"), 7, 1);
        ConferirRecusa(Recusa(Con(), c.escrita), c.recusa);
    }
    EXPECT_EQ(ValorSql("SELECT LIST(CODIGO || ':' || IIF(NFE_SITUACAOSEFAZ = 'Inutilizada na SEFAZ', 'I', '-') || ':' || COALESCE(TRIM(NFCE_CHAVE_PENDENTE), '-'), ' ') "
                       "FROM (SELECT * FROM VENDAS WHERE CODIGO BETWEEN 951 AND 956 ORDER BY CODIGO)").toString(),
              QStringLiteral("951:I:- 952:-:- 953:-:- 954:-:- 955:I:-"));
    // Two sales carry number 930 of model 65: the open sale 953 and the one the voiding act
    // inserted for the number. The clean-up finds the second by number and model for the same
    // reason, as its code is not known here.
    EXPECT_EQ(ValorSql("SELECT COUNT(*) FROM VENDAS WHERE NUMERO_NOTAFISCAL = 930 AND MODELO = '65'").toInt(), 2);
    ExecComoDono("DELETE FROM VENDAS WHERE CODIGO BETWEEN 951 AND 956 OR (NUMERO_NOTAFISCAL = 930 AND MODELO = '65')");
    ExecComoDono("DELETE FROM NFE_INUTILIZACOES");
}

TEST_F(AtoTabelasTest, OInicioSoGravaOSeuTerminalComOsValoresDoInicio)
{
    // what the start-up gives a new terminal
    const QString novo = QStringLiteral(
        "INSERT INTO CONFIG_TERMINAIS (NOME, EMPRESA, IP, PDVTIPOFISCAL, NFCE_DANFE, NFCE_QRCODE, ABRIRGAVETA, USAGAVETA, "
        "IMPRIME, EH_CAIXA, TIPOIMPRESSORA, SERIE, NVIAS, VERSAO, NUMERACAO_INICIAL, MODELO, PORTA, VELOCIDADE, DATA_VERSAO%2) "
        "VALUES ('%1', 1, '10.0.0.8', 'FISCAL', 'TELA', 2, 'NAO', 'NAO', 'NAO', 'SIM', '1', '1', 1, '001', 1, 'BEMATECH', "
        "'COM2', '115200', CURRENT_TIMESTAMP%3)");
    // A second terminal that exists but is not the one the connection names. Its IP is left empty,
    // so the refused update would be visible later as an address in place of the dash.
    ExecComoDono("INSERT INTO CONFIG_TERMINAIS (NOME, EMPRESA, PDVTIPOFISCAL) VALUES ('PDV78', 1, 'FISCAL')");
    struct Caso
    {
        const char* terminal; // the name the start-up's connection holds
        QString escrita;
        const char* recusa;   // empty: let through
    };
    // The permitted insert comes last, after the variants of it that must fail, because a PDV79
    // already created would turn them into duplicates. Replacing 'FISCAL' with its quotes changes
    // the value and leaves the column name PDVTIPOFISCAL alone. When several columns differ from
    // the starting values the message lists them together, in an order that is not that of the
    // statement.
    const Caso casos[] = {
        {"PDV77", QStringLiteral("UPDATE CONFIG_TERMINAIS SET IP = '10.0.0.9' WHERE NOME = 'PDV77'"), ""},
        {"PDV77", QStringLiteral("UPDATE CONFIG_TERMINAIS SET IP = '10.0.0.9' WHERE NOME = 'PDV78'"),
         "a operação InicioSistema só grava em CONFIG_TERMINAIS o terminal PDV77, não o PDV78"},
        {"", QStringLiteral("UPDATE CONFIG_TERMINAIS SET IP = '10.0.0.9' WHERE NOME = 'PDV77'"),
         "a operação InicioSistema só grava em CONFIG_TERMINAIS o terminal (nenhum), não o PDV77"},
        // a new terminal is its own, and as every new one starts: fiscal, no printer of its own
        {"PDV79", novo.arg(QStringLiteral("PDV80"), QString(), QString()),
         "a operação InicioSistema só grava em CONFIG_TERMINAIS o terminal PDV79, não o PDV80"},
        {"PDV79", novo.arg(QStringLiteral("PDV79"), QString(), QString()).replace(QStringLiteral("'FISCAL'"), QStringLiteral("'NAOFISCAL'")),
         "a operação InicioSistema inclui o terminal só com os valores do início do sistema, não com outro PDVTIPOFISCAL"},
        {"PDV79", novo.arg(QStringLiteral("PDV79"), QStringLiteral(", NFCE_CFOP, PORTAESCPOS"), QStringLiteral(", '5949', 'arquivo.prn'")),
         "a operação InicioSistema inclui o terminal só com os valores do início do sistema, não com outro PORTAESCPOS,NFCE_CFOP"},
        {"PDV79", novo.arg(QStringLiteral("PDV79"), QString(), QString()), ""},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.escrita.toStdString());
        // The guard takes the terminal from this session variable and not from the mark, which
        // carries no row. An empty name means that no terminal is held, and even the update of
        // PDV77 that passed under its own name is then refused.
        Con().DefinirVariavelSessao(QStringLiteral("CARAVO_TERMINAL"), QString::fromLatin1(c.terminal));
        const TMarcaAto ato(Con(), QStringLiteral("InicioSistema"), 0, std::nullopt);
        ConferirRecusa(Recusa(Con(), c.escrita), c.recusa);
    }
    // The variable belongs to the shared connection, so it goes back to the name the suite's
    // set-up gave it. Without this the later tests would run as PDV79.
    Con().DefinirVariavelSessao(QStringLiteral("CARAVO_TERMINAL"), QStringLiteral("PDV77"));
    // PDV78 has no address, PDV79 was created with the start-up's values, and PDV80 is absent. The
    // dash replaces a NULL address, which would otherwise drop the whole entry from the list.
    EXPECT_EQ(ValorSql("SELECT LIST(TRIM(NOME) || ':' || COALESCE(TRIM(IP), '-') || ':' || TRIM(PDVTIPOFISCAL), ' ') FROM "
                       "(SELECT * FROM CONFIG_TERMINAIS WHERE NOME IN ('PDV78', 'PDV79', 'PDV80') ORDER BY NOME)").toString(),
              QStringLiteral("PDV78:-:FISCAL PDV79:10.0.0.8:FISCAL"));
    ExecComoDono("DELETE FROM CONFIG_TERMINAIS WHERE NOME IN ('PDV78', 'PDV79')");
}

TEST_F(AtoTabelasTest, OsAtosDoCaixaSoLancamNoCaixaDaVendaQueSeguram)
{
    // Ana's (7) open register 984 and her closed 986, another operator's (8) open 985; Ana's sale
    // 961 in 984, the other operator's 962 in 985 (settled from Ana's terminal), 963 in the closed one
    // (each worth 100,00, so that both acts' 50,00 below fit what the sale is worth)
    ExecComoDono("INSERT INTO CAIXA (ID, EMPRESA, STATUS, ID_USUARIO) VALUES (984, 1, 'ABERTO', 7)");
    ExecComoDono("INSERT INTO CAIXA (ID, EMPRESA, STATUS, ID_USUARIO) VALUES (985, 1, 'ABERTO', 8)");
    ExecComoDono("INSERT INTO CAIXA (ID, EMPRESA, STATUS, ID_USUARIO) VALUES (986, 1, 'FECHADO', 7)");
    // These are sale codes 961 to 963, unrelated to the registers 961 and 962 of the seed rows,
    // which live in another table. Each sale stores its own register and operator, and the rule
    // tested here follows those two columns.
    for (const auto& [venda, usuario, caixa] : {std::tuple{961, 7, 984}, std::tuple{962, 8, 985}, std::tuple{963, 7, 986}})
        ExecComoDono(QStringLiteral("INSERT INTO VENDAS (CODIGO, EMPRESA, STATUS, ID_USUARIO, ID_CAIXA, TOTAL_NF) "
                                    "VALUES (%1, 1, 'ABERTO', %2, %3, 100)").arg(venda).arg(usuario).arg(caixa));
    const QString movimento = QStringLiteral("INSERT INTO CAIXA_MOVIMENTO (EMPRESA, ID_CAIXA, CONTACAIXA, ID_VENDA, VLR_CREDITO, "
                                             "EFETIVADO) VALUES (1, %1, %1, %2, 50, 'SIM')");
    const char* outro = "a operação %1 só lança em CAIXA_MOVIMENTO o dinheiro da venda %2 no caixa aberto dela, não no caixa %3 (venda %4)";
    struct Caso
    {
        const char* ato;
        int marca, caixa, venda;
        bool recusada;
    };
    // All marks are of user 7, so the third case shows that the sale decides and not the user:
    // sale 962 belongs to operator 8 and its money goes into that operator's register 985. The
    // reverse, sale 962 into user 7's register 984, is refused. Register 986 is the sale's own and
    // still refused, because it is closed.
    const Caso casos[] = {
        {"VendaBalcao", 961, 984, 961, false},
        {"EmissaoNFCe", 961, 984, 961, false},
        {"VendaBalcao", 962, 985, 962, false}, // the settling road: into the sale's operator's register
        // another operator's register, another sale's money, a closed register
        {"VendaBalcao", 961, 985, 961, true},
        {"EmissaoNFCe", 961, 985, 961, true},
        {"VendaBalcao", 961, 984, 962, true},
        {"VendaBalcao", 963, 986, 963, true},
        {"VendaBalcao", 962, 984, 962, true},
    };
    for (const Caso& c : casos) {
        // The first arg fills both places of %1, the register and the CONTACAIXA column, and the
        // second fills the sale. The two calls must stay in this order, as each one fills the
        // lowest placeholder left.
        const QString escrita = movimento.arg(c.caixa).arg(c.venda);
        SCOPED_TRACE((QString::fromLatin1(c.ato) + u' ' + escrita).toStdString());
        const TMarcaAto ato(Con(), QString::fromLatin1(c.ato), 7, 1, c.marca);
        const QByteArray recusa =
            QString::fromUtf8(outro).arg(QString::fromLatin1(c.ato)).arg(c.marca).arg(c.caixa).arg(c.venda).toUtf8();
        ConferirRecusa(Recusa(Con(), escrita), c.recusada ? recusa.constData() : "");
    }
    {
        // the item's cancellation puts no money in any register
        const TMarcaAto ato(Con(), QStringLiteral("CancelamentoItemVenda"), 7, 1, 961);
        // The refusal here is that of the list, which has no line for this act and table. It
        // differs from the other refusals of the test, where the table is permitted and the
        // register or the sale is wrong.
        ConferirRecusa(Recusa(Con(), movimento.arg(984).arg(961)),
                       "a operação CancelamentoItemVenda não inclui registros em CAIXA_MOVIMENTO");
    }
    // The two permitted movements of sale 961 are both in register 984, 50 each, which together
    // reach the 100 the sale is worth. The third is sale 962 in 985. The closed register 986 has
    // none.
    EXPECT_EQ(ValorSql("SELECT LIST(ID_CAIXA || ':' || ID_VENDA, ' ') FROM (SELECT * FROM CAIXA_MOVIMENTO WHERE ID_CAIXA "
                       "BETWEEN 984 AND 986 ORDER BY ID_CAIXA, ID_VENDA)").toString(),
              QStringLiteral("984:961 984:961 985:962"));
    ExecComoDono("DELETE FROM CAIXA_MOVIMENTO WHERE ID_CAIXA BETWEEN 984 AND 986");
    ExecComoDono("DELETE FROM VENDAS WHERE CODIGO BETWEEN 961 AND 963");
    ExecComoDono("DELETE FROM CAIXA WHERE ID BETWEEN 984 AND 986");
}

// Each act's money, stock and orders are what its action moves: its user's register (or its
// sale's), the company's PIX account, the products of its sale or purchase, the order its sale
// invoices, no more than the sale is worth; the settings reach their company's terminals and
// accounts, the start-up only the first company.
TEST_F(AtoTabelasTest, ODinheiroOEstoqueEOsPedidosDeCadaAtoSaoOsQueElaMove)
{
    // Ana (7) has register 991 open, Bruno (8) 992; Ana's sale 1961 (50,00: 30,00 cash, 20,00 PIX,
    // product 971, order 1971) and Bruno's 1962 (80,00, a receivable); order 1972 is another's;
    // product 1972 is in neither sale; purchase 1981 brings product 971 at 4,00
    ExecComoDono("INSERT INTO CAIXA (ID, EMPRESA, STATUS, ID_USUARIO) VALUES (991, 1, 'ABERTO', 7)");
    ExecComoDono("INSERT INTO CAIXA (ID, EMPRESA, STATUS, ID_USUARIO) VALUES (992, 1, 'ABERTO', 8)");
    ExecComoDono("INSERT INTO CONTA_CORRENTE (CODIGO, EMPRESA, BANCO, SALDOINICIAL) VALUES (973, 1, '104', 0)");
    // The company's PIX account is set to 971, while account 973 belongs to the same company and
    // is not the PIX one. With both in company 1, a refusal for 973 can come only from the PIX
    // rule and not from the company rule.
    ExecComoDono("UPDATE CONFIG_EMPRESAS SET PIX_IDBANCO = 971 WHERE EMPRESA = 1");
    ExecComoDono("INSERT INTO PEDIDOS (CODIGO, EMPRESA, SITUACAO) VALUES (1971, 1, 'ABERTO')");
    ExecComoDono("INSERT INTO PEDIDOS (CODIGO, EMPRESA, SITUACAO) VALUES (1972, 1, 'ABERTO')");
    // The parts add up to the whole: 30 in cash and 20 in PIX make the total of 50. The limits
    // tested below come from these columns, the counter's bank entry from the 20 and its register
    // money from the 50, so changing one value means revising the messages that quote it.
    ExecComoDono("INSERT INTO VENDAS (CODIGO, EMPRESA, STATUS, ID_USUARIO, ID_CAIXA, TOTAL_NF, VALORDINHEIRO, VLR_PIX, "
                 "ID_PEDIDO, NUMERO_NOTAFISCAL) VALUES (1961, 1, 'ABERTO', 7, 991, 50, 30, 20, 1971, 61)");
    ExecComoDono("INSERT INTO VENDAS (CODIGO, EMPRESA, STATUS, ID_USUARIO, ID_CAIXA, TOTAL_NF) VALUES (1962, 1, 'ABERTO', 8, 992, 80)");
    // NFC-e 1963 (15,00 in PIX) and NF-e 1964 (number 64, 40,00), whose answers SEFAZ gives later
    ExecComoDono("INSERT INTO VENDAS (CODIGO, EMPRESA, STATUS, ID_USUARIO, ID_CAIXA, TOTAL_NF, VLR_PIX, TIPO_NF, MODELO) "
                 "VALUES (1963, 1, 'ABERTO', 7, 991, 15, 15, 'NFCE', '65')");
    ExecComoDono("INSERT INTO VENDAS (CODIGO, EMPRESA, STATUS, ID_USUARIO, TOTAL_NF, TIPO_NF, MODELO, NUMERO_NOTAFISCAL) "
                 "VALUES (1964, 1, 'ABERTO', 7, 40, 'NFE', '55', 64)");
    ExecComoDono("INSERT INTO VENDAS_ITENS (CODIGO, ITEM, EMPRESA, ID_PRODUTO, QUANTIDADE) VALUES (1961, 1, 1, 971, 1)");
    // The product is of company 1 and in no sale or purchase of this test. Attempts to zero its
    // stock are refused for that reason alone, and its 10 and 6.00 are read back at the end.
    ExecComoDono("INSERT INTO CAD_PRODUTOS (CODIGO, EMPRESA, REFERENCIA, DESCRICAO, PRC_VENDA, ESTOQUESALDO) "
                 "VALUES (1972, 1, 'P1972', 'SUCO', 6, 10)");
    ExecComoDono("INSERT INTO FIN_CTARECEBER (CODIGO, EMPRESA, IDVENDA, VALOR, QUITADO) VALUES (1962, 1, 1962, 80, 'NAO')");
    // The money of sale 1962 is already in register 992. A cancellation marked for sale 1961 tries
    // to delete it by its code, and must be told the sale and the register the money belongs to.
    ExecComoDono("INSERT INTO CAIXA_MOVIMENTO (CODIGO, EMPRESA, ID_CAIXA, ID_VENDA, VLR_CREDITO, EFETIVADO) "
                 "VALUES (1962, 1, 992, 1962, 80, 'SIM')");
    // The purchase item gives product 971 the price 4, the one price a posting of purchase 1981
    // may put on the product. The current 3.5 differs from it, so the permitted change is a real
    // one.
    ExecComoDono("INSERT INTO COMPRAS_ITENS (CODIGO, IDPRODUTO, PRC_VENDA, QTD_SALDO) VALUES (1981, 971, 4, 1)");
    ExecComoDono("INSERT INTO CONFIG_TERMINAIS (NOME, EMPRESA, PDVTIPOFISCAL) VALUES ('PDV2', 2, 'FISCAL')");
    // The debit and credit templates take register, sale and amount in this order. Splitting them
    // matters to the guard, which compares a debit as well as a credit with the sale, and to the
    // final check, which subtracts one from the other.
    const QString debito = QStringLiteral("INSERT INTO CAIXA_MOVIMENTO (EMPRESA, ID_CAIXA, ID_VENDA, VLR_DEBITO, EFETIVADO) "
                                          "VALUES (1, %1, %2, %3, 'SIM')");
    const QString credito = QStringLiteral("INSERT INTO CAIXA_MOVIMENTO (EMPRESA, ID_CAIXA, ID_VENDA, VLR_CREDITO, EFETIVADO) "
                                           "VALUES (1, %1, %2, %3, 'SIM')");
    const QString pix = QStringLiteral("INSERT INTO CONTA_CORRENTE_MOVIMENTO (EMPRESA, CTA_CORRENTE, DOCUMENTO, VLR_CREDITO) "
                                       "VALUES (1, %1, 'PDV: 1961', %2)");
    // an NF-e's PIX goes under its number and names its code
    const QString pixDaNota = QStringLiteral("INSERT INTO CONTA_CORRENTE_MOVIMENTO (EMPRESA, CTA_CORRENTE, DOCUMENTO, HISTORICO, "
                                             "VLR_CREDITO) VALUES (1, %1, '%2', 'ORIGEM: NFE | CÓDIGO DA VENDA: %3 | "
                                             "RECEBIMENTO DE PIX', %4)");
    // and a cancellation found later takes it back under the same names
    const QString estornoDaNota = QStringLiteral("INSERT INTO CONTA_CORRENTE_MOVIMENTO (EMPRESA, CTA_CORRENTE, DOCUMENTO, "
                                                 "HISTORICO, VLR_DEBITO) VALUES (1, %1, '%2', 'ORIGEM: NFE | CÓDIGO DA "
                                                 "VENDA: %3 | CANCELAMENTO DA NF-E', %4)");
    // Carries both a credit and a debit so that the same template books a PIX, with 0 as the
    // debit, and takes it back, with 0 as the credit. The document, such as "NFCE: 1963", is what
    // ties the entry to the sale.
    const QString pixDaVenda = QStringLiteral("INSERT INTO CONTA_CORRENTE_MOVIMENTO (EMPRESA, CTA_CORRENTE, DOCUMENTO, VLR_CREDITO, "
                                              "VLR_DEBITO) VALUES (1, %1, '%2', %3, %4)");
    struct Caso
    {
        const char* ato;
        int empresa;
        qint64 marca; // 0: none
        QString escrita;
        const char* recusa; // empty: let through
    };
    // These cases form one sequence and cannot be reordered freely, since limits count what was
    // booked before. Sale 1961 is worth 50: the counter's first 30 passes and the second is
    // refused, as 60 would exceed it. The PIX of note 1961 passes with 50, after which even 1.00
    // more is refused. A reversal is measured against the entries of the same sale in the same
    // account, so 1963's 15 can be taken back from 971, but 973 has 0.00 to give.
    const Caso casos[] = {
        // what waits at SEFAZ books its sale's money in a register of the sale, its operator or the
        // settling user, never 500,00 into another operator's register
        {"PendentesSefaz", 1, 1961, debito.arg(992).arg(1961).arg(500),
         "a operação PendentesSefaz só lança o dinheiro da venda 1961 no caixa dela, no do seu operador ou num caixa aberto "
         "do seu usuário, não no caixa 992"},
        {"PendentesSefaz", 1, 1961, credito.arg(992).arg(1962).arg(5),
         "a operação PendentesSefaz só lança em CAIXA_MOVIMENTO o dinheiro da venda 1961, não o da venda 1962"},
        {"PendentesSefaz", 1, 1961, credito.arg(991).arg(1961).arg(500),
         "a operação PendentesSefaz só lança em CAIXA_MOVIMENTO até o valor da venda 1961 (50.00), não 500.00"},
        {"PendentesSefaz", 1, 1962, credito.arg(992).arg(1962).arg(80), ""},
        // a title's settlement books into its user's register
        {"BaixaContaReceber", 1, 0, debito.arg(992).arg(0).arg(10),
         "a operação BaixaContaReceber só lança em CAIXA_MOVIMENTO num caixa aberto do seu usuário, não no caixa 992"},
        {"BaixaContaReceber", 1, 0, credito.arg(991).arg(0).arg(10), ""},
        // a cancellation takes back its own sale's money only, and writes its own sale only
        {"CancelamentoNFe", 1, 1961, QStringLiteral("DELETE FROM CAIXA_MOVIMENTO WHERE CODIGO = 1962"),
         "a operação CancelamentoNFe só exclui em CAIXA_MOVIMENTO o dinheiro da venda 1961, não o da venda 1962 (caixa 992)"},
        {"CancelamentoNFCe", 1, 1961, QStringLiteral("UPDATE VENDAS SET TOTAL_NF = 1 WHERE CODIGO = 1962"),
         "a operação CancelamentoNFCe só grava em VENDAS o registro 1961, não o 1962"},
        // the counter, under a mark naming sale 1961: the PIX of its sale into the PIX account, the
        // stock of its products, its order, its own money up to what it is worth
        {"VendaBalcao", 1, 1961, pix.arg(971).arg(50000),
         "a operação VendaBalcao só lança em CONTA_CORRENTE_MOVIMENTO o PIX da venda 1961 (20.00) na conta do PIX da "
         "empresa, não 50000.00 na conta 971 (PDV: 1961)"},
        {"VendaBalcao", 1, 1961, pix.arg(973).arg(20),
         "a operação VendaBalcao só lança em CONTA_CORRENTE_MOVIMENTO o PIX da venda 1961 (20.00) na conta do PIX da "
         "empresa, não 20.00 na conta 973 (PDV: 1961)"},
        {"VendaBalcao", 1, 1961, pix.arg(971).arg(20), ""},
        {"VendaBalcao", 1, 1961, QStringLiteral("UPDATE CAD_PRODUTOS SET ESTOQUESALDO = 0 WHERE CODIGO = 1972"),
         "a operação VendaBalcao só move em CAD_PRODUTOS o estoque dos produtos da venda 1961, não o do produto 1972"},
        {"VendaBalcao", 1, 1961, QStringLiteral("UPDATE CAD_PRODUTOS SET ESTOQUESALDO = ESTOQUESALDO - 1 WHERE CODIGO = 971"), ""},
        {"VendaBalcao", 1, 1961, QStringLiteral("UPDATE PEDIDOS SET SITUACAO = 'FATURADO' WHERE CODIGO = 1972"),
         "a operação VendaBalcao só muda em PEDIDOS o pedido que a venda 1961 fatura, não o 1972"},
        {"VendaBalcao", 1, 1961, QStringLiteral("UPDATE PEDIDOS SET SITUACAO = 'FATURADO' WHERE CODIGO = 1971"), ""},
        {"VendaBalcao", 1, 1961, credito.arg(991).arg(1961).arg(99999),
         "a operação VendaBalcao só lança em CAIXA_MOVIMENTO o que a venda 1961 recebeu (50.00), não 99999.00"},
        {"VendaBalcao", 1, 1961, credito.arg(991).arg(1961).arg(30), ""},
        {"VendaBalcao", 1, 1961, credito.arg(991).arg(1961).arg(30),
         "a operação VendaBalcao só lança em CAIXA_MOVIMENTO o que a venda 1961 recebeu (50.00), não 30.00"},
        // an NF-e's issue, under a mark naming note 1961: the stock of its own lines, its own order,
        // its own money into its register and up to what it is worth; the same for what SEFAZ's
        // answer concludes later
        {"EmissaoNFe", 1, 1961, QStringLiteral("UPDATE CAD_PRODUTOS SET ESTOQUESALDO = 0 WHERE CODIGO = 1972"),
         "a operação EmissaoNFe só move em CAD_PRODUTOS o estoque dos produtos da venda 1961, não o do produto 1972"},
        {"EmissaoNFe", 1, 1961, QStringLiteral("UPDATE CAD_PRODUTOS SET ESTOQUESALDO = ESTOQUESALDO - 1 WHERE CODIGO = 971"), ""},
        {"EmissaoNFe", 1, 1961, QStringLiteral("UPDATE PEDIDOS SET SITUACAO = 'FATURADO' WHERE CODIGO = 1972"),
         "a operação EmissaoNFe só muda em PEDIDOS o pedido que a venda 1961 fatura, não o 1972"},
        {"EmissaoNFe", 1, 1961, QStringLiteral("UPDATE PEDIDOS SET SITUACAO = 'FATURADO' WHERE CODIGO = 1971"), ""},
        {"EmissaoNFe", 1, 1961, credito.arg(992).arg(1962).arg(5),
         "a operação EmissaoNFe só lança em CAIXA_MOVIMENTO o dinheiro da venda 1961, não o da venda 1962"},
        {"EmissaoNFe", 1, 1961, credito.arg(992).arg(1961).arg(30),
         "a operação EmissaoNFe só lança o dinheiro da venda 1961 no caixa dela, no do seu operador ou num caixa aberto "
         "do seu usuário, não no caixa 992"},
        {"EmissaoNFe", 1, 1961, credito.arg(991).arg(1961).arg(99999),
         "a operação EmissaoNFe só lança em CAIXA_MOVIMENTO até o valor da venda 1961 (50.00), não 99999.00"},
        {"EmissaoNFe", 1, 1961, credito.arg(991).arg(1961).arg(30), ""},
        {"EmissaoNFe", 1, 1961, pixDaNota.arg(971).arg(61).arg(1961).arg(99999),
         "a operação EmissaoNFe só lança em CONTA_CORRENTE_MOVIMENTO o PIX da nota 1961 (até 50.00, documento 61) na conta "
         "do PIX da empresa, não 99999.00 na conta 971 (61)"},
        {"EmissaoNFe", 1, 1961, pixDaNota.arg(973).arg(61).arg(1961).arg(50),
         "a operação EmissaoNFe só lança em CONTA_CORRENTE_MOVIMENTO o PIX da nota 1961 (até 50.00, documento 61) na conta "
         "do PIX da empresa, não 50.00 na conta 973 (61)"},
        {"EmissaoNFe", 1, 1961, pixDaNota.arg(971).arg(62).arg(1961).arg(50),
         "a operação EmissaoNFe só lança em CONTA_CORRENTE_MOVIMENTO o PIX da nota 1961 (até 50.00, documento 61) na conta "
         "do PIX da empresa, não 50.00 na conta 971 (62)"},
        {"EmissaoNFe", 1, 1961, pixDaNota.arg(971).arg(61).arg(1962).arg(50),
         "a operação EmissaoNFe só lança em CONTA_CORRENTE_MOVIMENTO o PIX da nota 1961 (até 50.00, documento 61) na conta "
         "do PIX da empresa, não 50.00 na conta 971 (61)"},
        {"EmissaoNFe", 1, 1961, pixDaNota.arg(971).arg(61).arg(1961).arg(50), ""},
        {"EmissaoNFe", 1, 1961, pixDaNota.arg(971).arg(61).arg(1961).arg(1),
         "a operação EmissaoNFe só lança em CONTA_CORRENTE_MOVIMENTO o PIX da nota 1961 (até 50.00, documento 61) na conta "
         "do PIX da empresa, não 1.00 na conta 971 (61)"},
        // what SEFAZ's answer concludes later, one sale's mark at a time: the marked note's PIX as its
        // issue would book it, the marked counter sale's as the counter would; a cancellation found
        // later takes back only that sale's own PIX, no more than it booked, from where it went
        {"PendentesSefaz", 1, 1964, pixDaNota.arg(973).arg(64).arg(1964).arg(40),
         "a operação PendentesSefaz só lança em CONTA_CORRENTE_MOVIMENTO o PIX da nota 1964 (até 40.00, documento 64) na "
         "conta do PIX da empresa, não 40.00 na conta 973 (64)"},
        {"PendentesSefaz", 1, 1964, pixDaNota.arg(971).arg(61).arg(1961).arg(40),
         "a operação PendentesSefaz só lança em CONTA_CORRENTE_MOVIMENTO o PIX da nota 1964 (até 40.00, documento 64) na "
         "conta do PIX da empresa, não 40.00 na conta 971 (61)"},
        {"PendentesSefaz", 1, 1964, pixDaNota.arg(971).arg(64).arg(1964).arg(41),
         "a operação PendentesSefaz só lança em CONTA_CORRENTE_MOVIMENTO o PIX da nota 1964 (até 40.00, documento 64) na "
         "conta do PIX da empresa, não 41.00 na conta 971 (64)"},
        {"PendentesSefaz", 1, 1964, pixDaNota.arg(971).arg(64).arg(1964).arg(40), ""},
        {"PendentesSefaz", 1, 1964, estornoDaNota.arg(971).arg(61).arg(1961).arg(50),
         "a operação PendentesSefaz só estorna em CONTA_CORRENTE_MOVIMENTO o PIX lançado para a venda 1964 (40.00 na conta "
         "971), não 50.00 (61)"},
        {"PendentesSefaz", 1, 1964, estornoDaNota.arg(971).arg(64).arg(1964).arg(41),
         "a operação PendentesSefaz só estorna em CONTA_CORRENTE_MOVIMENTO o PIX lançado para a venda 1964 (40.00 na conta "
         "971), não 41.00 (64)"},
        {"PendentesSefaz", 1, 1964, estornoDaNota.arg(971).arg(64).arg(1964).arg(40), ""},
        {"PendentesSefaz", 1, 1963, pixDaVenda.arg(971).arg("PDV: 1961").arg(15).arg(0),
         "a operação PendentesSefaz só lança em CONTA_CORRENTE_MOVIMENTO o PIX da venda 1963 (15.00) na conta do PIX da "
         "empresa, não 15.00 na conta 971 (PDV: 1961)"},
        {"PendentesSefaz", 1, 1963, pixDaVenda.arg(971).arg("NFCE: 1963").arg(15).arg(0), ""},
        {"PendentesSefaz", 1, 1963, pixDaVenda.arg(971).arg("PDV: 1961").arg(0).arg(20),
         "a operação PendentesSefaz só estorna em CONTA_CORRENTE_MOVIMENTO o PIX lançado para a venda 1963 (15.00 na conta "
         "971), não 20.00 (PDV: 1961)"},
        {"PendentesSefaz", 1, 1963, pixDaVenda.arg(973).arg("NFCE: 1963").arg(0).arg(15),
         "a operação PendentesSefaz só estorna em CONTA_CORRENTE_MOVIMENTO o PIX lançado para a venda 1963 (0.00 na conta "
         "973), não 15.00 (NFCE: 1963)"},
        {"PendentesSefaz", 1, 1963, pixDaVenda.arg(971).arg("NFCE: 1963").arg(0).arg(15), ""},
        {"PendentesSefaz", 1, 1961, QStringLiteral("UPDATE CAD_PRODUTOS SET ESTOQUESALDO = 0 WHERE CODIGO = 1972"),
         "a operação PendentesSefaz só move em CAD_PRODUTOS o estoque dos produtos da venda 1961, não o do produto 1972"},
        {"PendentesSefaz", 1, 1961, QStringLiteral("UPDATE CAD_PRODUTOS SET ESTOQUESALDO = ESTOQUESALDO + 1 WHERE CODIGO = 971"), ""},
        // a voiding SEFAZ confirmed drops no other sale's receivable
        {"InutilizacaoPedidaSefaz", 1, 0, QStringLiteral("DELETE FROM FIN_CTARECEBER WHERE CODIGO = 1962"),
         "a operação InutilizacaoPedidaSefaz só exclui em FIN_CTARECEBER as parcelas em aberto de uma nota inutilizada, "
         "não o título 1962 (venda 1962)"},
        // the start-up writes its company in homologation ('1'; '0' is production)
        {"InicioSistema", 0, 0, QStringLiteral("INSERT INTO CONFIG_EMPRESAS (EMPRESA, RAZAO_SOCIAL, NFE_AMBIENTE) VALUES (3, 'X', '0')"),
         "a operação InicioSistema inclui a empresa em homologação; a produção é escolhida nas configurações da empresa"},
        // company 1's settings: not company 2's terminal, nor company 2's account for its PIX
        {"AlteracaoConfigEmpresa", 1, 0, QStringLiteral("UPDATE CONFIG_TERMINAIS SET PDVTIPOFISCAL = 'NAOFISCAL' WHERE NOME = 'PDV2'"),
         "a operação AlteracaoConfigEmpresa só altera os terminais da empresa 1, não o PDV2 (empresa 2)"},
        {"AlteracaoConfigEmpresa", 1, 0, QStringLiteral("UPDATE CONFIG_EMPRESAS SET PIX_IDBANCO = 972 WHERE EMPRESA = 1"),
         "a operação AlteracaoConfigEmpresa só aponta o PIX da empresa 1 para uma conta dela, não para a conta 972"},
        {"AlteracaoConfigEmpresa", 1, 0, QStringLiteral("UPDATE CONFIG_EMPRESAS SET PIX_IDBANCO = 973 WHERE EMPRESA = 1"), ""},
        // a stock count and a purchase move stock (and the posting the purchase's prices), never a price
        {"FinalizacaoBalanco", 1, 971, QStringLiteral("UPDATE CAD_PRODUTOS SET PRC_VENDA = 0.01 WHERE CODIGO = 971"),
         "a operação FinalizacaoBalanco não altera a coluna PRC_VENDA de CAD_PRODUTOS"},
        {"FinalizacaoBalanco", 1, 971, QStringLiteral("UPDATE CAD_PRODUTOS SET ESTOQUESALDO = 7 WHERE CODIGO = 971"), ""},
        {"EstornoCompra", 1, 1981, QStringLiteral("UPDATE CAD_PRODUTOS SET PRC_VENDA = 0.01 WHERE CODIGO = 971"),
         "a operação EstornoCompra não altera a coluna PRC_VENDA de CAD_PRODUTOS"},
        {"BaixaCompra", 1, 1981, QStringLiteral("UPDATE CAD_PRODUTOS SET PRC_VENDA = 0.01 WHERE CODIGO = 971"),
         "a operação BaixaCompra só dá ao produto 971 o preço que a compra 1981 lhe deu, não 0.01"},
        {"BaixaCompra", 1, 1981, QStringLiteral("UPDATE CAD_PRODUTOS SET ESTOQUESALDO = 0 WHERE CODIGO = 1972"),
         "a operação BaixaCompra só grava em CAD_PRODUTOS os produtos da compra 1981, não o produto 1972"},
        {"BaixaCompra", 1, 1981, QStringLiteral("UPDATE CAD_PRODUTOS SET PRC_VENDA = 4, ESTOQUESALDO = 8 WHERE CODIGO = 971"), ""},
        // a saved note's change writes its own items and instalments
        {"AlteracaoNFe", 1, 1961, QStringLiteral("UPDATE VENDAS_ITENS SET QUANTIDADE = 2 WHERE CODIGO = 1961"), ""},
        {"AlteracaoNFe", 1, 1961, QStringLiteral("DELETE FROM FIN_CTARECEBER WHERE IDVENDA = 1962"),
         "a operação AlteracaoNFe só grava em FIN_CTARECEBER o registro 1961, não o 1962"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE((QString::fromLatin1(c.ato) + u' ' + c.escrita).toStdString());
        // Zero stands for absence in both columns: no company for the start-up act, and no row for
        // acts that name none. Passed as real zeros they would mark company 0 and row 0, and would
        // test something else. The user is 7 throughout, so register 991 is the user's own and 992
        // is not.
        const TMarcaAto ato(Con(), QString::fromLatin1(c.ato), 7, c.empresa ? std::optional<int>(c.empresa) : std::nullopt,
                            c.marca ? std::optional<qint64>(c.marca) : std::nullopt);
        ConferirRecusa(Recusa(Con(), c.escrita), c.recusa);
    }
    // The net of each movement by register and sale. Register 991 has the settled title's 10 with
    // sale 0, then 30 from the counter and 30 from the NF-e act. Register 992 has the 80 inserted
    // at the start and the 80 the pending act booked. None of the refused 500, 99999 or 5 appears.
    EXPECT_EQ(ValorSql("SELECT LIST(ID_CAIXA || ':' || ID_VENDA || ':' || CAST(COALESCE(VLR_CREDITO, 0) - COALESCE(VLR_DEBITO, 0) AS INTEGER), ' ') FROM "
                       "(SELECT * FROM CAIXA_MOVIMENTO WHERE ID_CAIXA IN (991, 992) ORDER BY ID_CAIXA, ID_VENDA)").toString(),
              QStringLiteral("991:0:10 991:1961:30 991:1961:30 992:1962:80 992:1962:80"));
    EXPECT_EQ(ValorSql("SELECT LIST(CTA_CORRENTE || ':' || CAST(VLR_CREDITO AS INTEGER)) FROM CONTA_CORRENTE_MOVIMENTO "
                       "WHERE DOCUMENTO IN ('PDV: 1961', '61')").toString(), QStringLiteral("971:20,971:50"));
    // Each booking is followed by the entry that takes it back, 40 and -40 for note 64, 15 and -15
    // for sale 1963, in the order they were made. The refused 41 and the entries aimed at other
    // documents are absent.
    EXPECT_EQ(ValorSql("SELECT LIST(CTA_CORRENTE || ':' || TRIM(DOCUMENTO) || ':' || CAST(COALESCE(VLR_CREDITO, 0) - "
                       "COALESCE(VLR_DEBITO, 0) AS INTEGER), ' ') FROM (SELECT * FROM CONTA_CORRENTE_MOVIMENTO WHERE DOCUMENTO IN "
                       "('NFCE: 1963', '64') ORDER BY CODIGO)").toString(),
              QStringLiteral("971:64:40 971:64:-40 971:NFCE: 1963:15 971:NFCE: 1963:-15"));
    // The stock of 971 goes from 10 to 9 with the counter, 8 with the NF-e, 9 again with the
    // pending act, 7 with the stock count, and ends at the 8 the posting of the purchase wrote.
    // The price 4.00 is also the purchase's. Product 1972 never moved.
    EXPECT_EQ(ValorSql("SELECT LIST(CODIGO || ':' || CAST(ESTOQUESALDO AS INTEGER) || ':' || CAST(PRC_VENDA AS NUMERIC(9,2)), ' ') FROM "
                       "(SELECT * FROM CAD_PRODUTOS WHERE CODIGO IN (971, 1972) ORDER BY CODIGO)").toString(),
              QStringLiteral("971:8:4.00 1972:10:6.00"));
    EXPECT_EQ(ValorSql("SELECT LIST(CODIGO || ':' || TRIM(SITUACAO), ' ') FROM (SELECT * FROM PEDIDOS WHERE CODIGO > 1970 "
                       "ORDER BY CODIGO)").toString(), QStringLiteral("1971:FATURADO 1972:ABERTO"));
    EXPECT_EQ(ValorSql("SELECT COUNT(*) FROM FIN_CTARECEBER WHERE IDVENDA = 1962").toInt(), 1);
    EXPECT_EQ(ValorSql("SELECT CAST(TOTAL_NF AS INTEGER) FROM VENDAS WHERE CODIGO = 1962").toInt(), 80);
    EXPECT_EQ(ValorSql("SELECT TRIM(PDVTIPOFISCAL) FROM CONFIG_TERMINAIS WHERE NOME = 'PDV2'").toString(), QStringLiteral("FISCAL"));
    // The settings act pointed the PIX at account 973, which is of company 1, after it was refused
    // for company 2's 972. This is also why the clean-up clears the column before it deletes
    // account 973.
    EXPECT_EQ(ValorSql("SELECT PIX_IDBANCO FROM CONFIG_EMPRESAS WHERE EMPRESA = 1").toInt(), 973);
    EXPECT_EQ(ValorSql("SELECT COUNT(*) FROM CONFIG_EMPRESAS WHERE EMPRESA = 3").toInt(), 0);
    // Order matters here: movements, receivables and items go before the sales, and the registers
    // go last. Product 971 is put back to stock 10 and price 3.5, which the documents' test reads,
    // and purchase 1981 has to go because another test lists all purchase items from 981 up.
    for (const char* t : {"DELETE FROM CAIXA_MOVIMENTO WHERE ID_CAIXA IN (991, 992)", "DELETE FROM CONTA_CORRENTE_MOVIMENTO",
                          "DELETE FROM FIN_CTARECEBER WHERE CODIGO = 1962", "DELETE FROM VENDAS_ITENS WHERE CODIGO = 1961",
                          "DELETE FROM VENDAS WHERE CODIGO BETWEEN 1961 AND 1964", "DELETE FROM PEDIDOS WHERE CODIGO > 1970",
                          "DELETE FROM COMPRAS_ITENS WHERE CODIGO = 1981", "DELETE FROM CAD_PRODUTOS WHERE CODIGO = 1972",
                          "UPDATE CAD_PRODUTOS SET ESTOQUESALDO = 10, PRC_VENDA = 3.5 WHERE CODIGO = 971",
                          "UPDATE CONFIG_EMPRESAS SET PIX_IDBANCO = NULL WHERE EMPRESA = 1",
                          "DELETE FROM CONFIG_TERMINAIS WHERE NOME = 'PDV2'", "DELETE FROM CONTA_CORRENTE WHERE CODIGO = 973",
                          "DELETE FROM CAIXA WHERE ID IN (991, 992)"})
        ExecComoDono(t);
}

TEST_F(AtoTabelasTest, OTerminalSoMudaNumAtoEORegistroDosUsuariosSoRecebeLinhas)
{
    // outside any act, the terminal's fiscal kind stays
    QString m = Recusa(Con(), "UPDATE CONFIG_TERMINAIS SET PDVTIPOFISCAL = 'NAOFISCAL' WHERE NOME = 'PDV77'");
    EXPECT_TRUE(m.startsWith(QStringLiteral("Gravação em CONFIG_TERMINAIS recusada: ela não faz parte de nenhuma operação"))) << m.toStdString();
    // The message says that the write was refused; this confirms that the stored kind is still
    // FISCAL, the value the terminal was seeded with.
    EXPECT_EQ(ValorSql("SELECT PDVTIPOFISCAL FROM CONFIG_TERMINAIS WHERE NOME = 'PDV77'").toString().trimmed(), QStringLiteral("FISCAL"));

    // the users' log takes lines, in an act or not; none is changed, and only the log screen's
    // clearing removes them
    EXPECT_TRUE(Recusa(Con(), "INSERT INTO USUARIOLOG (ID_USUARIO, DATA, HORAS, MODULO, ACAO) VALUES (7, CURRENT_DATE, '10:00', 'Teste', 'entrou')").isEmpty());
    struct Caso
    {
        const char* ato; // empty: none
        const char* escrita;
        const char* recusa;
    };
    // The log screen's own act may delete lines and still may not change one, so the update is
    // tried under it as well. The last case has a name of the same shape from another register,
    // which shows that the right to clear the log is tied to the exact act and not to its being an
    // exclusion.
    const Caso casos[] = {
        {"", "UPDATE USUARIOLOG SET ACAO = 'nada' WHERE ID_USUARIO = 7", "só recebe linhas novas"},
        {"", "DELETE FROM USUARIOLOG WHERE ID_USUARIO = 7", "só recebe linhas novas"},
        {"Cadastro TFrmUsuarioLog Excluir", "UPDATE USUARIOLOG SET ACAO = 'nada' WHERE ID_USUARIO = 7", "só recebe linhas novas"},
        {"Cadastro TFrmUsuarios Excluir", "DELETE FROM USUARIOLOG WHERE ID_USUARIO = 7",
         "a operação Cadastro TFrmUsuarios Excluir não exclui registros de USUARIOLOG"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.escrita);
        std::optional<TMarcaAto> ato;
        if (*c.ato)
            ato.emplace(Con(), QString::fromUtf8(c.ato), 1, std::nullopt);
        m = Recusa(Con(), QString::fromLatin1(c.escrita));
        EXPECT_TRUE(m.contains(QString::fromUtf8(c.recusa))) << m.toStdString();
    }
    // The inserted line is there with its original words, so neither update nor delete went
    // through. The query expects a single line for user 7, which the first part of the test wrote.
    EXPECT_EQ(ValorSql("SELECT ACAO FROM USUARIOLOG WHERE ID_USUARIO = 7").toString(), QStringLiteral("entrou"));
}

// The list can restrict columns and rows just as far as the trigger of the table reports them.
// This test reads the source of each trigger named after its table with "_LISTA" and checks that
// it passes on what the restrictions need. It fails when a column is added to a restricted table
// and the trigger is not made again, which would otherwise go unnoticed until someone wrote to
// that column.
TEST_F(AtoTabelasTest, AsColunasDeCadaLinhaRestritaSaoConferidasPeloGatilhoDaTabela)
{
    // a line holding an act to some columns of a table: the table's trigger names every column
    // it has, so a column added later cannot be changed unseen; held to its mark's row: the
    // trigger gives the row's key
    QSet<QString> tabelas;
    for (const TTabelaDoAto& t : TabelasDosAtos()) {
        if (!t.Colunas.isEmpty())
            tabelas.insert(t.Tabela);
        if (t.SoALinhaDaMarca) {
            const QString fonte = ValorSql(QStringLiteral("SELECT RDB$TRIGGER_SOURCE FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = '%1_LISTA'").arg(t.Tabela)).toString();
            EXPECT_TRUE(fonte.contains(QStringLiteral("PR_REGRA_ATO_TABELA")) || fonte.contains(QStringLiteral("PR_CONFERIR_ATO_CHAVE")))
                << t.Tabela.toStdString();
        }
    }
    // With no restricted table the loop below would run zero times and the test would pass without
    // checking anything.
    EXPECT_FALSE(tabelas.isEmpty());
    for (const QString& tabela : tabelas) {
        SCOPED_TRACE(tabela.toStdString());
        const QString fonte = ValorSql(QStringLiteral("SELECT RDB$TRIGGER_SOURCE FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = '%1_LISTA'").arg(tabela)).toString();
        EXPECT_TRUE(fonte.contains(QStringLiteral("PR_REGRA_ATO_TABELA"))) << fonte.left(200).toStdString();
        // The columns come from Firebird's own catalogue and not from a list in the test, so a new
        // column is covered as soon as it exists. Computed columns are left out because a
        // statement cannot write to them. The text searched for includes both the NEW and the OLD
        // side and the closing comma, so that the name of one column is not satisfied by a longer
        // name that begins with it.
        for (const QString& coluna : Consulta(QStringLiteral("SELECT TRIM(RF.RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS RF "
                                                             "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                                                             "WHERE RF.RDB$RELATION_NAME = '%1' AND F.RDB$COMPUTED_BLR IS NULL").arg(tabela)))
            EXPECT_TRUE(fonte.contains(QStringLiteral("NEW.%1 IS DISTINCT FROM OLD.%1,").arg(coluna))) << coluna.toStdString();
    }
    // every line of columns and rows names a line of the list
    for (const TRegraDoAtoDeclarada& r : RegrasDosAtos())
        for (const QChar op : r.Operacoes)
            EXPECT_TRUE(ListaDeclarada().contains(Linha(r.Ato, r.Tabela, op))) << Linha(r.Ato, r.Tabela, op).toStdString();
    // a table whose trigger names no columns refuses a line that restricts them, rather than ignore it
    ExecComoDono("UPDATE OR INSERT INTO ATO_TABELAS (ATO, TABELA, OPERACAO, COLUNAS) VALUES ('ImpressaoDANFCe', 'CAIXA', 'U', ',ID_USUARIO,') MATCHING (ATO, TABELA, OPERACAO)");
    ExecComoDono("INSERT INTO CAIXA (ID, EMPRESA) VALUES (951, 1)");
    {
        const TMarcaAto ato(Con(), QStringLiteral("ImpressaoDANFCe"), 1, 1);
        // CAIXA is held to a row by its trigger, which passes no columns on. A line restricting
        // columns there cannot be enforced, and the guard must refuse the write even though
        // ID_USUARIO, the one column changed, is the one the line allows.
        const QString m = Recusa(Con(), "UPDATE CAIXA SET ID_USUARIO = 1 WHERE ID = 951");
        EXPECT_TRUE(m.contains(QStringLiteral("só altera algumas colunas de CAIXA, que não as confere"))) << m.toStdString();
    }
    // The line added for this check is not in the declared list. Left behind, it would make the
    // comparison of the database's list with the program's fail.
    ExecComoDono("DELETE FROM ATO_TABELAS WHERE ATO = 'ImpressaoDANFCe' AND TABELA = 'CAIXA'");
    ExecComoDono("DELETE FROM CAIXA WHERE ID = 951");
}

// PR_REFAZER_LISTA_ATO writes a table's trigger again from the columns the table has now. The
// first half proves that running it on the existing tables changes nothing, so the triggers in
// place match what it generates. The second half shows on a table made for the purpose what
// happens between adding a column and running it.
TEST_F(AtoTabelasTest, OGatilhoDaListaEhRefeitoDasColunasDaTabela)
{
    // the tables whose triggers name their columns: written again, the same text (the row the
    // mark names and the product's columns that ask no act are kept as each table decided)
    const QStringList comColunas = Consulta(QStringLiteral(
        "SELECT TRIM(RDB$RELATION_NAME) FROM RDB$TRIGGERS WHERE TRIM(RDB$TRIGGER_NAME) = TRIM(RDB$RELATION_NAME) || '_LISTA' "
        "AND RDB$TRIGGER_SOURCE CONTAINING 'PR_CONFERIR_COLUNAS_ATO'"));
    // Three tables known to restrict columns must be among those found. If the search text or the
    // naming of the triggers changed, the query could return few rows or none, and the loop would
    // then prove nothing.
    EXPECT_TRUE(comColunas.contains(QStringLiteral("VENDAS")) && comColunas.contains(QStringLiteral("CAD_PRODUTOS")) &&
                comColunas.contains(QStringLiteral("COMPRAS_ITENS")));
    for (const QString& tabela : comColunas) {
        SCOPED_TRACE(tabela.toStdString());
        const QString fonte = QStringLiteral("SELECT RDB$TRIGGER_SOURCE FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = '%1_LISTA'").arg(tabela);
        const QString antes = ValorSql(fonte).toString();
        // The second argument is the expression of the row's key. Passing NULL asks the procedure
        // to keep the one the trigger already uses, which is why the text can come out identical;
        // a new table has none to keep and has to be given one, as with 'ID' below.
        ExecComoDono(QStringLiteral("EXECUTE PROCEDURE PR_REFAZER_LISTA_ATO('%1', NULL)").arg(tabela));
        EXPECT_EQ(ValorSql(fonte).toString(), antes);
    }

    // a table given a column after its trigger was made: until the trigger is made again the new
    // column is changed unseen; after, an act held to other columns is refused it
    ExecComoDono("CREATE TABLE RASCUNHO_LISTA (ID INTEGER NOT NULL, A INTEGER)");
    ExecComoDono("EXECUTE PROCEDURE PR_REFAZER_LISTA_ATO('RASCUNHO_LISTA', 'ID')");
    ExecComoDono("INSERT INTO RASCUNHO_LISTA (ID, A) VALUES (1, 0)");
    ExecComoDono("INSERT INTO ATO_TABELAS (ATO, TABELA, OPERACAO, COLUNAS) VALUES ('ImpressaoDANFCe', 'RASCUNHO_LISTA', 'U', ',A,')");
    // The order of these statements is the point of the test: the trigger was made when the table
    // had ID and A, so its comparison covers those two. Column B arrives afterwards and the
    // trigger does not know it.
    ExecComoDono("ALTER TABLE RASCUNHO_LISTA ADD B INTEGER");
    {
        const TMarcaAto ato(Con(), QStringLiteral("ImpressaoDANFCe"), 1, 1);
        // The act is held to column A, yet the change to B passes because the old trigger does not
        // report it. The 5 written here stays and is read at the end.
        EXPECT_EQ(Recusa(Con(), "UPDATE RASCUNHO_LISTA SET B = 5 WHERE ID = 1"), QString());
    }
    ExecComoDono("EXECUTE PROCEDURE PR_REFAZER_LISTA_ATO('RASCUNHO_LISTA', 'ID')");
    {
        const TMarcaAto ato(Con(), QStringLiteral("ImpressaoDANFCe"), 1, 1);
        // The same kind of update is now refused by the name of the column, while A, the column
        // allowed, can still be changed. A schema update that adds a column to a guarded table
        // therefore needs this procedure run after it.
        const QString m = Recusa(Con(), "UPDATE RASCUNHO_LISTA SET B = 6 WHERE ID = 1");
        EXPECT_TRUE(m.contains(QStringLiteral("não altera a coluna B de RASCUNHO_LISTA"))) << m.toStdString();
        EXPECT_EQ(Recusa(Con(), "UPDATE RASCUNHO_LISTA SET A = 7 WHERE ID = 1"), QString());
    }
    // A has the permitted 7. B has the 5 written before the trigger was made again, and not the
    // refused 6.
    EXPECT_EQ(ValorSql("SELECT A || '/' || B FROM RASCUNHO_LISTA WHERE ID = 1").toString(), QStringLiteral("7/5"));
    // a table that does not exist is said so, and nothing is made
    EXPECT_TRUE(Recusa(Con(), "EXECUTE PROCEDURE PR_REFAZER_LISTA_ATO('NAO_HA_TABELA', NULL)").contains(QStringLiteral("não existe")));
    // The line of the list goes as well as the table, or the comparison of the list with the
    // catalogue would find an act on a table the program does not declare.
    ExecComoDono("DELETE FROM ATO_TABELAS WHERE TABELA = 'RASCUNHO_LISTA'");
    ExecComoDono("DROP TABLE RASCUNHO_LISTA");
}

// The innermost mark answers for a write. EmissaoNFCe may move the numbering and ImpressaoDANFCe
// may not, so the same statement is refused while the second is active inside the first and passes
// once it has ended. Rights are not added up across nested acts, so an inner act that needs a
// table must have it in its own list.
TEST_F(AtoTabelasTest, UmAtoDentroDeOutroRespondePelaSuaLista)
{
    const QString numeracao = QStringLiteral("UPDATE CONFIG_EMPRESAS SET NFCE_SEQUENCIA = NFCE_SEQUENCIA + 1 WHERE EMPRESA = 1");
    const TMarcaAto externo(Con(), QStringLiteral("EmissaoNFCe"), 1, 1);
    {
        const TMarcaAto interno(Con(), QStringLiteral("ImpressaoDANFCe"), 1, 1);
        EXPECT_FALSE(Recusa(Con(), numeracao).isEmpty());
    }
    const QString m = Recusa(Con(), numeracao);
    EXPECT_TRUE(m.isEmpty()) << m.toStdString();
    // The one permitted update took the sequence from 77 to 78, and the tests that follow expect
    // 77.
    ExecComoDono("UPDATE CONFIG_EMPRESAS SET NFCE_SEQUENCIA = 77 WHERE EMPRESA = 1");
}

TEST_F(AtoTabelasTest, OCensoGuardaCadaEscritaMesmoDesfeitaENaoRecusa)
{
    QTemporaryDir pasta;
    const QString arquivo = pasta.filePath(QStringLiteral("censo.txt"));
    qputenv("CARAVO_CENSO_ATOS", arquivo.toUtf8());
    // The destructor clears the variable on any way out, including the early return of a failed
    // ASSERT below. Left set, it would make each later SetUp believe a census is under way and
    // skip its test. As the object lives until the end of the function, the variable is still set
    // during the last checks.
    struct Desligar {
        ~Desligar() { qunsetenv("CARAVO_CENSO_ATOS"); }
    } desligar;
    {
        // A new connection is opened after the variable is set, since the census is taken up when
        // a connection is opened. The shared connection was opened earlier and stays an ordinary
        // one, which the last part of this test relies on.
        const std::unique_ptr<TCrvConexao> c = Banco().NovaConexao();
        {
            const TMarcaAto ato(*c, QStringLiteral("Cadastro TFrmClientes Editar"), 1, 1);
            c->StartTransaction();
            // In a census the write that the list lacks goes through, and the act, table and
            // operation are recorded. The transaction is then rolled back, and the record has to
            // survive that: tests often undo what they write, and their writes belong in the
            // census all the same.
            EXPECT_TRUE(Recusa(*c, "INSERT INTO FIN_CTARECEBER (EMPRESA, VALOR) VALUES (1, 1)").isEmpty());
            c->Rollback();
        }
        {
            // a reprint's act naming sale 901 changes a total of sale 902: the census names both
            const TMarcaAto ato(*c, QStringLiteral("ImpressaoDANFCe"), 1, 1, 901);
            c->StartTransaction();
            // Both columns change for certain, the total by adding 1 and the printed mark by
            // flipping it. A fixed value could equal the stored one, and a column that does not
            // change would be missing from the census.
            EXPECT_TRUE(Recusa(*c, "UPDATE VENDAS SET TOTAL_NF = TOTAL_NF + 1, NFE_DANFEIMPRESSA = "
                                   "IIF(NFE_DANFEIMPRESSA = 'SIM', 'NAO', 'SIM') WHERE CODIGO = 902").isEmpty());
            c->Rollback();
        }
        // The connection is closed before the file is read, so that nothing it has recorded is
        // still waiting to reach the file.
        c->Close();
    }
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList censo = QString::fromUtf8(f.readAll()).split(u'\n');
    EXPECT_TRUE(censo.contains(QStringLiteral("Cadastro TFrmClientes Editar;FIN_CTARECEBER;I")));
    // One write of a restricted act gives several lines: the act with its table and operation, one
    // more for each column changed, and "(outra linha)" because row 902 is not the 901 the mark
    // named. The last test of the file reads lines of exactly this form.
    for (const char* linha : {"ImpressaoDANFCe;VENDAS;U", "ImpressaoDANFCe;VENDAS;U;TOTAL_NF",
                              "ImpressaoDANFCe;VENDAS;U;NFE_DANFEIMPRESSA", "ImpressaoDANFCe;VENDAS;U;(outra linha)"})
        EXPECT_TRUE(censo.contains(QString::fromLatin1(linha))) << linha << "\n" << censo.join(u'\n').toStdString();
    // outside a census the same write is refused
    const TMarcaAto ato(Con(), QStringLiteral("Cadastro TFrmClientes Editar"), 1, 1);
    // The variable is still set at this point, and the shared connection refuses the write
    // nevertheless, because it was opened without the census. The count of 0 also confirms that
    // the insert made during the census was rolled back.
    EXPECT_FALSE(Recusa(Con(), "INSERT INTO FIN_CTARECEBER (EMPRESA, VALOR) VALUES (1, 1)").isEmpty());
    EXPECT_EQ(ValorSql("SELECT COUNT(*) FROM FIN_CTARECEBER").toInt(), 0);
}

TEST_F(AtoTabelasTest, AVariavelDoCensoNadaMudaNoPrograma)
{
    // the program's connections carry no census: with the variable set, a write outside the
    // act's list is refused all the same and nothing is recorded
    QTemporaryDir pasta;
    const QString arquivo = pasta.filePath(QStringLiteral("censo.txt"));
    // The hooks are what the test environment adds to each connection it opens. They are saved
    // before being cleared, and the Devolver object puts them back when the test ends, even after
    // a failed ASSERT. Without that, the connections opened by later tests would lack them.
    const TGanchosConexao doTeste = GanchosConexao();
    DefinirGanchosConexao({});
    qputenv("CARAVO_CENSO_ATOS", arquivo.toUtf8());
    struct Devolver {
        TGanchosConexao g;
        ~Devolver()
        {
            qunsetenv("CARAVO_CENSO_ATOS");
            DefinirGanchosConexao(g);
        }
    } devolver{doTeste};
    {
        // The connection is opened with no hooks and with the variable set, the combination a
        // program started with that variable would have.
        const std::unique_ptr<TCrvConexao> c = Banco().NovaConexao();
        {
            const TMarcaAto ato(*c, QStringLiteral("ImpressaoDANFCe"), 1, 1, 901);
            const QString m = Recusa(*c, "UPDATE CONFIG_EMPRESAS SET NFCE_SEQUENCIA = 5 WHERE EMPRESA = 1");
            EXPECT_TRUE(m.contains(QStringLiteral("a operação ImpressaoDANFCe não altera registros de CONFIG_EMPRESAS"))) << m.toStdString();
        }
        c->Close();
    }
    // The path lies in a temporary directory created for this test, so a file there could have
    // come only from this connection.
    EXPECT_FALSE(QFile::exists(arquivo));
    EXPECT_EQ(ValorSql("SELECT NFCE_SEQUENCIA FROM CONFIG_EMPRESAS WHERE EMPRESA = 1").toInt(), 77);

    // and nothing the program is built from reads the variable or sets the guards' flag
    QStringList achados;
    QDirIterator it(QStringLiteral(CARAVO_SOURCE_DIR "/src"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile fonte(it.next());
        ASSERT_TRUE(fonte.open(QIODevice::ReadOnly));
        // The shortened name matches both the environment variable CARAVO_CENSO_ATOS and the
        // session flag CARAVO_CENSO. It is a search of the raw text of the sources under src, so a
        // mere mention in a comment there also fails the test.
        if (fonte.readAll().contains("CARAVO_CENSO"))
            achados << fonte.fileName();
    }
    EXPECT_TRUE(achados.isEmpty()) << achados.join(u' ').toStdString();
}

// The payment forms (a surcharge prices every charge of its kind), the price tables with their
// quantity discounts and the schema's version are written only by the acts that mean to.
TEST_F(AtoTabelasTest, FormasDePagamentoTabelasDePrecoEVersaoSoPelosSeusAtos)
{
    // Code 971 is used in all three tables and is free in each of them. The surcharge of 0 and the
    // discount of 5 are the values the refused updates try to replace with 50 and 90.
    ExecComoDono("INSERT INTO CAD_FORMAPAGTO (CODIGO, NOME, TIPO_PAGAMENTO, ACRESCIMO) VALUES (971, 'CARTAO', 'FPCARTAOCREDITO', 0)");
    ExecComoDono("INSERT INTO TPRECO (CODIGO, NOME) VALUES (971, 'ATACADO')");
    ExecComoDono("INSERT INTO TPRECO_DESCONTOS (CODIGO, QTDE1_PARAM, QTDE2_PARAM, DESCONTO) VALUES (971, 1, 10, 5)");
    struct Caso
    {
        const char* ato; // empty: outside any act
        const char* escrita;
        const char* recusa;
    };
    // Both openings of the refusal occur here. CONFIG_VERSAO gives "Gravação em CONFIG_VERSAO
    // recusada" even under the settings act, so for that table having an act makes no difference.
    // TPRECO_DESCONTOS shows a split by operation: the act that edits a price table may not delete
    // its discounts.
    const Caso casos[] = {
        {"", "UPDATE CAD_FORMAPAGTO SET ACRESCIMO = 50 WHERE CODIGO = 971", "Gravação em CAD_FORMAPAGTO recusada"},
        {"VendaBalcao", "UPDATE CAD_FORMAPAGTO SET ACRESCIMO = 50 WHERE CODIGO = 971",
         "Gravação recusada: a operação VendaBalcao não altera registros de CAD_FORMAPAGTO"},
        {"", "INSERT INTO CAD_FORMAPAGTO (NOME, TIPO_PAGAMENTO) VALUES ('OUTRA', 'FPDINHEIRO')", "Gravação em CAD_FORMAPAGTO recusada"},
        {"", "UPDATE TPRECO SET AJUSTE_VALOR = 90 WHERE CODIGO = 971", "Gravação em TPRECO recusada"},
        {"Cadastro TFrmProdutos Editar", "UPDATE TPRECO SET AJUSTE_VALOR = 90 WHERE CODIGO = 971",
         "Gravação recusada: a operação Cadastro TFrmProdutos Editar não altera registros de TPRECO"},
        {"", "UPDATE TPRECO_DESCONTOS SET DESCONTO = 90 WHERE CODIGO = 971", "Gravação em TPRECO_DESCONTOS recusada"},
        {"Cadastro TFrmTabelaPreco Editar", "DELETE FROM TPRECO_DESCONTOS WHERE CODIGO = 971",
         "Gravação recusada: a operação Cadastro TFrmTabelaPreco Editar não exclui registros de TPRECO_DESCONTOS"},
        {"", "UPDATE CONFIG_VERSAO SET VERSAO_SISTEMA = '0.0.1'", "Gravação em CONFIG_VERSAO recusada"},
        {"AlteracaoConfigEmpresa", "UPDATE CONFIG_VERSAO SET VERSAO_SISTEMA = '0.0.1'", "Gravação em CONFIG_VERSAO recusada"},
        // the screens' own acts
        {"Cadastro TFrmFormaPagto Editar", "UPDATE CAD_FORMAPAGTO SET DESCONTO = 2 WHERE CODIGO = 971", ""},
        {"Cadastro TFrmTabelaPreco Editar", "UPDATE TPRECO SET NOME = 'ATACADO 2' WHERE CODIGO = 971", ""},
        {"RecalculoTabelaPreco", "UPDATE TPRECO SET DATAREVISAO = CURRENT_TIMESTAMP WHERE CODIGO = 971", ""},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.escrita);
        std::optional<TMarcaAto> ato;
        if (*c.ato)
            ato.emplace(Con(), QString::fromLatin1(c.ato), 1, 1);
        const QString m = Recusa(Con(), QString::fromLatin1(c.escrita));
        if (*c.recusa == 0)
            EXPECT_TRUE(m.isEmpty()) << m.toStdString();
        else
            EXPECT_TRUE(m.startsWith(QString::fromUtf8(c.recusa))) << m.toStdString();
    }
    // The surcharge is still 0 and the discount is the 2 written by the act of the payment forms'
    // register, so both the refusal and the permitted change are confirmed on the same row.
    EXPECT_EQ(ValorSql("SELECT CAST(ACRESCIMO AS INTEGER) || '|' || CAST(DESCONTO AS INTEGER) FROM CAD_FORMAPAGTO "
                       "WHERE CODIGO = 971").toString(), "0|2");
    EXPECT_EQ(ValorSql("SELECT COUNT(*) FROM CAD_FORMAPAGTO WHERE NOME = 'OUTRA'").toInt(), 0);
    EXPECT_EQ(ValorSql("SELECT CAST(DESCONTO AS INTEGER) FROM TPRECO_DESCONTOS WHERE CODIGO = 971").toInt(), 5);
    // The value cannot be compared with a fixed version, as that changes with the schema. It is
    // enough that the '0.0.1' of the two refused attempts is not there.
    EXPECT_NE(ValorSql("SELECT MAX(TRIM(VERSAO_SISTEMA)) FROM CONFIG_VERSAO").toString(), "0.0.1");
}

// A product's bar codes (the counter finds the product by them), the orders (the counter and the
// NF-e take their prices) and a purchase's items (stock, cost and retained ST at the posting) are
// written only by the acts of their screens, in their own company; the purchase screen changes
// only the columns it shows, of the purchase its mark names, never what the supplier's note states.
TEST_F(AtoTabelasTest, CodigosDeBarrasPedidosEItensDaCompraSoPelosSeusAtos)
{
    ExecComoDono("INSERT INTO CAD_PRODUTOS (CODIGO, EMPRESA, REFERENCIA, DESCRICAO, PRC_VENDA) VALUES (981, 1, 'P981', 'SUCO', 5)");
    ExecComoDono("INSERT INTO CAD_PRODUTOS (CODIGO, EMPRESA, REFERENCIA, DESCRICAO, PRC_VENDA) VALUES (982, 2, 'P982', 'SUCO', 5)");
    ExecComoDono("INSERT INTO CAD_PRODUTOS_CODBARRAS (ID, ID_PRODUTO, COD_BARRAS) VALUES (981, 981, '7891000000011')");
    // A bar code row has no company. It belongs to that of its product, so code 982 counts as
    // company 2's through product 982, and moving code 981 to that product is refused for the same
    // reason.
    ExecComoDono("INSERT INTO CAD_PRODUTOS_CODBARRAS (ID, ID_PRODUTO, COD_BARRAS) VALUES (982, 982, '7891000000028')");
    ExecComoDono("INSERT INTO PEDIDOS (CODIGO, EMPRESA, SITUACAO, VLR_TOTAL) VALUES (981, 1, 'ABERTO', 100)");
    ExecComoDono("INSERT INTO PEDIDOS (CODIGO, EMPRESA, SITUACAO, VLR_TOTAL) VALUES (982, 2, 'ABERTO', 200)");
    // purchases 981 and 982 of company 1, 983 of company 2
    for (const char* c : {"981, 1", "982, 1", "983, 2"})
        ExecComoDono(QStringLiteral("INSERT INTO COMPRAS (CODIGO, EMPRESA, ATUALIZADO) VALUES (%1, 'NAO')").arg(QLatin1String(c)));
    // Both items carry the same product and figures and differ in the purchase. An act naming
    // purchase 981 and changing the margin of 982 is then refused for the purchase alone.
    for (const char* c : {"981", "982"})
        ExecComoDono(QStringLiteral("INSERT INTO COMPRAS_ITENS (CODIGO, IDPRODUTO, QUANTIDADE, VL_UNITARIO, VICMSSTRET, MG_LUCRO) "
                                    "VALUES (%1, 981, 6, 2.5, 0.4, 30)").arg(QLatin1String(c)));
    struct Caso
    {
        const char* ato; // empty: outside any act
        std::optional<qint64> chave;
        const char* escrita;
        const char* recusa; // empty: let through
    };
    // A new product's bar code is accepted with no product, since it can be typed before the
    // product has a code. The counter's act on an order is limited twice: it may change the
    // situation but not the total, and the order must be the one invoiced by the sale its mark
    // names, so with no sale named the answer says "(nenhuma)". Purchase 983 is refused through
    // the company of its header, as the item itself has no company.
    const Caso casos[] = {
        {"", {}, "UPDATE CAD_PRODUTOS_CODBARRAS SET COD_BARRAS = '7890000000001' WHERE ID = 981", "Gravação em CAD_PRODUTOS_CODBARRAS recusada"},
        {"", {}, "INSERT INTO CAD_PRODUTOS_CODBARRAS (ID_PRODUTO, COD_BARRAS) VALUES (981, '7890000000001')", "Gravação em CAD_PRODUTOS_CODBARRAS recusada"},
        {"VendaBalcao", {}, "DELETE FROM CAD_PRODUTOS_CODBARRAS WHERE ID = 981", "a operação VendaBalcao não exclui registros de CAD_PRODUTOS_CODBARRAS"},
        {"Cadastro TFrmProdutos Editar", {}, "UPDATE CAD_PRODUTOS_CODBARRAS SET COD_BARRAS = '7890000000001' WHERE ID = 982", "o registro é da empresa 2"},
        {"Cadastro TFrmProdutos Editar", {}, "UPDATE CAD_PRODUTOS_CODBARRAS SET ID_PRODUTO = 982 WHERE ID = 981", "o registro é da empresa 2"},
        {"", {}, "UPDATE PEDIDOS SET VLR_TOTAL = 0.01 WHERE CODIGO = 981", "Gravação em PEDIDOS recusada"},
        {"", {}, "DELETE FROM PEDIDOS WHERE CODIGO = 981", "Gravação em PEDIDOS recusada"},
        {"VendaBalcao", {}, "UPDATE PEDIDOS SET VLR_TOTAL = 0.01 WHERE CODIGO = 981", "a operação VendaBalcao não altera a coluna VLR_TOTAL de PEDIDOS"},
        {"CancelamentoPedido", {}, "DELETE FROM PEDIDOS WHERE CODIGO = 981", "a operação CancelamentoPedido não exclui registros de PEDIDOS"},
        {"AlteracaoPedido", {}, "UPDATE PEDIDOS SET VLR_TOTAL = 0.01 WHERE CODIGO = 982", "o registro é da empresa 2"},
        {"", {}, "UPDATE COMPRAS_ITENS SET VICMSSTRET = 0 WHERE CODIGO = 981", "Gravação em COMPRAS_ITENS recusada"},
        {"", {}, "INSERT INTO COMPRAS_ITENS (CODIGO, IDPRODUTO, QUANTIDADE) VALUES (981, 981, 99)", "Gravação em COMPRAS_ITENS recusada"},
        {"AlteracaoCompra", 981, "UPDATE COMPRAS_ITENS SET VL_UNITARIO = 0.01 WHERE CODIGO = 981",
         "a operação AlteracaoCompra não altera a coluna VL_UNITARIO de COMPRAS_ITENS"},
        {"AlteracaoCompra", 981, "UPDATE COMPRAS_ITENS SET MG_LUCRO = 90 WHERE CODIGO = 982",
         "a operação AlteracaoCompra só grava em COMPRAS_ITENS o registro 981, não o 982"},
        {"ContasCompra", {}, "DELETE FROM COMPRAS_ITENS WHERE CODIGO = 981", "a operação ContasCompra não exclui registros de COMPRAS_ITENS"},
        {"ImportacaoCompra", {}, "INSERT INTO COMPRAS_ITENS (CODIGO, IDPRODUTO, QUANTIDADE) VALUES (983, 981, 99)", "o registro é da empresa 2"},
        // the screens' own roads
        {"Cadastro TFrmProdutos Editar", {}, "INSERT INTO CAD_PRODUTOS_CODBARRAS (ID_PRODUTO, COD_BARRAS) VALUES (981, '7891000000035')", ""},
        {"Cadastro TFrmProdutos Incluir", {}, "INSERT INTO CAD_PRODUTOS_CODBARRAS (ID_PRODUTO, COD_BARRAS) VALUES (NULL, '7891000000042')", ""},
        {"AlteracaoPedido", {}, "UPDATE PEDIDOS SET VLR_DESCONTO = 1, VLR_TOTAL = 99 WHERE CODIGO = 981", ""},
        // the counter invoices the order of the sale it holds (901 invoices 981), and no other
        {"VendaBalcao", {}, "UPDATE PEDIDOS SET SITUACAO = 'FATURADO' WHERE CODIGO = 981",
         "a operação VendaBalcao só muda em PEDIDOS o pedido que a venda (nenhuma) fatura, não o 981"},
        {"VendaBalcao", 901, "UPDATE PEDIDOS SET SITUACAO = 'FATURADO' WHERE CODIGO = 981", ""},
        {"AlteracaoCompra", 981, "UPDATE COMPRAS_ITENS SET MG_LUCRO = 40, PRC_VENDA = 3.5, QTD_SALDO = 6 WHERE CODIGO = 981", ""},
    };
    // Links order 981 to sale 901, which the counter's cases depend on. It has to be done before
    // the loop and is undone after the checks, because 901 is one of the shared sales.
    ExecComoDono("UPDATE VENDAS SET ID_PEDIDO = 981 WHERE CODIGO = 901");
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.escrita);
        std::optional<TMarcaAto> ato;
        if (*c.ato)
            ato.emplace(Con(), QString::fromLatin1(c.ato), 1, 1, c.chave);
        const QString m = Recusa(Con(), QString::fromLatin1(c.escrita));
        if (*c.recusa == 0)
            EXPECT_TRUE(m.isEmpty()) << m.toStdString();
        else
            EXPECT_TRUE(m.contains(QString::fromUtf8(c.recusa)) && m.endsWith(QStringLiteral("Nada foi feito."))) << m.toStdString();
    }
    // what was refused stayed as it was; what the screens' acts wrote is there
    EXPECT_EQ(ValorSql("SELECT LIST(TRIM(COD_BARRAS) || '@' || COALESCE(ID_PRODUTO, 0), ' ') FROM (SELECT * FROM "
                       "CAD_PRODUTOS_CODBARRAS WHERE COD_BARRAS STARTING WITH '789100000' ORDER BY COD_BARRAS)").toString(),
              QStringLiteral("7891000000011@981 7891000000028@982 7891000000035@981 7891000000042@0"));
    // Order 981 shows two permitted changes by different acts: the total of 99 from the order's
    // own change and FATURADO from the counter. Order 982 of company 2 has its original 200.
    EXPECT_EQ(ValorSql("SELECT LIST(TRIM(SITUACAO) || ':' || CAST(VLR_TOTAL AS INTEGER), ' ') FROM (SELECT * FROM PEDIDOS "
                       "WHERE CODIGO IN (981, 982) ORDER BY CODIGO)").toString(),
              QStringLiteral("FATURADO:99 ABERTO:200"));
    ExecComoDono("UPDATE VENDAS SET ID_PEDIDO = NULL WHERE CODIGO = 901");
    // Quantity, unit cost times 100, retained ST times 100 and margin. Purchase 981 differs from
    // 982 in the margin alone, 40 against 30, as the cost of 2.5 and the ST of 0.4 were refused to
    // the act that changed the margin.
    EXPECT_EQ(ValorSql("SELECT LIST(CODIGO || ':' || CAST(QUANTIDADE AS INTEGER) || '/' || CAST(VL_UNITARIO * 100 AS INTEGER) || "
                       "'/' || CAST(VICMSSTRET * 100 AS INTEGER) || '/' || CAST(MG_LUCRO AS INTEGER), ' ') FROM (SELECT * FROM "
                       "COMPRAS_ITENS WHERE CODIGO >= 981 ORDER BY CODIGO)").toString(),
              QStringLiteral("981:6/250/40/40 982:6/250/40/30"));
}

// The typed costs' history (the books value a past date's stock with it) is written only by the
// product register's save, in its own company, and a row once written stays as it was.
TEST_F(AtoTabelasTest, HistoricoDeCustosSoPeloCadastroDoProduto)
{
    ExecComoDono("INSERT INTO CAD_PRODUTOS (CODIGO, EMPRESA, REFERENCIA, DESCRICAO, PRC_VENDA) VALUES (991, 1, 'P991', 'SUCO', 5)");
    // The row is older than the acts below and is the target of the update and the delete. Its
    // cost of 12 must still be there at the end next to the new ones.
    ExecComoDono("INSERT INTO CAD_PRODUTOS_CUSTOS (ID, EMPRESA, PRODUTO, CUSTO_ANTERIOR, CUSTO) VALUES (991, 1, 991, 10, 12)");
    struct Caso
    {
        const char* ato; // empty: outside any act
        const char* escrita;
        const char* recusa; // empty: let through
    };
    // The table is open to inserts by the product register and closed to changes by anyone, itself
    // included. For that reason the update and the delete are tried under the very acts that save
    // and remove products, and the expected words speak of the row and not of the act.
    const Caso casos[] = {
        {"", "INSERT INTO CAD_PRODUTOS_CUSTOS (EMPRESA, PRODUTO, CUSTO) VALUES (1, 991, 1)", "Gravação em CAD_PRODUTOS_CUSTOS recusada"},
        {"VendaBalcao", "INSERT INTO CAD_PRODUTOS_CUSTOS (EMPRESA, PRODUTO, CUSTO) VALUES (1, 991, 1)",
         "a operação VendaBalcao não inclui registros em CAD_PRODUTOS_CUSTOS"},
        {"Cadastro TFrmProdutos Editar", "INSERT INTO CAD_PRODUTOS_CUSTOS (EMPRESA, PRODUTO, CUSTO) VALUES (2, 991, 1)", "o registro é da empresa 2"},
        {"Cadastro TFrmProdutos Editar", "UPDATE CAD_PRODUTOS_CUSTOS SET CUSTO = 1 WHERE ID = 991", "não é alterado nem excluído"},
        {"Cadastro TFrmProdutos Excluir", "DELETE FROM CAD_PRODUTOS_CUSTOS WHERE ID = 991", "não é alterado nem excluído"},
        {"Cadastro TFrmProdutos Editar", "INSERT INTO CAD_PRODUTOS_CUSTOS (EMPRESA, PRODUTO, CUSTO_ANTERIOR, CUSTO) VALUES (1, 991, 12, 15)", ""},
        {"Cadastro TFrmProdutos Incluir", "INSERT INTO CAD_PRODUTOS_CUSTOS (EMPRESA, PRODUTO, CUSTO) VALUES (1, 991, 16)", ""},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.escrita);
        std::optional<TMarcaAto> ato;
        if (*c.ato)
            ato.emplace(Con(), QString::fromLatin1(c.ato), 1, 1, std::optional<qint64>{});
        const QString m = Recusa(Con(), QString::fromLatin1(c.escrita));
        if (*c.recusa == 0)
            EXPECT_TRUE(m.isEmpty()) << m.toStdString();
        else
            EXPECT_TRUE(m.contains(QString::fromUtf8(c.recusa)) && m.endsWith(QStringLiteral("Nada foi feito."))) << m.toStdString();
    }
    // The seeded 12 and the two permitted inserts, 15 and 16. Each refused write used the cost 1,
    // so a single one getting through would put a 1 at the front of the list.
    EXPECT_EQ(ValorSql("SELECT LIST(CAST(CUSTO AS INTEGER), ' ') FROM (SELECT * FROM CAD_PRODUTOS_CUSTOS WHERE PRODUTO = 991 "
                       "ORDER BY CUSTO)").toString(),
              QStringLiteral("12 15 16"));
}

// Users and rights belong to companies in the database, as the users screen shows them: the
// manager of company 1 reaches the users of company 1 only, and writes rights only where he holds
// the users screen; the master reaches everyone.
TEST_F(AtoTabelasTest, UsuariosEDireitosPresosAEmpresaPeloBanco)
{
    // The rights below are found by the name of this form, so it has to exist first. UPDATE OR
    // INSERT copes with a database that already lists it.
    ExecComoDono("UPDATE OR INSERT INTO FORMULARIO (NOME_FORMULARIO, TITULO_FORMULARIO) VALUES ('TFrmUsuarios', "
                 "'Cadastro de Usuário') MATCHING (NOME_FORMULARIO)");
    // 31 manages company 1, 32 company 2; 33 is a cashier of company 1, 34 a user company 1 just made
    for (const char* u : {"(31, 'GERENTE1', 'GERENTE1', 'g', 'SIM', 1)", "(32, 'GERENTE2', 'GERENTE2', 'h', 'SIM', 2)",
                          "(33, 'CAIXA1', 'CAIXA1', 'c', 'SIM', 1)", "(34, 'NOVO1', 'NOVO1', 'n', 'SIM', 1)"})
        ExecComoDono(QStringLiteral("INSERT INTO CAD_USUARIO (CODIGO, NOME, USERNAME, SENHA, ATIVO, EMPRESA_CADASTRO) VALUES %1")
                         .arg(QLatin1String(u)));
    // 31 may only see the users screen in company 2: seeing is no right to change its users
    for (const char* d : {"31, 1, 'SIM', 'SIM'", "31, 2, 'SIM', 'NAO'", "32, 2, 'SIM', 'SIM'", "33, 1, 'NAO', 'NAO'"})
        ExecComoDono(QStringLiteral("INSERT INTO PERMISSAO_USUARIO (IDUSUARIO, IDEMPRESA, PERMISSAO_VISUALIZAR, PERMISSAO_INCLUIR, "
                                    "PERMISSAO_EDITAR, PERMISSAO_EXCLUIR, IDFORMULARIO) SELECT %1, %2, %2, IDFORMULARIO FROM "
                                    "FORMULARIO WHERE NOME_FORMULARIO = 'TFrmUsuarios'")
                         .arg(QLatin1String(d), QString::fromLatin1(d).section(u',', 3).trimmed()));
    const char* usuarioDe2 = "o usuário GERENTE2 tem permissões (ou foi cadastrado) numa empresa onde quem grava não pode "
                             "alterar usuários";
    struct Caso
    {
        const char* ato;
        int usuario, empresa;
        const char* escrita;
        const char* recusa;
    };
    // User 31 has all rights over users in company 1 and may just view them in company 2, user 33
    // has none in company 1, and user 32 belongs to company 2. The company in the mark does not
    // decide by itself: 31 under a mark for company 2 is still refused there. Being of the company
    // does not suffice either, as 33 may not add a user to company 1. EMPRESA_CADASTRO is refused
    // as a column, so a user cannot be moved into reach.
    const Caso casos[] = {
        {"Cadastro TFrmUsuarios Editar", 31, 1, "UPDATE CAD_USUARIO SET SENHA = 'x' WHERE CODIGO = 32", usuarioDe2},
        {"Cadastro TFrmUsuarios Editar", 31, 1, "UPDATE CAD_USUARIO SET ATIVO = 'NAO' WHERE CODIGO = 32", usuarioDe2},
        {"Cadastro TFrmUsuarios Editar", 31, 1, "UPDATE CAD_USUARIO SET EMPRESA_CADASTRO = 1 WHERE CODIGO = 32",
         "a operação Cadastro TFrmUsuarios Editar não altera a coluna EMPRESA_CADASTRO de CAD_USUARIO"},
        {"Cadastro TFrmUsuarios Excluir", 31, 1, "DELETE FROM CAD_USUARIO WHERE CODIGO = 32",
         "o usuário GERENTE2 tem permissões (ou foi cadastrado) numa empresa onde quem grava não pode excluir usuários"},
        {"Cadastro TFrmUsuarios Editar", 31, 1, "UPDATE CAD_USUARIO SET EMPRESA_CADASTRO = 2 WHERE CODIGO = 34",
         "a operação Cadastro TFrmUsuarios Editar não altera a coluna EMPRESA_CADASTRO de CAD_USUARIO"},
        {"Cadastro TFrmUsuarios Incluir", 31, 1, "INSERT INTO CAD_USUARIO (CODIGO, NOME, USERNAME, EMPRESA_CADASTRO) "
                                                 "VALUES (35, 'OUTRO', 'OUTRO', 2)",
         "um usuário novo é da empresa 1, onde foi cadastrado por quem pode incluir usuários"},
        {"Cadastro TFrmUsuarios Incluir", 33, 1, "INSERT INTO CAD_USUARIO (CODIGO, NOME, USERNAME, EMPRESA_CADASTRO) "
                                                 "VALUES (35, 'OUTRO', 'OUTRO', 1)",
         "um usuário novo é da empresa 1, onde foi cadastrado por quem pode incluir usuários"},
        {"AlteracaoPermissoes", 31, 2, "UPDATE PERMISSAO_USUARIO SET PERMISSAO_VISUALIZAR = 'NAO' WHERE IDUSUARIO = 32",
         "as permissões da empresa 2 só são alteradas por quem pode alterar usuários nela"},
        {"CadastroPermissoes", 31, 2, "INSERT INTO PERMISSAO_USUARIO (IDUSUARIO, IDEMPRESA, PERMISSAO_VISUALIZAR) VALUES (31, 2, 'SIM')",
         "as permissões da empresa 2 só são alteradas por quem pode incluir usuários nela"},
        // a mark naming the master is not the master: his session is
        {"Cadastro TFrmUsuarios Editar", -1, 1, "UPDATE CAD_USUARIO SET SENHA = 'm' WHERE CODIGO = 32", usuarioDe2},
        {"AlteracaoPermissoes", -1, 2, "UPDATE PERMISSAO_USUARIO SET PERMISSAO_EDITAR = 'SIM' WHERE IDUSUARIO = 32",
         "as permissões da empresa 2 só são alteradas por quem pode alterar usuários nela"},
        // his own company's users and rights he reaches; the master reaches everyone
        {"Cadastro TFrmUsuarios Editar", 31, 1, "UPDATE CAD_USUARIO SET SENHA = 'y', ATIVO = 'SIM' WHERE CODIGO IN (33, 34)", ""},
        {"AlteracaoPermissoes", 31, 1, "UPDATE PERMISSAO_USUARIO SET PERMISSAO_VISUALIZAR = 'SIM' WHERE IDUSUARIO = 33", ""},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.escrita);
        // The mark carries the user and company of the case, and no row. Until the block below
        // sets it, the session variable CARAVO_USUARIO names nobody on this connection, and the
        // cases with user -1 depend on that.
        const TMarcaAto ato(Con(), QString::fromLatin1(c.ato), c.usuario, c.empresa);
        ConferirRecusa(Recusa(Con(), QString::fromUtf8(c.escrita)), c.recusa);
    }
    {
        // the session the master logged into (its online mark) reaches everyone
        Con().DefinirVariavelSessao(QStringLiteral("CARAVO_USUARIO"), QStringLiteral("-1"));
        // The same two changes that were refused above with the mark alone now pass, one on the
        // user of company 2 and one on that user's rights. The only thing that differs is the
        // session variable set just before the loop.
        for (const auto& [ato, empresa, escrita] :
             {std::tuple{"Cadastro TFrmUsuarios Editar", 1, "UPDATE CAD_USUARIO SET SENHA = 'z' WHERE CODIGO = 32"},
              std::tuple{"AlteracaoPermissoes", 2, "UPDATE PERMISSAO_USUARIO SET PERMISSAO_EDITAR = 'SIM' WHERE IDUSUARIO = 32"}}) {
            SCOPED_TRACE(escrita);
            const TMarcaAto marca(Con(), QString::fromLatin1(ato), -1, empresa);
            ConferirRecusa(Recusa(Con(), QString::fromLatin1(escrita)), "");
        }
        // Clears the variable on the shared connection. Left at -1, it would lift the company
        // limit on users for the tests that come after.
        Con().DefinirVariavelSessao(QStringLiteral("CARAVO_USUARIO"), QString());
    }
    // The password is the 'z' of the master's session and not the 'x' or 'm' refused earlier, and
    // the company is still 2.
    EXPECT_EQ(ValorSql("SELECT TRIM(SENHA) || EMPRESA_CADASTRO FROM CAD_USUARIO WHERE CODIGO = 32").toString(), "z2");
    EXPECT_EQ(ValorSql("SELECT COUNT(*) FROM CAD_USUARIO WHERE CODIGO = 35").toInt(), 0);
    // One row, the viewing right given at the start. The refused insert would have made it two.
    EXPECT_EQ(ValorSql("SELECT COUNT(*) FROM PERMISSAO_USUARIO WHERE IDUSUARIO = 31 AND IDEMPRESA = 2").toInt(), 1);
    EXPECT_EQ(ValorSql("SELECT PERMISSAO_VISUALIZAR FROM PERMISSAO_USUARIO WHERE IDUSUARIO = 32").toString().trimmed(), "SIM");
    EXPECT_EQ(ValorSql("SELECT TRIM(SENHA) FROM CAD_USUARIO WHERE CODIGO = 34").toString(), "y");
}

TEST_F(AtoTabelasTest, UmaSessaoDoLoginDaLojaNaoDesligaAGuarda)
{
    // a connection attached as the program attaches (the shop's login, no role) that sets the
    // set-up's and the census's marks itself is held like any other
    const TGanchosConexao doTeste = GanchosConexao();
    DefinirGanchosConexao({});
    struct Devolver {
        TGanchosConexao g;
        ~Devolver() { DefinirGanchosConexao(g); }
    } devolver{doTeste};
    const std::unique_ptr<TCrvConexao> loja = Banco().NovaConexao();
    // The hooks are needed empty just while the connection above is opened. They are put back at
    // once, so that connections opened from here on are the tests' own kind again; the Devolver
    // object covers the case in which opening throws.
    DefinirGanchosConexao(doTeste);
    const QString total = QStringLiteral("UPDATE VENDAS SET TOTAL_NF = 1 WHERE CODIGO = 902");
    // The flag is set for the whole session, so it is in force for each of the attempts that
    // follow on this connection.
    loja->ExecSQL(QStringLiteral("EXECUTE BLOCK AS DECLARE X INTEGER; BEGIN "
                                 "X = RDB$SET_CONTEXT('USER_SESSION', 'CARAVO_CENSO', '1'); END"));
    {
        // The set-up mark is a variable of the transaction and vanishes with it. The transaction
        // is therefore opened by hand, so that the mark and the update share it; with one
        // transaction per statement the mark would be gone before the update and the refusal would
        // prove nothing.
        loja->StartTransaction();
        loja->ExecSQL(QStringLiteral("EXECUTE BLOCK AS DECLARE X INTEGER; BEGIN "
                                     "X = RDB$SET_CONTEXT('USER_TRANSACTION', 'CARAVO_PREPARO', '1'); END"));
        const QString m = Recusa(*loja, total);
        EXPECT_TRUE(m.startsWith(QStringLiteral("Gravação em VENDAS recusada"))) << m.toStdString();
        loja->Rollback();
    }
    {
        // under a reprint's mark naming sale 901 the census's variable records nothing and lets nothing by
        const TMarcaAto ato(*loja, QStringLiteral("ImpressaoDANFCe"), 1, 1, 901);
        // The refusals are the usual ones, first for the row and then for the table. Had the
        // session's census flag been honoured, both writes would have passed and been recorded
        // instead.
        ConferirRecusa(Recusa(*loja, total), "a operação ImpressaoDANFCe só grava em VENDAS o registro 901, não o 902");
        ConferirRecusa(Recusa(*loja, "UPDATE CONFIG_EMPRESAS SET NFCE_SEQUENCIA = 5 WHERE EMPRESA = 1"),
                       "a operação ImpressaoDANFCe não altera registros de CONFIG_EMPRESAS");
    }
    loja->Close();
    EXPECT_EQ(ValorSql("SELECT TOTAL_NF FROM VENDAS WHERE CODIGO = 902").toInt(), 120);
    EXPECT_EQ(ValorSql("SELECT NFCE_SEQUENCIA FROM CONFIG_EMPRESAS WHERE EMPRESA = 1").toInt(), 77);
    // ATO_CENSO is the table where a census keeps its lines in the database. No line for this act
    // and table shows that the write was refused without being recorded.
    EXPECT_EQ(ValorSql("SELECT COUNT(*) FROM ATO_CENSO WHERE ATO = 'ImpressaoDANFCe' AND TABELA = 'CONFIG_EMPRESAS'").toInt(), 0);

    // the same set-up mark on a test's connection (attached with the role its database grants) passes
    ExecComoDono("UPDATE VENDAS SET TOTAL_NF = 1 WHERE CODIGO = 902");
    // The counterpart of the refusals above: on the test's own connection the owner's write does
    // go through, which shows that the statement itself is valid and that the connection makes the
    // difference. The total goes back to 120 right after.
    EXPECT_EQ(ValorSql("SELECT TOTAL_NF FROM VENDAS WHERE CODIGO = 902").toInt(), 1);
    ExecComoDono("UPDATE VENDAS SET TOTAL_NF = 120 WHERE CODIGO = 902");
}

// Closes the loop between the list and what the program really does. Each line recorded from a
// full run of the tests must be covered by the declared list, with its columns and its row when
// the list restricts them. A road that writes a new table or column is found here when the census
// is recorded again, before the database refuses it in use.
TEST_F(AtoTabelasTest, OCensoDaSuiteDeTestesCabeNaLista)
{
    // docs/censo-atos.txt: what the whole test suite wrote, recorded by scripts/censo-atos
    QFile f(QStringLiteral(CARAVO_SOURCE_DIR "/docs/censo-atos.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
    const QSet<QString> lista = ListaDeclarada();
    // "ATO;TABELA;OPERACAO;COLUNA": a column changed (or "(outra linha)": a row other than the one
    // the mark named) where the act's line holds it to some columns or to its row
    QHash<QString, TTabelaDoAto> restritas;
    // Keeps the whole declared line under its key, because the set of keys does not carry the
    // restrictions. Looking up a key that is absent would give a default line with no
    // restrictions, so the check against the set has to come first.
    for (const TTabelaDoAto& t : TabelasDosAtos())
        restritas.insert(Linha(t.Ato, t.Tabela, QLatin1Char(t.Operacao)), t);
    QStringList faltam;
    int linhas = 0;
    for (const QString& l : QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
        const QString linha = l.trimmed();
        // Lines starting with # are remarks in the file and are skipped before the count, so a
        // file holding nothing but remarks still fails the check for at least one line.
        if (linha.startsWith(u'#'))
            continue;
        ++linhas;
        // The first three fields are the key and whatever follows is the column.
        // "ImpressaoDANFCe;VENDAS;U;TOTAL_NF" gives the key "ImpressaoDANFCe;VENDAS;U" and the
        // column TOTAL_NF; a line of three fields gives an empty column and is checked by its key
        // alone.
        const QString tabela = linha.section(u';', 0, 2);
        const QString coluna = linha.section(u';', 3);
        // Three ways of falling outside the list. The key may be missing. The line may say "(outra
        // linha)" where the act is held to the row its mark names. Or it may give a column where
        // the act is held to some columns and that one is not among them. A line with no column
        // restriction accepts any column, and one not held to its row accepts another row.
        if (!lista.contains(tabela))
            faltam << linha;
        else if (coluna == QLatin1String("(outra linha)") ? restritas.value(tabela).SoALinhaDaMarca
                                                            : !coluna.isEmpty() && !restritas.value(tabela).Colunas.isEmpty() &&
                                                                  !restritas.value(tabela).Colunas.contains(coluna))
            faltam << linha;
    }
    EXPECT_GT(linhas, 0);
    // The failure prints every line not covered. The remedy is either to declare the write in the
    // list or, if the census is out of date, to record it again.
    EXPECT_TRUE(faltam.isEmpty()) << "fora da lista (scripts/censo-atos falta):\n" << faltam.join(u'\n').toStdString();
}

} // namespace
