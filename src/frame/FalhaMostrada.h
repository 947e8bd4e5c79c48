#pragma once

// A failure the person is told of is kept for support as well. Every caught exception that ends in
// a message goes through here, or through TratarExcecaoPadrao (uBaseHeranca.h).

#include <QString>
#include <exception>
#include <functional>

// `texto` (what the person reads) goes to the error log with the exception's own detail and the
// window it happened in, and is then shown by `mostrar` (the error box, MsgErro, when none is
// given).
void MostrarFalha(const QString& texto, const std::exception& e,
                  const std::function<void(const QString&)>& mostrar = {});
// The logging half of MostrarFalha, for a routine that shows the text its own way.
void RegistrarFalha(const QString& texto, const std::exception& e);
