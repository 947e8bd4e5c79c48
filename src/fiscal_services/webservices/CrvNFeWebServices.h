#pragma once

// The NF-e web-service family: what every NF-e/NFC-e service shares on top of the SOAP base
// (settings, component status, layout, the transport's TLS choice and SOAP header restored after
// each call, default address look-up, version header, namespaces and actions, result elements),
// and the free-form send.

#include <QStringList>

#include "component/CrvNFe.h"
#include "messages/pcnLeituraNo.h"
#include "webservices/CrvDFeWebService.h"

class TNFeWebService : public TDFeWebService
{
public:
    explicit TNFeWebService(TCrvNFe* AOwner);

    QString ClassName() const override { return QStringLiteral("TNFeWebService"); }
    void Clear() override;

    TStatusCrvNFe Status() const { return FPStatus; }
    TLayOut Layout() const { return FPLayout; }
    // Model of an access key, or the configured one when the key gives none.
    TpcnModeloDF ObterModeloDaChave(const QString& AChave) const;

protected:
    void InicializarServico() override;
    void FinalizarServico() override;
    void DefinirURL() override;
    QString GerarVersaoDadosSoap() override;

    // Namespace and action: in layout 4.00 only when the address look-up left them empty
    // (namespace W + servico4, action namespace + "/" + acao4); below 4.00 always (W +
    // servicoAntigo, the action equal to the namespace unless the table gave one).
    void DefinirServicoEActionNFe(const QString& servico4, const QString& acao4, const QString& servicoAntigo);
    void DefinirServicoEActionNFe(const QString& servico4, const QString& acao4, const QString& servicoAntigo,
                                  bool layout400);
    // Transport TLS choice and SOAP header element as they were when the call started.
    void RestaurarTransporte();
    const QString& CabecalhoOriginal() const { return FOldHeaderElement; }
    // RetWS from the first of `nomes` the reply holds; an empty result raises, and so does a reply
    // longer than `maximo` before anything of it is searched or parsed.
    void LerResultado(const QStringList& nomes, qsizetype maximo = kMaxTextoResposta);
    bool Layout400() const;
    // URL, namespace, action and service version of FPLayout from the address table, for a model
    // prefix, a table section and an environment, starting from layout `versaoDF`.
    void ResolverURL(const QString& modelo, const QString& secao, TpcnTipoAmbiente ambiente, TpcnVersaoDF versaoDF);
    // A reply whose result does not read as its message: the S4 text with the whole reply.
    [[noreturn]] void RespostaIlegivel() const;
    // A reply its reader refused: named by its root when that is not one of `raizes` in the NF-e
    // namespace, otherwise as unreadable.
    [[noreturn]] void RespostaIlegivel(const QStringList& raizes) const;
    // A result that reads but is not the service's answer (another root element, or no status)
    // raises with its root element and the start of its text, never with an empty message.
    void VerificarRespostaComStatus(const QStringList& raizes, int cStat) const;
    // The reply as its reader took it (`lida`): refused, or without a status, it raises as above
    // and keeps no result (none is saved as one).
    void ConferirResposta(bool lida, const QStringList& raizes, int cStat);
    // The address-table section of a state: the contingency authorizer's in SVC-AN/SVC-RS emission.
    QString SecaoDaUF(int cUF) const;

    TCrvNFe* FPNFe;
    TConfiguracoesNFe* FPConfiguracoesNFe;
    TStatusCrvNFe FPStatus = stIdle;
    TLayOut FPLayout = LayNfeStatusServico;

private:
    TSSLType FOldSSLType = LT_TLSv1_2;
    QString FOldHeaderElement;
};

// Sends any prepared XML to any address and hands back the body of the reply.
class TNFeEnvioWebService : public TNFeWebService
{
public:
    explicit TNFeEnvioWebService(TCrvNFe* AOwner);

    QString ClassName() const override { return QStringLiteral("TNFeEnvioWebService"); }
    void Clear() override;

    QByteArray XMLEnvio;
    QString URLEnvio;
    QString SoapActionEnvio;
    const QString& Versao() const { return FVersao; }

protected:
    void DefinirURL() override { URL = URLEnvio; }
    void DefinirServicoEAction() override;
    void DefinirDadosMsg() override;
    QString GerarVersaoDadosSoap() override;
    bool TratarResposta() override;
    QString GerarMsgErro(const std::exception&) override;

private:
    QString FVersao;
};
