/*
 * Shared building blocks for the register screens: value combos, bound edits with forced case,
 * digit filters, grids and message boxes. Everything that edits data goes through the dataset: a
 * combo or grid cell puts it in edit state when it is browsing and then writes the field, while
 * dataset signals bring field changes back to the combo. Column layout is hooked into AfterOpen,
 * so it is applied again at each opening. Detail grid errors are caught and shown inside the
 * grid's own methods.
 */
#include "uCadastroComum.h"

#include <QFormLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>

#include "App.Mensagens.h"
#include "CrvQuery.h"
#include "DialogService.h"
#include "DBControls.h"
#include "PintarGrade.h"
#include "uBaseCrud.h"

TComboValor::TComboValor(QWidget* pai) : QComboBox(pai)
{
    // QComboBox emits activated for a choice by the user, not for setCurrentIndex, so the
    // selection made by Atualizar is not written back to the field.
    connect(this, &QComboBox::activated, this, [this](int i) { Escolhido(i); });
}

void TComboValor::Adicionar(const QString& texto, const QVariant& valor)
{
    // Qt makes the first item added to an empty combo current, so Atualizar runs afterwards to
    // select what the bound field really holds.
    m_atualizando = true;
    addItem(texto, valor);
    m_atualizando = false;
    Atualizar();
}

void TComboValor::Carregar(TCrvConexao* conexao, const QString& sql, const QString& campoTexto, const QString& campoValor)
{
    // The query is opened before clear(), so if Open throws the combo keeps its previous items.
    TCrvQuery q(conexao);
    q.SetSQL(sql);
    q.Open();
    m_atualizando = true;
    clear();
    for (q.First(); !q.Eof(); q.Next())
        addItem(q.FieldByName(campoTexto).AsString(), q.FieldByName(campoValor).Value());
    m_atualizando = false;
    Atualizar();
}

void TComboValor::Ligar(TCrvQuery* ds, const QString& campo)
{
    m_ds = ds;
    m_campo = campo;
    connect(ds, &TCrvQuery::RegistroMudou, this, [this] { Atualizar(); });
    connect(ds, &TCrvQuery::EstadoMudou, this, [this] { Atualizar(); });
    // Only changes of the bound field matter here; names are compared without case, so "ativo" and
    // "ATIVO" are the same field.
    connect(ds, &TCrvQuery::CampoMudou, this, [this](TCrvField* f) {
        if (f && f->FieldName().compare(m_campo, Qt::CaseInsensitive) == 0)
            Atualizar();
    });
    Atualizar();
}

QVariant TComboValor::Valor() const { return currentIndex() >= 0 ? itemData(currentIndex()) : QVariant(); }

// A value that is not in the list gives index -1: the combo goes blank, Escolhido returns early
// and the field keeps what it had.
void TComboValor::SelecionarValor(const QVariant& valor)
{
    const int i = findData(valor);
    setCurrentIndex(i);
    Escolhido(i);
}

void TComboValor::Atualizar()
{
    if (m_atualizando || !m_ds)
        return;
    // A closed dataset, a missing field, a null or a value outside the list all end in index -1, a
    // blank combo, rather than a misleading first item.
    TCrvField* f = m_ds->Active() ? m_ds->FindField(m_campo) : nullptr;
    m_atualizando = true;
    int i = -1;
    if (f && !f->IsNull()) {
        // Compared as text, so an item holding the integer 5 matches a field that reads "5"
        // whatever the two types are.
        const QString v = f->AsString();
        for (int k = 0; k < count(); ++k)
            if (itemData(k).toString() == v)
                i = k;
    }
    setCurrentIndex(i);
    m_atualizando = false;
}

void TComboValor::Escolhido(int indice)
{
    if (m_atualizando || !m_ds || !m_ds->Active() || indice < 0)
        return;
    // A record already being inserted or edited is written directly; only a browsing dataset has
    // to enter edit state first.
    if (m_ds->State() == TDataSetState::dsBrowse)
        m_ds->Edit();
    m_ds->FieldByName(m_campo).SetValue(itemData(indice));
}

TComboValor* CampoCombo(TFrmBaseCrud* tela, const QString& rotulo, const QString& campo,
                        const QList<QPair<QString, QVariant>>& itens)
{
    auto* c = new TComboValor(tela->AreaCadastro);
    c->setObjectName(QStringLiteral("cb") + campo);
    for (const auto& [texto, valor] : itens)
        c->Adicionar(texto, valor);
    c->Ligar(tela->dsCadastro, campo);
    tela->LayoutCadastro->addRow(rotulo, c);
    return c;
}

TComboValor* CampoAtivo(TFrmBaseCrud* tela, const QString& rotulo)
{
    return CampoCombo(tela, rotulo, QStringLiteral("ATIVO"),
                      {{QStringLiteral("Ativado"), QStringLiteral("SIM")}, {QStringLiteral("Desativado"), QStringLiteral("NAO")}});
}

