/*
 * Lays out a tree of bands and controls into pages and draws those pages at the resolution asked
 * for. Prepare runs a TRLLayoutMotor over each report of the chain; for each band it calls the
 * handlers, measures the children, breaks the page when needed and has the controls add drawing
 * operations to the page. The same controls serve record after record, so an operation carries
 * copies of the values it draws and never reads the control later. Layout units are 96 per inch,
 * and DesenharPagina scales them to the device. Within each site, the list of children and the
 * list of print flags must stay in step.
 */
#include "RLReport.h"

#include <QDateTime>
#include <QFile>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <ZXing/BarcodeFormat.h>
#include <ZXing/BitMatrix.h>
#include <ZXing/CharacterSet.h>
#include <ZXing/MultiFormatWriter.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

// ---------------------------------------------------------------- fonts and measuring

QString MapearFonteRelatorio(const QString& nome)
{
    // An empty name falls to the sans family; a name outside these groups is returned as given.
    const QString n = nome.trimmed().toLower();
    if (n == QLatin1String("arial") || n == QLatin1String("helvetica") || n.isEmpty())
        return QStringLiteral("Liberation Sans");
    if (n == QLatin1String("times new roman") || n == QLatin1String("times"))
        return QStringLiteral("Liberation Serif");
    if (n == QLatin1String("courier new") || n == QLatin1String("lucida console") || n == QLatin1String("courier"))
        return QStringLiteral("Liberation Mono");
    return nome;
}

QFont TRLFont::ToQFont(double fatorTamanho) const
{
    QFont f(MapearFonteRelatorio(Name));
    // The factor cancels the painter's scale when drawing: at 600 dpi a 10 pt font is set to 1.6
    // pt and then enlarged 6.25 times. Hinting and kerning are off so that widths measured at 96
    // dpi still hold at other resolutions.
    f.setPointSizeF(std::max(0.5, Size) * fatorTamanho);
    f.setBold(Bold);
    f.setItalic(Italic);
    f.setUnderline(Underline);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setKerning(false);
    return f;
}

namespace {

// A 96-dpi device: layout measures text as it is drawn in 96-dpi units.
const QPaintDevice* Dispositivo96()
{
    static QImage img = [] {
        QImage i(1, 1, QImage::Format_ARGB32);
        // 3780 dots per metre is 96 dpi, the unit of the layout.
        i.setDotsPerMeterX(3780);
        i.setDotsPerMeterY(3780);
        return i;
    }();
    return &img;
}

QFontMetricsF Metricas(const TRLFont& fonte)
{
    return QFontMetricsF(fonte.ToQFont(), const_cast<QPaintDevice*>(Dispositivo96()));
}

} // namespace

double LarguraTextoRelatorio(const QString& texto, const TRLFont& fonte)
{
    return Metricas(fonte).horizontalAdvance(texto);
}

double AlturaLinhaRelatorio(const TRLFont& fonte)
{
    return Metricas(fonte).height();
}

QStringList QuebrarTextoRelatorio(const QString& texto, const TRLFont& fonte, double largura)
{
    const QFontMetricsF fm = Metricas(fonte);
    QString t = texto;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList linhas;
    // A width of zero or less means no wrapping. The small tolerance keeps rounding from pushing
    // out a word that fits exactly.
    const auto cabe = [&](const QString& s) { return largura <= 0 || fm.horizontalAdvance(s) <= largura + 0.01; };
    // Each paragraph adds at least one line, so an empty one stays as a blank line.
    for (const QString& paragrafo : t.split(QLatin1Char('\n'))) {
        QString atual;
        const QStringList palavras = paragrafo.split(QLatin1Char(' '));
        for (int i = 0; i < palavras.size(); ++i) {
            QString palavra = palavras[i];
            // Words are joined again by the space the split removed; the test on i keeps leading
            // spaces, since those come out of the split as empty words.
            const QString tentativa = atual.isEmpty() && i == 0 ? palavra : atual + QLatin1Char(' ') + palavra;
            if (cabe(tentativa)) {
                atual = tentativa;
                continue;
            }
            if (!atual.isEmpty() || i > 0) {
                if (!atual.isEmpty())
                    linhas << atual;
                atual.clear();
            }
            // A word wider than the line is broken at a character.
            while (!palavra.isEmpty() && !cabe(palavra)) {
                // At least one character is taken even when it does not fit; otherwise a very
                // narrow column would loop forever.
                int n = 1;
                while (n < palavra.size() && cabe(palavra.left(n + 1)))
                    ++n;
                linhas << palavra.left(n);
                palavra = palavra.mid(n);
            }
            // The remainder starts the next line, and the following words are still tried after
            // it.
            atual = palavra;
        }
        linhas << atual;
    }
    return linhas;
}

TRLPrinterSettings& RLPrinter()
{
    static TRLPrinterSettings s;
    return s;
}

// ---------------------------------------------------------------- controls

