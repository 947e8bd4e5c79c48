/*
 * Runs the component's event services against FakeSefaz: which authoriser an event goes to, what
 * is validated before sending, how files are named, how results are matched to events and what
 * error a bad reply gives. The fixture wires component, fake and folders, and NovoEvento leaves a
 * batch of one event for the test to complete. Tests queue special replies with Programar before
 * the call that consumes them, then inspect the request received, the state left in the service
 * objects and the files on disk. The last two tests run tables of calls through MensagemDeErro and
 * compare the error text.
 */
#include <gtest/gtest.h>
#include "messages/pcnMensagensNFe.h"
#include "webservices/CrvNFeRecepcao.h"

#include <QDir>
#include <functional>
#include <QDirIterator>
#include <QRegularExpression>

#include "ComponenteNaSefaz.h"
#include "CrvDFeUtil.h"
#include "support/EsquemaNFe.h"
#include "support/GTestQt.h"
#include "webservices/CrvNFeConsulta.h"
#include "webservices/CrvNFeEventos.h"
#include "webservices/CrvWebServicesNFe.h"

using namespace caravo::test;

namespace {

QString Esquema(const QString& nome) { return EsquemaOficial(nome); }

// Searches the subfolders as well, so a test need not know how the component arranges them. Gives
// the first match, or an empty path when there is none.
QString Caminho(const QString& pasta, const QString& nome)
{
    QDirIterator it(pasta, {nome}, QDir::Files, QDirIterator::Subdirectories);
    return it.hasNext() ? it.next() : QString();
}

// A fixed moment, because the keys are built from it and must come out the same on each call.
TDateTime Quando() { return ParaTDateTime(QDateTime(QDate(2024, 3, 6), QTime(9, 0))); }

// Everything but state, model and number is fixed, so the same arguments give the same key. Tests
// rely on this when they build a key a second time to look for it in a message.
QString Chave(int uf, int modelo, int numero)
{
    return GerarChaveAcesso(uf, Quando(), QStringLiteral("11222333000181"), 1, numero, 1, 12345678, modelo);
}

class RotasEventoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PrepararComponenteNaSefaz(nfe, sefaz);
        pasta = PrepararPastasDeArquivos(nfe);
        // Gives the fake a standing answer to events, so a test that queues no event reply still
        // gets a result, such as the 135 expected in the first test.
        sefaz.RegistrarEventos();
    }

    // Empties the batch first, so the event returned is the one and only in it. The caller fills
    // the detail through the reference, which should not be used after a further call, as that
    // clears the batch again.
    TInfEvento& NovoEvento(TpcnTpEvento tipo, const QString& chave)
    {
        nfe.EventoNFe().Evento.Clear();
        TInfEvento& e = nfe.EventoNFe().Evento.New().InfEvento;
        e.tpEvento = tipo;
        e.chNFe = chave;
        e.CNPJ = QStringLiteral("11222333000181");
        // The state code is the first two digits of the key, so a key starting with 35 gives 35
        // whatever state the company is configured in.
        e.SetcOrgao(chave.left(2).toInt());
        e.dhEvento = Quando();
        return e;
    }

    // Declared before the component so that it is destroyed after it: members go in reverse order,
    // and the component is wired to this fake.
    FakeSefaz sefaz;
    TCrvNFe nfe;
    QString pasta;
};

} // namespace

