/*
 * Prepares the input of the tax calculation from the company's parameters and a product's row, and
 * runs it for one counter line. The counter's operation starts from the company's and changes only
 * the buyer's side; the line then joins it with the product's rates and the typed figures. The
 * company's parameters are read at each call, so Parametros must exist by then.
 */
#include "TributosDoBalcao.h"

#include "Classe.Parametros.h"
#include "CrvQuery.h"

#include <utility>

namespace {

// A null column gives a default Currency instead of being converted.
Currency Coluna(const TCrvQuery& q, const char* nome)
{
    const TCrvField& f = q.FieldByName(QLatin1String(nome));
    return f.IsNull() ? Currency() : f.AsCurrency();
}

} // namespace

TOperacaoTributos OperacaoDaEmpresa()
{
    const TParametrosEmpresa& e = Parametros->Empresa;
    TOperacaoTributos op;
    op.Regime = e.REGIME_TRIB;
    op.UFEmitente = e.UF.trimmed().toUpper();
    op.UFDestinatario = op.UFEmitente;
    op.AliqCreditoSN = Currency::FromDouble(e.REGIME_TRIBALIQ).Arredondar(2);
    return op;
}

TOperacaoTributos OperacaoDoBalcao()
{
    TOperacaoTributos op = OperacaoDaEmpresa();
    op.Contribuinte = false;
    op.ConsumidorFinal = true;
    return op;
}

// The three columns looked up with FindField leave the item's value untouched when absent or null,
// so an item used again would keep the previous product's figures there.
void LerTributosDoProduto(TItemTributos& i, const TCrvQuery& p)
{
    const auto inteiro = [&](const char* c) { return p.FieldByName(QLatin1String(c)).AsInteger(); };
    i.Origem = inteiro("ID_CST_ORIGEM");
    i.CST = inteiro("ID_CST_ICMS");
    i.CSOSN = inteiro("ID_CSOSN_ICMS");
    i.AliqICMS = Coluna(p, "ALIQ_ICMS");
    i.MVA = Coluna(p, "ALIQ_ICMS1");
    i.AliqFCP = Coluna(p, "ALIQ_ICMS_FCP");
    i.ReducaoBC = Coluna(p, "REDBC_ICMS");
    // read where the statement names them (a short list of columns may not)
    for (const auto& [coluna, valor] : {std::pair{"REDBC_ICMSST", &i.ReducaoBCST}, std::pair{"PDIF_ICMS", &i.Diferimento},
                                         std::pair{"ADREM_ICMS", &i.AdRemICMS}})
        if (const TCrvField* f = p.FindField(QLatin1String(coluna)); f && !f->IsNull())
            *valor = f->AsCurrency();
    i.AliqIPI = Coluna(p, "ALIQ_IPI");
    i.AliqPIS = Coluna(p, "ALIQ_PIS");
    i.AliqCOFINS = Coluna(p, "ALIQ_COFINS");
}

TTributosItem TributosDaLinhaDoBalcao(const TCrvQuery& produto, Currency quantidade, Currency unitario, Currency desconto)
{
    TItemTributos i;
    LerTributosDoProduto(i, produto);
    i.Quantidade = quantidade;
    i.ValorUnitario = unitario;
    i.ValorDesconto = desconto;
    // Must follow LerTributosDoProduto, which has just stored the product's own IPI rate here; set
    // earlier, it would be overwritten.
    i.AliqIPI = Currency();
    return CalcularTributosItem(i, OperacaoDoBalcao());
}
