// The database knows which act may write which table and how: the list the catalogue declares is
// the one the guards read, a write the list does not name is refused like a write outside any act,
// a nested act is checked in its own right, and the census of the test suite stays inside the list.

#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "CatalogoAtos.h"
#include "TabelasDosAtos.h"
#include "support/CensoAtos.h"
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

// The guard's answer to a write: none (`recusa` empty), or its refusal with that reason.
void ConferirRecusa(const QString& m, const char* recusa)
{
    if (*recusa == 0)
        EXPECT_TRUE(m.isEmpty()) << m.toStdString();
    else
        EXPECT_TRUE(m.startsWith(QStringLiteral("Gravação recusada: %1. Nada foi feito.").arg(QString::fromUtf8(recusa))))
            << m.toStdString();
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
        ExecComoDono("INSERT INTO VENDAS (CODIGO, EMPRESA, NFE_DANFEIMPRESSA, TOTAL_NF, ID_USUARIO) VALUES (902, 1, 'NAO', 120, 7)");
        ExecComoDono("UPDATE OR INSERT INTO CONFIG_EMPRESAS (EMPRESA, RAZAO_SOCIAL, NFCE_SEQUENCIA) VALUES (2, 'Loja 2', 40) MATCHING (EMPRESA)");
        ExecComoDono("INSERT INTO CAD_USUARIO (CODIGO, NOME, USERNAME, SENHA, ATIVO, ONLINE) VALUES (7, 'ANA', 'ANA', 'a', 'SIM', 'NAO')");
        ExecComoDono("INSERT INTO CAD_USUARIO (CODIGO, NOME, USERNAME, SENHA, ATIVO, ONLINE) VALUES (8, 'BRUNO', 'BRUNO', 'b', 'NAO', 'NAO')");
        ExecComoDono("INSERT INTO CONFIG_TERMINAIS (NOME, EMPRESA, PDVTIPOFISCAL) VALUES ('PDV77', 1, 'FISCAL')");
        ExecComoDono("INSERT INTO CAIXA (ID, EMPRESA, STATUS) VALUES (961, 1, 'ABERTO')");
        ExecComoDono("INSERT INTO CAIXA (ID, EMPRESA, STATUS) VALUES (962, 1, 'ABERTO')");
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
        "WHERE L.RDB$RELATION_NAME = T.RDB$RELATION_NAME AND (L.RDB$TRIGGER_SOURCE CONTAINING 'PR_CONFERIR_ATO_TABELA' "
        "OR L.RDB$TRIGGER_SOURCE CONTAINING 'PR_REGRA_ATO_TABELA' OR L.RDB$TRIGGER_SOURCE CONTAINING 'PR_CONFERIR_ATO_CHAVE'))");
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
        // the reprint names its sale
        const TMarcaAto ato(Con(), QString::fromUtf8(c.ato), 1, 1, 901);
        const QString m = Recusa(Con(), QString::fromUtf8(c.escrita));
        ConferirRecusa(m, c.recusa);
    }
    EXPECT_EQ(ValorSql("SELECT NFCE_SEQUENCIA FROM CONFIG_EMPRESAS WHERE EMPRESA = 1").toInt(), 77);
    EXPECT_EQ(ValorSql("SELECT COUNT(*) FROM VENDAS WHERE CODIGO = 901").toInt(), 1);
    EXPECT_EQ(ValorSql("SELECT COUNT(*) FROM FIN_CTARECEBER").toInt(), 0);
    EXPECT_EQ(ValorSql("SELECT ATIVO FROM CAD_USUARIO WHERE CODIGO = 1").toString().trimmed(), QStringLiteral("SIM"));
}

