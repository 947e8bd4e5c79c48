/*
 * Turns text into reversible Base64 and passwords into salted PBKDF2 strings. Criptografar and
 * Descriptografar share one path, pad and then xorComPad, so a text comes back only under the key
 * that wrote it. HashSenha stores the iteration count and salt beside the hash, and VerificarSenha
 * reads them back to repeat the derivation. Failures are thrown as ECrvException, except in
 * VerificarSenha, which answers false.
 */
#include "Classe.Criptografia.h"

#include <QCryptographicHash>
#include <QStringList>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "IniFile.h"
#include "CrvException.h"

namespace {

const char* const kChaveOriginal = "Wk3#Tz8!Hq5$Rm2&Lc7*Nb4@Vd9^Xg6%";
const QString kPrefixoHash = QStringLiteral("pbkdf2-sha256");
constexpr int kIteracoes = 120000;
constexpr int kTamanhoSal = 16;
constexpr int kTamanhoHash = 32;
// Base64 characters per output line; changing it changes Criptografar's text, which VerificarSenha
// compares whole for old passwords.
constexpr int kLinhaBase64 = 76;


// SHA-256 makes 32 bytes of a key of whatever length, so xorComPad never divides by zero.
QByteArray pad(const QString& chave)
{
    const QString k = chave.isEmpty() ? TCriptografia::ChavePadrao() : chave;
    return QCryptographicHash::hash(k.toUtf8(), QCryptographicHash::Sha256);
}

// XOR undoes itself, so the same call encrypts and decrypts. Byte 32 of the data meets pad byte 0
// again.
QByteArray xorComPad(const QByteArray& dados, const QByteArray& p)
{
    QByteArray out(dados.size(), '\0');
    for (qsizetype i = 0; i < dados.size(); ++i)
        out[i] = static_cast<char>(dados[i] ^ p[i % p.size()]);
    return out;
}

QByteArray bytesAleatorios(int n)
{
    QByteArray b(n, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(b.data()), n) != 1)
        throw ECrvException(QStringLiteral("Falha ao gerar números aleatórios"));
    return b;
}

QByteArray pbkdf2(const QByteArray& senha, const QByteArray& sal, int iteracoes, int tamanho)
{
    QByteArray out(tamanho, '\0');
    if (PKCS5_PBKDF2_HMAC(senha.constData(), static_cast<int>(senha.size()),
                          reinterpret_cast<const unsigned char*>(sal.constData()), static_cast<int>(sal.size()),
                          iteracoes, EVP_sha256(), tamanho, reinterpret_cast<unsigned char*>(out.data()))
        != 1)
        throw ECrvException(QStringLiteral("Falha ao calcular o resumo da senha"));
    return out;
}

// CRYPTO_memcmp takes the same time wherever the bytes differ. The sizes are compared first
// because it reads a.size() bytes from both.
bool iguais(const QByteArray& a, const QByteArray& b)
{
    return a.size() == b.size() && CRYPTO_memcmp(a.constData(), b.constData(), a.size()) == 0;
}

} // namespace

// The environment wins over the ini, and the constant comes last. A change in either makes texts
// written under the former default key unreadable.
QString TCriptografia::ChavePadrao()
{
    const QString env = qEnvironmentVariable("CARAVO_CIPHER_KEY");
    if (!env.isEmpty())
        return env;
    const QString doIni = LerParametroIni(QStringLiteral("ChaveCriptografia"));
    if (!doIni.isEmpty())
        return doIni;
    return QString::fromLatin1(kChaveOriginal);
}

QString TCriptografia::Criptografar(const QString& Texto, const QString& Chave)
{
    if (Texto.isEmpty())
        return QString();
    const QByteArray b64 = xorComPad(Texto.toUtf8(), pad(Chave)).toBase64();
    QByteArray out;
    out.reserve(b64.size() + b64.size() / kLinhaBase64 * 2);
    // The break goes between lines, never after the last: 100 bytes give 136 characters, written
    // as 76, CR LF and 60.
    for (qsizetype i = 0; i < b64.size(); i += kLinhaBase64) {
        if (i > 0)
            out += "\r\n";
        out += b64.mid(i, kLinhaBase64);
    }
    return QString::fromLatin1(out);
}

