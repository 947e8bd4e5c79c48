#pragma once

// Controls the screens of several libraries build the same way: read-only grids over a dataset,
// lookup edits with their description box, named buttons, actions whose errors are shown, and a
// header row posted with its detail rows following its key.

#include <QString>
#include <QStringList>
#include <functional>
#include <initializer_list>
#include <utility>

class QComboBox;
class QKeyEvent;
class QLineEdit;
class QPushButton;
class QTableView;
class QWidget;
class TCrvQuery;
class TIDBEditDialog;
class TFrmBaseHeranca;

// A read-only grid painted as every grid of the program; its current row is the dataset's.
QTableView* GradeSomenteLeitura(QWidget* pai, const char* nome, TCrvQuery* q);
// The same grid where the listed fields can be typed, each value posted at once (its model is a
// TModeloEditavel); DefinirGradeEditavel turns typing off and on again.
QTableView* GradeEditavel(QWidget* pai, const char* nome, TCrvQuery* q, const QStringList& campos);
void DefinirGradeEditavel(QTableView* grade, bool editavel);

// A lookup edit bound to a field: `sqlBusca` gives the description `retorno` of a code, the
// search dialog (F8) lists `sqlPesquisa` ("... WHERE %WHERE%"), searched by the code `parametro`
// (equal) or the description (containing). The description shows in a read-only edit made beside
// it (its SQLdbFocusControl, for the caller to place).
TIDBEditDialog* LookupCampo(QWidget* pai, const char* nome, TCrvQuery* ds, const char* campo, const QString& sqlBusca,
                            const char* parametro, const char* retorno, const QString& sqlPesquisa);

// A named button that Enter does not press by default.
QPushButton* BotaoNomeado(QWidget* pai, const char* nome, const QString& texto);

// Runs an action of a screen: an exception is shown as the program shows errors.
void ExecutarAcao(const std::function<void()>& acao);

// Runs `gravar`, which puts what was typed in a grid into a row of `q` and posts it (false: it
// gave up, having said why): a refusal is shown as the program shows errors and the row's edit is
// dropped, nothing half-written. True when the row was saved.
bool GravarLinhaDaGrade(TCrvQuery& q, const std::function<bool()>& gravar);

// Keeps `q`'s current row on the grid's: leaving a row in edition saves it; a save refused is
// shown as the program shows errors, and the grid goes back to the row.
void SeguirLinhaDaGrade(QTableView* grade, TCrvQuery* q);

// Posts the header row being edited; after its first post it has its key, which the detail
// query `detalhe` (parameter CODIGO) is opened on.
void GravarCabecalho(TCrvQuery& cabecalho, TCrvQuery& detalhe);

// Shows only these fields, in this order, with these titles, each time the dataset opens (and at
// once when it is open already).
void DefinirColunas(TCrvQuery* q, std::initializer_list<std::pair<const char*, const char*>> colunas,
                    const char* formatoValor = "#,##0.00");

// "Sair | Esc.": the screen's own window closes; in a tab of the main window the tab closes.
void SairTela(TFrmBaseHeranca* tela);

// Fills a choice with the rows of an open query: text from `campoTexto`, key from `campoChave`.
void CarregarEscolha(QComboBox* escolha, TCrvQuery& q, const char* campoTexto, const char* campoChave);

// The company choice of the back-office screens (key ID, text DADOS).
QString SqlFiliais();

// Fills a company choice from the open query of SqlFiliais with only the companies where the
// current user may see the screen `classe` ("Visualizar" there, read now), and selects the
// session's company when it is one of them: a list to pick from never offers another company's
// data to someone without rights there.
void CarregarEmpresasPermitidas(QComboBox* escolha, TCrvQuery& filiais, const QString& classe);

// The keys of the small windows: `teclaConcluir` presses `concluir`, Esc presses `sair`; true
// when the key was one of them.
bool TeclaConcluirSair(QKeyEvent* e, int teclaConcluir, QPushButton* concluir, QPushButton* sair);

// Backspace or Delete in the edit empties it all.
void EsvaziarComApagar(QLineEdit* edit);
