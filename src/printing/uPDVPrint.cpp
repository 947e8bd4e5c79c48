/*
 * Shows a slip's lines in a modal preview and sends them to the receipt printer, a system printer
 * or a text file. ImprimirRelatorioPDV builds the window, loads the terminal's model and port,
 * adds the text and blocks until the window closes. Each output reads the text back from the
 * preview, so the preview is the single source of what is printed or saved. Buttons and keys
 * trigger the same actions, and a printing failure is caught in the print action so that the
 * window survives it.
 */
#include "uPDVPrint.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

#include "App.Funcoes.h"
#include "App.Mensagens.h"
#include "DialogoArquivo.h"
#include "CrvException.h"
#include "FalhaMostrada.h"
#include "KeyPreview.h"
#include "TextCodec.h"
#include "uBaseDados.h"
#include "ConfiguracaoTerminal.h"
#include "uFrameBarraTop.h"

TFrmPDVPrint* FrmPDVPrint = nullptr;

TGanchosPDVPrint& GanchosPDVPrint()
{
    // The one shared instance is created on the first call and returned by reference, so assigning
    // a member changes the dialog for every later use.
    static TGanchosPDVPrint ganchos{
        [](QPrinter& impressora, QWidget* pai) {
            QPrintDialog dlg(&impressora, pai);
            dlg.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintPageRange
                           | QAbstractPrintDialog::PrintSelection | QAbstractPrintDialog::PrintCollateCopies);
            return dlg.exec() == QDialog::Accepted;
        },
        [](QWidget* pai) {
            return SalvarArquivo(pai, QStringLiteral("Salvar relátorio"), QString(),
                                 QStringLiteral("txt (*.txt);;Todos (*)"), QStringLiteral("txt"));
        },
    };
    return ganchos;
}

TFrmPDVPrint::TFrmPDVPrint(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmPDVPrint"));
    setWindowTitle(QStringLiteral("Imprimir"));
    setModal(true);
    resize(810, 590);
    setStyleSheet(QStringLiteral("TFrmPDVPrint { background: white; }"));

    FrmFrameBarraTop1 = new TFrmFrameBarraTop(this);
    FrmFrameBarraTop1->setObjectName(QStringLiteral("FrmFrameBarraTop1"));
    FrmFrameBarraTop1->LblBarraTitulo->setText(QStringLiteral("Imprimir"));

    RichEditPreview = new QPlainTextEdit(this);
    RichEditPreview->setObjectName(QStringLiteral("RichEditPreview"));
    RichEditPreview->setReadOnly(true);
    RichEditPreview->setLineWrapMode(QPlainTextEdit::NoWrap);
    RichEditPreview->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RichEditPreview->setFrameShape(QFrame::NoFrame);
    // A fixed-pitch font keeps columns padded with blanks aligned; the style hint lets Qt choose
    // another monospaced font where this one is not installed.
    QFont fonte(QStringLiteral("Liberation Mono"));
    fonte.setStyleHint(QFont::Monospace);
    fonte.setPixelSize(13);
    RichEditPreview->setFont(fonte);

    lblImpressora = new QLabel(QStringLiteral("Local de impressão"), this);
    cbImpressora = new QComboBox(this);
    cbImpressora->setObjectName(QStringLiteral("cbImpressora"));
    // The order matters: actImprimirExecute takes index 0 as the receipt printer, and
    // ImprimirRelatorioPDV selects index 1 for the system printers.
    cbImpressora->addItems({QStringLiteral("PDV (Impressora Não Fiscal)"), QStringLiteral("Windows (você escolhe a impressora)")});
    cbImpressora->setCurrentIndex(0);

    actImprimir = new QAction(QStringLiteral("Imprimir"), this);
    actImprimir->setObjectName(QStringLiteral("actImprimir"));
    actSalvar = new QAction(QStringLiteral("Salvar"), this);
    actSalvar->setObjectName(QStringLiteral("actSalvar"));
    actPDF = new QAction(QStringLiteral("PDF"), this);
    actPDF->setObjectName(QStringLiteral("actPDF"));
    actPDF->setVisible(false);
    actSair = new QAction(QStringLiteral("Sair (Esc)"), this);
    actSair->setObjectName(QStringLiteral("actSair"));
    connect(actImprimir, &QAction::triggered, this, [this] { actImprimirExecute(); });
    connect(actSalvar, &QAction::triggered, this, [this] { actSalvarExecute(); });
    connect(actSair, &QAction::triggered, this, &QDialog::close);

    const auto botao = [this](QAction* acao, const char* nome) {
        auto* b = new QPushButton(acao->text(), this);
        b->setObjectName(QString::fromLatin1(nome));
        // Push buttons in a QDialog are auto-default, so without this Enter could press one of
        // them and start a print.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, acao, &QAction::trigger);
        return b;
    };
    btnImprimir = botao(actImprimir, "btnImprimir");
    btnSalvar = botao(actSalvar, "btnSalvar");
    btnSair = botao(actSair, "btnSair");

    auto* rodape = new QHBoxLayout;
    rodape->addWidget(lblImpressora);
    rodape->addWidget(cbImpressora, 1);
    rodape->addWidget(btnImprimir);
    rodape->addWidget(btnSalvar);
    rodape->addWidget(btnSair);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->addWidget(FrmFrameBarraTop1);
    layout->addWidget(RichEditPreview, 1);
    layout->addLayout(rodape);

    // Ctrl+P, Ctrl+S and Esc act wherever the focus is (the window sees keys first).
    new TKeyPreview(this, [this](QKeyEvent* e, QWidget*) {
        if (e->key() == Qt::Key_Escape) {
            actSair->trigger();
            return true;
        }
        if (e->modifiers() & Qt::ControlModifier) {
            if (e->key() == Qt::Key_P) {
                actImprimir->trigger();
                return true;
            }
            if (e->key() == Qt::Key_S) {
                actSalvar->trigger();
                return true;
            }
        }
        return false;
    });

    // The model set here is only a starting value; ImprimirPos replaces it with the terminal's
    // before each print.
    CrvPosPrinter1.SetModelo(ppEscPosEpson);
    CrvPosPrinter1.LinhasEntreCupons = 0;
    CrvPosPrinter1.VerificarImpressora = true;
    CrvPosPrinter1.ConfigQRCode.SetTipo(2);
    CrvPosPrinter1.ConfigQRCode.SetLarguraModulo(4);
    CrvPosPrinter1.ConfigQRCode.SetErrorLevel(0);
    RichEditPreview->clear();
}

