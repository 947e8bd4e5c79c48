/*
 * Builds a certificate authority in memory, issues certificates under it as PEM and PKCS#12 files,
 * and verifies XML signatures with that same authority as the trusted root. The authority is made
 * on first use and kept until the process ends, so whatever is issued and verified in one process
 * shares one issuer. Three accessors cache ready-made certificates for the tests to reuse. Trouble
 * while issuing raises an exception, whereas verification answers false and hands back the
 * messages it collected.
 */
#include "support/CertificadosTeste.h"

#include <QFile>
#include <QProcess>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/valid.h>
#include <xmlsec/crypto.h>
#include <xmlsec/errors.h>
#include <xmlsec/xmldsig.h>
#include <xmlsec/xmlsec.h>
#include <xmlsec/xmltree.h>

#include <mutex>
#include <stdexcept>

#include "support/TestEnv.h"

namespace caravo::test {

namespace {

// Ends in a throw, so callers need no return after it and go no further with a null handle.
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

// The context names both certificates because some values are computed from them: "hash" from the
// public key of `cert`, "keyid" from the subject key identifier of `emissor`. The public key must
// therefore be set, and the issuer must already have its identifier, before this is called.
void AdicionarExtensao(X509* cert, X509* emissor, int nid, const QString& valor)
{
    X509V3_CTX v3;
    X509V3_set_ctx_nodb(&v3);
    X509V3_set_ctx(&v3, emissor, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &v3, nid, valor.toUtf8().constData());
    if (!ext)
        Falhar("extensão");
    // The certificate stores its own copy, appended last (-1), so the local extension is freed
    // here.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// Returns an unsigned certificate that the caller owns. The issuer and the extensions have to be
// added before X509_sign, because the signature covers them. The two day counts are offsets from
// now: -30 and 3650 make it valid since 30 days ago and for 3650 days more, and a negative
// `diasFim` makes one that has already expired.
X509* NovoCertificado(EVP_PKEY* chave, const QString& cn, const QString& organizacao, int diasInicio, int diasFim)
{
    X509* cert = X509_new();
    // Versions count from zero, so 2 stands for X.509 v3, the one that allows extensions.
    X509_set_version(cert, 2);
    unsigned char serial[9];
    RAND_bytes(serial, sizeof serial);
    // The remainder runs from 0 to 0x5F, which keeps the first byte between 0x10 and 0x6F: 0xFF
    // leaves 0x3F and becomes 0x4F. The top bit stays clear and the first hex digit is not zero.
    serial[0] = static_cast<unsigned char>(0x10 + (serial[0] % 0x60));  // positive, two hex digits
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert));
    BN_free(bn);
    X509_gmtime_adj(X509_getm_notBefore(cert), long(diasInicio) * 86400);
    X509_gmtime_adj(X509_getm_notAfter(cert), long(diasFim) * 86400);
    X509_set_pubkey(cert, chave);
    X509_NAME* nome = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(nome, "C", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("BR"), -1, -1, 0);
    // The temporary UTF-8 buffer lives until the statement ends, which is enough because the entry
    // copies the bytes; the first -1 has the length measured up to the terminating null.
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

// Runs `escrever` on a memory buffer and returns what it wrote. The data pointer belongs to the
// BIO, so the bytes are copied before it is freed. The copy goes by length, not by a terminating
// null, which lets the binary PKCS#12 pass through here as well.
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

// Concurrent first callers wait until the authority is complete. If building it throws, the flag
// stays unset and the next call tries again.
Autoridade& CA()
{
    static Autoridade a;
    static std::once_flag once;
    std::call_once(once, [] {
        a.chave = NovaChaveRsa();
        a.chaveEntidade = NovaChaveRsa();
        a.cert = NovoCertificado(a.chave, QStringLiteral("AC CARAVO TESTE RFB v5"), QStringLiteral("ICP-Brasil"),
                                 -30, 3650);
        // Taking its own subject as issuer, and its own key to sign below, makes this the
        // self-signed root.
        X509_set_issuer_name(a.cert, X509_get_subject_name(a.cert));
        AdicionarExtensao(a.cert, a.cert, NID_basic_constraints, QStringLiteral("critical,CA:TRUE"));
        AdicionarExtensao(a.cert, a.cert, NID_key_usage, QStringLiteral("critical,keyCertSign,cRLSign"));
        // The "keyid" extension of each issued certificate is copied from this identifier, so it
        // must exist before any is issued.
        AdicionarExtensao(a.cert, a.cert, NID_subject_key_identifier, QStringLiteral("hash"));
        X509_sign(a.cert, a.chave, EVP_sha256());
        // The root also goes to a file because the verification loads its trusted certificate by
        // path.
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

// Leaves the certificate, its key and the PKCS#12 in a new temporary folder, and returns their
// paths with the PKCS#12 bytes and password. The steps up to the signature must keep their order:
// subject and key, issuer, extensions, then signing.
CertificadoTeste CriarCertificadoTeste(const OpcoesCertificadoTeste& o)
{
    Autoridade& ca = CA();
    // With one key pair for all, two issued certificates cannot be told apart by public key, only
    // by their other fields.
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
    // What follows the semicolon is the type and content of the value, here an octet string. The
    // text must hold no comma, since the joined list is split at commas.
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
    // No cipher is given, so the key file needs no password when the command below reads it.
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
        // A command that cannot be started also makes the wait return false, as does one still
        // running after 30 seconds.
        if (!p.waitForFinished(30000) || p.exitCode() != 0)
            Falhar("pkcs12 legado");
        QFile f(r.arquivoPFX);
        f.open(QIODevice::ReadOnly);
        r.pfx = f.readAll();
    } else {
        // The stack only borrows the authority's certificate: sk_X509_free releases the container
        // and leaves the certificate alive for later calls.
        STACK_OF(X509)* cadeia = sk_X509_new_null();
        sk_X509_push(cadeia, ca.cert);
        // The zeros leave the algorithms and iteration counts to OpenSSL's defaults.
        PKCS12* p12 = PKCS12_create(o.senha.constData(), "Caravo", chave, cert, cadeia,
                                    0, 0, 0, 0, 0);
        sk_X509_free(cadeia);
        if (!p12)
            Falhar("pkcs12");
        r.pfx = EmPem([&](BIO* b) { i2d_PKCS12_bio(b, p12); });
        PKCS12_free(p12);
        GravarArquivo(r.arquivoPFX, r.pfx);
    }
    // Only the certificate is freed, as the key belongs to the shared authority.
    X509_free(cert);
    return r;
}

const CertificadoTeste& CertificadoEmpresaTeste()
{
    static const CertificadoTeste c = CriarCertificadoTeste({});
    return c;
}

// Only the common name departs from the default options.
const CertificadoTeste& CertificadoOutraEmpresaTeste()
{
    static const CertificadoTeste c = [] {
        OpcoesCertificadoTeste o;
        o.cn = QStringLiteral("OUTRA EMPRESA SA:") + QString::fromLatin1(CNPJ_OUTRA_EMPRESA);
        return CriarCertificadoTeste(o);
    }();
    return c;
}

// The server option adds the loopback address and localhost as alternative names, which TLS
// clients match against the host they connect to.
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

namespace {

// The messages of the verification under way (the library reports through one global callback).
thread_local QStringList* g_errosXmlsec = nullptr;

void ColetarErroXmlsec(const char* arquivo, int linha, const char* funcao, const char* objeto, const char* assunto, int razao,
                       const char* msg)
{
    (void)arquivo;
    (void)linha;
    // Without a verification under way on this thread there is no list to fill, and the message is
    // dropped.
    if (!g_errosXmlsec)
        return;
    g_errosXmlsec->append(QStringLiteral("func=%1:obj=%2:subj=%3:error=%4:%5:%6")
                              .arg(QString::fromUtf8(funcao ? funcao : ""), QString::fromUtf8(objeto ? objeto : ""),
                                   QString::fromUtf8(assunto ? assunto : ""))
                              .arg(razao)
                              .arg(QString::fromUtf8(xmlSecErrorsGetMsg(razao) ? xmlSecErrorsGetMsg(razao) : ""),
                                   QString::fromUtf8(msg ? msg : "")));
}

// The library and its OpenSSL engine, once per process (never shut down: the program's own
// OpenSSL and libxml2 stay in use).
bool IniciarXmlsec()
{
    // The outcome is kept, so a failed start is not tried again and later calls also get false.
    // The callback is set only once everything has started.
    static const bool ok = [] {
        if (xmlSecInit() < 0 || xmlSecCheckVersion() != 1 || xmlSecCryptoAppInit(nullptr) < 0 || xmlSecCryptoInit() < 0)
            return false;
        xmlSecErrorsSetCallback(ColetarErroXmlsec);
        return true;
    }();
    return ok;
}

// Every `elemento` of the NF-e namespace gets its Id attribute as the document's ID, as xmlsec1's
// "--id-attr:Id <ns>:<elemento>" does (an Id met twice is an error).
bool RegistrarIds(xmlDocPtr doc, xmlNodePtr n, const QByteArray& elemento, QStringList& erros)
{
    static const xmlChar* ns = reinterpret_cast<const xmlChar*>("http://www.portalfiscal.inf.br/nfe");
    // Covers the siblings at this level and, by recursion, all they contain; a false from any
    // depth ends the whole walk.
    for (; n; n = n->next) {
        if (n->type != XML_ELEMENT_NODE)
            continue;
        if (xmlStrEqual(n->name, reinterpret_cast<const xmlChar*>(elemento.constData())) && n->ns && xmlStrEqual(n->ns->href, ns))
            if (xmlAttrPtr a = xmlHasProp(n, reinterpret_cast<const xmlChar*>("Id"))) {
                xmlChar* id = xmlNodeListGetString(doc, a->children, 1);
                if (id) {
                    // A reference such as "#abc" is resolved through the document's ID table, so
                    // an unregistered Id would leave the signed element unfound. An attribute
                    // already registered as itself is accepted, while another one with the same
                    // value would make the reference ambiguous.
                    xmlAttrPtr ja = xmlGetID(doc, id);
                    if (!ja)
                        xmlAddID(nullptr, doc, id, a);
                    else if (ja != a) {
                        erros << QStringLiteral("Id duplicado \"%1\"").arg(QString::fromUtf8(reinterpret_cast<const char*>(id)));
                        xmlFree(id);
                        return false;
                    }
                    xmlFree(id);
                }
            }
        if (!RegistrarIds(doc, n->children, elemento, erros))
            return false;
    }
    return true;
}

} // namespace

bool AssinaturaConfere(const QByteArray& xml, const QString& elemento, QString* erro)
{
    // In this process with the XML security library (the same one as the xmlsec1 command, whose
    // checks these are: the first Signature of the document, its key from the certificate it
    // carries, that certificate issued by the test CA), so a check costs no child process.
    QStringList erros;
    // The earlier pointer is put back at the end, since `erros` is a local and must not stay
    // reachable after the return.
    QStringList* antes = g_errosXmlsec;
    g_errosXmlsec = &erros;
    bool ok = false;
    xmlDocPtr doc = nullptr;
    xmlSecKeysMngrPtr chaves = nullptr;
    xmlSecDSigCtxPtr ctx = nullptr;
    // The early returns leave only this lambda, so the release of resources below runs on every
    // one of them.
    [&] {
        if (!IniciarXmlsec()) {
            erros << QStringLiteral("biblioteca xmlsec não iniciada");
            return;
        }
        doc = xmlReadMemory(xml.constData(), int(xml.size()), "doc.xml", nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
        if (!doc || !xmlDocGetRootElement(doc)) {
            erros << QStringLiteral("XML mal formado");
            return;
        }
        if (!RegistrarIds(doc, xmlDocGetRootElement(doc), elemento.toUtf8(), erros))
            return;
        xmlNodePtr assinatura = xmlSecFindNode(xmlDocGetRootElement(doc), xmlSecNodeSignature, xmlSecDSigNs);
        if (!assinatura) {
            erros << QStringLiteral("sem o elemento Signature");
            return;
        }
        chaves = xmlSecKeysMngrCreate();
        if (!chaves || xmlSecCryptoAppDefaultKeysMngrInit(chaves) < 0
            || xmlSecCryptoAppKeysMngrCertLoad(chaves, ArquivoCATeste().toLocal8Bit().constData(), xmlSecKeyDataFormatPem,
                                               xmlSecKeyDataTypeTrusted) < 0) {
            erros << QStringLiteral("CA de teste não carregada");
            return;
        }
        ctx = xmlSecDSigCtxCreate(chaves);
        // A negative result means the check could not be carried out. A signature that was
        // processed but does not match returns normally, and only `status` tells it apart.
        if (!ctx || xmlSecDSigCtxVerify(ctx, assinatura) < 0) {
            erros << QStringLiteral("assinatura não verificada");
            return;
        }
        ok = ctx->status == xmlSecDSigStatusSucceeded;
        if (!ok)
            erros << QStringLiteral("FAIL: a assinatura não confere");
    }();
    // The context goes first, as it refers to both the key manager and the document's nodes.
    if (ctx)
        xmlSecDSigCtxDestroy(ctx);
    if (chaves)
        xmlSecKeysMngrDestroy(chaves);
    if (doc)
        xmlFreeDoc(doc);
    g_errosXmlsec = antes;
    if (erro)
        *erro = erros.join(u'\n');
    return ok;
}

} // namespace caravo::test
