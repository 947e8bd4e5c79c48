/*
 * Translates between the code texts of fiscal documents and compact enum values, and from those
 * values on to printed descriptions, service names and schema file names. Tables reach the lookup
 * templates as parallel lists, scanned by text, by value or by ordinal, so row order and
 * enumerator order both carry meaning. Failure is reported in three ways: an ok flag beside a
 * usable-looking value, an exception in the strict pairs and in StrToSchemaDFe, or -1 and an empty
 * text for state codes. Event texts are read through a converter chosen by document kind, which
 * has to be registered before the first lookup of that kind.
 */
#pragma once

// Coded fields of the fiscal layouts: the enumerations of the document model and their
// conversions to and from the layout's code texts.
//
// Rules shared by every StrTo conversion: case is ignored (ASCII), nothing is trimmed, the last
// matching row wins, and a text not in the table gives the value of the table's first row with
// ok = false. Every ToStr conversion gives the last row's code for the value and the empty text
// for a value without a row. Each enumeration is an unsigned 8-bit ordinal; the three types that
// use 255 for "not given" can hold it (static_cast<T>(255)).

#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <initializer_list>

// ---------------------------------------------------------------------------------------------
// Generic lookups

namespace pcn_detalhe {
// Case-insensitive for ASCII letters only; other characters must be equal.
bool CodigoIgual(const QString& texto, const QString& codigo);
}

// Text to value over a table given as two parallel lists (row i = codes[i], values[i]).
template <typename E>
E StrToEnumerado(bool& ok, const QString& s, const QStringList& codes, const QList<E>& values)
{
    // An int holds the result so that -1 can mean "no match": the enumerations here have ordinals
    // 0 to 255, so -1 can't collide with a real row, not even with the "not given" value 255.
    int resultado = -1;
    // Limits the scan to rows present in both lists. With 5 codes and 4 values, only rows 0 to 3
    // are read and the fifth code is never matched, so a row must be added to both lists at the
    // same position.
    const qsizetype n = qMin(codes.size(), values.size());
    // There is no early exit, and that is what makes the last match win: with codes "1", "2", "1"
    // the text "1" gives the value of row 2, not row 0. Adding a break would change the result for
    // tables with repeated codes.
    for (qsizetype i = 0; i < n; ++i)
        if (pcn_detalhe::CodigoIgual(s, codes[i]))
            resultado = static_cast<int>(values[i]);
    // ok is written on success and on failure, so the caller need not set it beforehand. A stored
    // 255 counts as a match, because only -1 means failure.
    ok = resultado != -1;
    // The fallback looks like a normal value: an unknown text and the first row's own code return
    // the same thing, and only ok tells them apart. The isEmpty test is needed because first()
    // requires a non-empty list; ordinal 0 is returned then.
    if (!ok)
        return values.isEmpty() ? static_cast<E>(0) : values.first();
    return static_cast<E>(resultado);
}

// Value to text over the same kind of table; the last matching row wins, "" when none.
template <typename E>
QString EnumeradoToStr(E value, const QStringList& codes, const QList<E>& values)
{
    // E is deduced from value here, so a call can pass both lists in braces. StrToEnumerado has no
    // such argument, so with braced lists it needs E spelled out. The result starts empty, which
    // means a row whose code is itself empty can't be told from a value without a row.
    QString resultado;
    // Values beyond the shorter list are treated as having no row, as in StrToEnumerado. Two
    // values may share a code; each then gives that code, but reading it back gives the value of
    // the later row.
    const qsizetype n = qMin(codes.size(), values.size());
    for (qsizetype i = 0; i < n; ++i)
        if (values[i] == value)
            resultado = codes[i];
    return resultado;
}

// The code at the value's ordinal ("" beyond the list).
template <typename E>
QString EnumeradoToStrPorIndice(E value, const QStringList& codes)
{
    // The ordinal itself is the list position, so codes must follow the declaration order of the
    // enumeration with no gaps. Inserting an enumerator in the middle shifts the ones after it
    // onto their neighbours' codes, with no compile error.
    const auto i = static_cast<qsizetype>(value);
    // The range test is needed because indexing a QStringList outside its size is invalid. With
    // codes "0", "1", "2", ordinal 2 gives "2", while ordinal 3 or the "not given" value 255 gives
    // the empty text.
    return (i >= 0 && i < codes.size()) ? codes[i] : QString();
}

// ---------------------------------------------------------------------------------------------
// Settings enumerations without a text conversion

