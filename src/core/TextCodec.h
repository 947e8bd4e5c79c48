#pragma once

#include <QByteArray>
#include <QString>

// Windows-1252 text, as the database, the error log and the fiscal text files use it.

// Characters outside Windows-1252 become `substituto`.
QByteArray ParaWin1252(const QString& texto, char substituto = '?');
QString DeWin1252(const QByteArray& bytes);
// True when every character of `texto` exists in Windows-1252.
bool CabeEmWin1252(const QString& texto);
// Replaces each character outside Windows-1252 by '?' (before binding to the database).
QString LimitarAWin1252(const QString& texto);
