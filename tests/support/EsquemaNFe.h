#pragma once

#include <QByteArray>
#include <QString>

namespace caravo::test {

// Validates an XML text against an XSD with libxml2 (no network, no entity expansion).
// Returns the list of errors joined by line breaks; empty when the document is valid.
QString ErrosDeEsquema(const QByteArray& xml, const QString& caminhoXsd);

// The NF-e 4.00 schema shipped with the program (data/schemas/NFe/nfe_v4.00.xsd).
QString EsquemaNFe400();
// The distribution form (nfeProc) of the same package.
QString EsquemaProcNFe400();
// An NF-e/NFC-e checked under the package the program ships and under the official one kept in the
// shared folder (where that folder is at hand); the errors of each, named by package.
QString ErrosNosDoisPacotes(const QByteArray& xml);

} // namespace caravo::test
