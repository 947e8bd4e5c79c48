// Items and products of the NF-e writer, with the special-product groups.
#include "pcnNFeW.h"

#include "CrvUtil.h"
#include "CrvValidador.h"
#include "CrvDFeUtil.h"
#include "pcnAuxiliar.h"
#include "pcnNFeWTextos.h"

// Writes the det part of the XML, one group per item of the model: first the product with its
// sub-groups, then the taxes, return data and notes. GerarDet runs the loop and hands the item's
// index down; each method looks the item up again by that index and appends to the shared Gerador,
// so the order of calls is the order of the tags. FVersaoNum decides which tags, sizes and limits
// apply, so it and the FormatoValor fields must be set before GerarDet runs. Values that fail a
// check are still written and leave an alert beside them.
#define S QStringLiteral

namespace {
// Serves both as the filler for a blank barcode and as the one text that skips the GTIN check, so
// both uses have to share this constant.
const QString kSemGTIN = S("SEM GTIN");
const QString kHomologacaoProd = S("NOTA FISCAL EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL");
} // namespace

// The groups inside det follow a fixed sequence: prod, imposto, the return group, infAdProd, then
// the item observations. Moving a call here moves its tags in the XML.
void TNFeW::GerarDet()
{
    TDetCollection& det = NFe->Det;
    for (int i = 0; i < det.Count(); ++i) {
        TDetCollectionItem& item = det[i];
        // The attribute takes nItem from the model, not the loop index, so the numbering is
        // whatever the caller put in the items.
        Gerador.wGrupo(S("det nItem=\"%1\"").arg(item.Prod.nItem), S("H01"));
        GerarDetProd(i);
        GerarDetImposto(i);
        // The return group appears only with a positive percentage; zero leaves it out altogether.
        if (item.pDevol > Currency())
            GerarDetDevol(i);
        Gerador.wCampo(tcStr, S("V01"), S("infAdProd"), 1, 500, 0, item.infAdProd,
                       S("Informações adicionais do Produto"));
        GerarDetObsItem(i);
        Gerador.wGrupo(S("/det"));
    }
    // Counted after the loop, so nothing is cut: 991 items are all written and the excess shows up
    // only as an alert. The other lists in this unit are handled the same way with their own
    // limits.
    AlertaMaximo(det.Count(), 990, S("H02"), S("nItem"), kItem);
}

