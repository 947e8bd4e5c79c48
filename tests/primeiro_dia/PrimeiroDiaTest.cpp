// The shop's first day, as a person lives it: the program started as the executable starts it
// on a new database made by the installation tool, and every step taken through the windows
// with keys and clicks. Only the checks at the end read the database.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTcpServer>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <gtest/gtest.h>
#include <thread>

#include "CaravoRoot.h"
#include "CrvQuery.h"
#include "FirebirdDatabase.h"
#include "IDBEdit.h"
#include "IniFile.h"
#include "Programa.h"
#include "support/Condutor.h"
#include "support/EscPosDecoder.h"
#include "support/TelaTeste.h"
#include "support/TestEnv.h"
#include "uCadGrupo.h"
#include "uCadastroEmpresa.h"
#include "uClientes.h"
#include "uLogin.h"
#include "uPrincipal.h"
#include "uStatus.h"
#include "uUsuarios.h"
#include "uAbreCofre.h"
#include "uCofre.h"
#include "uConfigEmpresa.h"
#include "uOperacaoCaixa.h"
#include "uPDV.h"
#include "uPDVPrint.h"

using namespace caravo::test;

namespace {

// A loopback port nobody listens on: "unreachable".
quint16 PortaFechada()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    const quint16 p = s.serverPort();
    s.close();
    return p;
}

class Estrada
{
public:
    Estrada(Condutor& c, RoteiroDialogos& d) : c(c), d(d) {}

    void Percorrer()
    {
        relogio.start();
        Etapa("primeira empresa", [&] { PrimeiraEmpresa(); });
        Etapa("login master", [&] {
            EntrarComo(QStringLiteral("MASTER"), QStringLiteral("TRAVE@5317"));
            Principal();
            // the update check runs once, a second after the first login, in a window of its
            // own that takes the keyboard: a person waits for it
            c.Esperar([this] { return !p->Timer1->isActive() && !Condutor::JanelaAtiva<TFrmStatus>(); },
                      "verificação de atualização");
        });
        Etapa("usuário", [&] { CriarUsuario(); });
        Etapa("login usuário", [&] { TrocarUsuario(); });
        Etapa("grupo", [&] { Grupo(); });
        Etapa("cliente", [&] { Cliente(); });
        Etapa("configurações", [&] { Configuracoes(); });
        Etapa("cofre", [&] { AbrirCofre(); });
        Etapa("caixa", [&] { AbrirCaixa(); });
        Etapa("fechar PDV", [&] { FecharPDV(); });
        Etapa("sair", [&] { Sair(); });
    }

private:
    template <class F>
    void Etapa(const char* nome, F f)
    {
        const qint64 inicio = relogio.elapsed();
        f();
        std::fprintf(stderr, "[%6.1f s] %s (%.1f s)\n", relogio.elapsed() / 1000.0, nome,
                     (relogio.elapsed() - inicio) / 1000.0);
    }

    // --- the main window -----------------------------------------------------------------
    TFrmPrincipal* Principal() { return p = c.Tela<TFrmPrincipal>(); }

    // A side-menu group, then one of its entries.
    void Menu(const char* grupo, const char* painel, const QString& entrada)
    {
        c.Clicar(c.Filho<QPushButton>(p, QString::fromLatin1(grupo)));
        c.Clicar(c.Filho<QWidget>(p, QString::fromLatin1(painel)), entrada);
    }

    // --- step 1: first company, master, a user ---------------------------------------------
    void PrimeiraEmpresa()
    {
        auto* cad = c.Janela<TFrmCadEmpresa>(60000);
        c.Preencher(c.Filho<QLineEdit>(cad, "EditCNPJ"), "11222333000181");
        c.Preencher(c.Filho<QLineEdit>(cad, "EditRAZAO_SOCIAL"), "Mercado Primeiro Dia Ltda");
        c.Preencher(c.Filho<QLineEdit>(cad, "EditNOME_FANTASIA"), "Mercado Primeiro Dia");
        c.Preencher(c.Filho<QLineEdit>(cad, "EditEND_CEP"), "13010000");
        c.Preencher(c.Filho<QLineEdit>(cad, "EditEND_ENDERECO"), "Rua Barao de Jaguara");
        c.Preencher(c.Filho<QLineEdit>(cad, "EditEND_NUMERO"), "100");
        c.Preencher(c.Filho<QLineEdit>(cad, "EditEMD_BAIRRO"), "Centro");
        // Campinas by its IBGE code; leaving the box fills the city and the state
        auto* cidade = c.Ler([cad] { return cad->EditEND_IDCIDADE->Edit; });
        c.Preencher(cidade, "3509502");
        c.Tecla(Qt::Key_Tab);
        c.Esperar([cad] { return cad->EditEND_UF->text() == QLatin1String("SP"); }, "UF da cidade");
        c.Preencher(c.Filho<QLineEdit>(cad, "EditTELEFONE"), "1932320000");
        c.Clicar(cad, "1 - Simples Nacional");
        c.Clicar(cad, "Gravar e Sair");
    }

