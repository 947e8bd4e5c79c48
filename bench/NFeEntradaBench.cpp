// A supplier's note imported as a purchase, 100 items against 990 (the layout's most): the
// file read and the one transaction that writes the purchase, its items and its payables.
// About one item in twenty is known by the supplier's code; three instalments and a freight to
// a registered carrier. The purchase is deleted between iterations, off the clock, so every
// iteration finds the same database. Target: 990 items under 12 times the 100. "Ler" times the
// file read alone.

#include <QFile>
#include <benchmark/benchmark.h>

#include "App.SQL.h"
#include "BenchQtMain.h"
#include "Classe.Parametros.h"
#include "Classe.Sistema.h"
#include "Fumaca.h"
#include "NFeEntrada.h"
#include "pcnNFe.h"
#include "support/NotaFornecedor.h"
#include "support/TempDatabase.h"
#include "support/TestEnv.h"

namespace {

// Outside the range 1 to 40 that MOD(I, 40) + 1 gives the other products' suppliers, so a count by
// this code finds only its own products.
constexpr int kFornecedor = 500;
constexpr int kConhecidoACada = 20; // one item in twenty is known by the supplier's code

void Exec(const QString& sql, const QVariantHash& p = {})
{
    caravo::test::ExecComoDono(sql, p);
}

// One item in four shapes: CST 10 with ST, CST 60 with ST retained, CSOSN 500, CST 00 with a lot.
QString Item(int n)
{
    // Items 20, 40, 60 get K1, K2, K3, and item 980 gets K49, all among the registered K1 to K50.
    // The other items get an F code, which no registered product has.
    const QString codigo = n % kConhecidoACada == 0 ? QStringLiteral("K%1").arg(n / kConhecidoACada)
                                                    : QStringLiteral("F%1").arg(n);
    QString icms, rastro;
    // 20 is a multiple of 4, so every item with a K code falls in case 0; changing kConhecidoACada
    // may spread the known items over other shapes.
    switch (n % 4) {
    case 0:
        // The figures agree with each other: 30.00 at 12% is 3.60; the ST base is 30.00 plus 40%,
        // 42.00; 18% of that is 7.56, less 3.60 leaves 3.96.
        icms = QStringLiteral(
            "<ICMS10><orig>0</orig><CST>10</CST><modBC>3</modBC><vBC>30.00</vBC><pICMS>12.00</pICMS>"
            "<vICMS>3.60</vICMS><modBCST>4</modBCST><pMVAST>40.00</pMVAST><vBCST>42.00</vBCST>"
            "<pICMSST>18.00</pICMSST><vICMSST>3.96</vICMSST></ICMS10>");
        break;
    case 1:
        icms = QStringLiteral("<ICMS60><orig>0</orig><CST>60</CST><vBCSTRet>30.00</vBCSTRet><pST>18.00</pST>"
                              "<vICMSSTRet>5.40</vICMSSTRet></ICMS60>");
        break;
    case 2:
        icms = QStringLiteral("<ICMSSN500><orig>0</orig><CSOSN>500</CSOSN></ICMSSN500>");
        break;
    default:
        icms = QStringLiteral(
            "<ICMS00><orig>0</orig><CST>00</CST><modBC>3</modBC><vBC>30.00</vBC><pICMS>18.00</pICMS>"
            "<vICMS>5.40</vICMS></ICMS00>");
        // The lot quantity equals the item's qCom of 3, and the item number keeps the lot numbers
        // distinct within the note.
        rastro = QStringLiteral(
            "\n          <rastro><nLote>L%1</nLote><qLote>3.000</qLote><dFab>2024-01-10</dFab>"
            "<dVal>2025-01-10</dVal></rastro>")
                     .arg(n);
    }
    // Remainders 0 and 1 are the CST 10 and CST 60 shapes.
    const QString cfop = n % 4 < 2 ? QStringLiteral("5405") : QStringLiteral("5102");
    // The first arg fills both places of %1, the item number and the product name. The second
    // takes the four strings in one pass, so %2 to %5 follow their order and nothing inside an
    // inserted value is replaced. Each item is worth 3 x 10.00 = 30.00 with a discount of 0.30,
    // and these amounts must stay in step with the totals in Nota.
    return QStringLiteral(R"(
      <det nItem="%1">
        <prod><cProd>%2</cProd><cEAN>SEM GTIN</cEAN><xProd>PRODUTO DO FORNECEDOR %1</xProd><NCM>22021000</NCM>
          <CFOP>%3</CFOP><uCom>CX</uCom><qCom>3.0000</qCom><vUnCom>10.0000000000</vUnCom><vProd>30.00</vProd>
          <cEANTrib>SEM GTIN</cEANTrib><uTrib>CX</uTrib><qTrib>3.0000</qTrib><vUnTrib>10.0000000000</vUnTrib>
          <vDesc>0.30</vDesc><indTot>1</indTot>%4</prod>
        <imposto><ICMS>%5</ICMS>
          <PIS><PISAliq><CST>01</CST><vBC>30.00</vBC><pPIS>1.65</pPIS><vPIS>0.50</vPIS></PISAliq></PIS>
          <COFINS><COFINSAliq><CST>01</CST><vBC>30.00</vBC><pCOFINS>7.60</pCOFINS><vCOFINS>2.28</vCOFINS></COFINSAliq></COFINS>
        </imposto>
      </det>)")
        .arg(n)
        .arg(codigo, cfop, rastro, icms);
}

// A supplier's nfeProc of `itens` items (support/NotaFornecedor.h: indented, CR LF, signed).
QByteArray Nota(int itens)
{
    QString det;
    for (int n = 1; n <= itens; ++n)
        det += Item(n);
    QString corpo = QStringLiteral(R"(
      <dest><CNPJ>11444777000161</CNPJ><xNome>LOJA</xNome><indIEDest>9</indIEDest></dest>%DET%
      <total><ICMSTot><vBC>0.00</vBC><vICMS>0.00</vICMS><vICMSDeson>0.00</vICMSDeson><vFCP>0.00</vFCP>
        <vBCST>0.00</vBCST><vST>0.00</vST><vFCPST>0.00</vFCPST><vFCPSTRet>0.00</vFCPSTRet><vProd>%PRODUTOS%</vProd>
        <vFrete>150.00</vFrete><vSeg>0.00</vSeg><vDesc>%DESCONTO%</vDesc><vII>0.00</vII><vIPI>0.00</vIPI>
        <vIPIDevol>0.00</vIPIDevol><vPIS>0.00</vPIS><vCOFINS>0.00</vCOFINS><vOutro>0.00</vOutro>
        <vNF>%PRODUTOS%</vNF></ICMSTot></total>
      <transp><modFrete>0</modFrete>
        <transporta><CNPJ>11222333000181</CNPJ><xNome>TRANSPORTES BETA</xNome><IE>987654321</IE>
          <xEnder>AV BRASIL 50</xEnder><xMun>TERESINA</xMun><UF>PI</UF></transporta></transp>
      <cobr><fat><nFat>%NUMERO%</nFat><vOrig>%PRODUTOS%</vOrig><vLiq>%PRODUTOS%</vLiq></fat>
        <dup><nDup>001</nDup><dVenc>2024-06-19</dVenc><vDup>10.00</vDup></dup>
        <dup><nDup>002</nDup><dVenc>2024-07-19</dVenc><vDup>10.00</vDup></dup>
        <dup><nDup>003</nDup><dVenc>2024-08-18</dVenc><vDup>10.00</vDup></dup></cobr>
      <pag><detPag><tPag>15</tPag><vPag>%PRODUTOS%</vPag></detPag></pag>)");
    // Totals come from the fixed item values: 100 items give 3000.00 and a discount of 30.00, 990
    // give 29700.00 and 297.00. %NUMERO% is not filled here; it stays in the body handed to
    // NfeProcFornecedor.
    corpo.replace("%DET%", det)
        .replace("%PRODUTOS%", QString::number(itens * 30) + QStringLiteral(".00"))
        .replace("%DESCONTO%", QString::number(itens * 30 / 100.0, 'f', 2));
    // The number depends on the size, 1100 or 1990, so the two notes differ in it.
    return caravo::test::NfeProcFornecedor(1000 + itens, corpo);
}

// The database and the folder of notes shared by both benchmarks. The constructor does all the
// registration, so the imports start from the same supplier, carrier and products.
struct Ambiente {
    caravo::test::TempDatabase banco;
    QString pasta = caravo::test::NovaPastaTemporaria(QStringLiteral("entrada"));

