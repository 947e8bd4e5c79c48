#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <gtest/gtest.h>
#include <utility>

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

namespace {

// A new terminal builds the program alone in the light build (the one scripts/build.sh makes with
// CARAVO_TERMINAL=1); a folder that already holds a build keeps it as it is.
TEST(Join, TerminalNovoConstroiSoOProgramaNaConstrucaoLeve)
{
    QTcpServer servidor; // the shop's server answering on its port
    ASSERT_TRUE(servidor.listen(QHostAddress::LocalHost));
    for (const bool construidoAntes : {false, true}) {
        SCOPED_TRACE(construidoAntes ? "pasta com construção" : "pasta nova");
        const QString raiz = caravo::test::NovaPastaTemporaria(QStringLiteral("join"));
        QDir(raiz).mkpath(QStringLiteral("scripts"));
        const QString script = raiz + QStringLiteral("/scripts/join");
        ASSERT_TRUE(QFile::copy(QStringLiteral(CARAVO_SCRIPTS "/join"), script));
        QFile::setPermissions(script, QFile::ReadOwner | QFile::ExeOwner);
        if (construidoAntes) {
            QDir(raiz).mkpath(QStringLiteral("build"));
            QFile ninja(raiz + QStringLiteral("/build/build.ninja"));
            ASSERT_TRUE(ninja.open(QIODevice::WriteOnly));
        }
        // the installer passes; the build writes down how it was asked, and stops the script
        const QString marca = raiz + QStringLiteral("/construcao");
        const std::pair<const char*, QString> falsos[] = {
            {"install-deps.sh", QStringLiteral("#!/bin/sh\nexit 0\n")},
            {"build.sh", QStringLiteral("#!/bin/sh\necho \"terminal=${CARAVO_TERMINAL:-} testes=${CARAVO_TESTS:-} alvos=$*\" > '%1'\n"
                                        "exit 1\n")
                             .arg(marca)},
        };
        for (const auto& [nome, texto] : falsos) {
            QFile f(raiz + QStringLiteral("/scripts/") + QString::fromLatin1(nome));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(texto.toUtf8());
            f.close();
            f.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
        }
        QProcess join;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("CARAVO_TERMINAL"));
        env.remove(QStringLiteral("CARAVO_TESTS"));
        env.remove(QStringLiteral("BUILD_DIR"));
        env.insert(QStringLiteral("CARAVO_FB_PASSWORD"), QStringLiteral("x"));
        env.insert(QStringLiteral("CARAVO_HOME"), raiz + QStringLiteral("/Caravo"));
        join.setProcessEnvironment(env);
        join.setStandardInputFile(QProcess::nullDevice());
        join.start(script, {QStringLiteral("127.0.0.1/%1:/srv/caravo.fdb").arg(servidor.serverPort())});
        ASSERT_TRUE(join.waitForFinished(60000));
        EXPECT_NE(join.exitCode(), 0);
        QFile f(marca);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << join.readAllStandardError().toStdString();
        const std::string pedido = f.readAll().trimmed().toStdString();
        EXPECT_EQ(pedido, construidoAntes ? "terminal= testes= alvos=caravo" : "terminal=1 testes= alvos=caravo");
    }
}

} // namespace
