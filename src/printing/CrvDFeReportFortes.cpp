/*
 * Applies a TCrvDFeReport configuration to the report, its PDF filter and its logo, and offers the
 * text fitting the fiscal layouts share. The methods are static and work on the objects passed in;
 * the state kept here is the screen resolution. ImprimirOuVisualizar comes last, once the report
 * is built and adjusted.
 */
#include "CrvDFeReportFortes.h"

#include "CaravoRoot.h"
#include "CrvException.h"
#include "TextCodec.h"

#include <QBuffer>
#include <QDir>
#include <QFileDevice>
#include <QFileInfo>

void TDFeReportFortes::AjustarReport(TRLReport& FReport, const TCrvDFeReport& AConfig)
{
    FReport.ShowProgress = AConfig.MostraStatus;
    // With a preview the setup dialog is not asked for as well.
    FReport.PrintDialog = AConfig.MostraSetup && !AConfig.MostraPreview;
    // The shared printer settings are touched only when a copy count is given; a blank Impressora
    // keeps the printer already selected.
    if (AConfig.NumCopias() > 0) {
        TRLPrinterSettings& p = RLPrinter();
        if (!AConfig.Impressora.isEmpty() && AConfig.Impressora != p.PrinterName)
            p.PrinterName = AConfig.Impressora;
        if (p.SupportsDuplex())
            p.Duplex = false;
        if (p.Copies != AConfig.NumCopias())
            p.Copies = AConfig.NumCopias();
    }
}

void TDFeReportFortes::AjustarMargem(TRLReport& FReport, const TCrvDFeReport& AConfig)
{
    FReport.Margins.TopMargin = AConfig.MargemSuperior;
    FReport.Margins.BottomMargin = AConfig.MargemInferior;
    FReport.Margins.LeftMargin = AConfig.MargemEsquerda;
    FReport.Margins.RightMargin = AConfig.MargemDireita;
}

void TDFeReportFortes::AjustarFiltroPDF(TRLPDFFilter& PDFFilter, const TCrvDFeReport& AConfig, const QString& AFile)
{
    QString arquivo = AFile.trimmed();
    if (arquivo.isEmpty())
        throw ECrvException(QStringLiteral("Erro ao gerar PDF. Arquivo não informado"));
    // Slashes are unified first so that the folder test below sees either kind. A bare "nota.pdf"
    // is joined straight to PastaExecutavel(), which must therefore end with a separator.
    arquivo.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!arquivo.contains(QLatin1Char('/')))
        arquivo = PastaExecutavel() + arquivo;
    const QString pasta = QFileInfo(arquivo).absolutePath();
    // mkpath creates missing parent folders too and succeeds when the folder already exists.
    if (!QDir().mkpath(pasta))
        throw ECrvException(QStringLiteral("Erro ao gerar PDF. Diretório: ") + pasta + QStringLiteral(" não pode ser criado"));
    PDFFilter.ShowProgress = AConfig.MostraStatus;
    PDFFilter.FileName = arquivo;
}

void TDFeReportFortes::AjustarFiltroStream(TRLPDFFilter& PDFFilter, const TCrvDFeReport& AConfig)
{
    PDFFilter.ShowProgress = AConfig.MostraStatus;
}

bool TDFeReportFortes::CarregarLogo(TRLImage& ALogoImage, const QString& ALogo)
{
    // Cleared before anything else, so a blank or unreadable logo does not leave the former
    // picture in place.
    ALogoImage.Limpar();
    const QString logo = ALogo.trimmed();
    if (logo.isEmpty())
        return false;
    if (QFileInfo(logo).isFile())
        return ALogoImage.CarregarArquivo(logo);
    // The text itself is the picture, one byte per character.
    return ALogoImage.CarregarBytes(ParaWin1252(ALogo));
}

