// Identification and parties of the NF-e writer.
#include "pcnNFeW.h"

#include "CrvUtil.h"
#include "CrvDFeUtil.h"
#include "pcnAuxiliar.h"
#include "pcnNFeWTextos.h"

// Builds the QString data at compile time and takes string literals only, so a const char* held in
// a variable goes through QLatin1String instead, as in gerarLocal. It is undefined at the end to
// keep the one-letter name inside this code.
#define S QStringLiteral

namespace {
// Written in place of the recipient's name by GerarDest when the environment is taHomologacao. At
// 58 characters it fits the 60 allowed for xNome; a longer text would exceed the limit given
// there.
const QString kHomologacaoDest = S("NF-E EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL");

// An IE is written as its digits, "ISENTO" unchanged.
QString textoIE(const QString& ie)
{
    // The comparison is exact and case-sensitive: "ISENTO" passes through, while "isento" takes
    // the digits path and has no digits to keep.
    return ie == QLatin1String("ISENTO") ? ie : SomenteDigitos(ie);
}
} // namespace

// Tags come out in the order of these calls, so moving a call moves the tag in the XML. FVersaoNum
// is the layout version as a whole number, for example 310 for 3.10, and the tests on it add, drop
// or relocate tags. A failed validation adds an alert for a field that has already been written
// and does not stop the method.
void TNFeW::GerarIde()
{
    TIde& ide = NFe->Ide;
    TGerador& G = Gerador;
    G.wGrupo(S("ide"), S("B01"));
    G.wCampo(tcInt, S("B02"), S("cUF"), 2, 2, 1, ide.cUF, S("Código IBGE da UF"));
    if (!ValidarCodigoUF(ide.cUF))
        G.wAlerta(S("B02"), S("cUF"), S("Código IBGE da UF"), kInvalido);
    // The code is cut out of the access key, not read from ide, so FChaveNFe must be filled before
    // this call. In the 44-digit key the fields before it take 2+4+14+2+3+9+1 = 35 digits (UF,
    // year and month, CNPJ, model, series, number, emission type), which gives offset 35. A key
    // shorter than that yields an empty string.
    G.wCampo(tcStr, S("B03"), S("cNF"), 8, 8, 1, FChaveNFe.mid(35, 8), S("Código do Documento Fiscal"));
    G.wCampo(tcStr, S("B04"), S("natOp"), 1, 60, 1, ide.natOp, S("Descrição da Natureza da Operação"));
    // From 4.00 on the payment indicator is no longer part of this group.
    if (FVersaoNum < 400)
        G.wCampo(tcStr, S("B05"), S("indPag"), 1, 1, 1, IndicadorPagamentoToStr(ide.indPag),
                 S("Indicador da forma de pagamento"));
    G.wCampo(tcInt, S("B06"), S("mod"), 2, 2, 1, ide.modelo, S("Modelo do Documento Fiscal"));
    G.wCampo(tcInt, S("B07"), S("serie"), 1, 3, 1, ide.serie, S("Série do Documento Fiscal"));
    G.wCampo(tcInt, S("B08"), S("nNF"), 1, 9, 1, ide.nNF, S("Numero do Documento Fiscal"));
    // From 3.00 on, date and time travel in one field with the zone offset: 19 characters of date
    // and time plus 6 such as -03:00 make the 25 given as width. Older layouts take a plain
    // 10-character date and a separate time.
    if (FVersaoNum >= 300) {
        G.wCampo(tcStr, S("B09"), S("dhEmi"), 25, 25, 1, DataHoraComFuso(ide.dEmi), S("Data de emissão"));
        // The exit or entry time is left out for models other than 55 and when the date is unset.
        if (ide.modelo == 55 && ide.dSaiEnt != 0)
            G.wCampo(tcStr, S("B10"), S("dhSaiEnt"), 25, 25, 0, DataHoraComFuso(ide.dSaiEnt),
                     S("Data de saída ou entrada da mercadoria/produto"));
    } else {
        G.wCampo(tcDat, S("B09"), S("dEmi"), 10, 10, 1, ide.dEmi.Valor, S("Data de emissão"));
        G.wCampo(tcDat, S("B10"), S("dSaiEnt"), 10, 10, 0, ide.dSaiEnt.Valor,
                 S("Data de saída ou entrada da mercadoria/produto"));
        // Without an exit date the time has nothing to refer to, so it is written only along with
        // one.
        if (ide.dSaiEnt > 0)
            G.wCampo(tcHor, S("B10a"), S("hSaiEnt"), 8, 8, 0, ide.hSaiEnt,
                     S("Hora de saída ou entrada da mercadoria/produto"));
    }
    G.wCampo(tcStr, S("B11"), S("tpNF"), 1, 1, 1, TipoNFeToStr(ide.tpNF), S("Tipo do Documento Fiscal"));
    if (FVersaoNum >= 300)
        G.wCampo(tcStr, S("B11a"), S("idDest"), 1, 1, 1, DestinoOperacaoToStr(ide.idDest), S("Destino da Operação"));
    G.wCampo(tcInt, S("B12"), S("cMunFG"), 7, 7, 1, ide.cMunFG, S("Código do Município FG"));
    if (!ValidarCodigoMunicipio(ide.cMunFG))
        G.wAlerta(S("B12"), S("cMunFG"), S("Código do Município FG"), kInvalido);
    // The referenced documents sit in the middle of the group before 3.00 and at its end from 3.00
    // on. This test and the one before the closing tag are complementary, so GerarIdeNFref runs
    // exactly once per document; change both together.
    if (FVersaoNum < 300)
        GerarIdeNFref();
    G.wCampo(tcStr, S("B21"), S("tpImp"), 1, 1, 1, TipoImpressaoToStr(ide.tpImp),
             S("Formato de Impressão do Documento Auxiliar"));
    G.wCampo(tcStr, S("B22"), S("tpEmis"), 1, 1, 1, TipoEmissaoToStr(ide.tpEmis), S("Tipo de Emissão"));
    G.wCampo(tcInt, S("B23"), S("cDV"), 1, 1, 1, ide.cDV, S("Digito Verificador"));
    G.wCampo(tcStr, S("B24"), S("tpAmb"), 1, 1, 1, TipoAmbienteToStr(ide.tpAmb), S("Identificação do Ambiente"));
    G.wCampo(tcStr, S("B25"), S("finNFe"), 1, 1, 1, FinalidadeNFeToStr(ide.finNFe), S("Finalidade de emissão da NFe"));
    if (FVersaoNum >= 300) {
        G.wCampo(tcStr, S("B25a"), S("indFinal"), 1, 1, 1, ConsumidorFinalToStr(ide.indFinal),
                 S("Indicador de Operação com Consumidor Final"));
        G.wCampo(tcStr, S("B25b"), S("indPres"), 1, 1, 1, PresencaCompradorToStr(ide.indPres),
                 S("Indicador de Presença do Consumidor Final"));
    }
    if (FVersaoNum >= 400)
        G.wCampo(tcStr, S("B25b"), S("indIntermed"), 1, 1, 0, indIntermedToStr(ide.indIntermed),
                 S("Indicador de Intermediador/marketplace"));
    G.wCampo(tcStr, S("B26"), S("procEmi"), 1, 1, 1, ProcessoEmissaoToStr(ide.procEmi),
             S("Processo de emissão do DF-e"));
    G.wCampo(tcStr, S("B27"), S("verProc"), 1, 20, 1, ide.verProc, S("Versão do processo de emissão"));
    // Either the date or the justification is enough to open the contingency pair, and both tags
    // are then passed as mandatory. Filling just one of them therefore still sends the other,
    // empty one to the generator.
    if (ide.dhCont > 0 || !ide.xJust.isEmpty()) {
        if (FVersaoNum >= 300) {
            G.wCampo(tcStr, S("B28"), S("dhCont"), 25, 25, 1, DataHoraComFuso(ide.dhCont),
                     S("Data e Hora da entrada em contingência"));
        } else {
            // Before 3.00 the value has no zone offset: 10 characters of date, the T and 8 of time
            // give 19. An invalid date becomes an empty string rather than a malformed one.
            const QDateTime dh = DeTDateTime(ide.dhCont);
            G.wCampo(tcStr, S("B28"), S("dhCont"), 19, 19, 1,
                     dh.isValid() ? dh.toString(S("yyyy-MM-dd'T'HH:mm:ss")) : QString(),
                     S("Data e Hora da entrada em contingência"));
        }
        G.wCampo(tcStr, S("B29"), S("xJust"), 1, 256, 1, ide.xJust, S("Justificativa da entrada em contingência"));
    }
    if (FVersaoNum >= 300)
        GerarIdeNFref();
    G.wGrupo(S("/ide"));
}

