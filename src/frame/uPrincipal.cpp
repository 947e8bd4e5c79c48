/*
 * Builds the main window (top bar, side menu, tabs) and opens the program's screens in it. The
 * menu is generated from the EntradasMenu table; a click goes through AbrirEntrada to a tab, a
 * modal window or the PDV, and each of these asks AberturaPermitida before the screen is made from
 * the class registry. A TAbaFormulario holds each tabbed screen and still owns it while it is
 * undocked. The dashboard tab is special: it is made once, is not closed with the others, and is
 * refreshed after a screen closes. Message boxes use FrmPrincipal as parent and the shared
 * application title.
 */
#include "uPrincipal.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "App.Mensagens.h"
#include "Classe.LogError.h"
#include "Classe.Sistema.h"
#include "Classe.Usuario.h"
#include "CrvCores.h"
#include "CrvException.h"
#include "DialogService.h"
#include "FalhaMostrada.h"
#include "RegistroClasses.h"
#include "uAdministracao.h"
#include "uBaseDados.h"
#include "uBaseHeranca.h"

TFrmPrincipal* FrmPrincipal = nullptr;

namespace {

// Also the vertical offset of the sub-menus: the panels are children of the window, while the
// group buttons they line up with count their y from the side bar, which starts below the top bar.
constexpr int kAlturaTopo = 45;
constexpr int kLarguraMenuLarga = 150;
constexpr int kLarguraMenuEstreita = 43;
constexpr int kAlturaBotaoMenu = 35;
constexpr int kLarguraSubMenu = 160;
// These colours are integers for CorDeTColor, which Pintar applies; they are not meant for a
// QColor constructor.
constexpr int kCorTopo = 4401682;
constexpr int kCorMenu = 10377728;
constexpr int kCorSubMenu = 7422208;

QString g_tituloAplicacao = QStringLiteral("Caravo");

// The map is a function static, so it exists from its first use and a module may register itself
// from a static initialiser, whatever the order in which units are initialised.
QMap<QString, TFabricaModulo>& ModulosRegistrados()
{
    static QMap<QString, TFabricaModulo> m;
    return m;
}

// The Window colour shows just because autoFillBackground is on; without it a plain child widget
// lets its parent's background through.
void Pintar(QWidget* w, int cor)
{
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, CorDeTColor(cor));
    p.setColor(QPalette::WindowText, Qt::white);
    p.setColor(QPalette::ButtonText, Qt::white);
    w->setPalette(p);
}

QPushButton* BotaoPlano(const QString& texto, QWidget* pai)
{
    auto* b = new QPushButton(texto, pai);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral(
        "QPushButton { color: white; text-align: left; padding-left: 10px; border: none; }"
        "QPushButton:hover { background-color: rgba(255,255,255,40); }"
        "QPushButton:disabled { color: rgba(255,255,255,90); }"));
    return b;
}


} // namespace

// Shows a screen modally and waits until it is closed; a dialog runs its own loop.
void ExibirModal(QWidget* form)
{
    if (auto* d = qobject_cast<QDialog*>(form)) {
        d->exec();
        return;
    }
    // Closing may free the form (delete-on-close), so it is followed through a QPointer and tested
    // after each step that can run its code.
    QPointer<QWidget> f(form);
    form->setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    struct Vigia : QObject
    {
        QEventLoop* loop;
        bool eventFilter(QObject*, QEvent* ev) override
        {
            // The quit is posted, not called, so the form finishes its own handling of the event
            // first. The loop is the timer's context: a quit still pending when the loop is gone
            // is dropped.
            if (ev->type() == QEvent::Hide || ev->type() == QEvent::Close)
                QTimer::singleShot(0, loop, &QEventLoop::quit);
            return false;
        }
    } vigia;
    vigia.loop = &loop;
    form->installEventFilter(&vigia);
    // Covers a form that is destroyed while the loop runs; without it nothing would be left to end
    // the wait.
    QObject::connect(form, &QObject::destroyed, &loop, &QEventLoop::quit);
    form->show();
    // A form that hid or freed itself while being shown must not start the wait.
    if (f && f->isVisible())
        loop.exec();
    // vigia is a local of this function, so a form that outlives the call must stop sending it
    // events.
    if (f)
        f->removeEventFilter(&vigia);
}

