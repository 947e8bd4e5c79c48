/*
 * Copies the database to a .fbk file and restores one, through the Firebird service, with the
 * progress written to a log on the form. ExecutarServico runs either job: it sets up the service,
 * logs, and turns exceptions into messages. A database on this machine is restored into a new file
 * and swapped in by renaming; one on a server is streamed through the service, after a safety copy
 * when the program is using it. A restore of the database in use is followed by the schema update
 * and a new login, steered by emUso and m_restaurado.
 */
#include "uBackup.h"

#include <QCheckBox>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QTimer>

#include "App.Mensagens.h"
#include "CatalogoAtos.h"
#include "App.SQL.h"
#include "CaravoRoot.h"
#include "Classe.BancoDados.h"
#include "Classe.LogError.h"
#include "Classe.Sistema.h"
#include "DialogoArquivo.h"
#include "FirebirdServicos.h"
#include "RegraArquivos.h"
#include "uAtualizaBanco.h"
#include "uPrincipal.h"
#include "uAdministracao.h"

namespace {

QPushButton* Botao(QWidget* pai, const char* nome, const QString& texto)
{
    auto* b = new QPushButton(texto, pai);
    b->setObjectName(QLatin1String(nome));
    return b;
}

QLineEdit* Edit(QWidget* pai, const char* nome)
{
    auto* e = new QLineEdit(pai);
    e->setObjectName(QLatin1String(nome));
    return e;
}

QCheckBox* CheckLog(QWidget* pai, const char* nome)
{
    auto* c = new QCheckBox(QStringLiteral("Visualizar Log"), pai);
    c->setObjectName(QLatin1String(nome));
    c->setChecked(true);
    return c;
}

} // namespace

TFrmBackup::TFrmBackup(QWidget* parent) : TFrmBaseHeranca(parent)
{
    PrepararJanela(this, QStringLiteral("Backup e Restauração de dados"), Qt::Dialog);
    resize(620, 560);

    auto* corpo = new QWidget(this);
    auto* lc = new QVBoxLayout(corpo);

    auto* gBackup = new QGroupBox(QStringLiteral("Backup"), corpo);
    auto* lb = new QGridLayout(gBackup);
    EditServidor = Edit(gBackup, "EditServidor");
    EditBaseDados = Edit(gBackup, "EditBaseDados");
    EditDiretBackup = Edit(gBackup, "EditDiretBackup");
    btnDiretorio = Botao(gBackup, "btnDiretorio", QStringLiteral("..."));
    chkLogBackup = CheckLog(gBackup, "chkLogBackup");
    btnIniciarCopia = Botao(gBackup, "btnIniciarCopia", QStringLiteral("Iniciar Cópia"));
    lb->addWidget(new QLabel(QStringLiteral("Servidor :"), gBackup), 0, 0);
    lb->addWidget(EditServidor, 0, 1, 1, 2);
    lb->addWidget(new QLabel(QStringLiteral("Base de Dados :"), gBackup), 1, 0);
    lb->addWidget(EditBaseDados, 1, 1, 1, 2);
    lb->addWidget(new QLabel(QStringLiteral("Diretório do Backup :"), gBackup), 2, 0);
    lb->addWidget(EditDiretBackup, 2, 1);
    lb->addWidget(btnDiretorio, 2, 2);
    lb->addWidget(chkLogBackup, 3, 0);
    lb->addWidget(btnIniciarCopia, 3, 1, 1, 2, Qt::AlignRight);
    lc->addWidget(gBackup);

    auto* gRestaurar = new QGroupBox(QStringLiteral("Restaurar Backup"), corpo);
    auto* lr = new QGridLayout(gRestaurar);
    EditArqBackup = Edit(gRestaurar, "EditArqBackup");
    btnArquivo = Botao(gRestaurar, "btnArquivo", QStringLiteral("..."));
    chkLogRestaurar = CheckLog(gRestaurar, "chkLogRestaurar");
    btnRestaurarCopia = Botao(gRestaurar, "btnRestaurarCopia", QStringLiteral("Restaurar Cópia"));
    lr->addWidget(new QLabel(QStringLiteral("Arquivo de Backup"), gRestaurar), 0, 0);
    lr->addWidget(EditArqBackup, 0, 1);
    lr->addWidget(btnArquivo, 0, 2);
    lr->addWidget(chkLogRestaurar, 1, 0);
    lr->addWidget(btnRestaurarCopia, 1, 1, 1, 2, Qt::AlignRight);
    lc->addWidget(gRestaurar);

    auto* gLog = new QGroupBox(QStringLiteral("Mensagens de Log"), corpo);
    auto* ll = new QVBoxLayout(gLog);
    MemoLog = new QPlainTextEdit(gLog);
    MemoLog->setObjectName(QStringLiteral("MemoLog"));
    MemoLog->setReadOnly(true);
    ll->addWidget(MemoLog);
    lc->addWidget(gLog, 1);

    auto* barra = new QHBoxLayout;
    barra->addStretch(1);
    btnSair = Botao(corpo, "btnSair", QStringLiteral("Sair"));
    barra->addWidget(btnSair);
    lc->addLayout(barra);
    LayoutPrincipal->addWidget(corpo, 1);

    connect(btnSair, &QPushButton::clicked, this, &QWidget::close);
    connect(btnIniciarCopia, &QPushButton::clicked, this, [this] { btnIniciarCopiaClick(); });
    connect(btnRestaurarCopia, &QPushButton::clicked, this, [this] { btnRestaurarCopiaClick(); });
    connect(btnDiretorio, &QPushButton::clicked, this, [this] {
        DefinirPastaEscolhida(EscolherPasta(this, QStringLiteral("Selecione a pasta para Backup.")));
    });
    connect(btnArquivo, &QPushButton::clicked, this, [this] {
        const QString f = AbrirArquivo(this, QStringLiteral("Abrir"), QString());
        // An empty result keeps the path already in the box.
        if (!f.isEmpty())
            EditArqBackup->setText(f);
    });
}

