#pragma once

#include <QList>
#include <QString>
#include <QVersionNumber>
#include <functional>

class TCrvConexao;
struct TCrvParametrosConexao;

// Schema update: brings a database from its recorded version ("001" ...) to the
// current one by running the numbered steps 3 to 13 in order, and records the
// version after each step.

// The program's own version (the build's, "1.2.3"), recorded with the act list it writes: a
// database updated by a newer program (or holding a newer step) refuses an older one.
QVersionNumber VersaoPrograma();

struct TResultadoAtualizacao
{
    bool Sucesso = true;
    QString Erro;        // what stopped the update (logged and shown)
    QList<int> Passos;   // steps run, in order
    QString Versao;      // the version recorded at the end
    bool ProgramaAntigo = false; // refused: a newer program updated the database (the program must not start)
};

// Gives the text of update step N; tests may replace a step.
using TFonteScripts = std::function<QString(int passo)>;

// Runs the update on an open connection (no transaction of its own must be
// pending). A statement that fails only because its change is already there is
// skipped; any other failure stops the update at the last completed step.
TResultadoAtualizacao AtualizarBanco(TCrvConexao& conexao, const TFonteScripts& fonte = {});

// The same database as `diaria` (the terminals' login's), as the database's owner (SYSDBA, with the
// ini's PARAMETROS/Password): the schema's steps and the act list run on it. An embedded file asks
// no password.
TCrvParametrosConexao ParametrosDoDono(const TCrvParametrosConexao& diaria);

// What a connection that may not update (the terminals' login on a server, without the owner's
// password) finds: the database at this program's steps and act list (empty), or why it must be
// updated by its owner first, or why this program is too old for it (`programaAntigo`).
QString AtualizacaoPendente(TCrvConexao& conexao, bool* programaAntigo = nullptr);

// The schema version recorded in CONFIG_VERSAO as a number (0 when none).
int VersaoBanco(TCrvConexao& conexao);
// The version the program expects ("013").
QString VersaoBancoAtual();

// A product reference names one product of its company (unique index CAD_PRODUTOS_UNQ_REFERENCIA,
// on company and upper-case reference).
// When the index is missing (the update found products sharing a reference) it is added now if
// none repeat any more; otherwise the result is the operator's message listing them by company
// and reference, with the products' codes. Empty when the index is in place.
QString VerificarReferenciaUnica(TCrvConexao& conexao);

// A new database file at the current version: base schema, then the update.
// Throws EDatabaseError or EScriptSql; a file left half-built is removed.
void CriarBancoCaravoAtual(const QString& arquivo, const QString& servidor = QString(), int porta = 0,
                           const QString& usuario = QStringLiteral("SYSDBA"), const QString& senha = QString());

// The update screen: never shown, its creation runs the update on the
// connection; a failure is written to the error log and shown through
// MostrarErro (the start-up points it at the error dialog). After an update
// that went through, repeated product references are shown through MostrarAviso.
class TFrmAtualizaBanco
{
public:
    explicit TFrmAtualizaBanco(TCrvConexao& conexao);
    ~TFrmAtualizaBanco();
    TFrmAtualizaBanco(const TFrmAtualizaBanco&) = delete;
    TFrmAtualizaBanco& operator=(const TFrmAtualizaBanco&) = delete;

    const TResultadoAtualizacao& Resultado() const { return m_resultado; }

    static inline std::function<void(const QString&)> MostrarErro;
    // What the operator must put right after an update that went through (repeated references).
    static inline std::function<void(const QString&)> MostrarAviso;

private:
    TResultadoAtualizacao m_resultado;
};

// The screen's global reference, cleared when it is destroyed.
extern TFrmAtualizaBanco* FrmAtualizaBanco;
