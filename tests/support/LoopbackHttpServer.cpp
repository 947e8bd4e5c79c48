/*
 * Serves HTTP or HTTPS requests to clients under test from one background thread. Starting opens
 * the listening socket and launches the loop, which polls it beside the connections kept open and
 * hands each ready one to the request step; that step reads, records, calls the test's handler and
 * writes the answer. The test's thread and the loop share the recorded requests under a mutex, and
 * the stop flag and the count of body bytes as atomics. TLS must be chosen before starting,
 * because the loop reads that setting without a lock.
 */
#include "support/LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <chrono>
#include <csignal>
#include <vector>
#include <cstdio>
#include <stdexcept>

#include "support/TestEnv.h"

namespace caravo::test {

void CarregarCertificadoAutoAssinado(void* sslCtx, const QString& arquivoPem)
{
    SSL_CTX* ctx = static_cast<SSL_CTX*>(sslCtx);
    EVP_PKEY* chave = EVP_EC_gen("P-256");
    // Key and certificate stay owned here until the end: the context takes its own references when
    // they are loaded, so both are freed after that.
    X509* cert = X509_new();
    if (!chave || !cert)
        throw std::runtime_error("falha ao criar chave ou certificado de teste");
    // X.509 counts versions from 0, so 2 means version 3, the one that allows the extensions added
    // below.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // Validity starts an hour in the past, so a small clock difference does not make the
    // certificate "not yet valid", and runs for seven days from now.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 7 * 24 * 3600);
    X509_set_pubkey(cert, chave);
    X509_NAME* nome = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(nome, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    // Issuer equal to subject makes it self-signed. The name pointer belongs to the certificate
    // and must not be freed.
    X509_set_issuer_name(cert, nome);
    X509V3_CTX v3;
    X509V3_set_ctx_nodb(&v3);
    X509V3_set_ctx(&v3, cert, cert, nullptr, nullptr, 0);
    // The alternative names are what clients compare with the host they called, by address or by
    // "localhost". CA:TRUE lets the same file serve as the trusted authority on the client's side.
    for (auto [nid, valor] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost"},
                              std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &v3, nid, valor);
        X509_add_ext(cert, ext, -1);
        X509_EXTENSION_free(ext);
    }
    // Signing comes after every field and extension is set, since the signature covers them all; a
    // later change would invalidate it.
    X509_sign(cert, chave, EVP_sha256());

    FILE* f = std::fopen(arquivoPem.toLocal8Bit().constData(), "wb");
    if (!f)
        throw std::runtime_error("falha ao gravar o certificado de teste");
    PEM_write_X509(f, cert);
    std::fclose(f);

    if (SSL_CTX_use_certificate(ctx, cert) != 1 || SSL_CTX_use_PrivateKey(ctx, chave) != 1)
        throw std::runtime_error("falha ao carregar o certificado de teste");
    X509_free(cert);
    EVP_PKEY_free(chave);
}

int AbrirEscutaLoopback(quint16& porta)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in end{};
    end.sin_family = AF_INET;
    end.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    end.sin_port = htons(porta);
    // always: the connections a peer kept stay bound to its port a while after it stops, and a
    // peer that comes back on that port must bind beside them
    const int sim = 1;
    if (fd >= 0)
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &sim, sizeof sim);
    // The descriptor is a plain int with no owner, so it is closed by hand before the exception
    // leaves.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&end), sizeof end) != 0 || ::listen(fd, 16) != 0) {
        if (fd >= 0)
            ::close(fd);
        throw std::runtime_error("falha ao abrir um servidor de teste em 127.0.0.1");
    }
    // With port 0 the system picks one at bind, and only the socket knows which. Writing it back
    // to the caller's variable is what lets a later start ask for the same port.
    socklen_t tam = sizeof end;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&end), &tam);
    porta = ntohs(end.sin_port);
    return fd;
}

int AceitarConexao(int fdEscuta, int segundos)
{
    pollfd p{fdEscuta, POLLIN, 0};
    // The short wait lets a caller's loop come back often to look at its own stop flag.
    if (::poll(&p, 1, 50) <= 0)
        return -1;
    const int fd = ::accept4(fdEscuta, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
        return -1;
    timeval limite{segundos, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limite, sizeof limite);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limite, sizeof limite);
    return fd;
}

