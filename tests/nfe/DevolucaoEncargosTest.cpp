// Returns made from the entry form against lines that carried other charges, and returns across
// states: what the authorised document states, held against the tests' own calculator and the CFOP
// table.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTcpServer>
#include <QTest>

#include "Classe.Criptografia.h"
#include "Classe.Parametros.h"
#include "Classe.Usuario.h"
#include "ConsultasTeste.h" // Exec, Valor
#include "CrvQuery.h"
#include "IDBEdit.h"
#include "RLPDFFilter.h"
#include "SqlScript.h"
#include "support/CalculadoraFiscal.h"
#include "support/CertificadosTeste.h"
#include "support/DialogAnswerer.h"
#include "support/EsquemaNFe.h"
#include "support/FakeSefaz.h"
#include "support/GTestQt.h"
#include "support/InscricaoEstadualTeste.h"
#include "support/InvariantesFiscais.h"
#include "support/ModuloNFeNaSefaz.h"
#include "uBaseDados.h"
#include "uCadNFe.h"
#include "uModuloNFe.h"
#include "uTransmitirNFe.h"

using namespace caravo::test;

namespace {

QString Texto(const QString& sql) { return Valor(sql).toString().trimmed(); }

QByteArray Ler(const QString& caminho)
{
    QFile f(caminho);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// One leaf of item `n` of an XML ("prod.vOutro", "ICMS.vBC"), absent as "".
QString Folha(const QByteArray& xml, int n, const char* chave) { return FigurasDoItem(xml, n).value(QLatin1String(chave)); }

// Each leaf of item `n` as expected ("ICMS.vFCP" -> "0.20").
void ConferirFolhas(const QByteArray& xml, int n, const QMap<QString, QString>& esperado)
{
    for (auto it = esperado.begin(); it != esperado.end(); ++it)
        EXPECT_EQ(Folha(xml, n, it.key().toLatin1().constData()), it.value()) << it.key().toStdString() << "\n" << xml.toStdString();
}

QString Total(const QByteArray& xml, const char* campo)
{
    const QByteArray abre = QByteArray("<") + campo + ">";
    const int t = xml.indexOf("<ICMSTot>");
    const int i = xml.indexOf(abre, t);
    return t < 0 || i < 0 ? QString() : QString::fromLatin1(xml.mid(i + abre.size(), xml.indexOf("</", i) - i - abre.size()));
}

// The internet probe pointed at a loopback listener: the program sees itself online.
class Sonda
{
public:
    Sonda()
    {
        m_servidor.setMaxPendingConnections(1000);
        m_servidor.listen(QHostAddress::LocalHost);
        qputenv("CARAVO_INTERNET_HOST", "127.0.0.1");
        qputenv("CARAVO_INTERNET_PORTA", QByteArray::number(m_servidor.serverPort()));
    }
    ~Sonda()
    {
        qunsetenv("CARAVO_INTERNET_HOST");
        qunsetenv("CARAVO_INTERNET_PORTA");
    }

private:
    QTcpServer m_servidor;
};

// A shop in SP under the normal regime with the CFOP table the schema ships, customer 7 in SP and
// customer 8 in RJ (contributors), water (CST 00, 18 %) and motor oil (CST 10, MVA 40 %); note 100
// a saved sale of customer 7, not numbered; the NF-e module aimed at the loopback SEFAZ.
class DevolucaoEncargosTest : public TesteComInvariantesFiscais
{
protected:
    void SetUp() override
    {
        for (const char* t : {"FIN_DEVOLUCOES", "VENDAS_ITENS", "VENDAS", "NFE_CHAVES", "NFE_INUTILIZACOES", "FIN_CTARECEBER",
                              "FIN_CTAPAGAR", "COMPRAS_ITENS", "COMPRAS", "CAD_PRODUTOS", "CAD_CLIENTES", "CAD_FORMAPAGTO",
                              "CONFIG_EMPRESAS", "CAIXA", "CAIXA_MOVIMENTO", "CONTA_CORRENTE_MOVIMENTO", "PEDIDOS", "USUARIOLOG"})
            Exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)));
        const CertificadoTeste& cert = CertificadoEmpresaTeste();
        Exec("INSERT INTO CONFIG_EMPRESAS (EMPRESA, RAZAO_SOCIAL, NOME_FANTASIA, CNPJ, INSC_ESTADUAL, END_ENDERECO, "
             "END_NUMERO, EMD_BAIRRO, END_CEP, TELEFONE, END_IDCIDADE, END_CIDADE, END_UF, END_IDPAIS, END_NOMEPAIS, "
             "REGIME_TRIB, NFE_AMBIENTE, NFE_FORMAEMISSAO, NFE_MODELO, NFE_SERIE, NFE_SEQUENCIA, FK_CONTADOR, "
             "INSC_MUNICIPAL, NFE_CERTIFICADO_LOCAL, NFE_CERTIFICADO_SENHA, NFE_SSL_TIPO) "
             "VALUES (1, 'LOJA EXEMPLO LTDA', 'Loja Exemplo', '11222333000181', '110042490114', 'RUA DAS FLORES', "
             "'100', 'CENTRO', '01001-000', '1133334444', 3550308, 'SAO PAULO', 'SP', 1058, 'BRASIL', 3, '1', '1', "
             "'55', '1', 41, 0, '', :A, :S, 'openssl')",
             {{"A", cert.arquivoPFX}, {"S", TCriptografia::Criptografar(QString::fromLatin1(cert.senha))}});
        {
            // the CFOP table as the schema update ships it
            TSqlScript script(ConexaoPrincipal()->Database(), TModoScript::Estrito);
            ASSERT_TRUE(script.Executar(ScriptAtualizacaoSql(37))) << TSqlScript::Descrever(script.FalhaFatal()).toStdString();
        }
        Exec("UPDATE OR INSERT INTO CAD_NCM (CODIGO, DESCRICAO) VALUES ('22021000', 'AGUAS') MATCHING (CODIGO)");
        Exec("INSERT INTO CAD_CLIENTES (CODIGO, NOME, CPF_CNPJ, CONTRIBUINTE_ICMS, INSC_ESTADUAL, FONE, END_ENDERECO, "
             "END_NUMERO, END_BAIRRO, END_CEP, END_CIDADE, END_UF, END_IDCIDADE) VALUES (7, 'Comercial Cliente Ltda', "
             "'11.444.777/0001-61', '1', '110.042.490.114', '32221111', 'Avenida Brasil', '200', 'Jardim', "
             "'01310-100', 'Sao Paulo', 'SP', 3550308)");
        Exec("INSERT INTO CAD_CLIENTES (CODIGO, NOME, CPF_CNPJ, CONTRIBUINTE_ICMS, INSC_ESTADUAL, FONE, END_ENDERECO, "
             "END_NUMERO, END_BAIRRO, END_CEP, END_CIDADE, END_UF, END_IDCIDADE) VALUES (8, 'Distribuidora Carioca Ltda', "
             "'33.444.555/0001-81', '1', :IE, '2122221111', 'Rua Primeiro de Marco', '10', 'Centro', "
             "'20010-000', 'Rio de Janeiro', 'RJ', 3304557)",
             {{"IE", InscricaoEstadualValida(QStringLiteral("RJ"), 1)}});
        Exec("INSERT INTO CAD_PRODUTOS (CODIGO, EMPRESA, REFERENCIA, DESCRICAO, UNIDADE, ID_CST_ORIGEM, ID_CST_ICMS, "
             "ID_CSOSN_ICMS, ID_CST_IPI, ID_CST_PIS, ID_CST_COFINS, ESTOQUESALDO, ALIQ_ICMS, ALIQ_ICMS1, ID_NCM, PRC_VENDA, ATIVO) "
             "VALUES (1, 1, 'P100', 'AGUA MINERAL', 'UN', 0, 0, 102, 99, 1, 1, 50, 18, 0, '22021000', 10, 'SIM')");
        Exec("INSERT INTO CAD_PRODUTOS (CODIGO, EMPRESA, REFERENCIA, DESCRICAO, UNIDADE, ID_CST_ORIGEM, ID_CST_ICMS, "
             "ID_CSOSN_ICMS, ID_CST_IPI, ID_CST_PIS, ID_CST_COFINS, ESTOQUESALDO, ALIQ_ICMS, ALIQ_ICMS1, ID_NCM, PRC_VENDA, ATIVO) "
             "VALUES (2, 1, 'P200', 'OLEO MOTOR', 'UN', 0, 10, 202, 99, 1, 1, 50, 18, 40, '22021000', 12.5, 'SIM')");
        Exec("INSERT INTO CAD_FORMAPAGTO (CODIGO, NOME, TIPO_PAGAMENTO) VALUES (1, 'DINHEIRO', 'FPDINHEIRO')");
        Exec("INSERT INTO VENDAS (CODIGO, EMPRESA, EMISSAO, ID_CLIENTE, ID_FORMAPAGTO, ID_TRANSPORTADORA, "
             "NUMERO_NOTAFISCAL, SERIE, CFOP, OPERACAO, DATA_ENTRADASAIDA, FINALIDADE, FRETE, STATUS, NFE_SITUACAOCODIGO) "
             "VALUES (100, 1, CURRENT_DATE, 7, 1, 0, 0, '1', 5102, 'SAIDA', CURRENT_TIMESTAMP, '0', '9', 'NAO', '1')");
        BaseDados->NomeTerminal = QStringLiteral("TERMINAL-NFE");
        Usuario->SetID(3);
        Exec("INSERT INTO CAIXA (EMPRESA, ID_USUARIO, NOME_TERMINAL, STATUS, DATA_ABRE_CAIXA) "
             "VALUES (1, :U, :T, 'ABERTO', CURRENT_TIMESTAMP)",
             {{"U", Usuario->ID()}, {"T", BaseDados->NomeTerminal}});
        CarregarParametros();
        dm = ModuloNFeNaSefaz(sefaz);
        sefaz.AutorizarLotes();
        // the DANFE shown after each authorisation: no preview window to wait on
        GanchosRelatorio().Previsualizar = [](TRLReport&, const std::vector<TRLPagina>&) {};
    }
    void TearDown() override
    {
        form.reset();
        dm.reset();
        RestaurarGanchosRelatorio();
        Usuario->SetID(0);
        TesteComInvariantesFiscais::TearDown();
    }

    // A line of note 100: `outros` its own other charges.
    static void LinhaDaVenda(int item, int produto, const char* descricao, const char* quantidade, const char* unitario,
                             const char* outros, const char* cfop)
    {
        Exec("INSERT INTO VENDAS_ITENS (CODIGO, ITEM, EMPRESA, ID_PRODUTO, DESCRICAO, UND, QUANTIDADE, VLR_UNIT, VLR_DESCONTO, "
             "VLR_OUTROS, VLR_TOTAL, NCM, CFOP, ICMS) VALUES (100, :I, 1, :P, :D, 'UN', :Q, :U, 0, :O, "
             "CAST(:Q AS NUMERIC(18,4)) * CAST(:U AS NUMERIC(18,4)), '22021000', :C, 18)",
             {{"I", item}, {"P", produto}, {"D", descricao}, {"Q", quantidade}, {"U", unitario}, {"O", outros}, {"C", cfop}});
    }

    // Note 100 transmitted as the button does; its authorised XML.
    QByteArray TransmitirVenda()
    {
        form = std::make_unique<TFrmCadNFe>();
        form->EditarNota(100);
        EXPECT_TRUE(Transmitir()) << respostas.Ultimo().Texto.toStdString();
        EXPECT_EQ(Texto(QStringLiteral("SELECT NFE_SITUACAOCODIGO FROM VENDAS WHERE CODIGO = 100")), "100")
            << Texto(QStringLiteral("SELECT NFE_SITUACAOSEFAZ FROM VENDAS WHERE CODIGO = 100")).toStdString();
        return Ler(Texto(QStringLiteral("SELECT NFE_ARQUIVO FROM VENDAS WHERE CODIGO = 100")));
    }

    bool Transmitir()
    {
        TTransmissaoNFe t(*form, *dm);
        t.Esperar = [](int) {};
        return t.Executar();
    }

    // A return made through the entry form as a person makes it: customer, purpose, operation and CFOP
    // in the header, each product searched and its quantity typed, the referenced key on the last
    // page; then transmitted. The authorised XML (empty, with the failure recorded, when it is not).
    QByteArray Devolucao(int cliente, const QString& chave, const char* operacao, const char* cfop,
                         std::initializer_list<std::pair<const char*, const char*>> produtos)
    {
        const auto codigo = [](TIDBEditDialog* e, const QString& texto) {
            e->Edit->setText(texto);
            emit e->Edit->textEdited(texto);
        };
        const auto escolher = [](QComboBox* c, const QString& texto) {
            const int i = c->findText(texto);
            EXPECT_GE(i, 0) << texto.toStdString();
            c->setCurrentIndex(i);
            emit c->activated(i);
        };
        respostas.Limpar();
        form = std::make_unique<TFrmCadNFe>();
        form->show();
        form->NovaNota();
        codigo(form->edtCliente, QString::number(cliente));
        codigo(form->edtFormaPagto, QStringLiteral("1"));
        escolher(form->cbFinalidade, QStringLiteral("DEVOLUÇÃO"));
        escolher(form->cbOperacao, QString::fromLatin1(operacao));
        codigo(form->edtCFOP, QString::fromLatin1(cfop));
        form->btnProximoCabecalho->click();
        if (form->PageControl->currentWidget() != form->TabItens) {
            ADD_FAILURE() << "header refused: " << respostas.Ultimo().Texto.toStdString();
            return {};
        }
        for (const auto& [produto, quantidade] : produtos) {
            form->edtPesquisa->setText(QString::fromLatin1(produto));
            QTest::keyClick(form->edtPesquisa, Qt::Key_Return);
            QAbstractItemModel* m = form->GridItens->model();
            EXPECT_TRUE(m->setData(m->index(form->QryVendaItem->RecordCount() - 1,
                                            form->QryVendaItem->ColunaDoCampo(form->QryVendaItem->FieldByName("QUANTIDADE"))),
                                   QString::fromLatin1(quantidade), Qt::EditRole));
        }
        form->btnProximoItens->click();
        EXPECT_EQ(form->PageControl->currentWidget(), form->TabFinalizar);
        form->edtChaveReferenciada->setText(chave);
        emit form->edtChaveReferenciada->textEdited(form->edtChaveReferenciada->text());
        const int nota = form->CodigoNota();
        EXPECT_EQ(MensagemDeErro([&] { Transmitir(); }), "");
        const auto nf = [nota](const char* coluna) {
            return Texto(QStringLiteral("SELECT %1 FROM VENDAS WHERE CODIGO = %2").arg(QLatin1String(coluna)).arg(nota));
        };
        if (nf("NFE_SITUACAOCODIGO") != QLatin1String("100")) {
            ADD_FAILURE() << "not authorised: " << nf("NFE_SITUACAOSEFAZ").toStdString() << " / "
                          << respostas.Ultimo().Texto.toStdString();
            return {};
        }
        ultimaNota = nota;
        return Ler(nf("NFE_ARQUIVO"));
    }

    // A purchase the shop entered, with its key, from supplier `fornecedor`.
    static void Compra(int fornecedor, const QString& chave)
    {
        Exec("INSERT INTO COMPRAS (CODIGO, EMPRESA, FORNECEDOR, DATA, NOTAFISCAL, CHAVE_NFE, ATUALIZADO) VALUES (9, 1, :F, "
             "CURRENT_DATE, '456', :K, 'SIM')",
             {{"F", fornecedor}, {"K", chave}});
    }

    Sonda sonda;
    FakeSefaz sefaz;
    DialogAnswerer respostas;
    std::unique_ptr<TdmNFe> dm;
    std::unique_ptr<TFrmCadNFe> form;
    int ultimaNota = 0;
};

