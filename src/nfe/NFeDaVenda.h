#pragma once

// The NF-e of a note prepared on the NF-e entry form, built from its stored rows.
//
// `PreencherNFeDaVenda` fills a fresh document model from the note's open queries (`qryVenda`:
// its VENDAS row; `qryVendaItem`: its VENDAS_ITENS rows in ITEM order), the current company's
// parameters, the client, the carrier, the products and their last purchases, and the note's
// instalments. Database errors propagate. The data module's `GerarNFe` calls it on a document
// of its fiscal component; it is separate so it runs without the entry form.
//
// Beyond the stored values: the numeric code (cNF) is a cryptographic draw, reused from the
// note's own key when the note already holds one for the same issuer, model, series and number
// (a rebuild gives the same key); the interstate test compares trimmed, upper-cased states.

#include <QString>
#include <functional>

#include "NFeCalculos.h"

class TCrvQuery;
class TNFe;
struct TEmit;
struct TParametrosEmpresa;

struct TContextoNFeVenda {
    bool Contingencia = false;              // typed as contingency (dhCont now, fixed reason)
    // Receives the technician's CSRT id and code when the company has them.
    std::function<void(int idCSRT, const QString& CSRT)> DefinirCSRT;
};

void PreencherNFeDaVenda(TNFe& nfe, int numero, TCrvQuery& qryVenda, TCrvQuery& qryVendaItem,
                         const TContextoNFeVenda& contexto = {});

// The responsible technician's group from the company's parameters (NF-e and NFC-e alike); the
// CSRT id and code go to `definirCSRT` when the company has them.
void PreencherResponsavelTecnico(TNFe& nfe, const std::function<void(int idCSRT, const QString& CSRT)>& definirCSRT);

// The issuer's names, registrations and address (no phone, no country) from the company's
// parameters, as NF-e and NFC-e alike carry them; the IE as digits or "ISENTO".
void PreencherNomeEEnderecoEmitente(TEmit& emitente, const TParametrosEmpresa& e);

// The series of the note's number: the one of `chaveGravada` when that key is of this issuer, model
// and number (a note signed once keeps its series when the company's changes); otherwise the
// company's.
int SerieDoNumeroNFe(const QString& chaveGravada, const QString& cnpjEmitente, int modelo, int numero, int serieDaEmpresa);

// The numeric code of the note: the one of `chaveGravada` when that key is of this issuer
// (CNPJ digits), model, series and number; otherwise a fresh cryptographic draw.
int CodigoNumericoNFe(const QString& chaveGravada, const QString& cnpjEmitente, int modelo, int serie, int numero);

// Every item of note `codigo` has what its substitution needs (margin, rate, the destination's
// internal rate): called before the note takes its number; raises ECrvException naming the product
// and what it lacks. A return is not checked (it repeats what it references).
void ConferirSubstituicaoNFe(int codigo);
