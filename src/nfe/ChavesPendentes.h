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
// Whether one of them was last tried before SEFAZ's last answer about a key of the model: the
// exchange that just ended is the next one it waited for.
bool ChavesEsperamResposta(int empresa, const QString& modelo);
