/*
 * Lists sales orders in a grid and runs actions on the one under the cursor. FiltrarPedidos is the
 * hub: it builds the SQL from the period, the status tab, the search text, the sort column in idx
 * and the direction in vOrdem, then reopens QryPedido and sums the totals. OrdenarPor changes idx
 * and vOrdem before calling it, and creating, changing or cancelling an order leads back to it so
 * that the grid is read again. The actions take their order from PedidoSelecionado, where 0 means
 * none. Function keys click the matching buttons, so keyboard and mouse share one path.
 */
#include "uPedidoVenda.h"

#include "FalhaMostrada.h"
#include "NumeroDigitado.h"
#include "RepetirEmConflito.h"

#include <QDate>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTabBar>
#include <QTableView>
#include <QVBoxLayout>

#include "App.Mensagens.h"
#include "CatalogoAtos.h"
#include "App.SQL.h"
#include "Classe.Parametros.h"
#include "Classe.Sistema.h"
#include "CrvQuery.h"
#include "RLPDFFilter.h"
#include "RLReport.h"
#include "uAdministracao.h"
#include "uCadPadidoVenda.h"
#include "uFinComum.h"
#include "uRelatorioPedidoVenda.h"

namespace {
// The position is the column number: the same 0 to 3 serves as idx, as the clicked header section
// and as the index into ordens in FiltrarPedidos. A column that is added or moved has to change in
// both arrays, in ordens and in the DefinirColunas call together.
const char* const kTitulos[] = {"Nº Pedido", "Dt. Emissão", "Cliente", "Total"};
const char* const kColunas[] = {"CODIGO", "DATA", "CLIENTE_NOME", "VLR_TOTAL"};
// Indexed by tab position, so the order must be that of the tabs added in the constructor: tab 1,
// "Faturado", lists the orders whose SITUACAO is FATURADO.
const char* const kSituacoes[] = {"ABERTO", "FATURADO", "CANCELADO"};
} // namespace

