/*
 * Holds the search dialog's data and its conversions: lists of fields, criteria and presets, the
 * texts of comparisons and operators, the comparisons a field type allows, typed date formulas and
 * keyboard shortcuts. Field and preset lists keep items behind shared pointers, so a reference to
 * an item survives growth of the list; criteria are stored by value. Texts and formula words come
 * from the single SearchDialogIntl object, so changing it alters both what is shown and which
 * formulas are understood. Formulas take the current time from AgoraPesquisa, whose clock can be
 * replaced.
 */
#include "EstSearchDialogTypes.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace {

// Marked noreturn so that ComparisonText and OperatorText can end with this call and need no
// return value after it.
[[noreturn]] void ErroSimples(const QString& msg)
{
    throw std::runtime_error(msg.toStdString());
}

} // namespace

// ---------------------------------------------------------------- field list

TEstSearchDialogField& TEstSearchDialogFieldList::Add(const QString& FieldName,
    const QString& WhereSyntax, const QString& DisplayLabel, int DisplayWidth,
    const QString& DisplayFormat, int DisplayColumnWidth, TFieldType FieldType, bool Search,
    TSearchComparison DefaultComparison, TSearchCase SearchCase)
{
    // Names are compared without regard to case, so "Nome" and "NOME" count as the same field. The
    // check comes first, so a refused field leaves the list unchanged.
    if (IndexOf(FieldName) >= 0)
        ErroSimples(QStringLiteral("Campo da pesquisa repetido"));
    auto f = std::make_shared<TEstSearchDialogField>();
    f->FieldName = FieldName;
    f->WhereSyntax = WhereSyntax;
    f->DisplayLabel = DisplayLabel;
    f->DisplayWidth = DisplayWidth;
    f->DisplayFormat = DisplayFormat;
    f->DisplayColumnWidth = DisplayColumnWidth;
    f->FieldType = FieldType;
    f->Search = Search;
    f->DefaultComparison = DefaultComparison;
    f->SearchCase = SearchCase;
    m_itens.append(f);
    // The reference stays valid while more fields are added, because the list holds pointers to
    // the items; it ends with Delete or Assign unless the item is held elsewhere.
    return *f;
}

void TEstSearchDialogFieldList::Delete(const QString& FieldName)
{
    // An unknown name raises an error here, while ItemByFieldName answers it with nullptr.
    const int i = IndexOf(FieldName);
    if (i < 0)
        ErroSimples(QStringLiteral("Campo %1 não encontrado na pesquisa").arg(FieldName));
    m_itens.remove(i);
}

