#include "ControlesTela.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <exception>

#include "App.SQL.h"
#include "CrvQuery.h"
#include "IDBEdit.h"
#include "PintarGrade.h"
#include "uBaseHeranca.h"

QTableView* GradeSomenteLeitura(QWidget* pai, const char* nome, TCrvQuery* q)
{
    auto* g = new QTableView(pai);
    g->setObjectName(QLatin1String(nome));
    g->setModel(q);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->verticalHeader()->hide();
    AplicarPintarGrade(g);
    QObject::connect(g->selectionModel(), &QItemSelectionModel::currentRowChanged, g, [q](const QModelIndex& i) {
        if (i.isValid() && q->Active() && q->RecNo() != i.row() + 1)
            q->SetRecNo(i.row() + 1);
    });
    QObject::connect(q, &TCrvQuery::RegistroMudou, g, [g, q] {
        const int r = q->RecNo() - 1;
        if (r >= 0 && g->currentIndex().row() != r)
            g->selectRow(r);
    });
    return g;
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
    descricao->setFocusPolicy(Qt::NoFocus);
    e->SQLdbFocusControl = descricao;
    e->SetDataSource(ds);
    e->SetDataField(QLatin1String(campo));
    return e;
}

QPushButton* BotaoNomeado(QWidget* pai, const char* nome, const QString& texto)
{
    auto* b = new QPushButton(texto, pai);
    b->setObjectName(QLatin1String(nome));
    b->setAutoDefault(false);
    return b;
}

void ExecutarAcao(const std::function<void()>& acao)
{
    try {
        acao();
    } catch (const std::exception& e) {
        TratarExcecaoPadrao(e);
    }
}

void GravarCabecalho(TCrvQuery& cabecalho, TCrvQuery& detalhe)
{
    if (!cabecalho.Active() ||
        (cabecalho.State() != TDataSetState::dsEdit && cabecalho.State() != TDataSetState::dsInsert))
        return;
    cabecalho.Post();
    const int codigo = cabecalho.FieldByName(QStringLiteral("CODIGO")).AsInteger();
    cabecalho.ParamByName(QStringLiteral("CODIGO")).SetAsInteger(codigo);
    if (!detalhe.Active() || detalhe.ParamByName(QStringLiteral("CODIGO")).AsInteger() != codigo) {
        detalhe.Close();
        detalhe.ParamByName(QStringLiteral("CODIGO")).SetAsInteger(codigo);
        detalhe.Open();
    }
}