TRLControl::TRLControl(TRLCustomSite* parent) : m_parent(parent)
{
    // The parent takes ownership and deletes the control, so it must be created with new. The font
    // is copied once: changing the parent's font later does not reach controls that already exist.
    if (parent) {
        Font = parent->Font;
        parent->m_controles.push_back(this);
        parent->m_imprimir.push_back(true);
    }
}

TRLControl::~TRLControl() = default;

TRLReport* TRLControl::Report() const
{
    const TRLControl* c = this;
    while (c->m_parent)
        c = c->m_parent;
    // Null when the topmost parent is not a report.
    return dynamic_cast<TRLReport*>(const_cast<TRLControl*>(c));
}

void TRLControl::SetBounds(int left, int top, int width, int height)
{
    Left = left;
    Top = top;
    Width = width;
    Height = height;
}

void TRLControl::Escalar(double fator)
{
    // Each value is rounded on its own, so scaling down and back can drift: 15 at 0.5 becomes 8,
    // and doubled gives 16. The font size keeps its fraction.
    Left = qRound(Left * fator);
    Top = qRound(Top * fator);
    Width = qRound(Width * fator);
    Height = qRound(Height * fator);
    Font.Size *= fator;
}

void TRLControl::GerarFundoEBordas(TRLPagina& pagina, const QRectF& r) const
{
    // A fully transparent colour adds no operation, so whatever lies behind stays visible.
    if (Color.alpha() > 0) {
        const QColor cor = Color;
        pagina.Operacoes.push_back([r, cor](QPainter& p, const TRLContextoPagina&) { p.fillRect(r, cor); });
    }
}

namespace {

TRLOperacao OperacaoBordas(const QRectF& r, const TRLBorders& b)
{
    return [r, b](QPainter& p, const TRLContextoPagina&) {
        QPen pen(b.Color);
        pen.setWidthF(b.Width);
        // Square caps extend each line by half its width, which closes the corners where two
        // borders meet.
        pen.setCapStyle(Qt::SquareCap);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        if (b.DrawLeft)
            p.drawLine(r.topLeft(), r.bottomLeft());
        if (b.DrawTop)
            p.drawLine(r.topLeft(), r.topRight());
        if (b.DrawRight)
            p.drawLine(r.topRight(), r.bottomRight());
        if (b.DrawBottom)
            p.drawLine(r.bottomLeft(), r.bottomRight());
    };
}

} // namespace

void TRLControl::Gerar(TRLPagina& pagina, QPointF origem) const
{
    const QRectF r(origem, QSizeF(Width, AlturaImpressa()));
    GerarFundoEBordas(pagina, r);
    if (Borders.Any())
        pagina.Operacoes.push_back(OperacaoBordas(r, Borders));
}

TRLCustomSite::TRLCustomSite(TRLCustomSite* parent) : TRLControl(parent) {}

TRLCustomSite::~TRLCustomSite()
{
    for (TRLControl* c : m_controles)
        delete c;
}

TRLControl* TRLCustomSite::Controle(const QString& nome) const
{
    // Depth first, in list order: with repeated names the first one found wins, and a nested
    // control comes before later siblings of its container.
    for (TRLControl* c : m_controles) {
        if (c->Name == nome)
            return c;
        if (auto* s = dynamic_cast<TRLCustomSite*>(c))
            if (TRLControl* achado = s->Controle(nome))
                return achado;
    }
    return nullptr;
}

void TRLCustomSite::PrepararFilhos()
{
    // This must run before a site is measured or generated: the handlers may change texts and
    // sizes, and the flags set here decide what counts in AlturaImpressa and what is drawn in
    // Gerar.
    for (size_t i = 0; i < m_controles.size(); ++i) {
        TRLControl* c = m_controles[i];
        if (dynamic_cast<TRLBand*>(c) || dynamic_cast<TRLSubDetail*>(c)) {
            m_imprimir[i] = false; // bands are printed by the layout, not as children
            continue;
        }
        bool imprimir = c->Visible;
        if (imprimir && c->BeforePrint)
            c->BeforePrint(*c, imprimir);
        // Visible is tested again because the handler may hide the control either through the flag
        // or through the property.
        imprimir = imprimir && c->Visible;
        m_imprimir[i] = imprimir;
        if (imprimir)
            if (auto* s = dynamic_cast<TRLCustomSite*>(c))
                s->PrepararFilhos();
    }
}

void TRLCustomSite::MoverParaFim(TRLControl* filho)
{
    // List order is drawing order, so the last child is painted over the others. The flag moves
    // along with its control and starts as true until the next PrepararFilhos; a control that is
    // not a child changes nothing.
    for (size_t i = 0; i < m_controles.size(); ++i)
        if (m_controles[i] == filho) {
            m_controles.erase(m_controles.begin() + long(i));
            m_imprimir.erase(m_imprimir.begin() + long(i));
            m_controles.push_back(filho);
            m_imprimir.push_back(true);
            return;
        }
}

