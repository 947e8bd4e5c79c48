/*
 * Exercises the search dialog's logic without opening a dialog: field lists, date formulas, the
 * building of the SQL condition, and the storage of past searches and presets. Typed criteria
 * become lines pointing into a field list, and BuildSearchWhere turns them into a readable text
 * with literals (Texto) and a statement with named parameters (Sql, Parametros), which the tests
 * compare. Formulas depend on a replaceable clock, so tests that evaluate them pin it first. The
 * storage tests write through QSettings into a temporary folder set once for their suite, and use
 * separate keys so they do not disturb each other.
 */
#include <gtest/gtest.h>

#include "EstSearchDialogStore.h"
#include "EstSearchDialogWhere.h"
#include "support/TestEnv.h"

namespace {

// Pins the search clock for the enclosing scope. The lambda keeps its own copy of the time, so the
// argument may be a temporary, and the destructor hands back an empty function so that no later
// test inherits the fixed time.
struct RelogioFixo {
    explicit RelogioFixo(const QDateTime& t) { DefinirRelogioPesquisa([t] { return t; }); }
    ~RelogioFixo() { DefinirRelogioPesquisa({}); }
};

// The seconds, minutes and hour are all non-zero, so a formula that should cut to the start of a
// unit gives a visibly different result from one that keeps the time.
const QDateTime kAgora(QDate(2026, 12, 9), QTime(14, 35, 27)); // a Wednesday

} // namespace

TEST(EstSearchDialogModel, ComparacoesPorTipo)
{
    // Text has its own ordering comparisons: scGreaterEqualString is offered, while the plain
    // scEqual used by numbers and dates is not.
    const TSearchComparisonSet texto = AllowedComparisons(TFieldType::ftString);
    EXPECT_TRUE(texto.contem(scBeginsWith));
    EXPECT_TRUE(texto.contem(scGreaterEqualString));
    EXPECT_TRUE(texto.contem(scEmpty));
    EXPECT_FALSE(texto.contem(scNotEqualString));
    EXPECT_FALSE(texto.contem(scEqual));
    EXPECT_EQ(DefaultComparisonFor(TFieldType::ftMemo), scBeginsWith);

    // Numbers and dates share these rules. Streaming the type as an int tells which one failed,
    // since the loop runs the same checks for each.
    for (TFieldType t : { TFieldType::ftInteger, TFieldType::ftLargeint, TFieldType::ftFloat, TFieldType::ftBCD, TFieldType::ftDate, TFieldType::ftDateTime, TFieldType::ftTime }) {
        const TSearchComparisonSet s = AllowedComparisons(t);
        EXPECT_TRUE(s.contem(scNotEqual)) << int(t);
        EXPECT_TRUE(s.contem(scNotEmpty)) << int(t);
        EXPECT_FALSE(s.contem(scBeginsWith)) << int(t);
        EXPECT_EQ(DefaultComparisonFor(t), scEqual);
    }
    EXPECT_EQ(AllowedComparisons(TFieldType::ftBoolean), TSearchComparisonSet({ scEqual, scNotEqual, scEmpty, scNotEmpty }));
    EXPECT_TRUE(AllowedComparisons(TFieldType::ftBlob).vazio());
    EXPECT_TRUE(AllowedComparisons(TFieldType::ftUnknown).vazio());

    EXPECT_EQ(ComparisonText(scNotEqualString), "<>");
    EXPECT_EQ(ComparisonText(scContains), "contenha");
    EXPECT_EQ(OperatorText(soOrAll), "ou todos");
    // A code without a text raises an exception instead of giving an empty caption.
    EXPECT_THROW(ComparisonText(20), std::runtime_error);
    EXPECT_THROW(OperatorText(7), std::runtime_error);
}

