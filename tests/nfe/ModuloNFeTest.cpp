/*
 * Checks how TdmNFe turns the company's row into the settings of its NF-e component, and how it
 * shows status, prepares the DANFE, sends mail and is created by name. The fixture writes one row
 * to CONFIG_EMPRESAS, reloads the shared parameter dataset and only then builds the module. Tests
 * that change the row reload it before calling SetCertificados or SetEmailConfig, which carry the
 * values into the components. Sonda steers the internet probe through environment variables, so
 * the choice between normal and contingency emission does not hang on the machine's own network.
 */
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTcpServer>
#include <gtest/gtest.h>

#include "App.SQL.h"
#include "CaravoRoot.h"
#include "Classe.Criptografia.h"
#include "Classe.Parametros.h"
#include "CrvException.h"
#include "CrvNFeDANFCeFortes.h"
#include "CrvNFeDANFeRL.h"
#include "component/CrvNFe.h"
#include "component/CrvNFeNotasFiscais.h"
#include "support/FakeSmtp.h"
#include "support/TempDatabase.h"
#include "uBaseDados.h"
#include "uFrameBarraTop.h"
#include "uModuloNFe.h"
#include "uPrincipal.h"
#include "uStatus.h"

using caravo::test::FakeSmtp;
using caravo::test::ModoSmtp;
using caravo::test::TesteComBaseDados;

namespace {

// A folder of the shop's root as the program names it: "C:\\Caravo\\NFE\\Geradas" is the folder that
// exists in whatever case another road made it first (Windows names are case-blind), so the
// comparison is too.
std::string Pasta(const QString& caminho) { return caminho.toLower().toStdString(); }

void Exec(const QString& sql, const QVariantHash& p = {}) { caravo::test::ExecComoDono(sql, p); }

// The internet probe pointed at loopback: a listening port (up) or one just closed (down).
class Sonda
{
public:
    explicit Sonda(bool temInternet)
    {
        m_servidor.listen(QHostAddress::LocalHost);
        qputenv("CARAVO_INTERNET_HOST", "127.0.0.1");
        // Read while the server still listens, because serverPort() returns 0 after close().
        // Closing it afterwards leaves the variable with a port number where nobody answers, which
        // is how a missing connection is simulated.
        qputenv("CARAVO_INTERNET_PORTA", QByteArray::number(m_servidor.serverPort()));
        if (!temInternet)
            m_servidor.close();
    }
    // The variables belong to the whole process; left set, they would point later tests at a port
    // that is gone.
    ~Sonda()
    {
        qunsetenv("CARAVO_INTERNET_HOST");
        qunsetenv("CARAVO_INTERNET_PORTA");
    }

private:
    QTcpServer m_servidor;
};

class ModuloNFeTest : public TesteComBaseDados
{
protected:
    void SetUp() override
    {
        Exec("DELETE FROM CONFIG_EMPRESAS");
        // The password is stored enciphered, and ComponenteConfiguradoPelaEmpresa expects the
        // component to hold it deciphered, as s3nha.
        Exec("INSERT INTO CONFIG_EMPRESAS (EMPRESA, RAZAO_SOCIAL, END_UF, NFE_AMBIENTE, NFE_FORMAEMISSAO, "
             "NFE_CERTIFICADO_LOCAL, NFE_CERTIFICADO_SENHA, NFE_CERTIFICADO_NUMSERIE, NFCE_QRCODE, NFCE_IDCSC, "
             "NFCE_CSC, NFE_SSL_TIPO, NFE_TSL_TIPO, NFE_IMG_LOGO) VALUES (1, 'Loja', 'PR', '1', '1', "
             "'C:\\Caravo\\Certificados\\loja.pfx', :SENHA, '', 2, '1', 'CSC-123', 'openssl', 'LT_TLSV1_2', "
             "'C:\\Caravo\\Imagens\\logo.png')",
             {{QStringLiteral("SENHA"), TCriptografia::Criptografar(QStringLiteral("s3nha"))}});
        Recarregar();
        m_dm = std::make_unique<TdmNFe>();
    }
    // Releases the module as soon as the test body ends, not in the fixture's destructor.
    // RegistradoPorNome has already emptied the pointer by then, and a second reset() does
    // nothing.
    void TearDown() override { m_dm.reset(); }

