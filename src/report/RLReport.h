#pragma once

// Report layer of the printed forms (DANFE, DANFCe, labels, lists).
//
// A form builds a TRLReport in code: bands (title, header, column header, detail, summary,
// footer) and sub-details with their own record count, each holding controls (labels, memos,
// rotated labels, images, lines, frames, panels, bar codes, page numbers). Positions and sizes
// are pixels at 96 dpi whatever the screen; page size and margins are millimetres.
//
// Prepare() runs the layout once: for every band it prints it calls the band's and the
// controls' BeforePrint handlers (which may hide them or change texts, sizes and positions),
// measures what grows (memos, bands) and records what each control draws. Page numbers are
// filled in when the pages are drawn, after the last page is known, so "fl. n/m" is right.
// Reports chained through NextReport are laid out and printed as one job, each numbered from
// its own page 1. Output goes through RLPDFFilter.h (PDF file or stream, paper, preview).

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QPainter;
class TRLReport;
class TRLCustomSite;
class TRLBand;
class TRLSubDetail;

enum TRLAlignment { taLeftJustify, taCenter, taRightJustify, taJustify };
enum TRLLayout { tlTop, tlCenter, tlBottom };
enum TRLBandType { btTitle, btHeader, btColumnHeader, btDetail, btSummary, btFooter };
enum TRLInfoType { itPageNumber, itLastPageNumber, itPagePreview, itFullDate, itNow };
enum TRLPageOrientation { poPortrait, poLandscape };
enum TRLDrawKind { dkLine, dkRectangle, dkElipse };
enum TRLBarcodeType { bcCode128C, bcQRCode };

// The family the layouts name is mapped to the face installed here: "Arial" -> Liberation Sans,
// "Times New Roman" -> Liberation Serif, "Courier New" and "Lucida Console" -> Liberation Mono
// (left to fontconfig, the last one would come out proportional).
QString MapearFonteRelatorio(const QString& nome);

struct TRLFont
{
    QString Name = QStringLiteral("Arial");
    double Size = 10; // points
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    QColor Color = Qt::black;

    // The Qt font at the given size factor (1 for layout in 96-dpi units).
    QFont ToQFont(double fatorTamanho = 1.0) const;
};

struct TRLBorders
{
    bool DrawLeft = false;
    bool DrawTop = false;
    bool DrawRight = false;
    bool DrawBottom = false;
    double Width = 1;
    QColor Color = Qt::black;

    void SetAll(bool desenhar) { DrawLeft = DrawTop = DrawRight = DrawBottom = desenhar; }
    bool Any() const { return DrawLeft || DrawTop || DrawRight || DrawBottom; }
};

// What drawing needs to know of the page at hand.
struct TRLContextoPagina
{
    int Pagina = 1;       // page number within its own report
    int UltimaPagina = 1; // last page of that report
    double FatorFonte = 1; // 96 / device dpi, see TRLFont::ToQFont
};

using TRLOperacao = std::function<void(QPainter&, const TRLContextoPagina&)>;

// One page of a prepared job.
struct TRLPagina
{
    QSizeF TamanhoMm;
    int Numero = 1;
    int UltimaPagina = 1;
    std::vector<TRLOperacao> Fundo;    // images drawn behind everything
    std::vector<TRLOperacao> Operacoes;
};

class TRLControl
{
public:
    explicit TRLControl(TRLCustomSite* parent);
    virtual ~TRLControl();
    TRLControl(const TRLControl&) = delete;
    TRLControl& operator=(const TRLControl&) = delete;

    QString Name;
    int Left = 0;
    int Top = 0;
    int Width = 65;
    int Height = 17;
    bool Visible = true;
    TRLFont Font;
    QColor Color = Qt::transparent; // background; transparent = none
    TRLBorders Borders;
    int Tag = 0; // the form's own mark of the control's role
    // Printed as tall as the parent (less its Top), e.g. column dividers of a row that grows.
    bool AlturaDoPai = false;

    // Called once for every printing of the parent band; clear `imprimir` to leave it out.
    std::function<void(TRLControl&, bool& imprimir)> BeforePrint;
    std::function<void(TRLControl&)> AfterPrint;

    TRLCustomSite* Parent() const { return m_parent; }
    TRLReport* Report() const;
    void SetBounds(int left, int top, int width, int height);
    int Right() const { return Left + Width; }
    int Bottom() const { return Top + Height; }

    // Height the control takes when printed now (memos and panels may grow).
    virtual int AlturaImpressa() const { return Height; }
    // Records the drawing of the control with its top-left corner at `origem` (page pixels).
    virtual void Gerar(TRLPagina& pagina, QPointF origem) const;
    virtual void Escalar(double fator);

protected:
    void GerarFundoEBordas(TRLPagina& pagina, const QRectF& r) const;

private:
    TRLCustomSite* m_parent;
};

// A control that holds others, positioned relative to it.
class TRLCustomSite : public TRLControl
{
public:
    explicit TRLCustomSite(TRLCustomSite* parent);
    ~TRLCustomSite() override;

