#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

class QKeyEvent;

// Gives a window every key press aimed at one of its controls before the
// control sees it (a form's "key preview"). The handler returns true to
// consume the key.
class TKeyPreview : public QObject
{
public:
    using Tratador = std::function<bool(QKeyEvent* evento, QWidget* alvo)>;
    TKeyPreview(QWidget* janela, Tratador tratador);
    ~TKeyPreview() override;

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override;

private:
    QPointer<QWidget> m_janela;
    Tratador m_tratador;
    int m_profundidade = 0;
};
