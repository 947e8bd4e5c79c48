/*
 * Tests a tax checker: each one writes a small fiscal document as XML, describes the same
 * operation and goods in structs, and compares the differences ConferirImpostos reports with an
 * expected list. The helpers build the XML from text and calculate almost nothing, so a row can
 * state a wrong figure as easily as a right one. The document and the structs are two independent
 * inputs: state, regime and item data have to agree by hand, or the row tests something else. The
 * first test covers the bare arithmetic; the later ones cover ordinary items, returns, rules tied
 * to a legal source, and the approximate burden shown to consumers. Rows share constants and
 * fragments but no mutable state, so order among them does not matter.
 */
#include <gtest/gtest.h>

#include "support/CalculadoraFiscal.h"
#include "support/GTestQt.h"

using namespace caravo::test;

namespace {

// Money, percentages and quantities in these tests all go through this one parser. Taking decimal
// text instead of a double means 0.58 or 53.0435 never passes through binary floating point. The
// text uses a dot as decimal separator, as the XML does.
Currency M(const char* t) { return Currency::ParseXml(QString::fromLatin1(t)); }

// A document of one or more items written by hand: each item's prod and imposto, the totals.
struct Item
{
    // Inserted between cProd and indTot, which Nota writes itself; repeating either here would
    // duplicate the element.
    QString prod;    // inner XML of <prod> after the fixed leaves
    QString imposto; // inner XML of <imposto>
};

// The issuer is always in SP; uf is the destination only. The defaults give an outgoing model 55
// document within SP from a normal-regime issuer. These arguments reach only the XML, so a row
// that passes "RJ" or a crt of "1" also needs an OperacaoFiscal with the matching ufDestinatario
// or simplesNacional.
QByteArray Nota(const QList<Item>& itens, const QString& totais, const QString& uf = QStringLiteral("SP"),
                const QString& crt = QStringLiteral("3"), const QString& tpNF = QStringLiteral("1"), const QString& mod = QStringLiteral("55"))
{
    // Placeholders are numbered by argument, not by position in the text: mod is the fourth
    // argument yet fills the first element. Renumbering them means reordering the arg call as
    // well.
    QString x = QStringLiteral("<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe><ide><mod>%4</mod><tpNF>%1</tpNF></ide>"
                               "<emit><enderEmit><UF>SP</UF></enderEmit><CRT>%2</CRT></emit>"
                               "<dest><enderDest><UF>%3</UF></enderDest><indIEDest>1</indIEDest></dest>")
                    .arg(tpNF, crt, uf, mod);
    int n = 0;
    // The item number is filled first and lands in both nItem and cProd. The two fragments then go
    // in through a single two-argument call, which substitutes in one pass, so a percent marker
    // inside prod is not mistaken for the place of imposto.
    for (const Item& i : itens)
        x += QStringLiteral("<det nItem=\"%1\"><prod><cProd>%1</cProd>%2<indTot>1</indTot></prod><imposto>%3</imposto></det>")
                 .arg(++n)
                 .arg(i.prod, i.imposto);
    x += QStringLiteral("<total><ICMSTot>%1</ICMSTot></total></infNFe></NFe>").arg(totais);
    return x.toUtf8();
}

// vProd is taken as given and not multiplied out, which lets a row state a line value that
// disagrees with quantity times price. Optional elements such as vFrete or vDesc go in extra,
// right after vProd.
QString Prod(const char* q, const char* un, const char* vProd, const char* extra = "")
{
    return QStringLiteral("<qCom>%1</qCom><vUnCom>%2</vUnCom><vProd>%3</vProd>%4").arg(QLatin1String(q), QLatin1String(un), QLatin1String(vProd), QLatin1String(extra));
}

// PIS and COFINS under CST 07 with no base, rate or value, for rows whose subject is another tax.
// Products that leave cstPis and cstCofins at their defaults give no difference against it.
const char* kSemPisCofins = "<PIS><PISNT><CST>07</CST></PISNT></PIS><COFINS><COFINSNT><CST>07</CST></COFINSNT></COFINS>";

// The first four arguments are plain strings of the same type, so swapping two compiles without
// complaint: the order is ICMS base, ICMS, goods, document total. Other totals (ST, freight, IPI,
// FCP) go in extra, and vNF has to include them already because nothing is added up here.
QString Totais(const char* vBC, const char* vICMS, const char* vProd, const char* vNF, const char* extra = "")
{
    return QStringLiteral("<vBC>%1</vBC><vICMS>%2</vICMS><vProd>%3</vProd><vNF>%4</vNF>%5")
        .arg(QLatin1String(vBC), QLatin1String(vICMS), QLatin1String(vProd), QLatin1String(vNF), QLatin1String(extra));
}

// Rates are percentages, so "18" means 18 %. Fields not listed here, such as csosn, origem, the
// IPI and the PIS/COFINS ones, keep their defaults until a test sets them. Rows driven by a CSOSN
// pass -1 as cst and set csosn afterwards.
ProdutoFiscal Produto(int cst, const char* aliquota = "18", const char* reducao = "0", const char* mva = "0")
{
    ProdutoFiscal p;
    p.cst = cst;
    p.aliquota = M(aliquota);
    p.reducaoBC = M(reducao);
    p.mva = M(mva);
    return p;
}

} // namespace

// The arithmetic the rules stand on, worked by hand: a percentage rounded once (ties away from
// zero), the interstate rate of each pair of states and origin, the adjusted MVA.
TEST(CalculadoraFiscal, Aritmetica)
{
    // 73.30 at 2.5 % is 1.8325 and goes down to 1.83. The next line is the exact tie: 11.25 at 18
    // % is 2.025 and must become 2.03, where rounding to even would give 2.02. 24.00 at 66.67 % is
    // 16.0008, the base left by a 33.33 % reduction.
    EXPECT_EQ(Percentual(M("73.30"), M("2.5")), M("1.83"));
    EXPECT_EQ(Percentual(M("11.25"), M("18")), M("2.03"));
    EXPECT_EQ(Percentual(M("24.00"), M("66.67")), M("16.00"));
    struct Caso { const char* de; const char* para; int origem; const char* aliquota; };
    // ES is the pair to watch: goods from SP to ES go at 7 % like those to BA, while ES to SP is
    // 12 %. Origins 1 and 8 bring the rate down to 4 % whatever the states, but origin 5 does not:
    // RS to SC stays at 12 %.
    for (const Caso& c : {Caso{"SP", "RJ", 0, "12"}, {"SP", "PR", 0, "12"}, {"SP", "BA", 0, "7"}, {"SP", "ES", 0, "7"},
                          {"ES", "SP", 0, "12"}, {"BA", "SP", 0, "12"}, {"MG", "GO", 0, "7"}, {"SP", "RJ", 1, "4"},
                          {"SP", "BA", 8, "4"}, {"RS", "SC", 5, "12"}}) {
        SCOPED_TRACE(std::string(c.de) + "->" + c.para);
        EXPECT_EQ(AliquotaInterestadual(QString::fromLatin1(c.de), QString::fromLatin1(c.para), c.origem), M(c.aliquota));
    }
    // The margin is scaled by (1 - interstate) / (1 - internal): 1.40 x 0.88 / 0.80 = 1.54, hence
    // 54. With an internal rate of 19.5 % it is 1.232 / 0.805 = 1.530435, kept to four decimals as
    // 53.0435. The ST rows below rely on both results.
    EXPECT_EQ(MvaAjustada(M("40"), M("12"), M("20")), M("54"));
    EXPECT_EQ(MvaAjustada(M("40"), M("12"), M("19.5")), M("53.0435"));
}

