/*
 * Exercises the terminal's settings row, the screen catalogue with its permission rows, the shared
 * queries, voucher printing, the user log, and the loading of company, tax and customer parameters
 * against a test database. The tests act through global objects such as BaseDados, Usuario,
 * Sistema and Parametros, and many check the outcome with plain SELECTs through Contar and Texto.
 * Rows a test needs are mostly written with ExecComoDono before the program's own code runs.
 * Because the globals outlive a single test, several tests put the user, the company or the
 * permission rows back at their end.
 */
#include <QApplication>
#include <QWidget>
#include <gtest/gtest.h>

#include "support/GTestQt.h"

#include <QFile>

#include "App.SQL.h"
#include "CaravoRoot.h"
#include "Classe.Criptografia.h"
#include "Classe.Parametros.h"
#include "Classe.Sistema.h"
#include "Classe.Usuario.h"
#include "CrvTimeZone.h"
#include "ConfiguracaoTerminal.h"
#include "MarcaAto.h"
#include "RegistroClasses.h"
#include "support/TempDatabase.h"
#include "uBaseDados.h"

namespace teste {
// Stand-ins of a base form and a new screen built on it (the catalogue finds
// screens by their base class name).
class TFrmBaseHeranca : public QWidget
{
    Q_OBJECT
public:
    explicit TFrmBaseHeranca(QWidget* dono = nullptr) : QWidget(dono) {}
};
class TFrmTelaNova : public TFrmBaseHeranca
{
    Q_OBJECT
public:
    explicit TFrmTelaNova(QWidget* dono = nullptr) : TFrmBaseHeranca(dono) { setWindowTitle("Tela Nova"); }
};
} // namespace teste

