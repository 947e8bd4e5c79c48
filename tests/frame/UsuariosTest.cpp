#include "support/TempDatabase.h"
#include "AdministracaoFixture.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableView>

#include "Aplicacao.h"
#include "Classe.Criptografia.h"
#include "Classe.Usuario.h"
#include "support/DialogAnswerer.h"
#include "support/ValorComoDono.h"
#include "uAdministracao.h"
#include "uBaseHeranca.h"
#include "uUsuarios.h"

using caravo::test::DialogAnswerer;

namespace {

class Usuarios : public caravo::test::TesteAdministracao
{
protected:
    static void SetUpTestSuite()
    {
        TesteAdministracao::SetUpTestSuite();
        caravo::test::ExecComoDono(Con(), "INSERT INTO FORMULARIO (NOME_FORMULARIO, TITULO_FORMULARIO) VALUES ('TFrmClientes', 'Cadastro de Clientes')");
        caravo::test::ExecComoDono(Con(), "INSERT INTO FORMULARIO (NOME_FORMULARIO, TITULO_FORMULARIO) VALUES ('TFrmUsuarios', 'Cadastro de Usuário')");
        caravo::test::ExecComoDono(Con(), "INSERT INTO FORMULARIO (NOME_FORMULARIO, TITULO_FORMULARIO) VALUES ('TFrmBackup', 'Backup')");
        dados->QryFormularios->Open();
        // Maria, who edits the users, may do everything in companies 1 to 3
        for (const int empresa : {1, 2, 3})
            DireitosDaMaria(empresa);
    }
    static void DireitosDaMaria(int empresa)
    {
        caravo::test::ExecComoDono(Con(), "INSERT INTO PERMISSAO_USUARIO (IDFORMULARIO, IDUSUARIO, IDEMPRESA, PERMISSAO_INCLUIR, "
                                          "PERMISSAO_EXCLUIR, PERMISSAO_EDITAR, PERMISSAO_VISUALIZAR) "
                                          "SELECT IDFORMULARIO, 1, :E, 'SIM', 'SIM', 'SIM', 'SIM' FROM FORMULARIO",
                                   {{"E", empresa}});
    }
    void SetUp() override
    {
        TesteAdministracao::SetUp();
        form = new TFrmUsuarios;
        form->show();
        form->TabSet1->setCurrentIndex(2);
        form->Pesquisar();
    }
    void TearDown() override
    {
        delete form.data();
        TesteAdministracao::TearDown();
    }
    bool NaEdicao() const { return form->PagePrincipal->currentWidget() == form->TabCadastro; }
    static QString Senha(const QString& usuario)
    {
        return Valor("SELECT SENHA FROM CAD_USUARIO WHERE USERNAME = :U", {{"U", usuario}}).toString();
    }
    // A new user typed into the edit page and saved.
    void Criar(DialogAnswerer& r, const QString& usuario, const QString& senha)
    {
        Tecla(form, Qt::Key_F2);
        ASSERT_TRUE(NaEdicao());
        QTest::keyClicks(form->EditNome, "nome " + usuario.toLower());
        QTest::keyClicks(form->EditUsuario, usuario);
        form->EditSenha->setText(senha);
        form->EditConfirma->setText(senha);
        form->btnSalvar->click();
        EXPECT_FALSE(NaEdicao()) << r.Ultimo().Texto.toStdString();
    }
    bool Localizar(const QString& usuario)
    {
        return form->QryCadastro->Locate("USERNAME", {usuario});
    }

