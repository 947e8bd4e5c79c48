/*
 * Carries bytes to and from a device named by a port text: serial line, TCP socket, device node,
 * plain file, CUPS queue or an external hook. SetPorta sorts the name into a kind and a resolved
 * path, Ativar opens the matching handle, and reads and writes then choose their route by the
 * handle held. EnviaString and LerAte open the port on demand. What is read collects in a shared
 * buffer, from which LeString and LeAteTerminador cut their part, leaving the rest for the next
 * call. Failures are reported as EDeviceException.
 */
#include "CrvDevice.h"

#include "CaravoRoot.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <QTcpSocket>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

QString NomeTipoDevice(TCrvDeviceType tipo)
{
    // Indexed by the enum's numeric value, so the names must stay in the enum's order and a new
    // kind needs its name here.
    static const char* nomes[] = {"dtNenhum", "dtFile", "dtSerial", "dtParallel", "dtTCP",
                                  "dtRawPrinter", "dtHook", "dtUSB", "dtBlueTooth"};
    return QString::fromLatin1(nomes[int(tipo)]);
}

bool FilaCupsValida(const QString& fila)
{
    // The name must have at least one character, so a bare "RAW:" is refused by Ativar before any
    // print job is attempted.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_.\\-]+$"));
    return re.match(fila).hasMatch();
}

namespace {

// Why a port did not open, in the person's words (the system's own text is English).
QString MotivoPorta(int erro)
{
    // Takes errno values. An error without a text of its own still shows its number, which keeps
    // it traceable.
    switch (erro) {
    case ENOENT:
    case ENODEV:
    case ENXIO: return QStringLiteral("a porta não existe (impressora desligada, desconectada ou caminho errado)");
    case EACCES:
    case EPERM: return QStringLiteral("sem permissão para usar a porta");
    case EBUSY: return QStringLiteral("a porta está em uso por outro programa");
    case EISDIR: return QStringLiteral("o caminho é uma pasta, não uma porta");
    default: return QStringLiteral("a porta não pôde ser aberta (erro %1)").arg(erro);
    }
}

QString ErroAbrirPorta(const QString& porta, int erro)
{
    return QStringLiteral("Erro ao abrir a porta %1: %2.").arg(porta, MotivoPorta(erro));
}

} // namespace

// The line settings outlive a closed port and are applied again at the next opening. Of the
// handles and flags below, one at most is in use at a time, because Ativar returns early while any
// of them is set.
struct TCrvDevice::Impl
{
    // serial
    qint32 baud = 9600;
    QSerialPort::DataBits dataBits = QSerialPort::Data8;
    QSerialPort::Parity parity = QSerialPort::NoParity;
    QSerialPort::StopBits stopBits = QSerialPort::OneStop;
    QSerialPort::FlowControl flow = QSerialPort::NoFlowControl;

    std::unique_ptr<QSerialPort> serial;
    std::unique_ptr<QTcpSocket> tcp;
    std::unique_ptr<QFile> arquivo;
    int fd = -1;          // USB printer class
    bool rawAberto = false;
    bool hookAberto = false;
    QByteArray pendente;  // read but not yet handed out
};

TCrvDevice::TCrvDevice() : d(std::make_unique<Impl>()) {}

TCrvDevice::~TCrvDevice()
{
    // A destructor that lets an exception out ends the program, and closing can run the hook's own
    // code, so whatever is thrown here is swallowed.
    try {
        Desativar();
    } catch (...) {
    }
}

