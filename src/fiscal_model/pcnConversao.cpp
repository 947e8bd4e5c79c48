/*
 * Translates the codes of fiscal and transport documents into enum values and back, using constant
 * tables of text-and-value rows. The tables sit in unnamed namespaces, and the PCN_PAR lines and
 * short functions after them pass them to the lookup helpers of pcn_detalhe. Where a value has
 * several texts, separate tables serve writing, reading, suffixes and descriptions. Event types
 * work differently: writing indexes two arrays by enum value, while reading goes through a
 * process-wide list of converters keyed by document name. That list receives the NF-e converter
 * during static initialisation, and another document's converter must be registered before its
 * events can be read.
 */
#include "pcnConversao.h"
#include "TrechoTexto.h"

#include <vector>

#include "CrvException.h"
#include "pcnConversaoTabela.h"

using pcn_detalhe::Linha;

namespace pcn_detalhe {

namespace {
inline char16_t MinusculaAscii(char16_t c)
{
    // Only A to Z are folded, by adding 32 ('A' 65 becomes 'a' 97). Accented letters stay as they
    // are and so must match exactly.
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
}
} // namespace

bool CodigoIgual(const QString& texto, QLatin1StringView codigo)
{
    // Equal length is required, so "1" does not match "01". Two empty texts do match, as the loop
    // then has nothing to compare.
    if (texto.size() != codigo.size())
        return false;
    for (qsizetype i = 0; i < texto.size(); ++i)
        if (MinusculaAscii(texto[i].unicode()) != MinusculaAscii(static_cast<uchar>(codigo[i].toLatin1())))
            return false;
    return true;
}

bool CodigoIgual(const QString& texto, const QString& codigo)
{
    if (texto.size() != codigo.size())
        return false;
    // Both sides are already UTF-16 here, so no conversion is needed; the folding rule is that of
    // the overload above.
    for (qsizetype i = 0; i < texto.size(); ++i)
        if (MinusculaAscii(texto[i].unicode()) != MinusculaAscii(codigo[i].unicode()))
            return false;
    return true;
}

int IndicePorCodigoEstrito(const QString& s, const char* const* codigos, std::size_t n, const char* nomeTipo)
{
    // Unlike CodigoIgual this comparison is case-sensitive. The position found is the result, so
    // the order of `codigos` must follow the values the caller derives from it, and the first of
    // two equal codes wins.
    for (std::size_t i = 0; i < n; ++i)
        if (s == QString::fromUtf8(codigos[i]))
            return static_cast<int>(i);
    // No match is an error here, not a default value. Both texts go into a single arg call, so a
    // "%1" or "%2" inside the rejected text is not replaced in turn.
    throw ECrvException(QStringLiteral("Valor string inválido para %1: %2").arg(QLatin1StringView(nomeTipo), TrechoDe(s)));
}

} // namespace pcn_detalhe

// ---------------------------------------------------------------------------------------------
// General document codes

namespace {
const Linha<TpcnTipoImpressao> tabTipoImpressao[] = {
    {"0", tiSemGeracao}, {"1", tiRetrato}, {"2", tiPaisagem}, {"3", tiSimplificado}, {"4", tiNFCe},
    {"5", tiMsgEletronica}};
// These codes start at "1", whereas those of tabTipoImpressao start at "0"; a code is therefore
// not simply the position of its row.
const Linha<TpcnTipoEmissao> tabTipoEmissao[] = {
    {"1", teNormal}, {"2", teContingencia}, {"3", teSCAN}, {"4", teDPEC}, {"5", teFSDA}, {"6", teSVCAN},
    {"7", teSVCRS}, {"8", teSVCSP}, {"9", teOffLine}};
const Linha<TpcnTipoAmbiente> tabTipoAmbiente[] = {{"1", taProducao}, {"2", taHomologacao}};
const Linha<TpcnProcessoEmissao> tabProcessoEmissao[] = {
    {"0", peAplicativoContribuinte}, {"1", peAvulsaFisco}, {"2", peAvulsaContribuinte},
    {"3", peContribuinteAplicativoFisco}};
const Linha<TpcnTipoNFe> tabTipoNFe[] = {{"0", tnEntrada}, {"1", tnSaida}};
const Linha<TpcnModeloDF> tabModeloDF[] = {{"55", moNFe}, {"65", moNFCe}};

// One row serves both directions: UFToCodigoUF searches by `uf`, CodigoUFToUF by `codigo`. Neither
// column may repeat, or the later row could not be reached.
struct UFCodigo
{
    const char* uf;
    int32_t codigo;
};
// Holds the 27 states only. "EX", 90 and 91, which ValidarUF or ValidarCodigoUF accept, have no
// row, so passing those checks does not guarantee a conversion here.
const UFCodigo tabUF[] = {
    {"AC", 12}, {"AL", 27}, {"AP", 16}, {"AM", 13}, {"BA", 29}, {"CE", 23}, {"DF", 53}, {"ES", 32}, {"GO", 52},
    {"MA", 21}, {"MT", 51}, {"MS", 50}, {"MG", 31}, {"PA", 15}, {"PB", 25}, {"PR", 41}, {"PE", 26}, {"PI", 22},
    {"RJ", 33}, {"RN", 24}, {"RS", 43}, {"RO", 11}, {"RR", 14}, {"SC", 42}, {"SP", 35}, {"SE", 28}, {"TO", 17}};
} // namespace

