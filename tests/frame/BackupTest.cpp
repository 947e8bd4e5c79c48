#include "AdministracaoFixture.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

#include "CaravoRoot.h"
#include "IniFile.h"
#include "FirebirdServicos.h"
#include "support/DialogAnswerer.h"
#include "support/TempDatabase.h"
#include "support/TestEnv.h"
#include "support/VigiaModal.h"
#include "uBackup.h"

using caravo::test::DialogAnswerer;

namespace {

class Backup : public caravo::test::TesteAdministracao
{
protected:
    static void SetUpTestSuite()
    {
        TesteAdministracao::SetUpTestSuite();
        TelaDaMaria("TFrmBackup", "Backup e Restauração de dados");
    }
    void SetUp() override
    {
        TesteAdministracao::SetUp();
        caravo::test::ExecComoDono(Con(), "UPDATE OR INSERT INTO CAD_USUARIO (CODIGO, NOME, USERNAME) VALUES (1, 'MARIA', 'MARIA') MATCHING (CODIGO)");
        form = new TFrmBackup;
        form->show();
        pasta = caravo::test::NovaPastaTemporaria("backup");
        form->EditBaseDados->setText(ArquivoBanco());
        form->EditDiretBackup->setText(pasta + "/");
    }
    void TearDown() override
    {
        delete form.data();
        TesteAdministracao::TearDown();
    }
    QString Memo() const { return form->MemoLog->toPlainText(); }
    // A backup of the suite's database, in the test's folder.
    QString FazerBackup(DialogAnswerer& r)
    {
        form->btnIniciarCopia->click();
        EXPECT_EQ(r.Ultimo().Texto, "Backup realizado com sucesso !") << Memo().toStdString();
        return form->NomeArquivoBackup();
    }
    static int Usuarios(const QString& arquivo)
    {
        TCrvConexao c;
        c.Params.Database = arquivo;
        c.Open();
        TCrvQuery q(&c);
        q.SetSQL("SELECT COUNT(*) FROM CAD_USUARIO");
        q.Open();
        return q.Fields(0).AsInteger();
    }

