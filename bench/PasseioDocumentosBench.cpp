// The long generated walk of documents (tests/support/PasseioDocumentos.h): seeds one after another
// on a fresh database, each building its documents through the program's roads, every figure
// recomputed apart. Goes on past a difference (each printed with its seed, document and steps);
// prints the documents built, the figures checked and the differences.
//
//   bench_passeio_docs [documents = 2000] [documents per seed = 100] [first seed = 1]

#include <QRegularExpression>

#include "PasseioLongo.h"
#include "support/PasseioDocumentos.h"

int main(int argc, char** argv)
{
    return caravo::bench::ProcessoDoPasseio(argc, argv, [](const QStringList& a) {
        const long total = a.size() > 1 ? a[1].toLong() : 2000;
        const int porSemente = a.size() > 2 ? a[2].toInt() : 100;
        unsigned semente = a.size() > 3 ? a[3].toUInt() : 1;
        QElapsedTimer relogio;
        relogio.start();
        long passos = 0, documentos = 0, figuras = 0, diferencas = 0, conhecidas = 0;
        const unsigned primeira = semente;
        while (passos < total) {
            caravo::test::PasseioDocumentos passeio(semente);
            for (int i = 0; i < porSemente && passos < total; ++i) {
                const QStringList d = passeio.Passo();
                ++passos;
                QStringList novas;
                for (const QString& e : d)
                    if (caravo::test::PasseioDocumentos::FalhaConhecida(e))
                        ++conhecidas;
                    else
                        novas << e;
                if (!novas.isEmpty()) {
                    diferencas += novas.size();
                    std::printf("DIFFERENCES\n  %s\n%s\n", qPrintable(novas.join(QStringLiteral("\n  "))),
                        qPrintable(passeio.Diario()
                                       .mid(passeio.Diario().lastIndexOf(
                                           QRegularExpression(QStringLiteral("document \\d+:"))))
                                       .join(u'\n')));
                }
            }
            documentos += passeio.Documentos();
            figuras += passeio.FigurasConferidas();
            std::printf("seed %u: %d documents (%ld in all, %ld figures checked, %ld differences, %.0f s)\n",
                semente, passeio.PassosDados(), passos, figuras, diferencas, relogio.elapsed() / 1000.0);
            std::fflush(stdout);
            ++semente;
        }
        std::printf(
            "seeds %u..%u, documents drawn %ld, documents checked %ld, figures checked %ld, differences %ld, "
            "known %ld\n",
            primeira, semente - 1, passos, documentos, figuras, diferencas, conhecidas);
        std::printf("documents built: %s\n", qPrintable(caravo::test::PasseioDocumentos::Sorteadas()));
        return diferencas == 0 ? 0 : 1;
    });
}