// Each line ties a base name and an enum to its table. The tables are local to this source file,
// so the lines must stay here, after the tables they use.
PCN_PAR(TipoImpressao, TpcnTipoImpressao, tabTipoImpressao)
PCN_PAR(TipoEmissao, TpcnTipoEmissao, tabTipoEmissao)
PCN_PAR(TipoAmbiente, TpcnTipoAmbiente, tabTipoAmbiente)
PCN_PAR(ProcessoEmissao, TpcnProcessoEmissao, tabProcessoEmissao)
PCN_PAR(TipoNFe, TpcnTipoNFe, tabTipoNFe)
PCN_PAR(ModeloDF, TpcnModeloDF, tabModeloDF)

QString ModeloDFToPrefixo(TpcnModeloDF t)
{
    // Any value other than moNFCe gives "NFe", so a further model would need its own case here.
    return t == moNFCe ? QStringLiteral("NFCe") : QStringLiteral("NFe");
}

int32_t UFToCodigoUF(const QString& uf)
{
    // Exact comparison: "SP" gives 35, while "sp" or an empty text falls through to -1.
    for (const UFCodigo& l : tabUF)
        if (uf == QLatin1StringView(l.uf))
            return l.codigo;
    return -1;
}

QString CodigoUFToUF(int32_t codigo)
{
    // Inverse of UFToCodigoUF: 35 gives "SP". An unknown number, including the -1 of a failed
    // conversion, gives an empty text.
    for (const UFCodigo& l : tabUF)
        if (l.codigo == codigo)
            return QString::fromLatin1(l.uf);
    return QString();
}

// ---------------------------------------------------------------------------------------------
// Tax codes