// Writes the prod group in layout order, calling a sub-method at the point where each nested group
// belongs. Unlike the other methods here it takes the product by non-const reference, because it
// may fill in the two barcodes.
void TNFeW::GerarDetProd(int i)
{
    TProd& p = NFe->Det[i].Prod;
    TGerador& G = Gerador;
    // From 4.00 a blank barcode becomes the fixed text in the model itself, so whoever reads the
    // item afterwards sees it too. In lower versions a blank barcode stays blank. This has to come
    // before the cEAN and cEANTrib fields below.
    if (FVersaoNum >= 400) {
        if (p.cEAN.trimmed().isEmpty())
            p.cEAN = kSemGTIN;
        if (p.cEANTrib.trimmed().isEmpty())
            p.cEANTrib = kSemGTIN;
    }

    G.wGrupo(S("prod"), S("I01"));
    G.wCampo(tcStr, S("I02"), S("cProd"), 1, 60, 1, p.cProd, S("Código do produto ou serviço"));
    G.wCampo(tcStr, S("I03"), S("cEAN"), 0, 14, 1, p.cEAN, S("Código de Barra do Item"));
    // The length range of 0 to 14 says nothing about the code's validity, so real barcodes get a
    // second check; an empty error text means it passed. Blank and the filler text are skipped.
    if (!p.cEAN.isEmpty() && p.cEAN != kSemGTIN) {
        const QString erro = ErroDocumento(docGTIN, p.cEAN);
        if (!erro.isEmpty())
            G.wAlerta(S("I03"), S("cEAN"), S("Código de Barra do Item"), erro);
    }
    G.wCampo(tcStr, S("I03a"), S("cBarra"), 3, 30, 0, p.cBarra, S("Código de Barras próprio ou de terceiros"));
    // In the test environment an NFC-e shows the fixed warning in place of its first product's
    // description. The test is on nItem, not on the index, and the model's xProd is left as it
    // was. Model 55 and items from 2 on keep their own text.
    const bool homologacao = p.nItem == 1 && NFe->Ide.tpAmb == taHomologacao && NFe->Ide.modelo == 65;
    G.wCampo(tcStr, S("I04"), S("xProd"), 1, 120, 1, homologacao ? kHomologacaoProd : p.xProd,
             S("Descrição do Produto ou Serviço"));
    G.wCampo(tcStr, S("I05"), S("NCM"), 2, 8, FVersaoNum >= 200 ? 1 : 0, p.NCM, S("Código NCM"));
    // The field's range of 2 to 8 lets any length between them through; this narrows it to exactly
    // 2 or 8 digits. For example, "8471" has 4 digits and gets an alert, while "00" passes.
    const int digitosNCM = SomenteDigitos(p.NCM).size();
    if (digitosNCM != 2 && digitosNCM != 8)
        G.wAlerta(S("I05"), S("NCM"), S("Código NCM"), kInvalido);
    GerarDetProdNVE(i);
    // From 4.00 the CEST leads a small set of fields: indEscala and CNPJFab are written only when
    // the CEST holds at least one digit. cBenef and the gCred groups do not depend on it. Lower
    // versions write the CEST alone, under another field ID.
    if (FVersaoNum >= 400) {
        // Punctuation is dropped before the exact size of 7 is applied: "28.038.00" becomes
        // "2803800".
        const QString cest = SomenteDigitos(p.CEST);
        if (!cest.isEmpty()) {
            G.wCampo(tcStr, S("I05c"), S("CEST"), 7, 7, 1, cest, S("Código Identificador da Substitução Tributária"));
            G.wCampo(tcStr, S("I05d"), S("indEscala"), 1, 1, 0, IndEscalaToStr(p.indEscala),
                     S("Indicador de Escala de Produção"));
            G.wCampo(tcStr, S("I05e"), S("CNPJFab"), 14, 14, 0, p.CNPJFab, S("CNPJ do Fabricante da Mercadoria"));
        }
        G.wCampo(tcStr, S("I05f"), S("cBenef"), 8, 10, 0, p.cBenef,
                 S("Código de Benefício Fiscal na UF aplicado ao item"));
        GerarDetProdgCred(i);
    } else {
        G.wCampo(tcStr, S("I05w"), S("CEST"), 7, 7, 0, SomenteDigitos(p.CEST),
                 S("Código Identificador da Substitução Tributária"));
    }
    G.wCampo(tcStr, S("I06"), S("EXTIPI"), 2, 3, 0, p.EXTIPI, S("EX_TIPI"));
    // Only the digits go out, so "5.102" is written as "5102" and meets the exact size of 4.
    G.wCampo(tcEsp, S("I08"), S("CFOP"), 4, 4, 1, SomenteDigitos(p.CFOP), S("CFOP"));
    G.wCampo(tcStr, S("I09"), S("uCom"), 1, 6, 1, p.uCom, S("Unidade Comercial"));
    G.wCampo(tcDe4, S("I10"), S("qCom"), 0, 15, 1, ValorNFe(p.qCom), S("Quantidade Comercial"));
    // The number of decimals comes from the shared FormatoValor10ou4 setting, which vUnTrib uses
    // as well, so both unit prices keep the same precision.
    G.wCampo(FormatoValor10ou4, S("I10a"), S("vUnCom"), 0, 21, 1, p.vUnCom, S("Valor Unitário de Comercialização"));
    G.wCampo(tcDe2, S("I11"), S("vProd"), 0, 15, 1, ValorNFe(p.vProd), S("Valor Total Bruto dos Produtos ou Serviços"));
    G.wCampo(tcStr, S("I12"), S("cEANTrib"), 0, 14, 1, p.cEANTrib, S("Código de Barra do Item Tributação"));
    // Same rule as for cEAN: only a real code is checked, and the taxable unit's barcode gets its
    // own alert even when it repeats the commercial one.
    if (!p.cEANTrib.isEmpty() && p.cEANTrib != kSemGTIN) {
        const QString erro = ErroDocumento(docGTIN, p.cEANTrib);
        if (!erro.isEmpty())
            G.wAlerta(S("I12"), S("cEANTrib"), S("Código de Barra do Item Tributação"), erro);
    }
    G.wCampo(tcStr, S("I12a"), S("cBarraTrib"), 3, 30, 0, p.cBarraTrib,
             S("Código de Barras próprio ou de terceiros (Tributação)"));
    G.wCampo(tcStr, S("I13"), S("uTrib"), 1, 6, 1, p.uTrib, S("Unidade Tributável"));
    G.wCampo(tcDe4, S("I14"), S("qTrib"), 0, 15, 1, ValorNFe(p.qTrib), S("Quantidade Tributável"));
    G.wCampo(FormatoValor10ou4, S("I14a"), S("vUnTrib"), 0, 21, 1, p.vUnTrib, S("Valor unitário de Tributação"));
    G.wCampo(tcDe2, S("I15"), S("vFrete"), 0, 15, 0, ValorNFe(p.vFrete), S("Valor Total do Frete"));
    G.wCampo(tcDe2, S("I16"), S("vSeg"), 0, 15, 0, ValorNFe(p.vSeg), S("Valor Total do Seguro"));
    G.wCampo(tcDe2, S("I17"), S("vDesc"), 0, 15, 0, ValorNFe(p.vDesc), S("Valor do desconto"));
    G.wCampo(tcDe2, S("I17a"), S("vOutro"), 0, 15, 0, ValorNFe(p.vOutro), S("Outras Despesas Acessórias"));
    // The tag is left out below 2.00.
    if (FVersaoNum >= 200)
        G.wCampo(tcStr, S("I17b"), S("indTot"), 1, 1, 1, IndicadorTotalToStr(p.IndTot),
                 S("Indicador de soma no total da NFe"));
    GerarDetProdDI(i);
    GerarDetProddetExport(i);
    G.wCampo(tcStr, S("I30"), S("xPed"), 1, 15, 0, p.xPed, S("Pedido"));
    G.wCampo(tcStr, S("I31"), S("nItemPed"), 1, 6, 0, SomenteDigitos(p.nItemPed),
             S("Item do Pedido de Compra da DI – adição"));
    G.wCampo(tcStr, S("I70"), S("nFCI"), 36, 36, 0, p.nFCI, S("Número de Controle da FCI"));
    // The version test sits here, not in GerarDetProdRastro, which would write its groups for any
    // layout.
    if (FVersaoNum >= 400)
        GerarDetProdRastro(i);
    // These four are called for every item and each decides by itself whether it has data: a
    // chassis, a non-empty list or a positive ANP code. Nothing here makes them exclusive, so an
    // item filled for two of them gets both groups.
    GerarDetProdveicProd(i);
    GerarDetProdmed(i);
    GerarDetProdarma(i);
    GerarDetProdcomb(i);
    G.wCampo(tcStr, S("L109"), S("nRECOPI"), 20, 20, 0, p.nRECOPI, S("Número do RECOPI"));
    // A blank number is accepted because the field is optional; the validator runs only on one
    // that was filled in.
    if (!p.nRECOPI.trimmed().isEmpty() && !ValidarRECOPI(p.nRECOPI))
        G.wAlerta(S("L109"), S("nRECOPI"), S("Número do RECOPI"), kInvalido);
    G.wGrupo(S("/prod"));
}

