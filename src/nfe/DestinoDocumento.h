#pragma once

// The one owner of what becomes of a fiscal document number: NFC-e (model 65) and NF-e (model 55),
// both rows of VENDAS. Screens never write the fiscal columns (NUMERO_NOTAFISCAL, NFE_*, the
// pending first attempt, the numbering, the voided rows) themselves: they ask for a transition.
//
// Each transition is one transaction (RepetirEmConflito, so it joins a caller's unit already
// open) that locks the row (SELECT ... WITH LOCK), reads its state afresh, refuses what the rules
// forbid with EDestinoRecusado (a message in Portuguese the screens show as any other error) and
// returns the row's state after it, so a screen holding a stale copy corrects it from there.
//
// A transition of another road goes in a file of its own (DestinoDocumento<Road>.cpp) built on
// TransicaoDocumento / TravarDocumento and the predicates below.

#include <QDateTime>
#include <QString>
#include <QList>
#include <functional>

#include "CrvException.h"
#include "FirebirdDatabase.h"

class TCrvConexao;

// A transition the row's state forbids.
class EDestinoRecusado : public ECrvException
{
public:
    using ECrvException::ECrvException;
};

// The fiscal columns of one VENDAS row as last read.
struct TEstadoDocumento
{
    int Codigo = 0;
    bool Existe = false;
    int Empresa = 0;
    QString Modelo; // "65", "55"; "PDV" for a non-fiscal sale
    QString Serie;
    int Numero = 0;
    QString Status;      // STATUS: 'ABERTO' while open, 'SIM'/'NAO' concluded
    QString Operacao;    // 'CANCELADA' once cancelled
    QString Chave;       // NFE_CHAVEACESSO
    QString Arquivo;     // NFE_ARQUIVO
    QString Assinado;    // NFE_ASSINADO
    QString Transmitido; // NFE_TRANSMITIDO: 'SIM', 'NAO', 'OFFLINE'
    QString Situacao;    // NFE_SITUACAOCODIGO: 'A', SEFAZ's status, '0' offline, 'I', 'G', '3' cancelled
    QString Protocolo;   // NFE_PROTOCOLOUSO
    QString Motivo;      // NFE_SITUACAOSEFAZ
    QString ChavePendente, ArquivoPendente; // an earlier attempt of the sale whose fate is unknown
};

// ---- what a row's state means (read-only; the invariant check uses the same)

bool Chave44(const QString& k);              // an access key: 44 digits
bool Fiscal(const TEstadoDocumento& d);     // model 65 or 55
bool Assinada(const TEstadoDocumento& d);   // a key recorded as signed (sent or about to be, or issued offline)
bool Autorizada(const TEstadoDocumento& d); // 100 or 150
bool Denegada(const TEstadoDocumento& d);   // 110, 205, 301, 302, 303
bool Cancelada(const TEstadoDocumento& d);  // cancellation registered (101, 135, 151, 155; '3')
bool Inutilizada(const TEstadoDocumento& d);           // 'I'
bool ListadaParaInutilizar(const TEstadoDocumento& d); // 'G'
bool Concluida(const TEstadoDocumento& d);  // no longer open
// Issued offline (NFC-e) or in contingency (NF-e): its receipt may be in the customer's hands.
bool EmitidaOffline(const TEstadoDocumento& d);
// SEFAZ may hold the row's document: signed and sent, or answered 100/150/103/105/204, or
// sent without an answer, or denied. Such a document is never deleted, changed or voided; it is
// only settled by a query, cancelled or left pending.
bool SefazPodeTer(const TEstadoDocumento& d);
// An earlier attempt of the sale is still pending at SEFAZ under its own key and number.
bool TemChavePendente(const TEstadoDocumento& d);
// The number of the row's document is spent for good (it may never go back or be voided).
bool NumeroEmitido(const TEstadoDocumento& d);
// Items, quantities, discounts, customer and payments may still change.
bool Alteravel(const TEstadoDocumento& d);

// The row as it is now, without a lock (Existe false when there is none).
TEstadoDocumento LerEstadoDocumento(int codigo);

