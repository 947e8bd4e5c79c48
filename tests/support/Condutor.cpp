/*
 * Sends the road's touches from its own thread to the GUI thread as queued calls, and answers the
 * message boxes they bring up. Input methods such as `Tecla` and `Clicar` go through `Fazer`,
 * which posts the touch and blocks the road until it ended or an inner event loop runs. `Entregar`
 * decides, by event-loop level, whether a posted touch may run now. Reads go through `Ler`, and
 * `Esperar` repeats one until it holds. `RoteiroDialogos` stands apart: while it lives it is the
 * dialog service's responder, matching each box against what the road planned.
 */
#include "support/Condutor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QSemaphore>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QHeaderView>
#include <QTableView>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include "uPopup.h"

namespace caravo::test {

namespace {

// Both sides of a caption comparison pass through here, so "&Salvar" on the screen matches
// "Salvar" in the road.
QString SemAtalho(QString t)
{
    return t.remove(QLatin1Char('&')).trimmed();
}

// The window the road last clicked or keyed into: where the keyboard is when the platform
// reports no active window (offscreen, after a modal window closed).
QPointer<QWidget> g_janela;

void Tocar(QWidget* w)
{
    // The QPointer turns null when that window is destroyed, so `Foco` never falls back to a dead
    // window.
    g_janela = w->window();
    if (!g_janela->isActiveWindow())
        g_janela->activateWindow();
}

// Looks for the real focus first, then for the modal, active or last touched window, in that
// order. Null when none of them exists, and callers then drop the key.
QWidget* Foco()
{
    if (QWidget* f = QApplication::focusWidget())
        return f;
    QWidget* janela = QApplication::activeModalWidget();
    if (!janela)
        janela = QApplication::activeWindow();
    if (!janela)
        janela = g_janela;
    // A window remembers which child holds its focus even while it is not active, so the key still
    // reaches the right field.
    if (janela && janela->focusWidget())
        return janela->focusWidget();
    return janela;
}

// The event-loop levels of the road's touches still running on the GUI thread, outer first.
QList<int> g_toques;

// Runs a touch of the road as the platform delivers a person's input: inside a window's own loop
// (a modal one a touch opened), never inside the program's pass over pending events in the
// middle of an earlier touch's work (App.Mensagens' ProcessarMensagensPendentes lets paint and
// timers run there and keeps input waiting); there it waits for the next pass.
void Entregar(std::function<void()> f)
{
    // Each nested `exec()` raises the loop level, while a plain pass over pending events leaves it
    // as it was. With a touch running at level 1, a modal window it opens brings level 2, and the
    // next touch runs there; a touch arriving at level 1 again came from inside the first one's
    // work and goes back to the queue.
    const int nivel = QThread::currentThread()->loopLevel();
    if (!g_toques.isEmpty() && g_toques.last() == nivel) {
        QMetaObject::invokeMethod(qApp, [f = std::move(f)]() mutable { Entregar(std::move(f)); }, Qt::QueuedConnection);
        return;
    }
    g_toques.append(nivel);
    // Takes the level off in a destructor, so it goes even when `f` throws; a level left behind
    // would make later touches at it requeue without end.
    struct Fim
    {
        ~Fim() { g_toques.removeLast(); }
    } fim;
    f();
}

} // namespace

// Call it from the road's thread only: on the GUI thread `acquire` would block the very loop that
// has to release it.
void Condutor::Fazer(std::function<void()> f)
{
    QMetaObject::invokeMethod(qApp, [f = std::move(f)]() mutable { Entregar(std::move(f)); }, Qt::QueuedConnection);
    // Released after `f` returned, or inside the loop of the window it opened.
    QSemaphore feito;
    // Posted after `f` and passed through `Entregar` too, so it cannot overtake: if `f` is put
    // back in the queue, this is put back behind it. Capturing the semaphore by reference holds
    // because this function does not return before the release.
    QMetaObject::invokeMethod(qApp, [&feito] { Entregar([&feito] { feito.release(); }); }, Qt::QueuedConnection);
    feito.acquire();
}

void Condutor::Esperar(const std::function<bool()>& condicao, const QString& oque, int ms)
{
    QElapsedTimer t;
    t.start();
    // The condition is tested before the clock, so it runs at least once whatever `ms` is. The
    // pause is on the road's thread, leaving the GUI thread free to make the condition true.
    while (!Ler(condicao)) {
        if (t.elapsed() > ms)
            throw FalhaRoteiro(("esperando " + oque + " (" + Ler([] { return Retrato(); }) + ")").toStdString());
        QThread::msleep(10);
    }
}

QAbstractButton* Condutor::Botao(QWidget* raiz, const QString& texto, int ms)
{
    // If the root is destroyed during the wait, the search finds nothing and ends in the timeout's
    // FalhaRoteiro instead of touching a dead widget.
    QPointer<QWidget> r(raiz);
    QAbstractButton* achado = nullptr;
    Esperar([&] {
        if (!r)
            return false;
        for (QAbstractButton* b : r->findChildren<QAbstractButton*>())
            if (b->isVisible() && SemAtalho(b->text()) == SemAtalho(texto))
                return (achado = b) != nullptr;
        return false;
    }, QStringLiteral("botão ") + texto, ms);
    return achado;
}

void Condutor::EsperarTeclado(QWidget* janela, QWidget* campo, int ms)
{
    QPointer<QWidget> j(janela);
    QPointer<QWidget> f(campo);
    Esperar([j, f] {
        if (!j || !j->isVisible())
            return false;
        QWidget* modal = QApplication::activeModalWidget();
        // A modal window blocks the wait only when it is not the window of `janela` itself, so
        // this also works for a modal dialog.
        if ((modal && modal != j->window()) || QApplication::activePopupWidget() || !j->isActiveWindow())
            return false;
        // A disabled field cannot take the focus, so waiting for it would only time out.
        return !f || !f->isEnabled() || QApplication::focusWidget() == f;
    }, QStringLiteral("teclado em ") + (janela ? QString::fromLatin1(janela->metaObject()->className()) : QString()), ms);
}

void Condutor::Tecla(int tecla, Qt::KeyboardModifiers mod)
{
    // The focus is looked up when the touch runs, not when the road asks, so it reflects what
    // earlier touches did.
    Fazer([tecla, mod] {
        if (QWidget* w = Foco())
            QTest::keyClick(w, static_cast<Qt::Key>(tecla), mod);
    });
}

void Condutor::Tecla(QWidget* alvo, int tecla, Qt::KeyboardModifiers mod)
{
    QPointer<QWidget> p(alvo);
    Fazer([p, tecla, mod] {
        if (!p)
            return;
        Tocar(p);
        // Sets the focus directly and sends no mouse event, so a text selection made before is not
        // undone by a click.
        p->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(p, static_cast<Qt::Key>(tecla), mod);
    });
}

void Condutor::Digitar(const QString& texto)
{
    // The symbols that need Shift on a US keyboard: '%' goes with it, '5' without.
    static const QString comShift = QStringLiteral("~!@#$%^&*()_+{}|:\"<>?");
    for (QChar c : texto) {
        Qt::KeyboardModifiers mod = Qt::NoModifier;
        if (c.isUpper() || comShift.contains(c))
            mod = Qt::ShiftModifier;
        // Qt's key codes for letters are those of the capitals: 'a' gives Key_A, and 'ç', outside
        // ASCII, gives 0xC7, Key_Ccedilla. The event's text still carries the character as
        // written.
        int tecla = c.toUpper().unicode();
        if (c.unicode() < 128)
            tecla = QTest::asciiToKey(static_cast<char>(c.toUpper().unicode()));
        // One touch per character, so when a key moves the focus or opens a window, the next one
        // goes to the new place.
        Fazer([c, tecla, mod] {
            if (QWidget* w = Foco())
                QTest::sendKeyEvent(QTest::Click, w, static_cast<Qt::Key>(tecla), QString(c), mod);
        });
    }
}

void Condutor::Preencher(QWidget* campo, const QString& texto)
{
    Clicar(campo);
    Tecla(campo, Qt::Key_A, Qt::ControlModifier);
    // With nothing to type, nothing would replace the selection, so Delete clears it.
    if (texto.isEmpty())
        Tecla(campo, Qt::Key_Delete);
    else
        Digitar(texto);
}

void Condutor::Clicar(QWidget* w)
{
    QPointer<QWidget> p(w);
    Fazer([p] {
        if (!p)
            return;
        Tocar(p);
        if (p->focusPolicy() & Qt::ClickFocus)
            p->setFocus(Qt::MouseFocusReason);
        // a check or radio box takes the click on its mark, not on the blank right of its text
        const bool marca = qobject_cast<QCheckBox*>(p) || qobject_cast<QRadioButton*>(p);
        // A check box 200 wide and 20 high is clicked at (8, 10); one narrower than 16 is clicked
        // at half its width.
        const QPoint onde = marca ? QPoint(qMin(8, p->width() / 2), p->height() / 2) : p->rect().center();
        QTest::mouseClick(p, Qt::LeftButton, Qt::NoModifier, onde);
    });
}

void Condutor::Aba(QTabWidget* abas, const QString& texto)
{
    Aba(Ler([abas] { return abas->tabBar(); }), texto);
}

void Condutor::Aba(QTabBar* abas, const QString& texto)
{
    QPointer<QTabBar> p(abas);
    // Looks once, without waiting: the tab must already be there. An invalid rectangle stands for
    // "not found", also when the bar is gone.
    const QRect onde = Ler([p, texto] {
        for (int i = 0; p && i < p->count(); ++i)
            if (SemAtalho(p->tabText(i)) == SemAtalho(texto))
                return p->tabRect(i);
        return QRect();
    });
    if (!onde.isValid())
        throw FalhaRoteiro(("aba inexistente: " + texto).toStdString());
    Fazer([p, onde] {
        if (p)
            QTest::mouseClick(p, Qt::LeftButton, Qt::NoModifier, onde.center());
    });
}

void Condutor::Escolher(QComboBox* combo, const QString& texto)
{
    QPointer<QComboBox> p(combo);
    const int alvo = Ler([p, texto] { return p ? p->findText(texto) : -1; });
    if (alvo < 0)
        throw FalhaRoteiro(("item inexistente: " + texto).toStdString());
    // into the box, then the arrows (a click would open the list)
    Tecla(combo, Qt::Key_Home);
    // Home goes to item 0, so the index is the number of Downs: item 3 takes three.
    for (int i = 0; i < alvo; ++i)
        Tecla(combo, Qt::Key_Down);
    Esperar([p, texto] { return p && p->currentText() == texto; }, QStringLiteral("escolha ") + texto);
}

void Condutor::EscolherArquivo(const QString& caminho)
{
    auto* dialogo = Janela<QFileDialog>();
    // "fileNameEdit" is the name field of Qt's own file dialog; a native one has no such child.
    Preencher(Filho<QLineEdit>(dialogo, QStringLiteral("fileNameEdit")), caminho);
    Tecla(Qt::Key_Return);
    Esperar([] { return JanelaAtiva<QFileDialog>() == nullptr; }, QStringLiteral("arquivo escolhido"));
}

void Condutor::ClicarTitulo(QTableView* grade, int coluna)
{
    QPointer<QTableView> p(grade);
    Fazer([p, coluna] {
        if (!p)
            return;
        QHeaderView* h = p->horizontalHeader();
        // The position already accounts for horizontal scrolling: a column at 100, 80 wide, is
        // clicked at x = 140. Unlike `ClicarCelula`, nothing is scrolled into view first.
        const QPoint onde(h->sectionViewportPosition(coluna) + h->sectionSize(coluna) / 2, h->height() / 2);
        QTest::mouseClick(h->viewport(), Qt::LeftButton, Qt::NoModifier, onde);
    });
}

void Condutor::ClicarCelula(QTableView* grade, int linha, int coluna)
{
    QPointer<QTableView> p(grade);
    Fazer([p, linha, coluna] {
        if (!p || !p->model())
            return;
        const QModelIndex i = p->model()->index(linha, coluna);
        Tocar(p);
        // Must come before `visualRect`, whose result depends on the scroll position and may lie
        // outside the viewport for a hidden cell.
        p->scrollTo(i);
        p->setFocus(Qt::MouseFocusReason);
        QTest::mouseClick(p->viewport(), Qt::LeftButton, Qt::NoModifier, p->visualRect(i).center());
    });
}

// Gives the text as the widget stores it, any '&' included; another class of widget, or one
// already destroyed, gives an empty string.
QString Condutor::Texto(QWidget* w)
{
    QPointer<QWidget> p(w);
    return Ler([p]() -> QString {
        if (auto* e = qobject_cast<QLineEdit*>(p))
            return e->text();
        if (auto* c = qobject_cast<QComboBox*>(p))
            return c->currentText();
        if (auto* l = qobject_cast<QLabel*>(p))
            return l->text();
        if (auto* b = qobject_cast<QAbstractButton*>(p))
            return b->text();
        return QString();
    });
}

QString Condutor::Retrato()
{
    QStringList partes;
    QStringList avisos;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible())
            continue;
        if (auto* t = qobject_cast<TPopupNotification*>(w)) {
            avisos << t->FLabelMessage->text();
            continue;
        }
        partes << QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(w->metaObject()->className()), w->windowTitle());
    }
    QString r = QStringLiteral("janelas: ") + partes.join(QStringLiteral(", "));
    if (!avisos.isEmpty())
        r += QStringLiteral("; avisos: ") + avisos.join(QStringLiteral(" / "));
    if (QWidget* m = QApplication::activeModalWidget())
        r += QStringLiteral("; modal: ") + QString::fromLatin1(m->metaObject()->className());
    if (QWidget* f = Foco())
        r += QStringLiteral("; foco: %1 %2").arg(QString::fromLatin1(f->metaObject()->className()), f->objectName());
    return r;
}