    // Closes the dataset so that CarregarParametros reads the row anew; otherwise a change made
    // through Exec could go unseen by the module.
    static void Recarregar()
    {
        BaseDados->QryParametros->Close();
        CarregarParametros();
    }
    // The column name is pasted into the SQL because an identifier cannot be a bound parameter,
    // while the value is bound. There is no WHERE: the fixture leaves a single company, so that
    // one row changes.
    static void Gravar(const QString& coluna, const QString& valor)
    {
        Exec(QStringLiteral("UPDATE CONFIG_EMPRESAS SET %1 = :V").arg(coluna), {{QStringLiteral("V"), valor}});
        Recarregar();
    }

    std::unique_ptr<TdmNFe> m_dm;
};

// The text is matched without outer spaces or regard to case, and empty text counts as WinCrypt: "
// wincrypt ", "WinCrypt" and "" give the same four libraries. The XML signing library is LibXml2
// even with OpenSSL.
TEST(ModuloNFe, SetTipoSSL)
{
    struct Caso {
        QString texto;
        TSSLLib lib;
        TSSLCryptLib crypt;
        TSSLHttpLib http;
        TSSLXmlSignLib xml;
    } casos[] = {
        {QStringLiteral(" wincrypt "), libWinCrypt, cryWinCrypt, httpWinHttp, xsLibXml2},
        {QString(), libWinCrypt, cryWinCrypt, httpWinHttp, xsLibXml2},
        {QStringLiteral("openssl"), libOpenSSL, cryOpenSSL, httpOpenSSL, xsLibXml2},
        {QStringLiteral("WinCrypt"), libWinCrypt, cryWinCrypt, httpWinHttp, xsLibXml2},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.texto.toStdString());
        TCrvNFe nfe;
        SetTipoSSL(nfe, c.texto);
        const TGeralConfNFe& g = nfe.Configuracoes().Geral();
        EXPECT_EQ(g.SSLLib(), c.lib);
        EXPECT_EQ(g.SSLCryptLib(), c.crypt);
        EXPECT_EQ(g.SSLHttpLib(), c.http);
        EXPECT_EQ(g.SSLXmlSignLib(), c.xml);
    }

    TCrvNFe nfe;
    try {
        SetTipoSSL(nfe, QStringLiteral("xyz "));
        FAIL() << "aceitou xyz";
    } catch (const ECrvException& e) {
        // The message repeats the text as it was given, trailing space included, so the trimming
        // serves the comparison and not the report.
        EXPECT_EQ(e.Message(), QStringLiteral("Tipo de SSL não reconhecido: xyz "));
    }
    // The component refuses the Windows-only libraries itself.
    EXPECT_THROW(SetTipoSSL(nfe, QStringLiteral("capicom")), ECrvException);
}

// Unlike the library name, this text must match in exact case: "lt_tlsv1_2" ends as LT_all. Empty
// and unmatched texts do the same, without an exception.
TEST(ModuloNFe, ConfigurarTipoSSL)
{
    const std::pair<QString, TSSLType> casos[] = {{QStringLiteral("LT_TLSV1_2"), LT_TLSv1_2},
                                                   {QStringLiteral("LT_ALL"), LT_all},
                                                   {QString(), LT_all},
                                                   {QStringLiteral("lt_tlsv1_2"), LT_all},
                                                   {QStringLiteral("LT_TLSv1_1"), LT_all}};
    for (const auto& [texto, tipo] : casos) {
        SCOPED_TRACE(texto.toStdString());
        TCrvNFe nfe;
        // Starts from a type that no row expects, so a call that changed nothing would fail here.
        nfe.Configuracoes().WebServices().SetSSLType(LT_SSLv3);
        ConfigurarTipoSSL(nfe, texto);
        EXPECT_EQ(nfe.Configuracoes().WebServices().SSLType(), tipo);
    }
}

