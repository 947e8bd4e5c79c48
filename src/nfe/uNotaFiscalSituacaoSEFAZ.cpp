/*
 * Builds a tool window around one read-only text area that starts out empty; MemoDados is public
 * so that the code opening the window can put the text in.
 */
#include "uNotaFiscalSituacaoSEFAZ.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ControlesTela.h"

TFrmNotaFiscalSituacaoSEFAZ::TFrmNotaFiscalSituacaoSEFAZ(QWidget* parent) : QDialog(parent, Qt::Tool)
{
    setObjectName(QStringLiteral("FrmNotaFiscalSituacaoSEFAZ"));
    setWindowTitle(QStringLiteral("Situação da Nota Fiscal na SEFAZ"));
    // Closing destroys the dialog, so it must be created with new, and no pointer to it may be
    // used afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(890, 440);
    auto* l = new QVBoxLayout(this);
    MemoDados = new QPlainTextEdit(this);
    MemoDados->setObjectName(QStringLiteral("MemoDados"));
    MemoDados->setReadOnly(true);
    MemoDados->setLineWrapMode(QPlainTextEdit::NoWrap);
    MemoDados->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemoDados->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    l->addWidget(MemoDados, 1);
    BtnSair = BotaoNomeado(this, "BtnSair", QStringLiteral("Sair"));
    l->addWidget(BtnSair, 0, Qt::AlignRight);
    connect(BtnSair, &QPushButton::clicked, this, &QDialog::close);
}
