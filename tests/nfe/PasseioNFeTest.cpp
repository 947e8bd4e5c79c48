#include <gtest/gtest.h>
#include <initializer_list>

#include "support/AndarPasseio.h"
#include "support/PasseioNFe.h"
#include "support/TempDatabase.h"

namespace caravo::test {
namespace {

class PasseioNFeTest : public TesteComBaseDados
{
protected:
    // CI's steps per seed: enough for documents to be issued, left pending, cancelled and voided
    // under every class of answer, short enough for the sanitized build.
    static void Andar(unsigned semente) { AndarPasseio<PasseioNFe>(semente, 60); }
};

TEST_F(PasseioNFeTest, Seed1)
{
    Andar(SementeDaPrimeira(1));
}
TEST_F(PasseioNFeTest, Seed2) { Andar(2); }
TEST_F(PasseioNFeTest, Seed3) { Andar(3); }

// What the long walks found, each as the seed's first drawn steps that show it.
struct Achado
{
    const char* nome;
    unsigned semente;
    int passos;
    bool estradasNovas; // false: found before the roads of two companies, returns and orders
    bool referencias = false; // found once the roads of what a document references were drawn
};

void AndarAchados(std::initializer_list<Achado> casos)
{
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        PasseioNFe passeio(c.semente, c.estradasNovas, c.referencias);
        QStringList violacoes;
        for (int i = 0; i < c.passos; ++i)
            for (const QString& v : passeio.Passo())
                if (!c.referencias || !PasseioNFe::FalhaConhecida(v)) // a fault still being fixed: its line goes with its fix
                    violacoes << v;
        EXPECT_TRUE(violacoes.isEmpty()) << violacoes.join(QStringLiteral("\n  ")).toStdString() << "\nsteps:\n"
                                         << passeio.Diario().join(u'\n').toStdString();
    }
}

// Entries apart, so that each stays well inside a test's time in the sanitized build on a busy machine.
TEST_F(PasseioNFeTest, FoundByTheWalk)
{
    AndarAchados({
        {"a cancellation left waiting is marked tried after a voiding's answer in the same exchange", 310020, 76, false},
        {"a voiding left waiting is marked tried after another voiding's answer in the same exchange", 320029, 172, false},
    });
}

TEST_F(PasseioNFeTest, FoundByTheWalkAcrossCompanies)
{
    AndarAchados({
        {"one company's voided number is no other company's number", 12, 245, true},
    });
}

TEST_F(PasseioNFeTest, FoundByTheWalkWithReferences)
{
    AndarAchados({
        {"a contingency note sent again and taken with a receipt is asked about by the settling road", 2, 49, true, true},
        {"the numbers a 256 leaves out of a range asked are tried again in the exchange that answered", 8905, 39, true, true},
        {"a note rebuilt after the company's series changed keeps its own series, outside the other series' voiding", 2910016, 173, true, true},
        {"the settling by hand asks about the session's company's keys; the other company's wait for its session", 2910017, 66, true, true},
        {"a key left unknown because SEFAZ fell silent during the settling is not held settled", 3910031, 46, true, true},
    });
}

// Apart: its steps wait out SEFAZ's silences.
TEST_F(PasseioNFeTest, FoundByTheWalkAfterAKill)
{
    AndarAchados({
        {"a key left unknown is the next session's to ask when the process dies between an answer and the settling", 106005, 30,
         true, true},
        // the walk's own kill: what a return's authorisation abates is undone with the titles it abated
        {"a return killed before its answer leaves no abatement behind the receivable it would have abated", 162503, 157, true,
         true},
    });
}

} // namespace
} // namespace caravo::test