// The NFC-e replaced by another one: sent to the issuing state, signed, and kept as procEventoNFe.
TEST_F(RotasEventoTest, CancelamentoPorSubstituicao)
{
    nfe.Configuracoes().Geral().SetModeloDF(moNFCe);
    // Without this no procEventoNFe would be there to read back further down.
    nfe.Configuracoes().Arquivos().SalvarEvento = true;
    const QString chave = Chave(35, 65, 501);
    TInfEvento& e = NovoEvento(teCancSubst, chave);
    e.detEvento.cOrgaoAutor = 35;
    e.detEvento.verAplic = QStringLiteral("Caravo 1.0");
    e.detEvento.nProt = QStringLiteral("135240000012345");
    e.detEvento.xJust = QStringLiteral("Emitida em contingencia e substituida");
    // The replacing document, number 502, while the event itself is about 501.
    e.detEvento.chNFeRef = Chave(35, 65, 502);

    EXPECT_TRUE(nfe.EnviarEvento(21));
    const RequisicaoSefaz r = sefaz.Recebidas(QStringLiteral("NFeRecepcaoEvento4")).last();
    // The key's state, 35, leads to the SP section.
    EXPECT_EQ(r.secao, "SP");
    EXPECT_TRUE(r.mensagem.contains("<tpEvento>110112</tpEvento>"));
    EXPECT_TRUE(r.mensagem.contains("<chNFeRef>" + Chave(35, 65, 502).toUtf8() + "</chNFeRef>"));
    EXPECT_EQ(ErrosDeEsquema(r.mensagem, Esquema(QStringLiteral("envEvento_v1.00.xsd"))), "");
    // Checked on the message as sent and again on the saved file below, since wrapping the event
    // in procEventoNFe must not break its signature.
    EXPECT_TRUE(AssinaturaConfere(r.mensagem, QStringLiteral("infEvento")));

    // The result of the reply is written back to the item of the batch that was sent.
    const TInfEventoCollectionItem& item = nfe.EventoNFe().Evento[0];
    EXPECT_EQ(item.RetInfEvento.cStat, 135);
    // The name is the event type, the 44-digit key and the sequence in two digits, here 110112,
    // the key and 01.
    const QString nome = QStringLiteral("110112") + chave + QStringLiteral("01-procEventoNFe.xml");
    const QByteArray proc = LerArquivoTeste(Caminho(pasta + QStringLiteral("/eventos"), nome));
    // Stops the test here, listing what was saved, because the checks below make no sense on an
    // empty file.
    ASSERT_FALSE(proc.isEmpty()) << ArquivosEm(pasta).join(' ').toStdString();
    EXPECT_EQ(ErrosDeEsquema(proc, Esquema(QStringLiteral("procEventoNFe_v1.00.xsd"))), "");
    EXPECT_TRUE(AssinaturaConfere(proc, QStringLiteral("infEvento")));

    // Queried later, the substitution is what makes the document cancelled.
    sefaz.Programar(QStringLiteral("NFeConsultaProtocolo4"),
                    Ok(FakeSefaz::RetConsSitNFe(chave, 101, FakeSefaz::ProtNFe(chave, 100, QString()),
                                                FakeSefaz::ProcEventoNFe(chave, QStringLiteral("110112"), 1,
                                                                         QStringLiteral("135240000088888")))));
    EXPECT_TRUE(nfe.Consultar(chave));
    // The reply holds two protocols, that of the authorisation and that of the event. For a
    // cancelled document the event's is the one reported.
    EXPECT_EQ(nfe.WebServices().Consulta().Protocolo(), "135240000088888");
}

