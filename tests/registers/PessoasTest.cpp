/*
 * Tests the person registers (customers, suppliers, staff and carriers) through their real
 * windows, against the test database. Most tests follow one path: open a form, press F2 for a new
 * record or F3 to edit, type into the edits, move the focus so that the exit checks run, then
 * compare the dialogs, the dataset fields and the stored rows. The CEP and CNPJ look-ups go to a
 * loopback server whose address has to be in Caravo.ini before the look-up buttons are used. The
 * customer tests also cover the sales history and the financial panel, whose sums depend on the
 * company and on the state of each row.
 */
#include "CadastroFixture.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <memory>

#include "CaravoRoot.h"
#include "Classe.Parametros.h"
#include "IDBEdit.h"
#include "IniFile.h"
#include "support/DialogAnswerer.h"
#include "support/LoopbackHttpServer.h"
#include "support/RespostasConsultas.h"
#include "uCadastroComum.h"
#include "uClientes.h"
#include "uColaborador.h"
#include "uFornecedor.h"
#include "uTransportadora.h"

using caravo::test::DialogAnswerer;
using caravo::test::HttpRequisicao;
using caravo::test::HttpResposta;
using caravo::test::LoopbackHttpServer;

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

// Fixture with a known company address, customers written straight to the table, and look-up
// addresses that lead to a local server.
class Pessoas : public caravo::test::TesteCadastro
{
protected:
    void SetUp() override
    {
        TesteCadastro::SetUp();
        // The automatic first customer takes its city and state from the company, so these four
        // values come back in the text expected by ConsumidorFinalSoNumaTabelaVazia.
        Parametros->Empresa.IDCidade = 3550308;
        Parametros->Empresa.Cidade = "SAO PAULO";
        Parametros->Empresa.IDUF = 35;
        Parametros->Empresa.UF = "SP";
    }
    // Types a document and leaves the edit (its checks run on leaving).
    static void DigitarESair(QLineEdit* e, const QString& texto, QWidget* proximo)
    {
        Digitar(e, texto);
        // Moving the focus is what starts the check, so proximo has to be a widget that can take
        // it, on the page now visible.
        Focar(proximo);
    }
    // Inserts without the window, so none of its checks or formatting apply: the document is
    // stored exactly as given, which lets a test mix punctuated and plain ones. Returns the code
    // the database assigned.
    static int Cliente(const char* nome, const char* tipo, const char* documento, const char* ativo = "SIM")
    {
        return Valor("INSERT INTO CAD_CLIENTES (NOME, TIPO, CPF_CNPJ, ATIVO) VALUES (:N, :T, :D, :A) RETURNING CODIGO",
                     {{"N", nome}, {"T", tipo}, {"D", documento}, {"A", ativo}})
            .toInt();
    }
    // The look-up services on one loopback server: "/cep/<digits>" and "/cnpj/<digits>".
    static void ApontarConsultas(const QString& url)
    {
        GarantirPastaCaravo(QStringLiteral("C:\\Caravo\\Binarios"));
        TIniFile ini(PastaExecutavel() + QStringLiteral("Caravo.ini"));
        // The addresses end in a slash because the digits are appended to them.
        ini.WriteString("CONSULTAS", "URLCEP", url + "/cep/");
        ini.WriteString("CONSULTAS", "URLCNPJ", url + "/cnpj/");
    }
};

TEST_F(Pessoas, ConsumidorFinalSoNumaTabelaVazia)
{
    DialogAnswerer r;
    Exec("DELETE FROM CAD_CLIENTES");
    // The first opening finds the table empty and adds the customer; the second has to leave it
    // alone, hence the count of 1 after two rounds.
    for (int vez = 0; vez < 2; ++vez) {
        auto f = Abrir<TFrmClientes>();
        EXPECT_FALSE(NaEdicao(f.get()));
    }
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM CAD_CLIENTES"), 1);
    // Joined into one value because a NULL in any of the columns would make the whole result NULL,
    // so the comparison also shows that all ten are filled.
    EXPECT_EQ(Valor("SELECT NOME || '|' || NOME_FANTASIA || '|' || TIPO || '|' || ATIVO || '|' || CONTRIBUINTE_ICMS || '|' || "
                    "BLOQUEADO || '|' || END_IDCIDADE || '|' || END_CIDADE || '|' || END_IDUF || '|' || END_UF FROM CAD_CLIENTES")
                  .toString(),
              "CONSUMIDOR FINAL|CONSUMIDOR FINAL|F|SIM|9|NAO|3550308|SAO PAULO|35|SP");

    Exec("DELETE FROM CAD_CLIENTES");
    // An inactive customer still counts as a row, so opening the form must not add another one.
    Cliente("INATIVO", "F", nullptr, "NAO");
    Abrir<TFrmClientes>();
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM CAD_CLIENTES"), 1);
    EXPECT_EQ(r.Quantidade(), 0);
}

