#pragma once

// The NF-e/NFC-e fiscal component: NF-e settings, the layout's namespace and the look-ups of
// services and schemas by layout.

#include "component/CrvDFe.h"
#include "pcnProcNFe.h"  // NAME_SPACE_NFE

class TCrvNFe : public TCrvDFe
{
public:
    TCrvNFe();

    TConfiguracoesNFe& Configuracoes() { return static_cast<TConfiguracoesNFe&>(*m_configuracoes); }

    QString GetNomeModeloDFe() override;
    QString GetNameSpaceURI() override { return QString::fromLatin1(NAME_SPACE_NFE); }
    QString ObterNomeSchemaServico(const QString& NomeServico) override;

    using TCrvDFe::LerServicoDeParams;
    using TCrvDFe::LerVersaoDeParams;
    // The service of a layout in the settings' state (or its contingency authorizer), environment
    // and layout version.
    void LerServicoDeParams(TLayOut LayOutServico, double& Versao, QString& URL, QString& Servico,
                            QString& SoapAction);
    QString LerVersaoDeParams(TLayOut LayOutServico);
    QString GerarNomeArqSchema(TLayOut ALayOut, double VersaoServico);
    QString GerarNomeArqSchemaEvento(TSchemaNFe ASchemaEventoNFe, double VersaoServico);

    // What the component is doing; OnStatusChange fires only on a change.
    TStatusCrvNFe Status() const { return m_status; }
    void SetStatus(TStatusCrvNFe valor);

private:
    TStatusCrvNFe m_status = stIdle;
};
