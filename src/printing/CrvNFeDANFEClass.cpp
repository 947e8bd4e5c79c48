/*
 * Builds the texts that the NF-e DANFE and NFC-e DANFCe forms print. Item details start in
 * ManterinfAdProd, which joins the tax estimate with the vehicle, medicine, batch, arms and fuel
 * texts; document notes start in ManterInformacoesDadosAdicionais, which joins its pieces in a
 * fixed order and then turns the line-break character into real breaks. The text builders are
 * const and depend on the document and the public settings, and they return an empty string when
 * their group is absent or switched off, so callers can concatenate without testing. Two setter
 * pairs keep dependent settings consistent, and the tax percentage mode must be chosen before its
 * custom value.
 */
#include "CrvNFeDANFEClass.h"

#include "CrvUtil.h"
#include "CrvValidador.h"
#include "pcnAuxiliar.h"
#include "pcnNFe.h"

namespace {

// Guards each indexed access to Det. Items count from zero, so with 3 items the indexes 0 to 2
// pass and -1 or 3 is refused, which makes the caller return an empty text.
bool ItemValido(const TNFe& nfe, int item)
{
    return item >= 0 && item < nfe.Det.Count();
}

QString DataDanfe(TDateTime d)
{
    return DataDeTDateTime(d).toString(QStringLiteral("dd/MM/yyyy"));
}

// In Qt formats MM is the month and mm the minutes, and hh without an AM/PM marker runs on the
// 24-hour clock, so the letter case matters here.
QString DataHoraDanfe(TDateTime d)
{
    return DeTDateTime(d).toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
}

// The mask sets the number of decimals: callers pass two for money, three for quantities and four
// for fuel volumes and CIDE rates. It is read as Latin-1, so keep masks to plain characters.
QString Mascara(Currency v, const char* m)
{
    return FormatarMascaraBR(v, QString::fromLatin1(m));
}

// Lines each followed by the separator, the whole preceded by it; empty when no line.
QString Detalhes(const QStringList& linhas, const QString& sep)
{
    // Without this test an empty list would still yield two separators in a row, and items with no
    // details would print blank lines.
    if (linhas.isEmpty())
        return {};
    // With the separator ";" and the lines A and B this gives ";A;B;".
    return sep + linhas.join(sep) + sep;
}

} // namespace

// ---------------------------------------------------------------- NF-e DANFE

TCrvNFeDANFEClass::TCrvNFeDANFEClass() = default;

// Leaving ptPersonalizado discards the custom percentage, so coming back to that mode starts from
// 0 until a new value is set.
void TCrvNFeDANFEClass::SetTributosPercentual(TpcnPercentualTributos v)
{
    m_tributosPercentual = v;
    if (v != ptPersonalizado)
        m_percentualPersonalizado = 0;
}

// Takes effect only in ptPersonalizado mode. Passing 12.5 while the mode is ptValorProdutos stores
// 0, so call SetTributosPercentual(ptPersonalizado) first.
void TCrvNFeDANFEClass::SetTributosPercentualPersonalizado(double v)
{
    m_percentualPersonalizado = m_tributosPercentual == ptPersonalizado ? v : 0;
}

// Extends the inherited item text. The tax estimate has its own switch, ExibeTotalTributosItem,
// and is added even when ImprimeDetalhamentoEspecifico is off; the five product groups depend on
// the latter. The helpers called here are virtual, so a form that overrides one changes its part
// of this text.
QString TCrvNFeDANFEClass::ManterinfAdProd(const TNFe& aNFE, int inItem) const
{
    QString r = TCrvDFeDANFeReport::ManterinfAdProd(aNFE, inItem) + ManterValAprox(aNFE, inItem);
    if (ImprimeDetalhamentoEspecifico)
        r += ManterVeiculos(aNFE, inItem) + ManterMedicamentos(aNFE, inItem) + ManterRastro(aNFE, inItem) +
             ManterArma(aNFE, inItem) + ManterCombustivel(aNFE, inItem);
    return r;
}

