// Totals, billing, payment, transport and the closing groups of the NF-e writer.
#include "pcnNFeW.h"

#include "CrvUtil.h"
#include "CrvDFeUtil.h"
#include "pcnAuxiliar.h"
#include "pcnNFeWTextos.h"

// Short alias that turns each tag, id and description below into a QString built at compile time.
// It is undefined again at the end of the file, so the one-letter name lives only here.
#define S QStringLiteral

namespace {
// The test is strict, so a zero amount and a negative one both count as "nothing to report". The
// optional groups below use it to decide whether to open at all.
bool positivo(Currency c) { return c > Currency(); }
} // namespace

// ---- Totals --------------------------------------------------------------------------------

void TNFeW::GerarTotal()
{
    // A name opens a group and the same name with a leading slash closes it, so each opening call
    // needs its closing call on every path. ICMSTot comes out on each call, while ISSQNtot and
    // retTrib test their own amounts and may add nothing.
    Gerador.wGrupo(S("total"), S("W01"));
    GerarTotalICMSTotal();
    GerarTotalISSQNtot();
    GerarTotalretTrib();
    Gerador.wGrupo(S("/total"));
}

void TNFeW::GerarTotalICMSTotal()
{
    const TICMSTot& t = NFe->Total.ICMSTot;
    TGerador& G = Gerador;
    // Common shape of the amounts in this group: two decimals, size 1 to 15. The caller picks occ,
    // where 1 makes the tag mandatory and 0 optional, because both kinds are mixed here. Calls
    // must stay in layout order, since the NF-e schema defines these children as a sequence.
    auto campo = [&](const char* id, const char* tag, Currency v, int occ, const QString& desc) {
        G.wCampo(tcDe2, QLatin1String(id), QLatin1String(tag), 1, 15, occ, ValorNFe(v), desc);
    };
    const QString descICMS = S("Valor do ICMS");
    G.wGrupo(S("ICMSTot"), S("W02"));
    campo("W03", "vBC", t.vBC, 1, S("Valor da BC do ICMS"));
    campo("W04", "vICMS", t.vICMS, 1, descICMS);
    // FVersaoNum holds the layout version times one hundred, so 3.10 is 310 and 4.00 is 400. A
    // 3.10 document passes this test but not the 400 ones below; a 4.00 document passes them all.
    if (FVersaoNum >= 310) {
        campo("W04a", "vICMSDeson", t.vICMSDeson, 1, S("Valor do ICMS Desoneração"));
        campo("W04c", "vFCPUFDest", t.vFCPUFDest, 0, descICMS);
        campo("W04e", "vICMSUFDest", t.vICMSUFDest, 0, descICMS);
        campo("W04g", "vICMSUFRemet", t.vICMSUFRemet, 0, descICMS);
    }
    // Kept apart from the later 4.00 block because vFCP has to come before vBCST. Moving it down
    // to join the other 4.00 fields would break the element order.
    if (FVersaoNum >= 400)
        campo("W04h", "vFCP", t.vFCP, 1, S("Valor do ICMS relativo ao Fundo de Combate à Pobreza (FCP)"));
    campo("W05", "vBCST", t.vBCST, 1, S("Valor da BC do ICMS ST"));
    campo("W06", "vST", t.vST, 1, S("Valor TOTAL Icms substituição Tributária"));
    // Within this block the two FCP amounts are mandatory and the Mono fields optional. The
    // qBCMono quantities go through the same lambda as the money, so they also come out with two
    // decimals.
    if (FVersaoNum >= 400) {
        campo("W06a", "vFCPST", t.vFCPST, 1, S("Valor do FCP retido por Substituição Tributária"));
        campo("W06b", "vFCPSTRet", t.vFCPSTRet, 1, S("Valor do FCP retido por Substituição Tributária"));
        campo("W06b1", "qBCMono", t.qBCMono, 0, S("Quantidade tributada"));
        campo("W06c", "vICMSMono", t.vICMSMono, 0, S("Valor do ICMS próprio"));
        campo("W06c1", "qBCMonoReten", t.qBCMonoReten, 0, S("Quantidade tributada sujeita a retenção"));
        campo("W06d", "vICMSMonoReten", t.vICMSMonoReten, 0, S("Valor do ICMS com retenção"));
        campo("W06d1", "qBCMonoRet", t.qBCMonoRet, 0, S("Quantidade tributada retida anteriormente"));
        campo("W06e", "vICMSMonoRet", t.vICMSMonoRet, 0, S("Valor do ICMS retido anteriormente"));
    }
    campo("W07", "vProd", t.vProd, 1, S("Valor Total Bruto dos Produtos ou Serviços"));
    campo("W08", "vFrete", t.vFrete, 1, S("Valor Total do Frete"));
    campo("W09", "vSeg", t.vSeg, 1, S("Valor Total do Seguro"));
    campo("W10", "vDesc", t.vDesc, 1, S("Valor do desconto"));
    campo("W11", "vII", t.vII, 1, S("Valor do Imposto de Importação"));
    campo("W12", "vIPI", t.vIPI, 1, S("Valor do Imposto sobre Produtos Industrializados"));
    // Another version test placed by position: vIPIDevol belongs between vIPI and vPIS.
    if (FVersaoNum >= 400)
        campo("W12a", "vIPIDevol", t.vIPIDevol, 1, S("Valor do IPI Devolvido"));
    campo("W13", "vPIS", t.vPIS, 1, S("Valor do PIS"));
    campo("W14", "vCOFINS", t.vCOFINS, 1, S("Valor do COFINS"));
    campo("W15", "vOutro", t.vOutro, 1, S("Outras Despesas Acessórias"));
    campo("W16", "vNF", t.vNF, 1, S("Valor Total do DF-e"));
    // The only field outside the version blocks that is optional; the other totals around it are
    // requested even when zero.
    campo("W16a", "vTotTrib", t.vTotTrib, 0, S("Valor Aproximado Total de Tributos"));
    G.wGrupo(S("/ICMSTot"));
}

