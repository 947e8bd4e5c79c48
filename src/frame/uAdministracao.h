#pragma once

// What the administration screens (users, user log, users online, backup, server settings,
// update window, about box) share: a plain platform message box, the current user's right on
// a screen, and the registration of their classes by name.

#include <QString>

#include "DialogService.h"

// The platform's message box with one OK button, titled with the application's name.
void MensagemPlataforma(const QString& texto, TIconeDialogo icone = TIconeDialogo::Informacao);

// The current user's right on a screen class for the current company ("PERMISSAO_EXCLUIR",
// ...), as the base register form applies it: the master account, closed permissions or no
// row for the screen grant; otherwise the right is granted only by exactly "SIM".
bool TemPermissaoFormulario(const QString& classe, const QString& coluna);

// Whether the current user may open the screen class (its "Visualizar" right); when not, says
// so in a message. Every opening of a screen by class name asks here first.
bool AberturaPermitida(const QString& nome);

class TFrmBaseHeranca;
// Window caption and title bar; with `flags` (Qt::Dialog ...) a modal window.
void PrepararJanela(TFrmBaseHeranca* form, const QString& titulo, Qt::WindowFlags flags = {});

// Registers the administration screens by class name (start-up).
void RegistrarFormulariosAdministracao();
