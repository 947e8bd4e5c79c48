/*
 * Plays a printer's end of a port, either a pty or a loopback TCP server, on one thread. Executar
 * polls the descriptors and hands what it reads to Tratar, which records the bytes, looks for
 * scripted requests and writes the replies. The rules and both byte buffers are shared with the
 * test under m_mutex; the descriptors are set up before the thread starts and closed after it
 * ends.
 */
#include "support/FakePosPrinter.h"

#include <QElapsedTimer>
#include <QThread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace caravo::test {

FakePosPrinter::FakePosPrinter(Modo modo) : m_modo(modo)
{
    // The pipe exists only to wake the thread out of poll when the object is destroyed.
    if (::pipe(m_pipe) != 0)
        throw std::runtime_error("pipe");
    if (modo == Modo::Pty) {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
            throw std::runtime_error("pty");
        const char* nome = ::ptsname(m_master);
        m_porta = QString::fromLocal8Bit(nome);
        m_escravo = ::open(nome, O_RDWR | O_NOCTTY);
        termios t{};
        ::tcgetattr(m_escravo, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(m_escravo, TCSANOW, &t);
    } else {
        m_servidor = ::socket(AF_INET, SOCK_STREAM, 0);
        int um = 1;
        ::setsockopt(m_servidor, SOL_SOCKET, SO_REUSEADDR, &um, sizeof um);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system pick a free one; getsockname below reads back which, for the port
        // text.
        a.sin_port = 0;
        if (::bind(m_servidor, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(m_servidor, 4) != 0)
            throw std::runtime_error("listen");
        socklen_t len = sizeof a;
        ::getsockname(m_servidor, reinterpret_cast<sockaddr*>(&a), &len);
        m_porta = QStringLiteral("TCP:127.0.0.1:%1").arg(ntohs(a.sin_port));
    }
    m_thread = std::thread([this] { Executar(); });
}

FakePosPrinter::~FakePosPrinter()
{
    // This byte makes the pipe readable, which Executar takes as its order to return. The join
    // must come before the closes, or the thread could poll descriptors already closed.
    const char c = 'x';
    (void)!::write(m_pipe[1], &c, 1);
    m_thread.join();
    for (int fd : {m_master, m_escravo, m_servidor, m_cliente, m_pipe[0], m_pipe[1]})
        if (fd >= 0)
            ::close(fd);
}

void FakePosPrinter::Responder(const QByteArray& pedido, const QByteArray& resposta)
{
    std::lock_guard<std::mutex> l(m_mutex);
    // A known request keeps its place in the list and only its reply changes. The request needs at
    // least one byte, since Tratar moves forward by the length of what it matched.
    for (auto& r : m_regras)
        if (r.first == pedido) {
            r.second = resposta;
            return;
        }
    m_regras.append({pedido, resposta});
}

void FakePosPrinter::LimparRespostas()
{
    std::lock_guard<std::mutex> l(m_mutex);
    m_regras.clear();
}

QByteArray FakePosPrinter::Recebido() const
{
    std::lock_guard<std::mutex> l(m_mutex);
    return m_recebido;
}

void FakePosPrinter::Limpar()
{
    std::lock_guard<std::mutex> l(m_mutex);
    m_recebido.clear();
    // The unanswered bytes go too, so half a request from before cannot be completed by bytes that
    // arrive later.
    m_pendente.clear();
}

bool FakePosPrinter::AguardarRecebidos(int bytes, int ms) const
{
    QElapsedTimer t;
    t.start();
    // Counts everything held since the last Limpar, not just what arrives during this call.
    while (t.elapsed() < ms) {
        {
            std::lock_guard<std::mutex> l(m_mutex);
            if (m_recebido.size() >= bytes)
                return true;
        }
        QThread::msleep(5);
    }
    return false;
}

void FakePosPrinter::Tratar(int fd, const char* dados, int n)
{
    QByteArray respostas;
    {
        std::lock_guard<std::mutex> l(m_mutex);
        m_recebido.append(dados, n);
        // Kept between reads, so a request split over two reads is still found.
        m_pendente.append(dados, n);
        // Answer every request found, earliest first, and forget what came before it.
        bool achou = true;
        while (achou) {
            achou = false;
            qsizetype melhor = -1;
            int regra = -1;
            for (int i = 0; i < m_regras.size(); ++i) {
                const qsizetype p = m_pendente.indexOf(m_regras[i].first);
                // The strict comparison lets the rule added first win when two match at the same
                // position.
                if (p >= 0 && (melhor < 0 || p < melhor)) {
                    melhor = p;
                    regra = i;
                }
            }
            if (regra >= 0) {
                respostas += m_regras[regra].second;
                // With rules "CD" and "AB" and "xxAByCD" pending, "AB" at 2 wins; 2 + 2 bytes go,
                // "yCD" stays, and the next round finds "CD".
                m_pendente.remove(0, melhor + m_regras[regra].first.size());
                achou = true;
            }
        }
    }
    // Written after the lock is released, so a slow reader does not block the test's calls. A
    // write may take only part of the data, hence the loop.
    qsizetype feito = 0;
    while (feito < respostas.size()) {
        const ssize_t w = ::write(fd, respostas.constData() + feito, size_t(respostas.size() - feito));
        if (w <= 0)
            break;
        feito += w;
    }
}

void FakePosPrinter::Executar()
{
    char buf[4096];
    for (;;) {
        pollfd fds[3];
        int n = 0;
        fds[n++] = {m_pipe[0], POLLIN, 0};
        // In TCP mode this is -1 until a client connects, and the entry is then left out of the
        // poll. The client goes in before the listening socket, so its waiting data is read before
        // a new connection replaces it.
        const int dados = m_modo == Modo::Pty ? m_master : m_cliente;
        if (dados >= 0)
            fds[n++] = {dados, POLLIN, 0};
        if (m_servidor >= 0)
            fds[n++] = {m_servidor, POLLIN, 0};
        if (::poll(fds, nfds_t(n), 1000) < 0)
            continue;
        if (fds[0].revents)
            return;
        for (int i = 1; i < n; ++i) {
            if (!fds[i].revents)
                continue;
            if (fds[i].fd == m_servidor) {
                const int c = ::accept(m_servidor, nullptr, nullptr);
                if (c >= 0) {
                    // One client is served at a time; a new connection closes the one before.
                    if (m_cliente >= 0)
                        ::close(m_cliente);
                    m_cliente = c;
                    ++m_conexoes;
                }
                continue;
            }
            const ssize_t r = ::read(fds[i].fd, buf, sizeof buf);
            if (r > 0) {
                Tratar(fds[i].fd, buf, int(r));
            } else if (m_modo == Modo::Tcp) {
                ::close(m_cliente);
                m_cliente = -1;
            } else {
                // A failed read on the pty does not end the session; the pause keeps the loop from
                // spinning.
                QThread::msleep(5);
            }
        }
    }
}

} // namespace caravo::test
