/*
 * Turns a state code and a number into a registration string with matching check digits.
 * InscricaoEstadualValida picks the state's builder, which takes a fixed prefix plus pseudo-random
 * digits from Corpo, weighs them with Soma and appends the check digits. Where a state has two,
 * the order of the steps matters, because the later sum usually includes the digit just found.
 * Nothing is kept between calls, so the same state and number give the same string again.
 * InscricaoComDigitoErrado then spoils a finished one.
 */
#include "support/InscricaoEstadualTeste.h"

#include <random>
#include <vector>

namespace caravo::test {
namespace {

// `quantos` digits drawn from `n`, after `prefixo`.
QString Corpo(const QString& prefixo, int quantos, unsigned n)
{
    // The product wraps as unsigned arithmetic, which is harmless for a seed. The standard fixes
    // the output of mt19937, so a given `n` draws the same digits with any library; taking `% 10`
    // directly keeps that, where a standard distribution would not.
    std::mt19937 g(n * 2654435761u + 17);
    QString s = prefixo;
    for (int i = 0; i < quantos; ++i)
        s += QChar(u'0' + int(g() % 10));
    return s;
}

// Weights pair with digits from the left, and the weight list decides how many digits are read:
// `d` must have at least that many, and further ones are ignored.
int Soma(const QString& d, const std::vector<int>& pesos)
{
    int s = 0;
    for (size_t i = 0; i < pesos.size(); ++i)
        s += d.at(int(i)).digitValue() * pesos[i];
    return s;
}

// Weights from `maior` down to 2 over `n` digits.
std::vector<int> Decrescente(int maior)
{
    // Gives `maior` - 1 weights, so Decrescente(9) fits a body of exactly eight digits.
    std::vector<int> p;
    for (int w = maior; w >= 2; --w)
        p.push_back(w);
    return p;
}

// 11 minus the remainder, 0 when that is 10 or 11 (remainder 0 or 1).
int OnzeMenos(int soma)
{
    // A sum of 24 leaves 2 and gives 9; 23 leaves 1 and 22 leaves 0, and both give 0.
    const int d = 11 - soma % 11;
    return d >= 10 ? 0 : d;
}

// Callers reduce the value to 0..9 first; a two-digit value would lengthen the registration.
QString D(int x) { return QString::number(x); }

// AC and DF: 13 digits, two check digits over the 11 and 12 before them.
QString DoisDigitosAcDf(const QString& prefixo, unsigned n)
{
    QString s = Corpo(prefixo, 9, n);
    // The eleven weights need a two-digit prefix before the nine drawn digits. The next line has
    // twelve because it also weighs the digit appended here.
    s += D(OnzeMenos(Soma(s, {4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2})));
    s += D(OnzeMenos(Soma(s, {5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2})));
    return s;
}

// Nine digits, one check digit: weights 9 to 2, 11 minus the remainder (0 for 10 and 11).
QString NoveDigitos(const QString& prefixo, unsigned n)
{
    // The body is eight digits whatever the prefix length, to match the eight weights below.
    QString s = Corpo(prefixo, 8 - prefixo.size(), n);
    return s + D(OnzeMenos(Soma(s, Decrescente(9))));
}

QString Bahia(unsigned n)
{
    // Even `n` gives the nine-digit form and odd `n` the eight-digit one, so consecutive numbers
    // exercise both.
    const bool nove = n % 2 == 0;
    // the first digit (of 8) or the second (of 9) picks modulo 10 or 11
    QString s = Corpo(QString(), nove ? 7 : 6, n);
    const QChar decide = nove ? s.at(1) : s.at(0);
    const bool mod11 = decide == u'6' || decide == u'7' || decide == u'9';
    auto dv = [&](int soma) {
        if (mod11) {
            const int r = soma % 11;
            return r <= 1 ? 0 : 11 - r;
        }
        const int d = 10 - soma % 10;
        return d == 10 ? 0 : d;
    };
    const int tam = s.size();
    // the last digit first, over the body; then the first check digit over the body and it
    const int d2 = dv(Soma(s, Decrescente(tam + 1)));
    // The digit found first is written last. For the body 123456 (modulo 10), the first sum is 77,
    // so d2 is 3; 1234563 then sums to 104, so d1 is 6, and the result is 12345663.
    const int d1 = dv(Soma(s + D(d2), Decrescente(tam + 2)));
    return s + D(d1) + D(d2);
}

QString Goias(unsigned n)
{
    QString s;
    do
        s = Corpo(n % 2 ? QStringLiteral("10") : QStringLiteral("15"), 6, n++);
    while (s == QLatin1String("11094402"));
    const int r = Soma(s, Decrescente(9)) % 11;
    const int num = s.toInt();
    // Remainder 1 would give 10, which is no single digit: it becomes 1 when the eight-digit body
    // lies in this band and 0 outside it.
    const int d = r == 0 ? 0 : r == 1 ? (num >= 10103105 && num <= 10119997 ? 1 : 0) : 11 - r;
    return s + D(d);
}

QString Amapa(unsigned n)
{
    const QString s = Corpo(QStringLiteral("03"), 6, n);
    // The numeric value of the body, its leading zero dropped, selects the band: `p` is added to
    // the weighted sum and `dd` is the digit used when the result is 11.
    const int num = s.toInt();
    int p = 0, dd = 0;
    if (num <= 3017000) {
        p = 5;
        dd = 0;
    } else if (num <= 3019022) {
        p = 9;
        dd = 1;
    }
    // For 03012345 the band gives p = 5 and the weighted sum is 74; 79 leaves 2, so the digit is
    // 9.
    int d = 11 - (p + Soma(s, Decrescente(9))) % 11;
    if (d == 10)
        d = 0;
    else if (d == 11)
        d = dd;
    return s + D(d);
}

QString MinasGerais(unsigned n)
{
    const QString s = Corpo(QStringLiteral("062"), 8, n); // municipality, registration and order
    // the first check digit: a 0 after the municipality, alternate weights 1 and 2, the digits
    // of the products summed, up to the next ten
    const QString comZero = s.left(3) + QLatin1Char('0') + s.mid(3);
    int soma = 0;
    for (int i = 0; i < comZero.size(); ++i) {
        // A two-digit product counts as the sum of its digits: 9 doubled is 18 and adds 9.
        const int p = comZero.at(i).digitValue() * (i % 2 == 0 ? 1 : 2);
        soma += p / 10 + p % 10;
    }
    // A sum of 32 gives 8; the outer modulo turns the 10 of a sum such as 30 into 0.
    const int d1 = (10 - soma % 10) % 10;
    // The inserted zero served the first digit only; the second is weighed over the eleven
    // original digits and d1.
    const QString t = s + D(d1);
    const int r = Soma(t, {3, 2, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2}) % 11;
    return t + D(r < 2 ? 0 : 11 - r);
}

QString Parana(unsigned n)
{
    QString s = Corpo(QStringLiteral("9"), 7, n);
    s += D(OnzeMenos(Soma(s, {3, 2, 7, 6, 5, 4, 3, 2})));
    s += D(OnzeMenos(Soma(s, {4, 3, 2, 7, 6, 5, 4, 3, 2})));
    return s;
}

QString Pernambuco(unsigned n)
{
    QString s = Corpo(QStringLiteral("0"), 6, n);
    // Seven weights for the seven-digit body, then eight once this digit has joined it.
    s += D(OnzeMenos(Soma(s, Decrescente(8))));
    s += D(OnzeMenos(Soma(s, Decrescente(9))));
    return s;
}

QString RioDeJaneiro(unsigned n)
{
    const QString s = Corpo(QStringLiteral("8"), 6, n);
    const int r = Soma(s, {2, 7, 6, 5, 4, 3, 2}) % 11;
    return s + D(r <= 1 ? 0 : 11 - r);
}

// AL and RN: the sum times 10, modulo 11 (10 becomes 0).
QString VezesDez(const QString& prefixo, unsigned n)
{
    const QString s = Corpo(prefixo, 8 - prefixo.size(), n);
    // Ten is -1 modulo 11, so this agrees with OnzeMenos: a sum of 24 gives 240, which leaves 9.
    const int d = Soma(s, Decrescente(9)) * 10 % 11;
    return s + D(d == 10 ? 0 : d);
}

QString RioGrandeDoSul(unsigned n)
{
    const QString s = Corpo(QStringLiteral("096"), 6, n);
    return s + D(OnzeMenos(Soma(s, {2, 9, 8, 7, 6, 5, 4, 3, 2})));
}

QString Rondonia(unsigned n)
{
    const QString s = Corpo(QStringLiteral("00000001"), 5, n);
    int d = 11 - Soma(s, {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2}) % 11;
    // Unlike OnzeMenos, 11 becomes 1 here and only 10 becomes 0.
    if (d >= 10)
        d -= 10;
    return s + D(d);
}

QString Roraima(unsigned n)
{
    const QString s = Corpo(QStringLiteral("24"), 6, n);
    // The remainder modulo 9 is already a single digit, 0 to 8, and is used as it is.
    return s + D(Soma(s, {1, 2, 3, 4, 5, 6, 7, 8}) % 9);
}

QString MatoGrosso(unsigned n)
{
    const QString s = Corpo(QStringLiteral("0013"), 6, n);
    const int r = Soma(s, {3, 2, 9, 8, 7, 6, 5, 4, 3, 2}) % 11;
    return s + D(r < 2 ? 0 : 11 - r);
}

QString MatoGrossoDoSul(unsigned n)
{
    const QString s = Corpo(QStringLiteral("28"), 6, n);
    const int r = Soma(s, Decrescente(9)) % 11;
    const int d = r == 0 ? 0 : 11 - r;
    return s + D(d > 9 ? 0 : d);
}

QString Amazonas(unsigned n)
{
    const QString s = Corpo(QStringLiteral("04"), 6, n);
    const int soma = Soma(s, Decrescente(9));
    int d;
    if (soma < 11)
        d = 11 - soma;
    else {
        const int r = soma % 11;
        d = r <= 1 ? 0 : 11 - r;
    }
    return s + D(d);
}

// SP's trade registration: 12 digits, check digits in the 9th and the 12th, each the remainder
// modulo 11 taking its last digit.
QString SaoPaulo(unsigned n)
{
    QString s = Corpo(QStringLiteral("1"), 7, n);
    s += D(Soma(s, {1, 3, 4, 5, 6, 7, 8, 10}) % 11 % 10);
    // The shifted seed starts another sequence; with `n` itself these two digits would repeat the
    // first two drawn for the body.
    s += Corpo(QString(), 2, n + 7919);
    s += D(Soma(s, {3, 2, 10, 9, 8, 7, 6, 5, 4, 3, 2}) % 11 % 10);
    return s;
}

} // namespace

// Each code listed has its branch in InscricaoEstadualValida; one added here alone would get an
// empty registration.
QStringList UnidadesDaFederacao()
{
    return {QStringLiteral("AC"), QStringLiteral("AL"), QStringLiteral("AM"), QStringLiteral("AP"), QStringLiteral("BA"),
            QStringLiteral("CE"), QStringLiteral("DF"), QStringLiteral("ES"), QStringLiteral("GO"), QStringLiteral("MA"),
            QStringLiteral("MG"), QStringLiteral("MS"), QStringLiteral("MT"), QStringLiteral("PA"), QStringLiteral("PB"),
            QStringLiteral("PE"), QStringLiteral("PI"), QStringLiteral("PR"), QStringLiteral("RJ"), QStringLiteral("RN"),
            QStringLiteral("RO"), QStringLiteral("RR"), QStringLiteral("RS"), QStringLiteral("SC"), QStringLiteral("SE"),
            QStringLiteral("SP"), QStringLiteral("TO")};
}

QString InscricaoEstadualValida(const QString& uf, unsigned n)
{
    // Lower-case codes are accepted; a code that matches no branch returns an empty string.
    const QString u = uf.toUpper();
    if (u == u"AC") return DoisDigitosAcDf(QStringLiteral("01"), n);
    if (u == u"DF") return DoisDigitosAcDf(QStringLiteral("07"), n);
    if (u == u"AL") return VezesDez(QStringLiteral("240"), n);
    if (u == u"RN") return VezesDez(QStringLiteral("20"), n);
    if (u == u"AP") return Amapa(n);
    if (u == u"AM") return Amazonas(n);
    if (u == u"BA") return Bahia(n);
    if (u == u"CE") return NoveDigitos(QStringLiteral("06"), n);
    if (u == u"ES") return NoveDigitos(QStringLiteral("08"), n);
    if (u == u"MA") return NoveDigitos(QStringLiteral("12"), n);
    if (u == u"PA") return NoveDigitos(QStringLiteral("15"), n);
    if (u == u"PB") return NoveDigitos(QStringLiteral("16"), n);
    if (u == u"PI") return NoveDigitos(QStringLiteral("19"), n);
    if (u == u"SC") return NoveDigitos(QStringLiteral("25"), n);
    if (u == u"SE") return NoveDigitos(QStringLiteral("27"), n);
    if (u == u"TO") return NoveDigitos(QStringLiteral("29"), n);
    if (u == u"GO") return Goias(n);
    if (u == u"MT") return MatoGrosso(n);
    if (u == u"MS") return MatoGrossoDoSul(n);
    if (u == u"MG") return MinasGerais(n);
    if (u == u"PR") return Parana(n);
    if (u == u"PE") return Pernambuco(n);
    if (u == u"RJ") return RioDeJaneiro(n);
    if (u == u"RS") return RioGrandeDoSul(n);
    if (u == u"RO") return Rondonia(n);
    if (u == u"RR") return Roraima(n);
    if (u == u"SP") return SaoPaulo(n);
    return {};
}

QString InscricaoComDigitoErrado(const QString& ie)
{
    if (ie.isEmpty())
        return ie;
    // Adding 1 modulo 10 always changes the digit (9 becomes 0) and keeps the length; empty input
    // was returned unchanged above.
    const int d = ie.back().digitValue();
    return ie.left(ie.size() - 1) + QString::number((d + 1) % 10);
}

} // namespace caravo::test
