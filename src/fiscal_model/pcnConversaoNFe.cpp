// NF-e layout versions, schemas, services and coded fields with their printed descriptions.

#include "CrvException.h"
#include "TrechoTexto.h"
#include "pcnConversao.h"
#include "pcnConversaoTabela.h"

using pcn_detalhe::Linha;

// ---------------------------------------------------------------------------------------------
// Versions, schemas and services

QString VersaoDFToStr(TpcnVersaoDF v)
{
    // A value outside the four cases falls past the switch and gives an empty QString, so an
    // unknown version can be told by isEmpty().
    switch (v) {
    case ve200: return QStringLiteral("2.00");
    case ve300: return QStringLiteral("3.00");
    case ve310: return QStringLiteral("3.10");
    case ve400: return QStringLiteral("4.00");
    }
    return QString();
}

// DblToVersaoDF compares against these same literals. 3.10 has no exact double, but one literal
// gives one double on both sides, which is what lets ve310 survive the trip there and back.
double VersaoDFToDbl(TpcnVersaoDF v)
{
    switch (v) {
    case ve200: return 2.00;
    case ve300: return 3.00;
    case ve310: return 3.10;
    case ve400: return 4.00;
    }
    return 0;
}

TpcnVersaoDF DblToVersaoDF(bool& ok, double d)
{
    ok = true;
    // Everything below 3.00 lands here, including negatives and the 0 that VersaoDFToDbl returns
    // for an unknown value, so ok does not reveal that case.
    if (d == 2.00 || d < 3.00)
        return ve200;
    // The 3.10 bound sits just below the double nearest to 3.10, so "3.10" read back is ve310.
    if (d >= 3.00 && d < 3.10)
        return ve300;
    // 3.10 itself fails the strict `<` above and passes `>=` here, so the two ranges meet without
    // a gap or an overlap.
    if (d >= 3.10 && d < 4.00)
        return ve310;
    if (d >= 4.00)
        return ve400;
    // NaN makes each comparison above false, which is the one way to reach this point. The value
    // returned still looks like a real version, so callers have to read ok.
    ok = false; // not a number
    return ve310;
}

QString VersaoQrCodeToStr(TpcnVersaoQrCode v)
{
    switch (v) {
    case veqr000: return QStringLiteral("0");
    case veqr100: return QStringLiteral("1");
    case veqr200: return QStringLiteral("2");
    case veqr300: return QStringLiteral("3");
    }
    return QString();
}

// Zero is both the answer for veqr000 and the fallback for a value without a case.
// VersaoQrCodeToStr keeps the two apart, with "0" against empty text.
double VersaoQrCodeToDbl(TpcnVersaoQrCode v)
{
    switch (v) {
    case veqr000: return 0;
    case veqr100: return 1;
    case veqr200: return 2;
    case veqr300: return 3;
    }
    return 0;
}

