/*
 * Fills a TRetEventoNFe from an event reply or a stored event document. LerXml parses the text in
 * XmlRetorno and passes the root to LerNo, which also takes an element that is already parsed. By
 * the root's local name, LerNo runs lerEvento for the event as it was sent, lerLote for the
 * authority's answer, or both. The list items are appended and nothing here clears them, so a
 * second read into the same object adds to the first; use a fresh object for each document.
 */
#include "messages/pcnRetEnvEventoNFe.h"

#include "Currency.h"
#include "messages/pcnLeituraNo.h"
#include "webservices/ResultadoSefaz.h"

namespace {
const TCrvXmlNode* Filho(const TCrvXmlNode* no, const char* nome) { return FilhoNo(no, QString::fromLatin1(nome)); }
QString Texto(const TCrvXmlNode* no, const char* nome) { return TextoNo(no, QString::fromLatin1(nome)); }
int Inteiro(const TCrvXmlNode* no, const char* nome) { return InteiroNo(no, QString::fromLatin1(nome)); }
TDateTime DataHora(const TCrvXmlNode* no, const char* nome) { return DataHoraNo(no, QString::fromLatin1(nome)); }
QString Atributo(const TCrvXmlNode* no, const char* nome) { return AtributoNo(no, QString::fromLatin1(nome)); }
// amounts straight from the text into the fixed-point value
Currency Moeda(const TCrvXmlNode* no, const char* nome)
{
    Currency c;
    // When the parse fails, a fresh Currency is returned and not c, so nothing a failed parse may
    // have left in c gets out.
    return Currency::TryParseXml(Texto(no, nome), c) ? c : Currency();
}
// E is deduced from the converter. Its ok flag is dropped, so a missing or unknown code raises no
// error here and becomes whatever value conv returns for it.
template <class E>
E Codigo(const TCrvXmlNode* no, const char* nome, E (*conv)(bool&, const QString&))
{
    bool ok = false;
    return conv(ok, Texto(no, nome));
}
} // namespace


bool TRetEventoNFe::LerXml()
{
    const auto doc = LerRespostaSefaz(XmlRetorno, {"procEventoNFe", "envEvento", "retEnvEvento", "evento"});
    return doc && LerNo(doc->Root());
}

bool TRetEventoNFe::LerNo(const TCrvXmlNode* raiz)
{
    // another namespace's element of the same name (a relay's, another authority's) is not SEFAZ's
    if (!NoDaNFe(raiz, {"procEventoNFe", "envEvento", "retEnvEvento", "evento"}))
        return false;
    // An exception from any field ends the read as false, but the fields assigned before it keep
    // their new values; after false the object may be half filled.
    try {
        const QString nome = raiz->LocalName();
        if (nome == QLatin1String("procEventoNFe") || nome == QLatin1String("envEvento")) {
            // lerLote reads this attribute again; setting it here also fills versao when a missing
            // evento ends the read just below.
            versao = Atributo(raiz, "versao");
            const TCrvXmlNode* evento = Filho(raiz, "evento");
            if (!evento)
                return false;
            lerEvento(Filho(evento, "infEvento"));
            // The answers are looked up as children of the root, beside evento, so the root is
            // passed and not evento.
            lerLote(raiz);
        } else if (nome == QLatin1String("retEnvEvento")) {
            lerLote(raiz);
        } else if (nome == QLatin1String("evento")) {
            // A bare evento has no answer part: versao, idLote, cStat and retEvento stay as they
            // were.
            lerEvento(Filho(raiz, "infEvento"));
        }
        // only an unprefixed Signature right under the root
        LerSignature(raiz->Childrens().Find(QStringLiteral("Signature")), signature);
        // True means the document was read, not that the event was accepted; that is told by
        // cStat, of the batch and of each retEvento item.
        return true;
    } catch (...) {
        return false;
    }
}

