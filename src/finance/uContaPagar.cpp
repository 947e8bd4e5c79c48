/*
 * Lists the company's unpaid and paid rows of FIN_CTAPAGAR on two pages and opens the windows that
 * add, edit, settle, reverse or show one of them. The constructor builds queries, widgets and
 * signal links; FormCreate then fills the supplier list and opens both grids. Pesquisar is the
 * centre: page changes call it, and the supplier fields and child windows receive it as their
 * refresh callback. It rebuilds both queries from the checkbox and the chosen supplier. Child
 * windows get the CODIGO of the row the matching query stands on, or 0 when there is none.
 */
#include "uContaPagar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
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
#include "uAdministracao.h"
#include "uCtaPagarBaixas.h"
#include "uBaseDados.h"
#include "uFinComum.h"
#include "uIncluirCtaPagar.h"


TFrmContaPagar::TFrmContaPagar(QWidget* parent) : TFrmBaseHeranca(parent)
{
    PrepararJanela(this, QStringLiteral(" Contas a Pagar - Baixar Pagamento de Fornecedor"));
    // Every query made here is a child of the form, so Qt frees it with the form. They are
    // read-only because payables are changed in the windows opened from this screen, not in its
    // grids.
    auto consulta = [this](const char* nome, const QString& sql) {
        auto* q = new TCrvQuery(ConexaoPrincipal(), this);
        q->setObjectName(QLatin1String(nome));
        q->SetSQL(sql);
        q->ReadOnly = true;
        return q;
    };
    QryCtaPagar = consulta("QryCtaPagar", QStringLiteral("SELECT * FROM FIN_CTAPAGAR WHERE QUITADO = 'NAO' AND "
                                                         "EMPRESA=:EMPRESA ORDER BY VENCIMENTO DESC"));
    QryCtaHistorico = consulta("QryCtaHistorico", QStringLiteral("SELECT * FROM FIN_CTAPAGAR WHERE QUITADO = 'SIM' AND "
                                                                 "EMPRESA=:EMPRESA ORDER BY DATA_PAGTO DESC"));
    // The UNION adds a made-up row with code 0, built from RDB$DATABASE, Firebird's one-row system
    // table. FormShow selects it by that 0 and Pesquisar reads 0 as "no supplier filter", so the
    // value must stay the same in all three places.
    QryFornecedor = consulta("QryFornecedor",
                             QStringLiteral("SELECT CODIGO, NOME, EMAIL, ATIVO FROM( SELECT PE.CODIGO, (PE.NOME||' | '|| "
                                            "CPF_CNPJ) as NOME, PE.EMAIL, PE.ATIVO FROM CAD_FORNECEDOR PE UNION SELECT (0) AS "
                                            "CODIGO, ('<Todas os Fornecedores') AS NOME,'' as EMAIL, 'SIM' as CLI from "
                                            "RDB$DataBase ) where CODIGO>=0 order by NOME"));
    // EMPRESA is filled at each open, not once, because Pesquisar replaces the SQL text and does
    // not set this parameter itself. A change in Sistema->Empresa() is therefore picked up the
    // next time a list opens.
    for (TCrvQuery* q : {QryCtaPagar, QryCtaHistorico})
        q->BeforeOpen = [](TCrvQuery& ds) { ds.ParamByName(QStringLiteral("EMPRESA")).SetAsInteger(Sistema->Empresa()); };
    DefinirColunas(QryCtaPagar, {{"CODIGO", "Código"}, {"NOTAFISCAL", "Nota Nº"}, {"DATA", "Data"}, {"DOCUMENTO", "Número"},
                                 {"HISTORICO", "Histórico"}, {"VENCIMENTO", "Vencimento"}, {"VALOR", "Total"}});
    // CODIGO is not among these columns, yet AbrirBaixa reads it from this query to reverse or
    // show a payable, so the SELECT must keep returning it.
    DefinirColunas(QryCtaHistorico, {{"NOTAFISCAL", "Nota Nº"}, {"DATA", "Data Compra"}, {"DOCUMENTO", "Número"},
                                     {"VENCIMENTO", "Vencimento"}, {"VALOR", "Total"}, {"DATA_PAGTO", "Data Pag."},
                                     {"DESCONTOVALOR", "Desconto"}, {"DESPESAS_JUROS", "Juros"}, {"DESPESAS_MULTA", "Multa"},
                                     {"DESPESAS_TOTAL", "Total Outros"}, {"VALOR_PAGO", "Valor Pago"}, {"QUITADO", "Quitado"}});

    auto* corpo = new QWidget(this);
    auto* lc = new QVBoxLayout(corpo);
    auto* topo = new QHBoxLayout;
    chkTodos = new QCheckBox(QStringLiteral("Todos os Fornecedores"), corpo);
    chkTodos->setObjectName(QStringLiteral("chkTodos"));
    chkTodos->setChecked(true);
    Edit1 = new QLineEdit(corpo);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setFixedWidth(90);
    cbFornecedor = new QComboBox(corpo);
    cbFornecedor->setObjectName(QStringLiteral("cbFornecedor"));
    topo->addWidget(chkTodos);
    topo->addWidget(Edit1);
    topo->addWidget(cbFornecedor, 1);
    lc->addLayout(topo);
    auto* meio = new QHBoxLayout;
    auto* lateral = new QVBoxLayout;
    btnCarteira = BotaoFinanceiro(corpo, "btnCarteira", QStringLiteral("Carteira"));
    btnHistoricoBaixa = BotaoFinanceiro(corpo, "btnHistoricoBaixa", QStringLiteral("Histórico de"));
    btnSair = BotaoFinanceiro(corpo, "btnSair", QStringLiteral("Sair | Esc."));
    lateral->addWidget(btnCarteira);
    lateral->addWidget(btnHistoricoBaixa);
    lateral->addStretch(1);
    lateral->addWidget(btnSair);
    meio->addLayout(lateral);
    PageControl = new QStackedWidget(corpo);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    // The order of these two pages matters: MostrarPagina addresses them by index, 0 for the open
    // payables and 1 for the settled ones.
    TabCarteira = PaginaGrade(PageControl, "TabCarteira", GridCarteira, "GridCarteira", QryCtaPagar);
    TabHistorico = PaginaGrade(PageControl, "TabHistorico", GridHistorico, "GridHistorico", QryCtaHistorico);
    meio->addWidget(PageControl, 1);
    lc->addLayout(meio, 1);
    // Fills in the five action button pointers, so it has to run before the connect calls below
    // use them.
    lc->addLayout(LinhaAcoesTitulos(corpo, plIncluir, plEditar, plBaixar, plEstornar, plVisualizar));
    LayoutPrincipal->addWidget(corpo, 1);

    // A code that is not a whole number (empty included) reads as 0: every supplier.
    LigarCodigoEscolha(Edit1, cbFornecedor, m_sincronizando, [this] { Pesquisar(); });
    connect(btnCarteira, &QPushButton::clicked, this, [this] { MostrarPagina(0); });
    connect(btnHistoricoBaixa, &QPushButton::clicked, this, [this] { MostrarPagina(1); });
    connect(btnSair, &QPushButton::clicked, this, [this] { SairTela(this); });
    connect(plIncluir, &QPushButton::clicked, this, [this] { ExecutarAcao([this] { Incluir(); }); });
    connect(plEditar, &QPushButton::clicked, this, [this] { ExecutarAcao([this] { Editar(); }); });
    connect(plBaixar, &QPushButton::clicked, this, [this] { ExecutarAcao([this] { Baixar(); }); });
    connect(plEstornar, &QPushButton::clicked, this, [this] { ExecutarAcao([this] { Estornar(); }); });
    connect(plVisualizar, &QPushButton::clicked, this, [this] { ExecutarAcao([this] { Visualizar(); }); });
}