void TRLCustomSite::MoverParaInicio(TRLControl* filho)
{
    // The first child is painted below its siblings.
    for (size_t i = 0; i < m_controles.size(); ++i)
        if (m_controles[i] == filho) {
            m_controles.erase(m_controles.begin() + long(i));
            m_imprimir.erase(m_imprimir.begin() + long(i));
            m_controles.insert(m_controles.begin(), filho);
            m_imprimir.insert(m_imprimir.begin(), true);
            return;
        }
}

int TRLCustomSite::AlturaImpressa() const
{
    int h = Height;
    if (!AutoExpand)
        return h;
    // Children that follow the parent's height are left out, as their size depends on this result.
    // With Height 20, a child at Top 5 that prints 32 high gives 37; the site never shrinks below
    // its own Height.
    for (size_t i = 0; i < m_controles.size(); ++i)
        if (m_imprimir[i] && !m_controles[i]->AlturaDoPai)
            h = std::max(h, m_controles[i]->Top + m_controles[i]->AlturaImpressa());
    return h;
}

void TRLCustomSite::Gerar(TRLPagina& pagina, QPointF origem) const
{
    const int altura = AlturaImpressa();
    const QRectF r(origem, QSizeF(Width, altura));
    GerarFundoEBordas(pagina, r);
    for (size_t i = 0; i < m_controles.size(); ++i) {
        if (!m_imprimir[i])
            continue;
        TRLControl* c = m_controles[i];
        if (c->AlturaDoPai) {
            // The child takes what is left below its Top just for this call and then gets its
            // design height back, so one tall record does not stretch the next.
            const int projeto = c->Height;
            c->Height = std::max(0, altura - c->Top);
            c->Gerar(pagina, origem + QPointF(c->Left, c->Top));
            c->Height = projeto;
        } else {
            c->Gerar(pagina, origem + QPointF(c->Left, c->Top));
        }
        // Runs once the child's operations are recorded, so what the handler changes affects the
        // next printing and not this one.
        if (c->AfterPrint)
            c->AfterPrint(*c);
    }
    // Added after the children so that their backgrounds do not cover the border.
    if (Borders.Any())
        pagina.Operacoes.push_back(OperacaoBordas(r, Borders));
}

void TRLCustomSite::Escalar(double fator)
{
    TRLControl::Escalar(fator);
    // Child positions are relative to the site, so each level is scaled exactly once.
    for (TRLControl* c : m_controles)
        c->Escalar(fator);
}

// ---------------------------------------------------------------- texts

QStringList TRLLabel::LinhasImpressas() const
{
    const QString texto = TextoImpresso(TRLContextoPagina{});
    // Turned text runs along the height of the box, so that is the width it wraps to.
    const double largura = Angle == 0 ? Width : Height;
    if (WordWrap)
        return QuebrarTextoRelatorio(texto, Font, largura);
    QString t = texto;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return t.split(QLatin1Char('\n'));
}

int TRLLabel::AlturaImpressa() const
{
    if (!AutoSize || Angle != 0)
        return Height;
    // An empty text still takes the height of one line. Three lines of 15.3 give 45.9, rounded up
    // to 46 so the last one is not cut short.
    const int linhas = std::max<qsizetype>(1, LinhasImpressas().size());
    const int altura = static_cast<int>(std::ceil(linhas * AlturaLinhaRelatorio(Font)));
    // a wrapped text takes exactly its lines; a single-line auto-sized label never shrinks
    return WordWrap ? altura : std::max(Height, altura);
}

QString TextoInfoSistema(TRLInfoType info, const QString& prefixo, const TRLContextoPagina& ctx)
{
    QString valor;
    switch (info) {
    case itPageNumber: valor = QString::number(ctx.Pagina); break;
    case itLastPageNumber: valor = QString::number(ctx.UltimaPagina); break;
    case itPagePreview: valor = QStringLiteral("%1/%2").arg(ctx.Pagina).arg(ctx.UltimaPagina); break;
    case itFullDate: valor = QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")); break;
    case itNow: valor = QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")); break;
    }
    return prefixo + valor;
}

QString TRLSystemInfo::TextoImpresso(const TRLContextoPagina& ctx) const
{
    return TextoInfoSistema(Info, Text, ctx);
}

namespace {

Qt::Alignment AlinhamentoQt(TRLAlignment a, TRLLayout l)
{
    Qt::Alignment h = Qt::AlignLeft;
    if (a == taCenter)
        h = Qt::AlignHCenter;
    else if (a == taRightJustify)
        h = Qt::AlignRight;
    Qt::Alignment v = Qt::AlignTop;
    if (l == tlCenter)
        v = Qt::AlignVCenter;
    else if (l == tlBottom)
        v = Qt::AlignBottom;
    return h | v;
}

} // namespace

