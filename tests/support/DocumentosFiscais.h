#pragma once

// Real NF-e/NFC-e documents for the printing tests: the fiscal model's golden files read back
// with the program's own reader, as a stored XML is reloaded before printing.

#include "pcnNFe.h"

#include <QString>
#include <memory>

namespace caravo::test {

// tests/fiscal_model/data/golden/<nome>, read with TNFeR; fails the test when unreadable.
std::unique_ptr<TNFe> LerDocumentoGolden(const QString& nome);
// Any NF-e/nfeProc text read with TNFeR.
std::unique_ptr<TNFe> LerDocumentoXml(const QByteArray& xml);

} // namespace caravo::test
