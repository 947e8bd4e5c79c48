/*
 * Tests the sending of NF-e and NFC-e batches against a fake SEFAZ whose answers each test
 * scripts: synchronous and receipt-based authorization, rejection, digest mismatch, batch limits,
 * compression, contingency and transport failures. The fixture holds one clock, which the peer
 * reads and the component's polling moves forward. A test loads documents, programs the answers,
 * sends, then checks the documents' state, the saved files and the request that reached the peer.
 * Answers have to be programmed before the send, and a document has to be signed before an answer
 * that quotes its digest is built.
 */
#include <gtest/gtest.h>

#include <QDir>

#include "ComponenteNaSefaz.h"
#include "support/EsquemaNFe.h"
#include "support/GTestQt.h"
#include "webservices/CrvNFeRecepcao.h"
#include "webservices/CrvWebServicesNFe.h"

using namespace caravo::test;

namespace {

// GoogleTest builds a new fixture for each test, so documents, settings, programmed answers and
// recorded waits do not pass from one test to the next. Within a test they do carry over, which is
// why later parts clear the list or compare counts.
class EnvioLoteTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PrepararComponenteNaSefaz(nfe, sefaz);
        TConfiguracoesNFe& c = nfe.Configuracoes();
        c.Arquivos().PathNFe = NovaPastaTemporaria(QStringLiteral("nfe"));
        // The CSC and its id serve the QR Code of an NFC-e; of the tests below,
        // LotesRecusadosAntesDeEnviar sends one.
        c.Geral().SetIdCSC(QStringLiteral("1"));
        c.Geral().SetCSC(QStringLiteral("0123456789"));
        relogio = QDateTime(QDate(2024, 3, 5), QTime(14, 8));
        // Reads the member at each call, so a later advance of relogio shows in the peer's time at
        // once.
        sefaz.DefinirRelogio([this] { return relogio; });
        // The polling waits advance the peer's clock instead of sleeping.
        nfe.WebServices().Retorno().Esperar = [this](int ms) {
            // Recording the wait as well as moving the clock lets a test check both the length of
            // each wait and the instant at which each query arrives.
            esperas << ms;
            relogio = relogio.addMSecs(ms);
        };
    }

    // A copy of a reference document with its own number (and so its own key).
    NotaFiscal& Nota(int nNF, const QString& golden = QStringLiteral("nfe55_v400_homologacao.xml"))
    {
        // The document joins the component's list, which is what a send takes as its batch. The
        // tests stop using the returned reference once they call NotasFiscais().Clear().
        return NotaDeReferencia(nfe, nNF, golden);
    }

    // Answers of the receipt query at the peer's clock.
    void ProgramarConsultas(const QList<QByteArray>& respostas)
    {
        // Queued answers are used up first, one per query and in this order; the handler below
        // takes over when none is left.
        for (const QByteArray& r : respostas)
            sefaz.Programar(QStringLiteral("NFeRetAutorizacao4"), Ok(r));
        // Status 105 means the batch is still in processing, so with an empty list the component
        // keeps polling until its attempts run out.
        sefaz.DefinirTratador(QStringLiteral("NFeRetAutorizacao4"), [](const RequisicaoSefaz&) {
            return Ok(FakeSefaz::RetConsReciNFe(QStringLiteral("351000000000001"), 105));
        });
    }

    // Declared before nfe, so it is built first and destroyed after it: the component does not
    // outlive the peer it was prepared against.
    FakeSefaz sefaz;
    TCrvNFe nfe;
    QDateTime relogio;
    // Polling waits in milliseconds, in the order they were asked for.
    QList<int> esperas;
};

} // namespace

