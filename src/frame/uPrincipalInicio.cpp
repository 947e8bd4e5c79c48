// Start-up and end of the program: the main window's two start-up handlers and the exits.

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <optional>

#include "App.Funcoes.h"
#include "App.Mensagens.h"
#include "CaravoRoot.h"
#include "FalhaMostrada.h"
#include "IniFile.h"
#include "Classe.BancoDados.h"
#include "Classe.LogError.h"
#include "Classe.Sistema.h"
#include "Classe.Usuario.h"
#include "CrvException.h"
#include "FormatSettings.h"
#include "uAtualizaBanco.h"
#include "uBaseDados.h"
#include "uCadastroEmpresa.h"
#include "uLogin.h"
#include "uPrincipal.h"
#include "uSplash.h"

// Starts false, so a login window that closes without raising it counts as a refused login:
// ExecutarLogin reads this flag, not the result of exec(), to decide whether the program goes on.
bool LoginEfetuado = false;

namespace {

// Fallback that lets a local start go on when the configured database file is missing:
// VerificarPastas complains only if both are absent.
const QString kBancoDeFabrica = QStringLiteral("C:\\Caravo\\DB\\Caravo.fdb");

// Kept in the installation's Windows form and mapped by CaminhoCaravo on use. CriarPastas decodes
// the entries with fromLatin1, so an accented name in a UTF-8 source would come out garbled: keep
// them plain ASCII.
const char* const kPastasTrabalho[] = {
    "C:\\Caravo\\NFE\\GERADAS", "C:\\Caravo\\Schemas\\NFe", "C:\\Caravo\\NFE\\PDF",
    "C:\\Caravo\\NFE\\INUTILIZADAS", "C:\\Caravo\\NFE\\EVENTOS", "C:\\Caravo\\NFE\\SALVAR",
    "C:\\Caravo\\NFCE\\GERADAS", "C:\\Caravo\\ZIPADOS", "C:\\Caravo\\Backup\\", "C:\\Caravo\\Log\\",
    "C:\\Caravo\\ENTRADA"};

// Takes the Windows form of the path and is true for a file or a folder alike; where it must be a
// folder, the callers test isDir() instead.
bool Existe(const QString& caminhoWindows)
{
    return QFileInfo::exists(CaminhoCaravo(caminhoWindows));
}

void AvisarPastaInexistente(const QString& caminho)
{
    // the path as it is on this machine, not the installation's Windows form
    MsgErro(QStringLiteral("Pasta (ou arquivo) não existe\r\n\"") + QDir::toNativeSeparators(CaminhoCaravo(caminho)) +
            QStringLiteral("\"") +
            QStringLiteral("\r\n") + QStringLiteral("\r\n") +
            QStringLiteral("Programador, esteja atento a esses detalhes (básicos).") + QStringLiteral("\r\n") +
            QStringLiteral("\r\n") + QStringLiteral("Dica: Use o instalador do ") + QStringLiteral("Caravo") +
            QStringLiteral(" para criar toda estrutura de pastas"));
}

// Qt stacks override cursors, so each set needs exactly one restore; tying the pair to a scope
// keeps that balance on early returns and exceptions. Do not copy an instance: the copy would
// restore a cursor it never set.
struct CursorEspera
{
    CursorEspera() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~CursorEspera() { QApplication::restoreOverrideCursor(); }
};

} // namespace

QString ArquivoSenhaMaster()
{
    return CaminhoCaravo(QStringLiteral("C:\\Caravo\\Binarios\\ArquivoSenha7402.txt"));
}

// --- FormCreate ----------------------------------------------------------------------

void TFrmPrincipal::FormCreate()
{
    m_iniciado = true;
    try {
        MostrarEtapa(QStringLiteral("Verificando configurações..."));
        ConfigurarFormatos();
        ConfigurarPageControl();
        PosicionarSubMenus();
        CarregarConfiguracoes();
        // Ending the program does not unwind the code: QCoreApplication::exit only asks the event
        // loops to leave and then returns. A step that may have refused the start is therefore
        // followed by a look at m_encerrado, or the next step would run in a program that is
        // closing.
        if (m_encerrado)
            return;
        PrepararBancoDados();
        if (m_encerrado)
            return;
        CriarAbaDashboard(false);
    } catch (const std::exception& e) {
        GetLogError().LogException(QStringLiteral("Erro na criação do formulário principal"), e, lsError);
        MostrarMensagem(QStringLiteral("Erro na inicialização do sistema: ") + MensagemDaExcecao(e));
        // Does nothing if an inner step has already ended the program, so the exit code set first
        // stands.
        RecusarInicio();
    }
}

