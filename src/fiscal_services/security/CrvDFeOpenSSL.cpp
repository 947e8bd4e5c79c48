/*
 * Reads PFX files and certificates through OpenSSL, then hashes, signs and verifies device
 * contents with the key and certificate held. A load goes from CarregarCertificadoDeDadosPFX to
 * LerPFX, which hands out counted references, and then to LerDadosCertificado, which fills m_dados
 * from the certificate. LerPFX keeps a short process-wide list guarded by g_travaPFX, so several
 * objects can share one parsed key. Exit handlers run in the reverse of their registration, so the
 * order of the first calls decides that the list goes before the providers. Errors come from
 * OpenSSL's queue, which is emptied at set points so that an old entry is not reported for a new
 * failure.
 */
#include "CrvDFeOpenSSL.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

namespace {
// Loaded once for the life of the process.
OSSL_PROVIDER* g_provedorPadrao = nullptr;
OSSL_PROVIDER* g_provedorLegado = nullptr;

// Our references are given back at exit, before OpenSSL's own clean-up (registered earlier, so run
// later): a provider still referenced then is never torn down, and the legacy one's private
// library context is left behind.
void DescarregarProvedoresOpenSSL()
{
    if (g_provedorLegado)
        OSSL_PROVIDER_unload(g_provedorLegado);
    if (g_provedorPadrao)
        OSSL_PROVIDER_unload(g_provedorPadrao);
    g_provedorLegado = g_provedorPadrao = nullptr;
}
} // namespace

bool CarregarProvedoresOpenSSL()
{
    // The static's initialiser runs once even when several threads arrive together, and its result
    // is kept: a failed load is not tried again in this process.
    static const bool carregados = [] {
        // Makes OpenSSL register its own exit handler first, so that the one registered below runs
        // before it.
        OPENSSL_init_crypto(0, nullptr);
        // Loading any provider explicitly turns off OpenSSL's automatic loading of the default
        // one, so it has to be named next to the legacy one.
        OSSL_PROVIDER* padrao = g_provedorPadrao = OSSL_PROVIDER_load(nullptr, "default");
        OSSL_PROVIDER* legado = g_provedorLegado = OSSL_PROVIDER_load(nullptr, "legacy");
        // A legacy module that cannot be found leaves entries in the queue, which ErroOpenSSL
        // would later report for an unrelated failure.
        ERR_clear_error();
        std::atexit(DescarregarProvedoresOpenSSL);
        return padrao && legado;
    }();
    return carregados;
}

QString ErroOpenSSL()
{
    // Takes the earliest entry, usually the root cause; with an empty queue the code is 0 and the
    // text is still formatted.
    const unsigned long codigo = ERR_get_error();
    char texto[256] = {0};
    ERR_error_string_n(codigo, texto, sizeof texto);
    ERR_clear_error();
    return QStringLiteral("Error: %1 - %2").arg(codigo).arg(QString::fromLatin1(texto));
}

namespace {

struct LiberaBio {
    void operator()(BIO* b) const { BIO_free_all(b); }
};
using BioPtr = std::unique_ptr<BIO, LiberaBio>;

// The BIO reads the caller's bytes without copying them, so `dados` has to outlive it.
BioPtr BioMemoria(const QByteArray& dados)
{
    return BioPtr(BIO_new_mem_buf(dados.constData(), int(dados.size())));
}

QByteArray LerBio(BIO* bio)
{
    QByteArray r;
    char buf[1024];
    int n;
    // An emptied memory BIO answers 0 or a negative number, and either ends the loop.
    while ((n = BIO_read(bio, buf, sizeof buf)) > 0)
        r.append(buf, n);
    return r;
}

QString NomeX509(const X509_NAME* nome)
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    // This format puts ", " between fields and no spaces around "=", the shape in which
    // SetSubjectName and SetIssuerName look for "CN=" and the comma.
    X509_NAME_print_ex(bio.get(), nome, 0, XN_FLAG_SEP_CPLUS_SPC);
    return QString::fromUtf8(LerBio(bio.get()));
}

