#pragma once

// Data sent to a device stays data. A value from a document, a register, a reply or the
// keyboard reaches a printer only through these routines, after its conversion to the device's
// code page: every control byte (below 0x20, and 0x7F) becomes a blank, so no value can form a
// command of any model or language; only the layout's own commands produce control bytes.

#include <QByteArray>
#include <QString>

// The rule itself: a control code a device would act on.
constexpr bool EhControleDispositivo(char32_t c) { return c < 0x20 || c == 0x7F; }

// The value's bytes, each control byte a blank.
QByteArray DadoSemControles(QByteArray bytes);
// The same for a text laid out before its conversion (the receipt lays values out as text):
// each control character a blank, so widths stay those of the value.
QString DadoSemControles(QString texto);
