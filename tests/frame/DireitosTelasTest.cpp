// Rights as the screens read them: looked up when asked (what another terminal changed counts
// at the next opening), a company's own rows only (without rows there, nothing), and the user's
// own row read at every check (inactive or deleted: nothing).

#include "support/TempDatabase.h"
#include "AdministracaoFixture.h"

#include <QCoreApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <QTabWidget>

#include "RegistroClasses.h"
#include "support/DialogAnswerer.h"
#include "uAdministracao.h"
#include "CatalogoAtos.h"
#include "uBaseHeranca.h"
#include "uPrincipal.h"
#include "uUsuarioLog.h"

using caravo::test::DialogAnswerer;

namespace {

// The dashboard's stand-in: counts the readings of its figures.
class TPainelTeste : public TFrmBaseHeranca
{
    Q_OBJECT
public:
    explicit TPainelTeste(QWidget* p = nullptr) : TFrmBaseHeranca(p) {}
    static inline int leituras = 0;
    Q_INVOKABLE void AtualizarGrafico() { ++leituras; }

protected:
    void FormCreate() override { AtualizarGrafico(); }
};

constexpr int kAna = 7;

class DireitosTelas : public caravo::test::TesteAdministracao
{
protected:
    static void SetUpTestSuite()
    {
        TesteAdministracao::SetUpTestSuite();
        caravo::test::ExecComoDono(Con(), "INSERT INTO CAD_USUARIO (CODIGO, NOME, USERNAME, ATIVO) VALUES (7, 'ANA', 'ANA', 'SIM')");
        for (const char* f : {"TFrmUsuarios|Cadastro de Usuário", "TFrmContaPagar| Contas a Pagar - Baixar Pagamento de Fornecedor",
                              "TFrmUsuarioLog|Log dos Usuários", "TPainelTeste|Dashboard", "TFrmCaixa|Caixa"}) {
            const QStringList p = QString::fromUtf8(f).split(u'|');
            caravo::test::ExecComoDono(Con(), "INSERT INTO FORMULARIO (NOME_FORMULARIO, TITULO_FORMULARIO) VALUES (:N, :T)", {{"N", p[0]}, {"T", p[1]}});
        }
    }
    void SetUp() override
    {
        TesteAdministracao::SetUp();
        caravo::test::ExecComoDono(Con(), "DELETE FROM PERMISSAO_USUARIO");
        caravo::test::ExecComoDono(Con(), "UPDATE OR INSERT INTO CAD_USUARIO (CODIGO, NOME, USERNAME, ATIVO) VALUES (7, 'ANA', 'ANA', 'SIM') "
                      "MATCHING (CODIGO)");
    }
    void TearDown() override
    {
        Usuario->Resetar();
        Sistema->SetEmpresa(1);
        dados->QryConfiguraPermissao->Close();
        TesteAdministracao::TearDown();
    }

    // One row of rights: "SIM"/"NAO" for visualizar, incluir, editar, excluir.
    static void Direito(int empresa, const char* tela, const char* v, const char* i, const char* e, const char* x)
    {
        caravo::test::ExecComoDono(Con(), "INSERT INTO PERMISSAO_USUARIO (IDFORMULARIO, IDUSUARIO, IDEMPRESA, PERMISSAO_VISUALIZAR, "
                      "PERMISSAO_INCLUIR, PERMISSAO_EDITAR, PERMISSAO_EXCLUIR) SELECT IDFORMULARIO, :U, :E, :V, :I, :ED, :X "
                      "FROM FORMULARIO WHERE NOME_FORMULARIO = :F",
                      {{"U", kAna}, {"E", empresa}, {"F", tela}, {"V", v}, {"I", i}, {"ED", e}, {"X", x}});
    }
    // What a login of Ana in the company does with the rights (the default grants included).
    static void Entrar(int empresa, int usuario = kAna, const char* nome = "ANA")
    {
        Usuario->SetID(usuario);
        Usuario->SetNome(QString::fromLatin1(nome));
        Sistema->SetEmpresa(empresa);
        dados->QryFormularios->Close();
        dados->QryFormularios->Open();
        dados->GravarPermissoesPadrao();
    }
    // The program's link cut by another attachment (a server restart, an administrator).
    static void CortarLigacao()
    {
        const int ligacao = Valor("SELECT CURRENT_CONNECTION FROM RDB$DATABASE").toInt();
        TCrvConexao outro;
        outro.Params.Database = ArquivoBanco();
        outro.Open();
        outro.ExecSQL("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = :A", {{"A", ligacao}});
        outro.Close();
    }
    static QString Direitos(const char* tela, int empresa = 0)
    {
        const TDireitosTela d = empresa > 0 ? DireitosTela(QString::fromLatin1(tela), empresa) : DireitosTela(QString::fromLatin1(tela));
        QString r;
        for (bool b : {d.Visualizar, d.Incluir, d.Editar, d.Excluir})
            r += b ? u'S' : u'N';
        return r;
    }
};

} // namespace

