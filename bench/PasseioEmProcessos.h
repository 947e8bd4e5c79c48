#pragma once

// The documents' walk in several processes at once (bench_passeio_docs, bench_ritmo_documentos).
// Seeds are independent, so each worker process is this same program run again with a list of
// seeds and documents: its own application, its own fresh database, its own loopback SEFAZ. A worker
// prints every difference with its seed and document as the walk states it, then one summary line
// that the parent reads: documents, figures, differences, its process CPU over the walk and the
// walk's start and end on the machine's monotonic clock. The parent prints each worker's lines
// with the worker's number, then the pace: documents a second of each process, CPU ms per
// document, and the machine's documents a second (all documents over the span from the first
// worker's start to the last one's end), with the load average beside them.

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "support/PasseioDocumentos.h"

extern char** environ;

namespace caravo::bench {

// One seed and how many documents it walks.
struct TrechoDoPasseio
{
    unsigned semente = 0;
    int documentos = 0;
};

// What a walk did and how long it took.
struct ResumoDoPasseio
{
    long documentos = 0; // drawn
    long conferidos = 0; // checked
    long figuras = 0;
    long diferencas = 0;
    long conhecidas = 0;
    double cpuMs = 0;     // the process's CPU over the walk, every thread
    double inicioS = 0;   // the machine's monotonic clock
    double fimS = 0;
    QString sorteadas;    // the kinds of documents built
};

inline double RelogioMonotonicoS()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + t.tv_nsec / 1e9;
}

inline double CpuDoProcessoMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// The cores this process may run on.
inline int Nucleos()
{
    cpu_set_t c;
    CPU_ZERO(&c);
    if (sched_getaffinity(0, sizeof c, &c) == 0)
        return std::max(1, CPU_COUNT(&c));
    return std::max(1u, std::thread::hardware_concurrency());
}

// "1:100,2:100" and back.
inline QString TextoDosTrechos(const QList<TrechoDoPasseio>& t)
{
    QStringList l;
    for (const TrechoDoPasseio& x : t)
        l << QStringLiteral("%1:%2").arg(x.semente).arg(x.documentos);
    return l.join(u',');
}
inline QList<TrechoDoPasseio> TrechosDoTexto(const QString& texto)
{
    QList<TrechoDoPasseio> t;
    for (const QString& p : texto.split(u',', Qt::SkipEmptyParts)) {
        const QStringList sd = p.split(u':');
        if (sd.size() == 2)
            t << TrechoDoPasseio{sd[0].toUInt(), sd[1].toInt()};
    }
    return t;
}

// `total` documents, `porSemente` a seed from `primeira` on, dealt to at most `processos` workers
// seed by seed (worker i takes seeds i, i + n, ...). Empty lists are left out.
inline QList<QList<TrechoDoPasseio>> Repartir(long total, int porSemente, unsigned primeira, int processos)
{
    QList<TrechoDoPasseio> todos;
    porSemente = std::max(1, porSemente);
    for (long resta = total; resta > 0; resta -= porSemente)
        todos << TrechoDoPasseio{primeira + unsigned(todos.size()), int(std::min<long>(resta, porSemente))};
    const int n = std::max(1, std::min<int>(processos, int(todos.size())));
    QList<QList<TrechoDoPasseio>> r(n);
    for (int i = 0; i < todos.size(); ++i)
        r[i % n] << todos.at(i);
    return r;
}

// The walk over `trechos` in this process, a fresh walk (and shop) per seed. Each difference not
// known is printed with the document's steps; `aCadaSemente` prints a line per seed.
inline ResumoDoPasseio AndarTrechos(const QList<TrechoDoPasseio>& trechos, bool aCadaSemente)
{
    ResumoDoPasseio r;
    QElapsedTimer relogio;
    relogio.start();
    r.inicioS = RelogioMonotonicoS();
    const double cpu0 = CpuDoProcessoMs();
    for (const TrechoDoPasseio& t : trechos) {
        caravo::test::PasseioDocumentos passeio(t.semente);
        for (int i = 0; i < t.documentos; ++i) {
            const QStringList d = passeio.Passo();
            ++r.documentos;
            QStringList novas;
            for (const QString& e : d)
                if (caravo::test::PasseioDocumentos::FalhaConhecida(e))
                    ++r.conhecidas;
                else
                    novas << e;
            if (!novas.isEmpty()) {
                r.diferencas += novas.size();
                const QStringList diario = passeio.Diario();
                std::printf("DIFFERENCES\n  %s\n%s\n", qPrintable(novas.join(QStringLiteral("\n  "))),
                            qPrintable(diario.mid(diario.lastIndexOf(QRegularExpression(QStringLiteral("document \\d+:")))).join(u'\n')));
            }
        }
        r.conferidos += passeio.Documentos();
        r.figuras += passeio.FigurasConferidas();
        if (aCadaSemente) {
            std::printf("seed %u: %d documents (%ld in all, %ld figures checked, %ld differences, %.0f s)\n", t.semente,
                        passeio.PassosDados(), r.documentos, r.figuras, r.diferencas, relogio.elapsed() / 1000.0);
            std::fflush(stdout);
        }
    }
    r.cpuMs = CpuDoProcessoMs() - cpu0;
    r.fimS = RelogioMonotonicoS();
    r.sorteadas = caravo::test::PasseioDocumentos::Sorteadas();
    return r;
}

