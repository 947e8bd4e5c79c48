// Who may do what, as the shop's owner lives it through the windows: the master account opens
// the safe on a new database before any user exists, makes the first user and takes from him
// the right to see the safe, the cash register and the payables; after "Trocar usuário" the
// user is refused those screens at opening, is listed online, and what the master did stays
// under the master's name. Only the set-up (the company) and the checks at the end use SQL.

#include <QAbstractItemModel>
#include <QDir>
#include <QLabel>
#include <QStackedWidget>
#include <QTimer>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTcpServer>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

#include "CaravoRoot.h"
#include "CrvQuery.h"
#include "FirebirdDatabase.h"
#include "IniFile.h"
#include "Programa.h"
#include "support/Condutor.h"
#include "EstradaPrimeiroDia.h"
#include "support/TelaTeste.h"
#include "support/TempDatabase.h"
#include "support/TestEnv.h"
#include "uAbreCofre.h"
#include "uCofre.h"
#include "uLogin.h"
#include "uPrincipal.h"
#include "uStatus.h"
#include "uUsuarios.h"
#include "uUsuariosOnLine.h"

using namespace caravo::test;

namespace {

quint16 PortaFechada()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    const quint16 p = s.serverPort();
    s.close();
    return p;
}

class Caminho
{
public:
    Caminho(Condutor& c, RoteiroDialogos& d) : c(c), d(d) {}

    void Percorrer()
    {
        Entrar(QStringLiteral("MASTER"), QStringLiteral("TRAVE@5317"));
        p = c.Tela<TFrmPrincipal>();
        c.Esperar([this] { return !p->Timer1->isActive() && !Condutor::JanelaAtiva<TFrmStatus>(); },
                  "verificação de atualização");
        CofrePeloMaster();
        UsuarioSemFinanceiro();
        TrocarUsuario();
        online = UsuariosOnline();
        // each of the three is refused at opening, and nothing opens
        d.Esperar(QStringLiteral("não tem permissão para abrir a tela \"Cofre\""));
        Menu("btnFinanceiro", "pnlMenuFinanceiro", QStringLiteral("Cofre"));
        d.Esperar(QStringLiteral("não tem permissão para abrir a tela"));
        Menu("btnFinanceiro", "pnlMenuFinanceiro", QStringLiteral("Caixa"));
        d.Esperar(QStringLiteral("Contas a Pagar"));
        c.Clicar(c.Filho<QPushButton>(p, "btnFinanceiro"));
        c.Clicar(BaixarDoContasAPagar());
        c.Esperar([this] { return d.Cumprido(); }, "as três recusas");
        abasDoUsuario = c.Ler([this] { return p->PageControl->count(); });
        // what he may see opens as before
        Menu("btnPessoas", "pnlMenuPessoas", QStringLiteral("Clientes"));
        c.Esperar([this] { return p->PageControl->count() == abasDoUsuario + 1; }, "a tela de clientes");
        d.Esperar(QStringLiteral("Deseja sair do sistema?"), TBotaoDialogo::Sim);
        c.Clicar(c.Filho<QPushButton>(p, "btnSair"));
    }

    QStringList online;
    int abasDoUsuario = -1;

private:
    void Entrar(const QString& usuario, const QString& senha)
    {
        auto* login = c.Janela<TFrmAcesso>(60000);
        c.Preencher(login->EditUsuario, usuario);
        c.Tecla(Qt::Key_Tab);
        c.Digitar(senha);
        c.Tecla(Qt::Key_Return);
        c.Esperar([] { return Condutor::JanelaAtiva<TFrmAcesso>() == nullptr; }, "login aceito");
    }

    void Menu(const char* grupo, const char* painel, const QString& entrada)
    {
        c.Clicar(c.Filho<QPushButton>(p, QString::fromLatin1(grupo)));
        c.Clicar(c.Filho<QWidget>(p, QString::fromLatin1(painel)), entrada);
    }