// FProsseguir begins true and is lowered by whichever step fails; the later steps test it before
// they run.
void TFrmPrincipal::ConfigurarFormatos()
{
    FPnlExpandido = true;
    FProsseguir = true;
    DefinirFormatosProcesso(QStringLiteral("dd/mm/yyyy"), QStringLiteral("hh:mm:ss"), QLatin1Char(','));
}

void TFrmPrincipal::ConfigurarPageControl()
{
    PageControl->setDocumentMode(true);
    // By default the tabs would stretch to fill the bar; this keeps each one at its own width.
    PageControl->tabBar()->setExpanding(false);
    PageControl->setUsesScrollButtons(false);
    PageControl->setStyleSheet(QStringLiteral("QTabBar::tab { height: 25px; }"));
}

// Checks run from the outside in: the ini file must be sound before it is loaded, and it must be
// loaded before VerificarPastas can ask it where the database is. Both refusals lower FProsseguir,
// explain, hide the window and end with RecusarInicio, which FormCreate notices through
// m_encerrado.
void TFrmPrincipal::CarregarConfiguracoes()
{
    CriarObjetosGlobais();
    // Written only into an existing install folder: a missing one is reported just below.
    const QFileInfo ini(CaminhoArquivoINI());
    if (!ini.exists() && QFileInfo(ini.path()).isDir())
        InfFile->GravarINI();
    // A damaged settings file would silently open a default database.
    const QString problema = ProblemaArquivoIni(ini.filePath());
    // An empty text means that no problem was found; otherwise it is the reason shown in brackets
    // in the message.
    if (!problema.isEmpty()) {
        FProsseguir = false;
        MsgErro(QStringLiteral("[Fechando sistema]\r\n\r\nMotivo: O arquivo de configuração \"%1\" está danificado (%2).\r\n\r\n"
                               "Sugestão: Restaure o arquivo de uma cópia de segurança, ou apague-o para que o Caravo crie um "
                               "novo com os valores padrão e informe de novo o banco de dados.")
                    .arg(QDir::toNativeSeparators(ini.absoluteFilePath()), problema));
        hide();
        RecusarInicio();
        return;
    }
    InfFile->CarregarINI();
    FProsseguir = true;
    VerificarPastas();
    // VerificarPastas has already named the missing path in its own message; its result comes back
    // in FDirPrincipal, not in FProsseguir.
    if (!FDirPrincipal) {
        FProsseguir = false;
        MsgErro(QStringLiteral("[Fechando sistema]\r\n\r\nMotivo: Diretório do sistema não existe.\r\n\r\n"
                               "Sugestão: Instale o Caravo corretamente."));
        hide();
        RecusarInicio();
        return;
    }
    if (FProsseguir)
        DefinirEmpresa();
}

// The server entry of the settings alone decides this. It is trimmed first, so an entry of blanks
// only still means a local database.
bool TFrmPrincipal::BancoNoServidor()
{
    return !InfFile->LerCaminhoServ().trimmed().isEmpty();
}

// FDirPrincipal is both the result and a latch: once it is false, the remaining tests are skipped
// and the user gets one message, not a series. With C:\Caravo missing, for example, its subfolders
// are missing too, but only C:\Caravo is reported.
void TFrmPrincipal::VerificarPastas()
{
    const QString banco = InfFile->LerCaminhoFDB();
    FDirPrincipal = true;
    // A terminal of a server keeps no database: the path is the server's, checked by connecting.
    const bool servidor = BancoNoServidor();
    // The parent comes first, so the message names the outermost folder that is missing.
    QStringList pastas{QStringLiteral("C:\\Caravo"), QStringLiteral("C:\\Caravo\\Binarios\\")};
    if (!servidor)
        pastas << QStringLiteral("C:\\Caravo\\DB\\");
    for (const QString& pasta : pastas)
        if (!QFileInfo(CaminhoCaravo(pasta)).isDir() && FDirPrincipal) {
            AvisarPastaInexistente(pasta);
            FDirPrincipal = false;
        }
    // Reached with effect only when the folders passed. The message names the configured file,
    // although finding the factory database would have been enough.
    if (!servidor && !Existe(banco) && FDirPrincipal && !Existe(kBancoDeFabrica)) {
        AvisarPastaInexistente(banco);
        FDirPrincipal = false;
    }
}

