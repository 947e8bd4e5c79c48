/*
 * Renders criteria lines as one SQL condition twice in parallel: one text with numbered parameters
 * to execute, one with literals to read. For each usable line the value is parsed by field type
 * and comparison, then joined to what came before by the operator of the line above. Extra groups
 * opened along the way are closed together at the end, and the fixed additional condition is added
 * last. An unreadable value throws with its line index, so no partial condition is returned. The
 * finished text can then replace the marker in a query.
 */
#include "EstSearchDialogWhere.h"

#include <QRegularExpression>

#include "NumeroDigitado.h"

namespace {

const QString kFimLinha = QStringLiteral("\r\n");

// Doubles each quote character inside the text before enclosing it: with ' as the quote, O'Brien
// becomes 'O''Brien'. The result goes into the readable rendering, while the executed one binds
// the unquoted value.
QString Citar(const QString& s, QChar aspa)
{
    QString d = s;
    d.replace(aspa, QString(2, aspa));
    return aspa + d + aspa;
}

// The empty/not-empty patterns; '"' stands for the quote character.
QString PadraoVazio(TSearchComparison c, TSearchEmptyOperation op)
{
    // Anything but scEmpty counts as "not empty", so callers must pass one of those two. For
    // column NAME and quote ', eoBoth gives (NAME IS NULL) OR (NAME = ''); BuildSearchWhere adds
    // the outer parentheses that keep this OR together.
    const bool vazio = c == scEmpty;
    switch (op) {
    case eoNull: return vazio ? QStringLiteral("%s IS NULL") : QStringLiteral("%s IS NOT NULL");
    case eoEmptyString: return vazio ? QStringLiteral("%s = \"\"") : QStringLiteral("%s <> \"\"");
    case eoBoth:
        // "Not empty" must exclude both NULL and the empty text.
        return vazio ? QStringLiteral("(%s IS NULL) OR (%s = \"\")")
                     : QStringLiteral("(%s IS NOT NULL) AND (%s <> \"\")");
    }
    return QStringLiteral("%s IS NULL");
}

// SQL operator and LIKE wildcards around the value.
struct Operacao {
    QString op;
    bool curingaAntes = false;
    bool curingaDepois = false;
};

// Text and plain variants share an operator here; their difference lies in how ValorDaLinha
// prepares the value. scEmpty and scNotEmpty have no operator and are handled before this is
// consulted.
Operacao OperacaoDe(TSearchComparison c)
{
    switch (c) {
    case scLess: case scLessString: return { QStringLiteral("<") };
    case scLessEqual: case scLessEqualString: return { QStringLiteral("<=") };
    case scEqual: case scEqualString: return { QStringLiteral("=") };
    case scGreater: case scGreaterString: return { QStringLiteral(">") };
    case scGreaterEqual: case scGreaterEqualString: return { QStringLiteral(">=") };
    case scNotEqual: case scNotEqualString: return { QStringLiteral("<>") };
    case scBeginsWith: return { QStringLiteral("LIKE"), false, true };
    case scNotBeginsWith: return { QStringLiteral("NOT LIKE"), false, true };
    case scContains: return { QStringLiteral("LIKE"), true, true };
    case scNotContains: return { QStringLiteral("NOT LIKE"), true, true };
    case scEndsWith: return { QStringLiteral("LIKE"), true, false };
    case scNotEndsWith: return { QStringLiteral("NOT LIKE"), true, false };
    default: return { QStringLiteral("=") };
    }
}

bool TipoInteiro(TFieldType t)
{
    return t == TFieldType::ftSmallint || t == TFieldType::ftInteger || t == TFieldType::ftLargeint;
}

bool TipoDecimal(TFieldType t) { return t == TFieldType::ftFloat || t == TFieldType::ftBCD; }

// Returns false for an unknown case and leaves saida untouched, so callers can raise an error that
// carries the line index; ApplyCaseFormat throws without one.
bool AplicarCaso(const QString& texto, int caso, QString& saida)
{
    switch (caso) {
    case scMixed: saida = texto; return true;
    case scUpper: saida = texto.toUpper(); return true;
    case scLower: saida = texto.toLower(); return true;
    default: return false;
    }
}

// The value of one line, ready to bind and to show.
struct ValorLinha {
    // Bound to the parameter, wildcards included, but never quoted.
    QVariant vinculado;
    QString literal;
    // Left side of the condition: WhereSyntax, wrapped in the case format when the value is
    // compared as text.
    QString expressao;
};

// The order of the branches matters: dates first, then comparisons that force text, then integers,
// decimals and finally everything else. The caller must have checked that Field is set and have
// dealt with scEmpty and scNotEmpty.
ValorLinha ValorDaLinha(const TSearchCriteriaLine& l, int indice, const TSearchWhereSettings& cfg)
{
    const TEstSearchDialogField& f = *l.Field;
    const TEstSearchDialogIntl* t = SearchDialogIntl();
    const TSearchComparison c = l.Comparison;
    const Operacao op = OperacaoDe(c);
    ValorLinha v;
    v.expressao = f.WhereSyntax;

    auto comCuringas = [&](const QString& s) {
        return (op.curingaAntes ? QStringLiteral("%") : QString()) + s
            + (op.curingaDepois ? QStringLiteral("%") : QString());
    };
    auto comoTexto = [&](const QString& s) {
        v.vinculado = comCuringas(s);
        v.literal = Citar(comCuringas(s), cfg.QuoteChar);
    };

    // Being tested before the text block, date fields still parse their value under the ...String
    // comparisons and bind a real date or time.
    if (f.FieldType == TFieldType::ftDate || f.FieldType == TFieldType::ftTime || f.FieldType == TFieldType::ftDateTime) {
        QDateTime dt;
        if (!EvaluateDateFormula(l.Value, dt)) {
            const QString& msg = f.FieldType == TFieldType::ftDate ? t->FErrorInvalidDate
                : f.FieldType == TFieldType::ftTime                 ? t->FErrorInvalidTime
                                                        : t->FErrorInvalidDateTime;
            throw EEstSearchDialogLineError(msg, indice);
        }
        const QString& fmt = f.FieldType == TFieldType::ftDate ? cfg.CompareFormatDate
            : f.FieldType == TFieldType::ftTime                 ? cfg.CompareFormatTime
                                                    : cfg.CompareFormatDateTime;
        const QString texto = FormatarDataHoraPesquisa(fmt, dt);
        // LIKE works on text, so the date is bound in its compare format: "begins with" 5 March
        // 2024 under DDMMYYYY binds 05032024%. The column must yield the same format for this to
        // match.
        if (op.curingaAntes || op.curingaDepois) {
            comoTexto(texto);
            return v;
        }
        // Binds just the part the field holds, so the compare formats play no role in ordinary
        // comparisons.
        v.vinculado = f.FieldType == TFieldType::ftDate ? QVariant(dt.date())
            : f.FieldType == TFieldType::ftTime        ? QVariant(dt.time())
                                           : QVariant(dt);
        v.literal = cfg.QuotedDateTime ? Citar(texto, cfg.QuoteChar) : texto;
        return v;
    }
    // Relies on enumerator order. scBeginsWith and scNotBeginsWith lie before this range, so they
    // go on to the typed branches, where a number is validated first; "contains" on an integer
    // field accepts any text.
    if (c >= scContains && c <= scNotEqualString) {
        QString s;
        if (!AplicarCaso(l.Value, f.SearchCase, s))
            throw EEstSearchDialogLineError(
                QStringLiteral("Caixa de letras inválida no campo de pesquisa %1").arg(f.FieldName), indice);
        v.expressao = ApplyCaseFormat(f.WhereSyntax, f.SearchCase, cfg);
        comoTexto(s);
        return v;
    }
    if (TipoInteiro(f.FieldType)) {
        static const QRegularExpression re(QStringLiteral("^[+-]?[0-9]+$"));
        const QString s = l.Value.trimmed();
        // The pattern rejects text that isn't a plain signed integer, and toLongLong then clears
        // ok on overflow: 9223372036854775808, one above the qint64 maximum, ends in the same
        // error as "12a".
        bool ok = re.match(s).hasMatch();
        const qint64 n = ok ? s.toLongLong(&ok) : 0;
        if (!ok)
            throw EEstSearchDialogLineError(t->FErrorInvalidNumber, indice);
        // Of the wildcard comparisons, just the two "begins with" forms get this far. The text is
        // rebuilt from the number, so 007 searches for 7%.
        if (op.curingaAntes || op.curingaDepois) {
            comoTexto(QString::number(n));
            return v;
        }
        v.vinculado = n;
        v.literal = QString::number(n);
        return v;
    }
    if (TipoDecimal(f.FieldType)) {
        // read as every typed number is: "0.5", "2,50", "1.500,00"; "1.500" could be either
        const TNumeroDigitado n = LerNumeroDigitado(l.Value);
        // Checked before the general failure so that the user is told about the two possible
        // readings instead of just "invalid number".
        if (n.Leitura == TLeituraNumero::Ambiguo)
            throw EEstSearchDialogLineError(MensagemNumeroDigitado(n, l.Value, f.DisplayLabel), indice);
        if (!n.Ok())
            throw EEstSearchDialogLineError(t->FErrorInvalidNumber, indice);
        const double d = n.Valor.ToDouble();
        QString texto = n.Valor.ToXml(-1);
        // Changes the text form only: the displayed literal and the LIKE value follow DecimalChar,
        // while an ordinary comparison binds the double.
        texto.replace(QLatin1Char('.'), cfg.DecimalChar);
        if (op.curingaAntes || op.curingaDepois) {
            comoTexto(texto);
            return v;
        }
        v.vinculado = d;
        v.literal = texto;
        return v;
    }
    QString s;
    if (!AplicarCaso(l.Value, f.SearchCase, s))
        throw EEstSearchDialogLineError(t->FErrorInvalidNumber, indice);
    v.expressao = ApplyCaseFormat(f.WhereSyntax, f.SearchCase, cfg);
    // A typed true or false in any letter case is bound as a boolean; other input, such as 1,
    // continues below as text.
    if (f.FieldType == TFieldType::ftBoolean && !op.curingaAntes && !op.curingaDepois
        && (s.compare(QStringLiteral("TRUE"), Qt::CaseInsensitive) == 0
            || s.compare(QStringLiteral("FALSE"), Qt::CaseInsensitive) == 0)) {
        const bool b = s.compare(QStringLiteral("TRUE"), Qt::CaseInsensitive) == 0;
        v.vinculado = b;
        v.literal = b ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        return v;
    }
    comoTexto(s);
    return v;
}

} // namespace

