#pragma once

#include <QStringList>

#include <QDialog>

#include "Currency.h"

class QComboBox;
class QLineEdit;
class QTableView;
class QKeyEvent;
class TCrvQuery;
class TKeyPreview;

// One debit or credit card payment of a sale: payment form, brand and NSU;
// the amount split into the form's instalments, one FIN_CARTAO row each (one
// transaction), listed by NSU group; the sale's debit and credit totals back.
class TFrmGerarParcelaCartao : public QDialog
{
    Q_OBJECT
public:
    TFrmGerarParcelaCartao(bool debito, QWidget* parent = nullptr);
    ~TFrmGerarParcelaCartao() override;

    int FIDVenda = 0;
    Currency FValorReceber;
    Currency FValorDebito, FValorCredito;
    Currency FValorParcelas;
    Currency FValorGerado; // what this showing's generation wrote (0 after its removal)
    QString FNsuGerado;    // the group of that generation
    QStringList FNsusExcluidos; // groups removed in this showing, each NSU's rows all gone
    bool FGerouParcelas = false;

    QComboBox* LbFormaPagamento;
    QComboBox* LbBandeira;
    QLineEdit* EditNSU;
    QTableView* grdFatura;
    QTableView* grdParcelas;
    TCrvQuery* QryFatura;
    TCrvQuery* QryCartao;

    void Parcelar();
    void Gravar();
    void Sair();
    void ExcluirParcelas();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void Reabrir();
    void Somar();
    void Acao(const std::function<void()>& f);
    bool m_debito;
    TKeyPreview* m_teclas;
};
