/*
 * Keeps a queue of product labels per company and sends it to a label printer in a stored layout.
 * Adicionar copies the flagged products into ETIQUETA_IMPRESSAO, FiltrarImpressao loads that
 * queue, Imprimir offers the layouts and Confirmar prints with the chosen one. From there
 * ConfigurarImpressora sets up the printer object, ImprimirEtiquetas walks the queue, and
 * ImprimirColuna places each field through ValorCampo and ImprimirCampo. What QryImpressao holds
 * is what gets printed, so its search text and order decide which labels come out and in what
 * sequence. Both searches share the column and direction in idx and vOrdem.
 */
#include "uEtiquetas.h"

#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "App.Mensagens.h"
#include "App.SQL.h"
#include "Classe.Sistema.h"
#include "CrvETQ.h"
#include "CrvQuery.h"
#include "CrvValidador.h"
#include "DialogService.h"
#include "EstSearchDialog.h"
#include "RegistroClasses.h"
#include "uBaseCrud.h"
#include "uCadastroComum.h"
#include "Geometria.h"

// Prints one field, as an EAN-13 bar code for "BARRA" and as text for other kinds. The bar sizes
// count only for the first, the font and multipliers only for the second, so ImprimirColuna passes
// an empty font or zeros for the part that does not apply.
void ImprimirCampo(TCrvETQ& etq, int multiplicadorV, int multiplicadorH, int vertical, int horizontal, const QString& fonte,
                   const QString& texto, const QString& tipo, int larguraBarraLarga, int larguraBarraFina, int alturaBarra)
{
    if (tipo == QLatin1String("BARRA")) {
        etq.ImprimirBarras(orNormal, barEAN13, larguraBarraLarga, larguraBarraFina, vertical, horizontal, texto, alturaBarra, becSIM);
        return;
    }
    QString f = fonte;
    // On these two models a TEXTOB font is reduced to a plain number, with 2 as the fallback: " 03
    // " becomes "3" and "A" becomes "2". Otherwise the font goes through as given.
    if (tipo == QLatin1String("TEXTOB") && (etq.Modelo == etqPpla || etq.Modelo == etqPplb)) {
        bool ok = false;
        const int n = fonte.trimmed().toInt(&ok);
        f = QString::number(ok ? n : 2);
    }
    // The call passes the horizontal multiplier before the vertical one, the reverse of this
    // function's own parameters.
    etq.ImprimirTexto(orNormal, f, multiplicadorH, multiplicadorV, vertical, horizontal, texto, 0, false);
}

// Copies the printer settings from the layout's current row into etq. The object is deactivated
// first and activated last, so that the settings are all in place when it becomes active.
void ConfigurarImpressora(TCrvETQ& etq, const TCrvQuery& layout)
{
    etq.Desativar();
    // Turns a stored name into its position in the name list. The casts below take that position
    // as the enum value, so each list has to keep the order of its enum. A name not in the list
    // gives -1 and leaves the property as it was.
    auto indice = [&layout](const char* campo, const QStringList& nomes) {
        return static_cast<int>(nomes.indexOf(layout.FieldByName(QLatin1String(campo)).AsString().trimmed()));
    };
    if (const int i = indice("MODELO", NomesModeloETQ()); i >= 0)
        etq.Modelo = static_cast<TCrvETQModelo>(i);
    if (const int i = indice("DPI", NomesDPIETQ()); i >= 0)
        etq.DPI = static_cast<TCrvETQDPI>(i);
    if (const int i = indice("BACKFEED", NomesBackFeedETQ()); i >= 0)
        etq.BackFeed = static_cast<TCrvETQBackFeed>(i);
    if (const int i = indice("ORIGEM", NomesOrigemETQ()); i >= 0)
        etq.Origem = static_cast<TCrvETQOrigem>(i);
    if (const int i = indice("PAG_CODIGO", NomesPaginaCodigoETQ()); i >= 0)
        etq.PaginaDeCodigo = static_cast<TCrvETQPaginaCodigo>(i);
    etq.Porta = layout.FieldByName(QStringLiteral("PORTA")).AsString();
    etq.LimparMemoria = true;
    etq.Temperatura = 10;
    etq.Velocidade = -1;
    etq.MargemEsquerda = layout.FieldByName(QStringLiteral("ESQUERDA")).AsInteger();
    etq.Ativar();
}

