#pragma once

// Drives the program as a person does while it runs its own event loops. The road is written
// as plain sequential code on a second thread; every touch of a widget runs on the GUI thread.
// An action that opens a modal window does not block the road: the window's own loop runs the
// next touches. Message boxes go through `RoteiroDialogos`: each one the road expects is
// answered as planned, any other fails the test with its text.

#include <QAbstractButton>
#include <QApplication>
#include <QMetaObject>
#include <QMutex>
#include <QPointer>
#include <QString>
#include <QThread>
#include <QWidget>
#include <functional>
#include <stdexcept>
#include <type_traits>

#include "DialogService.h"

class QComboBox;
class QTabBar;
class QTabWidget;
class QTableView;

namespace caravo::test {

// Ends the road at a failure that makes the rest meaningless.
struct FalhaRoteiro : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

class Condutor
{
public:
    // Runs `f` on the GUI thread and gives its result; `f` must not open a modal window.
    template <class F>
    auto Ler(F f) -> std::invoke_result_t<F>
    {
        using R = std::invoke_result_t<F>;
        if (QThread::currentThread() == qApp->thread()) // already there (inside a condition)
            return f();
        if constexpr (std::is_void_v<R>) {
            QMetaObject::invokeMethod(qApp, f, Qt::BlockingQueuedConnection);
        } else {
            R r{};
            QMetaObject::invokeMethod(qApp, [&] { r = f(); }, Qt::BlockingQueuedConnection);
            return r;
        }
    }

    // Runs `f` on the GUI thread without waiting for it to end (it may open a modal window);
    // returns once `f` ended or runs an event loop of its own.
    void Fazer(std::function<void()> f);

    // Waits until `condicao` (run on the GUI thread) holds; FalhaRoteiro naming `oque` after
    // `ms` milliseconds.
    void Esperar(const std::function<bool()>& condicao, const QString& oque, int ms = 15000);

    // The visible window of class T that has the keyboard (the active modal one first); waits
    // for it.
    template <class T>
    T* Janela(int ms = 15000)
    {
        T* achada = nullptr;
        Esperar([&] { return (achada = JanelaAtiva<T>()) != nullptr; },
                QStringLiteral("janela ") + QString::fromLatin1(T::staticMetaObject.className()), ms);
        return achada;
    }

    // The top-level window of class T on screen (modal first), or null. GUI thread.
    template <class T>
    static T* JanelaAtiva()
    {
        if (auto* m = qobject_cast<T*>(QApplication::activeModalWidget()))
            return m;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* t = qobject_cast<T*>(w); t && t->isVisible())
                return t;
        return nullptr;
    }

    // A visible screen of class T anywhere (a window, or a tab of the main window); waits for it.
    template <class T>
    T* Tela(int ms = 15000)
    {
        T* achada = nullptr;
        Esperar([&] {
            for (QWidget* w : QApplication::allWidgets())
                if (auto* t = qobject_cast<T*>(w); t && t->isVisible())
                    return (achada = t) != nullptr;
            return false;
        }, QStringLiteral("tela ") + QString::fromLatin1(T::staticMetaObject.className()), ms);
        return achada;
    }

    // What is on screen: the visible windows, the modal one and the focused control (for
    // failure messages). GUI thread.
    static QString Retrato();

    // A descendant of `raiz` of class T named `nome` (object name), visible; waits for it.
    template <class T = QWidget>
    T* Filho(QWidget* raiz, const QString& nome, int ms = 15000)
    {
        QPointer<QWidget> r(raiz);
        T* achado = nullptr;
        Esperar([&] {
            if (!r)
                return false;
            for (T* c : r->findChildren<T*>(nome))
                if (c->isVisible())
                    return (achado = c) != nullptr;
            return false;
        }, QStringLiteral("controle ") + nome, ms);
        return achado;
    }

    // A visible button of `raiz` whose text (without '&') is `texto`; waits for it.
    QAbstractButton* Botao(QWidget* raiz, const QString& texto, int ms = 15000);

    // Waits until `janela` has the keyboard as a person sees it: no other modal window or popup
    // over it, the window active and, when `campo` is given and enabled, `campo` focused. A key
    // pressed before that (a box or dialog just closed) would go where the person could not see.
    void EsperarTeclado(QWidget* janela, QWidget* campo = nullptr, int ms = 15000);

    // Keys as a person presses them, to the widget that has the keyboard focus (`alvo` when
    // given: focused first with a click).
    void Tecla(int tecla, Qt::KeyboardModifiers mod = Qt::NoModifier);
    void Tecla(QWidget* alvo, int tecla, Qt::KeyboardModifiers mod = Qt::NoModifier);
    // Types `texto` key by key (capitals with Shift) into the focused widget.
    void Digitar(const QString& texto);
    // Clicks into `campo`, selects what it holds and types `texto` over it.
    void Preencher(QWidget* campo, const QString& texto);
    // A left click in the middle of `w`.
    void Clicar(QWidget* w);
    // A click on the visible button of `raiz` with that text.
    void Clicar(QWidget* raiz, const QString& textoBotao) { Clicar(Botao(raiz, textoBotao)); }

    // Clicks the tab with that caption (without '&').
    void Aba(QTabWidget* abas, const QString& texto);
    void Aba(QTabBar* abas, const QString& texto);
    // Picks the item with that text in a list combo with the arrow keys.
    void Escolher(QComboBox* combo, const QString& texto);

    // The platform's open-file window that the program just opened: the file name typed, Enter.
    void EscolherArquivo(const QString& caminho);
    // A click on the title of a grid's column.
    void ClicarTitulo(QTableView* grade, int coluna);
    // A click on a grid's cell (then typed keys go to it).
    void ClicarCelula(QTableView* grade, int linha, int coluna);

    // The text of a line edit, combo or label (GUI thread read).
    QString Texto(QWidget* w);
};

// The message boxes of a road: the ones it expects, in order, with their answers.
class RoteiroDialogos
{
public:
    RoteiroDialogos();
    ~RoteiroDialogos();
    RoteiroDialogos(const RoteiroDialogos&) = delete;
    RoteiroDialogos& operator=(const RoteiroDialogos&) = delete;

    // The next box must hold `trecho` in its text or heading; it is answered with `botao`
    // (and `valor` for an input box).
    void Esperar(const QString& trecho, TBotaoDialogo botao = TBotaoDialogo::Ok, const QString& valor = QString());
    // Boxes holding `trecho` may come at any time; each gets `botao`.
    void Permitir(const QString& trecho, TBotaoDialogo botao = TBotaoDialogo::Ok);
    // True once every expected box came.
    bool Cumprido() const;
    // Texts of the expected boxes that did not come yet.
    QStringList Pendentes() const;
    // Every box shown so far ("heading | text").
    QStringList Vistos() const;

private:
    struct Esperado
    {
        QString trecho;
        TRespostaDialogo resposta;
    };
    TRespostaDialogo Responder(const TDialogo& d);

    mutable QMutex m_mutex;
    QList<Esperado> m_fila;
    QList<Esperado> m_permitidos;
    QStringList m_vistos;
    TRespondedorDialogo m_anterior;
};

} // namespace caravo::test