TEST_F(Pessoas, DocumentoSoDigitosValidadoAoSair)
{
    DialogAnswerer r;
    auto f = Abrir<TFrmClientes>();
    Tecla(f.get(), Qt::Key_F2);
    ASSERT_TRUE(NaEdicao(f.get()));
    EXPECT_EQ(Campo(f.get(), "TIPO"), "F");
    EXPECT_EQ(f->PageTipo->currentWidget(), f->PagePF);
    EXPECT_EQ(f->FrmFrameBarraTop1->LblBarraTitulo->text(), "Cadastro de Clientes - Pessoa Fisica");

    // Letters are dropped; typing stops at 11 digits.
    Digitar(f->EditCPF, "1x23.45a6789-09999");
    // The text holds fourteen digits, 12345678909999 once the letters and signs are gone; the
    // first eleven are kept.
    EXPECT_EQ(f->EditCPF->text(), "12345678909");
    Digitar(f->EnderecoPF.edtCEP, "01a0-01000");
    EXPECT_EQ(f->EnderecoPF.edtCEP->text(), "01001000");

    // Leaving an empty document edit checks nothing.
    Digitar(f->EditCPF, "");
    Focar(f->edtRG);
    EXPECT_EQ(r.Quantidade(), 0);

    // The first nine digits call for the check digits 09, as in the accepted number further down,
    // so 00 is refused.
    DigitarESair(f->EditCPF, "12345678900", f->edtRG);
    EXPECT_EQ(r.Ultimo().Texto, U("CPF inválido!"));
    EXPECT_EQ(r.Ultimo().Tipo, TTipoDialogo::Atencao);
    // After the warning the focus is back on the document, though the test had moved it to edtRG.
    EXPECT_TRUE(f->EditCPF->hasFocus());

    // Stored punctuated; a CEP of 8 digits gets its hyphen, one of 7 stays as typed.
    DigitarESair(f->EditCPF, "12345678909", f->edtRG);
    EXPECT_EQ(Campo(f.get(), "CPF_CNPJ"), "123.456.789-09");
    DigitarESair(f->EnderecoPF.edtCEP, "01001000", f->EnderecoPF.edtNumero);
    EXPECT_EQ(Campo(f.get(), "END_CEP"), "01001-000");
    DigitarESair(f->EnderecoPF.edtCEP, "0100100", f->EnderecoPF.edtNumero);
    EXPECT_EQ(Campo(f.get(), "END_CEP"), "0100100");

    // Company: the type switches the page set; the CNPJ checks the same way.
    f->RadioTipoCliente->SelecionarValor("J");
    // Qt's combo box sends activated for a choice made by the user, not for one made by code, so
    // the signal is emitted by hand. Without it the form would not react to the new type.
    emit f->RadioTipoCliente->activated(f->RadioTipoCliente->currentIndex());
    EXPECT_EQ(f->PageTipo->currentWidget(), f->PagePJ);
    EXPECT_EQ(f->FrmFrameBarraTop1->LblBarraTitulo->text(), "Cadastro de Clientes - Pessoa Juridica");
    // Fails by its last two digits: the same root with 81 at the end is the valid number used in
    // the other tests.
    DigitarESair(f->EditCNPJ, "11222333000100", f->edtFantasia);
    EXPECT_EQ(r.Ultimo().Texto, U("CNPJ inválido!"));
    f->btnCancelar->click();
}

