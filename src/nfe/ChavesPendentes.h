#pragma once

// The road of every key whose fate SEFAZ has not fixed yet (the record of keys, DestinoDocumento.h):
// a pending key (state DESCONHECIDA) and a cancellation asked whose answer was lost. Each is
// queried by its key; what SEFAZ answers decides, through the owner's transitions:
//   authorised   -> its cancellation event, with the key and protocol only (substitution 110112 for
//                   an NFC-e its sale replaced by another authorised one, else 110111), then recorded
//                   (DesfechoDoCancelamento: a 573 is asked about, never taken as a refusal);
//   cancelled    -> (101, 135, 151, 155) recorded as it is;
//   unknown, 217 -> its number voided through a voiding recorded before it leaves (102, 563, 256),
//                   and recorded;
//   denied       -> recorded, the number spent under it;
//   no answer    -> (silence, 108/109, a refusal of the query) left as it is and tried again later.
// It runs without anyone asking at each exchange with SEFAZ and when the sale screen and the
// maintenance screens open, and by hand from those screens.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

#include "DestinoDocumento.h"

class QTimer;
class QWidget;

class TCrvConexao;
class TCrvNFe;
class TRetInfEvento;
class TInfEvento;

// What a cancellation asked becomes once SEFAZ shows it registered: the road's reversal (stock,
// cash, receivables), once, through the owner. Each road (model 65, 55) puts its own.
// `xml`: the processed event, kept with the key's record by the same unit.
using TCancelamentoConfirmado = std::function<bool(const TChaveRegistrada& chave, int cStat, const QString& protocolo,
                                                   const QString& motivo, const QByteArray& xml)>;
void DefinirCancelamentoConfirmado(const QString& modelo, TCancelamentoConfirmado f);
// What a document's authorisation found by the query concludes, in the unit that records it
// (stock, cash, receivables, its order), as if its own answer had come; `primeira` when this
// closes it the first time. Each road puts its own.
using TConclusaoAutorizada = std::function<void(TCrvConexao& c, int venda, bool primeira)>;
void DefinirConclusaoAutorizada(const QString& modelo, TConclusaoAutorizada f);
// A road whose sale records SEFAZ's answer itself (the counter's): what the query found of a key
// whose send may have gone out, authorised or denied (`arquivo`: its file, with the protocol when
// the query wrote it), recorded and concluded as if its own answer had come; what became of it,
// in the program's words.
using TRespostaDoEnvio = std::function<QString(const TChaveRegistrada& chave, int situacao, const QString& protocolo,
                                               const QString& motivo, const QString& arquivo)>;
void DefinirRespostaDoEnvio(const QString& modelo, TRespostaDoEnvio f);
// A road whose sale concludes apart from the record of SEFAZ's answer (the counter's): a sale whose
// document is recorded authorised while its conclusion was never written (its terminal went down
// between the two) is concluded from that record, once, under the sale's mark; whether it was, and
// what became of it, in the program's words.
struct TConclusaoDoRegistro
{
    bool Concluida = false;
    QString Texto;
};
using TConcluirDoRegistro = std::function<TConclusaoDoRegistro(int venda)>;
void DefinirConclusaoDoRegistro(const QString& modelo, TConcluirDoRegistro f);

// A document issued offline waits to be sent (its sale concluded, its key signed): the road sends
// it at the next exchange that reaches SEFAZ, before asking about the keys (a pending first
// attempt of its sale is then cancelled by substitution). Each road puts its send: whether SEFAZ
// settled it (authorised or denied) and what happened, in the program's words.
struct TEnvioOffline
{
    bool Resolvida = false, Respondeu = false;
    QString Texto;
};
using TEnviarOffline = std::function<TEnvioOffline(TCrvNFe& nfe, int venda)>;
void DefinirEnvioOffline(const QString& modelo, TEnviarOffline f);
// How many documents of the model issued offline wait to be sent, and the oldest one's issue.
struct TOfflineAEnviar
{
    int Quantas = 0;
    QDateTime Desde;
};
TOfflineAEnviar OfflineAEnviar(int empresa, const QString& modelo);
// "2 NFC-e emitidas offline aguardam envio à SEFAZ desde 16/12/2026 10:02", or empty when none waits.
QString TextoOfflineAEnviar(int empresa, const QString& modelo);

