/*
 * Edits label layouts and their field rows, shows a sample preview and prints a test label.
 * ETIQUETAS holds the layouts and ETIQUETA_CAMPOS their rows, joined as master and detail, with
 * controls bound to the current layout record. Visualizar saves pending edits, reads the rows and
 * records where it put the samples in m_textos and m_barra; Imprimir prints from those records,
 * not from the widgets. m_visualizado ties the two together: a change of layout record clears it,
 * and Imprimir then runs the preview first.
 */
#include "uConfigEtiqueta.h"

#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPrinterInfo>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include "App.SQL.h"
#include "ControlesTela.h"
#include "CrvDevice.h"
#include "CrvETQ.h"
#include "CrvQuery.h"
#include "DBControls.h"
#include "DialogService.h"
#include "uCadastroComum.h"
#include "uEtiquetas.h"

namespace {

// Pairs the kind shown to the user with the column it prints. Rows store the kind's text in
// DESCRICAO, so changing a text here leaves rows saved with the old text without a match.
struct TTipoCampo
{
    const char* tipo;
    const char* campo;
};
// The order here is the order of the pick list. An empty column name is a valid entry and makes
// BeforePost clear CAMPO.
const TTipoCampo kTipos[] = {{"CÓDIGO", "FK_PRODUTO"},     {"DESCRIÇÃO", "DESCRICAO"},     {"CÓDIGO DE BARRA", "CODIGO_BARRA"},
                             {"REFERÊNCIA", "REFERENCIA"}, {"PREÇO", "PRC_VENDA"},         {"UNIDADE", "UNIDADE"},
                             {"GRUPO", "GRUPO"},           {"LOCALIZAÇÃO", "LOCAL_ESTOQUE"}, {"PREÇO ATACADO", ""}};

// Must stay equal to the barcode entry in kTipos: Visualizar compares DESCRICAO with this text to
// tell a barcode row from a text row.
const QString& TipoBarra()
{
    static const QString t = QStringLiteral("CÓDIGO DE BARRA");
    return t;
}

// Covers changed and new records alike. SalvarEdicao and Cancelar test it first, so Post and
// Cancel are not called on a query that is merely browsing.
bool Editando(const TCrvQuery* q)
{
    return q->State() == TDataSetState::dsEdit || q->State() == TDataSetState::dsInsert;
}

// The kind column of the fields grid edits with the pick list.
class TDelegateTipo : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* pai, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* c = new QComboBox(pai);
        c->addItems(TiposCampoEtiqueta());
        return c;
    }
    void setEditorData(QWidget* e, const QModelIndex& i) const override
    {
        auto* c = static_cast<QComboBox*>(e);
        // A stored kind that is not in the list gives index -1, which shows the combo with nothing
        // selected.
        c->setCurrentIndex(c->findText(i.data(Qt::EditRole).toString().trimmed()));
    }
    void setModelData(QWidget* e, QAbstractItemModel* m, const QModelIndex& i) const override
    {
        m->setData(i, static_cast<QComboBox*>(e)->currentText(), Qt::EditRole);
    }
};

} // namespace

const QStringList& TiposCampoEtiqueta()
{
    // Built once, on the first call, and then shared by reference. The kinds have accented letters
    // and need fromUtf8; the column names are plain ASCII, so QLatin1String is enough for them.
    static const QStringList l = [] {
        QStringList r;
        for (const TTipoCampo& t : kTipos)
            r << QString::fromUtf8(t.tipo);
        return r;
    }();
    return l;
}

// Ignores blanks around the kind but not differences in case: " PREÇO " gives PRC_VENDA, "preço"
// gives nothing. An unknown kind and one without a column both return an empty string, so the
// caller cannot tell them apart.
QString CampoDoTipoEtiqueta(const QString& tipo)
{
    for (const TTipoCampo& t : kTipos)
        if (QString::fromUtf8(t.tipo) == tipo.trimmed())
            return QLatin1String(t.campo);
    return QString();
}

