// Suppliers' documents read exactly: whatever the machine's zone, whatever valid spelling
// of XML they use, with amounts, offsets and signatures as they were written.
#include <gtest/gtest.h>

#include <QDate>
#include <QRegularExpression>

#include <cstdlib>
#include <ctime>

#include "CrvDFeException.h"
#include "CrvXmlDocument.h"
#include "pcnNFe.h"
#include "pcnNFeR.h"
#include "pcnNFeW.h"
#include "support/ZonaDaMaquina.h"

namespace {

// Dates on days when Brazil's clocks went forward (2017-10-15, 2018-11-04).
const QByteArray kDoc =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><NFe>"
    "<infNFe Id=\"NFe35181111222333000181550010000000071000000070\" versao=\"4.00\"><ide><cUF>35</cUF>"
    "<cNF>00000007</cNF><natOp>VENDA</natOp><mod>55</mod><serie>1</serie><nNF>7</nNF>"
    "<dhEmi>2018-11-04T00:30:00-02:00</dhEmi><tpNF>1</tpNF><idDest>1</idDest><cMunFG>3550308</cMunFG>"
    "<tpImp>1</tpImp><tpEmis>1</tpEmis><cDV>0</cDV><tpAmb>2</tpAmb><finNFe>1</finNFe><indFinal>0</indFinal>"
    "<indPres>1</indPres><procEmi>0</procEmi><verProc>1</verProc></ide>\n"
    "<emit><CNPJ>11222333000181</CNPJ><xNome>Loja &amp; Cia &lt;Matriz&gt;</xNome>"
    "<enderEmit><xMun>S\xC3\xA3o Paulo</xMun><UF>SP</UF></enderEmit><CRT>3</CRT></emit>\n"
    "<det nItem=\"1\"><prod><cProd>1</cProd><xProd>ITEM</xProd><CFOP>5102</CFOP><qCom>1.0000</qCom>"
    "<vUnCom>12345.1234567891</vUnCom><vProd>99999999999999.99</vProd><indTot>1</indTot></prod></det>\n"
    "<total><ICMSTot><vProd>99999999999999.99</vProd></ICMSTot></total>"
    "<cobr><dup><nDup>001</nDup><dVenc>2018-11-04</dVenc><vDup>1.00</vDup></dup>"
    "<dup><nDup>002</nDup><dVenc>2017-10-15</dVenc><vDup>1.00</vDup></dup></cobr></infNFe></NFe>\n"
    "<protNFe versao=\"4.00\"><infProt><tpAmb>2</tpAmb><verAplic>SP</verAplic>"
    "<chNFe>35181111222333000181550010000000071000000070</chNFe><dhRecbto>2018-11-04T00:31:00-02:00</dhRecbto>"
    "<nProt>135180000000007</nProt><cStat>100</cStat><xMotivo>Autorizado</xMotivo></infProt></protNFe>"
    "</nfeProc>";

using caravo::test::ZonaDaMaquina;

// Parses the text into n. The source must be set on the reader's Leitor before LerXml runs.
// Callers pass a new TNFe each time, so nothing from an earlier document can mix into the result.
void Ler(TNFe& n, const QByteArray& xml)
{
    TNFeR r(&n);
    r.Leitor.Arquivo = xml;
    r.LerXml();
}

// Writes the model back to XML, giving these tests a round trip: what was read is judged largely
// by what is written again. The writer works on n itself, so it is not const.
QByteArray Escrever(TNFe& n)
{
    TNFeW w(&n);
    w.GerarXml();
    return w.Gerador.ArquivoFormatoXML;
}

// Returns the message of the refusal, or a marker text if the document was accepted, so a missing
// error fails the comparison with a readable value. Only ECrvNFeException is caught; another
// exception type escapes and fails the test.
QString Erro(const QByteArray& xml)
{
    TNFe n;
    try {
        Ler(n, xml);
    } catch (const ECrvNFeException& e) {
        return e.Message();
    }
    return QStringLiteral("<sem exceção>");
}

} // namespace

