#pragma once

// Certificate and crypto back-end over OpenSSL: the key and certificate of a PFX, the
// certificate's data, digests and RSA signatures, and public certificates for verification.

#include "CrvDFeSSL.h"

typedef struct evp_pkey_st EVP_PKEY;
typedef struct x509_st X509;

class TDFeOpenSSL : public TDFeSSLCryptClass
{
public:
    explicit TDFeOpenSSL(TDFeSSL* ssl);
    ~TDFeOpenSSL() override;

    QString ClassName() const override { return QStringLiteral("TDFeOpenSSL"); }

    void CarregarCertificadoDeDadosPFX() override;
    void Clear() override;
    QString Versao() override;
    QByteArray CalcHash(QIODevice& AStream, TSSLDgst Digest, bool Assina) override;
    bool ValidarHash(QIODevice& AStream, TSSLDgst Digest, const QByteArray& Hash, bool Assinado) override;
    void DescarregarCertificado() override;
    bool CarregarCertificadoPublico(const QString& DadosX509Base64) override;

    QString OpenSSLVersion();
    bool OpenSSLOldVersion();

    // The private key and certificate held (null when none); for the HTTPS transport.
    EVP_PKEY* ChavePrivada() const { return m_chave; }
    X509* Certificado() const { return m_certificado; }

private:
    void LiberarChaveECertificado();
    void LerDadosCertificado();

    EVP_PKEY* m_chave = nullptr;
    X509* m_certificado = nullptr;
    QString m_versao;
    bool m_versaoCalculada = false;
    bool m_versaoAntiga = false;
};

// Loads OpenSSL's "default" and "legacy" providers once per process, so PFX files sealed with
// RC2 or 3DES open. True when both are there.
bool CarregarProvedoresOpenSSL();

// The private key (null when the file has none) and certificate of a PFX's bytes opened with `senha`, each with a reference of
// the caller's own; false (both null) when they do not open. A PFX is read once per process while
// its bytes and password stand (a few are remembered, never the password itself).
bool LerPFX(const QByteArray& dados, const QByteArray& senha, EVP_PKEY** chave, X509** certificado);

// A keyed hash of a PFX's bytes and password under a secret of this process (empty when none
// could be made): tells whether two are the same without keeping either.
QByteArray ImpressaoPFX(const QByteArray& dados, const QByteArray& senha);

// "Error: <code> - <text>" of the earliest queued OpenSSL error (the queue is emptied).
QString ErroOpenSSL();
