#include "uBackup.h"

#include <QCheckBox>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>

#include "App.Mensagens.h"
#include "App.SQL.h"
#include "CaravoRoot.h"
#include "Classe.BancoDados.h"
#include "Classe.LogError.h"
#include "Classe.Sistema.h"
#include "ComportamentoTelas.h"
#include "FirebirdServicos.h"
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
        DefinirPastaEscolhida(QFileDialog::getExistingDirectory(this, QStringLiteral("Selecione a pasta para Backup."),
                                                                  PastaDialogoArquivo()));
    });
    connect(btnArquivo, &QPushButton::clicked, this, [this] {
        const QString f = QFileDialog::getOpenFileName(this, QString(), PastaDialogoArquivo());
        if (!f.isEmpty())
            EditArqBackup->setText(f);
    });
}

void TFrmBackup::FormShow()
{
    TFrmBaseHeranca::FormShow();
    EditServidor->setText(InfFile->LerCaminhoServ());
    const QString banco = QStringLiteral("C:\\Caravo\\DB\\Caravo.fdb");
    const QString pasta = QStringLiteral("C:\\Caravo\\Backup\\");
    TFirebirdServico s;
    s.Host = EditServidor->text();
    if (s.UsaTCPIP()) { // the server's own paths
        EditBaseDados->setText(banco);
        EditDiretBackup->setText(pasta);
        return;
    }
    // on this machine, the files as they are on disk: the database in use and the root's folder
    const TCrvConexao* conexao = ConexaoPrincipal();
    const bool emUso = conexao && conexao->Params.Server.trimmed().isEmpty() && !conexao->Params.Database.trimmed().isEmpty();
    EditBaseDados->setText(CaminhoCaravo(emUso ? conexao->Params.Database : banco));
    EditDiretBackup->setText(CaminhoCaravo(pasta));
}

bool TFrmBackup::FormKeyDown(QKeyEvent* evento, QWidget*)
{
    if (evento->key() == Qt::Key_Escape) {
        close();
        return true;
    }
    return false;
}

void TFrmBackup::DefinirPastaEscolhida(const QString& pasta)
{
    QString p = pasta.trimmed();
    if (!p.isEmpty() && !p.endsWith(u'\\') && !p.endsWith(u'/'))
        p += p.contains(u'\\') ? u'\\' : u'/';
    EditDiretBackup->setText(p);
}

QString TFrmBackup::NomeArquivoBackup() const
{
    return EditDiretBackup->text() + QStringLiteral("Caravo ") + QDate::currentDate().toString(QStringLiteral("dd-MM-yyyy"))
           + QStringLiteral(".fbk");
}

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

void TFrmBackup::Log(const QString& linha)
{
    MemoLog->appendPlainText(linha);
    ProcessarMensagensPendentes();
}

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
            const QString arquivo = Caminho(NomeArquivoBackup(), s);
            if (!s.UsaTCPIP())
                QDir().mkpath(QFileInfo(arquivo).absolutePath());
            s.Backup(Caminho(EditBaseDados->text(), s), arquivo);
        },
        QStringLiteral("Backup conluído com sucesso!"), QStringLiteral("Backup realizado com sucesso !"),
        QStringLiteral("Erro no backup:"), QStringLiteral("Erro no Backup ! Tente novamente"));
}

void TFrmBackup::btnRestaurarCopiaClick()
{
    // a database that exists is replaced, with everything written since the copy: asked first
    TFirebirdServico s;
    s.Host = EditServidor->text();
    const QString alvo = Caminho(EditBaseDados->text(), s);
    if (!s.UsaTCPIP() && QFileInfo::exists(alvo)
        && !ExibirConfirmacao(QStringLiteral("Substituir o banco de dados pela cópia?"),
                              QStringLiteral("O banco de dados %1 será substituído pela cópia %2.\r\n"
                                             "Tudo o que foi gravado depois da cópia será perdido.")
                                  .arg(alvo, Caminho(EditArqBackup->text(), s)),
                              this))
        return;
    ExecutarServico(
        [this](TFirebirdServico& s) {
            Restaurar(s, Caminho(EditArqBackup->text(), s), Caminho(EditBaseDados->text(), s));
        },
        QStringLiteral("Restauração realizada com sucesso!"), QStringLiteral("Restauração realizada com sucesso !"),
        QStringLiteral("Erro na restauração:"), QStringLiteral("Erro na Restauração do Backup ! Tente novamente"));
}

void TFrmBackup::Restaurar(TFirebirdServico& s, const QString& backup, const QString& alvo)
{
    if (s.UsaTCPIP()) {
        // The server's files are out of reach: it restores only into a database that does not exist.
        s.Restaurar(backup, alvo);
        return;
    }
    const QString carimbo = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    const QString novo = alvo + QStringLiteral(".restauracao-") + carimbo;
    QFile::remove(novo);
    QDir().mkpath(QFileInfo(alvo).absolutePath());
    try {
        s.Restaurar(backup, novo);
    } catch (...) {
        QFile::remove(novo);
        throw;
    }
    if (!QFileInfo::exists(alvo)) {
        if (!QFile::rename(novo, alvo))
            throw EDatabaseError(QStringLiteral("Não foi possível gravar o banco restaurado em %1.").arg(alvo));
        return;
    }

    // Swapping needs the live database free: our own connection goes for the swap and the
    // shutdown is refused while any other connection is open.
    TCrvConexao* principal = ConexaoPrincipal();
    const bool mesmoBanco = principal && principal->Connected() && principal->Params.Server.trimmed().isEmpty()
                            && QFileInfo(CaminhoCaravo(principal->Params.Database)).canonicalFilePath()
                                   == QFileInfo(alvo).canonicalFilePath();
    if (mesmoBanco)
        principal->Close();
    auto religarPrincipal = [&] {
        if (mesmoBanco)
            principal->Open();
    };
    try {
        s.Desligar(alvo);
    } catch (const EDatabaseError& e) {
        QFile::remove(novo);
        religarPrincipal();
        throw EDatabaseError(QStringLiteral("Restauração não aplicada"),
                             QStringLiteral("O banco de dados está em uso por outra conexão. Feche o sistema nos "
                                            "outros terminais e tente novamente. (%1)")
                                 .arg(e.Detalhe().isEmpty() ? e.Mensagem() : e.Detalhe()));
    }
    const QString anterior = alvo + QStringLiteral(".anterior-") + carimbo;
    if (!QFile::rename(alvo, anterior)) {
        QFile::remove(novo);
        s.Religar(alvo);
        religarPrincipal();
        throw EDatabaseError(QStringLiteral("Não foi possível substituir o banco de dados %1.").arg(alvo));
    }
    if (!QFile::rename(novo, alvo)) {
        QFile::rename(anterior, alvo);
        s.Religar(alvo);
        religarPrincipal();
        throw EDatabaseError(QStringLiteral("Não foi possível substituir o banco de dados %1.").arg(alvo));
    }
    Log(QStringLiteral("O banco anterior foi guardado em %1").arg(anterior));
    religarPrincipal();
}