// Writes one NFref group per item. The item has no field here telling its kind, so the kind
// follows from which member is filled: a key for NF-e and CT-e, a number above zero for RefNF and
// RefNFP, a non-empty nCOO for RefECF. The helpers receive the index and look the item up again in
// NFe.
void TNFeW::GerarIdeNFref()
{
    const TNFrefCollection& refs = NFe->Ide.NFref;
    for (int i = 0; i < refs.Count(); ++i) {
        const TNFrefCollectionItem& r = refs[i];
        Gerador.wGrupo(S("NFref"), S("B12a"));
        // Both forms of the NF-e key share one helper, which chooses between them.
        if (!r.refNFe.isEmpty() || !r.refNFeSig.isEmpty())
            GerarIderefNFe(i);
        if (r.RefNF.nNF > 0)
            GerarIderefNF(i);
        if (r.RefNFP.nNF > 0)
            GerarIderefNFP(i);
        if (!r.refCTe.isEmpty())
            GerarIderefCTe(i);
        if (!r.RefECF.nCOO.isEmpty())
            GerarRefECF(i);
        Gerador.wGrupo(S("/NFref"));
    }
    // The limit of 999 is checked after the loop, so items beyond it have already been written by
    // then.
    AlertaMaximo(refs.Count(), 999, S("B12a"), S("NFref"), S("Quantidade de Documento Fiscal"));
}

