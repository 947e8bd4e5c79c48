#pragma once

// What the shop's own registers give the one tax calculation (TributosItem.h): the operation of
// the current company and a product's tax settings; the counter's line figures, which are the
// NFC-e's own for that line while the sale is open; and the approximate burden of goods sold
// (computed beside the counter's line writer, App.SQL.Vendas.cpp, with its rounding).

#include "Currency.h"
#include "TributosItem.h"

class TCrvQuery;
struct TIBPTRecord;

// The current company's side of an operation: regime, its state (the recipient's too until one is
// named) and the simples nacional credit rate.
TOperacaoTributos OperacaoDaEmpresa();

// The counter's operation: a consumer, not a contributor, in the shop's own state.
TOperacaoTributos OperacaoDoBalcao();

// The product's tax settings from its CAD_PRODUTOS row (origin, CST, CSOSN, ICMS rate, MVA, FCP,
// base reduction, IPI, PIS and COFINS rates) into `item`.
void LerTributosDoProduto(TItemTributos& item, const TCrvQuery& produto);

// A counter line's figures as its NFC-e states them: `quantidade` × `unitario` less `desconto`
// (a value), no IPI (the consumer's document states none), the sale's surcharge and discount
// shares given apart.
TTributosItem TributosDaLinhaDoBalcao(const TCrvQuery& produto, Currency quantidade, Currency unitario,
                                      Currency desconto);

// The approximate burden of goods sold (Lei 12.741/2012 art. 1º; Decreto 8.264/2014): the rates
// `ibpt` read for the goods' NCM, EX-TIPI and origin (CAD_IBPT) on `valorVendido`, the value sold
// with its discounts off, each tax to the cent. The counter's lines and the NF-e to a final
// consumer both take it from here.
struct TTributosAproximados
{
    Currency Federal, Estadual, Municipal;
};
TTributosAproximados TributosAproximados(const TIBPTRecord& ibpt, Currency valorVendido);
