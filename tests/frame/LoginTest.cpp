/*
 * Drives the login window and the action-authentication dialog through their real widgets, against
 * a Firebird database copied once for the suite. Suite set-up opens one shared connection and
 * inserts two companies and five users; before each test the global objects are rebuilt and
 * ConexaoGlobal is pointed at that connection. The tests type into the fields, confirm with a key
 * or by calling Confirmar, and then read LoginEfetuado, the global Usuario and Sistema, and the
 * dialogs caught by a DialogAnswerer. Rows outlive the test that wrote them, so a test that adds
 * permissions removes them again.
 */
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "support/TempDatabase.h"
#include "BancoCompleto.h"
#include "CaravoRoot.h"
#include "Classe.Criptografia.h"
#include "Classe.Sistema.h"
#include "Classe.Usuario.h"
#include "CrvQuery.h"
#include "FirebirdDatabase.h"
#include "support/DialogAnswerer.h"
#include "support/TestEnv.h"
#include "uLogin.h"
#include "uPrincipal.h"

using namespace caravo::test;

namespace {

// Owned here for the whole suite. ConexaoGlobal only borrows the raw pointer, so nothing may use
// it after TearDownTestSuite.
std::unique_ptr<TCrvConexao> g_conexao;

// Reads the password column straight from the table, so a test sees what the login wrote and not
// what the Usuario object holds. Callers pass codes 13 and 14, which the suite set-up inserted.
QString SenhaGuardada(int codigo)
{
    TCrvQuery q(g_conexao.get());
    q.SetSQL("SELECT SENHA FROM CAD_USUARIO WHERE CODIGO = :C");
    q.ParamByName("C").SetAsInteger(codigo);
    q.Open();
    return q.Fields(0).AsString();
}

// Fixture that shares one database between the tests and renews the global state around each of
// them.
class Login : public ::testing::Test
{
public:
    // The copy has to exist before the connection opens it, and the rows go in once, so every test
    // starts from whatever the tests before it left in the tables.
    static void SetUpTestSuite()
    {
        const QString arquivo = NovaPastaTemporaria(QStringLiteral("login")) + QStringLiteral("/caravo.fdb");
        CopiarBancoCompleto(arquivo);
        g_conexao = std::make_unique<TCrvConexao>();
        g_conexao->Params.Database = arquivo;
        g_conexao->Params.User_Name = QStringLiteral("SYSDBA");
        g_conexao->Open();
        auto& c = *g_conexao;
        caravo::test::ExecComoDono(c, "INSERT INTO CONFIG_EMPRESAS (EMPRESA, RAZAO_SOCIAL, END_CIDADE) VALUES (1, 'LOJA CENTRO', 'CAMPINAS')");
        caravo::test::ExecComoDono(c, "INSERT INTO CONFIG_EMPRESAS (EMPRESA, RAZAO_SOCIAL, END_CIDADE) VALUES (2, 'LOJA NORTE', 'SUMARE')");
        // The five users pair each password format with a state: hashed and active, hashed and
        // inactive, hashed with ATIVO null, old format and active, old format and inactive. Codes
        // 13 and 14 serve the conversion test.
        const struct { int codigo; const char* nome; QString senha; const char* ativo; } usuarios[] = {
            {10, "ANA", TCriptografia::HashSenha("SEGREDO"), "SIM"},
            {11, "BETO", TCriptografia::HashSenha("123"), "NAO"},
            {12, "CAIO", TCriptografia::HashSenha("ABC"), nullptr},
            {13, "DORA", TCriptografia::Criptografar("VELHA"), "SIM"},
            {14, "EVA", TCriptografia::Criptografar("ANTIGA"), "NAO"},
        };
        // :N is bound once and fills both NOME and USERNAME. A null `ativo` becomes an invalid
        // QVariant, which is how code 12 gets an ATIVO that is neither SIM nor NAO.
        for (const auto& u : usuarios)
            caravo::test::ExecComoDono(c, "INSERT INTO CAD_USUARIO (CODIGO, NOME, USERNAME, SENHA, ATIVO) VALUES (:C, :N, :N, :S, :A)",
                      {{"C", u.codigo}, {"N", QString::fromLatin1(u.nome)}, {"S", u.senha},
                       {"A", u.ativo ? QVariant(QString::fromLatin1(u.ativo)) : QVariant()}});
    }
    static void TearDownTestSuite() { g_conexao.reset(); }

protected:
    // Puts back what a test may have changed: the globals, the company in the INI and the login
    // flag. The database is left as it is.
    void SetUp() override
    {
        CriarObjetosGlobais();
        ConexaoGlobal = g_conexao.get();
        GarantirPastaCaravo(QStringLiteral("C:\\Caravo\\Binarios\\"));
        // A file left at this path by an earlier run must not take part in the master cases; a
        // missing file is no error here.
        QFile::remove(ArquivoSenhaMaster());
        // Company 1 is the one TabelaDeEntradas expects in Sistema. Other tests write 7 and 2 to
        // this key, so it is set again each time.
        InfFile->GravarItemINI("PARAMETROS", "Empresa", 1);
        LoginEfetuado = false;
    }
    void TearDown() override { CriarObjetosGlobais(); }

