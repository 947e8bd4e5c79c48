#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QTimer>
#include <QFrame>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <gtest/gtest.h>

#include "Classe.Usuario.h"
#include "CrvException.h"
#include "RegistroClasses.h"
#include "support/DialogAnswerer.h"
#include "uPrincipal.h"

using caravo::test::DialogAnswerer;

namespace {

// Stand-ins for screens of other subsystems, registered under the names the menu opens.
class TTelaClientes : public QWidget
{
    Q_OBJECT
public:
    explicit TTelaClientes(QWidget* p = nullptr) : QWidget(p) { setWindowTitle("Cadastro de Clientes"); }
};

class TTelaProdutos : public QWidget
{
    Q_OBJECT
public:
    explicit TTelaProdutos(QWidget* p = nullptr) : QWidget(p) { setWindowTitle("Cadastro de Produtos"); }
    // Static so that a test can switch refusal on without holding the instance the window created;
    // SetUp puts it back to false.
    static inline bool recusar = false;

protected:
    // An ignored close event makes QWidget::close() return false and leaves the widget open, which
    // is how a screen vetoes the closing of its tab.
    void closeEvent(QCloseEvent* e) override { recusar ? e->ignore() : e->accept(); }
};

class TTelaGrupos : public QWidget
{
    Q_OBJECT
public:
    explicit TTelaGrupos(QWidget* p = nullptr) : QWidget(p) { setWindowTitle("Grupo de Produtos"); }
};

// A screen whose natural size is wider and taller than any display (a register with many columns).
class TTelaLarga : public QWidget
{
    Q_OBJECT
public:
    explicit TTelaLarga(QWidget* p = nullptr) : QWidget(p) { setWindowTitle("Sub-Grupo de Produtos"); }
    // The wide hint forces the undocking code to shrink the window, while the 500x300 minimum is
    // the floor DesacopladaCabeNaTela checks afterwards.
    QSize sizeHint() const override { return {2400, 1400}; }
    QSize minimumSizeHint() const override { return {500, 300}; }
};

// A screen as the program's are: freed when closed, a field to type in.
class TTelaComCampo : public QWidget
{
    Q_OBJECT
public:
    // The field is a child of the screen and dies with it, so a test that closes the screen has to
    // watch it through a QPointer.
    explicit TTelaComCampo(QWidget* p = nullptr) : QWidget(p), campo(new QLineEdit(this))
    {
        setWindowTitle("Cadastro de Clientes");
        setAttribute(Qt::WA_DeleteOnClose);
    }
    QLineEdit* campo;
};

// A screen that counts the times it is laid out to be shown.
class TTelaContaExibicoes : public QWidget
{
    Q_OBJECT
public:
    explicit TTelaContaExibicoes(QWidget* p = nullptr) : QWidget(p) { setWindowTitle("Grupo de Produtos"); }
    // One counter for this class and the one derived from it, so a showing of either screen adds
    // to the same total.
    static inline int exibicoes = 0;

protected:
    void showEvent(QShowEvent* e) override
    {
        QWidget::showEvent(e);
        ++exibicoes;
    }
};

// Has its own meta-object and so counts as a different class: with one tab per class, two distinct
// types are needed to get two counting screens open at once.
class TOutraTelaContaExibicoes : public TTelaContaExibicoes
{
    Q_OBJECT
public:
    using TTelaContaExibicoes::TTelaContaExibicoes;
};

class TTelaQuebrada : public QWidget
{
    Q_OBJECT
public:
    // Throwing from the constructor means no screen ever exists; the message text reappears in the
    // error dialog that ErroAoAbrirTelaMostraELogaEDeixaAba reads.
    explicit TTelaQuebrada(QWidget* p = nullptr) : QWidget(p) { throw ECrvException("tabela ausente"); }
};

// A modal screen that closes itself once shown (a plain widget freed on close, or a dialog).
class TTelaModal : public QWidget
{
    Q_OBJECT
public:
    explicit TTelaModal(QWidget* p = nullptr) : QWidget(p)
    {
        setWindowTitle("Sintegra");
        setAttribute(Qt::WA_DeleteOnClose);
        // Raised here and lowered in the destructor, so zero after the screen was opened means it
        // was also freed.
        ++vivas;
    }
    ~TTelaModal() override { --vivas; }
    static inline int vivas = 0;
    static inline bool modal = false;

protected:
    void showEvent(QShowEvent* e) override
    {
        QWidget::showEvent(e);
        // Recorded while the screen is showing, since the object is already destroyed when the
        // test looks at the result.
        modal = isModal() && isWindow();
        // The zero timer defers the close until an event loop runs, so the screen finishes showing
        // first and whoever waits on it is then released.
        QTimer::singleShot(0, this, &QWidget::close);
    }
};

// Unlike TTelaModal it does not set WA_DeleteOnClose, so accepting it merely hides it; vivos
// returns to zero only if the code that opened the dialog deletes it.
class TDialogoModal : public QDialog
{
    Q_OBJECT
public:
    explicit TDialogoModal(QWidget* p = nullptr) : QDialog(p) { ++vivos; }
    ~TDialogoModal() override { --vivos; }
    static inline int vivos = 0;

protected:
    void showEvent(QShowEvent* e) override
    {
        QDialog::showEvent(e);
        QTimer::singleShot(0, this, &QDialog::accept);
    }
};

// Ties a form name to the meta-object of T and to a factory that builds T with the given owner as
// parent. Tests call it again for a name SetUp already registered and rely on the later
// registration winning.
template <class T>
void Registrar(const char* nome)
{
    RegistrarClasse(QString::fromLatin1(nome), &T::staticMetaObject, [](QWidget* dono) -> QWidget* { return new T(dono); });
}

void RegistrarTelas()
{
    Registrar<TTelaClientes>("TFrmClientes");
    Registrar<TTelaProdutos>("TFrmProdutos");
    Registrar<TTelaGrupos>("TFrmCadGrupos");
    Registrar<TTelaLarga>("TFrmCadSubGrupo");
    Registrar<TTelaQuebrada>("TFrmTabelaNCM");
    Registrar<TTelaModal>("TFrmSintegra");
    Registrar<TDialogoModal>("TFrmCarneImprimir");
}

// deleteLater() and WA_DeleteOnClose only post a DeferredDelete event, and a test body does not
// return to an event loop that would handle it. Sending those events for all receivers makes the
// deletions happen now, so a QPointer can be checked on the next line.
void Apagar()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class Principal : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegistrarTelas();
        // no database here: the master, whose rights are not read, is logged in
        Usuario->SetMaster(true);
        TTelaProdutos::recusar = false;
        // Exit codes are collected in place of ending the process. The lambda captures the
        // fixture, so TearDown must clear it before the fixture dies.
        TFrmPrincipal::FinalizarProcesso = [this](int c) { codigos.append(c); };
        p = std::make_unique<TFrmPrincipal>(nullptr, false);
        p->CriarAbaDashboard();
        p->resize(1200, 800);
        // A child widget reports isVisible() only when its ancestors are shown too, so the panel
        // and button checks depend on this.
        p->show();
    }
    void TearDown() override
    {
        // The window goes first, while the hook and the login are still in place, and then
        // whatever deletions its destruction posted.
        p.reset();
        Apagar();
        TFrmPrincipal::FinalizarProcesso = {};
        Usuario->SetMaster(false);
    }

    // Selects the group first because that opens its panel and refreshes which entries are
    // enabled. The enabled check matters since click() on a disabled button silently does nothing.
    // A failed ASSERT leaves this helper but not the calling test, which carries on with its next
    // line.
    void Clicar(TMenuIndex grupo, const char* entrada)
    {
        p->SelecionaMenu(grupo);
        QPushButton* b = p->BotaoEntrada(grupo, QString::fromUtf8(entrada));
        ASSERT_TRUE(b) << entrada;
        ASSERT_TRUE(b->isEnabled()) << entrada;
        b->click();
    }
    void Popup(const char* texto)
    {
        // The text must match in full, so "Fechar" does not trigger "Fechar Todas". Pending
        // deletions are flushed before returning, which lets callers check at once what was freed.
        for (QAction* a : p->PopupMenuPrincipal->actions())
            if (a->text() == QString::fromUtf8(texto)) {
                a->trigger();
                Apagar();
                return;
            }
        FAIL() << texto;
    }
    // Lists the tabs in order and marks the hidden ones, so an undocked screen, whose tab remains
    // but is not visible, can be told from a closed one.
    QStringList Abas() const
    {
        QStringList r;
        for (int i = 0; i < p->PageControl->count(); ++i)
            r << p->PageControl->tabText(i) + (p->PageControl->isTabVisible(i) ? "" : "[oculta]");
        return r;
    }
    QString Ativa() const { return p->PageControl->tabText(p->PageControl->currentIndex()); }

    TGuardaRegistroClasses registro; // the screens a test registers go with it
    std::unique_ptr<TFrmPrincipal> p;
    QList<int> codigos;
};

} // namespace