void TNFeW::GerarIderefNFe(int i)
{
    const TNFrefCollectionItem& r = NFe->Ide.NFref[i];
    const QString desc = S("Chave de acesso das NF-e referenciadas");
    // The full key wins when both are filled, and refNFeSig is the fallback. Only refNFe goes
    // through ValidarChaveAcesso.
    if (!r.refNFe.isEmpty()) {
        Gerador.wCampo(tcEsp, S("B13"), S("refNFe"), 44, 44, 1, SomenteDigitos(r.refNFe), desc);
        if (!ValidarChaveAcesso(r.refNFe))
            Gerador.wAlerta(S("B13"), S("refNFe"), desc, kInvalido);
    } else {
        Gerador.wCampo(tcEsp, S("B13"), S("refNFeSig"), 44, 44, 1, SomenteDigitos(r.refNFeSig), desc);
    }
}

// Expects an item whose RefNF.nNF is above zero, as tested by GerarIdeNFref. The three checks on
// UF, period and model add alerts, and the group is completed in any case.
void TNFeW::GerarIderefNF(int i)
{
    const TRefNF& r = NFe->Ide.NFref[i].RefNF;
    TGerador& G = Gerador;
    G.wGrupo(S("refNF"), S("B14"));
    G.wCampo(tcInt, S("B15"), S("cUF"), 2, 2, 1, r.cUF, S("Código IBGE da UF"));
    if (!ValidarCodigoUF(r.cUF))
        G.wAlerta(S("B15"), S("cUF"), S("Código IBGE da UF"), kInvalido);
    // Year and month in four digits, for example 2403 for March 2024.
    G.wCampo(tcEsp, S("B16"), S("AAMM"), 4, 4, 1, r.AAMM, S("Ano e Mês"));
    if (!ValidarAAMM(r.AAMM))
        G.wAlerta(S("B16"), S("AAMM"), S("Ano e Mês"), S("Periodo inválido"));
    G.wCampoCNPJ(S("B17"), r.CNPJ, 1058, true);
    G.wCampo(tcInt, S("B18"), S("mod"), 2, 2, 1, r.modelo, S("Modelo do Documento Fiscal"));
    // The validation takes the layout as an enum value, so the number is mapped downwards from the
    // highest: 400 gives ve400, 310 gives ve310, 300 gives ve300, and whatever is below 300 gives
    // ve200. A new layout needs its own step at the front of this chain.
    if (!ValidarModeloNFReferenciada(r.modelo, FVersaoNum >= 400 ? ve400 : FVersaoNum >= 310 ? ve310 : FVersaoNum >= 300 ? ve300 : ve200))
        G.wAlerta(S("B18"), S("mod"), S("Modelo do Documento Fiscal"), S("Modelo de documento inválido"));
    G.wCampo(tcInt, S("B19"), S("serie"), 1, 3, 1, r.serie, S("Série do Documento Fiscal"));
    G.wCampo(tcInt, S("B20"), S("nNF"), 1, 9, 1, r.nNF, S("Numero do Documento Fiscal"));
    G.wGrupo(S("/refNF"));
}

