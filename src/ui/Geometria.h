#pragma once

// Geometry helpers the windows share.

#include <QString>

class QLineEdit;
class QScrollArea;
class QWidget;

// The width the edit needs to show `texto` whole.
int LarguraDoTexto(const QLineEdit* edit, const QString& texto);

// A search field that follows the width of the grid column it searches, but never past its own 35
// characters: a column the grid stretched to the window's width would make the screen wider than
// any display.
int LarguraDaBusca(const QLineEdit* edit, int larguraDaColuna);

// The edit is never narrower than it takes to show `exemplo` whole (a document number, the
// longest text the window puts in it).
void LarguraParaTexto(QLineEdit* edit, const QString& exemplo);

// A frameless scroll area around a long form, made in the form's parent; the caller places it where
// the form went. On a small screen the form scrolls instead of squashing its fields.
QScrollArea* EnvolverEmRolagem(QWidget* conteudo);
