/*
 * Builds the XML request that asks for documents by NSU or by access key, and reads the reply,
 * whose docZip entries each carry one compressed document. GerarXML writes the request from the
 * object's fields. LerXml reads the reply's header fields, then takes each docZip through
 * DescompactarDocZip and lerDocumento, which fill one item of the docZip list. Field reads on a
 * TLeitor name no block, so they must come after the rExtrai call that selects it. A reply that
 * cannot be read makes LerXml return false, while an ECrvException from a single document stays in
 * that item's Erro and the loop goes on.
 */
#include "messages/pcnDistDFeInt.h"

#include <QFile>

#include <zlib.h>

#include "CrvDFeUtil.h"
#include "CrvException.h"
#include "CrvTimeZone.h"
#include "pcnAuxiliar.h"
#include "messages/pcnLeituraNo.h"
#include "webservices/ResultadoSefaz.h"

namespace {

QString Utf8(const char* s) { return QString::fromUtf8(s); }

// Inflates `dados` (wbits as zlib takes them) up to `limite` bytes; the stream's own check
// (gzip CRC and size, zlib Adler) must hold.
QByteArray inflar(QByteArrayView dados, int wbits, qsizetype limite)
{
    // Value-initialised because inflateInit2 reads the allocator and input fields; null allocators
    // make zlib use its own. Once the init succeeds, each way out of this function, throws
    // included, must call inflateEnd or the inflate state leaks.
    z_stream z{};
    if (inflateInit2(&z, wbits) != Z_OK)
        throw ECrvException(Utf8("Não foi possível iniciar a descompactação"));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(dados.data()));
    z.avail_in = static_cast<uInt>(dados.size());
    QByteArray saida;
    char buf[64 * 1024];
    int r = Z_OK;
    do {
        z.next_out = reinterpret_cast<Bytef*>(buf);
        // The whole buffer is offered again on each pass, so what inflate wrote is the buffer size
        // less avail_out: with 60000 left of 65536, 5536 bytes are appended.
        z.avail_out = sizeof buf;
        r = inflate(&z, Z_NO_FLUSH);
        // Empty input ends here too: inflate can make no progress and returns Z_BUF_ERROR, so it
        // throws instead of giving an empty result.
        if (r != Z_OK && r != Z_STREAM_END) {
            inflateEnd(&z);
            throw ECrvException(Utf8("Conteúdo compactado inválido"));
        }
        saida.append(buf, static_cast<qsizetype>(sizeof buf - z.avail_out));
        // Checked after each block rather than at the end, so a small input that expands
        // enormously stops at most one 64 KiB buffer past the limit. A result of exactly `limite`
        // bytes is accepted.
        if (saida.size() > limite) {
            inflateEnd(&z);
            throw ECrvException(Utf8("Conteúdo descompactado maior que o limite de %1 bytes").arg(limite));
        }
        // Input used up with room left in the buffer means that inflate has nothing more to give,
        // yet the end of the stream was not reached: the data was cut short. With a full buffer
        // there may still be pending output, so the loop runs again.
        if (r == Z_OK && z.avail_in == 0 && z.avail_out != 0) {
            inflateEnd(&z);
            throw ECrvException(Utf8("Conteúdo compactado incompleto"));
        }
    } while (r != Z_STREAM_END);
    inflateEnd(&z);
    return saida;
}

// Little-endian reads, as ZIP headers store numbers: bytes 34 12 give 0x1234. The quint8 casts
// stop a byte of 0x80 or more from being sign-extended. Neither function checks bounds, so the
// caller must make sure the bytes exist.
quint32 le16(QByteArrayView d, qsizetype p) { return quint8(d[p]) | quint32(quint8(d[p + 1])) << 8; }
quint32 le32(QByteArrayView d, qsizetype p) { return le16(d, p) | le16(d, p + 2) << 16; }

