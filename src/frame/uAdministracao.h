#pragma once

// What the administration screens (users, user log, users online, backup, server settings,
// update window, about box) share: a plain platform message box, the current user's right on
// a screen, and the registration of their classes by name.

#include <QString>

#include "DialogService.h"

// The platform's message box with one OK button, titled with the application's name.
void MensagemPlataforma(const QString& texto, TIconeDialogo icone = TIconeDialogo::Informacao);

// The current user's four rights on a screen class in a company (the session's by default), read
// from the database at the moment of asking (a right changed on another terminal counts at once).
// The master account has them all; with nobody logged in (before the login, after "Trocar
// usuário"), when the user's own row is inactive or gone, or when the rights cannot be read (a
// database error, a dropped link), none, and `Falha` says why: a failed read never grants, and
// the next check reads again. The user's rights in a company are that company's rows: without a
// row there for a catalogued screen, none (`Falha` says so). A screen outside the catalogue (no
// FORMULARIO row) grants nothing; an empty class asks the user's standing alone. Only exactly
// "SIM" grants.
struct TDireitosTela
{
    bool Visualizar = true;
    bool Incluir = true;
    bool Editar = true;
    bool Excluir = true;
    QString Titulo; // the screen as the rights grid names it (empty without a row)
    QString Falha;  // why nothing is granted: nobody logged in, user inactive or gone, the rights
                    // unreadable, no rows in the company
    bool Queda = false; // the rights could not be read because the link to the server is lost
};
TDireitosTela DireitosTela(const QString& classe);
TDireitosTela DireitosTela(const QString& classe, int empresa);

// Shows why `d` grants nothing (its `Falha`): a refusal as "Acesso negado"; a lost link to the
// server as what it is, and once until the program is back in its event loop or a read works
// again (one key press that asks several times shows one box).
void AvisarFalhaDireitos(const TDireitosTela& d);
// The lost link to the server, said once until the program is back in its event loop.
void AvisarQuedaDoServidor(const QString& texto);

// The screen whose rights govern `nome`: a window outside the catalogue that shows a
// catalogued screen's data answers to that screen (the receivables report to receivables).
QString ClasseDosDireitos(const QString& nome);

// One right ("PERMISSAO_EXCLUIR", ...) of the current user on a screen class (DireitosTela).
bool TemPermissaoFormulario(const QString& classe, const QString& coluna);

// Whether the current user may open the screen class (its "Visualizar" right); when not, says
// so in a message. Every base screen asks here when it is shown, and the roads that open a
// window by class name ask before creating it.
bool AberturaPermitida(const QString& nome);
// The same in a company the screen picked: a screen that shows a company chosen in its list asks
// before reading that company's data.
bool AberturaPermitida(const QString& nome, int empresa);

enum class TDireito; // uBaseHeranca.h
// Whether the current user may take the action on the screen class (read at that moment); when
// not, says so in a message naming the screen.
bool AcaoPermitida(const QString& classe, TDireito direito);
// The same in a company the screen picked (the act's company).
bool AcaoPermitida(const QString& classe, TDireito direito, int empresa);

class TFrmBaseHeranca;
// Window caption and title bar; with `flags` (Qt::Dialog ...) a modal window.
void PrepararJanela(TFrmBaseHeranca* form, const QString& titulo, Qt::WindowFlags flags = {});

// Registers the administration screens by class name (start-up).
void RegistrarFormulariosAdministracao();
