/*
 * Builds the grids, lookup edits, buttons and combo fills that screens share, and keeps a grid's
 * current row and its dataset's current record in step. A move in the grid reaches the query
 * through SetRecNo, and a move in the query comes back through the RegistroMudou signal; both
 * handlers compare positions first, so one does not set off the other without end. Grid rows count
 * from 0 and RecNo from 1, hence the additions and subtractions of one. Work that may fail goes
 * through ExecutarAcao, which turns an exception into a message instead of letting it escape from
 * a Qt slot.
 */
#include "ControlesTela.h"

#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <exception>

#include "App.SQL.h"
#include "Classe.Sistema.h"
#include "CrvQuery.h"
#include "IDBEdit.h"
#include "ModeloEditavel.h"
#include "PintarGrade.h"
#include "uAdministracao.h"
#include "uBaseCrud.h"
#include "uBaseHeranca.h"

namespace {

// A grid over `modelo` (the dataset itself or a model over it) whose current row is the dataset's.
QTableView* GradeDoDataset(QWidget* pai, const char* nome, TCrvQuery* q, QAbstractItemModel* modelo)
{
    auto* g = new QTableView(pai);
    g->setObjectName(QLatin1String(nome));
    g->setModel(modelo);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->verticalHeader()->hide();
    AplicarPintarGrade(g);
    // Needs the model in place already: setModel gives the view a new selection model, and that is
    // the object SeguirLinhaDaGrade connects to.
    SeguirLinhaDaGrade(g, q);
    // The way back, from dataset to grid. The grid is the context object of the connection, so the
    // link ends when the grid is destroyed.
    QObject::connect(q, &TCrvQuery::RegistroMudou, g, [g, q] {
        const int r = q->RecNo() - 1;
        // RecNo 3 selects row 2; RecNo 0 gives -1 and leaves the selection as it was. Skipping an
        // equal row keeps selectRow from starting another round of signals.
        if (r >= 0 && g->currentIndex().row() != r)
            g->selectRow(r);
    });
    return g;
}

} // namespace

QTableView* GradeSomenteLeitura(QWidget* pai, const char* nome, TCrvQuery* q) { return GradeDoDataset(pai, nome, q, q); }

QTableView* GradeEditavel(QWidget* pai, const char* nome, TCrvQuery* q, const QStringList& campos)
{
    // The grid does not exist yet, so the model starts as a child of `pai`; it passes to the grid
    // below, because a view does not own its model and the two should be destroyed together.
    auto* modelo = new TModeloEditavel(q, campos, true, pai);
    QTableView* g = GradeDoDataset(pai, nome, q, modelo);
    modelo->setParent(g);
    // Must follow GradeDoDataset, which sets NoEditTriggers on the grids it makes.
    g->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                       QAbstractItemView::AnyKeyPressed);
    return g;
}

void DefinirGradeEditavel(QTableView* grade, bool editavel)
{
    // A grid with another kind of model, such as one from GradeSomenteLeitura, is left unchanged.
    if (auto* m = dynamic_cast<TModeloEditavel*>(grade->model()))
        m->SetEditavel(editavel);
}

TIDBEditDialog* LookupCampo(QWidget* pai, const char* nome, TCrvQuery* ds, const char* campo, const QString& sqlBusca,
                            const char* parametro, const char* retorno, const QString& sqlPesquisa)
{
    auto* e = new TIDBEditDialog(pai);
    e->setObjectName(QLatin1String(nome));
    e->SetConnection(ConexaoPrincipal());
    e->SetConnectionDialog(ConexaoPrincipal());
    e->ButtonKeyClickBtn = 119; // F8
    e->SQLdbFazBusca = true;
    e->SQLdbSQL = QStringList{sqlBusca};
    e->SQLdbCampoParametro = QLatin1String(parametro);
    e->SQLdbCampoRetorno = QLatin1String(retorno);
    e->SearchQuery = QStringList{sqlPesquisa};
    auto* descricao = new QLineEdit(pai);
    descricao->setObjectName(QLatin1String(nome) + QStringLiteral("Descricao"));
    descricao->setReadOnly(true);
    // Keeps Tab from stopping at a box where nothing can be typed.
    descricao->setFocusPolicy(Qt::NoFocus);
    e->SQLdbFocusControl = descricao;
    e->SetDataSource(ds);
    e->SetDataField(QLatin1String(campo));
    // without search fields the search window cannot open: the code and the description
    const QString codigo = QLatin1String(parametro), nomeRetorno = QLatin1String(retorno);
    // A code column named CODIGO is searched as an integer, 8 wide; a code under another name is
    // searched as text, 15 wide.
    const bool numerico = codigo == u"CODIGO";
    e->SearchDialogFieldList.Add(codigo, codigo, QStringLiteral("Código"), numerico ? 8 : 15, QString(), 0,
                                 numerico ? TFieldType::ftInteger : TFieldType::ftString, true, scEqual, scUpper);
    if (!nomeRetorno.isEmpty() && nomeRetorno != codigo) {
        // The label comes from the column name: NOME_FANTASIA becomes "nome fantasia" and then
        // "Nome fantasia". The test above rules out an empty name, so the first letter exists.
        QString rotulo = nomeRetorno == u"DESCRICAO" ? QStringLiteral("Descrição") : nomeRetorno.toLower().replace(u'_', u' ');
        rotulo[0] = rotulo[0].toUpper();
        e->SearchDialogFieldList.Add(nomeRetorno, nomeRetorno, rotulo, 40, QString(), 0, TFieldType::ftString, true,
                                     scContains, scUpper);
    }
    return e;
}