TEST(EstSearchDialogModel, ListasPorNome)
{
    TEstSearchDialogFieldList l;
    l.Add("NOME", "NOME", "Nome", 30, "", 0, TFieldType::ftString, true, scContains, scUpper);
    // Names are unique regardless of case, so "nome" collides with the "NOME" added above.
    EXPECT_THROW(l.Add("nome", "X", "X", 1, "", 0, TFieldType::ftString, true, scEqual, scUpper), std::runtime_error);
    EXPECT_EQ(l.IndexOf("Nome"), 0);
    // A lookup needs the whole name and answers a miss with a null pointer, whereas Delete below
    // throws for a missing field.
    EXPECT_EQ(l.ItemByFieldName("NOMEX"), nullptr);
    try {
        l.Delete("CODIGO");
        // FAIL returns from the test, so a Delete that does not throw cannot pass unnoticed.
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Campo CODIGO não encontrado na pesquisa");
    }
    // Add takes no empty-operation argument; a new field starts as eoNull, and callers change it
    // afterwards.
    EXPECT_EQ(l.Items(0).EmptyOperation, eoNull);
}

TEST(EstSearchDialogModel, FormulasDeData)
{
    RelogioFixo r(kAgora);
    const QTime zero(0, 0);
    struct Caso { const char* formula; QDateTime esperado; };
    // A plain unit word goes to the start of the unit and then shifts: QUARTER-1 goes from 9
    // December to 1 October, then back to 1 July. The R forms shift from the present moment
    // instead: RMINUTE+2 keeps the 27 seconds, while RWEEK-1 lands on the same weekday, 2
    // December, at midnight. Weeks start on Monday, so WEEK gives 7 December. Case and spaces
    // around the sign do not matter.
    const Caso casos[] = {
        { "DAY", QDateTime(QDate(2026, 12, 9), zero) },
        { "day - 3", QDateTime(QDate(2026, 12, 6), zero) },
        { "DAY-3", QDateTime(QDate(2026, 12, 6), zero) },
        { "SECOND+5", kAgora.addSecs(5) },
        { "MINUTE", QDateTime(QDate(2026, 12, 9), QTime(14, 35)) },
        { "HOUR-1", QDateTime(QDate(2026, 12, 9), QTime(13, 0)) },
        { "WEEK", QDateTime(QDate(2026, 12, 7), zero) },
        { "WEEK+1", QDateTime(QDate(2026, 12, 14), zero) },
        { "MONTH", QDateTime(QDate(2026, 12, 1), zero) },
        { "MONTH+1", QDateTime(QDate(2027, 1, 1), zero) },
        { "QUARTER-1", QDateTime(QDate(2026, 7, 1), zero) },
        { "HALFYEAR+1", QDateTime(QDate(2026, 7, 1), zero) },
        { "YEAR-1", QDateTime(QDate(2025, 1, 1), zero) },
        { "RSECOND-10", kAgora.addSecs(-10) },
        { "RMINUTE+2", kAgora.addSecs(120) },
        { "RHOUR-2", kAgora.addSecs(-7200) },
        { "RDAY+1", QDateTime(QDate(2026, 12, 10), zero) },
        { "RWEEK-1", QDateTime(QDate(2026, 12, 2), zero) },
        { "RMONTH+1", QDateTime(QDate(2027, 1, 9), zero) },
        { "RQUARTER+1", QDateTime(QDate(2027, 3, 9), zero) },
        { "RYEAR+1", QDateTime(QDate(2027, 12, 9), zero) },
        { "NOW", kAgora },
        { "now", kAgora },
        { "01/03/2025", QDateTime(QDate(2025, 3, 1), zero) },
    };
    for (const Caso& c : casos) {
        QDateTime v;
        // A fatal check, because v holds no usable result when the formula is refused.
        ASSERT_TRUE(EvaluateDateFormula(c.formula, v)) << c.formula;
        EXPECT_EQ(v, c.esperado) << c.formula;
    }
    // Refused with false, not an exception: trailing letters, a sign without a count, an offset on
    // NOW, a day the calendar lacks, an empty text and a fractional count.
    for (const char* invalida : { "DAYX", "DAY+", "now+1", "31/02/2025", "", "MONTH1.5" }) {
        QDateTime v;
        EXPECT_FALSE(EvaluateDateFormula(invalida, v)) << invalida;
    }
    // Month arithmetic keeps the day or falls to the month's last day.
    RelogioFixo r2(QDateTime(QDate(2026, 1, 31), QTime(8, 0)));
    // The clock set last wins, so this counts from 31 January although the first one is still in
    // scope. 2026 is not a leap year, hence the 28th, and the 08:00 is dropped.
    EXPECT_EQ(DateFormulaToDateTime("RMONTH+1"), QDateTime(QDate(2026, 2, 28), zero));
    try {
        // Same parsing as above, but this entry point reports a bad formula by throwing.
        DateFormulaToDateTime("ontem");
        FAIL();
    } catch (const EEstSearchDialogException& e) {
        EXPECT_EQ(e.Mensagem(), "Forma de data/hora é inválida");
    }
}

