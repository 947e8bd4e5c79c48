#pragma once

#include <QDialog>
#include <functional>
#include <optional>

#include "Currency.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class TCrvQuery;
class TKeyPreview;
class QKeyEvent;
class TIDBEditDialog;

// The small one-value dialogs of the sale screen. Each previews its keys and
// is made for one use.
class TFrmDialogoPDV : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmDialogoPDV(const QString& titulo, QWidget* parent = nullptr);
    ~TFrmDialogoPDV() override;

protected:
    virtual bool Tecla(QKeyEvent* evento, QWidget* alvo) = 0;
    // Esc cancels and closes; Enter runs `aoEnter`. True when the key was one of them.
    bool EscEnter(QKeyEvent* evento, const std::function<void()>& aoEnter);
    // "F5 - Confirmar" and "Sair (Esc)" in a row at the bottom.
    QPushButton* AdicionarBotoesConfirmar();
    QPushButton* btnConfirmar = nullptr;
    QPushButton* btnSair = nullptr;

private:
    TKeyPreview* m_teclas;
};

// Discount of a line: percentage and value, each kept in step with the other.
class TFrmDescontoVenda : public TFrmDialogoPDV
{
    Q_OBJECT
public:
    explicit TFrmDescontoVenda(QWidget* parent = nullptr);
    QLineEdit* EditDesconto;
    QLineEdit* EditDescontoValor;
    QLabel* lblReceber;
    Currency FReceber;
    bool FEditPercent = false;
    bool FEditValor = false;
    bool FValorDigitado = false; // the value field was the last one typed in
    // The percentage typed (0 when it does not convert).
    Currency Percentual() const;
    // The discount typed as a value (R$), when that was the field typed last: taken as it is, not
    // through its rounded percentage.
    std::optional<Currency> ValorDigitado() const;

public slots:
    void accept() override;

protected:
    void showEvent(QShowEvent* e) override;
    bool Tecla(QKeyEvent* evento, QWidget* alvo) override;
    bool eventFilter(QObject* obj, QEvent* ev) override;

private:
    void SairPercentual();
    void SairValor();
};

// The consumer's CPF or CNPJ.
class TFrmCPFCNPJ : public TFrmDialogoPDV
{
    Q_OBJECT
public:
    explicit TFrmCPFCNPJ(QWidget* parent = nullptr);
    QLineEdit* EditDocumento;
    void Confirmar();

protected:
    bool Tecla(QKeyEvent* evento, QWidget* alvo) override;
};

// The number of the line to cancel.
class TFrmExcluirItem : public TFrmDialogoPDV
{
    Q_OBJECT
public:
    explicit TFrmExcluirItem(QWidget* parent = nullptr);
    QLineEdit* EditNumItem;

protected:
    bool Tecla(QKeyEvent* evento, QWidget* alvo) override;
};

// The salesperson list; leaving always hands back the row under the cursor.
class TFrmConsVendedor : public TFrmDialogoPDV
{
    Q_OBJECT
public:
    explicit TFrmConsVendedor(QWidget* parent = nullptr);
    QLineEdit* edtLoc;
    QTableView* grdVendedor;
    TCrvQuery* QryVendedor;
    int idVendedor = 0;
    QString vNome;
    void Pesquisar();

protected:
    void showEvent(QShowEvent* e) override;
    void done(int r) override;
    bool Tecla(QKeyEvent* evento, QWidget* alvo) override;
};

// Price of a product by barcode, description or reference; changes nothing.
class TFrmBuscaPreco : public TFrmDialogoPDV
{
    Q_OBJECT
public:
    explicit TFrmBuscaPreco(QWidget* parent = nullptr);
    QLineEdit* EdtProduto;
    QLabel* lblCodigo;
    QLabel* LblPreco;

protected:
    bool Tecla(QKeyEvent* evento, QWidget* alvo) override;

private:
    void Pesquisar(const QString& texto);
};

// A weight typed by hand (no scale configured).
class TFrmInformarPesoManual : public TFrmDialogoPDV
{
    Q_OBJECT
public:
    explicit TFrmInformarPesoManual(QWidget* parent = nullptr);
    QLineEdit* EditPeso;

public slots:
    void accept() override;

protected:
    bool Tecla(QKeyEvent* evento, QWidget* alvo) override;
};

// Removes the first line of the sale with the scanned barcode.
class TFrmRemoveProduto : public TFrmDialogoPDV
{
    Q_OBJECT
public:
    TFrmRemoveProduto(TCrvQuery* queryItem, QWidget* parent = nullptr);
    QLineEdit* EdtProduto;
    TCrvQuery* FQueryItem;
    bool Removido = false;

protected:
    bool Tecla(QKeyEvent* evento, QWidget* alvo) override;

private:
    void Remover();
};

class QBoxLayout;

// Runs an action of a dialog: a failure is shown by the default handler.
void ExecutarAcaoPDV(const std::function<void()>& acao);
// A button of a dialog's button row that runs `acao` through ExecutarAcaoPDV.
QPushButton* BotaoAcao(QBoxLayout* linha, QWidget* dono, const char* nome, const QString& texto,
                       const std::function<void()>& acao);
// Reopens a dataset of the sale's rows (parameters EMPRESA and IDVENDA).
void ReabrirDaVenda(TCrvQuery& q, int idVenda);

// Keeps a grid's current row and its dataset's current row together.
void LigarGradeDataSet(QTableView* grade, TCrvQuery* ds);

// The open sale's row the payment dialogs' lookups are bound to (CODIGO, ID_CLIENTE,
// ID_FORMAPAGTO), opened for `idVenda`.
TCrvQuery* QueryVendaDialogo(QObject* dono);
void AbrirVendaDialogo(TCrvQuery& venda, int idVenda);
// A lookup edit of a payment dialog bound to `campo` of the sale row: its description box is
// named `nomeDescricao` and shows `vazio` when nothing is found, its F8 search lists
// `sqlPesquisa` by code or name, and leaving it stores the choice on the sale at once.
TIDBEditDialog* LookupVenda(QWidget* pai, const char* nome, TCrvQuery* venda, const char* campo, const QString& sqlBusca,
                            const QString& sqlPesquisa, const char* nomeDescricao, const QString& vazio);
// The sale's client among the active ones.
TIDBEditDialog* LookupClienteVenda(QWidget* pai, TCrvQuery* venda, const QString& vazio);
