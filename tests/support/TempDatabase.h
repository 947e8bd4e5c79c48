#pragma once

#include <QString>
#include <QVariant>
#include <QVariantHash>
#include <gtest/gtest.h>
#include <functional>
#include <initializer_list>
#include <memory>

#include "Currency.h"
#include "FirebirdDatabase.h"

namespace caravo::test {

// A fresh embedded Firebird database file in a temporary folder, with its own
// open connection. Built once per process and copied for every new instance,
// so each suite starts from the same clean state.
class TempDatabase
{
public:
    // `vazio`: an empty database (no tables) instead of the program's schema
    // (the base script brought up to the current version).
    explicit TempDatabase(bool vazio = false);
    // A database as a shop has it after the program whose last step was `passo` (the base script and
    // the steps up to it), with `preencher` writing the shop's rows then (as a set-up, past the
    // guards), and then updated by this program's own update: what an update makes of old rows.
    struct TDeVersaoAntiga
    {
        int passo = 0;
        std::function<void(TCrvConexao&)> preencher;
    };
    explicit TempDatabase(const TDeVersaoAntiga& antigo);
    ~TempDatabase();

    const QString& Arquivo() const { return m_arquivo; }
    TCrvConexao& Conexao() { return *m_conexao; }
    // Closes this fixture's own connection: an embedded attachment holds the
    // file, so a Firebird server can open it only after this.
    void Fechar() { m_conexao->Close(); }
    // Another connection to the same file (for tests of several terminals).
    std::unique_ptr<TCrvConexao> NovaConexao() const;

private:
    QString m_arquivo;
    std::unique_ptr<TCrvConexao> m_conexao;
};

// Writes a new database file: empty (`vazio`) or with the program's schema. The copies of
// TempDatabase come from such a file, made once per process or, under ctest, once per run
// (CARAVO_TEST_MODELO names it).
void CriarBancoModelo(const QString& arquivo, bool vazio = false);
// Creates the tests' role in a database the tests made (kPapelDeTeste, CensoAtos.h) and grants it to
// their login: connections opened afterwards attach with it, and a set-up's mark passes the guards.
void ConcederPapelDeTeste(const QString& arquivo);

// Base of suites that share one fresh database (created before the first test
// of the suite, dropped after the last).
class TesteComBanco : public ::testing::Test
{
public:
    static void SetUpTestSuite();
    static void TearDownTestSuite();

protected:
    static TempDatabase& Banco();
    static TCrvConexao& Conexao() { return Banco().Conexao(); }
};

// Points the program's main data module (BaseDados, created when missing)
// and the process-wide connection at `banco`, with fresh global objects.
void UsarComoBancoDoPrograma(TempDatabase& banco);
// Every screen the program can open catalogued, and `usuarios` (by default the suites' users, codes
// 0, 1, 2, 3, 9) granted all of them in companies 1 and 2 by the login's first-access routine
// (UsarComoBancoDoPrograma does it; a suite that cleared the rights or logs in as a user of its own
// calls it again).
void CatalogarTelasEConcederAosUsuarios(std::initializer_list<int> usuarios = {0, 1, 2, 3, 9});
// Drops the main data module made by UsarComoBancoDoPrograma.
void LiberarBancoDoPrograma();

// Runs `sql` on the program's connection in a transaction marked as a set-up (CARAVO_PREPARO),
// which passes the owner's guards for every row: a test's set-up of a signed or closed sale, which
// the database refuses to any other writer. The program never marks a transaction so.
void ExecComoDono(const QString& sql, const QVariantHash& parametros = {});
// The same on another connection (another terminal).
void ExecComoDono(TCrvConexao& conexao, const QString& sql, const QVariantHash& parametros = {});
// A derived table of one column N holding the integers de..ate-1, for a set-up
// that writes many rows in one statement: "INSERT ... SELECT ... FROM " + NumerosDe(0, 1000).
QString NumerosDe(int de, int ate);
// Opens `conexao` on the database file `arquivo` (another terminal) and begins a transaction
// marked as a set-up, as ExecComoDono marks its own: that terminal's writes are not under test.
void AbrirComoOutroTerminal(TCrvConexao& conexao, const QString& arquivo);

// Writes settings of the current company into its CONFIG_EMPRESAS row (by column), where the program
// reads them at the act, and reads the fiscal ones back into Parametros as the act would.
void GravarConfiguracaoEmpresa(const QVariantHash& colunas);
// The current company's certificate: its file, its password (enciphered as the settings screen
// keeps it) and its serial.
void GravarCertificadoEmpresa(const QString& arquivo, const QString& senha, const QString& serie = {});

// The first column of the first row of `sql` on the program's connection, its parameters bound
// by name; an invalid value when there is no row.
QVariant ValorSql(const QString& sql, const QVariantHash& parametros = {});
// The same read as money (0 when there is no row or the value is null).
Currency DinheiroSql(const QString& sql, const QVariantHash& parametros = {});

// Base of suites that run the program's routines on one fresh database.
class TesteComBaseDados : public TesteComBanco
{
public:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
};

// Parameters of a Firebird server for server-mode tests: CARAVO_FB_SERVER
// (default 127.0.0.1) and CARAVO_FB_PASSWORD. False when nothing answers on
// the server's port 3050.
bool ServidorFirebirdDisponivel(QString* servidor = nullptr, QString* senha = nullptr);

} // namespace caravo::test
