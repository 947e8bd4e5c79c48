#pragma once

#include <QDate>
#include <QDialog>
#include <QHash>
#include <QList>
#include <QTime>

#include "Currency.h"
#include "pcnConversao.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QGroupBox;
class TKeyPreview;
class QKeyEvent;
class TFrmPDV;

// One card payment (or one combined debit-and-credit payment) of a sale.
struct TCartaoPagamento
{
    int IDVenda = 0, IDCaixa = 0, IDOperador = 0;
    QDate Data;
    QTime Hora;
    int IDBandeiraCartao = 0;
    QString BandeiraNome;
    TpcnBandeiraCartao BandeiraCartao = bcOutros;
    QString BandeiraCNPJ, TipoPagto;
    Currency ValorTransacao;
    QString Enviado, Documento_NSU, CodigoCartao, Autorizacao, DebitoCredito;
    TpcnFormaPagamento FormaPagamento = fpOutro;
    QString EnviadaServidor, TEF, POS, Conferido;
    int DebitoIDBandeiraCartao = 0;
    Currency DebitoValor;
    QString DebitoBandeiraNome;
    TpcnBandeiraCartao DebitoBandeiraCartao = bcOutros;
    QString DebitoBandeiraCNPJ, DebitoDocumento_NSU;
    TpcnFormaPagamento DebitoFormaPagamento = fpOutro;
    QString DebitoAutorizacao;
    Currency CreditoValor;
    int CreditoIDBandeiraCartao = 0;
    QString CreditoBandeiraNome;
    TpcnBandeiraCartao CreditoBandeiraCartao = bcOutros;
    QString CreditoBandeiraCNPJ, CreditoDocumento_NSU;
    TpcnFormaPagamento CreditoFormaPagamento = fpOutro;
    QString CreditoAutorizacao;

    void LimparCampos();
};

// The process-wide list of card payments (the payment flow only empties it).
QList<TCartaoPagamento>& CartoesPagamento();
void LimparCartoesPagamento();

// The payment screen of a sale. Card, instalment and cheque figures mirror the
// sale's rows; cash is a figure until the caller writes it. Change comes only
// out of cash; what card or instalment rows hold beyond what was asked (a
// form's surcharge) is charged on the sale (FAcrescimo), never paid back.
class TFrmPgtoPDV : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmPgtoPDV(QWidget* parent = nullptr);
    ~TFrmPgtoPDV() override;

    int FIDVenda = 0;
    int NumeroNotaFiscal = 0;
    Currency FValorVenda, FValorProdutos, FValDesconto;
    Currency FDinheiro, FDebito, FCredito, FParcelas, FCheque, FPIX;
    Currency FRecebido, mReceber, FTroco;
    Currency FAcrescimo; // surcharge of the forms used, charged on the sale
    Currency FAcrescimoValorado, FSemSubstituicao; // FValorVenda's surcharge; the sale's net value
    QString FFormaPagtoParcela;
    bool bPixJaFeito = false;

    QLabel* lblPagar;
    QLabel* lblRecebido;
    QLabel* lblDesconto;
    QLabel* lblReceber;
    QLabel* lblTroco;
    QLabel* lblAcrescimo;
    QGroupBox* grpDesconto;
    QGroupBox* grpTroco;
    QGroupBox* grpAcrescimo;
    QPlainTextEdit* MemRecebimento;
    QPushButton* btnDinheiro;
    QPushButton* btnCartoDebito;
    QPushButton* btnCartoCredito;
    QPushButton* btnParcelar;
    QPushButton* btnCheque;
    QPushButton* btnPIX;
    QPushButton* btnOk;
    QPushButton* btnLimpPagamento;
    QPushButton* btnSair;

    // Fills the inputs from the stored sale row and its receivables.
    void CarregarVenda(int idVenda);
    void AtualizarValores();
    Currency InformarValor(const QString& tipo);
    void ReceberDinheiro();
    void ReceberCartaoDebito();
    void ReceberCartaoCredito();
    void GerarParcelas();
    void ReceberCheque();
    void GerarPIX();
    void ConcluirPagamento();
    void ZerarPagamentos();
    void LimparPagamentos();

    // The cash kept net of change, as the sale row stores it.
    Currency DinheiroLiquido() const { return FDinheiro - FTroco; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    bool Tecla(QKeyEvent* k);
    // The window active again and the keyboard on it (after a dialog of its own closed).
    void RetomarTeclado();
    void ReceberCartao(bool debito);
    void Acao(const std::function<void()>& f);
    // The card/instalment rows beyond the amount asked become surcharge.
    void SomarAcrescimo(Currency antes, Currency depois, Currency pedido);
    TKeyPreview* m_teclas;
    // The surcharge each card group (by NSU) put on the sale, taken off when the group goes.
    QHash<QString, Currency> m_acrescimoCartao;
};

// The amount prompt of the payment screen.
class TFrmRecebimento : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmRecebimento(QWidget* parent = nullptr);
    ~TFrmRecebimento() override;
    QLabel* lblTipoPagamento;
    QLineEdit* EditValor;
    Currency FVReceber, FVRecebido;
    void Confirmar();

private:
    TKeyPreview* m_teclas;
};

// Writes the payment screen's figures into the sale row (rounded to cents):
// received, cash net of change, change, cards, instalments, cheques, PIX and
// the forms' surcharge on the total.
void GravarPagamentosVenda(int idVenda, const TFrmPgtoPDV& pgto);
// Deletes the sale's card and receivable rows and zeroes its payment columns
// (and a surcharge the payments brought) in one transaction.
void LimparPagamentosVenda(int idVenda);

// Shows the payment screen for the sale screen's open sale (F5): true when the
// sale is paid and its payment columns are written.
bool ReceberPagamentoVenda(TFrmPDV& pdv);
