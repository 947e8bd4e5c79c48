#include "CrvExtenso.h"

#include <QStringList>

namespace {

const char* const kUnidades[] = {"", "um", "dois", "três", "quatro", "cinco", "seis", "sete", "oito", "nove",
                                 "dez", "onze", "doze", "treze", "quatorze", "quinze", "dezesseis", "dezessete",
                                 "dezoito", "dezenove"};
const char* const kDezenas[] = {"", "", "vinte", "trinta", "quarenta", "cinquenta", "sessenta", "setenta",
                                "oitenta", "noventa"};
const char* const kCentenas[] = {"", "cento", "duzentos", "trezentos", "quatrocentos", "quinhentos", "seiscentos",
                                 "setecentos", "oitocentos", "novecentos"};

QString U(const char* s) { return QString::fromUtf8(s); }

// 1..999 in words.
QString Centena(int n)
{
    if (n == 100)
        return QStringLiteral("cem");
    QStringList partes;
    if (n >= 100)
        partes << U(kCentenas[n / 100]);
    const int resto = n % 100;
    if (resto >= 20) {
        partes << U(kDezenas[resto / 10]);
        if (resto % 10)
            partes << U(kUnidades[resto % 10]);
    } else if (resto > 0) {
        partes << U(kUnidades[resto]);
    }
    return partes.join(QStringLiteral(" e "));
}

// A whole number in words (up to the billions).
QString Inteiro(qint64 n)
{
    if (n == 0)
        return QStringLiteral("zero");
    struct Grupo { qint64 valor; const char* singular; const char* plural; };
    const Grupo grupos[] = {{1000000000LL, "bilhão", "bilhões"}, {1000000LL, "milhão", "milhões"}, {1000LL, "mil", "mil"}};
    QStringList partes;
    int ultimoGrupo = 0; // the value (1..999) of the last group written
    qint64 resto = n;
    for (const Grupo& g : grupos) {
        const int q = int(resto / g.valor);
        if (q == 0)
            continue;
        resto %= g.valor;
        ultimoGrupo = q;
        if (g.valor == 1000 && q == 1)
            partes << QStringLiteral("mil");
        else
            partes << Centena(q) + QLatin1Char(' ') + U(q == 1 ? g.singular : g.plural);
    }
    if (resto > 0) {
        ultimoGrupo = int(resto);
        partes << Centena(int(resto));
    }
    // Between classes the "e" goes only before the last one, and only when that class is below a
    // hundred or a round hundred ("mil e quinhentos", "um milhão e mil", "dois milhões e
    // quinhentos mil", but "mil duzentos e trinta e quatro"): Celso Cunha and Lindley Cintra,
    // Nova Gramática do Português Contemporâneo, chapter "Numerais" (the conjunction between
    // thousands and hundreds), the same rule carried to every class.
    QString texto;
    for (int i = 0; i < partes.size(); ++i) {
        if (i > 0) {
            const bool ultimo = i == partes.size() - 1;
            texto += ultimo && (ultimoGrupo < 100 || ultimoGrupo % 100 == 0) ? QStringLiteral(" e ")
                                                                            : QStringLiteral(" ");
        }
        texto += partes[i];
    }
    return texto;
}

} // namespace

QString ValorPorExtenso(Currency valor)
{
    qint64 centavosTotal = valor.Arredondar(2, Currency::Arredondamento::MeioLongeDoZero).Raw() / 100;
    if (centavosTotal < 0)
        centavosTotal = -centavosTotal;
    const qint64 reais = centavosTotal / 100;
    const int centavos = int(centavosTotal % 100);
    QString texto;
    if (reais > 0 || centavos == 0) {
        texto = Inteiro(reais);
        // "um milhão de reais": whole millions and billions take "de"
        if (reais >= 1000000 && reais % 1000000 == 0)
            texto += QStringLiteral(" de");
        texto += reais == 1 ? QStringLiteral(" real") : QStringLiteral(" reais");
    }
    if (centavos > 0) {
        if (!texto.isEmpty())
            texto += QStringLiteral(" e ");
        texto += Centena(centavos) + (centavos == 1 ? QStringLiteral(" centavo") : QStringLiteral(" centavos"));
    }
    return texto;
}

QString NomeMes(int mes)
{
    static const char* const nomes[] = {"Janeiro", "Fevereiro", "Março", "Abril", "Maio", "Junho", "Julho",
                                        "Agosto", "Setembro", "Outubro", "Novembro", "Dezembro"};
    return mes >= 1 && mes <= 12 ? QString::fromUtf8(nomes[mes - 1]) : QString();
}
