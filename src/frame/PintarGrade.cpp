#include "PintarGrade.h"

#include <QAbstractItemView>
#include <QPainter>

void PintarGrade(QStyleOptionViewItem& opcao, const QModelIndex&)
{
    const bool selecionada = opcao.state & QStyle::State_Selected;
    const QColor fundo = selecionada ? QColor::fromRgb(CorLinhaSelecionada) : QColor(Qt::white);
    const QColor texto = selecionada ? QColor(Qt::white) : QColor(Qt::black);
    opcao.backgroundBrush = fundo;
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
    opcao.state &= ~QStyle::State_HasFocus;
    QStyledItemDelegate::paint(painter, opcao, index);
}

void AplicarPintarGrade(QAbstractItemView* grade)
{
    grade->setItemDelegate(new TPintarGradeDelegate(grade));
    QPalette p = grade->palette();
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::Text, Qt::black);
    p.setColor(QPalette::Highlight, QColor::fromRgb(CorLinhaSelecionada));
    p.setColor(QPalette::HighlightedText, Qt::white);
    grade->setPalette(p);
}
