/*
 * Runs the free-form send and the CSC administration against a loopback SEFAZ and checks both
 * ends: the envelope the server received and the result, status changes and files left on the
 * client. The fixture ties a component to the server and records its status changes. A test
 * arranges the reply under a service name, fills in the service object and calls Executar, then
 * reads the request back from the server's list. The choice of document model from an access key
 * is checked without any sending.
 */
#include <gtest/gtest.h>

#include <QDir>

#include "ComponenteNaSefaz.h"
#include "support/CertificadosTeste.h"
#include "support/FakeSefaz.h"
#include "support/GTestQt.h"
#include "support/TestEnv.h"
#include "webservices/CrvNFeCSC.h"
#include "webservices/CrvNFeWebServices.h"

using namespace caravo::test;

namespace {

// The server is declared before the component, so the component is destroyed first, while the
// server still exists. estados collects the status values in the order they occur.
class NFeWebServicesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PrepararComponenteNaSefaz(nfe, sefaz);
        // Set after the preparation, so status changes during it are not recorded.
        nfe.OnStatusChange = [this] { estados << nfe.Status(); };
    }
    FakeSefaz sefaz;
    TCrvNFe nfe;
    QList<TStatusCrvNFe> estados;
};

} // namespace

TEST_F(NFeWebServicesTest, EnvioLivreDevolveOCorpoERestauraOTransporte)
{
    // The handler supplies just the payload; the nfeResultMsg element expected around it in RetWS
    // is not part of this text.
    sefaz.DefinirTratador("livre", [](const RequisicaoSefaz&) {
        RespostaSefaz r;
        r.resultado = "<retQualquer versao=\"1.00\"><cStat>1</cStat></retQualquer>";
        return r;
    });
    // Both saving switches are on, otherwise the empty folder checked after the loop would prove
    // nothing.
    nfe.Configuracoes().Geral().Salvar = true;
    nfe.Configuracoes().WebServices().Salvar = true;
    // Given a value before sending so that the test can see it is still there afterwards.
    nfe.SSL().SSLType = LT_all;
    TNFeEnvioWebService ws(&nfe);
    ws.URLEnvio = sefaz.Url("livre");
    ws.SoapActionEnvio = QStringLiteral("http://exemplo/acao");
    ws.XMLEnvio = "<pedido versao=\"2.01\"><a>1</a></pedido>";

    struct Caso {
        TpcnVersaoDF versao;
        QByteArray cabecalho;
    };
    // The component's layout version decides about the header: none with 4.00, one with 3.10. The
    // version inside the header comes from the message, 2.01, and not from the configured layout.
    for (const Caso& c : {Caso{ve400, ""}, Caso{ve310, "<soap12:Header><nfeCabecMsg xmlns=\"http://exemplo/acao\"><cUF>35</cUF>"
                                                       "<versaoDados>2.01</versaoDados></nfeCabecMsg></soap12:Header>"}}) {
        nfe.Configuracoes().Geral().VersaoDF = c.versao;
        estados.clear();
        EXPECT_TRUE(ws.Executar());
        EXPECT_EQ(ws.RetWS, "<nfeResultMsg xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/livre\"><retQualquer versao=\"1.00\">"
                            "<cStat>1</cStat></retQualquer></nfeResultMsg>");
        EXPECT_EQ(ws.Versao(), "2.01");
        // The list is emptied in each round, so this demands exactly one change to sending and one
        // back to idle.
        EXPECT_EQ(estados, (QList<TStatusCrvNFe>{stEnvioWebService, stIdle}));
        EXPECT_EQ(ws.HeaderElement, "nfeCabecMsg");
        EXPECT_EQ(nfe.SSL().SSLType, LT_all);
        const RequisicaoSefaz r = sefaz.Recebidas().last();
        EXPECT_EQ(r.cabecalhos.value("soapaction"), "\"http://exemplo/acao\"");
        // Compares two yes-or-no values, so a header that should not be there fails as well as one
        // that is missing.
        EXPECT_EQ(r.envelope.contains("<soap12:Header>"), !c.cabecalho.isEmpty());
        if (!c.cabecalho.isEmpty())
            EXPECT_TRUE(r.envelope.contains(c.cabecalho));
    }
    // Nothing is saved by the free-form send.
    EXPECT_TRUE(QDir(nfe.Configuracoes().Arquivos().PathSalvar()).entryList(QDir::Files).isEmpty());

    // The loop ended with layout 3.10, so a header is still due. The message has no versao
    // attribute, and the tag then goes out empty.
    ws.XMLEnvio = "<pedido><a>1</a></pedido>";
    EXPECT_TRUE(ws.Executar());
    EXPECT_TRUE(sefaz.Recebidas().last().envelope.contains("<versaoDados></versaoDados>"));

    RespostaSefaz vazia;
    vazia.corpo = "<?xml version=\"1.0\"?><soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"><soap:Body>"
                  "</soap:Body></soap:Envelope>";
    sefaz.Programar("livre", vazia);
    // An envelope with an empty Body counts as no answer and raises an error. The status must be
    // idle even though Executar was left by an exception.
    EXPECT_TRUE(MensagemDeErro([&] { ws.Executar(); }).startsWith("Erro ao obter resposta do webservice.\r\n"));
    EXPECT_EQ(nfe.Status(), stIdle);
}

