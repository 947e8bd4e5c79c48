/*
 * Prints golden NF-e documents through TCrvNFeDANFeRL and checks the portrait DANFE that comes
 * out. The usual path is to load a note, adjust its fields or the component's settings, print to
 * PDF, and read the text, word positions or bar codes back from the file. Some checks need layout
 * facts a PDF does not give, so they fill a TfrlDANFeRLRetrato by hand, call Prepare on its report
 * and inspect its bands and labels. The multi-document test instead replaces the report's global
 * printer hooks, which have to be put back before the next test runs.
 */
#include "CrvNFeDANFeRL.h"
#include "CrvNFeDANFeRLRetrato.h"

#include "CrvDFeException.h"
#include "CrvException.h"
#include "CrvUtil.h"
#include "pcnAuxiliar.h"
#include "pcnNFe.h"
#include "support/DocumentosFiscais.h"
#include "support/PdfCheck.h"
#include "support/TestEnv.h"

#include <QBuffer>
#include <QMap>
#include <QFile>
#include <QFileInfo>
#include "CaravoRoot.h"
#include <gtest/gtest.h>

using namespace caravo::test;

namespace {

// Takes amounts in the XML form, with a decimal point ("7.20"); printed amounts are read back with
// Currency::ParseBR instead.
Currency M(const char* t) { return Currency::ParseXml(QString::fromLatin1(t)); }

// The document as the program reloads it: golden file read back, protocol as given.
std::unique_ptr<TNFe> Documento(const char* arquivo = "nfe55_v400_completo.xml", int cStat = 100)
{
    auto n = LerDocumentoGolden(QString::fromLatin1(arquivo));
    // cStat selects which situation the form prints. Zero stands for a note that was never sent,
    // so the branch below also takes its protocol number away.
    n->procNFe.cStat = cStat;
    if (cStat > 0) {
        n->procNFe.nProt = QStringLiteral("135240000012345");
        n->procNFe.dhRecbto = ParaTDateTime(QDateTime(QDate(2024, 3, 5), QTime(14, 10, 0)));
        // The rejection text goes into every note with a positive cStat, authorised ones included.
        // That lets the case for 100 prove that the reason stays off the paper, while the case for
        // 204 proves that it is printed.
        n->procNFe.xMotivo = QStringLiteral("Rejeicao: Duplicidade de NF-e");
    } else {
        // Only the number is cleared; dhRecbto and xMotivo keep what the golden file gave them.
        n->procNFe.nProt.clear();
    }
    return n;
}

// Prints one note and returns the path the component reports. The component's PDF folder is
// replaced on every call, so a test that cares about the path has to call ImprimirDANFEPDF itself.
// Two prints of the same note share a file name, and the folder is what keeps them apart.
QString Pdf(TCrvNFeDANFeRL& danfe, TNFe& n)
{
    danfe.SetPathPDF(NovaPastaTemporaria(QStringLiteral("danfe")));
    danfe.ImprimirDANFEPDF(&n);
    return danfe.ArquivoPDF();
}

} // namespace


namespace {

// A document with `itens` copies of its first item.
void MultiplicarItens(TNFe& n, int itens)
{
    // Held by value, so it stays usable whatever New() does to the collection's storage. The note
    // must already have at least one item.
    const TDetCollectionItem modelo = n.Det[0];
    // `itens` is the final count, not the number added: counting starts after the existing items,
    // and a note that already has that many is left unchanged.
    for (int i = n.Det.Count(); i < itens; ++i) {
        TDetCollectionItem& d = n.Det.New();
        // The assignment overwrites the whole item, so the number, name and note text have to be
        // set after it.
        d = modelo;
        d.Prod.nItem = i + 1;
        d.Prod.xProd = QStringLiteral("PRODUTO %1").arg(i + 1);
        d.infAdProd.clear(); // one line per item
    }
}

// The ID carries a text prefix before the key; keeping the digits alone gives the form used in the
// bar code and in the file name.
QString Chave(const TNFe& n) { return SomenteDigitos(n.infNFe.ID); }

// Renders the page as an image and decodes it, so a match proves the code can be scanned, not
// merely that it was drawn. Both the symbology and the exact text must agree.
bool CodigoLidoNaPagina(const QString& pdf, int pagina, const QString& texto)
{
    for (const CodigoLido& c : LerCodigos(RenderizarPagina(pdf, pagina, 150)))
        if (c.Formato == QLatin1String("Code128") && c.Texto == texto)
            return true;
    return false;
}

} // namespace

