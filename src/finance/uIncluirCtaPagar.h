#pragma once

#include "uIncluirTitulo.h"

// "Lançar Contas a Pagar": a payable added or edited by hand.
class TFrmIncluirCtaPagar : public TFrmIncluirTitulo
{
    Q_OBJECT
public:
    explicit TFrmIncluirCtaPagar(QWidget* parent = nullptr) : TFrmIncluirTitulo(TTipoTitulo::Pagar, parent) {}
};