TEST_F(Pessoas, DocumentoDuplicadoNaPropriaTabela)
{
    const int maria = Cliente("MARIA", "F", "529.982.247-25");
    const int jose = Cliente("JOSE", "F", "11144477735"); // another screen's form: digits only
    Exec("INSERT INTO CAD_FORNECEDOR (NOME, TIPO, CPF_CNPJ) VALUES ('FORN', 'J', '11.444.777/0001-61')");
    DialogAnswerer r;
    auto f = Abrir<TFrmClientes>();
    Tecla(f.get(), Qt::Key_F2);
    struct Caso { const char* cpf; int codigo; const char* nome; };
    // Both documents are typed as plain digits, while one is stored with punctuation and the other
    // without. The duplicate search therefore has to compare the digits and not the stored text.
    for (const Caso& c : {Caso{"52998224725", maria, "MARIA"}, Caso{"11144477735", jose, "JOSE"}}) {
        // Forgets the dialogs of the round before, so the count of 1 belongs to this document
        // alone.
        r.Limpar();
        DigitarESair(f->EditCPF, c.cpf, f->edtRG);
        ASSERT_EQ(r.Quantidade(), 1) << c.cpf;
        EXPECT_EQ(r.Ultimo().Tipo, TTipoDialogo::Aviso);
        EXPECT_EQ(r.Ultimo().Cabecalho, "Cadastro de Cliente");
        EXPECT_EQ(r.Ultimo().Texto, U("CPF informado já está cadastrado.\r\rCódigo: %1\rNome: %2").arg(c.codigo).arg(c.nome));
        // The edit and the field are both emptied, so the refused document cannot reach the table
        // by a later save.
        EXPECT_TRUE(f->EditCPF->text().isEmpty());
        EXPECT_TRUE(Campo(f.get(), "CPF_CNPJ").isEmpty());
    }
    f->btnCancelar->click();

    // The customer's own document passes while editing it.
    ASSERT_TRUE(f->QryCadastro->Locate("CODIGO", {maria}));
    Tecla(f.get(), Qt::Key_F3);
    r.Limpar();
    DigitarESair(f->EditCPF, "52998224725", f->edtRG);
    EXPECT_EQ(r.Quantidade(), 0);
    f->btnCancelar->click();

    // A customer's document in the supplier screen, and the other way round: each screen checks its own table.
    Exec("INSERT INTO CAD_CLIENTES (NOME, TIPO, CPF_CNPJ) VALUES ('CLI PJ', 'J', '11.222.333/0001-81')");
    auto forn = Abrir<TFrmFornecedor>();
    Tecla(forn.get(), Qt::Key_F2);
    r.Limpar();
    DigitarESair(forn->EditCNPJ, "11222333000181", forn->edtFantasia);
    EXPECT_EQ(r.Quantidade(), 0);
    // This number belongs to the supplier inserted at the start, so here the supplier screen does
    // refuse it; the one before it exists only among the customers.
    DigitarESair(forn->EditCNPJ, "11444777000161", forn->edtFantasia);
    ASSERT_EQ(r.Quantidade(), 1);
    EXPECT_TRUE(r.Ultimo().Texto.startsWith(U("CNPJ informado já está cadastrado.")));
    forn->btnCancelar->click();
}

TEST_F(Pessoas, SalvarVerificaNomeEInscricaoDaEmpresa)
{
    DialogAnswerer r;
    auto f = Abrir<TFrmClientes>();
    Tecla(f.get(), Qt::Key_F2);
    f->RadioTipoCliente->SelecionarValor("J");
    emit f->RadioTipoCliente->activated(f->RadioTipoCliente->currentIndex());
    // Saved with everything empty: the missing name is reported and the form stays in edit mode,
    // so the user can go on typing.
    f->btnSalvar->click();
    EXPECT_EQ(r.Ultimo().Texto, U("Maria, \r\nNome do Cliente Obrigatorio!"));
    EXPECT_TRUE(NaEdicao(f.get()));
    Digitar(f->edtNome, "padaria");
    // The state is set straight in the dataset because the rules for a state registration differ
    // by state; "123" is not valid for SP.
    f->QryCadastro->FieldByName("END_UF").SetAsString("SP");
    Digitar(f->edtIEPJ, "123");
    f->btnSalvar->click();
    EXPECT_EQ(r.Ultimo().Texto, U("Inscrição Estadual Inválida!"));
    EXPECT_TRUE(NaEdicao(f.get()));
    Digitar(f->edtIEPJ, "110042490114");
    f->btnSalvar->click();
    EXPECT_FALSE(NaEdicao(f.get())) << r.Ultimo().Texto.toStdString();
    // The name was typed in lower case and is found in capitals, and the registration typed as
    // twelve digits is stored with its dots.
    EXPECT_EQ(Valor("SELECT INSC_ESTADUAL FROM CAD_CLIENTES WHERE NOME = 'PADARIA'").toString(), "110.042.490.114");

    // Empty on a company, anything on a person: no check.
    for (const char* tipo : {"J", "F"}) {
        Tecla(f.get(), Qt::Key_F2);
        f->RadioTipoCliente->SelecionarValor(tipo);
        emit f->RadioTipoCliente->activated(f->RadioTipoCliente->currentIndex());
        Digitar(f->edtNome, QString("sem ie ") + tipo);
        if (QString(tipo) == "F")
            Digitar(f->edtIEPF, "123");
        f->btnSalvar->click();
        // For a person the same "123" that was refused for the company above is saved without a
        // message.
        EXPECT_FALSE(NaEdicao(f.get())) << tipo << r.Ultimo().Texto.toStdString();
    }
}