    QPointer<TFrmBackup> form;
    QString pasta;
};

TEST_F(Backup, TelaPreenchidaEPastaEscolhida)
{
    DialogAnswerer r;
    delete form.data();
    form = new TFrmBackup;
    form->show();
    // this machine's files: the database in use and the root's backup folder
    EXPECT_EQ(form->EditBaseDados->text(), ArquivoBanco());
    EXPECT_EQ(form->EditDiretBackup->text(), RaizCaravo() + "/Backup/");
    EXPECT_EQ(form->EditServidor->text(), InfFile->LerCaminhoServ());
    form->DefinirPastaEscolhida("  /srv/copias ");
    EXPECT_EQ(form->EditDiretBackup->text(), "/srv/copias/");
    form->DefinirPastaEscolhida("D:\\Copias");
    EXPECT_EQ(form->EditDiretBackup->text(), "D:\\Copias\\");
    form->DefinirPastaEscolhida("");
    EXPECT_EQ(form->EditDiretBackup->text(), "");
    // Typed by hand without a separator, the name is glued to the folder.
    form->EditDiretBackup->setText("/srv/copias");
    EXPECT_EQ(form->NomeArquivoBackup(),
              "/srv/copiasCaravo " + QDate::currentDate().toString("dd-MM-yyyy") + ".fbk");
}

TEST_F(Backup, ProtocoloPeloServidor)
{
    struct Caso { const char* host; bool tcp; const char* servico; };
    const Caso casos[] = {
        {"", false, "service_mgr"},
        {"localhost", false, "service_mgr"},
        {"LOCALHOST", true, "LOCALHOST/3050:service_mgr"},
        {"192.168.0.10", true, "192.168.0.10/3050:service_mgr"},
    };
    for (const Caso& c : casos) {
        TFirebirdServico s;
        s.Host = c.host;
        EXPECT_EQ(s.UsaTCPIP(), c.tcp) << c.host;
        EXPECT_EQ(s.NomeServico(), c.servico);
    }
}

TEST_F(Backup, CopiaERestauracaoEmBancoNovo)
{
    DialogAnswerer r;
    const QString arquivo = FazerBackup(r);
    EXPECT_EQ(QFileInfo(arquivo).fileName(), "Caravo " + QDate::currentDate().toString("dd-MM-yyyy") + ".fbk");
    EXPECT_TRUE(QFileInfo(arquivo).size() > 0);
    EXPECT_TRUE(caravo::test::SoDoDono(arquivo));
    EXPECT_TRUE(Memo().endsWith("Backup conluído com sucesso!"));
    EXPECT_GT(Memo().count('\n'), 3); // the service's progress lines
    // A second copy the same day takes the same name.
    FazerBackup(r);
    EXPECT_EQ(QDir(pasta).entryList(QDir::Files).size(), 1);

    const QString novo = pasta + "/restaurado.fdb";
    form->EditArqBackup->setText(arquivo);
    form->EditBaseDados->setText(novo);
    form->btnRestaurarCopia->click();
    EXPECT_EQ(r.Ultimo().Texto, "Restauração realizada com sucesso !") << Memo().toStdString();
    EXPECT_TRUE(Memo().endsWith("Restauração realizada com sucesso!"));
    EXPECT_EQ(Usuarios(novo), Contar("SELECT COUNT(*) FROM CAD_USUARIO"));
    EXPECT_TRUE(caravo::test::SoDoDono(novo)); // the engine makes it readable by its group
    EXPECT_EQ(QDir(pasta).entryList({"*.restauracao-*"}, QDir::Files).size(), 0);
}

TEST_F(Backup, RestauracaoSobreBancoSoComConexoesFechadas)
{
    DialogAnswerer r;
    int logins = 0;
    TFrmBackup::NovoLogin = [&] { ++logins; };
    // a copy made by an older version of the program
    const QString versao = Valor("SELECT FIRST 1 VERSAO_BANCO FROM CONFIG_VERSAO ORDER BY CODIGO").toString();
    caravo::test::ExecComoDono(Con(), "UPDATE CONFIG_VERSAO SET VERSAO_BANCO = :V", {{"V", QString("%1").arg(versao.toInt() - 1, 3, 10, QChar('0'))}});
    const QString copia = FazerBackup(r);
    caravo::test::ExecComoDono(Con(), "UPDATE CONFIG_VERSAO SET VERSAO_BANCO = :V", {{"V", versao}});
    // A database of its own, used only by the program's connection.
    const QString vivo = pasta + "/vivo.fdb";
    form->EditArqBackup->setText(copia);
    form->EditBaseDados->setText(vivo);
    form->btnRestaurarCopia->click();
    ASSERT_TRUE(QFileInfo::exists(vivo));
    const QString original = dados->DBConexao.Params.Database;
    dados->DBConexao.Close();
    dados->DBConexao.Params.Database = vivo;
    dados->DBConexao.Open();
    caravo::test::ExecComoDono(dados->DBConexao, "INSERT INTO CAD_USUARIO (CODIGO, NOME, USERNAME) VALUES (999, 'DEPOIS', 'DEPOIS')");
    const int antes = Usuarios(vivo);

    // Another connection open: nothing is swapped.
    {
        TCrvConexao outra;
        outra.Params.Database = vivo;
        outra.Open();
        form->btnRestaurarCopia->click();
        EXPECT_EQ(r.Ultimo().Texto, "Erro na Restauração do Backup ! Tente novamente");
        EXPECT_TRUE(Memo().contains("Erro\n"));
        EXPECT_TRUE(Memo().contains("em uso"));
        EXPECT_TRUE(dados->DBConexao.Connected());
        EXPECT_EQ(Contar("SELECT COUNT(*) FROM CAD_USUARIO WHERE USERNAME = 'DEPOIS'"), 1);
    }
    EXPECT_EQ(Usuarios(vivo), antes);

    // Replacing the live database is asked first: declined, nothing runs.
    r.Responder(false);
    r.Limpar();
    form->MemoLog->clear();
    form->btnRestaurarCopia->click();
    ASSERT_EQ(r.Quantidade(), 1);
    EXPECT_EQ(r.Ultimo().Tipo, TTipoDialogo::Confirmacao);
    EXPECT_TRUE(r.Ultimo().Texto.contains(vivo)) << r.Ultimo().Texto.toStdString();
    EXPECT_TRUE(Memo().isEmpty()) << Memo().toStdString();
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM CAD_USUARIO WHERE USERNAME = 'DEPOIS'"), 1);

    EXPECT_EQ(logins, 0);

    // Only the program's own connection: it is closed for the swap and opened again, the copy
    // is brought up to this version and the user logs in again.
    form->btnRestaurarCopia->click();
    EXPECT_EQ(r.Ultimo().Texto, "Restauração realizada com sucesso !") << Memo().toStdString();
    EXPECT_TRUE(dados->DBConexao.Connected());
    EXPECT_EQ(Valor("SELECT FIRST 1 VERSAO_BANCO FROM CONFIG_VERSAO ORDER BY CODIGO").toString(), versao);
    EXPECT_EQ(logins, 1);
    EXPECT_TRUE(caravo::test::SoDoDono(vivo));
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM CAD_USUARIO WHERE USERNAME = 'DEPOIS'"), 0);
    EXPECT_EQ(QDir(pasta).entryList({"vivo.fdb.anterior-*"}, QDir::Files).size(), 1);
    EXPECT_EQ(QDir(pasta).entryList({"*.restauracao-*"}, QDir::Files).size(), 0);

    dados->DBConexao.Close();
    dados->DBConexao.Params.Database = original;
    dados->DBConexao.Open();
    TFrmBackup::NovoLogin = {};
}

// No copy named: said so at once, never "replace the database by the copy ." asked.
TEST_F(Backup, RestauracaoSemArquivoDaCopiaNaoPergunta)
{
    DialogAnswerer r;
    r.Responder(true);
    const QString destino = pasta + "/existe.fdb";
    {
        QFile f(destino);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("dados");
    }
    form->EditArqBackup->setText("  ");
    form->EditBaseDados->setText(destino);
    form->btnRestaurarCopia->click();
    ASSERT_EQ(r.Quantidade(), 1);
    EXPECT_NE(r.Ultimo().Tipo, TTipoDialogo::Confirmacao);
    EXPECT_EQ(r.Ultimo().Texto, "Informe o arquivo da cópia de segurança a restaurar.");
    QFile f(destino);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "dados");
}

