/*
 * Turns stored XML, from memory or a golden file, into a TNFe for tests, throwing
 * std::runtime_error when the file can't be opened or the reader refuses it.
 */
#include "DocumentosFiscais.h"

#include "TestEnv.h"
#include "pcnNFeR.h"

#include <QFile>
#include <stdexcept>

namespace caravo::test {

std::unique_ptr<TNFe> LerDocumentoXml(const QByteArray& xml)
{
    auto nfe = std::make_unique<TNFe>();
    // The reader gets a raw pointer; ownership stays with nfe and passes to the caller.
    TNFeR leitor(nfe.get());
    leitor.Leitor.Arquivo = xml;
    if (!leitor.LerXml())
        throw std::runtime_error("document not read");
    return nfe;
}

std::unique_ptr<TNFe> LerDocumentoGolden(const QString& nome)
{
    QFile f(PastaFontes() + QStringLiteral("/tests/fiscal_model/data/golden/") + nome);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(("missing golden file " + nome).toStdString());
    return LerDocumentoXml(f.readAll());
}

} // namespace caravo::test
