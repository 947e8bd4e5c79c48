/*
 * Exercises the 44-digit fiscal document access key: computing its check digit, building it from
 * parts, drawing its numeric code, validating it, splitting it and formatting it for print.
 * Expected check digits come from a separate weighted sum, so the library routine is not compared
 * with itself. Tests that need fixed random codes install a scripted byte source, which the
 * fixture removes afterwards so it cannot reach the next test. Positions used throughout are state
 * 0-1, year and month 2-5, emitter 6-19, model 20-21, series 22-24, number 25-33, emission type
 * 34, code 35-42 and check digit 43.
 */
#include <gtest/gtest.h>

#include <QDate>
#include <QTimeZone>
#include <vector>

#include "CrvDFeUtil.h"

namespace {

QString Q(const char* s) { return QString::fromUtf8(s); }

// Check digit by the published weight string, independent of the routine under test.
int DigitoPorPesos(const QString& d43)
{
    // Weights run from 2 to 9 starting at the right, then begin again at 2. For
    // 3524031122233300018155001000000123112345670 the sum is 460, 460 % 11 is 9, and the digit is
    // 11 - 9 = 2.
    static const char pesos[] = "4329876543298765432987654329876543298765432";
    int soma = 0;
    for (int i = 0; i < 43; ++i)
        soma += (d43[i].unicode() - u'0') * (pesos[i] - '0');
    const int r = soma % 11;
    // Remainders 0 and 1 would give 11 and 10, which do not fit in one digit, so both become 0.
    return r < 2 ? 0 : 11 - r;
}

TDateTime Data(int a, int m, int d) { return ParaTDateTime(QDate(a, m, d)); }

// Restores the system random source and clock after each test.
class ChaveAcesso : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // Runs even when an ASSERT ends the test early. A scripted source may hold references to
        // locals of the test body, so it must not stay installed.
        DefinirFonteAleatoriaDFe({});
        DefinirRelogioDFe({});
    }
};

TEST_F(ChaveAcesso, CheckDigitOfRealKeys)
{
    const char* chaves[] = {
        "35080599999090910270550010000000015180051273",  // published layout example
        "35240311222333000181550010000001231123456702",
        "35240311222333000181550010000001231100000010",  // remainder 1
        "35240311222333000181550010000001231100000060",  // remainder 0
    };
    for (const char* c : chaves) {
        const QString k = Q(c);
        int dv = -1;
        ASSERT_TRUE(CalcularDigitoChaveAcesso(k.left(43), dv)) << c;
        EXPECT_EQ(dv, DigitoPorPesos(k.left(43))) << c;
        EXPECT_EQ(dv, k[43].unicode() - u'0') << c;
    }
    // Starts at 7 so that the check below proves a refused input overwrites the output with 0.
    int dv = 7;
    EXPECT_FALSE(CalcularDigitoChaveAcesso(Q("123"), dv));
    EXPECT_EQ(dv, 0);
    // Punctuation is ignored.
    EXPECT_TRUE(CalcularDigitoChaveAcesso(Q("3524.0311.2223.3300.0181.5500.1000.0001.2311.2345.670"), dv));
    EXPECT_EQ(dv, 2);
}

TEST_F(ChaveAcesso, BuildsKeysFromTheirParts)
{
    const QString k = GerarChaveAcesso(35, Data(2024, 3, 15), Q("11.222.333/0001-81"), 1, 123, 1, 12345678, 55);
    // An ASSERT, because the lines below index up to position 43.
    ASSERT_EQ(k.size(), 44);
    EXPECT_EQ(k.left(43), Q("3524031122233300018155001000000123112345678"));
    EXPECT_EQ(k.mid(35, 8), Q("12345678"));
    EXPECT_EQ(k[43].unicode() - u'0', DigitoPorPesos(k.left(43)));
    EXPECT_TRUE(ValidarChaveAcesso(k));

    // A CPF emitter takes three zeros before its eleven digits.
    const QString kCpf = GerarChaveAcesso(35, Data(2024, 3, 15), Q("123.456.789-09"), 920, 5, 1, 1000, 55);
    // Series 920 is what marks the emitter as a CPF when the key is read back, so the three
    // padding zeros are dropped again.
    EXPECT_EQ(kCpf.mid(6, 14), Q("00012345678909"));
    EXPECT_EQ(ExtrairCNPJCPFChaveAcesso(kCpf), Q("12345678909"));
    EXPECT_TRUE(ValidarChaveAcesso(kCpf));

    // -2 asks for a code of zeros; with the extra digit the code has 7 digits.
    EXPECT_EQ(GerarChaveAcesso(35, Data(2024, 3, 15), Q("11222333000181"), 1, 123, 1, -2).mid(35, 8), Q("00000000"));
    const QString kExtra = GerarChaveAcesso(35, Data(2024, 3, 15), Q("11222333000181"), 1, 123, 1, 7654321, 62, 4);
    EXPECT_EQ(kExtra.mid(35, 8), Q("47654321"));
    // The leading 4 is the extra digit; reading the code back returns only the seven digits after
    // it.
    EXPECT_EQ(ExtrairCodigoChaveAcesso(kExtra), 7654321);

    // Parts that do not fit are refused instead of cut into a wrong key.
    EXPECT_THROW(GerarChaveAcesso(35, Data(2024, 3, 15), Q("11222333000181"), 1, 1000000000, 1, 1), ECrvDFeException);
    // The series field has three digits, the number nine and the code eight; the last call of this
    // group uses the largest series and number that fit.
    EXPECT_THROW(GerarChaveAcesso(35, Data(2024, 3, 15), Q("11222333000181"), 1000, 1, 1, 1), ECrvDFeException);
    EXPECT_THROW(GerarChaveAcesso(35, Data(2024, 3, 15), Q("11222333000181"), 1, -1, 1, 1), ECrvDFeException);
    EXPECT_THROW(GerarChaveAcesso(35, Data(2024, 3, 15), Q("11222333000181"), 1, 1, 1, 123456789), ECrvDFeException);
    EXPECT_NO_THROW(GerarChaveAcesso(35, Data(2024, 3, 15), Q("11222333000181"), 999, 999999999, 1, 1));
}

