#pragma once

#include <QDialog>

#include "Currency.h"

class QLabel;
class QLineEdit;
class QTableView;
class TCrvQuery;
class TKeyPreview;

// Store-credit (or boleto) instalments of a sale for its client: one
// FIN_CTARECEBER row 'CREDITOLOJA' per term, written in one transaction.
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

    QLineEdit* EditCliente;
    QLabel* EditNomeCliente;
    QLineEdit* EditPagamento;
    QLabel* EditNomeFormaPagto;
    QTableView* JvDBGrid1;
    TCrvQuery* QryCtaReceber;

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
    void GravarClienteForma();
    TKeyPreview* m_teclas;
};
