/*
 * Keeps the table of allowed ranges by table and column and checks typed numbers against it.
 * LimiteDoCampo finds the entry, ConferirLimite turns a misfit into a message, and FaixaDoLimite
 * words the range used in most of those messages. TextoNumericoDigitado joins this to the reading
 * rule: the text is parsed first and the bound applied only to a valid number. Bounds are stored
 * as plain text and parsed to Currency when needed.
 */
#include "LimitesDosNumeros.h"

#include "NumeroDigitado.h"

namespace {

// percentage, day of the month, money (counted, paid: from 0, to its cents; moved: above 0, to its
// cents), quantity, unit price
constexpr TLimiteNumero Percentual(const char* t, const char* c) { return {t, c, "0", true, "100", 2}; }
constexpr TLimiteNumero Dinheiro(const char* t, const char* c) { return {t, c, "0", true, nullptr, 2}; }
constexpr TLimiteNumero Movido(const char* t, const char* c) { return {t, c, "0", false, nullptr, 2}; }
constexpr TLimiteNumero Quantidade(const char* t, const char* c) { return {t, c, "0", false, nullptr, 4}; }
constexpr TLimiteNumero Unitario(const char* t, const char* c) { return {t, c, "0", true, nullptr, 4}; }

// The day of the month is written out in full because no helper above has its range of 1 to 31
// with no decimals.
const QList<TLimiteNumero> kLimites = {
    Percentual("FIN_CTARECEBER", "DESCONTO"),
    Percentual("FIN_CTARECEBER", "DESPESAS_JUROS"),
    Dinheiro("FIN_CTARECEBER", "DESPESAS_MULTA"),
    Dinheiro("FIN_CTARECEBER", "DESPESAS_CARTORIO"),
    Dinheiro("FIN_CTARECEBER", "DESPESAS_BOLETO"),
    Dinheiro("FIN_CTARECEBER", "VALOR_PAGO"),
    Percentual("FIN_CTAPAGAR", "DESCONTO"),
    Percentual("FIN_CTAPAGAR", "DESPESAS_JUROS"),
    Dinheiro("FIN_CTAPAGAR", "DESPESAS_MULTA"),
    Dinheiro("FIN_CTAPAGAR", "DESPESAS_CARTORIO"),
    Dinheiro("FIN_CTAPAGAR", "DESPESAS_BOLETO"),
    Dinheiro("FIN_CTAPAGAR", "VALOR_PAGO"),
    Percentual("CAD_FORMAPAGTO", "ACRESCIMO"),
    Percentual("CAD_FORMAPAGTO", "DESCONTO"),
    Dinheiro("CAD_FORMAPAGTO", "PARCELAMINIMA"),
    {"CAD_FORMAPAGTO", "VENCIMENTO_DIA", "1", true, "31", 0},
    Quantidade("PEDIDOS_ITENS", "QTDE"),
    Unitario("PEDIDOS_ITENS", "VLR_UNIT"),
    Percentual("PEDIDOS_ITENS", "DESCONTO"),
    Quantidade("VENDAS_ITENS", "QUANTIDADE"),
    Unitario("VENDAS_ITENS", "VLR_UNIT"),
    Percentual("VENDAS_ITENS", "DESCONTO"),
    Dinheiro("COFRE_MOVIMENTO", "VL_CREDITO"),
    Movido("COFRE_MOVIMENTO", "VL_DEBITO"),
};

// Goes through Currency so that a bound is worded in the same comma form a person types.
QString Numero(const char* t) { return TextoNumeroDigitavel(Currency::ParseXml(QString::fromLatin1(t))); }

} // namespace

const QList<TLimiteNumero>& LimitesDosNumeros() { return kLimites; }

// The pointer leads into the constant table: callers must not free it.
const TLimiteNumero* LimiteDoCampo(const QString& tabela, const QString& coluna)
{
    for (const TLimiteNumero& l : kLimites)
        if (tabela.compare(QLatin1String(l.Tabela), Qt::CaseInsensitive) == 0 &&
            coluna.compare(QLatin1String(l.Coluna), Qt::CaseInsensitive) == 0)
            return &l;
    return nullptr;
}

QString FaixaDoLimite(const TLimiteNumero& l)
{
    // This wording does not say whether the minimum itself is allowed; in the table every entry
    // with a maximum includes its minimum.
    if (l.Minimo && l.Maximo)
        return QStringLiteral("de %1 a %2").arg(Numero(l.Minimo), Numero(l.Maximo));
    if (l.Minimo)
        return (l.MinimoIncluso ? QStringLiteral("a partir de %1") : QStringLiteral("maior que %1")).arg(Numero(l.Minimo));
    if (l.Maximo)
        return QStringLiteral("até %1").arg(Numero(l.Maximo));
    return QString();
}

QString ConferirLimite(const TLimiteNumero& l, Currency valor, const QString& campo)
{
    const QString nome = campo.isEmpty() ? QString::fromLatin1(l.Coluna) : campo;
    // A zero shows the difference: in a Dinheiro column 0 < 0 is false and it passes, in a Movido
    // column 0 <= 0 is true and it is refused.
    const bool abaixo = l.Minimo && (l.MinimoIncluso ? valor < Currency::ParseXml(QString::fromLatin1(l.Minimo))
                                                     : valor <= Currency::ParseXml(QString::fromLatin1(l.Minimo)));
    const bool acima = l.Maximo && valor > Currency::ParseXml(QString::fromLatin1(l.Maximo));
    // A negative value where zero is the lowest allowed gets a message of its own: -5 in a
    // Percentual column is told that negatives are not accepted and the range is "de 0 a 100".
    if (abaixo && valor < Currency() && l.MinimoIncluso && Currency::ParseXml(QString::fromLatin1(l.Minimo)).IsZero())
        return QStringLiteral("O campo \"%1\" não aceita valor negativo (aceita valores %2).").arg(nome, FaixaDoLimite(l));
    if (abaixo || acima)
        return QStringLiteral("O campo \"%1\" não aceita %3: aceita valores %2.").arg(nome, FaixaDoLimite(l), TextoNumeroDigitavel(valor));
    // Rounding to the allowed decimals changes the value only when it has more of them: with 2,
    // 10.50 stays equal and passes, while 10.505 differs and is refused. The range is tested
    // first, so a value wrong in both ways gets the range message.
    if (valor.Arredondar(l.Casas) != valor)
        return l.Casas == 0 ? QStringLiteral("O campo \"%1\" não aceita %3: aceita só números inteiros, %2.")
                                  .arg(nome, FaixaDoLimite(l), TextoNumeroDigitavel(valor))
                            : QStringLiteral("O campo \"%1\" não aceita %3: aceita até %2 casas decimais.")
                                  .arg(nome)
                                  .arg(l.Casas)
                                  .arg(TextoNumeroDigitavel(valor));
    return QString();
}

QString TextoNumericoDigitado(const QString& texto, const QString& campo, const TLimiteNumero* limite)
{
    // The shorter overload throws for ambiguous text before any bound is looked at. It returns
    // only text, so the number is read again for its value.
    const QString normal = TextoNumericoDigitado(texto, campo);
    const TNumeroDigitado n = LerNumeroDigitado(texto);
    // With a null limit, or text that is empty or invalid, the result is just what the shorter
    // overload gave.
    if (limite && n.Ok())
        if (const QString motivo = ConferirLimite(*limite, n.Valor, campo); !motivo.isEmpty())
            throw ENumeroDigitado(motivo);
    return normal;
}
