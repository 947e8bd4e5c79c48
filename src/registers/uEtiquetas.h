#pragma once

#include <functional>

#include "uBaseHeranca.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QTableView;
class TCrvETQ;
class TCrvQuery;

// One element of a label: "TEXTOA" text with the font as given, "TEXTOB" the same but with a
// numeric font on PPLA/PPLB (2 when the text is not a number), "BARRA" an EAN-13 with its digits.
void ImprimirCampo(TCrvETQ& etq, int multiplicadorV, int multiplicadorH, int vertical, int horizontal, const QString& fonte,
                   const QString& texto, const QString& tipo, int larguraBarraLarga, int larguraBarraFina, int alturaBarra);
// The printer set up from a layout row of ETIQUETAS (names that are not an enumeration's keep
// the printer's current value).
void ConfigurarImpressora(TCrvETQ& etq, const TCrvQuery& layout);
// The text of one queue column: money as "R$ 1.234,50", the rest as text.
QString ValorCampo(const TCrvQuery& fila, const QString& campo);
// Prints the queue (from its first row) with a layout of 1 to 3 columns and its fields: one label
// set per `COLUNAS` rows, the last set with the rows that remain. A field without a column
// (as "PREÇO ATACADO") is skipped and named in `avisos`; a column the queue does not have raises.
// Rows `imprimir` refuses are left out (the sets close up).
void ImprimirEtiquetas(TCrvETQ& etq, const TCrvQuery& layout, TCrvQuery& campos, TCrvQuery& fila, QStringList* avisos = nullptr,
                       const std::function<bool(const TCrvQuery&)>& imprimir = nullptr);

// The product-label print queue of the current company.
class TFrmEtiquetas : public TFrmBaseHeranca
{
    Q_OBJECT
public:
    explicit TFrmEtiquetas(QWidget* parent = nullptr);
    ~TFrmEtiquetas() override;

    QStackedWidget* PageControl;
    QWidget* TabImpressao;
    QWidget* TabProdutos;
    QTableView* GridImpressao;
    QLineEdit* edtLocalizarImpressao;
    QPushButton* btnPesquisar;
    QPushButton* btnImprimir;
    QPushButton* btnLimpar;
    QPushButton* btnConfiguracoes;
    QPushButton* btnSair;
    QWidget* pnSelecao;
    QComboBox* cbEtiqueta;
    QPushButton* btnConfirmar;
    QPushButton* btnSairSelecao;
    QTableView* GridProdutos;
    QLineEdit* edtQuantidade;
    QLineEdit* edtLocalizarProduto;
    QPushButton* btnAdicionar;
    QPushButton* btnSairProdutos;
    TCrvQuery* QryImpressao;
    TCrvQuery* QryProdutos;
    TCrvQuery* QryEtiquetas;
    TCrvQuery* QryCampos;

    int idx = 0;     // the search column
    QString vOrdem;  // " ASC" or " DESC" after a title click

    // A click on the products grid's title `coluna`: the search column and its order.
    void TituloClicado(int coluna);

    void FiltrarProdutos();
    void FiltrarImpressao();
    void Adicionar();
    void Limpar();
    void Imprimir();
    void Confirmar();

protected:
    void FormShow() override;
    bool FormKeyDown(QKeyEvent* evento, QWidget* alvo) override;

private:
    void Acao(const std::function<void()>& f);
};