// Fills the boxes from the ini and the main connection each time the form is shown. The local
// service object only gets a host, enough for UsaTCPIP to tell a server's path, shown as it is,
// from a local one, which goes through CaminhoCaravo.
void TFrmBackup::FormShow()
{
    TFrmBaseHeranca::FormShow();
    EditServidor->setText(InfFile->LerCaminhoServ());
    TFirebirdServico s;
    s.Host = EditServidor->text();
    // The database in use, as its connection names it: on a server that server's own path.
    const TCrvConexao* conexao = ConexaoPrincipal();
    // The connection's path counts only when its server is the one in the box, two empty names
    // included; otherwise the path would belong to another machine, and the ini's is used.
    const bool emUso = conexao && !conexao->Params.Database.trimmed().isEmpty()
                       && conexao->Params.Server.trimmed() == EditServidor->text().trimmed();
    const QString banco = emUso ? conexao->Params.Database.trimmed() : InfFile->LerCaminhoFDB();
    EditBaseDados->setText(s.UsaTCPIP() ? banco : CaminhoCaravo(banco));
    // the copy lands on this machine in either case (a remote server sends it through its service)
    EditDiretBackup->setText(CaminhoCaravo(QStringLiteral("C:\\Caravo\\Backup\\")));
}

bool TFrmBackup::FormKeyDown(QKeyEvent* evento, QWidget*)
{
    if (evento->key() == Qt::Key_Escape) {
        close();
        return true;
    }
    return false;
}

// NomeArquivoBackup joins folder and file name with nothing between them, so the separator is
// added here, in the style the path already uses: "C:\Dados" becomes "C:\Dados\" and "/dados"
// becomes "/dados/". An empty folder stays empty.
void TFrmBackup::DefinirPastaEscolhida(const QString& pasta)
{
    QString p = pasta.trimmed();
    if (!p.isEmpty() && !p.endsWith(u'\\') && !p.endsWith(u'/'))
        p += p.contains(u'\\') ? u'\\' : u'/';
    EditDiretBackup->setText(p);
}

// The name changes once a day, so a second copy made on the same day into the same folder has the
// same name.
QString TFrmBackup::NomeArquivoBackup() const
{
    return EditDiretBackup->text() + QStringLiteral("Caravo ") + QDate::currentDate().toString(QStringLiteral("dd-MM-yyyy"))
           + QStringLiteral(".fbk");
}

