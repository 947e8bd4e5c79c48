// Event requests and the distribution service's requests.
#include <gtest/gtest.h>

#include <QDate>
#include <QRegularExpression>

#include "CrvDFeUtil.h"
#include "CrvException.h"
#include "CrvTimeZone.h"
#include "messages/pcnDistDFeInt.h"
#include "messages/pcnEventoNFe.h"
#include "messages/pcnRetEnvEventoNFe.h"
#include "support/EsquemaNFe.h"
#include "support/TestEnv.h"

namespace {

const QString kNS = QStringLiteral("http://www.portalfiscal.inf.br/nfe");
const QString kXmlns = QStringLiteral("xmlns=\"http://www.portalfiscal.inf.br/nfe\"");

QString Esquema(const char* nome)
{
    return caravo::test::PastaFontes() + QStringLiteral("/data/schemas/NFe/") + QString::fromLatin1(nome);
}

// Everything but the three parameters is fixed, so equal arguments give the same key. The tests
// rely on this when they call Chave() again to build an expected id.
QString Chave(int serie = 1, const QString& cnpj = QStringLiteral("11222333000181"), int modelo = 55)
{
    return GerarChaveAcesso(35, ParaTDateTime(QDate(2025, 3, 10)), cnpj, serie, 1234, 1, 12345678, modelo);
}

// Changes the time zone setting shared by the whole process for the length of a scope. The
// destructor puts the old one back even when a test returns early, so no zone reaches the next
// test.
class ZonaConfigurada
{
public:
    // The old setting is copied in the initializer list, before the body overwrites it.
    explicit ZonaConfigurada(TTimeZoneModoDeteccao modo, const QString& texto = {}) : m_antiga(TimeZoneProcesso())
    {
        TimeZoneProcesso().ModoDeteccao = modo;
        TimeZoneProcesso().TimeZoneStr = texto;
    }
    ~ZonaConfigurada() { TimeZoneProcesso() = m_antiga; }

private:
    TTimeZoneConf m_antiga;
};

// The returned reference points into the batch's own collection, so it may be used only while that
// batch exists.
TInfEventoCollectionItem& NovoEvento(TEventoNFe& e, TpcnTpEvento tipo, const QString& chave, int seq = 1)
{
    TInfEventoCollectionItem& item = e.Evento.New();
    item.InfEvento.tpAmb = taHomologacao;
    item.InfEvento.CNPJ = QStringLiteral("11222333000181");
    item.InfEvento.chNFe = chave;
    // The wall-clock time is kept and the offset is added at writing: 10:00 given here comes out
    // as 10:00:00-03:00 in the schema test, not as 07:00.
    item.InfEvento.dhEvento = ParaTDateTime(QDateTime(QDate(2025, 3, 10), QTime(10, 0), Qt::UTC));
    item.InfEvento.tpEvento = tipo;
    item.InfEvento.nSeqEvento = seq;
    return item;
}

} // namespace

TEST(DistDFeInt, Requests)
{
    auto pedido = [](const char* nsu, const char* ult, const QString& chave) {
        TDistDFeInt d(QStringLiteral("1.01"), kXmlns, QStringLiteral("nfeDadosMsg"), QStringLiteral("consChNFe"),
                      QStringLiteral("chNFe"), true);
        d.tpAmb = taProducao;
        d.cUFAutor = 35;
        d.CNPJCPF = QStringLiteral("11222333000181");
        d.NSU = QString::fromLatin1(nsu);
        d.ultNSU = QString::fromLatin1(ult);
        d.Chave = chave;
        d.GerarXML();
        return d.Gerador.ArquivoFormatoXML;
    };
    // With neither an NSU nor a key, the request asks for what follows the last NSU, padded to
    // fifteen digits: 123 becomes 000000000000123.
    const QByteArray porUltimo = pedido("", "123", {});
    // Both an NSU and a key are given; the NSU wins and the key must not appear in the request.
    const QByteArray porNSU = pedido("5", "", Chave());
    const QByteArray porChave = pedido("", "", Chave());
    EXPECT_TRUE(porUltimo.contains("<distNSU><ultNSU>000000000000123</ultNSU></distNSU>"));
    EXPECT_TRUE(porNSU.contains("<consNSU><NSU>000000000000005</NSU></consNSU>"));
    EXPECT_FALSE(porNSU.contains("chNFe"));
    // Text that is not a number counts as 0 and is padded like the rest.
    EXPECT_TRUE(pedido("", "abc", {}).contains("<ultNSU>000000000000000</ultNSU>"));
    for (QByteArray x : {porUltimo, porNSU, porChave}) {
        EXPECT_TRUE(x.startsWith("<nfeDadosMsg><distDFeInt "));
        // The schema describes distDFeInt alone, so the wrapper is cut off: 13 characters for the
        // opening nfeDadosMsg tag and 14 for the closing one.
        x = x.mid(13, x.size() - 13 - 14);
        EXPECT_EQ(caravo::test::ErrosDeEsquema(x, Esquema("distDFeInt_v1.01.xsd")), QString()) << x.constData();
    }
}

