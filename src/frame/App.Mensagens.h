#pragma once

// The program's messages to the user. Every modal message goes through TDialogService
// (DialogService.h), so an installed answerer can take it instead of the user.

#include <QString>

#include "uPopup.h"

class Currency;
class QWidget;

// Message boxes with one OK button. The first three address the logged user:
// "<name>, \r\n<text>" (the text alone while nobody is logged in).
void MsgAtencao(const QString& texto);      // "Atenção", exclamation
void MsgMensagem(const QString& texto);     // "Mensagem", exclamation
void MsgInformacao(const QString& texto);   // "Informação", information
void MsgErro(const QString& texto);         // "[Problema]", error, no prefix

// The notice dialog, window title "INFORMA", heading `Titulo`, warning sign, OK only. Hides
// the status window before and after.
void MsgInforma(const QString& Mensagem, const QString& Titulo = QString());
// The notice dialog with the caller's texts. `Icone`: "PERGUNTA", "ERRO", "" (warning sign),
// "EXCLUIR"; `Tipo` "OK" shows one button. True when the first button was pressed (Enter).
bool ExibirAviso(const QString& TituloJanela, const QString& TituloMensagem, const QString& Mensagem,
                 const QString& Icone, const QString& Tipo);
// Same as ExibirAviso; used for yes/no questions.
bool ExibirPergunta(const QString& TituloJanela, const QString& TituloMensagem, const QString& Mensagem,
                    const QString& Icone, const QString& Tipo);

// A value its field never holds below zero (a price, a title's value, a quantity counted): below
// zero `mensagem` is shown, `campo` gets the focus and false comes back; true otherwise.
bool AceitaNaoNegativo(const Currency& valor, const QString& mensagem, QWidget* campo);
// The same for a value above `limite`.
bool AceitaAteOLimite(const Currency& valor, const Currency& limite, const QString& mensagem, QWidget* campo);

// The confirmation dialog (question and detail text, "Confirmar" / "Cancelar"); true when
// confirmed.
bool ExibirConfirmacao(const QString& Pergunta, const QString& Texto, QWidget* dono = nullptr);

// Status window: shows `texto` under the title `titulo` with the progress bar hidden, or
// hides the window (keeping it for the next call).
void MostrarStatus(const QString& titulo, const QString& texto, bool mostrar);
// Status window with its progress bar as it is; with `mostrar` false the window goes and the
// next call makes a new one.
void MostrarProgresso(const QString& titulo, const QString& texto, bool mostrar);

// Lets pending paint and timer events run during long work; user input waits, so no action
// of the window is re-entered meanwhile.
void ProcessarMensagensPendentes();

// "\r\n" and lone "\r" as the line breaks a label shows.
QString TextoParaTela(const QString& texto);

