/*
 * Maintains price lists: a header row in TPRECO with an optional percentage adjustment, and its
 * items in TPRECO_REFERENCIAS. Generating and recalculating share one path: the right and the
 * adjustment are checked, the prices are worked out in memory while window events are still
 * handled, then everything is written in one transaction and the screen is restored. The handlers
 * set m_tabela before any statement runs, because the writing and deleting code takes the list's
 * code from there and not from the grid. bImportando marks a run in progress and bParar asks it to
 * stop; both are changed by events handled inside the loops.
 */
#include "uTabelaPreco.h"

#include <QStackedWidget>
#include <QDate>
#include <QDateTime>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QProgressBar>
#include <QStackedWidget>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "App.Funcoes.h"
#include "CatalogoAtos.h"
#include "App.Mensagens.h"
#include "App.SQL.h"
#include "Classe.Sistema.h"
#include "Classe.Usuario.h"
#include "CrvException.h"
#include "CrvQuery.h"
#include "IDBEdit.h"
#include "PintarGrade.h"
#include "RepetirEmConflito.h"
#include "uCadastroComum.h"
#include "uProdutos.h"

namespace {

// True while the current row holds values not yet posted; the handlers test it before saving,
// posting or cancelling.
bool EditandoTabela(const TCrvQuery* q) { return q->State() == TDataSetState::dsEdit || q->State() == TDataSetState::dsInsert; }

const QChar kAspas(u'"');

// Builds a code editor bound to field campo of ds, with the description shown in nome. It carries
// two queries: SQLdbSQL finds one row by its exact code, while SearchQuery serves the search
// dialog, where %WHERE% stands for the condition. The table name is joined into the text because
// SQL takes no parameter there.
TIDBEditDialog* LookupGrupo(QWidget* pai, TCrvQuery* ds, const QString& campo, const QString& tabela, QLineEdit* nome)
{
    auto* e = new TIDBEditDialog(pai);
    e->setObjectName(QStringLiteral("edt") + campo);
    e->SetConnection(ConexaoPrincipal());
    e->SetConnectionDialog(ConexaoPrincipal());
    e->SQLdbFazBusca = true;
    e->SQLdbFocusControl = nome;
    e->SQLdbSQL = QStringList{QStringLiteral("SELECT CODIGO, DESCRICAO FROM ") + tabela, QStringLiteral("WHERE"),
                              QStringLiteral("CODIGO=:CODIGO")};
    e->SQLdbCampoParametro = QStringLiteral("CODIGO");
    e->SQLdbCampoRetorno = QStringLiteral("DESCRICAO");
    e->ButtonKeyClickBtn = 119;
    e->SearchQuery = QStringList{QStringLiteral("SELECT CODIGO, DESCRICAO FROM ") + tabela, QStringLiteral("WHERE"),
                                 QStringLiteral("%WHERE%")};
    e->SearchDialogFieldList.Add(QStringLiteral("CODIGO"), QStringLiteral("CODIGO"), QStringLiteral("Código"), 8, QString(), 0,
                                 TFieldType::ftInteger, true, scEqual, scUpper);
    e->SearchDialogFieldList.Add(QStringLiteral("DESCRICAO"), QStringLiteral("DESCRICAO"), QStringLiteral("Descrição"), 30,
                                 QString(), 0, TFieldType::ftString, true, scBeginsWith, scUpper);
    e->SetDataSource(ds);
    e->SetDataField(campo);
    return e;
}

TComboValor* Escolha(QWidget* pai, const QString& nome)
{
    auto* c = new TComboValor(pai);
    c->setObjectName(nome);
    c->Adicionar(QStringLiteral("Todos"), QStringLiteral("TODOS"));
    c->Adicionar(QStringLiteral("Selecionar"), QStringLiteral("SELECIONAR"));
    c->setCurrentIndex(0);
    return c;
}


// Why the table's adjustment cannot be applied (empty when it can): a discount of 100 % or more
// leaves no price, and a negative percentage is the other adjustment.
QString MotivoAjusteRecusado(const TCrvQuery& tabela)
{
    const QString tipo = tabela.FieldByName(QStringLiteral("AJUSTE_TIPO")).AsString();
    const Currency p = tabela.FieldByName(QStringLiteral("AJUSTE_VALOR")).AsCurrency();
    // With any other type the percentage is not used, so a leftover value such as -5 under NAO
    // does not block the list.
    if (tipo != QLatin1String("DESCONTO") && tipo != QLatin1String("ACRECIMO"))
        return QString();
    if (p < Currency())
        return QStringLiteral("O percentual do reajuste não pode ser negativo: escolha \"%1\" para o reajuste contrário.")
            .arg(tipo == QLatin1String("DESCONTO") ? QStringLiteral("Acréscimo") : QStringLiteral("Desconto"));
    // A discount of 99.99 passes and 100 is refused. An increase has no upper bound here; what it
    // does to each price is checked later by DentroDoLimite.
    if (tipo == QLatin1String("DESCONTO") && p >= Currency(100))
        return QStringLiteral("O desconto da tabela de preço deve ser menor que 100%: com %1% os preços ficariam zerados "
                              "ou negativos.")
            .arg(p.ToBR(2, true));
    return QString();
}

// A price the adjustment takes past what the product form accepts refuses the whole run.
Currency DentroDoLimite(Currency preco, const QString& referencia)
{
    // A price equal to the limit is accepted. The throw comes while the items are still being
    // worked out in memory, before GravarItens, so the stored items stay as they were.
    if (preco > kPrecoMaximoProduto)
        throw ECrvException(QStringLiteral("O reajuste da tabela levaria o preço do produto \"%1\" a R$ %2, acima de "
                                           "R$ 999.999.999,99, o maior que o cadastro de produtos aceita. Nada foi gravado.")
                                .arg(referencia, preco.ToBR(2, true)));
    return preco;
}

} // namespace

