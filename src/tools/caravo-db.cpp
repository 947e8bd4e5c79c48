// Installation tool for Caravo databases (not part of the program):
//   caravo-db create PATH   new database file at the current schema version
//   caravo-db version PATH  prints the schema version of a database
//   caravo-db upgrade PATH  brings a database to the current schema version and act list, as its
//                           owner (SYSDBA); PATH is a file or SERVER[/PORT]:PATH on a server, whose
//                           SYSDBA password is taken from CARAVO_FB_PASSWORD
//   caravo-db modelo DIR    the build's model database (see CMakeLists.txt)
//   caravo-db atos          what each act may write ("ATO;TABELA;OPERACAO" lines, the catalogue's;
//                           "ATO;TABELA;OPERACAO;COLUNA" for a line held to some columns)
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <exception>

#include "CaravoRoot.h"
#include "FirebirdDatabase.h"
#include "RegraArquivos.h"
#include "SqlScript.h"
#include "TabelasDosAtos.h"
#include "uAtualizaBanco.h"

namespace {

int Uso(QTextStream& err)
{
    err << "uso: caravo-db create CAMINHO | caravo-db version CAMINHO | caravo-db upgrade [SERVIDOR[/PORTA]:]CAMINHO | "
           "caravo-db modelo PASTA | caravo-db atos\n";
    return 2;
}

// The model of the current version in `pasta`: a new database built once with the program, named
// after its schema version so that a model of another version is never taken.
QString ArquivoModelo(const QString& pasta)
{
    return pasta + QStringLiteral("/caravo-modelo-%1.fdb").arg(VersaoBancoAtual());
}

// A new database is a copy of the model next to this tool when there is one: the same file the
// schema scripts build, without the engine's minutes of work on its definitions. False when there
// is none (the database is then built from the scripts).
bool CopiarModelo(const QString& arquivo)
{
    const QString modelo = ArquivoModelo(QCoreApplication::applicationDirPath());
    if (!QFileInfo::exists(modelo))
        return false;
    const QString destino = CaminhoCaravo(arquivo);
    if (QFileInfo::exists(destino))
        throw EDatabaseError(QStringLiteral("O arquivo de banco de dados \"%1\" já existe.").arg(destino));
    QDir().mkpath(QFileInfo(destino).absolutePath());
    const QString parcial = destino + QStringLiteral(".parcial");
    QFile::remove(parcial);
    if (!QFile::copy(modelo, parcial) || !QFile::rename(parcial, destino)) {
        QFile::remove(parcial);
        throw EDatabaseError(QStringLiteral("Não foi possível criar o banco de dados \"%1\".").arg(destino));
    }
    return true;
}

// "SERVER[/PORT]:PATH" names a database on a server; a bare path (or a drive letter's "C:\\...") a file.
void DefinirDestino(TCrvConexao& conexao, const QString& destino)
{
    const qsizetype doisPontos = destino.indexOf(u':');
    if (doisPontos > 1 && !destino.startsWith(u'/')) {
        const QString servidor = destino.left(doisPontos);
        const QString arquivo = destino.mid(doisPontos + 1);
        const QString host = servidor.section(u'/', 0, 0);
        const int porta = servidor.contains(u'/') ? servidor.section(u'/', 1, 1).toInt() : 0;
        conexao.Params.Definir(host, arquivo, QStringLiteral("SYSDBA"), qEnvironmentVariable("CARAVO_FB_PASSWORD"), porta);
        return;
    }
    conexao.Params.Definir(QString(), destino, QStringLiteral("SYSDBA"), QString(), 0);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    const QStringList args = app.arguments();
    if (args.size() == 2 && args[1] == QLatin1String("atos")) {
        for (const TTabelaDoAto& t : TabelasDosAtos()) {
            out << t.Ato << ';' << t.Tabela << ';' << t.Operacao << '\n';
            for (const QString& coluna : t.Colunas)
                out << t.Ato << ';' << t.Tabela << ';' << t.Operacao << ';' << coluna << '\n';
        }
        return 0;
    }
    if (args.size() != 3)
        return Uso(err);
    const QString comando = args[1];
    const QString arquivo = args[2];
    try {
        if (comando == QLatin1String("create")) {
            // the engine makes the file readable by its group: the shop's rule decides
            AplicarRegraArquivosDaLoja();
            if (!CopiarModelo(arquivo))
                CriarBancoCaravoAtual(arquivo);
            AjustarArquivoARegra(CaminhoCaravo(arquivo));
            out << "Banco de dados criado: " << arquivo << " (versão " << VersaoBancoAtual() << ")\n";
            return 0;
        }
        if (comando == QLatin1String("modelo")) {
            // built aside and renamed when whole; models of other versions go
            const QDir pasta(arquivo);
            for (const QString& velho : pasta.entryList({QStringLiteral("caravo-modelo-*.fdb*")}, QDir::Files))
                QFile::remove(pasta.filePath(velho));
            const QString modelo = ArquivoModelo(pasta.absolutePath());
            CriarBancoCaravoAtual(modelo + QStringLiteral(".parcial"));
            if (!QFile::rename(modelo + QStringLiteral(".parcial"), modelo))
                throw EDatabaseError(QStringLiteral("Não foi possível gravar o modelo \"%1\".").arg(modelo));
            out << "Modelo criado: " << modelo << "\n";
            return 0;
        }
        if (comando == QLatin1String("upgrade")) {
            TCrvConexao conexao;
            DefinirDestino(conexao, arquivo);
            conexao.Open();
            const TResultadoAtualizacao r = AtualizarBanco(conexao);
            conexao.Close();
            if (!r.Sucesso) {
                err << r.Erro << "\n";
                return 1;
            }
            out << "Banco de dados atualizado: " << arquivo << " (versão " << r.Versao << ")\n";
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
