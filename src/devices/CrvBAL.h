#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

#include "Currency.h"

class QSerialPort;

// The counter scale on a serial port. The common protocol: the program sends
// ENQ (05h); the scale answers STX (02h), the weight in grams as digits, ETX
// (03h). Instead of digits a scale sends "IIIII" while the weight is not
// stable, "NNNNN" for a negative weight and "SSSSS" above its capacity.
// LePeso gives the weight in kilograms, or one of the codes below.
enum class TCrvBALModelo { balNenhum, balPadrao };

class TCrvBAL : public QObject
{
public:
    // Results of LePeso that are not a weight.
    static constexpr int PesoSemResposta = 0;
    static constexpr int PesoInstavel = -1;
    static constexpr int PesoNegativo = -2;
    static constexpr int PesoIlegivel = -9;
    static constexpr int PesoSobrecarga = -10;

    explicit TCrvBAL(QObject* parent = nullptr);
    ~TCrvBAL() override;

    TCrvBALModelo Modelo = TCrvBALModelo::balNenhum;
    QString Porta;         // "/dev/ttyS0", "COM1" (= /dev/ttyS0) or a pty path
    int Velocidade = 4800; // baud
    int TimeOut = 2000;    // ms, for one reply
    bool MonitorarBalanca = false;

    // The model by its name ("balNenhum", "balPadrao"; case ignored); false when unknown.
    static bool ModeloDeNome(const QString& nome, TCrvBALModelo& modelo);
    static QString NomeDoModelo(TCrvBALModelo modelo);
    static QStringList NomesModelos();

    // Opens the port; raises ECrvException with a Portuguese message.
    void Ativar();
    void Desativar();
    bool Ativo() const;
    // Asks for the weight and waits up to `timeOutMs` (TimeOut when 0 or less).
    Currency LePeso(int timeOutMs = 0);

    // The device path of a port name (COMn -> /dev/ttyS(n-1)).
    static QString CaminhoPorta(const QString& porta);

private:
    std::unique_ptr<QSerialPort> m_porta;
};
