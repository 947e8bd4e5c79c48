#pragma once

// A number typed in a screen's edit, read by the one rule for typed numbers (NumeroDigitado.h),
// with the refusal told to the person.

#include <optional>

#include <QString>

#include "Currency.h"

class QLineEdit;
struct TLimiteNumero;

// The edit's value. A text the rule refuses is told (naming `campo`), the edit gets the focus with
// its text selected, and nullopt comes back; an empty edit gives `vazio` (nullopt: refused too).
std::optional<Currency> LerValorDigitado(QLineEdit* edit, const QString& campo,
    std::optional<Currency> vazio = Currency());

// The same, held to the bound `limite` (LimitesDosNumeros.h): a value out of it is told as refused.
std::optional<Currency> LerValorNoLimite(QLineEdit* edit, const QString& campo, const TLimiteNumero& limite,
    std::optional<Currency> vazio = Currency());
