#pragma once

// The printed sales order (PEDIDO DE VENDAS): header with the company and the customer, one line
// per item, totals and the payment form.

#include <memory>

#include "Currency.h"

class TCrvQuery;
class TRLReport;

class TFrmRelatorioPedido
{
public:
    TFrmRelatorioPedido();
    ~TFrmRelatorioPedido();

    std::unique_ptr<TCrvQuery> QryPeditoItnes;
    std::unique_ptr<TRLReport> RLReport;

    // Builds the report for the order row `pedido` (a row of VIEW_PEDIDOSVENDAS) and its items.
    void Preparar(const TCrvQuery& pedido);
    Currency ValorBruto, Desconto, Quantidade, Total;
};
