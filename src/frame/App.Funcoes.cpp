/*
 * Independent helpers for the screens: text and date conversion, exact percentages and
 * instalments, batch numbers, a connection probe and column alignment. Money is worked on as whole
 * ten-thousandths, so percentages are exact until the final rounding. Input that does not convert
 * generally ends in a fixed fallback such as today, 0 or an empty text, and not in an exception,
 * so a caller cannot tell a fallback from a real value.
 */
#include "App.Funcoes.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QLocale>
#include <QRegularExpression>
#include <QTcpSocket>
#include <algorithm>
#include <cmath>

#include "CaravoRoot.h"
#include "CrvQuery.h"
#include "CrvUtil.h"
#include "IniFile.h"
#include "RegistroClasses.h"

#ifndef CARAVO_VERSAO
#define CARAVO_VERSAO "1.0.0"
#endif

namespace {

// Applies to the connection and again to the disconnection, and both waits block the calling
// thread.
constexpr int kEsperaInternetMs = 1000;

// valor x (1 +/- percentual / 100) on raw ten-thousandths: (v * 10^6 +/- v * p) / 10^6.
Currency aplicarPercentual(Currency valor, Currency percentual, int sinal)
{
    if (percentual.Raw() <= 0)
        return valor;
    // The product is widened to 128 bits because two raw values multiplied can pass 64. For 200.00
    // less 10%: 2000000 x 1000000 - 2000000 x 100000, over 1000000, gives 1800000, which is
    // 180.00.
    const __int128 v = valor.Raw();
    return Currency::DeFracao(v * 1000000 + sinal * v * percentual.Raw(), 1000000);
}

} // namespace

bool ApenasDigitos(const QString& texto)
{
    return SaoSoDigitos(texto);
}

QString SubstituirTexto(const QString& texto, const QString& busca, const QString& troca)
{
    // QString::replace finds an empty search text at every position and would insert `troca`
    // throughout.
    if (busca.isEmpty())
        return texto;
    return QString(texto).replace(busca, troca);
}

QString ZerosEsquerda(const QString& texto, int tamanho)
{
    return PadEsquerda(texto, tamanho, QLatin1Char('0'));
}

QString FormatarCPFCNPJ(const QString& texto)
{
    // Any mask already present is dropped first, so formatting a formatted number gives the same
    // text: "12345678901" and "123.456.789-01" both end as the latter.
    const QString d = SomenteDigitos(texto);
    if (d.size() == 11)
        return QStringLiteral("%1.%2.%3-%4").arg(d.mid(0, 3), d.mid(3, 3), d.mid(6, 3), d.mid(9, 2));
    if (d.size() == 14)
        return QStringLiteral("%1.%2.%3/%4-%5").arg(d.mid(0, 2), d.mid(2, 3), d.mid(5, 3), d.mid(8, 4), d.mid(12, 2));
    if (d.size() > 15)
        return QStringLiteral("0");
    return QString();
}

QString ValidarData(const QString& texto)
{
    static const QRegularExpression re(QStringLiteral("^\\s*(\\d{1,2})/(\\d{1,2})(?:/(\\d{1,4}))?\\s*$"));
    const QDate hoje = QDate::currentDate();
    QDate data;
    const QRegularExpressionMatch m = re.match(texto);
    if (m.hasMatch()) {
        int ano = hoje.year();
        const QString sAno = m.captured(3);
        if (!sAno.isEmpty()) {
            ano = sAno.toInt();
            if (sAno.size() <= 2) {
                // Two-digit years fall within the 50 years before today and the ones after.
                ano += hoje.year() / 100 * 100;
                if (ano < hoje.year() - 50)
                    ano += 100;
            }
        }
        data = QDate(ano, m.captured(2).toInt(), m.captured(1).toInt());
    }
    // Covers both a text that did not match and a match that is no real day: "31/02" passes the
    // expression but gives an invalid QDate.
    if (!data.isValid())
        data = hoje;
    return data.toString(QStringLiteral("dd/MM/yyyy"));
}

