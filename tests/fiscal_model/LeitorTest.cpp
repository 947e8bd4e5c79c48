/*
 * Checks how TLeitor cuts groups out of XML text and converts the fields inside them. Text goes
 * into Arquivo, rExtrai copies a numbered level's group into Nivel and Grupo, and rCampo and
 * rAtributo then search the current Grupo, so the order of the cuts decides what a field read
 * sees. The remaining cases cover setting Grupo by hand, storing and restoring it, and loading a
 * file with its encoding converted.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>

#include "CrvException.h"
#include "CrvUtil.h"
#include "pcnLeitor.h"
#include "support/TestEnv.h"

namespace {
// Holds awkward spots on purpose: an empty CNPJ before the CPF, a lower-case xnome ahead of the
// nested xNome, and a second item with mixed number and date formats.
const QByteArray kDoc =
    "<?xml version=\"1.0\"?><NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\">"
    "<infNFe versao=\"4.00\" Id=\"NFe123\"><emit><CNPJ></CNPJ><CPF>12345678909</CPF>"
    "<xnome>Loja &amp; Cia &#233;</xnome><enderEmit><xNome>Outra</xNome></enderEmit></emit>"
    "<det nItem=\"1\"><prod><vProd>10.50</vProd></prod></det>"
    "<det nItem=\"2\"><prod><vProd>1.234,56</vProd><cNF>-12</cNF><vVazio></vVazio>"
    "<dhEmi>2024-03-05T14:07:09-03:00</dhEmi><dVenc>05/03/2024</dVenc><dCFe>20240305</dCFe>"
    "<hSai>14:07:09</hSai><x a='1'>attr</x></prod></det></infNFe></NFe>";
}

TEST(Leitor, ExtraiGruposEItens)
{
    TLeitor l;
    l.Arquivo = kDoc;
    EXPECT_TRUE(l.rExtrai(1, "infNFe").startsWith("<infNFe versao="));
    EXPECT_EQ(l.rAtributo("versao", "infNFe"), QStringLiteral("4.00"));
    EXPECT_EQ(l.rAtributo("Id=", "infNFe"), QStringLiteral("NFe123"));
    const QByteArray det2 = l.rExtrai(2, "det", "", 2);
    EXPECT_TRUE(det2.startsWith("<det nItem=\"2\">"));
    EXPECT_TRUE(det2.endsWith("</det>"));
    EXPECT_EQ(l.Nivel[2], det2);
    // There is no third det, so the result and Grupo are empty; a field read right after a missed
    // cut would find nothing.
    EXPECT_TRUE(l.rExtrai(2, "det", "", 3).isEmpty());
    EXPECT_TRUE(l.Grupo.isEmpty());
    EXPECT_EQ(l.Nivel[2], det2); // a missed cut keeps the level's old text
    EXPECT_TRUE(l.rExtrai(1, "inexistente").isEmpty());
    EXPECT_THROW(l.rExtrai(11, "det"), ECrvException);

    l.rExtrai(2, "emit");
    // Names match without regard to case, so xnome is found first, and its entities are decoded.
    EXPECT_EQ(l.rCampo(tcStr, "xNome").toString(), QStringLiteral("Loja & Cia é"));
    EXPECT_EQ(l.rCampo(tcStr, "xNome", "enderEmit").toString(), QStringLiteral("Loja & Cia é"));
    EXPECT_EQ(l.rCampoCNPJCPF(), QStringLiteral("12345678909"));
    EXPECT_EQ(l.rCampo(tcStr, "naoHa").toString(), QString());
}

TEST(Leitor, ConverteCampos)
{
    TLeitor l;
    l.Arquivo = kDoc;
    l.rExtrai(1, "det");
    EXPECT_DOUBLE_EQ(l.rCampo(tcDe2, "vProd").toDouble(), 10.5);
    l.rExtrai(1, "det", "", 2);
    // Here the dot groups thousands and the comma marks decimals, whereas in the first item's
    // 10.50 the dot is the decimal mark.
    EXPECT_DOUBLE_EQ(l.rCampo(tcDe2, "vProd").toDouble(), 1234.56);
    EXPECT_DOUBLE_EQ(l.rCampo(tcDe2, "vVazio").toDouble(), 0);
    // The minus sign is dropped: "-12" reads as 12.
    EXPECT_EQ(l.rCampo(tcInt, "cNF").toInt(), 12);
    EXPECT_EQ(l.rCampo(tcInt, "vVazio").toInt(), 0);
    // The time is kept as written: the -03:00 offset does not shift 14:07:09. UTC serves only as
    // the label for comparing.
    const QDateTime esperado(QDate(2024, 3, 5), QTime(14, 7, 9), Qt::UTC);
    EXPECT_EQ(DeTDateTime(l.rCampo(tcDatHor, "dhEmi").toDouble()), esperado);
    EXPECT_EQ(DataDeTDateTime(l.rCampo(tcDatVcto, "dVenc").toDouble()), QDate(2024, 3, 5));
    EXPECT_EQ(DataDeTDateTime(l.rCampo(tcDatCFe, "dCFe").toDouble()), QDate(2024, 3, 5));
    EXPECT_EQ(DataDeTDateTime(l.rCampo(tcDat, "dhEmi").toDouble()), QDate(2024, 3, 5));
    // A time is a fraction of a day: 50829 seconds over 86400, about 0.5883.
    EXPECT_NEAR(l.rCampo(tcHor, "hSai").toDouble(), (14 * 3600 + 7 * 60 + 9) / 86400.0, 1e-9);
    EXPECT_EQ(l.rCampo(tcDat, "vVazio").toDouble(), 0.0);
    EXPECT_EQ(l.rCampo(tcStr, "x").toString(), QStringLiteral("attr"));
    EXPECT_EQ(l.rAtributo("a", "<x"), QStringLiteral("1"));
    try {
        l.rCampo(tcBoolStr, "vProd");
        // Reached only if nothing was thrown, so a silent read of this unsupported type cannot
        // pass.
        FAIL();
    } catch (const ECrvException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Tag <VPROD> com conteúdo inválido. 1.234,56"));
    }

    TLeitor d;
    d.Grupo = "<dh>05/03/2024 14:07:09</dh><dh2>05/03/202414:07:09</dh2><ruim>20x4-01-01</ruim>";
    EXPECT_EQ(DeTDateTime(d.rCampo(tcDatHor, "dh").toDouble()), esperado);
    // A date and time with no separator between them must still split after the tenth character.
    EXPECT_EQ(DeTDateTime(d.rCampo(tcDatHor, "dh2").toDouble()), esperado);
    EXPECT_THROW(d.rCampo(tcDat, "ruim"), ECrvException);

    TLeitor f;
    // In this mode the digits carry implied decimals taken from the field type: 12345 as tcDe2 is
    // 123.45, and 5 as tcDe3 is 0.005.
    f.FloatIsIntString = true;
    f.Grupo = "<v>12345</v><w>5</w>";
    EXPECT_DOUBLE_EQ(f.rCampo(tcDe2, "v").toDouble(), 123.45);
    EXPECT_DOUBLE_EQ(f.rCampo(tcDe3, "w").toDouble(), 0.005);
}

TEST(Leitor, PosLastGrupoECarregar)
{
    // Positions count from 1, which leaves 0 free to mean not found.
    EXPECT_EQ(TLeitor::PosLast("ab", "xabyab"), 5);
    EXPECT_EQ(TLeitor::PosLast("z", "xabyab"), 0);

    TLeitor l;
    l.Arquivo = "<a>1</a>";
    // With nothing stored yet, restoring falls back to the whole Arquivo.
    l.GroupRestore();
    EXPECT_EQ(l.Grupo, l.Arquivo);
    l.Grupo = "g1";
    l.GroupStore();
    l.Grupo = "g2";
    // Passing false restores the text but leaves the entry in Group, hence the size of 1 below.
    l.GroupRestore(false);
    EXPECT_EQ(l.Grupo, "g1");
    EXPECT_EQ(l.Group.size(), 1);

    const QString pasta = caravo::test::NovaPastaTemporaria();
    QFile f(pasta + "/a.xml");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<a>\xE7</a>\n<b>2</b>"); // Windows-1252 text
    f.close();
    ASSERT_TRUE(l.CarregarArquivo(pasta + "/a.xml"));
    // Byte E7 becomes the UTF-8 pair C3 A7, the lone LF becomes CR LF, and the last line gains a
    // line end it did not have.
    EXPECT_EQ(l.Arquivo, QByteArray("<a>\xC3\xA7</a>\r\n<b>2</b>\r\n"));
    EXPECT_THROW(l.CarregarArquivo(pasta + "/nao.xml"), ECrvException);
}
