#pragma once

#include "uBaseCrud.h"

class QLabel;
class QLineEdit;
class TComboValor;
class TGradeDetalhe;

// Payment forms with their instalment terms (one CAD_FORMAPAGTODIAS row per term).
class TFrmFormaPagto : public TFrmBaseCrud
{
    Q_OBJECT
public:
    explicit TFrmFormaPagto(QWidget* parent = nullptr);

    QLineEdit* edtNome;
    TComboValor* cbAtivo;
    TComboValor* cbTipoPagamento;
    TComboValor* cbArredondar;
    QLineEdit* edtAcrescimo;
    QLineEdit* edtDesconto;
    QLineEdit* edtParcelaMinima;
    QLineEdit* edtVencimentoDia;
    TCrvQuery* QryDias;
    TGradeDetalhe* GridDias;
    QLabel* lblPrazos; // how the grid grows, shown under it

    void btnSalvarClick() override;
    void btnCancelarClick() override;

protected:
    void FormCreate() override;
    // A form split into instalments that was saved without terms gets one (see the .cpp).
    void PrazoPadrao();
    bool eventFilter(QObject* obj, QEvent* ev) override;
};