namespace {

using caravo::test::TesteComBaseDados;

// Reads the first field of the first row as an integer. The callers pass COUNT(*) queries, which
// return one row even when nothing matches, so an empty table reads 0.
int Contar(const QString& sql)
{
    TQueryPtr q = CriarQuery();
    q->SetSQL(sql);
    q->Open();
    return q->Fields(0).AsInteger();
}

// Reads the first field of the first row as text. With several rows the answer would depend on
// their order, so callers select by key or from a table expected to hold one row.
QString Texto(const QString& sql)
{
    TQueryPtr q = CriarQuery();
    q->SetSQL(sql);
    q->Open();
    return q->Fields(0).AsString();
}

class BaseDadosTest : public TesteComBaseDados
{
};

// Calls CriaTerminal twice: the first call must write the row with its defaults, the second must
// find that row and refresh the address alone.
TEST_F(BaseDadosTest, TerminalRowDefaultsOnFirstRunThenOnlyIpChanges)
{
    const QString nome = BaseDados->Getcomputer();
    EXPECT_FALSE(nome.isEmpty());
    EXPECT_LE(nome.size(), 15);
    EXPECT_EQ(nome, nome.toUpper());
    BaseDados->CriaTerminal();
    TCrvQuery& t = *BaseDados->QryTerminal;
    ASSERT_EQ(t.FieldByName("NOME").AsString(), nome);
    // Each entry is FIELD=value: "PORTA=COM2" splits at the first '=' into the field PORTA and the
    // expected text COM2.
    const QStringList esperado{"EMPRESA=1", "PDVTIPOFISCAL=FISCAL", "NFCE_DANFE=TELA", "NFCE_QRCODE=2", "ABRIRGAVETA=NAO",
                               "IMPRIME=NAO", "USAGAVETA=NAO", "TIPOIMPRESSORA=1", "SERIE=1", "NVIAS=1", "VERSAO=001",
                               "NUMERACAO_INICIAL=1", "MODELO=BEMATECH", "PORTA=COM2", "VELOCIDADE=115200", "EH_CAIXA=SIM"};
    for (const QString& par : esperado)
        EXPECT_EQ(t.FieldByName(par.section('=', 0, 0)).AsString(), par.section('=', 1)) << par.toStdString();
    EXPECT_FALSE(t.FieldByName("DATA_VERSAO").IsNull());
    EXPECT_EQ(t.FieldByName("IP").AsString(), TBaseDados::IPLocal());

    // Changes the address and one setting behind the program's back, so the second call has
    // something to correct and something it must leave alone.
    caravo::test::ExecComoDono("UPDATE CONFIG_TERMINAIS SET IP = 'antigo', SERIE = '7' WHERE NOME = :N", {{"N", nome}});
    const QString dataVersao = Texto("SELECT DATA_VERSAO FROM CONFIG_TERMINAIS");
    BaseDados->CriaTerminal();
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM CONFIG_TERMINAIS"), 1);
    EXPECT_EQ(t.FieldByName("IP").AsString(), TBaseDados::IPLocal());
    EXPECT_EQ(t.FieldByName("SERIE").AsString(), "7");
    EXPECT_EQ(Texto("SELECT DATA_VERSAO FROM CONFIG_TERMINAIS"), dataVersao);
    EXPECT_EQ(Texto("SELECT IP FROM CONFIG_TERMINAIS"), TBaseDados::IPLocal());
}

// A task's settings of this terminal as of one moment: changed meanwhile, the task keeps what it
// read first; the next task reads the change. Outside a task each setting is read as it stands.
TEST_F(BaseDadosTest, TerminalSettingsReadOnceWithinATask)
{
    BaseDados->CriaTerminal();
    const QString nome = BaseDados->NomeTerminal;
    auto mudar = [&](const char* porta) {
        caravo::test::ExecComoDono("UPDATE CONFIG_TERMINAIS SET PORTAESCPOS = :P, ABRIRGAVETA = 'SIM' WHERE NOME = :N",
                                   {{"P", QString::fromLatin1(porta)}, {"N", nome}});
    };
    mudar(" /dev/usb/lp0 ");
    {
        // The reading lasts as long as this object and ends at the closing brace, which is why the
        // tasks are written as blocks.
        const TConfiguracaoTerminalLida tarefa;
        EXPECT_EQ(ConfiguracaoTerminal("PORTAESCPOS"), "/dev/usb/lp0"); // trimmed, as outside
        mudar("arquivo.prn");
        EXPECT_EQ(ConfiguracaoTerminal("PORTAESCPOS"), "/dev/usb/lp0");
        EXPECT_EQ(ConfiguracaoTerminal("ABRIRGAVETA"), "SIM");
        EXPECT_EQ(ConfiguracaoTerminal("NFCE_QRCODE"), "2");
        EXPECT_THROW(ConfiguracaoTerminal("NAO_EXISTE"), std::exception);
        {
            const TConfiguracaoTerminalLida dentro; // nested: the same reading
            EXPECT_EQ(ConfiguracaoTerminal("PORTAESCPOS"), "/dev/usb/lp0");
        }
        // The end of the inner object must not drop the outer one's reading; otherwise arquivo.prn
        // would show here.
        EXPECT_EQ(ConfiguracaoTerminal("PORTAESCPOS"), "/dev/usb/lp0");
    }
    EXPECT_EQ(ConfiguracaoTerminal("PORTAESCPOS"), "arquivo.prn");
    {
        const TConfiguracaoTerminalLida tarefa;
        EXPECT_EQ(ConfiguracaoTerminal("PORTAESCPOS"), "arquivo.prn");
        // a terminal without its row reads empty, in a task as outside one
        caravo::test::ExecComoDono("DELETE FROM CONFIG_TERMINAIS WHERE NOME = :N", {{"N", nome}});
    }
    {
        const TConfiguracaoTerminalLida tarefa;
        EXPECT_EQ(ConfiguracaoTerminal("PORTAESCPOS"), "");
    }
    EXPECT_EQ(ConfiguracaoTerminal("PORTAESCPOS"), "");
}

// The terminal's name holds its place in the database as long as the program runs: after its
// connection is reopened (as a lost link is), a second copy under the same name still finds it.
TEST_F(BaseDadosTest, TerminalNameHeldAfterTheConnectionIsReopened)
{
    const QString nome = BaseDados->Getcomputer();
    // Counts how often this terminal name is held by connections other than the asking one.
    // Firebird freezes the monitoring tables for a transaction at their first read, so opening a
    // new connection per call is what makes each count current.
    const auto outraCopiaVe = [&nome] {
        const std::unique_ptr<TCrvConexao> outra = Banco().NovaConexao();
        TCrvQuery q(outra.get());
        q.SetSQL(QStringLiteral("SELECT COUNT(*) FROM MON$CONTEXT_VARIABLES WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
                                "AND MON$VARIABLE_NAME = 'CARAVO_TERMINAL' AND MON$VARIABLE_VALUE = :NOME"));
        q.ParamByName(QStringLiteral("NOME")).SetAsString(nome);
        q.Open();
        return q.Fields(0).AsInteger();
    };
    ASSERT_FALSE(BaseDados->TerminalJaAberto());
    EXPECT_EQ(outraCopiaVe(), 1);
    // Session variables die with their attachment in Firebird, so the name survives this pair only
    // if it is set again on the new one.
    BaseDados->DBConexao.Close();
    BaseDados->DBConexao.Open();
    EXPECT_EQ(outraCopiaVe(), 1);
    // Counter-check: with the variable cleared the count falls to 0, so the 1 above came from this
    // connection and not from a leftover one.
    BaseDados->DBConexao.DefinirVariavelSessao(QStringLiteral("CARAVO_TERMINAL"), QString());
    EXPECT_EQ(outraCopiaVe(), 0);
}

// Runs ReadFormsAndCreateGrants three times: a user without rows gets full rights on the
// catalogued screens, the same user, now with rows, gets nothing added, and a second user without
// rows gets the enlarged list. telas is the baseline the later counts are measured against.
TEST_F(BaseDadosTest, CatalogueAndDefaultGrantsPerUser)
{
    TGuardaRegistroClasses registro;
    // users 1 and 2 come to their first access with no rows (the suite's fixture granted them)
    caravo::test::ExecComoDono("DELETE FROM PERMISSAO_USUARIO WHERE IDUSUARIO IN (1, 2)");
    Usuario->SetID(1);
    BaseDados->ReadFormsAndCreateGrants();
    const int telas = Contar("SELECT COUNT(*) FROM FORMULARIO");
    EXPECT_GE(telas, 27); // the catalogue, plus screens other tests registered
    for (const TFormularioCatalogo& f : CatalogoFormularios()) {
        TQueryPtr q = CriarQuery();
        q->SetSQL("SELECT TITULO_FORMULARIO FROM FORMULARIO WHERE NOME_FORMULARIO = :N");
        q->ParamByName("N").SetAsString(f.Nome);
        q->Open();
        ASSERT_EQ(q->RecordCount(), 1) << f.Nome;
        // A registered class may bring a caption of its own, so the catalogue's title is compared
        // just for names with no class.
        if (!ObterClasse(f.Nome)) { // not built yet: listed with the catalogue's caption
            EXPECT_EQ(q->Fields(0).AsString(), QString::fromUtf8(f.Titulo)) << f.Nome;
        }
    }
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM PERMISSAO_USUARIO WHERE IDUSUARIO = 1 AND IDEMPRESA = 1 AND "
                     "PERMISSAO_INCLUIR = 'SIM' AND PERMISSAO_EXCLUIR = 'SIM' AND PERMISSAO_EDITAR = 'SIM' AND "
                     "PERMISSAO_VISUALIZAR = 'SIM'"),
              telas);
    EXPECT_TRUE(BaseDados->QryConfiguraPermissao->Active());
    EXPECT_EQ(BaseDados->QryConfiguraPermissao->RecordCount(), telas);

    // user 1 restricted on one form; a new screen registered later
    caravo::test::ExecComoDono("UPDATE PERMISSAO_USUARIO SET PERMISSAO_EXCLUIR = 'NAO' WHERE IDUSUARIO = 1 AND "
                                "IDFORMULARIO = (SELECT IDFORMULARIO FROM FORMULARIO WHERE NOME_FORMULARIO = 'TFrmClientes')");
    // Two classes are registered but the FORMULARIO count below grows by one: the base form itself
    // is not a screen and must stay out of the catalogue.
    RegistrarClasse<teste::TFrmTelaNova>();
    RegistrarClasse<teste::TFrmBaseHeranca>();
    // The company is switched so that the next call would show rows if it granted a known user
    // anew per company; the count for company 2 must stay 0.
    Sistema->SetEmpresa(2);
    BaseDados->ReadFormsAndCreateGrants();
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM FORMULARIO"), telas + 1);
    EXPECT_EQ(Texto("SELECT TITULO_FORMULARIO FROM FORMULARIO WHERE NOME_FORMULARIO = 'teste::TFrmTelaNova'"), "Tela Nova");
    // user 1 has rows: the new screen is the administrator's to grant, not the login's
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM PERMISSAO_USUARIO WHERE IDUSUARIO = 1"), telas);
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM PERMISSAO_USUARIO WHERE IDUSUARIO = 1 AND IDEMPRESA = 2"), 0);
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM PERMISSAO_USUARIO WHERE PERMISSAO_EXCLUIR = 'NAO'"), 1);

    // a second user, with no rows at all, gets every form; the first user's rows stay
    Usuario->SetID(2);
    // Sistema is still on company 2, so user 2's rows are created there, and the permission change
    // below has to name that company.
    BaseDados->ReadFormsAndCreateGrants();
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM PERMISSAO_USUARIO WHERE IDUSUARIO = 2"), telas + 1);
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM PERMISSAO_USUARIO WHERE IDUSUARIO = 1"), telas);
    {
        // the master, in the session he logged into: user 1 holds no users screen in company 2,
        // where the rows are
        ConexaoPrincipal()->DefinirVariavelSessao(QString::fromLatin1(kVariavelUsuarioOnline), QString::number(kCodigoUsuarioMaster));
        const TMarcaAto ato(*ConexaoPrincipal(), QStringLiteral("AlteracaoPermissoes"), kCodigoUsuarioMaster, 2);
        DefinirPermissoesUsuario(2, "NAO", 2);
    }
    ConexaoPrincipal()->DefinirVariavelSessao(QString::fromLatin1(kVariavelUsuarioOnline), QString());
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM PERMISSAO_USUARIO WHERE IDUSUARIO = 2 AND PERMISSAO_VISUALIZAR = 'NAO' AND "
                     "PERMISSAO_INCLUIR = 'NAO' AND PERMISSAO_EDITAR = 'NAO' AND PERMISSAO_EXCLUIR = 'NAO'"),
              telas + 1);
    Sistema->SetEmpresa(1);
    Usuario->Resetar();
    // the next tests find the suite's users as the fixture left them
    caravo::test::ExecComoDono("DELETE FROM PERMISSAO_USUARIO WHERE IDUSUARIO IN (1, 2)");
    caravo::test::CatalogarTelasEConcederAosUsuarios({1, 2});
}

