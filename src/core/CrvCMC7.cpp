/*
 * Cuts a cheque line into fixed-position parts after dropping its separators.
 */
#include "CrvCMC7.h"

#include "CrvException.h"

void TCrvCMC7::Carregar(const QString& linha)
{
    QString d;
    for (QChar c : linha)
        if (c.isDigit())
            d += c;
    if (d.size() != 30)
        throw ECrvException(QStringLiteral("CMC7 inválido: \"%1\"").arg(linha));
    // Positions 7, 18 and 29 hold check digits, not kept.
    m_banco = d.left(3).toInt();
    m_agencia = d.mid(3, 4);
    m_compensacao = d.mid(8, 3);
    m_numero = d.mid(11, 6);
    m_tipo = d.mid(17, 1);
    m_conta = d.mid(19, 10);
}