// Where each kind of event goes: the address the service resolved (the detail schemas of most of
// them are not in the official package, so some stop at validation after routing).
TEST_F(RotasEventoTest, CadaEventoVaiAoSeuAutorizador)
{
    struct Caso {
        TpcnTpEvento tipo;
        TpcnModeloDF modelo;
        const char* uf;  // the company's state
        TpcnTipoEmissao emissao;
        const char* secao;
        TLayOut layout;
    };
    // The keys are all built for state 35 while the company's state varies, which tells the two
    // apart: a cancellation by an MG company still goes to SP. Contingency moves the same
    // correction letter from SP to SVC-AN. For EPEC the model matters as well: model 65 in SP has
    // its own layout, while in MG it goes to AN, as model 55 does in SP.
    const Caso casos[] = {
        {teCCe, moNFe, "SP", teNormal, "SP", LayNFeEvento},
        {teCancelamento, moNFe, "MG", teNormal, "SP", LayNFeEvento},  // the key's state, not the company's
        {teCCe, moNFe, "SP", teSVCAN, "SVC-AN", LayNFeEvento},
        {teManifDestCiencia, moNFe, "SP", teNormal, "AN", LayNFeEventoAN},
        {teManifDestOperNaoRealizada, moNFe, "SP", teNormal, "AN", LayNFeEventoAN},
        {teEPECNFe, moNFCe, "SP", teNormal, "SP", LayNFCeEPEC},
        {teEPECNFe, moNFCe, "MG", teNormal, "AN", LayNFeEventoAN},
        {teEPECNFe, moNFe, "SP", teNormal, "AN", LayNFeEventoAN},
        {teComprEntregaNFe, moNFe, "SP", teNormal, "AN", LayNFeEventoAN},
        {teInsucessoEntregaNFe, moNFe, "SP", teNormal, "SVRS", LayNFeEvento},
        {teConcFinanceira, moNFe, "SP", teNormal, "SVRS", LayNFeEvento},
        {teConcFinanceira, moNFCe, "SP", teNormal, "SP", LayNFeEvento},
    };
    // The same service object serves each case, so its address and layout must be read right after
    // the call they belong to.
    TNFeEnvEvento& envio = nfe.WebServices().EnvEvento();
    for (const Caso& c : casos) {
        SCOPED_TRACE(QStringLiteral("%1 %2 %3").arg(TpEventoToStr(c.tipo), QLatin1String(c.uf), QLatin1String(c.secao)).toStdString());
        nfe.Configuracoes().Geral().SetModeloDF(c.modelo);
        nfe.Configuracoes().Geral().FormaEmissao = c.emissao;
        nfe.Configuracoes().WebServices().SetUF(QLatin1String(c.uf));
        // The model in the key has to agree with the configured one, 55 or 65.
        TInfEvento& e = NovoEvento(c.tipo, Chave(35, c.modelo == moNFe ? 55 : 65, 510));
        // Details for several event types are filled at once, so one body can serve the whole
        // table.
        e.detEvento.nProt = QStringLiteral("135240000012345");
        e.detEvento.xJust = QStringLiteral("Justificativa de teste do evento");
        e.detEvento.xCorrecao = QStringLiteral("Endereco de entrega corrigido para a loja");
        try {
            nfe.EnviarEvento(30);
        } catch (const ECrvException&) {
            // validation of a detail the package has no schema for
        }
        // The fake's addresses end in the section they were resolved from, for example ?uf=SVC-AN.
        // The address is already set when validation throws, which is why the exception above can
        // be ignored.
        EXPECT_TRUE(envio.URL.endsWith(QStringLiteral("?uf=") + QLatin1String(c.secao))) << envio.URL.toStdString();
        EXPECT_EQ(envio.Layout(), c.layout);
    }
}

// An event is checked against its batch schema and its detail's schema before anything is sent.
TEST_F(RotasEventoTest, EventoValidadoAntesDoEnvio)
{
    nfe.Configuracoes().WebServices().SetUF(QStringLiteral("SP"));
    const QString chave = Chave(35, 55, 511);
    struct Caso {
        const char* nome;
        std::function<void()> preparar;
        const char* inicio;
    };
    // Each case breaks one thing, and the start of the message tells which check refused it: the
    // detail's or the batch's.
    const Caso casos[] = {
        {"detalhe", [&] { NovoEvento(teCancelamento, chave).detEvento.xJust = QStringLiteral("curta"); }, // under 15 characters
         "Falha na validação dos dados do Evento: "},
        {"lote", [&] {
             TInfEvento& e = NovoEvento(teCancelamento, chave);
             // Long enough to pass, so that the CNPJ is what the batch schema refuses.
             e.detEvento.xJust = QStringLiteral("Justificativa de teste do evento");
             e.CNPJ = QStringLiteral("123");
         },
         "Falha na validação da Mensagem do Evento: "},
        // a type without a schema kind writes no detail: the batch schema refuses it first
        {"sem esquema", [&] { NovoEvento(teRegistroPassagem, chave); }, "Falha na validação da Mensagem do Evento: "},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        c.preparar();
        // Set after preparar, because NovoEvento clears the batch and would discard a value set
        // earlier.
        nfe.EventoNFe().Evento[0].InfEvento.detEvento.nProt = QStringLiteral("135240000012345");
        try {
            nfe.EnviarEvento(31);
            // Reaching this line means that an invalid event was accepted, and the catch below
            // would otherwise never notice.
            ADD_FAILURE() << "enviado";
        } catch (const ECrvException& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QString::fromUtf8(c.inicio))) << e.what();
        }
    }
    // Looked at after the loop, so it covers all three cases: a refused event must not leave a
    // request behind.
    EXPECT_TRUE(sefaz.Recebidas(QStringLiteral("NFeRecepcaoEvento4")).isEmpty());
}

