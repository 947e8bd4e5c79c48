#include "VendaQueConta.h"

QString CondicaoVendaQueConta(const QString& alias, const QString& colunaTipo)
{
    const QString a = alias.isEmpty() ? QString() : alias + QLatin1Char('.');
    return QStringLiteral("(%1STATUS = 'SIM' AND COALESCE(%1OPERACAO, '') <> 'CANCELADA' AND "
                          "(%1%2 = 'PDV' OR %1NFE_SITUACAOCODIGO IN ('100', '150') OR "
                          "%1NFE_TRANSMITIDO = 'OFFLINE'))")
        .arg(a, colunaTipo);
}