void TNFeW::GerarTotalISSQNtot()
{
    const TISSQNtot& t = NFe->Total.ISSQNtot;
    // Only these five amounts open the group. The deductions, discounts and withheld ISS written
    // further down do not count: with vISSRet at 10.00 and these five at zero, the method returns
    // without writing anything.
    if (!(positivo(t.vServ) || positivo(t.vBC) || positivo(t.vISS) || positivo(t.vPIS) || positivo(t.vCOFINS)))
        return;
    TGerador& G = Gerador;
    // Occurrence is fixed at 0 here, unlike the ICMS lambda, because any single amount may be the
    // one that opened the group and the others may be zero.
    auto campo = [&](const char* id, const char* tag, Currency v, const QString& desc) {
        G.wCampo(tcDe2, QLatin1String(id), QLatin1String(tag), 1, 15, 0, ValorNFe(v), desc);
    };
    G.wGrupo(S("ISSQNtot"), S("W17"));
    campo("W18", "vServ", t.vServ,
          S("Valor total dos Serviços sob não incidência ou não Tributados pelo ICMS  / Valor do Serviço"));
    campo("W19", "vBC", t.vBC, S("Valor da BC do ICMS"));
    campo("W20", "vISS", t.vISS, S("Valor do Imposto sobre Serviço"));
    campo("W21", "vPIS", t.vPIS, S("Valor do PIS"));
    campo("W22", "vCOFINS", t.vCOFINS, S("Valor do COFINS"));
    if (FVersaoNum >= 310) {
        // Once the group is open from 3.10 on, dCompet is mandatory, so a document with service
        // totals needs this date filled even though the amounts beside it are optional.
        G.wCampo(tcDat, S("W22a"), S("dCompet"), 10, 10, 1, t.dCompet, S("Data da Prestação do Serviço"));
        campo("W22b", "vDeducao", t.vDeducao, S("Valor da Dedução"));
        campo("W22c", "vOutro", t.vOutro, S("Valor Outras Deduções"));
        campo("W22d", "vDescIncond", t.vDescIncond, S("Valor Desconto Incondicionado"));
        campo("W22e", "vDescCond", t.vDescCond, S("Valor Desconto Condicionado"));
        campo("W22f", "vISSRet", t.vISSRet, S("Valor Retenção ISS"));
        // The "none" value of the enumeration is filtered out before conversion, so
        // RegTribISSQNToStr is called only with an actual regime.
        if (t.cRegTrib != RTISSNenhum)
            G.wCampo(tcStr, S("W22g"), S("cRegTrib"), 1, 1, 0, RegTribISSQNToStr(t.cRegTrib),
                     S("Código do Regime Especial de Tributação"));
    }
    G.wGrupo(S("/ISSQNtot"));
}

void TNFeW::GerarTotalretTrib()
{
    const TretTrib& t = NFe->Total.retTrib;
    // The test covers all seven amounts that the group can hold, so whenever retTrib opens at
    // least one of its fields is positive. A new withholding field has to be added both here and
    // in the list below.
    if (!(positivo(t.vRetPIS) || positivo(t.vRetCOFINS) || positivo(t.vRetCSLL) || positivo(t.vBCIRRF)
          || positivo(t.vIRRF) || positivo(t.vBCRetPrev) || positivo(t.vRetPrev)))
        return;
    TGerador& G = Gerador;
    auto campo = [&](const char* id, const char* tag, Currency v, const QString& desc) {
        G.wCampo(tcDe2, QLatin1String(id), QLatin1String(tag), 1, 15, 0, ValorNFe(v), desc);
    };
    G.wGrupo(S("retTrib"), S("W23"));
    campo("W24", "vRetPIS", t.vRetPIS, S("Valor Retido do PIS"));
    campo("W25", "vRetCOFINS", t.vRetCOFINS, S("Valor Retido do COFINS"));
    campo("W26", "vRetCSLL", t.vRetCSLL, S("Valor Retido da CONTRIBUIÇÃO SOCIAL SOBRE O LUCRO LÍQUIDO"));
    campo("W27", "vBCIRRF", t.vBCIRRF, S("Base de Cálculo do IRRF"));
    campo("W28", "vIRRF", t.vIRRF, S("Valor do Imposto de Renda Retido na Fonte"));
    campo("W29", "vBCRetPrev", t.vBCRetPrev, S("Base de Cálculo da Retenção da Previdência Social"));
    campo("W30", "vRetPrev", t.vRetPrev, S("Valor da Retenção da Previdência Social"));
    G.wGrupo(S("/retTrib"));
}

// ---- Billing and payment -------------------------------------------------------------------

void TNFeW::GerarCobr()
{
    // There is no test for content at this level. With a blank invoice and no instalments, cobr is
    // opened and closed with nothing inside, so whether the group belongs in the document is up to
    // the caller.
    Gerador.wGrupo(S("cobr"), S("Y01"));
    GerarCobrFat();
    GerarCobrDup();
    Gerador.wGrupo(S("/cobr"));
}

