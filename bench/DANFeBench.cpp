// A4 portrait DANFE of a document of n items written into a PDF stream.
#include "CrvNFeDANFCeFortes.h"
#include "CrvNFeDANFeRL.h"
#include "pcnNFe.h"
#include "pcnNFeR.h"

#include "BenchQtMain.h"

#include <QBuffer>
#include <QFile>
#include <benchmark/benchmark.h>

// Times the PDF rendering of two kinds of fiscal document, an A4 page layout and a receipt roll.
// Both benchmarks get their input here: a golden XML is parsed, then its first item is appended
// again with numbered descriptions until itens - 1 copies are added. Building happens before the
// timed loop, so only ImprimirDANFEPDF and its buffer are measured.
static std::unique_ptr<TNFe> Documento(int itens, const char* arquivo = "nfe55_v400_completo.xml")
{
    QFile f(QStringLiteral(CARAVO_SOURCE_DIR "/tests/fiscal_model/data/golden/") + QString::fromLatin1(arquivo));
    f.open(QIODevice::ReadOnly);
    auto n = std::make_unique<TNFe>();
    TNFeR r(n.get());
    r.Leitor.Arquivo = f.readAll();
    r.LerXml();
    // Copied by value, so no reference into the collection is held while New() grows it.
    const TDetCollectionItem modelo = n->Det[0];
    for (int i = 1; i < itens; ++i) {
        TDetCollectionItem& d = n->Det.New();
        d = modelo;
        d.Prod.xProd = QStringLiteral("PRODUTO DE TESTE %1").arg(i);
    }
    // Status 100 means authorised use in the NF-e standard; it is set after LerXml so that parsing
    // cannot replace it.
    n->procNFe.cStat = 100;
    return n;
}

static void BM_DANFeRetrato(benchmark::State& state)
{
    auto n = Documento(int(state.range(0)));
    TCrvNFeDANFeRL danfe;
    for (auto _ : state) {
        // A fresh buffer per iteration keeps each PDF from being appended to the one before.
        QBuffer b;
        b.open(QIODevice::ReadWrite);
        danfe.ImprimirDANFEPDF(&b, n.get());
        benchmark::DoNotOptimize(b.data().size());
    }
}
// 990 is the most items an NF-e may hold; against 100 it shows how the time grows.
BENCHMARK(BM_DANFeRetrato)->Arg(100)->Arg(990)->Unit(benchmark::kMillisecond);

// Roll DANFCe of an NFC-e of n items into a PDF stream.
static void BM_DANFCeBobina(benchmark::State& state)
{
    auto n = Documento(int(state.range(0)), "nfce65_v400_cartao.xml");
    TCrvNFeDANFCeFortes danfce;
    danfce.FormularioContinuo = true;
    for (auto _ : state) {
        QBuffer b;
        b.open(QIODevice::ReadWrite);
        danfce.ImprimirDANFEPDF(&b, n.get());
        benchmark::DoNotOptimize(b.data().size());
    }
}
BENCHMARK(BM_DANFCeBobina)->Arg(100)->Arg(990)->Unit(benchmark::kMillisecond);

CARAVO_BENCHMARK_MAIN_QT()