void TRLLabel::Gerar(TRLPagina& pagina, QPointF origem) const
{
    const int altura = AlturaImpressa();
    TRLControl::Gerar(pagina, origem); // background and borders
    struct Estado
    {
        TRLFont fonte;
        QRectF caixa;
        Qt::Alignment alinhamento;
        int angulo;
        bool autoLargura;
        QStringList linhas; // fixed text, already broken into lines
    };
    Estado e{Font, QRectF(origem, QSizeF(Width, altura)), AlinhamentoQt(Alignment, Layout), Angle,
             AutoSize && !WordWrap, {}};
    if (!TextoDependeDaPagina())
        e.linhas = LinhasImpressas();
    // A page-dependent text (page numbers) is produced when the page is drawn.
    std::function<QString(const TRLContextoPagina&)> texto;
    if (TextoDependeDaPagina()) {
        // Only a TRLSystemInfo may say that its text depends on the page, since the result of this
        // cast is used without a test.
        auto* info = dynamic_cast<const TRLSystemInfo*>(this);
        const TRLInfoType tipo = info->Info;
        const QString prefixo = info->Text;
        // The page total is known only when the whole report has been laid out, so the type and
        // prefix are kept and the text is put together at drawing time.
        texto = [tipo, prefixo](const TRLContextoPagina& ctx) { return TextoInfoSistema(tipo, prefixo, ctx); };
    }
    pagina.Operacoes.push_back([e, texto](QPainter& p, const TRLContextoPagina& ctx) {
        const QStringList linhas = texto ? QStringList{texto(ctx)} : e.linhas;
        p.save();
        p.setFont(e.fonte.ToQFont(ctx.FatorFonte));
        p.setPen(e.fonte.Color);
        QRectF caixa = e.caixa;
        if (e.angulo == 90 || e.angulo == 270) {
            const QPointF centro = caixa.center();
            p.translate(centro);
            // 90 reads from bottom to top and 270 from top to bottom. The origin is now the centre
            // of the box and its sides swap: a box 20 wide and 100 high becomes 100 by 20,
            // starting at (-50, -10).
            p.rotate(e.angulo == 90 ? -90 : 90);
            caixa = QRectF(-caixa.height() / 2, -caixa.width() / 2, caixa.height(), caixa.width());
        } else if (e.autoLargura) {
            // An auto-sized text may be wider than its box: aligned right it grows to the left
            // from a fixed right edge, aligned left it grows to the right. Centred text keeps the
            // box and spills evenly, as clipping is off.
            const double w = LarguraTextoRelatorio(linhas.join(QLatin1Char('\n')), e.fonte);
            if (e.alinhamento & Qt::AlignRight)
                caixa.setLeft(caixa.right() - w);
            else if (!(e.alinhamento & Qt::AlignHCenter))
                caixa.setWidth(std::max(caixa.width(), w));
        }
        const double lh = AlturaLinhaRelatorio(e.fonte);
        if (linhas.size() <= 1) {
            p.drawText(caixa, int(e.alinhamento) | Qt::TextDontClip, linhas.value(0));
        } else {
            double topo = caixa.top();
            // Several lines are placed as one block: three lines of 15 centred in a box 60 high
            // start 7.5 below its top. A block taller than the box starts above it when centred or
            // at the bottom.
            const double total = lh * linhas.size();
            if (e.alinhamento & Qt::AlignVCenter)
                topo += (caixa.height() - total) / 2;
            else if (e.alinhamento & Qt::AlignBottom)
                topo += caixa.height() - total;
            const Qt::Alignment h = e.alinhamento & Qt::AlignHorizontal_Mask;
            for (const QString& l : linhas) {
                p.drawText(QRectF(caixa.left(), topo, caixa.width(), lh), int(h | Qt::AlignTop) | Qt::TextDontClip, l);
                topo += lh;
            }
        }
        p.restore();
    });
}

// ---------------------------------------------------------------- pictures, lines, codes

bool TRLImage::CarregarArquivo(const QString& arquivo)
{
    QImage img;
    if (!img.load(arquivo)) {
        // The old picture is cleared on failure, otherwise the image of an earlier record would be
        // printed with this one.
        Picture = QImage();
        return false;
    }
    Picture = img;
    return true;
}

bool TRLImage::CarregarBytes(const QByteArray& dados)
{
    QImage img;
    if (dados.isEmpty() || !img.loadFromData(dados)) {
        Picture = QImage();
        return false;
    }
    Picture = img;
    return true;
}

void TRLImage::Gerar(TRLPagina& pagina, QPointF origem) const
{
    TRLControl::Gerar(pagina, origem);
    // Without a picture the background and borders are still printed.
    if (Picture.isNull())
        return;
    const QRectF caixa(origem, QSizeF(Width, Height));
    QRectF alvo;
    if (Stretch) {
        alvo = caixa;
    } else {
        // A picture without its own resolution is taken at 96 dpi.
        QSizeF natural = Picture.size();
        // The natural size in layout units comes from the file's resolution: 600 pixels at 11811
        // dots per metre (300 dpi) measure about 192 units.
        if (Picture.dotsPerMeterX() > 0)
            natural = QSizeF(Picture.width() * 3780.0 / Picture.dotsPerMeterX(), Picture.height() * 3780.0 / Picture.dotsPerMeterY());
        // Fitting to the box also enlarges a smaller picture, keeping its proportions.
        if (Scaled)
            natural.scale(caixa.size(), Qt::KeepAspectRatio);
        alvo = QRectF(caixa.topLeft(), natural);
        if (Center)
            alvo.moveCenter(caixa.center());
    }
    const QImage img = Picture;
    auto op = [img, alvo, caixa](QPainter& p, const TRLContextoPagina&) {
        p.save();
        // An unscaled picture can be larger than its box; the clip keeps it off its neighbours.
        p.setClipRect(caixa);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(alvo, img);
        p.restore();
    };
    (Behind ? pagina.Fundo : pagina.Operacoes).push_back(op);
}

