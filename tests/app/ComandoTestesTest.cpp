#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>

#include "support/TestEnv.h"

// scripts/test stopped from outside (Ctrl+C, a time limit's TERM, a closed terminal's HUP) or
// ending by itself takes with it the suites it ran and the Firebird server it started; they
// were once left running after a time limit.

namespace {

using namespace caravo::test;

void Escrever(const QString& caminho, const QString& texto)
{
    QFile f(caminho);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(texto.toUtf8());
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Running and not a zombie waiting for its parent.
bool Vivo(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray linha = stat.readAll();
    const int fim = linha.lastIndexOf(')');
    return fim > 0 && linha.size() > fim + 2 && linha.at(fim + 2) != 'Z' && linha.at(fim + 2) != 'X';
}

qint64 LerPid(const QString& arquivo)
{
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    return f.readAll().trimmed().toLongLong();
}

// Waits (up to two minutes, so a fault does not hang the suite) until `condicao` holds.
template <typename F>
bool Aguardar(F condicao)
{
    for (int i = 0; i < 1200; ++i) {
        if (condicao())
            return true;
        QThread::msleep(100);
    }
    return condicao();
}

TEST(ComandoTestes, ParaOQueIniciouComoQuerQueTermine)
{
    struct Caso { const char* nome; int sinal; };
    const Caso casos[] = {{"TERM (limite de tempo)", SIGTERM}, {"INT (Ctrl+C)", SIGINT}, {"HUP", SIGHUP}, {"fim normal", 0}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // a copy of the script with an installer and a build that do nothing, a server that is a
        // long sleep, and a ctest whose suite is another one
        const QString raiz = NovaPastaTemporaria(QStringLiteral("comando-testes"));
        QDir(raiz).mkpath(QStringLiteral("scripts"));
        QDir(raiz).mkpath(QStringLiteral("build"));
        QDir(raiz).mkpath(QStringLiteral("bin"));
        const QString script = raiz + QStringLiteral("/scripts/test");
        ASSERT_TRUE(QFile::copy(QStringLiteral(CARAVO_SCRIPTS "/test"), script));
        QFile::setPermissions(script, QFile::ReadOwner | QFile::ExeOwner);
        Escrever(raiz + QStringLiteral("/scripts/install-deps.sh"), QStringLiteral("#!/bin/sh\nexit 0\n"));
        Escrever(raiz + QStringLiteral("/scripts/build.sh"), QStringLiteral("#!/bin/sh\nexit 0\n"));
        const QString servidor = raiz + QStringLiteral("/servidor.pid");
        Escrever(raiz + QStringLiteral("/scripts/firebird-server.sh"),
                 QStringLiteral("#!/bin/sh\n"
                                "case \"$1\" in\n"
                                "  start) sleep 1000 >/dev/null 2>&1 & echo $! > '%1' ;;\n"
                                "  stop) [ -f '%1' ] && kill \"$(cat '%1')\" ;;\n"
                                "esac\n")
                     .arg(servidor));
        const QString suite = raiz + QStringLiteral("/suite.pid");
        // the suite ends by itself in the normal case; otherwise it outlives any wait of the test
        Escrever(raiz + QStringLiteral("/bin/ctest"),
                 QStringLiteral("#!/bin/sh\nsleep %1 >/dev/null 2>&1 &\necho $! > '%2'\nwait\n")
                     .arg(c.sinal ? 1000 : 1)
                     .arg(suite));
        QProcess teste;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PATH"), raiz + QStringLiteral("/bin:") + env.value(QStringLiteral("PATH")));
        env.insert(QStringLiteral("CARAVO_SANITIZE"), QStringLiteral("0"));
        env.remove(QStringLiteral("BUILD_DIR"));
        teste.setProcessEnvironment(env);
        teste.setStandardInputFile(QProcess::nullDevice());
        teste.start(script, {});
        ASSERT_TRUE(teste.waitForStarted());
        ASSERT_TRUE(Aguardar([&] { return LerPid(suite) > 0 && LerPid(servidor) > 0; }))
            << teste.readAllStandardError().toStdString();
        const qint64 pidSuite = LerPid(suite);
        const qint64 pidServidor = LerPid(servidor);
        if (c.sinal)
            ::kill(pid_t(teste.processId()), c.sinal);
        const bool terminou = teste.waitForFinished(120000);
        if (!terminou)
            teste.kill();
        EXPECT_TRUE(terminou);
        EXPECT_TRUE(Aguardar([&] { return !Vivo(pidSuite); })) << "a suíte seguiu rodando";
        EXPECT_TRUE(Aguardar([&] { return !Vivo(pidServidor); })) << "o servidor seguiu rodando";
        if (c.sinal)
            EXPECT_NE(teste.exitCode(), 0);
        else
            EXPECT_EQ(teste.exitCode(), 0) << teste.readAllStandardError().toStdString();
        // nothing left behind whatever the outcome
        if (Vivo(pidSuite))
            ::kill(pid_t(pidSuite), SIGKILL);
        if (Vivo(pidServidor))
            ::kill(pid_t(pidServidor), SIGKILL);
    }
}

} // namespace