TEST_F(EnvioLoteTest, SincronoAutorizadoViraNfeProcComProtocolo)
{
    sefaz.AutorizarLotes();
    NotaFiscal& n = Nota(501);
    // The third argument asks for a synchronous send. Nothing here calls Assinar, yet the peer
    // receives a signed NFe, so Enviar does the signing.
    EXPECT_TRUE(nfe.Enviar(QStringLiteral("77"), false, true, false));

    EXPECT_TRUE(n.Confirmada());
    EXPECT_EQ(n.cStat(), 100);
    EXPECT_EQ(n.NFe().procNFe.nProt, "135240000012345");
    EXPECT_EQ(n.NFe().procNFe.chNFe, n.NumID());
    // The digest in the protocol ties the authorization to this exact signed content, not just to
    // its key.
    EXPECT_EQ(n.NFe().procNFe.digVal, n.NFe().signature.DigestValue);
    EXPECT_EQ(nfe.WebServices().Enviar().Protocolo(), "135240000012345");
    // A synchronous answer carries the protocol itself, so there is no receipt to keep and no
    // query to make.
    EXPECT_TRUE(nfe.WebServices().Retorno().Recibo().isEmpty());
    EXPECT_TRUE(sefaz.Recebidas(QStringLiteral("NFeRetAutorizacao4")).isEmpty());

    // The document became nfeProc and was written under its default name.
    EXPECT_TRUE(n.XMLOriginal().contains("<nfeProc"));
    const QString arquivo = n.CalcularNomeArquivoCompleto();
    EXPECT_TRUE(arquivo.endsWith(n.NumID() + QStringLiteral("-nfe.xml")));
    const QByteArray gravado = LerArquivoTeste(arquivo);
    EXPECT_TRUE(gravado.contains("<protNFe")) << arquivo.toStdString();
    EXPECT_EQ(ErrosDeEsquema(gravado, EsquemaProcNFe400()), "");

    // What the peer received is a valid enviNFe whose NFe carries a good signature.
    const RequisicaoSefaz r = sefaz.Recebidas(QStringLiteral("NFeAutorizacao4")).last();
    EXPECT_EQ(r.soapAction, "http://www.portalfiscal.inf.br/nfe/wsdl/NFeAutorizacao4/nfeAutorizacaoLote");
    EXPECT_EQ(r.secao, "SP");
    EXPECT_FALSE(r.envelope.contains("Header"));
    EXPECT_EQ(ErrosDeEsquema(r.mensagem, PastaFontes() + QStringLiteral("/data/schemas/NFe/enviNFe_v4.00.xsd")), "");
    // One fragment checks the values and the order together: idLote, indSinc, then the NFe
    // directly after it.
    EXPECT_TRUE(r.mensagem.contains("<idLote>77</idLote><indSinc>1</indSinc><NFe"));
    EXPECT_TRUE(AssinaturaConfere(r.mensagem, QStringLiteral("infNFe")));

    // A document saved before keeps its own file too, now holding the nfeProc.
    sefaz.AutorizarLotes();
    // Empties the list so that batch 78 carries document 502 alone.
    nfe.NotasFiscais().Clear();
    NotaFiscal& m = Nota(502);
    const QString proprio = NovaPastaTemporaria(QStringLiteral("proprio")) + QStringLiteral("/venda.xml");
    // Saving before the send gives the document a file of its own, so the send has two places to
    // update: this path and the default one.
    m.GravarXML(proprio);
    EXPECT_TRUE(nfe.Enviar(QStringLiteral("78"), false, true, false));
    EXPECT_TRUE(LerArquivoTeste(proprio).contains("<nfeProc"));
    EXPECT_TRUE(LerArquivoTeste(m.CalcularNomeArquivoCompleto()).contains("<nfeProc"));
}

