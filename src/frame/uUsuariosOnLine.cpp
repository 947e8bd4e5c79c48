/*
 * Shows a small fixed-size dialog with the names of the users who are on line now. The constructor
 * builds the query and binds it to the grid without opening it; each showing of the form then runs
 * it, and the hook set on the query trims the columns. Nothing refreshes the list while the dialog
 * stays open.
 */
#include "uUsuariosOnLine.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableView>

#include "App.SQL.h"
#include "Classe.Usuario.h"
#include "CrvQuery.h"
#include "PintarGrade.h"
#include "uAdministracao.h"

TFrmUsuariosOnLine::TFrmUsuariosOnLine(QWidget* parent) : TFrmBaseHeranca(parent)
{
    PrepararJanela(this, QStringLiteral("Usuários On-Line"), Qt::Dialog);
    setFixedSize(319, 411);
    // The monitoring table holds values as text, so the user's code is cast to match: user 12 is
    // found by a variable holding '12'. EXISTS lists him once even when several attachments carry
    // his mark.
    QryUsuario = new TCrvQuery(ConexaoPrincipal(), this);
    QryUsuario->setObjectName(QStringLiteral("QryUsuario"));
    // A flag left by a program that died is not a user on line: only a live attachment's mark counts.
    QryUsuario->SetSQL(QStringLiteral("SELECT U.* FROM CAD_USUARIO U\nWHERE\nU.ONLINE = 'SIM'\n"
                                      "AND EXISTS (SELECT 1 FROM MON$CONTEXT_VARIABLES V WHERE V.MON$VARIABLE_NAME = '%1'"
                                      " AND V.MON$VARIABLE_VALUE = CAST(U.CODIGO AS VARCHAR(20)))")
                           .arg(QLatin1String(kVariavelUsuarioOnline)));
    QryUsuario->ReadOnly = true;
    QryUsuario->Campo(QStringLiteral("NOME")).SetDisplayLabel(QStringLiteral("Usuário"));
    // U.* brings the whole user row, so every column but NOME is hidden after each opening; a
    // column added to the table later stays hidden too.
    QryUsuario->AfterOpen = [](TCrvQuery& q) {
        for (int i = 0; i < q.FieldCount(); ++i)
            q.Fields(i).SetVisible(q.Fields(i).FieldName() == QLatin1String("NOME"));
    };
    auto* corpo = new QWidget(this);
    auto* l = new QVBoxLayout(corpo);
    l->addWidget(new QLabel(QStringLiteral("Usuários usando sistema no momento"), corpo));
    GridUsuarios = new QTableView(corpo);
    GridUsuarios->setObjectName(QStringLiteral("GridUsuarios"));
    GridUsuarios->setModel(QryUsuario);
    GridUsuarios->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GridUsuarios->setSelectionBehavior(QAbstractItemView::SelectRows);
    GridUsuarios->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    AplicarPintarGrade(GridUsuarios);
    l->addWidget(GridUsuarios, 1);
    btnSair = new QPushButton(QStringLiteral("Sai&r"), corpo);
    btnSair->setObjectName(QStringLiteral("btnSair"));
    l->addWidget(btnSair, 0, Qt::AlignRight);
    LayoutPrincipal->addWidget(corpo, 1);
    connect(btnSair, &QPushButton::clicked, this, &QWidget::close);
}

// The query and the grid are both freed later as children of the form, so the grid lets go of its
// model first.
TFrmUsuariosOnLine::~TFrmUsuariosOnLine()
{
    GridUsuarios->setModel(nullptr);
}

// Closing before opening makes a second showing read the users again instead of keeping the
// earlier rows.
void TFrmUsuariosOnLine::FormShow()
{
    TFrmBaseHeranca::FormShow();
    QryUsuario->Close();
    QryUsuario->Open();
}

// Qt reports the main Return and the keypad Enter as different keys, so both are tested.
bool TFrmUsuariosOnLine::FormKeyDown(QKeyEvent* evento, QWidget*)
{
    const int k = evento->key();
    if (k == Qt::Key_Escape || k == Qt::Key_Return || k == Qt::Key_Enter) {
        close();
        return true;
    }
    return false;
}