namespace {
// The position of a name is the ordinal of its TSchemaNFe value, so a new schema has to be
// inserted at the same place here as in the enumeration.
const char* const nomesSchemaNFe[] = {
    "schErro", "schNfe", "schcancNFe", "schInutNFe", "schEnvCCe", "schEnvEventoCancNFe", "schEnvConfRecebto",
    "schEnvEPEC", "schconsReciNFe", "schconsSitNFe", "schconsStatServ", "schconsCad", "schenvEvento",
    "schconsNFeDest", "schdownloadNFe", "schretEnviNFe", "schadmCscNFCe", "schdistDFeInt", "scheventoEPEC",
    "schCancSubst", "schPedProrrog1", "schPedProrrog2", "schCanPedProrrog1", "schCanPedProrrog2",
    "schManifDestConfirmacao", "schManifDestCiencia", "schManifDestDesconhecimento",
    "schManifDestOperNaoRealizada", "schCompEntrega", "schCancCompEntrega", "schAtorInteressadoNFe",
    "schInsucessoEntregaNFe", "schCancInsucessoEntregaNFe", "schConcFinanceira", "schCancConcFinanceira"};
// Ties the number of names to the last enumerator, which catches a missing or extra name. Two
// names in swapped positions would still compile.
static_assert(std::size(nomesSchemaNFe) == schCancConcFinanceira + 1);

// Each row carries its enumerator, so the row order is free here. A schema without a row comes out
// of ToStrTab as empty text.
const Linha<TSchemaNFe> tabSchemaEvento[] = {
    {"e110110", schEnvCCe}, {"e110111", schcancNFe}, {"e110112", schCancSubst}, {"e110140", schEnvEPEC},
    {"e111500", schPedProrrog1}, {"e111501", schPedProrrog2}, {"e111502", schCanPedProrrog1},
    {"e111503", schCanPedProrrog2}, {"e210200", schManifDestConfirmacao}, {"e210210", schManifDestCiencia},
    {"e210220", schManifDestDesconhecimento}, {"e210240", schManifDestOperNaoRealizada},
    {"e110130", schCompEntrega}, {"e110131", schCancCompEntrega}, {"e110150", schAtorInteressadoNFe},
    {"e110192", schInsucessoEntregaNFe}, {"e110193", schCancInsucessoEntregaNFe},
    {"e110750", schConcFinanceira}, {"e110751", schCancConcFinanceira}};

// Three layouts share "RecepcaoEvento". Writing gives that name for all three, while reading walks
// the whole table and keeps the last match, so the name reads back as LayNFeEventoAN. Reordering
// these rows changes what ServicoToLayOut returns.
const Linha<TLayOut> tabServico[] = {
    {"NfeRecepcao", LayNfeRecepcao}, {"NfeRetRecepcao", LayNfeRetRecepcao},
    {"NfeCancelamento", LayNfeCancelamento}, {"NfeInutilizacao", LayNfeInutilizacao},
    {"NfeConsultaProtocolo", LayNfeConsulta}, {"NfeStatusServico", LayNfeStatusServico},
    {"NfeConsultaCadastro", LayNfeCadastro}, {"RecepcaoEvento", LayNFeCCe}, {"RecepcaoEvento", LayNFeEvento},
    {"RecepcaoEvento", LayNFeEventoAN}, {"NfeConsultaDest", LayNFeConsNFeDest},
    {"NfeDownloadNF", LayNFeDownloadNFe}, {"NfeAutorizacao", LayNfeAutorizacao},
    {"NfeRetAutorizacao", LayNfeRetAutorizacao}, {"AdministrarCSCNFCe", LayAdministrarCSCNFCe},
    {"NFeDistribuicaoDFe", LayDistDFeInt}, {"EventoEPEC", LayNFCeEPEC}};

// StrToSchemaDFe casts the position found here straight to TSchemaDFe, so the order must be the
// enumeration's.
const char* const nomesSchemaDFe[] = {
    "schresNFe", "schresEvento", "schprocNFe", "schprocEventoNFe", "schresCTe", "schprocCTe", "schprocCTeOS",
    "schprocEventoCTe", "schresMDFe", "schprocMDFe", "schprocEventoMDFe", "schresBPe", "schprocBPe",
    "schprocEventoBPe", "schprocGTVe", "schprocCTeSimp"};
static_assert(std::size(nomesSchemaDFe) == schprocCTeSimp + 1);

const Linha<TSituacaoDFe> tabSituacaoDFe[] = {
    {"1", snAutorizado}, {"2", snDenegado}, {"3", snCancelado}, {"4", snEncerrado}};
const Linha<TpcnIndOperacao> tabIndOperacao[] = {{"1", ioConsultaCSC}, {"2", ioNovoCSC}, {"3", ioRevogaCSC}};
} // namespace

// Cuts the three-letter prefix: schNfe gives "Nfe" and schcancNFe gives "cancNFe". An ordinal
// beyond the list yields empty text, which mid(3) leaves empty.
QString SchemaNFeToStr(TSchemaNFe s)
{
    return pcn_detalhe::CodigoPorIndice(s, nomesSchemaNFe).mid(3);
}

// Gives the event code with its leading "e", for example "e110110" for schEnvCCe. Both schcancNFe
// and schEnvEventoCancNFe come out as "e110111".
QString SchemaEventoToStr(TSchemaNFe s)
{
    // a cancellation event's detail has the cancellation's own schema
    return pcn_detalhe::ToStrTab(s == schEnvEventoCancNFe ? schcancNFe : s, tabSchemaEvento);
}
QString LayOutToServico(TLayOut l) { return pcn_detalhe::ToStrTab(l, tabServico); }
// An unknown name returns the first row's value, LayNfeRecepcao, with ok false, so the result
// alone looks like a real service.
TLayOut ServicoToLayOut(bool& ok, const QString& s) { return pcn_detalhe::StrToTab(ok, s, tabServico); }