TEST_F(Principal, UmaAbaPorClasseEAtiva)
{
    Clicar(miPessoas, "Clientes");
    Clicar(miEstoque, "Produtos");
    // The second request for the same class must bring its existing tab to the front instead of
    // adding a third screen.
    Clicar(miPessoas, "Clientes");
    EXPECT_EQ(Abas(), QStringList({"Dashboard", "Cadastro de Clientes", "Cadastro de Produtos"}));
    EXPECT_EQ(Ativa(), "Cadastro de Clientes");
    EXPECT_EQ(p->windowTitle(), " - Cadastro de Clientes");
    EXPECT_EQ(TituloAplicacao(), " - Cadastro de Clientes");
    // Opening a screen hides the sub-menu panels.
    EXPECT_FALSE(p->PainelMenu(miPessoas)->isVisible());
}

TEST_F(Principal, FecharNuncaFechaDashboardEFecharTodas)
{
    Clicar(miPessoas, "Clientes");
    Clicar(miEstoque, "Produtos");
    Clicar(miEstoque, "Grupo");
    p->PageControl->setCurrentIndex(0);
    EXPECT_EQ(p->windowTitle(), " - Dashboard");
    Popup("Fechar");
    EXPECT_EQ(Abas().size(), 4);
    // Called directly as well, so the dashboard is shown to be protected in FecharAba itself and
    // not just through the popup.
    p->FecharAba(p->FTabDashboard);
    EXPECT_EQ(Abas().size(), 4);

    // A screen that refuses keeps its tab; the others close.
    TTelaProdutos::recusar = true;
    Popup("Fechar Todas");
    EXPECT_EQ(Abas(), QStringList({"Dashboard", "Cadastro de Produtos"}));
    TTelaProdutos::recusar = false;
    Popup("Fechar Todas");
    EXPECT_EQ(Abas(), QStringList({"Dashboard"}));
    EXPECT_EQ(Ativa(), "Dashboard");
}

