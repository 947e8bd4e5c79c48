#pragma once

#include <QDateTime>
#include <QString>

// The process-wide time-zone setting used when fiscal documents write date-times
// with a UTC offset. The fiscal component sets it from its own settings before
// each generation.
enum TTimeZoneModoDeteccao { tzSistema, tzPCN, tzManual };

struct TTimeZoneConf {
    TTimeZoneModoDeteccao ModoDeteccao = tzSistema; // computer's own offset
    QString TimeZoneStr;                            // "-03:00", used with tzManual
};

TTimeZoneConf& TimeZoneProcesso();

// Offset text ("-03:00") for a moment in a state: the computer's offset (tzSistema),
// the state's own (tzPCN) or the fixed text (tzManual).
QString FusoHorarioConfigurado(const QDateTime& momento, const QString& uf);

// "YYYY-MM-DDThh:mm:ss" followed by the configured offset (25 characters).
QString DataHoraComFusoConfigurado(const QDateTime& dataHora, const QString& uf);