QLineEdit* CampoMaiusculo(TFrmBaseCrud* tela, const QString& rotulo, const QString& campo, int largura)
{
    QLineEdit* e = tela->CampoTexto(rotulo, campo, largura);
    ForcarCaixa(e);
    return e;
}

QLineEdit* EditLigado(QWidget* pai, TCrvQuery* ds, const QString& campo, const QString& nome, bool maiuscula)
{
    auto* e = new QLineEdit(pai);
    e->setObjectName(nome);
    TDBVinculo::Ligar(e, ds, campo);
    ForcarCaixa(e, maiuscula);
    return e;
}

void FecharTela(TFrmBaseHeranca* tela)
{
    const TServicosJanelaPrincipal& s = ServicosJanelaPrincipal();
    // With the main window's services unset, the screen just closes. FecharAbaAtiva is told no
    // screen, so this relies on `tela` being the active tab.
    if (!s.PodeAbrirFormulario || s.PodeAbrirFormulario(tela->NomeClasse()) || !s.FecharAbaAtiva)
        tela->close();
    else
        s.FecharAbaAtiva();
}

namespace {
void Caixa(TTipoDialogo tipo, const QString& titulo, TIconeDialogo icone, const QString& texto)
{
    TDialogo d;
    d.Tipo = tipo;
    d.Titulo = titulo;
    d.Texto = texto;
    d.Icone = icone;
    TDialogService::CaixaMensagem(d);
}
} // namespace

void CaixaAviso(const QString& texto) { Caixa(TTipoDialogo::Atencao, QStringLiteral("Atenção"), TIconeDialogo::Exclamacao, texto); }

void CaixaErro(const QString& texto, const QString& titulo)
{
    if (titulo.isEmpty())
        MsgErro(texto);
    else
        Caixa(TTipoDialogo::Erro, titulo, TIconeDialogo::Erro, texto);
}

void CaixaInformacao(const QString& texto)
{
    Caixa(TTipoDialogo::Informacao, QStringLiteral("Informação"), TIconeDialogo::Informacao, texto);
}

namespace {
// Event filter that drops keys by returning true. The edit is its parent, so Qt deletes the filter
// together with it.
class TFiltroDigitos : public QObject
{
public:
    TFiltroDigitos(QLineEdit* e, int tamanho) : QObject(e), m_edit(e), m_tamanho(tamanho) { }
    bool eventFilter(QObject*, QEvent* ev) override
    {
        if (ev->type() != QEvent::KeyPress)
            return false;
        const QString t = static_cast<QKeyEvent*>(ev)->text();
        if (t.isEmpty())
            return false;
        const QChar c = t.at(0);
        // With a limit of 8, a ninth digit is dropped, unless text is selected, since the digit
        // would then replace it. A limit of 0 means no limit.
        if (c.isDigit())
            return m_tamanho > 0 && m_edit->text().length() >= m_tamanho && !m_edit->hasSelectedText();
        return !(c == QLatin1Char('\b') || c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar(27));
    }

private:
    QLineEdit* m_edit;
    int m_tamanho;
};
} // namespace

void FiltrarDigitos(QLineEdit* e, int tamanho) { e->installEventFilter(new TFiltroDigitos(e, tamanho)); }

void ForcarCaixa(QLineEdit* e, bool maiuscula)
{
    // textEdited fires for typing only, so the setText below does not come back here. For the same
    // reason the bound field is not told of the changed text, and GravarDigitado has to hand it
    // over.
    QObject::connect(e, &QLineEdit::textEdited, e, [e, maiuscula](const QString& t) {
        const QString m = maiuscula ? t.toUpper() : t.toLower();
        if (m != t) {
            // setText sends the cursor to the end. Typing "a" after "JO" in "JOO" gives "JOaO"
            // with the cursor at 3; it becomes "JOAO" and the cursor returns to 3 instead of 4.
            const int p = e->cursorPosition();
            e->setText(m);
            e->setCursorPosition(p);
            if (TDBVinculo* v = TDBVinculo::De(e))
                v->GravarDigitado(m);
        }
    });
}

void DefinirColunasGrade(TCrvQuery* ds, const QList<QPair<QString, QString>>& colunas)
{
    for (const auto& [campo, rotulo] : colunas)
        ds->Campo(campo).SetDisplayLabel(rotulo);
    // An AfterOpen already assigned is kept and runs last, after the columns are laid out. A plain
    // assignment made after this call would discard the layout, so set other handlers first.
    auto anterior = ds->AfterOpen;
    ds->AfterOpen = [colunas, anterior](TCrvQuery& q) {
        QStringList nomes;
        for (const auto& c : colunas)
            nomes << c.first.toUpper();
        for (int i = 0; i < q.FieldCount(); ++i)
            q.Fields(i).SetVisible(nomes.contains(q.Fields(i).FieldName().toUpper()));
        // The position in the list becomes the column position: for CODIGO, NOME they go to 0 and
        // 1. A listed field that the query does not return is skipped.
        for (int i = 0; i < nomes.size(); ++i)
            if (TCrvField* f = q.FindField(nomes[i]))
                q.MoverCampo(*f, i);
        if (anterior)
            anterior(q);
    };
}

