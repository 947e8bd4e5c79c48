/*
 * Drives the print preview window of the till as a user would, with key presses and the printer
 * list, and checks what reaches the receipt port, a text file or a PDF. The window is modal, so a
 * helper queues the user's actions before opening it and they run inside its event loop. The
 * terminal's model and port come from the database, and the file and printer dialogs are replaced
 * through global hooks, which the fixture saves and puts back.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "support/DialogAnswerer.h"
#include "support/EscPosDecoder.h"
#include "support/FakePosPrinter.h"
#include "support/PdfCheck.h"
#include "support/TempDatabase.h"
#include "support/TestEnv.h"
#include "uBaseDados.h"
#include "uPDVPrint.h"

using caravo::test::EscPosDecoder;

namespace {

QByteArray H(const char* hex) { return QByteArray::fromHex(hex); }

QByteArray LerArquivo(const QString& nome)
{
    QFile f(nome);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Each test starts with a terminal set to a known model and a port that is a file in a new folder,
// so a missing file proves that nothing was printed.
class PDVPrint : public caravo::test::TesteComBaseDados
{
protected:
    void SetUp() override
    {
        pasta = caravo::test::NovaPastaTemporaria();
        porta = pasta + QStringLiteral("/pdv.prn");
        BaseDados->CriaTerminal();
        DefinirTerminal(QStringLiteral("ppEscPosEpson"), porta);
        // A copy taken before the test changes anything; the hooks are global and would otherwise
        // leak into the next test.
        ganchosAntes = GanchosPDVPrint();
    }
    void TearDown() override { GanchosPDVPrint() = ganchosAntes; }

    static void DefinirTerminal(const QString& modelo, const QString& portaTerminal)
    {
        caravo::test::ExecComoDono(QStringLiteral("UPDATE CONFIG_TERMINAIS SET MODELOESCPOS = :M, PORTAESCPOS = :P WHERE NOME = :N"),
                                   {{QStringLiteral("M"), modelo}, {QStringLiteral("P"), portaTerminal},
                                    {QStringLiteral("N"), BaseDados->NomeTerminal}});
        // The open query still holds the old row, so it is closed and opened again to pick up the
        // new model and port.
        BaseDados->QryTerminal->Close();
        BaseDados->QryTerminal->Open();
    }

    // Shows the window for `linhas` and lets `acao` drive it while it is modal; Esc closes it.
    static void Mostrar(const QStringList& linhas, std::function<void(TFrmPDVPrint*)> acao)
    {
        bool agiu = false;
        // Queued first because ImprimirRelatorioPDV does not return until the window is closed.
        // That also keeps the references captured here valid while the action runs. If no window
        // is found, the assertion leaves only this function, and agiu, still false, fails the test
        // below.
        QTimer::singleShot(0, [&] {
            auto* f = qobject_cast<TFrmPDVPrint*>(QApplication::activeModalWidget());
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(f, FrmPDVPrint);
            acao(f);
            agiu = true;
            QTest::keyClick(f->RichEditPreview, Qt::Key_Escape);
        });
        ImprimirRelatorioPDV(linhas);
        EXPECT_TRUE(agiu);
        // The global pointer must be cleared on closing, so that no later code uses a window that
        // is gone.
        EXPECT_EQ(FrmPDVPrint, nullptr);
    }
    // The key goes to the preview text, so the shortcut has to work while that has the focus.
    static void CtrlP(TFrmPDVPrint* f) { QTest::keyClick(f->RichEditPreview, Qt::Key_P, Qt::ControlModifier); }

    QString pasta, porta;
    TGanchosPDVPrint ganchosAntes;
};

TEST_F(PDVPrint, CtrlPPrintsOnTheTerminalPrinter)
{
    caravo::test::DialogAnswerer respostas;
    Mostrar({QStringLiteral("ABC")}, [](TFrmPDVPrint* f) {
        EXPECT_EQ(f->cbImpressora->currentIndex(), 0);
        CtrlP(f);
        // The port is released after each print, which lets the second one open it again.
        EXPECT_FALSE(f->CrvPosPrinter1.Ativo());
        CtrlP(f);
        EXPECT_FALSE(f->CrvPosPrinter1.Ativo());
    });
    EXPECT_EQ(respostas.Quantidade(), 0) << respostas.Ultimo().Texto.toStdString();
    // in the table the NFC-e receipt uses on the same printer (ESC t 16, Windows-1252)
    const QByteArray uma = H("1B401B321B7410") + H("1B2101") + "ABC" + H("1B2100") + H("0A") + H("1D5600")
                           + H("1B401B321B7410");
    EXPECT_EQ(LerArquivo(porta).toHex(' '), (uma + uma).toHex(' '));
    EXPECT_NO_THROW(EscPosDecoder::Decodificar(LerArquivo(porta)));
}

TEST_F(PDVPrint, LineBreaksBlanksAndInjection)
{
    caravo::test::DialogAnswerer respostas;
    // control bytes of a line (ESC p, GS V, ESC @) print as blanks; the line breaks stay the slip's
    const QString comandos = QStringLiteral("PAGO") + QChar(0x1B) + QStringLiteral("p") + QChar(0) + QChar(25) + QChar(250) + QChar(0x1D)
                             + QStringLiteral("V") + QChar(0) + QChar(0x1B) + QStringLiteral("@FIM");
    Mostrar({QStringLiteral("A\r\nB"), QStringLiteral("CLIENTE </abre_gaveta> <n>X"), comandos}, CtrlP);
    const QByteArray bytes = LerArquivo(porta);
    EXPECT_EQ(EscPosDecoder::Texto(bytes), "A\nB\nCLIENTE </abre_gaveta> <n>X\nPAGO p  \xFA V  @FIM\n");
    EXPECT_TRUE(EscPosDecoder::Comandos(bytes, "ESC p").isEmpty());
    EXPECT_EQ(EscPosDecoder::Comandos(bytes, "GS V").size(), 1);
    EXPECT_EQ(EscPosDecoder::Comandos(bytes, "ESC @").size(), 2); // the slip's own, before and after
    // One on and one off for the whole slip, not a pair for each line.
    EXPECT_EQ(EscPosDecoder::Comandos(bytes, "ESC !").size(), 2);

    // a preview of blanks prints nothing on either printer
    QFile::remove(porta);
    bool escolheu = false;
    // Notes that it was asked, which shows whether the system printer was reached at all.
    GanchosPDVPrint().EscolherImpressora = [&](QPrinter&, QWidget*) { return escolheu = true; };
    Mostrar({QStringLiteral("   "), QString()}, [](TFrmPDVPrint* f) {
        CtrlP(f);
        f->cbImpressora->setCurrentIndex(1);
        CtrlP(f);
    });
    EXPECT_FALSE(QFile::exists(porta));
    EXPECT_FALSE(escolheu);
    EXPECT_EQ(respostas.Quantidade(), 0);
}

TEST_F(PDVPrint, SaveAndSystemPrinter)
{
    const QString txt = pasta + QStringLiteral("/relatorio.txt");
    // Stands in for the save dialog, which would otherwise wait for a user.
    GanchosPDVPrint().NomeArquivoSalvar = [&](QWidget*) { return txt; };
    const QString pdf = pasta + QStringLiteral("/relatorio.pdf");
    // Sends the system printer's output to a PDF whose text can be read back; returning true means
    // the user accepted.
    GanchosPDVPrint().EscolherImpressora = [&](QPrinter& p, QWidget*) {
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(pdf);
        return true;
    };
    Mostrar({QStringLiteral("LINHA UM"), QStringLiteral("Ação dois")}, [](TFrmPDVPrint* f) {
        QTest::keyClick(f->RichEditPreview, Qt::Key_S, Qt::ControlModifier);
        f->cbImpressora->setCurrentIndex(1);
        CtrlP(f);
    });
    // The file is UTF-8 and each line ends in a line feed, the last one too.
    EXPECT_EQ(QString::fromUtf8(LerArquivo(txt)), QStringLiteral("LINHA UM\nAção dois\n"));
    const QString texto = caravo::test::TextoPdf(pdf);
    EXPECT_TRUE(texto.contains(QStringLiteral("LINHA UM"))) << texto.toStdString();
    EXPECT_TRUE(texto.contains(QStringLiteral("Ação dois"))) << texto.toStdString();
    EXPECT_FALSE(QFile::exists(porta));
}

// A terminal without a receipt printer (just joined, nothing set up) prints its first slip on the
// system's printers, the window opening on that choice; asked for the receipt printer it says
// there is none and where to set it.
TEST_F(PDVPrint, TerminalWithoutPrinterPrintsOnTheSystemPrinter)
{
    // The fixture has already set a model and a port, so both are put back to NULL and the query
    // is opened again.
    caravo::test::ExecComoDono(QStringLiteral("UPDATE CONFIG_TERMINAIS SET MODELOESCPOS = NULL, PORTAESCPOS = NULL WHERE NOME = :N"),
                               {{QStringLiteral("N"), BaseDados->NomeTerminal}});
    BaseDados->QryTerminal->Close();
    BaseDados->QryTerminal->Open();
    const QString pdf = pasta + QStringLiteral("/comprovante.pdf");
    GanchosPDVPrint().EscolherImpressora = [&](QPrinter& p, QWidget*) {
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(pdf);
        return true;
    };
    caravo::test::DialogAnswerer respostas;
    Mostrar({QStringLiteral("ABERTURA DE CAIXA")}, [](TFrmPDVPrint* f) {
        EXPECT_EQ(f->cbImpressora->currentIndex(), 1);
        CtrlP(f);
        f->cbImpressora->setCurrentIndex(0);
        CtrlP(f);
    });
    EXPECT_TRUE(caravo::test::TextoPdf(pdf).contains(QStringLiteral("ABERTURA DE CAIXA")));
    // Two prints were asked for, but only the one on the receipt printer may raise a message.
    ASSERT_EQ(respostas.Quantidade(), 1);
    EXPECT_TRUE(respostas.Ultimo().Texto.startsWith(QStringLiteral("Este terminal não tem impressora de cupom configurada.")))
        << respostas.Ultimo().Texto.toStdString();
}

TEST_F(PDVPrint, UnknownModelPrintsPlainText)
{
    // A model name that matches nothing must not stop the print: the text goes out with line feeds
    // and no commands, not even a cut.
    DefinirTerminal(QStringLiteral("impressora nova"), porta);
    Mostrar({QStringLiteral("ABC"), QStringLiteral("D")}, CtrlP);
    EXPECT_EQ(LerArquivo(porta), "ABC\nD\n");
}

TEST_F(PDVPrint, VoucherOfTheDataModuleReachesThePort)
{
    // Connects the data module's voucher to the preview window. The setting is global, so it is
    // reset after the call.
    DefinirImpressoraComprovante([](const QStringList& l) { ImprimirRelatorioPDV(l); });
    bool agiu = false;
    QTimer::singleShot(0, [&] {
        auto* f = qobject_cast<TFrmPDVPrint*>(QApplication::activeModalWidget());
        ASSERT_NE(f, nullptr);
        CtrlP(f);
        agiu = true;
        // Closes by the button instead of Esc; agiu is set before, as the click ends the window.
        f->btnSair->click();
    });
    ImprimirComprovante(QStringLiteral("SANGRIA"), QStringLiteral("Valor: 10,00"));
    DefinirImpressoraComprovante(nullptr);
    EXPECT_TRUE(agiu);
    const QByteArray texto = EscPosDecoder::Texto(LerArquivo(porta));
    EXPECT_TRUE(texto.contains("SANGRIA")) << texto.constData();
    EXPECT_TRUE(texto.contains("Valor: 10,00")) << texto.constData();
}

TEST_F(PDVPrint, PaperEndRefusedAndShown)
{
    caravo::test::FakePosPrinter fake(caravo::test::FakePosPrinter::Modo::Tcp);
    // Replies to the three status requests; 0x32 has bit 5 set compared with the quiet value 0x12.
    fake.Responder(H("100401"), H("16"));
    fake.Responder(H("100402"), H("32")); // paper end
    fake.Responder(H("100404"), H("12"));
    // Text replies to the identification requests, each ending in a NUL that the length 3
    // includes.
    for (const char* f : {"1D4942", "1D4941", "1D4943", "1D4944"})
        fake.Responder(H(f), QByteArray("_X\0", 3));
    fake.Responder(H("1D4932"), H("00"));
    DefinirTerminal(QStringLiteral("ppEscPosEpson"), fake.Porta());
    caravo::test::DialogAnswerer respostas;
    Mostrar({QStringLiteral("ABC")}, [](TFrmPDVPrint* f) {
        CtrlP(f);
        // A refused print must also leave the port closed.
        EXPECT_FALSE(f->CrvPosPrinter1.Ativo());
    });
    ASSERT_EQ(respostas.Quantidade(), 1);
    // the printer's own words, and that what was printed is saved and can be printed again
    EXPECT_TRUE(respostas.Ultimo().Texto.startsWith(QStringLiteral("A impressão não saiu. Impressora Sem Papel\r\n")))
        << respostas.Ultimo().Texto.toStdString();
    // The status is read before any text is sent, so not even part of the slip may reach the
    // printer.
    EXPECT_FALSE(fake.Recebido().contains("ABC"));
}

} // namespace
