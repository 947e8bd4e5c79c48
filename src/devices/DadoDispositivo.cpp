/*
 * Swaps control characters for blanks one for one in its own copy, keeping the length unchanged.
 */
#include "DadoDispositivo.h"

QByteArray DadoSemControles(QByteArray bytes)
{
    for (char& c : bytes)
        if (EhControleDispositivo(quint8(c)))
            c = ' ';
    return bytes;
}

QString DadoSemControles(QString texto)
{
    for (QChar& c : texto)
        if (EhControleDispositivo(c.unicode()))
            c = QLatin1Char(' ');
    return texto;
}
