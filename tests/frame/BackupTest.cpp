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
#include "FirebirdServicos.h"
#include "support/DialogAnswerer.h"
#include "support/TestEnv.h"
#include "support/VigiaModal.h"
#include "uBackup.h"

using caravo::test::DialogAnswerer;

namespace {

class Backup : public caravo::test::TesteAdministracao
{
protected:
    void SetUp() override
    {
        TesteAdministracao::SetUp();
        Con().ExecSQL("UPDATE OR INSERT INTO CAD_USUARIO (CODIGO, NOME, USERNAME) VALUES (1, 'MARIA', 'MARIA') MATCHING (CODIGO)");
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
    EXPECT_EQ(QDir(pasta).entryList({"*.restauracao-*"}, QDir::Files).size(), 0);
}

TEST_F(Backup, RestauracaoSobreBancoSoComConexoesFechadas)
{
    DialogAnswerer r;
    const QString copia = FazerBackup(r);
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
    dados->DBConexao.ExecSQL("INSERT INTO CAD_USUARIO (CODIGO, NOME, USERNAME) VALUES (999, 'DEPOIS', 'DEPOIS')");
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

    // Only the program's own connection: it is closed for the swap and opened again.
    form->btnRestaurarCopia->click();
    EXPECT_EQ(r.Ultimo().Texto, "Restauração realizada com sucesso !") << Memo().toStdString();
    EXPECT_TRUE(dados->DBConexao.Connected());
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM CAD_USUARIO WHERE USERNAME = 'DEPOIS'"), 0);
    EXPECT_EQ(QDir(pasta).entryList({"vivo.fdb.anterior-*"}, QDir::Files).size(), 1);
    EXPECT_EQ(QDir(pasta).entryList({"*.restauracao-*"}, QDir::Files).size(), 0);

    dados->DBConexao.Close();
    dados->DBConexao.Params.Database = original;
    dados->DBConexao.Open();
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
