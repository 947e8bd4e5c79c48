// Readers of event results (alone and inside a protocol query) and of the distribution service's
// compressed documents.
#include <gtest/gtest.h>

#include <QDate>

#include <functional>

#include <zlib.h>

#include "CrvException.h"
#include "messages/pcnMensagensNFe.h"
#include "messages/pcnDistDFeInt.h"
#include "messages/pcnRetEnvEventoNFe.h"
#include "webservices/CrvNFeCSC.h"
#include "webservices/CrvNFeConsultaCadastro.h"

namespace {

// The same 44 digits are written out in the three fixtures below, so a change here has to be
// repeated there.
const char* kChave = "35250311222333000181550010000012341123456783";

// Compresses in one pass with zlib. wbits picks the wrapper: MAX_WBITS gives a zlib header, and
// adding 16 gives gzip, so one helper can build both forms the distribution reader has to unpack.
QByteArray Compactar(const QByteArray& dados, int wbits)
{
    z_stream z{};
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, wbits, 8, Z_DEFAULT_STRATEGY);
    // deflateBound needs the stream already set up, because the bound depends on its parameters. A
    // buffer of at least that size lets the single Z_FINISH call below write the whole stream.
    QByteArray saida(static_cast<qsizetype>(deflateBound(&z, static_cast<uLong>(dados.size())) + 64), '\0');
    // zlib declares its input pointer non-const but deflate just reads from it, so the cast
    // doesn't alter the caller's data.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(dados.constData()));
    z.avail_in = static_cast<uInt>(dados.size());
    z.next_out = reinterpret_cast<Bytef*>(saida.data());
    z.avail_out = static_cast<uInt>(saida.size());
    deflate(&z, Z_FINISH);
    // Cuts the buffer down to the bytes produced; the zero padding left over would otherwise be
    // base64-encoded along with the document.
    saida.resize(static_cast<qsizetype>(z.total_out));
    deflateEnd(&z);
    return saida;
}
// Ends in an 8-byte trailer, a CRC-32 followed by the unpacked length, which the
// corrupted-document test below relies on.
QByteArray Gzip(const QByteArray& d) { return Compactar(d, 16 + MAX_WBITS); }

// Builds one entry of a distribution reply: the compressed bytes travel as base64 text, while the
// NSU and the schema file name are attributes that stay readable even when the content can't be
// unpacked.
QByteArray DocZip(const char* nsu, const char* schema, const QByteArray& compactado)
{
    return QByteArray("<docZip NSU=\"") + nsu + "\" schema=\"" + schema + "\">" + compactado.toBase64() + "</docZip>";
}

// Protocol numbers differ between the fixtures (this one ends in 0001, the event reply in 0009,
// the inline cancellation in 0077), so a value read from the wrong block fails the comparison.
const QByteArray kProtocolo =
    "<protNFe versao=\"4.00\"><infProt Id=\"ID135250000000001\"><tpAmb>2</tpAmb><verAplic>SP_1</verAplic>"
    "<chNFe>35250311222333000181550010000012341123456783</chNFe><dhRecbto>2025-03-10T10:00:05-03:00</dhRecbto>"
    "<nProt>135250000000001</nProt><digVal>ZGlnZXN0</digVal><cStat>100</cStat><xMotivo>Autorizado o uso da NF-e"
    "</xMotivo></infProt></protNFe>";

// The authority's answer to an event. It identifies the recipient by CPFDest; the batch test swaps
// that element for CNPJDest in a copy.
const QByteArray kRetEvento =
    "<retEvento versao=\"1.00\"><infEvento Id=\"ID135250000000009\"><tpAmb>2</tpAmb><verAplic>AN_1</verAplic>"
    "<cOrgao>35</cOrgao><cStat>135</cStat><xMotivo>Evento registrado e vinculado a NF-e</xMotivo>"
    "<chNFe>35250311222333000181550010000012341123456783</chNFe><tpEvento>110110</tpEvento>"
    "<xEvento>Carta de Correcao registrada</xEvento><nSeqEvento>1</nSeqEvento><CPFDest>52998224725</CPFDest>"
    "<dhRegEvento>2025-03-10T11:00:00-03:00</dhRegEvento><nProt>135250000000009</nProt></infEvento></retEvento>";