TFrmTabelaPreco::TFrmTabelaPreco(QWidget* parent) : TFrmBaseCrud(parent)
{
    Titulo(QStringLiteral("Tabela de Preços"));
    QryCadastro->SetSQL(QStringLiteral("SELECT * FROM TPRECO WHERE UPPER(NOME) LIKE UPPER(:Procurar) /*where*/"));
    DefinirColunasGrade(QryCadastro, {{QStringLiteral("CODIGO"), QStringLiteral("Código")},
                                      {QStringLiteral("NOME"), QStringLiteral("Descrição")}});
    // AJUSTE_TIPO must start as NAO: a blank type matches no case in Ajustar, and a generation
    // would then give every item a price of zero.
    QryCadastro->OnNewRecord = [](TCrvQuery& q) {
        q.FieldByName(QStringLiteral("DATA")).SetAsDate(QDate::currentDate());
        q.FieldByName(QStringLiteral("AJUSTE_TIPO")).SetAsString(QStringLiteral("NAO"));
        q.FieldByName(QStringLiteral("ATIVO")).SetAsString(QStringLiteral("SIM"));
    };
    QLineEdit* codigo = CampoTexto(QStringLiteral("Codigo"), QStringLiteral("CODIGO"), 80);
    // The code and the date are shown but not typed, and NoFocus also takes them out of the Tab
    // order.
    codigo->setReadOnly(true);
    codigo->setFocusPolicy(Qt::NoFocus);
    QLineEdit* data = CampoTexto(QStringLiteral("Data"), QStringLiteral("DATA"), 100);
    data->setReadOnly(true);
    data->setFocusPolicy(Qt::NoFocus);
    edtNome = CampoMaiusculo(this, QStringLiteral("Descrição"), QStringLiteral("NOME"), 400);

    auto* nomeGrupo = new QLineEdit(AreaCadastro);
    nomeGrupo->setReadOnly(true);
    cbGrupoTodos = Escolha(AreaCadastro, QStringLiteral("cbGrupoTodos"));
    edtGrupo = LookupGrupo(AreaCadastro, QryCadastro, QStringLiteral("GRUPO"), QStringLiteral("CAD_GRUPO"), nomeGrupo);
    auto* lg = new QHBoxLayout;
    lg->addWidget(cbGrupoTodos);
    lg->addWidget(edtGrupo);
    lg->addWidget(nomeGrupo, 1);
    LayoutCadastro->addRow(QStringLiteral("Grupo de Produtos"), lg);
    auto* nomeSub = new QLineEdit(AreaCadastro);
    nomeSub->setReadOnly(true);
    cbSubGrupoTodos = Escolha(AreaCadastro, QStringLiteral("cbSubGrupoTodos"));
    edtSubGrupo = LookupGrupo(AreaCadastro, QryCadastro, QStringLiteral("SUBGRUPO"), QStringLiteral("CAD_SUBGRUPO"), nomeSub);
    auto* ls = new QHBoxLayout;
    ls->addWidget(cbSubGrupoTodos);
    ls->addWidget(edtSubGrupo);
    ls->addWidget(nomeSub, 1);
    LayoutCadastro->addRow(QStringLiteral("Sub-Grupo de Produtos"), ls);
    // The stored values, with ACRECIMO spelled this way, are compared literally in
    // MotivoAjusteRecusado and Ajustar; changing one here without the others would make the
    // adjustment stop applying.
    cbAjusteTipo = CampoCombo(this, QStringLiteral("Reajuste de Preço"), QStringLiteral("AJUSTE_TIPO"),
                              {{QStringLiteral("Não"), QStringLiteral("NAO")},
                               {QStringLiteral("Acréscimo"), QStringLiteral("ACRECIMO")},
                               {QStringLiteral("Desconto"), QStringLiteral("DESCONTO")}});
    edtAjusteValor = CampoTexto(QStringLiteral("Percentual %"), QStringLiteral("AJUSTE_VALOR"), 100);
    CampoCombo(this, QStringLiteral("Ativo"), QStringLiteral("ATIVO"),
               {{QStringLiteral("Sim"), QStringLiteral("SIM")}, {QStringLiteral("Não"), QStringLiteral("NAO")}});

    GroupBox3 = new QGroupBox(QStringLiteral("Produtos da Tabela de Preço"), AreaCadastro);
    GroupBox3->setObjectName(QStringLiteral("GroupBox3"));
    auto* lp = new QVBoxLayout(GroupBox3);
    pgbProgresso = new QProgressBar(GroupBox3);
    pgbProgresso->setValue(0);
    lp->addWidget(pgbProgresso);
    auto* processos = new QGroupBox(QStringLiteral("Processos"), GroupBox3);
    auto* lb = new QHBoxLayout(processos);
    auto botao = [&](const char* nome, const QString& texto) {
        auto* b = new QPushButton(texto, processos);
        b->setObjectName(QLatin1String(nome));
        lb->addWidget(b);
        return b;
    };
    btnImportar = botao("btnImportar", QStringLiteral("Gerar Tabela"));
    btnRecalcular = botao("btnRecalcular", QStringLiteral("Recalcular Preço"));
    btnExcluirTudo = botao("btnExcluirTudo", QStringLiteral("Excluir Tudo"));
    btnCancelaProcesso = botao("btnCancelaProcesso", QStringLiteral("Cancelar Processo"));
    btnCancelaProcesso->hide();
    lp->addWidget(processos);
    QryListaProduto = new TCrvQuery(ConexaoPrincipal(), this);
    QryListaProduto->setObjectName(QStringLiteral("QryListaProduto"));
    QryListaProduto->SetSQL(QStringLiteral("SELECT * FROM TPRECO_REFERENCIAS WHERE CODIGO=:CODIGO"));
    // Nothing in this form sets :CODIGO of the items query by hand: it comes from the current row
    // of QryCadastro, so the grid shows the items of the list selected there.
    QryListaProduto->SetMasterSource(QryCadastro);
    QryListaProduto->UpdateTableName = QStringLiteral("TPRECO_REFERENCIAS");
    DefinirColunasGrade(QryListaProduto, {{QStringLiteral("REFERENCIA"), QStringLiteral("Referencia")},
                                          {QStringLiteral("DESCRICAO"), QStringLiteral("Descrição")},
                                          {QStringLiteral("PRC_VENDA"), QStringLiteral("Preço de Venda")}});
    QryListaProduto->Campo(QStringLiteral("PRC_VENDA")).SetDisplayFormat(QStringLiteral("#,##0.00"));
    // Gives an item posted through this dataset the code of its list and the time of the change.
    // GravarItens writes with its own SQL and does not pass here, so it sets the same two columns
    // itself.
    QryListaProduto->BeforePost = [this](TCrvQuery& q) {
        q.FieldByName(QStringLiteral("CODIGO")).SetValue(QryCadastro->FieldByName(QStringLiteral("CODIGO")).Value());
        q.FieldByName(QStringLiteral("DTPRECOALTERADO")).SetAsDateTime(QDateTime::currentDateTime());
    };
    // The buttons depend on both datasets, the list and its items, so a state change in either one
    // refreshes them.
    connect(QryListaProduto, &TCrvQuery::EstadoMudou, this, [this] { AtualizarBotoes(); });
    connect(QryCadastro, &TCrvQuery::EstadoMudou, this, [this] { AtualizarBotoes(); });
    JvDBGrid2 = new QTableView(GroupBox3);
    JvDBGrid2->setObjectName(QStringLiteral("JvDBGrid2"));
    JvDBGrid2->setModel(QryListaProduto);
    JvDBGrid2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    JvDBGrid2->setSelectionBehavior(QAbstractItemView::SelectRows);
    JvDBGrid2->verticalHeader()->setDefaultSectionSize(19);
    AplicarPintarGrade(JvDBGrid2);
    lp->addWidget(JvDBGrid2);
    LayoutCadastro->addRow(GroupBox3);
    // Focus goes to the inner widgets and not to the box, so each descendant needs the filter as
    // well. This must stay after the grid and buttons are created: a widget added to the box later
    // would not be watched.
    GroupBox3->installEventFilter(this);
    for (QWidget* w : GroupBox3->findChildren<QWidget*>())
        w->installEventFilter(this);

    // Wraps a handler as a slot that reports its exceptions. The generation and the recalculation
    // rethrow after restoring the screen, and this is where their error is shown. The member
    // pointer is captured by value because the inner lambda outlives this call.
    auto acao = [this](void (TFrmTabelaPreco::*f)()) {
        return [this, f] {
            try {
                (this->*f)();
            } catch (const std::exception& e) {
                TratarExcecaoPadrao(e);
            }
        };
    };
    connect(btnImportar, &QPushButton::clicked, this, acao(&TFrmTabelaPreco::btnImportarClick));
    connect(btnRecalcular, &QPushButton::clicked, this, acao(&TFrmTabelaPreco::btnRecalcularClick));
    connect(btnExcluirTudo, &QPushButton::clicked, this, acao(&TFrmTabelaPreco::btnExcluirTudoClick));
    connect(btnCancelaProcesso, &QPushButton::clicked, this, [this] { btnCancelaProcessoClick(); });
}

