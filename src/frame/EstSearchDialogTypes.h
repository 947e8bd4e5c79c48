/*
 * Models a search as data: a field entry says how a column is written in SQL and which type its
 * value is read as, while a criterium pairs a field name with a comparison, a value and a joining
 * operator. Named presets hold sets of criteria. Field and preset lists keep their items behind
 * shared pointers, so item addresses survive growth, whereas criteria are stored by value. The
 * WHERE builder reads the fields and relies on the numeric order of the comparisons. Default
 * settings draw their caption from the shared text object at construction, so that object must be
 * available first.
 */
#pragma once

// What the search dialog and the lookup edit share: searchable fields, criteria,
// presets, comparison tables, texts, date formulas, defaults and the exception.

#include <QDateTime>
#include <QKeySequence>
#include <QList>
#include <QString>
#include <QVector>
#include <functional>
#include <memory>
#include <stdexcept>

#include "CrvException.h"
#include "FieldType.h"

// The order is part of the contract: ValorDaLinha treats the block from scContains (8) to
// scNotEqualString (17) as text comparisons, so an enumerator inserted or moved across those
// bounds changes how values are checked and bound. The ...String variants yield the same SQL
// operators as their plain twins but compare as text, except on date and time fields.
enum TSearchComparison {
    scLess, scLessEqual, scEqual, scGreater, scGreaterEqual, scNotEqual,
    scBeginsWith, scNotBeginsWith, scContains, scNotContains, scEndsWith, scNotEndsWith,
    scLessString, scLessEqualString, scEqualString, scGreaterString, scGreaterEqualString,
    scNotEqualString, scEmpty, scNotEmpty
};
// Must stay one above the last ordinal, scNotEmpty = 19; a new comparison means raising it by
// hand.
constexpr int SearchComparisonCount = 20;

// When BuildSearchWhere joins two lines, soAnd and soOr link just the next condition, while
// soAndAll and soOrAll also open a parenthesis that stays open to the end. With A soAndAll, B
// soOr, C the result groups as A AND (B OR C); with soAnd instead it would be A AND B OR C.
enum TSearchOperator { soAnd, soOr, soAndAll, soOrAll };
// Chooses what "empty" means for a column: NULL, the empty text, or either one. With eoBoth, "not
// empty" requires the column to be neither.
enum TSearchEmptyOperation { eoNull, eoEmptyString, eoBoth };
enum TSearchStyle { ssModal, ssNormal, ssMDIChild };
enum TSearchCase { scMixed, scUpper, scLower };
enum TEstSearchDialogStore { dsNone, dsFields, dsFieldsAndValues };

enum TEstSearchDialogDefault {
    ddSearchStyle, ddCriteriaCount, ddMaxCriteria, ddMax, ddCaseFormatUpper, ddCaseFormatLower,
    ddRegistryPath, ddDialogCaption, ddDialogWidth, ddDialogHeight, ddStore, ddCompareFormatDate,
    ddCompareFormatTime, ddCompareFormatDateTime, ddQuotedDateTime, ddQuoteChar, ddDecimalChar,
    ddTrueExpression, ddStartOpen, ddIgnoreEmptyValues, ddShowPresets, ddClearValueOnFieldChange,
    ddShowPresetsCustomization, ddShowHint
};

