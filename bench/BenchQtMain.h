/*
 * Supplies a complete main() as a macro, which a benchmark program expands once, at namespace
 * scope, in place of Google Benchmark's own.
 */
#pragma once

// main() of the benchmarks that draw: an offscreen Qt application around Google Benchmark.
#include <QApplication>
#include <benchmark/benchmark.h>

#include "SemDialogos.h"

// The platform is set before QApplication is built because Qt loads its platform plugin there; it
// overrides any value from the caller. RecusarDialogos runs before the first benchmark, so a
// benchmark that needs other answers calls it again itself.
#define CARAVO_BENCHMARK_MAIN_QT()                                                                                     \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        qputenv("QT_QPA_PLATFORM", "offscreen");                                                                       \
        QApplication app(argc, argv);                                                                                  \
        caravo::bench::RecusarDialogos();                                                                              \
        benchmark::Initialize(&argc, argv);                                                                            \
        benchmark::RunSpecifiedBenchmarks();                                                                           \
        return 0;                                                                                                      \
    }
