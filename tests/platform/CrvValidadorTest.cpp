/*
 * Exercises the rules for Brazilian document numbers (CPF, CNPJ, CEP, state registration), phone
 * masks and GTIN bar codes, both through free functions and through the TCrvValidador component.
 * The larger cases are tables: a text goes in with its expected verdict or mask, and is printed if
 * the check fails. The component is used by setting TipoDocto, Documento and, for a state
 * registration, Complemento, then calling Validar or Formatar; MsgErro then tells why Validar
 * refused. The tests share no state, so rows can be added or moved freely.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include "CrvValidador.h"

namespace {

// The same number with its last digit changed (so its check digit no longer matches).
QString TrocarUltimoDigito(const QString& s)
{
    // Works on a copy and walks back from the end, so closing letters or punctuation are passed
    // over and the last real digit is the one changed.
    QString r = s;
    for (qsizetype i = r.size() - 1; i >= 0; --i) {
        if (r.at(i).isDigit()) {
            // The modulo keeps the result a single digit: 5 becomes 6 and 9 wraps to 0, so the
            // length never changes.
            r[i] = QChar('0' + (r.at(i).unicode() - '0' + 1) % 10);
            break;
        }
    }
    return r;
}

} // namespace

// Both CPF check digits come from weighted sums modulo 11. For 529982247 the weights 10 down to 2
// give 295, remainder 9, digit 11 - 9 = 2; with that 2 appended, weights 11 down to 2 give 347,
// remainder 6, digit 5. Hence 25 passes and 24 does not.
TEST(CrvValidador, CpfTable)
{
    // Blanks around the number are accepted but blanks inside it are not. The repeated digits need
    // a rule of their own, because the arithmetic alone would pass them: nine 1s sum to 54,
    // remainder 10, digit 1, and the second digit comes out as 1 too.
    struct { const char* doc; bool valido; } casos[] = {
        {"529.982.247-25", true},  {"52998224725", true},   {"111.444.777-35", true},
        {"000.000.001-91", true},  {" 52998224725 ", true}, {"529.982.247-24", false},
        {"12345678900", false},    {"5299822472", false},   {"529982247250", false},
        {"11111111111", false},    {"00000000000", false},  {"99999999999", false},
        {"529 982 247 25", false}, {"52998224A25", false},  {"", false},
    };
    for (const auto& c : casos)
        EXPECT_EQ(ValidarCPF(QString::fromUtf8(c.doc)), c.valido) << c.doc;
}

// The CNPJ weights run from 2 to 9 from the right and start again. For 112223330001 the sum is
// 102, remainder 3, digit 8; with the 8 appended it is 120, remainder 10, digit 1, which gives the
// accepted ending 81.
TEST(CrvValidador, CnpjTable)
{
    // Fourteen zeros satisfy the modulo 11 sums (remainder 0 gives digit 0), so that row holds
    // only through the repeated-digit rule. The 13 and 15 digit rows guard the length on both
    // sides.
    struct { const char* doc; bool valido; } casos[] = {
        {"11.222.333/0001-81", true}, {"11222333000181", true},  {"11.444.777/0001-61", true},
        {"00.000.000/0001-91", true}, {"11.222.333/0001-82", false}, {"11222333000180", false},
        {"1122233300018", false},     {"112223330001810", false}, {"11111111111111", false},
        {"00000000000000", false},    {"11.222.333/0001-8X", false}, {"", false},
    };
    for (const auto& c : casos)
        EXPECT_EQ(ValidarCNPJ(QString::fromUtf8(c.doc)), c.valido) << c.doc;
}

TEST(CrvValidador, ComponentHonoursIgnorarCharAndReportsWhy)
{
    TCrvValidador v;
    // With nothing to ignore, the dots and the hyphen count as part of the number, so a CPF that
    // is otherwise right must fail.
    v.IgnorarChar = QString();
    v.TipoDocto = docCPF;
    v.Documento = QStringLiteral("529.982.247-25");
    EXPECT_FALSE(v.Validar());
    EXPECT_FALSE(v.MsgErro.isEmpty());

    // Same object and same document: only the ignored characters change. The success must also
    // clear the message left by the failed call above.
    v.IgnorarChar = QStringLiteral("./-");
    EXPECT_TRUE(v.Validar());
    EXPECT_TRUE(v.MsgErro.isEmpty());

    v.TipoDocto = docCNPJ;
    v.Documento = QStringLiteral("11.222.333/0001-82");
    EXPECT_FALSE(v.Validar());
    EXPECT_EQ(v.MsgErro, QStringLiteral("CNPJ inválido: dígito verificador não confere"));
    // Fourteen 1s also have wrong check digits (the first would be 8), so two reasons apply. The
    // expected text pins the order: repetition is reported ahead of the check digit.
    v.Documento = QStringLiteral("11111111111111");
    EXPECT_FALSE(v.Validar());
    EXPECT_EQ(v.MsgErro, QStringLiteral("CNPJ inválido: dígitos todos iguais"));

    EXPECT_EQ(ErroDocumento(docCPF, QStringLiteral("123")), QStringLiteral("CPF inválido: deve conter 11 dígitos"));
    // An empty text is how ErroDocumento says the document is valid, so callers can test it with
    // isEmpty().
    EXPECT_TRUE(ErroDocumento(docCEP, QStringLiteral("01001-000")).isEmpty());
}

TEST(CrvValidador, Masks)
{
    TCrvValidador v;
    v.TipoDocto = docCPF;
    v.Documento = QStringLiteral("52998224725");
    EXPECT_EQ(v.Formatar(), QStringLiteral("529.982.247-25"));
    // Formatting a text that already has its mask must give the same text, not a second set of
    // separators.
    v.Documento = QStringLiteral("529.982.247-25");
    EXPECT_EQ(v.Formatar(), QStringLiteral("529.982.247-25"));
    v.Documento = QStringLiteral("5299822");  // does not fit: kept as typed
    EXPECT_EQ(v.Formatar(), QStringLiteral("5299822"));

    v.TipoDocto = docCNPJ;
    v.Documento = QStringLiteral("11222333000181");
    EXPECT_EQ(v.Formatar(), QStringLiteral("11.222.333/0001-81"));

    v.TipoDocto = docCEP;
    v.Documento = QStringLiteral("01001000");
    EXPECT_EQ(v.Formatar(), QStringLiteral("01001-000"));

    // The kind is chosen by the number of digits: 14 take the CNPJ mask, 11 the CPF mask, and any
    // other count, such as the 3 digits below, comes back untouched.
    EXPECT_EQ(FormatarCNPJouCPF(QStringLiteral("00000000000191")), QStringLiteral("00.000.000/0001-91"));
    EXPECT_EQ(FormatarCNPJouCPF(QStringLiteral("52998224725")), QStringLiteral("529.982.247-25"));
    EXPECT_EQ(FormatarCNPJouCPF(QStringLiteral("123")), QStringLiteral("123"));
    // Seven digits are one short of a CEP, so the text returns with its hyphen where it was typed.
    EXPECT_EQ(FormatarCEP(QStringLiteral("1234-567")), QStringLiteral("1234-567"));

    // The digit count decides the grouping: 10 digits are area code plus 4-4, 11 are area code
    // plus 5-4, and 8 have no area code.
    EXPECT_EQ(FormatarFone(QStringLiteral("1133224455")), QStringLiteral("(11)3322-4455"));
    EXPECT_EQ(FormatarFone(QStringLiteral("(11) 98877-6655")), QStringLiteral("(11)98877-6655"));
    EXPECT_EQ(FormatarFone(QStringLiteral("33224455")), QStringLiteral("3322-4455"));
    // This number has 11 digits like the mobile number above, so the 0800 prefix has to be
    // recognised before the count is used; otherwise it would come out as (08)00777-1234.
    EXPECT_EQ(FormatarFone(QStringLiteral("08007771234")), QStringLiteral("0800-777-1234"));
    EXPECT_EQ(FormatarFone(QStringLiteral("123")), QStringLiteral("123"));
}

TEST(CrvValidador, CepTable)
{
    EXPECT_TRUE(ValidarCEP(QStringLiteral("01001-000")));
    EXPECT_TRUE(ValidarCEP(QStringLiteral("69900970")));
    EXPECT_FALSE(ValidarCEP(QStringLiteral("0100100")));
    EXPECT_FALSE(ValidarCEP(QStringLiteral("010010000")));
    // Eight digits and a well-placed hyphen are not enough: the all-zero code is refused by its
    // value.
    EXPECT_FALSE(ValidarCEP(QStringLiteral("00000-000")));
    EXPECT_FALSE(ValidarCEP(QStringLiteral("0100A000")));
}

// One valid registration per state (published examples, worked through each state's rule),
// with the mask the state prints.
TEST(CrvValidador, StateRegistrationEveryState)
{
    struct { const char* uf; const char* ie; const char* formatada; } casos[] = {
        {"AC", "0100482300112", "01.004.823/001-12"},
        {"AL", "240000048", "240000048"},
        {"AP", "030123459", "030123459"},
        {"AM", "042107156", "04.210.715-6"},
        {"BA", "12345663", "123456-63"},
        {"BA", "61234557", "612345-57"},
        {"BA", "100000306", "1000003-06"},
        {"CE", "060000015", "06000001-5"},
        {"DF", "0730000100109", "07300001001-09"},
        {"ES", "082560145", "082.560.14-5"},
        {"GO", "109876547", "10.987.654-7"},
        {"MA", "120000385", "120000385"},
        {"MT", "00130000019", "0013000001-9"},
        {"MS", "283123451", "28312345-1"},
        {"MG", "0623079040081", "062.307.904/0081"},
        {"PA", "159999995", "15-999999-5"},
        {"PB", "060000015", "06000001-5"},
        {"PR", "1234567850", "12345678-50"},
        {"PE", "032141840", "0321418-40"},
        {"PE", "18100100000049", "18.1.001.0000004-9"},
        {"PI", "012345679", "012345679"},
        {"RJ", "99999993", "99.999.99-3"},
        {"RN", "200400401", "20.040.040-1"},
        {"RN", "2000400400", "20.0.040.040-0"},
        {"RS", "2243658792", "224/3658792"},
        {"RO", "00000000625213", "0000000062521-3"},
        {"RO", "101625213", "101.62521-3"},
        {"RR", "240066281", "24006628-1"},
        {"SC", "251040852", "251.040.852"},
        {"SP", "110042490114", "110.042.490.114"},
        {"SP", "P011004243002", "P-01100424.3/002"},
        {"SE", "271234563", "27123456-3"},
        {"TO", "29010227836", "29.01.022783-6"},
    };
    // Collects the state of each row so that the end of the test can prove no state was left out
    // of the table.
    QStringList estados;
    for (const auto& c : casos) {
        const QString uf = QLatin1String(c.uf);
        const QString ie = QLatin1String(c.ie);
        const QString formatada = QLatin1String(c.formatada);
        estados << uf;
        // The state code goes in as capitals here and in lower case with the masked text below, so
        // both spellings must be accepted.
        EXPECT_TRUE(ValidarIE(ie, uf)) << c.uf << " " << c.ie;
        EXPECT_EQ(FormatarIE(ie, uf), formatada) << c.uf;
        // The masked text is accepted as well, and formats to itself.
        EXPECT_TRUE(ValidarIE(formatada, uf.toLower())) << c.uf << " " << c.formatada;
        EXPECT_EQ(FormatarIE(formatada, uf), formatada) << c.uf;
        // The rural "P" number of São Paulo carries its check digit in the ninth place.
        const QString errada = ie.startsWith(QLatin1Char('P')) ? QStringLiteral("P011004244002")
                                                                : TrocarUltimoDigito(ie);
        EXPECT_FALSE(ValidarIE(errada, uf)) << c.uf << " " << c.ie;
        // A shorter text can still have a length the state uses: 2000400400 of RN becomes the nine
        // digits 200040040, as long as 200400401. There the refusal must come from the check digit
        // (9 is expected, 0 is found), not from the length.
        EXPECT_FALSE(ValidarIE(ie.left(ie.size() - 1), uf)) << c.uf << " shorter";
    }
    estados.removeDuplicates();
    // The 33 rows hold 27 different codes, the 26 states and the Federal District, since BA, PE,
    // RN, RO and SP have more than one format.
    EXPECT_EQ(estados.size(), 27);
}

TEST(CrvValidador, StateRegistrationSpecialCases)
{
    // "ISENTO" passes in any state and keeps its text.
    EXPECT_TRUE(ValidarIE(QStringLiteral(" isento "), QStringLiteral("SP")));
    // The exemption word is recognised in lower case and comes back in capitals, without going
    // through the mask of MG.
    EXPECT_EQ(FormatarIE(QStringLiteral("isento"), QStringLiteral("MG")), QStringLiteral("ISENTO"));

    // A registration of one state is not one of another.
    EXPECT_FALSE(ValidarIE(QStringLiteral("110042490114"), QStringLiteral("MG")));
    // Unknown state.
    TCrvValidador v;
    v.TipoDocto = docInscEst;
    v.Documento = QStringLiteral("110042490114");
    // The component takes the state from Complemento. The number itself is valid for SP, so the
    // unknown code is the only thing to complain about.
    v.Complemento = QStringLiteral("XX");
    EXPECT_FALSE(v.Validar());
    EXPECT_TRUE(v.MsgErro.contains(QStringLiteral("UF inválida")));

    // Prefix checks with otherwise right check digits.
    EXPECT_FALSE(ValidarIE(QStringLiteral("060000015"), QStringLiteral("MA")));  // MA starts with 12
    // The final 1 is right: 24100004 weighted 9 down to 2 sums to 65, and 650 modulo 11 is 1. Only
    // the third digit can cause the refusal.
    EXPECT_FALSE(ValidarIE(QStringLiteral("241000041"), QStringLiteral("AL")));  // company type 1
    // This is the TO row of the table with 04 in place of 01. The check digit leaves that pair
    // out: 29022783 sums to 170, remainder 5, digit 6 in both numbers, so the type has to be
    // checked separately.
    EXPECT_FALSE(ValidarIE(QStringLiteral("29040227836"), QStringLiteral("TO")));  // type 04

    // Mato Grosso without its leading zeros.
    EXPECT_TRUE(ValidarIE(QStringLiteral("130000019"), QStringLiteral("MT")));
    // The mask is applied after padding to 11 digits, so the two missing zeros appear in the
    // result.
    EXPECT_EQ(FormatarIE(QStringLiteral("130000019"), QStringLiteral("MT")), QStringLiteral("0013000001-9"));

    // Goiás: the one number issued with either final digit, and the range where a remainder
    // of 1 gives the digit 1.
    EXPECT_TRUE(ValidarIE(QStringLiteral("110944020"), QStringLiteral("GO")));
    // 11094402 weighted 9 down to 2 sums to 111, remainder 1, where 11 - 1 = 10 is not a single
    // digit. Both 0 and 1 are taken for this number, and the 2 below shows that the exception goes
    // no further.
    EXPECT_TRUE(ValidarIE(QStringLiteral("110944021"), QStringLiteral("GO")));
    EXPECT_FALSE(ValidarIE(QStringLiteral("110944022"), QStringLiteral("GO")));

    // Amapá: in the range 03017001..03019022 a digit of 11 becomes 1.
    EXPECT_TRUE(ValidarIE(QStringLiteral("030180301"), QStringLiteral("AP")));
    // 03018030 lies inside that range, so the pair tests both sides: 1 is accepted and 0 is
    // refused.
    EXPECT_FALSE(ValidarIE(QStringLiteral("030180300"), QStringLiteral("AP")));

    // Letters other than the São Paulo rural "P" are refused.
    EXPECT_FALSE(ValidarIE(QStringLiteral("P011004243002"), QStringLiteral("MG")));
    // A missing number is not treated as an exemption; only the word itself is.
    EXPECT_FALSE(ValidarIE(QString(), QStringLiteral("SP")));
    // A badly typed text that does not fit the mask comes back as typed.
    EXPECT_EQ(FormatarIE(QStringLiteral("12.34"), QStringLiteral("SP")), QStringLiteral("12.34"));
}

TEST(CrvValidador, GtinTable)
{
    // The rows refused for a restricted or unassigned prefix carry correct check digits
    // (2000000000008 sums to 2, and 10 - 2 = 8), so the prefix alone must refuse them.
    struct { const char* gtin; bool valido; bool prefixoValido; } casos[] = {
        {"7891000315507", true, true},    // GTIN-13, Brazil
        {"96385074", true, true},         // GTIN-8
        {"036000291452", true, true},     // GTIN-12 (UPC-A)
        {"17891000315504", true, true},   // GTIN-14
        {"9780306406157", true, true},    // ISBN
        {"7891000315508", false, true},   // check digit
        {"789100031550", false, true},    // 12 digits of a GTIN-13: check digit no longer matches
        {"78910003155", false, false},    // 11 digits
        {"789100031550700", false, false},
        {"789100031550A", false, false},
        {"2000000000008", false, false},  // in-store number
        {"9800000000007", false, false},  // coupon / refund
        {"1400000000007", false, false},  // prefix not assigned
        {"20000004", false, false},       // restricted GTIN-8
        {"200000000004", false, false},   // UPC number system 2
        {"27891000315501", true, true},   // indicator digit is not the prefix
    };
    for (const auto& c : casos) {
        const QString g = QLatin1String(c.gtin);
        // ValidarGTIN needs both the check digit and the prefix, while ValidarPrefixoGTIN ignores
        // a wrong check digit. Hence a row may be false and true, but never true and false.
        EXPECT_EQ(ValidarGTIN(g), c.valido) << c.gtin;
        EXPECT_EQ(ValidarPrefixoGTIN(g), c.prefixoValido) << c.gtin;
    }
    // Takes the number without its check digit. Weights 3 and 1 alternate from the right:
    // 789100031550 sums to 73, and 7 more reach the next multiple of ten.
    EXPECT_EQ(DigitoGTIN(QStringLiteral("789100031550")), 7);
    EXPECT_EQ(ErroDocumento(docGTIN, QStringLiteral("2000000000008")), QStringLiteral("GTIN com prefixo inválido"));
    EXPECT_EQ(ErroDocumento(docGTIN, QString()), QStringLiteral("GTIN não informado"));
}
