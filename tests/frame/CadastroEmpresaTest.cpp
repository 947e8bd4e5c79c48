/*
 * Drives the company registration window the way a user does, by typing and clicking, and checks
 * what reaches the table. The suite shares one connection to its own copy of the full database;
 * SetUp empties CONFIG_EMPRESAS and opens a fresh window on a new company, so a test does not see
 * rows left by another. Coluna reads what was saved, Campo what the window holds before saving.
 * Web look-ups fail at a dead local address unless a test starts a loopback server, and
 * DialogAnswerer collects the messages so that their number and text can be compared.
 */
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

#include "support/TempDatabase.h"
#include "BancoCompleto.h"
#include "Classe.Sistema.h"
#include "CrvQuery.h"
#include "FirebirdDatabase.h"
#include "IDBEdit.h"
#include "support/DialogAnswerer.h"
#include "support/LoopbackHttpServer.h"
#include "support/RespostasConsultas.h"
#include "support/TelaTeste.h"
#include "support/TestEnv.h"
#include "uCadastroEmpresa.h"

using namespace caravo::test;

namespace {

// Opened once for the suite and closed in TearDownTestSuite; ConexaoGlobal gets a plain pointer to
// it, so it has to outlive the windows.
std::unique_ptr<TCrvConexao> g_conexao;

class CadastroEmpresa : public ::testing::Test
{
public:
    static void SetUpTestSuite()
    {
        const QString arquivo = NovaPastaTemporaria(QStringLiteral("empresa")) + QStringLiteral("/caravo.fdb");
        CopiarBancoCompleto(arquivo);
        g_conexao = std::make_unique<TCrvConexao>();
        g_conexao->Params.Database = arquivo;
        g_conexao->Params.User_Name = QStringLiteral("SYSDBA");
        g_conexao->Open();
    }
    static void TearDownTestSuite() { g_conexao.reset(); }

protected:
    void SetUp() override
    {
        CriarObjetosGlobais();
        // Set after CriarObjetosGlobais and before the window is built, so the window finds the
        // suite's database.
        ConexaoGlobal = g_conexao.get();
        // The table is emptied before NovaEmpresa: Coluna reads the first row it finds, and some
        // tests expect none at all.
        caravo::test::ExecComoDono(*g_conexao, "DELETE FROM CONFIG_EMPRESAS");
        cad = std::make_unique<TFrmCadEmpresa>();
        cad->URLCEP = cad->URLCNPJ = QStringLiteral("http://127.0.0.1:9"); // nothing listens there
        cad->NovaEmpresa();
        cad->show();
    }
    void TearDown() override
    {
        // The window goes first, while the global objects it was built on still stand.
        cad.reset();
        CriarObjetosGlobais();
    }

    // Reads a column, or an expression such as COUNT(*), from the first row in the table, past the
    // window's dataset. The marker for no row keeps an empty table apart from an empty or null
    // column.
    QVariant Coluna(const QString& coluna)
    {
        TCrvQuery q(g_conexao.get());
        q.SetSQL("SELECT " + coluna + " FROM CONFIG_EMPRESAS");
        q.Open();
        return q.IsEmpty() ? QVariant(QStringLiteral("<sem linha>")) : q.Fields(0).Value();
    }
    // Reads the record being edited, saved or not.
    QString Campo(const QString& nome) { return cad->QryEmpresa->FieldByName(nome).AsString(); }

    std::unique_ptr<TFrmCadEmpresa> cad;
};

} // namespace

