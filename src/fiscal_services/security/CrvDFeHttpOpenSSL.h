#pragma once

// HTTPS transport of the fiscal web services over libcurl: the company certificate is presented
// from the PFX content in memory, the server's certificate and host name are verified (system
// store plus the front's ArquivoCA), TLS 1.2 or later, no redirects.

#include <atomic>

#include "CrvDFeSSL.h"

class TDFeHttpOpenSSL : public TDFeSSLHttpClass
{
public:
    using TDFeSSLHttpClass::TDFeSSLHttpClass;

    QString ClassName() const override { return QStringLiteral("TDFeHttpOpenSSL"); }
    std::unique_ptr<TDFeSSLHttpClass> NovaInstancia(TDFeSSL* ssl) const override;

    void ConfigurarConexao() override;
    QString GetLastErrorDesc() override;
    void Execute() override;
    void Abortar() override { m_abortar = true; }

private:
    QString m_ultimoErro;
    QString m_erroTransporte;
    std::atomic<bool> m_abortar{false};
};
