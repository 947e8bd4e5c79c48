/*
 * Shows one customer's open receivables, settled receivables and bought products on three pages,
 * and opens the windows that add, settle, reverse or show a receivable. The constructor prepares
 * fixed SQL with company and customer parameters, and FormCreate loads the customers but leaves
 * none chosen, so the three lists start closed. Pesquisar is the only place that fills the
 * parameters and opens them; it runs on page changes and is passed as the refresh callback to the
 * customer fields and child windows. Actions take CODIGO from the current row of the query that
 * matches their purpose.
 */
#include "uContaReceber.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "App.Mensagens.h"
#include "App.SQL.h"
#include "Classe.Sistema.h"
#include "CrvQuery.h"
#include "VendaQueConta.h"
#include "uAdministracao.h"
#include "uCtaReceberBaixas.h"
#include "uBaseDados.h"
#include "uFinComum.h"
#include "uIncluirCtaReceber.h"


TFrmContaReceber::TFrmContaReceber(QWidget* parent) : TFrmBaseHeranca(parent)
{
    PrepararJanela(this, QStringLiteral("Contas a Receber - Recebimento de Titulos"));
    // The form owns each query as its Qt parent. They are read-only since receivables are changed
    // in the child windows, not in the grids.
    auto consulta = [this](const char* nome, const QString& sql) {
        auto* q = new TCrvQuery(ConexaoPrincipal(), this);
        q->setObjectName(QLatin1String(nome));
        q->SetSQL(sql);
        q->ReadOnly = true;
        return q;
    };
    // Card receivables are kept out of the open list only; the settled query below has no such
    // condition. In SQL a null ESPECIE also fails the <> test, so those rows do not appear here
    // either.
    QryCtaReceber = consulta("QryCtaReceber",
                             QStringLiteral("SELECT * FROM FIN_CTARECEBER WHERE QUITADO = 'NAO' AND EMPRESA=:EMPRESA AND "
                                            "CLIENTE=:IDCLIENTE AND ESPECIE<>'CARTAO' ORDER BY CODIGO"));
    QryCtaHistorico = consulta("QryCtaHistorico", QStringLiteral("SELECT * FROM FIN_CTARECEBER WHERE QUITADO = 'SIM' AND "
                                                                 "EMPRESA=:EMPRESA AND CLIENTE=:IDCLIENTE ORDER BY DATA_PAGTO DESC"));
    // what the customer bought: the documents that count as sales (no cancelled, denied or
    // unissued note), and not the customer's own returns
    QryHistoricoProduto = consulta("QryHistoricoProduto",
                                   QStringLiteral("SELECT I.* FROM VIEW_VENDAITEM I JOIN VENDAS V ON V.CODIGO = I.CODIGO "
                                                  "WHERE I.EMPRESA=:EMPRESA AND I.CLIENTE=:IDCLIENTE AND ") +
                                       CondicaoVendaQueConta(QStringLiteral("V")) + QStringLiteral(" AND ") +
                                       SinalVendaQueConta(QStringLiteral("V")) +
                                       QStringLiteral(" = 1 ORDER BY I.EMISSAO, I.CODIGO, I.ITEM"));
    // COALESCE is needed because joining text with a null gives null in SQL: without it, a
    // customer with no CPF_CNPJ would lose the whole caption, name included.
    QryClientes = consulta("QryClientes",
                           QStringLiteral("SELECT CODIGO, NOME, EMAIL, ATIVO FROM( SELECT PE.CODIGO, (PE.NOME||' | '|| "
                                          "COALESCE(CPF_CNPJ,0)) as NOME, PE.EMAIL, PE.ATIVO FROM CAD_CLIENTES PE ) where "
                                          "CODIGO>=0 order by NOME"));
    DefinirColunas(QryCtaReceber, {{"CODIGO", "Código"}, {"NOTAFISCAL", "Nota Nº"}, {"DATA", "Data"}, {"DOCUMENTO", "Número"},
                                   {"TIPO", "Tipo"}, {"HISTORICO", "Histórico"}, {"VENCIMENTO", "Vencimento"}, {"VALOR", "Total"}});
    // CODIGO has no column here but AbrirBaixa still reads it from this query, so it must remain
    // in the SELECT.
    DefinirColunas(QryCtaHistorico, {{"NOTAFISCAL", "Nota Nº"}, {"DATA", "Data Compra"}, {"DOCUMENTO", "Número"},
                                     {"VENCIMENTO", "Vencimento"}, {"VALOR", "Total"}, {"DATA_PAGTO", "Data Pag."},
                                     {"DESCONTOVALOR", "Desconto"}, {"DESPESAS_JUROS", "Juros"}, {"DESPESAS_MULTA", "Multa"},
                                     {"DESPESAS_TOTAL", "Total Outros"}, {"VALOR_PAGO", "Valor Recebido"}, {"QUITADO", "Quitado"}});
    DefinirColunas(QryHistoricoProduto, {{"PRODUTO", "Cód. Produto"}, {"EMISSAO", "Data Compra"}, {"DESCRICAO", "Produto"},
                                         {"QUANTIDADE", "Qtde"}, {"VLR_UNIT", "Valor Unitário"},
                                         {"VLR_DESCONTO", "Desc. Unitário"}, {"VLR_TOTAL", "Valor Total"}});

    auto* corpo = new QWidget(this);
    auto* lc = new QVBoxLayout(corpo);
    auto* topo = new QHBoxLayout;
    EditCodCliente = new QLineEdit(corpo);
    EditCodCliente->setObjectName(QStringLiteral("EditCodCliente"));
    EditCodCliente->setFixedWidth(90);
    cbClientes = new QComboBox(corpo);
    cbClientes->setObjectName(QStringLiteral("cbClientes"));
    topo->addWidget(new QLabel(QStringLiteral("Cliente"), corpo));
    topo->addWidget(EditCodCliente);
    topo->addWidget(cbClientes, 1);
    lc->addLayout(topo);
    auto* meio = new QHBoxLayout;
    auto* lateral = new QVBoxLayout;
    btnCarteira = BotaoFinanceiro(corpo, "btnCarteira", QStringLiteral("Carteira"));
    btnHistoricoBaixa = BotaoFinanceiro(corpo, "btnHistoricoBaixa", QStringLiteral("Histórico de"));
    btnHistoricoProdutos = BotaoFinanceiro(corpo, "btnHistoricoProdutos", QStringLiteral("Histórico de"));
    btnSair = BotaoFinanceiro(corpo, "btnSair", QStringLiteral("Sair | Esc."));
    lateral->addWidget(btnCarteira);
    lateral->addWidget(btnHistoricoBaixa);
    lateral->addWidget(btnHistoricoProdutos);
    lateral->addStretch(1);
    lateral->addWidget(btnSair);
    meio->addLayout(lateral);
    PageControl = new QStackedWidget(corpo);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    // These pages are addressed by index in MostrarPagina: 0 open, 1 settled, 2 products. Changing
    // their order means changing the button links and the table of enabled actions too.
    TabCarteira = PaginaGrade(PageControl, "TabCarteira", GridCarteira, "GridCarteira", QryCtaReceber);
    TabHistorico = PaginaGrade(PageControl, "TabHistorico", GridHistorico, "GridHistorico", QryCtaHistorico);
    TabHistoricoProduto = PaginaGrade(PageControl, "TabHistoricoProduto", GridProdutos, "GridProdutos", QryHistoricoProduto);
    meio->addWidget(PageControl, 1);
    lc->addLayout(meio, 1);
    // Sets the action button pointers that the connect calls further down depend on.
    lc->addLayout(LinhaAcoesTitulos(corpo, plIncluir, plEditar, plBaixar, plEstornar, plVisualizar));
    LayoutPrincipal->addWidget(corpo, 1);

    // The code field and the customer list are tied together here, with Pesquisar as the callback
    // and m_sincronizando as the flag that FormCreate raises while it fills the list.
    LigarCodigoEscolha(EditCodCliente, cbClientes, m_sincronizando, [this] { Pesquisar(); });
    connect(btnCarteira, &QPushButton::clicked, this, [this] { MostrarPagina(0); });
    connect(btnHistoricoBaixa, &QPushButton::clicked, this, [this] { MostrarPagina(1); });
    connect(btnHistoricoProdutos, &QPushButton::clicked, this, [this] { MostrarPagina(2); });
    connect(btnSair, &QPushButton::clicked, this, [this] { SairTela(this); });
    connect(plIncluir, &QPushButton::clicked, this, [this] { ExecutarAcao([this] { Incluir(); }); });
    connect(plBaixar, &QPushButton::clicked, this, [this] { ExecutarAcao([this] { Baixar(); }); });
    connect(plEstornar, &QPushButton::clicked, this, [this] { ExecutarAcao([this] { Estornar(); }); });
    connect(plVisualizar, &QPushButton::clicked, this, [this] { ExecutarAcao([this] { Visualizar(); }); });
}

