// The one tax calculation of a document line: tables of cases per rule (situation x discount x
// destination x return), each figure worked out by hand from the rule its row names.
#include <gtest/gtest.h>

#include <QMap>
#include <functional>
#include <stdexcept>

#include "support/GTestQt.h"
#include "TributosItem.h"
#include "pcnNFe.h"

namespace {

Currency C(const char* t) { return Currency::ParseXml(QString::fromLatin1(t)); }

using Membro = Currency TTributosItem::*;
const QMap<QString, Membro>& Nomes()
{
    static const QMap<QString, Membro> m = {
        {QStringLiteral("vProd"), &TTributosItem::vProd}, {QStringLiteral("vDesc"), &TTributosItem::vDesc},
        {QStringLiteral("vOutro"), &TTributosItem::vOutro}, {QStringLiteral("pRedBC"), &TTributosItem::pRedBC},
        {QStringLiteral("vFrete"), &TTributosItem::vFrete}, {QStringLiteral("vSeg"), &TTributosItem::vSeg},
        {QStringLiteral("vBC"), &TTributosItem::vBC}, {QStringLiteral("pICMS"), &TTributosItem::pICMS},
        {QStringLiteral("vICMS"), &TTributosItem::vICMS}, {QStringLiteral("vFCP"), &TTributosItem::vFCP},
        {QStringLiteral("pMVAST"), &TTributosItem::pMVAST}, {QStringLiteral("vBCST"), &TTributosItem::vBCST},
        {QStringLiteral("pICMSST"), &TTributosItem::pICMSST}, {QStringLiteral("vICMSST"), &TTributosItem::vICMSST},
        {QStringLiteral("vFCPST"), &TTributosItem::vFCPST}, {QStringLiteral("vBCSTRet"), &TTributosItem::vBCSTRet},
        {QStringLiteral("vICMSSTRet"), &TTributosItem::vICMSSTRet}, {QStringLiteral("pST"), &TTributosItem::pST},
        {QStringLiteral("pCredSN"), &TTributosItem::pCredSN}, {QStringLiteral("vCredICMSSN"), &TTributosItem::vCredICMSSN},
        {QStringLiteral("vICMSUFDest"), &TTributosItem::vICMSUFDest}, {QStringLiteral("vFCPUFDest"), &TTributosItem::vFCPUFDest},
        {QStringLiteral("pICMSInter"), &TTributosItem::pICMSInter}, {QStringLiteral("vBCIPI"), &TTributosItem::vBCIPI},
        {QStringLiteral("vIPI"), &TTributosItem::vIPI}, {QStringLiteral("vIPIDevol"), &TTributosItem::vIPIDevol},
        {QStringLiteral("pDevol"), &TTributosItem::pDevol}, {QStringLiteral("vBCPIS"), &TTributosItem::vBCPIS},
        {QStringLiteral("vPIS"), &TTributosItem::vPIS}, {QStringLiteral("vBCCOFINS"), &TTributosItem::vBCCOFINS},
        {QStringLiteral("vCOFINS"), &TTributosItem::vCOFINS}, {QStringLiteral("vBCUFDest"), &TTributosItem::vBCUFDest},
        {QStringLiteral("vICMSOp"), &TTributosItem::vICMSOp}, {QStringLiteral("pDif"), &TTributosItem::pDif},
        {QStringLiteral("vICMSDif"), &TTributosItem::vICMSDif}, {QStringLiteral("vTotTrib"), &TTributosItem::vTotTrib},
        {QStringLiteral("vBCFCPST"), &TTributosItem::vBCFCPST}, {QStringLiteral("pFCPST"), &TTributosItem::pFCPST},
        {QStringLiteral("pRedBCST"), &TTributosItem::pRedBCST},
        {QStringLiteral("qBCMonoRet"), &TTributosItem::qBCMonoRet}, {QStringLiteral("adRemICMSRet"), &TTributosItem::adRemICMSRet},
        {QStringLiteral("vICMSMonoRet"), &TTributosItem::vICMSMonoRet},
    };
    return m;
}

// "vBC=16 vICMS=2.88": the named figures of `t`, shortest exact form, in the order asked.
QString Figuras(const TTributosItem& t, const QString& quais)
{
    QStringList saida;
    for (const QString& par : quais.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString nome = par.section(QLatin1Char('='), 0, 0);
        saida << nome + QLatin1Char('=') + (t.*Nomes().value(nome)).ToXml(-1);
    }
    return saida.join(QLatin1Char(' '));
}

TItemTributos Item(const char* q, const char* u, int cst, const char* aliq = "18")
{
    TItemTributos i;
    i.Quantidade = C(q);
    i.ValorUnitario = C(u);
    i.CST = cst;
    i.AliqICMS = C(aliq);
    return i;
}

TOperacaoTributos Interna(int regime = 3)
{
    TOperacaoTributos op;
    op.Regime = regime;
    op.UFEmitente = op.UFDestinatario = QStringLiteral("SP");
    return op;
}

TOperacaoTributos Para(const char* uf, const char* aliqInterna = "18", bool contribuinte = true)
{
    TOperacaoTributos op = Interna();
    op.UFDestinatario = QString::fromLatin1(uf);
    op.AliqInternaDestino = C(aliqInterna);
    op.Contribuinte = contribuinte;
    op.ConsumidorFinal = !contribuinte;
    return op;
}

struct Caso
{
    const char* nome;
    TItemTributos item;
    TOperacaoTributos op;
    const char* esperado;
    const char* fonte = nullptr; // the rule the expected figures follow (law, agreement, NT, rejection)
};

void Conferir(const std::vector<Caso>& casos)
{
    for (const Caso& c : casos) {
        const QString esperado = QString::fromLatin1(c.esperado);
        EXPECT_TRUE(c.fonte && *c.fonte) << c.nome << ": the row names no source";
        EXPECT_EQ(Figuras(CalcularTributosItem(c.item, c.op), esperado), esperado) << c.nome << " [" << (c.fonte ? c.fonte : "") << "]";
    }
}

// A sale to whoever buys to use it: a consumer with a CPF (not a contributor) or a company marked 9.
TOperacaoTributos Consumidor(const char* uf = "SP", const char* aliqInterna = "18")
{
    TOperacaoTributos op = Interna();
    op.UFDestinatario = QString::fromLatin1(uf);
    op.AliqInternaDestino = C(aliqInterna);
    op.Contribuinte = false;
    op.ConsumidorFinal = true;
    return op;
}

template <class F> TItemTributos Com(TItemTributos i, F ajuste)
{
    ajuste(i);
    return i;
}

} // namespace

TEST(TributosItem, BaseDoICMSLiquidaComEncargosEReducao)
{
    Conferir({
        {"CST 00: 4 decimals of quantity, base of the line", Item("2.555", "10", 0), Interna(),
         "vProd=25.55 vBC=25.55 vICMS=4.6", "LC 87/1996 art. 13 I; vProd = qCom × vUnCom: MOC 7.0, rejeição 629"},
        {"discount % once on the line", Com(Item("1.2345", "3.33", 0), [](auto& i) { i.PercentualDesconto = C("3"); }),
         Interna(), "vProd=4.11 vDesc=0.12 vBC=3.99", "LC 87/1996 art. 13 §1º II a (só o desconto condicional fica na base)"},
        {"2,5 % on 73,30", Com(Item("1", "73.30", 0), [](auto& i) { i.PercentualDesconto = C("2.5"); }), Interna(),
         "vDesc=1.83 vBC=71.47", "LC 87/1996 art. 13 §1º II a"},
        {"discount typed as value stays whole", Com(Item("3", "10", 0), [](auto& i) { i.ValorDesconto = C("10"); }),
         Interna(), "vProd=30 vDesc=10 vBC=20 vICMS=3.6", "LC 87/1996 art. 13 §1º II a"},
        {"sale discount share and surcharge share",
         Com(Item("1", "24", 0), [](auto& i) { i.DescontoRateado = C("2"); i.Outros = C("3"); i.Frete = C("1.5"); }),
         Interna(), "vDesc=2 vOutro=3 vBC=26.5 vICMS=4.77", "LC 87/1996 art. 13 §1º II a e b"},
        {"half a cent rounds up", Item("1", "11.25", 0), Interna(), "vBC=11.25 vICMS=2.03", "MOC 7.0, rejeição 528 (vICMS = vBC × pICMS, tolerância de R$ 0,01)"},
        {"CST 20 reduction 33,33 %", Com(Item("1", "24", 20), [](auto& i) { i.ReducaoBC = C("33.33"); }), Interna(),
         "pRedBC=33.33 vBC=16 vICMS=2.88", "LC 24/1975 art. 1º parágrafo único I (redução por convênio, na lei do Estado); MOC grupo ICMS20"},
        {"CST 00 ignores a reduction", Com(Item("1", "24", 0), [](auto& i) { i.ReducaoBC = C("33.33"); }), Interna(),
         "pRedBC=0 vBC=24 vICMS=4.32", "MOC 7.0, grupo ICMS00 (sem pRedBC)"},
        {"FCP of the product", Com(Item("1", "100", 0), [](auto& i) { i.AliqFCP = C("2"); }), Interna(),
         "vBC=100 vICMS=18 vFCP=2", "ADCT art. 82 §1º (EC 31/2000); NT 2016.002"},
    });
}