namespace {
// The empty code has a value of its own, oeVazio, which keeps an absent origin apart from "0",
// oeNacional.
const Linha<TpcnOrigemMercadoria> tabOrigemMercadoria[] = {
    {"0", oeNacional}, {"1", oeEstrangeiraImportacaoDireta}, {"2", oeEstrangeiraAdquiridaBrasil},
    {"3", oeNacionalConteudoImportacaoSuperior40}, {"4", oeNacionalProcessosBasicos},
    {"5", oeNacionalConteudoImportacaoInferiorIgual40}, {"6", oeEstrangeiraImportacaoDiretaSemSimilar},
    {"7", oeEstrangeiraAdquiridaBrasilSemSimilar}, {"8", oeNacionalConteudoImportacaoSuperior70},
    {"9", oeReservadoParaUsoFuturo}, {"", oeVazio}};

// The written codes: several values share one.
const Linha<TpcnCSTIcms> tabCSTIcmsEscrita[] = {
    {"", cstVazio}, {"00", cst00}, {"10", cst10}, {"20", cst20}, {"30", cst30}, {"40", cst40}, {"41", cst41},
    {"45", cst45}, {"50", cst50}, {"51", cst51}, {"60", cst60}, {"70", cst70}, {"80", cst80}, {"81", cst81},
    {"90", cst90}, {"90", cstICMSOutraUF}, {"SN", cstICMSSN}, {"10", cstPart10}, {"90", cstPart90},
    {"41", cstRep41}, {"60", cstRep60}, {"02", cst02}, {"15", cst15}, {"53", cst53}, {"61", cst61}};
// The read codes: one per value.
const Linha<TpcnCSTIcms> tabCSTIcmsLeitura[] = {
    {"", cstVazio}, {"00", cst00}, {"10", cst10}, {"20", cst20}, {"30", cst30}, {"40", cst40}, {"41", cst41},
    {"45", cst45}, {"50", cst50}, {"51", cst51}, {"60", cst60}, {"70", cst70}, {"80", cst80}, {"81", cst81},
    {"90", cst90}, {"91", cstICMSOutraUF}, {"SN", cstICMSSN}, {"10part", cstPart10}, {"90part", cstPart90},
    {"41rep", cstRep41}, {"60rep", cstRep60}, {"02", cst02}, {"15", cst15}, {"53", cst53}, {"61", cst61}};
// The suffix is not the tax code: cst00 has "02", while cst02 has "13". Values may share one, as
// cst40, cst41 and cst50 do with "06", so the table cannot be used to read a value back. There is
// no row for cstVazio, cst45, cstICMSOutraUF or cstICMSSN.
const Linha<TpcnCSTIcms> tabCSTIcmsSufixoID[] = {
    {"02", cst00}, {"03", cst10}, {"04", cst20}, {"05", cst30}, {"06", cst40}, {"06", cst41}, {"06", cst50},
    {"07", cst51}, {"08", cst60}, {"09", cst70}, {"10", cst80}, {"11", cst81}, {"12", cst90},
    {"10a", cstPart10}, {"10a", cstPart90}, {"10b", cstRep41}, {"10b", cstRep60}, {"13", cst02},
    {"14", cst15}, {"15", cst53}, {"16", cst61}};
// The leading number belongs to the description and need not equal the written code: cstICMSSN is
// described with "90" but written as "SN". Partition and transfer variants repeat the number of
// their base code and differ in the words after it.
const Linha<TpcnCSTIcms> tabCSTIcmsDescricao[] = {
    {"VAZIO", cstVazio},
    {"00 - TRIBUTAÇÃO NORMAL DO ICMS", cst00},
    {"10 - TRIBUTAÇÃO COM COBRANÇA DO ICMS POR SUBST. TRIBUTÁRIA", cst10},
    {"20 - TRIBUTAÇÃO COM REDUÇÃO DE BC DO ICMS", cst20},
    {"30 - TRIBUTAÇÃO ISENTA E COM COBRANÇA DO ICMS POR SUBST. TRIBUTÁRIA", cst30},
    {"40 - ICMS ISENÇÃO", cst40},
    {"41 - ICMS NÃO TRIBUTADO", cst41},
    {"45 - ICMS ISENTO, NÃO TRIBUTADO OU DIFERIDO", cst45},
    {"50 - ICMS SUSPENSÃO", cst50},
    {"51 - ICMS DIFERIDO", cst51},
    {"60 - ICMS COBRADO POR SUBSTITUIÇÃO TRIBUTÁRIA", cst60},
    {"70 - TRIBUTAÇÃO COM REDUÇÃO DE BC E COBRANÇA DO ICMS POR SUBST. TRIBUTÁRIA", cst70},
    {"80 - RESPONSABILIDADE DO RECOLHIMENTO DO ICMS ATRIBUÍDO AO TOMADOR OU 3° POR ST", cst80},
    {"81 - ICMS DEVIDO À OUTRA UF", cst81},
    {"90 - ICMS OUTROS", cst90},
    {"90 - ICMS DEVIDO A UF DE ORIGEM DA PRESTACAO, QUANDO DIFERENTE DA UF DO EMITENTE", cstICMSOutraUF},
    {"90 - SIMPLES NACIONAL", cstICMSSN},
    {"10 - TRIBUTADA E COM COBRANÇA DO ICMS POR SUBSTITUIÇÃO TRIBUTÁRIA - PARTILHA", cstPart10},
    {"90 - OUTROS - PARTILHA", cstPart90},
    {"41 - NÃO TRIBUTADO - REPASSE", cstRep41},
    {"60 - COBRADO ANTERIORMENTE POR SUBSTITUIÇÃO TRIBUTÁRIA - REPASSE", cstRep60},
    {"02 - Tributação monofásica própria sobre combustíveis", cst02},
    {"15 - Tributação monofásica própria e com responsabilidade pela retenção sobre combustíveis", cst15},
    {"53 - Tributação monofásica sobre combustíveis com recolhimento diferido", cst53},
    {"61 - Tributação monofásica sobre combustíveis cobrada anteriormente", cst61}};

// The reading and writing codes coincide here, so one table is enough, unlike for the CST of the
// ICMS.
const Linha<TpcnCSOSNIcms> tabCSOSNIcms[] = {
    {"", csosnVazio}, {"101", csosn101}, {"102", csosn102}, {"103", csosn103}, {"201", csosn201},
    {"202", csosn202}, {"203", csosn203}, {"300", csosn300}, {"400", csosn400}, {"500", csosn500},
    {"900", csosn900}};
// Several codes fall into one group: 103, 300 and 400 go with "102", and 203 with "202".
// csosnVazio has no row because it belongs to none of these groups.
const Linha<TpcnCSOSNIcms> tabCSOSNSufixoGrupo[] = {
    {"101", csosn101}, {"102", csosn102}, {"102", csosn103}, {"201", csosn201}, {"202", csosn202},
    {"202", csosn203}, {"102", csosn300}, {"102", csosn400}, {"500", csosn500}, {"900", csosn900}};
// The sharing is that of tabCSOSNSufixoGrupo, so both tables must change together. The letters c
// to h continue after the "10a" and "10b" of tabCSTIcmsSufixoID, which keeps the two sets of
// suffixes distinct.
const Linha<TpcnCSOSNIcms> tabCSOSNSufixoID[] = {
    {"10c", csosn101}, {"10d", csosn102}, {"10d", csosn103}, {"10e", csosn201}, {"10f", csosn202},
    {"10f", csosn203}, {"10d", csosn300}, {"10d", csosn400}, {"10g", csosn500}, {"10h", csosn900}};

// The numbering has gaps (09 to 49, 56 to 60, 67 to 70, 75 to 98), so a code cannot be computed
// from the position of a value.
const Linha<TpcnCstPis> tabCstPis[] = {
    {"01", pis01}, {"02", pis02}, {"03", pis03}, {"04", pis04}, {"05", pis05}, {"06", pis06}, {"07", pis07},
    {"08", pis08}, {"09", pis09}, {"49", pis49}, {"50", pis50}, {"51", pis51}, {"52", pis52}, {"53", pis53},
    {"54", pis54}, {"55", pis55}, {"56", pis56}, {"60", pis60}, {"61", pis61}, {"62", pis62}, {"63", pis63},
    {"64", pis64}, {"65", pis65}, {"66", pis66}, {"67", pis67}, {"70", pis70}, {"71", pis71}, {"72", pis72},
    {"73", pis73}, {"74", pis74}, {"75", pis75}, {"98", pis98}, {"99", pis99}};
// Same code list as tabCstPis but with an enum of its own; a code added to both taxes needs a row
// in each table.
const Linha<TpcnCstCofins> tabCstCofins[] = {
    {"01", cof01}, {"02", cof02}, {"03", cof03}, {"04", cof04}, {"05", cof05}, {"06", cof06}, {"07", cof07},
    {"08", cof08}, {"09", cof09}, {"49", cof49}, {"50", cof50}, {"51", cof51}, {"52", cof52}, {"53", cof53},
    {"54", cof54}, {"55", cof55}, {"56", cof56}, {"60", cof60}, {"61", cof61}, {"62", cof62}, {"63", cof63},
    {"64", cof64}, {"65", cof65}, {"66", cof66}, {"67", cof67}, {"70", cof70}, {"71", cof71}, {"72", cof72},
    {"73", cof73}, {"74", cof74}, {"75", cof75}, {"98", cof98}, {"99", cof99}};
const Linha<TpcnCstIpi> tabCstIpi[] = {
    {"00", ipi00}, {"49", ipi49}, {"50", ipi50}, {"99", ipi99}, {"01", ipi01}, {"02", ipi02}, {"03", ipi03},
    {"04", ipi04}, {"05", ipi05}, {"51", ipi51}, {"52", ipi52}, {"53", ipi53}, {"54", ipi54}, {"55", ipi55}};
// The empty code reads as the named value dbiNenhum, so an absent method is not taken for "0",
// dbiMargemValorAgregado.
const Linha<TpcnDeterminacaoBaseIcms> tabDeterminacaoBaseIcms[] = {
    {"0", dbiMargemValorAgregado}, {"1", dbiPauta}, {"2", dbiPrecoTabelado}, {"3", dbiValorOperacao},
    {"", dbiNenhum}};
// The same number means something else than in tabDeterminacaoBaseIcms: "0" is a tabulated price
// here and an added-value margin there. The empty code is paired with 255, cast to the enum, so
// code that switches on this type must expect a value besides the named ones.
const Linha<TpcnDeterminacaoBaseIcmsST> tabDeterminacaoBaseIcmsST[] = {
    {"0", dbisPrecoTabelado}, {"1", dbisListaNegativa}, {"2", dbisListaPositiva}, {"3", dbisListaNeutra},
    {"4", dbisMargemValorAgregado}, {"5", dbisPauta}, {"6", dbisValordaOperacao},
    {"", static_cast<TpcnDeterminacaoBaseIcmsST>(255)}};
// Codes jump from 12 to 16 and then to 90, so they follow neither the row position nor a fixed
// step. As in the table above, the empty code is paired with 255 cast to the enum.
const Linha<TpcnMotivoDesoneracaoICMS> tabMotivoDesoneracaoICMS[] = {
    {"1", mdiTaxi}, {"2", mdiDeficienteFisico}, {"3", mdiProdutorAgropecuario}, {"4", mdiFrotistaLocadora},
    {"5", mdiDiplomaticoConsular}, {"6", mdiAmazoniaLivreComercio}, {"7", mdiSuframa},
    {"8", mdiVendaOrgaosPublicos}, {"9", mdiOutros}, {"10", mdiDeficienteCondutor},
    {"11", mdiDeficienteNaoCondutor}, {"12", mdiOrgaoFomento}, {"16", mdiOlimpiadaRio2016},
    {"90", mdiSolicitadoFisco}, {"", static_cast<TpcnMotivoDesoneracaoICMS>(255)}};
// crtRegimeNormal has two rows, so both "" and "3" stand for it. A lookup by value has to choose
// between them, so take care with the row order when editing.
const Linha<TpcnCRT> tabCRT[] = {
    {"", crtRegimeNormal}, {"1", crtSimplesNacional}, {"2", crtSimplesExcessoReceita}, {"3", crtRegimeNormal},
    {"4", crtMEI}};
// Three states: the empty code (tieNenhum) means that nothing was given and differs from an
// explicit "0", tieNao. tabIndicador, with only "1" and "0", cannot express that.
const Linha<TIndicadorEx> tabIndicadorEx[] = {{"", tieNenhum}, {"1", tieSim}, {"0", tieNao}};
const Linha<TmotRedAdRem> tabmotRedAdRem[] = {{"1", motTranspColetivo}, {"9", motOutros}};
// Here too "" is kept apart from "0", so an absent indicator is not turned into an explicit "does
// not compose".
const Linha<TIndSomaPISST> tabIndSomaPISST[] = {{"", ispNenhum}, {"0", ispPISSTNaoCompoe}, {"1", ispPISSTCompoe}};
const Linha<TIndSomaCOFINSST> tabIndSomaCOFINSST[] = {
    {"", iscNenhum}, {"0", iscCOFINSSTNaoCompoe}, {"1", iscCOFINSSTCompoe}};
const Linha<TpcnISSQNcSitTrib> tabISSQNcSitTrib[] = {
    {"", ISSQNcSitTribVazio}, {"N", ISSQNcSitTribNORMAL}, {"R", ISSQNcSitTribRETIDA},
    {"S", ISSQNcSitTribSUBSTITUTA}, {"I", ISSQNcSitTribISENTA}};
// "0" is a real code meaning no regime; there is no row for an empty text, unlike in
// tabISSQNcSitTrib.
const Linha<TpcnRegTribISSQN> tabRegTribISSQN[] = {
    {"0", RTISSNenhum}, {"1", RTISSMicroempresaMunicipal}, {"2", RTISSEstimativa},
    {"3", RTISSSociedadeProfissionais}, {"4", RTISSCooperativa}, {"5", RTISSMEI}, {"6", RTISSMEEPP}};
const Linha<TpcnindISS> tabindISS[] = {
    {"1", iiExigivel}, {"2", iiNaoIncidencia}, {"3", iiIsencao}, {"4", iiExportacao}, {"5", iiImunidade},
    {"6", iiExigSuspDecisaoJudicial}, {"7", iiExigSuspProcessoAdm}};
// No is "2" here, not the "0" used by tabIndicadorEx and tabIndicador, so the yes/no tables cannot
// replace one another.
const Linha<TpcnindIncentivo> tabindIncentivo[] = {{"1", iiSim}, {"2", iiNao}};
} // namespace

