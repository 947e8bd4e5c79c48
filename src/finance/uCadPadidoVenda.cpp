/*
 * Runs the dialog that creates, edits, views and finalises a sales order. NovoPedido or
 * AbrirPedido loads the header query, to which the item query is linked by CODIGO; product search
 * feeds AdicionarItem, which saves the header before the first item can exist. Item posts and
 * deletes lead to CalcularPedido, where a database procedure computes the order and the labels are
 * refreshed. Writes run under an act obtained from PodeGravar, chosen by m_novo. Leaving through
 * Finalizar or Sair removes an order that ended up without items.
 */
#include "uCadPadidoVenda.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include "App.Funcoes.h"
#include "CatalogoAtos.h"
#include "App.Mensagens.h"
#include "App.SQL.h"
#include "Classe.Parametros.h"
#include "Classe.Sistema.h"
#include "Classe.Usuario.h"
#include "CrvQuery.h"
#include "DBControls.h"
#include "GravacaoNoAto.h"
#include "IDBEdit.h"
#include "ModeloEditavel.h"
#include "PesquisaProdutos.h"
#include "uFinComum.h"

namespace {

// Active is tested first, so a query that was not opened simply counts as not being edited.
bool Editando(TCrvQuery* q)
{
    return q->Active() && (q->State() == TDataSetState::dsEdit || q->State() == TDataSetState::dsInsert);
}

// A null amount counts as zero, which lets the callers add and compare without testing for null.
Currency Valor(const TCrvField& f) { return f.IsNull() ? Currency(0) : f.AsCurrency(); }

} // namespace

