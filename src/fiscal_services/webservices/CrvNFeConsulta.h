#pragma once

// Protocol query of one document by its access key (consSitNFe): the authorization, a
// cancellation and the events the authority holds for it. A loaded document with that key is
// repaired from the answer (protocol data, nfeProc, its files); the events may be saved one by one.

#include <QByteArray>

#include <memory>

#include "messages/pcnMensagensNFe.h"
#include "pcnProcNFe.h"
#include "webservices/CrvNFeWebServices.h"

class TNotasFiscais;

class TNFeConsulta : public TNFeWebService
{
public:
    TNFeConsulta(TCrvNFe* AOwner, TNotasFiscais* ANotasFiscais);
    ~TNFeConsulta() override;

    QString ClassName() const override { return QStringLiteral("TNFeConsulta"); }
    void Clear() override;

    const QString& NFeChave() const { return FNFeChave; }
    // The digits of a valid access key; anything else raises "Chave "<value>" inválida.".
    void SetNFeChave(const QString& Value);
    bool ExtrairEventos = false;

    const QString& Protocolo() const { return FProtocolo; }
    // The protocol of the cancellation the reply itself shows (its event, or the older
    // cancellation group); empty when it shows none, whatever the status says: a cancellation is
    // recorded only with its own protocol.
    const QString& ProtocoloCancelamento() const { return FProtocoloCancelamento; }
    // That cancellation event as a document of its own (procEventoNFe with its namespace and the
    // XML declaration); empty when the reply carries none.
    const QByteArray& ProcEventoCancelamento() const { return FProcEventoCancelamento; }
    TDateTime DhRecbto() const { return FDhRecbto; }
    const QString& XMotivo() const { return FXMotivo; }
    const QString& versao() const { return Fversao; }
    TpcnTipoAmbiente TpAmb() const { return FTpAmb; }
    const QString& verAplic() const { return FverAplic; }
    int cStat() const { return FcStat; }
    int cUF() const { return FcUF; }
    const QByteArray& RetNFeDFe() const { return FRetNFeDFe; }
    TProcNFe& protNFe() { return *FprotNFe; }
    TRetCancNFe& retCancNFe() { return *FretCancNFe; }
    TRetEventoNFeCollection& procEventoNFe() { return *FprocEventoNFe; }

protected:
    void DefinirURL() override;
    void DefinirServicoEAction() override;
    void DefinirDadosMsg() override;
    QString GerarUFSoap() override;
    bool TratarResposta() override;
    QString GerarMsgLog() override;
    QString GerarPrefixoArquivo() override { return FNFeChave.trimmed(); }

private:
    void SalvarEventos(const QByteArray& Eventos);

    TNotasFiscais* FNotasFiscais;
    QString FNFeChave;
    QString FProtocolo;
    QString FProtocoloCancelamento;
    QByteArray FProcEventoCancelamento;
    TDateTime FDhRecbto = 0;
    QString FXMotivo;
    QString Fversao;
    TpcnTipoAmbiente FTpAmb = taHomologacao;
    QString FverAplic;
    int FcStat = 0;
    int FcUF = 0;
    QByteArray FRetNFeDFe;
    std::unique_ptr<TProcNFe> FprotNFe;
    std::unique_ptr<TRetCancNFe> FretCancNFe;
    std::unique_ptr<TRetEventoNFeCollection> FprocEventoNFe;
};
