#pragma once

// The arithmetic of an NF-e being composed: item total and taxes, note totals and instalments.
// Every amount is fixed-point and rounded by the ABNT rule where the note's figures are written.

#include <QDate>
#include <QList>
#include <QString>

#include "Currency.h"

class TCrvConexao;

struct TItemCalculo
{
    Currency Quantidade, ValorUnitario, PercentualDesconto, ValorOutros;
    Currency AliqICMS, AliqIPI, AliqPIS, AliqCOFINS;
    // Results.
    Currency ValorDesconto, ValorTotal;
    Currency BaseICMS, ValorICMS, BaseIPI, ValorIPI, BasePIS, ValorPIS, BaseCOFINS, ValorCOFINS;
};

// Discount and total of the item (a quantity of 0 or less counts as 1).
void CalcularTotalItem(TItemCalculo& item);
// ICMS, PIS, COFINS and IPI of the item, from its discount already computed.
void CalcularImpostosItem(TItemCalculo& item);

// The ICMS withheld by substitution on an item: the base is the item's value net of its discount
// with the other charges on it and its IPI, raised by the added-value margin (`mva`, %) and reduced
// by `reducao` (%); the tax is the destination's internal rate on that base less the item's own ICMS.
struct TSubstituicaoTributaria
{
    Currency Base, Valor;
};
TSubstituicaoTributaria CalcularSubstituicao(Currency valorItem, Currency ipi, Currency mva, Currency aliquota,
                                             Currency icmsProprio, Currency reducao = Currency(0));
// Whether an item owes substitution by its situation: CST 10 under the normal regime, CSOSN 201,
// 202 or 203 under the simples national (regime 1).
bool SubstituicaoDevida(int regime, int cst, int csosn);

struct TParcelaNFe
{
    int Numero = 0;
    QDate Vencimento;
    Currency Valor;
};

// The instalments of a note: the payment form's surcharge and then its discount applied once to
// the total, split over the form's day rows (`dias`, in order); due dates from `emissao`.
QList<TParcelaNFe> CalcularParcelasNFe(Currency totalNota, Currency acrescimo, Currency desconto,
                                       const QList<int>& dias, const QDate& emissao, int diaVencimento);

// The direction a CFOP states by its first digit: 1, 2, 3 entry; 5, 6, 7 exit; anything else none.
enum class TDirecaoCFOP { Nenhuma, Entrada, Saida };
TDirecaoCFOP DirecaoCFOP(int cfop);

// The note's nature of operation from the CFOP's description: upper-cased and, when longer than
// the 60 characters the field holds, cut at the last whole word that fits.
QString NaturezaOperacao(const QString& descricaoCFOP);
