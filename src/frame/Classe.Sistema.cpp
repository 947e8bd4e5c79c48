/*
 * Owns the process-wide objects and carries settings between the ini and them. The ini feeds two
 * separate paths: CarregarINI puts the administrator account into BancoDados, while
 * ConfigurarConexao reads the file itself and gives a connection the terminals' login.
 * CriarObjetosGlobais returns the shared state to its defaults, so it must run before settings are
 * loaded, not after. The TCoreTables helpers apply one operation to a list of queries, or run a
 * single statement on the connection that ConexaoGlobal points at.
 */
#include "Classe.Sistema.h"

#include <QDir>
#include <QFileInfo>

#include "CaravoRoot.h"
#include "Classe.BancoDados.h"
#include "Classe.Parametros.h"
#include "Classe.Usuario.h"
#include "CrvException.h"
#include "CrvQuery.h"
#include "IniFile.h"

namespace {
TSistema g_sistema;
TInfFile g_infFile;
TCoreTables g_coreTables;
TCrvConexao g_conexaoPropria;

const QString kParametros = QStringLiteral("PARAMETROS");
} // namespace

TSistema* Sistema = &g_sistema;
TInfFile* InfFile = &g_infFile;
TCoreTables* CoreTables = &g_coreTables;
TCrvConexao* ConexaoGlobal = &g_conexaoPropria;

TSistema::TSistema()
    : m_pastaPadrao(QStringLiteral("C:\\Caravo\\")),
      m_pastaBinarios(QStringLiteral("Binarios\\")),
      m_arquivoCFG(ArquivoINIPadrao())
{
}

QString TSistema::PathPrograma() const
{
    return QDir::currentPath();
}

// Leaves the company number and PastaBinarios as they are; CriarObjetosGlobais is what restores
// the constructor's values.
void TSistema::Clear()
{
    m_pastaDrive.clear();
    m_pastaPadrao.clear();
    m_arquivoCFG.clear();
    m_exeName.clear();
}

void CriarObjetosGlobais()
{
    *Usuario = TUsuario();
    // Lets go of the connection start-up had set, so ConexaoGlobal must be pointed at the working
    // one again after a reset.
    ConexaoGlobal = &g_conexaoPropria;
    *Sistema = TSistema();
    *BancoDados = TBancoDados();
    *InfFile = TInfFile();
    ReiniciarParametros();
}

// --- TInfFile ---------------------------------------------------------------

void TInfFile::CarregarINI()
{
    TIniFile ini(CaminhoArquivoINI());
    BancoDados->SetBancoDados(ini.ReadString(kParametros, QStringLiteral("Database"), CaminhoBancoPadrao()));
    BancoDados->SetEndereco(ini.ReadString(kParametros, QStringLiteral("Server"), QString()));
    BancoDados->SetPorta(ini.ReadInteger(kParametros, QStringLiteral("porta"), 3050));
    // The account is fixed here; only its password can come from the ini.
    BancoDados->SetUsuario(QStringLiteral("SYSDBA"));
    BancoDados->SetSenha(ini.ReadString(kParametros, QStringLiteral("Password"), SenhaPadraoBancoDados()));
}

void TInfFile::GravarINI()
{
    const QString arquivo = CaminhoArquivoINI();
    // The folder must exist before the ini can be written; mkpath does nothing when it is already
    // there.
    QDir().mkpath(QFileInfo(arquivo).absolutePath());
    TIniFile ini(arquivo);
    // Written as 1 whatever company Sistema holds. The port and the password are not written, so
    // this method does not save changes to them.
    ini.WriteInteger(kParametros, QStringLiteral("EMPRESA"), 1);
    ini.WriteString(kParametros, QStringLiteral("Server"), BancoDados->Endereco());
    // a Linux path keeps its letter case
    ini.WriteString(kParametros, QStringLiteral("Database"), BancoDados->BancoDados());
}

int TInfFile::LerItemINI(const QString& strSessao, const QString& strChave, int ValueDefault)
{
    return TIniFile(CaminhoArquivoINI()).ReadInteger(strSessao, strChave, ValueDefault);
}

// Despite its name, ValueDefault is the value stored.
void TInfFile::GravarItemINI(const QString& strSessao, const QString& strChave, int ValueDefault)
{
    TIniFile(CaminhoArquivoINI()).WriteInteger(strSessao, strChave, ValueDefault);
}

QString TInfFile::LerCaminhoFDB()
{
    // Read from the file and not from BancoDados, so it shows a path changed in the ini since
    // CarregarINI ran.
    return TIniFile(CaminhoArquivoINI()).ReadString(kParametros, QStringLiteral("Database"), CaminhoBancoPadrao());
}

QString TInfFile::LerCaminhoServ()
{
    return TIniFile(CaminhoArquivoINI()).ReadString(kParametros, QStringLiteral("Server"), QString());
}