TEST_F(AtoTabelasTest, UmAtoSemDireitoProprioSoGravaAsColunasEALinhaQueNomeia)
{
    struct Caso
    {
        const char* ato;
        qint64 chave; // the row the mark names (0: none)
        const char* escrita;
        const char* recusa; // empty: let through
    };
    const Caso casos[] = {
        // the login rewrites its own user's password, and nothing else of anyone
        {"LoginUsuario", 7, "UPDATE CAD_USUARIO SET SENHA = 'novo' WHERE CODIGO = 7", ""},
        {"LoginUsuario", 7, "UPDATE CAD_USUARIO SET SENHA = 'tomada' WHERE CODIGO = 8",
         "a operação LoginUsuario só grava em CAD_USUARIO o registro 7, não o 8"},
        {"LoginUsuario", 7, "UPDATE CAD_USUARIO SET ATIVO = 'SIM' WHERE CODIGO = 8",
         "a operação LoginUsuario só grava em CAD_USUARIO o registro 7, não o 8"},
        {"LoginUsuario", 7, "UPDATE CAD_USUARIO SET ATIVO = 'NAO' WHERE CODIGO = 7",
         "a operação LoginUsuario não altera a coluna ATIVO de CAD_USUARIO"},
        {"LoginUsuario", 0, "UPDATE CAD_USUARIO SET SENHA = 'x' WHERE CODIGO = 7",
         "a operação LoginUsuario só grava em CAD_USUARIO o registro (nenhum), não o 7"},
        // the first access's rights are the user's own
        {"LoginUsuario", 7, "INSERT INTO PERMISSAO_USUARIO (IDEMPRESA, IDFORMULARIO, IDUSUARIO) VALUES (1, 1, 8)",
         "a operação LoginUsuario só grava em PERMISSAO_USUARIO o registro 7, não o 8"},
        // the session's flag is its user's, and only the flag
        {"SessaoUsuario", 7, "UPDATE CAD_USUARIO SET ONLINE = 'SIM' WHERE CODIGO = 7", ""},
        {"SessaoUsuario", 7, "UPDATE CAD_USUARIO SET SENHA = NULL WHERE CODIGO = 7",
         "a operação SessaoUsuario não altera a coluna SENHA de CAD_USUARIO"},
        {"SessaoUsuario", 7, "UPDATE CAD_USUARIO SET ONLINE = 'SIM' WHERE CODIGO = 8",
         "a operação SessaoUsuario só grava em CAD_USUARIO o registro 7, não o 8"},
        // a reprint marks its own sale as printed, and moves no sale, total or operator
        {"ImpressaoDANFCe", 902, "UPDATE VENDAS SET NFE_DANFEIMPRESSA = 'SIM' WHERE CODIGO = 902", ""},
        {"ImpressaoDANFCe", 901, "UPDATE VENDAS SET ID_USUARIO = 1, TOTAL_NF = 1 WHERE CODIGO = 902",
         "a operação ImpressaoDANFCe só grava em VENDAS o registro 901, não o 902"},
        {"ImpressaoDANFCe", 902, "UPDATE VENDAS SET TOTAL_NF = 1 WHERE CODIGO = 902",
         "a operação ImpressaoDANFCe não altera a coluna TOTAL_NF de VENDAS"},
        {"ImpressaoDANFeNFe", 902, "UPDATE VENDAS SET NFE_DANFEIMPRESSA = 'SIM', NUMERO_NOTAFISCAL = 5 WHERE CODIGO = 902",
         "a operação ImpressaoDANFeNFe não altera a coluna NUMERO_NOTAFISCAL de VENDAS"},
        // the distribution keeps its last NSU, in its company's row only
        {"DistribuicaoNFe", 0, "UPDATE CONFIG_EMPRESAS SET NFE_ULTNSU = '123' WHERE EMPRESA = 1", ""},
        {"DistribuicaoNFe", 0, "UPDATE CONFIG_EMPRESAS SET NFCE_SEQUENCIA = 5 WHERE EMPRESA = 1",
         "a operação DistribuicaoNFe não altera a coluna NFCE_SEQUENCIA de CONFIG_EMPRESAS"},
        // the register's closing closes the register it names
        {"FechamentoCaixa", 961, "UPDATE CAIXA SET STATUS = 'FECHADO' WHERE ID = 961", ""},
        {"FechamentoCaixa", 961, "UPDATE CAIXA SET STATUS = 'FECHADO' WHERE ID = 962",
         "a operação FechamentoCaixa só grava em CAIXA o registro 961, não o 962"},
        // the company's settings are its own row
        {"AlteracaoConfigEmpresa", 0, "UPDATE CONFIG_EMPRESAS SET NFE_AMBIENTE = '1' WHERE EMPRESA = 1", ""},
        // a terminal's fiscal kind is the settings screen's; the start-up refreshes the address only
        {"AlteracaoConfigEmpresa", 0, "UPDATE CONFIG_TERMINAIS SET PDVTIPOFISCAL = 'FISCAL' WHERE NOME = 'PDV77'", ""},
        {"InicioSistema", 0, "UPDATE CONFIG_TERMINAIS SET IP = '10.0.0.9' WHERE NOME = 'PDV77'", ""},
        {"InicioSistema", 0, "UPDATE CONFIG_TERMINAIS SET PDVTIPOFISCAL = 'NAOFISCAL' WHERE NOME = 'PDV77'",
         "a operação InicioSistema não altera a coluna PDVTIPOFISCAL de CONFIG_TERMINAIS"},
        {"ImpressaoDANFCe", 902, "UPDATE CONFIG_TERMINAIS SET PDVTIPOFISCAL = 'NAOFISCAL' WHERE NOME = 'PDV77'",
         "a operação ImpressaoDANFCe não altera registros de CONFIG_TERMINAIS"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.escrita);
        const TMarcaAto ato(Con(), QString::fromUtf8(c.ato), 1, 1, c.chave ? std::optional<qint64>(c.chave) : std::nullopt);
        const QString m = Recusa(Con(), QString::fromUtf8(c.escrita));
        ConferirRecusa(m, c.recusa);
    }
    // a settings act of company 1 does not reach company 2's row
    {
        const TMarcaAto ato(Con(), QStringLiteral("AlteracaoConfigEmpresa"), 1, 1);
        EXPECT_TRUE(Recusa(Con(), "UPDATE CONFIG_EMPRESAS SET NFE_AMBIENTE = '1' WHERE EMPRESA = 2").contains(QStringLiteral("registro é da empresa 2")));
    }
    EXPECT_EQ(ValorSql("SELECT SENHA || ATIVO || ONLINE FROM CAD_USUARIO WHERE CODIGO = 8").toString(), QStringLiteral("bNAONAO"));
    EXPECT_EQ(ValorSql("SELECT ATIVO FROM CAD_USUARIO WHERE CODIGO = 7").toString().trimmed(), QStringLiteral("SIM"));
    EXPECT_EQ(ValorSql("SELECT CAST(TOTAL_NF AS VARCHAR(20)) || ID_USUARIO || COALESCE(NUMERO_NOTAFISCAL, 0) FROM VENDAS WHERE CODIGO = 902").toString(),
              QStringLiteral("120.007") + QStringLiteral("0"));
    EXPECT_EQ(ValorSql("SELECT NFCE_SEQUENCIA FROM CONFIG_EMPRESAS WHERE EMPRESA = 1").toInt(), 77);
    EXPECT_EQ(ValorSql("SELECT COUNT(*) FROM PERMISSAO_USUARIO WHERE IDUSUARIO = 8").toInt(), 0);
    EXPECT_EQ(ValorSql("SELECT PDVTIPOFISCAL FROM CONFIG_TERMINAIS WHERE NOME = 'PDV77'").toString().trimmed(), QStringLiteral("FISCAL"));
    EXPECT_EQ(ValorSql("SELECT STATUS FROM CAIXA WHERE ID = 962").toString().trimmed(), QStringLiteral("ABERTO"));
}

