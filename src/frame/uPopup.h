#pragma once

#include <QRect>
#include <QTimer>
#include <QWidget>

#include "CrvCores.h"

class QLabel;

enum TPopupPosition { ppBottomRight, ppTopRight, ppTopLeft, ppBottomLeft };

// Toast: a short-lived borderless window, always on top, that confirms an action without
// stopping the user. A quarter of the work area wide, a tenth high; closes itself (and goes)
// when its time is up.
class TPopupNotification : public QWidget
{
    Q_OBJECT
public:
    explicit TPopupNotification(QWidget* parent = nullptr);

    QLabel* FLabelMessage;
    QTimer* FTimer;

    // Shows a toast in the primary screen's work area; the caller goes on at once.
    static TPopupNotification* ShowPopup(const QString& AMessage, TPopupPosition APosition = ppBottomRight,
                                         int ADuration = 2000, int ABackgroundColor = clAzulAviso);
    // Same, in a given work area.
    static TPopupNotification* ShowPopup(const QString& AMessage, TPopupPosition APosition, int ADuration,
                                         int ABackgroundColor, const QRect& AreaTrabalho);
    // Where a toast goes in `areaTrabalho`.
    static QRect Geometria(const QRect& areaTrabalho, TPopupPosition posicao);
};