// Null prints as nothing. The currency form rests on the column type alone, so a float or BCD
// column that is not a price would also come out with R$.
QString ValorCampo(const TCrvQuery& fila, const QString& campo)
{
    const TCrvField& f = fila.FieldByName(campo);
    if (f.IsNull())
        return QString();
    if (f.DataType() == TFieldType::ftFloat || f.DataType() == TFieldType::ftBCD)
        return QStringLiteral("R$ ") + f.AsCurrency().ToBR(2);
    return f.AsString();
}

namespace {

// Prints one label, for the queue's current record. deslocamento shifts it sideways to its place
// in the row: with a LARGURA of 300, a field at COLUNA 20 lands at 320 on the second label. campos
// is not const because its cursor moves, starting over at First for each label.
void ImprimirColuna(TCrvETQ& etq, const TCrvQuery& layout, TCrvQuery& campos, const TCrvQuery& fila, int deslocamento,
                    QStringList* avisos)
{
    auto inteiro = [&campos](const char* c) { return campos.FieldByName(QLatin1String(c)).AsInteger(); };
    for (campos.First(); !campos.Eof(); campos.Next()) {
        const QString campo = campos.FieldByName(QStringLiteral("CAMPO")).AsString().trimmed();
        const QString tipo = campos.FieldByName(QStringLiteral("DESCRICAO")).AsString().trimmed();
        // A kind without a source column has nothing to print; a column the queue lacks is the
        // data layer's error.
        if (campo.isEmpty()) {
            // avisos may be null; otherwise each kind is noted once, however many labels repeat
            // it.
            if (avisos && !avisos->contains(tipo))
                *avisos << tipo;
            continue;
        }
        const QString valor = ValorCampo(fila, campo);
        // The kind is recognised by its exact text, accents included, and Confirmar looks for the
        // same one. Text fields are cut to CARACTERES, so 5 prints "CANET" for "CANETA" and 0 or
        // less prints an empty text; a bar code is passed whole.
        if (tipo == QStringLiteral("CÓDIGO DE BARRA"))
            ImprimirCampo(etq, 1, 1, inteiro("LINHA"), deslocamento + inteiro("COLUNA"), QString(), valor, QStringLiteral("BARRA"),
                          layout.FieldByName(QStringLiteral("BARRA_LARGURA")).AsInteger(),
                          layout.FieldByName(QStringLiteral("BARRA_FINA")).AsInteger(),
                          layout.FieldByName(QStringLiteral("BARRA_ALTURA")).AsInteger());
        else
            ImprimirCampo(etq, 1, 1, inteiro("LINHA"), deslocamento + inteiro("COLUNA"), campos.FieldByName(QStringLiteral("FONTES")).AsString(),
                          valor.left(qMax(0, inteiro("CARACTERES"))), QStringLiteral("TEXTOA"), 0, 0, 0);
    }
}

} // namespace

// Prints the queue in rows of `colunas` labels, one record per label. With 3 columns and 4
// accepted records the first row gets three labels and the second gets one. COLUNAS has to be at
// least 1, because an accepted record is left behind only inside the inner loop; Confirmar checks
// this beforehand. A null imprimir accepts every record.
void ImprimirEtiquetas(TCrvETQ& etq, const TCrvQuery& layout, TCrvQuery& campos, TCrvQuery& fila, QStringList* avisos,
                       const std::function<bool(const TCrvQuery&)>& imprimir)
{
    const int colunas = layout.FieldByName(QStringLiteral("COLUNAS")).AsInteger();
    const int largura = layout.FieldByName(QStringLiteral("LARGURA")).AsInteger();
    // Stops at the first record that imprimir accepts, counting from the current one, or at the
    // end. It runs before the first row and after every label, so the loops below meet accepted
    // records only.
    auto proxima = [&fila, &imprimir] {
        while (!fila.Eof() && imprimir && !imprimir(fila))
            fila.Next();
    };
    fila.First();
    proxima();
    while (!fila.Eof()) {
        // One count serves the entire row, taken from the record in its first column; 0 or less
        // counts as 1. Adicionar queues its rows with QTD 1, so labels sharing a row agree.
        const int copias = qMax(1, fila.FieldByName(QStringLiteral("QTD")).AsInteger());
        for (int c = 0; c < colunas && !fila.Eof(); ++c) {
            ImprimirColuna(etq, layout, campos, fila, c * largura, avisos);
            fila.Next();
            proxima();
        }
        etq.Imprimir(copias, 0);
        etq.Desativar();
    }
}

