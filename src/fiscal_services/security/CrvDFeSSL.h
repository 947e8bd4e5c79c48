#pragma once

// Security and transport front of the fiscal component: certificate settings, the three
// exchangeable back-ends (certificate and crypto, HTTP transport, XML signer) and one surface
// for signing, verification, schema validation, hashing, certificate data and HTTPS sends.

#include <QByteArray>
#include <QDateTime>
#include <QIODevice>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "CrvTipoSSL.h"
#include "CrvDFeException.h"
#include "CrvDFeUtil.h"
#include "CrvObjectList.h"

// Ordinals are stored by the settings: keep the order.
enum TSSLCryptLib : uint8_t { cryNone, cryOpenSSL, cryCapicom, cryWinCrypt };
enum TSSLHttpLib : uint8_t { httpNone, httpWinINet, httpWinHttp, httpOpenSSL, httpIndy };
enum TSSLXmlSignLib : uint8_t { xsNone, xsXmlSec, xsMsXml, xsMsXmlCapicom, xsLibXml2 };
enum TSSLHashOutput : uint8_t { outHexa, outBase64, outBinary };
enum TSSLStoreLocation : uint8_t { slMemory, slLocalMachine, slCurrentUser, slActiveDirectory, slSmartCard };
enum TSSLTipoCertificado : uint8_t { tpcDesconhecido, tpcA1, tpcA3 };

// OpenSSL name of a digest kind ("sha1", "sha256", ...).
QString NomeDigest(TSSLDgst digest);
// Enumeration name of a digest kind ("dgstSHA1").
QString NomeEnumDigest(TSSLDgst digest);

// Reversible scrambling of a password held in memory: each byte XOR the key byte at the same
// position (the key repeating), a byte equal to its key byte kept; the same call unscrambles.
QByteArray EmbaralharSenhaDFe(const QByteArray& valor, const QByteArray& chave);
// A certificate serial as stored: blanks removed, upper case.
QString NormalizarNumeroSerie(const QString& valor);
// A fresh scrambling key: the time of day as "hhnnsszzz".
QByteArray NovaChaveSenhaDFe();

class TDFeSSL;

// ---- Certificate data -----------------------------------------------------------------------

class TDadosCertificado
{
public:
    void Clear();

    QString NumeroSerie;   // upper-case hex
    QString ThumbPrint;    // SHA-1 of the DER, upper-case hex
    QString RazaoSocial;
    QString CNPJ;          // CNPJ or CPF digits
    QString Certificadora;
    QDateTime DataVenc;            // local time
    QDateTime DataInicioValidade;  // local time
    TSSLTipoCertificado Tipo = tpcDesconhecido;
    QString DERBase64;

    const QString& SubjectName() const { return m_subjectName; }
    // Derives RazaoSocial and CNPJ when the value changes.
    void SetSubjectName(const QString& valor);
    const QString& IssuerName() const { return m_issuerName; }
    // Derives Certificadora when the value changes.
    void SetIssuerName(const QString& valor);

private:
    QString m_subjectName;
    QString m_issuerName;
};

class TListaCertificados : public TCrvObjectList<TDadosCertificado>
{
public:
    TDadosCertificado* New();
};

// ---- Certificate back-end base ---------------------------------------------------------------

class TDFeSSLCryptClass
{
public:
    explicit TDFeSSLCryptClass(TDFeSSL* ssl);
    virtual ~TDFeSSLCryptClass() = default;
    TDFeSSLCryptClass(const TDFeSSLCryptClass&) = delete;
    TDFeSSLCryptClass& operator=(const TDFeSSLCryptClass&) = delete;

    virtual QString ClassName() const { return QStringLiteral("TDFeSSLCryptClass"); }

    // No Windows certificate context exists here.
    virtual void* GetCertContextWinApi() { return nullptr; }
    virtual QByteArray GetCertPFXData();
    virtual void CarregarCertificadoDeArquivoPFX();
    virtual void CarregarCertificadoDeURLPFX();
    virtual void CarregarCertificadoDeDadosPFX();
    virtual void CarregarCertificadoDeNumeroSerie();
    virtual void LerInfoCertificadoCarregado() {}
    virtual void Clear();
    virtual QString Versao() { return QString(); }
    // Raw digest of the device's whole content, or its raw RSA signature when `Assina`.
    virtual QByteArray CalcHash(QIODevice& AStream, TSSLDgst Digest, bool Assina);
    virtual bool ValidarHash(QIODevice& AStream, TSSLDgst Digest, const QByteArray& Hash, bool Assinado);
    virtual void DescarregarCertificado();
    virtual QString SelecionarCertificado();
    virtual void LerCertificadosStore();
    virtual bool CarregarCertificadoPublico(const QString& DadosX509Base64);