TEST_F(Backup, FalhasDaoAMensagemGenericaEODetalheNoMemo)
{
    DialogAnswerer r;
    form->EditArqBackup->setText(pasta + "/nao-existe.fbk");
    form->EditBaseDados->setText(pasta + "/destino.fdb");
    form->btnRestaurarCopia->click();
    EXPECT_EQ(r.Ultimo().Texto, "Erro na Restauração do Backup ! Tente novamente");
    const QStringList linhas = Memo().split('\n');
    ASSERT_GE(linhas.size(), 2);
    EXPECT_TRUE(linhas.contains("Erro"));
    EXPECT_FALSE(QFileInfo::exists(pasta + "/destino.fdb"));

    form->EditBaseDados->setText(pasta + "/nao-existe.fdb");
    form->btnIniciarCopia->click();
    EXPECT_EQ(r.Ultimo().Texto, "Erro no Backup ! Tente novamente");
    EXPECT_TRUE(Memo().split('\n').contains("Erro"));
}

} // namespace

namespace {

// Where the file dialog a button opens starts (it is closed at once).
QString PastaDoDialogo(QPushButton* botao)
{
    QString pasta;
    caravo::test::VigiaModal vigia;
    vigia.QuandoAbrir<QFileDialog>([&](QFileDialog* d) {
        pasta = d->directory().absolutePath();
        d->reject();
    });
    botao->click();
    return pasta;
}

} // namespace

// File dialogs open in the Caravo root, not in whatever folder the program was started from.
TEST_F(Backup, DialogosDeArquivoAbremNaRaiz)
{
    ASSERT_NE(QDir(QDir::currentPath()), QDir(RaizCaravo()));
    for (QPushButton* b : {form->btnArquivo, form->btnDiretorio}) {
        SCOPED_TRACE(b->objectName().toStdString());
        EXPECT_EQ(QDir(PastaDoDialogo(b)), QDir(RaizCaravo()));
    }
}

namespace {

// A terminal of the shop's server: the ini names the server and the database's path on it, the
// program is connected through the server.
class BackupNoServidor : public Backup
{
protected:
    void SetUp() override
    {
        if (!caravo::test::ServidorFirebirdDisponivel(&servidor, &senha)) {
            if (qEnvironmentVariable("CI") == u"true")
                FAIL() << "Servidor Firebird ausente em 127.0.0.1:3050.";
            GTEST_SKIP() << "sem servidor Firebird";
        }
        banco = std::make_unique<caravo::test::TempDatabase>();
        banco->Fechar();
        QFile ini(CaminhoArquivoINI());
        if (ini.open(QIODevice::ReadOnly))
            iniAnterior = ini.readAll();
        TIniFile escrever(CaminhoArquivoINI());
        escrever.WriteString("PARAMETROS", "Server", servidor);
        escrever.WriteString("PARAMETROS", "Database", banco->Arquivo());
        escrever.WriteString("PARAMETROS", "Password", senha);
        escrever.WriteInteger("PARAMETROS", "porta", 3050);
        original = dados->DBConexao.Params;
        dados->DBConexao.Close();
        dados->DBConexao.Params.Definir(servidor, banco->Arquivo(), "SYSDBA", senha, 3050);
        dados->DBConexao.Open();
        // the server's fresh database: Maria and her screen, as the suite's own database holds them
        caravo::test::ExecComoDono(Con(), "UPDATE OR INSERT INTO CAD_USUARIO (CODIGO, NOME, USERNAME, ATIVO) VALUES (1, 'MARIA', "
                                          "'MARIA', 'SIM') MATCHING (CODIGO)");
        TelaDaMaria("TFrmBackup", "Backup e Restauração de dados");
        Backup::SetUp();
        // the screen as it opens, not as the base fixture filled it
        delete form.data();
        QDir(RaizCaravo() + "/Backup").removeRecursively();
        form = new TFrmBackup;
        form->show();
    }
    void TearDown() override
    {
        if (!banco)
            return;
        Backup::TearDown();
        TFrmBackup::NovoLogin = {};
        dados->DBConexao.Close();
        dados->DBConexao.Params = original;
        dados->DBConexao.Open();
        QFile ini(CaminhoArquivoINI());
        if (ini.open(QIODevice::WriteOnly | QIODevice::Truncate))
            ini.write(iniAnterior);
    }