TEST(TributosItem, SemICMSProprioNasSituacoesQueNaoTem)
{
    std::vector<Caso> casos;
    for (int cst : {40, 41, 50, 60})
        casos.push_back({"normal regime", Item("2", "50", cst), Interna(), "vBC=0 vICMS=0 vBCPIS=0",
                         "Convênio s/nº de 1970, tabela B do CST (40 isenta, 41 não tributada, 50 suspensão, 60 cobrado "
                         "antes por ST)"});
    for (int csosn : {102, 103, 300, 400, 500, 900}) {
        TItemTributos i = Item("2", "50", 0);
        i.CSOSN = csosn;
        if (csosn == 900)
            i.AliqICMS = Currency();
        casos.push_back({"simples nacional", i, Interna(1), "vBC=0 vICMS=0",
                         "LC 123/2006 art. 13 VII (o ICMS no pagamento único); Convênio s/nº de 1970, tabela do CSOSN"});
    }
    Conferir(casos);
    TItemTributos sn900 = Item("2", "50", 0);
    sn900.CSOSN = 900;
    EXPECT_EQ(Figuras(CalcularTributosItem(sn900, Interna(1)), QStringLiteral("vBC vICMS")), QStringLiteral("vBC=100 vICMS=18"));
}

TEST(TributosItem, AliquotaInterestadual)
{
    const char* geral = "Res. SF 22/1989 art. 1º";
    const char* norteNordeste = "Res. SF 22/1989 art. 1º parágrafo único (7 % do S/SE, ES excluído, ao N/NE/CO e ES)";
    const char* importada = "Res. SF 13/2012 art. 1º (4 % nos bens importados)";
    struct { const char *de, *para; int origem; const char *aliq, *fonte; } casos[] = {
        {"SP", "RJ", 0, "12", geral},         {"SP", "PR", 0, "12", geral},         {"SP", "BA", 0, "7", norteNordeste},
        {"PR", "ES", 0, "7", norteNordeste},  {"MG", "GO", 0, "7", norteNordeste},  {"ES", "BA", 0, "12", geral},
        {"BA", "SP", 0, "12", geral},         {"SP", "RJ", 1, "4", importada},      {"RS", "AM", 8, "4", importada},
        {"SP", "AM", 5, "7", norteNordeste},  {"sp", "SP", 1, "0", "LC 87/1996 art. 13 I (operação interna: a alíquota do Estado)"},
    };
    for (const auto& c : casos)
        EXPECT_EQ(AliquotaInterestadual(QString::fromLatin1(c.de), QString::fromLatin1(c.para), c.origem).ToXml(-1),
                  QString::fromLatin1(c.aliq))
            << c.de << "->" << c.para << " origem " << c.origem << " [" << c.fonte << "]";
}

TEST(TributosItem, OperacaoInterestadualTomaAAliquotaInterestadual)
{
    Conferir({
        {"SP -> RJ contributor: 12 %", Item("1", "144.83", 0), Para("RJ", "20"), "vBC=144.83 pICMS=12 vICMS=17.38", "Res. SF 22/1989 art. 1º"},
        {"SP -> BA: 7 %", Item("1", "100", 0), Para("BA", "20.5"), "pICMS=7 vICMS=7", "Res. SF 22/1989 art. 1º parágrafo único"},
        {"no own FCP across states", Com(Item("1", "100", 0), [](auto& i) { i.AliqFCP = C("2"); }), Para("RJ", "20"),
         "vICMS=12 vFCP=0", "ADCT art. 82 §1º; EC 87/2015 (o fundo do destino: vFCPUFDest)"},
    });
}

TEST(TributosItem, SubstituicaoTributaria)
{
    const auto st = [](int cst, const char* mva, const char* red = "0") {
        TItemTributos i = Item("1", "100", cst);
        i.MVA = C(mva);
        i.ReducaoBC = C(red);
        return i;
    };
    Conferir({
        {"CST 10 with IPI in the base", Com(st(10, "40"), [](auto& i) { i.AliqIPI = C("10"); }), Interna(),
         "vBC=100 vICMS=18 vIPI=10 pMVAST=40 vBCST=154 pICMSST=18 vICMSST=9.72", "LC 87/1996 art. 8º II e §5º"},
        {"CST 10 net of the line discount",
         Com(st(10, "40"), [](auto& i) { i.PercentualDesconto = C("10"); }), Interna(), "vBC=90 vICMS=16.2 vBCST=126 vICMSST=6.48", "LC 87/1996 art. 8º II; art. 13 §1º II a"},
        {"CST 30: no own ICMS", st(30, "40"), Interna(), "vBC=0 vICMS=0 vBCST=140 vICMSST=25.2", "LC 87/1996 art. 8º II e §5º"},
        {"CST 70: reduced own base, ST too", st(70, "40", "33.33"), Interna(),
         "pRedBC=33.33 vBC=66.67 vICMS=12 vBCST=140 vICMSST=13.2", "LC 87/1996 art. 8º II e §5º; LC 24/1975 art. 1º parágrafo único I"},
        {"CST 70 with ST reduction", Com(st(70, "40", "33.33"), [](auto& i) { i.ReducaoBCST = C("10"); }), Interna(),
         "vBCST=126 vICMSST=10.68", "LC 24/1975 art. 1º parágrafo único I (pRedBCST); MOC grupo ICMS70"},
        {"CST 90 with a margin", st(90, "40"), Interna(), "vBC=100 vICMS=18 vBCST=140 vICMSST=7.2", "LC 87/1996 art. 8º II e §5º; MOC grupo ICMS90"},
        {"CST 90 without one", st(90, "0"), Interna(), "vBC=100 vICMS=18 vBCST=0 vICMSST=0", "MOC 7.0, grupo ICMS90 (ST só com modBCST)"},
        {"interstate: adjusted margin", st(10, "40"), Para("RJ", "20"),
         "pICMS=12 vICMS=12 pMVAST=54 vBCST=154 pICMSST=20 vICMSST=18.8", "Conv. ICMS 142/2018 (MVA ajustada); Res. SF 22/1989"},
        {"FCP-ST", Com(st(10, "40"), [](auto& i) { i.AliqFCP = C("2"); }), Interna(), "vFCP=2 vBCST=140 vFCPST=0.8", "ADCT art. 82 §1º; NT 2016.002"},
        {"CSOSN 201 deducts the own operation's ICMS",
         Com(st(0, "40"), [](auto& i) { i.CSOSN = 201; }),
         [] { auto op = Interna(1); op.AliqCreditoSN = C("2.56"); return op; }(),
         "vBC=0 vICMS=0 vBCST=140 vICMSST=7.2 pCredSN=2.56 vCredICMSSN=2.56", "LC 123/2006 art. 13 §1º XIII a e art. 23 §1º"},
        {"CSOSN 202", Com(st(0, "40"), [](auto& i) { i.CSOSN = 202; }), Interna(1), "vBCST=140 vICMSST=7.2 vCredICMSSN=0", "LC 123/2006 art. 13 §1º XIII a"},
        {"CSOSN 900 with a margin", Com(st(0, "40"), [](auto& i) { i.CSOSN = 900; }), Interna(1),
         "vBC=100 vICMS=18 vBCST=140 vICMSST=7.2", "LC 87/1996 art. 8º II e §5º; MOC grupo ICMSSN900"},
    });
}

TEST(TributosItem, FaltaDeMargemOuAliquotaRecusa)
{
    struct { int cst; int csosn; int regime; const char *mva, *aliq, *destino; const char* falta; } casos[] = {
        {10, 0, 3, "0", "18", "SP", "o % MVA"},
        {70, 0, 3, "40", "0", "SP", "a alíquota de ICMS"},
        {30, 0, 3, "0", "0", "SP", "o % MVA e a alíquota de ICMS"},
        {10, 0, 3, "40", "18", "RJ", "a alíquota interna de RJ"},
        {0, 203, 1, "0", "18", "SP", "o % MVA"},
        {0, 0, 3, "0", "0", "SP", ""},
        {60, 0, 3, "0", "0", "SP", ""},
    };
    for (const auto& c : casos) {
        TItemTributos i = Item("1", "10", c.cst, c.aliq);
        i.CSOSN = c.csosn;
        i.MVA = C(c.mva);
        TOperacaoTributos op = Interna(c.regime);
        op.UFDestinatario = QString::fromLatin1(c.destino);
        EXPECT_EQ(FaltaParaTributos(i, op), QString::fromUtf8(c.falta)) << c.cst << '/' << c.csosn;
    }
}