// Writes one NVE tag per entry with no enclosing group. Every entry goes through the validator, so
// a bad one is reported once for each time it occurs.
void TNFeW::GerarDetProdNVE(int i)
{
    const TNVECollection& lista = NFe->Det[i].Prod.NVE;
    const QString desc = S("Nomenclatura de Valor Aduaneiro e Estatística");
    for (const auto& n : lista) {
        Gerador.wCampo(tcStr, S("I05a"), S("NVE"), 6, 6, 0, n.NVE, desc);
        if (!ValidarNVE(n.NVE))
            Gerador.wAlerta(S("I05a"), S("NVE"), desc, kInvalido);
    }
    AlertaMaximo(lista.Count(), 8, S("I05a"), S("NVE"), kItem);
}

void TNFeW::GerarDetProdgCred(int i)
{
    const TCredPresumidoCollection& lista = NFe->Det[i].Prod.CredPresumido;
    for (const auto& c : lista) {
        Gerador.wGrupo(S("gCred"), S("I05g"));
        Gerador.wCampo(tcStr, S("I05h"), S("cCredPresumido"), 8, 10, 1, c.cCredPresumido,
                       S("Código de Benefício Fiscal de Crédito Presumido na UF aplicado ao item"));
        // Format and maximum size have to change together: with two decimals "12.34" fits in 5
        // characters, with four "12.3456" needs 7.
        Gerador.wCampo(FormatoValor4ou2, S("I05i"), S("pCredPresumido"), 1, FUsar_tcDe4 ? 7 : 5, 1, c.pCredPresumido,
                       S("Percentual do Crédito Presumido"));
        Gerador.wCampo(tcDe2, S("I05j"), S("vCredPresumido"), 1, 15, 1, c.vCredPresumido,
                       S("Valor do Crédito Presumido"));
        Gerador.wGrupo(S("/gCred"));
    }
    AlertaMaximo(lista.Count(), 4, S("I05g"), S("gCred"), kItem);
}

// Writes each import declaration with its additions nested before the closing tag. The loop runs
// by index because GerarDetProdDIadi needs j to find the same declaration again.
void TNFeW::GerarDetProdDI(int i)
{
    const TDICollection& lista = NFe->Det[i].Prod.DI;
    TGerador& G = Gerador;
    for (int j = 0; j < lista.Count(); ++j) {
        const TDICollectionItem& di = lista[j];
        G.wGrupo(S("DI"), S("I18"));
        G.wCampo(tcStr, S("I19"), S("nDI"), 1, 15, 1, di.nDi, S("Numero do Documento de Importação DI/DSI/DA"));
        G.wCampo(tcDat, S("I20"), S("dDI"), 10, 10, 1, di.dDi, S("Data de registro da DI/DSI/DA"));
        G.wCampo(tcStr, S("I21"), S("xLocDesemb"), 1, 60, 1, di.xLocDesemb, S("Local de Desembaraço"));
        const QString descUF = S("Sigla da UF onde ocorreu o Desembaraço Aduaneiro");
        G.wCampo(tcStr, S("I22"), S("UFDesemb"), 2, 2, 1, di.UFDesemb, descUF);
        if (!ValidarUF(di.UFDesemb))
            G.wAlerta(S("I22"), S("UFDesemb"), descUF, kInvalido);
        G.wCampo(tcDat, S("I23"), S("dDesemb"), 10, 10, 1, di.dDesemb, S("Data do Desembaraço Aduaneiro"));
        // The transport route, the intermediation and the third party's data exist from 3.00 on; a
        // 2.00 document goes straight from dDesemb to cExportador.
        if (FVersaoNum >= 300) {
            G.wCampo(tcStr, S("I23a"), S("tpViaTransp"), 1, 2, 1, TipoViaTranspToStr(di.tpViaTransp),
                     S("Via de Transporte Internacional"));
            // The occurrence argument turns to 1 only for sea transport, so the AFRMM amount is
            // mandatory there and optional for the other routes.
            G.wCampo(tcDe2, S("I23b"), S("vAFRMM"), 0, 15, di.tpViaTransp == tvMaritima ? 1 : 0,
                     ValorNFe(di.vAFRMM), S("Valor da AFRMM"));
            G.wCampo(tcStr, S("I23c"), S("tpIntermedio"), 1, 1, 1, TipoIntermedioToStr(di.tpIntermedio),
                     S("Forma de Importação"));
            G.wCampoCNPJCPF(S("I23d"), S("I23d1"), di.CNPJ, false, true);
            G.wCampo(tcStr, S("I23e"), S("UFTerceiro"), 2, 2, 0, di.UFTerceiro, S("Sigla da UF"));
            // Unlike UFDesemb, which is always checked, this state is optional and is checked only
            // when present.
            if (!di.UFTerceiro.isEmpty() && !ValidarUF(di.UFTerceiro))
                G.wAlerta(S("I23e"), S("UFTerceiro"), S("Sigla da UF"), kInvalido);
        }
        G.wCampo(tcStr, S("I24"), S("cExportador"), 1, 60, 1, di.cExportador, S("Código do exportador"));
        GerarDetProdDIadi(i, j);
        G.wGrupo(S("/DI"));
    }
    AlertaMaximo(lista.Count(), 100, S("I18"), S("DI"), kItem);
}