// The referenced line as its document states it, for the calculator.
LinhaReferenciada Referencia(const QByteArray& xml, int nItem, const char* quantidade)
{
    LinhaReferenciada r;
    r.quantidade = Currency::ParseXml(QString::fromLatin1(quantidade));
    const QMap<QString, QString> f = FigurasDoItem(xml, nItem);
    for (const char* k : {"prod.vProd", "prod.vDesc", "prod.vFrete", "prod.vSeg", "prod.vOutro", "ICMS.vBC", "ICMS.vICMS",
                          "ICMS.vBCST", "ICMS.vICMSST"}) {
        const QString chave = QLatin1String(k);
        if (f.contains(chave))
            r.figuras.insert(chave.section(QLatin1Char('.'), 1), Currency::ParseXml(f.value(chave)));
    }
    r.valorUnitario = Currency::ParseXml(f.value(QStringLiteral("prod.vUnCom")));
    return r;
}

} // namespace

// Other charges (vOutro) are part of the ICMS base (LC 87/1996 art. 13 §1º II "a": "seguros, juros
// e demais importâncias pagas, recebidas ou debitadas"), so a return gives back its share of them in
// its value as in its base, and the base never passes the note's value. From a customer: 4 waters
// sold at 10,00 with 2,00 of other charges on the line (base 42,00) come back 1 and then the 3 left;
// to the supplier: 1 of 4 waters bought at 7,30 less 1,20 with 3,00 of other charges (base 31,00).
// Each return is checked against the tests' calculator, which takes every figure's share of the
// referenced line by quantity (the last return what is left), and by the figures worked by hand.
TEST_F(DevolucaoEncargosTest, DevolucoesDevolvemSuaParteDasOutrasDespesas)
{
    LinhaDaVenda(1, 1, "AGUA MINERAL", "4", "10", "2", "5102");
    const QByteArray venda = TransmitirVenda();
    ASSERT_EQ(Folha(venda, 1, "prod.vOutro"), "2.00") << venda.toStdString();
    ASSERT_EQ(Folha(venda, 1, "ICMS.vBC"), "42.00");
    const QString chaveVenda = Texto(QStringLiteral("SELECT NFE_CHAVEACESSO FROM VENDAS WHERE CODIGO = 100"));

    const QString compra = QStringLiteral("35260199888777000166550010000004561000004560");
    Compra(7, compra);
    Exec("INSERT INTO COMPRAS_ITENS (CODIGO, IDPRODUTO, QUANTIDADE, QTD_SALDO, VL_UNITARIO, VL_TOTAL, DESCONTO_VLR, "
         "VLR_DESPESAS_ASSESSORIAS, ICMS, ICMS_BASECALCULO, ICMS_VALOR) VALUES (9, 1, 4, 4, 7.30, 29.20, 1.20, 3, 12, 31, 3.72)");
    LinhaReferenciada daCompra;
    daCompra.quantidade = Currency(4);
    daCompra.valorUnitario = Currency::ParseXml(QStringLiteral("7.30"));
    for (const auto& [k, v] : {std::pair{"vProd", "29.20"}, {"vDesc", "1.20"}, {"vOutro", "3.00"}, {"vBC", "31.00"}, {"vICMS", "3.72"}})
        daCompra.figuras.insert(QLatin1String(k), Currency::ParseXml(QString::fromLatin1(v)));

    struct Caso
    {
        const char* nome;
        bool doCliente;
        const char* quantidade;
        const char *vOutro, *vBC, *vICMS, *vNF; // by hand: the share by quantity, the ICMS at the line's rate
    } casos[] = {
        {"1 of 4 from the customer", true, "1", "0.50", "10.50", "1.89", "10.50"},
        {"the 3 left from the customer", true, "3", "1.50", "31.50", "5.67", "31.50"},
        {"1 of 4 to the supplier", false, "1", "0.75", "7.75", "0.93", "7.75"},
    };
    ProdutoFiscal agua;
    agua.cst = 0;
    agua.aliquota = Currency(18);
    LinhaReferenciada daVenda = Referencia(venda, 1, "4");
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const QByteArray xml = c.doCliente ? Devolucao(7, chaveVenda, "ENTRADA", "1202", {{"AGUA", c.quantidade}})
                                           : Devolucao(7, compra, "SAIDA", "5202", {{"AGUA", c.quantidade}});
        ASSERT_FALSE(xml.isEmpty());
        EXPECT_EQ(ErrosDeEsquema(xml, EsquemaProcNFe400()), "");
        EXPECT_EQ(Folha(xml, 1, "prod.vOutro"), c.vOutro) << xml.toStdString();
        EXPECT_EQ(Folha(xml, 1, "ICMS.vBC"), c.vBC);
        EXPECT_EQ(Folha(xml, 1, "ICMS.vICMS"), c.vICMS);
        EXPECT_EQ(Total(xml, "vOutro"), c.vOutro);
        EXPECT_EQ(Total(xml, "vNF"), c.vNF);
        LinhaReferenciada& ref = c.doCliente ? daVenda : daCompra;
        ItemFiscal item{agua, false, {}, true, ref};
        const ResultadoCalculadora r = ConferirImpostos(xml, OperacaoFiscal{}, {item});
        EXPECT_EQ(r.diferencas, QStringList{});
        // the rows the books read say what the document says
        EXPECT_EQ(Currency::ParseXml(Texto(QStringLiteral("SELECT VLR_OUTROS FROM VENDAS_ITENS WHERE CODIGO = %1").arg(ultimaNota)))
                      .ToXml(2),
                  c.vOutro);
        // what this return took, for the next one of the line
        ref.quantidadeDevolvida += Currency::ParseXml(QString::fromLatin1(c.quantidade));
        for (const QString& k : ref.figuras.keys()) {
            const QString onde = k == QLatin1String("vBC") || k == QLatin1String("vICMS") ? QStringLiteral("ICMS.") + k
                                                                                          : QStringLiteral("prod.") + k;
            ref.devolvidas[k] += Currency::ParseXml(Folha(xml, 1, onde.toLatin1().constData()).isEmpty()
                                                        ? QStringLiteral("0")
                                                        : Folha(xml, 1, onde.toLatin1().constData()));
        }
    }
}