    QPointer<TFrmUsuarios> form;
};

TEST_F(Usuarios, NovoUsuarioGravaSoOHashDaSenha)
{
    DialogAnswerer r;
    Tecla(form, Qt::Key_F2);
    ASSERT_TRUE(NaEdicao());
    EXPECT_TRUE(form->rbAtivoSim->isChecked());
    EXPECT_EQ(form->QryPermissoes->RecordCount(), 0);
    QTest::keyClicks(form->EditNome, "joana silva");
    EXPECT_EQ(form->EditNome->text(), "JOANA SILVA");

    // The checks, in order, each keeping the edit page.
    struct Caso { const char* usuario; const char* senha; const char* confirma; const char* mensagem; };
    const Caso casos[] = {
        {"", "", "", "Digite o usuário!"},
        {"joana", "", "", "Digite a senha!"},
        {"", "abc", "", "confirme a senha!"},
        {"", "abc", "abd", "Senhas são diferentes!\r\nSenhas devem ser iguais!"},
    };
    for (const Caso& c : casos) {
        QTest::keyClicks(form->EditUsuario, c.usuario);
        form->EditSenha->clear();
        QTest::keyClicks(form->EditSenha, c.senha);
        form->EditConfirma->clear();
        QTest::keyClicks(form->EditConfirma, c.confirma);
        Tecla(form, Qt::Key_F5);
        EXPECT_EQ(r.Ultimo().Texto, QString::fromUtf8(c.mensagem));
        EXPECT_TRUE(NaEdicao());
    }
    EXPECT_EQ(form->EditSenha->text(), "ABC"); // typed in upper case
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM CAD_USUARIO WHERE USERNAME = 'JOANA'"), 0);

    form->EditConfirma->setText("ABC");
    Tecla(form, Qt::Key_F5);
    EXPECT_FALSE(NaEdicao());
    const QString gravada = Senha("JOANA");
    EXPECT_TRUE(gravada.startsWith("pbkdf2-sha256$"));
    EXPECT_TRUE(TCriptografia::VerificarSenha("ABC", gravada));
    EXPECT_EQ(Valor("SELECT ATIVO FROM CAD_USUARIO WHERE USERNAME = 'JOANA'").toString(), "SIM");
    EXPECT_EQ(form->EditSenha->text(), "");

    // a second JOANA could never log in (the login finds a user by name): refused, in any case;
    // saving JOANA herself again is no repetition
    Tecla(form, Qt::Key_F2);
    QTest::keyClicks(form->EditNome, "outra joana");
    QTest::keyClicks(form->EditUsuario, "joana ");
    form->EditSenha->setText("XYZ");
    form->EditConfirma->setText("XYZ");
    Tecla(form, Qt::Key_F5);
    EXPECT_TRUE(NaEdicao());
    EXPECT_EQ(r.Ultimo().Texto, "Já existe um usuário JOANA: cada usuário entra com um nome só dele.");
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM CAD_USUARIO WHERE UPPER(TRIM(USERNAME)) = 'JOANA'"), 1);
    form->btnCancelar->click();
    ASSERT_TRUE(Localizar("JOANA"));
    Tecla(form, Qt::Key_F3);
    r.Limpar();
    Tecla(form, Qt::Key_F5);
    EXPECT_FALSE(NaEdicao()) << r.Ultimo().Texto.toStdString();
}

TEST_F(Usuarios, EdicaoNaoMostraASenhaEEmBrancoMantem)
{
    DialogAnswerer r;
    Criar(r, "PEDRO", "SENHA1");
    const QString antes = Senha("PEDRO");
    ASSERT_TRUE(Localizar("PEDRO"));
    Tecla(form, Qt::Key_F3);
    ASSERT_TRUE(NaEdicao());
    EXPECT_EQ(form->EditSenha->text(), "");
    EXPECT_EQ(form->EditConfirma->text(), "");
    EXPECT_EQ(form->EditSenha->echoMode(), QLineEdit::Password);
    form->btnExibir->click();
    EXPECT_EQ(form->EditConfirma->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(form->btnExibir->text(), "Ocultar");
    form->btnExibir->click();
    EXPECT_EQ(form->EditSenha->echoMode(), QLineEdit::Password);
    EXPECT_EQ(form->btnExibir->text(), "Exibir");

    form->rbAtivoNao->click();
    Tecla(form, Qt::Key_F5);
    EXPECT_FALSE(NaEdicao()) << r.Ultimo().Texto.toStdString();
    EXPECT_EQ(Senha("PEDRO"), antes);
    EXPECT_EQ(Valor("SELECT ATIVO FROM CAD_USUARIO WHERE USERNAME = 'PEDRO'").toString(), "NAO");

    // A new password replaces the hash.
    ASSERT_TRUE(Localizar("PEDRO"));
    Tecla(form, Qt::Key_F3);
    form->EditSenha->setText("OUTRA");
    form->EditConfirma->setText("OUTRA");
    Tecla(form, Qt::Key_F5);
    EXPECT_TRUE(TCriptografia::VerificarSenha("OUTRA", Senha("PEDRO")));
    EXPECT_FALSE(TCriptografia::VerificarSenha("SENHA1", Senha("PEDRO")));
}

TEST_F(Usuarios, FalhaAoGravarNaoEstragaASenha)
{
    DialogAnswerer r;
    Tecla(form, Qt::Key_F2);
    QTest::keyClicks(form->EditNome, "carla");
    QTest::keyClicks(form->EditUsuario, QString(40, 'c')); // longer than the column
    form->EditSenha->setText("XYZ");
    form->EditConfirma->setText("XYZ");
    Tecla(form, Qt::Key_F5);
    EXPECT_TRUE(NaEdicao());
    EXPECT_EQ(r.Quantidade(), 1); // the database's refusal
    form->EditUsuario->selectAll();
    QTest::keyClicks(form->EditUsuario, "carla");
    Tecla(form, Qt::Key_F5);
    EXPECT_FALSE(NaEdicao()) << r.Ultimo().Texto.toStdString();
    EXPECT_TRUE(TCriptografia::VerificarSenha("XYZ", Senha("CARLA")));
}

TEST_F(Usuarios, PermissoesCadastrarLiberarBloquear)
{
    DialogAnswerer r;
    Criar(r, "ANA", "A1");
    const int ana = Valor("SELECT CODIGO FROM CAD_USUARIO WHERE USERNAME = 'ANA'").toInt();
    // A row of another company.
    caravo::test::ExecComoDono(Con(), QString("INSERT INTO PERMISSAO_USUARIO (IDFORMULARIO, IDUSUARIO, IDEMPRESA, PERMISSAO_INCLUIR, "
                          "PERMISSAO_EXCLUIR, PERMISSAO_EDITAR, PERMISSAO_VISUALIZAR) VALUES (1, %1, 2, 'SIM', 'SIM', 'SIM', 'SIM')")
                      .arg(ana));

    // A user not saved yet has no rights to give.
    Tecla(form, Qt::Key_F2);
    form->btnCadastrarPermissoes->click();
    EXPECT_EQ(r.Ultimo().Texto, "Salve o usuário antes de definir as permissões!");
    form->btnCancelar->click();

    ASSERT_TRUE(Localizar("ANA"));
    Tecla(form, Qt::Key_F3);
    EXPECT_EQ(form->QryPermissoes->RecordCount(), 0);
    form->btnCadastrarPermissoes->click();
    EXPECT_EQ(form->QryPermissoes->RecordCount(), 3);
    form->btnCadastrarPermissoes->click();
    EXPECT_EQ(Contar(QString("SELECT COUNT(*) FROM PERMISSAO_USUARIO WHERE IDUSUARIO = %1 AND IDEMPRESA = 1").arg(ana)), 3);
    EXPECT_EQ(Contar(QString("SELECT COUNT(*) FROM PERMISSAO_USUARIO WHERE IDUSUARIO = %1 AND PERMISSAO_EDITAR = 'SIM'").arg(ana)), 4);
    // The grid shows the title and the four rights, not the keys.
    EXPECT_EQ(form->GridPermissoes->model()->columnCount(), 5);
    EXPECT_EQ(form->GridPermissoes->model()->headerData(0, Qt::Horizontal).toString(), "Formulário");

    form->btnBloquearTudo->click();
    EXPECT_EQ(Contar(QString("SELECT COUNT(*) FROM PERMISSAO_USUARIO WHERE IDUSUARIO = %1 AND PERMISSAO_INCLUIR = 'NAO' "
                             "AND PERMISSAO_EXCLUIR = 'NAO' AND PERMISSAO_EDITAR = 'NAO' AND PERMISSAO_VISUALIZAR = 'NAO'").arg(ana)), 4);
    EXPECT_EQ(form->QryPermissoes->RecordCount(), 3);
    form->btnLiberarTudo->click();
    EXPECT_EQ(Contar(QString("SELECT COUNT(*) FROM PERMISSAO_USUARIO WHERE IDUSUARIO = %1 AND PERMISSAO_VISUALIZAR = 'SIM'").arg(ana)), 4);

    // Typing a right into the grid; Salvar posts it.
    QAbstractItemModel* m = form->GridPermissoes->model();
    int coluna = -1;
    for (int c = 0; c < m->columnCount(); ++c)
        if (m->headerData(c, Qt::Horizontal).toString() == "Excluir")
            coluna = c;
    ASSERT_GE(coluna, 0);
    EXPECT_FALSE(m->flags(m->index(0, 0)) & Qt::ItemIsEditable);
    ASSERT_TRUE(m->setData(m->index(0, coluna), "nao"));
    Tecla(form, Qt::Key_F5);
    EXPECT_FALSE(NaEdicao());
    EXPECT_EQ(Contar(QString("SELECT COUNT(*) FROM PERMISSAO_USUARIO WHERE IDUSUARIO = %1 AND PERMISSAO_EXCLUIR = 'NAO'").arg(ana)), 1);
}

// A row of the rights grid another terminal deleted while the grid showed it: leaving the row with
// its cell open and nothing typed saves it, and the screen tells the row is gone; nothing escapes
// the screen, nothing is written back, and the grid goes on.
TEST_F(Usuarios, DireitoExcluidoEmOutroTerminalEhDitoAoSairDaLinha)
{
    DialogAnswerer r;
    Criar(r, "BIA", "B1");
    const int bia = Valor("SELECT CODIGO FROM CAD_USUARIO WHERE USERNAME = 'BIA'").toInt();
    ASSERT_TRUE(Localizar("BIA"));
    Tecla(form, Qt::Key_F3);
    form->btnCadastrarPermissoes->click();
    ASSERT_EQ(form->QryPermissoes->RecordCount(), 3);
    QStringList escapadas;
    const TObservadorExcecao anterior = ObservarExcecoesEntregues([&](const QString& t) { escapadas << t; });
    const auto restaurar = qScopeGuard([&] { ObservarExcecoesEntregues(anterior); });
    QTableView* g = form->GridPermissoes;
    int coluna = -1;
    for (int c = 0; c < g->model()->columnCount(); ++c)
        if (g->model()->headerData(c, Qt::Horizontal).toString() == "Excluir")
            coluna = c;
    ASSERT_GE(coluna, 0);
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    g->setFocus();
    g->setCurrentIndex(g->model()->index(0, coluna)); // the cell opens for typing
    form->QryPermissoes->First();
    const int apagada = form->QryPermissoes->FieldByName("IDPERMISSAO_USUARIO").AsInteger();
    TCrvConexao terminal;
    terminal.Params.Database = ArquivoBanco();
    terminal.Open();
    caravo::test::ExecComoDono(terminal, "DELETE FROM PERMISSAO_USUARIO WHERE IDPERMISSAO_USUARIO = :P", {{"P", apagada}});
    terminal.Close();
    r.Limpar();
    ASSERT_TRUE(QApplication::focusWidget());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_TRUE(escapadas.isEmpty()) << escapadas.join('\n').toStdString();
    ASSERT_EQ(r.Quantidade(), 1);
    EXPECT_TRUE(r.Ultimo().Texto.contains(QStringLiteral("não foi encontrado para gravação"))) << r.Ultimo().Texto.toStdString();
    EXPECT_EQ(form->QryPermissoes->State(), TDataSetState::dsBrowse);
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM PERMISSAO_USUARIO WHERE IDUSUARIO = :U", {{"U", bia}}), 2);
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM PERMISSAO_USUARIO WHERE IDPERMISSAO_USUARIO = :P", {{"P", apagada}}), 0);
    // the rows still there take what is typed
    ASSERT_TRUE(g->model()->setData(g->model()->index(1, coluna), "nao"));
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM PERMISSAO_USUARIO WHERE IDUSUARIO = :U AND PERMISSAO_EXCLUIR = 'NAO'", {{"U", bia}}), 1);
    Tecla(form, Qt::Key_F4);
}

// Maria's own "Bloquear Tudo" would take away, with its first rows, the right the rest are written
// under (the database refuses them): the screen says so before anything is written, and her
// rights stay as they were.
TEST_F(Usuarios, BloquearTudoDeSiMesmaARecusaEhDaTela)
{
    DialogAnswerer r;
    ASSERT_TRUE(Localizar("MARIA"));
    Tecla(form, Qt::Key_F3);
    ASSERT_TRUE(NaEdicao());
    form->btnBloquearTudo->click();
    EXPECT_TRUE(r.Ultimo().Texto.contains(QStringLiteral("suas próprias permissões"))) << r.Ultimo().Texto.toStdString();
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM PERMISSAO_USUARIO WHERE IDUSUARIO = 1 AND PERMISSAO_VISUALIZAR <> 'SIM'"), 0);
    Tecla(form, Qt::Key_F4);
}

// "Bloquear Tudo" and "Liberar Tudo" write the user's rows of every company: their question says
// so, and a "no" leaves every row as it was. A user with no row in the current company has no
// right there: the screen says so, and "Bloquear Tudo" writes this company's rows first, so the
// block is there to read and not left to what a missing row means.
TEST_F(Usuarios, SemLinhasNaEmpresaNadaValeEBloquearGravaAsLinhas)
{
    DialogAnswerer r;
    Criar(r, "BETO", "B1");
    const int beto = Valor("SELECT CODIGO FROM CAD_USUARIO WHERE USERNAME = 'BETO'").toInt();
    const auto linha = [&](int empresa, const char* tela, const char* v, const char* e) {
        caravo::test::ExecComoDono(Con(), "INSERT INTO PERMISSAO_USUARIO (IDFORMULARIO, IDUSUARIO, IDEMPRESA, PERMISSAO_INCLUIR, PERMISSAO_EXCLUIR, "
                      "PERMISSAO_EDITAR, PERMISSAO_VISUALIZAR) SELECT IDFORMULARIO, :U, :E, 'SIM', :X, 'SIM', :V FROM FORMULARIO "
                      "WHERE NOME_FORMULARIO = :F",
                      {{"U", beto}, {"E", empresa}, {"F", tela}, {"V", v}, {"X", e}});
    };
    linha(2, "TFrmClientes", "SIM", "NAO");
    linha(3, "TFrmClientes", "NAO", "NAO");
    linha(2, "TFrmBackup", "SIM", "SIM");
    const QString vistos = QString("SELECT COUNT(*) FROM PERMISSAO_USUARIO WHERE IDUSUARIO = %1 AND PERMISSAO_VISUALIZAR = 'SIM'").arg(beto);
    const QString daEmpresa1 = QString("SELECT COUNT(*) FROM PERMISSAO_USUARIO WHERE IDUSUARIO = %1 AND IDEMPRESA = 1 AND "
                                       "PERMISSAO_VISUALIZAR = '%2' AND PERMISSAO_INCLUIR = '%2' AND PERMISSAO_EDITAR = '%2' "
                                       "AND PERMISSAO_EXCLUIR = '%2'")
                                   .arg(beto);

    ASSERT_TRUE(Localizar("BETO"));
    Tecla(form, Qt::Key_F3);
    // company 1 has no row of his: nothing is his there, and the screen says so
    EXPECT_EQ(form->QryPermissoes->RecordCount(), 0);
    EXPECT_EQ(form->GridPermissoes->model()->rowCount(), 0);
    EXPECT_TRUE(form->SemPermissoesNaEmpresa());
    EXPECT_TRUE(form->lblSemPermissoes->text().contains("não tem permissões cadastradas na empresa 1"));
    EXPECT_TRUE(form->lblSemPermissoes->text().contains("não pode abrir nenhuma tela"));

    // the question names every company; "no" changes nothing
    r.Limpar();
    r.Responder(false);
    form->btnBloquearTudo->click();
    ASSERT_EQ(r.Quantidade(), 1);
    EXPECT_TRUE(r.Ultimo().Texto.contains("em TODAS as empresas")) << r.Ultimo().Texto.toStdString();
    EXPECT_EQ(Contar(vistos), 2);
    EXPECT_EQ(Contar(daEmpresa1.arg("NAO")), 0);
    // each company's rows are an act in that company: without Maria's right in company 3 none
    // of them changes
    caravo::test::ExecComoDono(Con(), "DELETE FROM PERMISSAO_USUARIO WHERE IDUSUARIO = 1 AND IDEMPRESA = 3");
    r.Limpar();
    r.Responder(true);
    form->btnBloquearTudo->click();
    EXPECT_TRUE(r.Ultimo().Texto.startsWith("Você não tem permissões cadastradas na empresa 3")) << r.Ultimo().Texto.toStdString();
    EXPECT_EQ(Contar(vistos), 2);
    EXPECT_EQ(Contar(daEmpresa1.arg("NAO")), 0);
    DireitosDaMaria(3);
    r.Responder(true);
    form->btnBloquearTudo->click();
    EXPECT_EQ(Contar(vistos), 0);
    // this company's rows were written, blocked, and the grid shows them
    EXPECT_EQ(Contar(daEmpresa1.arg("NAO")), 3);
    EXPECT_EQ(form->GridPermissoes->model()->rowCount(), 3);
    EXPECT_FALSE(form->SemPermissoesNaEmpresa());
    r.Limpar();
    form->btnLiberarTudo->click();
    EXPECT_TRUE(r.Ultimo().Texto.contains("em TODAS as empresas")) << r.Ultimo().Texto.toStdString();
    EXPECT_EQ(Contar(vistos), 6);
    EXPECT_EQ(Contar(daEmpresa1.arg("SIM")), 3);
    form->btnCancelar->click();
}

// A user saved without rows in the current company is told at the save what applies to him: none
// at all, the default grants of his first login; rows elsewhere only, nothing here.
TEST_F(Usuarios, SalvarSemPermissoesDizOQueVale)
{
    DialogAnswerer r;
    Criar(r, "CIDA", "C1");
    EXPECT_TRUE(r.Ultimo().Texto.contains("ainda não tem permissões cadastradas")) << r.Ultimo().Texto.toStdString();
    EXPECT_TRUE(r.Ultimo().Texto.contains("todas as permissões na empresa em que entrar")) << r.Ultimo().Texto.toStdString();
    const int cida = Valor("SELECT CODIGO FROM CAD_USUARIO WHERE USERNAME = 'CIDA'").toInt();
    caravo::test::ExecComoDono(Con(), QString("INSERT INTO PERMISSAO_USUARIO (IDFORMULARIO, IDUSUARIO, IDEMPRESA, PERMISSAO_INCLUIR, "
                          "PERMISSAO_EXCLUIR, PERMISSAO_EDITAR, PERMISSAO_VISUALIZAR) SELECT IDFORMULARIO, %1, 2, 'SIM', 'SIM', "
                          "'SIM', 'SIM' FROM FORMULARIO")
                      .arg(cida));
    ASSERT_TRUE(Localizar("CIDA"));
    Tecla(form, Qt::Key_F3);
    r.Limpar();
    Tecla(form, Qt::Key_F5);
    EXPECT_FALSE(NaEdicao());
    ASSERT_EQ(r.Quantidade(), 1);
    EXPECT_TRUE(r.Ultimo().Texto.contains("não tem permissões cadastradas na empresa 1")) << r.Ultimo().Texto.toStdString();
    // with rows here, the save says nothing
    ASSERT_TRUE(Localizar("CIDA"));
    Tecla(form, Qt::Key_F3);
    form->btnCadastrarPermissoes->click();
    r.Limpar();
    Tecla(form, Qt::Key_F5);
    EXPECT_FALSE(NaEdicao());
    EXPECT_EQ(r.Quantidade(), 0) << r.Ultimo().Texto.toStdString();
}

// A user who has rows here gets none for a screen added later (no login grants it): the screen
// names the screens he has no row for, until the administrator writes them.
TEST_F(Usuarios, TelasSemLinhaDoUsuarioSaoNomeadas)
{
    DialogAnswerer r;
    Criar(r, "DORA", "D1");
    const int dora = Valor("SELECT CODIGO FROM CAD_USUARIO WHERE USERNAME = 'DORA'").toInt();
    caravo::test::ExecComoDono(Con(), "INSERT INTO PERMISSAO_USUARIO (IDFORMULARIO, IDUSUARIO, IDEMPRESA, PERMISSAO_INCLUIR, "
                                      "PERMISSAO_EXCLUIR, PERMISSAO_EDITAR, PERMISSAO_VISUALIZAR) SELECT IDFORMULARIO, :U, 1, "
                                      "'NAO', 'NAO', 'NAO', 'NAO' FROM FORMULARIO WHERE NOME_FORMULARIO <> 'TFrmBackup'",
                               {{"U", dora}});
    ASSERT_TRUE(Localizar("DORA"));
    Tecla(form, Qt::Key_F3);
    EXPECT_FALSE(form->SemPermissoesNaEmpresa());
    EXPECT_TRUE(form->lblTelasSemPermissao->isVisibleTo(form->GroupPermissoes));
    const QString texto = form->lblTelasSemPermissao->text();
    EXPECT_TRUE(texto.contains("empresa 1") && texto.contains(": Backup.")) << texto.toStdString();
    EXPECT_FALSE(texto.contains("Clientes")) << texto.toStdString();
    form->btnCadastrarPermissoes->click();
    EXPECT_FALSE(form->lblTelasSemPermissao->isVisibleTo(form->GroupPermissoes));
    form->btnCancelar->click();
}

// A screen no rights row names grants nothing: to a user who has rows, a screen the catalogue does
// not list yet is refused in words that say so; once a login catalogued it, it is still his for
// nothing (no login grants it) and the users screen names it among those he has no row for.
TEST_F(Usuarios, TelaSemLinhaNaoConcedeNada)
{
    DialogAnswerer r;
    // a name no other test and no earlier run of this one uses: each run is a user of its own
    static int vez = 0;
    const QString nome = QStringLiteral("ELZA%1").arg(++vez);
    Criar(r, nome, "E1");
    const int elza = Valor("SELECT CODIGO FROM CAD_USUARIO WHERE USERNAME = :U", {{"U", nome}}).toInt();
    ASSERT_GT(elza, 0);
    // what this test makes goes with it, however it ends: later tests meet the suite's own state
    const auto limpa = qScopeGuard([elza] {
        Usuario->SetID(1);
        Usuario->SetNome(QStringLiteral("Maria"));
        caravo::test::ExecComoDono(Con(), "DELETE FROM FORMULARIO WHERE NOME_FORMULARIO = 'TFrmTelaDaAtualizacao'");
        caravo::test::ExecComoDono(Con(), "DELETE FROM PERMISSAO_USUARIO WHERE IDUSUARIO = :U", {{"U", elza}});
        caravo::test::ExecComoDono(Con(), "DELETE FROM CAD_USUARIO WHERE CODIGO = :U", {{"U", elza}});
    });
    caravo::test::ExecComoDono(Con(), "INSERT INTO PERMISSAO_USUARIO (IDFORMULARIO, IDUSUARIO, IDEMPRESA, PERMISSAO_INCLUIR, "
                                      "PERMISSAO_EXCLUIR, PERMISSAO_EDITAR, PERMISSAO_VISUALIZAR) SELECT IDFORMULARIO, :U, 1, "
                                      "'SIM', 'SIM', 'SIM', 'SIM' FROM FORMULARIO",
                               {{"U", elza}});
    Usuario->SetID(elza);
    Usuario->SetNome(nome);
    r.Limpar();
    EXPECT_FALSE(AberturaPermitida(QStringLiteral("TFrmTelaDaAtualizacao")));
    EXPECT_FALSE(AcaoPermitida(QStringLiteral("TFrmTelaDaAtualizacao"), TDireito::Incluir));
    ASSERT_EQ(r.Quantidade(), 2);
    for (const TDialogo& d : r.Dialogos())
        EXPECT_TRUE(d.Texto.startsWith("A tela \"TFrmTelaDaAtualizacao\" não está no cadastro de permissões: nela nenhuma "
                                       "operação é permitida."))
            << d.Texto.toStdString();

    // the next login catalogues it and grants her nothing there
    caravo::test::ExecComoDono(Con(), "INSERT INTO FORMULARIO (NOME_FORMULARIO, TITULO_FORMULARIO) VALUES ('TFrmTelaDaAtualizacao', 'Tela Nova')");
    Permissoes(elza);
    dados->GravarPermissoesPadrao();
    r.Limpar();
    EXPECT_FALSE(AberturaPermitida(QStringLiteral("TFrmTelaDaAtualizacao")));
    EXPECT_TRUE(r.Ultimo().Texto.startsWith("Você não tem permissões cadastradas na empresa 1 para \"Tela Nova\""))
        << r.Ultimo().Texto.toStdString();
    Usuario->SetID(1);
    Usuario->SetNome(QStringLiteral("Maria"));
    ASSERT_TRUE(Localizar(nome));
    Tecla(form, Qt::Key_F3);
    EXPECT_TRUE(form->lblTelasSemPermissao->isVisibleTo(form->GroupPermissoes));
    EXPECT_TRUE(form->lblTelasSemPermissao->text().contains(": Tela Nova.")) << form->lblTelasSemPermissao->text().toStdString();
    form->btnCancelar->click();
}

// A user created by the users screen of one company gets the first access's rights in that company
// only: his first login into another grants him nothing there (Maria may add users in 1 to 3).
TEST_F(Usuarios, PrimeiroAcessoSoNaEmpresaQueOCadastrou)
{
    DialogAnswerer r;
    Sistema->SetEmpresa(2);
    Criar(r, "FABIO", "F1");
    const int fabio = Valor("SELECT CODIGO FROM CAD_USUARIO WHERE USERNAME = 'FABIO'").toInt();
    const auto limpa = qScopeGuard([fabio] {
        Usuario->SetID(1);
        Usuario->SetNome(QStringLiteral("Maria"));
        Sistema->SetEmpresa(1);
        caravo::test::ExecComoDono(Con(), "DELETE FROM PERMISSAO_USUARIO WHERE IDUSUARIO = :U", {{"U", fabio}});
        caravo::test::ExecComoDono(Con(), "DELETE FROM CAD_USUARIO WHERE CODIGO = :U", {{"U", fabio}});
    });
    const int telas = Contar("SELECT COUNT(*) FROM FORMULARIO");
    struct Caso { int empresa; int linhas; };
    for (const Caso& c : {Caso{3, 0}, Caso{1, 0}, Caso{2, telas}}) {
        SCOPED_TRACE(c.empresa);
        Sistema->SetEmpresa(c.empresa);
        Permissoes(fabio);
        dados->GravarPermissoesPadrao();
        EXPECT_EQ(Contar("SELECT COUNT(*) FROM PERMISSAO_USUARIO WHERE IDUSUARIO = :U AND IDEMPRESA = :E",
                         {{"U", fabio}, {"E", c.empresa}}),
                  c.linhas);
    }
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM PERMISSAO_USUARIO WHERE IDUSUARIO = :U AND IDEMPRESA <> 2", {{"U", fabio}}), 0);
}

// A user logged in, holding an open register or an open sale is not deleted: the message says
// why (all the reasons at once) and offers to make him inactive; "no" leaves him as he was. A
// user holding nothing is deleted. Users are active unless made inactive: a row written without
// ATIVO is active, and the "Inativos" list shows those made inactive.
TEST_F(Usuarios, UsuarioEmUsoNaoEExcluidoEPodeFicarInativo)
{
    DialogAnswerer r;
    caravo::test::ExecComoDono(Con(), "INSERT INTO CAD_USUARIO (NOME, USERNAME) VALUES ('SEM ATIVO', 'SEMATIVO')");
    EXPECT_EQ(Valor("SELECT ATIVO FROM CAD_USUARIO WHERE USERNAME = 'SEMATIVO'").toString(), "SIM");
    for (const char* u : {"EVA", "IVO", "LIA", "TEO"})
        Criar(r, u, "X1");
    const auto codigo = [](const char* u) {
        return Valor("SELECT CODIGO FROM CAD_USUARIO WHERE USERNAME = :U", {{"U", QString::fromLatin1(u)}}).toInt();
    };
    // Eva is logged in on another terminal; Ivo holds an open register; Lia an open sale and a register
    TCrvConexao terminal;
    terminal.Params.Database = ArquivoBanco();
    terminal.Open();
    terminal.DefinirVariavelSessao(QString::fromLatin1(kVariavelUsuarioOnline), QString::number(codigo("EVA")));
    caravo::test::ExecComoDono(Con(), "UPDATE CAD_USUARIO SET ONLINE = 'SIM' WHERE USERNAME = 'EVA'");
    for (const char* u : {"IVO", "LIA"})
        caravo::test::ExecComoDono(Con(), "INSERT INTO CAIXA (EMPRESA, ID_USUARIO, NOME_TERMINAL, STATUS) VALUES (2, :U, 'PDV09', 'ABERTO')",
                                   {{"U", codigo(u)}});
    caravo::test::ExecComoDono(Con(), "INSERT INTO VENDAS (EMPRESA, ID_USUARIO, NOME_TERMINAL, STATUS) VALUES (1, :U, 'PDV09', 'ABERTO')",
                               {{"U", codigo("LIA")}});

    struct Caso
    {
        const char* usuario;
        const char* motivo; // null: deleted
    };
    const Caso casos[] = {
        {"EVA", "ele está conectado ao sistema."},
        {"IVO", "ele tem caixa aberto."},
        {"LIA", "ele tem caixa aberto e tem venda em aberto."},
        {"TEO", nullptr},
    };
    for (const Caso& c : casos) {
        for (const bool inativar : {false, true}) {
            if (!c.motivo && !inativar)
                continue;
            form->TabSet1->setCurrentIndex(2);
            form->Pesquisar();
            ASSERT_TRUE(Localizar(c.usuario)) << c.usuario;
            r.Limpar();
            r.Responder(true); // "Tem certeza...?"
            r.Responder(inativar);
            form->btnExcluirClick();
            const QString ativo = Valor("SELECT ATIVO FROM CAD_USUARIO WHERE USERNAME = :U", {{"U", QString::fromLatin1(c.usuario)}})
                                      .toString();
            if (!c.motivo) {
                EXPECT_EQ(Contar("SELECT COUNT(*) FROM CAD_USUARIO WHERE USERNAME = 'TEO'"), 0);
                continue;
            }
            ASSERT_GE(r.Quantidade(), 2) << c.usuario;
            EXPECT_TRUE(r.Dialogos()[1].Texto.startsWith(QStringLiteral("O usuário NOME %1 não pode ser excluído: %2")
                                                             .arg(QString::fromLatin1(c.usuario), QString::fromUtf8(c.motivo))))
                << r.Dialogos()[1].Texto.toStdString();
            EXPECT_EQ(ativo, inativar ? "NAO" : "SIM") << c.usuario;
        }
    }
    // the inactive ones are listed as inactive
    form->TabSet1->setCurrentIndex(1);
    form->Pesquisar();
    QStringList inativos;
    for (form->QryCadastro->First(); !form->QryCadastro->Eof(); form->QryCadastro->Next())
        inativos << form->QryCadastro->FieldByName("USERNAME").AsString();
    EXPECT_TRUE(inativos.contains("EVA") && inativos.contains("IVO") && inativos.contains("LIA"))
        << inativos.join(' ').toStdString();
    EXPECT_FALSE(inativos.contains("SEMATIVO")) << inativos.join(' ').toStdString();
    terminal.Close();
}

} // namespace

// Users belong to the companies they have rights in: Maria (the users screen in companies 1 to 3)
// sees and edits only users whose rights all lie there; a right given in company 4 on another
// terminal while she edits refuses her save; the master sees and edits everyone.
TEST_F(Usuarios, UsuarioDeOutraEmpresaNaoEListadoNemAlterado)
{
    DialogAnswerer r;
    const struct
    {
        const char* usuario;
        QList<int> empresas;
        bool listado;
    } casos[] = {{"BRUNO", {4}, false}, {"CIRO", {1, 4}, false}, {"DANI", {2}, true}, {"ELZA", {}, true}};
    for (const auto& c : casos) {
        Criar(r, c.usuario, "X1");
        for (const int e : c.empresas)
            caravo::test::ExecComoDono(Con(), "INSERT INTO PERMISSAO_USUARIO (IDFORMULARIO, IDUSUARIO, IDEMPRESA, "
                                              "PERMISSAO_VISUALIZAR) SELECT F.IDFORMULARIO, U.CODIGO, :E, 'SIM' FROM "
                                              "FORMULARIO F, CAD_USUARIO U WHERE F.NOME_FORMULARIO = 'TFrmUsuarios' AND "
                                              "U.USERNAME = :U",
                                       {{"E", e}, {"U", QString::fromLatin1(c.usuario)}});
    }
    form->Pesquisar();
    for (const auto& c : casos)
        EXPECT_EQ(Localizar(QString::fromLatin1(c.usuario)), c.listado) << c.usuario;

    // Dani gets a right in company 4 while Maria changes her password: refused, nothing written
    const QString antes = Senha("DANI");
    ASSERT_TRUE(Localizar("DANI"));
    Tecla(form, Qt::Key_F3);
    ASSERT_TRUE(NaEdicao());
    caravo::test::ExecComoDono(Con(), "INSERT INTO PERMISSAO_USUARIO (IDFORMULARIO, IDUSUARIO, IDEMPRESA, PERMISSAO_VISUALIZAR) "
                                      "SELECT F.IDFORMULARIO, U.CODIGO, 4, 'SIM' FROM FORMULARIO F, CAD_USUARIO U WHERE "
                                      "F.NOME_FORMULARIO = 'TFrmClientes' AND U.USERNAME = 'DANI'");
    form->EditSenha->setText("OUTRA");
    form->EditConfirma->setText("OUTRA");
    form->btnSalvar->click();
    EXPECT_TRUE(r.Ultimo().Texto.contains(QStringLiteral("O usuário NOME DANI tem permissões na empresa 4, onde você não tem "
                                                         "acesso ao cadastro de usuários")))
        << r.Ultimo().Texto.toStdString();
    EXPECT_EQ(Senha("DANI"), antes);
    Tecla(form, Qt::Key_F4);

    // the master sees everyone
    Usuario->SetMaster(true);
    form->Pesquisar();
    for (const auto& c : casos)
        EXPECT_TRUE(Localizar(QString::fromLatin1(c.usuario))) << c.usuario;
    Usuario->SetMaster(false);
}

// Maria sees the users screen in company 2 but may not edit or delete users there: Dani, who has
// rights there, is listed, and the screen itself refuses changing or deleting her (the database
// would refuse it too, with no word the person can act on).
TEST_F(Usuarios, UsuarioDeEmpresaOndeSoSeVeNaoEAlteradoNemExcluido)
{
    DialogAnswerer r;
    Criar(r, "FABI", "F1");
    caravo::test::ExecComoDono(Con(), "INSERT INTO PERMISSAO_USUARIO (IDFORMULARIO, IDUSUARIO, IDEMPRESA, PERMISSAO_VISUALIZAR) "
                                      "SELECT F.IDFORMULARIO, U.CODIGO, 2, 'SIM' FROM FORMULARIO F, CAD_USUARIO U WHERE "
                                      "F.NOME_FORMULARIO = 'TFrmClientes' AND U.USERNAME = 'FABI'");
    const char* maria = "UPDATE PERMISSAO_USUARIO SET PERMISSAO_EDITAR = :S, PERMISSAO_EXCLUIR = :S WHERE IDUSUARIO = 1 AND "
                        "IDEMPRESA = 2 AND IDFORMULARIO = (SELECT IDFORMULARIO FROM FORMULARIO WHERE NOME_FORMULARIO = 'TFrmUsuarios')";
    caravo::test::ExecComoDono(Con(), maria, {{"S", "NAO"}});
    const auto volta = qScopeGuard([&] { caravo::test::ExecComoDono(Con(), maria, {{"S", "SIM"}}); });
    form->Pesquisar();
    const QString antes = Senha("FABI");
    ASSERT_TRUE(Localizar("FABI"));
    Tecla(form, Qt::Key_F3);
    ASSERT_TRUE(NaEdicao());
    form->EditSenha->setText("OUTRA");
    form->EditConfirma->setText("OUTRA");
    form->btnSalvar->click();
    EXPECT_TRUE(r.Ultimo().Texto.contains(QStringLiteral("tem permissões na empresa 2, onde você não pode alterar usuários")))
        << r.Ultimo().Texto.toStdString();
    EXPECT_EQ(Senha("FABI"), antes);
    Tecla(form, Qt::Key_F4);
    ASSERT_TRUE(Localizar("FABI"));
    r.Responder(TBotaoDialogo::Sim);
    form->btnExcluir->click();
    EXPECT_TRUE(r.Ultimo().Texto.contains(QStringLiteral("tem permissões na empresa 2, onde você não pode excluir usuários")))
        << r.Ultimo().Texto.toStdString();
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM CAD_USUARIO WHERE USERNAME = 'FABI'"), 1);
}

// A user with no rights and no company that created him (an older row) belongs to no company:
// only the master lists him.
TEST_F(Usuarios, UsuarioSemEmpresaSoOMasterVe)
{
    caravo::test::ExecComoDono(Con(), "INSERT INTO CAD_USUARIO (NOME, USERNAME, SENHA, ATIVO) VALUES ('JOEL', 'JOEL', 'i', 'SIM')");
    const auto limpar = qScopeGuard([] {
        Usuario->SetMaster(false);
        caravo::test::ExecComoDono(Con(), "DELETE FROM CAD_USUARIO WHERE USERNAME = 'JOEL'");
    });
    form->Pesquisar();
    EXPECT_FALSE(Localizar("JOEL"));
    Usuario->SetMaster(true);
    form->Pesquisar();
    EXPECT_TRUE(Localizar("JOEL"));
}

// A user just created has no rights yet: he belongs to the company that created him, whose first
// access would give him every right there. Gil (the users screen in company 4 only) creates Hugo
// in company 4; Maria (companies 1 to 3) neither sees him nor can take him over.
TEST_F(Usuarios, UsuarioNovoDeOutraEmpresaNaoEListado)
{
    DialogAnswerer r;
    const int gil = caravo::test::ValorComoDono(Con(), "INSERT INTO CAD_USUARIO (NOME, USERNAME, SENHA, ATIVO, EMPRESA_CADASTRO) "
                                                       "VALUES ('GIL', 'GIL', 'g', 'SIM', 4) RETURNING CODIGO")
                        .toInt();
    caravo::test::ExecComoDono(Con(), "INSERT INTO PERMISSAO_USUARIO (IDFORMULARIO, IDUSUARIO, IDEMPRESA, PERMISSAO_INCLUIR, "
                                      "PERMISSAO_EXCLUIR, PERMISSAO_EDITAR, PERMISSAO_VISUALIZAR) SELECT IDFORMULARIO, :U, 4, "
                                      "'SIM', 'SIM', 'SIM', 'SIM' FROM FORMULARIO WHERE NOME_FORMULARIO = 'TFrmUsuarios'",
                               {{"U", gil}});
    const auto maria = qScopeGuard([] {
        Usuario->SetID(1);
        Sistema->SetEmpresa(1);
        for (const char* t : {"PERMISSAO_USUARIO WHERE IDUSUARIO IN (SELECT CODIGO FROM CAD_USUARIO WHERE USERNAME IN ('GIL', 'HUGO'))",
                              "CAD_USUARIO WHERE USERNAME IN ('GIL', 'HUGO')"})
            caravo::test::ExecComoDono(Con(), QStringLiteral("DELETE FROM ") + QLatin1String(t));
    });
    Usuario->SetID(gil);
    Sistema->SetEmpresa(4);
    form->Pesquisar();
    Criar(r, "HUGO", "H1");
    EXPECT_EQ(Contar("SELECT EMPRESA_CADASTRO FROM CAD_USUARIO WHERE USERNAME = 'HUGO'"), 4);
    form->Pesquisar();
    EXPECT_TRUE(Localizar("HUGO"));

    Usuario->SetID(1);
    Sistema->SetEmpresa(1);
    form->Pesquisar();
    EXPECT_FALSE(Localizar("HUGO"));
}
