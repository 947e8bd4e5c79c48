/*
 * Stateless helpers for text, XML escapes, padding, numbers and dates. Dates travel as a count of
 * days from a base date with the time as a fraction, and the conversions in both directions share
 * that base and its sign rule. Numbers are rounded on their decimal digits, not in binary. The
 * offset of a state comes from a fixed rule plus a computed summer-time calendar, so it does not
 * depend on the machine's zone.
 */
#include "CrvUtil.h"

#include <QLocale>
#include <QTime>
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Plain form of U+00C0..U+00FF (the same codes in Windows-1252).
const char* const kSemAcento[64] = {
    "A", "A", "A", "A", "A", "A", "A", "C", "E", "E", "E", "E", "I", "I", "I", "I", // C0
    "D", "N", "O", "O", "O", "O", "O", "x", "0", "U", "U", "U", "U", "Y", "b", "B", // D0
    "a", "a", "a", "a", "a", "a", "a", "c", "e", "e", "e", "e", "i", "i", "i", "i", // E0
    "o", "n", "o", "o", "o", "o", "o", "/", "0", "u", "u", "u", "u", "y", "b", "y"  // F0
};

// Day zero of a TDateTime: 1.5 is 1899-12-31 at 12:00.
const QDate kDataBase(1899, 12, 30);
constexpr qint64 kMsDia = 86400000;

// "1", "12", ... digits incremented by one as a decimal number ("199" -> "200", "99" -> "100").
QString somarUm(QString digitos)
{
    // The carry runs from the right: each 9 turns to 0 until a smaller digit takes the one.
    for (int i = digitos.size() - 1; i >= 0; --i) {
        if (digitos[i] == QLatin1Char('9')) {
            digitos[i] = QLatin1Char('0');
        } else {
            digitos[i] = QChar(digitos[i].unicode() + 1);
            return digitos;
        }
    }
    // Reached only when every digit was 9, so the result is one character longer; callers must not
    // assume the length is kept.
    return QLatin1Char('1') + digitos;
}

} // namespace

QString RemoverAcentos(const QString& texto)
{
    QString out;
    out.reserve(texto.size());
    for (QChar c : texto) {
        const char16_t u = c.unicode();
        // Each table entry is one character, so the length is kept. Only precomposed letters are
        // covered: a plain letter followed by a combining accent passes unchanged.
        if (u >= 0xC0 && u <= 0xFF)
            out.append(QLatin1String(kSemAcento[u - 0xC0]));
        else
            out.append(c);
    }
    return out;
}

QString SomenteDigitos(const QString& texto)
{
    QString out;
    out.reserve(texto.size());
    // Compared with '0' and '9' because QChar::isDigit would also accept the digits of other
    // scripts.
    for (QChar c : texto)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            out.append(c);
    return out;
}

// An empty text gives true; a caller that needs at least one digit must test for that itself.
bool SaoSoDigitos(const QString& texto)
{
    for (QChar c : texto)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

QString EscaparXml(const QString& texto)
{
    QString out;
    out.reserve(texto.size() + 8);
    // One pass over the source, so the "&" of an entity just written is not escaped again.
    for (QChar c : texto) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        case '\'': out += QLatin1String("&#39;"); break;
        default: out += c;
        }
    }
    return out;
}

