#pragma once

#include <QApplication>
#include <QLineEdit>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>

#include "support/VigiaModal.h"

namespace caravo::test {

// Copies a database at the program's current schema version (built once per process) to
// `destino`.
void CopiarBancoCompleto(const QString& destino);

} // namespace caravo::test