// A set of small enumerations as bits (ordinal n is bit n).
template <typename E>
class TEnumSet {
public:
    TEnumSet() = default;
    TEnumSet(std::initializer_list<E> v) { for (E e : v) incluir(e); }
    // Both ends are included, so Faixa(scLess, scEqual) holds three comparisons. A start above the
    // end gives an empty set.
    static TEnumSet Faixa(E de, E ate)
    {
        TEnumSet s;
        for (int i = de; i <= ate; ++i)
            s.incluir(static_cast<E>(i));
        return s;
    }
    // The 64-bit mask limits E to ordinals 0 to 63; shifting by more is undefined behaviour. The
    // quint64 cast keeps ordinals from 31 up from overflowing an int shift.
    void incluir(E e) { m_bits |= (quint64(1) << int(e)); }
    void excluir(E e) { m_bits &= ~(quint64(1) << int(e)); }
    bool contem(E e) const { return (m_bits >> int(e)) & 1u; }
    bool vazio() const { return m_bits == 0; }
    bool operator==(const TEnumSet&) const = default;

private:
    quint64 m_bits = 0;
};
using TSearchComparisonSet = TEnumSet<TSearchComparison>;
using TEstSearchDialogDefaultSet = TEnumSet<TEstSearchDialogDefault>;

class EEstSearchDialogException : public ECrvException {
public:
    explicit EEstSearchDialogException(const QString& msg) : ECrvException(msg) { }
    QString Mensagem() const { return Message(); }
};

// One searchable or displayed column.
struct TEstSearchDialogField {
    QString FieldName;
    // Goes into the SQL exactly as written, as the left side of the condition, so it may be an
    // expression as well as a column name. A field where this is empty adds no condition, even if
    // a criteria line selects it.
    QString WhereSyntax;
    QString DisplayLabel;
    int DisplayWidth = 0;
    // Decides how the typed value is parsed and bound: dates through the date formula, integers
    // and decimals as numbers, the rest as text, with TRUE and FALSE recognised for booleans.
    TFieldType FieldType = TFieldType::ftUnknown;
    bool Search = true;
    // Read just by scEmpty and scNotEmpty; the other comparisons ignore it.
    TSearchEmptyOperation EmptyOperation = eoNull;
    QString DisplayFormat;
    int DisplayColumnWidth = 0;
    TSearchComparison DefaultComparison = scEqual;
    // Converts the typed text, while the column side changes only if the matching CaseFormat
    // setting is filled. Matching regardless of case therefore needs both: the value in upper case
    // and a format such as UPPER(%s) around the column.
    TSearchCase SearchCase = scUpper;
};

class TEstSearchDialogFieldList {
public:
    TEstSearchDialogField& Add(const QString& FieldName, const QString& WhereSyntax,
        const QString& DisplayLabel, int DisplayWidth, const QString& DisplayFormat,
        int DisplayColumnWidth, TFieldType FieldType, bool Search,
        TSearchComparison DefaultComparison, TSearchCase SearchCase);
    void Delete(const QString& FieldName);
    int IndexOf(const QString& FieldName) const;
    // The pointer refers to the list's own item, so edits through it change the list, and it must
    // not be used once that item has been deleted or cleared.
    TEstSearchDialogField* ItemByFieldName(const QString& FieldName);
    const TEstSearchDialogField* ItemByFieldName(const QString& FieldName) const;
    int Count() const { return int(m_itens.size()); }
    // No range check of its own: i must be from 0 to Count() - 1.
    TEstSearchDialogField& Items(int i) { return *m_itens[i]; }
    const TEstSearchDialogField& Items(int i) const { return *m_itens[i]; }
    void Clear() { m_itens.clear(); }
    // Needed for independent items: plain assignment of the list object copies just the shared
    // pointers, so both lists would then edit the same fields.
    void Assign(const TEstSearchDialogFieldList& outra);

private:
    // Items live on the heap so that pointers handed to combo entries stay valid.
    QVector<std::shared_ptr<TEstSearchDialogField>> m_itens;
};

// One criteria line of a preset.
struct TEstSearchDialogCriterium {
    QString FieldName;
    TSearchComparison Comparison = scLess;
    QString Value;
    TSearchOperator Operator = soAnd;
};

