/*
 * Builds a search dialog that looks up products in the database and leaves the picked row in three
 * public members. Typing in a criterion box runs FiltrarProdutos, which rebuilds the statement
 * from the criteria filled in and reopens QryPesquisa, the model behind the grid. A double click
 * or Enter on the grid goes to Escolher, which copies the current row and accepts the dialog.
 * Function keys and Escape arrive at Tecla through the key preview object. The constructor does
 * not open the query, so the grid starts without rows.
 */
#include "uPesqProdutoAvancado.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "App.SQL.h"
#include "Classe.Parametros.h"
#include "Classe.Sistema.h"
#include "ControlesTela.h"
#include "KeyPreview.h"
#include "PesquisaProdutos.h"
#include "PintarGrade.h"
#include "uBaseHeranca.h"
#include "uCadastroComum.h"

TFrmPesqProdutoAvancado::TFrmPesqProdutoAvancado(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmPesqProdutoAvancado"));
    setWindowTitle(QStringLiteral("Pesquisa Detalhada"));
    resize(900, 500);
    auto* l = new QVBoxLayout(this);
    l->addWidget(new QLabel(QStringLiteral("    Dê um duplo clique para selecionar produto"), this));
    auto* g = new QGridLayout;
    // Makes one criterion box with its label above it in the given grid column. A change of its
    // text reruns the search, so a five-letter word typed by hand opens the query five times. The
    // try block is needed because an exception must not escape from a Qt slot.
    auto criterio = [&](int col, const QString& rotulo, const char* nome) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QLatin1String(nome));
        ForcarCaixa(e);
        g->addWidget(new QLabel(rotulo, this), 0, col);
        g->addWidget(e, 1, col);
        connect(e, &QLineEdit::textChanged, this, [this] {
            try {
                FiltrarProdutos();
            } catch (const std::exception& x) {
                TratarExcecaoPadrao(x);
            }
        });
        return e;
    };
    edtCod = criterio(0, QStringLiteral("F2 | Código"), "edtCod");
    edtCod->setValidator(new QIntValidator(0, 2147483647, edtCod));
    edtDescricao = criterio(1, QStringLiteral("F3 | Descrição"), "edtDescricao");
    edtReferencia = criterio(2, QStringLiteral("F4 | Referência"), "edtReferencia");
    edtAplicacao = criterio(3, QStringLiteral("F5 | Aplicação"), "edtAplicacao");
    edtMarca = criterio(4, QStringLiteral("F6 | Marca"), "edtMarca");
    edtMarca->hide();
    edtCodBarras = criterio(5, QStringLiteral("F7 | Código de Barras"), "edtCodBarras");
    btnFiltrar = new QPushButton(QStringLiteral("F8"), this);
    btnFiltrar->setObjectName(QStringLiteral("btnFiltrar"));
    g->addWidget(btnFiltrar, 1, 6);
    l->addLayout(g);

    QryPesquisa = new TCrvQuery(ConexaoPrincipal(), this);
    QryPesquisa->setObjectName(QStringLiteral("QryPesquisa"));
    QryPesquisa->ReadOnly = true;
    // The company is bound at opening time, so FiltrarProdutos can replace the statement freely as
    // long as it keeps an :EMP parameter.
    QryPesquisa->BeforeOpen = [](TCrvQuery& q) { q.ParamByName(QStringLiteral("EMP")).SetAsInteger(Sistema->Empresa()); };
    DefinirColunasGrade(QryPesquisa, {{QStringLiteral("CODIGO"), QStringLiteral("Código")},
                                      {QStringLiteral("REFERENCIA"), QStringLiteral("Referência")},
                                      {QStringLiteral("DESCRICAO"), QStringLiteral("Descrição")},
                                      {QStringLiteral("PRC_VENDA"), QStringLiteral("Preço")},
                                      {QStringLiteral("ESTOQUESALDO"), QStringLiteral("Estoque")}});
    QryPesquisa->Campo(QStringLiteral("PRC_VENDA")).SetDisplayFormat(QStringLiteral("#,##0.00"));
    DBGrid1 = new QTableView(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setModel(QryPesquisa);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->verticalHeader()->setDefaultSectionSize(19);
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    DBGrid1->installEventFilter(this);
    AplicarPintarGrade(DBGrid1);
    l->addWidget(DBGrid1, 1);
    connect(DBGrid1, &QTableView::doubleClicked, this, [this] { Escolher(); });
    SeguirLinhaDaGrade(DBGrid1, QryPesquisa);
    connect(btnFiltrar, &QPushButton::clicked, this, [this] {
        try {
            FiltrarProdutos();
            DBGrid1->setFocus();
        } catch (const std::exception& x) {
            TratarExcecaoPadrao(x);
        }
    });
    m_teclas = new TKeyPreview(this, [this](QKeyEvent* k, QWidget*) { return Tecla(k); });
}

TFrmPesqProdutoAvancado::~TFrmPesqProdutoAvancado()
{
    // The grid lets go of the query before both are destroyed as children of the dialog, and the
    // key object goes while the members its callback uses still exist.
    DBGrid1->setModel(nullptr);
    delete m_teclas;
}

