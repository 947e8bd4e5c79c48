#pragma once

// The census of acts: with CARAVO_CENSO_ATOS naming a file, each connection asks the guards to
// record (act, table, operation) of every write they let through into ATO_CENSO, instead of
// refusing a write the act's list does not name, and appends what was recorded to that file when
// it closes ("ATO;TABELA;OPERACAO" lines, repeated across connections). Run over the whole test
// suite it shows what each act really writes (scripts/censo-atos). Never set in a shop.

#include <QSqlDatabase>
#include <QString>

// The file named by CARAVO_CENSO_ATOS (empty: no census).
QString ArquivoCensoAtos();
// On a connection just opened: the session's flag the guards read.
void IniciarCensoAtos(QSqlDatabase& db);
// On a connection about to close: what its database recorded, appended to the census file.
void GuardarCensoAtos(QSqlDatabase& db);