TEST_F(Pessoas, BuscaDeCEPPreencheOEndereco)
{
    QByteArray resposta = caravo::test::kRespostaCEP;
    int status = 200;
    // Reads status and resposta by reference at each request, so a later assignment in the test
    // changes the next answer without a new server.
    LoopbackHttpServer servidor([&](const HttpRequisicao&) { return HttpResposta{status, resposta}; });
    servidor.Iniciar();
    ApontarConsultas(servidor.Url());
    DialogAnswerer r;
    auto f = Abrir<TFrmClientes>();
    Tecla(f.get(), Qt::Key_F2);

    Digitar(f->EnderecoPF.edtCEP, "0100100");
    f->EnderecoPF.btnCEP->click();
    EXPECT_EQ(r.Ultimo().Texto, U("CEP inválido ou não informado!"));
    // Seven digits are refused before any request is sent.
    EXPECT_EQ(servidor.Requisicoes().size(), 0);

    Digitar(f->EnderecoPF.edtCEP, "01001000");
    r.Limpar();
    f->EnderecoPF.btnCEP->click();
    EXPECT_EQ(r.Quantidade(), 0) << r.Ultimo().Texto.toStdString();
    EXPECT_EQ(Campo(f.get(), "END_ENDERECO"), U("Praça da Sé"));
    EXPECT_EQ(Campo(f.get(), "END_BAIRRO"), U("Sé"));
    EXPECT_EQ(Campo(f.get(), "END_CIDADE"), U("São Paulo"));
    EXPECT_EQ(Campo(f.get(), "END_IDCIDADE"), "3550308");
    EXPECT_EQ(Campo(f.get(), "END_UF"), "SP");
    EXPECT_EQ(Campo(f.get(), "END_IDUF"), "35");
    EXPECT_EQ(Campo(f.get(), "END_CEP"), "01001-000");
    // The service gives street, district and city but no house number, so the focus moves to the
    // one part still to be typed.
    EXPECT_TRUE(f->EnderecoPF.edtNumero->hasFocus());

    status = 404;
    f->EnderecoPF.btnCEP->click();
    EXPECT_EQ(r.Ultimo().Texto, U("Nenhum Endereço encontrado!"));
    // With the server stopped the request cannot connect. This gives a different message from the
    // 404 above, where the service answered that it has no such CEP.
    servidor.Parar();
    f->EnderecoPF.btnCEP->click();
    EXPECT_EQ(r.Ultimo().Texto, "CEP Invalido! ");
    f->btnCancelar->click();
}

// The state follows the city picked in the search (F8) or typed, on every person register.
TEST_F(Pessoas, CidadeEscolhidaTrazAUF)
{
    DialogAnswerer r;
    caravo::test::TEscolhaNaPesquisa escolha(QStringLiteral("Código"), QStringLiteral("4205407"));
    // Takes the common base form and the address block by reference, so one sequence of steps runs
    // on three screens whose address members have different names.
    auto escolher = [&](TFrmCadastroPessoa* f, TPaginasEndereco& e) {
        Tecla(f, Qt::Key_F2);
        Focar(e.edtCidade->Edit);
        QTest::keyClick(e.edtCidade->Edit, Qt::Key_F8);
        EXPECT_EQ(e.edtCidade->Text(), "4205407");
        EXPECT_EQ(e.edtUF->text(), "SC");
        // The state's number is the first two digits of the city code: 4205407 belongs to 42 (SC)
        // and 3550308 to 35 (SP).
        EXPECT_EQ(f->QryCadastro->FieldByName("END_IDUF").AsInteger(), 42);
        // Typing the code without opening the search has to update the state as well.
        Digitar(e.edtCidade->Edit, "3550308");
        EXPECT_EQ(e.edtUF->text(), "SP");
        f->btnCancelar->click();
    };
    {
        // The braces close each form before the next one opens, so the keys go to a single window.
        auto f = Abrir<TFrmClientes>();
        escolher(f.get(), f->EnderecoPF);
    }
    {
        auto f = Abrir<TFrmFornecedor>();
        escolher(f.get(), f->Endereco);
    }
    {
        auto f = Abrir<TFrmTransportadora>();
        escolher(f.get(), f->Endereco);
    }
    EXPECT_EQ(r.Quantidade(), 0) << r.Ultimo().Texto.toStdString();
}

