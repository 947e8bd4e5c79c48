#pragma once

// "Compra - Nota de Entrada [XML]": the company's purchases by period, a supplier's XML file
// imported as a purchase, and the download of documents addressed to the company (its panel
// sits on the list page and hands every full note to the same import).

#include <QString>
#include <functional>
#include <memory>

#include "uBaseHeranca.h"

class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTableView;
class TCrvNFe;
class TCrvQuery;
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
    QTableView* GridProduto;
    QPushButton* btnDesvincular;
    QPushButton* btnDesvincularTodos;
    QPushButton* BtnNovo;      // "Importa XML"
    QPushButton* SpeedButton3; // "Excluir"
    QPushButton* SpeedButton4; // "Estornar"
    QPushButton* SpeedButton5; // "Gravar"
    QTableView* GridFaturas;
    QTableView* GridFrete;
    QPushButton* SpeedButton12; // "Voltar"
    QPushButton* SpeedButton8; // "Confirmar Comprar"

    // The file chosen for "Importa XML"; empty when cancelled.
    static std::function<QString(QWidget*)> EscolherArquivoXML;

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

    // The item buttons and the stock steps of the loaded purchase.
    void Desvincular();
    void DesvincularTodosItens();
    void Gravar();
    void ConfirmarCompra();
    void Estornar();
    void Excluir();

protected:
    void FormCreate() override;
    void FormShow() override;
    bool FormKeyDown(QKeyEvent* evento, QWidget* alvo) override;

private:
    void Log(const QString& linha);
    bool CompraCarregada() const;
    int CodigoCompra() const;
    QString NumeroNota() const;
    // True (after telling the user) when the purchase was applied to stock.
    bool AvisarSeBaixada(int compra) const;
    // Reopens the items, staying on the item `id` when it is there.
    void ReabrirItens(int id);
};

// Registers the purchase entry by class name (start-up).
void RegistrarFormulariosNFeEntrada();
