#include "uDashboard.h"

#include <QEvent>
#include <QTextBrowser>
#include <QTimer>
#include <unistd.h>
#include <QUrl>
#include <QVBoxLayout>

#ifdef CARAVO_WEBENGINE
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>
#endif

#include "App.SQL.h"
#include "Classe.Sistema.h"
#include "ControlesTela.h"
#include "RegistroClasses.h"
#include "uAdministracao.h"
#include "uDashboardPagina.h"
#include "uPrincipal.h"

#ifdef CARAVO_WEBENGINE
namespace {
// The pages load their scripts and fonts from local files: any other request is refused.
class TSomenteArquivos : public QWebEngineUrlRequestInterceptor
{
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        const QString esquema = info.requestUrl().scheme();
        if (esquema != u"file" && esquema != u"data" && esquema != u"about")
            info.block(true);
    }
};

void AcrescentarOpcaoNavegador(const QByteArray& opcao)
{
    const QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.contains(opcao))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", (flags + ' ' + opcao).trimmed());
}

// True when OpenGL is drawn by a graphics card: not on the platforms without windows, not when no
// context can be made, not with Mesa's software rasterisers (what a virtual X server offers).
bool OpenGLPorHardware()
{
    const QString plataforma = QGuiApplication::platformName();
    if (plataforma == QLatin1String("offscreen") || plataforma == QLatin1String("minimal"))
        return false;
    QOpenGLContext contexto;
    if (!contexto.create())
        return false;
    QOffscreenSurface superficie;
    superficie.setFormat(contexto.format());
    superficie.create();
    if (!superficie.isValid() || !contexto.makeCurrent(&superficie))
        return false;
    const QByteArray placa = reinterpret_cast<const char*>(contexto.functions()->glGetString(GL_RENDERER));
    contexto.doneCurrent();
    const QByteArray p = placa.toLower();
    return !p.isEmpty() && !p.contains("llvmpipe") && !p.contains("softpipe") && !p.contains("software") &&
           !p.contains("swrast");
}

// Once, before the first browser control: without hardware OpenGL the engine's GPU path leaves
// the page blank, so the engine and the control it draws into render in software.
void PrepararRenderizacao()
{
    static const bool feito = [] {
        // The browser engine refuses to start as root with its sandbox on; the pages it shows are
        // the program's own, loaded from local files only (see the interceptor).
        if (::geteuid() == 0)
            AcrescentarOpcaoNavegador("--no-sandbox");
        if (!OpenGLPorHardware()) {
            AcrescentarOpcaoNavegador("--disable-gpu");
            QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        }
        return true;
    }();
    Q_UNUSED(feito);
}
} // namespace
#endif

QWidget* CriarNavegador(QWidget* pai)
{
#ifdef CARAVO_WEBENGINE
    PrepararRenderizacao();
    auto* v = new QWebEngineView(pai);
    static auto* filtro = new TSomenteArquivos(QWebEngineProfile::defaultProfile());
    QWebEngineProfile::defaultProfile()->setUrlRequestInterceptor(filtro);
    return v;
#else
    return new QTextBrowser(pai);
#endif
}

void MostrarPagina(QWidget* navegador, const QString& html)
{
#ifdef CARAVO_WEBENGINE
    if (auto* v = qobject_cast<QWebEngineView*>(navegador)) {
        v->setHtml(html, QUrl(QStringLiteral("file:///")));
        return;
    }
#endif
    if (auto* t = qobject_cast<QTextBrowser*>(navegador))
        t->setHtml(html);
}

TFrmDashboard::TFrmDashboard(QWidget* parent) : TFrmBaseHeranca(parent)
{
    setWindowTitle(QStringLiteral("Dashboard"));
    FrmFrameBarraTop1->hide();
    WebBrowser1 = CriarNavegador(this);
    WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
    LayoutPrincipal->addWidget(WebBrowser1, 1);
    // other terminals sell while this page stays in view: it reads the figures again by itself
    TimerAtualizar = new QTimer(this);
    TimerAtualizar->setObjectName(QStringLiteral("TimerAtualizar"));
    TimerAtualizar->setInterval(kIntervaloAtualizacaoMs);
    connect(TimerAtualizar, &QTimer::timeout, this, [this] {
        if (!isVisible() || Pagina.isEmpty())
            return;
        // stopped while it reads: a message about a failure waits for its answer before the next
        TimerAtualizar->stop();
        ExecutarAcao([this] { AtualizarSeMudou(); });
        if (isVisible())
            TimerAtualizar->start();
    });
}

TFrmDashboard::~TFrmDashboard() = default;

void TFrmDashboard::FormCreate() { AtualizarGrafico(); }

void TFrmDashboard::AtualizarSeMudou()
{
    // a message shown while reading re-activates the window; without a connection (a restore,
    // a reconnection) there is nothing to read
    if (m_atualizando || !ConexaoPrincipal() || !ConexaoPrincipal()->Connected())
        return;
    m_atualizando = true;
    struct Fim { bool& f; ~Fim() { f = false; } } fim{m_atualizando};
    GeraDados();
    const QString nova = GerarPaginaDashboard(Dados);
    if (nova == Pagina)
        return;
    Pagina = nova;
    MostrarPagina(WebBrowser1, Pagina);
}

void TFrmDashboard::showEvent(QShowEvent* e)
{
    TFrmBaseHeranca::showEvent(e);
    TimerAtualizar->start();
    if (!Pagina.isEmpty()) // the first showing follows the build of its creation
        ExecutarAcao([this] { AtualizarSeMudou(); });
}

void TFrmDashboard::hideEvent(QHideEvent* e)
{
    TimerAtualizar->stop();
    TFrmBaseHeranca::hideEvent(e);
}

void TFrmDashboard::changeEvent(QEvent* e)
{
    TFrmBaseHeranca::changeEvent(e);
    // its window active again: a sale screen or a dialog over it closed
    if (e->type() == QEvent::ActivationChange && isActiveWindow() && isVisible() && !Pagina.isEmpty())
        ExecutarAcao([this] { AtualizarSeMudou(); });
}

void TFrmDashboard::GeraDados()
{
    // read at each load: a right changed on another terminal counts at the next one
    TDadosDashboard visao;
    visao.VerReceber = DireitosTela(QStringLiteral("TFrmContaReceber")).Visualizar;
    visao.VerPagar = DireitosTela(QStringLiteral("TFrmContaPagar")).Visualizar;
    visao.VerCaixa = DireitosTela(QStringLiteral("TFrmCaixa")).Visualizar;
    Dados = GerarDadosDashboard(Sistema->Empresa(), Hoje(), visao);
    if (BaseDashboard)
        BaseDashboard->Dados = Dados;
    AtualizarValores();
}

void TFrmDashboard::AtualizarValores()
{
    vReceberHoje = Dados.vReceberHoje;
    vPagarHoje = Dados.vPagarHoje;
    vRestanteReceber = Dados.vRestanteReceber;
    vRestantePagar = Dados.vRestantePagar;
    vRecebimentosAtraso = Dados.vRecebimentosAtraso;
    vPagamentosAtraso = Dados.vPagamentosAtraso;
}

void TFrmDashboard::AtualizarGrafico()
{
    GeraDados();
    Pagina = GerarPaginaDashboard(Dados);
    MostrarPagina(WebBrowser1, Pagina);
}

void RegistrarDashboard()
{
    RegistrarClasse<TFrmDashboard>();
    RegistrarModuloDados(QStringLiteral("TBaseDashboard"), [](QObject* dono) { return new TBaseDashboard(dono); });
}