void TRLDraw::Gerar(TRLPagina& pagina, QPointF origem) const
{
    TRLControl::Gerar(pagina, origem);
    const QRectF r(origem, QSizeF(Width, Height));
    const TRLDrawKind tipo = DrawKind;
    const int angulo = Angle;
    const double largura = PenWidth;
    const Qt::PenStyle estilo = PenStyle;
    const QColor caneta = PenColor;
    const QColor pincel = BrushColor;
    pagina.Operacoes.push_back([=](QPainter& p, const TRLContextoPagina&) {
        QPen pen(caneta);
        pen.setWidthF(largura);
        pen.setStyle(estilo);
        p.save();
        p.setPen(pen);
        p.setBrush(pincel.alpha() > 0 ? QBrush(pincel) : QBrush(Qt::NoBrush));
        if (tipo == dkLine) {
            // Only 90 gives a vertical line; other angles give a horizontal one. Both run through
            // the middle of the box.
            if (angulo == 90)
                p.drawLine(QPointF(r.center().x(), r.top()), QPointF(r.center().x(), r.bottom()));
            else
                p.drawLine(QPointF(r.left(), r.center().y()), QPointF(r.right(), r.center().y()));
        } else if (tipo == dkRectangle) {
            p.drawRect(r);
        } else {
            p.drawEllipse(r);
        }
        p.restore();
    });
}

ModulosCode128 ModulosCode128::Dispor(const QRectF& caixa, int modulos, int quieta)
{
    // In 1/150 in steps (0.64 px): a multiple of 3 (1/50 in) is whole at 150, 200, 300 and
    // 600 dpi; 2 and 1 only at 150, 300 and 600.
    constexpr double passo = 96.0 / 150.0;
    // Tries one module width and gives nothing when the bars, once moved onto the grid, leave less
    // than the quiet zone on either side or no whole module of height.
    const auto dispor = [&](double w) -> std::optional<ModulosCode128> {
        // on the module grid from the page's origin, centred: the quiet zones share what is left
        const double inicio = std::round((caixa.center().x() - modulos * w / 2) / w) * w;
        const double folga = 1e-6;
        if (inicio - caixa.left() < quieta * w - folga || caixa.right() - (inicio + modulos * w) < quieta * w - folga)
            return std::nullopt;
        // The top is rounded up and the bottom down, so the bars stay inside the box; the
        // tolerance keeps an edge already on the grid from losing a module.
        const double topo = std::ceil(caixa.top() / w - folga) * w;
        const double base = std::floor(caixa.bottom() / w + folga) * w;
        if (base <= topo)
            return std::nullopt;
        return ModulosCode128{w, inicio, topo, base - topo};
    };
    // Starts from the widest module that fits and goes down. A box of 200 with 101 modules and
    // quiet zones of 10 allows 200 / 121 = 1.65 units, or 2.58 steps, so j starts at 2 and the
    // module is 1.28 units.
    for (int j = int(caixa.width() / (modulos + 2 * quieta) / passo); j >= 1; --j) {
        // Above 3 only multiples of 3 are tried: from 8 the search goes to 6, then 3, 2 and 1.
        if (j > 3 && j % 3 != 0)
            continue;
        if (auto g = dispor(j * passo))
            return *g;
    }
    // too narrow for one dot at 150 dpi: the box decides
    const double w = caixa.width() / (modulos + 2 * quieta);
    return {w, caixa.left() + quieta * w, caixa.top(), caixa.height()};
}

