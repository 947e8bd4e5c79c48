// Scan to row at the sale screen on 100,000 products with 200,000 barcodes: a barcode typed into
// the product box and Enter, until the line is in the grid and the totals are shown (stock,
// line and totals written in their transaction, the sale reread). A new empty sale every 20
// lines, off the clock. Floor: the raw indexed statement finding the product by its barcode.
// Target 10 ms, budget 30 ms.

#include <QLabel>
#include <benchmark/benchmark.h>

#include "AmbientePDV.h"
#include "BenchQtMain.h"
#include "CrvQuery.h"
#include "Fumaca.h"

namespace {

const int kProdutos = caravo::bench::Tamanho(100000);
constexpr int kLinhasPorVenda = 20;

caravo::bench::AmbientePDV& Preparar()
{
    static auto* a = new caravo::bench::AmbientePDV(kProdutos);
    return *a;
}

// A barcode of a product spread over the table.
QString CodigoBarras(int k)
{
    const int produto = int((qint64(k) * 7919) % kProdutos);
    return QStringLiteral("789") + QString::number(qint64(produto) * 2).rightJustified(10, u'0');
}

void LerCodigo(benchmark::State& state)
{
    caravo::bench::AmbientePDV& a = Preparar();
    TFrmPDV& tela = *a.tela;
    QTest::keyClick(tela.EdtProdutoP, Qt::Key_F3);
    int k = 0;
    int linhas = 0;
    for (auto _ : state) {
        if (k % kLinhasPorVenda == 0 && k > 0) {
            state.PauseTiming();
            caravo::bench::Exec("DELETE FROM VENDAS_ITENS WHERE CODIGO=:V", {{"V", tela.CodigoVenda()}});
            tela.AbrirItens();
            tela.ReabrirTabela();
            state.ResumeTiming();
        }
        tela.EdtProdutoP->setText(CodigoBarras(k++));
        QTest::keyClick(tela.EdtProdutoP, Qt::Key_Return);
        linhas = tela.QryVendaItem->rowCount();
    }
    if (linhas != (k - 1) % kLinhasPorVenda + 1 || tela.lblValorTotal->text() == QStringLiteral("0,00"))
        state.SkipWithError(QStringLiteral("a linha não chegou à grade com os totais (%1 linhas, total %2)")
                                .arg(linhas)
                                .arg(tela.lblValorTotal->text())
                                .toStdString()
                                .c_str());
}
BENCHMARK(LerCodigo)->Unit(benchmark::kMillisecond)->Iterations(caravo::bench::Vezes(200));

void Piso(benchmark::State& state)
{
    Preparar();
    int k = 0;
    for (auto _ : state) {
        TCrvQuery q(ConexaoPrincipal());
        q.SetSQL(QStringLiteral("SELECT PRO.REFERENCIA FROM CAD_PRODUTOS_CODBARRAS CB JOIN CAD_PRODUTOS PRO ON PRO.CODIGO = "
                                "CB.ID_PRODUTO WHERE CB.COD_BARRAS = :B AND PRO.EMPRESA = 1"));
        q.ParamByName(QStringLiteral("B")).SetAsString(CodigoBarras(k++));
        q.Open();
        benchmark::DoNotOptimize(q.RecordCount());
    }
}
BENCHMARK(Piso)->Unit(benchmark::kMillisecond);

} // namespace

CARAVO_BENCHMARK_MAIN_QT()
