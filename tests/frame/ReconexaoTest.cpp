#include <QElapsedTimer>
#include <functional>
#include <QTcpServer>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include "App.SQL.h"
#include "Classe.Sistema.h"
#include "Classe.Usuario.h"
#include "RepetirEmConflito.h"
#include "support/TcpRelay.h"
#include "MarcaAto.h"
#include "support/TempDatabase.h"
#include "uAdministracao.h"
#include "uBaseDados.h"

// A terminal whose link to the server is cut (server restarted, network
// dropped) and restored: the work in flight is reported and undone, and the
// next operation works again without restarting the program.

namespace {

using caravo::test::TcpRelay;

class ReconexaoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!caravo::test::ServidorFirebirdDisponivel(&m_servidor, &m_senha)) {
            if (qEnvironmentVariable("CI") == u"true")
                FAIL() << "Servidor Firebird ausente em 127.0.0.1:3050.";
            GTEST_SKIP() << "sem servidor Firebird";
        }
        m_banco = std::make_unique<caravo::test::TempDatabase>();
        caravo::test::ExecComoDono(m_banco->Conexao(), "INSERT INTO CONFIG_EMPRESAS (EMPRESA, RAZAO_SOCIAL, NFCE_SEQUENCIA) VALUES (1, 'L', 70)");
        caravo::test::ExecComoDono(m_banco->Conexao(), "INSERT INTO CAD_PRODUTOS (CODIGO, EMPRESA, REFERENCIA, DESCRICAO, ESTOQUESALDO) "
                                   "VALUES (1, 1, 'REF1', 'Produto', 100)");
        m_banco->Fechar();
        m_relay = std::make_unique<TcpRelay>(m_servidor, 3050);
        m_conexao.Params.Definir(QStringLiteral("127.0.0.1"), m_banco->Arquivo(), QStringLiteral("SYSDBA"), m_senha,
                                 m_relay->Porta());
        m_conexao.Open();
        // the numbering and the sale's writes are the counter's: its act, naming sale 9, holds the
        // connection
        m_ato.emplace(m_conexao, QStringLiteral("EmissaoNFCe"), 1, 1, 9);
        m_empresa = Sistema->Empresa();
        Sistema->SetEmpresa(1);
    }
    void TearDown() override
    {
        Sistema->SetEmpresa(m_empresa);
        m_ato.reset();
        m_conexao.Close();
    }

    int Inteiro(const char* sql)
    {
        TCrvQuery q(&m_conexao);
        q.SetSQL(QString::fromLatin1(sql));
        q.Open();
        return q.Fields(0).AsInteger();
    }

    QString m_servidor, m_senha;
    int m_empresa = 0;
    std::unique_ptr<caravo::test::TempDatabase> m_banco;
    std::unique_ptr<TcpRelay> m_relay;
    std::optional<TMarcaAto> m_ato;
    TCrvConexao m_conexao;
};

TEST_F(ReconexaoTest, UnitCutInTheMiddleIsUndoneAndTheNextOperationWorks)
{
    EXPECT_EQ(ProximaSequenciaNFCe(&m_conexao), 71);
    // a sale: its line, then the stock out; the link dies between the two
    try {
        RepetirEmConflito(m_conexao, [&] {
            m_conexao.ExecSQL("INSERT INTO VENDAS_ITENS (CODIGO, EMPRESA, ITEM, ID_PRODUTO, QUANTIDADE) "
                              "VALUES (9, 1, 1, 1, 5)");
            m_relay->Cortar();
            m_conexao.ExecSQL("UPDATE CAD_PRODUTOS SET ESTOQUESALDO = ESTOQUESALDO - 5 WHERE CODIGO = 1");
        });
        FAIL() << "a unidade cortada não falhou";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Tipo(), TTipoErroBanco::ConexaoPerdida);
        EXPECT_TRUE(e.Mensagem().startsWith("A conexão com o servidor de banco de dados foi perdida.")) << e.Mensagem().toStdString();
        EXPECT_FALSE(e.Detalhe().isEmpty()); // the engine's own text, for the log
    }
    EXPECT_FALSE(m_conexao.InTransaction());
    m_relay->Restaurar();

    EXPECT_EQ(ProximaSequenciaNFCe(&m_conexao), 72); // reconnected by itself
    EXPECT_EQ(Inteiro("SELECT CAST(ESTOQUESALDO AS INTEGER) FROM CAD_PRODUTOS WHERE CODIGO = 1"), 100);
    EXPECT_EQ(Inteiro("SELECT COUNT(*) FROM VENDAS_ITENS"), 0);
}

