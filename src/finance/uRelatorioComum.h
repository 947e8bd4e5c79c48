#pragma once

// Pieces of the finance reports: labels, a column header and one detail line per row of a query
// (money "#,##0.00", dates "dd/mm/yyyy"), and column sums.

#include <QList>
#include <QString>
#include <functional>

#include "Currency.h"
#include "RLReport.h"

class TCrvQuery;

TRLLabel* RotuloRelatorio(TRLCustomSite* pai, int x, int y, int largura, const QString& texto, bool negrito = false,
                          double tamanho = 8, TRLAlignment alinhamento = taLeftJustify);

struct TColunaRelatorio
{
    const char* Titulo;
    const char* Campo; // empty: filled by the caller
    int X, Largura;
    bool Valor;
};

// Column header and detail lines; `montar` sees the line's cells once, `preencher` each record.
void LinhasRelatorio(TRLReport& r, TCrvQuery& q, const QList<TColunaRelatorio>& colunas, int largura,
                     const std::function<void(TRLBand&, const QList<TRLLabel*>&)>& montar,
                     const std::function<void(const QList<TRLLabel*>&)>& preencher);

Currency SomaColuna(TCrvQuery& q, const char* campo);
