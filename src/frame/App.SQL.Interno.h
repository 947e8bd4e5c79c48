#pragma once

// Shared by the units of the database routines and the stored documents only.

#include <QString>

// Parameter and column names written as plain ASCII literals.
inline QString P(const char* nome)
{
    return QString::fromLatin1(nome);
}