TFrmPDVPrint::~TFrmPDVPrint() = default;

void TFrmPDVPrint::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // This overrides the left alignment the field starts with, and text added before the window
    // was shown is realigned too.
    Alinhamento = Qt::AlignHCenter;
    AplicarAlinhamento();
    // Subtracting the window's own centre gives its top-left corner: on a free area of 1920 by
    // 1080 at the origin, an 810 by 590 window goes to 959 - 404 = 555 and 539 - 294 = 245.
    if (QScreen* tela = screen())
        move(tela->availableGeometry().center() - rect().center());
}

void TFrmPDVPrint::AplicarAlinhamento()
{
    // Alignment belongs to each text block, so the whole document is selected; merging a format
    // that holds only the alignment leaves the blocks' other properties as they are.
    QTextCursor c(RichEditPreview->document());
    c.select(QTextCursor::Document);
    QTextBlockFormat f;
    f.setAlignment(Alinhamento);
    c.mergeBlockFormat(f);
}

void TFrmPDVPrint::Adicionar(const QString& texto)
{
    QString t = texto;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // appendPlainText starts a new paragraph by itself, so a final line break would add an empty
    // line. Only one is dropped: "A\n\n" still ends with a blank line.
    if (t.endsWith(QLatin1Char('\n')))
        t.chop(1);
    RichEditPreview->appendPlainText(t);
    AplicarAlinhamento();
}

void TFrmPDVPrint::Imprimir()
{
    ImprimirPos(FPorta, FModelo);
}

void TFrmPDVPrint::ImprimirPos(const QString& porta, TCrvPosPrinterModelo modelo)
{
    TDesativarPosPrinter desativar(CrvPosPrinter1);
    CrvPosPrinter1.SetPorta(porta);
    CrvPosPrinter1.SetModelo(modelo);
    // the table the NFC-e receipt prints in on this printer: one printer, one table
    CrvPosPrinter1.PaginaDeCodigo = pc1252;
    CrvPosPrinter1.Ativar();
    // The slip's text is data, line by line: only the window's own tags and line breaks act.
    QList<QByteArray> linhas = ParaWin1252(RichEditPreview->toPlainText()).split('\n');
    // A slip line reading "</corte_total>" thus prints as those characters and does not cut the
    // paper.
    for (QByteArray& l : linhas)
        l = TagsComoTexto(l);
    const QByteArray texto = linhas.join('\n');
    // Clearing first keeps anything an earlier attempt left in the buffer from printing ahead of
    // this slip.
    CrvPosPrinter1.Buffer().Clear();
    // The whole slip is the content of one block, and the escaping above keeps a "</c>" in the
    // data from closing it early.
    CrvPosPrinter1.Buffer().Add("</zera><c>" + texto + "</c>");
    CrvPosPrinter1.Buffer().Add("</corte_total></zera>");
    CrvPosPrinter1.Imprimir("", false, true, true, 1);
}

