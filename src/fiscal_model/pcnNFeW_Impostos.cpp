// Item tax groups of the NF-e writer: ICMS (normal regime, substitution hand-over,
// single-phase, Simples Nacional), IPI, II, PIS, COFINS, ISSQN, interstate ICMS,
// returned tax and item observations.
#include "pcnNFeW.h"

#include <QHash>

#include "CrvUtil.h"
#include "CrvDFeUtil.h"
#include "pcnAuxiliar.h"
#include "pcnNFeWTextos.h"

// Serves literals only. The tables further down keep const char* members, which are converted at
// run time: QLatin1String for plain ASCII tags and identifiers, QString::fromUtf8 for texts with
// accents.
#define S QStringLiteral

namespace {


// Tests against a default-constructed Currency. Negative amounts count as absent, just like zero,
// which matters because this test decides whether many optional groups appear.
bool Positivo(Currency c) { return c > Currency(); }

// Descriptions shared by every ICMS group.
QString descICMS(const QString& tag)
{
    // Built on the first call and shared by later ones. The single-phase tags and the destination
    // ST tags are not listed; their callers pass a description of their own.
    static const QHash<QString, QString> d = {
        {S("orig"), S("Origem da mercadoria")},
        {S("CST"), S("Código da situação tributária")},
        {S("modBC"), S("Modalidade de determinação da BC do ICMS")},
        {S("pRedBC"), S("Percentual da Redução de BC")},
        {S("cBenefRBC"), S("Código de Benefício Fiscal na UF aplicado ao item quando houver RBC.")},
        {S("vBC"), S("Valor da BC do ICMS")},
        {S("pICMS"), S("Alíquota do imposto")},
        {S("vICMSOp"), S("Valor do ICMS")},
        {S("vICMSDif"), S("Valor do ICMS")},
        {S("vICMS"), S("Valor do ICMS")},
        {S("pDif"), S("Percentual do diferimento")},
        {S("vBCFCP"), S("Valor da Base de Cálculo do FCP")},
        {S("pFCP"), S("Percentual do ICMS relativo ao Fundo de Combate à Pobreza (FCP)")},
        {S("vFCP"), S("Valor do ICMS relativo ao Fundo de Combate à Pobreza (FCP)")},
        {S("pFCPDif"), S("Percentual do diferimento do ICMS relativo ao Fundo de Combate à Pobreza (FCP)")},
        {S("vFCPDif"), S("Valor do ICMS relativo ao Fundo de Combate à Pobreza (FCP) diferido")},
        {S("vFCPEfet"), S("Valor efetivo do ICMS relativo ao Fundo de Combate à Pobreza (FCP)")},
        {S("modBCST"), S("Modalidade de determinação da BC do ICMS ST")},
        {S("pMVAST"), S("Percentual da margem de valor Adicionado do ICMS ST")},
        {S("pRedBCST"), S("Percentual da Redução de BC do ICMS ST")},
        {S("vBCST"), S("Valor da BC do ICMS ST")},
        {S("pICMSST"), S("Alíquota do imposto do ICMS ST")},
        {S("vICMSST"), S("Valor do ICMS Substituição Tributaria")},
        {S("vBCFCPST"), S("Valor da Base de Cálculo do FCP por Substituição Tributária")},
        {S("pFCPST"), S("Percentual do FCP retido por Substituição Tributária")},
        {S("vFCPST"), S("Valor do FCP retido por Substituição Tributária")},
        {S("pBCOp"), S("Percentual da BC operação própria")},
        {S("UFST"), S("UF para qual é devido o ICMS ST")},
        {S("vICMSDeson"), S("Valor do ICMS Desoneração")},
        {S("motDesICMS"), S("Motivo da desoneração do ICMS")},
        {S("indDeduzDeson"), QString()},
        {S("vICMSSTDeson"), S("Valor do ICMS- ST desonerado")},
        {S("motDesICMSST"), S("Motivo da desoneração do ICMS- ST")},
        {S("vBCSTRet"), S("Valor da BC do ICMS ST Retido")},
        {S("pST"), S("Alíquota suportada pelo Consumidor Final")},
        {S("vICMSSubstituto"), S("Valor do ICMS Substituto")},
        {S("vICMSSTRet"), S("Valor do ICMS Substituição Tributaria Retido")},
        {S("vBCFCPSTRet"), S("Valor da Base de Cálculo do FCP por Substituição Tributária")},
        {S("pFCPSTRet"), S("Percentual do FCP retido anteriormente por Substituição Tributária")},
        {S("vFCPSTRet"), S("Valor do FCP retido por Substituição Tributária")},
        {S("pRedBCEfet"), S("Percentual de redução da base de cálculo efetiva")},
        {S("vBCEfet"), S("Valor da base de cálculo efetiva")},
        {S("pICMSEfet"), S("Alíquota do ICMS efetiva")},
        {S("vICMSEfet"), S("Valor do ICMS efetivo")},
        {S("pCredSN"), S("Alíquota aplicável de cálculo do crédito (Simples Nacional).")},
        {S("vCredICMSSN"),
         S("Valor crédito do ICMS que pode ser aproveitado nos termos do art. 23 da LC 123 (Simples Nacional)")},
    };
    // An unknown tag gives an empty description, not an error, so a new tag needs either an entry
    // above or an explicit text.
    return d.value(tag);
}

// Field writer of one ICMS group: the row helpers of the tables.
struct CamposICMS {
    // Both references point at data owned elsewhere, the generator and the item's ICMS record, so
    // an instance must stay within the call that creates it.
    TGerador& G;
    const TICMS& icms;
    // Number format of the percentages written by pct, chosen together with maxPct: 18.00 takes 5
    // characters and 18.0000 takes 7. Setting one without the other would make valid rates look
    // too long.
    TpcnTipoCampo d42;
    int maxPct;

    // Writes a money amount with up to 15 characters. The test on desc is isNull, not isEmpty:
    // leaving the argument out looks the text up by tag, while an explicit text replaces it.
    void valor(const char* id, const char* tag, Currency v, int occ, const QString& desc = QString())
    {
        const QString t = QLatin1String(tag);
        G.wCampo(tcDe2, QLatin1String(id), t, 1, 15, occ, ValorNFe(v), desc.isNull() ? descICMS(t) : desc);
    }
    // For rates that follow the configurable precision; otherwise it works like valor.
    void pct(const char* id, const char* tag, Currency v, int occ, const QString& desc = QString())
    {
        const QString t = QLatin1String(tag);
        G.wCampo(d42, QLatin1String(id), t, 1, maxPct, occ, ValorNFe(v), desc.isNull() ? descICMS(t) : desc);
    }
    // Keeps two decimals and 5 characters even when the configuration asks for four, which is what
    // the reduction percentage of cstPart10 uses.
    void pct2(const char* id, const char* tag, Currency v, int occ)
    {
        const QString t = QLatin1String(tag);
        G.wCampo(tcDe2, QLatin1String(id), t, 1, 5, occ, ValorNFe(v), descICMS(t));
    }
    // For quantities and per-unit rates of the single-phase groups. The description has no default
    // because those tags have no entry in descICMS.
    void de4(const char* id, const char* tag, Currency v, int max, int occ, const QString& desc)
    {
        G.wCampo(tcDe4, QLatin1String(id), QLatin1String(tag), 1, max, occ, ValorNFe(v), desc);
    }
    // The value comes last, after the limits, and must already be the code in text form; the small
    // methods below convert the enums for it.
    void texto(const char* id, const char* tag, int min, int max, int occ, const QString& v)
    {
        const QString t = QLatin1String(tag);
        G.wCampo(tcStr, QLatin1String(id), t, min, max, occ, v, descICMS(t));
    }
    void modBC() { texto("N13", "modBC", 1, 1, 1, DeterminacaoBaseIcmsToStr(icms.modBC)); }
    void modBCST() { texto("N18", "modBCST", 1, 1, 1, DeterminacaoBaseIcmsSTToStr(icms.modBCST)); }
    // The identifier is a parameter because the same tag is N28 in most groups and N13b in the
    // exempt one.
    void motDesICMS(const char* id, int max) { texto(id, "motDesICMS", 1, max, 1, MotivoDesoneracaoICMSToStr(icms.motDesICMS)); }
    void indDeduzDeson(const char* id) { texto(id, "indDeduzDeson", 1, 1, 0, IndicadorExToStr(icms.indDeduzDeson)); }
    void motDesICMSST() { texto("N33b", "motDesICMSST", 1, 2, 1, MotivoDesoneracaoICMSToStr(icms.motDesICMSST)); }