namespace {

// Field list shared by the condition tests. Criteria lines hold pointers obtained from f(), so the
// Campos object must stay alive while they are in use.
struct Campos {
    TEstSearchDialogFieldList l;
    Campos()
    {
        l.Add("COD_MUNIC", "COD_MUNIC", "Código", 10, "", 0, TFieldType::ftInteger, true, scEqual, scUpper);
        l.Add("NOME_MUNIC", "NOME_MUNIC", "Município", 40, "", 0, TFieldType::ftString, true, scContains, scUpper);
        // The lookup name and the SQL expression differ here: lines find the field as VALOR, but
        // the condition is written with V.VALOR.
        l.Add("VALOR", "V.VALOR", "Valor", 10, "", 0, TFieldType::ftBCD, true, scEqual, scUpper);
        l.Add("DATA", "DATA", "Data", 10, "", 0, TFieldType::ftDate, true, scEqual, scUpper);
        // Add returns a reference to the stored field, so this changes the list's own entry. With
        // eoBoth, "empty" covers NULL as well as the empty string.
        l.Add("OBS", "OBS", "Obs", 10, "", 0, TFieldType::ftString, true, scEmpty, scMixed).EmptyOperation = eoBoth;
    }
    const TEstSearchDialogField* f(const char* n) const { return l.ItemByFieldName(n); }
};

// Builds a fully filled line. The operator joins it to the line that follows, so it has no effect
// on the last one.
TSearchCriteriaLine Linha(const TEstSearchDialogField* f, TSearchComparison c, const QString& v,
    TSearchOperator op = soAnd)
{
    TSearchCriteriaLine l;
    l.Field = f;
    l.HasComparison = true;
    l.Comparison = c;
    l.Value = v;
    l.HasOperator = true;
    l.Operator = op;
    return l;
}

} // namespace

