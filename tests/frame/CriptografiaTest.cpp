/*
 * Checks a text cipher, a plain digest, a key generator and a password hash through the static
 * methods of one class. Fixed cipher texts pin the stored format, and round trips, bad input and
 * key overrides cover the rest. The default key is looked up from settings shared by the whole
 * process, so the known vectors hold only while neither the ini entry nor the environment variable
 * is set. Password checks accept both the salted form and values made by the cipher.
 */
#include <gtest/gtest.h>

#include "CaravoRoot.h"
#include "Classe.Criptografia.h"
#include "IniFile.h"

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

// Cipher texts computed independently (SHA-256 pad, XOR, Base64 in 76-character lines).
TEST(Criptografia, KnownVectorsUnderTheDefaultKey)
{
    struct Caso { QString texto; const char* cifra; };
    // The pad is XORed over UTF-8 bytes: "Ação çã" is 7 characters but 11 bytes. It repeats after
    // 32 bytes. 57 bytes fill one 76-character Base64 line; the 58th opens a second line after
    // CRLF.
    const Caso casos[] = {
        {U("123"), "CYW1"},
        {U("SENHA"), "a/LI5Ao="},
        {U("Ação çã"), "eXQhb+hQjXdlKqk="},
        {QString(57, QLatin1Char('A')),
         "efbH7Qp+7PWDqEuhB1zCE9TeODPoDgbDor0pYtUShdd59sftCn7s9YOoS6EHXMIT1N44M+gOBsOi"},
        {QString(58, QLatin1Char('A')),
         "efbH7Qp+7PWDqEuhB1zCE9TeODPoDgbDor0pYtUShdd59sftCn7s9YOoS6EHXMIT1N44M+gOBsOi\r\nvQ=="},
    };
    for (const Caso& c : casos) {
        const QString cifra = TCriptografia::Criptografar(c.texto);
        EXPECT_EQ(cifra, U(c.cifra)) << c.texto.toStdString();
        EXPECT_EQ(TCriptografia::Criptografar(c.texto, U("Wk3#Tz8!Hq5$Rm2&Lc7*Nb4@Vd9^Xg6%")), cifra);
        EXPECT_EQ(TCriptografia::Descriptografar(cifra), c.texto);
    }
    EXPECT_EQ(TCriptografia::Criptografar(U("segredo"), U("outra chave")), U("W59LJS/RWg=="));
    EXPECT_EQ(TCriptografia::Descriptografar(U("W59LJS/RWg=="), U("outra chave")), U("segredo"));
    EXPECT_EQ(TCriptografia::Criptografar(QString()), QString());
    EXPECT_EQ(TCriptografia::Descriptografar(QString()), QString());
}

TEST(Criptografia, RoundTripsLongAccentedTexts)
{
    // Longer than both the 32-byte pad and one Base64 line, so decoding must also accept the line
    // breaks that encoding inserts.
    const QString longo = U("Certificado digital da empresa — senha com acentuação: ÁÉÍÓÚ çÇ ãõ 1234567890!@#");
    EXPECT_EQ(TCriptografia::Descriptografar(TCriptografia::Criptografar(longo)), longo);
    EXPECT_EQ(TCriptografia::Descriptografar(TCriptografia::Criptografar(longo, U("k")), U("k")), longo);
}

TEST(Criptografia, NonBase64InputRaisesTheDecipherError)
{
    // One wrong length ("abc"), foreign characters alone, one after a complete group ("Zm9v!"),
    // and non-ASCII text.
    for (const char* ruim : {"@@@", "abc", "Zm9v!", "ção"}) {
        try {
            TCriptografia::Descriptografar(U(ruim));
            ADD_FAILURE() << ruim;
        } catch (const std::exception& e) {
            EXPECT_TRUE(U(e.what()).startsWith(U("Erro ao descriptografar: "))) << e.what();
        }
    }
}

TEST(Criptografia, DefaultKeyIsASetting)
{
    // Baseline for the final comparison, taken before either override exists.
    const QString original = TCriptografia::Criptografar(U("SENHA"));
    TIniFile ini(CaminhoCaravo(U("C:\\Caravo\\Binarios\\Caravo.ini")));
    ini.WriteString(U("PARAMETROS"), U("ChaveCriptografia"), U("chave do ini"));
    EXPECT_EQ(TCriptografia::Criptografar(U("SENHA")), TCriptografia::Criptografar(U("SENHA"), U("chave do ini")));
    // The ini entry is still present here, so this also proves that the environment variable wins
    // over it.
    qputenv("CARAVO_CIPHER_KEY", "chave do ambiente");
    EXPECT_EQ(TCriptografia::Criptografar(U("SENHA")),
              TCriptografia::Criptografar(U("SENHA"), U("chave do ambiente")));
    // Both overrides must go, or later default-key tests would use another key. The checks above
    // are non-fatal, so a failed one still reaches this cleanup.
    qunsetenv("CARAVO_CIPHER_KEY");
    ini.DeleteKey(U("PARAMETROS"), U("ChaveCriptografia"));
    EXPECT_EQ(TCriptografia::Criptografar(U("SENHA")), original);
}

TEST(Criptografia, HashAndRandomKey)
{
    EXPECT_EQ(TCriptografia::GerarHash(U("abc")),
              U("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    const QString a = TCriptografia::GerarChaveAleatoria();
    const QString b = TCriptografia::GerarChaveAleatoria();
    EXPECT_EQ(a.size(), 32);
    EXPECT_NE(a, b);
    for (QChar c : a)
        EXPECT_TRUE(U("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789!@#$%^&*()").contains(c));
}

TEST(Criptografia, PasswordHashRoundTripAndOldForm)
{
    // The tampered cases below edit this value. Replacing $120000$ changes it only if that count
    // is in the text; left unchanged, it would verify and fail the test.
    const QString h = TCriptografia::HashSenha(U("CAIXA1"));
    EXPECT_TRUE(h.startsWith(U("pbkdf2-sha256$")));
    EXPECT_LE(h.size(), 200);
    EXPECT_NE(h, TCriptografia::HashSenha(U("CAIXA1"))); // salted
    EXPECT_FALSE(TCriptografia::SenhaEmFormatoAntigo(h));
    EXPECT_TRUE(TCriptografia::VerificarSenha(U("CAIXA1"), h));
    EXPECT_FALSE(TCriptografia::VerificarSenha(U("caixa1"), h));
    EXPECT_FALSE(TCriptografia::VerificarSenha(QString(), h));

    // A value stored by the old cipher still logs in, and is flagged for re-storing.
    const QString antigo = TCriptografia::Criptografar(U("SENHA"));
    EXPECT_TRUE(TCriptografia::SenhaEmFormatoAntigo(antigo));
    EXPECT_TRUE(TCriptografia::VerificarSenha(U("SENHA"), antigo));
    EXPECT_FALSE(TCriptografia::VerificarSenha(U("SENHB"), antigo));

    // Tampered or truncated values never match.
    for (const QString& ruim : {U("pbkdf2-sha256$"), U("pbkdf2-sha256$x$y$z"),
                                QString(h).replace(U("$120000$"), U("$999999999$")), h.left(h.size() - 4)})
        EXPECT_FALSE(TCriptografia::VerificarSenha(U("CAIXA1"), ruim)) << ruim.toStdString();
}

} // namespace
