/*
 * Checks the frame of the document the NF-e writer produces: which groups appear for a given model
 * and layout version, how the text starts and ends, and which alerts are raised. The tests fill a
 * `TNFe`, hand its address to a `TNFeW`, call `GerarXml` and inspect `Gerador.ArquivoFormatoXML`
 * and `Gerador.ListaDeAlertas`. Writing also changes the model, which receives its access key and
 * check digit. Several tests therefore use one writer repeatedly and change the model between
 * calls, or read the ID after a write. Alerts make `GerarXml` return false, but the text is still
 * complete.
 */
#include <gtest/gtest.h>

#include <libxml/parser.h>

#include "support/NFeFixture.h"
#include "support/EsquemaNFe.h"
#include "pcnNFeW.h"

using namespace nfe_teste;

namespace {
// Asks libxml2 for a full parse without recovery, so a null document means the text is not
// well-formed. This says nothing about the schema, which other tests check separately.
bool BemFormado(const QByteArray& xml)
{
    // `XML_PARSE_NONET` keeps the parser from fetching anything over the network, so the result
    // depends on the bytes alone.
    xmlDocPtr d = xmlReadMemory(xml.constData(), int(xml.size()), "x.xml", "UTF-8", XML_PARSE_NONET);
    if (!d)
        return false;
    // The caller owns the tree that `xmlReadMemory` returns.
    xmlFreeDoc(d);
    return true;
}
QString Texto(const TNFeW& w) { return QString::fromUtf8(w.Gerador.ArquivoFormatoXML); }
} // namespace

TEST(NFeWFrame, DocumentoVazioBemFormadoComChaveNoModelo)
{
    for (int modelo : {55, 65}) {
        SCOPED_TRACE(modelo);
        // The time zone is fixed before writing, because the `-03:00` expected in `dhEmi` below
        // comes from it and not from the model.
        FusoFixo();
        TNFe n;
        n.infNFe.Versao = 4.0;
        n.Ide.modelo = modelo;
        n.Ide.cUF = 35;
        n.Ide.cNF = 12345678;
        n.Ide.dEmi = ParaTDateTime(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)));
        n.Emit.CNPJCPF = QStringLiteral("11222333000181");
        TNFeW w(&n);
        EXPECT_FALSE(w.GerarXml()); // empty groups raise alerts, the text is complete all the same
        const QString x = Texto(w);
        EXPECT_TRUE(BemFormado(w.Gerador.ArquivoFormatoXML)) << x.toStdString();
        EXPECT_TRUE(x.startsWith(QStringLiteral("<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe versao=\"4.00\" Id=\"NFe35")));
        // Three letters `NFe` plus a key of 2 + 4 + 14 + 2 + 3 + 9 + 1 + 8 + 1 = 44 digits give
        // 47. The test sets neither the ID nor `cDV`; both are filled by the write.
        EXPECT_EQ(n.infNFe.ID.size(), 47);
        EXPECT_EQ(n.Ide.cNF, 12345678);
        EXPECT_EQ(n.Ide.cDV, n.infNFe.ID.right(1).toInt());
        // The file name is the bare key: `mid(3)` drops the prefix `NFe`.
        EXPECT_EQ(w.ObterNomeArquivo(), n.infNFe.ID.mid(3) + QStringLiteral("-nfe.xml"));
        EXPECT_TRUE(x.contains(QStringLiteral("<dhEmi>2024-03-05T14:07:09-03:00</dhEmi>")));
        // With an empty receiver, model 55 still writes the group and model 65 leaves it out.
        // `DestinatarioDoConsumidorNFCe` covers the conditions for model 65.
        EXPECT_EQ(x.contains(QStringLiteral("<dest>")), modelo == 55);
        EXPECT_TRUE(x.contains(QStringLiteral("<transp><modFrete>0</modFrete></transp>")));
        EXPECT_TRUE(x.contains(QStringLiteral("<pag></pag>")) || x.contains(QStringLiteral("<pag/>")) || x.contains(QStringLiteral("<pag>")));
        EXPECT_FALSE(x.contains(QStringLiteral("<Signature")));
        EXPECT_TRUE(x.endsWith(QStringLiteral("</infNFe></NFe>")));
    }
}

