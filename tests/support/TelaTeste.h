#pragma once

// Helpers of the screens' suites: one value of a query, keys as a user presses them, and the
// toasts a screen leaves behind.

#include <QString>
#include <QVariant>
#include <QVariantHash>

class QWidget;
class TCrvConexao;

namespace caravo::test {

// The first column of the first row (null when there is none); every value bound.
QVariant ValorConsulta(TCrvConexao& conexao, const QString& sql, const QVariantHash& parametros = {});
// A key for the form's focused control (the form sees it first).
void TeclaFormulario(QWidget* form, int tecla);
// Frees the toasts still on screen.
void FecharToasts();

// While it lives, the search dialog a lookup edit opens (F8, its button) searches the criterion
// `campo` (a caption of its list) for `valor` and picks the first row found, as a user would.
class TEscolhaNaPesquisa
{
public:
    TEscolhaNaPesquisa(const QString& campo, const QString& valor);
    ~TEscolhaNaPesquisa();
};

} // namespace caravo::test