void TCrvDevice::SetPorta(const QString& porta)
{
    // The old port is closed while its handle still matches the kind and path. The new one is not
    // opened here; the next Ativar, write or read does that.
    if (Ativo())
        Desativar();
    m_porta = porta.trimmed();
    const QString p = m_porta;
    const QString up = p.toUpper();
    static const QRegularExpression com(QStringLiteral("^COM(\\d+)$"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression lpt(QStringLiteral("^LPT(\\d+)$"), QRegularExpression::CaseInsensitiveOption);
    // The name itself is the default path; the branches below replace it where the system needs
    // another. m_porta keeps the text as given, for the messages.
    m_resolvida = p;
    if (p.isEmpty()) {
        m_tipo = dtNenhum;
    } else if (auto m = com.match(p); m.hasMatch()) {
        m_tipo = dtSerial;
        // Windows counts ports from 1 and Linux from 0: COM1 becomes /dev/ttyS0. The max keeps
        // COM0 from giving a negative number; it also becomes /dev/ttyS0.
        m_resolvida = QStringLiteral("/dev/ttyS%1").arg(std::max(0, m.captured(1).toInt() - 1));
    } else if (auto m2 = lpt.match(p); m2.hasMatch()) {
        m_tipo = dtParallel;
        m_resolvida = QStringLiteral("/dev/lp%1").arg(std::max(0, m2.captured(1).toInt() - 1));
    } else if (p.startsWith(QLatin1String("/dev/ttyS")) || p.startsWith(QLatin1String("/dev/ttyUSB"))
               || p.startsWith(QLatin1String("/dev/ttyACM")) || p.startsWith(QLatin1String("/dev/pts/"))) {
        m_tipo = dtSerial;
    } else if (p.startsWith(QLatin1String("/dev/usb/lp"))) {
        m_tipo = dtUSB;
    } else if (p.startsWith(QLatin1String("/dev/lp"))) {
        m_tipo = dtParallel;
    } else if (up.startsWith(QLatin1String("TCP:"))) {
        m_tipo = dtTCP;
        // The prefix has four characters, so "TCP:caixa:9101" leaves "caixa:9101", which Ativar
        // splits into host and port.
        m_resolvida = p.mid(4);
    } else if (up.startsWith(QLatin1String("RAW:"))) {
        m_tipo = dtRawPrinter;
        m_resolvida = p.mid(4);
    } else if (up == QLatin1String("USB") || up.startsWith(QLatin1String("USB:"))) {
        // The whole text, prefix included, is kept, since Ativar passes m_porta to the hook as it
        // stands.
        m_tipo = dtHook;
    } else {
        m_tipo = dtFile;
        // Windows names: a path under the Caravo root is mapped there; other drives and
        // network shares do not exist here (left unresolved, refused when opened).
        static const QRegularExpression unidade(QStringLiteral("^[A-Za-z]:[\\\\/]"));
        if (p.startsWith(QLatin1String("\\\\")))
            m_resolvida.clear();
        else if (unidade.match(p).hasMatch())
            m_resolvida = unidade.match(CaminhoCaravo(p)).hasMatch() ? QString() : CaminhoCaravo(p);
    }
}

QString TCrvDevice::ParamsString() const
{
    // No part of the result contains a blank, because SetParamsString splits on blanks. The
    // defaults give "BAUD=9600 DATA=8 PARITY=N STOP=1 HANDSHAKE=NONE", which can be read back to
    // the same settings.
    QString par = QStringLiteral("N");
    switch (d->parity) {
    case QSerialPort::EvenParity: par = QStringLiteral("E"); break;
    case QSerialPort::OddParity: par = QStringLiteral("O"); break;
    case QSerialPort::MarkParity: par = QStringLiteral("M"); break;
    case QSerialPort::SpaceParity: par = QStringLiteral("S"); break;
    default: break;
    }
    const QString stop = d->stopBits == QSerialPort::TwoStop ? QStringLiteral("2")
                       : d->stopBits == QSerialPort::OneAndHalfStop ? QStringLiteral("1,5")
                                                                   : QStringLiteral("1");
    const QString hs = d->flow == QSerialPort::HardwareControl ? QStringLiteral("RTS/CTS")
                     : d->flow == QSerialPort::SoftwareControl ? QStringLiteral("XON/XOFF")
                                                               : QStringLiteral("NONE");
    return QStringLiteral("BAUD=%1 DATA=%2 PARITY=%3 STOP=%4 HANDSHAKE=%5")
        .arg(d->baud).arg(int(d->dataBits)).arg(par, stop, hs);
}

void TCrvDevice::SetParamsString(const QString& params)
{
    static const QRegularExpression brancos(QStringLiteral("\\s+"));
    // Pairs may come in any order and letter case. A setting that is not named keeps its value,
    // and an unknown key is skipped.
    const QStringList partes = params.toUpper().split(brancos, Qt::SkipEmptyParts);
    for (const QString& parte : partes) {
        const QString chave = parte.section(QLatin1Char('='), 0, 0);
        const QString valor = parte.section(QLatin1Char('='), 1);
        bool ok = false;
        if (chave == QLatin1String("BAUD")) {
            const int b = valor.toInt(&ok);
            // A baud rate that is not a positive number leaves the earlier one in force. DATA does
            // the same outside 5 to 8, whereas an unknown PARITY, STOP or HANDSHAKE falls back to
            // none, one stop bit and none.
            if (ok && b > 0)
                d->baud = b;
        } else if (chave == QLatin1String("DATA")) {
            const int b = valor.toInt(&ok);
            if (ok && b >= 5 && b <= 8)
                d->dataBits = QSerialPort::DataBits(b);
        } else if (chave == QLatin1String("PARITY")) {
            if (valor.startsWith(QLatin1Char('E'))) d->parity = QSerialPort::EvenParity;
            else if (valor.startsWith(QLatin1Char('O'))) d->parity = QSerialPort::OddParity;
            else if (valor.startsWith(QLatin1Char('M'))) d->parity = QSerialPort::MarkParity;
            else if (valor.startsWith(QLatin1Char('S'))) d->parity = QSerialPort::SpaceParity;
            else d->parity = QSerialPort::NoParity;
        } else if (chave == QLatin1String("STOP")) {
            // Both "1,5" and "1.5" are accepted; the comma form is the one ParamsString writes.
            d->stopBits = valor == QLatin1String("2") ? QSerialPort::TwoStop
                        : (valor == QLatin1String("1,5") || valor == QLatin1String("1.5")) ? QSerialPort::OneAndHalfStop
                                                                                          : QSerialPort::OneStop;
        } else if (chave == QLatin1String("HANDSHAKE")) {
            d->flow = valor.contains(QLatin1String("RTS")) ? QSerialPort::HardwareControl
                    : valor.contains(QLatin1String("XON")) ? QSerialPort::SoftwareControl
                                                           : QSerialPort::NoFlowControl;
        }
    }
    // An open serial port takes the new settings at once; otherwise they wait in the Impl for
    // Ativar.
    if (d->serial) {
        d->serial->setBaudRate(d->baud);
        d->serial->setDataBits(d->dataBits);
        d->serial->setParity(d->parity);
        d->serial->setStopBits(d->stopBits);
        d->serial->setFlowControl(d->flow);
    }
}

bool TCrvDevice::Ativo() const
{
    return d->serial || d->tcp || d->arquivo || d->fd >= 0 || d->rawAberto || d->hookAberto;
}

// Each route stores its handle or sets its flag after its last step that can throw. A failed
// opening therefore leaves Ativo false, and a later call can simply try again.
void TCrvDevice::Ativar()
{
    if (Ativo())
        return;
    // Bytes buffered from an earlier connection must not be read as an answer from this one.
    d->pendente.clear();
    switch (m_tipo) {
    case dtNenhum:
        throw EDeviceException(QStringLiteral("Porta não definida"));
    case dtSerial: {
        auto s = std::make_unique<QSerialPort>();
        s->setPortName(m_resolvida);
        // QSerialPort has its own error codes, so they are mapped to errno values to share the
        // messages of the other ports. EIO has no text there and is shown by its number.
        if (!s->open(QIODevice::ReadWrite))
            throw EDeviceException(ErroAbrirPorta(m_porta, s->error() == QSerialPort::DeviceNotFoundError ? ENOENT
                                                           : s->error() == QSerialPort::PermissionError  ? EACCES
                                                           : s->error() == QSerialPort::OpenError        ? EBUSY
                                                                                                          : EIO));
        s->setBaudRate(d->baud);
        s->setDataBits(d->dataBits);
        s->setParity(d->parity);
        s->setStopBits(d->stopBits);
        s->setFlowControl(d->flow);
        d->serial = std::move(s);
        break;
    }
    case dtTCP: {
        QString host = m_resolvida;
        quint16 porta = 9100;
        const int sep = host.lastIndexOf(QLatin1Char(':'));
        // The last colon splits off the port if a number from 1 to 65535 follows it: "caixa:9101"
        // gives host "caixa" and port 9101, and "caixa" alone keeps 9100. A name ending in "]" is
        // a bracketed IPv6 address without a port, whose colons belong to the address.
        if (sep > 0 && !host.endsWith(QLatin1Char(']'))) {
            bool ok = false;
            const int p = host.mid(sep + 1).toInt(&ok);
            if (ok && p > 0 && p < 65536) {
                porta = quint16(p);
                host = host.left(sep);
            }
        }
        // The brackets serve just to set the address apart from the port; the socket takes the
        // address without them.
        if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
            host = host.mid(1, host.size() - 2);
        auto t = std::make_unique<QTcpSocket>();
        t->connectToHost(host, porta);
        // A shorter TimeOut is raised to 3 seconds here, as connecting can take longer than one
        // reply.
        if (!t->waitForConnected(std::max(TimeOut, 3000)))
            throw EDeviceException(QStringLiteral("Erro ao conectar em %1: %2").arg(m_porta, t->errorString()));
        d->tcp = std::move(t);
        break;
    }
    case dtUSB: {
        // Non-blocking, so a printer that is off or out of paper cannot hang the program in a
        // write or read; EnviaString and LerAte wait with poll instead. O_NOCTTY keeps the device
        // from becoming the controlling terminal.
        const int fd = ::open(QFile::encodeName(m_resolvida).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd < 0)
            throw EDeviceException(ErroAbrirPorta(m_porta, errno));
        d->fd = fd;
        break;
    }
    case dtParallel:
    case dtFile: {
        if (m_tipo == dtFile && m_resolvida.isEmpty())
            throw EDeviceException(QStringLiteral("Porta do Windows não disponível neste sistema: %1").arg(m_porta));
        auto f = std::make_unique<QFile>(m_resolvida);
        // a character device (a printer node, /dev/null) cannot be appended to
        const bool comum = m_tipo == dtFile && !(QFileInfo::exists(m_resolvida) && !QFileInfo(m_resolvida).isFile());
        // Append adds to what an ordinary file already holds, where WriteOnly alone would empty it
        // at each opening. For devices, unbuffered mode sends the bytes on without Qt holding
        // them.
        const QIODevice::OpenMode modo = comum ? (QIODevice::WriteOnly | QIODevice::Append)
                                               : (QIODevice::WriteOnly | QIODevice::Unbuffered);
        // Cleared first so that an old errno from some other call is not reported. If the failure
        // sets none, the message falls back to the missing-port text.
        errno = 0;
        if (!f->open(modo))
            throw EDeviceException(ErroAbrirPorta(m_porta, errno != 0 ? errno : ENOENT));
        d->arquivo = std::move(f);
        break;
    }
    case dtRawPrinter:
        if (!FilaCupsValida(m_resolvida))
            throw EDeviceException(QStringLiteral("Nome de fila de impressão inválido: \"%1\". Use apenas letras, números, \"-\", \"_\" e \".\"")
                                       .arg(m_resolvida));
        // Nothing is started yet: the flag marks the queue as open, and each write runs its own
        // "lp".
        d->rawAberto = true;
        break;
    case dtHook:
        if (!m_hook.Abrir)
            throw EDeviceException(QStringLiteral("Nenhuma biblioteca de modo USB encontrada"));
        m_hook.Abrir(m_porta);
        // Set after Abrir returns, so if it throws the port still counts as closed and Fechar is
        // not called for it.
        d->hookAberto = true;
        break;
    case dtBlueTooth:
        throw EDeviceException(QStringLiteral("Porta %1 não suportada").arg(m_porta));
    }
}

void TCrvDevice::Desativar()
{
    d->pendente.clear();
    if (d->serial) {
        d->serial->close();
        d->serial.reset();
    }
    if (d->tcp) {
        d->tcp->disconnectFromHost();
        // Waiting makes sense just while the socket is still closing; it gets up to 200 ms to send
        // what is left before it is destroyed.
        if (d->tcp->state() != QAbstractSocket::UnconnectedState)
            d->tcp->waitForDisconnected(200);
        d->tcp.reset();
    }
    if (d->arquivo) {
        d->arquivo->close();
        d->arquivo.reset();
    }
    if (d->fd >= 0) {
        ::close(d->fd);
        d->fd = -1;
    }
    d->rawAberto = false;
    if (d->hookAberto) {
        // The flag goes down before the hook's code runs, so if Fechar throws, the port is closed
        // all the same and Fechar is not called twice.
        d->hookAberto = false;
        if (m_hook.Fechar)
            m_hook.Fechar();
    }
}

namespace {

void EscreverRaw(const QString& fila, const QByteArray& dados)
{
    QProcess lp;
    // The arguments go as a list, with no shell between. The "raw" option has the queue pass the
    // printer commands on without converting them.
    lp.start(QStringLiteral("lp"), {QStringLiteral("-d"), fila, QStringLiteral("-o"), QStringLiteral("raw")});
    if (!lp.waitForStarted(10000))
        throw EDeviceException(QStringLiteral("Não foi possível executar \"lp\": %1").arg(lp.errorString()));
    lp.write(dados);
    // "lp" reads its input until the end, so without closing the channel it would wait for more
    // data and never finish.
    lp.closeWriteChannel();
    if (!lp.waitForFinished(60000)) {
        // The process is killed and then waited for, since destroying a QProcess that is still
        // running would block on it.
        lp.kill();
        lp.waitForFinished(1000);
        throw EDeviceException(QStringLiteral("\"lp\" não terminou a impressão na fila %1").arg(fila));
    }
    // The exit code means something just after a normal exit, so a crash is tested first.
    if (lp.exitStatus() != QProcess::NormalExit || lp.exitCode() != 0) {
        const QString erro = QString::fromLocal8Bit(lp.readAllStandardError()).trimmed();
        throw EDeviceException(QStringLiteral("Falha ao imprimir na fila %1: %2").arg(fila, erro));
    }
}

} // namespace

void TCrvDevice::EnviaString(const QByteArray& dados)
{
    if (dados.isEmpty())
        return;
    if (!Ativo())
        Ativar();
    const auto escreverTudo = [&](const QByteArray& parte) {
        if (d->serial) {
            if (d->serial->write(parte) != parte.size())
                throw EDeviceException(QStringLiteral("Erro ao escrever na porta %1: %2").arg(m_porta, d->serial->errorString()));
            // write only queues the bytes. The loop returns once all have been handed to the
            // system, and the time-out applies to each wait without progress, not to the whole
            // text.
            while (d->serial->bytesToWrite() > 0)
                if (!d->serial->waitForBytesWritten(std::max(TimeOut, 1000)))
                    throw EDeviceException(QStringLiteral("Erro ao escrever na porta %1: %2").arg(m_porta, d->serial->errorString()));
        } else if (d->tcp) {
            if (d->tcp->write(parte) != parte.size())
                throw EDeviceException(QStringLiteral("Erro ao escrever na porta %1: %2").arg(m_porta, d->tcp->errorString()));
            while (d->tcp->bytesToWrite() > 0)
                if (!d->tcp->waitForBytesWritten(std::max(TimeOut, 1000)))
                    throw EDeviceException(QStringLiteral("Erro ao escrever na porta %1: %2").arg(m_porta, d->tcp->errorString()));
        } else if (d->arquivo) {
            // The flush pushes buffered bytes out now, so a full disk is reported by this call and
            // not lost at closing.
            if (d->arquivo->write(parte) != parte.size() || !d->arquivo->flush())
                throw EDeviceException(QStringLiteral("Erro ao escrever na porta %1: %2").arg(m_porta, d->arquivo->errorString()));
        } else if (d->fd >= 0) {
            // The device may take part of the data at a time: if 4096 of 10000 bytes are accepted,
            // the next write starts at offset 4096.
            qsizetype feito = 0;
            QElapsedTimer t;
            t.start();
            while (feito < parte.size()) {
                const ssize_t n = ::write(d->fd, parte.constData() + feito, size_t(parte.size() - feito));
                if (n > 0) {
                    feito += n;
                } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                    throw EDeviceException(QStringLiteral("Erro ao escrever na porta %1: %2").arg(m_porta, QString::fromLocal8Bit(strerror(errno))));
                } else {
                    // Reached when the device takes nothing for now. poll sleeps up to 50 ms until
                    // there is room, and the limit of at least 5 seconds counts from the start of
                    // this part, not from the last byte accepted.
                    if (t.elapsed() > std::max(TimeOut, 5000))
                        throw EDeviceException(QStringLiteral("Tempo esgotado escrevendo na porta %1").arg(m_porta));
                    pollfd p{d->fd, POLLOUT, 0};
                    ::poll(&p, 1, 50);
                }
            }
        } else if (d->rawAberto) {
            EscreverRaw(m_resolvida, parte);
        } else if (d->hookAberto) {
            m_hook.Escrever(parte);
        }
    };
    // Bytes go one by one with a pause after each; at 2 ms, 500 bytes take at least a second. A
    // print queue is left out because each write is a job of its own, and a plain file needs no
    // pacing.
    if (IntervaloAposBytes > 0 && m_tipo != dtRawPrinter && m_tipo != dtFile) {
        for (char c : dados) {
            escreverTudo(QByteArray(1, c));
            QThread::msleep(ulong(IntervaloAposBytes));
        }
    } else {
        escreverTudo(dados);
    }
}

// Reads into the shared buffer until `completo` accepts it or the time runs out, and removes
// nothing: the callers cut out their part. With `exigeCompleto` a time-out throws, and the bytes
// received so far stay buffered for the next read.
QByteArray TCrvDevice::LerAte(int timeOutMs, std::function<bool(const QByteArray&)> completo, bool exigeCompleto)
{
    if (!Ativo())
        Ativar();
    if (m_tipo == dtFile || m_tipo == dtParallel || m_tipo == dtRawPrinter)
        throw EDeviceException(QStringLiteral("A porta %1 não permite leitura").arg(m_porta));
    QElapsedTimer relogio;
    relogio.start();
    const auto restante = [&] { return std::max<qint64>(0, timeOutMs - relogio.elapsed()); };
    // The buffer is tested before any reading, so bytes left by an earlier call can satisfy this
    // one at once, even with a time-out of 0.
    while (!completo(d->pendente)) {
        const int ms = int(restante());
        if (ms <= 0)
            break;
        QByteArray novo;
        if (d->serial) {
            if (d->serial->bytesAvailable() > 0 || d->serial->waitForReadyRead(ms))
                novo = d->serial->readAll();
        } else if (d->tcp) {
            if (d->tcp->bytesAvailable() > 0 || d->tcp->waitForReadyRead(ms))
                novo = d->tcp->readAll();
            else if (d->tcp->state() != QAbstractSocket::ConnectedState)
                break;
        } else if (d->fd >= 0) {
            pollfd p{d->fd, POLLIN, 0};
            if (::poll(&p, 1, ms) > 0) {
                char buf[512];
                const ssize_t n = ::read(d->fd, buf, sizeof buf);
                if (n > 0)
                    novo = QByteArray(buf, int(n));
            }
        } else if (d->hookAberto && m_hook.Ler) {
            novo = m_hook.Ler(0, ms);
            // An empty answer from the hook ends the wait, even if time is left.
            if (novo.isEmpty())
                break;
        }
        d->pendente += novo;
    }
    if (exigeCompleto && !completo(d->pendente))
        throw EDeviceException(QStringLiteral("Tempo esgotado aguardando resposta da porta %1").arg(m_porta));
    return d->pendente;
}

QByteArray TCrvDevice::LeString(int timeOutMs, int bytes)
{
    if (bytes > 0) {
        // Throws when fewer than `bytes` arrive in time, so the cut below has its full length;
        // anything beyond it stays for the next read.
        LerAte(timeOutMs, [bytes](const QByteArray& b) { return b.size() >= bytes; }, true);
        const QByteArray r = d->pendente.left(bytes);
        d->pendente.remove(0, bytes);
        return r;
    }
    // Whatever arrives: the first bytes within the time-out, then what follows them closely.
    LerAte(timeOutMs, [](const QByteArray& b) { return !b.isEmpty(); }, false);
    if (!d->pendente.isEmpty()) {
        int tamanho = -1;
        // Each pass waits up to 50 ms for the buffer to grow, and the first one without new bytes
        // ends the loop. If 8 bytes arrive and 4 more follow 20 ms later, both pieces are returned
        // as 12 bytes.
        while (tamanho != d->pendente.size()) {
            tamanho = int(d->pendente.size());
            const qsizetype antes = d->pendente.size();
            LerAte(std::min(timeOutMs, 50), [antes](const QByteArray& b) { return b.size() > antes; }, false);
        }
    }
    QByteArray r = d->pendente;
    d->pendente.clear();
    return r;
}

QByteArray TCrvDevice::LeAteTerminador(char terminador, int timeOutMs)
{
    LerAte(timeOutMs, [terminador](const QByteArray& b) { return b.contains(terminador); }, true);
    // The terminator is certainly there, as LerAte throws otherwise. It is removed but not
    // returned: with "OK;AB" and ';' the result is "OK" and "AB" stays buffered.
    const qsizetype i = d->pendente.indexOf(terminador);
    const QByteArray r = d->pendente.left(i);
    d->pendente.remove(0, i + 1);
    return r;
}

void TCrvDevice::Limpar()
{
    // Both places are emptied, this buffer and what the open port has already received, so that
    // the next read begins with the answer to the next command. A closed port is not opened for
    // this.
    d->pendente.clear();
    if (d->serial) {
        d->serial->clear(QSerialPort::Input);
        d->serial->readAll();
    } else if (d->tcp) {
        d->tcp->readAll();
    } else if (d->fd >= 0) {
        char buf[512];
        // The descriptor is non-blocking, so read returns an error once nothing is waiting, and
        // that ends the loop.
        while (::read(d->fd, buf, sizeof buf) > 0) {
        }
    }
}

void TCrvDevice::DetectarTipoEProtocoloDispositivoUSB(TCrvUSBHardwareType& tipo, int& protocolo) const
{
    tipo = htPOSPrinter;
    protocolo = 0;
}

QStringList TCrvDevice::AcharPortasSeriais()
{
    QStringList portas;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        portas << info.systemLocation();
    // The order is that of text, not of numbers: /dev/ttyS10 comes before /dev/ttyS2.
    portas.sort();
    return portas;
}

QStringList TCrvDevice::ListaDePortas(const QStringList& outras)
{
    // At most 64 detected ports are taken, after sorting. The names in `outras` follow in their
    // own order, without that limit, and empty or repeated ones are left out.
    QStringList portas = AcharPortasSeriais().mid(0, 64);
    for (const QString& p : outras)
        if (!p.isEmpty() && !portas.contains(p))
            portas << p;
    return portas;
}