// ---------------------------------------------------------------- screen

TFrmEtiquetas::TFrmEtiquetas(QWidget* parent) : TFrmBaseHeranca(parent)
{
    setWindowTitle(QStringLiteral("Impressão de Etiquetas"));
    FrmFrameBarraTop1->LblBarraTitulo->setText(QStringLiteral("Impressão de Etiquetas"));
    // This query and QryProdutos get their SQL from the Filtrar methods, whose selects have to
    // return the column names set here.
    QryImpressao = new TCrvQuery(ConexaoPrincipal(), this);
    QryImpressao->ReadOnly = true;
    DefinirColunasGrade(QryImpressao, {{QStringLiteral("CODIGO"), QStringLiteral("Código >>")},
                                       {QStringLiteral("CODIGO_BARRA"), QStringLiteral("Cód. Barra")},
                                       {QStringLiteral("DESCRICAO"), QStringLiteral("Descrição")},
                                       {QStringLiteral("GRUPO"), QStringLiteral("Grupo")},
                                       {QStringLiteral("QTD"), QStringLiteral("Qtd")}});
    QryProdutos = new TCrvQuery(ConexaoPrincipal(), this);
    QryProdutos->ReadOnly = true;
    DefinirColunasGrade(QryProdutos, {{QStringLiteral("CODIGO"), QStringLiteral("Código >>")},
                                      {QStringLiteral("REFERENCIA"), QStringLiteral("Referência")},
                                      {QStringLiteral("CODIGO_BARRA"), QStringLiteral("Cód. Barra")},
                                      {QStringLiteral("DESCRICAO"), QStringLiteral("Descrição")},
                                      {QStringLiteral("GRUPO"), QStringLiteral("Grupo")}});
    QryEtiquetas = new TCrvQuery(ConexaoPrincipal(), this);
    QryEtiquetas->ReadOnly = true;
    QryEtiquetas->SetSQL(QStringLiteral("SELECT * FROM ETIQUETAS ORDER BY CODIGO"));
    QryCampos = new TCrvQuery(ConexaoPrincipal(), this);
    QryCampos->ReadOnly = true;
    // CODIGO is the layout's code, bound by Confirmar. The ORDER BY fixes the order in which the
    // fields are sent to the printer.
    QryCampos->SetSQL(QStringLiteral("SELECT * FROM ETIQUETA_CAMPOS WHERE FK_ETIQUETAS = :CODIGO ORDER BY CODIGO"));

    // The queue and the products are two pages of one stack, and FormKeyDown chooses what a key
    // does by the page on show.
    PageControl = new QStackedWidget(this);
    TabImpressao = new QWidget(PageControl);
    auto* li = new QVBoxLayout(TabImpressao);
    edtLocalizarImpressao = new QLineEdit(TabImpressao);
    edtLocalizarImpressao->setObjectName(QStringLiteral("edtLocalizarImpressao"));
    edtLocalizarImpressao->setMaxLength(35);
    edtLocalizarImpressao->setPlaceholderText(QStringLiteral("F5 | Localizar "));
    ForcarCaixa(edtLocalizarImpressao);
    li->addWidget(edtLocalizarImpressao);
    GridImpressao = GradeLeitura(TabImpressao, QryImpressao, QStringLiteral("GridImpressao"));
    li->addWidget(GridImpressao, 1);
    pnSelecao = new QWidget(TabImpressao);
    pnSelecao->setObjectName(QStringLiteral("pnSelecao"));
    auto* ls = new QHBoxLayout(pnSelecao);
    ls->addWidget(new QLabel(QStringLiteral("Selecione a Etiqueta"), pnSelecao));
    cbEtiqueta = new QComboBox(pnSelecao);
    cbEtiqueta->setObjectName(QStringLiteral("cbEtiqueta"));
    btnConfirmar = new QPushButton(QStringLiteral("Confirmar"), pnSelecao);
    btnSairSelecao = new QPushButton(QStringLiteral("Sair"), pnSelecao);
    ls->addWidget(cbEtiqueta, 1);
    ls->addWidget(btnConfirmar);
    ls->addWidget(btnSairSelecao);
    // Stays hidden until Imprimir has filled the list of layouts; Confirmar hides it again.
    pnSelecao->hide();
    li->addWidget(pnSelecao);
    auto* lb = new QHBoxLayout;
    // With NoFocus a click leaves the focus where it was, so a search field goes on receiving the
    // keys.
    auto botao = [&](QWidget* pai, QBoxLayout* l, const char* nome, const QString& texto) {
        auto* b = new QPushButton(texto, pai);
        b->setObjectName(QLatin1String(nome));
        b->setFocusPolicy(Qt::NoFocus);
        l->addWidget(b);
        return b;
    };
    btnPesquisar = botao(TabImpressao, lb, "btnPesquisar", QStringLiteral("F2 | Pesquisar"));
    btnImprimir = botao(TabImpressao, lb, "btnImprimir", QStringLiteral("F4 | Imprimir"));
    btnLimpar = botao(TabImpressao, lb, "btnLimpar", QStringLiteral("F3 | Limpar"));
    btnConfiguracoes = botao(TabImpressao, lb, "btnConfiguracoes", QStringLiteral("Configurações"));
    btnSair = botao(TabImpressao, lb, "btnSair", QStringLiteral("Sair | Esc."));
    li->addLayout(lb);
    PageControl->addWidget(TabImpressao);

    TabProdutos = new QWidget(PageControl);
    auto* lp = new QVBoxLayout(TabProdutos);
    auto* lq = new QHBoxLayout;
    edtQuantidade = new QLineEdit(TabProdutos);
    edtQuantidade->setObjectName(QStringLiteral("edtQuantidade"));
    edtQuantidade->setPlaceholderText(QStringLiteral("F8 | Quantidade"));
    edtQuantidade->setMaxLength(35);
    edtLocalizarProduto = new QLineEdit(TabProdutos);
    edtLocalizarProduto->setObjectName(QStringLiteral("edtLocalizarProduto"));
    edtLocalizarProduto->setPlaceholderText(QStringLiteral("F7 | Localizar "));
    edtLocalizarProduto->setMaxLength(35);
    ForcarCaixa(edtLocalizarProduto);
    lq->addWidget(edtQuantidade);
    lq->addWidget(edtLocalizarProduto, 1);
    lp->addLayout(lq);
    GridProdutos = GradeLeitura(TabProdutos, QryProdutos, QStringLiteral("GridProdutos"));
    lp->addWidget(GridProdutos, 1);
    auto* lb2 = new QHBoxLayout;
    btnAdicionar = botao(TabProdutos, lb2, "btnAdicionar", QStringLiteral("F6 | Adicionar"));
    btnSairProdutos = botao(TabProdutos, lb2, "btnSairProdutos", QStringLiteral("Sair | Esc."));
    lp->addLayout(lb2);
    PageControl->addWidget(TabProdutos);
    LayoutPrincipal->addWidget(PageControl, 1);

    connect(btnPesquisar, &QPushButton::clicked, this, [this] { PageControl->setCurrentWidget(TabProdutos); });
    connect(btnImprimir, &QPushButton::clicked, this, [this] { Acao([this] { Imprimir(); }); });
    connect(btnLimpar, &QPushButton::clicked, this, [this] { Acao([this] { Limpar(); }); });
    connect(btnAdicionar, &QPushButton::clicked, this, [this] { Acao([this] { Adicionar(); }); });
    connect(btnConfirmar, &QPushButton::clicked, this, [this] { Acao([this] { Confirmar(); }); });
    connect(btnSairSelecao, &QPushButton::clicked, pnSelecao, &QWidget::hide);
    connect(btnSairProdutos, &QPushButton::clicked, this, [this] { PageControl->setCurrentWidget(TabImpressao); });
    connect(btnConfiguracoes, &QPushButton::clicked, this, [this] {
        Acao([this] {
            // The configuration screen is found by class name in the registry, so its header is
            // not needed here; nothing opens when it is not registered or is not a dialog. w
            // deletes it after exec instead of leaving it to the parent form.
            if (const TClasseRegistrada* c = ObterClasse(QStringLiteral("TFrmConfigEtiqueta"))) {
                std::unique_ptr<QWidget> w(c->Criar(this));
                if (auto* d = qobject_cast<QDialog*>(w.get()))
                    d->exec();
            }
            edtLocalizarImpressao->setFocus();
            FiltrarProdutos();
            FiltrarImpressao();
        });
    });
    connect(btnSair, &QPushButton::clicked, this, [this] { FecharTela(this); });
    // The search runs on each change of the text. Changes made by code count too: clear() in
    // TituloClicado sets off the product search this way.
    connect(edtLocalizarImpressao, &QLineEdit::textChanged, this, [this] { Acao([this] { FiltrarImpressao(); }); });
    connect(edtLocalizarProduto, &QLineEdit::textChanged, this, [this] { Acao([this] { FiltrarProdutos(); }); });
    connect(edtQuantidade, &QLineEdit::textChanged, this, [this] { Acao([this] { FiltrarProdutos(); }); });
    // Only the product headers change the sort; the queue picks up the new idx and vOrdem at its
    // next FiltrarImpressao.
    connect(GridProdutos->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int coluna) { Acao([this, coluna] { TituloClicado(coluna); }); });
}

