/*
 * Pins the exact results of the helpers for text, numbers, dates and state UTC offsets, and of the
 * function that shortens outside text for display. The functions are called directly with literal
 * input and the tests share no state, so they can run in any order. Many cases sit on an edge,
 * such as halves in rounding, days before the date origin or a cut inside a character, where a
 * rewrite would most easily change the result.
 */
#include <gtest/gtest.h>

#include "CrvUtil.h"
#include "TrechoTexto.h"

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

TEST(CrvUtil, RemovesAccentsByTheWindows1252Table)
{
    EXPECT_EQ(RemoverAcentos(U("Ação São João ÑÇüÿ")), U("Acao Sao Joao NCuy"));
    // One character always gives one character, so lengths are kept: × gives x, Ø and ø the digit
    // 0, and ÷ a slash.
    EXPECT_EQ(RemoverAcentos(U("×Øø÷Þßþ")), U("x00/bBb"));
    // Outside the accented range nothing changes.
    EXPECT_EQ(RemoverAcentos(U("a€b¿ç")), U("a€b¿c"));
}

TEST(CrvUtil, DigitsAndEscaping)
{
    EXPECT_EQ(SomenteDigitos(U("123.456.789-09")), U("12345678909"));
    EXPECT_EQ(SomenteDigitos(U("abc")), QString());
    // An empty text counts as all digits, so callers that need a number must check for emptiness
    // separately.
    EXPECT_TRUE(SaoSoDigitos(QString()));
    EXPECT_TRUE(SaoSoDigitos(U("0123")));
    EXPECT_FALSE(SaoSoDigitos(U("12 3")));
    EXPECT_FALSE(SaoSoDigitos(U("١٢"))); // other scripts' digits are not '0'..'9'

    const QString bruto = U("<a href=\"x\">Tom & Jerry's</a>");
    EXPECT_EQ(EscaparXml(bruto), U("&lt;a href=&quot;x&quot;&gt;Tom &amp; Jerry&#39;s&lt;/a&gt;"));
    EXPECT_EQ(DesescaparXml(EscaparXml(bruto)), bruto);
    // Entities are decoded in a single pass: &amp;amp; yields &amp; and is not decoded again to a
    // bare &.
    EXPECT_EQ(DesescaparXml(U("&#233;&#xE7;&apos;&amp;amp;")), U("éç'&amp;"));
    // Unknown names, bad numbers and a lone & are left as they stand instead of raising or
    // vanishing.
    EXPECT_EQ(DesescaparXml(U("a & b &foo; &#xZZ; &")), U("a & b &foo; &#xZZ; &"));
}

TEST(CrvUtil, Padding)
{
    EXPECT_EQ(PadEsquerda(U("123"), 6, QLatin1Char('0')), U("000123"));
    // Without a cut mode a text that is too long is returned whole, so the width is only a
    // minimum.
    EXPECT_EQ(PadEsquerda(U("1234567"), 6, QLatin1Char('0')), U("1234567"));
    EXPECT_EQ(PadEsquerda(U("1234567"), 6, QLatin1Char('0'), TCorteTexto::ManterInicio), U("123456"));
    EXPECT_EQ(PadEsquerda(U("1234567"), 6, QLatin1Char('0'), TCorteTexto::ManterFim), U("234567"));
    EXPECT_EQ(PadDireita(U("ab"), 4), U("ab  "));
    EXPECT_EQ(PadDireita(U("abcdef"), 4, QLatin1Char(' '), TCorteTexto::ManterInicio), U("abcd"));
    // Three fill characters cannot be split evenly; the extra one goes to the right.
    EXPECT_EQ(PadCentro(U("ab"), 5, QLatin1Char('*')), U("*ab**"));
}