    void CarregarCertificado();
    void CarregarCertificadoSeNecessario();

    bool CertificadoLido() const { return m_certificadoLido; }
    TDadosCertificado& DadosCertificado() { return m_dados; }
    TListaCertificados& ListaCertificados() { return m_lista; }

    QString CertNumeroSerie();
    QString CertIssuerName();
    QString CertCertificadora();
    QDateTime CertDataVenc();
    QString CertSubjectName();
    QString CertRazaoSocial();
    QString CertCNPJ();
    TSSLTipoCertificado CertTipo();

protected:
    void CarregarSeSemDados();

    TDFeSSL* m_ssl;
    TDadosCertificado m_dados;
    TListaCertificados m_lista;
    bool m_certificadoLido = false;
};

// ---- Transport base --------------------------------------------------------------------------

class TDFeSSLHttpClass
{
public:
    explicit TDFeSSLHttpClass(TDFeSSL* ssl);
    virtual ~TDFeSSLHttpClass() = default;
    TDFeSSLHttpClass(const TDFeSSLHttpClass&) = delete;
    TDFeSSLHttpClass& operator=(const TDFeSSLHttpClass&) = delete;

    virtual QString ClassName() const { return QStringLiteral("TDFeSSLHttpClass"); }
    // A fresh object of the same class for `ssl` (the send thread uses its own).
    virtual std::unique_ptr<TDFeSSLHttpClass> NovaInstancia(TDFeSSL* ssl) const;

    virtual void ConfigurarConexao();
    virtual QString GetLastErrorDesc() { return QString(); }
    virtual void Execute() { ConfigurarConexao(); }
    // Called from another thread while Execute runs.
    virtual void Abortar() {}

    void Clear();
    void HTTPMethod(const QString& AMethod, const QString& AURL);
    QByteArray Enviar(const QByteArray& ConteudoXML, const QString& AURL, const QString& ASoapAction,
                      const QString& AMimeType, const QString& AAuthorizationHeader = QString(),
                      bool AValidateReturnCode = true);
    QString LastErrorDesc() { return GetLastErrorDesc(); }

    QByteArray DataResp;
    QByteArray DataReq;
    QStringList HeaderReq;   // "Name: value"
    QStringList HeaderResp;
    QString URL;
    QString Method;
    QString MimeType;
    QString SoapAction;
    int HTTPResultCode = 0;
    int InternalErrorCode = 0;
    // The last reply was over the size limit and dropped while it arrived (only its start is in
    // DataResp); LastErrorDesc says so.
    bool RespostaDescartada = false;

protected:
    TDFeSSL* m_ssl;
};

// ---- Signer base -----------------------------------------------------------------------------

class TDFeSSLXmlSignClass
{
public:
    explicit TDFeSSLXmlSignClass(TDFeSSL* ssl) : m_ssl(ssl) {}
    virtual ~TDFeSSLXmlSignClass() = default;
    TDFeSSLXmlSignClass(const TDFeSSLXmlSignClass&) = delete;
    TDFeSSLXmlSignClass& operator=(const TDFeSSLXmlSignClass&) = delete;

    virtual QString ClassName() const { return QStringLiteral("TDFeSSLXmlSignClass"); }

    // XML texts are UTF-8 bytes.
    virtual QByteArray Assinar(const QByteArray& ConteudoXML, const QString& docElement, const QString& infElement,
                               const QString& SignatureNode, const QString& SelectionNamespaces,
                               const QString& IdSignature, const QString& IdAttr, const QString& IdSignatureValue);
    virtual bool Validar(const QByteArray& ConteudoXML, const QString& ArqSchema, QString& MsgErro);
    virtual bool VerificarAssinatura(const QByteArray& ConteudoXML, QString& MsgErro, const QString& infElement,
                                     const QString& SignatureNode, const QString& SelectionNamespaces,
                                     const QString& IdSignature, const QString& IdAttr);

    // Digest kind named by the SignatureMethod's Algorithm attribute of a signed text.
    static TSSLDgst ObterDigestAssinatura(const QByteArray& XML);

protected:
    TDFeSSL* m_ssl;
};

// The transport and the signer of each choice (the choices without a back-end of their own
// give the base objects).
std::unique_ptr<TDFeSSLHttpClass> CriarTransporte(TSSLHttpLib lib, TDFeSSL* ssl);
std::unique_ptr<TDFeSSLXmlSignClass> CriarAssinador(TSSLXmlSignLib lib, TDFeSSL* ssl);