    // ST fields in their XML order. The margin and the base reduction are optional, the other four
    // are mandatory, so callers that treat ST as optional must test for it first.
    void blocoST()
    {
        modBCST();
        pct("N19", "pMVAST", icms.pMVAST, 0);
        pct("N20", "pRedBCST", icms.pRedBCST, 0);
        valor("N21", "vBCST", icms.vBCST, 1);
        pct("N22", "pICMSST", icms.pICMSST, 1);
        valor("N23", "vICMSST", icms.vICMSST, 1);
    }
    // With occ 1 the three tags are mandatory, with 0 the generator may drop those without a
    // value. Callers test layout and temFCPST beforehand.
    void blocoFCPST(int occ)
    {
        valor("N23a", "vBCFCPST", icms.vBCFCPST, occ);
        pct("N23b", "pFCPST", icms.pFCPST, occ);
        valor("N23d", "vFCPST", icms.vFCPST, occ);
    }
    // Own ICMS with a reduced base (ICMS20 and ICMS70).
    void blocoReduzido()
    {
        modBC();
        // Here the reduction is mandatory and comes before the base, in contrast to blocoOutros.
        pct("N14", "pRedBC", icms.pRedBC, 1);
        valor("N15", "vBC", icms.vBC, 1);
        pct("N16", "pICMS", icms.pICMS, 1);
        valor("N17", "vICMS", icms.vICMS, 1);
    }
    // Own ICMS of the "others" groups (ICMS90, ICMSPart, ICMSSN900), only when there is one.
    void blocoOutros()
    {
        // Base or tax amount decides. A record with pICMS at 18 but both amounts at zero writes
        // nothing, not even modBC.
        if (!Positivo(icms.vBC) && !Positivo(icms.vICMS))
            return;
        modBC();
        // The base precedes the reduction in these groups, the reverse of blocoReduzido, and the
        // reduction is optional. The two blocks are therefore not interchangeable.
        valor("N15", "vBC", icms.vBC, 1);
        pct("N14", "pRedBC", icms.pRedBC, 0);
        pct("N16", "pICMS", icms.pICMS, 1);
        valor("N17", "vICMS", icms.vICMS, 1);
    }
    // The identifiers are parameters because ICMS70 passes a different set; the tags and their
    // order stay the same.
    void blocoFCP(int occ, const char* idBC = "N17a", const char* idP = "N17b", const char* idV = "N17c")
    {
        valor(idBC, "vBCFCP", icms.vBCFCP, occ);
        pct(idP, "pFCP", icms.pFCP, occ);
        valor(idV, "vFCP", icms.vFCP, occ);
    }
    // Leaves the check for a positive relief amount to the caller. The deduction indicator joins
    // the group from 4.00 on and is optional even then.
    void blocoDeson(int v)
    {
        valor("N27a", "vICMSDeson", icms.vICMSDeson, 1);
        motDesICMS("N28", 2);
        if (v >= 400)
            indDeduzDeson("N28b");
    }
    // Amount and reason go together; callers ensure that the amount is positive and the layout is
    // 4.00 or later.
    void blocoSTDeson()
    {
        valor("N33a", "vICMSSTDeson", icms.vICMSSTDeson, 1);
        motDesICMSST();
    }
    // Own-operation BC share and the UF owed the ST, of the shared-ICMS groups.
    void blocoPartilha()
    {
        // One filled value is enough to write both tags as mandatory. Note that a negative pBCOp
        // counts as filled here, since the test is IsZero and not Positivo.
        if (icms.UFST.isEmpty() && icms.pBCOp.IsZero())
            return;
        pct("N25", "pBCOp", icms.pBCOp, 1);
        texto("N24", "UFST", 2, 2, 1, icms.UFST);
    }
    // One positive value among the three is enough, so a rate without an amount still brings in
    // the whole FCP block, with zeros for the rest.
    bool temFCP() const { return Positivo(icms.vBCFCP) || Positivo(icms.pFCP) || Positivo(icms.vFCP); }
    bool temFCPST() const { return Positivo(icms.vBCFCPST) || Positivo(icms.pFCPST) || Positivo(icms.vFCPST); }
    bool temFCPSTRet() const { return Positivo(icms.vBCFCPSTRet) || Positivo(icms.pFCPSTRet) || Positivo(icms.vFCPSTRet); }
    // Tells whether there is something to report; blocoEfetivo itself makes no test and writes its
    // four tags as mandatory.
    bool temEfetivo() const
    {
        return Positivo(icms.pRedBCEfet) || Positivo(icms.vBCEfet) || Positivo(icms.pICMSEfet) || Positivo(icms.vICMSEfet);
    }
    void blocoEfetivo()
    {
        pct("N34", "pRedBCEfet", icms.pRedBCEfet, 1);
        valor("N35", "vBCEfet", icms.vBCEfet, 1);
        pct("N36", "pICMSEfet", icms.pICMSEfet, 1);
        valor("N37", "vICMSEfet", icms.vICMSEfet, 1);
    }
    // Retained ST, its FCP and the effective ICMS of ICMS60 and ICMSSN500 (IDs differ between them).
    void blocoRetido(const char* idPST, const char* idVBCFCPSTRet, int v, bool f938, bool f906)
    {
        // The flag f938 forces the block even when the four amounts are zero. Otherwise one
        // positive amount brings it in.
        if (Positivo(icms.vBCSTRet) || Positivo(icms.pST) || Positivo(icms.vICMSSubstituto) || Positivo(icms.vICMSSTRet) || f938) {
            valor("N26", "vBCSTRet", icms.vBCSTRet, 1);
            // Before 4.00 the block consists of the base and the retained tax alone, so these two
            // must stay between them and behind the layout test.
            if (v >= 400) {
                pct(idPST, "pST", icms.pST, 1);
                // Becomes mandatory under f938; without the flag, a zero may be left out by the
                // generator.
                valor("N26b", "vICMSSubstituto", icms.vICMSSubstituto, f938 ? 1 : 0);
            }
            valor("N27", "vICMSSTRet", icms.vICMSSTRet, 1);
        }
        // Independent of the block above: retained FCP can appear without retained ST values.
        if (v >= 400 && temFCPSTRet()) {
            valor(idVBCFCPSTRet, "vBCFCPSTRet", icms.vBCFCPSTRet, 1);
            pct("N27b", "pFCPSTRet", icms.pFCPSTRet, 1);
            valor("N27d", "vFCPSTRet", icms.vFCPSTRet, 1);
        }
        // Needs 4.00 or later. The flag f906 writes the four effective tags even when they are
        // zero.
        if (v >= 400 && (temEfetivo() || f906))
            blocoEfetivo();
    }
};

} // namespace

// ---- ICMS ----------------------------------------------------------------------------------

