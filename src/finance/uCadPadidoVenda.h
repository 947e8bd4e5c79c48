#pragma once

// "Lançamento de Pedido de Venda": one sales order with its items, priced from the product or
// from the order's price table; totals kept by the database procedure.

#include <QDialog>

#include "CatalogoAtos.h"
#include "Currency.h"

class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class TCrvQuery;
class TIDBEditDialog;

class TFrmCadPedidoVenda : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmCadPedidoVenda(QWidget* parent = nullptr);
    ~TFrmCadPedidoVenda() override;

    TCrvQuery* QryPedido;
    TCrvQuery* QryPedidoItens;
    TCrvQuery* QryPesqProd;
    QPushButton* PnlFinalizar;
    QPushButton* PnlSair;
    QGroupBox* GrupCliente;
    QGroupBox* GropItens;
    TIDBEditDialog* EditCliente;
    TIDBEditDialog* EditVendedor;
    TIDBEditDialog* EditPagamento;
    TIDBEditDialog* EditTabela;
    QPushButton* BtnRecalcular;
    QLineEdit* EdtProduto;
    QTableView* GridItens;
    QTableView* GridPesqProduto;
    QLabel* lblBruto;
    QLabel* lblDesconto;
    QLabel* lblLiquido;
    Currency ValorBruto, ValorDesconto, ValorLiquido;

    void NovoPedido();
    bool AbrirPedido(int codigo, bool editar);
    void Visualizar();

    void CalcularPedido();
    void MostrarTotais(); // the labels from the rows as read
    void PrepararItem(TCrvQuery& item);
    bool ValidarPedido();
    void PesquisarProduto();
    void AdicionarItem();
    static bool SomenteNumeros(const QString& texto);
    void Recalcular();
    // Entering the items group: the order is checked and saved.
    // the order written, in the act that goes on to write its item (empty when refused)
    TAtoEmCurso EntrarItens();
    void Finalizar();
    void Sair();
    int CodigoPedido() const;

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    // The right to write this order (a new one: Incluir; an existing one: Editar), asked at
    // every write, read at that moment.
    // the act of writing the order, held through the write (empty when refused)
    TAtoEmCurso PodeGravar() const;
    void GravarPedido();
    bool m_novo = false;
    void ExcluirPedido();
};
