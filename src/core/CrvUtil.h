#pragma once

// String, number and date utilities shared by every layer (no state, no widgets).

#include <QDate>
#include <QDateTime>
#include <QString>

#include "Currency.h"

// ---- Text ------------------------------------------------------------------

// Accented letters of the Windows-1252 range (codes 192..255) become plain ones:
// "Ação" -> "Acao"; 215 -> "x", 216/248 -> "0", 222/254 -> "b", 223 -> "B", 247 -> "/".
// Every other character is kept as it is.
QString RemoverAcentos(const QString& texto);

// Only the characters '0'..'9' of the text, in order.
QString SomenteDigitos(const QString& texto);

// True when every character is '0'..'9' (true for an empty text).
bool SaoSoDigitos(const QString& texto);

// XML text escaping: & < > " ' as "&amp;", "&lt;", "&gt;", "&quot;", "&#39;".
QString EscaparXml(const QString& texto);

// Inverse of EscaparXml, plus decimal ("&#233;") and hexadecimal ("&#xE9;") character
// references and the named entities "&apos;" and "&nbsp;". Unknown or malformed references
// are kept as they are.
QString DesescaparXml(const QString& texto);

// How a text longer than the asked width is treated by the padding routines.
enum class TCorteTexto {
    Nenhum,        // returned whole
    ManterInicio,  // keeps its first characters
    ManterFim      // keeps its last characters
};

// `texto` filled on the left with `c` up to `tamanho` characters.
QString PadEsquerda(const QString& texto, int tamanho, QChar c = QLatin1Char(' '),
                    TCorteTexto corte = TCorteTexto::Nenhum);
// `texto` filled on the right with `c` up to `tamanho` characters.
QString PadDireita(const QString& texto, int tamanho, QChar c = QLatin1Char(' '),
                   TCorteTexto corte = TCorteTexto::Nenhum);
// `texto` centred in `tamanho` characters (an odd blank goes to the right); a longer text
// keeps its first characters.
QString PadCentro(const QString& texto, int tamanho, QChar c = QLatin1Char(' '));

// ---- Numbers -----------------------------------------------------------------

// A number with a point as decimal separator, exactly `casas` decimals (0..10), no grouping,
// "-" for negatives, a tie rounded away from zero on the value's shortest decimal form
// (so 1.005 with 2 decimals gives "1.01"). FormatarNumeroPonto(4, 2) == "4.00".
QString FormatarNumeroPonto(double valor, int casas = 2);
// Same for money, exact on the fixed-point value.
QString FormatarNumeroPonto(Currency valor, int casas = 2);

// Reads "1234.56" or "1234,56" (either separator, no grouping, blanks trimmed); `ok` false
// and 0 when the text is not a number.
double LerNumero(const QString& texto, bool* ok = nullptr);

// ---- Dates -------------------------------------------------------------------
// A date-time counted in days from 1899-12-30 (the fraction is the time of day); 0 means
// "no date". Used where stored or modelled dates keep that form.
using TDateTime = double;

TDateTime ParaTDateTime(const QDateTime& dataHora);
TDateTime ParaTDateTime(const QDate& data);
// The wall-clock value as a QDateTime in UTC (never the machine's zone); an invalid
// QDateTime for 0; the time part is rounded to the millisecond.
QDateTime DeTDateTime(TDateTime valor);
QDate DataDeTDateTime(TDateTime valor);

// Day-time format texts of the program ("yyyy-mm-dd hh:nn:ss") to Qt's ("yyyy-MM-dd HH:mm:ss"):
// "mm" right after "h" or "hh" is minutes, "nn" is minutes, "zzz" milliseconds.
QString FormatoQt(const QString& formatoPrograma);
// A date-time written in the program's format texts: FormatarDataHora("yyyymmddhhnnss", agora).
QString FormatarDataHora(const QString& formatoPrograma, const QDateTime& dataHora);

// Offset from UTC ("-03:00") of a Brazilian state (abbreviation, any case) at a moment.
// States on -04:00: AM, MT, MS, RO, RR; -05:00: AC; every other state and an unknown one
// -03:00; an empty one counts as DF. Daylight saving (one hour forward) applies to MT, MS, GO, MG,
// ES, RJ, SP, PR, SC, RS and DF from the third Sunday of October (first Sunday of November in
// 2018) to the third Sunday of February (a week later at Carnival), for seasons up to 2018/19;
// Brazil has kept none since.
QString FusoHorarioUF(const QString& uf, const QDateTime& momento);

// "YYYY-MM-DDThh:mm:ss" followed by the offset of `uf` at that moment ("2025-03-10T14:05:00-03:00").
QString DataHoraComFusoUF(const QDateTime& dataHora, const QString& uf);