// The one description of the side menu: group, heading, button text, class, way of opening, name
// used in error messages, and visibility. Order matters: CriarMenus starts a heading label
// whenever the heading changes inside a group, so entries that share a heading must stay together.
// The list is static and its elements never move, which lets the buttons keep pointers to them;
// pass entries by reference, as BotaoEntrada compares addresses.
const QList<TEntradaMenu>& EntradasMenu()
{
    using M = TModoAbertura;
    static const QList<TEntradaMenu> lista = {
        {miVendas, "Vendas", "PDV", "TFrmPDV", M::PDV, "", true},
        {miVendas, "Vendas", "Emissão de NFe", "TFrmNotaFiscal", M::Aba, "Formulário de Nota Fiscal", true},
        {miVendas, "Vendas", "Pedido de Vendas", "TFrmPedidoVendas", M::Aba, "Formulário de Pedidos de Vendas", true},
        {miVendas, "Vendas", "Tabela de Preços", "TFrmTabelaPreco", M::Aba, "Formulário de Tabela de Preços", true},
        {miVendas, "Vendas", "Manutenção NFCe", "TFrmConsultaNFCe", M::Aba, "Formulário de NFCe", true},
        {miPessoas, "Pessoas", "Clientes", "TFrmClientes", M::Aba, "Formulário de Clientes", true},
        {miPessoas, "Pessoas", "Fornecedor", "TFrmFornecedor", M::Aba, "Formulário de Fornecedores", true},
        {miPessoas, "Pessoas", "Colaborador", "TFrmColaborador", M::Aba, "Formulário de Colaboradores", true},
        {miPessoas, "Pessoas", "Transportadora", "TFrmTransportadora", M::Aba, "Formulário de Transportadoras", true},
        {miPessoas, "Outros", "Bancos", "TFrmBancos", M::Aba, "Formulário de Bancos", true},
        {miPessoas, "Outros", "Forma Pagamento", "TFrmFormaPagto", M::Aba, "Formulário de Formas de Pagamento", true},
        {miPessoas, "Outros", "Conta Corrente", "TFrmContaCorrente", M::Aba, "Formulário de Conta Corrente", true},
        {miPessoas, "Outros", "Plano de Contas", "TFrmPlanoContas", M::Aba, "Formulário de Plano de Contas", true},
        {miEstoque, "Estoque", "Produtos", "TFrmProdutos", M::Aba, "Formulário de Produtos", true},
        {miEstoque, "Estoque", "Grupo", "TFrmCadGrupos", M::Aba, "Formulário de Grupos de Produtos", true},
        {miEstoque, "Estoque", "Sub-Grupo", "TFrmCadSubGrupo", M::Aba, "Formulário de Sub-Grupos de Produtos", true},
        {miEstoque, "Estoque", "NCM | CST", "TFrmTabelaNCM", M::Aba, "Formulário de NCM", true},
        {miEstoque, "Estoque", "Atualizar IBPT", "TFrmAtualizarIBPT", M::Aba, "Formulário de IBPT", true},
        {miEstoque, "Etiquetas", "Impressão Etiquetas", "TFrmEtiquetas", M::Aba, "Formulário de Etiquetas de Produtos", true},
        {miEstoque, "Etiquetas", "Volume Etiquetas", "TFrmEtiquetaCaixa", M::Aba, "Formulário de Etiquetas de Caixa", true},
        {miEstoque, "Etiquetas", "Balanço Estoque", "TFrmBalancoEstoque", M::Aba, "Formulário de Balanço de Estoque", true},
        {miCompras, "Compras", "Pedido", "", M::Nenhum, "", false},
        {miCompras, "Compras", "Entrada XML", "TFrmNfeEntrada", M::Aba, "Formulário de Entrada por XML", true},
        {miFinanceiro, "A Receber", "Baixar", "TFrmContaReceber", M::Aba, "Formulário de Contas a Receber", true},
        {miFinanceiro, "A Receber", "Carnês", "TFrmCarneImprimir", M::Modal, "Impressão de Carnê", true},
        {miFinanceiro, "A Receber", "Relatorios", "TFrmRelCtaReceber", M::Modal, "Relatório de Contas a Receber", true},
        {miFinanceiro, "A Pagar", "Baixar", "TFrmContaPagar", M::Aba, "Formulário de Contas a Pagar", true},
        {miFinanceiro, "A Pagar", "Relatorio", "", M::Nenhum, "", false},
        {miFinanceiro, "Movimentação", "Caixa", "TFrmCaixa", M::Aba, "Formulário de Caixa", true},
        {miFinanceiro, "Movimentação", "Banco", "TFrmControleBancario", M::Aba, "Formulário de Controle Bancário", true},
        {miFinanceiro, "Movimentação", "Cofre", "TFrmCofre", M::Aba, "Formulário de Controle do Cofre", true},
        {miFinanceiro, "Movimentação", "Vendas Cartão", "TFrmControleCartao", M::Aba, "Formulário de Controle de Cartão", true},
        {miFinanceiro, "Demonstrativo", "Faturamento", "TFrmDemonstrativos", M::Aba, "Formulário de Demonstrativos", true},
        {miFiscal, "Fiscal", "Sintegra", "TFrmSintegra", M::Modal, "Sintegra", true},
        {miConfig, "Configurações", "Empresa", "TFrmConfigEmpresa", M::Modal, "Configurações da Empresa", true},
        {miConfig, "Configurações", "Usuário", "TFrmUsuarios", M::Aba, "Formulário de Usuários", true},
        {miConfig, "Configurações", "Backup", "TFrmBackup", M::Modal, "Backup do Sistema", true},
        {miConfig, "Configurações", "Servidor", "TFrmServidorSistema", M::Modal, "Configurações do Servidor", false},
        {miConfig, "Outros", "Log de usuários", "TFrmUsuarioLog", M::Aba, "Formulário de Log de Usuários", true},
        {miConfig, "Outros", "Usuários On-Line", "TFrmUsuariosOnLine", M::Modal, "Usuários Online", true},
        {miConfig, "Outros", "Atualizações", "TFrmAtualiza", M::Modal, "Atualizações do Sistema", true},
        {miConfig, "Outros", "Sobre", "TFrmAboutBox", M::Modal, "Sobre o Sistema", true},
    };
    return lista;
}

// The title given to message boxes. PageControlChange and SetCaptionAplicacao set it together with
// the window title, so a box carries the name of the current tab.
QString TituloAplicacao() { return g_tituloAplicacao; }
void DefinirTituloAplicacao(const QString& titulo) { g_tituloAplicacao = titulo; }

void MostrarMensagem(const QString& texto)
{
    TDialogo d;
    d.Tipo = TTipoDialogo::Mensagem;
    d.Titulo = TituloAplicacao();
    d.Texto = texto;
    d.Icone = TIconeDialogo::Nenhum;
    TDialogService::CaixaMensagem(d, FrmPrincipal);
}

// Registering a name again replaces the earlier factory.
void RegistrarModuloDados(const QString& nome, TFabricaModulo fabrica)
{
    ModulosRegistrados().insert(nome, std::move(fabrica));
}

// Gives nullptr for a name that was not registered, so the result must be tested. The owner is
// handed to the factory as it is.
QObject* CriarModuloRegistrado(const QString& nome, QObject* dono)
{
    auto it = ModulosRegistrados().constFind(nome);
    return it == ModulosRegistrados().constEnd() ? nullptr : it.value()(dono);
}

// --- TAbaFormulario ------------------------------------------------------------------

TAbaFormulario::TAbaFormulario(QWidget* parent) : QWidget(parent)
{
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    auto* rolagem = new QScrollArea(this);
    rolagem->setObjectName(QStringLiteral("RolagemAba"));
    rolagem->setFrameShape(QFrame::NoFrame);
    // The content follows the tab's size; scroll bars appear when the tab is smaller than the
    // screen's minimum.
    rolagem->setWidgetResizable(true);
    m_conteudo = new QWidget;
    auto* lc = new QVBoxLayout(m_conteudo);
    lc->setContentsMargins(0, 0, 0, 0);
    // From here the scroll area owns m_conteudo, which was made without a parent.
    rolagem->setWidget(m_conteudo);
    l->addWidget(rolagem);
}