// The ini is loaded first because the port and password are read from BancoDados right after. A
// port of 0 or less becomes 3050, Firebird's usual one. OnProgress holds this form, so the service
// must not outlive it; ExecutarServico keeps it as a local.
void TFrmBackup::ConfigurarServico(TFirebirdServico& s)
{
    // The server from the window, the port and password of the ini's settings.
    InfFile->CarregarINI();
    s.Host = EditServidor->text();
    s.Porta = BancoDados->Porta() > 0 ? BancoDados->Porta() : 3050;
    s.Usuario = QStringLiteral("SYSDBA");
    s.Senha = BancoDados->Senha();
    s.OnProgress = [this](const QString& linha) { Log(linha); };
}

QString TFrmBackup::Caminho(const QString& caminho, const TFirebirdServico& s) const
{
    // Files on this machine go through the Caravo root; a remote server gets its own paths.
    return s.UsaTCPIP() ? caminho : CaminhoCaravo(caminho);
}

// Pending messages are processed after each line so the log can be seen growing during a long
// operation.
void TFrmBackup::Log(const QString& linha)
{
    MemoLog->appendPlainText(linha);
    ProcessarMensagensPendentes();
}

// Runs one operation from set-up to the final message. The inner try writes a database error to
// the log box and passes it on; the outer one records whatever std::exception arrives in the error
// log and shows the general failure text. Nothing is thrown to the caller, so one that must know
// the outcome has to keep it in its own variables, as the restore does with emUso and
// m_restaurado.
void TFrmBackup::ExecutarServico(const std::function<void(TFirebirdServico&)>& operacao, const QString& linhaFinal,
                                 const QString& sucesso, const QString& contexto, const QString& falha)
{
    try {
        TFirebirdServico s;
        ConfigurarServico(s);
        MemoLog->clear();
        try {
            operacao(s);
            Log(linhaFinal);
        } catch (const EDatabaseError& e) {
            Log(QStringLiteral("Erro"));
            Log(e.Detalhe().isEmpty() ? e.Mensagem() : e.Detalhe());
            throw;
        }
        MensagemPlataforma(sucesso);
    } catch (const std::exception& e) {
        GetLogError().LogException(contexto, e, lsError);
        MensagemPlataforma(falha, TIconeDialogo::Erro);
    }
}

void TFrmBackup::btnIniciarCopiaClick()
{
    ExecutarServico(
        [this](TFirebirdServico& s) {
            // the copy is a file of this machine whatever the server is
            const QString arquivo = CaminhoCaravo(NomeArquivoBackup());
            // mkpath also succeeds when the folder already exists. The failure is thrown as
            // EDatabaseError so that its text reaches the log box as well.
            if (!QDir().mkpath(QFileInfo(arquivo).absolutePath()))
                throw EDatabaseError(QStringLiteral("Não foi possível criar a pasta %1.").arg(QFileInfo(arquivo).absolutePath()));
            if (s.UsaTCPIP()) {
                // The database path goes as typed, since it is a path of the server; only the
                // local branch below translates it.
                CopiarDoServidor(s, EditBaseDados->text(), arquivo);
                return;
            }
            s.Backup(CaminhoCaravo(EditBaseDados->text()), arquivo);
            AjustarArquivoARegra(arquivo); // written by the engine or the local server
        },
        QStringLiteral("Backup conluído com sucesso!"), QStringLiteral("Backup realizado com sucesso !"),
        QStringLiteral("Erro no backup:"), QStringLiteral("Erro no Backup ! Tente novamente"));
}

// Streams a server's database into a file of this machine, for the ordinary copy and for the
// safety copy before a restore. An exception from the service leaves before commit, so the
// unfinished data is dropped.
void TFrmBackup::CopiarDoServidor(TFirebirdServico& s, const QString& banco, const QString& arquivo)
{
    QSaveFile f(arquivo); // a copy that fails leaves no file and keeps an older one of the same name
    if (!f.open(QIODevice::WriteOnly))
        throw EDatabaseError(QStringLiteral("Não foi possível criar o arquivo %1: %2").arg(arquivo, f.errorString()));
    Log(QStringLiteral("Copiando %1 do servidor %2 para %3").arg(banco, s.Host, arquivo));
    s.BackupParaArquivo(banco, f);
    // QSaveFile remembers earlier write errors, so a disk that filled up during the copy is
    // reported here.
    if (!f.commit())
        throw EDatabaseError(QStringLiteral("Não foi possível gravar o arquivo %1: %2").arg(arquivo, f.errorString()));
}

