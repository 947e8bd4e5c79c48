/*
 * Gives a grid its fixed cell colours and keeps a table's columns filling the width of its
 * viewport. AplicarPintarGrade installs the delegate and the palette and, on a QTableView, a
 * helper object that lives as the table's child. The helper listens to the table's events and its
 * model's signals, and folds them into one delayed pass that either widens the descriptive column
 * or shares the width among the columns. A flag raised while the helper resizes columns itself
 * keeps those changes from being taken for the user's.
 */
#include "PintarGrade.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QHeaderView>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QTableView>
#include <QTimer>
#include <optional>

namespace {

// Widens a table's descriptive column by the width its columns leave unused (never below the
// width it had or the user gave it), or stretches the last column when it has none. Columns
// narrower than their titles are first widened to show them whole.
class TColunaElastica : public QObject
{
public:
    explicit TColunaElastica(QTableView* grade) : QObject(grade), m_grade(grade)
    {
        // AplicarPintarGrade searches the table's direct children for this name, so the two texts
        // must stay equal.
        setObjectName(QStringLiteral("colunaElastica"));
        grade->installEventFilter(this);
        grade->viewport()->installEventFilter(this);
        // Only a width set from outside the helper becomes the new base. If its own widening were
        // recorded too, the base would grow with the window and the column could not shrink back.
        connect(grade->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int c, int, int novo) {
            if (!m_ajustando && c == m_coluna)
                m_base = novo;
        });
        Agendar(true);
    }

    bool eventFilter(QObject*, QEvent* e) override
    {
        // A model replaced since the last pass is noticed here, at the next resize or show, and
        // the descriptive column is then searched for again.
        if (e->type() == QEvent::Resize || e->type() == QEvent::Show)
            Agendar(m_grade->model() != m_modelo);
        return false;
    }

private:
    // Requests that arrive before the timer fires share one pass. The flag is or-ed so that a
    // plain resize cannot cancel a search already asked for, and the zero timer runs the pass only
    // after the code that raised the event or signal has returned.
    void Agendar(bool procurar)
    {
        m_procurar = m_procurar || procurar;
        if (m_agendado)
            return;
        m_agendado = true;
        QTimer::singleShot(0, this, [this] {
            m_agendado = false;
            Ajustar();
        });
    }

    // Moves the connections to the grid's current model; the old one is disconnected first, so it
    // can no longer ask for passes. The QPointer turns null by itself when a model is destroyed.
    void Ligar()
    {
        if (m_modelo == m_grade->model())
            return;
        if (m_modelo)
            disconnect(m_modelo, nullptr, this, nullptr);
        m_modelo = m_grade->model();
        if (!m_modelo)
            return;
        connect(m_modelo, &QAbstractItemModel::modelReset, this, [this] { Agendar(true); });
        connect(m_modelo, &QAbstractItemModel::layoutChanged, this, [this] { Agendar(true); });
        connect(m_modelo, &QAbstractItemModel::columnsInserted, this, [this] { Agendar(true); });
        connect(m_modelo, &QAbstractItemModel::columnsRemoved, this, [this] { Agendar(true); });
        connect(m_modelo, &QAbstractItemModel::headerDataChanged, this, [this] { Agendar(true); });
    }

    void Ajustar()
    {
        Ligar();
        QHeaderView* h = m_grade->horizontalHeader();
        if (!m_modelo || h->count() == 0)
            return;
        // Decided once, on the first pass that finds columns. EsticarSeCouber changes the resize
        // mode later, so reading it again would mistake its Interactive state for the grid's own
        // choice.
        if (!m_esticada.has_value())
            m_esticada = h->sectionResizeMode(h->logicalIndex(0)) == QHeaderView::Stretch;
        if (*m_esticada) {
            EsticarSeCouber(h);
            return;
        }
        if (m_procurar) {
            m_procurar = false;
            // a column is never narrower than its title: a cut title leaves the figures unnamed
            m_ajustando = true;
            for (int c = 0; c < h->count(); ++c)
                if (!h->isSectionHidden(c) && h->sectionSize(c) < h->sectionSizeHint(c))
                    h->resizeSection(c, h->sectionSizeHint(c));
            m_ajustando = false;
            static const QRegularExpression texto(
                QStringLiteral("^(descri|nome|produto|hist|raz|cliente|fornecedor|mensagem|motivo|observ|obs\\b)"),
                QRegularExpression::CaseInsensitiveOption);
            m_coluna = -1;
            // The first visible column whose title begins with one of the words wins: "Nome do
            // cliente" matches, "Código do produto" does not, because the pattern is anchored at
            // the start.
            for (int c = 0; c < h->count() && m_coluna < 0; ++c)
                if (!h->isSectionHidden(c) &&
                    texto.match(m_modelo->headerData(c, Qt::Horizontal).toString().trimmed()).hasMatch())
                    m_coluna = c;
            // Taken after the widening above, so the base already has room for the title.
            m_base = m_coluna >= 0 ? h->sectionSize(m_coluna) : -1;
            h->setStretchLastSection(m_coluna < 0);
        }
        // With no descriptive column the stretched last section fills the grid. The upper check
        // covers a column count that shrank since the search.
        if (m_coluna < 0 || m_coluna >= h->count())
            return;
        // With a viewport of 900, columns adding up to 700 and this one at 200, the others take
        // 500 and it grows to 400. With a viewport of 600 only 100 would be left, so a base of 200
        // holds and the grid scrolls.
        const int outras = h->length() - h->sectionSize(m_coluna);
        const int largura = std::max(m_base, m_grade->viewport()->width() - outras);
        if (largura != h->sectionSize(m_coluna)) {
            m_ajustando = true;
            h->resizeSection(m_coluna, largura);
            m_ajustando = false;
        }
    }

