#include <QAbstractItemModel>
#include <QApplication>
#include <QSqlQuery>
#include <QThread>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QTest>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <gtest/gtest.h>
#include <atomic>
#include <future>

#include "DistribuicaoNaSefaz.h"
#include "NFeDistribuicao.h"
#include "IDBEdit.h"
#include "MarcaAto.h"
#include "NFeEntrada.h"
#include "component/CrvNFe.h"
#include "support/BlocoComoDono.h"
#include "support/DialogAnswerer.h"
#include "support/TempDatabase.h"
#include "Classe.Usuario.h"
#include "uBaseDados.h"
#include "uNFeDistribuicao.h"
#include "uNFeEntrada.h"
#include "uPesquisaProduto.h"
#include "uProdutos.h"

using namespace caravo::test;

namespace {

// The texts of a grid's column (found by its title), top to bottom.
QStringList Coluna(const QTableView* grade, const QString& titulo)
{
    QStringList r;
    const QAbstractItemModel* m = grade->model();
    for (int c = 0; c < m->columnCount(); ++c)
        if (m->headerData(c, Qt::Horizontal).toString() == titulo)
            for (int l = 0; l < m->rowCount(); ++l)
                r << m->data(m->index(l, c)).toString();
    return r;
}

void Exec(const QString& sql) { caravo::test::ExecComoDono(sql); }
Currency M(const char* t) { return Currency::ParseXml(QString::fromLatin1(t)); }

// The test issuer's note with a second item: a box of ten sold with ST, known by its barcode.
QByteArray NotaDoisItens(const QString& chave)
{
    QByteArray xml = NotaCompletaTeste(chave);
    xml.insert(xml.indexOf("</det>") + 6,
               "<det nItem=\"2\"><prod><cProd>0002</cProd><cEAN>7891234567895</cEAN><xProd>Lapis preto</xProd>"
               "<NCM>96091000</NCM><CFOP>5405</CFOP><uCom>CX</uCom><qCom>10.0000</qCom><vUnCom>10.0000000000</vUnCom>"
               "<vProd>100.00</vProd><cEANTrib>7891234567895</cEANTrib><uTrib>CX</uTrib><qTrib>10.0000</qTrib>"
               "<vUnTrib>10.0000000000</vUnTrib><indTot>1</indTot></prod><imposto><ICMS><ICMS60><orig>0</orig><CST>60</CST>"
               "</ICMS60></ICMS><PIS><PISNT><CST>07</CST></PISNT></PIS><COFINS><COFINSNT><CST>07</CST></COFINSNT></COFINS>"
               "</imposto></det>");
    return xml;
}

// Types a value into a grid's cell (column found by its title), as its editor hands it over.
bool Digitar(QTableView* grade, int linha, const QString& titulo, const QString& valor)
{
    QAbstractItemModel* m = grade->model();
    for (int c = 0; c < m->columnCount(); ++c)
        if (m->headerData(c, Qt::Horizontal).toString() == titulo) {
            const QModelIndex i = m->index(linha, c);
            return (m->flags(i) & Qt::ItemIsEditable) && m->setData(i, valor, Qt::EditRole);
        }
    return false;
}

class NFeEntradaFormTest : public TesteComBaseDados
{
protected:
    void SetUp() override
    {
        for (const char* t : {"FIN_CTAPAGAR", "COMPRAS_ITENS", "COMPRAS"})
            Exec(QStringLiteral("DELETE FROM ") + t);
        PrepararDistribuicaoNaSefaz(*tela.CrvNFe1, sefaz);
        tela.show();
    }
    void TearDown() override
    {
        TFrmNfeEntrada::EscolherArquivoXML = escolherOriginal;
        TFrmNfeEntrada::ExecutarPesquisaProduto = pesquisaOriginal;
        TFrmNfeEntrada::ExibirCadastroProduto = cadastroOriginal;
        TIDBEdit::DefinirExecutarModal({});
    }