// "In use" means by this program's own main connection; other terminals are not looked at, and a
// closed connection counts as not in use. A True result therefore also promises that
// ConexaoPrincipal() is not null, which Restaurar and RestauracaoNoServidorEmUso rely on.
bool TFrmBackup::BancoEmUso(const QString& alvo, const TFirebirdServico& s) const
{
    const TCrvConexao* principal = ConexaoPrincipal();
    if (!principal || !principal->Connected())
        return false;
    // The server's files cannot be examined from here, so host and path are compared as text,
    // apart from outer spaces.
    if (s.UsaTCPIP())
        return principal->Params.Server.trimmed() == s.Host.trimmed()
               && principal->Params.Database.trimmed() == alvo.trimmed();
    // On this machine the canonical paths are compared, so two spellings of one file, or a link to
    // it, still match.
    return principal->Params.Server.trimmed().isEmpty()
           && QFileInfo(CaminhoCaravo(principal->Params.Database)).canonicalFilePath() == QFileInfo(alvo).canonicalFilePath();
}

// Checks the right and the copy's name, asks before replacing, then restores. When the database in
// use was replaced, it closes the form and goes on to a new login.
void TFrmBackup::btnRestaurarCopiaClick()
{
    if (!ExigirDireitoAto(TAto::RestauracaoBackup))
        return;
    if (EditArqBackup->text().trimmed().isEmpty()) {
        MsgInforma(QStringLiteral("Informe o arquivo da cópia de segurança a restaurar."), QStringLiteral("Restauração"));
        EditArqBackup->setFocus();
        return;
    }
    // a database that exists is replaced, with everything written since the copy: asked first
    TFirebirdServico s;
    s.Host = EditServidor->text();
    const QString alvo = Caminho(EditBaseDados->text(), s);
    // Locally the file itself is looked for. On a server only the database in use is known to
    // exist; another one is not asked about, because RestaurarNoServidor does not allow it to be
    // replaced.
    const bool existe = s.UsaTCPIP() ? BancoEmUso(alvo, s) : QFileInfo::exists(alvo);
    if (existe
        && !ExibirConfirmacao(QStringLiteral("Substituir o banco de dados pela cópia?"),
                              QStringLiteral("O banco de dados %1 será substituído pela cópia %2.\r\n"
                                             "Tudo o que foi gravado depois da cópia será perdido.")
                                  .arg(alvo, CaminhoCaravo(EditArqBackup->text())),
                              this))
        return;
    // begun after the question, with the right and the user's standing of that moment; held
    // through the restore: a database in use is brought up to this version's schema in it
    std::optional<TAtoEmCurso> ato(IniciarAto(TAto::RestauracaoBackup));
    // False means the act was not begun, so nothing is restored. The optional lets the act be
    // ended by hand further down, before the login.
    if (!*ato)
        return;
    bool emUso = false;
    ExecutarServico(
        [this, &emUso](TFirebirdServico& s) {
            const QString alvo = Caminho(EditBaseDados->text(), s);
            // Kept in the outer variable before Restaurar runs, since the code after
            // ExecutarServico needs it even when the restore or the update throws.
            emUso = BancoEmUso(alvo, s);
            Restaurar(s, CaminhoCaravo(EditArqBackup->text()), alvo);
            if (emUso)
                AtualizarBancoRestaurado();
        },
        QStringLiteral("Restauração realizada com sucesso!"), QStringLiteral("Restauração realizada com sucesso !"),
        QStringLiteral("Erro na restauração:"), QStringLiteral("Erro na Restauração do Backup ! Tente novamente"));
    ato.reset(); // the new login is not part of the restore
    // Both are needed. A failure before Restaurar leaves emUso false, and a failed restore leaves
    // m_restaurado false, so the session goes on. If only the schema update failed, both are true
    // and the login still follows, because the data was already replaced.
    if (!emUso || !m_restaurado)
        return;
    // the program goes on with the restored data only after a new login, as at start-up
    close();
    // NovoLogin, when set, takes the place of the main form's Relogin. The zero timer lets this
    // click finish before Relogin runs, and the main form is tested again by then because it may
    // be gone.
    if (NovoLogin)
        NovoLogin();
    else if (FrmPrincipal)
        QTimer::singleShot(0, FrmPrincipal, [] {
            if (FrmPrincipal)
                FrmPrincipal->Relogin();
        });
}