void TNFeW::GerarDetImpostoICMS(int i)
{
    // The outer ICMS group holds one inner group, chosen by the emitter's regime and the tax code.
    // Amounts are copied from the record and not computed or reconciled here. The layout version
    // decides field by field what is written, and the order inside each case is the XML order.
    const TICMS& icms = NFe->Det[i].Imposto.ICMS;
    TGerador& G = Gerador;
    const int v = FVersaoNum;
    // Initialised by position, so the arguments must follow the member order of CamposICMS:
    // generator, record, rate format, rate width.
    CamposICMS c{G, icms, FormatoValor4ou2, FUsar_tcDe4 ? 7 : 5};
    // Read once and handed down: f938 forces the retained ST fields, f906 the effective ICMS
    // fields.
    const bool f938 = ForcarTag938();
    const bool f906 = ForcarTag906();

    G.wGrupo(S("ICMS"), S("N01"));
    const TpcnCSTIcms cst = icms.CST;
    // These four codes describe single-phase taxation and take the CST branch whatever the regime
    // is. They are tested before the Simples Nacional rule for that reason: an emitter under
    // crtMEI with cst61 gets an ICMS61-type group, not an ICMSSN one.
    const bool monofasico = cst == cst02 || cst == cst15 || cst == cst53 || cst == cst61;
    const TpcnCRT crt = NFe->Emit.CRT;
    const bool simples = crt == crtSimplesNacional || crt == crtMEI;
    const bool normal = crt == crtSimplesExcessoReceita || crt == crtRegimeNormal;

    if (simples && !monofasico) {
        const TpcnCSOSNIcms csosn = icms.CSOSN;
        // The name is kept in a variable because the closing tag must repeat it exactly.
        const QString grupo = S("ICMSSN") + CSOSNIcmsToSufixoGrupo(csosn);
        G.wGrupo(grupo, S("N") + CSOSNIcmsToSufixoID(csosn));
        // For these codes the origin has occurrence 0, so the generator may omit it; for 101, 201,
        // 202, 203 and 500 it is mandatory.
        const bool origOpcional = csosn == csosn102 || csosn == csosn103 || csosn == csosn300 || csosn == csosn400
                                  || csosn == csosn900;
        c.texto("N11", "orig", 1, 1, origOpcional ? 0 : 1, OrigemMercadoriaToStr(icms.orig));
        G.wCampo(tcStr, S("N12a"), S("CSOSN"), 3, 3, 1, CSOSNIcmsToStr(csosn),
                 S("Código de Situação da Operação – Simples Nacional"));
        // Codes without a case, such as 102, 103, 300 and 400, need no amounts and end with origin
        // and CSOSN.
        switch (csosn) {
        case csosn101:
            c.pct("N29", "pCredSN", icms.pCredSN, 1);
            c.valor("N30", "vCredICMSSN", icms.vCredICMSSN, 1);
            break;
        case csosn201:
        case csosn202:
        case csosn203:
            // ST is mandatory for these three codes, so no amount is tested. What sets 201 apart
            // is the credit pair after it.
            c.blocoST();
            if (v >= 400 && c.temFCPST())
                c.blocoFCPST(1);
            if (csosn == csosn201) {
                c.pct("N29", "pCredSN", icms.pCredSN, 1);
                c.valor("N30", "vCredICMSSN", icms.vCredICMSSN, 1);
            }
            break;
        case csosn500:
            // The same retained block as CST 60, with the identifiers of the Simples group for pST
            // and the FCP base.
            c.blocoRetido("N26.1", "N27a", v, f938, f906);
            break;
        case csosn900:
            c.blocoOutros();
            // ST is optional under 900, and blocoST would write mandatory tags, so a positive base
            // or tax is required first.
            if (Positivo(icms.vBCST) || Positivo(icms.vICMSST))
                c.blocoST();
            if (v >= 400 && c.temFCPST())
                c.blocoFCPST(1);
            // The rate alone decides: a credit amount with pCredSN at zero is not written.
            if (Positivo(icms.pCredSN)) {
                c.pct("N29", "pCredSN", icms.pCredSN, 1);
                c.valor("N30", "vCredICMSSN", icms.vCredICMSSN, 1);
            }
            break;
        default:
            break;
        }
        G.wGrupo(QLatin1Char('/') + grupo);
    } else if (monofasico || normal) {
        QString sufixo;
        // The group suffix depends on code and layout and comes back through the third argument.
        // It can differ from the CST, since several codes may share one group, as 40, 41 and 50 do
        // in the switch below.
        SufixoGrupoICMS(cst, v, sufixo);
        const QString grupo = S("ICMS") + sufixo;
        G.wGrupo(grupo, S("N") + CSTIcmsToSufixoID(cst));
        c.texto("N11", "orig", 1, 1, 1, OrigemMercadoriaToStr(icms.orig));
        c.texto("N12", "CST", 2, 2, 1, CSTIcmsToStr(cst));

        // Relief from tax has its own amount and reason from 3.10 on. Shared by the codes 20, 30
        // and 90; the exempt codes and 70 make their own test.
        const bool deson310 = v >= 310 && Positivo(icms.vICMSDeson);
        switch (cst) {
        case cst00:
            c.modBC();
            c.valor("N15", "vBC", icms.vBC, 1);
            c.pct("N16", "pICMS", icms.pICMS, 1);
            c.valor("N17", "vICMS", icms.vICMS, 1);
            // This group writes no FCP base, so temFCP is not used: with vBCFCP as the only
            // positive value it would ask for the rate and the amount at zero.
            if (v >= 400 && (Positivo(icms.pFCP) || Positivo(icms.vFCP))) {
                c.pct("N17b", "pFCP", icms.pFCP, 1);
                c.valor("N17c", "vFCP", icms.vFCP, 1);
            }
            break;
        // Both codes share the own-tax and ST fields. The tests on cst pick out what differs: own
        // FCP and relief of ST belong to cst10, the base reduction and the sharing data to
        // cstPart10.
        case cst10:
        case cstPart10:
            c.modBC();
            c.valor("N15", "vBC", icms.vBC, 1);
            // The reduction has its place between base and rate in the sharing group, with fixed
            // two decimals.
            if (cst == cstPart10)
                c.pct2("N14", "pRedBC", icms.pRedBC, 0);
            c.pct("N16", "pICMS", icms.pICMS, 1);
            c.valor("N17", "vICMS", icms.vICMS, 1);
            if (cst == cst10 && v >= 400 && c.temFCP())
                c.blocoFCP(1);
            c.blocoST();
            if (v >= 400 && c.temFCPST())
                c.blocoFCPST(1);
            if (cst == cstPart10)
                c.blocoPartilha();
            if (cst == cst10 && v >= 400 && Positivo(icms.vICMSSTDeson))
                c.blocoSTDeson();
            break;
        case cst20:
            // Own tax on a reduced base, followed by FCP and relief, each only when it has a
            // value.
            c.blocoReduzido();
            if (v >= 400 && c.temFCP())
                c.blocoFCP(1);
            if (deson310)
                c.blocoDeson(v);
            break;
        case cst30:
            // No own ICMS is due under this code, so the group starts directly with ST.
            c.blocoST();
            if (v >= 400 && c.temFCPST())
                c.blocoFCPST(1);
            if (deson310)
                c.blocoDeson(v);
            break;
        case cst40:
        case cst41:
        case cst50:
            // The meaning moved between layouts. From 3.10 on the relief has its own tag and its
            // reason; before that the amount went into vICMS with a one-character reason.
            if (v >= 310) {
                if (Positivo(icms.vICMSDeson)) {
                    c.valor("N13a", "vICMSDeson", icms.vICMSDeson, 1);
                    c.motDesICMS("N13b", 2);
                    if (v >= 400)
                        c.indDeduzDeson("N13c");
                }
            } else {
                c.valor("N17", "vICMS", icms.vICMS, 0);
                if (Positivo(icms.vICMS))
                    c.texto("N28", "motDesICMS", 1, 1, 0, MotivoDesoneracaoICMSToStr(icms.motDesICMS));
            }
            break;
        case cst51:
            // With deferral the base method may be left undetermined. dbiNenhum stands for that
            // and suppresses the tag.
            if (icms.modBC != dbiNenhum)
                c.modBC();
            c.pct("N14", "pRedBC", icms.pRedBC, 1);
            c.texto("N14a", "cBenefRBC", 8, 10, 0, icms.cBenefRBC);
            c.valor("N15", "vBC", icms.vBC, 1);
            c.pct("N16", "pICMS", icms.pICMS, 1);
            // Tax on the operation, deferral rate, deferred part and tax due are four separate
            // inputs. For example, 180.00 with 50% deferred should arrive as 90.00 and 90.00;
            // nothing here checks or derives them.
            c.valor("N16a", "vICMSOp", icms.vICMSOp, 1);
            c.pct("N16b", "pDif", icms.pDif, 1);
            c.valor("N16c", "vICMSDif", icms.vICMSDif, 1);
            c.valor("N17", "vICMS", icms.vICMS, 1);
            if (v >= 400 && c.temFCP())
                c.blocoFCP(1);
            // The deferred FCP has its own test, separate from the regular FCP. Its rate and
            // amount are mandatory once the block is opened, the effective amount is optional.
            if (v >= 400 && (Positivo(icms.pFCPDif) || Positivo(icms.vFCPDif) || Positivo(icms.vFCPEfet))) {
                c.pct("N17d", "pFCPDif", icms.pFCPDif, 1);
                c.valor("N17e", "vFCPDif", icms.vFCPDif, 1);
                c.valor("N17f", "vFCPEfet", icms.vFCPEfet, 0);
            }
            break;
        case cst60:
            // From 2.00 on the retained values have their own tags; version 1 layouts reported
            // them in the ordinary ST tags.
            if (v >= 200) {
                c.blocoRetido("N26a", "N23a", v, f938, f906);
            } else {
                c.valor("N21", "vBCST", icms.vBCST, 1);
                c.valor("N23", "vICMSST", icms.vICMSST, 1);
            }
            break;
        case cst70:
            // Combines the reduced own tax with ST. Own FCP goes between the two blocks and FCP of
            // ST after them, so the calls must keep this order.
            c.blocoReduzido();
            if (v >= 400 && c.temFCP())
                c.blocoFCP(1, "N23a", "N23b", "N23d");
            c.blocoST();
            if (v >= 400 && c.temFCPST())
                c.blocoFCPST(1);
            if (v >= 300 && Positivo(icms.vICMSDeson))
                c.blocoDeson(v);
            if (v >= 400 && Positivo(icms.vICMSSTDeson))
                c.blocoSTDeson();
            break;
        case cst90:
        case cstPart90:
            // Own tax, ST, relief and sharing are all conditional under this code, so a record
            // without amounts ends with origin and CST.
            c.blocoOutros();
            if (cst == cst90 && v >= 400 && c.temFCP())
                c.blocoFCP(0);
            // Writes the same fields as blocoST. The condition is wider than for CSOSN 900: a
            // positive ST rate is enough, even if base and tax are zero.
            if (Positivo(icms.vBCST) || Positivo(icms.vICMSST) || Positivo(icms.pICMSST)) {
                c.modBCST();
                c.pct("N19", "pMVAST", icms.pMVAST, 0);
                c.pct("N20", "pRedBCST", icms.pRedBCST, 0);
                c.valor("N21", "vBCST", icms.vBCST, 1);
                c.pct("N22", "pICMSST", icms.pICMSST, 1);
                c.valor("N23", "vICMSST", icms.vICMSST, 1);
            }
            // Once the block is triggered its tags are optional, unlike the other codes, which
            // pass 1.
            if (v >= 400 && c.temFCPST())
                c.blocoFCPST(0);
            if (cst == cst90 && deson310)
                c.blocoDeson(v);
            if (cst == cstPart90)
                c.blocoPartilha();
            if (cst == cst90 && v >= 400 && Positivo(icms.vICMSSTDeson))
                c.blocoSTDeson();
            break;
        case cstRep41:
        case cstRep60:
            // Hand-over of retained ST to the destination state: first what was retained, then
            // what is due at the destination. The description is given explicitly because it
            // differs from the table's text for the same tag.
            c.valor("N26", "vBCSTRet", icms.vBCSTRet, 1, S("BC do ICMS ST retido"));
            if (v >= 400) {
                // Optional unless f938 asks for them, in which case zeros are written too.
                c.pct("N26a", "pST", icms.pST, f938 ? 1 : 0);
                c.valor("N26b", "vICMSSubstituto", icms.vICMSSubstituto, f938 ? 1 : 0);
            }
            c.valor("N27", "vICMSSTRet", icms.vICMSSTRet, 1);
            if (c.temFCPSTRet()) {
                c.valor("N27a", "vBCFCPSTRet", icms.vBCFCPSTRet, 0, S("Valor da Base de Cálculo do FCP"));
                c.pct("N27b", "pFCPSTRet", icms.pFCPSTRet, 0,
                      S("Percentual do ICMS relativo ao Fundo de Combate à Pobreza (FCP)"));
                c.valor("N27c", "vFCPSTRet", icms.vFCPSTRet, 0,
                        S("Valor do ICMS relativo ao Fundo de Combate à Pobreza (FCP)"));
            }
            // The destination pair is mandatory and written even when both amounts are zero.
            c.valor("N31", "vBCSTDest", icms.vBCSTDest, 1, S("BC do ICMS ST da UF de destino"));
            c.valor("N32", "vICMSSTDest", icms.vICMSSTDest, 1, S("Valor do ICMS Substituição Tributaria da UF de Destino"));
            if (c.temEfetivo() || f906)
                c.blocoEfetivo();
            break;
        case cst02:
            // Single-phase tax is based on a quantity and a rate per unit instead of a value and a
            // percentage, hence the four-decimal fields. The resulting amount is taken from the
            // record.
            c.de4("N15", "qBCMono", icms.qBCMono, 15, 1, S("Quantidade tributada"));
            c.de4("N15", "adRemICMS", icms.adRemICMS, 5, 1, S("Alíquota ad rem do imposto"));
            c.valor("N17", "vICMSMono", icms.vICMSMono, 1, S("Valor do ICMS próprio"));
            break;
        case cst15:
            c.de4("N15", "qBCMono", icms.qBCMono, 15, 1, S("Quantidade tributada"));
            c.de4("N15", "adRemICMS", icms.adRemICMS, 5, 1, S("Alíquota ad rem do imposto"));
            c.valor("N17", "vICMSMono", icms.vICMSMono, 1, S("Valor do ICMS próprio"));
            // The retention triple repeats the own triple with its own tags, so the two must not
            // be mixed up when editing.
            c.de4("N15", "qBCMonoReten", icms.qBCMonoReten, 15, 1, S("Quantidade tributada sujeita a retenção"));
            c.de4("N15", "adRemICMSReten", icms.adRemICMSReten, 5, 1, S("Alíquota ad rem do imposto com retenção"));
            c.valor("N17", "vICMSMonoReten", icms.vICMSMonoReten, 1, S("Valor do ICMS com retenção"));
            // Reduction and reason form a pair: a nonzero percentage brings both as mandatory,
            // zero brings neither.
            if (!icms.pRedAdRem.IsZero()) {
                G.wCampo(tcDe2, S("N17"), S("pRedAdRem"), 1, 5, 1, ValorNFe(icms.pRedAdRem),
                         S("Percentual de redução do valor da alíquota adrem do ICMS"));
                G.wCampo(tcStr, S("N33b"), S("motRedAdRem"), 1, 1, 1, motRedAdRemToStr(icms.motRedAdRem),
                         S("Motivo da redução do adrem"));
            }
            break;
        case cst53:
            // Only the quantity is mandatory here. The remaining fields are optional, so a
            // deferral can be reported without them.
            c.de4("N15", "qBCMono", icms.qBCMono, 15, 1, S("Quantidade tributada"));
            c.de4("N15", "adRemICMS", icms.adRemICMS, 5, 0, S("Alíquota ad rem do imposto"));
            c.valor("N17", "vICMSMonoOp", icms.vICMSMonoOp, 0, S("Valor do ICMS da operação"));
            G.wCampo(tcDe4, S("N17"), S("pDif"), 1, 15, 0, ValorNFe(icms.pDif), S("Percentual do diferimento"));
            c.valor("N17", "vICMSMonoDif", icms.vICMSMonoDif, 0, S("Valor do ICMS diferido"));
            c.valor("N17", "vICMSMono", icms.vICMSMono, 0, S("Valor do ICMS próprio"));
            break;
        case cst61:
            // Tax already retained earlier in the chain; the tags end in Ret and read their own
            // fields, not those of cst02.
            c.de4("N15", "qBCMonoRet", icms.qBCMonoRet, 15, 1, S("Quantidade tributada retida anteriormente"));
            c.de4("N15", "adRemICMSRet", icms.adRemICMSRet, 5, 1, S("Alíquota ad rem do imposto retido anteriormente"));
            c.valor("N17", "vICMSMonoRet", icms.vICMSMonoRet, 1, S("Valor do ICMS retido anteriormente"));
            break;
        default:
            break;
        }
        G.wGrupo(QLatin1Char('/') + grupo);
    }
    G.wGrupo(S("/ICMS"));
}

