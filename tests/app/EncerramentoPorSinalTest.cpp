#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>

#include "CrvQuery.h"
#include "support/TempDatabase.h"
#include "support/TestEnv.h"

// The program itself, in a process of its own on a database of its own: once it has
// attached, SIGTERM and SIGINT must end it the way its own exit does, within seconds.

namespace {

using namespace caravo::test;

// True once the process holds the database file open (the embedded engine has attached).
bool TemArquivoAberto(qint64 pid, const QString& arquivo)
{
    const QString alvo = QFileInfo(arquivo).canonicalFilePath();
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString& fd : fds.entryList(QDir::NoDotAndDotDot | QDir::System | QDir::Files))
        if (QFileInfo(fds.filePath(fd)).symLinkTarget() == alvo)
            return true;
    return false;
}

// Sends the signal and expects the process to end by itself, normally, with code 0 (it is
// killed after 120 s so a failure does not hang the suite).
void SinalizarEEsperarSaida(QProcess& processo, int sinal)
{
    ::kill(pid_t(processo.processId()), sinal);
    const bool terminou = processo.waitForFinished(120000);
    if (!terminou) {
        processo.kill();
        processo.waitForFinished(5000);
    }
    EXPECT_TRUE(terminou) << "o processo seguiu rodando depois do sinal";
    EXPECT_EQ(processo.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(processo.exitCode(), 0) << processo.readAllStandardError().toStdString();
}

} // namespace

TEST(EncerramentoPorSinal, TerminaOProgramaDepoisDeConectadoAoBanco)
{
    for (int sinal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sinal == SIGTERM ? "SIGTERM" : "SIGINT");
        const QString raiz = NovaPastaTemporaria(QStringLiteral("sinal"));
        QDir(raiz).mkpath(QStringLiteral("Binarios"));
        QDir(raiz).mkpath(QStringLiteral("DB"));
        const QString arquivo = raiz + QStringLiteral("/DB/Caravo.fdb");
        {
            TempDatabase banco;
            banco.Fechar();
            ASSERT_TRUE(QFile::copy(banco.Arquivo(), arquivo));
        }

        QProcess programa;
        QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
        ambiente.insert(QStringLiteral("CARAVO_HOME"), raiz);
        ambiente.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        programa.setProcessEnvironment(ambiente);
        programa.start(QStringLiteral(CARAVO_PROGRAMA), {});
        ASSERT_TRUE(programa.waitForStarted(10000));

        // it attaches during its start-up and then waits in a window nobody answers
        QElapsedTimer espera;
        espera.start();
        while (!TemArquivoAberto(programa.processId(), arquivo) && programa.state() == QProcess::Running
               && espera.elapsed() < 60000)
            QThread::msleep(50);
        ASSERT_EQ(programa.state(), QProcess::Running) << programa.readAllStandardError().toStdString();
        ASSERT_TRUE(TemArquivoAberto(programa.processId(), arquivo)) << "o programa não abriu o banco";
        QThread::msleep(300); // well into its start-up, past the attach

        SinalizarEEsperarSaida(programa, sinal);
    }
}

// A terminal holding an uncommitted change when the signal comes: the change is rolled back
// and the same connection still works afterwards (the client's own handler would have cut it).
TEST(EncerramentoPorSinal, ConexaoSobreviveAoSinalEATransacaoAbertaEDesfeita)
{
    TempDatabase banco;
    caravo::test::ExecComoDono(banco.Conexao(), "INSERT INTO CONFIG_EMPRESAS (EMPRESA, RAZAO_SOCIAL, END_UF, NFCE_SEQUENCIA) VALUES (1, 'L', 'PR', 500)");
    banco.Fechar(); // embedded: the terminal takes the file
    for (int sinal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sinal == SIGTERM ? "SIGTERM" : "SIGINT");
        QProcess terminal;
        terminal.start(QStringLiteral(CARAVO_TERMINAL_TESTE),
                       {QStringLiteral("espera"), QString(), QStringLiteral("0"), QString(), banco.Arquivo(),
                        QStringLiteral("7"), QStringLiteral("0")});
        ASSERT_TRUE(terminal.waitForReadyRead(30000)) << terminal.readAllStandardError().toStdString();
        ASSERT_EQ(terminal.readLine().trimmed(), "pronto");
        SinalizarEEsperarSaida(terminal, sinal);
    }
    auto c = banco.NovaConexao();
    TCrvQuery q(&*c);
    q.SetSQL(QStringLiteral("SELECT COUNT(*) FROM CONFIG_EMPRESAS WHERE EMPRESA = 1 AND NFCE_SEQUENCIA = 514"));
    q.Open();
    EXPECT_EQ(q.Fields(0).AsInteger(), 1)
        << "esperado 500 + 7 por sinal, sem o 999999 não confirmado";
}