// Opens four shared queries on prepared rows, which shows that their SQL and parameters fit the
// schema, then tries the offline-notes query at the edges of its date window.
TEST_F(BaseDadosTest, SharedQueriesOpenOnTheSchema)
{
    caravo::test::ExecComoDono(*ConexaoPrincipal(), "UPDATE OR INSERT INTO CONFIG_EMPRESAS (EMPRESA, RAZAO_SOCIAL) VALUES (1, 'Loja') MATCHING (EMPRESA)");
    Usuario->SetID(1);
    BaseDados->NomeTerminal = "CAIXA1";
    {
        const TMarcaAto ato(*ConexaoPrincipal(), QStringLiteral("AberturaCaixa"), 1, 1);
        GravarAberturaCaixa(1, 0, "CAIXA1", Currency(50));
    }
    BaseDados->QryEmpresa->Open();
    EXPECT_EQ(BaseDados->QryEmpresa->RecordCount(), 1);
    BaseDados->QryParametros->ParamByName("EMPRESA").SetAsInteger(1);
    BaseDados->QryParametros->Open();
    EXPECT_EQ(BaseDados->QryParametros->FieldByName("RAZAO_SOCIAL").AsString(), "Loja");
    BaseDados->QryCaixaUsuario->Open();
    EXPECT_EQ(BaseDados->QryCaixaUsuario->RecordCount(), 1);
    BaseDados->QryNFCe_OFF->Open();
    EXPECT_TRUE(BaseDados->QryNFCe_OFF->IsEmpty());
    // the sale screen's warning of offline notes "em data anterior": today's do not count, today
    // being the shop state's day the counter dates its sales with or the computer's of older rows
    // (they differ near midnight on a terminal kept in another zone)
    const THojeDaLoja hoje = HojeDaLoja(Parametros->Empresa.UF);
    // The window runs from 30 days before hoje.Ultimo to the day before hoje.Primeiro. With both
    // on 31 May, 30 May and 1 May warn, while 31 May itself and 30 April do not.
    for (const auto& [dia, avisa] : {std::pair{HojeNaUF(Parametros->Empresa.UF), false}, std::pair{QDate::currentDate(), false},
                                     std::pair{hoje.Primeiro.addDays(-1), true}, std::pair{hoje.Ultimo.addDays(-30), true},
                                     std::pair{hoje.Ultimo.addDays(-31), false}}) {
        caravo::test::ExecComoDono(*ConexaoPrincipal(), QStringLiteral("INSERT INTO VENDAS (EMPRESA, EMISSAO, NUMERO_NOTAFISCAL, "
                                                                       "NFE_SITUACAOCODIGO) VALUES (1, '%1', 90, '0')")
                                                            .arg(dia.toString(Qt::ISODate)));
        // An open query keeps its old rows; closing it first makes the Open below run the SELECT
        // again with the note just inserted.
        BaseDados->QryNFCe_OFF->Close();
        BaseDados->QryNFCe_OFF->ParamByName("EMPRESA").SetAsInteger(1);
        BaseDados->QryNFCe_OFF->Open();
        EXPECT_EQ(!BaseDados->QryNFCe_OFF->IsEmpty(), avisa) << dia.toString(Qt::ISODate).toStdString();
        caravo::test::ExecComoDono(*ConexaoPrincipal(), "DELETE FROM VENDAS WHERE NUMERO_NOTAFISCAL = 90");
    }
    for (TCrvQuery* q : {BaseDados->QryEmpresa, BaseDados->QryParametros, BaseDados->QryCaixaUsuario, BaseDados->QryNFCe_OFF})
        q->Close();
    Usuario->Resetar();
}