// A missing key and a failed read both lead to company 1: the first through the default argument,
// the second through the catch. A bad entry is therefore logged and shown but does not stop the
// start.
void TFrmPrincipal::DefinirEmpresa()
{
    int empresa = 1;
    try {
        empresa = InfFile->LerItemINI(QStringLiteral("PARAMETROS"), QStringLiteral("Empresa"), 1);
    } catch (const std::exception& e) {
        GetLogError().LogException(QStringLiteral("Erro ao ler configurações da empresa"), e, lsError);
        MostrarMensagem(QStringLiteral("Erro ao ler configurações da empresa: ") + MensagemDaExcecao(e));
        empresa = 1;
    }
    Sistema->SetEmpresa(empresa);
}

// The order is fixed: CriarModulosDados makes the BaseDados whose connection ConectarBanco opens,
// AtualizarBanco derives the owner's parameters from that connection, and the check for a second
// copy comes before CriaTerminal so that a refused copy does not go on to register itself. A
// failing step lowers FProsseguir, which skips all the steps after it.
void TFrmPrincipal::PrepararBancoDados()
{
    if (FProsseguir)
        CriarModulosDados();
    if (FProsseguir)
        ConectarBanco();
    // Without this return the update stage would still be announced after the connection was
    // refused.
    if (m_encerrado)
        return;
    MostrarEtapa(QStringLiteral("Atualizando Banco de Dados..."));
    if (FProsseguir)
        AtualizarBanco();
    if (FProsseguir)
        RecusarTerminalJaAberto();
    if (FProsseguir)
        BaseDados->CriaTerminal();
}

void TFrmPrincipal::RecusarTerminalJaAberto()
{
    // as a second copy on an embedded file is refused by the engine, a second copy on a server is
    // refused here: two copies under one terminal name share its open sale and its register
    if (!BaseDados->TerminalJaAberto())
        return;
    FProsseguir = false;
    const QString nome = BaseDados->Getcomputer();
    GetLogError().Log(QStringLiteral("Terminal ") + nome + QStringLiteral(" já aberto em outra cópia do Caravo"), lsError);
    // By the rule in this message, LOJA-CAIXA-00001 and LOJA-CAIXA-00002 would clash: they differ
    // only in the 16th character.
    MsgErro(QStringLiteral("[Fechando sistema]\r\nO terminal ") + nome
            + QStringLiteral(" já está aberto em outra cópia do Caravo, neste ou em outro computador com o mesmo nome.")
            + QStringLiteral("\r\nSugestão: Feche a outra cópia do Caravo e abra este de novo. Computadores diferentes "
                             "precisam de nomes que difiram nos primeiros 15 caracteres."));
    RecusarInicio();
}

// BaseDados comes first because the connection steps use it directly; the other modules are
// requested by their registered names. All get the main window as parent.
void TFrmPrincipal::CriarModulosDados()
{
    BaseDados = new TBaseDados(this);
    for (const QString& modulo : {QStringLiteral("TdmNFe"), QStringLiteral("TBaseDashboard")})
        CriarModuloRegistrado(modulo, this);
}

