#pragma once

// Backup, restore and shutdown of Firebird databases through the server's service manager
// (the embedded engine's own when no host is given). Each call attaches, runs one service
// to its end and detaches; failures raise EDatabaseError with the service's text.

#include <QString>

class QIODevice;
#include <functional>

class TFirebirdServico
{
public:
    // Empty host, or exactly "localhost": the local protocol (embedded engine, else the
    // local server). Anything else: TCP/IP to Host at Porta.
    QString Host;
    int Porta = 3050;
    QString Usuario = QStringLiteral("SYSDBA");
    QString Senha;
    // Each line of verbose output, as the service reports it.
    std::function<void(const QString& linha)> OnProgress;

    bool UsaTCPIP() const;
    // The service manager's name: "service_mgr" or "host/port:service_mgr".
    QString NomeServico() const;

    // Copies `banco` into the backup file (an existing file of that name is replaced).
    void Backup(const QString& banco, const QString& arquivoBackup);
    // Restores the backup into a new database file; fails when `banco` already exists.
    void Restaurar(const QString& arquivoBackup, const QString& banco);
    // Full shutdown, refused (with an error) while any connection is open: afterwards no
    // connection can be made to `banco` until it is brought online.
    void Desligar(const QString& banco);
    // Brings a shut-down database back online.
    void Religar(const QString& banco);

    // The same copy and restore with the backup's bytes on this machine, whatever machine the
    // server is: the backup comes through the service into `destino`; the restore sends
    // `origem` to the service. `substituir`: an existing database is dropped and replaced
    // (refused by the server while anyone is attached to it); otherwise `banco` must not exist.
    void BackupParaArquivo(const QString& banco, QIODevice& destino);
    void RestaurarDeArquivo(QIODevice& origem, const QString& banco, bool substituir);

private:
    void Executar(const QByteArray& pedido);
    // Attaches to the service manager and starts `pedido`; the handle is detached by the caller.
    unsigned int Iniciar(const QByteArray& pedido);
};
