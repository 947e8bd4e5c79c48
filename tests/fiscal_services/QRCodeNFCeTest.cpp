/*
 * Checks the QR code text, the consultation address and the contingency key built by the NF-e
 * component against strings put together here from the key, the token and hard-coded addresses. A
 * QR test sets the version and the token on the shared component, has a document filled and
 * signed, and reads the QR text from the signed result, so the settings must come before the
 * signing. The signature that version 3 carries in contingency is verified with OpenSSL instead of
 * being compared as text.
 */
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include "support/ComponenteNFeTeste.h"
#include "CrvDFeException.h"
#include "pcnNFe.h"
#include "support/GTestQt.h"

using namespace caravo::test;
using namespace componente_teste;

namespace {

// Hashes the UTF-8 bytes and gives 40 uppercase hex digits; the comparisons are case-sensitive, so
// the case matters.
QString Sha1(const QString& t)
{
    return QString::fromLatin1(QCryptographicHash::hash(t.toUtf8(), QCryptographicHash::Sha1).toHex().toUpper());
}

// Writes each UTF-8 byte as two hex digits, so "5" becomes "35". The digest is passed in as its
// text and is not decoded from base64 first.
QString Hex(const QString& t, bool minusculas)
{
    const QString h = QString::fromLatin1(t.toUtf8().toHex().toUpper());
    return minusculas ? h.toLower() : h;
}

// RSA/SHA-1 signature of `dados` checked with the public key of the test company's certificate.
bool AssinaturaConfere(const QByteArray& dados, const QByteArray& base64)
{
    QFile f(CertificadoEmpresaTeste().arquivoPem);
    f.open(QIODevice::ReadOnly);
    const QByteArray pem = f.readAll();
    // The memory BIO reads from `pem` without copying it, so the array has to live until the BIO
    // is freed.
    BIO* bio = BIO_new_mem_buf(pem.constData(), int(pem.size()));
    X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    EVP_PKEY* chave = X509_get_pubkey(cert);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    const QByteArray sig = QByteArray::fromBase64(base64);
    // Both calls report success as exactly 1; a failure may be 0 or negative, so a plain truth
    // test would take a negative value for success.
    const bool ok = EVP_DigestVerifyInit(ctx, nullptr, EVP_sha1(), nullptr, chave) == 1 &&
                    EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(sig.constData()), size_t(sig.size()),
                                     reinterpret_cast<const unsigned char*>(dados.constData()), size_t(dados.size())) == 1;
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(chave);
    X509_free(cert);
    BIO_free(bio);
    return ok;
}

class QRCodeNFCeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Preparar(nfe);
        nfe.Configuracoes().Geral().SetModeloDF(moNFCe);
    }
    // A signed NFC-e of the fixture; offline contingency when asked.
    NotaFiscal& Assinada(bool contingencia, int cUF = 35)
    {
        NotaFiscal& n = NovaNota(nfe, 65);
        n.NFe().Ide.cUF = cUF;
        if (contingencia) {
            n.NFe().Ide.tpEmis = teOffLine;
            n.NFe().Ide.dhCont = n.NFe().Ide.dEmi.Valor;
            n.NFe().Ide.xJust = QStringLiteral("Sem comunicacao com a SEFAZ autorizadora");
        }
        // Has to be in place before signing: version 1 puts the recipient's document into cDest,
        // and version 3 contingency ends its signed part with it.
        n.NFe().Dest.CNPJCPF = QStringLiteral("11144477735");
        n.Assinar();
        return n;
    }
    TCrvNFe nfe;
};

} // namespace

TEST_F(QRCodeNFCeTest, VersaoAjustadaPeloLeiaute)
{
    struct Caso {
        TpcnVersaoQrCode pedida;
        TpcnVersaoDF leiaute;
        TpcnVersaoQrCode esperada;
    };
    // Layout 4.00 lifts version 0 to 1 and keeps 2 and 3, while layout 3.10 brings 2 and 3 down to
    // 0.
    for (const Caso& c : {Caso{veqr000, ve400, veqr100}, Caso{veqr200, ve400, veqr200}, Caso{veqr300, ve400, veqr300},
                          Caso{veqr200, ve310, veqr000}, Caso{veqr300, ve310, veqr000}})
        EXPECT_EQ(TCrvNFe::AjustarVersaoQRCode(c.pedida, c.leiaute), c.esperada) << int(c.pedida) << ' ' << int(c.leiaute);
}

