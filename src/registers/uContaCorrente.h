#pragma once

#include "uBaseCrud.h"

class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class TComboValor;
class TIDBEditDialog;

// Bank accounts with their boleto settings (one CONTA_CORRENTE_BOLETO row per account).
class TFrmContaCorrente : public TFrmBaseCrud
{
    Q_OBJECT
public:
    explicit TFrmContaCorrente(QWidget* parent = nullptr);
    ~TFrmContaCorrente() override;

    TIDBEditDialog* edtBanco;
    QLineEdit* edtNomeBanco;
    QLineEdit* edtAgencia;
    QLineEdit* edtAgenciaDig;
    QLineEdit* edtContaCorrente;
    QLineEdit* edtContaCorrenteDig;
    QLineEdit* edtCorrentista;
    QLineEdit* edtNomeAgencia;
    QLineEdit* edtContato;
    QLineEdit* edtFone;
    QLineEdit* edtSaldoInicial;
    TComboValor* cbAtivo;

    QGroupBox* gbBoleto;
    TCrvQuery* QryBoleto;
    QLineEdit* edtBolBanco;
    QLineEdit* edtBolBancoNome;
    QLineEdit* edtBolAgencia;
    QLineEdit* edtBolAgenciaDigito;
    QLineEdit* edtBolCedenteCodigo;
    QLineEdit* edtBolDigito;
    QLineEdit* edtBolNomeCedente;
    QLineEdit* edtBolNossoNumero;
    QLineEdit* edtBolConvenio;
    QLineEdit* edtBolCarteira;
    TComboValor* cbBolTipoInscricao;
    TComboValor* cbBolExportar;
    QPlainTextEdit* memBolInstrucoes;

    // The account the boleto settings belong to (0 while the account is not saved).
    int CodigoContaAtual() const { return m_codigoConta; }

    void btnNovoClick() override;
    void btnEditarClick() override;
    void btnSalvarClick() override;
    // the session's company's accounts only
    void Pesquisar() override;

    // Entering and leaving the boleto box (the focus does it).
    void EntrarBoleto();
    void SairBoleto();

protected:
    void FormCreate() override;

private:
    void LembrarConta();
    void ReabrirBoleto();
    int m_codigoConta = 0;
    QMetaObject::Connection m_foco;
};
