#pragma once

#include <QString>

// Behaviours every window of the program shares, installed once for the application (the
// program's start-up and the test main, through InstalarDialogosWidgets):
// - a dialog's button whose caption names a function key ("&Baixar (F4)", "Salvar | F5",
//   "F5 - Confirmar") answers that key wherever the focus is in the dialog; dialogs that preview
//   their keys themselves (TKeyPreview) are left to it;
// - the mouse wheel changes only a combo box or spin box that has the focus; over any other the
//   wheel scrolls what holds it, so a form is scrolled without changing what the wheel passes.
void InstalarComportamentoTelas();

// The key a button caption names (Qt::Key_F1..Qt::Key_F12), 0 when it names none.
int TeclaDaLegenda(const QString& legenda);

// The folder a file dialog starts in: the one proposed when it is absolute, else the Caravo
// root ($CARAVO_HOME), with a proposed bare file name kept under it.
QString PastaDialogoArquivo(const QString& proposta = QString());
