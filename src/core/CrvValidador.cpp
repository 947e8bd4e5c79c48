/*
 * Checks and formats Brazilian document numbers, postal codes, phone numbers and GTINs. Input is
 * first stripped of blanks and punctuation, then sent by document type to a routine that returns
 * an error text, where empty means valid; state registrations pick their rule from a table keyed
 * by state. Formatting takes a separate path that looks at the digits and their count, not at
 * check digits, and hands back the original text when no mask fits. The helpers index digits
 * without testing them, so length and digit checks must come before any sum.
 */
#include "CrvValidador.h"

#include <initializer_list>

namespace {

// Used by the free functions; TCrvValidador strips whatever its own IgnorarChar holds instead.
const QString kIgnorarPadrao = QStringLiteral("./-");

// The document with blanks trimmed and the ignored characters removed.
QString Limpar(const QString& documento, const QString& ignorar)
{
    // Trimming touches the ends only. A blank inside the number stays unless `ignorar` lists it,
    // and then fails the digit tests later.
    QString r;
    const QString t = documento.trimmed();
    r.reserve(t.size());
    for (const QChar c : t)
        if (!ignorar.contains(c))
            r.append(c);
    return r;
}

// True for an empty text, so callers test emptiness or length as well. Only ASCII '0'..'9' pass,
// which is what Dig needs; other Unicode digits are refused.
bool SoDigitos(const QString& s)
{
    for (const QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// Value of one digit. There is no check here: `i` must be inside the text and the character must
// be '0'..'9', or the result is meaningless.
int Dig(const QString& s, int i)
{
    return s.at(i).unicode() - '0';
}

// Also true for an empty text; ErroFormaCPFCNPJ has already returned by then for that case.
bool TodosIguais(const QString& s)
{
    for (const QChar c : s)
        if (c != s.at(0))
            return false;
    return true;
}

// Sum of s[inicio + i] * pesos[i].
int Soma(const QString& s, std::initializer_list<int> pesos, int inicio = 0)
{
    // Reads one digit per weight, so the text must hold at least `inicio` plus the number of
    // weights. Rules test the size first and rely on && or an early return to keep short texts
    // away from here.
    int soma = 0;
    int i = inicio;
    for (const int p : pesos)
        soma += Dig(s, i++) * p;
    return soma;
}

// Weights n, n-1, ..., 2 over the first n-1 digits from `inicio`.
int SomaDecrescente(const QString& s, int n, int inicio = 0)
{
    // With n = 9 it reads eight digits with weights 9 down to 2, leaving the ninth, the check
    // digit, out of the sum.
    int soma = 0;
    for (int p = n, i = inicio; p >= 2; --p, ++i)
        soma += Dig(s, i) * p;
    return soma;
}

// The usual modulo-11 digit: 0 when the remainder is 0 or 1, else 11 - remainder.
int Mod11(int soma)
{
    // Remainders 0 and 1 would give 11 and 10, which do not fit in one digit. A sum of 102 leaves
    // 3 and gives 8; a sum of 120 leaves 10 and gives 1.
    const int r = soma % 11;
    return r < 2 ? 0 : 11 - r;
}

// The modulo-11 digit with 10 and 11 taken as their last figure (10 -> 0, 11 -> 1).
int Mod11Subtrai10(int soma)
{
    // Differs from Mod11 only when the remainder is 0: the result is 1 here and 0 there. A
    // remainder of 1 gives 0 in both, so the two are not interchangeable.
    const int d = 11 - soma % 11;
    return d > 9 ? d - 10 : d;
}

// Places the digits of `s` in the '9' slots of `mascara`.
QString AplicarMascara(const QString& s, const QString& mascara)
{
    // `s` needs at least as many characters as the mask has '9's, since each slot takes the next
    // one without a bounds check. Callers compare the size with ContarNoves or use a mask chosen
    // for that length.
    QString r;
    int i = 0;
    for (const QChar m : mascara) {
        if (m == QLatin1Char('9'))
            r.append(s.at(i++));
        else
            r.append(m);
    }
    return r;
}

int ContarNoves(const QString& mascara)
{
    return int(mascara.count(QLatin1Char('9')));
}

// ---- CPF / CNPJ / CEP --------------------------------------------------------------------

// Checks shared by CPF and CNPJ before their check digits: present, digits only, the right
// length, and not one digit repeated (those pass the digit rule but are never issued).
QString ErroFormaCPFCNPJ(const QString& d, const QString& nome, int tamanho)
{
    // Emptiness goes first because the digit and repetition tests both accept an empty text. Once
    // this returns no error, callers may index all `tamanho` digits.
    if (d.isEmpty())
        return nome + QStringLiteral(" não informado");
    if (!SoDigitos(d))
        return nome + QStringLiteral(" inválido: contém caracteres que não são dígitos");
    if (d.size() != tamanho)
        return nome + QStringLiteral(" inválido: deve conter %1 dígitos").arg(tamanho);
    if (TodosIguais(d))
        return nome + QStringLiteral(" inválido: dígitos todos iguais");
    return {};
}

// Each digit is the weighted sum times 10, modulo 11, with 10 written as 0. For 111.444.777-35 the
// first sum is 162, and 1620 % 11 = 3; the second, which includes that 3, is 204, and 2040 % 11 =
// 5.
QString ErroCPF(const QString& d)
{
    const QString erro = ErroFormaCPFCNPJ(d, QStringLiteral("CPF"), 11);
    if (!erro.isEmpty())
        return erro;
    int dv1 = SomaDecrescente(d, 10) * 10 % 11;
    if (dv1 == 10)
        dv1 = 0;
    int dv2 = SomaDecrescente(d, 11) * 10 % 11;
    if (dv2 == 10)
        dv2 = 0;
    if (dv1 != Dig(d, 9) || dv2 != Dig(d, 10))
        return QStringLiteral("CPF inválido: dígito verificador não confere");
    return {};
}

// The weights run 2 to 9 from the right and then start again at 2. For 11.222.333/0001-81 the
// first sum is 102, giving 8; the second also covers that 8 and is 120, giving 1.
QString ErroCNPJ(const QString& d)
{
    const QString erro = ErroFormaCPFCNPJ(d, QStringLiteral("CNPJ"), 14);
    if (!erro.isEmpty())
        return erro;
    const int dv1 = Mod11(Soma(d, {5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2}));
    const int dv2 = Mod11(Soma(d, {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2}));
    if (dv1 != Dig(d, 12) || dv2 != Dig(d, 13))
        return QStringLiteral("CNPJ inválido: dígito verificador não confere");
    return {};
}

// Tests the shape and refuses eight zeros; it does not look up whether the code exists.
QString ErroCEP(const QString& d)
{
    if (d.isEmpty())
        return QStringLiteral("CEP não informado");
    if (!SoDigitos(d) || d.size() != 8)
        return QStringLiteral("CEP inválido: deve conter 8 dígitos");
    if (d == QLatin1String("00000000"))
        return QStringLiteral("CEP inválido");
    return {};
}

// ---- GTIN --------------------------------------------------------------------------------

struct Faixa {
    // Both ends are part of the range.
    int de, ate;
};

// GS1 prefixes open for trade items (member organisations, ISSN/ISBN, GTIN-8 office).
// Restricted-circulation (020-029, 040-049, 200-299) and coupon (050-059, 980-999)
// prefixes are left out on purpose.
constexpr Faixa kPrefixosGS1[] = {
    {0, 19},    {30, 39},   {60, 139},  {300, 379}, {380, 380}, {383, 383}, {385, 385},
    {387, 387}, {389, 390}, {400, 440}, {450, 459}, {460, 469}, {470, 489}, {490, 499},
    {500, 509}, {520, 521}, {528, 531}, {535, 535}, {539, 549}, {560, 560}, {569, 579},
    {590, 590}, {594, 594}, {599, 601}, {603, 609}, {611, 613}, {615, 631}, {640, 649},
    {680, 681}, {690, 709}, {729, 746}, {750, 750}, {754, 755}, {759, 771}, {773, 773},
    {775, 775}, {777, 780}, {784, 784}, {786, 786}, {789, 790}, {800, 850}, {858, 860},
    {865, 865}, {867, 881}, {883, 885}, {888, 888}, {890, 890}, {893, 894}, {896, 896},
    {899, 919}, {930, 952}, {955, 955}, {958, 958}, {960, 969}, {977, 979},
};

// Takes the three-digit prefix as a number, so "001" arrives as 1 and falls in 0..19.
bool PrefixoAberto(int prefixo)
{
    for (const Faixa& f : kPrefixosGS1)
        if (prefixo >= f.de && prefixo <= f.ate)
            return true;
    return false;
}

bool TamanhoGTIN(qsizetype n)
{
    return n == 8 || n == 12 || n == 13 || n == 14;
}

// Looks at the prefix alone and ignores the check digit. The shape test is repeated here because
// docPrefixoGTIN reaches this function without going through ErroGTIN.
QString ErroPrefixoGTIN(const QString& d)
{
    if (!SoDigitos(d) || !TamanhoGTIN(d.size()))
        return QStringLiteral("GTIN inválido: deve conter 8, 12, 13 ou 14 dígitos");
    // Padding to 14 puts the prefix at the same place for 12, 13 and 14 digits: a number starting
    // with 789 becomes "0789..." and mid(1, 3) reads 789.
    const QString g = d.rightJustified(14, QLatin1Char('0'));
    bool aberto;
    // Eight digits padded to 14 start with six zeros. The original length is no longer considered,
    // so a longer number with that many leading zeros after padding is also read as a GTIN-8.
    if (g.startsWith(QLatin1String("000000"))) {
        // A GTIN-8: prefixes 0 and 2 are restricted-circulation numbers.
        const QString g8 = g.mid(6);
        aberto = g8.at(0) != QLatin1Char('0') && g8.at(0) != QLatin1Char('2')
                 && PrefixoAberto(g8.left(3).toInt());
    } else {
        // The indicator digit of a GTIN-14 is not part of the prefix; a GTIN-12 reads as
        // a GTIN-13 with a leading zero.
        aberto = PrefixoAberto(g.mid(1, 3).toInt());
    }
    return aberto ? QString() : QStringLiteral("GTIN com prefixo inválido");
}

QString ErroGTIN(const QString& d)
{
    if (d.isEmpty())
        return QStringLiteral("GTIN não informado");
    if (!SoDigitos(d) || !TamanhoGTIN(d.size()))
        return QStringLiteral("GTIN inválido: deve conter 8, 12, 13 ou 14 dígitos");
    // The check digit is worked out over everything but the last digit. It is tested before the
    // prefix, so a number wrong in both reports the check digit.
    if (DigitoGTIN(d.left(d.size() - 1)) != Dig(d, int(d.size()) - 1))
        return QStringLiteral("GTIN inválido: dígito verificador não confere");
    return ErroPrefixoGTIN(d);
}

// ---- State registration ------------------------------------------------------------------

bool EhIsento(const QString& ie)
{
    // Accepts any letter case and surrounding blanks; the word must stand alone.
    return ie.trimmed().compare(QLatin1String("ISENTO"), Qt::CaseInsensitive) == 0;
}

bool ComecaCom(const QString& d, std::initializer_list<const char*> prefixos)
{
    for (const char* p : prefixos)
        if (d.startsWith(QLatin1String(p)))
            return true;
    return false;
}

// Acre and Distrito Federal: 13 digits, two modulo-11 digits.
bool IE_ACDF(const QString& d, std::initializer_list<const char*> prefixos)
{
    // The size test must stay first, since it keeps the sums from reading past the end. The second
    // sum takes in the first check digit.
    return d.size() == 13 && ComecaCom(d, prefixos)
           && Mod11(Soma(d, {4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2})) == Dig(d, 11)
           && Mod11(Soma(d, {5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2})) == Dig(d, 12);
}

// Nine digits, weights 9..2, the usual modulo-11 digit.
bool IE_Mod11_9(const QString& d)
{
    return d.size() == 9 && Mod11(SomaDecrescente(d, 9)) == Dig(d, 8);
}

bool IE_AL(const QString& d)
{
    // The third digit must be one of 0, 3, 5, 7 or 8; it is read only after the size is known to
    // be 9.
    if (d.size() != 9 || !d.startsWith(QLatin1String("24"))
        || !QStringLiteral("03578").contains(d.at(2)))
        return false;
    int dv = SomaDecrescente(d, 9) * 10 % 11;
    if (dv == 10)
        dv = 0;
    return dv == Dig(d, 8);
}

bool IE_AP(const QString& d)
{
    if (d.size() != 9 || !d.startsWith(QLatin1String("03")))
        return false;
    // The first eight digits as a number select a constant added to the sum (`p`) and the digit
    // used when the result is 11 (`dvOnze`). Outside both ranges the two stay 0.
    const int numero = d.left(8).toInt();
    int p = 0, dvOnze = 0;
    if (numero >= 3000001 && numero <= 3017000) {
        p = 5;
    } else if (numero >= 3017001 && numero <= 3019022) {
        p = 9;
        dvOnze = 1;
    }
    // For 030123459 the number 3012345 falls in the first range, so p = 5; the sum is 74, 79 % 11
    // = 2, and 11 - 2 gives the final 9.
    int dv = 11 - (p + SomaDecrescente(d, 9)) % 11;
    if (dv == 10)
        dv = 0;
    else if (dv == 11)
        dv = dvOnze;
    return dv == Dig(d, 8);
}

bool IE_AM(const QString& d)
{
    if (d.size() != 9)
        return false;
    const int soma = SomaDecrescente(d, 9);
    // Departs from Mod11 only for a sum of 0: the result is 11, which no digit equals, so a number
    // made of zeros is refused instead of passing with digit 0.
    const int dv = soma < 11 ? 11 - soma : Mod11(soma);
    return dv == Dig(d, 8);
}

bool IE_BA(const QString& d)
{
    if (d.size() != 8 && d.size() != 9)
        return false;
    const int n = int(d.size());
    // The first digit (second, for nine digits) picks modulo 10 or 11.
    const bool modulo10 = QStringLiteral("0123458").contains(d.at(n == 8 ? 0 : 1));
    // Turns a sum into a check digit under the chosen modulus; both check digits use the same one.
    auto digito = [modulo10](int soma) {
        if (modulo10) {
            const int r = soma % 10;
            return r == 0 ? 0 : 10 - r;
        }
        return Mod11(soma);
    };
    // The last digit is worked out first, over the base; then the one before it, over the
    // base followed by the last digit.
    const QString base = d.left(n - 2);
    // For 12345663 the first digit picks modulo 10. The base 123456 sums to 77, giving 3 as the
    // last digit; 1234563 then sums to 104, giving 6 as the one before it.
    const int dv2 = digito(SomaDecrescente(base, n - 1));
    const QString comDv2 = base + d.at(n - 1);
    const int dv1 = digito(SomaDecrescente(comDv2, n));
    return dv1 == Dig(d, n - 2) && dv2 == Dig(d, n - 1);
}

bool IE_GO(const QString& d)
{
    if (d.size() != 9 || !ComecaCom(d, {"10", "11", "15", "20", "21", "22", "23", "24", "25",
                                        "26", "27", "28", "29"}))
        return false;
    // This one number was issued with either final digit.
    if (d.startsWith(QLatin1String("11094402")))
        return d.at(8) == QLatin1Char('0') || d.at(8) == QLatin1Char('1');
    // Mod11 does not serve here because remainder 1 gives 1 for numbers from 10103105 to 10119997
    // and 0 for the others.
    const int r = SomaDecrescente(d, 9) % 11;
    const int numero = d.left(8).toInt();
    int dv;
    if (r == 0)
        dv = 0;
    else if (r == 1)
        dv = (numero >= 10103105 && numero <= 10119997) ? 1 : 0;
    else
        dv = 11 - r;
    return dv == Dig(d, 8);
}

// Expects the full 11 digits; CompletarIE has already restored leading zeros. For 00130000019 the
// sum is 35, the remainder 2 and the digit 9.
bool IE_MT(const QString& d)
{
    return d.size() == 11 && Mod11(Soma(d, {3, 2, 9, 8, 7, 6, 5, 4, 3, 2})) == Dig(d, 10);
}

bool IE_MG(const QString& d)
{
    if (d.size() != 13)
        return false;
    // First digit: a zero after the municipality code, weights 1,2,1,2..., the figures of
    // the products added up, then the distance to the next multiple of ten.
    const QString aux = d.left(3) + QLatin1Char('0') + d.mid(3, 8);
    int soma = 0;
    for (int i = 0; i < aux.size(); ++i) {
        const int produto = Dig(aux, i) * (i % 2 == 0 ? 1 : 2);
        soma += produto / 10 + produto % 10;
    }
    // The outer % 10 turns 10 into 0 when the sum is already a multiple of ten.
    const int dv1 = (10 - soma % 10) % 10;
    // This sum runs over the number as written, without the inserted zero, and includes the first
    // check digit. In the same example it is 219, remainder 10, digit 1.
    const int dv2 = Mod11(Soma(d, {3, 2, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2}));
    return dv1 == Dig(d, 11) && dv2 == Dig(d, 12);
}

bool IE_PR(const QString& d)
{
    return d.size() == 10 && Mod11(Soma(d, {3, 2, 7, 6, 5, 4, 3, 2})) == Dig(d, 8)
           && Mod11(Soma(d, {4, 3, 2, 7, 6, 5, 4, 3, 2})) == Dig(d, 9);
}

// The length picks the rule: nine digits carry two check digits, the second covering the first,
// while fourteen carry one.
bool IE_PE(const QString& d)
{
    if (d.size() == 9)
        return Mod11(SomaDecrescente(d, 8)) == Dig(d, 7) && Mod11(SomaDecrescente(d, 9)) == Dig(d, 8);
    if (d.size() == 14)  // the former 14-digit registration
        return Mod11Subtrai10(Soma(d, {5, 4, 3, 2, 1, 9, 8, 7, 6, 5, 4, 3, 2})) == Dig(d, 13);
    return false;
}

bool IE_RJ(const QString& d)
{
    return d.size() == 8 && Mod11(Soma(d, {2, 7, 6, 5, 4, 3, 2})) == Dig(d, 7);
}

bool IE_RN(const QString& d)
{
    if ((d.size() != 9 && d.size() != 10) || !d.startsWith(QLatin1String("20")))
        return false;
    // The weights start at the length itself, 9 or 10, so one formula serves both sizes. For
    // 200400401 the sum is 54, and 540 % 11 = 1.
    const int n = int(d.size());
    int dv = SomaDecrescente(d, n) * 10 % 11;
    if (dv == 10)
        dv = 0;
    return dv == Dig(d, n - 1);
}

bool IE_RS(const QString& d)
{
    return d.size() == 10 && Mod11(Soma(d, {2, 9, 8, 7, 6, 5, 4, 3, 2})) == Dig(d, 9);
}

bool IE_RO(const QString& d)
{
    if (d.size() == 14)
        return Mod11Subtrai10(Soma(d, {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2})) == Dig(d, 13);
    // The sum starts at index 3, so the municipality code does not affect the check digit. For
    // 101625213 the digits 62521 sum to 74, remainder 8, digit 3.
    if (d.size() == 9)  // the former registration: municipality code, 5 digits, check digit
        return Mod11Subtrai10(Soma(d, {6, 5, 4, 3, 2}, 3)) == Dig(d, 8);
    return false;
}

bool IE_RR(const QString& d)
{
    // The remainder of 9 is itself the check digit, so it is at most 8. For 240066281 the sum is
    // 154, and 154 % 9 = 1.
    return d.size() == 9 && d.startsWith(QLatin1String("24"))
           && Soma(d, {1, 2, 3, 4, 5, 6, 7, 8}) % 9 == Dig(d, 8);
}

bool IE_SP(const QString& ie)
{
    // Rural producer: "P", 8 digits, check digit, 3 digits.
    if (ie.startsWith(QLatin1Char('P'), Qt::CaseInsensitive)) {
        // ErroIE lets this form through without a digit test because of its letter, so the rest is
        // tested here. The last three digits take no part in the check.
        const QString d = ie.mid(1);
        return d.size() == 12 && SoDigitos(d)
               && Soma(d, {1, 3, 4, 5, 6, 7, 8, 10}) % 11 % 10 == Dig(d, 8);
    }
    // The check digits sit at positions 9 and 12, and a remainder of 10 counts as 0. For
    // 110042490114 the sums are 164, remainder 10, digit 0, and 125, remainder 4, digit 4.
    return ie.size() == 12 && SoDigitos(ie)
           && Soma(ie, {1, 3, 4, 5, 6, 7, 8, 10}) % 11 % 10 == Dig(ie, 8)
           && Soma(ie, {3, 2, 10, 9, 8, 7, 6, 5, 4, 3, 2}) % 11 % 10 == Dig(ie, 11);
}

bool IE_TO(const QString& d)
{
    if (d.size() == 9)
        return IE_Mod11_9(d);
    if (d.size() != 11 || !ComecaCom(d.mid(2, 2), {"01", "02", "03", "99"}))
        return false;
    // The company-type figures (third and fourth) stay out of the sum.
    const QString base = d.left(2) + d.mid(4, 6);
    return Mod11(SomaDecrescente(base, 9)) == Dig(d, 10);
}

bool IE_Mod11_9Prefixo(const QString& d, std::initializer_list<const char*> prefixos)
{
    return ComecaCom(d, prefixos) && IE_Mod11_9(d);
}

// A state and its rule. `valida` gets a text already stripped and completed, with digits only
// except for the SP form starting with "P"; each rule must test the length itself.
struct RegraIE {
    const char* uf;
    bool (*valida)(const QString&);
};

// Lambdas without captures convert to plain function pointers, which lets entries with fixed
// prefixes share the table with the named rules.
const RegraIE kRegrasIE[] = {
    {"AC", [](const QString& d) { return IE_ACDF(d, {"01"}); }},
    {"AL", IE_AL},
    {"AP", IE_AP},
    {"AM", IE_AM},
    {"BA", IE_BA},
    {"CE", IE_Mod11_9},
    {"DF", [](const QString& d) { return IE_ACDF(d, {"07", "08"}); }},
    {"ES", IE_Mod11_9},
    {"GO", IE_GO},
    {"MA", [](const QString& d) { return IE_Mod11_9Prefixo(d, {"12"}); }},
    {"MT", IE_MT},
    {"MS", [](const QString& d) { return IE_Mod11_9Prefixo(d, {"28", "50"}); }},
    {"MG", IE_MG},
    {"PA", [](const QString& d) { return IE_Mod11_9Prefixo(d, {"15", "75", "76", "77", "78", "79"}); }},
    {"PB", IE_Mod11_9},
    {"PR", IE_PR},
    {"PE", IE_PE},
    {"PI", IE_Mod11_9},
    {"RJ", IE_RJ},
    {"RN", IE_RN},
    {"RS", IE_RS},
    {"RO", IE_RO},
    {"RR", IE_RR},
    {"SC", IE_Mod11_9},
    {"SP", IE_SP},
    {"SE", IE_Mod11_9},
    {"TO", IE_TO},
};

// Accepts any letter case and outer blanks. The result points into the static table, so it must
// not be freed; it is null for an empty or unknown state.
const RegraIE* RegraDaUF(const QString& uf)
{
    const QString u = uf.trimmed().toUpper();
    for (const RegraIE& r : kRegrasIE)
        if (u == QLatin1String(r.uf))
            return &r;
    return nullptr;
}

// Mato Grosso numbers are often written without their leading zeros.
QString CompletarIE(const QString& d, const QString& uf)
{
    // "130000019" becomes "00130000019". Empty, non-digit and longer texts pass unchanged, so the
    // caller's own tests still see them.
    if (uf.trimmed().toUpper() == QLatin1String("MT") && d.size() < 11 && !d.isEmpty() && SoDigitos(d))
        return d.rightJustified(11, QLatin1Char('0'));
    return d;
}

QString ErroIE(const QString& limpo, const QString& uf)
{
    if (limpo.isEmpty())
        return QStringLiteral("Inscrição Estadual não informada");
    // Tested before the state is looked up, so the exemption is valid even with an empty or
    // unknown state.
    if (EhIsento(limpo))
        return {};
    const RegraIE* regra = RegraDaUF(uf);
    if (!regra)
        return QStringLiteral("UF inválida para a Inscrição Estadual: \"%1\"").arg(uf.trimmed());
    // The leading "P" is tolerated for SP alone; in any other state it is reported as a non-digit
    // character.
    const bool rural = qstrcmp(regra->uf, "SP") == 0 && limpo.startsWith(QLatin1Char('P'), Qt::CaseInsensitive);
    if (!rural && !SoDigitos(limpo))
        return QStringLiteral("Inscrição Estadual inválida: contém caracteres que não são dígitos");
    if (!regra->valida(CompletarIE(limpo, uf)))
        return QStringLiteral("Inscrição Estadual inválida para %1").arg(QLatin1String(regra->uf));
    return {};
}

// Masks of the state registrations, by state and number of digits.
struct MascaraIE {
    const char* uf;
    const char* mascara;
};

// Keep this in step with kRegrasIE: a length that a rule accepts but no mask here covers would
// validate and still come back unformatted.
const MascaraIE kMascarasIE[] = {
    {"AC", "99.999.999/999-99"}, {"AL", "999999999"},      {"AP", "999999999"},
    {"AM", "99.999.999-9"},      {"BA", "999999-99"},      {"BA", "9999999-99"},
    {"CE", "99999999-9"},        {"DF", "99999999999-99"}, {"ES", "999.999.99-9"},
    {"GO", "99.999.999-9"},      {"MA", "999999999"},      {"MT", "9999999999-9"},
    {"MS", "99999999-9"},        {"MG", "999.999.999/9999"}, {"PA", "99-999999-9"},
    {"PB", "99999999-9"},        {"PR", "99999999-99"},    {"PE", "9999999-99"},
    {"PE", "99.9.999.9999999-9"}, {"PI", "999999999"},     {"RJ", "99.999.99-9"},
    {"RN", "99.999.999-9"},      {"RN", "99.9.999.999-9"}, {"RS", "999/9999999"},
    {"RO", "999.99999-9"},       {"RO", "9999999999999-9"}, {"RR", "99999999-9"},
    {"SC", "999.999.999"},       {"SP", "999.999.999.999"}, {"SE", "99999999-9"},
    {"TO", "99.999.999-9"},      {"TO", "99.99.999999-9"},
};

// Formats by shape alone, without testing check digits. Whatever does not fit returns `original`,
// with the caller's own blanks and punctuation.
QString FormatarIELimpo(const QString& limpo, const QString& original, const QString& uf)
{
    if (EhIsento(limpo))
        return QStringLiteral("ISENTO");
    const QString u = uf.trimmed().toUpper();
    if (u == QLatin1String("SP") && limpo.startsWith(QLatin1Char('P'), Qt::CaseInsensitive)) {
        const QString d = limpo.mid(1);
        // "P011004243002" becomes "P-01100424.3/002"; a lower-case letter also comes out as "P".
        if (d.size() == 12 && SoDigitos(d))
            return QStringLiteral("P-") + AplicarMascara(d, QStringLiteral("99999999.9/999"));
        return original;
    }
    const QString d = CompletarIE(limpo, u);
    if (d.isEmpty() || !SoDigitos(d))
        return original;
    // State and digit count together pick the mask, which also guarantees that AplicarMascara has
    // a digit for every slot.
    for (const MascaraIE& m : kMascarasIE) {
        const QString mascara = QLatin1String(m.mascara);
        if (u == QLatin1String(m.uf) && ContarNoves(mascara) == d.size())
            return AplicarMascara(d, mascara);
    }
    return original;
}

// An empty text passes the digit test but not the length test, so it comes back as it was given.
QString FormatarLimpo(const QString& limpo, const QString& original, const QString& mascara)
{
    if (SoDigitos(limpo) && limpo.size() == ContarNoves(mascara))
        return AplicarMascara(limpo, mascara);
    return original;
}

QString FormatarFoneLimpo(const QString& d, const QString& original)
{
    if (!SoDigitos(d))
        return original;
    // Must come before the switch, where the 11-digit case would take "08" as an area code.
    // "08001234567" becomes "0800-123-4567".
    if (d.size() == 11 && d.startsWith(QLatin1String("0800")))
        return AplicarMascara(d, QStringLiteral("9999-999-9999"));
    switch (d.size()) {
    case 8: return AplicarMascara(d, QStringLiteral("9999-9999"));
    case 9: return AplicarMascara(d, QStringLiteral("99999-9999"));
    case 10: return AplicarMascara(d, QStringLiteral("(99)9999-9999"));
    case 11: return AplicarMascara(d, QStringLiteral("(99)99999-9999"));
    default: return original;
    }
}

// `complemento` is the state and matters for docInscEst alone. `limpo` must already have gone
// through Limpar.
QString ErroLimpo(TCrvValidadorDocto tipo, const QString& limpo, const QString& complemento)
{
    switch (tipo) {
    case docCPF: return ErroCPF(limpo);
    case docCNPJ: return ErroCNPJ(limpo);
    case docInscEst: return ErroIE(limpo, complemento);
    case docCEP: return ErroCEP(limpo);
    case docGTIN: return ErroGTIN(limpo);
    case docPrefixoGTIN:
        return limpo.isEmpty() ? QStringLiteral("GTIN não informado") : ErroPrefixoGTIN(limpo);
    }
    // Reached when `tipo` holds a value outside the listed cases, for instance one cast from an
    // integer.
    return QStringLiteral("Tipo de documento desconhecido");
}

} // namespace

// ---- TCrvValidador -----------------------------------------------------------------------

bool TCrvValidador::Validar()
{
    // MsgErro is replaced on every call and left empty on success, so it describes the latest
    // validation. Documento itself is not changed.
    MsgErro = ErroLimpo(TipoDocto, Limpar(Documento, IgnorarChar), Complemento);
    return MsgErro.isEmpty();
}

// Does not validate and leaves MsgErro alone: a number with wrong check digits is still masked if
// its length fits.
QString TCrvValidador::Formatar() const
{
    const QString limpo = Limpar(Documento, IgnorarChar);
    switch (TipoDocto) {
    case docCPF: return FormatarLimpo(limpo, Documento, QStringLiteral("999.999.999-99"));
    case docCNPJ: return FormatarLimpo(limpo, Documento, QStringLiteral("99.999.999/9999-99"));
    case docCEP: return FormatarLimpo(limpo, Documento, QStringLiteral("99999-999"));
    case docInscEst: return FormatarIELimpo(limpo, Documento, Complemento);
    case docGTIN:
    // GTINs have no mask; the result is the bare digits, or the original text when something else
    // remains.
    case docPrefixoGTIN: return SoDigitos(limpo) ? limpo : Documento;
    }
    return Documento;
}

// ---- Free functions ----------------------------------------------------------------------

QString ErroDocumento(TCrvValidadorDocto tipo, const QString& documento, const QString& complemento)
{
    // Strips the fixed default characters, then returns the error text, empty when the document is
    // valid. The Validar functions below just test that for emptiness.
    return ErroLimpo(tipo, Limpar(documento, kIgnorarPadrao), complemento);
}

bool ValidarCPF(const QString& cpf) { return ErroDocumento(docCPF, cpf).isEmpty(); }
bool ValidarCNPJ(const QString& cnpj) { return ErroDocumento(docCNPJ, cnpj).isEmpty(); }
bool ValidarIE(const QString& ie, const QString& uf) { return ErroDocumento(docInscEst, ie, uf).isEmpty(); }
bool ValidarCEP(const QString& cep) { return ErroDocumento(docCEP, cep).isEmpty(); }
bool ValidarGTIN(const QString& gtin) { return ErroDocumento(docGTIN, gtin).isEmpty(); }
bool ValidarPrefixoGTIN(const QString& gtin) { return ErroDocumento(docPrefixoGTIN, gtin).isEmpty(); }

namespace {
// Goes through a temporary TCrvValidador, leaving IgnorarChar as the class initialises it.
QString FormatarComo(TCrvValidadorDocto tipo, const QString& doc, const QString& complemento = QString())
{
    TCrvValidador v;
    v.TipoDocto = tipo;
    v.Documento = doc;
    v.Complemento = complemento;
    return v.Formatar();
}
} // namespace

QString FormatarCPF(const QString& cpf) { return FormatarComo(docCPF, cpf); }
QString FormatarCNPJ(const QString& cnpj) { return FormatarComo(docCNPJ, cnpj); }
QString FormatarCEP(const QString& cep) { return FormatarComo(docCEP, cep); }
QString FormatarIE(const QString& ie, const QString& uf) { return FormatarComo(docInscEst, ie, uf); }

QString FormatarCNPJouCPF(const QString& documento)
{
    // The stripped text serves only to choose by length; the original is passed on, so that a text
    // of 11 or 14 characters with letters comes back untouched.
    const QString limpo = Limpar(documento, kIgnorarPadrao);
    if (limpo.size() == 14)
        return FormatarCNPJ(documento);
    if (limpo.size() == 11)
        return FormatarCPF(documento);
    return documento;
}

QString FormatarFone(const QString& fone)
{
    // Parentheses and inner blanks are dropped too, so "(11) 91234-5678" is reduced to 11 digits.
    // A "+" is not in the set, so a number written with one comes back unchanged.
    return FormatarFoneLimpo(Limpar(fone, QStringLiteral("./-() ")), fone);
}

// Expects the number without its check digit, digits only. Weights alternate 3, 1, 3... from the
// right, so one formula serves every length and leading zeros change nothing. For 789123456789 the
// sum is 135 and the digit 5.
int DigitoGTIN(const QString& corpo)
{
    int soma = 0;
    const int n = int(corpo.size());
    for (int i = 0; i < n; ++i)
        soma += Dig(corpo, i) * ((n - i) % 2 == 1 ? 3 : 1);
    return (10 - soma % 10) % 10;
}
