// Reading and writing NF-e documents of 1, 100 and 990 items beside libxml2's own parse of the
// same bytes (xmlReadMemory), the floor both are measured against; both must grow linearly
// with the number of items.
#include <benchmark/benchmark.h>

#include <libxml/parser.h>

#include <QFile>

#include <chrono>

#include "DocumentoBench.h"
#include "Fumaca.h"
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

// Peak resident memory since the last reset, in MB (the kernel's high-water mark, which writing
// 5 to clear_refs sets back to the current size).
void ZerarPicoMemoria()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}
double PicoMemoriaMB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& linha : f.readAll().split('\n'))
        if (linha.startsWith("VmHWM:"))
            return linha.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// One signed 100-item note with its protocol written again and again by the same writer, as a
// screen does for each print, send and save: time per write and peak memory of the first and
// the last 200 writes must stay level.
void BM_GerarMesmaNFeRepetida(benchmark::State& estado)
{
    const int kEscritas = caravo::bench::Tamanho(2000), kBloco = std::min(200, kEscritas);
    TNFe n;
    Montar(n, 100);
    n.signature.DigestValue = QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAAAAA=");
    n.signature.SignatureValue = QString(344, QLatin1Char('A'));
    n.signature.X509Certificate = QString(2752, QLatin1Char('A'));
    n.procNFe.nProt = QStringLiteral("135240000000001");
    n.procNFe.cStat = 100;
    for (auto _ : estado) {
        TNFeW w(&n);
        double tempoPrimeiros = 0, tempoUltimos = 0, picoPrimeiros = 0, picoUltimos = 0;
        for (int i = 0; i < kEscritas; ++i) {
            if (i == 0 || i == kEscritas - kBloco)
                ZerarPicoMemoria();
            const auto inicio = std::chrono::steady_clock::now();
            w.GerarXml();
            benchmark::DoNotOptimize(w.Gerador.ArquivoFormatoXML.data());
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - inicio).count();
            if (i < kBloco)
                tempoPrimeiros += ms;
            else if (i >= kEscritas - kBloco)
                tempoUltimos += ms;
            if (i == kBloco - 1)
                picoPrimeiros = PicoMemoriaMB();
        }
        picoUltimos = PicoMemoriaMB();
        estado.counters["ms_escrita_primeiras200"] = tempoPrimeiros / kBloco;
        estado.counters["ms_escrita_ultimas200"] = tempoUltimos / kBloco;
        estado.counters["pico_MB_primeiras200"] = picoPrimeiros;
        estado.counters["pico_MB_ultimas200"] = picoUltimos;
        estado.counters["alertas"] = static_cast<double>(w.Gerador.ListaDeAlertas.size() + n.signature.Gerador.ListaDeAlertas.size());
    }
}

} // namespace

BENCHMARK(BM_GerarMesmaNFeRepetida)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibXml2)->Arg(1)->Arg(100)->Arg(990)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LerNFe)->Arg(1)->Arg(100)->Arg(990)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GerarNFe)->Arg(1)->Arg(100)->Arg(990)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