TEST(DANFeRetrato, SituacaoDoDocumento)
{
    struct Caso
    {
        const char* nome;
        int cStat;
        // May be null, in which case the note is printed as loaded. It runs after Documento has
        // set the protocol, so it can override that too.
        std::function<void(TNFe&, TCrvNFeDANFeRL&)> preparar;
        // These are compared with their whitespace collapsed; the absent texts are searched for as
        // written, so they must hold single blanks only.
        QStringList presentes;
        QStringList ausentes;
    };
    const Caso casos[] = {
        {"autorizada", 100, nullptr,
         {QStringLiteral("PROTOCOLO DE AUTORIZAÇÃO DE USO"), QStringLiteral("135240000012345 05/03/2024 14:10:00"),
          QStringLiteral("Consulta de autenticidade no portal nacional da NF-e")},
         {QStringLiteral("CANCELADA"), QStringLiteral("DENEGADA"), QStringLiteral("NÃO ENVIADA"), QStringLiteral("Duplicidade")}},
        {"cancelada", 135, nullptr, {QStringLiteral("NF-e CANCELADA")}, {QStringLiteral("DENEGADA")}},
        {"cancelada pelo chamador", 100, [](TNFe&, TCrvNFeDANFeRL& d) { d.Cancelada = true; }, {QStringLiteral("NF-e CANCELADA")}, {}},
        {"denegada", 110, nullptr, {QStringLiteral("NF-e DENEGADA")}, {QStringLiteral("CANCELADA")}},
        {"não enviada", 0, nullptr,
         {QStringLiteral("NF-E NÃO ENVIADA PARA SEFAZ"), QStringLiteral("NÃO PROTOCOLADA NA SEFAZ - SEM VALOR FISCAL")},
         {QStringLiteral("PROTOCOLO DE AUTORIZAÇÃO DE USO"), QStringLiteral("Consulta de autenticidade")}},
        {"outra situação", 204, nullptr, {QStringLiteral("Rejeicao: Duplicidade de NF-e")}, {QStringLiteral("PROTOCOLO DE AUTORIZAÇÃO DE USO")}},
        {"homologação", 100, [](TNFe& n, TCrvNFeDANFeRL&) { n.Ide.tpAmb = taHomologacao; },
         {QStringLiteral("AMBIENTE DE HOMOLOGAÇÃO - NF-E SEM VALOR FISCAL")}, {}},
        {"DPEC sem protocolo", 0,
         [](TNFe& n, TCrvNFeDANFeRL& d) {
             // With cStat 0 this note would print as not sent. The DPEC emission type together
             // with a number given through the component's Protocolo turns that into the EPEC
             // heading.
             n.Ide.tpEmis = teDPEC;
             d.Protocolo = QStringLiteral("EPEC-999");
         },
         {QStringLiteral("NÚMERO DE REGISTRO DO EPEC"), QStringLiteral("EPEC-999"),
          QStringLiteral("DANFE impresso em contingência - DPEC regularmente recebida pela Receita Federal do Brasil")},
         {QStringLiteral("NÃO ENVIADA")}},
        {"contingência com motivo", 100,
         [](TNFe& n, TCrvNFeDANFeRL&) {
             // The contingency notice is independent of the protocol: this note keeps status 100
             // and still has to show the date, time and reason of the contingency.
             n.Ide.tpEmis = teSVCAN;
             n.Ide.dhCont = ParaTDateTime(QDateTime(QDate(2024, 3, 5), QTime(13, 0, 0)));
             n.Ide.xJust = QStringLiteral("Falha na conexao com a SEFAZ");
         },
         {QStringLiteral("DANFE em Contingência - Impresso em decorrência de problemas técnicos"),
          QStringLiteral("Data / Hora da entrada em contingência: 05/03/2024 13:00:00 Motivo contingência: Falha na conexao com a SEFAZ")},
         {}},
    };
    for (const Caso& c : casos) {
        // A new note and a new component for each case, so that a flag such as Cancelada or a
        // changed tpEmis cannot leak into the next one.
        auto n = Documento("nfe55_v400_completo.xml", c.cStat);
        TCrvNFeDANFeRL danfe;
        if (c.preparar)
            c.preparar(*n, danfe);
        // Long notices wrap on paper; simplified() turns the line breaks into single blanks so
        // that a whole sentence can be found.
        const QString texto = TextoPdf(Pdf(danfe, *n)).simplified();
        for (const QString& p : c.presentes)
            EXPECT_TRUE(texto.contains(p.simplified())) << c.nome << ": " << p.toStdString();
        for (const QString& a : c.ausentes)
            EXPECT_FALSE(texto.contains(a)) << c.nome << ": " << a.toStdString();
    }
}