enum TpcnTipoCampo : uint8_t {
    // These enumerations are unscoped, so their enumerators share one global namespace and must be
    // unique across the whole header. The tc prefix is used again by TpcteTipoCarroceria, so a new
    // name here has to be checked against that list too.
    tcStr, tcInt, tcDat, tcDatHor, tcEsp, tcDe2, tcDe3, tcDe4, tcDe5, tcDe6, tcDe7, tcDe8, tcDe10,
    tcHor, tcDatCFe, tcHorCFe, tcDatVcto, tcDatHorCFe, tcBoolStr, tcStrOrig, tcNumStr, tcInt64,
    tcDe1, tcDatBol
};
// The ta prefix is shared by six types: this one, TpcnTipoAmbiente, TpcnTipoAutor, TAutorizacao,
// TpcnTipoArma and TtpAto. The prefix therefore doesn't tell which type a name belongs to, and
// since unscoped values convert to int, comparing two of these types can compile and compare bare
// ordinals.
enum TpcnTagAssinatura : uint8_t { taSempre, taNunca, taSomenteSeAssinada, taSomenteParaNaoAssinada };
enum TForcarGeracaoTag : uint8_t { fgtNunca, fgtSomenteProducao, fgtSomenteHomologacao, fgtSempre };
enum TStatusCrvNFe : uint8_t {
    // stIdle is ordinal 0, so a zero-initialised status reads as idle.
    stIdle, stNFeStatusServico, stNFeRecepcao, stNFeRetRecepcao, stNFeConsulta, stNFeCancelamento,
    stNFeInutilizacao, stNFeRecibo, stNFeCadastro, stNFeEmail, stNFeCCe, stNFeEvento, stConsNFeDest,
    stDownloadNFe, stAdmCSCNFCe, stDistDFeInt, stEnvioWebService
};
enum TPosRecibo : uint8_t { prCabecalho, prRodape, prEsquerda };
enum TPosReciboLayout : uint8_t { prlPadrao, prlBarra };
enum TpcnPercentualTributos : uint8_t { ptValorProdutos, ptValorNF, ptPersonalizado };
enum TpcnImprimeDescAcrescItem : uint8_t { idaiSempre, idaiNunca, idaiComValor };
enum TImprimirUnidQtdeValor : uint8_t { iuComercial, iuTributavel, iuComercialETributavel };
enum TpcnInformacoesDePagamento : uint8_t { eipNunca, eipAdicionais, eipQuadro };
enum TpcnTamanhoPapel : uint8_t { tpA4, tpA4_2vias, tpA5 };

// ---------------------------------------------------------------------------------------------
// General document codes

enum TpcnTipoImpressao : uint8_t { tiSemGeracao, tiRetrato, tiPaisagem, tiSimplificado, tiNFCe, tiMsgEletronica };
enum TpcnTipoEmissao : uint8_t {
    teNormal, teContingencia, teSCAN, teDPEC, teFSDA, teSVCAN, teSVCRS, teSVCSP, teOffLine
};
enum TpcnTipoAmbiente : uint8_t { taProducao, taHomologacao };
enum TpcnProcessoEmissao : uint8_t {
    peAplicativoContribuinte, peAvulsaFisco, peAvulsaContribuinte, peContribuinteAplicativoFisco
};
enum TpcnTipoNFe : uint8_t { tnEntrada, tnSaida };
enum TpcnModeloDF : uint8_t { moNFe, moNFCe };

QString TipoImpressaoToStr(TpcnTipoImpressao t);
// The flag comes first and the text second. Check ok before using the result, since a failed
// conversion still returns an ordinary enumerator.
TpcnTipoImpressao StrToTipoImpressao(bool& ok, const QString& s);
QString TipoEmissaoToStr(TpcnTipoEmissao t);
TpcnTipoEmissao StrToTipoEmissao(bool& ok, const QString& s);
QString TipoAmbienteToStr(TpcnTipoAmbiente t);
// An unknown text still yields one of the two environments, so a caller that ignores ok can't
// notice that the document named neither.
TpcnTipoAmbiente StrToTipoAmbiente(bool& ok, const QString& s);
QString ProcessoEmissaoToStr(TpcnProcessoEmissao t);
TpcnProcessoEmissao StrToProcessoEmissao(bool& ok, const QString& s);
QString TipoNFeToStr(TpcnTipoNFe t);
TpcnTipoNFe StrToTipoNFe(bool& ok, const QString& s);
QString ModeloDFToStr(TpcnModeloDF t);
TpcnModeloDF StrToModeloDF(bool& ok, const QString& s);
// "NFCe" for moNFCe, "NFe" for any other value.
QString ModeloDFToPrefixo(TpcnModeloDF t);

// State codes: exact, case-sensitive; -1 / "" when not in the table.
int32_t UFToCodigoUF(const QString& uf);
// Reports failure only through its return value, with no ok flag. The lookup is stricter than the
// StrTo conversions: "sp" in lower case gives -1 from UFToCodigoUF even when "SP" is in the table.
QString CodigoUFToUF(int32_t codigo);

// ---------------------------------------------------------------------------------------------
// Tax codes

