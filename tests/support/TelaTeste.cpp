/*
 * Drives a form through key events, answers the modal search dialog from a script, deletes
 * leftover popups and reads single values back by query. The dialog's answer sits in a static hook
 * of TIDBEdit, so a TEscolhaNaPesquisa must exist before the key or click that opens the search.
 */
#include "support/TelaTeste.h"

#include <QApplication>
#include <QTest>

#include <QComboBox>
#include <QLineEdit>

#include "CrvQuery.h"
#include "EstSearchDialog.h"
#include "IDBEdit.h"
#include "uPopup.h"

namespace caravo::test {

QVariant ValorConsulta(TCrvConexao& conexao, const QString& sql, const QVariantHash& parametros)
{
    TCrvQuery q(&conexao);
    q.SetSQL(sql);
    for (auto it = parametros.begin(); it != parametros.end(); ++it)
        q.ParamByName(it.key()).SetValue(it.value());
    q.Open();
    return q.IsEmpty() ? QVariant() : q.Fields(0).Value();
}

void TeclaFormulario(QWidget* form, int tecla)
{
    // Qt remembers a window's focus child even while the window is inactive, so this does not
    // depend on activation.
    QWidget* alvo = form->focusWidget() ? form->focusWidget() : form;
    QTest::keyClick(alvo, static_cast<Qt::Key>(tecla));
}

TEscolhaNaPesquisa::TEscolhaNaPesquisa(const QString& campo, const QString& valor)
{
    // Captured by value: the handler runs after the constructor's arguments are gone.
    TIDBEdit::DefinirExecutarModal([campo, valor](TFrmEstSearchDialog& d) {
        d.show();
        d.cbxField(1)->setCurrentIndex(d.cbxField(1)->findText(campo));
        // setCurrentIndex does not emit activated, which Qt reserves for a user's choice.
        emit d.cbxField(1)->activated(d.cbxField(1)->currentIndex());
        d.edtValue(1)->setText(valor);
        d.RunSearch();
        d.DoOK();
        return d.result();
    });
}

// Clears the hook instead of restoring an earlier one, so instances must not be nested.
TEscolhaNaPesquisa::~TEscolhaNaPesquisa() { TIDBEdit::DefinirExecutarModal({}); }

void FecharToasts()
{
    // topLevelWidgets() returns a list by value, so deleting a popup does not disturb the
    // iteration.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<TPopupNotification*>(w))
            delete w;
}

} // namespace caravo::test
