#pragma once

// An NF-e component set up to talk to the fake SEFAZ: its own address table, the official schemas,
// a save folder of its own, the OpenSSL preset, the test company's certificate and the test CA.

#include "component/CrvNFe.h"
#include "support/CertificadosTeste.h"
#include "support/FakeSefaz.h"
#include "support/TestEnv.h"

inline void PrepararComponenteNaSefaz(TCrvNFe& nfe, const caravo::test::FakeSefaz& sefaz)
{
    using namespace caravo::test;
    const QString pasta = NovaPastaTemporaria(QStringLiteral("sefaz"));
    sefaz.GravarTabelaServicos(pasta + QStringLiteral("/CrvNFeServicos.ini"));
    TConfiguracoesNFe& c = nfe.Configuracoes();
    c.Arquivos().SetIniServicos(pasta + QStringLiteral("/CrvNFeServicos.ini"));
    c.Arquivos().SetPathSchemas(PastaFontes() + QStringLiteral("/data/schemas/NFe"));
    c.Arquivos().SetPathSalvar(pasta + QStringLiteral("/salvar"));
    c.Geral().SetSSLLib(libOpenSSL);
    c.Certificados().SetDadosPFX(CertificadoEmpresaTeste().pfx);
    c.Certificados().SetSenha(SENHA_PFX_TESTE);
    nfe.SSL().ArquivoCA = ArquivoCATeste();
}