// Handles its own failures instead of letting them reach FormCreate, so the user sees one message
// with a suggestion rather than the general start-up error. The caller learns of the failure from
// FProsseguir and m_encerrado.
void TFrmPrincipal::ConectarBanco()
{
    FErroConectaDB = false;
    CursorEspera cursor;
    try {
        // Closed before the parameters change, so that Open starts a new connection with the ones
        // just configured.
        BaseDados->DBConexao.Close();
        ConfigurarConexao(&BaseDados->DBConexao, false);
        BaseDados->DBConexao.Open();
        BaseDados->DBConexao.ExigirGravacao(); // else the start would stop at its first write
    } catch (const std::exception& e) {
        FProsseguir = false;
        FErroConectaDB = true;
        GetLogError().LogException(QStringLiteral("Erro ao conectar ao banco: "), e, lsError);
        const QString motor = BancoDados->SQLNome() + QStringLiteral("  ") + BancoDados->SQLVersao();
        // the suggestion that fits the cause; the engine's installation only when no cause is known
        const auto* erroBanco = dynamic_cast<const EDatabaseError*>(&e);
        // Only a database error carries a detail to look up. For any other exception the cast
        // gives null, the suggestion stays empty and the engine's installation is suggested
        // instead.
        QString sugestao = erroBanco ? SugestaoConexao(erroBanco->Detalhe()) : QString();
        if (sugestao.isEmpty())
            sugestao = QStringLiteral("Verifique a instalação do ") + motor;
        MsgErro(QStringLiteral("[Fechando sistema]\r\nErro ao conectar ao ") + motor + QStringLiteral(".") +
                QStringLiteral("\r\n") + QStringLiteral("Detalhes: ") + MensagemDaExcecao(e) + QStringLiteral("\r\n") +
                QStringLiteral("Sugestão: ") + sugestao);
        RecusarInicio();
    }
}

void TFrmPrincipal::AtualizarBanco()
{
    // Each handler is set only while empty, so one installed earlier is kept.
    if (!TFrmAtualizaBanco::MostrarErro)
        TFrmAtualizaBanco::MostrarErro = [](const QString& texto) { MsgErro(texto); };
    if (!TFrmAtualizaBanco::MostrarAviso)
        TFrmAtualizaBanco::MostrarAviso = [](const QString& texto) { MsgAtencao(texto); };
    // the schema's steps and the act list are the database owner's, never the terminals' login's:
    // on an embedded file the owner's connection is local; on a server it needs the owner's password
    // (the ini's Password), and without it the database must already be at this program's version
    TCrvConexao dono;
    dono.Params = ParametrosDoDono(BaseDados->DBConexao.Params);
    try {
        // Only a database error means that the owner's connection is unavailable and leads to the
        // version check below. Anything else goes up to FormCreate's handler, which also ends the
        // start.
        dono.Open();
    } catch (const EDatabaseError& e) {
        GetLogError().LogException(QStringLiteral("Conexão do dono do banco para a atualização: "), e, lsWarning);
        bool programaAntigo = false;
        QString pendente;
        try {
            // Asked over the terminal's own connection, which is already open. An empty answer
            // means nothing is pending and the start goes on without the owner. A failure of this
            // reading becomes the pending text itself, so an unknown state stops the start just as
            // an outdated database does.
            pendente = AtualizacaoPendente(BaseDados->DBConexao, &programaAntigo);
        } catch (const std::exception& lida) {
            pendente = MensagemDaExcecao(lida);
        }
        if (pendente.isEmpty())
            return;
        FProsseguir = false;
        GetLogError().Log(pendente, lsError);
        // When the program is the older side, the upgrade suggestion is left out: upgrading the
        // database would not help.
        MsgErro(QStringLiteral("[Fechando sistema]\r\n") + pendente
                + (programaAntigo ? QString()
                                  : QStringLiteral("\r\nSugestão: No servidor, rode \"caravo-db upgrade %1\" com a senha do "
                                                   "SYSDBA em CARAVO_FB_PASSWORD (veja o README), ou informe a senha do SYSDBA "
                                                   "em Password da seção [PARAMETROS] do Caravo.ini deste terminal.")
                                        .arg(BaseDados->DBConexao.NomeBanco())));
        RecusarInicio();
        return;
    }
    // The work must be finished when the constructor returns, because the owner's connection is
    // closed on the next line and only the result is read afterwards.
    TFrmAtualizaBanco atualizacao(dono);
    dono.Close();
    // the message said to update the program: running on would work on a schema and an act list
    // this program does not know
    if (atualizacao.Resultado().ProgramaAntigo) {
        FProsseguir = false;
        RecusarInicio();
    }
}

// --- FormShow ------------------------------------------------------------------------

