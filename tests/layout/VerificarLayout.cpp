/*
 * Walks the child widgets of a window and collects one line of Portuguese text for each one that
 * is cut, too small or badly captioned. ProblemasLayout drives it: a child is dropped if hidden or
 * part of a composite control, then its caption is tested, its kind decided, and its size compared
 * with its own size hints and with the parents that clip it. A flag per child falls at the first
 * size fault and holds back later measurements that would repeat it. The window must be shown and
 * laid out before the call, because hidden children are skipped and sizes are read as they stand.
 * The image saver is independent of these checks.
 */
#include "VerificarLayout.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTableView>
#include <QTextEdit>
#include <QToolButton>

#include "Geometria.h"

namespace caravo::test {

namespace {

constexpr int kFolga = 1; // pixels of rounding allowed

// The toolkit's own button texts: no translation of it is loaded, so each shows in English
// unless the window names it.
const QStringList kBotoesDoToolkit = {QStringLiteral("Cancel"), QStringLiteral("Yes"), QStringLiteral("No"),
    QStringLiteral("Apply"), QStringLiteral("Close"), QStringLiteral("Save"), QStringLiteral("Open"),
    QStringLiteral("Discard"), QStringLiteral("Abort"), QStringLiteral("Retry"), QStringLiteral("Ignore"),
    QStringLiteral("Help"), QStringLiteral("Reset"), QStringLiteral("Choose")};
// The file dialog's own captions, likewise.
const QStringList kRotulosDoToolkit = {QStringLiteral("Look in:"), QStringLiteral("File name:"),
    QStringLiteral("Files of type:"), QStringLiteral("Directory:")};

// Builds the name a widget goes by in the report: class, then object name, then caption, each of
// the last two only if present. A button named BtnOk with the text "Ok" gives QPushButton#BtnOk
// "Ok".
QString Descrever(const QWidget* w)
{
    QString texto;
    if (auto* l = qobject_cast<const QLabel*>(w))
        texto = l->text();
    else if (auto* b = qobject_cast<const QAbstractButton*>(w))
        texto = b->text();
    else if (auto* g = qobject_cast<const QGroupBox*>(w))
        texto = g->title();
    QString r = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty())
        r += QLatin1Char('#') + w->objectName();
    // left(40) returns a copy, so replacing line breaks does not touch the widget's own text; it
    // keeps each fault on one line.
    if (!texto.isEmpty())
        r += QStringLiteral(" \"%1\"").arg(texto.left(40).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    return r;
}

// Parts of composite controls (a combo's edit, a grid's editors, the arrows of a tab bar) are
// the composite's business.
bool Interno(const QWidget* w, const QWidget* janela)
{
    // The search starts at the parent, so a combo or grid is not internal to itself and still gets
    // checked. It stops before the window, whose own class must not exclude all its children.
    for (const QWidget* p = w->parentWidget(); p && p != janela; p = p->parentWidget()) {
        // The web view is matched by class name, which needs no WebEngine header here.
        if (qobject_cast<const QAbstractSpinBox*>(p) || qobject_cast<const QComboBox*>(p) ||
            qobject_cast<const QAbstractItemView*>(p) || qobject_cast<const QTabBar*>(p) ||
            qobject_cast<const QScrollBar*>(p) || qobject_cast<const QCalendarWidget*>(p) ||
            qobject_cast<const QMenu*>(p) || p->inherits("QWebEngineView"))
            return true;
    }
    return false;
}

// Decides which measurements apply. Outro gets none of them, only the caption tests.
enum class TTipo { Outro, Entrada, Botao, Rotulo, Grade, Memo };

TTipo Tipo(const QWidget* w)
{
    if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
        qobject_cast<const QComboBox*>(w))
        return TTipo::Entrada;
    if (qobject_cast<const QTextEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w))
        return TTipo::Memo;
    if (qobject_cast<const QAbstractButton*>(w))
        return TTipo::Botao;
    // A label with neither text nor picture shows nothing that could be cut, so it counts as
    // Outro.
    if (auto* l = qobject_cast<const QLabel*>(w))
        return l->text().trimmed().isEmpty() && l->pixmap().isNull() ? TTipo::Outro : TTipo::Rotulo;
    if (qobject_cast<const QAbstractItemView*>(w))
        return TTipo::Grade;
    return TTipo::Outro;
}