// Each case a document as a program might state it: the right figures give no difference, the
// wrong ones each name their figure.
TEST(CalculadoraFiscal, ItensEmTabela)
{
    struct Caso
    {
        const char* nome;
        QByteArray xml;
        OperacaoFiscal op;
        QList<ItemFiscal> itens;
        // Compared as an ordered list, so a row with several differences must list them in the
        // order the checker reports them, with the exact wording and number of decimals.
        QStringList diferencas;
    };
    // Left at its defaults, which the rows use as a sale within SP to a contributor under the
    // normal regime. The other operations change only what sets them apart from it.
    OperacaoFiscal interna;
    OperacaoFiscal rj;
    rj.ufDestinatario = QStringLiteral("RJ");
    OperacaoFiscal pr;
    pr.ufDestinatario = QStringLiteral("PR");
    OperacaoFiscal rjConsumidor;
    rjConsumidor.ufDestinatario = QStringLiteral("RJ");
    // This flag alone, without consumidorFinal, is enough for the SP-RJ rows to be checked for the
    // ICMSUFDest split between states.
    rjConsumidor.contribuinte = false;
    OperacaoFiscal simples;
    simples.simplesNacional = true;
    // The credit rate belongs to the operation and not to the product: 50.00 at 2.56 % gives the
    // 1.28 stated in the CSOSN 101 row.
    simples.creditoSN = M("2.56");
    ProdutoFiscal sn101;
    sn101.csosn = 101;
    ProdutoFiscal comIpi = Produto(0, "18");
    comIpi.cstIpi = 50;
    comIpi.aliquotaIpi = M("10");
    // The PIS and COFINS fragment is appended to the template before arg is called. That works
    // because the fragment has no percent markers of its own.
    const QString icms20 = QStringLiteral("<ICMS><ICMS20><orig>0</orig><CST>20</CST><modBC>3</modBC><pRedBC>33.3300</pRedBC>"
                                          "<vBC>%1</vBC><pICMS>18.0000</pICMS><vICMS>%2</vICMS></ICMS20></ICMS>") +
        QLatin1String(kSemPisCofins);
    const QString icms00 = QStringLiteral("<ICMS><ICMS00><orig>0</orig><CST>00</CST><modBC>3</modBC><vBC>%1</vBC>"
                                          "<pICMS>%2</pICMS><vICMS>%3</vICMS></ICMS00></ICMS>") +
        QLatin1String(kSemPisCofins);
    // The ST rate is fixed at PR's 19.5 %, although the product of these rows carries 18: for an
    // interstate sale the checker takes the destination's internal rate. The own ICMS is fixed at
    // 12 % of 100.00, and its 12.00 is what gets deducted from the ST.
    const QString icms10 = QStringLiteral("<ICMS><ICMS10><orig>0</orig><CST>10</CST><modBC>3</modBC><vBC>100.00</vBC>"
                                          "<pICMS>12.0000</pICMS><vICMS>12.00</vICMS><modBCST>4</modBCST><pMVAST>%1</pMVAST>"
                                          "<vBCST>%2</vBCST><pICMSST>19.5000</pICMSST><vICMSST>%3</vICMSST></ICMS10></ICMS>") +
        QLatin1String(kSemPisCofins);
    const QString icms60 = QStringLiteral("<ICMS><ICMS60><orig>0</orig><CST>60</CST></ICMS60></ICMS>") + QLatin1String(kSemPisCofins);
    // RJ's share on a base of 100.00 is the gap between its 20 % and the interstate 12 %, so 8.00,
    // with the 2 % fund stated apart as 2.00. Only vICMSUFDest varies. The product's own 18 %
    // plays no part in the destination's share.
    const QString difal = QStringLiteral("<ICMSUFDest><vBCUFDest>100.00</vBCUFDest><vBCFCPUFDest>100.00</vBCFCPUFDest>"
                                         "<pFCPUFDest>2.0000</pFCPUFDest><pICMSUFDest>20.0000</pICMSUFDest><pICMSInter>12.00</pICMSInter>"
                                         "<pICMSInterPart>100.0000</pICMSInterPart><vFCPUFDest>2.00</vFCPUFDest>"
                                         "<vICMSUFDest>%1</vICMSUFDest><vICMSUFRemet>0.00</vICMSUFRemet></ICMSUFDest>");
    const auto sn = [](const char* pCred, const char* vCred) {
        return QStringLiteral("<ICMS><ICMSSN101><orig>0</orig><CSOSN>101</CSOSN><pCredSN>%1</pCredSN><vCredICMSSN>%2</vCredICMSSN>"
                              "</ICMSSN101></ICMS>")
                   .arg(QLatin1String(pCred), QLatin1String(vCred)) +
            QLatin1String(kSemPisCofins);
    };
    // Members are filled by position, so adding or reordering fields in ItemFiscal changes what
    // these values mean, here and in the other tests. The fourth is false for sales and true in
    // the returns test.
    const auto item = [](ProdutoFiscal p) { return ItemFiscal{p, false, {}, false, {}}; };
    // In the wrong rows an expected figure is derived from the expected ones before it, not from
    // the declared: with the base due at 16.00, the ICMS due is 2.88 even though 24.00 was
    // declared. Totals are kept equal to the sum of what the items declare, so an item error does
    // not show up again as a total error. The CST 60 row does the reverse: its item is right and
    // only the totals claim a base and ICMS that no item has.
    const QList<Caso> casos = {
        {"CST 20 com 33,33 % de reducao", Nota({{Prod("1", "24.00", "24.00"), icms20.arg("16.00", "2.88")}}, Totais("16.00", "2.88", "24.00", "24.00")),
         interna, {item(Produto(20, "18", "33.33"))}, {}},
        {"CST 20 sem a reducao", Nota({{Prod("1", "24.00", "24.00"), icms20.arg("24.00", "4.32")}}, Totais("24.00", "4.32", "24.00", "24.00")),
         interna, {item(Produto(20, "18", "33.33"))},
         {"item 1 ICMS.vBC: esperado 16.00, declarado 24.00", "item 1 ICMS.vICMS: esperado 2.88, declarado 4.32"}},
        {"interestadual SP-RJ a 12 %", Nota({{Prod("1", "144.83", "144.83"), icms00.arg("144.83", "12.0000", "17.38")}}, Totais("144.83", "17.38", "144.83", "144.83"), "RJ"),
         rj, {item(Produto(0))}, {}},
        {"interestadual SP-RJ na aliquota interna", Nota({{Prod("1", "144.83", "144.83"), icms00.arg("144.83", "18.0000", "26.07")}}, Totais("144.83", "26.07", "144.83", "144.83"), "RJ"),
         rj, {item(Produto(0))},
         {"item 1 ICMS.pICMS: esperado 12.0000, declarado 18.0000", "item 1 ICMS.vICMS: esperado 17.38, declarado 26.07"}},
        {"ST interestadual SP-PR com MVA ajustada", Nota({{Prod("1", "100.00", "100.00"), icms10.arg("53.0435", "153.04", "17.84")}},
                                                         Totais("100.00", "12.00", "100.00", "117.84", "<vBCST>153.04</vBCST><vST>17.84</vST>"), "PR"),
         pr, {item(Produto(10, "18", "0", "40"))}, {}},
        {"ST interestadual com a MVA original", Nota({{Prod("1", "100.00", "100.00"), icms10.arg("40.0000", "140.00", "15.30")}},
                                                     Totais("100.00", "12.00", "100.00", "115.30", "<vBCST>140.00</vBCST><vST>15.30</vST>"), "PR"),
         pr, {item(Produto(10, "18", "0", "40"))},
         {"item 1 ICMS.pMVAST: esperado 53.0435, declarado 40.0000", "item 1 ICMS.vBCST: esperado 153.04, declarado 140.00",
          "item 1 ICMS.vICMSST: esperado 17.84, declarado 15.30"}},
        {"CST 60 sem ICMS proprio nos totais", Nota({{Prod("2", "12.50", "25.00"), icms60}}, Totais("25.00", "4.50", "25.00", "25.00")),
         interna, {item(Produto(60))},
         {"total ICMSTot.vBC: esperado 0.00, declarado 25.00", "total ICMSTot.vICMS: esperado 0.00, declarado 4.50"}},
        {"CSOSN 101 com credito", Nota({{Prod("1", "50.00", "50.00"), sn("2.5600", "1.28")}}, Totais("0.00", "0.00", "50.00", "50.00"), "SP", "1"),
         simples, {item(sn101)}, {}},
        {"CSOSN 101 sem credito", Nota({{Prod("1", "50.00", "50.00"), QStringLiteral("<ICMS><ICMSSN102><orig>0</orig><CSOSN>102</CSOSN></ICMSSN102></ICMS>")}},
                                        Totais("0.00", "0.00", "50.00", "50.00"), "SP", "1"),
         simples, {item(sn101)},
         {"item 1 ICMS.grupo: esperado ICMSSN101, declarado ICMSSN102", "item 1 ICMS.pCredSN: esperado 2.5600, declarado (ausente)",
          "item 1 ICMS.vCredICMSSN: esperado 1.28, declarado (ausente)"}},
        {"SP-RJ a consumidor: partilha com o FCP do destino", Nota({{Prod("1", "100.00", "100.00"), icms00.arg("100.00", "12.0000", "12.00") + difal.arg("8.00")}},
                                              Totais("100.00", "12.00", "100.00", "100.00", "<vFCPUFDest>2.00</vFCPUFDest><vICMSUFDest>8.00</vICMSUFDest>"), "RJ"),
         rjConsumidor, {item(Produto(0))}, {}},
        {"SP-RJ a consumidor: partilha errada", Nota({{Prod("1", "100.00", "100.00"), icms00.arg("100.00", "12.0000", "12.00") + difal.arg("6.00")}},
                                                     Totais("100.00", "12.00", "100.00", "100.00", "<vFCPUFDest>2.00</vFCPUFDest><vICMSUFDest>6.00</vICMSUFDest>"), "RJ"),
         rjConsumidor, {item(Produto(0))}, {"item 1 ICMSUFDest.vICMSUFDest: esperado 8.00, declarado 6.00"}},
        {"IPI de 10 % sobre a linha com o frete", Nota({{Prod("2", "50.00", "100.00", "<vFrete>10.00</vFrete>"),
                                                          icms00.arg("110.00", "18.0000", "19.80") +
                                                              "<IPI><cEnq>999</cEnq><IPITrib><CST>50</CST><vBC>110.00</vBC><pIPI>10.0000</pIPI><vIPI>11.00</vIPI></IPITrib></IPI>"}},
                                                        Totais("110.00", "19.80", "100.00", "121.00", "<vFrete>10.00</vFrete><vIPI>11.00</vIPI>")),
         interna, {item(comIpi)}, {}},
        {"NFC-e sem IPI", Nota({{Prod("2", "50.00", "100.00"), icms00.arg("100.00", "18.0000", "18.00")}}, Totais("100.00", "18.00", "100.00", "100.00"),
                               QStringLiteral("SP"), QStringLiteral("3"), QStringLiteral("1"), QStringLiteral("65")),
         interna, {item(comIpi)}, {}},
        {"CST 30: ST sem ICMS proprio a deduzir",
         Nota({{Prod("1", "100.00", "100.00"),
                QStringLiteral("<ICMS><ICMS30><orig>0</orig><CST>30</CST><modBCST>4</modBCST><pMVAST>40.0000</pMVAST><vBCST>140.00</vBCST>"
                               "<pICMSST>18.0000</pICMSST><vICMSST>25.20</vICMSST></ICMS30></ICMS>") + QLatin1String(kSemPisCofins)}},
               Totais("0.00", "0.00", "100.00", "125.20", "<vBCST>140.00</vBCST><vST>25.20</vST>")),
         interna, {item(Produto(30, "18", "0", "40"))}, {}},
        {"quantidade de 4 casas", Nota({{Prod("2.5550", "10.00", "25.60"), icms00.arg("25.60", "18.0000", "4.61")}}, Totais("25.60", "4.61", "25.60", "25.60")),
         interna, {item(Produto(0))},
         {"item 1 prod.vProd: esperado 25.55, declarado 25.60"}},
    };
    // Two rows worth tracing: ST from SP to PR is 153.04 x 19.5 % = 29.84, less 12.00 of own ICMS,
    // so 17.84; CST 30 has no own ICMS to deduct, so 140.00 x 18 % stays whole at 25.20. In the
    // four-decimal quantity row, 2.5550 x 10.00 is 25.55, and only vProd is named because the ICMS
    // is checked against the 25.60 declared.
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        ResultadoCalculadora r = ConferirImpostos(c.xml, c.op, c.itens);
        EXPECT_EQ(r.diferencas, c.diferencas);
        // An empty list of differences would also come out of a run that compared next to nothing,
        // so each row must also reach more than eight figures.
        EXPECT_GT(r.figuras, 8);
    }
}

