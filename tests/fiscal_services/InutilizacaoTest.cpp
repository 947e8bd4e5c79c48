/*
 * Drives TNFeInutilizacao, the service that voids a range of invoice numbers, against a simulated
 * SEFAZ and checks what it keeps in memory and writes to disk. Each test prepares a TCrvNFe to
 * talk to a FakeSefaz, fills the request with PedirNumeros10a12, queues a reply with Programar and
 * only then calls Executar. Accepted replies come from RetornoInut, whole or with parts removed,
 * so its values and those of the request must change together. Refusals are seen through the
 * message MensagemDeErro brings back and through what the service and the folders hold afterwards.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include "ComponenteNaSefaz.h"
#include "support/EsquemaNFe.h"
#include "support/GTestQt.h"
#include "webservices/CrvNFeInutilizacao.h"

using namespace caravo::test;

namespace {

// Builds one retInutNFe with only the status left open. Tests below swap or remove elements of
// this text by exact match, so a change of spacing or order here could turn their replacements
// into no-ops.
QByteArray RetornoInut(int cStat)
{
    return QStringLiteral("<retInutNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><infInut><tpAmb>2</tpAmb>"
                          "<verAplic>SP_NFE_PL_009</verAplic><cStat>%1</cStat><xMotivo>Inutilizacao de numero homologado"
                          "</xMotivo><cUF>35</cUF><ano>24</ano><CNPJ>11222333000181</CNPJ><mod>55</mod><serie>1</serie>"
                          "<nNFIni>10</nNFIni><nNFFin>12</nNFFin><dhRecbto>2024-03-05T14:07:09-03:00</dhRecbto>"
                          "<nProt>135240000000001</nProt></infInut></retInutNFe>")
        .arg(cStat)
        .toUtf8();
}

// The request the replies above answer: numbers 10 to 12 of series 1, model 55, in 2024.
void PedirNumeros10a12(TNFeInutilizacao& ws)
{
    // The justification goes through a setter that trims it and checks its length; the other
    // fields are plain assignments. State and environment, 35 and 2 in the reply, are not set
    // here, so the component prepared by each test has to match them.
    ws.SetJustificativa(QStringLiteral("Numeracao pulada por falha no sistema"));
    ws.CNPJ = QStringLiteral("11222333000181");
    ws.Ano = 2024;
    ws.Modelo = 55;
    ws.Serie = 1;
    ws.NumeroInicial = 10;
    ws.NumeroFinal = 12;
}

} // namespace

TEST(InutilizacaoTest, VoidingGuardaOProcessoEm102E563)
{
    FakeSefaz sefaz;
    TCrvNFe nfe;
    PrepararComponenteNaSefaz(nfe, sefaz);
    TArquivosConfNFe& a = nfe.Configuracoes().Arquivos();
    a.PathInu = NovaPastaTemporaria("inu");
    a.SepararPorCNPJ = true;
    TNFeInutilizacao ws(&nfe);
    EXPECT_EQ(MensagemDeErro([&] { ws.SetJustificativa("  "); }),
              "Informar uma Justificativa para Inutilização de numeração da Nota Fiscal Eletronica");
    // Length is measured after trimming: this text has 17 characters with its spaces but 13
    // without, below the minimum of 15.
    EXPECT_EQ(MensagemDeErro([&] { ws.SetJustificativa("  14 caracteres  "); }),
              "A Justificativa para Inutilização de numeração da Nota Fiscal Eletronica deve ter no minimo 15 caracteres");
    // Also 17 characters, but 15 remain once trimmed, the lowest accepted length. The stored value
    // is the trimmed one.
    ws.SetJustificativa(" exatamente 15 c ");
    EXPECT_EQ(ws.Justificativa(), "exatamente 15 c");
    PedirNumeros10a12(ws);

    // Both statuses produce the processed document, yet Executar returns true only for 102, so a
    // caller cannot take false to mean that nothing was recorded.
    for (int cStat : {102, 563}) {
        sefaz.Programar("NFeInutilizacao4", {200, RetornoInut(cStat)});
        EXPECT_EQ(ws.Executar(), cStat == 102);
        EXPECT_EQ(ws.cStat(), cStat);
        EXPECT_EQ(ws.Protocolo, "135240000000001");
        // The letters ID, then state 35, year 24, the CNPJ, model 55, the series padded to 001 and
        // each number padded to nine digits: 10 becomes 000000010 and 12 becomes 000000012.
        EXPECT_EQ(ws.ID, "ID35241122233300018155001000000010000000012");
        QFile f(ws.NomeArquivo);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << ws.NomeArquivo.toStdString();
        // The folder named after the CNPJ comes from SepararPorCNPJ; the file name starts with the
        // ID without its two letters.
        EXPECT_TRUE(ws.NomeArquivo.endsWith("/11222333000181/35241122233300018155001000000010000000012-procInutNFe.xml"))
            << ws.NomeArquivo.toStdString();
        const QByteArray proc = f.readAll();
        EXPECT_EQ(proc, ws.XML_ProcInutNFe());
        EXPECT_TRUE(proc.contains("<ProcInutNFe versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\"><inutNFe"));
        EXPECT_EQ(ErrosDeEsquema(proc, PastaFontes() + "/data/schemas/NFe/procInutNFe_v4.00.xsd"), "");
        f.close();
        // Both rounds use the same file name, so the first file has to go, or the 563 round could
        // read what the 102 round wrote.
        QFile::remove(ws.NomeArquivo);
    }
    // The request sent is the signed, valid inutNFe.
    const QByteArray pedido = sefaz.Recebidas("NFeInutilizacao4").last().mensagem;
    EXPECT_EQ(ErrosDeEsquema(pedido, PastaFontes() + "/data/schemas/NFe/inutNFe_v4.00.xsd"), "");
    const QString arquivo = NovaPastaTemporaria("xmlsec") + "/inut.xml";
    QFile g(arquivo);
    g.open(QIODevice::WriteOnly);
    g.write(pedido);
    g.close();
    QProcess p;
    // xmlsec1 does not know by itself that Id on infInut is an XML identifier. Without the id-attr
    // option the signature's reference to that element could not be resolved and the verification
    // would fail.
    p.start("xmlsec1", {"--verify", "--trusted-pem", ArquivoCATeste(), "--id-attr:Id",
                        "http://www.portalfiscal.inf.br/nfe:infInut", arquivo});
    p.waitForFinished(30000);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();

    // Another status builds nothing; with saving off the document is kept but not written.
    sefaz.Programar("NFeInutilizacao4", {200, RetornoInut(241)});
    EXPECT_FALSE(ws.Executar());
    // The 563 round left its document in the object, so an empty text here also shows that
    // Executar discards the previous one.
    EXPECT_TRUE(ws.XML_ProcInutNFe().isEmpty());
    // Changes the configuration of nfe through the reference, and the service built earlier
    // follows it on its next call.
    a.Salvar = false;
    sefaz.Programar("NFeInutilizacao4", {200, RetornoInut(102)});
    EXPECT_TRUE(ws.Executar());
    EXPECT_FALSE(ws.XML_ProcInutNFe().isEmpty());
    EXPECT_FALSE(QFile::exists(ws.NomeArquivo));

    ws.Modelo = 57;
    EXPECT_EQ(MensagemDeErro([&] { ws.Executar(); }), "Modelo Inválido: 57");
}

// A homologated reply about another emitter, state, environment or range voids nothing here: no
// status to record, no document written.
TEST(InutilizacaoTest, RespostaDeOutroPedidoRecusada)
{
    FakeSefaz sefaz;
    TCrvNFe nfe;
    PrepararComponenteNaSefaz(nfe, sefaz);
    nfe.Configuracoes().Arquivos().PathInu = NovaPastaTemporaria("inu-outro");
    TNFeInutilizacao ws(&nfe);
    PedirNumeros10a12(ws);
    // Each pair changes one value, so a single mismatch must be enough to refuse the reply. The
    // range case still starts at 10 but ends at 11 instead of 12, which a comparison of the first
    // number alone would miss.
    const struct {
        const char* de;
        const char* para;
    } trocas[] = {
        {"<CNPJ>11222333000181</CNPJ>", "<CNPJ>11444777000161</CNPJ>"},
        {"<cUF>35</cUF>", "<cUF>41</cUF>"},
        {"<tpAmb>2</tpAmb>", "<tpAmb>1</tpAmb>"},
        {"<nNFFin>12</nNFFin>", "<nNFFin>11</nNFFin>"},
        {"<serie>1</serie>", "<serie>2</serie>"},
    };
    for (int cStat : {102, 563})
        for (const auto& t : trocas) {
            SCOPED_TRACE(std::string(t.para) + " " + std::to_string(cStat));
            sefaz.Programar("NFeInutilizacao4", {200, RetornoInut(cStat).replace(t.de, t.para)});
            EXPECT_TRUE(MensagemDeErro([&] { ws.Executar(); }).contains(QStringLiteral("não corresponde ao pedido")));
            EXPECT_EQ(ws.cStat(), 0);
            EXPECT_TRUE(ws.Protocolo.isEmpty());
            EXPECT_TRUE(ws.XML_ProcInutNFe().isEmpty());
        }
    EXPECT_FALSE(QDirIterator(nfe.Configuracoes().Arquivos().PathInu, QDir::Files, QDirIterator::Subdirectories).hasNext());
    // The same object then takes the unaltered reply, which ties the refusals to the swapped
    // values and shows that they do not block a later call.
    sefaz.Programar("NFeInutilizacao4", {200, RetornoInut(102)});
    EXPECT_TRUE(ws.Executar());
}

// The reply's emitter, year, model, series and range are optional: a 102 or 563 that leaves any of
// them out answers the request that went out, and is recorded as such; a 256 must name the part it
// holds voided.
TEST(InutilizacaoTest, RespostaSemOsCamposOpcionais)
{
    FakeSefaz sefaz;
    TCrvNFe nfe;
    PrepararComponenteNaSefaz(nfe, sefaz);
    nfe.Configuracoes().Arquivos().PathInu = NovaPastaTemporaria("inu-opcionais");
    TNFeInutilizacao ws(&nfe);
    PedirNumeros10a12(ws);
    const char* ausentes[] = {"<ano>24</ano>", "<CNPJ>11222333000181</CNPJ>", "<mod>55</mod>", "<serie>1</serie>",
                              "<nNFIni>10</nNFIni><nNFFin>12</nNFFin>"};
    for (int cStat : {102, 563, 256})
        for (const char* ausente : ausentes) {
            // Of the 15 combinations only one is refused: 256 without its range. A 256 without the
            // year, for example, is accepted because the range it names is still there.
            const bool aceita = cStat != 256 || !QByteArray(ausente).startsWith("<nNFIni>");
            SCOPED_TRACE(std::string(ausente) + " " + std::to_string(cStat));
            sefaz.Programar("NFeInutilizacao4", {200, RetornoInut(cStat).replace(ausente, "")});
            const QString erro = MensagemDeErro([&] { ws.Executar(); });
            EXPECT_EQ(erro.isEmpty(), aceita) << erro.toStdString();
            EXPECT_EQ(ws.cStat(), aceita ? cStat : 0);
            if (aceita) {
                // Holds also when the reply left the range out: 10 and 12 then come from the
                // request.
                EXPECT_EQ(ws.NumeroInicialResposta, 10);
                EXPECT_EQ(ws.NumeroFinalResposta, 12);
                // An accepted 256 records its status but gives no processed document, unlike 102
                // and 563.
                EXPECT_EQ(ws.XML_ProcInutNFe().isEmpty(), cStat == 256);
            }
        }
}

// The reply as peers send it: one puts retInutNFe straight in the SOAP body, and that is read
// like the usual result element; SEFAZ's names in another namespace, or an envelope where the
// reply should be, record nothing.
TEST(InutilizacaoTest, EnvelopesDaResposta)
{
    FakeSefaz sefaz;
    TCrvNFe nfe;
    PrepararComponenteNaSefaz(nfe, sefaz);
    nfe.Configuracoes().Arquivos().PathInu = NovaPastaTemporaria("inu-envelopes");
    TNFeInutilizacao ws(&nfe);
    PedirNumeros10a12(ws);
    const QByteArray proprio = RetornoInut(102);
    const QByteArray outro = QByteArray(proprio).replace("http://www.portalfiscal.inf.br/nfe", "http://outra.autoridade.example/nfe");
    auto envelope = [](const QByteArray& corpo) {
        return "<?xml version=\"1.0\" encoding=\"utf-8\"?><env:Envelope xmlns:env=\"http://www.w3.org/2003/05/soap-envelope\">"
               "<env:Header/><env:Body>" + corpo + "</env:Body></env:Envelope>";
    };
    auto resultado = [](const QByteArray& corpo) {
        return "<nfeResultMsg xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeInutilizacao4\">" + corpo + "</nfeResultMsg>";
    };
    const struct {
        const char* nome;
        QByteArray corpo;
        bool aceita;
    } casos[] = {
        {"in the result element", envelope(resultado(proprio)), true},
        {"straight in the body", envelope(proprio), true},
        {"another namespace in the result element", envelope(resultado(outro)), false},
        {"another namespace straight in the body", envelope(outro), false},
        {"an envelope in the result element", envelope(resultado(envelope(proprio))), false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        RespostaSefaz r;
        r.corpo = c.corpo;
        sefaz.Programar("NFeInutilizacao4", r);
        // A refused reply has to leave Executar by an error: if it merely returned false, the
        // inner check would fail.
        const QString erro = MensagemDeErro([&] { EXPECT_TRUE(ws.Executar()); });
        EXPECT_EQ(erro.isEmpty(), c.aceita) << erro.toStdString();
        // The two accepted cases run first, so a zero status and an empty protocol in the refused
        // ones show that the values left by 102 are cleared.
        EXPECT_EQ(ws.cStat(), c.aceita ? 102 : 0);
        EXPECT_EQ(ws.Protocolo, c.aceita ? QStringLiteral("135240000000001") : QString());
        EXPECT_EQ(ws.XML_ProcInutNFe().isEmpty(), !c.aceita);
    }
}

// A reply that holds no result (a 200 whose body holds another element, or a result element of
// another service) is refused and leaves no result file: only the exchange as received, and the
// request, are kept. A real result still writes its file.
TEST(InutilizacaoTest, RespostaSemResultadoNaoGravaArquivoDeResultado)
{
    FakeSefaz sefaz;
    TCrvNFe nfe;
    PrepararComponenteNaSefaz(nfe, sefaz);
    const QString pasta = PrepararPastasDeArquivos(nfe);
    nfe.Configuracoes().Geral().Salvar = true;
    nfe.Configuracoes().WebServices().Salvar = true;
    TNFeInutilizacao ws(&nfe);
    PedirNumeros10a12(ws);
    // Lists the folder anew at each call. The pattern needs digits followed directly by -inu.xml,
    // so the raw exchange, whose name ends in -inu-soap.xml, is not counted as a result.
    const auto resultados = [&] { return ArquivosEm(pasta + "/salvar").filter(QRegularExpression("^\\d+-inu\\.xml$")); };
    for (const QByteArray& corpo :
         {QByteArray("<retConsStatServ xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><cStat>107</cStat>"
                     "</retConsStatServ>"),
          QByteArray("<aviso xmlns=\"http://www.portalfiscal.inf.br/nfe\">servico em manutencao</aviso>")}) {
        SCOPED_TRACE(corpo.toStdString());
        RespostaSefaz r;
        r.corpo = "<?xml version=\"1.0\" encoding=\"utf-8\"?><env:Envelope xmlns:env=\"http://www.w3.org/2003/05/soap-envelope\">"
                  "<env:Body>" + corpo + "</env:Body></env:Envelope>";
        sefaz.Programar("NFeInutilizacao4", r);
        EXPECT_TRUE(MensagemDeErro([&] { ws.Executar(); }).contains(QStringLiteral("inesperado")));
        EXPECT_EQ(ws.cStat(), 0);
        EXPECT_EQ(resultados(), QStringList());
        EXPECT_FALSE(ArquivosEm(pasta + "/salvar").filter(QRegularExpression("-inu-soap\\.xml$")).isEmpty());
    }
    sefaz.Programar("NFeInutilizacao4", {200, RetornoInut(102)});
    EXPECT_TRUE(ws.Executar());
    // The first real result takes the count from 0 to 1, which also proves that the pattern behind
    // the empty lists above matches a real file name.
    EXPECT_EQ(resultados().size(), 1);
}