TFrmEtiquetas::~TFrmEtiquetas()
{
    // The grids drop their models before the form's children are destroyed, so that no view is
    // left pointing at a query already gone.
    GridImpressao->setModel(nullptr);
    GridProdutos->setModel(nullptr);
}

// Runs an action and gives its std::exception to the standard handler. The slots go through it
// because an exception must not leave a slot and travel through Qt's event loop.
void TFrmEtiquetas::Acao(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        TratarExcecaoPadrao(e);
    }
}

void TFrmEtiquetas::FormShow()
{
    TFrmBaseHeranca::FormShow();
    PageControl->setCurrentWidget(TabImpressao);
    // Opens both queries for the first time. One Acao covers the two, so an error in the products
    // also leaves the queue unloaded.
    Acao([this] {
        FiltrarProdutos();
        FiltrarImpressao();
    });
}

bool TFrmEtiquetas::FormKeyDown(QKeyEvent* k, QWidget* alvo)
{
    if (alvo == edtLocalizarProduto || alvo == edtQuantidade) {
        // Up and Down walk the products; a code search takes digits only.
        if (k->key() == Qt::Key_Up || k->key() == Qt::Key_Down) {
            // The cursor moves in the query while the focus stays in the field. The key is
            // consumed even when the query is closed.
            if (QryProdutos->Active())
                k->key() == Qt::Key_Up ? QryProdutos->Prior() : QryProdutos->Next();
            return true;
        }
        // With the search on the code, printable characters other than digits are dropped: "a"
        // (97) is swallowed and "7" goes on. Control characters such as Backspace (8) and Escape
        // (27) pass, and a function key carries no text, so it reaches the switch below.
        const QString t = k->text();
        if (idx == 0 && !t.isEmpty() && !t.at(0).isDigit() && t.at(0).unicode() >= 32 && t.at(0).unicode() != 127)
            return true;
    }
    const bool impressao = PageControl->currentWidget() == TabImpressao;
    // A shortcut that belongs to the other page leaves b null and is still consumed, so F3, for
    // example, cannot clear the queue while the products are on show.
    QPushButton* b = nullptr;
    switch (k->key()) {
    case Qt::Key_F2: b = impressao ? btnPesquisar : nullptr; break;
    case Qt::Key_F3: b = impressao ? btnLimpar : nullptr; break;
    case Qt::Key_F4: b = impressao ? btnImprimir : nullptr; break;
    case Qt::Key_F6: b = impressao ? nullptr : btnAdicionar; break;
    case Qt::Key_F5: edtLocalizarImpressao->setFocus(); return true;
    case Qt::Key_F7: edtLocalizarProduto->setFocus(); return true;
    case Qt::Key_F8: edtQuantidade->setFocus(); return true;
    case Qt::Key_Escape: b = impressao ? btnSair : btnSairProdutos; break;
    default: return TFrmBaseHeranca::FormKeyDown(k, alvo);
    }
    if (b)
        b->click();
    return true;
}

