#pragma once

// Outside text quoted in a message or a log line: a reply, a value read from a file.

#include <QByteArray>
#include <QString>
#include <QStringView>

// The start of the text: at most `maximo` characters, blanks folded as QString::simplified()
// does; a text cut short ends in "…". Only the start is looked at, so a payload of any size
// costs nothing more.
QString TrechoDe(QStringView texto, qsizetype maximo = 200);
// The same for UTF-8 bytes.
QString TrechoDe(const QByteArray& utf8, qsizetype maximo = 200);