void TRLBarcode::Gerar(TRLPagina& pagina, QPointF origem) const
{
    TRLControl::Gerar(pagina, origem);
    if (Caption.isEmpty())
        return;
    const QRectF caixa(origem, QSizeF(Width, Height));
    std::vector<QRectF> modulos;
    try {
        if (BarcodeType == bcCode128C) {
            // Asked for with no width and no margin, the matrix comes out with one column per
            // module; Dispor adds the quiet zones itself.
            const ZXing::BitMatrix m =
                ZXing::MultiFormatWriter(ZXing::BarcodeFormat::Code128).setMargin(0).encode(Caption.toStdString(), 0, 1);
            const int n = m.width();
            const int quieta = std::max(0, QuietZone);
            // a vertical code is laid out across and turned: x and y swap places
            const auto virar = [this](const QRectF& r) { return Vertical ? QRectF(r.y(), r.x(), r.height(), r.width()) : r; };
            const ModulosCode128 g = ModulosCode128::Dispor(virar(caixa), n, quieta);
            const double w = g.Modulo;
            const double inicio = g.Inicio;
            for (int x = 0; x < n;) {
                if (!m.get(x, 0)) {
                    ++x;
                    continue;
                }
                // Neighbouring dark modules become one rectangle, so no seam can show inside a
                // bar: columns 4 to 6 give a single bar 3 modules wide.
                int fim = x;
                while (fim < n && m.get(fim, 0))
                    ++fim;
                modulos.push_back(virar(QRectF(inicio + x * w, g.Topo, (fim - x) * w, g.Altura)));
                x = fim;
            }
        } else {
            const ZXing::BitMatrix m = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode)
                                           .setEncoding(ZXing::CharacterSet::UTF8)
                                           .setMargin(Margin)
                                           .encode(std::string(Caption.toUtf8().constData()), 0, 0);
            // The matrix includes the margin, so the quiet zone is taken out of the box and not
            // added around it. Modules are square, sized by the shorter side, and the symbol is
            // centred in what is left.
            const int n = std::max(m.width(), m.height());
            const double lado = std::min(caixa.width(), caixa.height()) / n;
            const QPointF inicio(caixa.left() + (caixa.width() - lado * n) / 2, caixa.top() + (caixa.height() - lado * n) / 2);
            for (int y = 0; y < m.height(); ++y)
                for (int x = 0; x < m.width();) {
                    if (!m.get(x, y)) {
                        ++x;
                        continue;
                    }
                    int fim = x;
                    while (fim < m.width() && m.get(fim, y))
                        ++fim;
                    modulos.push_back(QRectF(inicio.x() + x * lado, inicio.y() + y * lado, (fim - x) * lado, lado));
                    x = fim;
                }
        }
    } catch (const std::exception&) {
        return; // a value the symbology cannot hold prints no code
    }
    // One path for the whole symbol: a rasteriser that snaps each lone rectangle to whole pixels
    // (poppler does) would turn bars of 1.75 pixels into 1s and 2s, and the code would not read.
    QPainterPath caminho;
    caminho.setFillRule(Qt::WindingFill);
    for (const QRectF& m : modulos)
        caminho.addRect(m);
    pagina.Operacoes.push_back([caminho](QPainter& p, const TRLContextoPagina&) {
        p.save();
        // Without smoothing the edges stay pure black and white, with no grey fringe for a reader
        // to misjudge.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.fillPath(caminho, Qt::black);
        p.restore();
    });
}

TRLBand::TRLBand(TRLCustomSite* parent, TRLBandType tipo) : TRLCustomSite(parent), BandType(tipo)
{
    // The width is taken once, at construction: paper and margins have to be set before the bands
    // are created, as later changes do not reach them.
    if (TRLReport* r = Report())
        Width = r->LarguraUtil();
    Height = 20;
}

// ---------------------------------------------------------------- report and layout

QSizeF TRLPageSetup::TamanhoMm() const
{
    // Landscape puts the longer side across, whichever way the paper was entered: 210 x 297 and
    // 297 x 210 both give 297 x 210. A height of zero or less marks a continuous roll, and its
    // width is then kept as entered.
    const double menor = std::min(PaperWidth, PaperHeight);
    const double maior = std::max(PaperWidth, PaperHeight);
    if (PaperHeight <= 0)
        return QSizeF(PaperWidth, 0);
    if (Orientation == poLandscape)
        return QSizeF(maior, menor);
    return QSizeF(PaperWidth, PaperHeight);
}

TRLReport::TRLReport() : TRLCustomSite(nullptr)
{
    // Bands and controls copy this font as they are created, so it is the default for the whole
    // report.
    Font.Name = QStringLiteral("Arial");
    Font.Size = 10;
}

TRLReport::~TRLReport() = default;

int TRLReport::LarguraUtil() const
{
    return MmParaPx(PageSetup.TamanhoMm().width() - Margins.LeftMargin - Margins.RightMargin);
}

void TRLReport::Encadear(TRLReport* proximo)
{
    // Joins at the end of the chain. A report must enter a chain only once: a repeated one would
    // close a loop and this walk would not end.
    TRLReport* r = this;
    while (r->NextReport)
        r = r->NextReport;
    r->NextReport = proximo;
}

// Lays out one report in one run, adding its pages after those already in the output. m_y is the
// height where the next band goes and m_limite the lowest point the body may reach.
class TRLLayoutMotor
{
public:
    TRLLayoutMotor(TRLReport& r, std::vector<TRLPagina>& saida) : m_r(r), m_saida(saida) {}

