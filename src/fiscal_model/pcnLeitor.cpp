#include "pcnLeitor.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QStringDecoder>
#include <QTime>

#include "CrvException.h"
#include "CrvUtil.h"
#include "TextCodec.h"

namespace {

QByteArray tagTexto(const QString& s) { return s.trimmed().toUtf8(); }

QByteArray aparaFimControle(QByteArray s)
{
    qsizetype j = s.size();
    while (j > 0 && static_cast<unsigned char>(s[j - 1]) <= 32)
        --j;
    s.truncate(j);
    return s;
}

// Position of the closing tag of `fim` in `s` from `de`, and its length.
qsizetype acharFechamento(const QByteArray& s, const QByteArray& fim, qsizetype de, qsizetype& tamanho)
{
    QByteArray t = "</" + fim + ">";
    qsizetype p = s.indexOf(t, de);
    if (p < 0) {
        t = "</" + fim + ":";
        p = s.indexOf(t, de);
    }
    tamanho = t.size();
    return p;
}

int parteNumerica(const QString& conteudo, int inicio, int tamanho, const QString& tag)
{
    // inicio is 1-based, as the layouts count characters
    const QString parte = conteudo.mid(inicio - 1, tamanho);
    bool ok = false;
    const int v = parte.toInt(&ok);
    if (!ok)
        throw ECrvException(QStringLiteral("'%1' não é um valor numérico válido (tag <%2>)").arg(parte, tag));
    return v;
}

int parteOpcional(const QString& conteudo, int inicio, int tamanho, const QString& tag)
{
    const QString parte = conteudo.mid(inicio - 1, tamanho);
    if (parte.trimmed().isEmpty())
        return 0;
    return parteNumerica(conteudo, inicio, tamanho, tag);
}

TDateTime montar(int ano, int mes, int dia, int hora, int minuto, int segundo, const QString& tag)
{
    const QDate d(ano, mes, dia);
    const QTime h(hora, minuto, segundo);
    if (!d.isValid() || !h.isValid())
        throw ECrvException(QStringLiteral("Data ou hora inválida na tag <%1>").arg(tag));
    return ParaTDateTime(QDateTime(d, h));
}

TDateTime montarHora(int hora, int minuto, int segundo, const QString& tag)
{
    const QTime h(hora, minuto, segundo);
    if (!h.isValid())
        throw ECrvException(QStringLiteral("Hora inválida na tag <%1>").arg(tag));
    return h.msecsSinceStartOfDay() / 86400000.0;
}

double lerDecimal(QString c, int casas, bool inteiroComoTexto)
{
    if (c.isEmpty())
        return 0;
    if (inteiroComoTexto) {
        QString d = c.rightJustified(casas, QLatin1Char('0'));
        d.insert(d.size() - casas, QLatin1Char('.'));
        bool ok = false;
        const double v = d.toDouble(&ok);
        return ok ? v : 0;
    }
    c.replace(QLatin1Char(','), QLatin1Char('.'));
    const qsizetype ultimo = c.lastIndexOf(QLatin1Char('.'));
    if (ultimo >= 0) {
        QString antes = c.left(ultimo);
        antes.remove(QLatin1Char('.'));
        c = antes + c.mid(ultimo);
    }
    bool ok = false;
    const double v = c.toDouble(&ok);
    return ok ? v : 0;
}

} // namespace

TLeitor::TLeitor()
{
    for (int i = 0; i <= 10; ++i)
        Nivel.append(QByteArray());
}

bool TLeitor::CarregarArquivo(const QString& CaminhoArquivo)
{
    QFile f(CaminhoArquivo);
    if (!f.open(QIODevice::ReadOnly))
        throw ECrvException(QStringLiteral("Não foi possível abrir o arquivo \"%1\"").arg(CaminhoArquivo));
    QByteArray dados = f.readAll();
    if (dados.startsWith("\xEF\xBB\xBF"))
        dados.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString texto = utf8.decode(dados);
    if (utf8.hasError())
        texto = DeWin1252(dados);
    texto.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    texto.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (!texto.isEmpty() && !texto.endsWith(QLatin1Char('\n')))
        texto += QLatin1Char('\n');
    texto.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    Arquivo = texto.toUtf8();
    return true;
}