// Validates both models against the schema. The signature is made up, so this proves the structure
// of the signed document, not that the signature verifies.
TEST(NFeWFrame, DocumentoCompletoValidoNoEsquema)
{
    TNFe n;
    PreencherBasico(n, 55, 4.0);
    AssinaturaFicticia(n);
    TNFeW w(&n);
    w.GerarXml();
    const QString x = Texto(w);
    EXPECT_TRUE(x.contains(QStringLiteral("<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\">")));
    EXPECT_TRUE(x.contains(QStringLiteral("<Reference URI=\"#") + n.infNFe.ID + QLatin1Char('"')));
    EXPECT_TRUE(x.endsWith(QStringLiteral("</Signature></NFe>")));
    // Comparing the error text with an empty string, instead of testing a flag, makes a failure
    // print the schema's messages.
    EXPECT_EQ(caravo::test::ErrosDeEsquema(w.Gerador.ArquivoFormatoXML, caravo::test::EsquemaNFe400()).toStdString(), std::string());

    TNFe c;
    PreencherBasico(c, 65, 4.0);
    AssinaturaFicticia(c);
    c.infNFeSupl.qrCode = QStringLiteral("https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode?p=35240311222333000181650010000001231123456780|2|2|1|0123456789ABCDEF0123456789ABCDEF01234567");
    c.infNFeSupl.urlChave = QStringLiteral("https://www.nfce.fazenda.sp.gov.br/consulta");
    TNFeW wc(&c);
    EXPECT_TRUE(wc.GerarXml()) << wc.Gerador.ListaDeAlertas.join(u'\n').toStdString();
    EXPECT_EQ(caravo::test::ErrosDeEsquema(wc.Gerador.ArquivoFormatoXML, caravo::test::EsquemaNFe400()).toStdString(), std::string());
}

TEST(NFeWFrame, DestinatarioDoConsumidorNFCe)
{
    // The rows give the rule for model 65: a document number, a foreign ID or the UF `EX` is each
    // enough for `<dest>`; an ordinary UF such as `SP` alone is not.
    struct Caso { const char* doc; const char* estrangeiro; const char* uf; bool temDest; } casos[] = {
        {"", "", "SP", false}, {"", "", "EX", true}, {"11144477735", "", "SP", true}, {"", "AB123", "", true}};
    for (const auto& c : casos) {
        TNFe n;
        PreencherBasico(n, 65, 4.0);
        n.Dest.CNPJCPF = QString::fromLatin1(c.doc);
        n.Dest.idEstrangeiro = QString::fromLatin1(c.estrangeiro);
        n.Dest.EnderDest.UF = QString::fromLatin1(c.uf);
        TNFeW w(&n);
        w.GerarXml();
        EXPECT_EQ(Texto(w).contains(QStringLiteral("<dest>")), c.temDest) << c.doc << c.uf;
    }
}

TEST(NFeWFrame, PagamentoPorVersaoEModelo)
{
    // Model 65 has the payment group from 3.00 on, model 55 not before 4.00.
    struct Caso { int modelo; double versao; bool temPag; } casos[] = {
        {55, 3.10, false}, {55, 4.0, true}, {65, 3.10, true}, {65, 3.0, true}, {55, 2.0, false}};
    for (const auto& c : casos) {
        TNFe n;
        PreencherBasico(n, c.modelo, c.versao);
        TNFeW w(&n);
        w.GerarXml();
        EXPECT_EQ(Texto(w).contains(QStringLiteral("<pag>")), c.temPag) << c.modelo << " " << c.versao;
    }
    TNFe n;
    PreencherBasico(n, 55, 4.0);
    // Where the layout calls for the group, it is written even with no payment in it, as an empty
    // element.
    n.pag.Clear();
    TNFeW w(&n);
    w.GerarXml();
    EXPECT_TRUE(Texto(w).contains(QStringLiteral("<pag></pag>")));
}

