#include "uBaseHeranca.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include "Classe.LogError.h"
#include "Classe.Usuario.h"
#include "CrvException.h"
#include "EstSearchDialog.h"
#include "FirebirdDatabase.h"
#include "KeyPreview.h"
#include "RegistroClasses.h"
#include "uAdministracao.h"

TFrmBaseHeranca::TFrmBaseHeranca(QWidget* parent) : QWidget(parent)
{
    // the design size, within the screen
    QSize tamanho(1032, 579);
    if (QScreen* tela = QGuiApplication::primaryScreen())
        tamanho = tamanho.boundedTo(tela->availableGeometry().size());
    resize(tamanho);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    QFont f(QStringLiteral("Segoe UI"));
    f.setPixelSize(12);
    setFont(f);
    setAttribute(Qt::WA_DeleteOnClose); // a closed screen destroys itself
    LayoutPrincipal = new QVBoxLayout(this);
    LayoutPrincipal->setContentsMargins(0, 0, 0, 0);
    LayoutPrincipal->setSpacing(0);
    FrmFrameBarraTop1 = new TFrmFrameBarraTop(this);
    FrmFrameBarraTop1->setObjectName(QStringLiteral("FrmFrameBarraTop1"));
    LayoutPrincipal->addWidget(FrmFrameBarraTop1);
    m_teclas = new TKeyPreview(this, [this](QKeyEvent* k, QWidget* alvo) {
        if (m_recusada) // a refused screen does nothing, whatever reaches it
            return true;
        try {
            return FormKeyDown(k, alvo);
        } catch (const std::exception& e) {
            TratarExcecaoPadrao(e);
            return true;
        }
    });
}

TFrmBaseHeranca::~TFrmBaseHeranca()
{
    delete m_teclas;
    m_teclas = nullptr;
}

QString TFrmBaseHeranca::NomeClasse() const { return QString::fromLatin1(metaObject()->className()); }

void TFrmBaseHeranca::setVisible(bool visivel)
{
    // A screen made inside a parent is not hidden before its first showing: the first showing
    // counts whatever the hidden flag says (the dashboard's tab shows its page that way).
    const bool primeira = visivel && !m_criado;
    const bool mostrando = visivel && (isHidden() || primeira);
    if (primeira) {
        // the opening of the screen, whatever opened it, asks for the right to see it; showing
        // it again later (undocked, back from hiding) is not a new opening
        bool permitida = false;
        try {
            permitida = AberturaPermitida(NomeClasse());
        } catch (const std::exception& e) {
            TratarExcecaoPadrao(e);
        }
        m_recusada = !permitida;
        if (!permitida) {
            // hidden on purpose (a parent showing again leaves it so) and left to whoever made it:
            // deleted later by itself, it went at the next event loop, a modal dialog's included,
            // under the code still holding it
            QWidget::setVisible(false);
            return;
        }
        m_criado = true;
        FormCreate();
    }
    QWidget::setVisible(visivel);
    if (mostrando) {
        try {
            FormShow();
        } catch (const std::exception& e) {
            TratarExcecaoPadrao(e);
        }
    }
}

bool TFrmBaseHeranca::Permitido(TDireito direito) const { return AcaoPermitida(NomeClasse(), direito); }

void TFrmBaseHeranca::FormShow()
{
    Usuario->LogUsuario(windowTitle(), QStringLiteral("Acessou o Formulario: ") + windowTitle(), windowTitle());
}

bool TFrmBaseHeranca::FormKeyDown(QKeyEvent*, QWidget*) { return false; }

void TratarExcecaoPadrao(const std::exception& e)
{
    // an outage is said as one, once for all the steps of one key press that meet it
    if (const auto* banco = dynamic_cast<const EDatabaseError*>(&e); banco && banco->Tipo() == TTipoErroBanco::ConexaoPerdida) {
        AvisarQuedaDoServidor(banco->Mensagem());
        return;
    }
    // what the person meets is kept for support, with the window where it happened
    const QWidget* janela = QApplication::activeWindow();
    GetLogError().LogException(janela && !janela->windowTitle().isEmpty()
                                   ? QStringLiteral("Erro em \"%1\":").arg(janela->windowTitle())
                                   : QStringLiteral("Erro:"),
                               e, lsError);
    ExibirErroPesquisa(TextoDaExcecao(e));
}

void RegistrarFormulariosBase()
{
    RegistrarClasse<TFrmBaseHeranca>();
}