void TFrmPesqProdutoAvancado::FiltrarProdutos()
{
    QStringList sql{QStringLiteral("SELECT PRO.CODIGO, PRO.DESCRICAO,PRO.CFOP_DENTRO_ESTADO, CB.COD_BARRAS, PRO.ID_NCM, "
                                   "PRO.REFERENCIA, PRO.PRC_VENDA, PRO.ESTOQUESALDO, PRO.UNIDADE, PRO.LOCAL_ESTOQUE FROM CAD_PRODUTOS PRO")};
    // Trimmed once and used twice: it picks the join that contains :BARRAS and later decides
    // whether that parameter is bound. The two tests have to agree, or a value would be set for a
    // parameter the statement lacks.
    const QString barras = edtCodBarras->text().trimmed();
    // A barcode criterion joins the indexed barcode table directly (the same rows as the outer
    // join filtered on it, without reading every product of the company).
    sql << (barras.isEmpty() ? QStringLiteral("LEFT JOIN CAD_PRODUTOS_CODBARRAS CB ON CB.ID_PRODUTO = PRO.CODIGO")
                             : QStringLiteral("JOIN CAD_PRODUTOS_CODBARRAS CB ON CB.ID_PRODUTO = PRO.CODIGO AND CB.COD_BARRAS = :BARRAS"));
    sql << QStringLiteral("WHERE (PRO.EMPRESA=:EMP)");
    if (Parametros->Alerta.EstoqueNegativo == QLatin1String("NAO"))
        sql << QStringLiteral("AND PRO.ESTOQUESALDO > 0");
    // Values wait here because the parameters belong to the statement, which is complete only when
    // SetSQL runs below.
    QVariantHash valores;
    if (!edtCod->text().trimmed().isEmpty()) {
        sql << QStringLiteral("AND PRO.CODIGO = :CODIGO");
        valores.insert(QStringLiteral("CODIGO"), edtCod->text().trimmed().toLongLong());
    }
    if (!edtDescricao->text().trimmed().isEmpty()) {
        sql << QStringLiteral("AND PRO.DESCRICAO LIKE :DESCRICAO ESCAPE '\\'");
        // Typing ABC gives the pattern %ABC%, which matches anywhere in the description; the
        // ESCAPE clause lets a backslash in the pattern mark a percent sign or an underscore as
        // plain text.
        valores.insert(QStringLiteral("DESCRICAO"), QLatin1Char('%') + LiteralLike(edtDescricao->text().trimmed()) + QLatin1Char('%'));
    }
    if (!edtReferencia->text().trimmed().isEmpty()) {
        // A prefix, through the reference index.
        sql << QStringLiteral("AND PRO.REFERENCIA STARTING WITH :REFERENCIA");
        valores.insert(QStringLiteral("REFERENCIA"), edtReferencia->text().trimmed());
    }
    if (!barras.isEmpty())
        valores.insert(QStringLiteral("BARRAS"), barras);
    sql << QStringLiteral("ORDER BY PRO.DESCRICAO");
    QryPesquisa->Close();
    QryPesquisa->SetSQL(sql.join(QLatin1Char('\n')));
    for (auto it = valores.begin(); it != valores.end(); ++it)
        QryPesquisa->ParamByName(it.key()).SetValue(it.value());
    QryPesquisa->Open();
}

// Copies the current row and closes the dialog as accepted. With the query closed or without rows
// it still accepts, leaving empty strings and code 0, so a caller has to test vCodigo and not just
// the dialog result.
void TFrmPesqProdutoAvancado::Escolher()
{
    const bool linha = QryPesquisa->Active() && !QryPesquisa->IsEmpty();
    vDescricao = linha ? QryPesquisa->FieldByName(QStringLiteral("DESCRICAO")).AsString() : QString();
    vReferencia = linha ? QryPesquisa->FieldByName(QStringLiteral("REFERENCIA")).AsString() : QString();
    vCodigo = linha ? QryPesquisa->FieldByName(QStringLiteral("CODIGO")).AsInteger() : 0;
    accept();
}

bool TFrmPesqProdutoAvancado::eventFilter(QObject* obj, QEvent* ev)
{
    // Enter on the grid counts as a double click. Returning true stops the key here, before the
    // grid or the dialog's default button can act on it.
    if (obj == DBGrid1 && ev->type() == QEvent::KeyPress) {
        const int k = static_cast<QKeyEvent*>(ev)->key();
        if (k == Qt::Key_Return || k == Qt::Key_Enter) {
            Escolher();
            return true;
        }
    }
    return QDialog::eventFilter(obj, ev);
}

// Returns true for a key it has used and false for the others. F8 clicks the button instead of
// calling the search, so the focus also moves to the grid, ready for Enter.
bool TFrmPesqProdutoAvancado::Tecla(QKeyEvent* k)
{
    switch (k->key()) {
    case Qt::Key_F2: edtCod->setFocus(); return true;
    case Qt::Key_F3: edtDescricao->setFocus(); return true;
    case Qt::Key_F4: edtReferencia->setFocus(); return true;
    case Qt::Key_F5: edtAplicacao->setFocus(); return true;
    case Qt::Key_F6: edtMarca->setFocus(); return true;
    case Qt::Key_F7: edtCodBarras->setFocus(); return true;
    case Qt::Key_F8: btnFiltrar->click(); return true;
    case Qt::Key_Escape: reject(); return true;
    default: return false;
    }
}
