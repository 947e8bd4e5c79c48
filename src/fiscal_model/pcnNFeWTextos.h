#pragma once

// Messages shared by the units of the NF-e writer only.

#include <QString>

namespace {
const QString kInvalido = QStringLiteral("Conteúdo inválido");
const QString kItem = QStringLiteral("Numero do item");
} // namespace