// A user's rights in a company are that company's rows: where he has none, nothing (the rows of
// other companies give nothing there), and the refusal says so. A window outside the catalogue
// grants nothing; the master has every right everywhere.
TEST_F(DireitosTelas, NumaEmpresaValemSoAsLinhasDela)
{
    // set in company 1 only
    Direito(1, "TFrmUsuarios", "NAO", "NAO", "NAO", "NAO");
    Direito(1, "TFrmContaPagar", "SIM", "SIM", "SIM", "NAO");
    Direito(1, "TFrmCaixa", "SIM", "SIM", "SIM", "SIM");
    struct Caso
    {
        int empresa;
        const char* tela;
        const char* direitos; // visualizar, incluir, editar, excluir
    };
    const Caso casos[] = {
        {2, "TFrmUsuarios", "NNNN"},
        {2, "TFrmContaPagar", "NNNN"}, // what company 1 grants is company 1's
        {2, "TFrmCaixa", "NNNN"},
        {2, "TFrmUsuarioLog", "NNNN"}, // no row anywhere, but she has rows: the login grants nothing
        {2, "TelaForaDoCatalogo", "NNNN"}, // no rights row names it: nothing
        {1, "TFrmUsuarios", "NNNN"},
        {1, "TFrmContaPagar", "SSSN"},
        {1, "TFrmCaixa", "SSSS"},
        {1, "TFrmUsuarioLog", "NNNN"},
        {3, "TFrmContaPagar", "NNNN"}, // a company made later
    };
    for (const Caso& c : casos) {
        Entrar(c.empresa);
        EXPECT_EQ(Direitos(c.tela), QString::fromLatin1(c.direitos)) << c.empresa << " " << c.tela;
    }
    // the login in company 2 granted nothing where rights were set elsewhere
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM PERMISSAO_USUARIO P JOIN FORMULARIO F ON F.IDFORMULARIO = P.IDFORMULARIO "
                     "WHERE P.IDEMPRESA = 2 AND F.NOME_FORMULARIO IN ('TFrmUsuarios', 'TFrmContaPagar', 'TFrmCaixa')"),
              0);

    // the refusal says why: no rows of his in that company
    Entrar(2);
    DialogAnswerer respostas;
    EXPECT_FALSE(AberturaPermitida("TFrmContaPagar"));
    EXPECT_EQ(respostas.Ultimo().Texto, "Você não tem permissões cadastradas na empresa 2 para \"Contas a Pagar - Baixar "
                                        "Pagamento de Fornecedor\".\r\nPeça a liberação ao administrador do sistema.");
    EXPECT_FALSE(ExigirDireitoAto(TAto::AberturaCaixa));
    EXPECT_TRUE(respostas.Ultimo().Texto.startsWith("Você não tem permissões cadastradas na empresa 2 para \"Caixa\""))
        << respostas.Ultimo().Texto.toStdString();
    // asked in a given company from the session of another
    EXPECT_TRUE(ExigirDireitoAto(TAto::AberturaCaixa, 1));
    EXPECT_EQ(Direitos("TFrmContaPagar", 1), "SSSN");
    Entrar(1);
    EXPECT_EQ(Direitos("TFrmCaixa", 2), "NNNN");
    EXPECT_FALSE(DireitoAto(TAto::FechamentoCaixa, 2));

    // a row of the company itself decides there, and only there
    Direito(2, "TFrmContaPagar", "SIM", "NAO", "NAO", "NAO");
    EXPECT_EQ(Direitos("TFrmContaPagar", 2), "SNNN");
    EXPECT_EQ(Direitos("TFrmContaPagar"), "SSSN");

    // the master has every right, rows or not
    Usuario->Resetar();
    Usuario->SetMaster(true);
    Usuario->SetID(kCodigoUsuarioMaster);
    EXPECT_EQ(Direitos("TFrmUsuarios", 2), "SSSS");
}

