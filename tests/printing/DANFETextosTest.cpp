/*
 * Checks the strings that the DANFE base classes build, with no PDF involved: item descriptions,
 * additional data, referenced documents, payments, number formats and file names. The first test
 * runs a table of sample XML files, with one text function per case. The others call the methods
 * directly on a single printer each, where options stay set from one check to the next, so a check
 * depends on the setters above it and moving lines can change results.
 */
#include "CrvNFeDANFEClass.h"

#include "CaravoRoot.h"
#include "CrvDFeException.h"
#include "pcnAuxiliar.h"
#include "pcnNFe.h"
#include "support/DocumentosFiscais.h"

#include <functional>
#include <gtest/gtest.h>

using caravo::test::LerDocumentoGolden;

namespace {

Currency M(const char* t) { return Currency::ParseXml(QString::fromLatin1(t)); }

// One row of the table. preparar may be null, for a document and options left as they are, but
// texto is called without a check and must be set.
struct CasoTexto
{
    const char* nome;
    const char* arquivo;
    std::function<void(TNFe&, TCrvNFeDANFEClass&)> preparar;
    std::function<QString(const TNFe&, const TCrvNFeDANFEClass&)> texto;
    QStringList presentes;
    QStringList ausentes;
};

QString Descricao(const TNFe& n, const TCrvNFeDANFEClass& d) { return d.ManterXProd(n, 0); }

} // namespace

