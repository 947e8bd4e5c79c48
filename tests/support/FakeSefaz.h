#pragma once

// A SEFAZ stand-in for the tests: HTTPS on 127.0.0.1 with a server certificate from the test CA,
// demanding a client certificate of that CA. Each service has its own path ("/ws/NFeAutorizacao4");
// a request is routed by that name, or by the root element of its message, to the replies the
// test scripted (status, body, delay, no answer) or to a handler. Every request is recorded.
// It also keeps the key issued under each number (a second key for one number is told 539),
// can hold a reply while the test does something to the caller, and reads the time from an
// injectable clock.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "support/LoopbackHttpServer.h"
#include "support/RegrasSefaz.h"

namespace caravo::test {

struct RequisicaoSefaz {
    QString servico;       // path name of the service ("NFeStatusServico4")
    QString secao;         // the address-table section the caller took ("SP", "SVC-AN"), from the table's URLs
    QString soapAction;    // SOAPAction header without quotes
    QString raiz;          // root element of the message in the SOAP body ("consStatServ")
    QByteArray envelope;   // the body as received
    QByteArray mensagem;   // the message inside the body element
    QMap<QByteArray, QByteArray> cabecalhos;  // names in lower case
    QString certificadoCliente;
    int conexao = 0; // the server's count of the connection it came on
};

struct RespostaSefaz {
    int http = 200;
    QByteArray resultado;  // the result element, sent inside a SOAP 1.2 envelope
    QByteArray corpo;      // when set, sent as it is instead of an envelope
    int atrasoMs = 0;
    bool semResposta = false;  // close the connection without answering
    QByteArray contentType = "application/soap+xml; charset=utf-8";
    // Bytes of 'a' sent where "@@" stands in the body (or in the result), without being held.
    qint64 enchimento = 0;
    bool semTamanho = false;  // no Content-Length
};

// Two ways an answer is lost: the connection closed without a word; an HTTP 500 with an empty body.
inline RespostaSefaz ConexaoFechadaSemResposta()
{
    RespostaSefaz r;
    r.semResposta = true;
    return r;
}
inline RespostaSefaz Http500SemCorpo()
{
    RespostaSefaz r;
    r.http = 500;
    r.corpo = "";
    return r;
}

class FakeSefaz
{
public:
    using Tratador = std::function<RespostaSefaz(const RequisicaoSefaz&)>;

    FakeSefaz();  // listening at once
    ~FakeSefaz();
    FakeSefaz(const FakeSefaz&) = delete;
    FakeSefaz& operator=(const FakeSefaz&) = delete;

    quint16 Porta() const { return m_servidor->Porta(); }
    // Off the air: its port closed, a connection is refused at once. NoAr() listens again on the
    // same port; what was scripted and received is kept.
    void ForaDoAr();
    void NoAr();
    // "https://127.0.0.1:<port>/ws/<servico>"
    QString Url(const QString& servico) const;

    // Keeps each connection for the client's next request, as the authorities' servers do.
    void ManterConexoes(bool manter) { m_servidor->ManterConexoes(manter); }

    // Queues the reply of the next request of `servico` (path name or message root).
    void Programar(const QString& servico, const RespostaSefaz& resposta);
    // Forgets the replies queued and not yet taken (a table's row starts from none).
    void LimparProgramacao();
    // Answers every request of `servico` that finds nothing queued.
    void DefinirTratador(const QString& servico, Tratador tratador);
    QList<RequisicaoSefaz> Recebidas() const;
    QList<RequisicaoSefaz> Recebidas(const QString& servico) const;
    // Bytes of the last reply's body the caller took before the connection ended.
    qint64 CorpoEnviado() const { return m_servidor->CorpoEnviado(); }

    // From now on each reply waits until Liberar() (or the peer's end).
    void Segurar();
    void Liberar();
    // True once a request is being held, waiting at most `ms`.
    bool EsperarRequisicaoSegura(int ms);

    void DefinirRelogio(std::function<QDateTime()> relogio);
    QDateTime Agora() const;

    // "100" when the key's number is free (it is then taken by this key) or already holds this
    // key; "539" when another key holds that number. The number is model, series, number and
    // emitter of the 44-digit key.
    QString RegistrarChave(const QString& chave);
    QString ChaveDoNumero(const QString& chave) const;

    // Writes an address table ("CrvNFeServicos.ini" format) sending every state, environment and
    // model, and the national authorizers, to this peer; each URL names its section ("?uf=SP"). A
    // state's NFC-e sections hold the QR and consultation addresses the state publishes.
    void GravarTabelaServicos(const QString& arquivo) const;
    // Writes the address table the program ships (data/CrvNFeServicos.ini) with only the scheme, host and
    // port of each service address turned to this peer: paths, redirections and the NFC-e's QR
    // and consultation addresses stay as shipped. A request on such a path is known by the
    // service its message names.
    void GravarTabelaDoPrograma(const QString& arquivo) const;

