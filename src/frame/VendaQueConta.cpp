/*
 * Composes pieces of SQL text for callers to place in their own statements; nothing is run here.
 * The condition and the sign share one test for a return, so both agree on which rows are returns.
 */
#include "VendaQueConta.h"

namespace {

QString Prefixo(const QString& alias) { return alias.isEmpty() ? QString() : alias + QLatin1Char('.'); }

// A customer's return: an entry note whose purpose is '3'.
QString Devolucao(const QString& a)
{
    return QStringLiteral("(%1OPERACAO = 'ENTRADA' AND %1FINALIDADE = '3')").arg(a);
}

} // namespace

QString CondicaoVendaQueConta(const QString& alias, const QString& colunaTipo)
{
    const QString a = Prefixo(alias);
    // COALESCE keeps rows whose OPERACAO or FINALIDADE is null: a null compared with <> is not
    // true, and the row would drop out.
    return QStringLiteral("(%1STATUS = 'SIM' AND COALESCE(%1OPERACAO, '') <> 'CANCELADA' AND "
                          "(%1%2 = 'PDV' OR %1NFE_SITUACAOCODIGO IN ('100', '150') OR "
                          "%1NFE_TRANSMITIDO = 'OFFLINE') AND "
                          "(%3 OR (COALESCE(%1OPERACAO, '') <> 'ENTRADA' AND COALESCE(%1FINALIDADE, '') <> '3')))")
        .arg(a, colunaTipo, Devolucao(a));
}

QString SinalVendaQueConta(const QString& alias)
{
    return QStringLiteral("(CASE WHEN %1 THEN -1 ELSE 1 END)").arg(Devolucao(Prefixo(alias)));
}

QString ValorVendaQueConta(const QString& expressao, const QString& alias)
{
    // A value of 50 counts as -50 on a return, and a null one as 0.
    return QStringLiteral("(%1 * COALESCE(%2, 0))").arg(SinalVendaQueConta(alias), expressao);
}
