#pragma once

// The kind of a failed statement beyond its message, for whoever watches every failure: the tests'
// walks judge refusals by kind with it. The program watches none.

#include <QSqlError>
#include <QString>

class EDatabaseError;

// The schema's exception (E_...) the engine raised for the statement (its code for a raised
// exception, SQLCODE -836, and the name the status gives); empty when it failed for another reason
// (a key, a lock, the connection).
QString ExcecaoDoEsquema(const QSqlError& erro);

// Sees every failed statement's exception as it is made (ErroBanco), whether or not a caller then
// catches it. Returns the previous watcher.
using TObservadorErroBanco = void (*)(const QSqlError& erro, const EDatabaseError& excecao);
TObservadorErroBanco ObservarErrosBanco(TObservadorErroBanco observador);
