#pragma once

#include "uIncluirTitulo.h"

// "Lançar Contas a Receber": a receivable added by hand for the chosen client.
class TFrmIncluirCtaReceber : public TFrmIncluirTitulo
{
    Q_OBJECT
public:
    explicit TFrmIncluirCtaReceber(QWidget* parent = nullptr) : TFrmIncluirTitulo(TTipoTitulo::Receber, parent) {}
};