TEST(DANFETextos, DocumentosReais)
{
    const QString chave65 = QStringLiteral("35240211222333000181650010000000991876543219");
    const QString chave55b = QStringLiteral("35240211222333000181550010000000781876543211");
    // Expected texts include their \r\n breaks, so they also fix the order of neighbouring lines.
    // The two medicine files show how the layout matters: 4.00 gives the ANVISA registration,
    // while 3.10 gives lot, quantity, dates and PMC.
    const CasoTexto casos[] = {
        {"estimativa sobre vProd", "nfe55_v400_basico.xml",
         [](TNFe& n, TCrvNFeDANFEClass& d) {
             // 12.5 of tax on a product value of 100 is 12,50%. With line breaks off, the estimate
             // follows the name after " - " instead of on a new line.
             n.Det[0].Prod.vProd = M("100");
             n.Det[0].Imposto.vTotTrib = M("12.5");
             d.ExibeTotalTributosItem = true;
             d.QuebraLinhaEmDetalhamentos = false;
         },
         [](const TNFe& n, const TCrvNFeDANFEClass& d) { return d.ManterXProd(n, 0).mid(n.Det[0].Prod.xProd.size()); },
         {QStringLiteral(" - Val Aprox Tributos: 12,50 (12,50%)")}, {}},
        {"estimativa sobre 125 (valor da nota)", "nfe55_v400_basico.xml",
         [](TNFe& n, TCrvNFeDANFEClass& d) {
             // The base is now 100 + 10 freight + 15 IPI = 125, so the same 12.5 of tax becomes
             // 10,00%.
             n.Det[0].Prod.vProd = M("100");
             n.Det[0].Prod.vFrete = M("10");
             n.Det[0].Imposto.IPI.vIPI = M("15");
             n.Det[0].Imposto.vTotTrib = M("12.5");
             d.ExibeTotalTributosItem = true;
             d.SetTributosPercentual(ptValorNF);
         },
         Descricao, {QStringLiteral("\r\nVal Aprox Tributos: 12,50 (10,00%)")}, {}},
        {"veículo", "nfe55_v400_veiculo.xml", nullptr, Descricao,
         {QStringLiteral("\r\nCHASSI: 9BWZZZ377VT004251\r\n"), QStringLiteral("NOME DA COR: PRETA\r\n"),
          QStringLiteral("NÚMERO DO MOTOR: MOT123456789\r\n"), QStringLiteral("ANO DO MODELO: 2024\r\nANO DE FABRICAÇÃO: 2023\r\n")},
         {QStringLiteral("CILINDRADAS")}},
        {"veículo sem chassi", "nfe55_v400_veiculo.xml",
         [](TNFe& n, TCrvNFeDANFEClass& d) {
             // Without a chassis number the vehicle details are left out, even those chosen
             // explicitly on the next line.
             n.Det[0].Prod.veicProd.chassi.clear();
             d.DetVeiculos = {dv_tpOp, dv_xCor, dv_cilin, dv_lota};
         },
         Descricao, {}, {QStringLiteral("COR"), QStringLiteral("CILINDRADAS"), QStringLiteral("LOTAÇÃO")}},
        {"medicamento 4.00", "nfe55_v400_medicamento.xml", [](TNFe&, TCrvNFeDANFEClass& d) { d.DetRastros.clear(); }, Descricao,
         {QStringLiteral("\r\nRegistro ANVISA 1234567890123\r\n")}, {QStringLiteral("LOTE:"), QStringLiteral("PMC:")}},
        {"medicamento 3.10", "nfe55_v310_medicamento.xml", nullptr, Descricao,
         {QStringLiteral("\r\nLOTE: L2024A\r\nQTD: 2,000\r\nFAB: 10/01/2024\r\nVAL: 10/01/2026\r\nPMC: R$12,34\r\n")},
         {QStringLiteral("ANVISA")}},
        {"combustível sem bomba", "nfe55_v400_combustivel.xml", nullptr, Descricao,
         {QStringLiteral("CÓD. PRODUTO ANP: 210203001\r\nAUTORIZAÇÃO/CODIF: 123456\r\nQTD. FATURADA TEMP. AMBIENTE: 13,0000\r\n"
                         "UF DE CONSUMO: SP\r\nBASE DE CÁLCULO CIDE: 13,0000\r\nALÍQUOTA CIDE: 0,1000\r\nVALOR CIDE: 1,30\r\n"
                         "ENCERRANTE\r\nBICO: 1\r\nTANQUE: 2\r\nNO INÍCIO: 1.000,000\r\nNO FINAL: 1.013,000\r\n")},
         {QStringLiteral("BOMBA:")}},
        {"arma", "nfe55_v400_arma.xml", nullptr, Descricao,
         {QStringLiteral("No. SÉRIE ARMA: SER123\r\nNo. SÉRIE CANO: CAN456\r\nDESCRIÇÃO ARMA: Espingarda calibre 12, cano 28\"\r\n"),
          QStringLiteral("TIPO DE ARMA: ")}, {}},
        {"detalhamento desligado", "nfe55_v400_arma.xml",
         [](TNFe&, TCrvNFeDANFEClass& d) { d.ImprimeDetalhamentoEspecifico = false; }, Descricao, {}, {QStringLiteral("ARMA")}},
        {"referências", "nfe55_v400_referencias.xml",
         [&](TNFe& n, TCrvNFeDANFEClass&) {
             // Two refNFe entries in a row share the first one's heading. The model 65 key opens
             // "NFCe Ref.:", and the model 55 key follows after "), (" with no heading of its own.
             n.Ide.NFref.New().refNFe = chave65;
             n.Ide.NFref.New().refNFe = chave55b;
         },
         [](const TNFe& n, const TCrvNFeDANFEClass& d) { return d.ManterDocreferenciados(n); },
         {QStringLiteral("NFe Ref.:(") + FormatarChaveAcesso(QStringLiteral("35240211222333000181550010000000771876543213")) + QLatin1Char(')'),
          QStringLiteral(", NF Ref.:(série: 1 número: 4567 emit: 11.222.333/0001-81 modelo: 1)"),
          QStringLiteral(", NFP Ref.:(série: 2 número: 88 modelo: 4 emit: 111.444.777-35 IE: ISENTO UF: SP)"),
          QStringLiteral(", CTe Ref.:(") + FormatarChaveAcesso(QStringLiteral("35240211222333000181570010000000771876543210")) + QLatin1Char(')'),
          QStringLiteral(", ECF Ref.:(modelo: 2D ECF: 001 COO: 004321)"),
          QStringLiteral(", NFCe Ref.:(") + FormatarChaveAcesso(chave65) + QStringLiteral("), (") + FormatarChaveAcesso(chave55b) +
              QStringLiteral(")\r\n")},
         {}},
        {"referências desligadas", "nfe55_v400_referencias.xml",
         [](TNFe&, TCrvNFeDANFEClass& d) { d.ExibeDadosDocReferenciados = false; },
         [](const TNFe& n, const TCrvNFeDANFEClass& d) { return d.ManterInformacoesDadosAdicionais(n); }, {}, {QStringLiteral("Ref.:")}},
        {"pagamentos nos dados adicionais", "nfce65_v400_cartao.xml",
         [](TNFe&, TCrvNFeDANFEClass& d) { d.ExibeCampoDePagamento = eipAdicionais; },
         [](const TNFe& n, const TCrvNFeDANFEClass& d) { return d.ManterInformacoesDadosAdicionais(n); },
         {QStringLiteral("Pagamento(s): (Cartão de Crédito R$3,00, Dinheiro R$7,00)\r\n")}, {QStringLiteral("|")}},
        {"DPEC sem data nem motivo", "nfe55_v400_basico.xml",
         [](TNFe& n, TCrvNFeDANFEClass&) {
             // A zero date and an empty reason keep their labels and print as blanks, so no false
             // date appears on the document.
             n.Ide.tpEmis = teDPEC;
             n.Ide.dhCont = 0;
             n.Ide.xJust.clear();
         },
         [](const TNFe& n, const TCrvNFeDANFEClass& d) { return d.ManterInformacoesDadosAdicionais(n); },
         {QStringLiteral("DANFE IMPRESSO EM CONTINGÊNCIA - DPEC REGULARMENTE RECEBIDA PELA RECEITA FEDERAL DO BRASIL\r\n"
                         "DATA/HORA INÍCIO:  \r\nMOTIVO CONTINGÊNCIA:  \r\n")},
         {}},
        {"contingência FS-DA com protocolo", "nfe55_v400_protocolo.xml",
         [](TNFe& n, TCrvNFeDANFEClass&) { n.Ide.tpEmis = teFSDA; },
         [](const TNFe& n, const TCrvNFeDANFEClass& d) { return d.ManterInformacoesDadosAdicionais(n); },
         {QStringLiteral("PROTOCOLO DE AUTORIZAÇÃO DE USO: "),
          QStringLiteral("\r\nDANFE EM CONTINGÊNCIA, IMPRESSO EM DECORRÊNCIA DE PROBLEMAS TÉCNICOS\r\n")},
         {}},
    };
    for (const CasoTexto& c : casos) {
        // A new document and printer per case keep one case's options from reaching the next.
        auto nfe = LerDocumentoGolden(QString::fromLatin1(c.arquivo));
        TCrvNFeDANFEClass danfe;
        if (c.preparar)
            c.preparar(*nfe, danfe);
        const QString texto = c.texto(*nfe, danfe);
        // The text is compared as produced, without collapsing white space, so double spaces and
        // line breaks in the expected strings count.
        for (const QString& p : c.presentes)
            EXPECT_TRUE(texto.contains(p)) << c.nome << ": no \"" << p.toStdString() << "\" in \"" << texto.toStdString() << '"';
        for (const QString& a : c.ausentes)
            EXPECT_FALSE(texto.contains(a)) << c.nome << ": \"" << a.toStdString() << "\" in \"" << texto.toStdString() << '"';
    }
}