TFrmContaReceber::~TFrmContaReceber()
{
    // The queries and grids are children of the form and are deleted after this body ends, so the
    // views drop their models first.
    for (QTableView* g : {GridCarteira, GridHistorico, GridProdutos})
        g->setModel(nullptr);
}

void TFrmContaReceber::FormCreate()
{
    btnHistoricoBaixa->setText(QStringLiteral("Histórico de\rBaixa"));
    btnHistoricoProdutos->setText(QStringLiteral("Histórico de\rProdutos"));
    QryClientes->Open();
    m_sincronizando = true;
    CarregarEscolha(cbClientes, *QryClientes, "NOME", "CODIGO");
    // Clears any selection left by the loading, so ClienteSelecionado answers 0 until a customer
    // is picked. It stays inside the flagged stretch so that this change is not taken for a user's
    // choice.
    cbClientes->setCurrentIndex(-1);
    m_sincronizando = false;
    PageControl->setCurrentWidget(TabCarteira);
}

int TFrmContaReceber::ClienteSelecionado() const
{
    // With no selection the answer is 0, which Pesquisar and Incluir both treat as "no customer".
    return cbClientes->currentIndex() >= 0 ? cbClientes->currentData().toInt() : 0;
}

// Reloads all three lists for the chosen customer, not just the visible one, so they always
// describe the same person. Without a customer it returns before closing anything and the queries
// stay as they are.
void TFrmContaReceber::Pesquisar()
{
    if (ClienteSelecionado() <= 0)
        return;
    // All three are closed before the first is reopened, so if one fails to open, the later ones
    // are left closed instead of still holding the previous customer's rows.
    for (TCrvQuery* q : {QryCtaReceber, QryCtaHistorico, QryHistoricoProduto})
        q->Close();
    for (TCrvQuery* q : {QryCtaReceber, QryCtaHistorico, QryHistoricoProduto}) {
        // The company is read again on each search, so the lists follow the current value of
        // Sistema->Empresa().
        q->ParamByName(QStringLiteral("EMPRESA")).SetAsInteger(Sistema->Empresa());
        q->ParamByName(QStringLiteral("IDCLIENTE")).SetAsInteger(ClienteSelecionado());
        q->Open();
    }
}