// Appends the approximate tax of the item and its share of a base amount. An item whose vTotTrib
// is zero gets no text. Unlike the group texts, this one starts with the separator but does not
// end with it.
QString TCrvNFeDANFEClass::ManterValAprox(const TNFe& aNFE, int inItem) const
{
    if (!ExibeTotalTributosItem || !ItemValido(aNFE, inItem))
        return {};
    const TDetCollectionItem& d = aNFE.Det[inItem];
    const Currency trib = d.Imposto.vTotTrib;
    if (trib == Currency())
        return {};
    QString r = SeparadorDetalhamentos() + QStringLiteral("Val Aprox Tributos: ") + Mascara(trib, ",0.00");
    // The product value is the base for each mode except ptValorNF; the custom percentage plays no
    // part in this text.
    Currency base = d.Prod.vProd;
    // Approximates the item's share of the invoice total by adding freight, other charges,
    // insurance, IPI and ICMS-ST. Tax of 18 on a product of 100 gives 18%; with freight of 20 the
    // base becomes 120 and the result 15%.
    if (m_tributosPercentual == ptValorNF)
        base = d.Prod.vProd + d.Prod.vFrete + d.Prod.vOutro + d.Prod.vSeg + d.Imposto.IPI.vIPI + d.Imposto.ICMS.vICMSST;
    // A zero base would divide by zero, so the amount is then printed without a percentage.
    if (base != Currency())
        r += QStringLiteral(" (") + FormatarNumeroBR(trib.ToDouble() * 100 / base.ToDouble(), 2) + QStringLiteral("%)");
    return r;
}

// An empty chassis number means the item carries no vehicle, whatever the other fields hold.
QString TCrvNFeDANFEClass::ManterVeiculos(const TNFe& aNFE, int inItem) const
{
    if (!ItemValido(aNFE, inItem))
        return {};
    const TveicProd& v = aNFE.Det[inItem].Prod.veicProd;
    if (v.chassi.isEmpty())
        return {};
    QStringList l;
    // The set iterates in ascending enum order, so lines print in the order TDetVeiculo declares
    // its values, not the order in which a form inserted them. A new enum value also needs a case
    // here, or it prints nothing.
    for (TDetVeiculo campo : DetVeiculos) {
        switch (campo) {
        case dv_tpOp: l << QStringLiteral("TIPO DA OPERAÇÃO: ") + TipoOperacaoVeiculoToDescricao(v.tpOP); break;
        case dv_chassi: l << QStringLiteral("CHASSI: ") + v.chassi; break;
        case dv_cCor: l << QStringLiteral("CÓDIGO DA COR: ") + v.cCor; break;
        case dv_xCor: l << QStringLiteral("NOME DA COR: ") + v.xCor; break;
        case dv_pot: l << QStringLiteral("POTÊNCIA DO MOTOR: ") + v.pot; break;
        case dv_cilin: l << QStringLiteral("CILINDRADAS: ") + v.Cilin; break;
        case dv_pesoL: l << QStringLiteral("PESO LÍQUIDO: ") + v.pesoL; break;
        case dv_pesoB: l << QStringLiteral("PESO BRUTO: ") + v.pesoB; break;
        case dv_nSerie: l << QStringLiteral("NÚMERO DE SÉRIE: ") + v.nSerie; break;
        case dv_tpComb: l << QStringLiteral("COMBUSTÍVEL: ") + CombustivelVeiculoToDescricao(v.tpComb); break;
        case dv_nMotor: l << QStringLiteral("NÚMERO DO MOTOR: ") + v.nMotor; break;
        case dv_CMT: l << QStringLiteral("CAP. MÁX. TRAÇÃO: ") + v.CMT; break;
        case dv_dist: l << QStringLiteral("DISTÂNCIA ENTRE EIXOS: ") + v.dist; break;
        case dv_anoMod: l << QStringLiteral("ANO DO MODELO: ") + QString::number(v.anoMod); break;
        case dv_anoFab: l << QStringLiteral("ANO DE FABRICAÇÃO: ") + QString::number(v.anoFab); break;
        case dv_tpPint: l << QStringLiteral("TIPO DE PINTURA: ") + v.tpPint; break;
        case dv_tpVeic: l << QStringLiteral("TIPO DE VEÍCULO: ") + TipoVeiculoToDescricao(v.tpVeic); break;
        case dv_espVeic: l << QStringLiteral("ESPÉCIE DO VEÍCULO: ") + EspecieVeiculoToDescricao(v.espVeic); break;
        case dv_VIN: l << QStringLiteral("VIN (CHASSI): ") + VINToDescricao(v.VIN); break;
        case dv_condVeic: l << QStringLiteral("CONDIÇÃO DO VEÍCULO: ") + CondicaoVeiculoToDescricao(v.condVeic); break;
        case dv_cMod: l << QStringLiteral("CÓDIGO MARCA MODELO: ") + v.cMod; break;
        case dv_cCorDENATRAN: l << QStringLiteral("CÓDIGO COR DENATRAN: ") + CorDENATRANToDescricao(v.cCorDENATRAN); break;
        case dv_lota: l << QStringLiteral("CAPACIDADE MÁXIMA DE LOTAÇÃO: ") + QString::number(v.lota); break;
        case dv_tpRest: l << QStringLiteral("RESTRIÇÃO: ") + RestricaoVeiculoToDescricao(v.tpRest); break;
        }
    }
    return Detalhes(l, SeparadorDetalhamentos());
}