TEST(DANFETextos, ValoresEChaves)
{
    TCrvNFeDANFEClass d;
    // By default the discount amount comes back unchanged, and quantity and unit price play no
    // part.
    EXPECT_EQ(d.ManterVDesc(M("10"), 5, M("4")), M("10"));
    d.ImprimeDescPorPercentual = true;
    // As a percentage: 10 over 5 * 4 = 20 is 50. A quantity of 0 leaves nothing to divide by and
    // gives zero.
    EXPECT_EQ(d.ManterVDesc(M("10"), 5, M("4")), M("50"));
    EXPECT_EQ(d.ManterVDesc(M("10"), 0, M("4")), Currency());

    // The default base is the second argument: 12.5 / 100 is 12.5%. If it is zero the result is 0,
    // even though the third argument is 125.
    EXPECT_DOUBLE_EQ(d.ManterVTribPerc(M("12.5"), M("100"), M("125")), 12.5);
    EXPECT_DOUBLE_EQ(d.ManterVTribPerc(M("12.5"), M("0"), M("125")), 0);
    d.SetTributosPercentualPersonalizado(7); // kept only with ptPersonalizado
    EXPECT_DOUBLE_EQ(d.TributosPercentualPersonalizado(), 0);
    d.SetTributosPercentual(ptPersonalizado);
    // The mode has to be set before the percentage, or the value is dropped as above. Once kept, 7
    // is returned whatever the amounts are.
    d.SetTributosPercentualPersonalizado(7);
    EXPECT_DOUBLE_EQ(d.ManterVTribPerc(M("12.5"), M("100"), M("125")), 7);
    // Leaving the custom mode also clears the custom percentage. The base becomes the third
    // argument: 12.5 / 125 is 10%.
    d.SetTributosPercentual(ptValorNF);
    EXPECT_DOUBLE_EQ(d.TributosPercentualPersonalizado(), 0);
    EXPECT_DOUBLE_EQ(d.ManterVTribPerc(M("12.5"), M("100"), M("125")), 10);

    // The value matters only for idaiComValor, where zero hides the column and 0.01 is enough to
    // show it.
    const struct
    {
        TpcnImprimeDescAcrescItem modo;
        const char* valor;
        bool coluna;
    } colunas[] = {{idaiSempre, "0", true}, {idaiNunca, "5", false}, {idaiComValor, "0", false}, {idaiComValor, "0.01", true}};
    for (const auto& c : colunas) {
        d.ImprimeDescAcrescItem = c.modo;
        EXPECT_EQ(d.ManterColunaDesconto(M(c.valor)), c.coluna) << int(c.modo) << ' ' << c.valor;
    }

    d.FormatarNumeroDocumento = true;
    EXPECT_EQ(d.FormatarNumeroNF(123), QStringLiteral("000.000.123"));
    d.FormatarNumeroDocumento = false;
    EXPECT_EQ(d.FormatarNumeroNF(123), QStringLiteral("123"));
}