TEST_F(EnvioLoteTest, AssincronoConsultaNoTempoCerto)
{
    TWebServicesConf& ws = nfe.Configuracoes().WebServices();
    // The first query comes after 5000 ms and each repeat 3000 ms later. Ten repeats leave ample
    // room for the third query to settle the batch.
    ws.AguardarConsultaRet = 5000;
    ws.SetIntervaloTentativas(3000);
    ws.SetTentativas(10);
    NotaFiscal& n = Nota(510);
    // Envia is handed documents already signed, where the test above left that to Enviar. The
    // handler below quotes the digest that this signing produces.
    nfe.NotasFiscais().Assinar();
    const QString chave = n.NumID();
    sefaz.Programar(QStringLiteral("NFeAutorizacao4"), Ok(FakeSefaz::RetEnviNFeAssincrono("351000000000001")));
    QList<QDateTime> horarios;
    sefaz.DefinirTratador(QStringLiteral("NFeRetAutorizacao4"), [&](const RequisicaoSefaz&) {
        horarios << sefaz.Agora();
        const QByteArray prot = FakeSefaz::ProtNFe(chave, 100, n.NFe().signature.DigestValue);
        // The list already holds the current query, so sizes 1 and 2 answer 105 and size 3 answers
        // 104, batch processed, with the protocol.
        return Ok(horarios.size() < 3 ? FakeSefaz::RetConsReciNFe("351000000000001", 105)
                                      : FakeSefaz::RetConsReciNFe("351000000000001", 104, {prot}));
    });
    const QDateTime inicio = relogio;

    EXPECT_TRUE(nfe.WebServices().Envia(QStringLiteral("9"), false, false));
    // The queries fall 5, 8 and 11 seconds after the start: one first wait and two intervals,
    // which makes 6000 ms from the first query to the third.
    EXPECT_EQ(esperas, (QList<int>{5000, 3000, 3000}));
    ASSERT_EQ(horarios.size(), 3);
    EXPECT_EQ(inicio.msecsTo(horarios[0]), 5000);
    EXPECT_EQ(horarios[0].msecsTo(horarios[2]), 6000);
    EXPECT_TRUE(n.Confirmada());
    EXPECT_EQ(nfe.WebServices().Retorno().ChaveNFe, chave);
    EXPECT_EQ(nfe.WebServices().Retorno().Protocolo, "135240000012345");
    EXPECT_EQ(nfe.WebServices().Retorno().cStat(), 100);
    EXPECT_TRUE(LerArquivoTeste(n.CalcularNomeArquivoCompleto()).contains("<nfeProc"));
    const RequisicaoSefaz pedido = sefaz.Recebidas(QStringLiteral("NFeRetAutorizacao4")).first();
    EXPECT_EQ(ErrosDeEsquema(pedido.mensagem, PastaFontes() + QStringLiteral("/data/schemas/NFe/consReciNFe_v4.00.xsd")), "");
    EXPECT_TRUE(sefaz.Recebidas(QStringLiteral("NFeAutorizacao4")).last().mensagem.contains("<indSinc>0</indSinc>"));

    // One repetition allowed: two queries, then the batch is still in processing.
    ws.SetTentativas(1);
    ws.AguardarConsultaRet = 0;
    // Drops the three waits of the first half, so the list checked below holds those of this batch
    // alone.
    esperas.clear();
    nfe.NotasFiscais().Clear();
    Nota(511);
    nfe.NotasFiscais().Assinar();
    sefaz.Programar(QStringLiteral("NFeAutorizacao4"), Ok(FakeSefaz::RetEnviNFeAssincrono("351000000000002")));
    // The empty list queues nothing and replaces the handler set above, so this batch is never
    // reported as processed.
    ProgramarConsultas({});
    // The peer has already counted the three queries of the first half, hence the comparison by
    // difference.
    const int antes = sefaz.Recebidas(QStringLiteral("NFeRetAutorizacao4")).size();
    EXPECT_EQ(MensagemDeErro([&] { nfe.WebServices().Envia(QStringLiteral("10"), false, false); }),
              "Lote em processamento");
    EXPECT_EQ(sefaz.Recebidas(QStringLiteral("NFeRetAutorizacao4")).size() - antes, 2);
    // A first wait of 0 still goes through Esperar and is recorded; the single repeat then waits
    // the usual 3000 ms.
    EXPECT_EQ(esperas, (QList<int>{0, 3000}));
    // The receipt outlives the error, so the batch can still be asked about later. The component
    // also returns to idle although an exception ended the send.
    EXPECT_EQ(nfe.WebServices().Retorno().Recibo(), "351000000000002");
    EXPECT_FALSE(nfe.NotasFiscais().Items(0).Confirmada());
    EXPECT_EQ(nfe.Status(), stIdle);
}

