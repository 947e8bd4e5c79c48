#pragma once

#include <QList>
#include <QQueue>

#include "DialogService.h"

namespace caravo::test {

// Answers every modal message while it lives, so no test blocks on a dialog. Each message is
// recorded (kind, title, heading, text, ...). The answer is the next queued one, else the
// default: the dialog's first button (Enter), or its last one (Esc) when built with
// `aceitar = false`. Restores the previous answerer when it goes.
class DialogAnswerer
{
public:
    explicit DialogAnswerer(bool aceitar = true);
    ~DialogAnswerer();
    DialogAnswerer(const DialogAnswerer&) = delete;
    DialogAnswerer& operator=(const DialogAnswerer&) = delete;

    // Queues the answer of the next dialog.
    void Responder(TBotaoDialogo botao, const QString& valor = QString());
    // Queues true (the first button) or false (Nao / Cancelar, the last button).
    void Responder(bool aceitar);

    const QList<TDialogo>& Dialogos() const { return m_dialogos; }
    int Quantidade() const { return static_cast<int>(m_dialogos.size()); }
    // The last dialog; a default TDialogo when none was shown.
    TDialogo Ultimo() const { return m_dialogos.isEmpty() ? TDialogo() : m_dialogos.last(); }
    void Limpar() { m_dialogos.clear(); }

private:
    TRespostaDialogo responder(const TDialogo& d);

    bool m_aceitar;
    QList<TDialogo> m_dialogos;
    QQueue<std::pair<bool, TRespostaDialogo>> m_fila; // (true: first/last by bool, answer)
    TRespondedorDialogo m_anterior;
};

} // namespace caravo::test