// Each line of a return across states takes its own CFOP by what it gives back (Convênio s/nº de 1970,
// CFOP table, as Ajuste SINIEF 07/2001 and later set it): from a customer in another state goods under
// substitution come back under 2.411 ("devolução de venda de mercadoria adquirida ou recebida de
// terceiros em operação com mercadoria sujeita ao regime de substituição tributária"), the others
// under 2.202; to a supplier in another state under 6.411 and 6.202. The rows say what the document
// says.
TEST_F(DevolucaoEncargosTest, DevolucaoInterestadualComCFOPDeCadaLinha)
{
    Exec("UPDATE VENDAS SET ID_CLIENTE = 8, CFOP = 6102 WHERE CODIGO = 100");
    LinhaDaVenda(1, 1, "AGUA MINERAL", "2", "10", "0", "6102");
    LinhaDaVenda(2, 2, "OLEO MOTOR", "2", "12.5", "0", "6102");
    const QByteArray venda = TransmitirVenda();
    ASSERT_EQ(Folha(venda, 2, "prod.CFOP"), "6403") << venda.toStdString();
    const QString chaveVenda = Texto(QStringLiteral("SELECT NFE_CHAVEACESSO FROM VENDAS WHERE CODIGO = 100"));

    // a purchase from RJ: motor oil with the ST the supplier charged, water without
    const QString compra = QStringLiteral("33260199888777000166550010000004571000004571");
    Compra(8, compra);
    Exec("INSERT INTO COMPRAS_ITENS (CODIGO, IDPRODUTO, QUANTIDADE, QTD_SALDO, VL_UNITARIO, VL_TOTAL, DESCONTO_VLR, ICMS, "
         "ICMS_BASECALCULO, ICMS_VALOR, VBCST, VICMSST) VALUES (9, 2, 4, 4, 7, 28, 0, 12, 28, 3.36, 41, 3.69)");
    Exec("INSERT INTO COMPRAS_ITENS (CODIGO, IDPRODUTO, QUANTIDADE, QTD_SALDO, VL_UNITARIO, VL_TOTAL, DESCONTO_VLR, ICMS, "
         "ICMS_BASECALCULO, ICMS_VALOR) VALUES (9, 1, 10, 10, 2, 20, 0, 12, 20, 2.40)");

    struct Caso
    {
        const char* nome;
        QString chave;
        const char *operacao, *cfop;
        const char* esperado[2]; // water, motor oil
    } casos[] = {
        {"from a customer in RJ", chaveVenda, "ENTRADA", "2202", {"2202", "2411"}},
        {"to a supplier in RJ", compra, "SAIDA", "6202", {"6202", "6411"}},
    };
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.nome);
        const QByteArray xml = Devolucao(8, k.chave, k.operacao, k.cfop, {{"AGUA", "1"}, {"OLEO", "1"}});
        ASSERT_FALSE(xml.isEmpty());
        EXPECT_TRUE(xml.contains("<idDest>2</idDest>")) << xml.toStdString();
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(Folha(xml, i + 1, "prod.CFOP"), k.esperado[i]) << xml.toStdString();
            EXPECT_EQ(Texto(QStringLiteral("SELECT TRIM(CFOP) FROM VENDAS_ITENS WHERE CODIGO = %1 AND ITEM = %2").arg(ultimaNota).arg(i + 1)),
                      k.esperado[i]);
        }
    }
}

