#pragma once

#include <QFrame>

class QLabel;

// The title bar of the program's windows: a panel `pnTitulo` holding the title label
// `LblBarraTitulo`, at least 35 pixels high.
class TFrmFrameBarraTop : public QFrame
{
    Q_OBJECT
public:
    explicit TFrmFrameBarraTop(QWidget* parent = nullptr);

    QFrame* pnTitulo;
    QLabel* LblBarraTitulo;
};
