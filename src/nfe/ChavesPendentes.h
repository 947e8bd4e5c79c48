#pragma once

// The road of every key whose fate SEFAZ has not fixed yet (the record of keys, DestinoDocumento.h):
// a pending key (state DESCONHECIDA) and a cancellation asked whose answer was lost. Each is
// queried by its key; what SEFAZ answers decides, through the owner's transitions:
//   authorised   -> its cancellation event, with the key and protocol only (substitution 110112 for
//                   an NFC-e its sale replaced by another authorised one, else 110111), then recorded;
//   cancelled    -> (101, 135, 151, 155) recorded as it is;
//   unknown, 217 -> its number voided and recorded;
//   denied       -> recorded, the number spent under it;
//   no answer    -> (silence, 108/109, a refusal of the query) left as it is and tried again later.
// It runs without anyone asking at each exchange with SEFAZ and when the sale screen and the
// maintenance screens open, and by hand from those screens.

#include <QString>
#include <QStringList>
#include <functional>

#include "DestinoDocumento.h"

class TCrvNFe;

// What a cancellation asked becomes once SEFAZ shows it registered: the road's reversal (stock,
// cash, receivables), once, through the owner. Each road (model 65, 55) puts its own.
using TCancelamentoConfirmado =
    std::function<bool(const TChaveRegistrada& chave, int cStat, const QString& protocolo, const QString& motivo)>;
void DefinirCancelamentoConfirmado(const QString& modelo, TCancelamentoConfirmado f);

struct TResolucaoChaves
{
    QStringList Resolvidas; // what happened to each key settled, in the program's words
    QStringList Pendentes;  // each key still waiting, and why
    bool Respondeu = false; // SEFAZ answered at least once
    QString Texto() const;  // both, for the person who asked
};

// Asks about every key of the company and model ("65", "55") still to settle, through `nfe`
// (configured for that model). `cnpj` is the company's, for the events and the voidings.
TResolucaoChaves ResolverChavesPendentes(TCrvNFe& nfe, int empresa, const QString& modelo, const QString& cnpj);

// Whether the company has keys of the model still to settle (read without asking SEFAZ).
bool TemChavesAResolver(int empresa, const QString& modelo);
// Whether one of them (or a voiding asked) was last tried before SEFAZ's last answer about a key
// or a voiding of the model: the exchange that just ended is the next one it waited for.
bool ChavesEsperamResposta(int empresa, const QString& modelo);
// How many keys and voidings of the model still wait (the maintenance screens' button).
int QuantasAResolver(int empresa, const QString& modelo);
// "Pendentes SEFAZ (n)", the caption of that button.
QString TextoBotaoPendentes(const QString& modelo);

// The same road with the person: the status window while SEFAZ is asked; by hand (`manual`) what
// happened to each and which still wait, otherwise (screens opening, after an exchange) it runs
// only when something waits and SEFAZ can be reached (`sondar`: probing the internet first) and
// says only what was settled. Returns how many still wait.
int ResolverPendentesComAviso(TCrvNFe& nfe, const QString& modelo, bool manual, bool sondar = true);
// After an exchange in which SEFAZ answered: what was last tried before that answer is asked
// again, quietly when nothing is settled (failures wait for the next exchange).
void ResolverDepoisDaRespostaSefaz(TCrvNFe& nfe, const QString& modelo);

// ---- voidings asked (DestinoDocumento.h): every road sends them through here

struct TRespostaInutilizacao
{
    bool Respondeu = false; // SEFAZ's answer about this very request was read
    int cStat = 0;
    QString Protocolo, Motivo;
};
// Sends the voiding request of `p` through `nfe`; never throws for SEFAZ's or the transport's
// failures (Respondeu false).
TRespostaInutilizacao EnviarInutilizacao(TCrvNFe& nfe, const QString& cnpj, const TInutilizacaoPedida& p);
// SEFAZ voided it (InutilizacaoNaSefaz): the numbers' voided rows of its road and the request
// closed, in one transaction.
void RegistrarInutilizacaoPedida(const TInutilizacaoPedida& p, int cStat, const QString& protocolo);
// A voiding asked by a person: recorded before its request leaves (PedirInutilizacao), sent, and
// settled by SEFAZ's answer (the numbers' voided rows, or the request closed as refused); a lost
// answer leaves it asked. `p` comes back with its id.
TRespostaInutilizacao PedirEEnviarInutilizacao(TCrvNFe& nfe, const QString& cnpj, TInutilizacaoPedida& p);
// What the person reads when a voiding's answer was lost (`documento`: "NFC-e", "NF-e").
QString MensagemInutilizacaoSemResposta(const QString& documento, int inicial, int final);
// Every voiding of the model still asked is sent again: voided there, recorded; refused, closed;
// no answer, left asked. Added to `res` (ResolverChavesPendentes does this after the keys).
void ResolverInutilizacoesPedidas(TCrvNFe& nfe, int empresa, const QString& modelo, const QString& cnpj,
                                  TResolucaoChaves& res);
// Every NF-e correction letter of the company still asked is sent again (CartasCorrecao.h):
// registered, recorded on its note; refused, closed; no answer, left asked. Added to `res`
// (ResolverChavesPendentes does this for model 55 after the voidings).
void ResolverCartasPedidas(TCrvNFe& nfe, int empresa, const QString& cnpj, TResolucaoChaves& res);
