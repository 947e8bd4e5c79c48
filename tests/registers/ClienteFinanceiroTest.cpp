/*
 * Checks how TClienteFinanceiro judges a customer's credit from rows in CAD_CLIENTES and
 * FIN_CTARECEBER. A test makes a customer with a limit, adds receivables due around a fixed day,
 * then asks for the figures and for the two verdicts, which also fill a message. The last two
 * tests use a closed connection to tell "no customer given" from "the database failed".
 */
#include "CadastroFixture.h"

#include "Classe.ClienteFinanceiro.h"
#include "support/DialogAnswerer.h"
#include "support/ValorComoDono.h"

using caravo::test::DialogAnswerer;

namespace {

// Due dates are offsets from this day, so results do not depend on when the tests run.
const QDate kHoje(2026, 3, 10);

class ClienteFinanceiro : public caravo::test::TesteCadastro
{
protected:
    void SetUp() override
    {
        TesteCadastro::SetUp();
        // The clock is set on the class, not on an object, so it outlasts the test unless TearDown
        // resets it.
        TClienteFinanceiro::DefinirRelogio([] { return kHoje; });
        // Totals start from zero in each test.
        Exec("DELETE FROM FIN_CTARECEBER");
    }
    void TearDown() override
    {
        TClienteFinanceiro::DefinirRelogio(nullptr);
        TesteCadastro::TearDown();
    }
    // Returns the generated code. A null `limite` is bound as NULL, which differs from "0".
    static int Cliente(const char* limite)
    {
        // a credit limit is given by the customers screen's act
        return caravo::test::ValorComoDono("INSERT INTO CAD_CLIENTES (NOME, CREDITO_LIMITE) VALUES ('C', :L) RETURNING CODIGO",
                     {{"L", limite ? QVariant(limite) : QVariant()}})
            .toInt();
    }
    // By default an unsettled title of company 1.
    static void Titulo(int cliente, const char* valor, QDate vencimento, int empresa = 1, const char* quitado = "NAO")
    {
        Exec("INSERT INTO FIN_CTARECEBER (EMPRESA, CLIENTE, VENCIMENTO, VALOR, QUITADO) VALUES (:E, :C, :V, :VL, :Q)",
             {{"E", empresa}, {"C", cliente}, {"V", vencimento}, {"VL", valor}, {"Q", quitado}});
    }
};

TEST_F(ClienteFinanceiro, LimiteZeroSemTitulos)
{
    TClienteFinanceiro f(&Con(), Cliente("0"));
    QString m;
    // Nothing is available, so the general verdict refuses, yet a purchase of zero passes because
    // it does not exceed zero. One cent does.
    EXPECT_EQ(f.CalcularLimiteDisponivel(), Currency());
    EXPECT_FALSE(f.VerificarSituacaoFinanceira(m));
    EXPECT_EQ(m, QString::fromUtf8("Cliente atingiu o limite de crédito."));
    EXPECT_TRUE(f.PodeRealizarCompra(Currency(), m));
    // The message still held the refusal from the call before; success must clear it.
    EXPECT_TRUE(m.isEmpty());
    EXPECT_FALSE(f.PodeRealizarCompra(Currency::ParseXml(u"0.01"), m));
    EXPECT_EQ(m, QString::fromUtf8("Limite de crédito insuficiente. Disponível: R$ 0,00"));
}

TEST_F(ClienteFinanceiro, DisponivelLimiteMenosAbertoNuncaNegativoETodasAsEmpresas)
{
    const int c = Cliente("1500.50");
    Titulo(c, "200.25", kHoje, 1);
    Titulo(c, "300", kHoje.addDays(10), 2);        // another company counts too
    Titulo(c, "999", kHoje.addDays(-30), 1, "SIM"); // settled: not open, not late
    TClienteFinanceiro f(&Con(), c);
    EXPECT_EQ(f.ObterLimiteCredito(), Currency::ParseXml(u"1500.50"));
    // 200.25 + 300 = 500.25, without the settled 999; the limit of 1500.50 then leaves 1000.25.
    EXPECT_EQ(f.ObterTotalEmAberto(), Currency::ParseXml(u"500.25"));
    EXPECT_EQ(f.CalcularLimiteDisponivel(), Currency(1000) + Currency::ParseXml(u"0.25"));
    QString m;
    EXPECT_TRUE(f.VerificarSituacaoFinanceira(m)) << m.toStdString();
    EXPECT_TRUE(f.PodeRealizarCompra(Currency::ParseXml(u"1000.25"), m)); // equal passes
    EXPECT_FALSE(f.PodeRealizarCompra(Currency::ParseXml(u"1234.56"), m));
    // The message gives the amount available, not the amount asked for.
    EXPECT_EQ(m, QString::fromUtf8("Limite de crédito insuficiente. Disponível: R$ 1.000,25"));

    Titulo(c, "2000", kHoje, 1); // open above the limit
    // Open titles now add up to 2500.25, which would leave -999.75; the result stops at zero.
    EXPECT_EQ(f.CalcularLimiteDisponivel(), Currency());
}

TEST_F(ClienteFinanceiro, AtrasoComToleranciaDeCincoDias)
{
    const int emDia = Cliente("100");
    // Five days late is still tolerated and six is not. Raising the tolerance to 6 clears the
    // second customer, so the limit day itself counts as on time.
    Titulo(emDia, "10", kHoje.addDays(-5));
    EXPECT_FALSE(TClienteFinanceiro(&Con(), emDia).ClienteEmAtraso());
    const int atrasado = Cliente("100");
    Titulo(atrasado, "10", kHoje.addDays(-6));
    TClienteFinanceiro f(&Con(), atrasado);
    EXPECT_TRUE(f.ClienteEmAtraso());
    f.SetDiasToleranciaPagamento(6);
    EXPECT_FALSE(f.ClienteEmAtraso());
}

TEST_F(ClienteFinanceiro, AtrasadoEAcimaDoLimiteDizOsDoisEmOrdem)
{
    const int c = Cliente("50");
    Titulo(c, "80", kHoje.addDays(-20));
    TClienteFinanceiro f(&Con(), c);
    QString m;
    EXPECT_FALSE(f.VerificarSituacaoFinanceira(m));
    // Both reasons are given, lateness first, parted by a carriage return. The purchase check
    // below keeps that order but words the second reason differently.
    EXPECT_EQ(m, QString::fromUtf8("Cliente possui títulos em atraso.\rCliente atingiu o limite de crédito."));
    EXPECT_FALSE(f.PodeRealizarCompra(Currency(1), m));
    EXPECT_EQ(m, QString::fromUtf8("Cliente possui títulos em atraso.\rLimite de crédito insuficiente. Disponível: R$ 0,00"));
}

TEST_F(ClienteFinanceiro, SemClienteNaoTocaNoBanco)
{
    TCrvConexao fechada; // never opened: any query would fail and show a message
    DialogAnswerer r;
    TClienteFinanceiro f(&fechada);
    // Filled beforehand to prove that the refusal replaces the text instead of adding to it.
    QString m = "x";
    EXPECT_FALSE(f.ClienteEmAtraso());
    EXPECT_EQ(f.ObterLimiteCredito(), Currency());
    EXPECT_EQ(f.ObterTotalEmAberto(), Currency());
    EXPECT_FALSE(f.VerificarSituacaoFinanceira(m));
    EXPECT_EQ(m, QString::fromUtf8("Cliente não informado."));
    m = "x";
    // Without a customer even a purchase of zero is refused, unlike the customer with a zero
    // limit.
    EXPECT_FALSE(f.PodeRealizarCompra(Currency(), m));
    EXPECT_EQ(m, QString::fromUtf8("Cliente não informado."));
    EXPECT_EQ(r.Quantidade(), 0);
}

TEST_F(ClienteFinanceiro, FalhaDoBancoMostraOErroEResponde0)
{
    TCrvConexao fechada;
    DialogAnswerer r;
    // With a customer code the queries are attempted; 7 need not exist, as the connection is
    // closed.
    TClienteFinanceiro f(&fechada, 7);
    EXPECT_FALSE(f.ClienteEmAtraso());
    EXPECT_EQ(f.CalcularLimiteDisponivel(), Currency());
    // One dialog comes from the lateness check and two from the available limit, which reads the
    // limit and the open total separately. Both reads fail and count as 0, so the result is 0.
    ASSERT_EQ(r.Quantidade(), 3);
    EXPECT_TRUE(r.Dialogos()[0].Texto.startsWith(QString::fromUtf8("Erro ao verificar situação do cliente: ")));
    EXPECT_TRUE(r.Dialogos()[1].Texto.startsWith(QString::fromUtf8("Erro ao obter limite de crédito: ")));
    EXPECT_TRUE(r.Dialogos()[2].Texto.startsWith(QString::fromUtf8("Erro ao calcular total em aberto: ")));
}

} // namespace
