#pragma once

// CARAVO_BENCH_FUMACA set (CI's smoke run of every benchmark, bench/Fumaca.cmake): the programs only
// have to run to their end, in seconds, so registers are a hundredth of their size and fixed
// iteration counts at most two. The figures of such a run mean nothing.

#include <QtGlobal>
#include <algorithm>

namespace caravo::bench {

inline bool Fumaca() { return qEnvironmentVariableIsSet("CARAVO_BENCH_FUMACA"); }
// Rows of a register made for a benchmark.
inline int Tamanho(int n) { return Fumaca() ? std::max(1, n / 100) : n; }
// A fixed number of iterations.
inline int Vezes(int n) { return Fumaca() ? std::min(n, 2) : n; }

} // namespace caravo::bench
