#pragma once

// The NFC-e of a point-of-sale sale, built from its stored rows: the sale (`venda`: its VENDAS
// row), its lines (`itens`: VENDAS_ITENS in ITEM order), the company's parameters, the consumer of
// the sale, its card rows and its store-credit and cheque receivables. Database errors and an
// unknown tax situation code propagate (ECrvException with the code).
//
// Each line's product is read once by its code (the line's ID_PRODUTO) within the company.
// Beyond the stored values: the series is the company's NFC-e series (1 when blank), as the sale
// row holds it; the cash payment carries the amount handed over (cash + change) with the change in
// vTroco; the sale's surcharge is spread over the lines as vOutro (by product value, the remainder
// on the last line), so vNF is the sale's total.

#include <QString>
#include <functional>

#include "Currency.h"

class TCrvConexao;
class TCrvQuery;
class TNFe;
class TProdutosDasLinhas;
struct TClienteRecord;

struct TContextoNFCe
{
    bool Contingencia = false;          // issued offline (tpEmis 9, dhCont now, fixed reason)
    // Receives the technician's CSRT id and code when the company has them.
    std::function<void(int idCSRT, const QString& CSRT)> DefinirCSRT;
    // The registers of the lines' products as FaltaParaNFCe read them just before; none: read here.
    TProdutosDasLinhas* Registros = nullptr;
};

// The IBPT tax sums of the lines (each rounded to cents), for the receipt.
struct TTributosNFCe
{
    Currency Federal, Estadual;
};

// The IBPT sums of an issued document for its receipt: each line's federal and state figures
// from the sold line of sale `codigo` with that item number; none (the receipt then shows the
// document's total) when they do not add up to the document's own figure.
TTributosNFCe TributosDoDocumento(const TNFe& nfe, int codigo);

TTributosNFCe PreencherNFCeDaVenda(TNFe& nfe, int numero, TCrvQuery& venda, TCrvQuery& itens, const TClienteRecord& cliente,
                                   const TContextoNFCe& contexto = {});

// What the signed document states, onto its sale: each line's taxes as GravarTributacaoItensVenda
// keeps them with its PIS and COFINS rates, and the row's ICMS, PIS and COFINS as the document's
// totals (the counter's provisional figures are replaced).
void GravarTributosDaNFCe(TCrvConexao& c, int venda, const TNFe& nfe);

// What the sale's lines add by substitution (ICMS ST and its FCP) as its NFC-e states it, with
// `acrescimo` as the sale's surcharge spread over them as the document spreads it.
Currency SubstituicaoDaVendaNFCe(int codigo, Currency acrescimo);

// Why the sale's NFC-e cannot be issued for lack of a product's substitution settings (its margin
// or rate), as a message naming the product; empty when nothing lacks.
QString FaltaParaNFCe(int codigo);
// The same over `itens`, the sale's lines as the document is built from them (the sale screen's).
QString FaltaParaNFCe(TCrvQuery& itens);
// The same with the registers of the lines' products read into `registros` (the document that
// follows is built from them, not read again).
QString FaltaParaNFCe(TCrvQuery& itens, TProdutosDasLinhas& registros);
