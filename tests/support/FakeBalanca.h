#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <mutex>
#include <thread>

namespace caravo::test {

// A counter scale on a pseudo-terminal: the program opens PortaEscrava() as
// its serial port; each ENQ it sends is answered with the reply set by the
// test (STX + body + ETX), or with nothing while the reply is silence.
class FakeBalanca
{
public:
    FakeBalanca();
    ~FakeBalanca();
    FakeBalanca(const FakeBalanca&) = delete;
    FakeBalanca& operator=(const FakeBalanca&) = delete;

    QString PortaEscrava() const { return m_escrava; }
    // Weight in grams as the scale sends it (5 digits).
    void Pesar(int gramas);
    // A body of the scale's own ("IIIII", "NNNNN", "SSSSS"), framed by STX/ETX.
    void Responder(const QByteArray& corpo);
    // Raw bytes sent as they are (garbled replies).
    void ResponderBruto(const QByteArray& bytes);
    // No reply at all.
    void Silenciar();
    int PedidosRecebidos() const { return m_pedidos; }

private:
    void Rodar();

    int m_mestre = -1;
    QString m_escrava;
    std::mutex m_mutex;
    QByteArray m_resposta;
    std::atomic<bool> m_parar{false};
    std::atomic<int> m_pedidos{0};
    std::thread m_thread;
};

} // namespace caravo::test
