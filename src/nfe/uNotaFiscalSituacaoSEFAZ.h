#pragma once

// "Situação da Nota Fiscal na SEFAZ": what SEFAZ answered about a note, in a read-only memo.

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

class TFrmNotaFiscalSituacaoSEFAZ : public QDialog
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TFrmNotaFiscalSituacaoSEFAZ(QWidget* parent = nullptr);

    QPlainTextEdit* MemoDados;
    QPushButton* BtnSair;
};