TEST(NFeWFrame, QrCodeAssinaturaEProtocolo)
{
    TNFe n;
    PreencherBasico(n, 65, 4.0);
    const QString url = QStringLiteral("https://www.homologacao.nfce.fazenda.sp.gov.br/NFCeConsultaPublica/Paginas/ConsultaQRCode.aspx");
    n.infNFeSupl.qrCode = url + QStringLiteral("?p=35240311222333000181650010000001231123456780|2|2|1|ABC");
    n.infNFeSupl.urlChave = QStringLiteral("https://www.nfce.fazenda.sp.gov.br/consulta");
    TNFeW w(&n);
    w.GerarXml();
    QString x = Texto(w);
    EXPECT_TRUE(x.contains(QStringLiteral("<infNFeSupl><qrCode>") + n.infNFeSupl.qrCode + QStringLiteral("</qrCode><urlChave>")));

    n.infNFeSupl.qrCode = QString(88, QLatin1Char('a')) + QStringLiteral("&b");
    // The chop removes the `&b` again and leaves exactly 88 letters. The CDATA wrapper adds 9 + 3
    // = 12 characters, so the value written is 100 long, and no alert about `qrCode` is expected.
    n.infNFeSupl.qrCode.chop(2);
    w.GerarXml();
    x = Texto(w);
    EXPECT_TRUE(x.contains(QStringLiteral("<qrCode><![CDATA[") + QString(88, QLatin1Char('a')) + QStringLiteral("]]></qrCode>")));
    EXPECT_FALSE(w.Gerador.ListaDeAlertas.join(u'\n').contains(QStringLiteral("qrCode")));

    // The sequence `]]>` would close a CDATA section early. The document must remain well-formed
    // and the value must be reported.
    n.infNFeSupl.qrCode = QString(100, QLatin1Char('a')) + QStringLiteral("]]>");
    w.GerarXml();
    EXPECT_TRUE(BemFormado(w.Gerador.ArquivoFormatoXML));
    EXPECT_TRUE(w.Gerador.ListaDeAlertas.join(u'\n').contains(QStringLiteral("qrCode")));

    // signature only when all three values are there
    n.infNFeSupl.qrCode.clear();
    n.signature.DigestValue = QStringLiteral("d");
    n.signature.SignatureValue = QStringLiteral("s");
    w.GerarXml();
    EXPECT_FALSE(Texto(w).contains(QStringLiteral("<Signature")));
    n.signature.X509Certificate = QStringLiteral("c");
    w.GerarXml();
    EXPECT_TRUE(Texto(w).contains(QStringLiteral("<Signature")));
    // All three signature values are still set, so it is this option alone that suppresses the
    // tag.
    w.Opcoes.GerarTagAssinatura = taSomenteParaNaoAssinada;
    w.GerarXml();
    EXPECT_FALSE(Texto(w).contains(QStringLiteral("<Signature")));

    // A protocol number turns the output into an `nfeProc` envelope with the NFe followed by
    // `protNFe`.
    n.procNFe.nProt = QStringLiteral("135240000000001");
    n.procNFe.tpAmb = taProducao;
    n.procNFe.verAplic = QStringLiteral("SP_NFCE_PL_009_V400");
    // Works because the earlier writes have already put the key into `infNFe.ID`.
    n.procNFe.chNFe = n.infNFe.ID.mid(3);
    n.procNFe.dhRecbto = ParaTDateTime(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 30)));
    n.procNFe.cStat = 100;
    n.procNFe.xMotivo = QStringLiteral("Autorizado o uso da NF-e <ok> & \"fim\"");
    w.GerarXml();
    x = Texto(w);
    EXPECT_TRUE(x.startsWith(QStringLiteral("<nfeProc versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\"><NFe ")));
    EXPECT_TRUE(x.endsWith(QStringLiteral("</NFe><protNFe versao=\"4.00\"><infProt><tpAmb>1</tpAmb><verAplic>SP_NFCE_PL_009_V400</verAplic><chNFe>")
                           + n.procNFe.chNFe + QStringLiteral("</chNFe><dhRecbto>2024-03-05T14:07:30-03:00</dhRecbto><nProt>135240000000001</nProt><digVal></digVal><cStat>100</cStat><xMotivo>Autorizado o uso da NF-e &lt;ok&gt; &amp; &quot;fim&quot;</xMotivo></infProt></protNFe></nfeProc>")))
        << x.toStdString();
    EXPECT_TRUE(BemFormado(w.Gerador.ArquivoFormatoXML));
    // A message code other than zero adds `cMsg` and `xMsg`; `xMsg` is written even when empty.
    // The text checked above, without the code, closes right after `xMotivo`.
    n.procNFe.cMsg = 200;
    w.GerarXml();
    EXPECT_TRUE(Texto(w).contains(QStringLiteral("<cMsg>200</cMsg><xMsg></xMsg>")));
}