TEST(TributosItem, RetidoAnteriormenteCreditoSimplesEPartilha)
{
    TItemTributos retido = Item("1", "30", 60);
    retido.CompraQuantidade = C("4");
    retido.CompraBaseSTRetida = C("40");
    retido.CompraICMSSTRetido = C("3.69");
    TItemTributos sn101 = Item("1", "100", 0);
    sn101.CSOSN = 101;
    TOperacaoTributos simples = Interna(1);
    simples.AliqCreditoSN = C("2.56");
    TOperacaoTributos consumidorBA = Para("BA", "20.5", false);
    consumidorBA.AliqFCPDestino = C("2");
    TOperacaoTributos simplesParaBA = consumidorBA;
    simplesParaBA.Regime = 1;
    Conferir({
        {"CST 60 states base and value retained, in proportion", retido, Interna(),
         "vBC=0 vICMS=0 vBCSTRet=10 vICMSSTRet=0.92 pST=18", "NT 2016.002 (grupo ICMS60: vBCSTRet, pST, vICMSSTRet)"},
        {"CSOSN 500 the same", Com(retido, [](auto& i) { i.CSOSN = 500; i.CST = 0; }), Interna(1),
         "vBCSTRet=10 vICMSSTRet=0.92", "NT 2016.002 (grupo ICMSSN500)"},
        {"CSOSN 101 credit", sn101, simples, "vBC=0 pCredSN=2.56 vCredICMSSN=2.56", "LC 123/2006 art. 23 §1º"},
        {"interstate consumer non-contributor: destination's share", Item("1", "100", 0), consumidorBA,
         "pICMS=7 vICMS=7 pICMSInter=7 vICMSUFDest=13.5 vFCPUFDest=2", "EC 87/2015; LC 190/2022; Conv. ICMS 236/2021; NT 2015.003"},
        {"a contributor gets no share", Item("1", "100", 0), Para("BA", "20.5"), "vICMSUFDest=0", "CF art. 155 §2º VIII a (EC 87/2015); NT 2015.003"},
        {"nor does a simples nacional seller", Com(Item("1", "100", 0), [](auto& i) { i.CSOSN = 900; }),
         simplesParaBA, "pICMS=7 vICMS=7 vICMSUFDest=0 vFCPUFDest=0", "STF, ADI 5464 (o Simples Nacional fora da partilha); NT 2015.003"},
        {"CSOSN 900 reduces its base as CST 90 does", Com(Item("1", "100", 0), [](auto& i) { i.CSOSN = 900; i.ReducaoBC = C("33.33"); }),
         Interna(1), "pRedBC=33.33 vBC=66.67 vICMS=12", "LC 24/1975 art. 1º parágrafo único I; MOC grupo ICMSSN900"},
    });
}

TEST(TributosItem, PISCOFINSEIPINaoDependemDaAliquotaDeICMS)
{
    const auto contribuicoes = [](int cst, const char* aliq) {
        TItemTributos i = Item("1", "75", cst, aliq);
        i.PercentualDesconto = C("10");
        i.AliqPIS = C("1.65");
        i.AliqCOFINS = C("7.6");
        i.AliqIPI = C("5");
        i.Outros = C("2");
        return i;
    };
    Conferir({
        // the revenue of the line (goods net of discount and its charges) less the ICMS it states
        {"revenue with its charges less the ICMS stated", contribuicoes(0, "18"), Interna(),
         "vBC=69.5 vICMS=12.51 vBCPIS=56.99 vPIS=0.94 vBCCOFINS=56.99 vCOFINS=4.33 vBCIPI=69.5 vIPI=3.48",
         "DL 1.598/1977 art. 12 (Lei 12.973/2014); RE 574.706"},
        {"no ICMS rate: same bases without it", contribuicoes(0, "0"), Interna(),
         "vICMS=0 vBCPIS=69.5 vPIS=1.15 vCOFINS=5.28 vIPI=3.48", "DL 1.598/1977 art. 12 §4º: IPI is no revenue"},
        {"CST 40", contribuicoes(40, "18"), Interna(), "vICMS=0 vBCPIS=69.5 vIPI=3.48", "DL 1.598/1977 art. 12"},
        {"a small line whose freight passes its value: the freight is revenue and its ICMS comes off",
         Com(contribuicoes(0, "18"), [](auto& i) { i.Quantidade = C("0.01"); i.Frete = C("5"); }), Interna(),
         "vBC=7.67 vICMS=1.38 vBCPIS=6.29 vPIS=0.1 vBCCOFINS=6.29 vCOFINS=0.48", "RE 574.706; LC 87/1996 art. 13 §1º II"},
        // 100,00 + freight 100,00 at 18 %: 200,00 of revenue less its 36,00 of ICMS
        {"freight in the base, its ICMS off", Com(Item("1", "100", 0), [](auto& i) {
             i.Frete = C("100"); i.AliqPIS = C("1.65"); i.AliqCOFINS = C("7.6"); }), Interna(),
         "vBC=200 vICMS=36 vBCPIS=164 vPIS=2.71 vBCCOFINS=164 vCOFINS=12.46", "RE 574.706; DL 1.598/1977 art. 12"},
    });
}

TEST(TributosItem, DevolucaoProporcionalUltimaLevaORestante)
{
    TItemTributos venda = Item("3", "3.20", 0);
    venda.AliqIPI = C("10");
    TOperacaoTributos op = Interna();
    const TTributosItem linha = CalcularTributosItem(venda, op);
    ASSERT_EQ(Figuras(linha, QStringLiteral("vBC vICMS vIPI")), QStringLiteral("vBC=9.6 vICMS=1.73 vIPI=0.96"));

    TLinhaReferenciada ref;
    ref.Quantidade = C("3");
    ref.Figuras = linha;
    Currency icms, ipi;
    // the ICMS of the base returned so far less what went back before (3,20, 6,40 and 9,60 at 18 %:
    // 0,58, 1,15 and 1,73), within the cent of base times rate
    const char* esperados[] = {"vProd=3.2 vICMS=0.58 vIPI=0 vIPIDevol=0.32 pDevol=33.33",
                               "vProd=3.2 vICMS=0.57 vIPI=0 vIPIDevol=0.32 pDevol=33.33",
                               "vProd=3.2 vICMS=0.58 vIPI=0 vIPIDevol=0.32 pDevol=33.33"};
    for (const char* esperado : esperados) {
        TItemTributos devolve = venda;
        devolve.Quantidade = C("1");
        const TTributosItem d = CalcularTributosItem(devolve, op, &ref);
        EXPECT_EQ(Figuras(d, QString::fromLatin1(esperado)), QString::fromLatin1(esperado));
        icms += d.vICMS;
        ipi += d.vIPIDevol;
        ref.QuantidadeDevolvida += devolve.Quantidade;
        for (const Membro m : Nomes())
            ref.FigurasDevolvidas.*m += d.*m;
        ref.FigurasDevolvidas.vIPI += d.vIPIDevol;
    }
    EXPECT_EQ(icms.ToXml(), QStringLiteral("1.73"));
    EXPECT_EQ(ipi.ToXml(), QStringLiteral("0.96"));

    TItemTributos demais = venda;
    demais.Quantidade = C("0.0001");
    EXPECT_THROW(CalcularTributosItem(demais, op, &ref), std::invalid_argument);
}

// Fractional returns: vProd is quantity times the referenced unit (the schema's rule), not a share of
// the line's rounded value; the taxes stay shares, the last return taking what is left of them.
TEST(TributosItem, DevolucaoFracionadaValeQuantidadeVezesUnitario)
{
    const struct
    {
        const char* nome;
        const char* quantidade, *unitario; // the line
        std::vector<std::pair<const char*, const char*>> devolucoes; // quantity, figures stated
    } casos[] = {
        // a product rounds by ABNT NBR 5891: 8,025 keeps the even cent (8,02), 1,605 too (1,60)
        {"2,5 x 3,21 = 8,02: 1,3 then the rest", "2.5", "3.21",
         {{"1.3", "vProd=4.17 vBC=4.17 vICMS=0.75"}, {"1.2", "vProd=3.85 vBC=3.85 vICMS=0.69"}}},
        {"2,25 x 3,21 = 7,22: 0,5 then the rest", "2.25", "3.21",
         {{"0.5", "vProd=1.6 vBC=1.6 vICMS=0.29"}, {"1.75", "vProd=5.62 vBC=5.62 vICMS=1.01"}}},
    };
    for (const auto& c : casos) {
        const TItemTributos venda = Item(c.quantidade, c.unitario, 0);
        TLinhaReferenciada ref;
        ref.Quantidade = C(c.quantidade);
        ref.Figuras = CalcularTributosItem(venda, Interna());
        for (const auto& [quantidade, esperado] : c.devolucoes) {
            TItemTributos devolve = venda;
            devolve.Quantidade = C(quantidade);
            const TTributosItem d = CalcularTributosItem(devolve, Interna(), &ref);
            EXPECT_EQ(Figuras(d, QString::fromLatin1(esperado)), QString::fromLatin1(esperado)) << c.nome << ", " << quantidade;
            SomarDevolvido(ref, devolve.Quantidade, d);
        }
        EXPECT_EQ(ref.FigurasDevolvidas.vICMS, ref.Figuras.vICMS) << c.nome;
    }
}

