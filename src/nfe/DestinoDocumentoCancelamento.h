#pragma once

// The cancellation of a sale's document, a transition of the number's owner (DestinoDocumento.h).

#include <QDateTime>
#include <QString>
#include <functional>

class TCrvConexao;

// SEFAZ's registration of the cancellation event (135, or 155 out of time); none for a
// non-fiscal sale.
struct TEventoCancelamento
{
    QDateTime Momento;
    int Status = 0;
    QString Motivo; // bounded here before it reaches the column
    QString Protocolo;
};

// Records the row cancelled and runs `estornar` (stock, cash, receivables) in the same transaction,
// the row locked and read afresh first. False, with nothing written and `estornar` not run, when
// the row is cancelled already (another terminal did it meanwhile): the reversal happens once.
// Refused (EDestinoRecusado) when the row is gone or its number voided or listed for voiding.
bool CancelarDocumento(int codigo, const TEventoCancelamento* evento, const std::function<void(TCrvConexao&)>& estornar);
