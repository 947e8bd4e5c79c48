#pragma once

// What the layout test checks on one window as it stands on screen.

#include <QRect>
#include <QString>
#include <QStringList>

class QWidget;

namespace caravo::test {

// The faults of `janela` on a screen whose usable part is `tela`, one line each:
//  - the window does not fit the screen;
//  - a visible input, button, label or grid smaller than its minimum size hint (inputs and
//    buttons: lower than their size hint), or not inside the visible part of its window (a
//    scroll area's content only has to be inside that content);
//  - a placeholder caption ("Label", "PushButton", ...) or a raw column name as a caption or
//    grid title;
//  - a grid whose columns leave part of its width unused, or a column title cut by its column;
//  - `caixaMensagem`: a message window without a button to press.
QStringList ProblemasLayout(QWidget* janela, const QRect& tela, bool caixaMensagem = false);

// Saves a picture of the window as `pasta`/`nome`.png.
void SalvarImagem(QWidget* janela, const QString& pasta, const QString& nome);

} // namespace caravo::test
