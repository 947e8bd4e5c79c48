#pragma once

// The processed cancellation event of an NF-e or NFC-e, kept where the accountant finds the
// documents of its month.

#include <QByteArray>
#include <QDateTime>
#include <QString>

class TCrvNFe;

// Writes `procEvento`, the processed cancellation of key `chave`, into the component's events
// folder of the company `cnpj` and the month of `momento` ("110111<key>01-procEventoNFe.xml");
// its path, or empty when there was nothing to write or it could not be written.
QString GuardarProcEventoCancelamento(TCrvNFe& nfe, const QString& cnpj, const QString& chave, const QDateTime& momento,
                                      const QByteArray& procEvento);

