#pragma once

// A line's product value: quantity times unit price, the exact product rounded once to the cent by
// the ABNT rule (NBR 5891: a discarded 5 followed by zeros keeps the last digit even, 0,25 x 16,90 =
// 4,22). SEFAZ accepts it: vProd may differ from qCom x vUnCom by up to R$ 0,01 (MOC 4.00, rule
// 629), and this one differs by at most half a cent. The sale's lines and total and the documents'
// product values all take it from here, so what the counter charges is what its document states. It
// lives this low because the sale's rows are written below the tax calculation.

#include "Currency.h"

inline Currency ValorDoProduto(Currency quantidade, Currency unitario)
{
    // the product in raw units squared; its count of cents, times 100 back to raw units
    const __int128 exato = static_cast<__int128>(quantidade.Raw()) * unitario.Raw();
    return Currency::DeFracao(exato, static_cast<__int128>(Currency::Escala) * 100, Currency::Arredondamento::MeioPar)
           * 100;
}
