/*
 * Runs a search window: lines of field, comparison, value and operator become a WHERE clause with
 * bound parameters, and the current result row goes back to the owner. The owner's setup callback,
 * run in the constructor, supplies settings such as datasets and SQL events; showing the window
 * runs InitControls, and RunSearch counts before it opens the result. Line controls are found by
 * object name plus a two-digit line number, so those names are part of the logic. Closing passes
 * through Fechamento, which stores the last search and the presets that InitControls reads.
 */
#include "EstSearchDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "ControlesTela.h"
#include "DialogService.h"
#include "EstSearchDialogStore.h"
#include "KeyPreview.h"
#include "uBaseHeranca.h"

// ---------------------------------------------------------------- errors

namespace {

// Kept inside a function, so the handler is constructed at its first use, whatever the order in
// which other static objects are built.
TExibirErroPesquisa& ExibidorErro()
{
    static TExibirErroPesquisa f;
    return f;
}

} // namespace

namespace {

// A combo entry's object: an integer kept as item data.
int DadoDe(const QComboBox* c, int i = -2)
{
    // -2 stands for the current entry, because -1 already means "no entry" in Qt; having no entry
    // gives -1 as the result.
    const int idx = i == -2 ? c->currentIndex() : i;
    return idx < 0 ? -1 : c->itemData(idx).toInt();
}

// Copies texts and data in order, so one index means the same entry in both combos. The selected
// entry is not carried over; the caller sets it.
void CopiarEntradas(const QComboBox* de, QComboBox* para)
{
    para->clear();
    for (int i = 0; i < de->count(); ++i)
        para->addItem(de->itemText(i), de->itemData(i));
}

// Tells FormatResultColumns which columns take the field's DisplayFormat: numbers, dates and
// times.
bool TemCampoFormato(TFieldType t)
{
    switch (t) {
    case TFieldType::ftSmallint: case TFieldType::ftInteger: case TFieldType::ftLargeint:
    case TFieldType::ftFloat: case TFieldType::ftBCD: case TFieldType::ftDate:
    case TFieldType::ftTime: case TFieldType::ftDateTime:
        return true;
    default:
        return false;
    }
}

} // namespace

void DefinirExibirErroPesquisa(TExibirErroPesquisa f) { ExibidorErro() = std::move(f); }

void ExibirErroPesquisa(const QString& texto)
{
    // A handler that was set replaces the message box altogether.
    if (ExibidorErro()) {
        ExibidorErro()(texto);
        return;
    }
    // The application's default handler: the message in an error box.
    TDialogo d;
    d.Tipo = TTipoDialogo::Erro;
    d.Titulo = QStringLiteral("Caravo");
    d.Texto = texto;
    d.Icone = TIconeDialogo::Erro;
    TDialogService::CaixaMensagem(d);
}

// ---------------------------------------------------------------- preset window

