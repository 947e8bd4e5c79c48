/*
 * Pins down the in-memory invoice model: the values a new document starts with, how its
 * collections own their items, and what Assign copies. A TNFe is a tree of value members and
 * collections that can nest several levels deep, so most checks reach through a chain such as
 * item, import declaration, addition. DocumentoCheio supplies a filled tree for the copy tests,
 * which change one side and look at the other.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "pcnNFe.h"

namespace {

// Literals here are UTF-8 bytes, and this decodes them so that they compare correctly with the
// model's QString fields.
QString Q(const char* s) { return QString::fromUtf8(s); }

TEST(ModeloNFe, NewDocumentDefaults)
{
    // Const, so these checks cannot fill anything in; the items below need a document that can be
    // changed.
    const TNFe nfe;
    EXPECT_EQ(nfe.Emit.CRT, crtRegimeNormal);
    EXPECT_EQ(nfe.Emit.EnderEmit.cPais, 1058);
    EXPECT_EQ(nfe.Emit.EnderEmit.xPais, Q("BRASIL"));
    EXPECT_EQ(nfe.Dest.EnderDest.cPais, 1058);
    EXPECT_EQ(nfe.Dest.EnderDest.xPais, Q("BRASIL"));
    // Only the issuer and recipient addresses start in Brazil. The pickup and delivery places
    // start blank, so a default country cannot make an unused address look filled.
    EXPECT_EQ(nfe.Retirada.cPais, 0);
    EXPECT_TRUE(nfe.Entrega.xPais.isEmpty());
    EXPECT_EQ(nfe.Ide.tpNF, tnEntrada);
    EXPECT_EQ(nfe.Ide.tpAmb, taProducao);
    EXPECT_EQ(nfe.Ide.indPag, ipVista);
    EXPECT_EQ(nfe.Ide.modelo, 0);
    EXPECT_EQ(nfe.Ide.indMultaJuros, timjNenhum);
    EXPECT_EQ(nfe.infNFe.Versao, 0.0);
    EXPECT_EQ(nfe.Transp.modFrete, mfContaEmitente);
    EXPECT_EQ(nfe.Total.ISSQNtot.cRegTrib, RTISSMicroempresaMunicipal);
    EXPECT_EQ(nfe.agropecuario.guiaTransito.tpGuia, tpgNenhum);
    EXPECT_TRUE(nfe.pag.vTroco.IsZero());
    EXPECT_EQ(nfe.Det.Count(), 0);

    TNFe doc;
    TDetCollectionItem& item = doc.Det.New();
    EXPECT_EQ(item.Prod.indEscala, ieNenhum);
    EXPECT_EQ(item.Prod.IndTot, itSomaTotalNFe);
    EXPECT_EQ(item.Imposto.ICMS.CSOSN, csosnVazio);
    EXPECT_EQ(item.Imposto.ICMS.CST, cst00);
    EXPECT_EQ(item.Imposto.ICMS.indDeduzDeson, tieNenhum);
    EXPECT_EQ(item.Imposto.ICMS.modBCST, dbisPrecoTabelado);
    EXPECT_EQ(item.Imposto.ISSQN.indIncentivo, iiSim);
    EXPECT_EQ(item.Imposto.IBSCBSSel.indPerecimento, tipNenhum);
    TpagCollectionItem& pag = doc.pag.New();
    // Differs from the document-level indPag above, which starts as ipVista: a payment line starts
    // with no indicator.
    EXPECT_EQ(pag.indPag, ipNenhum);
    // The copy test relies on this number to tell an untouched tBand from one set later.
    EXPECT_EQ(static_cast<int>(pag.tBand), 255);
    EXPECT_EQ(pag.tPag, fpDinheiro);
    EXPECT_EQ(pag.tpIntegra, tiNaoInformado);
}

TEST(ModeloNFe, CollectionsOwnDistinctItemsAndCheckIndexes)
{
    TNFe nfe;
    TNFrefCollectionItem& a = nfe.Ide.NFref.New();
    TNFrefCollectionItem& b = nfe.Ide.NFref.Add();
    EXPECT_NE(&a, &b);
    // Compares a nested member as well, as two items sharing one RefNF would let a change to one
    // show in the other.
    EXPECT_NE(&a.RefNF, &b.RefNF);
    a.RefNF.nNF = 10;
    EXPECT_EQ(b.RefNF.nNF, 0);
    EXPECT_EQ(nfe.Ide.NFref.Count(), 2);
    // Addresses stay put while the list grows.
    for (int i = 0; i < 100; ++i)
        nfe.Ide.NFref.New();
    EXPECT_EQ(&nfe.Ide.NFref[0], &a);
    // Count is one past the last valid index, so it must throw just like -1 and like index 0 of an
    // empty list.
    EXPECT_THROW(nfe.Ide.NFref.Items(nfe.Ide.NFref.Count()), std::out_of_range);
    EXPECT_THROW(nfe.Ide.NFref.Items(-1), std::out_of_range);
    EXPECT_THROW(nfe.Det[0], std::out_of_range);

    auto novo = std::make_unique<TNFrefCollectionItem>();
    novo->refNFe = Q("X");
    // Replaces the item at index 1, the one b referred to, and hands ownership of the new item to
    // the collection. The reference b is not used from here on.
    nfe.Ide.NFref.SetItem(1, std::move(novo));
    EXPECT_EQ(nfe.Ide.NFref[1].refNFe, Q("X"));
    // Later items move down one place, so the replacement set at index 1 is now found at 0.
    nfe.Ide.NFref.Delete(0);
    EXPECT_EQ(nfe.Ide.NFref[0].refNFe, Q("X"));
    // Iteration must visit the 101 remaining items (2 plus 100, less 1) and meet the replacement
    // once; each comparison adds 0 or 1.
    int n = 0;
    for (const TNFrefCollectionItem& r : nfe.Ide.NFref)
        n += r.refNFe == Q("X");
    EXPECT_EQ(n, 1);
}

// Puts a recognisable value in nested collections throughout the tree, so a level that Assign
// skips or shares shows up as a wrong value. The payment's tBand stays at its default because the
// copy test changes it in the source afterwards. A new collection in the model should get an entry
// here and a check in that test.
TNFe DocumentoCheio()
{
    TNFe nfe;
    nfe.Ide.nNF = 123;
    nfe.Ide.NFref.New().RefECF.nCOO = Q("77");
    nfe.autXML.New().CNPJCPF = Q("11222333000181");
    TDetCollectionItem& d = nfe.Det.New();
    d.Prod.cProd = Q("P1");
    d.Prod.SetCFOP(Q("5102"));
    d.Prod.vUnCom = 1.5;
    d.Prod.qCom = Currency::ParseXml(u"2.5");
    TDICollectionItem& di = d.Prod.DI.New();
    di.nDi = Q("DI1");
    di.adi.New().nAdicao = 3;
    d.Prod.rastro.New().nLote = Q("L1");
    d.Prod.med.New().vPMC = Currency(10);
    d.Prod.arma.New().tpArma = taUsoRestrito;
    d.Prod.NVE.New().NVE = Q("AA0001");
    d.Prod.detExport.New().nRE = Q("RE");
    d.Prod.CredPresumido.New().pCredPresumido = 2.5;
    d.Prod.comb.origComb.New().cUFOrig = 35;
    d.Imposto.ICMS.vICMS = Currency(18);
    d.Imposto.IBSCBSSel.gIBSCBS.gCBS.gDif.pDif = 1.25;
    nfe.pag.vTroco = Currency(5);
    nfe.pag.New().tPag = fpPagamentoInstantaneo;
    TVolCollectionItem& v = nfe.Transp.Vol.New();
    v.qVol = 2;
    v.Lacres.New().nLacre = Q("S1");
    nfe.Transp.Reboque.New().placa = Q("ABC1234");
    nfe.Cobr.Dup.New().nDup = Q("001");
    nfe.InfAdic.procRef.New().tpAto = taConvenioICMS;
    nfe.cana.fordia.New().dia = 3;
    nfe.agropecuario.defensivo.New().nReceituario = Q("R1");
    nfe.signature.DigestValue = Q("dg");
    nfe.procNFe.nProt = Q("135");
    return nfe;
}

TEST(ModeloNFe, AssignCopiesDeeplyAndIndependently)
{
    // Declared outside the block so that it outlives the source, which is destroyed at the closing
    // brace. A copy that still pointed into the source would then read freed memory.
    TNFe a;
    {
        auto b = std::make_unique<TNFe>(DocumentoCheio());
        a.Assign(*b);
        // The copy does not see later changes of the source.
        b->Det[0].Prod.DI[0].adi[0].nAdicao = 99;
        b->pag[0].tBand = bcElo;
    } // source freed: the copy must stay whole
    // Stops the test if the item is missing, since everything below indexes into it.
    ASSERT_EQ(a.Det.Count(), 1);
    const TDetCollectionItem& d = a.Det[0];
    EXPECT_EQ(d.Prod.CFOP, Q("5102"));
    EXPECT_EQ(d.Prod.DI[0].adi[0].nAdicao, 3);
    EXPECT_EQ(d.Prod.rastro[0].nLote, Q("L1"));
    EXPECT_EQ(d.Prod.med[0].vPMC, Currency(10));
    EXPECT_EQ(d.Prod.arma[0].tpArma, taUsoRestrito);
    EXPECT_EQ(d.Prod.NVE[0].NVE, Q("AA0001"));
    EXPECT_EQ(d.Prod.detExport[0].nRE, Q("RE"));
    EXPECT_EQ(d.Prod.CredPresumido[0].pCredPresumido, 2.5);
    EXPECT_EQ(d.Prod.comb.origComb[0].cUFOrig, 35);
    EXPECT_EQ(d.Imposto.IBSCBSSel.gIBSCBS.gCBS.gDif.pDif, 1.25);
    EXPECT_EQ(a.pag.vTroco, Currency(5));
    // The source was set to bcElo after the copy, so the default 255 must still be here.
    EXPECT_EQ(static_cast<int>(a.pag[0].tBand), 255);
    EXPECT_EQ(a.Transp.Vol[0].Lacres[0].nLacre, Q("S1"));
    EXPECT_EQ(a.Ide.NFref[0].RefECF.nCOO, Q("77"));
    EXPECT_EQ(a.Emit.EnderEmit.cPais, 1058);
    EXPECT_EQ(a.signature.DigestValue, Q("dg"));
    EXPECT_EQ(a.procNFe.nProt, Q("135"));

    // Changing the copy leaves the source alone; assigning a collection keeps the target's own.
    TNFe fonte = DocumentoCheio();
    TNFe copia;
    copia.Assign(fonte);
    copia.Det[0].Prod.DI[0].adi.New();
    copia.Transp.Vol[0].Lacres[0].nLacre = Q("S2");
    EXPECT_EQ(fonte.Det[0].Prod.DI[0].adi.Count(), 1);
    EXPECT_EQ(fonte.Transp.Vol[0].Lacres[0].nLacre, Q("S1"));
    // The payment collection has a field of its own, vTroco, besides its items, and Assign must
    // carry both.
    TpagCollection pagamentos;
    pagamentos.Assign(fonte.pag);
    EXPECT_EQ(pagamentos.vTroco, Currency(5));
    EXPECT_EQ(pagamentos.Count(), 1);
    // Assigning to an item overwrites it in place, so pointers to it stay valid. The addition
    // added to the copy above must vanish too: the count goes from 2 back to 1, which shows that
    // lists are replaced rather than merged.
    TDetCollectionItem* antes = &copia.Det[0];
    copia.Det[0].Assign(fonte.Det[0]);
    EXPECT_EQ(antes, &copia.Det[0]);
    EXPECT_EQ(copia.Det[0].Prod.DI[0].adi.Count(), 1);
}

TEST(ModeloNFe, FuelDescription)
{
    // One object serves all the cases, so each description must come from the current tpComb and
    // keep nothing from the previous one.
    TveicProd v;
    struct C { const char* tpComb; const char* texto; };
    // Codes are matched by number, so "2" and "02" give the same text. A code without a
    // description comes back exactly as given: "0" is not padded, and empty stays empty.
    const C casos[] = {{"2", "02 - GASOLINA"}, {"02", "02 - GASOLINA"}, {"18", "18 - GASOLINA/ELETRICO"},
                       {"19", "19"}, {"0", "0"}, {"", ""}, {"XX", "XX"}};
    for (const C& c : casos) {
        v.tpComb = Q(c.tpComb);
        EXPECT_EQ(v.CombDescricao(), Q(c.texto)) << c.tpComb;
    }
}

} // namespace