TEST_F(Principal, FecharAtivaAAnteriorOuODashboard)
{
    Clicar(miPessoas, "Clientes");
    Clicar(miEstoque, "Produtos");
    Clicar(miEstoque, "Grupo");
    Popup("Fechar"); // Grupo: the tab before it becomes active
    EXPECT_EQ(Ativa(), "Cadastro de Produtos");
    // Tabs are now Dashboard, Clientes, Produtos, so index 1 is Clientes. Closing it must activate
    // the Dashboard at index 0, not Produtos, which slides into index 1.
    p->PageControl->setCurrentIndex(1);
    Popup("Fechar"); // the first after the dashboard
    EXPECT_EQ(Ativa(), "Dashboard");
    EXPECT_EQ(Abas(), QStringList({"Dashboard", "Cadastro de Produtos"}));
}

TEST_F(Principal, FecharTodasExcetoEssa)
{
    Clicar(miPessoas, "Clientes");
    Clicar(miEstoque, "Produtos");
    Clicar(miEstoque, "Grupo");
    // Index 2 is Produtos; the dashboard survives along with it although it is not the tab being
    // kept.
    p->PageControl->setCurrentIndex(2);
    Popup("Fechar Todas Exceto Essa");
    EXPECT_EQ(Abas(), QStringList({"Dashboard", "Cadastro de Produtos"}));
}