TFrmPedidoVendas::TFrmPedidoVendas(QWidget* parent) : TFrmBaseHeranca(parent)
{
    PrepararJanela(this, QStringLiteral("Cadastro de Pedido Venda"));
    QryPedido = new TCrvQuery(ConexaoPrincipal(), this);
    QryPedido->setObjectName(QStringLiteral("QryPedido"));
    QryPedido->ReadOnly = true;
    QryPedidoItens = new TCrvQuery(ConexaoPrincipal(), this);
    QryPedidoItens->setObjectName(QStringLiteral("QryPedidoItens"));
    QryPedidoItens->ReadOnly = true;
    // CODIGO is supplied by the current row of QryPedido through the master link set on the next
    // line.
    QryPedidoItens->SetSQL(QStringLiteral("SELECT * FROM PEDIDOS_ITENS WHERE CODIGO=:CODIGO"));
    QryPedidoItens->SetMasterSource(QryPedido, QStringLiteral("CODIGO"));
    DefinirColunas(QryPedido, {{"CODIGO", "Nº Pedido"}, {"DATA", "Dt. Emissão"}, {"CLIENTE_NOME", "Cliente"}, {"VLR_TOTAL", "Total"}});

    auto* corpo = new QWidget(this);
    auto* lc = new QVBoxLayout(corpo);
    lblEmpresa = new QLabel(corpo);
    lblEmpresa->setObjectName(QStringLiteral("lblEmpresa"));
    lc->addWidget(lblEmpresa);
    auto* filtros = new QHBoxLayout;
    maskInicio = new QLineEdit(corpo);
    maskInicio->setObjectName(QStringLiteral("maskInicio"));
    // The mask checks for digits, not for a real date: 31/02/2024 can be typed. FiltrarPedidos
    // deals with text that is no date.
    maskInicio->setInputMask(QStringLiteral("99/99/0000;_"));
    maskFim = new QLineEdit(corpo);
    maskFim->setObjectName(QStringLiteral("maskFim"));
    maskFim->setInputMask(QStringLiteral("99/99/0000;_"));
    btnFiltrar = BotaoFinanceiro(corpo, "btnFiltrar", QStringLiteral("Filtrar"));
    edtLoc = new QLineEdit(corpo);
    edtLoc->setObjectName(QStringLiteral("edtLoc"));
    edtLoc->setMaxLength(35);
    filtros->addWidget(new QLabel(QStringLiteral("Informe o Período"), corpo));
    filtros->addWidget(maskInicio);
    filtros->addWidget(maskFim);
    filtros->addWidget(btnFiltrar);
    filtros->addWidget(new QLabel(QStringLiteral("F8 | Localizar "), corpo));
    filtros->addWidget(edtLoc, 1);
    lc->addLayout(filtros);
    TabStatus = new QTabBar(corpo);
    TabStatus->setObjectName(QStringLiteral("TabStatus"));
    for (const char* t : {"Aberto", "Faturado", "Cancelado"})
        TabStatus->addTab(QString::fromUtf8(t));
    lc->addWidget(TabStatus);
    GridPedidos = GradeSomenteLeitura(corpo, "GridPedidos", QryPedido);
    lc->addWidget(GridPedidos, 1);
    lblTotal = new QLabel(QStringLiteral("TOTAL  | 0,00"), corpo);
    lblTotal->setObjectName(QStringLiteral("lblTotal"));
    lc->addWidget(lblTotal);
    auto* botoes = new QHBoxLayout;
    btnNovo = BotaoFinanceiro(corpo, "btnNovo", QStringLiteral("F2 | Novo"));
    btnAlterar = BotaoFinanceiro(corpo, "btnAlterar", QStringLiteral("F3 | Alterar"));
    btnCancelar = BotaoFinanceiro(corpo, "btnCancelar", QStringLiteral("F4 | Cancelar"));
    btnAtualizar = BotaoFinanceiro(corpo, "btnAtualizar", QStringLiteral("F5 | Atualizar"));
    btnVisualizar = BotaoFinanceiro(corpo, "btnVisualizar", QStringLiteral("F6 | Vizualizar"));
    btnImprimir = BotaoFinanceiro(corpo, "btnImprimir", QStringLiteral("F7 | Imprimir"));
    btnSair = BotaoFinanceiro(corpo, "btnSair", QStringLiteral("Sair | Esc."));
    for (QPushButton* b : {btnNovo, btnAlterar, btnCancelar, btnAtualizar, btnVisualizar, btnImprimir, btnSair})
        botoes->addWidget(b);
    lc->addLayout(botoes);
    LayoutPrincipal->addWidget(corpo, 1);

    // Connected after the tabs exist, because QTabBar emits currentChanged when its first tab is
    // added and that would run FiltrarPedidos on a half-built window. The two date fields have no
    // connection: a new period takes effect the next time FiltrarPedidos runs, by its button or
    // through another action.
    connect(btnFiltrar, &QPushButton::clicked, this, [this] { ExecutarAcao([this] { FiltrarPedidos(); }); });
    connect(edtLoc, &QLineEdit::textChanged, this, [this] { ExecutarAcao([this] { FiltrarPedidos(); }); });
    connect(TabStatus, &QTabBar::currentChanged, this, [this] { ExecutarAcao([this] { FiltrarPedidos(); }); });
    connect(GridPedidos->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int c) { ExecutarAcao([this, c] { OrdenarPor(c); }); });
    connect(GridPedidos, &QTableView::doubleClicked, this, [this] { ExecutarAcao([this] { Alterar(); }); });
    connect(btnNovo, &QPushButton::clicked, this, [this] { ExecutarAcao([this] { Novo(); }); });
    connect(btnAlterar, &QPushButton::clicked, this, [this] { ExecutarAcao([this] { Alterar(); }); });
    connect(btnCancelar, &QPushButton::clicked, this, [this] { ExecutarAcao([this] { CancelarPedido(); }); });
    connect(btnAtualizar, &QPushButton::clicked, this, [this] { ExecutarAcao([this] { Atualizar(); }); });
    connect(btnVisualizar, &QPushButton::clicked, this, [this] { ExecutarAcao([this] { Visualizar(); }); });
    // Called without ExecutarAcao, as Imprimir has its own catch around the report.
    connect(btnImprimir, &QPushButton::clicked, this, [this] { Imprimir(); });
    connect(btnSair, &QPushButton::clicked, this, [this] { SairTela(this); });
}

