/*
 * Exercises two administration screens on one seeded database: the user log, with its date filter
 * and purge, and the list of users on line. Users and rights are inserted once for the suite,
 * while the log is emptied and refilled before each test. ANA's three entries are dated so that
 * the default range shows two of them and a wider range shows three. The purge is tried under two
 * users' rights, and the on-line list is fed by extra connections that stand for other terminals.
 */
#include "support/TempDatabase.h"
#include "AdministracaoFixture.h"

#include <QDate>
#include <QDateEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>

#include "support/DialogAnswerer.h"
#include "uUsuarioLog.h"
#include "uUsuariosOnLine.h"

using caravo::test::DialogAnswerer;

namespace {

class UsuarioLog : public caravo::test::TesteAdministracao
{
protected:
    static void SetUpTestSuite()
    {
        TesteAdministracao::SetUpTestSuite();
        // Codes are given explicitly because the tests refer to these users by number: 1 MARIA, 2
        // ZECA, 3 ANA.
        caravo::test::ExecComoDono(Con(), "INSERT INTO CAD_USUARIO (CODIGO, NOME, USERNAME, ONLINE, ATIVO) VALUES (1, 'MARIA', 'MARIA', 'SIM', 'SIM')");
        caravo::test::ExecComoDono(Con(), "INSERT INTO CAD_USUARIO (CODIGO, NOME, USERNAME, ONLINE, ATIVO) VALUES (2, 'ZECA', 'ZECA', 'NAO', 'SIM')");
        caravo::test::ExecComoDono(Con(), "INSERT INTO CAD_USUARIO (CODIGO, NOME, USERNAME, ONLINE, ATIVO) VALUES (3, 'ANA', 'ANA', 'SIM', 'SIM')");
        // The rights rows below name this screen as IDFORMULARIO 1, so it has to be the row that
        // receives key 1.
        caravo::test::ExecComoDono(Con(), "INSERT INTO FORMULARIO (NOME_FORMULARIO, TITULO_FORMULARIO) VALUES ('TFrmUsuarioLog', 'Log dos Usuários')");
        // ZECA may do everything here except delete, which is what the refused purge relies on.
        caravo::test::ExecComoDono(Con(), "INSERT INTO PERMISSAO_USUARIO (IDFORMULARIO, IDUSUARIO, IDEMPRESA, PERMISSAO_INCLUIR, PERMISSAO_EXCLUIR, "
                      "PERMISSAO_EDITAR, PERMISSAO_VISUALIZAR) VALUES (1, 2, 1, 'SIM', 'NAO', 'SIM', 'SIM')");
        // a user's rights in a company are its rows: Maria's
        caravo::test::ExecComoDono(Con(), "INSERT INTO PERMISSAO_USUARIO (IDFORMULARIO, IDUSUARIO, IDEMPRESA, PERMISSAO_INCLUIR, PERMISSAO_EXCLUIR, "
                      "PERMISSAO_EDITAR, PERMISSAO_VISUALIZAR) VALUES (1, 1, 1, 'SIM', 'SIM', 'SIM', 'SIM')");
        TelaDaMaria("TFrmUsuariosOnLine", "Usuários On-Line");
    }
    void SetUp() override
    {
        TesteAdministracao::SetUp();
        caravo::test::ExecComoDono("DELETE FROM USUARIOLOG"); // the log is append-only: a set-up clears it
        const QDate hoje = QDate::currentDate();
        // ANA: two entries this month, one long ago.
        Entrada(3, hoje, "Abriu clientes");
        Entrada(3, QDate(hoje.year(), hoje.month(), 1), "Abriu produtos");
        // One year back lies outside the default range, which starts on the first of this month,
        // but inside the two-year range a test sets later.
        Entrada(3, hoje.addYears(-1), "Antiga");
    }
    void TearDown() override
    {
        delete form.data();
        // Null when the test has already closed this window and its deletion has run, so the
        // delete then does nothing.
        delete online.data();
        TesteAdministracao::TearDown();
    }
    static void Entrada(int usuario, const QDate& data, const char* acao)
    {
        Con().ExecSQL("INSERT INTO USUARIOLOG (ID_USUARIO, DATA, HORAS, MODULO, ACAO) VALUES (:U, :D, '10:00', 'Teste', :A)",
                      {{"U", usuario}, {"D", data}, {"A", QString::fromUtf8(acao)}});
    }
    // Leaves the user cursor on ANA, whose entries the tests count. The ASSERT returns from this
    // helper only, so the calling test would carry on after a failure.
    void Abrir()
    {
        form = new TFrmUsuarioLog;
        form->show();
        ASSERT_TRUE(form->QryUsuario->Locate("USERNAME", {"ANA"}));
    }
    // Counts the user's rows whatever their date, unlike the screen's query, which is bound to the
    // chosen range.
    static int LogsDe(int usuario) { return Contar("SELECT COUNT(*) FROM USUARIOLOG WHERE ID_USUARIO = :U", {{"U", usuario}}); }

