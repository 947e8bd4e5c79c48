#include "EncerramentoPorSinal.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int g_pipe[2] = {-1, -1};
std::atomic<bool> g_instalado{false};
std::function<void(int)> g_aoSinal;
constexpr int kSinais[] = {SIGTERM, SIGINT};

void TratarSinal(int sinal)
{
    const int erroAntes = errno;
    const char byte = char(sinal);
    // the pipe never blocks: a full pipe already holds a pending end
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = erroAntes;
}

void Instalar(int sinal)
{
    struct sigaction acao{};
    acao.sa_handler = TratarSinal;
    sigemptyset(&acao.sa_mask);
    acao.sa_flags = SA_RESTART;
    ::sigaction(sinal, &acao, nullptr);
}

} // namespace

void InstalarEncerramentoPorSinal(std::function<void(int sinal)> aoSinal)
{
    g_aoSinal = std::move(aoSinal);
    if (g_pipe[0] < 0) {
        if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        auto* aviso = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
        QObject::connect(aviso, &QSocketNotifier::activated, aviso, [] {
            char bytes[16];
            const ssize_t n = ::read(g_pipe[0], bytes, sizeof bytes);
            for (ssize_t i = 0; i < n; ++i)
                if (g_aoSinal)
                    g_aoSinal(int(static_cast<unsigned char>(bytes[i])));
        });
    }
    for (int s : kSinais)
        Instalar(s);
    g_instalado = true;
}

void ReafirmarEncerramentoPorSinal()
{
    if (!g_instalado)
        return;
    for (int s : kSinais) {
        struct sigaction atual{};
        if (::sigaction(s, nullptr, &atual) == 0 && atual.sa_handler != TratarSinal)
            Instalar(s);
    }
}