    // The financial menu has a "Baixar" under "A Receber" and one under "A Pagar", below it.
    QPushButton* BaixarDoContasAPagar()
    {
        auto* painel = c.Filho<QWidget>(p, QStringLiteral("pnlMenuFinanceiro"));
        return c.Ler([painel] {
            QPushButton* ultimo = nullptr;
            for (QPushButton* b : painel->findChildren<QPushButton*>())
                if (b->isVisible() && b->text() == QLatin1String("Baixar") && (!ultimo || b->y() > ultimo->y()))
                    ultimo = b;
            return ultimo;
        });
    }

    // No user exists yet: the master opens the safe under its own name and password.
    void CofrePeloMaster()
    {
        Menu("btnFinanceiro", "pnlMenuFinanceiro", QStringLiteral("Cofre"));
        auto* cofre = c.Tela<TFrmCofre>();
        c.Clicar(c.Ler([cofre] { return cofre->btnAbreCofre; }));
        auto* abre = c.Janela<TFrmAbreCofre>();
        const QString operador = c.Texto(c.Ler([abre] { return abre->edtNomeOperador; }));
        if (operador.compare(QLatin1String("MASTER"), Qt::CaseInsensitive) != 0)
            throw FalhaRoteiro(("operador do cofre: " + operador).toStdString());
        c.Preencher(c.Ler([abre] { return abre->edtSenha; }), "TRAVE@5317");
        c.Preencher(c.Ler([abre] { return abre->edtValorAbertura; }), "200,00");
        c.Tecla(Qt::Key_F2);
        c.Esperar([] { return Condutor::JanelaAtiva<TFrmAbreCofre>() == nullptr; }, "cofre aberto");
    }

    // The "Visualizar" cell of each screen class in the rights grid (read before any edit).
    QList<QModelIndex> CelulasVisualizar(TFrmUsuarios* u, const QStringList& classes)
    {
        return c.Ler([u, classes] {
            TCrvQuery* q = u->QryPermissoes;
            QAbstractItemModel* m = u->GridPermissoes->model();
            int coluna = -1;
            for (int i = 0; i < m->columnCount(); ++i)
                if (q->CampoDaColuna(i) && q->CampoDaColuna(i)->FieldName() == QLatin1String("PERMISSAO_VISUALIZAR"))
                    coluna = i;
            QList<QModelIndex> celulas;
            for (const QString& classe : classes) {
                int linha = 0;
                QModelIndex achada;
                for (q->First(); !q->Eof(); q->Next(), ++linha)
                    if (q->FieldByName(QStringLiteral("NOME_FORMULARIO")).AsString() == classe)
                        achada = m->index(linha, coluna);
                celulas << achada;
            }
            q->First();
            return celulas;
        });
    }

    // Types "NAO" over a rights cell, as a person does in the grid.
    void Negar(TFrmUsuarios* u, const QModelIndex& celula)
    {
        auto* grade = c.Ler([u] { return u->GridPermissoes; });
        c.Fazer([grade, celula] {
            grade->setFocus();
            grade->scrollTo(celula);
            grade->setCurrentIndex(celula);
        });
        c.Digitar(QStringLiteral("NAO"));
        c.Tecla(Qt::Key_Return);
        c.Esperar([grade, celula] { return grade->model()->data(celula).toString() == QLatin1String("NAO"); },
                  QStringLiteral("Visualizar negado"));
    }