void TFrmPDVPrint::ImprimirWindows(const QString& titulo)
{
    QPrinter impressora(QPrinter::HighResolution);
    impressora.setCopyCount(Copias);
    impressora.setFromTo(1, 10);
    // With ImpressaoDireta set, the dialog is skipped and the job goes to the system's default
    // printer. Cancelling the dialog is not an error: the method returns without printing or
    // raising.
    if (!ImpressaoDireta && !GanchosPDVPrint().EscolherImpressora(impressora, this))
        return;
    impressora.setDocName(titulo);
    RichEditPreview->print(&impressora);
}

namespace {

// The window stays open with its text: what was printed is already written, so the person can
// mend the printer and print again.
QString NaoImpresso(const QString& motivo)
{
    return QStringLiteral("A impressão não saiu. %1\r\nA venda ou o movimento já está gravado: verifique a impressora e "
                          "pressione \"Imprimir\" para tentar de novo.")
        .arg(motivo);
}

} // namespace

void TFrmPDVPrint::actImprimirExecute()
{
    if (RichEditPreview->toPlainText().trimmed().isEmpty())
        return;
    // The port can be blank because ImprimirRelatorioPDV overwrites the field's default with the
    // terminal's setting. The system printer needs no port, so only index 0 is checked.
    if (cbImpressora->currentIndex() == 0 && FPorta.trimmed().isEmpty()) {
        MsgInforma(QStringLiteral("Este terminal não tem impressora de cupom configurada.\r\nEscolha \"Windows (você "
                                  "escolhe a impressora)\" em \"Local de impressão\", ou configure a impressora do "
                                  "terminal em Configurações > Empresa, aba \"Configurações NFC-e\", \"Impresora\"."),
                   QStringLiteral("Imprimir"));
        return;
    }
    try {
        if (cbImpressora->currentIndex() == 0)
            ImprimirPos(FPorta, FModelo);
        else
            ImprimirWindows(QString());
    } catch (const std::exception& e) {
        // Qt does not support exceptions that leave a slot, so a failure from either print path
        // has to end here.
        MostrarFalha(NaoImpresso(TextoDaExcecao(e)), e);
    }
}

void TFrmPDVPrint::actSalvarExecute()
{
    const QString nome = GanchosPDVPrint().NomeArquivoSalvar(this);
    if (nome.isEmpty())
        return;
    QFile f(nome);
    // An existing file is replaced, and the Text flag writes each line break in the platform's own
    // form, CR LF on Windows.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        MsgErro(QStringLiteral("Não foi possível gravar o arquivo %1: %2").arg(nome, f.errorString()));
        return;
    }
    // The preview text carries no final line break, so one is added to end the last line. The file
    // is UTF-8, while the receipt printer gets Windows-1252 bytes.
    f.write((RichEditPreview->toPlainText() + QLatin1Char('\n')).toUtf8());
    // QFile buffers what is written, so an error such as a full disk may appear only at the flush;
    // the destructor would close the file without reporting it.
    if (!f.flush())
        MsgErro(QStringLiteral("Não foi possível gravar o arquivo %1: %2").arg(nome, f.errorString()));
}

void TFrmPDVPrint::ImprimirRelatorioPDV(const QStringList& lista)
{
    auto* form = new TFrmPDVPrint();
    FrmPDVPrint = form;
    // The guard also runs when reading the configuration or showing the window throws. It clears
    // the global pointer before the delete, so FrmPDVPrint does not point at a form being
    // destroyed.
    struct Liberar {
        TFrmPDVPrint* f;
        ~Liberar() {
            FrmPDVPrint = nullptr;
            delete f;
        }
    } liberar{form};
    form->FModelo = TCrvPosPrinterModelo(ModeloPosPrinter(ConfiguracaoTerminal("MODELOESCPOS")));
    form->FPorta = ConfiguracaoTerminal("PORTAESCPOS");
    // a terminal without a receipt printer (one just joined) prints on the system's printers
    if (form->FPorta.trimmed().isEmpty())
        form->cbImpressora->setCurrentIndex(1);
    // Each list entry becomes a line of the preview, and an entry with line breaks inside becomes
    // several. The text must be in place before exec, which returns only once the window is
    // closed.
    form->Adicionar(lista.join(QLatin1Char('\n')));
    form->exec();
}