void TAbaFormulario::DefinirFormulario(QWidget* form)
{
    m_form = form;
    // Adding the form to the layout makes it a child of m_conteudo, so it is freed with the tab as
    // long as it stays docked. A null form just leaves the tab without a screen.
    if (form)
        m_conteudo->layout()->addWidget(form);
}

TAbaFormulario::~TAbaFormulario()
{
    // An undocked screen is not our child: free it with the tab.
    if (m_form && !isAncestorOf(m_form))
        delete m_form.data();
}

// --- Window --------------------------------------------------------------------------

TFrmPrincipal::TFrmPrincipal(QWidget* parent, bool iniciar) : QWidget(parent)
{
    // Set before anything is built, so a message box raised while the window is being made already
    // has its parent. With `iniciar` false the controls are made but FormCreate is not run.
    FrmPrincipal = this;
    CriarTela();
    if (iniciar)
        FormCreate();
}

TFrmPrincipal::~TFrmPrincipal()
{
    // Screens and tabs go before the data module they may still use. The window goes out of
    // sight first and the tabs from the last: no screen is laid out and drawn again only to be
    // freed, as the current tab would otherwise move to each next one.
    hide();
    for (int i = PageControl->count() - 1; i >= 0; --i) {
        QWidget* w = PageControl->widget(i);
        // removeTab detaches the page without freeing it; the delete that follows frees the tab
        // together with its screen.
        PageControl->removeTab(i);
        delete w;
    }
    // Cleared just when it still points here, so the end of one window does not wipe out the
    // pointer to a newer one.
    if (FrmPrincipal == this)
        FrmPrincipal = nullptr;
}