// A status may have no text: stIdle and stDistDFeInt give an empty string, and JanelaDeStatus
// shows that the window is hidden for both.
TEST(ModuloNFe, TextosDeStatus)
{
    EXPECT_EQ(TextoStatusNFe(stNFeStatusServico), "Verificando Status do servico...");
    EXPECT_EQ(TextoStatusNFe(stNFeInutilizacao), "Enviando pedido de inutilização...");
    EXPECT_EQ(TextoStatusNFe(stNFeEmail), "Enviando nota eletrônica por e-mail...");
    EXPECT_EQ(TextoStatusNFe(stNFeEvento), "Enviando evento...");
    EXPECT_TRUE(TextoStatusNFe(stIdle).isEmpty());
    EXPECT_TRUE(TextoStatusNFe(stDistDFeInt).isEmpty());
}

TEST_F(ModuloNFeTest, ComponenteConfiguradoPelaEmpresa)
{
    Sonda sonda(true);
    // Two leftovers are planted, a landscape layout and a loaded note, to prove that
    // SetCertificados empties the list of notes and brings the layout back to portrait.
    m_dm->DANFE()->SetTipoDANFE(tiPaisagem);
    m_dm->CrvNFe1->NotasFiscais().Add();
    m_dm->SetCertificados();
    EXPECT_EQ(m_dm->CrvNFe1->NotasFiscais().Count(), 0);

    // Being a reference, it also shows what the second SetCertificados below writes, without being
    // fetched again.
    const TConfiguracoesNFe& c = m_dm->CrvNFe1->Configuracoes();
    EXPECT_FALSE(m_dm->FContigencia);
    EXPECT_EQ(c.Geral().FormaEmissao, teNormal);
    EXPECT_EQ(c.Geral().ModeloDF(), moNFe);
    EXPECT_EQ(c.Geral().VersaoDF, ve400);
    EXPECT_EQ(c.Geral().VersaoQRCode, veqr200);
    EXPECT_EQ(c.Certificados().ArquivoPFX(), RaizCaravo() + "/Certificados/loja.pfx");
    EXPECT_EQ(c.Certificados().Senha(), QByteArray("s3nha"));
    EXPECT_EQ(c.WebServices().UF(), "PR");
    EXPECT_EQ(c.WebServices().Ambiente, taHomologacao);
    // The value in force while CARAVO_NFE_TIMEOUT_MS is unset; further down the variable is 1500
    // and the timeout follows it.
    EXPECT_EQ(c.WebServices().TimeOut(), 18000);
    EXPECT_EQ(c.WebServices().AguardarConsultaRet, 5000u);
    EXPECT_EQ(c.WebServices().IntervaloTentativas(), 3000u);
    EXPECT_EQ(c.WebServices().Tentativas(), 10);
    EXPECT_TRUE(c.WebServices().AjustaAguardaConsultaRet);
    EXPECT_FALSE(c.WebServices().Visualizar);
    EXPECT_EQ(c.WebServices().SSLType(), LT_TLSv1_2);
    EXPECT_TRUE(c.Geral().ExibirErroSchema); // a schema refusal names its field
    EXPECT_EQ(c.Geral().FormatoAlerta(), "[ %TAGNIVEL%%TAG% ] %DESCRICAO% - %MSG%");
    // The row holds '1': the identifier is padded with zeros to six digits.
    EXPECT_EQ(c.Geral().IdCSC(), "000001");
    EXPECT_EQ(c.Geral().CSC(), "CSC-123");
    EXPECT_EQ(c.Geral().ForcarGerarTagRejeicao938, fgtSempre);
    EXPECT_EQ(c.Geral().SSLLib(), libOpenSSL);
    EXPECT_EQ(Pasta(c.Arquivos().PathNFe), Pasta(RaizCaravo() + "/NFE/GERADAS"));
    EXPECT_EQ(Pasta(c.Arquivos().PathInu), Pasta(RaizCaravo() + "/NFE/INUTILIZADAS"));
    EXPECT_EQ(Pasta(c.Arquivos().PathEvento), Pasta(RaizCaravo() + "/NFE/EVENTOS"));
    EXPECT_EQ(Pasta(c.Arquivos().PathSalvar()), Pasta(RaizCaravo() + "/NFE/SALVAR/"));
    EXPECT_EQ(Pasta(c.Arquivos().PathSchemas()), Pasta(RaizCaravo() + "/Schemas/NFe/"));
    EXPECT_TRUE(c.Arquivos().SepararPorCNPJ);
    EXPECT_TRUE(c.Arquivos().SepararPorMes());
    EXPECT_EQ(m_dm->DANFE()->TipoDANFE(), tiRetrato);

    // Production only for "0"; the second component keeps its design-time settings.
    Gravar("NFE_AMBIENTE", "0");
    // Set just around the call, since it would otherwise change the timeout for the rest of the
    // process.
    qputenv("CARAVO_NFE_TIMEOUT_MS", "1500");
    m_dm->SetCertificados();
    qunsetenv("CARAVO_NFE_TIMEOUT_MS");
    EXPECT_EQ(c.WebServices().Ambiente, taProducao);
    EXPECT_EQ(c.WebServices().TimeOut(), 1500);
    const TConfiguracoesNFe& c2 = m_dm->CrvNFe2->Configuracoes();
    EXPECT_EQ(c2.WebServices().UF(), "MA");
    EXPECT_EQ(c2.Geral().FormatoAlerta(), FORMATO_ALERTA_PADRAO);
    EXPECT_EQ(c2.Geral().SSLLib(), libOpenSSL);
}