enum TpcnOrigemMercadoria : uint8_t {
    // The empty choice, oeVazio, comes last with ordinal 10, while ordinal 0 is oeNacional. A
    // zero-initialised field therefore means national goods, not "left blank".
    oeNacional, oeEstrangeiraImportacaoDireta, oeEstrangeiraAdquiridaBrasil,
    oeNacionalConteudoImportacaoSuperior40, oeNacionalProcessosBasicos,
    oeNacionalConteudoImportacaoInferiorIgual40, oeEstrangeiraImportacaoDiretaSemSimilar,
    oeEstrangeiraAdquiridaBrasilSemSimilar, oeNacionalConteudoImportacaoSuperior70,
    oeReservadoParaUsoFuturo, oeVazio
};
enum TpcnCSTIcms : uint8_t {
    // Ordinals don't follow the numbers in the names: cst90 is 13, cstVazio is 17, cst02 is 21 and
    // cst01 is 25. Don't compare these values with < or compute a code from the ordinal; go
    // through CSTIcmsToStr.
    cst00, cst10, cst20, cst30, cst40, cst41, cst45, cst50, cst51, cst60, cst70, cst80, cst81, cst90,
    cstPart10, cstPart90, cstRep41, cstVazio, cstICMSOutraUF, cstICMSSN, cstRep60, cst02, cst15, cst53,
    cst61, cst01, cst12, cst13, cst14, cst21, cst72, cst73, cst74
};
enum TpcnCSOSNIcms : uint8_t {
    // Here the empty choice is ordinal 0, unlike TpcnCSTIcms, where ordinal 0 is cst00.
    // Zero-initialising the two types side by side gives "empty" for one and a real code for the
    // other.
    csosnVazio, csosn101, csosn102, csosn103, csosn201, csosn202, csosn203, csosn300, csosn400,
    csosn500, csosn900
};
enum TpcnCstPis : uint8_t {
    // The names ascend but have gaps, so the ordinal isn't the code: pis09 is 8, pis49 is 9 and
    // pis99 is 32.
    pis01, pis02, pis03, pis04, pis05, pis06, pis07, pis08, pis09, pis49, pis50, pis51, pis52, pis53,
    pis54, pis55, pis56, pis60, pis61, pis62, pis63, pis64, pis65, pis66, pis67, pis70, pis71, pis72,
    pis73, pis74, pis75, pis98, pis99
};
enum TpcnCstCofins : uint8_t {
    // Has the same 33 codes in the same order as TpcnCstPis, so equal ordinals stand for equal
    // numbers, such as 9 for pis49 and cof49. A code added to one list at a different position
    // than in the other would end that match.
    cof01, cof02, cof03, cof04, cof05, cof06, cof07, cof08, cof09, cof49, cof50, cof51, cof52, cof53,
    cof54, cof55, cof56, cof60, cof61, cof62, cof63, cof64, cof65, cof66, cof67, cof70, cof71, cof72,
    cof73, cof74, cof75, cof98, cof99
};
enum TpcnCstIpi : uint8_t {
    // The order isn't numeric: ipi00, ipi49, ipi50 and ipi99 take ordinals 0 to 3, and ipi01
    // follows as 4. So ipi99 < ipi01 is true, and range tests on these values give wrong groups.
    ipi00, ipi49, ipi50, ipi99, ipi01, ipi02, ipi03, ipi04, ipi05, ipi51, ipi52, ipi53, ipi54, ipi55
};
enum TpcnDeterminacaoBaseIcms : uint8_t {
    // "None" is a named value here, dbiNenhum with ordinal 4, whereas the ST counterpart below
    // uses the unnamed 255. Code that handles both must test for absence in two ways.
    dbiMargemValorAgregado, dbiPauta, dbiPrecoTabelado, dbiValorOperacao, dbiNenhum
};
// 255: not given.
enum TpcnDeterminacaoBaseIcmsST : uint8_t {
    // The named values run from 0 to 6. Casting 255 to the type is valid because the underlying
    // type is fixed as uint8_t. A field meant to start as "not given" has to be set to 255
    // explicitly, since zero means dbisPrecoTabelado.
    dbisPrecoTabelado, dbisListaNegativa, dbisListaPositiva, dbisListaNeutra, dbisMargemValorAgregado,
    dbisPauta, dbisValordaOperacao
};
// 255: not given.
enum TpcnMotivoDesoneracaoICMS : uint8_t {
    // mdiOutros is ordinal 8 and five reasons follow it, so it can't serve as the end of the
    // range. The last name is mdiSolicitadoFisco with 13, and zero means mdiTaxi rather than "no
    // reason".
    mdiTaxi, mdiDeficienteFisico, mdiProdutorAgropecuario, mdiFrotistaLocadora, mdiDiplomaticoConsular,
    mdiAmazoniaLivreComercio, mdiSuframa, mdiVendaOrgaosPublicos, mdiOutros, mdiDeficienteCondutor,
    mdiDeficienteNaoCondutor, mdiOrgaoFomento, mdiOlimpiadaRio2016, mdiSolicitadoFisco
};
enum TpcnCRT : uint8_t { crtSimplesNacional, crtSimplesExcessoReceita, crtRegimeNormal, crtMEI };
// Has three states, so it must not be tested as a bool: tieSim is 1 and tieNao is 2, and both
// convert to true. Compare with the enumerator instead.
enum TIndicadorEx : uint8_t { tieNenhum, tieSim, tieNao };
enum TmotRedAdRem : uint8_t { motTranspColetivo, motOutros };
enum TIndSomaPISST : uint8_t { ispNenhum, ispPISSTNaoCompoe, ispPISSTCompoe };
enum TIndSomaCOFINSST : uint8_t { iscNenhum, iscCOFINSSTNaoCompoe, iscCOFINSSTCompoe };
enum TpcnISSQNcSitTrib : uint8_t {
    ISSQNcSitTribVazio, ISSQNcSitTribNORMAL, ISSQNcSitTribRETIDA, ISSQNcSitTribSUBSTITUTA, ISSQNcSitTribISENTA
};
enum TpcnRegTribISSQN : uint8_t {
    // RTISSNenhum is the last value, 6, while a zero-initialised field means
    // RTISSMicroempresaMunicipal. "No regime" has to be assigned explicitly.
    RTISSMicroempresaMunicipal, RTISSEstimativa, RTISSSociedadeProfissionais, RTISSCooperativa, RTISSMEI,
    RTISSMEEPP, RTISSNenhum
};
enum TpcnindISS : uint8_t {
    iiExigivel, iiNaoIncidencia, iiIsencao, iiExportacao, iiImunidade, iiExigSuspDecisaoJudicial,
    iiExigSuspProcessoAdm
};
// "Yes" is ordinal 0 and "no" is 1, so a plain truth test reads it backwards: if (value) is taken
// for iiNao. TpcnindISSRet and TIndicador have the same order.
enum TpcnindIncentivo : uint8_t { iiSim, iiNao };
enum TpcnindISSRet : uint8_t { iirSim, iirNao };