// CSTIcms is absent from these pairs because its two directions use different tables; its
// functions are written out after them.
PCN_PAR(OrigemMercadoria, TpcnOrigemMercadoria, tabOrigemMercadoria)
PCN_PAR(CSOSNIcms, TpcnCSOSNIcms, tabCSOSNIcms)
PCN_PAR(CstPis, TpcnCstPis, tabCstPis)
PCN_PAR(CstCofins, TpcnCstCofins, tabCstCofins)
PCN_PAR(CstIpi, TpcnCstIpi, tabCstIpi)
PCN_PAR(DeterminacaoBaseIcms, TpcnDeterminacaoBaseIcms, tabDeterminacaoBaseIcms)
PCN_PAR(DeterminacaoBaseIcmsST, TpcnDeterminacaoBaseIcmsST, tabDeterminacaoBaseIcmsST)
PCN_PAR(MotivoDesoneracaoICMS, TpcnMotivoDesoneracaoICMS, tabMotivoDesoneracaoICMS)
PCN_PAR(CRT, TpcnCRT, tabCRT)
PCN_PAR(IndicadorEx, TIndicadorEx, tabIndicadorEx)
PCN_PAR(motRedAdRem, TmotRedAdRem, tabmotRedAdRem)
PCN_PAR(IndSomaPISST, TIndSomaPISST, tabIndSomaPISST)
PCN_PAR(IndSomaCOFINSST, TIndSomaCOFINSST, tabIndSomaCOFINSST)
PCN_PAR(ISSQNcSitTrib, TpcnISSQNcSitTrib, tabISSQNcSitTrib)
PCN_PAR(RegTribISSQN, TpcnRegTribISSQN, tabRegTribISSQN)
PCN_PAR(indISS, TpcnindISS, tabindISS)
PCN_PAR(indIncentivo, TpcnindIncentivo, tabindIncentivo)

