#pragma once

#include <QHash>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>
#include <vector>

#include "CrvException.h"
#include "LeituraExata.h"
#include "VinculoParametros.h"

class QTimer;

// Firebird access for the whole program: database files with character set
// WIN1252 and collation WIN_PTBR, opened in-process (embedded) when no server
// is named, or through a Firebird server over TCP. The client always talks
// UTF8 and lets Firebird transliterate.

// What kind of failure the database reported.
enum class TTipoErroBanco
{
    Outro,
    Conflito,        // lock or update conflict, deadlock: running the unit again may succeed
    ConexaoPerdida,  // the attachment is gone (server restarted, network cut)
    Permissao,       // no rights on the file or on an object
};

// A database failure, with a message in Portuguese for the user.
class EDatabaseError : public ECrvException
{
public:
    explicit EDatabaseError(const QString& mensagem, const QString& detalhe = QString(),
                            TTipoErroBanco tipo = TTipoErroBanco::Outro);
    QString Mensagem() const { return m_mensagem; }
    // The database's own text (for the error log), may be empty.
    QString Detalhe() const { return m_detalhe; }
    QString DetalheParaLog() const override { return m_detalhe; }
    TTipoErroBanco Tipo() const { return m_tipo; }

private:
    QString m_mensagem;
    QString m_detalhe;
    TTipoErroBanco m_tipo;
};

// Portuguese text for a failed statement (duplicate key, missing value, lock
// conflict, ...); unknown failures keep the database's text after a line break.
QString MensagemErroBanco(const QSqlError& erro);
// The kind of failure named by the database's text.
TTipoErroBanco TipoErroBanco(const QString& textoBanco);
// Whether the database refused removing a row (or its key) because other rows still reference
// it: the one failure a register's deletion reports as "in use".
bool ReferenciasPresentes(const EDatabaseError& erro);
// What to do about a failed connection (a file in use, read-only, missing or damaged, a server
// that does not answer, a wrong password), from the engine's text (the exception's detail);
// empty when the text names no known cause.
QString SugestaoConexao(const QString& textoBanco);
// The exception for a failed statement: Portuguese message, the database's
// text (plus `contexto`, e.g. the SQL) as detail, and its kind.
EDatabaseError ErroBanco(const QSqlError& erro, const QString& contexto = QString());

// Connection string as Firebird expects it: the file alone (embedded) or
// "server/port:file" ("server:file" when the port is 0).
QString NomeBancoFirebird(const QString& servidor, int porta, const QString& arquivo);

// Creates an empty dialect-3 database (WIN1252 / WIN_PTBR). The file must not
// exist yet; its folder is created when missing (embedded only).
void CriarBancoFirebird(const QString& arquivo, const QString& servidor = QString(), int porta = 0,
                        const QString& usuario = QStringLiteral("SYSDBA"), const QString& senha = QString());

// Turns synchronous writes of an embedded database file on or off (off only
// for scratch databases such as the tests'). Raises EDatabaseError.
void DefinirEscritaForcada(const QString& arquivo, bool forcada);

// The connection parameters, as the configuration routine fills them.
struct TCrvParametrosConexao
{
    QString DriverID = QStringLiteral("FB");
    QString Server;   // empty: embedded
    QString Database; // file path (as given; mapped under the Caravo root when it is a C:\Caravo path)
    QString User_Name = QStringLiteral("SYSDBA");
    QString Password;
    QString Port;     // decimal text; empty or 0: Firebird's default 3050
    // Seconds a server gets to answer the connection before it is given up (0: the client's own
    // default of minutes). Only a server connection waits on the network.
    int TempoLimiteConexao = 15;

    // Where and as whom to connect; a port of 0 or less leaves Firebird's default.
    void Definir(const QString& servidor, const QString& arquivo, const QString& usuario, const QString& senha,
                 int porta);
};

// How a transaction of ours sees the work of the others.
enum class TIsolamento
{
    // Snapshot (the driver's own): the database as it was when the transaction began. A row
    // another transaction changed and committed after that cannot be changed: update conflict.
    Instantaneo,
    // Read committed, without record versions, waiting: each statement reads the rows as last
    // committed, and a row another transaction is changing is waited for (up to the lock
    // time-out) and then read as that one left it. Units that change one contended row (stock,
    // numbers) so queue at the server instead of conflicting; the statement's own condition and
    // arithmetic (ESTOQUESALDO - :Q WHERE ESTOQUESALDO >= :Q) see the latest value.
    Confirmado,
};