// The event as sent, a correction letter. Its Id is \"ID\" plus the event type 110110, the
// 44-digit key and the sequence 01. The xCondUso text is deliberately not the standard wording, so
// a test can tell text read from the XML from the reader's own default.
const QByteArray kEventoCCe =
    "<evento versao=\"1.00\"><infEvento Id=\"ID1101103525031122233300018155001000001234112345678301\">"
    "<cOrgao>35</cOrgao><tpAmb>2</tpAmb><CNPJ>11222333000181</CNPJ>"
    "<chNFe>35250311222333000181550010000012341123456783</chNFe><dhEvento>2025-03-10T10:59:00-03:00</dhEvento>"
    "<tpEvento>110110</tpEvento><nSeqEvento>1</nSeqEvento><verEvento>1.00</verEvento><detEvento versao=\"1.00\">"
    "<descEvento>Carta de Correcao</descEvento><xCorrecao>Corrige o endereco</xCorrecao><xCondUso>Condicao escrita"
    "</xCondUso></detEvento></infEvento></evento>";

} // namespace

// A query reply may carry a protocol, a cancellation and events at once. The reply's own cStat
// decides whether the first two are read, while the events are read either way.
TEST(RespostasNFe, ProtocolQueryWithCancellationAndEvents)
{
    // Pairs the event as sent with its answer. The reply below includes this block twice, and both
    // copies must come out as entries, without merging duplicates.
    const QByteArray proc = "<procEventoNFe versao=\"1.00\">" + kEventoCCe + kRetEvento + "</procEventoNFe>";
    TRetConsSitNFe r;
    r.XmlRetorno = QString::fromUtf8(
        "<retConsSitNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb><verAplic>SP_1"
        "</verAplic><cStat>101</cStat><xMotivo>Cancelamento homologado</xMotivo><cUF>35</cUF><dhRecbto>"
        "2025-03-10T12:00:00-03:00</dhRecbto><chNFe>35250311222333000181550010000012341123456783</chNFe>"
        + kProtocolo
        + "<infCanc><tpAmb>2</tpAmb><verAplic>SP_1</verAplic><cStat>101</cStat><xMotivo>Cancelada</xMotivo>"
          "<cUF>35</cUF><chNFe>35250311222333000181550010000012341123456783</chNFe><nProt>135250000000077</nProt>"
          "</infCanc>"
        + proc + proc + "</retConsSitNFe>");
    ASSERT_TRUE(r.LerXml());
    EXPECT_EQ(r.cStat, 101);
    EXPECT_EQ(r.protNFe.nProt, QStringLiteral("135250000000001"));
    // The protocol is also kept as raw XML, starting at its own element.
    EXPECT_TRUE(r.XMLprotNFe.startsWith(QStringLiteral("<protNFe")));
    EXPECT_EQ(r.retCancNFe.cStat, 101);
    EXPECT_EQ(r.retCancNFe.nProt, QStringLiteral("135250000000077"));
    ASSERT_EQ(r.procEventoNFe.Count(), 2);
    // Entry 0 is checked on the half that was sent and entry 1 on the answer, so both halves of
    // the pair are covered.
    EXPECT_EQ(r.procEventoNFe[0].RetEventoNFe.InfEvento.detEvento.xCorrecao, QStringLiteral("Corrige o endereco"));
    EXPECT_EQ(r.procEventoNFe[1].RetEventoNFe.retEvento[0].RetInfEvento.nProt, QStringLiteral("135250000000009"));

    // a status outside the lists reads no protocol nor cancellation, but still the events
    TRetConsSitNFe outro;
    outro.XmlRetorno = r.XmlRetorno;
    // The search text runs on into the reason because replace changes all matches: the
    // cancellation block also has cStat 101, but its reason reads \"Cancelada\", so it stays as it
    // was and just the reply's own status becomes 217.
    outro.XmlRetorno.replace(QStringLiteral("<cStat>101</cStat><xMotivo>Cancelamento"), QStringLiteral("<cStat>217</cStat><xMotivo>Cancelamento"));
    ASSERT_TRUE(outro.LerXml());
    EXPECT_EQ(outro.cStat, 217);
    EXPECT_TRUE(outro.protNFe.nProt.isEmpty());
    // Zero is the untouched default, which shows that the cancellation block, though still present
    // in the XML, was not read.
    EXPECT_EQ(outro.retCancNFe.cStat, 0);
    EXPECT_EQ(outro.procEventoNFe.Count(), 2);
}