    // Grow to hold the children's printed heights.
    bool AutoExpand = true;

    const std::vector<TRLControl*>& Controles() const { return m_controles; }
    TRLControl* Controle(const QString& nome) const;

    int AlturaImpressa() const override;
    void Gerar(TRLPagina& pagina, QPointF origem) const override;
    void Escalar(double fator) override;

    // Runs the children's BeforePrint handlers; what they leave out is not drawn nor measured.
    void PrepararFilhos();
    // Moves a child to the end of the print order (bands of the same kind print in that order).
    void MoverParaFim(TRLControl* filho);
    void MoverParaInicio(TRLControl* filho);

private:
    friend class TRLControl;
    std::vector<TRLControl*> m_controles; // owned
    std::vector<bool> m_imprimir;
};

class TRLPanel : public TRLCustomSite
{
public:
    using TRLCustomSite::TRLCustomSite;
};

class TRLLabel : public TRLControl
{
public:
    explicit TRLLabel(TRLCustomSite* parent) : TRLControl(parent) {}
    QString Caption;
    TRLAlignment Alignment = taLeftJustify;
    TRLLayout Layout = tlTop;
    bool AutoSize = false;  // the width follows the text
    bool WordWrap = false;  // break into lines inside Width (and grow with AutoSize)
    int Angle = 0;          // 0 or 90 (reads upwards) or 270

    int AlturaImpressa() const override;
    void Gerar(TRLPagina& pagina, QPointF origem) const override;

    // Lines of the caption as they are drawn inside the control's width.
    QStringList LinhasImpressas() const;

protected:
    virtual QString TextoImpresso(const TRLContextoPagina&) const { return Caption; }
    virtual bool TextoDependeDaPagina() const { return false; }
};

class TRLAngleLabel : public TRLLabel
{
public:
    explicit TRLAngleLabel(TRLCustomSite* parent) : TRLLabel(parent) { Angle = 90; }
};

// Lines of text that wrap at the control's width (a word wider than the width is broken at a
// character) and, with AutoSize, make the control as tall as its lines.
class TRLMemo : public TRLLabel
{
public:
    explicit TRLMemo(TRLCustomSite* parent) : TRLLabel(parent)
    {
        WordWrap = true;
        AutoSize = true;
    }
    QString Lines() const { return Caption; }
    void SetLines(const QString& texto) { Caption = texto; }
};

QString TextoInfoSistema(TRLInfoType info, const QString& prefixo, const TRLContextoPagina& ctx);

class TRLSystemInfo : public TRLLabel
{
public:
    explicit TRLSystemInfo(TRLCustomSite* parent) : TRLLabel(parent) {}
    TRLInfoType Info = itPageNumber;
    QString Text; // printed before the value

protected:
    QString TextoImpresso(const TRLContextoPagina& ctx) const override;
    bool TextoDependeDaPagina() const override { return true; }
};

class TRLImage : public TRLControl
{
public:
    explicit TRLImage(TRLCustomSite* parent) : TRLControl(parent) {}
    QImage Picture;
    bool Stretch = false; // fill the control
    bool Scaled = false;  // fit keeping the proportions
    bool Center = false;
    bool Behind = false;  // drawn behind everything on its page (watermarks)

    bool CarregarArquivo(const QString& arquivo);
    bool CarregarBytes(const QByteArray& dados);
    void Limpar() { Picture = QImage(); }
    bool Vazia() const { return Picture.isNull(); }

    void Gerar(TRLPagina& pagina, QPointF origem) const override;
};

class TRLDraw : public TRLControl
{
public:
    explicit TRLDraw(TRLCustomSite* parent) : TRLControl(parent) {}
    TRLDrawKind DrawKind = dkLine;
    int Angle = 0; // a line: 0 horizontal through the middle, 90 vertical through the middle
    double PenWidth = 1;
    Qt::PenStyle PenStyle = Qt::SolidLine;
    QColor PenColor = Qt::black;
    QColor BrushColor = Qt::transparent;

    void Gerar(TRLPagina& pagina, QPointF origem) const override;
};

// Where a Code 128 of `modulos` modules goes in a box (96-dpi units from the page's origin): the
// widest module that is a whole number of dots at 150, 300 and 600 dpi (1/50 in, whole at 200
// too, where the box allows it), the first bar and the bars' top on that module's grid, so a
// renderer that snaps edges to pixels keeps every bar's width. `quieta` modules of quiet zone
// stay on each side at least.
struct ModulosCode128
{
    double Modulo = 0;
    double Inicio = 0; // left edge of the first bar
    double Topo = 0;
    double Altura = 0;
    static ModulosCode128 Dispor(const QRectF& caixa, int modulos, int quieta);
};