TFrmContaPagar::~TFrmContaPagar()
{
    // This body runs before Qt deletes the form's children, which include both the queries and the
    // grids. Detaching the grids first means neither view still holds a model while those objects
    // are destroyed.
    GridCarteira->setModel(nullptr);
    GridHistorico->setModel(nullptr);
}

void TFrmContaPagar::FormCreate()
{
    PageControl->setCurrentWidget(TabCarteira);
    btnHistoricoBaixa->setText(QStringLiteral("Histórico de\rBaixa"));
    QryFornecedor->Open();
    // The flag, which the constructor also hands to LigarCodigoEscolha, marks selection changes
    // made while loading as the program's own and not a user's pick.
    m_sincronizando = true;
    CarregarEscolha(cbFornecedor, *QryFornecedor, "NOME", "CODIGO");
    m_sincronizando = false;
    // Both queries still carry the constructor's SQL, which has no supplier condition, so the
    // first lists cover every supplier.
    QryCtaPagar->Open();
    QryCtaHistorico->Open();
}

void TFrmContaPagar::FormShow()
{
    TFrmBaseHeranca::FormShow();
    m_sincronizando = true;
    // findData gives -1 if no entry has code 0; FornecedorSelecionado then still answers 0, so the
    // meaning stays "every supplier".
    cbFornecedor->setCurrentIndex(cbFornecedor->findData(0));
    m_sincronizando = false;
}

int TFrmContaPagar::FornecedorSelecionado() const
{
    return cbFornecedor->currentIndex() >= 0 ? cbFornecedor->currentData().toInt() : 0;
}