TEST_F(CadastroEmpresa, GravaALinhaComOsPadroes)
{
    DialogAnswerer respostas;
    EXPECT_EQ(cad->focusWidget(), cad->EditRAZAO_SOCIAL);
    EXPECT_EQ(cad->windowTitle(), "Cadastro Empresa Nova");
    Digitar(cad->EditRAZAO_SOCIAL, "Mercado Bom Preço");
    Digitar(cad->EditCNPJ, "11222333000181");
    cad->btnGravar->click();
    EXPECT_EQ(respostas.Quantidade(), 0) << respostas.Ultimo().Texto.toStdString();
    EXPECT_EQ(cad->result(), QDialog::Accepted);
    // Besides the name, the test typed just the CNPJ, so the other values are the defaults a new
    // company starts with.
    const struct { const char* coluna; QVariant valor; } esperado[] = {
        {"RAZAO_SOCIAL", "Mercado Bom Preço"}, {"TIPO", "JURIDICA"}, {"CONF_ESTOQUENEGATIVO", "SIM"},
        {"END_IDPAIS", 1058}, {"END_NOMEPAIS", "BRASIL"}, {"NFCE_QRCODE", 2}, {"NFE_AMBIENTE", "1"},
        {"PLA_CONTAS_COMISSAO", 283}, {"PLA_CONTAS_VENDASPADRAO", 205}, {"PLA_CONTAS_FORNECEDOR", 229},
        {"PLA_CONTAS_VENDACANCELADA", 212}, {"PLA_CONTAS_RECEBJUROS", 335}, {"PLA_CONTAS_RECEBEMULTA", 333},
        {"PLA_CONTAS_PGTOJUROS", 330}, {"PLA_CONTAS_PGTOMULTA", 377}, {"PLA_CONTAS_DESC_RECEBIDO", 334},
        {"PLA_CONTAS_DESC_CONCEDIDO", 331},
    };
    for (const auto& e : esperado)
        EXPECT_EQ(Coluna(e.coluna).toString(), e.valor.toString()) << e.coluna;
    EXPECT_GE(Coluna("EMPRESA").toInt(), 1);
}

// A company row written without the environment (another road than this window) starts in
// homologation too.
TEST_F(CadastroEmpresa, AmbientePadraoEHomologacao)
{
    caravo::test::ExecComoDono(*g_conexao, "INSERT INTO CONFIG_EMPRESAS (EMPRESA, RAZAO_SOCIAL) VALUES (99, 'OUTRA LOJA')");
    EXPECT_EQ(Coluna("NFE_AMBIENTE").toString(), "1");
}

TEST_F(CadastroEmpresa, CancelarNaoGrava)
{
    Digitar(cad->EditRAZAO_SOCIAL, "Rascunho");
    cad->btnCancelar->click();
    EXPECT_EQ(cad->result(), QDialog::Rejected);
    EXPECT_EQ(Coluna("EMPRESA").toString(), "<sem linha>");
}

TEST_F(CadastroEmpresa, DocumentoConformeOTipo)
{
    LoopbackHttpServer servidor([](const HttpRequisicao&) { return HttpResposta{200, kRespostaCNPJ}; });
    servidor.Iniciar();
    cad->URLCNPJ = servidor.Url();
    DialogAnswerer respostas;

    Digitar(cad->EditCNPJ, "11.222.333/0001-80"); // wrong check digit
    EXPECT_FALSE(cad->VerificarDocumento());
    ASSERT_EQ(respostas.Quantidade(), 1);
    EXPECT_EQ(respostas.Ultimo().Texto, "CNPJ inválido ou não informado!");
    EXPECT_EQ(respostas.Ultimo().Tipo, TTipoDialogo::Atencao);

    // The type decides which rule checks the number: the same 11 digits pass as a CPF here and are
    // refused as a CNPJ below.
    cad->rbFisica->click();
    EXPECT_EQ(cad->LblDocumento->text(), "CPF");
    EXPECT_EQ(Campo("TIPO"), "FISICA");
    Digitar(cad->EditCNPJ, "52998224725");
    EXPECT_TRUE(cad->VerificarDocumento());
    EXPECT_EQ(Campo("CNPJ"), "529.982.247-25");
    cad->btnCNPJ->click(); // a person: no registry look-up
    EXPECT_EQ(respostas.Quantidade(), 1);
    // The server was reachable at URLCNPJ, so an empty list shows that the button sent nothing,
    // not that a call failed.
    EXPECT_TRUE(servidor.Requisicoes().isEmpty());

    cad->rbJuridica->click();
    EXPECT_EQ(cad->LblDocumento->text(), "CNPJ");
    Digitar(cad->EditCNPJ, "52998224725"); // a CPF is not a CNPJ
    EXPECT_FALSE(cad->VerificarDocumento());
    EXPECT_EQ(respostas.Quantidade(), 2);
}