void TFrmTabelaPreco::FormShow()
{
    TFrmBaseCrud::FormShow();
    // The items open after the base form has done its own showing; a dataset already open is kept,
    // with its position.
    if (!QryListaProduto->Active())
        QryListaProduto->Open();
    AtualizarBotoes();
}

void TFrmTabelaPreco::AtualizarBotoes()
{
    // IniciarProcesso has disabled the buttons, and walking the items during a run may signal
    // state changes; without this test those signals could enable them again in the middle of the
    // run.
    if (bImportando)
        return;
    // Generating needs just a list to fill, whereas recalculating and deleting need items to work
    // on.
    btnImportar->setEnabled(QryCadastro->Active() && !QryCadastro->IsEmpty());
    const bool itens = QryListaProduto->Active() && !QryListaProduto->IsEmpty();
    btnRecalcular->setEnabled(itens);
    btnExcluirTudo->setEnabled(itens);
}

bool TFrmTabelaPreco::eventFilter(QObject* obj, QEvent* ev)
{
    // Entering the items box: the table needs its name and its code.
    if (ev->type() == QEvent::FocusIn && obj != edtNome && (obj == GroupBox3 || GroupBox3->isAncestorOf(qobject_cast<QWidget*>(obj)))
        && !bImportando) {
        try {
            // The result is not needed: the focus event goes on to the base either way, and on a
            // refusal EntrarItens has already moved the focus to the field to correct.
            EntrarItens();
        } catch (const std::exception& e) {
            TratarExcecaoPadrao(e);
        }
    }
    return TFrmBaseCrud::eventFilter(obj, ev);
}

