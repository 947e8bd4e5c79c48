#pragma once

// A set-up block whose `:NAME`s are its own variables (EXECUTE BLOCK), marked as ExecComoDono marks
// its transaction (TempDatabase.h) and sent as written, with no parameters: bulk rows for the
// benchmarks' registers.

#include <QString>
#include <functional>

class TCrvConexao;

namespace caravo::test {

void ExecBlocoComoDono(TCrvConexao& conexao, const QString& bloco);
// `unidade` in one transaction of `conexao` marked so: the benchmarks' floors, rows written by bare
// statements with the guards not engaged.
void UnidadeComoDono(TCrvConexao& conexao, const std::function<void()>& unidade);

} // namespace caravo::test
