#pragma once

#include "uBaseCrud.h"

class QGroupBox;
class QProgressBar;
class QPushButton;
class QTableView;
class TComboValor;
class TIDBEditDialog;

// Named price tables: product references with their own sale price, generated from the
// current company's products and shifted by an increase or a discount.
class TFrmTabelaPreco : public TFrmBaseCrud
{
    Q_OBJECT
public:
    explicit TFrmTabelaPreco(QWidget* parent = nullptr);

    QLineEdit* edtNome;
    TComboValor* cbGrupoTodos;
    TIDBEditDialog* edtGrupo;
    TComboValor* cbSubGrupoTodos;
    TIDBEditDialog* edtSubGrupo;
    TComboValor* cbAjusteTipo;
    QLineEdit* edtAjusteValor;
    QGroupBox* GroupBox3;
    QProgressBar* pgbProgresso;
    QPushButton* btnImportar;
    QPushButton* btnRecalcular;
    QPushButton* btnExcluirTudo;
    QPushButton* btnCancelaProcesso;
    QTableView* JvDBGrid2;
    TCrvQuery* QryListaProduto;

    bool bImportando = false;
    bool bParar = false;
    // Runs after each item of a generation or recalculation (tests press "Cancelar Processo" here).
    std::function<void(int item)> AposItem;

    void btnEditarClick() override;
    void btnSalvarClick() override;
    void btnCancelarClick() override;
    void btnImportarClick();
    void btnRecalcularClick();
    void btnExcluirTudoClick();
    void btnCancelaProcessoClick();
    void AtualizarBotoes();

protected:
    void FormShow() override;
    bool eventFilter(QObject* obj, QEvent* ev) override;

private:
    bool EntrarItens();
    Currency Ajustar(Currency base, bool recalculo) const;
    // The adjustment the table holds can be applied; else said, with the focus on its percentage.
    bool AceitarAjuste();
    struct TItemTabela
    {
        QString Referencia, Descricao;
        Currency Preco;
    };
    void ExcluirItens();
    void IniciarProcesso(int itens);
    // After each item: the bar, the test hook and the screen's events; false once a cancel was asked.
    bool ItemProcessado(int n);
    // The whole run's writes (a generation replaces the items, a recalculation updates their prices).
    void GravarItens(const QList<TItemTabela>& itens, bool substituir);
    // `concluido` false: the run failed and wrote nothing; no outcome is said.
    void Terminar(bool recalculo, bool concluido);
    void Log(const QString& acao);
    int m_tabela = 0;
};
