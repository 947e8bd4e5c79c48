#pragma once

// State registrations (IE) made for tests, each state's check digits computed from the rules the
// states publish for their registrations (the per-state IE rules of the SINTEGRA tables), written
// apart from the program's validator so the two can be held against each other.

#include <QString>
#include <QStringList>

namespace caravo::test {

// A valid registration of `uf` (digits only), a different one for each `n`.
QString InscricaoEstadualValida(const QString& uf, unsigned n);
// The same registration with its last check digit wrong.
QString InscricaoComDigitoErrado(const QString& ie);
// The 27 units of the federation.
QStringList UnidadesDaFederacao();

} // namespace caravo::test
