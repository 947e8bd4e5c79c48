/*
 * Runs stock counts for a company: opening one, adding counted quantities, applying the
 * differences to the product stock, taking them back, and deleting an open count. A count goes
 * from ABERTO to FECHADO and back, and the UPDATE that changes the status also tests the old one,
 * so a terminal with an outdated screen changes nothing. Each item keeps the stock at its first
 * count (QTD_ATUAL) and the counted total (QTD_NOVO); finalising adds their difference to the
 * stock, reversing subtracts it. The screen's writing actions check the right, ask the user, begin
 * the act, write, and then read the data again.
 */
#include "uBalancoEstoque.h"

#include <optional>

#include <QComboBox>
#include <QDate>
#include <QDoubleValidator>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTime>
#include <QVBoxLayout>

#include "NumeroDigitado.h"
#include "ValorDigitado.h"
#include "App.Mensagens.h"
#include "CatalogoAtos.h"
#include "App.SQL.h"
#include "ControlesTela.h"
#include "Classe.LogError.h"
#include "Classe.Sistema.h"
#include "Classe.Usuario.h"
#include "CrvQuery.h"
#include "IDBEdit.h"
#include "PintarGrade.h"
#include "RepetirEmConflito.h"
#include "uBaseCrud.h"
#include "uCadastroComum.h"

// ---------------------------------------------------------------- prompts

std::function<bool(TFrmNovoBalanco&)> TFrmNovoBalanco::Executar = [](TFrmNovoBalanco& d) { return d.exec() == QDialog::Accepted; };
// Held in a replaceable function, so the prompt can be answered without opening a window; the
// default runs the dialog modally.
std::function<bool(TFrmQtdBalancoEstoque&)> TFrmQtdBalancoEstoque::Executar = [](TFrmQtdBalancoEstoque& d) {
    return d.exec() == QDialog::Accepted;
};

namespace {
// The OK button is connected to the virtual QDialog::accept, so a dialog that overrides it, as the
// quantity prompt does, gets its own check run before closing.
void Botoes(QDialog* d, QVBoxLayout* l, const QString& ok, const QString& sair)
{
    auto* lb = new QHBoxLayout;
    auto* bOk = new QPushButton(ok, d);
    auto* bSair = new QPushButton(sair, d);
    lb->addWidget(bOk);
    lb->addWidget(bSair);
    l->addLayout(lb);
    QObject::connect(bOk, &QPushButton::clicked, d, &QDialog::accept);
    QObject::connect(bSair, &QPushButton::clicked, d, &QDialog::reject);
    // Makes Enter in a text field of the dialog act as the OK button.
    bOk->setDefault(true);
}
} // namespace

TFrmNovoBalanco::TFrmNovoBalanco(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Novo Balanço"));
    auto* l = new QVBoxLayout(this);
    auto* g = new QGroupBox(QStringLiteral("Tipo de Balanço"), this);
    auto* lg = new QVBoxLayout(g);
    rbBasico = new QRadioButton(QStringLiteral("Balanço por Contagem"), g);
    rbCompleto = new QRadioButton(QStringLiteral("Balanço Completo"), g);
    rbCompleto->setChecked(true);
    lg->addWidget(rbBasico);
    lg->addWidget(rbCompleto);
    l->addWidget(g);
    Botoes(this, l, QStringLiteral("F5 | Confirmar"), QStringLiteral("F4 | Cancelar"));
}

// The text goes into the TIPO column as it is. Finalising compares it with 'COMPLETO' to decide
// whether uncounted products are set to zero, so the two spellings must stay the same.
QString TFrmNovoBalanco::Tipo() const { return rbBasico->isChecked() ? QStringLiteral("BASICO") : QStringLiteral("COMPLETO"); }

TFrmQtdBalancoEstoque::TFrmQtdBalancoEstoque(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Quantidade"));
    auto* l = new QVBoxLayout(this);
    edtQtd = new QLineEdit(this);
    edtQtd->setObjectName(QStringLiteral("edtQtd"));
    l->addWidget(edtQtd);
    Botoes(this, l, QStringLiteral("Ok (Enter)"), QStringLiteral("Sair (Esc)"));
}

// Each early return skips QDialog::accept, which leaves the dialog open with the typed text still
// there to correct.
void TFrmQtdBalancoEstoque::accept()
{
    // a count the stock cannot take is refused here, where it was typed
    if (!LerValorDigitado(edtQtd, QStringLiteral("Quantidade")))
        return;
    if (!AceitaNaoNegativo(Quantidade(), MensagemQuantidadeNegativa(), edtQtd))
        return;
    QDialog::accept();
}

// Shared by the dialog and by LancarContagem, which repeats the check on the value it receives.
QString TFrmQtdBalancoEstoque::MensagemQuantidadeNegativa()
{
    return QStringLiteral("A quantidade contada não pode ser negativa.");
}

// Text that cannot be read as a number gives zero, not an error; accept() runs its own check on
// the field first.
Currency TFrmQtdBalancoEstoque::Quantidade() const
{
    const TNumeroDigitado q = LerNumeroDigitado(edtQtd->text());
    return q.Ok() ? q.Valor : Currency();
}

// ---------------------------------------------------------------- units of work

namespace {

// Another terminal finalised or reversed the count since this screen loaded it.
const QString kBalancoAlterado = QStringLiteral("\rEste balanço foi alterado em outro terminal e não foi atualizado.\r"
                                                "A tela será recarregada.");

// The callers use the result as the number of rows changed: 0 from a status UPDATE means the count
// was not in the expected state.
int Executar(TCrvConexao* c, const QString& sql, const QVariantHash& p) { return c->ExecSQL(sql, p); }

// Re-reads the count's header under lock (held to the end of the caller's transaction).
bool BalancoContinuaAberto(TCrvConexao& c, int codigo)
{
    TCrvQuery q(&c);
    q.SetSQL(QStringLiteral("SELECT STATUS FROM BALANCO_ESTOQUE WHERE CODIGO = :B WITH LOCK"));
    q.ParamByName(QStringLiteral("B")).SetAsInteger(codigo);
    q.Open();
    // A count deleted elsewhere gives no row and is treated like one that is no longer open.
    return !q.IsEmpty() && q.Fields(0).AsString().trimmed() == u"ABERTO";
}

} // namespace