// ---- Send thread -----------------------------------------------------------------------------

// One send on a worker thread. After Abort the worker finishes on its own and frees what it
// holds; otherwise destruction waits for it.
class TDFeSendThread
{
public:
    TDFeSendThread(TDFeSSL* ssl, const TDFeSSLHttpClass* modelo, const QByteArray& ConteudoXML,
                   const QString& URL, const QString& SoapAction, const QString& MimeType);
    ~TDFeSendThread();
    TDFeSendThread(const TDFeSendThread&) = delete;
    TDFeSendThread& operator=(const TDFeSendThread&) = delete;

    void Abort();
    QByteArray Response() const;
    QString ExceptMessage() const;
    bool Done() const;

private:
    struct Estado;
    std::shared_ptr<Estado> m_estado;
};

// ---- Front -----------------------------------------------------------------------------------

class TDFeSSL
{
public:
    using TAntesDeAssinar = std::function<void(QByteArray& ConteudoXML, const QString& docElement,
                                               const QString& infElement, const QString& SignatureNode,
                                               const QString& SelectionNamespaces, const QString& IdSignature)>;

    TDFeSSL();
    virtual ~TDFeSSL();
    TDFeSSL(const TDFeSSL&) = delete;
    TDFeSSL& operator=(const TDFeSSL&) = delete;

    void Clear();

    // ---- back-end choices
    TSSLCryptLib SSLCryptLib() const { return m_cryptLib; }
    void SetSSLCryptLib(TSSLCryptLib valor);
    TSSLHttpLib SSLHttpLib() const { return m_httpLib; }
    void SetSSLHttpLib(TSSLHttpLib valor);
    TSSLXmlSignLib SSLXmlSignLib() const { return m_xmlSignLib; }
    void SetSSLXmlSignLib(TSSLXmlSignLib valor);
    // Puts a transport object of the caller's in place of the current one (the choice stays).
    void SubstituirSSLHttpClass(std::unique_ptr<TDFeSSLHttpClass> transporte);

    // ---- certificate sources and password
    const QString& ArquivoPFX() const { return m_arquivoPFX; }
    void SetArquivoPFX(const QString& valor);
    const QByteArray& DadosPFX() const { return m_dadosPFX; }
    void SetDadosPFX(const QByteArray& valor);
    const QString& URLPFX() const { return m_urlPFX; }
    void SetURLPFX(const QString& valor);
    const QString& NumeroSerie() const { return m_numeroSerie; }
    void SetNumeroSerie(const QString& valor);
    QByteArray Senha() const;
    void SetSenha(const QByteArray& valor);

    // ---- plain settings
    TSSLType SSLType = LT_TLSv1_2;
    TSSLDgst SSLDgst = dgstSHA1;
    TSSLStoreLocation StoreLocation = slCurrentUser;
    QString StoreName = QStringLiteral("My");
    QString ProxyHost;
    QString ProxyPort;
    QString ProxyUser;
    QString ProxyPass;
    int TimeOut = 5000;  // ms
    // ms for reaching the server (name, TCP and TLS), within TimeOut; 0: TimeOut. Nothing is
    // sent before the connection stands, so a short bound here never leaves a request's fate unknown.
    int TimeOutConexao = 0;
    bool TimeOutPorThread = false;
    QString NameSpaceURI;
    bool UseCertificateHTTP = true;
    // Extra PEM bundle trusted for SEFAZ hosts beside the system store (empty: <root>/Binarios/
    // CadeiaSefaz.pem when that file exists).
    QString ArquivoCA;
    TAntesDeAssinar AntesDeAssinar;

    // ---- back-end objects and their state
    TDFeSSLCryptClass* SSLCryptClass() const { return m_crypt.get(); }
    TDFeSSLHttpClass* SSLHttpClass() const { return m_http.get(); }
    TDFeSSLXmlSignClass* SSLXmlSignClass() const { return m_xmlSign.get(); }
    bool CertificadoLido() const { return m_crypt && m_crypt->CertificadoLido(); }
    void* CertContextWinApi() { return m_crypt->GetCertContextWinApi(); }
    QString CertNumeroSerie() { return m_crypt->CertNumeroSerie(); }
    QDateTime CertDataVenc() { return m_crypt->CertDataVenc(); }
    QString CertCertificadora() { return m_crypt->CertCertificadora(); }
    QString CertIssuerName() { return m_crypt->CertIssuerName(); }
    QString CertSubjectName() { return m_crypt->CertSubjectName(); }
    QString CertRazaoSocial() { return m_crypt->CertRazaoSocial(); }
    QString CertCNPJ() { return m_crypt->CertCNPJ(); }
    TSSLTipoCertificado CertTipo() { return m_crypt->CertTipo(); }
    TDadosCertificado& DadosCertificado() { return m_crypt->DadosCertificado(); }
    TListaCertificados& ListaCertificados() { return m_crypt->ListaCertificados(); }
    int HTTPResultCode() const { return m_http->HTTPResultCode; }
    int InternalErrorCode() const { return m_http->InternalErrorCode; }

