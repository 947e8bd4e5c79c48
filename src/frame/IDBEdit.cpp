/*
 * Runs a code field with two ways to find a value: a live lookup that shows a description as the
 * text changes, and a search dialog opened by button or key. SearchButtonClick calls Execute,
 * which checks the setup, hooks the two queries and opens the dialog; SetupDialog copies this
 * edit's settings into it, and the dialog sends its SQL back through SetSearchSql and SetCountSql.
 * A modal search returns its row at once, while a non-modal one delivers it later through
 * DialogOK. Both leave the row in ResultRecord, which the ResultField methods read and convert.
 * The derived class supplies the queries and the connection, so both must be in place before
 * Execute.
 */
#include "IDBEdit.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QToolButton>

#include "DBControls.h"
#include "uBaseHeranca.h"

// ---------------------------------------------------------------- settings

void TIDBEditSettings::SetCriteriaCount(int v)
{
    // From 1 and 1, a count of 3 gives 3 and 3; a maximum of 2 then gives 2 and 2. Zero or a
    // negative value becomes 1.
    m_criteriaCount = std::max(1, v);
    if (m_criteriaCount > m_maxCriteria)
        m_maxCriteria = m_criteriaCount;
}

void TIDBEditSettings::SetMaxCriteria(int v)
{
    m_maxCriteria = std::max(1, v);
    if (m_maxCriteria < m_criteriaCount)
        m_criteriaCount = m_maxCriteria;
}

// ---------------------------------------------------------------- edit

namespace {
// One runner shared by all edits. It is empty until DefinirExecutarModal sets it, and Execute then
// falls back to the dialog's own exec().
TIDBEdit::TExecutarModal& ExecutarModal()
{
    static TIDBEdit::TExecutarModal f;
    return f;
}
} // namespace

void TIDBEdit::DefinirExecutarModal(TExecutarModal f) { ExecutarModal() = std::move(f); }

TIDBEdit::TIDBEdit(QWidget* parent) : QWidget(parent)
{
    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(2);
    // the edit's own caption is hidden until a screen gives it a text (screens put their captions
    // beside the edit)
    EditLabel = new QLabel(this);
    EditLabel->setEnabled(true);
    EditLabel->hide();
    Edit = new QLineEdit(this);
    Button = new QToolButton(this);
    Button->setText(QStringLiteral("..."));
    Button->setToolTip(QStringLiteral("Procurar..."));
    // A click on the button leaves the keyboard focus where it was.
    Button->setFocusPolicy(Qt::NoFocus);
    EditLabel->setBuddy(Edit);
    l->addWidget(EditLabel);
    l->addWidget(Edit, 1);
    l->addWidget(Button);
    setFocusProxy(Edit);
    // Key presses go to the inner line edit, not to this widget, so the search key has to be
    // caught by a filter.
    Edit->installEventFilter(this);
    m_lookup = new TCrvQuery(nullptr, this);
    // An exception must not leave a Qt slot, so a failed search ends in the standard handler here.
    connect(Button, &QToolButton::clicked, this, [this] {
        try {
            SearchButtonClick();
        } catch (const std::exception& e) {
            TratarExcecaoPadrao(e);
        }
    });
    // textChanged also fires when the text is set by code, so the description follows a loaded
    // value as well as a typed one. The flag is read at each change and may be set after
    // construction.
    connect(Edit, &QLineEdit::textChanged, this, [this] {
        if (SQLdbFazBusca)
            LookupDescription();
    });
}

TIDBEdit::~TIDBEdit()
{
    // The callbacks go first: a cancel raised during the delete would reach DialogClose, which
    // calls GetSearchDataSet, and that is pure virtual by now because the derived part is already
    // destroyed.
    if (m_dialogo) {
        m_dialogo->OnOK = nullptr;
        m_dialogo->OnCancel = nullptr;
        delete m_dialogo;
    }
}

void TIDBEdit::SetDataSource(TCrvQuery* ds)
{
    // Binding again with the remembered field lets the source and the field be set in either
    // order.
    m_dataSource = ds;
    SetDataField(m_dataField);
}

