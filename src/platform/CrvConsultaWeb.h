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

// The JSON object of a body; `ok` false when the body is not a JSON object.
QJsonObject LerObjetoJson(const QByteArray& corpo, bool* ok);

// A JSON member as trimmed text: strings as they are, numbers in decimal, null/absent empty.
QString TextoJson(const QJsonObject& obj, const QString& chave);

// `base` with exactly one "/" at its end.
QString ComBarraFinal(const QString& base);
