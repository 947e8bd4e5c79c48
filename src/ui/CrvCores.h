#pragma once

#include <QColor>

// Colour values as the program stores them: red in the low byte, then green, then blue
// (10576407 = red 0x17, green 0x62, blue 0xA1; 255 = pure red).
inline QColor CorDeTColor(int valor)
{
    return QColor(valor & 0xFF, (valor >> 8) & 0xFF, (valor >> 16) & 0xFF);
}

inline int TColorDeCor(const QColor& cor)
{
    return cor.red() | (cor.green() << 8) | (cor.blue() << 16);
}

// The colours the program's dialogs and toasts use.
constexpr int clAzulBotao = 16024898;   // blue of the accepting buttons
constexpr int clAzulAviso = 10576407;   // information toasts
constexpr int clVermelho = 255;         // error toasts
