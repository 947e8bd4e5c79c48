// The dashboard's refresh over a year of a busy shop: 100,000 sales, 300,000 sale lines,
// 150,000 cash movements (open registers included), 30,000 receivables and 30,000 payables,
// on an embedded database made as the program makes it. Budget: 300 ms for the whole refresh.

#include <QDate>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "BenchQtMain.h"
#include "CaravoRoot.h"
#include "Classe.Sistema.h"
#include "FirebirdDatabase.h"
#include "Fumaca.h"
#include "uAtualizaBanco.h"
#include "support/BlocoComoDono.h"
#include "support/TempDatabase.h"
#include "uBaseDashboard.h"

namespace {

// Measures GerarDadosDashboard against a Firebird database that is created and filled once per
// process, outside the timed loop. Preparar leaves the open connection in ConexaoGlobal and the
// company in Sistema, and the benchmark then only asks for company 1 on this date. The day is
// fixed so that every run sees the same data; the sales block below repeats it as a literal, and
// the two must change together.
const QDate kHoje(2026, 6, 15);

void Preparar()
{
    // The static's initialiser runs on the first call alone, so later calls return at once with
    // the same database.
    static bool pronto = [] {
        // Static because QTemporaryDir deletes its folder when destroyed, and the database must
        // outlive this lambda.
        static QTemporaryDir pasta;
        DefinirRaizCaravo(pasta.path());
        const QString banco = pasta.path() + QStringLiteral("/dashboard.fdb");
        CriarBancoCaravoAtual(banco);
        caravo::test::ConcederPapelDeTeste(banco); // set-ups are marked as the tests mark theirs
        DefinirEscritaForcada(banco, false);
        CriarObjetosGlobais();
        auto* x = new TCrvConexao;
        x->Params.Database = banco;
        x->Open();
        // Stock runs from -1 to 48: I = 0 gives -1, I = 1 gives 0 and I = 49 gives 48, so negative
        // and zero balances are both present.
        caravo::test::ExecBlocoComoDono(*x, QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 2000) DO BEGIN "
                              "INSERT INTO CAD_PRODUTOS (CODIGO, EMPRESA, REFERENCIA, DESCRICAO, ATIVO, ESTOQUESALDO) VALUES "
                              "(:I + 1, 1, 'R' || :I, 'PRODUTO ' || :I, 'SIM', MOD(:I, 50) - 1); I = I + 1; END END"));
        caravo::test::ExecComoDono(*x, QStringLiteral("INSERT INTO CAIXA (ID, EMPRESA, STATUS) VALUES (1, 1, 'ABERTO')"));
        caravo::test::ExecBlocoComoDono(*x, QStringLiteral(
            "EXECUTE BLOCK AS DECLARE I INTEGER = 0; DECLARE V INTEGER; DECLARE D DATE; BEGIN WHILE (I < %1) DO BEGIN "
            "D = DATEADD(-MOD(:I, 365) DAY TO DATE '2026-06-15'); "
            "INSERT INTO VENDAS (EMPRESA, EMISSAO, STATUS, OPERACAO, TOTAL_NF, NFE_SITUACAOCODIGO) VALUES (1, :D, 'SIM', 'SAIDA', "
            "MOD(:I, 300) + 10, '100') RETURNING CODIGO INTO :V; "
            "INSERT INTO VENDAS_ITENS (CODIGO, ITEM, ID_PRODUTO, QUANTIDADE) VALUES (:V, 1, MOD(:I, 2000) + 1, 1); "
            "INSERT INTO VENDAS_ITENS (CODIGO, ITEM, ID_PRODUTO, QUANTIDADE) VALUES (:V, 2, MOD(:I * 7, 2000) + 1, 2); "
            "INSERT INTO VENDAS_ITENS (CODIGO, ITEM, ID_PRODUTO, QUANTIDADE) VALUES (:V, 3, MOD(:I * 13, 2000) + 1, 3); "
            "IF (MOD(:I, 2) = 0) THEN BEGIN "
            "INSERT INTO CAIXA_MOVIMENTO (EMPRESA, ID_CAIXA, DATA, ESPECIE, VLR_CREDITO, VLR_DEBITO) VALUES (1, MOD(:I, 5) + 1, :D, "
            "'DINHEIRO', 10, 0); "
            "INSERT INTO CAIXA_MOVIMENTO (EMPRESA, ID_CAIXA, DATA, ESPECIE, VLR_CREDITO, VLR_DEBITO) VALUES (1, MOD(:I, 5) + 1, :D, "
            "'C-DEBITO', 10, 0); "
            "INSERT INTO CAIXA_MOVIMENTO (EMPRESA, ID_CAIXA, DATA, ESPECIE, VLR_CREDITO, VLR_DEBITO) VALUES (1, MOD(:I, 5) + 1, :D, "
            "'PIX', 0, 1); END "
            "IF (MOD(:I, 10) < 3) THEN BEGIN "
            "INSERT INTO FIN_CTARECEBER (EMPRESA, VENCIMENTO, VALOR, VALOR_SALDO, QUITADO) VALUES (1, :D + 30, 50, 50, 'NAO'); "
            "INSERT INTO FIN_CTAPAGAR (EMPRESA, VENCIMENTO, VALOR, VALOR_SALDO, QUITADO) VALUES (1, :D + 30, 40, 40, 'NAO'); END "
            "I = I + 1; END END")
                                                .arg(caravo::bench::Tamanho(100000)));
        // Published only once the data is in place; the pointer is never deleted here, so the
        // connection stays open for the whole run.
        ConexaoGlobal = x;
        Sistema->SetEmpresa(1);
        return true;
    }();
    (void)pronto;
}

void AtualizarDashboard(benchmark::State& state)
{
    // Called before the loop so that filling the tables is not timed.
    Preparar();
    for (auto _ : state) {
        const TDadosDashboard d = GerarDadosDashboard(1, kHoje);
        // Using a result keeps the compiler from discarding the work.
        benchmark::DoNotOptimize(d.MaisVendidos.size());
    }
}
// The count is fixed at 5 rather than chosen by the library; a smoke run lowers it to min(5, 2) =
// 2.
BENCHMARK(AtualizarDashboard)->Unit(benchmark::kMillisecond)->Iterations(caravo::bench::Vezes(5));

} // namespace

CARAVO_BENCHMARK_MAIN_QT()
