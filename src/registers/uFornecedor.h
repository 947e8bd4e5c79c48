#pragma once

#include "uCadastroPessoa.h"

class QPlainTextEdit;

// The one-page people registers (suppliers, employees, carriers): one document edit for
// both types, state registration in RG_IE, address and contacts, a "Detalhes" memo.
class TFrmPessoaPaginaUnica : public TFrmCadastroPessoa
{
    Q_OBJECT
public:
    TFrmPessoaPaginaUnica(QWidget* parent, const QString& tabela, const QString& titulo, const QString& sql,
                          const QString& tipoNovo);

    QLineEdit* EditCNPJ;
    QPushButton* SpeedButton3;
    QLineEdit* edtIE;
    QLineEdit* edtFantasia;
    TPaginasEndereco Endereco;
    QPlainTextEdit* memObs;

    void btnNovoClick() override;
    void btnEditarClick() override;

protected:
    QLineEdit* EditDocumento() const override { return EditCNPJ; }
    TPaginasEndereco& EnderecoAtual() override { return Endereco; }
    // Where a screen adds its own controls (before the address pages).
    QFormLayout* LayoutDados;

private:
    QString m_tipoNovo; // TIPO set by "F2 | Novo" (empty: kept as the defaults left it)
};

class TFrmFornecedor : public TFrmPessoaPaginaUnica
{
    Q_OBJECT
public:
    explicit TFrmFornecedor(QWidget* parent = nullptr);
};