// Lists each medicine of the item, its lines chosen by the layout version of the document and, for
// older layouts, by DetMedicamentos.
QString TCrvNFeDANFEClass::ManterMedicamentos(const TNFe& aNFE, int inItem) const
{
    if (!ItemValido(aNFE, inItem))
        return {};
    const TMedCollection& meds = aNFE.Det[inItem].Prod.med;
    QStringList l;
    for (int i = 0; i < meds.Count(); ++i) {
        const TMedCollectionItem& m = meds[i];
        // From layout 4.00 on, each medicine prints its ANVISA registration alone and
        // DetMedicamentos is not consulted; lot, quantity and dates come from the rastro group,
        // which ManterRastro prints.
        if (aNFE.infNFe.Versao >= 4.0) {
            l << QStringLiteral("Registro ANVISA ") + m.cProdANVISA;
            continue;
        }
        if (DetMedicamentos.count(dm_nLote))
            l << QStringLiteral("LOTE: ") + m.nLote;
        if (DetMedicamentos.count(dm_qLote))
            l << QStringLiteral("QTD: ") + Mascara(m.qLote, ",0.000");
        if (DetMedicamentos.count(dm_dFab))
            l << QStringLiteral("FAB: ") + DataDanfe(m.dFab);
        if (DetMedicamentos.count(dm_dVal))
            l << QStringLiteral("VAL: ") + DataDanfe(m.dVal);
        // A maximum price of zero is left out rather than printed as R$ 0,00.
        if (DetMedicamentos.count(dm_vPMC) && m.vPMC > Currency())
            l << QStringLiteral("PMC: R$") + Mascara(m.vPMC, ",0.00");
    }
    return Detalhes(l, SeparadorDetalhamentos());
}

// Lists the batches of the item. Each batch adds its own run of lines, so two batches with the
// default settings give up to ten lines, in document order.
QString TCrvNFeDANFEClass::ManterRastro(const TNFe& aNFE, int inItem) const
{
    if (DetRastros.empty() || !ItemValido(aNFE, inItem))
        return {};
    const TRastroCollection& rastros = aNFE.Det[inItem].Prod.rastro;
    QStringList l;
    for (int i = 0; i < rastros.Count(); ++i) {
        const TRastroCollectionItem& r = rastros[i];
        if (DetRastros.count(dr_nLote))
            l << QStringLiteral("LOTE: ") + r.nLote;
        if (DetRastros.count(dr_qLote))
            l << QStringLiteral("QTD: ") + Mascara(r.qLote, ",0.000");
        if (DetRastros.count(dr_dFab))
            l << QStringLiteral("FAB: ") + DataDanfe(r.dFab);
        if (DetRastros.count(dr_dVal))
            l << QStringLiteral("VAL: ") + DataDanfe(r.dVal);
        // The aggregation code is skipped when empty, while the other selected fields print
        // whatever they hold.
        if (DetRastros.count(dr_cAgreg) && !r.cAgreg.isEmpty())
            l << QStringLiteral("C.AGREGAÇÃO: ") + r.cAgreg;
    }
    return Detalhes(l, SeparadorDetalhamentos());
}

