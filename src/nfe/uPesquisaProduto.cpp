/*
 * Lets the user search the current company's products and pick a row, which stays current in the
 * open query for the caller. Edits while the dialog is visible, clicks on the three column titles
 * and showing the dialog lead to Pesquisar, which rebuilds the SQL from idx and the text. Grid
 * columns, kColunasDaGrade and idx share one numbering, so their order must change together. Enter
 * and a double click press bbVincular, so they too end in Vincular.
 */
#include "uPesquisaProduto.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QValidator>
#include <QVBoxLayout>

#include "App.SQL.h"
#include "Classe.Sistema.h"
#include "ControlesTela.h"
#include "KeyPreview.h"
#include "PesquisaProdutos.h"
#include "uCadastroComum.h"
#include "Geometria.h"

namespace {

const char* const kSqlBase =
    "SELECT P.CODIGO, P.REFERENCIA, P.CODIGO_BARRA, P.DESCRICAO, P.GRUPO, P.MG_LUCRO, P.PRC_VENDA, P.QTD_FRACAO "
    "FROM CAD_PRODUTOS P LEFT JOIN CAD_PRODUTOS_CODBARRAS CB ON CB.ID_PRODUTO = P.CODIGO /*where*/";

// The grid's columns: field, width, and the title a click on another column leaves it with.
struct ColunaDaGrade
{
    const char* campo;
    int largura;
    const char* titulo;
};
const ColunaDaGrade kColunasDaGrade[] = {
    {"REFERENCIA", 100, "Código"},
    {"CODIGO_BARRA", 100, "Código Barras"},
    {"DESCRICAO", 475, "Descrição"},
};

constexpr int kMaxDigitado = 35;

// Typing goes upper case and stops at 35 characters; a longer text put there by the program
// stays and can be shortened.
class TValidadorLoc : public QValidator
{
public:
    TValidadorLoc(const QString* anterior, QObject* pai) : QValidator(pai), m_anterior(anterior) {}
    State validate(QString& texto, int&) const override
    {
        texto = texto.toUpper();
        // With 35 characters typed, a 36th is refused. A 50-character text set by the program can
        // shrink to 49, since 49 is not above the previous 50.
        return texto.size() > kMaxDigitado && texto.size() > m_anterior->size() ? Invalid : Acceptable;
    }

private:
    const QString* m_anterior;
};

} // namespace