void TFrmPrincipal::CriarTela()
{
    setObjectName(QStringLiteral("FrmPrincipal"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    // The whole screen from the first start: without a window manager (or with one that ignores
    // "maximised") a frameless window keeps the size it was given.
    if (QScreen* tela = QGuiApplication::primaryScreen())
        setGeometry(tela->availableGeometry());
    else
        resize(1024, 700);

    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->setSpacing(0);

    PnlTopo = new QFrame(this);
    PnlTopo->setObjectName(QStringLiteral("PnlTopo"));
    PnlTopo->setFixedHeight(kAlturaTopo);
    Pintar(PnlTopo, kCorTopo);
    auto* topo = new QHBoxLayout(PnlTopo);
    topo->setContentsMargins(8, 0, 4, 0);
    LblTitulo = new QLabel(QStringLiteral("ERP - Caravo"), PnlTopo);
    LblTitulo->setStyleSheet(QStringLiteral("color: white; font-weight: bold; font-size: 16px;"));
    LblEmpresa = new QLabel(PnlTopo);
    LblEmpresa->setObjectName(QStringLiteral("LblEmpresa"));
    LblEmpresa->setStyleSheet(QStringLiteral("color: white;"));
    topo->addWidget(LblTitulo);
    topo->addWidget(LblEmpresa);
    topo->addStretch(1);
    for (const char* oculto : {"O. de Serviço", "APP", "Ajuda"}) {
        auto* b = BotaoPlano(QString::fromUtf8(oculto), PnlTopo);
        b->hide();
        topo->addWidget(b);
    }
    btnPDVTopo = BotaoPlano(QStringLiteral("PDV"), PnlTopo);
    btnPDVTopo->setObjectName(QStringLiteral("btnPDVTopo"));
    btnRelogin = BotaoPlano(QStringLiteral("Trocar usuário"), PnlTopo);
    btnRelogin->setObjectName(QStringLiteral("btnRelogin"));
    LblUsuario = new QLabel(PnlTopo);
    LblUsuario->setObjectName(QStringLiteral("LblUsuario"));
    LblUsuario->setStyleSheet(QStringLiteral("color: white; padding: 0 8px;"));
    btnMinimizar = BotaoPlano(QStringLiteral("—"), PnlTopo);
    btnMinimizar->setObjectName(QStringLiteral("btnMinimizar"));
    btnFechar = BotaoPlano(QStringLiteral("✕"), PnlTopo);
    btnFechar->setObjectName(QStringLiteral("btnFechar"));
    btnFechar->setToolTip(QStringLiteral("Encerrar o sistema"));
    for (QWidget* w : {static_cast<QWidget*>(btnPDVTopo), static_cast<QWidget*>(btnRelogin),
                       static_cast<QWidget*>(LblUsuario), static_cast<QWidget*>(btnMinimizar),
                       static_cast<QWidget*>(btnFechar)})
        topo->addWidget(w);
    raiz->addWidget(PnlTopo);

    auto* corpo = new QHBoxLayout();
    corpo->setContentsMargins(0, 0, 0, 0);
    corpo->setSpacing(0);
    PnlMenuLateral = new QFrame(this);
    PnlMenuLateral->setObjectName(QStringLiteral("PnlMenuLateral"));
    PnlMenuLateral->setFixedWidth(kLarguraMenuLarga);
    Pintar(PnlMenuLateral, kCorMenu);
    // The menu buttons stand in the side bar without a layout, so eventFilter has to place them
    // again whenever the bar changes size; it also hides the open sub-menu when the pointer enters
    // the bar.
    PnlMenuLateral->installEventFilter(this);
    corpo->addWidget(PnlMenuLateral);

    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    corpo->addWidget(PageControl, 1);
    raiz->addLayout(corpo, 1);

    PopupMenuPrincipal = new QMenu(this);
    PopupMenuPrincipal->setObjectName(QStringLiteral("PopupMenuPrincipal"));
    // "Fechar", "Fechar Todas Exceto Essa" and "Desacoplar" act on the current tab. The dashboard
    // can be neither closed nor undocked from here.
    PopupMenuPrincipal->addAction(QStringLiteral("Fechar"), this, [this] {
        if (auto* a = AbaAtiva(); a && a != FTabDashboard)
            FecharAba(a);
    });
    PopupMenuPrincipal->addAction(QStringLiteral("Fechar Todas"), this, [this] { FecharTodas(); });
    PopupMenuPrincipal->addAction(QStringLiteral("Fechar Todas Exceto Essa"), this,
                                  [this] { FecharAba(PageControl->currentWidget(), true); });
    PopupMenuPrincipal->addAction(QStringLiteral("Desacoplar"), this, [this] {
        if (auto* a = AbaAtiva(); a && a != FTabDashboard && a->Formulario()) {
            a->Formulario()->hide();
            DesacoplarAba(a);
        }
    });
    PageControl->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(PageControl, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { MostrarPopupAbas(PageControl->mapToGlobal(p)); });
    // The tab bar has its own signal, and its points must be mapped from the bar and not from
    // PageControl, or the menu would open in the wrong place.
    PageControl->tabBar()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(PageControl->tabBar(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { MostrarPopupAbas(PageControl->tabBar()->mapToGlobal(p)); });
    connect(PageControl, &QTabWidget::currentChanged, this, [this](int) { PageControlChange(); });

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    Timer1->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });

    // Must come after PnlMenuLateral and btnPDVTopo exist: the menu buttons are children of the
    // first, and AtualizarMenus sets the state of the second.
    CriarMenus();

    connect(btnFechar, &QPushButton::clicked, this, [this] { TerminarAplicacao(); });
    connect(btnMinimizar, &QPushButton::clicked, this, [this] { showMinimized(); });
    connect(btnRelogin, &QPushButton::clicked, this, [this] { Relogin(); });
    connect(btnPDVTopo, &QPushButton::clicked, this, [this] {
        // The shortcut presses the menu's own PDV button, so both take the same path, and a
        // disabled entry does nothing here either.
        if (QPushButton* b = BotaoEntrada(miVendas, QStringLiteral("PDV")))
            b->click();
    });
}

// Makes the seven group buttons with one hidden panel each, filled from EntradasMenu.
// m_botoesGrupo and m_paineis grow in step, so the same index in both means the same group;
// PainelMenu, BotaoMenu and SelecionaMenu rely on that.
void TFrmPrincipal::CriarMenus()
{
    btnMenu = BotaoPlano(QStringLiteral("☰"), PnlMenuLateral);
    btnMenu->setObjectName(QStringLiteral("btnMenu"));
    btnInicio = BotaoPlano(QStringLiteral("Ínicio"), PnlMenuLateral);
    btnInicio->setObjectName(QStringLiteral("btnInicio"));
    connect(btnMenu, &QPushButton::clicked, this, [this] { AlternarLarguraMenu(); });
    connect(btnInicio, &QPushButton::clicked, this, [this] { Inicio(); });

    // The three arrays run in parallel, and TMenuIndex must number the groups 1 to 7 in this same
    // order, since the loop casts k to it. A new group needs an element in each array and a change
    // to the limit 7 here and in the methods that test it.
    static const char* const grupos[] = {"Vendas", "Pessoas", "Estoque", "Compras", "Financeiro", "Fiscal",
                                         "Configurações"};
    static const char* const nomesBotoes[] = {"btnVendas", "btnPessoas", "btnEstoque", "btnCompras",
                                              "btnFinanceiro", "btnFiscal", "btnConfig"};
    static const char* const nomesPaineis[] = {"pnlMenuVendas", "pnlMenuPessoas", "pnlMenuEstoque",
                                               "pnlMenuCompras", "pnlMenuFinanceiro", "pnlMenuFiscal",
                                               "pnlMenuConfig"};
    for (int k = 1; k <= 7; ++k) {
        auto* b = BotaoPlano(QString::fromUtf8(grupos[k - 1]), PnlMenuLateral);
        b->setObjectName(QString::fromLatin1(nomesBotoes[k - 1]));
        b->setProperty("tag", k);
        const auto grupo = static_cast<TMenuIndex>(k);
        connect(b, &QPushButton::clicked, this, [this, b, grupo] { MenuButtonClick(b, grupo); });
        m_botoesGrupo.append(b);

        // A child of the window, not of the side bar, so that it can lie over the tabs instead of
        // being clipped to the bar's width.
        auto* painel = new QFrame(this);
        painel->setObjectName(QString::fromLatin1(nomesPaineis[k - 1]));
        Pintar(painel, kCorSubMenu);
        painel->setFixedWidth(kLarguraSubMenu);
        auto* l = new QVBoxLayout(painel);
        l->setContentsMargins(0, 4, 0, 4);
        l->setSpacing(0);
        QString cabecalho;
        for (const TEntradaMenu& e : EntradasMenu()) {
            if (e.Grupo != grupo)
                continue;
            // A title label is added when the heading changes: Pessoas gets "Pessoas" before
            // Clientes and "Outros" before Bancos, and the entries between them add none.
            if (e.Cabecalho != cabecalho) {
                cabecalho = e.Cabecalho;
                auto* titulo = new QLabel(cabecalho, painel);
                titulo->setStyleSheet(QStringLiteral("color: white; font-weight: bold; padding: 6px 8px 2px 8px;"));
                l->addWidget(titulo);
            }
            auto* be = BotaoPlano(e.Texto, painel);
            be->setFixedHeight(28);
            be->setVisible(e.Visivel);
            l->addWidget(be);
            // Points into the static table, so the lambda and m_botoesEntrada may keep it for the
            // life of the window.
            const TEntradaMenu* pe = &e;
            connect(be, &QPushButton::clicked, this, [this, pe] { AbrirEntrada(*pe); });
            m_botoesEntrada.append({pe, be});
        }
        // The panel belongs to no layout, so it has to take the height of its buttons here.
        painel->adjustSize();
        painel->hide();
        m_paineis.append(painel);
    }
    btnSair = BotaoPlano(QStringLiteral("Sair"), PnlMenuLateral);
    btnSair->setObjectName(QStringLiteral("btnSair"));
    connect(btnSair, &QPushButton::clicked, this, [this] { TerminarAplicacao(); });
    PosicionarBotoesMenu();
    AtualizarMenus();
}

// Stacks the buttons at 35 pixels each: btnMenu at 0, btnInicio at 35, the groups from 70 to 280.
// "Sair" sits at the bottom of the bar, at 665 for a height of 700, but never above 315, where it
// would cover the last group.
void TFrmPrincipal::PosicionarBotoesMenu()
{
    const int largura = FPnlExpandido ? kLarguraMenuLarga : kLarguraMenuEstreita;
    int y = 0;
    for (QPushButton* b : {btnMenu, btnInicio}) {
        b->setGeometry(0, y, largura, kAlturaBotaoMenu);
        y += kAlturaBotaoMenu;
    }
    for (QPushButton* b : m_botoesGrupo) {
        b->setGeometry(0, y, largura, kAlturaBotaoMenu);
        y += kAlturaBotaoMenu;
    }
    const int alturaMenu = qMax(PnlMenuLateral->height(), y + kAlturaBotaoMenu);
    btnSair->setGeometry(0, alturaMenu - kAlturaBotaoMenu, largura, kAlturaBotaoMenu);
}

// Gives the first match, which is not always a unique one: Financeiro has "Baixar" under both "A
// Receber" and "A Pagar", and this finds the former. Use the overload that takes the entry to tell
// them apart.
QPushButton* TFrmPrincipal::BotaoEntrada(TMenuIndex grupo, const QString& texto) const
{
    for (const auto& [e, b] : m_botoesEntrada)
        if (e->Grupo == grupo && e->Texto == texto)
            return b;
    return nullptr;
}

// Compares addresses, not contents: a copy of an entry finds nothing and gives nullptr.
QPushButton* TFrmPrincipal::BotaoEntrada(const TEntradaMenu& entrada) const
{
    for (const auto& [e, b] : m_botoesEntrada)
        if (e == &entrada)
            return b;
    return nullptr;
}

// miNone, or any value outside 1 to 7, gives nullptr.
QFrame* TFrmPrincipal::PainelMenu(TMenuIndex grupo) const
{
    return grupo >= 1 && grupo <= 7 ? m_paineis.at(grupo - 1) : nullptr;
}

QPushButton* TFrmPrincipal::BotaoMenu(TMenuIndex grupo) const
{
    return grupo >= 1 && grupo <= 7 ? m_botoesGrupo.at(grupo - 1) : nullptr;
}

// An entry is enabled when it names a class, has a way of opening and its class is in the
// registry. User rights are not looked at here; they are asked when the screen is opened.
// SelecionaMenu calls this before it shows a panel, so a class registered later is picked up.
void TFrmPrincipal::AtualizarMenus()
{
    for (const auto& [e, b] : m_botoesEntrada)
        b->setEnabled(!e->Classe.isEmpty() && e->Modo != TModoAbertura::Nenhum && ObterClasse(e->Classe));
    if (QPushButton* pdv = BotaoEntrada(miVendas, QStringLiteral("PDV")))
        btnPDVTopo->setEnabled(pdv->isEnabled());
}

void TFrmPrincipal::AbrirEntrada(const TEntradaMenu& entrada)
{
    switch (entrada.Modo) {
    case TModoAbertura::Aba:
        AbrirFormulario(entrada.Classe, entrada.NomeTela);
        break;
    case TModoAbertura::Modal:
        AbrirFormularioModal(entrada.Classe, entrada.NomeTela);
        break;
    case TModoAbertura::PDV:
        AbrirPDV();
        break;
    case TModoAbertura::Nenhum:
        break;
    }
}

void TFrmPrincipal::EsconderSubMenus()
{
    // Painting is held back so that hiding several panels costs one repaint.
    setUpdatesEnabled(false);
    for (QFrame* p : m_paineis)
        p->hide();
    setUpdatesEnabled(true);
}

// Puts each hidden panel beside its group button. With the wide bar the Vendas panel goes to x 150
// and y 115 (button at 70 plus the top bar's 45); with the narrow one x is 43.
void TFrmPrincipal::PosicionarSubMenus()
{
    // setFixedWidth changes the minimum width at once, while width() may keep the old value until
    // the layout runs.
    const int largura = PnlMenuLateral->minimumWidth();
    for (int k = 0; k < m_paineis.size(); ++k) {
        QFrame* p = m_paineis[k];
        p->move(largura, m_botoesGrupo[k]->y() + kAlturaTopo);
        p->hide();
    }
}

// Shows one group's panel after hiding all of them, so two are never open together. A value
// outside 1 to 7 just hides them, and choosing the open group again leaves it open.
void TFrmPrincipal::SelecionaMenu(TMenuIndex nMenu)
{
    setUpdatesEnabled(false);
    for (QFrame* p : m_paineis)
        p->hide();
    if (nMenu >= 1 && nMenu <= 7) {
        AtualizarMenus();
        QFrame* p = m_paineis[nMenu - 1];
        p->move(PnlMenuLateral->minimumWidth(), m_botoesGrupo[nMenu - 1]->y() + kAlturaTopo);
        // The panel overlaps the tabs, so it has to be brought above them.
        p->raise();
        p->show();
    }
    setUpdatesEnabled(true);
}

void TFrmPrincipal::MenuButtonClick(QObject* Sender, TMenuIndex AMenu)
{
    // With miNone the group comes from the "tag" property that CriarMenus put on the button; a
    // sender that is no button leaves it miNone, which closes the sub-menus.
    if (AMenu == miNone)
        if (auto* b = qobject_cast<QPushButton*>(Sender))
            AMenu = static_cast<TMenuIndex>(b->property("tag").toInt());
    SelecionaMenu(AMenu);
}

void TFrmPrincipal::AlternarLarguraMenu()
{
    EsconderSubMenus();
    // The new width is chosen from the old state (150 goes to 43, and 43 to 150). The flag turns
    // before the buttons are placed, as PosicionarBotoesMenu reads it, and the panels come last
    // because they follow both the bar's width and the buttons.
    PnlMenuLateral->setFixedWidth(FPnlExpandido ? kLarguraMenuEstreita : kLarguraMenuLarga);
    FPnlExpandido = !FPnlExpandido;
    PosicionarBotoesMenu();
    PosicionarSubMenus();
}

void TFrmPrincipal::Inicio()
{
    EsconderSubMenus();
    // The method is looked up by name, since FDashboard may be the plain QWidget home screen,
    // which has no such method.
    bool atualizar = FDashboard && FDashboard->metaObject()->indexOfMethod("AtualizarGrafico()") >= 0;
    if (auto* painel = qobject_cast<TFrmBaseHeranca*>(FDashboard.data())) {
        // the dashboard lives from start-up in its tab: each "Ínicio" is an opening of it and
        // asks its right before its figures are read (a hidden one reads them as it shows)
        if (!AberturaPermitida(painel->NomeClasse())) {
            painel->hide();
            atualizar = false;
        } else if (painel->isHidden()) {
            painel->show();
            atualizar = false;
        }
    }
    if (atualizar)
        QMetaObject::invokeMethod(FDashboard, "AtualizarGrafico");
    if (FTabDashboard)
        PageControl->setCurrentWidget(FTabDashboard);
}

void TFrmPrincipal::AjustarDashboard()
{
    // made at the first login, not with the window: the dashboard's browser control starts a
    // whole browser engine, which the person waiting for the login window need not wait for
    // (and its figures are a logged-in user's)
    CriarAbaDashboard();
    auto* painel = qobject_cast<TFrmBaseHeranca*>(FDashboard.data());
    // The plain home screen has no class name to ask rights for, so it stays as it is.
    if (!painel)
        return;
    // after a login the dashboard shows only to a user who may see it; no message here: the
    // user has not asked for it yet
    if (!DireitosTela(painel->NomeClasse()).Visualizar)
        painel->hide();
    else if (painel->isHidden())
        painel->show(); // reads its figures as it shows
    else
        AtualizarDashboard(); // another user or company arrived: the figures are theirs now
}

void TFrmPrincipal::AtualizarDashboard()
{
    // a hidden one reads its figures when it shows
    if (!FDashboard || FDashboard->isHidden() || FDashboard->metaObject()->indexOfMethod("AtualizarGrafico()") < 0)
        return;
    QMetaObject::invokeMethod(FDashboard, "AtualizarGrafico");
}

// Can be called repeatedly: the tab and the screen inside it are each made once. With `comTela`
// false just the tab is made, and a later call fills it.
void TFrmPrincipal::CriarAbaDashboard(bool comTela)
{
    auto* aba = qobject_cast<TAbaFormulario*>(FTabDashboard);
    if (!aba) {
        aba = new TAbaFormulario();
        aba->setObjectName(QStringLiteral("TabDashboard"));
        FTabDashboard = aba;
        const int idx = PageControl->addTab(aba, QStringLiteral("Dashboard"));
        PageControl->setTabVisible(idx, true);
        PageControl->setCurrentWidget(aba);
    }
    if (!comTela || FDashboard)
        return;
    QWidget* dash = nullptr;
    if (const TClasseRegistrada* c = ObterClasse(QStringLiteral("TFrmDashboard"))) {
        try {
            dash = c->Criar(aba);
        } catch (const std::exception& e) {
            // A dashboard that fails to start is reported and replaced by an empty home screen, so
            // the window still gets its first tab.
            TratarErroPadrao(e);
        }
    }
    if (!dash)
        dash = new QWidget(aba); // the home screen until the dashboard is built
    // As a plain Widget it is embedded in the tab; a class that sets window flags of its own would
    // otherwise open as a separate window.
    dash->setWindowFlags(Qt::Widget);
    dash->setAttribute(Qt::WA_DeleteOnClose, false); // it lives as long as its tab, even when refused
    aba->DefinirFormulario(dash);
    FDashboard = dash;
    // before a login nobody may see it (nor have its figures read): the login shows it
    // (AjustarDashboard) to a user who may
    if (Usuario->Logado() || !dash->inherits("TFrmBaseHeranca"))
        dash->show();
    else
        dash->hide(); // hidden on purpose: the tab showing does not show it
}

// --- Tabs ----------------------------------------------------------------------------

QList<TAbaFormulario*> TFrmPrincipal::Abas() const
{
    // A list by value, in tab order. It includes the tabs of undocked screens, which are hidden in
    // PageControl but not removed from it.
    QList<TAbaFormulario*> r;
    for (int i = 0; i < PageControl->count(); ++i)
        if (auto* a = qobject_cast<TAbaFormulario*>(PageControl->widget(i)))
            r.append(a);
    return r;
}

TAbaFormulario* TFrmPrincipal::AbaAtiva() const
{
    return qobject_cast<TAbaFormulario*>(PageControl->currentWidget());
}

void TFrmPrincipal::MostrarPopupAbas(const QPoint& pos)
{
    PopupMenuPrincipal->popup(pos);
}

// Opens a screen in a tab. The right is asked before the screen is constructed, so a refused user
// causes none of its code to run. Failures thrown by NovaAba end here: they go to the log and then
// to a message, both naming the screen by NomeFormulario.
void TFrmPrincipal::AbrirFormulario(const QString& ClasseForm, const QString& NomeFormulario)
{
    try {
        EsconderSubMenus();
        if (!AberturaPermitida(ClasseForm))
            return;
        NovaAba(ClasseForm, 0);
    } catch (const std::exception& e) {
        GetLogError().LogException(QStringLiteral("Erro ao abrir %1: ").arg(NomeFormulario), e, lsError);
        MostrarMensagem(QStringLiteral("Erro ao abrir %1: %2").arg(NomeFormulario, TextoDaExcecao(e)));
    }
}

void TFrmPrincipal::NovaAba(const QString& ClasseForm, int IndiceImagem)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Restores the cursor on each way out, including the early returns and a throw.
    struct Cursor { ~Cursor() { QApplication::restoreOverrideCursor(); } } cursor;
    const TClasseRegistrada* classe = ObterClasse(ClasseForm);
    if (!classe || !classe->Meta)
        throw ECrvException(QStringLiteral("a tela %1 não faz parte desta instalação.").arg(ClasseForm));
    QWidget* existente = nullptr;
    // A class already docked in a tab is brought to the front instead of being opened twice. An
    // undocked one does not count, so a second copy can be opened beside it; NumerarAbas then
    // tells them apart.
    if (!PodeAbrirFormulario(classe->Meta, existente)) {
        PageControl->setCurrentWidget(existente);
        return;
    }
    auto* aba = new TAbaFormulario();
    const int idx = PageControl->addTab(aba, QString());
    QWidget* form = classe->Criar(aba);
    form->hide();
    form->setWindowFlags(Qt::Widget);
    aba->DefinirFormulario(form);
    form->show();
    // Asked after show(), so that a refusal decided while the screen is being shown is seen as
    // well.
    if (auto* base = qobject_cast<TFrmBaseHeranca*>(form); base && base->Recusada()) {
        PageControl->removeTab(idx); // the screen said why; no tab stays behind
        delete aba;
        return;
    }
    // Taken after the screen has been shown, so a title set by its show code is the one used;
    // NumerarAbas may then add a number.
    PageControl->setTabText(idx, form->windowTitle());
    Q_UNUSED(IndiceImagem);
    PageControl->setTabVisible(idx, true);
    NumerarAbas(classe->Meta);
    PageControl->setCurrentWidget(aba);
    // Called directly as well, because setCurrentWidget sends no signal when the new tab is
    // already the current one, and the window title would then miss the text just set.
    PageControlChange();
    form->setVisible(true);
}