// Reads only the first local entry and ignores the ZIP central directory. Throws on a short
// header, an unsupported method or a CRC mismatch.
QByteArray primeiraEntradaZip(QByteArrayView d, qsizetype limite)
{
    // 30 bytes is the fixed part of a local header; the le16 and le32 reads below rely on this
    // check.
    if (d.size() < 30)
        throw ECrvException(Utf8("Arquivo ZIP inválido"));
    const quint32 flags = le16(d, 6), metodo = le16(d, 8), crc = le32(d, 14), tamanho = le32(d, 18);
    // The data starts after the fixed header, the file name and the extra field: a name of 8 bytes
    // and no extra field give 30 + 8 = 38.
    const qsizetype inicio = 30 + le16(d, 26) + le16(d, 28);
    if (inicio > d.size())
        throw ECrvException(Utf8("Arquivo ZIP inválido"));
    QByteArray saida;
    if (metodo == 0) {
        if (inicio + tamanho > quint64(d.size()) || tamanho > quint64(limite))
            throw ECrvException(Utf8("Arquivo ZIP inválido"));
        saida = d.sliced(inicio, tamanho).toByteArray();
    } else if (metodo == 8) {
        // The negative window size tells zlib that the data is raw deflate, with no header or
        // checksum of its own. The stream marks its own end, so the bytes that follow the entry do
        // no harm and the header's size is not needed.
        saida = inflar(d.sliced(inicio), -MAX_WBITS, limite);
    } else {
        throw ECrvException(Utf8("Método de compactação ZIP não suportado"));
    }
    // Bit 3 of the flags means that the CRC comes in a descriptor after the data and not in this
    // header, so there is nothing here to compare with. Otherwise the CRC is the one integrity
    // check for either method, as raw deflate has none.
    const bool temDescritor = flags & 0x08;
    if (!temDescritor && crc32(0, reinterpret_cast<const Bytef*>(saida.constData()), static_cast<uInt>(saida.size())) != crc)
        throw ECrvException(Utf8("Arquivo ZIP com CRC inválido"));
    return saida;
}

// Puts an XML declaration in front when there is none, so that the stored document stands on its
// own. Trimming serves the test only: a document that already has a declaration comes back
// unchanged, outer spaces included.
QByteArray comDeclaracao(const QByteArray& xml)
{
    if (xml.trimmed().startsWith("<?xml"))
        return xml;
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + xml;
}

} // namespace

// Decodes the base64 text, then picks the format from the first bytes: gzip, ZIP or, failing both,
// a zlib stream. Text starting "H4sI" decodes to 1F 8B 08 and so goes the gzip way. Anything that
// is none of the three, empty text included, ends in an ECrvException from inflar.
QByteArray DescompactarDocZip(const QString& base64, qsizetype limite)
{
    QByteArray limpo;
    limpo.reserve(base64.size());
    // Drops line breaks, spaces and other characters outside the base64 alphabet before decoding.
    for (QChar c : base64) {
        const char16_t u = c.unicode();
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '+' || u == '/'
            || u == '=')
            limpo.append(static_cast<char>(u));
    }
    const QByteArray dados = QByteArray::fromBase64(limpo);
    // Adding 16 to the window bits makes zlib expect a gzip header and trailer; plain MAX_WBITS,
    // used in the last case, expects a zlib header.
    if (dados.startsWith("\x1f\x8b"))
        return inflar(dados, 16 + MAX_WBITS, limite);
    if (dados.startsWith("PK\x03\x04"))
        return primeiraEntradaZip(dados, limite);
    return inflar(dados, MAX_WBITS, limite);
}

// ---- request

TDistDFeInt::TDistDFeInt(const QString& AVersao, const QString& ANameSpace, const QString& AtagGrupoMsg,
                         const QString& AtagconsChDFe, const QString& AtagchDFe, bool AGerarcUFAutor)
    : FVersao(AVersao), FNameSpace(ANameSpace), FtagGrupoMsg(AtagGrupoMsg), FtagconsChDFe(AtagconsChDFe),
      FtagchDFe(AtagchDFe), FGerarcUFAutor(AGerarcUFAutor)
{
}