// Returns false, with nothing changed, when the count is not open. Example: stock 10 when counted,
// 8 counted, 3 sold since, so the stock is now 7. The difference 8 - 10 = -2 is added and gives 5,
// which is the 8 counted less the 3 sold.
bool FinalizarBalancoEstoque(TCrvConexao* c, int codigo)
{
    return RepetirEmConflito(*c, [&] {
        // Built inside the lambda, so a repeated attempt stamps the closing with its own date and
        // time.
        const QVariantHash p{{QStringLiteral("B"), codigo}, {QStringLiteral("D"), QDate::currentDate()},
                             {QStringLiteral("H"), QTime::currentTime()}};
        // This goes first because it is both the test and the claim. Of two terminals finalising
        // the same count, only one finds it 'ABERTO'; the other changes no row and stops here, so
        // the differences are not applied twice.
        if (Executar(c, QStringLiteral("UPDATE BALANCO_ESTOQUE SET STATUS = 'FECHADO', DATA_FECHA = :D, HORA_FECHA = :H "
                                       "WHERE CODIGO = :B AND STATUS = 'ABERTO'"),
                     p)
            == 0)
            return false;
        // The next two statements depend on their order, since the stock UPDATE reads the items
        // the INSERT adds. An uncounted product with a stock of 4 gets an item with 4 and 0, whose
        // difference of -4 brings it to zero. For a count that is not 'COMPLETO' the INSERT
        // selects nothing and uncounted products keep their stock.
        const QVariantHash b{{QStringLiteral("B"), codigo}};
        // A complete count first counts as zero every active product of its company not counted.
        Executar(c, QStringLiteral("INSERT INTO VIEW_BALANCO_ESTOQUE (FK_BALANCO, FK_PRODUTO, FK_GRUPO, FK_USUARIO, QTD_ATUAL, "
                                   "QTD_NOVO) SELECT B.CODIGO, P.CODIGO, IIF(P.GRUPO > 0, P.GRUPO, NULL), :U, "
                                   "COALESCE(P.ESTOQUESALDO, 0), 0 FROM BALANCO_ESTOQUE B JOIN CAD_PRODUTOS P ON "
                                   "P.EMPRESA = B.FK_EMPRESA AND P.ATIVO = 'SIM' WHERE B.CODIGO = :B AND B.TIPO = 'COMPLETO' "
                                   "AND NOT EXISTS (SELECT 1 FROM BALANCO_ESTOQUE_ITENS I WHERE I.FK_BALANCO = B.CODIGO AND "
                                   "I.FK_PRODUTO = P.CODIGO)"),
                 {{QStringLiteral("B"), codigo}, {QStringLiteral("U"), Usuario->ID()}});
        // What was counted holds as of its moment: the item's difference to the stock of that moment
        // is applied, so sales and purchases since (on any terminal) stay in the stock.
        Executar(c, QStringLiteral("UPDATE CAD_PRODUTOS P SET P.ESTOQUESALDO = COALESCE(P.ESTOQUESALDO, 0) + (SELECT "
                                   "COALESCE(I.QTD_NOVO, 0) - COALESCE(I.QTD_ATUAL, 0) FROM BALANCO_ESTOQUE_ITENS I "
                                   "WHERE I.FK_BALANCO = :B AND I.FK_PRODUTO = P.CODIGO) WHERE EXISTS (SELECT 1 FROM "
                                   "BALANCO_ESTOQUE_ITENS I WHERE I.FK_BALANCO = :B AND I.FK_PRODUTO = P.CODIGO)"),
                 b);
        return true;
    });
}

// The mirror of FinalizarBalancoEstoque. With 10 at the count, 8 counted and a stock of 5 now, 5 -
// (8 - 10) gives back 7. The items are left in place, including the zeros a complete count added,
// so the reopened count still holds them.
bool EstornarBalancoEstoque(TCrvConexao* c, int codigo)
{
    return RepetirEmConflito(*c, [&] {
        const QVariantHash b{{QStringLiteral("B"), codigo}};
        // Testing for 'FECHADO' in the same statement keeps two terminals from taking the same
        // differences back twice.
        if (Executar(c, QStringLiteral("UPDATE BALANCO_ESTOQUE SET STATUS = 'ABERTO', DATA_FECHA = NULL, HORA_FECHA = NULL "
                                       "WHERE CODIGO = :B AND STATUS = 'FECHADO'"),
                     b)
            == 0)
            return false;
        // The change the count made is taken back; sales and purchases since then stay.
        Executar(c, QStringLiteral("UPDATE CAD_PRODUTOS P SET P.ESTOQUESALDO = COALESCE(P.ESTOQUESALDO, 0) - (SELECT "
                                   "COALESCE(I.QTD_NOVO, 0) - COALESCE(I.QTD_ATUAL, 0) FROM BALANCO_ESTOQUE_ITENS I "
                                   "WHERE I.FK_BALANCO = :B AND I.FK_PRODUTO = P.CODIGO) WHERE EXISTS (SELECT 1 FROM "
                                   "BALANCO_ESTOQUE_ITENS I WHERE I.FK_BALANCO = :B AND I.FK_PRODUTO = P.CODIGO)"),
                 b);
        return true;
    });
}

// ---------------------------------------------------------------- screen

namespace {

// A display field that takes no focus, so keyboard entry is not drawn away from the product
// search.
QLineEdit* SoLeitura(QWidget* pai, const char* nome)
{
    auto* e = new QLineEdit(pai);
    e->setObjectName(QLatin1String(nome));
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    return e;
}

} // namespace

