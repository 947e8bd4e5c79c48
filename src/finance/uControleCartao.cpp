/*
 * Lists the current company's card receivables on two pages, open and settled, and hands the
 * selected row to a dialog that settles or reverses it. Both lists come from one SQL text that
 * differs in the QUITADO value, and each takes the company at the moment it opens. Baixar and
 * Estornar go through AbrirDialogo, which checks the list and the user's right, opens
 * TFrmBaixarCartao on the row's CODIGO and passes AtualizarListas as the step that follows.
 * FormCreate must open the queries before either action can find a row.
 */
#include "uControleCartao.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "App.SQL.h"
#include "CatalogoAtos.h"
#include "Classe.Sistema.h"
#include "CrvQuery.h"
#include "uAdministracao.h"
#include "uBaixarCartao.h"
#include "uFinComum.h"

TFrmControleCartao::TFrmControleCartao(QWidget* parent) : TFrmBaseHeranca(parent)
{
    PrepararJanela(this, QStringLiteral("Controle de Cartão de Credito e Debito"));
    // Creates a closed, read-only query owned by the form; rows are changed through the dialog,
    // not in these lists.
    auto consulta = [this](const char* nome, const QString& sql) {
        auto* q = new TCrvQuery(ConexaoPrincipal(), this);
        q->setObjectName(QLatin1String(nome));
        q->SetSQL(sql);
        q->ReadOnly = true;
        return q;
    };
    // Kept to the current company: the dialog only opens rows of it.
    const QString base = QStringLiteral("SELECT * FROM VIEW_FIN_CARTAO WHERE QUITADO = '%1' AND EMPRESA = :EMPRESA AND "
                                        "ESPECIE IN ('CARTAO DEBITO','CARTAO CREDITO') ORDER BY VENCIMENTO DESC");
    // arg fills %1 with one of two fixed words, while :EMPRESA stays a query parameter to be set
    // at opening.
    QryCartaoBaixar = consulta("QryCartaoBaixar", base.arg(QStringLiteral("NAO")));
    QryCartaoBaixados = consulta("QryCartaoBaixados", base.arg(QStringLiteral("SIM")));
    QryBandeira = consulta("QryBandeira", QStringLiteral("SELECT * FROM CAD_BANDEIRACARTAO"));
    // Set at each opening rather than once, so a reopened list follows the company current at that
    // time. Without it the parameter would have no value when FormCreate or AtualizarListas calls
    // Open.
    for (TCrvQuery* q : {QryCartaoBaixar, QryCartaoBaixados})
        q->BeforeOpen = [](TCrvQuery& ds) { ds.ParamByName(QStringLiteral("EMPRESA")).SetAsInteger(Sistema->Empresa()); };
    DefinirColunas(QryCartaoBaixar, {{"NOTAFISCAL", "Nota Nº"}, {"DATA", "Data Venda"}, {"DOCUMENTO", "Número"},
                                     {"CARTAO_NSU", "NSU"}, {"CARTAO_BANDEIRA", "Bandeira"}, {"CARTAO_TIPO", "Tipo"},
                                     {"HISTORICO", "Histórico"}, {"VENCIMENTO", "Vencimento"},
                                     {"DESPESAS_CARTAO_VALOR", "Tarifa"}, {"VALOR", "Total"}});
    // The settled list ends with the payment date and the amount received, where the open one ends
    // with the amount due.
    DefinirColunas(QryCartaoBaixados, {{"NOTAFISCAL", "Nota Nº"}, {"DATA", "Data Venda"}, {"DOCUMENTO", "Número"},
                                       {"CARTAO_NSU", "NSU"}, {"CARTAO_BANDEIRA", "Bandeira"}, {"CARTAO_TIPO", "Tipo"},
                                       {"HISTORICO", "Histórico"}, {"VENCIMENTO", "Vencimento"},
                                       {"DESPESAS_CARTAO_VALOR", "Tarifa"}, {"DATA_PAGTO", "Recebimento"},
                                       {"VALOR_PAGO", "Valor Recebido"}});

    auto* corpo = new QWidget(this);
    auto* lc = new QHBoxLayout(corpo);
    auto* lateral = new QVBoxLayout;
    btnCartao = new QPushButton(QStringLiteral("Cartão"), corpo);
    btnCartao->setObjectName(QStringLiteral("btnCartao"));
    btnHistorico = new QPushButton(QStringLiteral("Histórico"), corpo);
    btnHistorico->setObjectName(QStringLiteral("btnHistorico"));
    btnSair = new QPushButton(QStringLiteral("Sair | Esc."), corpo);
    btnSair->setObjectName(QStringLiteral("btnSair"));
    lateral->addWidget(btnCartao);
    lateral->addWidget(btnHistorico);
    lateral->addStretch(1);
    lateral->addWidget(btnSair);
    lc->addLayout(lateral);
    PageControl = new QStackedWidget(corpo);
    // Builds one page: a grid with its action button below. The grid and button come in as
    // references to pointers, so the call fills the form's own fields, and the page itself is
    // returned. PageControl must already exist, as it is the page's parent.
    auto pagina = [this](const char* nome, QTableView*& grade, const char* nomeGrade, TCrvQuery* q, QPushButton*& botao,
                         const char* nomeBotao, const QString& texto) {
        auto* w = new QWidget(PageControl);
        w->setObjectName(QLatin1String(nome));
        auto* l = new QVBoxLayout(w);
        grade = GradeSomenteLeitura(w, nomeGrade, q);
        l->addWidget(grade, 1);
        botao = new QPushButton(texto, w);
        botao->setObjectName(QLatin1String(nomeBotao));
        auto* lb = new QHBoxLayout;
        lb->addWidget(botao);
        lb->addStretch(1);
        l->addLayout(lb);
        PageControl->addWidget(w);
        return w;
    };
    TabCarteira = pagina("TabCarteira", GridCarteira, "GridCarteira", QryCartaoBaixar, btnBaixar, "btnBaixar",
                         QStringLiteral("Baixar"));
    TabHistorico = pagina("TabHistorico", GridHistorico, "GridHistorico", QryCartaoBaixados, btnEstornar, "btnEstornar",
                          QStringLiteral("Estornar"));
    lc->addWidget(PageControl, 1);
    LayoutPrincipal->addWidget(corpo, 1);

    // Switching pages just changes what is visible; the lists are not read again.
    connect(btnCartao, &QPushButton::clicked, this, [this] { PageControl->setCurrentWidget(TabCarteira); });
    connect(btnHistorico, &QPushButton::clicked, this, [this] { PageControl->setCurrentWidget(TabHistorico); });
    connect(btnSair, &QPushButton::clicked, this, [this] { SairTela(this); });
    connect(btnBaixar, &QPushButton::clicked, this, [this] { ExecutarAcao([this] { Baixar(); }); });
    connect(btnEstornar, &QPushButton::clicked, this, [this] { ExecutarAcao([this] { Estornar(); }); });
}