// Each entity is decoded once and its result is not read again: "&amp;lt;" becomes "&lt;", not
// "<".
QString DesescaparXml(const QString& texto)
{
    if (!texto.contains(QLatin1Char('&')))
        return texto;
    QString out;
    out.reserve(texto.size());
    int i = 0;
    while (i < texto.size()) {
        const QChar c = texto[i];
        const int fim = c == QLatin1Char('&') ? texto.indexOf(QLatin1Char(';'), i + 1) : -1;
        // An "&" with no ";" within the next 12 characters is taken as plain text, which keeps a
        // stray "&" from pairing with a distant ";".
        if (fim < 0 || fim - i > 12) {
            out += c;
            ++i;
            continue;
        }
        const QString nome = texto.mid(i + 1, fim - i - 1);
        QString troca;
        if (nome == QLatin1String("amp"))
            troca = QStringLiteral("&");
        else if (nome == QLatin1String("lt"))
            troca = QStringLiteral("<");
        else if (nome == QLatin1String("gt"))
            troca = QStringLiteral(">");
        else if (nome == QLatin1String("quot"))
            troca = QStringLiteral("\"");
        else if (nome == QLatin1String("apos"))
            troca = QStringLiteral("'");
        else if (nome == QLatin1String("nbsp"))
            troca = QString(QChar(0xA0));
        else if (nome.startsWith(QLatin1Char('#')) && nome.size() > 1) {
            bool ok = false;
            uint cp = 0;
            if (nome[1] == QLatin1Char('x') || nome[1] == QLatin1Char('X'))
                cp = nome.mid(2).toUInt(&ok, 16);
            else
                cp = nome.mid(1).toUInt(&ok, 10);
            // Zero, surrogate codes and values above the Unicode limit are refused, as they are
            // not characters an XML text can carry; the reference then stays as written.
            if (ok && cp > 0 && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF)) {
                const char32_t u = cp;
                troca = QString::fromUcs4(&u, 1);
            }
        }
        // A null `troca` means the entity was not recognised. Only the "&" is copied and the scan
        // goes on right after it, so the rest of the text is kept and a later entity is still
        // found.
        if (troca.isNull()) {
            out += c;
            ++i;
        } else {
            out += troca;
            i = fim + 1;
        }
    }
    return out;
}

namespace {
// A text longer than `tamanho` treated as `corte` says.
QString cortar(const QString& texto, int tamanho, TCorteTexto corte)
{
    // QString::left and right return the whole text for a negative length, hence the floor at
    // zero.
    if (corte == TCorteTexto::ManterInicio)
        return texto.left(qMax(tamanho, 0));
    if (corte == TCorteTexto::ManterFim)
        return texto.right(qMax(tamanho, 0));
    return texto;
}
} // namespace

QString PadEsquerda(const QString& texto, int tamanho, QChar c, TCorteTexto corte)
{
    // A negative `tamanho` also enters here, so the fill count below is never negative.
    if (texto.size() > tamanho)
        return cortar(texto, tamanho, corte);
    return QString(tamanho - texto.size(), c) + texto;
}

QString PadDireita(const QString& texto, int tamanho, QChar c, TCorteTexto corte)
{
    if (texto.size() > tamanho)
        return cortar(texto, tamanho, corte);
    return texto + QString(tamanho - texto.size(), c);
}

QString PadCentro(const QString& texto, int tamanho, QChar c)
{
    if (texto.size() >= tamanho)
        return texto.left(qMax(tamanho, 0));
    // An odd blank goes to the right: "ab" in 5 places gets one fill character before and two
    // after.
    const int esquerda = (tamanho - texto.size()) / 2;
    return QString(esquerda, c) + texto + QString(tamanho - texto.size() - esquerda, c);
}