QString OrigemMercadoriaToStr(TpcnOrigemMercadoria t);
TpcnOrigemMercadoria StrToOrigemMercadoria(bool& ok, const QString& s);
QString CSTIcmsToStr(TpcnCSTIcms t);
TpcnCSTIcms StrToCSTIcms(bool& ok, const QString& s);
QString CSTIcmsToSufixoID(TpcnCSTIcms t);
QString CSTIcmsToDescricao(TpcnCSTIcms t);
QString CSOSNIcmsToStr(TpcnCSOSNIcms t);
TpcnCSOSNIcms StrToCSOSNIcms(bool& ok, const QString& s);
QString CSOSNIcmsToSufixoGrupo(TpcnCSOSNIcms t);
QString CSOSNIcmsToSufixoID(TpcnCSOSNIcms t);
QString CstPisToStr(TpcnCstPis t);
TpcnCstPis StrToCstPis(bool& ok, const QString& s);
QString CstCofinsToStr(TpcnCstCofins t);
TpcnCstCofins StrToCstCofins(bool& ok, const QString& s);
QString CstIpiToStr(TpcnCstIpi t);
TpcnCstIpi StrToCstIpi(bool& ok, const QString& s);
QString DeterminacaoBaseIcmsToStr(TpcnDeterminacaoBaseIcms t);
TpcnDeterminacaoBaseIcms StrToDeterminacaoBaseIcms(bool& ok, const QString& s);
QString DeterminacaoBaseIcmsSTToStr(TpcnDeterminacaoBaseIcmsST t);
TpcnDeterminacaoBaseIcmsST StrToDeterminacaoBaseIcmsST(bool& ok, const QString& s);
QString MotivoDesoneracaoICMSToStr(TpcnMotivoDesoneracaoICMS t);
TpcnMotivoDesoneracaoICMS StrToMotivoDesoneracaoICMS(bool& ok, const QString& s);
QString CRTToStr(TpcnCRT t);
TpcnCRT StrToCRT(bool& ok, const QString& s);
QString IndicadorExToStr(TIndicadorEx t);
TIndicadorEx StrToIndicadorEx(bool& ok, const QString& s);
QString motRedAdRemToStr(TmotRedAdRem t);
TmotRedAdRem StrTomotRedAdRem(bool& ok, const QString& s);
QString IndSomaPISSTToStr(TIndSomaPISST t);
TIndSomaPISST StrToIndSomaPISST(bool& ok, const QString& s);
QString IndSomaCOFINSSTToStr(TIndSomaCOFINSST t);
TIndSomaCOFINSST StrToIndSomaCOFINSST(bool& ok, const QString& s);
QString ISSQNcSitTribToStr(TpcnISSQNcSitTrib t);
TpcnISSQNcSitTrib StrToISSQNcSitTrib(bool& ok, const QString& s);
QString RegTribISSQNToStr(TpcnRegTribISSQN t);
TpcnRegTribISSQN StrToRegTribISSQN(bool& ok, const QString& s);
QString indISSToStr(TpcnindISS t);
TpcnindISS StrToindISS(bool& ok, const QString& s);
QString indIncentivoToStr(TpcnindIncentivo t);
TpcnindIncentivo StrToindIncentivo(bool& ok, const QString& s);

// ---------------------------------------------------------------------------------------------
// Event types

enum TpcnTpEvento : uint8_t {
    // teNaoMapeado is ordinal 0, so a zero-initialised event type reads as unmapped instead of as
    // a real event.
    teNaoMapeado, teCCe, teCancelamento, teManifDestConfirmacao, teManifDestCiencia,
    teManifDestDesconhecimento, teManifDestOperNaoRealizada, teEncerramento, teEPEC, teInclusaoCondutor,
    teMultiModal, teRegistroPassagem, teRegistroPassagemBRId, teEPECNFe, teRegistroCTe,
    teRegistroPassagemNFeCancelado, teRegistroPassagemNFeRFID, teCTeCancelado, teMDFeCancelado,
    teVistoriaSuframa, tePedProrrog1, tePedProrrog2, teCanPedProrrog1, teCanPedProrrog2, teEventoFiscoPP1,
    teEventoFiscoPP2, teEventoFiscoCPP1, teEventoFiscoCPP2, teRegistroPassagemNFe, teConfInternalizacao,
    teCTeAutorizado, teMDFeAutorizado, tePrestDesacordo, teGTV, teMDFeAutorizado2, teNaoEmbarque,
    teMDFeCancelado2, teMDFeAutorizadoComCTe, teRegPasNfeProMDFe, teRegPasNfeProMDFeCte,
    teRegPasAutMDFeComCte, teCancelamentoMDFeAutComCTe, teAverbacaoExportacao, teAutCteComplementar,
    teCancCteComplementar, teCTeSubstituicao, teCTeAnulacao, teLiberacaoEPEC, teLiberacaoPrazoCanc,
    teAutorizadoRedespacho, teautorizadoRedespIntermed, teAutorizadoSubcontratacao,
    teautorizadoServMultimodal, teCancSubst, teAlteracaoPoltrona, teComprEntrega, teCancComprEntrega,
    teInclusaoDFe, teAutorizadoSubstituicao, teAutorizadoAjuste, teLiberacaoPrazoCancelado,
    tePagamentoOperacao, teExcessoBagagem, teEncerramentoFisco, teComprEntregaNFe, teCancComprEntregaNFe,
    teAtorInteressadoNFe, teComprEntregaCTe, teCancComprEntregaCTe, teConfirmaServMDFe,
    teAlteracaoPagtoServMDFe, teCancPrestDesacordo, teInsucessoEntregaCTe, teCancInsucessoEntregaCTe,
    teInsucessoEntregaNFe, teCancInsucessoEntregaNFe, teConcFinanceira, teCancConcFinanceira,
    teRegistroPassagemMDFe
};
enum TpcnTipoAutor : uint8_t { taEmpresaEmitente, taEmpresaDestinataria, taEmpresa, taFisco, taRFB, taOutros };
// taNaoInformar is ordinal 2 and converts to true like taPermite, so a truth test would take "not
// informed" for permission. Test for taPermite by name.
enum TAutorizacao : uint8_t { taNaoPermite, taPermite, taNaoInformar };
enum TtpMotivo : uint8_t { tmNaoEncontrado, tmRecusa, tmInexistente, tmOutro };

