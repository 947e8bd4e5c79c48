#pragma once

// "Extrato de Contas a Receber" and "Contas a Receber": the receivables of a period as printed
// reports. Each builds its report from the filters when created; Previsualizar shows it.

#include <memory>

#include "Currency.h"
#include "uRelCtaReceber.h"

class TCrvQuery;
class TRLReport;

class TFrmRelReceb_Extrato
{
public:
    explicit TFrmRelReceb_Extrato(const TFiltroReceber& filtro);
    ~TFrmRelReceb_Extrato();
    std::unique_ptr<TCrvQuery> Qry;
    std::unique_ptr<TRLReport> RLReport1;
    Currency AReceber, ValorPago, Saldo;
    void Previsualizar();
};

// Shared by the two receivables reports: the header band with the title, issue time and page.
class TRLBand;
TRLBand* CabecalhoRelatorioReceber(TRLReport& r, const QString& titulo, int largura);
