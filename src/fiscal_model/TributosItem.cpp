#include "TributosItem.h"

#include <QSet>
#include <algorithm>
#include <stdexcept>

#include "pcnNFe.h"

namespace {

using A = Currency::Arredondamento;
constexpr __int128 kEscala = Currency::Escala; // raw units per 1
constexpr __int128 kCem = 100 * kEscala;       // 100 % in raw units

bool pos(Currency c) { return c > Currency(); }

// num / den raw units, rounded once to the cent (half away from zero).
Currency Centavos(__int128 num, __int128 den)
{
    const Currency c = Currency::DeFracao(num, den * 100, A::MeioLongeDoZero);
    return Currency::FromRaw(c.Raw() * 100);
}

// `rate` % of `base`, to the cent.
Currency Percentual(Currency base, Currency taxa)
{
    return Centavos(static_cast<__int128>(base.Raw()) * taxa.Raw(), kCem);
}

Currency NaoNegativo(Currency c) { return c > Currency() ? c : Currency(); }

bool Estrangeira(int origem) { return origem == 1 || origem == 2 || origem == 3 || origem == 8; }

QString UF(const QString& uf) { return uf.trimmed().toUpper(); }

// CSTs with an own ICMS of the operation.
bool TemICMSProprio(const TItemTributos& i, const TOperacaoTributos& op)
{
    // a product without an ICMS rate states no base of its own (it is not taxed by mistake)
    if (!pos(i.AliqICMS))
        return false;
    if (op.Regime == 1)
        return i.CSOSN == 900;
    switch (i.CST) {
    case 0: case 10: case 20: case 51: case 70: case 90: return true;
    default: return false;
    }
}

bool Reduz(const TItemTributos& i, const TOperacaoTributos& op)
{
    // the simples nacional's "others" group carries a reduced base as ICMS90 does
    if (op.Regime == 1)
        return i.CSOSN == 900;
    return i.CST == 20 || i.CST == 70 || i.CST == 51 || i.CST == 90;
}

bool Retido(const TItemTributos& i, const TOperacaoTributos& op)
{
    return op.Regime == 1 ? i.CSOSN == 500 : i.CST == 60;
}

// The money figures of a line, the ones a return takes in proportion: its charges (freight,
// insurance, others) go back with the ICMS base that holds them (LC 87/1996 art. 13 §1º II), so a
// return's base never passes its value.
constexpr Currency TTributosItem::* kValores[] = {
    &TTributosItem::vProd, &TTributosItem::vDesc, &TTributosItem::vFrete, &TTributosItem::vSeg,
    &TTributosItem::vOutro, &TTributosItem::vBC, &TTributosItem::vICMS, &TTributosItem::vBCFCP,
    &TTributosItem::vFCP, &TTributosItem::vBCST, &TTributosItem::vICMSST, &TTributosItem::vBCFCPST,
    &TTributosItem::vFCPST, &TTributosItem::vBCSTRet, &TTributosItem::vICMSSTRet,
    &TTributosItem::vICMSSubstituto, &TTributosItem::vCredICMSSN, &TTributosItem::vBCUFDest,
    &TTributosItem::vBCFCPUFDest, &TTributosItem::vFCPUFDest, &TTributosItem::vICMSUFDest,
    &TTributosItem::vICMSUFRemet, &TTributosItem::vBCIPI, &TTributosItem::vIPI, &TTributosItem::vIPIDevol,
    &TTributosItem::vBCPIS, &TTributosItem::vPIS, &TTributosItem::vBCCOFINS, &TTributosItem::vCOFINS,
    &TTributosItem::vICMSOp, &TTributosItem::vICMSDif, &TTributosItem::vTribFederal, &TTributosItem::vTribEstadual,
    &TTributosItem::vTribMunicipal, &TTributosItem::vTotTrib, &TTributosItem::vICMSMonoRet,
};

TTributosItem Devolucao(const TItemTributos& item, const TLinhaReferenciada& ref)
{
    const Currency q = item.Quantidade.Arredondar(4);
    const Currency resta = ref.Quantidade - ref.QuantidadeDevolvida;
    if (!pos(q) || q > resta || !pos(ref.Quantidade))
        throw std::invalid_argument("quantidade devolvida maior que a da linha");
    const bool ultima = q == resta;
    TTributosItem t = ref.Figuras; // rates and groups as the line stated them
    if (pos(t.qBCMonoRet))
        t.qBCMonoRet = q; // the fuel's quantity given back, at the line's ad rem rate
    for (const auto m : kValores) {
        const Currency total = ref.Figuras.*m, jaLevado = ref.FigurasDevolvidas.*m;
        const Currency sobra = NaoNegativo(total - jaLevado);
        if (ultima) {
            t.*m = sobra;
        } else {
            const Currency parte = Centavos(static_cast<__int128>(total.Raw()) * q.Raw(),
                                            static_cast<__int128>(ref.Quantidade.Raw()));
            t.*m = parte < sobra ? parte : sobra;
        }
    }
    // the return's ICMS and FCP are its own base at the line's rate (SEFAZ refuses an ICMS more than
    // a cent off base times rate, rejection 528): the tax of all the base returned so far less what
    // earlier returns stated, so the roundings of many small returns never add up past that cent
    // nor past what the line charged; a deferral (CST 51) keeps its shares, its vICMS is not base
    // times rate
    const auto doProprioBase = [&](Currency TTributosItem::*base, Currency TTributosItem::*valor, Currency taxa) {
        if (!pos(taxa) || pos(ref.Figuras.vICMSOp))
            return;
        const Currency jaLevado = ref.FigurasDevolvidas.*valor;
        const Currency sobra = NaoNegativo(ref.Figuras.*valor - jaLevado);
        const Currency proprio = Percentual(t.*base, taxa);
        const Currency acumulado = NaoNegativo(Percentual(ref.FigurasDevolvidas.*base + t.*base, taxa) - jaLevado);
        const Currency centavo = Currency::FromRaw(100);
        if (ultima && sobra - proprio <= centavo && proprio - sobra <= centavo)
            t.*valor = sobra; // the last takes what is left, while that keeps within the cent
        else
            t.*valor = acumulado < sobra ? acumulado : sobra;
    };
    doProprioBase(&TTributosItem::vBC, &TTributosItem::vICMS, ref.Figuras.pICMS);
    doProprioBase(&TTributosItem::vBCFCP, &TTributosItem::vFCP, ref.Figuras.pFCP);
    // the product's value keeps the schema's rule (quantity times the unit the return repeats), not a
    // share of a value that was itself rounded
    if (pos(item.ValorUnitario))
        t.vProd = ValorDoProduto(q, item.ValorUnitario);
    // the IPI the line charged comes back as returned IPI
    t.vIPIDevol = t.vIPIDevol + t.vIPI;
    t.vIPI = t.vBCIPI = t.pIPI = Currency();
    t.pDevol = Centavos(static_cast<__int128>(q.Raw()) * kCem, ref.Quantidade.Raw());
    return t;
}

} // namespace