QString CSTIcmsToStr(TpcnCSTIcms t) { return pcn_detalhe::ToStrTab(t, tabCSTIcmsEscrita); }
// Reading has its own table, so a written code need not return to the value it came from.
// cstPart10 is written "10", but "10" reads as cst10, and only "10part" reads as cstPart10;
// likewise cstICMSOutraUF is written "90" and read from "91".
TpcnCSTIcms StrToCSTIcms(bool& ok, const QString& s) { return pcn_detalhe::StrToTab(ok, s, tabCSTIcmsLeitura); }
// The suffix and description tables are used in this direction only, from value to text.
QString CSTIcmsToSufixoID(TpcnCSTIcms t) { return pcn_detalhe::SelecionarTab(t, tabCSTIcmsSufixoID); }
QString CSTIcmsToDescricao(TpcnCSTIcms t) { return pcn_detalhe::SelecionarTab(t, tabCSTIcmsDescricao); }
QString CSOSNIcmsToSufixoGrupo(TpcnCSOSNIcms t) { return pcn_detalhe::SelecionarTab(t, tabCSOSNSufixoGrupo); }
QString CSOSNIcmsToSufixoID(TpcnCSOSNIcms t) { return pcn_detalhe::SelecionarTab(t, tabCSOSNSufixoID); }

