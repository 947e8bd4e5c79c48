#pragma once

// "Contas a Receber - Recebimento de Titulos": one client's open titles, settled titles and
// bought products; titles are added, settled, reversed or shown in modal windows.

#include "uBaseHeranca.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTableView;
class TCrvQuery;
enum class TModoBaixa;

class TFrmContaReceber : public TFrmBaseHeranca
{
    Q_OBJECT
public:
    explicit TFrmContaReceber(QWidget* parent = nullptr);
    ~TFrmContaReceber() override;

    TCrvQuery* QryCtaReceber;
    TCrvQuery* QryCtaHistorico;
    TCrvQuery* QryHistoricoProduto;
    TCrvQuery* QryClientes;
    QLineEdit* EditCodCliente;
    QComboBox* cbClientes;
    QPushButton* btnCarteira;
    QPushButton* btnHistoricoBaixa;
    QPushButton* btnHistoricoProdutos;
    QPushButton* btnSair;
    QPushButton* plIncluir;
    QPushButton* plEditar;
    QPushButton* plBaixar;
    QPushButton* plEstornar;
    QPushButton* plVisualizar;
    QStackedWidget* PageControl;
    QWidget* TabCarteira;
    QWidget* TabHistorico;
    QWidget* TabHistoricoProduto;
    QTableView* GridCarteira;
    QTableView* GridHistorico;
    QTableView* GridProdutos;

    void Pesquisar();
    // The selector's key (0 when none).
    int ClienteSelecionado() const;
    void Incluir();
    void Baixar();
    void Estornar();
    void Visualizar();

protected:
    void FormCreate() override;
    bool FormKeyDown(QKeyEvent* evento, QWidget* alvo) override;

private:
    void MostrarPagina(int pagina);
    void AbrirBaixa(TModoBaixa modo, TCrvQuery* origem);
    bool m_sincronizando = false;
};

