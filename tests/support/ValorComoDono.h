#pragma once

// A set-up statement that returns a value (INSERT ... RETURNING), marked as ExecComoDono marks its
// transaction (TempDatabase.h): the first column of its first row.

#include <QString>
#include <QVariant>
#include <QVariantHash>

class TCrvConexao;

namespace caravo::test {

QVariant ValorComoDono(const QString& sql, const QVariantHash& parametros = {});
QVariant ValorComoDono(TCrvConexao& conexao, const QString& sql, const QVariantHash& parametros = {});

} // namespace caravo::test