void TFrmContaReceber::MostrarPagina(int pagina)
{
    // Rows are pages and columns follow the botoes list below. The empty third row is zero-filled,
    // so page 2 disables all five buttons: products bought are for reading only. Callers must pass
    // 0, 1 or 2, since the index is not checked.
    static const bool acoes[3][5] = {{true, true, true, false, true}, {false, false, false, true, true}, {}};
    const QList<QPushButton*> botoes{plIncluir, plEditar, plBaixar, plEstornar, plVisualizar};
    for (int i = 0; i < botoes.size(); ++i)
        botoes[i]->setEnabled(acoes[pagina][i]);
    PageControl->setCurrentIndex(pagina);
    // Changing page also refreshes the data, through the same wrapper the action buttons use.
    ExecutarAcao([this] { Pesquisar(); });
}

void TFrmContaReceber::Incluir()
{
    if (!Permitido(TDireito::Incluir))
        return;
    // A receivable must belong to a customer, so the window is not created without one; focus goes
    // to the list where the choice is missing.
    if (ClienteSelecionado() < 1 || cbClientes->currentText().isEmpty()) {
        MsgMensagem(QStringLiteral("Selecione um cliente primeiro!"));
        cbClientes->setFocus();
        return;
    }
    auto* janela = new TFrmIncluirCtaReceber(this);
    // Code of the current open receivable, or 0 when the list was never opened or has no rows.
    const int atual = QryCtaReceber->Active() && !QryCtaReceber->IsEmpty()
                          ? QryCtaReceber->FieldByName(QStringLiteral("CODIGO")).AsInteger()
                          : 0;
    // The customer code comes from the text field, not from the list checked above, so this relies
    // on the two being kept in step. Text such as " 57 " gives 57, and text that is not a whole
    // number gives 0. The first lambda borrows local variables by reference and must not outlive
    // this call.
    MostrarEDescartar(
        janela, [&] { janela->Incluir(atual, EditCodCliente->text().trimmed().toInt()); }, [this] { Pesquisar(); });
}