TEST(DANFeRetrato, ContingenciaFSDAImprimeAChaveDeContingencia)
{
    auto n = Documento();
    n->Ide.tpEmis = teFSDA;
    TCrvNFeDANFeRL danfe;
    // Generated before printing from the same note, to have a text to compare with the decoded bar
    // code.
    const QString chaveCont = danfe.GerarChaveContingencia(*n);
    ASSERT_EQ(chaveCont.size(), 36);
    // vNF 5,00 at positions 18-31, ICMS present, no ST, day 05
    EXPECT_EQ(chaveCont.mid(17, 14), QStringLiteral("00000000000500"));
    // mid counts from 0, so this reads positions 32 to 35: 1 for ICMS present, 2 for no ST, 05 for
    // the day. Position 36 is not checked by itself.
    EXPECT_EQ(chaveCont.mid(31, 4), QStringLiteral("1205"));
    const QString pdf = Pdf(danfe, *n);
    const QString texto = TextoPdf(pdf);
    EXPECT_TRUE(texto.contains(QStringLiteral("DADOS DA NF-E")));
    // A note in FS-DA contingency carries two codes on its first page: the contingency key and the
    // ordinary access key.
    EXPECT_TRUE(CodigoLidoNaPagina(pdf, 1, chaveCont));
    EXPECT_TRUE(CodigoLidoNaPagina(pdf, 1, Chave(*n)));
}

TEST(DANFeRetrato, DuasPaginasDeItensComCarimboEmCadaUma)
{
    // Status 135 makes the note a cancelled one, so the stamp can be looked for on the
    // continuation page as well.
    auto n = Documento("nfe55_v400_completo.xml", 135);
    MultiplicarItens(*n, 70);
    TCrvNFeDANFeRL danfe;
    const QString pdf = Pdf(danfe, *n);
    // An assertion rather than an expectation, because the checks below read page 2.
    ASSERT_EQ(PaginasPdf(pdf), 2);
    const QString p1 = TextoPdf(pdf, 1), p2 = TextoPdf(pdf, 2);
    EXPECT_TRUE(p1.contains(QStringLiteral("fl. 1/2")));
    EXPECT_TRUE(p2.contains(QStringLiteral("fl. 2/2")));
    EXPECT_TRUE(p1.contains(QStringLiteral("DADOS DO PRODUTO / SERVIÇOS")));
    EXPECT_FALSE(p1.contains(QStringLiteral("CONTINUAÇÃO DOS DADOS")));
    EXPECT_TRUE(p2.contains(QStringLiteral("CONTINUAÇÃO DOS DADOS DO PRODUTO / SERVIÇOS")));
    EXPECT_TRUE(p1.contains(QStringLiteral("DADOS ADICIONAIS")));
    EXPECT_FALSE(p2.contains(QStringLiteral("DADOS ADICIONAIS")));
    EXPECT_FALSE(p2.contains(QStringLiteral("DESTINATÁRIO / REMETENTE")));
    // The last item has to reach the paper; a page break that dropped rows would lose it.
    EXPECT_TRUE(p2.contains(QStringLiteral("PRODUTO 70")));
    EXPECT_GE(p1.count(QStringLiteral("NF-e CANCELADA")), 2) << "stamp and status";
    EXPECT_GE(p2.count(QStringLiteral("NF-e CANCELADA")), 2);
    // the key's bar code on every page
    EXPECT_TRUE(CodigoLidoNaPagina(pdf, 1, Chave(*n)));
    EXPECT_TRUE(CodigoLidoNaPagina(pdf, 2, Chave(*n)));
}

TEST(DANFeRetrato, DuplicatasVolumesEIssqn)
{
    auto n = Documento();
    n->Cobr.Dup.Clear();
    for (int i = 1; i <= 61; ++i) {
        TDupCollectionItem& d = n->Cobr.Dup.New();
        // Padded to three digits, "001" to "061", so that the number searched for below is less
        // likely to match inside other text.
        d.nDup = QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0'));
        d.dVenc = n->Ide.dEmi + 30 * i;
        d.vDup = M("1.00");
    }
    // Two copies added to the volume already there give three, which is why CAIXA is counted three
    // times below.
    for (int i = 0; i < 2; ++i)
        n->Transp.Vol.New() = n->Transp.Vol[0];
    n->Emit.IM = QStringLiteral("12345");
    n->Total.ISSQNtot.vServ = M("10");
    TCrvNFeDANFeRL danfe;
    const QString texto = TextoPdf(Pdf(danfe, *n));
    // The form prints at most 60 instalments: of the 61 given, number 060 appears and 061 does
    // not.
    EXPECT_TRUE(texto.contains(QStringLiteral("060")));
    EXPECT_FALSE(texto.contains(QStringLiteral("061")));
    EXPECT_EQ(texto.count(QStringLiteral("CAIXA")), 3);
    EXPECT_TRUE(texto.contains(QStringLiteral("CÁLCULO DO ISSQN")));

    // five instalments: two rows, a 40-pixel frame
    n->Cobr.Dup.Clear();
    for (int i = 0; i < 5; ++i)
        n->Cobr.Dup.New().nDup = QString::number(i);
    TfrlDANFeRLRetrato form;
    // Both pointers must be set before Prepare, which builds the bands from them. The form does
    // not outlive what they point to: it is declared last, so it is destroyed first.
    form.fpNFe = n.get();
    form.fpDANFe = &danfe;
    form.RLNFe.Prepare();
    EXPECT_EQ(form.rlbFatura->Height, 40 + 17);
}

