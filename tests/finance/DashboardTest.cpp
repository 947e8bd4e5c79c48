#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QDateEdit>
#include <QDir>
#include <QEventLoop>
#include <QTabWidget>
#include <QTimer>
#include <gtest/gtest.h>
#include <tuple>
#ifdef CARAVO_WEBENGINE
#include <QWebEnginePage>
#include <QWebEngineView>
#endif

#include "App.SQL.h"
#include "Classe.Sistema.h"
#include "CrvQuery.h"
#include "support/DialogAnswerer.h"
#include "support/GTestQt.h"
#include "support/TempDatabase.h"
#include "uBaseDashboard.h"
#include "uDashboard.h"
#include "uDashboardPagina.h"
#include "uDemonstrativos.h"

using caravo::test::TesteComBaseDados;

namespace {

Currency M(const char* t) { return Currency::ParseXml(QString::fromLatin1(t)); }
// set-up rows (closed sales among them) are written as the owner of document rows writes them
void Exec(const QString& sql, const QVariantHash& p = {}) { caravo::test::ExecComoDono(sql, p); }

const QDate kHoje(2026, 3, 10);

class Dashboard : public TesteComBaseDados
{
protected:
    static void SetUpTestSuite()
    {
        TesteComBaseDados::SetUpTestSuite();
        Sistema->SetEmpresa(1);
        auto venda = [](const QDate& d, const char* total, const char* cstat, const char* custo = "0") {
            Exec("INSERT INTO VENDAS (EMPRESA, EMISSAO, STATUS, OPERACAO, TOTAL_NF, NFE_SITUACAOCODIGO, VLR_CUSTO_PRODUTO) VALUES (1, "
                 ":D, 'SIM', 'SAIDA', :T, :S, :C)",
                 {{"D", d}, {"T", total}, {"S", cstat}, {"C", custo}});
        };
        venda(QDate(2026, 3, 2), "100.00", "100", "60.00");
        venda(QDate(2026, 3, 2), "50.00", "150", "20.00");
        venda(QDate(2026, 3, 5), "30.00", "204");
        venda(QDate(2026, 2, 20), "70.00", "100");
        // a non-fiscal terminal's sales: no fiscal document; one of them cancelled
        Exec("INSERT INTO VENDAS (EMPRESA, EMISSAO, STATUS, OPERACAO, TOTAL_NF, NFE_SITUACAOCODIGO, TIPO_NF) VALUES "
             "(1, '2026-03-06', 'SIM', 'SIM', 20.00, 'A', 'PDV')");
        Exec("INSERT INTO VENDAS (EMPRESA, EMISSAO, STATUS, OPERACAO, TOTAL_NF, NFE_SITUACAOCODIGO, TIPO_NF) VALUES "
             "(1, '2026-03-06', 'SIM', 'CANCELADA', 9.00, '3', 'PDV')");
        Exec("INSERT INTO COMPRAS (EMPRESA, DATA, TOTAL_NF, ATUALIZADO) VALUES (1, '2026-02-15', 500, 'SIM')");
        Exec("INSERT INTO COMPRAS (EMPRESA, DATA, TOTAL_NF, ATUALIZADO) VALUES (1, '2025-12-15', 40, 'SIM')");
        Exec("INSERT INTO CAD_PRODUTOS (CODIGO, EMPRESA, DESCRICAO, ATIVO, ESTOQUESALDO) VALUES (1, 1, '</script><b>x', 'SIM', -2)");
        Exec("INSERT INTO CAD_PRODUTOS (CODIGO, EMPRESA, DESCRICAO, ATIVO, ESTOQUESALDO) VALUES (2, 1, 'AGUA', 'SIM', 5)");
        const int v1 = 1;
        for (int item = 1; item <= 3; ++item)
            Exec("INSERT INTO VENDAS_ITENS (CODIGO, ITEM, ID_PRODUTO, QUANTIDADE) VALUES (:V, :I, 1, 9)", {{"V", v1}, {"I", item}});
        Exec("INSERT INTO VENDAS_ITENS (CODIGO, ITEM, ID_PRODUTO, QUANTIDADE) VALUES (2, 1, 2, 100)");
        // a cancelled NFC-e (sale 7) with more lines of a product than any sale that counts
        Exec("INSERT INTO VENDAS (EMPRESA, EMISSAO, STATUS, OPERACAO, TOTAL_NF, NFE_SITUACAOCODIGO, TIPO_NF) VALUES "
             "(1, '2026-03-03', 'SIM', 'CANCELADA', 50.00, '3', 'NFCE')");
        for (int item = 1; item <= 5; ++item)
            Exec("INSERT INTO VENDAS_ITENS (CODIGO, ITEM, ID_PRODUTO, QUANTIDADE) VALUES (7, :I, 2, 1)", {{"I", item}});
        auto titulo = [](const char* tabela, const QDate& venc, const char* saldo) {
            Exec(QStringLiteral("INSERT INTO %1 (EMPRESA, VENCIMENTO, VALOR, VALOR_SALDO, QUITADO) VALUES (1, :V, :S, :S, 'NAO')")
                     .arg(QLatin1String(tabela)),
                 {{"V", venc}, {"S", saldo}});
        };
        titulo("FIN_CTARECEBER", QDate(2026, 3, 1), "40.00");
        titulo("FIN_CTARECEBER", QDate(2026, 3, 25), "60.00");
        titulo("FIN_CTAPAGAR", QDate(2026, 3, 10), "-5.00");
    }
};

TEST_F(Dashboard, DadosDoMes)
{
    const TDadosDashboard d = GerarDadosDashboard(1, kHoje);
    EXPECT_EQ(d.CompraAtual, ""); // no purchase this month: the card stays empty
    EXPECT_EQ(d.CompraAnterior, "R$ 500,00");
    EXPECT_EQ(d.VendaAtual, "R$ 170,00"); // authorised (100 and 150) and non-fiscal not cancelled
    EXPECT_EQ(d.VendaAnterior, "R$ 70,00");
    EXPECT_EQ(d.ItensCad, 2);
    EXPECT_EQ(d.ItensNegativo, 1);
    EXPECT_EQ(d.vReceberHoje, Currency(0)); // nothing due today
    EXPECT_EQ(d.vRestanteReceber, M("100.00"));
    EXPECT_EQ(d.vRecebimentosAtraso, M("40.00"));
    EXPECT_EQ(d.vPagarHoje, Currency(0)); // a negative balance shows as 0
    // quantities sold, not lines: one line of 100 beats three lines of 9
    ASSERT_EQ(d.MaisVendidos.size(), 2);
    EXPECT_EQ(d.MaisVendidos[0].first, "AGUA");
    EXPECT_EQ(Currency(d.MaisVendidos[0].second), Currency(100));
    EXPECT_EQ(Currency(d.MaisVendidos[1].second), Currency(27));
    ASSERT_EQ(d.CaixaEntrada.size(), 1); // no open register: one TOTAL credit row of 0
    EXPECT_EQ(d.CaixaEntrada[0].second, Currency(0));
    EXPECT_TRUE(d.CaixaSaida.isEmpty());
    // by day the same sales: not the one SEFAZ only received (204), nor the cancelled one
    ASSERT_EQ(d.VendasDiaAtual.size(), 2);
    EXPECT_EQ(d.VendasDiaAtual[0], qMakePair(2, M("150.00")));
    EXPECT_EQ(d.VendasDiaAtual[1], qMakePair(6, M("20.00")));
    // A month later every period moves.
    const TDadosDashboard abril = GerarDadosDashboard(1, QDate(2026, 4, 1));
    EXPECT_EQ(abril.VendaAnterior, "R$ 170,00");
    EXPECT_EQ(abril.VendaAtual, "");
}

// The payment pie takes the open registers' credits of sales that count: neither the register's own
// rows (the opening float, reinforcements) nor those of a cancelled sale.
TEST_F(Dashboard, FormasDePagamentoSemVendasCanceladas)
{
    auto limpar = [] {
        Exec("DELETE FROM CAIXA_MOVIMENTO");
        Exec("DELETE FROM CAIXA");
    };
    limpar();
    Exec("INSERT INTO CAIXA (ID, EMPRESA, STATUS, DATA_ABRE_CAIXA) VALUES (1, 1, 'ABERTO', '2026-03-06 08:00')");
    auto movimento = [](const char* especie, const char* valor, const QVariant& venda) {
        Exec("INSERT INTO CAIXA_MOVIMENTO (EMPRESA, ID_CAIXA, DATA, ESPECIE, VLR_CREDITO, ID_VENDA) VALUES "
             "(1, 1, '2026-03-06', :E, :V, :S)",
             {{"E", especie}, {"V", valor}, {"S", venda}});
    };
    movimento("DINHEIRO", "50.00", QVariant());  // the opening balance
    movimento("DINHEIRO", "20.00", 5);           // the non-fiscal sale
    movimento("C-CREDITO", "9.00", 6);           // the cancelled non-fiscal sale
    movimento("PIX", "50.00", 7);                // the cancelled NFC-e
    const TDadosDashboard d = GerarDadosDashboard(1, kHoje);
    limpar();
    ASSERT_EQ(d.FormasPagamento.size(), 1);
    EXPECT_EQ(d.FormasPagamento[0].first.trimmed(), "Dinheiro");
    EXPECT_EQ(d.FormasPagamento[0].second, M("20.00"));
}

// The month's sales by payment kind stay on the window's pie once their register is closed, store
// credit among them.
TEST_F(Dashboard, FormasDePagamentoComOCaixaFechado)
{
    struct Limpar
    {
        ~Limpar()
        {
            Exec("DELETE FROM CAIXA_MOVIMENTO");
            Exec("DELETE FROM CAIXA");
        }
    } limpar;
    Exec("DELETE FROM CAIXA_MOVIMENTO");
    Exec("DELETE FROM CAIXA");
    Exec("INSERT INTO CAIXA (ID, EMPRESA, STATUS, DATA_ABRE_CAIXA, DATA_FECHA_CAIXA) VALUES "
         "(1, 1, 'FECHADO', '2026-03-06 08:00', '2026-03-06 18:00')");
    for (const auto& [especie, valor, venda] : {std::tuple{"DINHEIRO", "20.00", 5}, std::tuple{"PRAZO", "100.00", 1}})
        Exec("INSERT INTO CAIXA_MOVIMENTO (EMPRESA, ID_CAIXA, DATA, ESPECIE, VLR_CREDITO, ID_VENDA) VALUES "
             "(1, 1, '2026-03-06', :E, :V, :S)",
             {{"E", especie}, {"V", valor}, {"S", venda}});
    TFrmDashboard f;
    f.Hoje = [] { return kHoje; };
    f.show();
    ASSERT_EQ(f.Dados.FormasPagamento.size(), 2);
    EXPECT_EQ(f.Dados.FormasPagamento[0].first.trimmed(), "Prazo");
    EXPECT_EQ(f.Dados.FormasPagamento[0].second, M("100.00"));
    EXPECT_EQ(f.Dados.FormasPagamento[1].first.trimmed(), "Dinheiro");
    EXPECT_EQ(f.Dados.FormasPagamento[1].second, M("20.00"));
    // the open registers' balance is another figure: nothing open, nothing there
    ASSERT_EQ(f.Dados.CaixaEntrada.size(), 1);
    EXPECT_EQ(f.Dados.CaixaEntrada[0].second, Currency(0));
}

// A customer's return (an entry note whose purpose is a return) takes its value and its quantities
// back from every figure of sales; other entry notes and a return to a supplier are no sale.
TEST_F(Dashboard, DevolucaoDeClienteDescontaDasVendas)
{
    struct Limpar
    {
        ~Limpar()
        {
            Exec("DELETE FROM VENDAS_ITENS WHERE CODIGO BETWEEN 901 AND 903");
            Exec("DELETE FROM VENDAS WHERE CODIGO BETWEEN 901 AND 903");
        }
    } limpar;
    int codigo = 900;
    auto nota = [&codigo](const char* operacao, const char* finalidade, const char* total, const char* custo, const char* qtd) {
        ++codigo;
        Exec("INSERT INTO VENDAS (CODIGO, EMPRESA, EMISSAO, STATUS, OPERACAO, FINALIDADE, TOTAL_NF, VLR_CUSTO_PRODUTO, "
             "NFE_SITUACAOCODIGO, TIPO_NF) VALUES (:V, 1, '2026-03-04', 'SIM', :O, :F, :T, :C, '100', 'NFE')",
             {{"V", codigo}, {"O", operacao}, {"F", finalidade}, {"T", total}, {"C", custo}});
        Exec("INSERT INTO VENDAS_ITENS (CODIGO, ITEM, ID_PRODUTO, QUANTIDADE) VALUES (:V, 1, 1, :Q)", {{"V", codigo}, {"Q", qtd}});
    };
    nota("ENTRADA", "3", "30.00", "12.00", "4.5");   // the customer's return
    nota("ENTRADA", "0", "500.00", "0", "50");      // an entry note of goods bought
    nota("SAIDA", "3", "200.00", "0", "60");        // goods sent back to a supplier
    const TDadosDashboard d = GerarDadosDashboard(1, kHoje);
    EXPECT_EQ(d.VendaAtual, "R$ 140,00"); // 170,00 sold less 30,00 returned
    ASSERT_EQ(d.VendasDiaAtual.size(), 3);
    EXPECT_EQ(d.VendasDiaAtual[1], qMakePair(4, M("-30.00")));
    ASSERT_EQ(d.MaisVendidos.size(), 2);
    EXPECT_EQ(Currency(d.MaisVendidos[1].second), M("22.5")); // 27 sold, 4,5 returned

    TFrmDemonstrativos f;
    f.show();
    f.DataInicio->setDate(QDate(2026, 3, 1));
    f.DataFim->setDate(QDate(2026, 3, 10));
    f.btnAtualizar->click();
    EXPECT_EQ(f.QryVendas->FieldByName("TOTAL_NF").AsCurrency(), M("140.00"));
    EXPECT_EQ(f.QryVendas->FieldByName("QTDCLIENTES").AsInteger(), 3); // the return served no customer
    EXPECT_EQ(f.QryVendas->FieldByName("LUCRO_BRUTO").AsCurrency(), M("72.00")); // 140 - (80 - 12)
}

// "Clientes Atendidos" counts customers, not sales: two sales of one customer are one customer;
// each sale to nobody known is one; the ticket stays the sales' average.
TEST_F(Dashboard, ClientesAtendidosContaClientesNaoVendas)
{
    struct Limpar
    {
        ~Limpar()
        {
            Exec("DELETE FROM VENDAS WHERE CODIGO BETWEEN 911 AND 914");
            Exec("DELETE FROM CAD_CLIENTES WHERE CODIGO IN (9101, 9102)");
        }
    } limpar;
    const int ana = 9101, bia = 9102;
    Exec("INSERT INTO CAD_CLIENTES (CODIGO, NOME) VALUES (9101, 'ANA')");
    Exec("INSERT INTO CAD_CLIENTES (CODIGO, NOME) VALUES (9102, 'BIA')");
    int codigo = 910;
    for (const QVariant& cliente : {QVariant(ana), QVariant(ana), QVariant(bia), QVariant()})
        Exec("INSERT INTO VENDAS (CODIGO, EMPRESA, EMISSAO, STATUS, OPERACAO, TOTAL_NF, NFE_SITUACAOCODIGO, ID_CLIENTE) "
             "VALUES (:V, 1, '2020-05-05', 'SIM', 'SAIDA', 10, '100', :C)",
             {{"V", ++codigo}, {"C", cliente}});
    TFrmDemonstrativos f;
    f.show();
    f.DataInicio->setDate(QDate(2020, 5, 5));
    f.DataFim->setDate(QDate(2020, 5, 5));
    f.btnAtualizar->click();
    EXPECT_EQ(f.QryVendas->FieldByName("TOTAL_NF").AsCurrency(), M("40.00"));
    EXPECT_EQ(f.QryVendas->FieldByName("QTDCLIENTES").AsInteger(), 3); // ANA, BIA and one at the counter
    EXPECT_EQ(f.QryVendas->FieldByName("TICKT").AsCurrency(), M("10.00"));
    EXPECT_EQ(f.edtClientes->text(), "3");
}

TEST_F(Dashboard, Pagina)
{
    QString css;
    GerarCSS(css);
    EXPECT_EQ(css,
              "<style>.box {background-color: #FFFFFF;box-shadow: 0 2px 2px 0 rgba(0, 0, 0, 0.1), 0 2px 20px 0 rgba(0, 0, 0, "
              "0.1);border-radius: 2px;width: 100%;margin: auto;padding: 0.75rem;text-align: center;}.box2 {background-color: "
              "#FFFFFF;box-shadow: 0 2px 2px 0 rgba(0, 0, 0, 0.1), 0 2px 20px 0 rgba(0, 0, 0, 0.1);border-radius: 2px;width: "
              "100%;margin: auto;padding: 0.75rem;text-align: center;}.box3 {background-color: #FFFFFF;box-shadow: 0 2px 2px 0 "
              "rgba(0, 0, 0, 0.1), 0 2px 20px 0 rgba(0, 0, 0, 0.1);border-radius: 2px;width: 100%;margin: auto;padding: "
              "0.75rem;}.primary {background-color: #005a92;color: #FFFFFF;}.secundary {background-color: #09b7d3;color: "
              "#FFFFFF;}.count {font-size: 20px;}.boxoffpadding {padding: 0rem;height: 100%;}.list-group {background-color: "
              "#FFFFFF;box-shadow: 0 2px 2px 0 rgba(0, 0, 0, 0.1), 0 2px 20px 0 rgba(0, 0, 0, 0.1);border-radius: 2px;width: "
              "100%;margin: auto;padding: 0.75rem;text-align: center;height: 100%;}.list-group-item {padding: 5%;}</style>");
    const QString p = GerarPaginaDashboard(GerarDadosDashboard(1, kHoje));
    // Card heads and bottom lines in order.
    const QStringList ordem = {"Total de Compras", "Mês Atual", "Total de Compras", "Mês Anterior", "Total de Vendas",
                               "R$ 170,00", "Itens Cadastrados", "2 Produto(s)", "Ativos", "Erros de Estoque", "1 Produto(s)",
                               "Estoque Negativo", "A Receber Hoje", "R$ 0,00", "Restante do mês: R$ 100,00",
                               "Recebimentos em Atraso", "R$ 40,00", "Pagamentos em Atraso", "GraficoLine", "GraficoPie",
                               "FormaPagamento", "ProdutosMaisVendidos"};
    int pos = 0;
    for (const QString& t : ordem) {
        const int i = p.indexOf(t, pos);
        ASSERT_GE(i, 0) << t.toStdString();
        pos = i;
    }
    EXPECT_TRUE(p.contains(css));
    EXPECT_TRUE(p.contains("\"indexAxis\":\"y\""));
    EXPECT_TRUE(p.contains("\"circumference\":180"));
    // The hostile product name stays text.
    EXPECT_FALSE(p.contains("</script><b>x"));
    EXPECT_TRUE(p.contains("<\\/script><b>x"));
    EXPECT_FALSE(p.contains("http://"));
    EXPECT_FALSE(p.contains("https://"));
}

TEST_F(Dashboard, Demonstrativos)
{
    TFrmDemonstrativos f;
    f.show();
    f.DataInicio->setDate(QDate(2026, 3, 2));
    f.DataFim->setDate(QDate(2026, 3, 2));
    f.btnAtualizar->click();
    EXPECT_EQ(f.QryVendas->FieldByName("TOTAL_NF").AsCurrency(), M("150.00"));
    EXPECT_EQ(f.QryVendas->FieldByName("LUCRO_BRUTO").AsCurrency(), M("70.00"));
    EXPECT_EQ(f.QryVendas->FieldByName("MEDIADIAS").AsCurrency(), M("150.00")); // one day divides by 1
    EXPECT_EQ(f.QryVendas->FieldByName("QTDCLIENTES").AsInteger(), 2);
    EXPECT_EQ(f.QryVendas->FieldByName("TICKT").AsCurrency(), M("75.00"));
    EXPECT_EQ(f.edtVendasLiquidas->text(), "150,00");
    // Nothing changes until "Atualizar".
    f.DataInicio->setDate(QDate(2000, 1, 1));
    f.DataFim->setDate(QDate(2000, 1, 31));
    EXPECT_EQ(f.edtVendasLiquidas->text(), "150,00");
    f.btnAtualizar->click();
    EXPECT_EQ(f.QryVendas->FieldByName("TOTAL_NF").AsCurrency(), Currency(0));
    EXPECT_EQ(f.QryVendas->FieldByName("QTDCLIENTES").AsInteger(), 0);
    EXPECT_EQ(f.QryVendas->FieldByName("MEDIADIAS").AsCurrency(), Currency(0));
}

// A period that ends before it starts is refused with a message that says so, and no figures of
// it are shown (the day before the start divided by zero days; earlier ones averaged over negative days).
TEST_F(Dashboard, PeriodoInvertidoRecusado)
{
    TFrmDemonstrativos f;
    f.show();
    for (const QDate& fim : {QDate(2026, 3, 1), QDate(2026, 2, 1)}) {
        SCOPED_TRACE(fim.toString(Qt::ISODate).toStdString());
        caravo::test::DialogAnswerer respostas;
        f.DataInicio->setDate(QDate(2026, 3, 2));
        f.DataFim->setDate(fim);
        f.btnAtualizar->click();
        ASSERT_EQ(respostas.Quantidade(), 1);
        EXPECT_EQ(respostas.Ultimo().Texto,
                  QStringLiteral("O período informado termina antes de começar: a data final (%1) é anterior à data "
                                 "inicial (02/03/2026). Informe uma data final igual ou posterior à inicial.")
                      .arg(fim.toString(QStringLiteral("dd/MM/yyyy"))));
        EXPECT_FALSE(f.QryVendas->Active());
        EXPECT_EQ(f.edtVendasLiquidas->text(), "");
    }
    // the same start with an end after it is read as before
    caravo::test::DialogAnswerer respostas;
    f.DataFim->setDate(QDate(2026, 3, 2));
    f.btnAtualizar->click();
    EXPECT_EQ(respostas.Quantidade(), 0);
    EXPECT_EQ(f.QryVendas->FieldByName("TOTAL_NF").AsCurrency(), M("150.00"));
}

// "Lucro Bruto" is what the sales earned over what they cost: the IPI and the substitution (with
// its FCP) a document charges on top are collected for the state, no revenue of the shop (IPI:
// Lei 4.502/1964 art. 14 and CTN art. 47 — the tax is added to the price, charged for the Union;
// ST: LC 87/1996 art. 6º and 9º — the seller retains it as the State's substitute). The cost of
// its goods already holds what their purchase paid. An NF-e whose lines keep them, a counter
// NFC-e whose line charged ST, a note kept before its lines held them (its header tells), and a
// customer's return taking its share back.
TEST_F(Dashboard, LucroBrutoSemIPINemSubstituicaoCobrados)
{
    struct Linha { const char *ipi, *st, *status; };
    struct Venda { const char *operacao, *finalidade, *tipo, *total, *custo, *ipiCabecalho, *stCabecalho; QList<Linha> linhas; };
    const Venda vendas[] = {
        // 100,00 of goods + IPI 10,00 + ST 12,00 + FCP-ST 2,00 on its lines (the header keeps the ST alone)
        {"SAIDA", "1", "NFE", "124.00", "60.00", "10.00", "12.00", {{"6.00", "9.00", nullptr}, {"4.00", "5.00", nullptr}}},
        // the counter: 50,00 of goods + ST 3,50 on one line; a cancelled line charged nothing
        {"SAIDA", "1", "NFCE", "53.50", "20.00", nullptr, nullptr, {{nullptr, "3.50", nullptr}, {nullptr, "9.99", "C"}}},
        // kept before lines held them: the header's IPI and ST
        {"SAIDA", "1", "NFE", "209.04", "125.46", "5.00", "14.04", {{nullptr, nullptr, nullptr}}},
        // a customer's return of part of the first: 50,00 of goods + IPI 5,00 + ST 7,00
        {"ENTRADA", "3", "NFE", "62.00", "30.00", nullptr, nullptr, {{"5.00", "7.00", nullptr}}},
    };
    int codigo = 950;
    for (const Venda& v : vendas) {
        ++codigo;
        Exec("INSERT INTO VENDAS (CODIGO, EMPRESA, EMISSAO, STATUS, OPERACAO, FINALIDADE, TIPO_NF, TOTAL_NF, NFE_SITUACAOCODIGO, "
             "VLR_CUSTO_PRODUTO, IPI_VALOR, ICMS_BASECALCULO_SUBSTITUICAO_V) VALUES (:V, 1, '2020-01-05', 'SIM', :O, :F, :N, :T, "
             "'100', :C, :I, :S)",
             {{"V", codigo}, {"O", v.operacao}, {"F", v.finalidade}, {"N", v.tipo}, {"T", v.total}, {"C", v.custo},
              {"I", v.ipiCabecalho ? QVariant(v.ipiCabecalho) : QVariant()},
              {"S", v.stCabecalho ? QVariant(v.stCabecalho) : QVariant()}});
        int item = 0;
        for (const Linha& l : v.linhas)
            Exec("INSERT INTO VENDAS_ITENS (CODIGO, ITEM, ID_PRODUTO, QUANTIDADE, VLR_IPI, VLR_ICMSST, STATUS) VALUES "
                 "(:V, :I, 2, 1, :IPI, :ST, :STATUS)",
                 {{"V", codigo}, {"I", ++item}, {"IPI", l.ipi ? QVariant(l.ipi) : QVariant()},
                  {"ST", l.st ? QVariant(l.st) : QVariant()}, {"STATUS", l.status ? QVariant(l.status) : QVariant()}});
    }
    TFrmDemonstrativos f;
    f.show();
    f.DataInicio->setDate(QDate(2020, 1, 5));
    f.DataFim->setDate(QDate(2020, 1, 5));
    f.btnAtualizar->click();
    const Currency lucro = f.QryVendas->FieldByName("LUCRO_BRUTO").AsCurrency();
    const Currency total = f.QryVendas->FieldByName("TOTAL_NF").AsCurrency();
    Exec("DELETE FROM VENDAS_ITENS WHERE CODIGO BETWEEN 951 AND 960");
    Exec("DELETE FROM VENDAS WHERE CODIGO BETWEEN 951 AND 960");
    EXPECT_EQ(total, M("324.54")); // 124 + 53,50 + 209,04 − 62
    // goods: 100 + 50 + 190 (209,04 − 5 − 14,04) − 50 = 290,00; cost: 60 + 20 + 125,46 − 30 = 175,46
    EXPECT_EQ(lucro, M("114.54"));
}

// The figures follow the day: what was registered while another tab was in view, or done in a
// window that closed over the dashboard, is on the page when it is seen again.
TEST_F(Dashboard, FigurasAtualizadasAoVoltarATela)
{
    Exec("DELETE FROM CAD_PRODUTOS WHERE CODIGO = 3");
    Exec("DELETE FROM FIN_CTARECEBER WHERE DOCUMENTO = 'HOJE'");
    TFrmDashboard f;
    f.Hoje = [] { return kHoje; };
    f.show();
    const int produtos = f.Dados.ItensCad;
    const Currency hoje = f.vReceberHoje;
    Exec("INSERT INTO CAD_PRODUTOS (CODIGO, EMPRESA, DESCRICAO, ATIVO, ESTOQUESALDO) VALUES (3, 1, 'CAFE', 'SIM', 1)");
    f.hide(); // another tab chosen, then the dashboard's again
    f.show();
    EXPECT_EQ(f.Dados.ItensCad, produtos + 1);
    EXPECT_TRUE(f.Pagina.contains(QStringLiteral("%1 Produto(s)").arg(produtos + 1)));
    Exec("INSERT INTO FIN_CTARECEBER (EMPRESA, DOCUMENTO, VENCIMENTO, VALOR, VALOR_SALDO, QUITADO) "
         "VALUES (1, 'HOJE', :V, 25, 25, 'NAO')",
         {{"V", kHoje}});
    {
        QWidget venda; // a sale screen over it, then closed
        venda.show();
        QApplication::setActiveWindow(&venda);
    }
    QApplication::setActiveWindow(&f);
    EXPECT_EQ(f.vReceberHoje, hoje + Currency(25));
    Exec("DELETE FROM CAD_PRODUTOS WHERE CODIGO = 3");
    Exec("DELETE FROM FIN_CTARECEBER WHERE DOCUMENTO = 'HOJE'");
}

// In a tab among others, as the main window holds it: another terminal's sale (its own connection)
// shows once the dashboard's tab is chosen again.
TEST_F(Dashboard, OutroTerminalVistoAoVoltarASuaAba)
{
    QTabWidget abas;
    auto* f = new TFrmDashboard();
    f->Hoje = [] { return kHoje; };
    abas.addTab(f, QStringLiteral("Dashboard"));
    abas.addTab(new QWidget(), QStringLiteral("Clientes"));
    abas.show();
    ASSERT_TRUE(f->isVisible());
    EXPECT_EQ(f->Dados.VendaAtual, "R$ 170,00");
    struct Limpar
    {
        ~Limpar() { Exec("DELETE FROM VENDAS WHERE CODIGO = 951"); }
    } limpar;
    {
        TCrvConexao outro;
        outro.Params.Database = Banco().Arquivo();
        outro.Open();
        // another terminal's sale, written as its owner wrote it
        caravo::test::ExecComoDono(outro, QStringLiteral("INSERT INTO VENDAS (CODIGO, EMPRESA, EMISSAO, STATUS, OPERACAO, "
                                                         "TOTAL_NF, NFE_SITUACAOCODIGO) VALUES (951, 1, '2026-03-09', 'SIM', "
                                                         "'SAIDA', 24.20, '100')"));
        outro.Close();
    }
    abas.setCurrentIndex(1);
    abas.setCurrentIndex(0);
    EXPECT_EQ(f->Dados.VendaAtual, "R$ 194,20");
    EXPECT_TRUE(f->Pagina.contains(QStringLiteral("R$ 194,20")));
}

// Every figure is the company's own: another company of the same database sees none of these
// sales, purchases, best sellers or register money.
TEST_F(Dashboard, OutraEmpresaNaoVeOsValores)
{
    Exec("INSERT INTO CAIXA (ID, EMPRESA, STATUS, DATA_ABRE_CAIXA) VALUES (901, 1, 'ABERTO', '2026-03-06 08:00')");
    Exec("INSERT INTO CAIXA_MOVIMENTO (EMPRESA, ID_CAIXA, DATA, ESPECIE, VLR_CREDITO, VLR_DEBITO, ID_VENDA) VALUES (1, 901, "
         "'2026-03-06', 'DINHEIRO', 80, 10, 5)");
    struct Limpar
    {
        ~Limpar()
        {
            Exec("DELETE FROM CAIXA_MOVIMENTO WHERE ID_CAIXA = 901");
            Exec("DELETE FROM CAIXA WHERE ID = 901");
        }
    } limpar;
    const TDadosDashboard um = GerarDadosDashboard(1, kHoje);
    ASSERT_FALSE(um.VendasDiaAtual.isEmpty());
    ASSERT_FALSE(um.FormasPagamento.isEmpty());
    const TDadosDashboard d = GerarDadosDashboard(2, kHoje);
    EXPECT_EQ(d.CompraAnterior, "");
    EXPECT_EQ(d.VendaAtual, "");
    EXPECT_TRUE(d.VendasDiaAtual.isEmpty());
    EXPECT_TRUE(d.VendasDiaAnterior.isEmpty());
    EXPECT_TRUE(d.MaisVendidos.isEmpty());
    EXPECT_TRUE(d.FormasPagamento.isEmpty());
    ASSERT_EQ(d.CaixaEntrada.size(), 1);
    EXPECT_EQ(d.CaixaEntrada[0].second, Currency(0));
    EXPECT_TRUE(d.CaixaSaida.isEmpty());
}

// Left in view, the page follows the other terminals' sales by itself (its timer) and stops
// reading while another tab is in front.
TEST_F(Dashboard, AtualizaSozinhoEnquantoEmVista)
{
    TFrmDashboard f;
    f.Hoje = [] { return kHoje; };
    f.show();
    auto* timer = f.findChild<QTimer*>(QStringLiteral("TimerAtualizar"));
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    EXPECT_LE(timer->interval(), 60000);
    EXPECT_EQ(f.Dados.VendaAtual, "R$ 170,00");
    // another terminal's sale
    Exec("INSERT INTO VENDAS (CODIGO, EMPRESA, EMISSAO, STATUS, OPERACAO, TOTAL_NF, NFE_SITUACAOCODIGO) VALUES "
         "(950, 1, '2026-03-09', 'SIM', 'SAIDA', 24.20, '100')");
    struct Limpar
    {
        ~Limpar() { Exec("DELETE FROM VENDAS WHERE CODIGO = 950"); }
    } limpar;
    QMetaObject::invokeMethod(timer, "timeout"); // the minute passes
    EXPECT_EQ(f.Dados.VendaAtual, "R$ 194,20");
    EXPECT_TRUE(f.Pagina.contains(QStringLiteral("R$ 194,20")));
    f.hide();
    EXPECT_FALSE(timer->isActive());
    f.show();
    EXPECT_TRUE(timer->isActive());
}

#ifdef CARAVO_WEBENGINE
// The page loads in the browser control with its four charts drawn from local scripts.
TEST_F(Dashboard, PaginaDesenhada)
{
    TFrmDashboard f;
    f.Hoje = [] { return kHoje; };
    auto* v = qobject_cast<QWebEngineView*>(f.WebBrowser1);
    ASSERT_NE(v, nullptr);
    QEventLoop laco;
    bool carregou = false;
    QObject::connect(v, &QWebEngineView::loadFinished, &laco, [&](bool ok) {
        carregou = ok;
        laco.quit();
    });
    QTimer::singleShot(30000, &laco, &QEventLoop::quit);
    f.resize(1200, 800);
    f.show();
    laco.exec();
    ASSERT_TRUE(carregou);
    QVariant graficos;
    QEventLoop js;
    v->page()->runJavaScript(
        "(function(){var n=0;document.querySelectorAll('canvas').forEach(function(c){if(typeof Chart!=='undefined'&&Chart.getChart(c)&&c.width>0)n++;});return n;})()",
        [&](const QVariant& r) {
            graficos = r;
            js.quit();
        });
    QTimer::singleShot(10000, &js, &QEventLoop::quit);
    js.exec();
    EXPECT_EQ(graficos.toInt(), 4);
    v->grab().save(QDir::tempPath() + QStringLiteral("/dashboard.png"));
}

// The open registers' chart draws its entries and exits over its dark background, in software.
TEST_F(Dashboard, GraficoDoCaixaDesenhado)
{
    Exec("INSERT INTO CAIXA (ID, EMPRESA, ID_USUARIO, NOME_TERMINAL, STATUS, DATA_ABRE_CAIXA) "
         "VALUES (900, 1, 1, 'T1', 'ABERTO', CURRENT_TIMESTAMP)");
    Exec("INSERT INTO CAIXA_MOVIMENTO (ID_CAIXA, VLR_CREDITO, VLR_DEBITO) VALUES (900, 150, 0)");
    Exec("INSERT INTO CAIXA_MOVIMENTO (ID_CAIXA, VLR_CREDITO, VLR_DEBITO) VALUES (900, 0, 40)");
    struct Limpar
    {
        ~Limpar()
        {
            Exec("DELETE FROM CAIXA_MOVIMENTO WHERE ID_CAIXA = 900");
            Exec("DELETE FROM CAIXA WHERE ID = 900");
        }
    } limpar;
    TFrmDashboard f;
    f.Hoje = [] { return kHoje; };
    auto* v = qobject_cast<QWebEngineView*>(f.WebBrowser1);
    ASSERT_NE(v, nullptr);
    QEventLoop laco;
    bool carregou = false;
    QObject::connect(v, &QWebEngineView::loadFinished, &laco, [&](bool ok) {
        carregou = ok;
        laco.quit();
    });
    QTimer::singleShot(30000, &laco, &QEventLoop::quit);
    f.resize(1200, 800);
    f.show();
    laco.exec();
    ASSERT_TRUE(carregou);
    // pixels of the entry (82,115,233) and exit (54,194,207) colours on the chart's own canvas
    QVariant cores;
    QEventLoop js;
    v->page()->runJavaScript(
        "(function(){var c=document.getElementById('GraficoPie');var ch=Chart.getChart(c);if(ch)ch.update('none');"
        "var d=c.getContext('2d').getImageData(0,0,c.width,c.height).data;var e=0,s=0;"
        "for(var i=0;i<d.length;i+=4){if(d[i+3]==0)continue;if(d[i]<120&&d[i+2]>200&&d[i+1]<150)e++;"
        "else if(d[i]<120&&d[i+1]>170&&d[i+2]>170)s++;}return [e,s];})()",
        [&](const QVariant& r) {
            cores = r;
            js.quit();
        });
    QTimer::singleShot(10000, &js, &QEventLoop::quit);
    js.exec();
    const QVariantList n = cores.toList();
    ASSERT_EQ(n.size(), 2) << cores.toString().toStdString();
    EXPECT_GT(n[0].toInt(), 100);
    EXPECT_GT(n[1].toInt(), 100);
}
#endif

} // namespace
