#pragma once

// The base of the register screens: a search page (type-ahead search, active/
// inactive/all filter, grid) and an edit page, the function-key map, per-form
// permissions, the required-field check and the user-log entries of insert,
// edit and delete.
//
// A register screen is a small subclass: in its constructor it gives
//   - the SQL of QryCadastro: a select with a condition on :PROCURAR and the
//     placeholder "/*where*/" where the active/inactive condition goes,
//   - its persistent fields (QryCadastro->Campo("NOME").Required = true, labels),
//   - its edit controls (CampoTexto, CampoLookup, CampoCheck, or any widget bound
//     with TDBVinculo placed in AreaCadastro),
//   - its title (Titulo) and its OnNewRecord defaults,
// and declares Q_OBJECT, so its class name is the NOME_FORMULARIO of its permissions.

#include <QStringList>
#include <functional>

#include "CrvQuery.h"
#include "MarcaAto.h"
#include "uBaseHeranca.h"

class QCheckBox;
class QFormLayout;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTabBar;
class QTableView;
class TIDBEditDialog;

// What the main window offers the screens it hosts (it installs these at start-up):
// whether no tab holds a form of a class yet, closing its active tab, and the user's exit.
struct TServicosJanelaPrincipal {
    std::function<bool(const QString& classe)> PodeAbrirFormulario;
    std::function<void()> FecharAbaAtiva;
    std::function<void()> TerminarAplicacao;
};
void DefinirServicosJanelaPrincipal(TServicosJanelaPrincipal servicos);
const TServicosJanelaPrincipal& ServicosJanelaPrincipal();

// Toast colours of the register screens.
constexpr int CorToastInformacao = 10576407;
constexpr int CorToastErro = 255;

class TFrmBaseCrud : public TFrmBaseHeranca
{
    Q_OBJECT
public:
    explicit TFrmBaseCrud(QWidget* parent = nullptr);
    ~TFrmBaseCrud() override;

    QStackedWidget* PagePrincipal;
    QWidget* TabPesquisa;
    QWidget* TabCadastro;
    QGroupBox* GroupBox1;
    QLineEdit* EditPesq;
    QTableView* JvDBGrid1;
    QWidget* Panel1;
    QPushButton* btnNovo;
    QPushButton* btnEditar;
    QPushButton* btnExcluir;
    QPushButton* btnImprimir;
    QPushButton* btnHistorico;
    QPushButton* btnSair;
    QTabBar* TabSet1;
    QScrollArea* ScrollBoxPrincipal;
    QWidget* AreaCadastro;     // inside ScrollBoxPrincipal
    QFormLayout* LayoutCadastro; // of AreaCadastro
    QWidget* Panel2;
    QPushButton* btnSalvar;
    QPushButton* btnCancelar;
    TCrvQuery* QryCadastro;
    TCrvQuery* dsCadastro; // the data source the grid and the edit controls use

    TCrvQuery* DataSetCadastro() const { return m_dataSetCadastro; }
    TCrvQuery* DataSetPermissao() const { return m_dataSetPermissao; }

    QString vSql;
    QString vSql1;
    QString Filtro;

    // The screen's title (window caption and title bar).
    void Titulo(const QString& texto);

    // Edit controls bound to QryCadastro, added to the edit page with a label.
    QLineEdit* CampoTexto(const QString& rotulo, const QString& campo, int largura = 0);
    QCheckBox* CampoCheck(const QString& rotulo, const QString& campo);
    TIDBEditDialog* CampoLookup(const QString& rotulo, const QString& campo, const QString& nome);

    // The actions (also what the buttons and keys run). A screen that adds work to one
    // overrides it and calls the base action itself.
    virtual void btnNovoClick();
    virtual void btnEditarClick();
    void btnExcluirClick();
    virtual void btnSalvarClick(); // raises again after its toast
    virtual void btnCancelarClick();
    void btnSairClick();
    // The search: the register's SQL (vSql1) with the search text; a register that answers
    // some texts another way overrides it.
    virtual void Pesquisar();
    void FormCreate() override;

    // Asks the right at the moment of the act (read from the database; a refusal says so) and
    // brings the buttons up to date with the answer.
    bool AcaoNaHora(TDireito direito);
    bool PodeIncluir() const { return m_podeIncluir; }
    bool PodeEditar() const { return m_podeEditar; }
    bool PodeExcluir() const { return m_podeExcluir; }

protected:
    // Whether the current row may be deleted now: asked after the question, with the right read
    // again, just before the deletion. A refusal says why itself.
    virtual bool ExclusaoPermitida() { return true; }
    // The deletion of the current row, inside the act: a screen whose "in use" must still hold
    // when the row goes checks it again here, in the deletion's own transaction.
    virtual void ExcluirRegistro() { QryCadastro->Delete(); }
    // Saves the row being typed as the screen's own inclusion or edit (the right read now), for a
    // screen whose detail needs the row saved first; false, and nothing written, when refused.
    bool GravarComoCadastro();
    // Opens QryCadastro on `sql` (its "/*where*/" replaced by the tab's filter) with these
    // text parameters; it becomes the current search (vSql).
    void AbrirPesquisa(const QString& sql, const QVariantHash& parametros);
    void FormShow() override;
    bool FormKeyDown(QKeyEvent* evento, QWidget* alvo) override;

private:
    bool TeclasPesquisa(QKeyEvent* k);
    bool TeclasCadastro(QKeyEvent* k);
    void AplicarPermissoes();
    void Gravar();
    bool DataSetAtivo(TCrvQuery* ds) const;
    bool ValidarCampos();
    void Aviso(const QString& mensagem);
    void Log(const QString& acao);
    // The mark of the screen's own save or deletion (asked with AcaoNaHora just before).
    TMarcaAto MarcaDoCadastro(TDireito direito);
    void Acao(const std::function<void()>& f);

    TCrvQuery* m_dataSetCadastro = nullptr;
    TCrvQuery* m_dataSetPermissao = nullptr;
    bool m_podeIncluir = true;
    bool m_podeEditar = true;
    bool m_podeExcluir = true;
};
