#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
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

namespace {

// The terminal's light build compiles each library as one unit: a source kept apart, or a library
// split into several units, reads the toolkit's headers again (minutes more on a terminal's two
// cores). The program is linked with lld when the machine has it.
TEST(Join, ConstrucaoLeveCompilaCadaBibliotecaNumaUnidade)
{
    const QString fonte = QFileInfo(QStringLiteral(CARAVO_SCRIPTS)).absolutePath();
    const QString pasta = caravo::test::NovaPastaTemporaria(QStringLiteral("terminal"));
    QProcess cmake;
    cmake.setProcessChannelMode(QProcess::MergedChannels);
    cmake.start(QStringLiteral("cmake"), {QStringLiteral("-S"), fonte, QStringLiteral("-B"), pasta, QStringLiteral("-G"),
                                          QStringLiteral("Ninja"), QStringLiteral("-DCMAKE_BUILD_TYPE=Release"),
                                          QStringLiteral("-DCARAVO_TERMINAL=ON")});
    ASSERT_TRUE(cmake.waitForFinished(300000));
    ASSERT_EQ(cmake.exitCode(), 0) << cmake.readAll().toStdString();
    QFile ninja(pasta + QStringLiteral("/build.ninja"));
    ASSERT_TRUE(ninja.open(QIODevice::ReadOnly));
    const QString regras = QString::fromUtf8(ninja.readAll());

    // every object the libraries and the program compile, per target
    QMap<QString, QStringList> objetos;
    static const QRegularExpression objeto(QStringLiteral("^build CMakeFiles/(caravo[a-z_]*)\\.dir/(\\S+)\\.o:"),
                                           QRegularExpression::MultilineOption);
    for (auto m = objeto.globalMatch(regras); m.hasNext();) {
        const auto o = m.next();
        objetos[o.captured(1)] << o.captured(2);
    }
    ASSERT_TRUE(objetos.contains(QStringLiteral("caravo_frame")));
    ASSERT_TRUE(objetos.contains(QStringLiteral("caravo_pos")));
    for (auto it = objetos.cbegin(); it != objetos.cend(); ++it) {
        if (!it.key().startsWith(u"caravo_")) // the program's own one source
            continue;
        QStringList proprios;
        for (const QString& o : it.value())
            if (!o.contains(QStringLiteral("_autogen/"))) // the toolkit's generated sources
                proprios << o;
        EXPECT_EQ(proprios, QStringList{QStringLiteral("Unity/unity_0_cxx.cxx")}) << it.key().toStdString();
    }
    EXPECT_FALSE(regras.contains(QStringLiteral("tests_"))) << "a construção leve traz suítes de teste";
    if (!QStandardPaths::findExecutable(QStringLiteral("ld.lld")).isEmpty()) {
        static const QRegularExpression ligacao(QStringLiteral("^build caravo: CXX_EXECUTABLE_LINKER\\S*[^\\n]*\\n(?:  [^\\n]*\\n)*"),
                                                QRegularExpression::MultilineOption);
        const auto m = ligacao.match(regras);
        ASSERT_TRUE(m.hasMatch());
        EXPECT_TRUE(m.captured(0).contains(QStringLiteral("-fuse-ld=lld"))) << m.captured(0).toStdString();
    }
}

} // namespace
