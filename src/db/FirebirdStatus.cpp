/*
 * Turns a Firebird status vector into one text by walking its messages with fb_interpret.
 */
#include "FirebirdStatus.h"

#include <QStringList>

QString TextoStatusFirebird(const ISC_STATUS* status)
{
    QStringList partes;
    char buf[512];
    const ISC_STATUS* p = status;
    while (fb_interpret(buf, sizeof buf, &p))
        partes << QString::fromLocal8Bit(buf);
    return partes.join(u' ');
}
