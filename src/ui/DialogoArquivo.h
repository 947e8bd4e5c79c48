#pragma once

// The program's file dialogs. Every one is the toolkit's own widget dialog (the same on every
// desktop, driven by the tests as a person drives it) with its texts in Portuguese: the toolkit
// loads no translation of its own. Each starts in PastaDialogoArquivo(proposta). Writing over a
// file that exists is asked through the dialog service, in Portuguese, as any other question.
// An empty result: the person gave up.

#include <QString>

class QFileDialog;
class QWidget;

// A file to read; `filtro` as QFileDialog's ("XML (*.xml);;Todos (*.*)").
QString AbrirArquivo(QWidget* dono, const QString& titulo, const QString& filtro, const QString& pasta = QString());
// A file to write; `proposto` a bare name (kept under the Caravo root) or an absolute path;
// `sufixo` added to a name typed without one.
QString SalvarArquivo(QWidget* dono, const QString& titulo, const QString& proposto, const QString& filtro,
                      const QString& sufixo = QString());
QString EscolherPasta(QWidget* dono, const QString& titulo, const QString& pasta = QString());

// The Portuguese texts of a dialog in its current mode (a dialog made by hand calls it after
// setting its file and accept modes).
void TraduzirDialogoArquivo(QFileDialog& dialogo);
