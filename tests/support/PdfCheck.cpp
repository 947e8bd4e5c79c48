// Runs command-line tools on a PDF and turns what they print or draw into Qt values that tests can
// compare. The text and info functions go through Executar, which throws on failure; the picture
// ones first render a page to a PNG, then hand it to a decoder. Nothing is cached, so asking twice
// runs the tool twice. The define has to stand before the ZXing header, since LerCodigos needs
// text() to be a UTF-8 std::string.
#define ZX_USE_UTF8 1
#include "PdfCheck.h"

#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>
#include <QSizeF>
#include <QUuid>
#include <QXmlStreamReader>

#include <ZXing/ReadBarcode.h>

#include <algorithm>
#include <stdexcept>

namespace caravo::test {

namespace {

// Blocks for up to 60 s and treats a non-zero exit code as a failure. The bytes come back
// undecoded, so the caller must ask the tool for the encoding it will decode.
QByteArray Executar(const QString& programa, const QStringList& args)
{
    QProcess p;
    p.start(programa, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        // the process's own fate too: a failure to start or a time-out writes nothing to stderr
        throw std::runtime_error((programa + QLatin1Char(' ') + args.join(QLatin1Char(' ')) +
                                  QStringLiteral(": saída %1, %2: ").arg(p.exitCode()).arg(p.errorString()) +
                                  QString::fromUtf8(p.readAllStandardError()))
                                     .toStdString());
    return p.readAllStandardOutput();
}

} // namespace

QString GravarPdfTemporario(const QByteArray& pdf)
{
    // The file name is fixed, so two documents stay apart only because the folder is a new one on
    // each call.
    const QString nome = NovaPastaTemporaria(QStringLiteral("pdf")) + QStringLiteral("/doc.pdf");
    QFile f(nome);
    if (!f.open(QIODevice::WriteOnly) || f.write(pdf) != pdf.size())
        throw std::runtime_error("cannot write temporary pdf");
    // f is closed, and so flushed, as it goes out of scope; the tool given this path then finds
    // every byte.
    return nome;
}

QString TextoPdf(const QString& arquivo, int pagina, bool layout)
{
    QStringList args{QStringLiteral("-enc"), QStringLiteral("UTF-8")};
    if (layout)
        args << QStringLiteral("-layout");
    // The same number as first and last page limits the text to that page; 0 adds no range.
    if (pagina > 0)
        args << QStringLiteral("-f") << QString::number(pagina) << QStringLiteral("-l") << QString::number(pagina);
    // "-" as the output name sends the text to stdout, where Executar picks it up.
    args << arquivo << QStringLiteral("-");
    return QString::fromUtf8(Executar(QStringLiteral("pdftotext"), args));
}

std::vector<PalavraPdf> PalavrasPdf(const QString& arquivo)
{
    const QByteArray html = Executar(QStringLiteral("pdftotext"),
                                     {QStringLiteral("-bbox"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), arquivo, QStringLiteral("-")});
    std::vector<PalavraPdf> r;
    QXmlStreamReader x(html);
    int pagina = 0;
    while (!x.atEnd()) {
        // False also means that an element ended, not just the document, so the loop goes on until
        // atEnd().
        if (!x.readNextStartElement())
            continue;
        if (x.name() == QLatin1String("page")) {
            ++pagina;
        } else if (x.name() == QLatin1String("word")) {
            PalavraPdf w;
            w.Pagina = pagina;
            const auto a = x.attributes();
            w.XMin = a.value(QStringLiteral("xMin")).toDouble();
            w.YMin = a.value(QStringLiteral("yMin")).toDouble();
            w.XMax = a.value(QStringLiteral("xMax")).toDouble();
            w.YMax = a.value(QStringLiteral("yMax")).toDouble();
            // Read after the attributes, because readElementText moves the reader on to the end
            // tag.
            w.Texto = x.readElementText();
            r.push_back(w);
        }
    }
    return r;
}

// Compares whole words, case included: "Total" does not find "Total:".
PalavraPdf AcharPalavra(const std::vector<PalavraPdf>& palavras, const QString& texto, int pagina)
{
    for (const PalavraPdf& p : palavras)
        if (p.Texto == texto && (pagina == 0 || p.Pagina == pagina))
            return p;
    // Pagina is 1 here too, so only the empty Texto tells that nothing was found.
    return {};
}

QMap<QString, QString> InfoPdf(const QString& arquivo)
{
    QMap<QString, QString> r;
    const QString saida = QString::fromUtf8(Executar(QStringLiteral("pdfinfo"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), arquivo}));
    for (const QString& linha : saida.split(QLatin1Char('\n'))) {
        // Cuts at the first colon, so a value such as "10:20:30" stays whole; lines with no colon,
        // or starting with one, are skipped.
        const int dp = linha.indexOf(QLatin1Char(':'));
        if (dp > 0)
            r.insert(linha.left(dp).trimmed(), linha.mid(dp + 1).trimmed());
    }
    return r;
}

QString MetadadosPdf(const QString& arquivo)
{
    return QString::fromUtf8(Executar(QStringLiteral("pdfinfo"), {QStringLiteral("-meta"), arquivo}));
}

int PaginasPdf(const QString& arquivo)
{
    // Gives 0 when the key is absent or its value is not a number.
    return InfoPdf(arquivo).value(QStringLiteral("Pages")).toInt();
}

QSizeF TamanhoPaginaPdf(const QString& arquivo, int pagina)
{
    // Given a page range, pdfinfo numbers its size lines ("Page    1 size: ..."), which the
    // pattern below relies on.
    const QString saida = QString::fromUtf8(Executar(QStringLiteral("pdfinfo"),
        {QStringLiteral("-f"), QString::number(pagina), QStringLiteral("-l"), QString::number(pagina), arquivo}));
    static const QRegularExpression re(QStringLiteral("Page\\s+%1 size:\\s+([0-9.]+) x ([0-9.]+) pts"));
    // The static pattern is only a template: for page 2 it becomes "Page\s+2 size:...".
    const QRegularExpression rp(re.pattern().arg(pagina));
    const auto m = rp.match(saida);
    if (!m.hasMatch())
        return {};
    return QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble());
}

