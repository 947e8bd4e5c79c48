// Imprimir of tagged receipts of 100 and 1000 lines through a readable test model, the bytes
// handed to OnEnviarStringDevice. The 1000-line time should stay within 12x the 100-line time.
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include "ModeloTeste.h"

namespace {

QByteArray Cupom(int linhas)
{
    QByteArray s = "</zera></ce><e><n>LOJA EXEMPLO</n></e>\n</ae><c>";
    for (int i = 0; i < linhas; ++i)
        s += "<ae>" + QByteArray::number(i) + " PRODUTO DESCRICAO \xC7\xC3O 1,000 UN x 10,00</ae>\n"
             "<ad>R$ 10,00</ad>\n";
    s += "</c></linha_simples>\n<qrcode>http://exemplo/qr?p=1</qrcode></corte_total>";
    return s;
}

void BM_Imprimir(benchmark::State& state)
{
    TModeloTeste modelo;
    TCrvPosPrinter p;
    p.SetModeloExterno(&modelo);
    p.SetPorta(QStringLiteral("/dev/null"));
    qint64 bytes = 0;
    p.OnEnviarStringDevice = [&](const QByteArray& s, bool& tratado) {
        bytes += s.size();
        tratado = true;
    };
    p.Ativar();
    const QByteArray texto = Cupom(int(state.range(0)) / 2);
    for (auto _ : state)
        p.Imprimir(texto);
    benchmark::DoNotOptimize(bytes);
    p.SetModeloExterno(nullptr);
}
BENCHMARK(BM_Imprimir)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
