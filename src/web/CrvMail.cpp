/*
 * Turns the recipients, texts and attachments held by a `TCrvMail` into one MIME message and hands
 * it to an SMTP server through libcurl. Addresses are checked as they are added, and the sender
 * when the message is built, so the header and envelope code can insert them as they stand. `Send`
 * builds the message once, checks host and port, and then repeats the same bytes with a new curl
 * handle per attempt. During a transfer libcurl calls back to read the message, to add extra
 * authorities and to note the server's refusal. Failures reach the caller as `ECrvMailException`.
 */
#include "CrvMail.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cctype>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <mutex>

#include "TextCodec.h"
#include "TrechoTexto.h"

namespace {

void IniciarCurlDoCorreio()
{
    // libcurl's global set-up must finish before handles are used. With the flag, the first caller
    // runs it and threads arriving meanwhile wait for it.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// A bare address: no spaces, controls, brackets or separators, one "@" with text on both sides.
bool EnderecoValido(const QString& email)
{
    static const QRegularExpression re(QStringLiteral(R"(^[^\s<>(),;:"\[\]\\@]+@[^\s<>(),;:"\[\]\\@]+$)"));
    if (email.size() > 254)
        return false;
    for (const QChar c : email)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    return re.match(email).hasMatch();
}

// Gives back the trimmed address or throws. In the error text controls become spaces, so a bad
// address cannot break the message into lines.
QString Conferido(const QString& email)
{
    const QString e = email.trimmed();
    if (!EnderecoValido(e))
        throw ECrvMailException(QStringLiteral("Endereço de e-mail inválido: \"%1\"")
                                    .arg(QString(e).replace(QRegularExpression(QStringLiteral("[\\x00-\\x1f\\x7f]")),
                                                            QStringLiteral(" "))));
    return e;
}

// Line breaks and other controls of a header text become spaces.
QString UmaLinha(const QString& texto)
{
    QString s = texto;
    // Each control is swapped for one space, so CR LF in the middle of a text leaves two; those at
    // the ends go with the trim.
    for (QChar& c : s)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == QChar(0x2028) || c == QChar(0x2029))
            c = QLatin1Char(' ');
    return s.trimmed();
}

// The label must match the bytes `Codificar` produces for the same value, since headers and text
// parts use the two together.
QByteArray NomeCharset(TMailCharset cs)
{
    switch (cs) {
    case TMailCharset::ISO_8859_1: return "ISO-8859-1";
    case TMailCharset::CP1252: return "windows-1252";
    case TMailCharset::UTF_8: break;
    }
    return "UTF-8";
}

QByteArray Codificar(const QString& texto, TMailCharset cs)
{
    switch (cs) {
    case TMailCharset::ISO_8859_1: {
        QString s = texto;
        for (QChar& c : s)
            if (c.unicode() > 0xff)
                c = QLatin1Char('?');
        return s.toLatin1();
    }
    case TMailCharset::CP1252: return ParaWin1252(texto);
    case TMailCharset::UTF_8: break;
    }
    return texto.toUtf8();
}

// True for an empty text and for control characters below 0x20; callers pass their text through
// `UmaLinha` first, which removes those.
bool SoAscii(const QString& s)
{
    for (const QChar c : s)
        if (c.unicode() > 0x7e)
            return false;
    return true;
}

// A header text in encoded words ("=?UTF-8?B?...?="), each short enough for one folded line;
// plain when it is short ASCII.
QByteArray TextoCabecalho(const QString& texto, TMailCharset cs)
{
    const QString s = UmaLinha(texto);
    if (SoAscii(s) && s.size() <= 70)
        return s.toLatin1();
    QList<QByteArray> palavras;
    QString pedaco;
    // Closes the piece gathered so far as one encoded word; an empty piece adds nothing, so the
    // final call is harmless for an empty text.
    const auto fechar = [&] {
        if (!pedaco.isEmpty())
            palavras << "=?" + NomeCharset(cs) + "?B?" + Codificar(pedaco, cs).toBase64() + "?=";
        pedaco.clear();
    };
    for (qsizetype i = 0; i < s.size(); ++i) {
        // keeps surrogate pairs together so each word decodes on its own
        QString c = s.at(i);
        if (s.at(i).isHighSurrogate() && i + 1 < s.size())
            c += s.at(++i);
        // The limit counts encoded bytes, not characters: in UTF-8, 20 letters "é" fill a word and
        // the next one opens another. 40 bytes make 56 base64 characters, and with the longest
        // label, windows-1252, the word has 2 + 12 + 3 + 56 + 2 = 75, the most an encoded word may
        // have.
        if (Codificar(pedaco + c, cs).size() > 40)
            fechar();
        pedaco += c;
    }
    fechar();
    // The space after the break marks a continuation line. Readers drop the blank between
    // neighbouring encoded words, so the text comes back without added spaces.
    return palavras.join("\r\n ");
}

QByteArray EnderecoCabecalho(const QString& email, const QString& nome, TMailCharset cs)
{
    const QString n = UmaLinha(nome);
    if (n.isEmpty())
        return email.toLatin1();
    QByteArray exibido;
    // Neither the quote nor the backslash is in this set, so a name that matches can stand between
    // quotes without escapes.
    static const QRegularExpression simples(QStringLiteral("^[A-Za-z0-9 .!#$%&'*+/=?^_`{|}~-]*$"));
    if (SoAscii(n) && n.size() <= 60 && simples.match(n).hasMatch())
        exibido = '"' + n.toLatin1() + '"';
    else
        exibido = TextoCabecalho(n, cs);
    return exibido + " <" + email.toLatin1() + '>';
}

QByteArray Base64EmLinhas(const QByteArray& dados)
{
    const QByteArray b = dados.toBase64();
    QByteArray saida;
    // Room for the line ends too: 100 bytes give 136 base64 characters, sent as lines of 76 and
    // 60, and 136 + 2 + 2 = 140 is the exact final size.
    saida.reserve(b.size() + b.size() / 76 * 2 + 2);
    for (qsizetype i = 0; i < b.size(); i += 76)
        saida += b.mid(i, 76) + "\r\n";
    return saida;
}

// The underscore is not in the base64 alphabet and the part bodies are base64, so the boundary
// cannot turn up inside them. The random number tells nested multiparts apart.
QByteArray NovaFronteira()
{
    return "=_caravo_" + QByteArray::number(QRandomGenerator::system()->generate64(), 16);
}

// Goes by the last suffix alone, in either case: "NOTA.XML" is application/xml, while "a.tar.gz"
// falls to the general type.
QByteArray TipoDoArquivo(const QString& nome)
{
    const QString ext = QFileInfo(nome).suffix().toLower();
    if (ext == QLatin1String("xml"))
        return "application/xml";
    if (ext == QLatin1String("pdf"))
        return "application/pdf";
    if (ext == QLatin1String("txt"))
        return "text/plain";
    if (ext == QLatin1String("zip"))
        return "application/zip";
    if (ext == QLatin1String("png"))
        return "image/png";
    if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg"))
        return "image/jpeg";
    return "application/octet-stream";
}

// The name parameters of an attachment: plain when it is safe ASCII, else RFC 2231 (and an
// encoded word in `name` for older readers).
QByteArray ParametrosNome(const QString& nomeOriginal, const char* parametro, bool comEstendido)
{
    // Only the last path component is sent, without folders. Quotes and backslashes are removed
    // because the name goes between quotes below.
    QString nome = UmaLinha(QFileInfo(nomeOriginal).fileName());
    nome.remove(QLatin1Char('"')).remove(QLatin1Char('\\'));
    if (nome.isEmpty())
        nome = QStringLiteral("anexo");
    if (SoAscii(nome))
        return QByteArray("; ") + parametro + "=\"" + nome.toLatin1() + '"';
    // "ação.xml" becomes filename*=UTF-8''a%C3%A7%C3%A3o.xml. Attachment names use UTF-8 whatever
    // `DefaultCharset` says.
    if (comEstendido)
        return QByteArray("; ") + parametro + "*=UTF-8''" + nome.toUtf8().toPercentEncoding();
    return QByteArray("; ") + parametro + "=\"" + TextoCabecalho(nome, TMailCharset::UTF_8).replace("\r\n ", " ") + '"';
}

// Starts with its own headers and ends in CR LF even for an empty text, so a delimiter can be
// appended directly after it.
QByteArray ParteTexto(const QByteArray& tipo, const QString& texto, TMailCharset cs)
{
    return "Content-Type: " + tipo + "; charset=" + NomeCharset(cs) + "\r\n"
           "Content-Transfer-Encoding: base64\r\n\r\n" + Base64EmLinhas(Codificar(texto, cs));
}

// Read position over a message it does not own: the bytes must outlive the transfer. `Send` makes
// a new one per attempt, so each starts from the first byte.
struct Leitura {
    const QByteArray* dados;
    qsizetype pos = 0;
};

// Copies the smaller of what is left and what fits. A 100-byte message with a 64-byte buffer gives
// 64, 36 and then 0, which tells libcurl the upload is over.
size_t Ler(char* destino, size_t tamanho, size_t n, void* origem)
{
    auto* l = static_cast<Leitura*>(origem);
    const qsizetype resta = l->dados->size() - l->pos;
    const qsizetype qtd = std::min<qsizetype>(resta, qsizetype(tamanho * n));
    memcpy(destino, l->dados->constData() + l->pos, size_t(qtd));
    l->pos += qtd;
    return size_t(qtd);
}

// The extra authorities go into the store libcurl already filled from the system's.
CURLcode AjustarContexto(CURL*, void* contexto, void* arquivo)
{
    // The store still belongs to the SSL context, so it must not be freed here.
    X509_STORE* loja = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(contexto));
    // An unreadable bundle aborts the connection with a code `Passageiro` does not list, so `Send`
    // does not try again.
    if (X509_STORE_load_file(loja, static_cast<const char*>(arquivo)) != 1)
        return CURLE_SSL_CACERT_BADFILE;
    return CURLE_OK;
}