// Prints up to four lines for each weapon. An item without weapons leaves the list empty, and
// Detalhes then returns an empty string.
QString TCrvNFeDANFEClass::ManterArma(const TNFe& aNFE, int inItem) const
{
    if (!ItemValido(aNFE, inItem))
        return {};
    const TArmaCollection& armas = aNFE.Det[inItem].Prod.arma;
    QStringList l;
    for (int i = 0; i < armas.Count(); ++i) {
        const TArmaCollectionItem& a = armas[i];
        if (DetArmamentos.count(da_tpArma))
            l << QStringLiteral("TIPO DE ARMA: ") + TipoArmaToDescricao(a.tpArma);
        if (DetArmamentos.count(da_nSerie))
            l << QStringLiteral("No. SÉRIE ARMA: ") + a.nSerie;
        if (DetArmamentos.count(da_nCano))
            l << QStringLiteral("No. SÉRIE CANO: ") + a.nCano;
        if (DetArmamentos.count(da_descr))
            l << QStringLiteral("DESCRIÇÃO ARMA: ") + a.descr;
    }
    return Detalhes(l, SeparadorDetalhamentos());
}

// A product code of zero or less means the item has no fuel group, which also suppresses the CIDE
// and pump lines below.
QString TCrvNFeDANFEClass::ManterCombustivel(const TNFe& aNFE, int inItem) const
{
    if (!ItemValido(aNFE, inItem))
        return {};
    const TComb& c = aNFE.Det[inItem].Prod.comb;
    if (c.cProdANP <= 0)
        return {};
    QStringList l;
    if (DetCombustiveis.count(dc_cProdANP))
        l << QStringLiteral("CÓD. PRODUTO ANP: ") + QString::number(c.cProdANP);
    if (DetCombustiveis.count(dc_CODIF) && !c.CODIF.isEmpty())
        l << QStringLiteral("AUTORIZAÇÃO/CODIF: ") + c.CODIF;
    // Quantity at ambient temperature is printed only when positive.
    if (DetCombustiveis.count(dc_qTemp) && c.qTemp > Currency())
        l << QStringLiteral("QTD. FATURADA TEMP. AMBIENTE: ") + Mascara(c.qTemp, ",0.0000");
    if (DetCombustiveis.count(dc_UFCons))
        l << QStringLiteral("UF DE CONSUMO: ") + c.UFcons;
    // The CIDE base acts as the presence test for its group: when it is zero, neither rate nor
    // value prints even if selected.
    if (c.CIDE.qBCProd > Currency()) {
        if (DetCombustiveis.count(dc_qBCProd))
            l << QStringLiteral("BASE DE CÁLCULO CIDE: ") + Mascara(c.CIDE.qBCProd, ",0.0000");
        if (DetCombustiveis.count(dc_vAliqProd))
            l << QStringLiteral("ALÍQUOTA CIDE: ") + Mascara(c.CIDE.vAliqProd, ",0.0000");
        if (DetCombustiveis.count(dc_vCIDE))
            l << QStringLiteral("VALOR CIDE: ") + Mascara(c.CIDE.vCIDE, ",0.00");
    }
    // Pump meter readings depend on a positive nozzle number and not on DetCombustiveis, so
    // emptying that set does not hide them.
    const Tencerrante& e = c.encerrante;
    if (e.nBico > 0) {
        l << QStringLiteral("ENCERRANTE") << QStringLiteral("BICO: ") + QString::number(e.nBico);
        // The pump number is left out when not positive, while the tank and both readings print
        // along with the nozzle.
        if (e.nBomba > 0)
            l << QStringLiteral("BOMBA: ") + QString::number(e.nBomba);
        l << QStringLiteral("TANQUE: ") + QString::number(e.nTanque) << QStringLiteral("NO INÍCIO: ") + Mascara(e.vEncIni, ",0.000")
          << QStringLiteral("NO FINAL: ") + Mascara(e.vEncFin, ",0.000");
    }
    return Detalhes(l, SeparadorDetalhamentos());
}

