#pragma once

// One rule for every file and folder the program writes, set once at start-up as the process's
// file-creation mask: private to its owner (files 0600, folders 0700), or, when a setting names
// a group, shared with that group (0660/0770; the Caravo root is given to the group with the
// set-group-id bit, so what is created under it takes the group). Writers set no mode of their
// own: the mask makes new files right. What the mask cannot reach goes through here: a file
// another process wrote for us (the database server's backup or restored database), an older
// copy made before the rule or by hand, and the certificate's private key, owner-only always.

#include <QFile>
#include <QFileDevice>
#include <QString>

// The ini setting that names the group ([PARAMETROS] GrupoArquivos).
inline constexpr char kChaveGrupoArquivos[] = "GrupoArquivos";

// Sets the rule for this process; an empty or unknown group means private. Returns false when
// a group was named but could not be given to the root (the rule is then private).
bool AplicarRegraArquivos(const QString& grupo = QString());

// The rule the shop configured: the group its ini names ([PARAMETROS] GrupoArquivos), if any.
// The program and the installation tool start with it.
bool AplicarRegraArquivosDaLoja();

// The permissions a new file gets under the rule in force.
QFileDevice::Permissions PermissoesArquivoNovo();

// Puts a file under the rule (the permissions of a new file): one written by another process, or
// an older copy. Nothing is changed when it already is; false when it could not be (not ours).
bool AjustarArquivoARegra(const QString& arquivo);
// The same for an open file (a QSaveFile's new copy, before anything is written into it).
bool AjustarArquivoARegra(QFileDevice& arquivo);

// Opens a file for writing under the rule, an older copy put under it before anything is written.
bool AbrirArquivoNaRegra(QFile& arquivo, QIODevice::OpenMode modo);

// Opens a file that holds a private key: created owner-only whatever the rule (a group that
// shares the shop's files does not share its key), an older copy narrowed to its owner.
bool AbrirArquivoSecreto(QFile& arquivo, QIODevice::OpenMode modo);