// Either condition is enough: form "2" asks for contingency even with internet, and form "1" falls
// into it when the probe finds no connection. Of the four rows, only "1" with internet gives
// teNormal.
TEST_F(ModuloNFeTest, Contingencia)
{
    struct Caso {
        const char* forma;
        bool internet;
        bool contingencia;
    } casos[] = {{"1", true, false}, {"1", false, true}, {"2", true, true}, {"2", false, true}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.forma) + (c.internet ? " com internet" : " sem internet"));
        Gravar("NFE_FORMAEMISSAO", c.forma);
        // Must exist before SetCertificados, which decides by the probe. Each pass gets its own,
        // and its destructor unsets the variables before the next.
        Sonda sonda(c.internet);
        m_dm->SetCertificados();
        EXPECT_EQ(m_dm->FContigencia, c.contingencia);
        EXPECT_EQ(m_dm->CrvNFe1->Configuracoes().Geral().FormaEmissao, c.contingencia ? teContingencia : teNormal);
    }
}

// SetCertificados throws on the unknown type, but what it applied before that stays: state,
// retries, folders and emission form. The form is changed to "2" so that teContingencia can be
// seen to come from this call.
TEST_F(ModuloNFeTest, TipoSSLDesconhecidoMantemOQueJaFoiAplicado)
{
    Gravar("NFE_SSL_TIPO", "xyz ");
    Gravar("NFE_FORMAEMISSAO", "2");
    Sonda sonda(true);
    try {
        m_dm->SetCertificados();
        FAIL() << "aceitou xyz";
    } catch (const ECrvException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Tipo de SSL não reconhecido: xyz "));
    }
    const TConfiguracoesNFe& c = m_dm->CrvNFe1->Configuracoes();
    EXPECT_EQ(c.WebServices().UF(), "PR");
    EXPECT_EQ(c.WebServices().Tentativas(), 10);
    EXPECT_EQ(Pasta(c.Arquivos().PathNFe), Pasta(RaizCaravo() + "/NFE/GERADAS"));
    EXPECT_EQ(c.Geral().FormaEmissao, teContingencia);
    EXPECT_TRUE(m_dm->FContigencia);
}