// Seconds a Confirmado transaction waits for a row before the lock time-out (a conflict, run
// again by RepetirEmConflito), so a terminal that holds a row and stops answering delays the
// others, never stops them.
constexpr int kEsperaLinhaS = 10;

// Transactions this process started through the client library, its own and the driver's
// (each statement outside an explicit transaction runs in one of its own).
quint64 TransacoesIniciadas();

class TCrvConexao;
class TCrvQuery;

// How long the connection's reading transaction outlives its last read.
constexpr int kLeituraOciosaMs = 2000;
// How long the statements a connection keeps prepared outlive their last use: a kept statement
// holds its tables, so it goes well within the time another terminal's update waits for a lock
// (kEsperaLinhaS) and that update's DROP waits rather than fails.
constexpr int kPreparadosOciososMs = 5000;

// While one lives, statements outside an explicit transaction of the connection run in its
// reading transaction instead of one of their own: read only, read committed with record
// versions (each statement reads the rows as last committed and never waits for a row another
// terminal is changing), started at the first such statement and kept while the connection
// reads: it ends with the outermost TLeiturasDosDados, once the connection has read nothing in it
// for kLeituraOciosaMs (in a thread with an event loop), and with the connection. The engine takes
// such a transaction as committed from its start, so keeping it holds back no garbage collection,
// and the server starts no transaction per read; but it keeps every table and view it read in use
// until it ends, and another terminal's DROP of one (a schema update) waits for that. Only for
// SELECTs read whole at once: a cursor left open would see later commits between its packets.
class TLeituraNaConexao
{
public:
    TLeituraNaConexao(TCrvConexao& conexao, bool usar = true);
    ~TLeituraNaConexao();
    TLeituraNaConexao(const TLeituraNaConexao&) = delete;
    TLeituraNaConexao& operator=(const TLeituraNaConexao&) = delete;
    // Whether the statements of now go to the reading transaction (not within a unit).
    bool Ativa() const { return m_ativo; }

    struct TAlvo
    {
        unsigned int anexo = 0;        // the attachment's handle
        unsigned int* transacao = nullptr; // the connection's reading transaction (0: not yet)
    };

private:
    TCrvConexao* m_conexao = nullptr;
    TAlvo m_alvo;
    const TAlvo* m_anterior = nullptr;
    bool m_ativo = false;
};

// While one lives, the datasets' SELECTs of the connection read whole at once outside its
// explicit transactions go to its reading transaction, as each one's SetTransacaoDeLeitura(true)
// would: a routine of many short reads (a sale's conclusion with its settings, rights and
// states) then starts no server transaction for them. Such a read's statement stays prepared for
// the next read of the same text until the outermost scope ends; that end also ends the reading
// transaction, so nothing of the scope holds up another terminal's schema change afterwards. Writes, units and
// cursors read by packets keep their own. Scopes nest; each belongs to the thread that made it.
class TLeiturasDosDados
{
public:
    explicit TLeiturasDosDados(TCrvConexao& conexao);
    ~TLeiturasDosDados();
    TLeiturasDosDados(const TLeiturasDosDados&) = delete;
    TLeiturasDosDados& operator=(const TLeiturasDosDados&) = delete;
    // Whether a scope of this thread covers `conexao`.
    static bool Cobre(const TCrvConexao& conexao);

private:
    TCrvConexao* m_conexao;
    const TLeiturasDosDados* m_anterior;
};

// Metadata of a table, read once per connection for the dataset's writes.
struct TCrvInfoTabela
{
    bool existe = false;
    bool visao = false;
    QStringList colunas;        // upper case, in table order
    QSet<QString> conjunto;     // the same, for lookups (a write asks it of every field)
    bool TemColuna(const QString& coluna) const { return conjunto.contains(coluna); }
    QStringList chavePrimaria;  // upper case
    QSet<QString> identidade;   // generated by the database
    QSet<QString> naoNulo;      // NOT NULL
    QSet<QString> comPadrao;    // with a DEFAULT
    QSet<QString> calculado;    // COMPUTED BY
    QSet<QString> textoBlob;    // BLOB SUB_TYPE TEXT
    // columns a BEFORE trigger of the table may set (named as NEW.X where it assigns); with
    // `gatilhoSemFonte`, a trigger whose text is not kept may set any
    QSet<QString> doGatilho;
    bool gatilhoSemFonte = false;
};