Currency DescontarPercentual(Currency valor, Currency percentual)
{
    return aplicarPercentual(valor, percentual, -1);
}

Currency AcrescentarPercentual(Currency valor, Currency percentual)
{
    return aplicarPercentual(valor, percentual, +1);
}

QString PrimeiraMaiuscula(const QString& texto)
{
    if (texto.isEmpty())
        return QString();
    return texto.left(1).toUpper() + texto.mid(1).toLower();
}

QString NomeArquivoSemExtensao(const QString& caminho)
{
    QString nome = caminho;
    // Without a slash both searches give -1, and the cut at position 0 keeps the whole name.
    const int barra = qMax(nome.lastIndexOf(QLatin1Char('/')), nome.lastIndexOf(QLatin1Char('\\')));
    nome = nome.mid(barra + 1);
    // Searched after the folder is gone, so a point in a folder name does not count: "/a.b/prog"
    // gives "prog".
    const int ponto = nome.lastIndexOf(QLatin1Char('.'));
    // Only the last extension goes ("a.exe.b.exe" -> "a.exe.b").
    return ponto >= 0 ? nome.left(ponto) : nome;
}

bool EstaVazio(const QVariant& valor)
{
    if (!valor.isValid() || valor.isNull())
        return true;
    const QMetaType tipo = valor.metaType();
    switch (tipo.id()) {
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
        return valor.toLongLong() == 0;
    case QMetaType::Float:
    case QMetaType::Double:
        return valor.toDouble() == 0.0;
    case QMetaType::QDate:
        // 30/12/1899 is day zero of Delphi date values, so it stands for a date that was not
        // filled in.
        return !valor.toDate().isValid() || valor.toDate() == QDate(1899, 12, 30);
    case QMetaType::QDateTime:
        return !valor.toDateTime().isValid()
            || valor.toDateTime() == QDateTime(QDate(1899, 12, 30), QTime(0, 0));
    case QMetaType::QString:
        return valor.toString().trimmed().isEmpty();
    case QMetaType::QByteArray:
        return valor.toByteArray().trimmed().isEmpty();
    default:
        break;
    }
    // Currency is not a built-in meta type; its id is assigned at run time and cannot be a case
    // label.
    if (tipo == QMetaType::fromType<Currency>())
        return valor.value<Currency>().IsZero();
    return false;
}

void TClassesEnum::EnumClasses(QStringList* lista) const
{
    if (lista)
        lista->append(NomesClassesRegistradas());
}

void ListarClasses(QStringList& lista)
{
    TClassesEnum().EnumClasses(&lista);
}

double TextoParaValor(const QString& texto)
{
    // The decimal separator is ","; a point (a thousands mark to a Brazilian eye) is refused
    // rather than read as a decimal point.
    QString t = texto.trimmed();
    if (t.isEmpty() || t.contains(QLatin1Char('.')))
        return 0;
    // Converted with the C locale, so the machine's regional settings do not matter: "12,5" gives
    // 12.5, while "1,234,5" becomes "1.234.5" and fails.
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = QLocale::c().toDouble(t, &ok);
    // "inf" and "nan" convert without error, so they need the separate finite test.
    return ok && std::isfinite(v) ? v : 0;
}

double TextoParaValor(const QLineEdit* edit)
{
    return edit ? TextoParaValor(edit->text()) : 0;
}

void FormatarCamposGrade(TCrvQuery& query)
{
    if (!query.Active() || query.FieldCount() == 0)
        return;
    for (int i = 0; i < query.FieldCount(); ++i) {
        TCrvField& campo = query.Fields(i);
        switch (campo.DataType()) {
        case TFieldType::ftSmallint:
        case TFieldType::ftInteger:
            campo.SetDisplayFormat(QStringLiteral("#,##"));
            break;
        case TFieldType::ftFloat:
        case TFieldType::ftBCD:
            campo.SetDisplayFormat(QStringLiteral("#,##0.00"));
            break;
        case TFieldType::ftDate:
            campo.SetDisplayFormat(QStringLiteral("dd/mm/yyyy"));
            break;
        default:
            break;
        }
    }
}

