/*
 * Checks the ESC/POS bytes of the Epson model and its reading of printer replies. Tag translation
 * and image commands are called directly and need no port; their output is compared with hex bytes
 * or taken apart by EscPosDecoder. One receipt goes through a file port and is decoded after the
 * driver is closed. The last fixture scripts replies on a fake printer, keyed by request bytes,
 * and checks the flags and texts the driver derives from them.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "CrvImagem.h"
#include "posprinter/CrvEscPosEpson.h"
#include "posprinter/CrvPosPrinter.h"
#include "support/EscPosDecoder.h"
#include "support/FakePosPrinter.h"
#include "support/TestEnv.h"

using caravo::test::EscPosDecoder;
using caravo::test::FakePosPrinter;

namespace {

QByteArray H(const char* hex) { return QByteArray::fromHex(hex); }

class Epson : public ::testing::Test
{
protected:
    void SetUp() override { p.SetModelo(ppEscPosEpson); }
    QByteArray Traduzir(const QByteArray& s) { return p.TagProcessor().DecodificarTagsFormatacao(s); }
    TCrvPosPrinter p;
};

TEST_F(Epson, GoldenBytes)
{
    EXPECT_EQ(p.PosPrinter()->ModeloStr, QStringLiteral("EscPosEpson"));
    EXPECT_EQ(p.ColunasFonteCondensada(), 64);
    EXPECT_EQ(p.ColunasFonteExpandida(), 24);

    struct Caso { QByteArray tags, bytes; };
    // The EAN-13 row sends 12 of its 13 digits, without the check digit. Code 128 lengths include
    // the two-byte set selector, so {BABC counts as 5. Set C packs digits in pairs and puts a 0
    // before an odd count: 12345 becomes 01 23 45, sent as hex 01 17 2D. The drawer number goes
    // out less one, and position 300 low byte first, as 2C 01.
    const Caso casos[] = {
        {"<ean13>7891234567895</ean13>", H("1D77021D68321D48001D6B430C") + "789123456789"},
        {"<code128>ABC</code128>", H("1D77021D68321D48001D6B4905") + "{BABC"},
        {"<code128c>12345</code128c>", H("1D77021D68321D48001D6B4905") + "{C" + H("01172D")},
        {"<code128a>x</code128a>", H("1D77021D68321D48001D6B4903") + "{Ax"},
        {"<abre_gaveta>2</abre_gaveta>", H("1B700132C8")},
        {"</abre_gaveta>", H("1B700032C8")},
        {"<logo_kc2>0</logo_kc2><logo_kc1>49</logo_kc1></logo>", H("1C700100")},
        {"<c><n>", H("1B2101") + H("1B2109")},
        {"</n>", H("1B2101")},
        {"</c><in><e>", H("1B2100") + H("1D4201") + H("1B2120") + H("1D4201")},
        {"</zera>", H("1B40") + H("1B32") + H("1B7402")},
        {"<i>x</i><msi>1</msi>", "x1"},
        {"<mp_pos>300,20</mp_pos>", H("1B242C011D241400")},
        {"</beep>", H("1B2841050061640132 32").replace(' ', "")},
    };
    // One driver translates the rows in turn and its style state carries over, so their order
    // matters. With c and n open the ESC ! value is 1 + 8 = 9; closing n in the next row goes back
    // to 1, not 0, because c is still open.
    for (const Caso& c : casos) {
        EXPECT_EQ(Traduzir(c.tags).toHex(' '), c.bytes.toHex(' ')) << c.tags.constData();
    }

    // The length field counts the data plus three more bytes: 100 + 3 = 103, hex 67 00. The 25
    // bytes before it are three setting commands of 9, 8 and 8 bytes.
    const QByteArray qr = Traduzir("<qrcode>" + QByteArray(100, 'Q') + "</qrcode>");
    EXPECT_EQ(qr.left(25), H("1D286B0400314132001D286B03003143041D286B0300314530"));
    EXPECT_EQ(qr.mid(25, 8), H("1D286B6700315030"));
    EXPECT_EQ(EscPosDecoder::QRCodes(qr), QList<QByteArray>{QByteArray(100, 'Q')});

    // Code 128 data is cut so that the length byte never wraps
    const QByteArray longo = Traduzir("<code128>" + QByteArray(300, 'A') + "</code128>");
    // Twelve command bytes come first, so the length is at index 12. The set selector takes two of
    // the 255, which leaves room for 253 of the 300 characters.
    EXPECT_EQ(quint8(longo[12]), 255);
    EXPECT_EQ(longo.size(), 13 + 255);
    EXPECT_NO_THROW(EscPosDecoder::Decodificar(longo));

    p.PaginaDeCodigo = pcUTF8;
    EXPECT_EQ(p.PosPrinter()->ComandoInicializa(), H("1B32"));
    p.PaginaDeCodigo = pc1252;
    p.EspacoEntreLinhas = 40;
    EXPECT_EQ(p.PosPrinter()->ComandoInicializa(), H("1B3328") + H("1B7410"));
}

// A whole receipt through a file port, read back as the printer would read it.
TEST_F(Epson, WholeReceiptDecoded)
{
    const QString arquivo = caravo::test::NovaPastaTemporaria() + QStringLiteral("/epson.prn");
    p.SetPorta(arquivo);
    p.LinhasEntreCupons = 1;
    p.Esperar = [](int) {};
    p.Ativar();
    const QByteArray qr = "https://www.sefaz.exemplo/nfce/qrcode?p=3519|2|1|1|ABCDEF";
    p.Imprimir("</zera></ce><e><n>LOJA \xC7</n></e>\n</ae><c>item</c>\n<ad>1,00</ad>\n"
               "<ean8>1234567</ean8><qrcode_largura>6</qrcode_largura><qrcode>" + qr + "</qrcode>"
               + p.ConfigurarRegiaoModoPagina(0, 0, 100, 200, 0) + "<mp><mp_pos>5,6</mp_pos>lat</mp>"
               "<logo_kc2>0</logo_kc2><logo_kc1>49</logo_kc1></logo>"
               "<logo_kc2>49</logo_kc2><logo_kc1>48</logo_kc1></logo></beep></abre_gaveta></corte_total>");
    p.Desativar();
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The right-aligned 1,00 is padded with spaces, not moved by a command. The region was given
    // as height 100 and width 200, while ESC W takes the width first. The two logos take different
    // paths: a second key code of 0 gives FS p, 49 gives GS ( L. The blank line before the cut
    // comes from LinhasEntreCupons.
    const QStringList esperado = {
        "ESC @", "ESC 2", "ESC t 2",   // </zera> holds the initialise command: no prefix
        "ESC a 1", "ESC ! 32", "ESC ! 40", "TEXT [0x4c 4f 4a 41 20 80]", "ESC ! 32", "ESC ! 0", "LF",
        "ESC a 0", "ESC ! 1", "TEXT [item]", "ESC ! 0", "LF",
        "TEXT [                                            1,00]", "LF",
        "GS w 2", "GS h 50", "GS H 0", "GS k 68 [1234567]",
        "GS ( k 49 65 50 0", "GS ( k 49 67 6", "GS ( k 49 69 48", "GS ( k 49 80 48 [" + QString::fromLatin1(qr) + "]",
        "GS ( k 49 81 48",
        "ESC T 0", "ESC 2", "ESC W 0 0 200 100",
        "ESC L", "ESC $ 5", "GS $ 6", "TEXT [lat]", "ESC FF", "ESC S",
        "FS p 1 0",
        "GS ( L 48 69 48 49 1 1",
        "ESC ( A [0x61 64 01 32 32]",
        "ESC p 0 50 200",
        "TEXT [ ]", "LF", "GS V 0",
    };
    QStringList obtido;
    ASSERT_NO_THROW(obtido = EscPosDecoder::Descrever(bytes));
    EXPECT_EQ(obtido.join('\n').toStdString(), esperado.join('\n').toStdString());
}

TEST_F(Epson, Images)
{
    TCrvEscPosEpson& m = *static_cast<TCrvEscPosEpson*>(p.PosPrinter());
    int w = 0, h = 0;
    QByteArray raster;
    ASSERT_TRUE(AsciiArtToRasterStr("10000001\n01000010", w, h, raster));
    EXPECT_EQ(raster, H("8142"));

    // legacy mode (KeyCode2 0): ESC * bands of 24 dots with a line feed each
    p.ConfigLogo.KeyCode2 = 0;
    // ESC * data runs column by column, three bytes for 24 dots, with the top dot in the high bit.
    // Column 0 is set only in row 0, giving 80 00 00, and column 1 only in row 1, giving 40 00 00.
    // ESC 3 sets the line spacing for the band and ESC 2 puts the default back.
    const QByteArray bandas = m.ComandoImprimirImagemRasterStr(raster, w, h);
    EXPECT_EQ(bandas.toHex(' '), (H("1B3310") + H("1B2A210800") + H("800000" "400000" "000000" "000000" "000000"
                                                                    "000000" "400000" "800000")
                                  + H("0A") + H("1B32")).toHex(' '));

    QByteArray arte;
    // Odd rows are black, so the first eight dots of a column read 01010101, hex 55. Thirty rows
    // need two bands; the second starts with 010101 and two white dots, hex 54.
    for (int y = 0; y < 30; ++y)
        arte += QByteArray(30, y % 2 ? '1' : '0') + "\n";
    ASSERT_TRUE(AsciiArtToRasterStr(arte, w, h, raster));
    const auto itens = EscPosDecoder::Comandos(m.ComandoImprimirImagemRasterStr(raster, w, h), "ESC *");
    ASSERT_EQ(itens.size(), 2);
    EXPECT_EQ(itens[0].Param, (QList<int>{33, 30}));
    EXPECT_EQ(itens[0].Dados.left(3), H("555555"));
    EXPECT_EQ(itens[1].Dados.left(3), H("540000")); // rows 24..29, then white

    // graphics mode: GS ( L store and print
    p.ConfigLogo.KeyCode2 = 32;
    const QByteArray g = m.ComandoImprimirImagemRasterStr(raster, w, h);
    const auto gl = EscPosDecoder::Comandos(g, "GS ( L");
    ASSERT_EQ(gl.size(), 2);
    EXPECT_EQ(gl[0].Param, (QList<int>{48, 112, 48, 1, 1, 49, 30, 30}));
    EXPECT_EQ(gl[0].Dados, raster);
    EXPECT_EQ(gl[1].Param, (QList<int>{48, 50}));

    // above 65535 bytes the long form GS 8 L
    const QByteArray grande(64 * 1024, '\xFF');
    const QByteArray g8 = m.ComandoImprimirImagemRasterStr(grande, 512, 1024);
    EXPECT_EQ(g8.left(7), H("1D384C0A000100"));
    ASSERT_EQ(EscPosDecoder::Comandos(g8, "GS 8 L").size(), 1);

    // logo store: FS q only at key 1; graphics-mode keys must be printable
    p.ConfigLogo.KeyCode2 = 0;
    p.ConfigLogo.KeyCode1 = '1';
    const QByteArray fsq = m.ComandoGravarLogoRasterStr(raster, 30, 30);
    const auto q = EscPosDecoder::Comandos(fsq, "FS q");
    ASSERT_EQ(q.size(), 1);
    EXPECT_EQ(q[0].Param, (QList<int>{1, 30, 4}));
    EXPECT_EQ(q[0].Dados.size(), 30 * 4 * 8);
    p.ConfigLogo.KeyCode1 = '2';
    struct Caso { quint8 kc1, kc2; QString msg; };
    // In the last two rows one key is just outside the range, 31 or 127, while the other is valid,
    // so the message can be tied to a single key.
    const Caso erros[] = {
        {'2', 0, QStringLiteral("CrvPosPrinter gravando Logo em modo Legado (FS q), somente aceita a posição \"1\"")},
        {31, 40, QStringLiteral("KeyCode1 deve estar entre 32 a 126")},
        {40, 127, QStringLiteral("KeyCode2 deve estar entre 32 a 126")},
    };
    for (const Caso& c : erros) {
        p.ConfigLogo.KeyCode1 = c.kc1;
        p.ConfigLogo.KeyCode2 = c.kc2;
        try {
            m.ComandoGravarLogoRasterStr(raster, 30, 30);
            ADD_FAILURE() << "sem exceção";
        } catch (const EPosPrinterException& e) {
            EXPECT_EQ(e.Message(), c.msg);
        }
    }
    p.ConfigLogo.KeyCode1 = 48;
    p.ConfigLogo.KeyCode2 = 49;
    EXPECT_EQ(m.ComandoApagarLogo(), H("1D284C0400304230 31").replace(' ', ""));
}

// The tests above rely on the decoder refusing bad input. The first sample announces 5 bytes and
// holds 4, the second announces 100 data bytes and holds 1; then come an unknown ESC command and
// an ESC with nothing after it.
TEST(EscPosDecoderTest, WrongLengthsAndUnknownCommandsFail)
{
    EXPECT_THROW(EscPosDecoder::Decodificar(H("1D6B4905") + "{BAB"), caravo::test::EEscPosDecoder);
    EXPECT_THROW(EscPosDecoder::Decodificar(H("1D286B6700315030") + "x"), caravo::test::EEscPosDecoder);
    EXPECT_THROW(EscPosDecoder::Decodificar(H("1B7E")), caravo::test::EEscPosDecoder);
    EXPECT_THROW(EscPosDecoder::Decodificar(H("1B")), caravo::test::EEscPosDecoder);
    EXPECT_EQ(EscPosDecoder::Descrever(H("1B40") + "ab" + H("0A1D5600")),
              (QStringList{"ESC @", "TEXT [ab]", "LF", "GS V 0"}));
}

// ---- status and identification through the fake printer ----------------------

class EpsonFake : public ::testing::Test
{
protected:
    void SetUp() override
    {
        p.SetModelo(ppEscPosEpson);
        p.SetPorta(fake.Porta());
        p.Esperar = [](int) {};
    }
    FakePosPrinter fake{FakePosPrinter::Modo::Pty};
    TCrvPosPrinter p;
};

TEST_F(EpsonFake, StatusBits)
{
    struct Caso { char s1, s2, s4; TCrvPosPrinterStatus esperado; };
    // 16, 12, 12 is the resting state without flags. Bit 2 of s1 works inverted: clearing it, from
    // 16 to 12, reports the open drawer, while setting bit 3 (1E) means offline and bit 5 (36) an
    // error. In s4, bits 2 and 3 (1E) mean little paper, bits 5 and 6 (72) none.
    const Caso casos[] = {
        {0x16, 0x12, 0x12, {}},
        {0x12, 0x12, 0x12, {stGavetaAberta}},
        {0x1E, 0x12, 0x12, {stOffLine}},
        {0x36, 0x12, 0x12, {stErro}},
        {0x56, 0x1A, 0x12, {stImprimindo}},
        {0x16, 0x16, 0x12, {stTampaAberta}},
        {0x16, 0x32, 0x12, {stSemPapel}},
        {0x16, 0x12, 0x1E, {stPoucoPapel}},
        {0x16, 0x12, 0x72, {stSemPapel}},
    };
    p.Ativar(); // activation forgets the capabilities: set them after it
    p.DefinirCapacidades(1, 0, 0, 0);
    for (const Caso& c : casos) {
        fake.Responder(H("100401"), QByteArray(1, c.s1));
        fake.Responder(H("100402"), QByteArray(1, c.s2));
        fake.Responder(H("100404"), QByteArray(1, c.s4));
        EXPECT_EQ(p.LerStatusImpressora(), c.esperado) << int(c.s1) << " " << int(c.s2) << " " << int(c.s4);
    }
}

TEST_F(EpsonFake, ChequeStationStatus)
{
    fake.Responder(H("100401"), H("16"));
    fake.Responder(H("100402"), H("12"));
    fake.Responder(H("100404"), H("12"));
    fake.Responder(H("100405"), H("08"));   // slip present? bit 2 clear -> stSlip; bit 3 waiting
    fake.Responder(H("10040801"), H("64")); // MICR: bit 2 set, 5 and 6 set
    p.Ativar();
    p.DefinirCapacidades(1, 1, 0, 1);
    // The first three replies are the resting state from StatusBits, so all four flags come from
    // the slip and MICR answers.
    EXPECT_EQ(p.LerStatusImpressora(), TCrvPosPrinterStatus({stSlip, stAguardandoSlip, stTOF, stBOF}));
}

TEST_F(EpsonFake, Identification)
{
    // Sizes are given because these replies end in a zero byte. The leading underscore and that
    // zero are cut from the text.
    fake.Responder(H("1D4942"), QByteArray("_EPSON\0", 7));
    fake.Responder(H("1D4941"), QByteArray("_1.02 ESC/POS\0", 14));
    fake.Responder(H("1D4943"), QByteArray("_TM-T20\0", 8));
    fake.Responder(H("1D4944"), "SN12345"); // no terminator: read again without it
    fake.Responder(H("1D4932"), H("4A"));    // bits 1, 3, 6
    EXPECT_EQ(p.LerInfoImpressora(),
              QStringLiteral("Fabricante=EPSON\nFirmware=1.02 ESC/POS\nModelo=TM-T20\nSerial=SN12345\n"
                             "Guilhotina=1\nCheque=1\n MICR=1\nAutenticacao=1"));
    EXPECT_FALSE(p.Ativo());
    fake.Responder(H("1D4932"), H("02"));
    // The expected value is 1. The driver was closed after the previous read, so the capabilities
    // are asked for again and the new reply counts: the cheque goes from 1 to 0.
    EXPECT_EQ(p.TemGuilhotina(), -2 + 3); // read once on first use
    EXPECT_EQ(p.TemCheque(), 0);
    EXPECT_EQ(p.TemMICR(), 0);
}

TEST_F(EpsonFake, SilentPrinter)
{
    p.Device().TimeOut = 100;
    p.Ativar();
    p.DefinirCapacidades(0, 0, 0, 0);
    EXPECT_EQ(p.LerStatusImpressora(), TCrvPosPrinterStatus({stErroLeitura}));
}

} // namespace