// The grids and the queries are both freed by Qt as children of the form after this body, so the
// grids let go of their models first.
TFrmControleCartao::~TFrmControleCartao()
{
    GridCarteira->setModel(nullptr);
    GridHistorico->setModel(nullptr);
}

void TFrmControleCartao::FormCreate()
{
    // Both lists are opened at once, so the hidden page is ready when the user switches to it.
    PageControl->setCurrentWidget(TabCarteira);
    QryBandeira->Open();
    QryCartaoBaixar->Open();
    QryCartaoBaixados->Open();
}

// Reloads both lists because one action changes both: a settled row goes from QUITADO 'NAO' to
// 'SIM', so it leaves the first list and enters the second, and a reversal does the opposite.
// Closing first makes Open run the query again.
void TFrmControleCartao::AtualizarListas()
{
    for (TCrvQuery* q : {QryCartaoBaixar, QryCartaoBaixados}) {
        q->Close();
        q->Open();
    }
}

// The flag must match the list: true with the open rows, false with the settled ones, since it
// picks both the right that is asked for and what the dialog does. The right is tested last, so a
// closed or empty list ends the call without asking for it.
void TFrmControleCartao::AbrirDialogo(TCrvQuery* lista, bool baixar)
{
    // asked before the window opens, and again by the settlement or reversal itself
    if (!lista->Active() || lista->IsEmpty() || !ExigirDireitoAto(baixar ? TAto::BaixaCartao : TAto::EstornoCartao))
        return;
    auto* d = new TFrmBaixarCartao(this);
    // Copied out of the current row now, so the dialog's key does not depend on where the list
    // stands later.
    const int codigo = lista->FieldByName(QStringLiteral("CODIGO")).AsInteger();
    // The first lambda captures the local variables by reference, so it has to run before this
    // function returns. The second holds just the form and may run later.
    MostrarEDescartar(d, [&] { d->Abrir(codigo, baixar); }, [this] { AtualizarListas(); });
}

// Pairs the open list with settling; Estornar below pairs the settled list with reversing.
void TFrmControleCartao::Baixar() { AbrirDialogo(QryCartaoBaixar, true); }
void TFrmControleCartao::Estornar() { AbrirDialogo(QryCartaoBaixados, false); }

bool TFrmControleCartao::FormKeyDown(QKeyEvent* evento, QWidget*)
{
    // Escape acts as a click on btnSair; other keys are reported as not handled.
    if (evento->key() == Qt::Key_Escape) {
        btnSair->click();
        return true;
    }
    return false;
}