    // Uses show() and not exec(), so control returns to the test, which types, confirms and
    // inspects the window itself. The caller owns the window and ends it by dropping the pointer.
    std::unique_ptr<TFrmAcesso> Abrir()
    {
        auto l = std::make_unique<TFrmAcesso>();
        l->show();
        return l;
    }
};

} // namespace

// One row per kind of entry, run through the whole path from keystroke to result. A wrong password
// and an unknown name give the same message, while an inactive user with the right password gets
// one of its own.
TEST_F(Login, TabelaDeEntradas)
{
    struct Caso
    {
        const char* usuario;
        const char* senha;
        int id;                // 0: refused
        const char* mensagem;  // the dialog shown, if any
        const char* cabecalho;
    };
    // The names in the expected messages are in capitals even where the case types small letters,
    // since the message repeats the field's converted text.
    const Caso casos[] = {
        {"master", "trave@5317", kCodigoUsuarioMaster, nullptr, nullptr}, // its own code, lower case
        {"ana", "segredo", 10, nullptr, nullptr},      // typed in lower case
        {"CAIO", "ABC", 12, nullptr, nullptr},         // ATIVO empty still logs in
        {"ANA", "ERRADA", 0, "Usuário \"ANA\" não foi reconhecido pelo sistema.", "Acesso negado"},
        {"ZE", "X", 0, "Usuário \"ZE\" não foi reconhecido pelo sistema.", "Acesso negado"},
        {"master", "outra", 0, "Usuário \"MASTER\" não foi reconhecido pelo sistema.", "Acesso negado"},
        {"beto", "123", 0,
         "Você está cadastrado no sistema, porém seu acesso não está autorizado.\r\nPor favor, informe ao administrador do sistema.",
         "Prezado(a): BETO"},
        {"", "x", 0, "Você esqueceu de informar o seu NOME de Login", ""},
        {"ana", "", 0, "Você esqueceu de informar a sua SENHA Login", ""},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.usuario) + "/" + c.senha);
        // User and flag are cleared for each case; otherwise a refused case would still see the
        // login accepted before it.
        Usuario->Resetar();
        LoginEfetuado = false;
        // Created anew for each case, so the count below covers that case alone.
        DialogAnswerer respostas;
        auto l = Abrir();
        Digitar(l->EditUsuario, QString::fromUtf8(c.usuario));
        Digitar(l->EditSenha, QString::fromUtf8(c.senha));
        // The field converts while typing: "ana" already reads "ANA" before anything is confirmed.
        EXPECT_EQ(l->EditUsuario->text(), QString::fromUtf8(c.usuario).toUpper());
        QTest::keyClick(l->EditSenha, Qt::Key_Return);
        EXPECT_EQ(LoginEfetuado, c.id != 0);
        // A refused login leaves the result at 0, which is also the value of a dialog not yet
        // finished. The visibility check in the refused branch is what shows that the window
        // stayed open.
        EXPECT_EQ(l->result(), c.id != 0 ? QDialog::Accepted : 0);
        if (c.id) {
            EXPECT_EQ(Usuario->ID(), c.id);
            // The session keeps the password in the capitals of the field, which
            // AutenticarAcaoPedeASenhaDoLogin relies on when it compares.
            EXPECT_EQ(Usuario->Senha(), QString::fromUtf8(c.senha).toUpper());
            EXPECT_EQ(Usuario->Master(), QString::fromUtf8(c.usuario).toUpper() == u"MASTER"); // the account, not a row
            EXPECT_EQ(Sistema->Empresa(), 1);
            EXPECT_EQ(respostas.Quantidade(), 0);
        } else {
            // An ASSERT, because Ultimo() below needs a recorded dialog. A failure here ends the
            // test, and the cases after it do not run.
            ASSERT_EQ(respostas.Quantidade(), 1);
            EXPECT_EQ(respostas.Ultimo().Texto, QString::fromUtf8(c.mensagem));
            EXPECT_EQ(respostas.Ultimo().Cabecalho, QString::fromUtf8(c.cabecalho));
            EXPECT_TRUE(l->isVisible());
        }
    }
}

