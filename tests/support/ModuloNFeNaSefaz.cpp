/*
 * Builds an NF-e data module that talks to the fake SEFAZ: schemas are installed, the peer writes
 * its service table to a temporary file, and the component is pointed at that table and the test
 * CA.
 */
#include "support/ModuloNFeNaSefaz.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "CaravoRoot.h"
#include "component/CrvNFe.h"
#include "support/CertificadosTeste.h"
#include "support/FakeSefaz.h"
#include "support/TestEnv.h"
#include "uModuloNFe.h"

namespace caravo::test {

QString InstalarSchemasNFe(const QString& pasta)
{
    const QString origem = PastaFontes() + QStringLiteral("/data/schemas/NFe/");
    const QString destino = GarantirPastaCaravo(pasta);
    // Files already there are kept, so repeated calls copy only what is missing and never replace
    // a schema.
    for (const QString& f : QDir(origem).entryList(QDir::Files))
        if (!QFileInfo::exists(destino + QLatin1Char('/') + f))
            QFile::copy(origem + f, destino + QLatin1Char('/') + f);
    return destino;
}

std::unique_ptr<TdmNFe> ModuloNFeNaSefaz(const FakeSefaz& sefaz)
{
    InstalarSchemasNFe(QStringLiteral("C:\\Caravo\\Schemas\\NFe"));
    auto dm = std::make_unique<TdmNFe>();
    const QString tabela = NovaPastaTemporaria(QStringLiteral("sefaz")) + QStringLiteral("/CrvNFeServicos.ini");
    sefaz.GravarTabelaServicos(tabela);
    dm->CrvNFe1->Configuracoes().Arquivos().SetIniServicos(tabela);
    dm->CrvNFe1->SSL().ArquivoCA = ArquivoCATeste();
    // The caller owns the module; the peer is only borrowed to write the table.
    return dm;
}

} // namespace caravo::test
