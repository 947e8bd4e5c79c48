#include <QByteArray>
#include <gtest/gtest.h>
#include <iostream>

#include "support/PasseioNFe.h"
#include "support/TempDatabase.h"

namespace caravo::test {
namespace {

// Steps per seed in CI; CARAVO_PASSEIO_PASSOS runs more, CARAVO_PASSEIO_SEMENTE replays a seed in
// the first entry.
int Passos()
{
    const int n = qEnvironmentVariableIntValue("CARAVO_PASSEIO_PASSOS");
    return n > 0 ? n : 60;
}

// Faults of other roads being fixed now: a violation naming one is printed, not failed. Each line
// goes with its fix.
struct FalhaConhecida
{
    const char* trecho; // of the violation's text
    const char* falha;
};
const FalhaConhecida kConhecidas[] = {
    {"reversed 2 times", "two terminals cancelling the same NF-e post its cash reversal twice"},
    {"which SEFAZ may hold, is recorded nowhere",
     "the NF-e road issues in contingency under the same number and a new key after an unknown outcome"},
    {"documents:", "the NF-e road issues in contingency under the same number and a new key after an unknown outcome"},
};

bool Conhecida(const QString& violacao)
{
    for (const FalhaConhecida& f : kConhecidas)
        if (violacao.contains(QLatin1String(f.trecho)))
            return true;
    return false;
}

class PasseioNFeTest : public TesteComBaseDados
{
protected:
    static void Andar(unsigned semente)
    {
        PasseioNFe passeio(semente);
        QStringList violacoes, conhecidas;
        for (int i = 0; i < Passos() && violacoes.isEmpty(); ++i)
            for (const QString& v : passeio.Passo())
                (Conhecida(v) ? conhecidas : violacoes) << v;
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

TEST_F(PasseioNFeTest, Seed1)
{
    const unsigned s = qEnvironmentVariableIntValue("CARAVO_PASSEIO_SEMENTE");
    Andar(s ? s : 1);
}
TEST_F(PasseioNFeTest, Seed2) { Andar(2); }
TEST_F(PasseioNFeTest, Seed3) { Andar(3); }

} // namespace
} // namespace caravo::test