TEST(DANFeRetrato, DadosAdicionaisContinuamNaPaginaSeguinte)
{
    auto n = Documento();
    QStringList palavras;
    // Numbered words make the end of the text recognisable: obs399 is the last one, so finding it
    // on page 2 and not on page 1 shows that the text was continued, neither cut nor repeated.
    for (int i = 0; i < 400; ++i)
        palavras << QStringLiteral("obs%1").arg(i);
    n->InfAdic.infCpl = palavras.join(QLatin1Char(' '));
    TCrvNFeDANFeRL danfe;
    const QString pdf = Pdf(danfe, *n);
    ASSERT_EQ(PaginasPdf(pdf), 2);
    const QString p2 = TextoPdf(pdf, 2);
    EXPECT_TRUE(p2.contains(QStringLiteral("CONTINUAÇÃO DAS INFORMAÇÕES COMPLEMENTARES")));
    EXPECT_TRUE(p2.contains(QStringLiteral("obs399")));
    EXPECT_FALSE(TextoPdf(pdf, 1).contains(QStringLiteral("obs399")));

    // the split: at a blank when there is one, at a character when there is none
    TRLFont fonte;
    fonte.Size = 8;
    const QString palavra(3000, QLatin1Char('X'));
    const auto [a, b] = TfrlDANFeRLRetrato::DividirTexto(palavra, fonte, 200, 30);
    // An empty first part would mean the split made no progress on a word too long for the box.
    EXPECT_FALSE(a.isEmpty());
    // Splitting inside a word must lose nothing, so the two parts joined give the word back.
    EXPECT_EQ(a + b, palavra);
    const auto [c, d] = TfrlDANFeRLRetrato::DividirTexto(QStringLiteral("um dois tres quatro cinco seis"), fonte, 60, 30);
    EXPECT_FALSE(c.endsWith(QLatin1Char(' ')));
    // At a blank, the blank itself is dropped from both parts; putting one back between them
    // restores the text.
    EXPECT_EQ(c + QLatin1Char(' ') + d, QStringLiteral("um dois tres quatro cinco seis"));
}

TEST(DANFeRetrato, CanhotoNoRodapeEFormularioContinuo)
{
    auto n = Documento();
    MultiplicarItens(*n, 70);
    TCrvNFeDANFeRL danfe;
    danfe.PosCanhoto = prRodape;
    const QString pdf = Pdf(danfe, *n);
    const auto palavras = PalavrasPdf(pdf);
    const PalavraPdf recebemos = AcharPalavra(palavras, QStringLiteral("RECEBEMOS"), 1);
    const PalavraPdf adicionais = AcharPalavra(palavras, QStringLiteral("ADICIONAIS"), 1);
    ASSERT_FALSE(recebemos.Texto.isEmpty());
    // Vertical positions grow down the page, so a top edge greater than the other word's bottom
    // edge means the stub lies below the additional data.
    EXPECT_GT(recebemos.YMin, adicionais.YMax);
    EXPECT_GT(recebemos.YMin, 700);
    // AcharPalavra gives a word with empty text when it finds nothing; the stub belongs to the
    // first page alone.
    EXPECT_TRUE(AcharPalavra(palavras, QStringLiteral("RECEBEMOS"), 2).Texto.isEmpty());

    auto m = Documento();
    TCrvNFeDANFeRL continuo;
    continuo.FormularioContinuo = true;
    const QString texto = TextoPdf(Pdf(continuo, *m));
    // On continuous forms these texts are already on the paper, so printing them would double
    // them. The note's own data, checked below, still has to appear.
    for (const char* fixo : {"RECEBEMOS", "DANFE", "DOCUMENTO AUXILIAR", "CHAVE DE ACESSO", "IDENTIFICAÇAO DO EMITENTE", "Loja Exemplo"})
        EXPECT_FALSE(texto.contains(QString::fromUtf8(fixo))) << fixo;
    EXPECT_TRUE(texto.contains(QStringLiteral("Nº 000.000.123")));
    EXPECT_TRUE(texto.contains(QStringLiteral("Cliente da Silva")));

    // The number prints inside the paper's DANFE box (272-388 px from the header's left), which the
    // plain form's narrower DANFE box (240-352 px) no longer matches: 34 px, 25.5 pt, to the right.
    TCrvNFeDANFeRL simples;
    auto numeroDoQuadro = [](const auto& palavras) {
        PalavraPdf numero; // the DANFE box's, not the stub's above it
        for (const PalavraPdf& p : palavras)
            if (p.Pagina == 1 && p.Texto == u"000.000.123" && p.YMin > 100 && numero.Texto.isEmpty())
                numero = p;
        // The centre is compared, not the left edge, so the width of the printed number does not
        // matter. The boxes' centres are (272 + 388) / 2 = 330 px and (240 + 352) / 2 = 296 px,
        // which gives the 34 px.
        return (numero.XMin + numero.XMax) / 2;
    };
    EXPECT_NEAR(numeroDoQuadro(PalavrasPdf(Pdf(continuo, *m))) - numeroDoQuadro(PalavrasPdf(Pdf(simples, *m))), 25.5, 1.5);
}

