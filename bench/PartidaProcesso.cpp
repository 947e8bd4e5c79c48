// The program's start and exit as a person sees them, each a process of its own on an embedded
// database under a fresh root (every outside address a closed loopback port):
//   primeira  the first start from an empty home: the database created as the installation script
//             does it ("caravo-db create"), then the program until the company form shows;
//   comum     an ordinary start (the database and its company there) until the login shows;
//   sair      logged in, the home screen up for a moment, "Sair" clicked and confirmed, until the
//             process is gone;
//   sair_dia  the same after a person's day: the counter, every screen of the menu that opens in a
//             tab (the ones a shop keeps at hand, the NF-e list among them, left open at the exit),
//             the receivables report, the register closed through its window and the dashboard.
// Prints the median and the worst of each, in ms. Goals: 3000, 1000, 500 and 500.
// With a DISPLAY (an X server, Xvfb included) the program draws on it as on a shop's computer;
// without one, offscreen:
//
//   xvfb-run -a -s "-screen 0 1366x768x24" build/bench/bench_partida [VEZES]   (default 5)

#include <QApplication>
#include <QDir>
#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <chrono>
#include <cstdio>
#include <vector>

#include "CaravoRoot.h"
#include "EncerramentoPorSinal.h"
#include "FirebirdDatabase.h"
#include "Fumaca.h"
#include "IniFile.h"
#include "Programa.h"
#include "SemDialogos.h"
#include "support/TempDatabase.h"
#include "uCadastroEmpresa.h"
#include "uLogin.h"
#include "uBaseDados.h"
#include "uCaixa.h"
#include "uPrincipal.h"
#include "Classe.Sistema.h"
#include "Classe.Usuario.h"
#include "App.SQL.h"
#include "CrvQuery.h"
#include "support/TelaTeste.h"