namespace {
// Search column position -> the condition on the typed text (bound); a code that is not a
// number matches nothing.
QString Condicao(int idx, bool fila, const QString& texto, QVariant& valor)
{
    // No text means no filter, and valor stays unset. The callers test for the empty result before
    // binding V, which the SQL then does not contain.
    if (texto.trimmed().isEmpty())
        return QString();
    if (idx == 0) {
        bool ok = false;
        const qint64 n = texto.trimmed().toLongLong(&ok);
        valor = ok ? QVariant(n) : QVariant(-1);
        return fila ? QStringLiteral(" AND E.CODIGO = :V") : QStringLiteral(" AND P.CODIGO = :V");
    }
    // Matches from the start of the column: "CAN" becomes LIKE 'CAN%'. A % or _ in the typed text
    // keeps its wildcard meaning.
    valor = texto.trimmed() + QLatin1Char('%');
    // The column names come from these fixed tables and only the typed text is bound. Slot 0 is
    // blank because the code was handled above; a null slot means no filter.
    static const char* colunasProduto[] = {"", "P.REFERENCIA", "P.CODIGO_BARRA", "P.DESCRICAO", "G.DESCRICAO"};
    static const char* colunasFila[] = {"", "P.CODIGO_BARRA", "P.DESCRICAO", "G.DESCRICAO", nullptr};
    const char* c = fila ? colunasFila[qBound(0, idx, 4)] : colunasProduto[qBound(0, idx, 4)];
    if (!c)
        return QString();
    return QStringLiteral(" AND %1 LIKE :V").arg(QLatin1String(c));
}
} // namespace