TEST_F(EnvioLoteTest, LoteComUmaAutorizadaEUmaRejeitada)
{
    NotaFiscal& a = Nota(520);
    NotaFiscal& b = Nota(521);
    nfe.NotasFiscais().Assinar();
    sefaz.Programar(QStringLiteral("NFeAutorizacao4"), Ok(FakeSefaz::RetEnviNFeAssincrono("351000000000003")));
    // The reply lists the rejected one first.
    ProgramarConsultas({FakeSefaz::RetConsReciNFe(
        "351000000000003", 104,
        {FakeSefaz::ProtNFe(b.NumID(), 539, QString()), FakeSefaz::ProtNFe(a.NumID(), 100, a.NFe().signature.DigestValue)})});
    // Taken before the send, to show that a rejection leaves the signed XML byte for byte as it
    // was.
    const QByteArray assinadaB = b.XMLOriginal();

    // The result is true although one document was refused, so a caller has to look at each
    // document or at Msg.
    EXPECT_TRUE(nfe.WebServices().Envia(QStringLiteral("11"), false, false));
    EXPECT_TRUE(a.Confirmada());
    EXPECT_TRUE(a.XMLOriginal().contains("<nfeProc"));
    EXPECT_FALSE(b.Confirmada());
    EXPECT_EQ(b.cStat(), 539);
    EXPECT_EQ(b.XMLOriginal(), assinadaB);
    EXPECT_FALSE(LerArquivoTeste(b.CalcularNomeArquivoCompleto()).contains("<nfeProc"));
    // Each refused document gets one line ended by CRLF, made of its number, status and reason:
    // 521, 539 and the text. The authorized 520 is not listed.
    EXPECT_EQ(nfe.WebServices().Retorno().Msg,
              "Nota(s) não confirmadas:\r\n521->539-Rejeicao: Duplicidade de NF-e\r\n");
    // With mixed results these fields hold the key and status of the rejected document, so they do
    // not speak for the whole batch.
    EXPECT_EQ(nfe.WebServices().Retorno().ChaveNFe, b.NumID());
    EXPECT_EQ(nfe.WebServices().Retorno().cStat(), 539);

    // A new send forgets what that reply gave the documents.
    sefaz.Programar(QStringLiteral("NFeAutorizacao4"), Ok(FakeSefaz::RetEnviNFeAssincrono("351000000000004", 999)));
    EXPECT_THROW(nfe.WebServices().Envia(QStringLiteral("12"), false, false), ECrvDFeException);
    // The document entered this send with status 100 and a protocol number. The refusal brings no
    // protocol, so 0 and an empty number show that the old result was cleared.
    EXPECT_EQ(a.cStat(), 0);
    EXPECT_TRUE(a.NFe().procNFe.nProt.isEmpty());
}