// The mapping cannot be run backwards: LayNfeRecepcao and LayNfeAutorizacao share schNfe, and the
// three event layouts share schenvEvento.
TSchemaNFe LayOutToSchema(TLayOut l)
{
    switch (l) {
    case LayNfeRecepcao: return schNfe;
    case LayNfeRetRecepcao: return schconsReciNFe;
    case LayNfeCancelamento: return schcancNFe;
    case LayNfeInutilizacao: return schInutNFe;
    case LayNfeConsulta: return schconsSitNFe;
    case LayNfeStatusServico: return schconsStatServ;
    case LayNfeCadastro: return schconsCad;
    case LayNFeCCe:
    case LayNFeEvento:
    case LayNFeEventoAN: return schenvEvento;
    case LayNFeConsNFeDest: return schconsNFeDest;
    case LayNFeDownloadNFe: return schdownloadNFe;
    case LayNfeAutorizacao: return schNfe;
    case LayNfeRetAutorizacao: return schretEnviNFe;
    case LayAdministrarCSCNFCe: return schadmCscNFCe;
    case LayDistDFeInt: return schdistDFeInt;
    case LayNFCeEPEC: return scheventoEPEC;
    // A layout added to the enumeration ends up as schErro until it gets a case of its own.
    default: return schErro;
    }
}

// Accepts a schema name with or without the "sch" prefix and with a tail after "_".
// "procNFe_v4.00.xsd" is cut to "procNFe", becomes "schprocNFe", is found at position 2 and
// returns schprocNFe. Unlike the readers that take an ok flag, it reports an unknown name by
// throwing.
TSchemaDFe StrToSchemaDFe(const QString& s)
{
    const qsizetype sublinhado = s.indexOf(u'_');
    QString nome = sublinhado >= 0 ? s.left(sublinhado) : s;
    // The test is case-sensitive, so "SCHresNFe" would get a second prefix and be searched as
    // "schSCHresNFe".
    if (!nome.startsWith(QLatin1StringView("sch"), Qt::CaseSensitive))
        nome.prepend(QLatin1StringView("sch"));
    for (std::size_t i = 0; i < std::size(nomesSchemaDFe); ++i)
        if (pcn_detalhe::CodigoIgual(nome, QLatin1StringView(nomesSchemaDFe[i])))
            return static_cast<TSchemaDFe>(i);
    // The message quotes the name after the cut and the added prefix, which can differ from the
    // text the caller passed.
    throw ECrvException(QStringLiteral("\"%1\" não é um valor TSchemaDFe válido.").arg(TrechoDe(nome)));
}

TSituacaoDFe StrToSituacaoDFe(bool& ok, const QString& s) { return pcn_detalhe::StrToTab(ok, s, tabSituacaoDFe); }
// The macro defines IndOperacaoToStr and StrToIndOperacao from the one table, so a row added there
// serves both directions.
PCN_PAR(IndOperacao, TpcnIndOperacao, tabIndOperacao)

// ---------------------------------------------------------------------------------------------
// Coded fields