void TRetEventoNFe::lerEvento(const TCrvXmlNode* inf)
{
    // An evento without infEvento is tolerated: InfEvento stays untouched and LerNo can still
    // return true.
    if (!inf)
        return;
    TInfEvento& e = InfEvento;
    e.id = Atributo(inf, "Id");
    e.SetcOrgao(Inteiro(inf, "cOrgao"));
    e.tpAmb = Codigo(inf, "tpAmb", StrToTipoAmbiente);
    e.CNPJ = CNPJCPFNo(inf);
    e.chNFe = Texto(inf, "chNFe");
    // The raw text goes along with the parsed value because a TDateTime is a plain number with no
    // UTC offset, while the text may end in one such as -03:00.
    e.dhEvento = DataHoraComFusoDoTexto(DataHora(inf, "dhEvento"), Texto(inf, "dhEvento"));
    e.tpEvento = Codigo(inf, "tpEvento", StrToTpEventoNFe);
    e.nSeqEvento = Inteiro(inf, "nSeqEvento");
    e.versaoEvento = Texto(inf, "verEvento");
    const TCrvXmlNode* det = Filho(inf, "detEvento");
    if (!det)
        return;
    // One record serves the different kinds of event, so a given document has only some of these
    // elements; tpEvento tells which fields matter.
    TDetEvento& d = e.detEvento;
    d.versao = Atributo(det, "versao");
    d.descEvento = Texto(det, "descEvento");
    d.xCorrecao = Texto(det, "xCorrecao");
    d.nProt = Texto(det, "nProt");
    d.xJust = Texto(det, "xJust");
    d.verAplic = Texto(det, "verAplic");
    d.IE = Texto(det, "IE");
    d.nDoc = Texto(det, "nDoc");
    d.xNome = Texto(det, "xNome");
    d.hashComprovante = Texto(det, "hashComprovante");
    d.nProtEvento = Texto(det, "nProtEvento");
    d.xJustMotivo = Texto(det, "xJustMotivo");
    d.hashTentativaEntrega = Texto(det, "hashTentativaEntrega");
    d.SetxCondUso(Texto(det, "xCondUso"));
    d.cOrgaoAutor = Inteiro(det, "cOrgaoAutor");
    d.nTentativa = Inteiro(det, "nTentativa");
    d.tpAutor = Codigo(det, "tpAutor", StrToTipoAutor);
    d.tpNF = Codigo(det, "tpNF", StrToTipoNFe);
    d.tpAutorizacao = Codigo(det, "tpAutorizacao", StrToAutorizacao);
    d.tpMotivo = Codigo(det, "tpMotivo", StrToTpMotivo);
    d.dhEmi = DataHora(det, "dhEmi");
    d.dhEntrega = DataHora(det, "dhEntrega");
    d.dhHashComprovante = DataHora(det, "dhHashComprovante");
    d.dhTentativaEntrega = DataHora(det, "dhTentativaEntrega");
    d.dhHashTentativaEntrega = DataHora(det, "dhHashTentativaEntrega");
    d.latGPS = DecimalNo(det, QStringLiteral("latGPS"), TCrvTipoConteudo::tcDe6);
    d.longGPS = DecimalNo(det, QStringLiteral("longGPS"), TCrvTipoConteudo::tcDe6);
    if (const TCrvXmlNode* dest = Filho(det, "dest")) {
        d.dest.UF = Texto(dest, "UF");
        d.dest.CNPJCPF = CNPJCPFNo(dest);
        d.dest.idEstrangeiro = Texto(dest, "idEstrangeiro");
        d.dest.IE = Texto(dest, "IE");
        // The amounts sit inside dest in the XML but are stored in the detail record itself, not
        // in d.dest.
        d.vNF = Moeda(dest, "vNF");
        d.vICMS = Moeda(dest, "vICMS");
        d.vST = Moeda(dest, "vST");
    }
    if (const TCrvXmlNode* aut = Filho(det, "autXML"))
        d.autXML.New().CNPJCPF = CNPJCPFNo(aut);
}

void TRetEventoNFe::lerLote(const TCrvXmlNode* raiz)
{
    versao = Atributo(raiz, "versao");
    // Read as 64 bits: a batch number of 15 digits would not fit an int, which ends at 2147483647.
    idLote = Inteiro64No(raiz, QStringLiteral("idLote"));
    tpAmb = Codigo(raiz, "tpAmb", StrToTipoAmbiente);
    verAplic = Texto(raiz, "verAplic");
    cOrgao = Inteiro(raiz, "cOrgao");
    cStat = Inteiro(raiz, "cStat");
    // reasons are kept by their start, as every reply reader keeps them
    xMotivo = TextoSefaz(Texto(raiz, "xMotivo"));
    // SEFAZ's elements by namespace and local name: a reply may write them with a prefix
    for (const TCrvXmlNode* ret : FilhosDaNFe(raiz, "retEvento")) {
        const TCrvXmlNode* inf = Filho(ret, "infEvento");
        // An answer without infEvento adds no item, so retEvento can hold fewer items than the
        // reply has elements.
        if (!inf)
            continue;
        TRetInfEvento& r = retEvento.New().RetInfEvento;
        r.XML = XmlNaNFe(inf);
        r.Id = Atributo(inf, "Id");
        r.tpAmb = Codigo(inf, "tpAmb", StrToTipoAmbiente);
        r.verAplic = Texto(inf, "verAplic");
        r.cOrgao = Inteiro(inf, "cOrgao");
        r.cStat = Inteiro(inf, "cStat");
        r.xMotivo = TextoSefaz(Texto(inf, "xMotivo"));
        r.chNFe = Texto(inf, "chNFe");
        r.tpEvento = Codigo(inf, "tpEvento", StrToTpEventoNFe);
        r.xEvento = Texto(inf, "xEvento");
        r.nSeqEvento = Inteiro(inf, "nSeqEvento");
        r.CNPJDest = Texto(inf, "CNPJDest");
        // CNPJDest holds either document: the CPF is taken only when the CNPJ is absent or empty.
        if (r.CNPJDest.isEmpty())
            r.CNPJDest = Texto(inf, "CPFDest");
        r.emailDest = Texto(inf, "emailDest");
        r.cOrgaoAutor = Inteiro(inf, "cOrgaoAutor");
        r.dhRegEvento = DataHora(inf, "dhRegEvento");
        r.nProt = Texto(inf, "nProt");
        // a pending key is a nested chNFePend, or the element's own text when it has none
        for (const TCrvXmlNode* p : FilhosDaNFe(inf, "chNFePend")) {
            const TCrvXmlNode* dentro = Filho(p, "chNFePend");
            r.chNFePend.New().ChavePend = dentro ? Texto(p, "chNFePend") : TextoDoNo(p);
        }
    }
}
