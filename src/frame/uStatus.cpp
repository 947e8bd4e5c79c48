#include "uStatus.h"

#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

#include "App.Mensagens.h"
#include "uFrameBarraTop.h"

QPointer<TFrmStatus> FrmStatus;

TFrmStatus::TFrmStatus(QWidget* parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("FrmStatus"));
    setFixedSize(800, 105);
    setStyleSheet(QStringLiteral("TFrmStatus { background: white; }"));
    setAttribute(Qt::WA_StyledBackground);
    // It only tells what the screen under it is doing, and is never activated (a window of the
    // tool-tip kind): the focus stays with that screen, which would otherwise be repainted whole
    // on losing activation, and again on getting it back, for each message shown.
    setAttribute(Qt::WA_ShowWithoutActivating);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    FrmFrameBarraTop1 = new TFrmFrameBarraTop(this);
    l->addWidget(FrmFrameBarraTop1);
    lblStatus = new QLabel(QStringLiteral("..."), this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setAlignment(Qt::AlignCenter);
    lblStatus->setWordWrap(true);
    l->addWidget(lblStatus, 1);
    pgbStatus = new QProgressBar(this);
    pgbStatus->setObjectName(QStringLiteral("pgbStatus"));
    pgbStatus->setTextVisible(false);
    pgbStatus->setFixedHeight(14);
    l->addWidget(pgbStatus);
}

void TFrmStatus::SetStatusBar(int aMin, int Max, int aPosicao)
{
    pgbStatus->setRange(aMin, Max);
    pgbStatus->setValue(aPosicao);
    ProcessarMensagensPendentes();
}

void TFrmStatus::showEvent(QShowEvent* e)
{
    if (QScreen* tela = QGuiApplication::primaryScreen())
        move(tela->availableGeometry().center() - rect().center());
    QWidget::showEvent(e);
}
