#pragma once

// Authorization of a batch of the component's documents (enviNFe), the polling of its result by
// receipt (consReciNFe) and the one-off receipt query. A confirmed document gets its protocol,
// becomes nfeProc and is saved over its file and under its default name.

#include <functional>
#include <memory>

#include "webservices/CrvNFeWebServices.h"

class TNotasFiscais;
class NotaFiscal;
class TRetConsSitNFe;
class TretEnvDFe;
class TRetConsReciDFe;
class TProtDFeCollectionItem;

// What the three batch services share: the batch's layout (of its first document), the address
// of its model and state, and the environment check.
class TNFeServicoLote : public TNFeWebService
{
public:
    TNFeServicoLote(TCrvNFe* AOwner, TNotasFiscais* ANotasFiscais);

    TpcnTipoAmbiente TpAmb() const { return FTpAmb; }
    int cUF() const { return FcUF; }

protected:
    void InicializarServico() override;
    void DefinirURL() override;
    void ServicoEActionDoLote(const QString& servico4, const QString& acao4, const QString& servicoAutorizacao,
                              const QString& servicoRecepcao);
    bool LoteLayout400() const { return FVersaoDF == ve400; }

    TNotasFiscais* FNotasFiscais;
    TpcnVersaoDF FVersaoDF = ve400;
    TpcnTipoAmbiente FTpAmb = taHomologacao;
    int FcUF = 0;
    TLayOut FLayoutAutorizacao = LayNfeAutorizacao;
    TLayOut FLayoutRecepcao = LayNfeRecepcao;
};

class TNFeRecepcao : public TNFeServicoLote
{
public:
    TNFeRecepcao(TCrvNFe* AOwner, TNotasFiscais* ANotasFiscais);
    ~TNFeRecepcao() override;

    QString ClassName() const override { return QStringLiteral("TNFeRecepcao"); }
    void Clear() override;

    QString Recibo() const { return FRecibo.trimmed(); }
    QString Lote() const { return FLote.trimmed(); }
    void SetLote(const QString& valor) { FLote = valor; }
    bool Sincrono = false;
    bool Zipado = false;

    const QString& versao() const { return Fversao; }
    const QString& verAplic() const { return FverAplic; }
    int cStat() const { return FcStat; }
    const QString& xMotivo() const { return FxMotivo; }
    TDateTime dhRecbto() const { return FdhRecbto; }
    int TMed() const { return FTMed; }
    const QString& Protocolo() const { return FProtocolo; }
    // The synchronous reply as read (its own status and the protocol it carries).
    const TRetConsSitNFe& RetornoSincrono() const;

protected:
    void InicializarServico() override;
    void DefinirServicoEAction() override;
    void DefinirDadosMsg() override;
    bool TratarResposta() override;
    QString GerarMsgLog() override;
    QString GerarPrefixoArquivo() override;

private:
    bool LeituraAssincrona() const;

    QString FLote;
    QString FRecibo;
    QString Fversao;
    QString FverAplic;
    int FcStat = 0;
    QString FxMotivo;
    TDateTime FdhRecbto = 0;
    int FTMed = 0;
    QString FProtocolo;
    std::unique_ptr<TRetConsSitNFe> FNFeRetornoSincrono;
    std::unique_ptr<TretEnvDFe> FNFeRetorno;
};

// The receipt query of both the polling and the one-off query.
class TNFeConsultaRecibo : public TNFeServicoLote
{
public:
    TNFeConsultaRecibo(TCrvNFe* AOwner, TNotasFiscais* ANotasFiscais);
    ~TNFeConsultaRecibo() override;

    QString Recibo() const { return FRecibo.trimmed(); }
    void SetRecibo(const QString& valor) { FRecibo = valor; }

    const QString& versao() const { return Fversao; }
    const QString& verAplic() const { return FverAplic; }
    int cStat() const { return FcStat; }
    const QString& xMotivo() const { return FxMotivo; }
    int cMsg() const { return FcMsg; }
    const QString& xMsg() const { return FxMsg; }
    TRetConsReciDFe& NFeRetorno() { return *FNFeRetorno; }

protected:
    void ClearRecibo();
    void DefinirServicoEAction() override;
    void DefinirDadosMsg() override;
    // Reads the reply into the fields; the status says the rest.
    void LerRetorno();
    QString GerarMsgLog() override;

    QString FRecibo;
    QString Fversao;
    QString FverAplic;
    int FcStat = 0;
    QString FxMotivo;
    int FcMsg = 0;
    QString FxMsg;
    std::unique_ptr<TRetConsReciDFe> FNFeRetorno;
};

class TNFeRetRecepcao : public TNFeConsultaRecibo
{
public:
    TNFeRetRecepcao(TCrvNFe* AOwner, TNotasFiscais* ANotasFiscais);

    QString ClassName() const override { return QStringLiteral("TNFeRetRecepcao"); }
    void Clear() override;
    // Asks until the batch leaves processing or the attempts run out; True when the final reply
    // is 104 and a document was confirmed.
    bool Executar() override;
    bool TratarProtocolos();

    QString Protocolo;
    QString ChaveNFe;
    // The waits between queries, in milliseconds (tests count them instead of sleeping).
    std::function<void(int)> Esperar;

protected:
    bool TratarResposta() override;
    void FinalizarServico() override;
    QString GerarMsgLog() override;
    QString GerarPrefixoArquivo() override { return Recibo(); }
};

class TNFeRecibo : public TNFeConsultaRecibo
{
public:
    TNFeRecibo(TCrvNFe* AOwner, TNotasFiscais* ANotasFiscais);

    QString ClassName() const override { return QStringLiteral("TNFeRecibo"); }
    void Clear() override;

protected:
    bool TratarResposta() override;
};

// Applies an authorization protocol to a loaded document: the nfeProc text (document without its
// declaration plus `protNFe`) becomes its XML and, when the settings ask, it is written over its
// file and under its default name.
void AplicarNFeProc(TCrvNFe& nfe, TDFeWebService& ws, NotaFiscal& nota, const QByteArray& xmlNFe,
                    const QByteArray& protNFe, const QString& versao);
// Writes a document over its file (when it exists) and under its default name, when the settings
// ask (only processed documents when SalvarApenasNFeProcessadas).
void GravarNotaProcessada(TCrvNFe& nfe, NotaFiscal& nota);
QByteArray XmlSemDeclaracao(const QByteArray& xml);
// "DigestValue do documento <key> não confere." when the digests differ (case counts unless told).
void VerificarDigest(TCrvNFe& nfe, NotaFiscal& nota, const QString& digVal, bool ignorarCaixa);