    void UsuarioSemFinanceiro()
    {
        Menu("btnConfig", "pnlMenuConfig", QStringLiteral("Usuário"));
        auto* u = c.Tela<TFrmUsuarios>();
        c.Clicar(c.Ler([u] { return u->btnNovo; }));
        c.Preencher(c.Filho<QLineEdit>(u, "EditNome"), "Joao Souza");
        c.Preencher(c.Filho<QLineEdit>(u, "EditUsuario"), "joao");
        c.Preencher(c.Filho<QLineEdit>(u, "EditSenha"), "Loja#22");
        c.Preencher(c.Filho<QLineEdit>(u, "EditConfirma"), "Loja#22");
        // saved without rights: the screen says what applies to a user with none
        d.Esperar(QStringLiteral("ainda não tem permissões cadastradas"));
        c.Clicar(c.Ler([u] { return u->btnSalvar; }));
        c.Esperar([u] { return u->PagePrincipal->currentWidget() == u->TabPesquisa; }, "lista de usuários");
        // the master's own row is not one of the shop's users: he is the only one listed
        if (c.Ler([u] { return u->QryCadastro->RecordCount(); }) != 1)
            throw FalhaRoteiro("a lista de usuários mostra mais que o usuário criado");
        c.Clicar(c.Ler([u] { return u->btnEditar; }));
        c.Clicar(c.Filho<QPushButton>(u, "btnCadastrarPermissoes"));
        d.Esperar(QStringLiteral("Liberar tudo em todas as empresas?"));
        c.Clicar(c.Filho<QPushButton>(u, "btnLiberarTudo"));
        const QStringList classes{QStringLiteral("TFrmCofre"), QStringLiteral("TFrmCaixa"), QStringLiteral("TFrmContaPagar")};
        const QList<QModelIndex> celulas = CelulasVisualizar(u, classes);
        for (int i = 0; i < classes.size(); ++i) {
            if (!celulas[i].isValid())
                throw FalhaRoteiro(("sem direitos para " + classes[i]).toStdString());
            Negar(u, celulas[i]);
        }
        c.Clicar(c.Ler([u] { return u->btnSalvar; }));
        c.Esperar([u] { return u->PagePrincipal->currentWidget() == u->TabPesquisa; }, "usuário gravado");
    }

    void TrocarUsuario()
    {
        c.Clicar(c.Filho<QPushButton>(p, "btnRelogin"));
        Entrar(QStringLiteral("joao"), QStringLiteral("Loja#22"));
        c.Esperar([this] { return p->LblUsuario->text().contains(QLatin1String("JOAO"), Qt::CaseInsensitive); },
                  "usuário no topo");
    }

    QStringList UsuariosOnline()
    {
        Menu("btnConfig", "pnlMenuConfig", QStringLiteral("Usuários On-Line"));
        auto* janela = c.Janela<TFrmUsuariosOnLine>();
        const QStringList nomes = c.Ler([janela] {
            QStringList n;
            QAbstractItemModel* m = janela->GridUsuarios->model();
            for (int r = 0; r < m->rowCount(); ++r)
                n << m->index(r, 0).data().toString().trimmed();
            return n;
        });
        c.Tecla(Qt::Key_Return);
        c.Esperar([] { return Condutor::JanelaAtiva<TFrmUsuariosOnLine>() == nullptr; }, "lista de usuários on-line fechada");
        return nomes;
    }

    Condutor& c;
    RoteiroDialogos& d;
    TFrmPrincipal* p = nullptr;
};

class Direitos : public ::testing::Test
{
protected:
    void SetUp() override
    {
        raiz = NovaPastaTemporaria(QStringLiteral("maquina")) + QStringLiteral("/Caravo");
        DefinirRaizCaravo(raiz);
        qputenv("CARAVO_HOME", raiz.toUtf8());
        for (const char* pasta : {"Binarios", "DB"})
            QDir(raiz).mkpath(QString::fromLatin1(pasta));
        banco = raiz + QStringLiteral("/DB/caravo.fdb");
        QProcess criar;
        criar.start(QStringLiteral(CARAVO_DB_TOOL), {QStringLiteral("create"), banco});
        ASSERT_TRUE(criar.waitForFinished(120000));
        ASSERT_EQ(criar.exitCode(), 0) << criar.readAllStandardError().toStdString();
        // the installation tool makes the shop's database: the set-up below needs the tests' role
        caravo::test::ConcederPapelDeTeste(banco);
        const QString fechada = QStringLiteral("https://127.0.0.1:%1/").arg(PortaFechada());
        TIniFile ini(raiz + QStringLiteral("/Binarios/Caravo.ini"));
        for (const char* chave : {"URLCEP", "URLCNPJ"})
            ini.WriteString(QStringLiteral("CONSULTAS"), QString::fromLatin1(chave), fechada);
        ini.WriteString(QStringLiteral("CONSULTAS"), QStringLiteral("Atualizacao"), fechada + QStringLiteral("versao.txt"));
        qputenv("CARAVO_INTERNET_HOST", "127.0.0.1");
        qputenv("CARAVO_INTERNET_PORTA", QByteArray::number(PortaFechada()));
        // the company is not what this road is about
        TCrvConexao conexao;
        conexao.Params.Database = banco;
        conexao.Params.User_Name = QStringLiteral("SYSDBA");
        conexao.Open();
        caravo::test::ExecComoDono(conexao, QStringLiteral("INSERT INTO CONFIG_EMPRESAS (RAZAO_SOCIAL, NOME_FANTASIA, TIPO, CNPJ, END_UF, NFE_AMBIENTE) "
                                       "VALUES ('Mercado Segunda Loja Ltda', 'Segunda Loja', 'JURIDICA', '11.222.333/0001-81', 'SP', '2')"));
        conexao.Close();
    }