// ---- building transitions

// Marks the caller's transaction as the owner's: the database refuses a write to the record of
// voidings in any other transaction (the record of keys wants the row's own mark). Only the owner's transitions call it
// (TravarDocumento does).
void MarcarTransacaoDoDono(TCrvConexao& conexao);
// The owner's unit names the key's record it writes (the database lets no other transaction write
// it, unless the key's sale is locked by the owner in it).
void MarcarChaveDoDono(TCrvConexao& conexao, const QString& chave);
// The processed cancellation event of `chave` kept with its record (once: a kept one stays), in
// the transaction `c` that records the cancellation; nothing without an event or a key.
void GuardarCancelamentoNaChave(TCrvConexao& c, const QString& chave, const QByteArray& xml);
// Locks the row (WITH LOCK) inside the caller's transaction and reads it, the transaction marked
// as the owner's and the row named in its mark: the database refuses a change of a signed or
// closed row's owned columns (and of its items and an issued note's receivables) unless the
// transaction locked that very row here.
TEstadoDocumento TravarDocumento(TCrvConexao& conexao, int codigo);
// Refuses a change of items, totals or customer unless the row is Alteravel.
void ExigirAlteravel(const TEstadoDocumento& d);
// The message that refusal shows.
QString MotivoInalteravel(const TEstadoDocumento& d);

// One transition: its own transaction on the shared connection (repeated on a conflict), the row
// locked and read; `passo` checks the rules on that state (throwing EDestinoRecusado) and writes.
// Returns the row's state after the commit's unit. A transition that takes a number of the
// company's sequence, or changes stock, runs read committed (TIsolamento::Confirmado), so that
// terminals taking the next number wait for it at the server instead of running again.
using TPassoDocumento = std::function<void(const TEstadoDocumento&, TCrvConexao&)>;
TEstadoDocumento TransicaoDocumento(int codigo, const TPassoDocumento& passo,
                                    TIsolamento isolamento = TIsolamento::Instantaneo);

// ---- the transitions

// The next number of the company's sequence of model 65 or 55; call inside the unit that writes
// the row holding it, so a number is never taken without its row. A number inside a voiding asked
// or registered (NFE_INUTILIZACOES) is never handed out: the sequence passes over the range.
int ReservarNumeroDocumento(TCrvConexao& conexao, int modelo);

// A new sale's row and its number in one transaction: the next number of model `modelo` (65, 55)
// is reserved, or none for a non-fiscal sale (0), and `inserir` writes the row holding it and
// returns its code; a non-fiscal sale is numbered by its code.
struct TDocumentoAberto
{
    int Codigo = 0;
    int Numero = 0;
};
TDocumentoAberto AbrirDocumento(int modelo, const std::function<int(TCrvConexao&, int numero)>& inserir);

// A change of the row's items, quantities, discounts, customer, seller or payments, made by
// `alterar` in the same transaction, refused once the document is signed, sent or concluded.
TEstadoDocumento AlterarDocumento(int codigo, const std::function<void(TCrvConexao&)>& alterar,
                                  TIsolamento isolamento = TIsolamento::Instantaneo);

// The document is built under `numero` (its row's number); refused once a key is signed for it.
TEstadoDocumento NumerarDocumento(int codigo, int numero);

// The NFC-e series a new counter document goes out in (the company's setting, "1" when empty).
QString SerieNFCe();

// A sale begun under another fiscal kind (SAT, or a receipt numbered by its code) and issued now as
// an NFC-e: before anything is signed it takes the next number of the NFC-e sequence, with the
// model, series and kind, so its key is recorded on its row. A row of model 65 stays as it is;
// refused once the row is signed, sent or concluded.
TEstadoDocumento NumerarComoNFCe(int codigo);

// Signed with `chave`, its file `arquivo` written: recorded before anything is sent. `junto` runs
// in the same transaction (the lines' taxes). Refused when the row already holds a signed key
// (a number never gets a second key) or is concluded, cancelled or voided.
TEstadoDocumento AssinarDocumento(int codigo, const QString& chave, const QString& arquivo,
                                  const std::function<void(TCrvConexao&)>& junto = {});

