/*
 * Pins down the exact decimal arithmetic of Currency, which holds an amount as a 64-bit count of
 * ten-thousandths. Text is parsed from the Brazilian or the XML form into that count, calculated
 * with, and written back, and the tests compare either the raw count or the final text. Rounding
 * depends on the path: extra decimals, products and quotients send ties to the even digit, while
 * display sends them away from zero. Results outside the 64-bit range must throw instead of
 * wrapping.
 */
#include <gtest/gtest.h>

#include "Currency.h"

#include <functional>
#include <limits>

namespace {

// Short way to build an amount from XML text. It does not look at the success flag, so tests about
// refused text call the parsers directly.
Currency X(const char* s) { return Currency::ParseXml(QString::fromLatin1(s)); }

TEST(Currency, ParsesAndFormatsBothForms)
{
    // The raw value is the amount times 10000: 1234.56 is 12345600, and 0.0001 is 1, the smallest
    // step.
    struct Caso { const char* br; const char* xml; int64_t bruto; };
    const Caso casos[] = {
        {"1.234,56", "1234.56", 12345600},
        {"0,0001", "0.0001", 1},
        {"-12,5", "-12.5", -125000},
        {"1.000.000", "1000000", 10000000000},
    };
    for (const Caso& c : casos) {
        // The flags start false, so a parser that never sets them fails the check below; the tests
        // for refused text start them true for the same reason.
        bool ok1 = false, ok2 = false;
        EXPECT_EQ(Currency::ParseBR(QString::fromLatin1(c.br), &ok1).Raw(), c.bruto) << c.br;
        EXPECT_EQ(Currency::ParseXml(QString::fromLatin1(c.xml), &ok2).Raw(), c.bruto) << c.xml;
        EXPECT_TRUE(ok1 && ok2);
    }
    EXPECT_EQ(X("1234.56").ToBR(), QStringLiteral("1.234,56"));
    // With no argument, ToBR groups the thousands and fills up to two decimals.
    EXPECT_EQ(X("-1234567.5").ToBR(), QStringLiteral("-1.234.567,50"));
    EXPECT_EQ(X("1234.56").ToXml(2), QStringLiteral("1234.56"));
    // A count of -1 writes only the decimals that are needed, so 12.5 gets no trailing zero and 3
    // no decimal point.
    EXPECT_EQ(X("12.5").ToXml(-1), QStringLiteral("12.5"));
    EXPECT_EQ(X("3").ToXml(-1), QStringLiteral("3"));
    // The amount rounds to zero at two places, and the minus sign must go with it.
    EXPECT_EQ(X("-0.001").ToBR(2), QStringLiteral("0,00"));
    EXPECT_EQ(Currency::ParseBR(QStringLiteral("R$ 10,00")).Raw(), 100000);
}

TEST(Currency, RejectsMalformedText)
{
    for (const char* s : {"", "abc", "1,2,3", "--1", "1.2.3x", ","}) {
        bool ok = true;
        Currency::ParseBR(QString::fromLatin1(s), &ok);
        EXPECT_FALSE(ok) << s;
    }
    bool ok = true;
    // The comma is the decimal mark of the display form only; the XML form refuses it.
    Currency::ParseXml(QStringLiteral("1,5"), &ok);
    EXPECT_FALSE(ok);
}

// A database driver or another program may write a number in exponent form: read exactly, or
// refused; never zero.
TEST(Currency, ExponentFormsReadExactlyOrRefused)
{
    // For refused texts the raw value is a placeholder and is not compared. The limits sit one
    // step apart: 922337203685477.5807 is exactly INT64_MAX in ten-thousandths, and ...5808 is one
    // too many.
    struct Caso { const char* texto; bool ok; int64_t bruto; };
    const Caso casos[] = {
        {"1e+05", true, 1000000000},          {"1E5", true, 1000000000},
        {"1e-04", true, 1},                   {"5e-04", true, 5},
        {"-1e+05", true, -1000000000},        {"1.2e+06", true, 12000000000},
        {"1e+06", true, 10000000000},         {"9.99990000000001e+04", true, 999990000},
        {"0.0005", true, 5},                  {"922337203685477.5807", true, INT64_MAX},
        {"-922337203685477.5807", true, -INT64_MAX},
        {"9.223372036854775807e+14", true, INT64_MAX},
        {"922337203685477.5808", false, 0},   {"1e+15", false, 0},
        {"9999999999999999.99", false, 0},    {"1e", false, 0},
        {"e5", false, 0},                     {"1e5x", false, 0},
        {"1.5e+1000", false, 0},              {".e1", false, 0},
    };
    for (const Caso& c : casos) {
        Currency v;
        EXPECT_EQ(Currency::TryParseXml(QString::fromLatin1(c.texto), v), c.ok) << c.texto;
        if (c.ok) {
            EXPECT_EQ(v.Raw(), c.bruto) << c.texto;
        }
    }
    bool ok = true;
    Currency::ParseBR(QStringLiteral("1e+05"), &ok);
    EXPECT_FALSE(ok) << "the display form has no exponent";
}

TEST(Currency, ExtraDecimalsRoundHalfToEven)
{
    // In units of 0.0001 these are 0.5, 1.5 and 1.51: the first tie goes to 0, the second to 2,
    // and the third is above half and goes up anyway.
    EXPECT_EQ(X("0.00005").Raw(), 0);
    EXPECT_EQ(X("0.00015").Raw(), 2);
    EXPECT_EQ(X("0.000151").Raw(), 2);
}

TEST(Currency, ProductAndQuotientRoundTiesToEven)
{
    // 0.0001 * 0.5 = 0.00005 -> 0 (even), 0.0003 * 0.5 = 0.00015 -> 0.0002
    EXPECT_EQ((X("0.0001") * X("0.5")).Raw(), 0);
    EXPECT_EQ((X("0.0003") * X("0.5")).Raw(), 2);
    EXPECT_EQ((X("3") * X("1.99")).ToXml(2), QStringLiteral("5.97"));
    EXPECT_EQ((X("10") / X("3")).Raw(), 33333);
    // Checks the negative side with an integer divisor: -100000 / 3 is -33333.33, which goes to
    // the nearest unit, -33333; rounding down would give -33334.
    EXPECT_EQ((X("-10") / 3).Raw(), -33333);
    EXPECT_THROW(X("1") / X("0"), std::domain_error);
}

// A result the type cannot hold is refused with a message the person reads; it never wraps
// into another amount (a price raised 100000 % once came out as a different positive price).
TEST(Currency, ResultadoForaDaFaixaRecusadoNuncaDaVolta)
{
    const Currency maximo = Currency::FromRaw(std::numeric_limits<int64_t>::max());
    const Currency minimo = Currency::FromRaw(std::numeric_limits<int64_t>::min());
    const Currency grande = X("99999999999999.99");
    // Each calculation is wrapped in a function so that it runs inside the try below; evaluated
    // while the table is built, the first exception would end the test.
    struct Caso { const char* nome; std::function<Currency()> conta; };
    const Caso casos[] = {
        {"soma", [&] { return maximo + X("0.0001"); }},
        {"subtração", [&] { return minimo - X("0.0001"); }},
        {"soma acumulada", [&] { Currency c = maximo; c += X("1"); return c; }},
        {"subtração acumulada", [&] { Currency c = minimo; c -= X("1"); return c; }},
        {"oposto do mínimo", [&] { return -minimo; }},
        {"produto", [&] { return grande * X("1001"); }},
        {"produto por inteiro", [&] { return grande * 10; }},
        {"quociente", [&] { return grande / X("0.001"); }},
        {"inteiro grande", [&] { return Currency(1000000000000000LL); }},
        {"fração", [&] { return Currency::DeFracao(static_cast<__int128>(grande.Raw()) * 100100, 100); }},
        {"arredondamento", [&] { return maximo.Arredondar(0); }},
    };
    for (const Caso& c : casos) {
        try {
            const Currency r = c.conta();
            // Reached only if nothing was thrown; the wrong amount is printed to show what the
            // calculation turned into.
            ADD_FAILURE() << c.nome << " gave " << r.ToXml(4).toStdString();
        } catch (const ECurrencyFaixa& e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("922.337.203.685.477"))) << e.Message().toStdString();
        }
    }
    // the edges themselves are held
    EXPECT_EQ((maximo - X("0.0001") + X("0.0001")).Raw(), std::numeric_limits<int64_t>::max());
    EXPECT_EQ((minimo + X("1") - X("1")).Raw(), std::numeric_limits<int64_t>::min());
    // The product is 9223372036854775800 in raw units, 7 below the limit, so the range check must
    // look at the final result and not refuse too early.
    EXPECT_EQ((X("92233720368547.7580") * 10).ToXml(4), QStringLiteral("922337203685477.5800"));
    EXPECT_THROW(Currency::FromDouble(1e20), ECurrencyFaixa);
    // and written: a text rounds past the edge without failing
    EXPECT_EQ(maximo.ToXml(2), QStringLiteral("922337203685477.58"));
    // The exact minimum ends in 5808, so two places round it to ,58, beyond what the type holds.
    // Writing must therefore round in the text, not through another Currency.
    EXPECT_EQ(minimo.ToBR(2), QStringLiteral("-922.337.203.685.477,58"));
}