// Returns of one unit each of a sale of three that charged 1,73 of ICMS on 9,60: each states its
// base times the rate within SEFAZ's cent (MOC 7.0, rejection 528), all of them together the ICMS
// of the base returned so far within that cent and never more than the line charged, the last
// closing the line; a return past what the line sold is named.
TEST(CalculadoraFiscal, DevolucoesEmProporcaoComORestoNaUltima)
{
    // A document with tpNF 0 returning one unit at 3.20. Base and ICMS go to both the item and the
    // totals, so whatever the row declares, the totals agree with the item and only the rules for
    // returns can object.
    const auto devolucao = [](const char* vBC, const char* vICMS) {
        return Nota({{Prod("1.0000", "3.20", "3.20"),
                      QStringLiteral("<ICMS><ICMS00><orig>0</orig><CST>00</CST><modBC>3</modBC><vBC>%1</vBC><pICMS>18.0000</pICMS>"
                                     "<vICMS>%2</vICMS></ICMS00></ICMS>")
                              .arg(QLatin1String(vBC), QLatin1String(vICMS)) +
                          QLatin1String(kSemPisCofins)}},
                    Totais(vBC, vICMS, "3.20", "3.20"), QStringLiteral("SP"), QStringLiteral("3"), QStringLiteral("0"));
    };
    struct Caso
    {
        // What earlier returns have already taken: quantity, base and ICMS. The last two members
        // are what the return under test declares.
        const char* devolvida;
        const char* bcDevolvido;
        const char* icmsDevolvido;
        const char* vBC;
        const char* vICMS;
        QStringList diferencas;
    };
    // One unit is 3.20 x 18 % = 0.576, so 0.57 and 0.58 both pass while 0.60 does not. With two
    // units already back, the third must bring the sum to exactly 1.73: 1.15 needs 0.58 and 1.16
    // needs 0.57. Being within the cent is no longer enough there, so 1.14 + 0.58 = 1.72 is named
    // as not closing the line and 1.16 + 0.58 = 1.74 as passing it. A fourth unit finds the whole
    // 9.60 returned, which is why its expected base is 0.00.
    const QList<Caso> casos = {
        {"0", "0", "0", "3.20", "0.58", {}},
        {"1", "3.20", "0.58", "3.20", "0.57", {}}, // 6,40 x 18 % = 1,15 of both
        {"1", "3.20", "0.58", "3.20", "0.58", {}}, // 1,16: within the cent too
        {"1", "3.20", "0.60", "3.20", "0.58",
         {"item 1 ICMS.vICMS somado às devoluções anteriores difere da base devolvida × alíquota: declarado 0.58 (base "
          "3.20 a 18.0000 %, linha 1.73, já devolvido 0.60)"}},
        {"0", "0", "0", "3.20", "0.60",
         {"item 1 ICMS.vICMS difere de base × alíquota: declarado 0.60 (base 3.20 a 18.0000 %, linha 1.73, já devolvido 0.00)"}},
        {"2", "6.40", "1.15", "3.20", "0.58", {}},
        {"2", "6.40", "1.16", "3.20", "0.57", {}},
        {"2", "6.40", "1.16", "3.20", "0.58",
         {"item 1 ICMS.vICMS passa o que a linha cobrou: declarado 0.58 (base 3.20 a 18.0000 %, linha 1.73, já devolvido 1.16)"}},
        {"2", "6.40", "1.14", "3.20", "0.58",
         {"item 1 ICMS.vICMS não fecha a linha: declarado 0.58 (base 3.20 a 18.0000 %, linha 1.73, já devolvido 1.14)"}},
        {"3", "9.60", "1.73", "3.20", "0.58",
         {"item 1 devolve 1.0000 de 3.0000 (já devolvidos 3.0000)",
          "item 1 ICMS.vICMS passa o que a linha cobrou: declarado 0.58 (base 3.20 a 18.0000 %, linha 1.73, já devolvido 1.73)",
          "item 1 ICMS.vBC: esperado 0.00, declarado 3.20"}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string("já devolvidos ") + c.devolvida + ", declarado " + c.vICMS);
        ItemFiscal it{Produto(0), false, {}, true, {}};
        it.referencia.quantidade = M("3");
        // Both maps are keyed by the XML element name of the figure. figuras holds what the sale
        // line charged over its whole quantity of 3; devolvidas holds the part of it that earlier
        // returns gave back.
        it.referencia.figuras = {{QStringLiteral("vBC"), M("9.60")}, {QStringLiteral("vICMS"), M("1.73")}};
        it.referencia.quantidadeDevolvida = M(c.devolvida);
        it.referencia.devolvidas = {{QStringLiteral("vBC"), M(c.bcDevolvido)}, {QStringLiteral("vICMS"), M(c.icmsDevolvido)}};
        EXPECT_EQ(ConferirImpostos(devolucao(c.vBC, c.vICMS), OperacaoFiscal{}, {it}).diferencas, c.diferencas);
    }
    // the IPI a return gives back is its own group beside the item's taxes
    {
        ItemFiscal ipi{Produto(0), false, {}, true, {}};
        ipi.referencia.quantidade = M("3");
        // The original line charged IPI but no ICMS, which is why the document is built with zero
        // base and zero ICMS. One unit of three gives back 1.00 of the 3.00.
        ipi.referencia.figuras = {{QStringLiteral("vIPI"), M("3.00")}};
        QByteArray xml = devolucao("0.00", "0.00");
        // The fragment goes outside imposto, as its sibling. These replacements match text exactly
        // as Nota and Totais write it, and QByteArray::replace changes nothing when there is no
        // match, so a new format there would quietly leave the document without its IPI.
        xml.replace("</imposto>", "</imposto><impostoDevol><pDevol>33.33</pDevol><IPI><vIPIDevol>1.00</vIPIDevol></IPI></impostoDevol>");
        // The IPI given back adds to the document total: 3.20 + 1.00 = 4.20.
        xml.replace("<vNF>3.20</vNF>", "<vIPIDevol>1.00</vIPIDevol><vNF>4.20</vNF>");
        EXPECT_EQ(ConferirImpostos(xml, OperacaoFiscal{}, {ipi}).diferencas, QStringList{});
    }
    // the return repeats the line's unit price, not today's
    ItemFiscal it{Produto(0), false, {}, true, {}};
    it.referencia.quantidade = M("3");
    it.referencia.figuras = {{QStringLiteral("vBC"), M("9.60")}, {QStringLiteral("vICMS"), M("1.73")}};
    // Only vUnCom is named: one unit at the declared 3.20 still matches the declared vProd, and
    // base and ICMS are those of a first return. The loop above leaves this field unset and gets
    // no complaint about the price.
    it.referencia.valorUnitario = M("2.90");
    EXPECT_EQ(ConferirImpostos(devolucao("3.20", "0.58"), OperacaoFiscal{}, {it}).diferencas,
              QStringList{"item 1 prod.vUnCom: esperado 2.9000, declarado 3.2000"});
}

