/*
 * Checks how TIniFile reads, edits and protects settings files, using real files in temporary
 * folders. Each test writes exact bytes or starts with no file, works through TIniFile, then looks
 * at the values, the bytes on disk or the permissions. Lookups ignore case, edits leave the other
 * lines alone, and each write is expected on disk while the object is still alive. A missing file
 * counts as empty, while one that cannot be read is reported through ErroLeitura.
 */
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include "IniFile.h"
#include "support/TestEnv.h"

namespace {

// Writes the bytes untouched (no text mode, so \r\n stays as given) in a newly requested folder.
// The QFile closes when the function returns, so the content is on disk before a TIniFile opens
// it.
QString NovoIni(const QByteArray& conteudo)
{
    const QString arq = caravo::test::NovaPastaTemporaria(QStringLiteral("ini")) + QStringLiteral("/t.ini");
    QFile f(arq);
    f.open(QIODevice::WriteOnly);
    f.write(conteudo);
    return arq;
}

// Reads the raw bytes without going through TIniFile, so encoding, line ends and blank lines can
// be compared exactly.
QByteArray Ler(const QString& arq)
{
    QFile f(arq);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

TEST(IniFile, ReadsWindowsStyleWithoutRegardToCase)
{
    const QString arq = NovoIni("; comentario\r\n[Parametros]\r\nDatabase = C:\\Caravo\\DB\\Caravo.fdb \r\n"
                                "porta=abc\r\nEmpresa=7\r\nNome=\"  Loja  \"\r\n# outro\r\n[BALANCA]\r\nModelo=  balNenhum\r\n");
    TIniFile ini(arq);
    // The blanks around the equals sign and at the end of the line are dropped; the quoted value
    // further down keeps its own blanks and loses only the quotes.
    EXPECT_EQ(ini.ReadString("PARAMETROS", "DATABASE"), QStringLiteral("C:\\Caravo\\DB\\Caravo.fdb"));
    EXPECT_EQ(ini.ReadInteger("parametros", "EMPRESA", 1), 7);
    EXPECT_EQ(ini.ReadInteger("PARAMETROS", "porta", 3050), 3050); // not a number: default
    EXPECT_EQ(ini.ReadInteger("PARAMETROS", "ausente", 3050), 3050);
    EXPECT_EQ(ini.ReadString("PARAMETROS", "Nome"), QStringLiteral("  Loja  "));
    EXPECT_EQ(ini.ReadString("balanca", "modelo"), QStringLiteral("balNenhum"));
    EXPECT_EQ(ini.ReadString("BALANCA", "; comentario", "x"), QStringLiteral("x"));
    EXPECT_TRUE(ini.SectionExists("balanca"));
    // Keys are listed in file order with the spelling of the file, without the comment line that
    // stands among them.
    EXPECT_EQ(ini.ReadSection("PARAMETROS"), (QStringList{"Database", "porta", "Empresa", "Nome"}));
}

TEST(IniFile, WritesInPlaceKeepingCommentsAndOtherKeys)
{
    const QString arq = NovoIni("; topo\n[PARAMETROS]\nServer=srv\n\n[OUTRA]\nA=1\n");
    {
        TIniFile ini(arq);
        // The key is found despite the different case, and the expected file keeps its spelling,
        // Server. An empty value leaves the key in place with nothing after the equals sign.
        ini.WriteString("parametros", "SERVER", "");
        // A new key goes after the last key of its section and before the blank line, so the gap
        // between sections survives.
        ini.WriteString("PARAMETROS", "Database", "c:\\caravo\\db\\caravo.fdb");
        ini.WriteInteger("NOVA", "X", 5);
        ini.WriteString("OUTRA", "Texto", "ação");
    }
    // In a file with no byte-order mark, accented letters are stored as one byte each (E7 and E3
    // here), and a new section is added at the end after a blank line.
    EXPECT_EQ(Ler(arq), QByteArray("; topo\n[PARAMETROS]\nServer=\nDatabase=c:\\caravo\\db\\caravo.fdb\n\n"
                                   "[OUTRA]\nA=1\nTexto=a\xE7\xE3o\n\n[NOVA]\nX=5\n"));
    TIniFile relido(arq);
    EXPECT_EQ(relido.ReadString("OUTRA", "texto"), QStringLiteral("ação"));
    relido.DeleteKey("outra", "A");
    relido.EraseSection("nova");
    // A new object reads the file again, so this proves the deletion reached the disk and not just
    // the memory of relido.
    EXPECT_FALSE(TIniFile(arq).ValueExists("OUTRA", "A"));
    EXPECT_FALSE(TIniFile(arq).SectionExists("NOVA"));
}

TEST(IniFile, MissingFileReadsDefaultsAndIsCreatedOnWrite)
{
    const QString arq = caravo::test::NovaPastaTemporaria(QStringLiteral("ini")) + QStringLiteral("/novo.ini");
    TIniFile ini(arq);
    EXPECT_EQ(ini.ReadString("PARAMETROS", "Server", "padrao"), QStringLiteral("padrao"));
    // Reading defaults must not create the file; only the write below does.
    EXPECT_FALSE(QFile::exists(arq));
    ini.WriteInteger("PARAMETROS", "EMPRESA", 1);
    EXPECT_EQ(Ler(arq), QByteArray("[PARAMETROS]\nEMPRESA=1\n"));
}

TEST(IniFile, FileHoldingASecretIsOwnerOnly)
{
    const QString pasta = caravo::test::NovaPastaTemporaria(QStringLiteral("ini"));
    // Qt also reports separate bits for the current user, which depend on who runs the test. The
    // mask drops them, so the comparisons below see only the owner, group and others bits.
    const auto modo = [](const QString& arq) { return QFile::permissions(arq) & QFileDevice::Permissions(0x7077); }; // owner, group, others
    const QFileDevice::Permissions soDono = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const QFileDevice::Permissions todos = soDono | QFileDevice::ReadGroup | QFileDevice::ReadOther;

    // written by the program: owner-only from the write that puts the secret in
    const QString novo = pasta + QStringLiteral("/novo.ini");
    TIniFile ini(novo);
    ini.WriteString("PARAMETROS", "Server", "srv");
    ini.WriteString("PARAMETROS", "Password", "segredo");
    EXPECT_EQ(modo(novo), soDono);
    // A later write to another key must not loosen the file again, since the secret is still
    // inside.
    ini.WriteString("PARAMETROS", "Server", "outro");
    EXPECT_EQ(modo(novo), soDono);

    // already there, readable by everyone: tightened when opened
    const QString antigo = pasta + QStringLiteral("/antigo.ini");
    QFile f(antigo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[PARAMETROS]\nPassword=segredo\n");
    f.close();
    // Set explicitly, because the permissions of a new file depend on the system's umask.
    QFile::setPermissions(antigo, todos);
    // Only a read is done here, so the tightening checked below must come from opening the file.
    EXPECT_EQ(TIniFile(antigo).ReadString("PARAMETROS", "Password"), QStringLiteral("segredo"));
    EXPECT_EQ(modo(antigo), soDono);

    // without a secret (or with an empty one) it stays as the shop set it
    const QString comum = pasta + QStringLiteral("/comum.ini");
    TIniFile(comum).WriteString("PARAMETROS", "Password", "");
    QFile::setPermissions(comum, todos);
    // The write must also preserve the wider permissions, not just leave them alone when nothing
    // changes.
    TIniFile(comum).WriteString("PARAMETROS", "Server", "srv");
    EXPECT_EQ(modo(comum), todos);
}

TEST(IniFile, UnreadableFileSaysWhy)
{
    const QString pasta = caravo::test::NovaPastaTemporaria(QStringLiteral("ini"));
    EXPECT_TRUE(TIniFile(pasta + QStringLiteral("/nao-existe.ini")).ErroLeitura().isEmpty());
    // A folder with the name of the file cannot be read as a file by any user, whereas removing
    // read permission would not stop an administrator account.
    ASSERT_TRUE(QDir().mkpath(pasta + QStringLiteral("/pasta.ini")));
    const TIniFile ini(pasta + QStringLiteral("/pasta.ini"));
    EXPECT_FALSE(ini.ErroLeitura().isEmpty());
    EXPECT_EQ(ini.ReadString("PARAMETROS", "Server", "padrao"), QStringLiteral("padrao"));
}

// A settings file saved by an editor that writes a byte-order mark: UTF-8, and not damaged.
TEST(IniFile, ByteOrderMarkReadsAsUtf8)
{
    const QString arq = NovoIni("\xEF\xBB\xBF[PARAMETROS]\r\nDatabase=C:\\Caravo\\DB\\Caravo.fdb\r\nNome=S\xC3\xA3o Jo\xC3\xA3o\r\n");
    // An empty text means that no problem was found, so the mark must not be taken as part of the
    // first section's name.
    EXPECT_EQ(ProblemaArquivoIni(arq), QString());
    TIniFile ini(arq);
    EXPECT_EQ(ini.ReadString("PARAMETROS", "Database"), QStringLiteral("C:\\Caravo\\DB\\Caravo.fdb"));
    // The bytes C3 A3 must become the single letter ã; read one byte per letter, they would give
    // two.
    EXPECT_EQ(ini.ReadString("PARAMETROS", "Nome"), QString::fromUtf8("S\xC3\xA3o Jo\xC3\xA3o"));
    // The mark does not excuse a damaged file: text outside any section is still reported.
    EXPECT_FALSE(ProblemaArquivoIni(NovoIni("\xEF\xBB\xBFsem secao\r\n")).isEmpty());
}

} // namespace
