// The terminals' daily login owns nothing: the schema's act, the schema's statements and the tests'
// set-up bypass are the database owner's; a shop's acts work under that login, on a new database
// and on one an older program made and the owner updated.

#include <QSqlQuery>
#include <functional>
#include <memory>
#include <gtest/gtest.h>

#include "CatalogoAtos.h"
#include "Classe.BancoDados.h"
#include "FirebirdDatabase.h"
#include "MarcaAto.h"
#include "TabelasDosAtos.h"
#include "uAtualizaBanco.h"
#include "support/LoginDaLojaNoServidor.h"
#include "support/TempDatabase.h"

namespace {

using caravo::test::ExecComoDono;
using caravo::test::TempDatabase;

QString Falha(const std::function<void()>& f)
{
    try {
        f();
    } catch (const EDatabaseError& e) {
        return e.Mensagem() + u' ' + e.Detalhe();
    }
    return {};
}

QVariant Valor(TCrvConexao& c, const QString& sql)
{
    QSqlQuery q(c.Database());
    if (!q.exec(sql))
        throw c.Erro(q.lastError(), sql);
    return q.next() ? q.value(0) : QVariant();
}

// A connection of the shop's login as a shop has it: without the tests' role (on a server when
// `servidor` is given).
std::unique_ptr<TCrvConexao> ConexaoDaLoja(const QString& arquivo, const QString& servidor = {})
{
    const TGanchosConexao ganchos = GanchosConexao();
    TGanchosConexao semPapel = ganchos;
    semPapel.Papel = nullptr;
    DefinirGanchosConexao(semPapel);
    auto c = std::make_unique<TCrvConexao>();
    c->Params.Definir(servidor, arquivo, UsuarioPadraoLoja(), SenhaPadraoLoja(), servidor.isEmpty() ? 0 : 3050);
    try {
        c->Open();
    } catch (...) {
        DefinirGanchosConexao(ganchos);
        throw;
    }
    DefinirGanchosConexao(ganchos);
    return c;
}

void PrepararLoja(TCrvConexao& dono)
{
    ExecComoDono(dono, "UPDATE OR INSERT INTO CONFIG_EMPRESAS (EMPRESA, RAZAO_SOCIAL, NFCE_SEQUENCIA, NFCE_CSC) "
                       "VALUES (1, 'Loja 1', 77, 'CSC-DA-LOJA') MATCHING (EMPRESA)");
    ExecComoDono(dono, "UPDATE OR INSERT INTO CAD_PRODUTOS (CODIGO, EMPRESA, REFERENCIA, DESCRICAO, PRC_VENDA, ESTOQUESALDO) "
                       "VALUES (1000, 1, 'R1', 'Produto', 10, 5) MATCHING (CODIGO)");
    ExecComoDono(dono, "UPDATE OR INSERT INTO CAD_USUARIO (CODIGO, NOME, USERNAME, SENHA, ATIVO) "
                       "VALUES (1, 'MASTER', 'MASTER', 'senha-do-master', 'SIM') MATCHING (CODIGO)");
}

// A shop's act under the shop's login: a product of its company, numbered by the table.
void IncluirProduto(TCrvConexao& loja, const QString& descricao)
{
    const TMarcaAto ato(loja, QStringLiteral("Cadastro TFrmProdutos Incluir"), 1, 1);
    loja.ExecSQL(QStringLiteral("INSERT INTO CAD_PRODUTOS (EMPRESA, REFERENCIA, DESCRICAO, PRC_VENDA) VALUES (1, 'R2', :D, 5)"),
                 {{QStringLiteral("D"), descricao}});
}

// What the shop's login may not do, and what it may.
void ConferirAlcanceDaLoja(TCrvConexao& dono, TCrvConexao* loja)
{
    ASSERT_EQ(Valor(*loja, "SELECT CURRENT_USER FROM RDB$DATABASE").toString(), UsuarioPadraoLoja());
    ASSERT_EQ(Valor(*loja, "SELECT TRIM(CURRENT_ROLE) FROM RDB$DATABASE").toString(), "NONE");

    // naming the schema's act passes no guard
    {
        const TMarcaAto ato(*loja, QStringLiteral("AtualizacaoBanco"), 1, std::nullopt);
        const char* escritas[] = {
            "UPDATE CONFIG_EMPRESAS SET NFCE_CSC = 'OUTRO' WHERE EMPRESA = 1",
            "UPDATE CONFIG_EMPRESAS SET NFCE_SEQUENCIA = 5 WHERE EMPRESA = 1",
            "UPDATE CAD_PRODUTOS SET PRC_VENDA = 0.01 WHERE CODIGO = 1000",
            "UPDATE CAD_USUARIO SET SENHA = 'outra' WHERE CODIGO = 1",
            "DELETE FROM ATO_TABELAS",
            "UPDATE CONFIG_VERSAO SET VERSAO_BANCO = '001'",
        };
        for (const char* sql : escritas) {
            SCOPED_TRACE(sql);
            EXPECT_FALSE(Falha([&] { loja->ExecSQL(QString::fromLatin1(sql)); }).isEmpty());
        }
    }
    EXPECT_FALSE(Falha([&] { GravarTabelasDosAtos(*loja, QStringLiteral("999.0")); }).isEmpty());
    // nor does the name the guards give it outside the owner's connection, nor the name with a
    // blank ahead, set by the session itself for its transaction beside an act of its own
    const std::pair<const char*, const char*> nomes[] = {{"AtualizacaoBanco", "(AtualizacaoBanco fora do dono do banco)"},
                                                         {"EmissaoNFCe", " AtualizacaoBanco"}};
    for (const auto& [sessao, transacao] : nomes) {
        SCOPED_TRACE(transacao);
        const TMarcaAto ato(*loja, QString::fromLatin1(sessao), 1, std::nullopt);
        for (const char* sql : {"UPDATE CAD_PRODUTOS SET PRC_VENDA = 0.01 WHERE CODIGO = 1000", "DELETE FROM ATO_TABELAS",
                                "UPDATE CONFIG_VERSAO SET VERSAO_BANCO = '001'"}) {
            SCOPED_TRACE(sql);
            loja->StartTransaction();
            const QString m = Falha([&] {
                loja->ExecSQL(QStringLiteral("EXECUTE BLOCK AS DECLARE X INTEGER; BEGIN "
                                             "X = RDB$SET_CONTEXT('USER_TRANSACTION', 'CARAVO_ATO', '%1'); END")
                                  .arg(QString::fromLatin1(transacao)));
                loja->ExecSQL(QString::fromLatin1(sql));
            });
            loja->Rollback();
            EXPECT_FALSE(m.isEmpty());
        }
    }

    // the tests' set-up mark means nothing without the tests' role
    loja->StartTransaction();
    EXPECT_FALSE(Falha([&] {
                     loja->ExecSQL("EXECUTE BLOCK AS DECLARE X INTEGER; BEGIN "
                                   "X = RDB$SET_CONTEXT('USER_TRANSACTION', 'CARAVO_DONO', '1'); "
                                   "X = RDB$SET_CONTEXT('USER_TRANSACTION', 'CARAVO_PREPARO', '1'); END");
                     loja->ExecSQL("UPDATE CONFIG_EMPRESAS SET NFCE_SEQUENCIA = 5 WHERE EMPRESA = 1");
                 }).isEmpty());
    loja->Rollback();

    // no statement of the schema: no role to take, no guard to switch off or rewrite
    const char* esquema[] = {
        "CREATE ROLE CARAVO_OUTRO",
        "GRANT CARAVO_TESTE TO CARAVO_LOJA",
        "ALTER TRIGGER ATO_TABELAS_ATO INACTIVE",
        "DROP TRIGGER CAD_PRODUTOS_CUSTOS_ATO",
        "CREATE OR ALTER FUNCTION FN_ATO_DO_ESQUEMA RETURNS VARCHAR(80) AS BEGIN RETURN 'AtualizacaoBanco'; END",
        "ALTER TABLE CONFIG_EMPRESAS ADD OUTRA_COLUNA INTEGER",
        "GRANT SELECT ON CAD_USUARIO TO PUBLIC WITH GRANT OPTION",
    };
    for (const char* sql : esquema) {
        SCOPED_TRACE(sql);
        EXPECT_FALSE(Falha([&] { loja->ExecSQL(QString::fromLatin1(sql)); }).isEmpty());
    }

    EXPECT_EQ(Valor(dono, "SELECT COUNT(*) FROM RDB$ROLES WHERE RDB$ROLE_NAME = 'CARAVO_OUTRO'").toInt(), 0);
    EXPECT_EQ(Valor(dono, "SELECT RDB$TRIGGER_INACTIVE FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = 'ATO_TABELAS_ATO'").toInt(), 0);
    EXPECT_EQ(Valor(dono, "SELECT COUNT(*) FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = 'CAD_PRODUTOS_CUSTOS_ATO'").toInt(), 1);
    EXPECT_EQ(Valor(dono, "SELECT NFCE_SEQUENCIA || ' ' || TRIM(NFCE_CSC) FROM CONFIG_EMPRESAS WHERE EMPRESA = 1").toString(),
              "77 CSC-DA-LOJA");
    EXPECT_EQ(Valor(dono, "SELECT PRC_VENDA FROM CAD_PRODUTOS WHERE CODIGO = 1000").toDouble(), 10);
    EXPECT_EQ(Valor(dono, "SELECT TRIM(SENHA) FROM CAD_USUARIO WHERE CODIGO = 1").toString(), "senha-do-master");
    EXPECT_GT(Valor(dono, "SELECT COUNT(*) FROM ATO_TABELAS").toInt(), 0);

    // a shop's act works, and the owner's schema act too; a code read ahead from an identity's
    // generator, as the products' and companies' screens read it
    const QString gerador = Valor(dono, "SELECT TRIM(RDB$GENERATOR_NAME) FROM RDB$RELATION_FIELDS "
                                        "WHERE RDB$RELATION_NAME = 'CAD_PRODUTOS' AND RDB$FIELD_NAME = 'CODIGO'").toString();
    EXPECT_EQ(Falha([&] { Valor(*loja, QStringLiteral("SELECT GEN_ID(\"%1\", 0) FROM RDB$DATABASE").arg(gerador)); }).toStdString(), "");
    EXPECT_EQ(Falha([&] { IncluirProduto(*loja, QStringLiteral("Produto da loja")); }).toStdString(), "");
    EXPECT_EQ(Valor(dono, "SELECT COUNT(*) FROM CAD_PRODUTOS WHERE DESCRICAO = 'Produto da loja'").toInt(), 1);
    EXPECT_EQ(Falha([&] { GravarTabelasDosAtos(dono, QString()); }).toStdString(), "");
}

TEST(LoginDaLojaTest, OAtoDoEsquemaEOsComandosDoEsquemaSaoDoDono)
{
    TempDatabase banco;
    PrepararLoja(banco.Conexao());
    ConferirAlcanceDaLoja(banco.Conexao(), ConexaoDaLoja(banco.Arquivo()).get());
}

TEST(LoginDaLojaTest, NoServidorOLoginDosTerminaisTambemNaoEODono)
{
    QString servidor, senha;
    if (!caravo::test::ServidorFirebirdDisponivel(&servidor, &senha)) {
        if (qEnvironmentVariable("CI") == u"true")
            FAIL() << "Servidor Firebird ausente em 127.0.0.1:3050.";
        GTEST_SKIP() << "sem servidor Firebird";
    }
    TempDatabase banco;
    PrepararLoja(banco.Conexao());
    banco.Fechar();
    caravo::test::CriarLoginDaLojaNoServidor(servidor, senha, banco.Arquivo());
    TCrvConexao dono;
    dono.Params.Definir(servidor, banco.Arquivo(), QStringLiteral("SYSDBA"), senha, 3050);
    dono.Open();
    ConferirAlcanceDaLoja(dono, ConexaoDaLoja(banco.Arquivo(), servidor).get());
}

TEST(LoginDaLojaTest, UmBancoDeVersaoAntigaAtualizadoPeloDonoServeALoja)
{
    TempDatabase banco(TempDatabase::TDeVersaoAntiga{140, [](TCrvConexao& c) { PrepararLoja(c); }});
    ConferirAlcanceDaLoja(banco.Conexao(), ConexaoDaLoja(banco.Arquivo()).get());
}

TEST(LoginDaLojaTest, OQueUmPassoCriaSemDireitosALojaRecebeNaAtualizacaoDoDono)
{
    TempDatabase banco;
    TCrvConexao& dono = banco.Conexao();
    dono.ExecSQL("CREATE TABLE TABELA_DE_UM_PASSO (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(20))");
    dono.ExecSQL("CREATE SEQUENCE SEQ_DE_UM_PASSO");
    const auto loja = ConexaoDaLoja(banco.Arquivo());
    const QString insercao = QStringLiteral("INSERT INTO TABELA_DE_UM_PASSO (ID, NOME) VALUES (NEXT VALUE FOR SEQ_DE_UM_PASSO, 'x')");
    EXPECT_FALSE(Falha([&] { loja->ExecSQL(insercao); }).isEmpty());
    loja->Close();

    const TResultadoAtualizacao r = AtualizarBanco(dono);
    ASSERT_TRUE(r.Sucesso) << r.Erro.toStdString();
    loja->Open();
    EXPECT_EQ(Falha([&] { loja->ExecSQL(insercao); }).toStdString(), "");
}

TEST(LoginDaLojaTest, NenhumaGuardaDeixaPassarOAtoDoEsquemaPeloNome)
{
    // every exit the guards keep for the schema's act asks who the owner is
    TempDatabase banco;
    QSqlQuery q(banco.Conexao().Database());
    ASSERT_TRUE(q.exec("SELECT 'trigger ' || TRIM(RDB$TRIGGER_NAME) FROM RDB$TRIGGERS WHERE RDB$TRIGGER_SOURCE CONTAINING '''AtualizacaoBanco''' "
                       "UNION ALL SELECT 'procedure ' || TRIM(RDB$PROCEDURE_NAME) FROM RDB$PROCEDURES "
                       "WHERE RDB$PROCEDURE_SOURCE CONTAINING '''AtualizacaoBanco''' "
                       "UNION ALL SELECT 'function ' || TRIM(RDB$FUNCTION_NAME) FROM RDB$FUNCTIONS "
                       "WHERE RDB$FUNCTION_SOURCE CONTAINING '''AtualizacaoBanco''' AND RDB$FUNCTION_NAME <> 'FN_ATO_DO_ESQUEMA'"));
    QStringList achados;
    while (q.next())
        achados << q.value(0).toString();
    EXPECT_TRUE(achados.isEmpty()) << achados.join(u", ").toStdString();
}

} // namespace