    // Imports a note of the test issuer through "Importa XML".
    void ImportarPeloBotao(const QString& chave) { ImportarPeloBotao(NotaCompletaTeste(chave)); }
    void ImportarPeloBotao(const QByteArray& nota)
    {
        const QString arquivo = NovaPastaTemporaria(QStringLiteral("entrada")) + QStringLiteral("/nota.xml");
        QFile f(arquivo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(nota);
        f.close();
        TFrmNfeEntrada::EscolherArquivoXML = [arquivo](QWidget*) { return arquivo; };
        tela.BtnNovo->click();
    }

    FakeSefaz sefaz;
    DialogAnswerer dialogos;
    TFrmNfeEntrada tela;
    std::function<QString(QWidget*)> escolherOriginal = TFrmNfeEntrada::EscolherArquivoXML;
    std::function<int(TFrmPesquisaProduto&)> pesquisaOriginal = TFrmNfeEntrada::ExecutarPesquisaProduto;
    std::function<void(TFrmProdutos&)> cadastroOriginal = TFrmNfeEntrada::ExibirCadastroProduto;
};

TEST_F(NFeEntradaFormTest, ArquivoImportadoAparecaNaListaUmaVez)
{
    const QString chave = ChaveEmitenteTeste(QStringLiteral("2403"), 701);
    const QString arquivo = NovaPastaTemporaria(QStringLiteral("entrada")) + QStringLiteral("/nota.xml");
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(NotaCompletaTeste(chave));
    f.close();
    TFrmNfeEntrada::EscolherArquivoXML = [&](QWidget*) { return arquivo; };

    tela.BtnNovo->click();
    EXPECT_EQ(dialogos.Quantidade(), 0) << dialogos.Ultimo().Texto.toStdString();
    EXPECT_EQ(tela.PaginaPrincipal->currentWidget(), tela.TabCadastro);
    EXPECT_GT(tela.GridProduto->model()->rowCount(), 0);

    tela.BtnConsultarCompra->click();
    EXPECT_EQ(tela.PaginaPrincipal->currentWidget(), tela.TabConsulta);
    EXPECT_EQ(Coluna(tela.JvDBGrid1, QStringLiteral("Chave de Acesso")), QStringList{chave});

    // Again: refused with the hint to search for it, and the list keeps one row.
    tela.BtnNovo->click();
    EXPECT_EQ(dialogos.Ultimo().Texto, "Nota Fiscal ja foi importada. Clique no botão \"Procurar\"");
    tela.btnFiltrar->click();
    EXPECT_EQ(Coluna(tela.JvDBGrid1, QStringLiteral("Chave de Acesso")), QStringList{chave});

    // A file that is no note, and a cancelled choice, write nothing.
    dialogos.Limpar();
    f.open(QIODevice::WriteOnly);
    f.write("<nfeProc><NFe>");
    f.close();
    tela.BtnNovo->click();
    EXPECT_EQ(dialogos.Ultimo().Texto, "Arquivo XML Inválido");
    TFrmNfeEntrada::EscolherArquivoXML = [](QWidget*) { return QString(); };
    dialogos.Limpar();
    tela.BtnNovo->click();
    EXPECT_EQ(dialogos.Quantidade(), 0);
    tela.btnFiltrar->click();
    EXPECT_EQ(tela.JvDBGrid1->model()->rowCount(), 1);
}

// "Cadastrar" opens the product register under the user's rights on it: without the right to
// see it the register does not show, without the right to insert it saves nothing.
TEST_F(NFeEntradaFormTest, CadastrarRespeitaOsDireitosDeProdutos)
{
    // the note's second item is a product no earlier test registered: otherwise it is found linked
    Exec("DELETE FROM CAD_PRODUTOS_CODBARRAS WHERE ID_PRODUTO IN (SELECT CODIGO FROM CAD_PRODUTOS WHERE REFERENCIA = '0002' "
         "OR CODIGO_BARRA = '7891234567895')");
    Exec("DELETE FROM CAD_PRODUTOS WHERE REFERENCIA = '0002' OR CODIGO_BARRA = '7891234567895'");
    ImportarPeloBotao(NotaDoisItens(ChaveEmitenteTeste(QStringLiteral("2403"), 709)));
    ASSERT_EQ(tela.GridProduto->model()->rowCount(), 2);
    Exec("UPDATE OR INSERT INTO FORMULARIO (NOME_FORMULARIO, TITULO_FORMULARIO) VALUES ('TFrmProdutos', "
         "'Cadastro de Produtos') MATCHING (NOME_FORMULARIO)");
    Exec("DELETE FROM PERMISSAO_USUARIO WHERE IDUSUARIO = 9");
    Usuario->SetID(9);
    TCrvQuery* permissoes = BaseDados->QryConfiguraPermissao;
    permissoes->Close();
    permissoes->ParamByName(QStringLiteral("IDUSUARIO")).SetAsInteger(9);
    permissoes->Open();
    struct Caso
    {
        const char* visualizar;
        const char* incluir;
        bool mostrada;
        const char* recusa;
    };
    const Caso casos[] = {
        {"NAO", "NAO", false, "Você não tem permissão para abrir a tela \"Cadastro de Produtos\"."},
        {"SIM", "NAO", true, "Você não tem permissão para incluir em \"Cadastro de Produtos\"."},
    };
    for (const Caso& c : casos) {
        Exec(QStringLiteral("DELETE FROM PERMISSAO_USUARIO WHERE IDUSUARIO = 9"));
        caravo::test::ExecComoDono(
            "INSERT INTO PERMISSAO_USUARIO (IDFORMULARIO, IDUSUARIO, IDEMPRESA, PERMISSAO_VISUALIZAR, PERMISSAO_INCLUIR, "
            "PERMISSAO_EDITAR, PERMISSAO_EXCLUIR) SELECT IDFORMULARIO, 9, 1, :V, :I, 'SIM', 'SIM' FROM FORMULARIO "
            "WHERE NOME_FORMULARIO = 'TFrmProdutos'",
            {{"V", c.visualizar}, {"I", c.incluir}});
        bool mostrada = false;
        TFrmNfeEntrada::ExibirCadastroProduto = [&](TFrmProdutos& f) {
            f.show();
            mostrada = f.isVisible();
            f.btnImpConfirmar->click(); // what a person would press, were it there
            f.hide();
        };
        dialogos.Limpar();
        tela.QryEntradaItem->Last();
        tela.btnCadastrar->click();
        EXPECT_EQ(mostrada, c.mostrada) << c.visualizar;
        bool recusada = false;
        for (const TDialogo& d : dialogos.Dialogos())
            recusada = recusada || d.Texto.startsWith(QString::fromUtf8(c.recusa));
        EXPECT_TRUE(recusada) << c.visualizar << ": " << dialogos.Ultimo().Texto.toStdString();
        EXPECT_EQ(ValorSql(QStringLiteral("SELECT COUNT(*) FROM CAD_PRODUTOS WHERE REFERENCIA = '0002'")).toInt(), 0);
    }
    permissoes->Close();
    Usuario->Resetar();
    Usuario->SetLogado(true);
    // user 9 holds every screen again, as the suite's fixture left him
    Exec("DELETE FROM PERMISSAO_USUARIO WHERE IDUSUARIO = 9");
    caravo::test::CatalogarTelasEConcederAosUsuarios({9});
}

TEST_F(NFeEntradaFormTest, NotaBaixadaPelaChaveViraCompraDaLista)
{
    const QString chave = ChaveEmitenteTeste(QStringLiteral("2403"), 702);
    sefaz.Programar(QStringLiteral("NFeDistribuicaoDFe"),
                    Ok(FakeSefaz::RetDistDFeInt(138, QStringLiteral("Documento localizado"),
                                                {FakeSefaz::DocZip(QStringLiteral("000000000000009"),
                                                                   "procNFe_v4.00.xsd", NotaCompletaTeste(chave))})));
    tela.BtnConsultarCompra->click();
    dialogos.Responder(TBotaoDialogo::Ok, chave);
    tela.painelDistribuicao->btnDistrDFePorChave->click();

    EXPECT_EQ(dialogos.Ultimo().Texto, "XML importado com sucesso!");
    EXPECT_EQ(Coluna(tela.JvDBGrid1, QStringLiteral("Chave de Acesso")), QStringList{chave});
    const QString log = tela.painelDistribuicao->memoLog->toPlainText();
    EXPECT_TRUE(log.contains(QStringLiteral("Caminho do Arquivo: ") + CaminhoNotaBaixada(chave))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Transação confirmada com sucesso")));

    // "Visualizar" opens it on the entry page with its items.
    tela.SpeedButton6->click();
    EXPECT_EQ(tela.PaginaPrincipal->currentWidget(), tela.TabCadastro);
    EXPECT_GT(tela.GridProduto->model()->rowCount(), 0);
}

TEST_F(NFeEntradaFormTest, ItensVinculadosBaixamEEstornamEstoque)
{
    Exec(QStringLiteral("DELETE FROM CAD_PRODUTOS"));
    Exec(QStringLiteral("INSERT INTO CAD_PRODUTOS (CODIGO, EMPRESA, REFERENCIA, DESCRICAO, MG_LUCRO, PRC_VENDA, QTD_FRACAO, "
                        "ESTOQUESALDO) VALUES (801, 1, 'CANETA', 'Caneta', 30, 0.50, 12, 1)"));
    const auto estoque = [] { return DinheiroSql(QStringLiteral("SELECT ESTOQUESALDO FROM CAD_PRODUTOS WHERE CODIGO=801")); };
    ImportarPeloBotao(ChaveEmitenteTeste(QStringLiteral("2403"), 703));
    ASSERT_EQ(tela.GridProduto->model()->rowCount(), 1);

    // An unlinked item stops "Gravar" and reversing what was never applied is refused.
    tela.SpeedButton5->click();
    EXPECT_TRUE(dialogos.Ultimo().Texto.contains(QStringLiteral("Este Produto não esta Vinculado ao seu cadastro!")))
        << dialogos.Ultimo().Texto.toStdString();
    EXPECT_EQ(tela.PaginaEntrada->currentWidget(), tela.TabGravarEntrada);
    tela.SpeedButton4->click();
    EXPECT_TRUE(dialogos.Ultimo().Texto.contains(QStringLiteral("não foi baixada.")));

    VincularItem(tela.QryEntradaItem->FieldByName(QStringLiteral("ID")).AsInteger(), 801);
    // The payables step lists this purchase's own instalments only.
    const int compra = tela.QryEntrada->FieldByName(QStringLiteral("CODIGO")).AsInteger();
    for (const auto& [idvenda, documento] : {std::pair{compra, "123/1"}, std::pair{compra + 1, "9/1"}})
        caravo::test::ExecComoDono(QStringLiteral("INSERT INTO FIN_CTAPAGAR (EMPRESA, IDVENDA, ORIGEM, DOCUMENTO, VALOR) "
                                                   "VALUES (1, :C, 'COMPRA', :D, 5)"),
                                    {{QStringLiteral("C"), idvenda}, {QStringLiteral("D"), QString::fromLatin1(documento)}});
    tela.BtnConsultarCompra->click();
    tela.SpeedButton6->click();
    tela.SpeedButton5->click();
    EXPECT_EQ(tela.PaginaEntrada->currentWidget(), tela.TabFaturaEntrada);
    EXPECT_EQ(Coluna(tela.GridFaturas, QStringLiteral("Documento/Parcela")), QStringList{QStringLiteral("123/1")});
    EXPECT_EQ(tela.GridFrete->model()->rowCount(), 0);
    EXPECT_EQ(Coluna(tela.GridProduto, QStringLiteral("Aut.")), QStringList{QStringLiteral("SIM")});
    dialogos.Limpar();
    tela.SpeedButton8->click();
    EXPECT_TRUE(dialogos.Ultimo().Texto.endsWith(QStringLiteral("Compra foi baixada."))) << dialogos.Ultimo().Texto.toStdString();
    EXPECT_EQ(estoque(), Currency::ParseXml(QStringLiteral("25"))); // 1 + 2 boxes of 12

    // Applied: opened again, "Gravar" and a second apply are refused, the reversal takes it back.
    tela.BtnConsultarCompra->click();
    tela.SpeedButton6->click();
    tela.SpeedButton8->click();
    EXPECT_TRUE(dialogos.Ultimo().Texto.contains(QStringLiteral("já foi importada e baixada.")));
    EXPECT_EQ(estoque(), Currency::ParseXml(QStringLiteral("25")));
    tela.SpeedButton4->click();
    EXPECT_TRUE(dialogos.Ultimo().Texto.endsWith(QStringLiteral("Compra foi estornada.")));
    EXPECT_EQ(estoque(), Currency::ParseXml(QStringLiteral("1")));

    // Unlinking needs the user's yes; then the item is free again.
    dialogos.Responder(TBotaoDialogo::Nao);
    tela.btnDesvincular->click();
    EXPECT_EQ(Coluna(tela.GridProduto, QStringLiteral("Aut.")), QStringList{QStringLiteral("SIM")});
    tela.btnDesvincularTodos->click();
    EXPECT_EQ(Coluna(tela.GridProduto, QStringLiteral("Aut.")), QStringList{QStringLiteral("NAO")});
}

// The gas bought (ANP 210203001) comes with its shares of petroleum, national and imported natural
// gas in the supplier's fuel group (pGLP, pGNn, pGNi; NT 2016.002, LA03a-LA03c): applying the
// purchase from the window gives them to the product with its ANP code, so the shop's own notes of
// the gas state them (SEFAZ refuses the gas without shares summing 100 %, rejection 855). The gas is
// taxed by the kilo (uTrib "KG", rejection 854, NT 2016.002 LA03): linked to a product of another
// unit, applying is refused with a message naming it, and nothing moves until the product is by KG.
TEST_F(NFeEntradaFormTest, GasCompradoTrazSeusPercentuaisAoProduto)
{
    Exec(QStringLiteral("DELETE FROM CAD_PRODUTOS"));
    Exec(QStringLiteral("INSERT INTO CAD_PRODUTOS (CODIGO, EMPRESA, REFERENCIA, DESCRICAO, UNIDADE, MG_LUCRO, PRC_VENDA, "
                        "ESTOQUESALDO) VALUES (801, 1, 'GLP13', 'Gas P13', 'UN', 30, 9.50, 0)"));
    QByteArray nota = NotaCompletaTeste(ChaveEmitenteTeste(QStringLiteral("2403"), 704));
    nota.replace("<indTot>1</indTot></prod>",
                 "<indTot>1</indTot><comb><cProdANP>210203001</cProdANP><descANP>GLP</descANP><pGLP>60.0000</pGLP>"
                 "<pGNn>25.0000</pGNn><pGNi>15.0000</pGNi><UFCons>SP</UFCons></comb></prod>");
    ImportarPeloBotao(nota);
    ASSERT_EQ(tela.GridProduto->model()->rowCount(), 1);
    VincularItem(tela.QryEntradaItem->FieldByName(QStringLiteral("ID")).AsInteger(), 801);
    tela.BtnConsultarCompra->click();
    tela.SpeedButton6->click();
    tela.SpeedButton5->click();
    dialogos.Limpar();
    tela.SpeedButton8->click();
    EXPECT_TRUE(dialogos.Ultimo().Texto.contains(QStringLiteral("a unidade do produto GLP13 - Gas P13 deve ser KG")))
        << dialogos.Ultimo().Texto.toStdString();
    EXPECT_EQ(ValorSql(QStringLiteral("SELECT COALESCE(ATUALIZADO, 'NAO') FROM COMPRAS")).toString(), QStringLiteral("NAO"));
    EXPECT_EQ(ValorSql(QStringLiteral("SELECT COALESCE(TRIM(ID_ANP), '') || ' ' || ESTOQUESALDO FROM CAD_PRODUTOS "
                                      "WHERE CODIGO = 801")).toString(),
              QStringLiteral(" 0.0000"));
    Exec(QStringLiteral("UPDATE CAD_PRODUTOS SET UNIDADE = 'KG' WHERE CODIGO = 801"));
    dialogos.Limpar();
    tela.SpeedButton8->click();
    ASSERT_TRUE(dialogos.Ultimo().Texto.endsWith(QStringLiteral("Compra foi baixada."))) << dialogos.Ultimo().Texto.toStdString();
    EXPECT_EQ(ValorSql(QStringLiteral("SELECT TRIM(ID_ANP) || ' ' || PGLP || ' ' || PGNN || ' ' || PGNI FROM CAD_PRODUTOS "
                                      "WHERE CODIGO = 801")).toString(),
              QStringLiteral("210203001 60.0000 25.0000 15.0000"));
}

TEST_F(NFeEntradaFormTest, ExcluirSoCompraNaoBaixada)
{
    ImportarPeloBotao(ChaveEmitenteTeste(QStringLiteral("2403"), 704));
    const int compra = tela.QryEntrada->FieldByName(QStringLiteral("CODIGO")).AsInteger();
    MovimentarEstoqueCompra(compra, QStringLiteral("BAIXAR"));
    tela.SpeedButton3->click();
    EXPECT_TRUE(dialogos.Ultimo().Texto.contains(QStringLiteral("Não e possível Excluir este Registro.")));
    MovimentarEstoqueCompra(compra, QStringLiteral("ESTORNAR"));

    dialogos.Responder(TBotaoDialogo::Nao);
    tela.SpeedButton3->click();
    EXPECT_EQ(ValorSql(QStringLiteral("SELECT COUNT(*) FROM COMPRAS")).toInt(), 1);
    tela.SpeedButton3->click();
    EXPECT_EQ(ValorSql(QStringLiteral("SELECT COUNT(*) FROM COMPRAS")).toInt(), 0);
    EXPECT_EQ(ValorSql(QStringLiteral("SELECT COUNT(*) FROM COMPRAS_ITENS")).toInt(), 0);
    tela.BtnConsultarCompra->click();
    EXPECT_EQ(tela.JvDBGrid1->model()->rowCount(), 0);
}

TEST_F(NFeEntradaFormTest, CabecalhoEVinculosPorPesquisaECadastro)
{
    Exec(QStringLiteral("DELETE FROM CAD_PRODUTOS_CODBARRAS"));
    Exec(QStringLiteral("DELETE FROM CAD_PRODUTOS"));
    Exec(QStringLiteral("INSERT INTO CAD_PRODUTOS (CODIGO, EMPRESA, REFERENCIA, DESCRICAO, MG_LUCRO, PRC_VENDA, QTD_FRACAO) "
                        "VALUES (811, 1, 'CANETA-AZ', 'CANETA AZUL', 40, 3.50, 12)"));
    Exec(QStringLiteral("INSERT INTO CAD_PRODUTOS (CODIGO, EMPRESA, REFERENCIA, DESCRICAO) VALUES (812, 2, 'CANETA-OUTRA', "
                        "'CANETA DA OUTRA LOJA')"));
    ImportarPeloBotao(NotaDoisItens(ChaveEmitenteTeste(QStringLiteral("2403"), 705)));
    ASSERT_EQ(tela.GridProduto->model()->rowCount(), 2);

    // The note's header, with the supplier registered on the fly and the purchase's entry CFOP.
    EXPECT_EQ(tela.edtNotaFiscal->text(), "705");
    EXPECT_EQ(tela.edtSerie->text(), "1");
    EXPECT_EQ(tela.edtModelo->text(), "55");
    EXPECT_EQ(tela.edtFornecedor->SQLdbFocusControl->property("text").toString(), "Loja Exemplo Ltda");
    EXPECT_EQ(tela.edtCFOP->SQLdbFocusControl->property("text").toString(),
              QStringLiteral("COMPRA PARA COMERCIALIZAÇÃO EM OPERAÇÃO COM MERCADORIA SUJEITA AO REGIME DE SUBSTITUIÇÃO TRIBUTÁRIA"));
    EXPECT_FALSE(tela.edtFornecedor->isEnabled());

    // "Pesquisar" on an item "SEM GTIN" opens on the description column with no text, listing
    // this company's products; a click on the description title searches by description.
    int listados = -1;
    TFrmNfeEntrada::ExecutarPesquisaProduto = [&](TFrmPesquisaProduto& d) {
        EXPECT_EQ(d.idx, 2);
        EXPECT_EQ(d.edtLoc->text(), QString());
        d.show();
        EXPECT_EQ(d.QryProduto->RecordCount(), 1);
        emit d.DBGrid1->horizontalHeader()->sectionClicked(2);
        d.edtLoc->setText(QStringLiteral("CANETA"));
        listados = d.QryProduto->RecordCount();
        QTest::keyClick(d.edtLoc, Qt::Key_F2);
        return d.result();
    };
    tela.btnLoc->click();
    EXPECT_EQ(listados, 1);
    const QString item = QStringLiteral("SELECT %1 FROM COMPRAS_ITENS WHERE CODPRODFOR=:C");
    const auto campo = [&](const char* coluna, const char* codigo) {
        return ValorSql(item.arg(QLatin1String(coluna)), {{QStringLiteral("C"), QString::fromLatin1(codigo)}});
    };
    EXPECT_EQ(campo("ASSOCIAR_AUTO", "0001").toString(), "SIM");
    EXPECT_EQ(campo("PRODUTO", "0001").toString(), "CANETA-AZ");
    EXPECT_EQ(campo("IDPRODUTO", "0001").toInt(), 811);
    EXPECT_EQ(Currency::ParseXml(campo("PRC_VENDA", "0001").toString()), M("3.5"));
    EXPECT_EQ(Currency::ParseXml(campo("QTDE_FRACIONADO", "0001").toString()), M("12"));
    EXPECT_EQ(tela.QryEntradaItem->RecNo(), 2); // on to the next item

    // "Cadastrar" on the second item: the product register in its import mode, filled from it.
    bool abriu = false;
    TFrmNfeEntrada::ExibirCadastroProduto = [&](TFrmProdutos& f) {
        abriu = true;
        f.show();
        EXPECT_TRUE(f.pnBotoesImportar->isVisible());
        EXPECT_FALSE(f.Panel2->isVisible());
        TCrvQuery& p = *f.QryCadastro;
        EXPECT_EQ(p.FieldByName(QStringLiteral("REFERENCIA")).AsString(), "0002");
        EXPECT_EQ(p.FieldByName(QStringLiteral("CODIGO_FABRICANTE")).AsString(), "0002");
        EXPECT_EQ(p.FieldByName(QStringLiteral("CODIGO_BARRA")).AsString(), "7891234567895");
        EXPECT_EQ(p.FieldByName(QStringLiteral("UNIDADE")).AsString(), "CX");
        EXPECT_EQ(p.FieldByName(QStringLiteral("PRC_CUSTO")).AsCurrency(), M("10"));
        EXPECT_EQ(p.FieldByName(QStringLiteral("CFOP_DENTRO_ESTADO")).AsInteger(), 5405);
        // goods with ST retained before go to another state under 6.404, not the substitute's 6.403
        // (Convênio s/nº de 1970, CFOP table)
        EXPECT_EQ(p.FieldByName(QStringLiteral("CFOP_FORA_ESTADO")).AsInteger(), 6404);
        EXPECT_EQ(p.FieldByName(QStringLiteral("ID_NCM")).AsInteger(), 96091000);
        p.FieldByName(QStringLiteral("PRC_VENDA")).SetAsCurrency(M("14.90"));
        f.btnImpConfirmar->click();
    };
    tela.btnCadastrar->click();
    ASSERT_TRUE(abriu);
    const int novo = ValorSql(QStringLiteral("SELECT CODIGO FROM CAD_PRODUTOS WHERE REFERENCIA='0002' AND EMPRESA=1")).toInt();
    ASSERT_GT(novo, 0);
    EXPECT_EQ(campo("IDPRODUTO", "0002").toInt(), novo);
    EXPECT_EQ(Currency::ParseXml(campo("PRC_VENDA", "0002").toString()), M("14.9"));
    EXPECT_EQ(ValorSql(QStringLiteral("SELECT COUNT(*) FROM CAD_PRODUTOS_CODBARRAS WHERE ID_PRODUTO=%1").arg(novo)).toInt(), 1);

    // Linked items: both buttons tell so and change nothing.
    tela.btnCadastrar->click();
    EXPECT_EQ(dialogos.Ultimo().Texto, QStringLiteral("Este produto já está cadastrado e vinculado."));
    tela.btnLoc->click();
    EXPECT_TRUE(dialogos.Ultimo().Texto.endsWith(QStringLiteral("Produto já vinculado!"))) << dialogos.Ultimo().Texto.toStdString();

    // Unlinked, "Cadastrar" finds the product by the supplier's code and links it on a yes,
    // without opening the register again.
    tela.btnDesvincular->click();
    EXPECT_EQ(campo("ASSOCIAR_AUTO", "0002").toString(), "NAO");
    abriu = false;
    dialogos.Responder(TBotaoDialogo::Sim);
    tela.btnCadastrar->click();
    EXPECT_EQ(dialogos.Ultimo().Texto, QStringLiteral("Já existe produtos com estas informações. Deseja vinculá-lo?"));
    EXPECT_FALSE(abriu);
    EXPECT_EQ(campo("ASSOCIAR_AUTO", "0002").toString(), "SIM");
    EXPECT_EQ(campo("IDPRODUTO", "0002").toInt(), novo);
}

// Each item's entry CFOP is on the grid and may be typed before the purchase is applied: one of
// the table's entry CFOPs only.
TEST_F(NFeEntradaFormTest, CFOPDeEntradaDigitadoNaGrade)
{
    ImportarPeloBotao(NotaDoisItens(ChaveEmitenteTeste(QStringLiteral("2403"), 707)));
    ASSERT_EQ(tela.GridProduto->model()->rowCount(), 2);
    const auto cfop = [] { return ValorSql(QStringLiteral("SELECT CFOP_ENTRADA FROM COMPRAS_ITENS WHERE CODPRODFOR='0002'")).toInt(); };
    EXPECT_EQ(cfop(), 1403); // a 5405 sale of goods under substitution
    EXPECT_TRUE(Digitar(tela.GridProduto, 1, QStringLiteral("CFOP Entrada"), QStringLiteral("1949")));
    EXPECT_EQ(cfop(), 1949);
    for (const char* recusado : {"5102", "1999", "12"}) {
        SCOPED_TRACE(recusado);
        dialogos.Limpar();
        EXPECT_FALSE(Digitar(tela.GridProduto, 1, QStringLiteral("CFOP Entrada"), QString::fromLatin1(recusado)));
        EXPECT_EQ(dialogos.Quantidade(), 1);
        EXPECT_EQ(dialogos.Ultimo().Texto, QStringLiteral("CFOP de entrada %1 não existe na tabela de CFOP.").arg(QLatin1String(recusado)))
            << dialogos.Ultimo().Texto.toStdString();
        EXPECT_EQ(cfop(), 1949);
    }
}

TEST_F(NFeEntradaFormTest, PrecosDigitadosNaGradeSeguemAsRegras)
{
    ImportarPeloBotao(NotaDoisItens(ChaveEmitenteTeste(QStringLiteral("2403"), 706)));
    ASSERT_EQ(tela.GridProduto->model()->rowCount(), 2);
    const auto item = [&](const char* coluna) {
        return Currency::ParseXml(ValorSql(QStringLiteral("SELECT %1 FROM COMPRAS_ITENS WHERE CODPRODFOR='0002'")
                                               .arg(QLatin1String(coluna))).toString());
    };

    // 10.00 at 35 % sells at 13.50; 15.00 is a 50 % margin; a box of 12 costs 0.8333 a unit.
    EXPECT_TRUE(Digitar(tela.GridProduto, 1, QStringLiteral("Lucro %"), QStringLiteral("35")));
    EXPECT_EQ(item("PRC_VENDA"), M("13.5"));
    EXPECT_TRUE(Digitar(tela.GridProduto, 1, QStringLiteral("Pre. Venda"), QStringLiteral("15,00")));
    EXPECT_EQ(item("MG_LUCRO"), M("50"));
    EXPECT_TRUE(Digitar(tela.GridProduto, 1, QStringLiteral("Frac. Qtde"), QStringLiteral("12")));
    EXPECT_EQ(item("VLR_FRACIONADO"), M("0.8333")); // costs keep four decimals
    EXPECT_EQ(item("PRC_VENDA"), M("1.25"));      // 0.8333 + 50 %

    // A text that is no number is refused and leaves the row as it was; read-only columns stay so.
    dialogos.Limpar();
    EXPECT_FALSE(Digitar(tela.GridProduto, 1, QStringLiteral("Lucro %"), QStringLiteral("abc")));
    EXPECT_EQ(dialogos.Quantidade(), 1);
    EXPECT_EQ(item("MG_LUCRO"), M("50"));
    EXPECT_FALSE(Digitar(tela.GridProduto, 1, QStringLiteral("Val. Unit."), QStringLiteral("1")));

    // "Gravar" fills the stock quantity (10 boxes of 12); once applied the grid takes no typing.
    const int compra = tela.QryEntrada->FieldByName(QStringLiteral("CODIGO")).AsInteger();
    Exec(QStringLiteral("INSERT INTO CAD_PRODUTOS (CODIGO, EMPRESA, REFERENCIA, DESCRICAO) VALUES (821, 1, 'R821', 'X')"));
    // both items linked to the product, as the screen's own linking leaves them
    Exec(QStringLiteral("UPDATE COMPRAS_ITENS SET IDPRODUTO=821, ASSOCIAR_AUTO='SIM' WHERE CODIGO=%1").arg(compra));
    tela.SpeedButton5->click();
    EXPECT_EQ(tela.PaginaEntrada->currentWidget(), tela.TabFaturaEntrada);
    EXPECT_EQ(item("QTD_SALDO"), M("120"));
    MovimentarEstoqueCompra(compra, QStringLiteral("BAIXAR"));
    tela.BtnConsultarCompra->click();
    tela.SpeedButton6->click();
    EXPECT_FALSE(Digitar(tela.GridProduto, 1, QStringLiteral("Lucro %"), QStringLiteral("10")));
    EXPECT_EQ(item("MG_LUCRO"), M("50"));
}

TEST_F(NFeEntradaFormTest, CompraPorCaixaGravaCustoDaUnidadeDeVenda)
{
    // 10 boxes at 10.00 with 12.00 off the line: a unit of the box of 12 costs 10/12 - 1.20/12.
    QByteArray xml = NotaDoisItens(ChaveEmitenteTeste(QStringLiteral("2403"), 708));
    const int det2 = xml.indexOf("<det nItem=\"2\">");
    xml.insert(xml.indexOf("<indTot>", det2), "<vDesc>12.00</vDesc>");
    ImportarPeloBotao(xml);
    ASSERT_EQ(tela.GridProduto->model()->rowCount(), 2);
    EXPECT_TRUE(Digitar(tela.GridProduto, 1, QStringLiteral("Frac. Qtde"), QStringLiteral("12")));
    const int compra = tela.QryEntrada->FieldByName(QStringLiteral("CODIGO")).AsInteger();
    Exec(QStringLiteral("INSERT INTO CAD_PRODUTOS (CODIGO, EMPRESA, REFERENCIA, DESCRICAO, ESTOQUESALDO) VALUES (831, 1, 'R831', 'X', 0)"));
    // both items linked to the product, as the screen's own linking leaves them
    Exec(QStringLiteral("UPDATE COMPRAS_ITENS SET IDPRODUTO=831, ASSOCIAR_AUTO='SIM' WHERE CODIGO=%1").arg(compra));
    tela.BtnConsultarCompra->click();
    tela.SpeedButton6->click();
    tela.SpeedButton5->click();
    dialogos.Limpar();
    tela.SpeedButton8->click();
    ASSERT_TRUE(dialogos.Ultimo().Texto.endsWith(QStringLiteral("Compra foi baixada."))) << dialogos.Ultimo().Texto.toStdString();
    const auto produto = [](const char* coluna) {
        return DinheiroSql(QStringLiteral("SELECT %1 FROM CAD_PRODUTOS WHERE CODIGO=831").arg(QLatin1String(coluna)));
    };
    EXPECT_EQ(produto("PRC_CUSTO"), M("0.7333"));
    EXPECT_EQ(produto("PRC_COMPRAS"), M("0.7333"));
    EXPECT_EQ(produto("QTD_FRACAO"), M("12"));
}

TEST_F(NFeEntradaFormTest, ContasAPagarPelaTelaEProcurar)
{
    ImportarPeloBotao(ChaveEmitenteTeste(QStringLiteral("2403"), 707));
    const int compra = tela.QryEntrada->FieldByName(QStringLiteral("CODIGO")).AsInteger();
    Exec(QStringLiteral("UPDATE COMPRAS SET FRETE_VALOR=7.5 WHERE CODIGO=%1").arg(compra));
    tela.PaginaEntrada->setCurrentWidget(tela.TabFaturaEntrada);

    // Added by hand: the whole note due in 30 days, and its freight.
    tela.SpeedButton1->click();
    tela.SpeedButton9->click();
    const QString contas = QStringLiteral("SELECT %1 FROM FIN_CTAPAGAR WHERE IDVENDA=%2 AND ORIGEM='%3'");
    auto conta = [&](const char* coluna, const char* origem) {
        return ValorSql(contas.arg(QLatin1String(coluna)).arg(compra).arg(QLatin1String(origem)));
    };
    EXPECT_EQ(Currency::ParseXml(conta("VALOR", "COMPRA").toString()), M("5"));
    EXPECT_EQ(conta("VENCIMENTO", "COMPRA").toDate(), QDate(2024, 3, 5).addDays(30));
    EXPECT_EQ(conta("DOCUMENTO", "COMPRA").toString(), "707");
    EXPECT_EQ(conta("HISTORICO", "COMPRA").toString(), "(NOTA FISCAL DE COMPRA: 707)");
    EXPECT_EQ(Currency::ParseXml(conta("VALOR_SALDO", "FRETE").toString()), M("7.5"));
    EXPECT_EQ(conta("DOCUMENTO", "FRETE").toString(), "FRETE-707");
    EXPECT_EQ(tela.GridFaturas->model()->rowCount(), 1);
    EXPECT_EQ(tela.GridFrete->model()->rowCount(), 1);

    // Typed in place: the balance follows the value.
    EXPECT_TRUE(Digitar(tela.GridFaturas, 0, QStringLiteral("Valor"), QStringLiteral("4,20")));
    EXPECT_EQ(Currency::ParseXml(conta("VALOR_SALDO", "COMPRA").toString()), M("4.2"));

    // A settled payable can be neither changed nor removed; an open one goes.
    Exec(QStringLiteral("UPDATE FIN_CTAPAGAR SET QUITADO='SIM' WHERE IDVENDA=%1 AND ORIGEM='FRETE'").arg(compra));
    tela.SpeedButton12->click();
    tela.SpeedButton6->click(); // list empty: nothing happens
    tela.BtnConsultarCompra->click();
    tela.SpeedButton6->click();
    dialogos.Limpar();
    EXPECT_FALSE(Digitar(tela.GridFrete, 0, QStringLiteral("Valor"), QStringLiteral("1")));
    tela.SpeedButton10->click();
    EXPECT_TRUE(dialogos.Ultimo().Texto.contains(QStringLiteral("Esta conta já foi quitada."))) << dialogos.Ultimo().Texto.toStdString();
    EXPECT_EQ(Currency::ParseXml(conta("VALOR", "FRETE").toString()), M("7.5"));
    tela.SpeedButton7->click();
    EXPECT_TRUE(conta("CODIGO", "COMPRA").isNull());
    EXPECT_EQ(tela.GridFaturas->model()->rowCount(), 0);

    // "Procurar": a purchase of this company picked in the search dialog opens; another
    // company's never shows.
    ImportarPeloBotao(ChaveEmitenteTeste(QStringLiteral("2403"), 708));
    Exec(QStringLiteral("UPDATE COMPRAS SET EMPRESA=2 WHERE NOTAFISCAL='708'"));
    int achados = -1;
    QString nota = QStringLiteral("707");
    TIDBEdit::DefinirExecutarModal([&](TFrmEstSearchDialog& d) {
        d.show();
        d.cbxField(1)->setCurrentIndex(d.cbxField(1)->findText(QStringLiteral("NOTA FISCAL:")));
        emit d.cbxField(1)->activated(d.cbxField(1)->currentIndex());
        d.edtValue(1)->setText(nota);
        d.RunSearch();
        achados = tela.dbProcurarCompra->SearchDataSet()->RecordCount();
        if (achados > 0)
            d.DoOK();
        else
            d.reject();
        return d.result();
    });
    tela.SpeedButton2->click();
    EXPECT_EQ(achados, 1);
    EXPECT_EQ(tela.QryEntrada->FieldByName(QStringLiteral("CODIGO")).AsInteger(), compra);
    EXPECT_EQ(tela.edtNotaFiscal->text(), "707");
    nota = QStringLiteral("708");
    tela.SpeedButton2->click();
    EXPECT_EQ(achados, 0);
    EXPECT_EQ(tela.edtNotaFiscal->text(), "707");

    // A purchase typed by hand: no item buttons, and "Gravar" totals its items.
    Exec(QStringLiteral("UPDATE COMPRAS SET ORIGEM='MANUAL', TOTAL_NF=0 WHERE CODIGO=%1").arg(compra));
    Exec(QStringLiteral("UPDATE COMPRAS_ITENS SET ASSOCIAR_AUTO='SIM' WHERE CODIGO=%1").arg(compra));
    tela.AbrirCompra(compra);
    EXPECT_TRUE(tela.btnLoc->isHidden());
    EXPECT_TRUE(tela.btnCadastrar->isHidden());
    tela.SpeedButton5->click();
    EXPECT_EQ(Currency::ParseXml(ValorSql(QStringLiteral("SELECT TOTAL_NF FROM COMPRAS WHERE CODIGO=%1").arg(compra)).toString()),
              M("5"));
}

// A payable typed in the purchase's grid is its own act even while the connection is in another
// one: a user whose "Editar" on the purchase entry is "NAO" changes nothing, and the other mark stays.
TEST_F(NFeEntradaFormTest, ContaDigitadaSobOutroAtoPedeOProprioDireito)
{
    ImportarPeloBotao(ChaveEmitenteTeste(QStringLiteral("2403"), 710));
    const int compra = tela.QryEntrada->FieldByName(QStringLiteral("CODIGO")).AsInteger();
    tela.PaginaEntrada->setCurrentWidget(tela.TabFaturaEntrada);
    tela.SpeedButton1->click();
    ASSERT_EQ(tela.GridFaturas->model()->rowCount(), 1);
    const auto valor = [compra] {
        return DinheiroSql(QStringLiteral("SELECT VALOR FROM FIN_CTAPAGAR WHERE IDVENDA=%1 AND ORIGEM='COMPRA'").arg(compra));
    };
    const bool tinhaTela =
        ValorSql(QStringLiteral("SELECT COUNT(*) FROM FORMULARIO WHERE NOME_FORMULARIO = 'TFrmNfeEntrada'")).toInt() > 0;
    Exec("UPDATE OR INSERT INTO CAD_USUARIO (CODIGO, NOME, USERNAME, ATIVO) VALUES (9, 'BIA', 'BIA', 'SIM') MATCHING (CODIGO)");
    Exec("UPDATE OR INSERT INTO FORMULARIO (NOME_FORMULARIO, TITULO_FORMULARIO) VALUES ('TFrmNfeEntrada', 'Entrada de NF-e') "
         "MATCHING (NOME_FORMULARIO)");
    Usuario->SetID(9);
    const auto comEditar = [](const char* editar) {
        Exec("DELETE FROM PERMISSAO_USUARIO WHERE IDUSUARIO = 9");
        caravo::test::ExecComoDono("INSERT INTO PERMISSAO_USUARIO (IDFORMULARIO, IDUSUARIO, IDEMPRESA, PERMISSAO_VISUALIZAR, "
                                   "PERMISSAO_INCLUIR, PERMISSAO_EDITAR, PERMISSAO_EXCLUIR) SELECT IDFORMULARIO, 9, 1, 'SIM', "
                                   "'SIM', :E, 'SIM' FROM FORMULARIO",
                                   {{"E", editar}});
    };
    {
        comEditar("NAO");
        const TMarcaAto outro(*ConexaoPrincipal(), QStringLiteral("ConferenciaCaixaCofre"), 9, 1);
        dialogos.Limpar();
        EXPECT_FALSE(Digitar(tela.GridFaturas, 0, QStringLiteral("Valor"), QStringLiteral("4,20")));
        bool recusada = false;
        for (const TDialogo& d : dialogos.Dialogos())
            recusada = recusada || d.Texto.startsWith(QStringLiteral("Você não tem permissão para"));
        EXPECT_TRUE(recusada) << dialogos.Ultimo().Texto.toStdString();
        EXPECT_EQ(valor(), M("5"));
        EXPECT_EQ(AtoEmCurso(*ConexaoPrincipal()), QStringLiteral("ConferenciaCaixaCofre"));
        tela.QryCtaPagar->Cancel();
    }
    {
        comEditar("SIM");
        const TMarcaAto outro(*ConexaoPrincipal(), QStringLiteral("ConferenciaCaixaCofre"), 9, 1);
        EXPECT_TRUE(Digitar(tela.GridFaturas, 0, QStringLiteral("Valor"), QStringLiteral("4,20")));
        EXPECT_EQ(valor(), M("4.2"));
    }
    // back to the suite's terminal user, as the other tests of rights leave it
    Usuario->Resetar();
    Usuario->SetLogado(true);
    Exec("DELETE FROM PERMISSAO_USUARIO WHERE IDUSUARIO = 9");
    if (!tinhaTela)
        Exec("DELETE FROM FORMULARIO WHERE NOME_FORMULARIO = 'TFrmNfeEntrada'");
    caravo::test::CatalogarTelasEConcederAosUsuarios({9});
}

} // namespace

TEST_F(NFeEntradaFormTest, NomeDeProdutoEnormeRecusadoComMensagemCurta)
{
    // A product name of 50 MB makes a file no authorised note comes near: refused unread. One of
    // 1 MB is read, and refused naming the column and quoting only the name's start.
    const struct Caso {
        const char* nome;
        int tamanho;
        QString inicio, contem;
    } casos[] = {
        {"50 MB", 50 << 20, "Arquivo XML Inválido: o arquivo tem 51 MB e uma NF-e não passa de 16 MB.", ""},
        {"1 MB", 1 << 20, "Erro geral na importação Produto: AAAA", "O campo DESCRICAO aceita até "},
    };
    int numero = 706;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        QByteArray nota = NotaCompletaTeste(ChaveEmitenteTeste(QStringLiteral("2403"), numero++));
        const qsizetype inicio = nota.indexOf("<xProd>") + 7;
        nota.replace(inicio, nota.indexOf("</xProd>") - inicio, QByteArray(c.tamanho, 'A'));
        dialogos.Limpar();
        ImportarPeloBotao(nota);
        ASSERT_EQ(dialogos.Quantidade(), 1);
        const QString texto = dialogos.Ultimo().Texto;
        EXPECT_TRUE(texto.startsWith(c.inicio)) << texto.left(300).toStdString();
        EXPECT_TRUE(texto.contains(c.contem)) << texto.left(600).toStdString();
        EXPECT_LE(texto.size(), 600);
        for (const char* t : {"COMPRAS", "COMPRAS_ITENS", "FIN_CTAPAGAR"})
            EXPECT_EQ(ValorSql(QStringLiteral("SELECT COUNT(*) FROM ") + t).toInt(), 0) << t;
    }
}

// Boxes of a product sold by the unit: the items are linked through the search (each link shown
// before it is made), the box becomes 12 units and the product keeps its unit and tax codes; a
// sale price the purchase would change is asked for, and the products are flagged for labels.
TEST_F(NFeEntradaFormTest, CompraPorCaixaMantemOProdutoEPerguntaOPreco)
{
    Exec(QStringLiteral("DELETE FROM CAD_PRODUTOS_CODBARRAS"));
    Exec(QStringLiteral("DELETE FROM CAD_PRODUTOS"));
    Exec(QStringLiteral("INSERT INTO CAD_PRODUTOS (CODIGO, EMPRESA, REFERENCIA, DESCRICAO, UNIDADE, MG_LUCRO, PRC_VENDA, ETQ) "
                        "VALUES (840, 1, 'CANETA-AZ', 'CANETA AZUL', 'UN', 0, 1.30, 'NAO')"));
    Exec(QStringLiteral("INSERT INTO CAD_PRODUTOS (CODIGO, EMPRESA, REFERENCIA, DESCRICAO, UNIDADE, MG_LUCRO, PRC_VENDA, "
                        "ESTOQUESALDO, ID_CST_ICMS, ID_CST_IPI, ID_CST_PIS, ID_CST_COFINS, ETQ) "
                        "VALUES (841, 1, 'LAPIS-UN', 'LAPIS PRETO', 'UN', 100, 4, 0, 10, 99, 49, 49, 'NAO')"));
    Exec(QStringLiteral("INSERT INTO CAD_PRODUTOS_CODBARRAS (ID_PRODUTO, COD_BARRAS) VALUES (841, '7891234567895')"));
    ImportarPeloBotao(NotaDoisItens(ChaveEmitenteTeste(QStringLiteral("2403"), 709)));
    ASSERT_EQ(tela.GridProduto->model()->rowCount(), 2);
    const QAbstractItemModel* m = tela.GridProduto->model();
    QStringList titulos;
    for (int c = 0; c < m->columnCount(); ++c)
        titulos << m->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(titulos.count(QStringLiteral("Frac. Qtde")), 1) << titulos.join('|').toStdString();
    EXPECT_EQ(titulos.count(QStringLiteral("Frac. Valor")), 1) << titulos.join('|').toStdString();

    // "SEM GTIN" is no search text: the search opens on the description, listing the company's
    // products; the link is shown and a "no" leaves the item as it was.
    const QString item = QStringLiteral("SELECT %1 FROM COMPRAS_ITENS WHERE CODPRODFOR=:C");
    const auto campo = [&](const char* coluna, const char* codigo) {
        return ValorSql(item.arg(QLatin1String(coluna)), {{QStringLiteral("C"), QString::fromLatin1(codigo)}});
    };
    int listados = -1;
    TFrmNfeEntrada::ExecutarPesquisaProduto = [&](TFrmPesquisaProduto& d) {
        EXPECT_EQ(d.idx, 2);
        EXPECT_EQ(d.edtLoc->text(), QString());
        d.show();
        listados = d.QryProduto->RecordCount();
        QTest::keyClicks(d.edtLoc, QStringLiteral("caneta"));
        QTest::keyClick(d.edtLoc, Qt::Key_Return);
        return d.result();
    };
    dialogos.Responder(TBotaoDialogo::Nao);
    tela.btnLoc->click();
    EXPECT_EQ(listados, 2);
    EXPECT_EQ(dialogos.Ultimo().Texto,
              QStringLiteral("Vincular o item da nota\r\n0001 - Caneta esferografica azul\r\nao produto\r\nCANETA-AZ - CANETA AZUL?"))
        << dialogos.Ultimo().Texto.toStdString();
    EXPECT_EQ(campo("ASSOCIAR_AUTO", "0001").toString(), "NAO");
    tela.btnLoc->click();
    EXPECT_EQ(campo("IDPRODUTO", "0001").toInt(), 840);

    // A barcode of the note is searched as it is.
    TFrmNfeEntrada::ExecutarPesquisaProduto = [&](TFrmPesquisaProduto& d) {
        EXPECT_EQ(d.idx, 1);
        EXPECT_EQ(d.edtLoc->text(), "7891234567895");
        d.show();
        QTest::keyClick(d.edtLoc, Qt::Key_F2);
        return d.result();
    };
    tela.btnLoc->click();
    EXPECT_EQ(campo("IDPRODUTO", "0002").toInt(), 841);
    EXPECT_TRUE(Digitar(tela.GridProduto, 1, QStringLiteral("Frac. Qtde"), QStringLiteral("12")));
    EXPECT_EQ(Currency::ParseXml(campo("PRC_VENDA", "0002").toString()), M("1.67")); // 0.8333 + 100 %

    const auto produto = [](int codigo, const char* coluna) {
        return ValorSql(QStringLiteral("SELECT %1 FROM CAD_PRODUTOS WHERE CODIGO=%2").arg(QLatin1String(coluna)).arg(codigo));
    };
    const auto aplicar = [&](TBotaoDialogo precos) {
        tela.BtnConsultarCompra->click();
        tela.SpeedButton6->click();
        tela.SpeedButton5->click();
        dialogos.Limpar();
        dialogos.Responder(TBotaoDialogo::Sim);
        dialogos.Responder(precos);
        tela.SpeedButton8->click();
    };
    // Cancelled at the prices, nothing is applied.
    aplicar(TBotaoDialogo::Cancelar);
    ASSERT_EQ(dialogos.Quantidade(), 2);
    EXPECT_EQ(dialogos.Ultimo().Texto, QStringLiteral("Esta compra altera o preço de venda de:\r\nLAPIS-UN - LAPIS PRETO: de 4,00 "
                                                      "para 1,67\r\n\r\nAtualizar os preços de venda? (Não mantém os preços atuais)"));
    EXPECT_EQ(DinheiroSql(QStringLiteral("SELECT ESTOQUESALDO FROM CAD_PRODUTOS WHERE CODIGO=841")), M("0"));

    // "Não": applied with the product's own price kept.
    aplicar(TBotaoDialogo::Nao);
    ASSERT_TRUE(dialogos.Ultimo().Texto.endsWith(QStringLiteral("Compra foi baixada."))) << dialogos.Ultimo().Texto.toStdString();
    EXPECT_EQ(DinheiroSql(QStringLiteral("SELECT ESTOQUESALDO FROM CAD_PRODUTOS WHERE CODIGO=841")), M("120"));
    EXPECT_EQ(DinheiroSql(QStringLiteral("SELECT PRC_VENDA FROM CAD_PRODUTOS WHERE CODIGO=841")), M("4"));
    const QStringList esperado = {"UNIDADE=UN", "ID_CST_ICMS=10", "ID_CST_IPI=99", "ID_CST_PIS=49", "ID_CST_COFINS=49", "ETQ=SIM"};
    for (const QString& par : esperado) {
        const QStringList p = par.split('=');
        EXPECT_EQ(produto(841, p[0].toLatin1().constData()).toString(), p[1]) << par.toStdString();
    }
    EXPECT_EQ(produto(840, "ETQ").toString(), "SIM");
    EXPECT_EQ(produto(840, "UNIDADE").toString(), "UN");

    // Reversed, a price typed in the grid is written on "Sim".
    tela.BtnConsultarCompra->click();
    tela.SpeedButton6->click();
    dialogos.Responder(TBotaoDialogo::Sim);
    tela.SpeedButton4->click();
    ASSERT_TRUE(dialogos.Ultimo().Texto.endsWith(QStringLiteral("Compra foi estornada.")));
    tela.BtnConsultarCompra->click();
    tela.SpeedButton6->click();
    EXPECT_TRUE(Digitar(tela.GridProduto, 1, QStringLiteral("Pre. Venda"), QStringLiteral("1,99")));
    aplicar(TBotaoDialogo::Sim);
    ASSERT_TRUE(dialogos.Ultimo().Texto.endsWith(QStringLiteral("Compra foi baixada."))) << dialogos.Ultimo().Texto.toStdString();
    EXPECT_EQ(DinheiroSql(QStringLiteral("SELECT PRC_VENDA FROM CAD_PRODUTOS WHERE CODIGO=841")), M("1.99"));
    EXPECT_EQ(produto(841, "UNIDADE").toString(), "UN");
}

namespace {

// The import's own suite (a database of its own). At the statement named, a trigger makes the
// window's statement wait for a row another attachment holds; that one ends the window's
// attachment while it waits, as a server restart or an administrator ends it.
class NFeEntradaQuedaTest : public NFeEntradaFormTest
{
protected:
    static void SetUpTestSuite()
    {
        NFeEntradaFormTest::SetUpTestSuite();
        TCrvConexao& c = *ConexaoPrincipal();
        ExecBlocoComoDono(c, QStringLiteral("CREATE TABLE QUEDA_PONTO (PONTO VARCHAR(31), VEZ INTEGER, ALVO INTEGER)"));
        ExecBlocoComoDono(c, QStringLiteral("CREATE TABLE QUEDA_ESPERA (ID INTEGER NOT NULL PRIMARY KEY)"));
        // says it is there (others see the session's variables) and waits for the row held
        const QString esperar = QStringLiteral("BEGIN RDB$SET_CONTEXT('USER_SESSION', 'QUEDA_ESPERANDO', '1'); "
                                               "INSERT INTO QUEDA_ESPERA (ID) VALUES (1); END");
        for (const char* tabela : {"CAD_FORNECEDOR", "COMPRAS", "COMPRAS_ITENS", "FIN_CTAPAGAR"})
            ExecBlocoComoDono(c, QStringLiteral("CREATE TRIGGER QUEDA_%1 FOR %1 BEFORE INSERT POSITION 32000 AS "
                                                "DECLARE N INTEGER; BEGIN "
                                                "N = CAST(COALESCE(RDB$GET_CONTEXT('USER_TRANSACTION', 'QUEDA_%1'), '0') AS INTEGER) + 1; "
                                                "RDB$SET_CONTEXT('USER_TRANSACTION', 'QUEDA_%1', N); "
                                                "RDB$SET_CONTEXT('USER_TRANSACTION', 'QUEDA_IMPORTA', 1); "
                                                "IF (EXISTS(SELECT 1 FROM QUEDA_PONTO Q WHERE Q.PONTO = '%1' AND Q.VEZ = "
                                                ":N AND Q.ALVO = CURRENT_CONNECTION)) THEN %2 END")
                                     .arg(QString::fromLatin1(tabela), esperar));
        ExecBlocoComoDono(c, QStringLiteral("CREATE TRIGGER QUEDA_CONFIRMACAO ACTIVE ON TRANSACTION COMMIT POSITION 32000 AS "
                                            "BEGIN IF (RDB$GET_CONTEXT('USER_TRANSACTION', 'QUEDA_IMPORTA') IS NOT NULL AND "
                                            "EXISTS(SELECT 1 FROM QUEDA_PONTO Q WHERE Q.PONTO = 'COMMIT' AND "
                                            "Q.ALVO = CURRENT_CONNECTION)) THEN %1 END")
                                 .arg(esperar));
    }