TEST(EstSearchDialogWhere, UmaLinhaPorTipoEComparacao)
{
    RelogioFixo r(kAgora);
    Campos c;
    struct Caso {
        const char* campo;
        TSearchComparison comp;
        const char* valor;
        const char* texto;
        QVariant vinculado;
    };
    // texto is the literal form and vinculado the bound value. For d'Oeste both are upper-cased,
    // but only the literal doubles the quote. Numbers lose surrounding spaces, and 9000000000
    // needs 64 bits. With both separators present, as in 1.500,00, the point groups thousands and
    // the comma marks decimals, giving 1500. Dates are written as DDMMYYYY in the literal but
    // bound as a QDate.
    const Caso casos[] = {
        { "NOME_MUNIC", scContains, "d'Oeste", "NOME_MUNIC LIKE '%D''OESTE%'", "%D'OESTE%" },
        { "NOME_MUNIC", scBeginsWith, "d'Oeste", "NOME_MUNIC LIKE 'D''OESTE%'", "D'OESTE%" },
        { "NOME_MUNIC", scNotEndsWith, "x", "NOME_MUNIC NOT LIKE '%X'", "%X" },
        { "NOME_MUNIC", scGreaterEqualString, "m", "NOME_MUNIC >= 'M'", "M" },
        { "COD_MUNIC", scEqual, "12", "COD_MUNIC = 12", qint64(12) },
        { "COD_MUNIC", scGreater, " 9000000000 ", "COD_MUNIC > 9000000000", qint64(9000000000LL) },
        { "VALOR", scLessEqual, "1,5", "V.VALOR <= 1.5", 1.5 },
        { "VALOR", scEqual, "-2", "V.VALOR = -2", -2.0 },
        // the keypad's point and Brazilian thousands, as every typed number
        { "VALOR", scEqual, "0.5", "V.VALOR = 0.5", 0.5 },
        { "VALOR", scEqual, "2.50", "V.VALOR = 2.5", 2.5 },
        { "VALOR", scGreaterEqual, "1.500,00", "V.VALOR >= 1500", 1500.0 },
        { "DATA", scGreaterEqual, "DAY-3", "DATA >= '06122026'", QDate(2026, 12, 6) },
        { "DATA", scEqual, "01/03/2025", "DATA = '01032025'", QDate(2025, 3, 1) },
    };
    for (const Caso& k : casos) {
        const TSearchWhere w = BuildSearchWhere({ Linha(c.f(k.campo), k.comp, k.valor) }, {});
        EXPECT_EQ(w.Texto, QStringLiteral("(%1) \r\n").arg(k.texto)) << k.texto;
        ASSERT_EQ(w.Parametros.size(), 1) << k.texto;
        EXPECT_EQ(w.Parametros[0].first, "V1");
        EXPECT_EQ(w.Parametros[0].second, k.vinculado) << k.texto;
        // No quote in Sql means the typed text reached the statement only through its parameter.
        EXPECT_FALSE(w.Sql.contains(QLatin1Char('\''))) << w.Sql.toStdString();
        EXPECT_TRUE(w.Sql.contains(":V1"));
    }
}

TEST(EstSearchDialogWhere, VazioEValoresIgnorados)
{
    Campos c;
    // The empty tests need no value, so the one typed here is dropped and nothing is bound.
    TSearchWhere w = BuildSearchWhere({ Linha(c.f("OBS"), scEmpty, "ignorado") }, {});
    EXPECT_EQ(w.Texto, "((OBS IS NULL) OR (OBS = '')) \r\n");
    EXPECT_TRUE(w.Parametros.isEmpty());
    w = BuildSearchWhere({ Linha(c.f("OBS"), scNotEmpty, "") }, {});
    EXPECT_EQ(w.Sql, "((OBS IS NOT NULL) AND (OBS <> '')) \r\n");
    // This field kept the default eoNull, so only NULL counts as empty.
    w = BuildSearchWhere({ Linha(c.f("COD_MUNIC"), scEmpty, "") }, {});
    EXPECT_EQ(w.Sql, "(COD_MUNIC IS NULL) \r\n");

    // No value typed: every line is skipped and the query runs with "1=1".
    w = BuildSearchWhere({ Linha(c.f("NOME_MUNIC"), scContains, ""), Linha(c.f("COD_MUNIC"), scEqual, "") }, {});
    EXPECT_TRUE(w.Vazio());
    EXPECT_EQ(ReplaceWhereText("SELECT * FROM T\nWHERE\n%where%", w.Sql), "SELECT * FROM T\nWHERE\n1=1");
    // Only the first placeholder is replaced; a second one stays in the text.
    EXPECT_EQ(ReplaceWhereText("A %WHERE% B %WHERE%", "X"), "A X B %WHERE%");

    TSearchWhereSettings cfg;
    cfg.AdditionalWhere = "ATIVO='SIM'";
    EXPECT_EQ(BuildSearchWhere({}, cfg).Sql, "ATIVO='SIM'");
    // Both sides get their own parentheses, so an OR among the typed criteria cannot escape the
    // additional condition.
    EXPECT_EQ(BuildSearchWhere({ Linha(c.f("COD_MUNIC"), scEqual, "1") }, cfg).Texto,
        "((COD_MUNIC = 1) \r\n) AND (ATIVO='SIM')");

    // Lines without field or comparison are skipped.
    TSearchCriteriaLine semCampo = Linha(nullptr, scEqual, "1");
    TSearchCriteriaLine semComp = Linha(c.f("COD_MUNIC"), scEqual, "1");
    semComp.HasComparison = false;
    EXPECT_TRUE(BuildSearchWhere({ semCampo, semComp }, {}).Vazio());
}

