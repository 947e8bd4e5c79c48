#pragma once

#include <QDialog>

#include "Currency.h"

class QLabel;
class QLineEdit;
class QTableView;
class TCrvQuery;
class TIDBEditDialog;
class TKeyPreview;

// The cheques a sale is paid with, each a FIN_CTARECEBER row 'CHEQUE'. The
// total counts every cheque of the sale.
class TFrmReceberChequePDV : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmReceberChequePDV(QWidget* parent = nullptr);
    ~TFrmReceberChequePDV() override;

    int FIDVenda = 0;
    Currency FValorReceber;
    Currency FValorCheques;

    TIDBEditDialog* EditCliente;
    QLineEdit* EditNomeCliente;
    // The cheque being typed; Insert (or "Adicionar") stores it.
    QLineEdit* EditBanco;
    QLineEdit* EditAgencia;
    QLineEdit* EditConta;
    QLineEdit* EditNumero;
    QLineEdit* EditEmitente;
    QLineEdit* EditVencimento;
    QLineEdit* EditValor;
    QTableView* JvDBGrid1;
    QLabel* lblTotais;
    TCrvQuery* QryCtaReceberCheque;
    TCrvQuery* QryVenda; // the sale's row, which the client lookup writes to

    void AdicionarCheque();
    void ExcluirCheque();
    void Gravar();
    void Somar();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void Reabrir();
    int ClienteVenda(); // stored first when just chosen
    TKeyPreview* m_teclas;
};