// The server's last refusal (a 4xx or 5xx reply line), the reason the person reads when the
// library's own text says only what step failed.
int GuardarRecusa(CURL*, curl_infotype tipo, char* dados, size_t tamanho, void* destino)
{
    if (tipo != CURLINFO_HEADER_IN)
        return 0;
    // The data has no terminating zero, so its length must be used. "550 User unknown" is kept and
    // "250 OK" ignored; a later refusal replaces an earlier one.
    const QByteArray linha = QByteArray(dados, qsizetype(tamanho)).trimmed();
    if (linha.size() >= 3 && (linha.at(0) == '4' || linha.at(0) == '5') && std::isdigit(uchar(linha.at(1))) &&
        std::isdigit(uchar(linha.at(2))))
        *static_cast<QByteArray*>(destino) = linha;
    return 0;
}

// Decides whether `Send` tries again. Connection and transport failures qualify; other codes, such
// as a refused login or a bad certificate, would meet the same answer again.
bool Passageiro(CURLcode rc)
{
    switch (rc) {
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_COULDNT_RESOLVE_HOST:
        return true;
    default:
        return false;
    }
}

} // namespace

// `Send` does not empty the lists, so without this call the next message would also go to the
// previous recipients, with their attachments.
void TCrvMail::Clear()
{
    m_para.clear();
    m_cc.clear();
    m_bcc.clear();
    m_replyTo.clear();
    m_anexos.clear();
    Subject.clear();
    Body.clear();
    AltBody.clear();
}