// The first pass logs in against the old format and leaves a hash in its place; the second logs in
// against that hash. Both must accept the same typed password. The row of user 13 stays converted
// for the rest of the suite, and no other test uses it.
TEST_F(Login, SenhaNoFormatoAntigoViraHash)
{
    // Without this precondition the loop would pass on a row that was already a hash, proving no
    // conversion.
    ASSERT_TRUE(TCriptografia::SenhaEmFormatoAntigo(SenhaGuardada(13)));
    for (int vez = 0; vez < 2; ++vez) {
        DialogAnswerer respostas;
        auto l = Abrir();
        Digitar(l->EditUsuario, "dora");
        Digitar(l->EditSenha, "velha");
        l->Confirmar();
        EXPECT_TRUE(LoginEfetuado) << vez;
        EXPECT_EQ(Usuario->ID(), 13);
        const QString guardada = SenhaGuardada(13);
        EXPECT_FALSE(TCriptografia::SenhaEmFormatoAntigo(guardada));
        EXPECT_TRUE(TCriptografia::VerificarSenha("VELHA", guardada));
        EXPECT_FALSE(guardada.contains("VELHA"));
    }
    // a login refused for an inactive user writes nothing, not even the password it checked
    const QString antes = SenhaGuardada(14);
    // The password typed for user 14 is the right one, so the refusal comes from ATIVO being NAO,
    // and the unchanged column shows that conversion waits for a login that is accepted.
    DialogAnswerer respostas;
    auto l = Abrir();
    Digitar(l->EditUsuario, "eva");
    Digitar(l->EditSenha, "antiga");
    l->Confirmar();
    EXPECT_FALSE(LoginEfetuado);
    ASSERT_EQ(respostas.Quantidade(), 1);
    EXPECT_EQ(respostas.Ultimo().Cabecalho, "Prezado(a): EVA");
    EXPECT_EQ(SenhaGuardada(14), antes);
}