// False means the class already has a docked screen, and TabSheet receives its tab; with true
// TabSheet is left untouched. The meta-objects must be the same, so a derived screen counts as a
// different one.
bool TFrmPrincipal::PodeAbrirFormulario(const QMetaObject* ClasseForm, QWidget*& TabSheet) const
{
    for (TAbaFormulario* a : Abas())
        if (a->Acoplado() && a->Formulario()->metaObject() == ClasseForm) {
            TabSheet = a;
            return false;
        }
    return true;
}

bool TFrmPrincipal::PodeAbrirFormulario(const QString& ClasseForm, QWidget*& TabSheet) const
{
    for (TAbaFormulario* a : Abas())
        if (a->Acoplado() && QString::fromLatin1(a->Formulario()->metaObject()->className()) == ClasseForm) {
            TabSheet = a;
            return false;
        }
    return true;
}

// Numbers the tabs of one class when there are two or more, undocked ones included: a title T
// becomes "T (1)" and "T (2)". Each text is rebuilt from the screen's windowTitle, so running it
// again does not pile up suffixes.
void TFrmPrincipal::NumerarAbas(const QMetaObject* ClasseForm)
{
    QList<TAbaFormulario*> daClasse;
    for (TAbaFormulario* a : Abas())
        if (a->Formulario() && a->Formulario()->metaObject() == ClasseForm)
            daClasse.append(a);
    if (daClasse.size() <= 1)
        return;
    for (int n = 0; n < daClasse.size(); ++n)
        PageControl->setTabText(PageControl->indexOf(daClasse[n]),
                                daClasse[n]->Formulario()->windowTitle() + QStringLiteral(" (%1)").arg(n + 1));
}

