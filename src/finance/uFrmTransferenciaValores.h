#pragma once

// "Transferência de Valores": cash out of the open safe into a bank account or an open cash
// register.

#include <QDialog>

class QButtonGroup;
class QComboBox;
class QKeyEvent;
class QLineEdit;
class QPushButton;
class TCrvQuery;

class TFrmTransferenciaValores : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmTransferenciaValores(QWidget* parent = nullptr);

    int IDCofre = 0;
    int ID_Empresa = 1;
    TCrvQuery* QryBanco;
    TCrvQuery* QryCaixa;
    QLineEdit* edtData;
    QLineEdit* edtVencimento;
    QLineEdit* edtOrigem;
    QLineEdit* edtHistorico;
    QLineEdit* edtValor;
    QButtonGroup* rgCreditarEm; // 0 "Banco", 1 "Caixa"
    QComboBox* LbBancoCofre;
    QPushButton* btnSalvar;
    QPushButton* btnCancelar;

    // The safe's code and company (set by the safe screen before showing).
    void Preparar(int cofre, int empresa);
    void SelecionarDestino(int indice);
    void Salvar();

protected:
    void keyPressEvent(QKeyEvent* e) override;
};
