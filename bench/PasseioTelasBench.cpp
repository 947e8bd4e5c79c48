// The long generated walk of every screen's actions (tests/telas/PasseioTelas.h): seeds one after
// another, each on a fresh database, each walked up to a number of steps or to its first
// violation, on the shop as shops have it (partial rights, two terminals, SEFAZ answering).
// Prints each violation with its seed and steps, the actions taken, the rows read back, the
// refusals that were no violation, the screens acted on, the time per thousand actions and the
// machine's load (a stress program that prints its figures).
//
//   bench_passeio_telas [total steps = 20000] [steps per seed = 500] [first seed = 1]

#include <QElapsedTimer>
#include <QFile>

#include "Aplicacao.h"
#include "DialogServiceWidgets.h"
#include "PasseioTelas.h"
#include "support/TestEnv.h"

int main(int argc, char** argv)
{
    for (const char* nome : {"http_proxy", "https_proxy", "HTTPS_PROXY", "ALL_PROXY"})
        qputenv(nome, "http://127.0.0.1:9");
    qputenv("no_proxy", "127.0.0.1,localhost");
    qputenv("NO_PROXY", "127.0.0.1,localhost");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // the program's own application: an exception escaping a slot is caught and reported
    TAplicacao app(argc, argv);
    InstalarDialogosWidgets();
    caravo::test::PrepararAmbienteTeste();
    const QStringList a = app.arguments();
    const long total = a.size() > 1 ? a[1].toLong() : 20000;
    const int porSemente = a.size() > 2 ? a[2].toInt() : 500;
    unsigned semente = a.size() > 3 ? a[3].toUInt() : 1;
    const unsigned primeira = semente;
    QElapsedTimer relogio;
    relogio.start();
    long passos = 0, acoes = 0, conhecidas = 0, salvos = 0, recusasTela = 0, recusasBanco = 0;
    int violacoes = 0, sementes = 0;
    while (passos < total) {
        std::printf("seed %u started\n", semente);
        std::fflush(stdout);
        caravo::test::PasseioTelas passeio(semente);
        ++sementes;
        for (int i = 0; i < porSemente && passos < total; ++i) {
            QStringList v;
            for (const QString& e : passeio.Passo())
                if (caravo::test::PasseioTelas::FalhaConhecida(e))
                    ++conhecidas;
                else
                    v << e;
            ++passos;
            if (!v.isEmpty()) {
                ++violacoes;
                std::printf("VIOLATION seed %u step %d:\n  %s\n%s\n", semente, passeio.PassosDados(),
                            qPrintable(v.join(QStringLiteral("\n  "))), qPrintable(passeio.Diario().join(u'\n')));
                break;
            }
        }
        acoes += passeio.AcoesDadas();
        salvos += passeio.SalvosConferidos();
        recusasTela += passeio.RecusasDaTela();
        recusasBanco += passeio.RecusasDoBanco();
        std::printf("seed %u: %d steps, %ld actions, %ld rows read back, refusals %ld by the screens and %ld by the database "
                    "(%ld steps, %ld actions in all, %d violations, %.0f s)\n",
                    semente, passeio.PassosDados(), passeio.AcoesDadas(), passeio.SalvosConferidos(), passeio.RecusasDaTela(),
                    passeio.RecusasDoBanco(), passos, acoes, violacoes, relogio.elapsed() / 1000.0);
        std::fflush(stdout);
        ++semente;
    }
    QFile carga(QStringLiteral("/proc/loadavg"));
    const QString load = carga.open(QIODevice::ReadOnly) ? QString::fromLatin1(carga.readAll()).section(u' ', 0, 2) : QString();
    std::printf("seeds %u..%u (%d), steps %ld, actions %ld, rows read back %ld, refusals %ld by the screens and %ld by the "
                "database, violations %d, known faults met %ld, %.0f s, %.2f s per 1000 actions, load %s\n",
                primeira, semente - 1, sementes, passos, acoes, salvos, recusasTela, recusasBanco, violacoes, conhecidas,
                relogio.elapsed() / 1000.0, relogio.elapsed() / std::max(1.0, acoes / 1000.0) / 1000.0, qPrintable(load));
    std::printf("steps drawn: %s\n", qPrintable(caravo::test::PasseioTelas::Sorteadas()));
    std::printf("screens acted on: %s\n", qPrintable(caravo::test::PasseioTelas::TelasVistas()));
    return violacoes == 0 ? 0 : 1;
}
