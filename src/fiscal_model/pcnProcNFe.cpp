/*
 * Joins a signed NFe and the protocol that answers it into one nfeProc document. GerarXML is the
 * entry point: it uses the two XML texts already held in the object, or, when both are empty, has
 * montarDeArquivos fill them from the configured paths or from the plain fields. Problems are
 * collected as alerts in Gerador instead of being thrown, and any alert left after that step stops
 * the build. Fragments are found by plain text search, so tags must appear exactly as spelled
 * here.
 */
#include "pcnProcNFe.h"

#include <QFile>

#include "CrvTimeZone.h"
#include "pcnLeitor.h"

namespace {

// Returns false for an empty path or a file that cannot be opened, leaving texto untouched. An
// empty file still counts as read.
bool lerArquivo(const QString& caminho, QByteArray& texto)
{
    QFile f(caminho);
    if (caminho.isEmpty() || !f.open(QIODevice::ReadOnly))
        return false;
    texto = f.readAll();
    return true;
}

// Text between the first `de` and the next `ate` after it.
QByteArray entre(const QByteArray& s, const QByteArray& de, const QByteArray& ate)
{
    const qsizetype i = s.indexOf(de);
    if (i < 0)
        return QByteArray();
    // The search starts after the opening mark, so an earlier closing mark is ignored and the
    // length below cannot go negative. For "<a>12</a>" i is 0 and j is 5, so mid(3, 2) gives "12".
    const qsizetype j = s.indexOf(ate, i + de.size());
    if (j < 0)
        return QByteArray();
    return s.mid(i + de.size(), j - i - de.size());
}

// A tag missing from fonte yields an empty element, not an omitted one. An opening tag that
// carries attributes counts as missing.
QByteArray elemento(const QByteArray& fonte, const QByteArray& tag)
{
    return "<" + tag + ">" + entre(fonte, "<" + tag + ">", "</" + tag + ">") + "</" + tag + ">";
}

QByteArray esc(const QString& s) { return EscaparXml(s).toUtf8(); }

} // namespace

// Both the copy constructor and operator= rely on this list, so a new field must be added here or
// copies lose it silently.
void TProcNFe::Assign(const TProcNFe& Source)
{
    PathNFe = Source.PathNFe;
    PathRetConsReciNFe = Source.PathRetConsReciNFe;
    PathRetConsSitNFe = Source.PathRetConsSitNFe;
    tpAmb = Source.tpAmb;
    verAplic = Source.verAplic;
    chNFe = Source.chNFe;
    dhRecbto = Source.dhRecbto;
    nProt = Source.nProt;
    digVal = Source.digVal;
    cStat = Source.cStat;
    xMotivo = Source.xMotivo;
    Versao = Source.Versao;
    cMsg = Source.cMsg;
    xMsg = Source.xMsg;
    XML_NFe = Source.XML_NFe;
    XML_prot = Source.XML_prot;
}

// Builds the protNFe from the object's own fields, escaping the free text. It reads no file and
// changes nothing.
QByteArray TProcNFe::protocoloDosCampos() const
{
    // The Id attribute needs the "ID" prefix, while the nProt element below keeps the value as
    // given: "135" becomes Id "ID135".
    const QString id = nProt.contains(QLatin1String("ID")) ? nProt : QStringLiteral("ID") + nProt;
    QString uf = verAplic.left(2);
    // The state is normally the first two letters of verAplic. A value starting with "SV" names no
    // state there, so the first two digits of the key are used, such as 35 from "3519...".
    if (verAplic.startsWith(QLatin1String("SV")))
        uf = CodigoUFToUF(chNFe.left(2).toInt());
    const QDateTime dh = DeTDateTime(dhRecbto);
    QString dhTexto = dh.isValid() ? dh.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")) : QString();
    // A text comparison: "4.00" sorts after "3.10" and gets the time with its zone, "2.00" sorts
    // before it and keeps the local form. An invalid date leaves the element empty.
    if (dh.isValid() && Versao >= QLatin1String("3.10"))
        dhTexto = DataHoraComFuso(dhRecbto, uf);

    QByteArray p = "<protNFe versao=\"" + esc(Versao) + "\"><infProt Id=\"" + esc(id) + "\">";
    p += "<tpAmb>" + TipoAmbienteToStr(tpAmb).toUtf8() + "</tpAmb>";
    p += "<verAplic>" + esc(verAplic) + "</verAplic>";
    p += "<chNFe>" + esc(chNFe) + "</chNFe>";
    p += "<dhRecbto>" + dhTexto.toUtf8() + "</dhRecbto>";
    p += "<nProt>" + esc(nProt) + "</nProt>";
    p += "<digVal>" + esc(digVal) + "</digVal>";
    p += "<cStat>" + QByteArray::number(cStat) + "</cStat>";
    p += "<xMotivo>" + esc(xMotivo) + "</xMotivo>";
    p += "<cMsg>" + QByteArray::number(cMsg) + "</cMsg>";
    p += "<xMsg>" + esc(xMsg) + "</xMsg>";
    p += "</infProt></protNFe>";
    return p;
}