void TNFeW::GerarCobrFat()
{
    const TFat& f = NFe->Cobr.Fat;
    // Any one piece of invoice data is enough: a number that is not just spaces, or one positive
    // amount. Instalments play no part, so dup entries can be written without a fat group.
    if (!(!f.nFat.trimmed().isEmpty() || positivo(f.vOrig) || positivo(f.vDesc) || positivo(f.vLiq)))
        return;
    // The conditional operator binds last, so this reads as (option and version >= 400) ? 1 : 0.
    // With the option on, a 3.10 document still gets 0 and a 4.00 document gets 1; with it off the
    // result is 0 for both.
    const int occ = Opcoes.CamposFatObrigatorios && FVersaoNum >= 400 ? 1 : 0;
    TGerador& G = Gerador;
    G.wGrupo(S("fat"), S("Y02"));
    G.wCampoOpcionalNoEsquema(tcStr, S("Y03"), S("nFat"), 1, 60, occ, f.nFat, S("Número da fatura"));
    G.wCampo(tcDe2, S("Y04"), S("vOrig"), 1, 15, occ, ValorNFe(f.vOrig), S("Valor Original da Fatura"));
    G.wCampo(tcDe2, S("Y05"), S("vDesc"), 1, 15, occ, ValorNFe(f.vDesc), S("Valor do desconto"));
    G.wCampo(tcDe2, S("Y06"), S("vLiq"), 1, 15, occ, ValorNFe(f.vLiq), S("Valor Líquido da Fatura"));
    G.wGrupo(S("/fat"));
}

void TNFeW::GerarCobrDup()
{
    const TDupCollection& lista = NFe->Cobr.Dup;
    // Number and due date become mandatory from 4.00 on. The instalment amount does not depend on
    // this and is mandatory in every version.
    const int occ = FVersaoNum >= 400 ? 1 : 0;
    TGerador& G = Gerador;
    for (const auto& d : lista) {
        G.wGrupo(S("dup"), S("Y07"));
        G.wCampoOpcionalNoEsquema(tcStr, S("Y08"), S("nDup"), 1, 60, occ, d.nDup, S("Número da duplicata"));
        G.wCampoOpcionalNoEsquema(tcDat, S("Y09"), S("dVenc"), 10, 10, occ, d.dVenc, S("Data de vencimento"));
        G.wCampo(tcDe2, S("Y10"), S("vDup"), 1, 15, 1, ValorNFe(d.vDup), S("Valor da duplicata"));
        G.wGrupo(S("/dup"));
    }
    // The list is not cut at the limit. With 121 instalments all 121 are written, and only then is
    // the count handed over with the maximum of 120.
    AlertaMaximo(lista.Count(), 120, S("Y07"), S("dup"), kItem);
}

void TNFeW::GerarPag()
{
    const TpagCollection& lista = NFe->pag;
    TGerador& G = Gerador;
    const bool v400 = FVersaoNum >= 400;
    // Writes the content of one payment without its enclosing group, because the wrapper differs
    // by version while the fields are nearly the same. Both branches at the end of the method call
    // it between their own opening and closing tags.
    auto pagamento = [&](const TpagCollectionItem& p) {
        if (v400)
            G.wCampo(tcStr, S("YA01b"), S("indPag"), 1, 1, 0, IndicadorPagamentoToStr(p.indPag),
                     S("Indicador da forma de pagamento"));
        G.wCampo(tcStr, S("YA02"), S("tPag"), 2, 2, 1, FormaPagamentoToStr(p.tPag), S("Forma de Pagamento"));
        G.wCampo(tcStr, S("YA02a"), S("xPag"), 2, 60, 0, p.xPag, S("Descrição da forma de Pagamento"));
        G.wCampo(tcDe2, S("YA03"), S("vPag"), 1, 15, 1, ValorNFe(p.vPag), S("Valor do Pagamento"));
        G.wCampo(tcDat, S("YA03a"), S("dPag"), 10, 10, 0, p.dPag, S("Data de pagamento do Documento de Arrecadação"));
        // The two fields work as a pair. If either is filled, both are requested as mandatory, so
        // a UFPag without its CNPJPag still sends the empty CNPJPag through wCampo as a required
        // field.
        if (!p.CNPJPag.isEmpty() || !p.UFPag.isEmpty()) {
            G.wCampo(tcStr, S("YA03c"), S("CNPJPag"), 14, 14, 1, p.CNPJPag, S("CNPJ Transacional do Pagamento"));
            G.wCampo(tcStr, S("YA03d"), S("UFPag"), 2, 2, 1, p.UFPag,
                     S("UF do CNPJ do estabelecimento onde o pagamento foi processado/transacionado/recebido"));
        }
        // tpIntegra alone decides whether card exists. An authorisation number or card brand
        // filled in while tpIntegra is tiNaoInformado does not reach the XML.
        if (p.tpIntegra != tiNaoInformado) {
            G.wGrupo(S("card"), S("YA04"));
            G.wCampo(tcStr, S("YA04a"), S("tpIntegra"), 1, 1, 1, tpIntegraToStr(p.tpIntegra),
                     S("Tipo de Integração para pagamento"));
            G.wCampo(tcStr, S("YA05"), S("CNPJ"), 14, 14, 0, p.CNPJ, S("CNPJ(MF)"));
            G.wCampo(tcStr, S("YA06"), S("tBand"), 2, 2, 0, BandeiraCartaoToStr(p.tBand),
                     S("Bandeira da Operadora de Cartão"));
            G.wCampo(tcStr, S("YA07"), S("cAut"), 1, 128, 0, p.cAut, S("Número da Autorização"));
            G.wCampo(tcStr, S("YA07a"), S("CNPJReceb"), 14, 14, 0, p.CNPJReceb, S("CNPJ do beneficiário do pagamento"));
            G.wCampo(tcStr, S("YA07b"), S("idTermPag"), 0, 40, 0, p.idTermPag, S("Identificador do terminal de pagamento"));
            G.wGrupo(S("/card"));
        }
    };
    // From 4.00 on, one pag encloses a detPag for each payment; earlier layouts repeat pag itself.
    // Two payments thus give one pag with two detPag, or two pag groups. An empty list still opens
    // pag in 4.00 but writes no group in the older form.
    if (v400) {
        G.wGrupo(S("pag"), S("YA01"));
        for (const auto& p : lista) {
            G.wGrupo(S("detPag"), S("YA01a"));
            pagamento(p);
            G.wGrupo(S("/detPag"));
        }
        // Change is a property of the whole list, not of one payment, so it goes after the last
        // detPag and has no counterpart in the older layout.
        G.wCampo(tcDe2, S("YA09"), S("vTroco"), 1, 15, 0, ValorNFe(lista.vTroco), S("Valor do Pagamento"));
        G.wGrupo(S("/pag"));
    } else {
        for (const auto& p : lista) {
            G.wGrupo(S("pag"), S("YA01"));
            pagamento(p);
            G.wGrupo(S("/pag"));
        }
    }
    AlertaMaximo(lista.Count(), 100, S("YA01"), S("pag"), QString());
}