// Saves the list before its items are touched, so they have a stored code to belong to. Returns
// true when nothing is pending or the save went through, and false when the name, the adjustment
// or the save itself was refused. A list that is not being edited ends at the first test, which
// keeps repeated focus changes cheap.
bool TFrmTabelaPreco::EntrarItens()
{
    if (!QryCadastro->Active() || !EditandoTabela(QryCadastro))
        return true;
    // Trimmed first, so a name made of blanks counts as missing.
    if (QryCadastro->FieldByName(QStringLiteral("NOME")).AsString().trimmed().isEmpty()) {
        MsgInformacao(QStringLiteral("O Campo descrição não pode ser fazio."));
        edtNome->setFocus();
        return false;
    }
    if (!AceitarAjuste())
        return false;
    // the table's own inclusion or edit, as its "Salvar"
    return GravarComoCadastro();
}

void TFrmTabelaPreco::Log(const QString& acao) { Usuario->LogUsuario(QStringLiteral("Tabela de Preços"), acao, windowTitle()); }

void TFrmTabelaPreco::btnEditarClick()
{
    // Taken before the base handler runs; with no current row the previous code is kept.
    if (QryCadastro->Active() && !QryCadastro->IsEmpty())
        m_tabela = QryCadastro->FieldByName(QStringLiteral("CODIGO")).AsInteger();
    TFrmBaseCrud::btnEditarClick();
}

void TFrmTabelaPreco::btnSalvarClick()
{
    // Checked before the base saves, so an adjustment that cannot be applied is not stored.
    // Outside an edit there is nothing new to check.
    if (EditandoTabela(QryCadastro) && !AceitarAjuste())
        return;
    TFrmBaseCrud::btnSalvarClick();
    // Read after the save, because a list just included may not have its code before then.
    m_tabela = QryCadastro->FieldByName(QStringLiteral("CODIGO")).AsInteger();
    // A pending item is posted after its list: BeforePost copies CODIGO from QryCadastro, which by
    // now holds the saved value.
    if (EditandoTabela(QryListaProduto))
        QryListaProduto->Post();
}