// Replaces each "%s" in the format, so UPPER(%s) with NAME gives UPPER(NAME). An empty format
// returns the expression unchanged, and a case outside the three known ones throws.
QString ApplyCaseFormat(const QString& Expressao, int Caso, const TSearchWhereSettings& cfg)
{
    switch (Caso) {
    case scMixed: return Expressao;
    case scUpper:
        return cfg.CaseFormatUpper.isEmpty() ? Expressao
                                             : QString(cfg.CaseFormatUpper).replace(QStringLiteral("%s"), Expressao);
    case scLower:
        return cfg.CaseFormatLower.isEmpty() ? Expressao
                                             : QString(cfg.CaseFormatLower).replace(QStringLiteral("%s"), Expressao);
    default: throw EEstSearchDialogException(QStringLiteral("Caixa de letras inválida"));
    }
}

TSearchWhere BuildSearchWhere(const QVector<TSearchCriteriaLine>& linhas, const TSearchWhereSettings& cfg)
{
    TSearchWhere r;
    // Counts the conditions written, not the lines visited, so the first one gets no AND or OR
    // even when earlier lines were skipped.
    int usadas = 0;
    int parentesesDevidos = 0;
    for (int i = 0; i < linhas.size(); ++i) {
        const TSearchCriteriaLine& l = linhas[i];
        // Incomplete lines are passed over silently rather than reported as errors.
        if (!l.Field || l.Field->WhereSyntax.isEmpty() || !l.HasComparison)
            continue;
        QString tSql;
        QString tTexto;
        if (l.Comparison == scEmpty || l.Comparison == scNotEmpty) {
            QString p = PadraoVazio(l.Comparison, l.Field->EmptyOperation);
            // The quote marks are replaced before the column goes in; the other way round, a
            // double-quoted identifier in WhereSyntax would have its own quotes altered.
            p.replace(QLatin1Char('"'), cfg.QuoteChar);
            p.replace(QStringLiteral("%s"), l.Field->WhereSyntax);
            tSql = tTexto = p;
        } else {
            if (l.Value.isEmpty() && cfg.IgnoreEmptyValues)
                continue;
            const ValorLinha v = ValorDaLinha(l, i, cfg);
            const QString op = OperacaoDe(l.Comparison).op;
            // Numbering follows the parameters already added, so skipped lines and empty tests
            // leave no gaps: "equal", "empty", "equal" produce V1 and V2. The stored name has no
            // colon; the SQL text adds it.
            const QString nome = QStringLiteral("V%1").arg(r.Parametros.size() + 1);
            r.Parametros.append({ nome, v.vinculado });
            tSql = v.expressao + QLatin1Char(' ') + op + QStringLiteral(" :") + nome;
            tTexto = v.expressao + QLatin1Char(' ') + op + QLatin1Char(' ') + v.literal;
        }
        if (usadas == 0) {
            r.Sql += QStringLiteral("(") + tSql + QStringLiteral(") ") + kFimLinha;
            r.Texto += QStringLiteral("(") + tTexto + QStringLiteral(") ") + kFimLinha;
        } else {
            // The joining operator belongs to the line directly above, defaulting to AND when none
            // is set. The index is valid because a condition was already written, so i is at least
            // 1.
            const TSearchCriteriaLine& anterior = linhas[i - 1];
            const TSearchOperator o = anterior.HasOperator ? anterior.Operator : soAnd;
            const QString palavra = (o == soOr || o == soOrAll) ? QStringLiteral("OR") : QStringLiteral("AND");
            const QString abre = (o == soAndAll || o == soOrAll) ? QStringLiteral(" (") + kFimLinha + QStringLiteral("(")
                                                                  : QStringLiteral(" (");
            // Each "all" operator leaves one parenthesis open, which has to be counted here to
            // keep the final text balanced.
            if (o == soAndAll || o == soOrAll)
                ++parentesesDevidos;
            r.Sql += palavra + abre + tSql + QStringLiteral(") ") + kFimLinha;
            r.Texto += palavra + abre + tTexto + QStringLiteral(") ") + kFimLinha;
        }
        ++usadas;
    }
    // Closing everything at the end makes each group reach the last condition. Lines A soAndAll, B
    // soOr, C become (A) AND ((B) OR (C)), apart from spacing and line breaks.
    const QString fecha(parentesesDevidos, QLatin1Char(')'));
    r.Sql += fecha;
    r.Texto += fecha;
    if (!cfg.AdditionalWhere.isEmpty()) {
        // With no usable line the additional condition stands alone, which avoids an empty pair of
        // parentheses.
        if (r.Sql.isEmpty()) {
            r.Sql = r.Texto = cfg.AdditionalWhere;
        } else {
            // The parentheses keep an OR among the criteria from escaping the additional
            // condition. Both texts go through one two-argument arg call because chained calls
            // would also replace a %2 that occurs inside the first text, for instance in a typed
            // value.
            r.Sql = QStringLiteral("(%1) AND (%2)").arg(r.Sql, cfg.AdditionalWhere);
            r.Texto = QStringLiteral("(%1) AND (%2)").arg(r.Texto, cfg.AdditionalWhere);
        }
    }
    return r;
}

