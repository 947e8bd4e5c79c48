/*
 * Picks elements and text out of libxml2 trees for the reply parsers, matching names together with
 * the NF-e namespace and capping how much text is kept. LerRespostaSefaz builds a tree only for a
 * text whose size and root pass; the node, child, text and attribute readers then work on that
 * tree. XmlNaNFe goes the other way and serialises one element from a private copy, so the
 * caller's tree is not altered. RaizDaNFe and NamespaceDaRaiz need no tree: they stream raw bytes
 * up to the first element.
 */
#include "messages/pcnLeituraNo.h"

#include <libxml/xmlreader.h>

#include <cstring>

#include "TrechoTexto.h"
#include "pcnProcNFe.h"

namespace {

// An element without a namespace does not match, even when its local name is in the list.
bool NomeEsperado(const char* local, const char* ns, std::initializer_list<const char*> nomes)
{
    if (!local || !ns || std::strcmp(ns, NAME_SPACE_NFE) != 0)
        return false;
    for (const char* n : nomes)
        if (std::strcmp(local, n) == 0)
            return true;
    return false;
}

} // namespace

QString RespostaMaiorQueOLimite()
{
    // The integer division gives whole decimal megabytes: 10'000'000 / 1'000'000 prints 10, so the
    // message follows the constant.
    return QStringLiteral("Erro ao obter resposta do webservice: resposta maior que o limite de %1 MB; descartada.")
        .arg(kMaxTextoResposta / 1'000'000);
}

bool NoDaNFe(const TCrvXmlNode* no, std::initializer_list<const char*> nomes)
{
    const xmlNode* x = no ? no->Interno() : nullptr;
    if (!x || x->type != XML_ELEMENT_NODE)
        return false;
    return NomeEsperado(reinterpret_cast<const char*>(x->name),
                        x->ns ? reinterpret_cast<const char*>(x->ns->href) : nullptr, nomes);
}

std::vector<const TCrvXmlNode*> FilhosDaNFe(const TCrvXmlNode* no, const char* nome)
{
    // The pointers are borrowed from the tree of `no` and must not outlive its document.
    std::vector<const TCrvXmlNode*> r;
    if (!no)
        return r;
    for (const TCrvXmlNode* f : no->Childrens())
        if (NoDaNFe(f, {nome}))
            r.push_back(f);
    return r;
}

namespace {

// Compared by URI, not by pointer: each declaration in a tree is its own xmlNs, even for the same
// namespace.
bool DaNFe(const xmlNs* ns) { return ns && ns->href && std::strcmp(reinterpret_cast<const char*>(ns->href), NAME_SPACE_NFE) == 0; }

// Names in SEFAZ's namespace put in `ns` (none: the default of the document they go into).
void RebaterNamespaceDaNFe(xmlNodePtr no, xmlNsPtr ns)
{
    for (; no; no = no->next) {
        if (no->type != XML_ELEMENT_NODE)
            continue;
        if (DaNFe(no->ns))
            no->ns = ns;
        // A default declaration does not apply to attributes, so theirs is cleared instead of
        // pointed at `ns`.
        for (xmlAttrPtr a = no->properties; a; a = a->next)
            if (DaNFe(a->ns))
                a->ns = nullptr;
        RebaterNamespaceDaNFe(no->children, ns);
    }
}

// The declarations of SEFAZ's namespace dropped, once no name uses them.
void SemDeclaracoesDaNFe(xmlNodePtr no)
{
    for (; no; no = no->next) {
        if (no->type != XML_ELEMENT_NODE)
            continue;
        // `elo` points at the link itself, so the first declaration and a middle one are unlinked
        // the same way.
        xmlNsPtr* elo = &no->nsDef;
        while (*elo) {
            xmlNsPtr d = *elo;
            if (DaNFe(d)) {
                *elo = d->next;
                d->next = nullptr;
                xmlFreeNs(d);
            } else {
                elo = &d->next;
            }
        }
        SemDeclaracoesDaNFe(no->children);
    }
}

} // namespace

QByteArray XmlNaNFe(const TCrvXmlNode* no, bool declarar)
{
    const xmlNode* x = no ? no->Interno() : nullptr;
    if (!x || x->type != XML_ELEMENT_NODE)
        return {};
    xmlDocPtr doc = xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"));
    // a copy in a document of its own: the namespaces declared above it come along on it
    xmlNodePtr copia = xmlDocCopyNode(const_cast<xmlNode*>(x), doc, 1);
    QByteArray r;
    if (copia) {
        xmlDocSetRootElement(doc, copia);
        // Created unattached: already on the copy, it would be freed by SemDeclaracoesDaNFe while
        // the names point to it. It is linked in afterwards.
        xmlNsPtr padrao = declarar ? xmlNewNs(nullptr, reinterpret_cast<const xmlChar*>(NAME_SPACE_NFE), nullptr) : nullptr;
        // Names are moved first and declarations freed second; the other order would leave names
        // pointing at freed memory.
        RebaterNamespaceDaNFe(copia, padrao);
        SemDeclaracoesDaNFe(copia);
        if (padrao) {
            padrao->next = copia->nsDef;
            copia->nsDef = padrao;
        }
        xmlBufferPtr buf = xmlBufferCreate();
        xmlNodeDump(buf, doc, copia, 0, 0);
        r = QByteArray(reinterpret_cast<const char*>(xmlBufferContent(buf)), xmlBufferLength(buf));
        xmlBufferFree(buf);
    }
    // Frees the copy and the declaration linked to it as well.
    xmlFreeDoc(doc);
    return r;
}