TFrmCadPedidoVenda::TFrmCadPedidoVenda(QWidget* parent) : QDialog(parent)
{
    PrepararJanelaFinanceira(this, QStringLiteral("Lançamento de Pedido de Venda"));
    setWindowTitle(QStringLiteral("Pedido de Venda"));
    auto consulta = [this](const char* nome, const QString& sql, bool leitura) {
        auto* q = new TCrvQuery(ConexaoPrincipal(), this);
        q->setObjectName(QLatin1String(nome));
        q->SetSQL(sql);
        q->ReadOnly = leitura;
        return q;
    };
    // The company is part of the key, so a code that belongs to another company opens as an empty
    // set and AbrirPedido reports it as not found.
    QryPedido = consulta("QryPedido", QStringLiteral("SELECT * FROM PEDIDOS WHERE CODIGO=:CODIGO AND EMPRESA=:EMPRESA"), false);
    QryPedidoItens = consulta("QryPedidoItens", QStringLiteral("SELECT * FROM PEDIDOS_ITENS WHERE CODIGO=:CODIGO"), false);
    QryPesqProd = consulta("QryPesqProd", QString(), true);
    QryPedidoItens->SetMasterSource(QryPedido, QStringLiteral("CODIGO"));
    DefinirColunas(QryPedidoItens, {{"REFERENCIA", "Código Produto"}, {"DESCRICAO", "Descrição"}, {"QTDE", "Qtde"},
                                    {"VLR_UNIT", "Vlr Unit"}, {"DESCONTO", "Desconto %"}, {"VLR_TOTAL", "Vlr Total"}});
    DefinirColunas(QryPesqProd, {{"REFERENCIA", "Código Produto"}, {"DESCRICAO", "Descrição"}, {"UNIDADE", "UND"},
                                 {"ESTOQUESALDO", "Estoque"}, {"PRC_VENDA", "Preço Venda"}});
    // Runs on the Insert made by NovoPedido, so a new order starts open, not approved and dated
    // today at midnight, for the session's company.
    QryPedido->OnNewRecord = [](TCrvQuery& q) {
        q.FieldByName(QStringLiteral("EMPRESA")).SetAsInteger(Sistema->Empresa());
        q.FieldByName(QStringLiteral("SITUACAO")).SetAsString(QStringLiteral("ABERTO"));
        q.FieldByName(QStringLiteral("STATUS")).SetAsString(QStringLiteral("NAO"));
        q.FieldByName(QStringLiteral("APROVADO")).SetAsString(QStringLiteral("NAO"));
        q.FieldByName(QStringLiteral("DATA")).SetAsDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
        q.FieldByName(QStringLiteral("TIPO")).SetAsString(QStringLiteral("PEDIDO"));
    };
    // An item needs the code of a saved header. Throwing here stops the insert before a line
    // without an owner can exist; the exception has no text because the message was already shown.
    QryPedidoItens->BeforeInsert = [this](TCrvQuery&) {
        if (!QryPedido->Active() || QryPedido->IsEmpty() || CodigoPedido() == 0) {
            MsgInforma(QStringLiteral("Primeiro você deve preencher os Dados Principais do Pedido."), QStringLiteral("ATENÇÃO"));
            throw ECrvException(QString());
        }
    };
    // The item's keys are copied from the header at the last moment, whichever path posts the
    // line. A unit price of zero or less is looked up again, so typing 0 as the price in the grid
    // brings back the product's own price.
    QryPedidoItens->BeforePost = [this](TCrvQuery& item) {
        item.FieldByName(QStringLiteral("EMPRESA")).SetAsInteger(QryPedido->FieldByName(QStringLiteral("EMPRESA")).AsInteger());
        item.FieldByName(QStringLiteral("CODIGO")).SetAsInteger(CodigoPedido());
        if (Valor(item.FieldByName(QStringLiteral("VLR_UNIT"))) <= Currency(0))
            PrepararItem(item);
    };

    auto* botoes = new QHBoxLayout;
    PnlFinalizar = BotaoFinanceiro(this, "PnlFinalizar", QStringLiteral("F3 | Finalizar"));
    PnlSair = BotaoFinanceiro(this, "PnlSair", QStringLiteral("Esc | Sair"));
    botoes->addWidget(PnlFinalizar);
    botoes->addStretch(1);
    botoes->addWidget(PnlSair);
    static_cast<QVBoxLayout*>(layout())->addLayout(botoes);

    GrupCliente = new QGroupBox(QStringLiteral("[ CLIENTE ]"), this);
    GrupCliente->setObjectName(QStringLiteral("GrupCliente"));
    auto* fc = new QFormLayout(GrupCliente);
    fc->addRow(QStringLiteral("ID (Código)"), EditCampo(GrupCliente, QryPedido, "CODIGO", true));
    fc->addRow(QStringLiteral("Data Pedido"), EditCampo(GrupCliente, QryPedido, "DATA"));
    fc->addRow(QStringLiteral("Data Entrega"), EditCampo(GrupCliente, QryPedido, "DATA_ENTREGA"));
    auto* doc = EditCampo(GrupCliente, QryPedido, "DOCUMENTO");
    doc->setToolTip(QStringLiteral("Opcional - Não é obrigatório"));
    fc->addRow(QStringLiteral("Codigo de Controle"), doc);
    auto linha = [&](const char* rotulo, TIDBEditDialog* e, QWidget* extra = nullptr) {
        auto* l = new QHBoxLayout;
        l->addWidget(e);
        l->addWidget(e->SQLdbFocusControl, 1);
        if (extra)
            l->addWidget(extra);
        fc->addRow(QString::fromUtf8(rotulo), l);
    };
    // Clients with ATIVO 'NAO' are left out of the search, a null counting as active. The
    // statement that reads by code has no such filter, so an older order can still show the name
    // of a client made inactive since.
    EditCliente = LookupCampo(GrupCliente, "EditCliente", QryPedido, "CLIENTE",
                              QStringLiteral("SELECT CODIGO, NOME FROM CAD_CLIENTES WHERE CODIGO=:CODIGO"), "CODIGO", "NOME",
                              QStringLiteral("SELECT * FROM VIEW_CLIENTES WHERE COALESCE(ATIVO,'SIM')<>'NAO' AND %WHERE%"));
    linha("Cliente:", EditCliente);
    EditVendedor = LookupCampo(GrupCliente, "EditVendedor", QryPedido, "VENDEDOR",
                               QStringLiteral("SELECT * FROM CAD_COLABORADOR WHERE CODIGO=:CODIGO"), "CODIGO", "NOME",
                               QStringLiteral("SELECT * FROM CAD_COLABORADOR WHERE %WHERE%"));
    linha("Vendedor", EditVendedor);
    EditPagamento = LookupCampo(GrupCliente, "EditPagamento", QryPedido, "FORMAPAGTO",
                                QStringLiteral("SELECT CODIGO, NOME FROM CAD_FORMAPAGTO WHERE CODIGO=:CODIGO"), "CODIGO", "NOME",
                                QStringLiteral("SELECT CODIGO, NOME FROM CAD_FORMAPAGTO WHERE %WHERE%"));
    linha("Forma de Pagamento", EditPagamento);
    EditTabela = LookupCampo(GrupCliente, "EditTabela", QryPedido, "TABELA",
                             QStringLiteral("SELECT * FROM TPRECO where codigo=:codigo"), "codigo", "NOME",
                             QStringLiteral("SELECT * FROM TPRECO where %where%"));
    BtnRecalcular = BotaoFinanceiro(GrupCliente, "BtnRecalcular", QStringLiteral("Recalcular"));
    BtnRecalcular->setToolTip(QStringLiteral("(se necessário)... recalcular  com base na Tabela de Preços"));
    linha("Tabela de preços:", EditTabela, BtnRecalcular);
    layout()->addWidget(GrupCliente);

    GropItens = new QGroupBox(QStringLiteral("[ITENS] Código de Barras | Descrição | Referência | Gravar/Recalcular após digitar: "
                                             "Seta \"pra cima\" ou \"pra baixo\" | Ctrl + Delete = Excluir item"),
                              this);
    GropItens->setObjectName(QStringLiteral("GropItens"));
    auto* li = new QVBoxLayout(GropItens);
    EdtProduto = new QLineEdit(GropItens);
    EdtProduto->setObjectName(QStringLiteral("EdtProduto"));
    li->addWidget(EdtProduto);
    GridPesqProduto = GradeSomenteLeitura(GropItens, "GridPesqProduto", QryPesqProd);
    GridPesqProduto->hide();
    li->addWidget(GridPesqProduto);
    GridItens = GradeSomenteLeitura(GropItens, "GridItens", QryPedidoItens);
    // Replaces the read-only model with one that allows typing in three columns. setModel also
    // gives the view a new selection model, so the connection to currentRowChanged below has to
    // come after this line.
    GridItens->setModel(new TModeloEditavel(QryPedidoItens, {QStringLiteral("QTDE"), QStringLiteral("VLR_UNIT"),
                                                             QStringLiteral("DESCONTO")},
                                            false, GridItens));
    GridItens->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::AnyKeyPressed);
    // ↑ or ↓ after typing, as the group's title says: the grid has already put what was typed in
    // the line; leaving the line saves it, so the totals shown are the order's own
    connect(GridItens->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& atual, const QModelIndex& anterior) {
                // Moving between columns of one line keeps the edit open; a change of row posts
                // it. The previous index is invalid on the first selection, when there is nothing
                // to save.
                if (anterior.isValid() && atual.row() != anterior.row() && Editando(QryPedidoItens))
                    ExecutarAcao([this] { QryPedidoItens->Post(); });
            });
    li->addWidget(GridItens, 1);
    static_cast<QVBoxLayout*>(layout())->addWidget(GropItens, 1);
    auto* totais = new QGroupBox(QStringLiteral("TOTAIS"), this);
    auto* lt = new QHBoxLayout(totais);
    lblBruto = new QLabel(QStringLiteral("Valor Bruto: R$ 0,00"), totais);
    lblDesconto = new QLabel(QStringLiteral("Desconto Total: R$ 0,00"), totais);
    lblLiquido = new QLabel(QStringLiteral("Valor Liquido: R$ 0,00"), totais);
    for (QLabel* l : {lblBruto, lblDesconto, lblLiquido})
        lt->addWidget(l);
    layout()->addWidget(totais);

    // Moving to another item saves the one being edited (and the order is recalculated).
    QryPedidoItens->BeforeScroll = [](TCrvQuery& q) { q.CheckBrowseMode(); };
    // a line typed in the grid is written when the grid leaves it, as any write of the order: in
    // its act, with its right read then
    QryPedidoItens->AoGravar = GravacaoNoAto([this] { return m_novo ? TAto::NovoPedido : TAto::AlteracaoPedido; },
                                             QStringLiteral("O item do pedido não foi gravado."));
    // Because this hangs on the query and not on a button, a post from the grid, from
    // AdicionarItem or from Finalizar recalculates the order, inside whatever transaction the
    // caller has open.
    QryPedidoItens->AfterPost = [this](TCrvQuery&) { CalcularPedido(); };
    QryPedidoItens->AfterDelete = [this](TCrvQuery&) { CalcularPedido(); };
    connect(EdtProduto, &QLineEdit::textChanged, this, [this] {
        if (!EdtProduto->isReadOnly())
            ExecutarAcao([this] { PesquisarProduto(); });
    });
    connect(EdtProduto, &QLineEdit::returnPressed, this, [this] { ExecutarAcao([this] { AdicionarItem(); }); });
    connect(GridPesqProduto, &QTableView::doubleClicked, this, [this] { ExecutarAcao([this] { AdicionarItem(); }); });
    connect(BtnRecalcular, &QPushButton::clicked, this, [this] { ExecutarAcao([this] { Recalcular(); }); });
    connect(PnlFinalizar, &QPushButton::clicked, this, [this] { ExecutarAcao([this] { Finalizar(); }); });
    connect(PnlSair, &QPushButton::clicked, this, [this] { ExecutarAcao([this] { Sair(); }); });
}

