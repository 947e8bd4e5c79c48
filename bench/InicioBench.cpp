// Start-up to the main window on an embedded database: splash, configuration, connection,
// schema check, terminal registration, working folders, login (typed by a timer) and the
// company data, as the program does at every start.

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include "CaravoRoot.h"
#include "Classe.Sistema.h"
#include "FirebirdDatabase.h"
#include "Fumaca.h"
#include "SemDialogos.h"
#include "support/TempDatabase.h"
#include "uAtualizaBanco.h"
#include "uLogin.h"
#include "uPrincipal.h"
#include "uSplash.h"

namespace {

// Root folder of the benchmark's installation, empty until PrepararRaiz fills it.
QString g_raiz;

void PrepararRaiz()
{
    // Static because QTemporaryDir deletes its folder when destroyed, and the database inside is
    // needed by every iteration long after this function returns.
    static QTemporaryDir pasta;
    g_raiz = pasta.path();
    DefinirRaizCaravo(g_raiz);
    QDir(g_raiz).mkpath(QStringLiteral("Binarios"));
    QDir(g_raiz).mkpath(QStringLiteral("DB"));
    const QString banco = g_raiz + QStringLiteral("/DB/Caravo.fdb");
    CriarBancoCaravoAtual(banco);
    caravo::test::ConcederPapelDeTeste(banco); // the set-up below is marked as the tests mark theirs
    TCrvConexao c;
    c.Params.Database = banco;
    c.Params.User_Name = QStringLiteral("SYSDBA");
    c.Open();
    // A start without a company leads to the company form instead of the login, and
    // EntrarQuandoAbrir answers only TFrmAcesso.
    caravo::test::ExecComoDono(c, QStringLiteral("INSERT INTO CONFIG_EMPRESAS (RAZAO_SOCIAL, END_CIDADE) VALUES ('Loja', 'Campinas')"));
}

void EntrarQuandoAbrir()
{
    // Armed before show(), since the modal login runs its own event loop inside that call and only
    // a timer can type into it there.
    auto* t = new QTimer();
    t->setInterval(1);
    QObject::connect(t, &QTimer::timeout, [t] {
        if (auto* login = qobject_cast<TFrmAcesso*>(QApplication::activeModalWidget())) {
            // Stopped before the click so that no later tick types into the same login again;
            // deleteLater because the timer is still inside its own slot.
            t->stop();
            t->deleteLater();
            login->EditUsuario->insert(UsuarioMaster());
            login->EditSenha->insert(SenhaMaster());
            login->btnConfirma->click();
        }
    });
    t->start();
}

void BM_InicioAteJanelaPrincipal(benchmark::State& state)
{
    for (auto _ : state) {
        CriarSplash();
        auto* principal = new TFrmPrincipal();
        EntrarQuandoAbrir();
        principal->show();
        if (principal->Encerrado())
            state.SkipWithError("start-up ended");
        state.PauseTiming();
        delete principal;
        // Carries out pending deleteLater calls while the clock is stopped, so that they do not
        // fall into the next iteration.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_InicioAteJanelaPrincipal)->Unit(benchmark::kMillisecond)->Iterations(caravo::bench::Vezes(10));

} // namespace

int main(int argc, char** argv)
{
    // Qt reads this variable while QApplication is constructed, so it must be set first; a
    // platform already chosen by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    caravo::bench::RecusarDialogos();
    // An empty function returns to its caller, which lets the loop report an ended start-up
    // through Encerrado().
    TFrmPrincipal::FinalizarProcesso = [](int) {};
    PrepararRaiz();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
