#include "CrvDFeHttpOpenSSL.h"

#include <algorithm>
#include <cstring>
#include <QFileInfo>

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <mutex>

#include "CaravoRoot.h"
#include "CrvDFeOpenSSL.h"
#include "messages/pcnLeituraNo.h"

namespace {

// A reply over the readers' limit is refused while it arrives, by its announced length or by
// the bytes that came: only its start is kept, for the message.
constexpr qint64 kTamanhoMaximo = kMaxTextoResposta;
constexpr qsizetype kInicioGuardado = 1000;

struct Recepcao {
    QByteArray corpo;
    bool excedeu = false;
    QStringList* cabecalhos = nullptr;

    size_t Recusar()
    {
        excedeu = true;
        corpo.truncate(kInicioGuardado);
        corpo.squeeze();
        return 0; // libcurl stops with a write error
    }
};

struct ContextoTls {
    QByteArray pfx;
    QByteArray senha;
    QByteArray arquivoCA;
    QString erro;
};

size_t ReceberCorpo(char* dados, size_t tamanho, size_t n, void* destino)
{
    auto* r = static_cast<Recepcao*>(destino);
    const size_t total = tamanho * n;
    if (r->corpo.size() + qint64(total) > kTamanhoMaximo) {
        r->corpo.append(dados, qsizetype(qMin<size_t>(total, kInicioGuardado)));
        return r->Recusar();
    }
    r->corpo.append(dados, qsizetype(total));
    return total;
}

size_t ReceberCabecalho(char* dados, size_t tamanho, size_t n, void* destino)
{
    auto* r = static_cast<Recepcao*>(destino);
    const QByteArray linha = QByteArray(dados, qsizetype(tamanho * n)).trimmed();
    if (linha.isEmpty() || linha.startsWith("HTTP/"))
        return tamanho * n;
    r->cabecalhos->append(QString::fromLatin1(linha));
    if (linha.toLower().startsWith("content-length:")) {
        bool ok = false;
        const qint64 anunciado = linha.mid(15).trimmed().toLongLong(&ok);
        if (ok && anunciado > kTamanhoMaximo)
            return r->Recusar();
        if (ok && anunciado > 0)
            r->corpo.reserve(qsizetype(anunciado));
    }
    return tamanho * n;
}

// The request's body, handed to libcurl as it asks: it cannot be read again, so libcurl never
// sends a request a second time by itself (it would, on a kept connection closed before any
// answer) and a document SEFAZ may have received is never sent twice unasked.
struct Envio {
    const QByteArray* dados = nullptr;
    qsizetype lido = 0;
};

size_t LerCorpo(char* destino, size_t tamanho, size_t n, void* origem)
{
    auto* e = static_cast<Envio*>(origem);
    const size_t k = std::min(tamanho * n, size_t(e->dados->size() - e->lido));
    std::memcpy(destino, e->dados->constData() + e->lido, k);
    e->lido += qsizetype(k);
    return k;
}

int Progresso(void* abortar, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<std::atomic<bool>*>(abortar)->load() ? 1 : 0;
}

// Client key and certificate from the PFX in memory, and the extra trusted chain.
CURLcode ConfigurarTls(CURL*, void* sslctx, void* parametro)
{
    auto* c = static_cast<ContextoTls*>(parametro);
    auto* ctx = static_cast<SSL_CTX*>(sslctx);
    if (!c->arquivoCA.isEmpty() && X509_STORE_load_file(SSL_CTX_get_cert_store(ctx), c->arquivoCA.constData()) != 1) {
        c->erro = QStringLiteral("Cadeia de certificados inválida: ") + QString::fromLocal8Bit(c->arquivoCA);
        ERR_clear_error();
        return CURLE_SSL_CACERT_BADFILE;
    }
    if (c->pfx.isEmpty())
        return CURLE_OK;
    EVP_PKEY* chave = nullptr;
    X509* cert = nullptr;
    const bool ok = LerPFX(c->pfx, c->senha, &chave, &cert) && chave && SSL_CTX_use_certificate(ctx, cert) == 1 &&
                    SSL_CTX_use_PrivateKey(ctx, chave) == 1;
    if (!ok)
        c->erro = QStringLiteral("Erro ao ler informações do Certificado.\r\n") + ErroOpenSSL();
    X509_free(cert);
    EVP_PKEY_free(chave);
    ERR_clear_error();
    return ok ? CURLE_OK : CURLE_SSL_CERTPROBLEM;
}

int CodigoInterno(CURLcode r)
{
    switch (r) {
    case CURLE_OPERATION_TIMEDOUT:
        return 10060;
    case CURLE_COULDNT_CONNECT:
        return 10061;
    case CURLE_COULDNT_RESOLVE_HOST:
        return 11001;
    default:
        return int(r);
    }
}

} // namespace