TEST_F(Pessoas, ConsultaDeCNPJPreencheEmpresaEEndereco)
{
    QByteArray cnpj = caravo::test::kRespostaCNPJ;
    int statusCnpj = 200;
    LoopbackHttpServer servidor([&](const HttpRequisicao& q) {
        // One server plays both services: a path under /cep/ gets the address, any other the
        // company answer with whatever status and body are set at that moment.
        if (q.caminho.startsWith("/cep/"))
            return HttpResposta{200, caravo::test::kRespostaCEP};
        return HttpResposta{statusCnpj, cnpj};
    });
    servidor.Iniciar();
    ApontarConsultas(servidor.Url());
    Exec("DELETE FROM CAD_CLIENTES WHERE CPF_CNPJ = '11.222.333/0001-81'"); // no duplicate on leaving the edit
    DialogAnswerer r;
    auto f = Abrir<TFrmClientes>();
    Tecla(f.get(), Qt::Key_F2);
    f->RadioTipoCliente->SelecionarValor("J");
    emit f->RadioTipoCliente->activated(f->RadioTipoCliente->currentIndex());
    f->SpeedButton3->click();
    // With the edit empty the button only shows this message.
    EXPECT_EQ(r.Ultimo().Texto, U("CNPJ não informado!"));

    Digitar(f->EditCNPJ, "11222333000181");
    r.Limpar();
    // One click makes two look-ups in turn: the company by its CNPJ, then the address by the CEP
    // found in that answer.
    f->SpeedButton3->click();
    EXPECT_EQ(r.Quantidade(), 0) << r.Ultimo().Texto.toStdString();
    EXPECT_EQ(Campo(f.get(), "NOME"), "PADARIA BOM PAO LTDA");
    EXPECT_EQ(Campo(f.get(), "NOME_FANTASIA"), "BOM PAO");
    // The number comes from the company's answer, since the CEP answer has none, and it is still
    // there after the second look-up.
    EXPECT_EQ(Campo(f.get(), "END_NUMERO"), "120");
    EXPECT_EQ(Campo(f.get(), "EMAIL"), "contato@bompao.com.br");
    EXPECT_EQ(f->QryCadastro->FieldByName("DATA_NASCIMENTO").AsDate(), QDate(2010, 3, 15));
    EXPECT_EQ(Campo(f.get(), "CPF_CNPJ"), "11.222.333/0001-81");
    // then the address through its CEP, with the IBGE city code
    EXPECT_EQ(Campo(f.get(), "END_ENDERECO"), U("Praça da Sé"));
    EXPECT_EQ(Campo(f.get(), "END_IDCIDADE"), "3550308");
    EXPECT_EQ(Campo(f.get(), "END_CEP"), "01001-000");
    EXPECT_TRUE(f->edtIEPJ->hasFocus());
    f->btnCancelar->click();

    // Without a CEP of 8 digits: the company data, no city code.
    cnpj.replace("\"cep\": \"01001000\"", "\"cep\": \"\"");
    Tecla(f.get(), Qt::Key_F2);
    f->RadioTipoCliente->SelecionarValor("J");
    emit f->RadioTipoCliente->activated(f->RadioTipoCliente->currentIndex());
    Digitar(f->EditCNPJ, "11222333000181");
    f->SpeedButton3->click();
    EXPECT_EQ(Campo(f.get(), "NOME"), "PADARIA BOM PAO LTDA");
    // The city code comes only with the CEP look-up, so without that step it stays NULL, not zero.
    EXPECT_TRUE(f->QryCadastro->FieldByName("END_IDCIDADE").IsNull());

    statusCnpj = 404;
    cnpj = R"({"status":404,"titulo":"Não Encontrado"})";
    f->SpeedButton3->click();
    // Only the start of the message is compared; what follows it is left open.
    EXPECT_TRUE(r.Ultimo().Texto.startsWith("Erro ao Consultar CNPJ: ")) << r.Ultimo().Texto.toStdString();
    f->btnCancelar->click();
}