void SomarDevolvido(TLinhaReferenciada& ref, Currency quantidade, const TTributosItem& devolvido)
{
    ref.QuantidadeDevolvida += quantidade.Arredondar(4);
    // a line's returned IPI stands for its IPI charged, unless the line itself returned IPI
    const bool ipiDevolvido = ref.Figuras.vIPIDevol > Currency();
    for (const auto m : kValores) {
        if (m == &TTributosItem::vIPI && !ipiDevolvido)
            ref.FigurasDevolvidas.vIPI += devolvido.vIPIDevol;
        else if (m == &TTributosItem::vIPIDevol && !ipiDevolvido)
            continue;
        else if (m == &TTributosItem::vBCIPI)
            continue; // a return states no IPI base
        else
            ref.FigurasDevolvidas.*m += devolvido.*m;
    }
}

void SituacaoDaDevolucao(TICMS& icms, TTributosItem& t, int regime)
{
    const bool proprio = pos(t.vBC) || pos(t.vICMS);
    const bool fcp = pos(t.vBCFCP) || pos(t.vFCP);
    const bool st = pos(t.vBCST) || pos(t.vICMSST) || pos(t.vBCFCPST) || pos(t.vFCPST);
    const bool retido = pos(t.vBCSTRet) || pos(t.vICMSSTRet);
    // goods whose ST was retained before and nothing else: only that group states the retained figures
    const bool soRetido = retido && !proprio && !fcp && !st;
    if (regime == 1) {
        // The simples' groups state no own FCP. A line's FCP-ST charged as what it gives over the
        // line's own FCP (LC 87/1996 art. 8º §5º) is then no longer its base times its rate, which
        // SEFAZ checks alone there (NT 2016.002, N23a-N23d; rejection 860): the value goes back as
        // the line charged it, on the base that gives it (the ST base less the own FCP's).
        const Currency centavo = Currency::FromRaw(100);
        if (pos(t.vFCPST) && pos(t.pFCPST) && Percentual(t.vBCFCPST, t.pFCPST) - t.vFCPST > centavo)
            t.vBCFCPST = Centavos(static_cast<__int128>(t.vFCPST.Raw()) * kCem, t.pFCPST.Raw());
        t.vBCFCP = t.pFCP = t.vFCP = Currency();
        // the credit is the buyer's on what it acquires from the shop (LC 123/2006 art. 23 §1º); a
        // return is no such acquisition and the shop itself takes no credit (art. 23 caput), so it
        // states the same situation without one (CSOSN table, Ajuste SINIEF 03/2010)
        t.pCredSN = t.vCredICMSSN = Currency();
        if (icms.CSOSN == csosn101)
            icms.CSOSN = csosn102;
        else if (icms.CSOSN == csosn201)
            icms.CSOSN = csosn202;
        if (soRetido) {
            icms.CSOSN = csosn500;
            return;
        }
        const TpcnCSOSNIcms c = icms.CSOSN;
        const bool temST = c == csosn201 || c == csosn202 || c == csosn203;
        if (c != csosn900 && (proprio || (st && !temST) || (retido && c != csosn500)))
            icms.CSOSN = csosn900;
        return;
    }
    if (soRetido) {
        icms.CST = cst60;
        return;
    }
    const TpcnCSTIcms c = icms.CST;
    // ICMS51's own ICMS is the operation's less the part deferred (MOC 7.0, N16a-N16c): without the
    // operation's figures (a purchase's ICMS given back to the supplier) it has no room for it
    const bool temProprio = c == cst00 || c == cst10 || c == cst20 || (c == cst51 && pos(t.vICMSOp)) || c == cst70 || c == cst90;
    const bool temST = c == cst10 || c == cst30 || c == cst70 || c == cst90;
    if (((proprio || fcp) && !temProprio) || (st && !temST) || (retido && c != cst60))
        icms.CST = cst90;
}