// A right nobody granted is never given: a user the administrator blocked gets nothing for a
// screen an update brings, at any login in any company; the first-access rows go only to a user
// with no rows at all, in the company he enters.
TEST_F(DireitosTelas, DireitoQueNinguemDeuNaoVale)
{
    for (const char* tela : {"TFrmUsuarios", "TFrmContaPagar", "TFrmUsuarioLog", "TPainelTeste", "TFrmCaixa"})
        Direito(1, tela, "NAO", "NAO", "NAO", "NAO"); // "Bloquear Tudo"
    caravo::test::ExecComoDono(Con(), "INSERT INTO FORMULARIO (NOME_FORMULARIO, TITULO_FORMULARIO) VALUES ('TFrmTelaDaAtualizacao', 'Tela Nova')");
    for (const int empresa : {1, 2}) {
        Entrar(empresa);
        EXPECT_EQ(Direitos("TFrmTelaDaAtualizacao"), "NNNN") << empresa;
    }
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM PERMISSAO_USUARIO WHERE IDUSUARIO = 7"), 5);
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM PERMISSAO_USUARIO WHERE IDUSUARIO = 7 AND (PERMISSAO_VISUALIZAR = 'SIM' OR "
                     "PERMISSAO_INCLUIR = 'SIM' OR PERMISSAO_EDITAR = 'SIM' OR PERMISSAO_EXCLUIR = 'SIM')"),
              0);

    // Bia, new, with no rows at all: every catalogued screen in the company she enters, none elsewhere
    caravo::test::ExecComoDono(Con(), "INSERT INTO CAD_USUARIO (CODIGO, NOME, USERNAME, ATIVO) VALUES (8, 'BIA', 'BIA', 'SIM')");
    Entrar(2, 8, "BIA");
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM PERMISSAO_USUARIO WHERE IDUSUARIO = 8 AND IDEMPRESA = 2 AND PERMISSAO_VISUALIZAR = "
                     "'SIM' AND PERMISSAO_INCLUIR = 'SIM' AND PERMISSAO_EDITAR = 'SIM' AND PERMISSAO_EXCLUIR = 'SIM'"),
              Contar("SELECT COUNT(*) FROM FORMULARIO"));
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM PERMISSAO_USUARIO WHERE IDUSUARIO = 8 AND IDEMPRESA <> 2"), 0);
    EXPECT_EQ(Direitos("TFrmTelaDaAtualizacao"), "SSSS");
    EXPECT_EQ(Direitos("TFrmTelaDaAtualizacao", 1), "NNNN");
    // her next login, after the administrator took a right, writes nothing back
    caravo::test::ExecComoDono(Con(), "UPDATE PERMISSAO_USUARIO SET PERMISSAO_EXCLUIR = 'NAO' WHERE IDUSUARIO = 8");
    caravo::test::ExecComoDono(Con(), "DELETE FROM PERMISSAO_USUARIO P WHERE IDUSUARIO = 8 AND IDFORMULARIO = "
                                      "(SELECT IDFORMULARIO FROM FORMULARIO WHERE NOME_FORMULARIO = 'TFrmCaixa')");
    Entrar(2, 8, "BIA");
    EXPECT_EQ(Direitos("TFrmCaixa"), "NNNN");
    EXPECT_EQ(Direitos("TFrmTelaDaAtualizacao"), "SSSN");

    caravo::test::ExecComoDono(Con(), "DELETE FROM PERMISSAO_USUARIO");
    caravo::test::ExecComoDono(Con(), "DELETE FROM CAD_USUARIO WHERE CODIGO = 8");
    caravo::test::ExecComoDono(Con(), "DELETE FROM FORMULARIO WHERE NOME_FORMULARIO = 'TFrmTelaDaAtualizacao'");
}