// Names made from reply data are digits of the expected length; anything else writes nothing.
TEST_F(RotasEventoTest, NomesDeArquivoVindosDaRespostaSoDigitos)
{
    TArquivosConfNFe& a = nfe.Configuracoes().Arquivos();
    a.SalvarEvento = true;
    const QString chave = Chave(35, 55, 520);
    // A lambda called on the spot, so the text can be put together around the key while the result
    // stays const.
    const QByteArray resNFe = [](const QString& ch) {
        return "<resNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.01\"><chNFe>" + ch.toUtf8() +
               "</chNFe><CNPJ>11222333000181</CNPJ><xNome>Fornecedor Exemplo</xNome><IE>110042490114</IE>"
               "<dhEmi>2024-03-05T14:07:09-03:00</dhEmi><tpNF>1</tpNF><vNF>10.00</vNF><digVal>abc=</digVal>"
               "<dhRecbto>2024-03-05T14:08:10-03:00</dhRecbto><nProt>135240000012345</nProt>"
               "<cSitNFe>1</cSitNFe></resNFe>";
    }(chave);
    // The prefix has 6 characters and 38 are kept from the key, so the bad value has the same 44
    // characters as a real one. A check of the length alone would let it through as a path.
    const QByteArray ruim = QByteArray(resNFe).replace(chave.toUtf8(), "../../" + chave.left(38).toUtf8());
    sefaz.Programar(QStringLiteral("NFeDistribuicaoDFe"),
                    Ok(FakeSefaz::RetDistDFeInt(138, QStringLiteral("Documento localizado"),
                                                {FakeSefaz::DocZip("000000000000001", "resNFe_v1.01.xsd", resNFe),
                                                 FakeSefaz::DocZip("000000000000002", "resNFe_v1.01.xsd", ruim)})));
    // the badly named one is skipped with its NSU, the good one is saved
    nfe.DistribuicaoDFePorUltNSU(35, QStringLiteral("11222333000181"), QStringLiteral("0"));
    const TRetDistDFeInt& ret = nfe.WebServices().DistribuicaoDFe().retDistDFeInt();
    // Both documents stay in the list, the refused one with its reason in Erro, so a caller can
    // see what was skipped.
    ASSERT_EQ(ret.docZip.Count(), 2);
    EXPECT_TRUE(ret.docZip[1].Erro.startsWith(QStringLiteral("Documento de NSU 000000000000002: Identificador inválido")))
        << ret.docZip[1].Erro.toStdString();
    // Saving the good document shows that one bad entry does not stop the rest of the reply.
    const QStringList baixados = ArquivosEm(pasta + QStringLiteral("/download"));
    ASSERT_EQ(baixados.size(), 1) << baixados.join(' ').toStdString();
    EXPECT_TRUE(baixados[0].endsWith(chave + QStringLiteral("-resNFe.xml"))) << baixados[0].toStdString();

    // An event of a protocol query whose Id is not the 52 digits.
    QByteArray evento = FakeSefaz::ProcEventoNFe(chave, QStringLiteral("110111"), 1, QStringLiteral("135240000066666"));
    // Puts path steps inside the Id after the event type, where the key should begin.
    evento.replace("Id=\"ID110111", "Id=\"ID110111/../../");
    sefaz.Programar(QStringLiteral("NFeConsultaProtocolo4"),
                    Ok(FakeSefaz::RetConsSitNFe(chave, 101, FakeSefaz::ProtNFe(chave, 100, QString()), evento)));
    EXPECT_THROW(nfe.Consultar(chave, true), ECrvException);
    // The refusal has to come before any file is written. The count of one saved file below also
    // depends on this folder being empty here.
    EXPECT_TRUE(ArquivosEm(pasta + QStringLiteral("/eventos")).isEmpty());

    // Without an Id the event is saved under the time stamp.
    evento = FakeSefaz::ProcEventoNFe(chave, QStringLiteral("110111"), 1, QStringLiteral("135240000066666"));
    // Removes the whole attribute. Its digits are 6 for the type, 44 for the key and 2 for the
    // sequence, the 52 expected above.
    evento.replace(" Id=\"ID110111" + chave.toUtf8() + "01\"", "");
    sefaz.Programar(QStringLiteral("NFeConsultaProtocolo4"),
                    Ok(FakeSefaz::RetConsSitNFe(chave, 101, FakeSefaz::ProtNFe(chave, 100, QString()), evento)));
    EXPECT_TRUE(nfe.Consultar(chave, true));
    const QStringList salvos = ArquivosEm(pasta + QStringLiteral("/eventos"));
    ASSERT_EQ(salvos.size(), 1);
    // The stamp is 20 followed by twelve digits, 14 in all, with nothing from the reply in the
    // name.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^20\\d{12}-procEventoNFe\\.xml$")).match(salvos[0]).hasMatch())
        << salvos[0].toStdString();
}

