#pragma once

// A small HTTP/1.1 server on 127.0.0.1 for tests of our network clients. It runs on its own
// thread (clients under test block), answers each request through a handler given by the
// test, records what it received, and keeps each connection for the client's next request (as
// the authorities' servers do) unless the client or the answer ends it; ManterConexoes(false)
// closes it after every answer.
// With UsarTls() it serves HTTPS under a fresh self-signed certificate for 127.0.0.1 and
// "localhost"; clients trust it through ArquivoCertificado().

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace caravo::test {

// A fresh key and a self-signed certificate for 127.0.0.1 and "localhost", put into the TLS
// server context `sslCtx` (an SSL_CTX); the certificate is written to `arquivoPem`.
void CarregarCertificadoAutoAssinado(void* sslCtx, const QString& arquivoPem);

// A listening socket on 127.0.0.1: on `porta` when it is not 0, else on a free port (which goes
// to `porta`); throws on failure.
int AbrirEscutaLoopback(quint16& porta);
// Waits up to 50 ms for a connection on `fdEscuta`; the accepted socket gets `segundos` as its
// read and write time-out (0: none). -1 when none came.
int AceitarConexao(int fdEscuta, int segundos);

struct HttpRequisicao {
    QByteArray metodo;                       // "GET"
    QByteArray caminho;                      // "/v1/01001000" (with the query, if any)
    QMap<QByteArray, QByteArray> cabecalhos; // names in lower case
    QByteArray corpo;
    QString certificadoCliente;              // subject of the client's certificate (TLS), if any
    int conexao = 0;                         // the connection it came on: 1 for the server's first, and so on
};

struct HttpResposta {
    int status = 200;
    QByteArray corpo;
    QByteArray contentType = "application/json; charset=utf-8";
    int atrasoMs = 0;          // wait before answering (time-out tests)
    bool semResposta = false;  // close the connection without answering
    // A body too large to hold: after `corpo`, `bloco` goes `vezes` times, then `fim`; the sending
    // stops when the client goes away.
    QByteArray bloco;
    qint64 vezes = 0;
    QByteArray fim;
    bool semTamanho = false;   // no Content-Length: the body ends when the connection closes
};

class LoopbackHttpServer {
public:
    using Tratador = std::function<HttpResposta(const HttpRequisicao&)>;

    explicit LoopbackHttpServer(Tratador tratador);
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    // Call before Iniciar(): serve HTTPS.
    void UsarTls();
    // HTTPS with the given certificate and key (PEM files); with `caClientes` every client must
    // present a certificate issued by that CA, or the handshake fails.
    void UsarTls(const QString& certificadoPem, const QString& chavePem, const QString& caClientes = QString());
    // HTTP/1.1 keep-alive (the default): a connection stays open for the client's next request.
    void ManterConexoes(bool manter) { m_manter = manter; }
    // Listens on a free port of 127.0.0.1; after Parar(), on the port it had (a peer that comes back).
    void Iniciar();
    // Ends the thread; a pending delayed answer is dropped at once.
    void Parar();

    quint16 Porta() const { return m_porta; }
    // "http://127.0.0.1:<port>" or "https://...".
    QString Url() const;
    // PEM file of the self-signed certificate (TLS only).
    QString ArquivoCertificado() const { return m_arquivoCertificado; }

    QList<HttpRequisicao> Requisicoes() const;
    // Bytes of the last answer's body the client took before the connection ended.
    qint64 CorpoEnviado() const { return m_corpoEnviado; }

private:
    void Laco();
    // Serves one request on an open connection (a Conexao); false: the connection is to close.
    bool Atender(void* conexao);

    Tratador m_tratador;
    bool m_tls = false;
    void* m_ctx = nullptr;  // SSL_CTX
    QString m_arquivoCertificado;
    int m_fdEscuta = -1;
    quint16 m_porta = 0;
    std::thread m_thread;
    std::atomic<bool> m_parar{false};
    std::atomic<bool> m_manter{true};
    std::atomic<qint64> m_corpoEnviado{0};
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    QList<HttpRequisicao> m_requisicoes;
};

} // namespace caravo::test