// The queries, views and models are owned through Qt parents and would be destroyed in an order
// that is not chosen here. Detaching the models and the master link first keeps a view or the item
// query from reaching a query that is already gone.
TFrmCadPedidoVenda::~TFrmCadPedidoVenda()
{
    GridItens->setModel(nullptr);
    GridPesqProduto->setModel(nullptr);
    QryPedidoItens->SetMasterSource(nullptr);
}

// Returns 0 when the query is closed or empty. The other methods read 0 as an order that is not
// saved yet and refuse to add items or recalculate on it.
int TFrmCadPedidoVenda::CodigoPedido() const
{
    return QryPedido->Active() && !QryPedido->IsEmpty() ? QryPedido->FieldByName(QStringLiteral("CODIGO")).AsInteger() : 0;
}

// Opens the header with code -1 to get an empty set, then inserts into it. m_novo stays true when
// AbrirPedido later reloads the same order, so the writes of this session keep going under the
// NovoPedido act.
void TFrmCadPedidoVenda::NovoPedido()
{
    m_novo = true;
    QryPedido->Close();
    QryPedido->ParamByName(QStringLiteral("CODIGO")).SetAsInteger(-1);
    QryPedido->ParamByName(QStringLiteral("EMPRESA")).SetAsInteger(Sistema->Empresa());
    QryPedido->Open();
    QryPedido->Insert();
}

