#pragma once

// Administration of the NFC-e security code (CSC): the request "admCscNFCe" and its reply
// "retAdmCscNFCe" as the authorities publish them, and the service that sends them.

#include <QList>

#include "webservices/CrvNFeWebServices.h"

class TAdmCSCNFCe
{
public:
    QString Versao = QStringLiteral("1.00");
    TpcnTipoAmbiente tpAmb = taHomologacao;
    TpcnIndOperacao indOp = ioConsultaCSC;
    QString raizCNPJ;  // the first 8 digits of the CNPJ
    int idCsc = 0;     // only for revoking
    QString codigoCsc;
    QString GerarXML() const;
};

struct TDadosCSC {
    QString idCsc;
    QString codigoCsc;
};

class TRetAdmCSCNFCe
{
public:
    QString versao;
    TpcnTipoAmbiente tpAmb = taHomologacao;
    TpcnIndOperacao indOp = ioConsultaCSC;
    int cStat = 0;
    QString xMotivo;
    QList<TDadosCSC> dadosCsc;
    // False when the text holds no retAdmCscNFCe.
    bool LerXml(const QByteArray& xml);
};

class TAdministrarCSCNFCe : public TNFeWebService
{
public:
    explicit TAdministrarCSCNFCe(TCrvNFe* AOwner);

    QString ClassName() const override { return QStringLiteral("TAdministrarCSCNFCe"); }
    void Clear() override;

    QString RaizCNPJ;
    TpcnIndOperacao indOP = ioConsultaCSC;
    int idCsc = 0;
    QString codigoCsc;
    const TRetAdmCSCNFCe& retAdmCSCNFCe() const { return FretAdmCSCNFCe; }

protected:
    void InicializarServico() override;
    void DefinirServicoEAction() override;
    void DefinirDadosMsg() override;
    bool TratarResposta() override;
    QString GerarMsgLog() override;
    QString GerarMsgErro(const std::exception&) override;

private:
    TRetAdmCSCNFCe FretAdmCSCNFCe;
};