QStringList PortasEtiqueta()
{
    QStringList r;
    // Device nodes are not regular files, so the System filter is needed for them to be listed. A
    // node lp0 becomes /dev/usb/lp0.
    for (const QString& n : QDir(QStringLiteral("/dev/usb")).entryList({QStringLiteral("lp*")}, QDir::System, QDir::Name))
        r << QStringLiteral("/dev/usb/") + n;
    // A queue name is offered only after FilaCupsValida accepts it, and gets the RAW: prefix.
    for (const QString& fila : QPrinterInfo::availablePrinterNames())
        if (FilaCupsValida(fila))
            r << QStringLiteral("RAW:") + fila;
    r << QStringLiteral("LPT1") << QStringLiteral("\\\\localhost\\L42") << QStringLiteral("c:\\temp\\teste.txt")
      << QStringLiteral("TCP:192.168.0.100:9100");
    // The list built here is an input to ListaDePortas, whose result is what the combo shows.
    return TCrvDevice::ListaDePortas(r);
}

// The column counts from 0, so text 0 reads 001 in the first column and 003 in the third.
// Visualizar and Imprimir use the same two indexes, which keeps the printed sample equal to the
// one on screen.
QString TFrmConfigEtiqueta::TextoAmostra(int coluna, int texto)
{
    static const char* produtos[] = {"BATATA", "MELANCIA", "BANANA"};
    switch (texto) {
    case 0: return QStringLiteral("00%1").arg(coluna + 1);
    // The bound keeps the index inside the three products, whatever column is passed.
    case 1: return QLatin1String(produtos[qBound(0, coluna, 2)]);
    case 2: return coluna == 0 ? QStringLiteral("05 UN") : QStringLiteral("10 UN");
    case 3: return QStringLiteral("R$ 10,00");
    default: return QStringLiteral("REF. 102030");
    }
}

