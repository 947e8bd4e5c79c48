#pragma once

// Runs a generated walk in a test: `passos` steps of `semente` (CARAVO_PASSEIO_PASSOS for more),
// stopping at the first violation, which fails the test with the seed and every step taken.
// CARAVO_PASSEIO_DIARIO prints the steps of a walk that passed.

#include <QStringList>
#include <gtest/gtest.h>
#include <iostream>

namespace caravo::test {

template <class Passeio>
void AndarPasseio(unsigned semente, int passosNaCI)
{
    const int n = qEnvironmentVariableIntValue("CARAVO_PASSEIO_PASSOS");
    const int passos = n > 0 ? n : passosNaCI;
    Passeio passeio(semente);
    QStringList violacoes;
    for (int i = 0; i < passos && violacoes.isEmpty(); ++i)
        violacoes << passeio.Passo();
    if (!violacoes.isEmpty())
        ADD_FAILURE() << "after step " << passeio.PassosDados() << " of seed " << semente << ":\n  "
                      << violacoes.join(QStringLiteral("\n  ")).toStdString() << "\nsteps:\n"
                      << passeio.Diario().join(u'\n').toStdString();
    else if (qEnvironmentVariableIsSet("CARAVO_PASSEIO_DIARIO"))
        std::cout << passeio.Diario().join(u'\n').toStdString() << '\n';
}

// The seed of the first entry: CARAVO_PASSEIO_SEMENTE replays another.
inline unsigned SementeDaPrimeira(unsigned padrao)
{
    const unsigned s = qEnvironmentVariableIntValue("CARAVO_PASSEIO_SEMENTE");
    return s ? s : padrao;
}

} // namespace caravo::test