// Every check reads the user's own row at that moment: made inactive or deleted on another
// terminal, the open session loses every right at its next act (catalogued or not), with a
// message saying why; active again, the rows count again.
TEST_F(DireitosTelas, UsuarioInativoOuExcluidoPerdeTudoNoProximoAto)
{
    Direito(1, "TFrmCaixa", "SIM", "SIM", "SIM", "SIM");
    Entrar(1);
    ASSERT_EQ(Direitos("TFrmCaixa"), "SSSS");
    ASSERT_TRUE(DireitoAto(TAto::AberturaCaixa));
    const auto outroTerminal = [](const char* sql) {
        TCrvConexao outro;
        outro.Params.Database = ArquivoBanco();
        outro.Open();
        caravo::test::ExecComoDono(outro, QString::fromLatin1(sql));
        outro.Close();
    };
    DialogAnswerer respostas;
    struct Caso
    {
        const char* sql;
        const char* mensagem;
    };
    const Caso casos[] = {
        {"UPDATE CAD_USUARIO SET ATIVO = 'NAO' WHERE CODIGO = 7", "O usuário ANA está inativo"},
        {"DELETE FROM CAD_USUARIO WHERE CODIGO = 7", "O usuário ANA não está mais cadastrado no sistema"},
    };
    for (const Caso& c : casos) {
        outroTerminal(c.sql);
        for (const char* tela : {"TFrmCaixa", "TelaForaDoCatalogo"})
            EXPECT_EQ(Direitos(tela), "NNNN") << c.sql << " " << tela;
        respostas.Limpar();
        EXPECT_FALSE(ExigirDireitoAto(TAto::RetiradaCaixa)) << c.sql;
        EXPECT_FALSE(AberturaPermitida("TelaForaDoCatalogo")) << c.sql;
        ASSERT_EQ(respostas.Quantidade(), 2);
        for (const TDialogo& d : respostas.Dialogos())
            EXPECT_TRUE(d.Texto.startsWith(QString::fromUtf8(c.mensagem))) << d.Texto.toStdString();
        outroTerminal("UPDATE OR INSERT INTO CAD_USUARIO (CODIGO, NOME, USERNAME, ATIVO) VALUES (7, 'ANA', 'ANA', 'SIM') "
                      "MATCHING (CODIGO)");
        EXPECT_EQ(Direitos("TFrmCaixa"), "SSSS") << c.sql;
    }
}

// A step of the act under way (the same act, company and row) is covered by it: the standing read
// at its start stands for the whole act. The next act, or a step outside that act or for another
// row, reads the standing again and sees the user made inactive meanwhile.
TEST_F(DireitosTelas, PassoDoAtoEmCursoNaoRelePosicaoOProximoAtoRele)
{
    Entrar(1);
    DialogAnswerer respostas;
    const auto inativar = [](const char* ativo) {
        TCrvConexao outro;
        outro.Params.Database = ArquivoBanco();
        outro.Open();
        caravo::test::ExecComoDono(outro, QStringLiteral("UPDATE CAD_USUARIO SET ATIVO = '%1' WHERE CODIGO = 7").arg(QLatin1String(ativo)));
        outro.Close();
    };
    {
        const TAtoEmCurso ato = IniciarAtoSemDireito("EmissaoNFCe", 1, nullptr, 41);
        ASSERT_TRUE(ato);
        inativar("NAO");
        respostas.Limpar();
        {
            const TAtoEmCurso passo = PassoDoAtoSemDireito("EmissaoNFCe", 1, 41);
            EXPECT_TRUE(passo);
            EXPECT_EQ(AtoEmCurso(dados->DBConexao), "EmissaoNFCe");
        }
        EXPECT_EQ(AtoEmCurso(dados->DBConexao), "EmissaoNFCe"); // the act's own mark stays
        EXPECT_EQ(respostas.Quantidade(), 0);
        struct Caso
        {
            const char* nome;
            int empresa;
            qint64 venda;
        };
        for (const Caso& c : {Caso{"EmissaoNFCe", 1, 42}, Caso{"EmissaoNFCe", 2, 41}, Caso{"PendentesSefaz", 1, 41}}) {
            respostas.Limpar();
            EXPECT_FALSE(PassoDoAtoSemDireito(c.nome, c.empresa, c.venda)) << c.nome << c.empresa << c.venda;
            ASSERT_EQ(respostas.Quantidade(), 1);
            EXPECT_TRUE(respostas.Ultimo().Texto.startsWith("O usuário ANA está inativo")) << respostas.Ultimo().Texto.toStdString();
        }
    }
    respostas.Limpar();
    EXPECT_FALSE(PassoDoAtoSemDireito("EmissaoNFCe", 1, 41));
    EXPECT_EQ(respostas.Quantidade(), 1);
    inativar("SIM");
    EXPECT_TRUE(PassoDoAtoSemDireito("EmissaoNFCe", 1, 41));
}