// ---- IPI, II -------------------------------------------------------------------------------

void TNFeW::GerarDetImpostoIPI(int i)
{
    // The group exists for model 55 alone.
    if (NFe->Ide.modelo != 55)
        return;
    TIPI& ipi = NFe->Det[i].Imposto.IPI;
    // These four codes go to IPITrib and the remaining ones to IPINT. The latter are written only
    // if the option asks for them.
    const bool tributado = ipi.CST == ipi00 || ipi.CST == ipi49 || ipi.CST == ipi50 || ipi.CST == ipi99;
    if (!tributado && !Opcoes.GerarTagIPIparaNaoTributado)
        return;
    // Recognises a record nobody filled in: code ipi00, no framework code and zero amounts. With
    // ipi99 the same zeros would be written. The test has to come before cEnq receives its default
    // below, since a filled cEnq would defeat it.
    if (ipi.cEnq.isEmpty() && ipi.CST == ipi00 && ipi.vBC.IsZero() && ipi.qUnid.IsZero() && ipi.vUnid.IsZero()
        && ipi.pIPI.IsZero() && ipi.vIPI.IsZero())
        return;
    TGerador& G = Gerador;
    G.wGrupo(S("IPI"), S("O01"));
    if (FVersaoNum < 400)
        G.wCampo(tcStr, S("O02"), S("clEnq"), 1, 5, 0, ipi.clEnq, S("Classe de enquadramento do IPI para Cigarros e Bebidas"));
    G.wCampo(tcStr, S("O03"), S("CNPJProd"), 14, 14, 0, ipi.CNPJProd,
             S("CNPJ do produtor da mercadoria, quando diferente do emitente"));
    G.wCampo(tcStr, S("O04"), S("cSelo"), 1, 60, 0, ipi.cSelo, S("Código do selo"));
    G.wCampo(tcInt, S("O05"), S("qSelo"), 1, 12, 0, ipi.qSelo, S("Quantidade de selo de controle"));
    // The default is stored in the NFe as well, so after this call the caller's record shows 999.
    // This is why ipi is not a const reference.
    if (ipi.cEnq.isEmpty())
        ipi.cEnq = S("999");
    G.wCampo(tcStr, S("O06"), S("cEnq"), 3, 3, 1, ipi.cEnq, S("Código de Enquadramento Legal do IPI"));
    const QString descCST = S("Código da situação tributária");
    const QString descVIPI = S("Valor do Imposto sobre Produtos Industrializados");
    if (!tributado) {
        G.wGrupo(S("IPINT"), S("O08"));
        G.wCampo(tcStr, S("O09"), S("CST"), 2, 2, 1, CstIpiToStr(ipi.CST), descCST);
        G.wGrupo(S("/IPINT"));
    } else {
        G.wGrupo(S("IPITrib"), S("O07"));
        // Testing the sum means that one positive value of the pair is enough, provided the other
        // does not cancel it with a negative one.
        const bool porAliquota = Positivo(ipi.vBC + ipi.pIPI);
        const bool porUnidade = Positivo(ipi.qUnid + ipi.vUnid);
        // Having both bases raises an alert, but writing continues.
        if (porAliquota && porUnidade)
            G.wAlerta(S("O07"), S("IPITrib"), S("IPI Tributável"),
                      S("As TAG <vBC> e <pIPI> não podem ser informadas em conjunto com as TAG <qUnid> e <vUnid>"));
        G.wCampo(tcStr, S("O09"), S("CST"), 2, 2, 1, CstIpiToStr(ipi.CST), descCST);
        // The per-unit form wins when both are filled. When neither is, the rate form is written
        // with zeros, so the group has a base in every case.
        if (porUnidade) {
            G.wCampo(tcDe4, S("O11"), S("qUnid"), 1, 16, 1, ValorNFe(ipi.qUnid),
                     S("Quantidade total na unidade padrão para tributação (somente para os produtos tributados por unidade)"));
            G.wCampo(tcDe4, S("O12"), S("vUnid"), 1, 15, 1, ValorNFe(ipi.vUnid), S("Valor por Unidade Tributável"));
        } else {
            G.wCampo(tcDe2, S("O10"), S("vBC"), 1, 15, 1, ValorNFe(ipi.vBC), S("Valor da BC do ICMS"));
            G.wCampo(FormatoValor4ou2, S("O13"), S("pIPI"), 1, FUsar_tcDe4 ? 7 : 5, 1, ValorNFe(ipi.pIPI),
                     S("Alíquota do IPI"));
        }
        G.wCampo(tcDe2, S("O14"), S("vIPI"), 1, 15, 1, ValorNFe(ipi.vIPI), descVIPI);
        G.wGrupo(S("/IPITrib"));
    }
    G.wGrupo(S("/IPI"));
}