// User 10 has no permission rows here, so company 2 accepts the login. That holds only while the
// permissions test removes the rows it adds for that user.
TEST_F(Login, EmpresaDoIniEEscolhida)
{
    InfFile->GravarItemINI("PARAMETROS", "Empresa", 7); // no longer exists
    DialogAnswerer respostas;
    auto l = Abrir();
    ASSERT_EQ(l->cbxEmpresa->count(), 2);
    EXPECT_EQ(l->cbxEmpresa->itemText(0), "(1) LOJA CENTRO (CAMPINAS)");
    // An INI company that is not in the list selects nothing; it does not fall back to the first
    // entry.
    EXPECT_EQ(l->cbxEmpresa->currentIndex(), -1);
    Digitar(l->EditUsuario, "ANA");
    Digitar(l->EditSenha, "SEGREDO");
    l->Confirmar();
    EXPECT_FALSE(LoginEfetuado);
    EXPECT_EQ(respostas.Ultimo().Texto, "Informe a empresa que deseja trabalhar");
    // The same window is confirmed again without retyping: the missing company kept the typed name
    // and password. Index 1 is company 2, as the check on Sistema shows.
    l->cbxEmpresa->setCurrentIndex(1);
    l->Confirmar();
    EXPECT_TRUE(LoginEfetuado);
    EXPECT_EQ(Sistema->Empresa(), 2);

    InfFile->GravarItemINI("PARAMETROS", "Empresa", 2);
    auto l2 = Abrir();
    EXPECT_EQ(l2->cbxEmpresa->currentData().toInt(), 2);
    EXPECT_EQ(l2->focusWidget(), l2->EditUsuario);
}

// A user whose rights lie in another company (or whose rows in this one grant nothing) is refused
// at the login into this one, with the company named; in his own he enters, and a user with no rights anywhere is a first access, in
// the company that created him only (one made before that was recorded: in any).
TEST_F(Login, EmpresaSemPermissoesRecusadaNoLogin)
{
    auto& c = *g_conexao;
    // Matched by name, since the copied database may already hold this form.
    caravo::test::ExecComoDono(c, "UPDATE OR INSERT INTO FORMULARIO (NOME_FORMULARIO, TITULO_FORMULARIO) VALUES ('TFrmClientes', "
                                  "'Clientes') MATCHING (NOME_FORMULARIO)");
    caravo::test::ExecComoDono(c, "INSERT INTO PERMISSAO_USUARIO (IDFORMULARIO, IDUSUARIO, IDEMPRESA, PERMISSAO_VISUALIZAR) "
                                  "SELECT IDFORMULARIO, 10, 1, 'SIM' FROM FORMULARIO WHERE NOME_FORMULARIO = 'TFrmClientes'");
    // Cleans up in a destructor because a failing ASSERT returns from the middle of the test; rows
    // left behind would change which companies user 10 may enter in other tests.
    struct Limpa
    {
        ~Limpa() { caravo::test::ExecComoDono(*g_conexao, "DELETE FROM PERMISSAO_USUARIO WHERE IDUSUARIO = 10"); }
    } limpa;
    struct Caso
    {
        const char* usuario;
        const char* senha;
        int empresa;
        bool entra;
    };
    // FABIO, with no rights yet, was created by the users screen of company 1
    caravo::test::ExecComoDono(c, "UPDATE OR INSERT INTO CAD_USUARIO (CODIGO, NOME, USERNAME, SENHA, ATIVO, EMPRESA_CADASTRO) "
                                  "VALUES (15, 'FABIO', 'FABIO', :S, 'SIM', 1) MATCHING (CODIGO)",
                               {{"S", TCriptografia::HashSenha("F1")}});
    // GIL, moved out of company 2: his rows there remain, every right in them revoked
    caravo::test::ExecComoDono(c, "UPDATE OR INSERT INTO CAD_USUARIO (CODIGO, NOME, USERNAME, SENHA, ATIVO, EMPRESA_CADASTRO) "
                                  "VALUES (16, 'GIL', 'GIL', :S, 'SIM', 1) MATCHING (CODIGO)",
                               {{"S", TCriptografia::HashSenha("G1")}});
    // The cross join with a two-row table writes one row per company for user 16: company 1 with
    // 'SIM' to view, company 2 with 'NAO' in all four rights. Having a row is thus told apart from
    // having a right.
    caravo::test::ExecComoDono(c, "INSERT INTO PERMISSAO_USUARIO (IDFORMULARIO, IDUSUARIO, IDEMPRESA, PERMISSAO_VISUALIZAR, "
                                  "PERMISSAO_INCLUIR, PERMISSAO_EDITAR, PERMISSAO_EXCLUIR) SELECT IDFORMULARIO, 16, E.EMPRESA, "
                                  "IIF(E.EMPRESA = 1, 'SIM', 'NAO'), 'NAO', 'NAO', 'NAO' FROM FORMULARIO "
                                  "CROSS JOIN (SELECT 1 AS EMPRESA FROM RDB$DATABASE UNION ALL SELECT 2 FROM RDB$DATABASE) E "
                                  "WHERE NOME_FORMULARIO = 'TFrmClientes'");
    struct LimpaGil
    {
        ~LimpaGil() { caravo::test::ExecComoDono(*g_conexao, "DELETE FROM PERMISSAO_USUARIO WHERE IDUSUARIO = 16"); }
    } limpaGil;
    // User 12 has neither rows nor a recorded company and enters company 2, whereas user 15, also
    // without rows, enters only company 1, where he was created.
    const Caso casos[] = {{"ANA", "SEGREDO", 2, false}, {"ANA", "SEGREDO", 1, true}, {"CAIO", "ABC", 2, true},
                          {"FABIO", "F1", 2, false}, {"FABIO", "F1", 1, true}, {"GIL", "G1", 2, false},
                          {"GIL", "G1", 1, true}};
    for (const Caso& k : casos) {
        SCOPED_TRACE(std::string(k.usuario) + " " + std::to_string(k.empresa));
        Usuario->Resetar();
        LoginEfetuado = false;
        DialogAnswerer respostas;
        auto l = Abrir();
        // Chosen by the company's code and not by position, so the case does not depend on the
        // order of the list.
        l->cbxEmpresa->setCurrentIndex(l->cbxEmpresa->findData(k.empresa));
        Digitar(l->EditUsuario, QString::fromLatin1(k.usuario));
        Digitar(l->EditSenha, QString::fromLatin1(k.senha));
        QTest::keyClick(l->EditSenha, Qt::Key_Return);
        EXPECT_EQ(LoginEfetuado, k.entra);
        if (k.entra) {
            EXPECT_EQ(respostas.Quantidade(), 0);
            EXPECT_EQ(Sistema->Empresa(), k.empresa);
            continue;
        }
        ASSERT_EQ(respostas.Quantidade(), 1);
        // The company is fixed in the expected text because each refused case in the table asks
        // for company 2.
        EXPECT_EQ(respostas.Ultimo().Texto, QStringLiteral("O usuário %1 não tem permissões na empresa (2) LOJA NORTE (SUMARE).\rEscolha "
                                                           "uma empresa em que tenha permissões, ou peça ao administrador que "
                                                           "as cadastre nesta.").arg(QString::fromLatin1(k.usuario)));
        EXPECT_EQ(respostas.Ultimo().Cabecalho, "Acesso negado");
        EXPECT_TRUE(l->isVisible());
    }
}

