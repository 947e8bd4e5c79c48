#include "FirebirdDatabase.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlDriver>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <dlfcn.h>
#include <mutex>
#include <ibase.h>
#include <unordered_map>
#include <utility>
#include <vector>

#include "CaravoRoot.h"
#include "CrvQuery.h"
#include "EncerramentoPorSinal.h"
#include "ErrosObservados.h"
#include "FirebirdStatus.h"
#include "TextCodec.h"
#include "VinculoParametros.h"

EDatabaseError::EDatabaseError(const QString& mensagem, const QString& detalhe, TTipoErroBanco tipo)
        : ECrvException(mensagem), m_mensagem(mensagem), m_detalhe(detalhe), m_tipo(tipo)
{
}

namespace {

QAtomicInt g_contadorConexoes;
// set once at a test process's start, before any connection
std::atomic<void (*)(QSqlDatabase&)> g_aoAbrir{nullptr}, g_aoFechar{nullptr};
std::atomic<const char*> g_papel{nullptr};

bool Contem(const QString& texto, const char* trecho)
{
    return texto.contains(QLatin1String(trecho), Qt::CaseInsensitive);
}

// Column named in "validation error for column "T"."COL", value "*** null ***"".
QString ColunaDoErro(const QString& texto)
{
    const int i = texto.indexOf(QLatin1String("column "), 0, Qt::CaseInsensitive);
    if (i < 0)
        return QString();
    QString resto = texto.mid(i + 7);
    const int fim = resto.indexOf(QLatin1String(", value"));
    if (fim >= 0)
        resto = resto.left(fim);
    resto.remove(u'"');
    const int ponto = resto.lastIndexOf(u'.');
    return (ponto >= 0 ? resto.mid(ponto + 1) : resto).trimmed();
}

QString Aspas(const QString& s)
{
    QString r = s;
    r.replace(u'\'', QStringLiteral("''"));
    return u'\'' + r + u'\'';
}

const QString& MensagemConexaoPerdida()
{
    static const QString m = QStringLiteral("A conexão com o servidor de banco de dados foi perdida. A operação em "
                                            "andamento foi desfeita e nada dela foi gravado; tente novamente.");
    return m;
}

// Why a connection failed and what to do about it, from the engine's own text. The embedded
// engine reports a file another process holds as an I/O error of its lock, so that case comes
// before the damaged file.
struct TFalhaConexao
{
    QString motivo;
    QString sugestao;
};

TFalhaConexao FalhaConexao(const QString& texto)
{
    if (Contem(texto, "read-only database"))
        return {QStringLiteral("O banco de dados está em modo somente leitura: o Caravo não pode gravar nada nele."),
                QStringLiteral("Com o Caravo fechado em todos os terminais, coloque o banco em modo de leitura e "
                               "gravação (gfix -mode read_write, com o usuário SYSDBA) e abra o Caravo de novo.")};
    if (TipoErroBanco(texto) == TTipoErroBanco::Permissao)
        return {QStringLiteral("Sem permissão de leitura e gravação no arquivo do banco de dados."),
                QStringLiteral("Dê ao usuário que executa o Caravo permissão de leitura e gravação no arquivo e na sua "
                               "pasta.")};
    if (Contem(texto, "already opened") || Contem(texto, "incompatible with current")
        || (Contem(texto, "\"lock\" operation") && !Contem(texto, "No such file")))
        return {QStringLiteral("O arquivo do banco de dados está em uso por outra cópia do Caravo (ou por outro "
                               "programa) neste computador."),
                QStringLiteral("Feche a outra cópia do Caravo e abra este de novo. Para vários terminais ao mesmo "
                               "tempo o banco fica num servidor Firebird, indicado em Server no arquivo de "
                               "configuração (Caravo.ini) de cada terminal.")};
    if (Contem(texto, "No such file"))
        return {QStringLiteral("Arquivo de banco de dados não encontrado."),
                QStringLiteral("Confira o caminho do banco (Database no arquivo de configuração Caravo.ini).")};
    if (Contem(texto, "I/O error") || Contem(texto, "not a valid database") || Contem(texto, "file is not"))
        return {QStringLiteral("Arquivo de banco de dados inválido ou danificado."),
                QStringLiteral("Confira se Database no arquivo de configuração (Caravo.ini) aponta o banco do Caravo, "
                               "ou restaure o banco de uma cópia de segurança.")};
    if (Contem(texto, "connect timeout") || Contem(texto, "network request") || Contem(texto, "refused")
        || Contem(texto, "host"))
        return {QStringLiteral("O servidor de banco de dados não respondeu. Verifique o servidor e a porta."),
                QStringLiteral("Confira se o servidor está ligado e na rede, se o Firebird está em execução nele e se "
                               "Server e porta no arquivo de configuração (Caravo.ini) são os dele.")};
    if (Contem(texto, "password") || Contem(texto, "login") || Contem(texto, "authentication"))
        return {QStringLiteral("Usuário ou senha do banco de dados inválidos."),
                QStringLiteral("Confira a senha do SYSDBA do servidor em Password no arquivo de configuração "
                               "(Caravo.ini).")};
    return {QStringLiteral("Falha na conexão."), QString()};
}

QString MensagemConexao(const QString& banco, const QString& texto)
{
    return QStringLiteral("Não foi possível conectar ao banco de dados \"%1\".\n%2").arg(banco, FalhaConexao(texto).motivo);
}

} // namespace

QString SugestaoConexao(const QString& textoBanco)
{
    return FalhaConexao(textoBanco).sugestao;
}

TTipoErroBanco TipoErroBanco(const QString& texto)
{
    if (Contem(texto, "lock conflict") || Contem(texto, "concurrent update") || Contem(texto, "deadlock")
        || Contem(texto, "update conflict"))
        return TTipoErroBanco::Conflito;
    if (Contem(texto, "Error reading data from the connection") || Contem(texto, "Error writing data to the connection")
        || Contem(texto, "connection shutdown") || Contem(texto, "Connection lost") || Contem(texto, "no active connection")
        || Contem(texto, "Unable to complete network request"))
        return TTipoErroBanco::ConexaoPerdida;
    if (Contem(texto, "no permission") || Contem(texto, "Permission denied"))
        return TTipoErroBanco::Permissao;
    return TTipoErroBanco::Outro;
}

bool ReferenciasPresentes(const EDatabaseError& erro)
{
    const QString texto = erro.Detalhe();
    return Contem(texto, "violation of FOREIGN KEY")
           && (Contem(texto, "references are present") || Contem(texto, "references present"));
}

namespace {
std::atomic<TObservadorErroBanco> g_observadorErro{nullptr};
} // namespace

QString ExcecaoDoEsquema(const QSqlError& erro)
{
    if (erro.nativeErrorCode() != QLatin1String("-836"))
        return {};
    static const QRegularExpression nome(QStringLiteral("\\b(E_[A-Z0-9_$]+)\\b"));
    const QRegularExpressionMatch m = nome.match(erro.databaseText().isEmpty() ? erro.text() : erro.databaseText());
    return m.hasMatch() ? m.captured(1) : QStringLiteral("?");
}

TObservadorErroBanco ObservarErrosBanco(TObservadorErroBanco observador) { return g_observadorErro.exchange(observador); }

EDatabaseError ErroBanco(const QSqlError& erro, const QString& contexto)
{
    const QString texto = erro.text();
    const QString detalhe = contexto.isEmpty() ? texto : texto + u'\n' + contexto;
    const TTipoErroBanco tipo = TipoErroBanco(texto);
    EDatabaseError e(tipo == TTipoErroBanco::ConexaoPerdida ? MensagemConexaoPerdida() : MensagemErroBanco(erro), detalhe, tipo);
    if (const TObservadorErroBanco o = g_observadorErro.load())
        o(erro, e);
    return e;
}