TFrmConfigEtiqueta::TFrmConfigEtiqueta(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Configurar Etiqueta"));
    setObjectName(QStringLiteral("FrmConfigEtiqueta"));
    QryEtiquetas = new TCrvQuery(ConexaoPrincipal(), this);
    QryEtiquetas->setObjectName(QStringLiteral("QryEtiquetas"));
    QryEtiquetas->SetSQL(QStringLiteral("SELECT * FROM ETIQUETAS ORDER BY CODIGO"));
    DefinirColunasGrade(QryEtiquetas, {{QStringLiteral("CODIGO"), QStringLiteral("Código")},
                                       {QStringLiteral("DESCRICAO"), QStringLiteral("Descrição")}});
    QryCampos = new TCrvQuery(ConexaoPrincipal(), this);
    QryCampos->setObjectName(QStringLiteral("QryCampos"));
    QryCampos->SetSQL(QStringLiteral("SELECT * FROM ETIQUETA_CAMPOS WHERE FK_ETIQUETAS = :CODIGO ORDER BY CODIGO"));
    QryCampos->SetMasterSource(QryEtiquetas);
    // DESCRICAO has to stay first: the pick list delegate is installed on grid column 0 further
    // down.
    DefinirColunasGrade(QryCampos, {{QStringLiteral("DESCRICAO"), QStringLiteral("Campo")},
                                    {QStringLiteral("COLUNA"), QStringLiteral("Coluna")},
                                    {QStringLiteral("LINHA"), QStringLiteral("Linha")},
                                    {QStringLiteral("FONTES"), QStringLiteral("T.Fonte")},
                                    {QStringLiteral("CARACTERES"), QStringLiteral("Caracteres")}});
    QryCampos->OnNewRecord = [this](TCrvQuery& q) {
        q.FieldByName(QStringLiteral("FK_ETIQUETAS")).SetValue(QryEtiquetas->FieldByName(QStringLiteral("CODIGO")).Value());
    };
    // The source column always follows the kind.
    QryCampos->BeforePost = [this](TCrvQuery& q) {
        // Second chance for the layout code: a row started while the layout had no code yet gets
        // it here, just before it is saved.
        if (q.FieldByName(QStringLiteral("FK_ETIQUETAS")).IsNull())
            q.FieldByName(QStringLiteral("FK_ETIQUETAS")).SetValue(QryEtiquetas->FieldByName(QStringLiteral("CODIGO")).Value());
        const QString campo = CampoDoTipoEtiqueta(q.FieldByName(QStringLiteral("DESCRICAO")).AsString());
        // CAMPO is cleared, not given an empty string, when the kind has no column. A value left
        // from an earlier kind is removed in the same way.
        if (campo.isEmpty())
            q.FieldByName(QStringLiteral("CAMPO")).Clear();
        else
            q.FieldByName(QStringLiteral("CAMPO")).SetAsString(campo);
    };

    auto* raiz = new QVBoxLayout(this);
    PageControl = new QStackedWidget(this);
    raiz->addWidget(PageControl);

    TabLista = new QWidget(PageControl);
    auto* ll = new QVBoxLayout(TabLista);
    GridEtiquetas = GradeSomenteLeitura(TabLista, "GridEtiquetas", QryEtiquetas);
    ll->addWidget(GridEtiquetas, 1);
    auto* lb = new QHBoxLayout;
    btnAlterar = BotaoNomeado(TabLista, "btnAlterar", QStringLiteral("Alterar"));
    btnNovo = BotaoNomeado(TabLista, "btnNovo", QStringLiteral("Novo"));
    btnSair = BotaoNomeado(TabLista, "btnSair", QStringLiteral("Sair"));
    lb->addWidget(btnAlterar);
    lb->addWidget(btnNovo);
    lb->addStretch(1);
    lb->addWidget(btnSair);
    ll->addLayout(lb);
    PageControl->addWidget(TabLista);

    TabConfiguracoes = new QWidget(PageControl);
    auto* lc = new QHBoxLayout(TabConfiguracoes);
    auto* esquerda = new QVBoxLayout;
    auto* form = new QFormLayout;
    // Creates a numeric edit bound to a layout column. The validator limits typing to 0 to 9999;
    // it does not check values that are loaded from the table.
    auto numero = [this, form](const char* nome, const QString& rotulo, const char* campo) {
        QLineEdit* e = EditLigado(TabConfiguracoes, QryEtiquetas, QLatin1String(campo), QLatin1String(nome), false);
        e->setValidator(new QIntValidator(0, 9999, e));
        form->addRow(rotulo, e);
        return e;
    };
    // The items go in before the binding is made, so the list is complete when the bound value has
    // to be shown.
    auto combo = [this, form](const char* nome, const QString& rotulo, const char* campo, const QStringList& itens, bool editavel) {
        auto* c = new QComboBox(TabConfiguracoes);
        c->setObjectName(QLatin1String(nome));
        c->setEditable(editavel);
        c->addItems(itens);
        TDBVinculo::Ligar(c, QryEtiquetas, QLatin1String(campo));
        form->addRow(rotulo, c);
        return c;
    };
    edtDescricao = EditLigado(TabConfiguracoes, QryEtiquetas, QStringLiteral("DESCRICAO"), QStringLiteral("edtDescricao"));
    form->addRow(QStringLiteral("Descrição"), edtDescricao);
    edtEsquerda = numero("edtEsquerda", QStringLiteral("Esquerda"), "ESQUERDA");
    edtTopo = numero("edtTopo", QStringLiteral("Topo"), "TOPO");
    // The choices stop at 3 because the preview arrays have three columns.
    cbColunas = combo("cbColunas", QStringLiteral("Colunas"), "COLUNAS", {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")},
                      false);
    edtBarraAltura = numero("edtBarraAltura", QStringLiteral("Barra Altura"), "BARRA_ALTURA");
    edtBarraLargura = numero("edtBarraLargura", QStringLiteral("Barra Largura"), "BARRA_LARGURA");
    edtBarraFina = numero("edtBarraFina", QStringLiteral("Barra Fina"), "BARRA_FINA");
    edtLargura = numero("edtLargura", QStringLiteral("Largura"), "LARGURA");
    edtAltura = numero("edtAltura", QStringLiteral("Altura"), "ALTURA");
    // Imprimir casts the index of this combo to an enum, as it does for back feed, DPI, origin and
    // code page. The order of these name lists must therefore match the order of the enum values.
    cbModelo = combo("cbModelo", QStringLiteral("Modelo"), "MODELO", NomesModeloETQ(), false);
    // The one editable combo, so a port that was not detected can be typed. Imprimir reads its
    // text and not its index for that reason.
    cbPorta = combo("cbPorta", QStringLiteral("Porta"), "PORTA", PortasEtiqueta(), true);
    cbBackFeed = combo("cbBackFeed", QStringLiteral("BackFeed"), "BACKFEED", NomesBackFeedETQ(), false);
    cbDPI = combo("cbDPI", QStringLiteral("DPI Impressão"), "DPI", NomesDPIETQ(), false);
    cbOrigem = combo("cbOrigem", QStringLiteral("Origem"), "ORIGEM", NomesOrigemETQ(), false);
    cbPagCodigo = combo("cbPagCodigo", QStringLiteral("Pag.codigo"), "PAG_CODIGO", NomesPaginaCodigoETQ(), false);
    esquerda->addLayout(form);
    esquerda->addWidget(new QLabel(QStringLiteral("Campos"), TabConfiguracoes));
    GridCampos = new TGradeDetalhe(QryCampos, TabConfiguracoes);
    GridCampos->setObjectName(QStringLiteral("GridCampos"));
    // The grid is made the delegate's parent because setItemDelegateForColumn does not take
    // ownership.
    GridCampos->setItemDelegateForColumn(0, new TDelegateTipo(GridCampos));
    // Routes the grid's key presses through eventFilter, where the limit on field rows is applied.
    GridCampos->installEventFilter(this);
    esquerda->addWidget(GridCampos, 1);
    auto* lb2 = new QHBoxLayout;
    btnVisualizar = BotaoNomeado(TabConfiguracoes, "btnVisualizar", QStringLiteral("Visualizar"));
    btnImprimir = BotaoNomeado(TabConfiguracoes, "btnImprimir", QStringLiteral("Imprimir"));
    btnGravar = BotaoNomeado(TabConfiguracoes, "btnGravar", QStringLiteral("Gravar"));
    btnCancelar = BotaoNomeado(TabConfiguracoes, "btnCancelar", QStringLiteral("Cancelar"));
    for (QPushButton* b : {btnVisualizar, btnImprimir, btnGravar, btnCancelar})
        lb2->addWidget(b);
    esquerda->addLayout(lb2);
    lc->addLayout(esquerda);

    // The preview: panels and elements placed in screen pixels.
    pnVisualizacao = new QWidget(TabConfiguracoes);
    pnVisualizacao->setObjectName(QStringLiteral("pnVisualizacao"));
    pnVisualizacao->setMinimumSize(640, 360);
    lc->addWidget(pnVisualizacao, 1);
    // Starting positions until the first preview: the panels sit at x 8, 218 and 428, which leaves
    // 10 pixels between them.
    for (int c = 0; c < 3; ++c) {
        pnColuna[c] = new QFrame(pnVisualizacao);
        pnColuna[c]->setObjectName(QStringLiteral("pnColuna%1").arg(c + 1));
        pnColuna[c]->setFrameShape(QFrame::Box);
        // The selector names the panel because QLabel is also a QFrame; a plain QFrame rule would
        // colour the labels inside it too.
        pnColuna[c]->setStyleSheet(QStringLiteral("QFrame#pnColuna%1 { background: white; }").arg(c + 1));
        pnColuna[c]->setGeometry(8 + c * 210, 8, 200, 120);
        for (int t = 0; t < 5; ++t) {
            lblTexto[c][t] = new QLabel(TextoAmostra(c, t), pnColuna[c]);
            // The five texts start at y 4, 22, 40, 58 and 76, so the barcode at 94 takes the next
            // step of 18.
            lblTexto[c][t]->setGeometry(4, 4 + t * 18, 160, 16);
        }
        lblBarra[c] = new QLabel(QStringLiteral("||| || ||| | ||"), pnColuna[c]);
        lblBarra[c]->setFrameShape(QFrame::Box);
        lblBarra[c]->setAlignment(Qt::AlignCenter);
        lblBarra[c]->setGeometry(4, 94, 120, 20);
    }
    PageControl->addWidget(TabConfiguracoes);
    PageControl->setCurrentWidget(TabLista);

    connect(btnAlterar, &QPushButton::clicked, this, [this] { ExecutarAcao([this] { Alterar(); }); });
    connect(GridEtiquetas, &QTableView::doubleClicked, this, [this] { ExecutarAcao([this] { Alterar(); }); });
    connect(btnNovo, &QPushButton::clicked, this, [this] { ExecutarAcao([this] { Novo(); }); });
    connect(btnSair, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnVisualizar, &QPushButton::clicked, this, [this] { ExecutarAcao([this] { Visualizar(); }); });
    connect(btnImprimir, &QPushButton::clicked, this, [this] { ExecutarAcao([this] { Imprimir(); }); });
    connect(btnGravar, &QPushButton::clicked, this, [this] { ExecutarAcao([this] { Gravar(); }); });
    connect(btnCancelar, &QPushButton::clicked, this, [this] { ExecutarAcao([this] { Cancelar(); }); });
    // Another layout: its preview has still to be made.
    connect(QryEtiquetas, &TCrvQuery::RegistroMudou, this, [this] { m_visualizado = false; });

    // Starting choices, then the layouts (whose values the bound combos show).
    cbPagCodigo->setCurrentText(QStringLiteral("pce850"));
    cbDPI->setCurrentText(QStringLiteral("dpi203"));
    cbModelo->setCurrentText(QStringLiteral("etqPpla"));
    cbPorta->setCurrentIndex(0);
    ExecutarAcao([this] {
        // The master opens first, since the detail query takes :CODIGO from its current record.
        QryEtiquetas->Open();
        QryCampos->Open();
    });
}

// Qt deletes child objects in the order they were added, and the queries were created before the
// grids. Without this the grids would for a moment hold models that are already gone.
TFrmConfigEtiqueta::~TFrmConfigEtiqueta()
{
    GridEtiquetas->setModel(nullptr);
    GridCampos->setModel(nullptr);
    // QryEtiquetas was created before QryCampos and is deleted before it, so the detail lets go of
    // its master here.
    QryCampos->SetMasterSource(nullptr);
}

// Watches the fields grid only while the grid itself has the focus. With a cell editor open the
// focus is in the editor, and its keys pass through untouched.
bool TFrmConfigEtiqueta::eventFilter(QObject* alvo, QEvent* evento)
{
    // Insert (or Down on the last row) in the fields grid goes through the 6-field rule.
    if (alvo == GridCampos && evento->type() == QEvent::KeyPress && GridCampos->hasFocus()) {
        auto* k = static_cast<QKeyEvent*>(evento);
        const QModelIndex i = GridCampos->currentIndex();
        // No current cell counts as the last row, so Down in an empty grid starts the first field.
        const bool ultima = !i.isValid() || i.row() >= GridCampos->model()->rowCount() - 1;
        if (k->key() == Qt::Key_Insert || (k->key() == Qt::Key_Down && ultima)) {
            ExecutarAcao([this] { InserirCampo(); });
            // Swallows the key; otherwise the grid would handle it as well, after InserirCampo has
            // run.
            return true;
        }
    }
    return QDialog::eventFilter(alvo, evento);
}

// Just switches to the settings page. No edit is started here, and with no layout at all the list
// stays in view.
void TFrmConfigEtiqueta::Alterar()
{
    if (QryEtiquetas->IsEmpty())
        return;
    PageControl->setCurrentWidget(TabConfiguracoes);
}

void TFrmConfigEtiqueta::Novo()
{
    QryEtiquetas->Append();
    // Gives the sizes a number in place of null. ESPACAMENTO has no control on this screen, so it
    // keeps this 0. COLUNAS at 0 is raised to 1 by the preview.
    for (const char* c : {"LARGURA", "ALTURA", "ESQUERDA", "TOPO", "COLUNAS", "ESPACAMENTO", "BARRA_ALTURA", "BARRA_LARGURA", "BARRA_FINA"})
        QryEtiquetas->FieldByName(QLatin1String(c)).SetAsInteger(0);
    PageControl->setCurrentWidget(TabConfiguracoes);
    edtDescricao->setFocus();
}

// Posts whatever is pending and does nothing when neither query is being edited. The field row can
// go first because InserirCampo saves the layout before it starts a row, so the layout's code is
// already known.
void TFrmConfigEtiqueta::SalvarEdicao()
{
    if (Editando(QryCampos))
        QryCampos->Post();
    if (Editando(QryEtiquetas))
        QryEtiquetas->Post();
}

// The order matters: the layout is saved so that it has a code, then the code is checked, and only
// then may a row that refers to it be started.
void TFrmConfigEtiqueta::InserirCampo()
{
    SalvarEdicao();
    if (QryEtiquetas->IsEmpty() || QryEtiquetas->FieldByName(QStringLiteral("CODIGO")).IsNull())
        return;
    if (!QryCampos->Active())
        QryCampos->Open();
    // Counted after the save, so a row just typed is included. With 5 rows a sixth is started;
    // with 6 nothing happens.
    if (QryCampos->RecordCount() >= MaxCampos)
        return;
    GridCampos->NovaLinha();
}

void TFrmConfigEtiqueta::Gravar()
{
    {
        // The inner block ends the transaction object before the page changes. If a Post throws,
        // both Commit and the return to the list are skipped, so the user stays on the settings
        // page.
        TTransacaoRotina t(ConexaoPrincipal());
        SalvarEdicao();
        t.Commit();
    }
    PageControl->setCurrentWidget(TabLista);
}

// Drops edits that are still pending. What InserirCampo, Visualizar or Imprimir posted along the
// way is not undone here.
void TFrmConfigEtiqueta::Cancelar()
{
    if (Editando(QryCampos))
        QryCampos->Cancel();
    if (Editando(QryEtiquetas))
        QryEtiquetas->Cancel();
    PageControl->setCurrentWidget(TabLista);
}

// Rebuilds the preview from the saved rows: it resets the elements of the three columns, places
// the column panels, then walks the rows and repeats each one in every visible column.
void TFrmConfigEtiqueta::Visualizar()
{
    SalvarEdicao();
    if (QryEtiquetas->IsEmpty())
        return;
    if (!QryCampos->Active())
        QryCampos->Open();
    auto valor = [this](const char* c) { return QryEtiquetas->FieldByName(QLatin1String(c)).AsInteger(); };
    // Zero, null or a value out of range still gives between 1 and 3 columns.
    const int colunas = qBound(1, valor("COLUNAS"), 3);
    const int esquerda = valor("ESQUERDA");
    const int largura = valor("LARGURA") * 3;
    // The left margin is also the gap between panels. With ESQUERDA 10 and LARGURA 50 a panel is
    // 150 pixels wide, and the three start at 10, 170 and 330.
    int x = esquerda;
    // Runs over the three columns and not just the visible ones, so a column dropped since the
    // last preview is hidden as well.
    for (int c = 0; c < 3; ++c) {
        m_colunaVisivel[c] = c < colunas;
        pnColuna[c]->setVisible(m_colunaVisivel[c]);
        pnColuna[c]->setGeometry(x, valor("TOPO"), largura, valor("ALTURA"));
        x += largura + esquerda;
        for (int t = 0; t < 5; ++t) {
            // The false is essential: a default TElemento is visible, and Imprimir would print
            // samples that no row has placed.
            m_textos[c][t] = TElemento{false, 0, 0, QString()};
            lblTexto[c][t]->hide();
        }
        m_barra[c] = TElemento{false, 0, 0, QString()};
        lblBarra[c]->hide();
        // A BARRA_LARGURA of 2 and a BARRA_ALTURA of 10 give a box of 80 by 50 pixels.
        lblBarra[c]->resize(valor("BARRA_LARGURA") * 40, valor("BARRA_ALTURA") * 5);
    }
    // Row k places sample text k, a barcode row the barcode; a sixth row only the barcode.
    int k = 0;
    // k counts barcode rows too. With the rows code, barcode, price, the samples 0 and 2 are shown
    // and sample 1 stays hidden.
    for (QryCampos->First(); !QryCampos->Eof(); QryCampos->Next(), ++k) {
        auto campo = [this](const char* c) { return QryCampos->FieldByName(QLatin1String(c)).AsInteger(); };
        const TElemento e{true, campo("LINHA"), campo("COLUNA"), QryCampos->FieldByName(QStringLiteral("FONTES")).AsString()};
        const bool barra = QryCampos->FieldByName(QStringLiteral("DESCRICAO")).AsString().trimmed() == TipoBarra();
        // There are five sample texts, so index 5 would run past the arrays.
        if (!barra && k >= 5)
            continue;
        for (int c = 0; c < colunas; ++c) {
            // A column has a single barcode element; when several rows are barcodes, the last one
            // decides its place.
            QLabel* l = barra ? lblBarra[c] : lblTexto[c][k];
            (barra ? m_barra[c] : m_textos[c][k]) = e;
            // Screen pixels are five times the stored units: LINHA 3 and COLUNA 4 put the sample
            // at x 20, y 15. The element keeps the stored units for the printer.
            l->move(e.coluna * 5, e.linha * 5);
            if (!barra) {
                QFont f = l->font();
                // FONTES is text. "2" gives 10 points; an empty or non-numeric value converts to 0
                // and leaves the label's size as it was.
                if (e.fonte.toInt() > 0)
                    f.setPointSize(e.fonte.toInt() * 5);
                l->setFont(f);
                l->adjustSize();
            }
            l->show();
        }
    }
    // Set last, so a preview interrupted by an exception does not count as made.
    m_visualizado = true;
}

// Asks for the number of copies, makes sure there is a preview, sets up the printer from the
// combos and sends the recorded elements column by column.
void TFrmConfigEtiqueta::Imprimir()
{
    QString resposta = QStringLiteral("1");
    // Cancelling the question prints nothing.
    if (!TDialogService::EntradaTexto(QStringLiteral("Quantidade"), QStringLiteral("Informe o numero de cópias"), resposta, this))
        return;
    nCopias = resposta;
    // Before any preview the elements on display are the starting samples, which no field row
    // placed: the preview of the layout is made first.
    if (!m_visualizado)
        Visualizar();

    TCrvETQ etq;
    // The settings below are assigned while the printer object is inactive; Ativar follows once
    // the last one is in place.
    etq.Desativar();
    // The combo index is the enum value. An index of -1 means nothing is chosen, and the object
    // then keeps its own default.
    if (cbDPI->currentIndex() >= 0)
        etq.DPI = static_cast<TCrvETQDPI>(cbDPI->currentIndex());
    if (cbModelo->currentIndex() >= 0)
        etq.Modelo = static_cast<TCrvETQModelo>(cbModelo->currentIndex());
    if (cbBackFeed->currentIndex() >= 0)
        etq.BackFeed = static_cast<TCrvETQBackFeed>(cbBackFeed->currentIndex());
    if (cbOrigem->currentIndex() >= 0)
        etq.Origem = static_cast<TCrvETQOrigem>(cbOrigem->currentIndex());
    if (cbPagCodigo->currentIndex() >= 0)
        etq.PaginaDeCodigo = static_cast<TCrvETQPaginaCodigo>(cbPagCodigo->currentIndex());
    etq.Porta = cbPorta->currentText();
    etq.LimparMemoria = true;
    etq.Temperatura = 10;
    etq.Velocidade = -1;
    etq.MargemEsquerda = 0;
    etq.Ativar();

    auto valor = [this](const char* c) { return QryEtiquetas->FieldByName(QLatin1String(c)).AsInteger(); };
    for (int c = 0; c < 3; ++c) {
        if (!m_colunaVisivel[c])
            continue;
        // The shift is in label units, not in the tripled pixels of the preview: with LARGURA 50
        // the third column starts at 100.
        const int deslocamento = c * valor("LARGURA");
        for (int t = 0; t < 5; ++t) {
            const TElemento& e = m_textos[c][t];
            if (e.visivel)
                ImprimirCampo(etq, 1, 1, e.linha, deslocamento + e.coluna, e.fonte, TextoAmostra(c, t),
                              t == 0 ? QStringLiteral("TEXTOA") : QStringLiteral("TEXTOB"), 0, 0, 0);
        }
        // Bar sizes come from the current layout record, while the position comes from the last
        // preview. The text samples above pass 0 for these sizes.
        if (m_barra[c].visivel)
            ImprimirCampo(etq, 1, 1, m_barra[c].linha, deslocamento + m_barra[c].coluna, m_barra[c].fonte,
                          c == 0 ? QStringLiteral("9788543105932") : QStringLiteral("9788543105933"), QStringLiteral("BARRA"),
                          valor("BARRA_LARGURA"), valor("BARRA_FINA"), valor("BARRA_ALTURA"));
    }
    bool ok = false;
    // Anything that is not a positive whole number prints one copy: "3" gives 3, while "abc", "0"
    // and "-2" give 1.
    const int copias = nCopias.trimmed().toInt(&ok);
    etq.Imprimir(ok && copias > 0 ? copias : 1, 0);
    etq.Desativar();
}
