#pragma once

#include <QDialog>
#include <QString>

class QGroupBox;
class QKeyEvent;
class QLineEdit;
class QPushButton;
class QTableView;
class TCrvQuery;
class TKeyPreview;

// Picks a product of the current company for an item of a purchase: by reference, barcode or
// description (the clicked column title chooses which). Ends accepted with the chosen product
// as QryProduto's current row (CODIGO, REFERENCIA, MG_LUCRO, PRC_VENDA, QTD_FRACAO...).
class TFrmPesquisaProduto : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmPesquisaProduto(QWidget* parent = nullptr);
    ~TFrmPesquisaProduto() override;

    QGroupBox* GroupBox1;
    QLineEdit* edtLoc;
    QTableView* DBGrid1;
    TCrvQuery* QryProduto;
    QPushButton* bbVincular;
    QPushButton* bbSair;

    // Search column: 0 reference, 1 barcode, 2 description.
    int idx = 2;

    // Lists the products matching edtLoc in the search column.
    void Pesquisar();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void EscolherColuna(int coluna);
    void MarcarColuna(int coluna);
    void Vincular();
    bool Tecla(QKeyEvent* k, QWidget* alvo);
    void AjustarLarguras();

    TKeyPreview* m_teclas = nullptr;
    QString m_digitado; // edtLoc before the last edit (the typing limit)
};
