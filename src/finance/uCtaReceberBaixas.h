#pragma once

// Settling, reversing or showing one receivable.

#include "uTituloBaixas.h"

class TFrmCtaReceberBaixas : public TFrmTituloBaixas
{
    Q_OBJECT
public:
    explicit TFrmCtaReceberBaixas(QWidget* parent = nullptr);
    // The client text of the list screen (name, " | ", CPF or CNPJ), for the bank history.
    QString TextoCliente;

    void Baixar() override;
    void Estornar() override;

private:
    // A customer's credit settled: the amount typed (up to the credit) given back as money out.
    void DevolverCredito();
    // The bank destination names its account; false after saying so.
    bool ContaBancoInformada();
};
