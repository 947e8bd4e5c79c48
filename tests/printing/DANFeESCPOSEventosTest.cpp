/*
 * Turns an event list, filled with one cancellation and its reply, into print records through
 * EventosParaImpressao, and checks which side of the list each compared field comes from.
 */
#include <gtest/gtest.h>

#include "CrvNFeDANFeESCPOS.h"
#include "messages/pcnEventoNFe.h"

namespace {

// The event receipt reads a list filled as the program fills a cancellation, with its reply.
TEST(EventosParaImpressao, CancellationAndItsReply)
{
    TEventoNFe lista;
    TInfEventoCollectionItem& item = lista.Evento.New();
    item.InfEvento.CNPJ = QStringLiteral("11222333000181");
    item.InfEvento.chNFe = QStringLiteral("35240311222333000181650010000001231123456780");
    item.InfEvento.dhEvento = 45357.375;
    item.InfEvento.tpEvento = teCancelamento;
    item.InfEvento.nSeqEvento = 1;
    item.InfEvento.versaoEvento = QStringLiteral("1.00");
    item.InfEvento.detEvento.nProt = QStringLiteral("135240000012345");
    item.InfEvento.detEvento.xJust = QStringLiteral("Cliente desistiu da compra");
    item.RetInfEvento.tpAmb = taHomologacao;
    item.RetInfEvento.xMotivo = QStringLiteral("Evento registrado");
    item.RetInfEvento.nProt = QStringLiteral("135240000099999");
    item.RetInfEvento.dhRegEvento = 45357.38;
    const QList<TEventoImpressao> e = EventosParaImpressao(lista);
    // Stops the test here when the result is empty, since the checks below index e[0].
    ASSERT_EQ(e.size(), 1);
    EXPECT_EQ(e[0].cOrgao, 35); // from the key
    EXPECT_EQ(e[0].TipoEvento, QStringLiteral("110111"));
    EXPECT_EQ(e[0].DescEvento, item.InfEvento.DescEvento());
    // The expected description is itself computed, so without this check two empty strings would
    // pass as equal.
    EXPECT_FALSE(e[0].DescEvento.isEmpty());
    EXPECT_EQ(e[0].xJust, QStringLiteral("Cliente desistiu da compra"));
    EXPECT_EQ(e[0].tpAmbRetorno, taHomologacao);
    // The reply's protocol must win: 135240000012345, in detEvento, belongs to the request and
    // must not reach this field.
    EXPECT_EQ(e[0].nProt, QStringLiteral("135240000099999"));
    EXPECT_EQ(e[0].dhRegEvento, 45357.38);
    EXPECT_EQ(e[0].nSeqEvento, 1);
    EXPECT_TRUE(EventosParaImpressao(TEventoNFe()).isEmpty());
}

} // namespace