// A customer who owes 100,00 on receivables written as the counter's instalments, the NF-e and the
// cheque screen write them (no paid value given), and one stored with the paid value empty: the
// history sums what he owes.
TEST_F(Pessoas, HistoricoSomaRecebiveisSemValorPago)
{
    Exec("DELETE FROM CAD_CLIENTES");
    const int cliente = Cliente("DEVE CEM", "F", nullptr);
    // VALOR_PAGO is left out, so the column's default applies. The second insert names it with
    // NULL, and a default does not replace an explicit NULL.
    Exec("INSERT INTO FIN_CTARECEBER (EMPRESA, CLIENTE, VENCIMENTO, VALOR, VALOR_SALDO, QUITADO, ESPECIE) VALUES "
         "(1, :C, '2026-03-10', 60, 60, 'NAO', 'CREDITOLOJA')",
         {{"C", cliente}});
    Exec("INSERT INTO FIN_CTARECEBER (EMPRESA, CLIENTE, VENCIMENTO, VALOR, VALOR_SALDO, VALOR_PAGO, QUITADO, ESPECIE) "
         "VALUES (1, :C, '2026-04-10', 40, 40, NULL, 'NAO', 'CHEQUE')",
         {{"C", cliente}});
    // Confirms the set-up: exactly one of the two rows holds zero, because NULL = 0 is not true in
    // SQL.
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM FIN_CTARECEBER WHERE CLIENTE = :C AND VALOR_PAGO = 0", {{"C", cliente}}), 1);
    DialogAnswerer r;
    auto f = Abrir<TFrmClientes>();
    ASSERT_TRUE(f->QryCadastro->Locate("CODIGO", {cliente}));
    Tecla(f.get(), Qt::Key_F3);
    // The history is read when its tab is shown, so the tab has to be selected before the labels
    // are checked.
    f->PagePF->setCurrentWidget(f->TabHistoricoPF);
    // 60 + 40 = 100. The row without a paid value must count in full, though VALOR - VALOR_PAGO is
    // NULL for it.
    EXPECT_EQ(f->lblAReceber->text(), "A Receber: R$ 100,00");
    EXPECT_EQ(f->lblRecebidos->text(), "Recebidos: R$ 0,00");
    EXPECT_EQ(f->lblSaldoReceber->text(), "Saldo a Receber: R$ 100,00");
    f->btnCancelar->click();
    // every receivable of the customer stored with the paid value empty
    Exec("UPDATE FIN_CTARECEBER SET VALOR_PAGO = NULL WHERE CLIENTE = :C", {{"C", cliente}});
    ASSERT_TRUE(f->QryCadastro->Locate("CODIGO", {cliente}));
    Tecla(f.get(), Qt::Key_F3);
    f->PagePF->setCurrentWidget(f->TabHistoricoPF);
    EXPECT_EQ(f->lblRecebidos->text(), "Recebidos: R$ 0,00");
    EXPECT_EQ(f->lblSaldoReceber->text(), "Saldo a Receber: R$ 100,00");
    f->btnCancelar->click();
    Exec("DELETE FROM FIN_CTARECEBER WHERE CLIENTE = :C", {{"C", cliente}});
}

