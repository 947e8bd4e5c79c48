// Reading and writing NF-e documents of 1, 100 and 990 items beside libxml2's own parse of the
// same bytes (xmlReadMemory), the floor both are measured against; both must grow linearly
// with the number of items.
#include <benchmark/benchmark.h>

#include <libxml/parser.h>

#include "DocumentoBench.h"
#include "support/NFeFixture.h"
#include "pcnNFeR.h"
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

QByteArray Documento(int itens)
{
    TNFe n;
    Montar(n, itens);
    TNFeW w(&n);
    w.GerarXml();
    return w.Gerador.ArquivoFormatoXML;
}

void BM_LibXml2(benchmark::State& estado)
{
    const QByteArray xml = Documento(static_cast<int>(estado.range(0)));
    for (auto _ : estado) {
        xmlDocPtr doc = xmlReadMemory(xml.constData(), static_cast<int>(xml.size()), nullptr, nullptr, XML_PARSE_NONET);
        benchmark::DoNotOptimize(doc);
        xmlFreeDoc(doc);
    }
    estado.SetItemsProcessed(estado.iterations() * estado.range(0));
    estado.counters["bytes"] = static_cast<double>(xml.size());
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

BENCHMARK(BM_LibXml2)->Arg(1)->Arg(100)->Arg(990)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LerNFe)->Arg(1)->Arg(100)->Arg(990)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GerarNFe)->Arg(1)->Arg(100)->Arg(990)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