TEST_F(EnvioLoteTest, DigestDiferenteNaoConfirma)
{
    NotaFiscal& n = Nota(530);
    nfe.NotasFiscais().Assinar();
    const QString digest = n.NFe().signature.DigestValue;
    const QByteArray assinada = n.XMLOriginal();
    const QString erro = QStringLiteral("DigestValue do documento ") + n.NumID() + QStringLiteral(" não confere.");

    // Synchronous: case counts.
    sefaz.Programar(QStringLiteral("NFeAutorizacao4"),
                    Ok(FakeSefaz::RetEnviNFeSincrono(FakeSefaz::ProtNFe(n.NumID(), 100, digest.toLower()))));
    EXPECT_EQ(MensagemDeErro([&] { nfe.WebServices().Envia(QStringLiteral("13"), true, false); }), erro);
    EXPECT_FALSE(n.Confirmada());
    // The refused protocol is not merged into the document, so the same signed XML can be sent
    // again in the steps below.
    EXPECT_EQ(n.XMLOriginal(), assinada);

    // Asynchronous.
    sefaz.Programar(QStringLiteral("NFeAutorizacao4"), Ok(FakeSefaz::RetEnviNFeAssincrono("351000000000005")));
    ProgramarConsultas({FakeSefaz::RetConsReciNFe("351000000000005", 104, {FakeSefaz::ProtNFe(n.NumID(), 100, "AAAA")})});
    EXPECT_EQ(MensagemDeErro([&] { nfe.WebServices().Envia(QStringLiteral("14"), false, false); }), erro);
    EXPECT_FALSE(n.Confirmada());

    // With the check off the protocol is taken.
    nfe.Configuracoes().Geral().ValidarDigest = false;
    // This is the answer that failed in the first send, so the setting alone makes the difference.
    sefaz.Programar(QStringLiteral("NFeAutorizacao4"),
                    Ok(FakeSefaz::RetEnviNFeSincrono(FakeSefaz::ProtNFe(n.NumID(), 100, digest.toLower()))));
    EXPECT_TRUE(nfe.WebServices().Envia(QStringLiteral("15"), true, false));
    EXPECT_TRUE(n.Confirmada());
}

TEST_F(EnvioLoteTest, LotesRecusadosAntesDeEnviar)
{
    // Looks at everything the peer has received during the test, so it is of use only until the
    // first batch goes out. The NFC-e part compares counts instead.
    auto nadaEnviado = [&] { return sefaz.Recebidas(QStringLiteral("NFeAutorizacao4")).isEmpty(); };

    Nota(540);
    // Changed after the document is loaded, so that the document keeps the homologation
    // environment and no longer agrees with the component.
    nfe.Configuracoes().WebServices().Ambiente = taProducao;
    EXPECT_EQ(MensagemDeErro([&] { nfe.WebServices().Envia(QStringLiteral("1"), true, false); }),
              "Ambiente do XML (tpAmb) é diferente do configurado no Componente (Configuracoes.WebServices.Ambiente)");
    nfe.Configuracoes().WebServices().Ambiente = taHomologacao;
    EXPECT_TRUE(nadaEnviado());

    nfe.NotasFiscais().Clear();
    EXPECT_EQ(MensagemDeErro([&] { nfe.Enviar(QStringLiteral("1"), false, true, false); }),
              "ERRO: Nenhuma NF-e adicionada ao Lote");
    for (int i = 0; i < 51; ++i)
        Nota(600 + i);
    // The limit has to be checked before anything is signed, so that a refused batch leaves its
    // documents untouched. The digest noted here must be the same after the refusal.
    const QString digestAntes = nfe.NotasFiscais().Items(0).NFe().signature.DigestValue;
    EXPECT_EQ(MensagemDeErro([&] { nfe.Enviar(QStringLiteral("1"), false, false, false); }),
              "ERRO: Conjunto de NF-e transmitidas (máximo de 50 NF-e) excedido. Quantidade atual: 51");
    EXPECT_EQ(nfe.NotasFiscais().Items(0).NFe().signature.DigestValue, digestAntes);  // not signed
    EXPECT_TRUE(nadaEnviado());
    // Fifty go, asynchronously, and all come back authorized.
    nfe.NotasFiscais().Delete(50);
    sefaz.AutorizarLotes();
    EXPECT_TRUE(nfe.Enviar(QStringLiteral("2"), false, false, false));
    EXPECT_EQ(FakeSefaz::NFesDoLote(sefaz.Recebidas(QStringLiteral("NFeAutorizacao4")).last().mensagem).size(), 50);
    for (const NotaFiscal& n : nfe.NotasFiscais())
        EXPECT_TRUE(n.Confirmada());

    // NFC-e: one per batch, always synchronous.
    nfe.NotasFiscais().Clear();
    nfe.Configuracoes().Geral().SetModeloDF(moNFCe);
    Nota(700, QStringLiteral("nfce65_v400_homologacao.xml"));
    Nota(701, QStringLiteral("nfce65_v400_homologacao.xml"));
    // the reference NFC-e's totals count one of its two lines (5,00 of 6,50): SEFAZ refuses that
    // (564), so the sent one states the sum; and its consumer is marked contributor with no IE,
    // which SEFAZ refuses too, so the sent one's is a non-contributor, as the counter's are
    for (NotaFiscal& n : nfe.NotasFiscais()) {
        n.NFe().Dest.indIEDest = inNaoContribuinte;
        n.NFe().Total.ICMSTot.vProd = n.NFe().Total.ICMSTot.vNF = Currency::ParseXml(u"6.50");
        // The payment moves together with the total, so that the amount paid and the amount due
        // stay equal at 6.50.
        n.NFe().pag[0].vPag = Currency::ParseXml(u"6.50");
        // Brings the document's XML into line with the fields changed above.
        n.GerarXML();
    }
    const int antes = sefaz.Recebidas(QStringLiteral("NFeAutorizacao4")).size();
    EXPECT_EQ(MensagemDeErro([&] { nfe.WebServices().Envia(QStringLiteral("3"), false, false); }),
              "ERRO: Conjunto de NFC-e transmitidas (máximo de 1 NFC-e) excedido. Quantidade atual: 2");
    EXPECT_EQ(sefaz.Recebidas(QStringLiteral("NFeAutorizacao4")).size(), antes);
    nfe.NotasFiscais().Delete(1);
    // Asked asynchronously, an NFC-e is still sent and settled synchronously (no receipt to follow).
    EXPECT_TRUE(nfe.Enviar(QStringLiteral("4"), false, false, false));
    // The one query on record belongs to the batch of fifty; the NFC-e has added none.
    EXPECT_TRUE(sefaz.Recebidas(QStringLiteral("NFeRetAutorizacao4")).size() == 1);
    const RequisicaoSefaz r = sefaz.Recebidas(QStringLiteral("NFeAutorizacao4")).last();
    EXPECT_TRUE(r.mensagem.contains("<indSinc>1</indSinc>"));
    EXPECT_TRUE(nfe.NotasFiscais().Items(0).Confirmada());
    EXPECT_EQ(ErrosDeEsquema(r.mensagem, PastaFontes() + QStringLiteral("/data/schemas/NFe/enviNFe_v4.00.xsd")), "");
}

