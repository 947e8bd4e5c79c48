/*
 * Builds the NF-e request messages from their fields and compares the resulting XML, file names
 * and schema results, then feeds canned SEFAZ replies to the reply readers and checks what lands
 * in their fields. A request's values are assigned first and turned into text by GerarXML; a
 * reply's text is assigned first, to XmlRetorno or to Leitor.Arquivo, and then parsed by the read
 * call. Small helpers supply the canned replies and a filler signature, so a test varies just the
 * status code or the part it is about. The tests share constants but no mutable state.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTemporaryDir>

#include "messages/pcnMensagensNFe.h"
#include "support/EsquemaNFe.h"
#include "support/GTestQt.h"
#include "support/TestEnv.h"

using namespace caravo::test;

namespace {

// The whole attribute and not just the URI: the message constructors take the namespace in this
// form, and it appears unchanged in the root tag of the expected XML.
const QString NS = QStringLiteral("xmlns=\"http://www.portalfiscal.inf.br/nfe\"");
// A 44-digit access key: state 35, year and month 2501, the 14-digit CNPJ 11222333000181, model
// 55, series 001, number 000000123, emission type 1, code 00000123 and a last check digit 6.
const QString CHAVE = QStringLiteral("35250111222333000181550010000001231000001236");

// Takes the full file name with its version suffix, for example consSitNFe_v4.00.xsd, and resolves
// it under the source folder, so the result does not depend on the directory the tests run from.
QString Esquema(const char* nome) { return PastaFontes() + QStringLiteral("/data/schemas/NFe/") + QLatin1String(nome); }

// A structurally complete signature, enough for the schema of a signed message.
QString AssinaturaFicticia(const QString& uri)
{
    // The caller passes the bare Id and the template puts the '#' before it. Digest, signature
    // value and certificate are filler: schema validation looks at the shape of these elements and
    // calculates no digest, so this text suits schema checks and parsing but no signature
    // verification.
    return QStringLiteral(
               "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo>"
               "<CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>"
               "<SignatureMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#rsa-sha1\"/>"
               "<Reference URI=\"#%1\"><Transforms>"
               "<Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\"/>"
               "<Transform Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/></Transforms>"
               "<DigestMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\"/>"
               "<DigestValue>AAAAAAAAAAAAAAAAAAAAAAAAAAA=</DigestValue></Reference></SignedInfo>"
               "<SignatureValue>AAAA</SignatureValue><KeyInfo><X509Data><X509Certificate>AAAA</X509Certificate>"
               "</X509Data></KeyInfo></Signature>")
        .arg(uri);
}

TEST(MensagensNFe, StatusDoServicoValidoNoEsquema)
{
    TConsStatServ c(QStringLiteral("4.00"), NS, QString(), true);
    c.tpAmb = taHomologacao;
    c.cUF = 35;
    const QString xml = c.GerarXML();
    // An exact comparison, which also fixes the order of the tags. The schema describes them as a
    // sequence, so the same fields in another order would be refused.
    EXPECT_EQ(xml, QStringLiteral("<consStatServ xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">"
                                  "<tpAmb>2</tpAmb><cUF>35</cUF><xServ>STATUS</xServ></consStatServ>"));
    // ErrosDeEsquema gives an empty text when the document passes. Comparing with an empty
    // QString, rather than asking isEmpty, makes a failing run print the schema's own message.
    EXPECT_EQ(ErrosDeEsquema(xml.toUtf8(), Esquema("consStatServ_v4.00.xsd")), QString());
    // The leading digits are not fixed by the test, so the check covers the shape alone. Both
    // anchors matter: 14 digits exactly, and nothing after the extension.
    EXPECT_TRUE(c.ObterNomeArquivo().contains(QRegularExpression(QStringLiteral("^\\d{14}-ped-sta\\.xml$"))));

    // The suffix "NFe" ends up in the root tag, giving consStatServNFe. No field is assigned on
    // this object, so the expected tpAmb 1 is the value it starts with, and no cUF tag is written.
    TConsStatServ semUF(QStringLiteral("4.00"), NS, QStringLiteral("NFe"), false);
    EXPECT_EQ(semUF.GerarXML(), QStringLiteral("<consStatServNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">"
                                               "<tpAmb>1</tpAmb><xServ>STATUS</xServ></consStatServNFe>"));
}

// The two queries hand over their XML in different ways. TConsSitNFe returns the text from
// GerarXML, while TConsReciDFe returns a bool and leaves the bytes in Gerador.ArquivoFormatoXML,
// which has to be read after the call.
TEST(MensagensNFe, ConsultaDeProtocoloEReciboValidosNoEsquema)
{
    TConsSitNFe s;
    s.tpAmb = taHomologacao;
    s.chNFe = CHAVE;
    s.Versao = QStringLiteral("4.00");
    EXPECT_EQ(ErrosDeEsquema(s.GerarXML().toUtf8(), Esquema("consSitNFe_v4.00.xsd")), QString());
    EXPECT_EQ(s.ObterNomeArquivo(), CHAVE + QStringLiteral("-ped-sit.xml"));

    // The root tag joins consReci with the suffix given here, so "NFe" yields consReciNFe.
    TConsReciDFe r(QStringLiteral("4.00"), NS, QStringLiteral("NFe"));
    r.tpAmb = taHomologacao;
    r.nRec = QStringLiteral("351000012345678");
    EXPECT_TRUE(r.GerarXML());
    EXPECT_EQ(QString::fromUtf8(r.Gerador.ArquivoFormatoXML),
              QStringLiteral("<consReciNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">"
                             "<tpAmb>2</tpAmb><nRec>351000012345678</nRec></consReciNFe>"));
    EXPECT_EQ(ErrosDeEsquema(r.Gerador.ArquivoFormatoXML, Esquema("consReciNFe_v4.00.xsd")), QString());
    EXPECT_EQ(r.ObterNomeArquivo(), QStringLiteral("351000012345678-ped-rec.xml"));

    // a receipt of another length is still written, with an alert
    r.nRec = QStringLiteral("12345");
    // False reports the alert and does not mean that the XML is absent: the 5-digit number is
    // written as given, where the 15-digit one above raised no complaint. A caller that wants to
    // refuse such a receipt has to look at the result.
    EXPECT_FALSE(r.GerarXML());
    // An ASSERT, because the next line indexes the first alert and would read outside an empty
    // list.
    ASSERT_EQ(r.Gerador.ListaDeAlertas.size(), 1);
    EXPECT_TRUE(r.Gerador.ListaDeAlertas[0].contains(QStringLiteral("BP04")));
    EXPECT_TRUE(r.Gerador.ArquivoFormatoXML.contains("<nRec>12345</nRec>"));
}

TEST(MensagensNFe, InutilizacaoIdCpfEAno)
{
    struct Caso {
        int cUF;
        int ano;
        const char* doc;
        const char* id;
        const char* tagDoc;
    };
    // The first row gives ID + 35 + 25 + 11222333000181 + 55 + 001 + 000000010 + 000000020. The
    // second starts from the two-digit year and has to reach the same ID. In the third, for state
    // 51, the 11 digits are a CPF and are padded to 00012345678909 in the ID but written unpadded
    // in the tag. The fourth has the same digits under state 35: they stay in a CNPJ tag and enter
    // the ID without padding.
    const Caso casos[] = {
        {35, 2025, "11.222.333/0001-81", "ID35251122233300018155001000000010000000020", "<CNPJ>11222333000181</CNPJ>"},
        {35, 25, "11222333000181", "ID35251122233300018155001000000010000000020", "<CNPJ>11222333000181</CNPJ>"},
        {51, 2025, "123.456.789-09", "ID51250001234567890955001000000010000000020", "<CPF>12345678909</CPF>"},
        {35, 2025, "12345678909", "ID35251234567890955001000000010000000020", "<CNPJ>12345678909</CNPJ>"},
    };
    for (const Caso& c : casos) {
        // Adds the row's ID to any failure message, since the assertions below are shared by all
        // rows.
        SCOPED_TRACE(c.id);
        TinutNFe inu;
        inu.tpAmb = taHomologacao;
        inu.cUF = c.cUF;
        inu.ano = c.ano;
        inu.CNPJ = QString::fromLatin1(c.doc);
        inu.modelo = 55;
        inu.serie = 1;
        inu.nNFIni = 10;
        inu.nNFFin = 20;
        inu.xJust = QStringLiteral("Numeracao pulada por falha do sistema");
        inu.Versao = QStringLiteral("4.00");
        const QString xml = inu.GerarXML();
        // The ID is not assigned by the test; GerarXML calculates it and stores it in the object,
        // so it can be read only after that call.
        EXPECT_EQ(inu.ID, QString::fromLatin1(c.id));
        // GerarXML also rewrites the year in the object itself: 2025 becomes 25, and 25 stays as
        // it is. Code that reads ano after generating sees the short form.
        EXPECT_EQ(inu.ano, 25);
        EXPECT_TRUE(xml.contains(QStringLiteral("<ano>25</ano>")));
        EXPECT_TRUE(xml.contains(QString::fromLatin1(c.tagDoc))) << xml.toStdString();
        // mid(2) drops the letters "ID", so the file is named after the digits alone.
        EXPECT_EQ(inu.ObterNomeArquivo(), QString::fromLatin1(c.id).mid(2) + QStringLiteral("-ped-inu.xml"));
        // the shipped 4.00 schema predates the CPF emitter
        if (inu.ID.size() == 43 && QByteArray(c.tagDoc).startsWith("<CNPJ")) {
            // The schema wants a Signature after infInut and GerarXML writes none, so the filler
            // goes in just before the closing tag. The size 43 in the condition is "ID" plus
            // 2+2+14+2+3+9+9 digits; the row with 11 unpadded digits gives 40 and is left out.
            QString assinado = xml;
            assinado.insert(assinado.indexOf(QStringLiteral("</inutNFe>")), AssinaturaFicticia(inu.ID));
            EXPECT_EQ(ErrosDeEsquema(assinado.toUtf8(), Esquema("inutNFe_v4.00.xsd")), QString());
        }
    }
}

TEST(MensagensNFe, InutilizacaoLidaDePedidoEDeProcesso)
{
    TinutNFe inu;
    inu.cUF = 35;
    inu.ano = 2025;
    inu.CNPJ = QStringLiteral("11222333000181");
    inu.modelo = 55;
    inu.serie = 1;
    inu.nNFIni = 10;
    inu.nNFFin = 20;
    inu.xJust = QStringLiteral("Numeracao pulada por falha do sistema");
    inu.Versao = QStringLiteral("4.00");
    QString pedido = inu.GerarXML();
    // Signed with the ID that GerarXML has just calculated, so the URI read back further down can
    // be compared with it.
    pedido.insert(pedido.indexOf(QStringLiteral("</inutNFe>")), AssinaturaFicticia(inu.ID));

    // a bare request reads back, its reply part from the request's own group
    TinutNFe lido;
    ASSERT_TRUE(lido.LerXMLFromString(pedido));
    EXPECT_EQ(lido.ID, inu.ID);
    EXPECT_EQ(lido.CNPJ, QStringLiteral("11222333000181"));
    EXPECT_EQ(lido.nNFFin, 20);
    EXPECT_EQ(lido.signature.URI, QStringLiteral("#") + inu.ID);
    EXPECT_EQ(lido.signature.SignatureValue, QStringLiteral("AAAA"));
    EXPECT_EQ(lido.RetInutNFe().xJust, inu.xJust);
    // The object keeps the text it was given, byte for byte, beside the fields parsed from it.
    EXPECT_EQ(lido.XML, pedido);

    // The request is embedded from its <inutNFe tag onwards, which leaves out anything before the
    // root. Its own namespace attribute is removed because the wrapper already declares the same
    // one; the Signature's different namespace does not match the replaced text and stays.
    const QString proc = QStringLiteral(
        "<procInutNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">%1"
        "<retInutNFe versao=\"4.00\"><infInut Id=\"ID351234567890123\"><tpAmb>2</tpAmb><verAplic>SP_NFE_PL_009</verAplic>"
        "<cStat>102</cStat><xMotivo>Inutilizacao de numero homologado</xMotivo><cUF>35</cUF><ano>25</ano>"
        "<CNPJ>11222333000181</CNPJ><mod>55</mod><serie>1</serie><nNFIni>10</nNFIni><nNFFin>20</nNFFin>"
        "<dhRecbto>2025-03-10T14:05:00-03:00</dhRecbto><nProt>135250000000001</nProt></infInut></retInutNFe>"
        "</procInutNFe>").arg(pedido.mid(pedido.indexOf(QStringLiteral("<inutNFe")))
                                  .replace(QStringLiteral(" xmlns=\"http://www.portalfiscal.inf.br/nfe\""), QString()));
    TinutNFe p;
    ASSERT_TRUE(p.LerXMLFromString(proc));
    EXPECT_EQ(p.Versao, QStringLiteral("4.00"));
    // Both halves hold an infInut with an Id. The request's must stay in ID, and the reply's,
    // ID351234567890123, must go to RetInutNFe().Id without overwriting it.
    EXPECT_EQ(p.ID, inu.ID);
    // The request built above sets no tpAmb, while the reply carries 2, the homologation
    // environment expected here.
    EXPECT_EQ(p.tpAmb, taHomologacao);
    EXPECT_EQ(p.RetInutNFe().cStat, 102);
    EXPECT_EQ(p.RetInutNFe().nProt, QStringLiteral("135250000000001"));
    EXPECT_EQ(p.RetInutNFe().Id, QStringLiteral("ID351234567890123"));
    EXPECT_EQ(p.RetInutNFe().xJust, inu.xJust); // empty in the reply: the request's
    // The clock time is kept and the offset dropped: 14:05 at -03:00 is expected as 14:05 labelled
    // UTC, not converted to 17:05.
    EXPECT_EQ(DeTDateTime(p.RetInutNFe().dhRecbto), QDateTime(QDate(2025, 3, 10), QTime(14, 5), Qt::UTC));

    // A truncated text and a missing file both end in a false result instead of an exception, even
    // on an object that has already been read into.
    EXPECT_FALSE(p.LerXMLFromString(QStringLiteral("<inutNFe><infInut")));
    QTemporaryDir dir;
    EXPECT_FALSE(p.LerXML(dir.filePath(QStringLiteral("nao-existe.xml"))));
}

TEST(MensagensNFe, ConsultaCadastroEnviaUmDocumento)
{
    // IE and CNPJ are both filled, yet only IE may appear. With IE cleared the CNPJ goes out, and
    // with that cleared too, the CPF. The expected fragments run up to the closing infCons, so a
    // second document slipping in would break the match.
    TConsCad c;
    c.UF = QStringLiteral("SP");
    c.Versao = QStringLiteral("2.00");
    c.IE = QStringLiteral("110042490114");
    c.CNPJ = QStringLiteral("11222333000181");
    EXPECT_EQ(c.GerarXML(), QStringLiteral("<ConsCad xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"2.00\"><infCons>"
                                           "<xServ>CONS-CAD</xServ><UF>SP</UF><IE>110042490114</IE></infCons></ConsCad>"));
    c.IE.clear();
    EXPECT_TRUE(c.GerarXML().contains(QStringLiteral("<UF>SP</UF><CNPJ>11222333000181</CNPJ></infCons>")));
    c.CNPJ.clear();
    c.CPF = QStringLiteral("12345678909");
    EXPECT_TRUE(c.GerarXML().contains(QStringLiteral("<UF>SP</UF><CPF>12345678909</CPF></infCons>")));
}

TEST(MensagensNFe, RetornoDoStatusEDoEnvio)
{
    TRetConsStatServ st;
    // With no reply text assigned, the read reports failure.
    EXPECT_FALSE(st.LerXml());
    st.XmlRetorno = QStringLiteral(
        "<retConsStatServ xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb>"
        "<verAplic>SP_NFE_PL009_V4</verAplic><cStat>107</cStat><xMotivo>Servico em Operacao</xMotivo><cUF>35</cUF>"
        "<dhRecbto>2025-03-10T14:05:07-03:00</dhRecbto><tMed>1</tMed></retConsStatServ>");
    ASSERT_TRUE(st.LerXml());
    EXPECT_EQ(st.versao, QStringLiteral("4.00"));
    EXPECT_EQ(st.tpAmb, TCrvTipoAmbiente::taHomologacao);
    EXPECT_EQ(st.cStat, 107);
    EXPECT_EQ(st.cUF, 35);
    EXPECT_EQ(st.tMed, 1);
    // The reply has no tag for this date, so the field stays at zero, while dhRecbto below is
    // filled.
    EXPECT_EQ(st.dhRetorno, 0.0);
    EXPECT_EQ(DeTDateTime(st.dhRecbto), QDateTime(QDate(2025, 3, 10), QTime(14, 5, 7), Qt::UTC));
    // The same object is given a reply cut off inside a tag, so a successful earlier read must not
    // turn this one into a success.
    st.XmlRetorno = QStringLiteral("<retConsStatServ><cStat>1");
    EXPECT_FALSE(st.LerXml());

    // In this reply the receipt number and the waiting time sit inside infRec and go to the
    // sub-object of that name; in the status reply above, tMed is a direct child of the root.
    TretEnvDFe env;
    env.XmlRetorno = QStringLiteral(
        "<retEnviNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>1</tpAmb>"
        "<verAplic>SP_NFE_PL009_V4</verAplic><cStat>103</cStat><xMotivo>Lote recebido com sucesso</xMotivo>"
        "<cUF>35</cUF><dhRecbto>2025-03-10T14:05:07-03:00</dhRecbto><infRec><nRec>351000012345678</nRec>"
        "<tMed>1</tMed></infRec></retEnviNFe>");
    ASSERT_TRUE(env.LerXml());
    EXPECT_EQ(env.cStat, 103);
    EXPECT_EQ(env.infRec.nRec, QStringLiteral("351000012345678"));
    EXPECT_EQ(env.infRec.tMed, 1);
}

// Both protocols are present whatever cStat is passed. That lets the same text show that a reader
// takes them with 104 and skips them with 105.
QString RetornoRecibo(int cStat)
{
    // The two-argument arg call fills %1 and %2 in one pass and leaves %3, which occurs twice, for
    // the number. Status 110 therefore gives both <cStat>110</cStat> and "Motivo 110".
    auto prot = [](const char* chave, const char* nProt, int st) {
        return QStringLiteral("<protNFe versao=\"4.00\"><infProt Id=\"ID%2\"><tpAmb>2</tpAmb><verAplic>SP</verAplic>"
                              "<chNFe>%1</chNFe><dhRecbto>2025-03-10T14:05:09-03:00</dhRecbto><nProt>%2</nProt>"
                              "<digVal>ABCDEFGHIJKLMNOPQRSTUVWXYZ0=</digVal><cStat>%3</cStat><xMotivo>Motivo %3</xMotivo>"
                              "</infProt></protNFe>")
            .arg(QLatin1String(chave), QLatin1String(nProt))
            .arg(st);
    };
    return QStringLiteral("<retConsReciNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb>"
                          "<verAplic>SP_NFE</verAplic><nRec>351000012345678</nRec><cStat>%1</cStat>"
                          "<xMotivo>Lote processado</xMotivo><cUF>35</cUF><dhRecbto>2025-03-10T14:05:09-03:00</dhRecbto>"
                          "<cMsg>7</cMsg><xMsg>Aviso</xMsg>%2%3</retConsReciNFe>")
        .arg(cStat)
        .arg(prot("35250111222333000181550010000001231000001236", "135250000000011", 100),
             prot("35250111222333000181550010000001241000001241", "135250000000012", 110));
}

TEST(MensagensNFe, RetornoDoReciboLeProtocolosSoCom104)
{
    TRetConsReciDFe r(QStringLiteral("NFe"));
    // This reader takes its input as UTF-8 bytes in Leitor.Arquivo, not as a QString in
    // XmlRetorno.
    r.Leitor.Arquivo = RetornoRecibo(104).toUtf8();
    // The canned reply is held against the schema first, so the reader is tested on a text with
    // the real structure.
    EXPECT_EQ(ErrosDeEsquema(r.Leitor.Arquivo, Esquema("retConsReciNFe_v4.00.xsd")), QString());
    ASSERT_TRUE(r.LerXML());
    EXPECT_EQ(r.versao, QStringLiteral("4.00"));
    EXPECT_EQ(r.tpAmb, taHomologacao);
    EXPECT_EQ(r.nRec, QStringLiteral("351000012345678"));
    EXPECT_EQ(r.cStat, 104);
    EXPECT_EQ(r.cMsg, 7);
    EXPECT_EQ(r.xMsg, QStringLiteral("Aviso"));
    ASSERT_EQ(r.ProtDFe.Count(), 2);
    // The generic field chDFe receives the content of the chNFe tag.
    EXPECT_EQ(r.ProtDFe[0].chDFe, QStringLiteral("35250111222333000181550010000001231000001236"));
    EXPECT_EQ(r.ProtDFe[0].cStat, 100);
    EXPECT_EQ(r.ProtDFe[0].Id, QStringLiteral("ID135250000000011"));
    EXPECT_EQ(r.ProtDFe[1].nProt, QStringLiteral("135250000000012"));
    EXPECT_EQ(r.ProtDFe[1].cStat, 110);
    EXPECT_EQ(r.ProtDFe[1].xMotivo, QStringLiteral("Motivo 110"));
    // XMLprotDFe is the piece of the reply that belongs to this one protocol. Start, end and the
    // second protocol's number are checked together, so a slice that spans both, or repeats the
    // first, does not go unnoticed unless it holds all three.
    EXPECT_TRUE(r.ProtDFe[1].XMLprotDFe.startsWith(QStringLiteral("<protNFe")));
    EXPECT_TRUE(r.ProtDFe[1].XMLprotDFe.endsWith(QStringLiteral("</protNFe>")));
    EXPECT_TRUE(r.ProtDFe[1].XMLprotDFe.contains(QStringLiteral("135250000000012")));
    // With two entries the valid indexes are 0 and 1; index 2 throws instead of returning an empty
    // protocol.
    EXPECT_THROW(r.ProtDFe[2], std::out_of_range);

    TRetConsReciDFe c(QStringLiteral("NFe"));
    c.Leitor.Arquivo = RetornoRecibo(105).toUtf8();
    ASSERT_TRUE(c.LerXML());
    // Reading succeeds with 105 too, and the list is just empty. The bool tells whether the reply
    // could be read; whether the batch has been processed is told by cStat.
    EXPECT_EQ(c.cStat, 105);
    EXPECT_EQ(c.ProtDFe.Count(), 0);

    TRetConsReciDFe semRaiz(QStringLiteral("NFe"));
    // Well-formed XML with a cStat of 104 is still refused when the root is not the expected one.
    // The second text has the right root but is cut off.
    semRaiz.Leitor.Arquivo = "<outro><cStat>104</cStat></outro>";
    EXPECT_FALSE(semRaiz.LerXML());
    semRaiz.Leitor.Arquivo = "<retConsReciNFe><cStat>104";
    EXPECT_FALSE(semRaiz.LerXML());
}

// The protocol for the situation reply. Its cStat of 100 differs from the outer status used with
// it, so a reader mixing the two levels would show.
const char* const PROT_SIT =
    "<protNFe versao=\"4.00\"><infProt><tpAmb>2</tpAmb><verAplic>SP</verAplic>"
    "<chNFe>35250111222333000181550010000001231000001236</chNFe><dhRecbto>2025-03-10T14:05:09-03:00</dhRecbto>"
    "<nProt>135250000000011</nProt><digVal>ABCDEFGHIJKLMNOPQRSTUVWXYZ0=</digVal><cStat>100</cStat>"
    "<xMotivo>Autorizado o uso da NF-e</xMotivo></infProt></protNFe>";
// The cancellation group stands directly under the reply's root here, with no element around it,
// and brings its own cStat, date and protocol number.
const char* const CANC_SIT =
    "<infCanc><tpAmb>2</tpAmb><verAplic>SP</verAplic><cStat>101</cStat><xMotivo>Cancelamento homologado</xMotivo>"
    "<cUF>35</cUF><chNFe>35250111222333000181550010000001231000001236</chNFe>"
    "<dhRecbto>2025-03-11T09:00:00-03:00</dhRecbto><nProt>135250000000099</nProt></infCanc>";

// resto is substituted last, so its XML is not scanned for further placeholders. It may be empty
// or hold several groups one after the other.
QString RetornoSituacao(int cStat, const QString& resto)
{
    return QStringLiteral("<retConsSitNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb>"
                          "<verAplic>SP_NFE</verAplic><cStat>%1</cStat><xMotivo>Situacao</xMotivo><cUF>35</cUF>"
                          "<dhRecbto>2025-03-12T10:00:00-03:00</dhRecbto>"
                          "<chNFe>35250111222333000181550010000001231000001236</chNFe>%2</retConsSitNFe>")
        .arg(cStat)
        .arg(resto);
}

TEST(MensagensNFe, RetornoDaSituacaoComProtocoloECancelamento)
{
    TRetConsSitNFe s(QStringLiteral("4.00"));
    // Three levels carry a status here: the reply 101, the protocol 100 and the cancellation 101.
    // Each has to reach its own object, as do the two protocol numbers ending in 011 and 099.
    s.XmlRetorno = RetornoSituacao(101, QLatin1String(PROT_SIT) + QLatin1String(CANC_SIT));
    ASSERT_TRUE(s.LerXml());
    EXPECT_EQ(s.cStat, 101);
    EXPECT_EQ(s.chNfe, QStringLiteral("35250111222333000181550010000001231000001236"));
    EXPECT_EQ(s.protNFe.nProt, QStringLiteral("135250000000011"));
    EXPECT_EQ(s.protNFe.cStat, 100);
    EXPECT_EQ(s.protNFe.tpAmb, TCrvTipoAmbiente::taHomologacao);
    EXPECT_TRUE(s.XMLprotNFe.startsWith(QStringLiteral("<protNFe")));
    EXPECT_EQ(s.retCancNFe.cStat, 101);
    EXPECT_EQ(s.retCancNFe.nProt, QStringLiteral("135250000000099"));
    EXPECT_EQ(s.retCancNFe.chNFE, s.chNfe);

    // another status reads neither the protocol nor the cancellation
    TRetConsSitNFe outro(QStringLiteral("4.00"));
    outro.XmlRetorno = RetornoSituacao(217, QLatin1String(PROT_SIT) + QLatin1String(CANC_SIT));
    ASSERT_TRUE(outro.LerXml());
    EXPECT_TRUE(outro.protNFe.nProt.isEmpty());
    EXPECT_TRUE(outro.XMLprotNFe.isEmpty());
    // Zero is the untouched starting value, which is how a caller can tell that no cancellation
    // was read.
    EXPECT_EQ(outro.retCancNFe.cStat, 0);

    // an authorized note has a protocol but no cancellation
    TRetConsSitNFe aut(QStringLiteral("4.00"));
    aut.XmlRetorno = RetornoSituacao(100, QLatin1String(PROT_SIT));
    ASSERT_TRUE(aut.LerXml());
    EXPECT_EQ(aut.protNFe.nProt, QStringLiteral("135250000000011"));
    EXPECT_EQ(aut.retCancNFe.cStat, 0);
}

TEST(MensagensNFe, RetornoDaInutilizacao)
{
    const QString ret = QStringLiteral(
        "<retInutNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><infInut><tpAmb>2</tpAmb>"
        "<verAplic>SP_NFE</verAplic><cStat>102</cStat><xMotivo>Inutilizacao de numero homologado</xMotivo>"
        "<cUF>51</cUF><ano>25</ano><CPF>12345678909</CPF><mod>65</mod><serie>3</serie><nNFIni>5</nNFIni>"
        "<nNFFin>9</nNFFin><dhRecbto>2025-03-10T14:05:00-04:00</dhRecbto><nProt>151250000000001</nProt>"
        "</infInut></retInutNFe>");
    TRetInutNFe r;
    r.XmlRetorno = ret;
    ASSERT_TRUE(r.LerXml());
    EXPECT_EQ(r.cStat, 102);
    // The reply brings a CPF tag, and its 11 digits go to the CNPJ field, which thus holds either
    // kind of document.
    EXPECT_EQ(r.CNPJ, QStringLiteral("12345678909"));
    EXPECT_EQ(r.Modelo, 65);
    EXPECT_EQ(r.Serie, 3);
    EXPECT_EQ(r.nNFIni, 5);
    EXPECT_EQ(r.nNFFin, 9);
    EXPECT_EQ(r.nProt, QStringLiteral("151250000000001"));
    // Read on its own, the reply has no request beside it to lend its justification, unlike the
    // processed document read through TinutNFe, so xJust stays empty.
    EXPECT_TRUE(r.xJust.isEmpty());
}

} // namespace