// Differs from GerarIderefNF in accepting a CPF as well as a CNPJ and in carrying the state
// registration. The model is written without the check that GerarIderefNF makes.
void TNFeW::GerarIderefNFP(int i)
{
    const TRefNFP& r = NFe->Ide.NFref[i].RefNFP;
    TGerador& G = Gerador;
    G.wGrupo(S("refNFP"), S("B20a"));
    G.wCampo(tcInt, S("B20b"), S("cUF"), 2, 2, 1, r.cUF, S("Código IBGE da UF"));
    if (!ValidarCodigoUF(r.cUF))
        G.wAlerta(S("B20b"), S("cUF"), S("Código IBGE da UF"), kInvalido);
    G.wCampo(tcEsp, S("B20c"), S("AAMM"), 4, 4, 1, r.AAMM, S("Ano e Mês"));
    if (!ValidarAAMM(r.AAMM))
        G.wAlerta(S("B20c"), S("AAMM"), S("Ano e Mês"), S("Periodo inválido"));
    G.wCampoCNPJCPF(S("B20d"), S("B20e"), r.CNPJCPF, true, true);
    G.wCampo(tcStr, S("B20f"), S("IE"), 1, 14, 1, r.IE, S("Inscrição Estadual"));
    G.wCampo(tcInt, S("B20f"), S("mod"), 2, 2, 1, r.modelo, S("Modelo do Documento Fiscal"));
    G.wCampo(tcInt, S("B20g"), S("serie"), 1, 3, 1, r.serie, S("Série do Documento Fiscal"));
    G.wCampo(tcInt, S("B20h"), S("nNF"), 1, 9, 1, r.nNF, S("Numero do Documento Fiscal"));
    G.wGrupo(S("/refNFP"));
}

// Non-digits are dropped from the key before it is written with its fixed width of 44.
void TNFeW::GerarIderefCTe(int i)
{
    const QString& ch = NFe->Ide.NFref[i].refCTe;
    const QString desc = S("Chave de acesso do CT-e referenciado");
    Gerador.wCampo(tcEsp, S("B20i"), S("refCTe"), 44, 44, 1, SomenteDigitos(ch), desc);
    if (!ValidarChaveAcesso(ch))
        Gerador.wAlerta(S("B20i"), S("refCTe"), desc, kInvalido);
}

// Reached when nCOO is filled. The model is an enum turned into its code by ECFModRefToStr, unlike
// the numeric model of the other references.
void TNFeW::GerarRefECF(int i)
{
    const TRefECF& r = NFe->Ide.NFref[i].RefECF;
    TGerador& G = Gerador;
    G.wGrupo(S("refECF"), S("B20j"));
    G.wCampo(tcStr, S("B20k"), S("mod"), 2, 2, 1, ECFModRefToStr(r.modelo), S("Modelo do Documento Fiscal"));
    G.wCampo(tcInt, S("B20l"), S("nECF"), 3, 3, 1, r.nECF, S("Número de ordem seqüencial do ECF"));
    G.wCampo(tcInt, S("B20m"), S("nCOO"), 6, 6, 1, r.nCOO, S("Número do Contador de Ordem de Operação - COO"));
    G.wGrupo(S("/refECF"));
}

