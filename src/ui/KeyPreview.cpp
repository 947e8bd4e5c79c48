#include "KeyPreview.h"

#include <QApplication>
#include <QKeyEvent>

TKeyPreview::TKeyPreview(QWidget* janela, Tratador tratador)
    : QObject(janela), m_janela(janela), m_tratador(std::move(tratador))
{
    // the window answers its keys itself (InstalarComportamentoTelas leaves it alone)
    janela->setProperty("crvPreviaTeclas", true);
    qApp->installEventFilter(this);
}

TKeyPreview::~TKeyPreview()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

bool TKeyPreview::eventFilter(QObject* obj, QEvent* ev)
{
    if (ev->type() != QEvent::KeyPress || !m_janela || !obj->isWidgetType())
        return false;
    auto* alvo = static_cast<QWidget*>(obj);
    // Only keys for this window's own controls, and only once per key: the
    // application filter sees the event again as it propagates to parents, so
    // only the first receiver (the focused control) counts.
    if (alvo != m_janela && !m_janela->isAncestorOf(alvo))
        return false;
    QWidget* foco = m_janela->window()->focusWidget();
    if (alvo != (foco ? foco : m_janela->window()) || m_profundidade > 0)
        return false;
    ++m_profundidade;
    struct Saida { int& p; ~Saida() { --p; } } saida{ m_profundidade };
    return m_tratador(static_cast<QKeyEvent*>(ev), alvo);
}
