#pragma once

// What the shop's own registers give the one tax calculation (TributosItem.h): the operation of
// the current company and a product's tax settings; and the counter's line figures, which are
// the NFC-e's own for that line while the sale is open.

#include "Currency.h"
#include "TributosItem.h"

class TCrvQuery;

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
