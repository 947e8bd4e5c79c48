#pragma once

// "Cadastro de Pedido Venda": the company's sales orders of one status within a period, located by
// number, client or total; orders are created, changed, viewed, cancelled and printed from here.

#include "Currency.h"
#include "uBaseHeranca.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTabBar;
class QTableView;
class TCrvQuery;

class TFrmPedidoVendas : public TFrmBaseHeranca
{
    Q_OBJECT
public:
    explicit TFrmPedidoVendas(QWidget* parent = nullptr);
    ~TFrmPedidoVendas() override;

    TCrvQuery* QryPedido;
    TCrvQuery* QryPedidoItens;
    QLabel* lblEmpresa;
    QTabBar* TabStatus; // "Aberto", "Faturado", "Cancelado"
    QTableView* GridPedidos;
    QLabel* lblTotal;
    QPushButton* btnNovo;
    QPushButton* btnAlterar;
    QPushButton* btnCancelar;
    QPushButton* btnAtualizar;
    QPushButton* btnVisualizar;
    QPushButton* btnImprimir;
    QPushButton* btnSair;
    QLineEdit* maskInicio;
    QLineEdit* maskFim;
    QPushButton* btnFiltrar;
    QLineEdit* edtLoc;
    int idx = 0;
    QString vOrdem = QStringLiteral(" ASC");
    Currency TotalListado;

    void FiltrarPedidos();
    void OrdenarPor(int coluna);
    void Novo();
    void Alterar();
    void CancelarPedido();
    void Atualizar();
    void Visualizar();
    void Imprimir();
    int PedidoSelecionado() const;

protected:
    void FormCreate() override;
    void FormShow() override;
    bool FormKeyDown(QKeyEvent* evento, QWidget* alvo) override;
};
