#include <QApplication>
#include <QSqlDatabase>
#include <QThreadPool>
#include <cstdio>
#include <cstdlib>

#include <QTabWidget>

#include "App.Mensagens.h"
#include "DialogServiceWidgets.h"
#include "EncerramentoPorSinal.h"
#include "CaravoRoot.h"
#include "RegraArquivos.h"
#include "Financeiro.h"
#include "uCadNFe.h"
#include "uModuloNFe.h"
#include "uNFe.h"
#include "uNFeEntrada.h"
#include "uAdministracao.h"
#include "uAtualiza.h"
#include "uBaseCrud.h"
#include "uCadastros.h"
#include "uPrincipal.h"
#include "uPDV.h"
#include "uSplash.h"
#include "uBaseDados.h"
#include "uPDVPrint.h"
#include "Programa.h"

void RegistrarClassesDoPrograma()
{
    RegistrarFormulariosBase();
    RegistrarFormulariosAdministracao();
    RegistrarFormulariosCadastros();
    RegistrarFormulariosFinanceiro();
    RegistrarFormulariosNFe();
    RegistrarFormulariosNotaFiscal();
    RegistrarFormulariosNFeEntrada();
    RegistrarModuloNFe();
    RegistrarFormulariosPDV();
    TFrmPrincipal::VerificarAtualizacao = [] { ::VerificarAtualizacao(); };
    // vouchers of the main data module print through the text print window
    DefinirImpressoraComprovante([](const QStringList& linhas) { ImprimirRelatorioPDV(linhas); });
}

int ExecutarPrograma(QApplication& app)
{
    // every file written from here on follows the one rule (private unless a group is named)
    AplicarRegraArquivosDaLoja();
    InstalarDialogosWidgets();
    QApplication::setQuitOnLastWindowClosed(false); // the program ends only through its own exits
    RegistrarClassesDoPrograma();
    // Logout, shutdown or Ctrl+C end the program as "Sair" does, without its question (nobody
    // is there to answer it): every event loop left, screens closed, the open transaction
    // rolled back and the connection detached as the main window goes.
    InstalarEncerramentoPorSinal([](int) {
        if (FrmPrincipal)
            FrmPrincipal->EncerrarImediatamente();
    });

    CriarSplash();
    auto* principal = new TFrmPrincipal(); // runs the first half of the start-up
    // What the screens ask of the main window.
    DefinirServicosJanelaPrincipal({
        [principal](const QString& classe) {
            QWidget* aba = nullptr;
            return principal->PodeAbrirFormulario(classe, aba);
        },
        [principal] { principal->FecharAba(principal->PageControl->currentWidget()); },
        [principal] { principal->TerminarAplicacao(); },
    });
    ProcessarMensagensPendentes();
    int codigo = 0;
    if (!principal->Encerrado()) {
        principal->showMaximized(); // the second half: folders, first company, login
        if (!principal->Encerrado())
            codigo = app.exec();
    }
    if (principal->Encerrado())
        codigo = principal->CodigoSaida();
    delete principal;
    FecharSplash();
    return codigo;
}

void EncerrarProcesso(int codigo)
{
#if defined(__SANITIZE_ADDRESS__)
    // the sanitizer build keeps the whole teardown: its leak check runs at the process's exit
    Q_UNUSED(codigo);
#else
    QThreadPool::globalInstance()->waitForDone();
    // a connection left open is detached by the ordinary end, never cut
    const QStringList conexoes = QSqlDatabase::connectionNames();
    for (const QString& nome : conexoes)
        if (QSqlDatabase::database(nome, false).isOpen())
            return;
    std::fflush(nullptr);
    std::_Exit(codigo);
#endif
}
