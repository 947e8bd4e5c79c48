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

QString S(const char* s) { return QString::fromUtf8(s); }

// Inflates `dados` (wbits as zlib takes them) up to `limite` bytes; the stream's own check
// (gzip CRC and size, zlib Adler) must hold.
QByteArray inflar(QByteArrayView dados, int wbits, qsizetype limite)
{
    z_stream z{};
    if (inflateInit2(&z, wbits) != Z_OK)
        throw ECrvException(S("Não foi possível iniciar a descompactação"));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(dados.data()));
    z.avail_in = static_cast<uInt>(dados.size());
    QByteArray saida;
    char buf[64 * 1024];
    int r = Z_OK;
    do {
        z.next_out = reinterpret_cast<Bytef*>(buf);
        z.avail_out = sizeof buf;
        r = inflate(&z, Z_NO_FLUSH);
        if (r != Z_OK && r != Z_STREAM_END) {
            inflateEnd(&z);
            throw ECrvException(S("Conteúdo compactado inválido"));
        }
        saida.append(buf, static_cast<qsizetype>(sizeof buf - z.avail_out));
        if (saida.size() > limite) {
            inflateEnd(&z);
            throw ECrvException(S("Conteúdo descompactado maior que o limite de %1 bytes").arg(limite));
        }
        if (r == Z_OK && z.avail_in == 0 && z.avail_out != 0) {
            inflateEnd(&z);
            throw ECrvException(S("Conteúdo compactado incompleto"));
        }
    } while (r != Z_STREAM_END);
    inflateEnd(&z);
    return saida;
}

quint32 le16(QByteArrayView d, qsizetype p) { return quint8(d[p]) | quint32(quint8(d[p + 1])) << 8; }
quint32 le32(QByteArrayView d, qsizetype p) { return le16(d, p) | le16(d, p + 2) << 16; }

QByteArray primeiraEntradaZip(QByteArrayView d, qsizetype limite)
{
    if (d.size() < 30)
        throw ECrvException(S("Arquivo ZIP inválido"));
    const quint32 flags = le16(d, 6), metodo = le16(d, 8), crc = le32(d, 14), tamanho = le32(d, 18);
    const qsizetype inicio = 30 + le16(d, 26) + le16(d, 28);
    if (inicio > d.size())
        throw ECrvException(S("Arquivo ZIP inválido"));
    QByteArray saida;
    if (metodo == 0) {
        if (inicio + tamanho > quint64(d.size()) || tamanho > quint64(limite))
            throw ECrvException(S("Arquivo ZIP inválido"));
        saida = d.sliced(inicio, tamanho).toByteArray();
    } else if (metodo == 8) {
        saida = inflar(d.sliced(inicio), -MAX_WBITS, limite);
    } else {
        throw ECrvException(S("Método de compactação ZIP não suportado"));
    }
    const bool temDescritor = flags & 0x08;
    if (!temDescritor && crc32(0, reinterpret_cast<const Bytef*>(saida.constData()), static_cast<uInt>(saida.size())) != crc)
        throw ECrvException(S("Arquivo ZIP com CRC inválido"));
    return saida;
}

QByteArray comDeclaracao(const QByteArray& xml)
{
    if (xml.trimmed().startsWith("<?xml"))
        return xml;
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + xml;
}

} // namespace

QByteArray DescompactarDocZip(const QString& base64, qsizetype limite)
{
    QByteArray limpo;
    limpo.reserve(base64.size());
    for (QChar c : base64) {
        const char16_t u = c.unicode();
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '+' || u == '/'
            || u == '=')
            limpo.append(static_cast<char>(u));
    }
    const QByteArray dados = QByteArray::fromBase64(limpo);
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