    QString servidor, senha;
    QByteArray iniAnterior;
    TCrvParametrosConexao original;
    std::unique_ptr<caravo::test::TempDatabase> banco;
};

// The screen proposes the database in use (the server's path) and this machine's backup folder,
// the copy comes through the server into it, and restoring it replaces the database in use once
// nobody else is attached, with the update and a new login after it.
TEST_F(BackupNoServidor, CopiaERestauracaoPeloServidor)
{
    DialogAnswerer r;
    int logins = 0;
    TFrmBackup::NovoLogin = [&] { ++logins; };
    EXPECT_EQ(form->EditServidor->text(), servidor);
    EXPECT_EQ(form->EditBaseDados->text(), banco->Arquivo());
    EXPECT_EQ(form->EditDiretBackup->text(), RaizCaravo() + "/Backup/");

    const QString versao = Valor("SELECT FIRST 1 VERSAO_BANCO FROM CONFIG_VERSAO ORDER BY CODIGO").toString();
    caravo::test::ExecComoDono(Con(), "UPDATE CONFIG_VERSAO SET VERSAO_BANCO = :V", {{"V", QString("%1").arg(versao.toInt() - 1, 3, 10, QChar('0'))}});
    const QString copia = FazerBackup(r);
    caravo::test::ExecComoDono(Con(), "UPDATE CONFIG_VERSAO SET VERSAO_BANCO = :V", {{"V", versao}});
    EXPECT_TRUE(copia.startsWith(RaizCaravo() + "/Backup/Caravo ")) << copia.toStdString();
    EXPECT_GT(QFileInfo(copia).size(), 100000);
    EXPECT_TRUE(caravo::test::SoDoDono(copia));
    caravo::test::ExecComoDono(Con(), "INSERT INTO CAD_USUARIO (CODIGO, NOME, USERNAME) VALUES (999, 'DEPOIS', 'DEPOIS')");

    // a second terminal attached: asked, then refused, nothing replaced
    form->EditArqBackup->setText(copia);
    {
        TCrvConexao outro;
        outro.Params.Definir(servidor, banco->Arquivo(), "SYSDBA", senha, 3050);
        outro.Open();
        form->btnRestaurarCopia->click();
        ASSERT_GE(r.Quantidade(), 2);
        EXPECT_EQ(r.Dialogos()[r.Quantidade() - 2].Tipo, TTipoDialogo::Confirmacao);
        EXPECT_EQ(r.Ultimo().Texto, "Erro na Restauração do Backup ! Tente novamente") << Memo().toStdString();
        EXPECT_TRUE(Memo().contains("em uso")) << Memo().toStdString();
        EXPECT_TRUE(dados->DBConexao.Connected());
        EXPECT_EQ(Contar("SELECT COUNT(*) FROM CAD_USUARIO WHERE USERNAME = 'DEPOIS'"), 1);
        EXPECT_EQ(logins, 0);
    }

    form->btnRestaurarCopia->click();
    EXPECT_EQ(r.Ultimo().Texto, "Restauração realizada com sucesso !") << Memo().toStdString();
    EXPECT_TRUE(dados->DBConexao.Connected());
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM CAD_USUARIO WHERE USERNAME = 'DEPOIS'"), 0);
    EXPECT_EQ(Valor("SELECT FIRST 1 VERSAO_BANCO FROM CONFIG_VERSAO ORDER BY CODIGO").toString(), versao);
    EXPECT_EQ(logins, 1);
    // the replaced database was first copied here (at each attempt)
    EXPECT_GE(QDir(RaizCaravo() + "/Backup").entryList({"Caravo anterior-*.fbk"}, QDir::Files).size(), 1);
}

// A database the server does not have: the server's words in the log, no file left here.
TEST_F(BackupNoServidor, BancoInexistenteNoServidor)
{
    DialogAnswerer r;
    form->EditBaseDados->setText(banco->Arquivo() + ".nao");
    form->btnIniciarCopia->click();
    EXPECT_EQ(r.Ultimo().Texto, "Erro no Backup ! Tente novamente");
    EXPECT_TRUE(Memo().split('\n').contains("Erro")) << Memo().toStdString();
    EXPECT_TRUE(QDir(RaizCaravo() + "/Backup").entryList(QDir::Files).isEmpty());
}

} // namespace