// Rebuilds both lists, whichever page is visible. With the checkbox clear and supplier 12 chosen,
// each query gains "AND FORNECEDOR = :ID_FORNECEDOR" with 12; with the box ticked, or supplier 0,
// the condition is left out.
void TFrmContaPagar::Pesquisar()
{
    const bool filtrar = !chkTodos->isChecked() && FornecedorSelecionado() != 0;
    auto montar = [&](TCrvQuery* q, const QString& quitado, const QString& ordem) {
        q->Close();
        QStringList sql{QStringLiteral("SELECT * FROM FIN_CTAPAGAR"), QStringLiteral("WHERE"), QStringLiteral("QUITADO = :QUITADO")};
        if (filtrar)
            sql << QStringLiteral("AND") << QStringLiteral("FORNECEDOR = :ID_FORNECEDOR");
        sql << QStringLiteral("AND EMPRESA=:EMPRESA") << ordem;
        q->SetSQL(sql.join(u'\n'));
        // Values are set after SetSQL because they belong to the new text, and ID_FORNECEDOR is
        // touched only when its placeholder was added above. EMPRESA comes from the BeforeOpen
        // hook.
        q->ParamByName(QStringLiteral("QUITADO")).SetAsString(quitado);
        if (filtrar)
            q->ParamByName(QStringLiteral("ID_FORNECEDOR")).SetAsInteger(FornecedorSelecionado());
        q->Open();
    };
    montar(QryCtaPagar, QStringLiteral("NAO"), QStringLiteral("ORDER BY VENCIMENTO DESC"));
    montar(QryCtaHistorico, QStringLiteral("SIM"), QStringLiteral("ORDER BY DATA_PAGTO DESC"));
}

void TFrmContaPagar::MostrarPagina(int pagina)
{
    // One row per page, with columns in the order of the botoes list below; reordering one
    // requires reordering the other. Page 1 gives {false, false, false, true, true}: only
    // reversing and viewing are enabled. The index is not checked, so callers must pass 0 or 1.
    static const bool acoes[2][5] = {{true, true, true, false, true}, {false, false, false, true, true}};
    const QList<QPushButton*> botoes{plIncluir, plEditar, plBaixar, plEstornar, plVisualizar};
    for (int i = 0; i < botoes.size(); ++i)
        botoes[i]->setEnabled(acoes[pagina][i]);
    PageControl->setCurrentIndex(pagina);
    ExecutarAcao([this] { Pesquisar(); });
}

void TFrmContaPagar::AbrirInclusao(bool incluir)
{
    auto* janela = new TFrmIncluirCtaPagar(this);
    // The current row is taken from the open payables, even for an inclusion, and becomes 0 when
    // that list is closed or empty.
    const int atual = QryCtaPagar->Active() && !QryCtaPagar->IsEmpty()
                          ? QryCtaPagar->FieldByName(QStringLiteral("CODIGO")).AsInteger()
                          : 0;
    // The first lambda holds janela and atual by reference, so it is valid only while this method
    // is running.
    MostrarEDescartar(
        janela, [&] { incluir ? janela->Incluir(atual, FornecedorSelecionado()) : janela->Editar(atual); },
        [this] { Pesquisar(); });
}

void TFrmContaPagar::Incluir()
{
    if (!Permitido(TDireito::Incluir))
        return;
    AbrirInclusao(true);
}
void TFrmContaPagar::Editar()
{
    if (!Permitido(TDireito::Editar))
        return;
    AbrirInclusao(false);
}

void TFrmContaPagar::AbrirBaixa(TModoBaixa modo, TCrvQuery* origem)
{
    // Settling and reversing need the user to have an open cash register, which a result of 0
    // denies; viewing is exempt.
    if (modo != TModoBaixa::Visualizar && CaixaAbertoUsuario() == 0) {
        MsgInformacao(QStringLiteral("Usuário não esta com caixa aberto"));
        return;
    }
    // An empty list opens the window on no payable; its settlement then stops at the document check.
    const int codigo = origem->Active() && !origem->IsEmpty() ? origem->FieldByName(QStringLiteral("CODIGO")).AsInteger() : 0;
    auto* janela = new TFrmCtaPagarBaixas(this);
    MostrarEDescartar(janela, [&] { janela->Abrir(codigo, modo); }, [this] { Pesquisar(); });
}

void TFrmContaPagar::Baixar()
{
    if (!Permitido(TDireito::Editar))
        return;
    AbrirBaixa(TModoBaixa::Baixar, QryCtaPagar);
}
void TFrmContaPagar::Estornar()
{
    // Reversing a payment asks for the Excluir right, whereas settling one asks only for Editar.
    if (!Permitido(TDireito::Excluir))
        return;
    AbrirBaixa(TModoBaixa::Estornar, QryCtaHistorico);
}

void TFrmContaPagar::Visualizar()
{
    // The visible page decides which query supplies the row, so the window shows the payable the
    // user is looking at.
    AbrirBaixa(TModoBaixa::Visualizar, PageControl->currentWidget() == TabCarteira ? QryCtaPagar : QryCtaHistorico);
}

bool TFrmContaPagar::FormKeyDown(QKeyEvent* evento, QWidget*)
{
    // Esc goes through the button's click, so key and mouse share one exit path; other keys return
    // false as not handled.
    if (evento->key() == Qt::Key_Escape) {
        btnSair->click();
        return true;
    }
    return false;
}