namespace {
// In the Linha tables read through StrToTab, the first row also supplies the value returned for an
// unknown code, with ok false; here that is fnNormal. Putting another row first changes that
// fallback.
const Linha<TpcnFinalidadeNFe> tabFinalidadeNFe[] = {
    {"1", fnNormal}, {"2", fnComplementar}, {"3", fnAjuste}, {"4", fnDevolucao}, {"5", fnCredito}, {"6", fnDebito}};
const Linha<TpcnDestinoOperacao> tabDestinoOperacao[] = {{"1", doInterna}, {"2", doInterestadual}, {"3", doExterior}};
const Linha<TpcnConsumidorFinal> tabConsumidorFinal[] = {{"0", cfNao}, {"1", cfConsumidorFinal}};
// The codes jump from "5" to "9", so the code is stored in the row and cannot be worked out from
// the position.
const Linha<TpcnPresencaComprador> tabPresencaComprador[] = {
    {"0", pcNao}, {"1", pcPresencial}, {"2", pcInternet}, {"3", pcTeleatendimento}, {"4", pcEntregaDomicilio},
    {"5", pcPresencialForaEstabelecimento}, {"9", pcOutros}};
// The empty code is an ordinary row, so iiSemOperacao is written as empty text. Being first, it is
// also the fallback for an unknown code.
const Linha<TindIntermed> tabindIntermed[] = {
    {"", iiSemOperacao}, {"0", iiOperacaoSemIntermediador}, {"1", iiOperacaoComIntermediador}};
// The empty code comes last here. An unknown code therefore falls back to ipVista and not to
// ipNenhum, and only ok tells it from a real "0".
const Linha<TpcnIndicadorPagamento> tabIndicadorPagamento[] = {
    {"0", ipVista}, {"1", ipPrazo}, {"2", ipOutras}, {"", ipNenhum}};
const Linha<TpcnECFModRef> tabECFModRef[] = {
    {"", ECFModRefVazio}, {"2B", ECFModRef2B}, {"2C", ECFModRef2C}, {"2D", ECFModRef2D}};
const Linha<TpcnindIEDest> tabindIEDest[] = {{"1", inContribuinte}, {"2", inIsento}, {"9", inNaoContribuinte}};
const Linha<TpcnIndicadorTotal> tabIndicadorTotal[] = {{"0", itNaoSomaTotalNFe}, {"1", itSomaTotalNFe}};
const Linha<TpcnIndEscala> tabIndEscala[] = {{"S", ieRelevante}, {"N", ieNaoRelevante}, {"", ieNenhum}};
const Linha<TpcnTipoViaTransp> tabTipoViaTransp[] = {
    {"1", tvMaritima}, {"2", tvFluvial}, {"3", tvLacustre}, {"4", tvAerea}, {"5", tvPostal},
    {"6", tvFerroviaria}, {"7", tvRodoviaria}, {"8", tvConduto}, {"9", tvMeiosProprios},
    {"10", tvEntradaSaidaFicta}, {"11", tvCourier}, {"12", tvEmMaos}, {"13", tvPorReboque}};
const Linha<TpcnTipoIntermedio> tabTipoIntermedio[] = {{"1", tiContaPropria}, {"2", tiContaOrdem}, {"3", tiEncomenda}};
// "0" is in the last row, so the fallback for an unknown code is toVendaConcessionaria, not
// toOutros.
const Linha<TpcnTipoOperacao> tabTipoOperacao[] = {
    {"1", toVendaConcessionaria}, {"2", toFaturamentoDireto}, {"3", toVendaDireta}, {"0", toOutros}};
const Linha<TpcnCondicaoVeiculo> tabCondicaoVeiculo[] = {{"1", cvAcabado}, {"2", cvInacabado}, {"3", cvSemiAcabado}};
const Linha<TpcnTipoArma> tabTipoArma[] = {{"0", taUsoPermitido}, {"1", taUsoRestrito}};
const Linha<TindImport> tabindImport[] = {{"0", iiNacional}, {"1", iiImportado}};
const Linha<TpcnModalidadeFrete> tabModalidadeFrete[] = {
    {"0", mfContaEmitente}, {"1", mfContaDestinatario}, {"2", mfContaTerceiros}, {"3", mfProprioRemetente},
    {"4", mfProprioDestinatario}, {"9", mfSemFrete}};

// Row of a list in which the position is the enumerator's ordinal. The enumerator itself is not
// stored, unlike in Linha, so row order carries meaning.
struct LinhaPagamento
{
    const char* codigo;
    // Held as UTF-8 bytes, so it must be converted with fromUtf8 for the accented letters to
    // survive.
    const char* descricao;
};
// In the enumeration's order.
const LinhaPagamento tabFormaPagamento[] = {
    {"01", "Dinheiro"}, {"02", "Cheque"}, {"03", "Cartão de Crédito"}, {"04", "Cartão de Débito"},
    {"05", "Cartão da Loja (Private Label)"}, {"10", "Vale Alimentação"}, {"11", "Vale Refeição"},
    {"12", "Vale Presente"}, {"13", "Vale Combustível"}, {"14", "Duplicata Mercantil"},
    {"15", "Boleto Bancário"}, {"16", "Deposito Bancário"}, {"17", "PIX - Dinâmico"},
    {"18", "Transferência Bancária"}, {"19", "Programa Fidelidade"}, {"90", "Sem Pagamento"},
    {"98", "Regime Especial NFF"}, {"99", "Outro"}, {"20", "PIX - Estático"}, {"21", "Crédito em Loja"},
    {"22", "Falha de hardware do sistema emissor"}};
// The list has 21 rows, so fpFalhaHardware must be 20. Codes do not follow positions: "20" sits at
// 18, after "99". Sorting the rows by code would pair enumerators with the wrong codes and still
// pass this check.
static_assert(std::size(tabFormaPagamento) == fpFalhaHardware + 1);

// Up to "27" the code is the position plus one; "99" breaks that at position 27, so the code has
// to be read from the row.
const LinhaPagamento tabBandeiraCartao[] = {
    {"01", "Visa"}, {"02", "MasterCard"}, {"03", "AmericanExpress"}, {"04", "Sorocred"}, {"05", "Diners Club"},
    {"06", "Elo"}, {"07", "Hipercard"}, {"08", "Aura"}, {"09", "Cabal"}, {"10", "Alelo"}, {"11", "BanesCard"},
    {"12", "CalCard"}, {"13", "Credz"}, {"14", "Discover"}, {"15", "GoodCard"}, {"16", "GreenCard"},
    {"17", "Hiper"}, {"18", "JcB"}, {"19", "Mais"}, {"20", "MaxVan"}, {"21", "Policard"}, {"22", "RedeCompras"},
    {"23", "Sodexo"}, {"24", "ValeCard"}, {"25", "Verocheque"}, {"26", "VR"}, {"27", "Ticket"}, {"99", "Outros"}};
static_assert(std::size(tabBandeiraCartao) == bcOutros + 1);

const Linha<TtpIntegra> tabtpIntegra[] = {{"", tiNaoInformado}, {"1", tiPagIntegrado}, {"2", tiPagNaoIntegrado}};
const Linha<TpcnIndicadorProcesso> tabIndicadorProcesso[] = {
    {"0", ipSEFAZ}, {"1", ipJusticaFederal}, {"2", ipJusticaEstadual}, {"3", ipSecexRFB}, {"4", ipCONFAZ},
    {"9", ipOutros}};
// Keyed by the same values as tabIndicadorProcesso, so a new value needs a row in both tables.
// This one is read only from value to text.
const Linha<TpcnIndicadorProcesso> tabIndicadorProcessoDescricao[] = {
    {"SEFAZ", ipSEFAZ}, {"JUSTIÇA FEDERAL", ipJusticaFederal}, {"JUSTIÇA ESTADUAL", ipJusticaEstadual},
    {"SECEX / RFB", ipSecexRFB}, {"CONFAZ", ipCONFAZ}, {"OUTROS", ipOutros}};
const Linha<TtpAto> tabtpAto[] = {
    {"", taNenhum}, {"08", taTermoAcordo}, {"10", taRegimeEspecial}, {"12", taAutorizacaoEspecifica},
    {"14", taAjusteSNIEF}, {"15", taConvenioICMS}};

// These four lists serve the strict converters and are indexed by ordinal. The empty string at
// position 0 makes a field left blank the first value, so here "1" is ordinal 1.
const char* const codtpGuia[] = {"", "1", "2", "3", "4", "5", "6", "7"};
// The empty entry shifts the codes: "0" is ordinal 1 and "1" is ordinal 2.
const char* const codindMultaJuros[] = {"", "0", "1"};
// There is no empty entry, so "1" is ordinal 0 and "4" is ordinal 3.
const char* const codtpCompraGov[] = {"1", "2", "3", "4"};
const char* const codindPerecimento[] = {"", "1"};

// StrTo over a (code, description) list in enumeration order; with vazio255 the empty text is 255.
template <typename E, std::size_t N>
E StrToListaOrdenada(bool& ok, const QString& s, const LinhaPagamento (&tab)[N], E fallback, bool vazio255)
{
    // Positions start at 0, so -1 is free to mean "not found". The loop does not stop at a match;
    // with a repeated code the last row would win.
    int resultado = -1;
    for (std::size_t i = 0; i < N; ++i)
        if (pcn_detalhe::CodigoIgual(s, QLatin1StringView(tab[i].codigo)))
            resultado = static_cast<int>(i);
    // 255 is no position in the list, yet it counts as success. LinhaPorOrdinal later finds no row
    // for it, so a blank field is written back as a blank field.
    if (vazio255 && s.isEmpty())
        resultado = 255;
    ok = resultado != -1;
    return ok ? static_cast<E>(resultado) : fallback;
}

// Returns a pointer into the constant table, or nullptr for an ordinal outside it, which callers
// have to test. The 255 from StrToListaOrdenada takes the nullptr path.
template <std::size_t N>
const LinhaPagamento* LinhaPorOrdinal(int ordinal, const LinhaPagamento (&tab)[N])
{
    return (ordinal >= 0 && static_cast<std::size_t>(ordinal) < N) ? &tab[ordinal] : nullptr;
}
} // namespace

