/*
 * Turns message requests into TDialogo records that run through TDialogService::Executar, and
 * drives one shared status window. Each dialog function fills the record and passes a lambda that
 * shows the actual window and translates its outcome into a TRespostaDialogo. The status functions
 * share the FrmStatus pointer: it is created on the first show, MostrarStatus only hides it, and
 * MostrarProgresso discards it. The value checks at the end report through MsgInforma, so a
 * refused value also takes the status window down.
 */
#include "App.Mensagens.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QWidget>

#include "App.Funcoes.h"
#include "Classe.Usuario.h"
#include "Currency.h"
#include "DialogService.h"
#include "uAvisoSistema.h"
#include "uFrameBarraTop.h"
#include "uMsgConfirmacao.h"
#include "uStatus.h"

namespace {

void caixa(TTipoDialogo tipo, const QString& titulo, TIconeDialogo icone, const QString& texto, bool prefixo)
{
    TDialogo d;
    d.Tipo = tipo;
    d.Titulo = titulo;
    d.Icone = icone;
    d.Texto = texto;
    if (prefixo) {
        // Usuario is null while nobody is logged in, and an empty name also leaves the text bare.
        // With the name "Ana", the text "Salvo" becomes "Ana, \r\nSalvo".
        const QString nome = Usuario ? Usuario->Nome() : QString();
        if (!EstaVazio(nome))
            d.Texto = nome + QStringLiteral(", \r\n") + texto;
    }
    d.Botoes = {TBotaoDialogo::Ok};
    // Executar gets the record with its original line breaks, while the message box gets this copy
    // with the breaks converted. The lambda holds the copy by reference, so it has to run before
    // this function returns.
    TDialogo tela = d;
    tela.Texto = TextoParaTela(d.Texto);
    TDialogService::Executar(d, [&tela] { return TDialogService::CaixaMensagem(tela); });
}

// The comparison is exact and case-sensitive. Any other value, such as an empty string or
// "EXCLUIR", ends as the exclamation icon.
TIconeDialogo iconeDoTipo(const QString& tipoIcone)
{
    if (tipoIcone == QLatin1String("PERGUNTA"))
        return TIconeDialogo::Pergunta;
    if (tipoIcone == QLatin1String("ERRO"))
        return TIconeDialogo::Erro;
    return TIconeDialogo::Exclamacao;
}

} // namespace

QString TextoParaTela(const QString& texto)
{
    QString t = texto;
    // The pairs have to go first: "a\r\nb" becomes "a\nb", whereas replacing the lone "\r" first
    // would leave "a\n\nb" with an extra blank line.
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t;
}

