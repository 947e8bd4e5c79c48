#pragma once

// HTTPS transport of the fiscal web services over libcurl: the company certificate is presented
// from the PFX content in memory, the server's certificate and host name are verified (system
// store plus the front's ArquivoCA), TLS 1.2 or later, no redirects. Requests of one transport
// reuse its connection and TLS session while the certificate and the trusted chain stay the same.

#include <atomic>

#include "CrvDFeSSL.h"

class TDFeHttpOpenSSL : public TDFeSSLHttpClass
{
public:
    using TDFeSSLHttpClass::TDFeSSLHttpClass;
    ~TDFeHttpOpenSSL() override;

    QString ClassName() const override { return QStringLiteral("TDFeHttpOpenSSL"); }
    std::unique_ptr<TDFeSSLHttpClass> NovaInstancia(TDFeSSL* ssl) const override;

    void ConfigurarConexao() override;
    QString GetLastErrorDesc() override;
    void Execute() override;
    void Abortar() override { m_abortar = true; }

private:
    // The libcurl handle of the last request, kept with its open connections and TLS sessions for
    // the next one while the certificate and trusted chain stand (`m_identidade`).
    void* m_curl = nullptr;
    QByteArray m_identidade;
    QString m_ultimoErro;
    QString m_erroTransporte;
    std::atomic<bool> m_abortar{false};
};
