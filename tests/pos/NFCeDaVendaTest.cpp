#include <gtest/gtest.h>
#include <QRegularExpression>
#include <vector>

#include "App.SQL.h"
#include "Classe.ClienteRecord.h"
#include "Classe.Parametros.h"
#include "Classe.Sistema.h"
#include "CrvException.h"
#include "MarcaAto.h"
#include "NFCeDaVenda.h"
#include "pcnConversao.h"
#include "pcnNFe.h"
#include "pcnNFeW.h"
#include "uSintegra.h"
#include "support/CalculadoraFiscal.h"
#include "support/ColunasDoDocumento.h"
#include "support/EsquemaNFe.h"
#include "support/GTestQt.h"
#include "support/InvariantesFiscais.h"
#include "support/NFeFixture.h"
#include "support/RegrasSefaz.h"
#include "support/TempDatabase.h"
#include "support/ZonaDaMaquina.h"

namespace {

void Exec(const QString& sql, const QVariantHash& p = {}) { caravo::test::ExecComoDono(sql, p); }
Currency M(const char* t) { return Currency::ParseXml(QString::fromLatin1(t)); }
QString C(Currency v) { return v.ToXml(2); }

// Sale 100 (NFC-e 42) of consumer 7 in a normal-regime shop: water (CST 00, valid GTIN, 18 %)
// and soda (CST 60, no GTIN); paid 50,00 cash for 42,30 after a 2,00 surcharge, plus a debit card.
class NFCeDaVendaTest : public caravo::test::TesteComInvariantesFiscais
{
protected:
    void SetUp() override
    {
        for (const char* t : {"VENDAS_ITENS", "VENDAS", "FIN_CARTAO", "FIN_CTARECEBER", "CAD_PRODUTOS_CODBARRAS", "CAD_PRODUTOS",
                              "CAD_CLIENTES",
                              "CONFIG_EMPRESAS"})
            Exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)));
        Exec("INSERT INTO CONFIG_EMPRESAS (EMPRESA, RAZAO_SOCIAL, NOME_FANTASIA, CNPJ, INSC_ESTADUAL, END_ENDERECO, "
             "END_NUMERO, EMD_BAIRRO, END_CEP, TELEFONE, END_IDCIDADE, END_CIDADE, END_UF, END_IDPAIS, END_NOMEPAIS, "
             "REGIME_TRIB, NFE_AMBIENTE) VALUES (1, 'LOJA EXEMPLO LTDA', 'Loja Exemplo', '11222333000181', "
             "'110042490114', 'RUA DAS FLORES', '100', 'CENTRO', '01001-000', '1133334444', 3550308, 'SAO PAULO', 'SP', "
             "1058, 'BRASIL', 3, '1')");
        Exec("INSERT INTO CAD_CLIENTES (CODIGO, NOME, CPF_CNPJ, END_ENDERECO, END_NUMERO, END_BAIRRO, END_CEP, END_CIDADE, "
             "END_UF, END_IDCIDADE) VALUES (7, 'MARIA DA SILVA', '529.982.247-25', 'RUA B', '5', 'CENTRO', '01310-100', "
             "'SAO PAULO', 'SP', 3550308)");
        Exec("INSERT INTO CAD_PRODUTOS (CODIGO, EMPRESA, REFERENCIA, CODIGO_BARRA, DESCRICAO, UNIDADE, ID_CST_ORIGEM, "
             "ID_CST_ICMS, ID_CSOSN_ICMS, ID_CST_PIS, ID_CST_COFINS, INDESCALA, ALIQ_ICMS) VALUES "
             "(1, 1, 'P100', '7891000315507', 'AGUA MINERAL', 'UN', 0, 0, 102, 1, 1, 'S', 18)");
        Exec("INSERT INTO CAD_PRODUTOS (CODIGO, EMPRESA, REFERENCIA, CODIGO_BARRA, DESCRICAO, UNIDADE, ID_CST_ORIGEM, "
             "ID_CST_ICMS, ID_CSOSN_ICMS, ID_CST_PIS, ID_CST_COFINS, INDESCALA) VALUES "
             "(2, 1, 'P200', '123', 'REFRIGERANTE', 'UN', 0, 60, 500, 1, 1, 'S')");
        Exec("INSERT INTO VENDAS (CODIGO, EMPRESA, NUMERO_NOTAFISCAL, SERIE, CFOP, ID_CLIENTE, VALORACRESCIMO, TOTAL_NF, "
             "VALORDINHEIRO, TROCO, VALORCARTAODEBITO) VALUES (100, 1, 42, '3', 5102, 7, 2, 52.30, 42.30, 7.70, 10)");
        Item(1, 1, "AGUA MINERAL", "2", "12.50", "1", "18", "4.32", "03.001.00");
        Item(2, 2, "REFRIGERANTE", "2.5", "10", "0", "0", "0", "03.002.00");
        Exec("INSERT INTO FIN_CARTAO (EMPRESA, IDVENDA, ESPECIE, CARTAO_CNPJ, CARTAO_NSU, CARTAO_BANDEIRA, VALOR, QUITADO) "
             "VALUES (1, 100, 'CARTAO DEBITO', '01.027.058/0001-91', '123456', '2', 10, 'NAO')");
        CarregarParametros();
        Sistema->SetEmpresa(1);
        cliente.GetByID(7);
    }

    static void Item(int item, int produto, const char* desc, const char* qtd, const char* unit, const char* desconto,
                     const char* aliq, const char* icms, const char* cest)
    {
        Exec("INSERT INTO VENDAS_ITENS (CODIGO, ITEM, EMPRESA, ID_PRODUTO, DESCRICAO, UND, QUANTIDADE, VLR_UNIT, "
             "VLR_DESCONTO, NCM, CEST, CFOP, ICMS, VLR_ICMS, PPIS, VPIS, PCOFINS, VCOFINS, IN_VL_FEDERAL, IN_VL_ESTADUAL) "
             "VALUES (100, :I, 1, :P, :D, 'UN', :Q, :U, :DS, '22021000', :CEST, '5102', :A, :V, 0, 0, 0, 0, 1.234, 2.005)",
             {{"I", item}, {"P", produto}, {"D", desc}, {"Q", qtd}, {"U", unit}, {"DS", desconto}, {"A", aliq}, {"V", icms},
              {"CEST", cest}});
    }

    std::unique_ptr<TNFe> Gerar(TContextoNFCe contexto = {}, TTributosNFCe* tributos = nullptr)
    {
        TQueryPtr venda = CriarQuery(), itens = CriarQuery();
        venda->SetSQL(QStringLiteral("SELECT * FROM VENDAS WHERE CODIGO=100"));
        venda->Open();
        itens->SetSQL(QStringLiteral("SELECT * FROM VENDAS_ITENS WHERE CODIGO=100 ORDER BY ITEM"));
        itens->Open();
        auto nfe = std::make_unique<TNFe>();
        const TTributosNFCe t = PreencherNFCeDaVenda(*nfe, 42, *venda, *itens, cliente, contexto);
        if (tributos)
            *tributos = t;
        return nfe;
    }

    // The sale's document as written, paid in cash by its total.
    QByteArray XmlPagoEmDinheiro() { return XmlPagoEmDinheiro(Gerar()); }
    static QByteArray XmlPagoEmDinheiro(std::unique_ptr<TNFe> nfe)
    {
        nfe->pag.Clear();
        TpagCollectionItem& pag = nfe->pag.New();
        pag.tPag = fpDinheiro;
        pag.vPag = nfe->Total.ICMSTot.vNF;
        nfe->infNFe.Versao = 4.0;
        nfe_teste::AssinaturaFicticia(*nfe);
        TNFeW w(nfe.get());
        w.GerarXml();
        return w.Gerador.ArquivoFormatoXML;
    }

    TClienteRecord cliente;
};