// Two events in one batch: each procEventoNFe holds its own signed event and its own result.
TEST_F(RotasEventoTest, CadaEventoDoLoteComSuaAssinaturaESeuResultado)
{
    nfe.Configuracoes().Arquivos().SalvarEvento = true;
    const QString chave = Chave(35, 55, 530);
    nfe.CartaCorrecao().CCe().Evento.Clear();
    // Both events concern the same key and differ in sequence and text, so a mix-up between them
    // shows in the checks below.
    for (int seq : {1, 2}) {
        TInfEvento& e = nfe.CartaCorrecao().CCe().Evento.New().InfEvento;
        e.chNFe = chave;
        e.CNPJ = QStringLiteral("11222333000181");
        e.SetcOrgao(35);
        e.dhEvento = Quando();
        e.nSeqEvento = seq;
        e.detEvento.xCorrecao = QStringLiteral("Correcao numero %1 do endereco de entrega").arg(seq);
    }
    EXPECT_TRUE(nfe.EnviarCartaCorrecao(40));
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        // The events were filled in through CartaCorrecao, but after the send they are read from
        // EventoNFe, in the same order.
        const TInfEventoCollectionItem& item = nfe.EventoNFe().Evento[i];
        const QByteArray seq = "<nSeqEvento>" + QByteArray::number(i + 1) + "</nSeqEvento>";
        const QByteArray xml = item.RetInfEvento.XML;
        EXPECT_EQ(xml.count(seq), 2);  // in the event and in its result
        EXPECT_TRUE(xml.contains("Correcao numero " + QByteArray::number(i + 1)));
        // The number is padded to four digits, so the first event expects 135240000070001 and the
        // second 135240000070002. Distinct numbers prove that each item got its own result.
        EXPECT_EQ(item.RetInfEvento.nProt, QStringLiteral("13524000007%1").arg(i + 1, 4, 10, QLatin1Char('0')));
        EXPECT_TRUE(xml.contains("<nProt>" + item.RetInfEvento.nProt.toUtf8() + "</nProt>"));
        const QByteArray arquivo = LerArquivoTeste(item.RetInfEvento.NomeArquivo);
        EXPECT_TRUE(arquivo.contains(seq));
        EXPECT_EQ(ErrosDeEsquema(arquivo, Esquema(QStringLiteral("procEventoNFe_v1.00.xsd"))), "");
        EXPECT_TRUE(AssinaturaConfere(arquivo, QStringLiteral("infEvento")));
    }
    // With equal names the second event would overwrite the first one's file.
    EXPECT_NE(nfe.EventoNFe().Evento[0].RetInfEvento.NomeArquivo, nfe.EventoNFe().Evento[1].RetInfEvento.NomeArquivo);
}

