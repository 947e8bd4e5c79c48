// Time to read NF-e documents of 1, 100 and 990 items; reading must grow linearly with the
// number of items (the items are never searched for again from the start of the text).
#include <benchmark/benchmark.h>

#include "DocumentoBench.h"
#include "NFeFixture.h"
#include "pcnNFeR.h"
#include "pcnNFeW.h"

namespace {

QByteArray Documento(int itens) { return DocumentoNFeBench(itens); }

void BM_LerNFe(benchmark::State& estado)
{
    const int itens = static_cast<int>(estado.range(0));
    const QByteArray xml = Documento(itens);
    TNFe n;
    TNFeR r(&n);
    for (auto _ : estado) {
        r.Leitor.Arquivo = xml;
        r.LerXml();
        benchmark::DoNotOptimize(n.Det.Count());
    }
    if (n.Det.Count() != itens)
        estado.SkipWithError("itens não lidos");
    estado.SetItemsProcessed(estado.iterations() * itens);
    estado.counters["bytes"] = static_cast<double>(xml.size());
}

} // namespace

BENCHMARK(BM_LerNFe)->Arg(1)->Arg(100)->Arg(990)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
