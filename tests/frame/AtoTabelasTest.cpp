// The database knows which act may write which table and how: the list the catalogue declares is
// the one the guards read, a write the list does not name is refused like a write outside any act,
// a nested act is checked in its own right, and the census of the test suite stays inside the list.

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "CatalogoAtos.h"
#include "TabelasDosAtos.h"
#include "CensoAtos.h"
#include "MarcaAto.h"
#include "uBaseDados.h"
#include "support/TempDatabase.h"

namespace {

using caravo::test::ExecComoDono;
using caravo::test::TesteComBaseDados;
using caravo::test::ValorSql;

TCrvConexao& Con() { return BaseDados->DBConexao; }

QString Recusa(TCrvConexao& c, const QString& sql)
{
    try {
        c.ExecSQL(sql);
    } catch (const EDatabaseError& e) {
        return e.Mensagem();
    }
    return {};
}

QString Linha(const QString& ato, const QString& tabela, QChar operacao)
{
    return ato + u';' + tabela + u';' + operacao;
}

QSet<QString> ListaDeclarada()
{
    QSet<QString> lista;
    for (const TTabelaDoAto& t : TabelasDosAtos())
        lista.insert(Linha(t.Ato, t.Tabela, QLatin1Char(t.Operacao)));
    return lista;
}

QStringList Consulta(const QString& sql)
{
    QStringList linhas;
    QSqlQuery q(Con().Database());
    EXPECT_TRUE(q.exec(sql)) << sql.toStdString();
    while (q.next()) {
        QStringList campos;
        for (int i = 0; i < q.record().count(); ++i)
            campos << q.value(i).toString().trimmed();
        linhas << campos.join(u';');
    }
    return linhas;
}

class AtoTabelasTest : public TesteComBaseDados
{
protected:
    // a census run records instead of refusing: the refusals cannot be seen then, and their
    // writes would go into the census as if a road made them
    void SetUp() override
    {
        if (!ArquivoCensoAtos().isEmpty())
            GTEST_SKIP() << "censo de atos em curso";
    }