// Writes the additions of declaration j of item i. The limit of 999 counts per declaration, not
// per item.
void TNFeW::GerarDetProdDIadi(int i, int j)
{
    const TAdiCollection& lista = NFe->Det[i].Prod.DI[j].adi;
    TGerador& G = Gerador;
    for (const auto& a : lista) {
        G.wGrupo(S("adi"), S("I25"));
        G.wCampo(tcInt, S("I26"), S("nAdicao"), 1, 3, 0, a.nAdicao, S("Numero da Adição"));
        G.wCampo(tcInt, S("I27"), S("nSeqAdic"), 1, 5, 1, a.nSeqAdi, S("Numero seqüencial do item dentro da adição"));
        G.wCampo(tcStr, S("I28"), S("cFabricante"), 1, 60, 1, a.cFabricante, S("Fabricante"));
        G.wCampo(tcDe2, S("I29"), S("vDescDI"), 0, 15, 0, ValorNFe(a.vDescDI), S("Valor do desconto do item da DI – adição"));
        G.wCampo(tcStr, S("I29a"), S("nDraw"), 1, 20, 0, a.nDraw, S("Número do Drawback"));
        // The drawback number is optional, so blank text does not reach the validator.
        if (!a.nDraw.trimmed().isEmpty() && !ValidarDrawback(a.nDraw))
            G.wAlerta(S("I29a"), S("nDraw"), S("Número do Drawback"), kInvalido);
        G.wGrupo(S("/adi"));
    }
    AlertaMaximo(lista.Count(), 999, S("I25"), S("adi"), kItem);
}

// Writes the export details. A detExport may hold only a drawback number, or even nothing; the
// nested exportInd depends on its own data.
void TNFeW::GerarDetProddetExport(int i)
{
    const TdetExportCollection& lista = NFe->Det[i].Prod.detExport;
    TGerador& G = Gerador;
    for (const auto& d : lista) {
        G.wGrupo(S("detExport"), S("I50"));
        G.wCampo(tcStr, S("I51"), S("nDraw"), 1, 20, 0, d.nDraw, S("Número do Drawback"));
        if (!d.nDraw.trimmed().isEmpty() && !ValidarDrawback(d.nDraw))
            G.wAlerta(S("I51"), S("nDraw"), S("Número do Drawback"), kInvalido);
        // Either field opens the indirect export group, and once it is open the registration
        // number, the key and the quantity are all written as mandatory, with both identifiers
        // checked. Filling only one of them therefore still submits the other to its validator.
        if (!d.nRE.isEmpty() || !d.chNFe.isEmpty()) {
            G.wGrupo(S("exportInd"), S("I52"));
            G.wCampo(tcStr, S("I53"), S("nRE"), 0, 12, 1, d.nRE, S("Número do Registro de Exportação"));
            if (!ValidarNumeroRE(d.nRE))
                G.wAlerta(S("I53"), S("nRE"), S("Número do Registro de Exportação"), kInvalido);
            G.wCampo(tcEsp, S("I54"), S("chNFe"), 44, 44, 1, SomenteDigitos(d.chNFe),
                     S("Chave de acesso das NF-e referenciadas"));
            if (!ValidarChaveAcesso(d.chNFe))
                G.wAlerta(S("I54"), S("chNFe"), S("Chave de acesso das NF-e referenciadas"), kInvalido);
            G.wCampo(tcDe4, S("I55"), S("qExport"), 0, 15, 1, ValorNFe(d.qExport), S("Qtde Exportada"));
            G.wGrupo(S("/exportInd"));
        }
        G.wGrupo(S("/detExport"));
    }
    AlertaMaximo(lista.Count(), 500, S("I50"), S("detExport"), kItem);
}

// Writes the batch tracking groups. From 4.00 they carry the lot, quantity and dates that lower
// versions place inside med.
void TNFeW::GerarDetProdRastro(int i)
{
    const TRastroCollection& lista = NFe->Det[i].Prod.rastro;
    TGerador& G = Gerador;
    for (const auto& r : lista) {
        G.wGrupo(S("rastro"), S("I80"));
        G.wCampo(tcStr, S("I81"), S("nLote"), 1, 20, 1, r.nLote, S("Número do Lote do medicamento"));
        G.wCampo(tcDe3, S("I82"), S("qLote"), 0, 11, 1, ValorNFe(r.qLote), S("Quantidade de produto no Lote do medicamento"));
        G.wCampo(tcDat, S("I83"), S("dFab"), 10, 10, 1, r.dFab, S("Data de fabricação"));
        G.wCampo(tcDat, S("I84"), S("dVal"), 10, 10, 1, r.dVal, S("Data de validade"));
        G.wCampo(tcStr, S("I85"), S("cAgreg"), 1, 20, 0, r.cAgreg, S("Código de Agregação"));
        G.wGrupo(S("/rastro"));
    }
    AlertaMaximo(lista.Count(), 500, S("I80"), S("rastro"), kItem);
}