TEST(EstSearchDialogWhere, Juncoes)
{
    Campos c;
    // "and" between two lines.
    TSearchWhere w = BuildSearchWhere(
        { Linha(c.f("COD_MUNIC"), scEqual, "12", soAnd), Linha(c.f("NOME_MUNIC"), scContains, "d'Oeste") }, {});
    EXPECT_EQ(w.Texto, "(COD_MUNIC = 12) \r\nAND (NOME_MUNIC LIKE '%D''OESTE%') \r\n");
    EXPECT_EQ(w.Sql, "(COD_MUNIC = :V1) \r\nAND (NOME_MUNIC LIKE :V2) \r\n");

    // A "and all" B "or" C.
    w = BuildSearchWhere({ Linha(c.f("COD_MUNIC"), scEqual, "1", soAndAll),
                             Linha(c.f("COD_MUNIC"), scEqual, "2", soOr),
                             Linha(c.f("COD_MUNIC"), scEqual, "3") }, {});
    // "And all" opens a parenthesis that closes after the last line, giving 1 AND (2 OR 3).
    // Without it SQL would bind AND first and read (1 AND 2) OR 3.
    EXPECT_EQ(w.Texto, "(COD_MUNIC = 1) \r\nAND (\r\n(COD_MUNIC = 2) \r\nOR (COD_MUNIC = 3) \r\n)");

    // The join word comes from the line just before, even when that line was skipped.
    w = BuildSearchWhere({ Linha(c.f("COD_MUNIC"), scEqual, "1", soAnd),
                             Linha(c.f("COD_MUNIC"), scEqual, "", soOr),
                             Linha(c.f("COD_MUNIC"), scEqual, "3") }, {});
    EXPECT_EQ(w.Texto, "(COD_MUNIC = 1) \r\nOR (COD_MUNIC = 3) \r\n");
    EXPECT_EQ(w.Parametros.size(), 2);
    // Parameters are numbered by the lines written, not by position, so the third line gets V2.
    EXPECT_EQ(w.Parametros[1].first, "V2");
}

