#pragma once

#include <QApplication>
#include <QLineEdit>
#include <QList>
#include <QString>
#include <QTimer>
#include <functional>

namespace caravo::test {

// Types `texto` into an edit as the user would (replacing what it holds).
inline void Digitar(QLineEdit* edit, const QString& texto)
{
    edit->setFocus();
    edit->selectAll();
    edit->insert(texto);
}

// Runs `acao` once on the first modal window of class T that opens (polled from the event
// loop, so a test can answer a window that the code under test shows with exec()).
class VigiaModal
{
public:
    ~VigiaModal() { qDeleteAll(m_timers); }

    template <class T>
    void QuandoAbrir(std::function<void(T*)> acao)
    {
        auto* t = new QTimer();
        t->setInterval(5);
        QObject::connect(t, &QTimer::timeout, [t, acao] {
            if (auto* w = qobject_cast<T*>(QApplication::activeModalWidget())) {
                t->stop();
                acao(w);
            }
        });
        t->start();
        m_timers.append(t);
    }

private:
    QList<QTimer*> m_timers;
};

} // namespace caravo::test
