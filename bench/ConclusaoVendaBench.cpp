// The end of a paid sale on the loopback fake SEFAZ: 10 lines, cash. "Concluir" is the payment
// screen's F5 up to the sale released (build, sign, validate, send, print on a file port, the
// write-back with its movements, drawer); "ConcluirNaoFiscal" the same sale without a document
// (up to its receipt's window, closed at once);
// "Montar" and "AssinarValidar" time the first steps on their own. Each conclusion prints its
// wall time (mean and median; the process's first one apart, as primeira_ms), the process's CPU
// time (every thread: the engine's and the fake SEFAZ's too) and the screen thread's alone
// (cpu_tela_ms: the conclusion's own work, comparable with AssinarValidar's CPU, which is that
// thread's too), their ratio, and the transactions it started (through this process's client
// library, and at the server): a wall time above the CPU time is time spent waiting. Goals: at
// most 30 ms of CPU and 5 server transactions per conclusion, wall at most 1.5 times the CPU, and
// cpu_tela_ms within twice AssinarValidar's CPU.
// "ConcluirComUmAno" is "Concluir" on a shop with a year of sales and keys behind it.
// "SefazMuda" is F5 against a SEFAZ that takes the request and never answers: the time until the
// sale is concluded offline (goal: at most 15 s). It runs last (it leaves a key pending).

#include <QDialog>
#include <QSqlQuery>
#include <QElapsedTimer>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include "AmbientePDV.h"
#include "BenchQtMain.h"
#include "FirebirdDatabase.h"
#include "Fumaca.h"
#include "component/CrvNFeNotasFiscais.h"