TEST(DANFETextos, PagamentoDoDANFCeEUmaOuDuasLinhas)
{
    auto nfce = LerDocumentoGolden(QStringLiteral("nfce65_v400_cartao.xml"));
    TCrvNFeDANFCEClass d;
    TpagCollectionItem& cartao = nfce->pag[0];
    // cartao refers to the entry inside nfce, so this changes the document itself. The default
    // description adds the card brand and ends in a space.
    cartao.tBand = bcVisa;
    EXPECT_EQ(d.ManterDescricaoPagamentos(cartao), QStringLiteral("Cartão de Crédito Visa "));
    d.DescricaoPagamentos = {icaTipo, icaAutorizacao};
    EXPECT_EQ(d.ManterDescricaoPagamentos(cartao), QStringLiteral("Cartão de Crédito - Aut: AUT123456"));
    // Cash has no authorization code, so that part is left out although the option asks for it.
    EXPECT_EQ(d.ManterDescricaoPagamentos(nfce->pag[1]), QStringLiteral("Dinheiro "));

    // The two options exclude each other, and the one set last wins.
    d.SetImprimeEmDuasLinhas(true);
    d.SetImprimeEmUmaLinha(true);
    EXPECT_TRUE(d.ImprimeEmUmaLinha());
    EXPECT_FALSE(d.ImprimeEmDuasLinhas());
    d.SetImprimeEmDuasLinhas(true);
    EXPECT_FALSE(d.ImprimeEmUmaLinha());
}