TEST_F(BaseDadosTest, VoucherLines)
{
    TParametrosEmpresa& e = Parametros->Empresa;
    e.Nome = "Loja Modelo";
    e.CNPJ = "11222333000181";
    e.IE = "ISENTO";
    e.Endereco = "Rua A, 10";
    e.Bairro = "Centro";
    e.Cidade = "Curitiba";
    e.UF = "PR";
    QStringList impresso;
    DefinirImpressoraComprovante([&](const QStringList& l) { impresso = l; });
    ImprimirComprovante("SANGRIA", "Valor: 50,00");
    // Blank lines count as well: the company's lines are framed by empty strings, while the two at
    // the foot hold one space each.
    EXPECT_EQ(impresso, (QStringList{"", "Loja Modelo", "CNPJ: 11222333000181 - IE: ISENTO",
                                     "Rua A, 10 - Centro - Curitiba - PR", "", "SANGRIA", "", "", "Valor: 50,00", " ", " "}));
    // The callback refers to the local impresso, so it must be removed before the test ends; with
    // none set, printing has to raise.
    DefinirImpressoraComprovante({});
    EXPECT_THROW(ImprimirComprovante("x", "y"), ECrvException);
}

TEST_F(BaseDadosTest, UserLogAndOnlineFlag)
{
    Usuario->Resetar();
    Usuario->LogUsuario("Sistema", "nada"); // nobody logged in: nothing written
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM USUARIOLOG"), 0);
    caravo::test::ExecComoDono(*ConexaoPrincipal(), "UPDATE OR INSERT INTO CAD_USUARIO (CODIGO, NOME) VALUES (1, 'MASTER') MATCHING (CODIGO)");
    Usuario->SetID(1);
    Usuario->LogUsuario("Sistema", "acessou sistema Caravo", "Principal");
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM USUARIOLOG WHERE ID_USUARIO = 1 AND MODULO = 'Sistema' AND "
                     "FORMULARIO = 'Principal' AND ACAO = 'acessou sistema Caravo' AND DATA = CURRENT_DATE"),
              1);
    Usuario->UsuarioOnline("SIM");
    EXPECT_EQ(Texto("SELECT ONLINE FROM CAD_USUARIO WHERE CODIGO = 1"), "SIM");
    Usuario->UsuarioOnline("NAO");
    EXPECT_EQ(Texto("SELECT ONLINE FROM CAD_USUARIO WHERE CODIGO = 1"), "NAO");
    Usuario->Resetar();
}