// A worker's last lines, read back by the parent.
inline void ImprimirResumoDoTrabalhador(const ResumoDoPasseio& r)
{
    std::printf("documents built: %s\n", qPrintable(r.sorteadas));
    std::printf("worker summary: documents %ld checked %ld figures %ld differences %ld known %ld cpu_ms %.3f start %.6f end %.6f\n",
                r.documentos, r.conferidos, r.figuras, r.diferencas, r.conhecidas, r.cpuMs, r.inicioS, r.fimS);
    std::fflush(stdout);
}

inline bool LerResumoDoTrabalhador(const QString& linha, ResumoDoPasseio& r)
{
    static const QRegularExpression re(QStringLiteral(
        "^worker summary: documents (\\d+) checked (\\d+) figures (\\d+) differences (\\d+) known (\\d+) cpu_ms ([\\d.]+) start ([\\d.]+) end ([\\d.]+)"));
    const auto m = re.match(linha);
    if (!m.hasMatch())
        return false;
    r.documentos = m.captured(1).toLong();
    r.conferidos = m.captured(2).toLong();
    r.figuras = m.captured(3).toLong();
    r.diferencas = m.captured(4).toLong();
    r.conhecidas = m.captured(5).toLong();
    r.cpuMs = m.captured(6).toDouble();
    r.inicioS = m.captured(7).toDouble();
    r.fimS = m.captured(8).toDouble();
    return true;
}

// "kind N, kind N" of several workers added up (a kind's name may hold a comma; its count ends it).
inline QString SomarSorteadas(const QStringList& listas)
{
    QMap<QString, long> soma;
    static const QRegularExpression re(QStringLiteral("(.+?) (\\d+)(?:, |$)"));
    for (const QString& l : listas)
        for (auto it = re.globalMatch(l); it.hasNext();) {
            const auto m = it.next();
            soma[m.captured(1)] += m.captured(2).toLong();
        }
    QStringList r;
    for (auto it = soma.begin(); it != soma.end(); ++it)
        r << QStringLiteral("%1 %2").arg(it.key()).arg(it.value());
    return r.join(QStringLiteral(", "));
}

struct ResultadoDosProcessos
{
    QList<ResumoDoPasseio> resumos; // one per worker that summed up
    int falhos = 0;                 // workers that ended without a summary or on a signal
    QStringList diferencas;         // the first lines of each difference, with the worker's number
};