// Prints the value in scientific form, places the point by hand and rounds half away from zero on
// the digits. With 2 places 1.005 gives the digits "1005..."; the third decimal is 5, so "100"
// becomes "101" and the result is "1.01", where the binary value, slightly under 1.005, would give
// "1.00".
QString FormatarNumeroPonto(double valor, int casas)
{
    casas = qBound(0, casas, 10);
    if (!std::isfinite(valor))
        valor = 0;
    // 15 significant digits: the value as it was meant, before binary noise.
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.14e", std::fabs(valor));
    const QString s = QString::fromLatin1(buf);
    const int e = s.indexOf(QLatin1Char('e'));
    // Skips position 1, the decimal separator, whatever character the C locale puts there.
    const QString digitos = s.left(1) + s.mid(2, e - 2);
    const int pontoEm = s.mid(e + 1).toInt() + 1; // digits before the point
    QString inteiro, fracao;
    // Below one the exponent becomes leading zeros: 0.05 has exponent -2, so `pontoEm` is -1 and
    // the fraction starts "05".
    if (pontoEm <= 0) {
        inteiro = QStringLiteral("0");
        fracao = QString(-pontoEm, QLatin1Char('0')) + digitos;
    } else if (pontoEm >= digitos.size()) {
        inteiro = digitos + QString(pontoEm - digitos.size(), QLatin1Char('0'));
    } else {
        inteiro = digitos.left(pontoEm);
        fracao = digitos.mid(pontoEm);
    }
    if (fracao.size() > casas) {
        const bool sobe = fracao[casas] >= QLatin1Char('5');
        fracao.truncate(casas);
        if (sobe) {
            // Both parts are incremented as one number so a carry crosses the point: 9.99 with 1
            // place goes from "99" to "100", split from the right into "10" and "0".
            const QString junto = somarUm(inteiro + fracao);
            inteiro = junto.left(junto.size() - casas);
            fracao = junto.right(casas);
        }
    } else {
        fracao += QString(casas - fracao.size(), QLatin1Char('0'));
    }
    while (inteiro.size() > 1 && inteiro[0] == QLatin1Char('0'))
        inteiro.remove(0, 1);
    QString r = inteiro;
    if (casas > 0)
        r += QLatin1Char('.') + fracao;
    // Tested after rounding, so -0.004 with 2 places is "0.00" and not "-0.00".
    const bool zero = std::all_of(r.cbegin(), r.cend(),
                                  [](QChar c) { return c == QLatin1Char('0') || c == QLatin1Char('.'); });
    if (valor < 0 && !zero)
        r.prepend(QLatin1Char('-'));
    return r;
}

QString FormatarNumeroPonto(Currency valor, int casas)
{
    casas = qBound(0, casas, 10);
    // At most four places are asked of Currency; any further ones are filled with zeros.
    QString r = valor.ToXml(qMin(casas, 4), Currency::Arredondamento::MeioLongeDoZero);
    if (casas > 4)
        r += QString(casas - 4, QLatin1Char('0'));
    return r;
}

double LerNumero(const QString& texto, bool* ok)
{
    QString t = texto.trimmed();
    // Either separator is read as the decimal one, so a text with both is refused rather than
    // guessed: "1.234,56" fails, while "1.234" is a little over one.
    bool valido = !(t.contains(QLatin1Char('.')) && t.contains(QLatin1Char(',')));
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    double v = 0;
    if (valido)
        v = QLocale::c().toDouble(t, &valido);
    // Failure, including an empty text, returns 0; only `ok` tells it from a real zero.
    if (!valido || !std::isfinite(v)) {
        valido = false;
        v = 0;
    }
    if (ok)
        *ok = valido;
    return v;
}

TDateTime ParaTDateTime(const QDate& data)
{
    // Zero stands for "no date", so the base day itself at midnight cannot be told from it.
    if (!data.isValid())
        return 0;
    return static_cast<double>(kDataBase.daysTo(data));
}

TDateTime ParaTDateTime(const QDateTime& dataHora)
{
    if (!dataHora.isValid())
        return 0;
    const double dias = static_cast<double>(kDataBase.daysTo(dataHora.date()));
    const double fracao = static_cast<double>(dataHora.time().msecsSinceStartOfDay()) / kMsDia;
    // Days before the base count down while the time of day still counts up.
    return dias < 0 ? dias - fracao : dias + fracao;
}

