/*
 * Holds one process-wide set of formats; FormatSettings returns a reference to it, so later
 * changes show through references already held.
 */
#include "FormatSettings.h"

#include <QLocale>

namespace {
TFormatSettings g_formatos;
}

const TFormatSettings& FormatSettings() { return g_formatos; }

void DefinirFormatosProcesso(const QString& data, const QString& hora, QChar separadorDecimal)
{
    g_formatos.ShortDateFormat = data;
    g_formatos.ShortTimeFormat = hora;
    g_formatos.DecimalSeparator = separadorDecimal;
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
}
