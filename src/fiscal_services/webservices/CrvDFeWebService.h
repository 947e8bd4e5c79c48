#pragma once

// Base of every SEFAZ web-service client: the fixed order of a call (prepare, build the SOAP 1.2
// envelope, save, send through the security front or the component's transmit event, handle the
// reply, log and save it), the certificate-expiry check and the transmit-error retries.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include "component/CrvDFe.h"

class TGeradorOpcoes;
class TCrvXmlWriterOptions;

class TDFeWebService
{
public:
    explicit TDFeWebService(TCrvDFe* AOwner);
    virtual ~TDFeWebService() = default;
    TDFeWebService(const TDFeWebService&) = delete;
    TDFeWebService& operator=(const TDFeWebService&) = delete;

    // Run-time class name of the service (the failure texts name it).
    virtual QString ClassName() const { return QStringLiteral("TDFeWebService"); }

    virtual void FazerLog(const QString& Msg, bool Exibir);
    virtual void GerarException(const QString& Msg, const std::exception* E = nullptr);
    virtual void Clear();
    // True when the service judged the reply a success.
    virtual bool Executar();

    QString SoapVersion;
    QString SoapEnvelopeAtributtes;
    QString HeaderElement;
    QString BodyElement;
    QString Servico;
    QString SoapAction;
    QString MimeType;
    QString AuthorizationHeader;
    QString URL;
    QString VersaoServico;
    QByteArray CabMsg;
    QByteArray DadosMsg;      // UTF-8
    QByteArray EnvelopeSoap;  // UTF-8
    QByteArray RetornoWS;
    // What the server sent with a failed exchange (an HTTP error's body), kept for the saved files.
    QByteArray RespostaDaFalha;
    QByteArray RetWS;
    QString Msg;
    QString ArqEnv;
    QString ArqResp;
    bool ValidateReturnCode = true;
    // The last call failed before its request could leave (no connection, no TLS session): the
    // peer received nothing. A time-out or a dropped connection after that is no such failure.
    bool NadaEnviado = false;

    // The owner's writer settings for a message writer (the text generator also takes the
    // time-zone setting).
    void AjustarOpcoes(TGeradorOpcoes& opcoes);
    void AjustarOpcoes(TCrvXmlWriterOptions& opcoes);

protected:
    virtual void InicializarServico();
    virtual void DefinirServicoEAction();
    virtual void DefinirURL();
    virtual void DefinirDadosMsg();
    virtual void DefinirEnvelopeSoap();
    virtual void SalvarEnvio();
    virtual void EnviarDados();
    virtual bool TratarResposta();
    virtual void SalvarResposta();
    virtual void FinalizarServico() {}
    virtual void VerificarRetornoVazio();
    virtual QString GerarUrlWsdl();
    virtual void AssinarXML(const QByteArray& AXML, const QString& docElement, const QString& infElement,
                            const QString& MsgErro, const QString& SignatureNode = QString(),
                            const QString& SelectionNamespaces = QString(), const QString& IdSignature = QString());
    virtual QString GerarMsgLog() { return QString(); }
    virtual QString GerarMsgErro(const std::exception&) { return QString(); }
    virtual QString GerarCabecalhoSoap();
    virtual QString GerarVersaoDadosSoap();
    virtual QString GerarUFSoap();
    virtual QString GerarPrefixoArquivo();
    // RetWS := the content of the first element `elemento` (any prefix) of RetornoWS; empty when
    // it is missing or is not well-formed XML, so a broken reply never reads as a status.
    void SepararResultado(const QString& elemento);

    TCrvDFe* FPDFeOwner;
    TConfiguracoes* FPConfiguracoes;

private:
    void NaoImplementado(const QString& passo);

    QDateTime m_inicio;  // the call's time: the files of one call share one time prefix
};
