#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <gtest/gtest.h>

#include "support/TestEnv.h"

// scripts/join against a server that does not answer: it says so, naming the server and the port,
// before it installs or builds anything (a terminal used to build for many minutes first).

namespace {

using namespace caravo::test;

TEST(Join, ServidorQueNaoRespondeParaAntesDeInstalarOuConstruir)
{
    // a copy of the script whose installer and build only leave a mark
    const QString raiz = NovaPastaTemporaria(QStringLiteral("join"));
    QDir(raiz).mkpath(QStringLiteral("scripts"));
    const QString script = raiz + QStringLiteral("/scripts/join");
    ASSERT_TRUE(QFile::copy(QStringLiteral(CARAVO_SCRIPTS "/join"), script));
    QFile::setPermissions(script, QFile::ReadOwner | QFile::ExeOwner);
    const QString marca = raiz + QStringLiteral("/passou");
    for (const char* nome : {"install-deps.sh", "build.sh"}) {
        QFile f(raiz + QStringLiteral("/scripts/") + QString::fromLatin1(nome));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("#!/bin/sh\necho %1 >> '%2'\nexit 1\n").arg(QString::fromLatin1(nome), marca).toUtf8());
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    }
    // a loopback port nothing listens on
    quint16 porta = 0;
    {
        QTcpServer s;
        ASSERT_TRUE(s.listen(QHostAddress::LocalHost));
        porta = s.serverPort();
    }
    QProcess join;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("CARAVO_FB_PASSWORD"), QStringLiteral("x"));
    env.insert(QStringLiteral("CARAVO_HOME"), raiz + QStringLiteral("/Caravo"));
    join.setProcessEnvironment(env);
    join.setStandardInputFile(QProcess::nullDevice());
    QElapsedTimer tempo;
    tempo.start();
    join.start(script, {QStringLiteral("127.0.0.1/%1:/var/lib/firebird/3.0/data/caravo.fdb").arg(porta)});
    ASSERT_TRUE(join.waitForFinished(60000));
    const QString erro = QString::fromUtf8(join.readAllStandardError());
    EXPECT_EQ(join.exitCode(), 1) << erro.toStdString();
    EXPECT_TRUE(erro.contains(QStringLiteral("O servidor 127.0.0.1 não responde na porta %1.").arg(porta))) << erro.toStdString();
    EXPECT_FALSE(QFileInfo::exists(marca)) << "instalou ou construiu antes de saber que o servidor não responde";
    EXPECT_FALSE(QFileInfo::exists(raiz + QStringLiteral("/Caravo"))) << "preparou a pasta do Caravo";
    EXPECT_LT(tempo.elapsed(), 30000);
}

} // namespace
