#pragma once

#include "uBaseCrud.h"

class QLineEdit;
class QPushButton;
class TComboValor;

// Banks: the code is the bank's own number, typed by the user.
class TFrmBancos : public TFrmBaseCrud
{
    Q_OBJECT
public:
    explicit TFrmBancos(QWidget* parent = nullptr);

    QLineEdit* edtCodigo;
    QPushButton* btnAjuda;
    QLineEdit* edtNome;
    QCheckBox* chkAtivo;

    void btnAjudaClick();
};
