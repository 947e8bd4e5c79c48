/*
 * Forwards TCP bytes between clients on a loopback port and one fixed IPv4 destination, and can
 * drop the link and bring it back on demand. One thread runs a poll loop that owns the listener
 * and the connected socket pairs. Callers never touch those sockets: they leave a request under
 * the mutex, write a byte to a pipe to wake the poll, and for a cut or a restore wait until the
 * loop clears the request.
 */
#include "support/TcpRelay.h"

#include <arpa/inet.h>
#include <cerrno>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace caravo::test {

namespace {

// Reset instead of an orderly close: both ends see the link die at once.
void Resetar(int fd)
{
    if (fd < 0)
        return;
    // Linger on with a zero timeout makes close() discard unsent data and send RST rather than
    // FIN.
    linger l{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    ::close(fd);
}

// `porta` goes both ways: 0 lets the kernel choose, and the number actually bound is written back,
// so a later call with the same variable listens on the same port.
int Escutar(quint16& porta)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int um = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &um, sizeof um);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(porta);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 64) != 0) {
        ::close(fd);
        throw std::runtime_error("relay: porta indisponível");
    }
    socklen_t n = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    porta = ntohs(a.sin_port);
    return fd;
}

} // namespace

// Once the thread runs, `pares` belongs to it alone and needs no lock; the mutex covers `pedido`
// and `conexoes`, which callers share.
struct TcpRelay::Estado
{
    sockaddr_in destino{};
    quint16 porta = 0;
    int escuta = -1;
    int acordar[2] = {-1, -1};
    struct Par { int a, b; };
    std::vector<Par> pares;
    mutable std::mutex mutex;
    std::condition_variable feito;
    // A single slot: Nenhum means both idle and that the last request has been carried out.
    enum Pedido { Nenhum, Cortar, Restaurar, Parar } pedido = Nenhum;
    int conexoes = 0;
    std::thread thread;

    void Laco();
    void Fechar(size_t i)
    {
        Resetar(pares[i].a);
        Resetar(pares[i].b);
        pares.erase(pares.begin() + static_cast<long>(i));
    }
};

void TcpRelay::Estado::Laco()
{
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        std::vector<pollfd> fds;
        fds.push_back({acordar[0], POLLIN, 0});
        if (escuta >= 0)
            fds.push_back({escuta, POLLIN, 0});
        // 2 while listening, 1 while cut, because the listener's entry is then absent.
        const size_t base = fds.size();
        for (const Par& p : pares) {
            fds.push_back({p.a, POLLIN, 0});
            fds.push_back({p.b, POLLIN, 0});
        }
        if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR)
            return;
        if (fds[0].revents) {
            char c;
            // Empties the pipe; its non-blocking mode is what ends this loop instead of stalling
            // the thread.
            while (::read(acordar[0], &c, 1) > 0) {
            }
            std::lock_guard<std::mutex> g(mutex);
            if (pedido == Parar || pedido == Cortar) {
                while (!pares.empty())
                    Fechar(pares.size() - 1);
                if (escuta >= 0)
                    ::close(escuta);
                escuta = -1;
            } else if (pedido == Restaurar && escuta < 0) {
                try {
                    escuta = Escutar(porta);
                } catch (const std::exception&) {
                    escuta = -1; // the port was taken meanwhile: stays cut
                }
            }
            conexoes = 0;
            const bool parar = pedido == Parar;
            pedido = Nenhum;
            feito.notify_all();
            if (parar)
                return;
            // The descriptors polled above may now be closed, so the list is rebuilt before any is
            // used.
            continue;
        }
        const size_t ouvidos = pares.size(); // pairs accepted below are polled from the next turn on
        if (escuta >= 0 && fds[1].revents & POLLIN) {
            const int cliente = ::accept4(escuta, nullptr, nullptr, SOCK_CLOEXEC);
            if (cliente >= 0) {
                const int servidor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                if (::connect(servidor, reinterpret_cast<const sockaddr*>(&destino), sizeof destino) == 0) {
                    pares.push_back({cliente, servidor});
                } else {
                    Resetar(cliente);
                    ::close(servidor);
                }
            }
        }
        // copy whatever arrived; a closed end closes its pair
        for (size_t i = ouvidos; i-- > 0;) {
            // Pair i matches two entries: with base 2, pair 1 is at fds[4] and fds[5]. Going
            // backwards keeps this true when Fechar erases a pair, since only higher, already
            // visited indices shift.
            const pollfd& pa = fds[base + 2 * i];
            const pollfd& pb = fds[base + 2 * i + 1];
            bool fechar = false;
            for (const auto& [origem, alvo] : {std::pair{&pa, pares[i].b}, std::pair{&pb, pares[i].a}}) {
                // Any event counts, not just POLLIN: a hang-up or error also shows up through the
                // read.
                if (fechar || !origem->revents)
                    continue;
                const ssize_t n = ::read(origem->fd, buffer.data(), buffer.size());
                if (n <= 0) {
                    fechar = true;
                    continue;
                }
                for (ssize_t enviado = 0; enviado < n;) {
                    // send() may take only part of the data, hence the loop; MSG_NOSIGNAL turns a
                    // broken connection into an error instead of a SIGPIPE that would kill the
                    // process.
                    const ssize_t e = ::send(alvo, buffer.data() + enviado, static_cast<size_t>(n - enviado), MSG_NOSIGNAL);
                    if (e <= 0) {
                        fechar = true;
                        break;
                    }
                    enviado += e;
                }
            }
            if (fechar)
                Fechar(i);
        }
        std::lock_guard<std::mutex> g(mutex);
        conexoes = static_cast<int>(pares.size());
    }
}