// --- RoteiroDialogos ------------------------------------------------------------------------

RoteiroDialogos::RoteiroDialogos()
{
    // Keeps the responder that was there for the destructor to put back. Nested objects must
    // therefore end in reverse order of creation.
    m_anterior = TDialogService::InstalarRespondedor([this](const TDialogo& d) { return Responder(d); });
}

RoteiroDialogos::~RoteiroDialogos()
{
    TDialogService::InstalarRespondedor(m_anterior);
}

void RoteiroDialogos::Esperar(const QString& trecho, TBotaoDialogo botao, const QString& valor)
{
    QMutexLocker l(&m_mutex);
    m_fila.append({trecho, {botao, valor}});
}

void RoteiroDialogos::Permitir(const QString& trecho, TBotaoDialogo botao)
{
    // Unlike the expected boxes, these are not used up and do not count in `Cumprido`.
    QMutexLocker l(&m_mutex);
    m_permitidos.append({trecho, {botao, QString()}});
}

bool RoteiroDialogos::Cumprido() const
{
    QMutexLocker l(&m_mutex);
    return m_fila.isEmpty();
}

QStringList RoteiroDialogos::Pendentes() const
{
    QMutexLocker l(&m_mutex);
    QStringList p;
    for (const Esperado& e : m_fila)
        p << e.trecho;
    return p;
}