// Writes exactly one kind of query: a filled NSU wins over Chave, and ultNSU is used when both are
// empty. The test is on the text, so an NSU of "0" still selects consNSU. The XML is completed
// even when there are alerts; the result is false if any were raised.
bool TDistDFeInt::GerarXML()
{
    TGerador& G = Gerador;
    G.ArquivoFormatoXML.clear();
    G.ListaDeAlertas.clear();
    if (!FtagGrupoMsg.isEmpty())
        G.wGrupo(FtagGrupoMsg);
    // FNameSpace goes into the tag as it stands, so it must hold a complete attribute, name and
    // quotes included.
    G.wGrupo(Utf8("distDFeInt ") + FNameSpace + Utf8(" versao=\"") + FVersao + QLatin1Char('"'));
    G.wCampo(tcStr, Utf8("A03"), Utf8("tpAmb"), 1, 1, 1, TipoAmbienteToStr(tpAmb), Utf8("Identificação do Ambiente"));
    if (FGerarcUFAutor)
        G.wCampo(tcInt, Utf8("A04"), Utf8("cUFAutor"), 2, 2, 0, cUFAutor, Utf8("Sigla da UF"));
    G.wCampoCNPJCPF(Utf8("A05"), Utf8("A06"), CNPJCPF);
    // Pads to 15 digits: "123" becomes "000000000000123". Text that is empty, negative or not a
    // number becomes 15 zeros, which for ultNSU asks from the beginning.
    auto numero = [](const QString& t) {
        bool ok = false;
        const qint64 v = t.trimmed().toLongLong(&ok);
        return QStringLiteral("%1").arg(ok && v > 0 ? v : 0, 15, 10, QLatin1Char('0'));
    };
    if (!NSU.isEmpty()) {
        G.wGrupo(Utf8("consNSU"));
        G.wCampo(tcStr, Utf8("A10"), Utf8("NSU"), 1, 15, 1, numero(NSU), Utf8("NSU específico"));
        G.wGrupo(Utf8("/consNSU"));
    } else if (!Chave.isEmpty()) {
        G.wGrupo(FtagconsChDFe);
        G.wCampo(tcStr, Utf8("A12"), FtagchDFe, 44, 44, 1, Chave, Utf8("Chave do DFe"));
        // An invalid key does not stop the writing; the alert is what makes GerarXML return false.
        if (!ValidarChaveAcesso(Chave))
            G.wAlerta(Utf8("A12"), FtagchDFe, Utf8("Chave do DFe"), Utf8("Chave do DFe inválida"));
        G.wGrupo(QLatin1Char('/') + FtagconsChDFe);
    } else {
        G.wGrupo(Utf8("distNSU"));
        G.wCampo(tcStr, Utf8("A08"), Utf8("ultNSU"), 1, 15, 1, numero(ultNSU), Utf8("Último NSU recebido pela Empresa"));
        G.wGrupo(Utf8("/distNSU"));
    }
    G.wGrupo(Utf8("/distDFeInt"));
    if (!FtagGrupoMsg.isEmpty())
        G.wGrupo(QLatin1Char('/') + FtagGrupoMsg);
    return G.ListaDeAlertas.isEmpty();
}

// The name has a resolution of one second, so two requests named within the same second get the
// same name.
QString TDistDFeInt::ObterNomeArquivo() const
{
    return FormatarDataHora(Utf8("yyyymmddhhnnss"), AgoraDFe()) + Utf8("-con-dist-dfe.xml");
}

// ---- reply

bool TRetDistDFeInt::LerXMLFromFile(const QString& CaminhoArquivo)
{
    QFile f(CaminhoArquivo);
    if (!f.open(QIODevice::ReadOnly))
        throw ECrvException(Utf8("Não foi possível abrir o arquivo \"%1\"").arg(CaminhoArquivo));
    Leitor.Arquivo = f.readAll();
    return LerXml();
}