// The address must be written between the trade name and the registrations, which is why
// GerarEmitEnderEmit is called in the middle of the group.
void TNFeW::GerarEmit()
{
    const TEmit& e = NFe->Emit;
    TGerador& G = Gerador;
    G.wGrupo(S("emit"), S("C01"));
    G.wCampoCNPJCPF(S("C02"), S("C02a"), e.CNPJCPF, true, true);
    G.wCampo(tcStr, S("C03"), S("xNome"), 2, 60, 1, e.xNome, S("Razão social ou Nome"));
    G.wCampo(tcStr, S("C04"), S("xFant"), 1, 60, 0, e.xFant, S("Nome fantasia"));
    GerarEmitEnderEmit();
    // With a minimum of 0 and occurrence 1, the registration is requested even when textoIE
    // returns an empty string.
    G.wCampo(tcStr, S("C17"), S("IE"), 0, 14, 1, textoIE(e.IE), S("Inscrição Estadual"));
    G.wCampo(tcStr, S("C18"), S("IEST"), 2, 14, 0, e.IEST, S("Inscrição Estadual do Substituto tributário"));
    G.wCampo(tcStr, S("C19"), S("IM"), 1, 15, 0, e.IM, S("Inscrição Municipal"));
    // The activity code accompanies the municipal registration: with IM empty, a filled CNAE is
    // left out.
    if (!e.IM.isEmpty())
        G.wCampo(tcStr, S("C20"), S("CNAE"), 7, 7, 0, e.CNAE, S("Classificação Nacional de Atividades Econômicas"));
    if (FVersaoNum >= 200)
        G.wCampo(tcStr, S("C21"), S("CRT"), 1, 1, 1, CRTToStr(e.CRT), S("Código de Regime Tributário"));
    G.wGrupo(S("/emit"));
}

// Municipality code, name and UF are taken into local copies first, so what is written may differ
// from the stored address while NFe stays as the caller filled it.
void TNFeW::GerarEmitEnderEmit()
{
    const TenderEmit& e = NFe->Emit.EnderEmit;
    TGerador& G = Gerador;
    int cMun = e.cMun;
    QString xMun = e.xMun;
    QString UF = e.UF;
    // This must run before the first of the three values is written or validated. The emitter is
    // handled with country 1058, the same code that goes out as cPais below.
    AjustarMunicipioUF(cMun, xMun, UF, 1058);
    G.wGrupo(S("enderEmit"), S("C05"));
    G.wCampo(tcStr, S("C06"), S("xLgr"), 2, 60, 1, e.xLgr, S("Logradouro"));
    G.wCampo(tcStr, S("C07"), S("nro"), 1, 60, 1, e.nro, S("Número do Logradouro"));
    G.wCampo(tcStr, S("C08"), S("xCpl"), 1, 60, 0, e.xCpl, S("Complemento"));
    G.wCampo(tcStr, S("C09"), S("xBairro"), 2, 60, 1, e.xBairro, S("Bairro"));
    G.wCampo(tcInt, S("C10"), S("cMun"), 1, 7, 1, cMun, S("Código IBGE do município"));
    if (!ValidarCodigoMunicipio(cMun))
        G.wAlerta(S("C10"), S("cMun"), S("Código IBGE do município"), kInvalido);
    G.wCampo(tcStr, S("C11"), S("xMun"), 2, 60, 1, xMun, S("Nome do município"));
    G.wCampo(tcStr, S("C12"), S("UF"), 2, 2, 1, UF, S("Sigla da UF"));
    if (!ValidarUF(UF))
        G.wAlerta(S("C12"), S("UF"), S("Sigla da UF"), kInvalido);
    G.wCampo(tcInt, S("C13"), S("CEP"), 8, 8, 1, e.CEP, S("CEP"));
    // The country code is the constant 1058, whatever EnderEmit.cPais holds; the country name next
    // to it does come from the data.
    G.wCampo(tcInt, S("C14"), S("cPais"), 4, 4, 0, 1058, S("Código do País"));
    G.wCampo(tcStr, S("C15"), S("xPais"), 1, 60, 0, e.xPais, S("Nome do País"));
    G.wCampo(tcStr, S("C16"), S("fone"), 6, 14, 0, SomenteDigitos(e.fone), S("Telefone"));
    G.wGrupo(S("/enderEmit"));
}