int CSTDaOperacao(int cst, Currency reducaoBC, bool contribuinte)
{
    // the deferral and the suspension are the state's for operations between contributors; to one
    // who is none the exit is taxed (LC 87/1996 art. 12 I), and the NFC-e refuses both (NT
    // 2015.002, rejection 766)
    if (!contribuinte && (cst == 50 || cst == 51))
        return pos(reducaoBC) ? 20 : 0;
    return cst;
}

void CodigosDoSimples(int regime, int& pis, int& cofins, int& ipi)
{
    if (regime != 1 && regime != 2)
        return;
    // LC 123/2006 art. 13 II, IV, V: IPI, COFINS and PIS inside the single payment (over the
    // sublimit too, art. 20 limits only ICMS and ISS); a code stating a value becomes the one of
    // "other operations"
    const auto semValor = [](int c) { return c == 4 || (c >= 6 && c <= 9); };
    if (!semValor(pis))
        pis = 49;
    if (!semValor(cofins))
        cofins = 49;
    if (ipi < 51 || ipi > 55)
        ipi = 99;
}

QStringList TextosDoSimples(int regime, Currency credito, Currency aliquotaCredito)
{
    if (regime != 1 && regime != 2)
        return {};
    // Res. CGSN 140/2018 art. 59 §4º I and II
    QStringList t{QStringLiteral("DOCUMENTO EMITIDO POR ME OU EPP OPTANTE PELO SIMPLES NACIONAL."),
                  QStringLiteral("NÃO GERA DIREITO A CRÉDITO FISCAL DE IPI.")};
    // LC 123/2006 art. 23 §§1º-2º: the credit's value and rate stated on the document
    if (regime == 1 && pos(credito))
        t << QStringLiteral("PERMITE O APROVEITAMENTO DO CRÉDITO DE ICMS NO VALOR DE R$ %1 CORRESPONDENTE À "
                            "ALÍQUOTA DE %2%, NOS TERMOS DO ART. 23 DA LEI COMPLEMENTAR Nº 123, DE 2006.")
                 .arg(credito.ToBR(2, true), aliquotaCredito.ToBR(2, true));
    return t;
}

void SituacaoAoConsumidor(TICMS& icms, int regime, bool contribuinte)
{
    // ST is the tax of a resale the consumer never makes (LC 87/1996 art. 6º, 8º II), and the credit
    // is for a buyer who resells or industrialises (LC 123/2006 art. 23 §1º); on an NFC-e SEFAZ
    // refuses these situations outright (rejections 383 and 766 of the contributor's manual). The
    // CST table of the SINIEF agreement of 15/12/1970 (annex, table B) and
    // the CSOSN table (Ajuste SINIEF 03/2010; Res. CGSN 140/2018 art. 59) name the same situation
    // without ST or credit
    if (regime == 1) {
        switch (icms.CSOSN) {
        case csosn101: case csosn201: case csosn202: icms.CSOSN = csosn102; break;
        case csosn203: icms.CSOSN = csosn103; break;
        default: break;
        }
        return;
    }
    switch (icms.CST) {
    case cst10: icms.CST = cst00; break;
    case cst30: icms.CST = cst40; break;
    case cst70: icms.CST = cst20; break;
    case cst50:
    case cst51:
        if (!contribuinte)
            icms.CST = CSTDaOperacao(51, icms.pRedBC, false) == 20 ? cst20 : cst00;
        break;
    default: break;
    }
}

bool TOperacaoTributos::Interestadual() const
{
    return !Exterior && !UF(UFDestinatario).isEmpty() && UF(UFDestinatario) != UF(UFEmitente);
}

Currency TTributosItem::ValorTotal() const
{
    return vProd - vDesc + vICMSST + vFCPST + vFrete + vSeg + vOutro + vIPI + vIPIDevol;
}

Currency AliquotaInterestadual(const QString& ufOrigem, const QString& ufDestino, int origem)
{
    const QString o = UF(ufOrigem), d = UF(ufDestino);
    if (o == d)
        return Currency();
    if (Estrangeira(origem))
        return Currency(4);
    static const QSet<QString> sulSudeste = {QStringLiteral("PR"), QStringLiteral("SC"), QStringLiteral("RS"),
                                             QStringLiteral("SP"), QStringLiteral("RJ"), QStringLiteral("MG")};
    static const QSet<QString> norteNordesteCentroES = {
        QStringLiteral("AC"), QStringLiteral("AP"), QStringLiteral("AM"), QStringLiteral("PA"), QStringLiteral("RO"),
        QStringLiteral("RR"), QStringLiteral("TO"), QStringLiteral("AL"), QStringLiteral("BA"), QStringLiteral("CE"),
        QStringLiteral("MA"), QStringLiteral("PB"), QStringLiteral("PE"), QStringLiteral("PI"), QStringLiteral("RN"),
        QStringLiteral("SE"), QStringLiteral("DF"), QStringLiteral("GO"), QStringLiteral("MT"), QStringLiteral("MS"),
        QStringLiteral("ES")};
    return sulSudeste.contains(o) && norteNordesteCentroES.contains(d) ? Currency(7) : Currency(12);
}

