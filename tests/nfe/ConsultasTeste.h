#pragma once

// Statements and single values on the program's shared connection, for the NF-e suites.

#include <QString>
#include <QVariant>
#include <QVariantHash>

#include "App.SQL.h"
#include "CrvQuery.h"
#include "support/TempDatabase.h"

namespace caravo::test {

inline void Exec(const QString& sql, const QVariantHash& p = {}) { caravo::test::ExecComoDono(sql, p); }

// The first column of the first row; null when there is none.
inline QVariant Valor(const QString& sql)
{
    TQueryPtr q = CriarQuery();
    q->SetSQL(sql);
    q->Open();
    return q->IsEmpty() ? QVariant() : q->Fields(0).Value();
}

} // namespace caravo::test