TEST_F(NFCeDaVendaTest, BuiltFieldByFieldAndValidInTheSchema)
{
    TTributosNFCe tributos;
    const std::unique_ptr<TNFe> n = Gerar({}, &tributos);
    const TDetCollectionItem& i1 = n->Det.Items(0);
    const TDetCollectionItem& i2 = n->Det.Items(1);
    auto s = [](auto v) { return QString::number(static_cast<long long>(v)); };
    struct Campo
    {
        const char* nome;
        QString obtido, esperado;
    };
    const Campo campos[] = {
        {"mod", s(n->Ide.modelo), "65"},
        {"serie (the sale row's)", s(n->Ide.serie), "3"},
        {"nNF", s(n->Ide.nNF), "42"},
        {"natOp", n->Ide.natOp, "VENDA CONSUMIDOR"},
        {"tpImp", s(n->Ide.tpImp), s(tiNFCe)},
        {"tpEmis", s(n->Ide.tpEmis), s(teNormal)},
        {"indFinal", s(n->Ide.indFinal), s(cfConsumidorFinal)},
        {"emit.CRT", s(n->Emit.CRT), s(crtRegimeNormal)},
        {"dest.CNPJCPF", n->Dest.CNPJCPF, "52998224725"},
        {"dest.xNome", n->Dest.xNome, "MARIA DA SILVA"},
        {"dest.indIEDest", s(n->Dest.indIEDest), s(inNaoContribuinte)},
        {"1.vProd", C(i1.Prod.vProd), "25.00"},
        {"1.vDesc", C(i1.Prod.vDesc), "1.00"},
        {"1.vOutro", C(i1.Prod.vOutro), "1.00"},
        {"1.cEAN", i1.Prod.cEAN, "7891000315507"},
        {"1.CST", s(i1.Imposto.ICMS.CST), s(cst00)},
        {"1.vBC (net of its discount, with its share of the surcharge)", C(i1.Imposto.ICMS.vBC), "25.00"},
        {"1.CEST (CST 00: none)", i1.Prod.CEST, ""},
        {"1.vTotTrib", C(i1.Imposto.vTotTrib), "3.24"},
        {"2.vProd", C(i2.Prod.vProd), "25.00"},
        {"2.vOutro (the remainder)", C(i2.Prod.vOutro), "1.00"},
        {"2.cEAN", i2.Prod.cEAN, "SEM GTIN"},
        {"2.CST", s(i2.Imposto.ICMS.CST), s(cst60)},
        {"2.vBC", C(i2.Imposto.ICMS.vBC), "0.00"},
        {"2.CEST", i2.Prod.CEST, "0300200"},
        {"tot.vBC", C(n->Total.ICMSTot.vBC), "25.00"},
        {"tot.vICMS", C(n->Total.ICMSTot.vICMS), "4.50"},
        {"tot.vProd", C(n->Total.ICMSTot.vProd), "50.00"},
        {"tot.vDesc", C(n->Total.ICMSTot.vDesc), "1.00"},
        {"tot.vOutro", C(n->Total.ICMSTot.vOutro), "2.00"},
        {"tot.vNF (the sale's total)", C(n->Total.ICMSTot.vNF), "51.00"},
        {"pag", s(n->pag.Count()), "2"},
        {"cash tPag", s(n->pag.Items(0).tPag), s(fpDinheiro)},
        {"cash vPag (handed over)", C(n->pag.Items(0).vPag), "50.00"},
        {"card tPag", s(n->pag.Items(1).tPag), s(fpCartaoDebito)},
        {"card vPag", C(n->pag.Items(1).vPag), "10.00"},
        {"card CNPJ", n->pag.Items(1).CNPJ, "01027058000191"},
        {"card cAut", n->pag.Items(1).cAut, "123456"},
        {"card tpIntegra", s(n->pag.Items(1).tpIntegra), s(tiPagNaoIntegrado)},
        {"vTroco", C(n->pag.vTroco), "7.70"},
        {"IBPT federal", C(tributos.Federal), "2.46"},
        {"IBPT state", C(tributos.Estadual), "4.02"},
    };
    for (const Campo& f : campos)
        EXPECT_EQ(f.obtido, f.esperado) << f.nome;

    n->infNFe.Versao = 4.0;
    nfe_teste::AssinaturaFicticia(*n);
    TNFeW w(n.get());
    w.GerarXml();
    EXPECT_EQ(w.Gerador.ListaDeAlertas.join('\n'), QString());
    EXPECT_EQ(caravo::test::ErrosDeEsquema(w.Gerador.ArquivoFormatoXML, caravo::test::EsquemaNFe400()), QString());
}

