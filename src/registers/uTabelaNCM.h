#pragma once

#include "uBaseCrud.h"

class QLineEdit;
class QPlainTextEdit;
class TComboValor;
class TIDBEditDialog;

// NCM codes; "F7 | Atualizar NCM" adds the codes of the imported IBPT table that are missing.
class TFrmTabelaNCM : public TFrmBaseCrud
{
    Q_OBJECT
public:
    explicit TFrmTabelaNCM(QWidget* parent = nullptr);

    QLineEdit* edtCodigo;
    QPlainTextEdit* memDescricao;
    TIDBEditDialog* edtCest;
    TComboValor* cbAtivo;
    TComboValor* cbIndEscala;

    void AtualizarNCM();
};
