/*
 * Tests the NF-e component and its settings without calling a SEFAZ service. The first tests look
 * up service addresses and schema files by version, first in a small table held here and then in
 * the program's own table and the ini file that replaces it. The next ones cover how settings are
 * normalised and passed on to the SSL front, how folders are built, and how everything goes
 * through an ini file and back. The last ones write documents, send mail to a fake SMTP server and
 * check file permissions. Each test builds its own component, but the ini file beside the
 * executable is common to the whole program, so the test that writes it also removes it.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>

#include "CaravoRoot.h"
#include "CrvMail.h"
#include "IniFile.h"
#include "component/CrvNFe.h"
#include "support/CertificadosTeste.h"
#include "support/FakeSmtp.h"
#include "support/GTestQt.h"
#include "support/TestEnv.h"

using namespace caravo::test;

namespace {

// Creates the missing folders and replaces earlier content. The file is closed, and so flushed,
// when f goes out of scope.
void GravarArquivo(const QString& caminho, const QByteArray& dados)
{
    QDir().mkpath(QFileInfo(caminho).path());
    QFile f(caminho);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(dados);
}

// Returns the bytes untrimmed, so comparisons also catch an extra or missing newline at the end.
QByteArray LerArquivo(const QString& caminho)
{
    QFile f(caminho);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Sections are named model, state and environment, H being homologação. A key may end in a
// version, and Usar sends the search on to another section. The data covers the awkward cases: a
// key in lower case, a state with both its own key and a redirect (PE), two sections pointing at
// each other (XA and XB), and one that lacks the status service and has no redirect (RJ).
const char* const TABELA = R"([NFe_SP_H]
NfeStatusServico_2.00=url-sp-200
nfestatusservico_3.10=url-sp-310
NfeStatusServico=url-sp-nome
[NFe_PE_H]
NfeStatusServico_2.00=url-pe-200
Usar=NFe_SVAN_H
[NFe_MA_H]
Usar=NFe_SVAN_H
[NFe_SVAN_H]
NfeStatusServico_4.00=url-svan-400
NfeStatusServico=url-svan-nome
NfeAutorizacao_4.00=url-svan-aut
[NFe_XA_H]
Usar=NFe_XB_H
[NFe_XB_H]
Usar=NFe_XA_H
[NFe_RJ_H]
NfeInutilizacao_4.00=url-rj-inu
[NFe_SVC-AN_H]
NfeAutorizacao_4.00=url-svcan
[NFe_SVC-RS_H]
NfeAutorizacao_4.00=url-svcrs
)";

} // namespace

TEST(ComponenteDFeTest, BuscaDeServicosNaTabela)
{
    TCrvNFe nfe;
    // Sets the table directly, one line per entry, so the lookups below answer from it and not
    // from the program's own.
    nfe.Configuracoes().WebServices().Params = QString::fromLatin1(TABELA).split('\n');
    const QString schemas = NovaPastaTemporaria("schemas");
    // Only the file name matters here: its version, 3.10, is what the contingency checks at the
    // end expect.
    GravarArquivo(schemas + "/Nfe_v3.10.xsd", "<x/>");
    nfe.Configuracoes().Arquivos().SetPathSchemas(schemas);
    struct Caso {
        QString uf;
        double versao;
        QString url;
        double versaoFinal;
    };
    // The highest versioned key not above the request wins: SP at 4.00 gets 3.10, and at 3.00 gets
    // 2.00. At 1.00 every versioned key is too new, so the key without a version answers and the
    // version stays 1.00. PE at 1.00 finds only 2.00 in its own section, follows Usar to SVAN,
    // where 4.00 is too new as well, and ends at url-svan-nome. At 2.00 its own key comes before
    // the redirect.
    for (const Caso& c : {Caso{"SP", 4.00, "url-sp-310", 3.10}, Caso{"SP", 3.00, "url-sp-200", 2.00},
                          Caso{"SP", 1.00, "url-sp-nome", 1.00}, Caso{"SP", 3.10, "url-sp-310", 3.10},
                          Caso{"PE", 1.00, "url-svan-nome", 1.00}, Caso{"PE", 2.00, "url-pe-200", 2.00},
                          Caso{"MA", 4.00, "url-svan-400", 4.00}}) {
        // The version goes in as the one wanted and comes back as the one found, so it needs a
        // variable of its own.
        double v = c.versao;
        QString url;
        nfe.LerServicoDeParams("NFe", c.uf, taHomologacao, "NfeStatusServico", v, url);
        EXPECT_EQ(url, c.url) << c.uf.toStdString() << ' ' << c.versao;
        EXPECT_DOUBLE_EQ(v, c.versaoFinal) << c.uf.toStdString() << ' ' << c.versao;
    }
    double v = 4.0;
    QString url;
    // XA leads to XB and back to XA; the search must stop there with an error instead of going
    // round for ever.
    EXPECT_EQ(MensagemDeErro([&] { nfe.LerServicoDeParams("NFe", "XA", taHomologacao, "NfeStatusServico", v, url); }),
              "Redirecionamento circular detectado: Sessão \"NFe_XA_H\" no arquivo \"CrvNFeServicos\"");
    EXPECT_EQ(MensagemDeErro([&] { nfe.LerServicoDeParams("NFe", "ZZ", taHomologacao, "NfeStatusServico", v, url); }),
              "Sessão \"NFe_ZZ_H\", não encontrada no arquivo \"CrvNFeServicos\"");
    // The section exists but has neither the service nor a Usar, which gives a different message
    // from the missing section above.
    EXPECT_EQ(MensagemDeErro([&] { nfe.LerServicoDeParams("NFe", "RJ", taHomologacao, "NfeStatusServico", v, url); }),
              "URL para o serviço \"NfeStatusServico\" não encontrada na sessão \"NFe_RJ_H\" no arquivo \"CrvNFeServicos\"");
    EXPECT_EQ(MensagemDeErro([&] { nfe.LerServicoDeParams("", "SP", taHomologacao, "NfeStatusServico", v, url); }),
              "ModeloDFe não pode ser vazio");
    EXPECT_EQ(MensagemDeErro([&] { nfe.LerServicoDeParams("NFe", "", taHomologacao, "NfeStatusServico", v, url); }),
              "UF não pode ser vazia");

    // Contingency goes to the national authorizers; the schema file's version wins over the key's.
    nfe.Configuracoes().WebServices().SetUF("MA");
    QString servico, acao;
    // The two SVC modes ignore the state and read their own sections. Normal emission goes from MA
    // through Usar to SVAN. The only authorisation keys are for 4.00, yet the version returned is
    // 3.10, taken from Nfe_v3.10.xsd.
    for (auto [forma, esperado] : {std::pair{teSVCAN, "url-svcan"}, std::pair{teSVCRS, "url-svcrs"},
                                   std::pair{teNormal, "url-svan-aut"}}) {
        nfe.Configuracoes().Geral().FormaEmissao = forma;
        nfe.LerServicoDeParams(LayNfeAutorizacao, v, url, servico, acao);
        EXPECT_EQ(url, esperado);
        EXPECT_DOUBLE_EQ(v, 3.10);
    }
}

TEST(ComponenteDFeTest, BuscaDeArquivosDeSchema)
{
    TCrvNFe nfe;
    const QString pasta = NovaPastaTemporaria("xsd");
    nfe.Configuracoes().Arquivos().SetPathSchemas(pasta);
    double v = 4.0;
    // A folder with no schemas at all raises. A folder that has some, but none that fits, returns
    // an empty name, as the 3.00 case below shows.
    EXPECT_EQ(MensagemDeErro([&] { nfe.LocalizarArquivoSchema("x", v); }),
              "Nenhum arquivo de Schema encontrado na pasta: \r\n" + pasta + "/");
    const QString outra = NovaPastaTemporaria("xsd");
    GravarArquivo(outra + "/x_v3.10.xsd", "<x/>");
    // The extension in capitals must be found too, and the name returned as it is on disk.
    GravarArquivo(outra + "/x_v4.00.XSD", "<x/>");
    GravarArquivo(outra + "/x.xsd", "<x/>");
    nfe.Configuracoes().Arquivos().SetPathSchemas(outra);
    struct Caso {
        double pedida;
        QString arquivo;
        double obtida;
    };
    // Takes the highest version not above the request: 4.50 gives 4.00 and 3.50 gives 3.10. Asking
    // for 3.00 finds nothing low enough and doesn't fall back to x.xsd; the name is empty and the
    // version becomes 0. Only a request for version 0 gets the file without a version.
    for (const Caso& c : {Caso{4.50, "x_v4.00.XSD", 4.00}, Caso{4.00, "x_v4.00.XSD", 4.00}, Caso{3.50, "x_v3.10.xsd", 3.10},
                          Caso{3.00, "", 0}, Caso{0, "x.xsd", 0}}) {
        double versao = c.pedida;
        const QString r = nfe.LocalizarArquivoSchema("x", versao);
        EXPECT_EQ(r, c.arquivo.isEmpty() ? QString() : outra + "/" + c.arquivo) << c.pedida;
        EXPECT_DOUBLE_EQ(versao, c.obtida) << c.pedida;
    }
    // The name is built, not searched for: this folder has no e110111 file and the path still
    // comes back. Version 0 gives an empty name.
    EXPECT_EQ(nfe.GerarNomeArqSchemaEvento(schcancNFe, 1.0), outra + "/e110111_v1.00.xsd");
    EXPECT_EQ(nfe.GerarNomeArqSchemaEvento(schcancNFe, 0), "");
}

TEST(ComponenteDFeTest, TabelaDoProgramaEArquivoQueASubstitui)
{
    // Lies beside the executable, where components look by default, so it must be gone before
    // other tests run.
    const QString arquivo = PastaExecutavel() + "CrvNFeServicos.ini";
    GravarArquivo(arquivo, "");
    {
        TCrvNFe nfe;  // an empty file counts as absent
        nfe.Configuracoes().Arquivos().SetPathSchemas(PastaFontes() + "/data/schemas/NFe");
        QString url;
        double v = 4.0;
        nfe.LerServicoDeParams("NFe", "SP", taProducao, "NfeAutorizacao", v, url);
        EXPECT_EQ(url, "https://nfe.fazenda.sp.gov.br/ws/nfeautorizacao4.asmx");
        // Set again before each lookup, because the call may write the version it found into v.
        v = 4.0;
        nfe.LerServicoDeParams("NFCe", "SP", taHomologacao, "URL-QRCode", v, url);
        EXPECT_TRUE(url.startsWith("https://www.homologacao.nfce.fazenda.sp.gov.br/")) << url.toStdString();
        v = 4.0;
        nfe.LerServicoDeParams("NFe", "AC", taHomologacao, "NfeStatusServico", v, url);
        EXPECT_TRUE(url.startsWith("https://nfe-homologacao.svrs.rs.gov.br/")) << url.toStdString();
    }
    // With content, the file takes the place of the built-in table; the address is a local one
    // that can't be mistaken for a real service.
    GravarArquivo(arquivo, "[NFe_SP_P]\r\nNfeAutorizacao_4.00=https://127.0.0.1:1/aut\r\n");
    {
        TCrvNFe nfe;
        nfe.Configuracoes().Arquivos().SetPathSchemas(PastaFontes() + "/data/schemas/NFe");
        QString url;
        double v = 4.0;
        nfe.LerServicoDeParams("NFe", "SP", taProducao, "NfeAutorizacao", v, url);
        EXPECT_EQ(url, "https://127.0.0.1:1/aut");
    }
    QFile::remove(arquivo);
    // Settings without an owning component must still report a missing file by raising.
    TConfiguracoesNFe semDono(nullptr);
    EXPECT_EQ(MensagemDeErro([&] { semDono.LerParams("/nao/existe.ini"); }), "Arquivo de Parâmetro não encontrado: /nao/existe.ini");
}

TEST(ComponenteDFeTest, RegrasDosAjustes)
{
    TCrvNFe nfe;
    TConfiguracoesNFe& c = nfe.Configuracoes();
    TWebServicesConf& ws = c.WebServices();
    // Zero and negative counts become 5; a positive one is kept.
    for (auto [dado, lido] : {std::pair{0, 5}, std::pair{-3, 5}, std::pair{7, 7}}) {
        ws.SetTentativas(dado);
        EXPECT_EQ(ws.Tentativas(), lido);
    }
    // One second is the minimum: 999 is raised to 1000, while 1000 itself passes unchanged.
    for (auto [dado, lido] : {std::pair{0u, 1000u}, std::pair{999u, 1000u}, std::pair{1000u, 1000u}, std::pair{3000u, 3000u}}) {
        ws.SetIntervaloTentativas(dado);
        EXPECT_EQ(ws.IntervaloTentativas(), lido);
    }
    ws.SetUF("sp");
    EXPECT_EQ(ws.UF(), "SP");
    EXPECT_EQ(ws.UFCodigo(), 35);
    ws.SetUF("MA");
    EXPECT_EQ(ws.UFCodigo(), 21);
    // EX isn't accepted as a state, and the setter leaves the earlier value in place instead of
    // clearing it.
    ws.SetUF("EX");
    EXPECT_EQ(ws.UF(), "MA");

    // The id is padded to six digits, and text that isn't a number counts as zero.
    c.Geral().SetIdCSC("1");
    EXPECT_EQ(c.Geral().IdCSC(), "000001");
    c.Geral().SetIdCSC("abc");
    EXPECT_EQ(c.Geral().IdCSC(), "000000");
    c.Geral().SetCSC("  ABC123  ");
    EXPECT_EQ(c.Geral().CSC(), "ABC123");
    c.Geral().SetModeloDF(moNFCe);
    EXPECT_EQ(c.Geral().ModeloDFCodigo(), 65);
    EXPECT_EQ(nfe.GetNomeModeloDFe(), "NFCe");
    c.Geral().FormaEmissao = teOffLine;
    EXPECT_EQ(c.Geral().FormaEmissaoCodigo(), 9);

    // Choosing a library sets the parts one by one, and the library reported back follows from the
    // parts. Changing only the cryptography breaks the OpenSSL set and gives libCustom; adding
    // WinHttp makes it read as libWinCrypt.
    c.Geral().SetSSLLib(libOpenSSL);
    EXPECT_EQ(nfe.SSL().SSLCryptLib(), cryOpenSSL);
    EXPECT_EQ(nfe.SSL().SSLXmlSignLib(), xsLibXml2);
    c.Geral().SetSSLCryptLib(cryWinCrypt);
    EXPECT_EQ(c.Geral().SSLLib(), libCustom);
    c.Geral().SetSSLHttpLib(httpWinHttp);
    EXPECT_EQ(c.Geral().SSLLib(), libWinCrypt);
    // A refused library must leave both the choice and its parts as they were, not half changed.
    EXPECT_FALSE(MensagemDeErro([&] { c.Geral().SetSSLLib(libCapicom); }).isEmpty());
    EXPECT_EQ(c.Geral().SSLLib(), libWinCrypt);
    EXPECT_EQ(c.Geral().SSLCryptLib(), cryWinCrypt);

    // A format with no known mark would drop the message, so the default replaces it; %MSG% alone
    // is enough to keep a custom one.
    c.Geral().SetFormatoAlerta("sem marcas");
    EXPECT_EQ(c.Geral().FormatoAlerta(), FORMATO_ALERTA_PADRAO);
    c.Geral().SetFormatoAlerta("só %MSG%");
    EXPECT_EQ(c.Geral().FormatoAlerta(), "só %MSG%");

    TArquivosConfNFe& a = c.Arquivos();
    // Day folders sit inside month folders, so turning on the day turns on the month, and turning
    // off the month turns off the day.
    a.SetSepararPorDia(true);
    EXPECT_TRUE(a.SepararPorMes());
    a.SetSepararPorMes(false);
    EXPECT_FALSE(a.SepararPorDia());
    a.SetPathSalvar("/tmp/sem-barra");
    EXPECT_EQ(a.PathSalvar(), "/tmp/sem-barra/");
    a.SetPathSalvar("");
    EXPECT_EQ(a.PathSalvar(), PastaExecutavel() + "Docs/");
    // A Windows path from an older setup is moved under the Caravo root, with forward slashes and
    // one at the end.
    a.SetPathSchemas("C:\\Caravo\\Schemas\\NFe");
    EXPECT_EQ(a.PathSchemas(), RaizCaravo() + "/Schemas/NFe/");
    EXPECT_EQ(a.IniServicos(), PastaExecutavel() + "CrvNFeServicos.ini");

    // Pushed into the front as set.
    ws.SetTimeOut(18000);
    ws.SetProxyHost("proxy.local");
    ws.SetSSLType(LT_all);
    // Spaces are removed and letters put in capitals, so a serial copied from a certificate viewer
    // still matches.
    c.Certificados().SetNumeroSerie(" ab cd ");
    EXPECT_EQ(nfe.SSL().TimeOut, 18000);
    EXPECT_EQ(nfe.SSL().ProxyHost, "proxy.local");
    EXPECT_EQ(nfe.SSL().SSLType, LT_all);
    EXPECT_EQ(nfe.SSL().NumeroSerie(), "ABCD");
    c.Certificados().SetDadosPFX(CertificadoEmpresaTeste().pfx);
    c.Certificados().SetSenha(SENHA_PFX_TESTE);
    EXPECT_EQ(nfe.SSL().Senha(), SENHA_PFX_TESTE);
    EXPECT_EQ(nfe.SSL().CertCNPJ(), CNPJ_TESTE);
}

// The company's certificate from its settings: a PFX file wins over a store serial whatever the
// order they were set in, and the same settings again keep it; a serial alone stays a serial.
TEST(ComponenteDFeTest, ArquivoPFXVenceONumeroDeSerie)
{
    using namespace caravo::test;
    const CertificadoTeste& cert = CertificadoEmpresaTeste();
    TCrvNFe nfe;
    nfe.Configuracoes().Geral().SetSSLLib(libOpenSSL);
    TCertificadosConf& c = nfe.Configuracoes().Certificados();
    c.SetSenha(SENHA_PFX_TESTE);
    // The serial is set first so that the PFX file has something to displace.
    c.SetNumeroSerie(QStringLiteral("0A1B"));
    // The second round gives the same settings again. Unloading in between forces a new load, so a
    // correct CNPJ proves the file is still configured and not just left in memory.
    for (int vez = 0; vez < 2; ++vez) {
        c.DefinirPFXOuSerie(cert.arquivoPFX, QStringLiteral("0A1B"));
        EXPECT_TRUE(c.NumeroSerie().isEmpty());
        nfe.SSL().DescarregarCertificado();
        EXPECT_EQ(nfe.SSL().CertCNPJ(), CNPJ_TESTE) << vez;
    }
    TCrvNFe outro;
    // With no PFX path the serial is used, normalised the same way as by its own setter.
    outro.Configuracoes().Certificados().DefinirPFXOuSerie(QString(), QStringLiteral("0a 1b"));
    EXPECT_EQ(outro.Configuracoes().Certificados().NumeroSerie(), "0A1B");
    EXPECT_EQ(outro.SSL().NumeroSerie(), "0A1B");
}

TEST(ComponenteDFeTest, EsquemaDePastas)
{
    TCrvNFe nfe;
    TArquivosConfNFe& a = nfe.Configuracoes().Arquivos();
    const QString base = NovaPastaTemporaria("docs");
    const QDateTime agosto(QDate(2025, 8, 14), QTime(10, 0));
    struct Caso {
        bool cnpj, ano, mes, dia, literal;
        QString esperado;
    };
    // With year folders on, the month is "08" inside "2025"; without them it becomes "202508", so
    // months of different years don't mix. The day goes below the month, and the literal comes
    // last.
    for (const Caso& c : {Caso{true, true, true, false, false, "/11222333000181/2025/08"},
                          Caso{false, false, true, false, false, "/202508"},
                          Caso{false, false, true, true, false, "/202508/14"},
                          Caso{false, true, false, false, true, "/2025/Lit"}}) {
        // The list of levels outlives a call, so it must be emptied or this case would inherit the
        // levels of the one before.
        a.OrdenacaoPath.Clear();
        a.SepararPorCNPJ = c.cnpj;
        a.SepararPorAno = c.ano;
        // Month before day: these setters change each other, and a false month set last would
        // switch the day off again.
        a.SetSepararPorMes(c.mes);
        a.SetSepararPorDia(c.dia);
        a.AdicionarLiteral = c.literal;
        // The CNPJ goes in with punctuation and comes out as digits only. The call also creates
        // the folder, which is checked below.
        const QString r = a.GetPath(base, "Lit", "11.222.333/0001-81", "", agosto);
        EXPECT_EQ(r, base + c.esperado);
        EXPECT_TRUE(QDir(r).exists());
    }
    // The order list is filled once: turning a flag off later keeps its level.
    a.OrdenacaoPath.Clear();
    a.SepararPorCNPJ = true;
    a.SepararPorAno = false;
    a.SetSepararPorMes(false);
    a.AdicionarLiteral = true;
    a.GetPath(base, "Lit", "11222333000181");
    a.SepararPorCNPJ = false;
    EXPECT_EQ(a.GetPath(base, "Lit", "11222333000181"), base + "/11222333000181/Lit");
    // A base already ending in the literal does not repeat it.
    EXPECT_EQ(a.GetPath(base + "/Lit", "Lit", "11222333000181"), base + "/Lit/11222333000181/Lit");
    // With no level left to put after it, a base that ends in the literal comes back unchanged. In
    // the check above, the CNPJ folder came in between, so the literal was added after it.
    a.OrdenacaoPath.Clear();
    a.SepararPorCNPJ = false;
    EXPECT_EQ(a.GetPath(base + "/Lit", "Lit"), base + "/Lit");

    a.OrdenacaoPath.Clear();
    a.SepararPorModelo = true;
    a.AdicionarLiteral = true;
    a.PathNFe = base + "/nfe";
    // Model 65 gives the NFCe folder. No date level is on at this point, so the null date has no
    // effect on the path.
    EXPECT_EQ(a.GetPathNFe(QDateTime(), "", "", 65), base + "/nfe/NFCe");
}

TEST(ComponenteDFeTest, IniIdaEVolta)
{
    const QString arquivo = NovaPastaTemporaria("ini") + "/cfg.ini";
    TCrvNFe origem;
    TConfiguracoesNFe& c = origem.Configuracoes();
    // The passwords are written only when there is a key, so it has to be set before GravarIni.
    c.ChaveCryptINI = "chave-do-ini";
    c.Geral().SetSSLLib(libOpenSSL);
    c.Geral().FormaEmissao = teContingencia;
    c.Geral().Salvar = false;
    c.Geral().ExibirErroSchema = false;
    c.Geral().SetFormatoAlerta("[ %TAGNIVEL%%TAG% ] %DESCRICAO% - %MSG%");
    c.Geral().RetirarAcentos = false;
    c.Geral().RetirarEspacos = false;
    c.Geral().IdentarXML = true;
    c.Geral().ValidarDigest = false;
    c.Geral().SetIdCSC("12");
    c.Geral().SetCSC("CSC-TESTE");
    c.Geral().SetModeloDF(moNFCe);
    c.Geral().VersaoDF = ve310;
    c.Geral().AtualizarXMLCancelado = true;
    c.Geral().VersaoQRCode = veqr300;
    c.Geral().CamposFatObrigatorios = false;
    c.Geral().ForcarGerarTagRejeicao938 = fgtSempre;
    c.Geral().ForcarGerarTagRejeicao906 = fgtSomenteProducao;
    TWebServicesConf& ws = c.WebServices();
    ws.SetUF("MA");
    ws.TimeZoneConf = {tzManual, "-04:00"};
    ws.SetProxyHost("proxy");
    ws.SetProxyPort("3128");
    ws.SetProxyUser("usuario");
    ws.SetProxyPass("segredo-proxy");
    ws.Ambiente = taProducao;
    ws.Salvar = true;
    ws.SetTimeOut(18000);
    ws.SetTimeOutPorThread(true);
    ws.Visualizar = true;
    ws.AjustaAguardaConsultaRet = true;
    ws.AguardarConsultaRet = 5000;
    ws.SetIntervaloTentativas(3000);
    ws.SetTentativas(10);
    ws.SetSSLType(LT_all);
    ws.QuebradeLinha = ";";
    c.Certificados().SetURLPFX("https://127.0.0.1/cert.pfx");
    c.Certificados().SetArquivoPFX("/tmp/copia.pfx");
    c.Certificados().SetNumeroSerie("AB12");
    c.Certificados().SetSenha("senha-pfx");
    c.Certificados().VerificarValidade = false;
    TArquivosConfNFe& a = c.Arquivos();
    a.SetPathSalvar("/tmp/salvar");
    a.SetPathSchemas("/tmp/schemas");
    a.SetIniServicos("/tmp/servicos.ini");
    a.Salvar = false;
    a.AdicionarLiteral = a.SepararPorCNPJ = a.SepararPorIE = a.SepararPorModelo = a.SepararPorAno = true;
    // Also turns on the month, so both flags are written.
    a.SetSepararPorDia(true);
    a.DownloadDFe = {"/tmp/down", true};
    a.SalvarEvento = a.SalvarApenasNFeProcessadas = a.EmissaoPathNFe = a.NormatizarMunicipios = true;
    a.PathNFe = "/tmp/nfe";
    a.PathInu = "/tmp/inu";
    a.PathEvento = "/tmp/evento";
    a.PathArquivoMunicipios = "/tmp/mun";
    c.RespTec().IdCSRT = 3;
    c.RespTec().CSRT = "CSRT-TESTE";
    {
        TIniFile ini(arquivo);
        c.GravarIni(ini);
    }
    const QByteArray texto = LerArquivo(arquivo);
    EXPECT_FALSE(texto.contains("segredo-proxy"));
    EXPECT_FALSE(texto.contains("senha-pfx"));
    // Base64 alone hides nothing, so the encoded password must not appear either.
    EXPECT_FALSE(texto.contains(QByteArray("senha-pfx").toBase64()));

    TCrvNFe destino;
    TConfiguracoesNFe& d = destino.Configuracoes();
    // The reader needs the same key, set before LerIni, or the passwords couldn't be recovered.
    d.ChaveCryptINI = "chave-do-ini";
    d.LerIni(TIniFile(arquivo));
    {
        // Writing what was read and comparing the bytes checks all the written keys at once,
        // including ones added to the ini later, without listing them here.
        TIniFile outra(arquivo + ".2");
        d.GravarIni(outra);
    }
    EXPECT_EQ(LerArquivo(arquivo + ".2"), texto);  // every key read back as written
    // The comparison above covers the settings only; these lines also check that reading the ini
    // passed the values on to the SSL front.
    EXPECT_EQ(d.Geral().SSLLib(), libOpenSSL);
    EXPECT_EQ(destino.SSL().SSLCryptLib(), cryOpenSSL);
    EXPECT_EQ(d.Certificados().Senha(), "senha-pfx");
    EXPECT_EQ(destino.SSL().Senha(), "senha-pfx");
    EXPECT_EQ(d.WebServices().ProxyPass(), "segredo-proxy");
    EXPECT_EQ(destino.SSL().TimeOut, 18000);
    EXPECT_EQ(d.Geral().IdCSC(), "000012");

    // Without a key the passwords are not written; an old file with plain Base64 still reads.
    TCrvNFe semChave;
    semChave.Configuracoes().Certificados().SetSenha("senha-pfx");
    const QString arquivo2 = NovaPastaTemporaria("ini") + "/cfg.ini";
    {
        TIniFile ini(arquivo2);
        semChave.Configuracoes().GravarIni(ini);
        // The default "x" tells the two cases apart: an empty result means the key is there with
        // no value, not that it is absent.
        EXPECT_EQ(ini.ReadString("DFe", "Senha", "x"), "");
        // Puts in the value as an older file would have it, plain Base64 with no encryption, for a
        // reader without a key.
        ini.WriteString("DFe", "Senha", QString::fromLatin1(QByteArray("antiga").toBase64()));
    }
    TCrvNFe leitor;
    leitor.Configuracoes().LerIni(TIniFile(arquivo2));
    EXPECT_EQ(leitor.Configuracoes().Certificados().Senha(), "antiga");
}

TEST(ComponenteDFeTest, GravarArquivosEErros)
{
    TCrvNFe nfe;
    // Neither level exists yet; Gravar has to create them.
    const QString pasta = NovaPastaTemporaria("gravar") + "/sub/pasta";
    struct Caso {
        QByteArray entrada, gravado;
    };
    const QByteArray decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    // The output starts with one UTF-8 declaration in every case: kept if it was already right,
    // added if absent, and replaced if it had no encoding. The "<->" marks are removed from the
    // content.
    for (const Caso& c : {Caso{decl + "<a>ç</a>", decl + "<a>ç</a>"}, Caso{"<a>ç</a>", decl + "<a>ç</a>"},
                          Caso{"<?xml version=\"1.0\"?><a/>", decl + "<a/>"}, Caso{"<a><-><-></a>", decl + "<a></a>"}}) {
        EXPECT_TRUE(nfe.Gravar("doc.xml", c.entrada, pasta));
        EXPECT_EQ(LerArquivo(pasta + "/doc.xml"), c.gravado);
    }
    // The folder can also come as part of the name, and is created in the same way.
    EXPECT_TRUE(nfe.Gravar(pasta + "/outra/x.xml", "<b/>"));
    EXPECT_TRUE(QFile::exists(pasta + "/outra/x.xml"));

    EXPECT_EQ(MensagemDeErro([&] { nfe.Gravar("", "<a/>"); }), "Nome de arquivo não informado");
    QStringList log;
    // With a handler that sets tratado, an error is logged and the call returns false or simply
    // returns; without one, the same error raises. The handler is removed further down to get the
    // raising behaviour back.
    nfe.OnGerarLog = [&](const QString& linha, bool& tratado) {
        log << linha;
        tratado = true;
    };
    EXPECT_FALSE(nfe.Gravar("", "<a/>"));
    EXPECT_NO_THROW(nfe.GerarException("falhou"));
    EXPECT_EQ(log.last(), "ERRO: falhou");
    nfe.OnGerarLog = nullptr;
    // The text of the cause goes on a second line, after CRLF.
    const std::runtime_error causa("detalhe");
    EXPECT_EQ(MensagemDeErro([&] { nfe.GerarException("falhou", &causa); }), "falhou\r\ndetalhe");
    EXPECT_EQ(MensagemDeErro([&] { nfe.EnviarEmail("a@b.c", "x", {}); }), "Componente CrvMail não associado");
}

TEST(ComponenteDFeTest, EmailPeloComponenteDeCorreio)
{
    caravo::test::FakeSmtp smtp(caravo::test::ModoSmtp::StartTls);
    smtp.ExigirAutenticacao("loja", "senha");
    smtp.Iniciar();
    TCrvMail mail;
    mail.Port = QString::number(smtp.Porta());
    mail.From = "loja@caravo.test";
    mail.Username = "loja";
    mail.Password = "senha";
    mail.SetTLS = true;
    // The fake server's certificate comes from the test CA, so the client has to be told to accept
    // that CA for STARTTLS to succeed.
    mail.ArquivoCA = caravo::test::ArquivoCATeste();
    // One attempt only, so a failure shows at once and no repeat can add a second message to the
    // count below.
    mail.Attempts = 1;
    TCrvNFe nfe;
    nfe.SetMAIL(&mail);

    const QString extra = NovaPastaTemporaria("anexo") + "/extra.txt";
    QFile f(extra);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("anexo extra");
    f.close();
    QByteArray xml = "<NFe/>";
    // The buffer reads straight from xml, which must stay alive until the mail has gone.
    QBuffer stream(&xml);
    nfe.EnviarEmail("cliente@exemplo.test", "Assunto", {"<p>Linha <b>um</b></p>", "linha dois"}, {"cc@exemplo.test"},
                    {extra}, &stream, "123-nfe.xml", {"resp@caravo.test"}, {"bcc@exemplo.test"});

    // Fatal, since the next line takes the first message.
    ASSERT_EQ(smtp.Mensagens().size(), 1);
    const caravo::test::MensagemSmtp m = smtp.Mensagens()[0];
    EXPECT_TRUE(m.tls);
    // The envelope has the main recipient, then the copy, then the blind copy. The reply address
    // is only a header and receives nothing.
    EXPECT_EQ(m.destinatarios, (QList<QByteArray>{"cliente@exemplo.test", "cc@exemplo.test", "bcc@exemplo.test"}));
    EXPECT_EQ(m.Cabecalho("Subject"), "Assunto");
    EXPECT_EQ(m.Cabecalho("Reply-To"), "resp@caravo.test");
    // The lines are joined with CRLF, and the plain part is the same text with its tags taken out.
    EXPECT_EQ(m.Texto("text/html"), "<p>Linha <b>um</b></p>\r\nlinha dois");
    EXPECT_EQ(m.Texto("text/plain"), "Linha um\r\nlinha dois");
    const auto anexos = m.Anexos();
    ASSERT_EQ(anexos.size(), 2);
    // The document from the stream comes before the extra files.
    EXPECT_EQ(anexos[0].nomeArquivo, "123-nfe.xml");
    EXPECT_EQ(anexos[0].conteudo, "<NFe/>");
    EXPECT_EQ(anexos[1].nomeArquivo, "extra.txt");
    EXPECT_EQ(anexos[1].conteudo, "anexo extra");

    // a second mail starts clean: only what this call gives
    nfe.EnviarEmail("outro@exemplo.test", "Dois", {"texto simples"});
    ASSERT_EQ(smtp.Mensagens().size(), 2);
    const caravo::test::MensagemSmtp m2 = smtp.Mensagens()[1];
    EXPECT_EQ(m2.destinatarios, QList<QByteArray>{"outro@exemplo.test"});
    EXPECT_TRUE(m2.Anexos().isEmpty());
    // Text without tags goes out as a single part, with no HTML alternative.
    EXPECT_EQ(m2.Partes().size(), 1);
    EXPECT_EQ(m2.Texto(), "texto simples");
    // The component was given a pointer to a local object, so it is detached once the mails are
    // done.
    nfe.SetMAIL(nullptr);
}

// A document holds customers' CPF: it is written for its owner only, also over an older copy
// that others could read; shared only with the group a shop names.
TEST(ComponenteDFeTest, DocumentoGravadoSoParaODono)
{
    const QString pasta = caravo::test::NovaPastaTemporaria("dono");
    // Qt reports the owner's rights under both Owner and User when the process owns the file, so
    // both pairs are needed for an exact comparison.
    const QFileDevice::Permissions dono = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
                                          | QFileDevice::WriteUser;
    TCrvNFe nfe;
    ASSERT_TRUE(nfe.Gravar("nota-nfe.xml", "<NFe><CPF>12345678909</CPF></NFe>", pasta));
    EXPECT_EQ(QFile::permissions(pasta + "/nota-nfe.xml"), dono);
    // Opens the file to everyone, as an older copy might be; writing over it must close it again
    // instead of keeping its permissions.
    QFile::setPermissions(pasta + "/nota-nfe.xml", dono | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    ASSERT_TRUE(nfe.Gravar("nota-nfe.xml", "<NFe><CPF>12345678909</CPF></NFe>", pasta));
    EXPECT_EQ(QFile::permissions(pasta + "/nota-nfe.xml"), dono);
    // From here on the group rule applies, and the same write over an owner-only file must now
    // give the group both reading and writing, but others still nothing.
    caravo::test::RegraDoGrupo grupo;
    ASSERT_TRUE(grupo.Aplicada);
    ASSERT_TRUE(nfe.Gravar("nota-nfe.xml", "<NFe><CPF>12345678909</CPF></NFe>", pasta));
    EXPECT_EQ(QFile::permissions(pasta + "/nota-nfe.xml"), dono | QFileDevice::ReadGroup | QFileDevice::WriteGroup);
}
