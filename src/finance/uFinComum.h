#pragma once

// What the finance screens share: read-only grids over a dataset, the visible columns of a
// list, field edits bound to a dataset, the lookup edits of their windows, and leaving a
// screen that may be a tab of the main window or a window of its own.

#include <QString>
#include <functional>
#include <initializer_list>
#include <utility>

#include "ControlesTela.h"

class QComboBox;
class QHBoxLayout;
class QDialog;
class QPushButton;
class QStackedWidget;
class QLineEdit;
class QTableView;
class QWidget;
class TCrvQuery;
class TFrmBaseHeranca;
class TIDBEditDialog;



// An edit bound to a field of the dataset.
QLineEdit* EditCampo(QWidget* pai, TCrvQuery* ds, const char* campo, bool somenteLeitura = false);




// The bank accounts as the account lists show them: ID and DADOS (bank, agency, account and
// holder; a part left empty in the register is left out, never the whole line); `porEmpresa`
// adds a company parameter (:EMPRESA).
QString SqlContasCorrentes(bool porEmpresa);

// A borderless window centred over the screen, with its heading.
void PrepararJanelaFinanceira(QDialog* janela, const QString& titulo);


// Shows a window of a finance screen modally; tests replace how (the window's own loop by default).
int ExecutarJanela(QDialog* janela);
void DefinirExecutarJanela(std::function<int(QDialog*)> executar);


// A page of a stacked set holding one read-only grid over `q`.
QWidget* PaginaGrade(QStackedWidget* paginas, const char* nome, QTableView*& grade, const char* nomeGrade, TCrvQuery* q);


// A code box and a choice kept together: typing a code picks its row, picking a row writes its
// code; either way `mudou` runs. `sincronizando` guards the echo.
void LigarCodigoEscolha(QLineEdit* codigo, QComboBox* escolha, bool& sincronizando, std::function<void()> mudou);

// Shows a window (ExecutarJanela) and frees it; `depois` runs afterwards, also when it failed.
void MostrarEDescartar(QDialog* janela, const std::function<void()>& preparar, const std::function<void()>& depois);

// A named button of the finance screens.
inline QPushButton* BotaoFinanceiro(QWidget* pai, const char* nome, const QString& texto) { return BotaoNomeado(pai, nome, texto); }


// The action row of the title lists: "Incluir", "Editar", "Baixar", "Estornar", "Visualizar".
QHBoxLayout* LinhaAcoesTitulos(QWidget* pai, QPushButton*& incluir, QPushButton*& editar, QPushButton*& baixar,
                               QPushButton*& estornar, QPushButton*& visualizar);