TEST(DANFeRetrato, ArquivosFluxoEInformacoesDoPdf)
{
    auto n = Documento();
    TCrvNFeDANFeRL danfe;
    const QString pasta = NovaPastaTemporaria(QStringLiteral("pdfs"));
    danfe.SetPathPDF(pasta);
    danfe.ImprimirDANFEPDF(n.get());
    // With no document name set, the file is named after the access key.
    EXPECT_EQ(danfe.ArquivoPDF(), pasta + QLatin1Char('/') + Chave(*n) + QStringLiteral("-nfe.pdf"));
    const auto info = InfoPdf(danfe.ArquivoPDF());
    EXPECT_EQ(info.value(QStringLiteral("Title")), QStringLiteral("DANFE - Nota fiscal nº 000.000.123"));
    EXPECT_TRUE(MetadadosPdf(danfe.ArquivoPDF())
                    .contains(QStringLiteral("Número:000.000.123; Data de emissão: 05/03/2024; Destinatário: Cliente da Silva; "
                                             "CNPJ: 11144477735; Valor total: 5,00")));
    // The same component is used to the end of the test, so this setting and the name given next
    // also apply to the later prints.
    danfe.FormatarNumeroDocumento = false;
    danfe.SetNomeDocumento(QStringLiteral("nota"));
    danfe.ImprimirDANFEPDF(n.get());
    EXPECT_EQ(danfe.ArquivoPDF(), pasta + QStringLiteral("/nota.pdf"));
    EXPECT_EQ(InfoPdf(danfe.ArquivoPDF()).value(QStringLiteral("Title")), QStringLiteral("DANFE - Nota fiscal nº 123"));

    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    // The stream starts with other bytes in it, to show that the PDF replaces them instead of
    // being appended after them.
    buffer.write("lixo anterior");
    danfe.ImprimirDANFEPDF(&buffer, n.get());
    EXPECT_TRUE(buffer.data().startsWith("%PDF"));
    EXPECT_EQ(PaginasPdf(GravarPdfTemporario(buffer.data())), 1);

    try {
        // The cast selects the stream overload. ADD_FAILURE is reached only when the call returns
        // without throwing.
        danfe.ImprimirDANFEPDF(static_cast<QIODevice*>(nullptr), n.get());
        ADD_FAILURE();
    } catch (const ECrvNFeException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("AStream precisa estar definido"));
    }
    try {
        danfe.ImprimirDANFEPDF(static_cast<TNFe*>(nullptr));
        ADD_FAILURE();
    } catch (const ECrvNFeException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Componente CrvNFe não atribuído"));
    }
    danfe.SetTipoDANFE(tiPaisagem);
    EXPECT_NO_THROW(danfe.ImprimirDANFEPDF(n.get())) << "the landscape form is there too";
}

TEST(DANFeRetrato, TresDocumentosNumaImpressao)
{
    auto a = Documento();
    auto b = Documento();
    MultiplicarItens(*b, 70);
    auto c = Documento();
    const QString saida = NovaPastaTemporaria(QStringLiteral("job")) + QStringLiteral("/job.pdf");
    int trabalhos = 0, copias = 0;
    // Hooks are global. This one makes the report print to a PDF file instead of a real printer;
    // the next one sees each job as it is sent.
    GanchosRelatorio().CriarImpressora = [&](const TRLPrinterSettings&) {
        auto p = std::make_unique<QPrinter>();
        p->setOutputFormat(QPrinter::PdfFormat);
        p->setOutputFileName(saida);
        return p;
    };
    GanchosRelatorio().ImpressaoEnviada = [&](QPrinter& p, int) {
        ++trabalhos;
        copias = p.copyCount();
    };
    TCrvNFeDANFeRL danfe;
    danfe.MostraPreview = false;
    danfe.SetNumCopias(2);
    // the list form goes through TfrlDANFeRL::Imprimir directly (no fiscal component here)
    TfrlDANFeRL::Imprimir(danfe.ClasseFormulario(), &danfe, {a.get(), b.get(), c.get()});
    // The hooks capture this test's local variables by reference, so they must be gone before it
    // ends. They are restored ahead of the ASSERT below, which would leave the function early on
    // failure. The copy count is global printer state too.
    RestaurarGanchosRelatorio();
    RLPrinter().Copies = 1;
    EXPECT_EQ(trabalhos, 1);
    EXPECT_EQ(copias, 2);
    // One, two and one pages make four. The two copies are a setting of the job and do not repeat
    // pages in the file.
    ASSERT_EQ(PaginasPdf(saida), 4);
    // Page numbers start again with each document, although the three share one job.
    const QString esperado[4] = {QStringLiteral("fl. 1/1"), QStringLiteral("fl. 1/2"), QStringLiteral("fl. 2/2"), QStringLiteral("fl. 1/1")};
    for (int p = 0; p < 4; ++p)
        EXPECT_TRUE(TextoPdf(saida, p + 1).contains(esperado[p])) << p + 1;
}