// Each line expands to two complete function definitions, FinalidadeNFeToStr and
// StrToFinalidadeNFe here, hence no semicolon. A value without a row is written as empty text.
PCN_PAR(FinalidadeNFe, TpcnFinalidadeNFe, tabFinalidadeNFe)
PCN_PAR(DestinoOperacao, TpcnDestinoOperacao, tabDestinoOperacao)
PCN_PAR(ConsumidorFinal, TpcnConsumidorFinal, tabConsumidorFinal)
PCN_PAR(PresencaComprador, TpcnPresencaComprador, tabPresencaComprador)
PCN_PAR(indIntermed, TindIntermed, tabindIntermed)
PCN_PAR(IndicadorPagamento, TpcnIndicadorPagamento, tabIndicadorPagamento)
PCN_PAR(ECFModRef, TpcnECFModRef, tabECFModRef)
PCN_PAR(indIEDest, TpcnindIEDest, tabindIEDest)
PCN_PAR(IndicadorTotal, TpcnIndicadorTotal, tabIndicadorTotal)
PCN_PAR(IndEscala, TpcnIndEscala, tabIndEscala)
PCN_PAR(TipoViaTransp, TpcnTipoViaTransp, tabTipoViaTransp)
PCN_PAR(TipoIntermedio, TpcnTipoIntermedio, tabTipoIntermedio)
PCN_PAR(TipoOperacao, TpcnTipoOperacao, tabTipoOperacao)
PCN_PAR(CondicaoVeiculo, TpcnCondicaoVeiculo, tabCondicaoVeiculo)
PCN_PAR(TipoArma, TpcnTipoArma, tabTipoArma)
PCN_PAR(indImport, TindImport, tabindImport)
PCN_PAR(ModalidadeFrete, TpcnModalidadeFrete, tabModalidadeFrete)
PCN_PAR(tpIntegra, TtpIntegra, tabtpIntegra)
PCN_PAR(IndicadorProcesso, TpcnIndicadorProcesso, tabIndicadorProcesso)
PCN_PAR(tpAto, TtpAto, tabtpAto)

