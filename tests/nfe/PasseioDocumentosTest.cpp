#include <gtest/gtest.h>

#include "support/AndarPasseio.h"
#include "support/PasseioDocumentos.h"
#include "support/TempDatabase.h"

namespace caravo::test {
namespace {

class PasseioDocumentosTest : public TesteComBaseDados
{
protected:
    // CI's documents per seed: sales of most kinds of product and a few returns of each side,
    // short enough for the sanitized build.
    static void Andar(unsigned semente) { AndarPasseio<PasseioDocumentos>(semente, 12); }
};

TEST_F(PasseioDocumentosTest, Seed1)
{
    Andar(SementeDaPrimeira(1));
}
TEST_F(PasseioDocumentosTest, Seed2) { Andar(2); }
TEST_F(PasseioDocumentosTest, Seed3) { Andar(3); }

} // namespace
} // namespace caravo::test