// One reader takes three roots: a batch reply (retEnvEvento), a stored pair (procEventoNFe) and a
// lone event (evento). What the root doesn't contain must stay at its default.
TEST(RespostasNFe, EventReplies)
{
    TRetEventoNFe lote;
    // The second entry is made from a copy of kRetEvento. The ten digits \"0000000009\" occur in
    // both its Id and its nProt, so both turn into ...0010 together, and the recipient changes
    // from CPF to CNPJ.
    lote.XmlRetorno = QString::fromUtf8("<retEnvEvento xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\">"
                                        "<idLote>7</idLote><tpAmb>2</tpAmb><verAplic>AN_1</verAplic><cOrgao>35</cOrgao>"
                                        "<cStat>128</cStat><xMotivo>Lote de Evento Processado</xMotivo>"
                                        + kRetEvento
                                        + QByteArray(kRetEvento).replace("0000000009", "0000000010").replace(
                                            "<CPFDest>52998224725</CPFDest>", "<CNPJDest>77888999000155</CNPJDest>")
                                        + "</retEnvEvento>");
    ASSERT_TRUE(lote.LerXml());
    EXPECT_EQ(lote.cStat, 128);
    EXPECT_EQ(lote.idLote, 7);
    ASSERT_EQ(lote.retEvento.Count(), 2);
    const TRetInfEvento& a = lote.retEvento[0].RetInfEvento;
    EXPECT_EQ(a.nProt, QStringLiteral("135250000000009"));
    // The CPF lands in CNPJDest: whichever of the two elements arrives fills the same field.
    EXPECT_EQ(a.CNPJDest, QStringLiteral("52998224725"));
    EXPECT_EQ(a.tpEvento, teCCe);
    // The hour stays as written in the XML, 11:00 at -03:00, and is not converted to 14:00 UTC.
    EXPECT_EQ(DeTDateTime(a.dhRegEvento).time(), QTime(11, 0));
    EXPECT_TRUE(a.XML.startsWith("<infEvento"));
    EXPECT_EQ(lote.retEvento[1].RetInfEvento.nProt, QStringLiteral("135250000000010"));
    EXPECT_EQ(lote.retEvento[1].RetInfEvento.CNPJDest, QStringLiteral("77888999000155"));

    TRetEventoNFe proc;
    // Here the sent event fills InfEvento and its answer becomes the single retEvento entry.
    proc.XmlRetorno = QString::fromUtf8("<procEventoNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\">"
                                        + kEventoCCe + kRetEvento + "</procEventoNFe>");
    ASSERT_TRUE(proc.LerXml());
    EXPECT_EQ(proc.InfEvento.tpEvento, teCCe);
    // The text in the XML wins over the default wording that the next case expects.
    EXPECT_EQ(proc.InfEvento.detEvento.xCondUso(), QStringLiteral("Condicao escrita"));
    EXPECT_EQ(proc.retEvento.Count(), 1);
    EXPECT_TRUE(proc.signature.DigestValue.isEmpty());

    TRetEventoNFe bare;
    // As a root of its own the event needs the namespace, which kEventoCCe lacks because it
    // normally sits inside a parent that declares it. Dropping xCondUso makes the getter fall back
    // to the standard text.
    bare.XmlRetorno = QString::fromUtf8(QByteArray(kEventoCCe)
                                            .replace("<xCondUso>Condicao escrita</xCondUso>", "")
                                            .replace("<evento ", "<evento xmlns=\"http://www.portalfiscal.inf.br/nfe\" "));
    ASSERT_TRUE(bare.LerXml());
    EXPECT_EQ(bare.InfEvento.CNPJ, QStringLiteral("11222333000181"));
    EXPECT_TRUE(bare.InfEvento.detEvento.xCondUso().startsWith(QStringLiteral("A Carta de Correcao")));
    // Without an answer in the document there is no entry to read, and the status stays 0.
    EXPECT_EQ(bare.retEvento.Count(), 0);
    EXPECT_EQ(bare.cStat, 0);

    TRetEventoNFe pendente;
    // The pending keys come in two shapes: a chNFePend nested in another, and a flat one. Three
    // opening tags must therefore give two entries, with the outer wrapper not counted as a key of
    // its own.
    pendente.XmlRetorno = QString::fromUtf8(
        "<retEnvEvento xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\"><cStat>128</cStat><retEvento><infEvento><cStat>135</cStat>"
        "<chNFePend><chNFePend>" + QByteArray(kChave) + "</chNFePend></chNFePend><chNFePend>" + QByteArray(kChave)
        + "</chNFePend></infEvento></retEvento></retEnvEvento>");
    ASSERT_TRUE(pendente.LerXml());
    ASSERT_EQ(pendente.retEvento[0].RetInfEvento.chNFePend.Count(), 2);
    EXPECT_EQ(pendente.retEvento[0].RetInfEvento.chNFePend[0].ChavePend, QString::fromLatin1(kChave));
    EXPECT_EQ(pendente.retEvento[0].RetInfEvento.chNFePend[1].ChavePend, QString::fromLatin1(kChave));

    // An unknown root, an empty text and a truncated document must all return false. The unknown
    // root does contain a cStat of 1, so the 0 checked below shows that nothing was taken from it.
    TRetEventoNFe outro, vazio, quebrado;
    outro.XmlRetorno = QStringLiteral("<qualquer><cStat>1</cStat></qualquer>");
    EXPECT_FALSE(outro.LerXml());
    EXPECT_EQ(outro.cStat, 0);
    EXPECT_FALSE(vazio.LerXml());
    quebrado.XmlRetorno = QStringLiteral("<retEnvEvento><cStat>");
    EXPECT_FALSE(quebrado.LerXml());
}