// ---------------------------------------------------------------------------------------------
// Event types

namespace {
// Indexed by the enum value, so the order must be that of TpcnTpEvento. Codes may repeat: "110112"
// stands at positions 7 and 53, for two different events. That is why a code cannot be turned back
// into an event from this array.
const char* const codTpEvento[] = {
    "-99999", "110110", "110111", "210200", "210210", "210220", "210240", "110112", "110113", "110114",
    "110160", "310620", "510620", "110140", "610600", "610501", "610550", "610601", "610611", "990900",
    "111500", "111501", "111502", "111503", "411500", "411501", "411502", "411503", "610500", "990910",
    "000000", "610610", "610110", "110170", "310610", "110115", "310611", "610614", "610510", "610514",
    "610554", "610615", "790700", "240130", "240131", "240140", "240150", "240160", "240170", "440130",
    "440140", "440150", "440160", "110112", "110116", "110180", "110181", "110115", "240140", "240150",
    "240170", "110116", "110117", "310112", "110130", "110131", "110150", "610130", "610131", "110117",
    "110118", "610111", "110190", "110191", "110192", "110193", "110750", "110751", "510630"};
// Ties the length to the last enum value, so a missing or surplus entry stops the build. Two
// swapped entries would still pass, so check positions by hand when inserting.
static_assert(std::size(codTpEvento) == teRegistroPassagemMDFe + 1);

// Folder names; "" for the types without one.
const char* const literalTpEvento[] = {
    "NaoMapeado", "CCe", "Cancelamento", "ManifDestConfirmacao", "ManifDestCiencia",
    "ManifDestDesconhecimento", "ManifDestOperNaoRealizada", "Encerramento", "EPEC", "InclusaoCondutor",
    "MultiModal", "RegistroPassagem", "RegistroPassagemBRId", "EPECNFe", "RegistroCTe",
    "RegistroPassagemNFeCancelado", "RegistroPassagemNFeRFID", "CTeCancelado", "MDFeCancelado",
    "VistoriaSuframa", "PedProrrog1", "PedProrrog2", "CanPedProrrog1", "CanPedProrrog2", "EventoFiscoPP1",
    "EventoFiscoPP2", "EventoFiscoCPP1", "EventoFiscoCPP2", "RegistroPassagemNFe", "ConfInternalizacao",
    "CTeAutorizado", "MDFeAutorizado", "PrestDesacordo", "GTV", "MDFeAutorizado2", "NaoEmbarque",
    "MDFeCancelado2", "MDFeAutorizadoComCTe", "RegPasNfeProMDFe", "RegPasNfeProMDFeCte",
    "RegPasAutMDFeComCte", "CancelamentoMDFeAutComCTe", "AverbacaoExportacao", "AutCteComplementar",
    "CancCteComplementar", "CTeSubstituicao", "CTeAnulacao", "LiberacaoEPEC", "LiberacaoPrazoCanc",
    "AutorizadoRedespacho", "AutorizadoRedespIntermed", "AutorizadoSubcontratacao",
    "AutorizadoServMultimodal", "CancelamentoPorSubstituicao", "AlteracaoPoltrona", "", "", "", "", "", "",
    "", "ExcessoBagagem", "EncerramentoFisco", "ComprEntregaNFe", "CancComprEntregaNFe",
    "AtorInteressadoNFe", "ComprEntregaCTe", "CancComprEntregaCTe", "", "", "CancPrestDesacordo",
    "InsucessoEntregaCTe", "CancInsucessoEntregaCTe", "", "", "ConcFinanceira", "CancConcFinanceira",
    "RegistroPassagemMDFe"};
// The same length check for the names: a new event needs an entry in both arrays, even if its name
// is "".
static_assert(std::size(literalTpEvento) == teRegistroPassagemMDFe + 1);

// Only the events readable for an NF-e, each code once, which removes the ambiguity of
// codTpEvento: "110112" is teCancSubst here, not the closing event at position 7. Row order is
// free, since code and value stand side by side.
const Linha<TpcnTpEvento> tabTpEventoNFe[] = {
    {"-99999", teNaoMapeado}, {"110110", teCCe}, {"110111", teCancelamento}, {"110112", teCancSubst},
    {"110140", teEPECNFe}, {"111500", tePedProrrog1}, {"111501", tePedProrrog2}, {"111502", teCanPedProrrog1},
    {"111503", teCanPedProrrog2}, {"210200", teManifDestConfirmacao}, {"210210", teManifDestCiencia},
    {"210220", teManifDestDesconhecimento}, {"210240", teManifDestOperNaoRealizada},
    {"610600", teRegistroCTe}, {"610614", teMDFeAutorizadoComCTe}, {"790700", teAverbacaoExportacao},
    {"990900", teVistoriaSuframa}, {"990910", teConfInternalizacao}, {"110180", teComprEntrega},
    {"610554", teRegPasAutMDFeComCte}, {"610510", teRegPasNfeProMDFe},
    {"610615", teCancelamentoMDFeAutComCTe}, {"610610", teMDFeAutorizado}, {"110130", teComprEntregaNFe},
    {"110131", teCancComprEntregaNFe}, {"110150", teAtorInteressadoNFe}, {"610130", teComprEntregaCTe},
    {"610131", teCancComprEntregaCTe}, {"610601", teCTeCancelado}, {"110192", teInsucessoEntregaNFe},
    {"110193", teCancInsucessoEntregaNFe}, {"610514", teRegPasNfeProMDFeCte},
    {"610500", teRegistroPassagemNFe}, {"110750", teConcFinanceira}, {"110751", teCancConcFinanceira},
    {"510630", teRegistroPassagemMDFe}};

// There is no row for "4", "7" or "8", so the codes must not be derived from the position of the
// value.
const Linha<TpcnTipoAutor> tabTipoAutor[] = {
    {"1", taEmpresaEmitente}, {"2", taEmpresaDestinataria}, {"3", taEmpresa}, {"5", taFisco}, {"6", taRFB},
    {"9", taOutros}};
// The empty code is a third state, taNaoInformar, separate from the refusal "0".
const Linha<TAutorizacao> tabAutorizacao[] = {{"0", taNaoPermite}, {"1", taPermite}, {"", taNaoInformar}};
const Linha<TtpMotivo> tabTpMotivo[] = {{"1", tmNaoEncontrado}, {"2", tmRecusa}, {"3", tmInexistente}, {"4", tmOutro}};

QString MaiusculaAscii(const QString& s)
{
    // Works on a copy, so the caller's text stays unchanged. Only a to z are changed; other
    // letters must already be equal for two document names to match.
    QString r = s;
    for (QChar& c : r)
        if (c.unicode() >= u'a' && c.unicode() <= u'z')
            c = QChar(static_cast<char16_t>(c.unicode() - 32));
    return r;
}

std::vector<TStrToTpEventoDFe>& ListaStrToTpEventoDFe()
{
    // Built on first use, because registration happens while static objects are being initialised,
    // as for nfeRegistrado below; a plain namespace-level vector used from another source file
    // might not exist yet. The reference returned is to the one list of the process.
    static std::vector<TStrToTpEventoDFe> lista;
    return lista;
}

// The NF-e converter is there from the start, as the program registers it before any screen.
const bool nfeRegistrado = (RegistrarStrToTpEventoDFe(StrToTpEventoNFe, QStringLiteral("NFe")), true);
} // namespace