TDestinatarioICMS DestinatarioICMS(const QString& marca, const QString& inscricao)
{
    QString ie;
    for (const QChar c : inscricao)
        if (c >= u'0' && c <= u'9')
            ie.append(c);
    const QString m = marca.trimmed().isEmpty() ? QStringLiteral("1") : marca.trimmed();
    TDestinatarioICMS d;
    if (m == u"1" && !ie.isEmpty()) {
        d.IndIEDest = 1;
        d.IE = ie;
    } else if (m == u"2") {
        d.IndIEDest = 2; // states no IE (MOC 7.0 E16a, note 3; rejection 791)
    } else if (m == u"1" || m == u"9") {
        d.IE = ie; // a non-contributor may hold a registration and state it
    }
    return d;
}

bool TOperacaoTributos::ParaConsumidorFinal() const { return ConsumidorFinal || !Contribuinte; }

bool DeveSubstituicao(const TItemTributos& i, const TOperacaoTributos& op)
{
    // ST stands for the tax of the buyer's later resale (LC 87/1996 art. 6º and art. 8º II): a final
    // consumer resells nothing, so none is charged to one, on the NF-e or
    // the NFC-e; to a consumer in another state the destination gets its share instead (EC 87/2015)
    if (op.ParaConsumidorFinal())
        return false;
    if (op.Regime == 1)
        return i.CSOSN == 201 || i.CSOSN == 202 || i.CSOSN == 203 || (i.CSOSN == 900 && pos(i.MVA));
    return i.CST == 10 || i.CST == 30 || i.CST == 70 || (i.CST == 90 && pos(i.MVA));
}

QString FaltaParaTributos(const TItemTributos& i, const TOperacaoTributos& op)
{
    if (!DeveSubstituicao(i, op))
        return {};
    QStringList falta;
    if (!pos(i.MVA))
        falta << QStringLiteral("o % MVA");
    if (!pos(i.AliqICMS))
        falta << QStringLiteral("a alíquota de ICMS");
    if (op.Interestadual() && !pos(op.AliqInternaDestino))
        falta << QStringLiteral("a alíquota interna de %1").arg(UF(op.UFDestinatario));
    return falta.join(QStringLiteral(" e "));
}

