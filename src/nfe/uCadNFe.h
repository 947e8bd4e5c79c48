#pragma once

// "Emissao de NFe": the back-office form on which an NF-e is composed (header, items with their
// taxes, instalments, freight, additional information, referenced key) as a VENDAS row with its
// items. The transmit action is plugged in by the issuing unit (`Transmitir`).

#include <functional>
#include <memory>
#include <optional>

#include "Currency.h"
#include "uBaseHeranca.h"

class QCloseEvent;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QTableView;
class TCrvQuery;
class TIDBEditDialog;
enum class TAto;
class TAtoEmCurso;

class TFrmCadNFe : public TFrmBaseHeranca
{
    Q_OBJECT
public:
    explicit TFrmCadNFe(QWidget* parent = nullptr);
    ~TFrmCadNFe() override;

    TCrvQuery* QryVenda;
    TCrvQuery* QryVendaItem;
    TCrvQuery* QrySomaProduto;
    TCrvQuery* QryCtaReceber;
    TCrvQuery* QryFormaPagto;
    TCrvQuery* QryPesqProdutos;
    TCrvQuery* QryPedidoVenda;
    TCrvQuery* QryPedidoVendaItens;

    QStackedWidget* PageControl;
    QWidget* TabCabecalho;
    QWidget* TabItens;
    QWidget* TabFinalizar;
    QTabWidget* PageItens;   // "Itens", "Pagamento"
    QTabWidget* PageImpostos; // "Calculo do Imposto", "Informações do Fisco", "Informações do Contribuinte", "Chave..."
    QWidget* TabChaveReferencia;

    QLineEdit* edtNumeroNF;
    QLineEdit* edtEmpresa;
    QLineEdit* edtCPFCNPJ;
    QLineEdit* edtPedido;
    TIDBEditDialog* edtCliente;
    TIDBEditDialog* edtFormaPagto;
    TIDBEditDialog* edtVendedor;
    TIDBEditDialog* edtCFOP;
    QCheckBox* chkConsumidorFinal;
    QComboBox* cbFinalidade;
    QComboBox* cbOperacao;
    QTableView* GridItens;
    QLineEdit* edtPesquisa;
    QTableView* GridPesquisa;
    QLineEdit* edtTotalNF;
    QLineEdit* edtValorProdutos;
    QLineEdit* edtDesconto;
    QTableView* GridParcelas;
    QLineEdit* edtTotalParcelas;
    QPushButton* btnGerar;
    QPushButton* btnExcluirParcelas;
    QGroupBox* grpCartao;
    QComboBox* cbBandeira;
    QLineEdit* edtNSU;
    QLineEdit* edtChaveReferenciada;
    TIDBEditDialog* edtTransportadora;
    QComboBox* cbFrete;
    QPushButton* btnProximoCabecalho;
    QPushButton* btnVoltarItens;
    QPushButton* btnProximoItens;
    QPushButton* btnVoltarFinalizar;
    QPushButton* btnTransmitir;
    QPushButton* btnGravar;
    QPushButton* btnSair;
    QPushButton* btnImportar;

    // The issuing unit's transmit action ("F3 | Transmitir").
    std::function<void(TFrmCadNFe&)> Transmitir;
    // Picks an open sales order for "F6 | Importar" (0: none); the order search by default.
    std::function<int()> EscolherPedido;

    Currency FValorParcelas;
    bool FGerouParcelas = false;

    void NovaNota();
    void EditarNota(int codigo);
    void ProximoCabecalho();
    void ProximoItens();
    // The note's freight, insurance or other charges typed on the last page: the totals recomputed
    // with it.
    void EncargoDigitado(QLineEdit* e);
    void Gravar();
    void PesquisarProduto(const QString& texto);
    // Adds the current product of the search; `referencia` empty: the search grid's current row.
    void AdicionarProduto(const QString& referencia = QString());
    void CalcularTotais();
    void GerarParcelas();
    void ExcluirParcelas();
    void Importar();
    void ImportarPedido(int pedido);
    int CodigoNota() const;
    // A return of goods to a supplier (purpose "DEVOLUÇÃO", operation "SAIDA"): its lines take the
    // prices typed or the referenced purchase's, never the sale price.
    bool DevolucaoAoFornecedor() const;
    // The current item of the grid removed from a note still open (Delete, Ctrl+Delete or the
    // grid's menu), after the person confirms; the rest are numbered again.
    void ExcluirItem();
    // The referenced key typed: a return to a supplier takes the purchase's prices for its lines.
    void PrecosDaCompra();

protected:
    void FormCreate() override;
    // The order's header and lines written into a new note (inside the import's act).
    void CopiarPedido(int pedido, int cliente);
    bool FormKeyDown(QKeyEvent* evento, QWidget* alvo) override;
    // A note left with no item is no draft worth keeping: it is discarded as the form closes.
    void closeEvent(QCloseEvent* evento) override;

private:
    void MostrarPagina(QWidget* pagina, int altura);
    void ConfigurarConsultas();
    void MontarCabecalho();
    void MontarItens();
    void MontarFinalizar();
    void AntesDeGravarItem(TCrvQuery& item);
    // `produto`: the product's row read already (an order's copy), else it is read here.
    void CarregarProduto(TCrvQuery& item, bool novo, const TCrvQuery* produto = nullptr);
    void AbrirParcelas();
    void AtualizarChaveReferencia();
    void GravarNota();
    // Each write of the note (its header, an item, an item's deletion, with the totals written
    // after it) is one act: including the note (one begun on this form) or changing it, its right
    // read at that write (GravacaoNoAto.h).
    TAto AtoDaNota() const;
    // A change names the note it changes: its act writes that note's rows and no other's.
    std::optional<qint64> NotaDoAto() const;
    TAtoEmCurso IniciarAtoDaNota() const;
    // The grid's typed fields follow the note's kind (prices and value discounts only on a return
    // to a supplier).
    void AtualizarColunasEditaveis();
    void DescartarRascunhoVazio();
    TCrvQuery* QryProduto;
    bool m_novo = false;
    // While an order is copied: what every line of it would read again (see CopiarPedido).
    struct TCopiaDoPedido;
    std::unique_ptr<TCopiaDoPedido> m_copia;
    QString m_operacaoDasLinhas; // recipient and use the lines were computed for
    QString OperacaoDasLinhas() const;
    void RecalcularLinhasSeAOperacaoMudou();
};

extern TFrmCadNFe* FrmCadNFe;

void RegistrarFormulariosNFe();