// A customer's return reverses what its sale stated, not what the product's register says today.
// Water sold as national goods under CST 00 with its own poverty fund (18 % + FCP 2 %), at a cost
// of 5,00, is then registered again as imported (origin 1), CST 60, no FCP, costing 9,00; 1 of the
// 2 sold comes back:
// - its origin and CST are the sale line's: origin is the goods' (Convênio s/nº de 1970, Anexo,
//   Tabela A) and the return's ICMS undoes the debit its sale stated (LC 87/1996 arts. 19 and 20),
//   under the CST that sale stated (Tabela B): ICMS00 orig 0, not ICMS90 orig 1;
// - its FCP is the sale's share: ICMS00 states pFCP and vFCP on the ICMS base, with no vBCFCP of
//   its own (NT 2016.002, N17b-N17c), and SEFAZ refuses a vFCP other than that base times pFCP
//   (rejection 860): 10,00 × 2 % = 0,20, never 0,00;
// - the goods come back at the cost they left with (NBC TG 16, the cost of goods sold): 5,00 on
//   the line and the note, so the month's gross profit takes back 10,00 − 5,00 and not 10,00 − 9,00.
TEST_F(DevolucaoEncargosTest, DevolucaoRepeteALinhaDaVendaNaoOProdutoDeHoje)
{
    Exec("UPDATE CAD_PRODUTOS SET ALIQ_ICMS_FCP = 2, PRC_CUSTO = 5 WHERE CODIGO = 1");
    LinhaDaVenda(1, 1, "AGUA MINERAL", "2", "10", "0", "5102");
    Exec("UPDATE VENDAS_ITENS SET VLR_CUSTO_PRODUTO = 5 WHERE CODIGO = 100");
    const QByteArray venda = TransmitirVenda();
    ASSERT_EQ(Folha(venda, 1, "ICMS.grupo"), "ICMS00") << venda.toStdString();
    ASSERT_EQ(Folha(venda, 1, "ICMS.vFCP"), "0.40");
    const QString chaveVenda = Texto(QStringLiteral("SELECT NFE_CHAVEACESSO FROM VENDAS WHERE CODIGO = 100"));

    Exec("UPDATE CAD_PRODUTOS SET ID_CST_ORIGEM = 1, ID_CST_ICMS = 60, ALIQ_ICMS_FCP = 0, PRC_CUSTO = 9 WHERE CODIGO = 1");
    const QByteArray xml = Devolucao(7, chaveVenda, "ENTRADA", "1202", {{"AGUA", "1"}});
    ASSERT_FALSE(xml.isEmpty());
    EXPECT_EQ(ErrosDeEsquema(xml, EsquemaProcNFe400()), "");
    const QMap<QString, QString> esperado = {{"ICMS.grupo", "ICMS00"}, {"ICMS.orig", "0"},   {"ICMS.CST", "00"},
                                             {"ICMS.vBC", "10.00"},     {"ICMS.vICMS", "1.80"}, {"ICMS.pFCP", "2.0000"},
                                             {"ICMS.vFCP", "0.20"}};
    ConferirFolhas(xml, 1, esperado);
    EXPECT_EQ(Total(xml, "vFCP"), "0.20");
    EXPECT_EQ(Texto(QStringLiteral("SELECT CAST(VLR_CUSTO_PRODUTO AS NUMERIC(18,2)) || '' FROM VENDAS_ITENS WHERE CODIGO = %1").arg(ultimaNota)),
              "5.00");
    EXPECT_EQ(Texto(QStringLiteral("SELECT CAST(VLR_CUSTO_PRODUTO AS NUMERIC(18,2)) || '' FROM VENDAS WHERE CODIGO = %1").arg(ultimaNota)),
              "5.00");
}