TFrmBalancoEstoque::TFrmBalancoEstoque(QWidget* parent) : TFrmBaseHeranca(parent)
{
    setWindowTitle(QStringLiteral("Balanço de Estoque"));
    FrmFrameBarraTop1->LblBarraTitulo->setText(QStringLiteral("Balanço e Ajuste de Estoque"));
    auto* cab = new QWidget(this);
    auto* lc = new QHBoxLayout(cab);
    edtCodigo = SoLeitura(cab, "edtCodigo");
    edtData = SoLeitura(cab, "edtData");
    edtStatus = SoLeitura(cab, "edtStatus");
    edtUsuario = SoLeitura(cab, "edtUsuario");
    cbFilial = new QComboBox(cab);
    cbFilial->setObjectName(QStringLiteral("cbFilial"));
    for (auto [r, w] : QList<QPair<QString, QWidget*>>{{QStringLiteral("Código"), edtCodigo}, {QStringLiteral("Data"), edtData},
                                                        {QStringLiteral("Status"), edtStatus}, {QStringLiteral("Usuário"), edtUsuario},
                                                        {QStringLiteral("Empresa"), cbFilial}}) {
        lc->addWidget(new QLabel(r, cab));
        lc->addWidget(w);
    }
    LayoutPrincipal->addWidget(cab);
    auto* botoes = new QWidget(this);
    auto* lb = new QHBoxLayout(botoes);
    auto botao = [&](const char* nome, const QString& texto) {
        auto* b = new QPushButton(texto, botoes);
        b->setObjectName(QLatin1String(nome));
        // Without focus, a click on a button leaves the cursor where the user was typing. The keys
        // named in the captions are handled in FormKeyDown.
        b->setFocusPolicy(Qt::NoFocus);
        lb->addWidget(b);
        return b;
    };
    btnNovo = botao("btnNovo", QStringLiteral("F2 | Novo"));
    btnExcluir = botao("btnExcluir", QStringLiteral("Del | Excluir"));
    btnFinalizar = botao("btnFinalizar", QStringLiteral("F5 | Finalizar"));
    btnProcurar = botao("btnProcurar", QStringLiteral("F8 | Procurar"));
    btnEstornar = botao("btnEstornar", QStringLiteral("F6 | Estornar"));
    btnSair = botao("btnSair", QStringLiteral("Sair | Esc."));
    LayoutPrincipal->addWidget(botoes);

    QryBalanco = new TCrvQuery(ConexaoPrincipal(), this);
    QryBalanco->ReadOnly = true;
    // Company and status are conditions too, not just the code: if the count changed state after
    // its code was read, the header comes back empty instead of showing a state the screen does
    // not expect.
    QryBalanco->SetSQL(QStringLiteral("SELECT B.CODIGO, B.FK_USUARIO, U.NOME AS USUARIO, B.FK_EMPRESA, B.STATUS, B.TIPO, B.DATA, "
                                      "B.HORA, B.DATA_FECHA, B.HORA_FECHA FROM BALANCO_ESTOQUE B LEFT JOIN CAD_USUARIO U ON "
                                      "U.CODIGO = B.FK_USUARIO WHERE B.CODIGO = :IDBALANCO AND B.FK_EMPRESA = :EMPRESA AND "
                                      "B.STATUS = :STATUS"));
    QryBalancoIten = new TCrvQuery(ConexaoPrincipal(), this);
    QryBalancoIten->ReadOnly = true;
    // beside the stock each item was counted against, the product's stock now and what moved it
    // since the count (sales and purchases of every terminal): before finalising the stock now
    // less the stock at the count, after it the stock now less what was counted
    QryBalancoIten->SetSQL(QStringLiteral("SELECT V.*, COALESCE(P.ESTOQUESALDO, 0) - IIF(B.STATUS = 'ABERTO', "
                                          "COALESCE(V.QTD_ATUAL, 0), COALESCE(V.QTD_NOVO, 0)) AS MOVIMENTADO, P.ESTOQUESALDO AS "
                                          "ESTOQUE_AGORA FROM VIEW_BALANCO_ESTOQUE V JOIN BALANCO_ESTOQUE B ON B.CODIGO = "
                                          "V.FK_BALANCO LEFT JOIN CAD_PRODUTOS P ON P.CODIGO = V.FK_PRODUTO WHERE V.FK_BALANCO = "
                                          ":CODIGO ORDER BY V.PRODUTO_DESCRICAO"));
    // The :CODIGO of the items comes from the header query's current row, so the header has to be
    // opened before the items wherever both are reloaded.
    QryBalancoIten->SetMasterSource(QryBalanco);
    DefinirColunasGrade(QryBalancoIten, {{QStringLiteral("FK_PRODUTO"), QStringLiteral("Codigo")},
                                         {QStringLiteral("PRODUTO_DESCRICAO"), QStringLiteral("Produto")},
                                         {QStringLiteral("QTD_ATUAL"), QStringLiteral("Estoque")},
                                         {QStringLiteral("QTD_NOVO"), QStringLiteral("Contagem")},
                                         {QStringLiteral("QTD_DIFERENCA"), QStringLiteral("Diferença")},
                                         // the prices each item keeps from when it was counted
                                         {QStringLiteral("VLR_CUSTO"), QStringLiteral("Preço Custo")},
                                         {QStringLiteral("VLR_VENDA"), QStringLiteral("Preço Venda")},
                                         {QStringLiteral("MOVIMENTADO"), QStringLiteral("Movimentado desde a contagem")},
                                         {QStringLiteral("ESTOQUE_AGORA"), QStringLiteral("Estoque Atual")}});
    QryBalancoIten->Campo(QStringLiteral("VLR_CUSTO")).SetDisplayFormat(QStringLiteral("#,##0.00##")); // costs keep 4 decimals
    QryBalancoIten->Campo(QStringLiteral("VLR_VENDA")).SetDisplayFormat(QStringLiteral("#,##0.00"));
    // Gets no SQL here; PesquisarProduto builds it for each text typed.
    QryPesqProd = new TCrvQuery(ConexaoPrincipal(), this);
    QryPesqProd->ReadOnly = true;
    DefinirColunasGrade(QryPesqProd, {{QStringLiteral("CODIGO"), QStringLiteral("Código Produto")},
                                      {QStringLiteral("DESCRICAO"), QStringLiteral("Descrição")},
                                      {QStringLiteral("LOCAL_ESTOQUE"), QStringLiteral("Local Estoque")},
                                      {QStringLiteral("UNIDADE"), QStringLiteral("Und")},
                                      {QStringLiteral("ESTOQUESALDO"), QStringLiteral("Estoque")}});

    // One page for a finalised count, for viewing only, and one for an open count, with the
    // product search. The item grids on both show the same query.
    PageControl = new QStackedWidget(this);
    TabConsulta = new QWidget(PageControl);
    auto* l1 = new QVBoxLayout(TabConsulta);
    GridConsulta = GradeLeitura(TabConsulta, QryBalancoIten, QStringLiteral("GridConsulta"));
    l1->addWidget(GridConsulta);
    PageControl->addWidget(TabConsulta);
    TabLancamento = new QWidget(PageControl);
    auto* l2 = new QVBoxLayout(TabLancamento);
    edtPesquisa = new QLineEdit(TabLancamento);
    edtPesquisa->setObjectName(QStringLiteral("edtPesquisa"));
    ForcarCaixa(edtPesquisa);
    l2->addWidget(edtPesquisa);
    GridItens = GradeLeitura(TabLancamento, QryBalancoIten, QStringLiteral("GridItens"));
    l2->addWidget(GridItens);
    GridProdutos = GradeLeitura(TabLancamento, QryPesqProd, QStringLiteral("GridProdutos"));
    // Shown only while there is text in the search. LancarContagem treats its visibility as part
    // of having a product chosen.
    GridProdutos->hide();
    l2->addWidget(GridProdutos);
    PageControl->addWidget(TabLancamento);
    LayoutPrincipal->addWidget(PageControl, 1);
    // LancarContagem takes the product from the query's current record, not from the grid, so both
    // must stay on the same row.
    SeguirLinhaDaGrade(GridProdutos, QryPesqProd);

    // Never shown itself; Procurar uses it for its search dialog.
    edtProcurar = new TIDBEditDialog(this);
    edtProcurar->hide();
    edtProcurar->SetConnection(ConexaoPrincipal());
    edtProcurar->SetConnectionDialog(ConexaoPrincipal());
    edtProcurar->DialogCaption = QStringLiteral("Pesquisa");
    edtProcurar->SearchDialogFieldList.Add(QStringLiteral("CODIGO"), QStringLiteral("CODIGO"), QStringLiteral("Código:"), 8, QString(),
                                           0, TFieldType::ftInteger, true, scEqual, scUpper);
    edtProcurar->SearchDialogFieldList.Add(QStringLiteral("DATA"), QStringLiteral("DATA"), QStringLiteral("Data"), 10, QString(), 0,
                                           TFieldType::ftDate, true, scEqual, scUpper);
    edtProcurar->SearchDialogFieldList.Add(QStringLiteral("STATUS"), QStringLiteral("STATUS"), QStringLiteral("Status:"), 10,
                                           QString(), 0, TFieldType::ftString, true, scBeginsWith, scUpper);

    // The companies where the user holds this screen; changing the company reloads the screen.
    TQueryPtr f = CriarQuery();
    f->SetSQL(QStringLiteral("SELECT COALESCE(EMPRESA, 1) AS ID, '(' || COALESCE(EMPRESA, 1) || ') ' || COALESCE(EMP_NOME, '') || "
                             "' (' || COALESCE(EMP_CIDADE, '') || ')' AS DADOS FROM VIEW_EMPRESA"));
    // The screen still opens if the companies cannot be read: the next step puts the system's
    // company in the list.
    try {
        f->Open();
        CarregarEmpresasPermitidas(cbFilial, *f, QStringLiteral("TFrmBalancoEstoque"));
    } catch (const std::exception&) {
    }
    // Makes sure the current company is in the list, so the selection below always finds an entry.
    if (cbFilial->findData(Sistema->Empresa()) < 0)
        cbFilial->addItem(QStringLiteral("(%1)").arg(Sistema->Empresa()), Sistema->Empresa());
    cbFilial->setCurrentIndex(cbFilial->findData(Sistema->Empresa()));
    // Connected after the first selection, so filling the list loads nothing; the first load comes
    // from FormShow.
    connect(cbFilial, &QComboBox::currentIndexChanged, this, [this] { Acao([this] { CarregarBalanco(); }); });

    connect(btnNovo, &QPushButton::clicked, this, [this] { Acao([this] { Novo(); }); });
    connect(btnExcluir, &QPushButton::clicked, this, [this] { Acao([this] { Excluir(); }); });
    connect(btnFinalizar, &QPushButton::clicked, this, [this] { Acao([this] { Finalizar(); }); });
    connect(btnProcurar, &QPushButton::clicked, this, [this] { Acao([this] { Procurar(); }); });
    connect(btnEstornar, &QPushButton::clicked, this, [this] { Acao([this] { Estornar(); }); });
    connect(btnSair, &QPushButton::clicked, this, [this] { close(); });
    connect(edtPesquisa, &QLineEdit::textChanged, this, [this] { Acao([this] { PesquisarProduto(); }); });
    connect(edtPesquisa, &QLineEdit::returnPressed, this, [this] { Acao([this] { LancarContagem(); }); });
    connect(GridProdutos, &QTableView::doubleClicked, this, [this] { Acao([this] { LancarContagem(); }); });
}