// A company is saved only with a document of its own: none, an invalid one or one another company
// holds (digits compared, whatever the mask) is refused, the focus back on it, nothing written.
TEST_F(CadastroEmpresa, GravaSoComCNPJProprio)
{
    // Stored without a mask, while the third case types the same 14 digits with one: the clash has
    // to be found by digits.
    caravo::test::ExecComoDono(*g_conexao, "INSERT INTO CONFIG_EMPRESAS (EMPRESA, RAZAO_SOCIAL, CNPJ) VALUES (7, 'OUTRA LOJA', '11222333000181')");
    DialogAnswerer respostas;
    Digitar(cad->EditRAZAO_SOCIAL, "Mercado Bom Preço");
    const struct { const char* cnpj; const char* aviso; } recusados[] = {
        {"", "CNPJ inválido ou não informado!"},
        {"11.222.333/0001-80", "CNPJ inválido ou não informado!"},
        {"11.222.333/0001-81", "O CNPJ 11.222.333/0001-81 já é da empresa 7 - OUTRA LOJA.\r\nCada empresa tem o seu próprio CNPJ."},
    };
    for (const auto& r : recusados) {
        SCOPED_TRACE(r.cnpj);
        // The same window is used again after each refusal; clearing the messages makes the count
        // of one belong to this case.
        respostas.Limpar();
        Digitar(cad->EditCNPJ, r.cnpj);
        cad->btnGravar->click();
        ASSERT_EQ(respostas.Quantidade(), 1);
        EXPECT_EQ(respostas.Ultimo().Texto, r.aviso);
        EXPECT_EQ(cad->QryEmpresa->State(), TDataSetState::dsInsert);
        EXPECT_EQ(cad->focusWidget(), cad->EditCNPJ);
        EXPECT_EQ(Coluna("COUNT(*)").toInt(), 1);
    }
    respostas.Limpar();
    // A valid number no other company holds goes through on the same window, without reopening it.
    Digitar(cad->EditCNPJ, "60.701.190/0001-04");
    cad->btnGravar->click();
    EXPECT_EQ(respostas.Quantidade(), 0) << respostas.Ultimo().Texto.toStdString();
    EXPECT_EQ(cad->result(), QDialog::Accepted);
    EXPECT_EQ(Coluna("COUNT(*)").toInt(), 2);
}

TEST_F(CadastroEmpresa, InscricaoEstadualBloqueiaGravar)
{
    DialogAnswerer respostas;
    Digitar(cad->EditRAZAO_SOCIAL, "Loja");
    Digitar(cad->EditCNPJ, "11222333000181");
    // State registrations follow a different check rule in each state, so the state has to be set
    // before the number is judged.
    cad->QryEmpresa->FieldByName("END_UF").SetAsString("SP");
    EXPECT_TRUE(cad->VerificarInscricaoEstadual()); // empty passes
    // The last digit is wrong: by São Paulo's rule the first eleven digits give a weighted sum of
    // 125, and 125 mod 11 is 4, as in the number that passes below.
    Digitar(cad->EditINSC_ESTADUAL, "110042490115");
    cad->btnGravar->click();
    ASSERT_EQ(respostas.Quantidade(), 1);
    EXPECT_EQ(respostas.Ultimo().Texto, "Inscrição Estadual Inválida!");
    EXPECT_EQ(respostas.Ultimo().Tipo, TTipoDialogo::Erro);
    EXPECT_EQ(cad->QryEmpresa->State(), TDataSetState::dsInsert);
    EXPECT_EQ(Coluna("EMPRESA").toString(), "<sem linha>");

    Digitar(cad->EditINSC_ESTADUAL, "110042490114");
    cad->btnGravar->click();
    // Still the one earlier message: the corrected number was saved without a new one.
    EXPECT_EQ(respostas.Quantidade(), 1);
    EXPECT_EQ(Coluna("INSC_ESTADUAL").toString(), "110.042.490.114");
}