// Gives its tests one company row whose values strain the loading rules: a blank state
// registration, a masked postcode, a yes in small letters, a mail address with spaces around it
// and an environment that is not a number.
class ParametrosTest : public TesteComBaseDados
{
protected:
    void SetUp() override
    {
        caravo::test::ExecComoDono(*ConexaoPrincipal(), "DELETE FROM CONFIG_EMPRESAS");
        // The password is stored as Criptografar returns it, so the loader has to decipher it to
        // arrive at the plain text.
        caravo::test::ExecComoDono(*ConexaoPrincipal(), 
            "INSERT INTO CONFIG_EMPRESAS (EMPRESA, RAZAO_SOCIAL, CNPJ, INSC_ESTADUAL, END_CEP, EMAIL_NFE_ENVIA, "
            "EMAIL_USUARIO, EMAIL_NOME, EMAIL_SENHA, EMAIL_SSLTSL, NFE_AMBIENTE, NFE_SEQUENCIA, END_UF) VALUES "
            "(1, 'Loja', '11222333000181', '   ', '80.010-120', 'sim', '  loja@x.com ', '  ', :SENHA, 'SIM', 'x', 41, "
            "'PR')",
            {{QStringLiteral("SENHA"), TCriptografia::Criptografar(QStringLiteral("segredo"))}});
        ReiniciarParametros();
    }
};