TTributosItem CalcularTributosItem(const TItemTributos& item, const TOperacaoTributos& op, const TLinhaReferenciada* ref)
{
    if (ref)
        return Devolucao(item, *ref);
    TItemTributos i = item;
    if (op.Regime != 1)
        i.CST = CSTDaOperacao(i.CST, i.ReducaoBC, op.Contribuinte);
    TTributosItem t;
    const Currency q = i.Quantidade.Arredondar(4);
    t.vProd = ValorDoProduto(q, i.ValorUnitario);
    t.vDesc = (pos(i.PercentualDesconto) ? Percentual(t.vProd, i.PercentualDesconto) : i.ValorDesconto.Arredondar(2, A::MeioLongeDoZero))
              + i.DescontoRateado.Arredondar(2, A::MeioLongeDoZero);
    t.vFrete = i.Frete.Arredondar(2, A::MeioLongeDoZero);
    t.vSeg = i.Seguro.Arredondar(2, A::MeioLongeDoZero);
    t.vOutro = i.Outros.Arredondar(2, A::MeioLongeDoZero);
    const Currency liquido = t.vProd - t.vDesc;
    const Currency encargos = t.vFrete + t.vSeg + t.vOutro;
    const bool inter = op.Interestadual();
    const bool consumidor = op.ParaConsumidorFinal();
    // Res. SF 22/1989 (7 % / 12 %) and Res. SF 13/2012 (4 % on foreign goods)
    const Currency aliqInter = inter ? AliquotaInterestadual(op.UFEmitente, op.UFDestinatario, i.Origem) : Currency();
    // the own operation's rate: the interstate one across states, the product's inside the state
    const Currency aliqPropria = inter ? aliqInter : i.AliqICMS;

    // the simple national pays IPI, PIS and COFINS inside its single payment (LC 123/2006 art. 13
    // II, IV, V and art. 23 caput), over the sublimit too (art. 20 holds only ICMS and ISS apart):
    // its lines state none, whatever rates the product carries
    const bool simples = op.Regime == 1 || op.Regime == 2;

    // IPI first: it enters the substitution's base and, to a final consumer, the ICMS base
    if (pos(i.AliqIPI) && !simples) {
        t.pIPI = i.AliqIPI;
        t.vBCIPI = liquido + encargos;
        t.vIPI = Percentual(t.vBCIPI, t.pIPI);
    }

    // the value of the operation with freight, insurance and other charges, discounts off
    // (LC 87/1996 art. 13 I and §1º II); IPI is left out only between contributors for resale or
    // industrialisation (art. 13 §2º), so a final consumer's base has it
    const Currency baseCheia = liquido + encargos + (consumidor ? t.vIPI : Currency());
    if (TemICMSProprio(i, op)) {
        t.pRedBC = Reduz(i, op) ? i.ReducaoBC : Currency();
        t.vBC = pos(t.pRedBC) ? Centavos(static_cast<__int128>(baseCheia.Raw()) * (kCem - t.pRedBC.Raw()), kCem)
                              : baseCheia;
        t.pICMS = aliqPropria;
        t.vICMS = Percentual(t.vBC, t.pICMS);
        if (op.Regime != 1 && i.CST == 51) {
            // deferral: the operation's ICMS, the part deferred by the state's law and the rest due
            // (MOC, group ICMS51, N16a-N16c: vICMS = vICMSOp - vICMSDif)
            t.vICMSOp = t.vICMS;
            t.pDif = i.Diferimento;
            t.vICMSDif = Percentual(t.vICMSOp, t.pDif);
            t.vICMS = t.vICMSOp - t.vICMSDif;
        }
        // the poverty fund is an addition to the rate (ADCT art. 82 §1º, EC 31/2000) of the state
        // that taxes the operation; across states it is the destination's; the simples nacional's
        // group has no own FCP
        if (pos(i.AliqFCP) && !inter && op.Regime != 1) {
            t.vBCFCP = t.vBC;
            t.pFCP = i.AliqFCP;
            t.vFCP = Percentual(t.vBCFCP, t.pFCP);
        }
    }

    if (DeveSubstituicao(i, op)) {
        t.SubstituicaoDevida = true;
        const Currency aliqDestino = inter ? op.AliqInternaDestino : i.AliqICMS;
        Currency mva = i.MVA;
        // the margin adjusted to the interstate rate (Conv. ICMS 142/2018): a normal-regime seller
        // only; a simples nacional seller keeps the original margin (same agreement)
        if (inter && op.Regime != 1 && pos(aliqDestino) && aliqDestino < Currency(100)) {
            const __int128 n = (kCem + i.MVA.Raw()) * (kCem - aliqInter.Raw());
            mva = Currency::FromRaw(static_cast<int64_t>(
                Currency::DeFracao(n, kCem - aliqDestino.Raw(), A::MeioLongeDoZero).Raw() - kCem));
        }
        t.pMVAST = mva;
        t.pRedBCST = i.ReducaoBCST;
        // the seller's price with freight, insurance, charges and IPI, plus the margin (LC 87/1996
        // art. 8º II), less the base reduction the destination grants (pRedBCST)
        const Currency valor = liquido + encargos + t.vIPI;
        t.vBCST = Centavos(static_cast<__int128>(valor.Raw()) * (kCem + mva.Raw()) * (kCem - t.pRedBCST.Raw()),
                           kCem * kCem);
        t.pICMSST = aliqDestino;
        // the tax on the ST base less the seller's own ICMS (LC 87/1996 art. 8º §5º); the simples
        // nacional deducts what its own operation would owe at the same rate (LC 123/2006 art. 13
        // §1º XIII a: its ST is computed outside the single payment), or the own ICMS it states
        const Currency proprio = op.Regime == 1 && !pos(t.vICMS) ? Percentual(baseCheia, aliqPropria) : t.vICMS;
        t.vICMSST = NaoNegativo(Percentual(t.vBCST, t.pICMSST) - proprio);
        // FCP-ST belongs to the state the ST is owed to: the destination's rate across states
        // (ADCT art. 82 §1º; NT 2016.002), the product's own inside the state
        const Currency fcpST = inter ? op.AliqFCPDestino : i.AliqFCP;
        if (pos(fcpST)) {
            t.vBCFCPST = t.vBCST;
            t.pFCPST = fcpST;
            t.vFCPST = NaoNegativo(Percentual(t.vBCFCPST, t.pFCPST) - t.vFCP);
        }
    }

    if (Retido(i, op) && pos(i.CompraQuantidade)) {
        const auto parte = [&](Currency v) {
            return Centavos(static_cast<__int128>(v.Raw()) * q.Raw(), i.CompraQuantidade.Raw());
        };
        t.vBCSTRet = parte(i.CompraBaseSTRetida);
        t.vICMSSTRet = parte(i.CompraICMSSTRetido);
        t.vICMSSubstituto = parte(i.CompraICMSSubstituto);
        // the rate the consumer bore at the withholding, as the purchase stated it (pST, NT 2016.002),
        // not the product's rate of today; a purchase typed without it falls back on the product's
        t.pST = pos(i.CompraAliqST) ? i.CompraAliqST : i.AliqICMS + i.AliqFCP;
    }

    // fuel whose monophasic ICMS was retained before (CST 61): the quantity at the ad rem rate the
    // retention used (LC 192/2022 art. 3º V; Conv. ICMS 199/2022; group ICMS61 of NT 2023.001)
    if (i.CST == 61 && pos(i.AdRemICMS)) {
        t.qBCMonoRet = q;
        t.adRemICMSRet = i.AdRemICMS;
        t.vICMSMonoRet = Centavos(static_cast<__int128>(q.Raw()) * i.AdRemICMS.Raw(), kEscala);
    }

    // the credit a simples nacional seller passes on (LC 123/2006 art. 23 §1º): a share of its
    // revenue from the goods, which the IPI charged on top is not part of; only to a buyer who
    // resells or industrialises them, never to a final consumer
    if (op.Regime == 1 && (i.CSOSN == 101 || i.CSOSN == 201) && pos(op.AliqCreditoSN) && !op.ParaConsumidorFinal()) {
        t.pCredSN = op.AliqCreditoSN;
        t.vCredICMSSN = Percentual(liquido + encargos, t.pCredSN);
    }

    // an interstate sale to a consumer who is not a contributor: the destination's share, all of
    // it since 2019 (EC 87/2015, LC 190/2022; group ICMSUFDest of NT 2015.003); not a simples
    // nacional seller's, who owes the destination none in the group
    if (inter && op.ConsumidorFinal && !op.Contribuinte && op.Regime != 1 && pos(t.vBC)) {
        t.PartilhaUFDestino = true;
        t.pICMSUFDest = op.AliqInternaDestino;
        t.pFCPUFDest = op.AliqFCPDestino;
        t.pICMSInter = aliqInter;
        t.pICMSInterPart = Currency(100);
        const Currency icmsOrigem = Percentual(t.vBC, aliqInter);
        if (op.DifalBaseDupla) {
            // the destination's tax inside its own base (LC 87/1996 art. 13 §1º I and X, as LC
            // 190/2022 wrote them): the value without the origin's ICMS, grossed up at the
            // destination's internal rate with its fund
            const Currency interna = t.pICMSUFDest + t.pFCPUFDest;
            t.vBCUFDest = interna < Currency(100)
                ? Centavos(static_cast<__int128>((t.vBC - icmsOrigem).Raw()) * kCem, kCem - interna.Raw())
                : t.vBC;
            t.vICMSUFDest = NaoNegativo(Percentual(t.vBCUFDest, t.pICMSUFDest) - icmsOrigem);
        } else {
            // the single base: the value of the operation (Conv. ICMS 236/2021)
            t.vBCUFDest = t.vBC;
            t.vICMSUFDest = NaoNegativo(Percentual(t.vBCUFDest, t.pICMSUFDest - t.pICMSInter));
        }
        t.vBCFCPUFDest = t.vBCUFDest;
        t.vFCPUFDest = Percentual(t.vBCFCPUFDest, t.pFCPUFDest);
    } else if (inter && op.ConsumidorFinal && !op.Contribuinte) {
        // the group is due on every goods line of such a sale (NT 2015.003, rule 694), so an exempt
        // or untaxed line, or a simples nacional seller's, states it with nothing owed
        t.PartilhaUFDestino = true;
        t.pICMSInter = aliqInter;
        t.pICMSInterPart = Currency(100);
    }

    // PIS and COFINS on the line's revenue: what the buyer pays for the goods and their freight,
    // insurance and charges, never the IPI or ST collected for the State (DL 1.598/1977 art. 12
    // and §4º, as Lei 12.973/2014 wrote them; Lei 10.637/2002 and 10.833/2003 art. 1º), less the
    // ICMS stated on that same line (RE 574.706, STF Tema 69: the ICMS stated on the document)
    const Currency baseContribuicoes = NaoNegativo(liquido + encargos - t.vICMS);
    if (pos(i.AliqPIS) && !simples) {
        t.vBCPIS = baseContribuicoes;
        t.pPIS = i.AliqPIS;
        t.vPIS = Percentual(t.vBCPIS, t.pPIS);
    }
    if (pos(i.AliqCOFINS) && !simples) {
        t.vBCCOFINS = baseContribuicoes;
        t.pCOFINS = i.AliqCOFINS;
        t.vCOFINS = Percentual(t.vBCCOFINS, t.pCOFINS);
    }

    // the approximate burden on the price the consumer pays, discounts off (Lei 12.741/2012 art. 1º)
    t.vTribFederal = Percentual(liquido, i.AliqTribFederal);
    t.vTribEstadual = Percentual(liquido, i.AliqTribEstadual);
    t.vTribMunicipal = Percentual(liquido, i.AliqTribMunicipal);
    t.vTotTrib = t.vTribFederal + t.vTribEstadual + t.vTribMunicipal;
    return t;
}

