/*
 * Lists the log entries of the selected user within a date range and can purge them. QryUsuario
 * feeds the left grid and is the master of QryUsuarioLog, which feeds the right one; the current
 * entry's ACAO goes to the memo. The log query takes its dates from the two edits just before it
 * opens, so a new range takes effect only by closing and opening it. LimparLogs deletes the listed
 * rows in one transaction, then writes a log entry of its own and reloads.
 */
#include "uUsuarioLog.h"

#include <QDate>
#include <optional>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>

#include "App.Mensagens.h"
#include "App.SQL.h"
#include "CatalogoAtos.h"
#include "Classe.Usuario.h"
#include "ControlesTela.h"
#include "CrvQuery.h"
#include "PintarGrade.h"
#include "uAdministracao.h"
#include "uBaseCrud.h"

namespace {

// A QTableView does not own its model: the dataset stays the form's, and the destructor has to
// detach the grid from it.
QTableView* Grade(QWidget* pai, const char* nome, TCrvQuery* q)
{
    auto* g = new QTableView(pai);
    g->setObjectName(QLatin1String(nome));
    g->setModel(q);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    AplicarPintarGrade(g);
    // The grid's current row is the dataset's.
    SeguirLinhaDaGrade(g, q);
    return g;
}

QDateEdit* EditData(QWidget* pai, const char* nome)
{
    auto* e = new QDateEdit(pai);
    e->setObjectName(QLatin1String(nome));
    e->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    e->setCalendarPopup(true);
    return e;
}

} // namespace