void TFrmPrincipal::FormShow()
{
    try {
        MostrarEtapa(QStringLiteral("Checando conexão com banco de dados..."));
        CriarPastas();
        // Points into BaseDados, so it is valid only as long as that module lives; FormCreate must
        // have created it before this handler runs.
        ConexaoGlobal = &BaseDados->DBConexao;
        // Raised again for this second half of the start. m_encerrado is not touched here, so it
        // still tells when the program is ending.
        FProsseguir = true;
        MostrarEtapa(QStringLiteral("Checando se existe empresa cadastrada..."));
        // The returned value is not needed: without a company the method ends the program itself,
        // which the next test sees.
        VerificarEmpresaCadastrada();
        if (m_encerrado)
            return;
        {
            // Held in an optional so that the wait cursor can end before the block does; on the
            // early return below, the destructor restores it.
            std::optional<CursorEspera> cursor(std::in_place);
            // The start is refused only when all three hold: a local database, no file at
            // ArquivoSenhaMaster() and no factory database. Only the existence of the files
            // counts; nothing is read from them.
            if (!BancoNoServidor() && !QFileInfo::exists(ArquivoSenhaMaster()) && !Existe(kBancoDeFabrica)) {
                FProsseguir = false;
                AvisarPastaInexistente(kBancoDeFabrica);
                RecusarInicio();
                return;
            }
            cursor.reset(); // the login window gets the normal cursor
            MostrarEtapa(QStringLiteral("Checando configurações iniciais..."));
            if (FProsseguir)
                RegistrarNomeExecutavel();
            if (FProsseguir) {
                MostrarEtapa(QStringLiteral("Abrindo tela de Login..."));
                // Has to come before ExecutarLogin, whose exec() blocks until the login window
                // closes; the splash would stay up all that time.
                FecharSplash();
            }
            if (FProsseguir)
                ExecutarLogin();
            if (m_encerrado)
                return;
            if (FProsseguir)
                ConcluirLogin();
        }
        // Runs only after the login, when there is a user to record. The timer starts last, so the
        // update check it triggers does not compete with the start.
        Usuario->LogUsuario(QStringLiteral("Sistema"), QStringLiteral("acessou sistema ") + TituloAplicacao(),
                            windowTitle());
        Usuario->UsuarioOnline(QStringLiteral("SIM"));
        Timer1->start();
    } catch (const std::exception& e) {
        MostrarFalha(QStringLiteral("Erro durante a inicialização do sistema: ") + MensagemDaExcecao(e), e, MostrarMensagem);
        RecusarInicio();
    }
}

// A folder that cannot be made does not stop the start: the failures are collected and shown in
// one message after the loop. mkpath also creates missing parents, so the entry NFE\GERADAS brings
// NFE with it.
void TFrmPrincipal::CriarPastas()
{
    QStringList falhas;
    for (const char* p : kPastasTrabalho) {
        const QString pasta = QString::fromLatin1(p);
        const QString destino = CaminhoCaravo(pasta);
        if (QFileInfo(destino).isDir() || QDir().mkpath(destino))
            continue;
        const QString motivo = QStringLiteral("não foi possível criar a pasta");
        // mkpath reports failure by returning false, so the exception is built here only to give
        // LogException something to record.
        GetLogError().LogException(QStringLiteral("Erro ao criar pasta: ") + pasta, ECrvException(motivo), lsError);
        falhas << pasta + QStringLiteral(": ") + motivo;
    }
    if (!falhas.isEmpty())
        MostrarMensagem(QStringLiteral("Erro ao criar as seguintes pastas:\r\n") + falhas.join(QStringLiteral("\r\n")));
}

void TFrmPrincipal::RegistrarNomeExecutavel()
{
    Sistema->SetExeName(NomeArquivoSemExtensao(CaminhoExecutavel()).toUpper());
    update();
}

void TFrmPrincipal::ExecutarLogin()
{
    auto* login = new TFrmAcesso(this);
    login->exec();
    if (!LoginEfetuado) {
        delete login;
        EncerrarImediatamente();
        return;
    }
    // Saves the company that the login left in Sistema, so that the next start begins with it.
    GravarEmpresaINI();
    Usuario->SetNome(PrimeiraMaiuscula(Usuario->Nome()));
    delete login;
}

// Zero or a negative number is saved as 1, while 7 is saved as 7. Only the saved value is
// corrected; Sistema keeps its own.
void TFrmPrincipal::GravarEmpresaINI()
{
    const int empresa = Sistema->Empresa();
    InfFile->GravarItemINI(QStringLiteral("PARAMETROS"), QStringLiteral("Empresa"), empresa <= 0 ? 1 : empresa);
}

