#pragma once

#include <QDialog>
#include <functional>
#include <optional>

#include "Currency.h"
#include "uBaseCrud.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QTimer;
class TComboValor;
class TGradeDetalhe;
class TIDBEditDialog;

// The purchase-to-sale price chain: purchase price P, cost margin Mc, cost price C, profit
// margin Ml, sale price V. Prices and the cost margin are rounded to cents half away from
// zero from the exact fraction; the profit margin keeps its column's two decimals.
struct TCadeiaPreco
{
    Currency P, Mc, C, Ml, V;
    void ZerarNegativos();        // entering any of the five edits
    void SairPrecoCompra();       // C from P and Mc
    void SairMargemCusto();       // C from P and Mc, then V
    void SairPrecoCusto();        // Mc from C and P (when P > 0), then V
    void SairMargemLucro();       // V from C (P when C is 0) and Ml
    void SairPrecoVenda();        // Ml from V and C (when C > 0)
};

// What the import mode hands back to purchase entry after "Confirmar".
extern QString ProdutoImpReferencia;
extern Currency ProdutoImpMargemLucro;
extern Currency ProdutoImpPrecoVenda;
extern int ProdutoImpCodigo;

// Products of the current company, in register mode (a tab) or import mode (modal, opened
// by purchase entry with a row already inserted).
// The highest price a product takes (999.999.999,99): 922.337 units of it still fit the money type.
extern const Currency kPrecoMaximoProduto;

// The refusal of a negative sale price, at the counter and in the register alike.
QString MensagemPrecoNegativo(const QString& descricao);

class TFrmProdutos : public TFrmBaseCrud
{
    Q_OBJECT
public:
    explicit TFrmProdutos(QWidget* parent = nullptr);

    QLineEdit* edtCodigo;
    QLineEdit* edtDescricao;
    QLineEdit* edtUnidade;
    QLineEdit* edtReferencia;
    QLineEdit* edtGTIN;
    TIDBEditDialog* edtGrupo;
    TIDBEditDialog* edtSubGrupo;
    QPushButton* SpeedButton1;
    QPushButton* SpeedButton2;
    QLineEdit* edtPrecoCompra;
    QLineEdit* edtMargemCusto;
    QLineEdit* edtPrecoCusto;
    QLineEdit* edtMargemLucro;
    QLineEdit* edtPrecoVenda;
    QLineEdit* edtEstoque;
    QCheckBox* chkETQ;
    QLabel* imgFoto;
    QPushButton* SpeedButton6; // colocar foto
    QPushButton* SpeedButton7; // limpar foto
    QWidget* pnCodBarras;
    TGradeDetalhe* DBGrid2;
    QTabWidget* PageDetalhes;
    TIDBEditDialog* edtNCM;
    TIDBEditDialog* edtCEST;
    QLineEdit* edtANP;
    QLineEdit* edtDescANP;
    TComboValor* cbOrigem;
    TComboValor* cbCSTICMS;
    TComboValor* cbCSOSN;
    TComboValor* cbCSTIPI;
    TComboValor* cbCSTPIS;
    TComboValor* cbCSTCOFINS;
    TIDBEditDialog* edtCFOPDentro;
    TIDBEditDialog* edtCFOPFora;
    QWidget* pnBotoesImportar;
    QPushButton* btnImpConfirmar;
    QPushButton* btnImpCancelar;

    TCrvQuery* QryFoto;
    TCrvQuery* QryCodBarras;

    // Import mode: the modal result the caller reads (Accepted after "Confirmar").
    int ModalResult = QDialog::Rejected;
    // The picture file "colocar foto" asks for (tests give their own).
    static std::function<QString(QWidget*)> EscolherArquivoFoto;

    // Runs the rest of a search that an exact reference or barcode answered, once the box is still.
    QTimer* TimerPesquisaCompleta;

    void Pesquisar() override;
    // The rest of such a search (what the timer runs): every row containing the text, those
    // naming it exactly first.
    void CompletarPesquisa();
    // Runs at once the rest of a search still waiting for the pause (before an edit or a new row).
    void CompletarPesquisaPendente();
    void btnNovoClick() override;
    void btnEditarClick() override;
    void btnSalvarClick() override;
    void btnCancelarClick() override;
    void btnImpConfirmarClick();
    void btnImpCancelarClick();
    void ColocarFoto();
    void LimparFoto();
    void CarregarFoto();
    bool VerificarReferenciaDuplicada();

protected:
    void FormCreate() override;
    bool FormKeyDown(QKeyEvent* evento, QWidget* alvo) override;
    bool eventFilter(QObject* obj, QEvent* ev) override;
    void closeEvent(QCloseEvent* e) override;

private:
    bool Editando() const;
    // The GTIN edit: the first barcode row (the product's import barcode while it has none).
    QString PrimeiroCodBarras() const;
    // A GTIN typed while editing becomes the first barcode row (emptied, that row goes) and the
    // product's barcode.
    void GravarGTIN();
    // Commits the barcode grid's open cell and posts its pending row (one left empty is dropped).
    void GravarCodBarras();
    // Rows typed while the product was new get its code once it is saved; cancelling drops them.
    void LigarCodBarras();
    void DescartarCodBarras();
    QString IdsSemProduto() const;
    QList<int> m_barrasSemProduto;
    bool ValidarCamposImportacao();
    // Asks before saving a product whose NCM is empty or not in the NCM table; false: not saved.
    bool ConfirmarSemNCM();
    // The description is required in both modes (said, focused, false when empty).
    bool ValidarDescricao();
    bool ValidarANP();
    bool ValidarPercentuaisGLP();
    bool ValidarUnidadeGLP();
    std::optional<Currency> CustoGravado();
    void GravarCustoDigitado(bool novo, const std::optional<Currency>& antes);
    // Each price within what a sale can multiply and sum (the sale price not negative either);
    // the first one refused is told and focused.
    bool AceitaPrecos();
    bool SemReferenciaPropria() const;
    // The next code of the products' identity, taken now (a new product's reference is its code).
    int ProximoCodigoProduto();
    // Raises the reference's message when `e` is the unique index refusing it; returns otherwise.
    void AvisarReferenciaRepetida(const std::exception& e);
    void AbrirRegistro(bool grupo);
    TCadeiaPreco LerCadeia() const;
    void GravarCadeia(const TCadeiaPreco& c);
    QList<QLineEdit*> m_precos;
};