    Ambiente()
    {
        // Comes before the first Exec, which names no connection and so depends on which database
        // the program is using.
        caravo::test::UsarComoBancoDoPrograma(banco);
        Sistema->SetEmpresa(1);
        Parametros->Empresa.CNPJ = QStringLiteral("11.444.777/0001-61"); // the notes' recipient
        // The same CNPJ as the note's transporta, punctuated here and digits only there; it is
        // what makes the carrier a registered one.
        Exec("INSERT INTO CAD_TRANSPORTADORA (CODIGO, NOME, CPF_CNPJ) VALUES (201, 'BETA', "
             "'11.222.333/0001-81')");
        Exec("INSERT INTO CAD_FORNECEDOR (CODIGO, TIPO, NOME, CPF_CNPJ) VALUES (:F, 'J', 'ALFA', "
             "'12.345.678/0001-95')",
            { { "F", kFornecedor } });
        // A shop's register: 5,000 products of other suppliers and the 50 of this one known by its code.
        Exec(QStringLiteral(
                 "INSERT INTO CAD_PRODUTOS (EMPRESA, REFERENCIA, CODIGO_FABRICANTE, DESCRICAO, FORNECEDOR, "
                 "MG_LUCRO, "
                 "PRC_VENDA, QTD_FRACAO, ESTOQUESALDO) "
                 "WITH RECURSIVE N (I) AS (SELECT 0 FROM RDB$DATABASE UNION ALL SELECT I + 1 FROM N WHERE I "
                 "< 99), "
                 "M (I) AS (SELECT A.I * 100 + B.I FROM N A CROSS JOIN N B) "
                 "SELECT 1, 'REF' || I, IIF(I < 5000, 'X' || I, 'K' || (I - 4999)), 'PRODUTO ' || I, "
                 "IIF(I < 5000, MOD(I, 40) + 1, :F), 35, 13.50, IIF(I < 5000, 0, 12), 0 FROM M WHERE I < "
                 "5050"),
            { { "F", kFornecedor } });
        // Firebird does not refresh an index's selectivity as rows are inserted, so without this
        // the optimizer would plan with figures from before the bulk insert.
        Exec("SET STATISTICS INDEX CAD_PRODUTOS_IDX_FABRICANTE");
        if (caravo::test::ValorSql(QStringLiteral("SELECT COUNT(*) FROM CAD_PRODUTOS WHERE FORNECEDOR=:F"),
                { { "F", kFornecedor } })
                .toInt()
            != 50)
            qFatal("cadastro de produtos incompleto");
    }

