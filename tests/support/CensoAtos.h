#pragma once

// The census of acts, in test builds only: with CARAVO_CENSO_ATOS naming a file, each connection
// asks the guards to record what every write they let through touched (act, table, operation, and
// the columns an update changed where the list can hold an act to some) into ATO_CENSO and
// ATO_CENSO_COLUNAS, instead of refusing a write the act's list does not name, and appends what
// was recorded to that file when it closes ("ATO;TABELA;OPERACAO[;COLUNA]" lines, repeated across
// connections). Run over the test suites it shows what each act really writes (scripts/censo-atos).
// The program holds none of this: its connections have no hooks (FirebirdDatabase.h).

#include <QSqlDatabase>
#include <QString>

// The role a test's model database creates and grants to its login (no shop's database has it): the
// guards obey a set-up's mark (CARAVO_PREPARO) and the census only on a connection attached with it.
inline constexpr const char* kPapelDeTeste = "CARAVO_TESTE";

// The file named by CARAVO_CENSO_ATOS (empty: no census).
QString ArquivoCensoAtos();
// Hooks the census and the tests' role into every connection the process opens from now on
// (TempDatabase does it).
void InstalarCensoAtos();
// On a connection just opened: the session's flag the guards read.
void IniciarCensoAtos(QSqlDatabase& db);
// On a connection about to close: what its database recorded, appended to the census file.
void GuardarCensoAtos(QSqlDatabase& db);