// The rules as the law states them, each row naming its source: the document stated by the rule
// gives no difference, the one stated by the old reading names its figures.
TEST(CalculadoraFiscal, RegrasComSuaFonte)
{
    struct Caso
    {
        const char* nome;
        // Shown only in the trace of a failing row; nothing is checked against it.
        const char* fonte;
        QByteArray xml;
        OperacaoFiscal op;
        QList<ItemFiscal> itens;
        QStringList diferencas;
    };
    const auto item = [](ProdutoFiscal p) { return ItemFiscal{p, false, {}, false, {}}; };
    // Both flags are set, unlike the consumer operation of the table test: not a contributor, and
    // a final consumer. Together they remove ST, deferral and the Simples credit in the rows below
    // and bring the IPI into the ICMS base.
    OperacaoFiscal consumidor;
    consumidor.contribuinte = false;
    consumidor.consumidorFinal = true;
    OperacaoFiscal simplesRJ;
    // creditoSN is left unset, which matches the zero pCredSN and vCredICMSSN written by sn201.
    simplesRJ.ufDestinatario = QStringLiteral("RJ");
    simplesRJ.simplesNacional = true;
    OperacaoFiscal rj;
    rj.ufDestinatario = QStringLiteral("RJ");
    OperacaoFiscal sublimite;
    sublimite.sublimite = true;
    const ProdutoFiscal st10 = Produto(10, "18", "0", "40");
    ProdutoFiscal csosn201 = Produto(-1, "18", "0", "40");
    csosn201.csosn = 201;
    ProdutoFiscal comIpi = Produto(0);
    comIpi.cstIpi = 50;
    comIpi.aliquotaIpi = M("10");
    ProdutoFiscal comPis = Produto(0);
    comPis.cstPis = 1;
    comPis.aliquotaPis = M("1.65");
    comPis.cstCofins = 1;
    comPis.aliquotaCofins = M("7.6");
    ProdutoFiscal diferido = Produto(51);
    diferido.diferimento = M("33.33");
    // A sale within SP, so own ICMS and ST both use 18 %: 140.00 x 18 % = 25.20, less 18.00, gives
    // 7.20. The extra text goes at the end of the ICMS10 group and holds the FCP-ST figures where
    // a row needs them.
    const auto icms10 = [](const char* vBCST, const char* vST, const char* extra = "") {
        return QStringLiteral("<ICMS><ICMS10><orig>0</orig><CST>10</CST><modBC>3</modBC><vBC>100.00</vBC><pICMS>18.0000</pICMS>"
                              "<vICMS>18.00</vICMS><modBCST>4</modBCST><pMVAST>40.0000</pMVAST><vBCST>%1</vBCST>"
                              "<pICMSST>18.0000</pICMSST><vICMSST>%2</vICMSST>%3</ICMS10></ICMS>")
                   .arg(QLatin1String(vBCST), QLatin1String(vST), QLatin1String(extra)) + QLatin1String(kSemPisCofins);
    };
    // RJ's fund (2 %) on the ST base: FCP-ST is the destination's
    const auto sn201 = [](const char* mva, const char* vBCST, const char* vST, const char* vFCPST) {
        // The second argument fills both the ST base and the fund's base, which are the same
        // amount. From 140.00 at 20 % comes 28.00, less 12.00, so 16.00: the interstate ICMS is
        // deducted although a Simples document states none of its own. With the adjusted margin it
        // is 30.80 - 12.00 = 18.80. The margin of 54 comes from the 20 % alone, without the fund's
        // 2 %.
        return QStringLiteral("<ICMS><ICMSSN201><orig>0</orig><CSOSN>201</CSOSN><modBCST>4</modBCST><pMVAST>%1</pMVAST>"
                              "<vBCST>%2</vBCST><pICMSST>20.0000</pICMSST><vICMSST>%3</vICMSST><vBCFCPST>%2</vBCFCPST>"
                              "<pFCPST>2.0000</pFCPST><vFCPST>%4</vFCPST><pCredSN>0.0000</pCredSN>"
                              "<vCredICMSSN>0.00</vCredICMSSN></ICMSSN201></ICMS>")
                   .arg(QLatin1String(mva), QLatin1String(vBCST), QLatin1String(vST), QLatin1String(vFCPST)) + QLatin1String(kSemPisCofins);
    };
    // Unlike the template of the same name in the table test, this one fixes the rate and carries
    // no PIS or COFINS, so each row adds its own: either the CST 07 fragment or real figures from
    // pisCofins.
    const QString icms00 = QStringLiteral("<ICMS><ICMS00><orig>0</orig><CST>00</CST><modBC>3</modBC><vBC>%1</vBC>"
                                          "<pICMS>18.0000</pICMS><vICMS>%2</vICMS></ICMS00></ICMS>");
    // Already ends with the CST 07 fragment, so rows that use it must not append kSemPisCofins
    // again.
    const QString ipi = QStringLiteral("<IPI><cEnq>999</cEnq><IPITrib><CST>50</CST><vBC>100.00</vBC><pIPI>10.0000</pIPI>"
                                       "<vIPI>10.00</vIPI></IPITrib></IPI>") + QLatin1String(kSemPisCofins);
    // One base serves both contributions. For goods of 100.00 with 100.00 of freight it is 200.00
    // less the 36.00 of ICMS, so 164.00, giving 2.71 at 1.65 % and 12.46 at 7.6 %. The wrong row
    // removes the ICMS of the freight without counting the freight itself and arrives at 64.00.
    const auto pisCofins = [](const char* base, const char* vPIS, const char* vCOFINS) {
        return QStringLiteral("<PIS><PISAliq><CST>01</CST><vBC>%1</vBC><pPIS>1.6500</pPIS><vPIS>%2</vPIS></PISAliq></PIS>"
                              "<COFINS><COFINSAliq><CST>01</CST><vBC>%1</vBC><pCOFINS>7.6000</pCOFINS><vCOFINS>%3</vCOFINS>"
                              "</COFINSAliq></COFINS>")
            .arg(QLatin1String(base), QLatin1String(vPIS), QLatin1String(vCOFINS));
    };
    // Three linked amounts: the ICMS of the operation, the part deferred and the part due. 100.00
    // at 18 % is 18.00, 33.33 % of that is 5.9994 and rounds to 6.00, and 12.00 remains, the only
    // one of the three that goes into the document's ICMS total.
    const auto icms51 = [](const char* op, const char* dif, const char* vICMS) {
        return QStringLiteral("<ICMS><ICMS51><orig>0</orig><CST>51</CST><modBC>3</modBC><vBC>100.00</vBC><pICMS>18.0000</pICMS>"
                              "<vICMSOp>%1</vICMSOp><pDif>33.3300</pDif><vICMSDif>%2</vICMSDif><vICMS>%3</vICMS></ICMS51></ICMS>")
                   .arg(QLatin1String(op), QLatin1String(dif), QLatin1String(vICMS)) + QLatin1String(kSemPisCofins);
    };
    const QByteArray nfce = "65";
    OperacaoFiscal simplesConsumidor = consumidor;
    simplesConsumidor.simplesNacional = true;
    // The rate is set on purpose: with a credit available, the expected ICMSSN102 can only come
    // from the buyer being a consumer, not from a zero rate.
    simplesConsumidor.creditoSN = M("2.56");
    ProdutoFiscal csosn101 = Produto(-1);
    csosn101.csosn = 101;
    const QString sn102 = QStringLiteral("<ICMS><ICMSSN102><orig>0</orig><CSOSN>102</CSOSN></ICMSSN102></ICMS>");
    // Most rules come in pairs, a document that follows the rule and one that does not, under the
    // same operation and product. When the group itself is wrong, figures are still compared: an
    // ICMS10 group with zero ST is named for its group alone, while one charging 7.20 is also
    // named for vBCST and vICMSST. The FCP-ST row reuses the SP fragment and swaps in RJ's rates,
    // so its replacements depend on the exact text written by icms10.
    const QList<Caso> casos = {
        {"NFC-e de CST 10 sem ST, no grupo da situação sem ST", "LC 87/1996 art. 6º, 8º II; MOC 7.0, rejeição 766",
         Nota({{Prod("1", "100.00", "100.00"), icms00.arg("100.00", "18.00") + QLatin1String(kSemPisCofins)}},
              Totais("100.00", "18.00", "100.00", "100.00"), QStringLiteral("SP"), QStringLiteral("3"), QStringLiteral("1"),
              QString::fromLatin1(nfce)),
         consumidor, {item(st10)}, {}},
        {"NFC-e de CST 10 sem ST, no grupo 10", "MOC 7.0, rejeição 766",
         Nota({{Prod("1", "100.00", "100.00"), icms10("0.00", "0.00")}}, Totais("100.00", "18.00", "100.00", "100.00"), QStringLiteral("SP"),
              QStringLiteral("3"), QStringLiteral("1"), QString::fromLatin1(nfce)),
         consumidor, {item(st10)}, {"item 1 ICMS.grupo: esperado ICMS00, declarado ICMS10"}},
        {"NFC-e de CST 10 com ST ao consumidor", "LC 87/1996 art. 6º, 8º II; MOC 7.0, rejeição 766",
         Nota({{Prod("1", "100.00", "100.00"), icms10("140.00", "7.20")}},
              Totais("100.00", "18.00", "100.00", "107.20", "<vBCST>140.00</vBCST><vST>7.20</vST>"), QStringLiteral("SP"),
              QStringLiteral("3"), QStringLiteral("1"), QString::fromLatin1(nfce)),
         consumidor, {item(st10)},
         {"item 1 ICMS.grupo: esperado ICMS00, declarado ICMS10", "item 1 ICMS.vBCST: esperado 0.00, declarado 140.00",
          "item 1 ICMS.vICMSST: esperado 0.00, declarado 7.20"}},
        // the NF-e to a final consumer (indFinal 1) states the situation without ST, as the NFC-e
        {"NF-e de CST 10 ao consumidor, no grupo da situação sem ST",
         "LC 87/1996 art. 6º, 8º II; Conv. s/nº de 15/12/1970 (SINIEF), Anexo, Tabela B (Ajuste SINIEF 20/2012)",
         Nota({{Prod("1", "100.00", "100.00"), icms00.arg("100.00", "18.00") + QLatin1String(kSemPisCofins)}},
              Totais("100.00", "18.00", "100.00", "100.00")),
         consumidor, {item(st10)}, {}},
        {"NF-e de CST 10 ao consumidor, no grupo 10 sem ST",
         "LC 87/1996 art. 6º, 8º II; Conv. s/nº de 15/12/1970 (SINIEF), Anexo, Tabela B (Ajuste SINIEF 20/2012)",
         Nota({{Prod("1", "100.00", "100.00"), icms10("0.00", "0.00")}}, Totais("100.00", "18.00", "100.00", "100.00")),
         consumidor, {item(st10)}, {"item 1 ICMS.grupo: esperado ICMS00, declarado ICMS10"}},
        {"NF-e do Simples, CSOSN 101 ao consumidor: sem crédito", "LC 123/2006 art. 23 §1º; Ajuste SINIEF 03/2010",
         Nota({{Prod("1", "100.00", "100.00"), sn102 + QLatin1String(kSemPisCofins)}}, Totais("0.00", "0.00", "100.00", "100.00"),
              QStringLiteral("SP"), QStringLiteral("1")),
         simplesConsumidor, {item(csosn101)}, {}},
        {"NF-e do Simples, CSOSN 101 ao consumidor com o crédito", "LC 123/2006 art. 23 §1º; Ajuste SINIEF 03/2010",
         Nota({{Prod("1", "100.00", "100.00"),
                QStringLiteral("<ICMS><ICMSSN101><orig>0</orig><CSOSN>101</CSOSN><pCredSN>2.5600</pCredSN>"
                               "<vCredICMSSN>2.56</vCredICMSSN></ICMSSN101></ICMS>") + QLatin1String(kSemPisCofins)}},
              Totais("0.00", "0.00", "100.00", "100.00"), QStringLiteral("SP"), QStringLiteral("1")),
         simplesConsumidor, {item(csosn101)}, {"item 1 ICMS.grupo: esperado ICMSSN102, declarado ICMSSN101"}},
        {"NF-e do Simples, CSOSN 201 ao consumidor: 102, sem ST", "LC 87/1996 art. 8º II; Res. CGSN 140/2018 art. 59",
         Nota({{Prod("1", "100.00", "100.00"), sn102 + QLatin1String(kSemPisCofins)}}, Totais("0.00", "0.00", "100.00", "100.00"),
              QStringLiteral("SP"), QStringLiteral("1")),
         simplesConsumidor, {item(csosn201)}, {}},
        {"IPI na base do consumidor final", "LC 87/1996 art. 13 §2º",
         Nota({{Prod("1", "100.00", "100.00"), icms00.arg("110.00", "19.80") + ipi}},
              Totais("110.00", "19.80", "100.00", "110.00", "<vIPI>10.00</vIPI>")),
         consumidor, {item(comIpi)}, {}},
        {"IPI fora da base do consumidor final", "LC 87/1996 art. 13 §2º",
         Nota({{Prod("1", "100.00", "100.00"), icms00.arg("100.00", "18.00") + ipi}},
              Totais("100.00", "18.00", "100.00", "110.00", "<vIPI>10.00</vIPI>")),
         consumidor, {item(comIpi)},
         {"item 1 ICMS.vBC: esperado 110.00, declarado 100.00", "item 1 ICMS.vICMS: esperado 19.80, declarado 18.00"}},
        {"Simples Nacional SP-RJ com a MVA original", "Conv. ICMS 142/2018",
         Nota({{Prod("1", "100.00", "100.00"), sn201("40.0000", "140.00", "16.00", "2.80")}},
              Totais("0.00", "0.00", "100.00", "118.80", "<vBCST>140.00</vBCST><vST>16.00</vST><vFCPST>2.80</vFCPST>"), QStringLiteral("RJ"),
              QStringLiteral("1")),
         simplesRJ, {item(csosn201)}, {}},
        {"Simples Nacional SP-RJ com a MVA ajustada", "Conv. ICMS 142/2018",
         Nota({{Prod("1", "100.00", "100.00"), sn201("54.0000", "154.00", "18.80", "3.08")}},
              Totais("0.00", "0.00", "100.00", "121.88", "<vBCST>154.00</vBCST><vST>18.80</vST><vFCPST>3.08</vFCPST>"), QStringLiteral("RJ"),
              QStringLiteral("1")),
         simplesRJ, {item(csosn201)},
         {"item 1 ICMS.pMVAST: esperado 40.0000, declarado 54.0000", "item 1 ICMS.vBCFCPST: esperado 140.00, declarado 154.00",
          "item 1 ICMS.vBCST: esperado 140.00, declarado 154.00", "item 1 ICMS.vICMSST: esperado 16.00, declarado 18.80",
          "item 1 ICMS.vFCPST: esperado 2.80, declarado 3.08"}},
        {"FCP-ST SP-RJ a 2 % do destino", "ADCT art. 82 §1º",
         Nota({{Prod("1", "100.00", "100.00"),
                QString(icms10("154.00", "18.80", "<vBCFCPST>154.00</vBCFCPST><pFCPST>2.0000</pFCPST><vFCPST>3.08</vFCPST>"))
                    .replace(QStringLiteral("<vBC>100.00</vBC><pICMS>18.0000</pICMS><vICMS>18.00</vICMS>"),
                             QStringLiteral("<vBC>100.00</vBC><pICMS>12.0000</pICMS><vICMS>12.00</vICMS>"))
                    .replace(QStringLiteral("<pMVAST>40.0000</pMVAST>"), QStringLiteral("<pMVAST>54.0000</pMVAST>"))
                    .replace(QStringLiteral("<pICMSST>18.0000</pICMSST>"), QStringLiteral("<pICMSST>20.0000</pICMSST>"))}},
              Totais("100.00", "12.00", "100.00", "121.88", "<vBCST>154.00</vBCST><vST>18.80</vST><vFCPST>3.08</vFCPST>"), QStringLiteral("RJ")),
         rj, {item(st10)}, {}},
        {"PIS/COFINS: frete na receita, seu ICMS fora", "DL 1.598/1977 art. 12; RE 574.706",
         Nota({{Prod("1", "100.00", "100.00", "<vFrete>100.00</vFrete>"), icms00.arg("200.00", "36.00") + pisCofins("164.00", "2.71", "12.46")}},
              Totais("200.00", "36.00", "100.00", "200.00", "<vFrete>100.00</vFrete><vPIS>2.71</vPIS><vCOFINS>12.46</vCOFINS>")),
         OperacaoFiscal{}, {item(comPis)}, {}},
        {"PIS/COFINS: ICMS do frete tirado de base sem frete", "DL 1.598/1977 art. 12; RE 574.706",
         Nota({{Prod("1", "100.00", "100.00", "<vFrete>100.00</vFrete>"), icms00.arg("200.00", "36.00") + pisCofins("64.00", "1.06", "4.86")}},
              Totais("200.00", "36.00", "100.00", "200.00", "<vFrete>100.00</vFrete><vPIS>1.06</vPIS><vCOFINS>4.86</vCOFINS>")),
         OperacaoFiscal{}, {item(comPis)},
         {"item 1 PIS.vBC: esperado 164.00, declarado 64.00", "item 1 PIS.vPIS: esperado 2.71, declarado 1.06",
          "item 1 COFINS.vBC: esperado 164.00, declarado 64.00", "item 1 COFINS.vCOFINS: esperado 12.46, declarado 4.86"}},
        {"CST 51: operação, diferido e devido", "MOC grupo ICMS51",
         Nota({{Prod("1", "100.00", "100.00"), icms51("18.00", "6.00", "12.00")}}, Totais("100.00", "12.00", "100.00", "100.00")),
         OperacaoFiscal{}, {item(diferido)}, {}},
        {"CST 51 sem o ICMS da operação", "MOC grupo ICMS51",
         Nota({{Prod("1", "100.00", "100.00"), icms51("0.00", "0.00", "18.00")}}, Totais("100.00", "18.00", "100.00", "100.00")),
         OperacaoFiscal{}, {item(diferido)},
         {"item 1 ICMS.vICMSOp: esperado 18.00, declarado 0.00", "item 1 ICMS.vICMSDif: esperado 6.00, declarado 0.00",
          "item 1 ICMS.vICMS: esperado 12.00, declarado 18.00"}},
        // deferral is between contributors: the exit to one who is none is taxed in full
        {"CST 51 a consumidor: tributado por inteiro (00), não diferido", "LC 87/1996 art. 12 I; NT 2015.002 (766)",
         Nota({{Prod("1", "100.00", "100.00"), icms51("18.00", "6.00", "12.00")}}, Totais("100.00", "12.00", "100.00", "100.00")),
         consumidor, {item(diferido)},
         {"item 1 ICMS.grupo: esperado ICMS00, declarado ICMS51", "item 1 ICMS.vICMS: esperado 18.00, declarado 12.00"}},
        // over the sublimit the shop pays PIS and COFINS in the single payment
        {"Simples acima do sublimite: sem PIS nem COFINS, não os do regime normal", "LC 123/2006 art. 13 IV, V; art. 20",
         Nota({{Prod("1", "100.00", "100.00"), icms00.arg("100.00", "18.00") + pisCofins("82.00", "1.35", "6.23")}},
              Totais("100.00", "18.00", "100.00", "100.00", "<vPIS>1.35</vPIS><vCOFINS>6.23</vCOFINS>")),
         sublimite, {item(comPis)},
         {"item 1 PIS.CST: esperado 49, declarado 01", "item 1 COFINS.CST: esperado 49, declarado 01",
          "item 1 PIS.vPIS: esperado 0.00, declarado 1.35", "item 1 COFINS.vCOFINS: esperado 0.00, declarado 6.23"}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.nome) + " [" + c.fonte + "]");
        EXPECT_EQ(ConferirImpostos(c.xml, c.op, c.itens).diferencas, c.diferencas);
    }
}

