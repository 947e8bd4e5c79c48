// The long generated walk of documents (tests/support/PasseioDocumentos.h): seeds one after another
// on a fresh database, each building its documents through the program's roads, every figure
// recomputed apart. Goes on past a difference (each printed with its seed, document and steps);
// prints the documents built, the figures checked and the differences. With more than one process
// the seeds are dealt to worker processes (bench/PasseioEmProcessos.h), each on a database of its
// own, and the pace is printed per process and for the machine.
//
//   bench_passeio_docs [documents = 2000] [documents per seed = 100] [first seed = 1]
//                      [processes = the cores this process may use]

#include <string>
#include <vector>

#include "PasseioEmProcessos.h"
#include "PasseioLongo.h"

namespace {

constexpr const char* kTrechos = "--trechos";

// One worker: its seeds walked in this process, its summary last.
int Trabalhador(int argc, char** argv)
{
    return caravo::bench::ProcessoDoPasseio(argc, argv, [](const QStringList& a) {
        const caravo::bench::ResumoDoPasseio r = caravo::bench::AndarTrechos(caravo::bench::TrechosDoTexto(a.value(2)), true);
        caravo::bench::ImprimirResumoDoTrabalhador(r);
        return r.diferencas == 0 ? 0 : 1;
    });
}

void ImprimirRitmo(const caravo::bench::RitmoDosProcessos& r)
{
    std::printf("pace: %d process(es), %ld documents in %.1f s: %.2f documents/s per process (mean), %.1f ms CPU per document, "
                "%.2f documents/s on the machine; load average %s\n",
                r.processos, r.documentos, r.segundos, r.documentosSProcesso, r.cpuMsPorDocumento, r.documentosSMaquina,
                qPrintable(caravo::bench::CargaDaMaquina()));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 2 && std::string(argv[1]) == kTrechos)
        return Trabalhador(argc, argv);
    const long total = argc > 1 ? std::atol(argv[1]) : 2000;
    const int porSemente = argc > 2 ? std::atoi(argv[2]) : 100;
    const unsigned primeira = argc > 3 ? unsigned(std::strtoul(argv[3], nullptr, 10)) : 1;
    const int processos = argc > 4 ? std::max(1, std::atoi(argv[4])) : caravo::bench::Nucleos();
    const QList<QList<caravo::bench::TrechoDoPasseio>> partes = caravo::bench::Repartir(total, porSemente, primeira, processos);
    const unsigned ultima = primeira + unsigned((std::max<long>(total, 1) + std::max(1, porSemente) - 1) / std::max(1, porSemente)) - 1;

    if (partes.size() == 1)
        // one process: the walk here, as it always ran
        return caravo::bench::ProcessoDoPasseio(argc, argv, [&](const QStringList&) {
            const caravo::bench::ResumoDoPasseio r = caravo::bench::AndarTrechos(partes.first(), true);
            std::printf("seeds %u..%u, documents drawn %ld, documents checked %ld, figures checked %ld, differences %ld, known %ld\n",
                        primeira, ultima, r.documentos, r.conferidos, r.figuras, r.diferencas, r.conhecidas);
            std::printf("documents built: %s\n", qPrintable(r.sorteadas));
            ImprimirRitmo(caravo::bench::Ritmo({r}));
            return r.diferencas == 0 ? 0 : 1;
        });

    std::vector<std::vector<std::string>> argumentos;
    for (const auto& p : partes)
        argumentos.push_back({kTrechos, caravo::bench::TextoDosTrechos(p).toStdString()});
    std::printf("%lld worker processes, load average %s\n", static_cast<long long>(partes.size()),
                qPrintable(caravo::bench::CargaDaMaquina()));
    std::fflush(stdout);
    const caravo::bench::ResultadoDosProcessos res = caravo::bench::RodarTrabalhadores(argumentos, true);
    caravo::bench::ResumoDoPasseio soma;
    QStringList sorteadas;
    for (const caravo::bench::ResumoDoPasseio& r : res.resumos) {
        soma.documentos += r.documentos;
        soma.conferidos += r.conferidos;
        soma.figuras += r.figuras;
        soma.diferencas += r.diferencas;
        soma.conhecidas += r.conhecidas;
        sorteadas << r.sorteadas;
    }
    std::printf("seeds %u..%u, documents drawn %ld, documents checked %ld, figures checked %ld, differences %ld, known %ld, "
                "workers failed %d\n",
                primeira, ultima, soma.documentos, soma.conferidos, soma.figuras, soma.diferencas, soma.conhecidas, res.falhos);
    for (const QString& d : res.diferencas)
        std::printf("  %s\n", qPrintable(d));
    std::printf("documents built: %s\n", qPrintable(caravo::bench::SomarSorteadas(sorteadas)));
    ImprimirRitmo(caravo::bench::Ritmo(res.resumos));
    return soma.diferencas == 0 && res.falhos == 0 ? 0 : 1;
}
