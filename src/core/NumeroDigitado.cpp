/*
 * Reads a number typed by a person and sorts it into valid, empty, invalid or ambiguous.
 * LerNumeroDigitado strips the currency mark and sign, uses the count of commas and points to
 * split whole part from decimals, and lets Currency do the final parse. The other functions build
 * on that result: one words the refusal, one returns normal text or throws, and one formats a
 * value so that it can be read back.
 */
#include "NumeroDigitado.h"

#include <QStringList>

namespace {

// True for empty text as well, which is what lets ",5" and "5," through; LerNumeroDigitado rejects
// the case where both parts are empty.
bool SoAlgarismos(QStringView s)
{
    for (QChar c : s)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

bool TemDigitoNaoZero(QStringView s)
{
    for (QChar c : s)
        if (c >= u'1' && c <= u'9')
            return true;
    return false;
}

// "1.500.000": a first group of 1 to 3 digits, then groups of exactly 3, split by points.
bool GruposDeMilhar(const QString& s)
{
    const QStringList grupos = s.split(u'.');
    if (grupos.size() < 2 || grupos.front().isEmpty() || grupos.front().size() > 3)
        return false;
    for (qsizetype i = 0; i < grupos.size(); ++i)
        if (!SoAlgarismos(grupos[i]) || (i > 0 && grupos[i].size() != 3))
            return false;
    return true;
}

} // namespace

TNumeroDigitado LerNumeroDigitado(QStringView texto)
{
    TNumeroDigitado r;
    QString t = texto.trimmed().toString();
    if (t.startsWith(u"R$"))
        t = t.mid(2).trimmed();
    // The result starts as Vazio, so blank text and a lone "R$" both count as empty.
    if (t.isEmpty())
        return r;
    // From here on, each early return means invalid unless the branch has set Ambiguo.
    r.Leitura = TLeituraNumero::Invalido;
    QString sinal;
    // The sign is looked for after "R$" is removed: "R$ -5" is read, "-R$ 5" is invalid. A plus is
    // dropped.
    if (t[0] == u'-' || t[0] == u'+') {
        if (t[0] == u'-')
            sinal = QStringLiteral("-");
        t = t.mid(1);
    }
    const qsizetype virgulas = t.count(u',');
    const qsizetype pontos = t.count(u'.');
    QString inteiro;
    QString fracao;
    if (virgulas > 1)
        return r;
    if (virgulas == 1) {
        const qsizetype v = t.indexOf(u',');
        inteiro = t.left(v);
        fracao = t.mid(v + 1);
        // "1.500,25" becomes 1500 and 25. In "1,500.25" the part before the comma is just "1",
        // which has no groups, so the text is invalid.
        if (pontos > 0) {
            // Brazilian text: the points only group the integer part's thousands
            if (!GruposDeMilhar(inteiro))
                return r;
            inteiro.remove(u'.');
        }
    } else if (pontos > 1) {
        // thousands groups without the comma: read as such only silently, so refused
        if (GruposDeMilhar(t))
            r.Leitura = TLeituraNumero::Ambiguo;
        return r;
    } else if (pontos == 1) {
        const qsizetype p = t.indexOf(u'.');
        inteiro = t.left(p);
        fracao = t.mid(p + 1);
        // "1.500" is ambiguous, but "0.250" and ".500" are valid because a zero or missing whole
        // part cannot be a thousands group.
        if (SoAlgarismos(inteiro) && SoAlgarismos(fracao) && fracao.size() == 3 && TemDigitoNaoZero(inteiro)) {
            r.Leitura = TLeituraNumero::Ambiguo;
            return r;
        }
    } else {
        inteiro = t;
    }
    if (!SoAlgarismos(inteiro) || !SoAlgarismos(fracao) || (inteiro.isEmpty() && fracao.isEmpty()))
        return r;
    Currency c;
    // Currency takes a point, so ",5" is parsed as "0.5".
    const QString normal = sinal + (inteiro.isEmpty() ? QStringLiteral("0") : inteiro)
        + (fracao.isEmpty() ? QString() : QLatin1Char('.') + fracao);
    if (!Currency::TryParseXml(normal, c))
        return r;
    r.Leitura = TLeituraNumero::Valido;
    r.Valor = c;
    // Built from the typed digits rather than the parsed value, so "2,50" keeps its last zero.
    r.Normal = sinal + (inteiro.isEmpty() ? QStringLiteral("0") : inteiro)
        + (fracao.isEmpty() ? QString() : QLatin1Char(',') + fracao);
    return r;
}

QString MensagemNumeroDigitado(const TNumeroDigitado& n, const QString& texto, const QString& campo)
{
    const QString no = campo.isEmpty() ? QString() : QStringLiteral(" no campo %1").arg(campo);
    const QString t = texto.trimmed();
    switch (n.Leitura) {
    case TLeituraNumero::Valido:
        return QString();
    case TLeituraNumero::Vazio:
        return QStringLiteral("Informe um valor%1.").arg(no);
    case TLeituraNumero::Ambiguo:
        return QStringLiteral("O valor '%1' digitado%2 pode ser lido de duas formas. Use a vírgula para os "
                              "decimais (ex.: 1,5) e escreva milhares sem ponto (1500) ou com a vírgula "
                              "(1.500,00).")
            .arg(t, no);
    case TLeituraNumero::Invalido:
        break;
    }
    return QStringLiteral("O valor '%1' digitado%2 não é um número válido.").arg(t, no);
}

QString TextoNumeroDigitavel(Currency valor)
{
    // The comma matters for reading back: "1.125" would be refused as ambiguous, "1,125" is not.
    return valor.ToXml(-1).replace(u'.', u',');
}

QString TextoNumericoDigitado(const QString& texto, const QString& campo)
{
    const TNumeroDigitado n = LerNumeroDigitado(texto);
    if (n.Ok())
        return n.Normal;
    // Only ambiguity throws; empty and invalid texts go back to the caller unchanged.
    if (n.Leitura == TLeituraNumero::Ambiguo)
        throw ENumeroDigitado(MensagemNumeroDigitado(n, texto, campo));
    return texto;
}
