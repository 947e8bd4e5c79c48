/*
 * Sets up the program's main database connection with the queries hung on it, and names the
 * connection so that the server knows which terminal holds it. CriaTerminal fixes NomeTerminal,
 * which the open cash register query and ConfiguracaoTerminal search by, so it has to run before
 * them. ReadFormsAndCreateGrants brings the table of screens up to date and then calls the
 * first-access rights, which are built from that table. The free functions read the terminal's
 * settings through the global BaseDados and send vouchers to a printer function plugged in at run
 * time.
 */
#include "uBaseDados.h"
#include "ConfiguracaoTerminal.h"

#include "PerguntasNoAto.h"

#include <optional>

#include <QDateTime>
#include <QHostInfo>
#include <QNetworkInterface>
#include <QSysInfo>

#include "App.Funcoes.h"
#include "App.SQL.h"
#include "CatalogoAtos.h"
#include "Classe.LogError.h"
#include "Classe.Parametros.h"
#include "CrvTimeZone.h"
#include "Classe.Sistema.h"
#include "Classe.Usuario.h"
#include "RegistroClasses.h"

TBaseDados* BaseDados = nullptr;

namespace {

// how often an idle terminal asks the server after its attachment
constexpr int kIntervaloManterAnexoMs = 2000;

// Empty until DefinirImpressoraComprovante fills it; ImprimirComprovante throws while it is empty.
TImpressoraComprovante g_impressora;

// Names are matched without regard to case. A row here puts its screen into FORMULARIO even when
// no class of that name is registered. The titles hold accents, so they are read as UTF-8, the
// names as Latin-1.
const QList<TFormularioCatalogo> kCatalogo = {
    {"TFrmUsuarios", "Cadastro de Usuário"},
    {"TFrmClientes", "Cadastro de Clientes"},
    {"TFrmFornecedor", "Cadastro de Fornecedores"},
    {"TFrmColaborador", "Cadastro de Colaborador"},
    {"TFrmFormaPagto", "Forma de Pagamento"},
    {"TFrmPlanoContas", "Plano de Contas"},
    {"TFrmCadGrupos", "Grupo de Produtos"},
    {"TFrmCadSubGrupo", "Sub-Grupo de Produtos"},
    {"TFrmProdutos", "Cadastro de Produtos"},
    {"TFrmTabelaNCM", "Cadastro NCM"},
    {"TFrmAtualizarIBPT", "Atualizar IBPT"},
    {"TFrmEtiquetaCaixa", "Etiqueta de Volumes"},
    {"TFrmEtiquetas", "Impressão de Etiquetas"},
    {"TFrmPedidoVendas", "Cadastro de Pedido Venda"},
    {"TFrmBackup", "Backup e Restauração de dados"},
    {"TFrmNotaFiscal", "Nota Fiscal Eletrônica - NFe"},
    {"TFrmConfigEmpresa", "Configuração e padronização do sistema"},
    {"TFrmContaReceber", "Contas a Receber - Recebimento de Titulos"},
    {"TFrmTabelaPreco", "Tabela de Preços"},
    {"TFrmBalancoEstoque", "Balanço de Estoque"},
    {"TFrmSintegra", "Sintegra"},
    {"TFrmServidorSistema", "Conectar Firebird"},
    {"TFrmUsuariosOnLine", "Usuários On-Line"},
    {"TFrmUsuarioLog", "Log dos Usuários"},
    {"TFrmContaPagar", " Contas a Pagar - Baixar Pagamento de Fornecedor"},
    {"TFrmControleBancario", "Controle Bancario"},
    {"TFrmControleCartao", "Controle de Cartão de Credito e Debito"},
    // the other screens that can be opened: a screen no row names grants nothing
    {"TFrmTransportadora", "Cadastro de Transportadora"},
    {"TFrmBancos", "Bancos"},
    {"TFrmContaCorrente", "Cadastro de Conta Corrente"},
    {"TFrmCaixa", "Caixa"},
    {"TFrmPDV", "PDV"},
    {"TFrmConsultaNFCe", "Nota Fiscal de Consumidor Eletrônica - NFCe"},
    {"TFrmCofre", "Cofre"},
    {"TFrmNfeEntrada", "Compra - Nota de Entrada [XML]"},
    {"TFrmCadNFe", "Emissao de NFe"},
    {"TFrmDashboard", "Dashboard"},
    {"TFrmDemonstrativos", "Demonstrativos"},
    {"TFrmCarneImprimir", "Carnês para Pagamento"},
    {"TFrmAtualiza", "Atualizador Automático"},
    {"TFrmAboutBox", "Sobre o Sistema"},
};

// Class name without its C++ namespace.
QString NomeSimples(const QString& nome)
{
    // The last "::" counts, so nested namespaces are dropped together: in "Loja::TFrmCaixa" it is
    // found at 4 and mid(6) leaves "TFrmCaixa".
    const int i = nome.lastIndexOf(QStringLiteral("::"));
    return i < 0 ? nome : nome.mid(i + 2);
}

bool EhBaseHeranca(const QString& nome)
{
    return NomeSimples(nome).compare(QStringLiteral("TFrmBaseHeranca"), Qt::CaseInsensitive) == 0;
}

// Climbs the Qt meta-object chain comparing names, starting at the class itself, so the base form
// also answers true and callers that don't want it must exclude it. A null class answers false.
bool DescendeDeBaseHeranca(const TClasseRegistrada* c)
{
    for (const QMetaObject* m = c ? c->Meta : nullptr; m; m = m->superClass())
        if (EhBaseHeranca(QString::fromLatin1(m->className())))
            return true;
    return false;
}

// Empty when the catalogue has no row of that name.
QString TituloCatalogo(const QString& nome)
{
    for (const TFormularioCatalogo& f : kCatalogo)
        if (nome.compare(QString::fromLatin1(f.Nome), Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(f.Titulo);
    return QString();
}

} // namespace

const QList<TFormularioCatalogo>& CatalogoFormularios()
{
    return kCatalogo;
}

TBaseDados::TBaseDados(QObject* parent)
    : QObject(parent),
      QryTerminal(new TCrvQuery(&DBConexao, this)),
      QryConsulta(new TCrvQuery(&DBConexao, this)),
      QryEmpresa(new TCrvQuery(&DBConexao, this)),
      QryParametros(new TCrvQuery(&DBConexao, this)),
      QryConfiguraPermissao(new TCrvQuery(&DBConexao, this)),
      QryFormularios(new TCrvQuery(&DBConexao, this)),
      QryExecute(new TCrvQuery(&DBConexao, this)),
      QryCaixaUsuario(new TCrvQuery(&DBConexao, this)),
      QryNFCe_OFF(new TCrvQuery(&DBConexao, this))
{
    DBConexao.Params.Database = QStringLiteral("C:\\Caravo\\DB\\Caravo.fdb");
    DBConexao.Params.User_Name = QStringLiteral("SYSDBA");
    DBConexao.Params.Password.clear(); // ConfigurarConexao fills it from the settings
    DBConexao.Params.Port = QStringLiteral("0");

    QryTerminal->SetSQL(QStringLiteral("select * from CONFIG_TERMINAIS\norder by NOME"));
    // Runs for a new terminal row; CriaTerminal then adds the values that depend on this computer.
    // The clock is read once, so both dates of the row are equal.
    QryTerminal->OnNewRecord = [](TCrvQuery& q) {
        const QDateTime agora = QDateTime::currentDateTime();
        q.FieldByName(QStringLiteral("EMPRESA")).SetAsInteger(Sistema->Empresa());
        q.FieldByName(QStringLiteral("PDVTIPOFISCAL")).SetAsString(QStringLiteral("FISCAL"));
        q.FieldByName(QStringLiteral("DATA_VERSAO")).SetAsDateTime(agora);
        q.FieldByName(QStringLiteral("DT_ULTIMA_ATUALIZACAO")).SetAsDateTime(agora);
        q.FieldByName(QStringLiteral("NFCE_DANFE")).SetAsString(QStringLiteral("TELA"));
        q.FieldByName(QStringLiteral("NFCE_QRCODE")).SetAsInteger(2);
        q.FieldByName(QStringLiteral("ABRIRGAVETA")).SetAsString(QStringLiteral("NAO"));
    };
    QryEmpresa->SetSQL(QStringLiteral("SELECT * FROM VIEW_EMPRESA\nWHERE \nEMPRESA=:EMPRESA"));
    // The company is read at each opening, not here: after a change of company, closing and
    // opening the query is enough to follow it.
    QryEmpresa->BeforeOpen = [](TCrvQuery& q) { q.ParamByName(QStringLiteral("EMPRESA")).SetAsInteger(Sistema->Empresa()); };
    // No hook fills :EMPRESA for this one, unlike QryEmpresa, so the parameter must be set before
    // opening.
    QryParametros->SetSQL(QStringLiteral("SELECT * FROM CONFIG_EMPRESAS\nWHERE \nEMPRESA=:EMPRESA"));
    // The outer join keeps a rights row whose form is gone from FORMULARIO, with name and title
    // null.
    QryConfiguraPermissao->SetSQL(QStringLiteral(
        "SELECT PERMISSAO_USUARIO.IDPERMISSAO_USUARIO, PERMISSAO_USUARIO.IDFORMULARIO, PERMISSAO_USUARIO.IDUSUARIO, "
        "PERMISSAO_USUARIO.IDEMPRESA, PERMISSAO_USUARIO.PERMISSAO_INCLUIR, PERMISSAO_USUARIO.PERMISSAO_EXCLUIR, "
        "PERMISSAO_USUARIO.PERMISSAO_EDITAR, PERMISSAO_USUARIO.PERMISSAO_VISUALIZAR, FORMULARIO.NOME_FORMULARIO, "
        "FORMULARIO.TITULO_FORMULARIO FROM PERMISSAO_USUARIO LEFT OUTER JOIN FORMULARIO ON "
        "PERMISSAO_USUARIO.IDFORMULARIO = FORMULARIO.IDFORMULARIO WHERE PERMISSAO_USUARIO.IDUSUARIO = :IDUSUARIO"));
    // The select joins two tables; edits are written to this one, and the form's name and title
    // are there to be read.
    QryConfiguraPermissao->UpdateTableName = QStringLiteral("PERMISSAO_USUARIO");
    // Column 3 is the title, so the list comes in the order of the captions.
    QryFormularios->SetSQL(QStringLiteral("SELECT FORMULARIO.IDFORMULARIO, FORMULARIO.NOME_FORMULARIO, "
                                          "FORMULARIO.TITULO_FORMULARIO FROM FORMULARIO ORDER BY 3"));
    QryCaixaUsuario->SetSQL(QStringLiteral("SELECT * FROM CAIXA WHERE STATUS = 'ABERTO' AND ID_USUARIO=:ID_USUARIO "
                                           "AND EMPRESA=:EMPRESA AND NOME_TERMINAL=:NOME_TERMINAL"));
    // NomeTerminal is read when the query opens, hence the captured this; before CriaTerminal has
    // run it is empty and the search is made for a blank terminal name.
    QryCaixaUsuario->BeforeOpen = [this](TCrvQuery& q) {
        q.ParamByName(QStringLiteral("EMPRESA")).SetAsInteger(Sistema->Empresa());
        q.ParamByName(QStringLiteral("ID_USUARIO")).SetAsInteger(Usuario->ID());
        q.ParamByName(QStringLiteral("NOME_TERMINAL")).SetAsString(NomeTerminal);
    };
    // the counter dates its sales on the shop state's day, older rows on the computer's: "earlier"
    // is before both
    QryNFCe_OFF->SetSQL(QStringLiteral("select V.numero_notafiscal from VENDAS V where\n"
                                       "V.NFE_SITUACAOCODIGO='0' and V.emissao>=(CAST(:ATE AS DATE)-30) and V.emissao<:DE "
                                       "and V.EMPRESA=:EMPRESA"));
    QryNFCe_OFF->BeforeOpen = [](TCrvQuery& q) {
        const THojeDaLoja hoje = HojeDaLoja(Parametros->Empresa.UF);
        q.ParamByName(QStringLiteral("DE")).SetAsDate(hoje.Primeiro);
        q.ParamByName(QStringLiteral("ATE")).SetAsDate(hoje.Ultimo);
    };
    DefinirConexaoDasPerguntas(&DBConexao);
}

TBaseDados::~TBaseDados()
{
    // The globals are cleared just when they point here, so destroying a second instance leaves
    // the one in use alone. The questions' connection is cleared without that test.
    if (BaseDados == this)
        BaseDados = nullptr;
    if (ConexaoGlobal == &DBConexao)
        ConexaoGlobal = nullptr;
    DefinirConexaoDasPerguntas(nullptr);
}

QString TBaseDados::Getcomputer() const
{
    // The domain is cut, then the name is put in upper case and cut to 15 characters:
    // "recepcao-principal.loja" becomes "RECEPCAO-PRINCI". Two computers alike in their first 15
    // characters therefore count as the same terminal.
    QString nome = QSysInfo::machineHostName();
    if (nome.isEmpty())
        nome = QHostInfo::localHostName();
    return nome.section(u'.', 0, 0).toUpper().left(15);
}

// Takes the first address the system lists, so with several network cards the answer depends on
// that order. Without a network it falls back to the loopback address.
QString TBaseDados::IPLocal()
{
    for (const QHostAddress& a : QNetworkInterface::allAddresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback())
            return a.toString();
    return QStringLiteral("127.0.0.1");
}

void TBaseDados::CriaTerminal()
{
    // Kept for the whole session: the cash register query and ConfiguracaoTerminal compare it with
    // stored names, so it must be the very value written to NOME below.
    NomeTerminal = Getcomputer();
    // the start-up registers this computer, or refreshes its address and nothing else of its row;
    // the database holds it to the row of the name its connection holds
    DBConexao.DefinirVariavelSessao(QStringLiteral("CARAVO_TERMINAL"), NomeTerminal);
    // held while the terminal sits idle too: a server restarted gets the name back at once, before
    // a second copy under it can start
    DBConexao.ManterAnexo(kIntervaloManterAnexoMs);
    // Held in a local so that it lasts through the Post and the commit below.
    const TMarcaAto ato = MarcarAtoDoSistema(DBConexao, "InicioSistema");
    QryTerminal->Close();
    QryTerminal->Open();
    // The whole table is open and the row is sought by name. An existing row gets a new IP and
    // keeps the settings someone chose for it.
    if (QryTerminal->Locate(QStringLiteral("NOME"), {NomeTerminal})) {
        QryTerminal->Edit();
        QryTerminal->FieldByName(QStringLiteral("IP")).SetAsString(IPLocal());
        QryTerminal->Post();
    } else {
        // The values set here complete those from OnNewRecord; together they are what a computer
        // starts with until somebody configures it.
        QryTerminal->Insert();
        auto campo = [this](const char* nome) -> TCrvField& { return QryTerminal->FieldByName(QString::fromLatin1(nome)); };
        campo("NOME").SetAsString(NomeTerminal);
        campo("IP").SetAsString(IPLocal());
        campo("IMPRIME").SetAsString(QStringLiteral("NAO"));
        campo("USAGAVETA").SetAsString(QStringLiteral("NAO"));
        campo("TIPOIMPRESSORA").SetAsString(QStringLiteral("1"));
        campo("SERIE").SetAsString(QStringLiteral("1"));
        campo("NVIAS").SetAsInteger(1);
        campo("VERSAO").SetAsString(QStringLiteral("001"));
        campo("NUMERACAO_INICIAL").SetAsInteger(1);
        campo("MODELO").SetAsString(QStringLiteral("BEMATECH"));
        campo("PORTA").SetAsString(QStringLiteral("COM2"));
        campo("VELOCIDADE").SetAsString(QStringLiteral("115200"));
        campo("EH_CAIXA").SetAsString(QStringLiteral("SIM"));
        QryTerminal->Post();
    }
    // Makes the row permanent while keeping the transaction context, so QryTerminal can stay open
    // for the screens that share it.
    DBConexao.CommitRetaining();
}

bool TBaseDados::TerminalJaAberto()
{
    // A session variable lives exactly as long as its connection: a copy that ended, even
    // killed, holds the name no more. The connection sets it again whenever it reopens (a server
    // restarted, a link dropped), so a later copy still finds the name held.
    const QString nome = Getcomputer();
    // The mark is set before the count. This connection then holds the name too, which is why the
    // query leaves out CURRENT_CONNECTION: a lone copy counts 0, a second one counts 1 and gets
    // true.
    DBConexao.DefinirVariavelSessao(QStringLiteral("CARAVO_TERMINAL"), nome);
    TCrvQuery q(&DBConexao);
    q.SetSQL(QStringLiteral("SELECT COUNT(*) FROM MON$CONTEXT_VARIABLES WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
                            "AND MON$VARIABLE_NAME = 'CARAVO_TERMINAL' AND MON$VARIABLE_VALUE = :NOME"));
    q.ParamByName(QStringLiteral("NOME")).SetAsString(nome);
    q.Open();
    return q.Fields(0).AsInteger() > 0;
}

// Works in three steps: gathers the screens, from the registered classes and then the catalogue;
// finds those FORMULARIO lacks and settles their titles; inserts them together. The rights come
// last because they are copied from FORMULARIO, so a screen added here is already among those a
// first-time user receives.
void TBaseDados::ReadFormsAndCreateGrants()
{
    QryFormularios->Close();
    QryFormularios->Open();
    // registered screens first (their caption from a temporary instance), then
    // the catalogue's screens not built into this program yet
    QStringList nomes;
    ListarClasses(nomes);
    // The class pointer is null for a screen known from the catalogue alone; such a screen can't
    // be built and takes its title from there.
    QList<QPair<QString, const TClasseRegistrada*>> telas;
    for (const QString& nome : std::as_const(nomes)) {
        const TClasseRegistrada* c = ObterClasse(nome);
        // Other registered classes are not screens, and the base form is never opened on its own.
        if (DescendeDeBaseHeranca(c) && !EhBaseHeranca(nome))
            telas.append({nome, c});
    }
    // A catalogue row is added when no registered class bears its name, ignoring case, so a screen
    // found both ways appears once.
    for (const TFormularioCatalogo& f : kCatalogo) {
        const QString nome = QString::fromLatin1(f.Nome);
        bool existe = false;
        for (const auto& t : std::as_const(telas))
            existe = existe || t.first.compare(nome, Qt::CaseInsensitive) == 0;
        if (!existe)
            telas.append({nome, nullptr});
    }
    // the screens rights are given on are the start-up's own rows: their titles are read first
    // (a screen built for its caption runs no act), then written in one act
    QList<QPair<QString, QString>> novas;
    for (const auto& [nome, classe] : std::as_const(telas)) {
        if (QryFormularios->Locate(QStringLiteral("NOME_FORMULARIO"), {nome}))
            continue;
        // The fallback title. It is replaced once the screen has been built; if building throws,
        // the error is logged and this one stays, so one faulty screen does not stop the start-up.
        QString titulo = TituloCatalogo(nome);
        if (classe && classe->Criar) {
            try {
                QWidget* tela = classe->Criar(nullptr);
                titulo = tela->windowTitle();
                delete tela;
            } catch (const std::exception& e) {
                GetLogError().LogException(QStringLiteral("Erro na criação do formulário %1:").arg(nome), e, lsError);
            }
        }
        novas.append({nome, titulo});
    }
    // With nothing new, no act is marked and no transaction is opened, the usual case after the
    // first start.
    if (!novas.isEmpty()) {
        const TMarcaAto ato = MarcarAtoDoSistema(DBConexao, "InicioSistema");
        TTransacaoRotina transacao(&DBConexao);
        for (const auto& [nome, titulo] : std::as_const(novas))
            DBConexao.ExecSQL(QStringLiteral("INSERT INTO FORMULARIO (NOME_FORMULARIO, TITULO_FORMULARIO) VALUES (:N, :T)"),
                              {{QStringLiteral("N"), nome}, {QStringLiteral("T"), titulo}});
        // Reached when every insert went through; an exception in the loop skips it.
        transacao.Commit();
    }
    // The query was opened before the inserts and would not show the new rows otherwise.
    QryFormularios->Refresh();
    GravarPermissoesPadrao();
}

void TBaseDados::GravarPermissoesPadrao()
{
    // Opened before any test, so whatever the outcome the shared query is left holding the logged
    // user's rows.
    QryConfiguraPermissao->Close();
    QryConfiguraPermissao->ParamByName(QStringLiteral("IDUSUARIO")).SetAsInteger(Usuario->ID());
    QryConfiguraPermissao->Open();
    if (Usuario->Master()) // never restricted: no rows of rights of its own
        return;
    // first access only: a user who has rows anywhere was given his rights by someone, and a
    // screen an update brings is not granted to him behind the administrator's back
    if (!QryConfiguraPermissao->IsEmpty())
        return;
    // the login's own rows: no right grants them, the user's standing is read before
    const TAtoEmCurso ato = IniciarAtoSemDireito("LoginUsuario", Sistema->Empresa(), &DBConexao, Usuario->ID());
    // A refused act leaves the user without rows; the next login finds none and tries again.
    if (!ato)
        return;
    GravarPermissoesPrimeiroAcesso(DBConexao, Usuario->ID(), Sistema->Empresa());
    // Read again, since the rows were inserted by a separate statement and the query still shows
    // none.
    QryConfiguraPermissao->Close();
    QryConfiguraPermissao->ParamByName(QStringLiteral("IDUSUARIO")).SetAsInteger(Usuario->ID());
    QryConfiguraPermissao->Open();
}

// Copies FORMULARIO into rights rows, passing over forms the user already has in this company:
// with 40 forms and 3 rows present, 37 are written, and a second run writes none. A user recorded
// as created in company 2 gets nothing on entering company 1; one whose company is null gets the
// rows wherever he enters.
void GravarPermissoesPrimeiroAcesso(TCrvConexao& conexao, int usuario, int empresa)
{
    // one statement: the rows are all written or none; only in the company whose users screen
    // created the user (one made before that was recorded: in the company he enters)
    conexao.ExecSQL(QStringLiteral("INSERT INTO PERMISSAO_USUARIO (IDFORMULARIO, IDUSUARIO, IDEMPRESA, PERMISSAO_INCLUIR, "
                                   "PERMISSAO_EXCLUIR, PERMISSAO_EDITAR, PERMISSAO_VISUALIZAR) "
                                   "SELECT F.IDFORMULARIO, :U, :E, 'SIM', 'SIM', 'SIM', 'SIM' FROM FORMULARIO F "
                                   "WHERE NOT EXISTS (SELECT 1 FROM PERMISSAO_USUARIO P WHERE P.IDUSUARIO = :U "
                                   "AND P.IDEMPRESA = :E AND P.IDFORMULARIO = F.IDFORMULARIO) "
                                   "AND NOT EXISTS (SELECT 1 FROM CAD_USUARIO U WHERE U.CODIGO = :U "
                                   "AND U.EMPRESA_CADASTRO IS DISTINCT FROM :E AND U.EMPRESA_CADASTRO IS NOT NULL)"),
                    {{QStringLiteral("U"), usuario}, {QStringLiteral("E"), empresa}});
}

QStringList LinhasComprovante(const QString& titulo, const QString& texto)
{
    // The company's data comes from Parametros, already in memory, so it must have been loaded by
    // then. The text goes in as one entry, and line breaks inside it are left for the printer
    // function to handle.
    const TParametrosEmpresa& e = Parametros->Empresa;
    return {QString(),
            e.Nome,
            QStringLiteral("CNPJ: ") + e.CNPJ + QStringLiteral(" - IE: ") + e.IE,
            e.Endereco + QStringLiteral(" - ") + e.Bairro + QStringLiteral(" - ") + e.Cidade + QStringLiteral(" - ") + e.UF,
            QString(),
            titulo,
            QString(),
            QString(),
            texto,
            QStringLiteral(" "),
            QStringLiteral(" ")};
}

// Replaces the earlier printer; an empty function puts things back to having none.
void DefinirImpressoraComprovante(TImpressoraComprovante impressora)
{
    g_impressora = std::move(impressora);
}

void ImprimirComprovante(const QString& titulo, const QString& texto)
{
    const QStringList linhas = LinhasComprovante(titulo, texto);
    if (!g_impressora)
        throw ECrvException(QStringLiteral("Nenhuma impressora de comprovantes configurada."));
    g_impressora(linhas);
}

namespace {
// One reading of the terminal's row, shared while a TConfiguracaoTerminalLida lives. The optional
// tells "not read yet" from "read, and there was no row", so a missing row is not asked for again
// at each setting.
struct LeituraDoTerminal
{
    int escopos = 0;
    std::optional<QHash<QString, QString>> campos; // by column; empty: the terminal has no row
};
// One per thread: a scope opened in one thread has no effect on readings made in another.
thread_local LeituraDoTerminal g_leituraTerminal;
} // namespace

TConfiguracaoTerminalLida::TConfiguracaoTerminalLida()
{
    // Reads nothing yet; the first ConfiguracaoTerminal inside the scope does, so an unused scope
    // costs no query.
    ++g_leituraTerminal.escopos;
}

TConfiguracaoTerminalLida::~TConfiguracaoTerminalLida()
{
    // Scopes can be nested and the outermost one rules: the count goes 1, 2, 1, 0 and the reading
    // is dropped at 0, so an inner function can't discard what its caller still relies on.
    if (--g_leituraTerminal.escopos == 0)
        g_leituraTerminal.campos.reset();
}

// Gives one setting of this terminal as trimmed text, blank when there is no data module, no row
// or no value. Outside a scope each call runs its own query and sees the latest value. Inside one
// the values stay as first read, even if the row changes meanwhile.
QString ConfiguracaoTerminal(const char* campo)
{
    if (!BaseDados)
        return QString();
    if (g_leituraTerminal.escopos > 0) {
        if (!g_leituraTerminal.campos) {
            TCrvQuery linha(&BaseDados->DBConexao);
            linha.SetSQL(QStringLiteral("SELECT * FROM CONFIG_TERMINAIS WHERE NOME = :NOME"));
            linha.ParamByName(QStringLiteral("NOME")).SetAsString(BaseDados->NomeTerminal);
            linha.Open();
            // Filled apart and stored at the end, so a failure while reading leaves the optional
            // unset and the next call reads again.
            QHash<QString, QString> campos;
            if (!linha.IsEmpty())
                for (int i = 0; i < linha.FieldCount(); ++i)
                    campos.insert(linha.Fields(i).FieldName().toUpper(), linha.Fields(i).AsString().trimmed());
            g_leituraTerminal.campos = std::move(campos);
        }
        // The keys were stored in upper case, so "eh_caixa" finds EH_CAIXA.
        const QString nome = QString::fromLatin1(campo).toUpper();
        // a column the table lacks is refused by the server below, as outside a scope
        if (g_leituraTerminal.campos->isEmpty() || g_leituraTerminal.campos->contains(nome))
            return g_leituraTerminal.campos->value(nome);
    }
    TCrvQuery q(&BaseDados->DBConexao);
    // A column name can't be a bound parameter, so it becomes part of the statement's text; the
    // terminal's name is bound as usual.
    q.SetSQL(QStringLiteral("SELECT %1 FROM CONFIG_TERMINAIS WHERE NOME = :NOME").arg(QLatin1String(campo)));
    q.ParamByName(QStringLiteral("NOME")).SetAsString(BaseDados->NomeTerminal);
    q.Open();
    return q.IsEmpty() ? QString() : q.Fields(0).AsString().trimmed();
}

int CaixaAbertoUsuario()
{
    TCrvQuery* q = BaseDados->QryCaixaUsuario;
    // Closed first, so that opening runs BeforeOpen again with the present user, company and
    // terminal, and sees a register opened or closed since the last call. BaseDados must exist.
    q->Close();
    q->Open();
    return q->IsEmpty() ? 0 : q->FieldByName(QStringLiteral("ID")).AsInteger();
}
