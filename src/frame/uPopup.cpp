/*
 * Shows a toast that looks after its own life. ShowPopup builds it, colours it, places it with
 * Geometria, starts its timer and returns; when the timer fires the widget closes and, being
 * marked delete-on-close, is freed. The constructor also enters it in a list of QPointers, which a
 * single aboutToQuit handler empties if the program ends first. The returned pointer is therefore
 * good just until the toast closes; a caller who keeps it needs a QPointer.
 */
#include "uPopup.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

#include "App.Mensagens.h"

namespace {

// A notice still showing when the program's event loop ends goes with it: its timer never fires.
QList<QPointer<TPopupNotification>>& Abertos()
{
    static QList<QPointer<TPopupNotification>> lista;
    return lista;
}

void FecharAoSair(TPopupNotification* popup)
{
    static bool ligado = false;
    // One handler serves all toasts. With no application object yet the flag stays false, and the
    // next toast tries again.
    if (!ligado && qApp) {
        ligado = true;
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] {
            // The list is emptied first and the deletes walk a private copy; a toast already freed
            // reads as null, and its delete does nothing.
            const QList<QPointer<TPopupNotification>> lista = std::exchange(Abertos(), {});
            for (const QPointer<TPopupNotification>& p : lista)
                delete p.data();
        });
    }
    // Drops the entries of toasts already gone, so the list does not grow with each notice.
    Abertos().removeAll(nullptr);
    Abertos().append(popup);
}

} // namespace

TPopupNotification::TPopupNotification(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("PopupNotification"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_DeleteOnClose);
    setAutoFillBackground(true);
    setWindowOpacity(220.0 / 255.0);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(4, 4, 4, 4);
    FLabelMessage = new QLabel(this);
    FLabelMessage->setObjectName(QStringLiteral("FLabelMessage"));
    FLabelMessage->setAlignment(Qt::AlignCenter);
    FLabelMessage->setWordWrap(true);
    QFont f = FLabelMessage->font();
    f.setBold(true);
    f.setPointSize(11);
    FLabelMessage->setFont(f);
    l->addWidget(FLabelMessage);
    FTimer = new QTimer(this);
    FTimer->setInterval(2000);
    FTimer->setSingleShot(true);
    connect(FTimer, &QTimer::timeout, this, &QWidget::close);
    FecharAoSair(this);
}

// In a work area of 1024 x 768 at 0,0 the toast is 256 x 76 (integer division), so ppBottomRight
// puts it at 748,672, 20 pixels from both edges. The top corners leave 60 pixels above.
QRect TPopupNotification::Geometria(const QRect& a, TPopupPosition posicao)
{
    const int w = a.width() / 4;
    const int h = a.height() / 10;
    // Right and bottom edges as the work area's first pixel outside it.
    const int direita = a.x() + a.width();
    const int baixo = a.y() + a.height();
    switch (posicao) {
    case ppBottomRight: return QRect(direita - w - 20, baixo - h - 20, w, h);
    case ppTopRight: return QRect(direita - w - 20, a.y() + 60, w, h);
    case ppTopLeft: return QRect(a.x() + 20, a.y() + 60, w, h);
    case ppBottomLeft: return QRect(a.x() + 20, baixo - h - 20, w, h);
    }
    return QRect(a.x() + 20, a.y() + 60, w, h);
}

TPopupNotification* TPopupNotification::ShowPopup(const QString& AMessage, TPopupPosition APosition,
                                                  int ADuration, int ABackgroundColor)
{
    QRect area(0, 0, 1024, 768);
    if (QScreen* tela = QGuiApplication::primaryScreen())
        area = tela->availableGeometry();
    return ShowPopup(AMessage, APosition, ADuration, ABackgroundColor, area);
}

TPopupNotification* TPopupNotification::ShowPopup(const QString& AMessage, TPopupPosition APosition,
                                                  int ADuration, int ABackgroundColor, const QRect& AreaTrabalho)
{
    auto* popup = new TPopupNotification;
    // Until the return nobody else holds the toast, so a failure here must free it before going on
    // to the caller.
    try {
        popup->FLabelMessage->setText(TextoParaTela(AMessage));
        QPalette p = popup->palette();
        p.setColor(QPalette::Window, CorDeTColor(ABackgroundColor));
        p.setColor(QPalette::WindowText, Qt::white);
        popup->setPalette(p);
        popup->FLabelMessage->setPalette(p);
        popup->setGeometry(Geometria(AreaTrabalho, APosition));
        popup->FTimer->setInterval(ADuration);
        popup->FTimer->start();
        popup->show();
        ProcessarMensagensPendentes();
    } catch (...) {
        delete popup;
        throw;
    }
    return popup;
}
