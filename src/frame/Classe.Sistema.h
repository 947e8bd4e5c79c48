#pragma once

#include <QList>
#include <QString>

#include "CaravoRoot.h" // CaminhoArquivoINI

class TCrvConexao;
class TCrvQuery;

// Process-wide state: current company and the install folders.
class TSistema
{
public:
    TSistema();

    // Never below 1.
    int Empresa() const { return m_empresa <= 0 ? 1 : m_empresa; }
    void SetEmpresa(int v) { m_empresa = v <= 0 ? 1 : v; }
    const QString& PastaDrive() const { return m_pastaDrive; }
    void SetPastaDrive(const QString& v) { m_pastaDrive = v; }
    const QString& PastaPadrao() const { return m_pastaPadrao; }
    void SetPastaPadrao(const QString& v) { m_pastaPadrao = v; }
    const QString& PastaBinarios() const { return m_pastaBinarios; }
    void SetPastaBinarios(const QString& v) { m_pastaBinarios = v; }
    // Windows-style path of the ini (ArquivoINIPadrao(); CaminhoArquivoINI() gives it on disk).
    const QString& ArquivoCFG() const { return m_arquivoCFG; }
    const QString& ExeName() const { return m_exeName; }
    void SetExeName(const QString& v) { m_exeName = v; }
    // The process's current directory.
    QString PathPrograma() const;

    void Clear();

private:
    int m_empresa = 1;
    QString m_pastaDrive;
    QString m_pastaPadrao;
    QString m_pastaBinarios;
    QString m_arquivoCFG;
    QString m_exeName;
};

// Ini access: every operation opens the ini (CaminhoArquivoINI()),
// reads or writes, and closes it.
class TInfFile
{
public:
    // Reads the database settings into BancoDados.
    void CarregarINI();
    // Writes EMPRESA=1, Server and Database (lower case) from BancoDados.
    void GravarINI();
    int LerItemINI(const QString& strSessao, const QString& strChave, int ValueDefault);
    void GravarItemINI(const QString& strSessao, const QString& strChave, int ValueDefault);
    QString LerCaminhoFDB();
    QString LerCaminhoServ();
};

// Helpers over arrays of queries.
class TCoreTables
{
public:
    static void Abrir(const QList<TCrvQuery*>& aTabelas);
    static void Fechar(const QList<TCrvQuery*>& aTabelas);
    static void Gravar(const QList<TCrvQuery*>& aTabelas);
    static void Cancelar(const QList<TCrvQuery*>& aTabelas);
    // One statement in its own transaction on the process-wide connection:
    // True after commit, False after a rollback caused by a database error.
    static bool ExecSQL(const QString& mSQL);
};

// Global objects (always valid; CriarObjetosGlobais resets them).
extern TSistema* Sistema;
extern TInfFile* InfFile;
extern TCoreTables* CoreTables;
// The process-wide connection reference: a connection of its own that is
// never opened, until start-up points it at BaseDados->DBConexao.
extern TCrvConexao* ConexaoGlobal;

// Resets the global objects (user, connection reference, system, database
// settings, ini, parameters, e-mail account, dataset helpers).
void CriarObjetosGlobais();


// Writes PARAMETROS/Database (default path) and an empty Server.
void GravarINIPadrao();

// Reads the ini section BALANCA into Parametros->Balanca (texts trimmed).
void CarregarConfigBalanca();

// Reloads the company parameters of the current company.
void RecarregarParametros();

// Fills the connection's parameters from the ini (writing the default ini
// when there is none). `semBanco`: leave the database path empty.
void ConfigurarConexao(TCrvConexao* connection, bool semBanco);
