/*
 * Exercises a TDFeSSL object through its OpenSSL backend: loading certificates, hashing and
 * signing, sending over HTTP and keeping a local copy of a downloaded certificate. The fixture
 * gives each of its tests a fresh object with backend and password already set, so a test supplies
 * a certificate source and either loads it or lets a getter do so. Expected cryptographic values
 * come from the openssl command line or from direct library calls. Tests that send swap in a fake
 * transport whose state is shared with the test, which can then change the answer or delay between
 * calls and count the requests.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <openssl/hmac.h>

#include <chrono>
#include <thread>

#include "security/CrvDFeOpenSSL.h"
#include "security/CrvDFeSSL.h"
#include "support/CertificadosTeste.h"
#include "support/GTestQt.h"
#include "support/TestEnv.h"

using namespace caravo::test;

namespace {

// Returns standard output only, and an empty array if the program cannot start. The wait ends
// after 30 seconds, so a stuck program cannot hang the test run.
QByteArray Executar(const QString& programa, const QStringList& args, const QByteArray& entrada = {})
{
    QProcess p;
    p.start(programa, args);
    p.write(entrada);
    // Signals end of input. A command that reads standard input to its end would otherwise wait
    // until the time limit.
    p.closeWriteChannel();
    p.waitForFinished(30000);
    return p.readAllStandardOutput();
}

// The QFile closes when it goes out of scope, so the bytes are flushed by the time the caller has
// the path. This matters because separate openssl processes read these files.
QString Gravar(const QByteArray& dados, const QString& nome)
{
    const QString caminho = NovaPastaTemporaria(QStringLiteral("dados")) + '/' + nome;
    QFile f(caminho);
    f.open(QIODevice::WriteOnly);
    f.write(dados);
    return caminho;
}

// A transport that answers from the test's function, after an optional delay, and counts calls.
struct EstadoTransporte {
    // Runs at the end of Execute, after the delay, and plays the server by filling HTTPResultCode
    // and DataResp. When it is empty, the request's fields are left alone.
    std::function<void(TDFeSSLHttpClass&)> responder;
    int atrasoMs = 0;
    // Atomic because Execute may run on a sending thread while the test reads the count from its
    // own.
    std::atomic<int> chamadas{0};
};

class TransporteTeste : public TDFeSSLHttpClass
{
public:
    TransporteTeste(TDFeSSL* ssl, std::shared_ptr<EstadoTransporte> e) : TDFeSSLHttpClass(ssl), m_e(std::move(e)) {}
    // Passes on the same state object, so a request made through a new instance still uses the
    // test's responder and adds to the same count. Only the abort flag belongs to the single
    // instance.
    std::unique_ptr<TDFeSSLHttpClass> NovaInstancia(TDFeSSL* ssl) const override
    {
        return std::make_unique<TransporteTeste>(ssl, m_e);
    }
    void Execute() override
    {
        ConfigurarConexao();
        ++m_e->chamadas;
        // Sleeps in slices of 10 ms so that Abortar, called from another thread, takes effect
        // within about one slice; 3000 ms makes 300 turns. Delays under 10 ms round down to none.
        // An abort ends only the wait: the responder still runs.
        for (int i = 0; i < m_e->atrasoMs / 10 && !m_abortado; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (m_e->responder)
            m_e->responder(*this);
    }
    void Abortar() override { m_abortado = true; }

private:
    std::shared_ptr<EstadoTransporte> m_e;
    std::atomic<bool> m_abortado{false};
};

// The ssl object owns the transport, while the returned pointer shares its state. A test can
// therefore set the responder after installation and change it between sends.
std::shared_ptr<EstadoTransporte> InstalarTransporte(TDFeSSL& ssl)
{
    auto e = std::make_shared<EstadoTransporte>();
    ssl.SubstituirSSLHttpClass(std::make_unique<TransporteTeste>(&ssl, e));
    return e;
}

class SegurancaTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ssl.SetSSLCryptLib(cryOpenSSL);
        // Set in advance because the test certificates normally use this password. Tests about
        // other passwords replace it themselves.
        ssl.SetSenha(SENHA_PFX_TESTE);
    }
    TDFeSSL ssl;
};

} // namespace

TEST_F(SegurancaTest, CertificadoDaEmpresaLidoDoArquivo)
{
    const CertificadoTeste& c = CertificadoEmpresaTeste();
    ssl.SetArquivoPFX(c.arquivoPFX);
    ssl.CarregarCertificado();
    EXPECT_TRUE(ssl.CertificadoLido());
    // Loading from a file keeps the bytes and forgets the path.
    EXPECT_TRUE(ssl.ArquivoPFX().isEmpty());
    EXPECT_EQ(ssl.DadosPFX(), c.pfx);

    EXPECT_EQ(ssl.CertRazaoSocial(), "EMPRESA TESTE LTDA");
    EXPECT_EQ(ssl.CertCNPJ(), CNPJ_TESTE);
    EXPECT_EQ(ssl.CertSubjectName(), "C=BR, O=ICP-Brasil, CN=EMPRESA TESTE LTDA:11222333000181");
    EXPECT_EQ(ssl.CertCertificadora(), "AC CARAVO TESTE");
    EXPECT_EQ(ssl.CertTipo(), tpcA1);
    EXPECT_EQ(ssl.CertContextWinApi(), nullptr);

    // openssl prints a line such as "serial=0A1B"; taking the section after the first equals sign
    // leaves the bare hexadecimal number.
    const QString serial = QString::fromLatin1(
        Executar("openssl", {"x509", "-noout", "-serial", "-in", c.arquivoPem}).trimmed()).section('=', 1);
    EXPECT_EQ(ssl.CertNumeroSerie(), serial);
    // The fingerprint is printed as byte pairs joined by colons, "AA:BB:...", after an equals
    // sign. Without the colons it is the 40-digit form expected in ThumbPrint.
    const QString impressao = QString::fromLatin1(
        Executar("openssl", {"x509", "-noout", "-fingerprint", "-sha1", "-in", c.arquivoPem}).trimmed())
        .section('=', 1).remove(':');
    EXPECT_EQ(ssl.DadosCertificado().ThumbPrint, impressao);
    const QByteArray der = Executar("openssl", {"x509", "-outform", "DER", "-in", c.arquivoPem});
    EXPECT_EQ(ssl.DadosCertificado().DERBase64, QString::fromLatin1(der.toBase64()));

    const QString fim = QString::fromLatin1(
        Executar("openssl", {"x509", "-noout", "-enddate", "-in", c.arquivoPem}).trimmed()).section('=', 1);
    // The text looks like "Jan  5 12:00:00 2030 GMT". simplified() removes the double space before
    // a one-digit day, chopped(4) drops " GMT", and the C locale is needed because the month names
    // are English.
    QDateTime esperado = QLocale::c().toDateTime(fim.simplified().chopped(4), QStringLiteral("MMM d HH:mm:ss yyyy"));
    // Parsing yields a local time. setTimeSpec relabels the same clock reading as UTC without
    // shifting it, so toLocalTime below then does the real conversion.
    esperado.setTimeSpec(Qt::UTC);
    EXPECT_EQ(ssl.CertDataVenc(), esperado.toLocalTime());
    // QDateTime equality compares instants, so the check above would also pass for a UTC value.
    // The time specification needs its own check.
    EXPECT_EQ(ssl.CertDataVenc().timeSpec(), Qt::LocalTime);
}

TEST_F(SegurancaTest, CNPJECPFDosOutrosNomes)
{
    struct Caso {
        OpcoesCertificadoTeste opcoes;
        QString razao, documento;
    };
    OpcoesCertificadoTeste soOutroNome;
    soOutroNome.cn = QStringLiteral("EMPRESA SEM DOCUMENTO NO NOME");
    soOutroNome.outroNomeCNPJ = QString::fromLatin1(CNPJ_TESTE);
    OpcoesCertificadoTeste pessoa;
    pessoa.cn = QStringLiteral("FULANO DE TAL");
    // The CPF sits inside a longer digit string, after the eight digits 01011980 and before a run
    // of zeros, so it must be picked out by position.
    pessoa.outroNomePessoa = QStringLiteral("01011980") + QString::fromLatin1(CPF_TESTE) + QStringLiteral("00000000000");
    OpcoesCertificadoTeste cpfNoNome;
    cpfNoNome.cn = QStringLiteral("FULANA DE TAL:") + QString::fromLatin1(CPF_TESTE);
    OpcoesCertificadoTeste digitosInvalidos;
    // The check digits are wrong: 123456780001 requires 95, not 00. The name is still cut at the
    // colon, but the document number must come back empty.
    digitosInvalidos.cn = QStringLiteral("EMPRESA X:12345678000100");
    for (const Caso& caso : {Caso{soOutroNome, "EMPRESA SEM DOCUMENTO NO NOME", CNPJ_TESTE},
                             Caso{pessoa, "FULANO DE TAL", CPF_TESTE},
                             Caso{cpfNoNome, "FULANA DE TAL", CPF_TESTE},
                             Caso{digitosInvalidos, "EMPRESA X", ""}}) {
        // No explicit load follows, because the getters load on demand. New bytes must also
        // discard the previous case's certificate, or its name and number would be returned here.
        ssl.SetDadosPFX(CriarCertificadoTeste(caso.opcoes).pfx);
        EXPECT_EQ(ssl.CertRazaoSocial(), caso.razao);
        EXPECT_EQ(ssl.CertCNPJ(), caso.documento) << caso.razao.toStdString();
    }
}

TEST(DadosCertificadoTest, NomesDerivadosDoSujeitoEDoEmissor)
{
    TDadosCertificado d;
    d.SetSubjectName(QStringLiteral("C=BR, CN=LOJA BOA LTDA:11222333000181, OU=AR X"));
    EXPECT_EQ(d.RazaoSocial, "LOJA BOA LTDA");
    EXPECT_EQ(d.CNPJ, "11222333000181");
    // The same object is reused on purpose: the CNPJ found in the previous subject must be cleared
    // when the new one has none. The subject without a CN below checks the same for RazaoSocial.
    d.SetSubjectName(QStringLiteral("C=BR, CN=LOJA SEM CNPJ, OU=AR X"));
    EXPECT_EQ(d.RazaoSocial, "LOJA SEM CNPJ");
    EXPECT_EQ(d.CNPJ, "");
    d.SetSubjectName(QStringLiteral("C=BR, O=SEM NOME COMUM"));
    EXPECT_EQ(d.RazaoSocial, "");
    d.SetIssuerName(QStringLiteral("C=BR, O=ICP-Brasil, CN=AC SOLUTI Multipla v5"));
    EXPECT_EQ(d.Certificadora, "AC SOLUTI Multipla v5");
    // Here the expected name stops before "RFB v5", whereas the issuer above keeps its whole CN.
    // The CN is also not the last field this time, so it must end at the comma.
    d.SetIssuerName(QStringLiteral("C=BR, CN=AC SERASA RFB v5, O=ICP"));
    EXPECT_EQ(d.Certificadora, "AC SERASA");
}

TEST_F(SegurancaTest, SenhaErradaELegado)
{
    const CertificadoTeste& c = CertificadoEmpresaTeste();
    ssl.SetDadosPFX(c.pfx);
    ssl.SetSenha("errada");
    const QString msg = MensagemDeErro([&] { ssl.CarregarCertificado(); });
    EXPECT_TRUE(msg.startsWith("Erro ao ler informações do Certificado.\r\nProvavelmente a senha está errada\r\n"))
        << msg.toStdString();
    // The last line of the message carries the detail from the crypto library, after the two fixed
    // lines checked above.
    EXPECT_TRUE(msg.section("\r\n", -1).startsWith("Error: ")) << msg.toStdString();
    EXPECT_FALSE(ssl.CertificadoLido());

    OpcoesCertificadoTeste legado;
    legado.legado = true;
    const CertificadoTeste l = CriarCertificadoTeste(legado);
    // The object that has just failed must work again once bytes and password are replaced.
    // CertCNPJ performs the load.
    ssl.SetDadosPFX(l.pfx);
    ssl.SetSenha(SENHA_PFX_TESTE);
    EXPECT_EQ(ssl.CertCNPJ(), CNPJ_TESTE);
}

// A PFX is read once per process while its bytes and password stand: another password over the
// same bytes, or other bytes under the same password, is never given the key read before.
TEST_F(SegurancaTest, CertificadoLidoDeNovoSoComOsMesmosBytesESenha)
{
    OpcoesCertificadoTeste outraSenha;
    outraSenha.senha = "9876";
    const QByteArray empresa = CertificadoEmpresaTeste().pfx;
    const QByteArray outra = CertificadoOutraEmpresaTeste().pfx;
    const QByteArray resselado = CriarCertificadoTeste(outraSenha).pfx;
    // The order of the steps matters. Step 2 follows a success with the same bytes, so a lookup by
    // bytes alone would wrongly accept it. Steps 5 and 7 each follow a success with the same
    // password, so a lookup by password alone would fail there. Steps 3 and 8 show that a refusal
    // does not spoil a pair that was accepted before.
    const struct {
        QByteArray pfx;
        QByteArray senha;
        QString cnpj; // empty: refused
    } casos[] = {
        {empresa, SENHA_PFX_TESTE, CNPJ_TESTE},
        {empresa, "errada", {}},
        {empresa, SENHA_PFX_TESTE, CNPJ_TESTE},
        {outra, SENHA_PFX_TESTE, CNPJ_OUTRA_EMPRESA},
        {resselado, SENHA_PFX_TESTE, {}},
        {resselado, "9876", CNPJ_TESTE},
        {empresa, "9876", {}},
        {empresa, SENHA_PFX_TESTE, CNPJ_TESTE},
    };
    int passo = 0;
    for (const auto& c : casos) {
        ++passo;
        ssl.SetDadosPFX(c.pfx);
        ssl.SetSenha(c.senha);
        // Makes the object give up its certificate, so that every step goes through a load instead
        // of keeping the one from the step before.
        ssl.DescarregarCertificado();
        const QString erro = MensagemDeErro([&] { ssl.CarregarCertificado(); });
        if (c.cnpj.isEmpty()) {
            EXPECT_TRUE(erro.contains("Provavelmente a senha está errada")) << "passo " << passo << ": " << erro.toStdString();
            EXPECT_FALSE(ssl.CertificadoLido()) << "passo " << passo;
            continue;
        }
        EXPECT_TRUE(erro.isEmpty()) << "passo " << passo << ": " << erro.toStdString();
        EXPECT_EQ(ssl.CertCNPJ(), c.cnpj) << "passo " << passo;
    }
}

TEST_F(SegurancaTest, HashesConferemComALinhaDeComando)
{
    ssl.SetDadosPFX(CertificadoEmpresaTeste().pfx);
    // Holds non-ASCII bytes and a line end, which would change the digest if the data were
    // converted as text. The space after \xa9 also ends the hex escape.
    const QByteArray dados = "Caravo \xc3\xa9 um teste\n";
    const QString arquivo = Gravar(dados, "dados.txt");
    struct Caso {
        TSSLDgst digest;
        const char* opcao;
        int tamanho;
    };
    for (const Caso& c : {Caso{dgstSHA1, "-sha1", 20}, Caso{dgstSHA256, "-sha256", 32}, Caso{dgstSHA512, "-sha512", 64}}) {
        // With -r the digest comes first on the line, followed by the file name. Two hex digits
        // per byte are kept, 40 for SHA-1, and uppercased to match outHexa.
        const QByteArray esperado = Executar("openssl", {"dgst", c.opcao, "-r", arquivo}).left(c.tamanho * 2).toUpper();
        EXPECT_EQ(ssl.CalcHash(dados, c.digest, outHexa), esperado);
        EXPECT_EQ(ssl.CalcHashArquivo(arquivo, c.digest, outHexa), esperado);
        const QByteArray binario = ssl.CalcHash(dados, c.digest, outBinary);
        EXPECT_EQ(binario.size(), c.tamanho);
        EXPECT_EQ(ssl.CalcHash(dados, c.digest, outBase64), binario.toBase64());

        // Exact comparison: equal passes; same length but different, shorter or longer fails.
        EXPECT_TRUE(ssl.ValidarHash(dados, c.digest, binario));
        QByteArray outro = binario;
        // Flips one bit of the first byte, giving a value of the right length that must still be
        // refused.
        outro[0] = char(outro[0] ^ 1);
        EXPECT_FALSE(ssl.ValidarHash(dados, c.digest, outro));
        EXPECT_FALSE(ssl.ValidarHash(dados, c.digest, binario + "x"));
        EXPECT_FALSE(ssl.ValidarHash(dados, c.digest, "x" + binario));

        // The last argument asks for a signature instead of a plain digest. An RSA signature is as
        // long as the key's modulus, so a 2048-bit key gives 256 bytes whichever digest is used.
        const QByteArray assinatura = ssl.CalcHash(dados, c.digest, outBinary, true);
        EXPECT_EQ(assinatura.size(), 256);
        const QString arqAssinatura = Gravar(assinatura, "assinatura.bin");
        const QString publica = Gravar(Executar("openssl", {"x509", "-pubkey", "-noout", "-in",
                                                            CertificadoEmpresaTeste().arquivoPem}),
                                       "publica.pem");
        // Verification by the command line, with the public key taken from the certificate, shows
        // that the signature is standard and not merely accepted by the matching ValidarHash.
        EXPECT_TRUE(Executar("openssl", {"dgst", c.opcao, "-verify", publica, "-signature", arqAssinatura, arquivo})
                        .startsWith("Verified OK"));
        EXPECT_TRUE(ssl.ValidarHash(dados, c.digest, assinatura, true));
        EXPECT_FALSE(ssl.ValidarHash(dados + "!", c.digest, assinatura, true));
    }
    EXPECT_EQ(ssl.CalcHash(QByteArray("abc"), dgstSHA1, outHexa).size(), 40);
    // SHA-1 gives 20 bytes, which Base64 turns into seven groups of four characters: 28, with no
    // line break added.
    EXPECT_EQ(ssl.CalcHash(QByteArray("abc"), dgstSHA1, outBase64).size(), 28);
    EXPECT_EQ(MensagemDeErro([&] { ssl.CalcHash(QByteArray(), dgstSHA1); }), "Stream vazio");
    EXPECT_EQ(MensagemDeErro([&] { ssl.ValidarHash(QByteArray("a"), dgstSHA1, QByteArray()); }), "Hash vazio");
    // The cast selects the stream overload, since a bare nullptr could also convert to QByteArray.
    EXPECT_EQ(MensagemDeErro([&] { ssl.CalcHash(static_cast<QIODevice*>(nullptr), dgstSHA1); }), "Stream inválido");
}

TEST_F(SegurancaTest, HmacComOBlocoDeCadaDigest)
{
    // HMAC hashes a key longer than the digest's block and pads a shorter one with zeros up to it.
    // The block is 64 bytes for SHA-1 and SHA-256 and 128 for SHA-512, so 150 bytes takes the
    // first path for all three and "curta" the second. A block size wrong for the digest would
    // change the result.
    const QByteArray chave(150, 'k');  // longer than both block sizes
    const QByteArray msg = "mensagem";
    for (auto [digest, md] : {std::pair{dgstSHA256, EVP_sha256()}, std::pair{dgstSHA512, EVP_sha512()},
                              std::pair{dgstSHA1, EVP_sha1()}}) {
        for (const QByteArray& k : {chave, QByteArray("curta")}) {
            unsigned char saida[EVP_MAX_MD_SIZE];
            unsigned int n = 0;
            HMAC(md, k.constData(), int(k.size()), reinterpret_cast<const unsigned char*>(msg.constData()),
                 size_t(msg.size()), saida, &n);
            EXPECT_EQ(ssl.CalcHMAC(msg, k, digest), QByteArray(reinterpret_cast<char*>(saida), int(n)));
        }
    }
}

TEST_F(SegurancaTest, FontesESenhaDescarregamComoDevem)
{
    const CertificadoTeste& c = CertificadoEmpresaTeste();
    ssl.SetArquivoPFX("/tmp/a.pfx");
    // A path and a URL can stand together, and setting either keeps the other. Setting the bytes
    // directly, further down, clears both.
    ssl.SetURLPFX("https://127.0.0.1/a.pfx");
    EXPECT_EQ(ssl.ArquivoPFX(), "/tmp/a.pfx");  // the local copy of the download
    ssl.SetArquivoPFX("/tmp/b.pfx");
    EXPECT_EQ(ssl.URLPFX(), "https://127.0.0.1/a.pfx");
    ssl.SetDadosPFX(c.pfx);
    EXPECT_TRUE(ssl.ArquivoPFX().isEmpty());
    EXPECT_TRUE(ssl.URLPFX().isEmpty());

    ssl.CarregarCertificado();
    ssl.SetSenha(SENHA_PFX_TESTE);
    EXPECT_TRUE(ssl.CertificadoLido()) << "the same password keeps the certificate";
    EXPECT_EQ(ssl.Senha(), SENHA_PFX_TESTE);
    ssl.SetSenha("outra");
    EXPECT_FALSE(ssl.CertificadoLido());
    EXPECT_EQ(ssl.Senha(), "outra");
    // Puts the right password back; the load that follows would fail with "outra".
    ssl.SetSenha(SENHA_PFX_TESTE);

    ssl.CarregarCertificado();
    // The serial number is stored without spaces and in uppercase. Choosing it as the source drops
    // both the loaded certificate and its bytes, so the next load has only the serial number to go
    // on, which this backend refuses.
    ssl.SetNumeroSerie(" ab 12 cd ");
    EXPECT_EQ(ssl.NumeroSerie(), "AB12CD");
    EXPECT_FALSE(ssl.CertificadoLido());
    EXPECT_TRUE(ssl.DadosPFX().isEmpty());
    EXPECT_EQ(MensagemDeErro([&] { ssl.CarregarCertificado(); }),
              "\"CarregarCertificadoDeNumeroSerie\" não suportado em: TDFeOpenSSL");
    EXPECT_EQ(MensagemDeErro([&] { ssl.LerCertificadosStore(); }), "\"LerCertificadosStore\" não suportado em: TDFeOpenSSL");
    EXPECT_EQ(MensagemDeErro([&] { ssl.SelecionarCertificado(); }), "\"SelecionarCertificado\" não suportado em: TDFeOpenSSL");

    // A separate object without the fixture's settings, needed to see the error given when no
    // source has been chosen.
    TDFeSSL vazio;
    vazio.SetSSLCryptLib(cryWinCrypt);  // served by OpenSSL here
    EXPECT_EQ(vazio.SSLCryptClass()->ClassName(), "TDFeOpenSSL");
    EXPECT_EQ(MensagemDeErro([&] { vazio.CertCNPJ(); }), "DadosPFX, ArquivoPFX, URLPFX ou NumeroSerie não especificados !");
    EXPECT_EQ(MensagemDeErro([&] { vazio.SetSSLCryptLib(cryCapicom); }),
              "Suporte a libCapicom foi desativado por compilação {$DEFINE DFE_SEM_CAPICOM}");
    // A refused library must leave the earlier choice in place, not a half-made switch.
    EXPECT_EQ(vazio.SSLCryptLib(), cryWinCrypt);
    EXPECT_FALSE(MensagemDeErro([&] { vazio.SetSSLXmlSignLib(xsMsXml); }).isEmpty());
    EXPECT_EQ(vazio.SSLXmlSignLib(), xsNone);
    EXPECT_EQ(MensagemDeErro([&] { vazio.Assinar("<a/>", "a", "a"); }), "TDFeSSLXmlSignClass.Assinar, não implementado");
}

TEST_F(SegurancaTest, CNPJDoDocumentoContraOCertificado)
{
    ssl.SetDadosPFX(CertificadoEmpresaTeste().pfx);
    // The root is the first eight digits, 11222333, shared with the certificate's 11222333000181.
    // Punctuation in the argument does not matter.
    EXPECT_NO_THROW(ssl.ValidarCNPJCertificado("11.222.333/0002-62"));  // another branch, same root
    EXPECT_NO_THROW(ssl.ValidarCNPJCertificado("111.444.777-35"));      // not a CNPJ: nothing checked
    EXPECT_EQ(MensagemDeErro([&] { ssl.ValidarCNPJCertificado(CNPJ_OUTRA_EMPRESA); }),
              "O CNPJ do Documento é diferente do CNPJ do Certificado Digital");
    // Same root as the certificate but wrong check digits, 00 where 81 is valid, so the number
    // itself is rejected with a different message.
    EXPECT_TRUE(MensagemDeErro([&] { ssl.ValidarCNPJCertificado("11222333000100"); }).startsWith("Erro CNPJ Documento: "));

    OpcoesCertificadoTeste pessoa;
    pessoa.cn = QStringLiteral("FULANA DE TAL:") + QString::fromLatin1(CPF_TESTE);
    ssl.SetDadosPFX(CriarCertificadoTeste(pessoa).pfx);
    // The certificate now carries a CPF and no CNPJ, so there is nothing to compare and even
    // another company's number passes.
    EXPECT_NO_THROW(ssl.ValidarCNPJCertificado(CNPJ_OUTRA_EMPRESA));
}

TEST_F(SegurancaTest, EnvioPeloTransporte)
{
    auto e = InstalarTransporte(ssl);
    // No certificate source is set in this test, so the send must go ahead without one.
    ssl.UseCertificateHTTP = false;
    QString metodo, mime;
    // Captures the local strings by reference, so each send overwrites them and the checks after
    // it see the latest request.
    e->responder = [&](TDFeSSLHttpClass& t) {
        metodo = t.Method;
        mime = t.MimeType;
        t.HTTPResultCode = t.DataReq == "falha" ? 500 : 200;
        t.DataResp = "<resposta/>";
    };
    EXPECT_EQ(ssl.Enviar("<x/>", "https://127.0.0.1/ws", "acao"), "<resposta/>");
    EXPECT_EQ(metodo, "POST");
    EXPECT_EQ(mime, "application/soap+xml; charset=utf-8");
    // An empty body turns the request into a GET, and an explicit MIME type replaces the SOAP
    // default.
    ssl.Enviar(QByteArray(), "https://127.0.0.1/ws", "acao", "text/xml");
    EXPECT_EQ(metodo, "GET");
    EXPECT_EQ(mime, "text/xml");
    EXPECT_EQ(MensagemDeErro([&] { ssl.Enviar("falha", "https://127.0.0.1/ws", "acao"); }),
              "Erro Interno: 0\r\nErro HTTP: 500\r\nURL: https://127.0.0.1/ws\r\n\r\n<resposta/>");
    // The final false turns off the exception for a failed status: the same 500 that raised an
    // error above now returns normally.
    EXPECT_NO_THROW(ssl.Enviar("falha", "https://127.0.0.1/ws", "acao", {}, {}, false));
}

TEST_F(SegurancaTest, TempoEsgotadoNaThreadDeEnvio)
{
    auto e = InstalarTransporte(ssl);
    ssl.UseCertificateHTTP = false;
    ssl.TimeOutPorThread = true;
    // Captures nothing, so it does not depend on the test's local variables should it run on a
    // sending thread after the caller has given up waiting.
    e->responder = [](TDFeSSLHttpClass& t) {
        t.HTTPResultCode = 200;
        t.DataResp = "ok";
    };
    ssl.TimeOut = 2000;
    EXPECT_EQ(ssl.Enviar("<x/>", "https://127.0.0.1/ws", "acao"), "ok");

    struct Caso {
        int timeOut;
        // Upper bound on the time until the error, not the timeout itself. The second case wants
        // the error in under 300 ms with TimeOut at 900, so the wait must be shorter than the
        // configured value.
        int limiteMs;
    };
    // Longer than both timeouts, so the answer cannot arrive before the caller gives up.
    e->atrasoMs = 3000;
    for (const Caso& c : {Caso{1500, 1500}, Caso{900, 300}}) {
        ssl.TimeOut = c.timeOut;
        QElapsedTimer relogio;
        relogio.start();
        EXPECT_EQ(MensagemDeErro([&] { ssl.Enviar("<x/>", "https://127.0.0.1/ws", "acao"); }),
                  "Timeout - Não foi possível obter a resposta do servidor");
        EXPECT_LT(relogio.elapsed(), c.limiteMs);
    }
    e->atrasoMs = 0;
    // A failure inside the sending thread must reach the caller as an exception, with a prefix in
    // front of the usual HTTP error text.
    e->responder = [](TDFeSSLHttpClass& t) { t.HTTPResultCode = 404; };
    ssl.TimeOut = 2000;
    EXPECT_TRUE(MensagemDeErro([&] { ssl.Enviar("<x/>", "https://127.0.0.1/ws", "acao"); })
                    .startsWith("Erro na thread de envio: Erro Interno: 0\r\nErro HTTP: 404"));
}

TEST_F(SegurancaTest, AntesDeAssinarPodeDarOResultado)
{
    // The hook receives the XML by reference. Once it has changed the text, that becomes the
    // result of Assinar, which is why no certificate is needed here.
    ssl.AntesDeAssinar = [](QByteArray& xml, const QString&, const QString&, const QString&, const QString&,
                            const QString&) { xml = "<trocado/>"; };
    EXPECT_EQ(ssl.Assinar("<a Id=\"x\"/>", "a", "a"), "<trocado/>");
}

TEST_F(SegurancaTest, CopiaLocalDoCertificadoPublicado)
{
    auto e = InstalarTransporte(ssl);
    QByteArray publicado = CertificadoEmpresaTeste().pfx;
    // Reads publicado by reference, so assigning to it changes what the server offers from then
    // on. Emptying it makes the answer a 404.
    e->responder = [&](TDFeSSLHttpClass& t) {
        t.HTTPResultCode = publicado.isEmpty() ? 404 : 200;
        t.DataResp = publicado;
    };
    // The test never creates the "sub" folder, so the load has to make it before writing the copy.
    const QString copia = NovaPastaTemporaria(QStringLiteral("url")) + QStringLiteral("/sub/copia.pfx");
    const QString url = QStringLiteral("https://127.0.0.1/empresa.pfx");

    // No local copy yet: downloaded and written owner-only, also where the shop shares its files
    // with a group (the copy holds the company's private key).
    ssl.SetArquivoPFX(copia);
    ssl.SetURLPFX(url);
    {
        // The block limits the helper to this one load. The assertion stops the test if the
        // setting could not be applied, because the permission check below would then prove
        // little.
        RegraDoGrupo grupo;
        ASSERT_TRUE(grupo.Aplicada);
        ssl.CarregarCertificado();
    }
    EXPECT_EQ(e->chamadas, 1);
    EXPECT_EQ(QFileInfo(copia).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
    // After a successful load only the bytes remain as the source. That is why each later step
    // sets path and URL again.
    EXPECT_TRUE(ssl.URLPFX().isEmpty());
    EXPECT_TRUE(ssl.ArquivoPFX().isEmpty());
    EXPECT_EQ(ssl.DadosPFX(), publicado);

    // A copy valid for more than 15 days is used without asking.
    ssl.SetArquivoPFX(copia);
    ssl.SetURLPFX(url);
    ssl.CarregarCertificado();
    // The count is still 1, which proves that no request was made.
    EXPECT_EQ(e->chamadas, 1);

    // A copy expiring within 15 days, written before today, is refreshed.
    OpcoesCertificadoTeste curto;
    // Ten days falls inside the 15-day limit, so this copy is due for renewal.
    curto.diasFim = 10;
    const CertificadoTeste quaseVencido = CriarCertificadoTeste(curto);
    // QFile::copy does not overwrite an existing file, so the old copy must go first.
    QFile::remove(copia);
    QFile::copy(quaseVencido.arquivoPFX, copia);
    // Moves the modification time back one day, since the copy has just been written. setFileTime
    // requires the file to be open.
    auto ontem = [&] {
        QFile f(copia);
        f.open(QIODevice::ReadWrite);
        f.setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime);
    };
    ontem();
    ssl.SetArquivoPFX(copia);
    ssl.SetURLPFX(url);
    ssl.CarregarCertificado();
    EXPECT_EQ(e->chamadas, 2);
    // The replaced copy had only 10 days left, so more than 15 shows that the downloaded
    // certificate is the one loaded.
    EXPECT_GT(QDate::currentDate().daysTo(ssl.CertDataVenc().date()), 15);

    // Another company's certificate at the address: refused, copy kept, a retry refuses again.
    publicado = CertificadoOutraEmpresaTeste().pfx;
    QFile::remove(copia);
    QFile::copy(quaseVencido.arquivoPFX, copia);
    ontem();
    // The second pass shows that the first refusal left nothing behind, in the object or on disk,
    // that would let the wrong certificate through.
    for (int i = 0; i < 2; ++i) {
        ssl.SetArquivoPFX(copia);
        ssl.SetURLPFX(url);
        EXPECT_EQ(MensagemDeErro([&] { ssl.CarregarCertificado(); }),
                  QStringLiteral("CNPJ do Certificado obtido de %1 é diferente do CNPJ atual").arg(url));
        EXPECT_FALSE(ssl.CertificadoLido());
        EXPECT_EQ(ssl.URLPFX(), url);
        EXPECT_TRUE(ssl.DadosPFX().isEmpty());
    }
    QFile f(copia);
    f.open(QIODevice::ReadOnly);
    // A byte comparison proves that the refused download never replaced the file.
    EXPECT_EQ(f.readAll(), quaseVencido.pfx);

    publicado.clear();
    ssl.SetURLPFX(QStringLiteral("https://127.0.0.1/nada.pfx"));
    // Without a local path there is no copy to fall back on, so the failed download itself is what
    // gets reported.
    ssl.SetArquivoPFX(QString());
    EXPECT_EQ(MensagemDeErro([&] { ssl.CarregarCertificado(); }),
              "Http erro 404, baixando Certificado de https://127.0.0.1/nada.pfx");
    // The option must still have its initial value after the downloads, including the one that has
    // just failed.
    EXPECT_TRUE(ssl.UseCertificateHTTP);
}
