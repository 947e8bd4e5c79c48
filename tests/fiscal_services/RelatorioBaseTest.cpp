/*
 * Checks how a print report and the NF-e component work together, using a stub report whose PDF
 * method just records what it was asked for. The two point at each other: linking from either side
 * updates both, and the report then takes settings such as the line-break character and the PDF
 * folder rules from its component. Print calls on the document list or on one document end in a
 * report method, and whatever the stub doesn't override raises an error naming the operation and
 * the class. The last test needs no report: it covers status notification, status code classes and
 * schema detection.
 */
#include <gtest/gtest.h>

#include <QBuffer>

#include "CrvDFeException.h"
#include "CrvDFeReport.h"
#include "pcnNFe.h"
#include "support/ComponenteNFeTeste.h"

using namespace componente_teste;

namespace {

// The abstract report as a concrete one that prints nothing but remembers what it was asked.
class RelatorioTeste : public TCrvDFeDANFeReport
{
public:
    QString ClassName() const override { return QStringLiteral("RelatorioTeste"); }
    // Overriding one overload hides the base's others of the same name, so the using-declaration
    // after this method brings them back into scope.
    void ImprimirDANFEPDF(TNFe* ANFe = nullptr) override
    {
        // A null pointer stands for the whole list; otherwise the document's number is recorded,
        // which is how the tests tell the two routes apart.
        pedidos << (ANFe ? QString::number(ANFe->Ide.nNF) : QStringLiteral("lista"));
        DefinirArquivoPDF(QStringLiteral("/tmp/danfe.pdf"));
    }
    using TCrvDFeDANFeReport::ImprimirDANFEPDF;
    QStringList pedidos;
};

} // namespace

TEST(RelatorioBase, LigacaoComOComponente)
{
    TCrvNFe a, b;
    RelatorioTeste r;
    r.SetCrvNFe(&a);
    EXPECT_EQ(a.DANFE(), &r);
    b.SetDANFE(&r);  // moves: the old component lets go
    EXPECT_EQ(r.CrvNFe, &b);
    EXPECT_EQ(a.DANFE(), nullptr);
    {
        TCrvNFe c;
        c.SetDANFE(&r);
        EXPECT_EQ(b.DANFE(), nullptr);
    }
    EXPECT_EQ(r.CrvNFe, nullptr) << "a component going away unlinks the report";

    // the line-break character is the component's
    EXPECT_EQ(r.CaractereQuebraDeLinha(), "|");
    // Set while r is linked to no component, so the \";\" can reach it only through the new link
    // below.
    a.Configuracoes().WebServices().QuebradeLinha = ";";
    r.SetCrvNFe(&a);
    EXPECT_EQ(r.CaractereQuebraDeLinha(), ";");
}

TEST(RelatorioBase, PastaDoPDFPorDocumento)
{
    TCrvNFe nfe;
    Preparar(nfe);
    RelatorioTeste r;
    r.SetCrvNFe(&nfe);
    r.SetPathPDF(caravo::test::NovaPastaTemporaria("pdf"));
    const QString base = r.PathPDF();
    r.UsaSeparadorPathPDF = true;
    EXPECT_EQ(r.PathPDF(), base) << "no document: the folder as set";

    TArquivosConfNFe& a = nfe.Configuracoes().Arquivos();
    a.SepararPorCNPJ = true;
    a.SepararPorModelo = true;
    a.SepararPorAno = true;
    a.EmissaoPathNFe = true;
    NovaNota(nfe, 55);
    // The year folder must follow this issue date, late on the last day of 2023, and model 65 must
    // switch the folder to NFCe.
    NovaNota(nfe, 65).NFe().Ide.dEmi = ParaTDateTime(QDateTime(QDate(2023, 12, 31), QTime(23, 0)));
    EXPECT_EQ(r.PathPDF(), base + "11222333000181/NFe/2024/");
    // Zero-based: 1 picks the second document. Before this the first one decided the folder.
    r.FIndexImpressaoIndividual = 1;
    EXPECT_EQ(r.PathPDF(), base + "11222333000181/NFCe/2023/");
}

TEST(RelatorioBase, TextosDeItens)
{
    TNFe n;
    nfe_teste::PreencherBasico(n, 55, 4.0);
    TDetCollectionItem& it = n.Det[0];
    it.Prod.xPed = QStringLiteral("123");
    it.Prod.nItemPed = QStringLiteral("1");
    it.Prod.vFrete = nfe_teste::M("1.5");
    it.Prod.vSeg = nfe_teste::M("0.25");
    it.Prod.vDesc = nfe_teste::M("0.5");
    it.Prod.vOutro = nfe_teste::M("2");
    // P1 leaves indProc at its default, which is expected to print as SEFAZ.
    n.InfAdic.procRef.New().nProc = QStringLiteral("P1");
    TprocRefCollectionItem& p2 = n.InfAdic.procRef.New();
    p2.nProc = QStringLiteral("P2");
    p2.indProc = ipJusticaFederal;

    RelatorioTeste r;
    r.ImprimeXPedNItemPed = true;
    EXPECT_EQ(r.ManterXPedNItemPed(n, 0), "\r\nN.Pedido = 123  N.Item = 1");
    // The results imply an item value of 5: freight or insurance gives 5 + 1.5 + 0.25 = 6.75,
    // discount 5 - 0.5 = 4.5, other costs 5 + 2 = 7, and all together 8.25.
    struct Caso {
        TValorLiquidoFlag flags;
        const char* valor;
    };
    // the freight flag alone still adds the insurance
    for (const Caso& c : {Caso{TVLFrete, "6.75"}, Caso{TVLSeguros, "6.75"}, Caso{TVLDesconto, "4.5"},
                          Caso{TVLOutros, "7"}, Caso{kValorLiquidoTodos, "8.25"}})
        EXPECT_EQ(r.CalcularValorLiquidoItem(n, 0, c.flags), nfe_teste::M(c.valor)) << int(c.flags);
    // Index 3 must yield zero rather than raise an error.
    EXPECT_EQ(r.CalcularValorLiquidoItem(n, 3), Currency());
    // With no component linked, the default \"|\" separates the entries, and the text ends in \"|
    // \".
    EXPECT_EQ(r.ManterProcreferenciado(n),
              "PROCESSO OU ATO CONCESSÓRIO Nº: P1 - ORIGEM: SEFAZ|PROCESSO OU ATO CONCESSÓRIO Nº: P2 - ORIGEM: JUSTIÇA FEDERAL| ");
}

