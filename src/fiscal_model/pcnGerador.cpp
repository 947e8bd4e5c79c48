/*
 * Builds an XML document as UTF-8 bytes, one group tag or field at a time, and gathers alerts
 * about bad values on the way. wGrupo writes opening and closing tags and keeps the indentation
 * level and the path of open tags, which wAlerta puts into its messages, so groups must be opened
 * and closed in document order. wCampo turns a typed value into text, checks its length, raises
 * alerts and writes the element; the CNPJ and CPF methods add digit checks around it. Reiniciar
 * clears the shared state between documents, and SalvarArquivo writes the result to disk.
 */
#include "pcnGerador.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QTime>

#include "CrvUtil.h"
#include "CrvValidador.h"
#include "Currency.h"
#include "TextCodec.h"

namespace {

// wCampo compares its message with this constant to decide whether to append the value, so the
// text must stay different from the other messages.
const QString kNenhumValor = QStringLiteral("Nenhum valor informado");
const QString kMenor = QStringLiteral("Tamanho menor que o mínimo permitido");
const QString kMaior = QStringLiteral("Tamanho maior que o máximo permitido");
const QString kConteudoInvalido = QStringLiteral("Conteúdo inválido");

bool ehCurrency(const QVariant& v) { return v.metaType() == QMetaType::fromType<Currency>(); }

// -1 marks a type that is not decimal; wCampo tests for a positive count to choose its decimal
// branch.
int casasDoTipo(TpcnTipoCampo t)
{
    switch (t) {
    case tcDe1: return 1;
    case tcDe2: return 2;
    case tcDe3: return 3;
    case tcDe4: return 4;
    case tcDe5: return 5;
    case tcDe6: return 6;
    case tcDe7: return 7;
    case tcDe8: return 8;
    case tcDe10: return 10;
    default: return -1;
    }
}

// Types listed here go to the date branch of wCampo. One without a case of its own there, such as
// tcDatVcto, is written as dd/MM/yyyy.
bool ehData(TpcnTipoCampo t)
{
    switch (t) {
    case tcDat: case tcDatCFe: case tcDatHor: case tcDatHorCFe: case tcHor: case tcHorCFe:
    case tcDatVcto: case tcDatBol:
        return true;
    default:
        return false;
    }
}

// Trim as the platform does it: every character up to the blank goes.
QString aparar(const QString& s)
{
    // Control characters go along with blanks, but a no-break space (160) stays, while
    // QString::trimmed() would remove it. Text made of blanks alone ends with i equal to j and
    // gives an empty string.
    qsizetype i = 0, j = s.size();
    while (i < j && s[i].unicode() <= 32)
        ++i;
    while (j > i && s[j - 1].unicode() <= 32)
        --j;
    return s.mid(i, j - i);
}

// True when the tag starts with one of the entries, not just when it equals one: an entry "det"
// also catches "detPag". A closing tag starts with "/", so "det" does not catch "/det".
bool casaComLista(const QString& tag, const QString& lista)
{
    // entries between "|" separators; no allocation, as this runs for every group tag
    const QStringView l(lista);
    qsizetype ini = 0;
    while (ini < l.size()) {
        qsizetype fim = l.indexOf(QLatin1Char('|'), ini);
        if (fim < 0)
            fim = l.size();
        // Empty entries, as in "a||b", are skipped; an empty prefix would match every tag.
        if (fim > ini && QStringView(tag).startsWith(l.mid(ini, fim - ini)))
            return true;
        ini = fim + 1;
    }
    return false;
}

// Number of a value for the decimal types; `ok` false when it is not a number.
bool numeroDoValor(const QVariant& v, Currency& moeda, double& real, bool& usaMoeda)
{
    // usaMoeda tells the caller which output holds the number, moeda or real; the other one is
    // left untouched.
    usaMoeda = false;
    if (ehCurrency(v)) {
        moeda = v.value<Currency>();
        usaMoeda = true;
        return true;
    }
    switch (v.metaType().id()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Short: case QMetaType::UShort:
        moeda = Currency(static_cast<long long>(v.toLongLong()));
        usaMoeda = true;
        return true;
    case QMetaType::Double: case QMetaType::Float:
        real = v.toDouble();
        return true;
    case QMetaType::Bool:
        // True counts as -1, not 1.
        real = v.toBool() ? -1 : 0;
        return true;
    default: {
        // Text is first tried as Currency, which avoids binary rounding, and goes through double
        // only when that fails.
        const QString t = aparar(v.toString());
        if (Currency::TryParseXml(t, moeda)) {
            usaMoeda = true;
            return true;
        }
        bool ok = false;
        real = LerNumero(t, &ok);
        return ok;
    }
    }
}

} // namespace