// Detaches the grids from their models before the child objects are deleted. Two of the grids
// share one query, so each of them has to let go.
TFrmBalancoEstoque::~TFrmBalancoEstoque()
{
    for (QTableView* g : {GridConsulta, GridItens, GridProdutos})
        g->setModel(nullptr);
}

// The common entry for the screen's handlers: exceptions end here and not in Qt's event loop. The
// progress notice is taken down first, so it does not stay up behind the error message.
void TFrmBalancoEstoque::Acao(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        MostrarProgresso(QString(), QString(), false);
        TratarExcecaoPadrao(e);
    }
}

// The company picked on the screen, which may differ from the system's; the latter is used only
// when the box has no current entry.
int TFrmBalancoEstoque::Empresa() const
{
    const QVariant v = cbFilial->currentData();
    return v.isValid() ? v.toInt() : Sistema->Empresa();
}

void TFrmBalancoEstoque::FormShow()
{
    TFrmBaseHeranca::FormShow();
    Acao([this] { CarregarBalanco(); });
}

void TFrmBalancoEstoque::showEvent(QShowEvent* e)
{
    TFrmBaseHeranca::showEvent(e);
    // its tab chosen again: the stock shown is the stock now
    ReleituraSilenciosa();
}

// The m_lendo test keeps an activation that arrives during a read from starting a second one.
bool TFrmBalancoEstoque::event(QEvent* e)
{
    const bool r = TFrmBaseHeranca::event(e);
    // its window active again (a dialog or another program closed over it); unlike the change of
    // activation, the window's activation reaches a screen in a tab of the main window too
    if (e->type() == QEvent::WindowActivate && isVisible() && !m_lendo)
        ReleituraSilenciosa();
    return r;
}

void TFrmBalancoEstoque::ReleituraSilenciosa()
{
    // a failure is logged, not shown: a message closing would activate the window and read again
    try {
        AtualizarItens();
    } catch (const std::exception& x) {
        GetLogError().LogException(QStringLiteral("Balanço: releitura do estoque"), x, lsError);
    }
}

