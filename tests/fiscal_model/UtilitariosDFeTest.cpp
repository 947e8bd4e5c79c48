/*
 * Checks fiscal document helpers against fixed expected values, covering code validation,
 * municipality lookups, signature and XML text, hashing, time zones and exceptions. The
 * date-dependent checks first install a fixed clock through the fixture, and its teardown
 * uninstalls it so that no later test inherits the frozen time. Most cases compare a helper's
 * result with a literal, while the hash and the shipped tables are checked against an outside
 * source: the openssl command and a shared data folder. The time zone setting is process-wide
 * state outside the fixture's care, so the test that changes it restores it itself.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTimeZone>

#include "CrvDFeUtil.h"
#include "TextCodec.h"
#include "support/TestEnv.h"

namespace {

// Decodes the literal as UTF-8, so accented expectations such as São Paulo do not depend on the
// machine's locale.
QString Q(const char* s) { return QString::fromUtf8(s); }

class UtilitariosDFe : public ::testing::Test
{
protected:
    // An empty function removes the fixed clock, and this runs even when an assertion has ended
    // the test early.
    void TearDown() override { DefinirRelogioDFe({}); }
    // Freezes the clock at 10 June, 14:30 in the given offset, three hours behind UTC by default.
    // The lambda captures by copy because it is called after this function has returned.
    static void FixarRelogio(int ano, int offsetSegundos = -3 * 3600)
    {
        DefinirRelogioDFe([=] {
            return QDateTime(QDate(ano, 6, 10), QTime(14, 30, 0), Qt::OffsetFromUTC, offsetSegundos);
        });
    }
};

TEST_F(UtilitariosDFe, MunicipalityCodes)
{
    struct C { int codigo; bool valido; };
    // The seventh digit is a check digit: weights 1 and 2 alternate over the first six and the
    // digits of the products are added. For 3550308 that is 3+1+5+0+3+0 = 12, and 10-2 gives 8, so
    // 3550307 fails. 9999999, 2201919 and 2202251 break this rule yet must be accepted, while
    // 2201918 shows that the exception covers the exact code only. Wrong lengths and negative
    // values are refused.
    const C casos[] = {{9999999, true},  {2201919, true},  {2202251, true}, {2201918, false}, {3550308, true},
                       {3550307, false}, {355030, false},  {5300108, true}, {1100015, true},  {9900003, false},
                       {3500009, false}, {35503080, false}, {-3550308, false}};
    for (const C& c : casos)
        EXPECT_EQ(ValidarCodigoMunicipio(c.codigo), c.valido) << c.codigo;
    // Every municipality of the shipped IBGE table passes the check.
    int validos = 0;
    for (const TCrvIBGECidade& c : TCrvIBGE::Tabela())
        validos += ValidarCodigoMunicipio(c.CodMunicipio);
    EXPECT_EQ(validos, TCrvIBGE::Tabela().size());
    // Guards against an empty table, for which the equality above would hold as 0 == 0.
    EXPECT_GT(validos, 5500);
}

TEST_F(UtilitariosDFe, MunicipalityTableLookups)
{
    QString uf;
    EXPECT_EQ(ObterNomeMunicipio(3550308, uf), Q("São Paulo"));
    EXPECT_EQ(uf, Q("SP"));
    EXPECT_EQ(ObterNomeMunicipio(5300108, uf), Q("Brasília"));
    EXPECT_EQ(uf, Q("DF"));
    // An unknown code must also clear uf, which still holds DF from the previous lookup.
    EXPECT_EQ(ObterNomeMunicipio(3550309, uf), QString());
    EXPECT_EQ(uf, QString());
    // Passing the code check does not imply a table entry: 9999999 is valid above but has no name
    // here.
    EXPECT_EQ(ObterNomeMunicipio(9999999, uf), QString());
    // The search by name ignores case and accents, but the state must match; a miss gives 0.
    EXPECT_EQ(ObterCodigoMunicipio(Q("SAO PAULO"), Q("SP")), 3550308);
    EXPECT_EQ(ObterCodigoMunicipio(Q("são paulo"), Q("sp")), 3550308);
    EXPECT_EQ(ObterCodigoMunicipio(Q("São Paulo"), Q("RJ")), 0);
    EXPECT_EQ(ObterIBGE(Q("/tmp/x")).CacheArquivo, Q("/tmp/x/CrvIBGE.txt"));
}

TEST_F(UtilitariosDFe, ShippedIbgeDataIsThePublicOne)
{
    // The program ships the public IBGE data unchanged.
    if (!QFile::exists(caravo::test::PastaCompartilhada() + Q("/data/ibge/municipios.csv")))
        GTEST_SKIP() << "pasta compartilhada ausente";
    for (const char* nome : {"municipios.csv", "estados.csv"}) {
        QFile enviado(caravo::test::PastaFontes() + Q("/data/ibge/") + Q(nome));
        QFile publico(caravo::test::PastaCompartilhada() + Q("/data/ibge/") + Q(nome));
        // Stops the test here, since two files that failed to open would both read as empty and
        // compare equal.
        ASSERT_TRUE(enviado.open(QIODevice::ReadOnly) && publico.open(QIODevice::ReadOnly)) << nome;
        EXPECT_EQ(enviado.readAll(), publico.readAll()) << nome;
    }
}

TEST_F(UtilitariosDFe, CodeChecks)
{
    EXPECT_TRUE(ValidarAAMM(Q("2412")));
    EXPECT_FALSE(ValidarAAMM(Q("2413")));
    EXPECT_FALSE(ValidarAAMM(Q("2400")));
    EXPECT_FALSE(ValidarAAMM(Q("24-1")));
    EXPECT_TRUE(ValidarCodigoUF(35));
    EXPECT_TRUE(ValidarCodigoUF(91));
    EXPECT_FALSE(ValidarCodigoUF(0));
    EXPECT_FALSE(ValidarCodigoUF(3));
    EXPECT_TRUE(ValidarUF(Q("EX")));
    // State codes are case-sensitive here, unlike in the municipality search, which accepts "sp".
    EXPECT_FALSE(ValidarUF(Q("sp")));
    EXPECT_FALSE(ValidarUF(Q("S")));

    // The result has three states: 1 for a valid code, 0 for 19 and 0, and -1 for codes such as
    // 1059 that are refused.
    EXPECT_EQ(ValidarCodigoPais(1058), 1);
    EXPECT_EQ(ValidarCodigoPais(132), 1);
    EXPECT_EQ(ValidarCodigoPais(19), 0);
    EXPECT_EQ(ValidarCodigoPais(0), 0);
    EXPECT_EQ(ValidarCodigoPais(1059), -1);
    EXPECT_EQ(ValidarCodigoPais(-1), -1);

    EXPECT_TRUE(ValidarCNPJouCPF(Q("11.222.333/0001-81")));
    EXPECT_TRUE(ValidarCNPJouCPF(Q("123.456.789-09")));
    EXPECT_FALSE(ValidarCNPJouCPF(Q("123.456.789-00")));

    // The next two validators depend on the current year, so it is pinned to 2025.
    FixarRelogio(2025);
    // An empty number and twelve zeros both pass. Otherwise the first two digits are a year near
    // the clock's: 25 and 26 pass, 23 does not. A zero sequence after the year fails too.
    EXPECT_TRUE(ValidarNumeroRE(QString()));
    EXPECT_TRUE(ValidarNumeroRE(Q("000000000000")));
    EXPECT_TRUE(ValidarNumeroRE(Q("250000000001")));
    EXPECT_TRUE(ValidarNumeroRE(Q("260000000999")));
    EXPECT_FALSE(ValidarNumeroRE(Q("230000000001")));
    EXPECT_FALSE(ValidarNumeroRE(Q("250000000000")));
    EXPECT_FALSE(ValidarNumeroRE(Q("25000000001")));
    // The year may have two or four digits, and changing the final digit from 8 to 7 invalidates
    // the number.
    EXPECT_TRUE(ValidarDrawback(Q("251234568")));
    EXPECT_TRUE(ValidarDrawback(Q("20251234568")));
    EXPECT_FALSE(ValidarDrawback(Q("251234567")));
    // The same number that passed in 2025 is refused once the clock moves five years on.
    FixarRelogio(2030);
    EXPECT_FALSE(ValidarDrawback(Q("251234568")));

    EXPECT_TRUE(ValidarRECOPI(Q("20150106123456789026")));
    EXPECT_FALSE(ValidarRECOPI(Q("20150106123456789027")));
    EXPECT_FALSE(ValidarRECOPI(Q("2015010612345678902")));
    EXPECT_TRUE(ValidarNVE(Q("AA0001")));
    EXPECT_FALSE(ValidarNVE(Q("A10001")));
    EXPECT_FALSE(ValidarNVE(Q("AA00011")));
    EXPECT_TRUE(ValidarCListServ(101));
    EXPECT_TRUE(ValidarCListServ(4001));
    EXPECT_FALSE(ValidarCListServ(109));
    EXPECT_FALSE(ValidarCListServ(0));
    EXPECT_TRUE(ValidarModeloNFReferenciada(1, ve310));
    // Model 2 depends on the layout version: refused under ve310, accepted under ve400.
    EXPECT_FALSE(ValidarModeloNFReferenciada(2, ve310));
    EXPECT_TRUE(ValidarModeloNFReferenciada(2, ve400));
    EXPECT_FALSE(ValidarModeloNFReferenciada(4, ve400));
    // Weights 9 down to 2 over the first eight digits give 18+6+20+24+4 = 72; 72 mod 11 is 6, and
    // 11-6 gives the final 5. Dots are ignored.
    EXPECT_TRUE(ValidarISUF(Q("200105825")));
    EXPECT_TRUE(ValidarISUF(Q("20.0105.825")));
    EXPECT_FALSE(ValidarISUF(Q("200105826")));
    EXPECT_FALSE(ValidarISUF(Q("20010582")));
    EXPECT_TRUE(ValidarGTIN(Q("7891000315507")));
}

TEST_F(UtilitariosDFe, SignatureTemplateExactText)
{
    const QString esperado = Q(
        "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\" Id=\"Ass\"><SignedInfo>"
        "<CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\" />"
        "<SignatureMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#rsa-sha1\" />"
        "<Reference URI=\"#NFe35\"><Transforms>"
        "<Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\" />"
        "<Transform Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\" /></Transforms>"
        "<DigestMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\" /><DigestValue></DigestValue>"
        "</Reference></SignedInfo><SignatureValue Id=\"Val\"></SignatureValue>"
        "<KeyInfo><X509Data><X509Certificate></X509Certificate></X509Data></KeyInfo></Signature>");
    // The two attribute arguments carry their own leading space because they are inserted directly
    // after the tag name. The true flag adds the X509Data block.
    EXPECT_EQ(MontarAssinaturaModelo(Q("NFe35"), true, Q(" Id=\"Ass\""), dgstSHA1, Q(" Id=\"Val\"")), esperado);

    const QString sha256 = MontarAssinaturaModelo(QString(), false, QString(), dgstSHA256, QString());
    EXPECT_TRUE(sha256.startsWith(Q("<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo>")));
    EXPECT_TRUE(sha256.contains(Q("<SignatureMethod Algorithm=\"http://www.w3.org/2001/04/xmldsig-more#rsa-sha256\" />")));
    EXPECT_TRUE(sha256.contains(Q("<DigestMethod Algorithm=\"http://www.w3.org/2001/04/xmlenc#sha256\" />")));
    // An empty identifier yields an empty URI, without the # prefix.
    EXPECT_TRUE(sha256.contains(Q("<Reference URI=\"\">")));
    EXPECT_TRUE(sha256.endsWith(Q("<SignatureValue></SignatureValue><KeyInfo></KeyInfo></Signature>")));
    const QString sha512 = MontarAssinaturaModelo(Q("x"), false, QString(), dgstSHA512, QString());
    EXPECT_TRUE(sha512.contains(Q("xmldsig-more#rsa-sha512")));
    EXPECT_TRUE(sha512.contains(Q("xmlenc#sha512")));
    // MD5 has no signature method of its own here and falls back to rsa-sha1.
    EXPECT_TRUE(MontarAssinaturaModelo(Q("x"), false, QString(), dgstMD5, QString()).contains(Q("#rsa-sha1")));
}

TEST_F(UtilitariosDFe, XmlHelpers)
{
    const QString xml = Q("<?xml version=\"1.0\"?><NFe><infNFe versao=\"4.00\" Id=\"NFe3524\"><a/></infNFe></NFe>");
    EXPECT_EQ(ExtrairURI(xml, Q("infNFe")), Q("NFe3524"));
    EXPECT_EQ(ExtrairURI(xml), Q("NFe3524"));
    // A missing element gives an empty string, whereas a missing quote, tested below, throws.
    EXPECT_EQ(ExtrairURI(xml, Q("infEvento")), QString());
    EXPECT_EQ(ExtrairURI(Q("<a ID=\"7\"/>"), Q("a"), Q("ID")), Q("7"));
    try {
        ExtrairURI(Q("<a Id=7/>"), Q("a"));
        // Reached only if nothing was thrown; the test must not pass silently in that case.
        FAIL();
    } catch (const ECrvDFeException& e) {
        EXPECT_EQ(e.Message(), Q("Não encontrei inicio do URI: aspas inicial"));
    }
    try {
        ExtrairURI(Q("<a Id=\"7/>"), Q("a"));
        FAIL();
    } catch (const ECrvDFeException& e) {
        EXPECT_EQ(e.Message(), Q("Não encontrei inicio do URI: aspas final"));
    }

    EXPECT_TRUE(XmlEstaAssinado(Q("<NFe><SIGNATURE/></NFe>")));
    EXPECT_FALSE(XmlEstaAssinado(Q("<NFe/>")));
    // the UTF-8 bytes give what their text gives, wherever the element falls
    for (const char* xml : {"<NFe><SIGNATURE/></NFe>", "<Signature xmlns=\"x\"/>", "<NFe>ação<Signature>", "<NFe/>", "<<signatur",
                            "<NFe>signature</NFe>", "<", ""})
        EXPECT_EQ(XmlEstaAssinado(QByteArray(xml)), XmlEstaAssinado(QString::fromUtf8(xml))) << xml;

    const QString ns = Q("http://www.portalfiscal.inf.br/nfe");
    EXPECT_EQ(InserirNamespace(xml, Q("NFe"), ns),
              Q("<?xml version=\"1.0\"?><NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe versao=\"4.00\" "
                "Id=\"NFe3524\"><a/></infNFe></NFe>"));
    const QString jaTem = Q("<NFe xmlns=\"urn:x\"><b/></NFe>");
    // An element that already has a namespace comes back unchanged, and the surrounding r element
    // is dropped.
    EXPECT_EQ(InserirNamespace(Q("<r>") + jaTem + Q("</r>"), Q("NFe"), ns), jaTem);
    // The tag matches regardless of case, but is rewritten with the requested spelling and loses
    // its old attributes.
    EXPECT_EQ(InserirNamespace(Q("<nfe a=\"1\">t</nfe>"), Q("NFe"), ns), Q("<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\">t</NFe>"));
    // A longer name that merely starts with the tag is no match, so the result is empty.
    EXPECT_EQ(InserirNamespace(Q("<NFeX>t</NFeX>"), Q("NFe"), ns), QString());
}

// Computes a Base64 SHA-1 independently of the code under test, needing sh and openssl on the
// path.
QByteArray Openssl(const QByteArray& entrada)
{
    QProcess p;
    p.start(Q("sh"), {Q("-c"), Q("openssl dgst -sha1 -binary | openssl base64")});
    p.write(entrada);
    // Signals end of input; openssl would otherwise keep waiting for data and the wait below would
    // run to its ten-second limit.
    p.closeWriteChannel();
    p.waitForFinished(10000);
    return p.readAllStandardOutput().trimmed();
}

TEST_F(UtilitariosDFe, HashCSRTMatchesOpenssl)
{
    const QString chave = Q("35240311222333000181550010000001231123456702");
    // The accented value exposes the encoding: "Ação" takes 4 bytes in Windows-1252 but 6 in
    // UTF-8, which would change the hash.
    for (const QString& csrt : {Q("G8063VRTNDMO886SFNK5LDUDEI24XJ22YIPO"), Q("Ação123")}) {
        const QString hash = CalcularHashCSRT(csrt, chave);
        // A SHA-1 digest has 20 bytes, which Base64 turns into 28 characters including padding.
        EXPECT_EQ(hash.size(), 28);
        EXPECT_EQ(hash.toLatin1(), Openssl(ParaWin1252(csrt + chave)));
    }
}

TEST_F(UtilitariosDFe, ClockOfTheConfiguredZone)
{
    // The computer runs at UTC; the state or the manual setting gives the wall-clock time.
    FixarRelogio(2025, 0);
    TTimeZoneConf conf;
    conf.ModoDeteccao = tzSistema;
    EXPECT_EQ(DataHoraNoFusoConfigurado(conf, Q("SP")).time(), QTime(14, 30));
    conf.ModoDeteccao = tzPCN;
    // From 14:30 UTC, SP at -3 hours gives 11:30 and AM at -4 gives 10:30.
    EXPECT_EQ(DataHoraNoFusoConfigurado(conf, Q("SP")).time(), QTime(11, 30));
    EXPECT_EQ(DataHoraNoFusoConfigurado(conf, Q("AM")).time(), QTime(10, 30));
    // The call also stores the configuration it was given as the process-wide one.
    EXPECT_EQ(TimeZoneProcesso().ModoDeteccao, tzPCN);
    conf.ModoDeteccao = tzManual;
    conf.TimeZoneStr = Q("-05:00");
    const QDateTime manual = DataHoraNoFusoConfigurado(conf, Q("SP"));
    EXPECT_EQ(manual.time(), QTime(9, 30));
    EXPECT_EQ(manual.offsetFromUtc(), -5 * 3600);
    // Restores the default, because the fixture's teardown resets only the clock.
    TimeZoneProcesso() = TTimeZoneConf();
}

TEST_F(UtilitariosDFe, FiscalExceptions)
{
    try {
        // Catching by base class pins the hierarchy: a type outside it would escape the handler
        // and fail the test.
        throw ECrvDFeExceptionTimeOut(Q("Connection Time Out"));
    } catch (const ECrvDFeException& e) {
        EXPECT_EQ(e.Message(), Q("Connection Time Out"));
    }
    try {
        throw ECrvNFeException(Q("x"));
    } catch (const ECrvException& e) {
        EXPECT_STREQ(e.what(), "x");
    }
    // The second argument of CreateDef must not alter the message.
    EXPECT_EQ(ECrvDFeException::CreateDef(Q("Falha ç"), 1).Message(), ECrvDFeException(Q("Falha ç")).Message());
}

} // namespace