QString FormaPagamentoToStr(TpcnFormaPagamento t)
{
    // The enumerator converts to its ordinal, which picks the row: fpFalhaHardware is 20 and gives
    // "22".
    const LinhaPagamento* l = LinhaPorOrdinal(t, tabFormaPagamento);
    return l ? QString::fromUtf8(l->codigo) : QString();
}

TpcnFormaPagamento StrToFormaPagamento(bool& ok, const QString& s)
{
    // With the last argument false, empty text is an unknown code like others and ends as
    // fpDinheiro with ok false.
    return StrToListaOrdenada(ok, s, tabFormaPagamento, fpDinheiro, false);
}

QString FormaPagamentoToDescricao(TpcnFormaPagamento t, const QString& xPag)
{
    // The free text replaces the fixed "Outro" for fpOutro alone; with other forms xPag is
    // ignored, even when filled.
    if (t == fpOutro && !xPag.isEmpty())
        return xPag;
    const LinhaPagamento* l = LinhaPorOrdinal(t, tabFormaPagamento);
    return l ? QString::fromUtf8(l->descricao) : QString();
}

QString BandeiraCartaoToStr(TpcnBandeiraCartao t)
{
    const LinhaPagamento* l = LinhaPorOrdinal(t, tabBandeiraCartao);
    return l ? QString::fromUtf8(l->codigo) : QString();
}

TpcnBandeiraCartao StrToBandeiraCartao(bool& ok, const QString& s)
{
    // An unknown code gives bcVisa with ok false, while empty text gives 255 with ok true, so
    // callers must not treat the two alike.
    return StrToListaOrdenada(ok, s, tabBandeiraCartao, bcVisa, true);
}

QString BandeiraCartaoToDescricao(TpcnBandeiraCartao t)
{
    const LinhaPagamento* l = LinhaPorOrdinal(t, tabBandeiraCartao);
    return l ? QString::fromUtf8(l->descricao) : QString();
}

QString IndicadorProcessoToDescricao(TpcnIndicadorProcesso t)
{
    return pcn_detalhe::SelecionarTab(t, tabIndicadorProcessoDescricao);
}

QString tpGuiaToStr(TtpGuia t) { return pcn_detalhe::CodigoPorIndice(t, codtpGuia); }
QString indMultaJurosToStr(TindMultaJuros t) { return pcn_detalhe::CodigoPorIndice(t, codindMultaJuros); }
QString tpCompraGovToStr(TtpCompraGov t) { return pcn_detalhe::CodigoPorIndice(t, codtpCompraGov); }
QString indPerecimentoToStr(TindPerecimento t) { return pcn_detalhe::CodigoPorIndice(t, codindPerecimento); }