// Partial returns of a line, one after another: each states its ICMS and FCP as its own base at the
// line's rate within the cent SEFAZ allows (rejection 528 of the contributor's manual, MOC 7.0 N17;
// the FCP's fields of NT 2016.002), the returns together never more than the line charged, the last
// one closing it. Shares of the ICMS taken apart from the shares of the base drift: four returns of a
// quarter of 1,00 at 18 % stated 0,05 three times, and the last 0,03 on a base of 0,25 (0,045).
TEST(TributosItem, DevolucoesParciaisNoCentavoDaBaseVezesAliquota)
{
    const struct
    {
        const char* nome;
        const char* quantidade, *unitario, *aliq, *fcp, *reducao;
        std::vector<std::pair<const char*, const char*>> devolucoes; // quantity, figures stated
    } casos[] = {
        {"4 x 0,25 at 18 % + FCP 2 %, back one by one", "4", "0.25", "18", "2", "0",
         {{"1", "vBC=0.25 vICMS=0.05 vFCP=0.01"}, {"1", "vBC=0.25 vICMS=0.04 vFCP=0"},
          {"1", "vBC=0.25 vICMS=0.05 vFCP=0.01"}, {"1", "vBC=0.25 vICMS=0.04 vFCP=0"}}},
        // the base reduced by 41,67 % (CST 20): 9 x 0,35 = 3,15, base 1,84, ICMS 0,22 at 12 %
        {"9 x 0,35 at 12 % on a reduced base, back 2, 2, 2, 3", "9", "0.35", "12", "0", "41.67",
         {{"2", "vBC=0.41 vICMS=0.05"}, {"2", "vBC=0.41 vICMS=0.05"}, {"2", "vBC=0.41 vICMS=0.05"},
          {"3", "vBC=0.61 vICMS=0.07"}}},
    };
    for (const auto& c : casos) {
        TItemTributos venda = Item(c.quantidade, c.unitario, QString::fromLatin1(c.reducao) == u"0" ? 0 : 20, c.aliq);
        venda.AliqFCP = C(c.fcp);
        venda.ReducaoBC = C(c.reducao);
        TLinhaReferenciada ref;
        ref.Quantidade = C(c.quantidade);
        ref.Figuras = CalcularTributosItem(venda, Interna());
        for (const auto& [quantidade, esperado] : c.devolucoes) {
            TItemTributos devolve = venda;
            devolve.Quantidade = C(quantidade);
            const TTributosItem d = CalcularTributosItem(devolve, Interna(), &ref);
            EXPECT_EQ(Figuras(d, QString::fromLatin1(esperado)), QString::fromLatin1(esperado)) << c.nome << ", " << quantidade;
            // SEFAZ's cent, whatever the figures above say
            const Currency produto = Currency::FromRaw(
                Currency::DeFracao(static_cast<__int128>(d.vBC.Raw()) * d.pICMS.Raw(),
                                   static_cast<__int128>(100) * Currency::Escala * 100, Currency::Arredondamento::MeioLongeDoZero)
                    .Raw()
                * 100);
            EXPECT_LE(std::abs((d.vICMS - produto).Raw()), Currency::FromRaw(100).Raw()) << c.nome << ", " << quantidade;
            SomarDevolvido(ref, devolve.Quantidade, d);
        }
        EXPECT_EQ(ref.FigurasDevolvidas.vBC, ref.Figuras.vBC) << c.nome;
        EXPECT_EQ(ref.FigurasDevolvidas.vICMS, ref.Figuras.vICMS) << c.nome;
        EXPECT_EQ(ref.FigurasDevolvidas.vFCP, ref.Figuras.vFCP) << c.nome;
    }
}

TEST(TributosItem, DevolucaoDeSTAoFornecedor)
{
    // a purchase of 4 with ST charged: returning 1 takes a quarter of it
    TTributosItem compra;
    compra.vProd = C("40");
    compra.vBC = C("40");
    compra.vICMS = C("4.8");
    compra.vBCST = C("56");
    compra.vICMSST = C("3.69");
    TLinhaReferenciada ref;
    ref.Quantidade = C("4");
    ref.Figuras = compra;
    TItemTributos devolve = Item("1", "10", 10);
    const TTributosItem d = CalcularTributosItem(devolve, Interna(), &ref);
    EXPECT_EQ(Figuras(d, QStringLiteral("vProd vBC vICMS vBCST vICMSST")),
              QStringLiteral("vProd=10 vBC=10 vICMS=1.2 vBCST=14 vICMSST=0.92"));
    EXPECT_EQ(d.ValorTotal().ToXml(), QStringLiteral("10.92"));
}

// A return gives back its share of the other charges (vOutro) its line carried, as of freight and
// insurance, in its value as in the ICMS base that holds them (LC 87/1996 art. 13 §1º II "a"), so
// the base never passes what the return is worth. A customer's: 4 sold at 10,00 with 2,00 of other
// charges at 18 % (base 42,00, ICMS 7,56), back 1 and then the 3 left. A supplier's: 4 bought at 7,30
// less 1,20, with 1,00 of freight and 3,00 of other charges at 12 % (base 32,00), back 1.
TEST(TributosItem, DevolucaoLevaSuaParteDasOutrasDespesas)
{
    TTributosItem venda;
    venda.vProd = C("40");
    venda.vOutro = C("2");
    venda.vBC = C("42");
    venda.pICMS = C("18");
    venda.vICMS = C("7.56");
    TTributosItem compra;
    compra.vProd = C("29.2");
    compra.vDesc = C("1.2");
    compra.vFrete = C("1");
    compra.vOutro = C("3");
    compra.vBC = C("32");
    compra.pICMS = C("12");
    compra.vICMS = C("3.84");
    const struct
    {
        const char* nome;
        TTributosItem linha;
        const char* unitario;
        std::vector<std::pair<const char*, const char*>> devolucoes; // quantity, figures and the value stated
    } casos[] = {
        {"from a customer", venda, "10",
         {{"1", "vProd=10 vOutro=0.5 vBC=10.5 vICMS=1.89 total=10.5"}, {"3", "vProd=30 vOutro=1.5 vBC=31.5 vICMS=5.67 total=31.5"}}},
        {"to the supplier", compra, "7.3", {{"1", "vProd=7.3 vDesc=0.3 vFrete=0.25 vOutro=0.75 vBC=8 vICMS=0.96 total=8"}}},
    };
    for (const auto& c : casos) {
        TLinhaReferenciada ref;
        ref.Quantidade = C("4");
        ref.Figuras = c.linha;
        for (const auto& [quantidade, esperado] : c.devolucoes) {
            TItemTributos devolve = Item(quantidade, c.unitario, 0);
            const TTributosItem d = CalcularTributosItem(devolve, Interna(), &ref);
            const QString figuras = QString::fromLatin1(esperado).section(QStringLiteral(" total="), 0, 0);
            EXPECT_EQ(Figuras(d, figuras) + QStringLiteral(" total=") + d.ValorTotal().ToXml(-1), QString::fromLatin1(esperado))
                << c.nome << ", " << quantidade << " [LC 87/1996 art. 13 §1º II a]";
            SomarDevolvido(ref, devolve.Quantidade, d);
        }
    }
}

// The CFOP of each line by its goods' substitution and the operation (Convênio s/nº de 1970, CFOP
// table, as Ajuste SINIEF 07/2001 and later set it): sales of goods under ST charged
// here go out under 5.401/5.403 (6.401/6.403 across states), those whose ST was retained before under
// 5.405 (6.404 across states); returns of sales under 1.410/1.411 (2.410/2.411 from another state),
// returns of purchases under 5.410/5.411 (6.410/6.411 to another state); goods without ST, and a
// CFOP that is already one of ST or of another operation, keep the CFOP the shop set.
TEST(TributosItem, CFOPDaLinhaPelaSubstituicaoEPelaOperacao)
{
    using S = TSubstituicaoDaLinha;
    const struct
    {
        int cfop;
        S st;
        int esperado;
        const char* fonte;
    } casos[] = {
        {5101, S::Cobrada, 5401, "5.401: venda de produção do estabelecimento, contribuinte substituto"},
        {5102, S::Cobrada, 5403, "5.403: venda de mercadoria de terceiros, contribuinte substituto"},
        {5102, S::Retida, 5405, "5.405: venda de mercadoria com ST retida antes, contribuinte substituído"},
        {5101, S::Retida, 5405, "5.405"},
        {6101, S::Cobrada, 6401, "6.401"},
        {6102, S::Cobrada, 6403, "6.403"},
        {6102, S::Retida, 6404, "6.404: venda de mercadoria com ST já retida, a outro Estado"},
        {1201, S::Cobrada, 1410, "1.410: devolução de venda de produção do estabelecimento com ST"},
        {1202, S::Cobrada, 1411, "1.411: devolução de venda de mercadoria de terceiros com ST"},
        {1202, S::Retida, 1411, "1.411"},
        {2201, S::Cobrada, 2410, "2.410"},
        {2202, S::Cobrada, 2411, "2.411"},
        {2202, S::Retida, 2411, "2.411"},
        {5201, S::Cobrada, 5410, "5.410: devolução de compra para industrialização com ST"},
        {5202, S::Cobrada, 5411, "5.411: devolução de compra para comercialização com ST"},
        {6201, S::Cobrada, 6410, "6.410"},
        {6202, S::Cobrada, 6411, "6.411"},
        {6202, S::Retida, 6411, "6.411"},
        {1202, S::Nenhuma, 1202, "1.202: sem ST"},
        {2202, S::Nenhuma, 2202, "2.202: sem ST"},
        {5202, S::Nenhuma, 5202, "5.202: sem ST"},
        {6202, S::Nenhuma, 6202, "6.202: sem ST"},
        {6102, S::Nenhuma, 6102, "6.102: sem ST"},
        {5403, S::Cobrada, 5403, "já de ST"},
        {5910, S::Cobrada, 5910, "5.910: bonificação, outra operação"},
    };
    for (const auto& c : casos)
        EXPECT_EQ(CFOPDaLinha(c.cfop, c.st), c.esperado)
            << c.cfop << " [Convênio s/nº de 1970, tabela de CFOP: " << c.fonte << "]";
}

