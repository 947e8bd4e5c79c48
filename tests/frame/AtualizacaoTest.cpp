/*
 * Tests the update check from version comparison to the windows that report it. The fixture writes
 * the address and certificate of a local TLS server into Caravo.ini, and VerificarAtualizacao()
 * then fetches whatever the test has put in the shared status and corpo fields. Results are read
 * from the recorded dialogs, from UltimaFalhaAtualizacao(), from the mark file left by a fake
 * updater and from the encerrou counter. A test must therefore set status and corpo, and install
 * the updater if it needs one, before calling Verificar().
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTest>

#include "CaravoRoot.h"
#include "IniFile.h"
#include "support/DialogAnswerer.h"
#include "support/LoopbackHttpServer.h"
#include "uAtualiza.h"

using caravo::test::DialogAnswerer;
using caravo::test::HttpRequisicao;
using caravo::test::HttpResposta;
using caravo::test::LoopbackHttpServer;

TEST(VersaoMaisNova, TabelaDeComparacao)
{
    struct Caso { const char* a; const char* b; bool nova; };
    const Caso casos[] = {
        {"1.0.1", "1.0.0", true},   {"1.0.0", "1.0.0", false}, {"1.0.0.0", "1.0.0", true},
        {"1.0", "1.0.0", false},    {"2.x", "1.9", true},      {"1.9", "2.0", false},
        {"1.10", "1.9", true},      {"1.x", "1.0", false},     {"", "1.0.0", false},
        {"0.9.9", "1.0.0", false},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(VersaoMaisNova(c.a, c.b), c.nova) << c.a << " x " << c.b;
    EXPECT_EQ(VersaoAtual(), "1.0.0");
}

namespace {

class Atualizacao : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The handler reads status and corpo at each request, so a test can change the answer
        // between checks without restarting the server.
        servidor = std::make_unique<LoopbackHttpServer>([this](const HttpRequisicao& r) {
            HttpResposta resp;
            resp.contentType = "text/plain";
            if (r.caminho != "/Updater/versao.txt") {
                resp.status = 404;
                return resp;
            }
            resp.status = status;
            resp.corpo = corpo;
            return resp;
        });
        servidor->UsarTls();
        servidor->Iniciar();
        ini = PastaExecutavel() + "Caravo.ini";
        TIniFile i(ini);
        i.WriteString("CONSULTAS", "Atualizacao", servidor->Url() + "/Updater/versao.txt");
        i.WriteString("CONSULTAS", "AtualizacaoCA", servidor->ArquivoCertificado());
        marca = PastaExecutavel() + "atualizador-rodou.txt";
        // A mark left by an earlier run would make AtualizadorRodou() succeed at once, and a
        // leftover updater would spoil SemAtualizadorNadaTermina.
        QFile::remove(marca);
        QFile::remove(CaminhoAtualizador());
        encerrou = 0;
        PedirEncerramentoAplicacao = [this] { ++encerrou; };
    }
    void TearDown() override
    {
        servidor->Parar();
        TIniFile i(ini);
        i.DeleteKey("CONSULTAS", "Atualizacao");
        i.DeleteKey("CONSULTAS", "AtualizacaoCA");
        QFile::remove(CaminhoAtualizador());
        QFile::remove(marca);
    }
    // A stand-in updater that records its arguments.
    void InstalarAtualizador()
    {
        QFile f(CaminhoAtualizador());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Written aside and renamed, so the test never reads a half-written mark.
        f.write(QString("#!/bin/sh\necho \"args:$#:$*\" > '%1.tmp' && mv '%1.tmp' '%1'\n").arg(marca).toUtf8());
        // Closing flushes the script to disk, and Linux refuses to execute a file that is still
        // open for writing.
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    bool AtualizadorRodou()
    {
        // The updater runs as a separate process, so its mark is polled for up to 500 x 20 ms,
        // about 10 seconds, ending as soon as it appears.
        for (int i = 0; i < 500 && !QFileInfo::exists(marca); ++i)
            QTest::qWait(20);
        return QFileInfo::exists(marca);
    }
    // Runs one check and returns the text of its last dialog, or an empty string if none appeared.
    // Earlier dialogs are cleared first, and the temporary version file must be gone whatever the
    // outcome.
    QString Verificar(DialogAnswerer& r)
    {
        r.Limpar();
        VerificarAtualizacao();
        EXPECT_FALSE(QFileInfo::exists(ArquivoVersaoTemporario()));
        return r.Quantidade() ? r.Ultimo().Texto : QString();
    }

    std::unique_ptr<LoopbackHttpServer> servidor;
    int status = 200;
    QByteArray corpo;
    QString ini;
    QString marca;
    int encerrou = 0;
};

// A check that fails (an offline shop, a bad file) stops nobody at start: no message box, the
// log keeps it and the "Atualizações" window tells it.
TEST_F(Atualizacao, MesmaVersaoEFalhas)
{
    DialogAnswerer r;
    corpo = "1.0.0\r\n/silent\r\n";
    EXPECT_EQ(Verificar(r), "Você já tem a versão mais recente!");
    EXPECT_EQ(UltimaFalhaAtualizacao(), "");
    EXPECT_EQ(ArquivoVersaoTemporario(), PastaExecutavel() + "versao_temp.txt");

    const QString semConexao = "Erro ao verificar atualizações. Verifique sua conexão.";
    // Expects a silent failure with the current settings. The window is built after the check and
    // must already hold the text without being shown.
    const auto falhou = [&](const QString& texto) {
        EXPECT_EQ(Verificar(r), "");
        EXPECT_EQ(UltimaFalhaAtualizacao(), texto);
        TFrmAtualiza janela;
        EXPECT_EQ(janela.lblStatus->text(), texto);
    };
    status = 404;
    falhou(semConexao);
    status = 200;

    corpo = "9.0.0"; // one line: nothing is said
    EXPECT_EQ(Verificar(r), "");

    // 9.0.0 alone would be newer, so this shows that the whole first line must be valid before
    // anything is offered.
    corpo = "9.0.0; rm -rf /\nx\n"; // not a version
    falhou("Erro ao verificar atualizações. Arquivo de versão inválido.");
    EXPECT_EQ(encerrou, 0);

    // The server's certificate is checked: without trusting it, the check fails.
    TIniFile(ini).DeleteKey("CONSULTAS", "AtualizacaoCA");
    // A well-formed answer again, so only the missing certificate can cause the failure.
    corpo = "1.0.0\nx\n";
    falhou(semConexao);
    // Plain HTTP is refused.
    TIniFile(ini).WriteString("CONSULTAS", "Atualizacao", "http://127.0.0.1:1/Updater/versao.txt");
    falhou(semConexao);
    EXPECT_FALSE(QFileInfo::exists(marca));
}

TEST_F(Atualizacao, NovaVersaoOfereceOAtualizador)
{
    DialogAnswerer r;
    InstalarAtualizador();
    corpo = "1.2.0\n--pasta /tmp; touch /tmp/x\n";
    r.Responder(TBotaoDialogo::Nao);
    EXPECT_EQ(Verificar(r), "Nova versão disponível!\r\nVersão atual: 1.0.0\r\nNova versão: 1.2.0\r\n\r\nDeseja atualizar agora?");
    EXPECT_EQ(r.Ultimo().Botoes, (QList<TBotaoDialogo>{TBotaoDialogo::Sim, TBotaoDialogo::Nao}));
    EXPECT_EQ(encerrou, 0);
    // Gives an updater started by mistake time to leave its mark before its absence is checked.
    QTest::qWait(100);
    EXPECT_FALSE(QFileInfo::exists(marca));

    r.Responder(TBotaoDialogo::Sim);
    Verificar(r);
    ASSERT_TRUE(AtualizadorRodou());
    QFile f(marca);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The script writes its argument count and then the arguments, so a count of 0 followed by
    // nothing means none were passed.
    EXPECT_EQ(f.readAll().trimmed(), "args:0:"); // nothing of the file reaches its command line
    EXPECT_EQ(encerrou, 1);
    // One request for the declined check and one for the accepted one.
    EXPECT_EQ(servidor->Requisicoes().size(), 2);
}

TEST_F(Atualizacao, SemAtualizadorNadaTermina)
{
    DialogAnswerer r;
    corpo = "2.0\nx\n";
    r.Responder(TBotaoDialogo::Sim);
    // The offer is accepted first; this is the later dialog, since Verificar() returns the last
    // one.
    EXPECT_EQ(Verificar(r), "Não foi possível iniciar o atualizador.");
    EXPECT_EQ(encerrou, 0);
}

} // namespace

#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include "Classe.Parametros.h"
#include "Classe.Usuario.h"
#include "uAboutBox.h"

TEST(JanelasDeAtualizacao, SobreEAtualizador)
{
    // no database here: the master, whose rights are not read, is logged in
    Usuario->SetMaster(true);
    // Usuario is shared with other tests, so the destructor resets the master flag however the
    // test is left.
    struct Sair
    {
        ~Sair() { Usuario->SetMaster(false); }
    } sair;
    Parametros->Empresa.Nome = "LOJA MODELO LTDA";
    Parametros->Empresa.CNPJ = "11222333000181";
    QPointer<TFrmAboutBox> sobre = new TFrmAboutBox;
    sobre->show();
    EXPECT_TRUE(sobre->windowTitle().startsWith("Sistema "));
    EXPECT_EQ(sobre->FrmFrameBarraTop1->LblBarraTitulo->text(), "Sobre o Sistema");
    EXPECT_TRUE(sobre->lblVersaoSistema->text().endsWith(" (v. 2025)"));
    EXPECT_EQ(sobre->lbRazaoSocial->text(), "LOJA MODELO LTDA");
    EXPECT_EQ(sobre->lbCNPJ->text(), "CNPJ: 11222333000181");
    EXPECT_EQ(sobre->size(), QSize(600, 320));
    QTest::keyClick(sobre.data(), Qt::Key_Escape);
    // Closing only schedules the deletion. Delivering the deferred delete here destroys the window
    // at once, which the QPointer shows by turning null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(sobre.isNull());

    QPointer<TFrmAtualiza> janela = new TFrmAtualiza;
    janela->show();
    EXPECT_EQ(janela->windowTitle(), "Atualizador Automático");
    EXPECT_EQ(janela->size(), QSize(650, 275));
    janela->btnBaixar->click(); // no action
    EXPECT_TRUE(janela->isVisible());
    janela->btnAtualizarDepois->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(janela.isNull());
}
