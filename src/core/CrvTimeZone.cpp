#include "CrvTimeZone.h"

#include <QTimeZone>
#include <algorithm>

TTimeZoneConf& TimeZoneProcesso()
{
    static TTimeZoneConf conf;
    return conf;
}

namespace {

QString TextoDoFuso(int minutos)
{
    const int m = qAbs(minutos);
    return QStringLiteral("%1%2:%3")
        .arg(minutos < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        .arg(m / 60, 2, 10, QLatin1Char('0'))
        .arg(m % 60, 2, 10, QLatin1Char('0'));
}

// The machine's offset for a wall-clock time: found from the instant that wall clock
// would be, so a time in the hour skipped when clocks go forward still gets an offset.
int SegundosDoSistema(const QDateTime& momento)
{
    const QTimeZone zona = QTimeZone::systemTimeZone();
    const QDateTime parede(momento.date(), momento.time(), Qt::UTC);
    const int primeiro = zona.offsetFromUtc(parede);
    return zona.offsetFromUtc(parede.addSecs(-primeiro));
}

} // namespace

QString FusoHorarioConfigurado(const QDateTime& momento, const QString& uf)
{
    const TTimeZoneConf& c = TimeZoneProcesso();
    if (c.ModoDeteccao == tzManual && !c.TimeZoneStr.trimmed().isEmpty())
        return c.TimeZoneStr.trimmed();
    if (c.ModoDeteccao == tzPCN)
        return FusoHorarioUF(uf, momento);
    return TextoDoFuso(SegundosDoSistema(momento) / 60);
}

QString DataHoraComFusoConfigurado(const QDateTime& dataHora, const QString& uf)
{
    return dataHora.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")) + FusoHorarioConfigurado(dataHora, uf);
}

QString TDataHoraFuso::FusoTexto() const { return TemFuso ? TextoDoFuso(FusoMinutos) : QString(); }

bool LerFusoDoTexto(QStringView texto, int& minutos)
{
    const QStringView t = texto.trimmed();
    if (t.endsWith(QLatin1Char('Z')) || t.endsWith(QLatin1Char('z'))) {
        minutos = 0;
        return true;
    }
    // "+hh:mm" or "+hhmm" after the time of day
    QStringView f;
    if (t.size() >= 6 && t[t.size() - 3] == QLatin1Char(':'))
        f = t.right(6);
    else if (t.size() >= 5)
        f = t.right(5);
    else
        return false;
    if (f[0] != QLatin1Char('+') && f[0] != QLatin1Char('-'))
        return false;
    const QString digitos = f.mid(1).toString().remove(QLatin1Char(':'));
    if (digitos.size() != 4 || t.size() <= f.size() || t[t.size() - f.size() - 1] == QLatin1Char('-'))
        return false;
    bool ok = false;
    const int hhmm = digitos.toInt(&ok);
    if (!ok || hhmm / 100 > 14 || hhmm % 100 > 59)
        return false;
    // a date alone ("2024-03-05") ends in "-05" digits, never in a four-digit offset with a time before it
    if (!t.left(t.size() - f.size()).contains(QLatin1Char(':')))
        return false;
    minutos = (hhmm / 100 * 60 + hhmm % 100) * (f[0] == QLatin1Char('-') ? -1 : 1);
    return true;
}

TDataHoraFuso DataHoraComFusoDoTexto(TDateTime valor, QStringView texto)
{
    int minutos = 0;
    if (valor != 0 && LerFusoDoTexto(texto, minutos))
        return TDataHoraFuso(valor, minutos);
    return TDataHoraFuso(valor);
}

QString DataHoraComFuso(const TDataHoraFuso& valor, const QString& uf)
{
    const QDateTime dh = DeTDateTime(valor.Valor);
    if (!dh.isValid())
        return QString();
    if (valor.TemFuso)
        return dh.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")) + valor.FusoTexto();
    return DataHoraComFusoConfigurado(dh, uf);
}

namespace {
// "-03:00" in minutes
int MinutosDoFuso(const QString& f)
{
    const int m = f.mid(1, 2).toInt() * 60 + f.mid(4, 2).toInt();
    return f.startsWith(QLatin1Char('-')) ? -m : m;
}
} // namespace

TDataHoraFuso ComFusoDaUF(TDateTime parede, const QString& uf)
{
    return TDataHoraFuso(parede, MinutosDoFuso(FusoHorarioUF(uf, DeTDateTime(parede))));
}

TDataHoraFuso DataHoraNaUF(const QString& uf, const QDateTime& instante)
{
    const QDateTime utc = (instante.isValid() ? instante : QDateTime::currentDateTimeUtc()).toUTC();
    // the state's offset is read at its own wall clock: first at its standard time, then at the
    // wall clock that gives (the two differ only where a past summer time began or ended)
    const QDateTime parede(utc.date(), utc.time(), Qt::UTC);
    int fuso = MinutosDoFuso(FusoHorarioUF(uf, parede.addSecs(-3 * 3600)));
    fuso = MinutosDoFuso(FusoHorarioUF(uf, parede.addSecs(qint64(fuso) * 60)));
    const QDateTime local = parede.addSecs(qint64(fuso) * 60);
    return TDataHoraFuso(ParaTDateTime(QDateTime(local.date(), local.time())), fuso);
}

QDate HojeNaUF(const QString& uf)
{
    return DeTDateTime(DataHoraNaUF(uf).Valor).date();
}

THojeDaLoja HojeDaLoja(const QString& uf)
{
    const QDate estado = HojeNaUF(uf), maquina = QDate::currentDate();
    return {std::min(estado, maquina), std::max(estado, maquina)};
}