    void EntrarComo(const QString& usuario, const QString& senha)
    {
        auto* login = c.Janela<TFrmAcesso>(60000);
        c.Preencher(login->EditUsuario, usuario);
        c.Tecla(Qt::Key_Tab);
        c.Digitar(senha);
        c.Tecla(Qt::Key_Return);
        c.Esperar([] { return Condutor::JanelaAtiva<TFrmAcesso>() == nullptr; }, "login aceito");
    }

    void CriarUsuario()
    {
        Menu("btnConfig", "pnlMenuConfig", "Usuário");
        auto* u = c.Tela<TFrmUsuarios>();
        c.Clicar(c.Ler([u] { return u->btnNovo; }));
        c.Preencher(c.Filho<QLineEdit>(u, "EditNome"), "Maria da Silva");
        c.Preencher(c.Filho<QLineEdit>(u, "EditUsuario"), "maria");
        c.Preencher(c.Filho<QLineEdit>(u, "EditSenha"), "Caixa#1");
        c.Preencher(c.Filho<QLineEdit>(u, "EditConfirma"), "Caixa#1");
        c.Clicar(c.Ler([u] { return u->btnSalvar; }));
        // back to the list: open her again and give her every right
        c.Esperar([u] { return u->PagePrincipal->currentWidget() == u->TabPesquisa; }, "lista de usuários");
        c.Clicar(c.Ler([u] { return u->btnEditar; }));
        c.Clicar(c.Filho<QPushButton>(u, "btnCadastrarPermissoes"));
        c.Clicar(c.Filho<QPushButton>(u, "btnLiberarTudo"));
        c.Clicar(c.Ler([u] { return u->btnSalvar; }));
        c.Esperar([u] { return u->PagePrincipal->currentWidget() == u->TabPesquisa; }, "usuário gravado");
    }

    void TrocarUsuario(const QString& usuario = QStringLiteral("maria"), const QString& senha = QStringLiteral("Caixa#1"),
                       const QString& noTopo = QStringLiteral("MARIA"))
    {
        c.Clicar(c.Filho<QPushButton>(p, "btnRelogin"));
        EntrarComo(usuario, senha);
        c.Esperar([this, noTopo] { return p->LblUsuario->text().contains(noTopo, Qt::CaseInsensitive); },
                  QStringLiteral("usuário no topo: ") + noTopo);
    }

    // --- step 2: registers -------------------------------------------------------------------
    // A register screen's new row: F2, the fields, F5; back on its list when saved.
    template <class T>
    void Salvar(T* tela)
    {
        c.Tecla(Qt::Key_F5);
        c.Esperar([tela] { return tela->PagePrincipal->currentWidget() == tela->TabPesquisa; },
                  QStringLiteral("gravar ") + QString::fromLatin1(T::staticMetaObject.className()));
    }

    void Grupo()
    {
        Menu("btnEstoque", "pnlMenuEstoque", "Grupo");
        auto* g = c.Tela<TFrmCadGrupos>();
        c.Tecla(c.Ler([g] { return g->EditPesq; }), Qt::Key_F2);
        c.Preencher(c.Ler([g] { return g->edtDescricao; }), "Bebidas");
        Salvar(g);
    }

    void Cliente()
    {
        Menu("btnPessoas", "pnlMenuPessoas", "Clientes");
        auto* cl = c.Tela<TFrmClientes>();
        c.Tecla(c.Ler([cl] { return cl->EditPesq; }), Qt::Key_F2);
        c.Preencher(c.Ler([cl] { return cl->edtNome; }), "Joao Pereira");
        c.Preencher(c.Ler([cl] { return cl->EditCPF; }), "52998224725");
        const TPaginasEndereco e = c.Ler([cl] { return cl->EnderecoPF; });
        c.Preencher(e.edtCEP, "13015000");
        c.Preencher(e.edtEndereco, "Rua Conceicao");
        c.Preencher(e.edtNumero, "25");
        c.Preencher(e.edtBairro, "Centro");
        c.Preencher(c.Ler([e] { return e.edtCidade->Edit; }), "3509502");
        c.Tecla(Qt::Key_Tab);
        c.Esperar([e] { return e.edtUF->text() == QLatin1String("SP"); }, "UF do cliente");
        Salvar(cl);
    }