TEST(DANFeRetrato, AjudantesDosFormularios)
{
    TCrvNFeDANFeRL danfe;
    TRLPDFFilter filtro;
    TDFeReportFortes::AjustarFiltroPDF(filtro, danfe, QStringLiteral(" nota.pdf "));
    // Surrounding blanks are trimmed, and a name without a folder is placed beside the executable.
    EXPECT_EQ(filtro.FileName, PastaExecutavel() + QStringLiteral("nota.pdf"));
    const QString funda = NovaPastaTemporaria(QStringLiteral("f")) + QStringLiteral("/a/b/nota.pdf");
    TDFeReportFortes::AjustarFiltroPDF(filtro, danfe, funda);
    // Folders missing from the path, here two levels, are created while the filter is being set
    // up, before anything is printed.
    EXPECT_TRUE(QFileInfo(QFileInfo(funda).path()).isDir());
    try {
        TDFeReportFortes::AjustarFiltroPDF(filtro, danfe, QStringLiteral("   "));
        ADD_FAILURE();
    } catch (const ECrvException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Erro ao gerar PDF. Arquivo não informado"));
    }
    // A plain file sits where a folder would be needed, so creating the folder fails whatever
    // rights the user has.
    QFile bloqueio(NovaPastaTemporaria(QStringLiteral("g")) + QStringLiteral("/arquivo"));
    ASSERT_TRUE(bloqueio.open(QIODevice::WriteOnly));
    bloqueio.close();
    try {
        TDFeReportFortes::AjustarFiltroPDF(filtro, danfe, bloqueio.fileName() + QStringLiteral("/sub/nota.pdf"));
        ADD_FAILURE();
    } catch (const ECrvException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Erro ao gerar PDF. Diretório: ") + bloqueio.fileName() +
                                   QStringLiteral("/sub não pode ser criado"));
    }

    TRLReport r;
    auto* banda = new TRLBand(&r, btTitle);
    auto* logo = new TRLImage(banda);
    logo->SetBounds(10, 20, 30, 40);
    TExpandeLogoMarcaConfig cfg;
    // A default configuration leaves the logo where the layout put it.
    TDFeReportFortes::AjustarLogo(*logo, cfg);
    EXPECT_EQ(QRect(logo->Left, logo->Top, logo->Width, logo->Height), QRect(10, 20, 30, 40));
    cfg.Largura = 200;
    TDFeReportFortes::AjustarLogo(*logo, cfg);
    // One value set is enough for the configuration to replace all four bounds: the three left at
    // zero are applied as well, not taken from the old position.
    EXPECT_EQ(QRect(logo->Left, logo->Top, logo->Width, logo->Height), QRect(0, 0, 200, 0));
    EXPECT_FALSE(TDFeReportFortes::CarregarLogo(*logo, QStringLiteral("  ")));
    EXPECT_FALSE(TDFeReportFortes::CarregarLogo(*logo, QStringLiteral("não é uma imagem")));
    // A failed load, whether from a blank name or from text that is no image, leaves the control
    // without a picture.
    EXPECT_TRUE(logo->Vazia());

    auto* memo = new TRLMemo(banda);
    memo->SetBounds(0, 0, 300, 20);
    memo->Font.Size = 10;
    memo->SetLines(QStringLiteral("curto"));
    TDFeReportFortes::DiminuirFonteSeNecessario(*memo, 5);
    // The text already fits, so the size is kept even though the minimum of 5 would allow a
    // smaller one.
    EXPECT_EQ(memo->Font.Size, 10);
    memo->Width = 10;
    memo->SetLines(QString(200, QLatin1Char('W')));
    TDFeReportFortes::DiminuirFonteSeNecessario(*memo, 0);
    // Two hundred letters cannot fit in this width, so the size falls as far as it can. It stops
    // at 1 even when the minimum given is 0.
    EXPECT_EQ(memo->Font.Size, 1);
    TDFeReportFortes::DiminuirFonteSeNecessario(*memo, 4);
    EXPECT_EQ(memo->Font.Size, 1) << "never grows back";

    TRLFont mono;
    mono.Name = QStringLiteral("Courier New");
    const double c = LarguraTextoRelatorio(QStringLiteral("M"), mono);
    // The width is ten characters of a fixed-pitch font, rounded to whole pixels. Three letters
    // leave seven blanks for the two gaps marked by "|", shared as three and four.
    EXPECT_EQ(TDFeReportFortes::EspacejarTextoGrafico(QStringLiteral("A|B|C"), int(c * 10 + 0.5), mono), QStringLiteral("A   B    C"));
    EXPECT_EQ(TDFeReportFortes::EspacejarTextoGrafico(QStringLiteral("ABC"), 0, mono), QStringLiteral("AB"));
}

