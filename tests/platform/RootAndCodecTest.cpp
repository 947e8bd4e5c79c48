#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QList>
#include <functional>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include "CaravoRoot.h"
#include "Classe.LogError.h"
#include "IniFile.h"
#include "RegraArquivos.h"
#include "TextCodec.h"
#include "support/TestEnv.h"

TEST(CaravoRoot, MapsWindowsPathsCaseInsensitively)
{
    const QString raiz = caravo::test::NovaPastaTemporaria(QStringLiteral("root")) + QStringLiteral("/Caravo");
    const QString antiga = RaizCaravo();
    DefinirRaizCaravo(raiz);
    QDir().mkpath(raiz + QStringLiteral("/DB"));
    QDir().mkpath(raiz + QStringLiteral("/NFE/GERADAS"));

    EXPECT_EQ(CaminhoCaravo(QStringLiteral("c:\\caravo\\db\\caravo.fdb")), raiz + QStringLiteral("/DB/caravo.fdb"));
    EXPECT_EQ(CaminhoCaravo(QStringLiteral("C:\\Caravo\\NFE\\Geradas\\")), raiz + QStringLiteral("/NFE/GERADAS/"));
    EXPECT_EQ(PastaExecutavel(), raiz + QStringLiteral("/Binarios/"));
    EXPECT_EQ(CaminhoCaravo(QStringLiteral("C:\\Caravo")), raiz);
    EXPECT_EQ(CaminhoCaravo(QStringLiteral("/tmp/x\\y")), QStringLiteral("/tmp/x/y"));
    EXPECT_EQ(CaminhoCaravo(QStringLiteral("C:\\CaravoX\\a")), QStringLiteral("C:/CaravoX/a"));
    EXPECT_TRUE(QDir(GarantirPastaCaravo(QStringLiteral("C:\\Caravo\\Schemas\\NFe"))).exists());
    DefinirRaizCaravo(antiga);
}

TEST(TextCodec, Windows1252RoundTrip)
{
    const QString texto = QStringLiteral("São Paulo – 5€ “aspas”");
    const QByteArray b = ParaWin1252(texto);
    EXPECT_EQ(b.size(), texto.size());
    EXPECT_EQ(static_cast<unsigned char>(b.at(1)), 0xE3);
    EXPECT_EQ(DeWin1252(b), texto);
    EXPECT_FALSE(CabeEmWin1252(QStringLiteral("a😀b")));
    // the code page's letters above ASCII, its punctuation of 0x80..0x9F and the controls it leaves
    // unassigned fit; a letter outside it, or half of a pair, does not
    for (const QString& cabe : {texto, QStringLiteral("ÀÿŒœŠšŽžŸƒ—™"), QString(QChar(0x81)), QString()})
        EXPECT_TRUE(CabeEmWin1252(cabe)) << cabe.toStdString();
    for (const QString& naoCabe : {QStringLiteral("Ωmega"), QStringLiteral("ç\u2212"), QString(QChar(0xD83D)), QString(QChar(0x0100))})
        EXPECT_FALSE(CabeEmWin1252(naoCabe)) << naoCabe.toStdString();
    EXPECT_EQ(LimitarAWin1252(QStringLiteral("a😀b")), QStringLiteral("a?b"));
    EXPECT_EQ(ParaWin1252(QStringLiteral("漢")), QByteArray("?"));
}

