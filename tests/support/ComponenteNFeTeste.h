#pragma once

// An NF-e component ready to generate, sign and validate documents offline: the official
// schemas, folders of its own, the test company's certificate, a test CSC and a small address
// table with the NFC-e QR-code and consultation addresses of São Paulo.

#include "component/CrvNFe.h"
#include "component/CrvNFeNotasFiscais.h"
#include "NFeFixture.h"
#include "CertificadosTeste.h"
#include "TestEnv.h"

namespace componente_teste {

inline const char* const TABELA_QRCODE = R"([NFCe_SP_P]
URL-QRCode_1.00=https://qr.sp.teste/v1/qrcode.aspx
URL-QRCode_2.00=https://qr.sp.teste/v2/qrcode?p=
URL-QRCode_3.00=https://qr.sp.teste/v3/qrcode
URL-ConsultaNFCe=https://consulta.sp.teste/base
URL-ConsultaNFCe_2.00=https://consulta.sp.teste/v2
[NFCe_PR_P]
URL-QRCode_2.00=https://qr.pr.teste/qrcode
URL-ConsultaNFCe=https://consulta.pr.teste
[NFCe_MG_P]
URL-QRCode_2.00=https://qr.mg.teste/qrcode?x=1
URL-ConsultaNFCe=https://consulta.mg.teste
)";

inline const char* const CSC_TESTE = "0123456789ABCDEF0123456789ABCDEF";

inline void Preparar(TCrvNFe& nfe)
{
    using namespace caravo::test;
    const QString pasta = NovaPastaTemporaria(QStringLiteral("nfe"));
    TConfiguracoesNFe& c = nfe.Configuracoes();
    c.WebServices().Params = QString::fromLatin1(TABELA_QRCODE).split(QLatin1Char('\n'));
    c.WebServices().Ambiente = taProducao;
    c.WebServices().TimeZoneConf.ModoDeteccao = tzManual;
    c.WebServices().TimeZoneConf.TimeZoneStr = QStringLiteral("-03:00");
    c.Arquivos().SetPathSchemas(PastaFontes() + QStringLiteral("/data/schemas/NFe"));
    c.Arquivos().SetPathSalvar(pasta + QStringLiteral("/salvar"));
    c.Arquivos().PathNFe = pasta + QStringLiteral("/nfe");
    c.Arquivos().Salvar = false;
    c.Geral().SetSSLLib(libOpenSSL);
    c.Geral().SetIdCSC(QStringLiteral("1"));
    c.Geral().SetCSC(QString::fromLatin1(CSC_TESTE));
    c.Certificados().SetDadosPFX(CertificadoEmpresaTeste().pfx);
    c.Certificados().SetSenha(SENHA_PFX_TESTE);
}

// A new document of the list filled as the fixture's basic one.
inline NotaFiscal& NovaNota(TCrvNFe& nfe, int modelo = 55, double versao = 4.0)
{
    NotaFiscal& n = nfe.NotasFiscais().Add();
    nfe_teste::PreencherBasico(n.NFe(), modelo, versao);
    return n;
}

} // namespace componente_teste