namespace {

// The refusal of a change of a document row outside the owner of its fate (or of an order another
// document holds): the trigger's own sentence, the one after the exception's name, else a general one.
QString MensagemDocumentoDoDono(const QString& texto, const QString& excecao)
{
    qsizetype i = texto.indexOf(QStringLiteral("A venda "));
    if (i < 0) {
        i = texto.indexOf(excecao);
        if (i >= 0) {
            i += excecao.size();
            while (i < texto.size() && (texto.at(i).isSpace() || texto.at(i) == u'-'))
                ++i;
        }
    }
    if (i < 0 || i >= texto.size())
        return QStringLiteral("O documento fiscal desta venda já foi emitido: a alteração foi recusada.");
    QString frase = texto.mid(i);
    for (const QString& fim : {QStringLiteral("\n"), QStringLiteral("At trigger"), QStringLiteral("At block"),
                               QStringLiteral("At procedure")})
        frase = frase.left(frase.indexOf(fim) < 0 ? frase.size() : frase.indexOf(fim));
    frase = frase.trimmed();
    while (frase.endsWith(u'-'))
        frase = frase.chopped(1).trimmed();
    return frase;
}

} // namespace

QString MensagemErroBanco(const QSqlError& erro)
{
    const QString texto = erro.databaseText().isEmpty() ? erro.text() : erro.databaseText();
    if (TipoErroBanco(texto) == TTipoErroBanco::ConexaoPerdida)
        return MensagemConexaoPerdida();
    if (Contem(texto, "no permission for"))
        return QStringLiteral("Sem permissão no banco de dados para esta operação.");
    if (Contem(texto, "read-only database"))
        return FalhaConexao(texto).motivo;
    if (Contem(texto, "PRIMARY or UNIQUE KEY"))
        return QStringLiteral("Registro duplicado: já existe um registro com estes dados.");
    if (Contem(texto, "FOREIGN KEY")) {
        if (Contem(texto, "violation of FOREIGN KEY") && Contem(texto, "references present"))
            return QStringLiteral("Este registro está em uso por outros cadastros e não pode ser excluído.");
        return QStringLiteral("O registro relacionado informado não existe.");
    }
    if (Contem(texto, "E_DOCUMENTO_DO_DONO"))
        return MensagemDocumentoDoDono(texto, QStringLiteral("E_DOCUMENTO_DO_DONO"));
    if (Contem(texto, "E_PEDIDO_EM_OUTRO_DOCUMENTO"))
        return MensagemDocumentoDoDono(texto, QStringLiteral("E_PEDIDO_EM_OUTRO_DOCUMENTO"));
    if (Contem(texto, "E_FORA_DO_ATO"))
        return MensagemDocumentoDoDono(texto, QStringLiteral("E_FORA_DO_ATO"));
    if (Contem(texto, "*** null ***"))
        return QStringLiteral("O campo %1 deve ser preenchido.").arg(ColunaDoErro(texto));
    if (Contem(texto, "lock conflict") || Contem(texto, "concurrent update") || Contem(texto, "deadlock"))
        return QStringLiteral("Registro em uso por outro usuário. Tente novamente.");
    if (Contem(texto, "string truncation") || Contem(texto, "string right truncation"))
        return QStringLiteral("Um texto informado é maior que o tamanho permitido.");
    if (Contem(texto, "numeric overflow") || Contem(texto, "numeric value is out of range"))
        return QStringLiteral("Um valor informado é maior que o permitido.");
    return QStringLiteral("Erro no banco de dados.\n%1").arg(texto.trimmed());
}

QString NomeBancoFirebird(const QString& servidor, int porta, const QString& arquivo)
{
    const QString s = servidor.trimmed();
    if (s.isEmpty())
        return arquivo;
    return porta > 0 ? QStringLiteral("%1/%2:%3").arg(s).arg(porta).arg(arquivo) : s + u':' + arquivo;
}

void CriarBancoFirebird(const QString& arquivo, const QString& servidor, int porta, const QString& usuario,
                        const QString& senha)
{
    const QString caminho = CaminhoCaravo(arquivo);
    if (servidor.trimmed().isEmpty()) {
        if (QFileInfo::exists(caminho))
            throw EDatabaseError(QStringLiteral("O arquivo de banco de dados \"%1\" já existe.").arg(caminho));
        QDir().mkpath(QFileInfo(caminho).absolutePath());
    }
    const QString sql = QStringLiteral("CREATE DATABASE %1 USER %2 PASSWORD %3 PAGE_SIZE 8192 "
                                       "DEFAULT CHARACTER SET WIN1252 COLLATION WIN_PTBR")
                            .arg(Aspas(NomeBancoFirebird(servidor, porta, caminho)), Aspas(usuario), Aspas(senha));
    const QByteArray bytes = sql.toUtf8();
    ISC_STATUS_ARRAY status{};
    isc_db_handle db = 0;
    isc_tr_handle tr = 0;
    const bool falhou = isc_dsql_execute_immediate(status, &db, &tr, 0, bytes.constData(), SQL_DIALECT_V6, nullptr);
    ReafirmarEncerramentoPorSinal(); // also after a failed attach: the client's handlers may be in
    if (falhou) {
        throw EDatabaseError(QStringLiteral("Não foi possível criar o banco de dados \"%1\".").arg(caminho),
                             TextoStatusFirebird(status));
    }
    isc_detach_database(status, &db);
}

void DefinirEscritaForcada(const QString& arquivo, bool forcada)
{
    const QByteArray caminho = CaminhoCaravo(arquivo).toUtf8();
    const QByteArray usuario("SYSDBA");
    QByteArray dpb;
    dpb.append(char(isc_dpb_version1));
    dpb.append(char(isc_dpb_user_name)).append(char(usuario.size())).append(usuario);
    dpb.append(char(isc_dpb_force_write)).append(char(1)).append(char(forcada ? 1 : 0));
    ISC_STATUS_ARRAY status{};
    isc_db_handle db = 0;
    const bool falhou = isc_attach_database(status, 0, caminho.constData(), &db, static_cast<short>(dpb.size()), dpb.constData());
    ReafirmarEncerramentoPorSinal();
    if (falhou)
        throw EDatabaseError(QStringLiteral("Não foi possível ajustar o banco de dados \"%1\".").arg(arquivo),
                             TextoStatusFirebird(status));
    isc_detach_database(status, &db);
}

namespace {

// A server that takes the connection and never answers would hold the attach for the client's
// default of three minutes: an attach of our own with a time-out tries it first. True when the
// server answered in time (whatever it said: the real attach reports the rest); false on time-out.
bool ServidorRespondeu(const QString& banco, const QString& usuario, const QString& senha, int segundos)
{
    const QByteArray nome = banco.toUtf8(), u = usuario.toUtf8(), s = senha.toUtf8();
    QByteArray dpb;
    dpb.append(char(isc_dpb_version1));
    dpb.append(char(isc_dpb_user_name)).append(char(qMin(u.size(), 255))).append(u.left(255));
    dpb.append(char(isc_dpb_password)).append(char(qMin(s.size(), 255))).append(s.left(255));
    dpb.append(char(isc_dpb_connect_timeout)).append(char(4));
    for (int i = 0; i < 4; ++i)
        dpb.append(char((segundos >> (8 * i)) & 0xFF));
    ISC_STATUS_ARRAY status{};
    isc_db_handle db = 0;
    QElapsedTimer relogio;
    relogio.start();
    const bool falhou = isc_attach_database(status, 0, nome.constData(), &db, static_cast<short>(dpb.size()), dpb.constData());
    ReafirmarEncerramentoPorSinal();
    if (!falhou) {
        isc_detach_database(status, &db);
        return true;
    }
    // a refusal comes at once; only the wait ran out when the whole time went by
    return relogio.elapsed() < qint64(segundos) * 1000 - 500;
}

} // namespace