void TFrmTabelaPreco::btnCancelarClick()
{
    // The item goes first, while the row of its list is still as the item knew it; cancelling a
    // new list would take that row away.
    if (EditandoTabela(QryListaProduto))
        QryListaProduto->Cancel();
    TFrmBaseCrud::btnCancelarClick();
}

void TFrmTabelaPreco::btnCancelaProcessoClick()
{
    // The click arrives while the running loop is handling pending events, so this handler returns
    // into that loop, which ends with the item in hand. Terminar later reads the same flag to
    // choose the closing message.
    bParar = true;
    bImportando = false;
    ProcessarMensagensPendentes();
}

// Tells the user why the adjustment is refused and returns false, so the caller stops. The
// registration tab is brought forward first, so that the percentage field receiving the focus is
// in view.
bool TFrmTabelaPreco::AceitarAjuste()
{
    const QString motivo = MotivoAjusteRecusado(*QryCadastro);
    if (motivo.isEmpty())
        return true;
    MsgAtencao(motivo);
    PagePrincipal->setCurrentWidget(TabCadastro);
    edtAjusteValor->setFocus();
    return false;
}

// Applies the list's adjustment to one product price. A base of zero or less is not adjusted.
// recalculo matters when no case applies: with a blank type, a base of 10.00 becomes 0 in a
// generation but stays 10.00 in a recalculation.
Currency TFrmTabelaPreco::Ajustar(Currency base, bool recalculo) const
{
    const QString tipo = QryCadastro->FieldByName(QStringLiteral("AJUSTE_TIPO")).AsString();
    const Currency p = QryCadastro->FieldByName(QStringLiteral("AJUSTE_VALOR")).AsCurrency();
    if (tipo == QLatin1String("DESCONTO") && base > Currency())
        return DescontarPercentual(base, p);
    if (tipo == QLatin1String("ACRECIMO") && base > Currency())
        return AcrescentarPercentual(base, p);
    if (tipo == QLatin1String("NAO") || recalculo)
        return base;
    return Currency();
}

// Ends both kinds of run, whether finished, cancelled or failed, and puts the screen back in
// order. concluido is false when an exception is on its way to the caller.
void TFrmTabelaPreco::Terminar(bool recalculo, bool concluido)
{
    btnExcluirTudo->setEnabled(true);
    btnImportar->setEnabled(true);
    btnRecalcular->setEnabled(true);
    pgbProgresso->setValue(0);
    btnCancelaProcesso->hide();
    // Copied before the datasets and message boxes below, so the outcome reported is the one that
    // held when the run ended.
    const bool cancelado = bParar;
    // Cleared before the items are reopened; while it is set, AtualizarBotoes ignores the state
    // changes that follow.
    bImportando = false;
    // The items were written by separate statements, not through this dataset, so it must be
    // reopened to show them.
    QryListaProduto->Close();
    QryListaProduto->Open();
    // the revision date was written with the items
    if (QryCadastro->Active() && !EditandoTabela(QryCadastro))
        QryCadastro->RefreshRecord();
    const QString codigo = QString::number(m_tabela);
    // a run that failed wrote nothing and says no outcome: the error's own box follows
    if (!concluido) {
    } else if (cancelado) {
        // Just the cancelled generation is logged here. It arrives after GravarItens, so the items
        // reached before the click are already stored.
        if (!recalculo)
            Log(QStringLiteral("Na Tabela de preço [") + codigo + QStringLiteral("], cancelou a geração de Itens (Referencias), clicando no botão ")
                + kAspas + QStringLiteral("cancelar processo") + kAspas);
        MsgInforma(recalculo ? QStringLiteral("Recálculo de preços cancelado pelo usuário.")
                             : QStringLiteral("Importação cancela pelo usuário"));
    } else if (recalculo) {
        ExibirAviso(QStringLiteral("ATENÇÃO ") + Usuario->Nome(), QString(), QStringLiteral("Recálculo de preços concluído com sucesso!"),
                    QString(), QStringLiteral("OK"));
    } else {
        ExibirAviso(QStringLiteral("AVISO"), QString(), QStringLiteral("Importação concluida com sucesso"), QString(),
                    QStringLiteral("OK"));
    }
    bParar = false;
    bImportando = false;
    // Replaces the blanket enabling at the top with the real conditions: if the run left no items,
    // recalculating and deleting are disabled again. It has to follow the clearing of bImportando,
    // or it would return at once.
    AtualizarBotoes();
}

