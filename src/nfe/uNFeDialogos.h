#pragma once

// The text dialogs of the NF-e manager's SEFAZ events: cancellation, correction letter and number
// voiding. Each memo is bound to the selected note's CANCELAMENTO_MOTIVO: "Ok" posts what was
// typed before checking it, leaving cancels an edit still pending. The result goes back through
// JustificativaNFe and ConfirmacaoNFe (uNFe.h).

#include <QDialog>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class TCrvQuery;

class TFrmNFeJustificativa : public QDialog
{
    Q_OBJECT
public:
    QPlainTextEdit* dbMemoJustificar;
    QLineEdit* edtData;
    QLineEdit* edtUsuario;
    QLabel* painelCaracteres;
    QPushButton* BtnOk;
    QPushButton* BtnSair;

    void Confirmar();
    void Sair();

protected:
    TFrmNFeJustificativa(TCrvQuery* nota, const QString& tituloMemo, int largura, int altura, bool teclas,
                         QWidget* parent);
    // The refusal of a text shorter than 16 characters.
    virtual void RecusarTexto() = 0;
    // Further checks once the text is long enough; false keeps the dialog open.
    virtual bool ConferirDados() { return true; }
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void reject() override;
    class QVBoxLayout* m_layout;

private:
    void AtualizarContagem();
    TCrvQuery* m_nota;
    bool m_teclas;
};

class TFrmNFeCancelar : public TFrmNFeJustificativa
{
    Q_OBJECT
public:
    explicit TFrmNFeCancelar(TCrvQuery* nota, QWidget* parent = nullptr);
    void SetDadosNFe(TCrvQuery* qryVenda, int numeroNotaFiscal);

    TCrvQuery* FQryVenda = nullptr;
    int FNumeroNotaFiscal = 0;

protected:
    void RecusarTexto() override;
};

class TFrmNFeCC : public TFrmNFeJustificativa
{
    Q_OBJECT
public:
    TFrmNFeCC(TCrvQuery* nota, int numeroNotaFiscal, QWidget* parent = nullptr);

protected:
    void RecusarTexto() override;
    void showEvent(QShowEvent* e) override;

private:
    int m_numero;
};

class TFrmNFeInutilizar : public TFrmNFeJustificativa
{
    Q_OBJECT
public:
    TFrmNFeInutilizar(int numeroNotaFiscal, QWidget* parent = nullptr);

    QSpinBox* EditNumInicial;
    QSpinBox* EditNumFinal;
    QSpinBox* EditAno;

protected:
    void RecusarTexto() override;
    bool ConferirDados() override;
    void showEvent(QShowEvent* e) override;

private:
    int m_numero;
};