TEST_F(Login, EscCancelaSemEntrar)
{
    auto l = Abrir();
    Digitar(l->EditUsuario, "ANA");
    QTest::keyClick(l->EditUsuario, Qt::Key_Escape);
    EXPECT_FALSE(LoginEfetuado);
    // Rejected is 0, the same as an unfinished dialog, so it is the hidden window that proves Esc
    // closed it.
    EXPECT_EQ(l->result(), QDialog::Rejected);
    EXPECT_FALSE(l->isVisible());
    // Destroying the window must also clear the global FrmAcesso, or later code would follow a
    // dangling pointer.
    l.reset();
    EXPECT_EQ(FrmAcesso, nullptr);
}

// Once the environment names a master, the built-in name and password are refused and the
// configured pair is accepted. It is typed in small letters, so letter case does not count.
TEST_F(Login, MasterVemDasConfiguracoes)
{
    qputenv("CARAVO_MASTER_USUARIO", "SUPORTE");
    qputenv("CARAVO_MASTER_SENHA", "Outra#1");
    DialogAnswerer respostas;
    auto l = Abrir();
    Digitar(l->EditUsuario, "MASTER");
    Digitar(l->EditSenha, "TRAVE@5317");
    l->Confirmar();
    EXPECT_FALSE(LoginEfetuado);
    Digitar(l->EditUsuario, "suporte");
    Digitar(l->EditSenha, "outra#1");
    l->Confirmar();
    EXPECT_TRUE(LoginEfetuado);
    EXPECT_EQ(Usuario->ID(), kCodigoUsuarioMaster);
    EXPECT_TRUE(Usuario->Master()); // a changed master name is still the master
    // The environment belongs to the whole process; left set, these values would make the built-in
    // master fail in later tests. The checks above are EXPECTs, so this point is reached even when
    // one fails.
    qunsetenv("CARAVO_MASTER_USUARIO");
    qunsetenv("CARAVO_MASTER_SENHA");
}

