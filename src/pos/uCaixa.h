#pragma once

// "Caixa": the back office's view of the cash registers of a company. Lists the open (or
// closed) registers, shows the chosen one's movements with totals per kind and the sales booked
// on it, prints its financial summary, and offers the logged-in user's register actions: open,
// withdraw ("Sangria"), reinforce ("Suprimento") and close (TFrmFecharCaixa).

#include <QDialog>

#include "uBaseHeranca.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTableView;
class TCrvQuery;
enum class TAto;

class TFrmCaixa : public TFrmBaseHeranca
{
    Q_OBJECT
public:
    explicit TFrmCaixa(QWidget* parent = nullptr);
    ~TFrmCaixa() override;

    bool TipoCaixa = true; // the list shows open registers
    TCrvQuery* QryFilial;
    TCrvQuery* QryCaixa;
    TCrvQuery* QryCaixaUsuario;
    TCrvQuery* QryValoresCaixa;
    TCrvQuery* QryVendasRealizadas;
    TCrvQuery* QryItensVendasRealizadas;
    QComboBox* LbEmpresa;
    QComboBox* LbCaixa;
    QPushButton* btnSuprimento;
    QPushButton* btnSangria;
    QPushButton* btnCaixaAbreFecha;
    QPushButton* btnFechaCaixa;
    QPushButton* btnAbreCaixa;
    QPushButton* btnValoresCaixa;
    QPushButton* btnVendasRealizadas;
    QPushButton* btnSair;
    QPushButton* btnImprimir;
    QPushButton* btnAtualizar;
    QPushButton* btnAtualizarVendas;
    QCheckBox* chkVisualizarProdutos;
    QStackedWidget* PageControl;
    QWidget* TabValores;
    QWidget* TabVendas;
    QTableView* GridValores;
    QTableView* GridVendas;
    QTableView* GridItens;
    QLineEdit* EditValorCartao;
    QLineEdit* EditValorCheque;
    QLineEdit* EditValorDinheiro;
    QLineEdit* EditValorCredito;
    QLineEdit* EditValorDebito;
    QLineEdit* EditValorSaldo;

    int EmpresaSelecionada() const; // 0 when none is chosen
    int CaixaSelecionado() const;   // 0 when none is chosen
    void AtualizarValoresCaixa();
    void AtualizarVendasRealizada();
    void CaixaAbertoFechado();
    void AlternarLista();
    void AbreCaixa();
    void Sangria();
    void Suprimento();
    void FechaCaixa();
    void Imprimir();

protected:
    void FormCreate() override;
    void FormShow() override;
    bool FormKeyDown(QKeyEvent* evento, QWidget* alvo) override;

private:
    void AbrirListaCaixas();
    void SelecionarCaixaUsuario();
    bool CaixaUsuarioAberto(); // re-reads the user's open register here
    // where the user's open register of the company is, or that there is none
    QString OndeEstaCaixaDoUsuario();
    // why the register picked is not the user's to `acao` (empty when it is)
    QString CaixaDeOutro(int caixa, const QString& acao);
    void MovimentarCaixa(bool sangria);
    bool AtoNaEmpresa(TAto ato);
    QString TituloUsuario() const;
};

// Closing a register: shows its totals; "Salvar | F5" closes it and prints the closing slip.
class TFrmFecharCaixa : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmFecharCaixa(QWidget* parent = nullptr);

    QLineEdit* EditEmpresa;
    QLineEdit* EditUsuario;
    QLineEdit* EditData;
    QLineEdit* EditNumeroCaixa;
    QLineEdit* EditDinheiro;
    QLineEdit* EditCheque;
    QLineEdit* EditCartao;
    QLineEdit* EditPrazo;
    QLineEdit* EditPIX;
    QLineEdit* EditValorSaldo;
    QPushButton* btnSalvar;
    QPushButton* btnCancelar;
    bool Resultado = false;
    int Empresa = 0; // the register's company (0: the session's)

    void Salvar();
    void Cancelar();

protected:
    void keyPressEvent(QKeyEvent* e) override;
};

// Registers the register screen by name.
void RegistrarTelaCaixa();