// The group is opened without a test, so the caller decides whether the document has one. Fields
// with occurrence 0, such as nDAR and dPag, are optional within it.
void TNFeW::GerarAvulsa()
{
    const TAvulsa& a = NFe->Avulsa;
    TGerador& G = Gerador;
    G.wGrupo(S("avulsa"), S("D01"));
    G.wCampo(tcStr, S("D02"), S("CNPJ"), 14, 14, 1, a.CNPJ, S("CNPJ(MF)"));
    G.wCampo(tcStr, S("D03"), S("xOrgao"), 1, 60, 1, a.xOrgao, S("Orgão emitente"));
    G.wCampo(tcStr, S("D04"), S("matr"), 1, 60, 1, a.matr, S("Matrícula do agente"));
    G.wCampo(tcStr, S("D05"), S("xAgente"), 1, 60, 1, a.xAgente, S("Nome do agente"));
    G.wCampo(tcStr, S("D06"), S("fone"), 6, 14, 0, SomenteDigitos(a.fone), S("Telefone"));
    G.wCampo(tcStr, S("D07"), S("UF"), 2, 2, 1, a.UF, S("Sigla da UF"));
    if (!ValidarUF(a.UF))
        G.wAlerta(S("D07"), S("UF"), S("Sigla da UF"), kInvalido);
    G.wCampo(tcStr, S("D08"), S("nDAR"), 1, 60, 0, a.nDAR, S("Número do Documento Arrecadação de Receita"));
    G.wCampo(tcDat, S("D09"), S("dEmi"), 10, 10, 0, a.dEmi, S("Data de emissão"));
    G.wCampo(tcDe2, S("D10"), S("vDAR"), 1, 15, 0, ValorNFe(a.vDAR),
             S("Valor total constante no Documento de arrecadação de Receita"));
    G.wCampo(tcStr, S("D11"), S("repEmi"), 1, 60, 1, a.repEmi, S("Repartição Fiscal emitente"));
    G.wCampo(tcDat, S("D12"), S("dPag"), 10, 10, 0, a.dPag, S("Data de pagamento do Documento de Arrecadação"));
    G.wGrupo(S("/avulsa"));
}

// Writes the recipient, whose rules depend on model, layout and country at once. NFe is not just
// read: before 3.10 the method also sets indIEDest in the stored recipient, which is why the
// reference is not const.
void TNFeW::GerarDest()
{
    TDest& d = NFe->Dest;
    TGerador& G = Gerador;
    // Used as the occurrence of the name and as the mandatory flag of the CNPJ or CPF: 1 for model
    // 55, 0 for the others, where the recipient may stay unidentified.
    const int occ55 = NFe->Ide.modelo == 55 ? 1 : 0;
    G.wGrupo(S("dest"), S("E01"));
    const int pais = d.EnderDest.cPais;
    // From 3.00 on, a foreign document number or a country that is set and is not 1058 selects
    // idEstrangeiro. A country of 0 means not informed and counts as domestic. With a foreign
    // country and no document, the tag is requested empty, hence the minimum of 0.
    if (FVersaoNum >= 300 && (!d.idEstrangeiro.isEmpty() || (pais != 0 && pais != 1058)))
        G.wCampo(tcStr, S("E03a"), S("idEstrangeiro"), 0, 20, 1, d.idEstrangeiro,
                 S("Documento de Identificação do Estrangeiro"));
    else
        G.wCampoCNPJCPF(S("E02"), S("E03"), d.CNPJCPF, occ55 == 1, true);
    // The substitution happens in a local copy, so d.xNome keeps the real name for later use.
    const QString nome = NFe->Ide.tpAmb == taHomologacao ? kHomologacaoDest : d.xNome;
    G.wCampo(tcStr, S("E04"), S("xNome"), 2, 60, occ55, nome, S("Razão social ou Nome"));
    QString ufDest = d.EnderDest.UF;
    // Model 55 requires the address; for other models a filled street is the sign that there is
    // one.
    if (NFe->Ide.modelo == 55 || !d.EnderDest.xLgr.isEmpty())
        GerarDestEnderDest(ufDest);
    // Layouts before 3.10 have no indicator tag. The stored value is set to inContribuinte there,
    // so a leftover inIsento cannot suppress the registration in the next test.
    if (FVersaoNum >= 310)
        G.wCampo(tcStr, S("E16a"), S("indIEDest"), 1, 1, 1, indIEDestToStr(d.indIEDest),
                 S("Indicador da IE do Destinatário"));
    else
        d.indIEDest = inContribuinte;
    // An exempt recipient gets no IE tag. For the rest, an empty registration is dropped from 3.00
    // on but still written as an empty tag in older layouts.
    if (d.indIEDest != inIsento && (!d.IE.isEmpty() || FVersaoNum < 300)) {
        // Four outcomes: empty is written empty, "ISENTO" is written as it is, a value of blanks
        // only is skipped for model 65, and the rest is reduced to its digits.
        if (d.IE.isEmpty())
            G.wCampo(tcStr, S("E17"), S("IE"), 0, 14, 1, QString(), S("Inscrição Estadual"));
        else if (d.IE == QLatin1String("ISENTO"))
            G.wCampo(tcStr, S("E17"), S("IE"), 0, 14, 1, d.IE, S("Inscrição Estadual"));
        else if (!(NFe->Ide.modelo == 65 && d.IE.trimmed().isEmpty()))
            G.wCampo(tcStr, S("E17"), S("IE"), 0, 14, 1, SomenteDigitos(d.IE), S("Inscrição Estadual"));
    }
    G.wCampo(tcStr, S("E18"), S("ISUF"), 8, 9, 0, d.ISUF, S("Inscrição na SUFRAMA"));
    G.wCampo(tcStr, S("E18a"), S("IM"), 1, 15, 0, d.IM, S("Inscrição Municipal"));
    G.wCampo(tcStr, S("E19"), S("email"), 1, 60, 0, d.Email, S("Endereço de E-mail"));
    G.wGrupo(S("/dest"));
}

