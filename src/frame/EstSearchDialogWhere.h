#pragma once

// Turns the search dialog's criteria lines into a WHERE condition.
// The condition that runs carries every typed value as a bound parameter
// (:V1, :V2, ...); a second rendering with quoted literals is kept for display.

#include <QPair>
#include <QVariant>
#include <QVector>

#include "EstSearchDialogTypes.h"

// One criteria line as the dialog shows it.
struct TSearchCriteriaLine {
    const TEstSearchDialogField* Field = nullptr; // none selected
    bool HasComparison = false;
    TSearchComparison Comparison = scEqual;
    QString Value;
    bool HasOperator = false; // how this line joins the next one
    TSearchOperator Operator = soAnd;
};

struct TSearchWhereSettings {
    QChar QuoteChar = QLatin1Char('\'');
    bool QuotedDateTime = true;
    QString CompareFormatDate = QStringLiteral("DDMMYYYY");
    QString CompareFormatTime = QStringLiteral("HHMMSS");
    QString CompareFormatDateTime = QStringLiteral("DDMMYYYY");
    QChar DecimalChar = QLatin1Char('.');
    bool IgnoreEmptyValues = true;
    QString CaseFormatUpper;
    QString CaseFormatLower;
    QString AdditionalWhere;
};

using TSearchParams = QVector<QPair<QString, QVariant>>;

struct TSearchWhere {
    QString Sql;           // runs: values as :V1, :V2, ...
    QString Texto;         // shows: values as escaped literals
    TSearchParams Parametros;
    bool Vazio() const { return Sql.isEmpty(); }
};

// A bad value on a line (0-based), so the dialog can focus that line's value edit.
class EEstSearchDialogLineError : public EEstSearchDialogException {
public:
    EEstSearchDialogLineError(const QString& msg, int linha)
        : EEstSearchDialogException(msg), Linha(linha) { }
    int Linha;
};

TSearchWhere BuildSearchWhere(const QVector<TSearchCriteriaLine>& linhas,
    const TSearchWhereSettings& cfg);

QString ApplyCaseFormat(const QString& Expressao, int Caso, const TSearchWhereSettings& cfg);

// Puts the condition (or TrueExpression when empty) in place of the first "%WHERE%", any case.
QString ReplaceWhereText(const QString& consulta, const QString& condicao,
    const QString& TrueExpression = QStringLiteral("1=1"));

// Date/time text in a "DDMMYYYY"-style format (D, M, Y, H, N, S; M after H means minutes).
QString FormatarDataHoraPesquisa(const QString& formato, const QDateTime& valor);