void TFrmEtiquetas::TituloClicado(int coluna)
{
    if (coluna < 0 || coluna > 4)
        return;
    // A second click on the same header turns ascending into descending, a third turns it back,
    // and another header starts ascending. This has to be worked out before idx changes.
    vOrdem = coluna == idx && vOrdem == QLatin1String(" ASC") ? QStringLiteral(" DESC") : QStringLiteral(" ASC");
    idx = coluna;
    static const char* campos[] = {"CODIGO", "REFERENCIA", "CODIGO_BARRA", "DESCRICAO", "GRUPO"};
    static const char* titulos[] = {"Código", "Referência", "Cód.Barra", "Descrição", "Grupo"};
    // Rewrites the five captions together, so that the mark leaves the previous column.
    for (int i = 0; i < 5; ++i)
        QryProdutos->Campo(QLatin1String(campos[i]))
            .SetDisplayLabel((i == idx ? QStringLiteral(">> ") : QString()) + QString::fromUtf8(titulos[i]));
    edtLocalizarProduto->setPlaceholderText(QStringLiteral("F5 | Localizar <<") + QString::fromUtf8(titulos[idx]) + QStringLiteral(">> "));
    const int largura = LarguraDaBusca(edtLocalizarProduto, GridProdutos->columnWidth(idx));
    edtLocalizarProduto->setMinimumWidth(largura);
    edtQuantidade->setMinimumWidth(largura);
    // idx is already the new column, so the old text is not searched there. clear() gives no
    // signal when the field was empty, hence the explicit FiltrarProdutos at the end.
    edtLocalizarProduto->clear();
    edtLocalizarProduto->setFocus();
    FiltrarProdutos();
}

void TFrmEtiquetas::FiltrarProdutos()
{
    QVariant valor;
    const QString cond = Condicao(idx, false, edtLocalizarProduto->text(), valor);
    static const char* ordemProduto[] = {"P.CODIGO", "P.REFERENCIA", "P.CODIGO_BARRA", "P.DESCRICAO", "G.DESCRICAO"};
    QryProdutos->Close();
    // The text is set before the parameters because they belong to it, and V exists only when
    // there is a condition. The LEFT JOIN keeps products without a group.
    QryProdutos->SetSQL(QStringLiteral("SELECT P.CODIGO, P.REFERENCIA, P.CODIGO_BARRA, P.DESCRICAO, G.DESCRICAO AS GRUPO FROM CAD_PRODUTOS P "
                                       "LEFT JOIN CAD_GRUPO G ON G.CODIGO = P.GRUPO WHERE P.EMPRESA = :EMPRESA")
                        + cond + QStringLiteral(" ORDER BY ") + QLatin1String(ordemProduto[qBound(0, idx, 4)]) + vOrdem);
    QryProdutos->ParamByName(QStringLiteral("EMPRESA")).SetAsInteger(Sistema->Empresa());
    if (!cond.isEmpty())
        QryProdutos->ParamByName(QStringLiteral("V")).SetValue(valor);
    QryProdutos->Open();
}