TEST_F(Principal, DesacoplarENumerarAbas)
{
    Clicar(miPessoas, "Clientes");
    auto* aba = qobject_cast<TAbaFormulario*>(p->PageControl->currentWidget());
    ASSERT_TRUE(aba);
    QPointer<QWidget> solto = aba->Formulario();
    Popup("Desacoplar");
    ASSERT_TRUE(solto);
    EXPECT_TRUE(solto->isWindow());
    EXPECT_TRUE(solto->isVisible());
    EXPECT_EQ(Abas(), QStringList({"Dashboard", "Cadastro de Clientes[oculta]"}));

    // The undocked screen no longer counts: a second tab opens and both get numbers.
    Clicar(miPessoas, "Clientes");
    EXPECT_EQ(Abas(), QStringList({"Dashboard", "Cadastro de Clientes (1)[oculta]", "Cadastro de Clientes (2)"}));
    QWidget* existente = nullptr;
    // Takes the class name, not the registered form name. It refuses a new tab and returns the
    // docked one at index 2, passing over the hidden tab at index 1.
    EXPECT_FALSE(p->PodeAbrirFormulario("TTelaClientes", existente));
    EXPECT_EQ(existente, p->PageControl->widget(2));

    // Closing every tab frees the undocked screen with its tab.
    Popup("Fechar Todas");
    EXPECT_FALSE(solto);
    EXPECT_EQ(Abas(), QStringList({"Dashboard"}));
}

// Undocked, a screen wider than the display opens at the display's size (its minimum kept), inside it.
TEST_F(Principal, DesacopladaCabeNaTela)
{
    Clicar(miEstoque, "Sub-Grupo");
    auto* aba = qobject_cast<TAbaFormulario*>(p->PageControl->currentWidget());
    ASSERT_TRUE(aba);
    QPointer<QWidget> solto = aba->Formulario();
    Popup("Desacoplar");
    ASSERT_TRUE(solto && solto->isWindow());
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // frameGeometry() includes the window decorations, so the title bar and borders have to fit on
    // the display as well.
    const QRect janela = solto->frameGeometry();
    EXPECT_TRUE(area.contains(janela)) << janela.width() << "x" << janela.height() << "+" << janela.x() << "+" << janela.y()
                                       << " na tela " << area.width() << "x" << area.height();
    EXPECT_GE(solto->width(), 500);
    EXPECT_GE(solto->height(), 300);
    Popup("Fechar Todas");
    EXPECT_FALSE(solto);
}

