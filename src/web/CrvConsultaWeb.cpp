/*
 * Runs the programs' web GETs through libcurl and holds the small helpers that read their answers.
 * ConsultarWeb gathers the body in memory and BaixarArquivoWeb streams it to a file; both go
 * through Obter and differ in the write callback and its destination. Failures are not thrown but
 * reported in TRespostaWeb, so callers test Conectou first and Status after it. The calls block
 * the calling thread.
 */
#include "CrvConsultaWeb.h"

#include <curl/curl.h>

#include <QJsonDocument>
#include <QJsonValue>
#include <QSaveFile>
#include <mutex>

#include "CaravoRoot.h"
#include "IniFile.h"

namespace {

// Public look-up answers are a few kilobytes; anything much larger is not one of them.
constexpr qsizetype kTamanhoMaximo = 2 * 1024 * 1024;

// libcurl delivers the body in pieces, so the limit is checked against the running total before
// each append.
size_t Receber(char* dados, size_t tamanho, size_t n, void* destino)
{
    auto* corpo = static_cast<QByteArray*>(destino);
    const size_t total = tamanho * n;
    if (corpo->size() + qsizetype(total) > kTamanhoMaximo)
        return 0;  // makes libcurl stop with a write error
    corpo->append(dados, qsizetype(total));
    return total;
}

// State shared between BaixarArquivoWeb and its callback. The flags tell the two causes apart,
// since libcurl reports the same write error for both.
struct TDestinoArquivo {
    QSaveFile* arquivo;
    qint64 limite;
    qint64 recebidos = 0;
    bool excedeu = false;
    bool falhou = false;
};

size_t ReceberEmArquivo(char* dados, size_t tamanho, size_t n, void* destino)
{
    auto* d = static_cast<TDestinoArquivo*>(destino);
    const qint64 total = qint64(tamanho * n);
    // Tested before writing: a body of exactly `limite` bytes passes, and one byte more stops the
    // transfer.
    if (d->recebidos + total > d->limite) {
        d->excedeu = true;
        return 0;
    }
    if (d->arquivo->write(dados, total) != total) {
        d->falhou = true;
        return 0;
    }
    d->recebidos += total;
    return size_t(total);
}

// The global set-up must come before any other libcurl use; call_once makes simultaneous first
// calls wait for it.
void IniciarCurl()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace

namespace {

// One GET through libcurl with the checks every look-up shares; the body goes to `escrever`.
TRespostaWeb Obter(const QString& url, int timeOutMs, const QString& arquivoCA, curl_write_callback escrever, void* destino,
                   const char* aceita)
{
    IniciarCurl();
    TRespostaWeb r;
    CURL* curl = curl_easy_init();
    if (!curl) {
        r.Erro = QStringLiteral("falha ao iniciar a biblioteca de rede");
        return r;
    }
    const QByteArray urlBytes = url.toUtf8();
    const QByteArray ca = arquivoCA.toLocal8Bit();
    char erro[CURL_ERROR_SIZE] = {};
    // libcurl keeps a pointer to this list instead of copying it, so it may be freed only after
    // the transfer.
    curl_slist* cabecalhos = curl_slist_append(nullptr, aceita);

    curl_easy_setopt(curl, CURLOPT_URL, urlBytes.constData());
    // Keeps a configured address from reaching libcurl's other schemes, such as file.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, cabecalhos);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Caravo/1.0");
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, erro);
    // Keeps libcurl from using signals for time-outs, which is unsuitable in a program with
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Covers the whole transfer: with 15000, a connection that takes 5 seconds leaves 10 for the
    // answer.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(timeOutMs));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(timeOutMs));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // This sets the lowest version accepted, so TLS 1.3 can still be negotiated.
    curl_easy_setopt(curl, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    if (!ca.isEmpty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, ca.constData());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, escrever);
    // A null destination sends the body to r.Corpo, which matches the QByteArray that Receber
    // expects; another callback must bring its own.
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, destino ? destino : static_cast<void*>(&r.Corpo));

