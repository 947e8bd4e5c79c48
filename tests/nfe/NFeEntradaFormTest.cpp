#include <QAbstractItemModel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <gtest/gtest.h>

#include "DistribuicaoNaSefaz.h"
#include "NFeDistribuicao.h"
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

} // namespace