void TDFeReportFortes::AjustarLogo(TRLImage& ALogoImage, const TExpandeLogoMarcaConfig& AConfig)
{
    ALogoImage.Scaled = AConfig.Dimensionar;
    ALogoImage.Stretch = AConfig.Esticar;
    // One value above zero is enough for all four to be applied, so position and size have to be
    // configured together.
    if (AConfig.Altura > 0 || AConfig.Esquerda > 0 || AConfig.Topo > 0 || AConfig.Largura > 0)
        ALogoImage.SetBounds(AConfig.Esquerda, AConfig.Topo, AConfig.Largura, AConfig.Altura);
}

void TDFeReportFortes::DiminuirFonteSeNecessario(TRLMemo& ARLMemo, int TamanhoMinimo)
{
    // Measures on a copy and writes back only the size, leaving name and style alone. The text may
    // still be too wide when the minimum stops the loop.
    TRLFont fonte = ARLMemo.Font;
    const int minimo = std::max(TamanhoMinimo, 1);
    const QString texto = ARLMemo.Lines();
    while (fonte.Size > minimo && LarguraTextoRelatorio(texto, fonte) > ARLMemo.Width)
        fonte.Size -= 1;
    ARLMemo.Font.Size = fonte.Size;
}

namespace {

QString Justificar(const QString& texto, int n)
{
    // Each '|' becomes a run of blanks so that the result has n characters. "A|B|C" with n = 10
    // has 7 blanks for 2 runs: base 3, remainder 1, giving runs of 3 and 4.
    QString t = texto.left(std::max(0, n)).trimmed();
    const int colunas = int(t.count(QLatin1Char('|')));
    if (colunas == 0)
        return t.leftJustified(n, QLatin1Char(' '));
    const int brancos = std::max(0, n - int(t.size()) + colunas);
    const int base = brancos / colunas;
    const int sobra = brancos % colunas;
    QString r;
    int k = 0;
    for (QChar c : t) {
        if (c != QLatin1Char('|')) {
            r += c;
            continue;
        }
        // the last runs take the blank that does not divide evenly
        r += QString(base + (k >= colunas - sobra ? 1 : 0), QLatin1Char(' '));
        ++k;
    }
    return r;
}

} // namespace

QString TDFeReportFortes::EspacejarTextoGrafico(const QString& AText, int AWidth, const TRLFont& AFonte)
{
    int n = int(AText.size());
    if (AWidth <= 0)
        return Justificar(AText, n - 1);
    // The length grows by one character until the measured width reaches AWidth; the result uses
    // one less, the last length that was still narrower. The 4096 limit ends the search if the
    // width never gets there.
    while (LarguraTextoRelatorio(Justificar(AText, n), AFonte) < AWidth && n < 4096)
        ++n;
    return Justificar(AText, n - 1);
}

void TDFeReportFortes::EsvaziarStream(QIODevice& s)
{
    // Old content is cut off, not just rewound over, or a shorter PDF would keep the tail of a
    // longer one. QIODevice itself has no truncate, so other devices are only rewound.
    if (auto* b = qobject_cast<QBuffer*>(&s)) {
        b->buffer().clear();
        b->seek(0);
    } else if (auto* f = qobject_cast<QFileDevice*>(&s)) {
        f->resize(0);
        f->seek(0);
    } else {
        s.seek(0);
    }
}

namespace {
int g_dpiTela = 96;
} // namespace

// Zero or a negative value restores 96, so code dividing by this resolution never meets zero.
void DefinirDpiTelaRelatorio(int dpi) { g_dpiTela = dpi > 0 ? dpi : 96; }
int DpiTelaRelatorio() { return g_dpiTela; }

void TDFeReportFortes::ImprimirOuVisualizar(TRLReport& FReport, const TCrvDFeReport& AConfig, TRLPDFFilter& filtro)
{
    if (!AConfig.MostraPreview) {
        FReport.Print();
        return;
    }
    // The filter belongs to the caller and is registered only while the preview is open. It is
    // unregistered on the exception path too, or a pointer to a destroyed filter would remain.
    DefinirFiltroSelecionado(&filtro);
    try {
        FReport.PreviewModal();
    } catch (...) {
        DefinirFiltroSelecionado(nullptr);
        throw;
    }
    DefinirFiltroSelecionado(nullptr);
}
