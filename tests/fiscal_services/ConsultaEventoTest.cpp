/*
 * Exercises the component's query, event, voiding, distribution and CSC services end to end
 * against a fake SEFAZ. A test programs the reply for a service by name, makes the call on the
 * component, then checks the status objects, the document in the list, the files written and the
 * request the fake recorded. Replies have to be programmed before the call that consumes them. The
 * fixture shares one component and one fake within a test, so steps inside a test build on the
 * state left by earlier ones, while each test starts with fresh objects and folders.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>

#include "ComponenteNaSefaz.h"
#include "support/EsquemaNFe.h"
#include "support/GTestQt.h"
#include "webservices/CrvNFeConsulta.h"
#include "webservices/CrvNFeEventos.h"
#include "webservices/CrvNFeInutilizacao.h"
#include "webservices/CrvNFeRecepcao.h"
#include "webservices/CrvWebServicesNFe.h"

using namespace caravo::test;

namespace {

// Event types kept as text because they go straight into the fake's replies and into the expected
// file names, which start with the type: 110111, then the 44-digit key, then the two-digit
// sequence.
const QString kCancelamento = QStringLiteral("110111");
const QString kCCe = QStringLiteral("110110");

QString Esquema(const QString& nome) { return EsquemaOficial(nome); }

// Gives each test a component already pointed at its own fake, with separate folders for
// documents, events and downloads, so a test can assert the exact list of files in a folder.
class ConsultaEventoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The order matters: both calls set the folder for saved exchanges, and the one made by
        // PrepararPastasDeArquivos has to come last to keep everything under `pasta`.
        PrepararComponenteNaSefaz(nfe, sefaz);
        pasta = PrepararPastasDeArquivos(nfe);
    }

    // A signed document in the list, not yet authorized.
    NotaFiscal& NotaAssinada(int nNF)
    {
        // The number is set and the XML regenerated inside NotaDeReferencia, before signing,
        // because the key and the signed digest depend on it. The reference returned points into
        // the component's list, so it must not be used after NotasFiscais().Clear().
        NotaFiscal& n = NotaDeReferencia(nfe, nNF);
        n.Assinar();
        return n;
    }

    // Builds the authorization protocol (status 100) for a document. With no digest given it takes
    // the one from the document's own signature, so the document must already be signed; a test
    // passes another digest to vary what the authority echoes.
    QByteArray Autorizacao(NotaFiscal& n, const QString& digest = QString())
    {
        return FakeSefaz::ProtNFe(n.NumID(), 100, digest.isEmpty() ? n.NFe().signature.DigestValue : digest);
    }

    // Declared before the component so that it is destroyed after it: the fake outlives the object
    // that talks to it.
    FakeSefaz sefaz;
    TCrvNFe nfe;
    QString pasta;
};

} // namespace

// A send refused as a duplicate leaves the document unauthorized; a later query by key must bring
// the protocol and turn the stored XML into an nfeProc.
TEST_F(ConsultaEventoTest, Duplicidade204SeResolvePelaConsulta)
{
    NotaFiscal& n = NotaAssinada(801);
    sefaz.Programar(QStringLiteral("NFeAutorizacao4"), Ok(FakeSefaz::RetEnviNFeSincrono(QByteArray(), 204)));
    // The send raises, but the status of the reply stays readable on the service object
    // afterwards.
    EXPECT_THROW(nfe.Enviar(QStringLiteral("1"), false, true, false), ECrvDFeException);
    EXPECT_EQ(nfe.WebServices().Enviar().cStat(), 204);

    // The authority wrote the digest in lower case: the query does not mind the case.
    sefaz.Programar(QStringLiteral("NFeConsultaProtocolo4"),
                    Ok(FakeSefaz::RetConsSitNFe(n.NumID(), 100, Autorizacao(n, n.NFe().signature.DigestValue.toLower()))));
    // Without arguments the query runs over the documents in the list, which is why the same `n`
    // can be checked for its new state below.
    EXPECT_TRUE(nfe.Consultar());
    TNFeConsulta& c = nfe.WebServices().Consulta();
    EXPECT_EQ(c.cStat(), 100);
    EXPECT_EQ(c.Protocolo(), "135240000012345");
    EXPECT_EQ(c.NFeChave(), n.NumID());
    EXPECT_TRUE(n.Confirmada());
    EXPECT_TRUE(n.XMLOriginal().contains("<nfeProc"));
    // The saved file is checked as well as the copy in memory, since both have to hold the
    // protocol after the query.
    const QByteArray gravado = LerArquivoTeste(n.CalcularNomeArquivoCompleto());
    EXPECT_TRUE(gravado.contains("<nfeProc")) << n.CalcularNomeArquivoCompleto().toStdString();

    // The request is read back from the fake to check what was really sent: valid against the
    // official schema and addressed through the SP section of the address table.
    const RequisicaoSefaz r = sefaz.Recebidas(QStringLiteral("NFeConsultaProtocolo4")).last();
    EXPECT_EQ(ErrosDeEsquema(r.mensagem, Esquema(QStringLiteral("consSitNFe_v4.00.xsd"))), "");
    EXPECT_EQ(r.secao, "SP");

    // The setter itself refuses a malformed key, here 3 digits instead of 44, before any request
    // is made.
    EXPECT_EQ(MensagemDeErro([&] { c.SetNFeChave(QStringLiteral("123")); }), "Chave \"123\" inválida.");
}

// Runs the same query with different statuses and both values of AtualizarXMLCancelado, and checks
// whether the document itself takes the cancelled status or keeps its authorization.
TEST_F(ConsultaEventoTest, NotaCanceladaConformeAtualizarXMLCancelado)
{
    // One row per reply: the first two fields are the input, the others the state expected of the
    // document. For 101 with the option off the document stays at 100 with the authorization
    // protocol; with it on it becomes 101 with the cancellation's.
    struct Caso {
        int cStat;
        bool atualizar;
        int cStatFinal;        // the document's status after the query
        const char* nProt;     // and its protocol
        bool refeito;          // its XML became nfeProc and was saved with the events' file
    };
    // 135 comes without the authorization protocol: the document only takes the status.
    const Caso casos[] = {{101, false, 100, "135240000012345", true},
                          {101, true, 101, "135240000066666", true},
                          {135, false, 135, "", false},
                          {155, true, 155, "135240000066666", true}};
    // Incremented before use, so the cases get numbers 811 to 814 and each has a key, and so file
    // names, of its own. Files of earlier cases stay in the folder and cannot satisfy a later
    // check.
    int numero = 810;
    for (const Caso& caso : casos) {
        // Packs both inputs in one number for the failure message: status 101 with the option on
        // shows as 1011, with it off as 1010.
        SCOPED_TRACE(caso.cStat * 10 + caso.atualizar);
        // Leaves just the new document in the list, so the query without arguments sends one
        // request for the one reply programmed.
        nfe.NotasFiscais().Clear();
        nfe.Configuracoes().Geral().AtualizarXMLCancelado = caso.atualizar;
        NotaFiscal& n = NotaAssinada(++numero);
        // Copied before the query, to prove later that a document not rebuilt keeps its signed XML
        // byte for byte.
        const QByteArray assinada = n.XMLOriginal();
        // The correction letter comes first and the cancellation second, with different protocols
        // (ending 55555 and 66666), so the protocol check shows which of the two events was used.
        const QByteArray eventos = FakeSefaz::ProcEventoNFe(n.NumID(), kCCe, 1, QStringLiteral("135240000055555")) +
                                   FakeSefaz::ProcEventoNFe(n.NumID(), kCancelamento, 1, QStringLiteral("135240000066666"));
        sefaz.Programar(QStringLiteral("NFeConsultaProtocolo4"),
                        Ok(FakeSefaz::RetConsSitNFe(n.NumID(), caso.cStat, Autorizacao(n), eventos)));
        EXPECT_TRUE(nfe.Consultar());
        TNFeConsulta& c = nfe.WebServices().Consulta();
        // The later cancellation event gives the protocol.
        EXPECT_EQ(c.Protocolo(), "135240000066666");
        // The service object keeps both events whatever happens to the document.
        EXPECT_EQ(c.procEventoNFe().Count(), 2);
        EXPECT_EQ(n.cStat(), caso.cStatFinal);
        EXPECT_EQ(n.NFe().procNFe.nProt, caso.nProt);
        // Cancelada follows the document's own status, not the reply's: the first case gets a 101
        // from the authority and still is not cancelled, because its status stays 100.
        EXPECT_EQ(n.Cancelada(), caso.cStatFinal != 100);
        const bool temArquivo = ArquivosEm(pasta + QStringLiteral("/nfe")).contains(n.NumID() + QStringLiteral("-NFeDFe.xml"));
        EXPECT_EQ(temArquivo, caso.refeito);
        // With no rebuild there is no combined file to inspect, so the remaining checks are
        // skipped for the 135 case.
        if (!caso.refeito) {
            EXPECT_EQ(n.XMLOriginal(), assinada);
            continue;
        }
        EXPECT_TRUE(n.XMLOriginal().contains("<nfeProc"));
        EXPECT_TRUE(n.XMLOriginal().contains("<nProt>" + QByteArray(caso.nProt) + "</nProt>"));
        // The document and its events in one file.
        const QByteArray combinado = c.RetNFeDFe();
        // The declaration and the wrapper are compared as exact text, since the combined file is
        // put together from pieces and must open with a single XML declaration.
        EXPECT_TRUE(combinado.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?><NFeDFe><procNFe versao=\"4.00\">"));
        // The reply had two events, yet the text is found three times: the combined file has one
        // more tag that begins the same way. Counting closed events would give a different number.
        EXPECT_EQ(combinado.count("<procEventoNFe"), 3);
    }

    // Without a loaded document the events may be extracted one per file.
    nfe.Configuracoes().Arquivos().SalvarEvento = true;
    // The key is copied out of the list first, because the query by key empties the list, as the
    // count checked below shows.
    const QString chave = nfe.NotasFiscais().Items(0).NumID();
    sefaz.Programar(QStringLiteral("NFeConsultaProtocolo4"),
                    Ok(FakeSefaz::RetConsSitNFe(chave, 101, FakeSefaz::ProtNFe(chave, 100, QString()),
                                                FakeSefaz::ProcEventoNFe(chave, kCancelamento, 1, "135240000066666"))));
    EXPECT_TRUE(nfe.Consultar(chave, true));
    EXPECT_EQ(nfe.NotasFiscais().Count(), 0);
    const QString nome = kCancelamento + chave + QStringLiteral("01-procEventoNFe.xml");
    ASSERT_TRUE(ArquivosEm(pasta + QStringLiteral("/eventos")).contains(nome));
    // The event may be in a subfolder, so it is searched for by name. Calling next() without
    // hasNext() is valid here because the assertion above has already proved that the file exists.
    QDirIterator it(pasta + QStringLiteral("/eventos"), {nome}, QDir::Files, QDirIterator::Subdirectories);
    const QByteArray evento = LerArquivoTeste(it.next());
    EXPECT_TRUE(evento.contains("<procEventoNFe versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\">"));
}

// A query answers for one key only: a reply about a key not in the list must not touch the loaded
// document, and a rejection must change neither the document nor the disk.
TEST_F(ConsultaEventoTest, ChaveForaDaListaERejeicao613)
{
    NotaFiscal& n = NotaAssinada(820);
    const QByteArray antes = n.XMLOriginal();
    const QString outra = QStringLiteral("35240311222333000181550010000099991123456780");
    // The service object is used directly, with the key set by hand, because the component's own
    // query would take the key from the list or empty it.
    TNFeConsulta& c = nfe.WebServices().Consulta();
    c.SetNFeChave(outra);
    sefaz.Programar(QStringLiteral("NFeConsultaProtocolo4"),
                    Ok(FakeSefaz::RetConsSitNFe(outra, 100, FakeSefaz::ProtNFe(outra, 100, QStringLiteral("x")))));
    EXPECT_TRUE(c.Executar());
    // The reply authorizes the other key with status 100; the loaded document must still be as
    // signed, with status 0.
    EXPECT_EQ(n.XMLOriginal(), antes);
    EXPECT_EQ(n.cStat(), 0);

    c.SetNFeChave(n.NumID());
    sefaz.Programar(QStringLiteral("NFeConsultaProtocolo4"), Ok(FakeSefaz::RetConsSitNFe(n.NumID(), 613, QByteArray())));
    // For this rejection Executar reports failure by its return value instead of raising, and the
    // text stays available in both XMotivo and Msg.
    EXPECT_FALSE(c.Executar());
    EXPECT_EQ(c.cStat(), 613);
    EXPECT_TRUE(c.XMotivo().contains(QStringLiteral("[chNFe:") + n.NumID() + QStringLiteral("]")));
    EXPECT_EQ(c.Msg, c.XMotivo());
    EXPECT_EQ(n.XMLOriginal(), antes);
    EXPECT_TRUE(ArquivosEm(pasta + QStringLiteral("/nfe")).filter(QStringLiteral("-NFeDFe")).isEmpty());
}

// Cancels twice: first a document that was only signed, whose protocol has to come from a query,
// then one loaded with its protocol, where no query may be made.
TEST_F(ConsultaEventoTest, CancelamentoEEventosDoComponente)
{
    // From here on the fake answers the event service by itself, which is why no reply is
    // programmed for NFeRecepcaoEvento4 in this test.
    sefaz.RegistrarEventos();
    nfe.Configuracoes().Arquivos().SalvarEvento = true;
    NotaFiscal& n = NotaAssinada(830);
    // The document has no protocol yet, and a cancellation must state it: this reply supplies the
    // 135240000012345 that is expected in the event below.
    sefaz.Programar(QStringLiteral("NFeConsultaProtocolo4"), Ok(FakeSefaz::RetConsSitNFe(n.NumID(), 100, Autorizacao(n))));

    EXPECT_TRUE(nfe.Cancelamento(QStringLiteral("Venda desfeita a pedido do cliente"), 5));
    const TInfEventoCollectionItem& ev = nfe.EventoNFe().Evento[0];
    EXPECT_EQ(ev.InfEvento.detEvento.nProt, "135240000012345");
    EXPECT_EQ(ev.RetInfEvento.cStat, 135);
    // The event's Id is built as ID, the type, the 44-digit key and the sequence in two digits, so
    // the first cancellation ends in 01. The file name uses the same parts without the ID.
    EXPECT_EQ(ev.InfEvento.id, QStringLiteral("ID") + kCancelamento + n.NumID() + QStringLiteral("01"));
    const QString nome = kCancelamento + n.NumID() + QStringLiteral("01-procEventoNFe.xml");
    EXPECT_TRUE(ev.RetInfEvento.NomeArquivo.endsWith(nome));
    const QByteArray proc = LerArquivoTeste(ev.RetInfEvento.NomeArquivo);
    // The saved file joins the event sent with the authority's result, so it is checked for its
    // structure and also for the signature, which must survive the joining.
    EXPECT_EQ(ErrosDeEsquema(proc, Esquema(QStringLiteral("procEventoNFe_v1.00.xsd"))), "");
    EXPECT_TRUE(AssinaturaConfere(proc, QStringLiteral("infEvento")));
    EXPECT_TRUE(ev.RetInfEvento.XML.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?><procEventoNFe"));

    const RequisicaoSefaz r = sefaz.Recebidas(QStringLiteral("NFeRecepcaoEvento4")).last();
    EXPECT_EQ(ErrosDeEsquema(r.mensagem, Esquema(QStringLiteral("envEvento_v1.00.xsd"))), "");
    EXPECT_TRUE(AssinaturaConfere(r.mensagem, QStringLiteral("infEvento")));
    EXPECT_EQ(r.secao, "SP");

    // A document loaded from its nfeProc gives the protocol without a query.
    const QByteArray nfeProc = LerArquivoTeste(PastaFontes() + QStringLiteral("/tests/fiscal_model/data/golden/nfe55_v400_protocolo.xml"));
    nfe.NotasFiscais().Clear();
    ASSERT_TRUE(nfe.NotasFiscais().LoadFromString(nfeProc));
    NotaFiscal& autorizada = nfe.NotasFiscais().Items(0);
    // The component takes the environment of the loaded document, so the event is sent for the
    // same environment in which the document was issued.
    nfe.Configuracoes().WebServices().Ambiente = autorizada.NFe().Ide.tpAmb;
    // Counted before sending and compared afterwards; an equal count proves that the protocol came
    // from the loaded document.
    const int consultas = sefaz.Recebidas(QStringLiteral("NFeConsultaProtocolo4")).size();
    nfe.EventoNFe().Evento.Clear();
    // Only the type, date and justification are filled in. The protocol, key, CNPJ and sequence
    // are left out on purpose, and the checks below expect the component to complete them through
    // this same reference.
    TInfEvento& canc = nfe.EventoNFe().Evento.New().InfEvento;
    canc.tpEvento = teCancelamento;
    canc.dhEvento = ParaTDateTime(QDateTime(QDate(2024, 3, 6), QTime(9, 0)));
    canc.detEvento.xJust = QStringLiteral("Venda desfeita a pedido do cliente");
    EXPECT_TRUE(nfe.EnviarEvento(6));
    EXPECT_EQ(sefaz.Recebidas(QStringLiteral("NFeConsultaProtocolo4")).size(), consultas);
    EXPECT_EQ(canc.detEvento.nProt, autorizada.NFe().procNFe.nProt);
    EXPECT_EQ(canc.chNFe, autorizada.NumID());
    EXPECT_EQ(canc.CNPJ, autorizada.NFe().Emit.CNPJCPF);
    EXPECT_EQ(canc.nSeqEvento, 1);
}

// Checks the size limit of a batch, the pairing of results with events, and the difference between
// one refused event and a whole batch refused.
TEST_F(ConsultaEventoTest, LimiteDeEventosCartaDeCorrecaoERejeicao)
{
    sefaz.RegistrarEventos();
    NotaFiscal& n = NotaAssinada(840);
    // Replaces the list with the given number of correction letters for one document, numbered
    // from 1. Clearing first keeps the calls with 21, 20 and 1 letters from adding up.
    auto cartas = [&](int quantidade) {
        nfe.CartaCorrecao().CCe().Evento.Clear();
        for (int i = 1; i <= quantidade; ++i) {
            TInfEvento& e = nfe.CartaCorrecao().CCe().Evento.New().InfEvento;
            e.chNFe = n.NumID();
            e.CNPJ = n.NFe().Emit.CNPJCPF;
            e.dhEvento = ParaTDateTime(QDateTime(QDate(2024, 3, 6), QTime(9, 0)));
            e.nSeqEvento = i;
            e.detEvento.xCorrecao = QStringLiteral("Endereco de entrega corrigido para a loja");
            e.detEvento.SetxCondUso(QString());
        }
    };
    // One above the limit of 20: the component must raise before sending, so the fake has received
    // nothing. The exact limit is then accepted.
    cartas(21);
    EXPECT_EQ(MensagemDeErro([&] { nfe.EnviarCartaCorrecao(7); }),
              "ERRO: Conjunto de Eventos transmitidos (máximo de 20) excedido. Quantidade atual: 21");
    EXPECT_TRUE(sefaz.Recebidas(QStringLiteral("NFeRecepcaoEvento4")).isEmpty());
    cartas(20);
    EXPECT_TRUE(nfe.EnviarCartaCorrecao(7));
    const RequisicaoSefaz r = sefaz.Recebidas(QStringLiteral("NFeRecepcaoEvento4")).last();
    // The space after the tag name keeps the count to the event elements themselves and leaves out
    // any longer name with the same beginning.
    EXPECT_EQ(r.mensagem.count("<evento "), 20);
    // The message is in UTF-8 bytes, so it is decoded before comparing with the text of the
    // condition of use.
    EXPECT_TRUE(QString::fromUtf8(r.mensagem).contains(CondicaoDeUsoCCe()));
    EXPECT_EQ(ErrosDeEsquema(r.mensagem, Esquema(QStringLiteral("envCCe_v1.00.xsd"))), "");
    EXPECT_TRUE(AssinaturaConfere(r.mensagem, QStringLiteral("infEvento")));
    // Each event pairs with its own result.
    for (int i = 0; i < 20; ++i) {
        // The letters were entered through CartaCorrecao, but after sending their results are read
        // from the component's common event list.
        const TInfEventoCollectionItem& e = nfe.EventoNFe().Evento[i];
        EXPECT_EQ(e.RetInfEvento.cStat, 135);
        // Protocols follow the order of the events: index 0 expects 135240000070001 and index 19
        // expects 135240000070020. A result attached to the wrong event would show here and in the
        // sequence checked next.
        EXPECT_EQ(e.RetInfEvento.nProt, QStringLiteral("13524000007%1").arg(i + 1, 4, 10, QLatin1Char('0')));
        EXPECT_TRUE(e.RetInfEvento.XML.contains("<nSeqEvento>" + QByteArray::number(i + 1) + "</nSeqEvento>"));
    }

    // An event the authority refused: its result, no procEventoNFe.
    cartas(1);
    // A programmed reply takes precedence over the automatic answers turned on above. The batch is
    // processed (128) while its single event is refused (573).
    sefaz.Programar(QStringLiteral("NFeRecepcaoEvento4"),
                    Ok(FakeSefaz::RetEnvEvento(128, {FakeSefaz::RetEvento(n.NumID(), kCCe, 1, 573)})));
    // The call still returns true, because the batch was accepted; callers must look at each
    // event's own status to know whether it was registered.
    EXPECT_TRUE(nfe.EnviarCartaCorrecao(8));
    const TInfEventoCollectionItem& recusado = nfe.EventoNFe().Evento[0];
    EXPECT_EQ(recusado.RetInfEvento.cStat, 573);
    EXPECT_TRUE(recusado.RetInfEvento.XML.isEmpty());

    // A batch refused as a whole raises with the reply's text.
    sefaz.Programar(QStringLiteral("NFeRecepcaoEvento4"), Ok(FakeSefaz::RetEnvEvento(215)));
    EXPECT_EQ(MensagemDeErro([&] { nfe.EnviarCartaCorrecao(9); }), "Rejeicao: Lote recusado");
}

// A recipient's acknowledgement goes to the national environment even though the component is set
// up for SP, so both the address section and the layout must change.
TEST_F(ConsultaEventoTest, ManifestacaoVaiAoAmbienteNacional)
{
    sefaz.RegistrarEventos();
    // The document serves only to obtain a valid key. It is then removed, which shows that the
    // event can be sent without a loaded document when key and CNPJ are given.
    const QString chave = NotaAssinada(850).NumID();
    nfe.NotasFiscais().Clear();
    nfe.EventoNFe().Evento.Clear();
    TInfEvento& e = nfe.EventoNFe().Evento.New().InfEvento;
    e.tpEvento = teManifDestCiencia;
    e.chNFe = chave;
    e.CNPJ = QStringLiteral("11444777000161");
    // Code 91 is the national environment, not a state, in contrast with the 35 of SP.
    e.SetcOrgao(91);
    e.dhEvento = ParaTDateTime(QDateTime(QDate(2024, 3, 6), QTime(9, 0)));
    EXPECT_TRUE(nfe.EnviarEvento(10));
    EXPECT_EQ(sefaz.Recebidas(QStringLiteral("NFeRecepcaoEvento4")).last().secao, "AN");
    EXPECT_EQ(nfe.WebServices().EnvEvento().Layout(), LayNFeEventoAN);
}

// Each kind of document in a distribution reply gets its own name and suffix, and events reach the
// disk only when saving events is turned on.
TEST_F(ConsultaEventoTest, DistribuicaoGuardaCadaDocumentoPeloTipo)
{
    const QString chave = QStringLiteral("35240311222333000181550010000001231123456788");
    const QByteArray resNFe = "<resNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.01\"><chNFe>" + chave.toUtf8() +
                              "</chNFe><CNPJ>11222333000181</CNPJ><xNome>Fornecedor Exemplo</xNome><IE>110042490114</IE>"
                              "<dhEmi>2024-03-05T14:07:09-03:00</dhEmi><tpNF>1</tpNF><vNF>10.00</vNF><digVal>abc=</digVal>"
                              "<dhRecbto>2024-03-05T14:08:10-03:00</dhRecbto><nProt>135240000012345</nProt>"
                              "<cSitNFe>1</cSitNFe></resNFe>";
    const QByteArray resEvento = "<resEvento xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.01\"><cOrgao>35</cOrgao>"
                                 "<CNPJ>11222333000181</CNPJ><chNFe>" + chave.toUtf8() + "</chNFe><dhEvento>"
                                 "2024-03-06T09:00:00-03:00</dhEvento><tpEvento>110111</tpEvento><nSeqEvento>1</nSeqEvento>"
                                 "<xEvento>Cancelamento</xEvento><dhRecbto>2024-03-06T09:00:05-03:00</dhRecbto>"
                                 "<nProt>135240000066666</nProt></resEvento>";
    const QByteArray nfeProc = LerArquivoTeste(PastaFontes() + QStringLiteral("/tests/fiscal_model/data/golden/nfe55_v400_protocolo.xml"));
    // The key is cut out of the reference file: the text searched for has 7 characters, and the 44
    // digits of the key follow it.
    const QString chaveProc = QString::fromUtf8(nfeProc.mid(nfeProc.indexOf("Id=\"NFe") + 7, 44));
    const QList<QByteArray> docs = {
        FakeSefaz::DocZip("000000000000001", "resNFe_v1.01.xsd", resNFe),
        FakeSefaz::DocZip("000000000000002", "resEvento_v1.01.xsd", resEvento),
        FakeSefaz::DocZip("000000000000003", "procNFe_v4.00.xsd", nfeProc),
        FakeSefaz::DocZip("000000000000004", "procEventoNFe_v1.00.xsd",
                          FakeSefaz::ProcEventoNFe(chave, kCancelamento, 1, "135240000066666", true)),
    };
    // Same order as `docs`: positions 0 and 2 are documents, 1 and 3 are events. The selection of
    // expected files below depends on these positions.
    const QStringList comEventos = {chave + "-resNFe.xml", "110111" + chave + "01-resEventoNFe.xml",
                                    chaveProc + "-nfe.xml", "110111" + chave + "01-procEventoNFe.xml"};
    TDistribuicaoDFe& d = nfe.WebServices().DistribuicaoDFe();

    for (bool salvarEvento : {false, true}) {
        SCOPED_TRACE(salvarEvento);
        nfe.Configuracoes().Arquivos().SalvarEvento = salvarEvento;
        // Removes what the previous round wrote, since the check compares the whole contents of
        // the folder.
        QDir(pasta + QStringLiteral("/download")).removeRecursively();
        // The two rounds also differ in status, 137 and then 138: the call must succeed and handle
        // the documents under either.
        sefaz.Programar(QStringLiteral("NFeDistribuicaoDFe"),
                        Ok(FakeSefaz::RetDistDFeInt(salvarEvento ? 138 : 137, QStringLiteral("Documento localizado"), docs)));
        EXPECT_TRUE(nfe.DistribuicaoDFePorUltNSU(35, QStringLiteral("11222333000181"), QStringLiteral("000000000000000")));
        QStringList listados;
        for (const QString& a : d.ListaArqs())
            listados << QFileInfo(a).fileName();
        // The list names all four files in reply order in both rounds, so being listed does not
        // mean that the file was written.
        EXPECT_EQ(listados, comEventos);
        // With events off just the two documents are expected on disk, with them on all four. The
        // names are sorted because ArquivosEm returns them sorted.
        QStringList esperados = salvarEvento ? comEventos : QStringList{comEventos[0], comEventos[2]};
        esperados.sort();
        EXPECT_EQ(ArquivosEm(pasta + QStringLiteral("/download")), esperados);
    }
    const RequisicaoSefaz r = sefaz.Recebidas(QStringLiteral("NFeDistribuicaoDFe")).last();
    // The schema describes distDFeInt alone, so that element is cut out of the message before
    // validating; 13 is the length of its closing tag, which has to be included.
    const int ini = r.mensagem.indexOf("<distDFeInt");
    const QByteArray pedido = r.mensagem.mid(ini, r.mensagem.indexOf("</distDFeInt>") + 13 - ini);
    EXPECT_EQ(ErrosDeEsquema(pedido, Esquema(QStringLiteral("distDFeInt_v1.01.xsd"))), "");
    EXPECT_EQ(r.secao, "AN");
    EXPECT_FALSE(r.envelope.contains("Header"));

    // Any documents aside, a refused request raises with the authority's text as the message.
    sefaz.Programar(QStringLiteral("NFeDistribuicaoDFe"),
                    Ok(FakeSefaz::RetDistDFeInt(656, QStringLiteral("Rejeicao: Consumo Indevido"))));
    EXPECT_EQ(MensagemDeErro([&] { nfe.DistribuicaoDFePorChaveNFe(35, QStringLiteral("11222333000181"), chave); }),
              "Rejeicao: Consumo Indevido");

    // A document that does not unpack is skipped with its NSU; the one before it is still written.
    QDir(pasta + QStringLiteral("/download")).removeRecursively();
    sefaz.Programar(QStringLiteral("NFeDistribuicaoDFe"),
                    Ok(FakeSefaz::RetDistDFeInt(138, QStringLiteral("Documento localizado"),
                                                {docs[0], "<docZip NSU=\"000000000000005\" schema=\"resNFe_v1.01.xsd\">"
                                                          "H4sIAAAAAAAAA0tMSk5JTQEAbgAAAA==</docZip>"})));
    EXPECT_TRUE(nfe.DistribuicaoDFePorNSU(35, QStringLiteral("11222333000181"), QStringLiteral("5")));
    const TRetDistDFeInt& ret = nfe.WebServices().DistribuicaoDFe().retDistDFeInt();
    // The bad entry keeps its place in the list with its error text, so the count stays at two. An
    // assertion is used because the next line reads the second item.
    ASSERT_EQ(ret.docZip.Count(), 2);
    EXPECT_TRUE(ret.docZip[1].Erro.startsWith(QStringLiteral("Documento de NSU 000000000000005: "))) << ret.docZip[1].Erro.toStdString();
    EXPECT_EQ(ArquivosEm(pasta + QStringLiteral("/download")).size(), 1);
}

// Voids a range of numbers for a company and then for a person, and checks that bad input is
// stopped before it reaches the service.
TEST_F(ConsultaEventoTest, InutilizacaoPeloComponente)
{
    // The issuer's element and the state code are parameters, as the reply must match the request:
    // CNPJ with 35 for SP, CPF with 51 for MT.
    auto resposta = [](const QByteArray& doc, int uf) {
        return Ok("<retInutNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><infInut><tpAmb>2</tpAmb>"
                  "<verAplic>X</verAplic><cStat>102</cStat><xMotivo>Inutilizacao de numero homologado</xMotivo><cUF>" +
                  QByteArray::number(uf) + "</cUF><ano>24</ano>" + doc + "<mod>55</mod><serie>1</serie><nNFIni>10"
                  "</nNFIni><nNFFin>12</nNFFin><dhRecbto>2024-03-05T14:07:09-03:00</dhRecbto><nProt>135240000000001"
                  "</nProt></infInut></retInutNFe>");
    };
    sefaz.Programar(QStringLiteral("NFeInutilizacao4"), resposta("<CNPJ>11222333000181</CNPJ>", 35));
    // The justification has exactly 15 characters, the shortest allowed, and the CNPJ is given
    // with punctuation that must be gone from the request.
    EXPECT_TRUE(nfe.Inutilizar(QStringLiteral("11.222.333/0001-81"), QStringLiteral("exatamente 15 c"), 2024, 1, 10, 12));
    QByteArray pedido = sefaz.Recebidas(QStringLiteral("NFeInutilizacao4")).last().mensagem;
    EXPECT_TRUE(pedido.contains("<CNPJ>11222333000181</CNPJ>"));
    EXPECT_EQ(ErrosDeEsquema(pedido, Esquema(QStringLiteral("inutNFe_v4.00.xsd"))), "");
    // This text has 17 characters with its outer spaces and 13 without them, so the error shows
    // that the length is measured after trimming.
    EXPECT_EQ(MensagemDeErro([&] { nfe.Inutilizar("11222333000181", "  14 caracteres  ", 2024, 1, 10, 12); }),
              "A Justificativa para Inutilização de numeração da Nota Fiscal Eletronica deve ter no minimo 15 caracteres");
    // The check digits should be 81, not 00. The message quotes the number with the punctuation
    // already removed.
    EXPECT_EQ(MensagemDeErro([&] { nfe.Inutilizar("11.222.333/0001-00", "Numeracao pulada no sistema", 2024, 1, 10, 12); }),
              "CNPJ: 11222333000100, inválido.");
    // Still the single request of the valid call: neither refused call was transmitted.
    EXPECT_EQ(sefaz.Recebidas(QStringLiteral("NFeInutilizacao4")).size(), 1);

    // A person issuing in MT voids with the CPF.
    nfe.Configuracoes().WebServices().SetUF(QStringLiteral("MT"));
    sefaz.Programar(QStringLiteral("NFeInutilizacao4"), resposta("<CPF>11144477735</CPF>", 51));
    EXPECT_TRUE(nfe.Inutilizar(QStringLiteral("111.444.777-35"), QStringLiteral("Numeracao pulada no sistema"), 2024, 1,
                               10, 12));
    pedido = sefaz.Recebidas(QStringLiteral("NFeInutilizacao4")).last().mensagem;
    EXPECT_TRUE(pedido.contains("<CPF>11144477735</CPF>"));
    EXPECT_TRUE(AssinaturaConfere(pedido, QStringLiteral("infInut")));
}

// Queries the consumer's security code service, once with success and once with a rejection that
// must raise.
TEST_F(ConsultaEventoTest, CSCPeloComponente)
{
    auto resposta = [](int cStat, const char* motivo) {
        RespostaSefaz r;
        // The complete SOAP reply is written by hand in `corpo`, instead of giving just the
        // result, so the body has this service's own wrapper element.
        r.corpo = "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/"
                  "soap-envelope\"><soap:Body><admCscNFCeResult xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/CscNFCe\">"
                  "<retAdmCscNFCe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\"><tpAmb>2</tpAmb><indOp>1"
                  "</indOp><cStat>" + QByteArray::number(cStat) + "</cStat><xMotivo>" + motivo +
                  "</xMotivo></retAdmCscNFCe></admCscNFCeResult></soap:Body></soap:Envelope>";
        return r;
    };
    // The security code belongs to the NFC-e, so the component is switched to that model before
    // the service is called.
    nfe.Configuracoes().Geral().SetModeloDF(moNFCe);
    sefaz.Programar(QStringLiteral("CscNFCe"), resposta(150, "Consulta realizada com sucesso"));
    EXPECT_TRUE(nfe.AdministrarCSC(QStringLiteral("11222333"), ioConsultaCSC, 0, QString()));
    sefaz.Programar(QStringLiteral("CscNFCe"), resposta(155, "Rejeicao: CSC nao encontrado"));
    EXPECT_EQ(MensagemDeErro([&] { nfe.AdministrarCSC(QStringLiteral("11222333"), ioConsultaCSC, 0, QString()); }),
              "Rejeicao: CSC nao encontrado");
}

// A reply whose elements carry a prefix declared on the SOAP envelope is read by namespace and local
// name like the same reply without prefixes: the event's own result and protocol, its processed
// file, and a query's cancellation event. A query saying "cancelled" without the event gives no
// cancellation protocol: the authorisation's never stands for it.
TEST_F(ConsultaEventoTest, RespostasComPrefixoDeclaradoNoEnvelope)
{
    nfe.Configuracoes().Arquivos().SalvarEvento = true;
    int numero = 850;
    for (bool prefixo : {false, true}) {
        SCOPED_TRACE(prefixo ? "prefix on the envelope" : "no prefix");
        // Delivers the same content with or without the envelope's prefix, so any difference
        // between the two rounds can come only from how names are read.
        const auto resposta = [&](const QByteArray& resultado, const char* servico) {
            return prefixo ? FakeSefaz::ComPrefixoNoEnvelope(resultado, QString::fromLatin1(servico)) : Ok(resultado);
        };
        nfe.NotasFiscais().Clear();
        NotaFiscal& n = NotaAssinada(++numero);
        const QString chave = n.NumID();
        // This reply stays without a prefix in both rounds; it only supplies the authorization
        // protocol that the cancellation needs.
        sefaz.Programar(QStringLiteral("NFeConsultaProtocolo4"), Ok(FakeSefaz::RetConsSitNFe(chave, 100, Autorizacao(n))));
        sefaz.Programar(QStringLiteral("NFeRecepcaoEvento4"),
                        resposta(FakeSefaz::RetEnvEvento(128, {FakeSefaz::RetEvento(chave, kCancelamento, 1, 135,
                                                                                    QStringLiteral("135240000099999"))}),
                                 "NFeRecepcaoEvento4"));
        EXPECT_TRUE(nfe.Cancelamento(QStringLiteral("Venda desfeita a pedido do cliente"), 5));
        const TInfEventoCollectionItem& ev = nfe.EventoNFe().Evento[0];
        EXPECT_EQ(ev.RetInfEvento.cStat, 135);
        EXPECT_EQ(ev.RetInfEvento.nProt, "135240000099999");
        const QByteArray proc = LerArquivoTeste(ev.RetInfEvento.NomeArquivo);
        EXPECT_EQ(ErrosDeEsquema(proc, Esquema(QStringLiteral("procEventoNFe_v1.00.xsd"))), "") << proc.toStdString();
        // Matched as continuous text to prove that the result was written without prefixes and
        // with its protocol inside the retEvento.
        EXPECT_TRUE(proc.contains("<nProt>135240000099999</nProt></infEvento></retEvento>")) << proc.toStdString();

        // the query: cancelled with its event, then cancelled without one
        nfe.NotasFiscais().Clear();
        const QByteArray cancelamento = FakeSefaz::ProcEventoNFe(chave, kCancelamento, 1, QStringLiteral("135240000099999"));
        sefaz.Programar(QStringLiteral("NFeConsultaProtocolo4"),
                        resposta(FakeSefaz::RetConsSitNFe(chave, 101, FakeSefaz::ProtNFe(chave, 100, QString()), cancelamento),
                                 "NFeConsultaProtocolo4"));
        EXPECT_TRUE(nfe.Consultar(chave));
        TNFeConsulta& c = nfe.WebServices().Consulta();
        EXPECT_EQ(c.procEventoNFe().Count(), 1);
        EXPECT_EQ(c.Protocolo(), "135240000099999");
        EXPECT_EQ(c.ProtocoloCancelamento(), "135240000099999");
        const QByteArray evento = c.ProcEventoCancelamento();
        EXPECT_TRUE(evento.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?><procEventoNFe xmlns=\"" +
                                      QByteArray(NAME_SPACE_NFE) + "\" versao=\"1.00\"><evento"))
            << evento.toStdString();
        // A prefix left in the extracted event would have no declaration there, since it was
        // declared on the envelope that is no longer around it.
        EXPECT_FALSE(evento.contains("nfe:")) << evento.toStdString();

        sefaz.Programar(QStringLiteral("NFeConsultaProtocolo4"),
                        resposta(FakeSefaz::RetConsSitNFe(chave, 101, FakeSefaz::ProtNFe(chave, 100, QString())),
                                 "NFeConsultaProtocolo4"));
        EXPECT_TRUE(nfe.Consultar(chave));
        // The same service object now holds the new reply: the general protocol falls back to the
        // authorization's, while the cancellation's is empty, with nothing left over from the
        // previous query.
        EXPECT_EQ(c.Protocolo(), "135240000012345");
        EXPECT_EQ(c.ProtocoloCancelamento(), "");
        EXPECT_TRUE(c.ProcEventoCancelamento().isEmpty());
    }
}
