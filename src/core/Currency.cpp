/*
 * Does exact decimal arithmetic on a 64-bit count of ten-thousandths, and converts it to and from
 * text and double. Products and quotients are formed in 128 bits, rounded by `dividir` and
 * narrowed by `caber`, which throws instead of wrapping. Text is read by `parse`, which both the
 * XML and the Brazilian readers share, differing in the separators they pass. Writing goes the
 * other way, through `arredondado` and then `formatar`. The double versions of the rounding
 * functions at the end stand apart and work with tolerances.
 */
#include "Currency.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

using i128 = __int128;

// Gives 1 for `n` of zero or less. The callers here pass 0 to 4, far from the int64_t limit.
int64_t potencia10(int n)
{
    int64_t p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

// The value as the type's count, or the range error: a cast would wrap it into another amount.
int64_t caber(i128 v)
{
    if (v > std::numeric_limits<int64_t>::max() || v < std::numeric_limits<int64_t>::min())
        throw ECurrencyFaixa();
    return static_cast<int64_t>(v);
}

// num/den rounded by `modo`; den > 0.
int64_t dividir(i128 num, i128 den, Currency::Arredondamento modo)
{
    // The tie test below compares against `den`, so a negative divisor, as in 10 / -4, has its
    // sign moved to the numerator first.
    if (den < 0) {
        num = -num;
        den = -den;
    }
    i128 q = num / den;
    i128 r = num % den;
    if (r == 0 || modo == Currency::Arredondamento::Truncar)
        return caber(q);
    // The sign comes from `num` because the quotient may have lost it: -6/10 gives q = 0 with
    // remainder -6, and must still round to -1.
    const bool negativo = num < 0;
    if (r < 0)
        r = -r;
    // Doubling the remainder compares it with one half without leaving integers. With MeioPar,
    // 25/10 leaves q = 2 and an exact tie, and stays 2; 35/10 leaves q = 3, which is odd, and
    // becomes 4.
    const i128 dobro = r * 2;
    bool afasta = false;
    if (dobro > den)
        afasta = true;
    else if (dobro == den)
        afasta = (modo == Currency::Arredondamento::MeioLongeDoZero) || (q % 2 != 0);
    if (afasta)
        q += negativo ? -1 : 1;
    return caber(q);
}

// Every digit read as one decimal: `digitos` with the point after `ponto` of them (ponto may be
// negative or past the end once an exponent moved it). Exact: no double in between.
bool parse(QStringView texto, QChar sepDecimal, QChar sepMilhar, Currency& out)
{
    QString t = texto.trimmed().toString();
    // The prefix goes before the sign is looked for, so "R$ -5" is read and "-R$ 5" is refused.
    if (t.startsWith(QLatin1String("R$")))
        t = t.mid(2).trimmed();
    if (t.isEmpty())
        return false;
    bool negativo = false;
    int i = 0;
    if (t[0] == QLatin1Char('-') || t[0] == QLatin1Char('+')) {
        negativo = t[0] == QLatin1Char('-');
        i = 1;
    }
    QString digitos;
    int ponto = -1;
    bool viuDecimal = false;
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            // Zeros after the decimal separator are kept because they hold a place: "0.05" gives
            // `digitos` "05" with `ponto` 0.
            if (digitos.isEmpty() && c == QLatin1Char('0') && !viuDecimal)
                continue; // leading zeros of the integer part
            if (digitos.size() > 60)
                return false;
            digitos += c;
        } else if (c == sepDecimal && !viuDecimal) {
            viuDecimal = true;
            ponto = static_cast<int>(digitos.size());
        } else if (!sepMilhar.isNull() && c == sepMilhar && !viuDecimal) {
            continue;
        } else {
            break;
        }
    }
    // at least one digit before the exponent or the end ("0" was skipped as a leading zero)
    const QStringView antes = QStringView(t).left(i);
    if (!std::any_of(antes.begin(), antes.end(), [](QChar c) { return c.isDigit(); }))
        return false;
    if (ponto < 0)
        ponto = static_cast<int>(digitos.size());
    if (i < t.size()) {
        // exponent form ("1e+05", "5E-4"): only the point's form, as databases and XML write it
        if (!sepMilhar.isNull() || (t[i] != QLatin1Char('e') && t[i] != QLatin1Char('E')))
            return false;
        bool ok = false;
        const int expoente = t.mid(i + 1).toInt(&ok);
        if (!ok || t.mid(i + 1).contains(QLatin1Char(' ')) || expoente < -100 || expoente > 100)
            return false;
        // An exponent just moves the point, leaving the digits exact: "1e+05" has one digit and
        // `ponto` 6, while "5E-4" has one digit and `ponto` -3.
        ponto += expoente;
    }
    // the integer part and the fraction, by the point's place among the digits
    i128 inteiro = 0;
    // Places past the last digit count as zeros, so "1e+05" becomes 100000. Checking the limit at
    // each step also keeps a large exponent from overflowing the 128-bit accumulator.
    for (int k = 0; k < ponto; ++k) {
        inteiro = inteiro * 10 + (k < digitos.size() ? digitos[k].digitValue() : 0);
        if (inteiro > i128(922337203685477))
            return false;
    }
    i128 frac = 0;
    int casasFrac = 0;
    // A negative `ponto` starts the loop before the first digit, and those places enter as zeros:
    // "5E-4" reads 0, 0, 0, 5, giving four decimals and a count of 5. Stopping at 30 places keeps
    // `frac` within 128 bits.
    for (int k = qMin(ponto, 0); k < digitos.size() && casasFrac < 30; ++k) {
        if (k < ponto)
            continue;
        frac = frac * 10 + (k < 0 ? 0 : digitos[k].digitValue());
        ++casasFrac;
    }
    i128 bruto = inteiro * Currency::Escala;
    // Up to four decimals are scaled up: "12.5" has frac 5 with one place and adds 5000. Longer
    // fractions are divided down: "1.23455" gives 23455/10, a tie on the odd 2345, so 2346. A
    // carry reaches the integer part by itself, as "0.99995" adds 10000.
    if (casasFrac <= 4) {
        bruto += frac * potencia10(4 - casasFrac);
    } else {
        i128 den = 1;
        for (int k = 4; k < casasFrac; ++k)
            den *= 10;
        bruto += dividir(frac, den, Currency::Arredondamento::MeioPar);
    }
    if (bruto > std::numeric_limits<int64_t>::max())
        return false;
    // `out` is written only here, so a refused text leaves the caller's value as it was.
    out = Currency::FromRaw(static_cast<int64_t>(negativo ? -bruto : bruto));
    return true;
}

