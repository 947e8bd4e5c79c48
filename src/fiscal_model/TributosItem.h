#pragma once

// The taxes of one document line, computed in one place for every document the shop issues (NF-e
// from the entry form, NFC-e from the counter, returns to customers and to suppliers).
//
// Plain values in: the item (quantity, price, discounts and charges of the line, the product's tax
// settings), the operation (states, recipient, regime) and, for a return, the referenced line with
// what earlier returns of it already took. Every figure the line's XML groups state comes out, each
// rounded once to the cent (half away from zero) from exact products of the inputs. No database,
// no screen: the roads read the rows and fill the document model from the result.
//
// Each rule names where it comes from (law, resolution, agreement, technical note); docs/tributos.md
// lists them with the place in the code. Where states differ, the choice is a setting of the
// company carried by the operation (DIFAL's base), with the agreement's rule as the default.

#include <QList>
#include <QString>
#include <QStringList>

#include "Currency.h"
#include "ValorDoProduto.h" // the line's product value (vProd), shared with the sale's rows

struct TDetCollectionItem;
struct TICMS;
struct TICMSTot;
class TDetCollection;

struct TItemTributos
{
    Currency Quantidade;          // 4 decimals
    Currency ValorUnitario;
    // The line's own discount: a percentage of its value, or a value typed as such (one of them).
    Currency PercentualDesconto, ValorDesconto;
    // Shares of the sale's discount and of its freight, insurance and other charges (surcharge
    // included) that fall on this line.
    Currency DescontoRateado, Frete, Seguro, Outros;

    int Origem = 0;               // 0..8; 1, 2, 3 and 8 are foreign goods
    int CST = 0;                  // normal regime
    int CSOSN = 0;                // simples nacional
    Currency AliqICMS;            // the product's ICMS rate: its internal rate in the emitter's state
    Currency ReducaoBC;           // pRedBC, %
    Currency AliqFCP;             // %
    Currency MVA;                 // %, the original margin (the destination's, for its own operations)
    Currency ReducaoBCST;         // pRedBCST, %
    Currency Diferimento;         // pDif, % of the operation's ICMS deferred (CST 51)
    Currency AliqIPI, AliqPIS, AliqCOFINS;
    // Fuel whose monophasic ICMS was retained before (CST 61): the ad rem rate the retention used,
    // in reais per unit of the line's quantity (litre, kilogram).
    Currency AdRemICMS;

    // Goods received with ICMS already withheld (CST 60, CSOSN 500): the purchase line's quantity
    // in stock units (the unit `Quantidade` counts) and what it stated of the withheld tax (base,
    // value, the substitute's own ICMS and the rate the withholding used, FCP included).
    Currency CompraQuantidade, CompraBaseSTRetida, CompraICMSSTRetido, CompraICMSSubstituto, CompraAliqST;

    // The approximate tax burden of the goods (federal, state, municipal), % of the value sold.
    Currency AliqTribFederal, AliqTribEstadual, AliqTribMunicipal;
};

struct TOperacaoTributos
{
    int Regime = 3;               // CRT: 1 simples nacional, 2 simples over the limit, 3 normal
    QString UFEmitente, UFDestinatario;
    bool Exterior = false;        // recipient abroad
    bool Contribuinte = true;     // recipient is an ICMS contributor (marks 1 and 2)
    // The goods end with the recipient (indFinal 1): no later resale, so no substitution, and the
    // IPI charged is part of the ICMS base. A recipient who is no contributor always is one.
    bool ConsumidorFinal = false;
    // The destination state's internal rate and FCP (the states' table); used by interstate
    // operations (adjusted margin, the destination's share).
    Currency AliqInternaDestino, AliqFCPDestino;
    Currency AliqCreditoSN;       // the company's credit rate (CSOSN 101 and 201)
    // The destination's share to a consumer on the "double base" (the destination's tax inside its
    // own base) instead of the agreement's single base; set where the destination's law asks it.
    bool DifalBaseDupla = false;

    bool ParaConsumidorFinal() const;

    bool Interestadual() const;
};

// The recipient as ICMS sees it, from its register: the mark ("1" contributor, "2" contributor
// exempt from registration, "9" not a contributor; no mark reads as "1") and its state
// registration. One who holds no registration is no contributor, whatever the mark says: a "1"
// without one is a "9" (MOC 7.0, E16a and E17: indIEDest 1 states the recipient's IE), so the
// document says 9 and indFinal 1 and the taxes are a final consumer's (no ST, the destination's
// share across states). Any other mark is a "9". The one reading of the mark for the document's
// recipient and for its taxes.
struct TDestinatarioICMS
{
    int IndIEDest = 9; // 1, 2 or 9
    QString IE;        // the registration the document states: digits, none for "2" (MOC 7.0 E16a, note 3)