TEST_F(DireitosTelas, DireitoMudadoEmOutroTerminalValeNaProximaAbertura)
{
    Direito(1, "TFrmUsuarioLog", "SIM", "SIM", "SIM", "SIM");
    Entrar(1);
    DialogAnswerer respostas;
    QPointer<TFrmUsuarioLog> primeira = new TFrmUsuarioLog;
    primeira->show();
    EXPECT_TRUE(primeira->isVisible());
    delete primeira.data();

    // the administrator takes the right away on another terminal
    TCrvConexao outro;
    outro.Params.Database = ArquivoBanco();
    outro.Open();
    caravo::test::ExecComoDono(outro, "UPDATE PERMISSAO_USUARIO SET PERMISSAO_VISUALIZAR = 'NAO' WHERE IDUSUARIO = 7");
    outro.Close();

    const int logs = Contar("SELECT COUNT(*) FROM USUARIOLOG WHERE ID_USUARIO = 7");
    QPointer<TFrmUsuarioLog> segunda = new TFrmUsuarioLog;
    segunda->show();
    EXPECT_FALSE(segunda->isVisible());
    EXPECT_EQ(respostas.Ultimo().Texto, "Você não tem permissão para abrir a tela \"Log dos Usuários\".\r\n"
                                        "Peça a liberação ao administrador do sistema.");
    EXPECT_EQ(respostas.Quantidade(), 1);
    // it never ran its showing (no log entry) and is its maker's to delete
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM USUARIOLOG WHERE ID_USUARIO = 7"), logs);
    EXPECT_TRUE(segunda->Recusada());
    delete segunda.data();
}

// The dashboard answers to its right as the other screens do: hidden after a login of a user who
// may not see it, refused by "Ínicio" without reading its figures; shown again to one who may.
TEST_F(DireitosTelas, DashboardSoParaQuemPodeVer)
{
    // Maria, on the terminal before Ana's login, may see it in company 1
    caravo::test::ExecComoDono(Con(), "INSERT INTO PERMISSAO_USUARIO (IDFORMULARIO, IDUSUARIO, IDEMPRESA, PERMISSAO_VISUALIZAR, PERMISSAO_INCLUIR, "
                  "PERMISSAO_EDITAR, PERMISSAO_EXCLUIR) SELECT IDFORMULARIO, 1, 1, 'SIM', 'SIM', 'SIM', 'SIM' FROM FORMULARIO "
                  "WHERE NOME_FORMULARIO = 'TPainelTeste'");
    caravo::test::DialogAnswerer respostas;
    TGuardaRegistroClasses registro;
    RegistrarClasse(QStringLiteral("TFrmDashboard"), &TPainelTeste::staticMetaObject,
                    [](QWidget* dono) -> QWidget* { return new TPainelTeste(dono); });
    TFrmPrincipal::FinalizarProcesso = [](int) {};
    auto p = std::make_unique<TFrmPrincipal>(nullptr, false);
    p->CriarAbaDashboard();
    p->show();
    auto* painel = qobject_cast<TPainelTeste*>(p->FDashboard.data());
    ASSERT_TRUE(painel);

    Direito(1, "TPainelTeste", "NAO", "SIM", "SIM", "SIM");
    Entrar(1);
    p->AjustarDashboard();
    EXPECT_FALSE(painel->isVisible());
    TPainelTeste::leituras = 0;
    p->Inicio();
    EXPECT_EQ(TPainelTeste::leituras, 0);
    EXPECT_FALSE(painel->isVisible());
    EXPECT_EQ(respostas.Ultimo().Texto, "Você não tem permissão para abrir a tela \"Dashboard\".\r\n"
                                        "Peça a liberação ao administrador do sistema.");

    caravo::test::ExecComoDono(Con(), "UPDATE PERMISSAO_USUARIO SET PERMISSAO_VISUALIZAR = 'SIM' WHERE IDUSUARIO = 7");
    p->Inicio();
    EXPECT_TRUE(painel->isVisible());
    p->Inicio();
    EXPECT_GE(TPainelTeste::leituras, 1);
    EXPECT_EQ(respostas.Quantidade(), 1) << respostas.Ultimo().Texto.toStdString();
    p.reset();
    TFrmPrincipal::FinalizarProcesso = {};
}