// The field with the focus goes with its undocked screen: closed as a window, the screen leaves the
// main window pointing at nothing, and the next screens open into it.
TEST_F(Principal, TelaDesacopladaFechadaNaoDeixaFocoNaJanela)
{
    // Replaces the screen SetUp registered under this name; the static_cast below is valid only
    // because of it.
    Registrar<TTelaComCampo>("TFrmClientes");
    Clicar(miPessoas, "Clientes");
    auto* aba = qobject_cast<TAbaFormulario*>(p->PageControl->currentWidget());
    ASSERT_TRUE(aba);
    QPointer<QWidget> solta = aba->Formulario();
    QPointer<QLineEdit> campo = static_cast<TTelaComCampo*>(solta.data())->campo;
    campo->setFocus(); // the person was typing in it
    ASSERT_EQ(p->focusWidget(), campo.data());
    p->DesacoplarAba(aba);
    ASSERT_TRUE(solta && solta->isWindow());
    EXPECT_EQ(solta->focusWidget(), campo.data()) << "the field keeps the focus in its own window";
    // WA_DeleteOnClose posts the deletion, and Apagar() carries it out, taking the field along.
    solta->close();
    Apagar();
    ASSERT_TRUE(solta.isNull());
    // compared, never followed: a freed field would be an address no child of the window has
    QWidget* foco = p->focusWidget();
    EXPECT_TRUE(!foco || p->findChildren<QWidget*>().contains(foco));
    Clicar(miEstoque, "Produtos");
    Clicar(miPessoas, "Clientes");
    EXPECT_EQ(Ativa(), "Cadastro de Clientes");
}

TEST_F(Principal, DesacoplarDashboardNaoFazNada)
{
    Popup("Desacoplar");
    EXPECT_EQ(Abas(), QStringList({"Dashboard"}));
    EXPECT_FALSE(p->FDashboard->isWindow());
}

TEST_F(Principal, CaptionAplicacaoNoTitulo)
{
    Clicar(miPessoas, "Clientes");
    p->SetCaptionAplicacao("Caravo"); // nothing to replace yet
    EXPECT_EQ(p->windowTitle(), " - Cadastro de Clientes");
    p->PageControl->setCurrentIndex(0);
    EXPECT_EQ(p->windowTitle(), "Caravo - Dashboard");
    // The title changes in place, with no tab switch: the old caption "Caravo" is found and
    // replaced.
    p->SetCaptionAplicacao("Loja 2");
    EXPECT_EQ(p->windowTitle(), "Loja 2 - Dashboard");
    EXPECT_EQ(TituloAplicacao(), "Loja 2 - Dashboard");
}

TEST_F(Principal, MenuSoLigaTelasRegistradas)
{
    p->SelecionaMenu(miPessoas);
    QPushButton* fornecedor = p->BotaoEntrada(miPessoas, "Fornecedor");
    ASSERT_TRUE(fornecedor);
    EXPECT_TRUE(fornecedor->isVisible());
    EXPECT_FALSE(fornecedor->isEnabled());
    Registrar<TTelaGrupos>("TFrmFornecedor");
    // The enabled state is read again when the group is selected, so the new registration shows up
    // only after this call.
    p->SelecionaMenu(miPessoas);
    EXPECT_TRUE(fornecedor->isEnabled());

    p->SelecionaMenu(miCompras);
    EXPECT_FALSE(p->BotaoEntrada(miCompras, "Pedido")->isVisible());
    EXPECT_TRUE(p->BotaoEntrada(miCompras, "Entrada XML")->isVisible());
    p->SelecionaMenu(miConfig);
    EXPECT_FALSE(p->BotaoEntrada(miConfig, "Servidor")->isVisible());
    // Pins the total number of menu entries; adding or removing one means updating this figure.
    EXPECT_EQ(EntradasMenu().size(), 42);
}