// Replaces any Database and Server already in the ini, so ConfigurarConexao calls it only when the
// file does not exist.
void GravarINIPadrao()
{
    TIniFile ini(CaminhoArquivoINI());
    ini.WriteString(kParametros, QStringLiteral("Database"), CaminhoBancoPadrao());
    ini.WriteString(kParametros, QStringLiteral("Server"), QString());
}

void CarregarConfigBalanca()
{
    TIniFile ini(CaminhoArquivoINI());
    const QString s = QStringLiteral("BALANCA");
    TParametrosBalanca& b = Parametros->Balanca;
    // Each key has its own default, so an ini without this section still gives a complete setup,
    // with balNenhum as the model.
    b.BalancaModelo = ini.ReadString(s, QStringLiteral("Modelo"), QStringLiteral("balNenhum")).trimmed();
    b.BalancaPorta = ini.ReadString(s, QStringLiteral("Porta"), QStringLiteral("COM1")).trimmed();
    b.BalancaTimeOut = ini.ReadInteger(s, QStringLiteral("TimeOut"), 2000);
    b.BalancaVelocidade = ini.ReadInteger(s, QStringLiteral("Baudrate"), 4800);
    b.BalancaMascara = ini.ReadString(s, QStringLiteral("MascaraBalanca"), QStringLiteral("2CCCC0TTTTTTDV")).trimmed();
}

void RecarregarParametros()
{
    CarregarParametros();
}

void ConfigurarConexao(TCrvConexao* connection, bool semBanco)
{
    if (!connection)
        throw ECrvException(QStringLiteral("Objeto aFDConnection não instanciado."));
    const QString arquivo = CaminhoArquivoINI();
    // Defaults are written only for a missing file; one that exists but cannot be read is refused
    // below and left as it is.
    if (!QFileInfo::exists(arquivo)) {
        QDir().mkpath(QFileInfo(arquivo).path());
        GravarINIPadrao();
    }
    TIniFile ini(arquivo);
    if (!ini.ErroLeitura().isEmpty()) // the defaults would open another database without a word
        throw ECrvException(QStringLiteral("Não foi possível ler o arquivo de configuração \"%1\": %2.")
                                .arg(arquivo, ini.ErroLeitura()));
    TCrvParametrosConexao& p = connection->Params;
    p.DriverID = QStringLiteral("FB");
    // the terminals' daily login owns nothing: the database's guards hold it
    const QString usuario = ini.ReadString(kParametros, QStringLiteral("UsuarioBanco"), QString()).trimmed();
    // Only fills the parameters and opens nothing. A blank UsuarioBanco falls back to the default
    // login, and the password is passed on untrimmed, unlike the other texts.
    p.Definir(ini.ReadString(kParametros, QStringLiteral("Server"), QString()).trimmed(),
              semBanco ? QString() : ini.ReadString(kParametros, QStringLiteral("Database"), CaminhoBancoPadrao()).trimmed(),
              usuario.isEmpty() ? UsuarioPadraoLoja() : usuario,
              ini.ReadString(kParametros, QStringLiteral("SenhaBanco"), SenhaPadraoLoja()),
              ini.ReadInteger(kParametros, QStringLiteral("porta"), 3050));
}

// --- TCoreTables ------------------------------------------------------------

void TCoreTables::Abrir(const QList<TCrvQuery*>& aTabelas)
{
    for (TCrvQuery* q : aTabelas)
        if (q && q->Connection()) {
            // Closing first makes a query that is already open run again and fetch current rows.
            q->Close();
            q->Open();
        }
}

void TCoreTables::Fechar(const QList<TCrvQuery*>& aTabelas)
{
    for (TCrvQuery* q : aTabelas)
        if (q && q->Connection())
            q->Close();
}

void TCoreTables::Gravar(const QList<TCrvQuery*>& aTabelas)
{
    // Only queries in edit or insert state are posted. An exception from Post ends the loop, so
    // the queries after it in the list stay unposted.
    for (TCrvQuery* q : aTabelas)
        if (q && q->Connection()
            && (q->State() == TDataSetState::dsEdit || q->State() == TDataSetState::dsInsert))
            q->Post();
}

void TCoreTables::Cancelar(const QList<TCrvQuery*>& aTabelas)
{
    for (TCrvQuery* q : aTabelas)
        if (q && q->Connection()
            && (q->State() == TDataSetState::dsEdit || q->State() == TDataSetState::dsInsert))
            q->Cancel();
}

bool TCoreTables::ExecSQL(const QString& mSQL)
{
    // The local copy keeps the commit or rollback on the connection that began the transaction,
    // even if ConexaoGlobal changes meanwhile.
    TCrvConexao* c = ConexaoGlobal;
    // Outside the try: if the transaction cannot start, the error reaches the caller and no
    // rollback is tried.
    c->StartTransaction();
    try {
        c->ExecSQL(mSQL);
        // Inside the try, so a commit that fails with a database error also rolls back and returns
        // false.
        c->Commit();
        return true;
    } catch (const EDatabaseError&) {
        c->Rollback();
        return false;
    } catch (...) {
        // Other exceptions undo the statement too but are passed on, so false stands only for a
        // database error.
        c->Rollback();
        throw;
    }
}
