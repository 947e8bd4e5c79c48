#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>

#include "CrvUtil.h"

// The process-wide time-zone setting used when fiscal documents write date-times
// with a UTC offset. The fiscal component sets it from its own settings before
// each generation.
enum TTimeZoneModoDeteccao { tzSistema, tzPCN, tzManual };

struct TTimeZoneConf {
    TTimeZoneModoDeteccao ModoDeteccao = tzSistema; // computer's own offset
    QString TimeZoneStr;                            // "-03:00", used with tzManual
};

TTimeZoneConf& TimeZoneProcesso();

// Offset text ("-03:00") for a wall-clock moment in a state: the computer's offset
// (tzSistema), the state's own (tzPCN) or the fixed text (tzManual).
QString FusoHorarioConfigurado(const QDateTime& momento, const QString& uf);

// "YYYY-MM-DDThh:mm:ss" followed by the configured offset (25 characters).
QString DataHoraComFusoConfigurado(const QDateTime& dataHora, const QString& uf);

// A date-time as a document wrote it: the wall-clock value and, when the text had one, its
// UTC offset, so writing it again keeps the instant. A value the program sets itself (a plain
// TDateTime) has no offset and is written with the configured zone.
struct TDataHoraFuso
{
    TDateTime Valor = 0;
    bool TemFuso = false;
    int FusoMinutos = 0;

    TDataHoraFuso() = default;
    TDataHoraFuso(TDateTime valor) : Valor(valor) {}
    TDataHoraFuso(TDateTime valor, int fusoMinutos) : Valor(valor), TemFuso(true), FusoMinutos(fusoMinutos) {}
    operator TDateTime() const { return Valor; }

    // "-03:00", "+00:00"; empty without an offset.
    QString FusoTexto() const;
};

// Offset at the end of a date-time text ("...-03:00", "...+0530", "...Z") in minutes;
// false when the text ends without one.
bool LerFusoDoTexto(QStringView texto, int& minutos);

// A value read from a date-time text, with the offset the text ends with (none for no date).
TDataHoraFuso DataHoraComFusoDoTexto(TDateTime valor, QStringView texto);

// "YYYY-MM-DDThh:mm:ss" and the value's own offset, or the configured one when it has none;
// empty for no date.
QString DataHoraComFuso(const TDataHoraFuso& valor, const QString& uf);

// The wall clock of a state at an instant (now when none is given) with that state's offset
// ("-03:00"; AC -05:00; AM, MT, MS, RO and RR -04:00), whatever zone the computer keeps: what a
// document issued in the shop's state states as its time (Decreto 9.772/2019 ended daylight saving).
TDataHoraFuso DataHoraNaUF(const QString& uf, const QDateTime& instante = QDateTime());
// The state's day now: the day its documents and counter sales are dated with.
QDate HojeNaUF(const QString& uf);
// Today as the shop's rows may carry it: documents on the state's day, the rest on the computer's.
// The two differ only near midnight on a terminal whose zone is not the state's; a "today" that must
// find both spans them, and "an earlier day" is before the first.
struct THojeDaLoja
{
    QDate Primeiro, Ultimo;
};
THojeDaLoja HojeDaLoja(const QString& uf);
// A wall-clock value of a state (a stored day and time) with the state's offset at that moment.
TDataHoraFuso ComFusoDaUF(TDateTime parede, const QString& uf);