// A reply that reads as XML but is not the service's answer (another root element, a SOAP fault
// inside the result, its own root without a status) never ends in a blank error: sending, voiding,
// events and cancellation name the root element and show the start of the reply.
TEST_F(RotasEventoTest, RespostaSemStatusDizORaizEUmTrecho)
{
    // Longer than the 200 characters allowed for the excerpt, so the message has to cut the reply.
    const QByteArray longo(300, 'x');
    struct Estrada {
        const char* servico;
        const char* raiz;
        std::function<void()> chamar;
    };
    // each road with its own documents loaded
    auto nota = [&] {
        // Starts from an empty list, as the same component is used for each road and reply in
        // turn.
        nfe.NotasFiscais().Clear();
        NotaFiscal& n = NotaDeReferencia(nfe, 571);
        nfe.NotasFiscais().Assinar();
        return n.NumID();
    };
    // A road is a call together with the service whose reply is spoiled and the root element that
    // service should answer with. The cancellation appears twice because it talks to two services,
    // and either reply can be the bad one.
    const Estrada estradas[] = {
        {"NFeAutorizacao4", "retEnviNFe",
         [&] {
             nota();
             nfe.WebServices().Envia(QStringLiteral("30"), true, false);
         }},
        {"NFeInutilizacao4", "retInutNFe",
         [&] {
             nfe.WebServices().Inutiliza(QStringLiteral("11222333000181"), QStringLiteral("Numeracao pulada por erro"), 2024,
                                         55, 1, 10, 10);
         }},
        {"NFeRecepcaoEvento4", "retEnvEvento",
         [&] {
             // Removes the documents that an earlier road loaded, so this one has the event alone.
             nfe.NotasFiscais().Clear();
             TInfEvento& e = NovoEvento(teCancSubst, Chave(35, 65, 501));
             e.detEvento.cOrgaoAutor = 35;
             e.detEvento.verAplic = QStringLiteral("Caravo 1.0");
             e.detEvento.nProt = QStringLiteral("135240000012345");
             e.detEvento.xJust = QStringLiteral("Emitida em contingencia e substituida");
             e.detEvento.chNFeRef = Chave(35, 65, 502);
             nfe.EnviarEvento(21);
         }},
        // the cancellation's protocol query, then its event
        {"NFeConsultaProtocolo4", "retConsSitNFe",
         [&] {
             nota();
             nfe.Cancelamento(QStringLiteral("Cancelamento por erro de digitacao"), 1);
         }},
        {"NFeRecepcaoEvento4", "retEnvEvento",
         [&] {
             const QString chave = nota();
             // The query must succeed here, or the cancellation would never reach the event. The
             // bad event reply was already queued by the loop below.
             sefaz.Programar(QStringLiteral("NFeConsultaProtocolo4"),
                             Ok(FakeSefaz::RetConsSitNFe(chave, 100, FakeSefaz::ProtNFe(chave, 100, QString()))));
             nfe.Cancelamento(QStringLiteral("Cancelamento por erro de digitacao"), 1);
         }},
    };
    struct Resposta {
        const char* nome;
        QByteArray resultado;  // inside the result element; %R is the road's own root
        QString raiz;          // as the message names it
        const char* falta;
    };
    // An empty raiz means that the message should name the road's own root, since in those replies
    // the root's name is right and something else is wrong.
    const Resposta respostas[] = {
        {"another root", "<retOutro xmlns=\"http://www.portalfiscal.inf.br/nfe\"><cStat>225</cStat><xMotivo>" + longo +
                             "</xMotivo></retOutro>",
         QStringLiteral("retOutro"), "inesperado"},
        {"SOAP fault", "<soap:Fault xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"><soap:Reason><soap:Text>Erro "
                       "interno</soap:Text></soap:Reason></soap:Fault>",
         QStringLiteral("soap:Fault"), "inesperado"},
        {"no status", "<%R xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb></%R>", QString(),
         "sem status"},
        // SEFAZ's names in another namespace are not SEFAZ's reply, whatever status they carry
        {"another namespace",
         "<%R xmlns=\"http://outra.autoridade.example/nfe\" versao=\"4.00\"><cStat>128</cStat><retEvento><infEvento>"
         "<cStat>135</cStat></infEvento></retEvento><protNFe><infProt><cStat>100</cStat></infProt></protNFe></%R>",
         QString(), "de outro namespace (\"http://outra.autoridade.example/nfe\")"},
    };
    for (const Estrada& e : estradas) {
        for (const Resposta& r : respostas) {
            SCOPED_TRACE(std::string(e.servico) + " / " + r.nome);
            // Works on a copy, because the placeholder in the table is needed again for the next
            // road. Five roads with four replies give 20 combinations.
            QByteArray resultado = r.resultado;
            resultado.replace("%R", e.raiz);
            sefaz.Programar(QString::fromLatin1(e.servico), Ok(resultado));
            const QString msg = MensagemDeErro(e.chamar);
            const QString raiz = r.raiz.isEmpty() ? QString::fromLatin1(e.raiz) : r.raiz;
            EXPECT_TRUE(msg.startsWith(QStringLiteral("Erro ao obter resposta do webservice: elemento \"%1\" %2.\r\n")
                                           .arg(raiz, QString::fromLatin1(r.falta))))
                << msg.toStdString();
            // Everything after the first line break, that is, the excerpt without the sentence
            // that names the element.
            const QString trecho = msg.section(QStringLiteral("\r\n"), 1);
            EXPECT_FALSE(trecho.isEmpty());
            EXPECT_LE(trecho.size(), 200);
            EXPECT_TRUE(trecho.contains(raiz)) << trecho.toStdString();
        }
    }
}