namespace {

// Local name and namespace of the first element, read only as far as it: no network, no
// entities, no DTD loaded. False when there is none.
bool LerRaiz(const QByteArray& xml, QByteArray& local, QByteArray& ns)
{
    xmlTextReaderPtr leitor = xmlReaderForMemory(xml.constData(), static_cast<int>(xml.size()), nullptr, nullptr,
                                                 XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!leitor)
        return false;
    bool achou = false;
    // Comments and other nodes before the root are skipped; a result other than 1 (end or error)
    // leaves `achou` false.
    while (xmlTextReaderRead(leitor) == 1) {
        if (xmlTextReaderNodeType(leitor) != XML_READER_TYPE_ELEMENT)
            continue;
        local = reinterpret_cast<const char*>(xmlTextReaderConstLocalName(leitor));
        const xmlChar* uri = xmlTextReaderConstNamespaceUri(leitor);
        // A null array marks a root without namespace; RaizDaNFe turns it back into a null
        // pointer.
        ns = uri ? QByteArray(reinterpret_cast<const char*>(uri)) : QByteArray();
        achou = true;
        break;
    }
    xmlFreeTextReader(leitor);
    return achou;
}

} // namespace

bool RaizDaNFe(const QByteArray& xml, std::initializer_list<const char*> nomes)
{
    QByteArray local, ns;
    // Only the first start tag is judged, so true does not mean that the rest is well-formed.
    return LerRaiz(xml, local, ns) && NomeEsperado(local.constData(), ns.isNull() ? nullptr : ns.constData(), nomes);
}

QString NamespaceDaRaiz(const QByteArray& xml)
{
    QByteArray local, ns;
    LerRaiz(xml, local, ns);
    return QString::fromUtf8(ns);
}

namespace {

// Text of a chain of nodes and their descendants, appended to `saida` until it holds `ate` bytes.
void JuntarTexto(const xmlNode* no, QByteArray& saida, qsizetype ate)
{
    for (; no && saida.size() < ate; no = no->next) {
        if ((no->type == XML_TEXT_NODE || no->type == XML_CDATA_SECTION_NODE) && no->content) {
            const char* c = reinterpret_cast<const char*>(no->content);
            // The cut is by bytes and may fall inside a UTF-8 character.
            saida.append(c, qMin<qsizetype>(qsizetype(std::strlen(c)), ate - saida.size()));
        } else if (no->type == XML_ELEMENT_NODE) {
            JuntarTexto(no->children, saida, ate);
        }
    }
}

// The trimmed text of a chain of nodes up to `maximo` characters (its start beyond them).
QString TextoLimitadoDe(const xmlNode* primeiro, qsizetype maximo)
{
    // enough bytes for `maximo` characters after blanks at the start (as the excerpt rule reads)
    const qsizetype janela = maximo * 4 + 16;
    QByteArray bytes;
    // One byte beyond the window is requested, so a larger size proves the text is longer than it.
    // For 1000 characters the window is 4016 bytes and at most 4017 are gathered.
    JuntarTexto(primeiro, bytes, janela + 1);
    if (bytes.size() > janela)
        return TrechoDe(bytes, maximo);
    // Nothing was cut on this path, so decoding sees whole characters.
    return TextoLimitado(QString::fromUtf8(bytes).trimmed(), maximo);
}

} // namespace

QString TextoLimitado(const QString& texto, qsizetype maximo)
{
    return texto.size() <= maximo ? texto : TrechoDe(texto, maximo);
}

QString TextoDoNo(const TCrvXmlNode* no, qsizetype maximo)
{
    const xmlNode* x = no ? no->Interno() : nullptr;
    return x ? TextoLimitadoDe(x->children, maximo) : QString();
}

QString AtributoNo(const TCrvXmlNode* no, const QString& nome, qsizetype maximo)
{
    const TCrvXmlAttribute* a = no ? no->Attributes().GetItem(nome) : nullptr;
    const xmlAttr* x = a ? a->Interno() : nullptr;
    // libxml2 stores an attribute's value as child nodes, so the element text reader serves here
    // too.
    return x ? TextoLimitadoDe(x->children, maximo) : QString();
}

std::unique_ptr<TCrvXmlDocument> LerRespostaSefaz(const QString& xml, std::initializer_list<const char*> nomes)
{
    if (xml.size() > kMaxTextoResposta || xml.trimmed().isEmpty())
        return nullptr;
    auto doc = std::make_unique<TCrvXmlDocument>();
    try {
        doc->LoadFromXml(xml);
    } catch (const std::exception&) {
        return nullptr;
    }
    // The move must be explicit, because a conditional expression does not move a local by itself.
    return NoDaNFe(doc->Root(), nomes) ? std::move(doc) : nullptr;
}
