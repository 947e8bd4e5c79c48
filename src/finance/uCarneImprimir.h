#pragma once

// "Impressão de Carnês": the instalments of one invoice number, found through the search dialog
// (F8), and their booklet (F9).

#include <functional>

#include "uBaseHeranca.h"

class QPushButton;
class QTableView;
class TCrvQuery;

class TFrmCarneImprimir : public TFrmBaseHeranca
{
    Q_OBJECT
public:
    explicit TFrmCarneImprimir(QWidget* parent = nullptr);
    ~TFrmCarneImprimir() override;

    TCrvQuery* QryBoletos;
    QTableView* GridBoletos;
    QPushButton* btnProcurar;
    QPushButton* btnGerar;
    QPushButton* btnEmail;
    QPushButton* btnFechar;
    // Picks an instalment in the search dialog and gives its invoice number (0: none).
    std::function<int()> EscolherNotaFiscal;

    void Procurar();
    void AbrirNotaFiscal(int notaFiscal);
    void GerarCarnes();

protected:
    bool FormKeyDown(QKeyEvent* evento, QWidget* alvo) override;
};