// Takes the enum value as array position, so it relies on the order of codTpEvento and not on a
// search.
QString TpEventoToStr(TpcnTpEvento t) { return pcn_detalhe::CodigoPorIndice(t, codTpEvento); }
// Gives an empty text for events without a folder name, such as the one at position 55; callers
// building a path have to allow for it.
QString TpEventoToLiteral(TpcnTpEvento t) { return pcn_detalhe::CodigoPorIndice(t, literalTpEvento); }
// Has the signature of a converter, which is what lets it be registered for "NFe" and called
// through StrToTpEventoDFe.
TpcnTpEvento StrToTpEventoNFe(bool& ok, const QString& s) { return pcn_detalhe::StrToTab(ok, s, tabTpEventoNFe); }

void RegistrarStrToTpEventoDFe(TStrToTpEvento converter, const QString& dfe)
{
    // Names are stored in upper case, so "NFe", "nfe" and "NFE" are one document.
    const QString nome = MaiusculaAscii(dfe);
    auto& lista = ListaStrToTpEventoDFe();
    // The first registration wins: a second one for the same name is ignored and does not replace
    // the converter. Names in the list are therefore unique.
    for (const TStrToTpEventoDFe& l : lista)
        if (l.NomeDFe == nome)
            return;
    lista.push_back(TStrToTpEventoDFe{converter, nome});
}

TpcnTpEvento StrToTpEventoDFe(bool& ok, const QString& s, const QString& dfe)
{
    (void)nfeRegistrado;
    const QString nome = MaiusculaAscii(dfe);
    // Both results are set before the search, so a document without a converter gives teNaoMapeado
    // with `ok` false.
    TpcnTpEvento resultado = teNaoMapeado;
    ok = false;
    // As names are unique, at most one converter runs, though the loop goes on to the end. A null
    // converter is skipped and leaves the defaults. Example: `dfe` "nfe" becomes "NFE", matches
    // the entry made at start-up, and "110111" then yields teCancelamento.
    for (const TStrToTpEventoDFe& l : ListaStrToTpEventoDFe())
        if (l.NomeDFe == nome && l.StrToTpEventoMethod)
            resultado = l.StrToTpEventoMethod(ok, s);
    return resultado;
}

