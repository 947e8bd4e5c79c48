#pragma once

// Paying, reversing or showing one payable.

#include "uTituloBaixas.h"

class TFrmCtaPagarBaixas : public TFrmTituloBaixas
{
    Q_OBJECT
public:
    explicit TFrmCtaPagarBaixas(QWidget* parent = nullptr);

    void Baixar() override;
    void Estornar() override;
    // A click on the destination choice.
    void SelecionarDestino();
};
