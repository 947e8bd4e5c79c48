#pragma once

// The processed cancellation event of an NF-e or NFC-e, kept where the accountant finds the
// documents of its month.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>

class TCrvNFe;

// Writes `procEvento`, the processed cancellation of key `chave`, into the component's events
// folder of the company `cnpj` and the month of `momento` ("110111<key>01-procEventoNFe.xml");
// its path, or empty when there was nothing to write or it could not be written.
QString GuardarProcEventoCancelamento(TCrvNFe& nfe, const QString& cnpj, const QString& chave, const QDateTime& momento,
                                      const QByteArray& procEvento);
// The same for any event of the note: "<code><key><sequence, 2 digits>-procEventoNFe.xml" in the
// folder of its kind (a correction letter: 110110).
enum TpcnTpEvento : uint8_t;
QString GuardarProcEvento(TCrvNFe& nfe, TpcnTpEvento tipo, const QString& codigo, const QString& cnpj, const QString& chave,
                          int sequencia, const QDateTime& momento, const QByteArray& procEvento);

