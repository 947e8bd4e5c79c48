#pragma once

#include <QDateTime>

// The three small windows that move money into and out of a cash register: opening it with an
// amount taken from a bank account or the safe, a withdrawal ("sangria") into one of them and a
// reinforcement from one of them. The operator confirms with the password; F2 concludes, Esc
// leaves. The caller fills in the operator (EditID, EditNome, or the IdUsuario/NomeUsuario
// properties) and guards the register's state.

#include <QDialog>

#include "CaixaPDV.h"

class QComboBox;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TCrvQuery;

class TFrmOperacaoCaixa : public QDialog
{
    Q_OBJECT
public:
    QLineEdit* EditID;
    QLineEdit* EditNome;
    QLineEdit* EditSenha;
    QLabel* lblValor;
    QLineEdit* EditValor;
    QGroupBox* RadioGroup1;
    QRadioButton* rbBanco;
    QRadioButton* rbCofre;
    QComboBox* LbBancoCofre;
    QPushButton* btnConcluir;
    QPushButton* btnSair;
    TCrvQuery* QryBanco;
    TCrvQuery* QryCofre;
    // The register's company (0: the session's): its safes and accounts are the ones listed, and
    // the act asks the user's right there.
    int Empresa = 0;
    int EmpresaCaixa() const;

    // Re-reads the operator of EditID (done on showing).
    void CarregarOperador();
    // Points the lookup at the safes ("Cofre") or the bank accounts ("Banco").
    void EscolherOrigem();
    virtual void Concluir() = 0;

protected:
    TFrmOperacaoCaixa(TOperacaoCaixa operacao, QWidget* parent);
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* obj, QEvent* e) override;

    bool SenhaAceita() const;
    Currency Valor() const;
    TMovimentoCaixaPDV Movimento(Currency valor) const;
    // Prints the slip of register `idCaixa` (after the rows are committed; an error is shown).
    // Dated with the movement's moment (`momento`); invalid: the register's opening (the opening's slip).
    void ImprimirSlip(int idCaixa, Currency valor, const QDateTime& momento = QDateTime());
    // True when the lookup shows a bank account or safe; otherwise the message and the focus.
    bool OrigemEscolhida();

    TOperacaoCaixa FOperacao;
    QString FSenha;
    bool FCarregado = false;
};

class TFrmAbreCaixa : public TFrmOperacaoCaixa
{
    Q_OBJECT
public:
    explicit TFrmAbreCaixa(QWidget* parent = nullptr);
    void Concluir() override;
    QString FTitulo;
    // The register opened here (0 until then).
    int CaixaAberto = 0;
};

// Withdrawal and reinforcement: the same window, the movement's direction apart.
class TFrmMovimentoCaixa : public TFrmOperacaoCaixa
{
    Q_OBJECT
public:
    void Concluir() override;
    // The register moved (0: the user's open register of the session's company on this terminal).
    int IdCaixa = 0;

protected:
    using TFrmOperacaoCaixa::TFrmOperacaoCaixa;
};

class TFrmRetiradaPDV : public TFrmMovimentoCaixa
{
    Q_OBJECT
public:
    explicit TFrmRetiradaPDV(QWidget* parent = nullptr);
};

class TFrmReforcoCaixaPDV : public TFrmMovimentoCaixa
{
    Q_OBJECT
public:
    explicit TFrmReforcoCaixaPDV(QWidget* parent = nullptr);
};

// Registers the three windows by name (with the sale screen's).
void RegistrarTelasCaixa();