namespace {

// One accepted connection, plain or TLS.
struct Conexao {
    // The struct has no destructor, so copies into the list of open connections are harmless;
    // whoever drops a connection must release its socket and TLS state explicitly.
    int fd;
    SSL* ssl = nullptr;
    int numero = 0; // in the order the server accepted them

    // Both branches return a positive byte count for data and zero or less for an end, an error or
    // a time-out, so callers need a single test.
    long Ler(char* buf, int n) { return ssl ? SSL_read(ssl, buf, n) : ::recv(fd, buf, size_t(n), 0); }
    // Bytes written before the client went away (it may have timed out or refused the rest).
    qsizetype Escrever(const QByteArray& dados)
    {
        qsizetype enviado = 0;
        while (enviado < dados.size()) {
            const int n = int(dados.size() - enviado);
            // MSG_NOSIGNAL covers the plain socket only; SSL_write has no such flag and depends on
            // SIGPIPE being ignored, which starting the server sets up.
            const long r = ssl ? SSL_write(ssl, dados.constData() + enviado, n)
                               : ::send(fd, dados.constData() + enviado, size_t(n), MSG_NOSIGNAL);
            if (r <= 0)
                break;
            enviado += r;
        }
        return enviado;
    }
};

QByteArray TextoStatus(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    // Other codes get a neutral phrase, so 201 goes out as "201 Status"; HTTP clients decide by
    // the number.
    default: return "Status";
    }
}

} // namespace

LoopbackHttpServer::LoopbackHttpServer(Tratador tratador) : m_tratador(std::move(tratador)) {}

LoopbackHttpServer::~LoopbackHttpServer()
{
    // The thread must end before the context is freed, because the loop creates its TLS sessions
    // from it. Stopping a server that is not running returns at once.
    Parar();
    if (m_ctx)
        SSL_CTX_free(static_cast<SSL_CTX*>(m_ctx));
}

void LoopbackHttpServer::UsarTls()
{
    m_tls = true;
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    // The certificate goes to a newly made temporary folder, and its path is kept so that the test
    // can hand it to the client as the trusted authority.
    m_arquivoCertificado = NovaPastaTemporaria(QStringLiteral("tls")) + QStringLiteral("/servidor.pem");
    CarregarCertificadoAutoAssinado(ctx, m_arquivoCertificado);
    m_ctx = ctx;
}

void LoopbackHttpServer::UsarTls(const QString& certificadoPem, const QString& chavePem, const QString& caClientes)
{
    m_tls = true;
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    if (SSL_CTX_use_certificate_file(ctx, certificadoPem.toLocal8Bit().constData(), SSL_FILETYPE_PEM) != 1
        || SSL_CTX_use_PrivateKey_file(ctx, chavePem.toLocal8Bit().constData(), SSL_FILETYPE_PEM) != 1)
        throw std::runtime_error("falha ao carregar o certificado do servidor de teste");
    if (!caClientes.isEmpty()) {
        SSL_CTX_load_verify_locations(ctx, caClientes.toLocal8Bit().constData(), nullptr);
        // Verifying the peer alone would still admit a client that sends no certificate; the
        // second flag makes the handshake fail in that case.
        SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
        // a client may resume its session, as with the authorities' servers (a session keeps
        // the certificate it was opened with)
        static const unsigned char contexto[] = "caravo-teste";
        // OpenSSL needs a session id context to resume sessions when client certificates are
        // verified. The minus 1 leaves out the string's terminator.
        SSL_CTX_set_session_id_context(ctx, contexto, sizeof contexto - 1);
    }
    m_arquivoCertificado = certificadoPem;
    m_ctx = ctx;
}

void LoopbackHttpServer::Iniciar()
{
    if (m_thread.joinable()) // listening already
        return;
    // A TLS write to a client that already left must not kill the test process.
    std::signal(SIGPIPE, SIG_IGN);
    m_fdEscuta = AbrirEscutaLoopback(m_porta);
    // Cleared before the thread exists; a flag left over from an earlier stop would end the new
    // loop immediately.
    m_parar = false;
    m_thread = std::thread([this] { Laco(); });
}

void LoopbackHttpServer::Parar()
{
    if (!m_thread.joinable())
        return;
    {
        // The flag changes under the mutex so that a delayed answer cannot test it, miss the
        // notification and then sleep out its whole delay.
        std::lock_guard<std::mutex> trava(m_mutex);
        m_parar = true;
    }
    m_cv.notify_all();
    // The socket is closed only after the join, so the loop never polls a descriptor that was
    // closed or reused. The port is not reset, which lets the next start reclaim it.
    m_thread.join();
    ::close(m_fdEscuta);
    m_fdEscuta = -1;
}