// A refused screen stays with whoever made it: hidden, taking no key, and not deleted by the next
// event loop that runs (a modal dialog of its own, with the screen still held, once freed the
// dialog on the stack with it).
TEST_F(DireitosTelas, TelaRecusadaFicaComQuemAFez)
{
    Direito(1, "TFrmUsuarios", "SIM", "SIM", "SIM", "SIM"); // she has rows, none for the panel
    Entrar(1);
    DialogAnswerer respostas;
    auto* tela = new TPainelTeste();
    const QPointer<TPainelTeste> guarda(tela);
    tela->show();
    EXPECT_TRUE(tela->Recusada());
    EXPECT_FALSE(tela->isVisible());
    EXPECT_TRUE(respostas.Ultimo().Texto.startsWith(QStringLiteral("Você não tem permiss"))) << respostas.Ultimo().Texto.toStdString();
    auto* dialogo = new QDialog(tela);
    const QPointer<QDialog> guardaDialogo(dialogo);
    QTimer::singleShot(0, dialogo, &QDialog::accept);
    dialogo->exec();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guarda);
    EXPECT_TRUE(guardaDialogo);
    delete guarda.data();
}

// A read of the rights that fails never grants: every screen and act is refused with a message
// saying the rights could not be read, at each check until a read works again. A failed statement
// and a link cut by another attachment alike.
TEST_F(DireitosTelas, LeituraQueFalhaRecusaTudoAteLerDeNovo)
{
    Direito(1, "TFrmContaPagar", "NAO", "NAO", "NAO", "NAO");
    Direito(1, "TFrmUsuarioLog", "SIM", "SIM", "SIM", "SIM");
    Entrar(1);
    DialogAnswerer respostas;
    // one check: refused, saying the rights could not be read
    const auto recusadoPorLeitura = [&](const char* tela) {
        respostas.Limpar();
        bool permitida = true;
        EXPECT_NO_THROW(permitida = AberturaPermitida(QString::fromLatin1(tela))) << tela;
        EXPECT_FALSE(permitida) << tela;
        EXPECT_EQ(respostas.Quantidade(), 1) << tela;
        EXPECT_TRUE(respostas.Ultimo().Texto.startsWith("Não foi possível ler as permissões do usuário"))
            << respostas.Ultimo().Texto.toStdString();
    };

    // an error in the statement itself
    const QString sql = dados->QryConfiguraPermissao->SQL();
    dados->QryConfiguraPermissao->SetSQL(sql + QStringLiteral(" AND NAO_EXISTE = 1"));
    for (int vez = 0; vez < 2; ++vez) { // the next check reads again and fails again
        recusadoPorLeitura("TFrmContaPagar");
        recusadoPorLeitura("TFrmUsuarioLog");
        EXPECT_EQ(Direitos("TFrmUsuarioLog"), "NNNN");
    }
    dados->QryConfiguraPermissao->SetSQL(sql);
    EXPECT_EQ(Direitos("TFrmUsuarioLog"), "SSSS");
    EXPECT_EQ(Direitos("TFrmContaPagar"), "NNNN");

    // the program's link cut by another attachment (a server restart, an administrator)
    CortarLigacao();
    respostas.Limpar();
    EXPECT_FALSE(AberturaPermitida("TFrmUsuarioLog")); // a screen she may see: refused, as an outage
    EXPECT_TRUE(respostas.Ultimo().Texto.startsWith("A conexão com o servidor de banco de dados foi perdida"))
        << respostas.Ultimo().Texto.toStdString();
    QCoreApplication::processEvents();
    // the next check reads again (the link is made again): the rights are what the rows say
    EXPECT_EQ(Direitos("TFrmUsuarioLog"), "SSSS");
    EXPECT_EQ(Direitos("TFrmContaPagar"), "NNNN");
}