    // --- step 3: the terminal, the safe, the register ---------------------------------------
    // The company's and the terminal's settings are the owner's: through the master login.
    void Configuracoes()
    {
        TrocarUsuario(QStringLiteral("MASTER"), QStringLiteral("TRAVE@5317"), QStringLiteral("Master"));
        Menu("btnConfig", "pnlMenuConfig", "Empresa");
        auto* cfg = c.Janela<TFrmConfigEmpresa>();
        c.Preencher(c.Ler([cfg] { return cfg->EditINSC_ESTADUAL; }), "ISENTO");
        c.Aba(c.Ler([cfg] { return cfg->PageControl; }), "Configurações NFC-e");
        c.Escolher(c.Ler([cfg] { return cfg->CbxTipoFiscal; }), QStringLiteral("Não Fiscal"));
        c.Aba(c.Ler([cfg] { return cfg->PageTerminal; }), "Impresora");
        c.Escolher(c.Ler([cfg] { return cfg->CbxModeloImpressora; }), QStringLiteral("ppEscPosEpson"));
        c.Preencher(c.Ler([cfg] { return static_cast<QWidget*>(cfg->CbxPortaImpressora->lineEdit()); }), portaImpressora);
        c.Clicar(cfg, "Gravar e Sair");
        c.Esperar([] { return Condutor::JanelaAtiva<TFrmConfigEmpresa>() == nullptr; }, "configurações gravadas");
        TrocarUsuario();
    }

    void AbrirCofre()
    {
        Menu("btnFinanceiro", "pnlMenuFinanceiro", "Cofre");
        auto* cofre = c.Tela<TFrmCofre>();
        c.Clicar(c.Filho<QPushButton>(cofre, "btnAbreCofre"));
        auto* abre = c.Janela<TFrmAbreCofre>();
        c.Preencher(c.Ler([abre] { return abre->edtSenha; }), "Caixa#1");
        c.Preencher(c.Ler([abre] { return abre->edtValorAbertura; }), "500,00");
        c.Tecla(Qt::Key_F2);
        c.Esperar([] { return Condutor::JanelaAtiva<TFrmAbreCofre>() == nullptr; }, "cofre aberto");
    }

    TFrmPDV* AbrirPDV()
    {
        Menu("btnVendas", "pnlMenuVendas", "PDV");
        return pdv = c.Janela<TFrmPDV>();
    }

    void AbrirCaixa()
    {
        AbrirPDV();
        c.Tecla(c.Ler([this] { return pdv->EdtProdutoP; }), Qt::Key_A, Qt::ShiftModifier);
        auto* abre = c.Janela<TFrmAbreCaixa>();
        c.Clicar(c.Ler([abre] { return abre->rbCofre; }));
        // the safe opened above is the one in the list
        auto* origem = c.Ler([abre] { return abre->LbBancoCofre; });
        c.Esperar([origem] { return origem->count() == 1; }, "o cofre na lista");
        c.Escolher(origem, c.Ler([origem] { return origem->itemText(0); }));
        c.Preencher(c.Ler([abre] { return abre->EditValor; }), "100,00");
        c.Preencher(c.Ler([abre] { return abre->EditSenha; }), "Caixa#1");
        c.Tecla(Qt::Key_F2);
        Imprimir(); // the opening slip
        c.Esperar([] { return Condutor::JanelaAtiva<TFrmAbreCaixa>() == nullptr; }, "caixa aberto");
    }

    void FecharPDV()
    {
        c.Tecla(c.Ler([this] { return pdv->EdtProdutoP; }), Qt::Key_Escape);
        c.Esperar([] { return Condutor::JanelaAtiva<TFrmPDV>() == nullptr; }, "PDV fechado");
        pdv = nullptr;
    }

    // The text print window of slips and receipts: printed on the terminal's printer, closed.
    void Imprimir()
    {
        auto* janela = c.Janela<TFrmPDVPrint>();
        c.Clicar(c.Ler([janela] { return janela->btnImprimir; }));
        c.Clicar(c.Ler([janela] { return janela->btnSair; }));
        c.Esperar([] { return Condutor::JanelaAtiva<TFrmPDVPrint>() == nullptr; }, "janela de impressão fechada");
    }

    // --- the end of the day ----------------------------------------------------------------
    void Sair()
    {
        d.Esperar(QStringLiteral("Deseja sair do sistema?"), TBotaoDialogo::Sim);
        c.Clicar(c.Filho<QPushButton>(p, "btnSair"));
    }

    Condutor& c;
    RoteiroDialogos& d;
    TFrmPrincipal* p = nullptr;
    TFrmPDV* pdv = nullptr;
    QElapsedTimer relogio;

public:
    QString portaImpressora;
};

