#pragma once

#include <QString>

// Reversible keyed cipher of stored secrets (the certificate password): the UTF-8 text XORed
// with the SHA-256 digest of a key text, written as Base64 with CR LF after every 76 characters.
// The same text and key always give the same cipher text.
//
// The default key is a setting: the environment variable CARAVO_CIPHER_KEY, else the ini's
// PARAMETROS/ChaveCriptografia, else the key the program always used (so stored values stay
// readable). The key is never logged, shown or written by the program.
//
// User passwords are not enciphered: they are stored with HashSenha() and checked with
// VerificarSenha().
class TCriptografia
{
public:
    // Cipher text of `Texto` under `Chave` (the default key when empty); empty for an empty text.
    static QString Criptografar(const QString& Texto, const QString& Chave = QString());
    // The inverse; empty for an empty input. Throws ECrvException
    // "Erro ao descriptografar: <reason>" when the input is not Base64.
    static QString Descriptografar(const QString& TextoCriptografado, const QString& Chave = QString());
    // 32 characters drawn from letters, digits and "!@#$%^&*()" by a cryptographic source.
    static QString GerarChaveAleatoria();
    // SHA-256 of the UTF-8 text as 64 lower-case hexadecimal digits.
    static QString GerarHash(const QString& Texto);

    // Salted PBKDF2-HMAC-SHA256 of a password:
    // "pbkdf2-sha256$<iterations>$<salt Base64>$<hash Base64>" (under 100 characters).
    static QString HashSenha(const QString& Senha);
    // True when `Senha` matches `Armazenado`, which is either a HashSenha() value or a value in
    // the old cipher form (Criptografar with the default key). Callers re-store an old-form value
    // with HashSenha() after a match (see SenhaEmFormatoAntigo).
    static bool VerificarSenha(const QString& Senha, const QString& Armazenado);
    // True when a stored password is not yet a HashSenha() value.
    static bool SenhaEmFormatoAntigo(const QString& Armazenado);

    // The key used when a caller passes none.
    static QString ChavePadrao();
};