// Turns a value into a date and time without shifting the clock. When a text or number cannot be
// read it returns 1899-12-30, which wCampo treats as no date.
QDateTime DataHoraDeValor(const QVariant& valor)
{
    switch (valor.metaType().id()) {
    case QMetaType::QDateTime:
        return valor.toDateTime();
    case QMetaType::QDate:
        return QDateTime(valor.toDate(), QTime(0, 0), Qt::UTC);
    case QMetaType::QString: {
        // the wall clock as written, never placed in the machine's zone
        QDateTime d = QDateTime::fromString(valor.toString(), Qt::ISODate);
        // Keeps the date and time as they were parsed and only relabels them as UTC, so
        // "2024-05-01T10:00:00-03:00" stays at 10:00.
        if (d.isValid() || !valor.toString().contains(QLatin1Char('T')))
            d = QDateTime(d.date(), d.time(), Qt::UTC);
        // Second attempt for text refused as a whole: the first ten characters are the date and
        // the eight after position 11 the time. If just the time is unreadable, QDateTime uses
        // midnight.
        if (!d.isValid()) {
            const QString t = valor.toString();
            d = QDateTime(QDate::fromString(t.left(10), Qt::ISODate), QTime::fromString(t.mid(11, 8), Qt::ISODate),
                          Qt::UTC);
        }
        return d.isValid() ? d : QDateTime(QDate(1899, 12, 30), QTime(0, 0));
    }
    default: {
        const double d = valor.toDouble();
        const QDateTime r = DeTDateTime(d);
        return r.isValid() ? r : QDateTime(QDate(1899, 12, 30), QTime(0, 0));
    }
    }
}

// Text form with a decimal comma and day-first dates, used for the type-free branches of wCampo
// and for quoting a value in an alert. Invalid and null values give empty text.
QString TextoDoValor(const QVariant& valor)
{
    if (!valor.isValid() || valor.isNull())
        return QString();
    // Currency is a registered type without a fixed QMetaType id, so it is tested before the
    // switch.
    if (ehCurrency(valor))
        return valor.value<Currency>().ToXml(-1).replace(QLatin1Char('.'), QLatin1Char(','));
    switch (valor.metaType().id()) {
    case QMetaType::Double: case QMetaType::Float:
        // Fifteen significant digits hide binary noise: 0.1 + 0.2 gives "0,3" and 5.0 gives "5".
        return QString::number(valor.toDouble(), 'g', 15).replace(QLatin1Char('.'), QLatin1Char(','));
    case QMetaType::Bool:
        return valor.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QDateTime:
        return valor.toDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    case QMetaType::QDate:
        return valor.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    default:
        return valor.toString();
    }
}

QString EscaparAtributoXML(const QString& valor) { return EscaparXml(valor); }

namespace {
// Plain printable ASCII with nothing to escape, collapse or trim comes out of the filter as it
// went in; most values are like that, so they skip the conversions.
bool textoJaFiltrado(const QString& t, bool retirarEspacos)
{
    // The conditions must cover each change FiltrarTextoXML can make. If a new step there alters
    // plain ASCII, this test has to reject such text, or the step is skipped.
    const qsizetype n = t.size();
    if (n == 0)
        return true;
    const char16_t* p = reinterpret_cast<const char16_t*>(t.utf16());
    if (p[0] == u' ' || p[n - 1] == u' ')
        return false;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i];
        if (c < 32 || c > 126 || c == u'&' || c == u'<' || c == u'>' || c == u'"' || c == u'\'')
            return false;
        // Reading p[i + 1] stays inside the text, because a blank in the last place was already
        // refused above.
        if (retirarEspacos && c == u' ' && p[i + 1] == u' ')
            return false;
    }
    return true;
}