void TNFeW::GerarDetImpostoII(int i)
{
    const TDetCollectionItem& item = NFe->Det[i];
    const TII& ii = item.Imposto.II;
    // A CFOP starting with 3, for example 3102, forces the group even when the four amounts are
    // zero; without it one positive amount is needed.
    if (!(Positivo(ii.vBc) || Positivo(ii.vDespAdu) || Positivo(ii.vII) || Positivo(ii.vIOF) || item.Prod.CFOP.startsWith(QLatin1Char('3'))))
        return;
    TGerador& G = Gerador;
    G.wGrupo(S("II"), S("P01"));
    G.wCampo(tcDe2, S("P02"), S("vBC"), 1, 15, 1, ValorNFe(ii.vBc), S("Valor da BC do ICMS"));
    G.wCampo(tcDe2, S("P03"), S("vDespAdu"), 1, 15, 1, ValorNFe(ii.vDespAdu), S("Valor das despesas aduaneiras"));
    G.wCampo(tcDe2, S("P04"), S("vII"), 1, 15, 1, ValorNFe(ii.vII), S("Valor do Imposto de Importação"));
    G.wCampo(tcDe2, S("P04"), S("vIOF"), 1, 15, 1, ValorNFe(ii.vIOF), S("Valor do Imposto sobre operações Financeiras"));
    G.wGrupo(S("/II"));
}

// ---- PIS and COFINS ------------------------------------------------------------------------