// The chassis decides whether the item is a vehicle: when it is blank the method returns before
// opening the group, so the other vehicle fields are ignored.
void TNFeW::GerarDetProdveicProd(int i)
{
    const TveicProd& v = NFe->Det[i].Prod.veicProd;
    if (v.chassi.trimmed().isEmpty())
        return;
    TGerador& G = Gerador;
    const bool v200 = FVersaoNum >= 200;
    G.wGrupo(S("veicProd"), S("J01"));
    G.wCampo(tcStr, S("J02"), S("tpOp"), 1, 1, 1, TipoOperacaoToStr(v.tpOP), S("Tipo da operação"));
    G.wCampo(tcStr, S("J03"), S("chassi"), 17, 17, 1, v.chassi, S("Número do chassi"));
    G.wCampo(tcStr, S("J04"), S("cCor"), 1, 4, 1, v.cCor, S("Cor do Veículo"));
    G.wCampo(tcStr, S("J05"), S("xCor"), 1, 40, 1, v.xCor, S("Descrição da Cor"));
    G.wCampo(tcStr, S("J06"), S("pot"), 1, 4, 1, v.pot, S("Potência Motor"));
    // Version 2.00 changed both the tag and the size rule for the same model value: cilin takes 1
    // to 4 characters, CM3 exactly 4. CMT and CMKG below follow the same pattern with 9.
    if (v200)
        G.wCampo(tcStr, S("J07"), S("cilin"), 1, 4, 1, v.Cilin, S("Cilindradas"));
    else
        G.wCampo(tcStr, S("J07"), S("CM3"), 4, 4, 1, v.Cilin, S("Cilindradas"));
    G.wCampo(tcStr, S("J08"), S("pesoL"), 0, 9, 1, v.pesoL, S("Peso Líquido (em kg)"));
    G.wCampo(tcStr, S("J09"), S("pesoB"), 0, 9, 1, v.pesoB, S("Peso Bruto (em kg)"));
    G.wCampo(tcStr, S("J10"), S("nSerie"), 0, 9, 1, v.nSerie, S("Número de série"));
    G.wCampo(tcStr, S("J11"), S("tpComb"), 1, 2, 1, v.tpComb, S("Tipo de combustível"));
    G.wCampo(tcStr, S("J12"), S("nMotor"), 0, 21, 1, v.nMotor, S("Número de Motor"));
    if (v200)
        G.wCampo(tcStr, S("J13"), S("CMT"), 1, 9, 1, v.CMT, S("Capacidade Máxima de Tração"));
    else
        G.wCampo(tcStr, S("J13"), S("CMKG"), 9, 9, 1, v.CMT, S("Capacidade Máxima de Tração"));
    G.wCampo(tcStr, S("J14"), S("dist"), 0, 4, 1, v.dist, S("Distância entre os eixos"));
    G.wCampo(tcInt, S("J16"), S("anoMod"), 0, 4, 1, v.anoMod, S("Ano do Modelo de Fabricação"));
    G.wCampo(tcInt, S("J17"), S("anoFab"), 0, 4, 1, v.anoFab, S("Ano de Fabricação"));
    G.wCampo(tcStr, S("J18"), S("tpPint"), 0, 1, 1, v.tpPint, S("Tipo de Pintura"));
    G.wCampo(tcInt, S("J19"), S("tpVeic"), 0, 2, 1, v.tpVeic, S("Tipo de Veículo"));
    G.wCampo(tcInt, S("J20"), S("espVeic"), 0, 1, 1, v.espVeic, S("Espécie de veículo"));
    G.wCampo(tcStr, S("J21"), S("VIN"), 0, 1, 1, v.VIN, S("Condição do VIN"));
    G.wCampo(tcStr, S("J22"), S("condVeic"), 0, 1, 1, CondicaoVeiculoToStr(v.condVeic), S("Condições do Veículo"));
    G.wCampo(tcStr, S("J23"), S("cMod"), 0, 6, 1, v.cMod, S("Modelo do Veículo"));
    // These three fields close the group and exist only from 2.00 on.
    if (v200) {
        G.wCampo(tcStr, S("J24"), S("cCorDENATRAN"), 0, 2, 1, v.cCorDENATRAN, S("Código da Cor DENATRAN"));
        G.wCampo(tcInt, S("J25"), S("lota"), 1, 3, 1, v.lota, S("Indicador de lotação"));
        G.wCampo(tcInt, S("J26"), S("tpRest"), 1, 1, 1, v.tpRest, S("Restrição"));
    }
    G.wGrupo(S("/veicProd"));
}

