#pragma once

// The authority behind the fake SEFAZ during a generated walk: it keeps what SEFAZ holds (the key
// of each number, authorised, out of time, denied or cancelled, and the voided numbers) and, at
// every exchange, draws one of the answers an authority holding that may give: at the send
// authorised, received (103/105) or duplicate (204) for a later query, unavailable (108/109),
// silence before or after taking the document, a reply for another key, another key on the number
// (539, naming it), rejections and denials; at the query the truth, silence or an unavailable
// service; events and voidings likewise. Each answer is told to `anotar`.

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <random>

#include "support/FakeSefaz.h"

namespace caravo::test {

class AutoridadeSefaz
{
public:
    AutoridadeSefaz(FakeSefaz& sefaz, std::mt19937& rng, std::function<void(const QString&)> anotar);

    // Keys SEFAZ holds (authorised, denied or cancelled).
    QStringList Guardadas() const;

private:
    // What it holds: the key of each number (authorised, denied or cancelled) and the
    // voided numbers.
    struct Documento
    {
        QString chave, digest;
        int cStat = 0; // 100, 150, 302
        bool cancelada = false;
        QSet<int> cartas; // correction letters registered, by sequence
    };
    QMap<QString, Documento> porNumero; // NumeroId -> document
    QSet<QString> inutilizados;         // NumeroId


    int Sorteio(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_rng); }
    bool Chance(int porcento) { return Sorteio(100) < porcento; }
    void Anotar(const QString& t) { m_anotar(t); }

    int Processar(const QString& chave, const QString& digest, int cStat);
    QByteArray Protocolo(const QString& chave, int cStat, const QString& digest);
    RespostaSefaz Autorizacao(const RequisicaoSefaz& r);
    RespostaSefaz Consulta(const RequisicaoSefaz& r);
    RespostaSefaz Evento(const RequisicaoSefaz& r);
    RespostaSefaz Inutilizacao(const RequisicaoSefaz& r);

    std::mt19937& m_rng;
    std::function<void(const QString&)> m_anotar;
};

} // namespace caravo::test