// A return of a deferred line (CST 51) gives back its share of each of the line's figures: the
// operation's ICMS, the part deferred and the rest due (MOC 7.0, group ICMS51, N16a-N16c: vICMS =
// vICMSOp - vICMSDif), as its sale stated them. 2 waters at 10,00, 18 %, 33,33 % deferred: the sale
// states 3,60 / 1,20 / 2,40; one of them returned states 1,80 / 0,60 / 1,20, never a deferral of 0,00.
TEST_F(DevolucaoEncargosTest, DevolucaoDeDiferimentoDevolveCadaParcela)
{
    Exec("UPDATE CAD_PRODUTOS SET ID_CST_ICMS = 51, PDIF_ICMS = 33.33 WHERE CODIGO = 1");
    LinhaDaVenda(1, 1, "AGUA MINERAL", "2", "10", "0", "5102");
    const QByteArray venda = TransmitirVenda();
    ASSERT_EQ(Folha(venda, 1, "ICMS.vICMSDif"), "1.20") << venda.toStdString();
    const QString chaveVenda = Texto(QStringLiteral("SELECT NFE_CHAVEACESSO FROM VENDAS WHERE CODIGO = 100"));
    const QByteArray xml = Devolucao(7, chaveVenda, "ENTRADA", "1202", {{"AGUA", "1"}});
    ASSERT_FALSE(xml.isEmpty());
    const QMap<QString, QString> esperado = {{"ICMS.grupo", "ICMS51"},   {"ICMS.vBC", "10.00"},      {"ICMS.pICMS", "18.0000"},
                                             {"ICMS.vICMSOp", "1.80"},    {"ICMS.pDif", "33.3300"},    {"ICMS.vICMSDif", "0.60"},
                                             {"ICMS.vICMS", "1.20"}};
    ConferirFolhas(xml, 1, esperado);
    EXPECT_EQ(Total(xml, "vICMS"), "1.20");
}