// Code 128 (set C for digits) or QR code, drawn as vector modules. A Code 128 keeps its quiet
// zones inside the control's box, `QuietZone` modules on each side: the module is as wide as
// the box allows with them, so no frame or text beside the box comes nearer than that.
class TRLBarcode : public TRLControl
{
public:
    explicit TRLBarcode(TRLCustomSite* parent) : TRLControl(parent) {}
    TRLBarcodeType BarcodeType = bcCode128C;
    QString Caption;
    int Margin = 1; // quiet zone of a QR code, in modules
    int QuietZone = 10; // quiet zone of a Code 128 on each side, in modules (scanners need 10)
    bool Vertical = false; // Code 128 bars across the box, the code running down: a narrow form's long code

    void Gerar(TRLPagina& pagina, QPointF origem) const override;
};

class TRLBand : public TRLCustomSite
{
public:
    TRLBand(TRLCustomSite* parent, TRLBandType tipo);
    TRLBandType BandType;
    bool PageBreakBefore = false; // start a new page before printing
    // Clear `imprimir` to skip this printing of the band.
    std::function<void(TRLBand&, bool& imprimir)> BandBeforePrint;
    std::function<void(TRLBand&)> BandAfterPrint;
};

// Bands repeated for each of its own records: header once, column headers again on every new
// page while it runs, detail per record, summary and footer at its end.
class TRLSubDetail : public TRLCustomSite
{
public:
    explicit TRLSubDetail(TRLCustomSite* parent) : TRLCustomSite(parent) {}
    int RecordCount = 0;
    int RecNo = 0; // 0-based record being printed
    std::function<void(TRLSubDetail&, int recNo)> OnDataRecord;
    std::function<void(TRLSubDetail&, bool& imprimir)> SubBeforePrint;
};

struct TRLPageSetup
{
    double PaperWidth = 210;  // mm, portrait sense
    double PaperHeight = 297; // mm
    TRLPageOrientation Orientation = poPortrait;
    bool UnlimitedHeight = false; // roll paper: one page as tall as its contents

    void A4(TRLPageOrientation o = poPortrait)
    {
        PaperWidth = 210;
        PaperHeight = 297;
        Orientation = o;
    }
    QSizeF TamanhoMm() const;
};

struct TRLMargins
{
    double LeftMargin = 10;
    double TopMargin = 10;
    double RightMargin = 10;
    double BottomMargin = 10;
};

class TRLReport : public TRLCustomSite
{
public:
    TRLReport();
    ~TRLReport() override;

    QString Title;
    TRLPageSetup PageSetup;
    TRLMargins Margins;
    bool ShowProgress = false;
    bool PrintDialog = false; // the print dialog before printing (the forms follow MostraSetup)
    QString PreviewCaption;
    int RecordCount = 1;
    int RecNo = 0;
    TRLReport* NextReport = nullptr; // not owned
    std::function<void(TRLReport&, int recNo)> OnDataRecord;
    std::function<void(TRLReport&, bool& imprimir)> ReportBeforePrint;
    // At the start of every page, before the header bands (page number known).
    std::function<void(TRLReport&, int pagina)> OnPageStarting;

    // Page being laid out (1-based, within this report) and the printable width in pixels.
    int PaginaAtual() const { return m_pagina; }
    int LarguraUtil() const;
    // From a band's handler: the band being printed goes to a new page.
    void NovaPagina() { m_novaPaginaSolicitada = true; }

    // Lays out this report and the ones chained after it.
    const std::vector<TRLPagina>& Prepare();
    const std::vector<TRLPagina>& Paginas() const { return m_paginas; }
    // Pages of this report alone after Prepare.
    int PageCount() const { return m_totalProprio; }

    // Chain the report at the end of this report's chain.
    void Encadear(TRLReport* proximo);

    // Draws one prepared page on a painter whose device has `dpi` pixels per inch.
    static void DesenharPagina(QPainter& painter, const TRLPagina& pagina, double dpi);

    // Output of the prepared pages (RLPDFFilter.cpp): paper through the printer settings and the
    // print dialog when PrintDialog is on, or the modal preview.
    void Print();
    void PreviewModal();

    static int MmParaPx(double mm) { return qRound(mm * 96.0 / 25.4); }
    static double PxParaMm(double px) { return px * 25.4 / 96.0; }

private:
    friend class TRLLayoutMotor;
    std::vector<TRLPagina> m_paginas;
    int m_pagina = 0;
    int m_totalProprio = 0;
    bool m_novaPaginaSolicitada = false;
};

// Measuring text in 96-dpi units, as the layout does.
double LarguraTextoRelatorio(const QString& texto, const TRLFont& fonte);
double AlturaLinhaRelatorio(const TRLFont& fonte);
QStringList QuebrarTextoRelatorio(const QString& texto, const TRLFont& fonte, double largura);

// Settings of the printer the engine sends jobs to (one per process, as the forms expect).
struct TRLPrinterSettings
{
    QString PrinterName; // empty: the system's default
    int Copies = 1;
    bool Duplex = false;
    bool SupportsDuplex() const;
};
TRLPrinterSettings& RLPrinter();
