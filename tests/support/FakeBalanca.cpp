/*
 * Acts as a serial device on the master side of a pseudo-terminal. A thread polls the master,
 * counts each 0x05 byte and writes back the current reply, which the test sets under m_mutex. A
 * reply stays in force until replaced, and before the first one is set requests are counted but
 * not answered.
 */
#include "FakeBalanca.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace caravo::test {

FakeBalanca::FakeBalanca()
{
    m_mestre = posix_openpt(O_RDWR | O_NOCTTY);
    if (m_mestre < 0 || grantpt(m_mestre) != 0 || unlockpt(m_mestre) != 0)
        throw std::runtime_error("pty indisponivel");
    m_escrava = QString::fromLocal8Bit(ptsname(m_mestre));
    // raw line on the master side too, so no byte is translated or echoed
    termios t{};
    if (tcgetattr(m_mestre, &t) == 0) {
        cfmakeraw(&t);
        tcsetattr(m_mestre, TCSANOW, &t);
    }
    m_thread = std::thread([this] { Rodar(); });
}

FakeBalanca::~FakeBalanca()
{
    // The thread looks at the flag between polls of 50 ms, so the join is short. The descriptor is
    // closed only after it, when nobody polls it any more.
    m_parar = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_mestre >= 0)
        ::close(m_mestre);
}

void FakeBalanca::Pesar(int gramas)
{
    // 1250 goes out as "01250"; a number of more than five digits is not cut.
    Responder(QByteArray::number(gramas).rightJustified(5, '0'));
}

void FakeBalanca::Responder(const QByteArray& corpo)
{
    ResponderBruto(QByteArray(1, '\x02') + corpo + QByteArray(1, '\x03'));
}

void FakeBalanca::ResponderBruto(const QByteArray& bytes)
{
    std::lock_guard<std::mutex> l(m_mutex);
    m_resposta = bytes;
}

void FakeBalanca::Silenciar()
{
    ResponderBruto(QByteArray());
}

void FakeBalanca::Rodar()
{
    while (!m_parar) {
        pollfd p{m_mestre, POLLIN, 0};
        const int r = ::poll(&p, 1, 50);
        if (r <= 0)
            continue;
        if (!(p.revents & POLLIN)) {
            ::usleep(20000); // nobody on the other side yet (POLLHUP): wait for one
            continue;
        }
        char buf[64];
        const ssize_t n = ::read(m_mestre, buf, sizeof buf);
        if (n <= 0)
            continue;
        for (ssize_t i = 0; i < n; ++i) {
            if (buf[i] != 0x05)
                continue;
            ++m_pedidos;
            QByteArray resposta;
            {
                std::lock_guard<std::mutex> l(m_mutex);
                // Copied so that the write below runs without holding the mutex.
                resposta = m_resposta;
            }
            if (!resposta.isEmpty())
                (void)!::write(m_mestre, resposta.constData(), size_t(resposta.size()));
        }
    }
}

} // namespace caravo::test
