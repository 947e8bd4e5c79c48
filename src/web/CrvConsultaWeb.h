#pragma once

// Plain GET of a public JSON service over libcurl, shared by the postcode and company-registry
// look-ups. HTTPS peers are verified (certificate chain and host name, TLS 1.2 or later);
// the whole exchange is bounded by a time-out and the answer by a size cap.

#include <QByteArray>
#include <QJsonObject>
#include <QString>

struct TRespostaWeb {
    bool Conectou = false;       // an HTTP answer arrived
    bool TempoEsgotado = false;  // the time-out ran out first
    QString Erro;                // transport error text when not `Conectou`
    long Status = 0;             // HTTP status
    QByteArray Corpo;
};

// `arquivoCA`: an extra PEM bundle to trust instead of the system store (empty: system store).
TRespostaWeb ConsultarWeb(const QString& url, int timeOutMs, const QString& arquivoCA = QString());

// A GET whose body is streamed into the file `destino` (written whole on HTTP 200, left as it was
// otherwise), for files too large to hold twice in memory. A body over `limite` bytes stops the
// transfer with an error naming the limit. `Corpo` of the answer stays empty.
TRespostaWeb BaixarArquivoWeb(const QString& url, int timeOutMs, const QString& destino, qint64 limite,
                              const QString& arquivoCA = QString());

// The message for an exchange that got no HTTP answer ("" when it got one). `oQue` names
// what was asked ("o CEP"), `servico` the service ("serviço de CEP").
QString ErroSemResposta(const TRespostaWeb& r, const QString& oQue, const QString& servico, int timeOutMs);

// The JSON object of a body; `ok` false when the body is not a JSON object.
QJsonObject LerObjetoJson(const QByteArray& corpo, bool* ok);

// A JSON member as trimmed text: strings as they are, numbers in decimal, null/absent empty.
QString TextoJson(const QJsonObject& obj, const QString& chave);

// The service address kept in the ini file ("<root>/Binarios/Caravo.ini", section
// `CONSULTAS`, key `chave`); `padrao` when absent or blank.
QString URLConfigurada(const QString& chave, const QString& padrao);

// `base` with exactly one "/" at its end.
QString ComBarraFinal(const QString& base);
