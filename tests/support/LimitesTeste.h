#pragma once

#include <QList>
#include <utility>

#include "LimitesDosNumeros.h"

namespace caravo::test {

// The values a walk types into a bounded field: each bound (true: taken) and one step past it in
// the field's decimals (false: refused), each refusal followed by a value taken, so the field is
// left holding a good one. A lower bound that is not taken gives its first value above.
inline QList<std::pair<Currency, bool>> CasosDoLimite(const TLimiteNumero& l)
{
    const Currency passo = Currency::ParseXml(l.Casas == 0 ? QStringLiteral("1")
                                                           : QStringLiteral("0.") + QString(l.Casas - 1, u'0') + u'1');
    QList<std::pair<Currency, bool>> r;
    if (l.Minimo) {
        const Currency m = Currency::ParseXml(QString::fromLatin1(l.Minimo));
        r << std::pair{l.MinimoIncluso ? m - passo : m, false} << std::pair{l.MinimoIncluso ? m : m + passo, true};
    }
    if (l.Maximo) {
        const Currency m = Currency::ParseXml(QString::fromLatin1(l.Maximo));
        r << std::pair{m + passo, false} << std::pair{m, true};
    }
    return r;
}

} // namespace caravo::test