namespace {

using Ambiente = caravo::bench::AmbientePDV;

Ambiente& Preparar()
{
    static Ambiente* a = new Ambiente();
    return *a;
}

// The number the server gives the next transaction, read on an attachment of its own (each read
// its own transaction): the difference over a conclusion, less that read's own, is the server
// transactions it started on every attachment, the engine's own included.
qint64 TransacaoDoServidor()
{
    static std::unique_ptr<TCrvConexao> sonda = Preparar().banco.NovaConexao();
    QSqlQuery q(sonda->Database());
    if (!q.exec(QStringLiteral("SELECT CURRENT_TRANSACTION FROM RDB$DATABASE")) || !q.next())
        throw ErroBanco(q.lastError());
    return q.value(0).toLongLong();
}

double CpuMs(clockid_t relogio)
{
    timespec t{};
    clock_gettime(relogio, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}
double CpuProcessoMs() { return CpuMs(CLOCK_PROCESS_CPUTIME_ID); }
// the screen's thread alone: the embedded engine runs each statement in the caller's thread, the
// fake SEFAZ in threads of its own, so this is the conclusion's work without the peer's
double CpuTelaMs() { return CpuMs(CLOCK_THREAD_CPUTIME_ID); }

// Wall and process CPU of each timed conclusion, as counters.
struct Medida
{
    double parede = 0, cpu = 0, cpuTela = 0;
    std::vector<double> paredes;
    quint64 transacoes = 0; // started through the client library
    qint64 servidor = 0;    // started at the server
    int n = 0;
    template <class F>
    void Medir(F f)
    {
        QElapsedTimer relogio;
        const double cpu0 = CpuProcessoMs();
        const double tela0 = CpuTelaMs();
        const qint64 servidor0 = TransacaoDoServidor();
        const quint64 transacoes0 = TransacoesIniciadas();
        relogio.start();
        f();
        paredes.push_back(relogio.nsecsElapsed() / 1e6);
        parede += paredes.back();
        servidor += TransacaoDoServidor() - servidor0 - 1;
        cpu += CpuProcessoMs() - cpu0;
        cpuTela += CpuTelaMs() - tela0;
        transacoes += TransacoesIniciadas() - transacoes0;
        ++n;
    }
    void Publicar(benchmark::State& state) const
    {
        if (n == 0)
            return;
        state.counters["parede_ms"] = parede / n;
        std::vector<double> ordem = paredes;
        std::nth_element(ordem.begin(), ordem.begin() + n / 2, ordem.end());
        state.counters["parede_mediana_ms"] = ordem[n / 2];
        state.counters["cpu_ms"] = cpu / n;
        state.counters["cpu_tela_ms"] = cpuTela / n;
        state.counters["parede_por_cpu"] = cpu > 0 ? parede / cpu : 0;
        state.counters["transacoes"] = double(transacoes) / n;
        state.counters["transacoes_servidor"] = double(servidor) / n;
    }
};

void ConcluirVenda(benchmark::State& state, bool fiscal)
{
    Ambiente& a = Preparar();
    const bool eraFiscal = a.tela->FTipoVendaFiscal;
    // each new sale reads the terminal's kind again: the kind asked is set on every sale
    auto vendaPaga = [&] {
        a.VendaPaga();
        a.tela->FTipoVendaFiscal = fiscal && eraFiscal;
    };
    // the non-fiscal receipt's window waits for the cashier: closed as soon as it shows
    QTimer fechar;
    fechar.setInterval(0);
    QObject::connect(&fechar, &QTimer::timeout, [] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            d->reject();
    });
    fechar.start();
    // the process's first conclusion also compiles the schema, opens the TLS session and
    // prepares what the engine has not seen yet: timed apart, outside the figures
    Medida primeira;
    vendaPaga();
    primeira.Medir([&] { a.tela->FinalizarVenda(); });
    Medida m;
    for (auto _ : state) {
        state.PauseTiming();
        vendaPaga();
        state.ResumeTiming();
        m.Medir([&] { a.tela->FinalizarVenda(); });
    }
    a.tela->FTipoVendaFiscal = eraFiscal;
    if (a.tela->FVendaIniciada)
        state.SkipWithError("a venda não foi concluída");
    m.Publicar(state);
    state.counters["primeira_ms"] = primeira.parede;
}
BENCHMARK_CAPTURE(ConcluirVenda, nfce, true)->Name("Concluir")->Unit(benchmark::kMillisecond)->Iterations(caravo::bench::Vezes(20))->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(ConcluirVenda, nao_fiscal, false)
    ->Name("ConcluirNaoFiscal")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(caravo::bench::Vezes(20))
    ->MeasureProcessCPUTime();

void Montar(benchmark::State& state)
{
    Ambiente& a = Preparar();
    a.VendaPaga();
    a.tela->SetCertificado();
    const int numero = a.tela->QryVenda->FieldByName(QStringLiteral("NUMERO_NOTAFISCAL")).AsInteger();
    for (auto _ : state)
        a.tela->GerarNFCe(numero);
}
BENCHMARK(Montar)->Unit(benchmark::kMillisecond)->Iterations(caravo::bench::Vezes(20));

void AssinarValidar(benchmark::State& state)
{
    Ambiente& a = Preparar();
    // the document "Montar" leaves; run alone, it is built here first, or nothing would be timed
    if (a.tela->ComponenteNFCe().NotasFiscais().Count() == 0) {
        a.VendaPaga();
        a.tela->SetCertificado();
        a.tela->GerarNFCe(a.tela->QryVenda->FieldByName(QStringLiteral("NUMERO_NOTAFISCAL")).AsInteger());
    }
    if (a.tela->ComponenteNFCe().NotasFiscais().Count() == 0) {
        state.SkipWithError("nenhum documento para assinar");
        return;
    }
    for (auto _ : state) {
        a.tela->ComponenteNFCe().NotasFiscais().Assinar();
        a.tela->ComponenteNFCe().NotasFiscais().Validar();
    }
}
BENCHMARK(AssinarValidar)->Unit(benchmark::kMillisecond)->Iterations(caravo::bench::Vezes(20));

// "Concluir" on a shop with a year behind it: 100,000 concluded NFC-e sales and their keys (what a
// conclusion asks of the history, such as the keys waiting for SEFAZ, must not grow with it).
void ConcluirComUmAno(benchmark::State& state)
{
    Ambiente& a = Preparar();
    // the sale the previous benchmark left open is concluded first
    if (a.tela->FVendaIniciada)
        a.tela->FinalizarVenda();
    a.Historico(caravo::bench::Fumaca() ? 1000 : 100000);
    ConcluirVenda(state, true);
}
BENCHMARK(ConcluirComUmAno)->Unit(benchmark::kMillisecond)->Iterations(caravo::bench::Vezes(20))->MeasureProcessCPUTime();

// F5 while SEFAZ holds every reply: the sale goes offline (its first key pending when the send
// went out); seconds until the sale is released.
void SefazMuda(benchmark::State& state)
{
    Ambiente& a = Preparar();
    // the sale opened by the previous benchmark is discarded: a fresh one
    if (a.tela->FVendaIniciada)
        a.tela->FinalizarVenda();
    // the cashier is told once that SEFAZ did not answer and the sale went offline: that notice is
    // part of this road, answered as the receipt's question is
    caravo::bench::RecusarDialogos({{QStringLiteral("Deseja Imprimir a NFCe?"), TBotaoDialogo::Sim},
                                    {QStringLiteral("A SEFAZ não respondeu"), TBotaoDialogo::Ok}});
    // the program's own waits for SEFAZ, not the long one the test peers' set-up gives
    const auto preparar = TFrmPDV::AoConfigurarNFCe;
    TFrmPDV::AoConfigurarNFCe = [preparar](TCrvNFe& c) {
        const int espera = c.Configuracoes().WebServices().TimeOut();
        preparar(c);
        c.Configuracoes().WebServices().SetTimeOut(espera);
    };
    bool offline = true;
    const int antes = int(a.sefaz.Recebidas().size());
    for (auto _ : state) {
        state.PauseTiming();
        a.VendaPaga();
        a.sefaz.Segurar();
        state.ResumeTiming();
        a.tela->FinalizarVenda();
        state.PauseTiming();
        a.sefaz.Liberar();
        offline = offline && a.tela->FContigencia && !a.tela->FVendaIniciada;
        state.ResumeTiming();
    }
    // what the conclusion asked SEFAZ meanwhile, each request a wait for its time-out
    const QList<caravo::test::RequisicaoSefaz> pedidos = a.sefaz.Recebidas();
    for (int i = antes; i < pedidos.size(); ++i)
        std::fprintf(stderr, "pedido à SEFAZ: %s\n", qPrintable(pedidos[i].servico));
    state.counters["pedidos"] = pedidos.size() - antes;
    TFrmPDV::AoConfigurarNFCe = preparar;
    if (!offline)
        state.SkipWithError("a venda não foi concluída offline");
}
BENCHMARK(SefazMuda)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace

CARAVO_BENCHMARK_MAIN_QT()
