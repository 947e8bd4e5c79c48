#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;
class QTableView;
class TCrvQuery;
class TKeyPreview;

// Finds a product of the current company by code, description, reference or barcode and
// hands the chosen one back (vDescricao, vReferencia, vCodigo).
class TFrmPesqProdutoAvancado : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmPesqProdutoAvancado(QWidget* parent = nullptr);
    ~TFrmPesqProdutoAvancado() override;

    QLineEdit* edtCod;
    QLineEdit* edtDescricao;
    QLineEdit* edtReferencia;
    QLineEdit* edtAplicacao;
    QLineEdit* edtMarca;
    QLineEdit* edtCodBarras;
    QPushButton* btnFiltrar;
    QTableView* DBGrid1;
    TCrvQuery* QryPesquisa;

    QString vDescricao;
    QString vReferencia;
    int vCodigo = 0;

    void FiltrarProdutos();
    void Escolher();

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override;

private:
    bool Tecla(class QKeyEvent* k);
    TKeyPreview* m_teclas = nullptr;
};