// A return issued under the simple national states no own FCP, but its share of the line's FCP goes
// with the goods it gives back: a later return of the line under the normal regime takes its own
// share, not the forfeited one too (2 sold with FCP 2,65: 1 back under each regime).
TEST(TributosItem, DevolucaoNoSimplesPerdeSuaParteDoFCP)
{
    TItemTributos venda = Item("2", "66.25", 0);
    venda.AliqFCP = C("2");
    TLinhaReferenciada ref;
    ref.Quantidade = C("2");
    ref.Figuras = CalcularTributosItem(venda, Interna());
    ASSERT_EQ(ref.Figuras.vFCP.ToXml(), QStringLiteral("2.65"));
    TItemTributos um = venda;
    um.Quantidade = C("1");
    TTributosItem noSimples = CalcularTributosItem(um, Interna(), &ref);
    SomarDevolvido(ref, um.Quantidade, noSimples); // what it gives back, before its group drops the FCP
    TICMS icms;
    icms.CSOSN = csosn102;
    SituacaoDaDevolucao(icms, noSimples, 1);
    EXPECT_EQ(noSimples.vFCP.ToXml(), QStringLiteral("0.00"));
    EXPECT_EQ(CalcularTributosItem(um, Interna(), &ref).vFCP.ToXml(), QStringLiteral("1.32"));
}

// A shop that sold under the normal regime (CST 10: own FCP, and the FCP-ST as what it gives over
// it, LC 87/1996 art. 8º §5º) and gives back under the simple national, whose groups state no own
// FCP: the FCP-ST goes back as the line charged it, on a base that gives it at its rate, as SEFAZ
// checks it there (NT 2016.002, N23a-N23d; rejection 860). 3 sold, 1 back, FCP 2 % both.
TEST(TributosItem, DevolucaoNoSimplesDoFCPSTDeQuemTinhaFCPProprio)
{
    TItemTributos venda = Item("3", "151.69", 10, "25");
    venda.AliqFCP = C("2");
    venda.MVA = C("35");
    TLinhaReferenciada ref;
    ref.Quantidade = C("3");
    ref.Figuras = CalcularTributosItem(venda, Interna());
    ASSERT_TRUE(ref.Figuras.vFCP > Currency());
    ASSERT_TRUE(ref.Figuras.vFCPST > Currency());
    TItemTributos um = venda;
    um.Quantidade = C("1");
    TTributosItem t = CalcularTributosItem(um, Interna(), &ref);
    const Currency fcpST = t.vFCPST;
    TICMS icms;
    icms.CST = cst10;
    icms.CSOSN = csosn900;
    SituacaoDaDevolucao(icms, t, 1);
    EXPECT_EQ(t.vFCP.ToXml(), QStringLiteral("0.00"));
    EXPECT_EQ(t.vFCPST.ToXml(), fcpST.ToXml()) << "the value the line charged goes back";
    const qint64 produto = (t.vBCFCPST.Raw() / 100 * (t.pFCPST.Raw() / 100) + 5000) / 10000; // cents
    EXPECT_LE(std::llabs(produto - t.vFCPST.Raw() / 100), 1)
        << "vBCFCPST " << t.vBCFCPST.ToXml().toStdString() << " x pFCPST " << t.pFCPST.ToXml().toStdString();
    // under the normal regime the own FCP is stated and the base stays the ST's
    TTributosItem normal = CalcularTributosItem(um, Interna(), &ref);
    TICMS icms10;
    icms10.CST = cst10;
    SituacaoDaDevolucao(icms10, normal, 3);
    EXPECT_EQ(normal.vBCFCPST, normal.vBCST);
}

// A return states what it gives back under the product's situation when that group has room for
// it, else under "others"; the simple national has no group for an own FCP.
TEST(TributosItem, DevolucaoNaSituacaoQueCabeOQueDevolve)
{
    const struct
    {
        const char* nome;
        int regime;
        TpcnCSTIcms cst;
        TpcnCSOSNIcms csosn;
        const char* figuras;
        const char* esperado;
    } casos[] = {
        {"CST 30 given back with the purchase's own ICMS", 3, cst30, csosnVazio, "vBC=40 vICMS=4.8 vBCST=56 vICMSST=3.69",
         "CST=90 vFCP=0"},
        {"CST 40 with a base whose ICMS rounds to nothing", 3, cst40, csosnVazio, "vBC=0.03", "CST=90 vFCP=0"},
        {"CST 00 with the supplier's ST", 3, cst00, csosnVazio, "vBC=10 vICMS=1.8 vBCST=14 vICMSST=0.72", "CST=90 vFCP=0"},
        {"CST 41 with an own FCP", 3, cst41, csosnVazio, "vFCP=0.2", "CST=90 vFCP=0.2"},
        {"CST 10 with its own ICMS, FCP and ST", 3, cst10, csosnVazio, "vBC=10 vICMS=1.8 vFCP=0.2 vBCST=14 vICMSST=0.72",
         "CST=10 vFCP=0.2"},
        {"CST 20 with its reduced base", 3, cst20, csosnVazio, "vBC=6.67 vICMS=1.2", "CST=20 vFCP=0"},
        // ICMS51 states vICMS as vICMSOp − vICMSDif (MOC 7.0, N16a–N16c): a purchase's ICMS given back
        // to the supplier, with no deferral, does not fit it
        {"CST 51 with its deferral", 3, cst51, csosnVazio, "vBC=10 vICMSOp=1.8 vICMSDif=0.6 vICMS=1.2", "CST=51 vFCP=0"},
        {"CST 51 given back with the purchase's ICMS, no deferral", 3, cst51, csosnVazio, "vBC=100.6 vICMS=18.11",
         "CST=90 vFCP=0"},
        {"CST 60 with the ST retained before", 3, cst60, csosnVazio, "vBCSTRet=11 vICMSSTRet=0.5", "CST=60 vFCP=0"},
        {"CST 60 with an own ICMS", 3, cst60, csosnVazio, "vBC=10 vICMS=1.8 vBCSTRet=11", "CST=90 vFCP=0"},
        {"CST 00 given back with only the ST retained before", 3, cst00, csosnVazio, "vBCSTRet=14 vICMSSTRet=0.92",
         "CST=60 vFCP=0"},
        {"CST 10 given back with only the ST retained before", 3, cst10, csosnVazio, "vICMSSTRet=0.92", "CST=60 vFCP=0"},
        {"CST 41 with nothing", 3, cst41, csosnVazio, "vProd=10", "CST=41 vFCP=0"},
        {"CSOSN 102 with an own ICMS", 1, cst00, csosn102, "vBC=10 vICMS=1.8", "CSOSN=900 vFCP=0"},
        {"CSOSN 202 with its ST", 1, cst00, csosn202, "vBCST=14 vICMSST=0.72", "CSOSN=202 vFCP=0"},
        {"CSOSN 202 with an own ICMS too", 1, cst00, csosn202, "vBC=10 vICMS=1.8 vBCST=14 vICMSST=0.72",
         "CSOSN=900 vFCP=0"},
        // the credit is the buyer's on an acquisition from the shop (LC 123/2006 art. 23 §1º)
        {"CSOSN 101 with nothing of ICMS: the same situation without credit", 1, cst00, csosn101, "vProd=10 vCredICMSSN=0.26",
         "CSOSN=102 vFCP=0 vCredICMSSN=0"},
        {"CSOSN 201 with its ST: without credit", 1, cst00, csosn201, "vBCST=14 vICMSST=0.72 vCredICMSSN=0.26",
         "CSOSN=202 vFCP=0 vCredICMSSN=0"},
        {"CSOSN 500 with the ST retained before", 1, cst00, csosn500, "vBCSTRet=11 vICMSSTRet=0.5", "CSOSN=500 vFCP=0"},
        {"CSOSN 102 given back with only the ST retained before", 1, cst00, csosn102, "vBCSTRet=14 vICMSSTRet=0.92",
         "CSOSN=500 vFCP=0"},
        {"simple national: an own FCP has no group", 1, cst00, csosn900, "vBC=10 vICMS=1.8 vFCP=0.2", "CSOSN=900 vFCP=0"},
    };
    for (const auto& c : casos) {
        TTributosItem t;
        for (const QString& par : QString::fromLatin1(c.figuras).split(QLatin1Char(' ')))
            t.*Nomes().value(par.section(QLatin1Char('='), 0, 0)) = C(par.section(QLatin1Char('='), 1).toLatin1().constData());
        TICMS icms;
        icms.CST = c.cst;
        icms.CSOSN = c.csosn;
        SituacaoDaDevolucao(icms, t, c.regime);
        const QString situacao = c.regime == 1 ? QStringLiteral("CSOSN=") + CSOSNIcmsToStr(icms.CSOSN)
                                               : QStringLiteral("CST=") + CSTIcmsToStr(icms.CST);
        QString obtido = situacao + QStringLiteral(" vFCP=") + t.vFCP.ToXml(-1);
        if (QString::fromLatin1(c.esperado).contains(QLatin1String("vCredICMSSN")))
            obtido += QStringLiteral(" vCredICMSSN=") + t.vCredICMSSN.ToXml(-1);
        EXPECT_EQ(obtido, QString::fromLatin1(c.esperado)) << c.nome;
    }
}