QByteArray TLeitor::rExtrai(int nivel, const QString& TagInicio, const QString& TagFim, int item)
{
    if (nivel < 1 || nivel > 10)
        throw ECrvException(QStringLiteral("Índice de lista fora dos limites (%1)").arg(nivel));
    Nivel[0] = Arquivo;
    const QByteArray inicio = tagTexto(TagInicio);
    QByteArray fim = tagTexto(TagFim);
    if (fim.isEmpty())
        fim = inicio;

    QByteArray s = Nivel[nivel - 1];
    Grupo.clear();
    qsizetype tam = 0;

    for (int i = 1; i < item; ++i) {
        const qsizetype p = acharFechamento(s, fim, 0, tam);
        s = p >= 0 ? s.mid(p + tam) : s.mid(tam);
    }

    qsizetype p = acharFechamento(s, fim, 0, tam);
    if (p < 0)
        return QByteArray();
    s.truncate(p + tam);

    qsizetype ini = s.indexOf("<" + inicio + ">");
    if (ini < 0)
        ini = s.indexOf("<" + inicio + " ");
    if (ini < 0)
        ini = s.indexOf("<" + inicio + ":");
    if (ini < 0)
        return QByteArray();

    p = acharFechamento(s, fim, ini, tam);
    if (p < 0)
        return QByteArray();
    const QByteArray resultado = aparaFimControle(s.mid(ini, p + tam - ini));
    Nivel[nivel] = resultado;
    Grupo = resultado;
    return resultado;
}

QVariant TLeitor::rCampo(TpcnTipoCampo Tipo, const QString& TAG, const QString& TAGparada)
{
    const QByteArray tag = tagTexto(TAG).toUpper();
    const QByteArray grupoMaiusculo = Grupo.toUpper();
    const QByteArray abre = "<" + tag + ">";
    const QByteArray fecha = "</" + tag + ">";

    const qsizetype inicio = grupoMaiusculo.indexOf(abre);
    qsizetype parada;
    if (!TAGparada.trimmed().isEmpty()) {
        parada = grupoMaiusculo.indexOf("<" + tagTexto(TAGparada).toUpper() + ">");
        if (parada < 0)
            parada = inicio;
    } else {
        parada = grupoMaiusculo.indexOf(fecha);
    }

    QByteArray bruto;
    if (!(inicio > parada)) {
        qsizetype de;
        if (inicio >= 0)
            de = inicio + abre.size();
        else
            de = parada >= 0 ? grupoMaiusculo.lastIndexOf('>', parada - 1) + 1 : 0;
        const qsizetype ate = grupoMaiusculo.indexOf(fecha);
        if (ate >= 0 && ate >= de && (inicio >= 0 || parada >= 0))
            bruto = Grupo.mid(de, ate - de).trimmed();
    }
    const QString conteudo = QString::fromUtf8(bruto);
    const QString tagNome = QString::fromUtf8(tag);

    switch (Tipo) {
    case tcStr:
        return DesescaparXml(conteudo);
    case tcEsp:
        return conteudo;
    case tcInt:
    case tcInt64: {
        if (conteudo.isEmpty())
            return Tipo == tcInt ? QVariant(0) : QVariant(qint64(0));
        const QString d = SomenteDigitos(conteudo);
        bool ok = false;
        if (Tipo == tcInt) {
            const int v = d.toInt(&ok);
            return ok ? v : 0;
        }
        const qint64 v = d.toLongLong(&ok);
        return ok ? v : qint64(0);
    }
    case tcDe2: return lerDecimal(conteudo, 2, FloatIsIntString);
    case tcDe3: return lerDecimal(conteudo, 3, FloatIsIntString);
    case tcDe4: return lerDecimal(conteudo, 4, FloatIsIntString);
    case tcDe5: return lerDecimal(conteudo, 5, FloatIsIntString);
    case tcDe6: return lerDecimal(conteudo, 6, FloatIsIntString);
    case tcDe7: return lerDecimal(conteudo, 7, FloatIsIntString);
    case tcDe8: return lerDecimal(conteudo, 8, FloatIsIntString);
    case tcDe10: return lerDecimal(conteudo, 10, FloatIsIntString);
    case tcBoolStr:
    case tcStrOrig:
    case tcNumStr:
    case tcDe1:
        throw ECrvException(QStringLiteral("Tag <") + tagNome + QStringLiteral("> com conteúdo inválido. ") + conteudo);
    default:
        break;
    }

    if (conteudo.isEmpty())
        return 0.0;
    const QString& c = conteudo;
    const QString& t = tagNome;
    switch (Tipo) {
    case tcDat:
        return montar(parteNumerica(c, 1, 4, t), parteNumerica(c, 6, 2, t), parteNumerica(c, 9, 2, t), 0, 0, 0, t);
    case tcDatCFe:
        return montar(parteNumerica(c, 1, 4, t), parteNumerica(c, 5, 2, t), parteNumerica(c, 7, 2, t), 0, 0, 0, t);
    case tcDatVcto:
        return montar(parteNumerica(c, 7, 4, t), parteNumerica(c, 4, 2, t), parteNumerica(c, 1, 2, t), 0, 0, 0, t);
    case tcDatBol:
        return montar(parteNumerica(c, 5, 4, t), parteNumerica(c, 3, 2, t), parteNumerica(c, 1, 2, t), 0, 0, 0, t);
    case tcDatHor: {
        auto segundo = [&](int pos) {
            bool ok = false;
            const int s = c.mid(pos - 1, 2).toInt(&ok);
            return ok ? s : 0;
        };
        if (c.contains(QLatin1Char('/'))) {
            const int ano = parteNumerica(c, 7, 4, t), mes = parteNumerica(c, 4, 2, t), dia = parteNumerica(c, 1, 2, t);
            const QChar onze = c.size() >= 11 ? c[10] : QChar();
            if (onze == QLatin1Char('T') || onze == QLatin1Char(' '))
                return montar(ano, mes, dia, parteOpcional(c, 12, 2, t), parteOpcional(c, 15, 2, t), segundo(18), t);
            return montar(ano, mes, dia, parteOpcional(c, 11, 2, t), parteOpcional(c, 14, 2, t), segundo(17), t);
        }
        return montar(parteNumerica(c, 1, 4, t), parteNumerica(c, 6, 2, t), parteNumerica(c, 9, 2, t),
                      parteOpcional(c, 12, 2, t), parteOpcional(c, 15, 2, t), segundo(18), t);
    }
    case tcDatHorCFe:
        return montar(parteNumerica(c, 1, 4, t), parteNumerica(c, 5, 2, t), parteNumerica(c, 7, 2, t),
                      parteNumerica(c, 9, 2, t), parteNumerica(c, 11, 2, t), parteNumerica(c, 13, 2, t), t);
    case tcHor:
        return montarHora(parteNumerica(c, 1, 2, t), parteNumerica(c, 4, 2, t), parteNumerica(c, 7, 2, t), t);
    case tcHorCFe:
        return montarHora(parteNumerica(c, 1, 2, t), parteNumerica(c, 3, 2, t), parteNumerica(c, 5, 2, t), t);
    default:
        return conteudo;
    }
}