    bool Contribuinte() const { return IndIEDest != 9; }
};
TDestinatarioICMS DestinatarioICMS(const QString& marca, const QString& inscricao);

// Every figure a line states.
struct TTributosItem
{
    Currency vProd, vDesc, vFrete, vSeg, vOutro;
    Currency pRedBC, vBC, pICMS, vICMS;
    Currency vICMSOp, pDif, vICMSDif; // CST 51: the operation's ICMS, the part deferred
    Currency vBCFCP, pFCP, vFCP;
    Currency pMVAST, pRedBCST, vBCST, pICMSST, vICMSST;
    Currency vBCFCPST, pFCPST, vFCPST;
    Currency vBCSTRet, pST, vICMSSTRet, vICMSSubstituto;
    Currency qBCMonoRet, adRemICMSRet, vICMSMonoRet; // CST 61: the monophasic ICMS retained before
    Currency pCredSN, vCredICMSSN;
    bool PartilhaUFDestino = false; // the ICMSUFDest group is stated
    Currency vBCUFDest, vBCFCPUFDest, pFCPUFDest, pICMSUFDest, pICMSInter, pICMSInterPart, vFCPUFDest,
        vICMSUFDest, vICMSUFRemet;
    Currency vBCIPI, pIPI, vIPI;
    Currency pDevol, vIPIDevol;
    Currency vBCPIS, pPIS, vPIS, vBCCOFINS, pCOFINS, vCOFINS;
    Currency vTribFederal, vTribEstadual, vTribMunicipal, vTotTrib; // approximate burden on the value sold
    bool SubstituicaoDevida = false;
    // The goods are under ST (charged or retained before) even where the line states no figure of
    // it: a purchase that came in under 1.403, a sale under 5.405. A return reads its CFOP from it.
    bool MercadoriaSobST = false;

    // What the line adds to the document's total (vNF).
    Currency ValorTotal() const;
};

// A return's referenced line: what it stated and what earlier live returns of it already took.
struct TLinhaReferenciada
{
    Currency Quantidade;          // the line's quantity
    TTributosItem Figuras;        // its figures
    Currency QuantidadeDevolvida; // by earlier returns
    TTributosItem FigurasDevolvidas;
};

// Counts a return of `quantidade` of the line with the figures it took (its returned IPI as the
// line's IPI), so the next return of the line takes its share of what is left.
void SomarDevolvido(TLinhaReferenciada& ref, Currency quantidade, const TTributosItem& devolvido);

// The situation a return's line states: the product's (`icms`.CST, or .CSOSN in the simple
// national, `regime` 1) when its group has room for every figure the return gives back, else
// "others" (90, 900), so that the totals, the sums of the figures, are the sums of what the items
// state. The simple national's groups have no room for an own FCP: it is left out of `t`.
void SituacaoDaDevolucao(TICMS& icms, TTributosItem& t, int regime);

// The situation a line to a final consumer states (every NFC-e line, an NF-e's when the recipient
// buys to use, indFinal 1): such a sale carries no ST and passes no simples nacional credit, so the
// product's situations that say so (CST 10, 30, 70; CSOSN 101, 201, 202, 203) become the same
// situation without it (00, 40, 20; 102, 103). `regime` 1: the CSOSN. A recipient who is no
// contributor (`contribuinte` false: every NFC-e) takes no deferral or suspension either: CST 50
// and 51 become 00, or 20 where the base is reduced (`icms.pRedBC`, so call it after the figures).
void SituacaoAoConsumidor(TICMS& icms, int regime, bool contribuinte = true);

// The CST a line of the normal regime is computed and stated under: deferral (51) and suspension
// (50) postpone the tax to a later stage between contributors, which a sale to one who is none
// ends, so there the operation is taxed in full: 00, or 20 with a reduced base.
int CSTDaOperacao(int cst, Currency reducaoBC, bool contribuinte);

// The simple national's contributions: a shop in it (CRT 1, and 2 over the sublimit, which pays
// only its ICMS apart) pays PIS, COFINS and IPI inside the single monthly payment, so a line states
// none of them: the product's code when it is one of no value (PIS/COFINS 04, 06-09; IPI 51-55),
// else PIS/COFINS 49 and IPI 99, the codes a product typed by hand is given. `pis`, `cofins`,
// `ipi`: the codes as numbers, changed in place; nothing for CRT 3.
void CodigosDoSimples(int regime, int& pis, int& cofins, int& ipi);