// Runs this program once per argument list (the worker's own arguments after argv[0]) and waits
// for them all; each line a worker prints goes to stdout with "[worker i] " before it when `ecoar`.
inline ResultadoDosProcessos RodarTrabalhadores(const std::vector<std::vector<std::string>>& argumentos, bool ecoar)
{
    struct Filho
    {
        pid_t pid = -1;
        int fd = -1;
        QByteArray resto;
        QStringList sorteadas;
        bool resumiu = false;
        bool diferenca = false;
    };
    ResultadoDosProcessos res;
    std::vector<Filho> filhos(argumentos.size());
    std::string programa = "/proc/self/exe";
    for (size_t i = 0; i < argumentos.size(); ++i) {
        int p[2];
        if (pipe(p) != 0) {
            ++res.falhos;
            continue;
        }
        posix_spawn_file_actions_t acoes;
        posix_spawn_file_actions_init(&acoes);
        posix_spawn_file_actions_adddup2(&acoes, p[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&acoes, p[0]);
        posix_spawn_file_actions_addclose(&acoes, p[1]);
        std::vector<char*> av;
        av.push_back(programa.data());
        for (const std::string& a : argumentos[i])
            av.push_back(const_cast<char*>(a.c_str()));
        av.push_back(nullptr);
        pid_t pid = -1;
        const int e = posix_spawn(&pid, programa.c_str(), &acoes, nullptr, av.data(), environ);
        posix_spawn_file_actions_destroy(&acoes);
        ::close(p[1]);
        if (e != 0) {
            ::close(p[0]);
            ++res.falhos;
            std::fprintf(stderr, "worker %zu not started: %s\n", i + 1, std::strerror(e));
            continue;
        }
        filhos[i].pid = pid;
        filhos[i].fd = p[0];
    }
    auto linha = [&](size_t i, const QByteArray& l) {
        Filho& f = filhos[i];
        const QString t = QString::fromUtf8(l);
        ResumoDoPasseio r;
        if (LerResumoDoTrabalhador(t, r)) {
            r.sorteadas = f.sorteadas.join(QStringLiteral(", "));
            res.resumos << r;
            f.resumiu = true;
            return;
        }
        if (t.startsWith(QStringLiteral("documents built: ")))
            f.sorteadas << t.mid(17);
        if (t == QLatin1String("DIFFERENCES"))
            f.diferenca = true;
        else if (f.diferenca) {
            res.diferencas << QStringLiteral("[worker %1] %2").arg(i + 1).arg(t.trimmed());
            f.diferenca = false;
        }
        if (ecoar) {
            std::printf("[worker %zu] %s\n", i + 1, l.constData());
            std::fflush(stdout);
        }
    };
    for (;;) {
        std::vector<pollfd> fds;
        std::vector<size_t> quem;
        for (size_t i = 0; i < filhos.size(); ++i)
            if (filhos[i].fd >= 0) {
                fds.push_back(pollfd{filhos[i].fd, POLLIN, 0});
                quem.push_back(i);
            }
        if (fds.empty())
            break;
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (size_t k = 0; k < fds.size(); ++k) {
            if (!(fds[k].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            Filho& f = filhos[quem[k]];
            char buf[65536];
            const ssize_t n = ::read(f.fd, buf, sizeof buf);
            if (n > 0) {
                f.resto.append(buf, n);
                for (qsizetype fim; (fim = f.resto.indexOf('\n')) >= 0;) {
                    linha(quem[k], f.resto.left(fim));
                    f.resto.remove(0, fim + 1);
                }
            } else if (n == 0 || errno != EINTR) {
                if (!f.resto.isEmpty())
                    linha(quem[k], f.resto);
                f.resto.clear();
                ::close(f.fd);
                f.fd = -1;
            }
        }
    }
    for (size_t i = 0; i < filhos.size(); ++i) {
        if (filhos[i].pid < 0)
            continue;
        int status = 0;
        while (waitpid(filhos[i].pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (!filhos[i].resumiu || !WIFEXITED(status)) {
            ++res.falhos;
            std::fprintf(stdout, "worker %zu ended without its summary (%s %d)\n", i + 1,
                         WIFSIGNALED(status) ? "signal" : "exit", WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status));
        }
    }
    return res;
}

// The pace of several walks side by side.
struct RitmoDosProcessos
{
    int processos = 0;
    long documentos = 0;
    double documentosSMaquina = 0;  // all documents over the span from the first start to the last end
    double documentosSProcesso = 0; // the mean of each process's documents over its own walk
    double cpuMsPorDocumento = 0;   // every process's CPU over all documents
    double segundos = 0;
};

inline RitmoDosProcessos Ritmo(const QList<ResumoDoPasseio>& resumos)
{
    RitmoDosProcessos r;
    if (resumos.isEmpty())
        return r;
    double inicio = resumos.first().inicioS, fim = resumos.first().fimS, cpu = 0, somaTaxas = 0;
    for (const ResumoDoPasseio& x : resumos) {
        inicio = std::min(inicio, x.inicioS);
        fim = std::max(fim, x.fimS);
        cpu += x.cpuMs;
        r.documentos += x.documentos;
        somaTaxas += x.documentos / std::max(1e-9, x.fimS - x.inicioS);
    }
    r.processos = int(resumos.size());
    r.segundos = fim - inicio;
    r.documentosSMaquina = r.documentos / std::max(1e-9, r.segundos);
    r.documentosSProcesso = somaTaxas / resumos.size();
    r.cpuMsPorDocumento = cpu / std::max<long>(1, r.documentos);
    return r;
}

inline QString CargaDaMaquina()
{
    double l[3] = {0, 0, 0};
    if (getloadavg(l, 3) != 3)
        return QStringLiteral("?");
    return QStringLiteral("%1 %2 %3").arg(l[0], 0, 'f', 2).arg(l[1], 0, 'f', 2).arg(l[2], 0, 'f', 2);
}

} // namespace caravo::bench
