#include <gtest/gtest.h>

#include <QDir>

#include "CaravoRoot.h"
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
    EXPECT_EQ(LimitarAWin1252(QStringLiteral("a😀b")), QStringLiteral("a?b"));
    EXPECT_EQ(ParaWin1252(QStringLiteral("漢")), QByteArray("?"));
}
