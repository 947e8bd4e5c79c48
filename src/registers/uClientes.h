/*
 * Declares a customer form that keeps two parallel sets of controls, one for a person and one for
 * a company, both with their own document edit, address pages and history tab. EditDocumento and
 * EnderecoAtual override base class methods to supply one edit and one address set, so code
 * written against the base can work without knowing about the two sets.
 */
#pragma once

#include "uCadastroPessoa.h"

class QLabel;
class QStackedWidget;
class QTableView;

// Customers: a person and a company page set, history pages and the financial panel.
class TFrmClientes : public TFrmCadastroPessoa
{
    Q_OBJECT
public:
    explicit TFrmClientes(QWidget* parent = nullptr);

    TComboValor* RadioTipoCliente;
    QStackedWidget* PageTipo;
    QTabWidget* PagePF;
    QTabWidget* PagePJ;
    QWidget* TabHistoricoPF;
    QWidget* TabHistoricoPJ;
    // Person.
    QLineEdit* EditCPF;
    QLineEdit* edtRG;
    QLineEdit* edtOrgao;
    QLineEdit* edtIEPF;
    TComboValor* cbContribuintePF;
    TPaginasEndereco EnderecoPF;
    // Company.
    QLineEdit* EditCNPJ;
    QPushButton* SpeedButton3;
    QLineEdit* edtIEPJ;
    QLineEdit* edtFantasia;
    TComboValor* cbContribuintePJ;
    TPaginasEndereco EnderecoPJ;

    // History.
    TCrvQuery* QryPedido;
    TCrvQuery* QryCtaReceber;
    TCrvQuery* QryPedidoSum;
    TCrvQuery* QryCtaReceberSum;
    // These labels start as null, while the other raw pointers here have no initialiser and must
    // be assigned before use.
    QLabel* lblQtdeVendida = nullptr;
    QLabel* lblTotalVendas = nullptr;
    QLabel* lblAReceber = nullptr;
    QLabel* lblRecebidos = nullptr;
    QLabel* lblSaldoReceber = nullptr;

    // Financial panel.
    QWidget* pnFinanceiro;
    QList<QLabel*> LinhasFinanceiro; // the nine lines
    QPushButton* btnPanelSair;

    bool CriarConsumidorFinal();
    void AjustarTipoCadastro();
    void CarregarHistorico();
    void ExibirInformacoesFinanceiras();

    void btnNovoClick() override;
    void btnEditarClick() override;

protected:
    void FormCreate() override;
    void FormShow() override;
    QLineEdit* EditDocumento() const override;
    // Returns a reference, so a caller changes the form's own address set and not a copy.
    TPaginasEndereco& EnderecoAtual() override;
    void PreencherDadosCNPJExtra(const TCrvConsultaCNPJ& c) override;

private:
    QWidget* PaginaCobranca(QWidget* pai, const QString& sufixo);
    QWidget* PaginaHistorico(QWidget* pai);
};
