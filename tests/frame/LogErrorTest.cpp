/*
 * Checks the shared logger against the real file on disk: entry format and encoding, behaviour
 * when writing fails, file permissions, and what database and screen errors leave behind. The
 * tests use the same log file, so each one deletes it before logging, and what it reads back
 * through lerLog() comes from its own calls. Running two of them at once against the same path
 * would mix their entries.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <stdexcept>

#include "CaravoRoot.h"
#include "Classe.LogError.h"
#include "FirebirdDatabase.h"
#include "ControlesTela.h"
#include "support/DialogAnswerer.h"
#include "support/TestEnv.h"

namespace {

// Gives empty bytes both for a missing file and for an empty one. The file is opened without the
// Text flag, so a carriage return would reach the caller untouched.
QByteArray lerLog()
{
    QFile f(GetLogError().LogFile());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(LogError, WritesOneLfLinePerEntryInUtf8)
{
    TLogError& log = GetLogError();
    EXPECT_EQ(&log, &TLogError::GetInstance());
    EXPECT_EQ(log.LogFile(), PastaExecutavel() + QStringLiteral("Caravo.log"));
    QFile::remove(log.LogFile());

    log.Log(QStringLiteral("Primeira falha ção"), lsError);
    EXPECT_TRUE(QFileInfo::exists(log.LogFile()));
    log.LogException(QStringLiteral("Erro ao conectar ao banco: "), std::runtime_error("sem conexão"), lsError);
    log.Log(QStringLiteral("linha1\nlinha2"), lsCritical);
    log.Log(QStringLiteral("aviso"), lsWarning);
    log.Log(QStringLiteral("info"), lsInfo);

    const QByteArray bytes = lerLog();
    EXPECT_FALSE(bytes.contains('\r'));
    const QList<QByteArray> linhas = bytes.split('\n');
    // Has to be an ASSERT, because the indexes up to linhas[5] below would be out of range with
    // fewer pieces.
    ASSERT_EQ(linhas.size(), 7); // 6 lines (one entry spans two) + the empty tail
    EXPECT_TRUE(linhas.last().isEmpty());

    const QRegularExpression formato(QStringLiteral(
        "^\\[\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\\] ERROR \\[Thread \\d+\\] Caravo: Primeira falha ção$"));
    EXPECT_TRUE(formato.match(QString::fromUtf8(linhas[0])).hasMatch()) << linhas[0].toStdString();
    EXPECT_TRUE(linhas[0].contains("falha \xC3\xA7\xC3\xA3o")); // UTF-8 bytes
    // The two spaces are expected: the context ends in "banco: " and the separator " - Exception:
    // " starts with a space of its own.
    EXPECT_TRUE(linhas[1].endsWith("Caravo: Erro ao conectar ao banco:  - Exception: sem conex\xC3\xA3o"));
    EXPECT_TRUE(linhas[2].contains("] CRITICAL [Thread "));
    EXPECT_TRUE(linhas[2].endsWith("Caravo: linha1"));
    // A line break inside a message goes out as it is, so the continuation has no timestamp or
    // level, and the warning moves to index 4 and the info to 5.
    EXPECT_EQ(linhas[3], QByteArray("linha2"));
    EXPECT_TRUE(linhas[4].contains("] WARNING [Thread "));
    EXPECT_TRUE(linhas[5].contains("] INFO [Thread "));
}

TEST(LogError, AFailingWriteIsSwallowed)
{
    TLogError& log = GetLogError();
    QFile::remove(log.LogFile());
    // A folder where the file should be makes every open fail.
    ASSERT_TRUE(QDir().mkpath(log.LogFile()));
    EXPECT_NO_THROW(log.Log(QStringLiteral("perdida"), lsError));
    EXPECT_NO_THROW(log.LogException(QStringLiteral("ctx"), std::runtime_error("x")));
    // The folder must go before the next call, which then shows that an earlier failure does not
    // leave the logger disabled.
    QDir(log.LogFile()).removeRecursively();
    log.Log(QStringLiteral("depois"), lsError);
    EXPECT_TRUE(lerLog().contains("Caravo: depois\n"));
}

TEST(LogError, DatabaseFailureCarriesTheEnginesOwnText)
{
    QFile::remove(GetLogError().LogFile());
    TCrvConexao c;
    c.Params.Database = caravo::test::NovaPastaTemporaria(QStringLiteral("log")) + QStringLiteral("/nao-existe.fdb");
    try {
        c.Open();
        // FAIL() returns from the test instead of throwing, so the catch below is not entered by
        // it.
        FAIL() << "abriu um banco inexistente";
    } catch (const EDatabaseError& e) {
        GetLogError().LogException(QStringLiteral("Erro ao conectar ao banco: "), e, lsError);
    }
    const QByteArray linha = lerLog();
    EXPECT_TRUE(linha.contains("Exception: N\xC3\xA3o foi poss\xC3\xADvel conectar ao banco de dados")) << linha.toStdString();
    // the engine's words, on the same line
    EXPECT_TRUE(linha.contains(" - Detalhe: ")) << linha.toStdString();
    EXPECT_TRUE(linha.contains("nao-existe.fdb\"") || linha.contains("I/O error")) << linha.toStdString();
}

// The log quotes customers' data in its errors: only its owner reads it.
TEST(LogError, OnlyItsOwnerReadsIt)
{
    TLogError& log = GetLogError();
    // Qt reports the owner's rights and the current user's separately, so a file owned by the
    // running user shows both pairs. The comparison is exact: one group or other bit makes it
    // fail.
    const QFileDevice::Permissions dono = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
                                          | QFileDevice::WriteUser;
    QFile::remove(log.LogFile());
    log.Log(QStringLiteral("cliente 123.456.789-09"), lsError);
    EXPECT_EQ(QFile::permissions(log.LogFile()), dono);
    // Widens a file that already exists, so the second entry proves that permissions are tightened
    // on later writes too, not just at creation.
    QFile::setPermissions(log.LogFile(), dono | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    log.Log(QStringLiteral("outra"), lsError);
    EXPECT_EQ(QFile::permissions(log.LogFile()), dono);
}

// What a screen's action meets is shown to the person and written to the log, so support finds it.
TEST(LogError, AnErrorAScreensActionShowsIsLoggedToo)
{
    QFile::remove(GetLogError().LogFile());
    // Must be in place before ExecutarAcao runs, as the dialog it raises is counted and read from
    // here.
    caravo::test::DialogAnswerer respostas;
    TCrvConexao c;
    c.Params.Database = caravo::test::NovaPastaTemporaria(QStringLiteral("log")) + QStringLiteral("/nao-existe.fdb");
    ExecutarAcao([&c] { c.Open(); });
    ASSERT_EQ(respostas.Quantidade(), 1);
    const QString mostrada = respostas.Ultimo().Texto;
    EXPECT_TRUE(mostrada.startsWith(QString::fromUtf8("Não foi possível conectar"))) << mostrada.toStdString();
    const QString log = QString::fromUtf8(lerLog());
    // Just the first 40 characters are compared, so the rest of the message may be laid out
    // differently in the log.
    EXPECT_TRUE(log.contains(QStringLiteral("ERROR")) && log.contains(mostrada.left(40))) << log.toStdString();

    // an action that goes well writes nothing
    QFile::remove(GetLogError().LogFile());
    ExecutarAcao([] {});
    EXPECT_TRUE(lerLog().isEmpty());
}

} // namespace