    QPointer<TFrmUsuarioLog> form;
    QPointer<TFrmUsuariosOnLine> online;
};

TEST_F(UsuarioLog, ListaPorUsuarioEDatasDaTela)
{
    DialogAnswerer r;
    Abrir();
    EXPECT_EQ(form->EditDataInicio->date(), QDate(QDate::currentDate().year(), QDate::currentDate().month(), 1));
    EXPECT_EQ(form->EditDataFim->date(), QDate::currentDate());
    EXPECT_EQ(form->QryUsuarioLog->RecordCount(), 2);
    EXPECT_FALSE(form->MemoAcao->toPlainText().isEmpty());
    EXPECT_EQ(form->GridLogs->model()->columnCount(), 3);
    EXPECT_EQ(form->GridUsuarios->model()->columnCount(), 1);

    // The dates typed count at the next "Atualizar".
    form->EditDataInicio->setDate(QDate::currentDate().addYears(-2));
    form->btnAtualizar->click();
    EXPECT_EQ(form->QryUsuarioLog->RecordCount(), 3);
    // The last row is the oldest entry, so the list runs from newest to oldest, and the memo
    // follows the cursor.
    form->QryUsuarioLog->Last();
    EXPECT_EQ(form->MemoAcao->toPlainText(), "Antiga");
    // Moving to another user reloads the log without a click on the button. ZECA has no entries,
    // and the memo must be emptied rather than keep "Antiga".
    ASSERT_TRUE(form->QryUsuario->Locate("USERNAME", {"ZECA"}));
    EXPECT_EQ(form->QryUsuarioLog->RecordCount(), 0);
    EXPECT_EQ(form->MemoAcao->toPlainText(), "");
}

TEST_F(UsuarioLog, LimparExigeODireitoDeExcluirEApagaSoOListado)
{
    DialogAnswerer r;
    Abrir();
    // Taken as a baseline, since Maria may already have entries of her own; the purge is checked
    // as this count plus one.
    const int logsMaria = LogsDe(1);

    // Without the delete right nothing is asked nor deleted.
    Permissoes(2);
    Tecla(form, Qt::Key_F12);
    EXPECT_EQ(r.Ultimo().Texto, "Você não tem permissão para excluir os LOGs!");
    EXPECT_EQ(LogsDe(3), 3);

    Permissoes(1);
    // The answer is set before the key press because the question comes up while the key is being
    // handled.
    r.Responder(false);
    Tecla(form, Qt::Key_F12);
    EXPECT_EQ(r.Ultimo().Titulo, "Logs");
    EXPECT_EQ(r.Ultimo().Cabecalho, "Excluir Histórico de Logs");
    EXPECT_EQ(r.Ultimo().Texto, "Deseja realmente limpar todos os LOGs do usuário\rANA?");
    EXPECT_EQ(LogsDe(3), 3);

    r.Responder(true);
    Tecla(form, Qt::Key_F12);
    EXPECT_TRUE(r.Ultimo().Texto.endsWith("Todos os LOGs foram excluidos"));
    EXPECT_EQ(LogsDe(3), 1); // the old entry was not listed
    // The list is empty although one row remains in the table: that row is dated before the range
    // shown.
    EXPECT_EQ(form->QryUsuarioLog->RecordCount(), 0);
    // The purge is itself in the log, under the user who did it.
    EXPECT_EQ(LogsDe(1), logsMaria + 1);
    // The logged text gives the number of rows removed, 2, and not the 3 that ANA had.
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM USUARIOLOG WHERE ID_USUARIO = 1 AND ACAO LIKE 'Excluiu 2 LOG(s) do usuário ANA%'"), 1);

    // An empty list still asks and reports.
    r.Responder(true);
    Tecla(form, Qt::Key_F12);
    EXPECT_TRUE(r.Ultimo().Texto.endsWith("Todos os LOGs foram excluidos"));
    EXPECT_EQ(LogsDe(3), 1);
}

// Users on line: MARIA here, ZECA on a second terminal; ANA's terminal died without logging
// out (its flag stays 'SIM', its attachment is gone) and is not listed.
TEST_F(UsuarioLog, OnLineListaSoQuemEstaConectadoEEnterFecha)
{
    DialogAnswerer r;
    // Marks a user as on line through the given connection. UsuarioOnline takes no connection, so
    // the global one is swapped for the call and then put back, and the current user returns to 1
    // for the rest of the test.
    auto entrarEm = [](TCrvConexao& c, int usuario) {
        TCrvConexao* global = ConexaoGlobal;
        ConexaoGlobal = &c;
        Usuario->SetID(usuario);
        Usuario->UsuarioOnline("SIM");
        ConexaoGlobal = global;
        Usuario->SetID(1);
    };
    TCrvConexao outro, caiu;
    for (TCrvConexao* c : {&outro, &caiu}) {
        c->Params.Database = ArquivoBanco();
        c->Open();
    }
    entrarEm(Con(), 1);
    entrarEm(outro, 2);
    entrarEm(caiu, 3);
    // Closed without writing 'NAO' first, which leaves ANA's flag set with no connection behind
    // it.
    caiu.Close();
    // a terminal whose connection was opened again (after a server restart) is still there
    outro.Close();
    outro.Open();
    // All three flags are 'SIM' at this point, so a list built from the flag alone would wrongly
    // include ANA.
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM CAD_USUARIO WHERE ONLINE = 'SIM' AND CODIGO IN (1, 2, 3)"), 3);

    online = new TFrmUsuariosOnLine;
    online->show();
    QStringList nomes;
    for (int i = 0; i < online->GridUsuarios->model()->rowCount(); ++i)
        nomes << online->GridUsuarios->model()->index(i, 0).data().toString();
    // Sorted so that the comparison doesn't depend on the order of the grid's rows.
    nomes.sort();
    EXPECT_EQ(nomes, (QStringList{"MARIA", "ZECA"}));
    EXPECT_EQ(online->GridUsuarios->model()->headerData(0, Qt::Horizontal).toString(), "Usuário");
    Tecla(online, Qt::Key_Return);
    // A deferred delete waits for the event loop, which the test isn't running; this call delivers
    // it at once, so the QPointer can be checked on the next line.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(online.isNull());
}

} // namespace
