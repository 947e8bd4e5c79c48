#pragma once

#include <QString>

namespace caravo::test {

// Gives the test process its own Caravo root under a temporary folder, so no
// suite ever touches the user's ~/Caravo.
void PrepararAmbienteTeste();

// Folder of the project sources (fixtures, db scripts, data).
QString PastaFontes();

// Folder shared with the project (official schemas, IBGE data).
QString PastaCompartilhada();

// A fresh empty folder below the test root.
QString NovaPastaTemporaria(const QString& prefixo = QStringLiteral("t"));

} // namespace caravo::test