TEST_F(ReconexaoTest, IdleConnectionCutAndRestoredWorksOnTheNextOperation)
{
    EXPECT_EQ(ProximaSequenciaNFCe(&m_conexao), 71);
    m_relay->Cortar();
    m_relay->Restaurar();
    QThread::msleep(1100); // a terminal left idle while the server restarted
    EXPECT_EQ(ProximaSequenciaNFCe(&m_conexao), 72);

    // while the server stays away, every operation says so in Portuguese; then it comes back
    m_relay->Cortar();
    QThread::msleep(1100);
    for (int i = 0; i < 2; ++i) {
        try {
            ProximaSequenciaNFCe(&m_conexao);
            ADD_FAILURE() << "operação sem servidor não falhou";
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.Tipo(), TTipoErroBanco::ConexaoPerdida);
            EXPECT_TRUE(e.Mensagem().startsWith("A conexão com o servidor de banco de dados foi perdida."));
        }
    }
    m_relay->Restaurar();
    EXPECT_EQ(ProximaSequenciaNFCe(&m_conexao), 73);
    EXPECT_EQ(Inteiro("SELECT NFCE_SEQUENCIA FROM CONFIG_EMPRESAS WHERE EMPRESA = 1"), 73);
}

// The terminal idle on its main window while the server is away longer than its first try to
// reconnect (which finds the server still down): once the server is back, the rights every
// screen asks for are read again, with no restart.
TEST_F(ReconexaoTest, TerminalOciosoVoltaALerDireitosQuandoOServidorVolta)
{
    caravo::test::ExecComoDono(m_conexao, "INSERT INTO CAD_USUARIO (CODIGO, NOME, USERNAME, ATIVO) VALUES (7, 'ANA', 'ANA', 'SIM')");
    caravo::test::ExecComoDono(m_conexao, "INSERT INTO FORMULARIO (NOME_FORMULARIO, TITULO_FORMULARIO) VALUES ('TFrmTeste', 'Teste')");
    caravo::test::ExecComoDono(m_conexao, "INSERT INTO PERMISSAO_USUARIO (IDFORMULARIO, IDUSUARIO, IDEMPRESA, PERMISSAO_VISUALIZAR, "
                      "PERMISSAO_INCLUIR, PERMISSAO_EDITAR, PERMISSAO_EXCLUIR) SELECT IDFORMULARIO, 7, 1, 'SIM', 'NAO', "
                      "'SIM', 'NAO' FROM FORMULARIO WHERE NOME_FORMULARIO = 'TFrmTeste'");
    TBaseDados* const anterior = BaseDados;
    const TUsuario usuario = *Usuario;
    auto dados = std::make_unique<TBaseDados>();
    BaseDados = dados.get();
    struct Volta { TBaseDados* b; TUsuario u; ~Volta() { BaseDados = b; *Usuario = u; } } volta{anterior, usuario};
    dados->DBConexao.Params = m_conexao.Params;
    dados->DBConexao.Open();
    Usuario->SetMaster(false);
    Usuario->SetID(7);
    Usuario->SetLogado(true);
    const auto lidos = [] {
        const TDireitosTela d = DireitosTela(QStringLiteral("TFrmTeste"));
        return d.Falha.isEmpty() && d.Visualizar && !d.Incluir && d.Editar && !d.Excluir;
    };
    ASSERT_TRUE(lidos());

    m_relay->Cortar();
    QThread::msleep(1100);
    for (int i = 0; i < 2; ++i) { // each try finds the server away: refused, and said why
        const TDireitosTela d = DireitosTela(QStringLiteral("TFrmTeste"));
        EXPECT_FALSE(d.Visualizar);
        // a lost link is said as an outage, any other failed read as rights that could not be read
        EXPECT_TRUE(d.Queda ? !d.Falha.isEmpty() : d.Falha.startsWith(QString::fromUtf8("Não foi possível ler as permissões")))
            << d.Falha.toStdString();
    }
    m_relay->Restaurar();
    EXPECT_TRUE(lidos()) << DireitosTela(QStringLiteral("TFrmTeste")).Falha.toStdString();
    dados->DBConexao.Close();
}

