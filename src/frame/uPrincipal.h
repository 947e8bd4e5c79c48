#pragma once

// The main window: top bar, coloured side menu with its sub-menu panels, and the tabbed work
// area where screens open by class (one tab per class, the "Dashboard" tab never closes).
// Its two start-up handlers prepare everything before the first login.

#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <exception>
#include <functional>

#include "CrvException.h"

class QLabel;
class QMenu;
class QPushButton;
class QTabWidget;
class QTimer;
class QFrame;
class TBaseDados;

// Side-menu groups, in the order of the side menu.
enum TMenuIndex { miNone, miVendas, miPessoas, miEstoque, miCompras, miFinanceiro, miFiscal, miConfig };

// How a menu entry opens its screen.
enum class TModoAbertura { Nenhum, Aba, Modal, PDV };

// One entry of a sub-menu panel.
struct TEntradaMenu
{
    TMenuIndex Grupo;
    QString Cabecalho;   // heading the entry sits under
    QString Texto;       // the button's text
    QString Classe;      // screen class (empty: no action)
    TModoAbertura Modo;
    QString NomeTela;    // the screen's name in error messages
    bool Visivel;
};

// Every entry of the sub-menu panels, top to bottom within each group.
const QList<TEntradaMenu>& EntradasMenu();

// The application title (the window caption the taskbar shows); "Caravo" at first.
QString TituloAplicacao();
void DefinirTituloAplicacao(const QString& titulo);
// Shows a screen modally and waits until it is closed or freed; a dialog runs its own loop.
void ExibirModal(QWidget* form);

// A plain information box titled with the application title (through the dialog service).
void MostrarMensagem(const QString& texto);
// The default error box of an exception that reached the window system (message only).
void TratarErroPadrao(const std::exception& e);

// Data modules of other subsystems created at start-up by class name ("TdmNFe",
// "TBaseDashboard"); a module not built into the program is skipped.
using TFabricaModulo = std::function<QObject*(QObject* dono)>;
void RegistrarModuloDados(const QString& nome, TFabricaModulo fabrica);
// Creates a registered data module (nullptr when none is registered under that name).
QObject* CriarModuloRegistrado(const QString& nome, QObject* dono);

// A tab of the work area. It owns its screen even after the screen was undocked into a free
// window (the screen then has no parent; the tab frees it when it goes). The screen sits in a
// scroll area: on a small display a screen wider or taller than the work area scrolls instead of
// pushing the main window past the screen.
class TAbaFormulario : public QWidget
{
    Q_OBJECT
public:
    explicit TAbaFormulario(QWidget* parent = nullptr);
    ~TAbaFormulario() override;

    QWidget* Formulario() const { return m_form; }
    // Places the screen in the tab.
    void DefinirFormulario(QWidget* form);
    // The screen sits inside this tab (not undocked).
    bool Acoplado() const { return m_form && m_form->parentWidget() == m_conteudo; }

private:
    QPointer<QWidget> m_form;
    QWidget* m_conteudo;
};

class TFrmPrincipal : public QWidget
{
    Q_OBJECT
public:
    // Builds the window; with `iniciar` runs FormCreate (the program's start-up).
    explicit TFrmPrincipal(QWidget* parent = nullptr, bool iniciar = true);
    ~TFrmPrincipal() override;

    // --- Start-up and end --------------------------------------------------------------
    void FormCreate();
    void FormShow();
    // The user's exit (asks first, unless a login window is open).
    void TerminarAplicacao();
    // The end without a question (a signal, the login left): online flag cleared, exit code 0.
    void EncerrarImediatamente();
    // The end of every fatal start-up path: as above, with a non-zero exit code, so a script or a
    // service manager tells a refused start from a normal exit.
    void RecusarInicio();
    // True once the program was told to end; the start-up stops at the next step.
    bool Encerrado() const { return m_encerrado; }
    int CodigoSaida() const { return m_codigoSaida; }
    // What ends the process; the default leaves every event loop with the code. Tests
    // replace it to keep the test process alive.
    static inline std::function<void(int codigo)> FinalizarProcesso;
    // Runs the update check (installed by the updater; nothing when absent).
    static inline std::function<void()> VerificarAtualizacao;

    // --- Screens -----------------------------------------------------------------------
    void AbrirFormulario(const QString& ClasseForm, const QString& NomeFormulario);
    void AbrirFormularioModal(const QString& ClasseForm, const QString& NomeFormulario);
    void NovaAba(const QString& ClasseForm, int IndiceImagem);
    // True when no tab shows a docked screen of that class; otherwise False with `TabSheet`
    // set to that tab.
    bool PodeAbrirFormulario(const QString& ClasseForm, QWidget*& TabSheet) const;
    bool PodeAbrirFormulario(const QMetaObject* ClasseForm, QWidget*& TabSheet) const;
    void FecharAba(QWidget* Aba);
    void FecharAba(QWidget* Aba, bool TodasExcetoEssa);
    void FecharTodas();
    void DesacoplarAba(QWidget* Aba);
    void AbrirPDV();
    // The top bar's re-login.
    void Relogin();
    // The same user goes on in another company (one just made): the screens of the company left
    // close first; one that will not close keeps the company, and says so.
    void EntrarNaEmpresa(int empresa);
    // The top bar's user and company name, read again.
    void AtualizarRotulos();
    // Runs the first-company registration on a database without company; ends the program
    // when there is still none. True when a company exists.
    bool VerificarEmpresaCadastrada();
    // Runs the action of the entry (as its button does).
    void AbrirEntrada(const TEntradaMenu& entrada);

