/*
 * Runs a small SMTP server on the loopback interface, in a thread of its own, and keeps what
 * clients send so that a test can examine it. Iniciar() loads the certificate, opens the listening
 * socket and starts Laco(), which serves one connection at a time through Atender() until Parar().
 * Atender() talks through Canal, which hides whether the line is plain or TLS. m_mutex guards the
 * messages, commands, connection count and active descriptor shared with the test's thread; the
 * settings are read without it, so make them before Iniciar(). Messages are stored raw, and MIME
 * parsing happens only when a test asks MensagemSmtp for headers, parts or attachments.
 */
#include "support/FakeSmtp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <QRegularExpression>
#include <QStringDecoder>
#include <csignal>
#include <stdexcept>

#include "support/CertificadosTeste.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestEnv.h"

namespace caravo::test {

namespace {

// An empty or unknown charset is read as UTF-8, which also covers parts that declare none.
QString DecodificarCharset(const QByteArray& bytes, const QByteArray& charset)
{
    const QByteArray cs = charset.toLower();
    if (cs == "iso-8859-1" || cs == "latin1")
        return QString::fromLatin1(bytes);
    if (cs == "windows-1252" || cs == "cp1252") {
        // Qt may lack this codec, depending on how it was built. Latin-1 is the fallback and
        // differs only in bytes 0x80 to 0x9F: 0x80 is the euro sign in windows-1252 but a control
        // character in Latin-1.
        QStringDecoder d("windows-1252");
        if (d.isValid())
            return d.decode(bytes);
        return QString::fromLatin1(bytes);
    }
    return QString::fromUtf8(bytes);
}

// Decodes quoted-printable to raw bytes; the charset is applied later by the caller. With
// `cabecalho` set it follows the Q encoding of headers, where "_" stands for a space. For example
// "a=C3=A9_b" becomes 61 C3 A9 20 62.
QByteArray DecodificarQP(const QByteArray& dados, bool cabecalho)
{
    QByteArray s;
    for (qsizetype i = 0; i < dados.size(); ++i) {
        const char c = dados[i];
        // Line breaks must be tested before the hex case, otherwise the CR LF after "=" would be
        // taken for two hex digits.
        if (c == '=' && i + 2 < dados.size() + 0 && dados[i + 1] == '\r' && dados[i + 2] == '\n') {
            i += 2;  // soft line break
        } else if (c == '=' && i + 1 < dados.size() && dados[i + 1] == '\n') {
            // Accepts a soft break written with a bare LF.
            i += 1;
        } else if (c == '=' && i + 2 < dados.size()) {
            s += QByteArray::fromHex(dados.mid(i + 1, 2));
            i += 2;
        } else if (cabecalho && c == '_') {
            s += ' ';
        } else {
            // Also takes an "=" with fewer than two characters after it, so "a=4" comes out
            // unchanged.
            s += c;
        }
    }
    return s;
}

// Encoded words ("=?cs?B|Q?...?=") decoded; white space between two of them dropped.
QString DecodificarPalavras(const QByteArray& valor)
{
    static const QRegularExpression re(QStringLiteral(R"(=\?([^?]+)\?([BbQq])\?([^?]*)\?=)"));
    // Latin-1 maps each byte to one character, so the positions found by the expression match the
    // header's bytes and toLatin1() below gives them back intact.
    const QString v = QString::fromLatin1(valor);
    QString saida;
    qsizetype pos = 0;
    bool anteriorCodificada = false;
    auto it = re.globalMatch(v);
    while (it.hasNext()) {
        const auto m = it.next();
        const QString entre = v.mid(pos, m.capturedStart() - pos);
        // Text between words is dropped only when it is blank and follows an encoded word:
        // "=?utf-8?Q?a?= =?utf-8?Q?b?=" gives "ab", while "x =?utf-8?Q?a?=" keeps its space.
        if (!(anteriorCodificada && entre.trimmed().isEmpty()))
            saida += entre;
        const QByteArray texto = m.captured(3).toLatin1();
        const QByteArray bytes = m.captured(2).toUpper() == QLatin1String("B") ? QByteArray::fromBase64(texto)
                                                                                 : DecodificarQP(texto, true);
        saida += DecodificarCharset(bytes, m.captured(1).toLatin1());
        pos = m.capturedEnd();
        anteriorCodificada = true;
    }
    saida += v.mid(pos);
    return saida;
}

struct Entidade {
    QByteArray cabecalhos;
    QByteArray corpo;
};

// Cuts a message or part at its first blank line. For "A: 1\r\n\r\nx" the break is at 4, so the
// headers are "A: 1\r\n", with the last line's CR LF kept, and the body is "x". Without a blank
// line everything counts as headers and the body is empty.
Entidade Separar(const QByteArray& dados)
{
    qsizetype fim = dados.indexOf("\r\n\r\n");
    if (fim < 0)
        return {dados, {}};
    return {dados.left(fim + 2), dados.mid(fim + 4)};
}

QByteArray ValorCabecalho(const QByteArray& bloco, const QByteArray& nome)
{
    // Joins folded lines first, so that a value continued on a line starting with a space or tab
    // is found whole: "Subject: a\r\n b" becomes "Subject: a b".
    const QByteArray desdobrado = QByteArray(bloco).replace("\r\n ", " ").replace("\r\n\t", " ");
    for (const QByteArray& linha : desdobrado.split('\n')) {
        const qsizetype dp = linha.indexOf(':');
        // Names compare without regard to case and the first match wins. The trim on return also
        // removes the CR left by splitting at LF.
        if (dp > 0 && linha.left(dp).trimmed().toLower() == nome.toLower())
            return linha.mid(dp + 1).trimmed();
    }
    return {};
}

// The parameter `nome` of a header value (quoted or not; RFC 2231 "name*=UTF-8''..." too).
QString Parametro(const QByteArray& valor, const QByteArray& nome)
{
    // The leading value, such as "multipart/mixed", has no "=" and is skipped. `nome` must be
    // given in lower case, because only the header's side is lowered.
    for (const QByteArray& p : valor.split(';')) {
        const QByteArray t = p.trimmed();
        const qsizetype ig = t.indexOf('=');
        if (ig < 0)
            continue;
        const QByteArray chave = t.left(ig).trimmed().toLower();
        QByteArray v = t.mid(ig + 1).trimmed();
        if (chave == nome + '*') {
            // The charset stands before the two quotes and the percent-encoded text after them:
            // "UTF-8''nota%201.pdf" gives "nota 1.pdf". With nothing before the quotes, UTF-8 is
            // used.
            const qsizetype aspas = v.indexOf("''");
            return DecodificarCharset(QByteArray::fromPercentEncoding(v.mid(aspas + 2)),
                                      aspas > 0 ? v.left(aspas) : QByteArray("utf-8"));
        }
        if (chave == nome) {
            if (v.startsWith('"') && v.endsWith('"'))
                v = v.mid(1, v.size() - 2);
            return DecodificarPalavras(v);
        }
    }
    return {};
}

// Appends the non-multipart parts under `dados` to `saida`, calling itself for nested multiparts,
// so the leaves come out in message order with their transfer encoding undone.
void Folhas(const QByteArray& dados, QList<ParteMime>& saida)
{
    const Entidade e = Separar(dados);
    const QByteArray tipoCompleto = ValorCabecalho(e.cabecalhos, "Content-Type");
    // MIME's default for a part without a Content-Type.
    const QByteArray tipo = tipoCompleto.isEmpty() ? QByteArray("text/plain")
                                                   : tipoCompleto.split(';').first().trimmed().toLower();
    if (tipo.startsWith("multipart/")) {
        const QByteArray fronteira = "--" + Parametro(tipoCompleto, "boundary").toLatin1();
        const QList<QByteArray> pedacos = ("\r\n" + e.corpo).split('\n');
        QByteArray atual;
        bool dentro = false;
        for (const QByteArray& linhaN : pedacos) {
            const QByteArray linha = linhaN.endsWith('\r') ? linhaN.chopped(1) : linhaN;
            if (linha == fronteira || linha == fronteira + "--") {
                // A part is handed on when the next boundary line ends it. The CR LF before that
                // line belongs to the boundary, so it is removed: "--b", "X", "--b--" yields "X",
                // not "X\r\n".
                if (dentro)
                    Folhas(atual.endsWith("\r\n") ? atual.chopped(2) : atual, saida);
                atual.clear();
                // Only an opening boundary starts a part. Text before the first one and after the
                // closing "--b--" is therefore ignored.
                dentro = linha == fronteira;
                continue;
            }
            if (dentro)
                atual += linha + "\r\n";
        }
        return;
    }
    ParteMime p;
    p.tipo = tipo;
    p.charset = Parametro(tipoCompleto, "charset").toLatin1().toLower();
    p.nomeArquivo = Parametro(ValorCabecalho(e.cabecalhos, "Content-Disposition"), "filename");
    // Some mailers name an attachment only in Content-Type. The name matters because Texto() and
    // Anexos() tell body from attachment by it.
    if (p.nomeArquivo.isEmpty())
        p.nomeArquivo = Parametro(tipoCompleto, "name");
    const QByteArray cte = ValorCabecalho(e.cabecalhos, "Content-Transfer-Encoding").toLower();
    if (cte == "base64")
        p.conteudo = QByteArray::fromBase64(QByteArray(e.corpo).replace("\r\n", ""));
    else if (cte == "quoted-printable")
        p.conteudo = DecodificarQP(e.corpo, false);
    else
        p.conteudo = e.corpo;
    saida.append(p);
}

// One connection, plain or TLS, read line by line.
struct Canal {
    // Borrowed: Laco() closes it after Atender() returns, and Fechar() ends only the TLS session.
    int fd;
    SSL* ssl = nullptr;
    // Bytes received but not yet taken as lines. One read may bring several commands, and the rest
    // wait here for the next Linha().
    QByteArray buffer;