TEST(TributosItem, TotaisSaoASomaDosItens)
{
    TNFe nfe;
    TItemTributos a = Item("1", "100", 10);
    a.MVA = C("40");
    a.AliqIPI = C("10");
    TItemTributos b = Item("2", "25", 60);
    for (const TItemTributos& i : {a, b}) {
        TDetCollectionItem& det = nfe.Det.New();
        det.Prod.IndTot = itSomaTotalNFe;
        AplicarTributos(det, CalcularTributosItem(i, Interna()));
    }
    TotalizarItens(nfe.Det, nfe.Total.ICMSTot);
    const TICMSTot& t = nfe.Total.ICMSTot;
    EXPECT_EQ(QStringList({t.vBC.ToXml(), t.vICMS.ToXml(), t.vBCST.ToXml(), t.vST.ToXml(), t.vProd.ToXml(),
                           t.vIPI.ToXml(), t.vNF.ToXml()}),
              QStringList({"100.00", "18.00", "154.00", "9.72", "150.00", "10.00", "169.72"}));
}

// Freight or insurance over the lines: each share rounded, the last the rest, and a small last line
// never gets a share below zero (the others' roundings up once left it an insurance of -0,01).
TEST(TributosItem, RateioPorValorSomaOTotalSemParteNegativa)
{
    const struct
    {
        const char* total;
        std::vector<const char*> pesos;
        const char* esperado;
    } casos[] = {
        {"10", {"33.33", "33.33", "33.34"}, "3.33 3.33 3.34"},
        {"2", {"1", "1", "1", "0"}, "0.67 0.67 0.66 0.00"},
        {"2", {"1", "1", "1", "0.0001"}, "0.67 0.67 0.66 0.00"},
        {"1", {"22.5", "20", "7"}, "0.45 0.40 0.15"},
        {"5", {"0", "0"}, "0.00 5.00"},
        {"0.01", {"3", "1"}, "0.01 0.00"},
    };
    for (const auto& c : casos) {
        QList<Currency> pesos;
        for (const char* p : c.pesos)
            pesos << C(p);
        QStringList partes;
        for (const Currency p : RatearPorValor(C(c.total), pesos))
            partes << p.ToXml();
        EXPECT_EQ(partes.join(QLatin1Char(' ')), QString::fromLatin1(c.esperado)) << c.total;
    }
}

// Substitution is the tax of the buyer's later resale (LC 87/1996 art. 6º and 8º II): a final
// consumer (a CPF, a company marked 9, the counter's customer) resells nothing, so no ST and no
// FCP-ST, whatever the goods' situation; across states the destination gets its share instead.
TEST(TributosItem, SemSubstituicaoAoConsumidorFinal)
{
    const auto st = [](int cst, int csosn = 0) {
        TItemTributos i = Item("1", "24", cst);
        i.CSOSN = csosn;
        i.MVA = C("40");
        i.AliqFCP = C("2");
        return i;
    };
    TOperacaoTributos consumidorBA = Consumidor("BA", "20.5");
    TOperacaoTributos contribuinteSemMarcaFinal = Interna();
    contribuinteSemMarcaFinal.Contribuinte = false; // a recipient who is no contributor is a final consumer
    const char* lc87 = "LC 87/1996 art. 6º, 8º II";
    Conferir({
        {"NFC-e, CST 10: own ICMS only", st(10), Consumidor(), "vBC=24 vICMS=4.32 vFCP=0.48 vBCST=0 vICMSST=0 vFCPST=0", lc87},
        {"NFC-e, CST 70", st(70), Consumidor(), "vBCST=0 vICMSST=0", lc87},
        {"NFC-e, CST 30", st(30), Consumidor(), "vBC=0 vBCST=0 vICMSST=0", lc87},
        {"NFC-e, CSOSN 201/202/900", st(0, 202), [] { auto op = Consumidor(); op.Regime = 1; return op; }(),
         "vBCST=0 vICMSST=0 vFCPST=0", lc87},
        {"no contributor without the final mark", st(10), contribuinteSemMarcaFinal, "vBCST=0 vICMSST=0", lc87},
        {"NF-e to a consumer in BA: the destination's share, no ST", st(10), consumidorBA,
         "pICMS=7 vICMS=1.68 vBCST=0 vICMSST=0 vICMSUFDest=3.24", "EC 87/2015; LC 87/1996 art. 8º II"},
        {"a contributor reselling still bears it", st(10), Interna(), "vBCST=33.6 vICMSST=1.73 vFCPST=0.19", lc87},
    });
    TItemTributos semMargem = st(10);
    semMargem.MVA = Currency();
    EXPECT_EQ(FaltaParaTributos(semMargem, Consumidor()), QString()) << "no ST to a consumer, no margin needed";
}

// IPI stays out of the ICMS base only between contributors for resale or industrialisation
// (LC 87/1996 art. 13 §2º); to a final consumer it is in the base, and so in the DIFAL base.
TEST(TributosItem, IPINaBaseDoICMSDoConsumidorFinal)
{
    const TItemTributos ipi = Com(Item("1", "100", 0), [](auto& i) { i.AliqIPI = C("10"); });
    TOperacaoTributos consumidorBA = Consumidor("BA", "20.5");
    Conferir({
        {"to a consumer: 100,00 + IPI 10 %", ipi, Consumidor(), "vBC=110 vICMS=19.8 vIPI=10", "LC 87/1996 art. 13 §2º"},
        {"to a contributor: without IPI", ipi, Interna(), "vBC=100 vICMS=18 vIPI=10", "LC 87/1996 art. 13 §2º"},
        {"interstate to a consumer: base and DIFAL base with IPI", ipi, consumidorBA,
         "vBC=110 vICMS=7.7 vBCUFDest=110 vICMSUFDest=14.85", "LC 87/1996 art. 13 §2º; EC 87/2015"},
        {"PIS/COFINS base keeps IPI out, takes the ICMS stated off",
         Com(ipi, [](auto& i) { i.AliqPIS = C("1.65"); }), Consumidor(), "vBC=110 vICMS=19.8 vBCPIS=80.2",
         "DL 1.598/1977 art. 12 §4º; RE 574.706"},
    });
}

// Interstate ST: the adjusted margin is for a normal-regime seller; a simples nacional seller keeps
// the original one (Conv. ICMS 142/2018). FCP-ST is the destination's (the states' table), not the
// fund of the product's own state (ADCT art. 82 §1º; NT 2016.002).
TEST(TributosItem, STInterestadualMargemEFundoDoDestino)
{
    const auto st = [](int cst, int csosn = 0) {
        TItemTributos i = Item("1", "100", cst);
        i.CSOSN = csosn;
        i.MVA = C("40");
        return i;
    };
    TOperacaoTributos simplesRJ = Para("RJ", "20");
    simplesRJ.Regime = 1;
    TOperacaoTributos rjComFundo = Para("RJ", "20");
    rjComFundo.AliqFCPDestino = C("2");
    Conferir({
        {"CSOSN 201 SP->RJ: original 40 %", st(0, 201), simplesRJ, "pMVAST=40 vBCST=140 pICMSST=20 vICMSST=16",
         "Conv. ICMS 142/2018 (MVA original do Simples Nacional)"},
        {"CSOSN 202 SP->RJ the same", st(0, 202), simplesRJ, "pMVAST=40 vBCST=140 vICMSST=16", "Conv. ICMS 142/2018"},
        {"regime 2 pays ICMS as the normal regime: adjusted", st(10), [] { auto op = Para("RJ", "20"); op.Regime = 2; return op; }(),
         "pMVAST=54 vBCST=154", "Conv. ICMS 142/2018 (MVA ajustada)"},
        {"FCP-ST at RJ's 2 %", st(10), rjComFundo, "vBCST=154 vBCFCPST=154 pFCPST=2 vFCPST=3.08", "ADCT art. 82 §1º; NT 2016.002"},
        {"not the product's own-state FCP", Com(st(10), [](auto& i) { i.AliqFCP = C("2"); }), Para("RJ", "20"),
         "vBCFCPST=0 pFCPST=0 vFCPST=0", "ADCT art. 82 §1º"},
        {"inside the state: the product's FCP", Com(st(10), [](auto& i) { i.AliqFCP = C("2"); }), Interna(),
         "vFCP=2 pFCPST=2 vFCPST=0.8", "ADCT art. 82 §1º"},
    });
}

// Deferral (CST 51): the operation's ICMS, the part the state's law defers and what is due
// (MOC, group ICMS51: vICMS = vICMSOp - vICMSDif).
TEST(TributosItem, DiferimentoDoCST51)
{
    const auto dif = [](const char* valor, const char* pDif) {
        return Com(Item("1", valor, 51), [&](auto& i) { i.Diferimento = C(pDif); });
    };
    Conferir({
        {"no deferral: the operation's ICMS is the one due", dif("40", "0"), Interna(), "vBC=40 vICMSOp=7.2 pDif=0 vICMSDif=0 vICMS=7.2",
         "MOC grupo ICMS51"},
        {"a third deferred", dif("100", "33.33"), Interna(), "vICMSOp=18 pDif=33.33 vICMSDif=6 vICMS=12", "MOC grupo ICMS51"},
        {"all deferred", dif("100", "100"), Interna(), "vICMSOp=18 vICMSDif=18 vICMS=0", "MOC grupo ICMS51"},
    });
}