QString TLeitor::rCampoCNPJCPF(const QString& TAGparada)
{
    QString r = rCampo(tcStr, QStringLiteral("CNPJ"), TAGparada).toString();
    if (r.trimmed().isEmpty())
        r = rCampo(tcStr, QStringLiteral("CPF"), TAGparada).toString();
    return r;
}

QString TLeitor::rAtributo(const QString& Atributo, const QString& Tag)
{
    const QByteArray atributo = Atributo.trimmed().toUtf8();
    if (atributo.isEmpty())
        return QString();
    const qsizetype t = Tag.isEmpty() ? -1 : Grupo.indexOf(Tag.toUtf8());

    QByteArray nome;
    auto procurar = [&](qsizetype de) -> qsizetype {
        if (atributo.endsWith('=')) {
            nome = atributo;
            return Grupo.indexOf(nome, de);
        }
        nome = atributo + "=";
        qsizetype p = Grupo.indexOf(nome, de);
        if (p < 0) {
            nome = atributo + " ";
            p = Grupo.indexOf(nome, de);
        }
        return p;
    };
    qsizetype a = procurar(0);
    if (t >= 0 && a < t)
        a = procurar(t);
    if (a < 0)
        return QString();

    const QByteArray resto = Grupo.mid(a + nome.size()).trimmed();
    const qsizetype aspas = resto.indexOf('"');
    const qsizetype apostrofo = resto.indexOf('\'');
    qsizetype q;
    char marca;
    if (apostrofo >= 0 && (aspas < 0 || apostrofo < aspas)) {
        q = apostrofo;
        marca = '\'';
    } else {
        q = aspas;
        marca = '"';
    }
    if (q < 0)
        return QString();
    const qsizetype q2 = resto.indexOf(marca, q + 1);
    if (q2 < 0)
        return QString();
    const QString valor = QString::fromUtf8(resto.mid(q + 1, q2 - q - 1));
    if (valor.contains(QLatin1String("<![CDATA[")))
        return valor;
    return DesescaparXml(valor);
}

int TLeitor::PosLast(const QByteArray& SubStr, const QByteArray& S)
{
    if (SubStr.isEmpty())
        return 0;
    qsizetype ultimo = -1;
    qsizetype p = S.indexOf(SubStr);
    while (p >= 0) {
        ultimo = p;
        p = S.indexOf(SubStr, p + 1);
    }
    return static_cast<int>(ultimo + 1);
}

void TLeitor::GroupStore() { Group.append(Grupo); }

void TLeitor::GroupRestore(bool ARemoveLast)
{
    if (Group.isEmpty()) {
        Grupo = Arquivo;
        return;
    }
    Grupo = Group.last();
    if (ARemoveLast)
        Group.removeLast();
}
