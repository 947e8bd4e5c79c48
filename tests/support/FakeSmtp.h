#pragma once

// A small SMTP server on 127.0.0.1 for the tests of everything that sends mail. It speaks
// plain SMTP, plain with STARTTLS, or TLS from the first byte, under a certificate of the test
// CA (or an untrusted self-signed one), optionally requires AUTH PLAIN / LOGIN, and records
// each message it accepts. It runs on its own thread, one connection at a time; a message is
// recorded before the server confirms it, so it is there when the client's send returns.
//
// MensagemSmtp reads back what arrived: headers with their encoded words decoded, and the
// leaves of the MIME tree decoded from base64 / quoted-printable.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <mutex>
#include <thread>

namespace caravo::test {

struct ParteMime {
    QByteArray tipo;       // "text/plain", lower case
    QByteArray charset;    // as declared, lower case
    QString nomeArquivo;   // from the disposition's filename (or the type's name); empty: none
    QByteArray conteudo;   // decoded bytes
    // `conteudo` read in its charset (UTF-8, ISO-8859-1 and windows-1252 understood)
    QString Texto() const;
};

struct MensagemSmtp {
    QByteArray remetente;               // MAIL FROM address, without the brackets
    QList<QByteArray> destinatarios;    // RCPT TO addresses, in order
    QByteArray dados;                   // what came after DATA, dots unstuffed
    bool tls = false;                   // the connection was under TLS when the message came
    QString usuario;                    // authenticated user; empty: none
    QByteArray mecanismo;               // "PLAIN" or "LOGIN" when authenticated

    // The raw header block as it arrived (folded lines kept).
    QByteArray Cabecalhos() const;
    // A header unfolded and with its encoded words decoded; empty when absent.
    QString Cabecalho(const QByteArray& nome) const;
    // Every leaf part (a single-part message gives one).
    QList<ParteMime> Partes() const;
    // The text of the first leaf of `tipo` without a file name; empty when none.
    QString Texto(const QByteArray& tipo = "text/plain") const;
    // The leaves with a file name.
    QList<ParteMime> Anexos() const;
};

enum class ModoSmtp {
    Simples,       // no TLS offered
    StartTls,      // STARTTLS offered; AUTH offered only after it
    TlsImplicito,  // TLS from the first byte (what port 465 speaks)
};

class FakeSmtp {
public:
    explicit FakeSmtp(ModoSmtp modo = ModoSmtp::Simples);
    ~FakeSmtp();
    FakeSmtp(const FakeSmtp&) = delete;
    FakeSmtp& operator=(const FakeSmtp&) = delete;

    // ---- before Iniciar()
    // Mail is accepted only after a successful AUTH with these credentials.
    void ExigirAutenticacao(const QString& usuario, const QString& senha,
                            const QList<QByteArray>& mecanismos = {"PLAIN", "LOGIN"});
    // Serves a self-signed certificate no CA vouches for (clients must refuse it).
    void UsarCertificadoNaoConfiavel();
    // Answers 550 to RCPT TO of this address.
    void RecusarDestinatario(const QByteArray& email);

    void Iniciar();
    void Parar();
    quint16 Porta() const { return m_porta; }

    QList<MensagemSmtp> Mensagens() const;
    // Every command line received, in order, across connections (AUTH data lines included).
    QList<QByteArray> Comandos() const;
    // Number of connections accepted.
    int Conexoes() const;

private:
    void Laco();
    void Atender(int fd);

    ModoSmtp m_modo;
    QString m_usuario;
    QString m_senha;
    QList<QByteArray> m_mecanismos;
    bool m_exigeAuth = false;
    bool m_naoConfiavel = false;
    QList<QByteArray> m_recusados;
    void* m_ctx = nullptr;  // SSL_CTX
    int m_fdEscuta = -1;
    int m_fdAtivo = -1;  // the connection being served (m_mutex)
    quint16 m_porta = 0;
    std::thread m_thread;
    std::atomic<bool> m_parar{false};
    mutable std::mutex m_mutex;
    QList<MensagemSmtp> m_mensagens;
    QList<QByteArray> m_comandos;
    int m_conexoes = 0;
};

} // namespace caravo::test
