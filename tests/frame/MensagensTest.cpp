/*
 * Checks messages, questions, the status window, toasts and the delivery of events. While a
 * DialogAnswerer is alive, dialogs are recorded as TDialogo values and answered by it; without one
 * the real modal widget opens, and a step queued by quandoModal acts on it from inside its own
 * event loop. The status window tests count paint events to show that the window paints itself at
 * once and leaves the screen below alone. Toasts are followed through their timers, and the last
 * test lets exceptions escape into EntregarEvento.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTest>

#include "Aplicacao.h"
#include "App.Mensagens.h"
#include "CrvException.h"
#include "Classe.Usuario.h"
#include "support/DialogAnswerer.h"
#include "uAvisoSistema.h"
#include "uFrameBarraTop.h"
#include "uMsgConfirmacao.h"
#include "uStatus.h"

using caravo::test::DialogAnswerer;

namespace {

// The accented literals are UTF-8 and are compared as QString, so each one passes through here.
QString U(const char* s) { return QString::fromUtf8(s); }

// Sends the press directly to the widget and returns once it is handled, whatever has the focus.
// No release follows.
void tecla(QWidget* alvo, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(alvo, &press);
}

// Waits while running an event loop, so that timers fire and pending paints are delivered, which a
// plain sleep would hold back.
void esperar(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs `passo` once the modal dialog is up; a dialog still open 5 s later is closed so a
// failing test never hangs.
void quandoModal(std::function<void(QWidget*)> passo)
{
    // Queued with no delay before the blocking call, it fires in the loop that the dialog starts.
    // It must therefore be set up just ahead of the call that opens the dialog.
    QTimer::singleShot(0, [passo] {
        QWidget* w = QApplication::activeModalWidget();
        ASSERT_NE(w, nullptr);
        // With the dialog as context object, this timer dies with it and cannot touch a dialog
        // that has already closed.
        QTimer::singleShot(5000, w, [w] { w->close(); });
        passo(w);
    });
}

// The user's name becomes part of the message texts, so a name left behind would change what these
// tests compare.
class Mensagens : public ::testing::Test
{
protected:
    // whoever ran before may have left a user logged in
    void SetUp() override { Usuario->Resetar(); }
    void TearDown() override { Usuario->Resetar(); }
};

// With a user set, the name goes before warnings, messages and information, but not before errors:
// "e" arrives bare while "m" arrives as "CAIXA1, \r\nm".
TEST_F(Mensagens, MessageBoxesCarryTitleIconAndUserPrefix)
{
    DialogAnswerer respostas;
    MsgAtencao(U("Estoque insuficiente"));
    EXPECT_EQ(respostas.Ultimo().Texto, U("Estoque insuficiente")); // nobody logged in

    Usuario->SetNome(U("CAIXA1"));
    MsgAtencao(U("Estoque insuficiente"));
    MsgMensagem(U("m"));
    MsgInformacao(U("i"));
    MsgErro(U("e"));
    // One notice from before the name was set and four after it.
    ASSERT_EQ(respostas.Quantidade(), 5);
    struct Caso { TTipoDialogo tipo; const char* titulo; TIconeDialogo icone; const char* texto; };
    const Caso casos[] = {
        {TTipoDialogo::Atencao, "Atenção", TIconeDialogo::Exclamacao, "CAIXA1, \r\nEstoque insuficiente"},
        {TTipoDialogo::Mensagem, "Mensagem", TIconeDialogo::Exclamacao, "CAIXA1, \r\nm"},
        {TTipoDialogo::Informacao, "Informação", TIconeDialogo::Informacao, "CAIXA1, \r\ni"},
        {TTipoDialogo::Erro, "[Problema]", TIconeDialogo::Erro, "e"},
    };
    for (int i = 0; i < 4; ++i) {
        // The first recorded dialog is the one without a user, so the table begins at index 1.
        const TDialogo& d = respostas.Dialogos()[i + 1];
        EXPECT_EQ(d.Tipo, casos[i].tipo) << i;
        EXPECT_EQ(d.Titulo, U(casos[i].titulo)) << i;
        EXPECT_EQ(d.Icone, casos[i].icone) << i;
        EXPECT_EQ(d.Texto, U(casos[i].texto)) << i;
        EXPECT_EQ(d.Botoes, QList<TBotaoDialogo>{TBotaoDialogo::Ok}) << i;
    }

    // A name made only of spaces counts as nobody, so no prefix appears.
    Usuario->SetNome(U("   "));
    MsgInformacao(U("x"));
    EXPECT_EQ(respostas.Ultimo().Texto, U("x"));
}

// Covers the answerer itself: what it records of each kind of dialog, and that a queued answer is
// used once.
TEST_F(Mensagens, AnswererTakesNoticesAndQuestions)
{
    DialogAnswerer respostas;
    // Put up so that the notice that follows has a status window to take away.
    MostrarStatus(U("Aguarde"), U("Processando"), true);
    MsgInforma(U("Senha incorreta"), U("ATENÇÃO"));
    EXPECT_TRUE(FrmStatus.isNull()); // the status window goes before the notice
    const TDialogo d = respostas.Ultimo();
    EXPECT_EQ(d.Tipo, TTipoDialogo::Aviso);
    EXPECT_EQ(d.Titulo, U("INFORMA"));
    EXPECT_EQ(d.Cabecalho, U("ATENÇÃO"));
    EXPECT_EQ(d.Texto, U("Senha incorreta"));
    EXPECT_EQ(d.TipoIcone, QString());
    EXPECT_EQ(d.TipoAviso, U("OK"));

    // Serves the next question only: the first ExibirPergunta returns false, and the identical
    // second one, with nothing queued, returns true.
    respostas.Responder(false);
    EXPECT_FALSE(ExibirPergunta(U("ATENÇÃO"), U("Excluir"), U("Confirma?"), U("PERGUNTA"), U("SIMNAO")));
    EXPECT_EQ(respostas.Ultimo().Icone, TIconeDialogo::Pergunta);
    EXPECT_TRUE(ExibirPergunta(U("ATENÇÃO"), U("Excluir"), U("Confirma?"), U("PERGUNTA"), U("SIMNAO")));
    respostas.Responder(TBotaoDialogo::Cancelar);
    EXPECT_FALSE(ExibirConfirmacao(U("Deseja sair do sistema?"), U("O sistema será fechado")));
    EXPECT_EQ(respostas.Ultimo().Tipo, TTipoDialogo::Confirmacao);
    EXPECT_EQ(respostas.Ultimo().Cabecalho, U("Deseja sair do sistema?"));

    // The text goes in and out through the same variable: the record keeps "inicial" as the value
    // offered, and the variable ends with the answer's text.
    QString valor = U("inicial");
    respostas.Responder(TBotaoDialogo::Ok, U("35250111222333000181550010000000011000000017"));
    EXPECT_TRUE(TDialogService::EntradaTexto(U("Download XML Completo"), U("Chave da NF-e"), valor));
    EXPECT_EQ(valor, U("35250111222333000181550010000000011000000017"));
    EXPECT_EQ(respostas.Ultimo().Valor, U("inicial"));
    EXPECT_TRUE(TDialogService::Perguntar(U("Confirmação"), U("Deseja recuperar todas?"))); // first button
    EXPECT_EQ(respostas.Ultimo().Botoes, (QList<TBotaoDialogo>{TBotaoDialogo::Sim, TBotaoDialogo::Nao}));
}

TEST_F(Mensagens, NoticeDialogKeysOnTheRealWidget)
{
    // An answerer still installed would take the dialogs, no widget would open, and the queued
    // steps would find no modal window.
    ASSERT_FALSE(TDialogService::TemRespondedor());
    // "OK" type: Enter answers True; Esc closes it too (a notice that stayed up on Esc took the
    // cashier's next keys), with the same answer.
    bool aindaAberto = false;
    // The step can capture locals by reference because ExibirAviso returns only after the dialog
    // has closed.
    quandoModal([&](QWidget* w) {
        auto* f = qobject_cast<TFrmAvisoSistema*>(w);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f, FrmAvisoSistema.data());
        EXPECT_TRUE(f->PnlNao->isHidden());
        EXPECT_EQ(f->BtnSim->text(), U("OK (ENTER)"));
        EXPECT_EQ(f->Lb_Titulo_Janela->text(), U("INFORMA"));
        // The \r\n of the message becomes a plain \n in the label.
        EXPECT_EQ(f->Lb_Mensagem->text(), U("linha 1\nlinha 2"));
        EXPECT_EQ(f->size(), QSize(650, 270));
        tecla(f, Qt::Key_Return);
    });
    EXPECT_TRUE(ExibirAviso(U("INFORMA"), U("Título"), U("linha 1\r\nlinha 2"), QString(), U("OK")));
    // The global pointer is null again as soon as the call returns, so each notice gets a window
    // of its own.
    EXPECT_TRUE(FrmAvisoSistema.isNull());
    quandoModal([&](QWidget* w) {
        tecla(w, Qt::Key_Escape);
        // Read right after the key was handled, so it tells whether Esc itself closed the notice
        // and not the five-second guard.
        aindaAberto = w->isVisible();
    });
    EXPECT_TRUE(ExibirAviso(U("INFORMA"), U("Caixa"), U("Caixa já está Aberto."), QString(), U("OK")));
    EXPECT_FALSE(aindaAberto);
    EXPECT_TRUE(FrmAvisoSistema.isNull());

    // Any other type: Esc answers False, Enter True.
    quandoModal([](QWidget* w) {
        EXPECT_FALSE(static_cast<TFrmAvisoSistema*>(w)->PnlNao->isHidden());
        tecla(w, Qt::Key_Escape);
    });
    // An empty type is enough to get both buttons; only the "OK" type was seen above to hide the
    // No panel.
    EXPECT_FALSE(ExibirAviso(U("ATENÇÃO"), U("t"), U("m"), U("PERGUNTA"), U("")));
    // Key_Enter is the keypad's key, distinct from the Key_Return used above; both have to
    // confirm.
    quandoModal([](QWidget* w) { tecla(w, Qt::Key_Enter); });
    EXPECT_TRUE(ExibirPergunta(U("ATENÇÃO"), U("t"), U("m"), U("PERGUNTA"), U("SIMNAO")));
    quandoModal([](QWidget* w) { static_cast<TFrmAvisoSistema*>(w)->BtnNao->click(); });
    EXPECT_FALSE(ExibirPergunta(U("ATENÇÃO"), U("t"), U("m"), U("PERGUNTA"), U("SIMNAO")));
}

// The kind is compared with its letter case: "PERGUNTA" has its own icon, while "pergunta" falls
// to the attention icon like the unknown "OUTRO". An empty kind has an icon too. The texts checked
// are the ones the window shows when the caller sets none.
TEST_F(Mensagens, NoticeIconByKind)
{
    struct Caso { const char* tipo; int indice; };
    const Caso casos[] = {{"PERGUNTA", TFrmAvisoSistema::imgPergunta}, {"ERRO", TFrmAvisoSistema::imgErro},
                          {"", TFrmAvisoSistema::imgAviso},         {"EXCLUIR", TFrmAvisoSistema::imgExcluir},
                          {"pergunta", TFrmAvisoSistema::imgAtencao}, {"OUTRO", TFrmAvisoSistema::imgAtencao}};
    for (const Caso& c : casos) {
        TFrmAvisoSistema f;
        f.sCaminhoIcone = U(c.tipo);
        f.show();
        EXPECT_EQ(f.IndiceIcone(), c.indice) << c.tipo;
        EXPECT_EQ(f.Lb_Titulo_Janela->text(), U("ATENÇÃO"));
        EXPECT_EQ(f.Lb_Titulo_Mensagem->text(), U("TÍTULO"));
        EXPECT_EQ(f.BtnSim->text(), U("SIM ( ENTER )"));
        EXPECT_EQ(f.BtnNao->text(), U("NÃO ( ESC )"));
    }
}

// Enter confirms and Esc declines, on the real widget.
TEST_F(Mensagens, ConfirmationDialogKeys)
{
    quandoModal([](QWidget* w) {
        auto* f = qobject_cast<TFrmMsgConfirmacao*>(w);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->lbl_Pergunta->text(), U("Deseja sair do sistema?"));
        EXPECT_EQ(f->size(), QSize(500, 230));
        tecla(f, Qt::Key_Return);
    });
    EXPECT_TRUE(ExibirConfirmacao(U("Deseja sair do sistema?"), U("O sistema será fechado")));
    quandoModal([](QWidget* w) { tecla(w, Qt::Key_Escape); });
    EXPECT_FALSE(ExibirConfirmacao(U("Deseja sair do sistema?"), U("O sistema será fechado")));
}

// For a question with Yes and No but no Cancel, Esc has to count as No; otherwise the box would
// ignore the key.
TEST_F(Mensagens, PlatformMessageBoxEscapeAndEnter)
{
    quandoModal([](QWidget* w) {
        EXPECT_NE(qobject_cast<QMessageBox*>(w), nullptr);
        tecla(w, Qt::Key_Escape);
    });
    EXPECT_FALSE(TDialogService::Perguntar(U("Confirmação"), U("Deseja recuperar todas?")));
    quandoModal([](QWidget* w) { static_cast<QMessageBox*>(w)->button(QMessageBox::Yes)->click(); });
    EXPECT_TRUE(TDialogService::Perguntar(U("Confirmação"), U("Deseja recuperar todas?")));
}

// The platform's message box speaks the program's language: its buttons read in Portuguese.
TEST_F(Mensagens, PlatformMessageBoxButtonsInPortuguese)
{
    struct Caso { QList<TBotaoDialogo> botoes; QStringList textos; };
    const Caso casos[] = {
        {{TBotaoDialogo::Sim, TBotaoDialogo::Nao}, {U("Sim"), U("Não")}},
        {{TBotaoDialogo::Ok, TBotaoDialogo::Cancelar}, {U("OK"), U("Cancelar")}},
        {{TBotaoDialogo::Sim, TBotaoDialogo::Nao, TBotaoDialogo::Cancelar}, {U("Sim"), U("Não"), U("Cancelar")}},
    };
    for (const Caso& c : casos) {
        QStringList lidos;
        // Reads the buttons while the box is open, since they are gone once it returns. The list
        // lives outside the step so that it can be compared afterwards.
        quandoModal([&lidos, &c](QWidget* w) {
            auto* caixa = qobject_cast<QMessageBox*>(w);
            ASSERT_NE(caixa, nullptr);
            // The & that marks a button's shortcut letter is removed, so "&Sim" compares as "Sim".
            for (QAbstractButton* b : caixa->buttons())
                if (caixa->buttonRole(b) != QMessageBox::InvalidRole)
                    lidos << b->text().remove(QLatin1Char('&'));
            // Closes the box so that the call below can return; which answer it gives does not
            // matter here.
            tecla(w, Qt::Key_Escape);
        });
        TDialogo d;
        d.Tipo = TTipoDialogo::Pergunta;
        d.Titulo = U("Vincular produto");
        d.Texto = U("Vincular o item ao produto?");
        d.Botoes = c.botoes;
        TDialogService::CaixaMensagem(d);
        // The order of buttons in a message box depends on the platform's style, so both lists are
        // sorted and only the set of texts counts.
        lidos.sort();
        QStringList esperados = c.textos;
        esperados.sort();
        EXPECT_EQ(lidos, esperados);
    }
}

// The status window tells what the screen under it is doing while that screen's routine blocks:
// the screen keeps the activation and the focus (a key typed goes to it), and is not repainted for
// a message shown or put away.
TEST_F(Mensagens, StatusWindowLeavesTheScreenActiveAndUnpainted)
{
    // A screen that counts its own paints and then handles the event as usual, so the count does
    // not change its behaviour.
    struct Tela : QWidget
    {
        int pinturas = 0;
        QLineEdit* campo = new QLineEdit(this);
        bool event(QEvent* e) override
        {
            if (e->type() == QEvent::Paint)
                ++pinturas;
            return QWidget::event(e);
        }
    } tela;
    tela.resize(640, 480);
    tela.show();
    tela.activateWindow();
    tela.campo->setFocus();
    // Activation is granted by the window system some time after it is requested, and the focus
    // checks below mean nothing before that.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&tela));
    // Lets the paints of the first show pass, so that the counter starts from zero on a quiet
    // screen.
    esperar(50);
    tela.pinturas = 0;

    MostrarStatus(U("NFC-e"), U("Enviando..."), true);
    ASSERT_FALSE(FrmStatus.isNull());
    EXPECT_TRUE(FrmStatus->isVisible());
    MostrarStatus(U("NFC-e"), U("Aguardando a resposta..."), true);
    EXPECT_EQ(FrmStatus->lblStatus->text(), U("Aguardando a resposta..."));
    EXPECT_EQ(QApplication::activeWindow(), &tela);
    EXPECT_EQ(QApplication::focusWidget(), tela.campo);
    MostrarStatus(QString(), QString(), false);
    // Gives a repaint caused by the status window time to arrive; without the wait, the zero below
    // would prove nothing.
    esperar(50);
    EXPECT_EQ(QApplication::activeWindow(), &tela);
    EXPECT_EQ(tela.pinturas, 0);
    // Hiding the status window keeps it alive. This call releases it, so the next test starts
    // without one.
    MostrarProgresso(QString(), QString(), false);
}

// The two calls end the window differently: MostrarStatus with false only hides it,
// MostrarProgresso with false lets it go. In between, both work on the same window.
TEST_F(Mensagens, StatusWindowIsReusedUntilProgressLetsItGo)
{
    MostrarStatus(U("Backup"), U("Copiando..."), true);
    // A QPointer becomes null when its object is destroyed, so the last comparison holds even if
    // the new window gets the old address.
    QPointer<TFrmStatus> primeira = FrmStatus;
    ASSERT_FALSE(primeira.isNull());
    EXPECT_TRUE(primeira->isVisible());
    EXPECT_EQ(primeira->size(), QSize(800, 105));
    EXPECT_EQ(primeira->FrmFrameBarraTop1->LblBarraTitulo->text(), U("Backup"));
    EXPECT_TRUE(primeira->pgbStatus->isHidden());

    MostrarProgresso(U("Backup"), U("Compactando"), true);
    EXPECT_EQ(FrmStatus.data(), primeira.data());
    EXPECT_TRUE(primeira->pgbStatus->isHidden()); // the bar keeps its visibility
    EXPECT_EQ(primeira->lblStatus->text(), U("Compactando"));
    // Neither call shows the bar, so the test does it before setting values. Of the three
    // arguments, the second becomes the maximum and the third the value.
    primeira->pgbStatus->show();
    primeira->SetStatusBar(0, 10, 4);
    EXPECT_EQ(primeira->pgbStatus->maximum(), 10);
    EXPECT_EQ(primeira->pgbStatus->value(), 4);

    MostrarStatus(QString(), QString(), false);
    EXPECT_EQ(FrmStatus.data(), primeira.data());
    EXPECT_FALSE(primeira->isVisible());

    MostrarProgresso(QString(), QString(), false);
    EXPECT_TRUE(FrmStatus.isNull());
    MostrarProgresso(U("Outra"), U("t"), true);
    EXPECT_NE(FrmStatus.data(), primeira.data());
    MostrarProgresso(QString(), QString(), false);
}

// Paints of a widget, with the text its label showed at the last one.
struct ContaPinturas : QObject
{
    int vezes = 0;
    QString texto;
    // Sees the event before the widget does and returns false, so the widget still paints. Keeping
    // the label's text at that moment tells what was really drawn, not merely what was set.
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Paint) {
            ++vezes;
            if (auto* l = qobject_cast<QLabel*>(o))
                texto = l->text();
        }
        return false;
    }
};

TEST_F(Mensagens, StatusTextChangePaintsOnlyTheStatusWindow)
{
    // the screen under the status window, with a repaint of its own pending while its caller blocks
    QWidget tela;
    tela.resize(400, 300);
    tela.show();
    ContaPinturas pinturasTela;
    tela.installEventFilter(&pinturasTela);
    MostrarStatus(U("Enviando NFC-e"), U("Enviando dados da NFC-e..."), true);
    ASSERT_FALSE(FrmStatus.isNull());
    ContaPinturas pinturasStatus;
    FrmStatus->lblStatus->installEventFilter(&pinturasStatus);
    // update() only queues a paint for the event loop; it stays pending during the checks below.
    tela.update();
    // The show above may already have painted the screen, so the count is compared with this value
    // and not with zero.
    const int antes = pinturasTela.vezes;

    MostrarStatus(U("Enviando NFC-e"), U("Recebendo dados da NFC-e..."), true);
    // The test runs no event loop between the call and this check, so the new text can only have
    // been drawn inside MostrarStatus.
    EXPECT_EQ(pinturasStatus.texto, U("Recebendo dados da NFC-e...")); // the person sees it now
    EXPECT_EQ(pinturasTela.vezes, antes);

    MostrarStatus(QString(), QString(), false);
    EXPECT_FALSE(FrmStatus->isVisible());
    MostrarProgresso(QString(), QString(), false);
}

// Shown over a screen whose repaint is pending (its caller changed rows it will change again), the
// window paints itself at once and leaves that repaint to the event loop, when shown and put away;
// the same text again paints nothing.
TEST_F(Mensagens, StatusWindowShownPaintsItselfAloneAndOnlyForANewText)
{
    QWidget tela;
    tela.resize(400, 300);
    tela.show();
    // The paints of the first show happen before the filter is installed, so the screen's count
    // can be held to exactly zero.
    esperar(50);
    ContaPinturas pinturasTela;
    tela.installEventFilter(&pinturasTela);
    tela.update();

    MostrarStatus(U("Enviando NFC-e"), U("Enviando dados da NFC-e..."), true);
    ASSERT_FALSE(FrmStatus.isNull());
    EXPECT_TRUE(FrmStatus->isVisible());
    EXPECT_EQ(FrmStatus->lblStatus->text(), U("Enviando dados da NFC-e..."));
    EXPECT_EQ(pinturasTela.vezes, 0);
    ContaPinturas pinturasStatus;
    FrmStatus->lblStatus->installEventFilter(&pinturasStatus);
    // Same title and same text as already shown, so the label must not be painted again; the next
    // call changes the text and must paint.
    MostrarStatus(U("Enviando NFC-e"), U("Enviando dados da NFC-e..."), true);
    EXPECT_EQ(pinturasStatus.vezes, 0);
    MostrarStatus(U("Enviando NFC-e"), U("Recebendo dados da NFC-e..."), true);
    EXPECT_EQ(pinturasStatus.texto, U("Recebendo dados da NFC-e..."));

    MostrarStatus(QString(), QString(), false);
    EXPECT_FALSE(FrmStatus->isVisible());
    EXPECT_EQ(pinturasTela.vezes, 0);
    // The first time since update() that the test lets the loop run, so the repaint held back
    // until now arrives.
    esperar(50);
    EXPECT_GT(pinturasTela.vezes, 0); // the loop paints it
    MostrarProgresso(QString(), QString(), false);
}

// The first show paints the window itself: what the person reads is on it before the caller blocks.
TEST_F(Mensagens, StatusWindowFirstShowIsPainted)
{
    // Shows and hides a window with another text just to have a label on which to install the
    // filter, since FrmStatus does not exist before. The later show then has to paint within the
    // call.
    MostrarStatus(U("Enviando NFC-e"), U("x"), true);
    ASSERT_FALSE(FrmStatus.isNull());
    MostrarStatus(QString(), QString(), false);
    ContaPinturas pinturasStatus;
    FrmStatus->lblStatus->installEventFilter(&pinturasStatus);
    MostrarStatus(U("Enviando NFC-e"), U("Enviando dados da NFC-e..."), true);
    EXPECT_EQ(pinturasStatus.texto, U("Enviando dados da NFC-e..."));
    MostrarStatus(QString(), QString(), false);
    MostrarProgresso(QString(), QString(), false);
}

TEST_F(Mensagens, ToastGeometryColourAndTimer)
{
    const QRect area(0, 0, 1920, 1040);
    // A toast is a quarter of the area's width and a tenth of its height, 20 from the sides and
    // the bottom and 60 from the top. Here 1920/4 = 480 and 1040/10 = 104, which gives x = 1420
    // and y = 916.
    EXPECT_EQ(TPopupNotification::Geometria(area, ppBottomRight), QRect(1920 - 480 - 20, 1040 - 104 - 20, 480, 104));
    EXPECT_EQ(TPopupNotification::Geometria(area, ppTopRight), QRect(1420, 60, 480, 104));
    EXPECT_EQ(TPopupNotification::Geometria(area, ppTopLeft), QRect(20, 60, 480, 104));
    EXPECT_EQ(TPopupNotification::Geometria(area, ppBottomLeft), QRect(20, 916, 480, 104));
    // The area's own origin is added: 100 + 20 = 120 and 50 + 60 = 110, with the size 800/4 = 200
    // by 600/10 = 60.
    EXPECT_EQ(TPopupNotification::Geometria(QRect(100, 50, 800, 600), ppTopLeft), QRect(120, 110, 200, 60));

    // times far enough apart that a loaded machine showing the second toast does not outlast the first
    QPointer<TPopupNotification> curto =
        TPopupNotification::ShowPopup(U("Operação Cancelada"), ppTopRight, 500, clAzulAviso, QRect(0, 0, 800, 600));
    QPointer<TPopupNotification> longo =
        TPopupNotification::ShowPopup(U("O campo é obrigatório"), ppTopRight, 2500, clVermelho, QRect(0, 0, 800, 600));
    ASSERT_FALSE(curto.isNull());
    EXPECT_TRUE(curto->isVisible());
    // Toasts do not stack: two in the same corner of the same area get equal rectangles.
    EXPECT_EQ(curto->geometry(), longo->geometry()); // same place: they overlap
    EXPECT_EQ(curto->size(), QSize(200, 60));
    EXPECT_EQ(curto->FLabelMessage->text(), U("Operação Cancelada"));
    EXPECT_EQ(curto->palette().color(QPalette::Window), QColor(0x17, 0x62, 0xA1));
    EXPECT_EQ(longo->palette().color(QPalette::Window), QColor(255, 0, 0));
    EXPECT_EQ(curto->FTimer->interval(), 500);
    EXPECT_TRUE(curto->FLabelMessage->font().bold());
    EXPECT_EQ(curto->FLabelMessage->font().pointSize(), 11);

    // Runs the loop in short steps until the toast is gone or the time is up. Taking the QPointer
    // by reference lets it see the pointer turn null.
    auto esperarFechar = [](const QPointer<TPopupNotification>& t, int ms) {
        QElapsedTimer relogio;
        relogio.start();
        while (!t.isNull() && relogio.elapsed() < ms)
            esperar(20);
    };
    // The limits are well above the toasts' own times of 500 and 2500 ms, to allow for a slow
    // machine; the wait ends early when the toast closes.
    esperarFechar(curto, 3000);
    EXPECT_TRUE(curto.isNull()); // closed after its own time
    ASSERT_FALSE(longo.isNull());
    EXPECT_TRUE(longo->isVisible());
    esperarFechar(longo, 8000);
    EXPECT_TRUE(longo.isNull());

    // With time, colour and area left out, the toast lasts 2000 ms.
    QPointer<TPopupNotification> padrao = TPopupNotification::ShowPopup(U("Edição salva com sucesso"), ppTopRight);
    EXPECT_EQ(padrao->FTimer->interval(), 2000);
    // Closed by hand, so that it does not stay on screen into the tests that follow.
    padrao->close();
}

// What a slot or an event handler lets out does not end the program: the application delivers
// every event through one rule that shows the message, logs it, and goes on.
TEST(Aplicacao, ExcecaoQueEscapaDeUmSlotEMostradaENaoEncerraOPrograma)
{
    QPushButton botao;
    // The connection is direct, within one thread, so the exception thrown in the slot passes
    // through the emit to whoever delivered the event.
    QObject::connect(&botao, &QPushButton::clicked, &botao, [] {
        throw ECrvException(U("Gravação em CONFIG_TERMINAIS recusada: ela não faz parte de nenhuma operação do sistema."));
    });
    DialogAnswerer respostas;
    // Starts as true so that the false checked below can only come from EntregarEvento, which
    // returns it when the handler throws.
    bool entregue = true;
    EXPECT_NO_THROW(entregue = EntregarEvento([&] {
        emit botao.clicked();
        return true;
    }));
    EXPECT_FALSE(entregue);
    ASSERT_EQ(respostas.Quantidade(), 1);
    EXPECT_TRUE(respostas.Ultimo().Texto.contains(U("Gravação em CONFIG_TERMINAIS recusada"))) << respostas.Ultimo().Texto.toStdString();
    // not even what is no exception of ours
    EXPECT_NO_THROW(entregue = EntregarEvento([]() -> bool { throw 42; }));
    EXPECT_FALSE(entregue);
    // The thrown int carries no message of its own, yet a second dialog must still be shown.
    EXPECT_EQ(respostas.Quantidade(), 2);
    // an event delivered as usual is the handler's answer
    EXPECT_TRUE(EntregarEvento([] { return true; }));
}

} // namespace