// Four documents, one for each kind the reply can hold here: invoice summary, event summary, full
// invoice and full event. The reader unpacks each one and fills the part of the entry that matches
// its schema.
TEST(RespostasNFe, DistributionReplyUnpacksEveryKind)
{
    // The escaped ampersand must come out as a plain \"&\", and cSitNFe 3 must map to snCancelado.
    const QByteArray resNFe = "<resNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.01\"><chNFe>"
                              + QByteArray(kChave)
                              + "</chNFe><CNPJ>11222333000181</CNPJ><xNome>Loja &amp; Cia</xNome><IE>111</IE>"
                                "<dhEmi>2025-03-10T10:00:00-03:00</dhEmi><tpNF>1</tpNF><vNF>1361.55</vNF>"
                                "<digVal>ZGln</digVal><dhRecbto>2025-03-10T10:00:05-03:00</dhRecbto>"
                                "<nProt>135250000000001</nProt><cSitNFe>3</cSitNFe></resNFe>";
    const QByteArray resEvento = "<resEvento versao=\"1.01\"><cOrgao>35</cOrgao><CNPJ>11222333000181</CNPJ><chNFe>"
                                 + QByteArray(kChave)
                                 + "</chNFe><dhEvento>2025-03-10T10:59:00-03:00</dhEvento><tpEvento>110111</tpEvento>"
                                   "<nSeqEvento>1</nSeqEvento><xEvento>Cancelamento</xEvento><dhRecbto>"
                                   "2025-03-10T11:00:00-03:00</dhRecbto><nProt>135250000000099</nProt></resEvento>";
    // A full invoice in an older layout: dEmi holds a date without time where the summary has
    // dhEmi. The reader must still fill the same summary fields from it. There is no cSitNFe
    // either, so the authorised situation expected below has to be worked out, with the protocol's
    // cStat being 100.
    const QByteArray procNFe = "<nfeProc versao=\"4.00\"><NFe><infNFe Id=\"NFe" + QByteArray(kChave)
                               + "\" versao=\"2.00\"><ide><dEmi>2010-05-01</dEmi><tpNF>0</tpNF></ide><emit><CNPJ>"
                                 "11222333000181</CNPJ><xNome>Fornecedor</xNome><IE>222</IE></emit><total><ICMSTot>"
                                 "<vNF>10.50</vNF></ICMSTot></total></infNFe></NFe>"
                               + QByteArray(kProtocolo) + "</nfeProc>";
    const QByteArray procEvento = "<procEventoNFe versao=\"1.00\">" + kEventoCCe + kRetEvento + "</procEventoNFe>";
    TRetDistDFeInt r;
    // NSU 2 is packed with a zlib header and the other three with gzip, so the reader has to
    // accept both wrappers within one reply.
    r.Leitor.Arquivo = "<retDistDFeInt xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.01\"><tpAmb>1</tpAmb>"
                       "<verAplic>AN_1</verAplic><cStat>138</cStat><xMotivo>Documento localizado</xMotivo><dhResp>"
                       "2025-03-10T12:00:00-03:00</dhResp><ultNSU>000000000000004</ultNSU><maxNSU>000000000000009"
                       "</maxNSU><loteDistDFeInt>"
                       + DocZip("000000000000001", "resNFe_v1.01.xsd", Gzip(resNFe))
                       + DocZip("000000000000002", "resEvento_v1.01.xsd", Compactar(resEvento, MAX_WBITS))
                       + DocZip("000000000000003", "procNFe_v4.00.xsd", Gzip(procNFe))
                       + DocZip("000000000000004", "procEventoNFe_v1.00.xsd", Gzip(procEvento))
                       + "</loteDistDFeInt></retDistDFeInt>";
    ASSERT_TRUE(r.LerXml());
    EXPECT_EQ(r.cStat, 138);
    EXPECT_EQ(r.ultNSU, QStringLiteral("000000000000004"));
    ASSERT_EQ(r.docZip.Count(), 4);
    // The kind comes from the schema file name: the part before \"_v\" with \"sch\" in front, so
    // resNFe_v1.01.xsd gives schresNFe.
    EXPECT_EQ(r.docZip[0].schema, schresNFe);
    EXPECT_EQ(r.docZip[0].resDFe.xNome, QStringLiteral("Loja & Cia"));
    EXPECT_EQ(r.docZip[0].resDFe.vNF, Currency::ParseXml(u"1361.55"));
    EXPECT_EQ(r.docZip[0].resDFe.cSitDFe, snCancelado);
    // The packed document had no XML declaration; the reader puts one in front of the text it
    // keeps.
    EXPECT_TRUE(r.docZip[0].XML.startsWith(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><resNFe")));
    EXPECT_EQ(r.docZip[1].schema, schresEvento);
    EXPECT_EQ(r.docZip[1].resEvento.tpEvento, teCancelamento);
    EXPECT_EQ(r.docZip[1].resEvento.nProt, QStringLiteral("135250000000099"));
    EXPECT_EQ(r.docZip[2].schema, schprocNFe);
    EXPECT_EQ(r.docZip[2].resDFe.chDFe, QString::fromLatin1(kChave));
    EXPECT_EQ(DataDeTDateTime(r.docZip[2].resDFe.dhEmi), QDate(2010, 5, 1));
    EXPECT_EQ(r.docZip[2].resDFe.nProt, QStringLiteral("135250000000001"));
    EXPECT_EQ(r.docZip[2].resDFe.cSitDFe, snAutorizado);
    EXPECT_EQ(r.docZip[3].schema, schprocEventoNFe);
    EXPECT_EQ(r.docZip[3].procEvento.detEvento.xCorrecao, QStringLiteral("Corrige o endereco"));
    // The protocol number comes from the answer inside the pair, not from the event as sent, which
    // has none.
    EXPECT_EQ(r.docZip[3].procEvento.RetinfEvento.nProt, QStringLiteral("135250000000009"));

    TRetDistDFeInt vazio;
    // A reply without documents is still a valid reply: reading succeeds and the list is empty. A
    // foreign root, just below, is what makes it fail.
    vazio.Leitor.Arquivo = "<retDistDFeInt xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.01\"><cStat>137</cStat></retDistDFeInt>";
    EXPECT_TRUE(vazio.LerXml());
    EXPECT_EQ(vazio.docZip.Count(), 0);
    TRetDistDFeInt nada;
    nada.Leitor.Arquivo = "<outro/>";
    EXPECT_FALSE(nada.LerXml());
}

// One unreadable document must not cost the others. It keeps its place in the list with Erro
// filled and XML empty, so the count still matches the reply and the caller can see which entry
// failed.
TEST(RespostasNFe, BadDocZipsAreSkippedWithTheirNsu)
{
    QByteArray corrompido = Gzip("<resNFe><chNFe>1</chNFe></resNFe>");
    // Six bytes from the end is the third byte of the CRC-32, which precedes the four length
    // bytes. XOR with a non-zero mask is certain to change it. The compressed data itself stays
    // intact, so the damage shows only if the checksum is verified.
    corrompido[corrompido.size() - 6] = static_cast<char>(corrompido[corrompido.size() - 6] ^ 0x55); // CRC
    // 11 MiB of blanks, 11,534,336 bytes, shrink to roughly a thousandth of that. The limit
    // therefore has to apply to the unpacked size, since the packed one looks harmless.
    const QByteArray bomba = Gzip(QByteArray(11 * 1024 * 1024, ' '));
    // mensagem is a fragment, not the full error: the first row checks that the NSU is named, the
    // other two check the cause. In the schema row the content unpacks well and just the name is
    // unknown.
    const struct {
        const char* nome;
        QByteArray doc;
        const char* mensagem;
    } casos[] = {
        {"corrompido", DocZip("000000000000002", "resNFe_v1.01.xsd", corrompido), "Documento de NSU 000000000000002: "},
        {"grande", DocZip("000000000000002", "resNFe_v1.01.xsd", bomba), "maior que o limite"},
        {"esquema", DocZip("000000000000002", "resXYZ_v1.01.xsd", Gzip("<a/>")), "\"schresXYZ\" não é um valor TSchemaDFe válido."},
    };
    // A fresh reader for each row keeps one failure from leaking into the next.
    for (const auto& c : casos) {
        TRetDistDFeInt r;
        // the bad one sits between two good ones: both are read and the NSU is the reply's
        r.Leitor.Arquivo = "<retDistDFeInt xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.01\"><cStat>138</cStat><ultNSU>000000000000003</ultNSU><loteDistDFeInt>"
                           + DocZip("000000000000001", "resNFe_v1.01.xsd", Gzip("<resNFe><chNFe>9</chNFe></resNFe>")) + c.doc
                           + DocZip("000000000000003", "resNFe_v1.01.xsd", Gzip("<resNFe><chNFe>8</chNFe></resNFe>"))
                           + "</loteDistDFeInt></retDistDFeInt>";
        ASSERT_TRUE(r.LerXml()) << c.nome;
        ASSERT_EQ(r.docZip.Count(), 3) << c.nome;
        EXPECT_EQ(r.docZip[0].resDFe.chDFe, QStringLiteral("9")) << c.nome;
        // The expected fragments contain accented letters, so they are decoded as UTF-8 before the
        // comparison.
        EXPECT_TRUE(r.docZip[1].Erro.contains(QString::fromUtf8(c.mensagem))) << c.nome << ": " << r.docZip[1].Erro.toStdString();
        EXPECT_TRUE(r.docZip[1].XML.isEmpty()) << c.nome;
        EXPECT_EQ(r.docZip[2].resDFe.chDFe, QStringLiteral("8")) << c.nome;
        EXPECT_TRUE(r.docZip[2].Erro.isEmpty()) << c.nome;
        EXPECT_EQ(r.ultNSU, QStringLiteral("000000000000003")) << c.nome;
    }
}

// Each reader takes SEFAZ's reply only: the same elements in another namespace (a relay's, another
// authority's) or a whole SOAP envelope are refused, never read as a status.
TEST(RespostasNFe, RaizForaDoNamespaceDaNFeRecusada)
{
    const QByteArray ns = "http://www.portalfiscal.inf.br/nfe";
    // corpo starts at the root's name, without \"<\", and the loop below splits it at the first
    // space. Each row therefore needs at least one attribute after the name. ler hides how a
    // reader gets its input and returns whether it accepted the reply, plus the status it read.
    const struct {
        const char* nome;
        QByteArray corpo; // root element's name, attributes added by the table
        std::function<std::pair<bool, int>(const QByteArray&)> ler;
    } leitores[] = {
        {"status", "retConsStatServ versao=\"4.00\"><tpAmb>2</tpAmb><cStat>107</cStat><xMotivo>Em operacao</xMotivo></retConsStatServ>",
         [](const QByteArray& x) {
             TRetConsStatServ r;
             r.XmlRetorno = QString::fromUtf8(x);
             // Braces evaluate left to right, so LerXml has run before cStat is read; a plain
             // function call would not guarantee that order.
             return std::pair{r.LerXml(), r.cStat};
         }},
        {"envio", "retEnviNFe versao=\"4.00\"><cStat>103</cStat><infRec><nRec>1</nRec></infRec></retEnviNFe>",
         [](const QByteArray& x) {
             TretEnvDFe r;
             r.XmlRetorno = QString::fromUtf8(x);
             return std::pair{r.LerXml(), r.cStat};
         }},
        {"recibo", "retConsReciNFe versao=\"4.00\"><cStat>105</cStat></retConsReciNFe>",
         [](const QByteArray& x) {
             TRetConsReciDFe r(QStringLiteral("NFe"));
             r.Leitor.Arquivo = x;
             return std::pair{r.LerXML(), r.cStat};
         }},
        {"consulta", "retConsSitNFe versao=\"4.00\"><cStat>100</cStat><protNFe versao=\"4.00\"><infProt><cStat>100</cStat>"
                     "<nProt>1</nProt></infProt></protNFe></retConsSitNFe>",
         [](const QByteArray& x) {
             TRetConsSitNFe r;
             r.XmlRetorno = QString::fromUtf8(x);
             return std::pair{r.LerXml(), r.cStat};
         }},
        {"evento", "retEnvEvento versao=\"1.00\"><cStat>128</cStat><retEvento versao=\"1.00\"><infEvento><cStat>135</cStat>"
                   "</infEvento></retEvento></retEnvEvento>",
         [](const QByteArray& x) {
             TRetEventoNFe r;
             r.XmlRetorno = QString::fromUtf8(x);
             const bool ok = r.LerXml();
             // Prefers the status of the first event over the batch's, so an accepted reply gives
             // 135 here, proving that the nested entry was read too.
             return std::pair{ok, r.retEvento.Count() > 0 ? r.retEvento[0].RetInfEvento.cStat : r.cStat};
         }},
        {"distribuicao", "retDistDFeInt versao=\"1.01\"><cStat>137</cStat></retDistDFeInt>",
         [](const QByteArray& x) {
             TRetDistDFeInt r;
             r.Leitor.Arquivo = x;
             return std::pair{r.LerXml(), r.cStat};
         }},
        {"inutilizacao", "retInutNFe versao=\"4.00\"><infInut><cStat>102</cStat><nProt>135240000000001</nProt></infInut>"
                         "</retInutNFe>",
         [](const QByteArray& x) {
             TRetInutNFe r;
             r.XmlRetorno = QString::fromUtf8(x);
             const bool ok = r.LerXml();
             // Runs for all the variants the loop feeds in: the protocol number must be filled
             // exactly when the reply is accepted.
             EXPECT_EQ(ok, !r.nProt.isEmpty()) << "a refused reply keeps no protocol";
             return std::pair{ok, r.cStat};
         }},
        {"cadastro", "retConsCad versao=\"2.00\"><infCons><cStat>111</cStat></infCons></retConsCad>",
         [](const QByteArray& x) {
             TRetConsCad r;
             const bool ok = r.LerXml(x);
             return std::pair{ok, r.cStat};
         }},
        {"csc", "retAdmCscNFCe versao=\"1.00\"><cStat>150</cStat></retAdmCscNFCe>",
         [](const QByteArray& x) {
             TRetAdmCSCNFCe r;
             const bool ok = r.LerXml(x);
             return std::pair{ok, r.cStat};
         }},
    };
    for (const auto& l : leitores) {
        // Adds the row's name to any failure, including the one raised inside the reader above.
        SCOPED_TRACE(l.nome);
        // Puts the namespace right after the root's name, giving for example <retConsCad
        // xmlns=\"...\" versao=\"2.00\">.
        const QByteArray proprio = "<" + l.corpo.left(l.corpo.indexOf(' ')) + " xmlns=\"" + ns + "\"" + l.corpo.mid(l.corpo.indexOf(' '));
        const auto [ok, cStat] = l.ler(proprio);
        EXPECT_TRUE(ok);
        EXPECT_GT(cStat, 0);
        // prefixed, it is the same reply
        const QByteArray nome = l.corpo.left(l.corpo.indexOf(' '));
        // Only the root gets the prefix. The children stay unprefixed, so the default namespace is
        // declared next to xmlns:p to keep them in the same one.
        QByteArray prefixado = "<p:" + l.corpo;
        prefixado.replace("</" + nome + ">", "</p:" + nome + ">");
        // The 3 is the length of \"<p:\", so the declarations land just behind the root's name,
        // before its first attribute.
        prefixado.insert(3 + nome.size(), " xmlns:p=\"" + ns + "\" xmlns=\"" + ns + "\"");
        EXPECT_TRUE(l.ler(prefixado).first) << prefixado.toStdString();

        // The envelope holds the very document accepted above, so it must be refused for its root
        // alone: the readers may not search deeper for an element they know.
        const QByteArray casos[] = {
            "<" + nome + " xmlns=\"http://outra.autoridade.example/nfe\"" + l.corpo.mid(l.corpo.indexOf(' ')),
            "<" + l.corpo, // no namespace at all
            "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"><soap:Body>" + proprio
                + "</soap:Body></soap:Envelope>",
        };
        for (const QByteArray& x : casos) {
            const auto [lido, status] = l.ler(x);
            EXPECT_FALSE(lido) << x.toStdString();
        }
    }
}
