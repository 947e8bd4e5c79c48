#pragma once

#include <optional>

#include <QList>
#include <QMap>

#include "Currency.h"
#include "TributosItem.h"
#include "pcnConversao.h"

class TCrvConexao;

// What a note must state before it is signed, read from its rows: CFOPs that agree with its
// operation, and a return bounded by the document it references. Each refusal raises
// ECrvException with the reason, for the person.

// The note's CFOP and each item's state the note's direction ("ENTRADA" 1/2/3, "SAIDA" 5/6/7).
void ConferirDirecaoCFOP(int codigo);

// A return ("DEVOLUÇÃO") references a document of the note's company: a customer's return
// ("ENTRADA") an authorised, uncancelled sale (NF-e or NFC-e); a return to a supplier ("SAIDA") a
// purchase the shop entered. Its items are products of that document, and what every live return
// of it gives back, this one included, never passes what the document carried. Nothing for a note
// of another purpose.
void ConferirDevolucao(int codigo);
// The same inside the unit that signs the note, on its connection: the referenced document's row
// is locked first, so two terminals signing returns of one document take turns and the second
// counts what the first signed.
void ConferirDevolucao(TCrvConexao& conexao, int codigo);

// A customer's return is worth what the sale charged: each line takes the referenced sale's unit
// value, rates and unit cost (the goods come back at what they cost when sold), and its share (by
// quantity) of the sale line's discount, charges, total and taxes; the note's totals follow. Written while the note can still change, before it is numbered
// (the signing unit refuses a line whose values differ); nothing for any other note.
void ValorarDevolucao(int codigo);

// A return's line: every figure it states and the ICMS situation it repeats. The situation is the
// referenced line's as its document stated it (origin, CST or CSOSN), whatever the product's
// register says today; what the referenced line does not tell is left unset (the product's then).
struct TDevolucaoDaLinha
{
    TTributosItem Figuras;
    std::optional<TpcnOrigemMercadoria> Origem;
    std::optional<TpcnCSTIcms> CST;
    std::optional<TpcnCSOSNIcms> CSOSN;
};

// A return's lines (by ITEM) with every figure they state: each a share, by quantity, of what the
// referenced line stated (a sale's as its signed document states them, the ST and FCP included; a
// purchase's as its rows record them), the return that completes a line taking what earlier live
// returns left. Empty when the note is no return or its reference is not found.
QMap<int, TDevolucaoDaLinha> TributosDaDevolucao(int codigo);

// What the purchase a return to the supplier references paid for each of its products (by product
// code): the unit value its line states. Empty when the note is no return to a supplier or its
// reference is not a purchase entered (the key not typed yet, a wrong digit).
QMap<int, Currency> PrecosDaCompraReferenciada(int codigo);

// The customer's returns that stand on a sale (signed, sent, authorised or in contingency, not
// cancelled nor denied): their numbers, empty when none. The sale is not cancelled under them.
QList<int> DevolucoesDaVenda(int venda);
// The same inside a unit, on its connection (the sale's row locked by the caller).
QList<int> DevolucoesDaVenda(TCrvConexao& conexao, int venda);

// What a return takes off the money of the document it references, in the unit that concludes it
// (on that unit's connection), once: a customer's return abates the sale's open instalments (not a
// cheque's or a card's), a return to the supplier the purchase's open payables, the last due first,
// each by what it still owes (one owed whole is settled, with no money); what no open title takes
// (the document was paid) is a credit: an open title of negative value of the customer, or with the
// supplier. Each abatement and credit is recorded (FIN_DEVOLUCOES). Nothing for any other note.
void LancarDevolucaoNoFinanceiro(TCrvConexao& conexao, int codigo);
// The return cancelled: each title gets back what it took, reopened; its credit goes, or is owed
// back where it was used already. Nothing when it took nothing.
void EstornarDevolucaoNoFinanceiro(TCrvConexao& conexao, int codigo);
