#pragma once

// Runs a generated walk in a test: `passos` steps of `semente` (the walk made with `mais` too) (CARAVO_PASSEIO_PASSOS for more),
// stopping at the first violation, which fails the test with the seed and every step taken. A
// violation the walk lists as a fault of another road still being fixed is printed and the walk
// goes on.
// CARAVO_PASSEIO_DIARIO prints the steps of a walk that passed.

#include <QStringList>
#include <gtest/gtest.h>
#include <iostream>
#include <utility>

namespace caravo::test {

template <class Passeio, class... Mais>
void AndarPasseio(unsigned semente, int passosNaCI, Mais&&... mais)
{
    const int n = qEnvironmentVariableIntValue("CARAVO_PASSEIO_PASSOS");
    const int passos = n > 0 ? n : passosNaCI;
    Passeio passeio(semente, std::forward<Mais>(mais)...);
    QStringList violacoes;
    for (int i = 0; i < passos && violacoes.isEmpty(); ++i)
        for (const QString& v : passeio.Passo())
            if (Passeio::FalhaConhecida(v))
                std::cout << "known fault of another road, step " << passeio.PassosDados() << ": " << v.toStdString() << '\n';
            else
                violacoes << v;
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