void TNFeW::GerarinfIntermed()
{
    // Both fields are mandatory and nothing is tested first, so the caller should come here only
    // when the sale has an intermediary to report.
    const TinfIntermed& i = NFe->infIntermed;
    Gerador.wGrupo(S("infIntermed"), S("YB01"));
    Gerador.wCampo(tcStr, S("YB02"), S("CNPJ"), 14, 14, 1, i.CNPJ, S("CNPJ do Intermediador da Transação"));
    Gerador.wCampo(tcStr, S("YB03"), S("idCadIntTran"), 2, 60, 1, i.idCadIntTran,
                   S("Nome do usuário ou identificação do perfil do vendedor no site do intermediador"));
    Gerador.wGrupo(S("/infIntermed"));
}

// ---- Transport -----------------------------------------------------------------------------

void TNFeW::GerarTransp()
{
    // The freight mode is written on every call, so transp has content even without a carrier,
    // vehicle or volumes. Each helper decides for itself whether it has anything to add, and their
    // order, with vagao and balsa between trailers and volumes, is the order of the elements in
    // the XML.
    const TTransp& t = NFe->Transp;
    Gerador.wGrupo(S("transp"), S("X01"));
    Gerador.wCampo(tcStr, S("X02"), S("modFrete"), 1, 1, 1, ModalidadeFreteToStr(t.modFrete), S("Modalidade do Frete"));
    GerarTranspTransporta();
    GerarTranspRetTransp();
    GerarTranspVeicTransp();
    GerarTranspReboque();
    Gerador.wCampo(tcStr, S("X25a"), S("vagao"), 1, 20, 0, t.vagao, S("Identificação do vagão"));
    Gerador.wCampo(tcStr, S("X25b"), S("balsa"), 1, 20, 0, t.balsa, S("Identificação da balsa"));
    GerarTranspVol();
    Gerador.wGrupo(S("/transp"));
}

void TNFeW::GerarTranspTransporta()
{
    const TTransportaNFe& t = NFe->Transp.Transporta;
    // The carrier is skipped only if all six texts are blank after trimming. A name or a town
    // alone is enough to open the group.
    if (t.CNPJCPF.trimmed().isEmpty() && t.xNome.trimmed().isEmpty() && t.IE.trimmed().isEmpty()
        && t.xEnder.trimmed().isEmpty() && t.xMun.trimmed().isEmpty() && t.UF.trimmed().isEmpty())
        return;
    TGerador& G = Gerador;
    G.wGrupo(S("transporta"), S("X03"));
    // Both ids are passed because the same model field holds either a CNPJ or a CPF. A blank
    // document is left out, since a carrier may be identified by its other data.
    if (!t.CNPJCPF.trimmed().isEmpty())
        G.wCampoCNPJCPF(S("X04"), S("X05"), t.CNPJCPF, true, true);
    G.wCampo(tcStr, S("X06"), S("xNome"), 1, 60, 0, t.xNome, S("Razão social ou Nome"));
    // ISENTO has to be recognised before the digits are extracted, or the word would be reduced to
    // an empty string. Any other value loses its punctuation: "123.456-7" becomes "1234567". The
    // comparison is case-sensitive.
    const QString ie = t.IE.trimmed() == QLatin1String("ISENTO") ? S("ISENTO") : SomenteDigitos(t.IE);
    G.wCampo(tcStr, S("X07"), S("IE"), 2, 14, 0, ie, S("Inscrição Estadual"));
    G.wCampo(tcStr, S("X08"), S("xEnder"), 1, 60, 0, t.xEnder, S("Endereço Completo"));
    G.wCampo(tcStr, S("X09"), S("xMun"), 1, 60, 0, t.xMun, S("Nome do município"));
    // The outer test keeps a carrier without a state from being validated. When the state is
    // filled but not recognised, the tag is still written and the alert comes in addition to it.
    if (!t.UF.trimmed().isEmpty()) {
        G.wCampo(tcStr, S("X10"), S("UF"), 1, 2, 0, t.UF, S("Sigla da UF"));
        if (!ValidarUF(t.UF))
            G.wAlerta(S("X10"), S("UF"), S("Sigla da UF"), kInvalido);
    }
    G.wGrupo(S("/transporta"));
}

