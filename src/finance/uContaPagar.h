#pragma once

// " Contas a Pagar - Baixar Pagamento de Fornecedor": the company's open and settled payables,
// for every supplier or one; payables are added, edited, paid, reversed or shown in windows.

#include "uBaseHeranca.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTableView;
class TCrvQuery;
enum class TModoBaixa;

class TFrmContaPagar : public TFrmBaseHeranca
{
    Q_OBJECT
public:
    explicit TFrmContaPagar(QWidget* parent = nullptr);
    ~TFrmContaPagar() override;

    TCrvQuery* QryCtaPagar;
    TCrvQuery* QryCtaHistorico;
    TCrvQuery* QryFornecedor;
    QCheckBox* chkTodos;
    QLineEdit* Edit1;
    QComboBox* cbFornecedor;
    QPushButton* btnCarteira;
    QPushButton* btnHistoricoBaixa;
    QPushButton* btnSair;
    QPushButton* plIncluir;
    QPushButton* plEditar;
    QPushButton* plBaixar;
    QPushButton* plEstornar;
    QPushButton* plVisualizar;
    QStackedWidget* PageControl;
    QWidget* TabCarteira;
    QWidget* TabHistorico;
    QTableView* GridCarteira;
    QTableView* GridHistorico;

    void Pesquisar();
    int FornecedorSelecionado() const;
    void Incluir();
    void Editar();
    void Baixar();
    void Estornar();
    void Visualizar();

protected:
    void FormCreate() override;
    void FormShow() override;
    bool FormKeyDown(QKeyEvent* evento, QWidget* alvo) override;

private:
    void MostrarPagina(int pagina);
    void AbrirInclusao(bool incluir);
    void AbrirBaixa(TModoBaixa modo, TCrvQuery* origem);
    bool m_sincronizando = false;
};
