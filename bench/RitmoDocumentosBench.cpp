// The pace of the generated walk of documents (tests/support/PasseioDocumentos.h): one iteration is
// one document drawn, typed through the program's roads, sent to the loopback SEFAZ and checked
// (both schema packages, every tax figure recomputed apart, the SEFAZ's verdict). The walk's shop is
// set up before the timing. Counters: documentos_s (documents a second, wall time), cpu_ms (the
// process's CPU per document, every thread: the engine's and the SEFAZ's too) and the figures
// compared. A difference ends the run in error (its text is the error). Goal: at least 20
// documents a second.

#include <QApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <ctime>
#include <string>

#include "DialogServiceWidgets.h"
#include "Fumaca.h"
#include "support/PasseioDocumentos.h"
#include "support/TempDatabase.h"
#include "support/TestEnv.h"

namespace {

double CpuProcessoMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

void Documentos(benchmark::State& state)
{
    caravo::test::PasseioDocumentos passeio(static_cast<unsigned>(state.range(0)));
    double cpu = 0;
    QStringList diferencas;
    for (auto _ : state) {
        const double cpu0 = CpuProcessoMs();
        diferencas = passeio.Passo();
        cpu += CpuProcessoMs() - cpu0;
        if (!diferencas.isEmpty()) {
            static std::string erro; // outlives the run's report
            erro = diferencas.join(QStringLiteral("; ")).left(600).toStdString();
            state.SkipWithError(erro.c_str());
            break;
        }
    }
    const double n = std::max(1, passeio.PassosDados());
    state.counters["documentos_s"] = benchmark::Counter(passeio.PassosDados(), benchmark::Counter::kIsRate);
    state.counters["cpu_ms"] = cpu / n;
    state.counters["figuras"] = passeio.FigurasConferidas();
}
BENCHMARK(Documentos)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(caravo::bench::Vezes(150))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // the loopback SEFAZ only: proxies pointed nowhere
    for (const char* nome : {"http_proxy", "https_proxy", "HTTPS_PROXY", "ALL_PROXY"})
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
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    caravo::test::LiberarBancoDoPrograma();
    return 0;
}