// What an NF-e of a shop in the simple national states in infCpl (Res. CGSN 140/2018 art. 59 §4º;
// LC 123/2006 art. 23 §§1º-2º): the two statements of every document of such a shop and, beside a
// credit passed (CSOSN 101, 201), its value and rate. Empty for CRT 3. Each line ends a sentence.
QStringList TextosDoSimples(int regime, Currency credito, Currency aliquotaCredito);

// The interstate rate between two states for goods of `origem`: 4 % for foreign goods, 7 % from the
// South and Southeast (Espírito Santo excepted) to the North, Northeast, Centre-West and Espírito
// Santo, 12 % otherwise (Res. SF 22/1989; foreign goods: Res. SF 13/2012). Zero when both states
// are the same.
Currency AliquotaInterestadual(const QString& ufOrigem, const QString& ufDestino, int origem);

// Whether the line owes ICMS by substitution: the goods' situation has it (CST 10, 30, 70; 90 and
// CSOSN 900 with a margin; CSOSN 201, 202, 203) and the recipient resells (never to a final
// consumer or a recipient who is no contributor).
bool DeveSubstituicao(const TItemTributos& item, const TOperacaoTributos& op);

// What the line lacks to be computed ("o % MVA", "a alíquota de ICMS", the destination's internal
// rate), joined by " e "; empty when nothing lacks. A return lacks nothing (it repeats its line).
QString FaltaParaTributos(const TItemTributos& item, const TOperacaoTributos& op);

// The line's figures. A return (`ref` given) takes each money figure in proportion to the quantity
// returned of the referenced line (the return that completes the line takes the remainder), never
// more than is left of it; its IPI becomes the returned IPI. Its vProd, when the item gives the
// referenced line's unit value, is quantity times that unit, as for any line. A return of more than is left throws
// std::invalid_argument (the roads refuse it earlier, with their message).
TTributosItem CalcularTributosItem(const TItemTributos& item, const TOperacaoTributos& op,
                                   const TLinhaReferenciada* ref = nullptr);

// How a line's goods bear ICMS by substitution: charged on this operation (the seller as the
// substitute), retained before (the seller substituted: CST 60, CSOSN 500) or not at all. A return
// reads it from the figures it gives back (what the referenced line stated).
enum class TSubstituicaoDaLinha { Nenhuma, Cobrada, Retida };
TSubstituicaoDaLinha SubstituicaoDaLinha(const TItemTributos& item, const TOperacaoTributos& op, const TTributosItem& t);

// The CFOP a line states: the one the shop set for the operation (the product's, the note's or the
// terminal's), or, for goods under substitution, its counterpart in the CFOP table (Convênio s/nº
// de 1970, annex as Ajuste SINIEF 07/2001 and later set it). Sales: 5101/5102 → 5401/5403 with ST
// charged, → 5405 with ST retained before; 6101/6102 → 6401/6403, → 6404. Returns: 1201/1202 →
// 1410/1411, 2201/2202 → 2410/2411, 5201/5202 → 5410/5411, 6201/6202 → 6410/6411. Any other CFOP
// (already an ST one, a transfer, a gift...) is kept.
int CFOPDaLinha(int cfop, TSubstituicaoDaLinha st);

// The CFOP of a line from the operation and the goods, never from a copy kept on the product: a sale
// (x.101/x.102 and their ST and consumer counterparts) or a return (x.201/x.202, x.410/x.411) is
// brought back to its kind and stated by the rule above; across states to one who is no
// contributor 6.107/6.108 (the table's note: any sale to a non-contributor); fuel (`combustivel`,
// goods with an ANP code) under its own codes, x.652/x.655 to a reseller, x.653/x.656 to a
// consumer (5.667 kept). Other CFOPs as CFOPDaLinha(cfop, st).
int CFOPDaLinha(int cfop, TSubstituicaoDaLinha st, const TOperacaoTributos& op, bool combustivel = false);

// The line's figures into the document model's item (ICMS, ICMSUFDest, IPI, PIS, COFINS, returned
// IPI and the product's values); the CSTs and codes are the caller's.
void AplicarTributos(TDetCollectionItem& det, const TTributosItem& t);

// The document's ICMSTot money figures as the sums of what its items state; vNF by the schema's rule.
void TotalizarItens(const TDetCollection& det, TICMSTot& total);

// Splits `total` over lines in proportion to their `pesos` (those not positive take none), each
// share rounded to the cent and the last line taking the rest, never a share of the other sign.
QList<Currency> RatearPorValor(Currency total, const QList<Currency>& pesos);