TEST(EstSearchDialogWhere, ValoresInvalidos)
{
    Campos c;
    struct Caso { const char* campo; const char* valor; const char* msg; };
    // 1.500 is refused because it could mean 1.5 or 1500, while a form such as 2.50 is accepted as
    // a decimal. An integer field takes no decimals at all.
    const Caso casos[] = {
        { "COD_MUNIC", "12a", "Número inválido" },
        { "COD_MUNIC", "1,5", "Número inválido" },
        { "VALOR", "1,5,0", "Número inválido" },
        { "VALOR", "1.500", "O valor '1.500' digitado no campo Valor pode ser lido de duas formas. Use a vírgula para "
                            "os decimais (ex.: 1,5) e escreva milhares sem ponto (1500) ou com a vírgula (1.500,00)." },
        { "DATA", "ontem", "Data inválida" },
    };
    for (const Caso& k : casos) {
        try {
            // The valid line in front makes the expected index 1, which shows that Linha counts
            // from zero.
            BuildSearchWhere({ Linha(c.f("NOME_MUNIC"), scContains, "x"), Linha(c.f(k.campo), scEqual, k.valor) }, {});
            ADD_FAILURE() << k.valor;
        } catch (const EEstSearchDialogLineError& e) {
            EXPECT_EQ(e.Mensagem(), QString::fromUtf8(k.msg));
            EXPECT_EQ(e.Linha, 1);
        }
    }
    // With IgnoreEmptyValues off an empty number is a bad number.
    TSearchWhereSettings cfg;
    cfg.IgnoreEmptyValues = false;
    EXPECT_THROW(BuildSearchWhere({ Linha(c.f("COD_MUNIC"), scEqual, "") }, cfg), EEstSearchDialogLineError);
    // An unskipped empty text becomes a bare pattern, which matches any value that is not NULL.
    EXPECT_EQ(BuildSearchWhere({ Linha(c.f("NOME_MUNIC"), scContains, "") }, cfg).Texto,
        "(NOME_MUNIC LIKE '%%') \r\n");
}

TEST(EstSearchDialogWhere, FormatoDeData)
{
    const QDateTime t(QDate(2026, 3, 4), QTime(5, 6, 7));
    EXPECT_EQ(FormatarDataHoraPesquisa("DDMMYYYY", t), "04032026");
    // MM is read by context: minutes after HH, but the month in DDMMYYYY. NN stands for minutes.
    EXPECT_EQ(FormatarDataHoraPesquisa("HHMMSS", t), "050607");
    EXPECT_EQ(FormatarDataHoraPesquisa("yyyy-mm-dd hh:nn", t), "2026-03-04 05:06");
}

class EstSearchDialogStoreTest : public ::testing::Test {
protected:
    // Must run before any settings object is created, since QSettings applies a new path only to
    // objects made afterwards.
    static void SetUpTestSuite()
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
            caravo::test::NovaPastaTemporaria("registro"));
    }
};

TEST_F(EstSearchDialogStoreTest, UltimaPesquisaComESemValores)
{
    const QString p = "Software\\Diruride\\Caravo\\LastSearch\\TFrmTeste\\IDBEdit1";
    TEstSearchPresetList presets;
    TEstSearchPresetCriteria cr;
    cr.Add("NOME", scContains, "a", soAnd);
    presets.Add("Um", 0, cr).Custom = true;
    // Stored under the same path as the last search, to check further down that saving a search
    // leaves presets in place.
    GravarPresets(p, 0, presets);

    // The final false leaves typed values out of storage, so the lines come back with field,
    // comparison and operator but HasValue false.
    GravarUltimaPesquisa(p, 0, { { 1, 2, true, "x'y", true, 3 }, { 0, 4, true, "z", false, -1 } }, false);
    QVector<TStoredSearchLine> l;
    ASSERT_TRUE(LerUltimaPesquisa(p, 0, l));
    ASSERT_EQ(l.size(), 2);
    EXPECT_EQ(l[0].Field, 1);
    EXPECT_EQ(l[0].Comparison, 2);
    EXPECT_FALSE(l[0].HasValue);
    EXPECT_EQ(l[0].Operator, 3);
    EXPECT_FALSE(l[1].HasOperator);

    // One line now replaces two. The leftover Field02 entry must go, and reading must replace the
    // contents of l instead of appending to them.
    GravarUltimaPesquisa(p, 0, { { 1, 2, true, "x'y", true, 3 } }, true);
    ASSERT_TRUE(LerUltimaPesquisa(p, 0, l));
    ASSERT_EQ(l.size(), 1);
    EXPECT_EQ(l[0].Value, "x'y");
    auto s = RegistroUsuario();
    EXPECT_FALSE(s->contains("Software/Diruride/Caravo/LastSearch/TFrmTeste/IDBEdit1/Field02"));
    // Rewriting the last search keeps the presets.
    TEstSearchPresetList lidos;
    ASSERT_TRUE(LerPresets(p, 0, lidos));
    EXPECT_EQ(lidos.Count(), 1);

    EXPECT_FALSE(LerUltimaPesquisa(p, 1, l)); // another StoreVersion
    EXPECT_FALSE(LerUltimaPesquisa(p + "X", 0, l));

    s->setValue("Software/Diruride/Caravo/LastSearch/TFrmTeste/IDBEdit1/CriteriaCount", -4);
    // Writes the altered count out so that the next read, through its own settings access, can see
    // it.
    s->sync();
    ASSERT_TRUE(LerUltimaPesquisa(p, 0, l));
    EXPECT_EQ(l.size(), 1);
}

