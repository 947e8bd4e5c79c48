/*
 * Signs fiscal XML through TDFeSSL and checks each signature twice: with the component's own
 * VerificarAssinatura and with AssinaturaConfere, which uses the XML security library against the
 * test CA. The fixture gives every test a new signer loaded with the company's test PFX, so no
 * state passes from one test to the next. Input comes from golden files and from two documents
 * kept inline. Most tests sign first, then change some bytes of a copy and expect a refusal, often
 * with an exact message. The last two feed in input that must be turned away: a DOCTYPE, broken
 * XML, and schemas that are invalid or absent.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

#include "security/CrvDFeSSL.h"
#include "support/CertificadosTeste.h"
#include "support/GTestQt.h"
#include "support/TestEnv.h"

using namespace caravo::test;

namespace {

const QByteArray DECLARACAO = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// Trims the ends, so a newline closing the file can't get into comparisons or into the certificate
// text. A file that doesn't open reads as empty, and the failure shows up in the expectation that
// uses the content.
QByteArray LerArquivo(const QString& caminho)
{
    QFile f(caminho);
    f.open(QIODevice::ReadOnly);
    return f.readAll().trimmed();
}

QString Schema(const QString& nome)
{
    return PastaFontes() + QStringLiteral("/data/schemas/NFe/") + nome;
}

QByteArray Golden(const QString& nome)
{
    return LerArquivo(PastaFontes() + QStringLiteral("/tests/fiscal_model/data/golden/") + nome);
}

// The Id repeats the fields: 35 (cUF), 24 (ano), the CNPJ, 55 (mod), 001 (serie), then 000000010
// twice for the first and last number. Change a field and the Id should follow.
const QByteArray INUTILIZACAO =
    "<inutNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">"
    "<infInut Id=\"ID35241122233300018155001000000010000000010\"><tpAmb>2</tpAmb><xServ>INUTILIZAR</xServ>"
    "<cUF>35</cUF><ano>24</ano><CNPJ>11222333000181</CNPJ><mod>55</mod><serie>1</serie><nNFIni>10</nNFIni>"
    "<nNFFin>10</nNFFin><xJust>Numeracao pulada por falha no sistema</xJust></infInut></inutNFe>";

// The Id is "ID", the event type 110111, the 44 digits of chNFe and the sequence as 01. A bare
// evento has no enclosing batch, so the schema test wraps it in envEvento.
const QByteArray EVENTO =
    "<evento xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\">"
    "<infEvento Id=\"ID1101113524031122233300018155001000000123112345678001\"><cOrgao>35</cOrgao>"
    "<tpAmb>2</tpAmb><CNPJ>11222333000181</CNPJ><chNFe>35240311222333000181550010000001231123456780</chNFe>"
    "<dhEvento>2024-03-05T15:00:00-03:00</dhEvento><tpEvento>110111</tpEvento><nSeqEvento>1</nSeqEvento>"
    "<verEvento>1.00</verEvento><detEvento versao=\"1.00\"><descEvento>Cancelamento</descEvento>"
    "<nProt>135240000000001</nProt><xJust>Cancelamento por erro de digitacao</xJust></detEvento></infEvento>"
    "</evento>";

// xmlsec1's own verdict, trusting only the test CA.
bool VerificadoPeloXmlsec(const QByteArray& xml, const QString& infElement)
{
    QString erro;
    const bool ok = AssinaturaConfere(xml, infElement, &erro);
    // The reason goes to the test log here, while the verdict is still returned so that callers
    // can wrap the call in EXPECT_TRUE or ASSERT_TRUE.
    if (!ok)
        ADD_FAILURE() << erro.toStdString();
    return ok;
}

class AssinaturaXmlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ssl.SetSSLCryptLib(cryOpenSSL);
        ssl.SetSSLXmlSignLib(xsLibXml2);
        ssl.SetDadosPFX(CertificadoEmpresaTeste().pfx);
        ssl.SetSenha(SENHA_PFX_TESTE);
    }
    TDFeSSL ssl;
};

} // namespace

TEST_F(AssinaturaXmlTest, DocumentosAssinadosConferemEValidam)
{
    struct Caso {
        QByteArray xml;
        QString docElement, infElement, schema;
        QByteArray antes, depois;  // the batch around the signed document, when its schema wants one
    };
    const Caso casos[] = {
        {Golden("nfe55_v400_basico.xml"), "NFe", "infNFe", "nfe_v4.00.xsd", {}, {}},
        {Golden("nfce65_v400_cartao.xml"), "NFe", "infNFe", "nfe_v4.00.xsd", {}, {}},
        {INUTILIZACAO, "inutNFe", "infInut", "inutNFe_v4.00.xsd", {}, {}},
        {EVENTO, "evento", "infEvento", "envEvento_v1.00.xsd",
         "<envEvento xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\"><idLote>1</idLote>", "</envEvento>"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.docElement.toStdString() + " " + c.schema.toStdString());
        const QByteArray assinado = ssl.Assinar(c.xml, c.docElement, c.infElement);
        // The space after the name matters: without it the count would also take in SignatureValue
        // and SignatureMethod.
        EXPECT_EQ(assinado.count("<Signature "), 1);
        // The signature has to be the last child of the root, with nothing between the two closing
        // tags.
        EXPECT_TRUE(assinado.endsWith("</Signature></" + c.docElement.toUtf8() + ">"));
        EXPECT_FALSE(assinado.startsWith("<?xml"));
        EXPECT_FALSE(assinado.contains('\n'));
        EXPECT_TRUE(VerificadoPeloXmlsec(assinado, c.infElement));

        QString msg;
        // The signed bytes are put between the batch tags as they are, not parsed and written
        // again, so what the schema sees is exactly what was signed.
        EXPECT_TRUE(ssl.Validar(c.antes + assinado + c.depois, Schema(c.schema), msg)) << msg.toStdString();
        EXPECT_TRUE(ssl.VerificarAssinatura(assinado, msg, c.infElement)) << msg.toStdString();
        // The next Assinar on the same object therefore has to load the PFX again, which the
        // second signing just below also exercises.
        EXPECT_FALSE(ssl.CertificadoLido()) << "verifying unloads the certificate";

        // Signed again: still one signature, and still good.
        const QByteArray deNovo = ssl.Assinar(assinado, c.docElement, c.infElement);
        EXPECT_EQ(deNovo.count("<Signature "), 1);
        EXPECT_TRUE(ssl.VerificarAssinatura(deNovo, msg, c.infElement)) << msg.toStdString();
    }
    // The NFC-e keeps its supplementary group before the signature.
    const QByteArray nfce = ssl.Assinar(Golden("nfce65_v400_cartao.xml"), "NFe", "infNFe");
    EXPECT_LT(nfce.indexOf("</infNFeSupl>"), nfce.indexOf("<Signature "));
}

TEST_F(AssinaturaXmlTest, EntradaIndentadaEDeclaracao)
{
    QByteArray indentado = INUTILIZACAO;
    // Puts a CRLF and two spaces between adjacent tags only; text such as the xJust content isn't
    // touched. Signing must drop this white space before the digest is taken, or the digest
    // wouldn't match the output.
    indentado.replace("><", ">\r\n  <");
    const QByteArray assinado = ssl.Assinar(DECLARACAO + "\n" + indentado, "inutNFe", "infInut");
    EXPECT_TRUE(assinado.startsWith(DECLARACAO));
    EXPECT_FALSE(assinado.contains('\n'));
    EXPECT_FALSE(assinado.contains('\r'));
    EXPECT_TRUE(VerificadoPeloXmlsec(assinado, "infInut"));
    QString msg;
    EXPECT_TRUE(ssl.VerificarAssinatura(assinado, msg, "infInut")) << msg.toStdString();
    // Empty elements come out as a start and an end tag.
    EXPECT_TRUE(assinado.contains("<DigestMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\"></DigestMethod>"));
}

TEST_F(AssinaturaXmlTest, AlteracoesDepoisDaAssinatura)
{
    const QByteArray assinado = ssl.Assinar(Golden("nfe55_v400_basico.xml"), "NFe", "infNFe");
    QString msg;
    QByteArray alterado = assinado;
    // Puts a 9 in front of the number, which leaves the XML well formed, so the digest is what
    // catches the change.
    alterado.replace("<nNF>", "<nNF>9");
    EXPECT_FALSE(ssl.VerificarAssinatura(alterado, msg, "infNFe"));
    EXPECT_EQ(msg, "DigestValue não confere. Conteúdo de \"infNFe\" foi alterado");

    alterado = assinado;
    // The tag is 16 characters long, so 20 lands on the fifth character of the Base64 value.
    // Swapping it for A, or for B if it already was A, gives a different value that is still valid
    // Base64.
    const int p = alterado.indexOf("<SignatureValue>") + 20;
    alterado[p] = alterado[p] == 'A' ? 'B' : 'A';
    EXPECT_FALSE(ssl.VerificarAssinatura(alterado, msg, "infNFe"));
    // The digest still matches here, so there is no digest message; a wrong signature value is
    // told by the false result alone.
    EXPECT_EQ(msg, "");

    // QByteArray::replace changes the array in place, hence the copy. With another namespace the
    // Signature element isn't recognised as one.
    EXPECT_FALSE(ssl.VerificarAssinatura(
        QByteArray(assinado).replace("xmlns=\"http://www.w3.org/2000/09/xmldsig#\"", "xmlns=\"urn:outro\""), msg,
        "infNFe"));
    EXPECT_EQ(msg, "Erro: Falha ao localizar o nó de Assinatura");
}

// The check the suites trust (the XML security library against the test CA) refuses what does not
// hold: the content or the signature changed, another certificate put in, one out of its validity,
// the signed element not the one named.
TEST_F(AssinaturaXmlTest, XmlsecRecusaOQueNaoConfere)
{
    const QByteArray assinado = ssl.Assinar(Golden("nfe55_v400_basico.xml"), "NFe", "infNFe");
    // Fatal on purpose: if the untouched document didn't hold, the refusals below would prove
    // nothing.
    ASSERT_TRUE(VerificadoPeloXmlsec(assinado, "infNFe"));
    auto certificadoDe = [](const QByteArray& x) {
        // 17 is the length of the opening tag, so the cut starts at the first character of the
        // certificate.
        const int i = x.indexOf("<X509Certificate>") + 17;
        return x.mid(i, x.indexOf("</X509Certificate>") - i);
    };
    QByteArray valor = assinado;
    const int p = valor.indexOf("<SignatureValue>") + 20;
    valor[p] = valor[p] == 'A' ? 'B' : 'A';

    // a certificate the CA issued with another key: its own
    QByteArray daCA = LerArquivo(ArquivoCATeste());
    // Leaves only the Base64 body of the PEM, the form that goes inside X509Certificate.
    daCA.replace("-----BEGIN CERTIFICATE-----", "").replace("-----END CERTIFICATE-----", "").replace("\n", "");

    OpcoesCertificadoTeste o;
    // Valid from 60 days ago until yesterday: a certificate that was good once and is now expired.
    o.diasInicio = -60;
    o.diasFim = -1;
    // A second signer, so the fixture's own certificate stays loaded with its settings.
    TDFeSSL vencida;
    vencida.SetSSLCryptLib(cryOpenSSL);
    vencida.SetSSLXmlSignLib(xsLibXml2);
    vencida.SetDadosPFX(CriarCertificadoTeste(o).pfx);
    vencida.SetSenha(SENHA_PFX_TESTE);
    const QByteArray pelaVencida = vencida.Assinar(Golden("nfe55_v400_basico.xml"), "NFe", "infNFe");
    // Signing with an expired certificate goes through; without this check an empty result would
    // pass as a refusal below.
    ASSERT_TRUE(pelaVencida.contains("<SignatureValue>"));

    const struct {
        const char* caso;
        QByteArray xml;
        const char* elemento;
    } casos[] = {
        {"conteúdo alterado", QByteArray(assinado).replace("<nNF>", "<nNF>9"), "infNFe"},
        {"valor da assinatura alterado", valor, "infNFe"},
        {"outro certificado no lugar", QByteArray(assinado).replace(certificadoDe(assinado), daCA), "infNFe"},
        {"certificado vencido", pelaVencida, "infNFe"},
        {"outro elemento nomeado", assinado, "infEvento"},
        {"sem assinatura", Golden("nfe55_v400_basico.xml"), "infNFe"},
        {"XML mal formado", assinado.left(assinado.size() / 2), "infNFe"},
    };
    for (const auto& c : casos) {
        QString erro;
        EXPECT_FALSE(AssinaturaConfere(c.xml, QString::fromUtf8(c.elemento), &erro)) << c.caso;
        // Each refusal must also give a reason, since that text is what VerificadoPeloXmlsec
        // reports.
        EXPECT_FALSE(erro.isEmpty()) << c.caso;
    }
    // and a good one still holds after them
    EXPECT_TRUE(VerificadoPeloXmlsec(assinado, "infNFe"));
}

TEST_F(AssinaturaXmlTest, SemIdentificadorAssinaODocumentoInteiro)
{
    // No element has an Id, so the reference URI comes out empty, which in XML Signature means the
    // whole document.
    const QByteArray xml = "<lote xmlns=\"http://www.portalfiscal.inf.br/nfe\"><item>1</item><vazio/></lote>";
    const QByteArray assinado = ssl.Assinar(xml, "lote", "lote");
    EXPECT_TRUE(assinado.contains("<Reference URI=\"\">"));
    EXPECT_TRUE(assinado.contains("<vazio></vazio>"));
    QString msg;
    EXPECT_TRUE(ssl.VerificarAssinatura(assinado, msg, "lote")) << msg.toStdString();
    QByteArray alterado = assinado;
    alterado.replace("<item>1", "<item>2");
    EXPECT_FALSE(ssl.VerificarAssinatura(alterado, msg, "lote"));
}

TEST_F(AssinaturaXmlTest, DoctypeEEntidadesRecusados)
{
    // A real file with a known word: if the external entity were resolved, SEGREDO would replace
    // "Numeracao" in the justification.
    const QString segredo = NovaPastaTemporaria(QStringLiteral("segredo")) + QStringLiteral("/segredo.txt");
    QFile f(segredo);
    f.open(QIODevice::WriteOnly);
    f.write("SEGREDO");
    f.close();
    const QByteArray xml = "<!DOCTYPE inutNFe [<!ENTITY s SYSTEM \"file://" + segredo.toUtf8() + "\">]>" +
                           QByteArray(INUTILIZACAO).replace("Numeracao", "&s;");
    try {
        ssl.Assinar(xml, "inutNFe", "infInut");
        ADD_FAILURE() << "a DOCTYPE was accepted";
    } catch (const ECrvDFeException& e) {
        EXPECT_TRUE(e.Message().startsWith("Erro: Falha ao interpretar o XML \"xmlParseDoc\"")) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains("DOCTYPE")) << e.Message().toStdString();
    }
    QString msg;
    // Validar reports the refusal through its result and msg instead of raising, and msg must not
    // carry the file's content.
    EXPECT_FALSE(ssl.Validar(xml, Schema("inutNFe_v4.00.xsd"), msg));
    EXPECT_FALSE(msg.contains("SEGREDO"));
}

TEST_F(AssinaturaXmlTest, ErrosDeSchema)
{
    QString msg;
    const QString quebrado = NovaPastaTemporaria(QStringLiteral("xsd")) + QStringLiteral("/quebrado.xsd");
    QFile f(quebrado);
    f.open(QIODevice::WriteOnly);
    // Well-formed XML but an invalid schema, because the type naoExiste isn't defined.
    f.write("<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"><xs:element name=\"a\" type=\"naoExiste\"/></xs:schema>");
    f.close();
    EXPECT_FALSE(ssl.Validar(INUTILIZACAO, quebrado, msg));
    EXPECT_TRUE(msg.startsWith("Erro: Schema inválido --> ")) << msg.toStdString();

    // Assinar doesn't check the schema, so a four-digit year gets signed and only Validar refuses
    // it, naming the element.
    const QByteArray assinado = ssl.Assinar(QByteArray(INUTILIZACAO).replace("<ano>24</ano>", "<ano>2024</ano>"),
                                            "inutNFe", "infInut");
    EXPECT_FALSE(ssl.Validar(assinado, Schema("inutNFe_v4.00.xsd"), msg));
    EXPECT_TRUE(msg.contains("ano")) << msg.toStdString();

    EXPECT_FALSE(ssl.Validar("<inutNFe", Schema("inutNFe_v4.00.xsd"), msg));
    EXPECT_TRUE(msg.startsWith("Erro: Falha ao interpretar o XML \"xmlParseDoc\" --> ")) << msg.toStdString();

    // A schema file that doesn't exist raises, unlike the bad schema and the bad XML above, which
    // return false.
    try {
        ssl.Validar(INUTILIZACAO, "/nao/existe.xsd", msg);
        ADD_FAILURE();
    } catch (const ECrvDFeException& e) {
        EXPECT_EQ(e.Message(), "Arquivo \r\n/nao/existe.xsd\r\nNão encontrado");
    }
}