// UF is an output: its incoming value is overwritten at once with the stored one and then handed
// to AjustarMunicipioUF, so the caller receives the UF that was written.
void TNFeW::GerarDestEnderDest(QString& UF)
{
    const TEnderDest& e = NFe->Dest.EnderDest;
    TGerador& G = Gerador;
    int cMun = e.cMun;
    QString xMun = e.xMun;
    UF = e.UF;
    // Unlike the emitter's address, the adjustment follows the recipient's own country, so foreign
    // addresses are told apart here.
    AjustarMunicipioUF(cMun, xMun, UF, e.cPais);
    G.wGrupo(S("enderDest"), S("E05"));
    G.wCampo(tcStr, S("E06"), S("xLgr"), 2, 60, 1, e.xLgr, S("Logradouro"));
    G.wCampo(tcStr, S("E07"), S("nro"), 1, 60, 1, e.nro, S("Número do Logradouro"));
    G.wCampo(tcStr, S("E08"), S("xCpl"), 1, 60, 0, e.xCpl, S("Complemento"));
    G.wCampo(tcStr, S("E09"), S("xBairro"), 1, 60, 1, e.xBairro, S("Bairro"));
    G.wCampo(tcInt, S("E10"), S("cMun"), 1, 7, 1, cMun, S("Código IBGE do município"));
    if (!ValidarCodigoMunicipio(cMun))
        G.wAlerta(S("E10"), S("cMun"), S("Código IBGE do município"), kInvalido);
    G.wCampo(tcStr, S("E11"), S("xMun"), 2, 60, 1, xMun, S("Nome do município"));
    G.wCampo(tcStr, S("E12"), S("UF"), 2, 2, 1, UF, S("Sigla da UF"));
    if (!ValidarUF(UF))
        G.wAlerta(S("E12"), S("UF"), S("Sigla da UF"), kInvalido);
    G.wCampo(tcInt, S("E13"), S("CEP"), 8, 8, 0, e.CEP, S("CEP"));
    G.wCampo(tcInt, S("E14"), S("cPais"), 2, 4, 0, e.cPais, S("Código do País"));
    // The country is optional, so 0 is not validated. For a value above 0, a result of -1 from
    // ValidarCodigoPais marks an unknown code.
    if (e.cPais > 0 && ValidarCodigoPais(e.cPais) == -1)
        G.wAlerta(S("E14"), S("cPais"), S("Código do País"), kInvalido);
    G.wCampo(tcStr, S("E15"), S("xPais"), 2, 60, 0, e.xPais, S("Nome do País"));
    G.wCampo(tcStr, S("E16"), S("fone"), 6, 14, 0, SomenteDigitos(e.fone), S("Telefone"));
    G.wGrupo(S("/enderDest"));
}