void TFrmEtiquetas::FiltrarImpressao()
{
    QVariant valor;
    const QString cond = Condicao(idx, true, edtLocalizarImpressao->text(), valor);
    static const char* ordemFila[] = {"E.CODIGO", "P.CODIGO_BARRA", "P.DESCRICAO", "G.DESCRICAO", nullptr};
    QryImpressao->Close();
    // A layout's CAMPO can name only columns of this select, since ValorCampo reads from this
    // query; dropping one breaks the layouts that print it. The inner join leaves out queue rows
    // that have no product.
    QryImpressao->SetSQL(QStringLiteral("SELECT E.CODIGO, E.FK_PRODUTO, E.FK_EMPRESA, P.DESCRICAO, P.UNIDADE, P.REFERENCIA, "
                                        "P.CODIGO_BARRA, P.PRC_VENDA, P.LOCAL_ESTOQUE, G.DESCRICAO AS GRUPO, E.QTD "
                                        "FROM ETIQUETA_IMPRESSAO E JOIN CAD_PRODUTOS P ON P.CODIGO = E.FK_PRODUTO "
                                        "LEFT JOIN CAD_GRUPO G ON G.CODIGO = P.GRUPO WHERE E.FK_EMPRESA = :EMPRESA")
                         + cond + (ordemFila[qBound(0, idx, 4)] ? QStringLiteral(" ORDER BY ") + QLatin1String(ordemFila[qBound(0, idx, 4)]) + vOrdem : QString()));
    QryImpressao->ParamByName(QStringLiteral("EMPRESA")).SetAsInteger(Sistema->Empresa());
    if (!cond.isEmpty())
        QryImpressao->ParamByName(QStringLiteral("V")).SetValue(valor);
    QryImpressao->Open();
}

// Queues labels for the products flagged ETQ = 'SIM', whatever row the grid is on. Clearing the
// flags keeps the next call from queueing the same products again.
void TFrmEtiquetas::Adicionar()
{
    if (edtQuantidade->text().trimmed().isEmpty()) {
        CaixaInformacao(QStringLiteral("Informe a quantidade"));
        return;
    }
    // not a number, or under one: one label each
    constexpr qlonglong kMaximo = 1000;
    bool ok = false;
    // "abc" and "0" end up as 1, 1000 is accepted and 1001 is refused.
    qlonglong n = edtQuantidade->text().trimmed().toLongLong(&ok);
    if (!ok || n < 1)
        n = 1;
    if (n > kMaximo) {
        CaixaInformacao(QStringLiteral("A quantidade de etiquetas por produto vai de 1 a %1.").arg(kMaximo));
        return;
    }
    // The queue rows and the cleared flags together, for the current company only.
    {
        TCrvConexao* c = ConexaoPrincipal();
        TTransacaoRotina t(c);
        const QVariantHash e{{QStringLiteral("E"), Sistema->Empresa()}};
        // Each pass adds one row per flagged product: a quantity of 3 with two products gives six
        // rows. With one row per label, ImprimirEtiquetas can fill its columns label by label.
        for (qlonglong i = 0; i < n; ++i)
            c->ExecSQL(QStringLiteral("INSERT INTO ETIQUETA_IMPRESSAO (FK_PRODUTO, FK_EMPRESA, QTD) SELECT CODIGO, EMPRESA, 1 FROM "
                                      "CAD_PRODUTOS WHERE EMPRESA = :E AND ETQ = 'SIM' ORDER BY CODIGO"),
                       e);
        // The flags are cleared after the last pass because each pass selects by them.
        c->ExecSQL(QStringLiteral("UPDATE CAD_PRODUTOS SET ETQ = 'NAO' WHERE EMPRESA = :E AND ETQ = 'SIM'"), e);
        t.Commit();
    }
    PageControl->setCurrentWidget(TabImpressao);
    FiltrarImpressao();
}

// Empties the company's queue in full, including rows that the search text is hiding.
void TFrmEtiquetas::Limpar()
{
    if (!TDialogService::Perguntar(QStringLiteral("Confirmação"), QStringLiteral("Tem certeza que Deseja Limpar a Impressao?"), this))
        return;
    ConexaoPrincipal()->ExecSQL(QStringLiteral("DELETE FROM ETIQUETA_IMPRESSAO WHERE FK_EMPRESA = :E"),
                                {{QStringLiteral("E"), Sistema->Empresa()}});
    FiltrarImpressao();
}