TEST_F(AtoTabelasTest, OTerminalSoMudaNumAtoEORegistroDosUsuariosSoRecebeLinhas)
{
    // outside any act, the terminal's fiscal kind stays
    QString m = Recusa(Con(), "UPDATE CONFIG_TERMINAIS SET PDVTIPOFISCAL = 'NAOFISCAL' WHERE NOME = 'PDV77'");
    EXPECT_TRUE(m.startsWith(QStringLiteral("Gravação em CONFIG_TERMINAIS recusada: ela não faz parte de nenhuma operação"))) << m.toStdString();
    EXPECT_EQ(ValorSql("SELECT PDVTIPOFISCAL FROM CONFIG_TERMINAIS WHERE NOME = 'PDV77'").toString().trimmed(), QStringLiteral("FISCAL"));

    // the users' log takes lines, in an act or not; none is changed, and only the log screen's
    // clearing removes them
    EXPECT_TRUE(Recusa(Con(), "INSERT INTO USUARIOLOG (ID_USUARIO, DATA, HORAS, MODULO, ACAO) VALUES (7, CURRENT_DATE, '10:00', 'Teste', 'entrou')").isEmpty());
    struct Caso
    {
        const char* ato; // empty: none
        const char* escrita;
        const char* recusa;
    };
    const Caso casos[] = {
        {"", "UPDATE USUARIOLOG SET ACAO = 'nada' WHERE ID_USUARIO = 7", "só recebe linhas novas"},
        {"", "DELETE FROM USUARIOLOG WHERE ID_USUARIO = 7", "só recebe linhas novas"},
        {"Cadastro TFrmUsuarioLog Excluir", "UPDATE USUARIOLOG SET ACAO = 'nada' WHERE ID_USUARIO = 7", "só recebe linhas novas"},
        {"Cadastro TFrmUsuarios Excluir", "DELETE FROM USUARIOLOG WHERE ID_USUARIO = 7",
         "a operação Cadastro TFrmUsuarios Excluir não exclui registros de USUARIOLOG"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.escrita);
        std::optional<TMarcaAto> ato;
        if (*c.ato)
            ato.emplace(Con(), QString::fromUtf8(c.ato), 1, std::nullopt);
        m = Recusa(Con(), QString::fromLatin1(c.escrita));
        EXPECT_TRUE(m.contains(QString::fromUtf8(c.recusa))) << m.toStdString();
    }
    EXPECT_EQ(ValorSql("SELECT ACAO FROM USUARIOLOG WHERE ID_USUARIO = 7").toString(), QStringLiteral("entrou"));
}