// Loads header and items and returns false when the company has no such order. With editar the
// header goes straight into edit state; a caller that just displays should pass false and call
// Visualizar.
bool TFrmCadPedidoVenda::AbrirPedido(int codigo, bool editar)
{
    // only an order of the session's company: a list's copy may be older than another terminal's change
    QryPedido->Close();
    QryPedido->ParamByName(QStringLiteral("CODIGO")).SetAsInteger(codigo);
    QryPedido->ParamByName(QStringLiteral("EMPRESA")).SetAsInteger(Sistema->Empresa());
    QryPedido->Open();
    QryPedidoItens->Close();
    // When the header was not found the items are opened with -1, so the grid does not show lines
    // of an order that failed to load.
    QryPedidoItens->ParamByName(QStringLiteral("CODIGO")).SetAsInteger(QryPedido->IsEmpty() ? -1 : codigo);
    QryPedidoItens->Open();
    if (QryPedido->IsEmpty())
        return false;
    if (editar)
        QryPedido->Edit();
    // opening reads; the totals are written by the acts that change the order
    MostrarTotais();
    return true;
}

// Turns the dialog into a viewer. Sair also relies on this: it tests whether GropItens is enabled,
// so that looking at an empty order does not delete it.
void TFrmCadPedidoVenda::Visualizar()
{
    PnlFinalizar->setEnabled(false);
    GrupCliente->setEnabled(false);
    GropItens->setEnabled(false);
    PnlSair->setEnabled(true);
}

