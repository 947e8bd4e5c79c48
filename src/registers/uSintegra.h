#pragma once

#include <QDate>
#include <QStringList>
#include <functional>

#include "Currency.h"
#include "uBaseHeranca.h"

#include <QLineEdit>

class QCheckBox;
class QComboBox;
class QPushButton;
class TCrvConexao;
class TNFe;

// What one Sintegra file is made of.
struct TParametrosSintegra
{
    int Empresa = 1;
    QDate Inicio;
    QDate Fim;
    QString Convenio = QStringLiteral("3");
    QString Natureza = QStringLiteral("3");
    QString Finalidade = QStringLiteral("1");
    bool Inventario = false;
    QDate DataInventario;
};

// The lines of the file (records 10, 11, 50, 53, 54, 61, 61R, 74, 75, 90, in that order), built
// from the company parameters and the database, stating the documents as they stand; raises on
// any failure (ESintegra naming the note for a line whose CFOP the CFOP table does not hold). `semTributacao`, when
// given, receives how many record-54 lines of own notes went without a CST (lines written before
// sale lines kept it, whose document's XML could not be read).
QStringList GerarLinhasSintegra(const TParametrosSintegra& p, int* semTributacao = nullptr);
// Record 74's value of `quantidade` in stock at `custo` each: the exact product, rounded once to
// cents.
Currency ValorDoEstoque(Currency quantidade, Currency custo);
// How many sales of the period count as sold without an authorised fiscal document (receipts
// of the counter, NFC-e issued offline and not yet authorised): the file holds none of them.
int VendasSemDocumentoFiscal(const TParametrosSintegra& p);
// Keeps on each line of sale `venda` the figures its document states (items matched by number):
// CST/CSOSN, ICMS, substitution, IPI (a return's IPI given back), PIS, COFINS and its share of the
// note's freight and insurance; with `aliquotasPisCofins` the PIS and COFINS rates too, in the same
// statement. Runs in the caller's transaction.
void GravarTributacaoItensVenda(TCrvConexao& c, int venda, const TNFe& nfe, bool aliquotasPisCofins = false);
// Writes the lines in Windows-1252 with CR LF through a temporary file renamed over `arquivo`.
void GravarArquivoSintegra(const QString& arquivo, const QStringList& linhas);

// A date typed as text over "dd/mm/aaaa": each digit typed takes the place of the one under the
// cursor, so a 31st can be typed over a month of 30 days before its month is; `date()` is invalid
// while the text is no date.
class TEditDataSintegra : public QLineEdit
{
    Q_OBJECT
public:
    explicit TEditDataSintegra(QWidget* parent = nullptr);
    QDate date() const;
    void setDate(const QDate& data);
};

// The Sintegra export of the current company for a period.
class TFrmSintegra : public TFrmBaseHeranca
{
    Q_OBJECT
public:
    explicit TFrmSintegra(QWidget* parent = nullptr);

    QComboBox* ComboBox1;
    QComboBox* ComboBox2;
    QComboBox* ComboBox3;
    TEditDataSintegra* DateEditInicio;
    TEditDataSintegra* DateEditFim;
    QCheckBox* CheckBox1;
    TEditDataSintegra* DateEditInventario;
    QPushButton* Button1;
    QPushButton* btnSair;

    // Today's date (tests fix it) and the save dialog (tests answer it; empty: cancelled).
    static std::function<QDate()> Hoje;
    static std::function<QString(QWidget*, const QString& proposto)> EscolherArquivo;

    void Button1Click();

protected:
    void FormShow() override;
    bool FormKeyDown(QKeyEvent* evento, QWidget* alvo) override;
};
