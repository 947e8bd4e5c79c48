/*
 * Declares the status query as one more service on the shared NF-e base, overriding only the steps
 * that differ. The accessors return what the last reply filled in; before that they give the
 * defaults that Clear sets, with environment and state taken from the settings.
 */
#pragma once

// Status of the authority's service (consStatServ): its answer, the corrected receipt time and the
// average processing time that the next result polling may wait for.

#include "CrvUtil.h"
#include "webservices/CrvNFeWebServices.h"

class TNFeStatusServico : public TNFeWebService
{
public:
    explicit TNFeStatusServico(TCrvNFe* AOwner);

    QString ClassName() const override { return QStringLiteral("TNFeStatusServico"); }
    void Clear() override;

    const QString& versao() const { return Fversao; }
    TpcnTipoAmbiente tpAmb() const { return FtpAmb; }
    const QString& verAplic() const { return FverAplic; }
    int cStat() const { return FcStat; }
    const QString& xMotivo() const { return FxMotivo; }
    int cUF() const { return FcUF; }
    TDateTime dhRecbto() const { return FdhRecbto; }
    int TMed() const { return FTMed; }
    TDateTime dhRetorno() const { return FdhRetorno; }
    const QString& xObs() const { return FxObs; }

protected:
    void DefinirServicoEAction() override;
    void DefinirDadosMsg() override;
    // Raises when the reply is not a usable answer, and returns true only for status 107.
    bool TratarResposta() override;
    QString GerarMsgLog() override;
    QString GerarMsgErro(const std::exception&) override;

private:
    QString Fversao;
    TpcnTipoAmbiente FtpAmb = taHomologacao;
    QString FverAplic;
    int FcStat = 0;
    QString FxMotivo;
    int FcUF = 0;
    // Zero when no time is known; it may be an hour earlier than the time in the reply.
    TDateTime FdhRecbto = 0;
    int FTMed = 0;
    TDateTime FdhRetorno = 0;
    QString FxObs;
};