// A reason text beyond what a reply reader keeps (11 MB) is refused alike by every reader (the
// protocol query, the receipt of a batch, the synchronous answer to a send, an event's reply),
// before the reply is searched or parsed: the message quotes only the start and nothing of the
// reply is kept.
TEST_F(RotasEventoTest, MotivoEnormeRecusadoPorTodosOsLeitores)
{
    // 11 times 1024 times 1024 bytes, placed in the reason text of an otherwise ordinary reply.
    const QByteArray motivo(11 * 1024 * 1024, 'x');
    const QString chave = Chave(35, 55, 571);
    auto nota = [&] {
        nfe.NotasFiscais().Clear();
        NotaDeReferencia(nfe, 571);
        nfe.NotasFiscais().Assinar();
    };
    // Replaces the wait before the receipt is queried, so the test does not sleep.
    nfe.WebServices().Retorno().Esperar = [](int) {};
    struct Caso {
        const char* nome;
        std::function<void()> chamar;
        // Joins the texts the reader could have kept, so that a single size check covers them all.
        std::function<QString()> guardado;
        // The lambdas spell out this return type. With a deduced one they would return a copy, and
        // the reference handed on would dangle.
        std::function<const TDFeWebService&()> servico;
    };
    const Caso casos[] = {
        {"consulta",
         [&] {
             // The replacement works by finding the fake's exact wording. If that wording changes,
             // nothing is replaced and the reply stays small, so the two must be kept in step; the
             // same goes for the other cases.
             sefaz.Programar(QStringLiteral("NFeConsultaProtocolo4"),
                             Ok(FakeSefaz::RetConsSitNFe(chave, 217, QByteArray()).replace("Rejeicao: NF-e inexistente", motivo)));
             nfe.Consultar(chave);
         },
         [&] { return nfe.WebServices().Consulta().XMotivo(); },
         [&]() -> const TDFeWebService& { return nfe.WebServices().Consulta(); }},
        {"recibo",
         [&] {
             nota();
             // Two replies are needed: the send has to yield a receipt first, so that the
             // oversized text arrives in the answer to the receipt query.
             sefaz.Programar(QStringLiteral("NFeAutorizacao4"), Ok(FakeSefaz::RetEnviNFeAssincrono(QStringLiteral("351000000000001"))));
             sefaz.Programar(QStringLiteral("NFeRetAutorizacao4"),
                             Ok(FakeSefaz::RetConsReciNFe(QStringLiteral("351000000000001"), 225)
                                    .replace("Rejeicao: Recibo nao encontrado", motivo)));
             nfe.WebServices().Envia(QStringLiteral("31"), false, false);
         },
         [&] { return nfe.WebServices().Retorno().xMotivo() + nfe.WebServices().Retorno().NFeRetorno().xMotivo; },
         [&]() -> const TDFeWebService& { return nfe.WebServices().Retorno(); }},
        {"envio sincrono",
         [&] {
             nota();
             // The protocol is made for the key of the document just loaded, so the reason text is
             // the one thing unusual about the reply.
             const QString k = nfe.NotasFiscais().Items(0).NumID();
             sefaz.Programar(QStringLiteral("NFeAutorizacao4"),
                             Ok(FakeSefaz::RetEnviNFeSincrono(FakeSefaz::ProtNFe(k, 100, QString()))
                                    .replace("Autorizado o uso da NF-e", motivo)));
             nfe.WebServices().Envia(QStringLiteral("32"), true, false);
         },
         [&] {
             const TRetConsSitNFe& s = nfe.WebServices().Enviar().RetornoSincrono();
             return nfe.WebServices().Enviar().xMotivo() + s.xMotivo + s.protNFe.xMotivo;
         },
         [&]() -> const TDFeWebService& { return nfe.WebServices().Enviar(); }},
        {"evento",
         [&] {
             TInfEvento& e = NovoEvento(teCancelamento, chave);
             e.detEvento.nProt = QStringLiteral("135240000012345");
             e.detEvento.xJust = QStringLiteral("Cancelamento por erro de digitacao");
             sefaz.Programar(QStringLiteral("NFeRecepcaoEvento4"),
                             Ok(FakeSefaz::RetEnvEvento(128, {FakeSefaz::RetEvento(chave, QStringLiteral("110111"), 1, 135)})
                                    .replace("Evento registrado e vinculado a NF-e", motivo)));
             nfe.EnviarEvento(33);
         },
         [&] {
             TRetEventoNFe& r = nfe.WebServices().EnvEvento().EventoRetorno();
             // The list of results may be empty after a refusal, so it is counted before its first
             // item is read.
             return nfe.EventoNFe().Evento[0].RetInfEvento.xMotivo + r.xMotivo +
                    (r.retEvento.Count() ? r.retEvento[0].RetInfEvento.xMotivo : QString()) + r.XmlRetorno;
         },
         [&]() -> const TDFeWebService& { return nfe.WebServices().EnvEvento(); }},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // The call comes first: guardado and servico read what it left in the services.
        const QString msg = MensagemDeErro(c.chamar);
        // The failure output is cut as well, so a message that quoted the whole reply would not
        // flood the log with megabytes.
        EXPECT_TRUE(msg.startsWith(QStringLiteral("Erro ao obter resposta do webservice"))) << msg.left(200).toStdString();
        EXPECT_LT(msg.size(), 1000);
        EXPECT_LT(c.guardado().size(), 1000);
        // The raw reply must be gone too, not just the parsed fields: together both copies stay
        // under 1000 characters.
        EXPECT_LT(c.servico().RetornoWS.size() + c.servico().RetWS.size(), 1000);
    }
}