// Rebuilds the window and application titles as caption, " - " and tab text; with no tab the last
// part is empty. Call it after changing the current tab's text, since currentChanged does not
// report that.
void TFrmPrincipal::PageControlChange()
{
    const int idx = PageControl->currentIndex();
    const QString titulo = FCaptionAplicacao + QStringLiteral(" - ") + (idx >= 0 ? PageControl->tabText(idx) : QString());
    setWindowTitle(titulo);
    DefinirTituloAplicacao(titulo);
    // A screen without a parent widget is an undocked window: it is shown again when its tab
    // becomes the current one.
    if (TAbaFormulario* a = AbaAtiva(); a && a->Formulario() && !a->Formulario()->parentWidget())
        a->Formulario()->show();
}

// Swaps the old caption for the new one where it stands, keeping the tab's part: with caption A,
// "A - Clientes" becomes "B - Clientes". When there was no caption before, the title stays as it
// is until PageControlChange builds it.
void TFrmPrincipal::SetCaptionAplicacao(const QString& valor)
{
    if (valor == FCaptionAplicacao)
        return;
    QString titulo = windowTitle();
    if (!FCaptionAplicacao.isEmpty()) {
        const int pos = titulo.indexOf(FCaptionAplicacao);
        if (pos >= 0)
            titulo.replace(pos, FCaptionAplicacao.size(), valor);
    }
    FCaptionAplicacao = valor;
    setWindowTitle(titulo);
    DefinirTituloAplicacao(titulo);
}