TEST_F(EstSearchDialogStoreTest, PresetsIdaEVolta)
{
    const QString p = "Software\\Diruride\\Caravo\\LastSearch\\TFrmTeste\\Presets1";
    TEstSearchPresetList lista;
    TEstSearchPresetCriteria a;
    a.Add("NOME", scContains, "d'Oeste", soOrAll);
    a.Add("CODIGO", scGreater, "5", soAnd);
    lista.Add("Dono", 0, a); // the owner's preset is not stored
    // Custom decides what is stored: this preset and the next are written, the owner's is left
    // out.
    lista.Add("Primeiro", scCtrl | '1', a).Custom = true;
    // A preset without criteria is valid and must survive the round trip too.
    lista.Add("Segundo", 0, TEstSearchPresetCriteria()).Custom = true;
    GravarPresets(p, 3, lista);

    TEstSearchPresetList lidos;
    ASSERT_TRUE(LerPresets(p, 3, lidos));
    ASSERT_EQ(lidos.Count(), 2);
    EXPECT_EQ(lidos.Items(0).Name, "Primeiro");
    EXPECT_EQ(lidos.Items(0).ShortCut, scCtrl | '1');
    EXPECT_TRUE(lidos.Items(0).Custom);
    ASSERT_EQ(lidos.Items(0).Criteria.Count(), 2);
    EXPECT_EQ(lidos.Items(0).Criteria.Items(0).Value, "d'Oeste");
    EXPECT_EQ(lidos.Items(0).Criteria.Items(0).Operator, soOrAll);
    EXPECT_EQ(lidos.Items(0).Criteria.Items(1).Comparison, scGreater);
    EXPECT_EQ(lidos.Items(1).Name, "Segundo");

    // Removing the first renumbers the rest.
    lidos.Delete(0);
    // Entries are numbered by list position, so Segundo moves to Preset01 and the old Preset02
    // must be removed, or its data would linger.
    GravarPresets(p, 3, lidos);
    auto s = RegistroUsuario();
    EXPECT_EQ(s->value("Software/Diruride/Caravo/LastSearch/TFrmTeste/Presets1/Presets/Preset01/Name").toString(), "Segundo");
    EXPECT_FALSE(s->contains("Software/Diruride/Caravo/LastSearch/TFrmTeste/Presets1/Presets/Preset02/Name"));

    TEstSearchPresetList outra;
    // A different version number makes the read return false and add nothing to the list.
    EXPECT_FALSE(LerPresets(p, 4, outra));
    EXPECT_EQ(outra.Count(), 0);

    s->setValue("Software/Diruride/Caravo/LastSearch/TFrmTeste/Presets1/Presets/Preset01/Shortcut", "abc");
    s->sync();
    // A shortcut that is not a number raises an exception, unlike a version mismatch, which only
    // returns false.
    EXPECT_THROW(LerPresets(p, 3, outra), EEstSearchDialogException);
    EXPECT_EQ(ShortCutToText(scCtrl | '1'), "Ctrl+1");
    EXPECT_EQ(ShortCutToKeySequence(scCtrl | '1'), QKeySequence("Ctrl+1"));
}