// Deletes the items of list m_tabela, which the caller must have set, and reopens the grid because
// the deletion goes past its dataset. The list itself and its revision date are not changed.
void TFrmTabelaPreco::ExcluirItens()
{
    TQueryPtr d = CriarQuery();
    d->SetSQL(QStringLiteral("DELETE FROM TPRECO_REFERENCIAS WHERE CODIGO=:CODIGO"));
    d->ParamByName(QStringLiteral("CODIGO")).SetAsInteger(m_tabela);
    d->ExecSQL();
    QryListaProduto->Close();
    QryListaProduto->Open();
}

// Puts the screen in its running state, with itens as the full length of the bar. The three
// buttons are disabled because the loops handle window events: a click on one of them would
// otherwise start a second run inside the first. Terminar undoes all this, so it must be reached
// on failure too.
void TFrmTabelaPreco::IniciarProcesso(int itens)
{
    pgbProgresso->setRange(0, itens);
    pgbProgresso->setValue(0);
    btnCancelaProcesso->show();
    btnExcluirTudo->setEnabled(false);
    btnImportar->setEnabled(false);
    btnRecalcular->setEnabled(false);
    bImportando = true;
}

// Called after each item with the count so far, starting at 1. Events are handled after the bar
// and the optional AposItem hook, so a cancel clicked meanwhile is seen in this same call; false
// tells the loop to stop.
bool TFrmTabelaPreco::ItemProcessado(int n)
{
    pgbProgresso->setValue(n);
    if (AposItem)
        AposItem(n);
    ProcessarMensagensPendentes();
    return !bParar;
}

void TFrmTabelaPreco::GravarItens(const QList<TItemTabela>& itens, bool substituir)
{
    // One transaction: the database refusing a row, or the process killed, midway leaves the
    // table's items and its revision date as they were.
    TCrvConexao& c = *ConexaoPrincipal();
    // Taken once, outside the block, so the items and the revision date share one instant even if
    // the block is run again.
    const QDateTime agora = QDateTime::currentDateTime();
    RepetirEmConflito(c, [&] {
        auto q = std::make_unique<TCrvQuery>(&c);
        // Replacing deletes the list's items and inserts the new ones. Otherwise prices are
        // updated in place: descriptions stay, and an item no longer in the table matches no row
        // and is not created again.
        if (substituir) {
            q->SetSQL(QStringLiteral("DELETE FROM TPRECO_REFERENCIAS WHERE CODIGO=:CODIGO"));
            q->ParamByName(QStringLiteral("CODIGO")).SetAsInteger(m_tabela);
            q->ExecSQL();
            q->SetSQL(QStringLiteral("INSERT INTO TPRECO_REFERENCIAS (CODIGO, REFERENCIA, DESCRICAO, PRC_VENDA, DTPRECOALTERADO) "
                                     "VALUES (:CODIGO, :REFERENCIA, :DESCRICAO, :PRC_VENDA, :DATA)"));
        } else {
            q->SetSQL(QStringLiteral("UPDATE TPRECO_REFERENCIAS SET PRC_VENDA=:PRC_VENDA, DTPRECOALTERADO=:DATA "
                                     "WHERE CODIGO=:CODIGO AND REFERENCIA=:REFERENCIA"));
        }
        // An empty list is valid: with substituir the table ends without items, and the revision
        // date below is still written.
        for (const TItemTabela& i : itens) {
            q->ParamByName(QStringLiteral("CODIGO")).SetAsInteger(m_tabela);
            q->ParamByName(QStringLiteral("REFERENCIA")).SetAsString(i.Referencia);
            // The UPDATE has no DESCRICAO parameter, so it is bound for the INSERT alone.
            if (substituir)
                q->ParamByName(QStringLiteral("DESCRICAO")).SetAsString(i.Descricao);
            q->ParamByName(QStringLiteral("PRC_VENDA")).SetAsCurrency(i.Preco);
            q->ParamByName(QStringLiteral("DATA")).SetAsDateTime(agora);
            q->ExecSQL();
        }
        // the table's revision goes with its items, or neither does
        q->SetSQL(QStringLiteral("UPDATE TPRECO SET DATAREVISAO=:DATA WHERE CODIGO=:CODIGO"));
        q->ParamByName(QStringLiteral("DATA")).SetAsDate(agora.date());
        q->ParamByName(QStringLiteral("CODIGO")).SetAsInteger(m_tabela);
        q->ExecSQL();
    });
}