namespace {

// The rows shared by the PIS and COFINS groups and by their ST groups.
struct NomesContribuicao {
    // The members are filled by position in kPIS and kCOFINS, so inserting or moving one means
    // editing both tables in step. As all are const char*, the compiler would not notice a swap.
    const char* grupo;     // "PIS" / "COFINS"
    const char* idGrupo;   // "Q01" / "S01"
    const char* idAliq;    // inner groups
    const char* idQtde;
    const char* idNT;
    const char* idOutr;
    const char* idCST;
    const char* idVBC;
    const char* idP;
    const char* tagP;      // "pPIS" / "pCOFINS"
    const char* descP;
    // Identifiers of the quantity pair. They are not in ascending order with the amount for PIS,
    // where the amount has Q09 and the pair Q10 and Q11.
    const char* idQ;
    const char* idAliqProd;
    const char* idV;
    const char* tagV;      // "vPIS" / "vCOFINS"
    const char* descV;
    // Contains angle brackets and accents in places, so it is decoded from UTF-8 like the
    // descriptions.
    const char* msgConjunto;
};

// Names for gerarContribuicao under PIS; the inner group names are not listed because they are
// built from the first entry, for example PIS plus Aliq gives PISAliq.
const NomesContribuicao kPIS = {
    "PIS", "Q01", "Q02", "Q03", "Q04", "Q05", "Q06", "Q07", "Q08", "pPIS", "Alíquota do PIS (em percentual)",
    "Q10", "Q11", "Q09", "vPIS", "Valor do PIS",
    "As TAG <vBC> e <pPIS> não podem ser informadas em conjunto com as TAG <qBCProd> e <vAliqProd>"};
const NomesContribuicao kCOFINS = {
    "COFINS", "S01", "S02", "S03", "S04", "S05", "S06", "S07", "S08", "pCOFINS", "Alíquota da COFINS (em percentual)",
    "S09", "S10", "S11", "vCOFINS", "Valor do COFINS",
    "As TAG <vBC> e <pCOFINS> não podem ser informadas em conjunto com as TAG <qBCProd> e <vAliqProd>"};

// Form of the inner group: by rate, by quantity, not taxed, or other. It decides which fields
// follow the CST.
enum class GrupoContribuicao { Aliq, Qtde, NT, Outr };

// Neutral copy of a PIS or COFINS record, so one routine can write both. The members grupo,
// semValor and isentoDeValor have no default and must be set before use.
struct ValoresContribuicao {
    QString cst;
    GrupoContribuicao grupo;
    // True when the five amounts are zero; computed by the callers.
    bool semValor;
    bool isentoDeValor; // codes written even without values on an NFC-e
    Currency vBC, p, v, qBCProd, vAliqProd;
};

// Writes the outer group, the inner group for the form and its fields. The callers supply names
// and values, and the rate format d42 must match the width maxPct.
void gerarContribuicao(TGerador& G, const NomesContribuicao& n, const ValoresContribuicao& c, int modelo,
                       TpcnTipoCampo d42, int maxPct)
{
    // Model 55 writes the group in every case. For another model, code 01 with five zero amounts
    // is skipped, while code 49 with the same zeros is written.
    if (modelo != 55 && c.semValor && !c.isentoDeValor)
        return;
    auto L = [](const char* s) { return QLatin1String(s); };
    const QString nome = QString::fromLatin1(n.grupo);
    G.wGrupo(nome, L(n.idGrupo));
    QString interno;
    const char* idInterno = n.idAliq;
    switch (c.grupo) {
    case GrupoContribuicao::Aliq: interno = nome + S("Aliq"); idInterno = n.idAliq; break;
    case GrupoContribuicao::Qtde: interno = nome + S("Qtde"); idInterno = n.idQtde; break;
    case GrupoContribuicao::NT: interno = nome + S("NT"); idInterno = n.idNT; break;
    case GrupoContribuicao::Outr: interno = nome + S("Outr"); idInterno = n.idOutr; break;
    }
    // As for IPI, one positive value in a pair selects the basis.
    const bool porAliquota = Positivo(c.vBC + c.p);
    const bool porQtde = Positivo(c.qBCProd + c.vAliqProd);
    // Only the Outr form can choose between the two bases; in the others the code fixes the
    // fields, so a conflict cannot affect what is written.
    if (c.grupo == GrupoContribuicao::Outr && porAliquota && porQtde)
        G.wAlerta(L(n.idOutr), interno, S("Grupo PIS outras operações"), QString::fromUtf8(n.msgConjunto));
    G.wGrupo(interno, L(idInterno));
    G.wCampo(tcStr, L(n.idCST), S("CST"), 2, 2, 1, c.cst, S("Código da situação tributária"));
    // The field lists are kept as lambdas because Outr reuses those of the Aliq and Qtde forms.
    auto aliquota = [&] {
        G.wCampo(tcDe2, L(n.idVBC), S("vBC"), 1, 15, 1, ValorNFe(c.vBC), S("Valor da BC do ICMS"));
        G.wCampo(d42, L(n.idP), L(n.tagP), 1, maxPct, 1, ValorNFe(c.p), QString::fromUtf8(n.descP));
    };
    auto quantidade = [&] {
        G.wCampo(tcDe4, L(n.idQ), S("qBCProd"), 1, 16, 1, ValorNFe(c.qBCProd), S("BC da CIDE"));
        G.wCampo(tcDe4, L(n.idAliqProd), S("vAliqProd"), 1, 15, 1, ValorNFe(c.vAliqProd), S("Valor da alíquota (em reais)"));
    };
    auto valor = [&] { G.wCampo(tcDe2, L(n.idV), L(n.tagV), 1, 15, 1, ValorNFe(c.v), QString::fromUtf8(n.descV)); };
    switch (c.grupo) {
    case GrupoContribuicao::Aliq: aliquota(); valor(); break;
    case GrupoContribuicao::Qtde: quantidade(); valor(); break;
    // Untaxed codes carry nothing besides the CST.
    case GrupoContribuicao::NT: break;
    case GrupoContribuicao::Outr:
        // Quantity takes precedence, and with neither basis filled the rate fields go out as
        // zeros.
        if (porQtde)
            quantidade();
        else
            aliquota();
        valor();
        break;
    }
    // Inner group first, then outer, to keep the nesting valid.
    G.wGrupo(QLatin1Char('/') + interno);
    G.wGrupo(QLatin1Char('/') + nome);
}

// Codes 01, 02 by rate; 03 by quantity; 04 to 09 not taxed; 49 onwards "other".
GrupoContribuicao grupoPorCodigo(const QString& cst)
{
    // Works on the code text, so "02" becomes 2. A text that is not a number gives 0, which
    // matches none of the ranges and ends up in the "other" form.
    const int n = cst.toInt();
    if (n == 1 || n == 2)
        return GrupoContribuicao::Aliq;
    if (n == 3)
        return GrupoContribuicao::Qtde;
    if (n >= 4 && n <= 9)
        return GrupoContribuicao::NT;
    return GrupoContribuicao::Outr;
}

} // namespace

// Copies the PIS record into the neutral structure and leaves the layout to gerarContribuicao.
void TNFeW::GerarDetImpostoPIS(int i)
{
    const TPIS& p = NFe->Det[i].Imposto.PIS;
    ValoresContribuicao c;
    c.cst = CstPisToStr(p.CST);
    // Depends on cst, so it has to follow the conversion above.
    c.grupo = grupoPorCodigo(c.cst);
    c.semValor = p.vBC.IsZero() && p.pPIS.IsZero() && p.vPIS.IsZero() && p.qBCProd.IsZero() && p.vAliqProd.IsZero();
    // The range test relies on pis04 to pis09 being declared consecutively in the enum.
    c.isentoDeValor = (p.CST >= pis04 && p.CST <= pis09) || p.CST == pis49 || p.CST == pis99;
    c.vBC = p.vBC;
    c.p = p.pPIS;
    c.v = p.vPIS;
    c.qBCProd = p.qBCProd;
    c.vAliqProd = p.vAliqProd;
    gerarContribuicao(Gerador, kPIS, c, NFe->Ide.modelo, FormatoValor4ou2, FUsar_tcDe4 ? 7 : 5);
}