TSubstituicaoDaLinha SubstituicaoDaLinha(const TItemTributos& item, const TOperacaoTributos& op, const TTributosItem& t)
{
    if (t.SubstituicaoDevida || pos(t.vBCST) || pos(t.vICMSST) || pos(t.vFCPST))
        return TSubstituicaoDaLinha::Cobrada;
    if (Retido(item, op) || pos(t.vBCSTRet) || pos(t.vICMSSTRet) || t.MercadoriaSobST)
        return TSubstituicaoDaLinha::Retida;
    return TSubstituicaoDaLinha::Nenhuma;
}

int CFOPDaLinha(int cfop, TSubstituicaoDaLinha st)
{
    if (st == TSubstituicaoDaLinha::Nenhuma)
        return cfop;
    const bool cobrada = st == TSubstituicaoDaLinha::Cobrada;
    switch (cfop) {
    // sales: own production, goods bought from others (Convênio s/nº de 1970, 5.400 and 6.400)
    case 5101: return cobrada ? 5401 : 5405;
    case 5102: return cobrada ? 5403 : 5405;
    case 6101: return cobrada ? 6401 : 6404;
    case 6102: return cobrada ? 6403 : 6404;
    // returns of sales (1.410/2.410, 1.411/2.411) and of purchases (5.410/6.410, 5.411/6.411)
    case 1201: return 1410;
    case 1202: return 1411;
    case 2201: return 2410;
    case 2202: return 2411;
    case 5201: return 5410;
    case 5202: return 5411;
    case 6201: return 6410;
    case 6202: return 6411;
    default: return cfop;
    }
}