namespace {

qint64 Agora()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void Marcar()
{
    std::printf("T %lld\n", static_cast<long long>(Agora()));
    std::fflush(stdout);
}

// --- the program (child process) ------------------------------------------------------------

// A window shown modally closed as soon as it is up (a person glancing at it), while `f` runs.
void ComJanelaFechada(const std::function<void()>& f)
{
    QTimer fechar;
    fechar.setInterval(200);
    QObject::connect(&fechar, &QTimer::timeout, [] {
        if (QWidget* w = QApplication::activeModalWidget())
            w->close();
    });
    fechar.start();
    f();
}

// The screens a shop keeps at hand through the day: still open when the person leaves.
bool FicaAberta(const QString& classe)
{
    static const QStringList abertas = {QStringLiteral("TFrmNotaFiscal"), QStringLiteral("TFrmConsultaNFCe"),
                                        QStringLiteral("TFrmClientes"),   QStringLiteral("TFrmProdutos"),
                                        QStringLiteral("TFrmContaReceber"), QStringLiteral("TFrmDemonstrativos"),
                                        QStringLiteral("TFrmCaixa")};
    return abertas.contains(classe);
}

// The day's register, opened on this terminal for the logged user (the morning's opening is not
// what is timed), closed by the person through the cash screen: "Fecha Caixa", "Salvar", the slip.
void FecharCaixaDoDia(TFrmPrincipal* p)
{
    caravo::test::ExecComoDono(*ConexaoPrincipal(),
                               QStringLiteral("INSERT INTO CAIXA (EMPRESA, ID_USUARIO, NOME_TERMINAL, DATA_ABRE_CAIXA, STATUS, "
                                              "VLR_ABRE_CAIXA) VALUES (:E, :U, :T, CURRENT_TIMESTAMP, 'ABERTO', 0)"),
                               {{QStringLiteral("E"), Sistema->Empresa()},
                                {QStringLiteral("U"), Usuario->ID()},
                                {QStringLiteral("T"), BaseDados->NomeTerminal}});
    p->AbrirFormulario(QStringLiteral("TFrmCaixa"), QStringLiteral("Formulário de Caixa"));
    QCoreApplication::processEvents();
    auto* aba = qobject_cast<TAbaFormulario*>(p->PageControl->currentWidget());
    auto* caixa = aba ? qobject_cast<TFrmCaixa*>(aba->Formulario()) : nullptr;
    if (!caixa) {
        std::fprintf(stderr, "a tela do caixa não abriu\n");
        std::_Exit(4);
    }
    caixa->btnAtualizar->click();
    QCoreApplication::processEvents();
    const QVariant aberto = caravo::test::ValorConsulta(*ConexaoPrincipal(),
                                          QStringLiteral("SELECT MAX(ID) FROM CAIXA WHERE STATUS = 'ABERTO'"));
    caixa->LbCaixa->setCurrentIndex(caixa->LbCaixa->findData(aberto));
    // the closing window saved as the person does; the slip glanced at and closed. The click is
    // queued: "Salvar" opens the slip in a loop of its own, and a timer never fires again inside
    // its own slot.
    QTimer vigia;
    vigia.setInterval(100);
    QObject::connect(&vigia, &QTimer::timeout, [] {
        QWidget* w = QApplication::activeModalWidget();
        if (auto* fechar = qobject_cast<TFrmFecharCaixa*>(w)) {
            if (!fechar->property("salvando").toBool()) {
                fechar->setProperty("salvando", true);
                QMetaObject::invokeMethod(fechar->btnSalvar, &QPushButton::click, Qt::QueuedConnection);
            }
        } else if (w) {
            w->close();
        }
    });
    vigia.start();
    caixa->btnFechaCaixa->click();
    vigia.stop();
    if (caravo::test::ValorConsulta(*ConexaoPrincipal(), QStringLiteral("SELECT STATUS FROM CAIXA WHERE ID = :ID"),
                      {{QStringLiteral("ID"), aberto}})
            .toString()
        != u"FECHADO") {
        std::fprintf(stderr, "o caixa do dia não fechou\n");
        std::_Exit(4);
    }
}

// A person's day before leaving: the counter; every screen of the menu that opens in a tab, those
// a shop keeps at hand left open (the NF-e and NFC-e lists, customers, products, receivables, the
// statements, cash), the others closed; the receivables report; the register closed; and the
// dashboard refreshed at the end ("Início").
void DiaDeTrabalho()
{
    TFrmPrincipal* p = FrmPrincipal;
    ComJanelaFechada([p] { p->AbrirPDV(); });
    for (const TEntradaMenu& e : EntradasMenu()) {
        if (e.Modo != TModoAbertura::Aba || e.Classe.isEmpty() || e.Classe == u"TFrmDashboard"
            || e.Classe == u"TFrmCaixa")
            continue;
        p->AbrirFormulario(e.Classe, e.NomeTela);
        QCoreApplication::processEvents();
        if (!FicaAberta(e.Classe))
            p->FecharAba(p->PageControl->currentWidget());
        QCoreApplication::processEvents();
    }
    ComJanelaFechada([p] {
        p->AbrirFormularioModal(QStringLiteral("TFrmRelCtaReceber"), QStringLiteral("Relatório de Contas a Receber"));
    });
    FecharCaixaDoDia(p);
    p->findChild<QPushButton*>(QStringLiteral("btnInicio"))->click();
    QCoreApplication::processEvents();
}

// Runs the program as its executable does, a timer playing the person: "empresa" and "login"
// end the process once their window shows; "sair" logs in and leaves through "Sair"; "dia" does a
// day's work first.
int Programa(int argc, char** argv, const QString& alvo)
{
    BloquearSinaisEncerramento();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    auto* vigia = new QTimer(&app);
    vigia->setInterval(1);
    bool entrou = false;
    QObject::connect(vigia, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (alvo == u"empresa" && qobject_cast<TFrmCadEmpresa*>(modal)) {
            Marcar();
            std::_Exit(0);
        }
        if (auto* login = qobject_cast<TFrmAcesso*>(modal)) {
            if (alvo == u"login") {
                Marcar();
                std::_Exit(0);
            }
            if (!entrou) {
                entrou = true;
                login->EditUsuario->insert(UsuarioMaster());
                login->EditSenha->insert(SenhaMaster());
                login->btnConfirma->click();
            }
            return;
        }
        if ((alvo == u"sair" || alvo == u"dia") && LoginEfetuado && FrmPrincipal && FrmPrincipal->isVisible() && !modal) {
            vigia->stop();
            if (alvo == u"dia")
                DiaDeTrabalho();
            // a person looks at the home screen for a moment (its browser engine up) before leaving
            QTimer::singleShot(1500, [] {
                caravo::bench::RecusarDialogos({{QStringLiteral("Deseja sair do sistema?"), TBotaoDialogo::Sim}});
                Marcar();
                FrmPrincipal->findChild<QPushButton*>(QStringLiteral("btnSair"))->click();
            });
        }
    });
    vigia->start();
    const int codigo = ExecutarPrograma(app);
    EncerrarProcesso(codigo);
    return codigo;
}

// --- the runs (parent) ------------------------------------------------------------------------

quint16 PortaFechada()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    const quint16 p = s.serverPort();
    s.close();
    return p;
}

// A new root as the installation leaves it: folders, and the settings pointing every outside
// address at a closed loopback port.
QString NovaRaiz(QTemporaryDir& pasta)
{
    const QString raiz = pasta.path() + QStringLiteral("/Caravo");
    for (const char* p : {"Binarios", "DB", "Schemas/NFe", "Schemas/NFCom"})
        QDir(raiz).mkpath(QString::fromLatin1(p));
    const QString fechada = QStringLiteral("https://127.0.0.1:%1/").arg(PortaFechada());
    TIniFile ini(raiz + QStringLiteral("/Binarios/Caravo.ini"));
    ini.WriteString(QStringLiteral("CONSULTAS"), QStringLiteral("URLCEP"), fechada);
    ini.WriteString(QStringLiteral("CONSULTAS"), QStringLiteral("URLCNPJ"), fechada);
    ini.WriteString(QStringLiteral("CONSULTAS"), QStringLiteral("Atualizacao"), fechada + QStringLiteral("versao.txt"));
    return raiz;
}

