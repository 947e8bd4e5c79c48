#include "TextCodec.h"

#include <QList>

namespace {

// 0x80..0x9F of Windows-1252; 0 where the code page has no character.
constexpr char16_t kAlto[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

int paraByte(char32_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<int>(c);
    for (int i = 0; i < 32; ++i)
        if (kAlto[i] != 0 && kAlto[i] == c)
            return 0x80 + i;
    // The unassigned bytes of 0x80..0x9F round-trip as the C1 controls.
    if (c >= 0x80 && c <= 0x9F && kAlto[c - 0x80] == 0)
        return static_cast<int>(c);
    return -1;
}

} // namespace

QByteArray ParaWin1252(const QString& texto, char substituto)
{
    QByteArray out;
    out.reserve(texto.size());
    const QList<uint> cps = texto.toUcs4();
    for (uint c : cps) {
        const int b = paraByte(c);
        out.append(b < 0 ? substituto : static_cast<char>(b));
    }
    return out;
}

QString DeWin1252(const QByteArray& bytes)
{
    QString out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b >= 0x80 && b <= 0x9F && kAlto[b - 0x80] != 0)
            out.append(QChar(kAlto[b - 0x80]));
        else
            out.append(QChar(b));
    }
    return out;
}

bool CabeEmWin1252(const QString& texto)
{
    // every character of the code page is in the basic plane: a surrogate (half of any other
    // character) never fits, and the rest is looked up unit by unit, nothing built
    for (const QChar ch : texto) {
        const char16_t u = ch.unicode();
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
            continue;
        if (QChar::isSurrogate(u) || paraByte(u) < 0)
            return false;
    }
    return true;
}

QString LimitarAWin1252(const QString& texto)
{
    if (CabeEmWin1252(texto))
        return texto;
    QString out;
    const QList<uint> cps = texto.toUcs4();
    for (uint c : cps) {
        if (paraByte(c) < 0)
            out.append(QLatin1Char('?'));
        else
            out.append(QString::fromUcs4(reinterpret_cast<const char32_t*>(&c), 1));
    }
    return out;
}