// Has no ok flag: the search is exact, and a code not in the list ends in an ECrvException that
// carries the type name passed here. Empty text is in the list and returns ordinal 0.
TtpGuia StrTotpGuia(const QString& s)
{
    return static_cast<TtpGuia>(pcn_detalhe::IndicePorCodigoEstrito(s, codtpGuia, std::size(codtpGuia), "TtpGuia"));
}
// Empty text and "0" are different values here, ordinals 0 and 1, so a blank field must not be
// turned into "0" before the call.
TindMultaJuros StrToindMultaJuros(const QString& s)
{
    return static_cast<TindMultaJuros>(
        pcn_detalhe::IndicePorCodigoEstrito(s, codindMultaJuros, std::size(codindMultaJuros), "TindMultaJuros"));
}
// Empty text throws, since the list starts with "1"; "3" returns ordinal 2.
TtpCompraGov StrTotpCompraGov(const QString& s)
{
    return static_cast<TtpCompraGov>(
        pcn_detalhe::IndicePorCodigoEstrito(s, codtpCompraGov, std::size(codtpCompraGov), "TtpCompraGov"));
}
// Just empty text and "1" are accepted; a "0" throws.
TindPerecimento StrToindPerecimento(const QString& s)
{
    return static_cast<TindPerecimento>(
        pcn_detalhe::IndicePorCodigoEstrito(s, codindPerecimento, std::size(codindPerecimento), "TindPerecimento"));
}

QString ModalidadeFreteToDescricao(TpcnModalidadeFrete t, TpcnVersaoDF versao)
{
    // Relies on the versions being declared in ascending order: anything after ve400 has no
    // wording here and gets empty text.
    if (versao > ve400)
        return QString();
    // The version matters just for codes 0 and 1: mfContaEmitente prints "0 - REMETENTE" in 4.00
    // and "0 - EMITENTE" before it.
    const bool v4 = versao == ve400;
    switch (t) {
    case mfContaEmitente: return v4 ? QStringLiteral("0 - REMETENTE") : QStringLiteral("0 - EMITENTE");
    case mfContaDestinatario: return v4 ? QStringLiteral("1 - DESTINATARIO") : QStringLiteral("1 - DEST/REM");
    case mfContaTerceiros: return QStringLiteral("2 - TERCEIROS");
    case mfProprioRemetente: return QStringLiteral("3 - PROP/REMT");
    case mfProprioDestinatario: return QStringLiteral("4 - PROP/DEST");
    case mfSemFrete: return QStringLiteral("9 - SEM FRETE");
    }
    return QString();
}

namespace {
// Selection by a numeric code (1-based lists); `sufixo` follows the code when it is not listed.
template <std::size_t N>
QString DescricaoPorCodigo(int codigo, const char* const (&textos)[N], const QString& textoCodigo,
                           const char* sufixo)
{
    // The lists start at code 1, so code 3 reads textos[2]. Zero and negatives fail the first test
    // before the cast to an unsigned type.
    if (codigo >= 1 && static_cast<std::size_t>(codigo) <= N)
        return QString::fromUtf8(textos[codigo - 1]);
    // Code and suffix are joined without a space: colour "20" prints as "20NÃO DEFINIDA".
    return textoCodigo + QString::fromUtf8(sufixo);
}

// Zero is a usable failure value because the lists start at 1: text such as "AB" becomes 0 and
// takes the unlisted path in DescricaoPorCodigo.
int InteiroDoTextoOuZero(const QString& s)
{
    bool ok = false;
    const int v = s.toInt(&ok);
    return ok ? v : 0;
}

// In this list and the three after it, the number printed in each text must equal its position
// plus one, as DescricaoPorCodigo looks only at the position.
const char* const textosCor[] = {
    "01-AMARELO", "02-AZUL", "03-BEGE", "04-BRANCA", "05-CINZA", "06-DOURADA", "07-GRENÁ", "08-LARANJA",
    "09-MARROM", "10-PRATA", "11-PRETA", "12-ROSA", "13-ROXA", "14-VERDE", "15-VERMELHA", "16-FANTASIA"};
const char* const textosEspecie[] = {
    "01-PASSAGEIRO", "02-CARGA", "03-MISTO", "04-CORRIDA", "05-TRAÇÃO", "06-ESPECIAL", "07-COLEÇÃO"};
const char* const textosTipoVeiculo[] = {
    "01-BICICLETA", "02-CICLOMOTOR", "03-MOTONETA", "04-MOTOCICLETA", "05-TRICICLO", "06-AUTOMÓVEL",
    "07-MICROONIBUS", "08-ONIBUS", "09-BONDE", "10-REBOQUE", "11-SEMI-REBOQUE", "12-CHARRETE", "13-CAMIONETA",
    "14-CAMINHÃO", "15-CARROÇA", "16-CARRO DE MÃO", "17-CAMINHÃO TRATOR", "18-TRATOR DE RODAS",
    "19-TRATOR DE ESTEIRAS", "20-TRATOR MISTO", "21-QUADRICICLO", "22-CHASSI/PLATAFORMA", "23-CAMINHONETE",
    "24-SIDE-CAR", "25-UTILITÁRIO", "26-MOTOR-CASA"};
const char* const textosCombustivel[] = {
    "01-ÁLCOOL", "02-GASOLINA", "03-DIESEL", "04-GASOGÊNIO", "05-GÁS METANO", "06-ELETRICO/F INTERNA",
    "07-ELETRICO/F EXTERNA", "08-GASOLINA/GNC", "09-ÁLCOOL/GNC", "10-DIESEL / GNC", "11-VIDE CAMPO OBSERVAÇÃO",
    "12-ÁLCOOL/GNV", "13-GASOLINA/GNV", "14-DIESEL/GNV", "15-GÁS NATURAL VEICULAR", "16-ÁLCOOL/GASOLINA",
    "17-GASOLINA/ÁLCOOL/GNV", "18-GASOLINA/ELÉTRICO"};
} // namespace