    void Executar()
    {
        m_r.m_pagina = 0;
        m_r.m_novaPaginaSolicitada = false;
        // The pages of earlier chained reports come before this point, so numbering and totals
        // restart with each report.
        m_inicio = m_saida.size();
        bool imprimir = true;
        if (m_r.ReportBeforePrint)
            m_r.ReportBeforePrint(m_r, imprimir);
        // A refused report adds no page, not even a blank one.
        if (!imprimir) {
            m_r.m_totalProprio = 0;
            return;
        }
        // Opened before any record, so a report without records still prints its headers, summary
        // and footers.
        AbrirPagina();
        for (int rec = 0; rec < m_r.RecordCount; ++rec) {
            m_r.RecNo = rec;
            if (m_r.OnDataRecord)
                m_r.OnDataRecord(m_r, rec);
            // Details and sub-details print in the order of the list, for each record, after
            // OnDataRecord has had the chance to fill them.
            for (TRLControl* c : m_r.Controles()) {
                if (auto* b = dynamic_cast<TRLBand*>(c); b && b->BandType == btDetail)
                    ImprimirBanda(*b, m_r);
                else if (auto* s = dynamic_cast<TRLSubDetail*>(c))
                    ExecutarSubDetalhe(*s);
            }
        }
        ImprimirBandas(m_r, btSummary);
        FecharPagina();
        const int total = int(m_saida.size() - m_inicio);
        m_r.m_totalProprio = total;
        // The total exists only now; the page number texts read it when the page is drawn.
        for (size_t i = m_inicio; i < m_saida.size(); ++i)
            m_saida[i].UltimaPagina = total;
    }

private:
    double AlturaPaginaPx() const { return m_r.PageSetup.TamanhoMm().height() * 96.0 / 25.4; }
    bool Ilimitada() const { return m_r.PageSetup.UnlimitedHeight || m_r.PageSetup.TamanhoMm().height() <= 0; }
    double EsquerdaPx() const { return m_r.Margins.LeftMargin * 96.0 / 25.4; }

    std::vector<TRLBand*> Bandas(const TRLCustomSite& site, TRLBandType tipo) const
    {
        std::vector<TRLBand*> r;
        // Looks at direct children only: the bands of a sub-detail belong to its own run.
        for (TRLControl* c : site.Controles())
            if (auto* b = dynamic_cast<TRLBand*>(c); b && b->BandType == tipo)
                r.push_back(b);
        return r;
    }

    void AbrirPagina()
    {
        ++m_r.m_pagina;
        TRLPagina p;
        p.TamanhoMm = m_r.PageSetup.TamanhoMm();
        p.Numero = m_r.m_pagina;
        m_saida.push_back(std::move(p));
        m_y = m_r.Margins.TopMargin * 96.0 / 25.4;
        m_conteudo = false;
        if (m_r.OnPageStarting)
            m_r.OnPageStarting(m_r, m_r.m_pagina);
        // Footers are measured in advance to keep their space free. They are prepared again when
        // the page closes, so the BeforePrint handlers of their children run twice per page and
        // must bear that.
        double rodape = 0;
        for (TRLBand* b : Bandas(m_r, btFooter))
            if (b->Visible) {
                b->PrepararFilhos();
                rodape += std::max(b->Height, b->AlturaImpressa());
            }
        // An A4 page is 1122.5 units high; less a 10 mm margin (37.8) and a footer of 20, the body
        // ends at 1064.7.
        m_limite = Ilimitada() ? std::numeric_limits<double>::max()
                               : AlturaPaginaPx() - m_r.Margins.BottomMargin * 96.0 / 25.4 - rodape;
        // While set, no band may break the page; headers taller than the paper would otherwise
        // open pages without end.
        m_abrindo = true;
        ImprimirBandas(m_r, btHeader);
        if (m_r.m_pagina == 1)
            ImprimirBandas(m_r, btTitle);
        ImprimirBandas(m_r, btColumnHeader);
        // Sub-details in progress repeat their column titles on the new page, the outermost first.
        for (TRLSubDetail* sub : m_ativos)
            for (TRLBand* b : Bandas(*sub, btColumnHeader))
                ImprimirBanda(*b, *sub);
        m_abrindo = false;
        // Headers do not count as content, so a band too tall for any page is printed here instead
        // of being pushed from page to page.
        m_conteudo = false;
    }

    void FecharPagina()
    {
        const auto rodapes = Bandas(m_r, btFooter);
        double altura = 0;
        std::vector<std::pair<TRLBand*, int>> imprimir;
        for (TRLBand* b : rodapes) {
            if (!b->Visible)
                continue;
            bool ok = true;
            if (b->BandBeforePrint)
                b->BandBeforePrint(*b, ok);
            if (!ok || !b->Visible)
                continue;
            b->PrepararFilhos();
            const int h = b->AlturaImpressa();
            imprimir.push_back({b, h});
            altura += h;
        }
        double y = Ilimitada() ? m_y : AlturaPaginaPx() - m_r.Margins.BottomMargin * 96.0 / 25.4 - altura;
        // Footers sit at the bottom margin but never above the end of the body, so an oversized
        // band pushes them down instead of being overprinted.
        y = std::max(y, m_y);
        for (auto& [b, h] : imprimir) {
            b->Gerar(m_saida.back(), QPointF(EsquerdaPx() + b->Left, y));
            y += h;
            if (b->BandAfterPrint)
                b->BandAfterPrint(*b);
        }
        // A roll is cut to what was printed: ending at 500 with a 5 mm margin gives 518.9 units,
        // or 137.3 mm.
        if (Ilimitada())
            m_saida.back().TamanhoMm.setHeight((y + m_r.Margins.BottomMargin * 96.0 / 25.4) * 25.4 / 96.0);
    }