// What the document's groups matching `grupos` state of `tag`, in the document's order.
QStringList DosGrupos(const QByteArray& xml, const QString& grupos, const char* tag)
{
    QStringList r;
    const QString texto = QString::fromUtf8(xml);
    const QRegularExpression grupo(grupos, QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpression valor(QStringLiteral("<%1>([^<]*)</%1>").arg(QLatin1String(tag)));
    for (auto g = grupo.globalMatch(texto); g.hasNext();)
        if (const auto v = valor.match(g.next().captured(0)); v.hasMatch())
            r << v.captured(1);
    return r;
}

// What the document's ICMS groups state of `tag`: each line's that has one, then the total's.
QStringList DoICMS(const QByteArray& xml, const char* tag)
{
    return DosGrupos(xml, QStringLiteral("<ICMS>.*?</ICMS>|<ICMSTot>.*?</ICMSTot>"), tag);
}

// What the lines' PIS and COFINS groups state of `tag`.
QStringList DoPISCOFINS(const QByteArray& xml, const char* tag)
{
    return DosGrupos(xml, QStringLiteral("<PIS>.*?</PIS>|<COFINS>.*?</COFINS>"), tag);
}

// Every figure of a line comes from the product's tax settings, the line's value net of its
// discounts and its share of the sale's surcharge: the ICMS base takes the surcharge, PIS and COFINS
// are on the line's revenue (net value with its surcharge) less the ICMS it states (DL 1.598/1977
// art. 12; RE 574.706), as on the NF-e; a consumer bears no ST, whatever the goods' situation (ST is
// the tax of the buyer's resale: LC 87/1996 art. 6º, 8º II); goods withheld before state no own
// ICMS; the totals are the lines' sums and vNF follows the schema.
TEST_F(NFCeDaVendaTest, EachLineTaxedByTheProductAndTheTotalsAreTheirSums)
{
    struct Linha
    {
        const char* unit;
        const char* desconto;
    };
    struct Caso
    {
        const char* nome;
        int cst;
        const char* mva;
        std::vector<Linha> linhas;
        const char* acrescimo;
        const char* descontoVenda; // the sale's discount, its lines' own included
        QStringList vBC, vICMS;    // per line that has one, then the total
        QStringList vBCST, vST;    // the lines' ST base and tax, then the total's
        QStringList baseContribuicoes, vPIS, vCOFINS; // per line: PIS, COFINS
        const char* vNF;
    };
    const Caso casos[] = {
        {"surcharge in the base", 0, "0", {{"25", "0"}}, "1", "0", {"26.00", "26.00"}, {"4.68", "4.68"}, {"0.00"}, {},
         {"21.32", "21.32"}, {"0.35", "0.35"}, {"1.62", "1.62"}, "26.00"},
        {"line discount: PIS/COFINS on the net less ICMS", 0, "0", {{"75", "7.5"}}, "0", "7.5", {"67.50", "67.50"},
         {"12.15", "12.15"}, {"0.00"}, {}, {"55.35", "55.35"}, {"0.91", "0.91"}, {"4.21", "4.21"}, "67.50"},
        {"surcharge and sale discount shared by value", 0, "0", {{"30", "0"}, {"10", "0"}}, "2", "4",
         {"28.50", "9.50", "38.00"}, {"5.13", "1.71", "6.84"}, {"0.00"}, {}, {"23.37", "23.37", "7.79", "7.79"},
         {"0.39", "0.13", "0.52"}, {"1.78", "0.59", "2.37"}, "38.00"},
        // the line states CST 00: no ST group at all (SEFAZ's 766), only the total's zero base
        {"CST 10: no ST to a consumer", 10, "40", {{"100", "0"}}, "0", "0", {"100.00", "100.00"}, {"18.00", "18.00"},
         {"0.00"}, {}, {"82.00", "82.00"}, {"1.35", "1.35"}, {"6.23", "6.23"}, "100.00"},
        {"CST 60: no own ICMS", 60, "0", {{"10", "0"}}, "0", "0", {"0.00"}, {"0.00"}, {"0.00"}, {}, {"10.00", "10.00"},
         {"0.17", "0.17"}, {"0.76", "0.76"}, "10.00"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        Exec("DELETE FROM VENDAS_ITENS");
        Exec("UPDATE VENDAS SET VALORACRESCIMO = :A, VLR_DESCONTO = :D WHERE CODIGO = 100",
             {{"A", c.acrescimo}, {"D", c.descontoVenda}});
        Exec("UPDATE CAD_PRODUTOS SET ID_CST_ICMS = :CST, ALIQ_ICMS = 18, ALIQ_ICMS1 = :MVA, ALIQ_PIS = 1.65, "
             "ALIQ_COFINS = 7.6 WHERE CODIGO = 1",
             {{"CST", c.cst}, {"MVA", c.mva}});
        int n = 0;
        for (const Linha& l : c.linhas) {
            ++n;
            // the row's own rates are not what the document reads
            Exec("INSERT INTO VENDAS_ITENS (CODIGO, ITEM, EMPRESA, ID_PRODUTO, DESCRICAO, UND, QUANTIDADE, VLR_UNIT, "
                 "VLR_DESCONTO, NCM, CEST, CFOP, ICMS, VLR_ICMS, PPIS, VPIS, PCOFINS, VCOFINS) "
                 "VALUES (100, :I, 1, 1, 'ITEM', 'UN', 1, :U, :DS, '22021000', '0300100', '5102', 12, 0, 0, 0, 0, 0)",
                 {{"I", n}, {"U", l.unit}, {"DS", l.desconto}});
        }
        const QByteArray xml = XmlPagoEmDinheiro();
        EXPECT_EQ(DoICMS(xml, "vBC"), c.vBC);
        EXPECT_EQ(DoICMS(xml, "vICMS"), c.vICMS);
        EXPECT_EQ(DoICMS(xml, "vBCST"), c.vBCST);
        EXPECT_EQ(DoICMS(xml, "vICMSST"), c.vST);
        EXPECT_EQ(DoPISCOFINS(xml, "vBC"), c.baseContribuicoes);
        EXPECT_EQ(DosGrupos(xml, QStringLiteral("<PIS>.*?</PIS>|<ICMSTot>.*?</ICMSTot>"), "vPIS"), c.vPIS);
        EXPECT_EQ(DosGrupos(xml, QStringLiteral("<COFINS>.*?</COFINS>|<ICMSTot>.*?</ICMSTot>"), "vCOFINS"), c.vCOFINS);
        EXPECT_EQ(DoICMS(xml, "vNF"), QStringList{QString::fromLatin1(c.vNF)});
        EXPECT_EQ(caravo::test::ErrosNosDoisPacotes(xml), QString());
    }
}

// The ICMS base is what the consumer pays for each line: its value net of its own discount and of
// its share of the sale's; the tax is the rate on that base, the total the sum of the lines.
TEST_F(NFCeDaVendaTest, IcmsBaseNetOfTheDiscounts)
{
    struct Linha
    {
        const char* qtd;
        const char* unit;
        const char* desconto;
        int cst;
    };
    struct Caso
    {
        const char* nome;
        std::vector<Linha> linhas;
        const char* descontoVenda; // the sale's discount, its lines' own included
        QStringList vBC, vICMS;     // per line, then the total
        const char* vNF;
    };
    const Caso casos[] = {
        {"line discount", {{"1", "75", "7.5", 0}}, "7.5", {"67.50", "67.50"}, {"12.15", "12.15"}, "67.50"},
        {"sale discount spread by value", {{"1", "30", "0", 0}, {"1", "10", "0", 0}}, "4",
         {"27.00", "9.00", "36.00"}, {"4.86", "1.62", "6.48"}, "36.00"},
        {"both", {{"1", "30", "3", 0}, {"1", "10", "0", 0}}, "5", {"25.50", "9.50", "35.00"}, {"4.59", "1.71", "6.30"}, "35.00"},
        {"rounding to the cent, remainder on the last", {{"1", "3.33", "0", 0}, {"1", "3.33", "0", 0}, {"1", "3.33", "0", 0}}, "1",
         {"3.00", "3.00", "2.99", "8.99"}, {"0.54", "0.54", "0.54", "1.62"}, "8.99"},
        {"withheld before (CST 60): no base", {{"2", "12.5", "1", 0}, {"1", "10", "0", 60}}, "1", {"24.00", "24.00"},
         {"4.32", "4.32"}, "34.00"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        Exec("DELETE FROM VENDAS_ITENS");
        Exec("UPDATE VENDAS SET VALORACRESCIMO = 0, VLR_DESCONTO = :D WHERE CODIGO = 100", {{"D", c.descontoVenda}});
        int n = 0;
        for (const Linha& l : c.linhas) {
            ++n;
            Exec("INSERT INTO VENDAS_ITENS (CODIGO, ITEM, EMPRESA, ID_PRODUTO, DESCRICAO, UND, QUANTIDADE, VLR_UNIT, "
                 "VLR_DESCONTO, NCM, CFOP, ICMS, VLR_ICMS, PPIS, VPIS, PCOFINS, VCOFINS) "
                 "VALUES (100, :I, 1, :P, 'ITEM', 'UN', :Q, :U, :DS, '22021000', '5102', 18, 0, 0, 0, 0, 0)",
                 {{"I", n}, {"P", l.cst == 60 ? 2 : 1}, {"Q", l.qtd}, {"U", l.unit}, {"DS", l.desconto}});
        }
        const QByteArray xml = XmlPagoEmDinheiro();
        EXPECT_EQ(DoICMS(xml, "vBC"), c.vBC);
        EXPECT_EQ(DoICMS(xml, "vICMS"), c.vICMS);
        EXPECT_EQ(DoICMS(xml, "vNF"), QStringList{QString::fromLatin1(c.vNF)});
        EXPECT_EQ(caravo::test::ErrosNosDoisPacotes(xml), QString());
    }
}

// Record 61 of the Sintegra file states the ICMS base and tax the period's NFC-e state: the line
// of 75,00 with 7,50 off, sold through the counter's own routine, then kept by its document.
TEST_F(NFCeDaVendaTest, SintegraRepeatsTheIcmsTheDocumentStates)
{
    Exec("DELETE FROM VENDAS_ITENS");
    Exec("UPDATE VENDAS SET VALORACRESCIMO = 0, VLR_DESCONTO = 7.5, MODELO = '65', EMISSAO = '2026-12-10' WHERE CODIGO = 100");
    Exec("UPDATE CAD_PRODUTOS SET PRC_VENDA = 75, ALIQ_ICMS = 18, ID_NCM = '22021000' WHERE CODIGO = 1");
    Exec("DELETE FROM CAD_IBPT");
    Exec("INSERT INTO CAD_IBPT (ID, EXTIPI, ALIQ_NACIONAL, ALIQ_IMPORTADO, ALIQ_ESTADUAL, ALIQ_MUNICIPAL) "
         "VALUES ('22021000', '', 0, 0, 0, 0)");
    TQueryPtr produto = CriarQuery();
    produto->SetSQL(QStringLiteral("SELECT * FROM CAD_PRODUTOS WHERE CODIGO = 1"));
    produto->Open();
    {
        const TMarcaAto ato(*ConexaoPrincipal(), QStringLiteral("VendaBalcao"), 1, 1, 100);
        ASSERT_TRUE(InserirItemVenda(1, 100, 1, M("1"), *produto, Currency(), M("10")));
    }
    const std::unique_ptr<TNFe> nfe = Gerar();
    {
        const TMarcaAto ato(*ConexaoPrincipal(), QStringLiteral("EmissaoNFCe"), 1, 1, 100);
        GravarTributacaoItensVenda(*ConexaoPrincipal(), 100, *nfe);
    }
    Exec("UPDATE VENDAS SET NFE_SITUACAOCODIGO = '100' WHERE CODIGO = 100");
    const TICMSTot& t = nfe->Total.ICMSTot;
    EXPECT_EQ(C(t.vBC), "67.50");
    EXPECT_EQ(C(t.vICMS), "12.15");

    TParametrosSintegra p;
    p.Inicio = QDate(2026, 12, 1);
    p.Fim = QDate(2026, 12, 31);
    const QStringList r61 = GerarLinhasSintegra(p).filter(QRegularExpression(QStringLiteral("^61(?!R)")));
    ASSERT_EQ(r61.size(), 1);
    const auto centavos = [](Currency v) { return QString::number(v.ToXml(2).remove(u'.').toLongLong()); };
    EXPECT_EQ(QString::number(r61[0].mid(70, 13).toLongLong()), centavos(t.vBC)) << r61[0].toStdString();
    EXPECT_EQ(QString::number(r61[0].mid(83, 12).toLongLong()), centavos(t.vICMS)) << r61[0].toStdString();
    Exec("UPDATE VENDAS SET NFE_SITUACAOCODIGO = NULL, MODELO = NULL WHERE CODIGO = 100"); // no document really issued
}

// Every column of the sale and its lines that the NFC-e states, as the writer itself shows by
// building the document again with each column changed in turn, is refused to any writer but the
// owner once the document is signed: a column the writer starts to read is found and checked too.
TEST_F(NFCeDaVendaTest, EveryColumnTheDocumentStatesIsTheOwners)
{
    Exec("UPDATE VENDAS SET VLR_PIX = 1, SERIE = '3', ID_CAIXA = 1 WHERE CODIGO = 100");
    Exec("UPDATE VENDAS_ITENS SET SN_ALIQCREDITO = 1, SN_VCREDITO = 1");
    const auto gerar = [this](int codigo) {
        TQueryPtr venda = CriarQuery(), itens = CriarQuery();
        venda->SetSQL(QStringLiteral("SELECT * FROM VENDAS WHERE CODIGO=:C"));
        venda->ParamByName(QStringLiteral("C")).SetAsInteger(codigo);
        venda->Open();
        itens->SetSQL(QStringLiteral("SELECT * FROM VENDAS_ITENS WHERE CODIGO=:C ORDER BY ITEM"));
        itens->ParamByName(QStringLiteral("C")).SetAsInteger(codigo);
        itens->Open();
        TNFe nfe;
        PreencherNFCeDaVenda(nfe, 42, *venda, *itens, cliente);
        nfe.infNFe.Versao = 4.0;
        TNFeW w(&nfe);
        w.GerarXml();
        return w.Gerador.ArquivoFormatoXML;
    };
    QList<caravo::test::TColunaDoDocumento> diz = caravo::test::ColunasQueODocumentoDiz("VENDAS", 100, 900, gerar);
    diz += caravo::test::ColunasQueODocumentoDiz("VENDAS_ITENS", 100, 900, gerar);
    QStringList nomes;
    for (const auto& c : diz)
        nomes.append(c.Tabela + '.' + c.Coluna);
    for (const char* c : {"VENDAS.TROCO", "VENDAS.VALORACRESCIMO", "VENDAS.SERIE", "VENDAS_ITENS.DESCRICAO", "VENDAS_ITENS.CEST",
                          "VENDAS_ITENS.IN_VL_FEDERAL"})
        EXPECT_TRUE(nomes.contains(QString::fromLatin1(c))) << c << " in " << nomes.join(' ').toStdString();

    diz.append({"VENDAS", "ID_CAIXA", "ID_CAIXA + 1"}); // the register its cash went to
    caravo::test::CopiarVenda(100, 901);
    caravo::test::ExecComoDono("UPDATE VENDAS SET NFE_ASSINADO = 'SIM', "
                               "NFE_CHAVEACESSO = '35261211222333000181650030000000421000000010' WHERE CODIGO = 901");
    EXPECT_EQ(caravo::test::ColunasNaoGuardadas(diz, 901).join('\n'), QString());
    caravo::test::ExecComoDono("DELETE FROM VENDAS_ITENS WHERE CODIGO = 901");
    caravo::test::ExecComoDono("DELETE FROM VENDAS WHERE CODIGO = 901");
}

// The GTIN comes from the product's own column or, failing that, from its barcode grid (where the
// product form keeps the codes typed in); only a valid GTIN is carried, in both EAN fields.
TEST_F(NFCeDaVendaTest, GtinFromTheColumnOrTheBarcodeGrid)
{
    struct Caso
    {
        const char* coluna;
        std::vector<const char*> grade;
        const char* esperado;
    };
    const Caso casos[] = {
        {"", {"7894900011517"}, "7894900011517"},
        {"123", {"2000000000008", "7894900011518", "7894900011517"}, "7894900011517"}, // in-store, bad digit, GTIN
        {"", {"2000000000008"}, "SEM GTIN"},
        {"7891000315507", {"7894900011517"}, "7891000315507"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.esperado);
        Exec("DELETE FROM CAD_PRODUTOS_CODBARRAS");
        Exec("UPDATE CAD_PRODUTOS SET CODIGO_BARRA = :B WHERE CODIGO = 2", {{"B", c.coluna}});
        for (const char* codigo : c.grade)
            Exec("INSERT INTO CAD_PRODUTOS_CODBARRAS (ID_PRODUTO, COD_BARRAS) VALUES (2, :C)", {{"C", codigo}});
        const std::unique_ptr<TNFe> n = Gerar();
        EXPECT_EQ(n->Det.Items(1).Prod.cEAN, c.esperado);
        EXPECT_EQ(n->Det.Items(1).Prod.cEANTrib, c.esperado);
    }
}

TEST_F(NFCeDaVendaTest, OfflineAndUnknownTaxCodes)
{
    TContextoNFCe offline;
    offline.Contingencia = true;
    const std::unique_ptr<TNFe> n = Gerar(offline);
    EXPECT_EQ(n->Ide.tpEmis, teOffLine);
    EXPECT_EQ(n->Ide.xJust, "ERRO ACESSO WEBSERVICE");

    struct Caso
    {
        const char* coluna;
        int valor;
        int regime;
        const char* mensagem;
    };
    const Caso casos[] = {
        {"ID_CST_ICMS", 11, 3, "Situação tributária \"11\" desconhecida."},
        {"ID_CSOSN_ICMS", 999, 1, "Situação tributária no simples nacional \"999\" desconhecida."},
        {"ID_CST_PIS", 77, 3, "Situação tributária do PIS \"77\" desconhecida."},
        {"ID_CST_COFINS", 77, 3, "Situação tributária do COFINS \"77\" desconhecida."},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.coluna);
        Exec(QStringLiteral("UPDATE CAD_PRODUTOS SET %1 = :V WHERE CODIGO = 2").arg(QLatin1String(c.coluna)), {{"V", c.valor}});
        Parametros->Empresa.REGIME_TRIB = c.regime;
        EXPECT_EQ(MensagemDeErro([&] { Gerar(); }), QString::fromUtf8(c.mensagem));
        Exec("UPDATE CAD_PRODUTOS SET ID_CST_ICMS = 60, ID_CSOSN_ICMS = 500, ID_CST_PIS = 1, ID_CST_COFINS = 1 WHERE CODIGO = 2");
    }
}

// Only "0" and "1" name an environment; an empty, NULL or unknown setting never builds a document
// (it would otherwise be taken as production).
TEST_F(NFCeDaVendaTest, EnvironmentOnlyFromItsSetting)
{
    const struct {
        QVariant valor;
        int tpAmb;  // -1: refused
    } casos[] = {{QStringLiteral("0"), taProducao}, {QStringLiteral("1"), taHomologacao}, {QVariant(), -1},
                 {QStringLiteral(""), -1},        {QStringLiteral(" "), -1},          {QStringLiteral("2"), -1}};
    for (const auto& c : casos) {
        SCOPED_TRACE(c.valor.toString().toStdString());
        Exec("UPDATE CONFIG_EMPRESAS SET NFE_AMBIENTE = :A", {{"A", c.valor}});
        CarregarParametros();
        if (c.tpAmb >= 0) {
            EXPECT_EQ(Gerar()->Ide.tpAmb, c.tpAmb);
            continue;
        }
        const QString erro = MensagemDeErro([&] { Gerar(); });
        EXPECT_TRUE(erro.contains(QStringLiteral("ambiente da NF-e/NFC-e"))) << erro.toStdString();
    }
}

// The issue's time is the shop's state's clock with its offset, on a machine kept in UTC: the
// states' legal zones (Lei 12.876/2013: AC -05:00; AM, MT, MS, RO, RR -04:00; the rest -03:00),
// no summer time since Decreto 9.772/2019. Offline, the entry into contingency is that moment.
TEST_F(NFCeDaVendaTest, TimesOnTheShopsStateClockWhateverTheMachinesZone)
{
    const caravo::test::ZonaDaMaquina utc("UTC");
    const struct {
        const char* uf;
        int minutos;
        const char* texto;
    } casos[] = {{"SP", -180, "-03:00"}, {"AC", -300, "-05:00"}, {"AM", -240, "-04:00"}, {"MS", -240, "-04:00"},
                 {"RS", -180, "-03:00"}, {"PE", -180, "-03:00"}};
    TContextoNFCe offline;
    offline.Contingencia = true;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.uf);
        Exec("UPDATE CONFIG_EMPRESAS SET END_UF = :U", {{"U", QString::fromLatin1(c.uf)}});
        CarregarParametros();
        const QDateTime antes = QDateTime::currentDateTimeUtc().addSecs(-1);
        std::unique_ptr<TNFe> n = Gerar(offline);
        const QDateTime depois = QDateTime::currentDateTimeUtc().addSecs(1);
        ASSERT_TRUE(n->Ide.dEmi.TemFuso);
        EXPECT_EQ(n->Ide.dEmi.FusoMinutos, c.minutos);
        // the wall clock less its offset is the instant of the issue
        const QDateTime parede = DeTDateTime(n->Ide.dEmi.Valor);
        const QDateTime instante = QDateTime(parede.date(), parede.time(), Qt::UTC).addSecs(-60 * c.minutos);
        EXPECT_TRUE(instante >= antes && instante <= depois)
            << instante.toString(Qt::ISODate).toStdString() << " " << antes.toString(Qt::ISODate).toStdString();

        const QString xml = QString::fromUtf8(XmlPagoEmDinheiro(std::move(n)));
        static const QRegularExpression dh(QStringLiteral("<(dhEmi|dhSaiEnt|dhCont)>([^<]+)</"));
        QMap<QString, QString> lidos;
        for (auto it = dh.globalMatch(xml); it.hasNext();) {
            const auto m = it.next();
            lidos.insert(m.captured(1), m.captured(2));
        }
        ASSERT_EQ(lidos.size(), 2) << xml.toStdString();  // an NFC-e states no exit
        EXPECT_TRUE(lidos.value("dhEmi").endsWith(QLatin1String(c.texto))) << lidos.value("dhEmi").toStdString();
        EXPECT_EQ(lidos.value("dhCont"), lidos.value("dhEmi"));
    }
}