int FimEntreAspas(const QString& sql, int abre)
{
    const int n = sql.size();
    const QChar aspa = sql[abre];
    int j = abre + 1;
    while (j < n) {
        if (sql[j] == aspa) {
            if (j + 1 < n && sql[j + 1] == aspa) {
                j += 2;
                continue;
            }
            break;
        }
        ++j;
    }
    return qMin(j, n);
}

QString SubstituirParametros(const QString& sql, QStringList& nomes)
{
    QString r;
    r.reserve(sql.size());
    const int n = sql.size();
    auto ehLetra = [](QChar c) { return c.isLetter() || c == u'_'; };
    auto ehNome = [](QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$'; };
    int i = 0;
    while (i < n) {
        const QChar c = sql[i];
        if (c == u'\'' || c == u'"') {
            const int j = FimEntreAspas(sql, i);
            r += sql.mid(i, j - i + 1);
            i = j + 1;
        } else if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            int j = sql.indexOf(u'\n', i);
            if (j < 0)
                j = n;
            r += sql.mid(i, j - i);
            i = j;
        } else if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            int j = sql.indexOf(QLatin1String("*/"), i + 2);
            j = j < 0 ? n : j + 2;
            r += sql.mid(i, j - i);
            i = j;
        } else if (c == u':' && i + 1 < n && ehLetra(sql[i + 1])) {
            int j = i + 1;
            while (j < n && ehNome(sql[j]))
                ++j;
            nomes.append(sql.mid(i + 1, j - i - 1).toUpper());
            r += u'?';
            i = j;
        } else {
            r += c;
            ++i;
        }
    }
    return r;
}

TAnaliseSql AnalisarSql(const QString& sql, bool substituirParametros)
{
    // texts are few and come back (dynamic ones carry their values as parameters); a thread's
    // table is dropped whole should it ever grow past that
    thread_local QHash<QString, TAnaliseSql> analisados[2];
    QHash<QString, TAnaliseSql>& tabela = analisados[substituirParametros ? 1 : 0];
    if (const auto it = tabela.constFind(sql); it != tabela.cend())
        return it.value();
    TAnaliseSql a;
    a.texto = substituirParametros ? SubstituirParametros(sql, a.nomes) : sql;
    const auto opcoes = QRegularExpression::CaseInsensitiveOption;
    static const QRegularExpression from(QStringLiteral("\\bFROM\\s+(\"?[A-Za-z_][A-Za-z0-9_$]*\"?)"), opcoes);
    static const QRegularExpression consulta(QStringLiteral("^\\s*(SELECT|WITH)\\b"), opcoes);
    static const QRegularExpression escreve(QStringLiteral("\\b(WITH\\s+LOCK|GEN_ID|NEXT\\s+VALUE)\\b"), opcoes);
    static const QRegularExpression dados(QStringLiteral("^\\s*(INSERT|UPDATE|DELETE|MERGE|EXECUTE\\s+PROCEDURE)\\b"), opcoes);
    static const QRegularExpression esquema(QStringLiteral("^\\s*(CREATE|ALTER|DROP|RECREATE)\\b"), opcoes);
    static const QRegularExpression semContagem(
        QStringLiteral("^\\s*(CREATE|ALTER|DROP|RECREATE|COMMENT|GRANT|REVOKE|DECLARE|SET|SAVEPOINT|ROLLBACK|RELEASE)\\b"), opcoes);
    if (const auto m = from.match(a.texto); m.hasMatch())
        a.tabelaFrom = m.captured(1).remove(u'"').toUpper();
    a.consulta = consulta.match(a.texto).hasMatch();
    a.escreveNaLeitura = escreve.match(a.texto).hasMatch();
    if (const auto m = dados.match(a.texto); m.hasMatch()) {
        a.dados = true;
        a.procedimento = m.captured(1).startsWith(QLatin1String("EXECUTE"), Qt::CaseInsensitive);
    }
    a.esquema = esquema.match(a.texto).hasMatch();
    a.semContagem = semContagem.match(a.texto).hasMatch();
    if (tabela.size() >= 4096)
        tabela.clear();
    tabela.insert(sql, a);
    return a;
}

QVariant ValorParaGravar(const QVariant& valor)
{
    return ValorParaGravar(valor, true);
}

// ---------------------------------------------------------------------------
// The driver starts its transactions with the engine's defaults (snapshot, waiting) and takes no
// parameters for them. Every transaction of the process is started here instead of in the client
// library (this definition comes before the library's for the driver too, as an executable's
// symbol does): the parameters chosen for the next transaction of this thread are put in when
// the caller gives none, and the rest goes to the library as it came.

namespace {

std::atomic<quint64> g_transacoes{0};

struct TParametrosTransacao
{
    const char* tpb = nullptr;
    int tamanho = 0;
    bool aplicados = false;
};
thread_local TParametrosTransacao* t_proxima = nullptr;

// Read committed without record versions, waiting at most kEsperaLinhaS for a row.
const char kTpbConfirmado[] = {isc_tpb_version3,       isc_tpb_write, isc_tpb_read_committed,
                               isc_tpb_no_rec_version, isc_tpb_wait,  isc_tpb_lock_timeout,
                               1,                      kEsperaLinhaS};

// The client library's transaction description of one database (its TEB).
struct TTeb
{
    isc_db_handle* anexo;
    int tamanho;
    const char* tpb;
};

} // namespace

class TParametrosDaProxima
{
public:
    explicit TParametrosDaProxima(TIsolamento isolamento)
    {
        if (isolamento == TIsolamento::Instantaneo)
            return;
        m_parametros.tpb = kTpbConfirmado;
        m_parametros.tamanho = sizeof kTpbConfirmado;
        t_proxima = &m_parametros;
    }
    ~TParametrosDaProxima()
    {
        if (t_proxima == &m_parametros)
            t_proxima = nullptr;
    }
    bool Aplicados() const { return !m_parametros.tpb || m_parametros.aplicados; }

private:
    TParametrosTransacao m_parametros;
};