// The window is driven through the component alone: SetStatus with a listed status shows the
// shared FrmStatus with that status's text, and the three others hide it.
TEST_F(ModuloNFeTest, JanelaDeStatus)
{
    const TStatusCrvNFe listados[] = {stNFeStatusServico, stNFeRecepcao, stNFeRetRecepcao, stNFeConsulta,
                                      stNFeCancelamento, stNFeInutilizacao, stNFeRecibo, stNFeCadastro,
                                      stNFeEmail, stNFeCCe, stNFeEvento};
    for (TStatusCrvNFe s : listados) {
        m_dm->CrvNFe1->SetStatus(s);
        ASSERT_TRUE(FrmStatus);
        EXPECT_TRUE(FrmStatus->isVisible());
        EXPECT_EQ(FrmStatus->FrmFrameBarraTop1->LblBarraTitulo->text(), "Enviando NF-e");
        EXPECT_EQ(FrmStatus->lblStatus->text(), TextoStatusNFe(s));
    }
    for (TStatusCrvNFe fecha : {stIdle, stDistDFeInt, stEnvioWebService}) {
        // Shown again on each pass; a window still hidden from the previous status would let the
        // check below succeed by itself.
        m_dm->CrvNFe1->SetStatus(stNFeConsulta);
        EXPECT_TRUE(FrmStatus->isVisible());
        m_dm->CrvNFe1->SetStatus(fecha);
        EXPECT_FALSE(FrmStatus->isVisible()) << int(fecha);
    }
}

// The module begins with the reports it was built with. ConfigurarDANFE gives CrvNFe1 a new one,
// kept in DANFE_FortesReport, and a second call must reuse it, because the component holds a plain
// pointer to that object.
TEST_F(ModuloNFeTest, DANFEDeExecucaoCriadoUmaVez)
{
    EXPECT_EQ(m_dm->DANFE(), m_dm->CrvNFeDANFeRL1.get());
    EXPECT_EQ(m_dm->CrvNFe1->DANFE(), m_dm->CrvNFeDANFeRL1.get());
    EXPECT_EQ(m_dm->CrvNFe2->DANFE(), m_dm->CrvNFeDANFCeFortes1.get());
    m_dm->ConfigurarDANFE();
    EXPECT_EQ(m_dm->CrvNFe1->DANFE(), m_dm->DANFE_FortesReport.get());
    TCrvNFeDANFeRL* primeiro = m_dm->DANFE_FortesReport.get();
    ASSERT_NE(primeiro, nullptr);
    EXPECT_EQ(m_dm->DANFE(), primeiro);
    EXPECT_EQ(primeiro->CrvNFe, m_dm->CrvNFe1.get());
    EXPECT_EQ(Pasta(primeiro->PathPDF()), Pasta(RaizCaravo() + "/NFE/PDF/"));
    EXPECT_EQ(primeiro->PosCanhoto, prRodape);
    EXPECT_EQ(primeiro->CasasDecimais.MaskqCom, "###,###,###,##0.00");
    EXPECT_EQ(primeiro->CasasDecimais.MaskvUnCom, "###,###,###,##0.00");
    // SetCertificados is not called in this test, so the events folder is in place without it.
    EXPECT_EQ(Pasta(m_dm->CrvNFe1->Configuracoes().Arquivos().PathEvento), Pasta(RaizCaravo() + "/NFE/EVENTOS"));
    m_dm->ConfigurarDANFE();
    EXPECT_EQ(m_dm->DANFE_FortesReport.get(), primeiro);
    EXPECT_EQ(m_dm->DANFE(), primeiro);
}

