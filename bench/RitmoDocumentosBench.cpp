// The pace of the generated walk of documents (tests/support/PasseioDocumentos.h): one iteration is
// one document drawn, typed through the program's roads, sent to the loopback SEFAZ and checked
// (both schema packages, every tax figure recomputed apart, the SEFAZ's verdict). The walk's shop is
// set up before the timing. Counters: documentos_s (documents a second, wall time), cpu_ms (the
// process's CPU per document, every thread: the engine's and the SEFAZ's too) and the figures
// compared. A difference ends the run in error (its text is the error). Goal: at least 20
// documents a second.
// DocumentosEmProcessos/K runs K walks side by side, each a worker process of this program with
// its own seed, database and loopback SEFAZ (bench/PasseioEmProcessos.h), its shop set up before its
// timing: documentos_s is the machine's (all documents over the span from the first worker's start
// to the last one's end, the iteration's time), documentos_s_processo each process's (the mean),
// cpu_ms every process's CPU per document. K is the cores this process may use.

#include <QApplication>
#include <vector>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <ctime>
#include <string>

#include "DialogServiceWidgets.h"
#include "Fumaca.h"
#include "PasseioLongo.h"
#include "support/PasseioDocumentos.h"
#include "support/TempDatabase.h"
#include "support/TestEnv.h"
#include "PasseioEmProcessos.h"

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
    state.SetLabel(("load " + caravo::bench::CargaDaMaquina()).toStdString());
}
BENCHMARK(Documentos)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(caravo::bench::Vezes(150))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

constexpr const char* kTrabalhador = "--ritmo-trabalhador";

// One worker: the shop of `semente` set up, then `documentos` documents timed; stops at a difference.
int Trabalhador(int argc, char** argv)
{
    return caravo::bench::ProcessoDoPasseio(argc, argv, [](const QStringList& a) {
        caravo::test::PasseioDocumentos passeio(a.value(2).toUInt());
        const int n = a.value(3).toInt();
        caravo::bench::ResumoDoPasseio r;
        r.inicioS = caravo::bench::RelogioMonotonicoS();
        const double cpu0 = CpuProcessoMs();
        for (int i = 0; i < n; ++i) {
            const QStringList d = passeio.Passo();
            ++r.documentos;
            if (!d.isEmpty()) {
                r.diferencas += d.size();
                std::printf("DIFFERENCES\n  %s\n", qPrintable(d.join(QStringLiteral("\n  "))));
                break;
            }
        }
        r.cpuMs = CpuProcessoMs() - cpu0;
        r.fimS = caravo::bench::RelogioMonotonicoS();
        r.conferidos = passeio.Documentos();
        r.figuras = passeio.FigurasConferidas();
        r.sorteadas = caravo::test::PasseioDocumentos::Sorteadas();
        caravo::bench::ImprimirResumoDoTrabalhador(r);
        return r.diferencas == 0 ? 0 : 1;
    });
}

void DocumentosEmProcessos(benchmark::State& state)
{
    const int k = static_cast<int>(state.range(0));
    const int n = caravo::bench::Vezes(150);
    caravo::bench::RitmoDosProcessos ritmo;
    long figuras = 0;
    for (auto _ : state) {
        std::vector<std::vector<std::string>> argumentos;
        for (int i = 0; i < k; ++i)
            argumentos.push_back({kTrabalhador, std::to_string(i + 1), std::to_string(n)});
        const caravo::bench::ResultadoDosProcessos res = caravo::bench::RodarTrabalhadores(argumentos, false);
        ritmo = caravo::bench::Ritmo(res.resumos);
        state.SetIterationTime(std::max(1e-9, ritmo.segundos));
        for (const caravo::bench::ResumoDoPasseio& r : res.resumos)
            figuras += r.figuras;
        if (res.falhos > 0 || !res.diferencas.isEmpty()) {
            static std::string erro; // outlives the run's report
            erro = (res.diferencas.isEmpty() ? QStringLiteral("%1 worker(s) failed").arg(res.falhos) : res.diferencas.join(QStringLiteral("; ")))
                       .left(600)
                       .toStdString();
            state.SkipWithError(erro.c_str());
            break;
        }
    }
    state.counters["processos"] = ritmo.processos;
    state.counters["documentos"] = double(ritmo.documentos);
    state.counters["documentos_s"] = ritmo.documentosSMaquina;
    state.counters["documentos_s_processo"] = ritmo.documentosSProcesso;
    state.counters["cpu_ms"] = ritmo.cpuMsPorDocumento;
    state.counters["figuras"] = double(figuras);
    state.SetLabel(("load " + caravo::bench::CargaDaMaquina()).toStdString());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 3 && std::string(argv[1]) == kTrabalhador)
        return Trabalhador(argc, argv);
    // side by side, as many walks as cores (two for the smoke run)
    benchmark::RegisterBenchmark("DocumentosEmProcessos", DocumentosEmProcessos)
        ->Arg(caravo::bench::Fumaca() ? std::min(2, caravo::bench::Nucleos()) : caravo::bench::Nucleos())
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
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
