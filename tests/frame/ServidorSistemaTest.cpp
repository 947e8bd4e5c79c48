/*
 * Drives the connection-settings form against an INI file that is rebuilt for each test, then
 * checks what the form displays, what it writes back and which dialog it raises. The file has to
 * hold its known values before the form is created, because the form's fields are compared with
 * them. Tests type into the fields, click a button and read the keys back from disk. A counter fed
 * by a main-window callback shows whether the click went on to end the program.
 */
#include "AdministracaoFixture.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include "Classe.BancoDados.h"
#include "IniFile.h"
#include "support/DialogAnswerer.h"
#include "uBaseCrud.h"
#include "uServidorSistema.h"

using caravo::test::DialogAnswerer;

namespace {

class ServidorSistema : public caravo::test::TesteAdministracao
{
protected:
    static void SetUpTestSuite()
    {
        TesteAdministracao::SetUpTestSuite();
        TelaDaMaria("TFrmServidorSistema", "Conectar Firebird");
    }
    void SetUp() override
    {
        TesteAdministracao::SetUp();
        QFile::remove(CaminhoArquivoINI());
        TIniFile ini(CaminhoArquivoINI());
        ini.WriteInteger("PARAMETROS", "EMPRESA", 3);
        ini.WriteString("PARAMETROS", "Server", "");
        ini.WriteString("PARAMETROS", "Database", ArquivoBanco());
        ini.WriteInteger("PARAMETROS", "porta", 3050);
        // A non-empty stored password lets the tests tell "kept" from "overwritten by the blank
        // field".
        ini.WriteString("PARAMETROS", "Password", "Segredo#1");
        terminou = 0;
        // The third service is a callback that raises the counter: an accepted Ok must call it
        // once, a refused port or Cancel not at all. It captures this fixture, so TearDown
        // replaces the services before the fixture goes away.
        DefinirServicosJanelaPrincipal({{}, {}, [this] { ++terminou; }});
        form = new TFrmServidorSistema;
        form->show();
    }
    void TearDown() override
    {
        // If the form has already been destroyed, the QPointer is null and the delete does
        // nothing.
        delete form.data();
        DefinirServicosJanelaPrincipal({});
        QFile::remove(CaminhoArquivoINI());
        TesteAdministracao::TearDown();
    }
    // The default "<ausente>" separates a missing key from one stored empty, so an expected ""
    // proves that the key exists.
    static QString Ini(const char* chave)
    {
        return TIniFile(CaminhoArquivoINI()).ReadString("PARAMETROS", chave, "<ausente>");
    }

    QPointer<TFrmServidorSistema> form;
    int terminou = 0;
};

TEST_F(ServidorSistema, MostraOIniSemASenha)
{
    EXPECT_EQ(form->EditLocalDB->text(), ArquivoBanco());
    EXPECT_EQ(form->EditServidor->text(), "");
    EXPECT_EQ(form->EditPorta->text(), "3050");
    // SetUp writes no user name, so this value comes from the form itself.
    EXPECT_EQ(form->editUsurario->text(), "SYSDBA");
    EXPECT_EQ(form->EditSenha->text(), ""); // never shown
    EXPECT_EQ(form->EditSenha->echoMode(), QLineEdit::Password);
}

TEST_F(ServidorSistema, OkGravaExatamenteODigitadoEMantemAEmpresa)
{
    DialogAnswerer r;
    form->EditServidor->setText("Servidor-Loja");
    form->EditLocalDB->setText("/Dados/Loja/CARAVO_Matriz.fdb");
    form->EditPorta->setText("3051");
    form->EditSenha->setText("Nova Senha");
    form->btnOk->click();
    EXPECT_EQ(Ini("Server"), "Servidor-Loja");
    EXPECT_EQ(Ini("Database"), "/Dados/Loja/CARAVO_Matriz.fdb");
    EXPECT_EQ(Ini("porta"), "3051");
    EXPECT_EQ(Ini("Password"), "Nova Senha");
    // The company has no field in this test; the 3 from SetUp must survive the rewriting of the
    // other keys.
    EXPECT_EQ(Ini("EMPRESA"), "3");
    EXPECT_EQ(r.Ultimo().Cabecalho, "O Sistema será fechado.");
    EXPECT_EQ(r.Ultimo().Texto, "Execute-o novamente, para carregar as configurações adequadas.");
    EXPECT_EQ(terminou, 1);
}

TEST_F(ServidorSistema, SenhaEmBrancoMantemAGravadaEPortaInvalidaNaoGrava)
{
    DialogAnswerer r;
    form->EditPorta->setText("abc");
    form->EditServidor->setText("outro");
    form->btnOk->click();
    EXPECT_EQ(r.Ultimo().Texto, "Informe um número de porta válido!");
    // The server name was changed along with the bad port, so an empty value here shows that the
    // refusal came before any partial write.
    EXPECT_EQ(Ini("Server"), "");
    EXPECT_EQ(terminou, 0);

    // Only the port is corrected: the server field still holds "outro" and the password field is
    // still blank.
    form->EditPorta->setText("3050");
    form->btnOk->click();
    EXPECT_EQ(Ini("Server"), "outro");
    EXPECT_EQ(Ini("Password"), "Segredo#1");
    EXPECT_EQ(terminou, 1);
}

TEST_F(ServidorSistema, TesteUsaOsValoresDigitadosECancelarNaoGrava)
{
    DialogAnswerer r;
    form->btnTestar->click();
    EXPECT_EQ(r.Ultimo().Tipo, TTipoDialogo::Informacao);
    EXPECT_TRUE(r.Ultimo().Texto.endsWith("Sucesso na conexão com servidor"));
    EXPECT_FALSE(form->SQLConexaoTeste()->Connected());
    EXPECT_EQ(form->PainelMsg->text(), "");

    form->EditLocalDB->setText(ArquivoBanco() + ".nao-existe");
    form->btnTestar->click();
    EXPECT_EQ(r.Ultimo().Cabecalho, "Falha na conexão com o servidor");
    EXPECT_EQ(r.Ultimo().Texto, " Verificar: \r\n - nome ou IP do servidor\r\n - firewall do Windows/Linux (liberar a porta "
                                "3050)\r\n - nome do banco de dados\r\n - Senha do banco de dados");
    form->btnCancelar->click();
    // The field held the path ending in ".nao-existe" when Cancel was clicked, yet the file keeps
    // the original path.
    EXPECT_EQ(Ini("Database"), ArquivoBanco());
    EXPECT_EQ(terminou, 0);
}

} // namespace