// The dialog checks against the name and password held in Usuario, so setting them is enough and
// no login window is opened. An empty entry is treated as a wrong password.
TEST_F(Login, AutenticarAcaoPedeASenhaDoLogin)
{
    struct Caso { const char* senhaLogin; const char* digitada; bool aceita; };
    const Caso casos[] = {{"SEGREDO", "segredo", true}, {"SEGREDO", "outra", false}, {"TRAVE@5317", "trave@5317", true},
                          {"SEGREDO", "", false}};
    for (const Caso& c : casos) {
        Usuario->SetNome("ANA");
        Usuario->SetSenha(c.senhaLogin);
        DialogAnswerer respostas;
        TFrmAutenticarAcao d;
        d.show();
        EXPECT_EQ(d.EditResponsavel->text(), "ANA");
        EXPECT_EQ(d.focusWidget(), d.EditSenha);
        Digitar(d.EditSenha, c.digitada);
        QTest::keyClick(d.EditSenha, Qt::Key_Return);
        EXPECT_EQ(d.result(), c.aceita ? QDialog::Accepted : QDialog::Rejected) << c.digitada;
        if (!c.aceita) {
            ASSERT_EQ(respostas.Quantidade(), 1);
            EXPECT_EQ(respostas.Ultimo().Texto, "Senha incorreta");
            EXPECT_EQ(respostas.Ultimo().Cabecalho, "ATENÇÃO");
            // The wrong password left the dialog open; Esc is what closes it, still as Rejected.
            QTest::keyClick(d.EditSenha, Qt::Key_Escape);
            EXPECT_EQ(d.result(), QDialog::Rejected);
            EXPECT_FALSE(d.isVisible());
        }
    }
}

// At 1366x768, also with a larger font, the panel holds every control whole: none squeezed below
// its size or cut by the panel's edge, the panel inside the window.
TEST_F(Login, PainelInteiroEm1366x768)
{
    const QFont original = QApplication::font();
    for (const int pontos : {original.pointSize(), 12, 14}) {
        SCOPED_TRACE(pontos);
        QFont f = original;
        f.setPointSize(pontos);
        QApplication::setFont(f);
        auto l = Abrir();
        // A maximized window would not take the size asked for in the next line.
        l->setWindowState(Qt::WindowNoState);
        l->resize(1366, 768);
        // Lets the layouts settle on the new size and font before any geometry is read.
        QApplication::processEvents();
        const QRect painel = l->Pnl_Principal->geometry();
        EXPECT_TRUE(l->rect().contains(painel)) << painel.width() << "x" << painel.height();
        // findChildren goes down through all levels, but geometry() is relative to the direct
        // parent, so only direct children can be compared with the panel's rect. Hidden ones are
        // skipped because they take no room.
        for (QWidget* w : l->Pnl_Principal->findChildren<QWidget*>()) {
            if (!w->isVisibleTo(l.get()) || w->parentWidget() != l->Pnl_Principal)
                continue;
            const QString nome = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
            EXPECT_TRUE(l->Pnl_Principal->rect().contains(w->geometry())) << nome.toStdString();
            EXPECT_GE(w->height(), w->minimumSizeHint().height()) << nome.toStdString();
        }
    }
    // The font is set for the whole application and would reach every later test. The loop uses
    // only EXPECTs, so this line runs even after a failure.
    QApplication::setFont(original);
}
