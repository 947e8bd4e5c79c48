#pragma once

// The settlement window of receivables and payables: the title's figures, the destination of
// the money (cash register or bank account) and the buttons that settle, reverse, cancel and
// leave. Opened by the list screens in one of three modes.

#include <QDialog>

#include "FinTitulos.h"

class QComboBox;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TCrvQuery;
class TIDBEditDialog;

enum class TModoBaixa { Baixar, Estornar, Visualizar };

class TFrmTituloBaixas : public QDialog
{
    Q_OBJECT
public:
    TFrmTituloBaixas(TTipoTitulo tipo, const QString& titulo, QWidget* parent);
    ~TFrmTituloBaixas() override;

    TCrvQuery* Titulo; // the title's row (db_CtaReceber / db_CtaPagar)
    QWidget* pnlDados;
    TIDBEditDialog* edtPessoa;
    QLineEdit* edtDocumento;
    QLineEdit* edtDesconto;
    QLineEdit* edtJuros;
    QLineEdit* edtMulta;
    QLineEdit* edtCartorio;
    QLineEdit* edtOutras;
    QLineEdit* edtDespesaTotal;
    QLineEdit* edtValor;
    QLineEdit* edtDataPagto;
    QLineEdit* edtValorPago;
    // Said under the figures when the title is a customer's credit: it is given back, not received.
    QLabel* lblCredito;
    QComboBox* cbDestino; // "CAIXA" (0) or "BANCO" (1)
    TIDBEditDialog* edtPlanoContas;
    QGroupBox* grpDestino;
    TIDBEditDialog* edtContaCredito;
    QPlainTextEdit* memoHistorico;
    QPushButton* btnBaixar;
    QPushButton* btnEstornar;
    QPushButton* btnCancelar;
    QPushButton* btnSair;

    Currency nValorDesconto;
    Currency nValorjuros;

    // Opens the row of the title `codigo` and prepares the window for the mode.
    void Abrir(int codigo, TModoBaixa modo);
    void CalcularValores();
    // A receivable of negative value: what the customer has to get back (a return of what was paid).
    bool CreditoDoCliente() const;
    // The client's or supplier's name shown in the window.
    QString NomePessoa() const;

    virtual void Baixar() = 0;
    virtual void Estornar() = 0;
    void Cancelar();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void done(int r) override;
    // Checks shared by both settlements: false (after the message) when one fails.
    // What was typed is in its field (a refused text is told by its field) and no discount or
    // charge is negative; false, or the exception the action handler shows, otherwise.
    bool ConferirDigitados();
    bool ConferirDataPagamento();
    // The settlement's unit of work with the typed values; the window's row is then reloaded.
    // False, with nothing written, when the user's right to the act is gone (read at this moment:
    // the right asked when the window opened may have been taken away since).
    bool ExecutarBaixa(TBaixaTitulo baixa);
    bool ExecutarEstorno(TEstornoTitulo estorno);
    TTipoTitulo m_tipo;
    QString CampoPessoa() const;
};