// Shared by the first login, a change of user and a change of company, so every step must bear
// being repeated. AbrirDadosEmpresa comes first because AtualizarRotulos takes the company's name
// from the query opened there.
void TFrmPrincipal::ConcluirLogin()
{
    AbrirDadosEmpresa();
    RecarregarParametros();
    MostrarEtapa(QStringLiteral("Verificações finais..."));
    AtualizarRotulos();
    BaseDados->ReadFormsAndCreateGrants();
    AtualizarMenus();
    AjustarDashboard();
}

void TFrmPrincipal::AbrirDadosEmpresa()
{
    // Both queries take the same EMPRESA parameter and are reopened to read with the new value. A
    // failure is shown but not passed on, so the code that follows must cope with a query that is
    // not open.
    try {
        for (TCrvQuery* q : {BaseDados->QryParametros, BaseDados->QryEmpresa}) {
            q->Close();
            q->ParamByName(QStringLiteral("EMPRESA")).SetAsInteger(Sistema->Empresa());
            q->Open();
        }
    } catch (const std::exception& e) {
        GetLogError().LogException(QStringLiteral("Erro ao carregar dados da empresa: "), e, lsError);
        MostrarMensagem(QStringLiteral("Erro ao carregar dados da empresa: ") + MensagemDaExcecao(e));
    }
}

// Company 3 named Loja Centro shows as "Empresa: 3 - Loja Centro"; with the query closed or empty,
// nothing follows the dash.
void TFrmPrincipal::AtualizarRotulos()
{
    LblUsuario->setText(Usuario->Nome());
    QString nome;
    if (BaseDados->QryEmpresa->Active() && !BaseDados->QryEmpresa->IsEmpty())
        nome = BaseDados->QryEmpresa->FieldByName(QStringLiteral("EMP_NOME")).AsString();
    LblEmpresa->setText(QStringLiteral("  Empresa: ") + QString::number(Sistema->Empresa()) + QStringLiteral(" - ") + nome);
}

bool TFrmPrincipal::FecharTelasParaTrocar(const QString& titulo, const QString& troca)
{
    FecharTodas();
    // a tab whose screen is gone (an undocked screen closed as a window, a screen that failed
    // to open) holds nothing of the session leaving: it goes; one whose screen refused to close
    // keeps the session, and says so
    QStringList abertas;
    // Goes backwards because removeTab shifts the later tabs down: removing tab 3 of 0 to 4 moves
    // tab 4 to index 3, and that one has already been seen. Prepending puts the names back in
    // left-to-right order.
    for (int i = PageControl->count() - 1; i >= 0; --i) {
        auto* aba = qobject_cast<TAbaFormulario*>(PageControl->widget(i));
        if (!aba || aba == FTabDashboard)
            continue;
        if (aba->Formulario()) {
            abertas.prepend(PageControl->tabText(i));
            continue;
        }
        PageControl->removeTab(i);
        // removeTab only takes the page out of the widget and does not delete it.
        aba->deleteLater();
    }
    if (abertas.isEmpty())
        return true;
    // The two-argument arg() fills both places in one pass, so a percent sign in a tab title is
    // not mistaken for a place marker.
    MsgInforma(QStringLiteral("Não foi possível %1: a tela \"%2\" não pôde ser fechada.\r\n"
                              "Conclua ou cancele o que está em andamento nela e tente novamente.")
                   .arg(troca, abertas.join(QStringLiteral("\", \""))),
               titulo);
    return false;
}

void TFrmPrincipal::Relogin()
{
    // the screens of the user leaving close first: the one arriving opens only what its own
    // rights let it; a screen that will not close (an edit pending) keeps the user
    if (!FecharTelasParaTrocar(QStringLiteral("Trocar usuário"), QStringLiteral("trocar de usuário")))
        return;
    // the login offers the company in use, whatever another window saved as the last one
    GravarEmpresaINI();
    // the user leaving is no longer online; the one arriving is, as after the first login
    Usuario->UsuarioOnline(QStringLiteral("NAO"));
    // Must follow the offline mark, which is meant for the user leaving, not for an emptied one.
    Usuario->Resetar();
    auto* login = new TFrmAcesso(this);
    login->exec();
    // exec() runs its own event loop, so the program can be ended while the login is open.
    if (m_encerrado)
        return;
    if (!LoginEfetuado)
        FProsseguir = false;
    if (FProsseguir) {
        ConcluirLogin();
        Usuario->UsuarioOnline(QStringLiteral("SIM"));
    }
    delete login;
}

