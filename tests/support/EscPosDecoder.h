#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <stdexcept>

namespace caravo::test {

// One decoded unit of a printer byte stream: a command with its numeric parameters and data
// bytes, or a run of text ("TEXT", data = the bytes).
struct EscPosItem
{
    QString Nome;          // "ESC !", "GS k", "GS ( k", "LF", "TEXT", ...
    QList<int> Param;      // the command's parameter bytes (or words where noted)
    QByteArray Dados;      // data the command carries (barcode data, stored QR text, raster...)
    // "ESC ! 9", "GS k 73 [{BABC]", "TEXT [ABC]"; data that is not plain ASCII is shown as hex.
    QString Descricao() const;
};

class EEscPosDecoder : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Reads receipt-printer bytes the way the printer would, after the published ESC/POS command
// reference (and the dialects of the other models): an unknown command or a length that runs past
// the end throws EEscPosDecoder, so a wrong length byte fails the test that decodes it.
class EscPosDecoder
{
public:
    enum class Dialeto { Epson, EpsonP2, Bematech, Daruma, Star, ZJiang, Datecs, Custom };

    static QList<EscPosItem> Decodificar(const QByteArray& bytes, Dialeto dialeto = Dialeto::Epson);
    // The items' descriptions.
    static QStringList Descrever(const QByteArray& bytes, Dialeto dialeto = Dialeto::Epson);
    // Only the text runs, joined.
    static QByteArray Texto(const QByteArray& bytes, Dialeto dialeto = Dialeto::Epson);
    // The data of every QR code stored (GS ( k, function 80), in order.
    static QList<QByteArray> QRCodes(const QByteArray& bytes, Dialeto dialeto = Dialeto::Epson);
    // The text as the printer shows it: each text run read in the character table selected when
    // it arrives (ESC t, and ESC ( t for ESC/P; Daruma has its fixed 850), LF as '\n'. After
    // ESC @, and before any selection, the table is the printer's configured one, unknown here:
    // a byte above 127 then reads as U+FFFD, so text that relies on it fails the comparison.
    static QString TextoImpresso(const QByteArray& bytes, Dialeto dialeto = Dialeto::Epson);
    // Items whose name is `nome`.
    static QList<EscPosItem> Comandos(const QByteArray& bytes, const QString& nome, Dialeto dialeto = Dialeto::Epson);
};

} // namespace caravo::test
