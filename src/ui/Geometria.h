#pragma once

// Geometry helpers the windows share.

#include <QString>

class QLineEdit;

// The width the edit needs to show `texto` whole.
int LarguraDoTexto(const QLineEdit* edit, const QString& texto);

// The edit is never narrower than it takes to show `exemplo` whole (a document number, the
// longest text the window puts in it).
void LarguraParaTexto(QLineEdit* edit, const QString& exemplo);
