#pragma once

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QLineEdit>
#include <QTest>

namespace caravo::test {

// Types `texto` into a cell of an editable grid as a person does: the cell made current, F2,
// everything in it selected and replaced, Enter. False when the cell opened no editor.
inline bool EditarCelula(QAbstractItemView* grade, int linha, int coluna, const QString& texto)
{
    grade->setCurrentIndex(grade->model()->index(linha, coluna));
    QTest::keyClick(grade, Qt::Key_F2);
    QLineEdit* editor = nullptr;
    for (QLineEdit* e : grade->viewport()->findChildren<QLineEdit*>())
        if (e->isVisible())
            editor = e;
    if (!editor)
        return false;
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_Delete);
    QTest::keyClicks(editor, texto);
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents(); // the delegate commits and closes from the event loop
    return true;
}

} // namespace caravo::test