QString LoopbackHttpServer::Url() const
{
    return QStringLiteral("%1://127.0.0.1:%2").arg(m_tls ? QStringLiteral("https") : QStringLiteral("http")).arg(m_porta);
}

QList<HttpRequisicao> LoopbackHttpServer::Requisicoes() const
{
    std::lock_guard<std::mutex> trava(m_mutex);
    // Returns a copy made under the lock, so the test can walk it while the server keeps
    // recording.
    return m_requisicoes;
}

void LoopbackHttpServer::Laco()
{
    // Connections kept open between requests, as the authorities' servers keep them: each is
    // served when its next request comes, one request at a time, and closed when idle too long
    // or when the server stops.
    struct Aberta
    {
        Conexao c;
        std::chrono::steady_clock::time_point ociosaDesde;
    };
    std::vector<Aberta> abertas;
    auto fechar = [](Conexao& c) {
        if (c.ssl) {
            // The shutdown tells the client that the TLS stream ended on purpose. Freeing the
            // session does not close the descriptor, hence the separate close.
            SSL_shutdown(c.ssl);
            SSL_free(c.ssl);
        }
        ::close(c.fd);
    };
    constexpr auto kOciosaMax = std::chrono::seconds(10);
    // Local to the loop, so connection numbers start again at 1 after a stop and a new start.
    int aceitas = 0;
    while (!m_parar) {
        // Slot 0 is the listening socket and slot i + 1 belongs to open connection i. The list is
        // rebuilt each round because connections come and go.
        std::vector<pollfd> fds{{m_fdEscuta, POLLIN, 0}};
        for (const Aberta& a : abertas)
            fds.push_back({a.c.fd, POLLIN, 0});
        // The 50 ms limit bounds how long an idle server takes to notice a stop. Idle connections
        // are swept only in rounds where nothing is ready.
        if (::poll(fds.data(), nfds_t(fds.size()), 50) <= 0) {
            const auto agora = std::chrono::steady_clock::now();
            for (auto it = abertas.begin(); it != abertas.end();) {
                if (agora - it->ociosaDesde > kOciosaMax) {
                    fechar(it->c);
                    it = abertas.erase(it);
                } else {
                    ++it;
                }
            }
            continue;
        }
        // the open connections first (their order in `fds` is theirs in `abertas`)
        for (size_t i = abertas.size(); i-- > 0;) {
            if (!(fds[i + 1].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            if (Atender(&abertas[i].c)) {
                abertas[i].ociosaDesde = std::chrono::steady_clock::now();
            } else {
                fechar(abertas[i].c);
                abertas.erase(abertas.begin() + std::ptrdiff_t(i));
            }
        }
        if (!(fds[0].revents & POLLIN))
            continue;
        // Five seconds per read or write keep a silent client from holding the only serving thread
        // for good.
        const int fd = AceitarConexao(m_fdEscuta, 5);
        if (fd < 0)
            continue;
        Conexao c{fd};
        // Counted before the handshake, so a client that fails it still uses up a number.
        c.numero = ++aceitas;
        if (m_tls) {
            c.ssl = SSL_new(static_cast<SSL_CTX*>(m_ctx));
            SSL_set_fd(c.ssl, fd);
            if (SSL_accept(c.ssl) != 1) { // e.g. a client that refused our certificate
                SSL_free(c.ssl);
                // OpenSSL's error queue belongs to the thread; the failed handshake's entries
                // would otherwise linger for the connections served next.
                ERR_clear_error();
                ::close(fd);
                continue;
            }
        }
        // The first request is read right after the accept, without another poll; the connection
        // joins the list only if it is to stay open.
        if (Atender(&c))
            abertas.push_back({c, std::chrono::steady_clock::now()});
        else
            fechar(c);
    }
    for (Aberta& a : abertas)
        fechar(a.c);
}

bool LoopbackHttpServer::Atender(void* conexao)
{
    Conexao& c = *static_cast<Conexao*>(conexao);
    QByteArray dados;
    char buf[4096];
    qsizetype fimCabecalho = -1;
    // The search runs before the size test, so a header that ends in the last chunk is still
    // found. Without a blank line in the first 64 KiB or so, the request is given up.
    while ((fimCabecalho = dados.indexOf("\r\n\r\n")) < 0 && dados.size() < 65536) {
        const long n = c.Ler(buf, sizeof buf);
        if (n <= 0)
            break;
        dados.append(buf, n);
    }
    if (fimCabecalho < 0)
        return false; // the client left (or sent no request)
    bool manter = false;
    {
        HttpRequisicao req;
        req.conexao = c.numero;
        if (c.ssl) {
            if (X509* cliente = SSL_get1_peer_certificate(c.ssl)) {
                char nome[512] = {0};
                X509_NAME_oneline(X509_get_subject_name(cliente), nome, sizeof nome);
                req.certificadoCliente = QString::fromUtf8(nome);
                X509_free(cliente);
            }
        }
        const QList<QByteArray> linhas = dados.left(fimCabecalho).split('\n');
        const QList<QByteArray> primeira = linhas.value(0).trimmed().split(' ');
        req.metodo = primeira.value(0);
        req.caminho = primeira.value(1);
        for (qsizetype i = 1; i < linhas.size(); ++i) {
            const qsizetype dp = linhas[i].indexOf(':');
            if (dp > 0)
                req.cabecalhos.insert(linhas[i].left(dp).trimmed().toLower(), linhas[i].mid(dp + 1).trimmed());
        }
        // The header reads may already have brought part of the body; only the rest is read below.
        // A missing Content-Length converts to 0, so nothing more is awaited.
        req.corpo = dados.mid(fimCabecalho + 4);
        const qsizetype esperado = req.cabecalhos.value("content-length").toLongLong();
        while (req.corpo.size() < esperado) {
            const long n = c.Ler(buf, sizeof buf);
            if (n <= 0)
                break;
            req.corpo.append(buf, n);
        }
        {
            // Recorded before the handler runs, so requests left unanswered are seen too. The lock
            // ends here, which allows the handler, called on the server's thread, to ask for the
            // recorded requests without a deadlock.
            std::lock_guard<std::mutex> trava(m_mutex);
            m_requisicoes.append(req);
        }

        const HttpResposta resp = m_tratador(req);
        // HTTP/1.1 keeps the connection unless the client asks otherwise; an answer whose end is
        // the connection's, or that was not sent whole, closes it
        manter = m_manter && !resp.semResposta && !resp.semTamanho && resp.vezes == 0 &&
                 primeira.value(2).trimmed() == "HTTP/1.1" && req.cabecalhos.value("connection").toLower() != "close";
        bool parado = false;
        if (resp.atrasoMs > 0) {
            std::unique_lock<std::mutex> trava(m_mutex);
            // Yields true only when the server is stopping; a delay that runs its full time gives
            // false and the answer goes out.
            parado = m_cv.wait_for(trava, std::chrono::milliseconds(resp.atrasoMs), [this] { return m_parar.load(); });
        }
        if (!parado && !resp.semResposta) {
            // For example, a body of 10 bytes, a block of 1000 sent 3 times and an ending of 5
            // announce 3015 bytes, without ever holding them together in memory.
            const qint64 tamanho = resp.corpo.size() + resp.bloco.size() * resp.vezes + resp.fim.size();
            QByteArray cabecalho = "HTTP/1.1 " + QByteArray::number(resp.status) + ' ' + TextoStatus(resp.status) + "\r\n";
            cabecalho += "Content-Type: " + resp.contentType + "\r\n";
            if (!resp.semTamanho)
                cabecalho += "Content-Length: " + QByteArray::number(tamanho) + "\r\n";
            cabecalho += manter ? "\r\n" : "Connection: close\r\n\r\n";
            m_corpoEnviado = 0;
            bool inteiro = false;
            // A header cut short means the client left: no body is tried and the count stays 0.
            if (c.Escrever(cabecalho) == cabecalho.size()) {
                qint64 enviado = c.Escrever(resp.corpo);
                inteiro = enviado == resp.corpo.size();
                for (qint64 i = 0; inteiro && i < resp.vezes; ++i) {
                    const qsizetype n = c.Escrever(resp.bloco);
                    enviado += n;
                    inteiro = n == resp.bloco.size();
                }
                if (inteiro)
                    enviado += c.Escrever(resp.fim);
                m_corpoEnviado = enviado;
            }
            manter = manter && inteiro;
        } else {
            manter = false;
        }
    }
    return manter && !m_parar;
}

} // namespace caravo::test