namespace {

// The page as a grey PNG; gives its path.
QString RenderizarPng(const QString& arquivo, int pagina, int dpi, Renderizador r)
{
    const QString base = NovaPastaTemporaria(QStringLiteral("ppm")) + QStringLiteral("/p");
    if (r == Renderizador::Ghostscript) {
        // Without -dBATCH and -dNOPAUSE, gs would wait for input until Executar's time limit.
        Executar(QStringLiteral("gs"), {QStringLiteral("-q"), QStringLiteral("-dSAFER"), QStringLiteral("-dBATCH"), QStringLiteral("-dNOPAUSE"),
                                        QStringLiteral("-sDEVICE=pnggray"), QStringLiteral("-r%1").arg(dpi),
                                        QStringLiteral("-dTextAlphaBits=1"), QStringLiteral("-dGraphicsAlphaBits=1"),
                                        QStringLiteral("-dFirstPage=%1").arg(pagina), QStringLiteral("-dLastPage=%1").arg(pagina),
                                        QStringLiteral("-sOutputFile=") + base + QStringLiteral(".png"), arquivo});
    } else {
        // pdftoppm adds ".png" to the base itself, and -singlefile keeps the page number out of
        // the name, so both branches write the same path.
        Executar(QStringLiteral("pdftoppm"), {QStringLiteral("-gray"), QStringLiteral("-png"), QStringLiteral("-r"), QString::number(dpi),
                                              QStringLiteral("-f"), QString::number(pagina), QStringLiteral("-l"), QString::number(pagina),
                                              QStringLiteral("-singlefile"), arquivo, base});
    }
    return base + QStringLiteral(".png");
}

} // namespace

QImage RenderizarPagina(const QString& arquivo, int pagina, int dpi, Renderizador r)
{
    QImageReader leitor(RenderizarPng(arquivo, pagina, dpi, r));
    // A static setting in Qt: it holds for every image reader in the process from here on.
    leitor.setAllocationLimit(1024); // MB: an A4 page at 600 dpi
    // A failed read gives a null image, not an exception, and the conversion leaves it null.
    const QImage img = leitor.read();
    return img.convertToFormat(QImage::Format_Grayscale8);
}

std::vector<CodigoLido> LerCodigos(const QImage& imagem)
{
    const QImage g = imagem.convertToFormat(QImage::Format_Grayscale8);
    ZXing::DecodeHints hints;
    hints.setTryHarder(true);
    hints.setFormats(ZXing::BarcodeFormat::Code128 | ZXing::BarcodeFormat::QRCode);
    // The view points into g without copying it. QImage pads rows to 4 bytes (1241 pixels take
    // 1244), hence the explicit row stride.
    const auto lidos = ZXing::ReadBarcodes(ZXing::ImageView(g.constBits(), g.width(), g.height(), ZXing::ImageFormat::Lum,
                                                            int(g.bytesPerLine())), hints);
    std::vector<CodigoLido> r;
    for (const auto& l : lidos) {
        if (!l.isValid())
            continue;
        const ZXing::Position& p = l.position();
        // The four corners may be tilted, so the box takes their extremes: x of 10, 110, 109 and 9
        // gives 9 to 110.
        int x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
        for (int i = 1; i < 4; ++i) {
            x0 = std::min(x0, p[i].x), x1 = std::max(x1, p[i].x);
            y0 = std::min(y0, p[i].y), y1 = std::max(y1, p[i].y);
        }
        r.push_back({QString::fromLatin1(ZXing::ToString(l.format())), QString::fromStdString(l.text()),
                     QRect(QPoint(x0, y0), QPoint(x1, y1))});
    }
    return r;
}

QStringList LerCodigosZbar(const QString& arquivo, int pagina, int dpi, Renderizador r)
{
    const QString png = RenderizarPng(arquivo, pagina, dpi, r);
    // Not run through Executar, which would throw on exit status 4.
    QProcess p;
    p.start(QStringLiteral("zbarimg"), {QStringLiteral("-q"), QStringLiteral("--nodbus"), png});
    // exit status 4: the image holds no symbol
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || (p.exitCode() != 0 && p.exitCode() != 4))
        throw std::runtime_error(("zbarimg: " + QString::fromUtf8(p.readAllStandardError())).toStdString());
    QStringList lidos = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // A text printed twice on the page counts once; sorting then makes the result independent of
    // scan order.
    lidos.removeDuplicates();
    lidos.sort();
    return lidos;
}

} // namespace caravo::test
