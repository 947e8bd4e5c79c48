// Signing and schema validation of a 100-item NF-e: in process (schema compiled once) against
// the xmlsec1 and xmllint command lines run on the same document.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include "DocumentoBench.h"
#include "security/CrvDFeSSL.h"
#include "support/CertificadosTeste.h"
#include "support/TestEnv.h"

namespace {

// Input shared by both benchmarks, so they work on the same document, key and schema: xml for the
// in-process side, modelo and chaveECertificado for the command lines.
struct Cenario {
    QByteArray xml;
    QString pasta, schema, modelo, chaveECertificado;  // key and end certificate only, as the layout wants
    TDFeSSL ssl;

    Cenario()
    {
        caravo::test::PrepararAmbienteTeste();
        xml = DocumentoNFeBench(100);
        ssl.SetSSLCryptLib(cryOpenSSL);
        ssl.SetSSLXmlSignLib(xsLibXml2);
        ssl.SetDadosPFX(caravo::test::CertificadoEmpresaTeste().pfx);
        ssl.SetSenha(caravo::test::SENHA_PFX_TESTE);
        chaveECertificado = caravo::test::CertificadoEmpresaTeste().arquivoChave + QLatin1Char(',') +
                            caravo::test::CertificadoEmpresaTeste().arquivoPem;
        schema = caravo::test::PastaFontes() + QStringLiteral("/data/schemas/NFe/nfe_v4.00.xsd");
        pasta = caravo::test::NovaPastaTemporaria(QStringLiteral("bench"));
        // xmlsec1 signs a document that already holds the empty signature.
        QByteArray comModelo = xml;
        const QString uri = ExtrairURI(QString::fromUtf8(xml), QStringLiteral("infNFe"));
        // The template goes in front of the closing root tag, which makes the signature the last
        // child of NFe, and its reference is the URI taken from infNFe. Without that literal
        // closing tag nothing is replaced, and xmlsec1 would find no signature to fill.
        comModelo.replace("</NFe>", MontarAssinaturaModelo(uri, true, {}, dgstSHA1, {}).toUtf8() + "</NFe>");
        modelo = pasta + QStringLiteral("/modelo.xml");
        // f closes when the constructor ends, which flushes the template to disk before a child
        // process opens it.
        QFile f(modelo);
        f.open(QIODevice::WriteOnly);
        f.write(comModelo);
    }
};

Cenario& C()
{
    // Built on the first call, which each benchmark makes before its loop, so the set-up is not
    // timed.
    static Cenario c;
    return c;
}

void BM_AssinarEValidarNoProcesso(benchmark::State& estado)
{
    Cenario& c = C();
    QString msg;
    for (auto _ : estado) {
        const QByteArray assinado = c.ssl.Assinar(c.xml, QStringLiteral("NFe"), QStringLiteral("infNFe"));
        if (!c.ssl.Validar(assinado, c.schema, msg))
            estado.SkipWithError(msg.toUtf8().constData());
    }
}

// Also false when the program cannot be started or runs past 60 s: waitForFinished then fails and
// the exit code is not read.
bool Rodar(const QString& programa, const QStringList& args)
{
    QProcess p;
    p.start(programa, args);
    return p.waitForFinished(60000) && p.exitCode() == 0;
}

void BM_XmlsecEXmllintProcessos(benchmark::State& estado)
{
    Cenario& c = C();
    const QString saida = c.pasta + QStringLiteral("/assinado.xml");
    for (auto _ : estado) {
        // xmlsec1 must be told that Id of infNFe is an ID attribute, or the signature's reference
        // would not resolve. The && keeps xmllint from checking the previous iteration's file
        // after a failed signing.
        const bool ok =
            Rodar(QStringLiteral("xmlsec1"),
                  {QStringLiteral("--sign"), QStringLiteral("--privkey-pem"), c.chaveECertificado, QStringLiteral("--id-attr:Id"),
                   QStringLiteral("http://www.portalfiscal.inf.br/nfe:infNFe"), QStringLiteral("--output"), saida,
                   c.modelo}) &&
            Rodar(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QStringLiteral("--schema"), c.schema, saida});
        if (!ok)
            estado.SkipWithError("xmlsec1/xmllint falhou");
    }
}

} // namespace

// Wall time for both, because the command lines work in child processes, whose CPU time this
// process's clock leaves out.
BENCHMARK(BM_AssinarEValidarNoProcesso)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_XmlsecEXmllintProcessos)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