// Returns false when the reply as a whole is refused: too long, wrong root or not loadable. True
// does not mean that every document was read, so callers must look at each item's Erro. After
// loading, each return puts the received bytes back in Leitor.Arquivo.
bool TRetDistDFeInt::LerXml()
{
    XML = Leitor.Arquivo;
    TLeitor& L = Leitor;
    // SEFAZ's reply only, no longer than a reply may be: another namespace's retDistDFeInt, or one
    // inside an envelope, is refused
    if (XML.size() > kMaxTextoResposta || !RaizDaNFe(XML, {"retDistDFeInt"}))
        return false;
    try {
        L.CarregarXml(XML);
    } catch (const ECrvException&) {
        L.Arquivo = XML;
        return false;
    }
    auto texto = [&](const char* tag) { return TextoLimitado(L.rCampo(tcStr, Utf8(tag)).toString()); };
    bool ok = false;
    if (L.rExtrai(1, Utf8("retDistDFeInt")).isEmpty()) {
        L.Arquivo = XML;
        return false;
    }
    versao = TextoLimitado(L.rAtributo(Utf8("versao="), Utf8("retDistDFeInt")));
    tpAmb = StrToTipoAmbiente(ok, texto("tpAmb"));
    verAplic = texto("verAplic");
    cStat = L.rCampo(tcInt, Utf8("cStat")).toInt();
    xMotivo = TextoSefaz(texto("xMotivo"));
    dhResp = L.rCampo(tcDatHor, Utf8("dhResp")).toDouble();
    ultNSU = texto("ultNSU");
    maxNSU = texto("maxNSU");

    // Budget of decompressed bytes shared by all documents of the reply, on top of the limit for
    // each one. With 5 MB left, a document of 2 MB leaves 3 MB for the next. One that does not fit
    // gets an Erro, and a smaller one after it may still be read.
    qsizetype restante = kMaxDocZipResposta;
    // Occurrences count from 1, and the first empty extraction ends the list.
    for (int n = 1;; ++n) {
        const QByteArray grupo = L.rExtrai(2, Utf8("docZip"), QString(), n);
        if (grupo.isEmpty())
            break;
        // The item is added before anything can fail, so a document that cannot be read still
        // appears with its NSU and its compressed text.
        TdocZipCollectionItem& item = docZip.New();
        item.NSU = TextoLimitado(L.rAtributo(Utf8("NSU="), Utf8("docZip")), 20);
        QString nome = TextoLimitado(L.rAtributo(Utf8("schema="), Utf8("docZip")), 100);
        // Turns the schema file name into the form StrToSchemaDFe takes: "resNFe_v1.01.xsd" is cut
        // at the first underscore to "resNFe" and then becomes "schresNFe". A name without an
        // underscore is kept whole.
        nome = nome.left(nome.indexOf(QLatin1Char('_')) < 0 ? nome.size() : nome.indexOf(QLatin1Char('_')));
        if (!nome.startsWith(QLatin1String("sch")))
            nome.prepend(Utf8("sch"));
        // The extracted group includes its own tags, so the content runs from the first '>' to the
        // closing tag. In <docZip NSU="1">H4sI</docZip>, a is 16 and b is 20, which leaves the
        // four characters "H4sI".
        const qsizetype a = grupo.indexOf('>') + 1;
        const qsizetype b = grupo.indexOf("</docZip");
        item.InfZip = QString::fromUtf8(grupo.mid(a, b - a));
        try {
            try {
                // Converted before decompressing, so a document of unknown schema takes nothing
                // from the budget. The error is thrown again to name the rejected value in Erro.
                item.schema = StrToSchemaDFe(nome);
            } catch (const ECrvException&) {
                throw ECrvException(Utf8("\"%1\" não é um valor TSchemaDFe válido.").arg(nome));
            }
            const QByteArray xml = DescompactarDocZip(item.InfZip, qMin(kMaxDocZip, restante));
            restante -= xml.size();
            lerDocumento(item, xml);
        } catch (const ECrvException& e) {
            // Fields that lerDocumento filled before the failure keep their values; an empty XML
            // together with Erro marks the item as unread.
            item.XML.clear();
            item.Erro = Utf8("Documento de NSU %1: %2").arg(item.NSU, e.Message());
        }
    }
    L.Arquivo = XML;
    return true;
}

