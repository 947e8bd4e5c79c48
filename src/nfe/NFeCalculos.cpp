#include "NFeCalculos.h"

#include "App.Funcoes.h"

namespace {
Currency R2(Currency v) { return RoundABNT(v, 2); }
Currency R4(Currency v) { return RoundABNT(v, 4); }
} // namespace

void CalcularTotalItem(TItemCalculo& i)
{
    if (i.Quantidade <= Currency(0))
        i.Quantidade = Currency(1);
    const Currency q = R4(i.Quantidade);
    const Currency u = R2(i.ValorUnitario);
    const Currency p = R2(i.PercentualDesconto);
    const Currency du = R2(CalcularPercentual(u, p));
    const Currency n = R2(u - du);
    i.ValorDesconto = R2(du * q);
    i.ValorTotal = R2(q * n);
}

void CalcularImpostosItem(TItemCalculo& i)
{
    const Currency q = R2(i.Quantidade) > Currency(0) ? R2(i.Quantidade) : Currency(1);
    const Currency du = R2(i.ValorDesconto / q);
    const Currency u = R2(i.ValorUnitario);
    const Currency icms = R2(i.AliqICMS), ipi = R2(i.AliqIPI), pis = R2(i.AliqPIS), cofins = R2(i.AliqCOFINS);
    i.BaseICMS = icms > Currency(0) ? R2(i.ValorOutros + q * (u - du)) : Currency(0);
    i.ValorICMS = icms > Currency(0) ? R2(CalcularPercentual(i.BaseICMS, icms)) : Currency(0);
    i.BasePIS = pis > Currency(0) ? R2(i.BaseICMS - i.ValorICMS) : Currency(0);
    i.ValorPIS = pis > Currency(0) ? R2(CalcularPercentual(i.BasePIS, pis)) : Currency(0);
    i.BaseCOFINS = cofins > Currency(0) ? R2(i.BaseICMS - i.ValorICMS) : Currency(0);
    i.ValorCOFINS = cofins > Currency(0) ? R2(CalcularPercentual(i.BaseCOFINS, cofins)) : Currency(0);
    i.BaseIPI = ipi > Currency(0) ? R2(i.BaseICMS) : Currency(0);
    i.ValorIPI = ipi > Currency(0) ? R2(CalcularPercentual(i.BaseIPI, ipi)) : Currency(0);
}

TSubstituicaoTributaria CalcularSubstituicao(Currency valorItem, Currency ipi, Currency mva, Currency aliquota,
                                             Currency icmsProprio, Currency reducao)
{
    const Currency cem(100);
    Currency base = R2((valorItem + ipi) * (cem + mva) / cem);
    if (reducao > Currency(0))
        base = R2(base * (cem - reducao) / cem);
    const Currency valor = R2(CalcularPercentual(base, aliquota)) - icmsProprio;
    return {base, valor > Currency(0) ? valor : Currency(0)};
}

bool SubstituicaoDevida(int regime, int cst, int csosn)
{
    return regime == 1 ? (csosn == 201 || csosn == 202 || csosn == 203) : cst == 10;
}

QList<TParcelaNFe> CalcularParcelasNFe(Currency total, Currency acrescimo, Currency desconto, const QList<int>& dias,
                                       const QDate& emissao, int diaVencimento)
{
    // Surcharge and discount once, on the total (applying them again to each instalment left the
    // last one a large negative remainder).
    total = total + CalcularPercentual(total, acrescimo);
    total = total - CalcularPercentual(total, desconto);
    const QList<Currency> valores = DividirEmParcelas(R2(total), static_cast<int>(dias.size()));
    QList<TParcelaNFe> parcelas;
    for (int i = 0; i < valores.size(); ++i)
        parcelas.append({i + 1, VencimentoParcela(emissao, dias[i], diaVencimento), valores[i]});
    return parcelas;
}

TDirecaoCFOP DirecaoCFOP(int cfop)
{
    switch (cfop / 1000) {
    case 1:
    case 2:
    case 3:
        return TDirecaoCFOP::Entrada;
    case 5:
    case 6:
    case 7:
        return TDirecaoCFOP::Saida;
    default:
        return TDirecaoCFOP::Nenhuma;
    }
}

QString NaturezaOperacao(const QString& descricaoCFOP)
{
    constexpr int kTamanho = 60;
    const QString texto = descricaoCFOP.trimmed().toUpper();
    if (texto.size() <= kTamanho)
        return texto;
    // a word that runs past the limit is left out whole
    const qsizetype espaco = texto.at(kTamanho) == QLatin1Char(' ') ? kTamanho : texto.lastIndexOf(QLatin1Char(' '), kTamanho - 1);
    return espaco > 0 ? texto.left(espaco).trimmed() : texto.left(kTamanho);
}