// Writes the medicine groups in one of two shapes. From 4.00 a group holds the ANVISA code and the
// exemption reason, and the lots go to GerarDetProdRastro; below that it carries the lot itself.
// The maximum price closes both.
void TNFeW::GerarDetProdmed(int i)
{
    const TMedCollection& lista = NFe->Det[i].Prod.med;
    TGerador& G = Gerador;
    const QString descAnvisa = S("Código de Produto da ANVISA");
    for (const auto& m : lista) {
        G.wGrupo(S("med"), S("K01"));
        if (FVersaoNum >= 400) {
            G.wCampo(tcStr, S("K01a"), S("cProdANVISA"), 6, 13, 1, m.cProdANVISA, descAnvisa);
            // The minimum size of 6 is there to admit the word ISENTO. Any other six-character
            // value, such as "123456", would pass the range, so it is reported here.
            if (m.cProdANVISA.size() == 6 && m.cProdANVISA != QLatin1String("ISENTO"))
                G.wAlerta(S("K01a"), S("cProdANVISA"), descAnvisa, S("Valor inválido."));
            G.wCampo(tcStr, S("K01b"), S("xMotivoIsencao"), 1, 255, 0, m.xMotivoIsencao, descAnvisa);
        } else {
            G.wCampo(tcStr, S("K02"), S("nLote"), 1, 20, 1, m.nLote, S("Número do Lote do medicamento"));
            G.wCampo(tcDe3, S("K03"), S("qLote"), 0, 11, 1, ValorNFe(m.qLote),
                     S("Quantidade de produto no Lote do medicamento"));
            G.wCampo(tcDat, S("K04"), S("dFab"), 10, 10, 1, m.dFab, S("Data de fabricação"));
            G.wCampo(tcDat, S("K05"), S("dVal"), 10, 10, 1, m.dVal, S("Data de validade"));
        }
        G.wCampo(tcDe2, S("K06"), S("vPMC"), 0, 15, 1, ValorNFe(m.vPMC), S("Preço Máximo ao Consumidor"));
        G.wGrupo(S("/med"));
    }
    // The limit follows the shape: one medicine group per item from 4.00, where lots are listed
    // apart, and 500 before, where each lot needs its own med.
    AlertaMaximo(lista.Count(), FVersaoNum >= 400 ? 1 : 500, S("K01"), S("med"), kItem);
}

// Writes one group per firearm with all four fields mandatory; an empty list writes nothing.
void TNFeW::GerarDetProdarma(int i)
{
    const TArmaCollection& lista = NFe->Det[i].Prod.arma;
    TGerador& G = Gerador;
    for (const auto& a : lista) {
        G.wGrupo(S("arma"), S("L01"));
        G.wCampo(tcStr, S("L02"), S("tpArma"), 1, 1, 1, TipoArmaToStr(a.tpArma), S("Indicador do tipo de arma de fogo"));
        G.wCampo(tcStr, S("L03"), S("nSerie"), 1, 15, 1, a.nSerie, S("Número de série"));
        G.wCampo(tcStr, S("L04"), S("nCano"), 1, 15, 1, a.nCano, S("Numero de série do cano"));
        G.wCampo(tcStr, S("L05"), S("descr"), 1, 256, 1, a.descr, S("Descrição completa"));
        G.wGrupo(S("/arma"));
    }
    AlertaMaximo(lista.Count(), 500, S("L01"), S("arma"), kItem);
}

// Writes the fuel group for items with a positive ANP code. Identification comes first and then,
// depending on version and ICMS values, either the consumption state with CIDE, pump and origin
// data, or CIDE with the separate ICMS groups.
void TNFeW::GerarDetProdcomb(int i)
{
    const TComb& c = NFe->Det[i].Prod.comb;
    if (c.cProdANP <= 0)
        return;
    TGerador& G = Gerador;
    G.wGrupo(S("comb"), S("L01"));
    G.wCampo(tcInt, S("L102"), S("cProdANP"), 9, 9, 1, c.cProdANP, S("Código do produto ANP"));
    if (FVersaoNum < 400) {
        G.wCampo(tcDe4, S("L102a"), S("pMixGN"), 0, 6, 0, ValorNFe(c.pMixGN), S("Percentual de Gás Natural"));
    } else {
        G.wCampo(tcStr, S("LA03"), S("descANP"), 2, 95, 1, c.descANP, S("Descrição do produto conforme ANP"));
        // The GLP percentages and the starting value are written for this single ANP code; with
        // any other code they are ignored even when filled.
        if (c.cProdANP == 210203001) {
            // Exactly 100 goes out with two decimals because "100.0000" takes 8 characters against
            // the maximum of 7, while "100.00" takes 6. Anything lower, such as "45.5000", fits
            // with four. The ID and tag arrive as plain char pointers, which the literal macro
            // cannot wrap, hence QLatin1String.
            auto percentualGLP = [&](const char* id, const char* tag, Currency v, const QString& desc) {
                if (v == Currency(100))
                    G.wCampo(tcDe2, QLatin1String(id), QLatin1String(tag), 1, 7, 0, ValorNFe(v), desc);
                else
                    G.wCampo(tcDe4, QLatin1String(id), QLatin1String(tag), 1, 7, 1, ValorNFe(v), desc);
            };
            percentualGLP("LA03a", "pGLP", c.pGLP, S("Percentual do GLP derivado do petróleo no produto GLP"));
            percentualGLP("LA03b", "pGNn", c.pGNn, S("Percentual de Gás Natural Nacional – GLGNn para o produto GLP"));
            percentualGLP("LA03c", "pGNi", c.pGNi, S("Percentual de Gás Natural Importado – GLGNi para o produto GLP"));
            G.wCampo(tcDe2, S("LA03d"), S("vPart"), 1, 15, 1, ValorNFe(c.vPart), S("Valor de partida"));
        }
    }
    // Presence is tested here, so the field can be passed as mandatory with a minimum size of 0.
    // The ambient-temperature quantity below is likewise written only when it is not zero.
    if (!c.CODIF.trimmed().isEmpty())
        G.wCampo(tcEsp, S("L103"), S("CODIF"), 0, 21, 1, c.CODIF, S("Código de autorização / registro do CODIF"));
    if (!c.qTemp.IsZero())
        G.wCampo(tcDe4, S("L104"), S("qTemp"), 1, 16, 1, ValorNFe(c.qTemp),
                 S("Quantidade de combustível faturada à temperatura ambiente."));

    // True only when all eight ICMS amounts of the three fuel sub-groups are zero; a single
    // non-zero one, even negative, makes it false.
    const bool semICMS = c.ICMS.vBCICMS.IsZero() && c.ICMS.vICMS.IsZero() && c.ICMS.vBCICMSST.IsZero()
                         && c.ICMS.vICMSST.IsZero() && c.ICMSInter.vBCICMSSTDest.IsZero()
                         && c.ICMSInter.vICMSSTDest.IsZero() && c.ICMSCons.vBCICMSSTCons.IsZero()
                         && c.ICMSCons.vICMSSTCons.IsZero();
    // From 2.00 the first branch is taken whatever the ICMS amounts are, and they are not written.
    // Below 2.00 it needs all of them at zero; otherwise the ICMS groups are written and the
    // consumption state goes inside ICMSCons instead of directly under comb.
    if (FVersaoNum >= 200 || semICMS) {
        G.wCampo(tcStr, S("L120"), S("UFCons"), 2, 2, 1, c.UFcons, S("Sigla da UF de consumo"));
        if (!ValidarUF(c.UFcons))
            G.wAlerta(S("L120"), S("UFcons"), S("Sigla da UF de consumo"), kInvalido);
        GerarDetProdcombCIDE(i);
        // A nozzle number above zero marks the pump readings as present; the called method does
        // not test for it.
        if (c.encerrante.nBico > 0)
            GerarDetProdcombencerrante(i);
        G.wCampo(tcDe4, S("LA17"), S("pBio"), 1, 7, 0, ValorNFe(c.pBio), S("Percentual do índice de mistura do Biodiesel"));
        if (c.origComb.Count() > 0)
            GerarDetProdcomborigComb(i);
    } else {
        GerarDetProdcombCIDE(i);
        GerarDetProdcombICMSComb(i);
        GerarDetProdcombICMSInter(i);
        GerarDetProdcombICMSCons(i);
    }
    G.wGrupo(S("/comb"));
}