TEST_F(ParametrosTest, LoadingRules)
{
    CarregarParametros();
    // A reference to the global object, so the checks after later reloads go through p as well;
    // this relies on CarregarParametros filling the same object.
    const TParametros& p = *Parametros;
    EXPECT_EQ(p.Empresa.Nome, "Loja");
    // Three spaces count as no registration and read ISENTO, whereas ' 123 ' further down is kept
    // with its spaces.
    EXPECT_EQ(p.Empresa.IE, "ISENTO");
    // The mask is dropped and the digits become a number: 80.010-120 gives 80010120, and the empty
    // postcode further down gives 0.
    EXPECT_EQ(p.Empresa.Cep, 80010120);
    // The column holds 'sim': small letters do not count as yes, and the switch turns on once it
    // reads 'SIM'.
    EXPECT_FALSE(p.NFE.EnviarEmail);
    EXPECT_EQ(p.Email.Usuario, "loja@x.com");
    // The stored name is blank, so the trimmed user address takes its place.
    EXPECT_EQ(p.Email.Nome, "loja@x.com");
    EXPECT_EQ(p.Email.Senha, "segredo"); // stored enciphered, deciphered in memory only
    EXPECT_TRUE(p.Email.SSLTSL);
    // an unreadable environment is none: never production, and no document is built for it
    EXPECT_EQ(p.NFE.Ambiente, -1);
    EXPECT_TRUE(MensagemDeErro([&] { p.NFE.AmbienteDocumento(); }).contains(QStringLiteral("ambiente da NF-e/NFC-e")));
    EXPECT_EQ(p.NFE.Sequencia, 41);
    // SetUp writes neither the NFC-e series nor the NF-e version, so these two values are
    // defaults.
    EXPECT_EQ(p.NFE.NFCeSerie, "1");
    EXPECT_EQ(p.NFE.VersaoNFe, 3);

    caravo::test::ExecComoDono(*ConexaoPrincipal(), "UPDATE CONFIG_EMPRESAS SET INSC_ESTADUAL = ' 123 ', END_CEP = '', "
                                "EMAIL_NFE_ENVIA = 'SIM', NFE_AMBIENTE = '1'");
    Parametros->Balanca.BalancaPorta = "COM9"; // the ini's part stays
    CarregarParametros();
    EXPECT_EQ(p.Empresa.IE, " 123 ");
    EXPECT_EQ(p.Empresa.Cep, 0);
    EXPECT_TRUE(p.NFE.EnviarEmail);
    EXPECT_EQ(p.NFE.Ambiente, 1);
    EXPECT_EQ(p.Balanca.BalancaPorta, "COM9");

    // A mail password that does not decipher reads as none and its text stays out of the log.
    caravo::test::ExecComoDono(*ConexaoPrincipal(), "UPDATE CONFIG_EMPRESAS SET EMAIL_SENHA = 'segredo em claro!'");
    CarregarParametros();
    EXPECT_EQ(p.Email.Senha, "");
    QFile log(PastaExecutavel() + NomeExecutavel() + QStringLiteral(".log"));
    if (log.open(QIODevice::ReadOnly))
        EXPECT_FALSE(log.readAll().contains("segredo em claro"));

    Sistema->SetEmpresa(5); // no row: loaded fields empty, IE "ISENTO"
    CarregarParametros();
    EXPECT_EQ(p.Empresa.Nome, "");
    EXPECT_EQ(p.Empresa.IE, "ISENTO");
    EXPECT_EQ(p.Email.Nome, "");
    Sistema->SetEmpresa(1);
}

