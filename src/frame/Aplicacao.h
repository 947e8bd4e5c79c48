#pragma once

// The program's application object. An exception that a slot or an event handler lets out would
// cross Qt's event delivery and end the process with the person's work in it; the application
// delivers every event through EntregarEvento, so what escapes is shown and logged as the program
// shows errors, and the program goes on.

#include <functional>

#include <QApplication>

class TAplicacao : public QApplication
{
public:
    TAplicacao(int& argc, char** argv) : QApplication(argc, argv) {}
    bool notify(QObject* receptor, QEvent* evento) override;
};

// Runs `entregar` (one event's delivery); an exception it lets out is shown and logged
// (TratarExcecaoPadrao) and the event counts as not handled.
bool EntregarEvento(const std::function<bool()>& entregar);

// Told of the text of each exception a delivery let out, after it was shown and logged (a walk of
// the screens watches for them); returns the observer it replaces.
using TObservadorExcecao = std::function<void(const QString& texto)>;
TObservadorExcecao ObservarExcecoesEntregues(TObservadorExcecao observador);
