/*
 * Takes the choice of certificate source and libraries, then hashes, signs, validates and sends
 * documents through three replaceable helpers owned by TDFeSSL. The crypto and signing base
 * classes throw for the operations a back-end has to supply, while the crypto base also holds the
 * shared loading steps. The source setters clear the sources that would conflict and unload a
 * certificate already read, so the next use loads from the source now set. Enviar calls the
 * transport directly, or through a TDFeSendThread with a transport of its own when
 * TimeOutPorThread is set. Both ways take m_travaEnvio, so they send one request at a time.
 */
#include "CrvDFeSSL.h"
#include "TrechoTexto.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTime>

#include <openssl/evp.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "CrvDFeOpenSSL.h"
#include "CrvValidador.h"
#include "RegraArquivos.h"

// The names are the ones handed to EVP_get_digestbyname. The enum value is the index, so this
// table and the one below must follow the order of TSSLDgst and grow with it.
QString NomeDigest(TSSLDgst digest)
{
    static const char* const nomes[] = {"md2", "md4", "md5", "rmd160", "sha", "sha1", "sha256", "sha512"};
    return QString::fromLatin1(nomes[digest]);
}

QString NomeEnumDigest(TSSLDgst digest)
{
    static const char* const nomes[] = {"dgstMD2", "dgstMD4", "dgstMD5", "dgstRMD160",
                                        "dgstSHA", "dgstSHA1", "dgstSHA256", "dgstSHA512"};
    return QString::fromLatin1(nomes[digest]);
}

// ---- TDadosCertificado ---------------------------------------------------------------------

void TDadosCertificado::Clear()
{
    *this = TDadosCertificado();
}

// Derives the name and number from the common name: "CN=EMPRESA X:12345678000195, O=Y" gives
// RazaoSocial "EMPRESA X" and the candidate 12345678000195. Without "CN=" both stay empty.
void TDadosCertificado::SetSubjectName(const QString& valor)
{
    if (valor == m_subjectName)
        return;
    m_subjectName = valor;
    RazaoSocial.clear();
    CNPJ.clear();
    const int posCN = valor.indexOf(QLatin1String("CN="));
    if (posCN < 0)
        return;
    const int inicio = posCN + 3;
    const int doisPontos = valor.indexOf(QLatin1Char(':'), inicio);
    // The name ends at the colon, or at the first comma when there is no colon, or at the end of
    // the text.
    int fim = doisPontos;
    if (fim < 0)
        fim = valor.indexOf(QLatin1Char(','), inicio);
    if (fim < 0)
        fim = valor.size();
    RazaoSocial = valor.mid(inicio, fim - inicio);
    if (doisPontos >= 0) {
        // Fourteen characters cover the longer number. An 11-digit one brings along what follows
        // it, as in "12345678909, O", and keeping only the digits removes that.
        const QString digitos = SomenteDigitos(valor.mid(doisPontos + 1, 14));
        // A number that passes neither check leaves CNPJ empty, which makes TDFeOpenSSL look in
        // the alternative names.
        if (ValidarCNPJ(digitos) || ValidarCPF(digitos))
            CNPJ = digitos;
    }
}

// Cuts the common name before "RFB", else at a comma, else at the end: "CN=AC EXEMPLO RFB G5, O=Y"
// gives "AC EXEMPLO".
void TDadosCertificado::SetIssuerName(const QString& valor)
{
    if (valor == m_issuerName)
        return;
    m_issuerName = valor;
    Certificadora.clear();
    const int posCN = valor.indexOf(QLatin1String("CN="));
    if (posCN < 0)
        return;
    const int inicio = posCN + 3;
    int fim = valor.indexOf(QLatin1String("RFB"), inicio);
    if (fim < 0)
        fim = valor.indexOf(QLatin1Char(','), inicio);
    if (fim < 0)
        fim = valor.size();
    Certificadora = valor.mid(inicio, fim - inicio).trimmed();
}

// The list owns the new object; the caller gets a pointer to fill in and must not delete it.
TDadosCertificado* TListaCertificados::New()
{
    return &Append(std::make_unique<TDadosCertificado>());
}

// ---- TDFeSSLCryptClass ---------------------------------------------------------------------

TDFeSSLCryptClass::TDFeSSLCryptClass(TDFeSSL* ssl) : m_ssl(ssl) {}

QByteArray TDFeSSLCryptClass::GetCertPFXData()
{
    return m_ssl->DadosPFX();
}

void TDFeSSLCryptClass::CarregarCertificadoDeArquivoPFX()
{
    const QString arquivo = m_ssl->ArquivoPFX();
    QFile f(arquivo);
    if (!QFileInfo::exists(arquivo) || !f.open(QIODevice::ReadOnly))
        throw ECrvDFeException(QStringLiteral("Arquivo: %1 não encontrado").arg(arquivo));
    // New bytes make SetDadosPFX clear the path and the other sources, so a later reload works
    // from these bytes and does not open the file again. That is why the path was copied above.
    m_ssl->SetDadosPFX(f.readAll());
    CarregarCertificadoDeDadosPFX();
}