// Reads the items again without losing the user's place in the grid. Does nothing before the first
// load, when there is no open query to refresh.
void TFrmBalancoEstoque::AtualizarItens()
{
    if (!QryBalancoIten->Active() || m_lendo)
        return;
    m_lendo = true;
    // Clears the flag through a destructor, so an exception while reopening does not block later
    // refreshes.
    struct Fim { bool& f; ~Fim() { f = false; } } fim{m_lendo};
    const int linha = QryBalancoIten->IsEmpty() ? 0 : QryBalancoIten->RecNo();
    QryBalancoIten->Close();
    QryBalancoIten->Open();
    // Row 1 needs no move after reopening. If the user was on row 12 and only 9 remain, the
    // position is left where reopening put it.
    if (linha > 1 && linha <= QryBalancoIten->RecordCount())
        QryBalancoIten->SetRecNo(linha);
}

// To be called after the count is finalised, because it takes the stock now as already including
// the difference. With 10 at the count, 8 counted and 3 sold since, the stock now is 5: the
// difference shows as -2 and the movement as 5 - 8 = -3.
QString TFrmBalancoEstoque::ResumoFinalizado(int codigo) const
{
    TQueryPtr q = CriarQuery();
    q->SetSQL(QStringLiteral("SELECT V.PRODUTO_DESCRICAO, COALESCE(V.QTD_NOVO, 0) AS CONTADO, COALESCE(V.QTD_ATUAL, 0) AS "
                             "NA_CONTAGEM, COALESCE(P.ESTOQUESALDO, 0) AS AGORA FROM VIEW_BALANCO_ESTOQUE V JOIN CAD_PRODUTOS P ON "
                             "P.CODIGO = V.FK_PRODUTO WHERE V.FK_BALANCO = :B ORDER BY V.PRODUTO_DESCRICAO"));
    q->ParamByName(QStringLiteral("B")).SetAsInteger(codigo);
    q->Open();
    const auto numero = [](const Currency& v, bool sinal) {
        QString t = v.ToBR(4, true);
        // Drops decimals that say nothing: "12,5000" becomes "12,5" and "3,0000" becomes "3". The
        // loop needs a comma in the text, so once that is gone it stops, and the zero of "10"
        // stays.
        while (t.contains(QLatin1Char(',')) && (t.endsWith(QLatin1Char('0')) || t.endsWith(QLatin1Char(','))))
            t.chop(1);
        return sinal && v > Currency(0) ? QLatin1Char('+') + t : t;
    };
    constexpr int kLinhas = 15;
    QStringList linhas;
    int ajustados = 0, outros = 0;
    for (q->First(); !q->Eof(); q->Next()) {
        const Currency contado = q->FieldByName(QStringLiteral("CONTADO")).AsCurrency();
        const Currency diferenca = contado - q->FieldByName(QStringLiteral("NA_CONTAGEM")).AsCurrency();
        const Currency agora = q->FieldByName(QStringLiteral("AGORA")).AsCurrency();
        const Currency movido = agora - contado;
        // A product whose count matched and that has not moved since has nothing to report.
        if (diferenca == Currency(0) && movido == Currency(0))
            continue;
        ++ajustados;
        // With 18 products to report, 15 get their own line and the other 3 only appear in the
        // closing "e mais 3 produto(s)".
        if (linhas.size() >= kLinhas) {
            ++outros;
            continue;
        }
        QString l = q->FieldByName(QStringLiteral("PRODUTO_DESCRICAO")).AsString().trimmed() + QStringLiteral(": contado ")
                    + numero(contado, false) + QStringLiteral(", diferença ") + numero(diferenca, true);
        if (movido != Currency(0))
            l += QStringLiteral(", movimentado desde a contagem ") + numero(movido, true);
        linhas << l + QStringLiteral(", estoque agora ") + numero(agora, false);
    }
    QString r = QStringLiteral("Balanço finalizado.");
    // Zero here means that no item had a difference or a movement, not just that none was listed.
    if (ajustados == 0)
        return r + QStringLiteral("\rO estoque contado confere com o do sistema.");
    r += QStringLiteral("\rA diferença de cada produto (contado menos o estoque no momento da contagem) foi aplicada ao "
                        "estoque; vendas e compras feitas depois da contagem continuam nele.\r\r") + linhas.join(QLatin1Char('\r'));
    if (outros > 0)
        r += QStringLiteral("\re mais %1 produto(s).").arg(outros);
    return r;
}

// Turns the shortcut keys into clicks on their buttons, so keyboard and mouse go through the same
// handlers. Returning true marks the key as used.
bool TFrmBalancoEstoque::FormKeyDown(QKeyEvent* k, QWidget* alvo)
{
    QPushButton* b = nullptr;
    switch (k->key()) {
    case Qt::Key_Escape: b = btnSair; break;
    case Qt::Key_F2: b = btnNovo; break;
    case Qt::Key_F5: b = btnFinalizar; break;
    case Qt::Key_F8: b = btnProcurar; break;
    case Qt::Key_F6: b = btnEstornar; break;
    case Qt::Key_Delete:
        // In the search field Delete must remove a character, so it is left to the field instead
        // of deleting the count.
        if (alvo == edtPesquisa)
            return false;
        b = btnExcluir;
        break;
    default: return TFrmBaseHeranca::FormKeyDown(k, alvo);
    }
    b->click();
    return true;
}