// What a build does with each connection it opens and with each it is about to close, besides the
// connection's own work. The program sets nothing; the test builds attach with the role their model
// database grants (`Papel`: the guards obey a set-up's and the census's marks only under it) and
// record the census of acts here (tests/support/CensoAtos.h), so the shipped program holds no way to
// switch the act guard off.
struct TGanchosConexao
{
    void (*AoAbrir)(QSqlDatabase&) = nullptr;
    void (*AoFechar)(QSqlDatabase&) = nullptr;
    const char* Papel = nullptr;
};
void DefinirGanchosConexao(const TGanchosConexao& ganchos);
TGanchosConexao GanchosConexao();

// One database connection (the program's DBConexao, or a test's own).
class TCrvConexao
{
public:
    TCrvConexao();
    ~TCrvConexao();
    TCrvConexao(const TCrvConexao&) = delete;
    TCrvConexao& operator=(const TCrvConexao&) = delete;

    TCrvParametrosConexao Params;
    // How long the statements kept prepared outlive their last use (see TomarPreparado).
    int GuardadosOciososMs = kPreparadosOciososMs;

    // Opens with Params; raises EDatabaseError with a clear message.
    void Open();
    void Close();
    // Open, or lost and to be opened again by the next operation (see Database()).
    bool Connected() const;
    // The underlying Qt connection (valid in the thread that opened it). Every
    // operation starts here: outside a transaction, a connection found lost is
    // opened again first (raises EDatabaseError when that fails).
    QSqlDatabase Database() const;
    // The exception for a failed statement on this connection; a lost
    // connection is remembered so that the next operation reconnects.
    EDatabaseError Erro(const QSqlError& erro, const QString& contexto = QString()) const;
    // True once a failure showed the connection lost, until it is opened again.
    bool Perdida() const { return m_perdida; }
    // The file or "server/port:file" actually used.
    QString NomeBanco() const;
    // Raises EDatabaseError when the open database is in the engine's read-only mode: it opens,
    // and only its first write would fail.
    void ExigirGravacao();

    // Explicit transaction; without one, every statement commits by itself.
    void StartTransaction(TIsolamento isolamento = TIsolamento::Instantaneo);
    void Commit();
    void Rollback();
    // Commits and keeps a transaction open when one was active.
    void CommitRetaining();
    bool InTransaction() const;

    // Runs one statement with ':NAME' parameters (case-insensitive names).
    // Returns the rows affected. Raises EDatabaseError.
    int ExecSQL(const QString& sql, const QVariantHash& parametros = {});

    const TCrvInfoTabela& InfoTabela(const QString& tabela, bool recarregar = false);
    void LimparMetadados()
    {
        m_info.clear();
        m_preparados.clear();
        m_daUnidade.clear();
    }

    // SELECTs read whole in the connection's reading transaction within a TLeiturasDosDados,
    // kept prepared by their text for the next read of that text in such a scope, this one or a
    // later one (TCrvQuery::Carregar): preparing a statement and freeing it costs the engine more
    // than running it, and a sale's conclusion reads the same texts every time. Taken back, one
    // runs through ExecutarGuardado. They go after kPreparadosOciososMs unused, with the
    // connection (Close, a reconnection), the metadata (LimparMetadados) and before any schema
    // statement of ExecSQL; the latest used are kept, a bounded number. `colunas` carries the
    // statement's column description (TLeituraExata) along with it.
    std::optional<QSqlQuery> TomarPreparado(const QString& texto, TColunasGuardadas* colunas = nullptr);
    void GuardarPreparado(const QString& texto, QSqlQuery q, TColunasGuardadas colunas = {});
    void LimparPreparados()
    {
        m_preparados.clear();
        m_daUnidade.clear();
    }
    int Guardados() const { return static_cast<int>(m_preparados.size() + m_daUnidade.size()); }

    // Statements run inside explicit transactions (ExecSQL, the datasets' reads), kept prepared
    // by their text for the next run of that text in a unit, this one or a later one: a unit that
    // writes each line of a document, or locks and marks its row at each step, prepares each text
    // once, and the next sale's units none. They go as the reads' above do. Each is kept with
    // how its parameters were bound and its columns described, neither asked of it again.
    std::optional<QSqlQuery> TomarDaUnidade(const QString& texto, TParametrosDescritos* descritos = nullptr,
                                            TColunasGuardadas* colunas = nullptr);
    void GuardarDaUnidade(const QString& texto, QSqlQuery q, TParametrosDescritos descritos = {},
                          TColunasGuardadas colunas = {});
    // Runs a statement taken back with TomarPreparado or TomarDaUnidade (bound already) in the
    // transaction of now: the unit's when one is open, else the reading transaction of a
    // TLeituraNaConexao of this connection. The driver would run it in the transaction it was
    // prepared in, which may have ended since.
    bool ExecutarGuardado(QSqlQuery& q);