// trimmed() without its work for the usual text that has nothing to trim
QString semBrancosNasPontas(const QString& s)
{
    if (s.isEmpty() || (!s.front().isSpace() && !s.back().isSpace()))
        return s;
    return s.trimmed();
}

// Appends text as UTF-8 without a temporary when it is ASCII.
void anexarUtf8(QByteArray& out, QStringView s)
{
    const qsizetype n = s.size();
    const char16_t* p = reinterpret_cast<const char16_t*>(s.utf16());
    qsizetype i = 0;
    // Below 0x80 one UTF-16 unit is exactly one UTF-8 byte, which allows the plain copy further
    // down. A single character beyond that sends the whole text through toUtf8().
    while (i < n && p[i] < 0x80)
        ++i;
    if (i < n) {
        out += s.toUtf8();
        return;
    }
    const qsizetype base = out.size();
    out.resize(base + n);
    // The pointer is taken after resize(), which may move the buffer.
    char* d = out.data() + base;
    for (qsizetype k = 0; k < n; ++k)
        d[k] = static_cast<char>(p[k]);
}
} // namespace

// Cleans a text for use as element content. The order matters: characters are reduced first, then
// escaped, blanks are collapsed, and line breaks are replaced after escaping, so that markup in
// aQuebraLinha goes in as it stands.
QString FiltrarTextoXML(bool RetirarEspacos, const QString& aTexto, bool aRetirarAcentos,
                        const QString& aQuebraLinha, bool SubstituirQuebrasLinha)
{
    if (textoJaFiltrado(aTexto, RetirarEspacos))
        return aTexto;
    QString t = aTexto;
    if (aRetirarAcentos) {
        t = RemoverAcentos(DeWin1252(ParaWin1252(t)));
        for (QChar& c : t) {
            const ushort u = c.unicode();
            // Whatever is left outside printable ASCII becomes a blank, tabs included. Character 8
            // passes here but is blanked by the loop that follows.
            if (!(u == 8 || u == 10 || u == 13 || (u >= 32 && u <= 126)))
                c = QLatin1Char(' ');
        }
    }
    t = DeWin1252(ParaWin1252(t));
    // Characters XML 1.0 cannot hold at all would make the document unreadable.
    for (QChar& c : t) {
        // Below 32, XML 1.0 allows just tab, line feed and carriage return.
        const ushort u = c.unicode();
        if (u < 32 && u != 9 && u != 10 && u != 13)
            c = QLatin1Char(' ');
    }
    for (QChar c : t) {
        if (c == QLatin1Char('&') || c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char('"')
            || c == QLatin1Char('\'')) {
            // One call escapes the whole text, and the assignment replaces the string being
            // walked, so the loop must be left at once.
            t = EscaparXml(t);
            break;
        }
    }
    if (RetirarEspacos) {
        // blanks collapsed in one pass (the same as replacing pairs until none is left)
        QString r;
        r.reserve(t.size());
        // A blank is dropped when the result already ends in one: "a   b" gives "a b". Tabs and
        // line breaks are not collapsed.
        for (QChar c : t)
            if (!(c == QLatin1Char(' ') && r.endsWith(QLatin1Char(' '))))
                r.append(c);
        t = r;
    }
    // Text with nothing but blanks and breaks is left for the final trim, which empties it;
    // replacing its breaks would leave separators behind.
    if (SubstituirQuebrasLinha && (t.contains(QLatin1Char('\n')) || t.contains(QLatin1Char('\r')))
        && !aparar(t).isEmpty()) {
        // The pair goes first, so that a CRLF counts as one break: "a\r\nb" with ";" gives "a;b",
        // not "a;;b".
        t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        if (aQuebraLinha != QLatin1String("\n"))
            t.replace(QLatin1Char('\n'), aQuebraLinha);
    }
    return aparar(t);
}

