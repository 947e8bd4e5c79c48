// Product searches per keystroke on 100,000 products of two companies with 200,000 barcodes, and a
// price table of 800 of them recalculated (RecalcularTabela):
// the register's search box and the advanced search dialog, each through the screen itself,
// against the raw indexed statement as the floor. The register's box is timed until the rows of its
// first screen are in the grid (it reads further packets as the grid scrolls). A reference or
// barcode is answered exactly at once; the rows merely containing it follow when the box is still
// (RegistroCompleto).

#include <QApplication>
#include <QDateTime>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <string>

#include "CaravoRoot.h"
#include "Classe.Parametros.h"
#include "Classe.Sistema.h"
#include "Classe.Usuario.h"
#include "CrvQuery.h"
#include "FirebirdDatabase.h"
#include "Fumaca.h"
#include "uAtualizaBanco.h"
#include "uBaseDados.h"
#include "uPesqProdutoAvancado.h"
#include "uProdutos.h"
#include "uTabelaPreco.h"
#include "SemDialogos.h"
#include "support/BlocoComoDono.h"
#include "support/TempDatabase.h"

namespace {

TCrvConexao* Conexao()
{
    static TCrvConexao* c = [] {
        static QTemporaryDir pasta;
        DefinirRaizCaravo(pasta.path());
        const QString banco = pasta.path() + QStringLiteral("/produtos.fdb");
        CriarBancoCaravoAtual(banco);
        caravo::test::ConcederPapelDeTeste(banco); // set-ups are marked as the tests mark theirs
        DefinirEscritaForcada(banco, false);
        CriarObjetosGlobais();
        BaseDados = new TBaseDados();
        TCrvConexao* x = &BaseDados->DBConexao;
        x->Params.Database = banco;
        x->Open();
        // the program's data module on it, an active user logged in with the first access's rights
        caravo::test::ExecComoDono(*x, QStringLiteral("INSERT INTO CAD_USUARIO (CODIGO, NOME, USERNAME, ATIVO) "
                                                      "VALUES (1, 'GERENTE', 'GERENTE', 'SIM')"));
        Usuario->SetID(1);
        Usuario->SetNome(QStringLiteral("GERENTE"));
        Usuario->SetLogado(true);
        // 50,000 products per company, two barcodes each; description words make selective terms.
        caravo::test::ExecBlocoComoDono(*x, QStringLiteral(
            "EXECUTE BLOCK AS DECLARE I INTEGER = 0; DECLARE P INTEGER; BEGIN "
            "WHILE (I < %1) DO BEGIN "
            "INSERT INTO CAD_PRODUTOS (EMPRESA, REFERENCIA, DESCRICAO, PRC_VENDA, ESTOQUESALDO, ATIVO) "
            "VALUES (MOD(:I, 2) + 1, 'REF' || :I, 'PRODUTO ' || :I || ' MARCA' || MOD(:I, 1000) || ' COR' || MOD(:I, 7), 10, 5, 'SIM') "
            "RETURNING CODIGO INTO :P; "
            "INSERT INTO CAD_PRODUTOS_CODBARRAS (ID_PRODUTO, COD_BARRAS) VALUES (:P, '789' || LPAD(:I * 2, 10, '0')); "
            "INSERT INTO CAD_PRODUTOS_CODBARRAS (ID_PRODUTO, COD_BARRAS) VALUES (:P, '789' || LPAD(:I * 2 + 1, 10, '0')); "
            "I = I + 1; END END")
                                                .arg(caravo::bench::Tamanho(100000)));
        x->ExecSQL(QStringLiteral("SET STATISTICS INDEX CAD_PRODUTOS_CODBARRAS_IDX_COD"));
        ConexaoGlobal = x;
        caravo::test::CatalogarTelasEConcederAosUsuarios({1});
        Sistema->SetEmpresa(1);
        Parametros->Alerta.EstoqueNegativo = QStringLiteral("SIM");
        return x;
    }();
    return c;
}

// One keystroke's worth of search in the register's search box.
void Registro(benchmark::State& state, const QString& termo)
{
    Conexao();
    TFrmProdutos f;
    f.show();
    int linhas = 0;
    for (auto _ : state) {
        f.EditPesq->setText(termo);
        linhas = f.QryCadastro->rowCount(); // the rows the grid has: its first screen and more
        state.PauseTiming();
        f.EditPesq->blockSignals(true);
        f.EditPesq->clear();
        f.EditPesq->blockSignals(false);
        state.ResumeTiming();
    }
    state.counters["linhas"] = linhas;
}

// What follows an exact answer once the box is still: every row containing the text.
void RegistroCompleto(benchmark::State& state, const QString& termo)
{
    Conexao();
    TFrmProdutos f;
    f.show();
    f.EditPesq->setText(termo);
    int linhas = 0;
    for (auto _ : state) {
        f.CompletarPesquisa();
        linhas = f.QryCadastro->rowCount();
    }
    f.TimerPesquisaCompleta->stop();
    state.counters["linhas"] = linhas;
}

void Avancada(benchmark::State& state, QLineEdit* TFrmPesqProdutoAvancado::*edit, const QString& termo)
{
    Conexao();
    TFrmPesqProdutoAvancado d;
    int linhas = 0;
    for (auto _ : state) {
        (d.*edit)->setText(termo);
        linhas = d.QryPesquisa->RecordCount();
        state.PauseTiming();
        (d.*edit)->blockSignals(true);
        (d.*edit)->clear();
        (d.*edit)->blockSignals(false);
        state.ResumeTiming();
    }
    state.counters["linhas"] = linhas;
}

void Piso(benchmark::State& state)
{
    TCrvConexao* c = Conexao();
    for (auto _ : state) {
        TCrvQuery q(c);
        q.SetSQL(QStringLiteral("SELECT P.CODIGO FROM CAD_PRODUTOS_CODBARRAS B JOIN CAD_PRODUTOS P ON P.CODIGO = B.ID_PRODUTO "
                                "WHERE B.COD_BARRAS = :B AND P.EMPRESA = 1"));
        q.ParamByName(QStringLiteral("B")).SetAsString(QStringLiteral("7890000012344"));
        q.Open();
        benchmark::DoNotOptimize(q.RecordCount());
    }
}

} // namespace

