// Time to write NF-e documents of 1, 100 and 990 items; writing must grow linearly with the
// number of items.
#include <benchmark/benchmark.h>

#include <QDateTime>

#include "CrvTimeZone.h"
#include "CrvUtil.h"
#include "pcnNFeW.h"

namespace {

Currency M(const char* t) { return Currency::ParseXml(QString::fromLatin1(t)); }

void Montar(TNFe& n, int itens)
{
    TimeZoneProcesso().ModoDeteccao = tzManual;
    TimeZoneProcesso().TimeZoneStr = QStringLiteral("-03:00");
    n.infNFe.Versao = 4.0;
    TIde& i = n.Ide;
    i.cUF = 35;
    i.cNF = 12345678;
    i.natOp = QStringLiteral("VENDA DE MERCADORIA");
    i.modelo = 55;
    i.serie = 1;
    i.nNF = 123;
    i.dEmi = ParaTDateTime(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)));
    i.tpNF = tnSaida;
    i.cMunFG = 3550308;
    i.tpImp = tiRetrato;
    i.indFinal = cfConsumidorFinal;
    i.indPres = pcPresencial;
    i.verProc = QStringLiteral("Caravo 1.0.0");
    n.Emit.CNPJCPF = QStringLiteral("11222333000181");
    n.Emit.xNome = QStringLiteral("Loja Exemplo Ltda");
    n.Emit.EnderEmit.xLgr = QStringLiteral("Rua das Flores");
    n.Emit.EnderEmit.nro = QStringLiteral("100");
    n.Emit.EnderEmit.xBairro = QStringLiteral("Centro");
    n.Emit.EnderEmit.cMun = 3550308;
    n.Emit.EnderEmit.xMun = QStringLiteral("São Paulo");
    n.Emit.EnderEmit.UF = QStringLiteral("SP");
    n.Emit.EnderEmit.CEP = 1001000;
    n.Emit.IE = QStringLiteral("110042490114");
    n.Dest.CNPJCPF = QStringLiteral("11144477735");
    n.Dest.xNome = QStringLiteral("Cliente da Silva");
    n.Dest.EnderDest.xLgr = QStringLiteral("Avenida Brasil");
    n.Dest.EnderDest.nro = QStringLiteral("200");
    n.Dest.EnderDest.xBairro = QStringLiteral("Jardim");
    n.Dest.EnderDest.cMun = 3550308;
    n.Dest.EnderDest.xMun = QStringLiteral("São Paulo");
    n.Dest.EnderDest.UF = QStringLiteral("SP");
    n.Dest.indIEDest = inNaoContribuinte;
    for (int k = 1; k <= itens; ++k) {
        TDetCollectionItem& it = n.Det.New();
        TProd& p = it.Prod;
        p.nItem = k;
        p.cProd = QString::number(k);
        p.xProd = QStringLiteral("Produto de número %1 com descrição acentuada").arg(k);
        p.NCM = QStringLiteral("96081000");
        p.CFOP = QStringLiteral("5102");
        p.uCom = QStringLiteral("UN");
        p.qCom = M("2");
        p.vUnCom = 2.5;
        p.vProd = M("5");
        p.uTrib = QStringLiteral("UN");
        p.qTrib = M("2");
        p.vUnTrib = 2.5;
        TICMS& icms = it.Imposto.ICMS;
        icms.CST = cst00;
        icms.modBC = dbiValorOperacao;
        icms.vBC = M("5");
        icms.pICMS = M("18");
        icms.vICMS = M("0.9");
        it.Imposto.PIS.CST = pis01;
        it.Imposto.PIS.vBC = M("5");
        it.Imposto.PIS.pPIS = M("1.65");
        it.Imposto.PIS.vPIS = M("0.08");
        it.Imposto.COFINS.CST = cof01;
        it.Imposto.COFINS.vBC = M("5");
        it.Imposto.COFINS.pCOFINS = M("7.6");
        it.Imposto.COFINS.vCOFINS = M("0.38");
    }
    n.Transp.modFrete = mfSemFrete;
    n.pag.New().vPag = M("5");
}

void BM_GerarNFe(benchmark::State& estado)
{
    TNFe n;
    Montar(n, static_cast<int>(estado.range(0)));
    TNFeW w(&n);
    for (auto _ : estado) {
        w.GerarXml();
        benchmark::DoNotOptimize(w.Gerador.ArquivoFormatoXML.data());
    }
    estado.SetItemsProcessed(estado.iterations() * estado.range(0));
    estado.counters["bytes"] = static_cast<double>(w.Gerador.ArquivoFormatoXML.size());
}

} // namespace

BENCHMARK(BM_GerarNFe)->Arg(1)->Arg(100)->Arg(990)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