TEST(RelatorioBase, ImpressaoPelaListaEPeloDocumento)
{
    TCrvNFe nfe;
    Preparar(nfe);
    RelatorioTeste r;
    nfe.SetDANFE(&r);
    NotaFiscal& n = NovaNota(nfe, 55);
    nfe.NotasFiscais().ImprimirPDF();
    n.ImprimirPDF();
    EXPECT_EQ(r.pedidos, QStringList({"lista", "123"}));
    QBuffer pdf;
    struct Caso {
        const char* operacao;
        std::function<void()> chamar;
    };
    // Pairs each call with the operation its error must name. A cancelled print has no operation
    // of its own: it goes through ImprimirDANFE, with the Cancelada flag carrying the difference.
    const Caso casos[] = {
        {"ImprimirDANFE", [&] { n.Imprimir(); }},
        {"ImprimirDANFEResumido", [&] { nfe.NotasFiscais().ImprimirResumido(); }},
        {"ImprimirDANFE", [&] { nfe.NotasFiscais().ImprimirCancelado(); }},
        {"ImprimirDANFEPDF", [&] { nfe.NotasFiscais().ImprimirPDF(pdf); }},
        {"ImprimirDANFEPDF", [&] { n.ImprimirPDF(pdf); }},
        {"ImprimirDANFEResumidoPDF", [&] { nfe.NotasFiscais().ImprimirResumidoPDF(); }},
        {"ImprimirEVENTO", [&] { nfe.ImprimirEvento(); }},
        {"ImprimirEVENTOPDF", [&] { nfe.ImprimirEventoPDF(); }},
        {"ImprimirINUTILIZACAO", [&] { nfe.ImprimirInutilizacao(); }},
        {"ImprimirINUTILIZACAOPDF", [&] { nfe.ImprimirInutilizacaoPDF(); }},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(MensagemDeErro(c.chamar), QString::fromLatin1(c.operacao) + " não implementado em: RelatorioTeste");
    EXPECT_FALSE(r.Cancelada) << "cleared again after a failed print";
}

TEST(RelatorioBase, StatusEIdentificacaoDeSchemas)
{
    TCrvNFe nfe;
    std::vector<TStatusCrvNFe> vistos;
    nfe.OnStatusChange = [&] { vistos.push_back(nfe.Status()); };
    nfe.SetStatus(stNFeRecepcao);
    // Repeating the current status must not notify again, hence two entries for three calls.
    nfe.SetStatus(stNFeRecepcao);
    nfe.SetStatus(stIdle);
    EXPECT_EQ(vistos, (std::vector<TStatusCrvNFe>{stNFeRecepcao, stIdle}));

    for (int c : {100, 150})
        EXPECT_TRUE(TCrvNFe::CstatConfirmada(c) && TCrvNFe::CstatProcessado(c) && !TCrvNFe::CstatCancelada(c));
    for (int c : {101, 135, 151, 155})
        EXPECT_TRUE(TCrvNFe::CstatCancelada(c) && !TCrvNFe::CstatConfirmada(c));
    EXPECT_FALSE(TCrvNFe::CstatConfirmada(110) || TCrvNFe::CstatCancelada(110));
    // Version and model alone don't decide: 13 is refused and 35 accepted at ve310, yet 13 is
    // accepted at ve400.
    EXPECT_FALSE(TCrvNFe::EhAutorizacao(ve310, moNFCe, 13));
    EXPECT_TRUE(TCrvNFe::EhAutorizacao(ve310, moNFCe, 35));
    EXPECT_TRUE(TCrvNFe::EhAutorizacao(ve400, moNFCe, 13));
    EXPECT_FALSE(TCrvNFe::EhAutorizacao(ve200, moNFe, 35));

    struct Caso {
        const char* xml;
        TSchemaNFe schema;
    };
    // For events the tpEvento value picks the schema, with surrounding blanks ignored; an unknown
    // root falls back to schNfe.
    for (const Caso& c : {Caso{"<NFe><infNFe Id=\"x\">", schNfe}, Caso{"<infInut>", schInutNFe},
                          Caso{"<infEvento><tpEvento> 110111 </tpEvento>", schEnvEventoCancNFe},
                          Caso{"<infEvento><tpEvento>210240</tpEvento>", schEnvConfRecebto},
                          Caso{"<infEvento><tpEvento>110140</tpEvento>", schEnvEPEC},
                          Caso{"<infEvento><tpEvento>110110</tpEvento>", schEnvCCe}, Caso{"<outro/>", schNfe}})
        EXPECT_EQ(TCrvNFe::IdentificaSchema(QString::fromLatin1(c.xml)), c.schema) << c.xml;
}