// A credit card in instalments is a payment over time; one instalment and the debit card are on
// sight (indPag, MOC 7.0 field YA01b: 0 "pagamento à vista", 1 "pagamento a prazo"; NT 2016.002).
TEST_F(NFCeDaVendaTest, CardInInstalmentsIsPaidOverTime)
{
    for (int parcela = 1; parcela <= 3; ++parcela)
        Exec("INSERT INTO FIN_CARTAO (EMPRESA, IDVENDA, ESPECIE, CARTAO_CNPJ, CARTAO_NSU, CARTAO_BANDEIRA, VALOR, QUITADO, "
             "PARCELA) VALUES (1, 100, 'CARTAO CREDITO', '01.027.058/0001-91', '777', '1', 10, 'NAO', :P)",
             {{"P", parcela}});
    Exec("INSERT INTO FIN_CARTAO (EMPRESA, IDVENDA, ESPECIE, CARTAO_CNPJ, CARTAO_NSU, CARTAO_BANDEIRA, VALOR, QUITADO, "
         "PARCELA) VALUES (1, 100, 'CARTAO CREDITO', '01.027.058/0001-91', '888', '1', 5, 'NAO', 1)");
    const std::unique_ptr<TNFe> n = Gerar();
    QMap<QString, std::pair<int, QString>> cartoes;  // cAut -> tPag, indPag
    for (int k = 0; k < n->pag.Count(); ++k)
        if (!n->pag.Items(k).cAut.isEmpty())
            cartoes.insert(n->pag.Items(k).cAut,
                           {int(n->pag.Items(k).tPag), IndicadorPagamentoToStr(n->pag.Items(k).indPag)});
    ASSERT_EQ(cartoes.size(), 3);
    EXPECT_EQ(cartoes.value("777"), std::make_pair(int(fpCartaoCredito), QStringLiteral("1")));  // 3 x 10,00
    EXPECT_EQ(cartoes.value("888"), std::make_pair(int(fpCartaoCredito), QStringLiteral("0")));
    EXPECT_EQ(cartoes.value("123456"), std::make_pair(int(fpCartaoDebito), QStringLiteral("0")));
}