QProcessEnvironment Ambiente(const QString& raiz)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("CARAVO_HOME"), raiz);
    // the display the bench was given (X11 under Xvfb) is the one a shop's computer has
    if (env.value(QStringLiteral("DISPLAY")).isEmpty())
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    else
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("CARAVO_INTERNET_HOST"), QStringLiteral("127.0.0.1"));
    env.insert(QStringLiteral("CARAVO_INTERNET_PORTA"), QString::number(PortaFechada()));
    return env;
}

bool CriarBanco(const QString& raiz)
{
    QProcess criar;
    criar.setProcessEnvironment(Ambiente(raiz));
    criar.start(QStringLiteral(CARAVO_DB_TOOL), {QStringLiteral("create"), raiz + QStringLiteral("/DB/caravo.fdb")});
    if (!criar.waitForFinished(300000) || criar.exitCode() != 0) {
        std::fprintf(stderr, "caravo-db: %s\n", criar.readAllStandardError().constData());
        return false;
    }
    // the installation tool makes the shop's database: set-ups are marked as the tests mark theirs
    caravo::test::ConcederPapelDeTeste(raiz + QStringLiteral("/DB/caravo.fdb"));
    return true;
}

// The program on `raiz` up to `alvo`: the child's mark (µs, steady clock) and its end.
struct TExecucao
{
    qint64 marca = 0, fim = 0;
    bool ok = false;
};

TExecucao Executar(const QString& raiz, const QString& alvo)
{
    TExecucao r;
    QProcess p;
    p.setProcessEnvironment(Ambiente(raiz));
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--programa"), alvo});
    const bool terminou = p.waitForFinished(600000); // a day on a busy machine takes minutes
    r.fim = Agora();
    const QByteArray saida = p.readAllStandardOutput();
    const int i = saida.indexOf("T ");
    if (!terminou || i < 0) {
        std::fprintf(stderr, "programa (%s) sem marca: %s\n", qPrintable(alvo), p.readAllStandardError().constData());
        if (!terminou)
            p.kill();
        return r;
    }
    r.marca = saida.mid(i + 2, saida.indexOf('\n', i) - i - 2).toLongLong();
    r.ok = true;
    return r;
}

void Imprimir(const char* nome, std::vector<double> ms, double meta)
{
    if (ms.empty()) {
        std::printf("%-9s %10s\n", nome, "FALHOU");
        return;
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%-9s %10.0f %10.0f %10.0f %8zu\n", nome, ms[ms.size() / 2], ms.back(), meta, ms.size());
    std::fflush(stdout);
}

int Principal(int vezes)
{
    std::vector<double> primeira, comum, sair, dia;
    for (int i = 0; i < vezes; ++i) {
        QTemporaryDir pasta;
        const QString raiz = NovaRaiz(pasta);
        const qint64 inicio = Agora();
        if (!CriarBanco(raiz))
            return 1;
        const TExecucao e = Executar(raiz, QStringLiteral("empresa"));
        if (e.ok)
            primeira.push_back((e.marca - inicio) / 1000.0);
    }
    // one root with its company for the ordinary starts and the exits
    QTemporaryDir pasta;
    const QString raiz = NovaRaiz(pasta);
    if (!CriarBanco(raiz))
        return 1;
    {
        DefinirRaizCaravo(raiz);
        TCrvConexao c;
        c.Params.Database = raiz + QStringLiteral("/DB/caravo.fdb");
        c.Open();
        caravo::test::ExecComoDono(c, QStringLiteral("INSERT INTO CONFIG_EMPRESAS (RAZAO_SOCIAL, END_CIDADE) VALUES ('Loja', 'Campinas')"));
        c.Close();
    }
    if (!caravo::bench::Fumaca())
        Executar(raiz, QStringLiteral("sair")); // the first login's once-only work out of the figures
    // the smoke run: the day alone (its login and exit are those of the others)
    const bool todas = !caravo::bench::Fumaca();
    for (int i = 0; i < vezes; ++i) {
        const qint64 inicio = Agora();
        const TExecucao e = todas ? Executar(raiz, QStringLiteral("login")) : TExecucao();
        if (e.ok)
            comum.push_back((e.marca - inicio) / 1000.0);
        const TExecucao s = todas ? Executar(raiz, QStringLiteral("sair")) : TExecucao();
        if (s.ok)
            sair.push_back((s.fim - s.marca) / 1000.0);
        const TExecucao d = Executar(raiz, QStringLiteral("dia"));
        if (d.ok)
            dia.push_back((d.fim - d.marca) / 1000.0);
    }
    std::printf("%-9s %10s %10s %10s %8s\n", "ms", "mediana", "pior", "meta", "vezes");
    Imprimir("primeira", primeira, 3000);
    if (todas) {
        Imprimir("comum", comum, 1000);
        Imprimir("sair", sair, 500);
    }
    Imprimir("sair_dia", dia, 500);
    return primeira.empty() || (todas && (comum.empty() || sair.empty())) || dia.empty() ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && QByteArray(argv[1]) == "--programa")
        return Programa(argc, argv, QString::fromLatin1(argv[2]));
    QCoreApplication app(argc, argv);
    return Principal(argc > 1 ? std::max(1, atoi(argv[1])) : 5);
}
