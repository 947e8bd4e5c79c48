#pragma once

// A number typed in a screen's edit, read by the one rule for typed numbers (NumeroDigitado.h),
// with the refusal told to the person.

#include <optional>

#include <QString>

#include "Currency.h"

class QLineEdit;

// The edit's value. A text the rule refuses is told (naming `campo`), the edit gets the focus with
// its text selected, and nullopt comes back; an empty edit gives `vazio` (nullopt: refused too).
std::optional<Currency> LerValorDigitado(QLineEdit* edit, const QString& campo,
    std::optional<Currency> vazio = Currency());
