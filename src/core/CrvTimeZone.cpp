#include "CrvTimeZone.h"

#include "CrvUtil.h"

TTimeZoneConf& TimeZoneProcesso()
{
    static TTimeZoneConf conf;
    return conf;
}

QString FusoHorarioConfigurado(const QDateTime& momento, const QString& uf)
{
    const TTimeZoneConf& c = TimeZoneProcesso();
    if (c.ModoDeteccao == tzManual && !c.TimeZoneStr.trimmed().isEmpty())
        return c.TimeZoneStr.trimmed();
    if (c.ModoDeteccao == tzPCN)
        return FusoHorarioUF(uf, momento);
    const QDateTime local(momento.date(), momento.time());
    const int s = local.offsetFromUtc();
    const int m = qAbs(s) / 60;
    return QStringLiteral("%1%2:%3")
        .arg(s < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        .arg(m / 60, 2, 10, QLatin1Char('0'))
        .arg(m % 60, 2, 10, QLatin1Char('0'));
}

QString DataHoraComFusoConfigurado(const QDateTime& dataHora, const QString& uf)
{
    return dataHora.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")) + FusoHorarioConfigurado(dataHora, uf);
}