    bool Ler()
    {
        char buf[4096];
        const long n = ssl ? SSL_read(ssl, buf, sizeof buf) : ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            return false;
        buffer.append(buf, n);
        return true;
    }
    // A line without its CR LF; false when the client went away.
    bool Linha(QByteArray& linha)
    {
        qsizetype fim;
        while ((fim = buffer.indexOf("\r\n")) < 0) {
            // Gives up once more than 1 MiB has gathered without a line end, so a client that
            // never sends CR LF cannot make the buffer grow without limit.
            if (buffer.size() > 1024 * 1024 || !Ler())
                return false;
        }
        linha = buffer.left(fim);
        buffer.remove(0, fim + 2);
        return true;
    }
    // Adds the CR LF itself and repeats after partial writes. A failed write ends it quietly,
    // without telling the caller.
    void Enviar(const QByteArray& dados)
    {
        const QByteArray d = dados + "\r\n";
        qsizetype enviado = 0;
        while (enviado < d.size()) {
            const int n = int(d.size() - enviado);
            const long r = ssl ? SSL_write(ssl, d.constData() + enviado, n)
                               : ::send(fd, d.constData() + enviado, size_t(n), MSG_NOSIGNAL);
            if (r <= 0)
                return;
            enviado += r;
        }
    }
    bool IniciarTls(SSL_CTX* ctx)
    {
        buffer.clear();  // nothing said before the handshake counts after it
        ssl = SSL_new(ctx);
        SSL_set_fd(ssl, fd);
        if (SSL_accept(ssl) != 1) {
            // Frees the session here, so callers can simply return after a failed handshake. The
            // error queue belongs to the thread and is cleared so that old entries do not mix with
            // the next connection's.
            SSL_free(ssl);
            ssl = nullptr;
            ERR_clear_error();
            return false;
        }
        return true;
    }
    void Fechar()
    {
        if (ssl) {
            SSL_shutdown(ssl);
            SSL_free(ssl);
            ssl = nullptr;
        }
    }
};

QByteArray EnderecoDe(const QByteArray& argumento)
{
    const qsizetype a = argumento.indexOf('<');
    const qsizetype f = argumento.indexOf('>', a + 1);
    if (a < 0 || f < 0)
        return argumento.trimmed();
    return argumento.mid(a + 1, f - a - 1);
}

} // namespace

QString ParteMime::Texto() const
{
    return DecodificarCharset(conteudo, charset);
}

QByteArray MensagemSmtp::Cabecalhos() const
{
    return Separar(dados).cabecalhos;
}

QString MensagemSmtp::Cabecalho(const QByteArray& nome) const
{
    return DecodificarPalavras(ValorCabecalho(Cabecalhos(), nome));
}

QList<ParteMime> MensagemSmtp::Partes() const
{
    QList<ParteMime> saida;
    Folhas(dados, saida);
    return saida;
}

// Returns the first unnamed part of exactly this type, or an empty string. `tipo` must be in lower
// case, as Folhas() stores it.
QString MensagemSmtp::Texto(const QByteArray& tipo) const
{
    for (const ParteMime& p : Partes())
        if (p.tipo == tipo && p.nomeArquivo.isEmpty())
            return p.Texto();
    return {};
}

QList<ParteMime> MensagemSmtp::Anexos() const
{
    QList<ParteMime> saida;
    for (const ParteMime& p : Partes())
        if (!p.nomeArquivo.isEmpty())
            saida.append(p);
    return saida;
}

FakeSmtp::FakeSmtp(ModoSmtp modo) : m_modo(modo) {}

// The thread must be stopped first, since a handshake may still be using the context.
FakeSmtp::~FakeSmtp()
{
    Parar();
    if (m_ctx)
        SSL_CTX_free(static_cast<SSL_CTX*>(m_ctx));
}

// Give the mechanisms in upper case: AUTH raises the client's word before looking it up. Any
// listed name other than PLAIN is served with the LOGIN exchange.
void FakeSmtp::ExigirAutenticacao(const QString& usuario, const QString& senha, const QList<QByteArray>& mecanismos)
{
    m_exigeAuth = true;
    m_usuario = usuario;
    m_senha = senha;
    m_mecanismos = mecanismos;
}

void FakeSmtp::UsarCertificadoNaoConfiavel()
{
    m_naoConfiavel = true;
}

// The match is exact, including case, against the address taken from RCPT.
void FakeSmtp::RecusarDestinatario(const QByteArray& email)
{
    m_recusados.append(email);
}

void FakeSmtp::Iniciar()
{
    // Plain sends carry MSG_NOSIGNAL, but OpenSSL writes to the socket without it, so a client
    // that hangs up could end the test process. The setting holds for the whole process.
    std::signal(SIGPIPE, SIG_IGN);
    if (m_modo != ModoSmtp::Simples) {
        SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
        SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
        if (m_naoConfiavel) {
            CarregarCertificadoAutoAssinado(ctx, NovaPastaTemporaria(QStringLiteral("smtp")) + QStringLiteral("/smtp.pem"));
        } else {
            const CertificadoTeste& c = CertificadoServidorTeste();
            if (SSL_CTX_use_certificate_file(ctx, c.arquivoPem.toLocal8Bit().constData(), SSL_FILETYPE_PEM) != 1
                || SSL_CTX_use_PrivateKey_file(ctx, c.arquivoChave.toLocal8Bit().constData(), SSL_FILETYPE_PEM) != 1)
                throw std::runtime_error("falha ao carregar o certificado do servidor SMTP de teste");
        }
        m_ctx = ctx;
    }
    m_fdEscuta = AbrirEscutaLoopback(m_porta);
    m_parar = false;
    m_thread = std::thread([this] { Laco(); });
}

// Does nothing when the thread is not running, so the destructor may call it after a test already
// has.
void FakeSmtp::Parar()
{
    if (!m_thread.joinable())
        return;
    {
        // wakes a read that waits on the client
        std::lock_guard<std::mutex> trava(m_mutex);
        // Set under the same lock with which Laco() publishes m_fdAtivo. Either the connection is
        // visible here and is shut down, or Laco() sees the flag and shuts it down itself.
        m_parar = true;
        if (m_fdAtivo >= 0)
            ::shutdown(m_fdAtivo, SHUT_RDWR);
    }
    // Joined outside the lock, which the thread needs in order to finish. The listening socket is
    // closed only afterwards, because Laco() still accepts on it.
    m_thread.join();
    ::close(m_fdEscuta);
    m_fdEscuta = -1;
}

QList<MensagemSmtp> FakeSmtp::Mensagens() const
{
    std::lock_guard<std::mutex> trava(m_mutex);
    return m_mensagens;
}

QList<QByteArray> FakeSmtp::Comandos() const
{
    std::lock_guard<std::mutex> trava(m_mutex);
    return m_comandos;
}

int FakeSmtp::Conexoes() const
{
    std::lock_guard<std::mutex> trava(m_mutex);
    return m_conexoes;
}

void FakeSmtp::Laco()
{
    while (!m_parar) {
        // No time limit on the client: a slow one (a sanitizer build's handshake) is served to the
        // end; a client that stops talking holds the server only until Parar().
        const int fd = AceitarConexao(m_fdEscuta, 0);
        if (fd < 0)
            continue;
        {
            std::lock_guard<std::mutex> trava(m_mutex);
            ++m_conexoes;
            m_fdAtivo = fd;
            // Covers a connection accepted just as Parar() ran, when m_fdAtivo was still -1 and
            // there was nothing to shut down.
            if (m_parar)
                ::shutdown(fd, SHUT_RDWR);
        }
        Atender(fd);
        {
            std::lock_guard<std::mutex> trava(m_mutex);
            // Cleared before the close, so that Parar() cannot shut down a descriptor number the
            // system has already given to something else.
            m_fdAtivo = -1;
        }
        ::close(fd);
    }
}

void FakeSmtp::Atender(int fd)
{
    SSL_CTX* ctx = static_cast<SSL_CTX*>(m_ctx);
    Canal c{fd, nullptr, {}};
    if (m_modo == ModoSmtp::TlsImplicito && !c.IniciarTls(ctx))
        return;
    // Records command lines and the client's answers during AUTH as they arrived; the lines of a
    // message body are not recorded.
    const auto anotar = [this](const QByteArray& linha) {
        std::lock_guard<std::mutex> trava(m_mutex);
        m_comandos.append(linha);
    };

    c.Enviar("220 caravo-teste ESMTP");
    MensagemSmtp atual;
    bool autenticado = false;
    QString usuario;
    QByteArray mecanismo;
    QByteArray linha;
    const auto conferir = [&](const QByteArray& u, const QByteArray& s, const QByteArray& mec) {
        if (QString::fromUtf8(u) == m_usuario && QString::fromUtf8(s) == m_senha) {
            autenticado = true;
            usuario = m_usuario;
            mecanismo = mec;
            c.Enviar("235 2.7.0 Authentication successful");
        } else {
            c.Enviar("535 5.7.8 Authentication credentials invalid");
        }
    };

    while (!m_parar && c.Linha(linha)) {
        anotar(linha);
        const qsizetype esp = linha.indexOf(' ');
        const QByteArray verbo = (esp < 0 ? linha : linha.left(esp)).toUpper();
        const QByteArray arg = esp < 0 ? QByteArray() : linha.mid(esp + 1);
        const bool tls = c.ssl != nullptr;
        // In StartTls mode AUTH exists only once the line is encrypted; before that the command
        // falls through to 502.
        const bool ofereceAuth = m_exigeAuth && (m_modo != ModoSmtp::StartTls || tls);

        if (verbo == "EHLO") {
            QList<QByteArray> linhas{"caravo-teste", "8BITMIME", "SIZE 52428800"};
            if (m_modo == ModoSmtp::StartTls && !tls)
                linhas << "STARTTLS";
            if (ofereceAuth)
                linhas << "AUTH " + m_mecanismos.join(' ');
            // Every line but the last carries "250-", which tells the client that more follow.
            // Before TLS in StartTls mode the reply ends with "250 STARTTLS".
            for (qsizetype i = 0; i < linhas.size(); ++i)
                c.Enviar("250" + QByteArray(i + 1 < linhas.size() ? "-" : " ") + linhas[i]);
        } else if (verbo == "HELO") {
            c.Enviar("250 caravo-teste");
        } else if (verbo == "STARTTLS" && m_modo == ModoSmtp::StartTls && !tls) {
            c.Enviar("220 2.0.0 Ready to start TLS");
            if (!c.IniciarTls(ctx))
                return;
            // The session starts afresh after the handshake, so an envelope begun in clear text is
            // forgotten.
            autenticado = false;
            atual = MensagemSmtp();
        } else if (verbo == "AUTH" && ofereceAuth) {
            const QList<QByteArray> partes = arg.split(' ');
            const QByteArray mec = partes.value(0).toUpper();
            if (!m_mecanismos.contains(mec)) {
                c.Enviar("504 5.5.4 Unrecognized authentication type");
            } else if (mec == "PLAIN") {
                QByteArray dados = partes.value(1);
                // The credentials may come on the AUTH line or after an empty challenge.
                if (dados.isEmpty()) {
                    c.Enviar("334 ");
                    if (!c.Linha(dados))
                        break;
                    anotar(dados);
                }
                // PLAIN holds three fields separated by NUL: "\0ana\0x" splits into "", "ana" and
                // "x". The first, the identity to act as, is ignored, and value() gives an empty
                // field when one is missing.
                const QList<QByteArray> campos = QByteArray::fromBase64(dados).split('\0');
                conferir(campos.value(1), campos.value(2), mec);
            } else {
                QByteArray u = partes.value(1), s;
                // A user name sent on the AUTH line skips the first prompt, leaving only the
                // password to ask for.
                if (u.isEmpty()) {
                    c.Enviar("334 VXNlcm5hbWU6");
                    if (!c.Linha(u))
                        break;
                    anotar(u);
                }
                c.Enviar("334 UGFzc3dvcmQ6");
                if (!c.Linha(s))
                    break;
                anotar(s);
                conferir(QByteArray::fromBase64(u), QByteArray::fromBase64(s), mec);
            }
        } else if (verbo == "MAIL") {
            if (m_exigeAuth && !autenticado) {
                c.Enviar("530 5.7.0 Authentication required");
                continue;
            }
            atual = MensagemSmtp();
            atual.remetente = EnderecoDe(arg);
            c.Enviar("250 2.1.0 Ok");
        } else if (verbo == "RCPT") {
            const QByteArray end = EnderecoDe(arg);
            // Only this recipient is refused. The envelope stays open for others, but if none is
            // accepted DATA answers 503.
            if (m_recusados.contains(end)) {
                c.Enviar("550 5.1.1 Mailbox unavailable");
                continue;
            }
            atual.destinatarios.append(end);
            c.Enviar("250 2.1.5 Ok");
        } else if (verbo == "DATA") {
            if (atual.remetente.isEmpty() || atual.destinatarios.isEmpty()) {
                c.Enviar("503 5.5.1 Bad sequence of commands");
                continue;
            }
            c.Enviar("354 End data with <CR><LF>.<CR><LF>");
            QByteArray dados;
            bool fim = false;
            while (c.Linha(linha)) {
                if (linha == ".") {
                    fim = true;
                    break;
                }
                // Undoes dot stuffing: the client doubles a dot that starts a line so it is not
                // taken for the end, and "..a" is stored as ".a".
                dados += (linha.startsWith('.') ? linha.mid(1) : linha) + "\r\n";
            }
            // The client left before the final dot, so the partial message is not kept.
            if (!fim)
                break;
            atual.dados = dados;
            atual.tls = c.ssl != nullptr;
            atual.usuario = usuario;
            atual.mecanismo = mecanismo;
            {
                std::lock_guard<std::mutex> trava(m_mutex);
                // Stored before the 250 goes out, so a client that has received the reply can
                // already find its message in Mensagens().
                m_mensagens.append(atual);
            }
            atual = MensagemSmtp();
            c.Enviar("250 2.0.0 Ok: queued");
        } else if (verbo == "RSET") {
            atual = MensagemSmtp();
            c.Enviar("250 2.0.0 Ok");
        } else if (verbo == "NOOP") {
            c.Enviar("250 2.0.0 Ok");
        } else if (verbo == "QUIT") {
            c.Enviar("221 2.0.0 Bye");
            break;
        } else {
            c.Enviar("502 5.5.2 Command not recognized");
        }
    }
    c.Fechar();
}

} // namespace caravo::test