TDFeHttpOpenSSL::~TDFeHttpOpenSSL()
{
    if (m_curl)
        curl_easy_cleanup(static_cast<CURL*>(m_curl));
}

std::unique_ptr<TDFeSSLHttpClass> TDFeHttpOpenSSL::NovaInstancia(TDFeSSL* ssl) const
{
    return std::make_unique<TDFeHttpOpenSSL>(ssl);
}

void TDFeHttpOpenSSL::ConfigurarConexao()
{
    TDFeSSLHttpClass::ConfigurarConexao();
    HeaderResp.clear();
    m_ultimoErro.clear();
    m_erroTransporte.clear();
}

QString TDFeHttpOpenSSL::GetLastErrorDesc()
{
    return m_erroTransporte.isEmpty() ? m_ultimoErro : m_erroTransporte;
}

void TDFeHttpOpenSSL::Execute()
{
    TDFeSSLHttpClass::Execute();
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    m_abortar = false;

    ContextoTls tls;
    if (m_ssl->UseCertificateHTTP) {
        tls.pfx = m_ssl->SSLCryptClass()->GetCertPFXData();
        tls.senha = m_ssl->Senha();
    }
    QString ca = m_ssl->ArquivoCA;
    if (ca.isEmpty() && QFileInfo::exists(PastaExecutavel() + QStringLiteral("CadeiaSefaz.pem")))
        ca = PastaExecutavel() + QStringLiteral("CadeiaSefaz.pem");
    tls.arquivoCA = ca.toLocal8Bit();

    // A connection (and TLS session) is taken up again only by the identity that opened it:
    // libcurl does not see the certificate given through the context function, nor the chain.
    const QFileInfo infoCA(ca);
    const QByteArray identidade = ImpressaoPFX(tls.pfx, tls.senha) + '|' + tls.arquivoCA + '|' +
                                  QByteArray::number(ca.isEmpty() ? 0 : infoCA.lastModified().toMSecsSinceEpoch()) + '|' +
                                  QByteArray::number(ca.isEmpty() ? 0 : infoCA.size());
    if (m_curl && identidade != m_identidade) {
        curl_easy_cleanup(static_cast<CURL*>(m_curl));
        m_curl = nullptr;
    }
    if (m_curl)
        curl_easy_reset(static_cast<CURL*>(m_curl));
    else
        m_curl = curl_easy_init();
    m_identidade = identidade;
    CURL* curl = static_cast<CURL*>(m_curl);
    if (!curl)
        throw ECrvDFeException(QStringLiteral("Falha ao iniciar a biblioteca de rede"));
    char erro[CURL_ERROR_SIZE] = {};
    curl_slist* cabecalhos = nullptr;
    auto adicionar = [&cabecalhos](const QString& linha) {
        cabecalhos = curl_slist_append(cabecalhos, linha.toUtf8().constData());
    };
    if (!MimeType.isEmpty())
        adicionar(QStringLiteral("Content-Type: ") + MimeType);
    if (!SoapAction.isEmpty())
        adicionar(QStringLiteral("SOAPAction: \"%1\"").arg(SoapAction));
    for (const QString& h : HeaderReq)
        adicionar(h);
    adicionar(QStringLiteral("Expect:"));

    const QByteArray url = URL.toUtf8();
    QByteArray proxy, proxyUsuario, proxySenha;
    Recepcao recepcao;
    recepcao.cabecalhos = &HeaderResp;
    Envio envio{&DataReq};
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Caravo TDFeHttpOpenSSL");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, cabecalhos);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, erro);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(m_ssl->TimeOut));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                     long(m_ssl->TimeOutConexao > 0 ? std::min(m_ssl->TimeOutConexao, m_ssl->TimeOut) : m_ssl->TimeOut));
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_CA_CACHE_TIMEOUT, 0L);
    // The system's authorities from their folder, each looked up by its hash when a chain needs
    // it, not the whole bundle file parsed again for every request (most of a send's work).
    curl_easy_setopt(curl, CURLOPT_CAINFO, nullptr);
    // TLS 1.2 or later whatever is asked; 1.3 only when 1.3 is asked.
    curl_easy_setopt(curl, CURLOPT_SSLVERSION,
                     m_ssl->SSLType == LT_TLSv1_3 ? long(CURL_SSLVERSION_TLSv1_3 | CURL_SSLVERSION_MAX_TLSv1_3)
                                                  : long(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, ConfigurarTls);
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, &tls);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, ReceberCorpo);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &recepcao);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, ReceberCabecalho);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &recepcao);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, Progresso);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &m_abortar);
    // Without a proxy of our own, libcurl's environment proxy stays in force.
    if (!m_ssl->ProxyHost.isEmpty()) {
        proxy = (m_ssl->ProxyHost + (m_ssl->ProxyPort.isEmpty() ? QString() : QLatin1Char(':') + m_ssl->ProxyPort)).toUtf8();
        proxyUsuario = m_ssl->ProxyUser.toUtf8();
        proxySenha = m_ssl->ProxyPass.toUtf8();
        curl_easy_setopt(curl, CURLOPT_PROXY, proxy.constData());
        if (!proxyUsuario.isEmpty()) {
            curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, proxyUsuario.constData());
            curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, proxySenha.constData());
        }
    }
    if (Method.compare(QLatin1String("POST"), Qt::CaseInsensitive) == 0) {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, LerCorpo);
        curl_easy_setopt(curl, CURLOPT_READDATA, &envio);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(DataReq.size()));
    } else {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    }

    CURLcode r = curl_easy_perform(curl);
    // a kept connection the server closed with no answer, as a fresh one it closes so
    if (r == CURLE_SEND_FAIL_REWIND) {
        r = CURLE_GOT_NOTHING;
        qstrncpy(erro, "Empty reply from server", sizeof erro);
    }
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(cabecalhos);
    // the options point at this call's buffers; a failed exchange leaves no connection to reuse
    curl_easy_reset(curl);
    if (r != CURLE_OK) {
        curl_easy_cleanup(curl);
        m_curl = nullptr;
    }

    HTTPResultCode = int(status);
    InternalErrorCode = r == CURLE_OK ? 0 : CodigoInterno(r);
    if (r != CURLE_OK) {
        RespostaDescartada = recepcao.excedeu;
        m_erroTransporte = recepcao.excedeu       ? RespostaMaiorQueOLimite()
                           : !tls.erro.isEmpty() ? tls.erro
                           : erro[0] ? QString::fromUtf8(erro).trimmed()
                                     : QString::fromUtf8(curl_easy_strerror(r));
        m_ultimoErro = QStringLiteral("Erro Interno: %1\r\nErro HTTP: %2\r\nURL: %3\r\n")
                           .arg(InternalErrorCode)
                           .arg(HTTPResultCode)
                           .arg(URL) +
                       GetLastErrorDesc();
        DataResp = recepcao.corpo;
        throw ECrvDFeException(m_ultimoErro);
    }
    DataResp = std::move(recepcao.corpo);
}
