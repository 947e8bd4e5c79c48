#include "support/ModuloNFeNaSefaz.h"

#include <QDir>
#include <QFile>

#include "CaravoRoot.h"
#include "component/CrvNFe.h"
#include "support/CertificadosTeste.h"
#include "support/FakeSefaz.h"
#include "support/TestEnv.h"
#include "uModuloNFe.h"

namespace caravo::test {

std::unique_ptr<TdmNFe> ModuloNFeNaSefaz(const FakeSefaz& sefaz)
{
    const QString origem = PastaFontes() + QStringLiteral("/data/schemas/NFe/");
    const QString schemas = GarantirPastaCaravo(QStringLiteral("C:\\Caravo\\Schemas\\NFe"));
    for (const QString& f : QDir(origem).entryList(QDir::Files))
        QFile::copy(origem + f, schemas + QLatin1Char('/') + f);
    auto dm = std::make_unique<TdmNFe>();
    const QString tabela = NovaPastaTemporaria(QStringLiteral("sefaz")) + QStringLiteral("/CrvNFeServicos.ini");
    sefaz.GravarTabelaServicos(tabela);
    dm->CrvNFe1->Configuracoes().Arquivos().SetIniServicos(tabela);
    dm->CrvNFe1->SSL().ArquivoCA = ArquivoCATeste();
    return dm;
}

} // namespace caravo::test
