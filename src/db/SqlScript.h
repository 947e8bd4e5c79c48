#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// SQL script runner for the schema files: statements end with ";" (or the
// terminator chosen by "SET TERM"), comments and quoted text are honoured, and
// every statement commits by itself, so a domain or table created by one
// statement can be used by the next.

// One statement of a script, without the terminator, with the line it starts on.
struct TSqlComando
{
    QString Texto;
    int Linha = 0;
};

// Splits a script into statements. "SET TERM" lines change the terminator and
// are not returned; statements made only of comments are dropped.
QList<TSqlComando> DividirScriptSql(const QString& script);

// How the runner treats a failing statement.
enum class TModoScript {
    Estrito,        // stop at the first failure (the base schema)
    JaExistente,    // go on only when the change is already there; any other failure stops
    Continuar       // go on after any failure (the runner's default behaviour)
};

struct TFalhaScript
{
    int Linha = 0;
    QString Comando;     // the statement's text
    QString Mensagem;    // the database's text
    bool JaExistente = false;
};

// True when a failure only says that the statement's change is already in the
// database: object or column already there, a second primary key, a column
// rename whose old name is gone.
bool FalhaJaExistente(const QString& comando, const QString& mensagem);

class TSqlScript
{
public:
    explicit TSqlScript(const QSqlDatabase& banco, TModoScript modo = TModoScript::Continuar);

    // Runs the script; false when a failure stopped it (never in Continuar mode).
    bool Executar(const QString& script);

    TModoScript Modo;
    // Every failing statement, skipped ones included.
    const QList<TFalhaScript>& Falhas() const { return m_falhas; }
    // The failure that stopped the script (empty Comando when none).
    const TFalhaScript& FalhaFatal() const { return m_fatal; }
    int Executados() const { return m_executados; }
    // The failure as a text for the error log and the user: message and statement.
    static QString Descrever(const TFalhaScript& falha);

private:
    QSqlDatabase m_banco;
    QList<TFalhaScript> m_falhas;
    TFalhaScript m_fatal;
    int m_executados = 0;
};

// Thrown when a script that must run whole fails.
class EScriptSql : public std::runtime_error
{
public:
    explicit EScriptSql(const QString& mensagem);
    QString Mensagem() const { return m_mensagem; }

private:
    QString m_mensagem;
};

// The schema scripts built into the program.
QString ScriptBaseSql();                 // schema version "001"
int PrimeiroPassoAtualizacao();          // 3
int UltimoPassoAtualizacao();            // the newest step
QString ScriptAtualizacaoSql(int passo); // update step 3..newest (empty outside)
QString NomeScriptAtualizacao(int passo); // "CriaTabelaFinCartao", "Atualiza002", ...

// Loads the base schema (version "001", with the code tables, the chart of
// accounts, card brands and the IBGE states and municipalities) into an open,
// empty database. Throws EScriptSql naming the failing statement.
void CarregarEsquemaBase(const QSqlDatabase& banco);

// Creates a new database file (embedded when servidor is empty) and loads the
// base schema into it. A file left half-built is removed. Throws EScriptSql or
// EDatabaseError. An embedded file is built without forced writes; they are on at
// the end unless `escritaForcadaAoFim` is false (the caller goes on building it
// and turns them on itself).
void CriarBancoCaravo(const QString& arquivo, const QString& servidor = QString(), int porta = 0,
                      const QString& usuario = QStringLiteral("SYSDBA"), const QString& senha = QString(),
                      bool escritaForcadaAoFim = true);