// Returns either an amount or a percentage in the same Currency type, so the caller must look at
// ImprimeDescPorPercentual to know the unit. A discount of 5 on 2 units at 10 gives 5 * 100 / 20 =
// 25.
Currency TCrvNFeDANFEClass::ManterVDesc(Currency dvDesc, double dVUnCom, Currency dQCom) const
{
    if (!ImprimeDescPorPercentual)
        return dvDesc;
    // Requiring positive price and quantity keeps the divisor above zero; otherwise the result is
    // zero.
    if (dvDesc > Currency() && dVUnCom > 0 && dQCom > Currency())
        return Currency::FromDouble(dvDesc.ToDouble() * 100 / (dVUnCom * dQCom.ToDouble()));
    return {};
}

// Joins the referenced documents into one line, grouped under labels, and closes it with a
// separator.
QString TCrvNFeDANFEClass::ManterDocreferenciados(const TNFe& aNFE) const
{
    if (!ExibeDadosDocReferenciados || aNFE.Ide.NFref.Count() == 0)
        return {};
    QString r;
    // Writes the label the first time it occurs and just the value afterwards. Two NF-e keys K1
    // and K2 give "NFe Ref.:(K1), (K2)"; a CT-e key K3 after them adds ", CTe Ref.:(K3)". The
    // lambda captures r by reference, so it builds the result in place.
    const auto acrescentar = [&r](const QString& rotulo, const QString& valor) {
        if (r.isEmpty())
            r = rotulo + QLatin1Char('(') + valor + QLatin1Char(')');
        else if (r.contains(rotulo))
            r += QStringLiteral(", (") + valor + QLatin1Char(')');
        else
            r += QStringLiteral(", ") + rotulo + QLatin1Char('(') + valor + QLatin1Char(')');
    };
    // The tests in this loop are independent, not alternatives: one entry adds a part for each
    // reference kind it has filled in.
    for (int i = 0; i < aNFE.Ide.NFref.Count(); ++i) {
        const TNFrefCollectionItem& ref = aNFE.Ide.NFref[i];
        if (!ref.refNFe.isEmpty()) {
            // In the 44-digit access key the model follows the state (2 digits), year and month
            // (4) and CNPJ (14), hence offset 20 and length 2. Models other than 59 and 65 fall
            // back to the NF-e label.
            const QString modelo = ref.refNFe.mid(20, 2);
            const QString rotulo = modelo == QLatin1String("59")   ? QStringLiteral("CFe-SAT Ref.:")
                                   : modelo == QLatin1String("65") ? QStringLiteral("NFCe Ref.:")
                                                                   : QStringLiteral("NFe Ref.:");
            acrescentar(rotulo, FormatarChaveAcesso(ref.refNFe));
        }
        if (!ref.refCTe.isEmpty())
            acrescentar(QStringLiteral("CTe Ref.:"), FormatarChaveAcesso(ref.refCTe));
        if (ref.RefECF.modelo != ECFModRefVazio)
            acrescentar(QStringLiteral("ECF Ref.:"), QStringLiteral("modelo: ") + ECFModRefToStr(ref.RefECF.modelo) +
                                                         QStringLiteral(" ECF: ") + ref.RefECF.nECF + QStringLiteral(" COO: ") +
                                                         ref.RefECF.nCOO);
        if (!ref.RefNF.CNPJ.isEmpty())
            acrescentar(QStringLiteral("NF Ref.:"), QStringLiteral("série: ") + QString::number(ref.RefNF.serie) +
                                                        QStringLiteral(" número: ") + QString::number(ref.RefNF.nNF) +
                                                        QStringLiteral(" emit: ") + FormatarCNPJouCPF(ref.RefNF.CNPJ) +
                                                        QStringLiteral(" modelo: ") + QString::number(ref.RefNF.modelo));
        // A rural producer's note is recognised by its number, whereas the plain NF above is
        // recognised by its CNPJ.
        if (ref.RefNFP.nNF > 0)
            acrescentar(QStringLiteral("NFP Ref.:"),
                        QStringLiteral("série: ") + QString::number(ref.RefNFP.serie) + QStringLiteral(" número: ") +
                            QString::number(ref.RefNFP.nNF) + QStringLiteral(" modelo: ") + ref.RefNFP.modelo +
                            QStringLiteral(" emit: ") + FormatarCNPJouCPF(ref.RefNFP.CNPJCPF) + QStringLiteral(" IE: ") +
                            ref.RefNFP.IE + QStringLiteral(" UF: ") + CodigoUFToUF(ref.RefNFP.cUF));
    }
    return r.isEmpty() ? r : r + SeparadorDetalhamentos();
}