int CFOPDaLinha(int cfop, TSubstituicaoDaLinha st, const TOperacaoTributos& op, bool combustivel)
{
    const int digito = cfop / 1000, codigo = cfop % 1000;
    // the kind of a sale or return whatever counterpart was kept (Convênio s/nº de 1970, CFOP
    // table as Ajuste SINIEF 07/2001 and later set it): own production or goods of others
    static const QSet<int> vendaPropria = {101, 107, 401, 651, 652, 653};
    static const QSet<int> vendaTerceiros = {102, 108, 403, 404, 405, 654, 655, 656};
    if ((digito == 5 || digito == 6) && (vendaPropria.contains(codigo) || vendaTerceiros.contains(codigo))) {
        const bool propria = vendaPropria.contains(codigo);
        const int base = digito * 1000;
        if (combustivel) // 5.650 and 6.650: fuel sold to a reseller or to a consumer
            return base + (op.ParaConsumidorFinal() ? (propria ? 653 : 656) : (propria ? 652 : 655));
        // 6.107 and 6.108: "quaisquer operações de venda destinadas a não contribuinte"
        if (digito == 6 && !op.Contribuinte && !op.Exterior)
            return base + (propria ? 107 : 108);
        return CFOPDaLinha(base + (propria ? 101 : 102), st);
    }
    static const QSet<int> devolucaoPropria = {201, 410}, devolucaoTerceiros = {202, 411};
    if ((digito == 1 || digito == 2 || digito == 5 || digito == 6)
        && (devolucaoPropria.contains(codigo) || devolucaoTerceiros.contains(codigo)))
        return CFOPDaLinha(digito * 1000 + (devolucaoPropria.contains(codigo) ? 201 : 202), st);
    return CFOPDaLinha(cfop, st);
}

void AplicarTributos(TDetCollectionItem& det, const TTributosItem& t)
{
    TProd& p = det.Prod;
    p.vProd = t.vProd;
    p.vDesc = t.vDesc;
    p.vFrete = t.vFrete;
    p.vSeg = t.vSeg;
    p.vOutro = t.vOutro;
    TICMS& c = det.Imposto.ICMS;
    c.modBC = dbiValorOperacao;
    c.pRedBC = t.pRedBC;
    c.vBC = t.vBC;
    c.pICMS = t.pICMS;
    c.vICMS = t.vICMS;
    c.vICMSOp = t.vICMSOp;
    c.pDif = t.pDif;
    c.vICMSDif = t.vICMSDif;
    c.vBCFCP = t.vBCFCP;
    c.pFCP = t.pFCP;
    c.vFCP = t.vFCP;
    c.modBCST = dbisMargemValorAgregado;
    c.pMVAST = t.pMVAST;
    c.pRedBCST = t.pRedBCST;
    c.vBCST = t.vBCST;
    c.pICMSST = t.pICMSST;
    c.vICMSST = t.vICMSST;
    c.vBCFCPST = t.vBCFCPST;
    c.pFCPST = t.pFCPST;
    c.vFCPST = t.vFCPST;
    c.vBCSTRet = t.vBCSTRet;
    c.pST = t.pST;
    c.vICMSSTRet = t.vICMSSTRet;
    c.vICMSSubstituto = t.vICMSSubstituto;
    c.qBCMonoRet = t.qBCMonoRet;
    c.adRemICMSRet = t.adRemICMSRet;
    c.vICMSMonoRet = t.vICMSMonoRet;
    c.pCredSN = t.pCredSN;
    c.vCredICMSSN = t.vCredICMSSN;
    TICMSUFDest& u = det.Imposto.ICMSUFDest;
    u = TICMSUFDest{};
    if (t.PartilhaUFDestino) {
        u.vBCUFDest = t.vBCUFDest;
        u.vBCFCPUFDest = t.vBCFCPUFDest;
        u.pFCPUFDest = t.pFCPUFDest;
        u.pICMSUFDest = t.pICMSUFDest;
        u.pICMSInter = t.pICMSInter;
        u.pICMSInterPart = t.pICMSInterPart;
        u.vFCPUFDest = t.vFCPUFDest;
        u.vICMSUFDest = t.vICMSUFDest;
        u.vICMSUFRemet = t.vICMSUFRemet;
    }
    det.Imposto.IPI.vBC = t.vBCIPI;
    det.Imposto.IPI.pIPI = t.pIPI;
    det.Imposto.IPI.vIPI = t.vIPI;
    det.pDevol = t.pDevol;
    det.vIPIDevol = t.vIPIDevol;
    det.Imposto.PIS.vBC = t.vBCPIS;
    det.Imposto.PIS.pPIS = t.pPIS;
    det.Imposto.PIS.vPIS = t.vPIS;
    det.Imposto.COFINS.vBC = t.vBCCOFINS;
    det.Imposto.COFINS.pCOFINS = t.pCOFINS;
    det.Imposto.COFINS.vCOFINS = t.vCOFINS;
}

