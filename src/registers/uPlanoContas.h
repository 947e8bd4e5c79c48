/*
 * Declares the accounts register: its constructor builds the bound controls, and its save override
 * sets a derived field before the base save.
 */
#pragma once

#include "uBaseCrud.h"

class QLineEdit;
class QTabWidget;
class TComboValor;

// Chart of accounts.
class TFrmPlanoContas : public TFrmBaseCrud
{
    Q_OBJECT
public:
    explicit TFrmPlanoContas(QWidget* parent = nullptr);

    QTabWidget* PageDetalhes;
    TComboValor* cbIdPai;
    QLineEdit* edtCodigoPlano;
    QLineEdit* edtNome;
    TComboValor* cbTipo;
    TComboValor* cbAtivo;
    TComboValor* cbIdDre;

    void btnSalvarClick() override;
};