QStringList RoteiroDialogos::Vistos() const
{
    QMutexLocker l(&m_mutex);
    return m_vistos;
}

TRespostaDialogo RoteiroDialogos::Responder(const TDialogo& d)
{
    QMutexLocker l(&m_mutex);
    const QString visto = d.Cabecalho.isEmpty() ? d.Texto : d.Cabecalho + QStringLiteral(" | ") + d.Texto;
    m_vistos << visto;
    auto contem = [&](const QString& trecho) {
        return d.Texto.contains(trecho, Qt::CaseInsensitive) || d.Cabecalho.contains(trecho, Qt::CaseInsensitive)
            || d.Titulo.contains(trecho, Qt::CaseInsensitive);
    };
    // Only the head of the queue is tried. If "salvar" and then "imprimir" are expected, an
    // "imprimir" box coming first does not match here and must be permitted, or it fails the test.
    if (!m_fila.isEmpty() && contem(m_fila.first().trecho)) {
        TRespostaDialogo r = m_fila.takeFirst().resposta;
        // Without a planned value, the box's own initial value is kept, as when a person just
        // confirms it.
        if (r.Valor.isEmpty())
            r.Valor = d.Valor;
        return r;
    }
    for (const Esperado& e : m_permitidos)
        if (contem(e.trecho))
            return e.resposta;
    // Records the failure without stopping, so the box still needs an answer below or the program
    // would stay waiting on it.
    ADD_FAILURE() << "caixa inesperada: " << visto.toStdString()
                  << (m_fila.isEmpty() ? std::string() : " (esperada: " + m_fila.first().trecho.toStdString() + ")");
    // a person who does not know what the box asks refuses it
    TRespostaDialogo r;
    r.Botao = d.Botoes.isEmpty() ? TBotaoDialogo::Ok : d.Botoes.last();
    return r;
}

} // namespace caravo::test
