/*
 * Fetches a small text file from the update server, compares the version on its first line with
 * the program's own and, if that one is newer and the user agrees, starts the separate updater and
 * asks the application to end. VerificarAtualizacao drives the sequence: BaixarArquivo puts the
 * answer in a temporary file, which is read, deleted and checked before VersaoMaisNova sees it. A
 * failed download or a malformed version leaves its text in g_ultimaFalha, shared state that
 * TFrmAtualiza reads when it is built. The window therefore shows a failure only if the check ran
 * before it was created.
 */
#include "uAtualiza.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>

#include "CaravoRoot.h"
#include "Classe.LogError.h"
#include "CrvConsultaWeb.h"
#include "uAdministracao.h"

// Replaceable at run time; an emptied function is tolerated, because the caller tests it before
// the call.
std::function<void()> PedirEncerramentoAplicacao = [] { QCoreApplication::quit(); };

namespace {
constexpr int kTempoLimiteMs = 15000;
QString g_ultimaFalha;

// A check that could not be made is nobody's work to stop: the log keeps it, and the
// "Atualizações" window shows it when someone looks there.
void FalhaDaVerificacao(const QString& texto)
{
    // One text is kept, so a later failure replaces the earlier one.
    g_ultimaFalha = texto;
    GetLogError().Log(texto, lsWarning);
}
}

QString UltimaFalhaAtualizacao() { return g_ultimaFalha; }

// Keep it to dotted numbers: VersaoMaisNova would read a part such as "0b" as 0.
QString VersaoAtual() { return QStringLiteral("1.0.0"); }

// Parts are compared as numbers from the left and the first difference decides: "1.10.0" beats
// "1.9.9" because 10 > 9, where a text comparison would say otherwise. Equal versions give false,
// and so does a shorter first one, such as "1.0" against "1.0.0".
bool VersaoMaisNova(const QString& primeira, const QString& segunda)
{
    const QStringList a = primeira.split(u'.');
    const QStringList b = segunda.split(u'.');
    for (int i = 0; i < a.size(); ++i) {
        if (i >= b.size())
            return true;
        const int x = a[i].toInt(); // not a number: 0
        const int y = b[i].toInt();
        if (x > y)
            return true;
        if (x < y)
            return false;
    }
    return false;
}

QString URLArquivoVersao()
{
    return URLConfigurada(QStringLiteral("Atualizacao"), QStringLiteral("https://atualizacao.caravo.com.br/Updater/versao.txt"));
}

// The name is appended without a separator, so PastaExecutavel has to end in one;
// CaminhoAtualizador relies on the same.
QString ArquivoVersaoTemporario() { return PastaExecutavel() + QStringLiteral("versao_temp.txt"); }

QString CaminhoAtualizador() { return PastaExecutavel() + QStringLiteral("Updater"); }

bool BaixarArquivo(const QString& URL, const QString& Arquivo)
{
    // The old file goes first, so that even the early return for a refused address cannot leave a
    // previous download to be taken for a new one.
    QFile::remove(Arquivo);
    if (!URL.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
        GetLogError().Log(QStringLiteral("Endereço de atualização sem HTTPS recusado: %1").arg(URL), lsWarning);
        return false;
    }
    const QString ca = URLConfigurada(QStringLiteral("AtualizacaoCA"), QString());
    const TRespostaWeb r = ConsultarWeb(URL, kTempoLimiteMs, ca);
    // Only status 200 counts: a 404 page also arrives over a working connection, and its body must
    // not be saved as the version file.
    if (!r.Conectou || r.Status != 200) {
        GetLogError().Log(QStringLiteral("Download de %1 falhou: %2").arg(URL, r.Conectou ? QString::number(r.Status) : r.Erro),
                          lsWarning);
        QFile::remove(Arquivo);
        return false;
    }
    QFile f(Arquivo);
    // A short write counts as failure too; the file is closed before the removal because some
    // platforms refuse to delete an open one.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(r.Corpo) != r.Corpo.size()) {
        f.close();
        QFile::remove(Arquivo);
        return false;
    }
    return true;
}