// Counterpart of GerarDetImpostoPIS; a change in the rules for one usually belongs in the other.
void TNFeW::GerarDetImpostoCOFINS(int i)
{
    const TCOFINS& p = NFe->Det[i].Imposto.COFINS;
    ValoresContribuicao c;
    c.cst = CstCofinsToStr(p.CST);
    c.grupo = grupoPorCodigo(c.cst);
    c.semValor = p.vBC.IsZero() && p.pCOFINS.IsZero() && p.vCOFINS.IsZero() && p.qBCProd.IsZero()
                 && p.vAliqProd.IsZero();
    // Relies on the declaration order of the enum, like its PIS counterpart.
    c.isentoDeValor = (p.CST >= cof04 && p.CST <= cof09) || p.CST == cof49 || p.CST == cof99;
    c.vBC = p.vBC;
    c.p = p.pCOFINS;
    c.v = p.vCOFINS;
    c.qBCProd = p.qBCProd;
    c.vAliqProd = p.vAliqProd;
    gerarContribuicao(Gerador, kCOFINS, c, NFe->Ide.modelo, FormatoValor4ou2, FUsar_tcDe4 ? 7 : 5);
}

namespace {
// Names for the ST version of either contribution, again filled by position. The first row holds
// group, tags and texts, the second the identifiers.
struct NomesST {
    const char* grupo, *id, *tagP, *descP, *tagV, *descV, *tagInd, *descInd, *descAlerta, *msg;
    const char* idVBC, *idP, *idQ, *idAliq, *idV, *idInd;
};

// Writes PISST or COFINSST from plain amounts. There is no CST to select a form, so the amounts
// decide, and a record without a positive one writes nothing.
void gerarST(TGerador& G, const NomesST& n, Currency vBC, Currency p, Currency q, Currency aliq, Currency v,
             const QString& ind, TpcnTipoCampo d42, int maxPct)
{
    auto L = [](const char* s) { return QLatin1String(s); };
    if (!(Positivo(vBC) || Positivo(p) || Positivo(q) || Positivo(aliq) || Positivo(v)))
        return;
    const bool porAliquota = Positivo(vBC + p);
    const bool porQtde = Positivo(q + aliq);
    if (porAliquota && porQtde)
        G.wAlerta(L(n.id), L(n.grupo), QString::fromUtf8(n.descAlerta), QString::fromUtf8(n.msg));
    // Common end of both forms: the amount and, if supplied, the indicator of whether it counts
    // towards the total. An empty ind is the signal to leave that tag out.
    auto fim = [&] {
        G.wCampo(tcDe2, L(n.idV), L(n.tagV), 1, 15, 1, ValorNFe(v), QString::fromUtf8(n.descV));
        if (!ind.isEmpty())
            G.wCampo(tcStr, L(n.idInd), L(n.tagInd), 1, 1, 1, ind, QString::fromUtf8(n.descInd));
    };
    // The two forms are tested separately, not as alternatives. When both pairs are filled, the
    // alert above is followed by one group per form, whereas the Outr group of gerarContribuicao
    // picks the quantity.
    if (porAliquota) {
        G.wGrupo(L(n.grupo), L(n.id));
        G.wCampo(tcDe2, L(n.idVBC), S("vBC"), 1, 15, 1, ValorNFe(vBC), S("Valor da BC do ICMS"));
        G.wCampo(d42, L(n.idP), L(n.tagP), 1, maxPct, 1, ValorNFe(p), QString::fromUtf8(n.descP));
        fim();
        G.wGrupo(QLatin1Char('/') + L(n.grupo));
    }
    if (porQtde) {
        G.wGrupo(L(n.grupo), L(n.id));
        G.wCampo(tcDe4, L(n.idQ), S("qBCProd"), 1, 16, 1, ValorNFe(q), S("BC da CIDE"));
        G.wCampo(tcDe4, L(n.idAliq), S("vAliqProd"), 1, 15, 1, ValorNFe(aliq), S("Valor da alíquota (em reais)"));
        fim();
        G.wGrupo(QLatin1Char('/') + L(n.grupo));
    }
}
} // namespace

void TNFeW::GerarDetImpostoPISST(int i)
{
    // Built once and reused for later items; the entries follow the member order of NomesST.
    static const NomesST n = {"PISST", "R01", "pPIS", "Alíquota do PIS (em percentual)", "vPIS", "Valor do PIS",
                              "indSomaPISST", "Indica se o valor do PIS ST compõe o valor total da NF-e",
                              "Grupo PIS outras operações",
                              "As TAG <vBC> e <pPIS> não podem ser informadas em conjunto com as TAG <qBCProd> e <vAliqProd>",
                              "R02", "R03", "R04", "R05", "R06", "R07"};
    const TPISST& p = NFe->Det[i].Imposto.PISST;
    // The indicator belongs to 4.00 and later, and ispNenhum means not informed. Either case
    // passes an empty string, which gerarST takes as no tag.
    const QString ind = FVersaoNum >= 400 && p.indSomaPISST != ispNenhum ? IndSomaPISSTToStr(p.indSomaPISST) : QString();
    gerarST(Gerador, n, p.vBc, p.pPis, p.qBCProd, p.vAliqProd, p.vPIS, ind, FormatoValor4ou2, FUsar_tcDe4 ? 7 : 5);
}

void TNFeW::GerarDetImpostoCOFINSST(int i)
{
    // Same order as the PISST table, with the T identifiers.
    static const NomesST n = {"COFINSST", "T01", "pCOFINS", "Alíquota da COFINS (em percentual)", "vCOFINS",
                              "Valor do COFINS", "indSomaCOFINSST",
                              "Indica se o valor da COFINS ST compõe o valor total da NF-e",
                              "Grupo de COFINS Substituição Tributária",
                              "As TAG <vBC> e <pCOFINS> não podem ser informadas em conjunto com as TAG <qBCProd> e <vAliqProd>",
                              "T02", "T03", "T04", "T05", "T06", "T07"};
    const TCOFINSST& p = NFe->Det[i].Imposto.COFINSST;
    // Follows the PISST rule, with iscNenhum as the value for not informed.
    const QString ind =
        FVersaoNum >= 400 && p.indSomaCOFINSST != iscNenhum ? IndSomaCOFINSSTToStr(p.indSomaCOFINSST) : QString();
    gerarST(Gerador, n, p.vBC, p.pCOFINS, p.qBCProd, p.vAliqProd, p.vCOFINS, ind, FormatoValor4ou2,
            FUsar_tcDe4 ? 7 : 5);
}

// ---- ISSQN, interstate ICMS, returned tax, item observations ------------------------------

