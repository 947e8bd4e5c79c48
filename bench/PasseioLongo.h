#pragma once

// main() of the long generated walks (bench_passeio, bench_passeio_nfe): seeds one after another on
// a fresh database, each walked up to a number of steps or to its first violation, the fiscal
// invariants checked after every step (a violation the walk lists as a fault of another road still
// being fixed is counted apart and the walk goes on). Prints each violation with its seed and
// steps, and the totals (a stress program that prints its figures; not a Google Benchmark).
//
//   <program> [total steps = 100000] [steps per seed = 400] [first seed = 1]

#include <QApplication>
#include <QElapsedTimer>
#include <QSet>
#include <algorithm>
#include <cstdio>
#include <functional>

#include "DialogServiceWidgets.h"
#include "support/TempDatabase.h"
#include "support/TestEnv.h"

namespace caravo::bench {

// The process of a long walk: proxies pointed nowhere, offscreen, the application with the dialogs'
// widgets, the Caravo root and a fresh database as the program's; `corpo` walks, given the arguments.
inline int ProcessoDoPasseio(int argc, char** argv, const std::function<int(const QStringList&)>& corpo)
{
    for (const char* nome : { "http_proxy", "https_proxy", "HTTPS_PROXY", "ALL_PROXY" })
        qputenv(nome, "http://127.0.0.1:9");
    qputenv("no_proxy", "127.0.0.1,localhost");
    qputenv("NO_PROXY", "127.0.0.1,localhost");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InstalarDialogosWidgets();
    caravo::test::PrepararAmbienteTeste();
    caravo::test::TempDatabase banco;
    caravo::test::UsarComoBancoDoPrograma(banco);
    const int r = corpo(app.arguments());
    caravo::test::LiberarBancoDoPrograma();
    return r;
}

template <class Passeio>
int AndarLongo(int argc, char** argv, const std::function<bool(const QString&)>& conhecida = {})
{
    return ProcessoDoPasseio(argc, argv, [&](const QStringList& a) {
        const long total = a.size() > 1 ? a[1].toLong() : 100000;
        const int porSemente = a.size() > 2 ? a[2].toInt() : 400;
        unsigned semente = a.size() > 3 ? a[3].toUInt() : 1;
        QElapsedTimer relogio;
        relogio.start();
        long passos = 0;
        int violacoes = 0, sementes = 0;
        QSet<QString> conhecidas;
        const unsigned primeira = semente;
        while (passos < total) {
            Passeio passeio(semente);
            ++sementes;
            for (int i = 0; i < porSemente && passos < total; ++i) {
                QStringList v;
                for (const QString& e : passeio.Passo())
                    if (conhecida && conhecida(e))
                        conhecidas << e;
                    else
                        v << e;
                ++passos;
                if (!v.isEmpty()) {
                    ++violacoes;
                    std::printf("VIOLATION seed %u step %d:\n  %s\n%s\n", semente, passeio.PassosDados(),
                        qPrintable(v.join(QStringLiteral("\n  "))), qPrintable(passeio.Diario().join(u'\n')));
                    break;
                }
            }
            std::printf("seed %u: %d steps (%ld in all, %d violations, %.0f s)\n", semente,
                passeio.PassosDados(), passos, violacoes, relogio.elapsed() / 1000.0);
            std::fflush(stdout);
            ++semente;
        }
        std::printf("seeds %u..%u (%d), steps %ld, violations %d, known faults of other roads met %lld, %.1f "
                    "steps/s\n",
            primeira, semente - 1, sementes, passos, violacoes, static_cast<long long>(conhecidas.size()),
            passos * 1000.0 / std::max<qint64>(1, relogio.elapsed()));
        std::printf("roads drawn: %s\n", qPrintable(Passeio::Sorteadas()));
        return violacoes == 0 ? 0 : 1;
    });
}

} // namespace caravo::bench