// Needs no document kind, while reading a text back does. With one converter per kind, the same
// text can stand for different events in different kinds, so pass the right kind to
// StrToTpEventoDFe when reversing this.
QString TpEventoToStr(TpcnTpEvento t);
// Folder name of the event type; "" for the types without one.
QString TpEventoToLiteral(TpcnTpEvento t);
// Has the same signature as TStrToTpEvento, so it can act as a registry converter. A converter for
// another kind needs the same shape: ok by reference first, then the text.
TpcnTpEvento StrToTpEventoNFe(bool& ok, const QString& s);

// Registry of text-to-type converters per document kind (filled at start-up; "NFe" is built in).
using TStrToTpEvento = TpcnTpEvento (*)(bool& ok, const QString& s);
// One registry row, tying a document kind to the function that reads its event texts.
struct TStrToTpEventoDFe
{
    // A plain function pointer, so a converter can be a free function, a static member or a lambda
    // without captures, but it can't carry state of its own. A row that is only
    // default-constructed holds null here, which must not be called.
    TStrToTpEvento StrToTpEventoMethod = nullptr;
    QString NomeDFe;
};
// The first registration of a kind (upper case) stays.
void RegistrarStrToTpEventoDFe(TStrToTpEvento converter, const QString& dfe);
// teNaoMapeado when no converter is registered for the kind (ok is then false).
TpcnTpEvento StrToTpEventoDFe(bool& ok, const QString& s, const QString& dfe);

QString TipoAutorToStr(TpcnTipoAutor t);
TpcnTipoAutor StrToTipoAutor(bool& ok, const QString& s);
QString AutorizacaoToStr(TAutorizacao t);
TAutorizacao StrToAutorizacao(bool& ok, const QString& s);
QString TpMotivoToStr(TtpMotivo t);
TtpMotivo StrToTpMotivo(bool& ok, const QString& s);

// ---------------------------------------------------------------------------------------------
// Layout versions, schemas and services

enum TpcnVersaoDF : uint8_t { ve200, ve300, ve310, ve400 };
// Declared from oldest to newest, as TpcnVersaoDF is, so ordinals can be compared as versions:
// veqr100 < veqr200 holds. Keep new versions in ascending place to preserve this.
enum TpcnVersaoQrCode : uint8_t { veqr000, veqr100, veqr200, veqr300 };
enum TSchemaNFe : uint8_t {
    // schErro takes ordinal 0, so a zero-initialised schema reads as an error rather than as a
    // real message type.
    schErro, schNfe, schcancNFe, schInutNFe, schEnvCCe, schEnvEventoCancNFe, schEnvConfRecebto, schEnvEPEC,
    schconsReciNFe, schconsSitNFe, schconsStatServ, schconsCad, schenvEvento, schconsNFeDest,
    schdownloadNFe, schretEnviNFe, schadmCscNFCe, schdistDFeInt, scheventoEPEC, schCancSubst,
    schPedProrrog1, schPedProrrog2, schCanPedProrrog1, schCanPedProrrog2, schManifDestConfirmacao,
    schManifDestCiencia, schManifDestDesconhecimento, schManifDestOperNaoRealizada, schCompEntrega,
    schCancCompEntrega, schAtorInteressadoNFe, schInsucessoEntregaNFe, schCancInsucessoEntregaNFe,
    schConcFinanceira, schCancConcFinanceira
};
enum TLayOut : uint8_t {
    LayNfeRecepcao, LayNfeRetRecepcao, LayNfeCancelamento, LayNfeInutilizacao, LayNfeConsulta,
    LayNfeStatusServico, LayNfeCadastro, LayNFeCCe, LayNFeEvento, LayNFeEventoAN, LayNFeConsNFeDest,
    LayNFeDownloadNFe, LayNfeAutorizacao, LayNfeRetAutorizacao, LayAdministrarCSCNFCe, LayDistDFeInt,
    LayNFCeEPEC, LayNFeURLQRCode, LayURLConsultaNFe, LayURLConsultaNFCe
};
enum TSchemaDFe : uint8_t {
    schresNFe, schresEvento, schprocNFe, schprocEventoNFe, schresCTe, schprocCTe, schprocCTeOS,
    schprocEventoCTe, schresMDFe, schprocMDFe, schprocEventoMDFe, schresBPe, schprocBPe, schprocEventoBPe,
    schprocGTVe, schprocCTeSimp
};
enum TSituacaoDFe : uint8_t { snAutorizado, snDenegado, snCancelado, snEncerrado };
enum TpcnIndOperacao : uint8_t { ioConsultaCSC, ioNovoCSC, ioRevogaCSC };

