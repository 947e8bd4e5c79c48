#pragma once

// Voiding of a range of document numbers (inutNFe): the signed request, the reply (compared with
// the request for every status) and, for 102 and 563, the ProcInutNFe document saved under the digits
// of its Id.

#include "webservices/CrvNFeWebServices.h"

class TRetInutNFe;

class TNFeInutilizacao : public TNFeWebService
{
public:
    explicit TNFeInutilizacao(TCrvNFe* AOwner);

    QString ClassName() const override { return QStringLiteral("TNFeInutilizacao"); }
    void Clear() override;

    QString ID;
    QString Protocolo;
    int Modelo = 55;
    int Serie = 0;
    QString CNPJ;
    int Ano = 0;
    int NumeroInicial = 0;
    int NumeroFinal = 0;
    QString NomeArquivo;
    // The range the answer is about (256: the part SEFAZ holds voided, within the range asked).
    int NumeroInicialResposta = 0;
    int NumeroFinalResposta = 0;
    const QString& Justificativa() const { return FJustificativa; }
    // Trimmed; empty or shorter than 15 characters raises.
    void SetJustificativa(const QString& valor);

    const QString& versao() const { return Fversao; }
    TpcnTipoAmbiente TpAmb() const { return FTpAmb; }
    const QString& verAplic() const { return FverAplic; }
    int cStat() const { return FcStat; }
    const QString& xMotivo() const { return FxMotivo; }
    int cUF() const { return FcUF; }
    TDateTime dhRecbto() const { return FdhRecbto; }
    const QByteArray& XML_ProcInutNFe() const { return FXML_ProcInutNFe; }
    QString ObterPathInu();

protected:
    void DefinirURL() override;
    void DefinirServicoEAction() override;
    void DefinirDadosMsg() override;
    bool TratarResposta() override;
    QString GerarMsgLog() override;
    QString GerarPrefixoArquivo() override;

private:
    QString PrefixoModelo() const;
    void ConferirFaixaDaResposta(const TRetInutNFe& ret) const;

    QString FJustificativa;
    QString Fversao;
    TpcnTipoAmbiente FTpAmb = taHomologacao;
    QString FverAplic;
    int FcStat = 0;
    QString FxMotivo;
    int FcUF = 0;
    TDateTime FdhRecbto = 0;
    QByteArray FXML_ProcInutNFe;
};
