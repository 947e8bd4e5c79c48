// Walks every code table in both directions against an independent copy of the tables,
// applying the lookup rules (ASCII case ignored, last match wins, first row as fallback).

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "pcnConversao.h"

namespace {

// One row of an expected table. The same code or the same value may occur in several rows, and
// then row order decides which one is used.
struct Linha
{
    QString codigo;
    // The enumeration ordinal, or 255 where a table gives empty text the meaning of no value.
    int valor;
};
using Linhas = std::vector<Linha>;

// Codes in enumeration order: row i has value i.
Linhas Seq(std::initializer_list<const char*> codigos)
{
    Linhas l;
    // The value is the row position, so Seq fits only enumerations numbered from 0 without gaps,
    // and inserting a code shifts every later one.
    int i = 0;
    for (const char* c : codigos)
        l.push_back({QString::fromUtf8(c), i++});
    return l;
}

// Expected rows for one pair of conversions plus the two functions under test. Tabelas fills it by
// position, so the order of these fields matters.
struct Tabela
{
    const char* nome;
    Linhas leitura;                     // rows of the StrTo conversion
    // Differs from leitura only for CSTIcms, where several values are written with a code that
    // cannot be read back to them.
    Linhas escrita;                     // rows of the ToStr conversion (empty: same as leitura)
    // May exceed the number of rows; an ordinal with no row is then expected to give empty text.
    int quantidadeValores;              // ordinals 0..n-1 (plus 255) are written back
    std::function<QString(int)> toStr;
    // Enumerations are passed as int so that tables of different types fit in one vector.
    std::function<int(bool&, const QString&)> strTo;
};

// Expands to two lambdas separated by a comma, which fill toStr and strTo, the last two fields of
// Tabela. Token pasting needs functions named exactly NomeToStr and StrToNome; a pair with other
// names, such as the services, spells out its lambdas.
#define PAR(Nome, Tipo)                                                           \
    [](int v) { return Nome##ToStr(static_cast<Tipo>(v)); },                      \
        [](bool& ok, const QString& s) { return static_cast<int>(StrTo##Nome(ok, s)); }

bool IgualAscii(const QString& a, const QString& b)
{
    // The texts compared are table codes or variants of them, all ASCII, so Qt's case folding
    // gives the same result as ASCII folding.
    return a.size() == b.size() && a.compare(b, Qt::CaseInsensitive) == 0;
}

// Derives the expected result of each conversion by a plain scan of the rows and compares it with
// the library. Reading is tried with variants of each code and one unknown text, writing with each
// ordinal below the count and with 255. EXPECT rather than ASSERT lets one run report all
// mismatches in a table.
void Verificar(const Tabela& t)
{
    // Adds the table name to each failure message, since the checks below are shared by all
    // tables.
    SCOPED_TRACE(t.nome);
    const Linhas& escrita = t.escrita.empty() ? t.leitura : t.escrita;
    // Every code, as written, in lower and in upper case, and with a blank added.
    for (const Linha& l : t.leitura) {
        // The blank variants must fail unless a row matches them, which pins that nothing is
        // trimmed. For an empty code they are a single blank, which is not the same as empty text.
        const QString variantes[] = {l.codigo, l.codigo.toLower(), l.codigo.toUpper(), QStringLiteral(" ") + l.codigo,
                                     l.codigo + QStringLiteral(" ")};
        for (const QString& texto : variantes) {
            // Row values are never negative, so -1 can mark that no row matched.
            int esperado = -1;
            for (const Linha& r : t.leitura)
                if (IgualAscii(texto, r.codigo))
                    esperado = r.valor;
            bool ok = false;
            const int obtido = t.strTo(ok, texto);
            EXPECT_EQ(ok, esperado != -1) << '"' << texto.toStdString() << '"';
            // On a miss the value must be that of the first row, so the order of the rows in
            // leitura is part of what is tested.
            EXPECT_EQ(obtido, esperado != -1 ? esperado : t.leitura.front().valor) << '"' << texto.toStdString() << '"';
        }
    }
    bool ok = true;
    // A text found in none of the tables; ok starts as true to prove that the call clears it.
    EXPECT_EQ(t.strTo(ok, QStringLiteral("#?")), t.leitura.front().valor);
    EXPECT_FALSE(ok);
    // Every value (and 255) back to text.
    std::vector<int> valores;
    for (int v = 0; v < t.quantidadeValores; ++v)
        valores.push_back(v);
    // Gives empty text in every table: either a row pairs 255 with an empty code or no row has
    // that value.
    valores.push_back(255);
    for (int v : valores) {
        QString esperado;
        for (const Linha& r : escrita)
            if (r.valor == v)
                esperado = r.codigo;
        EXPECT_EQ(t.toStr(v), esperado) << "valor " << v;
    }
}

// Shared by the PIS and COFINS tables, whose enumerations must both follow this order of 33 codes.
// Position and code differ: "49" has value 9 and "99" has value 32.
const Linhas kPisCofins = Seq({"01", "02", "03", "04", "05", "06", "07", "08", "09", "49", "50", "51", "52",
                               "53", "54", "55", "56", "60", "61", "62", "63", "64", "65", "66", "67", "70",
                               "71", "72", "73", "74", "75", "98", "99"});

// Builds the full list of expected tables. Each count covers the ordinals to write back and leaves
// out 255, which Verificar adds itself.
std::vector<Tabela> Tabelas()
{
    std::vector<Tabela> t;
    // Fields in order: name, reading rows, writing rows (empty when equal), count of ordinals, and
    // the pair of functions from PAR.
    t.push_back({"TipoImpressao", Seq({"0", "1", "2", "3", "4", "5"}), {}, 6, PAR(TipoImpressao, TpcnTipoImpressao)});
    t.push_back({"TipoEmissao", Seq({"1", "2", "3", "4", "5", "6", "7", "8", "9"}), {}, 9,
                 PAR(TipoEmissao, TpcnTipoEmissao)});
    t.push_back({"TipoAmbiente", Seq({"1", "2"}), {}, 2, PAR(TipoAmbiente, TpcnTipoAmbiente)});
    t.push_back({"ProcessoEmissao", Seq({"0", "1", "2", "3"}), {}, 4, PAR(ProcessoEmissao, TpcnProcessoEmissao)});
    t.push_back({"TipoNFe", Seq({"0", "1"}), {}, 2, PAR(TipoNFe, TpcnTipoNFe)});
    t.push_back({"ModeloDF", Seq({"55", "65"}), {}, 2, PAR(ModeloDF, TpcnModeloDF)});

    // Empty text is the last row, value 10, so an unknown text falls back to "0" and not to the
    // empty code.
    t.push_back({"OrigemMercadoria", Seq({"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", ""}), {}, 11,
                 PAR(OrigemMercadoria, TpcnOrigemMercadoria)});
    {
        // Row order of both ICMS tables, with the written and the read code.
        struct R { int v; const char* esc; const char* lei; };
        // The codes differ where two values would be written alike: cst10 and cstPart10 are both
        // written "10", so the second is read from "10part". Likewise cst90, cstICMSOutraUF and
        // cstPart90 are all written "90" and read from "90", "91" and "90part".
        const R rs[] = {{cstVazio, "", ""},       {cst00, "00", "00"}, {cst10, "10", "10"},
                        {cst20, "20", "20"},      {cst30, "30", "30"}, {cst40, "40", "40"},
                        {cst41, "41", "41"},      {cst45, "45", "45"}, {cst50, "50", "50"},
                        {cst51, "51", "51"},      {cst60, "60", "60"}, {cst70, "70", "70"},
                        {cst80, "80", "80"},      {cst81, "81", "81"}, {cst90, "90", "90"},
                        {cstICMSOutraUF, "90", "91"}, {cstICMSSN, "SN", "SN"}, {cstPart10, "10", "10part"},
                        {cstPart90, "90", "90part"}, {cstRep41, "41", "41rep"}, {cstRep60, "60", "60rep"},
                        {cst02, "02", "02"},      {cst15, "15", "15"}, {cst53, "53", "53"},
                        {cst61, "61", "61"}};
        Linhas lei, esc;
        for (const R& r : rs) {
            lei.push_back({QString::fromLatin1(r.lei), r.v});
            esc.push_back({QString::fromLatin1(r.esc), r.v});
        }
        // The count runs to cst74, beyond the values listed above; those without a row must be
        // written as empty text.
        t.push_back({"CSTIcms", lei, esc, cst74 + 1, PAR(CSTIcms, TpcnCSTIcms)});
    }
    // Empty text is the first row, so it reads as value 0 with ok true, while an unknown text
    // gives the same value with ok false.
    t.push_back({"CSOSNIcms", Seq({"", "101", "102", "103", "201", "202", "203", "300", "400", "500", "900"}), {}, 11,
                 PAR(CSOSNIcms, TpcnCSOSNIcms)});
    t.push_back({"CstPis", kPisCofins, {}, 33, PAR(CstPis, TpcnCstPis)});
    t.push_back({"CstCofins", kPisCofins, {}, 33, PAR(CstCofins, TpcnCstCofins)});
    // The order is that of the enumeration, not numeric: "99" has value 3 and "01" has value 4.
    t.push_back({"CstIpi", Seq({"00", "49", "50", "99", "01", "02", "03", "04", "05", "51", "52", "53", "54", "55"}),
                 {}, 14, PAR(CstIpi, TpcnCstIpi)});
    t.push_back({"DeterminacaoBaseIcms", Seq({"0", "1", "2", "3", ""}), {}, 5,
                 PAR(DeterminacaoBaseIcms, TpcnDeterminacaoBaseIcms)});
    {
        Linhas l = Seq({"0", "1", "2", "3", "4", "5", "6"});
        // Empty text reads as 255 rather than as a seventh ordinal, so the count below stays 7.
        l.push_back({QString(), 255});
        t.push_back({"DeterminacaoBaseIcmsST", l, {}, 7, PAR(DeterminacaoBaseIcmsST, TpcnDeterminacaoBaseIcmsST)});
    }
    {
        // The codes jump after "12": "12" has value 11, "16" has 12 and "90" has 13.
        Linhas l = Seq({"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "16", "90"});
        l.push_back({QString(), 255});
        t.push_back({"MotivoDesoneracaoICMS", l, {}, 14, PAR(MotivoDesoneracaoICMS, TpcnMotivoDesoneracaoICMS)});
    }
    // Two rows share crtRegimeNormal. The empty one comes first and so supplies the fallback; "3"
    // comes later and so is the code written.
    t.push_back({"CRT",
                 {{"", crtRegimeNormal}, {"1", crtSimplesNacional}, {"2", crtSimplesExcessoReceita},
                  {"3", crtRegimeNormal}, {"4", crtMEI}},
                 {}, 4, PAR(CRT, TpcnCRT)});
    // Here "1" has value 1 and "0" has value 2, the reverse of the order in the two IndSoma tables
    // below.
    t.push_back({"IndicadorEx", Seq({"", "1", "0"}), {}, 3, PAR(IndicadorEx, TIndicadorEx)});
    t.push_back({"motRedAdRem", Seq({"1", "9"}), {}, 2, PAR(motRedAdRem, TmotRedAdRem)});
    t.push_back({"IndSomaPISST", Seq({"", "0", "1"}), {}, 3, PAR(IndSomaPISST, TIndSomaPISST)});
    t.push_back({"IndSomaCOFINSST", Seq({"", "0", "1"}), {}, 3, PAR(IndSomaCOFINSST, TIndSomaCOFINSST)});
    t.push_back({"ISSQNcSitTrib", Seq({"", "N", "R", "S", "I"}), {}, 5, PAR(ISSQNcSitTrib, TpcnISSQNcSitTrib)});
    // Rows name their constants, so this table does not rely on the ordinals following the order
    // of the codes.
    t.push_back({"RegTribISSQN",
                 {{"0", RTISSNenhum}, {"1", RTISSMicroempresaMunicipal}, {"2", RTISSEstimativa},
                  {"3", RTISSSociedadeProfissionais}, {"4", RTISSCooperativa}, {"5", RTISSMEI}, {"6", RTISSMEEPP}},
                 {}, 7, PAR(RegTribISSQN, TpcnRegTribISSQN)});
    t.push_back({"indISS", Seq({"1", "2", "3", "4", "5", "6", "7"}), {}, 7, PAR(indISS, TpcnindISS)});
    t.push_back({"indIncentivo", Seq({"1", "2"}), {}, 2, PAR(indIncentivo, TpcnindIncentivo)});

    // There is no code "4": "5" has value 3, "6" has 4 and "9" has 5.
    t.push_back({"TipoAutor", Seq({"1", "2", "3", "5", "6", "9"}), {}, 6, PAR(TipoAutor, TpcnTipoAutor)});
    t.push_back({"Autorizacao", Seq({"0", "1", ""}), {}, 3, PAR(Autorizacao, TAutorizacao)});
    t.push_back({"TpMotivo", Seq({"1", "2", "3", "4"}), {}, 4, PAR(TpMotivo, TtpMotivo)});
    t.push_back({"IndOperacao", Seq({"1", "2", "3"}), {}, 3, PAR(IndOperacao, TpcnIndOperacao)});

    t.push_back({"FinalidadeNFe", Seq({"1", "2", "3", "4", "5", "6"}), {}, 6, PAR(FinalidadeNFe, TpcnFinalidadeNFe)});
    t.push_back({"DestinoOperacao", Seq({"1", "2", "3"}), {}, 3, PAR(DestinoOperacao, TpcnDestinoOperacao)});
    t.push_back({"ConsumidorFinal", Seq({"0", "1"}), {}, 2, PAR(ConsumidorFinal, TpcnConsumidorFinal)});
    // The code equals the value up to "5", then "9" has value 6.
    t.push_back({"PresencaComprador", Seq({"0", "1", "2", "3", "4", "5", "9"}), {}, 7,
                 PAR(PresencaComprador, TpcnPresencaComprador)});
    t.push_back({"indIntermed", Seq({"", "0", "1"}), {}, 3, PAR(indIntermed, TindIntermed)});
    t.push_back({"IndicadorPagamento", Seq({"0", "1", "2", ""}), {}, 4, PAR(IndicadorPagamento, TpcnIndicadorPagamento)});
    t.push_back({"ECFModRef", Seq({"", "2B", "2C", "2D"}), {}, 4, PAR(ECFModRef, TpcnECFModRef)});
    t.push_back({"indIEDest", Seq({"1", "2", "9"}), {}, 3, PAR(indIEDest, TpcnindIEDest)});
    t.push_back({"IndicadorTotal", {{"0", itNaoSomaTotalNFe}, {"1", itSomaTotalNFe}}, {}, 2,
                 PAR(IndicadorTotal, TpcnIndicadorTotal)});
    t.push_back({"IndEscala", Seq({"S", "N", ""}), {}, 3, PAR(IndEscala, TpcnIndEscala)});
    // Codes start at 1 and values at 0, and codes are compared as text, so "1" must not match "10"
    // to "13".
    t.push_back({"TipoViaTransp", Seq({"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13"}), {}, 13,
                 PAR(TipoViaTransp, TpcnTipoViaTransp)});
    t.push_back({"TipoIntermedio", Seq({"1", "2", "3"}), {}, 3, PAR(TipoIntermedio, TpcnTipoIntermedio)});
    // "0" comes last and has value 3, so an unknown text falls back to "1".
    t.push_back({"TipoOperacao", Seq({"1", "2", "3", "0"}), {}, 4, PAR(TipoOperacao, TpcnTipoOperacao)});
    t.push_back({"CondicaoVeiculo", Seq({"1", "2", "3"}), {}, 3, PAR(CondicaoVeiculo, TpcnCondicaoVeiculo)});
    t.push_back({"TipoArma", Seq({"0", "1"}), {}, 2, PAR(TipoArma, TpcnTipoArma)});
    t.push_back({"indImport", Seq({"0", "1"}), {}, 2, PAR(indImport, TindImport)});
    t.push_back({"ModalidadeFrete", Seq({"0", "1", "2", "3", "4", "9"}), {}, 6, PAR(ModalidadeFrete, TpcnModalidadeFrete)});
    // "20", "21" and "22" follow "99" in the enumeration and have values 18 to 20. Sorting this
    // list by code would break the pairing.
    t.push_back({"FormaPagamento",
                 Seq({"01", "02", "03", "04", "05", "10", "11", "12", "13", "14", "15", "16", "17", "18", "19", "90",
                      "98", "99", "20", "21", "22"}),
                 {}, 21, PAR(FormaPagamento, TpcnFormaPagamento)});
    {
        Linhas l = Seq({"01", "02", "03", "04", "05", "06", "07", "08", "09", "10", "11", "12", "13", "14",
                        "15", "16", "17", "18", "19", "20", "21", "22", "23", "24", "25", "26", "27", "99"});
        // Added by hand because Seq would give the empty code value 28, while the library uses 255
        // for no card brand.
        l.push_back({QString(), 255});
        t.push_back({"BandeiraCartao", l, {}, 28, PAR(BandeiraCartao, TpcnBandeiraCartao)});
    }
    t.push_back({"tpIntegra", Seq({"", "1", "2"}), {}, 3, PAR(tpIntegra, TtpIntegra)});
    t.push_back({"IndicadorProcesso", Seq({"0", "1", "2", "3", "4", "9"}), {}, 6,
                 PAR(IndicadorProcesso, TpcnIndicadorProcesso)});
    // The first row is empty text with value 0, so "08" has value 1 and an unknown text reads as
    // the empty entry.
    t.push_back({"tpAto", Seq({"", "08", "10", "12", "14", "15"}), {}, 6, PAR(tpAto, TtpAto)});

    t.push_back({"Modal", Seq({"01", "02", "03", "04", "05", "06"}), {}, 6, PAR(Modal, TpcteModal)});
    t.push_back({"TipoRodado", Seq({"00", "01", "02", "03", "04", "05", "06"}), {}, 7, PAR(TipoRodado, TpcteTipoRodado)});
    t.push_back({"TipoCarroceria", Seq({"00", "01", "02", "03", "04", "05"}), {}, 6,
                 PAR(TipoCarroceria, TpcteTipoCarroceria)});
    t.push_back({"Prop", Seq({"0", "1", "2"}), {}, 3, PAR(Prop, TpcteProp)});
    t.push_back({"UnidMed", Seq({"00", "01", "02", "03", "04", "05"}), {}, 6, PAR(UnidMed, TUnidMed)});
    t.push_back({"TipoNavegacao", Seq({"0", "1"}), {}, 2, PAR(TipoNavegacao, TTipoNavegacao)});
    // "1" is the first row, so it has value 0 and is also the fallback for an unknown text.
    t.push_back({"Indicador", Seq({"1", "0"}), {}, 2, PAR(Indicador, TIndicador)});
    t.push_back({"UnidTransp", Seq({"1", "2", "3", "4", "5", "6", "7"}), {}, 7, PAR(UnidTransp, TpcnUnidTransp)});
    t.push_back({"UnidCarga", Seq({"1", "2", "3", "4"}), {}, 4, PAR(UnidCarga, TpcnUnidCarga)});

    // Services: three layouts share "RecepcaoEvento"; the URL layouts have no row.
    t.push_back({"Servico",
                 Seq({"NfeRecepcao", "NfeRetRecepcao", "NfeCancelamento", "NfeInutilizacao", "NfeConsultaProtocolo",
                      "NfeStatusServico", "NfeConsultaCadastro", "RecepcaoEvento", "RecepcaoEvento", "RecepcaoEvento",
                      "NfeConsultaDest", "NfeDownloadNF", "NfeAutorizacao", "NfeRetAutorizacao",
                      "AdministrarCSCNFCe", "NFeDistribuicaoDFe", "EventoEPEC"}),
                 {}, LayURLConsultaNFCe + 1, [](int v) { return LayOutToServico(static_cast<TLayOut>(v)); },
                 [](bool& ok, const QString& s) { return static_cast<int>(ServicoToLayOut(ok, s)); }});
    return t;
}

TEST(ConversaoTabelas, EveryTableBothWays)
{
    // The temporary vector lives until the loop ends, so the reference to each table stays valid.
    for (const Tabela& t : Tabelas())
        Verificar(t);
}

TEST(ConversaoTabelas, GenericLookupsOverCallerTables)
{
    // The repeated "a" separates first from last match: reading "A" must give 9, the value of the
    // last row, and not 7.
    const QStringList codigos = {QStringLiteral("a"), QStringLiteral("B"), QStringLiteral("a")};
    // Values chosen to differ from row positions, so returning an index instead of the paired
    // value would be caught.
    const QList<int> valores = {7, 8, 9};
    bool ok = false;
    EXPECT_EQ(StrToEnumerado(ok, QStringLiteral("A"), codigos, valores), 9);
    EXPECT_TRUE(ok);
    // No row has "c", so the value of the first row is returned and ok turns false.
    EXPECT_EQ(StrToEnumerado(ok, QStringLiteral("c"), codigos, valores), 7);
    EXPECT_FALSE(ok);
    EXPECT_EQ(EnumeradoToStr(8, codigos, valores), QStringLiteral("B"));
    // 1 is a valid row position but not one of the values, so this lookup finds nothing and gives
    // empty text.
    EXPECT_EQ(EnumeradoToStr(1, codigos, valores), QString());
    // This variant takes the row position itself, so the same 1 now gives "B".
    EXPECT_EQ(EnumeradoToStrPorIndice(1, codigos), QStringLiteral("B"));
}

} // namespace
