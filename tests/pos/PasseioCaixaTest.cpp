#include <gtest/gtest.h>
#include <initializer_list>

#include "support/AndarPasseio.h"
#include "support/PasseioCaixa.h"
#include "support/TempDatabase.h"

namespace caravo::test {
namespace {

class PasseioCaixaTest : public TesteComBaseDados
{
protected:
    // CI's steps per seed: enough for documents to be issued, left pending, cancelled and voided
    // under every class of answer, short enough for the sanitized build.
    static void Andar(unsigned semente) { AndarPasseio<PasseioCaixa>(semente, 100); }
};

// Each seed is an entry of its own (SPLIT in tests/CMakeLists.txt). CARAVO_PASSEIO_SEMENTE replays
// one seed in the first.
TEST_F(PasseioCaixaTest, Seed1)
{
    Andar(SementeDaPrimeira(1));
}
TEST_F(PasseioCaixaTest, Seed2) { Andar(2); }
TEST_F(PasseioCaixaTest, Seed3) { Andar(3); }
TEST_F(PasseioCaixaTest, Seed4) { Andar(4); }

// What the walk found, each fault as the steps that show it (the seed draws the rest: which
// product, the answers to questions).
struct Caso
{
    const char* nome;
    unsigned semente;
    QStringList acoes; // none: the seed's first `passos` drawn steps
    int passos = 0;
    bool segundaEmpresa = false; // found once the second company was drawn too
    bool direitos = false;       // found once rights were taken away in the middle of acts too
    bool operadores = false;     // found once a second operator and inactive cashiers at SEFAZ's answer were drawn
    bool usuarios = false;       // found once the owner deleting the cashier at a question was drawn
    bool ajustes = false;        // found once closes, the office's settings, PIX and managers were drawn
    bool acessos = false;        // found once a new user's first login was drawn
};

void AndarAchados(std::initializer_list<Caso> casos)
{
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        PasseioCaixa passeio(c.semente, !c.acoes.isEmpty() || c.segundaEmpresa, !c.acoes.isEmpty() || c.direitos,
                             !c.acoes.isEmpty() || c.operadores, !c.acoes.isEmpty() || c.usuarios, !c.acoes.isEmpty() || c.ajustes,
                             !c.acoes.isEmpty() || c.acessos);
        const QStringList violacoes = c.acoes.isEmpty() ? passeio.Andar(c.passos) : passeio.Percorrer(c.acoes);
        EXPECT_TRUE(violacoes.isEmpty()) << violacoes.join(QStringLiteral("\n  ")).toStdString() << "\nsteps:\n"
                                         << passeio.Diario().join(u'\n').toStdString();
    }
}

// Two entries, so that each stays well inside a test's time in the sanitized build on a busy machine.
TEST_F(PasseioCaixaTest, FoundByTheWalk)
{
    AndarAchados({
        {"a CPF given with F9 reaches the document of a sale restored after a restart", 7,
         {"F3", "barcode", "F9", "restart", "internet", "F5"}},
        {"the client of store credit (a CPF) reaches the sale's NFC-e", 7, {"F3", "sell", "credit"}},
        {"a number whose key waits at SEFAZ, its sale concluded under the next one, is not voided", 120021, {}, 18},
        {"a key whose voiding went unanswered is asked again after the other voidings' answers", 110023, {}, 290},
        {"a number whose key waits at SEFAZ is not voided once its sale moved on", 160050, {}, 268},
        {"the second company's counter neither takes up nor adds to the first company's open sale", 7,
         {"F3", "sell", "company", "sell", "company", "F5"}},
    });
}

TEST_F(PasseioCaixaTest, FoundByTheWalkLater)
{
    AndarAchados({
        {"a cancellation whose answer was lost is asked again after F6's voiding is answered", 770002, {}, 224, true},
        {"an NFC-e's cancellation is refused when its right is taken while the justification is typed", 910002, {}, 98, true,
         true},
        {"an NFC-e's cancellation is refused when the cashier is made inactive while the justification is typed", 910003, {},
         38, true, true},
        {"F6 gives nothing up when the cashier is made inactive after its question", 8, {"F3", "sell", "revoke"}},
        {"a second operator's F3 takes up only her own sale, never the first one's left open", 1,
         {"F3", "sell", "shift", "shift"}},
        {"the first operator's sale, concluded after the second one's turn, pays into his own register", 2,
         {"F3", "sell", "shift", "sell", "F5"}},
        {"the owner cannot delete a cashier logged in with an open register; made inactive, his act is refused", 8,
         {"F3", "sell", "delete-user", "delete-user"}},
        {"an NFC-e authorised while its cashier is made inactive is concluded with its cash", 1, {"F3", "sell", "inactive-F5"}},
        {"a sale begun under SAT and issued once NFC-e is back takes a number of the NFC-e sequence", 1820024, {}, 13, true,
         true, true},
        {"a cancellation whose answer was lost is asked again after an F5 whose cashier was made inactive at the answer",
         1820036, {}, 77, true, true, true},
        {"a voiding whose answer was lost is sent again after an F5 whose cashier was made inactive at the answer", 1830035,
         {}, 75, true, true, true},
        {"a cancellation whose answer was lost is asked again after a given-up sale's number is voided under SAT", 7810050,
         {}, 197, true, true, true, true},
        {"a pending first attempt found denied stays in the record of keys, its sale concluded under the next number",
         9128519, {}, 31, true, true, true, true, true},
        {"the first operator's NFC-e found denied on the second one's screen is closed as his F5 would have", 9148023, {},
         74, true, true, true, true, true},
        {"a sale begun in a register closed since holds the open one F5 sent it from while SEFAZ's answer is unknown",
         103037, {}, 171, true, true, true, true, true, true},
    });
}

// The first operator's sale, killed after its send, found authorised when the second one's screen
// opens: concluded there into his own register, the one change her turn may make to his sales.
TEST_F(PasseioCaixaTest, HisSaleAuthorisedAtSefazIsConcludedOnHerScreenIntoHisRegister)
{
    PasseioCaixa passeio(2);
    const QStringList violacoes = passeio.Percorrer({"F3", "sell", "kill-pending", "shift"});
    const QString diario = passeio.Diario().join(u'\n');
    EXPECT_TRUE(violacoes.isEmpty()) << violacoes.join(u'\n').toStdString() << "\n" << diario.toStdString();
    EXPECT_TRUE(diario.contains(QStringLiteral("killed after the send")) &&
                diario.contains(QStringLiteral("concluded into his register")))
        << diario.toStdString();
}

// Users made by a manager of the first company, each one's first login into a company drawn:
// rights in the first company only, every screen there once he enters it.
TEST_F(PasseioCaixaTest, FirstAccessGrantsRightsOnlyInTheCompanyThatCreatedTheUser)
{
    PasseioCaixa passeio(3);
    const QStringList violacoes = passeio.Percorrer({"manager", "first-access", "first-access", "first-access", "first-access"});
    const QString diario = passeio.Diario().join(u'\n');
    EXPECT_TRUE(violacoes.isEmpty()) << violacoes.join(u'\n').toStdString() << "\n" << diario.toStdString();
    EXPECT_TRUE(diario.contains(QStringLiteral("first login into company 1")) &&
                diario.contains(QStringLiteral("first login into company 2")))
        << diario.toStdString();
}

} // namespace
} // namespace caravo::test
