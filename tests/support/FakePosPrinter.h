#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <atomic>
#include <mutex>
#include <thread>

namespace caravo::test {

// A receipt printer on the other end of a port, running on its own thread: either a pty pair
// (the driver opens the slave as a serial port) or a loopback TCP server. It records every byte
// it receives and answers scripted requests: each time the bytes of a request arrive, its reply
// is written back. Usage:
//   FakePosPrinter f(FakePosPrinter::Modo::Pty);
//   f.Responder(QByteArray("\x10\x04\x01", 3), "\x16");   // DLE EOT 1 -> drawer closed
//   printer.SetPorta(f.Porta());
//   ... f.AguardarRecebidos(n); f.Recebido() ...
class FakePosPrinter
{
public:
    enum class Modo { Pty, Tcp };
    explicit FakePosPrinter(Modo modo);
    ~FakePosPrinter();
    FakePosPrinter(const FakePosPrinter&) = delete;
    FakePosPrinter& operator=(const FakePosPrinter&) = delete;

    // The port text for the driver: "/dev/pts/N" or "TCP:127.0.0.1:port".
    QString Porta() const { return m_porta; }
    Modo ModoPorta() const { return m_modo; }

    // Every later arrival of `pedido` is answered with `resposta` (the last rule for a request
    // wins; an empty reply answers nothing).
    void Responder(const QByteArray& pedido, const QByteArray& resposta);
    void LimparRespostas();
    QByteArray Recebido() const;
    void Limpar();
    // Waits until at least `bytes` bytes were received; false after `ms`.
    bool AguardarRecebidos(int bytes, int ms = 3000) const;
    // Number of TCP connections accepted so far.
    int Conexoes() const { return m_conexoes; }

private:
    void Executar();
    void Tratar(int fd, const char* dados, int n);

    Modo m_modo;
    QString m_porta;
    int m_master = -1;   // pty master
    int m_escravo = -1;  // our own slave descriptor keeps the pair alive between opens
    int m_servidor = -1; // TCP listening socket
    int m_cliente = -1;
    int m_pipe[2] = {-1, -1};
    std::thread m_thread;
    mutable std::mutex m_mutex;
    QByteArray m_recebido;
    QByteArray m_pendente;
    QList<std::pair<QByteArray, QByteArray>> m_regras;
    std::atomic<int> m_conexoes{0};
};

} // namespace caravo::test