// A terminal idle on its main window while the server restarts: its name is held again as soon as
// the server is back, by the terminal itself and with no operation of its own, so a second copy
// started under that name meanwhile is refused. Then an act in course when the link went (the
// counter's numbering) is told as an outage or done on the new attachment, never refused as a
// write outside any act: the act's mark is the session's, and it comes back with it.
TEST_F(ReconexaoTest, OServidorDeVoltaDevolveONomeDoTerminalEOAtoEmCurso)
{
    TCrvConexao direta; // another computer's view of the server, past the relay
    direta.Params.Definir(m_servidor, m_banco->Arquivo(), QStringLiteral("SYSDBA"), m_senha, 3050);
    direta.Open();
    const auto nomeTomado = [&] {
        TCrvQuery q(&direta);
        q.SetSQL(QStringLiteral("SELECT COUNT(*) FROM MON$CONTEXT_VARIABLES WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
                                "AND MON$VARIABLE_NAME = 'CARAVO_TERMINAL' AND MON$VARIABLE_VALUE = 'CAIXA-VOLTA'"));
        q.Open();
        const bool tomado = q.Fields(0).AsInteger() > 0;
        q.Close();
        direta.Commit();
        return tomado;
    };
    const auto esperar = [](const std::function<bool()>& condicao) {
        QElapsedTimer relogio;
        relogio.start();
        while (!condicao() && relogio.elapsed() < 15000)
            QTest::qWait(100);
        return condicao();
    };
    m_conexao.DefinirVariavelSessao(QStringLiteral("CARAVO_TERMINAL"), QStringLiteral("CAIXA-VOLTA"));
    m_conexao.ManterAnexo(300);
    ASSERT_TRUE(nomeTomado());

    m_relay->Cortar();
    ASSERT_TRUE(esperar([&] { return !nomeTomado(); })) << "o servidor não encerrou a conexão cortada";
    QTest::qWait(1000); // the server away a while: the terminal's tries find nothing
    m_relay->Restaurar();
    EXPECT_TRUE(esperar(nomeTomado)) << "o nome do terminal não voltou com o servidor";

    // the act's numbering, first right after the link went, then after an idle second
    EXPECT_EQ(ProximaSequenciaNFCe(&m_conexao), 71);
    for (const int ocioso : {0, 1100}) {
        SCOPED_TRACE(ocioso);
        m_relay->Cortar();
        m_relay->Restaurar();
        QThread::msleep(static_cast<unsigned long>(ocioso));
        try {
            ProximaSequenciaNFCe(&m_conexao);
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.Tipo(), TTipoErroBanco::ConexaoPerdida) << e.Mensagem().toStdString();
        }
        const int depois = ProximaSequenciaNFCe(&m_conexao);
        EXPECT_EQ(Inteiro("SELECT NFCE_SEQUENCIA FROM CONFIG_EMPRESAS WHERE EMPRESA = 1"), depois);
    }
    m_conexao.ManterAnexo(0);
    direta.Close();
}

// A server that takes the connection and never answers: given up within its time limit with a
// message that says what was tried and what to check, instead of the client's three minutes.
TEST(ConexaoServidor, ServidorMudoDesisteNoTempoLimite)
{
    QTcpServer mudo;
    ASSERT_TRUE(mudo.listen(QHostAddress::LocalHost));
    TCrvConexao c;
    c.Params.Definir(QStringLiteral("127.0.0.1"), QStringLiteral("/tmp/caravo-mudo.fdb"), QStringLiteral("SYSDBA"),
                     QStringLiteral("x"), mudo.serverPort());
    c.Params.TempoLimiteConexao = 2;
    QElapsedTimer relogio;
    relogio.start();
    try {
        c.Open();
        FAIL() << "conectou";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("não respondeu em 2 segundos"))) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(QStringLiteral("127.0.0.1"))) << e.Message().toStdString();
    }
    EXPECT_LT(relogio.elapsed(), 15000);
    EXPECT_FALSE(c.Connected());
}

} // namespace