TFrmPedidoVendas::~TFrmPedidoVendas()
{
    // The grid and both queries are child objects that Qt deletes after this body has run. Their
    // links are cut first, so that none of them reaches for a query that is already gone.
    GridPedidos->setModel(nullptr);
    QryPedidoItens->SetMasterSource(nullptr);
}

// Sets the starting period from the first of the month to today: opened on 17/03/2024, the window
// shows 01/03/2024 to 17/03/2024. It reads no orders; FormShow does that once these dates are in
// place.
void TFrmPedidoVendas::FormCreate()
{
    vOrdem = QStringLiteral(" ASC");
    const QDate hoje = QDate::currentDate();
    maskInicio->setText(QDate(hoje.year(), hoje.month(), 1).toString(QStringLiteral("dd/MM/yyyy")));
    maskFim->setText(hoje.toString(QStringLiteral("dd/MM/yyyy")));
    lblEmpresa->setText(QStringLiteral("Empresa: ") + Parametros->Empresa.Nome);
}

void TFrmPedidoVendas::FormShow()
{
    TFrmBaseHeranca::FormShow();
    FiltrarPedidos();
    edtLoc->setFocus();
}

// Returns 0 when the query is closed or has no rows, and the callers take 0 as "nothing selected".
int TFrmPedidoVendas::PedidoSelecionado() const
{
    return QryPedido->Active() && !QryPedido->IsEmpty() ? QryPedido->FieldByName(QStringLiteral("CODIGO")).AsInteger() : 0;
}