void TIDBEdit::SetDataField(const QString& campo)
{
    m_dataField = campo;
    // The old binding goes before a new one is made; with no source or an empty field name the
    // edit stays unbound.
    delete m_vinculo;
    m_vinculo = nullptr;
    if (m_dataSource && !campo.isEmpty())
        m_vinculo = TDBVinculo::Ligar(Edit, m_dataSource, campo);
}

QString TIDBEdit::Text() const { return Edit->text(); }
void TIDBEdit::SetText(const QString& t) { Edit->setText(t); }

void TIDBEdit::LookupDescription()
{
    if (!ConnectionDialog)
        return;
    // A companion that is not a QLineEdit gives null here, and the results are then shown nowhere.
    auto* companheiro = qobject_cast<QLineEdit*>(SQLdbFocusControl.data());
    auto mostrar = [companheiro](const QString& t) {
        if (companheiro)
            companheiro->setText(t);
    };
    const QString texto = Edit->text().trimmed();
    if (texto.isEmpty()) {
        // An empty code runs no query. The companion gets the trimmed SQLdbRetornoVazio, so the
        // default " *** " shows as "***".
        mostrar(QString());
        if (!SQLdbRetornoVazio.isEmpty())
            mostrar(SQLdbRetornoVazio.trimmed());
        return;
    }
    if (SQLdbSQL.join(QLatin1Char('\n')).trimmed().isEmpty())
        return;
    try {
        m_lookup->Close();
        m_lookup->SetConnection(ConnectionDialog);
        m_lookup->SetSQL(SQLdbSQL.join(QLatin1Char('\n')));
        // The cut comes before the last trim, which removes a space left at the cut. With a limit
        // of 10, "abc12345678" is looked up as "ABC1234567".
        m_lookup->ParamByName(SQLdbCampoParametro.trimmed().toUpper())
            .SetAsString(texto.left(SQLdbMaxLenght).toUpper().trimmed());
        m_lookup->Open();
    } catch (const std::exception&) {
        // This runs at each change of the text, so a failure is shown as "***" in the companion
        // instead of raising a message at every keystroke.
        m_lookup->Close();
        mostrar(QStringLiteral("***"));
        return;
    }
    if (m_lookup->RecordCount() > 0) {
        // Only the first row is used; a return field missing from the result gives an empty
        // description.
        m_lookup->First();
        QString descricao;
        if (TCrvField* f = m_lookup->FindField(SQLdbCampoRetorno.trimmed().toUpper()))
            descricao = f->AsString();
        mostrar(descricao);
    } else {
        mostrar(SQLdbRetornoVazio.isEmpty() ? QString() : SQLdbRetornoVazio.trimmed());
        m_lookup->Close();
    }
}

void TIDBEdit::SearchButtonClick()
{
    if (!m_dataSource && !m_dataField.isEmpty()) {
        ExibirErroPesquisa(QStringLiteral("Programador(a), não foi definido um DataSource para o componente ") + objectName());
        return;
    }
    if (ButtonSearchDialog && Execute()) {
        // The code is read from the result column named like the lookup parameter, so the search
        // query must return that column; otherwise ResultFieldAsString raises.
        const QString valor = ResultFieldAsString(SQLdbCampoParametro.trimmed().toUpper());
        if (!m_dataField.isEmpty()) {
            // A row already being edited or inserted keeps its state and its other changes. The
            // value is only placed in the field; nothing is posted here.
            if (m_dataSource->State() != TDataSetState::dsEdit && m_dataSource->State() != TDataSetState::dsInsert)
                m_dataSource->Edit();
            m_dataSource->FieldByName(m_dataField).SetAsString(valor);
        } else {
            Edit->setText(valor);
        }
    }
    // Runs after a cancelled search too, and when ButtonSearchDialog is off, but not when Execute
    // raises.
    if (OnClickBtn)
        OnClickBtn(this);
}

