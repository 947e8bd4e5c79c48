#include "messages/pcnLeituraNo.h"

#include <libxml/xmlreader.h>

#include <cstring>

#include "pcnProcNFe.h"

namespace {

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

bool NoDaNFe(const TCrvXmlNode* no, std::initializer_list<const char*> nomes)
{
    const xmlNode* x = no ? no->Interno() : nullptr;
    if (!x || x->type != XML_ELEMENT_NODE)
        return false;
    return NomeEsperado(reinterpret_cast<const char*>(x->name),
                        x->ns ? reinterpret_cast<const char*>(x->ns->href) : nullptr, nomes);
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
    while (xmlTextReaderRead(leitor) == 1) {
        if (xmlTextReaderNodeType(leitor) != XML_READER_TYPE_ELEMENT)
            continue;
        local = reinterpret_cast<const char*>(xmlTextReaderConstLocalName(leitor));
        const xmlChar* uri = xmlTextReaderConstNamespaceUri(leitor);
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
    return LerRaiz(xml, local, ns) && NomeEsperado(local.constData(), ns.isNull() ? nullptr : ns.constData(), nomes);
}

QString NamespaceDaRaiz(const QByteArray& xml)
{
    QByteArray local, ns;
    LerRaiz(xml, local, ns);
    return QString::fromUtf8(ns);
}
