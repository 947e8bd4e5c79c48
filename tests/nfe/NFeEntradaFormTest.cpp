#include <QAbstractItemModel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <gtest/gtest.h>

#include "DistribuicaoNaSefaz.h"
#include "NFeDistribuicao.h"
#include "NFeEntrada.h"
#include "component/CrvNFe.h"
#include "support/DialogAnswerer.h"
#include "support/TempDatabase.h"
#include "uNFeDistribuicao.h"
#include "uNFeEntrada.h"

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

class NFeEntradaFormTest : public TesteComBaseDados
{
protected:
    void SetUp() override
    {
        for (const char* t : {"FIN_CTAPAGAR", "COMPRAS_ITENS", "COMPRAS"})
            ConexaoPrincipal()->ExecSQL(QStringLiteral("DELETE FROM ") + t);
        PrepararDistribuicaoNaSefaz(*tela.CrvNFe1, sefaz);
        tela.show();
    }
    void TearDown() override { TFrmNfeEntrada::EscolherArquivoXML = escolherOriginal; }

    // Imports a note of the test issuer through "Importa XML".
    void ImportarPeloBotao(const QString& chave)
    {
        const QString arquivo = NovaPastaTemporaria(QStringLiteral("entrada")) + QStringLiteral("/nota.xml");
        QFile f(arquivo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(NotaCompletaTeste(chave));
        f.close();
        TFrmNfeEntrada::EscolherArquivoXML = [arquivo](QWidget*) { return arquivo; };
        tela.BtnNovo->click();
    }

    FakeSefaz sefaz;
    DialogAnswerer dialogos;
    TFrmNfeEntrada tela;
    std::function<QString(QWidget*)> escolherOriginal = TFrmNfeEntrada::EscolherArquivoXML;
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
    ConexaoPrincipal()->ExecSQL(QStringLiteral("DELETE FROM CAD_PRODUTOS"));
    ConexaoPrincipal()->ExecSQL(QStringLiteral("INSERT INTO CAD_PRODUTOS (CODIGO, EMPRESA, REFERENCIA, DESCRICAO, "
                                               "MG_LUCRO, PRC_VENDA, QTD_FRACAO, ESTOQUESALDO) VALUES (801, 1, 'CANETA', "
                                               "'Caneta', 30, 0.50, 12, 1)"));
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
        ConexaoPrincipal()->ExecSQL(QStringLiteral("INSERT INTO FIN_CTAPAGAR (EMPRESA, IDVENDA, ORIGEM, DOCUMENTO, VALOR) "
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

} // namespace