// The approximate burden a consumer's document states (Lei 12.741/2012 art. 1º; Decreto 8.264/2014):
// the table's rates on the value sold, its discounts off, each tax to the cent; the federal rate by
// the goods' origin (national 0, foreign 1, 2, 6, 7; either for goods made here with imported
// inputs, whose share of the price the product does not record). 100,00 less 10,00 at 13 % + 8 %:
// 18,90, not the 21,00 of the gross value.
TEST(CalculadoraFiscal, TributosAproximadosSobreOValorVendido)
{
    // A null vTotTrib leaves the element out of both item and totals, which is different from
    // stating 0.00. origem goes only into the document's orig, so it has to be given the same
    // value as the product's.
    const auto nfce = [](const char* vProd, const char* vDesc, const char* vTotTrib, int origem = 0, const char* mod = "65") {
        const QString trib = vTotTrib ? QStringLiteral("<vTotTrib>%1</vTotTrib>").arg(QLatin1String(vTotTrib)) : QString();
        // Used for vNF only. The temporaries behind constData live until the end of the return
        // statement, by which time Prod and Totais have copied them into their own strings.
        const QString liquido = (M(vProd) - M(vDesc)).ToXml(2);
        return Nota({{Prod("1", vProd, vProd, QStringLiteral("<vDesc>%1</vDesc>").arg(QLatin1String(vDesc)).toLatin1().constData()),
                      trib + QStringLiteral("<ICMS><ICMS40><orig>%1</orig><CST>40</CST></ICMS40></ICMS>").arg(origem)
                          + QLatin1String(kSemPisCofins)}},
                    Totais("0.00", "0.00", vProd, liquido.toLatin1().constData(),
                           (QStringLiteral("<vDesc>%1</vDesc>").arg(QLatin1String(vDesc)) + trib).toLatin1().constData()),
                    QStringLiteral("SP"), QStringLiteral("3"), QStringLiteral("1"), QLatin1String(mod));
    };
    // CST 40 keeps ICMS out of the way, so a difference can come only from the burden. The three
    // rates are percentages: national and imported are alternatives chosen by origin, and the
    // state rate is added to whichever applies.
    const auto produto = [](int origem, const char* nacional, const char* importado, const char* estadual) {
        ProdutoFiscal p = Produto(40);
        p.origem = origem;
        p.tributosAproximados = true;
        p.tributoNacional = M(nacional);
        p.tributoImportado = M(importado);
        p.tributoEstadual = M(estadual);
        return ItemFiscal{p, false, {}, false, {}};
    };
    // The 18.90 is 90.00 x 13 % = 11.70 plus 90.00 x 8 % = 7.20. When two cents are acceptable,
    // the message gives the range, "1.22 a 1.23", instead of a single figure. For origins 5 and 8
    // both rates are accepted, so 5.00 and 10.00 pass on the same 50.00, while origins 0 and 1
    // allow just their own.
    const struct
    {
        const char* nome;
        QByteArray xml;
        ItemFiscal item;
        QStringList diferencas;
    } casos[] = {
        {"on the value sold", nfce("100.00", "10.00", "18.90"), produto(0, "13", "20", "8"), {}},
        {"on the gross value", nfce("100.00", "10.00", "21.00"), produto(0, "13", "20", "8"),
         {"item 1 imposto.vTotTrib: esperado 18.90, declarado 21.00"}},
        {"none stated", nfce("100.00", "10.00", nullptr), produto(0, "13", "20", "8"),
         {"item 1 imposto.vTotTrib: esperado 18.90, declarado (ausente)"}},
        // 12,25 at 10 % is 1,225: the even cent or the one above
        {"a tie keeps the even cent", nfce("12.25", "0.00", "1.22"), produto(0, "10", "20", "0"), {}},
        {"or takes the one above", nfce("12.25", "0.00", "1.23"), produto(0, "10", "20", "0"), {}},
        {"but no other", nfce("12.25", "0.00", "1.21"), produto(0, "10", "20", "0"),
         {"item 1 imposto.vTotTrib: esperado 1.22 a 1.23, declarado 1.21"}},
        {"foreign goods: the imported rate", nfce("50.00", "0.00", "10.00", 1), produto(1, "10", "20", "0"), {}},
        {"not the national one", nfce("50.00", "0.00", "5.00", 1), produto(1, "10", "20", "0"),
         {"item 1 imposto.vTotTrib: esperado 10.00, declarado 5.00"}},
        {"imported inputs: national", nfce("50.00", "0.00", "5.00", 5), produto(5, "10", "20", "0"), {}},
        {"imported inputs: imported", nfce("50.00", "0.00", "10.00", 8), produto(8, "10", "20", "0"), {}},
        {"national goods: not the imported rate", nfce("50.00", "0.00", "10.00"), produto(0, "10", "20", "0"),
         {"item 1 imposto.vTotTrib: esperado 5.00, declarado 10.00"}},
    };
    // These rows use a default operation with no consumer flag: model 65 by itself is enough for
    // the burden to be required.
    for (const auto& c : casos)
        EXPECT_EQ(ConferirImpostos(c.xml, OperacaoFiscal{}, {c.item}).diferencas, c.diferencas)
            << c.nome << " [Lei 12.741/2012 art. 1º; Decreto 8.264/2014]";
    // an NF-e to a final consumer is a sale to a consumer too; one to a contributor need not state it
    OperacaoFiscal consumidor;
    // With model 55 the obligation follows the operation instead, so the flags have to be set
    // here.
    consumidor.contribuinte = false;
    consumidor.consumidorFinal = true;
    EXPECT_EQ(ConferirImpostos(nfce("100.00", "10.00", nullptr, 0, "55"), consumidor, {produto(0, "13", "20", "8")}).diferencas,
              QStringList{"item 1 imposto.vTotTrib: esperado 18.90, declarado (ausente)"});
    EXPECT_EQ(ConferirImpostos(nfce("100.00", "10.00", "18.90", 0, "55"), consumidor, {produto(0, "13", "20", "8")}).diferencas,
              QStringList{});
    // Same document and product as the first check, with the buyer a contributor: leaving the
    // burden out is now no difference, although the product still carries its rates.
    EXPECT_EQ(ConferirImpostos(nfce("100.00", "10.00", nullptr, 0, "55"), OperacaoFiscal{}, {produto(0, "13", "20", "8")}).diferencas,
              QStringList{});
}