// The font rules come before the identification block: at font size 12 the access key still
// shrinks into its box. Without the stub summary the stub's number box closes up, so "SÉRIE"
// stays above the frame's bottom line.
TEST(DANFeRetrato, ChaveNaCaixaESerieDentroDoCanhoto)
{
    auto n = Documento();
    TCrvNFeDANFeRL danfe;
    danfe.Fonte.TamanhoFonteDemaisCampos = 12;
    danfe.ExibeResumoCanhoto = false;
    const QString pdf = Pdf(danfe, *n);
    const auto palavras = PalavrasPdf(pdf);

    // the key's eleven groups, in order, between the key box's borders (354 and 742 px; its
    // caption starts at 357 px; 0.75 pt a pixel)
    const QStringList grupos = FormatarChaveAcesso(Chave(*n)).split(QLatin1Char(' '));
    ASSERT_EQ(grupos.size(), 11);
    int inicio = -1;
    // Looks for the first run of eleven consecutive words equal to the groups. The bound i + 11
    // keeps the inner index inside the list, and inicio stays -1 when there is no such run.
    for (int i = 0; i + 11 <= int(palavras.size()) && inicio < 0; ++i) {
        bool todos = palavras[size_t(i)].Pagina == 1;
        for (int k = 0; k < 11 && todos; ++k)
            todos = palavras[size_t(i + k)].Texto == grupos[k];
        if (todos)
            inicio = i;
    }
    ASSERT_GE(inicio, 0);
    const PalavraPdf rotulo = AcharPalavra(palavras, QStringLiteral("CHAVE"), 1);
    ASSERT_FALSE(rotulo.Texto.isEmpty());
    // Measured from the caption, so the page margin does not matter: the border is 357 - 354 = 3
    // px, or 2.25 pt, to its left.
    EXPECT_GE(palavras[size_t(inicio)].XMin, rotulo.XMin - 3 * 0.75);
    // The right border is 742 - 357 = 385 px, or 288.75 pt, from the caption. The last group must
    // end before it, which fails if the key keeps the larger font.
    EXPECT_LE(palavras[size_t(inicio + 10)].XMax, rotulo.XMin + (742 - 357) * 0.75);

    // "SÉRIE" of the stub (the page's first) above the frame line found below its top, just left of it
    const PalavraPdf serie = AcharPalavra(palavras, QStringLiteral("SÉRIE"), 1);
    ASSERT_FALSE(serie.Texto.isEmpty());
    const int dpi = 200;
    const double px = dpi / 72.0;
    const QImage pagina = RenderizarPagina(pdf, 1, dpi);
    // Four points left of the word, so the downward scan passes beside its letters and does not
    // take one of them for the line.
    const int x = int((serie.XMin - 4) * px);
    int linha = int(serie.YMin * px);
    while (linha < pagina.height() && qGray(pagina.pixel(x, linha)) >= 200) // a thin line may render grey
        ++linha;
    EXPECT_LE(serie.YMax * px, linha) << "frame line at " << linha / px << " pt, SÉRIE down to " << serie.YMax;
}