void TFrmTabelaPreco::btnImportarClick()
{
    // the right asked now for the person's sake; the act begins after the last question
    if (!ExigirDireitoAto(TAto::GeracaoTabelaPreco))
        return;
    if (!AceitarAjuste())
        return;
    // The list is saved first, since the items need its stored code and the adjustment is read
    // from the same row.
    if (!GravarComoCadastro())
        return;
    m_tabela = QryCadastro->FieldByName(QStringLiteral("CODIGO")).AsInteger();
    if (m_tabela < 1)
        return;
    bParar = false;
    const QString codigo = QString::number(m_tabela);
    // The confirmation is asked only when there are items to lose. A refusal is logged, and the
    // handler ends before the act has begun.
    if (!QryListaProduto->IsEmpty()
        && !ExibirAviso(QStringLiteral("CONFIRMAÇÃO"), QStringLiteral("Excluir!"),
                        QStringLiteral("Há itens na grade. \r\nEste processo irá excluir tudo e refazer a grade... Deseja continuar?"),
                        QStringLiteral("PERGUNTA"), QString())) {
        Log(QStringLiteral("Na Tabela de preço [") + codigo + QStringLiteral("], tentou gerar (botão ") + kAspas
            + QStringLiteral("Gerar Tabela") + kAspas
            + QStringLiteral(") grade de itens novamente... Mas foi impedido(a) pelo sistema porque ja havia itens da grade da tabela."));
        return;
    }
    // Held in a local until the handler returns, so it spans the reading, the writing and the log
    // entry.
    const TAtoEmCurso ato = IniciarAto(TAto::GeracaoTabelaPreco);
    if (!ato)
        return;
    // The current company's products: a reference repeated in another company would break
    // the table's key half-way.
    QStringList sql{QStringLiteral("SELECT REFERENCIA, DESCRICAO, PRC_VENDA FROM CAD_PRODUTOS"), QStringLiteral("WHERE"),
                    QStringLiteral("REFERENCIA>'' AND EMPRESA = :EMPRESA")};
    // Each filter and its parameter enter the SQL only when SELECIONAR is chosen. That is why the
    // parameters are looked up with FindParam and tested for null further down.
    if (cbGrupoTodos->Valor() == QLatin1String("SELECIONAR"))
        sql << QStringLiteral("AND GRUPO = :GRUPO");
    if (cbSubGrupoTodos->Valor() == QLatin1String("SELECIONAR"))
        sql << QStringLiteral("AND SUBGRUPO = :SUBGRUPO");
    sql << QStringLiteral("ORDER BY REFERENCIA");
    TQueryPtr produtos = CriarQuery();
    produtos->SetSQL(sql.join(QLatin1Char('\n')));
    produtos->ParamByName(QStringLiteral("EMPRESA")).SetAsInteger(Sistema->Empresa());
    if (TCrvParam* g = produtos->FindParam(QStringLiteral("GRUPO")))
        g->SetValue(QryCadastro->FieldByName(QStringLiteral("GRUPO")).Value());
    if (TCrvParam* s = produtos->FindParam(QStringLiteral("SUBGRUPO")))
        s->SetValue(QryCadastro->FieldByName(QStringLiteral("SUBGRUPO")).Value());
    produtos->Open();
    IniciarProcesso(produtos->RecordCount());
    // The items are worked out first, the screen responsive and "Cancelar Processo" acting; the
    // old items go and the new ones (those reached before a cancel) come in one transaction.
    try {
        QList<TItemTabela> itens;
        int n = 0;
        // A cancel keeps the item in hand. With 500 products and a click during the 120th, that
        // item is still appended, ItemProcessado returns false, and GravarItens replaces the old
        // items with these 120.
        for (produtos->First(); !produtos->Eof() && !bParar; produtos->Next()) {
            ProcessarMensagensPendentes();
            const QString referencia = produtos->FieldByName(QStringLiteral("REFERENCIA")).AsString();
            // The limit is tested on the adjusted price, not on the product's own, so a list
            // without adjustment can fail here only if the product's price is already past it.
            itens.append({referencia, produtos->FieldByName(QStringLiteral("DESCRICAO")).AsString(),
                          DentroDoLimite(Ajustar(produtos->FieldByName(QStringLiteral("PRC_VENDA")).AsCurrency(), false),
                                         referencia)});
            if (!ItemProcessado(++n))
                break;
        }
        GravarItens(itens, true);
        // Logged after the write, so a generation that fails leaves no entry saying it was done.
        Log(QStringLiteral("Na Tabela de preço [") + codigo + QStringLiteral("], gerou uma nova grade de Itens (Referencias), clicando no botão ")
            + kAspas + QStringLiteral("Gerar Tabela") + kAspas);
    } catch (...) {
        // The screen is restored before the error travels on, since the wrapper that shows it
        // knows nothing of the progress bar or the buttons.
        Terminar(false, false);
        throw;
    }
    // Outside the try, so that an exception raised while closing the run does not call Terminar a
    // second time.
    Terminar(false, true);
    // the table is saved and generated: the screen goes back to the list resting on it, as after a
    // save, so the keys act and what is typed next does not fall into its name
    PagePrincipal->setCurrentWidget(TabPesquisa);
    QryCadastro->Locate(QStringLiteral("CODIGO"), {m_tabela});
}