// Prints nothing yet: it offers the layouts, and Confirmar does the printing. QryEtiquetas stays
// open because Confirmar locates the chosen layout in it.
void TFrmEtiquetas::Imprimir()
{
    QryEtiquetas->Close();
    QryEtiquetas->Open();
    if (QryEtiquetas->IsEmpty()) {
        CaixaInformacao(QStringLiteral("Configure etiqueta!"));
        return;
    }
    cbEtiqueta->clear();
    // The code travels as item data, so two layouts with the same description stay apart.
    for (QryEtiquetas->First(); !QryEtiquetas->Eof(); QryEtiquetas->Next())
        cbEtiqueta->addItem(QryEtiquetas->FieldByName(QStringLiteral("DESCRICAO")).AsString(),
                            QryEtiquetas->FieldByName(QStringLiteral("CODIGO")).AsInteger());
    cbEtiqueta->setCurrentIndex(0);
    pnSelecao->show();
}

// Prints the queue as QryImpressao holds it, search filter included. The printed rows are not
// deleted; they stay until Limpar.
void TFrmEtiquetas::Confirmar()
{
    btnConfirmar->setEnabled(false);
    // Enables the button and hides the panel again on every way out, be it an early return or an
    // exception.
    struct Fim
    {
        TFrmEtiquetas* t;
        ~Fim()
        {
            t->btnConfirmar->setEnabled(true);
            t->pnSelecao->hide();
        }
    } fim{this};
    // The layout chosen in the list is the one checked and printed.
    if (!QryEtiquetas->Locate(QStringLiteral("CODIGO"), {cbEtiqueta->currentData()}))
        return;
    // The check also serves ImprimirEtiquetas, which needs at least one column to get through the
    // queue.
    const int colunas = QryEtiquetas->FieldByName(QStringLiteral("COLUNAS")).AsInteger();
    if (colunas < 1 || colunas > 3) {
        CaixaInformacao(QStringLiteral("Informe o numero de Colunas!"));
        return;
    }
    QryCampos->Close();
    QryCampos->ParamByName(QStringLiteral("CODIGO")).SetValue(cbEtiqueta->currentData());
    QryCampos->Open();
    // the label languages print EAN-13 only: with a bar code in the layout a product without one
    // is left out (it would get an empty bar), the others print, and the person is told which
    const bool comBarras = QryCampos->Locate(QStringLiteral("DESCRICAO"), {QStringLiteral("CÓDIGO DE BARRA")});
    // The length is tested as well because a valid GTIN may also have 8, 12 or 14 digits.
    auto temEAN13 = [](const TCrvQuery& fila) {
        const QString barras = fila.FieldByName(QStringLiteral("CODIGO_BARRA")).AsString().trimmed();
        return barras.size() == 13 && ValidarGTIN(barras);
    };
    QStringList sem;
    // Starts as true so that a layout without a bar code prints with no scan of the queue.
    bool algum = true;
    if (comBarras) {
        algum = false;
        // With one product that has a valid code and one that has none, algum turns true and sem
        // lists the second by name, once. The scan leaves the cursor at the end; ImprimirEtiquetas
        // goes back with First.
        for (QryImpressao->First(); !QryImpressao->Eof(); QryImpressao->Next()) {
            const QString nome = QryImpressao->FieldByName(QStringLiteral("DESCRICAO")).AsString().trimmed();
            if (temEAN13(*QryImpressao))
                algum = true;
            else if (!sem.contains(nome))
                sem << nome;
        }
    }
    QStringList avisos;
    // When no queued product has a usable code, the printer is not set up at all.
    if (algum) {
        TCrvETQ etq;
        ConfigurarImpressora(etq, *QryEtiquetas);
        // The test that filled sem also decides what prints, so the message and the labels agree.
        ImprimirEtiquetas(etq, *QryEtiquetas, *QryCampos, *QryImpressao, &avisos,
                          comBarras ? std::function<bool(const TCrvQuery&)>(temEAN13) : nullptr);
    }
    // Outside the block above because sem can hold names even when nothing was printed.
    if (!sem.isEmpty())
        MsgAtencao(QStringLiteral("Estes produtos não têm código de barras EAN-13 e não foram impressos: %1.\r"
                                  "Cadastre o código de barras (GTIN) do produto ou imprima-os com um layout sem o campo "
                                  "\"CÓDIGO DE BARRA\".")
                       .arg(sem.join(QStringLiteral(", "))));
    if (!avisos.isEmpty())
        MsgAtencao(QStringLiteral("Campo sem valor para imprimir: ") + avisos.join(QStringLiteral(", ")));
}