TEST_F(QRCodeNFCeTest, Versoes1e2ConferemComOsTextosDocumentados)
{
    const QString csc = QString::fromLatin1(CSC_TESTE);
    struct Caso {
        const char* nome;
        TpcnVersaoQrCode versao;
        bool contingencia;
        int cUF;
    };
    const Caso casos[] = {
        {"v2 online SP", veqr200, false, 35},
        {"v2 contingência SP (dígitos em minúsculas)", veqr200, true, 35},
        {"v2 contingência PR", veqr200, true, 41},
        {"v2 contingência MG (maiúsculas)", veqr200, true, 31},
        {"v1 online SP", veqr100, false, 35},
        {"v1 contingência SP (layout 4.00 takes at least version 1)", veqr000, true, 35},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        nfe.NotasFiscais().Clear();
        nfe.Configuracoes().Geral().VersaoQRCode = c.versao;
        const TNFe& n = Assinada(c.contingencia, c.cUF).NFe();
        const QString chave = n.infNFe.ID.mid(3);
        const bool minusculas = c.cUF != 31;
        const QString digest = Hex(n.signature.DigestValue, minusculas);
        QString esperado;
        // In version 2 the hash covers the parameters, the token number 1 and the token itself
        // with nothing between the last two; the address then shows the number and the hash but
        // not the token. Contingency adds the issue day 05, the total 5.00 and the digest.
        if (c.versao == veqr200) {
            QString p = chave + "|2|1|";
            if (c.contingencia)
                p += "05|5.00|" + digest + "|";
            const QString base = c.cUF == 35   ? "https://qr.sp.teste/v2/qrcode?p="
                                 : c.cUF == 41 ? "https://qr.pr.teste/qrcode?p="
                                               : "https://qr.mg.teste/qrcode?x=1?p=";
            esperado = base + p + "1|" + Sha1(p + "1" + csc);
        } else {
            // Version 1 names its parameters, hex-encodes the issue time as text and writes the
            // token number with six digits.
            const QString p = "chNFe=" + chave + "&nVersao=100&tpAmb=1&cDest=11144477735&dhEmi=" +
                              Hex("2024-03-05T14:07:09-03:00", minusculas) + "&vNF=5.00&vICMS=0.90&digVal=" + digest +
                              "&cIdToken=";
            const QString base = "https://qr.sp.teste/v1/qrcode.aspx?";
            esperado = base + p + "000001&cHashQRCode=" + Sha1(p + "000001" + csc);
        }
        EXPECT_EQ(n.infNFeSupl.qrCode, esperado);
        EXPECT_EQ(n.infNFeSupl.qrCode.contains(QStringLiteral("|05|5.00|")), c.contingencia && c.versao == veqr200);
    }

    // from parts: versions 2 and 3 take the version-2 form with the version number asked
    nfe.Configuracoes().Geral().VersaoQRCode = veqr300;
    const QString chave = QString(44, QLatin1Char('1'));
    const QString p = chave + "|3|1|";
    EXPECT_EQ(nfe.GetURLQRCode(35, taProducao, chave, {}, {}, Currency(5), Currency(0), "AAAA", 4.0),
              "https://qr.sp.teste/v3/qrcode?p=" + p + "1|" + Sha1(p + "1" + csc));

    // With the token emptied, version 2 must fail while signing instead of giving an address.
    nfe.Configuracoes().Geral().SetCSC(QString());
    nfe.Configuracoes().Geral().VersaoQRCode = veqr200;
    nfe.NotasFiscais().Clear();
    EXPECT_EQ(MensagemDeErro([&] { Assinada(false); }), "CSC não informado para o QR-Code da NFC-e");
}

