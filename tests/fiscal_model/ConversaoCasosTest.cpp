/*
 * Pins the edge cases of the conversions between enumerations and their fiscal codes, schema names
 * and printed texts. Many readers take an ok flag and return a fallback when the text is unknown;
 * the strict ones take no flag and throw, and MensagemDe captures the message so its exact wording
 * can be compared. Each check on ok refers to the call just before it, because the same variable
 * is passed from call to call. Values cast from outside an enumeration are used to fix what the
 * writers return when they have no row.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "CrvException.h"
#include "pcnConversao.h"

namespace {

QString Q(const char* s) { return QString::fromUtf8(s); }

template <typename F>
QString MensagemDe(F&& f)
{
    // Only ECrvException is turned into text; another exception type escapes and fails the test.
    // The marker returned at the end cannot equal an expected message, so a missing throw shows up
    // as a mismatch.
    try {
        f();
    } catch (const ECrvException& e) {
        return e.Message();
    }
    return QStringLiteral("<sem exceção>");
}

TEST(ConversaoCasos, FallbackRowsAndExactTexts)
{
    bool ok = true;
    EXPECT_EQ(StrToTipoEmissao(ok, Q("9")), teOffLine);
    EXPECT_TRUE(ok);
    // Codes are matched whole: "09" is not "9", and the blank in " 2" below is not trimmed. A miss
    // returns the first row, so only ok tells it apart from a real match.
    EXPECT_EQ(StrToTipoEmissao(ok, Q("09")), teNormal);
    EXPECT_FALSE(ok);
    EXPECT_EQ(StrToTipoAmbiente(ok, Q(" 2")), taProducao);
    EXPECT_FALSE(ok);
    EXPECT_EQ(StrToModeloDF(ok, Q("NFCe")), moNFe);
    EXPECT_FALSE(ok);
    // ASCII case is ignored, so "sn" finds the row "SN".
    EXPECT_EQ(StrToCSTIcms(ok, Q("sn")), cstICMSSN);
    EXPECT_TRUE(ok);
    EXPECT_EQ(StrToCSTIcms(ok, Q("41REP")), cstRep41);
    // Reading and writing are not inverse here: "91" reads as cstICMSOutraUF, which is written as
    // "90".
    EXPECT_EQ(CSTIcmsToStr(StrToCSTIcms(ok, Q("91"))), Q("90"));
    // The enumeration has a cst01, but the reading table has no "01" row, so the text falls back
    // to cstVazio.
    EXPECT_EQ(StrToCSTIcms(ok, Q("01")), cstVazio);
    EXPECT_FALSE(ok);
    EXPECT_EQ(CRTToStr(crtRegimeNormal), Q("3"));
    // Empty text is an accepted code with a row of its own, so ok stays true, although the value
    // is written back as "3".
    EXPECT_EQ(StrToCRT(ok, Q("")), crtRegimeNormal);
    EXPECT_TRUE(ok);
    // 255 stands for no value. It lies outside the named constants and is what empty text reads
    // as, with ok true.
    EXPECT_EQ(static_cast<int>(StrToDeterminacaoBaseIcmsST(ok, Q(""))), 255);
    EXPECT_TRUE(ok);
    EXPECT_EQ(StrToMotivoDesoneracaoICMS(ok, Q("13")), mdiTaxi);
    EXPECT_FALSE(ok);
    EXPECT_EQ(StrToCstIpi(ok, Q("0")), ipi00);
    EXPECT_FALSE(ok);
    // A non-ASCII letter is not folded onto an ASCII one.
    EXPECT_EQ(StrToIndEscala(ok, QString(QChar(0x017F))), ieRelevante);
    // U+017F folds to "s" under full Unicode rules and would match the code "S". The fallback is
    // that same first row, so ok is the only evidence that no match was made.
    EXPECT_FALSE(ok);
}

TEST(ConversaoCasos, StateCodes)
{
    EXPECT_EQ(UFToCodigoUF(Q("SP")), 35);
    // State lookup is case-sensitive, unlike the code tables above, and reports a miss as -1
    // instead of falling back to a first row.
    EXPECT_EQ(UFToCodigoUF(Q("sp")), -1);
    EXPECT_EQ(UFToCodigoUF(Q("EX")), -1);
    EXPECT_EQ(UFToCodigoUF(QString()), -1);
    EXPECT_EQ(CodigoUFToUF(53), Q("DF"));
    EXPECT_EQ(CodigoUFToUF(90), QString());
    EXPECT_EQ(CodigoUFToUF(0), QString());
    const char* ufs[] = {"AC", "AL", "AP", "AM", "BA", "CE", "DF", "ES", "GO", "MA", "MT", "MS", "MG", "PA",
                         "PB", "PR", "PE", "PI", "RJ", "RN", "RS", "RO", "RR", "SC", "SP", "SE", "TO"};
    // Parallel to ufs: the same index must hold the same state, for example index 24 is SP and 35.
    const int codigos[] = {12, 27, 16, 13, 29, 23, 53, 32, 52, 21, 51, 50, 31, 15,
                           25, 41, 26, 22, 33, 24, 43, 11, 14, 42, 35, 28, 17};
    for (int i = 0; i < 27; ++i) {
        EXPECT_EQ(UFToCodigoUF(Q(ufs[i])), codigos[i]) << ufs[i];
        EXPECT_EQ(CodigoUFToUF(codigos[i]), Q(ufs[i]));
    }
    EXPECT_EQ(ModeloDFToPrefixo(moNFe), Q("NFe"));
    EXPECT_EQ(ModeloDFToPrefixo(moNFCe), Q("NFCe"));
    // An ordinal outside the enumeration still gets the prefix "NFe", not empty text.
    EXPECT_EQ(ModeloDFToPrefixo(static_cast<TpcnModeloDF>(9)), Q("NFe"));
}

TEST(ConversaoCasos, IcmsIdentifiersAndDescriptions)
{
    struct C { TpcnCSTIcms v; const char* sufixo; };
    // Several values can share one suffix, such as cst41 and cst50 with "06", and values without a
    // suffix give empty text.
    const C casos[] = {{cst00, "02"}, {cst41, "06"}, {cst50, "06"}, {cst45, ""}, {cstICMSSN, ""}, {cstVazio, ""},
                       {cstICMSOutraUF, ""}, {cstPart90, "10a"}, {cstRep60, "10b"}, {cst61, "16"}, {cst01, ""}};
    for (const C& c : casos)
        EXPECT_EQ(CSTIcmsToSufixoID(c.v), Q(c.sufixo)) << int(c.v);
    // The group suffix and the ID suffix are separate mappings: csosn203 belongs to group "202"
    // but has the ID suffix "10f".
    EXPECT_EQ(CSOSNIcmsToSufixoGrupo(csosn400), Q("102"));
    EXPECT_EQ(CSOSNIcmsToSufixoGrupo(csosn203), Q("202"));
    EXPECT_EQ(CSOSNIcmsToSufixoID(csosn203), Q("10f"));
    EXPECT_EQ(CSOSNIcmsToSufixoID(csosn102), Q("10d"));
    EXPECT_EQ(CSOSNIcmsToSufixoGrupo(csosnVazio), QString());
    EXPECT_EQ(CSOSNIcmsToSufixoID(static_cast<TpcnCSOSNIcms>(40)), QString());
    EXPECT_EQ(CSTIcmsToDescricao(cst80),
              Q("80 - RESPONSABILIDADE DO RECOLHIMENTO DO ICMS ATRIBUÍDO AO TOMADOR OU 3\u00B0 POR ST"));
    EXPECT_EQ(CSTIcmsToDescricao(cstVazio), Q("VAZIO"));
    // A value with no description gives empty text, whereas cstVazio has the literal description
    // "VAZIO".
    EXPECT_EQ(CSTIcmsToDescricao(cst72), QString());
}

TEST(ConversaoCasos, EventTypesAndRegistry)
{
    EXPECT_EQ(TpEventoToStr(teCTeAutorizado), Q("000000"));
    EXPECT_EQ(TpEventoToStr(teNaoMapeado), Q("-99999"));
    EXPECT_EQ(TpEventoToStr(teRegistroPassagemMDFe), Q("510630"));
    EXPECT_EQ(TpEventoToStr(teCancSubst), Q("110112"));
    EXPECT_EQ(TpEventoToLiteral(teCancSubst), Q("CancelamentoPorSubstituicao"));
    EXPECT_EQ(TpEventoToLiteral(teautorizadoServMultimodal), Q("AutorizadoServMultimodal"));
    EXPECT_EQ(TpEventoToLiteral(teCCe), Q("CCe"));
    EXPECT_EQ(TpEventoToLiteral(teExcessoBagagem), Q("ExcessoBagagem"));
    EXPECT_EQ(TpEventoToLiteral(teInsucessoEntregaNFe), QString());
    int semLiteral = 0;
    for (int v = teNaoMapeado; v <= teRegistroPassagemMDFe; ++v) {
        EXPECT_EQ(TpEventoToStr(static_cast<TpcnTpEvento>(v)).size() == 6 || v == teNaoMapeado, true) << v;
        // Adds 1 for each type with no literal. A new event type without one changes the total
        // checked below, as does moving either end of the enumeration.
        semLiteral += TpEventoToLiteral(static_cast<TpcnTpEvento>(v)).isEmpty();
    }
    EXPECT_EQ(semLiteral, 11);

    bool ok = false;
    EXPECT_EQ(StrToTpEventoNFe(ok, Q("110112")), teCancSubst);
    // An unknown code and the text "-99999" both give teNaoMapeado; ok is false for the first and
    // true for the second.
    EXPECT_EQ(StrToTpEventoNFe(ok, Q("110113")), teNaoMapeado);
    EXPECT_FALSE(ok);
    EXPECT_EQ(StrToTpEventoNFe(ok, Q("-99999")), teNaoMapeado);
    EXPECT_TRUE(ok);
    // Each NF-e code reads back as the type whose code it is.
    const char* nfe[] = {"110110", "110111", "110140", "111500", "111501", "111502", "111503", "210200", "210210",
                         "210220", "210240", "610600", "610614", "790700", "990900", "990910", "110180", "610554",
                         "610510", "610615", "610610", "110130", "110131", "110150", "610130", "610131", "610601",
                         "110192", "110193", "610514", "610500", "110750", "110751", "510630"};
    for (const char* c : nfe) {
        // Reading and writing back must return the same code, which would fail if two types in
        // this list were swapped.
        const TpcnTpEvento t = StrToTpEventoNFe(ok, Q(c));
        EXPECT_TRUE(ok) << c;
        EXPECT_EQ(TpEventoToStr(t), Q(c));
    }

    // The document name picks the converter and its case is ignored. A name with no converter,
    // such as "NFCe" below, gives teNaoMapeado.
    EXPECT_EQ(StrToTpEventoDFe(ok, Q("110111"), Q("nFe")), teCancelamento);
    EXPECT_TRUE(ok);
    EXPECT_EQ(StrToTpEventoDFe(ok, Q("110111"), Q("NFCe")), teNaoMapeado);
    // A second registration under a name already taken does not replace the first: the next line
    // still gets teCCe for "110110", not the teGTV this lambda returns.
    RegistrarStrToTpEventoDFe([](bool& o, const QString&) { o = true; return teGTV; }, Q("nfe"));
    EXPECT_EQ(StrToTpEventoDFe(ok, Q("110110"), Q("NFE")), teCCe);
    // A new name is accepted and its converter receives the text as is, so even "x" gives teGTV.
    // Nothing in this test removes the registration.
    RegistrarStrToTpEventoDFe([](bool& o, const QString&) { o = true; return teGTV; }, Q("CTe"));
    EXPECT_EQ(StrToTpEventoDFe(ok, Q("x"), Q("cte")), teGTV);
}

TEST(ConversaoCasos, VersionsSchemasAndServices)
{
    struct V { double d; TpcnVersaoDF v; };
    // Versions are bands with an inclusive lower edge: below 3.00 is ve200, then 3.00, 3.10 and
    // 4.00 open the next ones. The nextafter entry is the largest double under 3.10 and must stay
    // in ve300, so the comparison allows no tolerance.
    const V bandas[] = {{2.00, ve200}, {2.50, ve200}, {0, ve200}, {-1, ve200}, {3.00, ve300}, {3.05, ve300},
                        {std::nextafter(3.10, 0.0), ve300}, {3.10, ve310}, {Q("3.10").toDouble(), ve310},
                        {3.99, ve310}, {4.00, ve400}, {4.01, ve400}};
    for (const V& b : bandas) {
        bool ok = false;
        EXPECT_EQ(DblToVersaoDF(ok, b.d), b.v) << b.d;
        EXPECT_TRUE(ok);
    }
    bool ok = true;
    // NaN compares false with every bound, so it lands in no band; the result is ve310 with ok
    // false.
    EXPECT_EQ(DblToVersaoDF(ok, std::numeric_limits<double>::quiet_NaN()), ve310);
    EXPECT_FALSE(ok);
    EXPECT_EQ(VersaoDFToStr(ve310), Q("3.10"));
    EXPECT_DOUBLE_EQ(VersaoDFToDbl(ve310), 3.1);
    EXPECT_EQ(VersaoDFToStr(static_cast<TpcnVersaoDF>(4)), QString());
    EXPECT_EQ(VersaoDFToDbl(static_cast<TpcnVersaoDF>(4)), 0.0);
    EXPECT_EQ(VersaoQrCodeToStr(veqr200), Q("2"));
    EXPECT_EQ(VersaoQrCodeToDbl(veqr300), 3.0);

    // Three layouts share this service name and the last of them wins.
    EXPECT_EQ(ServicoToLayOut(ok, Q("RecepcaoEvento")), LayNFeEventoAN);
    EXPECT_EQ(ServicoToLayOut(ok, Q("nfeautorizacao")), LayNfeAutorizacao);
    EXPECT_TRUE(ok);
    // No partial match: the trailing 4 makes the name unknown, and the first row is returned.
    EXPECT_EQ(ServicoToLayOut(ok, Q("NfeAutorizacao4")), LayNfeRecepcao);
    EXPECT_FALSE(ok);
    // A layout without a schema maps to schErro, whose text is "Erro" and not empty.
    EXPECT_EQ(LayOutToSchema(LayNFeURLQRCode), schErro);
    EXPECT_EQ(SchemaNFeToStr(LayOutToSchema(LayNFeURLQRCode)), Q("Erro"));
    EXPECT_EQ(SchemaNFeToStr(LayOutToSchema(LayNfeAutorizacao)), Q("Nfe"));
    EXPECT_EQ(LayOutToSchema(LayNfeRecepcao), schNfe);
    EXPECT_EQ(SchemaNFeToStr(LayOutToSchema(LayNfeStatusServico)), Q("consStatServ"));
    EXPECT_EQ(SchemaNFeToStr(schCancConcFinanceira), Q("CancConcFinanceira"));
    EXPECT_EQ(SchemaEventoToStr(schEnvCCe), Q("e110110"));
    EXPECT_EQ(SchemaEventoToStr(schCancSubst), Q("e110112"));
    EXPECT_EQ(SchemaEventoToStr(schenvEvento), QString());
    // the cancellation event's detail is checked against the cancellation's schema
    EXPECT_EQ(SchemaEventoToStr(schEnvEventoCancNFe), Q("e110111"));
    int eventos = 0;
    for (int s = schErro; s <= schCancConcFinanceira; ++s)
        eventos += !SchemaEventoToStr(static_cast<TSchemaNFe>(s)).isEmpty();
    EXPECT_EQ(eventos, 20);

    // The name ends at the underscore and "sch" is put in front when it is absent, so
    // "resNFe_v1.01.xsd" is looked up as "schresNFe".
    EXPECT_EQ(StrToSchemaDFe(Q("resNFe_v1.01.xsd")), schresNFe);
    EXPECT_EQ(StrToSchemaDFe(Q("procEventoNFe_v1.00.xsd")), schprocEventoNFe);
    EXPECT_EQ(StrToSchemaDFe(Q("schprocNFe")), schprocNFe);
    EXPECT_EQ(StrToSchemaDFe(Q("RESNFE")), schresNFe);
    // The lookup ignores case but the test for an existing prefix does not: "SCH" is not
    // recognised, a second prefix is added, and the error quotes the doubled name.
    EXPECT_EQ(MensagemDe([] { StrToSchemaDFe(Q("SCHresNFe")); }), Q("\"schSCHresNFe\" não é um valor TSchemaDFe válido."));
    EXPECT_EQ(MensagemDe([] { StrToSchemaDFe(QString()); }), Q("\"sch\" não é um valor TSchemaDFe válido."));
    EXPECT_EQ(StrToSituacaoDFe(ok, Q("4")), snEncerrado);
    EXPECT_EQ(StrToSituacaoDFe(ok, Q("5")), snAutorizado);
    EXPECT_FALSE(ok);
}

TEST(ConversaoCasos, StrictPairs)
{
    // Empty text means tpgNenhum for this type only; StrTotpCompraGov below throws on it.
    EXPECT_EQ(StrTotpGuia(QString()), tpgNenhum);
    EXPECT_EQ(StrTotpGuia(Q("7")), tpgGuiaFlorestal);
    EXPECT_EQ(tpGuiaToStr(tpgPTV), Q("5"));
    EXPECT_EQ(MensagemDe([] { StrTotpGuia(Q("8")); }), Q("Valor string inválido para TtpGuia: 8"));
    EXPECT_EQ(MensagemDe([] { StrTotpGuia(Q("01")); }), Q("Valor string inválido para TtpGuia: 01"));
    EXPECT_EQ(MensagemDe([] { StrTotpCompraGov(QString()); }), Q("Valor string inválido para TtpCompraGov: "));
    EXPECT_EQ(StrTotpCompraGov(Q("4")), tcgMunicipios);
    EXPECT_EQ(StrToindMultaJuros(Q("1")), timjJuros);
    EXPECT_EQ(indMultaJurosToStr(timjMulta), Q("0"));
    EXPECT_EQ(MensagemDe([] { StrToindPerecimento(Q("0")); }), Q("Valor string inválido para TindPerecimento: 0"));
    EXPECT_EQ(indPerecimentoToStr(tipPercimento), Q("1"));
}

TEST(ConversaoCasos, PrintedDescriptions)
{
    EXPECT_EQ(FormaPagamentoToDescricao(fpOutro, Q("Vale da casa")), Q("Vale da casa"));
    EXPECT_EQ(FormaPagamentoToDescricao(fpOutro, QString()), Q("Outro"));
    // The caller's text is used only for fpOutro; other payment forms ignore it.
    EXPECT_EQ(FormaPagamentoToDescricao(fpDinheiro, Q("x")), Q("Dinheiro"));
    EXPECT_EQ(FormaPagamentoToDescricao(fpPagamentoInstantaneoEstatico), Q("PIX - Estático"));
    EXPECT_EQ(BandeiraCartaoToDescricao(bcDinersClub), Q("Diners Club"));
    EXPECT_EQ(BandeiraCartaoToDescricao(static_cast<TpcnBandeiraCartao>(255)), QString());
    EXPECT_EQ(IndicadorProcessoToDescricao(ipSecexRFB), Q("SECEX / RFB"));
    EXPECT_EQ(IndicadorProcessoToDescricao(static_cast<TpcnIndicadorProcesso>(6)), QString());
    // The wording for the same freight code depends on the layout version: ve400 prints the
    // sender, ve310 the issuer.
    EXPECT_EQ(ModalidadeFreteToDescricao(mfContaEmitente, ve400), Q("0 - REMETENTE"));
    EXPECT_EQ(ModalidadeFreteToDescricao(mfContaEmitente, ve310), Q("0 - EMITENTE"));
    EXPECT_EQ(ModalidadeFreteToDescricao(mfContaDestinatario, ve200), Q("1 - DEST/REM"));
    EXPECT_EQ(ModalidadeFreteToDescricao(mfSemFrete, static_cast<TpcnVersaoDF>(4)), QString());
    // For vehicle codes an unknown value is echoed with the fallback text joined directly to it,
    // without the hyphen used for known codes.
    EXPECT_EQ(RestricaoVeiculoToDescricao(7), Q("7NÃO DEFINIDO"));
    EXPECT_EQ(RestricaoVeiculoToDescricao(9), Q("9-OUTRAS"));
    EXPECT_EQ(CorDENATRANToDescricao(Q("azul")), Q("azulNÃO DEFINIDA"));
    EXPECT_EQ(CorDENATRANToDescricao(Q("00")), Q("00NÃO DEFINIDA"));
    EXPECT_EQ(CorDENATRANToDescricao(Q("02")), Q("02-AZUL"));
    EXPECT_EQ(CombustivelVeiculoToDescricao(Q("01")), Q("01-ÁLCOOL"));
    EXPECT_EQ(CombustivelVeiculoToDescricao(Q("19")), Q("19NÃO DEFINIDO"));
    // The lookup is case-sensitive, and here the unknown text is not echoed.
    EXPECT_EQ(VINToDescricao(Q("r")), Q("NÃO DEFINIDA"));
    EXPECT_EQ(VINToDescricao(Q("N")), Q("N-NORMAL"));
    EXPECT_EQ(EspecieVeiculoToDescricao(5), Q("05-TRAÇÃO"));
    // Known species are padded to two digits, as in "05-TRAÇÃO", but an unknown one is echoed
    // unpadded.
    EXPECT_EQ(EspecieVeiculoToDescricao(0), Q("0NÃO DEFINIDA"));
    EXPECT_EQ(TipoVeiculoToDescricao(26), Q("26-MOTOR-CASA"));
    EXPECT_EQ(TipoVeiculoToDescricao(27), Q("27NÃO DEFINIDO"));
    EXPECT_EQ(CondicaoVeiculoToDescricao(cvSemiAcabado), Q("3-SEMI-ACABADO"));
    EXPECT_EQ(TipoOperacaoVeiculoToDescricao(toOutros), Q("0-OUTROS"));
    EXPECT_EQ(TipoArmaToDescricao(taUsoRestrito), Q("1-USO RESTRITO"));
    EXPECT_EQ(ModalToDescricao(mdAquaviario), Q("AQUAVIÁRIO"));
    EXPECT_EQ(ModalToDescricao(static_cast<TpcteModal>(6)), QString());
    EXPECT_EQ(UnidMedToDescricao(uUNIDADE), Q("UND"));
    // Unlike ModalToDescricao, which returns empty text for an ordinal out of range, this one
    // returns a fallback text.
    EXPECT_EQ(UnidMedToDescricao(static_cast<TUnidMed>(6)), Q("NÃO DEFINIDO"));
}

} // namespace
