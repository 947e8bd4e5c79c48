/*
 * Builds a yes/no question from nested layouts and brings mouse and keyboard down to one answer
 * path. A click on either button calls Responder, which stores bResposta and then ends the dialog;
 * Enter and Esc reach the same place because TratarTecla presses the matching button. Keys arrive
 * through a TKeyPreview on the form or through keyPressEvent, and both hand them to TratarTecla.
 * The caller fills lbl_Pergunta and lbl_Texto, which start empty, and reads bResposta once the
 * dialog has ended.
 */
#include "uMsgConfirmacao.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "CrvCores.h"
#include "KeyPreview.h"

TFrmMsgConfirmacao::TFrmMsgConfirmacao(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("FrmMsgConfirmacao"));
    setMinimumSize(500, 230);
    setStyleSheet(QStringLiteral("TFrmMsgConfirmacao { background: white; }"));
    const QString azul = CorDeTColor(clAzulBotao).name();

    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 12);
    pnlTopo = new QFrame(this);
    pnlTopo->setObjectName(QStringLiteral("pnlTopo"));
    pnlTopo->setStyleSheet(QStringLiteral("#pnlTopo { background-color: %1; }").arg(azul));
    auto* topo = new QHBoxLayout(pnlTopo);
    lblLogo = new QLabel(pnlTopo);
    lblLogo->setPixmap(QApplication::style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(24, 24));
    lblTopo = new QLabel(QStringLiteral("Caravo ERP - CONFIRMAÇÃO"), pnlTopo);
    lblTopo->setStyleSheet(QStringLiteral("color: white; font-weight: bold;"));
    topo->addWidget(lblLogo);
    topo->addWidget(lblTopo, 1);
    raiz->addWidget(pnlTopo);

    auto* corpo = new QHBoxLayout;
    corpo->setContentsMargins(20, 10, 20, 10);
    imgPergunta = new QLabel(this);
    imgPergunta->setPixmap(QApplication::style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(56, 56));
    corpo->addWidget(imgPergunta, 0, Qt::AlignTop);
    auto* textos = new QVBoxLayout;
    lbl_Pergunta = new QLabel(this);
    lbl_Pergunta->setObjectName(QStringLiteral("lbl_Pergunta"));
    lbl_Pergunta->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 13pt;"));
    lbl_Pergunta->setWordWrap(true);
    lbl_Texto = new QLabel(this);
    lbl_Texto->setObjectName(QStringLiteral("lbl_Texto"));
    lbl_Texto->setWordWrap(true);
    textos->addWidget(lbl_Pergunta);
    textos->addWidget(lbl_Texto, 1);
    corpo->addLayout(textos, 1);
    raiz->addLayout(corpo, 1);

    auto* botoes = new QHBoxLayout;
    botoes->setContentsMargins(20, 0, 20, 0);
    botoes->addStretch();
    // Makes one footer button. Buttons appear from left to right in the order of the calls, after
    // the stretch that pushes them to the right edge.
    auto botao = [this, botoes](const QString& nome, const QString& texto, const QString& cor) {
        auto* b = new QPushButton(texto, this);
        b->setObjectName(nome);
        b->setFlat(true);
        b->setAutoFillBackground(true);
        b->setMinimumSize(130, 38);
        // The buttons take no focus, so neither Tab nor a click moves it away from the form.
        b->setFocusPolicy(Qt::NoFocus);
        // a flat button paints a style-sheet background only without a border of its own
        b->setStyleSheet(QStringLiteral("background-color: %1; color: white; font-weight: bold; border: none;").arg(cor));
        botoes->addWidget(b);
        return b;
    };
    btnConfirmar = botao(QStringLiteral("btnConfirmar"), QStringLiteral("Confirmar"), azul);
    btnCancelar = botao(QStringLiteral("btnCancelar"), QStringLiteral("Cancelar"), QStringLiteral("#808080"));
    raiz->addLayout(botoes);
    connect(btnConfirmar, &QPushButton::clicked, this, [this] { Responder(true); });
    connect(btnCancelar, &QPushButton::clicked, this, [this] { Responder(false); });
    setFocusPolicy(Qt::StrongFocus);
    // The form sees the keys before any of its controls.
    new TKeyPreview(this, [this](QKeyEvent* e, QWidget*) { return TratarTecla(e); });
}

void TFrmMsgConfirmacao::Responder(bool resposta)
{
    // Set before accept() or reject(), so code that runs on the dialog's own signals already sees
    // the answer.
    bResposta = resposta;
    if (resposta)
        accept();
    else
        reject();
}

void TFrmMsgConfirmacao::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // The form itself takes the focus at each showing, as its buttons refuse it.
    setFocus();
}

void TFrmMsgConfirmacao::keyPressEvent(QKeyEvent* e)
{
    TratarTecla(e);
}

bool TFrmMsgConfirmacao::TratarTecla(QKeyEvent* e)
{
    // click() does what the mouse does: Esc sets bResposta to false through Responder, and a
    // disabled button would ignore its key too.
    if (e->key() == Qt::Key_Escape)
        btnCancelar->click();
    else if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
        btnConfirmar->click();
    // Accepted whatever the key, so QDialog's own key handling, which rejects on Esc, has no part
    // in closing the form.
    e->accept();
    return true;
}
