// Installation tool for Caravo databases (not part of the program):
//   caravo-db create PATH   new database file at the current schema version
//   caravo-db version PATH  prints the schema version of a database
#include <QCoreApplication>
#include <QTextStream>
#include <exception>

#include "CaravoRoot.h"
#include "FirebirdDatabase.h"
#include "RegraArquivos.h"
#include "SqlScript.h"
#include "uAtualizaBanco.h"

namespace {

int Uso(QTextStream& err)
{
    err << "uso: caravo-db create CAMINHO | caravo-db version CAMINHO\n";
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return Uso(err);
    const QString comando = args[1];
    const QString arquivo = args[2];
    try {
        if (comando == QLatin1String("create")) {
            // the engine makes the file readable by its group: the shop's rule decides
            AplicarRegraArquivosDaLoja();
            CriarBancoCaravoAtual(arquivo);
            AjustarArquivoARegra(CaminhoCaravo(arquivo));
            out << "Banco de dados criado: " << arquivo << " (versão " << VersaoBancoAtual() << ")\n";
            return 0;
        }
        if (comando == QLatin1String("version")) {
            TCrvConexao conexao;
            conexao.Params.Database = arquivo;
            conexao.Open();
            const int versao = VersaoBanco(conexao);
            conexao.Close();
            out << QStringLiteral("%1").arg(versao, 3, 10, QLatin1Char('0')) << "\n";
            return 0;
        }
        return Uso(err);
    } catch (const EDatabaseError& e) {
        err << e.Mensagem() << "\n";
        if (!e.Detalhe().isEmpty())
            err << e.Detalhe() << "\n";
    } catch (const EScriptSql& e) {
        err << e.Mensagem() << "\n";
    } catch (const std::exception& e) {
        err << QString::fromUtf8(e.what()) << "\n";
    }
    return 1;
}