TEST_F(NFeWebServicesTest, ModeloDaChave)
{
    TNFeEnvioWebService ws(&nfe);
    // The model is digits 21 and 22 of the key, after state, year and month, and CNPJ: here 65.
    // The spaces around the key must not shift that position.
    EXPECT_EQ(ws.ObterModeloDaChave(" 35240311222333000181650010000001231123456780 "), moNFCe);
    EXPECT_EQ(ws.ObterModeloDaChave("35240311222333000181550010000001231123456780"), moNFe);
    nfe.Configuracoes().Geral().SetModeloDF(moNFCe);
    // A key that is empty, or whose model is neither 55 nor 65, such as 99 below, falls back to
    // the configured model.
    EXPECT_EQ(ws.ObterModeloDaChave(""), moNFCe);
    EXPECT_EQ(ws.ObterModeloDaChave("35240311222333000181990010000001231123456780"), moNFCe);
}

TEST_F(NFeWebServicesTest, AdministracaoDoCSC)
{
    RespostaSefaz r;
    // The full envelope is given instead of just a payload because this service answers in
    // admCscNFCeResult and not in the nfeResultMsg seen with the free-form send.
    r.corpo = "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\">"
              "<soap:Body><admCscNFCeResult xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/CscNFCe\">"
              "<retAdmCscNFCe versao=\"1.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\"><tpAmb>2</tpAmb><indOp>3</indOp>"
              "<cStat>150</cStat><xMotivo>Consulta realizada</xMotivo><dadosCsc><idCsc>000001</idCsc>"
              "<codigoCsc>A1B2C3</codigoCsc></dadosCsc><dadosCsc><idCsc>000002</idCsc><codigoCsc>D4E5</codigoCsc>"
              "</dadosCsc></retAdmCscNFCe></admCscNFCeResult></soap:Body></soap:Envelope>";
    sefaz.Programar("CscNFCe", r);
    nfe.Configuracoes().Geral().SetModeloDF(moNFCe);
    nfe.Configuracoes().Geral().Salvar = true;
    QStringList log;
    nfe.OnGerarLog = [&](const QString& linha, bool&) { log << linha; };
    TAdministrarCSCNFCe ws(&nfe);
    // Only the first eight digits go out: the formatted number becomes 11222333.
    ws.RaizCNPJ = QStringLiteral("11.222.333/0001-81");
    ws.indOP = ioRevogaCSC;
    // Written with six digits, as 000001.
    ws.idCsc = 1;
    ws.codigoCsc = QStringLiteral("A1B2C3");
    EXPECT_TRUE(ws.Executar());
    EXPECT_EQ(ws.Msg, "Consulta realizada");
    ASSERT_EQ(ws.retAdmCSCNFCe().dadosCsc.size(), 2);
    EXPECT_EQ(ws.retAdmCSCNFCe().dadosCsc[1].codigoCsc, "D4E5");
    // QStringList::contains compares whole entries, so the line breaks and the space before each
    // of them are part of what is checked.
    EXPECT_TRUE(log.contains("Versão Layout: 1.00 \r\nAmbiente: 2 \r\nStatus Código: 150 \r\nStatus Descrição: Consulta realizada \r\n"));

    const RequisicaoSefaz req = sefaz.Recebidas("CscNFCe").last();
    EXPECT_EQ(req.cabecalhos.value("soapaction"), "\"http://www.portalfiscal.inf.br/nfe/wsdl/CscNFCe/admCscNFCe\"");
    // The header goes with this service even in layout 4.00.
    EXPECT_TRUE(req.envelope.contains("<nfeCabecMsg xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/CscNFCe\"><cUF>35</cUF>"
                                      "<versaoDados>1.00</versaoDados></nfeCabecMsg>"));
    EXPECT_EQ(req.mensagem, "<admCscNFCe versao=\"1.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\"><tpAmb>2</tpAmb>"
                            "<indOp>3</indOp><raizCNPJ>11222333</raizCNPJ><dadosCsc><idCsc>000001</idCsc>"
                            "<codigoCsc>A1B2C3</codigoCsc></dadosCsc></admCscNFCe>");
    const QStringList arquivos = QDir(nfe.Configuracoes().Arquivos().PathSalvar()).entryList(QDir::Files);
    EXPECT_EQ(arquivos.filter("-ped-csc.xml").size(), 1);
    EXPECT_EQ(arquivos.filter("-csc.xml").size(), 2);  // "-ped-csc.xml" and "-csc.xml"

    // Differs from the first reply in its status alone, so the false result can only come from 999
    // replacing 150.
    RespostaSefaz recusa = r;
    recusa.corpo.replace("<cStat>150</cStat>", "<cStat>999</cStat>");
    sefaz.Programar("CscNFCe", recusa);
    ws.indOP = ioConsultaCSC;
    EXPECT_FALSE(ws.Executar());
    // idCsc and codigoCsc still hold the values from the first call. A plain query must leave the
    // whole group out all the same.
    EXPECT_FALSE(sefaz.Recebidas("CscNFCe").last().mensagem.contains("dadosCsc"));
}