TcpRelay::TcpRelay(const QString& hostDestino, quint16 portaDestino) : m(std::make_unique<Estado>())
{
    m->destino.sin_family = AF_INET;
    m->destino.sin_port = htons(portaDestino);
    // Only a numeric address passes; a host name such as "localhost" is not resolved and throws.
    if (::inet_pton(AF_INET, hostDestino.toLatin1().constData(), &m->destino.sin_addr) != 1)
        throw std::runtime_error("relay: o destino deve ser um endereço IPv4");
    // Listening starts before the thread, so the port is known when the constructor returns and
    // early clients wait in the backlog.
    m->escuta = Escutar(m->porta);
    if (::pipe2(m->acordar, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error("relay: pipe");
    m->thread = std::thread([this] { m->Laco(); });
}

namespace {
void Pedir(int fd)
{
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(fd, &c, 1);
}
} // namespace

TcpRelay::~TcpRelay()
{
    {
        std::lock_guard<std::mutex> g(m->mutex);
        m->pedido = Estado::Parar;
    }
    Pedir(m->acordar[1]);
    m->thread.join();
    ::close(m->acordar[0]);
    ::close(m->acordar[1]);
}

quint16 TcpRelay::Porta() const
{
    return m->porta;
}

void TcpRelay::Cortar()
{
    // The lock is held until wait() releases it, so the loop cannot answer before the caller is
    // waiting. On return the pairs are reset and the listener is closed.
    std::unique_lock<std::mutex> g(m->mutex);
    m->pedido = Estado::Cortar;
    Pedir(m->acordar[1]);
    m->feito.wait(g, [this] { return m->pedido == Estado::Nenhum; });
}

// Returns once the attempt is made, even if the port could not be taken again. Pairs that were cut
// do not come back; clients must reconnect.
void TcpRelay::Restaurar()
{
    std::unique_lock<std::mutex> g(m->mutex);
    m->pedido = Estado::Restaurar;
    Pedir(m->acordar[1]);
    m->feito.wait(g, [this] { return m->pedido == Estado::Nenhum; });
}

int TcpRelay::Conexoes() const
{
    // The figure dates from the loop's last completed turn, so a client counts only after its pair
    // is made.
    std::lock_guard<std::mutex> g(m->mutex);
    return m->conexoes;
}

} // namespace caravo::test