TEST_F(CadastroEmpresa, ConsultaDeCEP)
{
    LoopbackHttpServer servidor([](const HttpRequisicao&) { return HttpResposta{200, kRespostaCEP}; });
    servidor.Iniciar();
    cad->URLCEP = servidor.Url() + "/v1";
    DialogAnswerer respostas;

    Digitar(cad->EditEND_CEP, "0100100"); // seven digits
    cad->btnCEP->click();
    EXPECT_EQ(respostas.Ultimo().Texto, "CEP inválido ou não informado!");
    // The length is checked before the network is used, so a short postcode costs no request.
    EXPECT_TRUE(servidor.Requisicoes().isEmpty());

    Digitar(cad->EditEND_CEP, "01001000");
    cad->btnCEP->click();
    EXPECT_EQ(respostas.Quantidade(), 1);
    EXPECT_EQ(servidor.Requisicoes().size(), 1);
    EXPECT_EQ(Campo("END_ENDERECO"), "Praça da Sé");
    EXPECT_EQ(Campo("EMD_BAIRRO"), "Sé");
    EXPECT_EQ(Campo("END_CIDADE"), "São Paulo");
    EXPECT_EQ(Campo("END_IDCIDADE"), "3550308");
    EXPECT_EQ(Campo("END_UF"), "SP");
    EXPECT_EQ(Campo("END_IDUF"), "35");
    EXPECT_EQ(Campo("END_CEP"), "01001-000");
    EXPECT_EQ(cad->focusWidget(), cad->EditEND_NUMERO);
}

TEST_F(CadastroEmpresa, ConsultaDeCNPJPreencheEBuscaOCEP)
{
    // One server plays both services: a path holding 01001000 gets the postcode answer, other
    // paths the company's.
    LoopbackHttpServer servidor([](const HttpRequisicao& r) {
        return HttpResposta{200, r.caminho.contains("01001000") ? kRespostaCEP : kRespostaCNPJ};
    });
    servidor.Iniciar();
    cad->URLCNPJ = servidor.Url();
    cad->URLCEP = servidor.Url();
    DialogAnswerer respostas;
    Digitar(cad->EditCNPJ, "11222333000181");
    cad->btnCNPJ->click();
    EXPECT_EQ(respostas.Quantidade(), 0) << respostas.Ultimo().Texto.toStdString();
    EXPECT_EQ(Campo("RAZAO_SOCIAL"), "PADARIA BOM PAO LTDA");
    EXPECT_EQ(Campo("NOME_FANTASIA"), "BOM PAO");
    EXPECT_EQ(Campo("END_NUMERO"), "120");
    EXPECT_EQ(Campo("EMAIL"), "contato@bompao.com.br");
    EXPECT_EQ(cad->QryEmpresa->FieldByName("DATA_ABERTURA").AsDateTime().date(), QDate(2010, 3, 15));
    EXPECT_EQ(Campo("END_IDCIDADE"), "3550308"); // from the postcode look-up that followed
    EXPECT_EQ(Campo("END_IDUF"), "35");
    // One click makes two calls: the company first, then the postcode found in its answer.
    EXPECT_EQ(servidor.Requisicoes().size(), 2);
    EXPECT_EQ(cad->focusWidget(), cad->EditINSC_ESTADUAL);
}

