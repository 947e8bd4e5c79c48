/*
 * Measures line edits in the pixels of their own font and style, and wraps long forms for
 * scrolling. Both width rules rest on LarguraDoTexto, so a change to its allowance moves search
 * fields and minimum widths alike.
 */
#include "Geometria.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionFrame>

int LarguraDaBusca(const QLineEdit* edit, int larguraDaColuna)
{
    // A 200-pixel column gives 250, unless the cap is lower: 35 capital Ws, or maxLength of them
    // when that is smaller.
    return qMin(larguraDaColuna + 50, LarguraDoTexto(edit, QString(qMin(edit->maxLength(), 35), QLatin1Char('W'))));
}

int LarguraDoTexto(const QLineEdit* edit, const QString& texto)
{
    QStyleOptionFrame opcao;
    opcao.initFrom(edit);
    const int moldura = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opcao, edit);
    const QMargins margens = edit->textMargins();
    // the edit's own inner margin is 2 pixels a side, plus a pixel for the cursor
    return edit->fontMetrics().horizontalAdvance(texto) + 2 * moldura + 2 * 2 + 1 + margens.left() + margens.right();
}

void LarguraParaTexto(QLineEdit* edit, const QString& exemplo)
{
    edit->setMinimumWidth(std::max(edit->minimumWidth(), LarguraDoTexto(edit, exemplo)));
}

QScrollArea* EnvolverEmRolagem(QWidget* conteudo)
{
    auto* area = new QScrollArea(conteudo->parentWidget());
    area->setObjectName(conteudo->objectName() + QStringLiteral("Rolagem"));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->viewport()->setAutoFillBackground(false); // the window's own background
    // The area takes ownership and becomes the form's parent, so the old parent had to be read
    // first.
    area->setWidget(conteudo);
    return area;
}
