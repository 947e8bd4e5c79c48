/*
 * Two web-service classes extend TNFeWebService through the same hooks: address, service and
 * action, request body, reply handling and log text. A caller fills the public request fields,
 * runs the service and then reads the result through the accessors. Each class owns its parsed
 * reply in a unique_ptr, while the event batch works on a TEventoNFe handed in by pointer.
 */
#pragma once

// Events about issued documents (envEvento: cancellation, correction letter, manifestations...)
// routed to the authority that takes them, and the national distribution of documents addressed
// to the company (distDFeInt), each returned document saved by its kind.

#include <QStringList>

#include <memory>

#include "messages/pcnDistDFeInt.h"
#include "messages/pcnRetEnvEventoNFe.h"
#include "webservices/CrvNFeWebServices.h"

class TNFeEnvEvento : public TNFeWebService
{
public:
    TNFeEnvEvento(TCrvNFe* AOwner, TEventoNFe* AEvento);
    ~TNFeEnvEvento() override;

    QString ClassName() const override { return QStringLiteral("TNFeEnvEvento"); }
    void Clear() override;

    qint64 idLote = 0;
    int cStat() const { return FcStat; }
    const QString& xMotivo() const { return FxMotivo; }
    TpcnTipoAmbiente TpAmb() const { return FTpAmb; }
    // Dereferences the owning pointer without a test, so a reply object must exist by then. Do not
    // keep the reference beyond the life of that object.
    TRetEventoNFe& EventoRetorno() { return *FEventoRetorno; }
    QString ObterPathEvento(const QString& CNPJ, const QString& IE);

protected:
    void DefinirURL() override;
    void DefinirServicoEAction() override;
    void DefinirDadosMsg() override;
    bool TratarResposta() override;
    QString GerarMsgLog() override;
    // The batch number alone is the file prefix, so two batches sent with the same idLote share
    // it.
    QString GerarPrefixoArquivo() override { return QString::number(idLote); }

private:
    // A plain pointer supplied by the caller: the event object has to stay alive while this
    // service uses it.
    TEventoNFe* FEvento;
    int FcStat = 0;
    QString FxMotivo;
    // Starts at homologation, so a new object does not report production before something sets it.
    TpcnTipoAmbiente FTpAmb = taHomologacao;
    QString FCNPJ;
    QString FIE;
    std::unique_ptr<TRetEventoNFe> FEventoRetorno;
};

class TDistribuicaoDFe : public TNFeWebService
{
public:
    explicit TDistribuicaoDFe(TCrvNFe* AOwner);
    ~TDistribuicaoDFe() override;

    QString ClassName() const override { return QStringLiteral("TDistribuicaoDFe"); }
    void Clear() override;

    int cUFAutor = 0;
    QString CNPJCPF;
    QString ultNSU;
    QString NSU;
    QString chNFe;
    const QString& NomeArq() const { return FNomeArq; }
    const QStringList& ListaArqs() const { return FlistaArqs; }
    TRetDistDFeInt& retDistDFeInt() { return *FretDistDFeInt; }
    QString ObterPathDownload(const TdocZipCollectionItem& item);

protected:
    void DefinirURL() override;
    void DefinirServicoEAction() override;
    void DefinirDadosMsg() override;
    bool TratarResposta() override;
    QString GerarMsgLog() override;
    QString GerarMsgErro(const std::exception&) override;

private:
    QString FNomeArq;
    QStringList FlistaArqs;
    std::unique_ptr<TRetDistDFeInt> FretDistDFeInt;
};