TEST(CrvUtil, NumbersWithAPoint)
{
    struct Caso { double v; int casas; const char* esperado; };
    // Halves round away from zero on the decimal value as written: 1.005 is stored slightly below
    // that number in binary and must still give 1.01. A negative value that rounds to zero loses
    // its sign, as -0.001 does.
    const Caso casos[] = {
        {4, 2, "4.00"},       {1.005, 2, "1.01"},   {2.675, 2, "2.68"},    {-1.005, 2, "-1.01"},
        {0.125, 2, "0.13"},   {-0.001, 2, "0.00"},  {1234567.891, 0, "1234568"},
        {9.999, 2, "10.00"},  {0.0000001, 4, "0.0000"}, {123.456, 10, "123.4560000000"},
        {1e20, 2, "100000000000000000000.00"},     {0.1 + 0.2, 2, "0.30"},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(FormatarNumeroPonto(c.v, c.casas), U(c.esperado)) << c.v << " " << c.casas;
    EXPECT_EQ(FormatarNumeroPonto(Currency::ParseXml(u"12.345"), 2), U("12.35"));
    EXPECT_EQ(FormatarNumeroPonto(Currency::ParseXml(u"12.345"), 6), U("12.345000"));

    bool ok = false;
    EXPECT_DOUBLE_EQ(LerNumero(U(" 1234,56 "), &ok), 1234.56);
    EXPECT_TRUE(ok);
    EXPECT_DOUBLE_EQ(LerNumero(U("1234.56"), &ok), 1234.56);
    // A point for thousands is not accepted together with a decimal comma. Failures return 0.0, so
    // only ok tells them from a real zero.
    for (const char* s : {"", "abc", "1.234,56", "12a"}) {
        EXPECT_EQ(LerNumero(U(s), &ok), 0.0) << s;
        EXPECT_FALSE(ok) << s;
    }
}

TEST(CrvUtil, DatesCountedFrom1899)
{
    EXPECT_EQ(ParaTDateTime(QDate(1899, 12, 30)), 0.0);
    EXPECT_EQ(ParaTDateTime(QDate(2000, 1, 1)), 36526.0);
    EXPECT_DOUBLE_EQ(ParaTDateTime(QDateTime(QDate(2000, 1, 1), QTime(18, 0))), 36526.75);
    // Before the origin the time still counts away from zero: the day is -1 and 06:00 is a quarter
    // of a day, giving -1.25 and not -0.75.
    EXPECT_DOUBLE_EQ(ParaTDateTime(QDateTime(QDate(1899, 12, 29), QTime(6, 0))), -1.25);
    EXPECT_EQ(DeTDateTime(-1.25), QDateTime(QDate(1899, 12, 29), QTime(6, 0), Qt::UTC));
    const QDateTime dt(QDate(2025, 3, 10), QTime(14, 5, 7, 250), Qt::UTC);
    EXPECT_EQ(DeTDateTime(ParaTDateTime(dt)), dt);
    // Zero is read as "no date", so 1899-12-30 at midnight converts to 0 but does not come back.
    EXPECT_FALSE(DeTDateTime(0).isValid());
    // The time part is cut off, not rounded up to the next day.
    EXPECT_EQ(DataDeTDateTime(36526.99), QDate(2000, 1, 1));
}

TEST(CrvUtil, ProgramFormatTexts)
{
    const QDateTime dt(QDate(2025, 3, 9), QTime(7, 4, 5, 6));
    EXPECT_EQ(FormatarDataHora(U("yyyy-mm-dd hh:nn:ss"), dt), U("2025-03-09 07:04:05"));
    EXPECT_EQ(FormatarDataHora(U("yyyymmddhhnnss"), dt), U("20250309070405"));
    EXPECT_EQ(FormatarDataHora(U("yymmddhhnn"), dt), U("2503090704"));
    // mm normally means the month, but right after hh it means minutes: 04 here, not 03.
    EXPECT_EQ(FormatarDataHora(U("hh:mm"), dt), U("07:04"));
    EXPECT_EQ(FormatarDataHora(U("dd/mm hh:nn:ss:zzz"), dt), U("09/03 07:04:05:006"));
    EXPECT_EQ(FormatarDataHora(U("dd/mm/yyyy \"às\" hh:nn"), dt), U("09/03/2025 às 07:04"));
}

TEST(CrvUtil, StateOffsets)
{
    const QDateTime dt(QDate(2025, 1, 15), QTime(10, 0));
    EXPECT_EQ(FusoHorarioUF(U("SP"), dt), U("-03:00"));
    // The state code is accepted in lower case too.
    EXPECT_EQ(FusoHorarioUF(U("am"), dt), U("-04:00"));
    EXPECT_EQ(FusoHorarioUF(U("AC"), dt), U("-05:00"));
    EXPECT_EQ(DataHoraComFusoUF(dt, U("MT")), U("2025-01-15T10:00:00-04:00"));
}

} // namespace

TEST(TrechoTexto, StartOfOutsideTextWithinTheLimit)
{
    const QString longo(300, u'x');
    EXPECT_EQ(TrechoDe(QStringLiteral("curto")), "curto");
    EXPECT_EQ(TrechoDe(QByteArray("  <a>\r\n\t <b/>  ")), "<a> <b/>");
    // The ellipsis counts towards the default limit of 200: 199 characters plus the mark.
    EXPECT_EQ(TrechoDe(longo), QString(199, u'x') + u'…');
    EXPECT_EQ(TrechoDe(longo, 60), QString(59, u'x') + u'…');
    EXPECT_EQ(TrechoDe(QString(200, u'x')), QString(200, u'x'));
    // blanks folded away before the cut still count as a cut
    EXPECT_EQ(TrechoDe(QStringLiteral("a") + QString(5000, u' ') + u'b'), QStringLiteral("a…"));
    // UTF-8 cut by the window: no broken character, no replacement mark
    const QString c = TrechoDe(QString(2000, u'ç').toUtf8());
    EXPECT_EQ(c, QString(199, u'ç') + u'…');
    // a character outside the BMP is never split
    QString emojis;
    // Each emoji takes two UTF-16 units. Of the 199 units left beside the ellipsis only 198 can
    // hold whole pairs, so the result may fall short of the limit.
    for (int i = 0; i < 300; ++i)
        emojis += QString::fromUtf8("\xF0\x9F\x98\x80");
    const QString e = TrechoDe(emojis);
    EXPECT_LE(e.size(), 200);
    EXPECT_FALSE(e.at(e.size() - 2).isHighSurrogate());
    EXPECT_TRUE(e.endsWith(u'…'));
}
