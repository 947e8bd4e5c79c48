#pragma once

// The port of a receipt printer (and of other serial devices). The port text says what it is:
//   "/dev/ttyS*", "/dev/ttyUSB*", "/dev/ttyACM*", "/dev/pts/*", "COMn" (= /dev/ttyS(n-1)): serial,
//       9600 8N1 unless the parameter text says otherwise ("BAUD=19200 DATA=8 PARITY=N STOP=1
//       HANDSHAKE=RTS/CTS");
//   "/dev/usb/lp*": a USB printer-class device, read and written;
//   "/dev/lp*", "LPTn" (= /dev/lp(n-1)): parallel, write only;
//   "TCP:host:port" (port 9100 when absent);
//   "RAW:queue": a CUPS queue used raw, each write piped to `lp -d queue -o raw` (no shell);
//   "USB" or "USB:brand": a vendor-library port (none is installed here);
//   anything else: a file, appended to.
// Time-outs are in milliseconds; a read never waits longer than its time-out.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "CrvException.h"

class EDeviceException : public ECrvException
{
public:
    using ECrvException::ECrvException;
};

enum TCrvDeviceType { dtNenhum, dtFile, dtSerial, dtParallel, dtTCP, dtRawPrinter, dtHook, dtUSB, dtBlueTooth };
QString NomeTipoDevice(TCrvDeviceType tipo); // "dtSerial"

enum TCrvUSBHardwareType { htDesconhecido, htPOSPrinter, htLabelPrinter, htFiscalPrinter };

class TCrvDevice
{
public:
    TCrvDevice();
    ~TCrvDevice();
    TCrvDevice(const TCrvDevice&) = delete;
    TCrvDevice& operator=(const TCrvDevice&) = delete;

    QString Porta() const { return m_porta; }
    void SetPorta(const QString& porta); // closes an open port first
    // The path or address the port text stands for ("/dev/ttyS0" for "COM1").
    QString PortaResolvida() const { return m_resolvida; }
    TCrvDeviceType DeviceType() const { return m_tipo; }
    QString ParamsString() const;
    void SetParamsString(const QString& params);

    int TimeOut = 300;              // ms
    int IntervaloAposBytes = 0;     // ms between bytes written
    TCrvUSBHardwareType HardwareEsperado = htPOSPrinter;

    bool IsSerialPort() const { return m_tipo == dtSerial; }
    bool IsTCPPort() const { return m_tipo == dtTCP; }
    bool IsDLLPort() const { return m_tipo == dtHook; }

    void Ativar();
    void Desativar();
    bool Ativo() const;

    void EnviaString(const QByteArray& dados);
    // Reads exactly `bytes` bytes (0: whatever arrives) within `timeOutMs`; raises when fewer came.
    QByteArray LeString(int timeOutMs, int bytes = 0);
    // Reads up to and including the `terminador` byte (not returned) within `timeOutMs`.
    QByteArray LeAteTerminador(char terminador, int timeOutMs);
    void Limpar();

    // Kind and protocol of the printer on a USB port; without vendor libraries a POS printer, 0.
    void DetectarTipoEProtocoloDispositivoUSB(TCrvUSBHardwareType& tipo, int& protocolo) const;

    // Routing to a vendor-library adapter (open, close, write, read).
    struct THookDevice {
        std::function<void(const QString& porta)> Abrir;
        std::function<void()> Fechar;
        std::function<void(const QByteArray&)> Escrever;
        std::function<QByteArray(int bytes, int timeOutMs)> Ler;
    };
    void DefinirHook(THookDevice hook) { m_hook = std::move(hook); }
    void RemoverHook() { m_hook = THookDevice(); }

    // The serial ports present on this machine.
    static QStringList AcharPortasSeriais();
    // A port list as the settings screens offer it: the serial ports present (at most 64), then
    // `outras` in their order; each port once, as a fixed entry may be a port found or the one stored.
    static QStringList ListaDePortas(const QStringList& outras);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    QString m_porta;
    QString m_resolvida;
    TCrvDeviceType m_tipo = dtNenhum;
    THookDevice m_hook;
    QByteArray LerAte(int timeOutMs, std::function<bool(const QByteArray&)> completo, bool exigeCompleto);
};

// Validates a CUPS queue name ("RAW:" ports): letters, digits, "-", "_" and ".".
bool FilaCupsValida(const QString& fila);