// A logo file that does not exist leaves the previous value alone; once the file is there, the
// same call takes it.
TEST_F(ModuloNFeTest, LogoDoDANFE)
{
    m_dm->DANFE()->Logo = "anterior.png";
    m_dm->prcDANFELogo(); // the file does not exist
    EXPECT_EQ(m_dm->DANFE()->Logo, "anterior.png");

    const QString logo = GarantirPastaCaravo(QStringLiteral("C:\\Caravo\\Imagens")) + "/logo.png";
    QFile f(logo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("png");
    f.close();
    m_dm->prcDANFELogo();
    // The row names the file by its C:\Caravo path, while the report must receive the path that
    // GarantirPastaCaravo resolved.
    EXPECT_EQ(m_dm->DANFE()->Logo, logo);
    QFile::remove(logo);
}

TEST_F(ModuloNFeTest, CorreioDaEmpresa)
{
    FakeSmtp smtp(ModoSmtp::Simples);
    // Started before the row is written, because the row stores the server's port.
    smtp.Iniciar();
    // The spaces around the host show that it is trimmed, and the empty EMAIL_NOME makes the
    // sender's name fall back to the user's address.
    Exec("UPDATE CONFIG_EMPRESAS SET EMAIL_SMTPHOST = ' 127.0.0.1 ', EMAIL_SMTPPORTA = :P, "
         "EMAIL_USUARIO = 'loja@x.com', EMAIL_NOME = '', EMAIL_SENHA = :S, EMAIL_SSLTSL = 'NAO'",
         {{QStringLiteral("P"), smtp.Porta()}, {QStringLiteral("S"), TCriptografia::Criptografar("c0rreio")}});
    Recarregar();
    Sonda sonda(true);
    m_dm->SetCertificados(); // ends with SetEmailConfig

    const TCrvMail& m = m_dm->CrvMail1;
    EXPECT_EQ(m.Host, "127.0.0.1");
    EXPECT_EQ(m.Port, QString::number(smtp.Porta()));
    EXPECT_EQ(m.Username, "loja@x.com");
    EXPECT_EQ(m.Password, "c0rreio"); // deciphered in memory only
    EXPECT_EQ(m.From, "loja@x.com");
    EXPECT_EQ(m.FromName, "loja@x.com");
    EXPECT_FALSE(m.SetSSL);
    EXPECT_FALSE(m.SetTLS);
    // a stalled mail server is given up within the bound SEFAZ's services have
    EXPECT_EQ(m.TimeOut, m_dm->CrvNFe1->Configuracoes().WebServices().TimeOut());
    EXPECT_EQ(m_dm->CrvNFe1->MAIL(), &m_dm->CrvMail1);
    EXPECT_EQ(m_dm->CrvNFe2->MAIL(), &m_dm->CrvMail1);

    // Works on the module's own CrvMail1 as it stands at the moment of the call, so the second use
    // goes out with the SSL and TLS flags set in between.
    auto enviar = [&] {
        m_dm->CrvMail1.Clear();
        m_dm->CrvMail1.Username.clear(); // the plain sink asks for no login
        m_dm->CrvMail1.AddAddress("cliente@x.com");
        m_dm->CrvMail1.Subject = "XML";
        m_dm->CrvMail1.Body = {"corpo"};
        m_dm->CrvMail1.Send();
    };
    enviar();
    EXPECT_EQ(smtp.Mensagens().size(), 1);

    // SSL/TLS asked: a server without TLS is refused, nothing goes in clear text.
    Gravar("EMAIL_SSLTSL", "SIM");
    // Gravar only reloads the parameters; the mail component keeps its old flags until this call
    // copies the new ones.
    m_dm->SetEmailConfig();
    EXPECT_TRUE(m_dm->CrvMail1.SetSSL);
    EXPECT_TRUE(m_dm->CrvMail1.SetTLS);
    EXPECT_THROW(enviar(), ECrvMailException);
    // Still the single message of the first send: the refused one did not reach the server.
    EXPECT_EQ(smtp.Mensagens().size(), 1);
}

TEST_F(ModuloNFeTest, RegistradoPorNome)
{
    // The fixture's module goes first, so that the checks on dmNFe concern just the instance
    // created by name.
    m_dm.reset();
    RegistrarModuloNFe();
    QObject dono;
    QObject* m = CriarModuloRegistrado(QStringLiteral("TdmNFe"), &dono);
    ASSERT_NE(qobject_cast<TdmNFe*>(m), nullptr);
    EXPECT_EQ(dmNFe, m);
    // A QObject deleted early leaves its parent's list of children, so dono does not delete it a
    // second time. Its destruction must also clear the global dmNFe, or that pointer would dangle.
    delete m;
    EXPECT_EQ(dmNFe, nullptr);
}

} // namespace
