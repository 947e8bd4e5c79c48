#pragma once

#include <QDialog>
#include <functional>

#include "Currency.h"
#include "uBaseHeranca.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTableView;
class TCrvConexao;
class TCrvQuery;
class TIDBEditDialog;

// The new-count prompt: the count's type ('BASICO' by counting, 'COMPLETO').
class TFrmNovoBalanco : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmNovoBalanco(QWidget* parent = nullptr);
    QRadioButton* rbBasico;
    QRadioButton* rbCompleto;
    QString Tipo() const;
    // How the prompt is shown (tests answer it); true when confirmed.
    static std::function<bool(TFrmNovoBalanco&)> Executar;
};

// The counted-quantity prompt.
class TFrmQtdBalancoEstoque : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmQtdBalancoEstoque(QWidget* parent = nullptr);
    QLineEdit* edtQtd;
    Currency Quantidade() const;
    void accept() override;
    static QString MensagemQuantidadeNegativa();
    static std::function<bool(TFrmQtdBalancoEstoque&)> Executar;
};

// Stock counts of one company: count the goods, then bring the stock to what was counted, as of
// the moment each product was counted (finalising), or take a finished count back (reversal).
class TFrmBalancoEstoque : public TFrmBaseHeranca
{
    Q_OBJECT
public:
    explicit TFrmBalancoEstoque(QWidget* parent = nullptr);
    ~TFrmBalancoEstoque() override;

    QLineEdit* edtCodigo;
    QLineEdit* edtData;
    QLineEdit* edtStatus;
    QLineEdit* edtUsuario;
    QComboBox* cbFilial;
    QPushButton* btnNovo;
    QPushButton* btnExcluir;
    QPushButton* btnFinalizar;
    QPushButton* btnProcurar;
    QPushButton* btnEstornar;
    QPushButton* btnSair;
    QStackedWidget* PageControl;
    QWidget* TabConsulta;
    QWidget* TabLancamento;
    QTableView* GridConsulta;
    QLineEdit* edtPesquisa;
    QTableView* GridItens;
    QTableView* GridProdutos;
    TIDBEditDialog* edtProcurar;
    TCrvQuery* QryBalanco;
    TCrvQuery* QryBalancoIten;
    TCrvQuery* QryPesqProd;

    bool BalancoAberto = false;
    int IDBalanco = 0;
    QString StatusBalanco;
    Currency QTD;

    int Empresa() const; // the company chosen in the list
    void CarregarBalanco();
    void Novo();
    void LancarContagem();
    void PesquisarProduto();
    void Finalizar();
    void Procurar();
    void Estornar();
    void Excluir();
    // Reads the items again (the stock now moves with every terminal's sales and purchases),
    // keeping the row in view.
    void AtualizarItens();
    // What a finalised count did, per product that changed: counted, difference, moved since
    // the count, stock now.
    QString ResumoFinalizado(int codigo) const;

protected:
    void FormShow() override;
    void showEvent(QShowEvent* e) override;
    bool event(QEvent* e) override;
    bool FormKeyDown(QKeyEvent* evento, QWidget* alvo) override;

private:
    void Acao(const std::function<void()>& f);
    void ReleituraSilenciosa();
    bool m_lendo = false;
};

// The units of work of a count, each one transaction that first flips the header
// conditionally; false (nothing changed) when the count is no longer in the expected state.
bool FinalizarBalancoEstoque(TCrvConexao* conexao, int codigo);
bool EstornarBalancoEstoque(TCrvConexao* conexao, int codigo);