namespace {

static_assert(sizeof(isc_tr_handle) == sizeof(unsigned int) && sizeof(isc_db_handle) == sizeof(unsigned int));

// The connection's reading transaction the statements of this thread go to (TLeituraNaConexao).
thread_local const TLeituraNaConexao::TAlvo* t_leitura = nullptr;

// Read only, read committed with record versions, not waiting.
const char kTpbLeitura[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed, isc_tpb_rec_version,
                            isc_tpb_nowait};

// Reading transactions alive: the driver's commit or rollback of its statement's transaction
// leaves them be.
std::mutex g_mutexLeituras;
std::vector<isc_tr_handle> g_leituras;

bool EhLeitura(isc_tr_handle t)
{
    const std::lock_guard<std::mutex> trava(g_mutexLeituras);
    return std::find(g_leituras.begin(), g_leituras.end(), t) != g_leituras.end();
}

void RegistrarLeitura(isc_tr_handle t, bool viva)
{
    const std::lock_guard<std::mutex> trava(g_mutexLeituras);
    if (viva)
        g_leituras.push_back(t);
    else
        g_leituras.erase(std::remove(g_leituras.begin(), g_leituras.end(), t), g_leituras.end());
}

ISC_STATUS Sucesso(ISC_STATUS* status)
{
    if (status) {
        status[0] = isc_arg_gds;
        status[1] = 0;
        status[2] = isc_arg_end;
    }
    return 0;
}

// The client library's own entry, under ours.
void* Simbolo(const char* nome)
{
    void* f = dlsym(RTLD_NEXT, nome);
    if (!f)
        qFatal("Firebird client library without %s", nome);
    return f;
}

// The client library's own entry `nome`, of the type of ours that stands in front of it.
template <typename F>
F DaBiblioteca(const char* nome)
{
    return reinterpret_cast<F>(Simbolo(nome));
}

// Starts the connection's reading transaction when it has none yet.
ISC_STATUS IniciarLeitura(ISC_STATUS* status, const TLeituraNaConexao::TAlvo& alvo)
{
    isc_tr_handle& leitura = *alvo.transacao;
    if (leitura)
        return 0;
    isc_db_handle anexo = alvo.anexo;
    TTeb teb{&anexo, sizeof kTpbLeitura, kTpbLeitura};
    g_transacoes.fetch_add(1, std::memory_order_relaxed);
    if (isc_start_multiple(status, &leitura, 1, &teb)) {
        leitura = 0;
        return status[1] ? status[1] : 1;
    }
    RegistrarLeitura(leitura, true);
    return 0;
}

// Statements whose cursor may be open, with the transaction they run in: run as a query and
// neither closed since nor their transaction ended. A statement the engine cannot say the kind
// of counts as a query.
std::mutex g_mutexCursores;
std::unordered_map<isc_stmt_handle, isc_tr_handle> g_cursoresAbertos;
// Whether each statement alive is a query, asked once: its handle is forgotten when freed,
// prepared again or handed out anew (after its attachment went).
std::unordered_map<isc_stmt_handle, bool> g_consultas;

bool AbreCursor(isc_stmt_handle* comando)
{
    {
        const std::lock_guard<std::mutex> trava(g_mutexCursores);
        if (const auto i = g_consultas.find(*comando); i != g_consultas.end())
            return i->second;
    }
    const char itens[] = {isc_info_sql_stmt_type};
    char resposta[16] = {};
    ISC_STATUS_ARRAY status{};
    if (isc_dsql_sql_info(status, comando, sizeof itens, itens, sizeof resposta, resposta)
        || resposta[0] != isc_info_sql_stmt_type)
        return true;
    const short tamanho = static_cast<short>(isc_vax_integer(resposta + 1, 2));
    const ISC_LONG tipo = isc_vax_integer(resposta + 3, tamanho);
    const bool consulta = tipo == isc_info_sql_stmt_select || tipo == isc_info_sql_stmt_select_for_upd;
    const std::lock_guard<std::mutex> trava(g_mutexCursores);
    g_consultas[*comando] = consulta;
    return consulta;
}

void EsquecerComando(isc_stmt_handle comando)
{
    const std::lock_guard<std::mutex> trava(g_mutexCursores);
    g_consultas.erase(comando);
    g_cursoresAbertos.erase(comando);
}

// After a run: a query keeps its cursor open.
void CursorExecutado(isc_stmt_handle* comando, isc_tr_handle* transacao)
{
    if (!comando || !*comando || !AbreCursor(comando))
        return;
    const std::lock_guard<std::mutex> trava(g_mutexCursores);
    g_cursoresAbertos[*comando] = transacao ? *transacao : 0;
}

// Whether the library must be asked to close or free the statement: always to free it, to close
// it only when its cursor may be open.
bool PedirABiblioteca(isc_stmt_handle comando, unsigned short opcao)
{
    const std::lock_guard<std::mutex> trava(g_mutexCursores);
    const bool aberto = g_cursoresAbertos.erase(comando) > 0;
    if (opcao != DSQL_close)
        g_consultas.erase(comando);
    return aberto || opcao != DSQL_close;
}

// The end of a transaction closes the cursors opened in it.
void FimDaTransacao(isc_tr_handle transacao)
{
    const std::lock_guard<std::mutex> trava(g_mutexCursores);
    std::erase_if(g_cursoresAbertos, [transacao](const auto& c) { return c.second == transacao; });
}

// Where the unit being started keeps its handle (TCrvConexao::StartTransaction).
thread_local isc_tr_handle* t_unidade = nullptr;
// The transaction a kept statement of this thread runs in now (0: the one the driver remembers).
thread_local isc_tr_handle t_reexecutarEm = 0;

} // namespace

extern "C" ISC_STATUS ISC_EXPORT isc_commit_transaction(ISC_STATUS* status, isc_tr_handle* transacao)
{
    if (transacao && *transacao && EhLeitura(*transacao)) {
        *transacao = 0; // the statement is done with it; the connection keeps it
        return Sucesso(status);
    }
    static const auto biblioteca = DaBiblioteca<decltype(&isc_commit_transaction)>("isc_commit_transaction");
    if (transacao && *transacao)
        FimDaTransacao(*transacao);
    return biblioteca(status, transacao);
}

extern "C" ISC_STATUS ISC_EXPORT isc_rollback_transaction(ISC_STATUS* status, isc_tr_handle* transacao)
{
    if (transacao && *transacao && EhLeitura(*transacao)) {
        *transacao = 0; // a failed read changed nothing
        return Sucesso(status);
    }
    static const auto biblioteca = DaBiblioteca<decltype(&isc_rollback_transaction)>("isc_rollback_transaction");
    if (transacao && *transacao)
        FimDaTransacao(*transacao);
    return biblioteca(status, transacao);
}

extern "C" ISC_STATUS ISC_EXPORT_VARARG isc_start_transaction(ISC_STATUS* status, isc_tr_handle* transacao, short n, ...)
{
    std::vector<TTeb> tebs(static_cast<size_t>(qMax<short>(n, 0)));
    va_list a;
    va_start(a, n);
    for (TTeb& t : tebs) {
        t.anexo = va_arg(a, isc_db_handle*);
        t.tamanho = va_arg(a, int);
        t.tpb = va_arg(a, const char*);
    }
    va_end(a);
    // a statement of its own (the driver gives no parameters) where a reading transaction is asked
    if (t_leitura && !t_proxima && tebs.size() == 1 && tebs[0].tamanho == 0 && tebs[0].anexo
        && *tebs[0].anexo == t_leitura->anexo) {
        if (const ISC_STATUS r = IniciarLeitura(status, *t_leitura))
            return r;
        *transacao = *t_leitura->transacao;
        return Sucesso(status);
    }
    if (t_proxima && tebs.size() == 1 && tebs[0].tamanho == 0) {
        tebs[0].tpb = t_proxima->tpb;
        tebs[0].tamanho = t_proxima->tamanho;
        t_proxima->aplicados = true;
        t_proxima = nullptr; // only the transaction asked for
    }
    g_transacoes.fetch_add(1, std::memory_order_relaxed);
    const ISC_STATUS r = isc_start_multiple(status, transacao, n, tebs.data());
    if (t_unidade && !r) // the unit's, as the driver starts it
        *std::exchange(t_unidade, nullptr) = *transacao;
    return r;
}

// A kept statement (TCrvConexao::ExecutarGuardado) runs in the transaction of now, not in the one
// the driver remembers for it: the handle it passes is put right in place, so the driver's later
// calls for that statement (its blobs, its end) use it too.

extern "C" ISC_STATUS ISC_EXPORT isc_dsql_execute(ISC_STATUS* status, isc_tr_handle* transacao, isc_stmt_handle* comando,
                                                  unsigned short versao, const XSQLDA* entrada)
{
    static const auto biblioteca = DaBiblioteca<decltype(&isc_dsql_execute)>("isc_dsql_execute");
    if (t_reexecutarEm && transacao)
        *transacao = t_reexecutarEm;
    const ISC_STATUS r = biblioteca(status, transacao, comando, versao, entrada);
    if (!r)
        CursorExecutado(comando, transacao);
    return r;
}