void TCrvMail::AddAddress(const QString& email, const QString& nome)
{
    // The check throws before the append, leaving the list unchanged. The name is stored as given
    // and cleaned when the header is written.
    m_para.append({Conferido(email), nome});
}

void TCrvMail::AddCC(const QString& email, const QString& nome)
{
    m_cc.append({Conferido(email), nome});
}

// Takes no name because these recipients appear only in the SMTP envelope, not in the headers.
void TCrvMail::AddBCC(const QString& email)
{
    m_bcc.append({Conferido(email), QString()});
}

void TCrvMail::AddReplyTo(const QString& email, const QString& nome)
{
    m_replyTo.append({Conferido(email), nome});
}

void TCrvMail::AddAttachment(QIODevice* stream, const QString& nome)
{
    if (!stream)
        return;
    if (!stream->isOpen() && !stream->open(QIODevice::ReadOnly))
        throw ECrvMailException(QStringLiteral("Não foi possível ler o anexo \"%1\"").arg(UmaLinha(nome)));
    // A buffer just written stands at its end and would read as empty without this. Sequential
    // devices cannot seek and are read from where they are.
    if (!stream->isSequential())
        stream->seek(0);
    m_anexos.append({nome, stream->readAll()});
}

void TCrvMail::AddAttachment(const QString& arquivo, const QString& nome)
{
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly))
        throw ECrvMailException(QStringLiteral("Arquivo anexo não encontrado: %1").arg(arquivo));
    m_anexos.append({nome.isEmpty() ? QFileInfo(arquivo).fileName() : nome, f.readAll()});
}