// One positive value among the three is enough to open the group, and then all three are written,
// zeros included. The return has to stay ahead of the opening tag, or an empty CIDE would be left
// in the text.
void TNFeW::GerarDetProdcombCIDE(int i)
{
    const TCIDE& c = NFe->Det[i].Prod.comb.CIDE;
    if (!(c.qBCProd > Currency() || c.vAliqProd > Currency() || c.vCIDE > Currency()))
        return;
    Gerador.wGrupo(S("CIDE"), S("L105"));
    Gerador.wCampo(tcDe4, S("L106"), S("qBCProd"), 1, 16, 1, ValorNFe(c.qBCProd), S("BC da CIDE"));
    Gerador.wCampo(tcDe4, S("L107"), S("vAliqProd"), 1, 15, 1, ValorNFe(c.vAliqProd), S("Valor da alíquota (em reais)"));
    Gerador.wCampo(tcDe2, S("L108"), S("vCIDE"), 1, 15, 1, ValorNFe(c.vCIDE), S("Valor da CIDE"));
    Gerador.wGrupo(S("/CIDE"));
}

// Writes the pump readings at the start and end of the fuelling with three decimals. The pump
// number is optional, while nozzle and tank are mandatory.
void TNFeW::GerarDetProdcombencerrante(int i)
{
    const Tencerrante& e = NFe->Det[i].Prod.comb.encerrante;
    TGerador& G = Gerador;
    G.wGrupo(S("encerrante"), S("LA11"));
    G.wCampo(tcInt, S("LA12"), S("nBico"), 1, 3, 1, e.nBico, S("Número de identificação do bico"));
    G.wCampo(tcInt, S("LA13"), S("nBomba"), 1, 3, 0, e.nBomba, S("Número de identificação da bomba"));
    G.wCampo(tcInt, S("LA14"), S("nTanque"), 1, 3, 1, e.nTanque, S("Número de identificação do tanque"));
    G.wCampo(tcDe3, S("LA15"), S("vEncIni"), 1, 15, 1, ValorNFe(e.vEncIni),
             S("Valor do Encerrante no início do abastecimento"));
    G.wCampo(tcDe3, S("LA16"), S("vEncFin"), 1, 15, 1, ValorNFe(e.vEncFin),
             S("Valor do Encerrante no final do abastecimento"));
    G.wGrupo(S("/encerrante"));
}

// Writes the origin of the fuel, one group per entry with its state and percentage. The
// percentages are not added up or compared with each other here.
void TNFeW::GerarDetProdcomborigComb(int i)
{
    const TorigCombCollection& lista = NFe->Det[i].Prod.comb.origComb;
    TGerador& G = Gerador;
    for (const auto& o : lista) {
        G.wGrupo(S("origComb"), S("LA18"));
        G.wCampo(tcStr, S("LA19"), S("indImport"), 1, 1, 1, indImportToStr(o.indImport), S("indicador de importação"));
        G.wCampo(tcInt, S("LA20"), S("cUFOrig"), 2, 2, 1, o.cUFOrig, S("Código IBGE da UF"));
        G.wCampo(tcDe4, S("LA21"), S("pOrig"), 1, 7, 1, ValorNFe(o.pOrig), S("Percentual originário para a UF"));
        G.wGrupo(S("/origComb"));
    }
    AlertaMaximo(lista.Count(), 30, S("LA18"), S("origComb"), kItem);
}