// SEFAZ's direct answer to the send said it received nothing (108/109 or no connection before
// anything went out): the signed key is given up so the same number can be issued offline.
// Refused when the row's document may be held by SEFAZ for another reason (authorised, a receipt).
TEstadoDocumento EnvioNaoRecebido(int codigo);

// SEFAZ authorised the key (100/150): recorded at once, before printing or the conclusion.
struct TDesfechoSefaz
{
    QString Chave;
    int Status = 0;
    QString Protocolo;
    QString Motivo;  // bounded here before it reaches the column
    QString Arquivo; // the file with its protocol, when one was written
};
TEstadoDocumento AutorizarDocumento(int codigo, const TDesfechoSefaz& d);
// SEFAZ denied the key: the number is spent under it. An NFC-e concluded offline (a resend's
// denial) is released as not authorised there too.
TEstadoDocumento DenegarDocumento(int codigo, const TDesfechoSefaz& d);
// SEFAZ refused the document: it holds nothing under the key; the row keeps number and key to be
// corrected and sent again, or given up (its number then voided).
TEstadoDocumento RejeitarDocumento(int codigo, int status, const QString& motivo);

// The fate of the signed key is unknown (SEFAZ may hold it): it stays pending with its file and
// the row takes the next number, in one transaction. Refused when an earlier attempt is pending
// already or nothing is signed.
TEstadoDocumento PendenteComProximoNumero(int codigo);
// SEFAZ holds `chave`, another key of the row's number (a 539 named it and a query confirmed it):
// it waits as the pending attempt and the row, its own key refused, takes the next number.
TEstadoDocumento OutraChaveNaSefaz(int codigo, const QString& chave);
// SEFAZ holds `chave`, another key of the row's number (a query answered 613 naming it), and its
// signed file `arquivo` is ours: the row takes that key and file, its number kept. Refused when
// the key is not of the row's number, or the row's own key was authorised or denied, or the row
// was cancelled or voided.
TEstadoDocumento AdotarChaveDaSefaz(int codigo, const QString& chave, const QString& arquivo);
// How SEFAZ settled a pending attempt.
enum class TResolucaoPendente
{
    CanceladaPorSubstituicao, // it was authorised, then cancelled by substitution (110112)
    Inutilizada,              // SEFAZ did not have it (217) and its number was voided
};
// The pending attempt was settled: its number keeps a row recording how (the cancelled key, or the
// voiding) and the sale's pending columns are cleared, in one transaction; a cancellation's
// processed event `xml` is kept with the key's record there.
TEstadoDocumento PendenteResolvida(int codigo, TResolucaoPendente como, const QString& protocolo = {},
                                   const QByteArray& xml = {});

// The sale concluded: its final fiscal columns and, in the same transaction, `junto` (cash
// movements...). Returns false when it was concluded already (then nothing runs). Refused when
// the conclusion's key is not the signed one, or the row was cancelled or voided.
struct TConclusaoDocumento
{
    bool Fiscal = false;
    bool Offline = false;
    TDesfechoSefaz Sefaz; // for a fiscal sale
};
bool ConcluirDocumento(int codigo, const TConclusaoDocumento& c, const std::function<void(TCrvConexao&)>& junto = {});

// The document cancelled (an event registered, 135/155, or a query that shows it cancelled, 101/151;
// Status 0 for a sale without a fiscal document): the row's cancellation columns and, in the same
// transaction, `estornar` (stock, cash, receivables back). Returns false, running nothing, when the
// row was cancelled already (another terminal): a reversal happens once. Refused while the sale is
// open or its number voided, and for an event on a document that is not authorised.
struct TCancelamentoDocumento
{
    int Status = 0; // SEFAZ's status of the cancellation; 0 none
    QString Protocolo;
    QString Motivo;  // SEFAZ's reason (bounded here)
    QString Usuario;
    QDateTime Momento;
    int PlanoContas = 0;
    QByteArray Xml; // the processed event: kept with the key's record
};
bool RegistrarCancelamento(int codigo, const TCancelamentoDocumento& c, const std::function<void(TCrvConexao&)>& estornar);

