// A synthetic report of n detail rows laid out and written into a PDF stream.
#include "RLPDFFilter.h"
#include "RLReport.h"

#include "BenchQtMain.h"

#include <QBuffer>
#include <benchmark/benchmark.h>

// The whole report is rebuilt in each iteration, so the time covers creating the bands and
// controls as well as layout and PDF output.
static void BM_RelatorioPdf(benchmark::State& state)
{
    const int linhas = int(state.range(0));
    for (auto _ : state) {
        TRLReport r;
        r.PageSetup.A4();
        auto* topo = new TRLBand(&r, btHeader);
        auto* folha = new TRLSystemInfo(topo);
        folha->Info = itPagePreview;
        folha->Text = QStringLiteral("fl. ");
        auto* sub = new TRLSubDetail(&r);
        sub->RecordCount = linhas;
        auto* detalhe = new TRLBand(sub, btDetail);
        detalhe->Height = 16;
        auto* codigo = new TRLLabel(detalhe);
        codigo->SetBounds(0, 0, 80, 14);
        auto* descricao = new TRLMemo(detalhe);
        descricao->SetBounds(90, 0, 300, 14);
        auto* valor = new TRLLabel(detalhe);
        valor->SetBounds(600, 0, 100, 14);
        valor->Alignment = taRightJustify;
        // Captures the pointers by value, so they stay usable when the filter calls this during
        // FilterPages. The texts follow RecNo: record 7 gets code 100007, so rows differ in
        // content.
        detalhe->BandBeforePrint = [=](TRLBand&, bool&) {
            codigo->Caption = QString::number(100000 + sub->RecNo);
            descricao->SetLines(QStringLiteral("PRODUTO DE TESTE NÚMERO %1 COM DESCRIÇÃO").arg(sub->RecNo));
            valor->Caption = QStringLiteral("1.234,56");
        };
        // The PDF goes to memory, which keeps disk speed out of the figure.
        QBuffer b;
        b.open(QIODevice::WriteOnly);
        TRLPDFFilter().FilterPages(r, b);
        benchmark::DoNotOptimize(b.data().size());
    }
}
// Two sizes, ten times apart, show whether the cost grows in proportion to the rows.
BENCHMARK(BM_RelatorioPdf)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

CARAVO_BENCHMARK_MAIN_QT()
