/*
 * Polls a counter scale over a serial line and turns its reply into a weight or a status code.
 * LePeso opens the port through Ativar when needed, sends one request, gathers bytes until a
 * framed reply is in and hands its body to InterpretarResposta. The port object exists just while
 * the port is open, so Ativo and Desativar work from it alone. The model and port name helpers are
 * static and touch no port.
 */
#include "CrvBAL.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSerialPort>

#include "CrvException.h"

namespace {

constexpr char ENQ = 0x05;
constexpr char STX = 0x02;
constexpr char ETX = 0x03;

// The weight of one reply body (what came between STX and ETX).
Currency InterpretarResposta(const QByteArray& corpo)
{
    const QByteArray t = corpo.trimmed();
    if (t.isEmpty())
        return Currency(TCrvBAL::PesoIlegivel);
    auto todos = [&](char c) { return t.count(c) == t.size(); };
    if (todos('I'))
        return Currency(TCrvBAL::PesoInstavel);
    if (todos('N'))
        return Currency(TCrvBAL::PesoNegativo);
    if (todos('S'))
        return Currency(TCrvBAL::PesoSobrecarga);
    for (char c : t)
        if (c < '0' || c > '9')
            return Currency(TCrvBAL::PesoIlegivel);
    // Nine digits at most keep the number well inside 64 bits after scaling. A body of "01250" is
    // 1250 grams and becomes 1.250 kg.
    if (t.size() > 9)
        return Currency(TCrvBAL::PesoIlegivel);
    // grams to kilograms, exact
    return Currency::FromRaw(t.toLongLong() * (Currency::Escala / 1000));
}

} // namespace

TCrvBAL::TCrvBAL(QObject* parent) : QObject(parent) { }

TCrvBAL::~TCrvBAL() = default;

bool TCrvBAL::ModeloDeNome(const QString& nome, TCrvBALModelo& modelo)
{
    const QString n = nome.trimmed();
    for (TCrvBALModelo m : {TCrvBALModelo::balNenhum, TCrvBALModelo::balPadrao})
        if (n.compare(NomeDoModelo(m), Qt::CaseInsensitive) == 0) {
            modelo = m;
            return true;
        }
    return false;
}

QString TCrvBAL::NomeDoModelo(TCrvBALModelo modelo)
{
    return modelo == TCrvBALModelo::balPadrao ? QStringLiteral("balPadrao") : QStringLiteral("balNenhum");
}

QStringList TCrvBAL::NomesModelos()
{
    return {NomeDoModelo(TCrvBALModelo::balNenhum), NomeDoModelo(TCrvBALModelo::balPadrao)};
}

QString TCrvBAL::CaminhoPorta(const QString& porta)
{
    static const QRegularExpression com(QStringLiteral("^COM(\\d+)$"), QRegularExpression::CaseInsensitiveOption);
    const auto m = com.match(porta.trimmed());
    // "COM3" gives /dev/ttyS2. "COM0" has no device before it and is returned as typed, like a
    // plain path.
    if (m.hasMatch() && m.captured(1).toInt() >= 1)
        return QStringLiteral("/dev/ttyS%1").arg(m.captured(1).toInt() - 1);
    return porta.trimmed();
}

void TCrvBAL::Ativar()
{
    if (Ativo())
        return;
    // Without a model nothing is opened and nothing is thrown; LePeso then finds the port still
    // closed and answers PesoSemResposta.
    if (Modelo == TCrvBALModelo::balNenhum)
        return;
    m_porta = std::make_unique<QSerialPort>();
    m_porta->setPortName(CaminhoPorta(Porta));
    if (!m_porta->open(QIODevice::ReadWrite)) {
        const QString erro = m_porta->errorString();
        m_porta.reset();
        throw ECrvException(QStringLiteral("Não foi possível abrir a porta da balança \"%1\": %2").arg(Porta, erro));
    }
    m_porta->setBaudRate(Velocidade > 0 ? Velocidade : 4800);
    m_porta->setDataBits(QSerialPort::Data8);
    m_porta->setParity(QSerialPort::NoParity);
    m_porta->setStopBits(QSerialPort::OneStop);
    m_porta->setFlowControl(QSerialPort::NoFlowControl);
    m_porta->clear();
}

void TCrvBAL::Desativar()
{
    if (m_porta) {
        m_porta->close();
        m_porta.reset();
    }
}

bool TCrvBAL::Ativo() const
{
    return m_porta && m_porta->isOpen();
}

Currency TCrvBAL::LePeso(int timeOutMs)
{
    if (!Ativo())
        Ativar();
    if (!Ativo())
        return Currency(PesoSemResposta);
    const int limite = timeOutMs > 0 ? timeOutMs : (TimeOut > 0 ? TimeOut : 2000);
    // Bytes left from an earlier reply are discarded before the request, or an old weight could be
    // taken for the new one.
    m_porta->clear(QSerialPort::Input);
    m_porta->write(QByteArray(1, ENQ));
    m_porta->waitForBytesWritten(limite);

    QByteArray recebido;
    QElapsedTimer relogio;
    relogio.start();
    // The reply may come in pieces, so the whole buffer is searched again after each read. Bytes
    // ahead of STX are ignored, and each wait gets just what is left of the limit.
    while (relogio.elapsed() < limite) {
        if (m_porta->bytesAvailable() == 0 && !m_porta->waitForReadyRead(int(limite - relogio.elapsed())))
            break;
        recebido += m_porta->readAll();
        const int ini = recebido.indexOf(STX);
        if (ini >= 0) {
            const int fim = recebido.indexOf(ETX, ini + 1);
            if (fim > ini)
                return InterpretarResposta(recebido.mid(ini + 1, fim - ini - 1));
        }
    }
    recebido += m_porta->readAll();
    return Currency(recebido.isEmpty() ? PesoSemResposta : PesoIlegivel);
}