bool TIDBEdit::eventFilter(QObject* obj, QEvent* ev)
{
    if (obj == Edit && ev->type() == QEvent::KeyPress && ButtonKeyClickBtn != 0 && ButtonKeyActive) {
        auto* k = static_cast<QKeyEvent*>(ev);
        // Only Shift, Ctrl and Alt count, so other modifier bits, such as the keypad's, do not
        // stop a match.
        const auto mods = k->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
        if (ShortCutFromKey(k->key(), mods) == ButtonKeyClickBtn) {
            try {
                SearchButtonClick();
            } catch (const std::exception& e) {
                TratarExcecaoPadrao(e);
            }
            // The key is consumed even when the search failed, so the line edit never acts on it.
            return true;
        }
    }
    return QWidget::eventFilter(obj, ev);
}

// True only when a modal dialog was accepted. A non-modal one returns false at once and reports
// its choice through OnSelect, so callers must not read false as a cancel.
bool TIDBEdit::Execute()
{
    if (!ConnectionValid())
        throw EEstSearchDialogException(QStringLiteral("Conexão Inválida"));
    // One dialog per edit: a second call brings the open one forward and leaves its results alone.
    if (m_dialogo) {
        m_dialogo->raise();
        m_dialogo->activateWindow();
        return false;
    }
    bool algumBuscavel = false;
    for (int i = 0; i < SearchDialogFieldList.Count(); ++i)
        algumBuscavel = algumBuscavel || SearchDialogFieldList.Items(i).Search;
    if (!algumBuscavel)
        throw EEstSearchDialogException(QStringLiteral("Nenhum campo de pesquisa foi definido para a pesquisa"));
    if (SearchQuery.join(QLatin1Char('\n')).trimmed().isEmpty())
        throw EEstSearchDialogException(QStringLiteral("Nenhuma consulta foi definida para a pesquisa"));
    // The count query is required only when Max sets a limit.
    if (Max > 0 && CountQuery.join(QLatin1Char('\n')).trimmed().isEmpty())
        throw EEstSearchDialogException(QStringLiteral("Nenhuma consulta de contagem foi definida para a pesquisa"));

    TCrvQuery* busca = GetSearchDataSet();
    TCrvQuery* conta = GetCountDataSet();
    busca->OnFilterRecord = OnFilterRecord;
    busca->SetFiltered(bool(OnFilterRecord));
    // The hooks read the event and the last SQL when the query opens, not now, so they pass on the
    // text the dialog has just sent.
    busca->BeforeOpen = [this](TCrvQuery&) {
        if (OnBeforeExecuteSearchQuery)
            OnBeforeExecuteSearchQuery(this, m_lastSearchSql);
    };
    busca->AfterOpen = [this](TCrvQuery& q) {
        if (OnAfterExecuteSearchQuery)
            OnAfterExecuteSearchQuery(this, m_lastSearchSql, &q);
    };
    conta->BeforeOpen = [this](TCrvQuery&) {
        if (OnBeforeExecuteCountQuery)
            OnBeforeExecuteCountQuery(this, m_lastCountSql);
    };
    conta->AfterOpen = [this](TCrvQuery& q) {
        if (OnAfterExecuteCountQuery)
            OnAfterExecuteCountQuery(this, m_lastCountSql, &q);
    };

    // Cleared before the dialog opens, so a cancelled search does not leave the previous row to be
    // read as its result.
    ResultRecord.clear();
    ResultQuery.clear();

    auto* d = new TFrmEstSearchDialog(this, [this](TFrmEstSearchDialog& d) { SetupDialog(d); },
        SearchStyle == ssMDIChild);
    d->OnInitControls = OnInitControls;
    // Set before the dialog runs, so a call to Execute from within the modal loop finds it open.
    m_dialogo = d;
    if (SearchStyle == ssModal) {
        const int r = ExecutarModal() ? ExecutarModal()(*d) : d->exec();
        const bool ok = r == QDialog::Accepted;
        if (ok) {
            // The row is copied out before DialogClose closes the queries and the dialog is
            // deleted.
            ResultRecord = d->GetResultRecord();
            ResultQuery = d->GetResultQuery();
        }
        DialogClose();
        // DialogClose keeps the pointer of a modal dialog, so it is cleared here, just before the
        // delete.
        m_dialogo = nullptr;
        delete d;
        return ok;
    }
    d->OnOK = [this](QObject* s) { DialogOK(s); };
    d->OnCancel = [this](QObject* s) { DialogCancel(s); };
    d->show();
    return false;
}

