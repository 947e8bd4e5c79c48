#include "support/CertificadosTeste.h"

#include <QFile>
#include <QProcess>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <mutex>
#include <stdexcept>

#include "support/TestEnv.h"

namespace caravo::test {

namespace {

void Falhar(const char* oque)
{
    throw std::runtime_error(std::string("certificado de teste: ") + oque);
}

EVP_PKEY* NovaChaveRsa()
{
    EVP_PKEY* k = EVP_RSA_gen(2048);
    if (!k)
        Falhar("chave RSA");
    return k;
}

void AdicionarExtensao(X509* cert, X509* emissor, int nid, const QString& valor)
{
    X509V3_CTX v3;
    X509V3_set_ctx_nodb(&v3);
    X509V3_set_ctx(&v3, emissor, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &v3, nid, valor.toUtf8().constData());
    if (!ext)
        Falhar("extensão");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

X509* NovoCertificado(EVP_PKEY* chave, const QString& cn, const QString& organizacao, int diasInicio, int diasFim)
{
    X509* cert = X509_new();
    X509_set_version(cert, 2);
    unsigned char serial[9];
    RAND_bytes(serial, sizeof serial);
    serial[0] = static_cast<unsigned char>(0x10 + (serial[0] % 0x60));  // positive, two hex digits
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert));
    BN_free(bn);
    X509_gmtime_adj(X509_getm_notBefore(cert), long(diasInicio) * 86400);
    X509_gmtime_adj(X509_getm_notAfter(cert), long(diasFim) * 86400);
    X509_set_pubkey(cert, chave);
    X509_NAME* nome = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(nome, "C", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("BR"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(nome, "O", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(organizacao.toUtf8().constData()), -1, -1, 0);
    X509_NAME_add_entry_by_txt(nome, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(cn.toUtf8().constData()), -1, -1, 0);
    return cert;
}

void GravarArquivo(const QString& caminho, const QByteArray& dados)
{
    QFile f(caminho);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        Falhar("gravar arquivo");
    f.write(dados);
}

template <typename F>
QByteArray EmPem(F escrever)
{
    BIO* bio = BIO_new(BIO_s_mem());
    escrever(bio);
    char* dados = nullptr;
    const long n = BIO_get_mem_data(bio, &dados);
    QByteArray r(dados, int(n));
    BIO_free(bio);
    return r;
}

struct Autoridade {
    EVP_PKEY* chave = nullptr;
    X509* cert = nullptr;
    EVP_PKEY* chaveEntidade = nullptr;  // shared by the issued certificates: tests need no more
    QString arquivo;
};

Autoridade& CA()
{
    static Autoridade a;
    static std::once_flag once;
    std::call_once(once, [] {
        a.chave = NovaChaveRsa();
        a.chaveEntidade = NovaChaveRsa();
        a.cert = NovoCertificado(a.chave, QStringLiteral("AC CARAVO TESTE RFB v5"), QStringLiteral("ICP-Brasil"),
                                 -30, 3650);
        X509_set_issuer_name(a.cert, X509_get_subject_name(a.cert));
        AdicionarExtensao(a.cert, a.cert, NID_basic_constraints, QStringLiteral("critical,CA:TRUE"));
        AdicionarExtensao(a.cert, a.cert, NID_key_usage, QStringLiteral("critical,keyCertSign,cRLSign"));
        AdicionarExtensao(a.cert, a.cert, NID_subject_key_identifier, QStringLiteral("hash"));
        X509_sign(a.cert, a.chave, EVP_sha256());
        a.arquivo = NovaPastaTemporaria(QStringLiteral("ca")) + QStringLiteral("/ca.pem");
        GravarArquivo(a.arquivo, EmPem([&](BIO* b) { PEM_write_bio_X509(b, a.cert); }));
    });
    return a;
}

} // namespace

QString ArquivoCATeste()
{
    return CA().arquivo;
}

CertificadoTeste CriarCertificadoTeste(const OpcoesCertificadoTeste& o)
{
    Autoridade& ca = CA();
    EVP_PKEY* chave = ca.chaveEntidade;
    X509* cert = NovoCertificado(chave, o.cn, o.servidor ? QStringLiteral("Caravo Teste") : QStringLiteral("ICP-Brasil"),
                                 o.diasInicio, o.diasFim);
    X509_set_issuer_name(cert, X509_get_subject_name(ca.cert));
    AdicionarExtensao(cert, ca.cert, NID_basic_constraints, QStringLiteral("CA:FALSE"));
    AdicionarExtensao(cert, ca.cert, NID_subject_key_identifier, QStringLiteral("hash"));
    AdicionarExtensao(cert, ca.cert, NID_authority_key_identifier, QStringLiteral("keyid"));
    QStringList nomes;
    if (o.servidor) {
        nomes << QStringLiteral("IP:127.0.0.1") << QStringLiteral("DNS:localhost");
        AdicionarExtensao(cert, ca.cert, NID_ext_key_usage, QStringLiteral("serverAuth"));
    } else {
        AdicionarExtensao(cert, ca.cert, NID_key_usage,
                          QStringLiteral("critical,digitalSignature,nonRepudiation,keyEncipherment"));
        AdicionarExtensao(cert, ca.cert, NID_ext_key_usage, QStringLiteral("clientAuth,emailProtection"));
    }
    if (!o.outroNomePessoa.isEmpty())
        nomes << QStringLiteral("otherName:2.16.76.1.3.1;OCTETSTRING:") + o.outroNomePessoa;
    if (!o.outroNomeCNPJ.isEmpty())
        nomes << QStringLiteral("otherName:2.16.76.1.3.3;OCTETSTRING:") + o.outroNomeCNPJ;
    if (!nomes.isEmpty())
        AdicionarExtensao(cert, ca.cert, NID_subject_alt_name, nomes.join(QLatin1Char(',')));
    X509_sign(cert, ca.chave, EVP_sha256());

    CertificadoTeste r;
    r.senha = o.senha;
    const QString pasta = NovaPastaTemporaria(QStringLiteral("cert"));
    r.arquivoPem = pasta + QStringLiteral("/cert.pem");
    r.arquivoChave = pasta + QStringLiteral("/chave.pem");
    r.arquivoPFX = pasta + QStringLiteral("/cert.pfx");
    GravarArquivo(r.arquivoPem, EmPem([&](BIO* b) { PEM_write_bio_X509(b, cert); }));
    GravarArquivo(r.arquivoChave,
                  EmPem([&](BIO* b) { PEM_write_bio_PrivateKey(b, chave, nullptr, nullptr, 0, nullptr, nullptr); }));

    if (o.legado) {
        // Made by the command line, so this process never loads the legacy algorithms itself.
        QProcess p;
        p.start(QStringLiteral("openssl"),
                {QStringLiteral("pkcs12"), QStringLiteral("-export"), QStringLiteral("-legacy"),
                 QStringLiteral("-in"), r.arquivoPem, QStringLiteral("-inkey"), r.arquivoChave,
                 QStringLiteral("-out"), r.arquivoPFX, QStringLiteral("-passout"),
                 QStringLiteral("pass:") + QString::fromUtf8(o.senha)});
        if (!p.waitForFinished(30000) || p.exitCode() != 0)
            Falhar("pkcs12 legado");
        QFile f(r.arquivoPFX);
        f.open(QIODevice::ReadOnly);
        r.pfx = f.readAll();
    } else {
        STACK_OF(X509)* cadeia = sk_X509_new_null();
        sk_X509_push(cadeia, ca.cert);
        PKCS12* p12 = PKCS12_create(o.senha.constData(), "Caravo", chave, cert, cadeia,
                                    0, 0, 0, 0, 0);
        sk_X509_free(cadeia);
        if (!p12)
            Falhar("pkcs12");
        r.pfx = EmPem([&](BIO* b) { i2d_PKCS12_bio(b, p12); });
        PKCS12_free(p12);
        GravarArquivo(r.arquivoPFX, r.pfx);
    }
    X509_free(cert);
    return r;
}

const CertificadoTeste& CertificadoEmpresaTeste()
{
    static const CertificadoTeste c = CriarCertificadoTeste({});
    return c;
}

const CertificadoTeste& CertificadoOutraEmpresaTeste()
{
    static const CertificadoTeste c = [] {
        OpcoesCertificadoTeste o;
        o.cn = QStringLiteral("OUTRA EMPRESA SA:") + QString::fromLatin1(CNPJ_OUTRA_EMPRESA);
        return CriarCertificadoTeste(o);
    }();
    return c;
}

const CertificadoTeste& CertificadoServidorTeste()
{
    static const CertificadoTeste c = [] {
        OpcoesCertificadoTeste o;
        o.cn = QStringLiteral("127.0.0.1");
        o.servidor = true;
        return CriarCertificadoTeste(o);
    }();
    return c;
}

bool AssinaturaConfere(const QByteArray& xml, const QString& elemento, QString* erro)
{
    const QString arquivo = NovaPastaTemporaria(QStringLiteral("xmlsec")) + QStringLiteral("/doc.xml");
    QFile g(arquivo);
    g.open(QIODevice::WriteOnly);
    g.write(xml);
    g.close();
    QProcess p;
    p.start(QStringLiteral("xmlsec1"), {QStringLiteral("--verify"), QStringLiteral("--trusted-pem"), ArquivoCATeste(),
                                        QStringLiteral("--id-attr:Id"),
                                        QStringLiteral("http://www.portalfiscal.inf.br/nfe:") + elemento, arquivo});
    p.waitForFinished(30000);
    if (erro)
        *erro = QString::fromUtf8(p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace caravo::test