int TEstSearchDialogFieldList::IndexOf(const QString& FieldName) const
{
    for (int i = 0; i < m_itens.size(); ++i)
        if (m_itens[i]->FieldName.compare(FieldName, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

TEstSearchDialogField* TEstSearchDialogFieldList::ItemByFieldName(const QString& FieldName)
{
    const int i = IndexOf(FieldName);
    return i < 0 ? nullptr : m_itens[i].get();
}

const TEstSearchDialogField* TEstSearchDialogFieldList::ItemByFieldName(const QString& FieldName) const
{
    const int i = IndexOf(FieldName);
    return i < 0 ? nullptr : m_itens[i].get();
}

void TEstSearchDialogFieldList::Assign(const TEstSearchDialogFieldList& outra)
{
    // Assigning a list to itself must stop here, since the clear below would empty the source as
    // well.
    if (&outra == this)
        return;
    m_itens.clear();
    // Copies the fields themselves, not the pointers, so later changes in one list do not show in
    // the other.
    for (const auto& f : outra.m_itens)
        m_itens.append(std::make_shared<TEstSearchDialogField>(*f));
}

// ---------------------------------------------------------------- criteria

TEstSearchDialogCriterium& TEstSearchPresetCriteria::Add(const QString& FieldName,
    TSearchComparison Comparison, const QString& Value, TSearchOperator Operator)
{
    // Repeated fields are accepted, unlike in the field list: a range needs two criteria on the
    // same field, such as >= 10 and <= 20.
    m_itens.append({ FieldName, Comparison, Value, Operator });
    // Items are held by value, so this reference, like the pointer from ItemByFieldName, must not
    // be kept across a later Add or Delete.
    return m_itens.last();
}

int TEstSearchPresetCriteria::IndexOf(const QString& FieldName) const
{
    for (int i = 0; i < m_itens.size(); ++i)
        if (m_itens[i].FieldName.compare(FieldName, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

TEstSearchDialogCriterium* TEstSearchPresetCriteria::ItemByFieldName(const QString& FieldName)
{
    const int i = IndexOf(FieldName);
    return i < 0 ? nullptr : &m_itens[i];
}

void TEstSearchPresetCriteria::Delete(const QString& FieldName)
{
    const int i = IndexOf(FieldName);
    if (i < 0)
        ErroSimples(QStringLiteral("Campo %1 não encontrado na pesquisa").arg(FieldName));
    // Removes only the first criterion of that field; repeated ones stay.
    m_itens.remove(i);
}

// ---------------------------------------------------------------- presets

TEstSearchPresetItem& TEstSearchPresetList::Add(const QString& Name, TShortCut ShortCut,
    const TEstSearchPresetCriteria& Criteria)
{
    // Custom is not among the arguments: LerPresets sets it through the returned reference, and
    // GravarPresets skips presets without it.
    auto p = std::make_shared<TEstSearchPresetItem>();
    p->Name = Name;
    p->ShortCut = ShortCut;
    p->Criteria = Criteria;
    m_itens.append(p);
    return *p;
}

int TEstSearchPresetList::IndexOf(const TEstSearchPresetItem* item) const
{
    // Compares addresses, not names, so two presets with the same name are told apart. A pointer
    // taken from another list gives -1, even after Assign, because Assign makes new items.
    for (int i = 0; i < m_itens.size(); ++i)
        if (m_itens[i].get() == item)
            return i;
    return -1;
}

void TEstSearchPresetList::Assign(const TEstSearchPresetList& outra)
{
    if (&outra == this)
        return;
    m_itens.clear();
    for (const auto& p : outra.m_itens)
        m_itens.append(std::make_shared<TEstSearchPresetItem>(*p));
}

// ---------------------------------------------------------------- texts

QString TEstSearchDialogIntl::MensagemMuitosRegistros(qint64 contagem, qint64 maximo) const
{
    // Works on a copy, so the template keeps its placeholders for the next message. A translated
    // text may place "%0:d" (the count) and "%1:d" (the maximum) in either order.
    QString t = FMessageTooManyRecords;
    t.replace(QStringLiteral("%0:d"), QString::number(contagem));
    t.replace(QStringLiteral("%1:d"), QString::number(maximo));
    return t;
}

TEstSearchDialogIntl* SearchDialogIntl()
{
    // Created on first use and shared by all callers for the life of the program; the pointer is
    // never null and must not be deleted.
    static TEstSearchDialogIntl intl;
    return &intl;
}

QString ComparisonText(int Comparison)
{
    // Indexed by distance from the first comparison of a range, so the numeric and the string
    // comparisons must both keep this order in the enumeration.
    static const char* const simbolos[] = { "<", "<=", "=", ">", ">=", "<>" };
    const TEstSearchDialogIntl* t = SearchDialogIntl();
    if (Comparison >= scLess && Comparison <= scNotEqual)
        return QLatin1String(simbolos[Comparison - scLess]);
    // String comparisons show the same symbols as the numeric ones; the text alone does not tell
    // which kind was chosen.
    if (Comparison >= scLessString && Comparison <= scNotEqualString)
        return QLatin1String(simbolos[Comparison - scLessString]);
    switch (Comparison) {
    case scBeginsWith: return t->FComparisonBeginsWith;
    case scNotBeginsWith: return t->FComparisonNotBeginsWith;
    case scContains: return t->FComparisonContains;
    case scNotContains: return t->FComparisonNotContains;
    case scEndsWith: return t->FComparisonEndsWith;
    case scNotEndsWith: return t->FComparisonNotEndsWith;
    case scEmpty: return t->FComparisonEmpty;
    case scNotEmpty: return t->FComparisonNotEmpty;
    default: break;
    }
    ErroSimples(QStringLiteral("Comparação de pesquisa desconhecida"));
}

QString OperatorText(int Operator)
{
    const TEstSearchDialogIntl* t = SearchDialogIntl();
    switch (Operator) {
    case soAnd: return t->FOperatorAnd;
    case soOr: return t->FOperatorOr;
    case soAndAll: return t->FOperatorAndAll;
    case soOrAll: return t->FOperatorOrAll;
    default: break;
    }
    ErroSimples(QStringLiteral("Operador de pesquisa desconhecido"));
}

TSearchComparisonSet AllowedComparisons(TFieldType FieldType)
{
    switch (FieldType) {
    case TFieldType::ftString: case TFieldType::ftMemo: {
        auto s = TSearchComparisonSet::Faixa(scBeginsWith, scGreaterEqualString);
        s.incluir(scEmpty);
        s.incluir(scNotEmpty);
        return s;
    }
    case TFieldType::ftSmallint: case TFieldType::ftInteger: case TFieldType::ftLargeint:
    case TFieldType::ftFloat: case TFieldType::ftBCD:
    case TFieldType::ftDate: case TFieldType::ftTime: case TFieldType::ftDateTime: {
        auto s = TSearchComparisonSet::Faixa(scLess, scNotEqual);
        s.incluir(scEmpty);
        s.incluir(scNotEmpty);
        return s;
    }
    case TFieldType::ftBoolean:
        // Truth values have no useful order, so only equality and the empty tests are offered.
        return { scEqual, scNotEqual, scEmpty, scNotEmpty };
    default:
        // Other field types get an empty set, which means no comparison is allowed for them.
        return {};
    }
}

TSearchComparison DefaultComparisonFor(TFieldType FieldType)
{
    // Both answers lie in the set AllowedComparisons gives for the types it handles; for other
    // types scEqual is returned although that set is empty.
    return FieldType == TFieldType::ftString || FieldType == TFieldType::ftMemo ? scBeginsWith : scEqual;
}

// ---------------------------------------------------------------- date formulas

namespace {
// Keeps the replaceable clock in a function-local static, so it exists before its first use, even
// during start-up of other static objects.
TRelogioPesquisa& Relogio()
{
    static TRelogioPesquisa r;
    return r;
}
} // namespace

void DefinirRelogioPesquisa(TRelogioPesquisa relogio) { Relogio() = std::move(relogio); }

QDateTime AgoraPesquisa()
{
    // An empty function means the system clock, so DefinirRelogioPesquisa({}) brings back real
    // time after a fixed clock was set.
    return Relogio() ? Relogio()() : QDateTime::currentDateTime();
}

namespace {

enum class Palavra {
    RSecond, RMinute, RHour, RDay, RWeek, RMonth, RQuarter, RYear,
    Second, Minute, Hour, Day, Week, Month, Quarter, HalfYear, Year
};

// Moves agora by n units. Minute, Hour, Week, Month, Quarter and Year first go back to the start
// of their period; RMinute and RHour keep the time of day, while RWeek, RMonth, RQuarter and RYear
// count from today and give midnight. At 10:37:20, Minute with n = 0 gives 10:37:00 and RMinute
// with n = -5 gives 10:32:20.
QDateTime ValorPalavra(Palavra p, qint64 n, const QDateTime& agora)
{
    const QDate hoje = agora.date();
    const QTime zero(0, 0);
    // Midnight of the given day in the time zone of agora, so results share the zone of the clock
    // they come from.
    auto em = [&](const QDate& d) { return QDateTime(d, zero, agora.timeZone()); };
    const QTime t = agora.time();
    switch (p) {
    case Palavra::Second: case Palavra::RSecond: return agora.addSecs(n);
    case Palavra::Minute:
        return QDateTime(hoje, QTime(t.hour(), t.minute()), agora.timeZone()).addSecs(60 * n);
    case Palavra::Hour:
        return QDateTime(hoje, QTime(t.hour(), 0), agora.timeZone()).addSecs(3600 * n);
    case Palavra::Day: case Palavra::RDay: return em(hoje.addDays(n));
    // dayOfWeek runs from 1 for Monday to 7 for Sunday, so this goes back to Monday. On Wednesday
    // 15 May 2024 the shift is 1 - 3 = -2, giving 13 May; n = 1 gives 20 May.
    case Palavra::Week: return em(hoje.addDays(1 - hoje.dayOfWeek() + 7 * n));
    case Palavra::Month: return em(QDate(hoje.year(), hoje.month(), 1).addMonths(int(n)));
    case Palavra::Quarter:
        // Integer division finds the quarter's first month: May gives (4 / 3) * 3 + 1 = 4, so 1
        // April; n = -1 then gives 1 January.
        return em(QDate(hoje.year(), ((hoje.month() - 1) / 3) * 3 + 1, 1).addMonths(int(3 * n)));
    case Palavra::HalfYear: return em(QDate(hoje.year(), 1, 1).addMonths(int(6 * n)));
    case Palavra::Year: return em(QDate(hoje.year(), 1, 1).addYears(int(n)));
    case Palavra::RMinute: return agora.addSecs(60 * n);
    case Palavra::RHour: return agora.addSecs(3600 * n);
    case Palavra::RWeek: return em(hoje.addDays(7 * n));
    // When the target month is shorter, addMonths takes its last day: 31 January 2024 plus one
    // month is 29 February.
    case Palavra::RMonth: return em(hoje.addMonths(int(n)));
    case Palavra::RQuarter: return em(hoje.addMonths(int(3 * n)));
    case Palavra::RYear: return em(hoje.addMonths(int(12 * n)));
    }
    return {};
}

// A date in the program's format ("dd/mm/yyyy"), optionally with a time.
QDateTime LerDataProcesso(const QString& texto)
{
    const QString s = texto.trimmed();
    static const char* const formatos[] = { "d/M/yyyy H:m:s", "d/M/yyyy H:m", "d/M/yyyy" };
    for (const char* f : formatos) {
        // The whole text must fit a format, so "15/5/2024 10:30" fails the first and is read by
        // the second. Impossible dates such as 31/2/2024 fail them all. Without a time the result
        // is midnight.
        const QDateTime dt = QDateTime::fromString(s, QLatin1String(f));
        if (dt.isValid())
            return dt;
    }
    return {};
}

} // namespace

bool EvaluateDateFormula(const QString& Text, QDateTime& Value)
{
    const TEstSearchDialogIntl* t = SearchDialogIntl();
    QString f = Text;
    // Blanks and case do not matter in a formula: "day - 7" is compared as "DAY-7". A formula word
    // containing a blank could therefore never match.
    f.remove(QRegularExpression(QStringLiteral("\\s")));
    f = f.toUpper();
    const std::pair<const QString*, Palavra> palavras[] = {
        { &t->FDateTimeValueRSecond, Palavra::RSecond }, { &t->FDateTimeValueRMinute, Palavra::RMinute },
        { &t->FDateTimeValueRHour, Palavra::RHour }, { &t->FDateTimeValueRDay, Palavra::RDay },
        { &t->FDateTimeValueRWeek, Palavra::RWeek }, { &t->FDateTimeValueRMonth, Palavra::RMonth },
        { &t->FDateTimeValueRQuarter, Palavra::RQuarter }, { &t->FDateTimeValueRYear, Palavra::RYear },
        { &t->FDateTimeValueSecond, Palavra::Second }, { &t->FDateTimeValueMinute, Palavra::Minute },
        { &t->FDateTimeValueHour, Palavra::Hour }, { &t->FDateTimeValueDay, Palavra::Day },
        { &t->FDateTimeValueWeek, Palavra::Week }, { &t->FDateTimeValueMonth, Palavra::Month },
        { &t->FDateTimeValueQuarter, Palavra::Quarter }, { &t->FDateTimeValueHalfYear, Palavra::HalfYear },
        { &t->FDateTimeValueYear, Palavra::Year },
    };
    // The first word the text starts with decides, and an unreadable rest ends the search without
    // trying other words. If one word begins with another, the longer must stand earlier in the
    // table.
    for (const auto& [palavra, tipo] : palavras) {
        if (palavra->isEmpty() || !f.startsWith(palavra->toUpper()))
            continue;
        const QString resto = f.mid(palavra->size());
        qint64 n = 0;
        if (!resto.isEmpty()) {
            // The rest may be a whole number of one to nine digits with an optional sign, so a
            // word followed by "7" means the same as by "+7". No rest means n = 0. The digit limit
            // keeps the multiplication by 3600 well within 64 bits.
            static const QRegularExpression inteiro(QStringLiteral("^[+-]?[0-9]{1,9}$"));
            if (!inteiro.match(resto).hasMatch())
                return false;
            n = resto.toLongLong();
        }
        Value = ValorPalavra(tipo, n, AgoraPesquisa());
        // A large offset can lead outside the dates Qt can represent, so the result is checked
        // too.
        return Value.isValid();
    }
    // Must match completely: this word takes no offset and gives the current time unrounded.
    if (f == t->FDateTimeValueNow.toUpper()) {
        Value = AgoraPesquisa();
        return true;
    }
    // Uses the original text, because f has lost its blanks: "15/5/2024 10:30" would have become
    // "15/5/202410:30". Value is left untouched when this reading fails.
    const QDateTime d = LerDataProcesso(Text);
    if (!d.isValid())
        return false;
    Value = d;
    return true;
}

QDateTime DateFormulaToDateTime(const QString& Text)
{
    QDateTime v;
    // For callers that need a date: a text that is no formula and no date raises the translated
    // message instead of returning false.
    if (!EvaluateDateFormula(Text, v))
        throw EEstSearchDialogException(SearchDialogIntl()->FErrorInvalidDateTimeFormula);
    return v;
}

// ---------------------------------------------------------------- shortcuts

int VirtualKeyFromQt(int qtKey)
{
    // Qt and Windows use the same codes for letters and digits, so these pass through unchanged.
    if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9))
        return qtKey;
    // Function keys are consecutive in both numberings, so the distance from F1 carries over: F5
    // gives 0x70 + 4 = 0x74.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return 0x70 + (qtKey - Qt::Key_F1);
    switch (qtKey) {
    case Qt::Key_Backspace: return 0x08;
    case Qt::Key_Tab: return 0x09;
    // Both Enter keys share one code, so the way back in QtKeyFromVirtualKey yields Key_Return for
    // either.
    case Qt::Key_Return: case Qt::Key_Enter: return 0x0D;
    case Qt::Key_Escape: return 0x1B;
    case Qt::Key_Space: return 0x20;
    case Qt::Key_PageUp: return 0x21;
    case Qt::Key_PageDown: return 0x22;
    case Qt::Key_End: return 0x23;
    case Qt::Key_Home: return 0x24;
    case Qt::Key_Left: return 0x25;
    case Qt::Key_Up: return 0x26;
    case Qt::Key_Right: return 0x27;
    case Qt::Key_Down: return 0x28;
    case Qt::Key_Insert: return 0x2D;
    case Qt::Key_Delete: return 0x2E;
    case Qt::Key_Plus: return 0x6B;
    case Qt::Key_Minus: return 0x6D;
    // Zero means the key has no counterpart here; the shortcut functions treat it as "no
    // shortcut".
    default: return 0;
    }
}

int QtKeyFromVirtualKey(int vk)
{
    if ((vk >= 0x41 && vk <= 0x5A) || (vk >= 0x30 && vk <= 0x39))
        return vk;
    if (vk >= 0x70 && vk <= 0x87)
        return Qt::Key_F1 + (vk - 0x70);
    switch (vk) {
    case 0x08: return Qt::Key_Backspace;
    case 0x09: return Qt::Key_Tab;
    case 0x0D: return Qt::Key_Return;
    case 0x1B: return Qt::Key_Escape;
    case 0x20: return Qt::Key_Space;
    case 0x21: return Qt::Key_PageUp;
    case 0x22: return Qt::Key_PageDown;
    case 0x23: return Qt::Key_End;
    case 0x24: return Qt::Key_Home;
    case 0x25: return Qt::Key_Left;
    case 0x26: return Qt::Key_Up;
    case 0x27: return Qt::Key_Right;
    case 0x28: return Qt::Key_Down;
    case 0x2D: return Qt::Key_Insert;
    case 0x2E: return Qt::Key_Delete;
    // Plus and minus each have two Windows codes, keypad and main keyboard. Both are read, but
    // VirtualKeyFromQt writes the keypad one, so 0xBB becomes 0x6B after a round trip.
    case 0x6B: case 0xBB: return Qt::Key_Plus;
    case 0x6D: case 0xBD: return Qt::Key_Minus;
    default: return 0;
    }
}

TShortCut ShortCutFromKey(int qtKey, Qt::KeyboardModifiers mods)
{
    const int vk = VirtualKeyFromQt(qtKey);
    // A modifier pressed alone has no key code, so holding Ctrl by itself gives 0 and not a
    // shortcut made of modifiers only.
    if (vk == 0)
        return 0;
    // The key takes the low byte and the modifiers are added as flags; the conversions back rely
    // on this when they mask with 0xFF. Modifiers other than Shift, Ctrl and Alt are dropped.
    int sc = vk;
    if (mods & Qt::ShiftModifier)
        sc |= scShift;
    if (mods & Qt::ControlModifier)
        sc |= scCtrl;
    if (mods & Qt::AltModifier)
        sc |= scAlt;
    return sc;
}

QKeySequence ShortCutToKeySequence(TShortCut sc)
{
    const int k = QtKeyFromVirtualKey(sc & 0xFF);
    // An unset shortcut (0) or an unknown key code gives an empty sequence, even if modifier flags
    // are present.
    if (k == 0)
        return {};
    Qt::KeyboardModifiers m;
    if (sc & scShift)
        m |= Qt::ShiftModifier;
    if (sc & scCtrl)
        m |= Qt::ControlModifier;
    if (sc & scAlt)
        m |= Qt::AltModifier;
    return QKeySequence(QKeyCombination(m, Qt::Key(k)));
}

QString ShortCutToText(TShortCut sc)
{
    const int k = QtKeyFromVirtualKey(sc & 0xFF);
    if (k == 0)
        return {};
    // The prefixes are joined by hand to fix their order as Shift, Ctrl, Alt: F5 with Shift and
    // Ctrl reads "Shift+Ctrl+F5", where Qt's own text would put Ctrl first.
    QString t;
    if (sc & scShift)
        t += QStringLiteral("Shift+");
    if (sc & scCtrl)
        t += QStringLiteral("Ctrl+");
    if (sc & scAlt)
        t += QStringLiteral("Alt+");
    // PortableText keeps the key name the same in every interface language.
    return t + QKeySequence(k).toString(QKeySequence::PortableText);
}
