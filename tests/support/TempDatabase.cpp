#include "support/TempDatabase.h"

#include <QFile>
#include <QSqlQuery>
#include <QTcpSocket>

#include "App.SQL.h"
#include "CatalogoAtos.h"
#include "Classe.BancoDados.h"
#include "Classe.Criptografia.h"
#include "Classe.Parametros.h"
#include "Classe.Sistema.h"
#include "Classe.Usuario.h"
#include "CrvQuery.h"
#include "RepetirEmConflito.h"
#include "support/BlocoComoDono.h"
#include "support/CensoAtos.h"
#include "support/LoginDaLojaNoServidor.h"
#include "support/TestEnv.h"
#include "support/ValorComoDono.h"
#include "uBaseDados.h"
#if __has_include("uAtualizaBanco.h")
#include "SqlScript.h"
#include "uAtualizaBanco.h"
#define CARAVO_ESQUEMA_COMPLETO 1
#endif

namespace caravo::test {

namespace {

TempDatabase* g_banco = nullptr;

// every suite with a database records the census when asked to, on every connection it opens
[[maybe_unused]] const bool g_censo = (InstalarCensoAtos(), true);

QString ModeloBanco(bool vazio)
{
    static QString modelos[2];
    QString& modelo = modelos[vazio ? 1 : 0];
    if (!modelo.isEmpty())
        return modelo;
    // under ctest the schema is built once per run (the setup fixture) instead of per process
    const QString pronto = qEnvironmentVariable("CARAVO_TEST_MODELO");
    if (!vazio && !pronto.isEmpty() && QFile::exists(pronto)) {
        modelo = pronto;
        return modelo;
    }
    const QString arquivo = NovaPastaTemporaria(QStringLiteral("modelo")) + QStringLiteral("/modelo.fdb");
    CriarBancoModelo(arquivo, vazio);
    modelo = arquivo;
    return modelo;
}

} // namespace

void ConcederPapelDeTeste(const QString& arquivo)
{
    TCrvConexao c;
    c.Params.Database = arquivo;
    c.Open();
    QSqlQuery q(c.Database());
    if (!q.exec(QStringLiteral("CREATE ROLE %1").arg(QLatin1String(kPapelDeTeste))))
        throw ErroBanco(q.lastError());
    // the owner's connections and the program's own (the terminals' login) set up rows alike
    for (const QString& login : {QStringLiteral("SYSDBA"), UsuarioPadraoLoja()})
        if (!q.exec(QStringLiteral("GRANT %1 TO %2").arg(QLatin1String(kPapelDeTeste), login)))
            throw ErroBanco(q.lastError());
    c.Close();
}

void CriarBancoModelo(const QString& arquivo, bool vazio)
{
    CriarBancoFirebird(arquivo);
    DefinirEscritaForcada(arquivo, false); // scratch data: no fsync per commit
    ConcederPapelDeTeste(arquivo);
#ifdef CARAVO_ESQUEMA_COMPLETO
    if (!vazio) {
        // the program's schema: base script, then the update to the current version
        TCrvConexao c;
        c.Params.Database = arquivo;
        c.Open();
        CarregarEsquemaBase(c.Database());
        const TResultadoAtualizacao r = AtualizarBanco(c);
        if (!r.Sucesso)
            throw EDatabaseError(QStringLiteral("Banco de teste não atualizado: %1").arg(r.Erro));
    }
#else
    Q_UNUSED(vazio);
#endif
}

TempDatabase::TempDatabase(bool vazio)
{
    m_arquivo = NovaPastaTemporaria(QStringLiteral("db")) + QStringLiteral("/caravo.fdb");
    if (!QFile::copy(ModeloBanco(vazio), m_arquivo))
        throw EDatabaseError(QStringLiteral("Não foi possível copiar o banco modelo para %1.").arg(m_arquivo));
    QFile::setPermissions(m_arquivo, QFile::ReadOwner | QFile::WriteOwner);
    m_conexao = NovaConexao();
}

TempDatabase::TempDatabase(const TDeVersaoAntiga& antigo)
{
#ifdef CARAVO_ESQUEMA_COMPLETO
    m_arquivo = NovaPastaTemporaria(QStringLiteral("antigo")) + QStringLiteral("/caravo.fdb");
    CriarBancoFirebird(m_arquivo);
    DefinirEscritaForcada(m_arquivo, false);
    ConcederPapelDeTeste(m_arquivo);
    {
        TCrvConexao c;
        c.Params.Database = m_arquivo;
        c.Open();
        CarregarEsquemaBase(c.Database());
        // the older program knew its steps and no later one: it stops at its last
        AtualizarBanco(c, [&antigo](int n) {
            return n <= antigo.passo ? ScriptAtualizacaoSql(n) : QStringLiteral("EXECUTE PROCEDURE PASSO_DE_UM_PROGRAMA_MAIS_NOVO;");
        });
        if (VersaoBanco(c) != antigo.passo)
            throw EDatabaseError(QStringLiteral("Banco de teste não chegou ao passo %1.").arg(antigo.passo));
        if (antigo.preencher)
            antigo.preencher(c);
        const TResultadoAtualizacao r = AtualizarBanco(c);
        if (!r.Sucesso)
            throw EDatabaseError(QStringLiteral("Banco antigo não atualizado: %1").arg(r.Erro));
    }
    QFile::setPermissions(m_arquivo, QFile::ReadOwner | QFile::WriteOwner);
    m_conexao = NovaConexao();
#else
    Q_UNUSED(antigo);
    throw EDatabaseError(QStringLiteral("Esta suíte não tem as etapas do esquema."));
#endif
}

TempDatabase::~TempDatabase()
{
    m_conexao.reset();
    QFile::remove(m_arquivo);
}

std::unique_ptr<TCrvConexao> TempDatabase::NovaConexao() const
{
    auto c = std::make_unique<TCrvConexao>();
    c->Params.Database = m_arquivo;
    c->Params.User_Name = QStringLiteral("SYSDBA");
    c->Open();
    return c;
}

void TesteComBanco::SetUpTestSuite()
{
    delete g_banco;
    g_banco = new TempDatabase();
}

void TesteComBanco::TearDownTestSuite()
{
    delete g_banco;
    g_banco = nullptr;
}

TempDatabase& TesteComBanco::Banco()
{
    if (!g_banco)
        g_banco = new TempDatabase();
    return *g_banco;
}

void UsarComoBancoDoPrograma(TempDatabase& banco)
{
    CriarObjetosGlobais();
    // the suites act as a terminal where somebody is logged in (code 0, every screen granted); a
    // test about logins or rights sets its own user
    Usuario->SetLogado(true);
    if (!BaseDados)
        BaseDados = new TBaseDados();
    BaseDados->DBConexao.Close();
    BaseDados->DBConexao.Params.Server.clear();
    BaseDados->DBConexao.Params.Port.clear();
    BaseDados->DBConexao.Params.Database = banco.Arquivo();
    // the owner's login: the suites put faults in through triggers and exceptions of their own on
    // this connection; the terminals' login is the start-up's (ConfigurarConexao) and LoginDaLojaTest's
    BaseDados->DBConexao.Params.User_Name = QStringLiteral("SYSDBA");
    BaseDados->DBConexao.Open();
    ConexaoGlobal = &BaseDados->DBConexao;
    // every check reads the user's own row: the codes the suites log in under exist and are active
    for (int codigo : {0, 1, 2, 3, 9})
        ExecComoDono(BaseDados->DBConexao, QStringLiteral("UPDATE OR INSERT INTO CAD_USUARIO (CODIGO, NOME, USERNAME, ATIVO) "
                                                    "VALUES (:C, :N, :N, 'SIM') MATCHING (CODIGO)"),
                     {{QStringLiteral("C"), codigo}, {QStringLiteral("N"), QStringLiteral("TESTE %1").arg(codigo)}});
    CatalogarTelasEConcederAosUsuarios();
    // users made by the tests take codes after those
    BaseDados->DBConexao.ExecSQL(QStringLiteral("ALTER TABLE CAD_USUARIO ALTER CODIGO RESTART WITH 100"));
}

void CatalogarTelasEConcederAosUsuarios(std::initializer_list<int> usuarios)
{
    // a screen no rights row names grants nothing: every screen the program can open is in the
    // catalogue, as a login leaves it
    for (const TFormularioCatalogo& f : CatalogoFormularios())
        ExecComoDono(QStringLiteral("INSERT INTO FORMULARIO (NOME_FORMULARIO, TITULO_FORMULARIO) SELECT :N, :T "
                                    "FROM RDB$DATABASE WHERE NOT EXISTS (SELECT 1 FROM FORMULARIO WHERE NOME_FORMULARIO = :N)"),
                     {{QStringLiteral("N"), QString::fromLatin1(f.Nome)}, {QStringLiteral("T"), QString::fromUtf8(f.Titulo)}});
    // the users the suites log in as hold the first access's rows in both companies, written by
    // the login's own routine and act; a test about rights writes its own users' rows
    const int antes = Usuario->ID();
    const bool logadoAntes = Usuario->Logado();
    for (int codigo : usuarios)
        for (int empresa : {1, 2}) {
            Usuario->SetID(codigo);
            Usuario->SetLogado(true); // code 0 is the suites' own login, not nobody
            const TAtoEmCurso ato = IniciarAtoSemDireito("LoginUsuario", empresa, &BaseDados->DBConexao, codigo);
            if (!ato)
                throw EDatabaseError(QStringLiteral("As permissões do usuário %1 não foram gravadas.").arg(codigo));
            GravarPermissoesPrimeiroAcesso(BaseDados->DBConexao, codigo, empresa);
        }
    Usuario->SetID(antes);
    Usuario->SetLogado(logadoAntes);
}

void LiberarBancoDoPrograma()
{
    delete BaseDados; // clears BaseDados and the process-wide reference
    CriarObjetosGlobais();
}

void TesteComBaseDados::SetUpTestSuite()
{
    TesteComBanco::SetUpTestSuite();
    UsarComoBancoDoPrograma(Banco());
}

void TesteComBaseDados::TearDownTestSuite()
{
    LiberarBancoDoPrograma();
    TesteComBanco::TearDownTestSuite();
}

bool ServidorFirebirdDisponivel(QString* servidor, QString* senha)
{
    QString s = qEnvironmentVariable("CARAVO_FB_SERVER", QStringLiteral("127.0.0.1"));
    QTcpSocket sock;
    sock.connectToHost(s, 3050);
    if (!sock.waitForConnected(1000))
        return false;
    sock.abort();
    if (servidor)
        *servidor = s;
    if (senha)
        *senha = qEnvironmentVariable("CARAVO_FB_PASSWORD", QStringLiteral("Xhfaq@2322"));
    return true;
}

void CriarLoginDaLojaNoServidor(const QString& servidor, const QString& senha, const QString& arquivo)
{
    TCrvConexao c;
    c.Params.Definir(servidor, arquivo, QStringLiteral("SYSDBA"), senha, 3050);
    c.Open();
    c.ExecSQL(QStringLiteral("CREATE OR ALTER USER %1 PASSWORD '%2' USING PLUGIN Srp").arg(UsuarioPadraoLoja(), SenhaPadraoLoja()));
    c.Close();
}

QVariant ValorSql(const QString& sql, const QVariantHash& parametros)
{
    TQueryPtr q = CriarQuery();
    q->SetSQL(sql);
    for (auto it = parametros.begin(); it != parametros.end(); ++it)
        q->ParamByName(it.key()).SetValue(it.value());
    q->Open();
    return q->IsEmpty() ? QVariant() : q->Fields(0).Value();
}

Currency DinheiroSql(const QString& sql, const QVariantHash& parametros)
{
    const QVariant v = ValorSql(sql, parametros);
    return v.isNull() ? Currency(0) : Currency::ParseXml(v.toString());
}

namespace {

void MarcarPreparo(TCrvConexao& conexao)
{
    conexao.ExecSQL(QStringLiteral("EXECUTE BLOCK AS DECLARE X INTEGER; BEGIN "
                                   "X = RDB$SET_CONTEXT('USER_TRANSACTION', 'CARAVO_DONO', '1'); "
                                   "X = RDB$SET_CONTEXT('USER_TRANSACTION', 'CARAVO_PREPARO', '1'); END"));
}

} // namespace

void AbrirComoOutroTerminal(TCrvConexao& conexao, const QString& arquivo)
{
    conexao.Params.Database = arquivo;
    conexao.Open();
    conexao.StartTransaction();
    MarcarPreparo(conexao);
}

void ExecComoDono(TCrvConexao& conexao, const QString& sql, const QVariantHash& parametros)
{
    RepetirEmConflito(conexao, [&] {
        MarcarPreparo(conexao);
        conexao.ExecSQL(sql, parametros);
    });
}

void UnidadeComoDono(TCrvConexao& conexao, const std::function<void()>& unidade)
{
    RepetirEmConflito(conexao, [&] {
        MarcarPreparo(conexao);
        unidade();
    });
}

void ExecBlocoComoDono(TCrvConexao& conexao, const QString& bloco)
{
    RepetirEmConflito(conexao, [&] {
        MarcarPreparo(conexao);
        QSqlQuery q(conexao.Database());
        if (!q.exec(bloco))
            throw ErroBanco(q.lastError());
    });
}

QVariant ValorComoDono(TCrvConexao& conexao, const QString& sql, const QVariantHash& parametros)
{
    QVariant valor;
    RepetirEmConflito(conexao, [&] {
        MarcarPreparo(conexao);
        TCrvQuery q(&conexao);
        q.SetSQL(sql);
        for (auto it = parametros.begin(); it != parametros.end(); ++it)
            q.ParamByName(it.key()).SetValue(it.value());
        q.Open();
        valor = q.IsEmpty() ? QVariant() : q.Fields(0).Value();
        q.Close();
    });
    return valor;
}

QVariant ValorComoDono(const QString& sql, const QVariantHash& parametros)
{
    return ValorComoDono(*ConexaoPrincipal(), sql, parametros);
}

void ExecComoDono(const QString& sql, const QVariantHash& parametros) { ExecComoDono(*ConexaoPrincipal(), sql, parametros); }

QString NumerosDe(int de, int ate)
{
    // as many tables of the ten digits, crossed, as `ate` has places (each more multiplies the rows
    // the engine makes by ten)
    QString digitos = QStringLiteral("(SELECT 0 AS X FROM RDB$DATABASE");
    for (int d = 1; d <= 9; ++d)
        digitos += QStringLiteral(" UNION ALL SELECT %1 FROM RDB$DATABASE").arg(d);
    digitos += u')';
    QStringList termos, tabelas;
    int peso = 1;
    for (int t = 0; peso == 1 || peso < ate; ++t, peso *= 10) {
        termos << QStringLiteral("%1 * T%2.X").arg(peso).arg(t);
        tabelas << QStringLiteral("%1 T%2").arg(digitos).arg(t);
    }
    return QStringLiteral("(SELECT %1 AS N FROM %2) WHERE N >= %3 AND N < %4")
        .arg(termos.join(QStringLiteral(" + ")), tabelas.join(QStringLiteral(", ")))
        .arg(de)
        .arg(ate);
}

void GravarConfiguracaoEmpresa(const QVariantHash& colunas)
{
    QStringList atribuicoes;
    QVariantHash parametros{{QStringLiteral("EMPRESA_"), Sistema->Empresa()}};
    for (auto it = colunas.cbegin(); it != colunas.cend(); ++it) {
        atribuicoes << it.key() + QStringLiteral(" = :") + it.key();
        parametros.insert(it.key(), it.value());
    }
    ExecComoDono(QStringLiteral("UPDATE CONFIG_EMPRESAS SET %1 WHERE EMPRESA = :EMPRESA_").arg(atribuicoes.join(u", ")),
                 parametros);
    RelerConfiguracaoFiscal();
}

void GravarCertificadoEmpresa(const QString& arquivo, const QString& senha, const QString& serie)
{
    GravarConfiguracaoEmpresa({{QStringLiteral("NFE_CERTIFICADO_LOCAL"), arquivo},
                               {QStringLiteral("NFE_CERTIFICADO_SENHA"),
                                senha.isEmpty() ? QString() : TCriptografia::Criptografar(senha)},
                               {QStringLiteral("NFE_CERTIFICADO_NUMSERIE"), serie}});
}

} // namespace caravo::test