QString ReplaceWhereText(const QString& consulta, const QString& condicao, const QString& TrueExpression)
{
    const QString marca = QStringLiteral("%WHERE%");
    const int i = consulta.indexOf(marca, 0, Qt::CaseInsensitive);
    // Without the marker the query comes back unchanged and the condition has no effect, so the
    // query text must contain it for the search to filter.
    if (i < 0)
        return consulta;
    QString r = consulta;
    r.replace(i, marca.size(), condicao.isEmpty() ? TrueExpression : condicao);
    return r;
}

QString FormatarDataHoraPesquisa(const QString& formato, const QDateTime& valor)
{
    // Tokens work in either letter case, but literal letters in the format come out in upper case
    // too.
    const QString f = formato.toUpper();
    QString saida;
    bool depoisDeHora = false;
    for (int i = 0; i < f.size();) {
        const QChar c = f[i];
        int n = 1;
        // Measures the run of equal letters, since its length sets the width: for day 5, D gives 5
        // and DD gives 05.
        while (i + n < f.size() && f[i + n] == c)
            ++n;
        i += n;
        auto dois = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
        switch (c.unicode()) {
        case 'D': saida += n >= 2 ? dois(valor.date().day()) : QString::number(valor.date().day()); break;
        case 'M':
            // The flag separates minutes from months: in HHMMSS the H run sets it, so 14:07:09
            // gives 140709, while in DDMMYYYY the M run follows D and gives the month.
            if (depoisDeHora)
                saida += n >= 2 ? dois(valor.time().minute()) : QString::number(valor.time().minute());
            else
                saida += n >= 2 ? dois(valor.date().month()) : QString::number(valor.date().month());
            break;
        case 'Y':
            // One or two letters give the last two digits of the year, three or more the full year
            // padded to four: 2024 becomes 24 or 2024.
            saida += n <= 2 ? dois(valor.date().year() % 100)
                            : QStringLiteral("%1").arg(valor.date().year(), 4, 10, QLatin1Char('0'));
            break;
        case 'H': saida += n >= 2 ? dois(valor.time().hour()) : QString::number(valor.time().hour()); break;
        case 'N': saida += n >= 2 ? dois(valor.time().minute()) : QString::number(valor.time().minute()); break;
        case 'S': saida += n >= 2 ? dois(valor.time().second()) : QString::number(valor.time().second()); break;
        default: saida += QString(n, c); break;
        }
        // A space leaves the flag as it was, so HH MM still reads MM as minutes.
        if (c != QLatin1Char(' '))
            depoisDeHora = c == QLatin1Char('H');
    }
    return saida;
}
