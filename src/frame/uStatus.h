#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QProgressBar;
class TFrmFrameBarraTop;

// Status window of long operations: borderless, 800 x 105, white, centred; a title bar, a
// centred word-wrapped text and a progress bar along the bottom.
class TFrmStatus : public QWidget
{
    Q_OBJECT
public:
    explicit TFrmStatus(QWidget* parent = nullptr);

    TFrmFrameBarraTop* FrmFrameBarraTop1;
    QLabel* lblStatus;
    QProgressBar* pgbStatus;

    // Sets the bar's range and position, then lets the window repaint.
    void SetStatusBar(int aMin, int Max, int aPosicao);

protected:
    void showEvent(QShowEvent* e) override;
};

// The status window while there is one (null when none).
extern QPointer<TFrmStatus> FrmStatus;
