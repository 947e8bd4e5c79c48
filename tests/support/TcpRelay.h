#pragma once

#include <QString>
#include <memory>

namespace caravo::test {

// A TCP relay on 127.0.0.1 between a client and a server, that a test can cut
// (every connection through it reset, new ones refused) and restore (new
// connections pass again, on the same port), while the server keeps running.
// Connect the client to 127.0.0.1:Porta().
class TcpRelay
{
public:
    TcpRelay(const QString& hostDestino, quint16 portaDestino);
    ~TcpRelay();
    TcpRelay(const TcpRelay&) = delete;
    TcpRelay& operator=(const TcpRelay&) = delete;

    quint16 Porta() const;
    // Returns once every connection is reset and the port refuses new ones.
    void Cortar();
    void Restaurar();
    // Connections passing through now.
    int Conexoes() const;

private:
    struct Estado;
    std::unique_ptr<Estado> m;
};

} // namespace caravo::test