TEST(EventoNFe, BatchesAreValidAgainstTheirSchemas)
{
    // A fixed offset makes the expected times independent of the machine, the state and the date.
    ZonaConfigurada zona(tzManual, QStringLiteral("-03:00"));
    // Builds a batch of one event and lets the caller fill in the details before the XML is
    // generated. The unique_ptr hands the finished batch over without copying or moving it.
    auto lote = [](TpcnTpEvento tipo, const std::function<void(TDetEvento&)>& detalhe) {
        auto e = std::make_unique<TEventoNFe>();
        e->idLote = 1;
        TInfEventoCollectionItem& item = NovoEvento(*e, tipo, Chave());
        detalhe(item.InfEvento.detEvento);
        // The reference has to be # followed by the event's id: ID, the six-digit type, the key
        // and the sequence in two digits, here 01 for the default of 1.
        item.signature.URI = QStringLiteral("#ID") + item.InfEvento.TipoEvento() + Chave() + QStringLiteral("01");
        // Schema validation looks at the form of the signature elements and does not verify them,
        // so the batches need no certificate.
        item.signature.DigestValue = QStringLiteral("ZGlnZXN0ZGlnZXN0ZGlnZXN0ZGk=");
        item.signature.SignatureValue = QStringLiteral("c2lnbmF0dXJh");
        item.signature.X509Certificate = QStringLiteral("Y2VydA==");
        e->GerarXml();
        return e;
    };
    auto canc = lote(teCancelamento, [](TDetEvento& d) {
        d.nProt = QStringLiteral("135250000012345");
        d.xJust = QStringLiteral("Cancelamento por erro de digitacao");
    });
    auto cce = lote(teCCe, [](TDetEvento& d) {
        d.xCorrecao = QStringLiteral("Corrige o endereco de entrega");
        // Setting an empty text selects the standard condition of use. Without this call the
        // element would stay empty and raise an alert, as the Rules test shows.
        d.SetxCondUso(QString());
    });
    EXPECT_TRUE(canc->ListaDeAlertas.isEmpty()) << canc->ListaDeAlertas.join('\n').toStdString();
    EXPECT_TRUE(cce->ListaDeAlertas.isEmpty()) << cce->ListaDeAlertas.join('\n').toStdString();
    EXPECT_FALSE(canc->XmlEnvio.contains(QLatin1Char('\n')));
    const QByteArray xc = canc->XmlEnvio.toUtf8(), xe = cce->XmlEnvio.toUtf8();
    // the package's own cancellation schema does not load (its TCOrgaoIBGE is missing): the
    // general event schema checks the cancellation, the correction letter's own schema the CC-e
    EXPECT_EQ(caravo::test::ErrosDeEsquema(xc, Esquema("envEvento_v1.00.xsd")), QString()) << xc.constData();
    EXPECT_EQ(caravo::test::ErrosDeEsquema(xe, Esquema("envCCe_v1.00.xsd")), QString()) << xe.constData();
    EXPECT_TRUE(xc.contains("<dhEvento>2025-03-10T10:00:00-03:00</dhEvento><tpEvento>110111</tpEvento>"));

    // the other event types are written with their own details
    auto epec55 = lote(teEPECNFe, [](TDetEvento& d) {
        d.cOrgaoAutor = 35;
        d.verAplic = QStringLiteral("Caravo 1");
        d.dhEmi = ParaTDateTime(QDate(2025, 3, 10));
        d.IE = QStringLiteral("111222333444");
        d.dest.UF = QStringLiteral("SP");
        d.dest.CNPJCPF = QStringLiteral("52998224725");
        d.vNF = Currency(10);
    });
    // The document has eleven digits and is therefore written as CPF; the fourteen digits of the
    // interested party below become CNPJ. For model 55 the total goes inside dest.
    EXPECT_TRUE(epec55->XmlEnvio.contains(QStringLiteral("<dest><UF>SP</UF><CPF>52998224725</CPF><vNF>10.00</vNF>")));
    TEventoNFe epec65;
    // The model comes from the key. For 65, with no recipient filled in, dest is left out and the
    // totals stand directly in detEvento.
    NovoEvento(epec65, teEPECNFe, Chave(1, QStringLiteral("11222333000181"), 65)).InfEvento.detEvento.vNF = Currency(5);
    epec65.GerarXml();
    EXPECT_FALSE(epec65.XmlEnvio.contains(QStringLiteral("<dest>")));
    EXPECT_TRUE(epec65.XmlEnvio.contains(QStringLiteral("<vNF>5.00</vNF><vICMS>0.00</vICMS></detEvento>")));

    auto ator = lote(teAtorInteressadoNFe, [](TDetEvento& d) {
        d.cOrgaoAutor = 35;
        d.verAplic = QStringLiteral("1");
        d.autXML.New().CNPJCPF = QStringLiteral("77888999000155");
        d.tpAutorizacao = taPermite;
    });
    EXPECT_TRUE(ator->XmlEnvio.contains(QStringLiteral("<autXML><CNPJ>77888999000155</CNPJ></autXML><tpAutorizacao>1</tpAutorizacao><xCondUso>O emitente ou destinatário")));
    auto insucesso = lote(teInsucessoEntregaNFe, [](TDetEvento& d) {
        d.cOrgaoAutor = 35;
        d.verAplic = QStringLiteral("1");
        d.dhTentativaEntrega = ParaTDateTime(QDate(2025, 3, 10));
        d.UF = QStringLiteral("AM");
        d.nTentativa = 2;
        d.tpMotivo = tmRecusa;
        d.hashTentativaEntrega = QStringLiteral("aGFzaGhhc2hoYXNoaGFzaA=");
    });
    // The state is AM, but the manual zone prevails and the offset stays -03:00. The attempt
    // number is padded to three digits, so 2 becomes 002.
    EXPECT_TRUE(insucesso->XmlEnvio.contains(QStringLiteral("<dhTentativaEntrega>2025-03-10T00:00:00-03:00</dhTentativaEntrega><nTentativa>002</nTentativa><tpMotivo>2</tpMotivo>")));
    auto conciliacao = lote(teConcFinanceira, [](TDetEvento& d) {
        d.verAplic = QStringLiteral("1");
        TdetPagEventoCollectionItem& p = d.detPag.New();
        p.tPag = fpDinheiro;
        p.vPag = Currency(7);
        p.dPag = ParaTDateTime(QDate(2025, 3, 11));
    });
    EXPECT_TRUE(conciliacao->XmlEnvio.contains(QStringLiteral("<descEvento>ECONF</descEvento><verAplic>1</verAplic><detPag><tPag>01</tPag><vPag>7.00</vPag><dPag>2025-03-11</dPag></detPag>")));
}

