#pragma once

// The counter's NFC-e components aimed at the fake SEFAZ for as long as this lives: the one the sale
// screen configures (TFrmPDV::AoConfigurarNFCe) and the back office's (ComponenteNFCeRetaguarda,
// this one's `retaguarda`), each with folders of its own; both put back when it goes.

#include <functional>

#include "NFCeManutencao.h"
#include "component/CrvNFe.h"
#include "fiscal_services/ComponenteNaSefaz.h"
#include "support/FakeSefaz.h"
#include "uPDV.h"

namespace caravo::test {

class BalcaoNaSefaz
{
public:
    explicit BalcaoNaSefaz(const FakeSefaz& sefaz)
    {
        TFrmPDV::AoConfigurarNFCe = [&sefaz](TCrvNFe& c) {
            PrepararComponenteNaSefaz(c, sefaz);
            PrepararPastasDeArquivos(c);
        };
        PrepararComponenteNaSefaz(retaguarda, sefaz);
        PrepararPastasDeArquivos(retaguarda);
        retaguarda.Configuracoes().Geral().SetModeloDF(moNFCe);
        retaguarda.Configuracoes().Geral().SetIdCSC(QStringLiteral("000001"));
        retaguarda.Configuracoes().Geral().SetCSC(QStringLiteral("CSCTESTE0123456789"));
        anterior = ComponenteNFCeRetaguarda;
        ComponenteNFCeRetaguarda = [this]() -> TCrvNFe& { return retaguarda; };
    }
    ~BalcaoNaSefaz()
    {
        TFrmPDV::AoConfigurarNFCe = nullptr;
        ComponenteNFCeRetaguarda = anterior;
    }
    BalcaoNaSefaz(const BalcaoNaSefaz&) = delete;
    BalcaoNaSefaz& operator=(const BalcaoNaSefaz&) = delete;

    TCrvNFe retaguarda;

private:
    std::function<TCrvNFe&()> anterior;
};

} // namespace caravo::test
