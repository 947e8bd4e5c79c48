/*
 * Declares the receivables list report, which is built whole on construction and keeps its query
 * for the preview.
 */
#pragma once

#include <memory>

#include "Currency.h"
#include "uRelCtaReceber.h"

class TCrvQuery;
class TRLReport;

class TFrmRelReceb_Receber
{
public:
    explicit TFrmRelReceb_Receber(const TFiltroReceber& filtro);
    ~TFrmRelReceb_Receber();
    /* Declared before the report, so it is destroyed after the report whose detail callback points
       to it. */
    std::unique_ptr<TCrvQuery> Qry;
    std::unique_ptr<TRLReport> RLReport1;
    Currency Total;
    void Previsualizar();
};