// The start-up rule for files: private by default; a group named shares files and folders with
// it and gives it the root, so what is made under the root takes the group.
TEST(RegraArquivos, PrivadoOuDoGrupoNomeado)
{
    const QString raizAnterior = RaizCaravo();
    const QString raiz = caravo::test::NovaPastaTemporaria("regra");
    DefinirRaizCaravo(raiz);
    const auto modo = [](const QString& caminho) {
        struct stat st{};
        ::stat(QFile::encodeName(caminho).constData(), &st);
        return st.st_mode & 07777;
    };
    const auto criar = [](const QString& arquivo) {
        QFile f(arquivo);
        f.open(QIODevice::WriteOnly);
    };
    const group* g = ::getgrgid(::getgid());
    ASSERT_NE(g, nullptr);

    ASSERT_TRUE(AplicarRegraArquivos());
    QDir().mkpath(raiz + "/a/b");
    criar(raiz + "/a/b/x.txt");
    EXPECT_EQ(modo(raiz + "/a"), 0700u);
    EXPECT_EQ(modo(raiz + "/a/b/x.txt"), 0600u);
    // a file another process wrote readable by its group is put under the rule
    criar(raiz + "/fora.fdb");
    QFile::setPermissions(raiz + "/fora.fdb", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup);
    EXPECT_TRUE(AjustarArquivoARegra(raiz + "/fora.fdb"));
    EXPECT_EQ(modo(raiz + "/fora.fdb"), 0600u);

    EXPECT_TRUE(AplicarRegraArquivos(QString::fromLocal8Bit(g->gr_name)));
    QDir().mkpath(raiz + "/c");
    criar(raiz + "/c/y.txt");
    EXPECT_EQ(modo(raiz) & 02070, 02070u);
    EXPECT_EQ(modo(raiz + "/c"), 02770u);
    EXPECT_EQ(modo(raiz + "/c/y.txt"), 0660u);
    EXPECT_TRUE(AjustarArquivoARegra(raiz + "/fora.fdb"));
    EXPECT_EQ(modo(raiz + "/fora.fdb"), 0660u);

    // an unknown group keeps files private
    EXPECT_FALSE(AplicarRegraArquivos("grupo-que-nao-existe-7402"));
    criar(raiz + "/z.txt");
    EXPECT_EQ(modo(raiz + "/z.txt"), 0600u);
    DefinirRaizCaravo(raizAnterior);
}

// The program's writers follow the rule in force: owner-only by default, shared with the group
// the shop named; an older copy wider than the rule is brought under it when written again. The
// ini's database password follows the rule too: every user of the group's terminal needs it.
TEST(RegraArquivos, EscritoresSeguemARegra)
{
    const QString pasta = caravo::test::NovaPastaTemporaria("escritores");
    const auto modo = [](const QString& caminho) {
        struct stat st{};
        ::stat(QFile::encodeName(caminho).constData(), &st);
        return st.st_mode & 0777;
    };
    struct Escritor
    {
        const char* nome;
        std::function<QString()> escrever; // writes and says where
    };
    const QList<Escritor> escritores = {
        {"log de erros", [] {
             GetLogError().Log(QStringLiteral("cliente 123.456.789-09"), lsError);
             return GetLogError().LogFile();
         }},
        {"ini com senha", [&] {
             TIniFile ini(pasta + "/Caravo.ini");
             ini.WriteString("PARAMETROS", "Password", "segredo");
             return pasta + "/Caravo.ini";
         }},
        {"arquivo aberto pela regra", [&] {
             QFile f(pasta + "/relatorio.pdf");
             if (AbrirArquivoNaRegra(f, QIODevice::WriteOnly | QIODevice::Truncate))
                 f.write("%PDF");
             return f.fileName();
         }},
    };
    for (const Escritor& e : escritores) {
        SCOPED_TRACE(e.nome);
        const QString arquivo = e.escrever();
        EXPECT_EQ(modo(arquivo), 0600u);
        QFile::setPermissions(arquivo, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        e.escrever();
        EXPECT_EQ(modo(arquivo), 0600u) << "uma cópia antiga legível por outros";
        {
            caravo::test::RegraDoGrupo grupo;
            ASSERT_TRUE(grupo.Aplicada);
            e.escrever();
            EXPECT_EQ(modo(arquivo), 0660u) << "com o grupo da loja";
            QFile::setPermissions(arquivo, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup
                                               | QFile::ReadOther);
            e.escrever();
            EXPECT_EQ(modo(arquivo), 0660u) << "com o grupo, uma cópia legível por todos";
        }
        e.escrever();
        EXPECT_EQ(modo(arquivo), 0600u) << "de volta à regra privada";
    }
}
