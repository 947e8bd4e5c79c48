#pragma once

#include <QString>

#include "Currency.h"

// An amount of money in Portuguese words, as written on cheques: "um real", "cento e um reais",
// "mil e um reais", "um milhão de reais", "dois reais e cinquenta centavos", "cinquenta centavos".
// Negative amounts are written by their absolute value; zero is "zero real".
QString ValorPorExtenso(Currency valor);

// The name of a month, 1 to 12 ("Janeiro" ... "Dezembro"); empty outside.
QString NomeMes(int mes);
