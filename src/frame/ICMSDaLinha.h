#pragma once

// The ICMS a sale line states: its value net of the discounts on it (its own and its share of the
// sale's) is the base where the line owes ICMS at a rate, none otherwise; the tax is that rate of
// the base, rounded to the cent. The sale line stores it as it is sold; the NFC-e states it for the
// situations that carry a base.

#include "Currency.h"

struct TICMSDaLinha
{
    Currency Base, Valor;
};
TICMSDaLinha ICMSDaLinha(Currency liquido, Currency aliquota);
// Whether a situation (CST) of the normal regime states an ICMS base: 00, 10, 20, 51, 70, 90.
bool CSTComBaseICMS(int cst);
