#pragma once

// Address labels for the boxes of an issued NF-e: the note is found with the search dialog, its
// addressee, number and volumes checked in a grid, and the label previewed (and printed or saved
// as PDF from the preview), one label page per copy.

#include <memory>

#include "uBaseHeranca.h"

class QLineEdit;
class QPushButton;
class QTableView;
class TCrvQuery;
class TIDBEditDialog;
class TRLReport;

// The label's layout: the addressee with the note number and the volumes, then the sender.
class TFrmImpressaoEtiquetaCaixa
{
public:
    TFrmImpressaoEtiquetaCaixa();
    ~TFrmImpressaoEtiquetaCaixa();

    std::unique_ptr<TRLReport> RLReport;

    // Lays the label out from the first row of `clientes` (VIEW_ROMANEIO) and the company row
    // `empresa` (VIEW_EMPRESA), `copias` pages (at least 1).
    void Preparar(const TCrvQuery& clientes, const TCrvQuery& empresa, int copias);
};

class TFrmEtiquetaCaixa : public TFrmBaseHeranca
{
    Q_OBJECT
public:
    explicit TFrmEtiquetaCaixa(QWidget* parent = nullptr);
    ~TFrmEtiquetaCaixa() override;

    QTableView* GridNotas;
    QLineEdit* edtCopias;
    QPushButton* btnImprimir;
    QPushButton* btnProcurar;
    QPushButton* btnSair;
    TIDBEditDialog* edtPesquisa;
    TCrvQuery* QryNotasFiscais;
    TCrvQuery* QryClientes;

    // The grid for one NF-e of the current company: its number and series (empty: none).
    void AbrirNotas(qint64 numero, const QString& serie = QString());
    void Procurar();
    void Imprimir();
    // "Cópias:" as a number of labels: empty or 0 give 1.
    int Copias() const;

protected:
    void FormShow() override;
    bool FormKeyDown(QKeyEvent* evento, QWidget* alvo) override;
};