extern "C" ISC_STATUS ISC_EXPORT isc_dsql_execute2(ISC_STATUS* status, isc_tr_handle* transacao, isc_stmt_handle* comando,
                                                   unsigned short versao, const XSQLDA* entrada, const XSQLDA* saida)
{
    static const auto biblioteca = DaBiblioteca<decltype(&isc_dsql_execute2)>("isc_dsql_execute2");
    if (t_reexecutarEm && transacao)
        *transacao = t_reexecutarEm;
    const ISC_STATUS r = biblioteca(status, transacao, comando, versao, entrada, saida);
    if (!r)
        CursorExecutado(comando, transacao);
    return r;
}

// A statement handed out, or prepared again, is one whose kind and cursor are not known yet.
extern "C" ISC_STATUS ISC_EXPORT isc_dsql_allocate_statement(ISC_STATUS* status, isc_db_handle* anexo,
                                                             isc_stmt_handle* comando)
{
    static const auto biblioteca = DaBiblioteca<decltype(&isc_dsql_allocate_statement)>("isc_dsql_allocate_statement");
    const ISC_STATUS r = biblioteca(status, anexo, comando);
    if (!r && comando && *comando)
        EsquecerComando(*comando);
    return r;
}

extern "C" ISC_STATUS ISC_EXPORT isc_dsql_prepare(ISC_STATUS* status, isc_tr_handle* transacao, isc_stmt_handle* comando,
                                                  unsigned short tamanho, const ISC_SCHAR* texto, unsigned short dialeto,
                                                  XSQLDA* saida)
{
    static const auto biblioteca = DaBiblioteca<decltype(&isc_dsql_prepare)>("isc_dsql_prepare");
    if (comando && *comando)
        EsquecerComando(*comando);
    return biblioteca(status, transacao, comando, tamanho, texto, dialeto, saida);
}

// The driver closes a statement's cursor before each run, open or not, and words the error a
// closed one gives only to drop it: the client library raises it as an exception and reads its
// text from the message file, more work than a short statement's run. A cursor this process
// never opened, or closed since, is closed without asking.
extern "C" ISC_STATUS ISC_EXPORT isc_dsql_free_statement(ISC_STATUS* status, isc_stmt_handle* comando,
                                                         unsigned short opcao)
{
    static const auto biblioteca = DaBiblioteca<decltype(&isc_dsql_free_statement)>("isc_dsql_free_statement");
    if (comando && *comando && !PedirABiblioteca(*comando, opcao))
        return Sucesso(status);
    return biblioteca(status, comando, opcao);
}

// a blob parameter is written before the statement runs
extern "C" ISC_STATUS ISC_EXPORT isc_create_blob2(ISC_STATUS* status, isc_db_handle* anexo, isc_tr_handle* transacao,
                                                  isc_blob_handle* blob, ISC_QUAD* id, short tamanho, const ISC_SCHAR* bpb)
{
    static const auto biblioteca = DaBiblioteca<decltype(&isc_create_blob2)>("isc_create_blob2");
    if (t_reexecutarEm && transacao)
        *transacao = t_reexecutarEm;
    return biblioteca(status, anexo, transacao, blob, id, tamanho, bpb);
}

quint64 TransacoesIniciadas()
{
    return g_transacoes.load(std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------

void TCrvParametrosConexao::Definir(const QString& servidor, const QString& arquivo, const QString& usuario,
                                    const QString& senha, int porta)
{
    Server = servidor;
    Database = arquivo;
    User_Name = usuario;
    Password = senha;
    Port = porta > 0 ? QString::number(porta) : QString();
}

TCrvConexao::TCrvConexao()
    : m_nomeConexao(QStringLiteral("caravo-%1").arg(g_contadorConexoes.fetchAndAddRelaxed(1) + 1))
{
}

TCrvConexao::~TCrvConexao()
{
    m_vigiaDoAnexo.reset();
    for (TCrvQuery* q : std::as_const(m_comPreparados))
        q->m_preparadosRegistrados = false; // it may outlive this connection
    if (!m_registrada)
        return; // never opened: nothing registered with Qt (also safe at process exit)
    Close();
    if (QSqlDatabase::contains(m_nomeConexao))
        QSqlDatabase::removeDatabase(m_nomeConexao);
}

QString TCrvConexao::NomeBanco() const
{
    bool ok = false;
    const int porta = Params.Port.trimmed().toInt(&ok);
    return NomeBancoFirebird(Params.Server, ok ? porta : 0, CaminhoCaravo(Params.Database.trimmed()));
}

void TCrvConexao::Open()
{
    if (Aberta())
        return;
    QSqlDatabase db = QSqlDatabase::contains(m_nomeConexao) ? QSqlDatabase::database(m_nomeConexao, false)
                                                             : QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), m_nomeConexao);
    m_registrada = true;
    if (!db.isValid())
        throw EDatabaseError(QStringLiteral("O driver do Firebird não está instalado (QIBASE)."));
    const QString banco = NomeBanco();
    db.setDatabaseName(banco);
    db.setUserName(Params.User_Name.trimmed());
    db.setPassword(Params.Password.trimmed());
    QString opcoes = QStringLiteral("ISC_DPB_LC_CTYPE=UTF8");
    if (const char* papel = GanchosConexao().Papel)
        opcoes += QStringLiteral(";ISC_DPB_SQL_ROLE_NAME=") + QLatin1String(papel);
    db.setConnectOptions(opcoes);
    if (!Params.Server.trimmed().isEmpty() && Params.TempoLimiteConexao > 0
        && !ServidorRespondeu(banco, Params.User_Name.trimmed(), Params.Password.trimmed(), Params.TempoLimiteConexao))
        throw EDatabaseError(QStringLiteral("Não foi possível conectar ao banco de dados \"%1\".\nO servidor \"%2\" aceitou a conexão "
                                            "mas não respondeu em %3 segundos. Verifique se o serviço do Firebird está em "
                                            "funcionamento nesse servidor e se o nome e a porta do servidor no arquivo de "
                                            "configuração são os dele.")
                                 .arg(banco, Params.Server.trimmed())
                                 .arg(Params.TempoLimiteConexao),
                             QStringLiteral("connect timeout"));
    const bool aberto = db.open();
    ReafirmarEncerramentoPorSinal(); // the client's own handlers came in with the attach
    if (!aberto) {
        const QString texto = db.lastError().text();
        const TTipoErroBanco tipo = TipoErroBanco(texto);
        throw EDatabaseError(MensagemConexao(banco, texto), texto,
                             tipo == TTipoErroBanco::Permissao ? tipo : TTipoErroBanco::Outro);
    }
    m_transacao = false;
    m_perdida = false;
    m_ultimoUso = QDateTime::currentMSecsSinceEpoch();
    m_info.clear();
    for (auto it = m_variaveisSessao.cbegin(); it != m_variaveisSessao.cend(); ++it)
        AplicarVariavelSessao(db, it.key(), it.value());
    if (const TGanchosConexao g = GanchosConexao(); g.AoAbrir)
        g.AoAbrir(db);
}