// Sets the screen's state from the database: the company's open count if there is one, otherwise
// its last finalised one. IDBalanco, StatusBalanco, BalancoAberto and the visible page are set
// together here, and the other actions rely on them agreeing.
void TFrmBalancoEstoque::CarregarBalanco()
{
    TQueryPtr q = CriarQuery();
    q->SetSQL(QStringLiteral("SELECT CODIGO FROM BALANCO_ESTOQUE WHERE FK_EMPRESA = :E AND STATUS = 'ABERTO'"));
    q->ParamByName(QStringLiteral("E")).SetAsInteger(Empresa());
    q->Open();
    if (q->IsEmpty()) {
        q->Close();
        q->SetSQL(QStringLiteral("SELECT CODIGO FROM BALANCO_ESTOQUE WHERE FK_EMPRESA = :E AND STATUS = 'FECHADO' ORDER BY CODIGO"));
        q->ParamByName(QStringLiteral("E")).SetAsInteger(Empresa());
        q->Open();
        // Ordered by code, the last row is the finalised count with the highest number.
        q->Last();
        BalancoAberto = false;
        // A company without counts gets 0 while the status still reads "FECHADO"; Estornar and
        // Excluir therefore test the number as well.
        IDBalanco = q->IsEmpty() ? 0 : q->FieldByName(QStringLiteral("CODIGO")).AsInteger();
        StatusBalanco = QStringLiteral("FECHADO");
        PageControl->setCurrentWidget(TabConsulta);
    } else {
        BalancoAberto = true;
        IDBalanco = q->FieldByName(QStringLiteral("CODIGO")).AsInteger();
        StatusBalanco = QStringLiteral("ABERTO");
        PageControl->setCurrentWidget(TabLancamento);
        edtPesquisa->setFocus();
    }
    // The header is reopened before the items, which take their count number from it.
    QryBalanco->Close();
    QryBalanco->ParamByName(QStringLiteral("IDBALANCO")).SetAsInteger(IDBalanco);
    QryBalanco->ParamByName(QStringLiteral("EMPRESA")).SetAsInteger(Empresa());
    QryBalanco->ParamByName(QStringLiteral("STATUS")).SetAsString(StatusBalanco);
    QryBalanco->Open();
    QryBalancoIten->Close();
    QryBalancoIten->Open();
    // With no header row the fields are cleared, so nothing of an earlier count stays on display.
    const bool tem = !QryBalanco->IsEmpty();
    auto campo = [this, tem](const char* c) { return tem ? QryBalanco->FieldByName(QLatin1String(c)).DisplayText() : QString(); };
    edtCodigo->setText(campo("CODIGO"));
    edtData->setText(tem ? QryBalanco->FieldByName(QStringLiteral("DATA")).AsDate().toString(QStringLiteral("dd/MM/yyyy")) : QString());
    edtStatus->setText(campo("STATUS"));
    edtUsuario->setText(campo("USUARIO"));
}

void TFrmBalancoEstoque::Novo()
{
    // the count is of the company picked: its right there, asked before the questions and read
    // again when the act begins after them
    if (!ExigirDireitoAto(TAto::NovoBalanco, Empresa()))
        return;
    const QString nome = Usuario->Nome();
    // Used twice: for a count found before the questions, and for one opened elsewhere while the
    // user was answering them.
    const auto emAndamento = [&] {
        MsgInforma(QStringLiteral("\rJá tem um balanço em andamento ") + nome, QStringLiteral("ATENÇÃO - ") + nome);
    };
    CarregarBalanco(); // another terminal may have opened one since this screen read them
    if (BalancoAberto) {
        emAndamento();
        return;
    }
    if (!ExibirPergunta(FrmFrameBarraTop1->LblBarraTitulo->text(), QStringLiteral("Novo Balanço"),
                        QStringLiteral("Deseja iniciar um novo balanço para esta empresa?\rEssa ação vai atualizar todo o estoque dos produtos."),
                        QStringLiteral("PERGUNTA"), QStringLiteral("PERGUNTA")))
        return;
    TFrmNovoBalanco d(this);
    if (!TFrmNovoBalanco::Executar(d))
        return;
    // Held in an optional so the act can be ended by hand before the screen reloads and shows a
    // message.
    std::optional<TAtoEmCurso> ato(IniciarAto(TAto::NovoBalanco, Empresa()));
    if (!*ato)
        return;
    TCrvConexao* c = ConexaoPrincipal();
    const int empresa = Empresa();
    // The lock on the company row makes two terminals take turns. The second one waits, then finds
    // the count the first has inserted and returns false. Without the lock both could see no open
    // count and both insert one.
    const bool aberto = RepetirEmConflito(*c, [&] {
        // one open count per company: the company row is held for the check and the insert
        AbrirQuery(QStringLiteral("SELECT EMPRESA FROM CONFIG_EMPRESAS WHERE EMPRESA = :E WITH LOCK"), {{QStringLiteral("E"), empresa}});
        if (!AbrirQuery(QStringLiteral("SELECT FIRST 1 CODIGO FROM BALANCO_ESTOQUE WHERE FK_EMPRESA = :E AND STATUS = 'ABERTO'"),
                        {{QStringLiteral("E"), empresa}})
                 ->IsEmpty())
            return false;
        c->ExecSQL(QStringLiteral("INSERT INTO BALANCO_ESTOQUE (FK_USUARIO, FK_EMPRESA, DATA, HORA, STATUS, TIPO) "
                                  "VALUES (:U, :E, :D, :H, 'ABERTO', :T)"),
                   {{QStringLiteral("U"), Usuario->ID()}, {QStringLiteral("E"), empresa},
                    {QStringLiteral("D"), QDate::currentDate()}, {QStringLiteral("H"), QTime::currentTime()},
                    {QStringLiteral("T"), d.Tipo()}});
        return true;
    });
    ato.reset();
    // If another terminal was faster, this loads its count, and the message then explains why that
    // one is on the screen.
    CarregarBalanco();
    if (!aberto)
        emAndamento();
}

// Runs at each change of the search text, and so also when LancarContagem clears it, which is what
// hides the product grid again.
void TFrmBalancoEstoque::PesquisarProduto()
{
    if (edtPesquisa->isReadOnly())
        return;
    const QString texto = edtPesquisa->text().trimmed();
    GridProdutos->setVisible(!texto.isEmpty());
    // Only what follows the first asterisk is searched: "3*ARROZ" looks for "ARROZ", and the part
    // before it plays no role in the query.
    const int estrela = static_cast<int>(texto.indexOf(QLatin1Char('*')));
    const QString termo = (estrela >= 0 ? texto.mid(estrela + 1) : texto).trimmed();
    // Digits alone search the reference and the bar codes; anything else searches the description
    // and the reference. An empty term counts as numeric, because the loop never runs.
    bool numerico = true;
    for (QChar c : termo)
        numerico = numerico && c.isDigit();
    QString sql = QStringLiteral(" SELECT PRO.CODIGO, PRO.DESCRICAO,PRO.CFOP_DENTRO_ESTADO, PRO.CODIGO_BARRA, PRO.ID_NCM, PRO.REFERENCIA, "
                                 "PRO.PRC_VENDA, PRO.ESTOQUESALDO, PRO.UNIDADE, PRO.LOCAL_ESTOQUE, PRO.GRUPO, PRO.PRC_CUSTO FROM "
                                 "CAD_PRODUTOS PRO LEFT JOIN CAD_PRODUTOS_CODBARRAS CB ON CB.ID_PRODUTO = PRO.CODIGO WHERE "
                                 "(PRO.EMPRESA=:EMP) ");
    sql += numerico ? QStringLiteral(" AND (PRO.ATIVO='SIM')  AND ((PRO.REFERENCIA LIKE :P) OR (CB.COD_BARRAS LIKE :P))")
                    : QStringLiteral(" AND (PRO.ATIVO='SIM')  AND ((PRO.DESCRICAO LIKE :P) OR (PRO.REFERENCIA LIKE :P))");
    sql += QStringLiteral(" order by PRO.DESCRICAO");
    QryPesqProd->Close();
    QryPesqProd->SetSQL(sql);
    QryPesqProd->ParamByName(QStringLiteral("EMP")).SetAsInteger(Empresa());
    // The wildcard stands only at the end, so the text must match from the start of the field.
    QryPesqProd->ParamByName(QStringLiteral("P")).SetAsString(termo + QLatin1Char('%'));
    QryPesqProd->Open();
    // With the first match selected, Enter in the search field can count it without touching the
    // grid.
    if (!QryPesqProd->IsEmpty())
        GridProdutos->selectRow(0);
}