BENCHMARK_CAPTURE(Registro, codigo_barras, QStringLiteral("7890000012344"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Registro, referencia, QStringLiteral("REF12344"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Registro, descricao_seletiva, QStringLiteral("MARCA124 "))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Registro, descricao_todos, QStringLiteral("PRODUTO"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RegistroCompleto, codigo_barras, QStringLiteral("7890000012344"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RegistroCompleto, referencia, QStringLiteral("REF12344"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Avancada, codigo, &TFrmPesqProdutoAvancado::edtCod, QStringLiteral("12345"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Avancada, codigo_barras, &TFrmPesqProdutoAvancado::edtCodBarras, QStringLiteral("7890000012344"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Avancada, referencia, &TFrmPesqProdutoAvancado::edtReferencia, QStringLiteral("REF12344"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Avancada, descricao_seletiva, &TFrmPesqProdutoAvancado::edtDescricao, QStringLiteral("MARCA124 "))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Avancada, descricao_todos, &TFrmPesqProdutoAvancado::edtDescricao, QStringLiteral("PRODUTO"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Piso)->Unit(benchmark::kMillisecond);

namespace {

// The raw statements behind the register's box, for the floor of a "contains" search: the scan
// of one company's products by description or reference, the scan of every barcode, and every
// column of all of them (what the box used to read up front).
void Bruto(benchmark::State& state, const QString& sql, const QString& termo)
{
    TCrvConexao* c = Conexao();
    int n = 0;
    for (auto _ : state) {
        TCrvQuery q(c);
        q.SetSQL(sql);
        if (q.FindParam(QStringLiteral("P")))
            q.ParamByName(QStringLiteral("P")).SetAsString(termo);
        q.Open();
        n = q.RecordCount();
    }
    state.counters["linhas"] = n;
}

} // namespace

BENCHMARK_CAPTURE(Bruto, descricao_referencia_contem,
                  QStringLiteral("SELECT COUNT(*) FROM CAD_PRODUTOS PRO WHERE PRO.EMPRESA=1 AND (PRO.DESCRICAO LIKE :P OR PRO.REFERENCIA LIKE :P)"),
                  QStringLiteral("%7890000012344%"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Bruto, codigo_barras_contem, QStringLiteral("SELECT COUNT(*) FROM CAD_PRODUTOS_CODBARRAS WHERE COD_BARRAS LIKE :P"),
                  QStringLiteral("%7890000012344%"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Bruto, todas_colunas_da_empresa, QStringLiteral("SELECT PRO.* FROM CAD_PRODUTOS PRO WHERE PRO.EMPRESA=1"), QString())
    ->Unit(benchmark::kMillisecond);
// and the statement of the exact answer, every column
BENCHMARK_CAPTURE(Bruto, exata,
                  QStringLiteral("SELECT PRO.* FROM CAD_PRODUTOS PRO LEFT JOIN CAD_PRODUTOS_CODBARRAS CB ON CB.ID_PRODUTO = PRO.CODIGO "
                                 "WHERE PRO.EMPRESA=1 AND PRO.REFERENCIA = :P UNION ALL "
                                 "SELECT PRO.* FROM CAD_PRODUTOS_CODBARRAS CB JOIN CAD_PRODUTOS PRO ON PRO.CODIGO = CB.ID_PRODUTO "
                                 "WHERE CB.COD_BARRAS = :P AND PRO.EMPRESA=1 AND PRO.REFERENCIA IS DISTINCT FROM :P"),
                  QStringLiteral("7890000012344"))
    ->Unit(benchmark::kMillisecond);
// the same with its key alone: the rest is the cost of the row's every column
BENCHMARK_CAPTURE(Bruto, exata_codigo,
                  QStringLiteral("SELECT PRO.CODIGO FROM CAD_PRODUTOS PRO LEFT JOIN CAD_PRODUTOS_CODBARRAS CB ON CB.ID_PRODUTO = PRO.CODIGO "
                                 "WHERE PRO.EMPRESA=1 AND PRO.REFERENCIA = :P UNION ALL "
                                 "SELECT PRO.CODIGO FROM CAD_PRODUTOS_CODBARRAS CB JOIN CAD_PRODUTOS PRO ON PRO.CODIGO = CB.ID_PRODUTO "
                                 "WHERE CB.COD_BARRAS = :P AND PRO.EMPRESA=1 AND PRO.REFERENCIA IS DISTINCT FROM :P"),
                  QStringLiteral("7890000012344"))
    ->Unit(benchmark::kMillisecond);

namespace {

// A price table of 800 items recalculated from the register through its screen ("Recalcular Preço",
// its question answered, up to its notice), the new prices written in one transaction. Goal: 1 s.
void RecalcularTabela(benchmark::State& state)
{
    TCrvConexao* c = Conexao();
    constexpr int kItens = 800;
    static const bool pronta = [c] {
        caravo::test::ExecComoDono(*c, QStringLiteral("INSERT INTO TPRECO (CODIGO, NOME, ATIVO, AJUSTE_TIPO, AJUSTE_VALOR) "
                                                      "VALUES (1, 'TABELA', 'SIM', 'DESCONTO', 10)"));
        // references of company 1's products
        caravo::test::ExecBlocoComoDono(*c, QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < %1) DO BEGIN "
                                                           "INSERT INTO TPRECO_REFERENCIAS (CODIGO, REFERENCIA, DESCRICAO, PRC_VENDA) "
                                                           "VALUES (1, 'REF' || (:I * 2), 'PRODUTO', 0); I = I + 1; END END")
                                                .arg(kItens));
        return true;
    }();
    (void)pronta;
    caravo::bench::RecusarDialogos({{QStringLiteral("Deseja refazer todos os valores?"), TBotaoDialogo::Sim},
                                    {QStringLiteral("Recálculo de preços concluído com sucesso!"), TBotaoDialogo::Ok}});
    TFrmTabelaPreco f;
    f.show();
    if (!f.QryCadastro->Locate(QStringLiteral("CODIGO"), {1}) || f.QryListaProduto->RecordCount() != kItens) {
        state.SkipWithError("a tabela de preços não abriu com seus itens");
        return;
    }
    for (auto _ : state)
        f.btnRecalcular->click();
    caravo::bench::RecusarDialogos();
    state.counters["itens"] = f.QryListaProduto->RecordCount();
}
BENCHMARK(RecalcularTabela)->Unit(benchmark::kMillisecond)->Iterations(caravo::bench::Vezes(5));

// Its floor: the same rows by bare statements in one transaction the guards do not engage (a
// set-up's mark), each text prepared once: every item's product price read by its reference and
// the item's price written, then the table's revision.
void RecalcularTabelaPiso(benchmark::State& state)
{
    TCrvConexao* c = Conexao();
    QStringList referencias;
    {
        TCrvQuery q(c);
        q.SetSQL(QStringLiteral("SELECT REFERENCIA FROM TPRECO_REFERENCIAS WHERE CODIGO = 1 ORDER BY REFERENCIA"));
        q.Open();
        for (q.First(); !q.Eof(); q.Next())
            referencias << q.Fields(0).AsString();
    }
    if (referencias.isEmpty()) {
        state.SkipWithError("a tabela de preços não tem itens (RecalcularTabela a prepara)");
        return;
    }
    int ciclo = 0;
    for (auto _ : state) {
        const QDateTime agora = QDateTime::currentDateTime();
        ++ciclo;
        caravo::test::UnidadeComoDono(*c, [&] {
            TCrvQuery preco(c);
            preco.SetSQL(QStringLiteral("SELECT PRC_VENDA FROM CAD_PRODUTOS WHERE REFERENCIA = :REFERENCIA AND EMPRESA = 1"));
            for (const QString& r : std::as_const(referencias)) {
                preco.Close();
                preco.ParamByName(QStringLiteral("REFERENCIA")).SetAsString(r);
                preco.Open();
                const Currency v = preco.IsEmpty() ? Currency() : preco.Fields(0).AsCurrency();
                c->ExecSQL(QStringLiteral("UPDATE TPRECO_REFERENCIAS SET PRC_VENDA = :P, DTPRECOALTERADO = :D "
                                          "WHERE CODIGO = 1 AND REFERENCIA = :R"),
                           {{QStringLiteral("P"), ValorParametro(v + Currency(ciclo))},
                            {QStringLiteral("D"), agora},
                            {QStringLiteral("R"), r}});
            }
            c->ExecSQL(QStringLiteral("UPDATE TPRECO SET DATAREVISAO = :D WHERE CODIGO = 1"), {{QStringLiteral("D"), agora.date()}});
        });
    }
    state.counters["itens"] = double(referencias.size());
}
BENCHMARK(RecalcularTabelaPiso)->Unit(benchmark::kMillisecond)->Iterations(caravo::bench::Vezes(5));

} // namespace

namespace {

// The console's table, then each screen's search as a multiple of the raw indexed statement
// (wall time of one run each, in this same process).
class TRelatorioRazao : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred && r.iterations > 0)
                m_tempos[r.run_name.str()] = r.real_accumulated_time / static_cast<double>(r.iterations);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const auto piso = m_tempos.find("Piso");
        if (piso == m_tempos.end() || piso->second <= 0)
            return;
        std::printf("\nVezes o piso (Piso %.3f ms):\n", piso->second * 1e3);
        for (const auto& [nome, t] : m_tempos)
            if (nome.rfind("Registro", 0) == 0 || nome.rfind("Avancada", 0) == 0 || nome.rfind("RecalcularTabela", 0) == 0)
                std::printf("  %-40s %9.3f ms %7.2f x\n", nome.c_str(), t * 1e3, t / piso->second);
        // the recalculation against the same rows written by bare statements
        const auto tempo = [this](const std::string& nome) {
            for (const auto& [n, t] : m_tempos)
                if (n.rfind(nome + "/", 0) == 0)
                    return t;
            return 0.0;
        };
        if (tempo("RecalcularTabelaPiso") > 0)
            std::printf("  RecalcularTabela / RecalcularTabelaPiso %7.2f x\n",
                        tempo("RecalcularTabela") / tempo("RecalcularTabelaPiso"));
        std::fflush(stdout);
    }

private:
    std::map<std::string, double> m_tempos; // seconds per iteration
};

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    caravo::bench::RecusarDialogos();
    benchmark::Initialize(&argc, argv);
    TRelatorioRazao relatorio;
    benchmark::RunSpecifiedBenchmarks(&relatorio);
    return 0;
}