TGerador::TGerador() = default;

// Call before building another document with the same object. The settings in Opcoes and the
// prefix stay; only the indentation level goes back to 0, in case the last document left groups
// open.
void TGerador::Reiniciar()
{
    ArquivoFormatoXML.clear();
    ArquivoFormatoTXT.clear();
    ListaDeAlertas.clear();
    TagNivel.clear();
    IDNivel.clear();
    Opcoes.NivelIdentacao = 0;
}

QString TGerador::identacao() const
{
    // The level can drop below zero, since wGrupo subtracts without a check; a negative width
    // gives no indentation.
    const int n = Opcoes.TamanhoIdentacao * Opcoes.NivelIdentacao;
    return n > 0 ? QString(n, QLatin1Char(' ')) : QString();
}

// Appends the text as it is, with no escaping, so markup and already filtered content both pass
// through here.
void TGerador::wTexto(const QString& Texto) { anexarUtf8(ArquivoFormatoXML, Texto); }
void TGerador::wTexto(const QByteArray& TextoUtf8) { ArquivoFormatoXML += TextoUtf8; }

void TGerador::wAlerta(const QString& ID, const QString& TAG, const QString& Descricao,
                       const QString& Alerta)
{
    // A blank message means no problem, which lets wCampo call this for every field it checks
    // without testing first.
    if (Alerta.trimmed().isEmpty())
        return;
    QString s = Opcoes.FormatoAlerta;
    s.replace(QLatin1String("%TAGNIVEL%"), TagNivel);
    s.replace(QLatin1String("%TAG%"), TAG);
    s.replace(QLatin1String("%ID%"), ID);
    s.replace(QLatin1String("%MSG%"), Alerta);
    s.replace(QLatin1String("%DESCRICAO%"), Descricao.trimmed());
    ListaDeAlertas.append(s);
}

// Writes one tag; a leading "/" in TAG makes it a closing one. TAG may carry attributes, as in
// `infNFe versao="4.00"`.
void TGerador::wGrupo(const QString& TAG, const QString& ID, bool Identar)
{
    const bool fechamento = TAG.startsWith(QLatin1Char('/'));
    // The prefix goes after the slash: with "ns:" the tag "/emit" becomes "/ns:emit".
    const QString t = Prefixo.isEmpty() ? TAG : fechamento ? QLatin1Char('/') + Prefixo + TAG.mid(1) : Prefixo + TAG;

    gtNivel(ID);
    static const QRegularExpression reAtributo(QStringLiteral("= ?\""));
    // The quick search for "=" spares most tags the regular expression.
    if (t.contains(QLatin1Char('=')) && t.contains(reAtributo)) {
        const qsizetype b = t.indexOf(QLatin1Char(' '));
        const qsizetype eq = t.indexOf(QLatin1Char('='));
        const qsizetype q1 = t.indexOf(QLatin1Char('"'));
        const qsizetype q2 = t.indexOf(QLatin1Char('"'), q1 + 1);
        // Takes the name between the first blank and "=", and the value between the first two
        // quotes, so just the first attribute is passed on.
        if (b >= 0 && eq > b && q2 > q1)
            gtCampo(t.mid(b + 1, eq - b - 1), t.mid(q1 + 1, q2 - q1 - 1));
    }

    if (!casaComLista(t, IgnorarTagNivel)) {
        if (!fechamento) {
            // The path keeps the attributes too, as in `<det nItem="1">`.
            TagNivel.append(QLatin1Char('<')).append(t).append(QLatin1Char('>'));
        } else {
            const QStringView nome = QStringView(t).mid(1);
            // An opening det carries attributes, so a search for "<det>" would miss it. The path
            // is cut from the first "<det" on, dropping what follows: `<infNFe><det nItem="1">`
            // goes back to "<infNFe>".
            if (nome.startsWith(QLatin1String("det"))) {
                const qsizetype p = TagNivel.indexOf(QLatin1String("<det"));
                if (p >= 0)
                    TagNivel.truncate(p);
            } else {
                // the first "<nome>" of the path
                qsizetype p = TagNivel.indexOf(nome);
                // Both brackets must surround the name, so closing ICMS does not hit "<ICMSTot>".
                while (p >= 0 && !(p > 0 && TagNivel[p - 1] == QLatin1Char('<') && p + nome.size() < TagNivel.size()
                                   && TagNivel[p + nome.size()] == QLatin1Char('>')))
                    p = TagNivel.indexOf(nome, p + 1);
                // Removes the name with its two brackets and leaves the rest of the path in place.
                if (p >= 0)
                    TagNivel.remove(p - 1, nome.size() + 2);
            }
        }
    }

    // A closing tag steps back before it is written and an opening tag steps in after it, which
    // puts both in the same column.
    if (Identar && fechamento)
        --Opcoes.NivelIdentacao;
    // Tags in this list sit one level further out: at level 1 the tag is written at 0, and the
    // increment below puts its children back at 1.
    if (casaComLista(t, IgnorarTagIdentacao))
        --Opcoes.NivelIdentacao;

    if (Opcoes.IdentarXML) {
        wTexto(identacao() + QLatin1Char('<') + t + QLatin1String(">\r\n"));
    } else {
        ArquivoFormatoXML.append('<');
        anexarUtf8(ArquivoFormatoXML, t);
        ArquivoFormatoXML.append('>');
    }

    if (Identar && !fechamento)
        ++Opcoes.NivelIdentacao;
}