struct TResolucaoChaves
{
    QStringList Resolvidas; // what happened to each key settled, in the program's words
    QStringList Pendentes;  // each key still waiting, and why
    bool Respondeu = false; // SEFAZ answered at least once
    QString Texto() const;  // both, for the person who asked
};

// Asks about every key of the company and model ("65", "55") still to settle, through `nfe`
// (configured for that model). `cnpj` is the company's, for the events and the voidings. The send
// of sale `emTela` is left to the screen that holds it (its own F5 concludes it). With
// `concluirAbertas` (the lists of documents) the sales recorded authorised but never concluded are
// concluded from their record first; the counter leaves them to the F5 of the sale it restores.
TResolucaoChaves ResolverChavesPendentes(TCrvNFe& nfe, int empresa, const QString& modelo, const QString& cnpj,
                                         int emTela = 0, bool concluirAbertas = false);

// "<key> continua pendente: <why>. Ela será consultada de novo ...": one sentence whether or not
// the reason (a refusal's own text) ends with a full stop.
QString TextoDaChaveQueContinuaPendente(const QString& chave, QString porque);

// Whether the company has keys of the model still to settle (read without asking SEFAZ).
bool TemChavesAResolver(int empresa, const QString& modelo);
// Whether one of them (or a voiding asked) was last tried before SEFAZ's last answer about a key
// or a voiding of the model: the exchange that just ended is the next one it waited for.
bool ChavesEsperamResposta(int empresa, const QString& modelo);
// How many keys and voidings of the model still wait, and authorised sales never concluded (the
// maintenance screens' button).
int QuantasAResolver(int empresa, const QString& modelo);
// "Pendentes SEFAZ (n)", the caption of that button.
QString TextoBotaoPendentes(const QString& modelo);

// The same road with the person: the status window while SEFAZ is asked; by hand (`manual`) what
// happened to each and which still wait, otherwise (screens opening, after an exchange) it runs
// only when something waits and SEFAZ can be reached (`sondar`: probing the internet first) and
// says only what was settled. Returns how many still wait.
// On its own at a cashier's screen (`avisar` false) what was settled and what still waits go to the
// error log and the lists, never to a dialog in front of the customer.
int ResolverPendentesComAviso(TCrvNFe& nfe, const QString& modelo, bool manual, bool sondar = true, bool avisar = true,
                              int emTela = 0, bool concluirAbertas = false);
// After an exchange in which SEFAZ answered: what was last tried before that answer is asked
// again, quietly when nothing is settled (failures wait for the next exchange).
void ResolverDepoisDaRespostaSefaz(TCrvNFe& nfe, const QString& modelo);

// The screens that hold documents (the counter, the lists) run this road on a timer too, so what
// waits goes once SEFAZ answers again without a sale or a person asking. Its interval: the ini's
// [SEFAZ] IntervaloEnvioPendentes, in seconds (60 when absent or below 10).
int IntervaloEnvioPendentesMs();
// Whether the timer may run the road now: never inside an act (its own writes would be taken for
// the act's) nor while a modal window (a question, a dialog) is open.
bool EnvioSozinhoPermitido();
// The timer those screens run it on: every IntervaloEnvioPendentesMs, while `tela` shows, `enviar`
// runs when EnvioSozinhoPermitido, `quieta` says the screen's own work allows it (a sale, a
// payment) and no key or click reached the screen for half the interval (a person typing is not
// interrupted). Started at once; owned by `tela`.
QTimer* TimerEnvioPendentes(QWidget* tela, std::function<bool()> quieta, std::function<void()> enviar);

// ---- a cancellation event's answer, read the same way by every road (the person's and the
// settlement of keys, NFC-e and NF-e)

enum class TDesfechoCancelamento
{
    Registrado,  // SEFAZ holds the cancellation: the reversal runs
    Recusado,    // SEFAZ refused the event and holds none: the request is dropped
    SemResposta, // its fate unknown: the request stays and the key is asked again
};
// A batch of one event for `cnpj` begun in `nfe.EventoNFe()` (its documents and earlier events
// cleared): its id in `lote`, the event to fill returned.
TInfEvento& NovoLoteDeUmEvento(TCrvNFe& nfe, const QString& cnpj, qint64& lote);
// The batch of one event built in `nfe.EventoNFe()` sent once as `lote` (a transport failure or a
// refusal is told by what comes back); that event's answer, null when none came.
const TRetInfEvento* EnviarLoteDeUmEvento(TCrvNFe& nfe, qint64 lote);