// Takes the protocol from the first source configured: receipt reply, then situation reply, then
// the fields. A set path that cannot be read raises an alert and does not fall through to the next
// source.
void TProcNFe::montarDeArquivos()
{
    QByteArray nfe;
    if (!lerArquivo(PathNFe, nfe))
        Gerador.wAlerta(QStringLiteral("XR04"), QStringLiteral("NFE"), QStringLiteral("NFE"),
                        QStringLiteral("Arquivo não encontrado"));
    // Replaces any key the caller had set. The "NFe" prefix is part of the search mark, so
    // Id="NFe3519" gives "3519".
    chNFe = QString::fromUtf8(entre(nfe, "Id=\"NFe", "\""));
    if (chNFe.trimmed().isEmpty())
        Gerador.wAlerta(QStringLiteral("XR01"), QStringLiteral("ID/NFE"), QStringLiteral("Numero da chave da NFe"),
                        QStringLiteral("Nenhum valor informado"));

    QByteArray protocolo;
    if (!PathRetConsReciNFe.isEmpty()) {
        QByteArray resposta;
        if (!lerArquivo(PathRetConsReciNFe, resposta)) {
            Gerador.wAlerta(QStringLiteral("XR06"), QStringLiteral("PROTOCOLO"), QStringLiteral("PROTOCOLO"),
                            QStringLiteral("Arquivo não encontrado"));
        } else {
            TLeitor leitor;
            leitor.Arquivo = resposta;
            bool achou = false;
            // A reply may hold several protocols. Groups are counted from 1, and the loop ends at
            // the first empty group or at a match that has a protocol number.
            for (int n = 1; !achou; ++n) {
                const QByteArray grupo = leitor.rExtrai(1, QStringLiteral("protNFe"), QString(), n);
                if (grupo.isEmpty())
                    break;
                // only the protocol of this very document may be taken
                if (leitor.rCampo(tcStr, QStringLiteral("chNFe")).toString() != chNFe)
                    continue;
                nProt = leitor.rCampo(tcStr, QStringLiteral("nProt")).toString();
                if (!nProt.isEmpty()) {
                    protocolo = grupo;
                    achou = true;
                }
            }
            if (achou)
                Gerador.ListaDeAlertas.clear();
            else
                Gerador.wAlerta(QStringLiteral("XR01"), QStringLiteral("PROTOCOLO/NFe"),
                                QStringLiteral("Numero do protocolo"), QStringLiteral("Nenhum valor informado"));
        }
    } else if (!PathRetConsSitNFe.isEmpty()) {
        QByteArray resposta;
        if (!lerArquivo(PathRetConsSitNFe, resposta)) {
            Gerador.wAlerta(QStringLiteral("XR06"), QStringLiteral("SITUAÇÃO"), QStringLiteral("SITUAÇÃO"),
                            QStringLiteral("Arquivo não encontrado"));
        } else {
            const QByteArray stat = entre(resposta, "<cStat>", "</cStat>").trimmed();
            // For these three statuses the number and date come from the infCanc group, otherwise
            // from infProt. The marks leave out ">" because attributes may follow the name.
            const QByteArray parte = (stat == "101" || stat == "151" || stat == "155")
                                         ? entre(resposta, "<infCanc", "</infCanc>")
                                         : entre(resposta, "<infProt", "</infProt>");
            // Values cut from the reply are already XML text, so escaping them again would corrupt
            // them; only Versao needs it.
            protocolo = "<protNFe versao=\"" + esc(Versao) + "\"><infProt Id=\"ID"
                        + entre(parte, "<nProt>", "</nProt>") + "\">";
            protocolo += elemento(resposta, "tpAmb") + elemento(resposta, "verAplic") + elemento(resposta, "chNFe");
            protocolo += elemento(parte, "dhRecbto") + elemento(parte, "nProt");
            protocolo += elemento(resposta, "digVal") + elemento(resposta, "cStat") + elemento(resposta, "xMotivo")
                         + elemento(resposta, "cMsg") + elemento(resposta, "xMsg");
            protocolo += "</infProt></protNFe>";
        }
    } else if (!chNFe.isEmpty() || !nProt.isEmpty()) {
        protocolo = protocoloDosCampos();
    } else {
        Gerador.wAlerta(QStringLiteral("XR06"), QStringLiteral("RECIBO/SITUAÇÃO"), QStringLiteral("RECIBO/SITUAÇÃO"),
                        QStringLiteral("Arquivo não encontrado"));
    }
    // Stored even when alerts were raised. Once either text is filled, later GerarXML calls no
    // longer read the paths.
    XML_NFe = nfe;
    XML_prot = protocolo;
}

bool TProcNFe::GerarXML()
{
    Gerador.ListaDeAlertas.clear();
    if (XML_NFe.isEmpty() && XML_prot.isEmpty())
        montarDeArquivos();
    if (!Gerador.ListaDeAlertas.isEmpty() || XML_NFe.isEmpty() || XML_prot.isEmpty())
        return Gerador.ListaDeAlertas.isEmpty();

    // Starting at the root element drops any XML declaration before it, which would be illegal
    // inside nfeProc. The NFe is copied as text, not rebuilt, because altering signed content
    // would invalidate its signature.
    const qsizetype ini = XML_NFe.indexOf("<NFe xmlns");
    const qsizetype fim = ini < 0 ? -1 : XML_NFe.indexOf("</NFe>", ini);
    if (fim < 0) {
        // without a whole NFe element the wrapper would hold a broken document
        Gerador.wAlerta(QStringLiteral("XR01"), QStringLiteral("NFe"), QStringLiteral("NFe"),
                        QStringLiteral("Conteúdo inválido"));
        return false;
    }
    Gerador.ArquivoFormatoXML.clear();
    Gerador.wGrupo(QStringLiteral("?xml version=\"1.0\" encoding=\"UTF-8\"?"), QString(), false);
    Gerador.wGrupo(QStringLiteral("nfeProc versao=\"%1\" xmlns=\"%2\"")
                       .arg(EscaparXml(Versao), QString::fromLatin1(NAME_SPACE_NFE)));
    // fim points at the start of the closing tag, so the cut excludes it and it is added back.
    Gerador.wTexto(XML_NFe.mid(ini, fim - ini) + "</NFe>");
    Gerador.wTexto(XML_prot);
    Gerador.wGrupo(QStringLiteral("/nfeProc"));
    return Gerador.ListaDeAlertas.isEmpty();
}