TEST(Currency, AbntRounding)
{
    struct Caso { const char* in; int casas; const char* out; };
    const Caso casos[] = {
        {"1.125", 2, "1.12"},   // exactly half, kept digit even
        {"1.135", 2, "1.14"},   // exactly half, kept digit odd -> up
        {"1.1251", 2, "1.13"},  // above half
        {"1.1249", 2, "1.12"},  // below half
        {"-1.135", 2, "-1.14"},
        {"2.5", 0, "2"},
        {"3.5", 0, "4"},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(RoundABNT(X(c.in), c.casas), X(c.out)) << c.in;
    EXPECT_DOUBLE_EQ(RoundABNT(1.125, 2), 1.12);
    EXPECT_DOUBLE_EQ(RoundABNT(1.135, 2), 1.14);
    // The double nearest to 2.675 lies slightly below it, so rounding its binary value would give
    // 2.67. The expected 2.68 means it is treated as the decimal 2.675, a tie after the odd digit
    // 7.
    EXPECT_DOUBLE_EQ(RoundABNT(2.675, 2), 2.68);
    // ArredondarSimples sends the tie up to 3, where RoundABNT gives 2 for the same 2.5.
    EXPECT_DOUBLE_EQ(ArredondarSimples(2.5, 0), 3.0);
    // RoundABNT gives 1.12 for this amount, so where that rule matters it must be applied before
    // the text is written.
    EXPECT_EQ(X("1.125").ToXml(2), QStringLiteral("1.13")); // display rounds half away from zero
}

} // namespace