// Accepts the digits 0 to 9 and no sign, separator or space: "0123" passes, "12,5" does not. An
// empty text gives true, so a caller that needs a number must test for that itself.
bool TFrmCadPedidoVenda::SomenteNumeros(const QString& texto)
{
    for (QChar c : texto)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// The result is false when the act is not granted. Callers keep it in a local variable for as long
// as they write, and must test it before the first write.
TAtoEmCurso TFrmCadPedidoVenda::PodeGravar() const { return IniciarAto(m_novo ? TAto::NovoPedido : TAto::AlteracaoPedido); }

void TFrmCadPedidoVenda::GravarPedido() { GravarCabecalho(*QryPedido, *QryPedidoItens); }

void TFrmCadPedidoVenda::PesquisarProduto()
{
    const QString texto = EdtProduto->text().trimmed();
    // Trimming just decides whether there is something to search, so a text of spaces hides the
    // grid and closes the query like an empty one. AdicionarItem then finds the query inactive and
    // does nothing.
    GridPesqProduto->setVisible(!texto.isEmpty());
    if (texto.isEmpty()) {
        QryPesqProd->Close();
        return;
    }
    PesquisarProdutos(*QryPesqProd, EdtProduto->text(), Sistema->Empresa(),
                      Parametros->Alerta.EstoqueNegativo.trimmed().toUpper() == u"NAO");
}

// Completes a line from its REFERENCIA: description, minimum quantity and unit price. The item
// must be in edit or insert state. It is called by AdicionarItem for a chosen product and by
// BeforePost for a line without a price.
void TFrmCadPedidoVenda::PrepararItem(TCrvQuery& item)
{
    const QString referencia = item.FieldByName(QStringLiteral("REFERENCIA")).AsString().trimmed().toUpper();
    if (!ExisteProdutoReferencia(referencia)) {
        MsgInformacao(QStringLiteral("Produto não tem no estoque."));
        // The line is cancelled before the throw, so it does not stay in edit state and get posted
        // by the next scroll.
        item.Cancel();
        throw ECrvException(QString());
    }
    TCrvField& qtde = item.FieldByName(QStringLiteral("QTDE"));
    // A null quantity or one below 1 becomes 1: 0,5 turns into 1, while 2,5 stays.
    if (qtde.IsNull() || qtde.AsCurrency() < Currency(1))
        qtde.SetAsCurrency(Currency(1));
    item.FieldByName(QStringLiteral("DESCRICAO")).SetAsString(BuscarDescricaoProduto(referencia));
    Currency preco = BuscarPrecoVendaProduto(referencia);
    const int tabela = QryPedido->FieldByName(QStringLiteral("TABELA")).AsInteger();
    // The price table wins over the product's own price just when it lists the reference. With
    // 10,00 on the product and 9,00 in the table the line gets 9,00; a product not in the table
    // keeps 10,00.
    if (tabela > 0 && ExisteProdutoTabelaPreco(tabela, referencia))
        preco = BuscarPrecoTabela(tabela, referencia);
    item.FieldByName(QStringLiteral("VLR_UNIT")).SetAsCurrency(RoundABNT(preco, 4));
}

void TFrmCadPedidoVenda::AdicionarItem()
{
    if (!QryPesqProd->Active() || QryPesqProd->IsEmpty())
        return;
    const QString referencia = QryPesqProd->FieldByName(QStringLiteral("REFERENCIA")).AsString().trimmed();
    const QString descricao = QryPesqProd->FieldByName(QStringLiteral("DESCRICAO")).AsString();
    // Checked before EntrarItens, so a product refused here leaves the header unsaved and the
    // order untouched.
    if (ProdutoSemNCM(referencia)) {
        MsgInforma(QStringLiteral("Produto: \"") + descricao + QStringLiteral("\"\rCorrija no cadastro do produto."),
                   QStringLiteral("Código NCM do produto Inválido!"));
        return;
    }
    const TAtoEmCurso ato = EntrarItens(); // asks the right to write the order
    if (!ato)
        return;
    // Read after EntrarItens, which saves the header: before that, a new order may still have the
    // code 0. It is kept because the order is reopened by this code below.
    const int codigo = CodigoPedido();
    // A product already in the order gets one more unit on its line instead of a second line, so 2
    // becomes 3.
    if (QryPedidoItens->Locate(QStringLiteral("REFERENCIA"), {referencia})) {
        QryPedidoItens->Edit();
        QryPedidoItens->FieldByName(QStringLiteral("QTDE"))
            .SetAsCurrency(Valor(QryPedidoItens->FieldByName(QStringLiteral("QTDE"))) + Currency(1));
    } else {
        QryPedidoItens->Append();
    }
    QryPedidoItens->FieldByName(QStringLiteral("EMPRESA")).SetAsInteger(Sistema->Empresa());
    QryPedidoItens->FieldByName(QStringLiteral("REFERENCIA")).SetAsString(referencia);
    QryPedidoItens->FieldByName(QStringLiteral("DESCRICAO")).SetAsString(descricao);
    // Runs for both branches, so a line that already existed also has its price read again,
    // replacing one typed by hand. BeforePost then finds a price above zero and does not repeat
    // the lookup.
    PrepararItem(*QryPedidoItens);
    {
        // The item and the order's recalculation go in together.
        TTransacaoRotina t;
        if (Editando(QryPedidoItens))
            QryPedidoItens->Post();
        t.Commit();
    }
    // The second argument is evaluated before the call closes the query, so a header that was
    // being edited returns to edit state after the reload.
    AbrirPedido(codigo, Editando(QryPedido));
    // Clearing the text fires textChanged, and with it PesquisarProduto, which hides the search
    // grid and closes its query.
    EdtProduto->clear();
    EdtProduto->setFocus();
}

// The database procedure does the calculation, so rows must already be posted when this runs:
// values still being typed are unknown to it. Without a saved order it does nothing.
void TFrmCadPedidoVenda::CalcularPedido()
{
    const int codigo = CodigoPedido();
    if (codigo == 0)
        return;
    ConexaoPrincipal()->ExecSQL(QStringLiteral("EXECUTE PROCEDURE SPPEDIDOS_CALCULA(:NEMPRESA, :NCODIGO)"),
                                {{QStringLiteral("NEMPRESA"), Sistema->Empresa()}, {QStringLiteral("NCODIGO"), codigo}});
    // Refreshing a header in edit would disturb what the user is typing, so it is skipped. The
    // items are read again in either case, to show the values the procedure wrote.
    if (!Editando(QryPedido))
        QryPedido->Refresh();
    QryPedidoItens->Refresh();
    MostrarTotais();
}

// Adds up the labels from the loaded lines and writes nothing. Lines are rounded one by one: 3 at
// 1,3333 is 3,9999 and counts as 4,00. The discount comes from the amount in VLR_DESCONTO, not
// from the percentage in DESCONTO, so 25,00 gross with 2,50 off gives 22,50.
void TFrmCadPedidoVenda::MostrarTotais()
{
    // Gross is quantity times unit price, so gross less discount is the order's total.
    ValorBruto = ValorDesconto = Currency(0);
    // The walk moves the query's cursor, so the position is kept and restored, with the controls
    // disabled to stop the grid from following. BeforeScroll posts a line in edit, hence the items
    // should be in browse state on entry.
    const int atual = QryPedidoItens->RecNo();
    QryPedidoItens->DisableControls();
    for (QryPedidoItens->First(); !QryPedidoItens->Eof(); QryPedidoItens->Next()) {
        ValorBruto += RoundABNT(Valor(QryPedidoItens->FieldByName(QStringLiteral("QTDE"))) *
                                    Valor(QryPedidoItens->FieldByName(QStringLiteral("VLR_UNIT"))),
                                2);
        ValorDesconto += Valor(QryPedidoItens->FieldByName(QStringLiteral("VLR_DESCONTO")));
    }
    if (atual > 0)
        QryPedidoItens->SetRecNo(atual);
    QryPedidoItens->EnableControls();
    ValorLiquido = ValorBruto - ValorDesconto;
    lblBruto->setText(QStringLiteral("Valor Bruto: R$ ") + ValorBruto.ToBR(2, true));
    lblDesconto->setText(QStringLiteral("Desconto Total: R$ ") + ValorDesconto.ToBR(2, true));
    lblLiquido->setText(QStringLiteral("Valor Liquido: R$ ") + ValorLiquido.ToBR(2, true));
}

void TFrmCadPedidoVenda::Recalcular()
{
    const int tabela = QryPedido->FieldByName(QStringLiteral("TABELA")).AsInteger();
    if (tabela <= 0) {
        MsgInformacao(QStringLiteral("Não há tabela de preço informada."));
        return;
    }
    // the question before the act: an act never waits on the person
    if (!ExibirAviso(QStringLiteral("PERGUNTA: ") + Usuario->Nome(), QStringLiteral("ATENÇÃO"),
                     QStringLiteral("Deseja refazer todos os valores?"), QStringLiteral("PERGUNTA"), QString()))
        return;
    {
        const TAtoEmCurso ato = PodeGravar();
        if (!ato)
            return;
        // the line being typed goes in first; then every line the table prices, at its price, and
        // the order's totals, or none of it
        if (Editando(QryPedidoItens))
            QryPedidoItens->Post();
        TTransacaoRotina t;
        // The EXISTS keeps lines the table does not list at their present price; without it the
        // subselect would give null and wipe VLR_UNIT. The table code is bound twice, as T1 and
        // T2, and both must be the same.
        ConexaoPrincipal()->ExecSQL(
            QStringLiteral("UPDATE PEDIDOS_ITENS I SET I.VLR_UNIT = (SELECT T.PRC_VENDA FROM TPRECO_REFERENCIAS T WHERE "
                           "T.CODIGO = :T1 AND T.REFERENCIA = UPPER(TRIM(I.REFERENCIA))) WHERE I.CODIGO = :C AND EXISTS "
                           "(SELECT 1 FROM TPRECO_REFERENCIAS T WHERE T.CODIGO = :T2 AND T.REFERENCIA = UPPER(TRIM(I.REFERENCIA)))"),
            {{QStringLiteral("T1"), tabela}, {QStringLiteral("T2"), tabela}, {QStringLiteral("C"), CodigoPedido()}});
        // The direct UPDATE does not go through the item query, so AfterPost does not fire and the
        // recalculation has to be called here, before the commit.
        CalcularPedido();
        t.Commit();
    }
    ExibirAviso(QStringLiteral("AVISO"), QString(), QStringLiteral("Recalculo efetuado com sucesso"), QString(),
                QStringLiteral("OK"));
}

// Gate to the items: client and payment method must be filled in, the act granted and the header
// saved. The act is returned so that the caller's item writes continue under the one that saved
// the header; an empty result means stop, with a missing field already reported and focused.
TAtoEmCurso TFrmCadPedidoVenda::EntrarItens()
{
    if (QryPedido->FieldByName(QStringLiteral("CLIENTE")).AsInteger() <= 0) {
        MsgInformacao(QStringLiteral("Campo Cliente é obrigatório"));
        EditCliente->setFocus();
        return {};
    }
    if (QryPedido->FieldByName(QStringLiteral("FORMAPAGTO")).AsInteger() <= 0) {
        MsgInformacao(QStringLiteral("Campo Forma de Pagamento é obrigatório"));
        EditPagamento->setFocus();
        return {};
    }
    TAtoEmCurso ato = PodeGravar();
    if (!ato)
        return {};
    GravarPedido();
    return ato;
}

bool TFrmCadPedidoVenda::ValidarPedido()
{
    // EntrarItens makes the same two tests, so in this branch it shows the message, focuses the
    // field and returns an empty act, which becomes false.
    if (QryPedido->FieldByName(QStringLiteral("CLIENTE")).AsInteger() <= 0 ||
        QryPedido->FieldByName(QStringLiteral("FORMAPAGTO")).AsInteger() <= 0)
        return static_cast<bool>(EntrarItens());
    // A header that was not saved has no row to delete; cancelling the insert is enough. The
    // dialog closes here, and false tells Finalizar to stop.
    if (CodigoPedido() == 0) {
        MsgInformacao(QStringLiteral("Não a Produto a venda será excluida"));
        QryPedido->Cancel();
        accept();
        return false;
    }
    // Here the header is already stored, so an order without items has to be deleted from the
    // database and not just cancelled.
    if (!QryPedidoItens->Active() || QryPedidoItens->IsEmpty()) {
        MsgInformacao(QStringLiteral("Não a Produto a venda será excluida"));
        ExcluirPedido();
        accept();
        return false;
    }
    return true;
}

// The code is read first because cancelling or closing the query loses it. Items go before the
// header, in one transaction, so no lines are left behind without their order. If the act is
// refused nothing is deleted, but the query is still closed.
void TFrmCadPedidoVenda::ExcluirPedido()
{
    const int codigo = CodigoPedido();
    if (Editando(QryPedido))
        QryPedido->Cancel();
    // the order left without items goes as it came: by the order's own act
    if (const TAtoEmCurso ato = PodeGravar()) {
        TTransacaoRotina t;
        ConexaoPrincipal()->ExecSQL(QStringLiteral("DELETE FROM PEDIDOS_ITENS WHERE CODIGO = :C"), {{QStringLiteral("C"), codigo}});
        ConexaoPrincipal()->ExecSQL(QStringLiteral("DELETE FROM PEDIDOS WHERE CODIGO = :C"), {{QStringLiteral("C"), codigo}});
        t.Commit();
    }
    QryPedido->Close();
}

void TFrmCadPedidoVenda::Finalizar()
{
    if (!ValidarPedido())
        return;
    const TAtoEmCurso ato = PodeGravar();
    if (!ato)
        return;
    // The status display must be taken down on both ways out. The catch does that and rethrows, so
    // the failure still reaches the caller and the dialog stays open, since accept is not reached.
    MostrarStatus(QStringLiteral("Pedido de Venda"), QStringLiteral("Gravando Pedido..."), true);
    try {
        // the item, the header and the totals go in together, or none does
        TTransacaoRotina t;
        if (Editando(QryPedidoItens))
            QryPedidoItens->Post();
        GravarPedido();
        // Posting the item has already recalculated through AfterPost, but before the header was
        // written. This second run lets the procedure see the header as saved.
        CalcularPedido();
        t.Commit();
    } catch (...) {
        MostrarStatus(QString(), QString(), false);
        throw;
    }
    MostrarStatus(QString(), QString(), false);
    accept();
}

// Leaves without saving what is being typed; items already posted stay. A header still in insert
// state is simply cancelled. Otherwise the pending item is cancelled before the header it depends
// on.
void TFrmCadPedidoVenda::Sair()
{
    if (QryPedido->State() == TDataSetState::dsInsert) {
        QryPedido->Cancel();
        reject();
        return;
    }
    if (Editando(QryPedidoItens))
        QryPedidoItens->Cancel();
    if (Editando(QryPedido))
        QryPedido->Cancel();
    // An order left empty is removed when it is saved, still ABERTO and was open for changes. The
    // enabled test spares one opened through Visualizar, and an order in another situation is kept
    // even without items.
    if (CodigoPedido() > 0 && QryPedido->FieldByName(QStringLiteral("SITUACAO")).AsString().trimmed() == u"ABERTO" &&
        (!QryPedidoItens->Active() || QryPedidoItens->IsEmpty()) && GropItens->isEnabled()) {
        MsgInformacao(QStringLiteral("Não a Produto venda sera excluida"));
        ExcluirPedido();
    }
    reject();
}

void TFrmCadPedidoVenda::keyPressEvent(QKeyEvent* e)
{
    // QDialog's own handling of Escape would reject the dialog at once. Going through the button
    // runs Sair, with its cancelling and its removal of empty orders.
    if (e->key() == Qt::Key_Escape) {
        PnlSair->click();
        return;
    }
    if (e->key() == Qt::Key_F3) {
        if (PnlFinalizar->isEnabled())
            PnlFinalizar->click();
        return;
    }
    if (e->key() == Qt::Key_Delete && (e->modifiers() & Qt::ControlModifier) && QryPedidoItens->Active() &&
        !QryPedidoItens->IsEmpty()) {
        // The question comes before the act is started, as in Recalcular, so the act is not held
        // while the user decides.
        if (ExibirPergunta(QStringLiteral("Excluir"), QString(), QStringLiteral("Excluir o item?"), QStringLiteral("EXCLUIR"),
                           QString()))
            ExecutarAcao([this] {
                // a write of the order like any other: its right, in its act
                const TAtoEmCurso ato = PodeGravar();
                // Deleting through the query fires AfterDelete, which recalculates the order; a
                // direct DELETE statement would leave the totals as they were.
                if (ato)
                    QryPedidoItens->Delete();
            });
        return;
    }
    QDialog::keyPressEvent(e);
}