// Converts the value by type, checks the length, raises alerts and writes the element. With
// ocorrencias 0 an empty value is left out, with 1 it is written as an empty element, and a
// negative number skips the field altogether. Leave ParseTextoXML off only for content that is
// already valid XML, since it then goes in unescaped.
void TGerador::wCampo(TpcnTipoCampo Tipo, const QString& ID, const QString& TAG, int min, int max,
                      int ocorrencias, const QVariant& valor, const QString& Descricao,
                      bool ParseTextoXML, const QString& Atributo)
{
    if (ocorrencias < 0)
        return;
    const QString id = semBrancosNasPontas(ID);
    QString atributo = semBrancosNasPontas(Atributo);
    const QString tag = Prefixo.isEmpty() ? semBrancosNasPontas(TAG) : Prefixo + TAG.trimmed();

    QString conteudo;
    bool vazio = false;
    const int casas = casasDoTipo(Tipo);

    if (casas > 0) {
        // The separator takes one place of the text, so both limits grow by one: limits of 1 and
        // 15 are checked as 2 and 16.
        if (!Opcoes.SuprimirDecimais) {
            ++min;
            ++max;
        }
        Currency moeda;
        double real = 0;
        bool usaMoeda = false;
        bool zero = true;
        bool inteiro = false;
        const bool convertido = numeroDoValor(valor, moeda, real, usaMoeda);
        if (!convertido) {
            // zero stays true here, so an optional field is left out and a required one is written
            // as zero.
            conteudo = QStringLiteral("0.00");
        } else if (usaMoeda) {
            conteudo = FormatarNumeroPonto(moeda, casas);
            zero = moeda.IsZero();
            // A raw amount divisible by the scale has no fraction, so the decimals can be dropped
            // without losing anything.
            inteiro = moeda.Raw() % Currency::Escala == 0;
            if (inteiro && Opcoes.SuprimirDecimais)
                conteudo = QString::number(moeda.Trunc());
        } else {
            conteudo = FormatarNumeroPonto(real, casas);
            zero = real == 0;
            inteiro = real == static_cast<double>(static_cast<long long>(real));
            if (inteiro && Opcoes.SuprimirDecimais)
                conteudo = QString::number(static_cast<long long>(real));
        }
        if (convertido && Opcoes.DecimalChar != QLatin1Char('.'))
            conteudo.replace(QLatin1Char('.'), Opcoes.DecimalChar);
        // A zero counts as empty only in an optional field; a required one is written as "0.00"
        // and raises no missing-value alert.
        vazio = zero && ocorrencias == 0;
        // Zeros fill from the left: 1.5 as tcDe2 with a minimum of 6, raised to 7, becomes
        // "0001.50".
        if (conteudo.size() < min)
            conteudo = conteudo.rightJustified(min, QLatin1Char('0'));
    } else if (ehData(Tipo)) {
        const QDateTime dh = DataHoraDeValor(valor);
        const QDate d = dh.date();
        const QTime h = dh.time();
        // 1899-12-30 is what DataHoraDeValor returns when it cannot read a value, so that day
        // cannot be written as a real date.
        const bool semData = d == QDate(1899, 12, 30) || !d.isValid();
        switch (Tipo) {
        case tcDat: conteudo = d.toString(QStringLiteral("yyyy-MM-dd")); vazio = semData; break;
        case tcDatCFe: conteudo = d.toString(QStringLiteral("yyyyMMdd")); vazio = semData; break;
        case tcDatHor:
            conteudo = dh.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
            vazio = semData;
            break;
        case tcDatHorCFe: conteudo = dh.toString(QStringLiteral("yyyyMMddHHmmss")); vazio = semData; break;
        // Midnight counts as empty for the time-only types.
        case tcHor: conteudo = h.toString(QStringLiteral("HH:mm:ss")); vazio = h == QTime(0, 0); break;
        case tcHorCFe: conteudo = h.toString(QStringLiteral("HHmmss")); vazio = h == QTime(0, 0); break;
        case tcDatBol: conteudo = d.toString(QStringLiteral("ddMMyyyy")); vazio = semData; break;
        default: conteudo = d.toString(QStringLiteral("dd/MM/yyyy")); vazio = semData; break;
        }
    } else {
        switch (Tipo) {
        case tcInt:
        case tcInt64: {
            bool ok = false;
            qint64 n = 0;
            const int mt = valor.metaType().id();
            if (mt == QMetaType::Int || mt == QMetaType::LongLong || mt == QMetaType::UInt
                || mt == QMetaType::Short || mt == QMetaType::UShort) {
                n = valor.toLongLong(&ok);
            } else {
                // Other types go through text: a double of 5.0 reads as 5, while 5.5 becomes
                // "5,5", fails to parse and ends as 0.
                const QString s = aparar(TextoDoValor(valor));
                n = Tipo == tcInt ? s.toInt(&ok) : s.toLongLong(&ok);
            }
            // toInt() already refuses a text beyond 32 bits; this check covers values that arrived
            // as 64-bit integers.
            if (!ok || (Tipo == tcInt && (n > INT32_MAX || n < INT32_MIN)))
                n = 0;
            conteudo = QString::number(n);
            vazio = n == 0 && ocorrencias == 0;
            if (conteudo.size() < min)
                conteudo = conteudo.rightJustified(min, QLatin1Char('0'));
            break;
        }
        case tcBoolStr: {
            bool b = false;
            // Just "true", in any case, is true here. QVariant's own conversion would also accept
            // a text such as "N". vazio stays false in this branch, so false is written even in an
            // optional field.
            if (valor.metaType().id() == QMetaType::QString)
                b = valor.toString().trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
            else
                b = valor.toBool();
            conteudo = b ? QStringLiteral("true") : QStringLiteral("false");
            break;
        }
        case tcStrOrig:
            conteudo = TextoDoValor(valor);
            vazio = conteudo.isEmpty();
            break;
        case tcNumStr:
            conteudo = aparar(TextoDoValor(valor));
            // Emptiness is recorded before the zeros are added, so a missing code does not turn
            // into a row of zeros in the output.
            vazio = conteudo.isEmpty();
            if (conteudo.size() < min)
                conteudo = conteudo.rightJustified(min, QLatin1Char('0'));
            break;
        case tcEsp:
            conteudo = aparar(TextoDoValor(valor));
            vazio = conteudo.isEmpty();
            if (conteudo.isEmpty() || !SaoSoDigitos(conteudo))
                wAlerta(id, tag, Descricao, kConteudoInvalido);
            break;
        default:
            conteudo = aparar(TextoDoValor(valor));
            vazio = conteudo.isEmpty();
            break;
        }
    }

    QString msg;
    if (ocorrencias == 1 && vazio && min > 0)
        msg = kNenhumValor;
    else if (conteudo.size() >= 1 && conteudo.size() < min)
        msg = kMenor;
    // Comes last and replaces an earlier message, so a field gets at most one length alert.
    if (conteudo.size() > max)
        msg = kMaior;
    // The original value is added in brackets, before formatting and padding, to help find it in
    // the source data.
    if (!msg.isEmpty() && msg != kNenhumValor && !vazio)
        msg += QStringLiteral(" [") + TextoDoValor(valor) + QLatin1Char(']');
    wAlerta(id, tag, Descricao, msg);

    // The alerts are already recorded at this point, so a validation run reports the same problems
    // without writing the field.
    if (Opcoes.SomenteValidar || (vazio && m_semElementoVazio))
        return;
    gtCampo(tag, vazio ? QString() : conteudo);
    if (!atributo.isEmpty())
        atributo.prepend(QLatin1Char(' '));

    if (ocorrencias == 1 && vazio) {
        if (Opcoes.IdentarXML) {
            if (Opcoes.TagVaziaNoFormatoResumido)
                wTexto(identacao() + QLatin1Char('<') + tag + QLatin1String("/>\r\n"));
            else
                wTexto(identacao() + QLatin1Char('<') + tag + QLatin1String("></") + tag + QLatin1String(">\r\n"));
        } else if (Opcoes.TagVaziaNoFormatoResumido) {
            wTexto(QLatin1Char('<') + tag + atributo + QLatin1String("/>"));
        } else {
            wTexto(QLatin1Char('<') + tag + atributo + QLatin1String("></") + tag + QLatin1Char('>'));
        }
    } else if (ocorrencias == 1 || !vazio) {
        const QString texto = ParseTextoXML
            ? FiltrarTextoXML(Opcoes.RetirarEspacos, conteudo, Opcoes.RetirarAcentos, Opcoes.QuebraLinha, true)
            : conteudo;
        if (Opcoes.IdentarXML) {
            wTexto(identacao() + QLatin1Char('<') + tag + atributo + QLatin1Char('>') + texto + QLatin1String("</")
                   + tag + QLatin1String(">\r\n"));
        } else {
            QByteArray& out = ArquivoFormatoXML;
            out.append('<');
            anexarUtf8(out, tag);
            anexarUtf8(out, atributo);
            out.append('>');
            anexarUtf8(out, texto);
            out.append("</", 2);
            anexarUtf8(out, tag);
            out.append('>');
        }
    }
}