TEST_F(Pessoas, HistoricoEPainelFinanceiro)
{
    Exec("DELETE FROM CAD_CLIENTES");
    const int comVendas = Cliente("COM VENDAS", "F", nullptr);
    const int semVendas = Cliente("SEM VENDAS", "F", nullptr);
    Exec("UPDATE CAD_CLIENTES SET CREDITO_LIMITE = 1000 WHERE CODIGO = :C", {{"C", comVendas}});
    Exec("INSERT INTO PEDIDOS (EMPRESA, CLIENTE, DATA, QTDE_TOTAL, VLR_TOTAL) VALUES (1, :C, '2026-01-05', 3, 150.5)", {{"C", comVendas}});
    // Belongs to company 2 and has larger figures, so counting it by mistake would show at once in
    // the quantity of 3 and the total of 150,50.
    Exec("INSERT INTO PEDIDOS (EMPRESA, CLIENTE, DATA, QTDE_TOTAL, VLR_TOTAL) VALUES (2, :C, '2026-01-06', 9, 999)", {{"C", comVendas}});
    // Due in 2020 and paid in part: 300 - 100 leaves 200, which is both the balance in the history
    // and the overdue amount in the panel.
    Exec("INSERT INTO FIN_CTARECEBER (EMPRESA, CLIENTE, VENCIMENTO, VALOR, VALOR_PAGO, QUITADO) VALUES (1, :C, '2020-01-01', 300, 100, 'NAO')",
         {{"C", comVendas}});
    // counter sales as the counter writes them (the value in TOTAL_NF, VLR_RECEBIDO empty); a sale
    // still open, a cancelled one and another company's are no purchase of this company's customer
    for (const auto& [empresa, emissao, total, status, operacao] :
         {std::tuple{1, "2026-01-20", "72.91", "SIM", "SIM"}, std::tuple{1, "2026-02-01", "164.71", "SIM", "SIM"},
          std::tuple{1, "2026-02-05", "500", "ABERTO", "SIM"}, std::tuple{1, "2026-02-06", "400", "SIM", "CANCELADA"},
          std::tuple{2, "2026-02-10", "50", "SIM", "SIM"}})
        Exec("INSERT INTO VENDAS (EMPRESA, ID_CLIENTE, EMISSAO, TOTAL_NF, TIPO_NF, STATUS, OPERACAO) VALUES "
             "(:E, :C, :D, :T, 'PDV', :S, :O)",
             {{"E", empresa}, {"C", comVendas}, {"D", emissao}, {"T", total}, {"S", status}, {"O", operacao}});
    DialogAnswerer r;
    auto f = Abrir<TFrmClientes>();

    ASSERT_TRUE(f->QryCadastro->Locate("CODIGO", {comVendas}));
    Tecla(f.get(), Qt::Key_F3);
    f->PagePF->setCurrentWidget(f->TabHistoricoPF);
    EXPECT_EQ(f->QryPedido->RecordCount(), 1);
    EXPECT_EQ(f->lblQtdeVendida->text(), "Quantidade Vendida: 3");
    EXPECT_EQ(f->lblTotalVendas->text(), "Total Vendas: R$ 150,50");
    EXPECT_EQ(f->lblAReceber->text(), "A Receber: R$ 300,00");
    EXPECT_EQ(f->lblRecebidos->text(), "Recebidos: R$ 100,00");
    EXPECT_EQ(f->lblSaldoReceber->text(), "Saldo a Receber: R$ 200,00");
    f->btnCancelar->click();

    // Reads the labels anew at each call, so the same helper serves both customers.
    auto linhas = [&] {
        QStringList l;
        for (QLabel* x : f->LinhasFinanceiro)
            l << x->text();
        return l;
    };
    ASSERT_TRUE(f->QryCadastro->Locate("CODIGO", {comVendas}));
    Tecla(f.get(), Qt::Key_F7);
    EXPECT_TRUE(f->pnFinanceiro->isVisible());
    // Used limit is the open 200, which leaves 1000 - 200 = 800. The average is (72,91 + 164,71) /
    // 2 = 118,81. The open, the cancelled and the other company's sale are all dated after
    // 01/02/2026, so any of them would replace the last purchase if it were counted.
    EXPECT_EQ(linhas(), QStringList({U("Limite Total: R$ 1.000,00"), U("Limite Usado: R$ 200,00"), U("Limite Disponível: R$ 800,00"),
                                     U("Situação: EM ATRASO"), U("Títulos Vencidos: 1"), U("Total Vencido: R$ 200,00"),
                                     U("Última Compra: 01/02/2026"), U("Valor: R$ 164,71"), U("Média de Compras: R$ 118,81")}));
    EXPECT_TRUE(f->LinhasFinanceiro[3]->styleSheet().contains("red"));
    ASSERT_TRUE(f->QryCadastro->Locate("CODIGO", {semVendas}));
    // The panel is still open from the first customer, so F7 has to load the new one and not
    // merely show or hide it.
    Tecla(f.get(), Qt::Key_F7);
    // A customer without sales or receivables gets zeros and "Nenhuma", though sums and averages
    // over no rows are NULL in SQL.
    EXPECT_EQ(linhas(), QStringList({U("Limite Total: R$ 0,00"), U("Limite Usado: R$ 0,00"), U("Limite Disponível: R$ 0,00"),
                                     U("Situação: REGULAR"), U("Títulos Vencidos: 0"), U("Total Vencido: R$ 0,00"),
                                     U("Última Compra: Nenhuma"), U("Valor: R$ 0,00"), U("Média de Compras: R$ 0,00")}));
    EXPECT_TRUE(f->LinhasFinanceiro[3]->styleSheet().contains("green"));
    f->btnPanelSair->click();
    EXPECT_FALSE(f->pnFinanceiro->isVisible());

    // A search without a match leaves no current customer, so F7 has to refuse and keep the panel
    // closed.
    Digitar(f->EditPesq, "ninguem com este nome");
    Tecla(f.get(), Qt::Key_F7);
    EXPECT_EQ(r.Ultimo().Texto, U("Selecione um cliente para visualizar as informações financeiras."));
    EXPECT_FALSE(f->pnFinanceiro->isVisible());
}

