#include <QFile>
#include <QLabel>

#include "uPDVDialogos.h"

#include "CrvBAL.h"
#include "IniFile.h"
#include "PDVFixture.h"
#include "support/FakeBalanca.h"
#include "Classe.Sistema.h"

namespace caravo::test {
namespace {

TEST(BalancaTest, RepliesOfTheScale)
{
    FakeBalanca fake;
    TCrvBAL bal;
    bal.Modelo = TCrvBALModelo::balPadrao;
    bal.Porta = fake.PortaEscrava();
    bal.Velocidade = 9600;
    bal.Ativar();
    struct Caso { QByteArray bruto; const char* peso; };
    const Caso casos[] = {
        {QByteArray("\x02" "00735" "\x03"), "0.735"},
        {QByteArray("\x02" "12000" "\x03"), "12"},
        {QByteArray("\x02" "IIIII" "\x03"), "-1"},
        {QByteArray("\x02" "NNNNN" "\x03"), "-2"},
        {QByteArray("\x02" "SSSSS" "\x03"), "-10"},
        {QByteArray("\x02" "0A7#5" "\x03"), "-9"},
        {QByteArray("lixo"), "-9"},   // bytes, never a frame
        {QByteArray(), "0"},          // silence
    };
    for (const Caso& c : casos) {
        fake.ResponderBruto(c.bruto);
        EXPECT_EQ(bal.LePeso(300), M(c.peso)) << c.bruto.toHex().constData();
    }
    EXPECT_EQ(fake.PedidosRecebidos(), 8);
    bal.Desativar();
}

TEST(BalancaTest, ModelNamesAndPorts)
{
    TCrvBALModelo m = TCrvBALModelo::balPadrao;
    EXPECT_TRUE(TCrvBAL::ModeloDeNome(QStringLiteral("  balNenhum "), m));
    EXPECT_EQ(m, TCrvBALModelo::balNenhum);
    EXPECT_TRUE(TCrvBAL::ModeloDeNome(QStringLiteral("BALPADRAO"), m));
    EXPECT_EQ(m, TCrvBALModelo::balPadrao);
    EXPECT_FALSE(TCrvBAL::ModeloDeNome(QStringLiteral("outra"), m));
    EXPECT_EQ(TCrvBAL::CaminhoPorta(QStringLiteral("COM1")), QStringLiteral("/dev/ttyS0"));
    EXPECT_EQ(TCrvBAL::CaminhoPorta(QStringLiteral("/dev/pts/3")), QStringLiteral("/dev/pts/3"));
}

class PDVBalancaTest : public PDVTest
{
protected:
    void Configurar(const QString& modelo, const QString& porta, int velocidade = 9600)
    {
        TIniFile ini(CaminhoArquivoINI());
        ini.WriteString(QStringLiteral("BALANCA"), QStringLiteral("Modelo"), modelo);
        ini.WriteString(QStringLiteral("BALANCA"), QStringLiteral("Porta"), porta);
        ini.WriteInteger(QStringLiteral("BALANCA"), QStringLiteral("Baudrate"), velocidade);
    }
    void TearDown() override
    {
        Configurar(QStringLiteral("balNenhum"), QStringLiteral("COM1"), 4800);
        PDVTest::TearDown();
    }
};

TEST_F(PDVBalancaTest, AWeighedLineBlocksUntilWeighed)
{
    FakeBalanca fake;
    Configurar(QStringLiteral("balPadrao"), fake.PortaEscrava());
    // a reading ends at the scale's answer; the bound is only waited out when it keeps silent
    TFrmPDV::TempoLeituraPeso = 10000;
    TFrmPDV& t = Tela();
    Tecla(Qt::Key_F3);
    const int venda = VendaAberta();
    Vender("CAFE");
    Vender("QUEIJO");
    ASSERT_EQ(Linhas(venda), 2);
    EXPECT_EQ(Abrir("SELECT QUANTIDADE FROM VENDAS_ITENS WHERE CODIGO=:V AND ITEM=2", {{"V", venda}})->Fields(0).AsCurrency(),
              Currency());
    EXPECT_EQ(t.lbStatus->text(), "Coloque produto na balança. E pressione / ");

    // nothing else goes in, and F5 stops, until the line has a weight
    respostas->Limpar();
    Vender("CAFE");
    Tecla(Qt::Key_F5);
    EXPECT_EQ(Linhas(venda), 2);
    ASSERT_EQ(respostas->Quantidade(), 2);
    EXPECT_EQ(respostas->Ultimo().Texto, "Produto [QUEIJO MINAS] ainda não foi pesado na balança");

    // every failed reading says why and leaves the line at zero
    struct Caso { QByteArray corpo; const char* mensagem; };
    const Caso falhas[] = {
        {QByteArray(), "TimeOut (coloque o produto sobre a Balança)\r\nTente nova leitura do peso."},
        {"IIIII", "Peso Instável.\r\nTente nova leitura do peso."},
        {"NNNNN", "Peso Negativo."},
        {"SSSSS", "Sobrecarga de Peso."},
        {"12X45", "Peso não foi recebido."},
    };
    for (const Caso& c : falhas) {
        c.corpo.isEmpty() ? fake.Silenciar() : fake.Responder(c.corpo);
        TFrmPDV::TempoLeituraPeso = c.corpo.isEmpty() ? 300 : 10000;
        respostas->Limpar();
        Digitar("/");
        EXPECT_EQ(respostas->Ultimo().Texto, QString::fromUtf8(c.mensagem));
        EXPECT_EQ(respostas->Ultimo().Cabecalho, "Balança");
        EXPECT_FALSE(t.FLeituraPeso);
    }
    EXPECT_EQ(Linhas(venda), 2);

    fake.Pesar(735);
    Digitar("/");
    TQueryPtr i = Abrir("SELECT ITEM, QUANTIDADE, VLR_TOTAL FROM VENDAS_ITENS WHERE CODIGO=:V AND CODIGOBARRA='QUEIJO'",
                        {{"V", venda}});
    ASSERT_EQ(i->RecordCount(), 1);
    EXPECT_EQ(i->FieldByName("ITEM").AsInteger(), 2);
    EXPECT_EQ(i->FieldByName("QUANTIDADE").AsCurrency(), M("0.735"));
    EXPECT_EQ(i->FieldByName("VLR_TOTAL").AsCurrency(), M("29.40"));
    EXPECT_EQ(Estoque("QUEIJO"), M("19.265"));
    EXPECT_EQ(t.lblQtde->text(), "0,735");
    EXPECT_TRUE(t.lbStatus->text().isEmpty());
    Vender("CAFE"); // free again
    EXPECT_EQ(Linhas(venda), 3);

    // a product not sold by weight
    Digitar("/");
    EXPECT_EQ(respostas->Ultimo().Texto, "Peso não se aplica a esse produto.");
}

// Weighing a weighed line again gives back what its old weight took: 20 kg, "/" 0,500, "/" 2,000
// leaves 18.
TEST_F(PDVBalancaTest, WeighingAgainGivesBackTheOldWeight)
{
    FakeBalanca fake;
    Configurar(QStringLiteral("balPadrao"), fake.PortaEscrava());
    TFrmPDV::TempoLeituraPeso = 10000; // the scale always answers here
    Tela();
    Tecla(Qt::Key_F3);
    const int venda = VendaAberta();
    const Currency antes = Estoque("QUEIJO");
    Vender("QUEIJO");
    struct Pesagem { int gramas; const char* peso; };
    for (const Pesagem& p : {Pesagem{500, "0.5"}, Pesagem{2000, "2"}}) {
        const char* peso = p.peso;
        SCOPED_TRACE(peso);
        fake.Pesar(p.gramas);
        Digitar("/");
        ASSERT_EQ(Linhas(venda), 1);
        EXPECT_EQ(Abrir("SELECT QUANTIDADE FROM VENDAS_ITENS WHERE CODIGO=:V", {{"V", venda}})->Fields(0).AsCurrency(), M(peso));
        EXPECT_EQ(Estoque("QUEIJO"), antes - M(peso));
    }
}

TEST_F(PDVBalancaTest, ScaleSettingsAndManualWeight)
{
    Configurar(QStringLiteral("balPadrao"), QString());
    Tela();
    EXPECT_EQ(respostas->Ultimo().Texto, "Porta de conexão a balança não foi configurada!");
    tela.reset();
    Configurar(QStringLiteral("balPadrao"), QStringLiteral("COM3"), 0);
    respostas->Limpar();
    Tela();
    EXPECT_EQ(respostas->Ultimo().Texto, "Velocidade de conexão a balança não foi configurada!");
    tela.reset();

    // no scale: the weight is typed
    Configurar(QStringLiteral("balNenhum"), QStringLiteral("COM1"));
    Tela();
    Tecla(Qt::Key_F3);
    const int venda = VendaAberta();
    Vender("QUEIJO");
    {
        VigiaModal v;
        v.QuandoAbrir<TFrmInformarPesoManual>([](TFrmInformarPesoManual* d) {
            d->EditPeso->setFocus();
            QTest::keyClicks(d->EditPeso, "0");
            QTest::keyClick(d->EditPeso, Qt::Key_Return);
        });
        Digitar("/");
    }
    EXPECT_EQ(Abrir("SELECT QUANTIDADE FROM VENDAS_ITENS WHERE CODIGO=:V", {{"V", venda}})->Fields(0).AsCurrency(), Currency());
    {
        VigiaModal v;
        v.QuandoAbrir<TFrmInformarPesoManual>([](TFrmInformarPesoManual* d) {
            d->EditPeso->setFocus();
            QTest::keyClicks(d->EditPeso, "2,5");
            QTest::keyClick(d->EditPeso, Qt::Key_Return);
        });
        Digitar("/");
    }
    EXPECT_EQ(Abrir("SELECT QUANTIDADE FROM VENDAS_ITENS WHERE CODIGO=:V", {{"V", venda}})->Fields(0).AsCurrency(), M("2.5"));
}

} // namespace
} // namespace caravo::test
