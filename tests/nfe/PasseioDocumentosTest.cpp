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

// Seeds of the long walk that found a fault, each walked up to the document that showed it.
TEST_F(PasseioDocumentosTest, SementesQueAcharamFalhas)
{
    const struct
    {
        unsigned semente;
        int documentos;
        const char* falha;
    } casos[] = {
        // returns to suppliers of imported notes with ST left out the poverty fund charged with it
        {103, 9, "vFCPST of a return to a GO supplier"},
        {202, 37, "vFCPST of a return to an MG supplier"},
        // a customer's return under the simple national of a sale made under the normal regime
        // stated the FCP-ST net of the own FCP its group no longer held, on the whole ST base
        {39003, 260, "vBCFCPST of a customer's return in SE, the shop now in the simple national"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.falha);
        AndarPasseio<PasseioDocumentos>(c.semente, c.documentos);
    }
}

} // namespace
} // namespace caravo::test
