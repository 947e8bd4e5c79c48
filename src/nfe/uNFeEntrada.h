#pragma once

// "Compra - Nota de Entrada [XML]": the company's purchases by period, a supplier's XML file
// imported as a purchase, and the download of documents addressed to the company (its panel
// sits on the list page and hands every full note to the same import).

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

#include "Currency.h"
#include "uBaseHeranca.h"

class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTableView;
class TCrvField;
class TCrvNFe;
class TCrvQuery;
class TFrmPesquisaProduto;
class TFrmProdutos;
class TIDBEditDialog;
class TPainelDistribuicaoNFe;

class TFrmNfeEntrada : public TFrmBaseHeranca
{
    Q_OBJECT
public:
    explicit TFrmNfeEntrada(QWidget* parent = nullptr);
    ~TFrmNfeEntrada() override;

    // The form's own fiscal component (the download uses it).
    std::unique_ptr<TCrvNFe> CrvNFe1;

    TCrvQuery* QryEntrada;
    TCrvQuery* QryEntradaItem;
    TCrvQuery* QryConsultaEntrada;
    TCrvQuery* QryCtaPagar;
    TCrvQuery* QryFretePagar;

    QPushButton* BtnLancaCompra;
    QPushButton* BtnConsultarCompra;
    QPushButton* BtnSair;
    QStackedWidget* PaginaPrincipal;
    QWidget* TabConsulta;
    QWidget* TabCadastro;
    QTableView* JvDBGrid1;
    QLineEdit* maskInicio;
    QLineEdit* maskFim;
    QPushButton* btnFiltrar;
    QPushButton* SpeedButton6; // "Visualizar"
    TPainelDistribuicaoNFe* painelDistribuicao;
    QStackedWidget* PaginaEntrada;
    QWidget* TabGravarEntrada;
    QWidget* TabFaturaEntrada;
    QLineEdit* edtNotaFiscal;
    QLineEdit* edtSerie;
    QLineEdit* edtModelo;
    QLineEdit* edtDataNF;
    QLineEdit* edtDataEntrada;
    TIDBEditDialog* edtFornecedor;
    TIDBEditDialog* edtCFOP;
    TIDBEditDialog* edtTransportadora;
    TIDBEditDialog* edtPlanoContas;
    QTableView* GridProduto;
    QPushButton* btnCadastrar;
    QPushButton* btnLoc; // "Pesquisar"
    QPushButton* btnGrupo;
    QPushButton* btnDesvincular;
    QPushButton* btnDesvincularTodos;
    QPushButton* BtnNovo;      // "Importa XML"
    QPushButton* SpeedButton2; // "Procurar"
    TIDBEditDialog* dbProcurarCompra;
    QPushButton* SpeedButton3; // "Excluir"
    QPushButton* SpeedButton4; // "Estornar"
    QPushButton* SpeedButton5; // "Gravar"
    QTableView* GridFaturas;
    QTableView* GridFrete;
    QPushButton* SpeedButton1;  // instalment added
    QPushButton* SpeedButton7;  // instalment removed
    QPushButton* SpeedButton9;  // freight added
    QPushButton* SpeedButton10; // freight removed
    QPushButton* SpeedButton12; // "Voltar"
    QPushButton* SpeedButton8; // "Confirmar Compra"

    // The product chosen by the last search.
    QString vCodProduto;
    int vIdProduto = 0;
    Currency vMgLucro, vPrcVenda, QtdFracaoPro;

    // The file chosen for "Importa XML"; empty when cancelled.
    static std::function<QString(QWidget*)> EscolherArquivoXML;
    // How the product search and the product register are shown (tests drive them).
    static std::function<int(TFrmPesquisaProduto&)> ExecutarPesquisaProduto;
    static std::function<void(TFrmProdutos&)> ExibirCadastroProduto;

    // "Importa XML": the chosen file becomes a purchase, shown on the entry page.
    void ImportarXML();
    // A supplier's file becomes a purchase of this company; 0 when it was refused as already
    // imported (the user was told).
    int ImportarArquivo(const QString& arquivo);
    // A downloaded "<key>-nfe.xml": true imported, false already imported (told); raises
    // "Erro ao importar XML: " + the reason otherwise.
    bool ImportarXMLBaixado(const QString& nome);
    // The list page's purchases of the period.
    void FiltrarCompras();
    // Opens a purchase on the entry page.
    void AbrirCompra(int codigo);
    // "Visualizar": the list's current purchase.
    void Visualizar();
    // "Procurar": a purchase picked in the search dialog.
    void Procurar();

    // The item buttons and the stock steps of the loaded purchase.
    void Pesquisar();
    void Cadastrar();
    bool ProdutoJaCadastrado();
    void VincularProdutoCadastrado(int produto);
    void AbrirCadastroProduto();
    void CadastrarProduto(TFrmProdutos& cadastro);
    void Desvincular();
    void DesvincularTodosItens();
    void Gravar();
    void ConfirmarCompra();
    void Estornar();
    void Excluir();
    // The payables page's buttons.
    void AdicionarFatura();
    void AdicionarFrete();
    void RemoverConta(TCrvQuery* contas);

protected:
    void FormCreate() override;
    void FormShow() override;
    bool FormKeyDown(QKeyEvent* evento, QWidget* alvo) override;

private:
    void Log(const QString& linha);
    bool CompraCarregada() const;
    // A loaded purchase of a supplier's note with a current item (the item buttons' condition).
    bool ItemDaNota() const;
    int ItemAtual() const;
    // Opens the purchase's rows; `modoGrade` also sets the item grid by the purchase's state.
    void CarregarCompra(int codigo, bool modoGrade);
    // The price rules after a fraction, margin or price was typed in the item grid.
    void RegraPrecoItem(TCrvField& campo);
    // Reopens the payables, staying on `conta`.
    void ReabrirContas(TCrvQuery* contas, int conta);
    int CodigoCompra() const;
    QString NumeroNota() const;
    // True (after telling the user) when the purchase was applied to stock.
    bool AvisarSeBaixada(int compra) const;
    // Shows the sale prices applying the purchase would change; Sim writes them, Nao keeps the
    // products' own, Cancelar (false) applies nothing.
    bool ConfirmarPrecosDeVenda(int compra);
    // Reopens the items, staying on the item `id` when it is there.
    void ReabrirItens(int id);
    // Shows the item and the product chosen for it; true when the user confirms the link.
    bool ConfirmarVinculo(const TCrvQuery& produto);
    // After a link the grid moves on to the next item.
    void ProximoItem(int id);

    QPointer<TFrmProdutos> m_cadastroProduto;
};

// Registers the purchase entry by class name (start-up).
void RegistrarFormulariosNFeEntrada();
