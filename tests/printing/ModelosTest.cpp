/*
 * Checks the printer models against the exact commands they should send and the replies they
 * should understand. One matrix prints the same tagged text through each listed model into a file,
 * decodes the bytes in that model's dialect and compares the list of commands. Further tests call
 * single commands directly, or put a fake printer with prepared replies behind the port to check
 * status, identification and set-up at activation. Replies have to be registered before the
 * printer object opens the port, because one model already asks questions while it is being
 * activated.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "posprinter/CrvEscPosModelos.h"
#include "posprinter/CrvPosPrinter.h"
#include "support/EscPosDecoder.h"
#include "support/FakePosPrinter.h"
#include "support/TestEnv.h"

using caravo::test::EscPosDecoder;
using caravo::test::FakePosPrinter;
using D = caravo::test::EscPosDecoder::Dialeto;

namespace {

// Hex text allows zero bytes in the data, where a plain C string would end at the first one.
// Blanks only group the digits for the reader.
QByteArray H(const char* hex) { return QByteArray::fromHex(QByteArray(hex).replace(' ', "")); }

// A file that cannot be opened reads as empty, so a print that never reached the port shows up as
// a failed comparison.
QByteArray LerArquivo(const QString& nome)
{
    QFile f(nome);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// One standard tagged text printed through a file port with the model; the bytes written.
QByteArray ImprimirPadrao(TCrvPosPrinterModelo modelo)
{
    // A new folder for each call keeps the output of one model out of the file of the next.
    const QString arquivo = caravo::test::NovaPastaTemporaria() + QStringLiteral("/m.prn");
    TCrvPosPrinter p;
    p.SetModelo(modelo);
    p.SetPorta(arquivo);
    // With 0 the cut adds no feed lines, so the expected lists end in the cut command itself.
    p.LinhasEntreCupons = 0;
    // Replaces the waiting function by one that returns at once, so no model slows the matrix
    // down.
    p.Esperar = [](int) {};
    p.Ativar();
    // One text that touches each area in turn: reset and alignment, four font styles, barcode, QR
    // code, page mode, logo, beep, drawer and cut. It is built after SetModelo, and changing any
    // part of it changes all the expected lists below.
    p.Imprimir("</zera></ce><n>N</n><c>C</c>\n<i>I</i><e>E</e>\n<ean13>123</ean13><qrcode>QR</qrcode>"
               + p.ConfigurarRegiaoModoPagina(0, 0, 100, 200, 0)
               + "<mp><mp_pos>1,2</mp_pos>P</mp><logo_kc1>49</logo_kc1><logo_kc2>0</logo_kc2></logo>"
                 "</beep></abre_gaveta></corte_total>");
    // The port is closed before the file is read back, so that everything printed is in it.
    p.Desativar();
    return LerArquivo(arquivo);
}

// One row of the matrix: a model, the dialect to read its bytes in, and the commands expected in
// order.
struct CasoModelo
{
    TCrvPosPrinterModelo modelo;
    // Needed because the same bytes mean different things: ESC H ends bold in the EpsonP2 list but
    // condensed in the Bematech one, and ESC 4 takes a parameter only in the Daruma list. Models
    // that share a command set share a dialect, as ppEscVox does with ppEscBematech.
    D dialeto;
    QStringList esperado;
};

// Holds no state of its own; each row builds its printer inside ImprimirPadrao.
class MatrizModelos : public ::testing::TestWithParam<CasoModelo>
{
};

TEST_P(MatrizModelos, StandardTextDecoded)
{
    const CasoModelo& c = GetParam();
    const QByteArray bytes = ImprimirPadrao(c.modelo);
    QStringList obtido;
    try {
        // The decoder throws on bytes it cannot read in this dialect. The catch turns that into a
        // failure with the whole output in hex, which shows where the sequence went wrong.
        obtido = EscPosDecoder::Descrever(bytes, c.dialeto);
    } catch (const std::exception& e) {
        FAIL() << e.what() << "\n" << bytes.toHex(' ').constData();
    }
    // Joined with line feeds, the two lists are compared as text, and the test framework can show
    // which line differs.
    EXPECT_EQ(obtido.join('\n').toStdString(), c.esperado.join('\n').toStdString());
}


// A tag that a model leaves out loses its command but keeps its contents. So ppEscSunmi prints
// "490" from the logo key codes 49 and 0, ppCustomPos and ppEscZJiang print the page region values
// as "0001002000", and ppEscEpsonP2 runs barcode, QR code and page text together as "123QRP", with
// the 123 not filled up to 12 digits. The function at the end names each case after its model;
// such names must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Modelos, MatrizModelos,
    ::testing::Values(
        CasoModelo{ppEscEpsonP2, D::EpsonP2,
                   {"ESC @", "SI", "ESC 2", "ESC ( t 1 3 0", "ESC t 1", "ESC G", "TEXT [N]", "ESC H", "SI", "TEXT [C]", "DC2", "LF", "ESC 4", "TEXT [I]", "ESC 5", "ESC W 49", "TEXT [E]", "ESC W 48", "LF", "TEXT [123QRP]"}},
        CasoModelo{ppEscBematech, D::Bematech,
                   {"ESC @", "GS F9 20 0", "ESC 2", "ESC t 2", "ESC a 1", "ESC E", "TEXT [N]", "ESC F", "ESC SI", "TEXT [C]", "ESC H", "LF", "ESC 4", "TEXT [I]", "ESC 5", "ESC W 1", "TEXT [E]", "ESC W 0", "LF", "GS w 2", "GS h 50", "GS H 0", "GS k 67 [000000000123]", "GS k Q 0 8 0 1 [QR]", "TEXT [P]", "FS p 1 0", "ESC ( A [0x01 02 01 00]", "ESC v 200", "ESC w"}},
        CasoModelo{ppEscVox, D::Bematech,
                   {"ESC @", "GS F9 20 0", "ESC 2", "ESC t 2", "ESC a 1", "ESC E", "TEXT [N]", "ESC F", "ESC SI", "TEXT [C]", "ESC H", "LF", "ESC 4", "TEXT [I]", "ESC 5", "ESC W 1", "TEXT [E]", "ESC W 0", "LF", "GS w 2", "GS h 50", "GS H 0", "GS k 67 [000000000123]", "GS o 0 4 0 2", "GS k 11 76 [QR]", "TEXT [P]", "FS p 1 0", "ESC ( A [0x01 02 01 00]", "ESC v n 200", "ESC w"}},
        CasoModelo{ppEscDaruma, D::Daruma,
                   {"ESC @", "ESC C6 [XXXXXXXXXXXXXXXXXXXXXXXXXXXXXX1XXXXXXXXX]", "ESC 2", "ESC j 1", "ESC E", "TEXT [N]", "ESC F", "ESC SI", "TEXT [C]", "DC2", "LF", "ESC 4 1", "TEXT [I]", "ESC 4 0", "ESC W 1", "TEXT [E]", "ESC W 0", "LF", "ESC b 1 2 50 0 [000000000123]", "ESC 81 4 0 [QR]", "TEXT [P]", "SYN 8", "SYN 9", "BEL", "ESC p", "ESC m"}},
        CasoModelo{ppEscDiebold, D::Epson,
                   {"ESC @", "ESC 2", "ESC t 2", "ESC a 1", "ESC ! 8", "TEXT [N]", "ESC ! 0", "ESC ! 1", "TEXT [C]", "ESC ! 0", "LF", "ESC 4", "TEXT [I]", "ESC 5", "ESC ! 32", "TEXT [E]", "ESC ! 0", "LF", "GS w 2", "GS h 50", "GS H 0", "GS k 67 [000000000123]", "ESC ( k [1B1]", "ESC ( k [0x31 43 04]", "ESC ( k [1E0]", "ESC ( k [1P0QR]", "ESC ( k [1Q0]", "ESC T 0", "ESC 2", "ESC W 0 0 200 100", "ESC L", "ESC $ 1", "GS $ 2", "TEXT [P]", "ESC FF", "ESC S", "GS 0 57 1", "ESC ( A [0x61 64 01 32 32]", "ESC p 0 50 200", "GS V 0"}},
        CasoModelo{ppCustomPos, D::Custom,
                   {"ESC @", "ESC 2", "ESC t 2", "ESC a 1", "ESC ! 8", "TEXT [N]", "ESC ! 0", "ESC ! 1", "TEXT [C]", "ESC ! 0", "LF", "ESC ! 64", "TEXT [I]", "ESC ! 0", "ESC ! 32", "TEXT [E]", "ESC ! 0", "LF", "GS w 2", "GS h 50", "GS H 0", "GS k 67 [000000000123]", "GS ( k 49 65 0", "GS ( k 49 66 4", "GS ( k 49 69 0", "GS ( k 49 80 49 [QR]", "GS ( k 49 81 49", "TEXT [0001002000]", "ESC $ 1", "GS $ 2", "TEXT [P]", "FS p 1 0", "ESC p 0 50 200", "ESC i"}},
        CasoModelo{ppEscPosStar, D::Star,
                   {"ESC @", "ESC 2", "FS .", "ESC t 2", "ESC a 1", "ESC ! 8", "TEXT [N]", "ESC ! 0", "ESC ! 1", "TEXT [C]", "ESC ! 0", "LF", "TEXT [I]", "ESC ! 32", "TEXT [E]", "ESC ! 0", "LF", "GS w 2", "GS h 50", "GS H 0", "GS k 67 [000000000123]", "GS ( k 49 65 50 0", "GS ( k 49 67 4", "GS ( k 49 69 48", "GS ( k 49 80 48 [QR]", "GS ( k 49 81 48", "ESC T 0", "ESC 2", "ESC W 0 0 200 100", "ESC L", "ESC $ 1", "GS $ 2", "TEXT [P]", "ESC FF", "ESC S", "FS p 1 0", "ESC GS BEL 1 2 5", "DLE DC4 1 0 6", "GS V 0"}},
        CasoModelo{ppEscZJiang, D::ZJiang,
                   {"ESC @", "ESC 2", "ESC t 2", "ESC a 1", "ESC ! 8", "TEXT [N]", "ESC ! 0", "ESC ! 1", "TEXT [C]", "ESC ! 0", "LF", "TEXT [I]", "ESC ! 32", "TEXT [E]", "ESC ! 0", "LF", "GS w 2", "GS h 50", "GS H 0", "GS k 67 [000000000123]", "ESC Z 0 76 4 [QR]", "TEXT [0001002000]", "ESC $ 1", "GS $ 2", "TEXT [P]", "FS p 1 0", "ESC B 1 3", "ESC p 0 50 200", "GS V 1"}},
        CasoModelo{ppEscGPrinter, D::Epson,
                   {"ESC @", "ESC 2", "ESC t 2", "ESC a 1", "ESC ! 8", "TEXT [N]", "ESC ! 0", "ESC ! 1", "TEXT [C]", "ESC ! 0", "LF", "TEXT [I]", "ESC ! 32", "TEXT [E]", "ESC ! 0", "LF", "GS w 2", "GS h 50", "GS H 0", "GS k 67 [000000000123]", "GS ( k 49 65 50 0", "GS ( k 49 67 4", "GS ( k 49 69 48", "GS ( k 49 80 48 [QR]", "GS ( k 49 81 48", "ESC T 0", "ESC 2", "ESC W 0 0 200 100", "ESC L", "ESC $ 1", "GS $ 2", "TEXT [P]", "ESC FF", "ESC S", "FS p 1 0", "ESC B 1 3", "ESC p 0 50 200", "GS V 0"}},
        CasoModelo{ppEscDatecs, D::Datecs,
                   {"ESC @", "ESC 2", "ESC t 2", "ESC a 1", "ESC ! 8", "TEXT [N]", "ESC ! 0", "ESC ! 1", "TEXT [C]", "ESC ! 0", "LF", "TEXT [I]", "ESC ! 32", "TEXT [E]", "ESC ! 0", "LF", "GS w 2", "GS h 50", "GS H 0", "GS k 67 [000000000123]", "GS S 0", "GS Q 6 4 1 [QR]", "ESC T 0", "ESC 2", "ESC W 0 0 200 100", "ESC L", "ESC $ 1", "GS $ 2", "TEXT [P]", "ESC FF", "ESC S", "FS p 1 0", "BEL", "ESC p 0 50 200", "GS V 0"}},
        CasoModelo{ppEscSunmi, D::Star,
                   {"ESC @", "ESC M 0", "ESC 2", "FS .", "ESC t 2", "ESC a 1", "ESC ! 8", "TEXT [N]", "ESC ! 0", "ESC ! 1", "TEXT [C]", "ESC ! 0", "LF", "TEXT [I]", "ESC ! 32", "TEXT [E]", "ESC ! 0", "LF", "GS w 2", "GS h 50", "GS H 0", "GS k 67 [000000000123]", "GS ( k 49 65 0 0", "GS ( k 49 67 4", "GS ( k 49 69 48", "GS ( k 49 80 48 [QR]", "GS ( k 49 81 48", "ESC T 0", "ESC 2", "ESC W 0 0 200 100", "ESC L", "ESC $ 1", "GS $ 2", "TEXT [P]", "ESC FF", "ESC S", "TEXT [490]", "ESC GS BEL 49 2 5", "ESC p 0 50 200", "GS V 0"}}),
    [](const auto& info) { return NomeModeloPosPrinter(info.param.modelo).toStdString(); });

} // namespace

namespace {

QByteArray Traduzir(TCrvPosPrinter& p, const QByteArray& s) { return p.TagProcessor().DecodificarTagsFormatacao(s); }

TEST(OutrosModelos, PartCases)
{
    TCrvPosPrinter p;
    p.SetModelo(ppEscVox);
    // The text name is not derived from the constant, so neither can be worked out from the other.
    EXPECT_EQ(p.PosPrinter()->ModeloStr, QStringLiteral("EscElgin"));
    p.SetModelo(ppEscDaruma);
    // This is the width before any printer has answered; DarumaSetUpAtActivation shows it change
    // to 64.
    EXPECT_EQ(p.ColunasFonteCondensada(), 57);
    // This model has no command for the code, so its digits come out as plain text.
    EXPECT_EQ(Traduzir(p, "<upce>01234565</upce>"), "01234565");
    p.SetModelo(ppEscEpsonP2);
    // The alignment tag is left out here too, and no blanks are put in its place.
    EXPECT_EQ(Traduzir(p, "<ce>texto</ce>"), "texto");

    struct Caso { TCrvPosPrinterModelo modelo; QByteArray italico; };
    // Three outcomes: ESC 4 and ESC 5 around the text, the ESC ! font byte with 0x40 set and then
    // cleared, or no command at all where the model has no italic.
    const Caso italicos[] = {
        {ppEscDiebold, H("1B34") + "x" + H("1B35")}, {ppEscPosEpson, "x"}, {ppEscPosStar, "x"},
        {ppEscGPrinter, "x"}, {ppEscDatecs, "x"}, {ppCustomPos, H("1B2140") + "x" + H("1B2100")},
    };
    for (const Caso& c : italicos) {
        p.SetModelo(c.modelo);
        // Compared in hex because the control bytes could not be read in a failure message.
        EXPECT_EQ(Traduzir(p, "<i>x</i>").toHex(' '), c.italico.toHex(' ')) << NomeModeloPosPrinter(c.modelo).toStdString();
    }

    p.SetModelo(ppEscPosStar);
    // The same bytes appear in the matrix as DLE DC4 1 0 6.
    EXPECT_EQ(p.PosPrinter()->ComandoGaveta(1), H("10140100 06"));
    p.SetModelo(ppEscBematech);
    // Byte 4 carries twice the module width: 8 stands for a width of 4, and the 6 set below gives
    // 12.
    EXPECT_EQ(quint8(p.PosPrinter()->ComandoQrCode("x").at(4)), 8);
    p.ConfigQRCode.SetLarguraModulo(6);
    EXPECT_EQ(quint8(p.PosPrinter()->ComandoQrCode("x").at(4)), 12);

    // Daruma: longer codes raise the module width setting for later codes
    p.SetModelo(ppEscDaruma);
    // Starts below the smallest width this model uses, so that two effects can be told apart: the
    // code itself goes out with 3, while the stored setting ends at 4.
    p.ConfigQRCode.SetLarguraModulo(2);
    const QByteArray qr = p.PosPrinter()->ComandoQrCode(QByteArray(300, 'A'));
    EXPECT_EQ(qr.mid(4, 2), H("034D")); // width of this code 3 (clamped), level "M"
    // Building the command writes to the shared setting, so the result of a later call depends on
    // the codes built before it.
    EXPECT_EQ(p.ConfigQRCode.LarguraModulo(), 4);
}

TEST(OutrosModelos, KeyCodeMessages)
{
    TCrvPosPrinter p;
    // operacao picks the call: 0 prints the logo, 1 stores it, 2 deletes it.
    struct Caso { TCrvPosPrinterModelo modelo; int operacao; QString mensagem; };
    const Caso casos[] = {
        {ppEscBematech, 1, QStringLiteral("Bematech apenas aceitas KeyCode1=1, KeyCode2=0")},
        {ppEscBematech, 2, QStringLiteral("Bematech apenas aceitas KeyCode1=1, KeyCode2=0")},
        {ppCustomPos, 0, QStringLiteral("Custom apenas aceitas KeyCode1=1, KeyCode2=0")},
        {ppCustomPos, 1, QStringLiteral("Comando GravarLogoRasterStr ainda não suportado na CustomPos")},
        {ppCustomPos, 2, QStringLiteral("Comando ApagarLogo ainda não suportado na CustomPos")},
        {ppEscZJiang, 0, QStringLiteral("EscZJiang apenas aceitas KeyCode1=1, KeyCode2=0")},
        {ppEscDatecs, 0, QStringLiteral("EscDatecs apenas aceitas KeyCode1=1, KeyCode2=0")},
    };
    for (const Caso& c : casos) {
        p.SetModelo(c.modelo);
        // 32 and 32 is not the pair these models accept. For storing and deleting, ppCustomPos
        // still answers that the command is not supported, whatever the key codes.
        p.ConfigLogo.KeyCode1 = 32;
        p.ConfigLogo.KeyCode2 = 32;
        try {
            if (c.operacao == 0) p.PosPrinter()->ComandoLogo();
            else if (c.operacao == 1) p.PosPrinter()->ComandoGravarLogoRasterStr(H("FF"), 8, 1);
            else p.PosPrinter()->ComandoApagarLogo();
            // Records the failure and goes on, so the other models are still checked; FAIL would
            // leave the test here.
            ADD_FAILURE() << "sem exceção: " << c.mensagem.toStdString();
        } catch (const EPosPrinterException& e) {
            EXPECT_EQ(e.Message(), c.mensagem);
        }
    }
    // the store position they take
    p.SetModelo(ppEscBematech);
    p.ConfigLogo.KeyCode1 = 1;
    p.ConfigLogo.KeyCode2 = 0;
    // Only the start is compared: the command header, without the picture data after it.
    EXPECT_TRUE(p.PosPrinter()->ComandoGravarLogoRasterStr(H("FF"), 8, 1).startsWith(H("1C7101080001")));
}

// ---- status and identification of every model through the fake printer -------------

struct CasoStatus
{
    TCrvPosPrinterModelo modelo;
    // Pairs of the request bytes and the reply the fake printer gives to them.
    QList<std::pair<QByteArray, QByteArray>> respostas;
    // The full set expected; a state too many fails as much as one missing.
    TCrvPosPrinterStatus esperado;
};

TEST(OutrosModelos, StatusThroughFakePrinter)
{
    // The ppEscVox pair shows how bits become states: 0x09 gives none, while 0x1A has bit 0
    // cleared and bits 1 and 4 set and gives three. A reply shorter than the model needs must end
    // in stErroLeitura and not be read as a printer that is ready. For ppEscZJiang, 0x32 differs
    // from the quiet value 0x12 in bit 5, which means paper end.
    const CasoStatus casos[] = {
        {ppEscBematech, {{H("1DF831"), H("0890000000")}}, {stOffLine}},
        {ppEscBematech, {{H("1DF831"), H("0024000000")}}, {stSemPapel, stGavetaAberta, stTampaAberta}},
        {ppEscBematech, {{H("1DF831"), H("00")}}, {stErroLeitura}}, // short reply
        {ppEscVox, {{H("05"), H("09")}}, {}},
        {ppEscVox, {{H("05"), H("1A")}}, {stOffLine, stSemPapel, stPoucoPapel}},
        // Daruma reads its identification when activated
        {ppEscDaruma, {{H("05"), H("10")}, {H("1D05"), H("10")}, {H("1BC7"), "F\r"}, {H("1BC3"), "1\r"}, {H("1BE5"), "0\r"}}, {}},
        {ppEscDaruma,
         {{H("05"), H("31")}, {H("1D05"), H("91")}, {H("1BC7"), "F\r"}, {H("1BC3"), "1\r"}, {H("1BE5"), "0\r"}},
         {stImprimindo, stSemPapel, stPoucoPapel, stGavetaAberta}},
        {ppEscPosStar, {{H("1D7201"), H("0C")}, {H("1D7202"), H("01")}}, {stSemPapel, stGavetaAberta}},
        {ppEscZJiang, {{H("100401"), H("16")}, {H("100402"), H("32")}, {H("100404"), H("12")}}, {stSemPapel}},
    };
    for (const CasoStatus& c : casos) {
        // A new fake for each case, declared before the printer so that it outlives it and the
        // port is closed first.
        FakePosPrinter fake(FakePosPrinter::Modo::Pty);
        for (const auto& r : c.respostas)
            fake.Responder(r.first, r.second);
        TCrvPosPrinter p;
        p.SetModelo(c.modelo);
        p.SetPorta(fake.Porta());
        // Short, because a case with a missing or incomplete reply has to wait for the whole
        // timeout.
        p.Device().TimeOut = 150;
        p.Ativar();
        p.DefinirCapacidades(0, 0, 0, 0);
        EXPECT_EQ(p.LerStatusImpressora(), c.esperado) << NomeModeloPosPrinter(c.modelo).toStdString() << " "
                                                       << c.respostas.first().second.toHex().constData();
    }
}

struct CasoInfo
{
    TCrvPosPrinterModelo modelo;
    QList<std::pair<QByteArray, QByteArray>> respostas;
    // The identification as lines of key=value, in the order in which the model adds them.
    QString esperado;
};

TEST(OutrosModelos, IdentificationThroughFakePrinter)
{
    // A reply of 45 settings characters, all '0' but three. The 'A' at index 39 comes back as
    // CodPage=A.
    QByteArray e5(45, '0');
    e5[8] = '1';
    e5[11] = '1';
    e5[39] = 'A';
    // Replies that end in a NUL are given with their length, since a plain literal would stop
    // before it. A model may know its maker without asking: ppEscDiebold gets no replies and still
    // has one line. For ppEscDatecs the run of blanks splits model from firmware, and the blanks
    // around the serial number are removed. The blank before MICR belongs to the expected text.
    const CasoInfo casos[] = {
        {ppEscBematech,
         {{H("1DF92700"), "MP-4200 TH"}, {H("1DF92701"), "SER123"}, {H("1DF92703"), "1.0"}, {H("1DF831"), H("0000000000")}},
         QStringLiteral("Modelo=MP-4200 TH\nSerial=SER123\nFirmware=1.0\nGuilhotina=1")},
        {ppEscDaruma, {{H("1BC7"), "FW 1.2\r"}, {H("1BC3"), "20005\r"}, {H("1BE5"), e5 + "\r"}},
         QStringLiteral("Fabricante=Daruma\nFirmware=FW 1.2\nModelo=20005\nGuilhotina=1\nColunas=52\nCodPage=A")},
        {ppEscDiebold, {}, QStringLiteral("Fabricante=Diebold")},
        {ppCustomPos, {{H("1D4903"), "V1.0"}, {H("1D4901"), H("FF")}, {H("1D49FF"), H("020A")}, {H("1D4902"), H("02")}},
         QStringLiteral("Fabricante=CUSTOM\nFirmware=V1.0\nModelo=K3\nGuilhotina=1")},
        {ppEscPosStar,
         {{H("1D4941"), QByteArray("2.1\0", 4)}, {H("1D4942"), QByteArray("STAR\0", 5)},
          {H("1D4943"), QByteArray("TSP100\0", 7)}, {H("1D4944"), QByteArray("S1\0", 3)}, {H("1D4932"), H("0A")}},
         QStringLiteral("Firmware=2.1\nFabricante=STAR\nModelo=TSP100\nSerial=S1\nGuilhotina=1\nCheque=1\n MICR=1")},
        {ppEscPosStar, {}, QString()}, // no reply to the first request: nothing more is asked
        {ppEscDatecs, {{H("1B5A"), "DPP-250               1.0"}, {H("1B4E"), " SN9 "}},
         QStringLiteral("Fabricante=Datecs\nModelo=DPP-250\nFirmware=1.0\nSerial=SN9\nGuilhotina=0")},
        {ppEscSunmi,
         {{H("1D4941"), QByteArray("1.0\0", 4)}, {H("1D4942"), QByteArray("SUNMI\0", 6)},
          {H("1D4943"), QByteArray("NT311\0", 6)}, {H("1D4944"), QByteArray("X\0", 2)}},
         QStringLiteral("Firmware=1.0\nFabricante=SUNMI\nModelo=NT311\nSerial=X\nGuilhotina=1")},
    };
    for (const CasoInfo& c : casos) {
        FakePosPrinter fake(FakePosPrinter::Modo::Pty);
        for (const auto& r : c.respostas)
            fake.Responder(r.first, r.second);
        TCrvPosPrinter p;
        p.SetModelo(c.modelo);
        p.SetPorta(fake.Porta());
        p.Device().TimeOut = 150;
        // Called without Ativar, so the call has to see to the port itself.
        EXPECT_EQ(p.LerInfoImpressora(), c.esperado) << NomeModeloPosPrinter(c.modelo).toStdString();
    }
}

TEST(OutrosModelos, DarumaSetUpAtActivation)
{
    FakePosPrinter fake(FakePosPrinter::Modo::Pty);
    // All '0', so the option this model wants is not yet in place and activation has to send the
    // set-up command.
    QByteArray e5(45, '0');
    fake.Responder(H("1BC7"), "FW\r");
    fake.Responder(H("1BC3"), "20005\r");
    fake.Responder(H("1BE5"), e5 + "\r");
    TCrvPosPrinter p;
    p.SetModelo(ppEscDaruma);
    p.SetPorta(fake.Porta());
    EXPECT_EQ(p.ColunasFonteCondensada(), 57);
    p.Ativar();
    EXPECT_EQ(p.ColunasFonteCondensada(), 64);
    // Two command bytes, then 40 positions: 30 times X, a single "0" at index 30, 9 times X. That
    // makes 42.
    const QByteArray ajuste = H("1BC6") + QByteArray(30, 'X') + "0" + QByteArray(9, 'X');
    ASSERT_EQ(ajuste.size(), 42);
    // The bytes arrive while the test is running, so it has to wait for them: three requests of
    // two bytes make 6, then the 42 of the set-up.
    ASSERT_TRUE(fake.AguardarRecebidos(6 + 42));
    EXPECT_TRUE(fake.Recebido().endsWith(ajuste)) << fake.Recebido().toHex(' ').constData();
    // configured: the initialise command no longer carries the set-up
    EXPECT_EQ(p.PosPrinter()->ComandoInicializa(), H("1B32"));
}

} // namespace