void TIDBEdit::DialogOK(QObject*)
{
    if (!m_dialogo)
        return;
    // The results are in place before OnSelect runs, so its handler can use the ResultField
    // methods. The dialog is not closed here.
    ResultRecord = m_dialogo->GetResultRecord();
    ResultQuery = m_dialogo->GetResultQuery();
    if (OnSelect)
        OnSelect(this);
}

void TIDBEdit::DialogCancel(QObject*) { DialogClose(); }

void TIDBEdit::DialogClose()
{
    // OnClose runs first, while Dialogo() still answers and the queries have not yet been closed
    // here.
    if (OnClose)
        OnClose(this);
    // A non-modal dialog is let go without being deleted here; the next Execute then builds a new
    // one.
    if (m_dialogo && m_dialogo->SearchStyle != ssModal)
        m_dialogo = nullptr;
    if (TCrvQuery* q = GetSearchDataSet())
        q->Close();
    if (TCrvQuery* q = GetCountDataSet())
        q->Close();
}

void TIDBEdit::Close()
{
    if (m_dialogo)
        m_dialogo->DoCancel();
}

void TIDBEdit::SetupDialog(TFrmEstSearchDialog& d)
{
    // Must come before the copy below, because the defaults are written into this edit's own
    // settings.
    ApplyDefaults();
    // Copies only the options both classes share; what TIDBEditSettings adds is handed over one by
    // one below. RegistryPath is then replaced by the full path, so that line must stay after this
    // one.
    static_cast<TEstSearchDialogOptions&>(d) = *this;
    d.RegistryPath = FullRegistryPath();
    d.setWindowTitle(DialogCaption);
    // Zero keeps the dialog's own size, separately for width and height.
    if (DialogWidth != 0)
        d.resize(DialogWidth, d.height());
    if (DialogHeight != 0)
        d.resize(d.width(), DialogHeight);
    d.SearchDataSet = GetSearchDataSet();
    d.CountDataSet = GetCountDataSet();
    d.SearchQuery = SearchQuery.join(QLatin1Char('\n'));
    d.CountQuery = CountQuery.join(QLatin1Char('\n'));
    d.MaxCriteria = MaxCriteria();
    d.CriteriaCount = CriteriaCount();
    d.Store = Store;
    d.StoreVersion = StoreVersion;
    d.SetSearchDialogFieldList(SearchDialogFieldList);
    d.SetSearchPresetList(SearchPresetList);
    d.AdditionalWhere = AdditionalWhere;
    d.StartPreset = StartPreset;
    // These reach the virtual setters, so the derived class loads the SQL into its query as well
    // as recording it.
    d.OnSetSearchSql = [this](QObject*, const QString& sql) { SetSearchSql(sql); };
    d.OnSetCountSql = [this](QObject*, const QString& sql) { SetCountSql(sql); };
}

