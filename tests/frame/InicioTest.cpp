/*
 * Starts the main window on a real folder tree, ini and database and checks what the user meets:
 * messages, exit code, login and labels. A start has two stages: the constructor checks folders,
 * ini, database, terminal name and version, and show() goes on to the company registration and the
 * login. The fixture moves the program's root to a new temporary folder and records the exit codes
 * instead of ending the process. DialogAnswerer collects the message boxes, while vigia runs a
 * handler when a modal form opens; its handlers must be set before the call that opens the form,
 * as that call waits for it.
 */
#include <QComboBox>
#include <QDir>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSysInfo>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

#include "BancoCompleto.h"
#include "CaravoRoot.h"
#include "Classe.Parametros.h"
#include "CrvTimeZone.h"
#include "Classe.BancoDados.h"
#include "Classe.LogError.h"
#include "Classe.Sistema.h"
#include "Classe.Usuario.h"
#include "IniFile.h"
#include "RegistroClasses.h"
#include "CrvQuery.h"
#include "support/DialogAnswerer.h"
#include "support/LoginDaLojaNoServidor.h"
#include "support/TempDatabase.h"
#include "support/TestEnv.h"
#include "uBaseDados.h"
#include "uCadastroEmpresa.h"
#include "uAtualizaBanco.h"
#include "uLogin.h"
#include "uBaseHeranca.h"
#include "uPrincipal.h"

using namespace caravo::test;

namespace {

// Follows the folder warning when the constructor stops on a missing folder or database file, so
// those tests expect two messages in this order.
const QString kFechando = QStringLiteral(
    "[Fechando sistema]\r\n\r\nMotivo: Diretório do sistema não existe.\r\n\r\nSugestão: Instale o Caravo corretamente.");

// The warning names the path as it is on this machine.
QString AvisoPasta(const QString& caminho)
{
    // The path is resolved under the current root, so this has to be called while the test's own
    // root is set.
    return QStringLiteral("Pasta (ou arquivo) não existe\r\n\"") + QDir::toNativeSeparators(CaminhoCaravo(caminho)) +
           QStringLiteral("\"\r\n\r\nProgramador, esteja atento a esses detalhes (básicos).\r\n\r\n"
                          "Dica: Use o instalador do Caravo para criar toda estrutura de pastas");
}

// Gives the message texts in the order they appeared, both for comparing and for explaining a
// failure.
QStringList Textos(const DialogAnswerer& r)
{
    QStringList t;
    for (const TDialogo& d : r.Dialogos())
        t << d.Texto;
    return t;
}

// The point of sale stand-in: closes itself as soon as it is shown.
class TPdvTeste : public QDialog
{
    Q_OBJECT
public:
    explicit TPdvTeste(QWidget* p = nullptr) : QDialog(p) {}
    // Static, because the main window creates the form through the class registry and the test has
    // no pointer to it. A test that counts must reset it first.
    static inline int mostrados = 0;

protected:
    void showEvent(QShowEvent* e) override
    {
        QDialog::showEvent(e);
        ++mostrados;
        // QDialog::exec shows the dialog before it starts its own event loop. Accepting directly
        // here would come too early to end that loop, so the call is queued until it runs.
        QTimer::singleShot(0, this, &QDialog::accept);
    }
};

// The dashboard stand-in: remembers the company of each reading of its figures.
class TDashboardTeste : public TFrmBaseHeranca
{
    Q_OBJECT
public:
    explicit TDashboardTeste(QWidget* p = nullptr) : TFrmBaseHeranca(p) { setWindowTitle("Dashboard"); }
    // Q_INVOKABLE makes the method callable by name through the meta-object, without the caller
    // knowing this class. The company in force at each call is stored, so a test sees how often
    // the figures were read and for whom.
    Q_INVOKABLE void AtualizarGrafico() { leituras.append(Sistema->Empresa()); }
    static inline QList<int> leituras;
};

// A screen of the base form, opened by the menu's name for the customers.
class TTelaClientesBase : public TFrmBaseHeranca
{
    Q_OBJECT
public:
    // The message about a screen that will not close quotes this title, not the text passed to
    // AbrirFormulario.
    explicit TTelaClientesBase(QWidget* p = nullptr) : TFrmBaseHeranca(p) { setWindowTitle("Cadastro de Clientes"); }
};

// Gives each test a root folder of its own and the pieces of a start that can be run inside the
// test program. Instalar comes before the window, CadastrarEmpresa after it, and Entrar before
// whatever opens the login. Some tests call SetUp and TearDown themselves to repeat a start, so
// both must stand being run more than once.
class Inicio : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Some tests run SetUp again inside a loop: keep the root the suite started with.
        if (raizAnterior.isEmpty())
            raizAnterior = RaizCaravo();
        raiz = NovaPastaTemporaria(QStringLiteral("raiz"));
        // The paths of the ini, the database and the work folders hang on this root, so it has to
        // be set before a test installs anything or creates the window.
        DefinirRaizCaravo(raiz);
        // The hook is static and holds a pointer to this fixture, so TearDown has to clear it
        // before the fixture is gone.
        TFrmPrincipal::FinalizarProcesso = [this](int c) { codigos.append(c); };
    }
    void TearDown() override
    {
        // The window goes first, while its root folder and the exit hook are still those of the
        // test.
        p.reset();
        // Objects marked with deleteLater wait for an event loop; they are destroyed here, before
        // the root changes back.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        TFrmPrincipal::FinalizarProcesso = {};
        DefinirRaizCaravo(raizAnterior);
        // New global objects, made after the root is restored, keep the company and user of this
        // test from reaching the next one.
        CriarObjetosGlobais();
        // This global flag is not part of those objects, and later tests check it to see whether
        // their own login succeeded.
        LoginEfetuado = false;
    }

    void Pasta(const QString& relativa) { QDir(raiz).mkpath(relativa); }
    // Creates the two folders a start asks for and copies a complete database into place. The
    // default name differs from the one in the default ini in the case of its first letter, and
    // the starts without an ini still find it.
    void Instalar(const QString& banco = QStringLiteral("DB/Caravo.fdb"))
    {
        Pasta(QStringLiteral("Binarios"));
        Pasta(QStringLiteral("DB"));
        CopiarBancoCompleto(raiz + QLatin1Char('/') + banco);
    }
    // Works through BaseDados, so the window must already have been constructed. With a company in
    // the table, show() goes straight to the login instead of the registration form.
    void CadastrarEmpresa()
    {
        caravo::test::ExecComoDono(BaseDados->DBConexao, QStringLiteral(
            "INSERT INTO CONFIG_EMPRESAS (RAZAO_SOCIAL, END_CIDADE) VALUES ('Mercado Bom Preço', 'Campinas')"));
    }
    // Does not log in by itself: it leaves a handler that fills in the login form when it opens.
    // The texts are captured by copy because the handler runs after this function has returned.
    void Entrar(const QString& usuario, const QString& senha)
    {
        vigia.QuandoAbrir<TFrmAcesso>([usuario, senha](TFrmAcesso* login) {
            Digitar(login->EditUsuario, usuario);
            Digitar(login->EditSenha, senha);
            login->btnConfirma->click();
        });
    }

    TGuardaRegistroClasses registro;
    QString raiz;
    QString raizAnterior;
    std::unique_ptr<TFrmPrincipal> p;
    QList<int> codigos; // exit codes: 1 for a refused start, 0 for a login left
    VigiaModal vigia;
};

} // namespace

