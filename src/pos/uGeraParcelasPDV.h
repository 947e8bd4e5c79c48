#pragma once

#include <QDialog>

#include "Currency.h"

class QLineEdit;
class QTableView;
class TCrvField;
class TCrvQuery;
class TIDBEditDialog;
class TKeyPreview;

// Store-credit (or boleto) instalments of a sale for its client: one
// FIN_CTARECEBER row 'CREDITOLOJA' per term, written in one transaction. In the
// grid the due date, document and value of an instalment can be typed; a value
// typed re-spreads the rest over the instalments after it, so their total stays
// the amount split.
class TFrmGeraParcelasPDV : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmGeraParcelasPDV(QWidget* parent = nullptr);
    ~TFrmGeraParcelasPDV() override;

    int FIDVenda = 0;
    Currency FValorReceber;
    Currency FValorParcelas;
    bool FGerouParcelas = false;

    TIDBEditDialog* EditCliente;
    QLineEdit* EditNomeCliente;
    TIDBEditDialog* EditPagamento;
    QLineEdit* EditNomeFormaPagto;
    QTableView* JvDBGrid1;
    TCrvQuery* QryCtaReceber;
    TCrvQuery* QryVenda; // the sale's row, which both lookups write to

    QString NomeFormaPagto() const;
    void GerarParcelas();
    void Gravar();
    void Sair();
    void ExcluirParcelas();

protected:
    void showEvent(QShowEvent* e) override;
    void done(int r) override;

private:
    void Reabrir();
    void GravarVenda();
    void AlterarValor(TCrvField& valor);
    TKeyPreview* m_teclas;
};