TEST_F(ChaveAcesso, NumericCodeAvoidsForbiddenCodesAndTheNumber)
{
    // A scripted source: 0 (forbidden), 123 (the number), then 4242.
    std::vector<uint32_t> sorteios = {0, 123, 4242};
    size_t proximo = 0;
    DefinirFonteAleatoriaDFe([&](unsigned char* b, int n) {
        // Each draw asks the source for exactly four bytes.
        EXPECT_EQ(n, 4);
        // at() throws if the routine draws more often than the script allows, so an endless retry
        // cannot hide.
        const uint32_t v = sorteios.at(proximo++);
        // Most significant byte first: 4242 is 0x1092 and is delivered as 00 00 10 92.
        b[0] = v >> 24; b[1] = v >> 16; b[2] = v >> 8; b[3] = v;
        return true;
    });
    EXPECT_EQ(GerarCodigoNumerico(123, 8), 4242);
    EXPECT_EQ(proximo, 3u);
    proximo = 0;
    sorteios = {0, 4242};
    // A code of 0 asks for a random one, unlike -2 above. The scripted 0 is refused and the second
    // draw is used.
    const QString k = GerarChaveAcesso(35, Data(2024, 3, 15), Q("11222333000181"), 1, 123, 1, 0);
    EXPECT_EQ(k.mid(35, 8), Q("00004242"));
    EXPECT_EQ(proximo, 2u);

    // A source that reports failure must raise an exception rather than yield a code from unfilled
    // bytes.
    DefinirFonteAleatoriaDFe([](unsigned char*, int) { return false; });
    EXPECT_THROW(GerarCodigoNumerico(1, 8), ECrvDFeException);
    DefinirFonteAleatoriaDFe({});
    // The real source is back, so this exception comes from the size 6; the sizes accepted in
    // these tests are 7 and 8.
    EXPECT_THROW(GerarCodigoNumerico(1, 6), ECrvDFeException);

    // The real source stays within 0 .. 10^n - 2 and never gives a refused code.
    for (int tamanho : {7, 8}) {
        for (int i = 0; i < 2000; ++i) {
            const int c = GerarCodigoNumerico(1111111, tamanho);
            ASSERT_GE(c, 0);
            ASSERT_LE(c, tamanho == 8 ? 99999998 : 9999998);
            ASSERT_TRUE(ValidarCodigoNumerico(c, 1111111, tamanho));
        }
    }
    // The document number is 5, so each refusal is due to the code itself. Codes are judged with
    // leading zeros: 1234567 becomes 01234567, a run of consecutive digits, and 90123456 is a run
    // that wraps from 9 to 0.
    for (int proibido : {0, 11111111, 12345678, 90123456, 1234567})
        EXPECT_FALSE(ValidarCodigoNumerico(proibido, 5, 8)) << proibido;
    for (int proibido : {1111111, 9012345, 123456})
        EXPECT_FALSE(ValidarCodigoNumerico(proibido, 5, 7)) << proibido;
    EXPECT_FALSE(ValidarCodigoNumerico(77, 77, 8));
    EXPECT_FALSE(ValidarCodigoNumerico(1234567, 5, 7));
    // Padded to eight digits this is 00123456, no longer a run, though the same value is refused
    // at size 7.
    EXPECT_TRUE(ValidarCodigoNumerico(123456, 5, 8));
    EXPECT_FALSE(ValidarCodigoNumerico(42, 5, 9));
}