// The count rounded to `casas` decimals, in the wider type: the edges of the range round past it
// and are still written.
i128 arredondado(int64_t bruto, int casas, Currency::Arredondamento modo)
{
    if (casas >= 4)
        return bruto;
    // `passo` is the weight of the last decimal kept, 100 for two decimals. A count of 12350
    // (1.2350) gives q = 123 with remainder 50, a tie, and becomes 12400.
    const int64_t passo = potencia10(4 - qMax(casas, 0));
    i128 q = bruto / passo;
    const i128 r = bruto % passo;
    if (r != 0 && modo != Currency::Arredondamento::Truncar) {
        const i128 dobro = (r < 0 ? -r : r) * 2;
        if (dobro > passo || (dobro == passo && (modo == Currency::Arredondamento::MeioLongeDoZero || q % 2 != 0)))
            q += bruto < 0 ? -1 : 1;
    }
    return q * passo;
}

// Writes a count already rounded by the caller; `casas` only picks how many of the four decimals
// appear. With `exatoCurto` it is ignored and trailing zeros are dropped instead.
QString formatar(i128 bruto, int casas, QChar sepDecimal, QChar sepMilhar, bool exatoCurto)
{
    // built in a small buffer: this runs for every amount of every document written
    const bool negativo = bruto < 0;
    // Unsigned 64 bits hold the magnitude of the lowest count, which int64_t cannot, and also the
    // edges that rounding pushed past the range.
    const uint64_t a = negativo ? static_cast<uint64_t>(-bruto) : static_cast<uint64_t>(bruto);
    uint64_t inteiro = a / Currency::Escala;
    uint64_t frac = a % Currency::Escala;
    char digitos[24];
    int nd = 0;
    do {
        digitos[nd++] = static_cast<char>('0' + inteiro % 10);
        inteiro /= 10;
    } while (inteiro);
    char buf[64];
    int n = 0;
    if (negativo && a != 0)
        buf[n++] = '-';
    // A null QChar becomes 0 here, which turns grouping off. Otherwise a separator follows each
    // digit that has a nonzero multiple of three digits after it.
    const char milhar = sepMilhar.toLatin1();
    for (int i = nd - 1; i >= 0; --i) {
        buf[n++] = digitos[i];
        if (milhar && i > 0 && i % 3 == 0)
            buf[n++] = milhar;
    }
    char f[4];
    for (int i = 3; i >= 0; --i) {
        f[i] = static_cast<char>('0' + frac % 10);
        frac /= 10;
    }
    int nf = exatoCurto ? 4 : qBound(0, casas, 4);
    // 12.5 has the decimals 5000 and keeps one; a whole number keeps none and is written without
    // the separator.
    if (exatoCurto)
        while (nf > 0 && f[nf - 1] == '0')
            --nf;
    if (nf > 0) {
        buf[n++] = sepDecimal.toLatin1();
        for (int i = 0; i < nf; ++i)
            buf[n++] = f[i];
    }
    return QString::fromLatin1(buf, n);
}

} // namespace