void TCrvConexao::AplicarVariavelSessao(QSqlDatabase& db, const QString& nome, const QString& valor) const
{
    // the session's context is no write: outside a unit it goes to the reading transaction, so an
    // act's mark costs the server no transaction of its own
    const TLeituraNaConexao leitura(const_cast<TCrvConexao&>(*this));
    auto* eu = const_cast<TCrvConexao*>(this);
    static const QString texto = QStringLiteral("SELECT RDB$SET_CONTEXT('USER_SESSION', CAST(? AS VARCHAR(80)), "
                                                "CAST(? AS VARCHAR(255))) FROM RDB$DATABASE");
    // an act marks and unmarks the session at its start and end, many times per sale: the
    // statement stays prepared, in the reading transaction as in a unit
    const bool naLeitura = leitura.Ativa();
    std::optional<QSqlQuery> guardada = naLeitura ? eu->TomarPreparado(texto) : eu->TomarDaUnidade(texto);
    QSqlQuery q = guardada ? std::move(*guardada) : QSqlQuery(db);
    if (!guardada && !q.prepare(texto))
        throw Erro(q.lastError());
    q.addBindValue(nome);
    q.addBindValue(valor.isEmpty() ? QVariant() : QVariant(valor));
    if (!(guardada ? eu->ExecutarGuardado(q) : q.exec()))
        throw Erro(q.lastError());
    q.next(); // the function runs as the row is fetched
    q.finish();
    if (naLeitura)
        eu->GuardarPreparado(texto, std::move(q));
    else
        eu->GuardarDaUnidade(texto, std::move(q));
}

void TCrvConexao::DefinirVariavelSessao(const QString& nome, const QString& valor)
{
    if (valor.isEmpty())
        m_variaveisSessao.remove(nome);
    else
        m_variaveisSessao.insert(nome, valor);
    if (Connected()) {
        QSqlDatabase db = Database();
        AplicarVariavelSessao(db, nome, valor);
    }
}

void TCrvConexao::ExigirGravacao()
{
    QSqlQuery q(Database());
    if (!q.exec(QStringLiteral("SELECT MON$READ_ONLY FROM MON$DATABASE")))
        throw Erro(q.lastError());
    if (q.next() && q.value(0).toInt() == 1) {
        const QString texto = QStringLiteral("attempted update on read-only database");
        throw EDatabaseError(MensagemConexao(NomeBanco(), texto), texto);
    }
}

void TCrvConexao::Close()
{
    if (!m_registrada || !QSqlDatabase::contains(m_nomeConexao))
        return;
    QSqlDatabase db = QSqlDatabase::database(m_nomeConexao, false);
    if (db.isOpen()) {
        m_daUnidade.clear(); // their statements belong to this attachment
        if (m_transacao)
            db.rollback();
        for (TCrvQuery* q : std::as_const(m_comPreparados))
            q->LiberarPreparados(); // their statements belong to this attachment
        m_preparados.clear(); // prepared in the reading transaction, before the attachment goes
        EncerrarTransacaoDeLeitura(); // the attachment does not end with a transaction open
        // after the reading transaction: a hook reading the database sees its last rows
        if (const TGanchosConexao g = GanchosConexao(); g.AoFechar)
            g.AoFechar(db);
        db.close();
    }
    if (m_transacaoLeitura) // its attachment went without it
        RegistrarLeitura(std::exchange(m_transacaoLeitura, 0), false);
    m_transacao = false;
    m_transacaoUnidade = 0;
    m_perdida = false; // closed on purpose: nothing to reopen
    m_info.clear();
    m_preparados.clear();
    m_daUnidade.clear();
}

std::optional<QSqlQuery> TCrvConexao::TomarPreparado(const QString& texto, TColunasGuardadas* colunas)
{
    LiberarGuardadosOciosos();
    for (auto it = m_preparados.rbegin(); it != m_preparados.rend(); ++it)
        if (it->texto == texto) {
            QSqlQuery q = std::move(it->q);
            if (colunas)
                *colunas = std::move(it->colunas);
            m_preparados.erase(std::next(it).base());
            return q;
        }
    return std::nullopt;
}

void TCrvConexao::GuardarPreparado(const QString& texto, QSqlQuery q, TColunasGuardadas colunas)
{
    constexpr size_t kPreparados = 64;
    if (m_preparados.size() >= kPreparados)
        m_preparados.erase(m_preparados.begin());
    m_preparados.push_back({texto, std::move(q), {}, std::move(colunas)});
    AdiarFimDosGuardados();
}

std::optional<QSqlQuery> TCrvConexao::TomarDaUnidade(const QString& texto, TParametrosDescritos* descritos,
                                                     TColunasGuardadas* colunas)
{
    if (!m_transacao)
        return std::nullopt;
    LiberarGuardadosOciosos();
    for (auto it = m_daUnidade.rbegin(); it != m_daUnidade.rend(); ++it)
        if (it->texto == texto) {
            QSqlQuery q = std::move(it->q);
            if (descritos)
                *descritos = std::move(it->descritos);
            if (colunas)
                *colunas = std::move(it->colunas);
            m_daUnidade.erase(std::next(it).base());
            return q;
        }
    return std::nullopt;
}

void TCrvConexao::GuardarDaUnidade(const QString& texto, QSqlQuery q, TParametrosDescritos descritos,
                                   TColunasGuardadas colunas)
{
    if (!m_transacao)
        return;
    constexpr size_t kDaUnidade = 96;
    if (m_daUnidade.size() >= kDaUnidade)
        m_daUnidade.erase(m_daUnidade.begin());
    m_daUnidade.push_back({texto, std::move(q), std::move(descritos), std::move(colunas)});
    AdiarFimDosGuardados();
}

bool TCrvConexao::ExecutarGuardado(QSqlQuery& q)
{
    isc_tr_handle alvo = 0;
    if (m_transacao)
        alvo = m_transacaoUnidade;
    else if (t_leitura && t_leitura->transacao == &m_transacaoLeitura) {
        ISC_STATUS_ARRAY status{};
        if (IniciarLeitura(status, *t_leitura))
            return q.exec(); // the driver's own way, and its own failure to report
        alvo = m_transacaoLeitura;
    }
    const isc_tr_handle antes = std::exchange(t_reexecutarEm, alvo);
    const bool ok = q.exec();
    t_reexecutarEm = antes;
    return ok;
}

void TCrvConexao::LiberarGuardadosOciosos()
{
    if (m_guardadosUsados && QDateTime::currentMSecsSinceEpoch() - m_guardadosUsados > GuardadosOciososMs) {
        m_preparados.clear();
        m_daUnidade.clear();
    }
}

void TCrvConexao::AdiarFimDosGuardados()
{
    m_guardadosUsados = QDateTime::currentMSecsSinceEpoch();
    // an idle terminal holds no statement: a prepared one keeps its tables from another
    // terminal's DROP
    if (!QCoreApplication::instance())
        return;
    if (!m_fimDosGuardados) {
        m_fimDosGuardados = std::make_unique<QTimer>();
        m_fimDosGuardados->setSingleShot(true);
        QObject::connect(m_fimDosGuardados.get(), &QTimer::timeout, [this] {
            m_preparados.clear();
            m_daUnidade.clear();
        });
    }
    if (m_fimDosGuardados->thread() == QThread::currentThread())
        m_fimDosGuardados->start(GuardadosOciososMs);
}

bool TCrvConexao::Aberta() const
{
    return m_registrada && QSqlDatabase::contains(m_nomeConexao) && QSqlDatabase::database(m_nomeConexao, false).isOpen();
}

bool TCrvConexao::Connected() const
{
    // a connection lost and not reopened yet (the server still away at the last try) is still the
    // program's: its next operation opens it again
    return Aberta() || (m_registrada && m_perdida);
}

QSqlDatabase TCrvConexao::Database() const
{
    ReabrirSePerdida();
    return QSqlDatabase::database(m_nomeConexao, false);
}

EDatabaseError TCrvConexao::Erro(const QSqlError& erro, const QString& contexto) const
{
    EDatabaseError e = ErroBanco(erro, contexto);
    if (e.Tipo() == TTipoErroBanco::ConexaoPerdida)
        m_perdida = true;
    return e;
}