    // A variable of the attachment's session context (USER_SESSION), set now when connected and
    // again on every later opening, so that it lives exactly as long as some attachment of this
    // connection does; an empty value removes it. Others see it in MON$CONTEXT_VARIABLES.
    void DefinirVariavelSessao(const QString& nome, const QString& valor);
    QString VariavelSessao(const QString& nome) const { return m_variaveisSessao.value(nome); }
    // A server connection that must hold its session (the terminal's name) while nothing uses it:
    // every `intervaloMs` of the event loop, outside a transaction, the attachment is asked after
    // and a lost one opened again with its session, so the session is held as soon as the server
    // is back, not at the terminal's next operation. 0 stops it. Nothing for an embedded file.
    void ManterAnexo(int intervaloMs);

    // A dataset that keeps statements prepared on this connection; the connection frees them
    // before the attachment ends.
    void RegistrarPreparados(TCrvQuery* consulta, bool registrar);

private:
    friend class TLeituraNaConexao;
    friend class TLeiturasDosDados;
    void ReabrirSePerdida() const;
    bool Aberta() const; // the attachment is open (it may still have died unnoticed)
    void EncerrarTransacaoDeLeitura();
    void AdiarFimDaLeitura();
    void AplicarVariavelSessao(QSqlDatabase& db, const QString& nome, const QString& valor) const;
    // Frees the kept statements once unused for kPreparadosOciososMs (at the next use, or by a
    // timer in a thread with an event loop).
    void LiberarGuardadosOciosos();
    void AdiarFimDosGuardados();

    QString m_nomeConexao;
    unsigned int m_transacaoLeitura = 0; // see TLeituraNaConexao
    unsigned int m_transacaoUnidade = 0; // the explicit transaction's handle, while one is open
    qint64 m_guardadosUsados = 0;        // ms since epoch: the kept statements' last use
    std::unique_ptr<QTimer> m_fimDosGuardados;
    std::unique_ptr<QTimer> m_vigiaDoAnexo;
    bool m_transacao = false;
    bool m_registrada = false;
    mutable bool m_perdida = false;
    mutable qint64 m_ultimoUso = 0; // ms since epoch, for the idle check of a server connection
    QHash<QString, TCrvInfoTabela> m_info;
    struct TDaUnidade
    {
        QString texto;
        QSqlQuery q;
        TParametrosDescritos descritos;
        TColunasGuardadas colunas;
    };
    std::vector<TDaUnidade> m_preparados; // the latest last
    std::vector<TDaUnidade> m_daUnidade; // the latest last
    QHash<QString, QString> m_variaveisSessao;
    std::unique_ptr<QTimer> m_fimDaLeitura; // ends the reading transaction once idle
    QSet<TCrvQuery*> m_comPreparados;
};

// Parameters of an SQL text: every ':NAME' outside quotes and comments becomes
// '?', and its upper-case name is appended to `nomes` (once per occurrence).
QString SubstituirParametros(const QString& sql, QStringList& nomes);

// What the layer asks of an SQL text before running it, worked out once per text and thread: a
// routine runs the same few texts again and again, and reading them anew cost more than binding.
struct TAnaliseSql
{
    QString texto;      // with '?' for each parameter (or the text as given, when not substituted)
    QStringList nomes;  // the parameters' upper-case names, once per occurrence
    QString tabelaFrom; // the first table after FROM, upper case, unquoted
    bool consulta = false;       // SELECT or WITH
    bool escreveNaLeitura = false; // WITH LOCK, GEN_ID or NEXT VALUE: needs a writing transaction
    bool dados = false;          // INSERT, UPDATE, DELETE, MERGE or EXECUTE PROCEDURE
    bool procedimento = false;   // EXECUTE PROCEDURE
    bool esquema = false;        // CREATE, ALTER, DROP or RECREATE
    bool semContagem = false;    // a statement with no row count (schema, grants, savepoints...)
};
TAnaliseSql AnalisarSql(const QString& sql, bool substituirParametros = true);

// Position of the quote closing the literal or quoted identifier opened at `abre`
// (a doubled quote stays inside); sql.size() when it is never closed.
int FimEntreAspas(const QString& sql, int abre);

// A value ready to bind: text limited to Windows-1252, the rest as is.
QVariant ValorParaGravar(const QVariant& valor);