class TEstSearchPresetCriteria {
public:
    int InitialFocusItemIndex = -1;
    // Items are held by value here, so a reference returned by this method or by Items may dangle
    // after the next Add, Delete or Clear. Finish with it before changing the list.
    TEstSearchDialogCriterium& Add(const QString& FieldName, TSearchComparison Comparison,
        const QString& Value, TSearchOperator Operator);
    int IndexOf(const QString& FieldName) const;
    TEstSearchDialogCriterium* ItemByFieldName(const QString& FieldName);
    void Delete(const QString& FieldName);
    int Count() const { return int(m_itens.size()); }
    TEstSearchDialogCriterium& Items(int i) { return m_itens[i]; }
    const TEstSearchDialogCriterium& Items(int i) const { return m_itens[i]; }
    void Clear() { m_itens.clear(); }

private:
    QVector<TEstSearchDialogCriterium> m_itens;
};

// Shortcut code: virtual key in the low byte plus these modifier bits.
constexpr int scShift = 0x2000;
// The modifier bits lie above the low byte, so they combine with a key by OR without clashing:
// Ctrl plus virtual key 0x41 (A) is 0x4041, and adding Shift makes it 0x6041.
constexpr int scCtrl = 0x4000;
constexpr int scAlt = 0x8000;
using TShortCut = int;

struct TEstSearchPresetItem {
    QString Name;
    TEstSearchPresetCriteria Criteria;
    // Zero carries neither a key nor a modifier, which makes it the value for a preset without a
    // shortcut.
    TShortCut ShortCut = 0;
    bool Custom = false;
};

class TEstSearchPresetList {
public:
    TEstSearchPresetItem& Add(const QString& Name, TShortCut ShortCut,
        const TEstSearchPresetCriteria& Criteria);
    int Count() const { return int(m_itens.size()); }
    // The preset sits on the heap, so this reference stays good while others are added, unlike one
    // to a criterium inside the preset.
    TEstSearchPresetItem& Items(int i) { return *m_itens[i]; }
    const TEstSearchPresetItem& Items(int i) const { return *m_itens[i]; }
    int IndexOf(const TEstSearchPresetItem* item) const;
    void Delete(int i) { m_itens.remove(i); }
    void Clear() { m_itens.clear(); }
    // Deep copy; the copies are not user-made unless the originals were.
    void Assign(const TEstSearchPresetList& outra);

private:
    QVector<std::shared_ptr<TEstSearchPresetItem>> m_itens;
};

// The picked row: name, text and null flag per field.
struct TEstSearchDialogResultField {
    QString FieldName;
    QString FieldValue;
    // Tells a NULL column from one holding an empty text, which FieldValue alone can't do.
    bool IsNull = true;
};
using TEstSearchDialogResultRecord = QVector<TEstSearchDialogResultField>;