void TNFeW::GerarTranspRetTransp()
{
    const TretTransp& r = NFe->Transp.retTransp;
    // Any of the six values opens the group, but then all six are mandatory. With only vServ
    // filled, the rate, CFOP and municipality are requested as well, and a cMunFG left at 0 is
    // written from the text "0" and also passed to the municipality check.
    if (!(positivo(r.vServ) || positivo(r.vBCRet) || positivo(r.pICMSRet) || positivo(r.vICMSRet)
          || !r.CFOP.trimmed().isEmpty() || r.cMunFG > 0))
        return;
    TGerador& G = Gerador;
    G.wGrupo(S("retTransp"), S("X11"));
    G.wCampo(tcDe2, S("X12"), S("vServ"), 1, 15, 1, ValorNFe(r.vServ),
             S("Valor total dos Serviços sob não incidência ou não Tributados pelo ICMS  / Valor do Serviço"));
    G.wCampo(tcDe2, S("X13"), S("vBCRet"), 1, 15, 1, ValorNFe(r.vBCRet), S("BC da Retenção do ICMS"));
    G.wCampo(tcDe2, S("X14"), S("pICMSRet"), 1, 5, 1, ValorNFe(r.pICMSRet), S("Alíquota da Retenção"));
    G.wCampo(tcDe2, S("X15"), S("vICMSRet"), 1, 15, 1, ValorNFe(r.vICMSRet), S("Valor do ICMS Retido"));
    // Digits are extracted first, so a code typed as "5.353" becomes "5353" and fits the fixed
    // size of four.
    G.wCampo(tcEsp, S("X16"), S("CFOP"), 4, 4, 1, SomenteDigitos(r.CFOP), S("CFOP"));
    G.wCampo(tcStr, S("X17"), S("cMunFG"), 7, 7, 1, QString::number(r.cMunFG), S("Código do Município FG"));
    if (!ValidarCodigoMunicipio(r.cMunFG))
        G.wAlerta(S("X17"), S("cMunFG"), S("Código do Município FG"), kInvalido);
    G.wGrupo(S("/retTransp"));
}

void TNFeW::GerarTranspVeicTransp()
{
    const TveicTransp& v = NFe->Transp.veicTransp;
    // The plate is mandatory once the group opens, so filling only UF or RNTC also makes the plate
    // required.
    if (v.placa.trimmed().isEmpty() && v.UF.trimmed().isEmpty() && v.RNTC.trimmed().isEmpty())
        return;
    TGerador& G = Gerador;
    G.wGrupo(S("veicTransp"), S("X18"));
    G.wCampo(tcStr, S("X19"), S("placa"), 6, 7, 1, v.placa, S("Placa do Veículo"));
    G.wCampo(tcStr, S("X20"), S("UF"), 2, 2, 0, v.UF, S("Sigla da UF"));
    // UF is optional here, so validation runs only when there is text to validate.
    if (!v.UF.isEmpty() && !ValidarUF(v.UF))
        G.wAlerta(S("X20"), S("UF"), S("Sigla da UF"), kInvalido);
    G.wCampo(tcStr, S("X21"), S("RNTC"), 1, 20, 0, v.RNTC, S("Registro Nacional de Transportador de Carga (ANTT)"));
    G.wGrupo(S("/veicTransp"));
}

void TNFeW::GerarTranspReboque()
{
    const TReboqueCollection& lista = NFe->Transp.Reboque;
    TGerador& G = Gerador;
    // The count is checked before writing, but the loop below does not stop at five; each trailer
    // in the list is written.
    AlertaMaximo(lista.Count(), 5, S("X22"), S("reboque"), S("Reboque"));
    for (const auto& r : lista) {
        G.wGrupo(S("reboque"), S("X22"));
        G.wCampo(tcStr, S("X23"), S("placa"), 6, 7, 1, r.placa, S("Placa do Veículo"));
        G.wCampo(tcStr, S("X24"), S("UF"), 2, 2, 0, r.UF, S("Sigla da UF"));
        if (!r.UF.isEmpty() && !ValidarUF(r.UF))
            G.wAlerta(S("X24"), S("UF"), S("Sigla da UF"), kInvalido);
        G.wCampo(tcStr, S("X25"), S("RNTC"), 1, 20, 0, r.RNTC, S("Registro Nacional de Transportador de Carga (ANTT)"));
        G.wGrupo(S("/reboque"));
    }
}

