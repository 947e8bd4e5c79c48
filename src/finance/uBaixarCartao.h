#pragma once

// "Baixar de Cartão": settles an open card receivable into a bank account, or reverses a
// settled one.

#include <QDialog>

class QComboBox;
class QKeyEvent;
class QLineEdit;
class QPushButton;
class TCrvQuery;
class TIDBEditDialog;

class TFrmBaixarCartao : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmBaixarCartao(QWidget* parent = nullptr);

    TCrvQuery* QryCartaoBaixar;
    TCrvQuery* QryFilial;
    TCrvQuery* QryBanco;
    QWidget* pnlDados;
    QLineEdit* edtValor;
    QLineEdit* edtTarifa;
    QLineEdit* edtDataPagto;
    QLineEdit* edtValorPago;
    QComboBox* cbFilial;
    QComboBox* cbBanco;
    TIDBEditDialog* edtPlanoContas;
    QPushButton* btnBaixar;
    QPushButton* btnEstornar;
    QPushButton* btnSair;

    // Opens the row; `baixar` prepares a settlement (edit, receipt date today), else a reversal.
    void Abrir(int codigo, bool baixar);
    void CalcularValorRecebido();
    void Baixar();
    void Estornar();

protected:
    void done(int r) override;
};