void ProcessarMensagensPendentes()
{
    // Key and mouse events stay queued for a later pass, but timers and queued slots do run here,
    // so a caller must expect state they touch to have changed on return.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void MsgAtencao(const QString& texto)
{
    caixa(TTipoDialogo::Atencao, QStringLiteral("Atenção"), TIconeDialogo::Exclamacao, texto, true);
}

void MsgMensagem(const QString& texto)
{
    caixa(TTipoDialogo::Mensagem, QStringLiteral("Mensagem"), TIconeDialogo::Exclamacao, texto, true);
}

void MsgInformacao(const QString& texto)
{
    caixa(TTipoDialogo::Informacao, QStringLiteral("Informação"), TIconeDialogo::Informacao, texto, true);
}

void MsgErro(const QString& texto)
{
    caixa(TTipoDialogo::Erro, QStringLiteral("[Problema]"), TIconeDialogo::Erro, texto, false);
}

bool ExibirAviso(const QString& TituloJanela, const QString& TituloMensagem, const QString& Mensagem,
                 const QString& Icone, const QString& Tipo)
{
    TDialogo d;
    d.Tipo = TTipoDialogo::Aviso;
    d.Titulo = TituloJanela;
    d.Cabecalho = TituloMensagem;
    d.Texto = Mensagem;
    d.TipoIcone = Icone;
    d.TipoAviso = Tipo;
    d.Icone = iconeDoTipo(Icone);
    // Only the exact text "OK" gives the single button; any other Tipo gives the Sim and Nao pair.
    const bool ok = Tipo == QLatin1String("OK");
    d.Botoes = ok ? QList<TBotaoDialogo>{TBotaoDialogo::Ok} : QList<TBotaoDialogo>{TBotaoDialogo::Sim, TBotaoDialogo::Nao};
    const TRespostaDialogo r = TDialogService::Executar(d, [&] {
        auto* form = new TFrmAvisoSistema;
        FrmAvisoSistema = form;
        form->sTituloJanela = TituloJanela;
        form->sTituloMensagem = TituloMensagem;
        form->sMSG = Mensagem;
        form->sCaminhoIcone = Icone;
        form->sTipo = Tipo;
        form->exec();
        // exec() blocks until the form closes, so its fields are set before it and the answer is
        // copied out before the form is deleted.
        const bool resposta = form->bRespostaMSG;
        delete form;
        TRespostaDialogo rr;
        // A true answer is reported as the first button of the layout in use, Ok or Sim. A false
        // one becomes Nao in both layouts.
        rr.Botao = resposta ? (ok ? TBotaoDialogo::Ok : TBotaoDialogo::Sim) : TBotaoDialogo::Nao;
        return rr;
    });
    return r.Aceito();
}

bool ExibirPergunta(const QString& TituloJanela, const QString& TituloMensagem, const QString& Mensagem,
                    const QString& Icone, const QString& Tipo)
{
    return ExibirAviso(TituloJanela, TituloMensagem, Mensagem, Icone, Tipo);
}

void MsgInforma(const QString& Mensagem, const QString& Titulo)
{
    MostrarProgresso(QString(), QString(), false);
    struct Depois
    {
        // Runs when the function is left, also through an exception, and so removes a status
        // window that some handler opened while the notice was waiting for the user.
        ~Depois() { MostrarProgresso(QString(), QString(), false); }
    } depois;
    ExibirAviso(QStringLiteral("INFORMA"), Titulo, Mensagem, QString(), QStringLiteral("OK"));
}

bool ExibirConfirmacao(const QString& Pergunta, const QString& Texto, QWidget* dono)
{
    TDialogo d;
    d.Tipo = TTipoDialogo::Confirmacao;
    d.Titulo = QStringLiteral("Caravo ERP - CONFIRMAÇÃO");
    d.Cabecalho = Pergunta;
    d.Texto = Texto;
    d.Icone = TIconeDialogo::Pergunta;
    d.Botoes = {TBotaoDialogo::Ok, TBotaoDialogo::Cancelar};
    const TRespostaDialogo r = TDialogService::Executar(d, [&] {
        // The form lives on the stack of the lambda, so bResposta is copied into rr before it is
        // destroyed. Any outcome that leaves bResposta false counts as Cancelar.
        TFrmMsgConfirmacao form(dono);
        form.lbl_Pergunta->setText(TextoParaTela(Pergunta));
        form.lbl_Texto->setText(TextoParaTela(Texto));
        form.exec();
        TRespostaDialogo rr;
        rr.Botao = form.bResposta ? TBotaoDialogo::Ok : TBotaoDialogo::Cancelar;
        return rr;
    });
    return r.Aceito();
}

namespace {

// While the status window is first painted, the other windows' repaints waiting in the queue are
// held and put back after: what the screen under it would repaint now, its caller is about to
// change again while it blocks.
class TPinturasRetidas : public QObject
{
public:
    // Installed on the application object, the filter sees events before their receivers do, for
    // as long as this object lives.
    explicit TPinturasRetidas(QWidget* janela) : m_janela(janela) { QCoreApplication::instance()->installEventFilter(this); }
    ~TPinturasRetidas() override
    {
        QCoreApplication::instance()->removeEventFilter(this);
        // QPointer turns null when its widget is destroyed, so widgets that died while held are
        // skipped. The low priority puts the returned repaints behind the normal events already
        // waiting.
        for (const QPointer<QWidget>& w : std::as_const(m_retidas))
            if (w)
                QCoreApplication::postEvent(w, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
    }
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() != QEvent::UpdateRequest || !o->isWidgetType())
            return false;
        auto* w = static_cast<QWidget*>(o);
        // The status window and its children keep their updates; holding them too would leave it
        // unpainted.
        if (w->window() == m_janela)
            return false;
        // A widget is remembered once however many requests it had, so it gets a single repaint
        // back.
        if (!m_retidas.contains(w))
            m_retidas.append(w);
        return true;
    }

private:
    QWidget* m_janela;
    QList<QPointer<QWidget>> m_retidas;
};

} // namespace