    QString raiz;
    QString banco;
};

TEST_F(Direitos, MasterComNomeProprioEUsuarioSoAbreOQuePodeVer)
{
    RoteiroDialogos dialogos;
    dialogos.Permitir(QStringLiteral("Erro ao verificar atualizações"));
    Condutor condutor;
    QStringList online;
    int abas = -1;
    const int codigo = PercorrerNoPrograma(condutor, dialogos, [&] {
        Caminho caminho(condutor, dialogos);
        caminho.Percorrer();
        online = caminho.online;
        abas = caminho.abasDoUsuario;
    });
    EXPECT_EQ(codigo, 0);
    EXPECT_TRUE(dialogos.Cumprido()) << dialogos.Pendentes().join(QStringLiteral(" / ")).toStdString();
    // after the change of user he alone is online; the master's safe tab closed with the master
    EXPECT_EQ(online, QStringList{QStringLiteral("JOAO SOUZA")});
    EXPECT_EQ(abas, 1) << "only the dashboard";

    TCrvConexao conexao;
    conexao.Params.Database = banco;
    conexao.Params.User_Name = QStringLiteral("SYSDBA");
    conexao.Open();
    // the shop's first user is user 1, an ordinary one: his rights held him back
    EXPECT_EQ(ValorConsulta(conexao, "SELECT CODIGO FROM CAD_USUARIO WHERE USERNAME = 'JOAO'").toInt(), 1);
    // the safe was opened by the master, and the log names the master for what it did
    EXPECT_EQ(ValorConsulta(conexao, "SELECT U.NOME FROM COFRE C JOIN CAD_USUARIO U ON U.CODIGO = C.ID_USUARIO_ABRE").toString(),
              "MASTER");
    EXPECT_GT(ValorConsulta(conexao, "SELECT COUNT(*) FROM USUARIOLOG L JOIN CAD_USUARIO U ON U.CODIGO = L.ID_USUARIO "
                                     "WHERE U.USERNAME = 'MASTER' AND L.MODULO CONTAINING 'Cofre'").toInt(), 0);
    EXPECT_EQ(ValorConsulta(conexao, "SELECT COUNT(*) FROM USUARIOLOG L JOIN CAD_USUARIO U ON U.CODIGO = L.ID_USUARIO "
                                     "WHERE U.USERNAME = 'JOAO' AND L.MODULO CONTAINING 'Cofre'").toInt(), 0);
    EXPECT_EQ(ValorConsulta(conexao, "SELECT COUNT(*) FROM USUARIOLOG WHERE ID_USUARIO NOT IN (SELECT CODIGO FROM CAD_USUARIO)").toInt(),
              0);
    // the program ended: nobody is left online
    EXPECT_EQ(ValorConsulta(conexao, "SELECT COUNT(*) FROM CAD_USUARIO WHERE ONLINE = 'SIM'").toInt(), 0);
}

} // namespace
