#pragma once

// The search dialog's last criteria and user-made presets, kept per lookup edit
// in the current user's settings under the edit's key path (groups separated by
// '\', as "Software\Diruride\Caravo\LastSearch\TFrmClientes\IDBEditDialog1").

#include <QSettings>
#include <optional>
#include <memory>

#include "EstSearchDialogTypes.h"

// The settings store of the current user (native format, user scope).
std::unique_ptr<QSettings> RegistroUsuario();

// "A\B\C" -> "A/B/C" as settings groups.
QString GrupoRegistro(const QString& caminho);

// One line of a stored last search: positions in the lists as shown (-1 for none).
struct TStoredSearchLine {
    int Field = -1;
    int Comparison = -1;
    bool HasValue = false;
    QString Value;
    bool HasOperator = false;
    int Operator = -1;
};

// False when the key is missing, was written by another StoreVersion, or has no
// "CriteriaCount". A stored count below 1 reads as 1.
bool LerUltimaPesquisa(const QString& caminho, int storeVersion, QVector<TStoredSearchLine>& linhas);

// Deletes every value of the key (its Presets group stays) and writes the lines.
void GravarUltimaPesquisa(const QString& caminho, int storeVersion,
    const QVector<TStoredSearchLine>& linhas, bool comValores);

// Reads the user-made presets of the key's Presets group (flagged Custom) into lista.
// A preset whose integer values are missing or not numbers raises EEstSearchDialogException.
bool LerPresets(const QString& caminho, int storeVersion, TEstSearchPresetList& lista);

// Rewrites the Presets group with the user-made presets of the list, numbered from 01.
void GravarPresets(const QString& caminho, int storeVersion, const TEstSearchPresetList& lista);