void TGerador::wCampoOpcionalNoEsquema(TpcnTipoCampo Tipo, const QString& ID, const QString& TAG, int min, int max,
                                       int ocorrencias, const QVariant& valor, const QString& Descricao)
{
    // The flag is read inside wCampo and holds for this one call. A required empty field still
    // raises its alert, but the empty element is not written.
    m_semElementoVazio = true;
    wCampo(Tipo, ID, TAG, min, max, ocorrencias, valor, Descricao);
    m_semElementoVazio = false;
}

// Chooses the element by the number of digits: 1 to 11 are written as CPF, while none or 12 and
// more are written as CNPJ. With PreencheZeros a lost leading zero is restored first, so ten
// digits are checked and written as eleven.
void TGerador::wCampoCNPJCPF(const QString& ID1, const QString& ID2, const QString& CNPJCPF,
                             bool obrigatorio, bool PreencheZeros)
{
    QString d = SomenteDigitos(CNPJCPF.trimmed());
    qsizetype n = d.size();
    const int occ = obrigatorio ? 1 : 0;
    if (n >= 1 && n <= 11) {
        if (PreencheZeros && n != 11) {
            d = d.rightJustified(11, QLatin1Char('0'));
            n = 11;
        }
        wCampo(tcStr, ID2, QStringLiteral("CPF"), 0, 11, occ, d);
        if (!ValidarCPF(d))
            wAlerta(ID2, QStringLiteral("CPF"), QStringLiteral("CPF"), kConteudoInvalido);
    } else {
        // An empty number is padded only when it is required; otherwise it stays empty and wCampo
        // leaves it out. left(14) cuts longer input to its first fourteen digits.
        if (PreencheZeros && n != 14 && (obrigatorio || n > 0)) {
            d = d.rightJustified(14, QLatin1Char('0')).left(14);
            n = 14;
        }
        wCampo(tcStr, ID1, QStringLiteral("CNPJ"), 0, 14, occ, d);
        if (n > 0 && !ValidarCNPJ(d))
            wAlerta(ID1, QStringLiteral("CNPJ"), QStringLiteral("CNPJ"), kConteudoInvalido);
    }
    // n holds the length after padding, so this alert is for lengths left uncorrected, such as 9
    // or 13 digits without PreencheZeros.
    if (n != 0 && n != 11 && n != 14)
        wAlerta(ID1 + QLatin1Char('-') + ID2, QStringLiteral("CNPJ-CPF"), QStringLiteral("CNPJ/CPF"), kConteudoInvalido);
}

