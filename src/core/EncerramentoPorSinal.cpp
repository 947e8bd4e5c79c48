/*
 * Turns SIGTERM and SIGINT into calls of one callback run by Qt's event loop. There are two
 * routes: a blocked signal waits in a signalfd, while one delivered to a thread that does not
 * block it goes through a handler into a pipe. A notifier on each descriptor drains it and hands
 * the signal number to Avisar. The callback is stored before either notifier exists, and the
 * handlers go in after the pipe they write to.
 */
#include "EncerramentoPorSinal.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {

int g_pipe[2] = {-1, -1};
int g_sinais = -1; // signalfd of the blocked signals
std::atomic<bool> g_instalado{false};
std::function<void(int)> g_aoSinal;
constexpr int kSinais[] = {SIGTERM, SIGINT};

sigset_t Conjunto()
{
    sigset_t s;
    sigemptyset(&s);
    for (int sinal : kSinais)
        sigaddset(&s, sinal);
    return s;
}

void TratarSinal(int sinal)
{
    // write may change errno, and the interrupted code could be about to read it after a failed
    // call of its own.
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

void Avisar(int sinal)
{
    if (g_aoSinal)
        g_aoSinal(sinal);
}

} // namespace

void BloquearSinaisEncerramento()
{
    const sigset_t s = Conjunto();
    ::pthread_sigmask(SIG_BLOCK, &s, nullptr);
}

void InstalarEncerramentoPorSinal(std::function<void(int sinal)> aoSinal)
{
    g_aoSinal = std::move(aoSinal);
    BloquearSinaisEncerramento();
    QObject* app = QCoreApplication::instance();
    // The descriptors are kept between calls, so a second install changes the callback without
    // adding a second notifier.
    if (g_sinais < 0) {
        const sigset_t s = Conjunto();
        g_sinais = ::signalfd(-1, &s, SFD_NONBLOCK | SFD_CLOEXEC);
        if (g_sinais >= 0) {
            auto* aviso = new QSocketNotifier(g_sinais, QSocketNotifier::Read, app);
            QObject::connect(aviso, &QSocketNotifier::activated, aviso, [] {
                signalfd_siginfo info{};
                while (::read(g_sinais, &info, sizeof info) == ssize_t(sizeof info))
                    Avisar(int(info.ssi_signo));
            });
        }
    }
    if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        auto* aviso = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, app);
        QObject::connect(aviso, &QSocketNotifier::activated, aviso, [] {
            char bytes[16];
            ssize_t n;
            while ((n = ::read(g_pipe[0], bytes, sizeof bytes)) > 0)
                for (ssize_t i = 0; i < n; ++i)
                    Avisar(int(static_cast<unsigned char>(bytes[i])));
        });
    }
    for (int s : kSinais)
        Instalar(s);
    // Set last, so ReafirmarEncerramentoPorSinal puts no handler in before the first install has
    // finished.
    g_instalado = true;
}

void ReafirmarEncerramentoPorSinal()
{
    if (!g_instalado)
        return;
    for (int s : kSinais) {
        struct sigaction atual{};
        // With a null new action sigaction only reports the current handler.
        if (::sigaction(s, nullptr, &atual) == 0 && atual.sa_handler != TratarSinal)
            Instalar(s);
    }
}