void TFrmContaReceber::AbrirBaixa(TModoBaixa modo, TCrvQuery* origem)
{
    // The register check comes before the row check, so a user without an open register gets the
    // message even when the list is empty.
    if (modo != TModoBaixa::Visualizar && CaixaAbertoUsuario() == 0) {
        MsgInformacao(QStringLiteral("Usuário não esta com caixa aberto"));
        return;
    }
    // Nothing to act on: before a customer is chosen the query is closed, and a customer may have
    // no rows. No window is opened in either case.
    if (!origem->Active() || origem->IsEmpty())
        return;
    auto* janela = new TFrmCtaReceberBaixas(this);
    // Handed over before Abrir runs, so the window already has the customer's caption when it
    // loads the receivable.
    janela->TextoCliente = cbClientes->currentText();
    const int codigo = origem->FieldByName(QStringLiteral("CODIGO")).AsInteger();
    MostrarEDescartar(janela, [&] { janela->Abrir(codigo, modo); }, [this] { Pesquisar(); });
}

void TFrmContaReceber::Baixar()
{
    if (!Permitido(TDireito::Editar))
        return;
    // Settling works on the open list whatever page is showing, just as Estornar works on the
    // settled one; MostrarPagina enables each button only on its own page.
    AbrirBaixa(TModoBaixa::Baixar, QryCtaReceber);
}
void TFrmContaReceber::Estornar()
{
    // Undoing a receipt requires the Excluir right, a different one from the Editar right that
    // Baixar asks for.
    if (!Permitido(TDireito::Excluir))
        return;
    AbrirBaixa(TModoBaixa::Estornar, QryCtaHistorico);
}

void TFrmContaReceber::Visualizar()
{
    // Every page other than the open one falls to the settled query; the product page would too,
    // but its view button is disabled by MostrarPagina.
    AbrirBaixa(TModoBaixa::Visualizar, PageControl->currentWidget() == TabCarteira ? QryCtaReceber : QryCtaHistorico);
}

bool TFrmContaReceber::FormKeyDown(QKeyEvent* evento, QWidget*)
{
    // Esc triggers the exit button, and true reports the key as handled; other keys get false.
    if (evento->key() == Qt::Key_Escape) {
        btnSair->click();
        return true;
    }
    return false;
}