// A validity time: the digits read as UTC (a two-digit year gets the current century), given
// in local time.
QDateTime DataX509(const ASN1_TIME* t)
{
    if (!t)
        return QDateTime();
    QString digitos = SomenteDigitos(QString::fromLatin1(reinterpret_cast<const char*>(ASN1_STRING_get0_data(t)),
                                                         ASN1_STRING_length(t)));
    // With a current year of 20xx, the digits 250131120000 become 20250131120000, the same
    // 14-digit form a four-digit year already has.
    if (ASN1_STRING_type(t) == V_ASN1_UTCTIME)
        digitos.prepend(QString::number(QDate::currentDate().year()).left(2));
    const QDateTime utc = QDateTime::fromString(digitos.left(14), QStringLiteral("yyyyMMddHHmmss"));
    if (!utc.isValid())
        return QDateTime();
    // fromString gave a local time, so its date and time are relabelled as UTC before converting:
    // 12:00 becomes 09:00 on a machine at UTC-3.
    return QDateTime(utc.date(), utc.time(), Qt::UTC).toLocalTime();
}

// Content of the ICP-Brasil other-name `oid` in the subject's alternative names.
QString OutroNome(X509* cert, const char* oid)
{
    QString r;
    ASN1_OBJECT* alvo = OBJ_txt2obj(oid, 1);
    auto* nomes = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(cert, NID_subject_alt_name, nullptr, nullptr));
    // A certificate without the extension gives a null list; the loop is then skipped and the free
    // calls below accept null.
    for (int i = 0; nomes && i < sk_GENERAL_NAME_num(nomes); ++i) {
        const GENERAL_NAME* gn = sk_GENERAL_NAME_value(nomes, i);
        if (gn->type != GEN_OTHERNAME || OBJ_cmp(gn->d.otherName->type_id, alvo) != 0)
            continue;
        const ASN1_TYPE* valor = gn->d.otherName->value;
        // These three types do not keep an ASN1_STRING in the value's union, so reading one from
        // them would follow a wrong pointer.
        if (valor && valor->type != V_ASN1_BOOLEAN && valor->type != V_ASN1_NULL && valor->type != V_ASN1_OBJECT) {
            const ASN1_STRING* s = valor->value.asn1_string;
            r = QString::fromLatin1(reinterpret_cast<const char*>(ASN1_STRING_get0_data(s)), ASN1_STRING_length(s));
        }
        break;
    }
    GENERAL_NAMES_free(nomes);
    ASN1_OBJECT_free(alvo);
    return r.trimmed();
}

// The PFX files read in this process, most recent first. Reading one (its password's key
// derivation and MAC) costs more than signing and sending a document, and a terminal reads the
// same one for every document and every connection to SEFAZ. An entry is found by a keyed hash of
// the file's bytes and the password under a secret of this process: neither is kept.
struct PFXLido
{
    QByteArray impressao;
    // Each entry owns one reference to its key and one to its certificate. The key is null when
    // the PFX has none; the certificate is never null, because LerPFX stores only successful
    // reads.
    EVP_PKEY* chave = nullptr;
    X509* certificado = nullptr;
};
// Past this size the entry used longest ago is dropped.
constexpr size_t kMaxPFXLidos = 4;
// Guards the list pointer, the entries and the moment at which references are taken from them.
std::mutex g_travaPFX;
std::vector<PFXLido>* g_pfxLidos = nullptr;

// At exit, before OpenSSL's own clean-up and the providers' (registered earlier, so run later).
void EsquecerPFXLidos()
{
    std::lock_guard<std::mutex> trava(g_travaPFX);
    if (!g_pfxLidos)
        return;
    for (PFXLido& p : *g_pfxLidos) {
        EVP_PKEY_free(p.chave);
        X509_free(p.certificado);
    }
    delete g_pfxLidos;
    g_pfxLidos = nullptr;
}

} // namespace