bool TDistDFeInt::GerarXML()
{
    TGerador& G = Gerador;
    G.ArquivoFormatoXML.clear();
    G.ListaDeAlertas.clear();
    if (!FtagGrupoMsg.isEmpty())
        G.wGrupo(FtagGrupoMsg);
    G.wGrupo(S("distDFeInt ") + FNameSpace + S(" versao=\"") + FVersao + QLatin1Char('"'));
    G.wCampo(tcStr, S("A03"), S("tpAmb"), 1, 1, 1, TipoAmbienteToStr(tpAmb), S("Identificação do Ambiente"));
    if (FGerarcUFAutor)
        G.wCampo(tcInt, S("A04"), S("cUFAutor"), 2, 2, 0, cUFAutor, S("Sigla da UF"));
    G.wCampoCNPJCPF(S("A05"), S("A06"), CNPJCPF);
    auto numero = [](const QString& t) {
        bool ok = false;
        const qint64 v = t.trimmed().toLongLong(&ok);
        return QStringLiteral("%1").arg(ok && v > 0 ? v : 0, 15, 10, QLatin1Char('0'));
    };
    if (!NSU.isEmpty()) {
        G.wGrupo(S("consNSU"));
        G.wCampo(tcStr, S("A10"), S("NSU"), 1, 15, 1, numero(NSU), S("NSU específico"));
        G.wGrupo(S("/consNSU"));
    } else if (!Chave.isEmpty()) {
        G.wGrupo(FtagconsChDFe);
        G.wCampo(tcStr, S("A12"), FtagchDFe, 44, 44, 1, Chave, S("Chave do DFe"));
        if (!ValidarChaveAcesso(Chave))
            G.wAlerta(S("A12"), FtagchDFe, S("Chave do DFe"), S("Chave do DFe inválida"));
        G.wGrupo(QLatin1Char('/') + FtagconsChDFe);
    } else {
        G.wGrupo(S("distNSU"));
        G.wCampo(tcStr, S("A08"), S("ultNSU"), 1, 15, 1, numero(ultNSU), S("Último NSU recebido pela Empresa"));
        G.wGrupo(S("/distNSU"));
    }
    G.wGrupo(S("/distDFeInt"));
    if (!FtagGrupoMsg.isEmpty())
        G.wGrupo(QLatin1Char('/') + FtagGrupoMsg);
    return G.ListaDeAlertas.isEmpty();
}

QString TDistDFeInt::ObterNomeArquivo() const
{
    return FormatarDataHora(S("yyyymmddhhnnss"), AgoraDFe()) + S("-con-dist-dfe.xml");
}

// ---- reply