// The codes start at 0 and skip from 4 to 9, which DescricaoPorCodigo cannot express, hence a
// switch. An unlisted 7 prints as "7NÃO DEFINIDO".
QString RestricaoVeiculoToDescricao(int codigo)
{
    switch (codigo) {
    case 0: return QStringLiteral("0-NÃO HÁ");
    case 1: return QStringLiteral("1-ALIENAÇÃO FIDUCIÁRIA");
    case 2: return QStringLiteral("2-RESERVA DE DOMICÍLIO");
    case 3: return QStringLiteral("3-RESERVA DE DOMÍNIO");
    case 4: return QStringLiteral("4-PENHOR DE VEÍCULOS");
    case 9: return QStringLiteral("9-OUTRAS");
    }
    return QString::number(codigo) + QStringLiteral("NÃO DEFINIDO");
}

// "4" and "04" both read as 4 and print "04-BRANCA". For an unlisted code the original text is
// printed, leading zeros included.
QString CorDENATRANToDescricao(const QString& codigo)
{
    return DescricaoPorCodigo(InteiroDoTextoOuZero(codigo), textosCor, codigo, "NÃO DEFINIDA");
}

QString CondicaoVeiculoToDescricao(TpcnCondicaoVeiculo t)
{
    switch (t) {
    case cvAcabado: return QStringLiteral("1-ACABADO");
    case cvInacabado: return QStringLiteral("2-INACABADO");
    case cvSemiAcabado: return QStringLiteral("3-SEMI-ACABADO");
    }
    return QString();
}

// The comparison is exact, so a lower-case "r" is not recognised. The fallback leaves out the
// code, unlike the other vehicle descriptions.
QString VINToDescricao(const QString& codigo)
{
    if (codigo == u"R")
        return QStringLiteral("R-REMARCADO");
    if (codigo == u"N")
        return QStringLiteral("N-NORMAL");
    return QStringLiteral("NÃO DEFINIDA");
}

QString EspecieVeiculoToDescricao(int codigo)
{
    return DescricaoPorCodigo(codigo, textosEspecie, QString::number(codigo), "NÃO DEFINIDA");
}

QString TipoVeiculoToDescricao(int codigo)
{
    return DescricaoPorCodigo(codigo, textosTipoVeiculo, QString::number(codigo), "NÃO DEFINIDO");
}

// The code arrives as text: "16" gives "16-ÁLCOOL/GASOLINA", and empty text gives the suffix
// alone.
QString CombustivelVeiculoToDescricao(const QString& codigo)
{
    return DescricaoPorCodigo(InteiroDoTextoOuZero(codigo), textosCombustivel, codigo, "NÃO DEFINIDO");
}

QString TipoOperacaoVeiculoToDescricao(TpcnTipoOperacao t)
{
    switch (t) {
    case toVendaConcessionaria: return QStringLiteral("1-VENDA CONCESSIONÁRIA");
    case toFaturamentoDireto: return QStringLiteral("2-FAT. DIRETO CONS. FINAL");
    case toVendaDireta: return QStringLiteral("3-VENDA DIRETA");
    case toOutros: return QStringLiteral("0-OUTROS");
    }
    return QString();
}

QString TipoArmaToDescricao(TpcnTipoArma t)
{
    switch (t) {
    case taUsoPermitido: return QStringLiteral("0-USO PERMITIDO");
    case taUsoRestrito: return QStringLiteral("1-USO RESTRITO");
    }
    return QString();
}