// Adds a quantity of the selected product to the open count. It runs on Enter in the search field
// and on a double click in the product grid, so it can be reached with nothing selected and has to
// check that itself.
void TFrmBalancoEstoque::LancarContagem()
{
    if (!BalancoAberto)
        return;
    if (!ExigirDireitoAto(TAto::ContagemBalanco, Empresa()))
        return;
    if (QryBalanco->IsEmpty()) {
        MsgInforma(QStringLiteral("Primeiro você deve preencher os Dados Principais do Balanço."), QStringLiteral("ATENÇÃO"));
        return;
    }
    // Nothing to count without a product chosen in the search.
    if (!QryPesqProd->Active() || QryPesqProd->IsEmpty() || !GridProdutos->isVisible())
        return;
    // Product and group are copied before the prompt, so the write does not depend on where the
    // query stands afterwards.
    const int produto = QryPesqProd->FieldByName(QStringLiteral("CODIGO")).AsInteger();
    const int grupo = QryPesqProd->FieldByName(QStringLiteral("GRUPO")).AsInteger();
    TFrmQtdBalancoEstoque d(this);
    QTD = TFrmQtdBalancoEstoque::Executar(d) ? d.Quantidade() : Currency();
    // The dialog's accept() makes this check too, but Executar can be replaced by a function that
    // never runs it.
    if (!AceitaNaoNegativo(QTD, TFrmQtdBalancoEstoque::MensagemQuantidadeNegativa(), edtPesquisa))
        return;
    std::optional<TAtoEmCurso> ato(IniciarAto(TAto::ContagemBalanco, Empresa()));
    if (!*ato)
        return;
    TCrvConexao* c = ConexaoPrincipal();
    const QVariantHash chave{{QStringLiteral("B"), IDBalanco}, {QStringLiteral("P"), produto}, {QStringLiteral("Q"), ValorParametro(QTD)}};
    // The UPDATE is tried first, and the INSERT follows only if it changed no row. Counting 5 and
    // later 3 gives a QTD_NOVO of 8, while QTD_ATUAL keeps the stock of the first count. The lock
    // on the header also keeps two terminals from both inserting the same product, since the
    // second waits and then finds the item.
    const bool contado = RepetirEmConflito(*c, [&] {
        // the count as it is now, held until the item is written: finalised elsewhere, it takes nothing
        if (!BalancoContinuaAberto(*c, IDBalanco))
            return false;
        // A recount adds to the item; the first count keeps the stock of that moment, read as the
        // quantity is written (the search's figure may be older than another terminal's sale).
        if (c->ExecSQL(QStringLiteral("UPDATE VIEW_BALANCO_ESTOQUE SET QTD_NOVO = COALESCE(QTD_NOVO, 0) + :Q "
                                      "WHERE FK_BALANCO = :B AND FK_PRODUTO = :P"),
                       chave)
            == 0)
            c->ExecSQL(QStringLiteral("INSERT INTO VIEW_BALANCO_ESTOQUE (FK_BALANCO, FK_PRODUTO, FK_GRUPO, FK_USUARIO, QTD_ATUAL, "
                                      "QTD_NOVO) VALUES (:B, :P, :G, :U, COALESCE((SELECT ESTOQUESALDO FROM CAD_PRODUTOS WHERE "
                                      "CODIGO = :P), 0), :Q)"),
                       {{QStringLiteral("B"), IDBalanco}, {QStringLiteral("P"), produto},
                        {QStringLiteral("G"), grupo > 0 ? QVariant(grupo) : QVariant()}, {QStringLiteral("U"), Usuario->ID()},
                        {QStringLiteral("Q"), ValorParametro(QTD)}});
        return true;
    });
    ato.reset();
    // The count was finalised or deleted elsewhere and nothing was written, so the whole screen is
    // loaded again.
    if (!contado) {
        MsgInforma(kBalancoAlterado, QStringLiteral("Atenção Usuário: ") + Usuario->Nome());
        CarregarBalanco();
        return;
    }
    // Clearing the text starts PesquisarProduto through textChanged; the field is then ready for
    // the next product.
    edtPesquisa->clear();
    edtPesquisa->setFocus();
    // Only the items changed, so the header query stays open as it is.
    QryBalancoIten->Close();
    QryBalancoIten->Open();
}

void TFrmBalancoEstoque::Finalizar()
{
    if (!ExigirDireitoAto(TAto::FinalizacaoBalanco, Empresa()))
        return;
    const QString nome = Usuario->Nome();
    // Tests only what this screen last loaded. The test that decides is the status condition in
    // FinalizarBalancoEstoque.
    if (!BalancoAberto) {
        MsgInforma(QStringLiteral("\rNão existe balanço em aberto para finalizar! "), QStringLiteral("Atenção Usuário: ") + nome);
        return;
    }
    if (!ExibirPergunta(FrmFrameBarraTop1->LblBarraTitulo->text(), QStringLiteral("Finalizar Balanço?"),
                        QStringLiteral("\rEste Balanço sera finalizado.\rEssa ação vai atualizar todo os estoque dos produtos."),
                        QStringLiteral("PERGUNTA"), QStringLiteral("PERGUNTA")))
        return;
    std::optional<TAtoEmCurso> ato(IniciarAto(TAto::FinalizacaoBalanco, Empresa()));
    if (!*ato)
        return;
    MostrarProgresso(QStringLiteral("Processo em andamento..."), QStringLiteral("Atualizando Estoque no casdatro so produtos"), true);
    // Takes the progress notice down if the update throws. On the normal way the call below has
    // already done so, ahead of the messages.
    struct Fim
    {
        TFrmBalancoEstoque* t;
        ~Fim() { MostrarProgresso(QString(), QString(), false); }
    } fim{this};
    // Kept apart because CarregarBalanco may move IDBalanco on. If count 3 was reopened and
    // finalised while a finalised count 5 exists, the screen loads 5, but the summary must be
    // about 3.
    const int codigo = IDBalanco;
    const bool feito = FinalizarBalancoEstoque(ConexaoPrincipal(), codigo);
    ato.reset(); // the act ends with its writes, before any message
    MostrarProgresso(QString(), QString(), false);
    if (!feito)
        MsgInforma(kBalancoAlterado, QStringLiteral("Atenção Usuário: ") + nome);
    CarregarBalanco();
    if (feito)
        MsgInforma(ResumoFinalizado(codigo), QStringLiteral("Atenção Usuário: ") + nome);
}