// Called only when the restored database is the one in use, so the main connection exists and its
// parameters name the right database. Creating the update object runs the whole update.
void TFrmBackup::AtualizarBancoRestaurado()
{
    // the copy may come from an older version of the program: brought up to this one's schema
    // by the database's owner, as at start-up: the steps and the act list are not the terminals' login's
    TCrvConexao dono;
    dono.Params = ParametrosDoDono(ConexaoPrincipal()->Params);
    dono.Open();
    TFrmAtualizaBanco atualizacao(dono);
    // The result stays in the object, so the owner's connection is closed first, whether the
    // update went through or not.
    dono.Close();
    // Makes ExecutarServico report a failure although the restored file is already in place.
    if (!atualizacao.Resultado().Sucesso)
        throw EDatabaseError(QStringLiteral("O banco restaurado não pôde ser atualizado."), atualizacao.Resultado().Erro);
    Log(QStringLiteral("Banco de dados na versão %1").arg(atualizacao.Resultado().Versao));
}

// Puts the copy in place of alvo and sets m_restaurado once the data is really replaced; failures
// are thrown. On this machine the copy is first restored beside the live file, so a bad copy is
// found out while the old database is still untouched.
void TFrmBackup::Restaurar(TFirebirdServico& s, const QString& backup, const QString& alvo)
{
    m_restaurado = false;
    if (s.UsaTCPIP()) {
        RestaurarNoServidor(s, backup, alvo);
        m_restaurado = true;
        return;
    }
    const QString carimbo = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    // The new file sits in the target's folder, so the later rename stays on one disk. The kept
    // old database gets the same time stamp, which shows that the two belong together.
    const QString novo = alvo + QStringLiteral(".restauracao-") + carimbo;
    QFile::remove(novo);
    QDir().mkpath(QFileInfo(alvo).absolutePath());
    try {
        s.Restaurar(backup, novo);
        AjustarArquivoARegra(novo); // the engine makes a database readable by its group
    } catch (...) {
        QFile::remove(novo);
        throw;
    }
    // With no database at the target there is nothing to shut down or keep: one rename finishes
    // the job.
    if (!QFileInfo::exists(alvo)) {
        if (!QFile::rename(novo, alvo))
            throw EDatabaseError(QStringLiteral("Não foi possível gravar o banco restaurado em %1.").arg(alvo));
        m_restaurado = true;
        return;
    }

    // Swapping needs the live database free: our own connection goes for the swap and the
    // shutdown is refused while any other connection is open.
    TCrvConexao* principal = ConexaoPrincipal();
    const bool mesmoBanco = BancoEmUso(alvo, s);
    // Closed only now, after the long restore has finished, so the program is without its database
    // just for the swap.
    if (mesmoBanco)
        principal->Close();
    // Each exit below calls this, or the program would be left without its main connection after a
    // refused swap.
    auto religarPrincipal = [&] {
        if (mesmoBanco)
            principal->Open();
    };
    try {
        s.Desligar(alvo);
    } catch (const EDatabaseError& e) {
        // The live file has not been touched yet, so dropping the new one and reconnecting brings
        // back the state before the restore.
        QFile::remove(novo);
        religarPrincipal();
        throw EDatabaseError(QStringLiteral("Restauração não aplicada"),
                             QStringLiteral("O banco de dados está em uso por outra conexão. Feche o sistema nos "
                                            "outros terminais e tente novamente. (%1)")
                                 .arg(e.Detalhe().isEmpty() ? e.Mensagem() : e.Detalhe()));
    }
    const QString anterior = alvo + QStringLiteral(".anterior-") + carimbo;
    // The old database is renamed, not deleted, and stays as a way back. If the rename fails it is
    // still at alvo but shut down, so Religar must come before our own connection is opened.
    if (!QFile::rename(alvo, anterior)) {
        QFile::remove(novo);
        s.Religar(alvo);
        religarPrincipal();
        throw EDatabaseError(QStringLiteral("Não foi possível substituir o banco de dados %1.").arg(alvo));
    }
    if (!QFile::rename(novo, alvo)) {
        // The old file gets its name back first, because Religar and the main connection both look
        // for it at alvo.
        QFile::rename(anterior, alvo);
        s.Religar(alvo);
        religarPrincipal();
        throw EDatabaseError(QStringLiteral("Não foi possível substituir o banco de dados %1.").arg(alvo));
    }
    Log(QStringLiteral("O banco anterior foi guardado em %1").arg(anterior));
    // Set before reconnecting: if opening fails, the data has been replaced all the same and the
    // caller must still go to the login. Religar is not needed here, since the shutdown was
    // applied to the old file, now renamed away.
    m_restaurado = true;
    religarPrincipal();
}

