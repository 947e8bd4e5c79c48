/*
 * Declares the two register forms for product groups and sub-groups; their public control pointers
 * are filled by one shared template, so both must keep the same names.
 */
#pragma once

#include "uBaseCrud.h"

class QLineEdit;
class TComboValor;

// Product groups.
class TFrmCadGrupos : public TFrmBaseCrud
{
    Q_OBJECT
public:
    explicit TFrmCadGrupos(QWidget* parent = nullptr);
    QLineEdit* edtCodigo;
    QLineEdit* edtDescricao;
    TComboValor* cbAtivo;
};

// Product sub-groups (same shape as the groups).
class TFrmCadSubGrupo : public TFrmBaseCrud
{
    Q_OBJECT
public:
    explicit TFrmCadSubGrupo(QWidget* parent = nullptr);
    QLineEdit* edtCodigo;
    QLineEdit* edtDescricao;
    TComboValor* cbAtivo;
};