PCN_PAR(TipoAutor, TpcnTipoAutor, tabTipoAutor)
PCN_PAR(Autorizacao, TAutorizacao, tabAutorizacao)
PCN_PAR(TpMotivo, TtpMotivo, tabTpMotivo)

// ---------------------------------------------------------------------------------------------
// Transport-document codes

namespace {
// Two-character codes with a leading zero; the zero is part of the text, since CodigoIgual
// compares lengths too.
const Linha<TpcteModal> tabModal[] = {
    {"01", mdRodoviario}, {"02", mdAereo}, {"03", mdAquaviario}, {"04", mdFerroviario}, {"05", mdDutoviario},
    {"06", mdMultimodal}};
// Separate from tabModal because these are texts for people. A new mode needs a row in both
// tables.
const Linha<TpcteModal> tabModalDescricao[] = {
    {"RODOVIÁRIO", mdRodoviario}, {"AÉREO", mdAereo}, {"AQUAVIÁRIO", mdAquaviario},
    {"FERROVIÁRIO", mdFerroviario}, {"DUTOVIÁRIO", mdDutoviario}, {"MULTIMODAL", mdMultimodal}};
const Linha<TpcteTipoRodado> tabTipoRodado[] = {
    {"00", trNaoAplicavel}, {"01", trTruck}, {"02", trToco}, {"03", trCavaloMecanico}, {"04", trVAN},
    {"05", trUtilitario}, {"06", trOutros}};
const Linha<TpcteTipoCarroceria> tabTipoCarroceria[] = {
    {"00", tcNaoAplicavel}, {"01", tcAberta}, {"02", tcFechada}, {"03", tcGraneleira},
    {"04", tcPortaContainer}, {"05", tcSider}};
const Linha<TpcteProp> tabProp[] = {{"0", tpTACAgregado}, {"1", tpTACIndependente}, {"2", tpOutros}};
// "00" is a real unit, cubic metres, and not an absent one as in tabTipoRodado and
// tabTipoCarroceria, where "00" means not applicable.
const Linha<TUnidMed> tabUnidMed[] = {
    {"00", uM3}, {"01", uKG}, {"02", uTON}, {"03", uUNIDADE}, {"04", uLITROS}, {"05", uMMBTU}};
// Must cover the same units as tabUnidMed; one left out would be described by the fallback of
// UnidMedToDescricao.
const Linha<TUnidMed> tabUnidMedDescricao[] = {
    {"M3", uM3}, {"KG", uKG}, {"TON", uTON}, {"UND", uUNIDADE}, {"LT", uLITROS}, {"MMBTU", uMMBTU}};
const Linha<TTipoNavegacao> tabTipoNavegacao[] = {{"0", tnInterior}, {"1", tnCabotagem}};
// No row for an empty text, so unlike TIndicadorEx this type has no value for "not given".
const Linha<TIndicador> tabIndicador[] = {{"1", tiSim}, {"0", tiNao}};
const Linha<TpcnUnidTransp> tabUnidTransp[] = {
    {"1", utRodoTracao}, {"2", utRodoReboque}, {"3", utNavio}, {"4", utBalsa}, {"5", utAeronave},
    {"6", utVagao}, {"7", utOutros}};
const Linha<TpcnUnidCarga> tabUnidCarga[] = {{"1", ucContainer}, {"2", ucULD}, {"3", ucPallet}, {"4", ucOutros}};
} // namespace

PCN_PAR(Modal, TpcteModal, tabModal)
PCN_PAR(TipoRodado, TpcteTipoRodado, tabTipoRodado)
PCN_PAR(TipoCarroceria, TpcteTipoCarroceria, tabTipoCarroceria)
PCN_PAR(Prop, TpcteProp, tabProp)
PCN_PAR(UnidMed, TUnidMed, tabUnidMed)
PCN_PAR(TipoNavegacao, TTipoNavegacao, tabTipoNavegacao)
PCN_PAR(Indicador, TIndicador, tabIndicador)
PCN_PAR(UnidTransp, TpcnUnidTransp, tabUnidTransp)
PCN_PAR(UnidCarga, TpcnUnidCarga, tabUnidCarga)

QString ModalToDescricao(TpcteModal t) { return pcn_detalhe::SelecionarTab(t, tabModalDescricao); }
QString UnidMedToDescricao(TUnidMed t)
{
    // The fallback text covers a value without a row, for instance a number cast to TUnidMed; the
    // six units of the table do not reach it.
    return pcn_detalhe::SelecionarTab(t, tabUnidMedDescricao, QStringLiteral("NÃO DEFINIDO"));
}