    // The SOAP 1.2 envelope of a result element.
    static QByteArray Envelope(const QByteArray& resultado, const QString& servico);
    // The same reply as an authority may write it: every element of the result with the prefix
    // "nfe", declared only on the SOAP envelope (results without a signature).
    static RespostaSefaz ComPrefixoNoEnvelope(const QByteArray& resultado, const QString& servico);

    // ---- authorization replies
    struct NFeRecebida {
        QString chave;    // the 44 digits of the Id
        QString digest;   // DigestValue of its signature
        QByteArray xml;   // the NFe element
    };
    // The NFe elements of an enviNFe (plain or zipped) in order.
    static QList<NFeRecebida> NFesDoLote(const QByteArray& mensagem);
    // The enviNFe of a zipped batch (Base64 of gzip) or the message itself.
    static QByteArray LoteDescompactado(const QByteArray& mensagem);
    static QByteArray ProtNFe(const QString& chave, int cStat, const QString& digVal,
                              const QString& nProt = QStringLiteral("135240000012345"));
    // retEnviNFe of a synchronous answer (104 with one protocol) or of another status without one.
    static QByteArray RetEnviNFeSincrono(const QByteArray& protNFe, int cStat = 104);
    static QByteArray RetEnviNFeAssincrono(const QString& nRec, int cStat = 103);
    static QByteArray RetConsReciNFe(const QString& nRec, int cStat, const QList<QByteArray>& protocolos = {});
    // The authority's own reason for a status it answers with (rejections, service statuses),
    // `padrao` for one outside the table.
    static QByteArray Motivo(int cStat, const QByteArray& padrao);
    // From now on the peer answers authorization and result polling as an authority that
    // authorizes every document of a batch (100, with the document's digest; a number another key
    // already holds gets 539): one document sent with indSinc 1 is answered synchronously,
    // anything else gets a receipt whose query returns the protocols.
    void AutorizarLotes();

    // ---- the authority's validation rules (RegrasSefaz.h)
    // Every document sent for authorisation is judged by them: the peer's own handlers answer a
    // failed rule with its rejection, and any authorisation a test scripted or handled for such a
    // document becomes that rejection, as SEFAZ never authorises it.
    RejeicaoSefaz Julgar(const QByteArray& nfe) const;
    // A test that reaches a rule another part of the program does not keep yet turns that one rule
    // off, saying why beside the call.
    void DesligarRegra(int cStat);
    // The protocol of a document refused by a rule.
    static QByteArray ProtNFeRejeitada(const QString& chave, const RejeicaoSefaz& rejeicao);

    // retInutNFe of a voiding request (102 homologated, with its protocol).
    static QByteArray RetInutNFe(int cStat, int modelo, int serie, int inicial, int final);

    // ---- protocol query, events, distribution
    // retConsSitNFe of a key: the protocol (may be empty) and anything else (events...) inside.
    static QByteArray RetConsSitNFe(const QString& chave, int cStat, const QByteArray& protNFe,
                                    const QByteArray& outros = {});
    // One event as the authority keeps it (evento + retEvento), tpEvento as its six digits.
    // A letter's text may be given (`xCorrecao`); otherwise a fixed one.
    static QByteArray ProcEventoNFe(const QString& chave, const QString& tpEvento, int nSeq, const QString& nProt,
                                    bool comNamespace = false, const QByteArray& xCorrecao = {});
    // One result of an event request and the reply around the results.
    static QByteArray RetEvento(const QString& chave, const QString& tpEvento, int nSeq, int cStat,
                                const QString& nProt = QStringLiteral("135240000077777"), const QByteArray& motivo = {});
    static QByteArray RetEnvEvento(int cStat, const QList<QByteArray>& retEventos = {});
    // From now on every event of a request is registered (135) and the batch answered 128.
    void RegistrarEventos();
    // A distribution reply; `docs` are docZip elements made by DocZip.
    static QByteArray RetDistDFeInt(int cStat, const QString& xMotivo, const QList<QByteArray>& docs = {},
                                    const QString& ultNSU = QStringLiteral("000000000000010"),
                                    const QString& maxNSU = QStringLiteral("000000000000012"));
    static QByteArray DocZip(const QString& nsu, const QString& schema, const QByteArray& xml);

private:
    HttpResposta Atender(const HttpRequisicao& req);
    // An authorisation in `corpo` of a document the rules refused becomes its rejection.
    void SemAutorizarRejeitadas(QByteArray& corpo) const;

    std::unique_ptr<LoopbackHttpServer> m_servidor;
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    QMap<QString, QList<RespostaSefaz>> m_fila;
    QMap<QString, Tratador> m_tratadores;
    QList<RequisicaoSefaz> m_recebidas;
    bool m_segurar = false;
    bool m_fim = false;
    int m_seguras = 0;
    std::function<QDateTime()> m_relogio;
    QMap<QString, QString> m_chaves;  // number -> key
    QMap<QString, QList<QByteArray>> m_lotes;  // receipt -> protocols
    QSet<int> m_regrasDesligadas;
    QMap<QString, RejeicaoSefaz> m_rejeitadas;  // key -> the rule it failed
};

} // namespace caravo::test
