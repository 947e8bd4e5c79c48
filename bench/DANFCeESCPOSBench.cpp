// The NFC-e receipt of 100 and 990 items on an Epson printer, the bytes handed to
// OnEnviarStringDevice (no port written). Targets: 100 items within 10 ms, 990 items within 12x.
#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include "CrvNFeDANFeESCPOS.h"
#include "support/ComponenteNFeTeste.h"
#include "support/TestEnv.h"
#include "pcnNFe.h"
#include "pcnNFeR.h"
#include "posprinter/CrvPosPrinter.h"

// An NFC-e of `itens` goods items built with the fiscal model's helpers, signed by the fiscal
// component with the test CSC (so its QR text is real), written and read back.
static std::unique_ptr<TNFe> Documento(int itens)
{
    TCrvNFe emissor;
    componente_teste::Preparar(emissor);
    emissor.Configuracoes().Geral().SetModeloDF(moNFCe);
    NotaFiscal& nota = componente_teste::NovaNota(emissor, 65);
    TNFe& n = nota.NFe();
    const TDetCollectionItem modelo = n.Det[0];
    for (int i = 1; i < itens; ++i) {
        TDetCollectionItem& d = n.Det.New();
        d = modelo;
        d.Prod.nItem = i + 1;
        d.Prod.xProd = QStringLiteral("PRODUTO DE TESTE COM DESCRICAO LONGA NUMERO %1").arg(i);
    }
    TICMSTot& t = n.Total.ICMSTot;
    t.vBC = t.vProd = t.vNF = modelo.Prod.vProd * itens;
    t.vICMS = modelo.Imposto.ICMS.vICMS * itens;
    n.pag[0].vPag = t.vNF;
    nota.Assinar();
    auto lido = std::make_unique<TNFe>();
    TNFeR r(lido.get());
    r.Leitor.Arquivo = nota.XMLOriginal();
    r.LerXml();
    lido->procNFe.nProt = QStringLiteral("135240000012345");
    return lido;
}

static void BM_DANFCeESCPOS(benchmark::State& state)
{
    auto n = Documento(int(state.range(0)));
    TCrvPosPrinter p;
    p.SetModelo(ppEscPosEpson);
    p.SetPorta(QStringLiteral("/dev/null"));
    p.PaginaDeCodigo = pc1252;
    p.LinhasEntreCupons = 7;
    qint64 bytes = 0;
    p.OnEnviarStringDevice = [&](const QByteArray& s, bool& tratado) {
        bytes += s.size();
        tratado = true;
    };
    TCrvNFeDANFeESCPOS d;
    d.PosPrinter = &p;
    d.ImprimeTributos = trbSeparadamente;
    d.ImprimeQRCodeLateral = true;
    for (auto _ : state)
        d.ImprimirDANFE(n.get());
    benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_DANFCeESCPOS)->Arg(100)->Arg(990)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    caravo::test::PrepararAmbienteTeste();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
