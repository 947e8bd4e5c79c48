/*
 * Checks XML text against an XSD with libxml2 and hands the errors back as text, one per line.
 * ErrosDeEsquema takes the parsed schema from a cache keyed by path, parses the document and
 * validates it, with one callback gathering messages into one list. ErrosNosDoisPacotes runs this
 * once per schema package. The cache has no lock, so calls must not overlap between threads.
 */
#include "support/EsquemaNFe.h"

#include <QFile>
#include <QHash>
#include <QStringList>

#include <libxml/parser.h>
#include <libxml/xmlschemas.h>

#include "support/TestEnv.h"

namespace caravo::test {

namespace {

void coletar(void* ctx, const xmlError* erro)
{
    auto* lista = static_cast<QStringList*>(ctx);
    // libxml2 ends its messages with a line break; trimming keeps one error per line after the
    // join.
    lista->append(QStringLiteral("linha %1: %2").arg(erro->line).arg(QString::fromUtf8(erro->message).trimmed()));
}

// Parsing the NF-e schema takes a while; each test process keeps the parsed schemas.
xmlSchemaPtr esquema(const QString& caminho, QStringList& erros)
{
    // Never destroyed, so the schemas stay reachable until the process ends (a leak checker
    // would otherwise count them once static destructors have run).
    static auto& cache = *new QHash<QString, xmlSchemaPtr>;
    if (auto it = cache.find(caminho); it != cache.end())
        return it.value();
    xmlSchemaParserCtxtPtr pc = xmlSchemaNewParserCtxt(caminho.toUtf8().constData());
    xmlSchemaSetParserStructuredErrors(pc, reinterpret_cast<xmlStructuredErrorFunc>(coletar), &erros);
    xmlSchemaPtr s = xmlSchemaParse(pc);
    xmlSchemaFreeParserCtxt(pc);
    // A failed parse is not cached, so the next call tries the file again and reports its errors
    // again.
    if (s)
        cache.insert(caminho, s);
    return s;
}

} // namespace

QString ErrosDeEsquema(const QByteArray& xml, const QString& caminhoXsd)
{
    QStringList erros;
    xmlSchemaPtr s = esquema(caminhoXsd, erros);
    if (!s)
        return QStringLiteral("esquema ilegível: ") + erros.join(u'\n');
    xmlDocPtr doc = xmlReadMemory(xml.constData(), int(xml.size()), "doc.xml", "UTF-8", XML_PARSE_NONET);
    if (!doc)
        return QStringLiteral("XML mal formado");
    xmlSchemaValidCtxtPtr vc = xmlSchemaNewValidCtxt(s);
    xmlSchemaSetValidStructuredErrors(vc, reinterpret_cast<xmlStructuredErrorFunc>(coletar), &erros);
    const int r = xmlSchemaValidateDoc(vc, doc);
    xmlSchemaFreeValidCtxt(vc);
    xmlFreeDoc(doc);
    // Validation can fail without reporting a message; this entry keeps an empty result meaning
    // "valid".
    if (r != 0 && erros.isEmpty())
        erros.append(QStringLiteral("inválido (%1)").arg(r));
    return erros.join(u'\n');
}

QString EsquemaNFe400() { return PastaFontes() + QStringLiteral("/data/schemas/NFe/nfe_v4.00.xsd"); }
QString EsquemaProcNFe400() { return PastaFontes() + QStringLiteral("/data/schemas/NFe/procNFe_v4.00.xsd"); }

QString ErrosNosDoisPacotes(const QByteArray& xml)
{
    QStringList erros;
    if (const QString e = ErrosDeEsquema(xml, EsquemaNFe400()); !e.isEmpty())
        erros << QStringLiteral("pacote do programa: ") + e;
    const QString oficial = PastaCompartilhada() + QStringLiteral("/schemas/nfe/nfe_v4.00.xsd");
    // Without the shared copy only the program's package is checked, so an empty result then
    // speaks for that one alone.
    if (QFile::exists(oficial))
        if (const QString e = ErrosDeEsquema(xml, oficial); !e.isEmpty())
            erros << QStringLiteral("pacote oficial: ") + e;
    return erros.join(u'\n');
}

} // namespace caravo::test