QTableView* GradeLeitura(QWidget* pai, TCrvQuery* ds, const QString& nome)
{
    auto* g = new QTableView(pai);
    g->setObjectName(nome);
    g->setModel(ds);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->verticalHeader()->setDefaultSectionSize(19);
    g->horizontalHeader()->setStretchLastSection(true);
    AplicarPintarGrade(g);
    return g;
}

namespace {
// What a detail grid's row could not take is told, never left to the event loop.
void AvisarDaGrade(const std::exception& e)
{
    TDialogo d;
    d.Tipo = TTipoDialogo::Atencao;
    d.Titulo = QStringLiteral("Atenção");
    d.Texto = QString::fromUtf8(e.what());
    d.Icone = TIconeDialogo::Exclamacao;
    d.Botoes = {TBotaoDialogo::Ok};
    TDialogService::Executar(d, [&d] { return TDialogService::CaixaMensagem(d); });
}
} // namespace

// Cells of the detail grid write through the dataset's fields.
class TGradeDetalhe::Modelo : public QIdentityProxyModel
{
public:
    explicit Modelo(TCrvQuery* ds, QObject* pai) : QIdentityProxyModel(pai), m_ds(ds) { setSourceModel(ds); }
    Qt::ItemFlags flags(const QModelIndex& i) const override
    {
        // Editable is added here so that the view opens an editor whatever flags the dataset
        // itself reports.
        return QIdentityProxyModel::flags(i) | Qt::ItemIsEditable;
    }
    bool setData(const QModelIndex& i, const QVariant& valor, int papel) override
    {
        if (papel != Qt::EditRole || !i.isValid())
            return false;
        TCrvField* f = m_ds->CampoDaColuna(i.column());
        if (!f)
            return false;
        // a value the column refuses is told and dropped: nothing may leave a grid editor as an exception
        try {
            // the row being edited is written first (as moving in the grid does); the value goes
            // to the row the person edited, never into the one still in edit
            if (m_ds->RecNo() != i.row() + 1)
                m_ds->SetRecNo(i.row() + 1);
            // RecNo counts from 1 and model rows from 0, so row 0 is record 1. If the move did not
            // land on the edited row, the value is dropped rather than written to another record.
            if (m_ds->RecNo() != i.row() + 1)
                return false;
            if (m_ds->State() == TDataSetState::dsBrowse)
                m_ds->Edit();
            f->SetAsString(valor.toString());
        } catch (const std::exception& e) {
            AvisarDaGrade(e);
            return false;
        }
        return true;
    }

private:
    TCrvQuery* m_ds;
};

TGradeDetalhe::TGradeDetalhe(TCrvQuery* ds, QWidget* pai) : QTableView(pai), m_ds(ds)
{
    setModel(new Modelo(ds, this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    verticalHeader()->setDefaultSectionSize(19);
    horizontalHeader()->setStretchLastSection(true);
    AplicarPintarGrade(this);
}

bool TGradeDetalhe::NovaLinha()
{
    // The master is asked first, before the detail is opened or a pending row posted, so a refusal
    // leaves this dataset untouched.
    if (AntesDaLinha && !AntesDaLinha())
        return false;
    if (!m_ds->Active())
        m_ds->Open();
    // Posts the pending row, if there is one; an exception here stops the method before Append.
    m_ds->CheckBrowseMode();
    m_ds->Append();
    const int r = m_ds->RecNo() - 1;
    if (r >= 0)
        setCurrentIndex(model()->index(r, 0));
    return true;
}

void TGradeDetalhe::ConcluirEdicao()
{
    if (state() != QAbstractItemView::EditingState)
        return;
    // Commits before closing, as closing alone would lose the typed text; the value goes through
    // Modelo::setData. NoHint keeps the view from opening the next cell.
    if (QWidget* editor = indexWidget(currentIndex())) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void TGradeDetalhe::keyPressEvent(QKeyEvent* e)
{
    // the row left behind is written here (a refusal of it, or of the master, is told and the
    // row stays as typed)
    try {
        // With 3 rows, row 2 is the last one. Having no current cell also counts as last, so Down
        // starts a row in an empty grid.
        const bool ultima = !currentIndex().isValid() || currentIndex().row() >= model()->rowCount() - 1;
        if (state() != QAbstractItemView::EditingState
            && (e->key() == Qt::Key_Insert || (e->key() == Qt::Key_Down && ultima))) {
            NovaLinha();
            return;
        }
        // typing in an empty grid starts its first row
        if (state() != QAbstractItemView::EditingState && model()->rowCount() == 0 && !e->text().trimmed().isEmpty()
            && e->text().at(0).isPrint() && !NovaLinha())
            return;
        QTableView::keyPressEvent(e);
    } catch (const std::exception& x) {
        AvisarDaGrade(x);
    }
}
