#pragma once

// An NF-e component set up to talk to the fake SEFAZ: its own address table, the official schemas,
// a save folder of its own, the OpenSSL preset, the test company's certificate and the test CA, and a
// time-out no answer of the fake comes near, however slow the build or busy the machine (a test of
// the time-out sets its own short one).

#include "component/CrvNFe.h"
#include "support/CertificadosTeste.h"
#include "support/FakeSefaz.h"
#include "support/TestEnv.h"

constexpr int TEMPO_LIMITE_SEFAZ_TESTE_MS = 60000;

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
    c.WebServices().SetTimeOut(TEMPO_LIMITE_SEFAZ_TESTE_MS);
    c.Certificados().SetDadosPFX(CertificadoEmpresaTeste().pfx);
    c.Certificados().SetSenha(SENHA_PFX_TESTE);
    nfe.SSL().ArquivoCA = ArquivoCATeste();
}

#include <QFile>
#include <QProcess>

#include "component/CrvNFeNotasFiscais.h"
#include "pcnNFe.h"

inline QByteArray LerArquivoTeste(const QString& caminho)
{
    QFile f(caminho);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// A reply of the fake SEFAZ holding `resultado`.
inline caravo::test::RespostaSefaz Ok(const QByteArray& resultado)
{
    caravo::test::RespostaSefaz r;
    r.resultado = resultado;
    return r;
}

// A copy of a reference document in the component's list, with its own number (and key).
inline NotaFiscal& NotaDeReferencia(TCrvNFe& nfe, int nNF,
                                    const QString& golden = QStringLiteral("nfe55_v400_homologacao.xml"))
{
    nfe.NotasFiscais().LoadFromString(
        LerArquivoTeste(caravo::test::PastaFontes() + QStringLiteral("/tests/fiscal_model/data/golden/") + golden), true);
    NotaFiscal& n = nfe.NotasFiscais().Items(nfe.NotasFiscais().Count() - 1);
    n.NFe().Ide.nNF = nNF;
    n.GerarXML();
    return n;
}


#include <QDirIterator>

// An official schema of the package.
inline QString EsquemaOficial(const QString& nome)
{
    return caravo::test::PastaFontes() + QStringLiteral("/data/schemas/NFe/") + nome;
}

// Every file under a folder, by name, sorted.
inline QStringList ArquivosEm(const QString& pasta)
{
    QStringList r;
    for (QDirIterator it(pasta, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        r << QFileInfo(it.next()).fileName();
    r.sort();
    return r;
}

// Folders of their own for the documents, events, voidings, downloads and the saved exchanges
// ("nfe", "eventos", "inu", "download", "salvar" under the folder returned).
inline QString PrepararPastasDeArquivos(TCrvNFe& nfe)
{
    TArquivosConfNFe& a = nfe.Configuracoes().Arquivos();
    const QString pasta = caravo::test::NovaPastaTemporaria(QStringLiteral("arquivos"));
    a.PathNFe = pasta + QStringLiteral("/nfe");
    a.PathEvento = pasta + QStringLiteral("/eventos");
    a.PathInu = pasta + QStringLiteral("/inu");
    a.DownloadDFe.PathDownload = pasta + QStringLiteral("/download");
    a.SetPathSalvar(pasta + QStringLiteral("/salvar"));
    return pasta;
}
