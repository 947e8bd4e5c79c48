#include "support/TestEnv.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUuid>

#include <cstdlib>
#include <gtest/gtest.h>
#include <grp.h>
#include <unistd.h>

#include "CaravoRoot.h"
#include "DialogService.h"
#include "RegraArquivos.h"

namespace caravo::test {

namespace {
QTemporaryDir* g_raiz = nullptr;
int g_perguntasEsperadas = 0;

// A refused question fails its test even when the program caught the exception and went on.
class VigiaPerguntasNoAto : public ::testing::EmptyTestEventListener
{
    int m_inicio = 0;
    void OnTestStart(const ::testing::TestInfo&) override
    {
        m_inicio = TDialogService::PerguntasRecusadas();
        g_perguntasEsperadas = 0;
    }
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        const int recusadas = TDialogService::PerguntasRecusadas() - m_inicio;
        EXPECT_EQ(recusadas, g_perguntasEsperadas)
            << "pergunta feita com uma operação em curso: \"" << TDialogService::UltimaPerguntaRecusada().toStdString() << "\"";
    }
};
} // namespace

void VigiarPerguntasNoAto()
{
    ::testing::UnitTest::GetInstance()->listeners().Append(new VigiaPerguntasNoAto);
}

void PerguntaNoAtoEsperada(int n) { g_perguntasEsperadas += n; }

void PrepararAmbienteTeste()
{
    if (g_raiz)
        return;
    // the program's start-up rule for files, so that a writer that widens it shows
    AplicarRegraArquivos();
    g_raiz = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/caravo-test-XXXXXX"));
    // Each test process leaves a root of a few hundred megabytes (databases): remove it at the end,
    // or a day of test runs fills the disk.
    std::atexit([] {
        delete g_raiz;
        g_raiz = nullptr;
    });
    const QString raiz = g_raiz->path() + QStringLiteral("/Caravo");
    QDir().mkpath(raiz + QStringLiteral("/Binarios"));
    qputenv("CARAVO_HOME", raiz.toUtf8());
    DefinirRaizCaravo(raiz);
}

bool SoDoDono(const QString& arquivo)
{
    const QFileDevice::Permissions outros = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                            | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    const QFileInfo f(arquivo);
    return f.exists() && !(f.permissions() & outros);
}

RegraDoGrupo::RegraDoGrupo()
{
    const group* g = ::getgrgid(::getgid());
    Aplicada = g && AplicarRegraArquivos(QString::fromLocal8Bit(g->gr_name));
}

RegraDoGrupo::~RegraDoGrupo() { AplicarRegraArquivos(); }

QString PastaFontes()
{
    const QByteArray env = qgetenv("CARAVO_SOURCE_DIR");
    return env.isEmpty() ? QStringLiteral(CARAVO_SOURCE_DIR) : QString::fromUtf8(env);
}

QString PastaCompartilhada()
{
    const QByteArray env = qgetenv("CARAVO_SHARED_DIR");
    if (!env.isEmpty())
        return QString::fromUtf8(env);
    return QDir::cleanPath(PastaFontes() + QStringLiteral("/../shared"));
}

QString NovaPastaTemporaria(const QString& prefixo)
{
    PrepararAmbienteTeste();
    const QString p = g_raiz->path() + QStringLiteral("/") + prefixo + QStringLiteral("-")
        + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
    QDir().mkpath(p);
    return p;
}

} // namespace caravo::test