ECurrencyFaixa::ECurrencyFaixa()
    : ECrvException(QStringLiteral("O valor calculado passa do limite que o sistema guarda "
                                   "(de -922.337.203.685.477,5808 a 922.337.203.685.477,5807). "
                                   "Confira os valores, quantidades e percentuais informados."))
{
}

Currency Currency::FromDouble(double d)
{
    const double escalado = d * Escala;
    // beyond the type a cast would wrap into a wrong (even negative) amount
    if (!std::isfinite(escalado) || std::fabs(escalado) >= 9.2233720368547e18)
        throw ECurrencyFaixa();
    // floor goes towards minus infinity, so the remainder is never negative and one tie rule
    // serves both signs: -2.5 gives -3 with 0.5 left, and the odd -3 moves up to -2. The 1e-9
    // margin absorbs binary noise around the half.
    double inteiro = std::floor(escalado);
    const double resto = escalado - inteiro;
    if (resto > 0.5 + 1e-9 || (std::fabs(resto - 0.5) <= 1e-9 && std::fmod(inteiro, 2.0) != 0.0))
        inteiro += 1.0;
    return FromRaw(static_cast<int64_t>(inteiro));
}

// The numerator must already be in ten-thousandths. For 7.5% of 10.00, raw 100000 * 75000 over 100
// * 10000 gives 7500, which is 0.75.
Currency Currency::DeFracao(__int128 numerador, __int128 denominador, Arredondamento modo)
{
    if (denominador == 0)
        throw std::domain_error("Divisão por zero");
    return FromRaw(dividir(numerador, denominador, modo));
}

Currency Currency::Arredondar(int casas, Arredondamento modo) const
{
    if (casas >= 4)
        return *this;
    if (casas < 0)
        casas = 0;
    const int64_t passo = potencia10(4 - casas);
    // Dividing by `passo` rounds and multiplying back restores the scale. The product is checked
    // again because rounding up near the limit can leave the range, where this throws although
    // `ToXml` and `ToBR` still write the value.
    return FromRaw(caber(static_cast<i128>(dividir(m_v, passo, modo)) * passo));
}

QString Currency::ToXml(int casas, Arredondamento modo) const
{
    if (casas < 0)
        return formatar(m_v, 4, QLatin1Char('.'), QChar(), true);
    return formatar(arredondado(m_v, casas, modo), casas, QLatin1Char('.'), QChar(), false);
}

