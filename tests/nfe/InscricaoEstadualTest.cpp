#include <gtest/gtest.h>

#include "CrvValidador.h"
#include "support/InscricaoEstadualTeste.h"

namespace caravo::test {
namespace {

// Every state's registration as its own check-digit rules make it is accepted for that state,
// and refused with its last check digit changed: the recipients and emitters of the documents'
// walk come from these.
TEST(InscricaoEstadual, CadaEstadoAceitaAsSuasERecusaDigitoErrado)
{
    for (const QString& uf : UnidadesDaFederacao())
        for (unsigned n = 1; n <= 40; ++n) {
            const QString ie = InscricaoEstadualValida(uf, n);
            ASSERT_FALSE(ie.isEmpty()) << uf.toStdString();
            EXPECT_TRUE(ValidarIE(ie, uf)) << uf.toStdString() << " " << ie.toStdString();
            EXPECT_FALSE(ValidarIE(InscricaoComDigitoErrado(ie), uf))
                << uf.toStdString() << " " << InscricaoComDigitoErrado(ie).toStdString();
        }
}

} // namespace
} // namespace caravo::test