    static int Ligacao() { return ValorSql(QStringLiteral("SELECT CURRENT_CONNECTION FROM RDB$DATABASE")).toInt(); }

    // Ends the attachment `alvo` from another one.
    static void Encerrar(TCrvConexao& outro, int alvo)
    {
        outro.ExecSQL(QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = :A"), {{QStringLiteral("A"), alvo}});
    }

    // Another terminal, in a thread of its own: holds the row the trigger waits for, and once the
    // window's attachment is waiting there, ends it. Gives up (letting the row go) after a while.
    class Cortador
    {
    public:
        Cortador(const QString& arquivo, int alvo)
        {
            std::promise<void> pronto;
            std::future<void> segura = pronto.get_future();
            m_thread.reset(QThread::create([this, arquivo, alvo, &pronto] {
                bool avisado = false;
                try {
                    TCrvConexao dono, leitor;
                    dono.Params.Database = leitor.Params.Database = arquivo;
                    dono.Open();
                    leitor.Open();
                    dono.StartTransaction();
                    dono.ExecSQL(QStringLiteral("INSERT INTO QUEDA_ESPERA (ID) VALUES (1)"));
                    avisado = true;
                    pronto.set_value();
                    for (int i = 0; i < 500 && !m_cortou; ++i) {
                        QSqlQuery q(leitor.Database());
                        q.exec(QStringLiteral("SELECT COUNT(*) FROM MON$CONTEXT_VARIABLES WHERE MON$ATTACHMENT_ID = %1 AND "
                                              "MON$VARIABLE_NAME = 'QUEDA_ESPERANDO'").arg(alvo));
                        if (q.next() && q.value(0).toInt() > 0) {
                            Encerrar(leitor, alvo);
                            m_cortou = true;
                        } else {
                            QThread::msleep(20);
                        }
                    }
                    dono.Rollback();
                    dono.Close();
                    leitor.Close();
                } catch (const std::exception&) {
                    // nothing cut: the case fails on Cortou()
                }
                if (!avisado)
                    pronto.set_value();
            }));
            m_thread->start();
            segura.wait();
        }
        ~Cortador() { m_thread->wait(); }
        bool Cortou()
        {
            m_thread->wait();
            return m_cortou;
        }

    private:
        std::atomic<bool> m_cortou{false};
        std::unique_ptr<QThread> m_thread;
    };

    struct Gravado
    {
        int compras, itens, contas, fornecedores;
        bool operator==(const Gravado&) const = default;
    };
    static Gravado Lido(const QString& chave)
    {
        const QVariantHash k{{QStringLiteral("K"), chave}};
        const QString daCompra = QStringLiteral("(SELECT CODIGO FROM COMPRAS WHERE CHAVE_NFE = :K)");
        return {ValorSql(QStringLiteral("SELECT COUNT(*) FROM COMPRAS WHERE CHAVE_NFE = :K"), k).toInt(),
                ValorSql(QStringLiteral("SELECT COUNT(*) FROM COMPRAS_ITENS WHERE CODIGO IN ") + daCompra, k).toInt(),
                ValorSql(QStringLiteral("SELECT COUNT(*) FROM FIN_CTAPAGAR WHERE IDVENDA IN ") + daCompra, k).toInt(),
                ValorSql(QStringLiteral("SELECT COUNT(*) FROM CAD_FORNECEDOR WHERE NOME = 'Loja Exemplo Ltda'")).toInt()};
    }
};

// Two items, two instalments and a registered carrier's freight: every kind of row the import writes.
QByteArray NotaComTudo(const QString& chave)
{
    QByteArray xml = NotaDoisItens(chave);
    xml.replace("<transp><modFrete>9</modFrete></transp>",
                "<transp><modFrete>0</modFrete><transporta><CNPJ>44555666000199</CNPJ><xNome>Transportes Teste</xNome>"
                "</transporta></transp><cobr><dup><nDup>001</nDup><dVenc>2024-04-15</dVenc><vDup>10.00</vDup></dup>"
                "<dup><nDup>002</nDup><dVenc>2024-05-15</dVenc><vDup>10.00</vDup></dup></cobr>");
    xml.replace("<vFrete>0.00</vFrete><vSeg>", "<vFrete>7.00</vFrete><vSeg>");
    return xml;
}

} // namespace

// The link to the server lost at each statement the import writes, at its commit, while idle
// before the press, and as the window reads the stored purchase back, with the server back at once
// or still away for the rest of the press: the window stays and says the link was lost, and the database holds all of the purchase (once committed) or none of it; the next
// press (the link made again) imports it, or says it is there, and it opens whole from the list.
TEST_F(NFeEntradaQuedaTest, ConexaoPerdidaEmCadaPassoNaoDeixaCompraPelaMetade)
{
    Exec(QStringLiteral("INSERT INTO CAD_TRANSPORTADORA (NOME, CPF_CNPJ) VALUES ('Transportes Teste', '44.555.666/0001-99')"));
    const QString arquivo = ConexaoPrincipal()->Params.Database;
    const auto cortarAgora = [&] {
        TCrvConexao outro;
        outro.Params.Database = arquivo;
        outro.Open();
        Encerrar(outro, Ligacao());
        outro.Close();
    };
    // a new attachment finds no database there
    const auto servidor = [&](bool fora) {
        ConexaoPrincipal()->Params.Database = fora ? arquivo + QStringLiteral(".fora-do-ar") : arquivo;
    };
    struct Ponto
    {
        const char* ponto; // a table's insert, the commit, "" idle before the press, or the window's dataset
        int vez;
        TCrvQuery* TFrmNfeEntrada::*leitura;
        bool fora = false; // the server stays away until the press is over
    };
    const Ponto pontos[] = {{"", 0, nullptr},
                            {"CAD_FORNECEDOR", 1, nullptr},
                            {"COMPRAS", 1, nullptr},
                            {"COMPRAS_ITENS", 1, nullptr},
                            {"COMPRAS_ITENS", 2, nullptr},
                            {"FIN_CTAPAGAR", 1, nullptr},
                            {"FIN_CTAPAGAR", 2, nullptr},
                            {"FIN_CTAPAGAR", 3, nullptr},
                            {"COMMIT", 1, nullptr},
                            {"QryEntrada", 0, &TFrmNfeEntrada::QryEntrada},
                            {"QryEntradaItem", 0, &TFrmNfeEntrada::QryEntradaItem},
                            {"QryCtaPagar", 0, &TFrmNfeEntrada::QryCtaPagar},
                            {"QryFretePagar", 0, &TFrmNfeEntrada::QryFretePagar},
                            {"", 0, nullptr, true},
                            {"COMPRAS_ITENS", 2, nullptr, true},
                            {"QryEntradaItem", 0, &TFrmNfeEntrada::QryEntradaItem, true}};
    int numero = 720;
    for (const Ponto& p : pontos) {
        SCOPED_TRACE(std::string(p.ponto) + " " + std::to_string(p.vez) + (p.fora ? " fora do ar" : ""));
        const QString chave = ChaveEmitenteTeste(QStringLiteral("2403"), ++numero);
        for (const char* t : {"FIN_CTAPAGAR", "COMPRAS_ITENS", "COMPRAS", "QUEDA_PONTO"})
            Exec(QStringLiteral("DELETE FROM ") + t);
        Exec(QStringLiteral("DELETE FROM CAD_FORNECEDOR WHERE NOME = 'Loja Exemplo Ltda'"));
        dialogos.Limpar();
        if (p.leitura) {
            // the purchase is stored; the link goes as the window is about to read it back
            TCrvQuery* q = tela.*p.leitura;
            bool cortou = false;
            q->BeforeOpen = [&](TCrvQuery&) {
                if (std::exchange(cortou, true))
                    return;
                cortarAgora();
                servidor(p.fora);
            };
            ImportarPeloBotao(NotaComTudo(chave));
            q->BeforeOpen = {};
            EXPECT_TRUE(cortou);
        } else if (*p.ponto) {
            caravo::test::ExecComoDono(QStringLiteral("INSERT INTO QUEDA_PONTO (PONTO, VEZ, ALVO) VALUES (:P, :V, CURRENT_CONNECTION)"),
                                       {{QStringLiteral("P"), QString::fromLatin1(p.ponto)}, {QStringLiteral("V"), p.vez}});
            Cortador cortador(arquivo, Ligacao());
            servidor(p.fora);
            ImportarPeloBotao(NotaComTudo(chave));
            EXPECT_TRUE(cortador.Cortou());
        } else {
            cortarAgora();
            servidor(p.fora);
            ImportarPeloBotao(NotaComTudo(chave));
        }
        QApplication::processEvents();
        servidor(false);
        ASSERT_GE(dialogos.Quantidade(), 1);
        EXPECT_TRUE(dialogos.Ultimo().Texto.startsWith(QStringLiteral("A conexão com o servidor de banco de dados foi perdida.")))
            << dialogos.Ultimo().Texto.toStdString();
        const bool gravada = p.leitura != nullptr;
        EXPECT_EQ(Lido(chave), gravada ? (Gravado{1, 2, 3, 1}) : (Gravado{0, 0, 0, 0}));

        dialogos.Limpar();
        tela.BtnNovo->click();
        if (gravada)
            EXPECT_EQ(dialogos.Ultimo().Texto, "Nota Fiscal ja foi importada. Clique no botão \"Procurar\"");
        else
            EXPECT_EQ(dialogos.Quantidade(), 0) << dialogos.Ultimo().Texto.toStdString();
        EXPECT_EQ(Lido(chave), (Gravado{1, 2, 3, 1}));
        tela.BtnConsultarCompra->click();
        tela.SpeedButton6->click();
        EXPECT_EQ(tela.GridProduto->model()->rowCount(), 2);
        EXPECT_EQ(tela.GridFaturas->model()->rowCount(), 2);
        EXPECT_EQ(tela.GridFrete->model()->rowCount(), 1);
    }
}