// Replaces only the settings flagged in DefaultSet, and for good: the edit keeps them after the
// dialog closes.
void TIDBEdit::ApplyDefaults()
{
    if (!Defaults)
        return;
    const TEstSearchDialogDefaults& d = *Defaults;
    const TEstSearchDialogDefaultSet& s = DefaultSet;
    if (s.contem(ddSearchStyle)) SearchStyle = d.SearchStyle;
    // The count is applied after the maximum and so wins a conflict: a maximum of 2 with a count
    // of 5 ends as 5 and 5.
    if (s.contem(ddMaxCriteria)) SetMaxCriteria(d.MaxCriteria);
    if (s.contem(ddCriteriaCount)) SetCriteriaCount(d.CriteriaCount);
    if (s.contem(ddMax)) Max = d.Max;
    if (s.contem(ddCaseFormatUpper)) CaseFormatUpper = d.CaseFormatUpper;
    if (s.contem(ddCaseFormatLower)) CaseFormatLower = d.CaseFormatLower;
    if (s.contem(ddRegistryPath)) RegistryPath = d.RegistryPath;
    if (s.contem(ddDialogCaption)) DialogCaption = d.DialogCaption;
    if (s.contem(ddDialogWidth)) DialogWidth = d.DialogWidth;
    if (s.contem(ddDialogHeight)) DialogHeight = d.DialogHeight;
    if (s.contem(ddStore)) Store = d.Store;
    if (s.contem(ddCompareFormatDate)) CompareFormatDate = d.CompareFormatDate;
    if (s.contem(ddCompareFormatTime)) CompareFormatTime = d.CompareFormatTime;
    if (s.contem(ddCompareFormatDateTime)) CompareFormatDateTime = d.CompareFormatDateTime;
    if (s.contem(ddQuotedDateTime)) QuotedDateTime = d.QuotedDateTime;
    if (s.contem(ddQuoteChar)) QuoteChar = d.QuoteChar;
    if (s.contem(ddDecimalChar)) DecimalChar = d.DecimalChar;
    if (s.contem(ddTrueExpression)) TrueExpression = d.TrueExpression;
    if (s.contem(ddStartOpen)) StartOpen = d.StartOpen;
    if (s.contem(ddIgnoreEmptyValues)) IgnoreEmptyValues = d.IgnoreEmptyValues;
    if (s.contem(ddShowPresets)) ShowPresets = d.ShowPresets;
    if (s.contem(ddShowPresetsCustomization)) ShowPresetsCustomization = d.ShowPresetsCustomization;
    if (s.contem(ddShowHint)) ShowHint = d.ShowHint;
    if (s.contem(ddClearValueOnFieldChange)) ClearValueOnFieldChange = d.ClearValueOnFieldChange;
}

QString TIDBEdit::FullRegistryPath() const
{
    // The owning screen's class, such as TFrmClientes.
    QString classe = QStringLiteral("TApplication");
    // The nearest ancestor whose class name starts with TFrm wins. The name comes from the
    // meta-object, so a class without Q_OBJECT answers with its base's name.
    for (const QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        const QString nome = QString::fromLatin1(w->metaObject()->className());
        if (nome.startsWith(QStringLiteral("TFrm"))) {
            classe = nome;
            break;
        }
    }
    // With RegistryPath "Base", an edit "edCodigo" on TFrmClientes gives
    // "Base\TFrmClientes\edCodigo". Edits of one screen need distinct object names, or they share
    // a path.
    if (!RegistryPath.isEmpty())
        return QStringLiteral("%1\\%2\\%3").arg(RegistryPath, classe, objectName());
    const QString exe = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    return QStringLiteral("%1\\%2\\LastSearch\\%3\\%4")
        .arg(QStringLiteral("Software\\Diruride"), exe, classe, objectName());
}

void TIDBEdit::Assign(const TIDBEdit& outro)
{
    // Takes the settings alone; the bound field, the text and the results stay. The companion
    // control is copied too, so both edits write to the same one until it is changed.
    static_cast<TIDBEditSettings&>(*this) = outro;
}

// ---------------------------------------------------------------- results

const TEstSearchDialogResultField* TIDBEdit::Resultado(const QString& nome) const
{
    // Names match without regard to case. The pointer is into ResultRecord and holds only until
    // the next search changes it.
    for (const TEstSearchDialogResultField& f : ResultRecord)
        if (f.FieldName.compare(nome, Qt::CaseInsensitive) == 0)
            return &f;
    return nullptr;
}

bool TIDBEdit::ResultFieldExists(const QString& FieldName) const { return Resultado(FieldName) != nullptr; }

bool TIDBEdit::ResultFieldIsNull(const QString& FieldName) const
{
    const TEstSearchDialogResultField* f = Resultado(FieldName);
    // A missing field counts as null, so the overloads with a default return it in both cases.
    return !f || f->IsNull;
}

QString TIDBEdit::ResultFieldAsString(const QString& FieldName) const
{
    const TEstSearchDialogResultField* f = Resultado(FieldName);
    if (!f)
        throw EEstSearchDialogException(QStringLiteral("Field %1 is not a searchdialog result field").arg(FieldName));
    // A null field does not raise here; its FieldValue is returned as it stands.
    return f->FieldValue;
}

QString TIDBEdit::ResultFieldAsString(const QString& FieldName, const QString& Default) const
{
    const TEstSearchDialogResultField* f = Resultado(FieldName);
    return !f || f->IsNull ? Default : f->FieldValue;
}