struct TRespostaCancelamento
{
    TDesfechoCancelamento Desfecho = TDesfechoCancelamento::SemResposta;
    int cStat = 0; // of the event, or of the query that settled a duplicate
    QString Protocolo, Motivo;
    QByteArray Xml; // the processed event the query of a duplicate listed
};
// No answer, 108/109: unknown. 135/155 (101/151): registered. 573 (an event for the key is
// registered already, an earlier try whose answer was lost): the key is queried, and only a query
// showing it cancelled registers it (with the query's status and protocol, its processed event kept
// in the events folder of the company `cnpj`); otherwise unknown, never refused. Anything else: refused.
TRespostaCancelamento DesfechoDoCancelamento(TCrvNFe& nfe, const QString& cnpj, const QString& chave, bool respondeu,
                                             int cStat, const QString& protocolo, const QString& motivo);

// ---- voidings asked (DestinoDocumento.h): every road sends them through here

struct TRespostaInutilizacao
{
    bool Respondeu = false; // SEFAZ's answer about this very request was read
    int cStat = 0;
    QString Protocolo, Motivo;
    int InicialResposta = 0, FinalResposta = 0; // the range the answer names (256: the part voided)
    QByteArray Xml; // the processed voiding (ProcInutNFe) SEFAZ's 102 or 563 gives
    // A 256 naming only part of the range asked: only those numbers are voided, the rest still asked.
    bool EmParte(const TInutilizacaoPedida& p) const
    {
        return cStat == 256 && (InicialResposta != p.Inicial || FinalResposta != p.Final);
    }
};
// Sends the voiding request of `p` through `nfe`; never throws for SEFAZ's or the transport's
// failures (Respondeu false).
TRespostaInutilizacao EnviarInutilizacao(TCrvNFe& nfe, const QString& cnpj, const TInutilizacaoPedida& p);
// SEFAZ voided it (InutilizacaoNaSefaz): the numbers' voided rows of its road (or, for a pending
// key's number, the key recorded voided) and the request closed, in one transaction. A 256 is
// recorded only for the numbers it names, the rest of the range asked anew.
void RegistrarInutilizacaoPedida(const TInutilizacaoPedida& p, const TRespostaInutilizacao& r);
// A voiding asked by a person: recorded before its request leaves (PedirInutilizacao), sent, and
// settled by SEFAZ's answer (the numbers' voided rows, or the request closed as refused); a lost
// answer leaves it asked. `p` comes back with its id.
TRespostaInutilizacao PedirEEnviarInutilizacao(TCrvNFe& nfe, const QString& cnpj, TInutilizacaoPedida& p);
// What the person reads when a 256 left part of a voiding asked (`nome`: the voiding, in words).
QString MensagemInutilizacaoEmParte(const QString& nome, const TInutilizacaoPedida& p, const TRespostaInutilizacao& r);
// What the person reads when a voiding's answer was lost (`documento`: "NFC-e", "NF-e").
QString MensagemInutilizacaoSemResposta(const QString& documento, int inicial, int final);
// Every voiding of the model still asked is sent again: voided there, recorded; refused, closed;
// no answer, left asked. Added to `res` (ResolverChavesPendentes does this after the keys). A
// voiding of a key still pending is sent by the key's road, after its query.
void ResolverInutilizacoesPedidas(TCrvNFe& nfe, int empresa, const QString& modelo, const QString& cnpj,
                                  TResolucaoChaves& res);
// The number of a pending key SEFAZ does not hold (217), voided through a request recorded before
// it leaves and tied to the key (PedirEEnviarInutilizacao); `p` comes back with its id.
TRespostaInutilizacao InutilizarNumeroDaChave(TCrvNFe& nfe, const QString& cnpj, const QString& chave,
                                              const QString& justificativa, TInutilizacaoPedida& p);
// Every NF-e correction letter of the company still asked is sent again (CartasCorrecao.h):
// registered, recorded on its note; refused, closed; no answer, left asked. Added to `res`
// (ResolverChavesPendentes does this for model 55 after the voidings).
void ResolverCartasPedidas(TCrvNFe& nfe, int empresa, const QString& cnpj, TResolucaoChaves& res);
