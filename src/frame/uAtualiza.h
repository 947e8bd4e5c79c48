#pragma once

// The update check: once per start the program fetches the version file (line 1 the newest
// version, line 2 for the updater) from the update server and, when a newer version is
// announced, offers to start the updater and close. The file's address is the ini setting
// CONSULTAS/Atualizacao (HTTPS, certificate verified; CONSULTAS/AtualizacaoCA may name an
// extra PEM bundle to trust). The updater is "<install folder>/Updater", started with fixed
// arguments: nothing read from the version file reaches a command line.

#include <QString>
#include <functional>

#include "uBaseHeranca.h"

class QLabel;
class QProgressBar;
class QPushButton;

// "1.0.0": the version the check compares against.
QString VersaoAtual();
// True when the first dotted version is newer than the second (a part that is not a number
// counts as 0; a version with more parts, equal so far, is newer).
bool VersaoMaisNova(const QString& primeira, const QString& segunda);
// Downloads the URL into the file; false (and no file left) on any failure.
bool BaixarArquivo(const QString& URL, const QString& Arquivo);
// The version file's address and the temporary file it is kept in during the check.
QString URLArquivoVersao();
QString ArquivoVersaoTemporario();
// The updater's absolute path.
QString CaminhoAtualizador();
// The whole check (run once by the main window, with its status window shown). A check that
// fails (no connection, an unreadable version file) stops nobody: it is logged and kept for the
// "Atualizações" window (UltimaFalhaAtualizacao), never a message box at start.
void VerificarAtualizacao();
// The text of the last check's failure; empty when it did not fail (or has not run).
QString UltimaFalhaAtualizacao();
// What asks the application to end after the updater started (a normal shutdown; tests
// replace it).
extern std::function<void()> PedirEncerramentoAplicacao;

// "Atualizador Automático": offers only to postpone.
class TFrmAtualiza : public TFrmBaseHeranca
{
    Q_OBJECT
public:
    explicit TFrmAtualiza(QWidget* parent = nullptr);

    QLabel* Imagem;
    QLabel* lblBaixando;
    QLabel* lblStatus;
    QProgressBar* ProgressBar1;
    QPushButton* btnBaixar;
    QPushButton* btnAtualizarDepois;
};