// Rebuilds and reopens the list, then puts the cursor back on the order it was on. That order's
// number has to be read before Close, since PedidoSelecionado gives 0 on a closed query.
void TFrmPedidoVendas::FiltrarPedidos()
{
    // Company, period and located text are bound parameters; only fixed text enters the SQL.
    const int atual = PedidoSelecionado();
    // The period is half-open: an end date of 31/03/2024 is bound as 01/04/2024 with "<", so an
    // order of 31/03 at 18:00 is still listed. The text starts with AND because the base SQL
    // already has a condition.
    QString filtro = QStringLiteral(" AND pm.empresa=:EMPRESA and pm.data>=:INICIO and pm.data<:FIM");
    const QString loc = edtLoc->text().trimmed();
    QVariant valorLoc;
    if (!loc.isEmpty()) {
        // The search depends on the sorted column, and the date column (1) has none. An order
        // number must match exactly. Text that is no int, such as letters typed before a header
        // click has set a validator, or too many digits, becomes -1: the condition stays in the
        // SQL and finds no positive number, instead of the filter being dropped.
        if (idx == 0) {
            bool ok = false;
            const int n = loc.toInt(&ok);
            filtro += QStringLiteral(" and pm.CODIGO=:LOC");
            valorLoc = ok ? n : -1;
        } else if (idx == 2) {
            // Matches the beginning of the name: "mar" is bound as "mar%". A % typed by the user
            // works as a wildcard too, so "%silva" also finds the name further in.
            filtro += QStringLiteral(" and pm.CLIENTE_NOME like :LOC");
            valorLoc = loc + QStringLiteral("%");
        } else if (idx == 3) {
            // Lists totals from the typed amount upwards. Text that cannot be read as a number
            // counts as 0, which leaves out negative or missing totals.
            const TNumeroDigitado v = LerNumeroDigitado(loc);
            filtro += QStringLiteral(" and pm.VLR_TOTAL >= :LOC");
            valorLoc = ValorParametro(v.Ok() ? v.Valor : Currency(0));
        }
    }
    // currentIndex is -1 when no tab is current; max turns that into 0, the open orders.
    filtro += QStringLiteral(" and Pm.SITUACAO='%1'").arg(QLatin1String(kSituacoes[std::max(0, TabStatus->currentIndex())]));
    static const char* const ordens[] = {" order by Pm.CODIGO", " order by Pm.DATA", " order by PM.CLIENTE_NOME",
                                         " order by Pm.VLR_TOTAL"};
    QString sql = QStringLiteral(" select pm.*  from VIEW_PEDIDOSVENDAS PM where (pm.tipo IN ('VENDA','PEDIDO')) /*where*/ /*ordem*/");
    sql.replace(QStringLiteral("/*where*/"), filtro);
    // ordens has four entries and idx is not checked here: OrdenarPor is what keeps it within 0 to
    // 3.
    sql.replace(QStringLiteral("/*ordem*/"), QLatin1String(ordens[idx]) + vOrdem);
    QryPedido->Close();
    QryPedido->SetSQL(sql);
    QryPedido->ParamByName(QStringLiteral("EMPRESA")).SetAsInteger(Sistema->Empresa());
    const QDate inicio = QDate::fromString(maskInicio->text(), QStringLiteral("dd/MM/yyyy"));
    const QDate fim = QDate::fromString(maskFim->text(), QStringLiteral("dd/MM/yyyy"));
    // A start that is no date becomes 01/01/1900, which in practice opens the period backwards. An
    // end that is no date also becomes 01/01/1900, but as the upper bound, so the list comes out
    // empty.
    QryPedido->ParamByName(QStringLiteral("INICIO")).SetAsDate(inicio.isValid() ? inicio : QDate(1900, 1, 1));
    // The order date may carry a time: the end day is included whole.
    QryPedido->ParamByName(QStringLiteral("FIM")).SetAsDate(fim.isValid() ? fim.addDays(1) : QDate(1900, 1, 1));
    // valorLoc gets a value in the same branches that add :LOC to the SQL, so the parameter is set
    // when the text contains it.
    if (!valorLoc.isNull())
        QryPedido->ParamByName(QStringLiteral("LOC")).SetValue(valorLoc);
    QryPedido->Open();
    // Adds up the whole result, not just the visible rows, with a null total as zero. The loop
    // leaves the cursor past the last row, which is why it must be placed again below.
    TotalListado = Currency(0);
    for (QryPedido->First(); !QryPedido->Eof(); QryPedido->Next()) {
        const TCrvField& v = QryPedido->FieldByName(QStringLiteral("VLR_TOTAL"));
        TotalListado += v.IsNull() ? Currency(0) : v.AsCurrency();
    }
    // The earlier order may have left the list, for example after being cancelled under the
    // "Aberto" tab; the first row is selected then.
    if (atual == 0 || !QryPedido->Locate(QStringLiteral("CODIGO"), {atual}))
        QryPedido->First();
    lblTotal->setText(QStringLiteral("TOTAL  | ") + TotalListado.ToBR(2, true));
}

// A click on the column already sorted turns ascending into descending and back; another column
// starts ascending. From idx 0 with " ASC", clicking 0 gives " DESC", and clicking 2 next gives "
// ASC".
void TFrmPedidoVendas::OrdenarPor(int coluna)
{
    if (coluna < 0 || coluna > 3)
        return;
    // The text was typed for the previous column and means nothing for the new one. Signals are
    // blocked because textChanged would run FiltrarPedidos while idx still holds the old column.
    edtLoc->blockSignals(true);
    edtLoc->clear();
    edtLoc->blockSignals(false);
    // Compares with the old idx, so it has to come before the assignment below.
    vOrdem = coluna == idx && vOrdem == u" ASC" ? QStringLiteral(" DESC") : QStringLiteral(" ASC");
    idx = coluna;
    FiltrarPedidos();
    for (int i = 0; i < 4; ++i)
        if (TCrvField* f = QryPedido->FindField(QLatin1String(kColunas[i])))
            f->SetDisplayLabel((i == idx ? QStringLiteral(">> ") : QString()) + QString::fromUtf8(kTitulos[i]));
    // Dates are narrowed by the period fields, so the search box has no use in that column.
    edtLoc->setVisible(idx != 1);
    // The order number takes digits only, the total digits and the comma.
    edtLoc->setValidator(idx == 0 ? new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edtLoc)
                         : idx == 3 ? new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.,]*")), edtLoc)
                                    : nullptr);
}