QString VersaoDFToStr(TpcnVersaoDF v);
double VersaoDFToDbl(TpcnVersaoDF v);
// Unlike VersaoDFToDbl, this direction can fail, because a double can hold numbers that are no
// version at all. That is why only this one has an ok flag.
TpcnVersaoDF DblToVersaoDF(bool& ok, double d);
QString VersaoQrCodeToStr(TpcnVersaoQrCode v);
double VersaoQrCodeToDbl(TpcnVersaoQrCode v);
// Base name of the message's schema file ("Nfe", "consStatServ"...).
QString SchemaNFeToStr(TSchemaNFe s);
// Base name of an event's detail schema ("e110110"), "" for the other schemas.
QString SchemaEventoToStr(TSchemaNFe s);
QString LayOutToServico(TLayOut l);
TLayOut ServicoToLayOut(bool& ok, const QString& s);
// Links two naming steps: a layout gives its schema here, and SchemaNFeToStr turns that schema
// into the base name of the file. LayOutToServico starts from the same layout but leads to the
// service name, so a new layout needs an entry on both routes.
TSchemaNFe LayOutToSchema(TLayOut l);
// Accepts "resNFe", "schresNFe", "resNFe_v1.01.xsd"; throws ECrvException when unknown.
TSchemaDFe StrToSchemaDFe(const QString& s);
TSituacaoDFe StrToSituacaoDFe(bool& ok, const QString& s);
QString IndOperacaoToStr(TpcnIndOperacao t);
TpcnIndOperacao StrToIndOperacao(bool& ok, const QString& s);

// ---------------------------------------------------------------------------------------------
// NF-e coded fields

enum TpcnFinalidadeNFe : uint8_t { fnNormal, fnComplementar, fnAjuste, fnDevolucao, fnCredito, fnDebito };
enum TpcnDestinoOperacao : uint8_t { doInterna, doInterestadual, doExterior };
enum TpcnConsumidorFinal : uint8_t { cfNao, cfConsumidorFinal };
enum TpcnPresencaComprador : uint8_t {
    pcNao, pcPresencial, pcInternet, pcTeleatendimento, pcEntregaDomicilio, pcPresencialForaEstabelecimento,
    pcOutros
};
enum TindIntermed : uint8_t { iiSemOperacao, iiOperacaoSemIntermediador, iiOperacaoComIntermediador };
// ipOutras here and ipOutros in TpcnIndicadorProcesso differ by one letter and belong to different
// types, with ordinals 2 and 5. Mixing them up in an integer comparison compiles and simply never
// matches as intended.
enum TpcnIndicadorPagamento : uint8_t { ipVista, ipPrazo, ipOutras, ipNenhum };
enum TpcnECFModRef : uint8_t { ECFModRefVazio, ECFModRef2B, ECFModRef2C, ECFModRef2D };
enum TpcnindIEDest : uint8_t { inContribuinte, inIsento, inNaoContribuinte };
// Ordinal 0 is the value that counts towards the total and 1 the one that doesn't, so a truth test
// is true for items left out of the sum.
enum TpcnIndicadorTotal : uint8_t { itSomaTotalNFe, itNaoSomaTotalNFe };
enum TpcnIndEscala : uint8_t { ieRelevante, ieNaoRelevante, ieNenhum };
enum TpcnTipoViaTransp : uint8_t {
    tvMaritima, tvFluvial, tvLacustre, tvAerea, tvPostal, tvFerroviaria, tvRodoviaria, tvConduto,
    tvMeiosProprios, tvEntradaSaidaFicta, tvCourier, tvEmMaos, tvPorReboque
};
enum TpcnTipoIntermedio : uint8_t { tiContaPropria, tiContaOrdem, tiEncomenda };
enum TpcnTipoOperacao : uint8_t { toVendaConcessionaria, toFaturamentoDireto, toVendaDireta, toOutros };
enum TpcnCondicaoVeiculo : uint8_t { cvAcabado, cvInacabado, cvSemiAcabado };
enum TpcnTipoArma : uint8_t { taUsoPermitido, taUsoRestrito };
enum TindImport : uint8_t { iiNacional, iiImportado };
enum TpcnModalidadeFrete : uint8_t {
    mfContaEmitente, mfContaDestinatario, mfContaTerceiros, mfProprioRemetente, mfProprioDestinatario,
    mfSemFrete
};
enum TpcnFormaPagamento : uint8_t {
    // fpOutro is not the end of the list: it is ordinal 17, and three further methods follow, up
    // to fpFalhaHardware with 20. A loop over all methods must run to the last name.
    fpDinheiro, fpCheque, fpCartaoCredito, fpCartaoDebito, fpCreditoLoja, fpValeAlimentacao, fpValeRefeicao,
    fpValePresente, fpValeCombustivel, fpDuplicataMercantil, fpBoletoBancario, fpDepositoBancario,
    fpPagamentoInstantaneo, fpTransfBancario, fpProgramaFidelidade, fpSemPagamento, fpRegimeEspecial,
    fpOutro, fpPagamentoInstantaneoEstatico, fpCreditoEmLojaPorDevolucao, fpFalhaHardware
};
// 255: not given.
enum TpcnBandeiraCartao : uint8_t {
    // bcOutros, ordinal 27, says that a card brand exists but isn't listed, while 255 says that no
    // brand was given. Zero is bcVisa, so an unset field has to be filled with 255 explicitly.
    bcVisa, bcMasterCard, bcAmericanExpress, bcSorocred, bcDinersClub, bcElo, bcHipercard, bcAura, bcCabal,
    bcAlelo, bcBanesCard, bcCalCard, bcCredz, bcDiscover, bcGoodCard, bcGreenCard, bcHiper, bcJcB, bcMais,
    bcMaxVan, bcPolicard, bcRedeCompras, bcSodexo, bcValeCard, bcVerocheque, bcVR, bcTicket, bcOutros
};
enum TtpIntegra : uint8_t { tiNaoInformado, tiPagIntegrado, tiPagNaoIntegrado };
enum TpcnIndicadorProcesso : uint8_t {
    ipSEFAZ, ipJusticaFederal, ipJusticaEstadual, ipSecexRFB, ipCONFAZ, ipOutros
};
enum TtpAto : uint8_t {
    taNenhum, taTermoAcordo, taRegimeEspecial, taAutorizacaoEspecifica, taAjusteSNIEF, taConvenioICMS
};
// Converted by ordinal, so the order of the names fixes the codes: tpgGTA takes the code at
// position 1 and tpgGuiaFlorestal the one at position 7. Append new guides at the end.
enum TtpGuia : uint8_t { tpgNenhum, tpgGTA, tpgTTA, tpgDTA, tpgATV, tpgPTV, tpgGTV, tpgGuiaFlorestal };
enum TindMultaJuros : uint8_t { timjNenhum, timjMulta, timjJuros };
// Has no "none" value, unlike the other strict types here: ordinal 0 is already tcgUniao. Absence
// must be tracked outside the field.
enum TtpCompraGov : uint8_t { tcgUniao, tcgEstados, tcgDistritoFederal, tcgMunicipios };
enum TindPerecimento : uint8_t { tipNenhum, tipPercimento };