bool TRetDistDFeInt::LerXMLFromFile(const QString& CaminhoArquivo)
{
    QFile f(CaminhoArquivo);
    if (!f.open(QIODevice::ReadOnly))
        throw ECrvException(S("Não foi possível abrir o arquivo \"%1\"").arg(CaminhoArquivo));
    Leitor.Arquivo = f.readAll();
    return LerXml();
}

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
    auto texto = [&](const char* tag) { return TextoLimitado(L.rCampo(tcStr, S(tag)).toString()); };
    bool ok = false;
    if (L.rExtrai(1, S("retDistDFeInt")).isEmpty()) {
        L.Arquivo = XML;
        return false;
    }
    versao = TextoLimitado(L.rAtributo(S("versao="), S("retDistDFeInt")));
    tpAmb = StrToTipoAmbiente(ok, texto("tpAmb"));
    verAplic = texto("verAplic");
    cStat = L.rCampo(tcInt, S("cStat")).toInt();
    xMotivo = TextoSefaz(texto("xMotivo"));
    dhResp = L.rCampo(tcDatHor, S("dhResp")).toDouble();
    ultNSU = texto("ultNSU");
    maxNSU = texto("maxNSU");

    qsizetype restante = kMaxDocZipResposta;
    for (int n = 1;; ++n) {
        const QByteArray grupo = L.rExtrai(2, S("docZip"), QString(), n);
        if (grupo.isEmpty())
            break;
        TdocZipCollectionItem& item = docZip.New();
        item.NSU = TextoLimitado(L.rAtributo(S("NSU="), S("docZip")), 20);
        QString nome = TextoLimitado(L.rAtributo(S("schema="), S("docZip")), 100);
        nome = nome.left(nome.indexOf(QLatin1Char('_')) < 0 ? nome.size() : nome.indexOf(QLatin1Char('_')));
        if (!nome.startsWith(QLatin1String("sch")))
            nome.prepend(S("sch"));
        const qsizetype a = grupo.indexOf('>') + 1;
        const qsizetype b = grupo.indexOf("</docZip");
        item.InfZip = QString::fromUtf8(grupo.mid(a, b - a));
        try {
            try {
                item.schema = StrToSchemaDFe(nome);
            } catch (const ECrvException&) {
                throw ECrvException(S("\"%1\" não é um valor TSchemaDFe válido.").arg(nome));
            }
            const QByteArray xml = DescompactarDocZip(item.InfZip, qMin(kMaxDocZip, restante));
            restante -= xml.size();
            lerDocumento(item, xml);
        } catch (const ECrvException& e) {
            item.XML.clear();
            item.Erro = S("Documento de NSU %1: %2").arg(item.NSU, e.Message());
        }
    }
    L.Arquivo = XML;
    return true;
}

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
    auto moeda = [&](const QString& tag) {
        Currency c;
        return Currency::TryParseXml(texto(tag), c) ? c : Currency();
    };
    auto evento = [&](const QString& tag) {
        bool ok = false;
        return StrToTpEventoDFe(ok, texto(tag), K);
    };
    const QString ch = S("ch") + K;
    bool ok = false;
    const QString documento = QString::fromUtf8(comDeclaracao(xml));

    if (!D.rExtrai(1, S("res") + K).isEmpty()) {
        item.XML = documento;
        TresDFe& r = item.resDFe;
        r.chDFe = texto(ch);
        r.CNPJCPF = cnpjcpf();
        r.xNome = texto(S("xNome"));
        r.IE = texto(S("IE"));
        r.dhEmi = dataHora(S("dhEmi"));
        r.tpNF = StrToTipoNFe(ok, texto(S("tpNF")));
        r.vNF = moeda(S("vNF"));
        r.digVal = texto(S("digVal"));
        r.dhRecbto = dataHora(S("dhRecbto"));
        r.nProt = texto(S("nProt"));
        r.cSitDFe = StrToSituacaoDFe(ok, texto(S("cSitNFe")));
    }
    if (!D.rExtrai(1, S("resEvento")).isEmpty()) {
        item.XML = documento;
        TresEvento& r = item.resEvento;
        r.cOrgao = inteiro(S("cOrgao"));
        r.CNPJCPF = cnpjcpf();
        r.chDFe = texto(ch);
        r.dhEvento = dataHora(S("dhEvento"));
        r.tpEvento = evento(S("tpEvento"));
        r.codigoEvento = texto(S("tpEvento"));
        r.nSeqEvento = static_cast<int8_t>(inteiro(S("nSeqEvento")));
        r.xEvento = texto(S("xEvento"));
        r.dhRecbto = dataHora(S("dhRecbto"));
        r.nProt = texto(S("nProt"));
    }
    const QString minusculo = K.toLower();
    for (const QString& tag : {minusculo + S("Proc"), minusculo + S("OSProc"), minusculo + S("SimpProc"), S("GTVeProc")}) {
        if (D.rExtrai(1, tag).isEmpty())
            continue;
        item.XML = documento;
        TresDFe& r = item.resDFe;
        const QByteArray inf = D.rExtrai(2, K == QLatin1String("CTe") ? S("infCte") : S("inf") + K);
        const QByteArray marca = "Id=\"" + K.toUtf8();
        const qsizetype p = inf.indexOf(marca);
        if (p >= 0)
            r.chDFe = QString::fromUtf8(inf.mid(p + marca.size(), 44));
        if (!D.rExtrai(2, S("emit")).isEmpty()) {
            r.CNPJCPF = cnpjcpf();
            r.xNome = texto(S("xNome"));
            r.IE = texto(S("IE"));
        }
        if (!D.rExtrai(2, S("ide")).isEmpty()) {
            r.dhEmi = dataHora(S("dhEmi"));
            if (r.dhEmi == 0)
                r.dhEmi = D.rCampo(tcDat, S("dEmi")).toDouble();
            r.tpNF = StrToTipoNFe(ok, texto(S("tpNF")));
        }
        if (!D.rExtrai(2, S("total")).isEmpty()) {
            r.vNF = moeda(S("vNF"));
            if (r.vNF.IsZero() && !D.rExtrai(3, S("vPrest")).isEmpty())
                r.vNF = moeda(S("vTPrest"));
        }
        if (!D.rExtrai(2, S("infProt")).isEmpty()) {
            r.digVal = texto(S("digVal"));
            r.dhRecbto = dataHora(S("dhRecbto"));
            r.nProt = texto(S("nProt"));
            switch (inteiro(S("cStat"))) {
            case 100: r.cSitDFe = snAutorizado; break;
            case 101: r.cSitDFe = snCancelado; break;
            case 110: r.cSitDFe = snDenegado; break;
            case 132: r.cSitDFe = snEncerrado; break;
            default: break;
            }
        }
        break;
    }
    if (!D.rExtrai(1, S("procEvento") + K).isEmpty()) {
        item.XML = documento;
        TprocEvento& e = item.procEvento;
        e.Id = atributo(S("Id="));
        e.cOrgao = inteiro(S("cOrgao"));
        e.tpAmb = StrToTipoAmbiente(ok, texto(S("tpAmb")));
        e.CNPJ = texto(S("CNPJ"));
        e.chDFe = texto(ch);
        e.dhEvento = dataHora(S("dhEvento"));
        e.tpEvento = evento(S("tpEvento"));
        e.nSeqEvento = inteiro(S("nSeqEvento"));
        e.verEvento = texto(S("verEvento"));
        if (!D.rExtrai(2, S("detEvento")).isEmpty()) {
            TprocEvento_DetEvento& d = e.detEvento;
            d.versao = atributo(S("versao="), S("detEvento"));
            d.nProt = texto(S("nProt"));
            d.xJust = texto(S("xJust"));
            d.xCorrecao = texto(S("xCorrecao"));
            d.descEvento = texto(S("descEvento"));
            d.tpAutor = inteiro(S("tpAutor"));
            d.verAplic = texto(S("verAplic"));
            if (!D.rExtrai(3, S("CTe")).isEmpty()) {
                d.CTe.chCTe = texto(S("chCTe"));
                d.CTe.modal = StrToModal(ok, texto(S("modal")));
                d.CTe.dhEmi = dataHora(S("dhEmi"));
                d.CTe.nProt = texto(S("nProt"));
                d.CTe.dhRecbto = dataHora(S("dhRecbto"));
            }
            if (!D.rExtrai(3, S("emit")).isEmpty()) {
                d.Emit.CNPJ = texto(S("CNPJ"));
                d.Emit.IE = texto(S("IE"));
                d.Emit.xNome = texto(S("xNome"));
            }
            for (int n = 1; !D.rExtrai(3, S("itensAverbados"), QString(), n).isEmpty(); ++n) {
                TitensAverbadosCollectionItem& i = d.itensAverbados.New();
                i.dhEmbarque = dataHora(S("dhEmbarque"));
                i.dhAverbacao = dataHora(S("dhAverbacao"));
                i.nDue = texto(S("nDue"));
                i.nItem = inteiro(S("nItem"));
                i.nItemDue = inteiro(S("nItemDue"));
                i.qItem = inteiro(S("qItem"));
                i.motAlteracao = inteiro(S("motAlteracao"));
            }
        }
        if (!D.rExtrai(2, S("retEvento")).isEmpty() || !D.rExtrai(2, S("retEvento") + K).isEmpty()) {
            TprocEvento_RetInfEvento& r = e.RetinfEvento;
            r.Id = atributo(S("Id="));
            r.tpAmb = StrToTipoAmbiente(ok, texto(S("tpAmb")));
            r.verAplic = texto(S("verAplic"));
            r.cOrgao = inteiro(S("cOrgao"));
            r.cStat = inteiro(S("cStat"));
            r.xMotivo = TextoSefaz(texto(S("xMotivo")));
            r.chDFe = texto(ch);
            r.tpEvento = evento(S("tpEvento"));
            r.xEvento = texto(S("xEvento"));
            r.nSeqEvento = inteiro(S("nSeqEvento"));
            r.CNPJDest = texto(S("CNPJDest"));
            r.dhRegEvento = dataHora(S("dhRegEvento"));
            r.nProt = texto(S("nProt"));
        }
    }
}