// Every caption, hint and message of the dialog (one process-wide instance).
struct TEstSearchDialogIntl {
    QString FCaptionDialog = QStringLiteral("Pesquisa");
    QString FLabelField = QStringLiteral("Pesquisar no campo:");
    QString FLabelComparison = QStringLiteral("O&pção:");
    QString FLabelValue = QStringLiteral("Procurar por:");
    QString FLabelOperator = QStringLiteral("Ope&rador:");
    QString FButtonMore = QStringLiteral("Mais");
    QString FButtonLess = QStringLiteral("Menos");
    QString FButtonSearch = QStringLiteral("Pesquisa");
    QString FButtonOK = QStringLiteral("&Ok");
    QString FButtonCancel = QStringLiteral("Cancelar");
    QString FButtonSelect = QStringLiteral("Selecione");
    QString FButtonClose = QStringLiteral("Fechar");
    QString FButtonCustomize = QStringLiteral("Personalizar...");
    QString FHintField = QStringLiteral("Selecionar campo para pesquisar por");
    QString FHintComparison = QStringLiteral("Selecione a forma de comparar contendo valor");
    QString FHintValue = QStringLiteral("Digite o que desejea pesquisar");
    QString FHintOperator = QStringLiteral("Selecione a forma de combinar com outros critérios");
    QString FHintMore = QStringLiteral("Adicione os critérios de pesquisa");
    QString FHintLess = QStringLiteral("Remova os critérios de pesquisa");
    QString FHintSearch = QStringLiteral("Pesquisa (pressione ENTER após digitar)");
    QString FHintCustomize = QStringLiteral("Personalizar pesquisa pré-definida na lista de critérios");
    QString FHintPreset = QStringLiteral("Selecione uma lista pré-definida");
    QString FErrorInvalidDateTimeFormula = QStringLiteral("Forma de data/hora é inválida");
    // ValorDaLinha picks this text or one of the next two by field type when a value can't be read
    // as a date formula, and throws it with the line's index.
    QString FErrorInvalidDate = QStringLiteral("Data inválida");
    QString FErrorInvalidTime = QStringLiteral("Hora inválida");
    QString FErrorInvalidDateTime = QStringLiteral("data/hora inválida");
    // Covers malformed and overflowing integers as well as unreadable decimals; a decimal with two
    // possible readings gets a more specific message instead.
    QString FErrorInvalidNumber = QStringLiteral("Número inválido");
    QString FMessageTooManyRecords = QStringLiteral(
        "O número de registros %0:d excedeu o limite maximo de %1:d. Use mais critérios específico de pesquisa.");
    QString FDateTimeValueNow = QStringLiteral("NOW");
    QString FDateTimeValueSecond = QStringLiteral("SECOND");
    QString FDateTimeValueMinute = QStringLiteral("MINUTE");
    QString FDateTimeValueHour = QStringLiteral("HOUR");
    QString FDateTimeValueDay = QStringLiteral("DAY");
    QString FDateTimeValueWeek = QStringLiteral("WEEK");
    QString FDateTimeValueMonth = QStringLiteral("MONTH");
    QString FDateTimeValueQuarter = QStringLiteral("QUARTER");
    QString FDateTimeValueHalfYear = QStringLiteral("HALFYEAR");
    QString FDateTimeValueYear = QStringLiteral("YEAR");
    QString FDateTimeValueRSecond = QStringLiteral("RSECOND");
    QString FDateTimeValueRMinute = QStringLiteral("RMINUTE");
    QString FDateTimeValueRHour = QStringLiteral("RHOUR");
    QString FDateTimeValueRDay = QStringLiteral("RDAY");
    QString FDateTimeValueRWeek = QStringLiteral("RWEEK");
    QString FDateTimeValueRMonth = QStringLiteral("RMONTH");
    QString FDateTimeValueRQuarter = QStringLiteral("RQUARTER");
    QString FDateTimeValueRYear = QStringLiteral("RYEAR");
    QString FComparisonContains = QStringLiteral("contenha");
    QString FComparisonBeginsWith = QStringLiteral("inície com");
    QString FComparisonNotBeginsWith = QStringLiteral("não inicia com");
    QString FComparisonNotContains = QStringLiteral("não deve conter");
    QString FComparisonEndsWith = QStringLiteral("termina com");
    QString FComparisonNotEndsWith = QStringLiteral("não termina com");
    QString FComparisonEmpty = QStringLiteral("está vazio");
    QString FComparisonNotEmpty = QStringLiteral("não está vazio");
    QString FOperatorAnd = QStringLiteral("e");
    QString FOperatorOr = QStringLiteral("ou");
    QString FOperatorAndAll = QStringLiteral("e todos");
    QString FOperatorOrAll = QStringLiteral("ou todos");
    QString FCustomPresetAdd = QStringLiteral("Guardar os critérios da pesquisa atual");
    QString FCustomPresetRemove = QStringLiteral("Remover a pesquisa pré-definida selecionada");
    QString FCustomPresetDescription = QStringLiteral("Descrição:");
    QString FCustomPresetShortcut = QStringLiteral("Tecla de atalho:");
    QString FCustomPresetCustomized = QStringLiteral("Personalizada:");
    QString FCustomPresetCaption = QStringLiteral("Personalizar");
    QString FCustomPresetErrorDescriptionEmpty = QStringLiteral("Informe a descrição");
    QString FCustomPresetErrorDescriptionInUse = QStringLiteral("Descrição já está em uso");
    QString FCustomPresetErrorShortcutInUse = QStringLiteral("Tecla de atalho já está em uso");

