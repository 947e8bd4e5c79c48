/*
 * Drives TCrvPosPrinter through its public calls and compares the bytes, log lines, flags and
 * exceptions that come out. Early tests print to a file port and read the file back, the
 * parameterised ones talk to a fake printer over a pseudo terminal or TCP, and the last ones put a
 * script in the place of lp or check how port texts resolve. Where a test sets a model it does so
 * before activation, since changing the model deactivates the driver.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSerialPort>

#include "ModeloTeste.h"
#include "support/FakePosPrinter.h"
#include "support/TestEnv.h"

using caravo::test::FakePosPrinter;

namespace {

QByteArray LerArquivo(const QString& nome)
{
    QFile f(nome);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A driver with the readable test model on a file port, logging into a list.
class DriverArquivo : public ::testing::Test
{
protected:
    void SetUp() override
    {
        arquivo = caravo::test::NovaPastaTemporaria() + QStringLiteral("/porta.prn");
        p.SetModeloExterno(&modelo);
        p.SetPorta(arquivo);
        p.Esperar = [this](int ms) { pausas << ms; };
        p.OnGravarLog = [this](const QByteArray& l, bool& tratado) { log << l; tratado = true; };
    }
    void TearDown() override { p.SetModeloExterno(nullptr); }
    QByteArray Saida() const { return LerArquivo(arquivo); }

    QString arquivo;
    TModeloTeste modelo;
    TCrvPosPrinter p;
    QList<int> pausas;
    QList<QByteArray> log;
};

// The expected file adds up as [ESP]a from the first print, bb from two copies, nothing from zero
// copies, then x[ESP]y after the second activation, which appends to the file instead of starting
// it over.
TEST_F(DriverArquivo, InitialisePrefixOncePerActivation)
{
    EXPECT_THROW(p.Imprimir("x"), EPosPrinterException);
    try {
        p.Imprimir("x");
    } catch (const EPosPrinterException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Não está Ativo"));
    }
    p.Ativar();
    p.Imprimir("a");
    p.Imprimir("b", false, true, true, 2);
    p.Imprimir("c", false, true, true, 0);
    p.Desativar();
    p.Ativar();
    p.Imprimir("x[ESP]y"); // holds the command already
    p.Desativar();
    EXPECT_EQ(Saida(), "[ESP]abbx[ESP]y");
    EXPECT_TRUE(caravo::test::SoDoDono(arquivo)); // a receipt on a file port
}

TEST_F(DriverArquivo, LineBreaksAndCodePages)
{
    p.Ativar();
    // CR LF and a lone CR both become one LF. The second argument adds an LF after the one that
    // already ends the text, hence the two at the end.
    p.Imprimir("1\r\n2\r3\n", true);
    EXPECT_EQ(Saida(), "[ESP]1\n2\n3\n\n");

    struct Caso { TCrvPosPaginaCodigo pagina; QByteArray entrada, esperado; };
    // Inputs are Windows-1252 bytes: E7 is ç, which becomes 87 in 850 and 437 and the pair C3 A7
    // in UTF-8. With pcNone accented letters lose their accents and the control bytes 01 and 09
    // become spaces. The last literal is split before b, which would otherwise be read as part of
    // the hex escape.
    const Caso casos[] = {
        {pc850, "\xE7\xC3", "\x87\xC7"},
        {pc850, "\x80", "?"},          // the euro sign is not in 850
        {pc437, "\xE7\xE9", "\x87\x82"},
        {pc860, "\xE3", "\x84"},
        {pc1252, "\xE7\x80", "\xE7\x80"},
        {pcUTF8, "\xE7", "\xC3\xA7"},
        {pcNone, "A\xE7\xE3o\x01\x09" "b", "Acao  b"},
    };
    for (const Caso& c : casos) {
        p.PaginaDeCodigo = c.pagina;
        EXPECT_EQ(p.ConverterPaginaCodigo(c.entrada), c.esperado) << int(c.pagina);
    }
}

// Buffered lines go out ahead of a raw command, which keeps the receipt in order: the two lines
// are joined by one LF and ESC @ follows directly on b. PularLinhas(0) falls back to
// LinhasEntreCupons, here 2, and writes a space and an LF per line.
TEST_F(DriverArquivo, CommandsBufferAndFeeds)
{
    p.LinhasEntreCupons = 2;
    p.Ativar();
    p.Buffer().Add("<n>a</n>");
    p.Buffer().Add("b");
    p.ImprimirCmd("\x1B@");
    EXPECT_EQ(p.Buffer().Count(), 0);
    p.PularLinhas(0);
    p.AbrirGaveta(2);
    p.CortarPapel(true);
    EXPECT_EQ(Saida(), "[ESP][N]a[/N]\nb\x1B@ \n \n[GAVETA 2][PARCIAL]");
    EXPECT_EQ(pausas, (QList<int>{500, 500}));

    // more buffered lines than LinhasBuffer print at once
    p.LinhasBuffer = 2;
    p.Buffer().Add("1");
    p.Buffer().Add("2");
    EXPECT_EQ(p.Buffer().Count(), 2);
    p.Buffer().Add("3");
    EXPECT_EQ(p.Buffer().Count(), 0);
    EXPECT_TRUE(Saida().endsWith("[PARCIAL]1\n2\n3"));
    EXPECT_TRUE(log.contains("Esvaziando Buffer: 3 linhas"));
}

// Imprimir without arguments sends the buffer. It throws because the driver is inactive, yet the
// line must be gone afterwards, or it would come out with the next receipt.
TEST_F(DriverArquivo, FailedPrintLeavesBufferEmpty)
{
    p.Buffer().Add("linha");
    EXPECT_THROW(p.Imprimir(), EPosPrinterException);
    EXPECT_EQ(p.Buffer().Count(), 0);
    EXPECT_FALSE(p.Ativo());
}

// With ControlePorta on, Imprimir activates the driver by itself, so there is no Ativar call. The
// driver then stays active while its device is closed between sends, which is why the two Ativo
// results differ. Reopening calls for a new initialise command, so [ESP] appears twice in the
// file.
TEST_F(DriverArquivo, PortControlOpensAndClosesAroundEachSend)
{
    p.ControlePorta = true;
    p.Imprimir("a");
    EXPECT_TRUE(p.Ativo());
    EXPECT_FALSE(p.Device().Ativo());
    EXPECT_FALSE(p.Inicializada); // a closed file port is not initialised any more
    p.Imprimir("b");
    EXPECT_EQ(Saida(), "[ESP]a[ESP]b");
    const auto conta = [&](const QByteArray& inicio) {
        return std::count_if(log.begin(), log.end(), [&](const QByteArray& l) { return l.startsWith(inicio); });
    };
    EXPECT_EQ(conta("Ativando a porta"), 1); // the first opening is the activation itself
    EXPECT_EQ(conta("Desativando a porta"), 2);
}

TEST_F(DriverArquivo, ReadOnlyWhereThePortAllows)
{
    p.VerificarImpressora = true;
    p.Ativar();
    EXPECT_EQ(p.LerStatusImpressora(), TCrvPosPrinterStatus({stApenasEscrita}));
    p.Imprimir("ok"); // a port that cannot be read does not stop printing
    EXPECT_EQ(Saida(), "[ESP]ok");
    try {
        p.LerInfoImpressora();
        FAIL();
    } catch (const EPosPrinterException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Leitura de Informações não disponível na porta: dtFile"));
    }
    EXPECT_EQ(p.TemGuilhotina(), -1);
    EXPECT_EQ(p.TemCheque(), -1);
}

TEST_F(DriverArquivo, ModelSwitchingAndLog)
{
    log.clear();
    p.SetModelo(ppExterno); // same value: nothing
    EXPECT_TRUE(log.isEmpty());
    TCrvPosPrinter outro;
    try {
        outro.SetModelo(ppExterno);
        FAIL();
    } catch (const EPosPrinterException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Nenhum Modelo Externo atribuído"));
    }
    EXPECT_EQ(outro.Modelo(), ppTexto);

    p.Ativar();
    p.SetModelo(ppTexto);
    EXPECT_FALSE(p.Ativo()); // changing the model deactivates
    EXPECT_EQ(p.PosPrinter()->ModeloStr, QStringLiteral("Texto"));
    EXPECT_EQ(p.ColunasFonteCondensada(), 48);
    EXPECT_TRUE(log.contains("SetModelo(ppTexto)"));
}

TEST(DriverLog, BannerAndLogFile)
{
    const QString pasta = caravo::test::NovaPastaTemporaria();
    TCrvPosPrinter p;
    p.ArqLOG = pasta + QStringLiteral("/pos.log");
    p.SetPorta(pasta + QStringLiteral("/porta.prn"));
    p.Ativar();
    p.Imprimir("<n>A</n>\x1B");
    p.Desativar();
    const QList<QByteArray> linhas = LerArquivo(p.ArqLOG).split('\n');
    ASSERT_GT(linhas.size(), 10);
    EXPECT_EQ(linhas[0], "");
    EXPECT_EQ(linhas[1], QByteArray(80, '-'));
    EXPECT_TRUE(linhas[2].startsWith("ATIVAR - ")) << linhas[2].constData();
    // The time changes from run to run, so only the length is compared: 9 characters for the
    // label, 8 for the date, a space and 12 for the time make 30.
    EXPECT_EQ(linhas[2].size(), int(strlen("ATIVAR - dd/mm/yy hh:nn:ss:zzz")));
    EXPECT_EQ(linhas[3], "  - Modelo.: Texto");
    EXPECT_EQ(linhas[4], "  - TimeOut: 300 milissegundos");
    EXPECT_EQ(linhas[6], "  - Tipo...: File");
    EXPECT_EQ(linhas[7], QByteArray(80, '-'));
    const QByteArray todo = LerArquivo(p.ArqLOG);
    EXPECT_TRUE(todo.contains(" - Imprimir, Copias:1, DecodificarTags:SIM, TraduzirTags:SIM\n"));
    EXPECT_TRUE(todo.contains(" - <n>A</n>[ESC]\n"));
    EXPECT_TRUE(todo.contains(" - TraduzirTag(<n>) -> \n"));
    EXPECT_TRUE(todo.contains("\nDESATIVAR - "));
    EXPECT_TRUE(linhas[8].startsWith("-- ")) << linhas[8].constData();
}

TEST(DriverMedidas, HeightsAndPageRegion)
{
    TCrvPosPrinter p;
    struct Caso { int n; int altura; };
    for (const Caso& c : {Caso{19, 248}, Caso{20, 280}, Caso{599, 696}})
        EXPECT_EQ(p.CalcularAlturaQRCodeAlfaNumM(QByteArray(c.n, 'A')), c.altura) << c.n;
    EXPECT_THROW(p.CalcularAlturaQRCodeAlfaNumM(QByteArray(600, 'A')), EPosPrinterException);
    // Three lines take 186, or 62 each, before a spacing is set, and 96, or 32 each, with spacing
    // 30. The reverse calculation divides by the same 32: 80 / 32 is 2.5 and 112 / 32 is 3.5.
    EXPECT_EQ(p.CalcularAlturaTexto(3), 186);
    p.EspacoEntreLinhas = 30;
    EXPECT_EQ(p.CalcularAlturaTexto(3), 96);
    EXPECT_EQ(p.CalcularLinhasAltura(80), 2);   // 2.5 to even
    EXPECT_EQ(p.CalcularLinhasAltura(112), 4);  // 3.5 to even
    // The arguments are left, top, height, width and direction, so height comes before width,
    // while direction is written first. The spacing of 30 is taken from EspacoEntreLinhas, set
    // above.
    EXPECT_EQ(p.ConfigurarRegiaoModoPagina(10, 20, 300, 400, 3),
              "<mp_direcao>3</mp_direcao><mp_esquerda>10</mp_esquerda><mp_topo>20</mp_topo>"
              "<mp_altura>300</mp_altura><mp_largura>400</mp_largura><mp_espaco>30</mp_espaco></mp_configurar>");
}

// ---- through the fake printer ----------------------------------------------

class DriverFake : public ::testing::TestWithParam<FakePosPrinter::Modo>
{
protected:
    void SetUp() override
    {
        fake = std::make_unique<FakePosPrinter>(GetParam());
        p.SetModeloExterno(&modelo);
        p.SetPorta(fake->Porta());
        p.Esperar = [](int) {};
    }
    // The driver is closed first, while the model and the fake it uses still exist.
    void TearDown() override
    {
        p.Desativar();
        p.SetModeloExterno(nullptr);
    }
    std::unique_ptr<FakePosPrinter> fake;
    TModeloTeste modelo;
    TCrvPosPrinter p;
};

TEST_P(DriverFake, PrintsAndAnswersStatus)
{
    EXPECT_EQ(p.Device().DeviceType(), GetParam() == FakePosPrinter::Modo::Pty ? dtSerial : dtTCP);
    p.Ativar();
    p.Imprimir("<n>oi</n>");
    ASSERT_TRUE(fake->AguardarRecebidos(13));
    EXPECT_EQ(fake->Recebido(), "[ESP][N]oi[/N]");

    // The reply byte is a set of flags: 3 is 1 + 2 and reports both the open cover and the missing
    // paper. The exception carries a single message, and there the cover takes precedence over the
    // paper.
    struct Caso { char byte; TCrvPosPrinterStatus status; QString mensagem; };
    const Caso casos[] = {
        {0, {}, QString()},
        {2, {stSemPapel}, QStringLiteral("Impressora Sem Papel")},
        {3, {stTampaAberta, stSemPapel}, QStringLiteral("Impressora com Tampa Aberta")},
        {4, {stOffLine}, QStringLiteral("Impressora Desligada")},
        {8, {stErro}, QStringLiteral("Impressora em Erro")},
    };
    p.VerificarImpressora = true;
    for (const Caso& c : casos) {
        fake->Responder("?S", QByteArray(1, c.byte));
        EXPECT_EQ(p.LerStatusImpressora(), c.status) << int(c.byte);
        fake->Limpar();
        // An empty mensagem marks the state that must print. If a print goes through although a
        // message is expected, the check inside the try fails; if the ready state throws, the
        // comparison in the catch fails.
        try {
            p.Imprimir("z");
            EXPECT_TRUE(c.mensagem.isEmpty());
        } catch (const EPosPrinterException& e) {
            EXPECT_EQ(e.Message(), c.mensagem);
        }
    }
    EXPECT_TRUE(p.Ativo());
}

TEST_P(DriverFake, RequestAndReply)
{
    // The size is given because the text holds a zero byte: 8 characters, the zero and 5 more make
    // 14. A read up to the terminator returns the first 8, and the rest must not leak into later
    // replies.
    fake->Responder("?I", QByteArray("TM-TESTE\0resto", 14));
    fake->Responder("?4", "ABCDEF");
    p.Ativar();
    EXPECT_EQ(p.TxRx("?I", 0, 500, true), "TM-TESTE");
    EXPECT_EQ(p.TxRx("?4", 4, 500), "ABCD");
    EXPECT_EQ(p.LerInfoImpressora(), QStringLiteral("Modelo=TM-TESTE"));
    EXPECT_EQ(p.Device().TimeOut, 300); // restored after each request
}

TEST_P(DriverFake, SilentPrinterGivesReadErrorWithinTimeOut)
{
    p.Device().TimeOut = GetParam() == FakePosPrinter::Modo::Tcp ? 1500 : 200;
    QElapsedTimer t;
    t.start();
    // No reply was registered. The status call opens the driver itself, turns the missing answer
    // into a flag instead of an exception, and closes again; the extra second below allows for
    // opening and scheduling.
    EXPECT_EQ(p.LerStatusImpressora(), TCrvPosPrinterStatus({stErroLeitura}));
    EXPECT_LT(t.elapsed(), p.Device().TimeOut + 1000);
    EXPECT_FALSE(p.Ativo()); // back to the state it was found in
    EXPECT_THROW(p.TxRx("?I", 0, 100, true), EDeviceException);
}

INSTANTIATE_TEST_SUITE_P(Portas, DriverFake,
                         ::testing::Values(FakePosPrinter::Modo::Pty, FakePosPrinter::Modo::Tcp),
                         [](const auto& info) {
                             return info.param == FakePosPrinter::Modo::Pty ? std::string("Pty") : std::string("Tcp");
                         });

TEST(FakePosPrinterPty, SlaveOpensAsSerialPort)
{
    FakePosPrinter fake(FakePosPrinter::Modo::Pty);
    fake.Responder("ping", "pong");
    QSerialPort s;
    s.setPortName(fake.Porta());
    ASSERT_TRUE(s.open(QIODevice::ReadWrite)) << s.errorString().toStdString();
    s.write("ping");
    s.waitForBytesWritten(1000);
    QByteArray r;
    while (r.size() < 4 && s.waitForReadyRead(1000))
        r += s.readAll();
    EXPECT_EQ(r, "pong");
    EXPECT_EQ(fake.Recebido(), "ping");
}

// ---- CUPS queue used raw ----------------------------------------------------

class DriverRaw : public ::testing::Test
{
protected:
    void SetUp() override
    {
        pasta = caravo::test::NovaPastaTemporaria();
        pathAntigo = qgetenv("PATH");
        // The folder goes in front so that lp is found there first. The environment belongs to the
        // whole process, which is why TearDown restores the old value.
        qputenv("PATH", QFile::encodeName(pasta) + ":" + pathAntigo);
    }
    void TearDown() override { qputenv("PATH", pathAntigo); }
    // Writes a shell script named lp that stores its arguments in argv, one per line, and its
    // input in stdin. A nonzero saida adds a message on the error output and that exit code, after
    // the input was read.
    void CriarLp(int saida)
    {
        QFile f(pasta + QStringLiteral("/lp"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + QFile::encodeName(pasta) + "/argv\"\ncat > \""
                + QFile::encodeName(pasta) + "/stdin\"\n");
        if (saida != 0)
            f.write("echo 'fila parada' >&2\nexit " + QByteArray::number(saida) + "\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString pasta;
    QByteArray pathAntigo;
};

// SetPorta accepts the bad queue name and activation refuses it. The files are read right after
// Imprimir, so that call has to wait until lp has ended. One argument per line shows they were
// passed separately, and the shell-like text must arrive on the input unchanged.
TEST_F(DriverRaw, PipesBytesToLpWithoutShell)
{
    CriarLp(0);
    TCrvPosPrinter p;
    p.SetPorta(QStringLiteral("RAW:caixa_1.térreo"));
    EXPECT_THROW(p.Ativar(), EDeviceException); // outside CUPS's characters
    p.SetPorta(QStringLiteral("RAW:caixa-1"));
    EXPECT_EQ(p.LerStatusImpressora(), TCrvPosPrinterStatus({stApenasEscrita}));
    p.Ativar();
    p.Imprimir("abc\n; rm -rf x");
    EXPECT_EQ(LerArquivo(pasta + QStringLiteral("/argv")), "-d\ncaixa-1\n-o\nraw\n");
    EXPECT_EQ(LerArquivo(pasta + QStringLiteral("/stdin")), "abc\n; rm -rf x");
}

TEST_F(DriverRaw, FailingLpRaisesWithItsMessage)
{
    CriarLp(1);
    TCrvPosPrinter p;
    p.SetPorta(QStringLiteral("RAW:caixa"));
    p.Ativar();
    try {
        p.Imprimir("x");
        FAIL();
    } catch (const EDeviceException& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("fila parada"))) << e.what();
    }
}

TEST(DevicePortas, PortTexts)
{
    struct Caso { QString texto; TCrvDeviceType tipo; QString resolvida; };
    // COM and LPT numbers start at 1 but the device files at 0, so com3 becomes ttyS2, in either
    // letter case. The TCP: and RAW: prefixes are dropped from the resolved text. A path that
    // matches none of the device forms, like the last one, is a plain file.
    const Caso casos[] = {
        {QStringLiteral("COM1"), dtSerial, QStringLiteral("/dev/ttyS0")},
        {QStringLiteral("com3"), dtSerial, QStringLiteral("/dev/ttyS2")},
        {QStringLiteral("/dev/ttyUSB0"), dtSerial, QStringLiteral("/dev/ttyUSB0")},
        {QStringLiteral("/dev/ttyACM1"), dtSerial, QStringLiteral("/dev/ttyACM1")},
        {QStringLiteral("LPT1"), dtParallel, QStringLiteral("/dev/lp0")},
        {QStringLiteral("/dev/lp1"), dtParallel, QStringLiteral("/dev/lp1")},
        {QStringLiteral("/dev/usb/lp0"), dtUSB, QStringLiteral("/dev/usb/lp0")},
        {QStringLiteral("TCP:10.0.0.5:9100"), dtTCP, QStringLiteral("10.0.0.5:9100")},
        {QStringLiteral("RAW:fila"), dtRawPrinter, QStringLiteral("fila")},
        {QStringLiteral("USB"), dtHook, QStringLiteral("USB")},
        {QStringLiteral("/tmp/cupom.txt"), dtFile, QStringLiteral("/tmp/cupom.txt")},
    };
    for (const Caso& c : casos) {
        TCrvDevice d;
        d.SetPorta(c.texto);
        EXPECT_EQ(d.DeviceType(), c.tipo) << c.texto.toStdString();
        EXPECT_EQ(d.PortaResolvida(), c.resolvida) << c.texto.toStdString();
    }
    TCrvDevice d;
    // Settings left out of the text keep their values, and the result lists all five in upper
    // case.
    d.SetParamsString(QStringLiteral("baud=19200 parity=E"));
    EXPECT_EQ(d.ParamsString(), QStringLiteral("BAUD=19200 DATA=8 PARITY=E STOP=1 HANDSHAKE=NONE"));

    TCrvPosPrinter p;
    p.SetPorta(QStringLiteral("USB"));
    try {
        p.Ativar();
        FAIL();
    } catch (const EPosPrinterException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Nenhuma biblioteca de modo USB encontrada"));
    }
    for (const QString& porta : TCrvDevice::AcharPortasSeriais())
        EXPECT_TRUE(porta.startsWith(QLatin1String("/dev/"))) << porta.toStdString();
}

} // namespace
