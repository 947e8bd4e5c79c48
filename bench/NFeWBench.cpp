// Time to write NF-e documents of 1, 100 and 990 items; writing must grow linearly with the
// number of items.
#include <benchmark/benchmark.h>

#include "DocumentoBench.h"
#include "NFeFixture.h"
#include "pcnNFeW.h"

namespace {

using nfe_teste::M;

// The tests' basic document grown to `itens` items, each with ICMS, PIS and COFINS.
void Montar(TNFe& n, int itens)
{
    MontarNFeBench(n, itens, [](TDetCollectionItem& modelo) {
        modelo.Imposto.PIS.CST = pis01;
        modelo.Imposto.PIS.vBC = M("5");
        modelo.Imposto.PIS.pPIS = M("1.65");
        modelo.Imposto.PIS.vPIS = M("0.08");
    });
    for (int k = 0; k < n.Det.Count(); ++k)
        n.Det[k].Prod.xProd = QStringLiteral("Produto de número %1 com descrição acentuada").arg(k + 1);
}

void BM_GerarNFe(benchmark::State& estado)
{
    TNFe n;
    Montar(n, static_cast<int>(estado.range(0)));
    TNFeW w(&n);
    for (auto _ : estado) {
        w.GerarXml();
        benchmark::DoNotOptimize(w.Gerador.ArquivoFormatoXML.data());
    }
    estado.SetItemsProcessed(estado.iterations() * estado.range(0));
    estado.counters["bytes"] = static_cast<double>(w.Gerador.ArquivoFormatoXML.size());
}

} // namespace

BENCHMARK(BM_GerarNFe)->Arg(1)->Arg(100)->Arg(990)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
