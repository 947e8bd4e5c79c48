#pragma once

// The window that adds (or edits) one receivable or payable by hand.

#include <QDialog>

#include "FinTitulos.h"

class QButtonGroup;
class QKeyEvent;
class QLineEdit;
class QPushButton;
class TCrvQuery;
class TIDBEditDialog;

class TFrmIncluirTitulo : public QDialog
{
    Q_OBJECT
public:
    TFrmIncluirTitulo(TTipoTitulo tipo, QWidget* parent);

    TCrvQuery* QryTitulo; // QryCtaReceber / QryCtaPagar
    QLineEdit* edtVencimento;
    QLineEdit* edtDocumento;
    QLineEdit* edtValor;
    TIDBEditDialog* edtPessoa;
    TIDBEditDialog* edtVendedor = nullptr;
    TIDBEditDialog* edtPlanoContas;
    QButtonGroup* rgProtesto = nullptr;
    QPushButton* btnSalvar;
    QPushButton* btnCancelar;

    // Opens the query on `codigo` and inserts a new row with its defaults (`pessoa`: the client or
    // supplier), or puts the row in edit.
    void Incluir(int codigoAtual, int pessoa);
    void Editar(int codigo);

    void Salvar();
    void Cancelar();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void done(int r) override;

private:
    TTipoTitulo m_tipo;
    void Abrir(int codigo);
};