// A sale given up before its document was issued. In one transaction: `apagar` removes the sale
// (stock, lines, receivables...), its row goes, and its number's fate is recorded: back to the
// sequence while it is still the last number taken, else listed for voiding ('G'), or voided
// ('I') when `inutilizadoNaSefaz` (SEFAZ voided it before). Refused when SEFAZ may hold the
// document, it was issued offline, or it is concluded.
enum class TDestinoNumero { Nenhum, Devolvido, Listado, Inutilizado };
TDestinoNumero DescartarDocumento(int codigo, bool inutilizadoNaSefaz, const std::function<void(TCrvConexao&)>& apagar);

// Refuses voiding numbers `inicial`..`final` when one of them belongs to a document SEFAZ may hold,
// one issued offline, or an open sale; read before asking SEFAZ.
void VerificarInutilizacao(int empresa, const QString& modelo, const QString& serie, int inicial, int final);
// Refuses voiding numbers `inicial`..`final` of model `modelo` and series `serie` when one of them is
// the number of a first attempt still pending at SEFAZ (its key recorded on a later row).
void RecusarPendenteNaFaixa(int empresa, const QString& modelo, const QString& serie, int inicial, int final);
// SEFAZ voided numbers `inicial`..`final`: each gets its 'I' row (a 'G' row or a given-up row of
// the number turns 'I', a number without a row gets one), all in one transaction, checked again.
void RegistrarInutilizacao(int empresa, const QString& modelo, const QString& serie, int inicial, int final);
// A number no document will take that SEFAZ could not be asked to void: listed ('G').
void ListarNumeroParaInutilizar(int empresa, const QString& modelo, const QString& serie, int numero);

// ---- the record of keys (NFE_CHAVES)
//
// Every key signed is a row of its own, written by the transitions above in their transaction:
// ASSINADA (signed, not answered yet: sent or about to be, or issued offline), ENVIADA (a receipt
// without its outcome), AUTORIZADA, DENEGADA, REJEITADA (SEFAZ holds nothing under it),
// CANCELADA, INUTILIZADA, DESCONHECIDA (pending: SEFAZ may hold it and its fate is unknown). A
// pending key outlives its sale; it keeps its record until a settlement fixes its fate. A
// cancellation asked is recorded (PEDIDO) before its request leaves, and settled the same way
// when the answer is lost.

extern const QString kChaveAssinada, kChaveEnviada, kChaveAutorizada, kChaveDenegada, kChaveRejeitada, kChaveCancelada,
    kChaveInutilizada, kChaveDesconhecida;
extern const QString kPedidoCancelar;

struct TChaveRegistrada
{
    bool Existe = false;
    QString Chave;
    int Empresa = 0;
    QString Modelo;
    int Serie = 0, Numero = 0;
    int Venda = 0; // the sale or note it was signed for (its row may be gone)
    QString Estado, Protocolo, Arquivo, Motivo;
    QString Pedido, Justificativa, Terminal; // a cancellation asked and not yet confirmed
    int Usuario = 0, Caixa = 0;
    QDateTime Momento; // of the cancellation asked
    bool Pendente() const { return Estado == kChaveDesconhecida; }
};
TChaveRegistrada LerChaveRegistrada(const QString& chave);
// Keys of the company and model (65, 55) a settlement has to ask about, oldest first: the pending
// ones, those with a cancellation asked and not confirmed, and a note's key whose send may have
// gone out without its answer being recorded.
QList<TChaveRegistrada> ChavesAResolver(int empresa, const QString& modelo);
// The SQL condition on NFE_CHAVES (aliased K) of a key the settlement asks about: pending, a
// cancellation asked and not confirmed, or a note's key sent without a recorded answer.
QString CondicaoChaveAResolver();
// The company's (:E) and model's (:M) keys of NFE_CHAVES as K, put so that a question about states
// and requests reads only their index entries, never the whole history.
QString ChavesDaEmpresaEModelo();