// The approximate burden of each origin, the line sold through the counter's own routine: the
// federal rate of imported goods for foreign goods and for goods made here with more than 40 % or
// 70 % imported content, whose import taxes are in their price (Lei 12.741/2012 art. 1º; origins
// 1-8 as Ajuste SINIEF 20/2012 and Res. SF 13/2012 define them); the national rate otherwise.
TEST_F(NFCeDaVendaTest, ApproximateBurdenByTheGoodsOrigin)
{
    Exec("DELETE FROM VENDAS_ITENS");
    Exec("DELETE FROM CAD_IBPT");
    Exec("INSERT INTO CAD_IBPT (ID, EXTIPI, ALIQ_NACIONAL, ALIQ_IMPORTADO, ALIQ_ESTADUAL, ALIQ_MUNICIPAL) "
         "VALUES ('85171231', '', 13.45, 21.37, 18, 0)");
    const QSet<int> importado = {1, 2, 3, 6, 7, 8};
    for (int origem = 0; origem <= 8; ++origem)
        Exec("INSERT INTO CAD_PRODUTOS (CODIGO, EMPRESA, REFERENCIA, DESCRICAO, UNIDADE, ID_CST_ORIGEM, ID_CST_ICMS, "
             "ID_CSOSN_ICMS, ID_CST_PIS, ID_CST_COFINS, INDESCALA, ALIQ_ICMS, ID_NCM, PRC_VENDA) VALUES "
             "(:C, 1, :R, 'TELEFONE', 'UN', :O, 0, 102, 1, 1, 'S', 18, '85171231', 200)",
             {{"C", 10 + origem}, {"R", QStringLiteral("T%1").arg(origem)}, {"O", origem}});
    {
        const TMarcaAto ato(*ConexaoPrincipal(), QStringLiteral("VendaBalcao"), 1, 1, 100);
        for (int origem = 0; origem <= 8; ++origem) {
            TQueryPtr produto = CriarQuery();
            produto->SetSQL(QStringLiteral("SELECT * FROM CAD_PRODUTOS WHERE CODIGO = :C"));
            produto->ParamByName(QStringLiteral("C")).SetAsInteger(10 + origem);
            produto->Open();
            ASSERT_TRUE(InserirItemVenda(1, 100, origem + 1, M("1"), *produto, Currency(), Currency()));
        }
    }
    // the rates as the table holds them, read apart from the program
    TQueryPtr ibpt = CriarQuery();
    ibpt->SetSQL(QStringLiteral("SELECT ALIQ_NACIONAL, ALIQ_IMPORTADO, ALIQ_ESTADUAL FROM CAD_IBPT WHERE ID = '85171231'"));
    ibpt->Open();
    const std::unique_ptr<TNFe> n = Gerar();
    ASSERT_EQ(n->Det.Count(), 9);
    for (int origem = 0; origem <= 8; ++origem) {
        SCOPED_TRACE(origem);
        const Currency federal = ibpt->FieldByName(importado.contains(origem) ? QStringLiteral("ALIQ_IMPORTADO")
                                                                              : QStringLiteral("ALIQ_NACIONAL"))
                                     .AsCurrency();
        const Currency estadual = ibpt->FieldByName(QStringLiteral("ALIQ_ESTADUAL")).AsCurrency();
        // 200,00 sold: each share to the cent
        const Currency esperado = (federal * Currency(2)).Arredondar(2, Currency::Arredondamento::MeioLongeDoZero) +
                                  (estadual * Currency(2)).Arredondar(2, Currency::Arredondamento::MeioLongeDoZero);
        EXPECT_EQ(C(n->Det.Items(origem).Imposto.vTotTrib), C(esperado));
    }
}

} // namespace