// Hashes the file to 32 bytes, appends the password and runs HMAC-SHA256 over the result. The
// fixed length of the first part keeps the border clear: file "ab" with password "c" does not give
// the same input as file "a" with "bc".
QByteArray ImpressaoPFX(const QByteArray& dados, const QByteArray& senha)
{
    // Drawn once per process. If the random generator fails it stays empty, every fingerprint is
    // then empty, and LerPFX works without its list.
    static const QByteArray segredo = [] {
        QByteArray s(32, '\0');
        if (RAND_bytes(reinterpret_cast<unsigned char*>(s.data()), int(s.size())) != 1)
            s.clear();
        return s;
    }();
    if (segredo.isEmpty())
        return QByteArray();
    unsigned char resumo[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (EVP_Digest(dados.constData(), size_t(dados.size()), resumo, &n, EVP_sha256(), nullptr) != 1)
        return QByteArray();
    const QByteArray entrada = QByteArray(reinterpret_cast<const char*>(resumo), int(n)) + senha;
    // Room for the largest digest, cut afterwards to the 32 bytes actually written.
    QByteArray r(EVP_MAX_MD_SIZE, '\0');
    size_t tamanho = 0;
    if (!EVP_Q_mac(nullptr, "HMAC", nullptr, "SHA256", nullptr, segredo.constData(), size_t(segredo.size()),
                   reinterpret_cast<const unsigned char*>(entrada.constData()), size_t(entrada.size()),
                   reinterpret_cast<unsigned char*>(r.data()), size_t(r.size()), &tamanho))
        return QByteArray();
    r.resize(qsizetype(tamanho));
    return r;
}

// Searches the list under the lock, parses outside it so that a slow key derivation does not hold
// up other threads, then locks again to store the result.
bool LerPFX(const QByteArray& dados, const QByteArray& senha, EVP_PKEY** chave, X509** certificado)
{
    *chave = nullptr;
    *certificado = nullptr;
    CarregarProvedoresOpenSSL();
    const QByteArray impressao = ImpressaoPFX(dados, senha);
    if (!impressao.isEmpty()) {
        std::lock_guard<std::mutex> trava(g_travaPFX);
        for (size_t i = 0; g_pfxLidos && i < g_pfxLidos->size(); ++i) {
            PFXLido& p = (*g_pfxLidos)[i];
            if (p.impressao != impressao)
                continue;
            // The caller's references are taken while the lock is held; after that another thread
            // may push this entry out and free the list's own.
            if (p.chave)
                EVP_PKEY_up_ref(p.chave);
            X509_up_ref(p.certificado);
            *chave = p.chave;
            *certificado = p.certificado;
            // Moves entry i to the front and keeps the order of the others: A, B, C with i = 2
            // becomes C, A, B. `p` names a slot, not an entry, so it is not used after this.
            std::rotate(g_pfxLidos->begin(), g_pfxLidos->begin() + qsizetype(i), g_pfxLidos->begin() + qsizetype(i) + 1);
            return true;
        }
    }
    BioPtr bio = BioMemoria(dados);
    PKCS12* p12 = d2i_PKCS12_bio(bio.get(), nullptr);
    if (!p12)
        return false;
    STACK_OF(X509)* extras = nullptr;
    // A PFX that opens but holds no certificate counts as a failure; the clean-up below then frees
    // a key that may have come out of it.
    const bool ok = PKCS12_parse(p12, senha.constData(), chave, certificado, &extras) > 0 && *certificado;
    sk_X509_pop_free(extras, X509_free);
    PKCS12_free(p12);
    if (!ok) {
        EVP_PKEY_free(*chave);
        X509_free(*certificado);
        *chave = nullptr;
        *certificado = nullptr;
        return false;
    }
    // Without a fingerprint the entry could not be found again, so the caller just keeps its
    // references.
    if (impressao.isEmpty())
        return true;
    std::lock_guard<std::mutex> trava(g_travaPFX);
    if (!g_pfxLidos) {
        g_pfxLidos = new std::vector<PFXLido>();
        // Registered after the providers' handler, which the call at the top of this method set
        // up, so the keys are freed while the providers are still loaded.
        std::atexit(EsquecerPFXLidos);
    }
    // The list takes references of its own, so the caller and the list can each release theirs at
    // any time.
    if (*chave)
        EVP_PKEY_up_ref(*chave);
    X509_up_ref(*certificado);
    g_pfxLidos->insert(g_pfxLidos->begin(), PFXLido{impressao, *chave, *certificado});
    if (g_pfxLidos->size() > kMaxPFXLidos) {
        EVP_PKEY_free(g_pfxLidos->back().chave);
        X509_free(g_pfxLidos->back().certificado);
        g_pfxLidos->pop_back();
    }
    return true;
}

TDFeOpenSSL::TDFeOpenSSL(TDFeSSL* ssl) : TDFeSSLCryptClass(ssl)
{
    CarregarProvedoresOpenSSL();
}

TDFeOpenSSL::~TDFeOpenSSL()
{
    LiberarChaveECertificado();
}

// Gives back this object's references only; the list in LerPFX keeps its own. The null pointers
// make a second call harmless and tell CalcHash and ValidarHash to load again.
void TDFeOpenSSL::LiberarChaveECertificado()
{
    EVP_PKEY_free(m_chave);
    m_chave = nullptr;
    X509_free(m_certificado);
    m_certificado = nullptr;
}

void TDFeOpenSSL::CarregarCertificadoDeDadosPFX()
{
    // LerPFX overwrites both pointers without freeing them, so the old references have to go
    // first.
    LiberarChaveECertificado();
    ERR_clear_error();
    const bool ok = LerPFX(m_ssl->DadosPFX(), m_ssl->Senha(), &m_chave, &m_certificado);
    if (!ok)
        throw ECrvDFeException(QStringLiteral("Erro ao ler informações do Certificado.\r\n"
                                              "Provavelmente a senha está errada\r\n") +
                               ErroOpenSSL());
    LerDadosCertificado();
}

void TDFeOpenSSL::LerDadosCertificado()
{
    // Also empties the stored names; otherwise the setters below would return early for an
    // unchanged name and keep the old derived fields.
    m_dados.Clear();
    if (!m_certificado)
        return;
    const ASN1_INTEGER* serial = X509_get0_serialNumber(m_certificado);
    m_dados.NumeroSerie = QByteArray(reinterpret_cast<const char*>(ASN1_STRING_get0_data(serial)),
                                     ASN1_STRING_length(serial)).toHex().toUpper();
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (X509_digest(m_certificado, EVP_sha1(), md, &n) == 1)
        m_dados.ThumbPrint = QByteArray(reinterpret_cast<const char*>(md), int(n)).toHex().toUpper();
    m_dados.SetSubjectName(NomeX509(X509_get_subject_name(m_certificado)));
    // The number after the subject's common name comes first. Failing that, the first other-name
    // gives its first 14 characters, and the second gives 11 characters after skipping 8:
    // "0101198012345678909" yields "12345678909".
    if (m_dados.CNPJ.isEmpty()) {
        const QString cnpj = OutroNome(m_certificado, "2.16.76.1.3.3");
        if (!cnpj.isEmpty())
            m_dados.CNPJ = cnpj.left(14);
        else
            m_dados.CNPJ = OutroNome(m_certificado, "2.16.76.1.3.1").mid(8, 11);
    }
    m_dados.DataVenc = DataX509(X509_get0_notAfter(m_certificado));
    m_dados.DataInicioValidade = DataX509(X509_get0_notBefore(m_certificado));
    m_dados.SetIssuerName(NomeX509(X509_get_issuer_name(m_certificado)));
    // Keeps the whole certificate as Base64 of its DER, the form CarregarCertificadoPublico takes.
    BioPtr bio(BIO_new(BIO_s_mem()));
    i2d_X509_bio(bio.get(), m_certificado);
    m_dados.DERBase64 = QString::fromLatin1(LerBio(bio.get()).toBase64());
    m_dados.Tipo = tpcA1;
}

// Resets the data and the version cache but not the key and certificate, which
// DescarregarCertificado releases.
void TDFeOpenSSL::Clear()
{
    TDFeSSLCryptClass::Clear();
    m_versao.clear();
    m_versaoCalculada = false;
    m_versaoAntiga = false;
}

QString TDFeOpenSSL::Versao()
{
    return OpenSSLVersion();
}

QString TDFeOpenSSL::OpenSSLVersion()
{
    OpenSSLOldVersion();
    return QString::fromLatin1(OpenSSL_version(OPENSSL_VERSION));
}

// True below 1.1.0. The answer is worked out once and kept until Clear.
bool TDFeOpenSSL::OpenSSLOldVersion()
{
    if (m_versaoCalculada)
        return m_versaoAntiga;
    const unsigned long numero = OpenSSL_version_num();
    if (numero == 0) {
        const QStringList partes = QString::fromLatin1(OpenSSL_version(OPENSSL_VERSION)).split(QLatin1Char(' '));
        m_versao = partes.value(1).trimmed();
    } else {
        // Nine hex digits cut as 2, 2, 2 and 3: 0x30000020 is padded to 030000020 and becomes
        // 03.00.00.020.
        const QString hex = QStringLiteral("%1").arg(numero, 9, 16, QLatin1Char('0')).toUpper();
        m_versao = hex.mid(0, 2) + '.' + hex.mid(2, 2) + '.' + hex.mid(4, 2) + '.' + hex.mid(6, 3);
    }
    const QStringList partes = m_versao.split(QLatin1Char('.'));
    const int minimo[3] = {1, 1, 0};
    m_versaoAntiga = false;
    for (int i = 0; i < 3; ++i) {
        // Parts cut from the number are hexadecimal, those from the version text decimal. The
        // first part that differs decides: 1.0.2 is old at its second part, 3.0.0 is not at its
        // first.
        const int v = partes.value(i).toInt(nullptr, numero ? 16 : 10);
        if (v != minimo[i]) {
            m_versaoAntiga = v < minimo[i];
            break;
        }
    }
    m_versaoCalculada = true;
    return m_versaoAntiga;
}

namespace {

const EVP_MD* ObterDigest(TSSLDgst digest)
{
    ERR_clear_error();
    const EVP_MD* md = EVP_get_digestbyname(NomeDigest(digest).toLatin1().constData());
    if (!md)
        throw ECrvDFeException(QStringLiteral("Erro ao carregar Digest: ") + NomeDigest(digest) +
                               QStringLiteral("\r\n") + ErroOpenSSL());
    return md;
}

// Feeds the whole device, from its start, to `atualizar`.
template <typename F>
bool LerEmBlocos(QIODevice& dev, F atualizar)
{
    // The caller may have left the device at any position, and the hash has to cover all of it.
    dev.seek(0);
    QByteArray bloco;
    while (!dev.atEnd()) {
        bloco = dev.read(32768);
        if (bloco.isEmpty())
            break;
        if (atualizar(bloco) != 1)
            return false;
    }
    return true;
}

struct LiberaCtx {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

} // namespace

// Gives the raw digest, or with `Assina` a signature made with the private key, loading the
// certificate first if no key is held.
QByteArray TDFeOpenSSL::CalcHash(QIODevice& AStream, TSSLDgst Digest, bool Assina)
{
    if (Assina && !m_chave)
        CarregarCertificado();
    const EVP_MD* md = ObterDigest(Digest);
    std::unique_ptr<EVP_MD_CTX, LiberaCtx> ctx(EVP_MD_CTX_new());
    bool ok;
    QByteArray r;
    if (Assina) {
        ok = EVP_DigestSignInit(ctx.get(), nullptr, md, nullptr, m_chave) == 1 &&
             LerEmBlocos(AStream, [&](const QByteArray& b) {
                 return EVP_DigestSignUpdate(ctx.get(), b.constData(), size_t(b.size()));
             });
        size_t n = 0;
        // With no buffer this call only reports the largest possible size; the next one writes the
        // signature and sets the true length, to which the array is cut.
        ok = ok && EVP_DigestSignFinal(ctx.get(), nullptr, &n) == 1;
        r.resize(qsizetype(n));
        ok = ok && EVP_DigestSignFinal(ctx.get(), reinterpret_cast<unsigned char*>(r.data()), &n) == 1;
        r.resize(qsizetype(n));
    } else {
        ok = EVP_DigestInit_ex(ctx.get(), md, nullptr) == 1 &&
             LerEmBlocos(AStream, [&](const QByteArray& b) {
                 return EVP_DigestUpdate(ctx.get(), b.constData(), size_t(b.size()));
             });
        unsigned int n = 0;
        r.resize(EVP_MAX_MD_SIZE);
        ok = ok && EVP_DigestFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(r.data()), &n) == 1;
        r.resize(int(n));
    }
    if (!ok)
        throw ECrvDFeException(QStringLiteral("Erro ao calcular o Hash: ") + ErroOpenSSL());
    return r;
}

// A signed hash is checked with the certificate's public key, so no private key is needed. A
// mismatch and an OpenSSL failure both return false.
bool TDFeOpenSSL::ValidarHash(QIODevice& AStream, TSSLDgst Digest, const QByteArray& Hash, bool Assinado)
{
    if (Assinado && !m_certificado)
        CarregarCertificado();
    if (!Assinado)
        return CalcHash(AStream, Digest, false) == Hash;  // the whole digest, never "occurs in"
    const EVP_MD* md = ObterDigest(Digest);
    std::unique_ptr<EVP_MD_CTX, LiberaCtx> ctx(EVP_MD_CTX_new());
    EVP_PKEY* publica = X509_get0_pubkey(m_certificado);
    const bool ok = publica && EVP_DigestVerifyInit(ctx.get(), nullptr, md, nullptr, publica) == 1 &&
                    LerEmBlocos(AStream, [&](const QByteArray& b) {
                        return EVP_DigestVerifyUpdate(ctx.get(), b.constData(), size_t(b.size()));
                    }) &&
                    EVP_DigestVerifyFinal(ctx.get(), reinterpret_cast<const unsigned char*>(Hash.constData()),
                                          size_t(Hash.size())) == 1;
    // A failed verification leaves entries in the queue that would surface in a later message.
    ERR_clear_error();
    return ok;
}

// The base call clears the data and the read mark, so the next use loads the certificate again.
void TDFeOpenSSL::DescarregarCertificado()
{
    LiberarChaveECertificado();
    TDFeSSLCryptClass::DescarregarCertificado();
}

// Leaves a certificate without a private key: ValidarHash can use it, while signing would load the
// configured source and replace it. The base's read mark stays false.
bool TDFeOpenSSL::CarregarCertificadoPublico(const QString& DadosX509Base64)
{
    DescarregarCertificado();
    const QByteArray der = QByteArray::fromBase64(DadosX509Base64.toLatin1());
    BioPtr bio = BioMemoria(der);
    m_certificado = d2i_X509_bio(bio.get(), nullptr);
    if (!m_certificado) {
        ERR_clear_error();
        return false;
    }
    LerDadosCertificado();
    return true;
}