TFrmUsuarioLog::TFrmUsuarioLog(QWidget* parent) : TFrmBaseHeranca(parent)
{
    PrepararJanela(this, QStringLiteral("Log dos Usuários"));

    QryUsuario = new TCrvQuery(ConexaoPrincipal(), this);
    QryUsuario->setObjectName(QStringLiteral("QryUsuario"));
    QryUsuario->SetSQL(QStringLiteral("SELECT * FROM CAD_USUARIO\nORDER BY USERNAME"));
    QryUsuario->ReadOnly = true;
    // SELECT * brings every column of the user table, so all but NOME are hidden by name after the
    // open; a column added to the table later stays hidden too.
    QryUsuario->AfterOpen = [](TCrvQuery& q) {
        for (int i = 0; i < q.FieldCount(); ++i)
            q.Fields(i).SetVisible(q.Fields(i).FieldName() == QLatin1String("NOME"));
    };
    QryUsuario->Campo(QStringLiteral("NOME")).SetDisplayLabel(QStringLiteral("Usuário"));

    QryUsuarioLog = new TCrvQuery(ConexaoPrincipal(), this);
    QryUsuarioLog->setObjectName(QStringLiteral("QryUsuarioLog"));
    // BETWEEN includes both ends, so the same day in both edits asks for that single day. The
    // newest entries come first.
    QryUsuarioLog->SetSQL(QStringLiteral("SELECT * FROM USUARIOLOG\nWHERE\nID_USUARIO=:CODIGO\n"
                                         "AND DATA BETWEEN :DATA_INICIO AND :DATA_FIM\nORDER BY DATA DESC, HORAS  DESC"));
    QryUsuarioLog->Campo(QStringLiteral("DATA")).SetDisplayLabel(QStringLiteral("Data"));
    QryUsuarioLog->Campo(QStringLiteral("DATA")).SetDisplayFormat(QStringLiteral("dd/mm/yyyy"));
    QryUsuarioLog->Campo(QStringLiteral("HORAS")).SetDisplayLabel(QStringLiteral("Horas"));
    QryUsuarioLog->Campo(QStringLiteral("HORAS")).SetDisplayFormat(QStringLiteral("hh:nn:ss"));
    QryUsuarioLog->Campo(QStringLiteral("MODULO")).SetDisplayLabel(QStringLiteral("Módulo"));
    QryUsuarioLog->AfterOpen = [](TCrvQuery& q) {
        for (int i = 0; i < q.FieldCount(); ++i) {
            const QString n = q.Fields(i).FieldName();
            q.Fields(i).SetVisible(n == QLatin1String("DATA") || n == QLatin1String("HORAS") || n == QLatin1String("MODULO"));
        }
    };
    QryUsuarioLog->SetMasterSource(QryUsuario, QStringLiteral("CODIGO"));

    auto* corpo = new QWidget(this);
    auto* lc = new QVBoxLayout(corpo);
    auto* grades = new QHBoxLayout;
    auto* gUsuarios = new QGroupBox(QStringLiteral("Usuários:"), corpo);
    auto* lu = new QVBoxLayout(gUsuarios);
    GridUsuarios = Grade(gUsuarios, "GridUsuarios", QryUsuario);
    GridUsuarios->horizontalHeader()->hide();
    GridUsuarios->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    lu->addWidget(GridUsuarios);
    grades->addWidget(gUsuarios, 1);
    auto* gLogs = new QGroupBox(QStringLiteral("Lista de Logs"), corpo);
    auto* ll = new QVBoxLayout(gLogs);
    GridLogs = Grade(gLogs, "GridLogs", QryUsuarioLog);
    GridLogs->horizontalHeader()->setStretchLastSection(true);
    ll->addWidget(GridLogs, 1);
    ll->addWidget(new QLabel(QStringLiteral("Ação do usuário"), gLogs));
    MemoAcao = new QPlainTextEdit(gLogs);
    MemoAcao->setObjectName(QStringLiteral("MemoAcao"));
    MemoAcao->setReadOnly(true);
    MemoAcao->setMaximumHeight(90);
    ll->addWidget(MemoAcao);
    grades->addWidget(gLogs, 3);
    lc->addLayout(grades, 1);

    auto* barra = new QHBoxLayout;
    btnSair = new QPushButton(QStringLiteral("Sai&r"), corpo);
    btnSair->setObjectName(QStringLiteral("btnSair"));
    btnImprimir = new QPushButton(QStringLiteral("&Imprimir..."), corpo);
    btnImprimir->setObjectName(QStringLiteral("btnImprimir"));
    btnImprimir->hide();
    EditDataInicio = EditData(corpo, "EditDataInicio");
    EditDataFim = EditData(corpo, "EditDataFim");
    btnAtualizar = new QPushButton(QStringLiteral("Atualizar"), corpo);
    btnAtualizar->setObjectName(QStringLiteral("btnAtualizar"));
    barra->addWidget(btnSair);
    barra->addWidget(btnImprimir);
    barra->addStretch(1);
    barra->addWidget(EditDataInicio);
    barra->addWidget(new QLabel(QStringLiteral("até"), corpo));
    barra->addWidget(EditDataFim);
    barra->addWidget(btnAtualizar);
    lc->addLayout(barra);
    LayoutPrincipal->addWidget(corpo, 1);

    // The dates shown are the dates of every execution.
    QryUsuarioLog->BeforeOpen = [this](TCrvQuery& q) {
        q.ParamByName(QStringLiteral("DATA_INICIO")).SetAsDate(EditDataInicio->date());
        q.ParamByName(QStringLiteral("DATA_FIM")).SetAsDate(EditDataFim->date());
    };
    // The memo follows both signals: a move to another entry, and a change of state, so that no
    // text of an entry no longer listed stays behind.
    connect(QryUsuarioLog, &TCrvQuery::RegistroMudou, this, [this] { MostrarAcao(); });
    connect(QryUsuarioLog, &TCrvQuery::EstadoMudou, this, [this] { MostrarAcao(); });
    // RecNo counts from 1 and grid rows from 0: record 3 is row 2, and a RecNo of 0 gives -1 and
    // is skipped. The comparison avoids selecting a row that is already current, as when the move
    // came from the grid itself.
    connect(QryUsuario, &TCrvQuery::RegistroMudou, this, [this] {
        const int r = QryUsuario->RecNo() - 1;
        if (r >= 0 && GridUsuarios->currentIndex().row() != r)
            GridUsuarios->selectRow(r);
    });
    // Qt does not support exceptions leaving a slot, so a failure of the reload is caught here and
    // handed to the standard handler.
    auto acao = [](const std::function<void()>& f) {
        try {
            f();
        } catch (const std::exception& e) {
            TratarExcecaoPadrao(e);
        }
    };
    connect(btnAtualizar, &QPushButton::clicked, this, [this, acao] { acao([this] { btnAtualizarClick(); }); });
    connect(btnSair, &QPushButton::clicked, this, [this] { btnSairClick(); });
}

// The grids and the master link are undone while all the objects still exist; the children are
// deleted afterwards, and no grid or detail query is then left pointing at a dataset already gone.
TFrmUsuarioLog::~TFrmUsuarioLog()
{
    GridLogs->setModel(nullptr);
    GridUsuarios->setModel(nullptr);
    QryUsuarioLog->SetMasterSource(nullptr);
}

// The dates must be set before the first open, because BeforeOpen reads them. The log query is
// opened only if opening its master has not already done so.
void TFrmUsuarioLog::FormCreate()
{
    EditDataInicio->setDate(QDate::currentDate());
    EditDataFim->setDate(QDate::currentDate());
    QryUsuario->Open();
    if (!QryUsuarioLog->Active())
        QryUsuarioLog->Open();
}

// Widens the range to the current month so far, for example 1 to 17 March on 17 March, and reopens
// the log query, which FormCreate had opened for today alone.
void TFrmUsuarioLog::FormShow()
{
    TFrmBaseHeranca::FormShow();
    const QDate hoje = QDate::currentDate();
    EditDataInicio->setDate(QDate(hoje.year(), hoje.month(), 1));
    EditDataFim->setDate(hoje);
    QryUsuarioLog->Close();
    QryUsuarioLog->Open();
}