// A company over the simples nacional's sublimit (CRT 2) states its lines by the CST table as the
// normal regime does; only CRT 1 states CSOSN (contributor's manual, fields C21 CRT and N12a CSOSN).
TEST_F(NFCeDaVendaTest, AcimaDoSublimiteUsaATabelaDeCST)
{
    Exec("UPDATE CAD_PRODUTOS SET ID_CST_ICMS = 60, ID_CSOSN_ICMS = 500 WHERE CODIGO = 2");
    for (const int regime : {1, 2, 3}) {
        SCOPED_TRACE(regime);
        Parametros->Empresa.REGIME_TRIB = regime;
        const std::unique_ptr<TNFe> n = Gerar();
        const TICMS& icms = n->Det.Items(1).Imposto.ICMS;
        if (regime == 1)
            EXPECT_EQ(icms.CSOSN, csosn500);
        else
            EXPECT_EQ(icms.CST, cst60);
    }
}

// A consumer's NFC-e states no situation of ST or of the simples' credit (contributor's manual,
// rejections 766 and 383): ST is the tax of a resale the consumer never makes (LC 87/1996 art. 6º,
// 8º II) and the credit is a reseller's (LC 123/2006 art. 23); the line states the same situation
// without them.
TEST_F(NFCeDaVendaTest, SituacaoSemSTNemCreditoAoConsumidor)
{
    const struct
    {
        int regime, cst, csosn;
        TpcnCSTIcms cstEsperado;
        TpcnCSOSNIcms csosnEsperado;
    } casos[] = {
        {3, 10, 0, cst00, csosnVazio}, {3, 30, 0, cst40, csosnVazio}, {3, 70, 0, cst20, csosnVazio},
        {3, 0, 0, cst00, csosnVazio},  {3, 60, 0, cst60, csosnVazio}, {1, 0, 101, cst00, csosn102},
        {1, 0, 201, cst00, csosn102},  {1, 0, 202, cst00, csosn102},  {1, 0, 203, cst00, csosn103},
        {1, 0, 102, cst00, csosn102},  {1, 0, 500, cst00, csosn500},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(testing::Message() << c.regime << " " << c.cst << " " << c.csosn);
        Parametros->Empresa.REGIME_TRIB = c.regime;
        Exec("UPDATE CAD_PRODUTOS SET ID_CST_ICMS = :CST, ID_CSOSN_ICMS = :CSOSN, ALIQ_ICMS1 = 40 WHERE CODIGO = 2",
             {{"CST", c.cst}, {"CSOSN", c.csosn == 0 ? 102 : c.csosn}});
        const std::unique_ptr<TNFe> n = Gerar();
        const TICMS& icms = n->Det.Items(1).Imposto.ICMS;
        if (c.regime == 1)
            EXPECT_EQ(icms.CSOSN, c.csosnEsperado);
        else
            EXPECT_EQ(icms.CST, c.cstEsperado);
        EXPECT_EQ(icms.vBCST, Currency());
    }
}