TEST_F(AtoTabelasTest, AsColunasDeCadaLinhaRestritaSaoConferidasPeloGatilhoDaTabela)
{
    // a line holding an act to some columns of a table: the table's trigger names every column
    // it has, so a column added later cannot be changed unseen; held to its mark's row: the
    // trigger gives the row's key
    QSet<QString> tabelas;
    for (const TTabelaDoAto& t : TabelasDosAtos()) {
        if (!t.Colunas.isEmpty())
            tabelas.insert(t.Tabela);
        if (t.SoALinhaDaMarca) {
            const QString fonte = ValorSql(QStringLiteral("SELECT RDB$TRIGGER_SOURCE FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = '%1_LISTA'").arg(t.Tabela)).toString();
            EXPECT_TRUE(fonte.contains(QStringLiteral("PR_REGRA_ATO_TABELA")) || fonte.contains(QStringLiteral("PR_CONFERIR_ATO_CHAVE")))
                << t.Tabela.toStdString();
        }
    }
    EXPECT_FALSE(tabelas.isEmpty());
    for (const QString& tabela : tabelas) {
        SCOPED_TRACE(tabela.toStdString());
        const QString fonte = ValorSql(QStringLiteral("SELECT RDB$TRIGGER_SOURCE FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = '%1_LISTA'").arg(tabela)).toString();
        EXPECT_TRUE(fonte.contains(QStringLiteral("PR_REGRA_ATO_TABELA"))) << fonte.left(200).toStdString();
        for (const QString& coluna : Consulta(QStringLiteral("SELECT TRIM(RF.RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS RF "
                                                             "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                                                             "WHERE RF.RDB$RELATION_NAME = '%1' AND F.RDB$COMPUTED_BLR IS NULL").arg(tabela)))
            EXPECT_TRUE(fonte.contains(QStringLiteral("NEW.%1 IS DISTINCT FROM OLD.%1,").arg(coluna))) << coluna.toStdString();
    }
    // every line of columns and rows names a line of the list
    for (const TRegraDoAtoDeclarada& r : RegrasDosAtos())
        for (const QChar op : r.Operacoes)
            EXPECT_TRUE(ListaDeclarada().contains(Linha(r.Ato, r.Tabela, op))) << Linha(r.Ato, r.Tabela, op).toStdString();
    // a table whose trigger names no columns refuses a line that restricts them, rather than ignore it
    ExecComoDono("UPDATE OR INSERT INTO ATO_TABELAS (ATO, TABELA, OPERACAO, COLUNAS) VALUES ('ImpressaoDANFCe', 'CAIXA', 'U', ',ID_USUARIO,') MATCHING (ATO, TABELA, OPERACAO)");
    ExecComoDono("INSERT INTO CAIXA (ID, EMPRESA) VALUES (951, 1)");
    {
        const TMarcaAto ato(Con(), QStringLiteral("ImpressaoDANFCe"), 1, 1);
        const QString m = Recusa(Con(), "UPDATE CAIXA SET ID_USUARIO = 1 WHERE ID = 951");
        EXPECT_TRUE(m.contains(QStringLiteral("só altera algumas colunas de CAIXA, que não as confere"))) << m.toStdString();
    }
    ExecComoDono("DELETE FROM ATO_TABELAS WHERE ATO = 'ImpressaoDANFCe' AND TABELA = 'CAIXA'");
    ExecComoDono("DELETE FROM CAIXA WHERE ID = 951");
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
        {
            // a reprint's act naming sale 901 changes a total of sale 902: the census names both
            const TMarcaAto ato(*c, QStringLiteral("ImpressaoDANFCe"), 1, 1, 901);
            c->StartTransaction();
            EXPECT_TRUE(Recusa(*c, "UPDATE VENDAS SET TOTAL_NF = TOTAL_NF + 1, NFE_DANFEIMPRESSA = "
                                   "IIF(NFE_DANFEIMPRESSA = 'SIM', 'NAO', 'SIM') WHERE CODIGO = 902").isEmpty());
            c->Rollback();
        }
        c->Close();
    }
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList censo = QString::fromUtf8(f.readAll()).split(u'\n');
    EXPECT_TRUE(censo.contains(QStringLiteral("Cadastro TFrmClientes Editar;FIN_CTARECEBER;I")));
    for (const char* linha : {"ImpressaoDANFCe;VENDAS;U", "ImpressaoDANFCe;VENDAS;U;TOTAL_NF",
                              "ImpressaoDANFCe;VENDAS;U;NFE_DANFEIMPRESSA", "ImpressaoDANFCe;VENDAS;U;(outra linha)"})
        EXPECT_TRUE(censo.contains(QString::fromLatin1(linha))) << linha << "\n" << censo.join(u'\n').toStdString();
    // outside a census the same write is refused
    const TMarcaAto ato(Con(), QStringLiteral("Cadastro TFrmClientes Editar"), 1, 1);
    EXPECT_FALSE(Recusa(Con(), "INSERT INTO FIN_CTARECEBER (EMPRESA, VALOR) VALUES (1, 1)").isEmpty());
    EXPECT_EQ(ValorSql("SELECT COUNT(*) FROM FIN_CTARECEBER").toInt(), 0);
}

TEST_F(AtoTabelasTest, AVariavelDoCensoNadaMudaNoPrograma)
{
    // the program's connections carry no census: with the variable set, a write outside the
    // act's list is refused all the same and nothing is recorded
    QTemporaryDir pasta;
    const QString arquivo = pasta.filePath(QStringLiteral("censo.txt"));
    const TGanchosConexao doTeste = GanchosConexao();
    DefinirGanchosConexao({});
    qputenv("CARAVO_CENSO_ATOS", arquivo.toUtf8());
    struct Devolver {
        TGanchosConexao g;
        ~Devolver()
        {
            qunsetenv("CARAVO_CENSO_ATOS");
            DefinirGanchosConexao(g);
        }
    } devolver{doTeste};
    {
        const std::unique_ptr<TCrvConexao> c = Banco().NovaConexao();
        {
            const TMarcaAto ato(*c, QStringLiteral("ImpressaoDANFCe"), 1, 1, 901);
            const QString m = Recusa(*c, "UPDATE CONFIG_EMPRESAS SET NFCE_SEQUENCIA = 5 WHERE EMPRESA = 1");
            EXPECT_TRUE(m.contains(QStringLiteral("a operação ImpressaoDANFCe não altera registros de CONFIG_EMPRESAS"))) << m.toStdString();
        }
        c->Close();
    }
    EXPECT_FALSE(QFile::exists(arquivo));
    EXPECT_EQ(ValorSql("SELECT NFCE_SEQUENCIA FROM CONFIG_EMPRESAS WHERE EMPRESA = 1").toInt(), 77);

    // and nothing the program is built from reads the variable or sets the guards' flag
    QStringList achados;
    QDirIterator it(QStringLiteral(CARAVO_SOURCE_DIR "/src"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile fonte(it.next());
        ASSERT_TRUE(fonte.open(QIODevice::ReadOnly));
        if (fonte.readAll().contains("CARAVO_CENSO"))
            achados << fonte.fileName();
    }
    EXPECT_TRUE(achados.isEmpty()) << achados.join(u' ').toStdString();
}

TEST_F(AtoTabelasTest, OCensoDaSuiteDeTestesCabeNaLista)
{
    // docs/censo-atos.txt: what the whole test suite wrote, recorded by scripts/censo-atos
    QFile f(QStringLiteral(CARAVO_SOURCE_DIR "/docs/censo-atos.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
    const QSet<QString> lista = ListaDeclarada();
    // "ATO;TABELA;OPERACAO;COLUNA": a column changed (or "(outra linha)": a row other than the one
    // the mark named) where the act's line holds it to some columns or to its row
    QHash<QString, TTabelaDoAto> restritas;
    for (const TTabelaDoAto& t : TabelasDosAtos())
        restritas.insert(Linha(t.Ato, t.Tabela, QLatin1Char(t.Operacao)), t);
    QStringList faltam;
    int linhas = 0;
    for (const QString& l : QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
        const QString linha = l.trimmed();
        if (linha.startsWith(u'#'))
            continue;
        ++linhas;
        const QString tabela = linha.section(u';', 0, 2);
        const QString coluna = linha.section(u';', 3);
        if (!lista.contains(tabela))
            faltam << linha;
        else if (coluna == QLatin1String("(outra linha)") ? restritas.value(tabela).SoALinhaDaMarca
                                                            : !coluna.isEmpty() && !restritas.value(tabela).Colunas.isEmpty() &&
                                                                  !restritas.value(tabela).Colunas.contains(coluna))
            faltam << linha;
    }
    EXPECT_GT(linhas, 0);
    EXPECT_TRUE(faltam.isEmpty()) << "fora da lista (scripts/censo-atos falta):\n" << faltam.join(u'\n').toStdString();
}

} // namespace
