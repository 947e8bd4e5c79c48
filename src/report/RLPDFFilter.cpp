/*
 * Sends prepared pages to a PDF, a printer or the preview window. The three ways meet in
 * DesenharPaginas, which sets the paper size page by page and replays the drawing operations. PDF
 * output goes through Gravar, which writes into memory first so that the page boxes can be
 * corrected before the bytes reach their destination. Print and PreviewModal prepare the report
 * and then act through the replaceable hooks kept in GanchosRelatorio. The hooks, the selected
 * filter and the printer settings are shared by the whole process.
 */
#include "RLPDFFilter.h"

#include "CaravoRoot.h"
#include "DialogoArquivo.h"
#include "CrvException.h"
#include "DialogService.h"
#include "RegraArquivos.h"

#include <QAction>
#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>

#include <cmath>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinterInfo>
#include <QToolBar>

#include <cmath>

namespace {

TRLPDFFilter* g_filtroSelecionado = nullptr;

// A title such as "A & B <C>" would otherwise break the XML of the packet.
QString EscaparXmp(const QString& s)
{
    return s.toHtmlEscaped();
}

// Qt writes no Keywords entry in the information dictionary: the keywords go in the XMP
// packet with the title and the author, where PDF readers look for them too.
QByteArray PacoteXmp(const TRLDocumentInfo& info)
{
    QString x = QStringLiteral(
        "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>\n"
        "<x:xmpmeta xmlns:x='adobe:ns:meta/'>\n"
        "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>\n"
        "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/' "
        "xmlns:pdf='http://ns.adobe.com/pdf/1.3/' xmlns:xmp='http://ns.adobe.com/xap/1.0/'>\n"
        "<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>%1</rdf:li></rdf:Alt></dc:title>\n"
        "<dc:creator><rdf:Seq><rdf:li>%2</rdf:li></rdf:Seq></dc:creator>\n"
        "<dc:description><rdf:Alt><rdf:li xml:lang='x-default'>%3</rdf:li></rdf:Alt></dc:description>\n"
        "<pdf:Keywords>%4</pdf:Keywords>\n"
        "<xmp:CreatorTool>%5</xmp:CreatorTool>\n"
        "</rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end='w'?>");
    // The five values go in one call because they are then substituted in a single pass; chained
    // calls would also replace a "%2" typed inside a title.
    x = x.arg(EscaparXmp(info.Title), EscaparXmp(info.Author), EscaparXmp(info.Subject), EscaparXmp(info.Keywords),
              EscaparXmp(info.Creator));
    return x.toUtf8();
}

void DefinirTamanho(QPagedPaintDevice& d, const QSizeF& mm)
{
    // ExactMatch keeps a size close to a standard one from being snapped to it. The orientation
    // stays Portrait because the width and height already come swapped for a landscape page, and
    // zero margins make positions count from the paper's corner.
    const QPageSize tamanho(mm, QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
    d.setPageLayout(QPageLayout(tamanho, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
}

std::unique_ptr<QPrinter> ImpressoraPadrao(const TRLPrinterSettings& s)
{
    auto p = std::make_unique<QPrinter>(QPrinter::HighResolution);
    // With no name set, the printer object stays on the system's default.
    if (!s.PrinterName.isEmpty())
        p->setPrinterName(s.PrinterName);
    return p;
}

bool DialogoPadrao(QPrinter& p)
{
    QPrintDialog d(&p);
    return d.exec() == QDialog::Accepted;
}

// "Salvar" of the preview: always a PDF, through the selected filter's name and document
// information when a report chose one, else named after the report.
void SalvarPdfDaPrevia(QWidget& previa, const TRLReport& r, const std::vector<TRLPagina>& paginas)
{
    const TRLPDFFilter* f = FiltroSelecionado();
    TRLDocumentInfo info;
    QString nome, descricao = QStringLiteral("Documento PDF");
    if (f) {
        info = f->DocumentInfo;
        nome = f->FileName;
        descricao = f->DisplayName;
    } else {
        info.Title = r.Title;
        nome = r.Title.trimmed();
    }
    if (!nome.isEmpty() && !nome.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        nome += QStringLiteral(".pdf");
    QString arquivo = SalvarArquivo(&previa, QObject::tr("Salvar"), nome, descricao + QStringLiteral(" (*.pdf)"), QStringLiteral("pdf"));
    if (arquivo.isEmpty())
        return;
    // The name may come back from the dialog without the extension, so it is checked again after
    // the user's choice.
    if (!arquivo.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        arquivo += QStringLiteral(".pdf");
    // a failure is told here: nothing may leave a slot of the preview's own loop
    try {
        QFile saida(arquivo);
        // Thrown to the handler just below, so a file that does not open is reported in the same
        // dialog as a failed write.
        if (!saida.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw ECrvException(QStringLiteral("Não foi possível gravar o arquivo %1").arg(arquivo));
        TRLPDFFilter::Gravar(paginas, saida, info);
    } catch (const std::exception& e) {
        TDialogo m;
        m.Tipo = TTipoDialogo::Erro;
        m.Titulo = QObject::tr("Salvar");
        m.Texto = TextoDaExcecao(e);
        m.Icone = TIconeDialogo::Erro;
        TDialogService::CaixaMensagem(m, &previa);
    }
}

void PreviewPadrao(TRLReport& r, const std::vector<TRLPagina>& paginas)
{
    QPrinter printer(QPrinter::HighResolution);
    if (!RLPrinter().PrinterName.isEmpty())
        printer.setPrinterName(RLPrinter().PrinterName);
    QPrintPreviewDialog d(&printer);
    d.setWindowTitle(r.PreviewCaption.isEmpty() ? r.Title : r.PreviewCaption);
    // The signal comes again whenever the preview needs its pages redrawn. The pages are captured
    // by reference, which holds because exec() keeps this function running until the window
    // closes.
    QObject::connect(&d, &QPrintPreviewDialog::paintRequested, &d,
                     [&paginas](QPrinter* p) { DesenharPaginas(paginas, *p); });
    // The button joins the dialog's own toolbar; if none is found the preview still opens, without
    // "Salvar".
    if (auto* barra = d.findChild<QToolBar*>()) {
        QAction* salvar = barra->addAction(QObject::tr("Salvar"));
        QObject::connect(salvar, &QAction::triggered, &d, [&d, &r, &paginas] { SalvarPdfDaPrevia(d, r, paginas); });
    }
    d.exec();
}

TRLGanchos GanchosPadrao()
{
    // ImpressaoEnviada is left empty, so callers must test it before calling.
    TRLGanchos g;
    g.CriarImpressora = ImpressoraPadrao;
    g.DialogoImpressao = DialogoPadrao;
    g.Previsualizar = PreviewPadrao;
    return g;
}

} // namespace

TRLGanchos& GanchosRelatorio()
{
    static TRLGanchos g = GanchosPadrao();
    return g;
}

void RestaurarGanchosRelatorio()
{
    GanchosRelatorio() = GanchosPadrao();
}

QString ImpressoraIndisponivel(const QString& impressora)
{
    if (impressora.trimmed().isEmpty())
        return QStringLiteral("Não foi possível iniciar a impressão do relatório: nenhuma impressora está instalada "
                              "neste computador.\r\nInstale a impressora no sistema (ou escolha uma impressora padrão) "
                              "e imprima de novo.");
    return QStringLiteral("Não foi possível iniciar a impressão do relatório na impressora \"%1\".\r\n"
                          "Verifique se ela está ligada, conectada e instalada no sistema, e imprima de novo.")
        .arg(impressora);
}

void DefinirFiltroSelecionado(TRLPDFFilter* filtro)
{
    // Only the address is kept: the filter must outlive its selection, or be deselected with null
    // before it is destroyed.
    g_filtroSelecionado = filtro;
}

TRLPDFFilter* FiltroSelecionado()
{
    return g_filtroSelecionado;
}

void DesenharPaginas(const std::vector<TRLPagina>& paginas, QPagedPaintDevice& dispositivo)
{
    if (paginas.empty())
        return;
    // The first page's size has to be in place before the painter begins, since beginning opens
    // that page.
    DefinirTamanho(dispositivo, paginas.front().TamanhoMm);
    QPainter painter;
    if (!painter.begin(&dispositivo))
        throw ECrvException(QStringLiteral("Não foi possível iniciar a impressão do relatório"));
    for (size_t i = 0; i < paginas.size(); ++i) {
        if (i > 0) {
            // A new layout applies from the next page on, so it is set before newPage().
            DefinirTamanho(dispositivo, paginas[i].TamanhoMm);
            dispositivo.newPage();
        }
        // The PDF writer places the page's top at its height rounded to whole points, under an
        // exact MediaBox: moved back by the difference, positions count from the real top edge,
        // so a Code 128 laid on a dot grid stays on it down the page too.
        const bool pdf = dynamic_cast<QPdfWriter*>(&dispositivo) != nullptr;
        // For a 297 mm page this is 841.89 pt, which rounds to 842; the drawing moves down 0.11
        // pt, or about 0.15 units at 96 dpi.
        const double altura = paginas[i].TamanhoMm.height() * 72 / 25.4;
        painter.save();
        if (pdf)
            painter.translate(0, (std::round(altura) - altura) * dispositivo.logicalDpiY() / 72.0);
        TRLReport::DesenharPagina(painter, paginas[i], dispositivo.logicalDpiX());
        painter.restore();
    }
    painter.end();
}

namespace {

// Qt writes each page's MediaBox in whole points (an 80 mm roll comes out 227 pt wide). The
// exact size has as many characters in the same "%f" format, so it is written over the rounded
// one and the cross-reference offsets stay right.
void AjustarMediaBox(QByteArray& pdf, const std::vector<TRLPagina>& paginas)
{
    static const QByteArray marca("/MediaBox [0 0 ");
    qsizetype pos = 0;
    for (const TRLPagina& pg : paginas) {
        // Boxes are taken in file order and matched one by one with the pages, each search
        // starting where the last box ended.
        pos = pdf.indexOf(marca, pos);
        if (pos < 0)
            return;
        pos += marca.size();
        const qsizetype fim = pdf.indexOf(']', pos);
        if (fim < 0)
            return;
        const QByteArray exato = QByteArray::number(pg.TamanhoMm.width() * 72 / 25.4, 'f', 6) + ' ' +
                                 QByteArray::number(pg.TamanhoMm.height() * 72 / 25.4, 'f', 6);
        // Replaced only at equal length: 227.000000 and 226.771654 both take 10 characters. A
        // different length would shift the bytes that follow and spoil the cross-reference table,
        // so that box keeps its rounded size.
        if (exato.size() == fim - pos)
            pdf.replace(pos, exato.size(), exato);
        pos = fim;
    }
}

} // namespace

void TRLPDFFilter::Gravar(const std::vector<TRLPagina>& paginas, QIODevice& destino, const TRLDocumentInfo& info)
{
    // The PDF is completed in memory because the boxes are patched by position, which a
    // destination such as a stream might not allow.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    Escrever(paginas.empty() ? std::vector<TRLPagina>{} : paginas, buffer, info);
    QByteArray dados = buffer.data();
    AjustarMediaBox(dados, paginas);
    // A short write counts as a failure too, not only an error result.
    if (destino.write(dados) != dados.size())
        throw ECrvException(QStringLiteral("Não foi possível gravar o PDF"));
}

void TRLPDFFilter::Escrever(const std::vector<TRLPagina>& paginas, QIODevice& destino, const TRLDocumentInfo& info)
{
    QPdfWriter pdf(&destino);
    // At 96 dpi one device unit equals one layout unit, so the pages are drawn without scaling.
    pdf.setResolution(96);
    pdf.setTitle(info.Title);
    pdf.setCreator(info.Creator);
    pdf.setDocumentXmpMetadata(PacoteXmp(info));
    if (paginas.empty()) {
        // An empty report still gives a valid document of one blank page.
        TRLPagina vazia;
        vazia.TamanhoMm = QSizeF(210, 297);
        DesenharPaginas({vazia}, pdf);
        return;
    }
    DesenharPaginas(paginas, pdf);
}

void TRLPDFFilter::FilterPages(TRLReport& relatorio)
{
    QFile arquivo(FileName);
    // documents written by the program carry customers' data
    if (!AbrirArquivoNaRegra(arquivo, QIODevice::WriteOnly | QIODevice::Truncate))
        throw ECrvException(QStringLiteral("Não foi possível gravar o arquivo %1").arg(FileName));
    FilterPages(relatorio, arquivo);
}

void TRLPDFFilter::FilterPages(TRLReport& relatorio, QIODevice& destino)
{
    // Prepare also lays out the chained reports, so their pages follow in the same document.
    Gravar(relatorio.Prepare(), destino, DocumentInfo);
}

void TRLReport::Print()
{
    // The reference points into this report's own page list; preparing the report again before the
    // drawing ends would empty it.
    const std::vector<TRLPagina>& paginas = Prepare();
    TRLGanchos& g = GanchosRelatorio();
    std::unique_ptr<QPrinter> printer = g.CriarImpressora(RLPrinter());
    printer->setDocName(Title);
    // Full page puts the origin at the paper's edge, where the layout counts its margins from;
    // otherwise the printer's own margins would be added to them.
    printer->setFullPage(true);
    printer->setCopyCount(std::max(1, RLPrinter().Copies));
    printer->setDuplex(RLPrinter().Duplex ? QPrinter::DuplexAuto : QPrinter::DuplexNone);
    // A cancelled dialog ends quietly, without an exception and without the ImpressaoEnviada
    // notice.
    if (PrintDialog && g.DialogoImpressao && !g.DialogoImpressao(*printer))
        return;
    // Checked after the dialog, where the user may have changed the printer. Output to a PDF file
    // needs no installed printer and skips the test.
    if (printer->outputFormat() == QPrinter::NativeFormat && !printer->isValid())
        throw ECrvException(ImpressoraIndisponivel(printer->printerName()));
    try {
        DesenharPaginas(paginas, *printer);
    } catch (const ECrvException&) {
        // The drawing error does not know the printer, so it is replaced by the message that names
        // it.
        throw ECrvException(ImpressoraIndisponivel(printer->printerName()));
    }
    if (g.ImpressaoEnviada)
        g.ImpressaoEnviada(*printer, int(paginas.size()));
}

void TRLReport::PreviewModal()
{
    const std::vector<TRLPagina>& paginas = Prepare();
    GanchosRelatorio().Previsualizar(*this, paginas);
}

bool TRLPrinterSettings::SupportsDuplex() const
{
    const QPrinterInfo info = PrinterName.isEmpty() ? QPrinterInfo::defaultPrinter() : QPrinterInfo::printerInfo(PrinterName);
    if (info.isNull())
        return false;
    // A single supported mode leaves no choice between one side and two.
    return info.supportedDuplexModes().size() > 1;
}