void TNFeW::GerarTranspVol()
{
    const TVolCollection& lista = NFe->Transp.Vol;
    TGerador& G = Gerador;
    // Iterates by index rather than by element because GerarTranspVolLacres looks up the volume
    // again by its position.
    for (int i = 0; i < lista.Count(); ++i) {
        const TVolCollectionItem& v = lista[i];
        G.wGrupo(S("vol"), S("X26"));
        G.wCampo(tcInt, S("X27"), S("qVol"), 1, 15, 1, v.qVol, S("Quantidade de volumes transportados"));
        G.wCampo(tcStr, S("X28"), S("esp"), 1, 60, 0, v.esp, S("Espécie dos volumes transportados"));
        G.wCampo(tcStr, S("X29"), S("marca"), 1, 60, 0, v.marca, S("Marca dos volumes transportados"));
        G.wCampo(tcStr, S("X30"), S("nVol"), 1, 60, 0, v.nVol, S("Numeração dos volumes transportados"));
        // Weights use three decimals, unlike the two used for money in the rest of the document.
        G.wCampo(tcDe3, S("X31"), S("pesoL"), 1, 15, 0, ValorNFe(v.pesoL), S("Peso Líquido (em kg)"));
        G.wCampo(tcDe3, S("X32"), S("pesoB"), 1, 15, 0, ValorNFe(v.pesoB), S("Peso Bruto (em kg)"));
        // Must run before the closing tag, since the seals are children of this volume.
        GerarTranspVolLacres(i);
        G.wGrupo(S("/vol"));
    }
}

void TNFeW::GerarTranspVolLacres(int i)
{
    // The index has to be valid for Vol; it is used without a range check and comes from the loop
    // in GerarTranspVol. Each seal gets its own lacres group, so two seals give two groups with
    // one nLacre each.
    for (const auto& l : NFe->Transp.Vol[i].Lacres) {
        Gerador.wGrupo(S("lacres"), S("X33"));
        Gerador.wCampo(tcStr, S("X34"), S("nLacre"), 1, 60, 1, l.nLacre, S("Número dos Lacres"));
        Gerador.wGrupo(S("/lacres"));
    }
}

// ---- Additional information and closing groups ---------------------------------------------

void TNFeW::GerarInfAdic()
{
    // infAdic is opened without testing for content. Both texts are optional and the three lists
    // may be empty, so the decision to write the group rests with the caller.
    const TInfAdic& ia = NFe->InfAdic;
    Gerador.wGrupo(S("infAdic"), S("Z01"));
    Gerador.wCampo(tcStr, S("Z02"), S("infAdFisco"), 1, 2000, 0, ia.infAdFisco,
                   S("Informações adicionais de interesse do Fisco"));
    Gerador.wCampo(tcStr, S("Z03"), S("infCpl"), 1, 5000, 0, ia.infCpl,
                   S("Informações complementares de interesse do Contribuinte"));
    GerarInfAdicObsCont();
    GerarInfAdicObsFisco();
    GerarInfAdicProcRef();
    Gerador.wGrupo(S("/infAdic"));
}

namespace {
// A template because taxpayer and tax authority remarks are held in separate list types; it needs
// only Count(), iteration, and items with xCampo and xTexto. Tag, ids and description come from
// the two callers.
template <class Lista>
void gerarObservacoes(TGerador& G, const Lista& lista, const QString& tag, const QString& idGrupo,
                      const QString& idCampo, const QString& idTexto, const QString& descGrupo, bool aparar)
{
    // Being a free function, this calls the static MsgMaximo through the class name. Ten remarks
    // raise no alert and eleven do, but all eleven are still written.
    if (lista.Count() > 10)
        G.wAlerta(idGrupo, tag, descGrupo, TNFeW::MsgMaximo(10));
    // Only the field name is subject to trimming, and only when aparar is true; xTexto is passed
    // on as filled in either case.
    for (const auto& o : lista)
        GerarObservacaoCampo(G, tag, aparar ? o.xCampo.trimmed() : o.xCampo, o.xTexto, idGrupo, idCampo, idTexto);
}
} // namespace

void TNFeW::GerarInfAdicObsCont()
{
    // The final false keeps the taxpayer's field name exactly as filled, surrounding spaces
    // included; the tax authority list below passes true.
    gerarObservacoes(Gerador, NFe->InfAdic.obsCont, S("obsCont"), S("Z04"), S("Z05"), S("Z06"),
                     S("Observações de interesse do Contribuite"), false);
}

void TNFeW::GerarInfAdicObsFisco()
{
    gerarObservacoes(Gerador, NFe->InfAdic.obsFisco, S("obsFisco"), S("Z07"), S("Z08"), S("Z09"),
                     S("Observações de interesse do Fisco"), true);
}

void TNFeW::GerarInfAdicProcRef()
{
    const TprocRefCollection& lista = NFe->InfAdic.procRef;
    TGerador& G = Gerador;
    for (const auto& p : lista) {
        G.wGrupo(S("procRef"), S("Z10"));
        G.wCampo(tcStr, S("Z11"), S("nProc"), 1, 60, 1, p.nProc, S("Identificador do processo ou ato concessório"));
        G.wCampo(tcStr, S("Z12"), S("indProc"), 1, 1, 1, IndicadorProcessoToStr(p.indProc),
                 S("Indicador da origem do processo"));
        // The act type is omitted when there is none, so tpAtoToStr does not receive the taNenhum
        // value.
        if (p.tpAto != taNenhum)
            G.wCampo(tcStr, S("Z13"), S("tpAto"), 2, 2, 0, tpAtoToStr(p.tpAto), S("Tipo do Ato Concessório"));
        G.wGrupo(S("/procRef"));
    }
    AlertaMaximo(lista.Count(), 100, S("Z10"), S("procRef"), QString());
}