QByteArray TCrvMail::MontarMensagem() const
{
    const QString de = From.trimmed();
    if (de.isEmpty())
        throw ECrvMailException(QStringLiteral("Remetente do e-mail não informado"));
    // `From` is a public field that can be set without a check, so it is validated here, before it
    // reaches a header or the envelope.
    const QString remetente = Conferido(de);
    // A message with blind copies alone is accepted; a reply-to address does not count as a
    // recipient.
    if (m_para.isEmpty() && m_cc.isEmpty() && m_bcc.isEmpty())
        throw ECrvMailException(QStringLiteral("Destinatário do e-mail não informado"));

    const TMailCharset cs = DefaultCharset;
    const auto lista = [cs](const QList<Endereco>& ends) {
        QList<QByteArray> partes;
        for (const Endereco& e : ends)
            partes << EnderecoCabecalho(e.email, e.nome, cs);
        return partes.join(",\r\n ");
    };

    QByteArray m;
    m += "Date: " + QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1() + "\r\n";
    m += "From: " + EnderecoCabecalho(remetente, FromName, cs) + "\r\n";
    if (!m_para.isEmpty())
        m += "To: " + lista(m_para) + "\r\n";
    if (!m_cc.isEmpty())
        m += "Cc: " + lista(m_cc) + "\r\n";
    if (!m_replyTo.isEmpty())
        m += "Reply-To: " + lista(m_replyTo) + "\r\n";
    m += "Subject: " + TextoCabecalho(Subject, cs) + "\r\n";
    // The part after "@" comes from the sender, whose check guarantees exactly one "@": "nfe@loja"
    // gives "loja".
    m += "Message-ID: <" + QByteArray::number(QRandomGenerator::system()->generate64(), 16) + '.'
         + QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + '@'
         + remetente.section(QLatin1Char('@'), 1).toLatin1() + ">\r\n";
    if (ReadingConfirmation)
        m += "Disposition-Notification-To: " + remetente.toLatin1() + "\r\n";
    m += "MIME-Version: 1.0\r\n";

    const QString texto = Body.join(QStringLiteral("\r\n"));
    const QString alternativo = AltBody.join(QStringLiteral("\r\n"));
    QByteArray corpo;
    // a body with no markup (its alternative is the same text) goes as plain text alone
    if (!AltBody.isEmpty() && alternativo != texto) {
        const QByteArray f = NovaFronteira();
        // Plain text comes first and HTML last because readers show the last alternative they
        // understand.
        corpo = "Content-Type: multipart/alternative; boundary=\"" + f + "\"\r\n\r\n"
                "--" + f + "\r\n" + ParteTexto("text/plain", alternativo, cs)
                + "--" + f + "\r\n" + ParteTexto("text/html", texto, cs)
                + "--" + f + "--\r\n";
    } else {
        corpo = ParteTexto("text/plain", texto, cs);
    }

    // `corpo` opens with its own Content-Type, so here its headers simply continue those of `m`;
    // with attachments they become the headers of the first part.
    if (m_anexos.isEmpty())
        return m + corpo;

    const QByteArray f = NovaFronteira();
    m += "Content-Type: multipart/mixed; boundary=\"" + f + "\"\r\n\r\n";
    m += "--" + f + "\r\n" + corpo;
    for (const TCrvMailAnexo& a : m_anexos) {
        m += "--" + f + "\r\n";
        m += "Content-Type: " + TipoDoArquivo(a.Nome) + ParametrosNome(a.Nome, "name", false) + "\r\n";
        m += "Content-Transfer-Encoding: base64\r\n";
        m += "Content-Disposition: attachment" + ParametrosNome(a.Nome, "filename", true) + "\r\n\r\n";
        m += Base64EmLinhas(a.Dados);
    }
    m += "--" + f + "--\r\n";
    return m;
}

