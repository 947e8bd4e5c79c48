#pragma once

// What a number typed in a field may be, by the column it goes to: one table for every screen
// (docs/limites-dos-numeros.md). Percentages go from 0 to 100, days of the month from 1 to 31,
// money counted or paid from 0 and to its cents, quantities above 0. The typed-number rule
// (NumeroDigitado.h) reads the text; this says whether the value fits its field.

#include <QList>
#include <QString>

#include "Currency.h"

struct TLimiteNumero
{
    const char* Tabela;
    const char* Coluna;
    const char* Minimo;  // null: no lower bound
    bool MinimoIncluso;  // false: strictly above the minimum
    const char* Maximo;  // null: no upper bound
    int Casas;           // the decimals a person may type
};

const QList<TLimiteNumero>& LimitesDosNumeros();
// The bound of the column `coluna` of `tabela` (names as the database keeps them); null when the
// column has none.
const TLimiteNumero* LimiteDoCampo(const QString& tabela, const QString& coluna);
// Why `valor` does not fit, naming the field `campo` and its range; empty when it fits.
QString ConferirLimite(const TLimiteNumero& limite, Currency valor, const QString& campo);
// The range in words ("de 0 a 100", "maior que 0", "a partir de 0").
QString FaixaDoLimite(const TLimiteNumero& limite);

// The typed-number rule with the field's bound: the normal text of a valid value that fits; a
// value that does not fit (or an ambiguous text) raises ENumeroDigitado with the reason; any
// other text is returned as typed (the field says why it refuses it).
QString TextoNumericoDigitado(const QString& texto, const QString& campo, const TLimiteNumero* limite);