QDateTime DeTDateTime(TDateTime valor)
{
    if (valor == 0 || !std::isfinite(valor))
        return QDateTime();
    qint64 dias = static_cast<qint64>(std::trunc(valor));
    // The fraction counts forward from midnight even on negative days, mirroring ParaTDateTime:
    // -1.25 is day -1 at 06:00, that is 1899-12-29 06:00.
    qint64 ms = std::llround(std::fabs(valor - static_cast<double>(dias)) * kMsDia);
    // Rounding can reach a full day, which QTime cannot hold: 2.9999999999 becomes day 3 at 00:00.
    if (ms >= kMsDia) {
        ms -= kMsDia;
        dias += 1;
    }
    // A wall-clock value: it never passes through the machine's zone (a day when clocks go
    // forward has no midnight there).
    return QDateTime(kDataBase.addDays(dias), QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)), Qt::UTC);
}

QDate DataDeTDateTime(TDateTime valor)
{
    if (valor == 0 || !std::isfinite(valor))
        return QDate();
    return kDataBase.addDays(static_cast<qint64>(std::trunc(valor)));
}

// Translates a format run by run, a run being the same letter repeated in either case: "dd/mm/yyyy
// hh:nn" becomes "dd/MM/yyyy HH:mm". Quoted text and letters with no meaning here are collected in
// `literal` and written quoted, so Qt does not read them as its own codes.
QString FormatoQt(const QString& formatoPrograma)
{
    const QString& f = formatoPrograma;
    QString out;
    QString literal;
    // Neighbouring literal pieces are gathered into one quoted block, because two blocks side by
    // side would make a doubled apostrophe, which Qt prints as an apostrophe.
    auto fecharLiteral = [&] {
        if (!literal.isEmpty()) {
            out += QLatin1Char('\'') + QString(literal).replace(QLatin1Char('\''), QLatin1String("''"))
                + QLatin1Char('\'');
            literal.clear();
        }
    };
    // Tells minutes from months: an "m" or "mm" whose last preceding code was the hour is minutes,
    // as in "hh:mm". Separators and literals leave the flag alone; any other code clears it.
    bool depoisDeHora = false;
    int i = 0;
    while (i < f.size()) {
        const QChar c = f[i];
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            const int fim = f.indexOf(c, i + 1);
            // A quote that is never closed takes the rest of the format as literal.
            literal += f.mid(i + 1, (fim < 0 ? f.size() : fim) - i - 1);
            i = fim < 0 ? f.size() : fim + 1;
            continue;
        }
        const QChar l = c.toLower();
        int n = 1;
        while (i + n < f.size() && f[i + n].toLower() == l)
            ++n;
        QString token;
        switch (l.unicode()) {
        case 'y': token = n >= 3 ? QStringLiteral("yyyy") : QStringLiteral("yy"); break;
        case 'm':
            if (depoisDeHora && n <= 2)
                token = n == 1 ? QStringLiteral("m") : QStringLiteral("mm");
            else
                token = QString(qMin(n, 4), QLatin1Char('M'));
            break;
        case 'n': token = n == 1 ? QStringLiteral("m") : QStringLiteral("mm"); break;
        case 'd': token = QString(qMin(n, 4), QLatin1Char('d')); break;
        case 'h': token = n == 1 ? QStringLiteral("H") : QStringLiteral("HH"); break;
        case 's': token = n == 1 ? QStringLiteral("s") : QStringLiteral("ss"); break;
        case 'z': token = n >= 3 ? QStringLiteral("zzz") : QStringLiteral("z"); break;
        default: break;
        }
        if (token.isEmpty()) {
            if (c.isLetter()) {
                literal += f.mid(i, n);
            } else {
                fecharLiteral();
                out += f.mid(i, n);
            }
        } else {
            fecharLiteral();
            out += token;
            depoisDeHora = l == QLatin1Char('h');
        }
        i += n;
    }
    fecharLiteral();
    return out;
}

QString FormatarDataHora(const QString& formatoPrograma, const QDateTime& dataHora)
{
    // The C locale keeps day and month names in English on any machine.
    return QLocale::c().toString(dataHora, FormatoQt(formatoPrograma));
}