// Guards against dates passing through the machine's local time. In São Paulo the clocks jumped
// from 00:00 to 01:00 on both due dates, so local midnight did not exist on those days. The issue
// time 00:30-02:00 is the instant 02:30 UTC, which local rules there would show as 23:30 on the
// day before.
TEST(NFeRFornecedor, SameDocumentInEveryMachineZone)
{
    const QByteArray esperados[] = {
        "<dhEmi>2018-11-04T00:30:00-02:00</dhEmi>", "<dVenc>2018-11-04</dVenc>", "<dVenc>2017-10-15</dVenc>",
        "<dhRecbto>2018-11-04T00:31:00-02:00</dhRecbto>",
    };
    // Output of the first zone, used as the reference for the others.
    QByteArray primeiro;
    for (const char* tz : {"America/Sao_Paulo", "UTC", "America/Manaus"}) {
        SCOPED_TRACE(tz);
        // Set before the read, so that reading and writing both run under this zone.
        ZonaDaMaquina zona(tz);
        TNFe n;
        Ler(n, kDoc);
        EXPECT_EQ(DataDeTDateTime(n.Cobr.Dup[0].dVenc), QDate(2018, 11, 4));
        EXPECT_EQ(DataDeTDateTime(n.Cobr.Dup[1].dVenc), QDate(2017, 10, 15));
        EXPECT_EQ(DeTDateTime(n.Ide.dEmi).time(), QTime(0, 30));
        // The offset is kept in minutes beside the time: -02:00 is -120. Without it the writer
        // could not give back the offset the supplier wrote.
        EXPECT_EQ(n.Ide.dEmi.FusoMinutos, -120);
        const QByteArray xml = Escrever(n);
        for (const QByteArray& e : esperados)
            EXPECT_TRUE(xml.contains(e)) << e.constData();
        if (primeiro.isEmpty())
            primeiro = xml;
        // The whole text must match byte for byte, which also covers dates not listed above. In
        // the first pass it compares the text with itself, so the fragment checks carry that
        // round.
        EXPECT_EQ(xml, primeiro);

        // a date the program sets on such a day is written too
        n.Cobr.Dup[0].dVenc = ParaTDateTime(QDate(2018, 11, 4));
        // UTC only carries the clock reading here. Built as local time, 00:15 on this day would
        // fall in the hour that São Paulo skipped.
        n.Ide.dEmi = ParaTDateTime(QDateTime(QDate(2018, 11, 4), QTime(0, 15), Qt::UTC));
        const QByteArray proprio = Escrever(n);
        EXPECT_TRUE(proprio.contains("<dVenc>2018-11-04</dVenc>"));
        // Stops at the seconds, because the offset written for a time set by the program is not
        // fixed by this test.
        EXPECT_TRUE(proprio.contains("<dhEmi>2018-11-04T00:15:00")) << proprio.mid(proprio.indexOf("<dhEmi>"), 40).constData();
    }
}

TEST(NFeRFornecedor, NumbersReadExactly)
{
    TNFe n;
    Ler(n, kDoc);
    // The raw value counts ten-thousandths: 99999999999999.99 times 10000 is 999999999999999900.
    // Going through a double would lose the cents, since at this size doubles are 1/64 apart and
    // the nearest one ends in .984375.
    EXPECT_EQ(n.Det[0].Prod.vProd, Currency::FromRaw(999999999999999900));
    EXPECT_EQ(n.Total.ICMSTot.vProd, Currency::FromRaw(999999999999999900));
    const QByteArray xml = Escrever(n);
    // Unit prices keep all ten decimals, more than the four that the money type holds.
    EXPECT_TRUE(xml.contains("<vUnCom>12345.1234567891</vUnCom>"));
    EXPECT_TRUE(xml.contains("<vProd>99999999999999.99</vProd>"));

    // an amount the money type cannot hold is refused, never read as another amount
    QByteArray grande = kDoc;
    // The following indTot tag is part of the search text so that only the item's amount changes;
    // the total holds the same vProd and must stay readable.
    grande.replace("<vProd>99999999999999.99</vProd><indTot>", "<vProd>99999999999999999999.99</vProd><indTot>");
    // The message gives the tag, the item number and the text as written, so the user can find the
    // amount in the supplier's file.
    EXPECT_EQ(Erro(grande), QStringLiteral("Valor inválido na tag <vProd> do item 1: \"99999999999999999999.99\""));
    // The same limit applies when the amount arrives as a double: 1e20 is about the size of the
    // refused text.
    EXPECT_THROW(Currency::FromDouble(1e20), ECurrencyFaixa);
}