namespace {

// The attachment's handle under a Qt connection (0 when it has none).
isc_db_handle HandleAnexo(const QSqlDatabase& db)
{
    const QVariant h = db.driver() ? db.driver()->handle() : QVariant();
    // the driver hands out the handle itself (an unsigned int)
    isc_db_handle handle = 0;
    if (h.isValid() && h.metaType().sizeOf() == int(sizeof(isc_db_handle))
        && (!qstrcmp(h.typeName(), "uint") || !qstrcmp(h.typeName(), "isc_db_handle")))
        handle = *static_cast<const isc_db_handle*>(h.constData());
    return handle;
}

// A round trip to the server; false when the attachment no longer answers.
bool AnexoResponde(const QSqlDatabase& db)
{
    isc_db_handle handle = HandleAnexo(db);
    if (!handle)
        return true;
    const char itens[] = {isc_info_ods_version, isc_info_end};
    char resposta[32];
    ISC_STATUS_ARRAY status{};
    isc_database_info(status, &handle, sizeof itens, itens, sizeof resposta, resposta);
    return !(status[0] == 1 && status[1] != 0);
}

} // namespace

void TCrvConexao::RegistrarPreparados(TCrvQuery* consulta, bool registrar)
{
    if (registrar)
        m_comPreparados.insert(consulta);
    else
        m_comPreparados.remove(consulta);
}

void TCrvConexao::EncerrarTransacaoDeLeitura()
{
    if (!m_transacaoLeitura)
        return;
    isc_tr_handle t = m_transacaoLeitura;
    m_transacaoLeitura = 0;
    RegistrarLeitura(t, false);
    ISC_STATUS_ARRAY status{};
    // nothing to keep: on a lost attachment the commit fails and the handle goes with it
    if (isc_commit_transaction(status, &t) && t)
        isc_rollback_transaction(status, &t);
}

TLeituraNaConexao::TLeituraNaConexao(TCrvConexao& conexao, bool usar)
    : m_conexao(&conexao)
{
    if (!usar || conexao.InTransaction() || !conexao.Connected())
        return;
    m_alvo.anexo = HandleAnexo(QSqlDatabase::database(conexao.m_nomeConexao, false));
    if (!m_alvo.anexo)
        return;
    m_alvo.transacao = &conexao.m_transacaoLeitura;
    m_anterior = t_leitura;
    t_leitura = &m_alvo;
    m_ativo = true;
}

TLeituraNaConexao::~TLeituraNaConexao()
{
    if (!m_ativo)
        return;
    t_leitura = m_anterior;
    if (*m_alvo.transacao)
        m_conexao->AdiarFimDaLeitura();
}

namespace {
// A statement of this thread is running in `transacao` now.
bool LendoEm(const unsigned int& transacao)
{
    return t_leitura && t_leitura->transacao == &transacao;
}
} // namespace

void TCrvConexao::AdiarFimDaLeitura()
{
    // an idle terminal keeps no table in use: the timer runs in the thread that reads, when it
    // has an event loop (a program's; a routine without one ends it with its scope or its close)
    if (!QCoreApplication::instance())
        return;
    if (!m_fimDaLeitura) {
        m_fimDaLeitura = std::make_unique<QTimer>();
        m_fimDaLeitura->setSingleShot(true);
        m_fimDaLeitura->setInterval(kLeituraOciosaMs);
        QObject::connect(m_fimDaLeitura.get(), &QTimer::timeout, [this] {
            if (TLeiturasDosDados::Cobre(*this) || LendoEm(m_transacaoLeitura))
                m_fimDaLeitura->start(); // a routine still reads here: it ends the transaction itself
            else
                EncerrarTransacaoDeLeitura();
        });
    }
    if (m_fimDaLeitura->thread() == QThread::currentThread())
        m_fimDaLeitura->start();
}

namespace {
thread_local const TLeiturasDosDados* t_leiturasDosDados = nullptr;
}

TLeiturasDosDados::TLeiturasDosDados(TCrvConexao& conexao)
    : m_conexao(&conexao), m_anterior(std::exchange(t_leiturasDosDados, this))
{
}

TLeiturasDosDados::~TLeiturasDosDados()
{
    t_leiturasDosDados = m_anterior;
    if (Cobre(*m_conexao))
        return;
    // The reading transaction keeps every table it ever read in use on the server; another
    // terminal's DROP waits for it. The statements kept prepared go once idle (AdiarFimDosGuardados).
    if (!LendoEm(m_conexao->m_transacaoLeitura))
        m_conexao->EncerrarTransacaoDeLeitura();
}

bool TLeiturasDosDados::Cobre(const TCrvConexao& conexao)
{
    for (const TLeiturasDosDados* e = t_leiturasDosDados; e; e = e->m_anterior)
        if (e->m_conexao == &conexao)
            return true;
    return false;
}

void TCrvConexao::ManterAnexo(int intervaloMs)
{
    if (intervaloMs <= 0 || Params.Server.trimmed().isEmpty() || !QCoreApplication::instance()) {
        m_vigiaDoAnexo.reset();
        return;
    }
    if (!m_vigiaDoAnexo) {
        m_vigiaDoAnexo = std::make_unique<QTimer>();
        QObject::connect(m_vigiaDoAnexo.get(), &QTimer::timeout, [this] {
            if (!m_registrada || m_transacao || (!Aberta() && !m_perdida))
                return;
            // asked here, not by the idle check of the next use, which this tick would keep from ever
            // seeing an idle second
            if (!m_perdida && !AnexoResponde(QSqlDatabase::database(m_nomeConexao, false)))
                m_perdida = true;
            if (!m_perdida)
                return;
            try {
                ReabrirSePerdida(); // opens it again with its session
            } catch (const std::exception&) {
                // the server is still away: the next tick tries again
            }
        });
    }
    m_vigiaDoAnexo->start(intervaloMs);
}

void TCrvConexao::ReabrirSePerdida() const
{
    if (m_transacao || !m_registrada)
        return;
    const qint64 agora = QDateTime::currentMSecsSinceEpoch();
    // a server connection idle for a while may have died quietly (server restarted): ask before using it
    if (!m_perdida && !Params.Server.trimmed().isEmpty() && agora - m_ultimoUso > 1000 && Aberta()
        && !AnexoResponde(QSqlDatabase::database(m_nomeConexao, false)))
        m_perdida = true;
    m_ultimoUso = agora;
    if (!m_perdida)
        return;
    auto* eu = const_cast<TCrvConexao*>(this);
    eu->Close();
    m_perdida = true; // until an opening succeeds: a try while the server is away changes nothing
    try {
        eu->Open();
    } catch (const EDatabaseError& e) {
        throw EDatabaseError(MensagemConexaoPerdida(), e.Detalhe(), TTipoErroBanco::ConexaoPerdida);
    }
}

void TCrvConexao::StartTransaction(TIsolamento isolamento)
{
    if (m_transacao)
        throw EDatabaseError(QStringLiteral("Já existe uma transação ativa nesta conexão."));
    QSqlDatabase db = Database();
    if (!Connected())
        throw EDatabaseError(QStringLiteral("Conexão com o banco de dados não está aberta."));
    TParametrosDaProxima escolha(isolamento);
    // a unit's transaction is never the reading one, whatever reads are around it
    const TLeituraNaConexao::TAlvo* const leitura = std::exchange(t_leitura, nullptr);
    m_transacaoUnidade = 0;
    t_unidade = &m_transacaoUnidade;
    const bool iniciada = db.transaction();
    t_unidade = nullptr;
    t_leitura = leitura;
    if (!iniciada)
        throw Erro(db.lastError());
    m_transacao = true;
    if (!escolha.Aplicados()) {
        Rollback();
        throw EDatabaseError(QStringLiteral("Não foi possível iniciar a transação no modo pedido."),
                             QStringLiteral("the driver started its transaction without the client library's entry"));
    }
}