// The screens close before the company changes, so none is left open across the two companies, and
// a screen that refuses leaves the current company untouched. Numbers below 1 are ignored.
void TFrmPrincipal::EntrarNaEmpresa(int empresa)
{
    if (empresa <= 0 || m_encerrado)
        return;
    if (!FecharTelasParaTrocar(QStringLiteral("Empresa"), QStringLiteral("entrar na nova empresa")))
        return;
    Sistema->SetEmpresa(empresa);
    GravarEmpresaINI();
    ConcluirLogin();
}

void TFrmPrincipal::Timer1Timer()
{
    // Stopping the timer first makes it fire once per start; otherwise it would trigger again at
    // every interval.
    Timer1->stop();
    MostrarProgresso(QStringLiteral("ATUALIZAÇÃO..."), QStringLiteral("Verificando se tem alguma Atualização..."), true);
    // A replaceable function that may be empty; the progress message then just appears and goes
    // away.
    if (VerificarAtualizacao)
        VerificarAtualizacao();
    MostrarProgresso(QString(), QString(), false);
}

// --- First company ---------------------------------------------------------------------

bool TFrmPrincipal::VerificarEmpresaCadastrada()
{
    TCrvQuery* consulta = BaseDados->QryConsulta;
    consulta->Close();
    consulta->SetSQL(QStringLiteral("SELECT * FROM CONFIG_EMPRESAS"));
    consulta->Open();
    if (consulta->IsEmpty()) {
        try {
            TFrmCadEmpresa cadastro(this);
            cadastro.NovaEmpresa();
            cadastro.exec();
        } catch (const std::exception& e) {
            GetLogError().LogException(QStringLiteral("Erro ao criar empresa"), e, lsError);
            MostrarMensagem(QStringLiteral("Erro ao criar empresa: ") + MensagemDaExcecao(e));
        }
    }
    // The table is read again instead of trusting how the registration window ended: cancelled,
    // failed or completed, only a row that is really there counts.
    consulta->Close();
    consulta->SetSQL(QStringLiteral("SELECT * FROM CONFIG_EMPRESAS"));
    consulta->Open();
    if (!consulta->IsEmpty())
        return true;
    MsgInforma(QStringLiteral("Não existe empresa cadastrada, sistema será finalizado!"),
               QStringLiteral("Cadastro de Empresa"));
    RecusarInicio();
    return false;
}

// --- Ends ------------------------------------------------------------------------------

void TFrmPrincipal::TerminarAplicacao()
{
    // While FrmAcesso is set the program ends without the confirmation question.
    if (FrmAcesso) {
        Usuario->UsuarioOnline(QStringLiteral("NAO"));
        Finalizar(0);
        return;
    }
    if (!ExibirConfirmacao(QStringLiteral("Deseja sair do sistema?"),
                           QStringLiteral("O sistema será fechado, certifique de salvar suas alterações."), this))
        return;
    Usuario->UsuarioOnline(QStringLiteral("NAO"));
    Finalizar(0);
}

// Ends without asking, with exit code 0, as when the login is not completed. The test of
// m_encerrado makes a second call harmless to the code already chosen.
void TFrmPrincipal::EncerrarImediatamente()
{
    if (m_encerrado)
        return;
    Usuario->UsuarioOnline(QStringLiteral("NAO"));
    Finalizar(0);
}

// Same path as EncerrarImediatamente but with exit code 1, which tells a refused start from a
// normal end.
void TFrmPrincipal::RecusarInicio()
{
    if (m_encerrado)
        return;
    Usuario->UsuarioOnline(QStringLiteral("NAO"));
    Finalizar(1);
}

// The common end of all the exits. The flags change first, so the guarded steps still on the call
// stack stop once control returns to them. Callers must return on their own, since neither branch
// can be relied on to stop them.
void TFrmPrincipal::Finalizar(int codigo)
{
    m_encerrado = true;
    m_codigoSaida = codigo;
    FProsseguir = false;
    Timer1->stop();
    FecharSplash();
    if (FinalizarProcesso)
        FinalizarProcesso(codigo);
    else
        QCoreApplication::exit(codigo); // leaves every running event loop
}