class PrimeiroDia : public ::testing::Test
{
protected:
    void SetUp() override
    {
        raiz = RaizCaravo();
        // as the installation script prepares a machine
        for (const char* pasta : {"Binarios", "DB", "Schemas/NFe", "Schemas/NFCom"})
            QDir(raiz).mkpath(QString::fromLatin1(pasta));
        banco = raiz + QStringLiteral("/DB/caravo.fdb");
        QProcess criar;
        criar.start(QStringLiteral(CARAVO_DB_TOOL), {QStringLiteral("create"), banco});
        ASSERT_TRUE(criar.waitForFinished(120000));
        ASSERT_EQ(criar.exitCode(), 0) << criar.readAllStandardError().toStdString();
        // every outside address is a loopback one
        const QString fechada = QStringLiteral("https://127.0.0.1:%1/").arg(PortaFechada());
        TIniFile ini(raiz + QStringLiteral("/Binarios/Caravo.ini"));
        ini.WriteString(QStringLiteral("CONSULTAS"), QStringLiteral("URLCEP"), fechada);
        ini.WriteString(QStringLiteral("CONSULTAS"), QStringLiteral("URLCNPJ"), fechada);
        ini.WriteString(QStringLiteral("CONSULTAS"), QStringLiteral("Atualizacao"), fechada + QStringLiteral("versao.txt"));
        qputenv("CARAVO_INTERNET_HOST", "127.0.0.1");
        qputenv("CARAVO_INTERNET_PORTA", QByteArray::number(PortaFechada()));
    }

    QString raiz;
    QString banco;
};

} // namespace

TEST_F(PrimeiroDia, DaPrimeiraEmpresaAoFechamentoDoCaixa)
{
    RoteiroDialogos dialogos;
    // the update check runs once after a login; this machine has no way out
    dialogos.Permitir(QStringLiteral("Erro ao verificar atualizações"));
    Condutor condutor;
    std::atomic<bool> terminou = false;
    std::thread estrada([&] {
        try {
            Estrada e(condutor, dialogos);
            e.portaImpressora = raiz + QStringLiteral("/impressora.prn");
            e.Percorrer();
        } catch (const std::exception& e) {
            ADD_FAILURE() << "a estrada parou: " << e.what() << "\ncaixas vistas: "
                          << dialogos.Vistos().join(QStringLiteral(" / ")).toStdString();
            condutor.Fazer([] {
                if (FrmPrincipal)
                    FrmPrincipal->EncerrarImediatamente();
                else
                    QCoreApplication::exit(1);
            });
        }
        terminou = true;
    });
    const int codigo = ExecutarPrograma(*qApp);
    // the road's last touches may still wait for the loop that just ended
    while (!terminou)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    estrada.join();
    EXPECT_EQ(codigo, 0);
    EXPECT_TRUE(dialogos.Cumprido()) << dialogos.Pendentes().join(QStringLiteral(" / ")).toStdString();

    // what the day left in the database
    TCrvConexao conexao;
    conexao.Params.Database = banco;
    conexao.Params.User_Name = QStringLiteral("SYSDBA");
    conexao.Open();
    EXPECT_EQ(ValorConsulta(conexao, "SELECT END_UF FROM CONFIG_EMPRESAS WHERE EMPRESA = 1").toString(), "SP");
    EXPECT_EQ(ValorConsulta(conexao, "SELECT COUNT(*) FROM CAD_USUARIO WHERE USERNAME = 'MARIA'").toInt(), 1);
    EXPECT_GT(ValorConsulta(conexao, "SELECT COUNT(*) FROM PERMISSAO_USUARIO p JOIN CAD_USUARIO u ON u.CODIGO = p.IDUSUARIO "
                                     "WHERE u.USERNAME = 'MARIA' AND p.PERMISSAO_INCLUIR = 'SIM'").toInt(), 10);
    EXPECT_EQ(ValorConsulta(conexao, "SELECT SALDO_INICIAL FROM COFRE WHERE STATUS = 'ABERTO'").toString(), "500");
    EXPECT_EQ(ValorConsulta(conexao, "SELECT VLR_ABRE_CAIXA FROM CAIXA WHERE STATUS = 'ABERTO'").toString(), "100");
    // what the receipt printer got
    QFile porta(raiz + QStringLiteral("/impressora.prn"));
    ASSERT_TRUE(porta.open(QIODevice::ReadOnly));
    const QString impresso = QString::fromLatin1(EscPosDecoder::Texto(porta.readAll()));
    EXPECT_TRUE(impresso.contains(QStringLiteral("ABERTURA DE CAIXA"))) << impresso.toStdString();
    EXPECT_EQ(ValorConsulta(conexao, "SELECT COUNT(*) FROM CAD_GRUPO WHERE UPPER(DESCRICAO) = 'BEBIDAS'").toInt(), 1);
    EXPECT_EQ(ValorConsulta(conexao, "SELECT END_UF FROM CAD_CLIENTES WHERE UPPER(NOME) = 'JOAO PEREIRA'").toString(), "SP");
}
