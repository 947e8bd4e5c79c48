// A4 portrait DANFE of a document of n items written into a PDF stream.
#include "CrvNFeDANFeRL.h"
#include "pcnNFe.h"
#include "pcnNFeR.h"

#include "BenchQtMain.h"

#include <QBuffer>
#include <QFile>
#include <benchmark/benchmark.h>

static std::unique_ptr<TNFe> Documento(int itens)
{
    QFile f(QStringLiteral(CARAVO_SOURCE_DIR "/tests/fiscal_model/data/golden/nfe55_v400_completo.xml"));
    f.open(QIODevice::ReadOnly);
    auto n = std::make_unique<TNFe>();
    TNFeR r(n.get());
    r.Leitor.Arquivo = f.readAll();
    r.LerXml();
    const TDetCollectionItem modelo = n->Det[0];
    for (int i = 1; i < itens; ++i) {
        TDetCollectionItem& d = n->Det.New();
        d = modelo;
        d.Prod.xProd = QStringLiteral("PRODUTO DE TESTE %1").arg(i);
    }
    n->procNFe.cStat = 100;
    return n;
}

static void BM_DANFeRetrato(benchmark::State& state)
{
    auto n = Documento(int(state.range(0)));
    TCrvNFeDANFeRL danfe;
    for (auto _ : state) {
        QBuffer b;
        b.open(QIODevice::ReadWrite);
        danfe.ImprimirDANFEPDF(&b, n.get());
        benchmark::DoNotOptimize(b.data().size());
    }
}
BENCHMARK(BM_DANFeRetrato)->Arg(100)->Arg(990)->Unit(benchmark::kMillisecond);

CARAVO_BENCHMARK_MAIN_QT()
