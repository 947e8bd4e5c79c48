// The IBPT table: a full-size generated file (15,000 lines: 13,000 NCM, 1,500 NBS, 500 service
// items) read alone, and read and written into CAD_IBPT on embedded Firebird (from bytes in
// memory, and from a file as the screen does). Items per second are lines per second.
// Outside files of the worst shapes, read from disk as the screen reads them: 1,000,000 good
// lines, 1,000,000 bad lines (reported as the screen reports them, the first 1000 kept), and one
// line of 100 MB. Run each alone (--benchmark_filter) so that "pico_MB", the process's peak
// resident memory, belongs to it.

#include <QFile>
#include <functional>
#include <QTemporaryDir>
#include <sys/resource.h>
#include <benchmark/benchmark.h>

#include "BenchQtMain.h"
#include "CaravoRoot.h"
#include "Classe.Sistema.h"
#include "CrvIBPTax.h"
#include "FirebirdDatabase.h"
#include "MarcaAto.h"
#include "Fumaca.h"
#include "TextCodec.h"
#include "uAtualizaBanco.h"
#include "uAtualizarIBPT.h"

namespace {

const QByteArray& Arquivo()
{
    static const QByteArray bytes = [] {
        QStringList l{QStringLiteral("codigo;ex;tipo;descricao;nacionalfederal;importadosfederal;estadual;municipal;vigenciainicio;"
                                     "vigenciafim;chave;versao;fonte")};
        auto linha = [&l](const QString& codigo, int tipo, const QString& descricao) {
            l << QStringLiteral("%1;;%2;\"%3\";4,20;13,45;18,00;0,00;01/01/2025;31/03/2025;9AB1C2;25.1.A;IBPT/empresometro.com.br")
                     .arg(codigo)
                     .arg(tipo)
                     .arg(descricao);
        };
        for (int i = 0; i < caravo::bench::Tamanho(13000); ++i)
            linha(QString::number(10000000 + i * 7), 0, QStringLiteral("Mercadoria de código %1 com descrição longa").arg(i));
        for (int i = 0; i < caravo::bench::Tamanho(1500); ++i)
            linha(QStringLiteral("1.%1").arg(100000 + i), 1, QStringLiteral("Serviço NBS %1").arg(i));
        for (int i = 0; i < caravo::bench::Tamanho(500); ++i)
            linha(QStringLiteral("%1").arg(100 + i), 2, QStringLiteral("Item da lista %1").arg(i));
        return ParaWin1252(l.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    }();
    return bytes;
}

int Linhas() { return caravo::bench::Tamanho(13000) + caravo::bench::Tamanho(1500) + caravo::bench::Tamanho(500); }

void Leitor(benchmark::State& state)
{
    for (auto _ : state) {
        TCrvIBPTax t;
        benchmark::DoNotOptimize(t.AbrirTabelaConteudo(Arquivo()));
    }
    state.SetItemsProcessed(state.iterations() * Linhas());
}

// One database for every repetition: the import replaces the whole table each time.
void Banco()
{
    static const bool pronto = [] {
        static QTemporaryDir pasta;
        DefinirRaizCaravo(pasta.path());
        const QString banco = pasta.path() + QStringLiteral("/ibpt.fdb");
        CriarBancoCaravoAtual(banco);
        CriarObjetosGlobais();
        auto* c = new TCrvConexao;
        c->Params.Database = banco;
        c->Open();
        ConexaoGlobal = c;
        return true;
    }();
    (void)pronto;
}

void Importacao(benchmark::State& state)
{
    Banco();
    for (auto _ : state) {
        // the routine writes inside the screen's act, as the screen opens it
        const TMarcaAto ato(*ConexaoGlobal, QStringLiteral("ImportacaoIBPT"), 1, 1);
        TCrvIBPTax t;
        t.AbrirTabelaConteudo(Arquivo());
        benchmark::DoNotOptimize(GravarTabelaIBPT(t));
    }
    state.SetItemsProcessed(state.iterations() * Linhas());
}

// The screen's road: the file read line by line straight into the table.
void ImportacaoArquivo(benchmark::State& state)
{
    Banco();
    static QTemporaryDir pasta;
    const QString arquivo = pasta.path() + QStringLiteral("/tabela.csv");
    QFile f(arquivo);
    f.open(QIODevice::WriteOnly);
    f.write(Arquivo());
    f.close();
    for (auto _ : state) {
        const TMarcaAto ato(*ConexaoGlobal, QStringLiteral("ImportacaoIBPT"), 1, 1);
        TCrvIBPTax t;
        benchmark::DoNotOptimize(ImportarArquivoIBPT(arquivo, t));
    }
    state.SetItemsProcessed(state.iterations() * Linhas());
}

QString ArquivoGrande(const char* nome, const std::function<void(QFile&)>& escrever)
{
    static QTemporaryDir pasta;
    const QString arquivo = pasta.path() + u'/' + QLatin1String(nome);
    if (!QFile::exists(arquivo)) {
        QFile f(arquivo);
        f.open(QIODevice::WriteOnly);
        f.write("codigo;ex;tipo;descricao;nacionalfederal;importadosfederal;estadual;municipal;vigenciainicio;vigenciafim;chave;"
                "versao;fonte\r\n");
        escrever(f);
    }
    return arquivo;
}

double PicoMB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

void LerGrande(benchmark::State& state, const QString& arquivo)
{
    for (auto _ : state) {
        TCrvIBPTax t;
        QStringList listados;
        int erros = 0;
        t.OnErroImportacao = [&](const QString& linha, const QString& erro) {
            if (++erros <= 1000)
                listados << linha << erro;
        };
        int itens = 0;
        t.LerArquivo(arquivo, [&itens](const TCrvIBPTaxRegistro&) { ++itens; });
        state.counters["itens"] = itens;
        state.counters["erros"] = erros;
    }
    state.counters["pico_MB"] = PicoMB();
}

void MilhaoDeLinhas(benchmark::State& state)
{
    LerGrande(state, ArquivoGrande("milhao.csv", [](QFile& f) {
                  QByteArray bloco;
                  for (int i = 0; i < 1000000; ++i) {
                      bloco += QByteArray::number(10000000 + i)
                               + ";;0;\"Mercadoria com descri\xE7\xE3o longa\";4,20;13,45;18,00;0,00;01/01/2025;31/03/2025;9AB1C2;25.1.A;IBPT\r\n";
                      if (bloco.size() > (1 << 20)) {
                          f.write(bloco);
                          bloco.clear();
                      }
                  }
                  f.write(bloco);
              }));
}

void MilhaoDeLinhasRuins(benchmark::State& state)
{
    LerGrande(state, ArquivoGrande("ruins.csv", [](QFile& f) {
                  QByteArray bloco;
                  const QByteArray ruim(160, 'z');
                  for (int i = 0; i < 1000000; ++i) {
                      bloco += QByteArray::number(i) + ';' + ruim + "\r\n";
                      if (bloco.size() > (1 << 20)) {
                          f.write(bloco);
                          bloco.clear();
                      }
                  }
                  f.write(bloco);
              }));
}

void LinhaDe100MB(benchmark::State& state)
{
    LerGrande(state, ArquivoGrande("linha.csv", [](QFile& f) {
                  const QByteArray mega(1 << 20, 'x');
                  for (int i = 0; i < 100; ++i)
                      f.write(mega);
              }));
}

} // namespace

BENCHMARK(MilhaoDeLinhas)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(MilhaoDeLinhasRuins)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(LinhaDe100MB)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(Leitor)->Unit(benchmark::kMillisecond);
BENCHMARK(Importacao)->Unit(benchmark::kMillisecond);
BENCHMARK(ImportacaoArquivo)->Unit(benchmark::kMillisecond);

CARAVO_BENCHMARK_MAIN_QT();
