#pragma once

// The NF-e data module made for a test and aimed at the fake SEFAZ: the official schema package in
// the Caravo root's schema folder (where SetCertificados points the component), an address table
// sending every service to the peer, and the test CA trusted. SetCertificados keeps all three.

#include <QString>
#include <memory>

class TdmNFe;

namespace caravo::test {

class FakeSefaz;

std::unique_ptr<TdmNFe> ModuloNFeNaSefaz(const FakeSefaz& sefaz);

// The official NF-e schemas copied into the program's folder `pasta` ("C:\\Caravo\\Schemas\\..."),
// made when missing; a folder some road of the program already made (empty) gets them as well. Its
// path under the current root.
QString InstalarSchemasNFe(const QString& pasta);

} // namespace caravo::test
