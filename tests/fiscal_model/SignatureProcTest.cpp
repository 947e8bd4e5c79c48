/*
 * Checks the XML signature block and the nfeProc envelope that joins an invoice to its
 * authorisation protocol. Both writers take values from their fields and leave the result in their
 * own Gerador, with the output bytes, the alerts and the current tag path. GerarXML returns
 * whether the write went through. The envelope tests go from ready XML in memory to files on disk,
 * where the protocol is either built from fields or picked out of a reply. The file test also
 * changes the process time zone setting and puts it back at the end.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>

#include "CrvTimeZone.h"
#include "CrvUtil.h"
#include "pcnProcNFe.h"
#include "pcnSignature.h"
#include "support/TestEnv.h"

namespace {
// Compared byte for byte, so attribute order, the absence of white space and the open and close
// pairs of the empty elements all count.
const QByteArray kAssinaturaVazia =
    "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo>"
    "<CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>"
    "<SignatureMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#rsa-sha1\"/>"
    "<Reference URI=\"\"><Transforms>"
    "<Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\"/>"
    "<Transform Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/></Transforms>"
    "<DigestMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\"/>"
    "<DigestValue></DigestValue></Reference></SignedInfo><SignatureValue></SignatureValue>"
    "<KeyInfo><X509Data><X509Certificate></X509Certificate></X509Data></KeyInfo></Signature>";
}

TEST(Signature, ElementoVazioEValores)
{
    TSignature s;
    EXPECT_TRUE(s.GerarXML());
    EXPECT_EQ(s.Gerador.ArquivoFormatoXML, kAssinaturaVazia);

    TSignature v;
    v.URI = QStringLiteral("#NFe1");
    v.DigestValue = QStringLiteral("ZGln");
    v.SignatureValue = QStringLiteral("c2ln");
    v.X509Certificate = QStringLiteral("Y2Vy");
    EXPECT_TRUE(v.GerarXML());
    const QByteArray x = v.Gerador.ArquivoFormatoXML;
    // The URI goes out as given, so the caller supplies the leading "#".
    EXPECT_TRUE(x.contains("<Reference URI=\"#NFe1\">"));
    EXPECT_TRUE(x.contains("<DigestValue>ZGln</DigestValue></Reference></SignedInfo><SignatureValue>c2ln</SignatureValue>"));
    EXPECT_TRUE(x.contains("<X509Certificate>Y2Vy</X509Certificate>"));
    EXPECT_TRUE(v.GerarXML()); // the output is rebuilt, not appended
    EXPECT_EQ(v.Gerador.ArquivoFormatoXML, x);

    TSignature c;
    c.Assign(v);
    EXPECT_EQ(c.X509Certificate, v.X509Certificate);
    // real certificates in base64 run to thousands of characters (1,224 and 2,752 seen)
    for (int tamanho : {1224, 2752, 8000}) {
        // The certificate must come through whole at each length; a size limit would cut it or
        // raise an alert.
        c.X509Certificate = QString(tamanho, QLatin1Char('A'));
        EXPECT_TRUE(c.GerarXML()) << tamanho << c.Gerador.ListaDeAlertas.join(u'\n').left(300).toStdString();
        EXPECT_TRUE(c.Gerador.ArquivoFormatoXML.contains(c.X509Certificate.toUtf8()));
    }
    // an alert of one write is not carried into the next
    c.SignatureValue = QString(1000, QLatin1Char('B'));
    // A signature value of 1000 characters is over the limit and makes the write fail. The second
    // call must again leave one alert, not two, which shows that the list is emptied at the start
    // of each write.
    EXPECT_FALSE(c.GerarXML());
    EXPECT_EQ(c.Gerador.ListaDeAlertas.size(), 1);
    EXPECT_FALSE(c.GerarXML());
    EXPECT_EQ(c.Gerador.ListaDeAlertas.size(), 1);
    c.SignatureValue = QStringLiteral("c2ln");
    EXPECT_TRUE(c.GerarXML());
    // A write must close each level it opens. If one were left open, the path would grow and
    // differ after the second call.
    const QString caminho = c.Gerador.TagNivel;
    EXPECT_TRUE(c.GerarXML());
    EXPECT_EQ(c.Gerador.TagNivel, caminho);
    c.Clear();
    EXPECT_TRUE(c.URI.isEmpty() && c.DigestValue.isEmpty() && c.SignatureValue.isEmpty());
}

TEST(ProcNFe, MontaNfeProc)
{
    TProcNFe p;
    p.Versao = QStringLiteral("4.00");
    // The invoice brings its own XML declaration and a trailing line break. Both must go, because
    // a declaration may stand only at the very start of the combined document.
    p.XML_NFe = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\">"
                "<infNFe Id=\"NFe1\"/><Signature/></NFe>\r\n";
    p.XML_prot = "<protNFe versao=\"4.00\"><infProt><nProt>1</nProt></infProt></protNFe>";
    EXPECT_TRUE(p.GerarXML());
    EXPECT_EQ(p.Gerador.ArquivoFormatoXML,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><nfeProc versao=\"4.00\" "
              "xmlns=\"http://www.portalfiscal.inf.br/nfe\"><NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\">"
              "<infNFe Id=\"NFe1\"/><Signature/></NFe><protNFe versao=\"4.00\"><infProt><nProt>1</nProt>"
              "</infProt></protNFe></nfeProc>");

    // With an invoice but no protocol data there is nothing to join. The call returns true and
    // leaves the earlier output alone, so true does not prove that new XML was written.
    TProcNFe sem;
    sem.XML_NFe = p.XML_NFe;
    sem.Gerador.ArquivoFormatoXML = "antes";
    EXPECT_TRUE(sem.GerarXML());
    EXPECT_EQ(sem.Gerador.ArquivoFormatoXML, "antes");

    // A protocol is present, but the first part has no NFe element: the call fails and leaves no
    // partial envelope.
    TProcNFe ruim;
    ruim.XML_NFe = "<outro/>";
    ruim.XML_prot = p.XML_prot;
    EXPECT_FALSE(ruim.GerarXML());
    EXPECT_TRUE(ruim.Gerador.ArquivoFormatoXML.isEmpty());
}

TEST(ProcNFe, MontaDeArquivos)
{
    const QString pasta = caravo::test::NovaPastaTemporaria();
    const QString chave = QStringLiteral("35240311222333000181550010000001231123456780");
    QFile f(pasta + "/nfe.xml");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The key stands in the Id after the prefix "NFe"; p.chNFe is left unset below and has to be
    // filled from here.
    f.write("<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe Id=\"NFe" + chave.toUtf8() + "\"/></NFe>");
    // Closing flushes the buffer, so GerarXML finds the full content when it opens the file by
    // path.
    f.close();

    // The setting is shared by the whole process. This copy is what the last line of the test
    // restores.
    TTimeZoneConf antes = TimeZoneProcesso();
    TimeZoneProcesso().ModoDeteccao = tzPCN;

    TProcNFe p;
    p.PathNFe = pasta + "/nfe.xml";
    p.Versao = QStringLiteral("4.00");
    p.nProt = QStringLiteral("135240000000001");
    p.verAplic = QStringLiteral("AM_1.0");
    p.tpAmb = taHomologacao;
    p.cStat = 100;
    p.xMotivo = QStringLiteral("Autorizado o uso da NF-e & <ok>");
    p.dhRecbto = ParaTDateTime(QDateTime(QDate(2024, 3, 5), QTime(10, 0, 0)));
    EXPECT_TRUE(p.GerarXML());
    const QByteArray x = p.Gerador.ArquivoFormatoXML;
    EXPECT_EQ(p.chNFe, chave);
    // Without protocol XML, infProt is built from the fields. Its Id is "ID" plus nProt,
    // taHomologacao becomes 2, and the reserved characters of xMotivo are escaped. Unset digVal
    // and xMsg appear as empty elements, and cMsg as 0.
    EXPECT_TRUE(x.contains("<protNFe versao=\"4.00\"><infProt Id=\"ID135240000000001\"><tpAmb>2</tpAmb>"
                           "<verAplic>AM_1.0</verAplic><chNFe>" + chave.toUtf8() + "</chNFe>"
                           "<dhRecbto>2024-03-05T10:00:00-04:00</dhRecbto><nProt>135240000000001</nProt>"
                           "<digVal></digVal><cStat>100</cStat><xMotivo>Autorizado o uso da NF-e &amp; &lt;ok&gt;"
                           "</xMotivo><cMsg>0</cMsg><xMsg></xMsg></infProt></protNFe></nfeProc>"))
        << x.toStdString();

    TProcNFe falta;
    falta.PathNFe = pasta + "/nao.xml";
    EXPECT_FALSE(falta.GerarXML());
    // The missing invoice file is one of three alerts, and it comes first.
    EXPECT_EQ(falta.Gerador.ListaDeAlertas.size(), 3);
    EXPECT_EQ(falta.Gerador.ListaDeAlertas.value(0), QStringLiteral("TAG: ID:XR04/NFE(NFE) - Arquivo não encontrado."));

    // an authorisation-result reply: only the protocol of this key is taken
    QFile r(pasta + "/ret.xml");
    ASSERT_TRUE(r.open(QIODevice::WriteOnly));
    // The protocol of another key stands first on purpose: taking the first one found would give 9
    // instead of 7.
    r.write("<retConsReciNFe><protNFe versao=\"4.00\"><infProt><chNFe>1</chNFe><nProt>9</nProt></infProt></protNFe>"
            "<protNFe versao=\"4.00\"><infProt><chNFe>" + chave.toUtf8() + "</chNFe><nProt>7</nProt></infProt></protNFe>"
            "</retConsReciNFe>");
    r.close();
    TProcNFe rec;
    rec.PathNFe = pasta + "/nfe.xml";
    rec.PathRetConsReciNFe = pasta + "/ret.xml";
    rec.Versao = QStringLiteral("4.00");
    EXPECT_TRUE(rec.GerarXML());
    // The number is also stored back in the object, which started without one.
    EXPECT_EQ(rec.nProt, QStringLiteral("7"));
    // The protocol is copied as it stands in the reply. None of the fields of the built form, such
    // as digVal, is added after nProt.
    EXPECT_TRUE(rec.Gerador.ArquivoFormatoXML.endsWith("<nProt>7</nProt></infProt></protNFe></nfeProc>"));

    TimeZoneProcesso() = antes;
}

// Each object keeps its own Gerador, so a copy takes the values but not the alerts or output of
// earlier writes. TSignature is checked through copy construction and TProcNFe through assignment.
TEST(Signature, CopiaLevaSoOsValores)
{
    TSignature a;
    a.DigestValue = QStringLiteral("d");
    a.Gerador.ListaDeAlertas.append(QStringLiteral("x"));
    TSignature b = a;
    EXPECT_EQ(b.DigestValue, QStringLiteral("d"));
    EXPECT_TRUE(b.Gerador.ListaDeAlertas.isEmpty());
    TProcNFe p;
    p.nProt = QStringLiteral("1");
    p.Gerador.ArquivoFormatoXML = "x";
    TProcNFe q;
    q = p;
    EXPECT_EQ(q.nProt, QStringLiteral("1"));
    EXPECT_TRUE(q.Gerador.ArquivoFormatoXML.isEmpty());
}
