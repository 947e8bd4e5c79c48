#pragma once

// "Emissao de NFe": the back-office form on which an NF-e is composed (header, items with their
// taxes, instalments, freight, additional information, referenced key) as a VENDAS row with its
// items. The transmit action is plugged in by the issuing unit (`Transmitir`).

#include <functional>
#include <memory>

#include "Currency.h"
#include "uBaseHeranca.h"

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QTableView;
class TAtoEmCurso;
class TCrvQuery;
class TIDBEditDialog;
enum class TAto;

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

protected:
    void FormCreate() override;
    bool FormKeyDown(QKeyEvent* evento, QWidget* alvo) override;

private:
    void MostrarPagina(QWidget* pagina, int altura);
    void ConfigurarConsultas();
    void MontarCabecalho();
    void MontarItens();
    void MontarFinalizar();
    void AntesDeGravarItem(TCrvQuery& item);
    void CarregarProduto(TCrvQuery& item, bool novo);
    void AbrirParcelas();
    void AtualizarChaveReferencia();
    void GravarNota();
    // The note's writes (its header, items and instalments) are the act of including it (a note
    // begun on this form) or of changing it, its right read at each write. A dataset's write
    // starts it (unless the connection is in an act already, as the issuing's) and its end or
    // cancel ends it; one that failed leaves none behind once the screen is back with the person.
    TAto AtoDaNota() const;
    void IniciarGravacao(TCrvQuery* q);
    void EncerrarGravacao(TCrvQuery* q);
    TCrvQuery* QryProduto;
    bool m_novo = false;
    std::unique_ptr<TAtoEmCurso> m_gravacao;
    TCrvQuery* m_donoGravacao = nullptr;
    quint64 m_geracao = 0;
};

extern TFrmCadNFe* FrmCadNFe;

void RegistrarFormulariosNFe();