// Uses the file at ArquivoPFX as a local copy of what the address serves, and downloads only when
// the copy is absent or close to its end of validity.
void TDFeSSLCryptClass::CarregarCertificadoDeURLPFX()
{
    // Path and address are copied now because SetDadosPFX empties both, and they are still needed
    // for the messages, the way back and the new copy.
    const QString arquivo = m_ssl->ArquivoPFX();
    const QString url = m_ssl->URLPFX();
    QString cnpjAnterior;
    bool temCopia = false;

    if (!arquivo.isEmpty() && QFileInfo::exists(arquivo)) {
        CarregarCertificadoDeArquivoPFX();
        LerInfoCertificadoCarregado();
        // Kept to check that the downloaded certificate belongs to the same company.
        cnpjAnterior = m_dados.CNPJ;
        temCopia = true;
        const QDate hoje = QDate::currentDate();
        // A certificate with 16 days left is used as it is; with 15 or fewer a new one is looked
        // for.
        if (hoje.daysTo(m_dados.DataVenc.date()) > 15)
            return;
        // A copy already written today is used even near its end, so an address that still serves
        // the old certificate is asked at most once a day.
        if (QFileInfo(arquivo).lastModified().date() >= hoje)
            return;
    }
    (void)temCopia;

    QByteArray conteudo;
    {
        const bool usarCertificado = m_ssl->UseCertificateHTTP;
        m_ssl->UseCertificateHTTP = false;
        // Puts the caller's setting back on every way out, including the exceptions of HTTPGet and
        // of the status check. The setting is off meanwhile because the certificate itself is what
        // is being fetched.
        struct Restaurar {
            TDFeSSL* ssl;
            bool valor;
            ~Restaurar() { ssl->UseCertificateHTTP = valor; }
        } restaurar{m_ssl, usarCertificado};
        conteudo = m_ssl->HTTPGet(url);
        const int status = m_ssl->HTTPResultCode();
        if (status != 200 && status != 201 && status != 202)
            throw ECrvDFeException(QStringLiteral("Http erro %1, baixando Certificado de %2").arg(status).arg(url));
    }
    if (conteudo.isEmpty())
        throw ECrvDFeException(QStringLiteral("Certificado obtido de %1 é inválido").arg(url));

    try {
        m_ssl->SetDadosPFX(conteudo);
        // The local copy read above is not marked as read yet, since CarregarCertificado does that
        // at its end, so it is unloaded explicitly before the new bytes are opened.
        DescarregarCertificado();
        CarregarCertificadoDeDadosPFX();
    } catch (const std::exception&) {
        throw ECrvDFeException(QStringLiteral("Certificado obtido de %1 é inválido").arg(url));
    }

    // Compared only when the local copy gave a CNPJ; a first download has nothing to be checked
    // against.
    if (!cnpjAnterior.isEmpty() && m_dados.CNPJ != cnpjAnterior) {
        // Never sign with another company's key: the sources go back to the address and the
        // local copy, so a retry raises again.
        DescarregarCertificado();
        // Each of these two setters drops the downloaded bytes and leaves the other's value alone,
        // so both sources stand again and CarregarCertificado takes the address first.
        m_ssl->SetArquivoPFX(arquivo);
        m_ssl->SetURLPFX(url);
        throw ECrvDFeException(QStringLiteral("CNPJ do Certificado obtido de %1 é diferente do CNPJ atual").arg(url));
    }

    if (!arquivo.isEmpty()) {
        // The old copy goes only after the new certificate has opened and its CNPJ has matched, so
        // a bad download leaves it in place. If the new copy cannot be opened for writing, the
        // load still succeeds with the bytes in memory.
        QFile::remove(arquivo);
        QDir().mkpath(QFileInfo(arquivo).absolutePath());
        QFile f(arquivo);
        // the copy holds the company's private key
        if (AbrirArquivoSecreto(f, QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(conteudo);
    }
}

void TDFeSSLCryptClass::CarregarCertificadoDeDadosPFX()
{
    throw ECrvDFeException(QStringLiteral("\"CarregarCertificadoDeDadosPFX\" não implementado em: ") + ClassName());
}

void TDFeSSLCryptClass::CarregarCertificadoDeNumeroSerie()
{
    throw ECrvDFeException(QStringLiteral("\"CarregarCertificadoDeNumeroSerie\" não suportado em: ") + ClassName());
}

void TDFeSSLCryptClass::Clear()
{
    m_dados.Clear();
    m_lista.Clear();
}

QByteArray TDFeSSLCryptClass::CalcHash(QIODevice&, TSSLDgst, bool)
{
    throw ECrvDFeException(QStringLiteral("\"CalcHash\" não suportado em: ") + ClassName());
}

bool TDFeSSLCryptClass::ValidarHash(QIODevice&, TSSLDgst, const QByteArray&, bool)
{
    throw ECrvDFeException(QStringLiteral("\"ValidarHash\" não suportado em: ") + ClassName());
}

// Clear is overridden by back-ends, so their own cached values go too. Without the read mark the
// next CarregarCertificadoSeNecessario loads again.
void TDFeSSLCryptClass::DescarregarCertificado()
{
    Clear();
    m_certificadoLido = false;
}

QString TDFeSSLCryptClass::SelecionarCertificado()
{
    throw ECrvDFeException(QStringLiteral("\"SelecionarCertificado\" não suportado em: ") + ClassName());
}

void TDFeSSLCryptClass::LerCertificadosStore()
{
    throw ECrvDFeException(QStringLiteral("\"LerCertificadosStore\" não suportado em: ") + ClassName());
}

bool TDFeSSLCryptClass::CarregarCertificadoPublico(const QString&)
{
    throw ECrvDFeException(QStringLiteral("\"CarregarCertificadoPublico\" não suportado em: ") + ClassName());
}

// Drops what is held and loads from the first source set, in the order address, bytes, file,
// serial number; with none set it throws.
void TDFeSSLCryptClass::CarregarCertificado()
{
    DescarregarCertificado();
    Clear();
    // The address is tested before the file because both may be set together, the file then being
    // its local copy.
    if (!m_ssl->URLPFX().isEmpty())
        CarregarCertificadoDeURLPFX();
    else if (!m_ssl->DadosPFX().isEmpty())
        CarregarCertificadoDeDadosPFX();
    else if (!m_ssl->ArquivoPFX().isEmpty())
        CarregarCertificadoDeArquivoPFX();
    else if (!m_ssl->NumeroSerie().isEmpty())
        CarregarCertificadoDeNumeroSerie();
    else
        throw ECrvDFeException(QStringLiteral("DadosPFX, ArquivoPFX, URLPFX ou NumeroSerie não especificados !"));
    LerInfoCertificadoCarregado();
    // Set last, so that a load that throws leaves the mark false and the next call tries again.
    m_certificadoLido = true;
}

void TDFeSSLCryptClass::CarregarCertificadoSeNecessario()
{
    if (!m_certificadoLido)
        CarregarCertificado();
}

// Looks at the data and not at the read mark: a certificate given through
// CarregarCertificadoPublico fills the data without setting the mark, and the getters below should
// describe it instead of loading the configured one.
void TDFeSSLCryptClass::CarregarSeSemDados()
{
    if (m_dados.NumeroSerie.isEmpty())
        CarregarCertificadoSeNecessario();
}

// This getter and those after it load on first use, so they can throw when no source is set or the
// source does not open.
QString TDFeSSLCryptClass::CertNumeroSerie() { CarregarSeSemDados(); return m_dados.NumeroSerie; }
QString TDFeSSLCryptClass::CertIssuerName() { CarregarSeSemDados(); return m_dados.IssuerName(); }
QString TDFeSSLCryptClass::CertCertificadora() { CarregarSeSemDados(); return m_dados.Certificadora; }
QDateTime TDFeSSLCryptClass::CertDataVenc() { CarregarSeSemDados(); return m_dados.DataVenc; }
QString TDFeSSLCryptClass::CertSubjectName() { CarregarSeSemDados(); return m_dados.SubjectName(); }
QString TDFeSSLCryptClass::CertRazaoSocial() { CarregarSeSemDados(); return m_dados.RazaoSocial; }
QString TDFeSSLCryptClass::CertCNPJ() { CarregarSeSemDados(); return m_dados.CNPJ; }
TSSLTipoCertificado TDFeSSLCryptClass::CertTipo() { CarregarSeSemDados(); return m_dados.Tipo; }

// ---- TDFeSSLHttpClass ----------------------------------------------------------------------

TDFeSSLHttpClass::TDFeSSLHttpClass(TDFeSSL* ssl) : m_ssl(ssl)
{
    Clear();
}

std::unique_ptr<TDFeSSLHttpClass> TDFeSSLHttpClass::NovaInstancia(TDFeSSL* ssl) const
{
    return std::make_unique<TDFeSSLHttpClass>(ssl);
}

// Resets only what the last response left behind. The request fields stay, because Enviar fills
// them before the request runs.
void TDFeSSLHttpClass::ConfigurarConexao()
{
    DataResp.clear();
    HTTPResultCode = 0;
    InternalErrorCode = 0;
    RespostaDescartada = false;
}

void TDFeSSLHttpClass::Clear()
{
    DataResp.clear();
    DataReq.clear();
    HeaderReq.clear();
    HeaderResp.clear();
    HTTPResultCode = 0;
    InternalErrorCode = 0;
    URL.clear();
    Method.clear();
    SoapAction.clear();
    MimeType.clear();
}

void TDFeSSLHttpClass::HTTPMethod(const QString& AMethod, const QString& AURL)
{
    Method = AMethod;
    URL = AURL;
    Execute();
}

// Sends a POST when there is content and a GET when there is none. An exception from the transport
// and a refused status end in the same kind of error, which carries both codes, the address and
// the start of the body.
QByteArray TDFeSSLHttpClass::Enviar(const QByteArray& ConteudoXML, const QString& AURL, const QString& ASoapAction,
                                    const QString& AMimeType, const QString& AAuthorizationHeader,
                                    bool AValidateReturnCode)
{
    DataReq.clear();
    QString metodo = QStringLiteral("GET");
    if (!ConteudoXML.isEmpty()) {
        metodo = QStringLiteral("POST");
        DataReq = ConteudoXML;
    }
    // Headers of the previous request would otherwise go out again with this one.
    HeaderReq.clear();
    if (!AAuthorizationHeader.isEmpty())
        HeaderReq << QStringLiteral("Authorization: ") + AAuthorizationHeader;
    SoapAction = ASoapAction;
    MimeType = AMimeType;

    QByteArray resultado;
    bool falhou = false;
    try {
        HTTPMethod(metodo, AURL);
        resultado = DataResp;
        // Without AValidateReturnCode an error status is not a failure here: the body is returned
        // and the caller reads HTTPResultCode.
        falhou = AValidateReturnCode && HTTPResultCode != 200 && HTTPResultCode != 201 && HTTPResultCode != 202;
    } catch (const std::exception&) {
        // The exception is not passed on as it is; whatever part of the body had arrived is kept
        // for the message below.
        falhou = true;
        resultado = DataResp;
    }
    // Checked before the status, so a discarded response raises even when the status was accepted
    // or was not to be validated.
    if (RespostaDescartada)
        throw ECrvDFeException(LastErrorDesc() + (resultado.isEmpty() ? QString() : QStringLiteral("\r\n") + TrechoDe(resultado)));
    if (falhou)
        throw ECrvDFeException(QStringLiteral("Erro Interno: %1\r\nErro HTTP: %2\r\nURL: %3")
                                   .arg(InternalErrorCode)
                                   .arg(HTTPResultCode)
                                   .arg(AURL) +
                               QStringLiteral("\r\n") + LastErrorDesc() + QStringLiteral("\r\n") +
                               // the body may be megabytes: its start is decoded, more than the excerpt
                               TrechoDe(QString::fromLatin1(resultado.left(1000))));
    return resultado;
}

// ---- TDFeSSLXmlSignClass -------------------------------------------------------------------

QByteArray TDFeSSLXmlSignClass::Assinar(const QByteArray&, const QString&, const QString&, const QString&,
                                        const QString&, const QString&, const QString&, const QString&)
{
    throw ECrvDFeException(ClassName() + QStringLiteral(".Assinar, não implementado"));
}

bool TDFeSSLXmlSignClass::Validar(const QByteArray&, const QString&, QString&)
{
    throw ECrvDFeException(QStringLiteral("\"Validar\" não suportado em: ") + ClassName());
}

bool TDFeSSLXmlSignClass::VerificarAssinatura(const QByteArray&, QString&, const QString&, const QString&,
                                              const QString&, const QString&, const QString&)
{
    throw ECrvDFeException(QStringLiteral("\"ValidarAssinatura\" não suportado em: ") + ClassName());
}

// Finds the algorithm by searching the text, without parsing the XML. It throws when no name is
// found or when the name is not one of the three accepted.
TSSLDgst TDFeSSLXmlSignClass::ObterDigestAssinatura(const QByteArray& XML)
{
    static const QByteArray nsDSig = "http://www.w3.org/2000/09/xmldsig#";
    static const QByteArray nsMore = "http://www.w3.org/2001/04/xmldsig-more#";
    const int posMetodo = XML.indexOf("SignatureMethod");
    QByteArray nome;
    if (posMetodo >= 0) {
        for (const QByteArray& ns : {nsDSig, nsMore}) {
            // The search starts at "SignatureMethod", so Algorithm attributes that come before it
            // are passed over.
            const int p = XML.indexOf("Algorithm=\"" + ns, posMetodo);
            if (p < 0)
                continue;
            // 11 is the length of Algorithm=" with its quote, so the name starts right after the
            // namespace: an attribute ending in "#rsa-sha1" gives "rsa-sha1".
            const int inicio = p + 11 + ns.size();
            const int fim = XML.indexOf('"', inicio);
            if (fim > inicio)
                nome = XML.mid(inicio, fim - inicio).toLower();
            break;
        }
    }
    if (nome.isEmpty())
        throw ECrvDFeException(QStringLiteral("Não foi possivel recuperar o \"Digest Algorithm\" do XML"));
    if (nome == "rsa-sha1")
        return dgstSHA1;
    if (nome == "rsa-sha256")
        return dgstSHA256;
    if (nome == "rsa-sha512")
        return dgstSHA512;
    throw ECrvDFeException(QStringLiteral("Digest Algorithm, \"%1\" não suportado").arg(QString::fromUtf8(nome)));
}

// ---- TDFeSendThread ------------------------------------------------------------------------

struct TDFeSendThread::Estado {
    // The worker's own transport, so a request left behind by Abort does not touch the one TDFeSSL
    // goes on using.
    std::unique_ptr<TDFeSSLHttpClass> transporte;
    // Shared with TDFeSSL, so the lock still exists if a detached worker outlives that object.
    std::shared_ptr<std::mutex> trava;
    QByteArray xml;
    QString url, soapAction, mimeType;
    // Guards `resposta` and `erro`; the fields above it are written before the thread starts.
    mutable std::mutex mutex;
    QByteArray resposta;
    QString erro;
    // Set by the worker when it ends, and also by Abort and the destructor. `terminado` is set by
    // the worker alone.
    std::atomic<bool> feito{false};
    std::atomic<bool> terminado{false};
    // Has to be joined or detached before the last reference to the state goes, because destroying
    // a joinable std::thread ends the program.
    std::thread thread;
};

TDFeSendThread::TDFeSendThread(TDFeSSL* ssl, const TDFeSSLHttpClass* modelo, const QByteArray& ConteudoXML,
                               const QString& URL, const QString& SoapAction, const QString& MimeType)
{
    if (!ssl || !modelo || ConteudoXML.isEmpty() || URL.isEmpty())
        throw ECrvDFeException(QStringLiteral("TDFeSendThread, parâmetros inválidos"));
    // Held both by this object and by the worker, whichever lasts longer.
    m_estado = std::make_shared<Estado>();
    m_estado->transporte = modelo->NovaInstancia(ssl);
    m_estado->trava = ssl->TravaEnvio();
    m_estado->xml = ConteudoXML;
    m_estado->url = URL;
    m_estado->soapAction = SoapAction;
    m_estado->mimeType = MimeType;
    // Captures the shared state and not `this`, so the worker can go on after this object is gone.
    m_estado->thread = std::thread([e = m_estado]() {
        // An exception leaving the thread's function would end the program, so it is kept as text
        // for ExceptMessage.
        try {
            // Held for the whole request, which makes it wait for any other send of the same
            // TDFeSSL.
            std::lock_guard<std::mutex> trava(*e->trava);
            const QByteArray resp = e->transporte->Enviar(e->xml, e->url, e->soapAction, e->mimeType, QString(), true);
            // Taken only to store the result, so Done and Response do not wait for the network.
            std::lock_guard<std::mutex> g(e->mutex);
            e->resposta = resp;
        } catch (const ECrvException& ex) {
            std::lock_guard<std::mutex> g(e->mutex);
            e->erro = ex.Message();
        } catch (const std::exception& ex) {
            std::lock_guard<std::mutex> g(e->mutex);
            e->erro = QString::fromUtf8(ex.what());
        }
        // Set after the result is stored, so a caller told by the worker's flags finds the answer
        // or the error complete.
        e->feito = true;
        e->terminado = true;
    });
}

// Waits for the worker to end, unless Abort has already detached it.
TDFeSendThread::~TDFeSendThread()
{
    if (!m_estado)
        return;
    m_estado->feito = true;
    if (m_estado->thread.joinable())
        m_estado->thread.join();
}

void TDFeSendThread::Abort()
{
    // The worker holds its own reference to the state and frees it when its request returns.
    if (m_estado->thread.joinable())
        m_estado->thread.detach();
    // exchange returns the earlier value, so the transport is told to stop only once, and not at
    // all if the worker had already finished.
    if (!m_estado->feito.exchange(true))
        m_estado->transporte->Abortar();
}

QByteArray TDFeSendThread::Response() const
{
    std::lock_guard<std::mutex> g(m_estado->mutex);
    return m_estado->resposta;
}

QString TDFeSendThread::ExceptMessage() const
{
    std::lock_guard<std::mutex> g(m_estado->mutex);
    return m_estado->erro;
}

bool TDFeSendThread::Done() const
{
    if (m_estado->terminado || m_estado->feito)
        return true;
    // Covers the short time between storing the result and setting the flags.
    std::lock_guard<std::mutex> g(m_estado->mutex);
    return !m_estado->resposta.isEmpty() || !m_estado->erro.isEmpty();
}

// ---- TDFeSSL -------------------------------------------------------------------------------

TDFeSSL::TDFeSSL() : m_travaEnvio(std::make_shared<std::mutex>())
{
    // Creates the base helpers too, so the three pointers are filled from the start.
    Clear();
}

TDFeSSL::~TDFeSSL()
{
    if (m_crypt)
        m_crypt->DescarregarCertificado();
}

// Goes back to the defaults, with base helpers that refuse to hash or sign until a library is
// chosen. The sending lock is left as it is, because a worker may still hold it.
void TDFeSSL::Clear()
{
    SSLType = LT_TLSv1_2;
    SSLDgst = dgstSHA1;
    StoreLocation = slCurrentUser;
    StoreName = QStringLiteral("My");
    m_arquivoPFX.clear();
    m_dadosPFX.clear();
    m_urlPFX.clear();
    m_numeroSerie.clear();
    m_senha.clear();
    m_chaveSenha.clear();
    ProxyHost.clear();
    ProxyPort.clear();
    ProxyUser.clear();
    ProxyPass.clear();
    TimeOut = 5000;
    TimeOutPorThread = false;
    NameSpaceURI.clear();
    UseCertificateHTTP = true;
    ArquivoCA.clear();
    // Unloads before the helper is replaced below.
    if (m_crypt)
        m_crypt->DescarregarCertificado();
    m_crypt = std::make_unique<TDFeSSLCryptClass>(this);
    m_http = std::make_unique<TDFeSSLHttpClass>(this);
    m_xmlSign = std::make_unique<TDFeSSLXmlSignClass>(this);
    // Has to match the helpers just made: the library setters return early on an unchanged value
    // and would otherwise keep a base helper.
    m_cryptLib = cryNone;
    m_httpLib = httpNone;
    m_xmlSignLib = xsNone;
}

void TDFeSSL::SetSSLCryptLib(TSSLCryptLib valor)
{
    if (valor == m_cryptLib)
        return;
    // Thrown before anything changes, so the current back-end and its certificate stay in use.
    if (valor == cryCapicom)
        throw ECrvDFeException(QStringLiteral("Suporte a libCapicom foi desativado por compilação {$DEFINE DFE_SEM_CAPICOM}"));
    // The loaded certificate goes with the old back-end. The sources are kept in this object, so
    // the new one can load from them on first use.
    if (m_crypt)
        m_crypt->DescarregarCertificado();
    // Windows' own crypto does not exist here: its choice is served by OpenSSL.
    if (valor == cryOpenSSL || valor == cryWinCrypt)
        m_crypt = std::make_unique<TDFeOpenSSL>(this);
    else
        m_crypt = std::make_unique<TDFeSSLCryptClass>(this);
    m_cryptLib = valor;
}

void TDFeSSL::SetSSLHttpLib(TSSLHttpLib valor)
{
    if (valor == m_httpLib)
        return;
    m_httpLib = valor;
    m_http = CriarTransporte(valor, this);
}

// A null transport is ignored. The library value is not touched, so choosing the same library
// again keeps this transport.
void TDFeSSL::SubstituirSSLHttpClass(std::unique_ptr<TDFeSSLHttpClass> transporte)
{
    if (transporte)
        m_http = std::move(transporte);
}

void TDFeSSL::SetSSLXmlSignLib(TSSLXmlSignLib valor)
{
    if (valor == m_xmlSignLib)
        return;
    // After a refused choice the base signer stays in place.
    m_xmlSign = std::make_unique<TDFeSSLXmlSignClass>(this);
    switch (valor) {
    case xsXmlSec:
        throw ECrvDFeException(QStringLiteral("Suporte a \"xsXmlSec\" foi desativado por compilação {$DEFINE DFE_SEM_OPENSSL} ou {$DEFINE DFE_SEM_XMLSEC}"));
    case xsMsXml:
        throw ECrvDFeException(QStringLiteral("Suporte a \"xsMsXml\" foi desativado por compilação {$DEFINE DFE_SEM_MSXML}"));
    case xsMsXmlCapicom:
        throw ECrvDFeException(QStringLiteral("Suporte a \"xsMsXmlCapicom\" disponível apenas em MSWINDOWS, e sem a diretiva de compilação {$DEFINE DFE_SEM_MSXML}"));
    default:
        break;
    }
    m_xmlSign = CriarAssinador(valor, this);
    m_xmlSignLib = valor;
}

void TDFeSSL::DescarregarSeLido()
{
    if (CertificadoLido())
        DescarregarCertificado();
}

// Leaves the address alone, since the file can serve as its local copy. An empty value clears only
// the path and unloads nothing.
void TDFeSSL::SetArquivoPFX(const QString& valor)
{
    if (valor == m_arquivoPFX)
        return;
    m_arquivoPFX = valor;
    if (!valor.isEmpty()) {
        m_numeroSerie.clear();
        m_dadosPFX.clear();
        DescarregarSeLido();
    }
}

// Bytes stand on their own, so the path, the address and the serial number are all cleared.
void TDFeSSL::SetDadosPFX(const QByteArray& valor)
{
    if (valor == m_dadosPFX)
        return;
    m_dadosPFX = valor;
    if (!valor.isEmpty()) {
        m_arquivoPFX.clear();
        m_urlPFX.clear();
        m_numeroSerie.clear();
        DescarregarSeLido();
    }
}

// Leaves the path alone, for the local copy used by CarregarCertificadoDeURLPFX.
void TDFeSSL::SetURLPFX(const QString& valor)
{
    if (valor == m_urlPFX)
        return;
    m_urlPFX = valor;
    if (!valor.isEmpty()) {
        m_numeroSerie.clear();
        m_dadosPFX.clear();
        DescarregarSeLido();
    }
}

void TDFeSSL::SetNumeroSerie(const QString& valor)
{
    if (valor == m_numeroSerie)
        return;
    m_numeroSerie = NormalizarNumeroSerie(valor);
    if (!m_numeroSerie.isEmpty()) {
        m_arquivoPFX.clear();
        m_dadosPFX.clear();
        m_urlPFX.clear();
        DescarregarSeLido();
    }
}

// XORs the value with the repeated key; a second pass with the same key restores it as long as the
// value has no zero bytes. "A" (0x41) under "1" (0x31) becomes 0x70 and then 0x41 again. An empty
// key returns the value unchanged.
QByteArray EmbaralharSenhaDFe(const QByteArray& valor, const QByteArray& chave)
{
    if (chave.isEmpty())
        return valor;
    QByteArray r = valor;
    for (qsizetype i = 0; i < r.size(); ++i) {
        const char k = chave.at(i % chave.size());
        // A byte equal to its key byte would become zero, so it is left as it is, and the second
        // pass leaves it again.
        if (r[i] != k)
            r[i] = char(r[i] ^ k);
    }
    return r;
}

// Brings a typed number to the unspaced upper-case hex that LerDadosCertificado produces: "1a 2b
// 3c" becomes "1A2B3C".
QString NormalizarNumeroSerie(const QString& valor)
{
    QString limpo = valor;
    limpo.remove(QLatin1Char(' '));
    return limpo.toUpper().trimmed();
}

// Nine digits from the time of day: 14:05:09.123 gives "140509123".
QByteArray NovaChaveSenhaDFe()
{
    return QTime::currentTime().toString(QStringLiteral("HHmmsszzz")).toLatin1();
}

QByteArray TDFeSSL::Embaralhar(const QByteArray& valor) const
{
    return EmbaralharSenhaDFe(valor, m_chaveSenha);
}

QByteArray TDFeSSL::Senha() const
{
    return Embaralhar(m_senha);
}

void TDFeSSL::SetSenha(const QByteArray& valor)
{
    // The same password keeps its key and, above all, the certificate already loaded.
    if (!m_chaveSenha.isEmpty() && Embaralhar(valor) == m_senha)
        return;
    // The new key has to be in place before the next line, because Embaralhar reads it from the
    // member.
    m_chaveSenha = NovaChaveSenhaDFe();
    m_senha = Embaralhar(valor);
    // The certificate held was opened with the old password, so the next use has to open it with
    // the new one.
    DescarregarSeLido();
}

// ---- signing

QByteArray TDFeSSL::Assinar(const QByteArray& ConteudoXML, const QString& docElement, const QString& infElement,
                            const QString& SignatureNode, const QString& SelectionNamespaces,
                            const QString& IdSignature, const QString& IdAttr, const QString& IdSignatureValue)
{
    QByteArray declaracao;
    // Only a declaration naming utf-8 within the first 50 bytes is remembered. The test is in
    // lower case, but the text is taken from the original so that its own case returns.
    const QByteArray inicio = ConteudoXML.left(50).toLower();
    const int posEnc = inicio.indexOf("encoding");
    if (posEnc >= 0 && inicio.indexOf("utf-8", posEnc) > posEnc) {
        const int ini = ConteudoXML.indexOf("<?");
        const int fim = ConteudoXML.indexOf("?>", ini);
        if (ini >= 0 && fim > ini)
            declaracao = ConteudoXML.mid(ini, fim + 2 - ini);
    }

    // The hook works on a copy. If it changes the copy, that is taken as the signed document and
    // the signer is not called; if not, signing goes on with the original.
    if (AntesDeAssinar) {
        QByteArray copia = ConteudoXML;
        AntesDeAssinar(copia, docElement, infElement, SignatureNode, SelectionNamespaces, IdSignature);
        if (copia != ConteudoXML)
            return copia;
    }

    QByteArray assinado = m_xmlSign->Assinar(ConteudoXML, docElement, infElement, SignatureNode,
                                             SelectionNamespaces, IdSignature, IdAttr, IdSignatureValue);
    // Puts the original declaration back whatever the signer did: added when it is missing,
    // replaced when it differs, left alone when it is the same.
    if (!declaracao.isEmpty()) {
        const int ini = assinado.indexOf("<?xml");
        if (ini < 0) {
            assinado.prepend(declaracao);
        } else {
            const int fim = assinado.indexOf("?>", ini);
            if (fim > ini && assinado.mid(ini, fim + 2 - ini) != declaracao)
                assinado.replace(ini, fim + 2 - ini, declaracao);
        }
    }
    return assinado;
}

// A schema that is not given or does not exist throws instead of returning false.
bool TDFeSSL::Validar(const QByteArray& ConteudoXML, const QString& ArqSchema, QString& MsgErro)
{
    MsgErro.clear();
    if (ArqSchema.isEmpty())
        throw ECrvDFeException(QStringLiteral("Arquivo de Schema não especificado"));
    if (!QFileInfo::exists(ArqSchema))
        throw ECrvDFeException(QStringLiteral("Arquivo \r\n") + ArqSchema + QStringLiteral("\r\nNão encontrado"));
    return m_xmlSign->Validar(ConteudoXML, ArqSchema, MsgErro);
}

bool TDFeSSL::VerificarAssinatura(const QByteArray& ConteudoXML, QString& MsgErro, const QString& infElement,
                                  const QString& SignatureNode, const QString& SelectionNamespaces,
                                  const QString& IdSignature, const QString& IdAttr)
{
    MsgErro.clear();
    return m_xmlSign->VerificarAssinatura(ConteudoXML, MsgErro, infElement, SignatureNode, SelectionNamespaces,
                                          IdSignature, IdAttr);
}

// ---- transport

QByteArray TDFeSSL::Enviar(const QByteArray& ConteudoXML, const QString& AURL, const QString& ASoapAction,
                           const QString& AMimeType, const QString& AAuthorizationHeader, bool AValidateReturnCode)
{
    // Done on the calling thread, before any worker starts, so a certificate error reaches the
    // caller as it is and not as a thread error.
    if (UseCertificateHTTP)
        CarregarCertificadoSeNecessario();
    const QString mime = AMimeType.isEmpty() ? QStringLiteral("application/soap+xml; charset=utf-8") : AMimeType;

    if (!TimeOutPorThread) {
        // Waits for a request already running, including one whose caller gave up on it.
        std::lock_guard<std::mutex> trava(*m_travaEnvio);
        return m_http->Enviar(ConteudoXML, AURL, ASoapAction, mime, AAuthorizationHeader, AValidateReturnCode);
    }

    using Relogio = std::chrono::steady_clock;
    // The timeout counts in whole seconds: 5000 gives 5, and so does 5900.
    const auto prazo = Relogio::now() + std::chrono::seconds(TimeOut / 1000);
    auto thread = std::make_unique<TDFeSendThread>(this, m_http.get(), ConteudoXML, AURL, ASoapAction, mime);
    // Looks every 50 ms, so an answer may be noticed that much after it arrived.
    while (!thread->Done() && Relogio::now() < prazo)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const QByteArray resultado = thread->Response();
    const QString erro = thread->ExceptMessage();
    // Detaches a worker that is past the deadline; otherwise the reset below would join it and
    // wait for the whole request.
    if (!thread->Done())
        thread->Abort();
    thread.reset();  // waits only for a worker that already answered
    if (!erro.isEmpty())
        throw ECrvDFeException(QStringLiteral("Erro na thread de envio: ") + erro);
    if (resultado.isEmpty())
        throw ECrvDFeException(QStringLiteral("Timeout - Não foi possível obter a resposta do servidor"));
    return resultado;
}

void TDFeSSL::HTTPMethod(const QString& AMethod, const QString& AURL)
{
    m_http->HTTPMethod(AMethod, AURL);
}

// Clear removes the data and headers of an earlier request. The status stays in the transport
// afterwards, where CarregarCertificadoDeURLPFX reads it through HTTPResultCode.
QByteArray TDFeSSL::HTTPGet(const QString& AURL)
{
    m_http->Clear();
    m_http->HTTPMethod(QStringLiteral("GET"), AURL);
    return m_http->DataResp;
}

QByteArray TDFeSSL::HTTPPost(const QByteArray& ADataToSend, const QString& AURL)
{
    m_http->Clear();
    m_http->DataReq = ADataToSend;
    m_http->HTTPMethod(QStringLiteral("POST"), AURL);
    return m_http->DataResp;
}

// ---- hashing

static QByteArray FormatarHash(const QByteArray& bruto, TSSLHashOutput modo)
{
    // The bytes 0A FF come out as "0AFF" in hexadecimal and "Cv8=" in Base64; binary returns them
    // untouched.
    switch (modo) {
    case outHexa:
        return bruto.toHex().toUpper();
    case outBase64:
        return bruto.toBase64().trimmed();
    case outBinary:
        break;
    }
    return bruto;
}

// Empty content is refused, so hashing an empty array or file throws instead of giving the digest
// of nothing.
static void VerificarStream(QIODevice* AStream)
{
    if (!AStream)
        throw ECrvDFeException(QStringLiteral("Stream inválido"));
    if (AStream->size() == 0)
        throw ECrvDFeException(QStringLiteral("Stream vazio"));
}

// Runs `f` over a read-only device holding `dados`.
template <typename F>
static auto SobreBuffer(const QByteArray& dados, F f)
{
    // QBuffer wants an array it may write to, hence the copy. Both end with this call, so `f` must
    // not keep the device.
    QByteArray copia = dados;
    QBuffer buffer(&copia);
    buffer.open(QIODevice::ReadOnly);
    return f(&buffer);
}

QByteArray TDFeSSL::CalcHash(QIODevice* AStream, TSSLDgst Digest, TSSLHashOutput ModoSaida, bool Assina)
{
    VerificarStream(AStream);
    return FormatarHash(m_crypt->CalcHash(*AStream, Digest, Assina), ModoSaida);
}

QByteArray TDFeSSL::CalcHash(const QByteArray& AValue, TSSLDgst Digest, TSSLHashOutput ModoSaida, bool Assina)
{
    return SobreBuffer(AValue, [&](QIODevice* d) { return CalcHash(d, Digest, ModoSaida, Assina); });
}

// Every line gets a CRLF, the last one too: "a", "b" becomes a, CRLF, b, CRLF. CalcHash and
// ValidarHash share this text, so their results agree.
static QByteArray TextoDaLista(const QStringList& linhas)
{
    QByteArray r;
    for (const QString& l : linhas)
        r += l.toUtf8() + "\r\n";
    return r;
}

QByteArray TDFeSSL::CalcHash(const QStringList& AValue, TSSLDgst Digest, TSSLHashOutput ModoSaida, bool Assina)
{
    return CalcHash(TextoDaLista(AValue), Digest, ModoSaida, Assina);
}

QByteArray TDFeSSL::CalcHashArquivo(const QString& NomeArquivo, TSSLDgst Digest, TSSLHashOutput ModoSaida, bool Assina)
{
    QFile f(NomeArquivo);
    if (!f.open(QIODevice::ReadOnly))
        throw ECrvDFeException(QStringLiteral("Arquivo: %1 não encontrado").arg(NomeArquivo));
    return CalcHash(&f, Digest, ModoSaida, Assina);
}

// `Hash` is expected as raw bytes, since the OpenSSL back-end compares it with an unformatted
// digest; a hexadecimal or Base64 value has to be decoded first.
bool TDFeSSL::ValidarHash(QIODevice* AStream, TSSLDgst Digest, const QByteArray& Hash, bool Assinado)
{
    VerificarStream(AStream);
    if (Hash.isEmpty())
        throw ECrvDFeException(QStringLiteral("Hash vazio"));
    return m_crypt->ValidarHash(*AStream, Digest, Hash, Assinado);
}

bool TDFeSSL::ValidarHash(const QByteArray& AValue, TSSLDgst Digest, const QByteArray& Hash, bool Assinado)
{
    return SobreBuffer(AValue, [&](QIODevice* d) { return ValidarHash(d, Digest, Hash, Assinado); });
}

bool TDFeSSL::ValidarHash(const QStringList& AValue, TSSLDgst Digest, const QByteArray& Hash, bool Assinado)
{
    return ValidarHash(TextoDaLista(AValue), Digest, Hash, Assinado);
}

// Builds the HMAC from two plain hashes made by CalcHash, so it needs a crypto back-end that can
// hash. An empty message is accepted, because the inner block always comes before it.
QByteArray TDFeSSL::CalcHMAC(const QByteArray& BinaryString, const QByteArray& AKey, TSSLDgst Digest)
{
    // Each digest's own block size, as HMAC defines it (64 for MD5, SHA-1 and SHA-256).
    int bloco = 64;
    if (const EVP_MD* md = EVP_get_digestbyname(NomeDigest(Digest).toLatin1().constData()))
        bloco = EVP_MD_get_block_size(md);
    // A key longer than the block is replaced by its digest. A shorter one counts as filled with
    // zeros: with 20 bytes and a block of 64, positions 20 to 63 keep the plain 0x36 and 0x5C.
    QByteArray chave = AKey;
    if (chave.size() > bloco)
        chave = CalcHash(chave, Digest, outBinary);
    QByteArray interno(bloco, char(0x36));
    QByteArray externo(bloco, char(0x5C));
    for (qsizetype i = 0; i < chave.size(); ++i) {
        interno[i] = char(interno[i] ^ chave[i]);
        externo[i] = char(externo[i] ^ chave[i]);
    }
    const QByteArray digestInterno = CalcHash(interno + BinaryString, Digest, outBinary);
    return CalcHash(externo + digestInterno, Digest, outBinary);
}

// ---- certificate

void TDFeSSL::CarregarCertificado() { m_crypt->CarregarCertificado(); }
void TDFeSSL::CarregarCertificadoSeNecessario() { m_crypt->CarregarCertificadoSeNecessario(); }

void TDFeSSL::DescarregarCertificado()
{
    if (m_crypt)
        m_crypt->DescarregarCertificado();
}

void TDFeSSL::LerCertificadosStore() { m_crypt->LerCertificadosStore(); }

// An empty serial means nothing was chosen and leaves the certificate held as it is. Otherwise the
// load works from the sources set in this object; the serial is not passed to it.
QString TDFeSSL::SelecionarCertificado()
{
    const QString serie = m_crypt->SelecionarCertificado();
    if (!serie.isEmpty())
        CarregarCertificado();
    return serie;
}

// Unloads the certificate held before looking at the input, so an empty text also leaves none
// loaded. The configured sources do not change.
bool TDFeSSL::CarregarCertificadoPublico(const QString& DadosX509Base64)
{
    DescarregarCertificado();
    if (DadosX509Base64.isEmpty())
        return false;
    return m_crypt->CarregarCertificadoPublico(DadosX509Base64);
}

// Compares only when both numbers have 14 digits; a document or certificate with an 11-digit
// number, or with none, passes unchecked. Reading CertCNPJ may load the certificate.
void TDFeSSL::ValidarCNPJCertificado(const QString& CNPJDocumento)
{
    const QString documento = SomenteDigitos(CNPJDocumento);
    if (documento.size() != 14)
        return;
    const QString certificado = SomenteDigitos(CertCNPJ());
    if (certificado.size() != 14)
        return;
    // A mistyped document number gets its own message, before it could be reported as belonging to
    // another company.
    const QString erro = ErroDocumento(docCNPJ, documento);
    if (!erro.isEmpty())
        throw ECrvDFeException(QStringLiteral("Erro CNPJ Documento: ") + erro);
    // The first eight digits are the company and the rest its branch and check digits, so
    // 12345678000276 may be signed with the certificate of 12345678000195.
    if (documento.left(8) != certificado.left(8))
        throw ECrvDFeException(QStringLiteral("O CNPJ do Documento é diferente do CNPJ do Certificado Digital"));
}