    // The note of `itens` items written to a file once.
    QString Arquivo(int itens)
    {
        // The item count in the name gives each size its own file, which Ler reuses when Importar
        // has already written it.
        const QString caminho = pasta + QStringLiteral("/nota-%1.xml").arg(itens);
        if (!QFile::exists(caminho)) {
            // Leaving this block closes the file, so its whole content is written before the path
            // reaches a reader.
            QFile f(caminho);
            f.open(QIODevice::WriteOnly);
            f.write(Nota(itens));
        }
        return caminho;
    }
};

Ambiente& Preparar()
{
    // Built on the first call and never deleted, so its destructor does not run at exit. Both
    // benchmarks call this ahead of their loops, which keeps the set-up out of the times.
    static Ambiente* a = new Ambiente();
    return *a;
}

void Importar(benchmark::State& state)
{
    Ambiente& a = Preparar();
    const int itens = int(state.range(0));
    const QString arquivo = a.Arquivo(itens);
    int compra = 0;
    for (auto _ : state) {
        // A new note and supplier record in each iteration, so nothing read earlier carries over.
        // They are destroyed after ResumeTiming, so their destruction is timed.
        TNFe nfe;
        LerNFeEntrada(nfe, arquivo, QStringLiteral("Arquivo XML Inválido"));
        TFornecedorRecord forn;
        compra = ImportarNFeCompra(nfe, forn);
        state.PauseTiming();
        const QVariantHash c { { "C", compra } };
        // Besides the item count, the items linked automatically must be the known ones: 5 of 100,
        // or 49 of 990 by integer division. An import that missed the supplier's codes would do
        // different work, and its time would mean nothing.
        if (caravo::test::ValorSql(QStringLiteral("SELECT COUNT(*) FROM COMPRAS_ITENS WHERE CODIGO=:C"), c)
                    .toInt()
                != itens
            || caravo::test::ValorSql(QStringLiteral("SELECT COUNT(*) FROM COMPRAS_ITENS WHERE CODIGO=:C AND "
                                                     "ASSOCIAR_AUTO='SIM'"),
                   c)
                    .toInt()
                != itens / kConhecidoACada)
            state.SkipWithError("a compra não tem os itens esperados");
        // Still runs after SkipWithError, which marks the run as failed but does not leave the
        // loop body.
        ExcluirCompra(compra);
        state.ResumeTiming();
    }
    state.counters["itens/s"]
        = benchmark::Counter(double(itens) * double(state.iterations()), benchmark::Counter::kIsRate);
}
// Wall-clock time, so waits for the disk count too. Registered once per size because Iterations
// applies to all the sizes of a registration. 990 is 9.9 times 100, so the limit of 12 leaves
// about a fifth above linear growth.
BENCHMARK(Importar)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(caravo::bench::Vezes(30));
BENCHMARK(Importar)->Arg(990)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(caravo::bench::Vezes(10));

// The file read on its own: the part of the import that does not touch the database.
void Ler(benchmark::State& state)
{
    const int itens = int(state.range(0));
    // The note's folder belongs to Ambiente, so even this database-free measure builds the whole
    // register first, outside the loop.
    const QString arquivo = Preparar().Arquivo(itens);
    for (auto _ : state) {
        TNFe nfe;
        LerNFeEntrada(nfe, arquivo, QStringLiteral("Arquivo XML Inválido"));
        // Compared in every iteration, so a read that stops early cannot pass as a fast one.
        if (nfe.Det.Count() != itens)
            state.SkipWithError("a nota não tem todos os itens");
    }
    state.counters["itens/s"]
        = benchmark::Counter(double(itens) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(Ler)->Arg(100)->Arg(990)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(caravo::bench::Vezes(30));

} // namespace

CARAVO_BENCHMARK_MAIN_QT()