    // --- Menus -------------------------------------------------------------------------
    void SelecionaMenu(TMenuIndex nMenu);
    void MenuButtonClick(QObject* Sender, TMenuIndex AMenu);
    void EsconderSubMenus();
    void PosicionarSubMenus();
    void AlternarLarguraMenu();
    void Inicio();
    // Shows the dashboard or hides it by the logged user's right on it (after each login).
    void AjustarDashboard();
    // The dashboard, when shown, reads its figures again (a login, a screen closed).
    void AtualizarDashboard();
    // The "Dashboard" tab with the home screen (the dashboard when it is built in); each is made
    // once. The window makes the tab alone; the first login's AjustarDashboard the screen.
    void CriarAbaDashboard(bool comTela = true);
    // Enables each entry whose screen class is registered.
    void AtualizarMenus();
    void PageControlChange();

    QString CaptionAplicacao() const { return FCaptionAplicacao; }
    void SetCaptionAplicacao(const QString& valor);

    // The entry button of a menu entry (text as in EntradasMenu), or nullptr.
    QPushButton* BotaoEntrada(TMenuIndex grupo, const QString& texto) const;
    // The button of an entry of EntradasMenu (two entries may share a text: "Baixar").
    QPushButton* BotaoEntrada(const TEntradaMenu& entrada) const;
    // The sub-menu panel of a group (1-7).
    QFrame* PainelMenu(TMenuIndex grupo) const;
    QPushButton* BotaoMenu(TMenuIndex grupo) const;

    // Controls (names as the program knows them).
    QFrame* PnlTopo;
    QLabel* LblTitulo;
    QLabel* LblEmpresa;
    QLabel* LblUsuario;
    QPushButton* btnFechar;
    QPushButton* btnMinimizar;
    QPushButton* btnRelogin;
    QPushButton* btnPDVTopo;
    QFrame* PnlMenuLateral;
    QPushButton* btnMenu;
    QPushButton* btnInicio;
    QPushButton* btnSair;
    QTabWidget* PageControl;
    QMenu* PopupMenuPrincipal;
    QTimer* Timer1;

    QWidget* FTabDashboard = nullptr;
    QPointer<QWidget> FDashboard;
    bool FPnlExpandido = true;
    bool FProsseguir = true;
    bool FDirPrincipal = false;
    bool FErroConectaDB = false;

protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* obj, QEvent* ev) override;

private:
    void CriarTela();
    void CriarMenus();
    void PosicionarBotoesMenu();
    void NumerarAbas(const QMetaObject* ClasseForm);
    TAbaFormulario* AbaAtiva() const;
    QList<TAbaFormulario*> Abas() const;
    void MostrarPopupAbas(const QPoint& pos);
    void Timer1Timer();

    // Start-up steps.
    void ConfigurarFormatos();
    void ConfigurarPageControl();
    void CarregarConfiguracoes();
    void VerificarPastas();
    // A server is named in the ini: the database is on it, not on this machine.
    static bool BancoNoServidor();
    void DefinirEmpresa();
    void PrepararBancoDados();
    void CriarModulosDados();
    void ConectarBanco();
    void AtualizarBanco();
    void RecusarTerminalJaAberto();
    void CriarPastas();
    void RegistrarNomeExecutavel();
    void ExecutarLogin();
    void GravarEmpresaINI();
    void ConcluirLogin();
    void AbrirDadosEmpresa();
    // Closes every screen's tab before the session changes; false (said so) when one stays.
    bool FecharTelasParaTrocar(const QString& titulo, const QString& troca);
    void Finalizar(int codigo);

    QString FCaptionAplicacao;
    QList<QPushButton*> m_botoesGrupo;  // index k-1 for group k
    QList<QFrame*> m_paineis;           // index k-1 for group k
    QList<QPair<const TEntradaMenu*, QPushButton*>> m_botoesEntrada;
    bool m_encerrado = false;
    int m_codigoSaida = 0;
    bool m_mostrado = false;
    bool m_iniciado = false; // FormCreate ran: showing runs FormShow
};

// The main window (null before it exists).
extern TFrmPrincipal* FrmPrincipal;

// Set by the login window on success.
extern bool LoginEfetuado;

// Master-login flag file "C:\Caravo\Binarios\ArquivoSenha7402.txt" (mapped path).
QString ArquivoSenhaMaster();