// Where the widget's rectangle leaves the part of the window that can be seen: every parent
// clips its children, except a scroll area's viewport, whose content scrolls into view.
QString Corte(const QWidget* w, const QWidget* janela)
{
    // r starts in the widget's own coordinates and is moved into those of each parent in turn. The
    // first parent that cuts it ends the search, so the report names the innermost one.
    QRect r = w->rect();
    const QWidget* c = w;
    while (c != janela) {
        const QWidget* p = c->parentWidget();
        if (!p)
            break;
        r.translate(c->pos());
        // A scroll area's content is a child of its viewport, not of the area itself, so the area
        // is looked for one level above p.
        auto* area = p->parentWidget() ? qobject_cast<const QAbstractScrollArea*>(p->parentWidget()) : nullptr;
        if (area && area->viewport() == p) {
            // scrolled content: reachable unless the scroll bar of that direction is off
            const QRect vp = p->rect();
            if (area->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff &&
                (r.left() < vp.left() - kFolga || r.right() > vp.right() + kFolga))
                return QStringLiteral("cortado na horizontal por %1 (sem barra de rolagem)").arg(Descrever(area));
            if (area->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff &&
                (r.top() < vp.top() - kFolga || r.bottom() > vp.bottom() + kFolga))
                return QStringLiteral("cortado na vertical por %1 (sem barra de rolagem)").arg(Descrever(area));
            // From here on the viewport stands in for the content: what matters to the outer
            // parents is whether the viewport itself can be seen, not how far the content reaches
            // beyond it.
            r = vp;
        } else if (!p->rect().adjusted(-kFolga, -kFolga, kFolga, kFolga).contains(r)) {
            return QStringLiteral("fora da parte visível de %1 (%2,%3 %4x%5 em %6x%7)")
                .arg(Descrever(p))
                .arg(r.x())
                .arg(r.y())
                .arg(r.width())
                .arg(r.height())
                .arg(p->width())
                .arg(p->height());
        }
        c = p;
    }
    return QString();
}

// The whole trimmed text must match: "Label12" is a placeholder, "Label:" and "Editar" are not.
bool Placeholder(const QString& texto)
{
    static const QRegularExpression re(
        QStringLiteral("^(Label|TextLabel|PushButton|Button|CheckBox|RadioButton|GroupBox|ToolButton|Edit|Panel)\\d*$"));
    return re.match(texto.trimmed()).hasMatch();
}

// At least one underscore is required, so "PRC_CUSTO" matches while an ordinary caption in
// capitals such as "TOTAL" does not.
bool NomeDeColuna(const QString& texto)
{
    static const QRegularExpression re(QStringLiteral("^[A-Z][A-Z0-9]*(_[A-Z0-9]+)+$"));
    return re.match(texto.trimmed()).hasMatch();
}

// Widgets of other kinds give an empty string, which neither caption pattern matches.
QString TextoVisivel(const QWidget* w)
{
    if (auto* l = qobject_cast<const QLabel*>(w))
        return l->text();
    if (auto* b = qobject_cast<const QAbstractButton*>(w))
        return b->text();
    if (auto* g = qobject_cast<const QGroupBox*>(w))
        return g->title();
    return QString();
}

} // namespace