// Has no presence test, unlike the Inter and Cons groups: whenever GerarDetProdcomb takes the ICMS
// branch this group is written, even if its own four values are zero.
void TNFeW::GerarDetProdcombICMSComb(int i)
{
    const TICMSComb& c = NFe->Det[i].Prod.comb.ICMS;
    TGerador& G = Gerador;
    G.wGrupo(S("ICMSComb"), S("L109"));
    G.wCampo(tcDe2, S("L110"), S("vBCICMS"), 1, 15, 1, ValorNFe(c.vBCICMS), S("BC do ICMS"));
    G.wCampo(tcDe2, S("L111"), S("vICMS"), 1, 15, 1, ValorNFe(c.vICMS), S("Valor do ICMS"));
    G.wCampo(tcDe2, S("L112"), S("vBCICMSST"), 1, 15, 1, ValorNFe(c.vBCICMSST), S("BC do ICMS ST retido"));
    G.wCampo(tcDe2, S("L113"), S("vICMSST"), 1, 15, 1, ValorNFe(c.vICMSST), S("Valor do ICMS Substituição Tributaria"));
    G.wGrupo(S("/ICMSComb"));
}

// Written when either destination amount is positive; both are then mandatory, so the other may go
// out as zero.
void TNFeW::GerarDetProdcombICMSInter(int i)
{
    const TICMSInter& c = NFe->Det[i].Prod.comb.ICMSInter;
    if (!(c.vBCICMSSTDest > Currency() || c.vICMSSTDest > Currency()))
        return;
    Gerador.wGrupo(S("ICMSInter"), S("L114"));
    Gerador.wCampo(tcDe2, S("L115"), S("vBCICMSSTDest"), 1, 15, 1, ValorNFe(c.vBCICMSSTDest),
                   S("BC do ICMS ST da UF de destino"));
    Gerador.wCampo(tcDe2, S("L116"), S("vICMSSTDest"), 1, 15, 1, ValorNFe(c.vICMSSTDest),
                   S("Valor do ICMS Substituição Tributaria da UF de Destino"));
    Gerador.wGrupo(S("/ICMSInter"));
}

// The state alone is enough to open this group, so it can appear with both amounts at zero. If an
// amount opens it and the state is blank, the blank state still goes through the check.
void TNFeW::GerarDetProdcombICMSCons(int i)
{
    const TICMSCons& c = NFe->Det[i].Prod.comb.ICMSCons;
    if (!(c.vBCICMSSTCons > Currency() || c.vICMSSTCons > Currency() || !c.UFcons.trimmed().isEmpty()))
        return;
    TGerador& G = Gerador;
    G.wGrupo(S("ICMSCons"), S("L117"));
    G.wCampo(tcDe2, S("L118"), S("vBCICMSSTCons"), 1, 15, 1, ValorNFe(c.vBCICMSSTCons),
             S("Valor do ICMS ST da UF de consumo"));
    G.wCampo(tcDe2, S("L119"), S("vICMSSTCons"), 1, 15, 1, ValorNFe(c.vICMSSTCons),
             S("Valor do ICMS Substituição Tributaria da UF de Consumo"));
    G.wCampo(tcStr, S("L120"), S("UFCons"), 2, 2, 1, c.UFcons, S("Sigla da UF de consumo"));
    if (!ValidarUF(c.UFcons))
        G.wAlerta(S("L120"), S("UFcons"), S("Sigla da UF de consumo"), kInvalido);
    G.wGrupo(S("/ICMSCons"));
}

// Writes the imposto group, in which an item is taxed either as a service or as goods: ISSQN and
// ICMS are never both written. The PIS and COFINS groups are called in either case.
void TNFeW::GerarDetImposto(int i)
{
    const TImposto& imp = NFe->Det[i].Imposto;
    Gerador.wGrupo(S("imposto"), S("M01"));
    Gerador.wCampo(tcDe2, S("M02"), S("vTotTrib"), 1, 15, 0, ValorNFe(imp.vTotTrib),
                   S("Valor Aproximado Total de Tributos"));
    // A tax situation marks a service in any version. From 3.10 a service list code is enough by
    // itself: with only cListServ filled, 310 gives the ISSQN branch and 300 the ICMS one.
    const bool servico = imp.ISSQN.cSitTrib != ISSQNcSitTribVazio
                         || (FVersaoNum > 300 && !imp.ISSQN.cListServ.isEmpty());
    if (servico) {
        // Services may carry IPI only from 3.00 on, and it comes before ISSQN; import tax is left
        // to the goods branch.
        if (FVersaoNum >= 300)
            GerarDetImpostoIPI(i);
        GerarDetImpostoISSQN(i);
    } else {
        GerarDetImpostoICMS(i);
        GerarDetImpostoIPI(i);
        GerarDetImpostoII(i);
    }
    GerarDetImpostoPIS(i);
    GerarDetImpostoPISST(i);
    GerarDetImpostoCOFINS(i);
    GerarDetImpostoCOFINSST(i);
    // The destination state's share is written only when its interstate sharing percentage is
    // positive; the amounts in ICMSUFDest do not open it by themselves.
    if (imp.ICMSUFDest.pICMSInterPart > Currency())
        GerarDetImpostoICMSUFDest(i);
    Gerador.wGrupo(S("/imposto"));
}

#undef S
