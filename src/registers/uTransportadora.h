#pragma once

#include "uFornecedor.h"

// Carriers: as the suppliers, on CAD_TRANSPORTADORA.
class TFrmTransportadora : public TFrmPessoaPaginaUnica
{
    Q_OBJECT
public:
    explicit TFrmTransportadora(QWidget* parent = nullptr);
};