void TCrvConexao::Commit()
{
    if (!m_transacao)
        return;
    QSqlDatabase db = QSqlDatabase::database(m_nomeConexao, false);
    m_transacao = false;
    m_transacaoUnidade = 0;
    if (!db.commit()) {
        const QSqlError e = db.lastError();
        db.rollback();
        throw Erro(e);
    }
}

void TCrvConexao::Rollback()
{
    if (!m_transacao)
        return;
    m_transacao = false;
    m_transacaoUnidade = 0;
    QSqlDatabase::database(m_nomeConexao, false).rollback();
}

void TCrvConexao::CommitRetaining()
{
    if (!m_transacao)
        return;
    Commit();
    StartTransaction();
}

bool TCrvConexao::InTransaction() const
{
    return m_transacao;
}

int TCrvConexao::ExecSQL(const QString& sql, const QVariantHash& parametros)
{
    const TAnaliseSql analise = AnalisarSql(sql);
    const QString& texto = analise.texto;
    const QStringList& nomes = analise.nomes;
    // a name as the text has it (upper case) is found as given; any other case only through a
    // table in upper case, built the first time one is missed
    std::optional<QHash<QString, QVariant>> porNome;
    auto valor = [&](const QString& n) {
        if (const auto it = parametros.constFind(n); it != parametros.cend())
            return it.value();
        if (!porNome) {
            porNome.emplace();
            for (auto it = parametros.begin(); it != parametros.end(); ++it)
                porNome->insert(it.key().toUpper(), it.value());
        }
        return porNome->value(n);
    };
    // a schema statement is never held up by this connection's own prepared reads
    if (analise.esquema) {
        m_preparados.clear();
        m_daUnidade.clear();
    }
    QVariantList valores;
    valores.reserve(nomes.size());
    for (const QString& n : nomes)
        valores.append(valor(n));
    // statements that change no rows (the driver has no count for a savepoint, and says so)
    const bool semContagem = analise.semContagem;
    // within a unit a text run before is bound and run again as it was prepared
    TParametrosDescritos descritos;
    std::optional<QSqlQuery> guardada = semContagem ? std::nullopt : TomarDaUnidade(texto, &descritos);
    QSqlQuery q = guardada ? std::move(*guardada) : QSqlQuery(Database());
    if (guardada)
        VincularDescritos(q, descritos, valores);
    else if (!PrepararEVincular(q, texto, valores, &descritos))
        throw Erro(q.lastError());
    if (!(guardada ? ExecutarGuardado(q) : q.exec()))
        throw Erro(q.lastError());
    const int linhas = semContagem ? 0 : q.numRowsAffected();
    if (!semContagem && m_transacao) {
        q.finish();
        GuardarDaUnidade(texto, std::move(q), std::move(descritos));
    }
    return linhas;
}

const TCrvInfoTabela& TCrvConexao::InfoTabela(const QString& tabela, bool recarregar)
{
    // a dataset asks it of every field at each opening, by the name as it is kept
    if (!recarregar)
        if (const auto dado = m_info.constFind(tabela); dado != m_info.cend())
            return dado.value();
    const QString nome = tabela.trimmed().toUpper();
    auto it = m_info.find(nome);
    if (it != m_info.end() && !recarregar)
        return it.value();
    TCrvInfoTabela info;
    QSqlQuery q(Database());
    q.prepare(QStringLiteral(
        "SELECT TRIM(RF.RDB$FIELD_NAME), COALESCE(RF.RDB$NULL_FLAG, F.RDB$NULL_FLAG, 0), "
        "IIF(RF.RDB$IDENTITY_TYPE IS NULL, 0, 1), "
        "IIF(RF.RDB$DEFAULT_SOURCE IS NULL AND F.RDB$DEFAULT_SOURCE IS NULL, 0, 1), "
        "IIF(F.RDB$COMPUTED_SOURCE IS NULL, 0, 1), F.RDB$FIELD_TYPE, COALESCE(F.RDB$FIELD_SUB_TYPE, 0), "
        "IIF(R.RDB$VIEW_BLR IS NULL, 0, 1) "
        "FROM RDB$RELATION_FIELDS RF "
        "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
        "JOIN RDB$RELATIONS R ON R.RDB$RELATION_NAME = RF.RDB$RELATION_NAME "
        "WHERE RF.RDB$RELATION_NAME = ? ORDER BY RF.RDB$FIELD_POSITION"));
    q.addBindValue(nome);
    if (!q.exec())
        throw Erro(q.lastError());
    while (q.next()) {
        const QString col = q.value(0).toString();
        info.existe = true;
        info.colunas.append(col);
        info.conjunto.insert(col);
        if (q.value(1).toInt())
            info.naoNulo.insert(col);
        if (q.value(2).toInt())
            info.identidade.insert(col);
        if (q.value(3).toInt())
            info.comPadrao.insert(col);
        if (q.value(4).toInt())
            info.calculado.insert(col);
        if (q.value(5).toInt() == 261 && q.value(6).toInt() == 1)
            info.textoBlob.insert(col);
        info.visao = q.value(7).toInt() != 0;
    }
    q.finish();
    q.prepare(QStringLiteral(
        "SELECT TRIM(S.RDB$FIELD_NAME) FROM RDB$RELATION_CONSTRAINTS RC "
        "JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = RC.RDB$INDEX_NAME "
        "WHERE RC.RDB$RELATION_NAME = ? AND RC.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' "
        "ORDER BY S.RDB$FIELD_POSITION"));
    q.addBindValue(nome);
    if (!q.exec())
        throw Erro(q.lastError());
    while (q.next())
        info.chavePrimaria.append(q.value(0).toString());
    q.finish();
    // what the table's BEFORE triggers may set (odd types: before insert, update, delete, or any
    // of them together): a NEW.X followed by '=' (an assignment, or a comparison: read back all
    // the same) and any NEW.X after INTO or RETURNING_VALUES, up to the statement's end
    q.prepare(QStringLiteral("SELECT RDB$TRIGGER_SOURCE FROM RDB$TRIGGERS WHERE RDB$RELATION_NAME = ? "
                             "AND MOD(RDB$TRIGGER_TYPE, 2) = 1"));
    q.addBindValue(nome);
    if (!q.exec())
        throw Erro(q.lastError());
    static const QRegularExpression atribuida(QStringLiteral("\\bNEW\\s*\\.\\s*\"?([A-Z0-9_$]+)\"?\\s*="),
                                              QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression destino(QStringLiteral("\\b(INTO|RETURNING_VALUES)\\b[^;]*"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression nova(QStringLiteral("\\bNEW\\s*\\.\\s*\"?([A-Z0-9_$]+)\"?"),
                                         QRegularExpression::CaseInsensitiveOption);
    while (q.next()) {
        if (q.isNull(0)) {
            info.gatilhoSemFonte = true;
            continue;
        }
        const QString fonte = q.value(0).toString();
        for (auto m = atribuida.globalMatch(fonte); m.hasNext();)
            info.doGatilho.insert(m.next().captured(1).toUpper());
        for (auto d = destino.globalMatch(fonte); d.hasNext();) {
            const QString trecho = d.next().captured(0);
            for (auto m = nova.globalMatch(trecho); m.hasNext();)
                info.doGatilho.insert(m.next().captured(1).toUpper());
        }
    }
    return m_info[nome] = info;
}

void DefinirGanchosConexao(const TGanchosConexao& ganchos)
{
    g_aoAbrir = ganchos.AoAbrir;
    g_aoFechar = ganchos.AoFechar;
    g_papel = ganchos.Papel;
}

TGanchosConexao GanchosConexao() { return {g_aoAbrir.load(), g_aoFechar.load(), g_papel.load()}; }