// A closed or empty query, or one without ACAO, gives a null field, and the memo is then cleared.
void TFrmUsuarioLog::MostrarAcao()
{
    const TCrvField* f = QryUsuarioLog->Active() && !QryUsuarioLog->IsEmpty()
                             ? QryUsuarioLog->FindField(QStringLiteral("ACAO"))
                             : nullptr;
    MemoAcao->setPlainText(f ? f->AsString() : QString());
}

// F12 is the only call of the purge within this form; no button leads to it. True tells the caller
// that the key was used up.
bool TFrmUsuarioLog::FormKeyDown(QKeyEvent* evento, QWidget*)
{
    if (evento->key() == Qt::Key_F12) {
        LimparLogs();
        return true;
    }
    if (evento->key() == Qt::Key_Escape) {
        btnSairClick();
        return true;
    }
    return false;
}

void TFrmUsuarioLog::btnAtualizarClick()
{
    QryUsuarioLog->Close();
    QryUsuarioLog->Open();
}

// The window closes itself unless both services are set and PodeAbrirFormulario answers false for
// this class; only then is the closing left to FecharAbaAtiva.
void TFrmUsuarioLog::btnSairClick()
{
    const TServicosJanelaPrincipal& s = ServicosJanelaPrincipal();
    if (!s.PodeAbrirFormulario || s.PodeAbrirFormulario(NomeClasse()) || !s.FecharAbaAtiva)
        close();
    else
        s.FecharAbaAtiva();
}

void TFrmUsuarioLog::LimparLogs()
{
    if (!TemPermissaoFormulario(NomeClasse(), QStringLiteral("PERMISSAO_EXCLUIR"))) {
        MsgInforma(QStringLiteral("Você não tem permissão para excluir os LOGs!"));
        return;
    }
    if (!QryUsuario->Active() || QryUsuario->IsEmpty())
        return;
    const QString usuario = QryUsuario->FieldByName(QStringLiteral("USERNAME")).AsString();
    if (!ExibirPergunta(QStringLiteral("Logs"), QStringLiteral("Excluir Histórico de Logs"),
            QStringLiteral("Deseja realmente limpar todos os LOGs do usuário\r") + usuario + QStringLiteral("?"),
            QStringLiteral("PERGUNTA"), QStringLiteral("PERGUNTA")))
        return;
    // the right read again after the question: the clearing is the screen's deletion, the only act
    // the log lets remove its lines
    if (!TemPermissaoFormulario(NomeClasse(), QStringLiteral("PERMISSAO_EXCLUIR"))) {
        MsgInforma(QStringLiteral("Você não tem permissão para excluir os LOGs!"));
        return;
    }
    // Exactly the entries listed, all or none.
    const QDate inicio = QryUsuarioLog->ParamByName(QStringLiteral("DATA_INICIO")).Value().toDate();
    // Both dates come from the query's parameters, not from the edits: the user may have changed
    // an edit without refreshing, and the log entry must name the range really listed and deleted.
    const QDate fim = QryUsuarioLog->ParamByName(QStringLiteral("DATA_FIM")).Value().toDate();
    TCrvConexao* c = QryUsuarioLog->Connection();
    // A transaction already running belongs to the caller: it is neither started, committed nor
    // rolled back here.
    const bool propria = !c->InTransaction();
    int excluidos = 0;
    // Held in an optional so that the mark can end at a chosen moment: after the commit, or after
    // the rollback and before the reload, not at the end of the function.
    std::optional<TMarcaAto> ato(std::in_place, MarcaDaTela(*c, NomeClasse(), TDireito::Excluir));
    try {
        if (propria)
            c->StartTransaction();
        QryUsuarioLog->DisableControls();
        QryUsuarioLog->First();
        // Each Delete takes the current row out of the dataset and another becomes current, so
        // there is no Next: three entries take three passes and leave excluidos at 3.
        while (!QryUsuarioLog->IsEmpty()) {
            QryUsuarioLog->Delete();
            ++excluidos;
        }
        QryUsuarioLog->EnableControls();
        if (propria)
            c->Commit();
        ato.reset();
    } catch (...) {
        QryUsuarioLog->EnableControls();
        if (propria && c->InTransaction())
            c->Rollback();
        ato.reset();
        // The dataset has already dropped the rows whose deletion was rolled back; reading it
        // again brings them back to the grid.
        btnAtualizarClick();
        throw;
    }
    // Written after the deletion is over, so this entry cannot be among those removed.
    Usuario->LogUsuario(windowTitle(),
                        QStringLiteral("Excluiu %1 LOG(s) do usuário %2 de %3 a %4")
                            .arg(excluidos)
                            .arg(usuario, inicio.toString(QStringLiteral("dd/MM/yyyy")), fim.toString(QStringLiteral("dd/MM/yyyy"))),
                        windowTitle());
    MsgInformacao(QStringLiteral("Todos os LOGs foram excluidos"));
    btnAtualizarClick();
}
