#pragma once

// Reading back the PDFs the reports write, with independent tools: poppler's pdftotext
// (text, -bbox for positions), pdfinfo (page size, title, XMP) and pdftoppm (a render that
// zxing-cpp decodes, so printed bar codes and QR codes are checked as a reader sees them). zbar,
// a reader other than the library that draws the codes, reads the renders as well.

#include <QByteArray>
#include <QImage>
#include <QMap>
#include <QRect>
#include <QString>
#include <QStringList>
#include <vector>

namespace caravo::test {

struct PalavraPdf
{
    QString Texto;
    int Pagina = 1; // 1-based
    double XMin = 0, YMin = 0, XMax = 0, YMax = 0; // points from the page's top-left
};

struct CodigoLido
{
    QString Formato; // "Code128", "QRCode", ...
    QString Texto;
    QRect Caixa;     // where the reader found it on the image, in pixels
};

// Saves bytes to a temporary file and gives its path (for the tools that need a file).
QString GravarPdfTemporario(const QByteArray& pdf);

// Text of the whole document (or of one page) in reading order, pages separated by '\f'.
QString TextoPdf(const QString& arquivo, int pagina = 0, bool layout = false);
std::vector<PalavraPdf> PalavrasPdf(const QString& arquivo);
// The first word equal to `texto` (on `pagina` when given); Texto empty when absent.
PalavraPdf AcharPalavra(const std::vector<PalavraPdf>& palavras, const QString& texto, int pagina = 0);

// pdfinfo's "Key: value" lines, and the XMP packet of -meta.
QMap<QString, QString> InfoPdf(const QString& arquivo);
QString MetadadosPdf(const QString& arquivo);
// "Pages" of pdfinfo, and page n's size in points.
int PaginasPdf(const QString& arquivo);
QSizeF TamanhoPaginaPdf(const QString& arquivo, int pagina = 1);

// Who turns a page into pixels: poppler (pdftoppm) or Ghostscript without anti-aliasing, which
// snaps every edge to whole pixels as a cheap printer driver does.
enum class Renderizador { Poppler, Ghostscript };

// Page rendered in grey at `dpi` (150 keeps bars readable; 96 is too coarse).
QImage RenderizarPagina(const QString& arquivo, int pagina, int dpi = 150, Renderizador r = Renderizador::Poppler);
std::vector<CodigoLido> LerCodigos(const QImage& imagem);
// What zbarimg reads on page n rendered at `dpi`: one "CODE-128:<text>" or "QR-Code:<text>" per
// symbol found, sorted, repeats removed; empty when it finds none.
QStringList LerCodigosZbar(const QString& arquivo, int pagina, int dpi, Renderizador r = Renderizador::Poppler);

} // namespace caravo::test