// Normal emission gives no text, DPEC gives its own notice with start time and reason, and the
// remaining emission types share the general contingency notice.
QString TCrvNFeDANFEClass::ManterContingencia(const TNFe& aNFE) const
{
    const QString ql = CaractereQuebraDeLinha();
    switch (aNFE.Ide.tpEmis) {
    case teNormal:
        return {};
    case teDPEC: {
        // A zero date means no start was recorded; a blank is printed instead of a date computed
        // from zero. The reason below is treated the same way.
        const QString inicio = aNFE.Ide.dhCont == 0 ? QStringLiteral(" ") : DataHoraDanfe(aNFE.Ide.dhCont);
        const QString motivo = aNFE.Ide.xJust.isEmpty() ? QStringLiteral(" ") : aNFE.Ide.xJust;
        return QStringLiteral("DANFE IMPRESSO EM CONTINGÊNCIA - DPEC REGULARMENTE RECEBIDA PELA RECEITA FEDERAL DO BRASIL") + ql +
               QStringLiteral("DATA/HORA INÍCIO: ") + inicio + ql + QStringLiteral("MOTIVO CONTINGÊNCIA: ") + motivo + ql;
    }
    default:
        return QStringLiteral("DANFE EM CONTINGÊNCIA, IMPRESSO EM DECORRÊNCIA DE PROBLEMAS TÉCNICOS") + ql;
    }
}

// Tax as a percentage for the whole document. Tax of 30 on products of 200 gives 15 in
// ptValorProdutos mode; ptPersonalizado returns the stored percentage and ignores the amounts. A
// base that is not positive gives 0 instead of a division by zero.
double TCrvNFeDANFEClass::ManterVTribPerc(Currency dVTotTrib, Currency dVProd, Currency dVNF) const
{
    switch (m_tributosPercentual) {
    case ptValorProdutos: return dVProd > Currency() ? dVTotTrib.ToDouble() * 100 / dVProd.ToDouble() : 0;
    case ptValorNF: return dVNF > Currency() ? dVTotTrib.ToDouble() * 100 / dVNF.ToDouble() : 0;
    case ptPersonalizado: return m_percentualPersonalizado;
    }
    return 0;
}

// Tells whether the discount column is needed. In idaiComValor mode it depends on Value being
// positive, so pass the amount that should decide for the column.
bool TCrvNFeDANFEClass::ManterColunaDesconto(Currency Value) const
{
    switch (ImprimeDescAcrescItem) {
    case idaiSempre: return true;
    case idaiNunca: return false;
    case idaiComValor: return Value > Currency();
    }
    return true;
}

QString TCrvNFeDANFEClass::ManterProtocolo(const TNFe& aNFE) const
{
    // Both conditions are needed: the line appears for these two contingency types once the
    // protocol carries status 100; other emission types get nothing from this method.
    if ((aNFE.Ide.tpEmis == teContingencia || aNFE.Ide.tpEmis == teFSDA) && aNFE.procNFe.cStat == 100)
        return QStringLiteral("PROTOCOLO DE AUTORIZAÇÃO DE USO: ") + aNFE.procNFe.nProt + QLatin1Char(' ') +
               DataHoraDanfe(aNFE.procNFe.dhRecbto) + CaractereQuebraDeLinha();
    return {};
}

QString TCrvNFeDANFEClass::ManterSuframa(const TNFe& aNFE) const
{
    if (aNFE.Dest.ISUF.isEmpty() || !ExibeDadosInscricaoSuframa)
        return {};
    return QStringLiteral("INSCRIÇÃO SUFRAMA: ") + aNFE.Dest.ISUF + CaractereQuebraDeLinha();
}