void TCrvMail::Send()
{
    // Built before any network work, so a bad sender or a lack of recipients throws without a
    // connection.
    const QByteArray mensagem = MontarMensagem();
    const QString host = Host.trimmed();
    // These characters would end or split the host inside the URL built below.
    if (host.isEmpty() || host.contains(QRegularExpression(QStringLiteral("[\\s/@?#]"))))
        throw ECrvMailException(QStringLiteral("Servidor SMTP inválido: \"%1\"").arg(UmaLinha(host)));
    bool portaOk = false;
    const int porta = Port.trimmed().toInt(&portaOk);
    if (!portaOk || porta <= 0 || porta > 65535)
        throw ECrvMailException(QStringLiteral("Porta SMTP inválida: \"%1\"").arg(UmaLinha(Port)));

    const bool seguro = SetSSL || SetTLS;
    const bool tlsImplicito = seguro && porta == 465;
    const QByteArray url = QStringLiteral("%1://%2:%3")
                               .arg(tlsImplicito ? QStringLiteral("smtps") : QStringLiteral("smtp"), host)
                               .arg(porta)
                               .toUtf8();
    const QByteArray de = '<' + From.trimmed().toLatin1() + '>';
    const QByteArray usuario = Username.toUtf8();
    const QByteArray senha = Password.toUtf8();
    const bool comSenha = !usuario.isEmpty() && !senha.isEmpty(); // a login would send it
    const QByteArray ca = ArquivoCA.toLocal8Bit();
    curl_slist* conectar = nullptr;
    // libcurl expects host:port:newhost:newport, so host "mail", port 465 and "tunnel:2465" give
    // "mail:465:tunnel:2465".
    if (!ConectarVia.trimmed().isEmpty())
        conectar = curl_slist_append(nullptr, QStringLiteral("%1:%2:%3").arg(host).arg(porta)
                                                  .arg(UmaLinha(ConectarVia)).toUtf8().constData());
    // Frees the list on every way out, return or throw. libcurl keeps only the pointer, so the
    // list must last through all attempts.
    struct Liberar {
        curl_slist* l;
        ~Liberar() { curl_slist_free_all(l); }
    } liberarConectar{conectar};

    IniciarCurlDoCorreio();
    // Zero or negative `Attempts` still means one try.
    const int tentativas = std::max(1, Attempts);
    QString erro;
    for (int tentativa = 1; tentativa <= tentativas; ++tentativa) {
        CURL* curl = curl_easy_init();
        if (!curl)
            throw ECrvMailException(QStringLiteral("Erro ao enviar o e-mail: falha ao iniciar a biblioteca de rede"));
        curl_slist* destinatarios = nullptr;
        // The envelope takes all three lists; this is how blind copies get delivered. The append
        // copies the text, so the temporary may go.
        for (const QList<Endereco>* l : {&m_para, &m_cc, &m_bcc})
            for (const Endereco& e : *l)
                destinatarios = curl_slist_append(destinatarios, ('<' + e.email.toLatin1() + '>').constData());
        char textoErro[CURL_ERROR_SIZE] = {};
        Leitura leitura{&mensagem};
        QByteArray recusa;
        // libcurl calls this function only with VERBOSE on, and then the trace goes to it instead
        // of to stderr.
        curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, GuardarRecusa);
        curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &recusa);
        curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);

        curl_easy_setopt(curl, CURLOPT_URL, url.constData());
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
        if (conectar)
            curl_easy_setopt(curl, CURLOPT_CONNECT_TO, conectar);
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, textoErro);
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(TimeOut));
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        // Aborts when less than 1 byte per second moves for this long: 60000 ms gives 60 s. Values
        // under 1000 would round to 0, which turns the check off, hence the minimum. The whole
        // transfer has no limit, so a large attachment may take longer than `TimeOut`.
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, std::max(1L, long(TimeOut / 1000)));
        // Without SSL or TLS chosen the connection still upgrades with STARTTLS when the server
        // offers it; a password is never sent without it.
        curl_easy_setopt(curl, CURLOPT_USE_SSL, long(seguro || comSenha ? CURLUSESSL_ALL : CURLUSESSL_TRY));
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(curl, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
        if (!ca.isEmpty()) {
            // the store must be this handle's own, not a cached one other handles share
            curl_easy_setopt(curl, CURLOPT_CA_CACHE_TIMEOUT, 0L);
            curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, AjustarContexto);
            curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, ca.constData());
        }
        if (!usuario.isEmpty()) {
            curl_easy_setopt(curl, CURLOPT_USERNAME, usuario.constData());
            curl_easy_setopt(curl, CURLOPT_PASSWORD, senha.constData());
        }
        curl_easy_setopt(curl, CURLOPT_MAIL_FROM, de.constData());
        curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, destinatarios);
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, Ler);
        curl_easy_setopt(curl, CURLOPT_READDATA, &leitura);
        curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(mensagem.size()));

        const CURLcode rc = curl_easy_perform(curl);
        long resposta = 0;
        // The reply code must be read before the handle is cleaned up, and the recipients may be
        // freed only after the transfer.
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &resposta);
        curl_slist_free_all(destinatarios);
        curl_easy_cleanup(curl);
        if (rc == CURLE_OK)
            return;
        // TLS was required here only because there is a password, so the person gets advice on the
        // settings instead of libcurl's text, and no further attempt is made.
        if (rc == CURLE_USE_SSL_FAILED && !seguro && comSenha)
            throw ECrvMailException(QStringLiteral(
                "Erro ao enviar o e-mail: o servidor SMTP não oferece conexão segura (STARTTLS) e a senha não é enviada "
                "sem criptografia. Marque SSL ou TLS na configuração de e-mail ou use um servidor que ofereça conexão segura."));
        // The buffer was zeroed, so an empty first character means libcurl left no detail and the
        // general text for the code is used.
        erro = QString::fromUtf8(textoErro[0] ? textoErro : curl_easy_strerror(rc)).trimmed();
        if (!recusa.isEmpty())
            erro += QStringLiteral(" (o servidor respondeu: %1)").arg(TrechoDe(recusa));
        else if (resposta > 0 && !erro.contains(QString::number(resposta)))
            erro += QStringLiteral(" (resposta %1 do servidor)").arg(resposta);
        // A passing failure goes round again at once, with no pause. `erro` is overwritten each
        // time, so the exception below reports the last attempt.
        if (!Passageiro(rc))
            break;
    }
    throw ECrvMailException(QStringLiteral("Erro ao enviar o e-mail: %1").arg(erro));
}
