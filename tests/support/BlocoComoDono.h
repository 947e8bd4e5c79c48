#pragma once

// A set-up block whose `:NAME`s are its own variables (EXECUTE BLOCK), marked as ExecComoDono marks
// its transaction (TempDatabase.h) and sent as written, with no parameters: bulk rows for the
// benchmarks' registers.

#include <QString>

class TCrvConexao;

namespace caravo::test {

void ExecBlocoComoDono(TCrvConexao& conexao, const QString& bloco);

} // namespace caravo::test