QPushButton* BotaoNomeado(QWidget* pai, const char* nome, const QString& texto)
{
    auto* b = new QPushButton(texto, pai);
    b->setObjectName(QLatin1String(nome));
    // Inside a QDialog a push button is auto-default unless told otherwise, and Enter typed in an
    // edit could press it.
    b->setAutoDefault(false);
    return b;
}

// Catches what derives from std::exception; another type thrown by `acao` still reaches the
// caller.
void ExecutarAcao(const std::function<void()>& acao)
{
    try {
        acao();
    } catch (const std::exception& e) {
        TratarExcecaoPadrao(e);
    }
}

bool GravarLinhaDaGrade(TCrvQuery& q, const std::function<bool()>& gravar)
{
    // Stays false both when `gravar` returns false and when it throws, since the assignment is
    // then not reached.
    bool gravado = false;
    ExecutarAcao([&] { gravado = gravar(); });
    // Cancels only while the row is still being edited or inserted. The cancel has its own
    // ExecutarAcao, so a failure there is shown too and the result is still false.
    if (!gravado && (q.State() == TDataSetState::dsEdit || q.State() == TDataSetState::dsInsert))
        ExecutarAcao([&q] { q.Cancel(); });
    return gravado;
}

void SeguirLinhaDaGrade(QTableView* grade, TCrvQuery* q)
{
    // Tied to the selection model the grid has now: after another setModel this function has to be
    // called again.
    QObject::connect(grade->selectionModel(), &QItemSelectionModel::currentRowChanged, grade, [grade, q](const QModelIndex& i) {
        // Equal positions mean that the grid is following the dataset, so there is nothing to
        // move.
        if (!i.isValid() || !q->Active() || q->RecNo() == i.row() + 1)
            return;
        ExecutarAcao([&] { q->SetRecNo(i.row() + 1); });
        // The dataset did not go to the row: with record 2 refusing to be saved, a click on row 4
        // leaves RecNo at 2 and row 1 is selected again. The grid is still inside its own row
        // change here, so the return waits in the event queue, where the dataset's state is read
        // afresh.
        if (q->Active() && q->RecNo() != i.row() + 1)
            QMetaObject::invokeMethod(grade, [grade, q] {
                if (q->Active() && q->RecNo() > 0)
                    grade->selectRow(q->RecNo() - 1);
            }, Qt::QueuedConnection);
    });
}

void GravarCabecalho(TCrvQuery& cabecalho, TCrvQuery& detalhe)
{
    if (!cabecalho.Active() ||
        (cabecalho.State() != TDataSetState::dsEdit && cabecalho.State() != TDataSetState::dsInsert))
        return;
    cabecalho.Post();
    // Read after Post, because a new row may have no key before it.
    const int codigo = cabecalho.FieldByName(QStringLiteral("CODIGO")).AsInteger();
    // The header's own parameter follows the key too, so reopening the header asks for the row
    // just posted.
    cabecalho.ParamByName(QStringLiteral("CODIGO")).SetAsInteger(codigo);
    // A detail query already open on this key is left alone, which keeps its current row;
    // otherwise it is closed, given the key and opened again.
    if (!detalhe.Active() || detalhe.ParamByName(QStringLiteral("CODIGO")).AsInteger() != codigo) {
        detalhe.Close();
        detalhe.ParamByName(QStringLiteral("CODIGO")).SetAsInteger(codigo);
        detalhe.Open();
    }
}