    // ---- signing, validation
    QByteArray Assinar(const QByteArray& ConteudoXML, const QString& docElement, const QString& infElement,
                       const QString& SignatureNode = QString(), const QString& SelectionNamespaces = QString(),
                       const QString& IdSignature = QString(), const QString& IdAttr = QString(),
                       const QString& IdSignatureValue = QString());
    bool Validar(const QByteArray& ConteudoXML, const QString& ArqSchema, QString& MsgErro);
    bool VerificarAssinatura(const QByteArray& ConteudoXML, QString& MsgErro, const QString& infElement = QString(),
                             const QString& SignatureNode = QString(), const QString& SelectionNamespaces = QString(),
                             const QString& IdSignature = QString(), const QString& IdAttr = QString());

    // ---- transport
    QByteArray Enviar(const QByteArray& ConteudoXML, const QString& AURL, const QString& ASoapAction,
                      const QString& AMimeType = QString(), const QString& AAuthorizationHeader = QString(),
                      bool AValidateReturnCode = true);
    void HTTPMethod(const QString& AMethod, const QString& AURL);
    QByteArray HTTPGet(const QString& AURL);
    QByteArray HTTPPost(const QByteArray& ADataToSend, const QString& AURL);

    // ---- hashing
    QByteArray CalcHash(QIODevice* AStream, TSSLDgst Digest, TSSLHashOutput ModoSaida = outHexa, bool Assina = false);
    QByteArray CalcHash(const QByteArray& AValue, TSSLDgst Digest, TSSLHashOutput ModoSaida = outHexa, bool Assina = false);
    QByteArray CalcHash(const QStringList& AValue, TSSLDgst Digest, TSSLHashOutput ModoSaida = outHexa, bool Assina = false);
    QByteArray CalcHashArquivo(const QString& NomeArquivo, TSSLDgst Digest, TSSLHashOutput ModoSaida = outHexa,
                               bool Assina = false);
    bool ValidarHash(QIODevice* AStream, TSSLDgst Digest, const QByteArray& Hash, bool Assinado = false);
    bool ValidarHash(const QByteArray& AValue, TSSLDgst Digest, const QByteArray& Hash, bool Assinado = false);
    bool ValidarHash(const QStringList& AValue, TSSLDgst Digest, const QByteArray& Hash, bool Assinado = false);
    QByteArray CalcHMAC(const QByteArray& BinaryString, const QByteArray& AKey, TSSLDgst Digest);

    // ---- certificate
    void CarregarCertificado();
    void CarregarCertificadoSeNecessario();
    void DescarregarCertificado();
    void LerCertificadosStore();
    QString SelecionarCertificado();
    virtual bool CarregarCertificadoPublico(const QString& DadosX509Base64);
    void ValidarCNPJCertificado(const QString& CNPJDocumento);

    // The lock that serialises sends (shared with send threads).
    std::shared_ptr<std::mutex> TravaEnvio() const { return m_travaEnvio; }

private:
    void DescarregarSeLido();
    QByteArray Embaralhar(const QByteArray& valor) const;

    TSSLCryptLib m_cryptLib = cryNone;
    TSSLHttpLib m_httpLib = httpNone;
    TSSLXmlSignLib m_xmlSignLib = xsNone;
    std::unique_ptr<TDFeSSLCryptClass> m_crypt;
    std::unique_ptr<TDFeSSLHttpClass> m_http;
    std::unique_ptr<TDFeSSLXmlSignClass> m_xmlSign;

    QString m_arquivoPFX;
    QByteArray m_dadosPFX;
    QString m_urlPFX;
    QString m_numeroSerie;
    QByteArray m_senha;       // scrambled
    QByteArray m_chaveSenha;  // scrambling key ("hhnnsszzz" of when it was set)

    std::shared_ptr<std::mutex> m_travaEnvio;
};