    const CURLcode rc = curl_easy_perform(curl);
    // An HTTP error such as 404 or 500 also ends here, because the transfer itself completed.
    if (rc == CURLE_OK) {
        r.Conectou = true;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &r.Status);
    } else {
        r.TempoEsgotado = rc == CURLE_OPERATION_TIMEDOUT;
        // The buffer may be left empty, and then libcurl's general text for the code is used.
        r.Erro = QString::fromUtf8(erro[0] ? erro : curl_easy_strerror(rc)).trimmed();
        r.Corpo.clear();
    }
    curl_slist_free_all(cabecalhos);
    curl_easy_cleanup(curl);
    return r;
}

} // namespace

TRespostaWeb ConsultarWeb(const QString& url, int timeOutMs, const QString& arquivoCA)
{
    return Obter(url, timeOutMs, arquivoCA, Receber, nullptr, "Accept: application/json");
}

TRespostaWeb BaixarArquivoWeb(const QString& url, int timeOutMs, const QString& destino, qint64 limite, const QString& arquivoCA)
{
    // QSaveFile writes to a temporary file and replaces the destination on commit, so a failed
    // download leaves an existing file as it was.
    QSaveFile arquivo(destino);
    if (!arquivo.open(QIODevice::WriteOnly)) {
        TRespostaWeb r;
        r.Erro = QStringLiteral("não foi possível criar o arquivo \"%1\": %2").arg(destino, arquivo.errorString());
        return r;
    }
    TDestinoArquivo d{&arquivo, limite};
    TRespostaWeb r = Obter(url, timeOutMs, arquivoCA, ReceberEmArquivo, &d, "Accept: */*");
    // Replaces libcurl's general write error with the actual cause.
    if (d.excedeu) {
        r.Conectou = false;
        r.Erro = QStringLiteral("arquivo maior que o limite de %1 MB").arg(limite / (1024 * 1024));
    } else if (d.falhou) {
        r.Conectou = false;
        r.Erro = QStringLiteral("falha ao gravar o arquivo \"%1\": %2").arg(destino, arquivo.errorString());
    }
    // With another status the body is discarded, but Conectou and Status stay as they were for the
    // caller to judge.
    if (r.Conectou && r.Status == 200) {
        if (!arquivo.commit()) {
            r.Conectou = false;
            r.Erro = QStringLiteral("falha ao gravar o arquivo \"%1\": %2").arg(destino, arquivo.errorString());
        }
    } else {
        arquivo.cancelWriting();
    }
    return r;
}

QString ErroSemResposta(const TRespostaWeb& r, const QString& oQue, const QString& servico, int timeOutMs)
{
    if (r.Conectou)
        return {};
    if (r.TempoEsgotado)
        return QStringLiteral("Tempo esgotado ao consultar %1 (limite de %2 ms)").arg(oQue).arg(timeOutMs);
    return QStringLiteral("Não foi possível acessar o %1: %2").arg(servico, r.Erro);
}

QJsonObject LerObjetoJson(const QByteArray& corpo, bool* ok)
{
    QJsonParseError erro;
    const QJsonDocument doc = QJsonDocument::fromJson(corpo, &erro);
    // Valid JSON whose top level is an array is refused too.
    const bool valido = erro.error == QJsonParseError::NoError && doc.isObject();
    if (ok)
        *ok = valido;
    return valido ? doc.object() : QJsonObject();
}

QString TextoJson(const QJsonObject& obj, const QString& chave)
{
    const QJsonValue v = obj.value(chave);
    if (v.isString())
        return v.toString().trimmed();
    // Going through an integer avoids exponent notation: 3550308 reads "3550308", not
    // "3.55031e+06". Any fraction is cut off.
    if (v.isDouble())
        return QString::number(qint64(v.toDouble()));
    // Missing keys, null, booleans and nested values all read as empty text.
    return {};
}

QString URLConfigurada(const QString& chave, const QString& padrao)
{
    const QString url = TIniFile(CaminhoArquivoINI())
                            .ReadString(QStringLiteral("CONSULTAS"), chave).trimmed();
    // A blank setting counts as unset.
    return url.isEmpty() ? padrao : url;
}

QString ComBarraFinal(const QString& base)
{
    // "base/v1" and "base/v1//" both become "base/v1/", so the digits can be appended directly.
    QString b = base.trimmed();
    while (b.endsWith(QLatin1Char('/')))
        b.chop(1);
    return b + QLatin1Char('/');
}