// Shows an earlier finalised count. Refused while a count is open, since the screen works on one
// count at a time.
void TFrmBalancoEstoque::Procurar()
{
    if (BalancoAberto) {
        const QString nome = Usuario->Nome();
        MsgInforma(QStringLiteral("\rJá tem um balanço em andamento ") + nome, QStringLiteral("ATENÇÃO - ") + nome);
        return;
    }
    edtProcurar->SearchQuery = QStringList{QStringLiteral("SELECT * FROM BALANCO_ESTOQUE WHERE STATUS = 'FECHADO' AND FK_EMPRESA = %1 AND")
                                               .arg(Empresa()),
                                           QStringLiteral("%WHERE%")};
    if (!edtProcurar->Execute())
        return;
    // Estornar acts on these two values, so the count picked here is the one it would reverse.
    IDBalanco = edtProcurar->ResultFieldAsInteger(QStringLiteral("CODIGO"));
    StatusBalanco = edtProcurar->ResultFieldAsString(QStringLiteral("STATUS"));
    // The :EMPRESA parameter keeps the value CarregarBalanco gave it; that runs again whenever the
    // company changes, so it still matches the search above.
    QryBalanco->Close();
    QryBalanco->ParamByName(QStringLiteral("IDBALANCO")).SetAsInteger(IDBalanco);
    QryBalanco->ParamByName(QStringLiteral("STATUS")).SetAsString(StatusBalanco);
    QryBalanco->Open();
    QryBalancoIten->Close();
    QryBalancoIten->Open();
    edtCodigo->setText(QString::number(IDBalanco));
}

// Reopens the finalised count on display, be it the last one or one picked through Procurar, after
// taking its differences out of the stock.
void TFrmBalancoEstoque::Estornar()
{
    if (!ExigirDireitoAto(TAto::EstornoBalanco, Empresa()))
        return;
    const QString nome = Usuario->Nome();
    if (BalancoAberto) {
        MsgInforma(QStringLiteral("\rSó e possilvel Estornar Balanço FECHADO! "), QStringLiteral("Atenção Usuário: ") + nome);
        return;
    }
    // A company without any count also has the status "FECHADO", with number 0, and there is
    // nothing to reverse.
    if (IDBalanco <= 0 || StatusBalanco != QLatin1String("FECHADO"))
        return;
    if (!ExibirPergunta(FrmFrameBarraTop1->LblBarraTitulo->text(), QStringLiteral("Estornar Balanço?"),
                        QStringLiteral("\rEste Balanço sera ABERTO.\rEssa ação vai atualizar todo os estoque dos produtos.\rAtenção seu "
                                       "Estoque ira volta para o antes do Balanço.\rTem Absoluta ceteza que vai fazer isso?."),
                        QStringLiteral("PERGUNTA"), QStringLiteral("PERGUNTA")))
        return;
    std::optional<TAtoEmCurso> ato(IniciarAto(TAto::EstornoBalanco, Empresa()));
    if (!*ato)
        return;
    const bool feito = EstornarBalancoEstoque(ConexaoPrincipal(), IDBalanco);
    ato.reset();
    MostrarProgresso(QString(), QString(), false);
    if (!feito)
        MsgInforma(kBalancoAlterado, QStringLiteral("Atenção Usuário: ") + nome);
    // The reversed count is open now, so this finds it first and switches to the entry page.
    CarregarBalanco();
}

void TFrmBalancoEstoque::Excluir()
{
    // The right is tested last, so the user is not asked for it when there is no count to delete.
    if (IDBalanco > 0 && !QryBalanco->IsEmpty() && ExigirDireitoAto(TAto::ExclusaoBalanco, Empresa())) {
        // Only an open count can go: its differences have not reached the stock yet, so there is
        // nothing to take back. A finalised one has to be reversed first.
        if (StatusBalanco == QLatin1String("ABERTO")) {
            // the act begins after its question: the right and the user's standing of that moment
            const TAtoEmCurso ato = ExibirPergunta(FrmFrameBarraTop1->LblBarraTitulo->text(), QStringLiteral("Excluir Balanço?"),
                                                   QStringLiteral("\rEste Balanço sera EXCLUIDO.\rEssa ação vai excluir todo os "
                                                                  "contados neste balanço."),
                                                   QStringLiteral("PERGUNTA"), QStringLiteral("PERGUNTA"))
                                        ? IniciarAto(TAto::ExclusaoBalanco, Empresa())
                                        : TAtoEmCurso();
            // A declined question leaves an empty act, which does not pass this test.
            if (ato)
                // the count of the act's company only: a screen's copy may be older than another terminal's change
                if (ConexaoPrincipal()->ExecSQL(QStringLiteral("DELETE FROM BALANCO_ESTOQUE WHERE CODIGO = :B AND FK_EMPRESA = :E "
                                                               "AND STATUS = 'ABERTO'"),
                                                {{QStringLiteral("B"), IDBalanco}, {QStringLiteral("E"), Empresa()}})
                    == 0)
                    MsgInforma(kBalancoAlterado, QStringLiteral("Atenção Usuário: ") + Usuario->Nome());
        } else {
            MsgInforma(QStringLiteral("\rNão pode excluir balanço já finalizado"), QStringLiteral("Atenção Usuário: ") + Usuario->Nome());
        }
    }
    // Runs on each path, also after a refusal, so the screen shows what the database holds: after
    // a deletion, the company's last finalised count.
    CarregarBalanco();
}