QString FinalidadeNFeToStr(TpcnFinalidadeNFe t);
TpcnFinalidadeNFe StrToFinalidadeNFe(bool& ok, const QString& s);
QString DestinoOperacaoToStr(TpcnDestinoOperacao t);
TpcnDestinoOperacao StrToDestinoOperacao(bool& ok, const QString& s);
QString ConsumidorFinalToStr(TpcnConsumidorFinal t);
TpcnConsumidorFinal StrToConsumidorFinal(bool& ok, const QString& s);
QString PresencaCompradorToStr(TpcnPresencaComprador t);
TpcnPresencaComprador StrToPresencaComprador(bool& ok, const QString& s);
QString indIntermedToStr(TindIntermed t);
TindIntermed StrToindIntermed(bool& ok, const QString& s);
QString IndicadorPagamentoToStr(TpcnIndicadorPagamento t);
TpcnIndicadorPagamento StrToIndicadorPagamento(bool& ok, const QString& s);
QString ECFModRefToStr(TpcnECFModRef t);
TpcnECFModRef StrToECFModRef(bool& ok, const QString& s);
QString indIEDestToStr(TpcnindIEDest t);
TpcnindIEDest StrToindIEDest(bool& ok, const QString& s);
QString IndicadorTotalToStr(TpcnIndicadorTotal t);
TpcnIndicadorTotal StrToIndicadorTotal(bool& ok, const QString& s);
QString IndEscalaToStr(TpcnIndEscala t);
TpcnIndEscala StrToIndEscala(bool& ok, const QString& s);
QString TipoViaTranspToStr(TpcnTipoViaTransp t);
TpcnTipoViaTransp StrToTipoViaTransp(bool& ok, const QString& s);
QString TipoIntermedioToStr(TpcnTipoIntermedio t);
TpcnTipoIntermedio StrToTipoIntermedio(bool& ok, const QString& s);
QString TipoOperacaoToStr(TpcnTipoOperacao t);
TpcnTipoOperacao StrToTipoOperacao(bool& ok, const QString& s);
QString CondicaoVeiculoToStr(TpcnCondicaoVeiculo t);
TpcnCondicaoVeiculo StrToCondicaoVeiculo(bool& ok, const QString& s);
QString TipoArmaToStr(TpcnTipoArma t);
TpcnTipoArma StrToTipoArma(bool& ok, const QString& s);
QString indImportToStr(TindImport t);
TindImport StrToindImport(bool& ok, const QString& s);
QString ModalidadeFreteToStr(TpcnModalidadeFrete t);
TpcnModalidadeFrete StrToModalidadeFrete(bool& ok, const QString& s);
QString FormaPagamentoToStr(TpcnFormaPagamento t);
TpcnFormaPagamento StrToFormaPagamento(bool& ok, const QString& s);
QString BandeiraCartaoToStr(TpcnBandeiraCartao t);
TpcnBandeiraCartao StrToBandeiraCartao(bool& ok, const QString& s);
QString tpIntegraToStr(TtpIntegra t);
TtpIntegra StrTotpIntegra(bool& ok, const QString& s);
QString IndicadorProcessoToStr(TpcnIndicadorProcesso t);
TpcnIndicadorProcesso StrToIndicadorProcesso(bool& ok, const QString& s);
QString tpAtoToStr(TtpAto t);
TtpAto StrTotpAto(bool& ok, const QString& s);

