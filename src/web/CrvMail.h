#pragma once

// E-mail over SMTP (libcurl), as the fiscal component and the screens send documents.
//
// Use: set the server settings once, then per message `Clear`, `AddAddress`, `Subject`, `Body`
// (and `AltBody`), attachments, copies and reply-to, and `Send`. `Send` raises
// `ECrvMailException` with a Portuguese message when the message cannot be delivered.
//
// Security: with `SetSSL` or `SetTLS` on, port 465 speaks TLS from the first byte and any
// other port must switch to TLS (STARTTLS) before anything else is said; a server that does
// not offer it is refused, never talked to in clear text. The server's certificate and name
// are checked against the system's trusted authorities plus `ArquivoCA`. The password goes
// only to the server: it is never logged nor put in a message. Addresses with anything but
// an address in them (line breaks, spaces, angle brackets) are refused; line breaks in a
// subject or a name become spaces, so nothing a user typed can add a header or an SMTP command.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "CrvException.h"

class QIODevice;

class ECrvMailException : public ECrvException {
public:
    using ECrvException::ECrvException;
};

// Character set of the message texts (subject, names, bodies).
enum class TMailCharset { UTF_8, ISO_8859_1, CP1252 };

struct TCrvMailAnexo {
    QString Nome;       // file name the recipient sees
    QByteArray Dados;
};

class TCrvMail {
public:
    // ---- server and sender
    QString Host = QStringLiteral("127.0.0.1");
    QString Port = QStringLiteral("25");  // decimal text
    QString Username;                     // empty: no authentication
    QString Password;
    QString From;
    QString FromName;
    bool SetSSL = false;
    bool SetTLS = false;
    int Attempts = 3;                     // tries when the server cannot be reached
    TMailCharset DefaultCharset = TMailCharset::UTF_8;
    // Charset of texts handed in; ours are Unicode already, so it changes nothing.
    TMailCharset IDECharset = TMailCharset::CP1252;
    bool ReadingConfirmation = false;     // asks the reader's program for a read receipt
    bool UseThread = false;               // kept for the settings; sending is always synchronous
    QString ArquivoCA;                    // extra trusted authorities (PEM) beside the system's
    int TimeOut = 60000;                  // ms: connecting, and each stall of the exchange
    // "address:port" to connect to instead of Host:Port (a tunnel, or a test peer standing in
    // for port 465); the certificate is still checked against `Host`.
    QString ConectarVia;

    // ---- the message
    QString Subject;
    QStringList Body;     // main text; HTML when `AltBody` is given and differs from it
    QStringList AltBody;  // plain-text alternative

    // Forgets recipients, subject, bodies and attachments; the settings stay.
    void Clear();
    void AddAddress(const QString& email, const QString& nome = QString());
    void AddCC(const QString& email, const QString& nome = QString());
    void AddBCC(const QString& email);
    void AddReplyTo(const QString& email, const QString& nome = QString());
    // The stream is read from its start at once; it may be freed afterwards.
    void AddAttachment(QIODevice* stream, const QString& nome);
    // The file is read at once; `nome` empty: the file's own name.
    void AddAttachment(const QString& arquivo, const QString& nome = QString());
    void ClearAttachments() { m_anexos.clear(); }
    const QList<TCrvMailAnexo>& Anexos() const { return m_anexos; }

    // The whole message as it goes after DATA (headers and MIME body, CR LF line ends).
    QByteArray MontarMensagem() const;
    void Send();

private:
    struct Endereco {
        QString email;
        QString nome;
    };

    QList<Endereco> m_para;
    QList<Endereco> m_cc;
    QList<Endereco> m_bcc;
    QList<Endereco> m_replyTo;
    QList<TCrvMailAnexo> m_anexos;
};
