#pragma once

#include "CrvException.h"

#include <QString>
#include <QStringView>
#include <compare>
#include <cstdint>

// A sum, product or reading whose result the money type cannot hold; the message says the range.
class ECurrencyFaixa : public ECrvException
{
public:
    ECurrencyFaixa();
};

// Money and quantities: a signed 64-bit count of ten-thousandths (4 decimals).
// Never converted through double on the way to a stored or printed value.
class Currency
{
public:
    static constexpr int64_t Escala = 10000;

    enum class Arredondamento {
        MeioPar,            // ties to even (ABNT NBR 5891 on exact values)
        MeioLongeDoZero,    // ties away from zero
        Truncar             // towards zero
    };

    constexpr Currency() = default;
    constexpr Currency(int inteiro) : m_v(static_cast<int64_t>(inteiro) * Escala) {}
    Currency(long long inteiro);

    static constexpr Currency FromRaw(int64_t bruto) { Currency c; c.m_v = bruto; return c; }
    // The count of ten-thousandths numerador / denominador, rounded by `modo` (exact fractions
    // of raw values, such as a value times a rate over 100).
    static Currency DeFracao(__int128 numerador, __int128 denominador, Arredondamento modo = Arredondamento::MeioPar);
    // From a double (values read from Double fields); rounds half to even at 4 decimals. A value
    // the type cannot hold (or not finite) throws ECurrencyFaixa.
    static Currency FromDouble(double d);

    constexpr int64_t Raw() const { return m_v; }
    double ToDouble() const { return static_cast<double>(m_v) / Escala; }
    // Integer part, truncated towards zero.
    constexpr int64_t Trunc() const { return m_v / Escala; }
    constexpr bool IsZero() const { return m_v == 0; }

    // Rounds to `casas` decimals (0..4).
    Currency Arredondar(int casas, Arredondamento modo = Arredondamento::MeioPar) const;

    // "1234.56": point, no thousands separator; exactly `casas` decimals (rounded half away from zero
    // unless `modo` says otherwise). casas < 0 writes the shortest exact form ("12.5", "3").
    QString ToXml(int casas = 2, Arredondamento modo = Arredondamento::MeioLongeDoZero) const;
    // "1.234,56": Brazilian display form with thousands separators.
    QString ToBR(int casas = 2, bool milhar = true, Arredondamento modo = Arredondamento::MeioLongeDoZero) const;

    // Parses "1234.56" / "-0.5" / "12" / "1e+05" / "5E-4" (no thousands separator; the exponent
    // form is how a database driver or another program may write a number), exactly. More than
    // 4 decimals round half to even; a value beyond the type is refused.
    static bool TryParseXml(QStringView texto, Currency& out);
    // Parses "1.234,56" / "1234,56" / "R$ 1.234,56" / "-12". More than 4 decimals round half to even.
    static bool TryParseBR(QStringView texto, Currency& out);
    static Currency ParseXml(QStringView texto, bool* ok = nullptr);
    static Currency ParseBR(QStringView texto, bool* ok = nullptr);

    // Every operation whose result the type cannot hold throws ECurrencyFaixa; none wraps.
    Currency operator-() const;
    Currency operator+(Currency o) const;
    Currency operator-(Currency o) const;
    // Product of two fixed-point values, rounded to 4 decimals ties to even.
    Currency operator*(Currency o) const;
    // Quotient rounded to 4 decimals ties to even; division by zero throws std::domain_error.
    Currency operator/(Currency o) const;
    Currency operator*(int n) const;
    Currency operator/(int n) const;
    Currency& operator+=(Currency o) { return *this = *this + o; }
    Currency& operator-=(Currency o) { return *this = *this - o; }
    Currency& operator*=(Currency o) { return *this = *this * o; }
    Currency& operator/=(Currency o) { return *this = *this / o; }

    constexpr auto operator<=>(const Currency&) const = default;
    constexpr bool operator==(const Currency&) const = default;

private:
    int64_t m_v = 0;
};

// ABNT NBR 5891 rounding of a fixed-point value to `casas` decimals.
Currency RoundABNT(Currency valor, int casas = 2);
// ABNT NBR 5891 rounding of a double, comparing the remainder with a tolerance of 0.00001.
double RoundABNT(double valor, int casas = 2);
// Plain rounding, half away from zero.
double ArredondarSimples(double valor, int casas);