void TFrmPedidoVendas::Novo()
{
    if (!ExigirDireitoAto(TAto::NovoPedido))
        return;
    // Stays off until the closing step turns it on again. F2 is held back as well, because
    // FormKeyDown clicks enabled buttons only.
    btnNovo->setEnabled(false);
    auto* janela = new TFrmCadPedidoVenda(this);
    MostrarEDescartar(
        janela, [&] { janela->NovoPedido(); },
        [this] {
            btnNovo->setEnabled(true);
            FiltrarPedidos();
        });
}

void TFrmPedidoVendas::Alterar()
{
    if (PedidoSelecionado() == 0 || !ExigirDireitoAto(TAto::AlteracaoPedido))
        return;
    // The status is the one read by the last FiltrarPedidos, not a fresh read of the order.
    const QString situacao = QryPedido->FieldByName(QStringLiteral("SITUACAO")).AsString().trimmed();
    if (situacao == u"FATURADO") {
        MsgMensagem(QStringLiteral("Não é possível alterar Pedido Faturado!"));
        return;
    }
    if (situacao == u"CANCELADO") {
        MsgMensagem(QStringLiteral("Não é possível alterar Pedido Cancelado!"));
        return;
    }
    const int codigo = PedidoSelecionado();
    auto* janela = new TFrmCadPedidoVenda(this);
    MostrarEDescartar(janela, [&] { janela->AbrirPedido(codigo, true); }, [this] { Atualizar(); });
}

void TFrmPedidoVendas::Visualizar()
{
    if (PedidoSelecionado() == 0)
        return;
    const int codigo = PedidoSelecionado();
    auto* janela = new TFrmCadPedidoVenda(this);
    // The closing step is empty, unlike in Novo and Alterar: the list is not read again after
    // viewing.
    MostrarEDescartar(
        janela,
        [&] {
            janela->AbrirPedido(codigo, false);
            janela->Visualizar();
        },
        {});
}

void TFrmPedidoVendas::Atualizar()
{
    FiltrarPedidos();
}