namespace {
// Fields shared by the pick-up and the delivery places; `p` is "F" or "G".
template <class L>
void gerarLocal(TGerador& G, const L& l, const QString& p, int cMun, const QString& xMun, const QString& UF)
{
    // Joins the group letter and the suffix: "F" and "02a" give "F02a", "G" and "02a" give "G02a".
    // The code, name and UF of the municipality come in as arguments rather than from l, so a
    // caller can pass adjusted values.
    auto id = [&](const char* n) { return p + QLatin1String(n); };
    G.wCampoCNPJCPF(id("02"), id("02a"), l.CNPJCPF, true, false);
    G.wCampo(tcStr, id("02b"), S("xNome"), 2, 60, 0, l.xNome, S("Razão social ou Nome"));
    G.wCampo(tcStr, id("03"), S("xLgr"), 2, 60, 1, l.xLgr, S("Logradouro"));
    G.wCampo(tcStr, id("04"), S("nro"), 1, 60, 1, l.nro, S("Número do Logradouro"));
    G.wCampo(tcStr, id("05"), S("xCpl"), 1, 60, 0, l.xCpl, S("Complemento"));
    G.wCampo(tcStr, id("06"), S("xBairro"), 1, 60, 1, l.xBairro, S("Bairro"));
    G.wCampo(tcInt, id("07"), S("cMun"), 1, 7, 1, cMun, S("Código IBGE do município"));
    if (!ValidarCodigoMunicipio(cMun))
        G.wAlerta(id("07"), S("cMun"), S("Código IBGE do município"), kInvalido);
    G.wCampo(tcStr, id("08"), S("xMun"), 2, 60, 1, xMun, S("Nome do município"));
    G.wCampo(tcStr, id("09"), S("UF"), 2, 2, 1, UF, S("Sigla da UF"));
    if (!ValidarUF(UF))
        G.wAlerta(id("09"), S("UF"), S("Sigla da UF"), kInvalido);
    G.wCampo(tcInt, id("10"), S("CEP"), 8, 8, 0, l.CEP, S("CEP"));
    G.wCampo(tcInt, id("11"), S("cPais"), 2, 4, 0, l.cPais, S("Código do País"));
    if (l.cPais > 0 && ValidarCodigoPais(l.cPais) == -1)
        G.wAlerta(id("11"), S("cPais"), S("Código do País"), kInvalido);
    G.wCampo(tcStr, id("12"), S("xPais"), 2, 60, 0, l.xPais, S("Nome do País"));
    G.wCampo(tcStr, id("13"), S("fone"), 6, 14, 0, SomenteDigitos(l.fone), S("Telefone"));
    G.wCampo(tcStr, id("14"), S("email"), 1, 60, 0, l.Email, S("Endereço de E-mail"));
    // "ISENTO" has to bypass SomenteDigitos, which would strip it to nothing. Other values are
    // optional and need at least 2 characters.
    if (l.IE == QLatin1String("ISENTO"))
        G.wCampo(tcStr, id("15"), S("IE"), 0, 14, 1, l.IE, S("Inscrição Estadual"));
    else
        G.wCampo(tcStr, id("15"), S("IE"), 2, 14, 0, SomenteDigitos(l.IE), S("Inscrição Estadual"));
}
} // namespace

// Adjusts copies of the municipality data and lets gerarLocal write the fields with "F"
// identifiers. Opening the group without a test leaves it to the caller to know that a pick-up
// place exists.
void TNFeW::GerarRetirada()
{
    const TRetirada& r = NFe->Retirada;
    int cMun = r.cMun;
    QString xMun = r.xMun;
    QString UF = r.UF;
    // The country used is that of the emitter's address, not the pick-up place's own cPais.
    AjustarMunicipioUF(cMun, xMun, UF, NFe->Emit.EnderEmit.cPais);
    Gerador.wGrupo(S("retirada"), S("F01"));
    gerarLocal(Gerador, r, S("F"), cMun, xMun, UF);
    Gerador.wGrupo(S("/retirada"));
}

// Uses the same field list as the pick-up place with "G" identifiers, and passes municipality and
// UF as they are stored.
void TNFeW::GerarEntrega()
{
    const TEntrega& e = NFe->Entrega;
    Gerador.wGrupo(S("entrega"), S("G01"));
    gerarLocal(Gerador, e, S("G"), e.cMun, e.xMun, e.UF);
    Gerador.wGrupo(S("/entrega"));
}

// Gives each authorised CNPJ or CPF a group of its own; an empty list writes nothing.
void TNFeW::GerarautXML()
{
    const TautXMLCollection& lista = NFe->autXML;
    for (int i = 0; i < lista.Count(); ++i) {
        Gerador.wGrupo(S("autXML"), S("G50"));
        Gerador.wCampoCNPJCPF(S("G51"), S("G52"), lista[i].CNPJCPF, true, true);
        Gerador.wGrupo(S("/autXML"));
    }
    // Checked once the loop is over, so entries past the tenth are already in the XML.
    AlertaMaximo(lista.Count(), 10, S("G50"), S("autXML"), QString());
}

#undef S