QString TCriptografia::Descriptografar(const QString& TextoCriptografado, const QString& Chave)
{
    if (TextoCriptografado.isEmpty())
        return QString();
    QByteArray entrada = TextoCriptografado.toLatin1();
    // toLatin1 replaces what it cannot represent, so a changed round trip reveals a foreign
    // character.
    if (QString::fromLatin1(entrada) != TextoCriptografado)
        throw ECrvException(QStringLiteral("Erro ao descriptografar: caractere inválido no texto em Base64"));
    // Criptografar's own line breaks must go first, or strict decoding would stop at them and the
    // length test would count them.
    entrada.replace("\r", "").replace("\n", "");
    const auto r = QByteArray::fromBase64Encoding(entrada, QByteArray::AbortOnBase64DecodingErrors);
    if (!r || entrada.size() % 4 != 0)
        throw ECrvException(QStringLiteral("Erro ao descriptografar: texto em Base64 inválido"));
    return QString::fromUtf8(xorComPad(*r, pad(Chave)));
}

QString TCriptografia::GerarChaveAleatoria()
{
    static const QString alfabeto
        = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789!@#$%^&*()");
    QString out;
    // Rejection sampling keeps every character equally likely.
    const int limite = 256 - 256 % alfabeto.size();
    // With 72 characters the limit is 216: bytes 0 to 215 give each character three values, and
    // 216 to 255 are dropped. Hence the loop, which draws again until 32 are reached.
    while (out.size() < 32) {
        for (char c : bytesAleatorios(64)) {
            const int v = static_cast<unsigned char>(c);
            if (v < limite && out.size() < 32)
                out += alfabeto[v % alfabeto.size()];
        }
    }
    return out;
}

QString TCriptografia::GerarHash(const QString& Texto)
{
    return QString::fromLatin1(QCryptographicHash::hash(Texto.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString TCriptografia::HashSenha(const QString& Senha)
{
    const QByteArray sal = bytesAleatorios(kTamanhoSal);
    const QByteArray hash = pbkdf2(Senha.toUtf8(), sal, kIteracoes, kTamanhoHash);
    // The salt takes 24 Base64 characters and the hash 44. Base64 has no '$', so VerificarSenha's
    // split gives exactly four parts.
    return QStringLiteral("%1$%2$%3$%4")
        .arg(kPrefixoHash, QString::number(kIteracoes), QString::fromLatin1(sal.toBase64()),
             QString::fromLatin1(hash.toBase64()));
}

bool TCriptografia::SenhaEmFormatoAntigo(const QString& Armazenado)
{
    return !Armazenado.startsWith(kPrefixoHash + QLatin1Char('$'));
}

bool TCriptografia::VerificarSenha(const QString& Senha, const QString& Armazenado)
{
    try {
        // The old form has no salt, so encrypting the typed password again must reproduce the
        // stored text.
        if (SenhaEmFormatoAntigo(Armazenado))
            return iguais(Criptografar(Senha).toUtf8(), Armazenado.toUtf8());
        const QStringList partes = Armazenado.split(QLatin1Char('$'));
        if (partes.size() != 4)
            return false;
        bool ok = false;
        // The count comes from the stored text, not kIteracoes, so raising the constant leaves
        // earlier hashes verifiable.
        const int iteracoes = partes[1].toInt(&ok);
        // A bounded count keeps a tampered value from stalling the login.
        if (!ok || iteracoes < 1 || iteracoes > 10000000)
            return false;
        const auto sal = QByteArray::fromBase64Encoding(partes[2].toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
        const auto hash = QByteArray::fromBase64Encoding(partes[3].toLatin1(),
                                                         QByteArray::AbortOnBase64DecodingErrors);
        // A cut hash would match a prefix of the right one: only the full length counts.
        if (!sal || sal.decoded.size() < 8 || !hash || hash.decoded.size() != kTamanhoHash)
            return false;
        return iguais(pbkdf2(Senha.toUtf8(), *sal, iteracoes, kTamanhoHash), *hash);
    } catch (const std::exception&) {
        // A failure in the derivation or encryption counts as a wrong password, so the caller gets
        // no exception from it.
        return false;
    }
}