TEST_F(ChaveAcesso, RejectsBadKeys)
{
    const QString boa = Q("35240311222333000181550010000001231123456702");
    ASSERT_TRUE(ValidarChaveAcesso(boa));
    // Recomputes the check digit after a field is altered, so the rejection must come from that
    // field and not from a stale digit.
    auto comDigito = [](QString k43) {
        int dv = 0;
        CalcularDigitoChaveAcesso(k43, dv);
        return k43 + QString::number(dv);
    };
    EXPECT_FALSE(ValidarChaveAcesso(boa.left(43)));
    EXPECT_FALSE(ValidarChaveAcesso(boa + u'0'));
    EXPECT_FALSE(ValidarChaveAcesso(boa.left(43) + u'3'));
    // In turn: state 00, month 13, and a CNPJ whose own last check digit was changed from 1 to 0.
    EXPECT_FALSE(ValidarChaveAcesso(comDigito(Q("00") + boa.mid(2, 41))));
    EXPECT_FALSE(ValidarChaveAcesso(comDigito(Q("352413") + boa.mid(6, 37))));
    EXPECT_FALSE(ValidarChaveAcesso(comDigito(Q("352403") + Q("11222333000180") + boa.mid(20, 23))));
    EXPECT_TRUE(ValidarChaveAcesso(Q("NFe") + boa));
}

TEST_F(ChaveAcesso, TakesKeysApart)
{
    const QString k = Q("35240311222333000181550010000001231123456702");
    EXPECT_EQ(ExtrairModeloChaveAcesso(k), Q("55"));
    EXPECT_EQ(ExtrairUFChaveAcesso(k), 35);
    EXPECT_EQ(ExtrairSerieChaveAcesso(k), 1);
    EXPECT_EQ(ExtrairCodigoChaveAcesso(k), 12345670);
    EXPECT_EQ(ExtrairTipoEmissaoChaveAcesso(k), 1);
    EXPECT_EQ(ExtrairDigitoChaveAcesso(k), 2);
    EXPECT_EQ(ExtrairCNPJCPFChaveAcesso(k), Q("11222333000181"));

    auto chave = [](const char* modelo, const char* serie, const char* tpEmis) {
        // The emitter block is fixed and the closing 0 is not computed; only model, series and
        // emission type vary.
        return Q("352403") + Q("00012345678909") + Q(modelo) + Q(serie) + Q("000000001") + Q(tpEmis) + Q("12345678") + u'0';
    };
    // Eleven digits mean the block was read as a CPF, fourteen as a CNPJ. Model 55 switches at
    // series 920, model 58 does at 925 but not at 915, and model 57 does with emission type 3.
    EXPECT_EQ(ExtrairCNPJCPFChaveAcesso(chave("55", "920", "1")).size(), 11);
    EXPECT_EQ(ExtrairCNPJCPFChaveAcesso(chave("55", "001", "1")).size(), 14);
    EXPECT_EQ(ExtrairCNPJCPFChaveAcesso(chave("58", "915", "1")).size(), 14);
    EXPECT_EQ(ExtrairCNPJCPFChaveAcesso(chave("58", "925", "1")).size(), 11);
    EXPECT_EQ(ExtrairCNPJCPFChaveAcesso(chave("57", "001", "3")).size(), 11);

    EXPECT_EQ(ExtrairUFChaveAcesso(QString()), 0);
    EXPECT_EQ(ExtrairSerieChaveAcesso(QString()), 0);
    EXPECT_EQ(ExtrairTipoEmissaoChaveAcesso(QString()), 0);
    EXPECT_EQ(ExtrairDigitoChaveAcesso(QString()), 0);
    EXPECT_EQ(ExtrairModeloChaveAcesso(QString()), QString());
    EXPECT_EQ(ExtrairCNPJCPFChaveAcesso(QString()), QString());
    // Unlike the other extractors, which return 0 or empty text for an empty key, this one throws.
    EXPECT_THROW(ExtrairCodigoChaveAcesso(QString()), ECrvException);
}

TEST_F(ChaveAcesso, FormatsForPrint)
{
    const QString f = FormatarChaveAcesso(Q("35240311222333000181550010000001231123456702"));
    // 44 digits in eleven groups of four, with ten blanks between them.
    EXPECT_EQ(f.size(), 54);
    EXPECT_EQ(f, Q("3524 0311 2223 3300 0181 5500 1000 0001 2311 2345 6702"));
    EXPECT_EQ(FormatarNumeroDocumentoFiscal(Q("123")), Q("000.000.123"));
    EXPECT_EQ(FormatarNumeroDocumentoFiscal(Q(" 123456789 ")), Q("123.456.789"));
    // Excess digits are cut from the right here, while PreencherZerosEsquerda below keeps the
    // rightmost ones.
    EXPECT_EQ(FormatarNumeroDocumentoFiscal(Q("1234567890")), Q("123.456.789"));
    EXPECT_EQ(PreencherZerosEsquerda(42, 5), Q("00042"));
    EXPECT_EQ(PreencherZerosEsquerda(123456, 4), Q("3456"));
}

} // namespace