TEST_F(Inicio, PastaDoSistemaAusenteEncerraSemAbrirOBanco)
{
    Pasta(QStringLiteral("DB"));
    // An empty file is enough: it shows that the refusal is due to the Binarios folder, and the
    // database is not opened at all.
    QFile(raiz + QStringLiteral("/DB/Caravo.fdb")).open(QIODevice::WriteOnly);
    DialogAnswerer respostas;
    p = std::make_unique<TFrmPrincipal>();
    EXPECT_EQ(Textos(respostas), QStringList({AvisoPasta(QStringLiteral("C:\\Caravo\\Binarios\\")), kFechando}));
    // value(0) gives a default entry for an empty list, so a missing message fails the check
    // instead of ending the test program.
    EXPECT_EQ(respostas.Dialogos().value(0).Tipo, TTipoDialogo::Erro);
    EXPECT_TRUE(p->Encerrado());
    EXPECT_EQ(codigos, QList<int>({1}));
    // Still null, so the start stopped before the data module was created.
    EXPECT_EQ(BaseDados, nullptr);
}

TEST_F(Inicio, ConfiguracaoDanificadaEncerraDizendoOArquivo)
{
    // Two files that cannot serve as an ini: bytes that are not text, and text without a section.
    // The first is given with its length because it contains a zero byte, where a plain C string
    // would end.
    const struct {
        const char* nome;
        QByteArray conteudo;
        const char* motivo;
    } casos[] = {
        {"bytes ao acaso", QByteArray("\x8f\x00\x13\xfe\x01[PARAMETROS]\x02\xff", 13), "não é um arquivo de texto"},
        {"texto sem seção", "Database=c:\\caravo\\db\\caravo.fdb\r\n", "não tem nenhuma seção reconhecível"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        // Each case gets a new root, so nothing written for the first is found by the second.
        SetUp();
        Instalar();
        const QString arquivo = raiz + QStringLiteral("/Binarios/Caravo.ini");
        QFile f(arquivo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.conteudo);
        // Closing writes the buffer out; the window reads the file by name a few lines below.
        f.close();
        DialogAnswerer respostas;
        p = std::make_unique<TFrmPrincipal>();
        // Unlike a missing folder, this refusal is one message, which names both the file and the
        // reason.
        ASSERT_EQ(respostas.Dialogos().size(), 1) << Textos(respostas).join('|').toStdString();
        const QString texto = respostas.Dialogos()[0].Texto;
        EXPECT_TRUE(texto.startsWith(QStringLiteral("[Fechando sistema]"))) << texto.toStdString();
        EXPECT_TRUE(texto.contains(QDir::toNativeSeparators(arquivo))) << texto.toStdString();
        EXPECT_TRUE(texto.contains(QString::fromUtf8(c.motivo))) << texto.toStdString();
        EXPECT_TRUE(p->Encerrado());
        EXPECT_EQ(codigos, QList<int>({1}));
        EXPECT_EQ(BaseDados, nullptr);
        p.reset();
        // The codes add up over the loop, and the second case would otherwise find {1, 1}.
        codigos.clear();
    }
}

TEST_F(Inicio, BancoAusenteEncerra)
{
    Pasta(QStringLiteral("Binarios"));
    Pasta(QStringLiteral("DB"));
    DialogAnswerer respostas;
    p = std::make_unique<TFrmPrincipal>();
    // The ini written on the first run names the default database as a path under the root.
    EXPECT_EQ(Textos(respostas), QStringList({AvisoPasta(raiz + QStringLiteral("/DB/caravo.fdb")), kFechando}));
    EXPECT_EQ(codigos, QList<int>({1}));
    // The refused start has already written the default ini, so the user finds a file to correct.
    TIniFile ini(raiz + QStringLiteral("/Binarios/Caravo.ini"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("PARAMETROS"), QStringLiteral("EMPRESA")), "1");
    // The default "x" tells an empty Server key from one that is absent, which would give "x"
    // back.
    EXPECT_EQ(ini.ReadString(QStringLiteral("PARAMETROS"), QStringLiteral("Server"), QStringLiteral("x")), "");
}

TEST_F(Inicio, FalhaDeConexaoEncerraComOMotivo)
{
    Pasta(QStringLiteral("Binarios"));
    Pasta(QStringLiteral("DB"));
    QFile lixo(raiz + QStringLiteral("/DB/Caravo.fdb"));
    ASSERT_TRUE(lixo.open(QIODevice::WriteOnly));
    // The file exists and so passes the check for a missing one, but it holds no database; the
    // failure comes from the connection itself.
    lixo.write(QByteArray(4096, 'x'));
    lixo.close();
    DialogAnswerer respostas;
    p = std::make_unique<TFrmPrincipal>();
    ASSERT_EQ(respostas.Quantidade(), 1);
    const QString texto = respostas.Ultimo().Texto;
    EXPECT_TRUE(texto.startsWith("[Fechando sistema]\r\nErro ao conectar ao Firebird  3.0 (64 bits).\r\nDetalhes: ")) << texto.toStdString();
    EXPECT_TRUE(texto.endsWith("\r\nSugestão: Confira se Database no arquivo de configuração (Caravo.ini) aponta o banco do "
                               "Caravo, ou restaure o banco de uma cópia de segurança.")) << texto.toStdString();
    // This flag is set when the connection fails, as opposed to a folder or file found missing
    // beforehand.
    EXPECT_TRUE(p->FErroConectaDB);
    EXPECT_EQ(codigos, QList<int>({1}));
    // The cause is also written to the error log, where it can be read after the program has
    // closed.
    QFile log(GetLogError().LogFile());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("Erro ao conectar ao banco: "));
}

