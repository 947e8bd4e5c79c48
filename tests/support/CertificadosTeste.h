#pragma once

// Test certificates made when the tests run (no key is ever committed): one test CA per
// process, company and personal PFX files it issued, and a server certificate for 127.0.0.1
// and localhost.

#include <QByteArray>
#include <QString>

namespace caravo::test {

// Valid documents used by the ready-made certificates.
inline constexpr const char* CNPJ_TESTE = "11222333000181";
inline constexpr const char* CNPJ_OUTRA_EMPRESA = "11444777000161";
inline constexpr const char* CPF_TESTE = "11144477735";
inline constexpr const char* SENHA_PFX_TESTE = "1234";

struct OpcoesCertificadoTeste {
    QString cn = QStringLiteral("EMPRESA TESTE LTDA:11222333000181");
    QString outroNomeCNPJ;    // content of the ICP-Brasil company other-name (2.16.76.1.3.3)
    QString outroNomePessoa;  // content of the person other-name (2.16.76.1.3.1)
    int diasInicio = -1;      // start of validity, days from now
    int diasFim = 365;        // end of validity, days from now
    QByteArray senha = SENHA_PFX_TESTE;
    bool legado = false;      // PFX sealed with RC2/3DES, as Windows exports it
    bool servidor = false;    // TLS server certificate for 127.0.0.1 and localhost
};

struct CertificadoTeste {
    QByteArray pfx;
    QByteArray senha;
    QString arquivoPFX;    // the PFX written to a file
    QString arquivoPem;    // the certificate alone, PEM
    QString arquivoChave;  // its private key, PEM (unencrypted)
};

// Issues a certificate from the test CA. Each call writes fresh files.
CertificadoTeste CriarCertificadoTeste(const OpcoesCertificadoTeste& opcoes = {});

// PEM of the test CA's certificate.
QString ArquivoCATeste();
// The XML security library (the xmlsec1 command's, in this process) checks the signature of
// `elemento` (an NF-e element with an Id) against the test CA; `erro` gets its complaint.
bool AssinaturaConfere(const QByteArray& xml, const QString& elemento, QString* erro = nullptr);

// Ready-made, made once per process:
const CertificadoTeste& CertificadoEmpresaTeste();      // "EMPRESA TESTE LTDA:<CNPJ_TESTE>"
const CertificadoTeste& CertificadoOutraEmpresaTeste(); // "OUTRA EMPRESA SA:<CNPJ_OUTRA_EMPRESA>"
const CertificadoTeste& CertificadoServidorTeste();     // CN=127.0.0.1

} // namespace caravo::test