    static void SetUpTestSuite()
    {
        TesteComBaseDados::SetUpTestSuite();
        ExecComoDono("UPDATE OR INSERT INTO CONFIG_EMPRESAS (EMPRESA, RAZAO_SOCIAL, NFCE_SEQUENCIA) VALUES (1, 'Loja 1', 77) MATCHING (EMPRESA)");
        ExecComoDono("INSERT INTO VENDAS (CODIGO, EMPRESA, NFE_DANFEIMPRESSA) VALUES (901, 1, 'NAO')");
    }
};

TEST_F(AtoTabelasTest, OBancoLeAListaQueOCatalogoDeclara)
{
    const QStringList noBanco = Consulta("SELECT ATO, TABELA, OPERACAO FROM ATO_TABELAS");
    EXPECT_EQ(QSet<QString>(noBanco.cbegin(), noBanco.cend()), ListaDeclarada());
    EXPECT_FALSE(noBanco.isEmpty());

    // every name is an act the program marks: catalogued, without a right, or a register's save
    QSet<QString> nomes;
    for (const TAtoCatalogo& a : CatalogoAtos())
        nomes.insert(QString::fromLatin1(a.Codigo));
    for (const TAtoSemDireito& a : CatalogoAtosSemDireito())
        nomes.insert(QString::fromLatin1(a.Nome));
    const QRegularExpression cadastro(QStringLiteral("^Cadastro TFrm\\w+ (Incluir|Editar|Excluir)$"));
    for (const TTabelaDoAto& t : TabelasDosAtos()) {
        EXPECT_TRUE(nomes.contains(t.Ato) || cadastro.match(t.Ato).hasMatch()) << t.Ato.toStdString();
        EXPECT_TRUE(t.Operacao == 'I' || t.Operacao == 'U' || t.Operacao == 'D') << t.Ato.toStdString();
    }

    // every table guarded by act is guarded by the list too (a new guarded table needs both)
    const QStringList semLista = Consulta(
        "SELECT DISTINCT TRIM(T.RDB$RELATION_NAME) FROM RDB$TRIGGERS T "
        "WHERE T.RDB$TRIGGER_SOURCE CONTAINING 'PR_CONFERIR_ATO(' AND NOT EXISTS (SELECT 1 FROM RDB$TRIGGERS L "
        "WHERE L.RDB$RELATION_NAME = T.RDB$RELATION_NAME AND L.RDB$TRIGGER_SOURCE CONTAINING 'PR_CONFERIR_ATO_TABELA')");
    EXPECT_TRUE(semLista.isEmpty()) << semLista.join(u' ').toStdString();

    // the list is the schema update's: no act rewrites it
    const TMarcaAto ato(Con(), QStringLiteral("EmissaoNFCe"), 1, 1);
    const QString m = Recusa(Con(), "DELETE FROM ATO_TABELAS");
    EXPECT_TRUE(m.contains(QStringLiteral("só é escrita pela atualização do banco"))) << m.toStdString();
}

TEST_F(AtoTabelasTest, UmAtoSoGravaAsTabelasEAsOperacoesDaSuaLista)
{
    struct Caso
    {
        const char* ato;
        const char* escrita;
        const char* recusa; // empty: the list lets it through
    };
    const Caso casos[] = {
        // the reprint marks a sale's DANFC-e as printed, and nothing of the numbering
        {"ImpressaoDANFCe", "UPDATE VENDAS SET NFE_DANFEIMPRESSA = 'SIM' WHERE CODIGO = 901", ""},
        {"ImpressaoDANFCe", "UPDATE CONFIG_EMPRESAS SET NFCE_SEQUENCIA = 5 WHERE EMPRESA = 1",
         "a operação ImpressaoDANFCe não altera registros de CONFIG_EMPRESAS"},
        {"ImpressaoDANFCe", "DELETE FROM VENDAS WHERE CODIGO = 901", "a operação ImpressaoDANFCe não exclui registros de VENDAS"},
        // a register's save writes its own tables only
        {"Cadastro TFrmClientes Editar", "INSERT INTO FIN_CTARECEBER (EMPRESA, CLIENTE, VALOR, QUITADO) VALUES (1, 1, 5000, 'NAO')",
         "a operação Cadastro TFrmClientes Editar não inclui registros em FIN_CTARECEBER"},
        {"Cadastro TFrmClientes Editar", "UPDATE CAD_USUARIO SET ATIVO = 'NAO' WHERE CODIGO = 1",
         "a operação Cadastro TFrmClientes Editar não altera registros de CAD_USUARIO"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.escrita);
        const TMarcaAto ato(Con(), QString::fromUtf8(c.ato), 1, 1);
        const QString m = Recusa(Con(), QString::fromUtf8(c.escrita));
        if (*c.recusa == 0)
            EXPECT_TRUE(m.isEmpty()) << m.toStdString();
        else
            EXPECT_TRUE(m.startsWith(QStringLiteral("Gravação recusada: %1. Nada foi feito.").arg(QString::fromUtf8(c.recusa))))
                << m.toStdString();
    }
    EXPECT_EQ(ValorSql("SELECT NFCE_SEQUENCIA FROM CONFIG_EMPRESAS WHERE EMPRESA = 1").toInt(), 77);
    EXPECT_EQ(ValorSql("SELECT COUNT(*) FROM VENDAS WHERE CODIGO = 901").toInt(), 1);
    EXPECT_EQ(ValorSql("SELECT COUNT(*) FROM FIN_CTARECEBER").toInt(), 0);
    EXPECT_EQ(ValorSql("SELECT ATIVO FROM CAD_USUARIO WHERE CODIGO = 1").toString().trimmed(), QStringLiteral("SIM"));
}

TEST_F(AtoTabelasTest, UmAtoDentroDeOutroRespondePelaSuaLista)
{
    const QString numeracao = QStringLiteral("UPDATE CONFIG_EMPRESAS SET NFCE_SEQUENCIA = NFCE_SEQUENCIA + 1 WHERE EMPRESA = 1");
    const TMarcaAto externo(Con(), QStringLiteral("EmissaoNFCe"), 1, 1);
    {
        const TMarcaAto interno(Con(), QStringLiteral("ImpressaoDANFCe"), 1, 1);
        EXPECT_FALSE(Recusa(Con(), numeracao).isEmpty());
    }
    const QString m = Recusa(Con(), numeracao);
    EXPECT_TRUE(m.isEmpty()) << m.toStdString();
    ExecComoDono("UPDATE CONFIG_EMPRESAS SET NFCE_SEQUENCIA = 77 WHERE EMPRESA = 1");
}

TEST_F(AtoTabelasTest, OCensoGuardaCadaEscritaMesmoDesfeitaENaoRecusa)
{
    QTemporaryDir pasta;
    const QString arquivo = pasta.filePath(QStringLiteral("censo.txt"));
    qputenv("CARAVO_CENSO_ATOS", arquivo.toUtf8());
    struct Desligar {
        ~Desligar() { qunsetenv("CARAVO_CENSO_ATOS"); }
    } desligar;
    {
        const std::unique_ptr<TCrvConexao> c = Banco().NovaConexao();
        {
            const TMarcaAto ato(*c, QStringLiteral("Cadastro TFrmClientes Editar"), 1, 1);
            c->StartTransaction();
            EXPECT_TRUE(Recusa(*c, "INSERT INTO FIN_CTARECEBER (EMPRESA, VALOR) VALUES (1, 1)").isEmpty());
            c->Rollback();
        }
        c->Close();
    }
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
    EXPECT_TRUE(QString::fromUtf8(f.readAll()).split(u'\n').contains(QStringLiteral("Cadastro TFrmClientes Editar;FIN_CTARECEBER;I")));
    // outside a census the same write is refused
    const TMarcaAto ato(Con(), QStringLiteral("Cadastro TFrmClientes Editar"), 1, 1);
    EXPECT_FALSE(Recusa(Con(), "INSERT INTO FIN_CTARECEBER (EMPRESA, VALOR) VALUES (1, 1)").isEmpty());
    EXPECT_EQ(ValorSql("SELECT COUNT(*) FROM FIN_CTARECEBER").toInt(), 0);
}

TEST_F(AtoTabelasTest, OCensoDaSuiteDeTestesCabeNaLista)
{
    // docs/censo-atos.txt: what the whole test suite wrote, recorded by scripts/censo-atos
    QFile f(QStringLiteral(CARAVO_SOURCE_DIR "/docs/censo-atos.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
    const QSet<QString> lista = ListaDeclarada();
    QStringList faltam;
    int linhas = 0;
    for (const QString& l : QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
        const QString linha = l.trimmed();
        if (linha.startsWith(u'#'))
            continue;
        ++linhas;
        if (!lista.contains(linha))
            faltam << linha;
    }
    EXPECT_GT(linhas, 0);
    EXPECT_TRUE(faltam.isEmpty()) << "fora da lista (scripts/censo-atos falta):\n" << faltam.join(u'\n').toStdString();
}

} // namespace