// The approximate burden the document states is on the value sold, discounts off
// (Lei 12.741/2012 art. 1º): 100,00 less 10 % at 21 % is 18,90, not 21,00.
TEST(TributosItem, TributosAproximadosSobreOValorVendido)
{
    const TItemTributos i = Com(Item("1", "100", 0), [](auto& i) {
        i.PercentualDesconto = C("10");
        i.AliqTribFederal = C("13");
        i.AliqTribEstadual = C("8");
    });
    Conferir({{"10 % off", i, Consumidor(), "vTotTrib=18.9", "Lei 12.741/2012 art. 1º"}});
}

// The destination's share to a consumer: the agreement's single base by default; the double base
// (the destination's tax inside its base) where the company sets it for a state whose law asks it.
TEST(TributosItem, DifalBaseUnicaOuDupla)
{
    TOperacaoTributos unica = Consumidor("BA", "20.5");
    unica.AliqFCPDestino = C("2");
    TOperacaoTributos dupla = unica;
    dupla.DifalBaseDupla = true;
    Conferir({
        {"single base", Item("1", "100", 0), unica, "vBC=100 vICMS=7 vBCUFDest=100 vICMSUFDest=13.5 vFCPUFDest=2",
         "Conv. ICMS 236/2021"},
        // (100 - 7) / (1 - 0,225) = 120,00; 120,00 x 20,5 % - 7,00 = 17,60; FCP 2 % of 120,00
        {"double base", Item("1", "100", 0), dupla, "vBC=100 vICMS=7 vBCUFDest=120 vICMSUFDest=17.6 vFCPUFDest=2.4",
         "LC 87/1996 art. 13 §1º I and X (LC 190/2022)"},
    });
}

// NT 2015.003, rule 694: in an interstate sale to a consumer who is no contributor every goods line
// states the destination's group, those owing it nothing too (an exempt or untaxed line, a simples
// nacional seller's), with the interstate rate and the whole share (rules 697-699); a contributor's
// sale states none (rule 695).
TEST(TributosItem, GrupoDaUFDestinoEmTodaLinhaDaVendaAConsumidorDeOutroEstado)
{
    TOperacaoTributos normal = Consumidor("BA", "20.5");
    TOperacaoTributos simples = normal;
    simples.Regime = 1;
    struct Linha
    {
        const char* nome;
        TItemTributos item;
        TOperacaoTributos op;
        bool grupo;
        const char* esperado;
    } linhas[] = {
        {"CST 40, exempt", Item("1", "100", 40), normal, true, "pICMSInter=7 vBCUFDest=0 vICMSUFDest=0 vFCPUFDest=0"},
        // the suspension is for operations between contributors (LC 87/1996 art. 12 I): taxed in full
        {"CST 50 to a consumer", Item("1", "100", 50), normal, true, "pICMSInter=7 vBCUFDest=100 vICMSUFDest=13.5"},
        {"CSOSN 102", Com(Item("1", "100", 0), [](auto& i) { i.CSOSN = 102; }), simples, true,
         "pICMSInter=7 vBCUFDest=0 vICMSUFDest=0"},
        {"CSOSN 202", Com(Item("1", "100", 0), [](auto& i) { i.CSOSN = 202; }), simples, true,
         "pICMSInter=7 vICMSUFDest=0"},
        {"imported goods, CST 41", Com(Item("1", "100", 41), [](auto& i) { i.Origem = 1; }), normal, true,
         "pICMSInter=4 vICMSUFDest=0"},
        {"a contributor's", Item("1", "100", 40), Para("BA", "20.5"), false, "pICMSInter=0"},
        {"inside the state", Item("1", "100", 40), Consumidor(), false, "pICMSInter=0"},
    };
    for (const Linha& l : linhas) {
        const TTributosItem t = CalcularTributosItem(l.item, l.op);
        EXPECT_EQ(t.PartilhaUFDestino, l.grupo) << l.nome;
        EXPECT_EQ(t.pICMSInterPart, l.grupo ? C("100") : Currency()) << l.nome;
        const QString esperado = QString::fromLatin1(l.esperado);
        EXPECT_EQ(Figuras(t, esperado), esperado) << l.nome;
    }
}

// LC 123/2006 art. 23 §1º: the credit a simples nacional seller passes on is a share of its revenue
// from the goods, the IPI charged on top no part of it; and only to a buyer who resells or
// industrialises the goods, so a final consumer (a CPF, a company marked 9) gets none.
TEST(TributosItem, CreditoDoSimplesSemOIPI)
{
    TItemTributos i = Com(Item("1", "100", 0), [](auto& x) { x.CSOSN = 101; x.AliqIPI = C("10"); });
    TOperacaoTributos revenda = Interna(1);
    revenda.AliqCreditoSN = C("2.56");
    TOperacaoTributos consumidor = Consumidor();
    consumidor.Regime = 1;
    consumidor.AliqCreditoSN = C("2.56");
    const TItemTributos i201 = Com(i, [](auto& x) { x.CSOSN = 201; x.MVA = C("40"); });
    Conferir({
        {"CSOSN 101 to a reseller, IPI 10 % on the product: none stated, the credit on the goods",
         i, revenda, "vIPI=0 pCredSN=2.56 vCredICMSSN=2.56", "LC 123/2006 art. 13 II, art. 23 §1º"},
        {"CSOSN 101 to a consumer: no credit", i, consumidor, "vIPI=0 pCredSN=0 vCredICMSSN=0", "LC 123/2006 art. 23 §1º"},
        {"CSOSN 201 to a consumer: neither ST nor credit", i201, consumidor, "vBCST=0 vICMSST=0 pCredSN=0 vCredICMSSN=0",
         "LC 87/1996 art. 8º II; LC 123/2006 art. 23 §1º"},
    });
}

// A shop in the simple national (CRT 1, and 2 over the sublimit) pays IPI, PIS and COFINS inside the
// single payment: its lines state none of them whatever rates the product carries, and the codes a
// product imported from a normal-regime supplier kept (PIS/COFINS 01, IPI 50) become those of a
// product typed by hand (49/49/99).
TEST(TributosItem, SimplesNaoDestacaIPIPISNemCOFINS)
{
    const auto produto = [] {
        return Com(Item("1", "100", 0), [](auto& i) {
            i.CSOSN = 102;
            i.AliqPIS = C("1.65");
            i.AliqCOFINS = C("7.6");
            i.AliqIPI = C("10");
        });
    };
    const char* lc123 = "LC 123/2006 art. 13 II, IV, V; art. 20 (the sublimit holds only ICMS and ISS apart)";
    Conferir({
        {"CRT 1", produto(), Interna(1), "vIPI=0 vBCPIS=0 vPIS=0 vBCCOFINS=0 vCOFINS=0", lc123},
        {"CRT 2: its ICMS by the CST, the rest in the single payment", produto(), Interna(2),
         "vICMS=18 vIPI=0 vPIS=0 vCOFINS=0", lc123},
        {"CRT 3 states them", produto(), Interna(3), "vIPI=10 vBCPIS=82 vPIS=1.35 vCOFINS=6.23",
         "DL 1.598/1977 art. 12; RE 574.706"},
    });
    const struct
    {
        int regime, pis, cofins, ipi;
        const char* esperado;
    } codigos[] = {
        {1, 1, 1, 50, "49 49 99"},  {2, 1, 1, 50, "49 49 99"}, {1, 49, 49, 99, "49 49 99"},
        {1, 4, 6, 53, "4 6 53"},    // monophasic, zero-rated, untaxed: no value either
        {1, 99, 99, 0, "49 49 99"}, {3, 1, 1, 50, "1 1 50"},
    };
    for (const auto& c : codigos) {
        int pis = c.pis, cofins = c.cofins, ipi = c.ipi;
        CodigosDoSimples(c.regime, pis, cofins, ipi);
        EXPECT_EQ(QStringLiteral("%1 %2 %3").arg(pis).arg(cofins).arg(ipi), QString::fromLatin1(c.esperado))
            << "CRT " << c.regime << " " << c.pis << "/" << c.cofins << "/" << c.ipi << " [" << lc123 << "]";
    }
}

// Res. CGSN 140/2018 art. 59 §4º: every document of a shop in the simple national says so; beside a
// credit passed, its value and rate (LC 123/2006 art. 23 §2º).
TEST(TributosItem, TextosDoSimplesNoInfCpl)
{
    const QString credito = QStringLiteral("PERMITE O APROVEITAMENTO DO CRÉDITO DE ICMS NO VALOR DE R$ 1.234,56 "
                                           "CORRESPONDENTE À ALÍQUOTA DE 2,56%, NOS TERMOS DO ART. 23 DA LEI "
                                           "COMPLEMENTAR Nº 123, DE 2006.");
    const QStringList todos{QStringLiteral("DOCUMENTO EMITIDO POR ME OU EPP OPTANTE PELO SIMPLES NACIONAL."),
                            QStringLiteral("NÃO GERA DIREITO A CRÉDITO FISCAL DE IPI.")};
    EXPECT_EQ(TextosDoSimples(1, C("1234.56"), C("2.56")), todos + QStringList{credito});
    EXPECT_EQ(TextosDoSimples(1, Currency(), C("2.56")), todos) << "no credit passed, no credit text";
    EXPECT_EQ(TextosDoSimples(2, C("10"), C("2.56")), todos) << "over the sublimit: CST, no credit";
    EXPECT_TRUE(TextosDoSimples(3, C("10"), C("2.56")).isEmpty());
}