// Strict pairs: the code at the ordinal; StrTo compares exactly and throws ECrvException.
QString tpGuiaToStr(TtpGuia t);
// Has no ok flag, so a caller reading a document must catch the exception or let it end the read.
// A text differing only in case or by a surrounding space also fails, which the flag-based
// conversions would forgive for case alone.
TtpGuia StrTotpGuia(const QString& s);
QString indMultaJurosToStr(TindMultaJuros t);
TindMultaJuros StrToindMultaJuros(const QString& s);
QString tpCompraGovToStr(TtpCompraGov t);
TtpCompraGov StrTotpCompraGov(const QString& s);
QString indPerecimentoToStr(TindPerecimento t);
TindPerecimento StrToindPerecimento(const QString& s);

// Printed descriptions.
// For fpOutro with a non-empty xPag, xPag itself.
QString FormaPagamentoToDescricao(TpcnFormaPagamento t, const QString& xPag = QString());
QString BandeiraCartaoToDescricao(TpcnBandeiraCartao t);
QString IndicadorProcessoToDescricao(TpcnIndicadorProcesso t);
// Takes the layout version because the wording can depend on it. Pass the version of the document
// being printed, not the one currently configured, or an older document may get the wrong text.
QString ModalidadeFreteToDescricao(TpcnModalidadeFrete t, TpcnVersaoDF versao);
QString RestricaoVeiculoToDescricao(int codigo);
// Takes the code as text, where "1" and "01" are different keys; an int parameter, as in
// RestricaoVeiculoToDescricao, can't keep that leading zero.
QString CorDENATRANToDescricao(const QString& codigo);
QString CondicaoVeiculoToDescricao(TpcnCondicaoVeiculo t);
QString VINToDescricao(const QString& codigo);
QString EspecieVeiculoToDescricao(int codigo);
QString TipoVeiculoToDescricao(int codigo);
QString CombustivelVeiculoToDescricao(const QString& codigo);
QString TipoOperacaoVeiculoToDescricao(TpcnTipoOperacao t);
QString TipoArmaToDescricao(TpcnTipoArma t);

// ---------------------------------------------------------------------------------------------
// Transport-document codes

enum TpcteModal : uint8_t { mdRodoviario, mdAereo, mdAquaviario, mdFerroviario, mdDutoviario, mdMultimodal };
enum TpcteTipoRodado : uint8_t { trNaoAplicavel, trTruck, trToco, trCavaloMecanico, trVAN, trUtilitario, trOutros };
enum TpcteTipoCarroceria : uint8_t { tcNaoAplicavel, tcAberta, tcFechada, tcGraneleira, tcPortaContainer, tcSider };
enum TpcteProp : uint8_t { tpTACAgregado, tpTACIndependente, tpOutros };
enum TUnidMed : uint8_t { uM3, uKG, uTON, uUNIDADE, uLITROS, uMMBTU };
enum TTipoNavegacao : uint8_t { tnInterior, tnCabotagem };
// tiSim is 0 and tiNao is 1, so convert through IndicadorToStr or compare by name rather than
// casting to or from bool. A zero-initialised field already means "yes".
enum TIndicador : uint8_t { tiSim, tiNao };
enum TpcnUnidTransp : uint8_t { utRodoTracao, utRodoReboque, utNavio, utBalsa, utAeronave, utVagao, utOutros };
enum TpcnUnidCarga : uint8_t { ucContainer, ucULD, ucPallet, ucOutros };

QString ModalToStr(TpcteModal t);
TpcteModal StrToModal(bool& ok, const QString& s);
QString ModalToDescricao(TpcteModal t);
QString TipoRodadoToStr(TpcteTipoRodado t);
TpcteTipoRodado StrToTipoRodado(bool& ok, const QString& s);
QString TipoCarroceriaToStr(TpcteTipoCarroceria t);
TpcteTipoCarroceria StrToTipoCarroceria(bool& ok, const QString& s);
QString PropToStr(TpcteProp t);
TpcteProp StrToProp(bool& ok, const QString& s);
QString UnidMedToStr(TUnidMed t);
TUnidMed StrToUnidMed(bool& ok, const QString& s);
QString UnidMedToDescricao(TUnidMed t);
QString TipoNavegacaoToStr(TTipoNavegacao t);
TTipoNavegacao StrToTipoNavegacao(bool& ok, const QString& s);
QString IndicadorToStr(TIndicador t);
TIndicador StrToIndicador(bool& ok, const QString& s);
QString UnidTranspToStr(TpcnUnidTransp t);
TpcnUnidTransp StrToUnidTransp(bool& ok, const QString& s);
QString UnidCargaToStr(TpcnUnidCarga t);
TpcnUnidCarga StrToUnidCarga(bool& ok, const QString& s);