// Replaces the server database this program is using. A failure ends in one of three ways: the old
// database is still there, it was lost and put back from the safety copy, or it could not be put
// back and the message says where that copy is. Each of them throws, so a normal return means the
// copy was restored.
void TFrmBackup::RestauracaoNoServidorEmUso(TFirebirdServico& s, const QString& alvo, QFile& copia)
{
    // The server's files are out of reach, so the database being replaced is first copied here:
    // if the restore fails after the server dropped it, that copy has it.
    const QString carimbo = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    const QString anterior = CaminhoCaravo(QStringLiteral("C:\\Caravo\\Backup\\")) + QStringLiteral("Caravo anterior-")
                             + carimbo + QStringLiteral(".fbk");
    QDir().mkpath(QFileInfo(anterior).absolutePath());
    // Runs before the main connection is closed: if the safety copy fails, the exception leaves
    // with nothing changed.
    CopiarDoServidor(s, alvo, anterior);
    Log(QStringLiteral("O banco anterior foi copiado para %1").arg(anterior));
    TCrvConexao* principal = ConexaoPrincipal();
    // Our own connection would count as somebody attached and block the replacement.
    principal->Close();
    try {
        // the server drops the old database only when nobody is attached to it
        s.RestaurarDeArquivo(copia, alvo, true);
    } catch (const EDatabaseError& e) {
        const QString detalhe = e.Detalhe().isEmpty() ? e.Mensagem() : e.Detalhe();
        try {
            // Opening is the test of what the failed restore left behind. If it works, the old
            // database survived, and the last message in this block is thrown.
            principal->Open();
        } catch (const EDatabaseError&) {
            // the server dropped the database and could not restore the copy: it gets its own back
            try {
                QFile volta(anterior);
                // Thrown to reach the catch just below, so an unreadable safety copy ends the same
                // way as a failed second restore.
                if (!volta.open(QIODevice::ReadOnly))
                    throw EDatabaseError(volta.errorString());
                s.RestaurarDeArquivo(volta, alvo, true);
                principal->Open();
            } catch (const EDatabaseError&) {
                // Carries the first error, kept in detalhe, rather than that of the second
                // attempt, together with the path of the safety copy.
                throw EDatabaseError(QStringLiteral("Restauração interrompida"),
                                     QStringLiteral("O banco de dados não pôde ser restaurado (%1). A cópia do banco "
                                                    "anterior está em %2.").arg(detalhe, anterior));
            }
            throw EDatabaseError(QStringLiteral("Restauração não aplicada"),
                                 QStringLiteral("A cópia não pôde ser restaurada (%1); o banco anterior foi posto de volta.")
                                     .arg(detalhe));
        }
        throw EDatabaseError(QStringLiteral("Restauração não aplicada"),
                             QStringLiteral("O banco de dados está em uso por outra conexão ou não pôde ser substituído. "
                                            "Feche o sistema nos outros terminais e tente novamente. (%1)")
                                 .arg(detalhe));
    }
    principal->Open();
}

// The copy is opened before anything else, so a missing or unreadable file stops the restore while
// the server's database and our connection are untouched.
void TFrmBackup::RestaurarNoServidor(TFirebirdServico& s, const QString& backup, const QString& alvo)
{
    QFile copia(backup);
    if (!copia.open(QIODevice::ReadOnly))
        throw EDatabaseError(QStringLiteral("Não foi possível abrir a cópia %1: %2").arg(backup, copia.errorString()));
    if (BancoEmUso(alvo, s)) {
        RestauracaoNoServidorEmUso(s, alvo, copia);
        return;
    }
    // a database the program does not use: only into a file the server does not have
    s.RestaurarDeArquivo(copia, alvo, false);
}
