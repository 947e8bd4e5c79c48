/*
 * Checks cheque printing from its parts up to whole print jobs: amounts in words, the CMC7 line,
 * the layout table, then the bytes a printer receives. The layout and print tests share one idea:
 * a bank code picks a layout, whose positions are turned into printer coordinates. One fixture
 * sends the job to a file and decodes the result, with waits made instant. The other talks to a
 * scripted fake printer whose status replies decide whether the wait for a cheque ends in printing
 * or in cancellation. In both, the log and event handlers must be in place before activation.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QThread>

#include "CrvCMC7.h"
#include "CrvExtenso.h"
#include "posprinter/CrvPosCheques.h"
#include "posprinter/CrvPosPrinter.h"
#include "support/EscPosDecoder.h"
#include "support/FakePosPrinter.h"
#include "support/TestEnv.h"

using caravo::test::EscPosDecoder;
using caravo::test::FakePosPrinter;

namespace {

QByteArray H(const char* hex) { return QByteArray::fromHex(QByteArray(hex).replace(' ', "")); }

// A file that can't be opened reads as empty, so it shows up as a failed comparison in the calling
// test, not as a file error.
QByteArray LerArquivo(const QString& nome)
{
    QFile f(nome);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Returns void because ASSERT_TRUE needs it, and a failed assertion leaves this helper but not the
// calling test. The file is closed when f goes out of scope, so the content is complete before the
// caller loads it.
void Gravar(const QString& nome, const QByteArray& conteudo)
{
    QFile f(nome);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(conteudo);
}

TEST(Extenso, AmountsAndMonths)
{
    struct Caso { const char* valor; const char* texto; };
    // The rows pin the irregular wording: the singular for exactly one real or centavo, "mil"
    // without "um" before it, no mention of reais when the whole part is zero, and "de" before
    // "reais" after round millions or a round billion.
    const Caso casos[] = {
        {"1", "um real"},
        {"101", "cento e um reais"},
        {"1001", "mil e um reais"},
        {"1000000", "um milhão de reais"},
        {"2,50", "dois reais e cinquenta centavos"},
        {"0,01", "um centavo"},
        {"100", "cem reais"},
        {"1234,56", "mil duzentos e trinta e quatro reais e cinquenta e seis centavos"},
        {"2000000,10", "dois milhões de reais e dez centavos"},
        {"1500", "mil e quinhentos reais"},
        {"21,99", "vinte e um reais e noventa e nove centavos"},
        // the "e" before the last class when it is below a hundred or a round hundred, in the
        // millions too (Cunha & Cintra, Nova Gramática do Português Contemporâneo, "Numerais")
        {"1001000", "um milhão e mil reais"},
        {"2500000", "dois milhões e quinhentos mil reais"},
        {"1200000", "um milhão e duzentos mil reais"},
        {"1000500", "um milhão e quinhentos reais"},
        {"2000001,50", "dois milhões e um reais e cinquenta centavos"},
        {"1234000", "um milhão duzentos e trinta e quatro mil reais"},
        {"1001001", "um milhão mil e um reais"},
        {"1000000000", "um bilhão de reais"},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(ValorPorExtenso(Currency::ParseBR(QString::fromLatin1(c.valor))), QString::fromUtf8(c.texto)) << c.valor;
    EXPECT_EQ(NomeMes(1), QStringLiteral("Janeiro"));
    EXPECT_EQ(NomeMes(3), QStringLiteral("Março"));
    EXPECT_EQ(NomeMes(12), QStringLiteral("Dezembro"));
    // A month outside the calendar gives an empty string, not an exception.
    EXPECT_EQ(NomeMes(13), QString());
}

TEST(CMC7, ParsedFromTheLine)
{
    TCrvCMC7 c;
    // The fields are cut by position. In 34191234, 341 is the bank and 9123 the branch, leaving
    // the last 4 out. In 0010001234, the six digits after 001 are the number, 000123. The account
    // drops the first and last digits of 123456789012.
    c.Carregar(QStringLiteral("<34191234<0010001234>123456789012:"));
    EXPECT_EQ(c.Banco(), 341);
    EXPECT_EQ(c.Agencia(), QStringLiteral("9123"));
    EXPECT_EQ(c.Numero(), QStringLiteral("000123"));
    EXPECT_EQ(c.Conta(), QStringLiteral("2345678901"));
    EXPECT_THROW(c.Carregar(QStringLiteral("<341912")), ECrvException);
}

TEST(Cheques, LayoutsFromResourceAndFile)
{
    // A missing file is tolerated here and leaves the built-in table in use, whereas SetFileName
    // throws for a missing name further down.
    TCrvPosCheques c(caravo::test::NovaPastaTemporaria() + QStringLiteral("/nao-existe.ini"));
    const TCrvPosCheque* bb = c.FindPosCheque(1);
    ASSERT_NE(bb, nullptr);
    EXPECT_EQ(bb->Nome, QStringLiteral("BANCO DO BRASIL"));
    EXPECT_EQ(bb->Valor, QPoint(43, 63));
    EXPECT_EQ(c.BancoPadrao, 341);
    EXPECT_EQ(c.Dimensao, QPoint(154, 93));
    // An unknown bank falls back to BancoPadrao. Passing false turns that off, and the caller then
    // gets a null pointer.
    EXPECT_EQ(c.FindPosCheque(999)->CodBanco, 341);
    EXPECT_EQ(c.FindPosCheque(999, false), nullptr);
    EXPECT_EQ(c.Itens().size(), 9);

    const QString pasta = caravo::test::NovaPastaTemporaria();
    Gravar(pasta + QStringLiteral("/proprio.ini"),
           "[Cheque]\nDimensao=200,100\nBancoPadrao=7\n[007]\nNome=MEU BANCO\nValor=10,x\n[abc]\nNome=ignorado\n");
    EXPECT_THROW(c.SetFileName(pasta + QStringLiteral("/falta.ini")), ECrvException);
    c.SetFileName(pasta + QStringLiteral("/proprio.ini"));
    EXPECT_EQ(c.FindPosCheque(7)->Nome, QStringLiteral("MEU BANCO"));
    // A coordinate that isn't a number becomes 0, so "10,x" gives (10, 0) and the bank is kept.
    EXPECT_EQ(c.FindPosCheque(7)->Valor, QPoint(10, 0));
    EXPECT_EQ(c.Dimensao, QPoint(200, 100));
    // Loading a file replaces the previous table instead of adding to it, and the section [abc] is
    // skipped because its name isn't a bank number.
    EXPECT_EQ(c.Itens().size(), 1);

    Gravar(pasta + QStringLiteral("/sem-bancos.ini"), "[Cheque]\nDimensao=150,90\n; nada\n");
    c.SetFileName(pasta + QStringLiteral("/sem-bancos.ini"));
    // Even with no banks loaded, the lookup returns a generic layout with code 0, so callers using
    // the default fallback still get a pointer.
    const TCrvPosCheque* padrao = c.FindPosCheque(123);
    ASSERT_NE(padrao, nullptr);
    EXPECT_EQ(padrao->CodBanco, 0);
    EXPECT_EQ(padrao->Nome, QStringLiteral("PADRAO"));
    EXPECT_EQ(padrao->Complemento, QPoint(165, 10));
}

class ChequeArquivo : public ::testing::Test
{
protected:
    void SetUp() override
    {
        arquivo = caravo::test::NovaPastaTemporaria() + QStringLiteral("/cheque.prn");
        p.SetModelo(ppEscPosEpson);
        p.SetPorta(arquivo);
        // Waits return at once, as a plain file has no printer to wait for.
        p.Esperar = [](int) {};
        p.OnGravarLog = [this](const QByteArray& l, bool& t) { log << l; t = true; };
        p.PosCheques().SetFileName(QString()); // the built-in table
        p.Ativar();
    }
    QString arquivo;
    TCrvPosPrinter p;
    QList<QByteArray> log;
};

TEST_F(ChequeArquivo, GoldenBank001)
{
    p.ImprimirCheque(1, Currency::ParseBR(QStringLiteral("1234,56")), QDate(2026, 1, 5), QStringLiteral("JOSE <n>"),
                     QStringLiteral("SAO PAULO"), QStringLiteral("REF 1"));
    // Positions are counted back from the far edges of the 154 by 93 size. The amount at x 43
    // gives (154 - 43) * 5.65 = 627.15, cut to 627.
    const QStringList esperado = {
        "ESC 2", "ESC t 2",                                  // first send of the activation
        "ESC = 1", "ESC f 0 0", "ESC J 0", "GS ( G 48 4", "GS ( G 84 1",
        "ESC L", "ESC T 1", "ESC 2", "ESC W 0 0 540 858",
        "ESC $ 627", "GS $ 186", "TEXT [#1.234,56#]", "LF",
        "ESC $ 50", "GS $ 204", "TEXT [#mil duzentos e trinta e quatro reais e cinquenta e seis centavos#]", "LF",
        "ESC $ 5", "GS $ 297", "TEXT [JOSE <n>]", "LF",
        "ESC $ 305", "GS $ 341", "TEXT [SAO PAULO]", "LF",
        "ESC $ 474", "GS $ 341", "TEXT [05]", "LF",
        "ESC $ 559", "GS $ 341", "TEXT [Janeiro]", "LF",
        "ESC $ 774", "GS $ 341", "TEXT [2026]", "LF",
        "ESC $ 5", "GS $ 514", "TEXT [REF 1]", "LF",
        "ESC FF", "ESC S", "FF",
    };
    // Joined with line breaks so that a failure shows a line-by-line difference of the commands.
    EXPECT_EQ(EscPosDecoder::Descrever(LerArquivo(arquivo)).join('\n').toStdString(), esperado.join('\n').toStdString());
}

TEST_F(ChequeArquivo, UnknownBankUsesTheDefaultLayout)
{
    p.ImprimirCheque(999, Currency(10), QDate(2026, 3, 1), QStringLiteral("A"), QStringLiteral("B"), QString());
    EXPECT_TRUE(log.contains("   Banco 999 nao encontrado, usando Banco: 341"));
    const auto pos = EscPosDecoder::Comandos(LerArquivo(arquivo), "ESC $");
    ASSERT_GE(pos.size(), 1);
    // (154 - 45) * 5.65 is 615.85, cut to 615. A different x would show that another bank's layout
    // had been used.
    EXPECT_EQ(pos[0].Param, QList<int>{int((154 - 45) * 5.65)}); // 341's amount at x 45
    EXPECT_TRUE(EscPosDecoder::Texto(LerArquivo(arquivo)).contains("Mar\x87o")); // "Março" in page 850
}

TEST_F(ChequeArquivo, TextAtAPositionAndTheWaitByte)
{
    p.ImprimirTextoCheque(43, 63, QStringLiteral("X"));
    p.ImprimirTextoCheque(200, 100, QStringLiteral("Y")); // beyond the size: one unit from the edge
    const auto itens = EscPosDecoder::Decodificar(LerArquivo(arquivo));
    QList<QList<int>> pos;
    for (const auto& i : itens)
        if (i.Nome == QLatin1String("ESC $") || i.Nome == QLatin1String("GS $"))
            pos << i.Param;
    // The second pair comes from x 153 and y 92, the last units inside the size, which keeps both
    // coordinates above zero.
    EXPECT_EQ(pos, (QList<QList<int>>{{627}, {186}, {5}, {6}}));
    // a long wait is held at 255 tenths instead of wrapping
    EXPECT_TRUE(p.PosPrinter()->ComandoCarregaCheque(false, 30).startsWith(H("1B3D01 1B6600FF 1B4A00")));
    // The wait is sent in tenths, so 3 becomes 30, or 1E in hexadecimal.
    EXPECT_TRUE(p.PosPrinter()->ComandoCarregaCheque(false, 3).startsWith(H("1B3D01 1B66001E 1B4A00")));
}

// ---- the wait for a cheque, through the fake printer ------------------------------

class ChequeFake : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fake.Responder(H("100401"), H("16"));
        fake.Responder(H("100402"), H("12"));
        fake.Responder(H("100404"), H("12"));
        fake.Responder(H("100405"), H("68"));   // waiting for the slip, top of form not reached
        fake.Responder(H("10040801"), H("6C"));
        // The length is given because the reply contains zero bytes. The 38 bytes are two leading
        // ones, the 34 characters of the cheque line and two zeros, so the count must change with
        // the line.
        fake.Responder(H("1C62"), QByteArray("_\x01<34191234<0010001234>123456789012:\0", 38));
        p.SetModelo(ppEscPosEpson);
        p.SetPorta(fake.Porta());
        p.Esperar = [](int ms) { QThread::msleep(ulong(ms)); };
        p.OnGravarLog = [this](const QByteArray& l, bool& t) { log << l; t = true; };
        p.OnAguardarCheque = [this](const TCrvPosPrinterStatus&, TCrvPosOperacaoCheque op, bool& cancelar) {
            // Sleep events depend on timing, so leaving them out lets tests compare the exact list
            // of operations.
            if (op != agcSleep)
                operacoes << op;
            // Each test may set aoAguardar to act while the printer is waiting. It gets the
            // printer's own cancel flag by reference, so setting it stops the wait.
            if (aoAguardar && op == agcImpressao)
                aoAguardar(cancelar);
        };
        p.Ativar();
        p.DefinirCapacidades(1, 1, 0, 1);
    }
    // The bytes cross a pseudo-terminal, so the pause gives the rest of a job time to arrive.
    // Without it, a check that something was not sent could pass just because the read came too
    // early.
    QByteArray Recebido() { fake.AguardarRecebidos(1); QThread::msleep(50); return fake.Recebido(); }

    FakePosPrinter fake{FakePosPrinter::Modo::Pty};
    TCrvPosPrinter p;
    QList<QByteArray> log;
    QList<TCrvPosOperacaoCheque> operacoes;
    std::function<void(bool&)> aoAguardar;
};

TEST_F(ChequeFake, TopOfFormReachedThenCMC7ChoosesTheBank)
{
    // The new reply 48 differs from 68 in a single bit, 20 in hexadecimal, and that change is what
    // lets the job go on.
    aoAguardar = [this](bool&) { fake.Responder(H("100405"), H("48")); }; // the cheque arrives
    // Bank 1 is requested, but the code read from the cheque line, 341, takes precedence.
    p.ImprimirCheque(1, Currency(5), QDate(2026, 2, 2), QStringLiteral("P"), QStringLiteral("C"), QString(), true, 5);
    EXPECT_EQ(operacoes, (QList<TCrvPosOperacaoCheque>{agcImpressao, agcConcluido}));
    EXPECT_TRUE(log.contains("   Usando CodBanco 341, lido do CMC7"));
    const QByteArray r = Recebido();
    EXPECT_TRUE(r.contains(H("1B4C"))) << "page mode started";
    EXPECT_TRUE(r.contains(H("1C28660800 00FF0101020103 00")));
    // The stored reading has lost the two leading bytes and the closing zeros of the reply.
    EXPECT_EQ(p.LeituraCheque(), "<34191234<0010001234>123456789012:");
}

TEST_F(ChequeFake, CancelledByTheHandlerEjectsAndPrintsNothing)
{
    aoAguardar = [](bool& cancelar) { cancelar = true; };
    p.ImprimirTextoCheque(10, 10, QStringLiteral("X"), true, 5);
    EXPECT_EQ(operacoes, (QList<TCrvPosOperacaoCheque>{agcImpressao, agcCancelado}));
    const QByteArray r = Recebido();
    EXPECT_TRUE(r.contains(H("10050318"))) << r.toHex(' ').constData();
    // 1B4C is ESC L, which opens page mode before any cheque text, so its absence shows that
    // nothing was printed.
    EXPECT_FALSE(r.contains(H("1B4C")));
}

TEST_F(ChequeFake, DeadlineEndsTheWait)
{
    // No handler action is set, so the status stays at waiting and only the limit of 1 can end the
    // wait.
    p.ImprimirTextoCheque(10, 10, QStringLiteral("X"), true, 1);
    EXPECT_EQ(operacoes.last(), agcCancelado);
    EXPECT_FALSE(Recebido().contains(H("1B4C")));
}

TEST_F(ChequeFake, ReadErrorEndsTheWait)
{
    // A short device timeout makes the unanswered status query fail quickly, well within the
    // longer wait of 30.
    p.Device().TimeOut = 100;
    aoAguardar = [this](bool&) { fake.LimparRespostas(); }; // the printer stops answering
    p.ImprimirTextoCheque(10, 10, QStringLiteral("X"), true, 30);
    EXPECT_EQ(operacoes.last(), agcCancelado);
    EXPECT_FALSE(Recebido().contains(H("1B4C")));
}

TEST_F(ChequeFake, WithoutStationOrReader)
{
    p.DefinirCapacidades(1, 0, 0, 0);
    // The exception is caught by hand because the message is checked as well as the type. FAIL
    // covers the case where nothing is thrown.
    try {
        p.ImprimirCheque(1, Currency(1), QDate(2026, 1, 1), QString(), QString(), QString());
        FAIL();
    } catch (const EPosPrinterException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Sem Impressora de Cheques"));
    }
    try {
        p.LerCMC7();
        FAIL();
    } catch (const EPosPrinterException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Sem leitor MICR"));
    }
}

} // namespace
