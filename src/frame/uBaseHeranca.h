#pragma once

// The base of the program's screens: common look (title bar, white, "Segoe UI"),
// freed when closed, keys seen by the form before its controls, and one
// user-log entry each time the screen is shown.

#include <QFrame>
#include <QWidget>
#include <exception>
#include <functional>

#include "uFrameBarraTop.h"

// The actions the rights grid governs besides opening a screen.
enum class TDireito { Incluir, Editar, Excluir };

class QKeyEvent;
class QLabel;
class QVBoxLayout;
class TKeyPreview;

class TFrmBaseHeranca : public QWidget
{
    Q_OBJECT
public:
    explicit TFrmBaseHeranca(QWidget* parent = nullptr);
    ~TFrmBaseHeranca() override;

    TFrmFrameBarraTop* FrmFrameBarraTop1;
    // Where descendants put their controls (below the title bar).
    QVBoxLayout* LayoutPrincipal;

    // The screen's class name (the name the form catalogue and permissions know).
    QString NomeClasse() const;

    // The first showing asks for the user's right to see the screen (AberturaPermitida),
    // whatever opened it: a refused screen says so, is never shown, takes no key, and is left to
    // whoever made it to delete (never deleted behind its owner), without running FormCreate or
    // FormShow.
    void setVisible(bool visivel) override;
    // The last showing was refused for want of the right.
    bool Recusada() const { return m_recusada; }
    // The user's right to an action this screen offers (insert, edit, delete), read when the
    // action is taken; a refusal says so. Every such action asks here first.
    bool Permitido(TDireito direito) const;

protected:
    // Runs once, on the first show, before FormShow (descendants have set their SQL by then).
    virtual void FormCreate() { }
    // Each time the screen is shown: the user-log entry.
    virtual void FormShow();
    // A key for any control of the screen, before the control; true consumes it.
    virtual bool FormKeyDown(QKeyEvent* evento, QWidget* alvo);

private:
    TKeyPreview* m_teclas = nullptr;
    bool m_criado = false;
    bool m_recusada = false;
};

// What the application's default handler does with an exception that reached an
// action of a screen: its message is shown and the screen stays open.
void TratarExcecaoPadrao(const std::exception& e);

// Registers the base form classes by name (start-up).
void RegistrarFormulariosBase();