// A server away is an outage, not a refusal: said as such (never "Acesso negado" nor "não foi
// possível ler as permissões"), and once for the several checks one key press makes; back in the
// event loop the next press says it again, and with the server back the rights count again.
TEST_F(DireitosTelas, QuedaDoServidorEUmaQuedaEUmAvisoSo)
{
    Direito(1, "TFrmCaixa", "SIM", "SIM", "SIM", "SIM");
    Entrar(1);
    DialogAnswerer respostas;
    const QString arquivo = dados->DBConexao.Params.Database;
    CortarLigacao();
    dados->DBConexao.Params.Database = arquivo + QStringLiteral(".fora-do-ar"); // the server stays away
    const auto umaTecla = [&] {
        respostas.Limpar();
        EXPECT_FALSE(ExigirDireitoAto(TAto::AberturaCaixa));
        EXPECT_FALSE(AberturaPermitida("TFrmCaixa"));
        EXPECT_FALSE(IniciarAtoSemDireito("VendaBalcao"));
        ASSERT_EQ(respostas.Quantidade(), 1);
        EXPECT_TRUE(respostas.Ultimo().Texto.startsWith("A conexão com o servidor de banco de dados foi perdida"))
            << respostas.Ultimo().Texto.toStdString();
        EXPECT_NE(respostas.Ultimo().Cabecalho, "Acesso negado");
    };
    umaTecla();
    QCoreApplication::processEvents();
    umaTecla();
    dados->DBConexao.Params.Database = arquivo;
    QCoreApplication::processEvents();
    respostas.Limpar();
    EXPECT_TRUE(ExigirDireitoAto(TAto::AberturaCaixa));
    EXPECT_EQ(respostas.Quantidade(), 0);
}

// Nobody logged in (before the login, after "Trocar usuário") has no right; the master has all.
// The dashboard made at start-up is neither shown nor read before a login.
TEST_F(DireitosTelas, SemUsuarioNenhumDireito)
{
    Usuario->Resetar(); // as "Trocar usuário" leaves the terminal
    DialogAnswerer respostas;
    for (const char* tela : {"TFrmUsuarioLog", "TFrmContaPagar", "TelaForaDoCatalogo"}) {
        EXPECT_EQ(Direitos(tela), "NNNN") << tela;
        EXPECT_FALSE(AberturaPermitida(QString::fromLatin1(tela)));
        EXPECT_TRUE(respostas.Ultimo().Texto.startsWith("Nenhum usuário está conectado")) << respostas.Ultimo().Texto.toStdString();
    }
    QPointer<TFrmUsuarioLog> tela = new TFrmUsuarioLog;
    tela->show();
    EXPECT_FALSE(tela->isVisible());
    delete tela.data();

    TGuardaRegistroClasses registro;
    RegistrarClasse(QStringLiteral("TFrmDashboard"), &TPainelTeste::staticMetaObject,
                    [](QWidget* dono) -> QWidget* { return new TPainelTeste(dono); });
    TFrmPrincipal::FinalizarProcesso = [](int) {};
    TPainelTeste::leituras = 0;
    respostas.Limpar();
    {
        auto p = std::make_unique<TFrmPrincipal>(nullptr, false);
        p->CriarAbaDashboard();
        p->show();
        QApplication::processEvents();
        EXPECT_EQ(TPainelTeste::leituras, 0);
        EXPECT_FALSE(p->FDashboard->isVisible());
        EXPECT_EQ(respostas.Quantidade(), 0) << respostas.Ultimo().Texto.toStdString();
        // the login shows it to a user who may see it
        Entrar(1);
        p->AjustarDashboard();
        EXPECT_TRUE(p->FDashboard->isVisible());
        EXPECT_EQ(TPainelTeste::leituras, 1);
    }
    TFrmPrincipal::FinalizarProcesso = {};

    Usuario->Resetar();
    Usuario->SetMaster(true);
    Direito(1, "TFrmContaPagar", "NAO", "NAO", "NAO", "NAO");
    EXPECT_EQ(Direitos("TFrmContaPagar"), "SSSS");
}

#include "DireitosTelasTest.moc"