// The key was asked about and SEFAZ gave no answer that fixes its fate: it stays as it was, tried now
// (with the voiding asked for its number, if any).
void ChaveTentada(const QString& chave, const QString& motivo = {});
// A pending key's fate, as SEFAZ answered it. Cancelled: the number keeps a row of the cancelled
// key when none holds it (cancelled by substitution of `substituta`, when given); voided: its
// number's voided row; denied: the number is spent under it. The sale that kept it pending
// forgets it, in the same transaction; a voiding asked for its number and still unanswered is
// closed when the key was not voided. A cancellation's processed event `xml` is kept with the
// key's record in that transaction. Refused for a key that is not pending.
enum class TFimChave { Cancelada, Inutilizada, Denegada };
void ChaveResolvida(const QString& chave, TFimChave fim, const QString& protocolo = {}, const QString& motivo = {},
                    const QString& substituta = {}, const QByteArray& xml = {});

// A cancellation of the row's document asked, recorded before its event leaves, with what its
// reversal needs. Refused unless SEFAZ authorised it and it is not cancelled.
struct TPedidoCancelamento
{
    QString Justificativa, Terminal;
    int Usuario = 0, Caixa = 0;
    QDateTime Momento;
};
void PedirCancelamento(int codigo, const TPedidoCancelamento& p);
// SEFAZ refused the cancellation event (neither registered nor lost): the request is dropped.
void CancelamentoRecusado(const QString& chave, int cStat, const QString& motivo);

// ---- voidings asked (NFE_INUTILIZACOES)
//
// A voiding of numbers is recorded as asked (PEDIDA) before its request leaves, and settled when
// SEFAZ answers it: voided (102, or 563/256: the range was voided already, by an earlier try whose
// answer was lost) with the numbers' voided rows in the same transaction, or refused. A lost
// answer leaves it asked; the road of the keys (ChavesPendentes.h) asks again.

extern const QString kInutilizacaoPedida, kInutilizacaoRegistrada, kInutilizacaoRecusada;

struct TInutilizacaoPedida
{
    int Id = 0;
    int Empresa = 0;
    QString Modelo, Serie; // as the road records its numbers ("65"/"55", the company's series)
    int Ano = 0, Inicial = 0, Final = 0;
    QString Justificativa, Usuario, Terminal;
    QString Chave; // the pending key SEFAZ does not hold (217) whose number this voids, if any
};
// Records the request before it leaves (checked as VerificarInutilizacao checks the range, by the
// caller); the same range still asked is the same request. Returns its id.
int PedirInutilizacao(const TInutilizacaoPedida& p);
// The company's voidings of the model still asked, oldest first.
QList<TInutilizacaoPedida> InutilizacoesPedidas(int empresa, const QString& modelo);
// Asked again without an answer that settles it: tried now.
void InutilizacaoTentada(int id, const QString& motivo = {});
// SEFAZ refused it (it voided nothing): the request is closed with its answer.
void InutilizacaoRecusada(int id, int cStat, const QString& motivo);
// SEFAZ voided the range (102, 563, 256): `registrar` writes the numbers' voided rows (the road's
// own recording) in the same transaction that closes the request. With `inicial` (a 256 naming only
// part of the range) the request is narrowed to [inicial, final] before it is closed, and each
// number left out is asked anew, for the next exchange.
// `xml`, the processed voiding, is kept with the request's row.
void InutilizacaoRegistrada(int id, int cStat, const QString& protocolo, const std::function<void()>& registrar,
                            int inicial = 0, int final = 0, const QByteArray& xml = {});
// Whether an answer about a voiding says the range is voided at SEFAZ: 102 now, 563 or 256 before.
bool InutilizacaoNaSefaz(int cStat);

// ---- reading a road's own list of rows

class TCrvQuery;
// The columns a TEstadoDocumento is read from, for a query that selects several rows.
QString ColunasEstadoDocumento();
// The row `q` stands on (selected with ColunasEstadoDocumento), read as TravarDocumento reads it.
TEstadoDocumento EstadoDaLinha(TCrvQuery& q);