TFrmPesquisaProduto::TFrmPesquisaProduto(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmPesquisaProduto"));
    setWindowTitle(QStringLiteral("Pesquisa de Produtos"));
    resize(696, 272);
    auto* l = new QVBoxLayout(this);

    GroupBox1 = new QGroupBox(QStringLiteral("Descrição"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto* lg = new QHBoxLayout(GroupBox1);
    edtLoc = new QLineEdit(GroupBox1);
    edtLoc->setObjectName(QStringLiteral("edtLoc"));
    edtLoc->setValidator(new TValidadorLoc(&m_digitado, edtLoc));
    edtLoc->setFixedWidth(kColunasDaGrade[2].largura + 50);
    lg->addWidget(edtLoc);
    lg->addStretch();
    l->addWidget(GroupBox1);

    QryProduto = new TCrvQuery(ConexaoPrincipal(), this);
    QryProduto->setObjectName(QStringLiteral("QryProduto"));
    QryProduto->ReadOnly = true;
    // The >> mark agrees with idx starting at 2; showEvent leaves these labels alone in that case.
    DefinirColunasGrade(QryProduto, {{QStringLiteral("REFERENCIA"), QStringLiteral("Cód. Referencia")},
                                     {QStringLiteral("CODIGO_BARRA"), QStringLiteral("Cód. Barra")},
                                     {QStringLiteral("DESCRICAO"), QStringLiteral(">>Descrição")}});
    DBGrid1 = GradeSomenteLeitura(this, "DBGrid1", QryProduto);
    l->addWidget(DBGrid1, 1);

    auto* lb = new QHBoxLayout;
    lb->addStretch();
    bbVincular = BotaoNomeado(this, "bbVincular", QStringLiteral("F2 | Vincular"));
    bbSair = BotaoNomeado(this, "bbSair", QStringLiteral("Esc | Sair"));
    lb->addWidget(bbVincular);
    lb->addWidget(bbSair);
    l->addLayout(lb);

    connect(edtLoc, &QLineEdit::textChanged, this, [this](const QString& t) {
        // Recorded even while hidden, so a long preset text becomes the length later edits are
        // measured against.
        m_digitado = t;
        // Before showing, the caller is still setting the dialog up; showing searches.
        if (isVisible())
            ExecutarAcao([this] { Pesquisar(); });
    });
    connect(DBGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int c) { ExecutarAcao([this, c] { EscolherColuna(c); }); });
    connect(DBGrid1, &QTableView::doubleClicked, bbVincular, &QPushButton::click);
    connect(bbVincular, &QPushButton::clicked, this, [this] { Vincular(); });
    connect(bbSair, &QPushButton::clicked, this, &QDialog::reject);
    m_teclas = new TKeyPreview(this, [this](QKeyEvent* k, QWidget* alvo) { return Tecla(k, alvo); });
}

TFrmPesquisaProduto::~TFrmPesquisaProduto()
{
    // The base class deletes the children after this body, QryProduto among them, so the grid lets
    // go of its model first. The key handler goes too, as its callback uses this dialog.
    DBGrid1->setModel(nullptr);
    delete m_teclas;
}

// A reference must match whole, a barcode by its start, a description anywhere: ABC is bound as
// ABC, ABC% or %ABC%. Blank text drops the filter and lists all the company's products.
void TFrmPesquisaProduto::Pesquisar()
{
    const QString texto = edtLoc->text().trimmed();
    QString onde = QStringLiteral(" WHERE P.EMPRESA = :EMPRESA");
    QString valor;
    // The text is a bound value, cast wide so a text longer than the column is simply not found.
    switch (idx) {
    case 0:
        if (!texto.isEmpty())
            onde += QStringLiteral(" AND P.REFERENCIA = CAST(:TEXTO AS VARCHAR(400))");
        valor = texto;
        onde += QStringLiteral(" order by P.REFERENCIA");
        break;
    case 1:
        // Filters on the joined barcode table while the grid shows P.CODIGO_BARRA, so a found row
        // may display a code other than the one typed.
        if (!texto.isEmpty())
            onde += QStringLiteral(" AND CB.COD_BARRAS LIKE CAST(:TEXTO AS VARCHAR(400)) ESCAPE '\\'");
        valor = LiteralLike(texto) + QLatin1Char('%');
        onde += QStringLiteral(" order by CB.COD_BARRAS");
        break;
    default:
        if (!texto.isEmpty())
            onde += QStringLiteral(" AND P.DESCRICAO LIKE CAST(:TEXTO AS VARCHAR(400)) ESCAPE '\\'");
        valor = QLatin1Char('%') + LiteralLike(texto) + QLatin1Char('%');
        onde += QStringLiteral(" order by P.DESCRICAO");
        break;
    }
    QryProduto->Close();
    QryProduto->SetSQL(QString::fromLatin1(kSqlBase).replace(QStringLiteral("/*where*/"), onde));
    QryProduto->ParamByName(QStringLiteral("EMPRESA")).SetAsInteger(Sistema->Empresa());
    // TEXTO exists in the statement only when a filter was added, so both tests must stay the
    // same.
    if (!texto.isEmpty())
        QryProduto->ParamByName(QStringLiteral("TEXTO")).SetAsString(valor);
    QryProduto->Open();
    AjustarLarguras();
}

// Runs after each search, so columns the user resized return to 100, 100 and 475.
void TFrmPesquisaProduto::AjustarLarguras()
{
    for (int c = 0; c < 3; ++c)
        DBGrid1->setColumnWidth(c, kColunasDaGrade[c].largura);
}

// Indexes kColunasDaGrade unchecked, so coluna must be 0 to 2. All three labels are rewritten to
// take the mark off the earlier column.
void TFrmPesquisaProduto::MarcarColuna(int coluna)
{
    idx = coluna;
    for (int c = 0; c < 3; ++c)
        QryProduto->Campo(QLatin1String(kColunasDaGrade[c].campo))
            .SetDisplayLabel((c == coluna ? QStringLiteral(">>") : QString()) + QString::fromUtf8(kColunasDaGrade[c].titulo));
    GroupBox1->setTitle(QStringLiteral("F5 | Localizar <<") + QString::fromUtf8(kColunasDaGrade[coluna].titulo) + QStringLiteral(">>"));
    edtLoc->setFixedWidth(LarguraDaBusca(edtLoc, DBGrid1->columnWidth(coluna)));
}

void TFrmPesquisaProduto::EscolherColuna(int coluna)
{
    if (coluna < 0 || coluna > 2)
        return;
    MarcarColuna(coluna);
    edtLoc->setFocus();
    Pesquisar();
}

void TFrmPesquisaProduto::Vincular()
{
    // No row, no choice: the dialog stays open.
    if (QryProduto->Active() && !QryProduto->IsEmpty())
        accept();
}

void TFrmPesquisaProduto::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // A spontaneous show comes from the window system, such as a restore after minimising;
    // searching again then would reopen the query and lose the current row.
    if (e->spontaneous())
        return;
    if (QScreen* tela = QGuiApplication::primaryScreen())
        move(tela->availableGeometry().center() - rect().center());
    edtLoc->setFocus();
    ExecutarAcao([this] {
        Pesquisar();
        // A caller that chose another column finds it marked as a click would mark it.
        if (idx == 0 || idx == 1)
            MarcarColuna(idx);
    });
}

bool TFrmPesquisaProduto::Tecla(QKeyEvent* k, QWidget* alvo)
{
    if (TeclaConcluirSair(k, Qt::Key_F2, bbVincular, bbSair))
        return true;
    switch (k->key()) {
    case Qt::Key_F5:
        edtLoc->setFocus();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter picks the product only from the search box or the grid; elsewhere, as on bbSair,
        // the key is left unhandled here.
        if (alvo != edtLoc && alvo != DBGrid1)
            return false;
        bbVincular->click();
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (alvo != edtLoc)
            return false;
        // Moves the query's row while focus stays in the search box, so typing can go on. With the
        // query closed the key is still consumed.
        if (QryProduto->Active())
            k->key() == Qt::Key_Up ? QryProduto->Prior() : QryProduto->Next();
        return true;
    default:
        return false;
    }
}
