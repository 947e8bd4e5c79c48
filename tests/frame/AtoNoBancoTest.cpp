// The database refuses writes to its guarded tables made outside an act, and rows of another
// company than the act's; acts nest; the mark outlives a reconnection only while its act lives.

#include <QDirIterator>
#include <QFile>
#include <memory>
#include <stdexcept>
#include <vector>
#include <gtest/gtest.h>

#include "CatalogoAtos.h"
#include "Classe.Sistema.h"
#include "Classe.Usuario.h"
#include "DialogService.h"
#include "MarcaAto.h"
#include "uBaseDados.h"
#include "support/DialogAnswerer.h"
#include "support/TempDatabase.h"
#include "support/TestEnv.h"

namespace {

using caravo::test::ExecComoDono;
using caravo::test::TesteComBaseDados;
using caravo::test::ValorSql;

// Writes through this connection are subject to the guards. The preparation of rows goes through
// ExecComoDono instead, which gets past them.
TCrvConexao& Con() { return BaseDados->DBConexao; }

// Turns a refusal into its text so tests can look at the wording; an empty result means the write
// was accepted. Exceptions other than EDatabaseError pass through and fail the test.
QString Recusa(const std::function<void()>& f)
{
    try {
        f();
    } catch (const EDatabaseError& e) {
        return e.Mensagem();
    }
    return {};
}

class AtoNoBancoTest : public TesteComBaseDados
{
protected:
    // Runs once for the suite, so the tests share these rows and what one changes the next one
    // sees. The base set-up goes first because it provides the database the rows go into.
    static void SetUpTestSuite()
    {
        TesteComBaseDados::SetUpTestSuite();
        // Written as an update-or-insert, so it works whether or not the company already has a
        // row.
        ExecComoDono("UPDATE OR INSERT INTO CONFIG_EMPRESAS (EMPRESA, RAZAO_SOCIAL, NFCE_SEQUENCIA) VALUES (1, 'Loja 1', 10) MATCHING (EMPRESA)");
        ExecComoDono("UPDATE OR INSERT INTO CONFIG_EMPRESAS (EMPRESA, RAZAO_SOCIAL, NFCE_SEQUENCIA) VALUES (2, 'Loja 2', 20) MATCHING (EMPRESA)");
        ExecComoDono("INSERT INTO COFRE (ID_EMPRESA, STATUS, SALDO_INICIAL) VALUES (1, 'ABERTO', 100)");
        ExecComoDono("INSERT INTO COFRE (ID_EMPRESA, STATUS, SALDO_INICIAL) VALUES (2, 'ABERTO', 200)");
        ExecComoDono("INSERT INTO CAD_PRODUTOS (CODIGO, EMPRESA, REFERENCIA, DESCRICAO, PRC_VENDA, ESTOQUESALDO) "
                     "VALUES (1, 1, 'R1', 'Produto', 10, 5)");
    }
};

// Starts with no act, goes on to one bound to company 1, nests one bound to no company, and ends
// with no act again. The balances at the end show which writes got through.
TEST_F(AtoNoBancoTest, ForaDeUmAtoOuEmOutraEmpresaNadaSeGrava)
{
    const auto saldo = [](int empresa) {
        return ValorSql("SELECT SALDO_INICIAL FROM COFRE WHERE ID_EMPRESA = :E", {{"E", empresa}}).toDouble();
    };
    struct Caso
    {
        const char* escrita;
        const char* tabela;
    };
    const Caso casos[] = {
        {"UPDATE COFRE SET SALDO_INICIAL = SALDO_INICIAL + 1 WHERE ID_EMPRESA = 1", "COFRE"},
        {"UPDATE CONFIG_EMPRESAS SET NFCE_SEQUENCIA = 5 WHERE EMPRESA = 1", "CONFIG_EMPRESAS"},
        {"UPDATE CAD_USUARIO SET ATIVO = 'NAO' WHERE CODIGO = 1", "CAD_USUARIO"},
        {"UPDATE CAD_PRODUTOS SET ESTOQUESALDO = 50 WHERE CODIGO = 1", "CAD_PRODUTOS"},
        {"DELETE FROM COFRE WHERE ID_EMPRESA = 1", "COFRE"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.escrita);
        // No act is open on the connection, so each statement must be refused with a message that
        // names its table.
        const QString m = Recusa([&] { Con().ExecSQL(QString::fromLatin1(c.escrita)); });
        EXPECT_TRUE(m.startsWith(QStringLiteral("Gravação em %1 recusada").arg(QLatin1String(c.tabela)))) << m.toStdString();
    }
    // A refusal has to leave the data alone too: the values are still those the suite set up.
    EXPECT_EQ(saldo(1), 100);
    EXPECT_EQ(ValorSql("SELECT NFCE_SEQUENCIA FROM CONFIG_EMPRESAS WHERE EMPRESA = 1").toInt(), 10);
    EXPECT_EQ(ValorSql("SELECT ESTOQUESALDO FROM CAD_PRODUTOS WHERE CODIGO = 1").toDouble(), 5);
    // a product's columns no document or the counter reads are the register's own
    EXPECT_NO_THROW(Con().ExecSQL("UPDATE CAD_PRODUTOS SET LOCAL_ESTOQUE = 'Prateleira 2' WHERE CODIGO = 1"));

    {
        // The last argument is the company the act may write to. The mark lasts as long as this
        // object, so the end of the block ends the act.
        const TMarcaAto ato(Con(), QStringLiteral("FechamentoCofre"), 1, 1);
        EXPECT_EQ(AtoEmCurso(Con()), QStringLiteral("FechamentoCofre"));
        EXPECT_NO_THROW(Con().ExecSQL("UPDATE COFRE SET SALDO_INICIAL = SALDO_INICIAL - 30 WHERE ID_EMPRESA = 1"));
        // company 1's act on company 2's safe, and a row moved into company 2
        const QString outra = Recusa([] { Con().ExecSQL("UPDATE COFRE SET SALDO_INICIAL = SALDO_INICIAL - 30 WHERE ID_EMPRESA = 2"); });
        EXPECT_TRUE(outra.contains(QStringLiteral("é da empresa 1 e o registro é da empresa 2"))) << outra.toStdString();
        // The row belongs to company 1 before the update and to company 2 after it, so checking
        // the old company alone would let it through.
        EXPECT_FALSE(Recusa([] { Con().ExecSQL("UPDATE COFRE SET ID_EMPRESA = 2 WHERE ID_EMPRESA = 1"); }).isEmpty());
        EXPECT_FALSE(Recusa([] { Con().ExecSQL("INSERT INTO COFRE (ID_EMPRESA, STATUS, SALDO_INICIAL) VALUES (2, 'X', 1)"); }).isEmpty());
        {
            // an act inside another gives the outer one back when it ends
            const TMarcaAto interno(Con(), QStringLiteral("AtualizacaoBanco"), 1, std::nullopt);
            // The inner act names no company, which lifts the company check. Assigning the balance
            // to itself triggers the guard without changing the amount.
            EXPECT_NO_THROW(Con().ExecSQL("UPDATE COFRE SET SALDO_INICIAL = SALDO_INICIAL WHERE ID_EMPRESA = 2"));
        }
        EXPECT_EQ(AtoEmCurso(Con()), QStringLiteral("FechamentoCofre"));
        // The same write that passed a moment ago is refused again, so the outer act comes back
        // with its company and not just its name.
        EXPECT_FALSE(Recusa([] { Con().ExecSQL("UPDATE COFRE SET SALDO_INICIAL = SALDO_INICIAL WHERE ID_EMPRESA = 2"); }).isEmpty());
    }
    EXPECT_TRUE(AtoEmCurso(Con()).isEmpty());
    EXPECT_FALSE(Recusa([] { Con().ExecSQL("UPDATE COFRE SET SALDO_INICIAL = SALDO_INICIAL WHERE ID_EMPRESA = 1"); }).isEmpty());
    // 100 minus the single accepted withdrawal of 30. Company 2 keeps its 200 because the one
    // write it accepted changed nothing.
    EXPECT_EQ(saldo(1), 70);
    EXPECT_EQ(saldo(2), 200);
}

// The product belongs to company 2. It is attacked first without an act, then under an act of
// company 1, and finally changed and deleted under acts of its own company.
TEST_F(AtoNoBancoTest, UmProdutoSoNasceMudaOQueOsDocumentosLeemEMorreNumAtoDaSuaEmpresa)
{
    ExecComoDono("INSERT INTO CAD_PRODUTOS (CODIGO, EMPRESA, REFERENCIA, DESCRICAO, UNIDADE, ESTOQUESALDO, ALIQ_ICMS, "
                 "ID_CST_ICMS, ID_NCM) VALUES (2, 2, 'R2', 'Racao', 'UN', 70, 18, 0, '23091000')");
    const auto linha = [] {
        // In SQL, joining text with a null gives null. The two columns the insert leaves unset
        // therefore need COALESCE, or the whole line would be null and the comparison below would
        // prove nothing.
        return ValorSql("SELECT EMPRESA || '|' || DESCRICAO || '|' || UNIDADE || '|' || ESTOQUESALDO || '|' || ALIQ_ICMS || '|' || "
                        "ID_CST_ICMS || '|' || ID_NCM || '|' || COALESCE(CODIGO_BARRA, '-') || '|' || COALESCE(CFOP_DENTRO_ESTADO, 0) "
                        "FROM CAD_PRODUTOS WHERE CODIGO = 2").toString();
    };
    const QString antes = linha();
    // outside any act: a new product, a deletion and every column the NFC-e, the NF-e or the counter reads
    const char* foraDoAto[] = {
        "INSERT INTO CAD_PRODUTOS (CODIGO, EMPRESA, REFERENCIA, DESCRICAO) VALUES (3, 2, 'R3', 'Novo')",
        "DELETE FROM CAD_PRODUTOS WHERE CODIGO = 2",
        "UPDATE CAD_PRODUTOS SET ALIQ_ICMS = 0 WHERE CODIGO = 2",
        "UPDATE CAD_PRODUTOS SET ID_CST_ICMS = 40 WHERE CODIGO = 2",
        "UPDATE CAD_PRODUTOS SET ID_NCM = '00000000' WHERE CODIGO = 2",
        "UPDATE CAD_PRODUTOS SET DESCRICAO = 'Outra' WHERE CODIGO = 2",
        "UPDATE CAD_PRODUTOS SET UNIDADE = 'KG' WHERE CODIGO = 2",
        "UPDATE CAD_PRODUTOS SET CODIGO_BARRA = '7890000000000' WHERE CODIGO = 2",
        "UPDATE CAD_PRODUTOS SET CFOP_DENTRO_ESTADO = 5102 WHERE CODIGO = 2",
    };
    for (const char* escrita : foraDoAto) {
        SCOPED_TRACE(escrita);
        const QString m = Recusa([&] { Con().ExecSQL(QString::fromLatin1(escrita)); });
        EXPECT_TRUE(m.startsWith(QStringLiteral("Gravação em CAD_PRODUTOS recusada"))) << m.toStdString();
    }
    {
        // company 1's deletion of company 2's product with its 70 units
        const TMarcaAto ato(Con(), QStringLiteral("Cadastro TFrmProdutos Excluir"), 1, 1);
        // A deletion has no new row, so the company has to be taken from the row about to go.
        const QString m = Recusa([] { Con().ExecSQL("DELETE FROM CAD_PRODUTOS WHERE CODIGO = 2"); });
        EXPECT_TRUE(m.contains(QStringLiteral("é da empresa 1 e o registro é da empresa 2"))) << m.toStdString();
        // An insertion has no old row, so here the company comes from the values being written.
        const QString novo = Recusa([] {
            Con().ExecSQL("INSERT INTO CAD_PRODUTOS (CODIGO, EMPRESA, REFERENCIA, DESCRICAO) VALUES (3, 2, 'R3', 'Novo')");
        });
        EXPECT_FALSE(novo.isEmpty());
    }
    // Covers both rounds at once: the refusals without an act and those under the wrong company.
    EXPECT_EQ(linha(), antes);
    EXPECT_EQ(ValorSql("SELECT COUNT(*) FROM CAD_PRODUTOS WHERE CODIGO = 3").toInt(), 0);
    {
        // the register's own acts in the product's company
        const TMarcaAto ato(Con(), QStringLiteral("Cadastro TFrmProdutos Editar"), 1, 2);
        EXPECT_NO_THROW(Con().ExecSQL("UPDATE CAD_PRODUTOS SET ALIQ_ICMS = 12 WHERE CODIGO = 2"));
    }
    {
        const TMarcaAto ato(Con(), QStringLiteral("Cadastro TFrmProdutos Excluir"), 1, 2);
        // The same statement was refused twice above; only the act's company differs from the last
        // attempt.
        EXPECT_NO_THROW(Con().ExecSQL("DELETE FROM CAD_PRODUTOS WHERE CODIGO = 2"));
    }
    EXPECT_EQ(ValorSql("SELECT COUNT(*) FROM CAD_PRODUTOS WHERE CODIGO = 2").toInt(), 0);
}

TEST_F(AtoNoBancoTest, OMarcadoPorUmaTransacaoExplicitaEPorUmaReaberturaSoEnquantoOAtoDura)
{
    {
        const TMarcaAto ato(Con(), QStringLiteral("FechamentoCofre"), 1, 1);
        // The mark has to hold inside a transaction the caller opens, and the commit must not take
        // it away, since the act is still going on.
        Con().StartTransaction();
        Con().ExecSQL("UPDATE COFRE SET SALDO_INICIAL = SALDO_INICIAL + 1 WHERE ID_EMPRESA = 1");
        Con().Commit();
        // the connection dropped and reopened in the act keeps the act's mark
        Con().Close();
        // A new connection starts with empty session variables, so the living act has to be marked
        // again on it for the next write to pass.
        Con().Open();
        // Takes back the unit added above, leaving the balance as it was for the other tests.
        EXPECT_NO_THROW(Con().ExecSQL("UPDATE COFRE SET SALDO_INICIAL = SALDO_INICIAL - 1 WHERE ID_EMPRESA = 1"));
    }
    // The same close and reopen after the act has ended must not bring its mark back.
    Con().Close();
    Con().Open();
    EXPECT_FALSE(Recusa([] { Con().ExecSQL("UPDATE COFRE SET SALDO_INICIAL = SALDO_INICIAL WHERE ID_EMPRESA = 1"); }).isEmpty());
}

// An act that needs no right still requires an active user, and a refused start must leave the
// connection unmarked.
TEST_F(AtoNoBancoTest, OAtoLeOUsuarioEODireitoAntesDeMarcar)
{
    caravo::test::DialogAnswerer respostas;
    Usuario->SetID(1);
    Usuario->SetLogado(true);
    Sistema->SetEmpresa(1);
    {
        const TAtoEmCurso ato = IniciarAtoSemDireito("VendaBalcao");
        // The returned object converts to false when the act was refused, so callers have to test
        // it before writing.
        ASSERT_TRUE(ato);
        EXPECT_EQ(AtoEmCurso(Con()), QStringLiteral("VendaBalcao"));
    }
    // Only the database row changes, while the logged-in user object stays as it was. The refusal
    // therefore shows that the state is read from the database at each start.
    ExecComoDono("UPDATE CAD_USUARIO SET ATIVO = 'NAO' WHERE CODIGO = 1");
    {
        const TAtoEmCurso ato = IniciarAtoSemDireito("VendaBalcao");
        EXPECT_FALSE(ato);
        EXPECT_TRUE(AtoEmCurso(Con()).isEmpty());
    }
    // The row is shared by the whole suite, so it has to be active again for what follows.
    ExecComoDono("UPDATE CAD_USUARIO SET ATIVO = 'SIM' WHERE CODIGO = 1");
    Usuario->SetID(0);
}

// The connection's mark as the database sees it, read by plain SQL on that very connection.
QVariant MarcaNaSessao()
{
    // RDB$GET_CONTEXT gives null for a variable that is not set, and that is how the tests
    // recognise a connection with no mark.
    return ValorSql("SELECT RDB$GET_CONTEXT('USER_SESSION', 'CARAVO_ATO') FROM RDB$DATABASE");
}

TEST_F(AtoNoBancoTest, CadaMarcaRetiraASiMesmaEmQualquerOrdem)
{
    // marks begun in the order given, ended in the order given: while any lives the session
    // shows the newest still alive, and none is left once all ended
    struct Caso
    {
        // Positions in nomes, in the order in which the marks are ended.
        std::vector<int> fim;
    };
    // The first order is plain nesting. The others end an older mark while a newer one lives,
    // which a simple save-and-restore of the previous value would get wrong.
    const Caso casos[] = {{{2, 1, 0}}, {{0, 1, 2}}, {{1, 0, 2}}, {{0, 2, 1}}};
    const QString nomes[] = {QStringLiteral("RetiradaCaixa"), QStringLiteral("ConferenciaCaixaCofre"),
                             QStringLiteral("ReforcoCaixa")};
    for (const Caso& c : casos) {
        SCOPED_TRACE(testing::PrintToString(c.fim));
        // Held by pointers so that each mark can be ended at will; local variables could end only
        // in reverse order.
        std::vector<std::unique_ptr<TMarcaAto>> marcas;
        for (const QString& n : nomes)
            marcas.push_back(std::make_unique<TMarcaAto>(Con(), n, 1, 1));
        for (int i : c.fim) {
            marcas[i].reset();
            QString esperado;
            // Searches from the newest down for a mark still alive. With the order 0, 2, 1 the
            // session shows ReforcoCaixa, then ConferenciaCaixaCofre, then nothing.
            for (int j = 2; j >= 0 && esperado.isEmpty(); --j)
                if (marcas[j])
                    esperado = nomes[j];
            EXPECT_EQ(MarcaNaSessao().toString(), esperado) << "after " << i;
            EXPECT_EQ(AtoEmCurso(Con()), esperado);
        }
        EXPECT_TRUE(MarcaNaSessao().isNull());
        EXPECT_FALSE(Recusa([] { Con().ExecSQL("UPDATE COFRE SET SALDO_INICIAL = SALDO_INICIAL WHERE ID_EMPRESA = 1"); }).isEmpty());
    }
}

TEST_F(AtoNoBancoTest, UmaExcecaoDentroDeQualquerAtoNaoDeixaMarca)
{
    caravo::test::DialogAnswerer respostas;
    // A master user, so that no act of the catalogue is turned down for lack of a right.
    Usuario->SetMaster(true);
    Usuario->SetLogado(true);
    Sistema->SetEmpresa(1);
    const auto lancar = [](const std::function<TAtoEmCurso()>& iniciar, const QString& nome) {
        SCOPED_TRACE(nome.toStdString());
        try {
            const TAtoEmCurso ato = iniciar();
            // A failed assertion leaves only this lambda, so the remaining acts of the catalogue
            // are still tried.
            ASSERT_TRUE(ato);
            EXPECT_EQ(MarcaNaSessao().toString(), nome);
            // a write that fails inside the act, then the act's own way out
            EXPECT_FALSE(Recusa([] { Con().ExecSQL("UPDATE COFRE SET SALDO_INICIAL = SALDO_INICIAL WHERE ID_EMPRESA = 2"); }).isEmpty());
            // Leaves the block by an exception, so the mark can be removed only by the destructor
            // of ato during unwinding.
            throw std::runtime_error("dentro do ato");
        } catch (const std::runtime_error&) {
        }
        EXPECT_TRUE(MarcaNaSessao().isNull());
    };
    // Both catalogues are walked in full, so an act added to either one is covered here without a
    // change to the test.
    for (const TAtoCatalogo& a : CatalogoAtos())
        lancar([&] { return IniciarAto(a.Ato, 1); }, NomeDoAto(a.Ato));
    for (const TAtoSemDireito& a : CatalogoAtosSemDireito())
        lancar([&] { return IniciarAtoSemDireito(a.Nome, 1); }, QString::fromLatin1(a.Nome));
    // The user object is global, so the master flag must not stay on for other tests.
    Usuario->SetMaster(false);
}

// A question inside an act is a programming error: the message routines refuse it before anyone
// is asked, whatever act it is; a plain message still passes, and once the act ends the question
// is asked again.
TEST_F(AtoNoBancoTest, UmaPerguntaDentroDeUmAtoERecusada)
{
    caravo::test::DialogAnswerer respostas;
    const QList<std::function<void()>> perguntas = {
        [] { TDialogService::Perguntar(QStringLiteral("Caixa"), QStringLiteral("Tem certeza?")); },
        [] {
            QString valor;
            TDialogService::EntradaTexto(QStringLiteral("Caixa"), QStringLiteral("Valor"), valor);
        },
    };
    for (const auto& perguntar : perguntas) {
        // Each kind of question starts from a count of zero, which the two exact counts below rely
        // on.
        respostas.Limpar();
        {
            const TMarcaAto ato(Con(), QStringLiteral("AberturaCaixa"), 1, 1);
            EXPECT_THROW(perguntar(), EPerguntaNoAto);
            caravo::test::PerguntaNoAtoEsperada();
            TDialogo aviso;
            aviso.Texto = QStringLiteral("Caixa aberto.");
            EXPECT_NO_THROW(TDialogService::CaixaMensagem(aviso));
        }
        EXPECT_EQ(respostas.Quantidade(), 1); // the message, never the question
        EXPECT_NO_THROW(perguntar());
        // The question refused inside the act now reaches the answerer, so the refusal was tied to
        // the act and not to the question.
        EXPECT_EQ(respostas.Quantidade(), 2);
    }
    // The count of open acts that the dialogs consult must be back at zero, or later questions
    // would be refused with no act running.
    EXPECT_EQ(TDialogService::AtosEmCurso(), 0);
}

TEST_F(AtoNoBancoTest, NadaEmSrcMarcaUmaTransacaoComoPreparo)
{
    // the set-up mark passes every guard: only tests may set it
    QStringList achados;
    QDirIterator it(QStringLiteral(CARAVO_SOURCE_DIR "/src"), {"*.cpp", "*.h", "*.sql"}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        // A file that cannot be opened stops the test, because skipping it would let its content
        // go unchecked.
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // A plain search of the whole text: a mention in a comment or in an SQL script counts as
        // much as one in code.
        if (f.readAll().contains("CARAVO_PREPARO"))
            achados << f.fileName();
    }
    EXPECT_TRUE(achados.isEmpty()) << achados.join(", ").toStdString();
}

} // namespace