QString Currency::ToBR(int casas, bool milhar, Arredondamento modo) const
{
    if (casas < 0)
        casas = 0;
    return formatar(arredondado(m_v, casas, modo), casas, QLatin1Char(','),
                    milhar ? QLatin1Char('.') : QChar(), false);
}

bool Currency::TryParseXml(QStringView texto, Currency& out)
{
    return parse(texto, QLatin1Char('.'), QChar(), out);
}

// The point is a thousands separator here, so "1.234" reads as 1234, while `TryParseXml` reads it
// as 1.234. Passing a separator also makes `parse` refuse exponents.
bool Currency::TryParseBR(QStringView texto, Currency& out)
{
    return parse(texto, QLatin1Char(','), QLatin1Char('.'), out);
}

// A refused text gives zero, so only `ok` tells it from a real "0".
Currency Currency::ParseXml(QStringView texto, bool* ok)
{
    Currency c;
    const bool r = TryParseXml(texto, c);
    if (ok)
        *ok = r;
    return r ? c : Currency();
}

Currency Currency::ParseBR(QStringView texto, bool* ok)
{
    Currency c;
    const bool r = TryParseBR(texto, c);
    if (ok)
        *ok = r;
    return r ? c : Currency();
}

// Widened before scaling, so that an integer too large reaches the range check instead of
// overflowing in the product.
Currency::Currency(long long inteiro) : m_v(caber(static_cast<i128>(inteiro) * Escala)) {}

Currency Currency::operator-() const { return FromRaw(caber(-static_cast<i128>(m_v))); }
Currency Currency::operator+(Currency o) const { return FromRaw(caber(static_cast<i128>(m_v) + o.m_v)); }
Currency Currency::operator-(Currency o) const { return FromRaw(caber(static_cast<i128>(m_v) - o.m_v)); }
Currency Currency::operator*(int n) const { return FromRaw(caber(static_cast<i128>(m_v) * n)); }

Currency Currency::operator*(Currency o) const
{
    // Both operands carry the scale, so one factor is divided out: 1.5 * 2.5 is 15000 * 25000 /
    // 10000 = 37500.
    return FromRaw(dividir(static_cast<i128>(m_v) * o.m_v, Escala, Arredondamento::MeioPar));
}

Currency Currency::operator/(Currency o) const
{
    if (o.m_v == 0)
        throw std::domain_error("Divisão por zero");
    // Dividing cancels the scale, so it is put back first: 10 / 4 is 100000 * 10000 / 40000 =
    // 25000.
    return FromRaw(dividir(static_cast<i128>(m_v) * Escala, o.m_v, Arredondamento::MeioPar));
}

Currency Currency::operator/(int n) const
{
    if (n == 0)
        throw std::domain_error("Divisão por zero");
    return FromRaw(dividir(m_v, n, Arredondamento::MeioPar));
}

Currency RoundABNT(Currency valor, int casas)
{
    return valor.Arredondar(casas, Currency::Arredondamento::MeioPar);
}

double RoundABNT(double valor, int casas)
{
    const double pot = std::pow(10.0, casas);
    const bool negativo = valor < 0;
    const double a = std::fabs(valor) * pot;
    double inteiro = std::floor(a);
    const double resto = a - inteiro;
    // A decimal tie seldom has an exact binary form, so anything this close to one half counts as
    // a tie: 101.499999 is treated as 101.5 and, 101 being odd, goes to 102.
    constexpr double tol = 0.00001;
    if (resto > 0.5 + tol)
        inteiro += 1;
    else if (std::fabs(resto - 0.5) <= tol && std::fmod(inteiro, 2.0) != 0.0)
        inteiro += 1;
    const double r = inteiro / pot;
    return negativo ? -r : r;
}

double ArredondarSimples(double valor, int casas)
{
    const double pot = std::pow(10.0, casas);
    // The nudge away from zero lets a half that landed just below, such as 100.4999999999, still
    // round to 101.
    return std::round(valor * pot + (valor >= 0 ? 1e-9 : -1e-9)) / pot;
}
