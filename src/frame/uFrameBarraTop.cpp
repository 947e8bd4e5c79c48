/*
 * Builds the title bar as two nested horizontal layouts: the outer one has no margins, so the
 * coloured panel fills the whole frame, and the inner one keeps the label 10 pixels from the
 * sides. The label starts empty; its text is left to the owner.
 */
#include "uFrameBarraTop.h"

#include <QHBoxLayout>
#include <QLabel>

TFrmFrameBarraTop::TFrmFrameBarraTop(QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("FrmFrameBarraTop"));
    setMinimumHeight(35);
    auto* externo = new QHBoxLayout(this);
    externo->setContentsMargins(0, 0, 0, 0);
    pnTitulo = new QFrame(this);
    pnTitulo->setObjectName(QStringLiteral("pnTitulo"));
    pnTitulo->setAutoFillBackground(true);
    pnTitulo->setStyleSheet(QStringLiteral("#pnTitulo { background-color: #1F3A5F; }"));
    externo->addWidget(pnTitulo);
    auto* interno = new QHBoxLayout(pnTitulo);
    interno->setContentsMargins(10, 4, 10, 4);
    LblBarraTitulo = new QLabel(pnTitulo);
    LblBarraTitulo->setObjectName(QStringLiteral("LblBarraTitulo"));
    LblBarraTitulo->setStyleSheet(QStringLiteral("color: white; font-weight: bold; font-size: 12pt;"));
    interno->addWidget(LblBarraTitulo);
}
