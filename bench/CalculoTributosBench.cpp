// The taxes of documents alone, with no database nor screen: 10,000 documents of 1 to 12 lines
// drawn from a fixed seed across what shops sell (both regimes, every origin and tax situation,
// internal and interstate, contributor or consumer, discounts, freight, IPI, ST, FCP, base
// reductions), each line's figures computed, put into its document item and the document totalled,
// as the builders do. Its figure is the calculation's share of a document's time; the walk of
// documents (PasseioDocumentosBench) is the whole road.
#include <benchmark/benchmark.h>

#include <random>

#include "Fumaca.h"
#include "TributosItem.h"
#include "pcnNFe.h"

namespace {

// Currency's raw unit is a ten-thousandth, so one cent is 100 raw units. Percentages go through
// here too: Centavos(165) is 1.65.
Currency Centavos(qint64 c) { return Currency::FromRaw(c * 100); }

struct TDocumentoGerado
{
    TOperacaoTributos op;
    QList<TItemTributos> itens;
};

// Each draw advances the one generator, so adding, removing or reordering a draw changes
// everything generated after it, and times from before and after such a change are no longer of
// the same documents.
QList<TDocumentoGerado> Gerar(int documentos, unsigned semente)
{
    std::mt19937 rng(semente);
    // Both bounds are inclusive, hence the size less one wherever a list is indexed.
    const auto sorteio = [&rng](int de, int ate) { return std::uniform_int_distribution<int>(de, ate)(rng); };
    static const QStringList ufs{QStringLiteral("SP"), QStringLiteral("RJ"), QStringLiteral("MG"), QStringLiteral("PR"),
                                 QStringLiteral("BA"), QStringLiteral("PE"), QStringLiteral("AM"), QStringLiteral("GO"),
                                 QStringLiteral("ES"), QStringLiteral("RS")};
    static const int csts[] = {0, 10, 20, 30, 40, 41, 50, 51, 60, 70, 90};
    static const int csosns[] = {101, 102, 103, 201, 202, 203, 300, 400, 500, 900};
    static const int aliquotas[] = {0, 7, 12, 17, 18, 20, 25};
    QList<TDocumentoGerado> docs;
    docs.reserve(documentos);
    for (int d = 0; d < documentos; ++d) {
        TDocumentoGerado doc;
        TOperacaoTributos& op = doc.op;
        op.Regime = sorteio(1, 3);
        op.UFEmitente = ufs.at(sorteio(0, int(ufs.size()) - 1));
        // One document in three draws its destination again from the ten states, and one of those
        // in ten lands on the issuer's own, so about 30% are interstate.
        op.UFDestinatario = sorteio(0, 2) == 0 ? ufs.at(sorteio(0, int(ufs.size()) - 1)) : op.UFEmitente;
        op.Exterior = sorteio(0, 40) == 0;
        // A document abroad is never to a contributor, and whoever is not a contributor is always
        // a final consumer; of the contributors, one in four is too. The short circuits also skip
        // the draw that is not needed.
        op.Contribuinte = !op.Exterior && sorteio(0, 1) == 0;
        op.ConsumidorFinal = !op.Contribuinte || sorteio(0, 3) == 0;
        // Indexes 3 to 6 keep the destination's internal rate to 17, 18, 20 or 25; the lines below
        // draw from the whole table, zero included.
        op.AliqInternaDestino = Centavos(100 * aliquotas[sorteio(3, 6)]);
        op.AliqFCPDestino = Centavos(100 * sorteio(0, 2));
        op.AliqCreditoSN = Centavos(sorteio(100, 400));
        op.DifalBaseDupla = sorteio(0, 3) == 0;
        const int linhas = sorteio(1, 12);
        for (int l = 0; l < linhas; ++l) {
            TItemTributos i;
            i.Quantidade = Currency::FromRaw(qint64(sorteio(1, 500)) * 1000); // 0,1 to 50
            i.ValorUnitario = Centavos(sorteio(50, 200000));
            if (sorteio(0, 4) == 0)
                i.ValorDesconto = Centavos(sorteio(1, 300));
            if (sorteio(0, 3) == 0)
                i.DescontoRateado = Centavos(sorteio(1, 200));
            if (sorteio(0, 2) == 0)
                i.Frete = Centavos(sorteio(1, 5000));
            if (sorteio(0, 6) == 0)
                i.Seguro = Centavos(sorteio(1, 1000));
            if (sorteio(0, 6) == 0)
                i.Outros = Centavos(sorteio(1, 1000));
            i.Origem = sorteio(0, 8);
            // Both codes are filled whatever op.Regime is, so the conditions further down on CST
            // or CSOSN can hold under any regime.
            i.CST = csts[sorteio(0, int(std::size(csts)) - 1)];
            i.CSOSN = csosns[sorteio(0, int(std::size(csosns)) - 1)];
            i.AliqICMS = Centavos(100 * aliquotas[sorteio(0, 6)]);
            if (sorteio(0, 4) == 0)
                i.ReducaoBC = Centavos(sorteio(1000, 6000));
            i.AliqFCP = Centavos(100 * sorteio(0, 2));
            // Half the lines get zero, the others 20.00 to 80.00; the second draw happens only for
            // those.
            i.MVA = Centavos(sorteio(0, 1) == 0 ? 0 : sorteio(2000, 8000));
            if (sorteio(0, 5) == 0)
                i.ReducaoBCST = Centavos(sorteio(1000, 5000));
            if (i.CST == 51)
                i.Diferimento = Centavos(sorteio(1000, 10000));
            i.AliqIPI = Centavos(sorteio(0, 1) == 0 ? 0 : sorteio(100, 1500));
            i.AliqPIS = Centavos(165);
            i.AliqCOFINS = Centavos(760);
            // Only these two codes get the figures of the earlier purchase, on which the tax was
            // already withheld. The quantity is 10 to 100 whole units: 10 * 10000 raw is 10.
            if (i.CST == 60 || i.CSOSN == 500) {
                i.CompraQuantidade = Currency::FromRaw(qint64(sorteio(10, 100)) * 10000);
                i.CompraBaseSTRetida = Centavos(sorteio(1000, 900000));
                i.CompraICMSSTRetido = Centavos(sorteio(100, 90000));
                i.CompraICMSSubstituto = Centavos(sorteio(100, 90000));
            }
            i.AliqTribFederal = Centavos(sorteio(500, 2000));
            i.AliqTribEstadual = Centavos(sorteio(0, 2000));
            doc.itens.append(i);
        }
        docs.append(doc);
    }
    return docs;
}

// One document's taxes as the builders reach them: each line, its item, the totals.
Currency Calcular(const TDocumentoGerado& doc)
{
    // A fresh collection for each document, since the totals are taken over all it holds; they
    // come after the last line is in. Returning vNF makes the result depend on the whole chain.
    TDetCollection det;
    for (const TItemTributos& i : doc.itens) {
        const TTributosItem t = CalcularTributosItem(i, doc.op);
        AplicarTributos(det.New(), t);
    }
    TICMSTot total;
    TotalizarItens(det, total);
    return total.vNF;
}

void BM_TributosDeDocumentos(benchmark::State& state)
{
    // Documents are drawn and their lines counted before the loop, so only the calculation is
    // timed.
    const QList<TDocumentoGerado> docs = Gerar(caravo::bench::Tamanho(int(state.range(0))), 20260101);
    qint64 linhas = 0;
    for (const TDocumentoGerado& d : docs)
        linhas += d.itens.size();
    for (auto _ : state) {
        Currency soma;
        for (const TDocumentoGerado& d : docs)
            soma += Calcular(d);
        // Marks the sum as used, so the compiler cannot drop the calculation as dead code.
        benchmark::DoNotOptimize(soma);
    }
    // The count is that of one iteration; the flag multiplies it by the iterations before dividing
    // by the time. 10,000 documents at 50 ms an iteration give 200,000 per second.
    state.counters["documentos/s"] = benchmark::Counter(double(docs.size()), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["linhas/s"] = benchmark::Counter(double(linhas), benchmark::Counter::kIsIterationInvariantRate);
}

} // namespace

BENCHMARK(BM_TributosDeDocumentos)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