QString VersaoArquivo(const QString& arquivo)
{
    const QFileInfo alvo(arquivo);
    const QFileInfo executavel(QCoreApplication::applicationFilePath());
    // Canonical paths resolve links, so a symbolic link to the running program also reports its
    // version.
    if (!alvo.exists() || alvo.canonicalFilePath() != executavel.canonicalFilePath())
        return QString();
    QStringList partes = QString::fromLatin1(CARAVO_VERSAO).split(QLatin1Char('.'));
    while (partes.size() < 4)
        partes << QStringLiteral("0");
    return partes.mid(0, 4).join(QLatin1Char('.'));
}

bool ValorNaLista(std::initializer_list<double> lista, Currency valor)
{
    // Each number is rounded to money first, so 0.1, which has no exact binary form, still matches
    // a Currency of 0.10.
    for (double d : lista)
        if (Currency::FromDouble(d) == valor)
            return true;
    return false;
}

QString SerialVolume(const QString& letra, const QString& arquivoMachineId)
{
    const QString zero = QStringLiteral("00000000");
    if (letra.trimmed().compare(QLatin1String("C"), Qt::CaseInsensitive) != 0)
        return zero;
    QFile f(arquivoMachineId);
    if (!f.open(QIODevice::ReadOnly))
        return zero;
    const QString id = QString::fromLatin1(f.readLine(64)).trimmed();
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{8}"));
    // Only the first eight characters must be hexadecimal: an identity starting "3f2a9c01" gives
    // "3F2A9C01". A shorter or empty line counts as no identity.
    if (!hex.match(id).hasMatch())
        return zero;
    return id.left(8).toUpper();
}

QString SerialVolume(const QString& letra)
{
    return SerialVolume(letra, QStringLiteral("/etc/machine-id"));
}

QString GerarLote()
{
    // The resolution is one second, so two calls within the same second return the same number.
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
}

QString GerarLoteNFCe()
{
    return GerarLote();
}

qint64 GerarIdLote(const QDateTime& momento)
{
    bool ok = false;
    // 5 March 2031 at 14:07 gives 3103051407, which is more than 32 bits hold. An invalid moment
    // formats as empty text, fails to convert and gives 1.
    const qint64 v = momento.toString(QStringLiteral("yyMMddHHmm")).toLongLong(&ok);
    return ok ? v : 1;
}

qint64 GerarIdLote()
{
    return GerarIdLote(QDateTime::currentDateTime());
}

bool TemInternet()
{
    // Host and port fall back separately, so a host from the environment can be used with a port
    // from the ini. An unset or non-numeric port variable reads as 0 and moves on to the next
    // source.
    QString host = qEnvironmentVariable("CARAVO_INTERNET_HOST").trimmed();
    int porta = qEnvironmentVariableIntValue("CARAVO_INTERNET_PORTA");
    if (host.isEmpty())
        host = LerParametroIni(QStringLiteral("InternetHost"));
    if (porta <= 0)
        porta = LerParametroIni(QStringLiteral("InternetPorta")).toInt();
    if (host.isEmpty())
        host = QStringLiteral("www.google.com");
    // The range must be settled before the cast to quint16, which would silently wrap a larger
    // number.
    if (porta <= 0 || porta > 65535)
        porta = 80;
    QTcpSocket socket;
    socket.connectToHost(host, static_cast<quint16>(porta));
    const bool conectou = socket.waitForConnected(kEsperaInternetMs);
    if (conectou) {
        socket.disconnectFromHost();
        // The socket may already be closed at this point, and waitForDisconnected must not be
        // called on an unconnected one.
        if (socket.state() != QAbstractSocket::UnconnectedState)
            socket.waitForDisconnected(kEsperaInternetMs);
    } else {
        socket.abort();
    }
    return conectou;
}

