#pragma once

// What the register screens share beyond the base register form: combos that store a
// value other than their text, the grid's column choice, and an editable detail grid.

#include <QComboBox>
#include <functional>
#include <QIdentityProxyModel>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QTableView>
#include <QVariant>

class QLineEdit;
class TCrvConexao;
class TCrvQuery;
class TFrmBaseCrud;

// A list of captions, each storing a value in the bound field ("Ativado" -> 'SIM').
class TComboValor : public QComboBox
{
public:
    explicit TComboValor(QWidget* pai = nullptr);
    void Adicionar(const QString& texto, const QVariant& valor);
    // Items read from a query: caption column and value column.
    void Carregar(TCrvConexao* conexao, const QString& sql, const QString& campoTexto, const QString& campoValor);
    void Ligar(TCrvQuery* ds, const QString& campo);
    QVariant Valor() const;
    // As the user picking the item of that value (the field is written).
    void SelecionarValor(const QVariant& valor);

private:
    void Atualizar();
    void Escolhido(int indice);
    QPointer<TCrvQuery> m_ds;
    QString m_campo;
    bool m_atualizando = false;
};

// A value combo in the register's edit page, named "cb" + field.
TComboValor* CampoCombo(TFrmBaseCrud* tela, const QString& rotulo, const QString& campo,
                        const QList<QPair<QString, QVariant>>& itens);
// "Status": "Ativado" 'SIM' / "Desativado" 'NAO'.
TComboValor* CampoAtivo(TFrmBaseCrud* tela, const QString& rotulo = QStringLiteral("Status"));
// A text edit whose typing goes upper case.
QLineEdit* CampoMaiusculo(TFrmBaseCrud* tela, const QString& rotulo, const QString& campo, int largura = 0);
// Typing into a bound edit goes upper case (or lower case).
void ForcarCaixa(QLineEdit* e, bool maiuscula = true);
// An edit bound to a field, named `nome`, outside the edit page's form layout.
QLineEdit* EditLigado(QWidget* pai, TCrvQuery* ds, const QString& campo, const QString& nome, bool maiuscula = true);

// Closes a screen's tab in the main window, or the screen itself when it is not in a tab.
void FecharTela(class TFrmBaseHeranca* tela);

// The standard message boxes, without the user's name: warning, error and information.
void CaixaAviso(const QString& texto);
// An error box titled "[Problema]", or `titulo` when given.
void CaixaErro(const QString& texto, const QString& titulo = QString());
void CaixaInformacao(const QString& texto);

// Only digits, Backspace, Enter and Esc reach the edit; other typed characters are dropped
// (keys that type nothing, as Tab or the arrows, pass). With `tamanho`, typing stops at that
// many characters (a value written by the program, such as a punctuated form, may be longer).
void FiltrarDigitos(QLineEdit* e, int tamanho = 0);

// The grid shows only these fields, in this order, with these captions (field, caption).
void DefinirColunasGrade(TCrvQuery* ds, const QList<QPair<QString, QString>>& colunas);

// A read-only grid over a dataset: whole rows selected, the shared cell painter.
QTableView* GradeLeitura(QWidget* pai, TCrvQuery* ds, const QString& nome);

// An editable grid over a detail dataset: typing in a cell edits the row under it, Insert
// (or Down on the last row) starts a new row after posting a pending one.
class TGradeDetalhe : public QTableView
{
public:
    TGradeDetalhe(TCrvQuery* ds, QWidget* pai = nullptr);
    TCrvQuery* DataSet() const { return m_ds; }
    // Starts a new row (a pending one is posted first). False when `AntesDaLinha` kept it from starting.
    bool NovaLinha();
    // Asked before a new row starts: a detail whose rows need their master saved saves it here
    // (false, and no row, when that was refused and said so).
    std::function<bool()> AntesDaLinha;
    // Writes the cell being typed into its row (the editor closes).
    void ConcluirEdicao();

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    class Modelo;
    TCrvQuery* m_ds;
};