void TNFeW::GerarExporta()
{
    const TExporta& e = NFe->exporta;
    TGerador& G = Gerador;
    const QString descUF = S("Sigla da UF onde ocorrerá o embarque dos produtos");
    const QString descLocal = S("Local onde ocorrerá o embarque dos produtos");
    // Each layout reads its own pair of model fields and writes its own tag names, though the ids
    // ZA02 and ZA03 are shared. Data filled only in UFembarq and xLocEmbarq is ignored in a 3.10
    // or later document, and the reverse holds for older ones.
    if (FVersaoNum >= 310) {
        // xLocDespacho is not part of the test, so on its own it does not open the group. The
        // return comes before the opening tag, which keeps the shared closing tag at the end
        // balanced.
        if (e.UFSaidaPais.trimmed().isEmpty() && e.xLocExporta.trimmed().isEmpty())
            return;
        G.wGrupo(S("exporta"), S("ZA01"));
        G.wCampo(tcStr, S("ZA02"), S("UFSaidaPais"), 2, 2, 1, e.UFSaidaPais, descUF);
        // No test for an empty state here, unlike in the transport groups: the field is mandatory,
        // so a location without a state also goes through validation.
        if (!ValidarUF(e.UFSaidaPais))
            G.wAlerta(S("ZA02"), S("UFSaidaPais"), descUF, kInvalido);
        G.wCampo(tcStr, S("ZA03"), S("xLocExporta"), 1, 60, 1, e.xLocExporta, descLocal);
        G.wCampo(tcStr, S("ZA04"), S("xLocDespacho"), 1, 60, 0, e.xLocDespacho, S("Local de Despacho"));
    } else {
        if (e.UFembarq.trimmed().isEmpty() && e.xLocEmbarq.trimmed().isEmpty())
            return;
        G.wGrupo(S("exporta"), S("ZA01"));
        G.wCampo(tcStr, S("ZA02"), S("UFEmbarq"), 2, 2, 1, e.UFembarq, descUF);
        if (!ValidarUF(e.UFembarq))
            G.wAlerta(S("ZA02"), S("UFEmbarq"), descUF, kInvalido);
        G.wCampo(tcStr, S("ZA03"), S("xLocEmbarq"), 1, 60, 1, e.xLocEmbarq, descLocal);
    }
    G.wGrupo(S("/exporta"));
}

void TNFeW::GerarCompra()
{
    const TCompra& c = NFe->compra;
    // All three references are optional, and any one that is not blank opens the group.
    if (c.xNEmp.trimmed().isEmpty() && c.xPed.trimmed().isEmpty() && c.xCont.trimmed().isEmpty())
        return;
    Gerador.wGrupo(S("compra"), S("ZB01"));
    Gerador.wCampo(tcStr, S("ZB02"), S("xNEmp"), 1, 22, 0, c.xNEmp, S("Nota de Empenho"));
    Gerador.wCampo(tcStr, S("ZB03"), S("xPed"), 1, 60, 0, c.xPed, S("Pedido"));
    Gerador.wCampo(tcStr, S("ZB04"), S("xCont"), 1, 60, 0, c.xCont, S("Contrato"));
    Gerador.wGrupo(S("/compra"));
}

void TNFeW::GerarCana()
{
    const Tcana& c = NFe->cana;
    // The monthly totals and amounts are not considered: they are written only if the harvest, the
    // reference month, a daily supply or a deduction is present.
    if (c.safra.trimmed().isEmpty() && c.ref.trimmed().isEmpty() && c.fordia.Count() == 0 && c.deduc.Count() == 0)
        return;
    TGerador& G = Gerador;
    G.wGrupo(S("cana"), S("ZC01"));
    G.wCampo(tcStr, S("ZC02"), S("safra"), 4, 9, 0, c.safra, S("Identificação da safra"));
    G.wCampo(tcStr, S("ZC03"), S("ref"), 4, 9, 0, c.ref, S("Mês e ano de referência"));
    // The daily supplies must sit between ref and the quantity totals, and the deductions between
    // those totals and the final amounts, which is why the helpers are called mid-way instead of
    // together.
    GerarForDia();
    // This total and the ones after it are taken from the model as filled. Nothing here adds up
    // the daily supplies or deductions, so keeping them consistent is the job of whoever fills in
    // the model.
    G.wCampo(tcDe10, S("ZC07"), S("qTotMes"), 1, 21, 1, c.qTotMes, S("Quantidade Total do Mês"));
    G.wCampo(tcDe10, S("ZC08"), S("qTotAnt"), 1, 21, 1, c.qTotAnt, S("Quantidade Total Anterior"));
    G.wCampo(tcDe10, S("ZC09"), S("qTotGer"), 1, 21, 1, c.qTotGer, S("Quantidade Total Geral"));
    GerarDeduc();
    G.wCampo(tcDe2, S("ZC13"), S("vFor"), 1, 15, 1, ValorNFe(c.vFor), S("Valor dos Fornecimentos"));
    G.wCampo(tcDe2, S("ZC14"), S("vTotDed"), 1, 15, 1, ValorNFe(c.vTotDed), S("Valor Total da Dedução"));
    G.wCampo(tcDe2, S("ZC15"), S("vLiqFor"), 1, 15, 1, ValorNFe(c.vLiqFor), S("Valor Líquido dos Fornecimentos"));
    G.wGrupo(S("/cana"));
}