// Every amount the note's total adds has its box, so what is printed adds up to the printed total:
// an ST note with FCP on its substitution (vNF = vProd − vDesc + vST + vFCPST + vFrete + vSeg +
// vOutro + vII + vIPI + vIPIDevol, the schema's rule for vNF), a consumer's interstate note with the
// destination's share (EC 87/2015; NT 2015.003), whose boxes show it beside a total it is no part of,
// and a return giving back the IPI its sale charged (vIPIDevol, NT 2016.002, box "V. IPI DEVOL."). The
// boxes as the DANFE's layout sets them: MOC 7.0, Anexo II (Manual de Especificações Técnicas do
// DANFE), with the destination's share of NT 2015.003 and the FCP and returned-IPI boxes of
// NT 2016.002; an import note's import tax (vII, MOC 7.0 W11), box "V. IMP. IMPORTAÇÃO".
TEST(DANFeRetrato, CaixasDoImpostoSomamOTotalDaNota)
{
    // The amounts set alike for every case give 100 - 4 + 5 + 1 + 1 = 103. The ST case adds 7.20 +
    // 2.80 for 113, returned IPI adds 10 for 113, and import tax adds 8 for 111. The destination's
    // share adds nothing, so its total stays 103.
    struct Caso {
        const char* nome;
        const char *vST, *vFCPST, *vICMSUFDest, *vFCPUFDest, *vIPIDevol, *vII, *vNF;
    } casos[] = {{"ST with its FCP", "7.20", "2.80", "0", "0", "0", "0", "113.00"},
                 {"destination's share", "0", "0", "6.00", "2.00", "0", "0", "103.00"},
                 {"IPI returned", "0", "0", "0", "0", "10.00", "0", "113.00"},
                 {"import tax", "0", "0", "0", "0", "0", "8.00", "111.00"}};
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.nome);
        auto n = Documento();
        TICMSTot& t = n->Total.ICMSTot;
        t.vBC = M("100");
        t.vICMS = M("12");
        // The substitution base is filled in only where there is substitution tax, so the other
        // cases do not show a base without its tax.
        t.vBCST = M(k.vST) > Currency() ? M("140") : Currency();
        t.vST = M(k.vST);
        t.vFCPST = M(k.vFCPST);
        t.vICMSUFDest = M(k.vICMSUFDest);
        t.vFCPUFDest = M(k.vFCPUFDest);
        t.vProd = M("100");
        t.vFrete = M("5");
        t.vSeg = M("1");
        t.vDesc = M("4");
        t.vOutro = M("1");
        t.vIPI = Currency();
        t.vIPIDevol = M(k.vIPIDevol);
        t.vII = M(k.vII);
        t.vTotTrib = Currency();
        t.vNF = M(k.vNF);
        TCrvNFeDANFeRL danfe;
        // The form is prepared without printing, because captions and values have to be paired by
        // position, which needs its controls.
        TfrlDANFeRLRetrato form;
        form.fpNFe = n.get();
        form.fpDANFe = &danfe;
        form.RLNFe.Prepare();
        ASSERT_NE(form.rlbImposto, nullptr);
        // each box: its caption and, one pixel to the right and below it, its value
        QMap<QString, Currency> caixas;
        const auto& controles = form.rlbImposto->Controles();
        for (TRLControl* c : controles) {
            auto* rotulo = dynamic_cast<TRLLabel*>(c);
            if (!rotulo || rotulo->Caption.isEmpty() || rotulo->Caption == QStringLiteral("CÁLCULO DO IMPOSTO"))
                continue;
            // Nothing links a value to its caption except the layout, so the band's labels are
            // searched for one that starts a pixel to the right and less than 40 pixels below.
            // Captions in the next row fall outside that window or that column offset.
            for (TRLControl* d : controles)
                if (auto* valor = dynamic_cast<TRLLabel*>(d); valor && valor->Left == rotulo->Left + 1 && valor->Top > rotulo->Top
                                                               && valor->Top < rotulo->Top + 40)
                    caixas.insert(rotulo->Caption, Currency::ParseBR(valor->Caption));
        }
        // Presence is checked first because value() gives a zero amount for a missing key, and the
        // comparisons below would then pass for a box that was never drawn.
        for (const char* caixa : {"VALOR DO FCP SUBST.", "V. ICMS UF DEST.", "V. FCP UF DEST.", "V. IPI DEVOL.", "V. IMP. IMPORTAÇÃO"})
            EXPECT_TRUE(caixas.contains(QString::fromUtf8(caixa))) << caixa;
        EXPECT_EQ(caixas.value(QString::fromUtf8("V. IMP. IMPORTAÇÃO")), M(k.vII));
        EXPECT_EQ(caixas.value(QStringLiteral("V. ICMS UF DEST.")), M(k.vICMSUFDest));
        EXPECT_EQ(caixas.value(QStringLiteral("V. FCP UF DEST.")), M(k.vFCPUFDest));
        const auto c = [&](const char* caixa) { return caixas.value(QString::fromUtf8(caixa)); };
        // The destination's share is left out on purpose: it has boxes of its own but is no part
        // of vNF.
        const Currency soma = c("VALOR TOTAL DOS PRODUTOS") - c("DESCONTO") + c("VALOR DO ICMS SUBST.") + c("VALOR DO FCP SUBST.")
                              + c("VALOR DO FRETE") + c("VALOR DO SEGURO") + c("OUTRAS DESP. ACESS.") + c("VALOR DO IPI")
                              + c("V. IPI DEVOL.") + c("V. IMP. IMPORTAÇÃO");
        EXPECT_EQ(soma, c("VALOR TOTAL DA NOTA"));
        // The sum alone would also agree if the boxes were all zero; comparing the total with the
        // note's own vNF rules that out.
        EXPECT_EQ(c("VALOR TOTAL DA NOTA"), M(k.vNF));
    }
}
