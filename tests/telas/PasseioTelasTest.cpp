#include <gtest/gtest.h>
#include <initializer_list>
#include <iostream>

#include "PasseioTelas.h"
#include "support/AndarPasseio.h"

namespace caravo::test {
namespace {

// Each walk makes its own database (a fresh copy of the model), so a seed replays alone.
class PasseioTelasTest : public ::testing::Test
{
protected:
    // CI's steps per seed: every menu entry is drawn a few times and each of the shop's roads at
    // least once, short enough for the sanitized build.
    static void Andar(unsigned semente) { AndarPasseio<PasseioTelas>(semente, 150); }
    void TearDown() override
    {
        if (qEnvironmentVariableIsSet("CARAVO_PASSEIO_DIARIO"))
            std::cout << "screens: " << PasseioTelas::TelasVistas().toStdString() << "\nsteps drawn: "
                      << PasseioTelas::Sorteadas().toStdString() << '\n';
    }
};

// CARAVO_PASSEIO_SEMENTE replays one seed in the first entry; CARAVO_PASSEIO_PASSOS walks longer.
TEST_F(PasseioTelasTest, Seed1)
{
    Andar(SementeDaPrimeira(1));
}
TEST_F(PasseioTelasTest, Seed2) { Andar(2); }

// Each of the shop's roads, on its own, from a fresh shop.
TEST_F(PasseioTelasTest, ShopRoads)
{
    for (const char* road : {"pagar-banco", "receber-banco", "estorno-parcial", "pedido-grade", "recalcular", "terminais"})
        for (unsigned semente : {1u, 2u, 3u}) {
            SCOPED_TRACE(road);
            PasseioTelas passeio(semente);
            const QStringList v = passeio.Percorrer({road, road, road});
            EXPECT_TRUE(v.isEmpty()) << "seed " << semente << ":\n  " << v.join(QStringLiteral("\n  ")).toStdString()
                                     << "\nsteps:\n" << passeio.Diario().join(u'\n').toStdString();
        }
}

} // namespace
} // namespace caravo::test