// Looks up one NCM under several origins: the federal rate switches between the national 13.45 and
// the imported 20.15, while the state rate stays 18.
TEST_F(ParametrosTest, IbptRatesByOrigin)
{
    caravo::test::ExecComoDono("DELETE FROM CAD_IBPT");
    caravo::test::ExecComoDono("INSERT INTO CAD_IBPT (ID, EXTIPI, ALIQ_NACIONAL, ALIQ_IMPORTADO, ALIQ_ESTADUAL, "
                                "ALIQ_MUNICIPAL) VALUES ('22021000', '', 13.45, 20.15, 18, 0)");
    struct Caso { int origem; const char* federal; };
    // origins 3 and 8 (more than 40 % / 70 % imported content) bear the import taxes: Lei 12.741/2012 art. 1º
    for (const Caso& c : {Caso{0, "13.45"}, Caso{5, "13.45"}, Caso{1, "20.15"}, Caso{3, "20.15"}, Caso{8, "20.15"}}) {
        TIBPTRecord r;
        r.GetIBPT("22021000", "", c.origem);
        EXPECT_EQ(r.ALiquotaFederal, Currency::ParseXml(QString::fromLatin1(c.federal))) << c.origem;
        EXPECT_EQ(r.AliquotaEstadual, Currency(18));
        EXPECT_EQ(r.NCM, "22021000");
    }
    TIBPTRecord r;
    try {
        r.GetIBPT("22021000", "01", 0); // EX-TIPI must match too
        FAIL();
    } catch (const EIBPTExcecao& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("NCM não encontrada na tabela IBPT!"));
    }
    // A code with quotes in it matches no row and must end in the same exception as the EX-TIPI
    // that was not found.
    EXPECT_THROW(r.GetIBPT("x' OR '1'='1", "", 0), EIBPTExcecao);
}

TEST_F(ParametrosTest, CustomerAddressByDocument)
{
    ConexaoPrincipal()->ExecSQL("INSERT INTO CAD_CLIENTES (CODIGO, NOME, END_NOME, CPF_CNPJ, END_ENDERECO, END_CEP, "
                                "DDD_FONE, FONE, END_UF) VALUES (900, 'Maria', 'Maria Silva', '123.456.789-09', "
                                "' Rua B ', '80.000-000', '(41)', ' 3333-4444', 'PR')");
    TParametrosCliente& c = Parametros->Cliente;
    c.GetCliente("12345678909");
    EXPECT_EQ(c.IDCliente, 900);
    // By document the name comes from NOME; GetByID further down takes END_NOME instead.
    EXPECT_EQ(c.Nome, "Maria");
    EXPECT_EQ(c.Endereco, "Rua B");
    EXPECT_EQ(c.CEP, 80000000);
    // The area code loses its brackets and the number just its outer space: "(41)" and "
    // 3333-4444" join as 413333-4444.
    EXPECT_EQ(c.Fone, "413333-4444");
    c.GetByID(900);
    EXPECT_EQ(c.Nome, "Maria Silva");
    EXPECT_EQ(c.Documento, "");
    c.GetCliente("00000000000");
    // A miss must not leave Maria's data behind: the code goes to 0 and the country falls back to
    // Brazil, code 1058.
    EXPECT_EQ(c.IDCliente, 0);
    EXPECT_EQ(c.Pais, "BRASIL");
    EXPECT_EQ(c.IDPais, 1058);
}

} // namespace

#include "BaseDadosTest.moc"
