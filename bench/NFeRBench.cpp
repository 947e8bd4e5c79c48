// Time to read NF-e documents of 1, 100 and 990 items; reading must grow linearly with the
// number of items (the items are never searched for again from the start of the text).
#include <benchmark/benchmark.h>

#include "NFeFixture.h"
#include "pcnNFeR.h"
#include "pcnNFeW.h"

namespace {

// The writer's text of the tests' basic document grown to `itens` items.
QByteArray Documento(int itens)
{
    TNFe n;
    nfe_teste::PreencherBasico(n, 55, 4.0);
    const TDetCollectionItem modelo = n.Det[0];
    n.Det.Clear();
    for (int k = 1; k <= itens; ++k) {
        TDetCollectionItem& it = n.Det.New();
        it = modelo;
        it.Prod.nItem = k;
        it.Prod.cProd = QString::number(k);
    }
    TNFeW w(&n);
    w.GerarXml();
    return w.Gerador.ArquivoFormatoXML;
}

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