TFrmEstSearchDialogPresetCustomize::TFrmEstSearchDialogPresetCustomize(QWidget* parent)
    : QDialog(parent)
{
    const TEstSearchDialogIntl* t = SearchDialogIntl();
    setObjectName(QStringLiteral("FrmEstSearchDialogPresetCustomize"));
    setWindowTitle(t->FCustomPresetCaption);
    setMinimumSize(249, 267); // taller or wider when its texts need it
    auto* l = new QVBoxLayout(this);
    radStore = new QRadioButton(t->FCustomPresetAdd, this);
    radStore->setObjectName(QStringLiteral("radStore"));
    radStore->setChecked(true);
    l->addWidget(radStore);
    l->addWidget(new QLabel(t->FCustomPresetDescription, this));
    edtDescription = new QLineEdit(this);
    edtDescription->setObjectName(QStringLiteral("edtDescription"));
    l->addWidget(edtDescription);
    l->addWidget(new QLabel(t->FCustomPresetShortcut, this));
    edtShortcutKey = new QKeySequenceEdit(this);
    edtShortcutKey->setObjectName(QStringLiteral("edtShortcutKey"));
    l->addWidget(edtShortcutKey);
    radRemove = new QRadioButton(t->FCustomPresetRemove, this);
    radRemove->setObjectName(QStringLiteral("radRemove"));
    // Stays off until AddCustomPreset brings a preset that can be removed.
    radRemove->setEnabled(false);
    l->addWidget(radRemove);
    l->addWidget(new QLabel(t->FCustomPresetCustomized, this));
    lbxRemove = new QListWidget(this);
    lbxRemove->setObjectName(QStringLiteral("lbxRemove"));
    lbxRemove->setSortingEnabled(true);
    l->addWidget(lbxRemove);
    auto* botoes = new QHBoxLayout;
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setDefault(true);
    btnCancel = new QPushButton(SearchDialogIntl()->FButtonCancel, this);
    botoes->addWidget(btnOK);
    botoes->addWidget(btnCancel);
    l->addLayout(botoes);
    // Goes to the class's own accept, so exec() reports Accepted only after Validar has agreed.
    connect(btnOK, &QPushButton::clicked, this, &TFrmEstSearchDialogPresetCustomize::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TFrmEstSearchDialogPresetCustomize::AddCustomPreset(TEstSearchPresetItem* item)
{
    m_presets.append(item);
    auto* it = new QListWidgetItem(item->Name);
    // The list is sorted by name, so a row number would not identify the preset; its address
    // travels with the entry instead. The presets must therefore stay where they are in memory
    // while this window is open.
    it->setData(Qt::UserRole, QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(item)));
    lbxRemove->addItem(it);
    radRemove->setEnabled(true);
    // Row 0 is the first name in sorted order, not necessarily the preset just added.
    lbxRemove->setCurrentRow(0);
}

bool TFrmEstSearchDialogPresetCustomize::AddSelected() const { return radStore->isChecked(); }

TEstSearchPresetItem* TFrmEstSearchDialogPresetCustomize::ItemToRemove() const
{
    const QListWidgetItem* it = lbxRemove->currentItem();
    return it ? reinterpret_cast<TEstSearchPresetItem*>(it->data(Qt::UserRole).value<quintptr>()) : nullptr;
}

QString TFrmEstSearchDialogPresetCustomize::NewName() const { return edtDescription->text().trimmed(); }

TShortCut TFrmEstSearchDialogPresetCustomize::NewShortCut() const
{
    const QKeySequence ks = edtShortcutKey->keySequence();
    if (ks.isEmpty())
        return 0;
    // The edit can record a sequence of several key presses; only the first counts. A result of 0
    // means no shortcut.
    const QKeyCombination c = ks[0];
    return ShortCutFromKey(c.key(), c.keyboardModifiers());
}

bool TFrmEstSearchDialogPresetCustomize::Validar()
{
    // Removing a preset uses neither name nor shortcut, so nothing needs checking.
    if (!AddSelected())
        return true;
    const TEstSearchDialogIntl* t = SearchDialogIntl();
    QString erro;
    const TShortCut atalho = NewShortCut();
    if (NewName().isEmpty()) {
        erro = t->FCustomPresetErrorDescriptionEmpty;
    } else {
        for (const TEstSearchPresetItem* p : m_presets) {
            if (p->Name.compare(edtDescription->text(), Qt::CaseInsensitive) == 0) {
                erro = t->FCustomPresetErrorDescriptionInUse;
                break;
            }
        }
        // A shortcut of 0 is not compared, so several presets may go without one. The shortcut is
        // looked at only once the name is accepted, and a single message is shown.
        if (erro.isEmpty() && atalho != 0) {
            for (const TEstSearchPresetItem* p : m_presets)
                if (p->ShortCut == atalho) {
                    erro = t->FCustomPresetErrorShortcutInUse;
                    break;
                }
        }
    }
    if (erro.isEmpty())
        return true;
    ExibirErroPesquisa(erro);
    return false;
}

// A refusal leaves the window open with what was typed still in it.
void TFrmEstSearchDialogPresetCustomize::accept()
{
    if (Validar())
        QDialog::accept();
}

// ---------------------------------------------------------------- dialog

TFrmEstSearchDialog::TFrmEstSearchDialog(QWidget* owner, TSetupEvent setup, bool mdi)
    : QDialog(owner), m_setup(std::move(setup)), m_mdi(mdi)
{
    const TEstSearchDialogIntl* t = SearchDialogIntl();
    setObjectName(QStringLiteral("FrmEstSearchDialog"));
    setWindowTitle(t->FCaptionDialog);
    auto* principal = new QVBoxLayout(this);
    principal->setContentsMargins(0, 0, 0, 0);
    principal->setSpacing(4);

    auto* banner = new QWidget(this);
    banner->setFixedHeight(40);
    banner->setAutoFillBackground(true);
    QPalette pb = banner->palette();
    pb.setColor(QPalette::Window, QColor(0x2B, 0x57, 0x9A));
    banner->setPalette(pb);
    auto* lb = new QHBoxLayout(banner);
    LblBarraTitulo = new QLabel(t->FCaptionDialog, banner);
    LblBarraTitulo->setObjectName(QStringLiteral("LblBarraTitulo"));
    LblBarraTitulo->setAlignment(Qt::AlignCenter);
    LblBarraTitulo->setStyleSheet(QStringLiteral("color: white; font-weight: bold;"));
    lb->addWidget(LblBarraTitulo);
    principal->addWidget(banner);

    RDGPesquisar_ = new QGroupBox(QStringLiteral("Pesquisar ao &digitar:"), this);
    RDGPesquisar_->setObjectName(QStringLiteral("RDGPesquisar_"));
    RDGPesquisar_->hide();

    pnlCriteria = new QWidget(this);
    pnlCriteria->setObjectName(QStringLiteral("pnlCriteria"));
    auto* lc = new QVBoxLayout(pnlCriteria);
    lc->setContentsMargins(4, 0, 4, 0);
    auto* rotulos = new QHBoxLayout;
    lblField = new QLabel(t->FLabelField, pnlCriteria);
    lblField->setFixedWidth(166);
    // "O&pção:" would share Alt+P with "&Procurar": the caption is shown without its "&"
    lblComparison = new QLabel(QString(t->FLabelComparison).remove(u'&'), pnlCriteria);
    lblComparison->setFixedWidth(145);
    lblValue = new QLabel(t->FLabelValue, pnlCriteria);
    lblOperator = new QLabel(t->FLabelOperator, pnlCriteria);
    lblOperator->setFixedWidth(130);
    lblOperator->hide();
    rotulos->addWidget(lblField);
    rotulos->addWidget(lblComparison);
    rotulos->addWidget(lblValue, 1);
    rotulos->addWidget(lblOperator);
    lc->addLayout(rotulos);
    pnlInput = new QWidget(pnlCriteria);
    pnlInput->setObjectName(QStringLiteral("pnlInput"));
    m_layoutLinhas = new QVBoxLayout(pnlInput);
    m_layoutLinhas->setContentsMargins(0, 0, 0, 0);
    m_layoutLinhas->setSpacing(0);
    // The first line has to exist before the operator caption gets its buddy: cbxOperator(1) looks
    // the combo up by name and throws when it is missing.
    m_layoutLinhas->addWidget(CriarLinha(1));
    lc->addWidget(pnlInput);
    // the operator caption's "&" (Alt+R) reaches the first line's operators
    lblOperator->setBuddy(cbxOperator(1));

    auto* acoes = new QHBoxLayout;
    cbxPreset = new QComboBox(pnlCriteria);
    cbxPreset->setObjectName(QStringLiteral("cbxPreset"));
    cbxPreset->setMaxVisibleItems(16);
    cbxPreset->setMinimumWidth(200);
    cbxPreset->hide();
    btnCustomize = new QPushButton(t->FButtonCustomize, pnlCriteria);
    btnCustomize->setObjectName(QStringLiteral("btnCustomize"));
    btnMore = new QPushButton(t->FButtonMore, pnlCriteria);
    btnMore->setObjectName(QStringLiteral("btnMore"));
    btnLess = new QPushButton(t->FButtonLess, pnlCriteria);
    btnLess->setObjectName(QStringLiteral("btnLess"));
    btnSearch = new QPushButton(QStringLiteral("&Procurar"), pnlCriteria);
    btnSearch->setObjectName(QStringLiteral("btnSearch"));
    acoes->addWidget(cbxPreset);
    acoes->addStretch(1);
    acoes->addWidget(btnCustomize);
    acoes->addWidget(btnMore);
    acoes->addWidget(btnLess);
    acoes->addWidget(btnSearch);
    lc->addLayout(acoes);
    principal->addWidget(pnlCriteria);

    grdResult = new QTableView(this);
    grdResult->setObjectName(QStringLiteral("grdResult"));
    grdResult->setMinimumSize(600, 200);
    grdResult->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdResult->setSelectionMode(QAbstractItemView::SingleSelection);
    grdResult->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QFont fg(QStringLiteral("Calibri"));
    grdResult->setFont(fg);
    QFont ft = fg;
    ft.setBold(true);
    grdResult->horizontalHeader()->setFont(ft);
    // Wheel events arrive at the viewport rather than at the view itself, so the filter goes
    // there.
    grdResult->viewport()->installEventFilter(this);
    principal->addWidget(grdResult, 1);
    stbInfo = new QStatusBar(this);
    stbInfo->setObjectName(QStringLiteral("stbInfo"));
    stbInfo->setSizeGripEnabled(false);
    principal->addWidget(stbInfo);

    auto* baixo = new QHBoxLayout;
    baixo->setContentsMargins(4, 0, 4, 4);
    baixo->addStretch(1);
    btnOK = new QPushButton(this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel = new QPushButton(QStringLiteral("&Cancelar"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    baixo->addWidget(btnOK);
    baixo->addWidget(btnCancel);
    principal->addLayout(baixo);

    connect(btnMore, &QPushButton::clicked, this, [this] { Executar([this] { AddCriteriaLine(-1); }); });
    connect(btnLess, &QPushButton::clicked, this, [this] { Executar([this] { RemoveCriteriaLine(); }); });
    connect(btnSearch, &QPushButton::clicked, this, [this] {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        Executar([this] {
            // Override cursors stack up, so the wait cursor must be taken off on the failing path
            // as well. The exception goes on to Executar, which shows it with the normal cursor
            // already back.
            try {
                RunSearch();
            } catch (...) {
                QApplication::restoreOverrideCursor();
                throw;
            }
            QApplication::restoreOverrideCursor();
            edtValue(1)->setFocus();
        });
    });
    connect(btnOK, &QPushButton::clicked, this, [this] { Executar([this] { DoOK(); }); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { Executar([this] { DoCancel(); }); });
    connect(btnCustomize, &QPushButton::clicked, this, [this] { Executar([this] { Customize(); }); });
    // `activated` is emitted for the user's choice and not for setCurrentIndex, so code that
    // selects a preset has to call ApplySelectedPreset itself.
    connect(cbxPreset, &QComboBox::activated, this, [this] { Executar([this] { ApplySelectedPreset(); }); });
    connect(grdResult, &QTableView::doubleClicked, this, [this] {
        Executar([this] {
            // A double click counts as OK only while OK is enabled, that is, with a current result
            // row.
            if (btnOK->isEnabled())
                DoOK();
        });
    });
    m_teclas = new TKeyPreview(this, [this](QKeyEvent* k, QWidget* alvo) { return TratarTecla(k, alvo); });

    // Settings of the owner, then the captions that depend on them.
    if (m_setup)
        m_setup(*this);
    // Comes after the setup and wins over the style set there; the captions and the
    // delete-on-close choice below depend on the final value.
    if (m_mdi)
        SearchStyle = ssMDIChild;
    const bool modal = SearchStyle == ssModal;
    btnCancel->setText(modal ? t->FButtonCancel : t->FButtonClose);
    btnMore->setToolTip(t->FHintMore);
    btnLess->setToolTip(t->FHintLess);
    btnSearch->setToolTip(t->FHintSearch);
    btnCustomize->setToolTip(t->FHintCustomize);
    cbxPreset->setToolTip(t->FHintPreset);
    btnOK->setText(QStringLiteral("(F2) - &Selecionar"));
    // A window that is not modal frees itself when closed. A modal one has to outlive exec(), so
    // that the caller can still read the chosen record.
    if (!modal)
        setAttribute(Qt::WA_DeleteOnClose);
}

TFrmEstSearchDialog::~TFrmEstSearchDialog()
{
    // Goes first, because its callback uses this object and its controls.
    delete m_teclas;
    m_teclas = nullptr;
    // This class does not delete SearchDataSet, so the grid lets go of it before the child widgets
    // are destroyed.
    if (SearchDataSet && grdResult->model() == SearchDataSet)
        grdResult->setModel(nullptr);
}

QWidget* TFrmEstSearchDialog::CriarLinha(int n)
{
    const TEstSearchDialogIntl* t = SearchDialogIntl();
    const QString nn = Linha(n);
    auto* linha = new QWidget(pnlInput);
    linha->setObjectName(QStringLiteral("pnlCriteriaLine") + nn);
    linha->setFixedHeight(m_alturaLinha);
    auto* lh = new QHBoxLayout(linha);
    lh->setContentsMargins(0, 0, 0, 0);
    lh->setSpacing(0);
    auto* crit = new QWidget(linha);
    crit->setObjectName(QStringLiteral("pnlCriterium") + nn);
    auto* lcrit = new QHBoxLayout(crit);
    lcrit->setContentsMargins(5, 0, 0, 0);
    lcrit->setSpacing(0);
    auto* campo = new QComboBox(crit);
    campo->setObjectName(QStringLiteral("cbxField") + nn);
    campo->setFixedWidth(161);
    campo->setMaxVisibleItems(16);
    campo->setToolTip(t->FHintField);
    auto* comp = new QComboBox(crit);
    comp->setObjectName(QStringLiteral("cbxComparison") + nn);
    comp->setFixedWidth(145);
    comp->setToolTip(t->FHintComparison);
    auto* valor = new QLineEdit(crit);
    valor->setObjectName(QStringLiteral("edtValue") + nn);
    valor->setToolTip(t->FHintValue);
    lcrit->addWidget(campo);
    lcrit->addWidget(comp);
    lcrit->addWidget(valor, 1);
    auto* pnlOp = new QWidget(linha);
    pnlOp->setObjectName(QStringLiteral("pnlOperator") + nn);
    pnlOp->setFixedWidth(130);
    auto* lop = new QHBoxLayout(pnlOp);
    lop->setContentsMargins(0, 0, 0, 0);
    auto* op = new QComboBox(pnlOp);
    op->setObjectName(QStringLiteral("cbxOperator") + nn);
    op->setToolTip(t->FHintOperator);
    lop->addWidget(op);
    // An operator joins a line to the next one, so it stays hidden until UpdateOperatorVisibility
    // finds a following line.
    pnlOp->hide();
    lh->addWidget(crit, 1);
    lh->addWidget(pnlOp);

    // The captured number stays right for the life of the line, since lines are added and removed
    // only at the end. Changing a combo from code does not emit `activated`, so such code calls
    // FieldChanged or ComparisonChanged itself.
    connect(campo, &QComboBox::activated, this, [this, n] { Executar([this, n] { FieldChanged(n); }); });
    connect(comp, &QComboBox::activated, this, [this, n] { Executar([this, n] { ComparisonChanged(n); }); });
    // Typing makes the search button the default again, so Enter runs the changed search instead
    // of picking a row of the old result.
    connect(valor, &QLineEdit::textChanged, this, [this] { SetSearchDefault(); });
    valor->installEventFilter(this);
    return linha;
}

namespace {
// A control of one criteria line, named prefix + "NN"; its absence is a fault of the form.
template <class W>
W* ControleDaLinha(const QObject* form, const char* prefixo, const QString& linha, const char* descricao)
{
    // findChild looks through the whole window, so a control name must occur only once in it.
    auto* c = form->findChild<W*>(QLatin1String(prefixo) + linha);
    if (!c)
        throw EEstSearchDialogException(
            QStringLiteral("Não foi encontrado %1 da linha %2").arg(QLatin1String(descricao), linha));
    return c;
}
} // namespace

QComboBox* TFrmEstSearchDialog::cbxField(int n) const
{
    return ControleDaLinha<QComboBox>(this, "cbxField", Linha(n), "a lista de campos");
}

QComboBox* TFrmEstSearchDialog::cbxComparison(int n) const
{
    return ControleDaLinha<QComboBox>(this, "cbxComparison", Linha(n), "a lista de comparações");
}

QLineEdit* TFrmEstSearchDialog::edtValue(int n) const
{
    return ControleDaLinha<QLineEdit>(this, "edtValue", Linha(n), "o valor");
}

QComboBox* TFrmEstSearchDialog::cbxOperator(int n) const
{
    return ControleDaLinha<QComboBox>(this, "cbxOperator", Linha(n), "a lista de operadores");
}

void TFrmEstSearchDialog::SetSearchDialogFieldList(const TEstSearchDialogFieldList& lista)
{
    m_campos.Assign(lista);
}

void TFrmEstSearchDialog::SetSearchPresetList(const TEstSearchPresetList& lista)
{
    m_presets.Assign(lista);
    // Combo entries hold the addresses of items in m_presets, so they are rebuilt after the list
    // has changed.
    cbxPreset->clear();
    for (int i = 0; i < m_presets.Count(); ++i)
        AddPresetToCombo(i);
}

const TEstSearchDialogField* TFrmEstSearchDialog::CampoDaLinha(int n) const
{
    // The combo is sorted by label, so its position is not the field's index; that index is kept
    // as item data. Null means that no field is chosen on this line.
    const int i = DadoDe(cbxField(n));
    return i < 0 || i >= m_campos.Count() ? nullptr : &m_campos.Items(i);
}

void TFrmEstSearchDialog::Executar(const std::function<void()>& acao)
{
    try {
        acao();
    } catch (const std::exception& e) {
        TratarExcecaoPadrao(e);
    }
}

void TFrmEstSearchDialog::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Runs at each showing, so a window shown again starts afresh. Executar keeps a missing
    // setting from throwing out of the event handler.
    Executar([this] { InitControls(); });
}

void TFrmEstSearchDialog::InitControls()
{
    // Clears m_iniciando however this method ends, by exception too; if it stayed set, later
    // searches could skip the criteria in ReplaceWhere.
    struct Iniciando {
        bool& f;
        ~Iniciando() { f = false; }
    } guarda{ m_iniciando };
    m_iniciando = true;
    // Lets Fechamento do its work once more at the end of this showing.
    m_fechado = false;

    if (!SearchDataSet)
        throw EEstSearchDialogException(QStringLiteral("Consulta da pesquisa não definida"));
    if (!CountDataSet)
        throw EEstSearchDialogException(QStringLiteral("Consulta de contagem não definida"));
    if (!OnSetSearchSql)
        throw EEstSearchDialogException(QStringLiteral("Evento da consulta da pesquisa não definido"));
    if (!OnSetCountSql)
        throw EEstSearchDialogException(QStringLiteral("Evento da consulta de contagem não definido"));

    // Connects only when the dataset is new to the grid; a second showing would otherwise double
    // the connections.
    if (grdResult->model() != SearchDataSet) {
        grdResult->setModel(SearchDataSet);
        SeguirLinhaDaGrade(grdResult, SearchDataSet);
        connect(SearchDataSet, &TCrvQuery::RegistroMudou, this, [this] {
            if (SearchDataSet->RecNo() > 0 && grdResult->currentIndex().row() != SearchDataSet->RecNo() - 1)
                grdResult->selectRow(SearchDataSet->RecNo() - 1);
        });
    }
    m_muitos = false;

    // Back to a single line (a window shown again starts over with the owner's count).
    if (m_linhasIniciais < 0)
        m_linhasIniciais = std::max(1, CriteriaCount);
    // Holds the count the owner asked for, taken at the first showing; CriteriaCount itself
    // changes as the user adds and removes lines.
    const int desejadas = m_linhasIniciais;
    while (CriteriaCount > 1 && findChild<QWidget*>(QStringLiteral("pnlCriteriaLine") + Linha(CriteriaCount)))
        RemoveCriteriaLine();
    CriteriaCount = 1;

    QComboBox* campo = cbxField(1);
    campo->clear();
    int primeiro = -1;
    for (int i = 0; i < m_campos.Count(); ++i) {
        const TEstSearchDialogField& f = m_campos.Items(i);
        SearchDataSet->Campo(f.FieldName).SetDisplayLabel(f.DisplayLabel);
        // The field is still labelled for the result grid, but not offered as a criterion.
        if (!f.Search)
            continue;
        if (primeiro < 0)
            primeiro = i;
        // Inserts in label order, ignoring case: with "Código" and "Nome" present, "Descrição"
        // passes the first, stops at the second and goes to position 1. Equal labels keep the
        // owner's order.
        int pos = 0;
        while (pos < campo->count() && QString::localeAwareCompare(campo->itemText(pos).toUpper(), f.DisplayLabel.toUpper()) <= 0)
            ++pos;
        campo->insertItem(pos, f.DisplayLabel, i);
    }
    // Selects the first searchable field in the owner's order, which need not be the first in the
    // sorted combo. With no searchable field both lookups give -1 and nothing is selected.
    campo->setCurrentIndex(campo->findData(primeiro));
    FieldChanged(1);
    edtValue(1)->clear();

    QComboBox* op = cbxOperator(1);
    op->clear();
    for (int o = soAnd; o <= soOrAll; ++o)
        op->addItem(OperatorText(o), o);
    op->setCurrentIndex(0);

    for (int k = 1; k < desejadas; ++k)
        AddCriteriaLine(k);

    if (MaxCriteria < 2) {
        lblOperator->hide();
        findChild<QWidget*>(QStringLiteral("pnlOperator01"))->hide();
    } else {
        lblOperator->show();
        UpdateOperatorVisibility();
    }
    btnMore->setVisible(MaxCriteria > 1);
    btnLess->setVisible(MaxCriteria > 1);
    btnMore->setEnabled(MaxCriteria > 1);
    btnLess->setEnabled(MaxCriteria > 1);
    btnOK->setEnabled(false);
    UpdateMoreLess();

    // An index outside the list selects nothing.
    if (StartPreset >= 0 && StartPreset < m_presets.Count())
        SelecionarPreset(&m_presets.Items(StartPreset));

    cbxPreset->setVisible(cbxPreset->count() > 0 && ShowPresets);
    btnCustomize->setVisible(ShowPresets && ShowPresetsCustomization);
    btnCustomize->setEnabled(ShowPresets && ShowPresetsCustomization);

    // Comes after the starting preset, so a stored search replaces the lines that preset filled
    // in.
    if (Store != dsNone)
        LoadLastSearch(Store == dsFieldsAndValues);
    LoadPresets();

    edtValue(1)->setFocus();
    InitLineControls(1);

    // m_iniciando is still set, so with no preset selected this opening search uses
    // AdditionalWhere alone and not the criteria lines.
    if (StartOpen)
        RunSearch();
    else if (IgnoreEmptyValues)
        SetSearchDefault();
}

void TFrmEstSearchDialog::FieldChanged(int n)
{
    QComboBox* comp = cbxComparison(n);
    comp->clear();
    // With no field chosen the comparison combo stays empty, and the line counts as having no
    // comparison.
    const TEstSearchDialogField* f = CampoDaLinha(n);
    if (f) {
        const TSearchComparisonSet permitidas = AllowedComparisons(f->FieldType);
        for (int c = 0; c < SearchComparisonCount; ++c)
            if (permitidas.contem(TSearchComparison(c)))
                comp->addItem(ComparisonText(c), c);
        // The field's own default is used when its type permits it, otherwise the default of the
        // type; if that is not listed either, nothing is selected.
        int i = permitidas.contem(f->DefaultComparison) ? comp->findData(int(f->DefaultComparison)) : -1;
        if (i < 0)
            i = comp->findData(int(DefaultComparisonFor(f->FieldType)));
        comp->setCurrentIndex(i);
    }
    // May wipe the value, so callers that restore a line set its text after this call.
    if (ClearValueOnFieldChange)
        edtValue(n)->clear();
    UpdateValueColour(n);
    InitLineControls(n);
    // Focus goes to the first line's value, whichever line changed.
    edtValue(1)->setFocus();
}

void TFrmEstSearchDialog::ComparisonChanged(int n)
{
    UpdateValueColour(n);
    InitLineControls(n);
}

// Greys the value when the comparison is scEmpty or scNotEmpty. The text stays in the edit and can
// still be changed.
void TFrmEstSearchDialog::UpdateValueColour(int n)
{
    QLineEdit* e = edtValue(n);
    const int c = DadoDe(cbxComparison(n));
    QPalette p = e->palette();
    p.setColor(QPalette::Text, (c == scEmpty || c == scNotEmpty)
            ? QApplication::palette().color(QPalette::Disabled, QPalette::Text)
            : QApplication::palette().color(QPalette::Active, QPalette::Text));
    e->setPalette(p);
}

void TFrmEstSearchDialog::InitLineControls(int n)
{
    if (!OnInitControls)
        return;
    // Lets the owner adjust the line's controls. `n < CriteriaCount` tells it whether the operator
    // of this line is in use.
    OnInitControls(this, CampoDaLinha(n), cbxField(n), DadoDe(cbxComparison(n)), cbxComparison(n), edtValue(n),
        n < CriteriaCount, cbxOperator(n));
}

void TFrmEstSearchDialog::AddCriteriaLine(int FieldIndex)
{
    // Returns quietly at the limit; AjustarLinhas notices that by the unchanged count.
    if (CriteriaCount >= MaxCriteria)
        return;
    // Repainting is off while the line is filled, so that the half-built state is not seen; it
    // must be turned on again below.
    setUpdatesEnabled(false);
    const int n = CriteriaCount + 1;
    QWidget* focado = focusWidget();
    // The name is taken before the new line exists, to find the same column in it afterwards.
    const QString nomeFoco = focado ? focado->objectName() : QString();
    QWidget* linha = CriarLinha(n);
    m_layoutLinhas->addWidget(linha);
    CriteriaCount = n;

    QComboBox* campo = cbxField(n);
    // The field combo is the same on each line, so the position copied from the line before
    // selects the same field. An explicit FieldIndex is an index into m_campos and has to be
    // looked up by item data.
    CopiarEntradas(cbxField(1), campo);
    if (FieldIndex >= 0 && FieldIndex < m_campos.Count())
        campo->setCurrentIndex(campo->findData(FieldIndex));
    else
        campo->setCurrentIndex(cbxField(n - 1)->currentIndex());
    QComboBox* comp = cbxComparison(n);
    CopiarEntradas(cbxComparison(n - 1), comp);
    comp->setCurrentIndex(comp->count() > 2 ? 2 : -1);
    QComboBox* op = cbxOperator(n);
    CopiarEntradas(cbxOperator(1), op);
    op->setCurrentIndex(op->count() > 2 ? 2 : -1);
    for (QWidget* w : { static_cast<QWidget*>(campo), static_cast<QWidget*>(comp),
             static_cast<QWidget*>(edtValue(n)), static_cast<QWidget*>(op) }) {
        // Cutting the two digits off "edtValue02" leaves "edtValue", so focus that was in
        // edtValue01 moves to the new line's value. Focus on a button such as btnMore matches no
        // column and stays there.
        const QString prefixo = w->objectName().left(w->objectName().size() - 2);
        if (!nomeFoco.isEmpty() && nomeFoco.startsWith(prefixo))
            w->setFocus();
    }
    setUpdatesEnabled(true);
    // The line that was last now has a successor, so its operator appears.
    UpdateOperatorVisibility();
    UpdateMoreLess();
    InitLineControls(n);
}

void TFrmEstSearchDialog::RemoveCriteriaLine()
{
    if (CriteriaCount <= 1)
        return;
    QWidget* linha = findChild<QWidget*>(QStringLiteral("pnlCriteriaLine") + Linha(CriteriaCount));
    if (!linha)
        throw EEstSearchDialogException(QStringLiteral("Não é possível diminuir o número de critérios"));
    // Asked before the deletion: once the controls are gone, it can no longer be known that one of
    // them had the focus.
    const bool tinhaFoco = linha->isAncestorOf(focusWidget());
    m_layoutLinhas->removeWidget(linha);
    // Taken out of the window and deleted at once, not later: the next AddCriteriaLine uses the
    // same names, and findChild could return the old control.
    linha->setParent(nullptr);
    delete linha;
    --CriteriaCount;
    if (tinhaFoco)
        edtValue(CriteriaCount)->setFocus();
    UpdateOperatorVisibility();
    UpdateMoreLess();
}

void TFrmEstSearchDialog::UpdateMoreLess()
{
    btnLess->setEnabled(CriteriaCount > 1);
    btnMore->setEnabled(CriteriaCount < MaxCriteria);
}

void TFrmEstSearchDialog::UpdateOperatorVisibility()
{
    // With a single criterion allowed, InitControls has hidden the caption and the operator for
    // good.
    if (MaxCriteria <= 1)
        return;
    lblOperator->setVisible(CriteriaCount > 1);
    for (int n = 1; n <= CriteriaCount; ++n)
        if (auto* p = findChild<QWidget*>(QStringLiteral("pnlOperator") + Linha(n)))
            p->setVisible(n < CriteriaCount);
}

// Collects the lines as the controls show them and leaves the checking and the SQL to
// BuildSearchWhere.
TSearchWhere TFrmEstSearchDialog::BuildWhereBound()
{
    QVector<TSearchCriteriaLine> linhas;
    for (int n = 1; n <= CriteriaCount; ++n) {
        TSearchCriteriaLine l;
        l.Field = CampoDaLinha(n);
        const int c = DadoDe(cbxComparison(n));
        // A combo without a selection gives -1. The flag records that, and the enum value next to
        // it is then only a filler.
        l.HasComparison = c >= 0;
        l.Comparison = l.HasComparison ? TSearchComparison(c) : scEqual;
        l.Value = edtValue(n)->text();
        const int o = DadoDe(cbxOperator(n));
        l.HasOperator = o >= 0;
        l.Operator = l.HasOperator ? TSearchOperator(o) : soAnd;
        linhas.append(l);
    }
    TSearchWhereSettings cfg;
    cfg.QuoteChar = QuoteChar;
    cfg.QuotedDateTime = QuotedDateTime;
    cfg.CompareFormatDate = CompareFormatDate;
    cfg.CompareFormatTime = CompareFormatTime;
    cfg.CompareFormatDateTime = CompareFormatDateTime;
    cfg.DecimalChar = DecimalChar;
    cfg.IgnoreEmptyValues = IgnoreEmptyValues;
    cfg.CaseFormatUpper = CaseFormatUpper;
    cfg.CaseFormatLower = CaseFormatLower;
    cfg.AdditionalWhere = AdditionalWhere;
    try {
        return BuildSearchWhere(linhas, cfg);
    } catch (const EEstSearchDialogLineError& e) {
        // The error counts lines from 0 like the vector, the controls from 1: an error in entry 0
        // puts the focus in edtValue01.
        edtValue(e.Linha + 1)->setFocus();
        throw EEstSearchDialogException(e.Mensagem());
    }
}

// Gives the text form; the queries get the Sql form, whose parameters are bound by Vincular.
QString TFrmEstSearchDialog::BuildWhere() { return BuildWhereBound().Texto; }

QString TFrmEstSearchDialog::ReplaceWhere(const QString& consulta)
{
    TSearchWhere w;
    // During InitControls with no preset selected, the criteria are left out and no parameter is
    // produced.
    if (m_iniciando && cbxPreset->currentIndex() < 0)
        w.Sql = w.Texto = AdditionalWhere;
    else
        w = BuildWhereBound();
    // Kept for the Vincular call that follows. Each ReplaceWhere overwrites it, so the count must
    // be bound before the search statement is built.
    m_ultimosParametros = w.Parametros;
    return ReplaceWhereText(consulta, w.Sql, TrueExpression);
}

namespace {
// Called after the owner's event has put the SQL in the dataset, because parameters are looked up
// there by name; one the statement does not have is skipped.
void Vincular(TCrvQuery* ds, const TSearchParams& params)
{
    for (const auto& [nome, valor] : params)
        if (TCrvParam* p = ds->FindParam(nome))
            p->SetValue(valor);
}
} // namespace

void TFrmEstSearchDialog::RunSearch()
{
    if (m_muitos) {
        stbInfo->clearMessage();
        m_muitos = false;
    }
    // Counts first, so that a huge result is refused before it is fetched. A Max of 0 or less
    // skips the count.
    if (Max > 0) {
        CountDataSet->Close();
        const QString sql = ReplaceWhere(CountQuery);
        OnSetCountSql(this, sql);
        Vincular(CountDataSet, m_ultimosParametros);
        try {
            CountDataSet->Open();
        } catch (const std::exception& e) {
            // The message carries both the database's text and the SQL, since the query is made of
            // the owner's text and the user's criteria.
            throw EEstSearchDialogException(
                QStringLiteral("Não foi determinado um contador, consulta de contagem inválida (%1)\r\n%2").arg(TextoDaExcecao(e), sql));
        }
        if (CountDataSet->FieldCount() == 0) {
            CountDataSet->Close();
            throw EEstSearchDialogException(
                QStringLiteral("Campo de contagem não encontrado: a consulta de contagem tem formato inválido"));
        }
        const QVariant v = CountDataSet->Fields(0).Value();
        bool ok = false;
        const qint64 total = v.toLongLong(&ok);
        if (!ok) {
            CountDataSet->Close();
            throw EEstSearchDialogException(QStringLiteral("Não foi possível contar: tipo do campo de contagem inválido (%1)")
                                                .arg(QStringLiteral("'%1' não é um valor inteiro válido").arg(v.toString())));
        }
        CountDataSet->Close();
        // With Max 500, a count of 500 goes on and 501 stops here. The search dataset has not been
        // touched, so the previous result stays in the grid.
        if (total > Max) {
            stbInfo->showMessage(SearchDialogIntl()->MensagemMuitosRegistros(total, Max));
            m_muitos = true;
            return;
        }
    }
    SearchDataSet->Close();
    // Built anew from the search query, which also refreshes the parameters to bind.
    const QString sql = ReplaceWhere(SearchQuery);
    OnSetSearchSql(this, sql);
    Vincular(SearchDataSet, m_ultimosParametros);
    try {
        SearchDataSet->Open();
    } catch (const std::exception& e) {
        throw EEstSearchDialogException(
            QStringLiteral("Não foi possível pesquisar: consulta da pesquisa inválida (%1)\r\n%2").arg(TextoDaExcecao(e), sql));
    }
    FormatResultColumns();
    // Reached only after a successful opening, so a failed search leaves the earlier text here.
    m_resultQuery = sql;
    // With rows, Enter picks the selected one; with none, Enter searches again.
    if (SearchDataSet->RecordCount() > 0) {
        SearchDataSet->First();
        grdResult->selectRow(0);
        SetOKDefault();
    } else {
        SetSearchDefault();
    }
}

void TFrmEstSearchDialog::FormatResultColumns()
{
    QList<TCrvField*> ordem;
    for (int i = 0; i < SearchDataSet->FieldCount(); ++i) {
        TCrvField& f = SearchDataSet->Fields(i);
        const TEstSearchDialogField* d = m_campos.ItemByFieldName(f.FieldName());
        // Columns outside the owner's field list are hidden from the grid, though GetResultRecord
        // still returns them.
        if (!d) {
            f.SetVisible(false);
            continue;
        }
        f.SetDisplayLabel(d->DisplayLabel);
        if (d->DisplayWidth != 0)
            f.SetDisplayWidth(d->DisplayWidth);
        if (TemCampoFormato(f.DataType()))
            f.SetDisplayFormat(d->DisplayFormat);
        f.SetVisible(true);
    }
    // Ordering is a separate pass, because moving a field while walking by index could skip one or
    // visit it twice. Only fields found take a position, so no gaps appear.
    int pos = 0;
    for (int i = 0; i < m_campos.Count(); ++i)
        if (TCrvField* f = SearchDataSet->FindField(m_campos.Items(i).FieldName))
            SearchDataSet->MoverCampo(*f, pos++);
    // Column widths: pixels when given, else characters of the grid font.
    const QFontMetrics fm(grdResult->font());
    for (int i = 0; i < m_campos.Count(); ++i) {
        const TEstSearchDialogField& d = m_campos.Items(i);
        TCrvField* f = SearchDataSet->FindField(d.FieldName);
        const int col = f ? SearchDataSet->ColunaDoCampo(*f) : -1;
        if (col < 0)
            continue;
        // A DisplayWidth of 10 with a digit 7 pixels wide gives 10 * 7 + 4 = 74 pixels.
        const int largura = d.DisplayColumnWidth > 0 ? d.DisplayColumnWidth
                                                     : fm.horizontalAdvance(QLatin1Char('0')) * d.DisplayWidth + 4;
        // A width of exactly 4 means that DisplayWidth was 0 and no pixels were given; the column
        // then keeps the width it has.
        if (largura > 4)
            grdResult->setColumnWidth(col, largura);
    }
}

void TFrmEstSearchDialog::SetSearchDefault()
{
    // Can be called by a text change before the owner has set a dataset, hence the null test. OK
    // stays enabled while the old result still has a current row.
    btnOK->setEnabled(SearchDataSet && SearchDataSet->Active() && SearchDataSet->RecNo() > 0);
    btnOK->setDefault(false);
    btnSearch->setDefault(true);
    // TratarTecla reads this flag to know which button Enter presses, so it must change together
    // with the default button.
    m_okPadrao = false;
}

void TFrmEstSearchDialog::SetOKDefault()
{
    const bool ativo = SearchDataSet && SearchDataSet->Active() && SearchDataSet->RecNo() > 0;
    btnOK->setEnabled(ativo);
    // Without a current row OK is just disabled, and the default button stays as it was.
    if (ativo) {
        btnSearch->setDefault(false);
        btnOK->setDefault(true);
        m_okPadrao = true;
    }
}

void TFrmEstSearchDialog::DoOK()
{
    // A modal window closes with Accepted. Another style stays open and tells the owner, so
    // several rows can be picked in turn.
    if (SearchStyle == ssModal)
        accept();
    else if (OnOK)
        OnOK(this);
}

void TFrmEstSearchDialog::DoCancel()
{
    if (SearchStyle == ssModal)
        reject();
    else
        close();
}

// accept, reject and the title bar's close button all lead to done(), so saving here covers them;
// it has to happen before the base class ends the dialog.
void TFrmEstSearchDialog::done(int r)
{
    Fechamento();
    QDialog::done(r);
}

void TFrmEstSearchDialog::Fechamento()
{
    // Keeps the work to one run per showing. The flag is set before OnCancel is called, so a
    // handler that closes the window again does not repeat it.
    if (m_fechado)
        return;
    m_fechado = true;
    // For a window that is not modal, OnCancel reports the closing itself, however it came about.
    if (SearchStyle != ssModal && OnCancel)
        OnCancel(this);
    // A failure to store is shown and does not stop the window from closing.
    Executar([this] {
        if (Store != dsNone)
            SaveLastSearch(Store == dsFieldsAndValues);
        SavePresets();
    });
}

TEstSearchDialogResultRecord TFrmEstSearchDialog::GetResultRecord() const
{
    TEstSearchDialogResultRecord r;
    // An empty record tells the caller that there is no current row.
    if (!SearchDataSet || !SearchDataSet->Active() || SearchDataSet->RecNo() <= 0)
        return r;
    for (int i = 0; i < SearchDataSet->FieldCount(); ++i) {
        const TCrvField& f = SearchDataSet->Fields(i);
        // The null flag goes along with the text, so a NULL can be told from an empty string.
        r.append({ f.FieldName(), f.AsString(), f.IsNull() });
    }
    return r;
}

QStringList TFrmEstSearchDialog::GetResultList() const
{
    QStringList l;
    // Gives lines such as "CODIGO=12"; the null flag is lost in this form.
    for (const TEstSearchDialogResultField& f : GetResultRecord())
        l << QStringLiteral("%1=%2").arg(f.FieldName, f.FieldValue);
    return l;
}

// ---------------------------------------------------------------- presets

void TFrmEstSearchDialog::AddPresetToCombo(int indice)
{
    TEstSearchPresetItem& p = m_presets.Items(indice);
    // A preset without criteria has nothing to apply and is not offered. Combo positions can
    // therefore differ from positions in m_presets, and entries carry the item's address instead.
    if (p.Criteria.Count() == 0)
        return;
    const QString texto = p.ShortCut != 0 ? QStringLiteral("%1 (%2)").arg(p.Name, ShortCutToText(p.ShortCut)) : p.Name;
    cbxPreset->addItem(texto, QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(&p)));
    // Raises the limit so that the preset fits: with MaxCriteria 2 and a preset of 4 criteria it
    // becomes 4.
    if (p.Criteria.Count() > MaxCriteria)
        MaxCriteria = p.Criteria.Count();
}

void TFrmEstSearchDialog::SelecionarPreset(TEstSearchPresetItem* p)
{
    const int i = cbxPreset->findData(QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(p)));
    // A preset left out of the combo for having no criteria ends here.
    if (i < 0)
        return;
    cbxPreset->setCurrentIndex(i);
    ApplySelectedPreset();
}

// Brings the number of lines to `quantidade`, but keeps at least one and stays within MaxCriteria.
void TFrmEstSearchDialog::AjustarLinhas(int quantidade)
{
    while (CriteriaCount > quantidade && CriteriaCount > 1)
        RemoveCriteriaLine();
    while (CriteriaCount < quantidade) {
        const int antes = CriteriaCount;
        AddCriteriaLine(-1);
        // AddCriteriaLine does nothing at the limit; without this test the loop would not end.
        if (CriteriaCount == antes)
            break;
    }
}

void TFrmEstSearchDialog::ApplySelectedPreset()
{
    const int idx = cbxPreset->currentIndex();
    if (idx < 0)
        return;
    auto* p = reinterpret_cast<TEstSearchPresetItem*>(cbxPreset->itemData(idx).value<quintptr>());
    if (!p)
        return;
    const TEstSearchPresetCriteria& cr = p->Criteria;
    // The lines have to exist before they are filled. If the limit allows fewer, the loop below
    // fills just those.
    AjustarLinhas(cr.Count());
    for (int i = 0; i < cr.Count() && i < CriteriaCount; ++i) {
        const int n = i + 1;
        const TEstSearchDialogCriterium& c = cr.Items(i);
        QComboBox* campo = cbxField(n);
        int sel = -1;
        for (int k = 0; k < campo->count(); ++k) {
            // The preset stores field names, so the match goes from the entry's data to the field
            // and compares names without regard to case. A name no longer offered leaves the line
            // without a field.
            const int def = DadoDe(campo, k);
            if (def >= 0 && def < m_campos.Count()
                && m_campos.Items(def).FieldName.compare(c.FieldName, Qt::CaseInsensitive) == 0) {
                sel = k;
                break;
            }
        }
        campo->setCurrentIndex(sel);
        // Must come before the comparison and the value: it rebuilds the list of comparisons and
        // may clear the value.
        if (sel >= 0)
            FieldChanged(n);
        QComboBox* comp = cbxComparison(n);
        const int ci = comp->findData(int(c.Comparison));
        // A comparison that the field does not permit falls back to the first one listed.
        comp->setCurrentIndex(ci >= 0 ? ci : (comp->count() > 0 ? 0 : -1));
        ComparisonChanged(n);
        edtValue(n)->setText(c.Value);
        UpdateValueColour(n);
        if (n < CriteriaCount)
            cbxOperator(n)->setCurrentIndex(cbxOperator(n)->findData(int(c.Operator)));
    }
    if (cbxPreset->hasFocus()) {
        cbxPreset->hidePopup();
    } else {
        const int f = cr.InitialFocusItemIndex;
        edtValue(f >= 0 && f < cr.Count() && f < CriteriaCount ? f + 1 : 1)->setFocus();
    }
}

void TFrmEstSearchDialog::Customize()
{
    // The owner may supply its own window through PresetCustomizeClass; either way it is deleted
    // when this method ends.
    std::unique_ptr<TFrmEstSearchDialogPresetCustomize> w(
        PresetCustomizeClass ? PresetCustomizeClass(this) : new TFrmEstSearchDialogPresetCustomize(this));
    // Only presets marked Custom are handed over, so those the owner defined cannot be chosen for
    // removal.
    for (int i = 0; i < m_presets.Count(); ++i)
        if (m_presets.Items(i).Custom)
            w->AddCustomPreset(&m_presets.Items(i));
    if (w->exec() != QDialog::Accepted)
        return;
    if (w->AddSelected()) {
        TEstSearchPresetCriteria cr;
        for (int n = 1; n <= CriteriaCount; ++n) {
            // A line without a field is left out of the new preset.
            const TEstSearchDialogField* f = CampoDaLinha(n);
            if (!f)
                continue;
            const int c = DadoDe(cbxComparison(n));
            const int o = DadoDe(cbxOperator(n));
            cr.Add(f->FieldName, c >= 0 ? TSearchComparison(c) : scEqual, edtValue(n)->text(),
                o >= 0 ? TSearchOperator(o) : soAnd);
        }
        // The mark makes the preset removable later. It reaches storage when the window closes, in
        // SavePresets.
        m_presets.Add(w->NewName(), w->NewShortCut(), cr).Custom = true;
        AddPresetToCombo(m_presets.Count() - 1);
    } else if (TEstSearchPresetItem* p = w->ItemToRemove()) {
        // The combo entry goes first, since it holds the address of the item that Delete removes
        // from the list.
        const int i = cbxPreset->findData(QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(p)));
        if (i >= 0)
            cbxPreset->removeItem(i);
        const int k = m_presets.IndexOf(p);
        if (k >= 0)
            m_presets.Delete(k);
    }
}

void TFrmEstSearchDialog::LoadLastSearch(bool comValores)
{
    QVector<TStoredSearchLine> linhas;
    // Without a RegistryPath nothing is remembered; a failed read leaves the lines as InitControls
    // made them.
    if (RegistryPath.isEmpty() || !LerUltimaPesquisa(RegistryPath, StoreVersion, linhas))
        return;
    // Clamped to between 1 and MaxCriteria: 5 stored lines with a limit of 3 restore the first 3.
    AjustarLinhas(std::min<int>(linhas.size(), std::max(1, MaxCriteria)));
    for (int i = 0; i < CriteriaCount && i < linhas.size(); ++i) {
        const int n = i + 1;
        const TStoredSearchLine& l = linhas[i];
        QComboBox* campo = cbxField(n);
        // What is stored is the position in the combo, not the field's name, so it fits only the
        // same list of fields. A position out of range leaves the combo without a selection.
        const bool campoOk = l.Field >= 0 && l.Field < campo->count();
        campo->setCurrentIndex(campoOk ? l.Field : -1);
        // Same order as for a preset: the field first, because this call refills the comparisons
        // that the stored position refers to.
        if (campoOk)
            FieldChanged(n);
        QComboBox* comp = cbxComparison(n);
        const bool compOk = l.Comparison >= 0 && l.Comparison < comp->count();
        comp->setCurrentIndex(compOk ? l.Comparison : -1);
        if (compOk)
            ComparisonChanged(n);
        // Comes after the calls that may clear the edit.
        if (comValores && l.HasValue)
            edtValue(n)->setText(l.Value);
        if (n < CriteriaCount) {
            QComboBox* op = cbxOperator(n);
            op->setCurrentIndex(l.Operator >= 0 && l.Operator < op->count() ? l.Operator : -1);
        }
    }
}

void TFrmEstSearchDialog::SaveLastSearch(bool comValores)
{
    if (RegistryPath.isEmpty())
        return;
    QVector<TStoredSearchLine> linhas;
    for (int n = 1; n <= CriteriaCount; ++n) {
        TStoredSearchLine l;
        l.Field = cbxField(n)->currentIndex();
        l.Comparison = cbxComparison(n)->currentIndex();
        l.HasValue = true;
        l.Value = edtValue(n)->text();
        // The last line joins nothing, so its operator is marked as absent.
        l.HasOperator = n < CriteriaCount;
        l.Operator = cbxOperator(n)->currentIndex();
        linhas.append(l);
    }
    GravarUltimaPesquisa(RegistryPath, StoreVersion, linhas, comValores);
}

void TFrmEstSearchDialog::LoadPresets()
{
    if (RegistryPath.isEmpty())
        return;
    // Read into a list of its own, so a failed read adds nothing to m_presets.
    TEstSearchPresetList lidos;
    if (!LerPresets(RegistryPath, StoreVersion, lidos))
        return;
    for (int i = 0; i < lidos.Count(); ++i) {
        const TEstSearchPresetItem& p = lidos.Items(i);
        // Stored presets come back marked as custom, which keeps them removable in Customize.
        m_presets.Add(p.Name, p.ShortCut, p.Criteria).Custom = true;
        AddPresetToCombo(m_presets.Count() - 1);
    }
}

void TFrmEstSearchDialog::SavePresets()
{
    if (RegistryPath.isEmpty())
        return;
    GravarPresets(RegistryPath, StoreVersion, m_presets);
}

// ---------------------------------------------------------------- keys

void TFrmEstSearchDialog::MoverGrade(int linhas)
{
    if (!SearchDataSet || !SearchDataSet->Active() || SearchDataSet->RecordCount() == 0)
        return;
    // With 40 records and record 38 current, a move of 10 stops at 40. The empty result is
    // excluded above, since clamp needs a lower bound no greater than the upper.
    const int destino = std::clamp(SearchDataSet->RecNo() + linhas, 1, SearchDataSet->RecordCount());
    SearchDataSet->SetRecNo(destino);
    grdResult->selectRow(destino - 1);
}

// Lets the user move through the result and change line `n` without leaving its value edit: plain
// arrows move the row, Ctrl changes the field, Shift the comparison, and both together the
// operator. True means the key is used up, even if nothing changed.
bool TFrmEstSearchDialog::TeclaNoValor(QKeyEvent* k, int n)
{
    // Drops other modifier bits, such as the keypad's, which would make the comparisons below
    // fail.
    const auto mods = k->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    const int key = k->key();
    if (key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
        // A page is the number of whole rows that fit: 200 pixels with rows of 30 gives 6. The
        // inner limit avoids a division by zero, and the outer one makes the page at least one
        // row.
        const int visiveis = std::max(1, grdResult->viewport()->height()
                / std::max(1, grdResult->verticalHeader()->defaultSectionSize()));
        MoverGrade(key == Qt::Key_PageUp ? -visiveis : visiveis);
        return true;
    }
    if (key != Qt::Key_Up && key != Qt::Key_Down)
        return false;
    const int passo = key == Qt::Key_Up ? -1 : 1;
    auto ciclar = [passo](QComboBox* c) {
        // An empty combo would make the remainder below divide by zero.
        if (c->count() == 0)
            return false;
        // Adding the count before the remainder makes the step wrap: with 5 entries, going up from
        // 0 gives (0 - 1 + 5) % 5 = 4.
        c->setCurrentIndex((c->currentIndex() + passo + c->count()) % c->count());
        return true;
    };
    if (mods == Qt::NoModifier) {
        MoverGrade(passo);
    } else if (mods == Qt::ControlModifier) {
        if (ciclar(cbxField(n)))
            FieldChanged(n);
    } else if (mods == Qt::ShiftModifier) {
        if (ciclar(cbxComparison(n)))
            ComparisonChanged(n);
    } else if (mods == (Qt::ControlModifier | Qt::ShiftModifier)) {
        // The last line's operator is hidden, so the keys leave it alone.
        if (n < CriteriaCount)
            ciclar(cbxOperator(n));
    }
    return true;
}

// Enter in the grid chooses only while the mouse pointer is over a result row or over the column
// titles. rowAt gives -1 below the last row, so blank space does not count.
void TFrmEstSearchDialog::Escolher()
{
    if (!btnOK->isEnabled())
        return;
    const QPoint cursor = QCursor::pos();
    const QPoint noGrid = grdResult->viewport()->mapFromGlobal(cursor);
    const QPoint noTitulo = grdResult->horizontalHeader()->mapFromGlobal(cursor);
    const bool sobreLinha = grdResult->viewport()->rect().contains(noGrid) && grdResult->rowAt(noGrid.y()) >= 0;
    const bool sobreTitulo = grdResult->horizontalHeader()->rect().contains(noTitulo);
    if (sobreLinha || sobreTitulo)
        DoOK();
}

// Decides on a key together with the control it was meant for; the first match wins, so the order
// of the tests matters. True means the key was used here. If an action throws, Executar shows the
// error and the result is what had been set until then.
bool TFrmEstSearchDialog::TratarTecla(QKeyEvent* k, QWidget* alvo)
{
    bool consumido = false;
    Executar([&] {
        const auto mods = k->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
        const int key = k->key();
        // Preset shortcuts first: they are the user's own keys.
        if (const TShortCut sc = ShortCutFromKey(key, mods)) {
            for (int i = 0; i < cbxPreset->count(); ++i) {
                // The presets are found through the combo, so one without criteria does not answer
                // to its shortcut.
                auto* p = reinterpret_cast<TEstSearchPresetItem*>(cbxPreset->itemData(i).value<quintptr>());
                if (p && p->ShortCut == sc) {
                    cbxPreset->setCurrentIndex(i);
                    ApplySelectedPreset();
                    consumido = true;
                    return;
                }
            }
        }
        if (mods == Qt::ControlModifier || mods == (Qt::ControlModifier | Qt::ShiftModifier)) {
            // Plus shares a key with "=" on many keyboards and needs Shift there, so both keys
            // count, with or without Shift.
            if (key == Qt::Key_Plus || key == Qt::Key_Equal) {
                // InitControls hides these buttons when a single criterion is allowed, and the key
                // then does nothing either.
                if (btnMore->isVisible() && btnMore->isEnabled()) {
                    AddCriteriaLine(-1);
                    consumido = true;
                }
                return;
            }
            if (key == Qt::Key_Minus && mods == Qt::ControlModifier) {
                if (btnLess->isVisible() && btnLess->isEnabled()) {
                    RemoveCriteriaLine();
                    consumido = true;
                }
                return;
            }
        }
        if (mods == Qt::NoModifier && key == Qt::Key_F2) {
            if (btnOK->isEnabled()) {
                DoOK();
                consumido = true;
            }
            return;
        }
        if (mods == Qt::NoModifier && key == Qt::Key_F5) {
            if (btnCustomize->isVisible() && btnCustomize->isEnabled()) {
                Customize();
                consumido = true;
            }
            return;
        }
        if (key == Qt::Key_Escape && mods == Qt::NoModifier) {
            // Handled here so that both window styles close in their own way: reject for a modal
            // window, close for another.
            DoCancel();
            consumido = true;
            return;
        }
        const QString nome = alvo->objectName();
        if (nome.startsWith(QStringLiteral("edtValue")) && TeclaNoValor(k, nome.mid(8).toInt())) {
            consumido = true;
            return;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (alvo == grdResult || grdResult->isAncestorOf(alvo)) {
                Escolher();
                // A focused push button is left to handle Enter itself.
                consumido = true;
            } else if (!qobject_cast<QPushButton*>(alvo)) {
                QPushButton* padrao = m_okPadrao ? btnOK : btnSearch;
                if (padrao->isEnabled())
                    padrao->click();
                // Used up even when the button is disabled, so that QDialog does not act on the
                // same Enter.
                consumido = true;
            }
        }
    });
    return consumido;
}

bool TFrmEstSearchDialog::eventFilter(QObject* obj, QEvent* ev)
{
    // The type test must come first: the first value edit is filtered before the constructor has
    // created grdResult, and its early events must not reach the second test.
    if (ev->type() == QEvent::Wheel
        && (obj == grdResult->viewport() || obj->objectName() == QStringLiteral("edtValue01"))) {
        // A wheel event moves the current record by one, up for a positive angle, instead of
        // scrolling. Of the value edits, which all have this filter, only the first line's reacts.
        MoverGrade(static_cast<QWheelEvent*>(ev)->angleDelta().y() > 0 ? -1 : 1);
        return true;
    }
    return QDialog::eventFilter(obj, ev);
}