QStringList ProblemasLayout(QWidget* janela, const QRect& tela, bool caixaMensagem)
{
    QStringList r;
    if (janela->width() > tela.width() + kFolga || janela->height() > tela.height() + kFolga)
        r << QStringLiteral("janela %1x%2 maior que a tela %3x%4")
                 .arg(janela->width())
                 .arg(janela->height())
                 .arg(tela.width())
                 .arg(tela.height());
    // Counts the buttons of a message window that passed the size and clipping checks, are enabled
    // and have something drawn on them.
    int botoesUteis = 0;
    const QList<QWidget*> filhos = janela->findChildren<QWidget*>();
    for (QWidget* w : filhos) {
        // isVisible() is false for everything on a tab page that is not the current one, so the
        // caller has to select a page to have it checked. Child windows such as popup menus are
        // skipped because they are not laid out inside this one.
        if (!w->isVisible() || w->isWindow() || Interno(w, janela))
            continue;
        const QString texto = TextoVisivel(w);
        if (Placeholder(texto))
            r << QStringLiteral("%1: legenda provisória").arg(Descrever(w));
        else if (NomeDeColuna(texto))
            r << QStringLiteral("%1: nome de coluna como legenda").arg(Descrever(w));
        // The kind is looked at only after the caption tests, so that group box titles, which are
        // Outro, are still tested.
        const TTipo tipo = Tipo(w);
        if (tipo == TTipo::Outro)
            continue;
        if (qobject_cast<QToolButton*>(w) && qobject_cast<QAbstractScrollArea*>(w->parentWidget()))
            continue; // corner button of a grid
        bool bom = true;
        QSize minimo = w->minimumSizeHint();
        // The mnemonic sign is removed from a copy before the lookup, so "&Yes" is found as "Yes"
        // and the button keeps its text.
        if (auto* b = qobject_cast<QPushButton*>(w); b && kBotoesDoToolkit.contains(QString(b->text()).remove(u'&')))
            r << QStringLiteral("%1: botão em inglês").arg(Descrever(w));
        if (auto* l = qobject_cast<QLabel*>(w); l && kRotulosDoToolkit.contains(QString(l->text()).remove(u'&')))
            r << QStringLiteral("%1: rótulo em inglês").arg(Descrever(w));
        if (auto* b = qobject_cast<QPushButton*>(w); b && !b->text().isEmpty()) {
            // the style's minimum width of a text button does not hold for a one-sign button
            // ("...", "?", "X"): its text must fit
            const int texto = b->fontMetrics().horizontalAdvance(b->text().remove(QLatin1Char('&'))) + 8 +
                              (b->icon().isNull() ? 0 : b->iconSize().width() + 4);
            // Only ever lowers the minimum. With a style minimum of 75 and a text needing 20, the
            // button has to be 20 wide; a long text keeps the style's figure.
            minimo.setWidth(std::min(minimo.width(), texto));
        }
        // A widget without a minimum of its own returns an invalid size, which must not be
        // compared. With a minimum width of 80, 79 passes and 78 is reported.
        if (minimo.isValid() && (w->width() + kFolga < minimo.width() || w->height() + kFolga < minimo.height())) {
            r << QStringLiteral("%1: %2x%3 menor que o mínimo %4x%5")
                     .arg(Descrever(w))
                     .arg(w->width())
                     .arg(w->height())
                     .arg(minimo.width())
                     .arg(minimo.height());
            bom = false;
        }
        // Only inputs and buttons must reach their preferred height; grids, memos and labels are
        // held to the minimum alone.
        if (bom && (tipo == TTipo::Entrada || tipo == TTipo::Botao)) {
            const int altura = w->sizeHint().height();
            if (w->height() + kFolga < altura) {
                r << QStringLiteral("%1: altura %2 menor que %3").arg(Descrever(w)).arg(w->height()).arg(altura);
                bom = false;
            }
        }
        // The edits inside combos and spin boxes never get here, since Interno has already dropped
        // them.
        if (auto* e = qobject_cast<QLineEdit*>(w); e && bom && !e->displayText().isEmpty()) {
            // what the window was given to show (a document, a code, a name) shows whole
            const int precisa = LarguraDoTexto(e, e->displayText());
            if (e->width() + kFolga < precisa) {
                r << QStringLiteral("%1: \"%2\" não cabe (%3 de %4 px)")
                         .arg(Descrever(w), e->displayText())
                         .arg(e->width())
                         .arg(precisa);
                bom = false;
            }
        }
        // Runs whatever `bom` says, because being cut by a parent is a separate fault from being
        // too small.
        if (const QString corte = Corte(w, janela); !corte.isEmpty()) {
            r << QStringLiteral("%1: %2").arg(Descrever(w), corte);
            bom = false;
        }
        if (bom && caixaMensagem && tipo == TTipo::Botao && !qobject_cast<QToolButton*>(w) && w->isEnabled()) {
            // drawn so that its text can be read: more than one colour
            const QImage img = w->grab().toImage();
            // One pixel near the top middle is taken as the background, and the scan stops at the
            // first pixel that differs from it.
            const QRgb fundo = img.pixel(img.width() / 2, 1);
            bool texto = false;
            for (int y = 0; y < img.height() && !texto; ++y)
                for (int x = 0; x < img.width() && !texto; ++x)
                    texto = img.pixel(x, y) != fundo;
            if (texto)
                ++botoesUteis;
            else
                r << QStringLiteral("%1: botão sem nada desenhado").arg(Descrever(w));
        }
        if (auto* grade = qobject_cast<QTableView*>(w); grade && grade->model() && grade->model()->columnCount() > 0) {
            QHeaderView* h = grade->horizontalHeader();
            if (!h->isHidden())
                for (int c = 0; c < grade->model()->columnCount(); ++c) {
                    // A hidden column shows no title, so a raw column name there is no fault.
                    if (h->isSectionHidden(c))
                        continue;
                    const QString titulo = grade->model()->headerData(c, Qt::Horizontal).toString();
                    if (NomeDeColuna(titulo))
                        r << QStringLiteral("%1: título de coluna \"%2\"").arg(Descrever(w), titulo);
                    // the title drawn whole: its section at least as wide as the header asks for it
                    else if (const int precisa = h->sectionSizeHint(c); h->sectionSize(c) + kFolga < precisa)
                        r << QStringLiteral("%1: título de coluna \"%2\" cortado (%3 de %4 px)")
                                 .arg(Descrever(w), titulo)
                                 .arg(h->sectionSize(c))
                                 .arg(precisa);
                }
            const int usado = h->length();
            const int largura = grade->viewport()->width();
            // The gap must exceed both 20 pixels and 5 % of the width. In 300 px, columns using
            // 282 pass because only 18 are left over; in 1000 px, 960 pass because that is over 95
            // %, and 940 are reported.
            if (!h->isHidden() && largura > 0 && usado < largura - 20 && usado < largura * 95 / 100)
                r << QStringLiteral("%1: colunas usam %2 de %3 px").arg(Descrever(w)).arg(usado).arg(largura);
        }
    }
    // Buttons that are disabled, blank, cut or too small were not counted, so a message with only
    // such buttons gets this line as well as any line about the button itself.
    if (caixaMensagem && botoesUteis == 0)
        r << QStringLiteral("mensagem sem botão visível");
    return r;
}

// The folder and any missing parents are created first, as saving does not create them. grab() has
// the window paint itself, so the picture is complete even if other windows cover it, but has no
// title bar.
void SalvarImagem(QWidget* janela, const QString& pasta, const QString& nome)
{
    QDir().mkpath(pasta);
    janela->grab().save(QDir(pasta).filePath(nome + QStringLiteral(".png")));
}

} // namespace caravo::test