// No server is started here, so the look-up hits the dead address set in SetUp; the failure must
// end in a message and not keep the company from being typed and saved.
TEST_F(CadastroEmpresa, ServicoForaDoArDeixaDigitarAMao)
{
    DialogAnswerer respostas;
    Digitar(cad->EditCNPJ, "11222333000181");
    cad->btnCNPJ->click();
    ASSERT_EQ(respostas.Quantidade(), 1);
    EXPECT_TRUE(respostas.Ultimo().Texto.startsWith("Erro ao Consultar CNPJ: ")) << respostas.Ultimo().Texto.toStdString();
    EXPECT_EQ(respostas.Ultimo().Tipo, TTipoDialogo::Erro);
    EXPECT_TRUE(cad->isVisible());
    Digitar(cad->EditRAZAO_SOCIAL, "Padaria Bom Pão");
    cad->btnGravar->click();
    EXPECT_EQ(Coluna("RAZAO_SOCIAL").toString(), "Padaria Bom Pão");
    EXPECT_EQ(Coluna("CNPJ").toString(), "11.222.333/0001-81");
}

// The state follows the city however it is set: typed, or picked in the search (F8); the
// company is saved with it.
TEST_F(CadastroEmpresa, CidadeDigitadaOuEscolhidaTrazAUF)
{
    DialogAnswerer respostas;
    Digitar(cad->EditEND_IDCIDADE->Edit, "3550308");
    // The name box shows *** when the code is unknown, as with code 1 below.
    EXPECT_NE(cad->EditCidade->text(), "***");
    EXPECT_EQ(Campo("END_UF"), "SP");
    EXPECT_EQ(cad->EditEND_UF->text(), "SP");
    EXPECT_EQ(Campo("END_IDUF"), "35");
    EXPECT_EQ(Campo("END_CIDADE"), cad->EditCidade->text());

    // An unknown city must clear the state too; otherwise SP would stay behind from the city typed
    // before.
    Digitar(cad->EditEND_IDCIDADE->Edit, "1");
    EXPECT_EQ(cad->EditCidade->text(), "***");
    EXPECT_EQ(Campo("END_UF"), "");
    EXPECT_EQ(Campo("END_IDUF"), "");

    {
        // Set up before F8 is pressed, since the key event is handled inside keyClick.
        TEscolhaNaPesquisa escolha(QStringLiteral("Código"), QStringLiteral("4205407"));
        cad->EditEND_IDCIDADE->Edit->setFocus();
        QTest::keyClick(cad->EditEND_IDCIDADE->Edit, Qt::Key_F8);
    }
    EXPECT_EQ(cad->EditEND_IDCIDADE->Text(), "4205407");
    EXPECT_EQ(cad->EditEND_UF->text(), "SC");
    Digitar(cad->EditRAZAO_SOCIAL, "Loja da Ilha");
    Digitar(cad->EditCNPJ, "11222333000181");
    cad->btnGravar->click();
    EXPECT_EQ(respostas.Quantidade(), 0) << respostas.Ultimo().Texto.toStdString();
    EXPECT_EQ(Coluna("END_UF").toString(), "SC");
    // The state code is the first two digits of the city's IBGE code: 4205407 gives 42, as 3550308
    // gave 35.
    EXPECT_EQ(Coluna("END_IDUF").toInt(), 42);
    EXPECT_EQ(Coluna("END_IDCIDADE").toInt(), 4205407);
}

// "ISENTO" is a state registration the company may have, in any letter case.
TEST_F(CadastroEmpresa, InscricaoEstadualIsento)
{
    DialogAnswerer respostas;
    Digitar(cad->EditRAZAO_SOCIAL, "Loja Isenta");
    Digitar(cad->EditCNPJ, "11222333000181");
    // The city sets the state to SP, so ISENTO is accepted even where a number would be checked by
    // that state's rule.
    Digitar(cad->EditEND_IDCIDADE->Edit, "3550308");
    Digitar(cad->EditINSC_ESTADUAL, "isento");
    cad->btnGravar->click();
    EXPECT_EQ(respostas.Quantidade(), 0) << respostas.Ultimo().Texto.toStdString();
    EXPECT_EQ(Coluna("INSC_ESTADUAL").toString(), "ISENTO");
}