TEST_F(EnvioLoteTest, LimiteDeTamanhoDoLote)
{
    sefaz.AutorizarLotes();
    NotaFiscal& n = Nota(550);
    // Rebuilds and signs the document with a filler of the given length. The signature covers the
    // generated XML, so Assinar has to come after GerarXML.
    auto preencher = [&](int tamanho) {
        n.NFe().InfAdic.infCpl = QString(tamanho, QLatin1Char('x'));
        n.GerarXML();
        n.Assinar();
    };
    preencher(1000);
    const QByteArray assinada = n.XMLAssinado();
    const int ini = assinada.indexOf("<NFe");
    // Size of the whole message with a filler of 1000: the empty wrapper plus the bytes from <NFe
    // through </NFe>, whose 6 characters are added to its index. The XML declaration stays out.
    // The wrapper's batch number has to be as long as the one passed to Envia, here the single
    // digit 5.
    const qsizetype base = QByteArray("<enviNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><idLote>5"
                                      "</idLote><indSinc>1</indSinc></enviNFe>").size() +
                           assinada.mid(ini, assinada.indexOf("</NFe>") + 6 - ini).size();
    // Each x adds one byte and the signature keeps its length, so the filler can be computed. If
    // base were 9000, the result would be 504000 and the message 512000 bytes, which is 500 times
    // 1024.
    const int exato = 1000 + int(512000 - base);

    preencher(exato + 1);
    // One byte over the limit is refused, yet the text still says 500, because 512001 bytes come
    // to 500 in whole Kbytes.
    EXPECT_EQ(MensagemDeErro([&] { nfe.WebServices().Envia(QStringLiteral("5"), true, false); }),
              "Tamanho do XML de Dados superior a 500 Kbytes. Tamanho atual: 500 Kbytes");
    EXPECT_TRUE(sefaz.Recebidas(QStringLiteral("NFeAutorizacao4")).isEmpty());
    preencher(exato);
    EXPECT_TRUE(nfe.WebServices().Envia(QStringLiteral("5"), true, false));
    EXPECT_EQ(sefaz.Recebidas(QStringLiteral("NFeAutorizacao4")).last().mensagem.size(), 512000);
}