void DefinirColunas(TCrvQuery* q, std::initializer_list<std::pair<const char*, const char*>> colunas,
                    const char* formatoValor)
{
    // Own copies of names and titles: the handler below runs at later openings, when the caller's
    // initializer list is gone.
    QList<std::pair<QString, QString>> lista;
    for (const auto& [campo, titulo] : colunas)
        lista.append({QString::fromUtf8(campo), QString::fromUtf8(titulo)});
    const QString formato = QString::fromUtf8(formatoValor);
    auto aplicar = [lista, formato](TCrvQuery& ds) {
        for (int i = 0; i < ds.FieldCount(); ++i)
            ds.Fields(i).SetVisible(false);
        // Counts only fields that were found, so a missing one leaves no gap: with A, B, C listed
        // and B absent, A goes to 0 and C to 1.
        int pos = 0;
        for (const auto& [campo, titulo] : lista) {
            TCrvField* f = ds.FindField(campo);
            if (!f)
                continue;
            f->SetVisible(true);
            f->SetDisplayLabel(titulo);
            if (f->DataType() == TFieldType::ftBCD)
                f->SetDisplayFormat(formato);
            else if (f->DataType() == TFieldType::ftDate || f->DataType() == TFieldType::ftDateTime)
                f->SetDisplayFormat(QStringLiteral("dd/mm/yyyy"));
            ds.MoverCampo(*f, pos++);
        }
    };
    // Takes the place of an AfterOpen handler assigned before.
    q->AfterOpen = aplicar;
    if (q->Active()) // a dataset the screen shares, already open
        aplicar(*q);
}

void SairTela(TFrmBaseHeranca* tela)
{
    const auto& s = ServicosJanelaPrincipal();
    // A false answer from PodeAbrirFormulario for this class is taken to mean that the screen is
    // in the active tab. Both services are tested for presence before they are called, and without
    // them the screen simply closes.
    if (!s.PodeAbrirFormulario || s.PodeAbrirFormulario(tela->NomeClasse()) || !s.FecharAbaAtiva)
        tela->close();
    else
        s.FecharAbaAtiva();
}

void CarregarEscolha(QComboBox* escolha, TCrvQuery& q, const char* campoTexto, const char* campoChave)
{
    // a row's whole text (a customer's registered name runs to 200 characters) never sets the
    // screen's width, nor the main window's: the list shows what fits and widens with the screen
    escolha->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    escolha->setMinimumContentsLength(20);
    escolha->clear();
    // Walks the caller's query from the first row and leaves it at its end, so its current record
    // is not kept.
    for (q.First(); !q.Eof(); q.Next())
        escolha->addItem(q.FieldByName(QLatin1String(campoTexto)).AsString(),
                         q.FieldByName(QLatin1String(campoChave)).AsInteger());
}

QString SqlFiliais()
{
    // Company 2, Mercado Novo, in Santos reads "(2) Mercado Novo (Santos)". In SQL, joining a NULL
    // makes the whole text NULL, so a missing name or city is replaced by an empty string.
    return QStringLiteral("SELECT COALESCE(EMPRESA, 1) AS ID,  '(' ||CAST(EMPRESA AS  VARCHAR(3) ) || ') ' || "
                          "TRIM(COALESCE(EMP_NOME, '')) || ' (' || TRIM(COALESCE(EMP_CIDADE,'')) || ')' AS DADOS FROM VIEW_EMPRESA");
}

void CarregarEmpresasPermitidas(QComboBox* escolha, TCrvQuery& filiais, const QString& classe)
{
    escolha->clear();
    for (filiais.First(); !filiais.Eof(); filiais.Next()) {
        const int empresa = filiais.FieldByName(QStringLiteral("ID")).AsInteger();
        if (DireitosTela(ClasseDosDireitos(classe), empresa).Visualizar)
            escolha->addItem(filiais.FieldByName(QStringLiteral("DADOS")).AsString(), empresa);
    }
    // Qt selects the first entry added to an empty combo. When the session's company is not in the
    // list, findData gives -1 and this line removes that selection, so no other company is picked
    // by itself.
    escolha->setCurrentIndex(escolha->findData(Sistema->Empresa()));
}

bool TeclaConcluirSair(QKeyEvent* e, int teclaConcluir, QPushButton* concluir, QPushButton* sair)
{
    QPushButton* b = e->key() == teclaConcluir ? concluir : e->key() == Qt::Key_Escape ? sair : nullptr;
    if (!b)
        return false;
    // click() does nothing on a disabled button, but the key still counts as handled.
    b->click();
    return true;
}

namespace {
// Event filter that swallows the key press, so the edit does not also delete a single character.
// It casts its target to QLineEdit without a check and must be installed on line edits only.
class TEsvaziarComApagar : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject* alvo, QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress) {
            const int k = static_cast<QKeyEvent*>(e)->key();
            if (k == Qt::Key_Backspace || k == Qt::Key_Delete) {
                static_cast<QLineEdit*>(alvo)->clear();
                return true;
            }
        }
        return false;
    }
};
} // namespace

void EsvaziarComApagar(QLineEdit* edit)
{
    // The filter is a child of the edit and is destroyed with it.
    edit->installEventFilter(new TEsvaziarComApagar(edit));
}
