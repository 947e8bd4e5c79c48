#pragma once

// Shared by this library's sources only: a text from a literal (UTF-8) of the source, for SQL,
// column, parameter and object names.

#include <QString>

namespace {
inline QString P(const char* texto) { return QString::fromUtf8(texto); }
} // namespace
