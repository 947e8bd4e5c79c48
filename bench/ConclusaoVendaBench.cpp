// The end of a paid sale on the loopback fake SEFAZ: 10 lines, cash. "Concluir" is the payment
// screen's F5 up to the sale released (build, sign, validate, send, print on a file port, the
// write-back with its movements, drawer); "Montar" and "AssinarValidar" time the first steps on
// their own. Budget 500 ms for the whole, target 250 ms.

#include <benchmark/benchmark.h>

#include "AmbientePDV.h"
#include "BenchQtMain.h"
#include "component/CrvNFeNotasFiscais.h"

namespace {

using Ambiente = caravo::bench::AmbientePDV;

Ambiente& Preparar()
{
    static Ambiente* a = new Ambiente();
    return *a;
}

void Concluir(benchmark::State& state)
{
    Ambiente& a = Preparar();
    for (auto _ : state) {
        state.PauseTiming();
        a.VendaPaga();
        state.ResumeTiming();
        a.tela->FinalizarVenda();
    }
    if (a.tela->FVendaIniciada)
        state.SkipWithError("a venda não foi concluída");
}
BENCHMARK(Concluir)->Unit(benchmark::kMillisecond)->Iterations(20);

void Montar(benchmark::State& state)
{
    Ambiente& a = Preparar();
    a.VendaPaga();
    a.tela->SetCertificado();
    const int numero = a.tela->QryVenda->FieldByName(QStringLiteral("NUMERO_NOTAFISCAL")).AsInteger();
    for (auto _ : state)
        a.tela->GerarNFCe(numero);
}
BENCHMARK(Montar)->Unit(benchmark::kMillisecond)->Iterations(20);

void AssinarValidar(benchmark::State& state)
{
    Ambiente& a = Preparar();
    for (auto _ : state) {
        a.tela->ComponenteNFCe().NotasFiscais().Assinar();
        a.tela->ComponenteNFCe().NotasFiscais().Validar();
    }
}
BENCHMARK(AssinarValidar)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

CARAVO_BENCHMARK_MAIN_QT()