void TFrmTabelaPreco::btnRecalcularClick()
{
    // the right asked now for the person's sake; the act begins after the last question
    if (!ExigirDireitoAto(TAto::RecalculoTabelaPreco))
        return;
    // Set before the first write: GravarItens uses it in the WHERE of each UPDATE.
    m_tabela = QryCadastro->FieldByName(QStringLiteral("CODIGO")).AsInteger();
    if (!AceitarAjuste())
        return;
    if (!ExibirAviso(QStringLiteral("ATENÇÃO ") + Usuario->Nome(), QString(), QStringLiteral("Deseja refazer todos os valores?"),
                     QStringLiteral("PERGUNTA"), QString()))
        return;
    const TAtoEmCurso ato = IniciarAto(TAto::RecalculoTabelaPreco);
    if (!ato)
        return;
    IniciarProcesso(QryListaProduto->RecordCount());
    // Reset before the loop first handles events, so a request left from earlier cannot stop this
    // run and a new click is not lost.
    bParar = false;
    // As the generation: the new prices worked out first, then written in one transaction.
    try {
        // one product's price read per item: the statement stays prepared, in one reading transaction
        const TLeiturasDosDados leituras(*ConexaoPrincipal());
        TQueryPtr produto = CriarQuery();
        produto->SetSQL(QStringLiteral("SELECT PRC_VENDA FROM CAD_PRODUTOS WHERE REFERENCIA=:REFERENCIA AND EMPRESA=:EMPRESA"));
        QList<TItemTabela> itens;
        int n = 0;
        for (QryListaProduto->First(); !QryListaProduto->Eof() && !bParar; QryListaProduto->Next()) {
            ProcessarMensagensPendentes();
            const QString referencia = QryListaProduto->FieldByName(QStringLiteral("REFERENCIA")).AsString();
            produto->Close();
            // The product is looked up by the trimmed, upper-case reference, but the item keeps
            // the text as stored, because the UPDATE in GravarItens has to match that exact value.
            produto->ParamByName(QStringLiteral("REFERENCIA")).SetAsString(referencia.trimmed().toUpper());
            produto->ParamByName(QStringLiteral("EMPRESA")).SetAsInteger(Sistema->Empresa());
            produto->Open();
            // An item whose reference has no product in the current company counts as zero, which
            // Ajustar leaves at zero, so that becomes its price.
            const Currency v = produto->IsEmpty() ? Currency() : produto->Fields(0).AsCurrency();
            // The description stays empty because an update in place does not write it.
            itens.append({referencia, QString(), DentroDoLimite(Ajustar(v, true), referencia)});
            if (!ItemProcessado(++n))
                break;
        }
        // After a cancel just the items reached are in the list: those take their new prices and
        // the rest keep the old ones, yet the revision date changes for the list as a whole.
        GravarItens(itens, false);
        Log(QStringLiteral("Na Tabela de preço [") + QString::number(m_tabela)
            + QStringLiteral("], realculou o valor do itens Referencias), clicando no botão ") + kAspas
            + QStringLiteral("Recalcular Preço") + kAspas);
    } catch (...) {
        Terminar(true, false);
        throw;
    }
    Terminar(true, true);
}

void TFrmTabelaPreco::btnExcluirTudoClick()
{
    // the right asked now for the person's sake; the act begins after the last question
    if (!ExigirDireitoAto(TAto::ExclusaoItensTabelaPreco))
        return;
    m_tabela = QryCadastro->FieldByName(QStringLiteral("CODIGO")).AsInteger();
    // With no items the question is skipped, but the act still begins and the deletion still runs,
    // finding nothing to remove.
    if (!QryListaProduto->IsEmpty()
        && !ExibirAviso(QStringLiteral("ATENÇÃO ") + Usuario->Nome(), QString(),
                        QStringLiteral("Há itens na grade. \r\nEste processo irá excluir tudo. Deseja continuar?"),
                        QStringLiteral("PERGUNTA"), QString()))
        return;
    const TAtoEmCurso ato = IniciarAto(TAto::ExclusaoItensTabelaPreco);
    if (!ato)
        return;
    ExcluirItens();
    // Comes after the deletion, so an exception there reaches the wrapper without an entry
    // claiming the items were removed.
    Log(QStringLiteral("Na Tabela de preço [") + QString::number(m_tabela) + QStringLiteral("], deletou todos os itens (Referencias), clicando no botão ")
        + kAspas + QStringLiteral("Excluir Tudo") + kAspas);
    // The items are gone by now, so this disables recalculating and deleting while generating
    // stays available.
    AtualizarBotoes();
}
