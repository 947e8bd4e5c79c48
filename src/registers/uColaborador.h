#pragma once

#include "uFornecedor.h"

// Employees: the supplier screen plus classification, salary and commission.
class TFrmColaborador : public TFrmPessoaPaginaUnica
{
    Q_OBJECT
public:
    explicit TFrmColaborador(QWidget* parent = nullptr);
    TComboValor* cbClassificacao;
    QLineEdit* edtSalario;
    QLineEdit* edtComissao;
};