void TotalizarItens(const TDetCollection& dets, TICMSTot& t)
{
    const TICMSTot vazio;
    t.vBC = t.vICMS = t.vICMSDeson = t.vFCPUFDest = t.vICMSUFDest = t.vICMSUFRemet = t.vFCP = vazio.vBC;
    t.vBCST = t.vST = t.vFCPST = t.vFCPSTRet = t.vProd = t.vFrete = t.vSeg = t.vDesc = vazio.vBC;
    t.vII = t.vIPI = t.vIPIDevol = t.vPIS = t.vCOFINS = t.vOutro = vazio.vBC;
    t.qBCMonoRet = t.vICMSMonoRet = vazio.vBC;
    for (int n = 0; n < dets.Count(); ++n) {
        const TDetCollectionItem& d = dets[n];
        const TICMS& c = d.Imposto.ICMS;
        const TICMSUFDest& u = d.Imposto.ICMSUFDest;
        t.vBC += c.vBC;
        t.vICMS += c.vICMS;
        t.vICMSDeson += c.vICMSDeson;
        t.vFCPUFDest += u.vFCPUFDest;
        t.vICMSUFDest += u.vICMSUFDest;
        t.vICMSUFRemet += u.vICMSUFRemet;
        t.vFCP += c.vFCP;
        t.vBCST += c.vBCST;
        t.vST += c.vICMSST;
        t.vFCPST += c.vFCPST;
        t.vFCPSTRet += c.vFCPSTRet;
        t.qBCMonoRet += c.qBCMonoRet;
        t.vICMSMonoRet += c.vICMSMonoRet;
        if (d.Prod.IndTot == itSomaTotalNFe) {
            t.vProd += d.Prod.vProd;
            t.vFrete += d.Prod.vFrete;
            t.vSeg += d.Prod.vSeg;
            t.vDesc += d.Prod.vDesc;
            t.vOutro += d.Prod.vOutro;
        }
        t.vII += d.Imposto.II.vII;
        t.vIPI += d.Imposto.IPI.vIPI;
        t.vIPIDevol += d.vIPIDevol;
        t.vPIS += d.Imposto.PIS.vPIS;
        t.vCOFINS += d.Imposto.COFINS.vCOFINS;
    }
    t.vNF = t.vProd - t.vDesc - t.vICMSDeson + t.vST + t.vFCPST + t.vFrete + t.vSeg + t.vOutro + t.vII + t.vIPI
            + t.vIPIDevol;
}

QList<Currency> RatearPorValor(Currency total, const QList<Currency>& pesos)
{
    // Each line its share rounded to the cent, the last the rest. When the others' roundings up
    // pass the total, the rest would be below zero (a small last line), which no document may
    // state: it stays at zero and the lines that gained most by rounding give a cent back each.
    QList<Currency> partes(pesos.size());
    if (pesos.isEmpty())
        return partes;
    const bool negativo = total < Currency();
    const __int128 centavos = (negativo ? -total : total).Arredondar(2, A::MeioLongeDoZero).Raw() / 100;
    __int128 soma = 0;
    for (const Currency p : pesos)
        soma += pos(p) ? p.Raw() : 0;
    if (soma == 0) {
        partes.last() = total;
        return partes;
    }
    struct Ganho
    {
        qsizetype linha;
        __int128 ganho; // rounded share less exact share, in units of 1/(2 soma) cent
    };
    QList<Ganho> ganhos;
    __int128 dados = 0;
    for (qsizetype n = 0; n + 1 < pesos.size(); ++n) {
        const __int128 num = centavos * (pos(pesos[n]) ? pesos[n].Raw() : 0);
        const __int128 parte = (2 * num + soma) / (2 * soma); // half away from zero
        partes[n] = Currency::FromRaw(static_cast<int64_t>(parte * 100));
        dados += parte;
        ganhos.append({n, 2 * (parte * soma - num)});
    }
    __int128 resto = centavos - dados;
    if (resto < 0) {
        std::stable_sort(ganhos.begin(), ganhos.end(), [](const Ganho& a, const Ganho& b) {
            return a.ganho != b.ganho ? a.ganho > b.ganho : a.linha > b.linha;
        });
        for (qsizetype k = 0; resto < 0; ++k, ++resto)
            partes[ganhos[k].linha] -= Currency::FromRaw(100);
    }
    partes.last() = Currency::FromRaw(static_cast<int64_t>(resto * 100));
    if (negativo)
        for (Currency& p : partes)
            p = -p;
    return partes;
}