void TNFeW::GerarForDia()
{
    const TForDiaCollection& lista = NFe->cana.fordia;
    // The limit allows one entry for each day of the longest month. Exceeding it raises one alert
    // for the list, and the extra days are still written.
    if (lista.Count() > 31)
        Gerador.wAlerta(S("ZC04"), S("forDia"), S("Grupo de Fornecimento diário de cana"), MsgMaximo(31));
    for (const auto& f : lista) {
        // The day is an XML attribute, so it is built into the text of the opening tag: day 5
        // gives forDia dia="5". The closing call uses the bare name because an XML end tag cannot
        // carry attributes.
        Gerador.wGrupo(S("forDia dia=\"%1\"").arg(f.dia), S("ZC04"));
        Gerador.wCampo(tcDe10, S("ZC06"), S("qtde"), 11, 21, 1, ValorNFe(f.qtde), S("Quantidade"));
        Gerador.wGrupo(S("/forDia"));
    }
}

void TNFeW::GerarDeduc()
{
    const TDeducCollection& lista = NFe->cana.deduc;
    // Same pattern as the daily supplies: an eleventh deduction raises the alert, yet the loop
    // still writes it.
    if (lista.Count() > 10)
        Gerador.wAlerta(S("ZC10"), S("deduc"), S("Grupo de Deduções – Taxas e Contribuições"), MsgMaximo(10));
    for (const auto& d : lista) {
        Gerador.wGrupo(S("deduc"), S("ZC10"));
        Gerador.wCampo(tcStr, S("ZC11"), S("xDed"), 1, 60, 1, d.xDed, S("Descrição da Dedução"));
        Gerador.wCampo(tcDe2, S("ZC12"), S("vDed"), 1, 15, 1, ValorNFe(d.vDed), S("Valor da Dedução"));
        Gerador.wGrupo(S("/deduc"));
    }
}

void TNFeW::GerarinfRespTec()
{
    // Written without testing for content. The contact fields are mandatory, so the caller should
    // get here only when the technical contact is filled in.
    const TinfRespTec& r = NFe->infRespTec;
    TGerador& G = Gerador;
    G.wGrupo(S("infRespTec"), S("#081"));
    G.wCampoCNPJ(S("#082"), r.CNPJ, 1058, true);
    G.wCampo(tcStr, S("#083"), S("xContato"), 2, 60, 1, r.xContato, S("Nome da pessoa a ser contatada"));
    G.wCampo(tcStr, S("#084"), S("email"), 6, 60, 1, r.email, S("Endereço de E-mail"));
    G.wCampo(tcStr, S("#085"), S("fone"), 7, 12, 1, r.fone, S("Telefone"));
    // The identifier and the hash go together, so both the id and the secret text have to be
    // configured. If either is lacking, neither tag appears and the group ends after the phone
    // number.
    if (IdCSRT != 0 && !CSRT.isEmpty()) {
        G.wCampo(tcInt, S("#086"), S("idCSRT"), 2, 2, 1, IdCSRT,
                 S("Identificador do código de segurança do responsável técnico"));
        // The hash is computed from the access key as well as CSRT, so FChaveNFe must already hold
        // this document's key when the method runs; a key changed later would leave the hash out
        // of step.
        G.wCampo(tcStr, S("#087"), S("hashCSRT"), 28, 28, 1, CalcularHashCSRT(CSRT, FChaveNFe),
                 S("Hash do token do código de segurança do responsável técnico"));
    }
    G.wGrupo(S("/infRespTec"));
}

void TNFeW::GerarAgropecuario()
{
    const Tagropecuario& a = NFe->agropecuario;
    TGerador& G = Gerador;
    // The two contents are alternatives and pesticides take precedence: with at least one
    // defensivo, a filled transit guide is not written. Each branch opens its own agropecuario, so
    // a document with neither gets no empty group.
    if (a.defensivo.Count() > 0) {
        G.wGrupo(S("agropecuario"), S("ZF01"));
        for (const auto& d : a.defensivo) {
            G.wGrupo(S("defensivo"), S("ZF02"));
            G.wCampo(tcStr, S("ZF03"), S("nReceituario"), 1, 30, 1, d.nReceituario,
                     S("Número da Receita ou Receituário de Aplicação do defensivo"));
            G.wCampo(tcStr, S("ZF03a"), S("CPFRespTec"), 1, 11, 1, d.CPFRespTec,
                     S("CPF do Responsável Técnico, emitente do receituário"));
            G.wGrupo(S("/defensivo"));
        }
        AlertaMaximo(a.defensivo.Count(), 20, S("ZF02"), S("defensivo"), QString());
        G.wGrupo(S("/agropecuario"));
    } else if (a.guiaTransito.tpGuia != tpgNenhum) {
        const TguiaTransito& g = a.guiaTransito;
        G.wGrupo(S("agropecuario"), S("ZF01"));
        G.wGrupo(S("guiaTransito"), S("ZF04"));
        // tpGuia is written before UFGuia although its id is the higher one. The order of the
        // calls, not of the ids, sets the order of the elements, so these two lines should not be
        // sorted by id.
        G.wCampo(tcStr, S("ZF06"), S("tpGuia"), 0, 1, 1, tpGuiaToStr(g.tpGuia), S("Tipo da Guia"));
        G.wCampo(tcStr, S("ZF05"), S("UFGuia"), 0, 2, 1, g.UFGuia, S(" UF de emissão da guia"));
        G.wCampo(tcStr, S("ZF07"), S("serieGuia"), 1, 9, 0, g.serieGuia, S("Série da Guia"));
        G.wCampo(tcStr, S("ZF08"), S("nGuia"), 1, 9, 1, g.nGuia, S("Número da Guia"));
        G.wGrupo(S("/guiaTransito"));
        G.wGrupo(S("/agropecuario"));
    }
}

#undef S