// One document written again and again (signed, with its protocol, with one bad value) gives the
// same text and the same alerts each time: nothing of a write is kept for the next.
TEST(NFeWFrame, MesmoDocumentoEscritoDeNovoNaoCresce)
{
    TNFe n;
    PreencherBasico(n, 55, 4.0);
    AssinaturaFicticia(n);
    n.signature.X509Certificate = QString(2752, QLatin1Char('A'));
    n.procNFe.nProt = QStringLiteral("135240000000001");
    n.procNFe.cStat = 100;
    n.Det[0].Prod.xProd = QString(130, QLatin1Char('x')); // one alert on each write
    TNFeW w(&n);
    w.GerarXml();
    const QByteArray primeiro = w.Gerador.ArquivoFormatoXML;
    const QStringList alertas = w.Gerador.ListaDeAlertas;
    ASSERT_EQ(alertas.size(), 1) << alertas.join(u'\n').toStdString();
    for (int i = 0; i < 3; ++i) {
        w.GerarXml();
        EXPECT_EQ(w.Gerador.ArquivoFormatoXML, primeiro);
        EXPECT_EQ(w.Gerador.ListaDeAlertas, alertas);
        // The signature in the model has a generator of its own, which outlives a single write, so
        // its alerts have to be checked separately from the writer's.
        EXPECT_TRUE(n.signature.Gerador.ListaDeAlertas.isEmpty()) << n.signature.Gerador.ListaDeAlertas.size();
    }
    // After four writes the tag bookkeeping of both generators must stay small; the 2752-letter
    // certificate alone would exceed this limit if its text were kept there.
    EXPECT_LT(w.Gerador.TagNivel.size() + n.signature.Gerador.TagNivel.size(), 1000);
}

TEST(NFeWFrame, FormatosPorVersaoEAlertasNaoParam)
{
    TNFe n;
    PreencherBasico(n, 55, 2.0);
    TNFeW w(&n);
    w.GerarXml();
    // Layout 2.00 writes the unit price with ten decimals and the issue date as `dEmi`, without a
    // time, where 4.00 writes `dhEmi`.
    EXPECT_TRUE(Texto(w).contains(QStringLiteral("<vUnCom>2.5000000000</vUnCom>")));
    EXPECT_TRUE(Texto(w).contains(QStringLiteral("<dEmi>2024-03-05</dEmi>")));

    TNFe a;
    PreencherBasico(a, 55, 4.0);
    // A one-letter name breaks the minimum length. Exactly one alert is expected, and the text
    // must still run to its closing tags.
    a.Emit.xNome = QStringLiteral("A");
    TNFeW wa(&a);
    EXPECT_FALSE(wa.GerarXml());
    EXPECT_EQ(wa.Gerador.ListaDeAlertas,
              QStringList{QStringLiteral("TAG:<emit> ID:C03/xNome(Razão social ou Nome) - Tamanho menor que o mínimo permitido [A].")});
    EXPECT_TRUE(Texto(wa).endsWith(QStringLiteral("</infNFe></NFe>")));
}

TEST(NFeWFrame, IdentadoContinuaValido)
{
    TNFe n;
    PreencherBasico(n, 55, 4.0);
    AssinaturaFicticia(n);
    TNFeW w(&n);
    w.Gerador.Opcoes.IdentarXML = true;
    EXPECT_TRUE(w.GerarXml());
    const QByteArray x = w.Gerador.ArquivoFormatoXML;
    // Three blanks per level and CR LF line ends: `infNFe` is indented by 3, `ide` by 6 and `cUF`
    // by 9.
    EXPECT_TRUE(x.startsWith("<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\">\r\n   <infNFe versao=\"4.00\""));
    EXPECT_TRUE(x.contains("\r\n      <ide>\r\n         <cUF>35</cUF>\r\n"));
    // The level must be back at zero, or a further write would begin indented.
    EXPECT_EQ(w.Gerador.Opcoes.NivelIdentacao, 0);
    EXPECT_EQ(caravo::test::ErrosDeEsquema(x, caravo::test::EsquemaNFe400()).toStdString(), std::string());
}