TEST(EventoNFe, Rules)
{
    // In this mode the offset follows the state and the date, which the table of offsets further
    // down depends on.
    ZonaConfigurada zona(tzPCN);
    TEventoNFe e;
    const QString chave = Chave();
    NovoEvento(e, teCancelamento, chave, 1);
    NovoEvento(e, teCancelamento, chave, 10);
    e.GerarXml();
    EXPECT_EQ(e.Evento[0].InfEvento.id, QStringLiteral("ID110111") + chave + QStringLiteral("01"));
    // The length is 2 for ID, 6 for the type, 44 for the key and 2 for the sequence. Sequence 10
    // fills both places without padding.
    EXPECT_EQ(e.Evento[0].InfEvento.id.size(), 54);
    EXPECT_TRUE(e.Evento[1].InfEvento.id.endsWith(QStringLiteral("10")));

    TEventoNFe curta;
    // This key has 22 digits instead of 44, so the id comes out with 32 characters. Alerts do not
    // stop the generation, so a caller has to read ListaDeAlertas before using the XML.
    NovoEvento(curta, teCancelamento, QStringLiteral("3525031122233300018155"));
    curta.GerarXml();
    EXPECT_TRUE(curta.ListaDeAlertas.join('\n').contains(QStringLiteral("ID de Evento inválido")));
    EXPECT_TRUE(curta.ListaDeAlertas.join('\n').contains(QStringLiteral("Chave de NF-e inválida")));
    EXPECT_TRUE(curta.XmlEnvio.contains(QStringLiteral("<evento")));

    TEventoNFe muitos;
    // One event over the limit of 20: all 21 are still written and only an alert tells of the
    // excess.
    for (int i = 1; i <= 21; ++i)
        NovoEvento(muitos, teCCe, chave, i);
    muitos.GerarXml();
    EXPECT_EQ(muitos.XmlEnvio.count(QStringLiteral("<evento ")), 21);
    EXPECT_TRUE(muitos.ListaDeAlertas.join('\n').contains(QStringLiteral("Máximo 20")));
    // a CC-e whose condition of use was never set: an empty element and its alert
    EXPECT_TRUE(muitos.XmlEnvio.contains(QStringLiteral("<xCondUso></xCondUso>")));
    EXPECT_TRUE(muitos.ListaDeAlertas.join('\n').contains(QStringLiteral("xCondUso")));

    // series 920: a person's CPF, except for the recipient's manifestations
    const QString chaveCPF = Chave(920, QStringLiteral("00052998224725"));
    for (TpcnTpEvento tipo : {teCancelamento, teManifDestCiencia}) {
        TEventoNFe p;
        // With no author given, a cancellation takes the CPF from the key. A manifestation comes
        // from the recipient, so the issuer's number in the key must not be used for it.
        NovoEvento(p, tipo, chaveCPF).InfEvento.CNPJ.clear();
        p.GerarXml();
        EXPECT_EQ(p.XmlEnvio.contains(QStringLiteral("<CPF>52998224725</CPF>")), tipo == teCancelamento)
            << p.XmlEnvio.toStdString();
    }

    // accents: removed before an interested-party event, kept after it
    TEventoNFe acentos;
    NovoEvento(acentos, teCCe, chave).InfEvento.detEvento.xCorrecao = QStringLiteral("Correção do endereço antes");
    // The position in the batch matters: this event turns accent removal off for those after it,
    // so two letters of the same type come out differently.
    NovoEvento(acentos, teAtorInteressadoNFe, chave);
    NovoEvento(acentos, teCCe, chave, 2).InfEvento.detEvento.xCorrecao = QStringLiteral("Correção do endereço depois");
    acentos.GerarXml();
    EXPECT_TRUE(acentos.XmlEnvio.contains(QStringLiteral("Correcao do endereco antes")));
    EXPECT_TRUE(acentos.XmlEnvio.contains(QStringLiteral("Correção do endereço depois")));

    // offsets by state and season
    const struct {
        int cOrgao;
        QDate dia;
        const char* fuso;
    } fusos[] = {{13, QDate(2025, 6, 1), "-04:00"}, {35, QDate(2019, 1, 1), "-02:00"}, {35, QDate(2020, 1, 1), "-03:00"},
                 {91, QDate(2018, 12, 1), "-02:00"}, {35, QDate(2018, 11, 3), "-03:00"}, {43, QDate(2012, 2, 25), "-02:00"},
                 {43, QDate(2012, 2, 26), "-03:00"}, {35, QDate(2017, 2, 18), "-02:00"}, {35, QDate(2017, 2, 19), "-03:00"}};
    for (const auto& f : fusos) {
        TEventoNFe z;
        TInfEventoCollectionItem& item = NovoEvento(z, teCancelamento, chave);
        // Overrides the state taken from the key, which is 35 in all these events; without it the
        // rows for 13, 43 and 91 would test 35 again.
        item.InfEvento.SetcOrgao(f.cOrgao);
        item.InfEvento.dhEvento = ParaTDateTime(f.dia);
        z.GerarXml();
        EXPECT_TRUE(z.XmlEnvio.contains(QStringLiteral("T00:00:00") + QString::fromLatin1(f.fuso) + QStringLiteral("</dhEvento>")))
            << f.cOrgao << " " << f.dia.toString().toStdString();
    }

    TEventoNFe nomes;
    nomes.idLote = 1;
    EXPECT_EQ(nomes.ObterNomeArquivo(teCCe), QStringLiteral("1-cce.xml"));
    EXPECT_EQ(nomes.ObterNomeArquivo(teCancSubst), QStringLiteral("1-can-eve.xml"));
    EXPECT_EQ(nomes.ObterNomeArquivo(teManifDestCiencia), QStringLiteral("1-man-des.xml"));
    // This name is built from the first event's key, so an empty batch raises out_of_range. A type
    // that has no file name raises EventoException instead.
    EXPECT_THROW(nomes.ObterNomeArquivo(teEPECNFe), std::out_of_range);
    EXPECT_THROW(nomes.ObterNomeArquivo(teEncerramento), EventoException);
    NovoEvento(nomes, teEPECNFe, chave);
    // The suffix follows the type asked for, not that of the event in the batch, which supplies
    // only the key.
    EXPECT_EQ(nomes.ObterNomeArquivo(teAtorInteressadoNFe), chave + QStringLiteral("-ator-inter.xml"));

    TInfEvento ev;
    // Until one is set, the state code is read from the first two digits of the key, so even a
    // malformed key gives 35. An explicit value wins, and an empty key gives 0.
    ev.chNFe = QStringLiteral("35xyz");
    EXPECT_EQ(ev.cOrgao(), 35);
    ev.SetcOrgao(91);
    EXPECT_EQ(ev.cOrgao(), 91);
    TInfEvento vazio;
    EXPECT_EQ(vazio.cOrgao(), 0);
    ev.tpEvento = teCancelamento;
    EXPECT_EQ(ev.TipoEvento(), QStringLiteral("110111"));
    EXPECT_EQ(ev.DescEvento(), QStringLiteral("Cancelamento"));
    EXPECT_EQ(TInfEvento::DescricaoTipoEvento(teCCe), QStringLiteral("CARTA DE CORREÇÃO ELETRÔNICA"));
    EXPECT_EQ(TInfEvento::DescricaoTipoEvento(teCancConcFinanceira), QStringLiteral("Cancelamento Conciliação Financeira"));
    // A type without a description gets a fixed text and raises nothing.
    EXPECT_EQ(TInfEvento::DescricaoTipoEvento(teRegistroPassagemMDFe), QStringLiteral("Não Definido"));
    // Three cases to keep apart: never set gives empty, set to empty gives the standard text, and
    // other text is kept as it is.
    TDetEvento d;
    EXPECT_TRUE(d.xCondUso().isEmpty());
    d.SetxCondUso(QString());
    EXPECT_TRUE(d.xCondUso().startsWith(QStringLiteral("A Carta de Correcao e disciplinada")));
    d.SetxCondUso(QStringLiteral("outro"));
    EXPECT_EQ(d.xCondUso(), QStringLiteral("outro"));
}