// Payments go into the additional data only in eipAdicionais mode; the other modes return an empty
// string here. The entries share one pair of parentheses, separated by commas.
QString TCrvNFeDANFEClass::ManterPagamentos(const TNFe& aNFE) const
{
    if (ExibeCampoDePagamento != eipAdicionais || aNFE.pag.Count() == 0)
        return {};
    QString r = QStringLiteral("Pagamento(s): (");
    for (int i = 0; i < aNFE.pag.Count(); ++i) {
        const TpagCollectionItem& p = aNFE.pag[i];
        if (i > 0)
            r += QStringLiteral(", ");
        r += FormaPagamentoToDescricao(p.tPag, p.xPag) + QStringLiteral(" R$") + Mascara(p.vPag, ",0.00");
    }
    return r + QLatin1Char(')') + SeparadorDetalhamentos();
}

// The order of the calls is the printed order: protocol first, contingency notice last. Each
// helper ends its own text, so nothing is inserted between them.
QString TCrvNFeDANFEClass::ManterInformacoesDadosAdicionais(const TNFe& aNFE) const
{
    QString r = ManterProtocolo(aNFE) + ManterSuframa(aNFE) + ManterPagamentos(aNFE) + ManterDocreferenciados(aNFE) +
                ManterInfAdFisco(aNFE) + ManterObsFisco(aNFE) + ManterProcreferenciado(aNFE) + ManterInfContr(aNFE) +
                ManterInfCompl(aNFE) + ManterContingencia(aNFE);
    // Replacing after joining covers the texts from the inherited helpers too. It also converts
    // the character where it occurs inside free text taken from the document, such as the
    // contingency reason.
    return r.replace(CaractereQuebraDeLinha(), QStringLiteral("\r\n"));
}

QString TCrvNFeDANFEClass::FormatarNumeroNF(int nNF) const
{
    if (!FormatarNumeroDocumento)
        return QString::number(nNF);
    // Pads to nine digits before cutting into groups of three: 1234567 becomes 001234567 and then
    // 001.234.567. A ten-digit number is not truncated; its extra digit stays in the last group,
    // as in 123.456.7890.
    const QString d = QStringLiteral("%1").arg(nNF, 9, 10, QLatin1Char('0'));
    return d.left(3) + QLatin1Char('.') + d.mid(3, 3) + QLatin1Char('.') + d.mid(6);
}

// ---------------------------------------------------------------- NFC-e DANFCe

TCrvNFeDANFCEClass::TCrvNFeDANFCEClass() = default;

// One-line and two-line printing exclude each other, so turning one on turns the other off.
// Turning one off leaves the other as it was, so both may be off.
void TCrvNFeDANFCEClass::SetImprimeEmUmaLinha(bool v)
{
    m_umaLinha = v;
    if (v)
        m_duasLinhas = false;
}

void TCrvNFeDANFCEClass::SetImprimeEmDuasLinhas(bool v)
{
    m_duasLinhas = v;
    if (v)
        m_umaLinha = false;
}

// Builds the payment label from the parts selected in DescricaoPagamentos: type and card brand
// each end with a space, and the authorisation code follows when there is one.
QString TCrvNFeDANFCEClass::ManterDescricaoPagamentos(const TpagCollectionItem& aPagto) const
{
    try {
        QString r;
        if (DescricaoPagamentos.count(icaTipo))
            r += FormaPagamentoToDescricao(aPagto.tPag, aPagto.xPag) + QLatin1Char(' ');
        if (DescricaoPagamentos.count(icaBandeira))
            r += BandeiraCartaoToDescricao(aPagto.tBand) + QLatin1Char(' ');
        if (DescricaoPagamentos.count(icaAutorizacao) && !aPagto.cAut.isEmpty())
            r += QStringLiteral("- Aut: ") + aPagto.cAut;
        return r;
    } catch (...) {
        // If building the label throws, the partial text is lost with the try block and the
        // payment type alone is returned, even when icaTipo is not selected. An exception thrown
        // by this call itself passes on to the caller.
        return FormaPagamentoToDescricao(aPagto.tPag, aPagto.xPag) + QLatin1Char(' ');
    }
}
