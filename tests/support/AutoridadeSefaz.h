#pragma once

// The authority behind the fake SEFAZ during a generated walk: it keeps what SEFAZ holds (the key
// of each number, authorised, out of time, denied or cancelled, and the voided numbers) and, at
// every exchange, draws one of the answers an authority holding that may give: at the send
// authorised, received (103/105) or duplicate (204) for a later query, unavailable (108/109),
// silence before or after taking the document, a reply for another key, another key on the number
// (539, naming it), rejections and denials; a document that fails one of the authority's
// validation rules (RegrasSefaz.h) is always refused with that rule's rejection and never taken; at the query the truth, silence or an unavailable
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

    // From now on, drawn from `rng` (apart from the walk's other draws, so that a walk without
    // them replays as before): a reply sometimes written with its prefix declared on the envelope;
    // a range asked whose part SEFAZ voided before answered 256 about that part only; every event
    // answered under its own sequence with a protocol of its own, a letter's sequence taken once
    // (573 after), and the key's query listing its cancellation and letters (sequence, text,
    // protocol).
    void RespostasNovas(std::mt19937& rng);
    // The next document sent is taken and the process that sent it is gone: nothing it asks
    // after gets an answer until Reviver(). `aoMorrer` runs, on the peer's thread, when it is
    // taken (the caller is still waiting on the send).
    void MatarNoEnvio(std::function<void(const QString& chave)> aoMorrer);
    // False when no document was taken since MatarNoEnvio.
    bool Reviver();

    // What the read-apart checks compare with: the numbers SEFAZ voided (emitter, model, series
    // and number as in a key); the letters registered of each key, by sequence.
    struct Carta
    {
        QString texto, protocolo;
    };
    QSet<QString> Inutilizados() const { return inutilizados; }
    QMap<QString, QMap<int, Carta>> Cartas() const;
    static QString IdDoNumero(const QString& cnpj, int modelo, int serie, int numero);
    // Since the last call: the keys asked about (true: answered with what SEFAZ holds), and
    // whether any exchange went unanswered or answered an outage.
    QMap<QString, bool> ConsultasDoPasso();
    bool FalhouNoPasso() const { return m_falhou; }

private:
    // What it holds: the key of each number (authorised, denied or cancelled) and the
    // voided numbers.
    struct Documento
    {
        QString chave, digest;
        int cStat = 0; // 100, 150, 302
        bool cancelada = false;
        QSet<int> cartas; // correction letters registered, by sequence
        QMap<int, Carta> textos;  // the same with their texts and protocols (RespostasNovas)
        QString protocoloCancelamento;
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
    // `resultado` as the answer, sometimes with its prefix on the envelope (RespostasNovas).
    RespostaSefaz Responder(const QByteArray& resultado, const char* servico);
    RespostaSefaz Calado(const QString& o_que);
    QString NovoProtocolo() { return QString::number(135260000100000LL + ++m_protocolos); }

    std::mt19937* m_novas = nullptr;
    std::function<void(const QString&)> m_aoMorrer;
    bool m_matar = false, m_morto = false, m_tomado = false;
    qint64 m_protocolos = 0;
    QMap<QString, bool> m_consultas;
    bool m_falhou = false;

    std::mt19937& m_rng;
    std::function<void(const QString&)> m_anotar;
    FakeSefaz& m_sefaz;
};

} // namespace caravo::test