void VerificarAtualizacao()
{
    // Cleared first, so a failure from an earlier check does not outlive a later one that works.
    g_ultimaFalha.clear();
    const QString temporario = ArquivoVersaoTemporario();
    if (!BaixarArquivo(URLArquivoVersao(), temporario)) {
        QFile::remove(temporario);
        FalhaDaVerificacao(QStringLiteral("Erro ao verificar atualizações. Verifique sua conexão."));
        return;
    }
    QStringList linhas;
    {
        QFile f(temporario);
        if (f.open(QIODevice::ReadOnly))
            linhas = QString::fromUtf8(f.readAll()).split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    }
    // The block above has already closed the file by destroying its QFile, so it can be deleted
    // here.
    QFile::remove(temporario);
    // An empty file still splits into one empty line, and an unopened one leaves the list empty;
    // both stop here, before linhas[0] is read.
    if (linhas.size() < 2) {
        GetLogError().Log(QStringLiteral("Arquivo de versão sem a segunda linha."), lsWarning);
        return;
    }
    const QString nova = linhas[0].trimmed();
    // Nine digits a part keep each number within an int (999999999 fits), since toInt would turn
    // an overflow into 0 and spoil the comparison.
    static const QRegularExpression formato(QStringLiteral("^\\d{1,9}(\\.\\d{1,9})*$"));
    if (!formato.match(nova).hasMatch()) {
        GetLogError().Log(QStringLiteral("Arquivo de versão inválido: \"%1\"").arg(nova.left(80)), lsWarning);
        FalhaDaVerificacao(QStringLiteral("Erro ao verificar atualizações. Arquivo de versão inválido."));
        return;
    }
    if (!VersaoMaisNova(nova, VersaoAtual())) {
        MensagemPlataforma(QStringLiteral("Você já tem a versão mais recente!"));
        return;
    }
    const QString texto = QStringLiteral("Nova versão disponível!\r\nVersão atual: ") + VersaoAtual()
                          + QStringLiteral("\r\nNova versão: ") + nova + QStringLiteral("\r\n\r\nDeseja atualizar agora?");
    TDialogo d;
    d.Tipo = TTipoDialogo::Pergunta;
    d.Titulo = QStringLiteral("Atualização");
    d.Texto = texto;
    d.Icone = TIconeDialogo::Pergunta;
    d.Botoes = {TBotaoDialogo::Sim, TBotaoDialogo::Nao};
    // The on-screen box gets a copy with plain "\n" breaks, while `d` itself keeps "\r\n".
    const TRespostaDialogo r = TDialogService::Executar(d, [&d, &texto] {
        TDialogo tela = d;
        tela.Texto = QString(texto).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        return TDialogService::CaixaMensagem(tela);
    });
    if (r.Botao != TBotaoDialogo::Sim)
        return;
    const QString atualizador = CaminhoAtualizador();
    // Started detached, the updater outlives this process; if it cannot start, the return below
    // keeps the program open.
    if (!QFileInfo(atualizador).isExecutable() || !QProcess::startDetached(atualizador, {}, PastaExecutavel())) {
        GetLogError().Log(QStringLiteral("Não foi possível iniciar o atualizador %1").arg(atualizador), lsError);
        MensagemPlataforma(QStringLiteral("Não foi possível iniciar o atualizador."), TIconeDialogo::Erro);
        return;
    }
    if (PedirEncerramentoAplicacao)
        PedirEncerramentoAplicacao();
}

TFrmAtualiza::TFrmAtualiza(QWidget* parent) : TFrmBaseHeranca(parent)
{
    PrepararJanela(this, QStringLiteral("Atualizador Automático"), Qt::Dialog | Qt::CustomizeWindowHint);
    setFixedSize(650, 275);
    // Qt's parent ownership frees these widgets with the window; the nested layouts get their
    // owner when added to another layout.
    auto* corpo = new QWidget(this);
    auto* l = new QVBoxLayout(corpo);
    Imagem = new QLabel(QStringLiteral("⟳"), corpo);
    Imagem->setObjectName(QStringLiteral("Imagem"));
    QFont f = Imagem->font();
    f.setPixelSize(40);
    Imagem->setFont(f);
    lblBaixando = new QLabel(QStringLiteral("Baixando..."), corpo);
    lblBaixando->setObjectName(QStringLiteral("lblBaixando"));
    lblStatus = new QLabel(QStringLiteral("Status"), corpo);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    ProgressBar1 = new QProgressBar(corpo);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    btnBaixar = new QPushButton(QStringLiteral("Baixar Atualizações"), corpo);
    btnBaixar->setObjectName(QStringLiteral("btnBaixar"));
    btnAtualizarDepois = new QPushButton(QStringLiteral("Atualizar Depois"), corpo);
    btnAtualizarDepois->setObjectName(QStringLiteral("btnAtualizarDepois"));
    auto* topo = new QHBoxLayout;
    topo->addWidget(Imagem);
    auto* textos = new QVBoxLayout;
    textos->addWidget(lblBaixando);
    textos->addWidget(lblStatus);
    topo->addLayout(textos, 1);
    l->addLayout(topo);
    l->addWidget(ProgressBar1);
    auto* botoes = new QHBoxLayout;
    botoes->addStretch(1);
    botoes->addWidget(btnBaixar);
    botoes->addWidget(btnAtualizarDepois);
    l->addLayout(botoes);
    LayoutPrincipal->addWidget(corpo, 1);
    connect(btnAtualizarDepois, &QPushButton::clicked, this, &QWidget::close);
    // the start's check that failed is told here, once someone looks for updates
    if (!UltimaFalhaAtualizacao().isEmpty())
        lblStatus->setText(UltimaFalhaAtualizacao());
}
