/*
 * Cuts outside text down to a short excerpt: each TrechoDe takes a window of the start, and Cortar
 * folds its blanks and limits its length.
 */
#include "TrechoTexto.h"

namespace {

// Characters looked at: enough for folded blanks to leave `maximo` of them.
qsizetype Janela(qsizetype maximo) { return maximo * 4 + 16; }

QString Cortar(QString s, bool cortado, qsizetype maximo)
{
    s = s.simplified();
    if (s.size() <= maximo && !cortado)
        return s;
    // No room even for the ellipsis.
    if (maximo < 1)
        return QString();
    // One place is left for the ellipsis: with maximo 5, "abcdefgh" becomes "abcd" plus "…".
    s.truncate(qMin(s.size(), maximo - 1));
    if (!s.isEmpty() && s.back().isHighSurrogate())
        s.chop(1);
    return s + QChar(0x2026);
}

} // namespace

QString TrechoDe(QStringView texto, qsizetype maximo)
{
    const qsizetype janela = Janela(maximo);
    return Cortar(texto.left(janela).toString(), texto.size() > janela, maximo);
}

QString TrechoDe(const QByteArray& utf8, qsizetype maximo)
{
    const qsizetype janela = Janela(maximo);
    const bool cortado = utf8.size() > janela;
    QString s = QString::fromUtf8(utf8.left(janela));
    if (cortado && !s.isEmpty() && s.back() == QChar::ReplacementCharacter)
        s.chop(1); // a character split by the window
    return Cortar(s, cortado, maximo);
}