void TGerador::wCampoCNPJ(const QString& ID, const QString& CNPJ, int cPais, bool obrigatorio)
{
    if (cPais == 1058) {
        const QString d = SomenteDigitos(CNPJ.trimmed());
        wCampo(tcEsp, ID, QStringLiteral("CNPJ"), 14, 14, obrigatorio ? 1 : 0, d, QStringLiteral("CNPJ(MF)"));
        if (!ValidarCNPJ(d))
            wAlerta(ID, QStringLiteral("CNPJ"), QStringLiteral("CNPJ(MF)"), kConteudoInvalido);
    } else {
        // With another country code the number is ignored and an empty element is written, even
        // when obrigatorio is false. The minimum of 0 keeps wCampo from raising an alert for it.
        wCampo(tcStr, ID, QStringLiteral("CNPJ"), 0, 0, 1, QString());
    }
}

void TGerador::wCampoCPF(const QString& ID, const QString& CPF, int cPais, bool obrigatorio)
{
    if (cPais == 1058) {
        const QString d = SomenteDigitos(CPF.trimmed());
        wCampo(tcEsp, ID, QStringLiteral("CPF"), 11, 11, obrigatorio ? 1 : 0, d, QStringLiteral("CPF"));
        if (!ValidarCPF(d))
            wAlerta(ID, QStringLiteral("CPF"), QStringLiteral("CPF"), kConteudoInvalido);
    } else {
        wCampo(tcStr, ID, QStringLiteral("CPF"), 0, 0, 1, QString());
    }
}

// Replaces an existing file and returns false when it cannot be opened. The XML buffer already
// holds UTF-8, while the text format is encoded here.
bool TGerador::SalvarArquivo(const QString& CaminhoArquivo, TpcnFormatoGravacao FormatoGravacao)
{
    QFile f(CaminhoArquivo);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray dados = FormatoGravacao == fgXML ? ArquivoFormatoXML : ArquivoFormatoTXT.toUtf8();
    f.write(dados);
    // The file ends with a line break that is not in the buffer, so its bytes differ from
    // ArquivoFormatoXML.
    f.write("\r\n");
    return true;
}

void TGerador::gtNivel(const QString& ID) { IDNivel = ID.toUpper(); }

void TGerador::gtCampo(const QString&, const QString&) {}

void TGerador::gtAjustarRegistros(const QString&) {}