TSSLType TipoSSLConfigurado(const QString& tipo)
{
    return tipo == QLatin1String("LT_TLSV1_2") ? LT_TLSv1_2 : LT_all;
}

int ModeloPosPrinter(const QString& modelo)
{
    static const char* const nomes[] = {"",           "pptexto",     "ppescposepson", "ppescbematech", "ppescdaruma",
                                        "ppescvox",   "ppescdiebold", "ppescepsonp2", "ppcustompos"};
    // Runs parallel to `nomes`: both arrays need the same length and order. "ppEscVox" is at
    // position 5 and gives 4, because the empty name and "pptexto" share index 0.
    static const int indices[] = {0, 0, 1, 2, 3, 4, 5, 6, 7};
    const QString nome = modelo.toLower();
    int resultado = indices[0];
    for (size_t i = 0; i < std::size(nomes); ++i)
        if (nome.compare(QLatin1String(nomes[i]), Qt::CaseInsensitive) == 0)
            resultado = indices[i];
    return resultado;
}

QString AlinharDireita(const QString& texto, int n)
{
    // right() and left() return the whole text for a negative count, so such widths are stopped
    // here.
    if (n <= 0)
        return QString();
    // A text that is too long loses its beginning: with n = 4, "ab" gives "  ab" and "abcdef"
    // gives "cdef".
    return (QString(n, QLatin1Char(' ')) + texto).right(n);
}

QString AlinharEsquerda(const QString& texto, int n)
{
    if (n <= 0)
        return QString();
    // Here the end is cut instead: with n = 4, "abcdef" gives "abcd".
    return (texto + QString(n, QLatin1Char(' '))).left(n);
}

int MesData(const QDate& data)
{
    // An invalid date gives 0.
    return data.month();
}

int AnoData(const QDate& data)
{
    return data.year();
}

// For 12.5% of 50.00, 500000 x 125000 / 1000000 gives 62500, which is 6.25.
Currency CalcularPercentual(Currency valor, Currency percentual)
{
    // Raw v x raw p is in 10^-8; over 100 and back to 10^-4: divide by 10^6.
    return Currency::DeFracao(static_cast<__int128>(valor.Raw()) * percentual.Raw(), 1000000);
}

QString SomenteNumeros(const QString& texto)
{
    return SomenteDigitos(texto);
}

QList<Currency> DividirEmParcelas(Currency total, int n, bool restoNaPrimeira)
{
    QList<Currency> parcelas;
    if (n < 1)
        return parcelas;
    // 100.00 in 3 gives 33.33 twice and a remainder of 33.34; 200.00 in 3 gives 66.67 twice and
    // 66.66, so the odd instalment can also be the smaller one. With n = 1 the loop adds nothing
    // and the remainder is the only instalment.
    const Currency valor = RoundABNT(total / n, 2);
    for (int i = 0; i < n - 1; ++i)
        parcelas.append(valor);
    const Currency resto = RoundABNT(total - valor * (n - 1), 2);
    if (restoNaPrimeira)
        parcelas.prepend(resto);
    else
        parcelas.append(resto);
    return parcelas;
}

QDate VencimentoParcela(const QDate& base, int dias, int diaVencimento)
{
    // A count of 0 or less leaves the base date as it is.
    QDate d = dias > 0 ? base.addDays(dias) : base;
    // 15 January 2031 plus 30 days is 14 February; a due day of 31 then gives 28 February. The
    // month is never advanced, so the result can fall before the counted date: 20 March with due
    // day 10 becomes 10 March.
    if (diaVencimento > 0)
        d = QDate(d.year(), d.month(), std::min(diaVencimento, d.daysInMonth()));
    return d;
}