TEST_F(Pessoas, GemeosPadroesTipoETabelas)
{
    DialogAnswerer r;
    // Holds the common base class, so the same steps run on the three screens; the table and the
    // type a new record starts with are what differs.
    struct Caso { TFrmPessoaPaginaUnica* tela; const char* tabela; const char* tipo; };
    auto forn = Abrir<TFrmFornecedor>();
    auto colab = Abrir<TFrmColaborador>();
    auto transp = Abrir<TFrmTransportadora>();
    for (const Caso& c : {Caso{forn.get(), "CAD_FORNECEDOR", "J"}, Caso{colab.get(), "CAD_COLABORADOR", "F"},
                          Caso{transp.get(), "CAD_TRANSPORTADORA", "J"}}) {
        TFrmPessoaPaginaUnica* f = c.tela;
        // All three forms are open at once, so each is made the active window before keys are sent
        // to it.
        MostrarAtiva(f);
        Tecla(f, Qt::Key_F2);
        ASSERT_TRUE(NaEdicao(f)) << c.tabela;
        EXPECT_EQ(Campo(f, "TIPO"), c.tipo) << c.tabela;
        EXPECT_EQ(Campo(f, "ATIVO"), "SIM");
        EXPECT_EQ(f->QryCadastro->FieldByName("DATA_CADASTRO").AsDate(), QDate::currentDate());
        EXPECT_TRUE(f->RadioTipo->isEnabled());
        // Changing the type puts the focus on the document.
        Focar(f->edtNome);
        f->RadioTipo->SelecionarValor("F");
        // Emitted for the staff form too, whose type is already "F": the focus has to move to the
        // document even when the choice stays the same.
        emit f->RadioTipo->activated(f->RadioTipo->currentIndex());
        EXPECT_TRUE(f->EditCNPJ->hasFocus()) << c.tabela;
        // These forms have one document edit for both kinds, so with type "F" it checks an
        // 11-digit CPF. The same number can go into all three tables because each screen looks for
        // duplicates only in its own.
        DigitarESair(f->EditCNPJ, "52998224725", f->edtFantasia);
        Digitar(f->edtNome, QString("pessoa de ") + c.tabela);
        if (f == colab.get()) {
            // The combo shows a caption but is set by its stored value: "GERENTE" below is what
            // ends up in the CLASSIFICACAO column.
            EXPECT_EQ(colab->cbClassificacao->currentText(), "Vendedor(a)");
            colab->cbClassificacao->SelecionarValor("GERENTE");
            Digitar(colab->edtComissao, "2,5");
        }
        f->btnSalvar->click();
        EXPECT_FALSE(NaEdicao(f)) << c.tabela << r.Ultimo().Texto.toStdString();
        EXPECT_EQ(Contar(QString("SELECT COUNT(*) FROM %1 WHERE CPF_CNPJ = '529.982.247-25' AND TIPO = 'F'").arg(c.tabela)), 1);
    }
    // There is no WHERE, so this relies on the row saved above being the one the query returns.
    // The commission typed as "2,5" comes back with the two decimals of its column.
    EXPECT_EQ(Valor("SELECT CLASSIFICACAO || '|' || COMISSAO FROM CAD_COLABORADOR").toString(), "GERENTE|2.50");
    EXPECT_EQ(colab->QryCadastro->Campo("COMISSAO").DisplayFormat(), "#,##0.00");
}

} // namespace
