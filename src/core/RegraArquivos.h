#pragma once

// One rule for every file and folder the program writes, set once at start-up as the process's
// file-creation mask: private to its owner (files 0600, folders 0700), or, when a setting names
// a group, shared with that group (0660/0770; the Caravo root is given to the group with the
// set-group-id bit, so what is created under it takes the group). Writers do nothing of their
// own; only a file another process wrote for us (the database server's backup or restored
// database) is put under the rule afterwards.

#include <QFileDevice>
#include <QString>

// The ini setting that names the group ([PARAMETROS] GrupoArquivos).
inline constexpr char kChaveGrupoArquivos[] = "GrupoArquivos";

// Sets the rule for this process; an empty or unknown group means private. Returns false when
// a group was named but could not be given to the root (the rule is then private).
bool AplicarRegraArquivos(const QString& grupo = QString());

// The permissions a new file gets under the rule in force.
QFileDevice::Permissions PermissoesArquivoNovo();

// Puts a file written by another process under the rule (permissions of a new file).
bool AjustarArquivoARegra(const QString& arquivo);