void MostrarStatus(const QString& titulo, const QString& texto, bool mostrar)
{
    if (mostrar) {
        if (!FrmStatus)
            FrmStatus = new TFrmStatus;
        // Converted before the comparison below because the label holds converted text; a raw
        // "\r\n" would never equal it and the window would be repainted on each call.
        const QString naTela = TextoParaTela(texto);
        // Read before show(), after which it could no longer tell a new window from one already on
        // screen.
        const bool jaVisivel = FrmStatus->isVisible();
        if (jaVisivel && FrmStatus->pgbStatus->isHidden() && FrmStatus->FrmFrameBarraTop1->LblBarraTitulo->text() == titulo &&
            FrmStatus->lblStatus->text() == naTela)
            return; // the person reads this already
        FrmStatus->FrmFrameBarraTop1->LblBarraTitulo->setText(titulo);
        FrmStatus->lblStatus->setText(naTela);
        FrmStatus->pgbStatus->setVisible(false);
        FrmStatus->show();
        FrmStatus->raise();
        // A new text on the window already shown is painted at once on it alone; shown now, it is
        // painted as the window system shows it, the windows under it left to the event loop.
        if (jaVisivel) {
            FrmStatus->repaint();
            return;
        }
        // Has to outlive the event processing on the next line; its destructor then puts the held
        // repaints back as the function returns.
        const TPinturasRetidas retidas(FrmStatus);
        ProcessarMensagensPendentes();
        return;
    }
    // the windows under it are painted by the event loop once the caller returns to it
    if (FrmStatus)
        FrmStatus->hide();
}

void MostrarProgresso(const QString& titulo, const QString& texto, bool mostrar)
{
    // FrmStatus is tested only after this call, since a handler run here may itself create or
    // discard the window.
    ProcessarMensagensPendentes();
    if (mostrar) {
        if (!FrmStatus)
            FrmStatus = new TFrmStatus;
        // Only the minimum is set. Maximum, value and visibility stay with the caller, and a bar
        // hidden earlier by MostrarStatus on this same window stays hidden.
        FrmStatus->pgbStatus->setMinimum(0);
        FrmStatus->FrmFrameBarraTop1->LblBarraTitulo->setText(titulo);
        FrmStatus->lblStatus->setText(TextoParaTela(texto));
        FrmStatus->show();
        FrmStatus->raise();
    } else if (FrmStatus) {
        FrmStatus->hide();
        // Deletion waits for the event loop, as events for the window may still be in progress.
        // Clearing the pointer at once keeps later calls off the dying window and makes the next
        // show build a new one.
        FrmStatus->deleteLater();
        FrmStatus = nullptr;
    }
    ProcessarMensagensPendentes();
}

namespace {
// The constant false lets the checks below use this as the right side of "||". Focus is set after
// the modal notice has closed, because the notice holds it while open; a null campo skips that
// step.
bool Recusar(const QString& mensagem, QWidget* campo)
{
    MsgInforma(mensagem);
    if (campo)
        campo->setFocus();
    return false;
}
} // namespace

bool AceitaNaoNegativo(const Currency& valor, const QString& mensagem, QWidget* campo)
{
    // The short circuit shows the message only for a negative value; zero is accepted.
    return !(valor < Currency()) || Recusar(mensagem, campo);
}

bool AceitaAteOLimite(const Currency& valor, const Currency& limite, const QString& mensagem, QWidget* campo)
{
    // The limit itself is accepted: with a limit of 100.00, 100.00 passes and 100.01 is refused.
    return !(valor > limite) || Recusar(mensagem, campo);
}