// Recognises the document by its tags, not by item.schema, and fills the matching part of the
// item. The tags are built from FtpDFe: "NFe" gives resNFe, chNFe, nfeProc and procEventoNFe. When
// no tag matches, item.XML stays as it was and no error is raised.
void TRetDistDFeInt::lerDocumento(TdocZipCollectionItem& item, const QByteArray& xml)
{
    const QString K = FtpDFe;
    TLeitor D;
    D.CarregarXml(xml);
    auto texto = [&](const QString& tag) { return TextoLimitado(D.rCampo(tcStr, tag).toString()); };
    auto cnpjcpf = [&] { return TextoLimitado(D.rCampoCNPJCPF()); };
    auto atributo = [&](const QString& nome, const QString& tag = QString()) { return TextoLimitado(D.rAtributo(nome, tag)); };
    auto inteiro = [&](const QString& tag) { return D.rCampo(tcInt, tag).toInt(); };
    auto dataHora = [&](const QString& tag) { return D.rCampo(tcDatHor, tag).toDouble(); };
    // An amount that does not parse becomes a default Currency instead of failing the document.
    auto moeda = [&](const QString& tag) {
        Currency c;
        return Currency::TryParseXml(texto(tag), c) ? c : Currency();
    };
    auto evento = [&](const QString& tag) {
        bool ok = false;
        return StrToTpEventoDFe(ok, texto(tag), K);
    };
    const QString ch = Utf8("ch") + K;
    bool ok = false;
    const QString documento = QString::fromUtf8(comDeclaracao(xml));

    if (!D.rExtrai(1, Utf8("res") + K).isEmpty()) {
        item.XML = documento;
        TresDFe& r = item.resDFe;
        r.chDFe = texto(ch);
        r.CNPJCPF = cnpjcpf();
        r.xNome = texto(Utf8("xNome"));
        r.IE = texto(Utf8("IE"));
        r.dhEmi = dataHora(Utf8("dhEmi"));
        r.tpNF = StrToTipoNFe(ok, texto(Utf8("tpNF")));
        r.vNF = moeda(Utf8("vNF"));
        r.digVal = texto(Utf8("digVal"));
        r.dhRecbto = dataHora(Utf8("dhRecbto"));
        r.nProt = texto(Utf8("nProt"));
        r.cSitDFe = StrToSituacaoDFe(ok, texto(Utf8("cSitNFe")));
    }
    if (!D.rExtrai(1, Utf8("resEvento")).isEmpty()) {
        item.XML = documento;
        TresEvento& r = item.resEvento;
        r.cOrgao = inteiro(Utf8("cOrgao"));
        r.CNPJCPF = cnpjcpf();
        r.chDFe = texto(ch);
        r.dhEvento = dataHora(Utf8("dhEvento"));
        r.tpEvento = evento(Utf8("tpEvento"));
        // The code is also kept as text, so it can be read whatever value the conversion to the
        // enum gave.
        r.codigoEvento = texto(Utf8("tpEvento"));
        r.nSeqEvento = static_cast<int8_t>(inteiro(Utf8("nSeqEvento")));
        r.xEvento = texto(Utf8("xEvento"));
        r.dhRecbto = dataHora(Utf8("dhRecbto"));
        r.nProt = texto(Utf8("nProt"));
    }
    const QString minusculo = K.toLower();
    // A full document with its protocol is summarised into the same resDFe that a summary fills.
    // The first tag found is used and the loop ends there.
    for (const QString& tag : {minusculo + Utf8("Proc"), minusculo + Utf8("OSProc"), minusculo + Utf8("SimpProc"), Utf8("GTVeProc")}) {
        if (D.rExtrai(1, tag).isEmpty())
            continue;
        item.XML = documento;
        TresDFe& r = item.resDFe;
        // For CTe the block is named infCte, with a small "te", so it cannot be built from K as
        // the others are.
        const QByteArray inf = D.rExtrai(2, K == QLatin1String("CTe") ? Utf8("infCte") : Utf8("inf") + K);
        const QByteArray marca = "Id=\"" + K.toUtf8();
        const qsizetype p = inf.indexOf(marca);
        // The key is the 44 characters after the prefix in the Id attribute: for NFe the marker
        // Id="NFe is 7 characters long, so the key starts at p + 7. Without the marker chDFe is
        // left alone.
        if (p >= 0)
            r.chDFe = QString::fromUtf8(inf.mid(p + marca.size(), 44));
        if (!D.rExtrai(2, Utf8("emit")).isEmpty()) {
            r.CNPJCPF = cnpjcpf();
            r.xNome = texto(Utf8("xNome"));
            r.IE = texto(Utf8("IE"));
        }
        if (!D.rExtrai(2, Utf8("ide")).isEmpty()) {
            r.dhEmi = dataHora(Utf8("dhEmi"));
            // A dhEmi that reads as zero falls back to dEmi, which holds a date without a time.
            if (r.dhEmi == 0)
                r.dhEmi = D.rCampo(tcDat, Utf8("dEmi")).toDouble();
            r.tpNF = StrToTipoNFe(ok, texto(Utf8("tpNF")));
        }
        if (!D.rExtrai(2, Utf8("total")).isEmpty()) {
            r.vNF = moeda(Utf8("vNF"));
            if (r.vNF.IsZero() && !D.rExtrai(3, Utf8("vPrest")).isEmpty())
                r.vNF = moeda(Utf8("vTPrest"));
        }
        if (!D.rExtrai(2, Utf8("infProt")).isEmpty()) {
            r.digVal = texto(Utf8("digVal"));
            r.dhRecbto = dataHora(Utf8("dhRecbto"));
            r.nProt = texto(Utf8("nProt"));
            // The situation comes from the protocol's status code; a code not listed leaves
            // cSitDFe unchanged.
            switch (inteiro(Utf8("cStat"))) {
            case 100: r.cSitDFe = snAutorizado; break;
            case 101: r.cSitDFe = snCancelado; break;
            case 110: r.cSitDFe = snDenegado; break;
            case 132: r.cSitDFe = snEncerrado; break;
            default: break;
            }
        }
        break;
    }
    if (!D.rExtrai(1, Utf8("procEvento") + K).isEmpty()) {
        item.XML = documento;
        TprocEvento& e = item.procEvento;
        // The event's own fields are read first, while the whole procEvento block is selected. The
        // extractions below move to inner blocks, where tags such as tpAmb, cOrgao and nProt occur
        // again with other meanings.
        e.Id = atributo(Utf8("Id="));
        e.cOrgao = inteiro(Utf8("cOrgao"));
        e.tpAmb = StrToTipoAmbiente(ok, texto(Utf8("tpAmb")));
        e.CNPJ = texto(Utf8("CNPJ"));
        e.chDFe = texto(ch);
        e.dhEvento = dataHora(Utf8("dhEvento"));
        e.tpEvento = evento(Utf8("tpEvento"));
        e.nSeqEvento = inteiro(Utf8("nSeqEvento"));
        e.verEvento = texto(Utf8("verEvento"));
        if (!D.rExtrai(2, Utf8("detEvento")).isEmpty()) {
            TprocEvento_DetEvento& d = e.detEvento;
            d.versao = atributo(Utf8("versao="), Utf8("detEvento"));
            d.nProt = texto(Utf8("nProt"));
            d.xJust = texto(Utf8("xJust"));
            d.xCorrecao = texto(Utf8("xCorrecao"));
            d.descEvento = texto(Utf8("descEvento"));
            d.tpAutor = inteiro(Utf8("tpAutor"));
            d.verAplic = texto(Utf8("verAplic"));
            if (!D.rExtrai(3, Utf8("CTe")).isEmpty()) {
                d.CTe.chCTe = texto(Utf8("chCTe"));
                d.CTe.modal = StrToModal(ok, texto(Utf8("modal")));
                d.CTe.dhEmi = dataHora(Utf8("dhEmi"));
                d.CTe.nProt = texto(Utf8("nProt"));
                d.CTe.dhRecbto = dataHora(Utf8("dhRecbto"));
            }
            if (!D.rExtrai(3, Utf8("emit")).isEmpty()) {
                d.Emit.CNPJ = texto(Utf8("CNPJ"));
                d.Emit.IE = texto(Utf8("IE"));
                d.Emit.xNome = texto(Utf8("xNome"));
            }
            // One item for each itensAverbados block, counted from 1 until an extraction comes
            // back empty.
            for (int n = 1; !D.rExtrai(3, Utf8("itensAverbados"), QString(), n).isEmpty(); ++n) {
                TitensAverbadosCollectionItem& i = d.itensAverbados.New();
                i.dhEmbarque = dataHora(Utf8("dhEmbarque"));
                i.dhAverbacao = dataHora(Utf8("dhAverbacao"));
                i.nDue = texto(Utf8("nDue"));
                i.nItem = inteiro(Utf8("nItem"));
                i.nItemDue = inteiro(Utf8("nItemDue"));
                i.qItem = inteiro(Utf8("qItem"));
                i.motAlteracao = inteiro(Utf8("motAlteracao"));
            }
        }
        // The event's result may come under either tag, with or without the document type; the
        // second is tried only when the first is missing.
        if (!D.rExtrai(2, Utf8("retEvento")).isEmpty() || !D.rExtrai(2, Utf8("retEvento") + K).isEmpty()) {
            TprocEvento_RetInfEvento& r = e.RetinfEvento;
            r.Id = atributo(Utf8("Id="));
            r.tpAmb = StrToTipoAmbiente(ok, texto(Utf8("tpAmb")));
            r.verAplic = texto(Utf8("verAplic"));
            r.cOrgao = inteiro(Utf8("cOrgao"));
            r.cStat = inteiro(Utf8("cStat"));
            r.xMotivo = TextoSefaz(texto(Utf8("xMotivo")));
            r.chDFe = texto(ch);
            r.tpEvento = evento(Utf8("tpEvento"));
            r.xEvento = texto(Utf8("xEvento"));
            r.nSeqEvento = inteiro(Utf8("nSeqEvento"));
            r.CNPJDest = texto(Utf8("CNPJDest"));
            r.dhRegEvento = dataHora(Utf8("dhRegEvento"));
            r.nProt = texto(Utf8("nProt"));
        }
    }
}
