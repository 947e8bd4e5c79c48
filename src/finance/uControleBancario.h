#pragma once

// "Controle Bancario": the statement of one bank account from a date, with the running balance,
// and the account's overall balance.

#include "uBaseHeranca.h"

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QTableView;
class TCrvQuery;

class TFrmControleBancario : public TFrmBaseHeranca
{
    Q_OBJECT
public:
    explicit TFrmControleBancario(QWidget* parent = nullptr);
    ~TFrmControleBancario() override;

    TCrvQuery* QryFilial;
    TCrvQuery* QryBanco;
    TCrvQuery* QrySaldo;
    TCrvQuery* SP_SALDO_CONTA;
    QComboBox* cbEmpresa;
    QComboBox* cbConta;
    QDateEdit* DateEdit;
    QTableView* GridExtrato;
    QLineEdit* edtSaldo;
    QPushButton* btnAtualizar;
    QPushButton* btnSair;

    void AtualizarExtrato();

protected:
    void FormCreate() override;
    void FormShow() override;
    bool FormKeyDown(QKeyEvent* evento, QWidget* alvo) override;
};