// A shop in the simple national states on its NFC-e what every document of its states (Res. CGSN
// 140/2018 art. 59 §4º I and II), over the sublimit too; the credit text never, even for goods of
// CSOSN 101 at a credit rate: the credit is a buyer's who resells (LC 123/2006 art. 23 §1º) and the
// NFC-e's buyer is a final consumer (rejections 716 and 383). A normal-regime shop states nothing.
TEST_F(NFCeDaVendaTest, DeclaracoesDoSimplesSemOTextoDoCredito)
{
    const QString declaracoes = QStringLiteral(
        "DOCUMENTO EMITIDO POR ME OU EPP OPTANTE PELO SIMPLES NACIONAL. NAO GERA DIREITO A CREDITO FISCAL DE IPI.");
    Exec("UPDATE CAD_PRODUTOS SET ID_CSOSN_ICMS = 101 WHERE CODIGO = 2");
    Parametros->Empresa.REGIME_TRIBALIQ = 2.56;
    const struct {
        int regime;
        bool declara;
    } casos[] = {{1, true}, {2, true}, {3, false}};
    for (const auto& c : casos) {
        SCOPED_TRACE(c.regime);
        Parametros->Empresa.REGIME_TRIB = c.regime;
        std::unique_ptr<TNFe> n = Gerar();
        EXPECT_EQ(n->InfAdic.infCpl, c.declara ? declaracoes : QString());
        EXPECT_EQ(n->Det.Items(1).Imposto.ICMS.vCredICMSSN, Currency());
        const QString xml = QString::fromUtf8(XmlPagoEmDinheiro(std::move(n)));
        EXPECT_EQ(xml.contains(QStringLiteral("<infCpl>")), c.declara);
        EXPECT_FALSE(xml.contains(QStringLiteral("vCredICMSSN")));
        EXPECT_EQ(caravo::test::ErrosDeEsquema(xml.toUtf8(), caravo::test::EsquemaNFe400()), QString());
        EXPECT_EQ(caravo::test::JulgarNFe(xml.toUtf8()).xMotivo, QString());
    }
}

// A fuel sale states the product's ANP code and the ANP's description of it (LA03 descANP is
// required beside cProdANP in the NF-e 4.00 schema); a product given the code takes the
// description kept under it.
TEST_F(NFCeDaVendaTest, FuelLineStatesTheAnpDescriptionAndIsValid)
{
    Exec("UPDATE OR INSERT INTO CAD_ANP (CODIGO, DESCRICAO) VALUES ('320102001', 'GASOLINA C COMUM') MATCHING (CODIGO)");
    Exec("UPDATE CAD_PRODUTOS SET ID_ANP = '320102001' WHERE CODIGO = 1");
    Exec("UPDATE VENDAS SET CFOP = 5656 WHERE CODIGO = 100");
    const std::unique_ptr<TNFe> n = Gerar();
    EXPECT_EQ(n->Det.Items(0).Prod.comb.cProdANP, 320102001);
    EXPECT_EQ(n->Det.Items(0).Prod.comb.descANP, QStringLiteral("GASOLINA C COMUM"));
    n->infNFe.Versao = 4.0;
    nfe_teste::AssinaturaFicticia(*n);
    TNFeW w(n.get());
    w.GerarXml();
    EXPECT_EQ(caravo::test::ErrosDeEsquema(w.Gerador.ArquivoFormatoXML, caravo::test::EsquemaNFe400()), QString());
}