// Closes one tab if its screen agrees. The dashboard, a page that is not a TAbaFormulario and a
// tab without a screen are left alone, so callers need not filter them out.
void TFrmPrincipal::FecharAba(QWidget* Aba)
{
    auto* aba = qobject_cast<TAbaFormulario*>(Aba);
    if (!aba || aba == FTabDashboard || !aba->Formulario())
        return;
    QWidget* form = aba->Formulario();
    // The screen's own close check; a refusal keeps the tab.
    QCloseEvent pedido;
    // The event is sent by hand instead of calling close(), which would also hide the screen and,
    // with delete-on-close, free it; here it just answers yes or no. The event starts out
    // accepted, so a screen that does not object agrees.
    QApplication::sendEvent(form, &pedido);
    if (!pedido.isAccepted())
        return;
    const int idx = PageControl->indexOf(aba);
    // Picked before the removal shifts the indexes: the left neighbour, so closing tab 3 goes to
    // tab 2, or the dashboard when there is none.
    QWidget* proxima = idx > 0 ? PageControl->widget(idx - 1) : FTabDashboard;
    // The screen may be the one asking (its own exit button): free it once control is back.
    form->hide();
    PageControl->removeTab(idx);
    aba->hide();
    // The window owns the tab until the deferred delete runs, so it is freed even if the window
    // goes first.
    aba->setParent(this);
    aba->deleteLater();
    if (proxima)
        PageControl->setCurrentWidget(proxima);
    // what the screen did (a sale given up, a payment) shows on the dashboard
    AtualizarDashboard();
}

// The second parameter merely selects this overload; its value is not read, and false closes the
// other tabs too.
void TFrmPrincipal::FecharAba(QWidget* Aba, bool TodasExcetoEssa)
{
    Q_UNUSED(TodasExcetoEssa);
    // Runs from the last tab down, because each closing shifts the tabs after it. A screen that
    // refuses keeps its tab and the loop goes on with the rest.
    for (int i = PageControl->count() - 1; i >= 0; --i) {
        QWidget* w = PageControl->widget(i);
        if (w != Aba && w != FTabDashboard)
            FecharAba(w);
    }
}

// Asks each screen in turn, so tabs besides the dashboard may remain afterwards; a caller that
// needs them all gone has to check.
void TFrmPrincipal::FecharTodas()
{
    for (int i = PageControl->count() - 1; i >= 0; --i) {
        QWidget* w = PageControl->widget(i);
        if (w != FTabDashboard)
            FecharAba(w);
    }
}

