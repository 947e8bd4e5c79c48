#pragma once

#include <QChar>
#include <QString>

// The process-wide formats the program sets at start-up (short date, short time, decimal
// separator), in the program's own pattern letters ("dd/mm/yyyy", "hh:mm:ss").
struct TFormatSettings
{
    QString ShortDateFormat = QStringLiteral("dd/mm/yyyy");
    QString ShortTimeFormat = QStringLiteral("hh:mm:ss");
    QChar DecimalSeparator = QLatin1Char(',');
};

const TFormatSettings& FormatSettings();

// Sets the formats and makes Brazilian Portuguese the default locale of the process, so
// numbers and dates shown by Qt controls follow them.
void DefinirFormatosProcesso(const QString& data, const QString& hora, QChar separadorDecimal);
