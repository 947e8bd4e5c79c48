#pragma once

#include <QString>

// The magnetic line of a Brazilian cheque (CMC7): 30 digits in three fields, "<BBBAAAAD<CCCNNNNNNT>DCCCCCCCCCCD:"
// (bank, agency, check digit; clearing house, cheque number, type; check digit, account, check digit).
// Separators and blanks are ignored; anything but 30 digits raises ECrvException.
class TCrvCMC7
{
public:
    void Carregar(const QString& linha);

    int Banco() const { return m_banco; }
    QString Agencia() const { return m_agencia; }
    QString Compensacao() const { return m_compensacao; }
    QString Numero() const { return m_numero; }
    QString TipoCheque() const { return m_tipo; }
    QString Conta() const { return m_conta; }

private:
    int m_banco = 0;
    QString m_agencia, m_compensacao, m_numero, m_tipo, m_conta;
};