void TNFeW::GerarDetImpostoISSQN(int i)
{
    // Unlike the other groups, a municipality or a service code is enough to write it, so a
    // service with zero tax is still reported.
    const TISSQN& s = NFe->Det[i].Imposto.ISSQN;
    if (!(Positivo(s.vBC) || Positivo(s.vAliq) || Positivo(s.vISSQN) || s.cMunFG > 0 || !s.cListServ.isEmpty()))
        return;
    TGerador& G = Gerador;
    const int v = FVersaoNum;
    G.wGrupo(S("ISSQN"), S("U01"));
    G.wCampo(tcDe2, S("U02"), S("vBC"), 1, 15, 1, ValorNFe(s.vBC), S("Valor da Base de Cálculo do ISSQN"));
    G.wCampo(FormatoValor4ou2, S("U03"), S("vAliq"), 1, FUsar_tcDe4 ? 7 : 5, 1, ValorNFe(s.vAliq), S("Alíquota"));
    G.wCampo(tcDe2, S("U04"), S("vISSQN"), 1, 15, 1, ValorNFe(s.vISSQN),
             S("Valor do Imposto sobre Serviço de Qualquer Natureza"));
    G.wCampo(tcInt, S("U05"), S("cMunFG"), 7, 7, 1, s.cMunFG, S("Código do Município FG"));
    if (!ValidarCodigoMunicipio(s.cMunFG))
        G.wAlerta(S("U05"), S("cMunFG"), S("Código do Município FG"), kInvalido);
    // The service code changed its form: exactly 5 characters, as in 14.01, from 3.10 on, and 3 or
    // 4, as in 1401, before.
    if (v >= 310)
        G.wCampo(tcStr, S("U06"), S("cListServ"), 5, 5, 1, s.cListServ, S("Lista Prestação de Serviços"));
    else
        G.wCampo(tcStr, S("U06"), S("cListServ"), 3, 4, 1, s.cListServ, S("Lista Prestação de Serviços"));
    // Exists in the 2.xx layouts alone; from 3.10 on indISS is written in the block below.
    // Versions from 300 to 309 get neither tag.
    if (v >= 200 && v < 300)
        G.wCampo(tcStr, S("U07"), S("cSitTrib"), 1, 1, 1, ISSQNcSitTribToStr(s.cSitTrib), S("Código de Tributação do ISSQN"));
    if (v >= 310) {
        // Optional amounts, occurrence 0. The description is converted from UTF-8 because it has
        // accents, the identifiers are ASCII.
        auto valor = [&](const char* id, const char* tag, Currency c, const char* desc) {
            G.wCampo(tcDe2, QLatin1String(id), QLatin1String(tag), 1, 15, 0, ValorNFe(c), QString::fromUtf8(desc));
        };
        valor("U07", "vDeducao", s.vDeducao, "Valor da Dedução");
        valor("U08", "vOutro", s.vOutro, "Valor Outras Deduções");
        valor("U09", "vDescIncond", s.vDescIncond, "Valor Desconto Incondicionado");
        valor("U10", "vDescCond", s.vDescCond, "Valor Desconto Condicionado");
        valor("U12", "vISSRet", s.vISSRet, "Valor Retenção ISS");
        // This and indIncentivo are the mandatory tags among the additions of 3.10.
        G.wCampo(tcStr, S("U13"), S("indISS"), 1, 1, 1, indISSToStr(s.indISS), S("Indicador da Exigibilidade do ISS"));
        G.wCampo(tcStr, S("U14"), S("cServico"), 1, 20, 0, s.cServico, S("Código do Serviço"));
        G.wCampo(tcInt, S("U15"), S("cMun"), 1, 7, 0, s.cMun, S("Código IBGE do município"));
        G.wCampo(tcInt, S("U16"), S("cPais"), 1, 4, 0, s.cPais, S("Código do País"));
        G.wCampo(tcStr, S("U17"), S("nProcesso"), 1, 30, 0, s.nProcesso, S("Número do Processo"));
        G.wCampo(tcStr, S("U18"), S("indIncentivo"), 1, 1, 1, indIncentivoToStr(s.indIncentivo),
                 S("Indicador de Incentivo Fiscal"));
    }
    G.wGrupo(S("/ISSQN"));
}

void TNFeW::GerarDetImpostoICMSUFDest(int i)
{
    // No amount is tested, so the caller must decide whether the item needs this group; once
    // called, it writes zeros as they are.
    const TICMSUFDest& u = NFe->Det[i].Imposto.ICMSUFDest;
    TGerador& G = Gerador;
    const int maxPct = FUsar_tcDe4 ? 7 : 5;
    G.wGrupo(S("ICMSUFDest"), S("NA01"));
    G.wCampo(tcDe2, S("NA03"), S("vBCUFDest"), 1, 15, 1, ValorNFe(u.vBCUFDest), S("Valor da BC do ICMS na UF do destinatário"));
    // The separate FCP base came with 4.00; earlier layouts go straight to the rates.
    if (FVersaoNum >= 400)
        G.wCampo(tcDe2, S("NA04"), S("vBCFCPUFDest"), 1, 15, 1, ValorNFe(u.vBCFCPUFDest),
                 S("Valor da BC do ICMS na UF do destinatário"));
    G.wCampo(FormatoValor4ou2, S("NA05"), S("pFCPUFDest"), 1, maxPct, 1, ValorNFe(u.pFCPUFDest),
             S("Alíquota do ICMS realtivo ao Fundo de Combate à Pobreza"));
    G.wCampo(FormatoValor4ou2, S("NA07"), S("pICMSUFDest"), 1, maxPct, 1, ValorNFe(u.pICMSUFDest),
             S("Alíquota interna da UF do destinatário"));
    // Keeps two decimals and 5 characters regardless of FUsar_tcDe4, unlike the other percentages
    // of this group. A rate such as 12.00 fits exactly.
    G.wCampo(tcDe2, S("NA09"), S("pICMSInter"), 1, 5, 1, ValorNFe(u.pICMSInter), S("Alíquota interestadual das UF envolvidas"));
    G.wCampo(FormatoValor4ou2, S("NA11"), S("pICMSInterPart"), 1, maxPct, 1, ValorNFe(u.pICMSInterPart),
             S("Percentual provisório de partilha entre os Estados"));
    G.wCampo(tcDe2, S("NA13"), S("vFCPUFDest"), 1, 15, 1, ValorNFe(u.vFCPUFDest),
             S("Valor do ICMS realtivo ao Fundo de Combate à Pobreza"));
    G.wCampo(tcDe2, S("NA15"), S("vICMSUFDest"), 1, 15, 1, ValorNFe(u.vICMSUFDest),
             S("Valor do ICMS de partilha para a UF do destinatário"));
    G.wCampo(tcDe2, S("NA17"), S("vICMSUFRemet"), 1, 15, 1, ValorNFe(u.vICMSUFRemet),
             S("Valor do ICMS de partilha para a UF do remetente"));
    G.wGrupo(S("/ICMSUFDest"));
}

// Written without a test, so the caller has to call it for returned goods only. The IPI group
// nested in it holds just the returned amount and is unrelated to the one from GerarDetImpostoIPI.
void TNFeW::GerarDetDevol(int i)
{
    const TDetCollectionItem& d = NFe->Det[i];
    TGerador& G = Gerador;
    G.wGrupo(S("impostoDevol"), S("U50"));
    G.wCampo(tcDe2, S("U51"), S("pDevol"), 1, 5, 1, ValorNFe(d.pDevol), S("Percentual da Mercadoria Devolvida"));
    G.wGrupo(S("IPI"), S("U60"));
    G.wCampo(tcDe2, S("U61"), S("vIPIDevol"), 1, 15, 1, ValorNFe(d.vIPIDevol), S("Valor do IPI Devolvido"));
    G.wGrupo(S("/IPI"));
    G.wGrupo(S("/impostoDevol"));
}

void TNFeW::GerarDetObsItem(int i)
{
    const TDetCollectionItem& d = NFe->Det[i];
    // The text decides, not the field name: an observation with xCampo but no xTexto counts as
    // absent. Returning here avoids an empty obsItem group.
    if (d.obsCont.xTexto.isEmpty() && d.obsFisco.xTexto.isEmpty())
        return;
    TGerador& G = Gerador;
    // Repeats the test per observation because the guard above lets the group through when just
    // one of the two has a text.
    auto obs = [&](const TobsItem& o, const QString& tag, const QString& idGrupo, const QString& idAlerta,
                   const QString& idTexto) {
        if (!o.xTexto.isEmpty())
            GerarObservacaoCampo(G, tag, o.xCampo, o.xTexto, idGrupo, idAlerta, idTexto);
    };
    G.wGrupo(S("obsItem"), S("VA01"));
    // The contributor's observation comes before that of the tax authority; the three identifiers
    // are for the group, the alert and the text, in that order.
    obs(d.obsCont, S("obsCont"), S("VA02"), S("VA03"), S("VA04"));
    obs(d.obsFisco, S("obsFisco"), S("VA05"), S("VA06"), S("VA07"));
    G.wGrupo(S("/obsItem"));
}

#undef S