// Deferral (CST 51) and suspension (CST 50) postpone the tax between contributors; to one who is
// none (every NFC-e) the exit is taxed in full and the line states 00, or 20 with its reduced base
// (LC 87/1996 art. 12 I; NFC-e: NT 2015.002, rejection 766). A contributor buying for its own use
// keeps the deferral its state grants.
TEST(TributosItem, SemDiferimentoNemSuspensaoAQuemNaoEContribuinte)
{
    const auto linha = [](int cst, const char* reducao = "0") {
        return Com(Item("1", "100", cst), [&](auto& i) { i.Diferimento = C("33.33"); i.ReducaoBC = C(reducao); });
    };
    TOperacaoTributos usoProprio = Interna();
    usoProprio.ConsumidorFinal = true;
    const char* fonte = "LC 87/1996 art. 12 I; NT 2015.002 (766)";
    Conferir({
        {"CST 51 to a consumer", linha(51), Consumidor(), "vBC=100 vICMS=18 vICMSOp=0 vICMSDif=0", fonte},
        {"CST 51 with a reduced base to a consumer", linha(51, "20"), Consumidor(), "pRedBC=20 vBC=80 vICMS=14.4 vICMSDif=0", fonte},
        {"CST 50 to a consumer", linha(50), Consumidor(), "vBC=100 vICMS=18", fonte},
        {"CST 51 to a contributor for its own use", linha(51), usoProprio, "vICMSOp=18 vICMSDif=6 vICMS=12", "MOC grupo ICMS51"},
    });
    const struct
    {
        TpcnCSTIcms cst;
        const char* reducao;
        bool contribuinte;
        TpcnCSTIcms esperado;
    } situacoes[] = {
        {cst51, "0", false, cst00}, {cst51, "20", false, cst20}, {cst50, "0", false, cst00},
        {cst50, "10", false, cst20}, {cst51, "0", true, cst51}, {cst10, "0", false, cst00},
    };
    for (const auto& c : situacoes) {
        TICMS icms;
        icms.CST = c.cst;
        icms.pRedBC = C(c.reducao);
        SituacaoAoConsumidor(icms, 3, c.contribuinte);
        EXPECT_EQ(CSTIcmsToStr(icms.CST), CSTIcmsToStr(c.esperado))
            << CSTIcmsToStr(c.cst).toStdString() << " pRedBC " << c.reducao << " contribuinte " << c.contribuinte << " [" << fonte << "]";
    }
}

// The CFOP comes from the operation and the goods, not from the copy the product keeps (a purchase's
// 6.403 stored for goods retained before, a 5.102 for the gas).
TEST(TributosItem, CFOPDaOperacaoEDaMercadoria)
{
    using S = TSubstituicaoDaLinha;
    TOperacaoTributos contribuinteRJ = Para("RJ"), naoContribuinteRJ = Para("RJ", "20", false);
    TOperacaoTributos exterior = Interna();
    exterior.Exterior = true;
    exterior.Contribuinte = false;
    const struct
    {
        int cfop;
        S st;
        TOperacaoTributos op;
        bool combustivel;
        int esperado;
        const char* fonte;
    } casos[] = {
        {6102, S::Nenhuma, naoContribuinteRJ, false, 6108, "6.108: mercadoria de terceiros a não contribuinte"},
        {6101, S::Nenhuma, naoContribuinteRJ, false, 6107, "6.107: produção própria a não contribuinte"},
        {6403, S::Retida, naoContribuinteRJ, false, 6108, "6.108: qualquer venda a não contribuinte"},
        {6102, S::Nenhuma, contribuinteRJ, false, 6102, "6.102"},
        {6403, S::Retida, contribuinteRJ, false, 6404, "6.404: ST retida antes, não a cobrada (6.403)"},
        {5403, S::Retida, Interna(), false, 5405, "5.405: contribuinte substituído"},
        {5405, S::Nenhuma, Interna(), false, 5102, "5.102: sem ST, o 5.405 guardado não vale"},
        {6404, S::Cobrada, contribuinteRJ, false, 6403, "6.403: ST cobrada nesta operação"},
        {6108, S::Nenhuma, contribuinteRJ, false, 6102, "6.102: o 6.108 guardado não vale a contribuinte"},
        {5102, S::Retida, Consumidor(), true, 5656, "5.656: combustível de terceiros a consumidor"},
        {5405, S::Retida, Interna(), true, 5655, "5.655: combustível de terceiros para comercialização"},
        {5101, S::Nenhuma, Consumidor(), true, 5653, "5.653: combustível de produção própria a consumidor"},
        {6102, S::Nenhuma, naoContribuinteRJ, true, 6656, "6.656"},
        {5667, S::Nenhuma, Consumidor(), true, 5667, "5.667 mantido"},
        {5202, S::Retida, Interna(), false, 5411, "5.411: devolução de compra com ST"},
        {1411, S::Nenhuma, Consumidor(), false, 1202, "1.202: devolução sem ST"},
        {7102, S::Nenhuma, exterior, false, 7102, "7.102: exportação mantida"},
        {5910, S::Nenhuma, Consumidor(), false, 5910, "5.910: outra operação mantida"},
    };
    for (const auto& c : casos)
        EXPECT_EQ(CFOPDaLinha(c.cfop, c.st, c.op, c.combustivel), c.esperado)
            << c.cfop << " [Convênio s/nº de 1970, tabela de CFOP (Ajuste SINIEF 07/2001): " << c.fonte << "]";
}

// Fuel whose monophasic ICMS was retained before (CST 61) states the quantity and the ad rem rate
// the retention used, and their product (LC 192/2022; Conv. ICMS 199/2022; NT 2023.001, ICMS61);
// a return gives back its quantity at the same rate.
TEST(TributosItem, MonofasicoRetidoAnteriormente)
{
    TItemTributos glp = Com(Item("13", "8.5", 61, "0"), [](auto& i) { i.AdRemICMS = C("1.4139"); });
    Conferir({
        {"13 kg at R$ 1,4139/kg: 18,3807", glp, Consumidor(), "qBCMonoRet=13 adRemICMSRet=1.4139 vICMSMonoRet=18.38 vICMS=0",
         "Conv. ICMS 199/2022; NT 2023.001"},
        {"no ad rem rate on the product: nothing stated", Com(glp, [](auto& i) { i.AdRemICMS = Currency(); }), Consumidor(),
         "qBCMonoRet=0 vICMSMonoRet=0", "NT 2023.001"},
    });
    TLinhaReferenciada ref;
    ref.Quantidade = C("13");
    ref.Figuras = CalcularTributosItem(glp, Consumidor());
    const TTributosItem volta = CalcularTributosItem(Com(glp, [](auto& i) { i.Quantidade = C("6.5"); }), Consumidor(), &ref);
    EXPECT_EQ(Figuras(volta, QStringLiteral("qBCMonoRet adRemICMSRet vICMSMonoRet")),
              QStringLiteral("qBCMonoRet=6.5 adRemICMSRet=1.4139 vICMSMonoRet=9.19"));
    TDetCollection det;
    AplicarTributos(det.New(), ref.Figuras);
    AplicarTributos(det.New(), ref.Figuras);
    TICMSTot total;
    TotalizarItens(det, total);
    EXPECT_EQ(total.vICMSMonoRet.ToXml(), QStringLiteral("36.76"));
    EXPECT_EQ(total.vNF.ToXml(), QStringLiteral("221.00")) << "retained before: not added to the note's value";
}

// A return of goods that came in under ST (the purchase under 1.403) or went out under it goes back
// under the ST return's CFOP even where the referenced line stated no retained figure (Convênio
// s/nº de 1970, CFOP table: 5.411, 1.411).
TEST(TributosItem, DevolucaoDeMercadoriaSobSTSemValoresRetidos)
{
    TLinhaReferenciada ref;
    ref.Quantidade = C("4");
    ref.Figuras.vProd = C("40");
    ref.Figuras.MercadoriaSobST = true;
    TItemTributos volta;
    volta.Quantidade = C("1");
    const TTributosItem t = CalcularTributosItem(volta, TOperacaoTributos(), &ref);
    const TSubstituicaoDaLinha st = SubstituicaoDaLinha(TItemTributos(), Interna(), t);
    EXPECT_EQ(CFOPDaLinha(5202, st, Interna()), 5411) << "a return to the supplier of goods bought under 1.403";
    EXPECT_EQ(CFOPDaLinha(1202, st, Consumidor()), 1411) << "a customer's return of goods sold under 5.405";
    ref.Figuras.MercadoriaSobST = false;
    EXPECT_EQ(CFOPDaLinha(5202, SubstituicaoDaLinha(TItemTributos(), Interna(), CalcularTributosItem(volta, TOperacaoTributos(), &ref)),
                          Interna()),
              5202);
}