namespace {
// n-th Sunday of a month (1-based)
QDate DomingoDoMes(int ano, int mes, int n)
{
    QDate d(ano, mes, 1);
    while (d.dayOfWeek() != Qt::Sunday)
        d = d.addDays(1);
    return d.addDays(7 * (n - 1));
}

// Easter Sunday in the Gregorian calendar, by integer arithmetic: 2015 gives month 4, day 5.
QDate Pascoa(int ano)
{
    const int a = ano % 19, b = ano / 100, c = ano % 100, d = b / 4, e = b % 4, f = (b + 8) / 25;
    const int g = (b - f + 1) / 3, h = (19 * a + b - d - g + 15) % 30, i = c / 4, k = c % 4;
    const int l = (32 + 2 * e + 2 * i - h - k) % 7, m = (a + 11 * h + 22 * l) / 451;
    const int mes = (h + l - 7 * m + 114) / 31, dia = (h + l - 7 * m + 114) % 31 + 1;
    return QDate(ano, mes, dia);
}

// Daylight saving of the seasons that began in 2018 or earlier, for a wall-clock moment.
bool HorarioDeVerao(const QDateTime& momento)
{
    if (!momento.isValid())
        return false;
    const QDate dia = momento.date();
    // A season crosses the new year, so a January day belongs to the one begun the year before;
    // both possible starts are tried.
    for (int inicio = dia.year() - 1; inicio <= dia.year(); ++inicio) {
        if (inicio > 2018)
            continue;
        const QDate de = inicio == 2018 ? DomingoDoMes(2018, 11, 1) : DomingoDoMes(inicio, 10, 3);
        QDate ate = DomingoDoMes(inicio + 1, 2, 3);
        // A season due to end on Carnival Sunday, 49 days before Easter, ends a week later: in
        // 2015 the third Sunday of February was the 15th, Carnival Sunday, so the end moves to the
        // 22nd.
        if (ate == Pascoa(inicio + 1).addDays(-49))
            ate = ate.addDays(7);
        // Whole days are compared: the first day counts from 00:00 and the end day is already
        // outside.
        if (dia >= de && dia < ate)
            return true;
    }
    return false;
}
} // namespace

QString FusoHorarioUF(const QString& uf, const QDateTime& momento)
{
    QString u = uf.trimmed().toUpper();
    // No state is treated as DF; a text that is not a known state keeps -3 and gets no summer
    // time.
    if (u.isEmpty())
        u = QStringLiteral("DF");
    int horas = -3;
    if (u == QLatin1String("AC"))
        horas = -5;
    else if (u == QLatin1String("AM") || u == QLatin1String("MT") || u == QLatin1String("MS")
             || u == QLatin1String("RO") || u == QLatin1String("RR"))
        horas = -4;
    static const QStringList comVerao = {QStringLiteral("MT"), QStringLiteral("MS"), QStringLiteral("GO"),
                                         QStringLiteral("MG"), QStringLiteral("ES"), QStringLiteral("RJ"),
                                         QStringLiteral("SP"), QStringLiteral("PR"), QStringLiteral("SC"),
                                         QStringLiteral("RS"), QStringLiteral("DF")};
    // Summer time moves one hour closer to UTC: SP goes from -3 to -2, MT from -4 to -3.
    if (comVerao.contains(u) && HorarioDeVerao(momento))
        ++horas;
    // `horas` stays between -5 and -2, which is why the minus sign can be fixed in the text.
    return QStringLiteral("-%1:00").arg(-horas, 2, 10, QLatin1Char('0'));
}

QString DataHoraComFusoUF(const QDateTime& dataHora, const QString& uf)
{
    // The clock time is written as given, without conversion; the offset only labels it. Noon on
    // 2018-01-10 in SP gives "2018-01-10T12:00:00-02:00".
    return QLocale::c().toString(dataHora, QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"))
        + FusoHorarioUF(uf, dataHora);
}