    // "%0:d" and "%1:d" filled in.
    QString MensagemMuitosRegistros(qint64 contagem, qint64 maximo) const;
};

TEstSearchDialogIntl* SearchDialogIntl();

QString ComparisonText(int Comparison);
QString OperatorText(int Operator);
TSearchComparisonSet AllowedComparisons(TFieldType FieldType);
TSearchComparison DefaultComparisonFor(TFieldType FieldType);

// The clock behind "NOW" and the keywords; tests replace it.
using TRelogioPesquisa = std::function<QDateTime()>;
// The replacement is process-wide, so a test that sets a clock should pass an empty function
// afterwards to restore the normal one.
void DefinirRelogioPesquisa(TRelogioPesquisa relogio); // empty: the system clock
QDateTime AgoraPesquisa();

// Reports unreadable text by returning false, so check the result before using Value; the WHERE
// builder turns false into an error on the criteria line.
bool EvaluateDateFormula(const QString& Text, QDateTime& Value);
QDateTime DateFormulaToDateTime(const QString& Text);

// The search settings a lookup edit hands to its dialog, held once by the three that carry them
// (the shared defaults, the lookup edit and the dialog); a lookup edit copies them whole.
struct TEstSearchDialogOptions {
    TSearchStyle SearchStyle = ssModal;
    int Max = 0;
    QString CaseFormatUpper;
    // As with the upper-case format, each "%s" is replaced by the column expression, and an empty
    // format leaves the column unwrapped.
    QString CaseFormatLower;
    QString RegistryPath;
    QString CompareFormatDate = QStringLiteral("DDMMYYYY");
    QString CompareFormatTime = QStringLiteral("HHMMSS");
    // Holds date tokens alone by default, so 5 March 2024 14:07 is displayed as 05032024, while
    // ordinary comparisons still bind the full date and time.
    QString CompareFormatDateTime = QStringLiteral("DDMMYYYY");
    // Affects the displayed literal; the bound value is a real date or time and needs no quotes.
    bool QuotedDateTime = true;
    QChar QuoteChar = QLatin1Char('\'');
    QChar DecimalChar = QLatin1Char('.');
    QString TrueExpression = QStringLiteral("1=1");
    bool StartOpen = false;
    // When true, a line with an empty value is left out of the condition; when false it is
    // processed, and an empty value on an integer field compared with scEqual becomes an error.
    bool IgnoreEmptyValues = true;
    bool ClearValueOnFieldChange = true;
    bool ShowPresets = true;
    bool ShowPresetsCustomization = false;
};

// Defaults for every setting a lookup edit may take from a shared component.
struct TEstSearchDialogDefaults : TEstSearchDialogOptions {
    int CriteriaCount = 1;
    int MaxCriteria = 1;
    // Copies the caption at construction, so later changes to the shared texts don't reach
    // defaults that already exist.
    QString DialogCaption = SearchDialogIntl()->FCaptionDialog;
    int DialogWidth = 0;
    int DialogHeight = 0;
    TEstSearchDialogStore Store = dsFields;
    bool ShowHint = false;
};

// Shortcut codes <-> Qt keys (virtual-key numbering for the low byte).
int VirtualKeyFromQt(int qtKey);
int QtKeyFromVirtualKey(int vk);
TShortCut ShortCutFromKey(int qtKey, Qt::KeyboardModifiers mods);
QKeySequence ShortCutToKeySequence(TShortCut sc);
QString ShortCutToText(TShortCut sc);