TEST_F(Principal, SubMenusAcompanhamOMenuLateral)
{
    // Relies on the groups from miVendas to miConfig having consecutive values. Each click must
    // leave exactly one panel open, placed at the side menu's 150 pixel width and 45 pixels below
    // its button's top.
    for (int k = miVendas; k <= miConfig; ++k) {
        const auto g = static_cast<TMenuIndex>(k);
        p->BotaoMenu(g)->click();
        for (int j = miVendas; j <= miConfig; ++j)
            EXPECT_EQ(p->PainelMenu(static_cast<TMenuIndex>(j))->isVisible(), j == k);
        EXPECT_EQ(p->PainelMenu(g)->pos(), QPoint(150, p->BotaoMenu(g)->y() + 45));
    }
    p->SelecionaMenu(miNone);
    EXPECT_FALSE(p->PainelMenu(miConfig)->isVisible());

    p->btnMenu->click(); // narrow
    EXPECT_EQ(p->PnlMenuLateral->width(), 43);
    p->SelecionaMenu(miFiscal);
    EXPECT_EQ(p->PainelMenu(miFiscal)->x(), 43);
    // Closed panels move with the side menu too, so they are in place when next opened.
    EXPECT_EQ(p->PainelMenu(miVendas)->x(), 43);
    p->btnMenu->click(); // wide again
    EXPECT_EQ(p->PnlMenuLateral->width(), 150);
    EXPECT_EQ(p->PainelMenu(miFiscal)->x(), 150);
    EXPECT_FALSE(p->PainelMenu(miFiscal)->isVisible());
}

TEST_F(Principal, ErroAoAbrirTelaMostraELogaEDeixaAba)
{
    // Must exist before the click, so that it is there to answer the dialog raised while the
    // screen opens.
    DialogAnswerer respostas;
    Clicar(miEstoque, "NCM | CST");
    ASSERT_EQ(respostas.Quantidade(), 1);
    EXPECT_EQ(respostas.Ultimo().Texto, "Erro ao abrir Formulário de NCM: tabela ausente");
    // The tab made for it stays, without a screen, and cannot be closed.
    ASSERT_EQ(Abas().size(), 2);
    p->FecharAba(p->PageControl->widget(1));
    EXPECT_EQ(Abas().size(), 2);
}

TEST_F(Principal, TelasModaisSaoMostradasELiberadas)
{
    Clicar(miFiscal, "Sintegra");
    EXPECT_TRUE(TTelaModal::modal);
    // No deferred deletion is flushed here, so the screen has to be gone by the time the click
    // returns.
    EXPECT_EQ(TTelaModal::vivas, 0);
    Clicar(miFinanceiro, "Carnês");
    EXPECT_EQ(TDialogoModal::vivos, 0);
    EXPECT_EQ(Abas(), QStringList({"Dashboard"}));
}

TEST_F(Principal, SairPerguntaAntes)
{
    DialogAnswerer respostas;
    respostas.Responder(false);
    p->btnSair->click();
    ASSERT_EQ(respostas.Quantidade(), 1);
    EXPECT_EQ(respostas.Ultimo().Tipo, TTipoDialogo::Confirmacao);
    EXPECT_EQ(respostas.Ultimo().Cabecalho, "Deseja sair do sistema?");
    EXPECT_FALSE(p->Encerrado());
    EXPECT_TRUE(codigos.isEmpty());

    respostas.Responder(true);
    p->btnFechar->click();
    EXPECT_TRUE(p->Encerrado());
    // A single zero also shows that the refused attempt recorded nothing.
    EXPECT_EQ(codigos, QList<int>({0}));
}

// Leaving with the home tab in front and screens open behind it: the screens are freed without
// being shown one after the other as each tab in front goes.
TEST_F(Principal, SaidaNaoExibeAsTelasQueLibera)
{
    Registrar<TTelaContaExibicoes>("TFrmCadGrupos");
    Registrar<TOutraTelaContaExibicoes>("TFrmCadSubGrupo");
    Clicar(miEstoque, "Grupo");
    Clicar(miEstoque, "Sub-Grupo");
    ASSERT_EQ(p->PageControl->count(), 3);
    p->PageControl->setCurrentIndex(0);
    // Opening the two screens already counted their showings, so the count restarts just before
    // the window is destroyed.
    TTelaContaExibicoes::exibicoes = 0;
    p.reset();
    EXPECT_EQ(TTelaContaExibicoes::exibicoes, 0);
}

#include "PrincipalTest.moc"