    void ImprimirBandas(TRLCustomSite& site, TRLBandType tipo)
    {
        for (TRLBand* b : Bandas(site, tipo))
            ImprimirBanda(*b, site);
    }

    void ImprimirBanda(TRLBand& b, TRLCustomSite& site)
    {
        if (!b.Visible)
            return;
        bool ok = true;
        if (b.BandBeforePrint)
            b.BandBeforePrint(b, ok);
        if (!ok || !b.Visible)
            return;
        // The band's handler comes first, then its children, and only then the height, since
        // either can change what is measured.
        b.PrepararFilhos();
        const int h = b.AlturaImpressa();
        // A requested break opens a page even when the current one is still empty; a break for
        // lack of space needs content already on it. With m_y at 1040 and a limit of 1064.7, a
        // band 40 high moves to the next page.
        const bool pedida = m_r.m_novaPaginaSolicitada || b.PageBreakBefore;
        if (!m_abrindo && (pedida || (m_conteudo && m_y + h > m_limite))) {
            m_r.m_novaPaginaSolicitada = false;
            FecharPagina();
            AbrirPagina();
            // The new page's headers ran their own handlers: this band's state is kept, but its
            // children are measured again in case a handler of the band set them.
            b.PrepararFilhos();
        }
        double x = EsquerdaPx() + b.Left;
        if (&site != &m_r)
            x += site.Left;
        b.Gerar(m_saida.back(), QPointF(x, m_y));
        // Measured again, as the children may have been prepared a second time after a page break.
        m_y += b.AlturaImpressa();
        if (!m_abrindo)
            m_conteudo = true;
        if (b.BandAfterPrint)
            b.BandAfterPrint(b);
    }

    void ExecutarSubDetalhe(TRLSubDetail& s)
    {
        if (!s.Visible)
            return;
        bool ok = true;
        if (s.SubBeforePrint)
            s.SubBeforePrint(s, ok);
        if (!ok)
            return;
        // Printed before the sub-detail joins m_ativos: if one of these bands breaks the page,
        // AbrirPagina does not print the column titles as well and they do not come out twice.
        // They appear even when there are no records.
        ImprimirBandas(s, btHeader);
        ImprimirBandas(s, btColumnHeader);
        m_ativos.push_back(&s);
        for (int rec = 0; rec < s.RecordCount; ++rec) {
            s.RecNo = rec;
            if (s.OnDataRecord)
                s.OnDataRecord(s, rec);
            for (TRLControl* c : s.Controles()) {
                // A nested sub-detail runs in full for each record of this one.
                if (auto* b = dynamic_cast<TRLBand*>(c); b && b->BandType == btDetail)
                    ImprimirBanda(*b, s);
                else if (auto* sub = dynamic_cast<TRLSubDetail*>(c))
                    ExecutarSubDetalhe(*sub);
            }
        }
        // Taken off before the summary and footers, so a page opened by them does not repeat
        // column titles with no rows below.
        m_ativos.pop_back();
        ImprimirBandas(s, btSummary);
        ImprimirBandas(s, btFooter);
    }

    TRLReport& m_r;
    std::vector<TRLPagina>& m_saida;
    size_t m_inicio = 0;
    double m_y = 0;
    double m_limite = 0;
    bool m_conteudo = false;
    bool m_abrindo = false;
    std::vector<TRLSubDetail*> m_ativos;
};

const std::vector<TRLPagina>& TRLReport::Prepare()
{
    // The first report gathers the pages of the whole chain. The reference returned is good until
    // this report is prepared again or destroyed.
    m_paginas.clear();
    for (TRLReport* r = this; r; r = r->NextReport) {
        TRLLayoutMotor(*r, m_paginas).Executar();
        // Drops pages a chained report may hold from having been prepared on its own.
        if (r != this)
            r->m_paginas.clear();
    }
    return m_paginas;
}

void TRLReport::DesenharPagina(QPainter& painter, const TRLPagina& pagina, double dpi)
{
    TRLContextoPagina ctx;
    ctx.Pagina = pagina.Numero;
    ctx.UltimaPagina = pagina.UltimaPagina;
    // The font factor is the inverse of the scale below (0.16 against 6.25 at 600 dpi), because
    // point sizes already follow the device's resolution and would be enlarged twice.
    ctx.FatorFonte = 96.0 / dpi;
    painter.save();
    painter.scale(dpi / 96.0, dpi / 96.0);
    // Pictures marked Behind are drawn first, whatever band they came from, so they stay under the
    // rest of the page.
    for (const TRLOperacao& op : pagina.Fundo)
        op(painter, ctx);
    for (const TRLOperacao& op : pagina.Operacoes)
        op(painter, ctx);
    painter.restore();
}
