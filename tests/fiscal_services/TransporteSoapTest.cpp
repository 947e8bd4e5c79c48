/*
 * Sends requests over TLS to a local scripted server and checks the SOAP transport from both ends:
 * the bytes, headers and client certificate the server saw, and the results, error texts and saved
 * files the caller gets. Most tests run a minimal status service through the web-service base,
 * whose Executar fills in address, action and message by way of the overrides and then hands the
 * reply to TratarResposta. Replies must be queued before the call that consumes them. The tests
 * change the settings of the fixture's component as they go, so the order of steps inside a test
 * matters.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include "ChamadasDosServicos.h"
#include "ComponenteNaSefaz.h"
#include "component/CrvNFe.h"
#include "security/CrvDFeHttpOpenSSL.h"
#include "support/CertificadosTeste.h"
#include "support/FakeSefaz.h"
#include "support/GTestQt.h"
#include "support/TestEnv.h"
#include "webservices/CrvDFeWebService.h"

using namespace caravo::test;

namespace {

const QString NS_STATUS = QStringLiteral("http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4");
const QByteArray CONS_STAT =
    "<consStatServ xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb><cUF>35</cUF>"
    "<xServ>STATUS</xServ></consStatServ>";
const QByteArray RET_STAT =
    "<retConsStatServ xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb>"
    "<verAplic>SP_NFE_PL009_V4</verAplic><cStat>107</cStat><xMotivo>Servico em Operacao</xMotivo><cUF>35</cUF>"
    "<dhRecbto>2024-03-05T14:07:09-03:00</dhRecbto></retConsStatServ>";

// A small status query: enough of a service to drive the base through a whole call.
class ServicoStatusTeste : public TDFeWebService
{
public:
    // The component is kept here as well as handed to the base, because DefinirURL reads the
    // services table through it. It is not owned and must outlive the service.
    explicit ServicoStatusTeste(TCrvNFe* nfe) : TDFeWebService(nfe), m_nfe(nfe) {}
    QString ClassName() const override { return QStringLiteral("ServicoStatusTeste"); }
    QString cStat;

protected:
    // The address and version come from the services table. The service and action names read
    // along with them are dropped, since DefinirServicoEAction sets fixed ones.
    void DefinirURL() override
    {
        double versao = 0;
        QString servico, acao;
        m_nfe->LerServicoDeParams(LayNfeStatusServico, versao, URL, servico, acao);
        VersaoServico = FormatarVersaoDFe(versao);
    }
    void DefinirServicoEAction() override
    {
        Servico = NS_STATUS;
        // Built from Servico, so Servico has to be assigned first.
        SoapAction = Servico + QStringLiteral("/nfeStatusServicoNF");
    }
    void DefinirDadosMsg() override { DadosMsg = CONS_STAT; }
    // Uses the version text DefinirURL left in VersaoServico, so it depends on that having run. It
    // shows up only in envelopes with a header, as <versaoDados>4.00</versaoDados>.
    QString GerarVersaoDadosSoap() override { return QStringLiteral("<versaoDados>%1</versaoDados>").arg(VersaoServico); }
    bool TratarResposta() override
    {
        // The inner result has to be cut out of the envelope into RetWS before the check for an
        // empty return and the status search can look at it.
        SepararResultado(QStringLiteral("nfeResultMsg"));
        VerificarRetornoVazio();
        const int i = RetWS.indexOf("<cStat>");
        // The tag <cStat> is seven characters long, so the three digits start at i + 7: <cStat>107
        // gives 107.
        cStat = QString::fromUtf8(RetWS.mid(i + 7, 3));
        // This becomes the result of Executar, so a well-formed reply with another code ends in
        // false, not in an exception.
        return cStat == QLatin1String("107");
    }

private:
    TCrvNFe* m_nfe;
};

class TransporteSoapTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PrepararComponenteNaSefaz(nfe, sefaz);
        // Keeps ordinary calls from writing files; the tests about saved files switch it on again.
        nfe.Configuracoes().Geral().Salvar = false;
    }
    // Declared before nfe, so it is destroyed after it and the server outlives the component that
    // talks to it.
    FakeSefaz sefaz;
    TCrvNFe nfe;
};

} // namespace

TEST_F(TransporteSoapTest, EnvelopeECabecalhosComoEnviados)
{
    sefaz.Programar("NFeStatusServico4", {200, RET_STAT});
    ServicoStatusTeste ws(&nfe);
    // With no header element name the envelope goes straight from its opening tag to the body,
    // with no soap12:Header at all.
    ws.HeaderElement.clear();  // layout 4.00
    EXPECT_TRUE(ws.Executar());
    EXPECT_EQ(ws.cStat, "107");
    ws.HeaderElement = QStringLiteral("nfeCabecMsg");  // layout 3.10
    // Queued under the root element of the request instead of the service name; the server matches
    // either one.
    sefaz.Programar("consStatServ", {200, RET_STAT});
    EXPECT_TRUE(ws.Executar());

    const QList<RequisicaoSefaz> r = sefaz.Recebidas();
    ASSERT_EQ(r.size(), 2);
    // The whole envelope is compared byte for byte, so a change in attribute order, spacing or
    // namespace prefixes fails here even if the XML means the same.
    const QByteArray inicio =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><soap12:Envelope xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
        "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\">";
    const QByteArray corpo = "<soap12:Body><nfeDadosMsg xmlns=\"" + NS_STATUS.toUtf8() + "\">" + CONS_STAT +
                             "</nfeDadosMsg></soap12:Body></soap12:Envelope>";
    EXPECT_EQ(r[0].envelope, inicio + corpo);
    EXPECT_EQ(r[1].envelope, inicio + "<soap12:Header><nfeCabecMsg xmlns=\"" + NS_STATUS.toUtf8() +
                                 "\"><cUF>35</cUF><versaoDados>4.00</versaoDados></nfeCabecMsg></soap12:Header>" + corpo);
    // Header names are looked up in lower case. The action value must arrive inside double quotes.
    EXPECT_EQ(r[0].cabecalhos.value("content-type"), "application/soap+xml; charset=utf-8");
    EXPECT_EQ(r[0].cabecalhos.value("soapaction"), "\"" + NS_STATUS.toUtf8() + "/nfeStatusServicoNF\"");
    EXPECT_EQ(r[0].raiz, "consStatServ");
    EXPECT_TRUE(r[0].certificadoCliente.contains(CNPJ_TESTE)) << r[0].certificadoCliente.toStdString();
}

// SEFAZ keeps the connection for the next request: the client takes it up (no handshake per
// request) only under the certificate that opened it; another company certificate opens its own.
TEST_F(TransporteSoapTest, ConexaoRetomadaSoPelaMesmaIdentidade)
{
    sefaz.ManterConexoes(true);
    ServicoStatusTeste ws(&nfe);
    ws.HeaderElement.clear();
    // Two calls under one certificate: the second must travel on the connection the first one
    // opened.
    for (int i = 0; i < 2; ++i) {
        sefaz.Programar("NFeStatusServico4", {200, RET_STAT});
        EXPECT_TRUE(ws.Executar());
    }
    OpcoesCertificadoTeste outra;
    outra.cn = QStringLiteral("OUTRA EMPRESA LTDA:11222333000181");
    // Only the certificate changes, while the service object and the address stay the same, so the
    // identity has to be compared on each request and not just when the transport is created.
    nfe.Configuracoes().Certificados().SetDadosPFX(CriarCertificadoTeste(outra).pfx);
    sefaz.Programar("NFeStatusServico4", {200, RET_STAT});
    EXPECT_TRUE(ws.Executar());

    const QList<RequisicaoSefaz> r = sefaz.Recebidas();
    ASSERT_EQ(r.size(), 3);
    // conexao identifies the connection a request came in on: requests 0 and 1 share one, and
    // request 2 must have its own.
    EXPECT_EQ(r[1].conexao, r[0].conexao);
    EXPECT_NE(r[2].conexao, r[1].conexao);
    EXPECT_TRUE(r[1].certificadoCliente.contains(CNPJ_TESTE)) << r[1].certificadoCliente.toStdString();
    EXPECT_TRUE(r[2].certificadoCliente.contains("OUTRA EMPRESA")) << r[2].certificadoCliente.toStdString();
}

// A kept connection SEFAZ closes after taking a request, with no answer: the request is not sent
// again by itself (SEFAZ may hold the document); the failure is the one a fresh connection gives.
TEST_F(TransporteSoapTest, ConexaoMantidaFechadaSemRespostaNaoReenvia)
{
    sefaz.ManterConexoes(true);
    ServicoStatusTeste ws(&nfe);
    ws.HeaderElement.clear();
    sefaz.Programar("NFeStatusServico4", {200, RET_STAT});
    EXPECT_TRUE(ws.Executar());
    sefaz.Programar("NFeStatusServico4", ConexaoFechadaSemResposta());
    const QString erro = MensagemDeErro([&] { ws.Executar(); });
    EXPECT_TRUE(erro.contains("Erro Interno: 52")) << erro.toStdString();
    const QList<RequisicaoSefaz> r = sefaz.Recebidas();
    // One request for the good call and one for the failed call. A silent resend would make three.
    ASSERT_EQ(r.size(), 2);
    // Shows that the failure happened on the kept connection; on a new one this test would not
    // cover the case it is meant for.
    EXPECT_EQ(r[1].conexao, r[0].conexao);
}

TEST_F(TransporteSoapTest, FalhasDoServidorEDaRede)
{
    ServicoStatusTeste ws(&nfe);
    const QString url = sefaz.Url("NFeStatusServico4") + "?uf=SP";  // the table names its section
    for (int status : {500, 503}) {
        RespostaSefaz r;
        r.http = status;
        r.corpo = "<html>fora do ar</html>";
        sefaz.Programar("NFeStatusServico4", r);
        // The first code is 0 because the exchange itself worked and only the HTTP status reports
        // the failure. The body follows after an empty line and is short enough to be quoted
        // whole.
        EXPECT_EQ(MensagemDeErro([&] { ws.Executar(); }), QStringLiteral("Erro Interno: 0\r\nErro HTTP: %1\r\nURL: %2\r\n\r\n"
                                                                "<html>fora do ar</html>")
                                                    .arg(status)
                                                    .arg(url));
    }
    // A page of megabytes: the message quotes its start.
    {
        RespostaSefaz r;
        r.http = 500;
        r.corpo = "<html>" + QByteArray(8 << 20, 'x') + "</html>";
        sefaz.Programar("NFeStatusServico4", r);
        const QString m = MensagemDeErro([&] { ws.Executar(); });
        // The quote is 200 characters in all: 6 for <html>, 193 for the x's and 1 for the
        // ellipsis.
        EXPECT_TRUE(m.endsWith(QStringLiteral("\r\n\r\n<html>") + QString(193, u'x') + u'…')) << m.right(300).toStdString();
        // Leaves room for the lines with codes and address above the quote, while ruling out a
        // message that carries the 8 MB body.
        EXPECT_LE(m.size(), 400);
    }
    // HTML, a cut reply, a result that is not XML and a reply of megabytes: no status is read from
    // them, and the message shows the reply's start.
    const QString falha = QStringLiteral("Erro ao obter resposta do webservice.\r\n");
    // The second body is exactly 200 bytes, the longest that is still quoted whole; the fourth
    // goes far past the limit and must be cut.
    for (const QByteArray& corpo : {QByteArray("<html><body>Manutencao</body></html>"),
                                    FakeSefaz::Envelope(RET_STAT, "x").left(200),
                                    FakeSefaz::Envelope("<retConsStatServ><cStat>107</cSt", "x"),
                                    FakeSefaz::Envelope(RET_STAT, "x").left(300) + QByteArray(8 << 20, 'x')}) {
        // Unlike the cases above no HTTP failure is set, so these replies get as far as being read
        // and fail there, with a different message.
        RespostaSefaz r;
        r.corpo = corpo;
        sefaz.Programar("NFeStatusServico4", r);
        const QString m = MensagemDeErro([&] { ws.Executar(); });
        ASSERT_TRUE(m.startsWith(falha)) << m.left(300).toStdString();
        QString trecho = m.mid(falha.size());
        EXPECT_LE(trecho.size(), 200);
        if (corpo.size() > 200)
            EXPECT_TRUE(trecho.endsWith(u'…')) << trecho.toStdString();
        else
            EXPECT_EQ(trecho, QString::fromUtf8(corpo));
        // The ellipsis is not part of the reply, so it comes off before the quote is compared with
        // the start of the body.
        trecho.chop(corpo.size() > 200 ? 1 : 0);
        EXPECT_TRUE(QString::fromUtf8(corpo).startsWith(trecho)) << trecho.toStdString();
    }

    // A late answer ends in the time-out exception within the time-out.
    nfe.Configuracoes().WebServices().SetTimeOut(1000);
    // The answer takes 4000 ms against a time-out of 1000 ms. The 2500 ms limit below lies between
    // the two, so waiting for the answer fails the test while a slow machine still has some slack.
    RespostaSefaz lenta{200, RET_STAT};
    lenta.atrasoMs = 4000;
    sefaz.Programar("NFeStatusServico4", lenta);
    QElapsedTimer relogio;
    relogio.start();
    try {
        ws.Executar();
        // Reached only when the call returns normally, which must count as a failure.
        ADD_FAILURE();
    } catch (const ECrvDFeExceptionTimeOut& e) {
        EXPECT_EQ(e.Message(), "Connection Time Out");
    }
    EXPECT_LT(relogio.elapsed(), 2500);

    // A closed port.
    TDFeHttpOpenSSL transporte(&nfe.SSL());
    // The transport is used directly here, without a service around it. Nothing answers at that
    // port, so the HTTP code in the message stays 0.
    nfe.SSL().UseCertificateHTTP = false;
    EXPECT_TRUE(MensagemDeErro([&] { transporte.Enviar("<x/>", "https://127.0.0.1:9/ws", "a", "text/xml"); })
                    .startsWith("Erro Interno: 10061\r\nErro HTTP: 0\r\n"));
    // The code that appears in the message can also be read from the transport after the
    // exception.
    EXPECT_EQ(transporte.InternalErrorCode, 10061);
}

TEST_F(TransporteSoapTest, CertificadosDosDoisLados)
{
    ServicoStatusTeste ws(&nfe);
    // The server is not trusted without the test CA.
    nfe.SSL().ArquivoCA.clear();
    EXPECT_TRUE(MensagemDeErro([&] { ws.Executar(); }).startsWith("Erro Interno: 60\r\n"));
    // Put back so that the next refusal comes from the missing client certificate and not from
    // distrust of the server.
    nfe.SSL().ArquivoCA = ArquivoCATeste();
    // A client without a certificate is refused by the peer.
    TDFeHttpOpenSSL transporte(&nfe.SSL());
    nfe.SSL().UseCertificateHTTP = false;
    EXPECT_TRUE(MensagemDeErro([&] { transporte.Enviar("<x/>", sefaz.Url("NFeStatusServico4"), "a", "text/xml"); })
                    .startsWith("Erro Interno: "));
    // Both handshakes failed before any HTTP request could go through, so the server recorded
    // nothing.
    EXPECT_TRUE(sefaz.Recebidas().isEmpty());

    // An expired company certificate stops before anything is sent.
    OpcoesCertificadoTeste vencido;
    // Days counted from today: valid from 400 days ago until two days ago, so the test does not
    // depend on the date it runs.
    vencido.diasInicio = -400;
    vencido.diasFim = -2;
    nfe.Configuracoes().Certificados().SetDadosPFX(CriarCertificadoTeste(vencido).pfx);
    const QString venc = QDateTime::currentDateTime().addDays(-2).toString("dd/MM/yyyy");
    EXPECT_EQ(MensagemDeErro([&] { ws.Executar(); }), "Data de Validade do Certificado já expirou: " + venc);
    EXPECT_TRUE(sefaz.Recebidas().isEmpty());
}

TEST_F(TransporteSoapTest, RetentativaEArquivosSalvos)
{
    RespostaSefaz falha;
    falha.http = 503;
    // Replies are consumed in the order queued: the first attempt gets the 503, the retry gets the
    // good answer.
    sefaz.Programar("NFeStatusServico4", falha);
    sefaz.Programar("NFeStatusServico4", {200, RET_STAT});
    int chamadas = 0;
    nfe.OnTransmitError = [&](int http, int, const QString&, const QByteArray&, const QString&, bool& retentar, bool&) {
        EXPECT_EQ(http, 503);
        // The reference parameter asks for another attempt. It is true for the first error only,
        // so a second failure would end the call instead of looping.
        retentar = ++chamadas == 1;
    };
    nfe.Configuracoes().Geral().Salvar = true;
    nfe.Configuracoes().WebServices().Salvar = true;
    ServicoStatusTeste ws(&nfe);
    ws.ArqEnv = QStringLiteral("ped-sta");
    ws.ArqResp = QStringLiteral("sta");
    EXPECT_TRUE(ws.Executar());
    EXPECT_EQ(chamadas, 1);
    EXPECT_EQ(sefaz.Recebidas().size(), 2);

    const QStringList arquivos = QDir(nfe.Configuracoes().Arquivos().PathSalvar()).entryList(QDir::Files, QDir::Name);
    // Two files for what was sent and two for what came back. The failed attempt adds none of its
    // own, although the server saw two requests.
    ASSERT_EQ(arquivos.size(), 4) << arquivos.join(' ').toStdString();
    const QString prefixo = arquivos[0].section('-', 0, 0);
    EXPECT_EQ(prefixo.size(), 14);
    // The soap files come first within each pair because the listing is sorted by name and '-'
    // sorts before '.'.
    EXPECT_EQ(arquivos, QStringList({prefixo + "-ped-sta-soap.xml", prefixo + "-ped-sta.xml", prefixo + "-sta-soap.xml",
                                     prefixo + "-sta.xml"}));

    // A handled time-out still raises the time-out exception.
    nfe.OnTransmitError = [](int, int, const QString&, const QByteArray&, const QString&, bool&, bool& tratado) {
        // Marking the error as handled silences other failures at most; a caller must still be
        // able to tell that no answer came in time.
        tratado = true;
    };
    nfe.Configuracoes().WebServices().SetTimeOut(800);
    RespostaSefaz lenta{200, RET_STAT};
    lenta.atrasoMs = 3000;
    sefaz.Programar("NFeStatusServico4", lenta);
    EXPECT_THROW(ws.Executar(), ECrvDFeExceptionTimeOut);
}

TEST_F(TransporteSoapTest, CertificadoPublicadoBaixadoPeloTransporte)
{
    // The download goes without a client certificate, so its peer demands none.
    QByteArray publicado = CertificadoEmpresaTeste().pfx;
    // The handler captures publicado by reference, so the test can change what the address serves
    // while the server is running.
    LoopbackHttpServer servidor([&](const HttpRequisicao& req) {
        HttpResposta r;
        if (req.caminho != "/empresa.pfx" || publicado.isEmpty())
            r.status = 404;
        else
            r.corpo = publicado;
        r.contentType = "application/x-pkcs12";
        return r;
    });
    servidor.UsarTls(CertificadoServidorTeste().arquivoPem, CertificadoServidorTeste().arquivoChave);
    servidor.Iniciar();
    TDFeSSL& ssl = nfe.SSL();
    const QString copia = NovaPastaTemporaria("url") + "/copia.pfx";

    ssl.SetURLPFX(servidor.Url() + "/nada.pfx");
    EXPECT_EQ(MensagemDeErro([&] { ssl.CarregarCertificado(); }),
              QStringLiteral("Http erro 404, baixando Certificado de %1/nada.pfx").arg(servidor.Url()));

    // A copy that expires within 15 days and was written yesterday is refreshed.
    OpcoesCertificadoTeste curto;
    // Ten days left is inside the 15-day window, so the copy counts as due for renewal.
    curto.diasFim = 10;
    QFile::copy(CriarCertificadoTeste(curto).arquivoPFX, copia);
    {
        QFile f(copia);
        f.open(QIODevice::ReadWrite);
        // Setting a file time needs the file open. The enclosing block closes it again before the
        // certificate is loaded.
        f.setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime);
    }
    ssl.SetArquivoPFX(copia);
    ssl.SetURLPFX(servidor.Url() + "/empresa.pfx");
    ssl.CarregarCertificado();
    // Only the published certificate lasts this long; the old copy had 10 days left, so this tells
    // which one was loaded.
    EXPECT_GT(QDate::currentDate().daysTo(ssl.CertDataVenc().date()), 300);
    QFile f(copia);
    f.open(QIODevice::ReadOnly);
    // The download replaces the local copy with the exact bytes served, not just the certificate
    // in memory.
    EXPECT_EQ(f.readAll(), publicado);
    f.close();
    EXPECT_TRUE(servidor.Requisicoes().last().certificadoCliente.isEmpty());

    // Another company's certificate at the address is refused and the copy kept.
    publicado = CertificadoOutraEmpresaTeste().pfx;
    // The refresh above left a long-lived certificate in the copy, so a short-lived one has to go
    // back or no download would be tried. QFile::copy does not overwrite, hence the removal first.
    QFile::remove(copia);
    QFile::copy(CriarCertificadoTeste(curto).arquivoPFX, copia);
    {
        QFile g(copia);
        g.open(QIODevice::ReadWrite);
        g.setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime);
    }
    ssl.SetArquivoPFX(copia);
    ssl.SetURLPFX(servidor.Url() + "/empresa.pfx");
    EXPECT_EQ(MensagemDeErro([&] { ssl.CarregarCertificado(); }),
              QStringLiteral("CNPJ do Certificado obtido de %1/empresa.pfx é diferente do CNPJ atual").arg(servidor.Url()));
    servidor.Parar();
}

// A reply whose elements carry a prefix declared on the SOAP envelope (or on the result element) is
// SEFAZ's reply like any other: every service reads it as it reads the same reply without prefixes.
TEST_F(TransporteSoapTest, PrefixoDeclaradoNoEnvelope)
{
    PrepararPastasDeArquivos(nfe);
    const QByteArray nsNFe = "http://www.portalfiscal.inf.br/nfe";
    // the service's reply with a rejection, its names written with `p`, in the service's envelope
    const auto envelope = [&](const ChamadaServico& c, const QByteArray& p) {
        const QByteArray raiz = c.raiz;
        // These two replies keep their status inside an inner group; for the others the empty name
        // leaves it directly under the root.
        const QByteArray grupo = raiz == "retInutNFe" ? "infInut" : raiz == "retConsCad" ? "infCons" : "";
        QByteArray status = "<" + p + "tpAmb>2</" + p + "tpAmb><" + p + "cStat>999</" + p + "cStat><" + p +
                            "xMotivo>Rejeicao: Erro nao catalogado</" + p + "xMotivo>";
        if (!grupo.isEmpty())
            status = "<" + p + grupo + ">" + status + "</" + p + grupo + ">";
        // A prefixed reply declares nothing itself, so the caller must add the declaration further
        // out. With nfe: the root is just <nfe:retConsCad versao="4.00">.
        const QByteArray xmlns = p.isEmpty() ? " xmlns=\"" + nsNFe + "\"" : QByteArray();
        QByteArray e = FakeSefaz::Envelope("<" + p + raiz + xmlns + " versao=\"4.00\">" + status + "</" + p + raiz + ">",
                                           QString::fromLatin1(c.servico));
        // This service names its result element differently. The replacement changes the opening
        // and the closing tag alike.
        if (raiz == "retAdmCscNFCe")
            e.replace("nfeResultMsg", "admCscNFCeResult");
        return e;
    };
    for (const ChamadaServico& c : ChamadasDosServicos()) {
        SCOPED_TRACE(c.nome);
        // Drops replies a previous service may have left unused, so that they cannot answer this
        // one.
        sefaz.LimparProgramacao();
        RespostaSefaz simples;
        simples.corpo = envelope(c, "");
        sefaz.Programar(QString::fromLatin1(c.servico), simples);
        const QString esperada = MensagemDeErro([&] { c.chamar(nfe); });
        // Without this check the comparisons below would also hold if neither form of the reply
        // could be read.
        EXPECT_FALSE(esperada.contains(QStringLiteral("Erro ao obter resposta"))) << esperada.toStdString();

        QByteArray noEnvelope = envelope(c, "nfe:");
        noEnvelope.replace("<soap:Envelope ", "<soap:Envelope xmlns:nfe=\"" + nsNFe + "\" ");
        QByteArray noResultado = envelope(c, "ns2:");
        // Here the prefix is declared one level further in, on the element that carries the
        // service namespace, with the envelope left alone.
        noResultado.replace(" xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/",
                            " xmlns:ns2=\"" + nsNFe + "\" xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/");
        for (const QByteArray& corpo : {noEnvelope, noResultado}) {
            RespostaSefaz r;
            r.corpo = corpo;
            sefaz.Programar(QString::fromLatin1(c.servico), r);
            EXPECT_EQ(MensagemDeErro([&] { c.chamar(nfe); }), esperada) << corpo.toStdString();
        }
    }
}

// The files of a call whose answer was lost hold what went and what came back: the request as sent,
// the body the server gave with its failure; when nothing came, no answer file that looks like one.
TEST_F(TransporteSoapTest, ArquivosDeUmaRespostaPerdida)
{
    nfe.Configuracoes().Geral().Salvar = true;
    nfe.Configuracoes().WebServices().Salvar = true;
    RespostaSefaz fora;
    fora.http = 503;
    fora.corpo = "<html>fora do ar</html>";
    const struct {
        const char* nome;
        RespostaSefaz resposta;
        QByteArray recebido; // empty: nothing came
    } casos[] = {{"conexão fechada sem resposta", ConexaoFechadaSemResposta(), {}},
                 {"HTTP 500 sem corpo", Http500SemCorpo(), {}},
                 {"HTTP 503 com corpo", fora, fora.corpo}};
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        // A folder for each case, so that files from one lost answer are not taken for those of
        // the next.
        const QString pasta = NovaPastaTemporaria(QStringLiteral("perdida"));
        nfe.Configuracoes().Arquivos().SetPathSalvar(pasta);
        sefaz.Programar("NFeStatusServico4", caso.resposta);
        ServicoStatusTeste ws(&nfe);
        ws.ArqEnv = QStringLiteral("ped-sta");
        ws.ArqResp = QStringLiteral("sta");
        EXPECT_ANY_THROW(ws.Executar());
        QMap<QString, QByteArray> arquivos;
        for (const QFileInfo& f : QDir(pasta).entryInfoList(QDir::Files)) {
            QFile a(f.filePath());
            a.open(QIODevice::ReadOnly);
            // Drops the part before the first '-', which varies with each call, so files can be
            // looked up by a fixed name such as ped-sta.xml.
            arquivos[f.fileName().section('-', 1)] = a.readAll();
        }
        // value() gives an empty array for an absent file, so this fails for a missing file as
        // well as for wrong content.
        EXPECT_TRUE(arquivos.value("ped-sta.xml").endsWith(CONS_STAT)) << arquivos.value("ped-sta.xml").toStdString();
        EXPECT_TRUE(arquivos.value("ped-sta-soap.xml").contains(CONS_STAT));
        // no result was read: no result file
        EXPECT_FALSE(arquivos.contains("sta.xml")) << arquivos.value("sta.xml").toStdString();
        // An answer file is expected only if bytes arrived, and then it holds the failure page,
        // even though no result came out of it.
        if (caso.recebido.isEmpty())
            EXPECT_FALSE(arquivos.contains("sta-soap.xml")) << arquivos.value("sta-soap.xml").toStdString();
        else
            EXPECT_TRUE(arquivos.value("sta-soap.xml").endsWith(caso.recebido)) << arquivos.value("sta-soap.xml").toStdString();
    }
}