TEST_F(EnvioLoteTest, LoteZipadoEContingenciaSVCAN)
{
    sefaz.AutorizarLotes();
    NotaFiscal& n = Nota(560);
    nfe.NotasFiscais().Assinar();
    // The third argument asks for compression. The service stays the same, but the operation
    // becomes nfeAutorizacaoLoteZIP and the body nfeDadosMsgZip.
    EXPECT_TRUE(nfe.WebServices().Envia(QStringLiteral("6"), true, true));
    EXPECT_TRUE(n.Confirmada());
    RequisicaoSefaz r = sefaz.Recebidas(QStringLiteral("NFeAutorizacao4")).last();
    EXPECT_EQ(r.soapAction, "http://www.portalfiscal.inf.br/nfe/wsdl/NFeAutorizacao4/nfeAutorizacaoLoteZIP");
    EXPECT_TRUE(r.envelope.contains("<nfeDadosMsgZip"));
    // Unpacked, the batch is an XML document of its own with its declaration, and it has to pass
    // the same schema as an uncompressed one.
    const QByteArray lote = FakeSefaz::LoteDescompactado(r.mensagem);
    EXPECT_TRUE(lote.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?><enviNFe"));
    EXPECT_EQ(ErrosDeEsquema(lote, PastaFontes() + QStringLiteral("/data/schemas/NFe/enviNFe_v4.00.xsd")), "");

    nfe.NotasFiscais().Clear();
    // Set before the document is loaded and signed, since the form of emission is part of the
    // access key and of the signed content.
    nfe.Configuracoes().Geral().FormaEmissao = teSVCAN;
    Nota(561);
    nfe.NotasFiscais().Assinar();
    EXPECT_TRUE(nfe.WebServices().Envia(QStringLiteral("7"), true, false));
    // The service name does not change in contingency; the section shows which authorizer was
    // addressed, SP in the first test and SVC-AN here.
    EXPECT_EQ(sefaz.Recebidas(QStringLiteral("NFeAutorizacao4")).last().secao, "SVC-AN");
}

TEST_F(EnvioLoteTest, FalhasQueOCaixaPrecisaDistinguir)
{
    NotaFiscal& n = Nota(570);
    nfe.NotasFiscais().Assinar();
    TNFeRecepcao& env = nfe.WebServices().Enviar();

    // Time-out: the outcome is unknown; the signed document was kept for a later query.
    nfe.Configuracoes().WebServices().SetTimeOut(800);
    // The delayed answer is an authorization: the client gives up after 800 ms and the peer would
    // answer after 2500. This is why a time-out must not be taken for a rejection and has an
    // exception type of its own.
    RespostaSefaz lenta = Ok(FakeSefaz::RetEnviNFeSincrono(FakeSefaz::ProtNFe(n.NumID(), 100, QString())));
    lenta.atrasoMs = 2500;
    sefaz.Programar(QStringLiteral("NFeAutorizacao4"), lenta);
    EXPECT_THROW(nfe.WebServices().Envia(QStringLiteral("20"), true, false), ECrvDFeExceptionTimeOut);
    EXPECT_EQ(env.cStat(), 0);
    EXPECT_FALSE(n.Confirmada());
    EXPECT_TRUE(n.XMLAssinado().contains("<Signature"));
    // Restores the usual limit, so that the failures below come from the answers and not from a
    // short wait.
    nfe.Configuracoes().WebServices().SetTimeOut(TEMPO_LIMITE_SEFAZ_TESTE_MS);

    struct Caso {
        const char* nome;
        RespostaSefaz resposta;
    };
    // Three ways to get no SEFAZ status: an HTTP error, a web page in place of XML, and a
    // well-formed SOAP fault.
    RespostaSefaz http503;
    http503.http = 503;
    http503.corpo = "<html>fora do ar</html>";
    http503.contentType = "text/html";
    RespostaSefaz html;
    html.corpo = "<html><body>Manutencao</body></html>";
    html.contentType = "text/html";
    RespostaSefaz falha;
    falha.corpo = "<?xml version=\"1.0\"?><soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"><soap:Body>"
                  "<soap:Fault><soap:Code><soap:Value>soap:Receiver</soap:Value></soap:Code><soap:Reason><soap:Text "
                  "xml:lang=\"en\">Server was unable to process request</soap:Text></soap:Reason></soap:Fault></soap:Body>"
                  "</soap:Envelope>";
    for (const Caso& c : {Caso{"503", http503}, Caso{"html", html}, Caso{"fault", falha}}) {
        sefaz.Programar(QStringLiteral("NFeAutorizacao4"), c.resposta);
        bool comStatus = false;
        // The inner handler only notes whether the exception is the kind that carries a SEFAZ
        // status, then rethrows it so that MensagemDeErro still sees it. A send that raised
        // nothing would give an empty message and fail the check.
        EXPECT_FALSE(MensagemDeErro([&] {
                         try {
                             nfe.WebServices().Envia(QStringLiteral("21"), true, false);
                         } catch (const ECrvDFeRespostaSefaz&) {
                             comStatus = true;
                             throw;
                         }
                     }).isEmpty())
            << c.nome;
        EXPECT_FALSE(comStatus) << c.nome << ": no answer is no status";
        EXPECT_EQ(env.cStat(), 0) << c.nome;
        EXPECT_FALSE(n.Confirmada()) << c.nome;
    }

    // Rejection of the batch (duplicate 204): the reply's text, the code kept, told apart as an answer.
    sefaz.Programar(QStringLiteral("NFeAutorizacao4"), Ok(FakeSefaz::RetEnviNFeSincrono(QByteArray(), 204)));
    EXPECT_EQ(MensagemDeErro([&] { nfe.WebServices().Envia(QStringLiteral("22"), true, false); }),
              "Rejeicao: Duplicidade de NF-e");
    EXPECT_EQ(env.cStat(), 204);
    // Here the rejection sits in the document's protocol and not in the batch status. The
    // synchronous send raises for it with the document's code, whereas the mixed batch queried by
    // receipt returned true and reported it in Msg.
    sefaz.Programar(QStringLiteral("NFeAutorizacao4"),
                    Ok(FakeSefaz::RetEnviNFeSincrono(FakeSefaz::ProtNFe(n.NumID(), 778, QString()))));
    try {
        nfe.WebServices().Envia(QStringLiteral("22"), true, false);
        ADD_FAILURE() << "a rejection raises";
    } catch (const ECrvDFeRespostaSefaz& e) {
        EXPECT_EQ(e.cStat(), 778);
        EXPECT_EQ(e.Message(), "Rejeicao: Informado NCM inexistente [nItem:1]");
    }
    EXPECT_FALSE(n.Confirmada());

    // An authorization for a key that is not in the batch settles nothing.
    const QString outra = QStringLiteral("35240311222333000181550010000099991123456780");
    sefaz.Programar(QStringLiteral("NFeAutorizacao4"),
                    Ok(FakeSefaz::RetEnviNFeSincrono(FakeSefaz::ProtNFe(outra, 100, QString()))));
    EXPECT_EQ(MensagemDeErro([&] { nfe.WebServices().Envia(QStringLiteral("23"), true, false); }),
              "Protocolo recebido para chave que não está no lote: " + outra);
    EXPECT_FALSE(n.Confirmada());
    EXPECT_EQ(nfe.Status(), stIdle);
}