TEST_F(QRCodeNFCeTest, Versao3AssinaAContingencia)
{
    nfe.Configuracoes().Geral().VersaoQRCode = veqr300;
    nfe.Configuracoes().Geral().SetCSC(QString());  // version 3 needs no token
    const TNFe& online = Assinada(false).NFe();
    // On line, version 3 ends after the environment, with no token number, hash or signature.
    EXPECT_EQ(online.infNFeSupl.qrCode, "https://qr.sp.teste/v3/qrcode?p=" + online.infNFe.ID.mid(3) + "|3|1");

    const TNFe& n = Assinada(true).NFe();
    const QString parte = n.infNFe.ID.mid(3) + "|3|1|05|5.00|2|11144477735";
    const QString prefixo = "https://qr.sp.teste/v3/qrcode?p=" + parte + "|";
    // ASSERT stops the test here because the signature is cut out by the prefix length; after a
    // different prefix the next check would mean nothing.
    ASSERT_TRUE(n.infNFeSupl.qrCode.startsWith(prefixo)) << n.infNFeSupl.qrCode.toStdString();
    // The signature covers the parameters alone, without the address and without the bar that
    // precedes it.
    EXPECT_TRUE(AssinaturaConfere(parte.toUtf8(), n.infNFeSupl.qrCode.mid(prefixo.size()).toLatin1()));
}

TEST_F(QRCodeNFCeTest, EnderecoDeConsulta)
{
    struct Caso {
        TpcnVersaoQrCode versao;
        double leiaute;
        QString url;
    };
    // Version 3 shares the version 2 address. Layout 3.10 gets the base address even when version
    // 2 is asked, in line with its adjustment to version 0.
    for (const Caso& c : {Caso{veqr200, 4.0, "https://consulta.sp.teste/v2"}, Caso{veqr300, 4.0, "https://consulta.sp.teste/v2"},
                          Caso{veqr100, 4.0, "https://consulta.sp.teste/base"},
                          Caso{veqr200, 3.10, "https://consulta.sp.teste/base"}}) {
        nfe.Configuracoes().Geral().VersaoQRCode = c.versao;
        EXPECT_EQ(nfe.GetURLConsultaNFCe(35, taProducao, c.leiaute), c.url) << int(c.versao) << ' ' << c.leiaute;
    }
}

TEST_F(QRCodeNFCeTest, ChaveDeContingencia)
{
    TNFe n;
    nfe_teste::PreencherBasico(n, 55, 4.0);
    n.Total.ICMSTot.vNF = nfe_teste::M("1234.56");
    n.Ide.tpEmis = teFSDA;
    const QString chave = TCrvNFe::GerarChaveContingencia(n);
    ASSERT_EQ(chave.size(), 36);
    EXPECT_EQ(chave.mid(17, 14), "00000000123456");  // positions 18 to 31
    // state of the recipient's town, FS-DA, the CPF padded, ICMS yes, ST no, day 05
    EXPECT_EQ(chave.left(17), "355" + QString("00011144477735"));
    EXPECT_EQ(chave.mid(31, 4), "1205");
    // Weights run from 2 to 9 starting at the right and then begin again, so the last of the 35
    // digits weighs 2 and the first weighs 4. The sum is taken modulo 11: a remainder of 0 or 1
    // gives digit 0, a remainder of 3 gives 8.
    static const char pesos[] = "43298765432987654329876543298765432";
    int soma = 0;
    for (int i = 0; i < 35; ++i)
        soma += chave.at(i).digitValue() * (pesos[i] - '0');
    const int resto = soma % 11;
    EXPECT_EQ(chave.at(35).digitValue(), resto < 2 ? 0 : 11 - resto);

    // With a recipient abroad and normal emission, the state becomes 99, the emission digit 0 and
    // the document 14 zeros, although the CPF is still filled in.
    n.Dest.EnderDest.UF = QStringLiteral("EX");
    n.Ide.tpEmis = teNormal;
    EXPECT_EQ(TCrvNFe::GerarChaveContingencia(n).left(17), "990" + QString(14, QLatin1Char('0')));
}