// Takes one document spelled in several valid ways and requires each to produce the same written
// text as the plain spelling. Comparing the output covers the fields written, not only the one
// whose spelling changed.
TEST(NFeRFornecedor, ValidSpellingsReadAlike)
{
    TNFe base;
    Ler(base, kDoc);
    // Checks the decoded values directly, since a wrong base would make the comparisons below
    // agree on a wrong text.
    EXPECT_EQ(base.Emit.xNome, QStringLiteral("Loja & Cia <Matriz>"));
    EXPECT_EQ(base.Emit.EnderEmit.xMun, QStringLiteral("São Paulo"));
    const QByteArray esperado = Escrever(base);

    // Takes its own copy of the document, so kDoc stays intact between cases. The check that the
    // old text is present matters because a replacement that finds nothing would leave the plain
    // document, and the case would pass without testing anything.
    auto trocar = [](QByteArray x, const char* de, const char* para) {
        EXPECT_TRUE(x.contains(de)) << de;
        return x.replace(de, para);
    };
    // every element with a prefix
    QString prefixado = QString::fromUtf8(kDoc);
    // The pattern needs a letter after the bracket or slash, so the XML declaration, which starts
    // with a question mark, gets no prefix.
    prefixado.replace(QRegularExpression(QStringLiteral("<(/?)([A-Za-z])")), QStringLiteral("<\\1n:\\2"));
    // Must follow the general replacement, as it searches for the root already prefixed. It turns
    // the default namespace into a declaration of n; otherwise the prefix would be undeclared.
    prefixado.replace(QStringLiteral("<n:nfeProc xmlns="), QStringLiteral("<n:nfeProc xmlns:n="));

    QByteArray latin1 = kDoc;
    // The declared encoding and the bytes change together: ã is C3 A3 in UTF-8 and the single byte
    // E3 in ISO-8859-1. It is the only non-ASCII character in the document, so nothing else needs
    // converting.
    latin1.replace("encoding=\"UTF-8\"", "encoding=\"ISO-8859-1\"").replace("S\xC3\xA3o", "S\xE3o");

    // The comment case splits one value into two text pieces, IT and EM, which must be joined
    // again as ITEM.
    const struct {
        const char* nome;
        QByteArray xml;
    } casos[] = {
        {"CDATA", trocar(kDoc, "Loja &amp; Cia &lt;Matriz&gt;", "<![CDATA[Loja & Cia <Matriz>]]>")},
        {"comentario no valor", trocar(kDoc, "<xProd>ITEM</xProd>", "<xProd>IT<!-- nota -->EM</xProd>")},
        {"dois brancos", trocar(kDoc, "<det nItem=\"1\">", "<det  nItem=\"1\">")},
        {"apostrofos", trocar(kDoc, "<det nItem=\"1\">", "<det nItem='1'>")},
        {"prefixos", prefixado.toUtf8()},
        {"ISO-8859-1", latin1},
    };
    for (const auto& c : casos) {
        TNFe n;
        // A spelling the reader refuses is recorded as a failure under its name, and the loop goes
        // on, so one run shows every spelling that fails.
        try {
            Ler(n, c.xml);
        } catch (const ECrvException& e) {
            ADD_FAILURE() << c.nome << ": " << e.Message().toStdString();
            continue;
        }
        EXPECT_EQ(Escrever(n), esperado) << c.nome;
    }
}

// A signature written with the ds prefix must be understood, yet written back with that prefix.
// The signature value covers the canonical form of SignedInfo, prefixes included, so renaming the
// elements would make a valid signature fail.
TEST(NFeRFornecedor, PrefixedSignatureKeptAsSigned)
{
    const QByteArray assinatura =
        "<ds:Signature xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\"><ds:SignedInfo><ds:Reference "
        "URI=\"#NFe35181111222333000181550010000000071000000070\"><ds:DigestValue>ZGlnZXN0</ds:DigestValue>"
        "</ds:Reference></ds:SignedInfo><ds:SignatureValue>c2lnbmF0dXJh</ds:SignatureValue><ds:KeyInfo>"
        "<ds:X509Data><ds:X509Certificate>Y2VydA==</ds:X509Certificate></ds:X509Data></ds:KeyInfo>"
        "</ds:Signature>";
    QByteArray xml = kDoc;
    // The signature goes beside infNFe inside NFe, not within it, because its Reference points to
    // infNFe by Id.
    xml.replace("</infNFe></NFe>", "</infNFe>" + assinatura + "</NFe>");
    TNFe n;
    Ler(n, xml);
    // The fields are found by local name, so the prefix makes no difference to the model.
    EXPECT_EQ(n.signature.DigestValue, QStringLiteral("ZGlnZXN0"));
    EXPECT_EQ(n.signature.SignatureValue, QStringLiteral("c2lnbmF0dXJh"));
    EXPECT_EQ(n.signature.X509Certificate, QStringLiteral("Y2VydA=="));
    const QByteArray escrito = Escrever(n);
    EXPECT_TRUE(escrito.contains("<ds:Signature xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\"><ds:SignedInfo>"));
    EXPECT_TRUE(escrito.contains("<ds:DigestValue>ZGlnZXN0</ds:DigestValue>"));
    // NFe must close right after the original signature, which leaves no room for a second,
    // regenerated one behind it.
    EXPECT_TRUE(escrito.contains("</ds:KeyInfo></ds:Signature></NFe>"));
    EXPECT_NO_THROW(CrvXmlVerificar(escrito));
}