// Each cause of a failed start is said as what it is, with what to do about it: a second copy of
// the program on the same embedded file (held here by another process, as a second copy holds
// it), a file in the engine's read-only mode, a server that does not answer.
TEST_F(Inicio, FalhaDeConexaoDizACausaEOQueFazer)
{
    // Each case has a function that brings about the failure in a new root, the words that must
    // name the cause, and the words that must tell the user what to do.
    struct Caso
    {
        const char* nome;
        std::function<void()> preparar;
        const char* causa;
        const char* sugestao;
    };
    // Lives outside the cases, since the process started by the first one has to keep running
    // until the window has been refused.
    QProcess outraCopia;
    // A function rather than a text, because raiz changes with every SetUp; a path computed here
    // would point to the root of before the loop.
    const auto arquivo = [this] { return raiz + QStringLiteral("/DB/Caravo.fdb"); };
    const Caso casos[] = {
        {"outra cópia no mesmo arquivo",
         [&] {
             Instalar();
             outraCopia.start(QStringLiteral("isql-fb"), {QStringLiteral("-q"), QStringLiteral("-user"), QStringLiteral("SYSDBA"), arquivo()});
             ASSERT_TRUE(outraCopia.waitForStarted(10000));
             outraCopia.write("SELECT 'LIGADO' FROM RDB$DATABASE;\n");
             // attached once it answers
             QByteArray saida;
             // A started process is not yet attached to the database, so the test waits for an
             // answer that can come only through the connection. The output may arrive in pieces
             // and is therefore added up, for at most 100 waits of 200 ms, about 20 seconds.
             for (int i = 0; i < 100 && !saida.contains("LIGADO"); ++i)
                 if (outraCopia.waitForReadyRead(200))
                     saida += outraCopia.readAllStandardOutput();
             ASSERT_TRUE(saida.contains("LIGADO")) << outraCopia.readAllStandardError().toStdString();
         },
         "está em uso por outra cópia do Caravo", "Feche a outra cópia do Caravo e abra este de novo."},
        {"banco somente leitura",
         [&] {
             Instalar();
             // gfix runs to its end before the window starts, and exit code 0 confirms that the
             // mode was changed.
             ASSERT_EQ(QProcess::execute(QStringLiteral("gfix"), {QStringLiteral("-mode"), QStringLiteral("read_only"),
                                                                  QStringLiteral("-user"), QStringLiteral("SYSDBA"), arquivo()}),
                       0);
         },
         "está em modo somente leitura", "gfix -mode read_write"},
        {"servidor que não responde",
         [&] {
             Pasta(QStringLiteral("Binarios"));
             QTcpServer fechado;
             ASSERT_TRUE(fechado.listen(QHostAddress::LocalHost));
             const int porta = fechado.serverPort();
             // The port was free a moment ago and is closed now, so the attempt is turned down
             // quickly instead of running into a long timeout.
             fechado.close(); // nobody listens there any more
             TIniFile ini(raiz + QStringLiteral("/Binarios/Caravo.ini"));
             ini.WriteString(QStringLiteral("PARAMETROS"), QStringLiteral("Server"), QStringLiteral("127.0.0.1"));
             ini.WriteInteger(QStringLiteral("PARAMETROS"), QStringLiteral("porta"), porta);
             // With a server named, the path is one on that server, so neither a DB folder nor a
             // local database file is needed and the start gets as far as connecting.
             ini.WriteString(QStringLiteral("PARAMETROS"), QStringLiteral("Database"), QStringLiteral("/srv/caravo.fdb"));
         },
         "O servidor de banco de dados não respondeu", "Confira se o servidor está ligado"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // The framework has already run SetUp once, so the pass begins by undoing it. The list of
        // codes is not cleared here, and this test does not check it.
        TearDown();
        SetUp();
        c.preparar();
        DialogAnswerer respostas;
        p = std::make_unique<TFrmPrincipal>();
        EXPECT_TRUE(p->Encerrado());
        ASSERT_EQ(respostas.Quantidade(), 1) << Textos(respostas).join("|").toStdString();
        const QString texto = respostas.Ultimo().Texto;
        EXPECT_TRUE(texto.startsWith("[Fechando sistema]\r\nErro ao conectar ao Firebird  3.0 (64 bits).\r\nDetalhes: "))
            << texto.toStdString();
        // The text is split at the suggestion, so that the cause has to stand before it and the
        // advice after it; the right words in the wrong half would fail.
        const int sugestao = texto.indexOf(QStringLiteral("\r\nSugestão: "));
        ASSERT_GT(sugestao, 0) << texto.toStdString();
        EXPECT_TRUE(texto.left(sugestao).contains(QString::fromUtf8(c.causa))) << texto.toStdString();
        EXPECT_TRUE(texto.mid(sugestao).contains(QString::fromUtf8(c.sugestao))) << texto.toStdString();
        // With the cause known, neither the general advice nor the engine's English text may
        // appear.
        EXPECT_FALSE(texto.contains(QStringLiteral("Verifique a instalação"))) << texto.toStdString();
        EXPECT_FALSE(texto.contains(QStringLiteral("attempted update"))) << texto.toStdString();
        EXPECT_TRUE(p->FErroConectaDB);
        p.reset();
        if (outraCopia.state() != QProcess::NotRunning) {
            // QUIT and the end of its input let the other program finish. Waiting for that
            // releases the database file and leaves the process object ready for the end of the
            // test; after ten seconds it is killed.
            outraCopia.write("QUIT;\n");
            outraCopia.closeWriteChannel();
            if (!outraCopia.waitForFinished(10000))
                outraCopia.kill();
        }
    }
}

// A second copy of the program under a terminal name already running (another copy on this
// computer, or a computer of the same name, on the shop's server) is refused at its start, as
// a second copy on an embedded file is; once the other copy has gone, the start goes on.
TEST_F(Inicio, TerminalJaAbertoEmOutraCopiaEncerra)
{
    Instalar();
    const QString arquivo = raiz + QStringLiteral("/DB/Caravo.fdb");
    // Builds the terminal name expected in the message: the host name up to its first dot, in
    // upper case, at most 15 characters. A computer called caixa-01.loja.local becomes CAIXA-01.
    const QString nome = QSysInfo::machineHostName().section(u'.', 0, 0).toUpper().left(15);
    struct Caso { const char* nome; QString terminal; bool recusa; };
    const Caso casos[] = {
        {"mesmo nome", nome, true},
        {"outro nome", QStringLiteral("OUTRO-CAIXA"), false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // the other copy: a connection that has started as that terminal and stays open, under the
        // terminals' login as every copy attaches (the engine shows a login only its own attachments)
        TCrvConexao outra;
        outra.Params.User_Name = UsuarioPadraoLoja();
        AbrirComoOutroTerminal(outra, arquivo);
        // A USER_SESSION variable belongs to one attachment and vanishes with it, so the name
        // counts as taken just as long as this connection stays open.
        outra.ExecSQL(QStringLiteral("EXECUTE BLOCK AS BEGIN RDB$SET_CONTEXT('USER_SESSION', 'CARAVO_TERMINAL', '%1'); END")
                          .arg(c.terminal));
        DialogAnswerer respostas;
        // The loop does not run SetUp again, so the codes of the previous pass are dropped here.
        codigos.clear();
        p = std::make_unique<TFrmPrincipal>();
        // The other connection is open in both cases and only its terminal name differs, so it is
        // the name that decides.
        EXPECT_EQ(p->Encerrado(), c.recusa) << Textos(respostas).join("|").toStdString();
        if (c.recusa) {
            ASSERT_EQ(respostas.Quantidade(), 1) << Textos(respostas).join("|").toStdString();
            EXPECT_EQ(respostas.Ultimo().Texto,
                      QStringLiteral("[Fechando sistema]\r\nO terminal ") + nome
                          + QStringLiteral(" já está aberto em outra cópia do Caravo, neste ou em outro computador com o "
                                           "mesmo nome.\r\nSugestão: Feche a outra cópia do Caravo e abra este de novo. "
                                           "Computadores diferentes precisam de nomes que difiram nos primeiros 15 caracteres."));
            EXPECT_EQ(codigos, QList<int>({1}));
        }
        // The window goes first, then the other connection, whose closing frees the terminal name
        // for the next pass on the same database.
        p.reset();
        outra.Rollback();
        outra.Close();
    }
    // the other copy closed: this one starts
    DialogAnswerer respostas;
    p = std::make_unique<TFrmPrincipal>();
    EXPECT_FALSE(p->Encerrado()) << Textos(respostas).join("|").toStdString();
}

// A program older than the database (a newer one updated it and wrote its act list) refuses to
// start with a message that says to update it, and leaves the database as it found it: the
// version, and the act list's lines this program does not know.
TEST_F(Inicio, ProgramaMaisAntigoQueOBancoNaoComeca)
{
    Instalar();
    const QString arquivo = raiz + QStringLiteral("/DB/Caravo.fdb");
    // One major version above the running program, so the test stays valid as the program
    // advances: a program 1.x meets a database updated by 2.0.0.
    const QString maisNova = QStringLiteral("%1.0.0").arg(VersaoPrograma().majorVersion() + 1);
    {
        TCrvConexao outra;
        AbrirComoOutroTerminal(outra, arquivo);
        outra.ExecSQL(QStringLiteral("UPDATE CONFIG_VERSAO SET VERSAO_SISTEMA = '%1'").arg(maisNova));
        // An act this program does not know. It is looked up again at the end, since a start that
        // rewrote the list would remove it.
        outra.ExecSQL(QStringLiteral("INSERT INTO ATO_TABELAS (ATO, TABELA, OPERACAO) VALUES ('AtoNovo', 'VENDAS', 'U')"));
        outra.Commit(); // Close would roll the newer program's writes back
        outra.Close();
    }
    DialogAnswerer respostas;
    codigos.clear();
    p = std::make_unique<TFrmPrincipal>();
    EXPECT_TRUE(p->Encerrado());
    EXPECT_EQ(codigos, QList<int>({1}));
    ASSERT_EQ(respostas.Quantidade(), 1) << Textos(respostas).join("|").toStdString();
    const QString texto = respostas.Ultimo().Texto;
    EXPECT_TRUE(texto.contains(QStringLiteral("Este programa (versão %1").arg(VersaoPrograma().toString()))) << texto.toStdString();
    EXPECT_TRUE(texto.contains(QStringLiteral("é mais antigo que o banco de dados (atualizado pela versão %1").arg(maisNova)))
        << texto.toStdString();
    EXPECT_TRUE(texto.contains(QStringLiteral("Atualize o programa neste computador antes de usá-lo"))) << texto.toStdString();
    // The refusal comes from the constructor, so no login form has been created.
    EXPECT_EQ(FrmAcesso, nullptr) << "no login was offered";
    // The window and its connection are gone before the database is read again, so the values
    // below are what the refused start really left.
    p.reset();
    TCrvConexao depois;
    AbrirComoOutroTerminal(depois, arquivo);
    TCrvQuery q(&depois);
    // One row brings both answers: the stored version and how many lines of the unknown act are
    // left.
    q.SetSQL(QStringLiteral("SELECT (SELECT FIRST 1 VERSAO_SISTEMA FROM CONFIG_VERSAO), (SELECT COUNT(*) FROM ATO_TABELAS WHERE "
                            "ATO = 'AtoNovo') FROM RDB$DATABASE"));
    q.Open();
    EXPECT_EQ(q.Fields(0).AsString().trimmed(), maisNova);
    EXPECT_EQ(q.Fields(1).AsInteger(), 1);
    q.Close();
    depois.Close();
}

TEST_F(Inicio, BancoNovoAteAJanelaPrincipal)
{
    Instalar();
    DialogAnswerer respostas;
    p = std::make_unique<TFrmPrincipal>();
    // The constructor ends well without a company or a user; both are asked for by show().
    ASSERT_FALSE(p->Encerrado()) << Textos(respostas).join("|").toStdString();
    EXPECT_EQ(p->PageControl->tabText(0), "Dashboard");
    // This computer is a terminal now.
    TCrvQuery q(&BaseDados->DBConexao);
    // The table holds one row after the start, the one for this computer.
    q.SetSQL("SELECT COUNT(*) FROM CONFIG_TERMINAIS");
    q.Open();
    EXPECT_EQ(q.Fields(0).AsInteger(), 1);

    // The database has no company yet, so show() opens the registration form and then the login.
    // It does not return before both are closed, and therefore both handlers are set beforehand.
    vigia.QuandoAbrir<TFrmCadEmpresa>([](TFrmCadEmpresa* cad) {
        Digitar(cad->EditRAZAO_SOCIAL, "Mercado Bom Preço");
        Digitar(cad->EditCNPJ, "11222333000181");
        cad->btnGravar->click();
    });
    // User and password are typed in lower case and must be accepted all the same.
    Entrar("master", "trave@5317");
    p->show();
    ASSERT_FALSE(p->Encerrado()) << Textos(respostas).join("|").toStdString();
    EXPECT_TRUE(respostas.Dialogos().isEmpty()) << Textos(respostas).join("|").toStdString();
    EXPECT_EQ(Usuario->ID(), kCodigoUsuarioMaster);
    // The first login of a session shows the name with a capital first letter; the test of the new
    // login expects it as stored.
    EXPECT_EQ(p->LblUsuario->text(), "Master");
    EXPECT_EQ(p->LblEmpresa->text(), "  Empresa: 1 - Mercado Bom Preço");
    // The login form is destroyed after use, and the global pointer to it is cleared.
    EXPECT_EQ(FrmAcesso, nullptr);
    EXPECT_TRUE(p->Timer1->isActive());
    // The company chosen at the login is also written to the ini.
    EXPECT_EQ(TIniFile(raiz + "/Binarios/Caravo.ini").ReadInteger("PARAMETROS", "Empresa", 0), 1);
    // These work folders are not made by Instalar, so finding them shows that the start created
    // them.
    for (const char* pasta : {"NFE/GERADAS", "Schemas/NFe", "NFE/PDF", "NFE/INUTILIZADAS", "NFE/EVENTOS", "NFE/SALVAR",
                              "NFCE/GERADAS", "ZIPADOS", "Backup", "Log", "ENTRADA"})
        EXPECT_TRUE(QDir(raiz + "/" + pasta).exists()) << pasta;
    q.Close();
    // the master's entries are under its own user row
    q.SetSQL("SELECT L.MODULO, L.ACAO FROM USUARIOLOG L JOIN CAD_USUARIO U ON U.CODIGO = L.ID_USUARIO WHERE U.USERNAME = 'MASTER'");
    q.Open();
    ASSERT_FALSE(q.IsEmpty());
    EXPECT_EQ(q.Fields(0).AsString(), "Sistema");
    // The entry goes on after these words, so just its beginning is compared.
    EXPECT_TRUE(q.Fields(1).AsString().startsWith("acessou sistema "));
    // The one-shot update check runs once and stops.
    int verificacoes = 0;
    TFrmPrincipal::VerificarAtualizacao = [&] { ++verificacoes; };
    // The wait runs the event loop; without it the timer could not fire and the count would stay
    // 0.
    QTest::qWait(1300);
    // The hook refers to a local counter and is static, so it is removed before the counter goes
    // out of scope.
    TFrmPrincipal::VerificarAtualizacao = {};
    EXPECT_EQ(verificacoes, 1);
    EXPECT_FALSE(p->Timer1->isActive());
}

TEST_F(Inicio, SemEmpresaCadastradaEncerra)
{
    Instalar();
    DialogAnswerer respostas;
    p = std::make_unique<TFrmPrincipal>();
    bool loginAberto = false;
    // Cancelling the registration leaves the table without a company, and the start cannot go on.
    vigia.QuandoAbrir<TFrmCadEmpresa>([](TFrmCadEmpresa* cad) { cad->btnCancelar->click(); });
    // The login must not open. The handler is there to notice if it does, and cancels it so that
    // the test fails instead of waiting for ever.
    vigia.QuandoAbrir<TFrmAcesso>([&](TFrmAcesso* l) { loginAberto = true; l->Cancelar(); });
    p->show();
    EXPECT_TRUE(p->Encerrado());
    // A start without a company ends with 1, like the other refused starts, while a login left by
    // the user ends with 0.
    EXPECT_EQ(codigos, QList<int>({1}));
    ASSERT_EQ(respostas.Quantidade(), 1);
    EXPECT_EQ(respostas.Ultimo().Texto, "Não existe empresa cadastrada, sistema será finalizado!");
    EXPECT_EQ(respostas.Ultimo().Cabecalho, "Cadastro de Empresa");
    EXPECT_FALSE(loginAberto);
}

TEST_F(Inicio, CancelarLoginEncerraSemPergunta)
{
    Instalar();
    DialogAnswerer respostas;
    p = std::make_unique<TFrmPrincipal>();
    CadastrarEmpresa();
    // The key goes to the user field, which has to pass Escape on to the form as a cancelled
    // login.
    vigia.QuandoAbrir<TFrmAcesso>([](TFrmAcesso* l) { QTest::keyClick(l->EditUsuario, Qt::Key_Escape); });
    p->show();
    EXPECT_TRUE(p->Encerrado());
    EXPECT_EQ(codigos, QList<int>({0}));
    EXPECT_TRUE(respostas.Dialogos().isEmpty());
    EXPECT_EQ(FrmAcesso, nullptr);
}

TEST_F(Inicio, ArquivoSenhaDispensaOBancoPadrao)
{
    // Two complete starts that differ in a single file. Each pass sets up and tears down by
    // itself, and the framework's own TearDown afterwards finds nothing left to close.
    for (const bool comArquivo : {true, false}) {
        SetUp();
        Instalar(QStringLiteral("DB/outro.fdb"));
        // The ini names another database, so the start connects although the default DB/Caravo.fdb
        // is absent.
        TIniFile(raiz + "/Binarios/Caravo.ini").WriteString("PARAMETROS", "Database", "C:\\Caravo\\DB\\outro.fdb");
        // The file is created empty: its presence is what matters.
        if (comArquivo)
            QFile(raiz + "/Binarios/ArquivoSenha7402.txt").open(QIODevice::WriteOnly);
        DialogAnswerer respostas;
        p = std::make_unique<TFrmPrincipal>();
        // Both passes get through the constructor; the missing default database is noticed in
        // show().
        ASSERT_FALSE(p->Encerrado());
        CadastrarEmpresa();
        // The dash means that the handler did not run, which an empty text would not tell from an
        // empty field.
        QString usuarioPreenchido = "-", senhaPreenchida = "-";
        vigia.QuandoAbrir<TFrmAcesso>([&](TFrmAcesso* l) {
            usuarioPreenchido = l->EditUsuario->text();
            senhaPreenchida = l->EditSenha->text();
            Digitar(l->EditSenha, "TRAVE@5317");
            QTest::keyClick(l->EditSenha, Qt::Key_Return);
        });
        p->show();
        if (comArquivo) {
            EXPECT_FALSE(p->Encerrado());
            EXPECT_EQ(usuarioPreenchido, "MASTER"); // the name only: the password is typed
            EXPECT_EQ(senhaPreenchida, "");
            EXPECT_TRUE(LoginEfetuado);
        } else {
            EXPECT_TRUE(p->Encerrado());
            // Here the folder warning stands alone, without the closing message that follows it
            // when the constructor refuses.
            EXPECT_EQ(Textos(respostas), QStringList({AvisoPasta("C:\\Caravo\\DB\\Caravo.fdb")}));
            EXPECT_EQ(usuarioPreenchido, "-");
        }
        TearDown();
    }
}

// A terminal of the shop's server: no database folder and no database file of its own, the ini
// naming the server and the database's path on it.
TEST_F(Inicio, TerminalDoServidorSemBancoLocalEntra)
{
    QString servidor, senha;
    // Without a server the test is skipped on a developer's computer but fails in CI, so its
    // absence there cannot go unnoticed.
    if (!ServidorFirebirdDisponivel(&servidor, &senha)) {
        if (qEnvironmentVariable("CI") == u"true")
            FAIL() << "Servidor Firebird ausente em 127.0.0.1:3050.";
        GTEST_SKIP() << "sem servidor Firebird";
    }
    TempDatabase banco;
    // The company is stored before the window exists, through the owner's connection, so show()
    // goes straight to the login.
    caravo::test::ExecComoDono(banco.Conexao(), 
        "INSERT INTO CONFIG_EMPRESAS (RAZAO_SOCIAL, END_CIDADE) VALUES ('Ferragem do Sul', 'Porto Alegre')");
    banco.Fechar();
    // The terminals' login has to exist on the server too, as the window connects with it and not
    // with the owner.
    caravo::test::CriarLoginDaLojaNoServidor(servidor, senha, banco.Arquivo());
    // Just Binarios is made: with a server in the ini, the start must not ask for a local DB
    // folder or file.
    Pasta(QStringLiteral("Binarios"));
    {
        TIniFile ini(raiz + "/Binarios/Caravo.ini");
        ini.WriteString("PARAMETROS", "Server", servidor);
        ini.WriteString("PARAMETROS", "Database", banco.Arquivo());
        // This key holds the owner's password; the terminals' login does not use it.
        ini.WriteString("PARAMETROS", "Password", senha);
        ini.WriteInteger("PARAMETROS", "porta", 3050);
    }
    DialogAnswerer respostas;
    p = std::make_unique<TFrmPrincipal>();
    ASSERT_FALSE(p->Encerrado()) << Textos(respostas).join("|").toStdString();
    // The name has the form server, slash, port, colon, path, so it proves that the connection
    // went through the server and not straight to the file.
    EXPECT_EQ(BaseDados->DBConexao.NomeBanco(), servidor + "/3050:" + banco.Arquivo());
    Entrar("MASTER", "TRAVE@5317");
    p->show();
    EXPECT_FALSE(p->Encerrado()) << Textos(respostas).join("|").toStdString();
    EXPECT_TRUE(respostas.Dialogos().isEmpty()) << Textos(respostas).join("|").toStdString();
    EXPECT_TRUE(LoginEfetuado);
    EXPECT_EQ(p->LblEmpresa->text(), "  Empresa: 1 - Ferragem do Sul");
    p.reset();

    // A path the server does not have is told by the connection, with the server's own words.
    TIniFile(raiz + "/Binarios/Caravo.ini").WriteString("PARAMETROS", "Database", banco.Arquivo() + ".nao");
    // The messages and codes of the successful start are dropped, so the counts below belong to
    // the second window alone.
    respostas.Limpar();
    codigos.clear();
    p = std::make_unique<TFrmPrincipal>();
    EXPECT_TRUE(p->Encerrado());
    ASSERT_EQ(respostas.Quantidade(), 1) << Textos(respostas).join("|").toStdString();
    // The match stops before the server's name and version, which depend on the installation.
    EXPECT_TRUE(respostas.Ultimo().Texto.startsWith("[Fechando sistema]\r\nErro ao conectar ao "))
        << respostas.Ultimo().Texto.toStdString();
    EXPECT_TRUE(p->FErroConectaDB);
}

TEST_F(Inicio, PastaDeTrabalhoQueNaoPodeSerCriadaSoAvisa)
{
    Instalar();
    // A folder cannot be created where a file of the same name stands, even by an account that
    // permissions do not stop.
    QFile(raiz + "/ZIPADOS").open(QIODevice::WriteOnly); // a file where the folder should be
    DialogAnswerer respostas;
    p = std::make_unique<TFrmPrincipal>();
    CadastrarEmpresa();
    Entrar("MASTER", "TRAVE@5317");
    p->show();
    // A work folder that is missing does not stop the start, unlike the folders checked by the
    // constructor.
    EXPECT_FALSE(p->Encerrado());
    ASSERT_EQ(respostas.Quantidade(), 1);
    // The folder is named in its Windows form here, while the warning for a missing folder shows
    // the path of this machine.
    EXPECT_TRUE(respostas.Ultimo().Texto.startsWith("Erro ao criar as seguintes pastas:\r\nC:\\Caravo\\ZIPADOS: "));
    // A single line break means that one folder is listed, the one blocked by the file.
    EXPECT_EQ(respostas.Ultimo().Texto.count("\r\n"), 1);
    EXPECT_TRUE(LoginEfetuado);
    // The failure of one folder must not keep the others from being created.
    EXPECT_TRUE(QDir(raiz + "/ENTRADA").exists());
}

TEST_F(Inicio, PDVAvisaNFCeOfflineEReloginRefazOsDadosDaEmpresa)
{
    RegistrarClasse(QStringLiteral("TFrmPDV"), &TPdvTeste::staticMetaObject,
                    [](QWidget* dono) -> QWidget* { return new TPdvTeste(dono); });
    Instalar();
    DialogAnswerer respostas;
    p = std::make_unique<TFrmPrincipal>();
    CadastrarEmpresa();
    Entrar("MASTER", "TRAVE@5317");
    p->show();
    ASSERT_TRUE(LoginEfetuado);
    ASSERT_TRUE(p->btnPDVTopo->isEnabled());

    // The counter is static and may still hold the showings of another test.
    TPdvTeste::mostrados = 0;
    auto& c = BaseDados->DBConexao;
    const int empresa = Sistema->Empresa();
    // 31 days back is one day outside the period the warning looks at.
    caravo::test::ExecComoDono(c, "INSERT INTO VENDAS (EMPRESA, EMISSAO, NUMERO_NOTAFISCAL, NFE_SITUACAOCODIGO) VALUES (:E, current_date - 31, 7, '0')",
              {{"E", empresa}});
    // another company's offline NFC-e is that company's to send
    caravo::test::ExecComoDono(c, "INSERT INTO VENDAS (EMPRESA, EMISSAO, NUMERO_NOTAFISCAL, NFE_SITUACAOCODIGO) VALUES (:E, current_date, 9, '0')",
              {{"E", empresa + 1}});
    p->btnPDVTopo->click();
    EXPECT_EQ(respostas.Quantidade(), 0); // older than 30 days, or another company's
    EXPECT_EQ(TPdvTeste::mostrados, 1);
    // today's own offline note is within its 24 hours: no warning "em data anterior"
    caravo::test::ExecComoDono(c, "INSERT INTO VENDAS (EMPRESA, EMISSAO, NUMERO_NOTAFISCAL, NFE_SITUACAOCODIGO) VALUES (:E, current_date, 6, '0')",
              {{"E", empresa}});
    p->btnPDVTopo->click();
    EXPECT_EQ(respostas.Quantidade(), 0);
    // the day before the shop's today by either clock (the state's, the counter's; the computer's)
    caravo::test::ExecComoDono(c, "INSERT INTO VENDAS (EMPRESA, EMISSAO, NUMERO_NOTAFISCAL, NFE_SITUACAOCODIGO) VALUES (:E, :ONTEM, 8, '0')",
              {{"E", empresa}, {"ONTEM", HojeDaLoja(Parametros->Empresa.UF).Primeiro.addDays(-1)}});
    p->btnPDVTopo->click();
    // The three earlier notes are still in the table, so this single warning comes from the one
    // just added.
    ASSERT_EQ(respostas.Quantidade(), 1);
    EXPECT_EQ(respostas.Ultimo().Cabecalho, "NFC-e OFFline");
    EXPECT_EQ(respostas.Ultimo().Texto, "Existem NFC-e OFFline emitidos em data anterior!\r\nSegundo normativa: "
                                        "É necessário transmiti-los\r\nem no máximo 24 horas após emissão.");
    // One showing for each click: the warning informs but does not keep the sale screen from
    // opening.
    EXPECT_EQ(TPdvTeste::mostrados, 3);

    // Re-login: company data and labels again, but neither the name capitalisation nor a
    // second user-log entry.
    caravo::test::ExecComoDono(c, "UPDATE CONFIG_EMPRESAS SET RAZAO_SOCIAL = 'Mercado Novo'");
    // The new login form needs its handler before the click, as the click waits for that form.
    Entrar("master", "trave@5317");
    p->btnRelogin->click();
    EXPECT_TRUE(LoginEfetuado);
    EXPECT_EQ(p->LblUsuario->text(), "MASTER");
    EXPECT_EQ(p->LblEmpresa->text(), "  Empresa: 1 - Mercado Novo");
    TCrvQuery q(&c);
    // The entries are matched by their first words. One remains after two logins, since only the
    // start of the session is recorded.
    q.SetSQL("SELECT COUNT(*) FROM USUARIOLOG WHERE ACAO STARTING WITH 'acessou sistema'");
    q.Open();
    EXPECT_EQ(q.Fields(0).AsInteger(), 1);
}

// The dashboard left in view reads its figures again when another company (or user) logs in
// and when a screen over it closes: it never shows the previous company's figures under the new
// company's name, nor a sale the sale screen gave up.
TEST_F(Inicio, DashboardReleAposTrocarUsuarioEFecharTela)
{
    RegistrarClasse(QStringLiteral("TFrmDashboard"), &TDashboardTeste::staticMetaObject,
                    [](QWidget* dono) -> QWidget* { return new TDashboardTeste(dono); });
    RegistrarClasse(QStringLiteral("TFrmPDV"), &TPdvTeste::staticMetaObject,
                    [](QWidget* dono) -> QWidget* { return new TPdvTeste(dono); });
    Instalar();
    DialogAnswerer respostas;
    p = std::make_unique<TFrmPrincipal>();
    CadastrarEmpresa();
    // Being the second row, this company gets number 2, which the login handler looks for.
    caravo::test::ExecComoDono(BaseDados->DBConexao, 
        QStringLiteral("INSERT INTO CONFIG_EMPRESAS (RAZAO_SOCIAL, END_CIDADE) VALUES ('Filial Centro', 'Campinas')"));
    Entrar("MASTER", "TRAVE@5317");
    p->show();
    ASSERT_TRUE(LoginEfetuado);
    ASSERT_EQ(Sistema->Empresa(), 1);

    // Readings made during the first login are dropped; from here on each one comes from an action
    // of this test.
    TDashboardTeste::leituras.clear();
    vigia.QuandoAbrir<TFrmAcesso>([](TFrmAcesso* login) {
        // The entry is found by the company number stored with it, not by its position in the
        // list.
        login->cbxEmpresa->setCurrentIndex(login->cbxEmpresa->findData(2));
        Digitar(login->EditUsuario, "MASTER");
        Digitar(login->EditSenha, "TRAVE@5317");
        login->btnConfirma->click();
    });
    p->btnRelogin->click();
    ASSERT_EQ(Sistema->Empresa(), 2) << Textos(respostas).join("|").toStdString();
    EXPECT_EQ(p->LblEmpresa->text(), "  Empresa: 2 - Filial Centro");
    // Exactly one reading, made after the change: a reading before it would have stored a 1, and
    // an extra one would lengthen the list.
    EXPECT_EQ(TDashboardTeste::leituras, QList<int>{2});

    TDashboardTeste::leituras.clear();
    p->btnPDVTopo->click(); // the sale screen opens and closes
    // Again one reading, this time set off by the closing of the sale screen.
    EXPECT_EQ(TDashboardTeste::leituras, QList<int>{2});
}

// "Trocar usuário" after a screen was undocked and closed as a window: the tab it left behind
// goes, and the login appears (it used to give up silently, leaving the previous user in).
TEST_F(Inicio, TrocarUsuarioDepoisDeTelaDesacopladaChegaAoLogin)
{
    RegistrarClasse(QStringLiteral("TFrmClientes"), &TTelaClientesBase::staticMetaObject,
                    [](QWidget* dono) -> QWidget* { return new TTelaClientesBase(dono); });
    Instalar();
    DialogAnswerer respostas;
    p = std::make_unique<TFrmPrincipal>();
    CadastrarEmpresa();
    Entrar("MASTER", "TRAVE@5317");
    p->show();
    ASSERT_TRUE(LoginEfetuado);
    p->AbrirFormulario(QStringLiteral("TFrmClientes"), QStringLiteral("Formulário de Clientes"));
    // The dashboard is tab 0 and the new screen tab 1.
    ASSERT_EQ(p->PageControl->count(), 2);
    auto* aba = qobject_cast<TAbaFormulario*>(p->PageControl->widget(1));
    ASSERT_TRUE(aba);
    // The form becomes a window of its own, but its tab stays in the control and still leads to
    // it.
    p->DesacoplarAba(aba);
    // Guarded, because the form is destroyed below while the tab that refers to it lives on.
    QPointer<QWidget> solta = aba->Formulario();
    ASSERT_TRUE(solta && solta->isWindow());
    solta->close();
    // Closing only schedules the deletion. Carrying it out here brings about the state under test:
    // a tab whose form no longer exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(solta.isNull());

    int logins = 0;
    // Counting the logins shows that the change of user got as far as the form, which a correct
    // final state alone would not prove.
    vigia.QuandoAbrir<TFrmAcesso>([&logins](TFrmAcesso* login) {
        ++logins;
        Digitar(login->EditUsuario, "MASTER");
        Digitar(login->EditSenha, "TRAVE@5317");
        login->btnConfirma->click();
    });
    p->btnRelogin->click();
    EXPECT_EQ(logins, 1);
    EXPECT_TRUE(LoginEfetuado);
    // The tab without a form has gone and was not taken for a screen that refuses to close.
    EXPECT_EQ(p->PageControl->count(), 1) << "only the dashboard";
    EXPECT_EQ(respostas.Quantidade(), 0) << respostas.Ultimo().Texto.toStdString();
}

// A screen that will not close keeps the user, and says so.
TEST_F(Inicio, TrocarUsuarioComTelaQueNaoFechaDizPorque)
{
    RegistrarClasse(QStringLiteral("TFrmClientes"), &TTelaClientesBase::staticMetaObject,
                    [](QWidget* dono) -> QWidget* { return new TTelaClientesBase(dono); });
    Instalar();
    DialogAnswerer respostas;
    p = std::make_unique<TFrmPrincipal>();
    CadastrarEmpresa();
    Entrar("MASTER", "TRAVE@5317");
    p->show();
    ASSERT_TRUE(LoginEfetuado);
    p->AbrirFormulario(QStringLiteral("TFrmClientes"), QStringLiteral("Formulário de Clientes"));
    auto* aba = qobject_cast<TAbaFormulario*>(p->PageControl->widget(1));
    ASSERT_TRUE(aba && aba->Formulario());
    // Makes the form refuse to close. Both steps are needed: returning true keeps the event from
    // the form, and ignoring it makes QWidget::close report failure, since a close event starts
    // out accepted.
    struct Recusa : QObject
    {
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Close)
                e->ignore();
            return e->type() == QEvent::Close;
        }
    } recusa;
    aba->Formulario()->installEventFilter(&recusa);
    int logins = 0;
    // No login is expected. Should one open, it is cancelled at once so that the test fails
    // instead of waiting.
    vigia.QuandoAbrir<TFrmAcesso>([&logins](TFrmAcesso* login) {
        ++logins;
        login->Cancelar();
    });
    p->btnRelogin->click();
    // The refusal comes before the login form, so the current user is not logged out for a change
    // that cannot happen.
    EXPECT_EQ(logins, 0);
    EXPECT_EQ(respostas.Ultimo().Texto, "Não foi possível trocar de usuário: a tela \"Cadastro de Clientes\" não pôde ser "
                                        "fechada.\r\nConclua ou cancele o que está em andamento nela e tente novamente.");
    // Taken off while form and filter both exist, so the window can close its screens normally in
    // TearDown.
    aba->Formulario()->removeEventFilter(&recusa);
}

#include "InicioTest.moc"
