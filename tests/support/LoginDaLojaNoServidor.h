#pragma once

#include <QString>

namespace caravo::test {

// The terminals' login (the program's default name and password) on the Firebird server of the
// server-mode tests (ServidorFirebirdDisponivel), made by SYSDBA through the database `arquivo` as
// the server's set-up makes it (README): the program's daily connection to a server attaches with
// it. The suites' program connection (UsarComoBancoDoPrograma) attaches with it too, embedded.
void CriarLoginDaLojaNoServidor(const QString& servidor, const QString& senha, const QString& arquivo);

} // namespace caravo::test
