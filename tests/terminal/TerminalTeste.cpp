// One terminal of the multi-terminal tests: a separate process that takes
// NFC-e numbers or sells one product through a Firebird server, with no
// retry of its own, and prints what it got (one number or line per row).
// `espera` holds a change of the company's NFC-e counter uncommitted and waits for
// SIGTERM/SIGINT; then it rolls that back and adds COUNT to the counter on the same
// connection, so the caller sees the connection outlived the signal (an empty SERVER
// opens the file embedded).
//
//   caravo-terminal-teste numeros|estoque|espera SERVER PORT PASSWORD DATABASE COUNT TERMINAL
#include <QCoreApplication>
#include <cstdio>

#include "App.SQL.h"
#include "Classe.Sistema.h"
#include "EncerramentoPorSinal.h"
#include "MarcaAto.h"
#include "support/CensoAtos.h"

int main(int argc, char** argv)
{
    BloquearSinaisEncerramento(); // as the program does
    QCoreApplication app(argc, argv);
    InstalarCensoAtos(); // a test build: the census reaches the other terminals too
    const QStringList a = app.arguments();
    if (a.size() != 8) {
        std::fprintf(stderr, "uso: %s numeros|estoque|espera SERVIDOR PORTA SENHA BANCO QUANTIDADE TERMINAL\n", argv[0]);
        return 2;
    }
    const QString operacao = a[1];
    const int quantidade = a[6].toInt();
    const int terminal = a[7].toInt();
    try {
        CriarObjetosGlobais();
        TCrvConexao c;
        c.Params.Definir(a[2], a[5], QStringLiteral("SYSDBA"), a[4], a[3].toInt());
        // installed before the attach, as the program does: the attach must not take it over
        if (operacao == u"espera")
            InstalarEncerramentoPorSinal([](int) { QCoreApplication::exit(0); });
        c.Open();
        ConexaoGlobal = &c;
        Sistema->SetEmpresa(1);
        // each terminal works inside the act its sale screen would hold, on its own sale
        const bool estoque = operacao == u"estoque";
        const TMarcaAto ato(c, estoque ? QStringLiteral("VendaBalcao") : QStringLiteral("EmissaoNFCe"), 1, 1,
                            estoque ? std::optional<qint64>(1000 + terminal) : std::nullopt);
        if (operacao == u"espera") {
            c.StartTransaction();
            c.ExecSQL(QStringLiteral("UPDATE CONFIG_EMPRESAS SET NFCE_SEQUENCIA = 999999 WHERE EMPRESA = 1"));
            std::printf("pronto\n");
            std::fflush(stdout);
            app.exec();
            c.Rollback();
            c.ExecSQL(QStringLiteral("UPDATE CONFIG_EMPRESAS SET NFCE_SEQUENCIA = NFCE_SEQUENCIA + :N WHERE EMPRESA = 1"),
                      {{QStringLiteral("N"), quantidade}});
            c.Close();
        } else if (operacao == u"numeros") {
            for (int i = 0; i < quantidade; ++i)
                std::printf("%d\n", ProximaSequenciaNFCe(&c));
        } else {
            TQueryPtr produto = CriarQuery();
            produto->SetSQL(QStringLiteral("SELECT * FROM CAD_PRODUTOS WHERE CODIGO = 1"));
            produto->Open();
            // sale = 1000 + terminal, item i: quantity 1 + (i mod 3)
            for (int i = 1; i <= quantidade; ++i) {
                InserirItemVenda(1, 1000 + terminal, i, Currency(1 + i % 3), *produto, Currency(), Currency(), true);
                std::printf("%d\n", 1 + i % 3);
            }
        }
        CriarObjetosGlobais();
    } catch (const EDatabaseError& e) {
        std::fprintf(stderr, "%s | %s\n", qPrintable(e.Mensagem()), qPrintable(e.Detalhe()));
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