namespace {

int ParaInteiro(const QString& t)
{
    // A number out of int's range fails like text that is no number.
    bool ok = false;
    const int v = t.trimmed().toInt(&ok);
    if (!ok)
        throw ECrvException(QStringLiteral("'%1' não é um valor inteiro válido").arg(t));
    return v;
}

double ParaDecimal(const QString& t)
{
    // The program's format: decimal comma, point as thousands separator.
    static const QRegularExpression re(QStringLiteral("^[+-]?[0-9.]*(,[0-9]*)?$"));
    QString s = t.trimmed();
    bool ok = !s.isEmpty() && re.match(s).hasMatch();
    double v = 0;
    if (ok)
        v = s.remove(QLatin1Char('.')).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    if (!ok)
        throw ECrvException(QStringLiteral("'%1' não é um valor de ponto flutuante válido").arg(t));
    return v;
}

QDateTime ParaDataHora(const QString& t)
{
    // The whole text must fit a format, so each length has its own. A date alone gives midnight.
    for (const char* f : { "dd/MM/yyyy HH:mm:ss", "dd/MM/yyyy HH:mm", "dd/MM/yyyy" }) {
        const QDateTime d = QDateTime::fromString(t.trimmed(), QLatin1String(f));
        if (d.isValid())
            return d;
    }
    throw ECrvException(QStringLiteral("'%1' não é uma data e hora válida").arg(t));
}

} // namespace

int TIDBEdit::ResultFieldAsInteger(const QString& FieldName) const
{
    return ParaInteiro(ResultFieldAsString(FieldName));
}

int TIDBEdit::ResultFieldAsInteger(const QString& FieldName, int Default) const
{
    // The default covers a missing or null field only; a value that is not an integer still
    // raises.
    return ResultFieldIsNull(FieldName) ? Default : ParaInteiro(ResultFieldAsString(FieldName));
}

double TIDBEdit::ResultFieldAsFloat(const QString& FieldName) const
{
    return ParaDecimal(ResultFieldAsString(FieldName));
}

double TIDBEdit::ResultFieldAsFloat(const QString& FieldName, double Default) const
{
    return ResultFieldIsNull(FieldName) ? Default : ParaDecimal(ResultFieldAsString(FieldName));
}

QDateTime TIDBEdit::ResultFieldAsDateTime(const QString& FieldName) const
{
    return ParaDataHora(ResultFieldAsString(FieldName));
}

QDateTime TIDBEdit::ResultFieldAsDateTime(const QString& FieldName, const QDateTime& Default) const
{
    return ResultFieldIsNull(FieldName) ? Default : ParaDataHora(ResultFieldAsString(FieldName));
}

// ---------------------------------------------------------------- with connection

TIDBEditDialog::TIDBEditDialog(QWidget* parent)
    : TIDBEdit(parent), m_search(new TCrvQuery(nullptr, this)), m_count(new TCrvQuery(nullptr, this))
{
}

TIDBEditDialog::~TIDBEditDialog() = default;

void TIDBEditDialog::SetConnection(TCrvConexao* c)
{
    // Execute refuses to run until this is set. The live lookup uses ConnectionDialog instead,
    // which is set apart from it.
    m_connection = c;
    m_search->SetConnection(c);
    m_count->SetConnection(c);
}

void TIDBEditDialog::Assign(const TIDBEdit& outro)
{
    TIDBEdit::Assign(outro);
    // The connection is not among the settings, so it is copied here, through SetConnection so
    // that both queries move with it. Another kind of TIDBEdit leaves the present one in place.
    if (auto* d = dynamic_cast<const TIDBEditDialog*>(&outro))
        SetConnection(d->m_connection);
}

void TIDBEditDialog::SetSearchSql(const QString& sql)
{
    // The base keeps the text that the before and after events receive; the query is then closed
    // before its SQL is replaced.
    TIDBEdit::SetSearchSql(sql);
    m_search->Close();
    m_search->ClearSQL();
    m_search->SetSQL(sql);
}

void TIDBEditDialog::SetCountSql(const QString& sql)
{
    TIDBEdit::SetCountSql(sql);
    m_count->Close();
    m_count->ClearSQL();
    m_count->SetSQL(sql);
}