// Checks what can be refused before asking, then lets the UPDATE decide. The earlier checks give
// the user a reason; the conditions inside the UPDATE are what hold if the order changes while the
// question is open.
void TFrmPedidoVendas::CancelarPedido()
{
    if (PedidoSelecionado() == 0)
        return;
    // the right asked now for the person's sake; the act begins after the last question
    if (!ExigirDireitoAto(TAto::CancelamentoPedido))
        return;
    {
        // An order without items is left as it is, with no message.
        TQueryPtr itens = CriarQuery();
        itens->SetSQL(QStringLiteral("SELECT COUNT(*) FROM PEDIDOS_ITENS WHERE CODIGO = :C"));
        itens->ParamByName(QStringLiteral("C")).SetAsInteger(PedidoSelecionado());
        itens->Open();
        if (itens->Fields(0).AsInteger() == 0)
            return;
    }
    const QString situacao = QryPedido->FieldByName(QStringLiteral("SITUACAO")).AsString().trimmed();
    if (situacao == u"FATURADO") {
        MsgMensagem(QStringLiteral("Pedido de Venda está FATURADO, não pode mais ser cancelado!"));
        return;
    }
    if (situacao == u"CANCELADO") {
        MsgMensagem(QStringLiteral("Pedido de Venda já está CANCELADO!"));
        return;
    }
    // Kept apart from the cursor, so the question, the update and the messages concern the same
    // order.
    const int pedido = PedidoSelecionado();
    // the live document an order belongs to (its sale or note), none: 0
    const auto dono = [pedido] {
        TQueryPtr q = CriarQuery();
        q->SetSQL(QStringLiteral("SELECT ID_VENDA FROM PEDIDOS_DOCUMENTO WHERE ID_PEDIDO = :P"));
        q->ParamByName(QStringLiteral("P")).SetAsInteger(pedido);
        q->Open();
        return q->IsEmpty() ? 0 : q->Fields(0).AsInteger();
    };
    const auto pertence = [pedido](int venda) {
        MsgMensagem(QStringLiteral("O pedido %1 pertence à venda %2.").arg(pedido).arg(venda));
    };
    if (const int venda = dono()) {
        pertence(venda);
        return;
    }
    if (!ExibirPergunta(QStringLiteral("Confirmação"), QString(), QStringLiteral("Tem certeza que CANCELAR PEDIDO?"),
                        QStringLiteral("PERGUNTA"), QString()))
        return;
    // Held in a local variable, so it lasts through the update until the method returns.
    const TAtoEmCurso ato = IniciarAto(TAto::CancelamentoPedido);
    if (!ato)
        return;
    // Only an order still open and held by no live document is cancelled: one invoiced or taken by
    // a sale meanwhile stays as it is. A document takes an order under a lock on its row, so a
    // taking not yet committed on another terminal makes this unit wait and run again, and see it.
    TCrvConexao& c = *ConexaoPrincipal();
    // The block can run more than once, so it contains nothing but the UPDATE; messages wait until
    // it has finished. The result is the number of orders changed: 1 when cancelled, 0 when a
    // condition failed.
    const int n = RepetirEmConflito(c, [&] {
        return c.ExecSQL(QStringLiteral("UPDATE PEDIDOS SET SITUACAO = 'CANCELADO' WHERE CODIGO = :C AND SITUACAO = 'ABERTO' "
                                        "AND NOT EXISTS (SELECT 1 FROM PEDIDOS_DOCUMENTO D WHERE D.ID_PEDIDO = :C)"),
                         {{QStringLiteral("C"), pedido}});
    });
    // The owner is looked up again because a document may have taken the order after the first
    // check.
    if (n == 0 && dono() > 0)
        pertence(dono());
    else if (n == 0)
        MsgMensagem(QStringLiteral("Pedido de Venda está FATURADO, não pode mais ser cancelado!"));
    else
        MsgMensagem(QStringLiteral("Pedido Cancelado Com Sucesso!"));
    FiltrarPedidos();
}

void TFrmPedidoVendas::Imprimir()
{
    if (PedidoSelecionado() == 0) {
        MsgMensagem(QStringLiteral("Sem dados para imprimir."));
        return;
    }
    try {
        // The report works on the list's own query. It is destroyed at the end of the try block,
        // so the preview has to be over when PreviewModal returns.
        TFrmRelatorioPedido relatorio;
        relatorio.Preparar(*QryPedido);
        relatorio.RLReport->PreviewModal();
    } catch (const std::exception& e) {
        MostrarFalha(QStringLiteral("Erro ao gerar o relatório: ") + TextoDaExcecao(e), e, MsgMensagem);
    }
}

// Returns true for a key that is dealt with here. A shortcut whose button is disabled does nothing
// but still counts as handled.
bool TFrmPedidoVendas::FormKeyDown(QKeyEvent* evento, QWidget* alvo)
{
    QPushButton* b = nullptr;
    switch (evento->key()) {
    case Qt::Key_Escape: b = btnSair; break;
    case Qt::Key_F2: b = btnNovo; break;
    case Qt::Key_F3: b = btnAlterar; break;
    case Qt::Key_F4: b = btnCancelar; break;
    case Qt::Key_F5: b = btnAtualizar; break;
    case Qt::Key_F6: b = btnVisualizar; break;
    case Qt::Key_F7: b = btnImprimir; break;
    case Qt::Key_F8:
        (idx == 1 || idx == 2 ? maskInicio : edtLoc)->setFocus();
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
        // While the search box has the key, the arrows move the order cursor, so the user can pick
        // a row without leaving the box. Elsewhere they are passed on.
        if (alvo == edtLoc) {
            evento->key() == Qt::Key_Up ? QryPedido->Prior() : QryPedido->Next();
            return true;
        }
        return false;
    default: return false;
    }
    if (b->isEnabled())
        b->click();
    return true;
}
