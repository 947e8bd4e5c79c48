#include <gtest/gtest.h>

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

} // namespace
} // namespace caravo::test
