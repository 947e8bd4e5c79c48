#include <QByteArray>
#include <gtest/gtest.h>
#include <iostream>

#include "support/PasseioCaixa.h"
#include "support/TempDatabase.h"

namespace caravo::test {
namespace {

// Steps per seed in CI: enough for sales to be issued, left pending, cancelled and voided under
// every class of answer, short enough for the sanitized build. CARAVO_PASSEIO_PASSOS runs more.
int Passos()
{
    const int n = qEnvironmentVariableIntValue("CARAVO_PASSEIO_PASSOS");
    return n > 0 ? n : 100;
}

class PasseioCaixaTest : public TesteComBaseDados
{
protected:
    // The walk of `semente`; a violation fails the test with the seed and every step taken.
    static void Andar(unsigned semente)
    {
        PasseioCaixa passeio(semente);
        QStringList violacoes, conhecidas;
        for (int i = 0; i < Passos() && violacoes.isEmpty(); ++i)
            for (const QString& v : passeio.Passo())
                (PasseioCaixa::FalhaConhecida(v) ? conhecidas : violacoes) << v;
        conhecidas.removeDuplicates();
        if (!conhecidas.isEmpty())
            std::cout << "seed " << semente << ", known faults met: " << conhecidas.size() << '\n';
        if (!violacoes.isEmpty())
            ADD_FAILURE() << "after step " << passeio.PassosDados() << " of seed " << semente << ":\n  "
                          << violacoes.join(QStringLiteral("\n  ")).toStdString() << "\nsteps:\n"
                          << passeio.Diario().join(u'\n').toStdString();
        else if (qEnvironmentVariableIsSet("CARAVO_PASSEIO_DIARIO"))
            std::cout << passeio.Diario().join(u'\n').toStdString() << '\n';
    }
};

// Each seed is an entry of its own (SPLIT in tests/CMakeLists.txt). CARAVO_PASSEIO_SEMENTE replays
// one seed in the first.
TEST_F(PasseioCaixaTest, Seed1)
{
    const unsigned s = qEnvironmentVariableIntValue("CARAVO_PASSEIO_SEMENTE");
    Andar(s ? s : 1);
}
TEST_F(PasseioCaixaTest, Seed2) { Andar(2); }
TEST_F(PasseioCaixaTest, Seed3) { Andar(3); }
TEST_F(PasseioCaixaTest, Seed4) { Andar(4); }

// What the walk found, each fault as the steps that show it (the seed draws the rest: which
// product, the answers to questions).
TEST_F(PasseioCaixaTest, FoundByTheWalk)
{
    struct Caso
    {
        const char* nome;
        unsigned semente;
        QStringList acoes;
    };
    const Caso casos[] = {
        {"a CPF given with F9 reaches the document of a sale restored after a restart", 7,
         {"F3", "barcode", "F9", "restart", "internet", "F5"}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        PasseioCaixa passeio(c.semente);
        const QStringList violacoes = passeio.Percorrer(c.acoes);
        EXPECT_TRUE(violacoes.isEmpty()) << violacoes.join(QStringLiteral("\n  ")).toStdString() << "\nsteps:\n"
                                         << passeio.Diario().join(u'\n').toStdString();
    }
}

} // namespace
} // namespace caravo::test