// Turns a docked screen into a window of its own. Its tab stays in PageControl, just hidden, and
// still owns the screen: the destructor of TAbaFormulario frees one that is no longer its child.
// The "tag" property leads from the screen back to that tab.
void TFrmPrincipal::DesacoplarAba(QWidget* Aba)
{
    auto* aba = qobject_cast<TAbaFormulario*>(Aba);
    if (!aba || !aba->Formulario())
        return;
    QWidget* form = aba->Formulario();
    form->setProperty("tag", QVariant::fromValue<QObject*>(aba));
    // The field with the focus leaves this window with its screen: cleared here first, or this
    // window would go on pointing at it after the screen, closed as a window, frees it.
    QPointer<QWidget> foco = focusWidget();
    if (foco && form->isAncestorOf(foco))
        foco->clearFocus();
    else
        foco = nullptr;
    form->setParent(nullptr, Qt::Window); // sizeable frame of its own
    // Opens at its natural size, but at least 800 x 500.
    form->resize(form->sizeHint().expandedTo(QSize(800, 500)));
    PageControl->setTabVisible(PageControl->indexOf(aba), false);
    form->show();
    if (foco)
        foco->setFocus();
    if (QScreen* tela = QGuiApplication::primaryScreen()) {
        // a screen whose natural size is wider than the display opens at the display's size (its
        // grids scroll; its fields fit, as its minimum does), frame included (known once shown),
        // centred and never past an edge
        const QRect area = tela->availableGeometry();
        const QSize moldura = form->frameGeometry().size() - form->geometry().size();
        // With an area of 1280 x 720 at 0,0, a frame adding 2 x 30 and a screen of 1500 x 600, the
        // size becomes 1278 x 600 and, with its frame, is placed at 0,45. minimumSizeHint comes
        // last, so it wins over the display's limit.
        const QSize tamanho = form->size().boundedTo(area.size() - moldura).expandedTo(form->minimumSizeHint());
        form->resize(tamanho);
        QRect r(QPoint(), tamanho + moldura);
        r.moveCenter(area.center());
        // When the minimum exceeds the display, the centred rectangle starts before the area's
        // left or top edge; qMax then keeps the title bar and the left side within reach.
        form->move(qMax(r.left(), area.left()), qMax(r.top(), area.top()));
    }
}

// Runs a screen as a modal window and frees it afterwards. A failure while creating it goes
// through TratarErroPadrao; one while it is being shown is logged and reported under
// NomeFormulario, and the form is still freed.
void TFrmPrincipal::AbrirFormularioModal(const QString& ClasseForm, const QString& NomeFormulario)
{
    EsconderSubMenus();
    const TClasseRegistrada* classe = ObterClasse(ClasseForm);
    QPointer<QWidget> form;
    try {
        if (!classe)
            throw ECrvException(QStringLiteral("a tela %1 não faz parte desta instalação.").arg(ClasseForm));
        if (!AberturaPermitida(ClasseForm))
            return;
        form = classe->Criar(this);
    } catch (const std::exception& e) {
        TratarErroPadrao(e);
        return;
    }
    try {
        // It has the main window as parent, so without the Dialog flag it could be drawn inside it
        // instead of as a window.
        form->setWindowFlags(Qt::Dialog);
        ExibirModal(form);
    } catch (const std::exception& e) {
        GetLogError().LogException(QStringLiteral("Erro ao abrir %1: ").arg(NomeFormulario), e, lsError);
        MostrarMensagem(QStringLiteral("Erro ao abrir %1: %2").arg(NomeFormulario, TextoDaExcecao(e)));
    }
    // A form that freed itself on closing has left the QPointer null, and this delete then does
    // nothing.
    delete form.data();
    AtualizarDashboard();
}

// Opens the PDV modally, after the right has been checked and the query below run; the calling
// code goes on when the PDV closes.
void TFrmPrincipal::AbrirPDV()
{
    EsconderSubMenus();
    if (!AberturaPermitida(QStringLiteral("TFrmPDV")))
        return;
    if (BaseDados) {
        // Run afresh at each opening, for the company in use at that moment. Rows found bring up a
        // notice and nothing more: the PDV opens all the same.
        BaseDados->QryNFCe_OFF->Close();
        BaseDados->QryNFCe_OFF->ParamByName(QStringLiteral("EMPRESA")).SetAsInteger(Sistema->Empresa());
        BaseDados->QryNFCe_OFF->Open();
        if (!BaseDados->QryNFCe_OFF->IsEmpty())
            MsgInforma(QStringLiteral("Existem NFC-e OFFline emitidos em data anterior!\r\nSegundo normativa: "
                                      "É necessário transmiti-los\r\nem no máximo 24 horas após emissão."),
                       QStringLiteral("NFC-e OFFline"));
    }
    const TClasseRegistrada* classe = ObterClasse(QStringLiteral("TFrmPDV"));
    // An unregistered PDV ends quietly here; AtualizarMenus keeps both its buttons disabled in
    // that case.
    if (!classe)
        return;
    QPointer<QWidget> pdv = classe->Criar(this);
    pdv->setWindowFlags(Qt::Dialog);
    ExibirModal(pdv);
    delete pdv.data();
    AtualizarDashboard(); // the sales made, or given up, there
}

// --- Events --------------------------------------------------------------------------

bool TFrmPrincipal::eventFilter(QObject* obj, QEvent* ev)
{
    // The filter just watches: the event still goes on to the bar. Enter arrives, for example,
    // when the pointer comes back from a sub-menu, and closes it.
    if (obj == PnlMenuLateral) {
        if (ev->type() == QEvent::Enter)
            EsconderSubMenus();
        else if (ev->type() == QEvent::Resize)
            PosicionarBotoesMenu();
    }
    return QWidget::eventFilter(obj, ev);
}

void TFrmPrincipal::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    PosicionarBotoesMenu();
}

void TFrmPrincipal::closeEvent(QCloseEvent* e)
{
    // The window closes only through the program's exit.
    if (!m_encerrado) {
        e->ignore();
        TerminarAplicacao();
        return;
    }
    e->accept();
}

void TFrmPrincipal::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    if (!m_mostrado) {
        // Set before FormShow, so a show event that arrives while it runs, or after a minimise,
        // does not start it again. A window built with `iniciar` false can be shown without the
        // start-up steps.
        m_mostrado = true;
        if (m_iniciado)
            FormShow();
    }
}

void TratarErroPadrao(const std::exception& e)
{
    TDialogo d;
    d.Tipo = TTipoDialogo::Erro;
    d.Titulo = TituloAplicacao();
    d.Texto = TextoDaExcecao(e);
    d.Icone = TIconeDialogo::Erro;
    // Recorded before the box opens, so the record does not wait for the user to close it.
    RegistrarFalha(d.Texto, e);
    TDialogService::CaixaMensagem(d, FrmPrincipal);
}