TEST(DANFETextos, BaseDoRelatorio)
{
    TCrvNFeDANFEClass d;
    // A whole number prints without decimals unless forced: 3 gives "3" or "3,00". A fraction
    // brings two decimals even when not forced, as 1234.5 shows, and 1234567.891 is shortened to
    // ,89.
    struct
    {
        double valor;
        bool forcar;
        const char* texto;
    } const quantidades[] = {{3, false, "3"}, {3, true, "3,00"}, {1234.5, false, "1.234,50"}, {1234567.891, true, "1.234.567,89"}};
    for (const auto& q : quantidades)
        EXPECT_EQ(d.FormatarQuantidade(q.valor, q.forcar), QString::fromLatin1(q.texto)) << q.valor;
    // A second quantity of zero adds no line; any other one here goes on a line of its own.
    EXPECT_EQ(d.ManterQuantidades(2, 0), QStringLiteral("2,00"));
    EXPECT_EQ(d.ManterQuantidades(2, 10), QStringLiteral("2,00\r\n10,00"));
    // Out-of-range settings are brought back into range: 7 becomes 4 and 12 becomes 10. After -1,
    // a rate of 18 prints with no decimals.
    d.CasasDecimais.SetqCom(7);
    d.CasasDecimais.SetvUnCom(12);
    d.CasasDecimais.SetAliquota(-1);
    EXPECT_EQ(d.CasasDecimais.qCom(), 4);
    EXPECT_EQ(d.CasasDecimais.vUnCom(), 10);
    EXPECT_EQ(d.FormatarAliquota(18), QStringLiteral("18"));

    EXPECT_EQ(d.PathPDF(), PastaExecutavel() + QStringLiteral("pdf/"));
    // A path that ends in a file name is split: the folder goes to PathPDF, with its closing
    // slash, and the rest becomes the document name.
    d.SetPathPDF(QStringLiteral("/tmp/x/nota.pdf"));
    EXPECT_EQ(d.PathPDF(), QStringLiteral("/tmp/x/"));
    EXPECT_EQ(d.NomeDocumento(), QStringLiteral("nota.pdf"));
    d.SetNomeDocumento(QStringLiteral("outra"));
    EXPECT_EQ(d.NomeDocumento(), QStringLiteral("outra.pdf"));

    auto nfe = LerDocumentoGolden(QStringLiteral("nfe55_v400_basico.xml"));
    // "SEM GTIN" stands for no barcode, so the product's own code is used even with EAN printing
    // on.
    nfe->Det[0].Prod.cEAN = QStringLiteral("SEM GTIN");
    d.ImprimeCodigoEan = true;
    EXPECT_EQ(d.ManterCodigo(nfe->Det[0].Prod.cEAN, nfe->Det[0].Prod.cProd), nfe->Det[0].Prod.cProd);
    // Under Simples Nacional the CSOSN would be expected, but CST 61 takes precedence over it.
    EXPECT_EQ(d.ManterCst(crtSimplesNacional, csosn102, cst61), QStringLiteral("61"));
    d.QuebraLinhaEmDetalhamentos = false;
    // The bar in infAdProd separates lines; with line breaks off, each part is joined by " - "
    // instead.
    nfe->Det[0].infAdProd = QStringLiteral("A|B");
    EXPECT_EQ(d.ManterXProd(*nfe, 0), nfe->Det[0].Prod.xProd + QStringLiteral(" - A - B"));
    // An item index past the end gives an empty string rather than an error.
    EXPECT_EQ(d.ManterXProd(*nfe, 5), QString());

    // The base class leaves event printing to its descendants, and the message names both method
    // and class. FAIL ends the test if nothing is thrown.
    try {
        d.ImprimirEVENTO(nfe.get());
        FAIL() << "no exception";
    } catch (const ECrvNFeException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("ImprimirEVENTO não implementado em: TCrvNFeDANFEClass"));
    }
}