    // Columns that share the width equally do so while each title fits its share; on a narrower
    // grid every column keeps at least its title's width and the grid scrolls.
    void EsticarSeCouber(QHeaderView* h)
    {
        int visiveis = 0, maior = 0;
        for (int c = 0; c < h->count(); ++c)
            if (!h->isSectionHidden(c)) {
                ++visiveis;
                maior = std::max(maior, h->sectionSizeHint(c));
            }
        // Three visible columns in a viewport of 600 get 200 each: they stretch if the widest
        // title needs 150, and stop stretching if it needs 240. With no visible column the share
        // is 0, which avoids a division by zero.
        const int parte = visiveis ? m_grade->viewport()->width() / visiveis : 0;
        const bool cabe = parte >= maior;
        const bool esticada = h->sectionResizeMode(h->logicalIndex(0)) == QHeaderView::Stretch;
        if (cabe && !esticada) {
            h->setSectionResizeMode(QHeaderView::Stretch);
        } else if (!cabe && esticada) {
            // The mode must change first, since a section in Stretch mode does not take a size set
            // by code.
            h->setSectionResizeMode(QHeaderView::Interactive);
            for (int c = 0; c < h->count(); ++c)
                if (!h->isSectionHidden(c))
                    h->resizeSection(c, std::max(parte, h->sectionSizeHint(c)));
        } else if (!cabe) {
            // Already interactive: only columns below their minimum grow, so a wider one set by
            // the user stays as it is.
            for (int c = 0; c < h->count(); ++c)
                if (!h->isSectionHidden(c) && h->sectionSize(c) < std::max(parte, h->sectionSizeHint(c)))
                    h->resizeSection(c, std::max(parte, h->sectionSizeHint(c)));
        }
    }

    QTableView* m_grade;
    QPointer<QAbstractItemModel> m_modelo;
    std::optional<bool> m_esticada; // the grid's own choice: columns sharing its width
    int m_coluna = -1;
    // The least width of the descriptive column: the one found at the search or the last one set
    // from outside; -1 when there is none.
    int m_base = -1;
    bool m_procurar = true;
    bool m_agendado = false;
    bool m_ajustando = false;
};

} // namespace

void PintarGrade(QStyleOptionViewItem& opcao, const QModelIndex&)
{
    const bool selecionada = opcao.state & QStyle::State_Selected;
    const QColor fundo = selecionada ? QColor::fromRgb(CorLinhaSelecionada) : QColor(Qt::white);
    const QColor texto = selecionada ? QColor(Qt::white) : QColor(Qt::black);
    opcao.backgroundBrush = fundo;
    // All three groups are set, so a grid that is disabled or in an inactive window keeps the same
    // colours.
    for (QPalette::ColorGroup g : { QPalette::Active, QPalette::Inactive, QPalette::Disabled }) {
        opcao.palette.setColor(g, QPalette::Text, texto);
        opcao.palette.setColor(g, QPalette::WindowText, texto);
        opcao.palette.setColor(g, QPalette::HighlightedText, texto);
        opcao.palette.setColor(g, QPalette::Highlight, fundo);
        opcao.palette.setColor(g, QPalette::Base, fundo);
    }
}

void TPintarGradeDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opcao = option;
    initStyleOption(&opcao, index);
    PintarGrade(opcao, index);
    // The default drawing, on the painter's colours.
    painter->fillRect(opcao.rect, opcao.backgroundBrush);
    // Without this state the style draws no focus rectangle on the current cell.
    opcao.state &= ~QStyle::State_HasFocus;
    QStyledItemDelegate::paint(painter, opcao, index);
}

void AplicarPintarGrade(QAbstractItemView* grade)
{
    // A view does not own its delegate; making the grid its parent is what frees it.
    grade->setItemDelegate(new TPintarGradeDelegate(grade));
    QPalette p = grade->palette();
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::Text, Qt::black);
    p.setColor(QPalette::Highlight, QColor::fromRgb(CorLinhaSelecionada));
    p.setColor(QPalette::HighlightedText, Qt::white);
    grade->setPalette(p);
    // Applying this twice to a table adds no second helper; views of other kinds get the colours
    // alone.
    if (auto* tabela = qobject_cast<QTableView*>(grade); tabela && !tabela->findChild<QObject*>(QStringLiteral("colunaElastica"), Qt::FindDirectChildrenOnly))
        new TColunaElastica(tabela);
}