namespace {

// The sale's two lines for the tests' own calculator: the water as `agua` has it, the soda of CST 60
// (no purchase with retained ST), both with PIS and COFINS 01 at 1,65 / 7,60.
QList<caravo::test::ItemFiscal> LinhasParaACalculadora(caravo::test::ProdutoFiscal agua)
{
    caravo::test::ProdutoFiscal refrigerante;
    refrigerante.cst = 60;
    for (caravo::test::ProdutoFiscal* p : {&agua, &refrigerante}) {
        p->cstPis = p->cstCofins = 1;
        p->aliquotaPis = M("1.65");
        p->aliquotaCofins = M("7.6");
    }
    return {caravo::test::ItemFiscal{agua, false, {}, false, {}}, caravo::test::ItemFiscal{refrigerante, false, {}, false, {}}};
}

caravo::test::OperacaoFiscal Balcao()
{
    caravo::test::OperacaoFiscal op;
    op.contribuinte = false;
    op.consumidorFinal = true;
    return op;
}

} // namespace

// Deferral (CST 51) and suspension (CST 50) carry the tax to a later stage between contributors: a
// consumer's document states the exit taxed in full, 00 or 20 with the product's reduced base
// (LC 87/1996 art. 12 I); SEFAZ refuses both on an NFC-e (NT 2015.002, rejection 766).
TEST_F(NFCeDaVendaTest, SemDiferimentoNemSuspensaoNoBalcao)
{
    Exec("UPDATE CAD_PRODUTOS SET ALIQ_PIS = 1.65, ALIQ_COFINS = 7.6");
    const struct
    {
        int cst;
        const char* reducao;
        const char* grupo;
        const char* vBC;
        const char* vICMS;
    } casos[] = {
        {51, "0", "ICMS00", "25.00", "4.50"},
        {51, "20", "ICMS20", "20.00", "3.60"},
        {50, "0", "ICMS00", "25.00", "4.50"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(testing::Message() << "CST " << c.cst << " pRedBC " << c.reducao);
        Exec("UPDATE CAD_PRODUTOS SET ID_CST_ICMS = :CST, REDBC_ICMS = :R, PDIF_ICMS = 33.33 WHERE CODIGO = 1",
             {{"CST", c.cst}, {"R", c.reducao}});
        const QByteArray xml = XmlPagoEmDinheiro();
        EXPECT_TRUE(xml.contains(QByteArray("<") + c.grupo + ">")) << xml.toStdString();
        EXPECT_FALSE(xml.contains("vICMSDif"));
        EXPECT_EQ(DoICMS(xml, "vBC").value(0), QString::fromLatin1(c.vBC));
        EXPECT_EQ(DoICMS(xml, "vICMS").value(0), QString::fromLatin1(c.vICMS));
        const caravo::test::RejeicaoSefaz r = caravo::test::JulgarNFe(xml);
        EXPECT_EQ(r.cStat, 0) << r.xMotivo.toStdString();
        caravo::test::ProdutoFiscal agua;
        agua.cst = c.cst;
        agua.aliquota = M("18");
        agua.reducaoBC = M(c.reducao);
        agua.diferimento = M("33.33");
        EXPECT_EQ(caravo::test::ConferirImpostos(xml, Balcao(), LinhasParaACalculadora(agua)).diferencas, QStringList());
    }
}

// Bottled gas sold at the counter is fuel whatever CFOP the terminal sells under: its line states
// the fuel group (code, ANP description, the gas's shares, the state of consumption; NT 2016.002)
// under the CFOP of fuel to a consumer (5.656, Convênio s/nº de 1970), and its monophasic ICMS
// retained before at the product's ad rem rate (CST 61: LC 192/2022; Conv. ICMS 199/2022;
// NT 2023.001). 2 kg at R$ 1,4139: 2,8278.
TEST_F(NFCeDaVendaTest, GasNoBalcaoComGrupoCFOPEMonofasico)
{
    Exec("UPDATE OR INSERT INTO CAD_ANP (CODIGO, DESCRICAO) VALUES ('210203001', 'GLP') MATCHING (CODIGO)");
    Exec("UPDATE CAD_PRODUTOS SET ALIQ_PIS = 1.65, ALIQ_COFINS = 7.6");
    Exec("UPDATE CAD_PRODUTOS SET ID_ANP = '210203001', PGLP = 100, PGNN = 0, PGNI = 0, ID_CST_ICMS = 61, "
         "ADREM_ICMS = 1.4139, ALIQ_ICMS = 0, UNIDADE = 'KG' WHERE CODIGO = 1");
    Exec("UPDATE VENDAS_ITENS SET UND = 'KG' WHERE CODIGO = 100 AND ITEM = 1");
    const QByteArray xml = XmlPagoEmDinheiro();
    const QStringList cfops = DosGrupos(xml, QStringLiteral("<det nItem=.*?</det>"), "CFOP");
    EXPECT_EQ(cfops, (QStringList{QStringLiteral("5656"), QStringLiteral("5405")}));
    EXPECT_TRUE(xml.contains("<comb><cProdANP>210203001</cProdANP><descANP>GLP</descANP><pGLP>100.00</pGLP>"))
        << xml.toStdString();
    EXPECT_TRUE(xml.contains("<UFCons>SP</UFCons></comb>"));
    EXPECT_TRUE(xml.contains("<ICMS61><orig>0</orig><CST>61</CST><qBCMonoRet>2.0000</qBCMonoRet>"
                             "<adRemICMSRet>1.4139</adRemICMSRet><vICMSMonoRet>2.83</vICMSMonoRet></ICMS61>"));
    EXPECT_EQ(caravo::test::ErrosNosDoisPacotes(xml), QString());
    const caravo::test::RejeicaoSefaz r = caravo::test::JulgarNFe(xml);
    EXPECT_EQ(r.cStat, 0) << r.xMotivo.toStdString();
    caravo::test::ProdutoFiscal gas;
    gas.cst = 61;
    gas.adRem = M("1.4139");
    EXPECT_EQ(caravo::test::ConferirImpostos(xml, Balcao(), LinhasParaACalculadora(gas)).diferencas, QStringList());
}
