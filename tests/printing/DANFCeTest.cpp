/*
 * Prints consumer notes (NFC-e) to PDF, on the narrow roll and on A4, then reads the file back to
 * check its name, page size, text, word positions and QR code. A note loaded from a sample XML is
 * altered together with the printer's options, exported, and found again through ArquivoPDF, which
 * follows the latest export. A ComLista printer carries a list of notes; a plain one has none,
 * which the roll can do without when handed a note but the A4 export cannot.
 */
#include "CrvNFeDANFCeFortes.h"

#include "CrvDFeException.h"
#include "CrvUtil.h"
#include "pcnAuxiliar.h"
#include "pcnNFe.h"
#include "support/DocumentosFiscais.h"
#include "support/PdfCheck.h"
#include "support/TestEnv.h"
#include "DANFeLigado.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

#include "component/CrvNFe.h"

using namespace caravo::test;

namespace {

// Takes an amount as the XML writes it, with a decimal point: M("0.5") is what the print shows as
// 0,50.
Currency M(const char* t) { return Currency::ParseXml(QString::fromLatin1(t)); }

// The caller owns the note and must keep it alive while a printer uses its pointer. Fixed protocol
// values allow exact text checks, such as 05/03/2024 14:10:00. With cStat 0 the protocol fields
// stay as the file has them, which serves the cases of a note not yet sent.
std::unique_ptr<TNFe> NFCe(int cStat = 100, const char* arquivo = "nfce65_v400_cartao.xml")
{
    auto n = LerDocumentoGolden(QString::fromLatin1(arquivo));
    n->procNFe.cStat = cStat;
    if (cStat > 0) {
        n->procNFe.nProt = QStringLiteral("135240000054321");
        n->procNFe.dhRecbto = ParaTDateTime(QDateTime(QDate(2024, 3, 5), QTime(14, 10, 0)));
    }
    return n;
}

// Reads the code from an image of page 1, skipping codes in other formats. With no QR code it
// returns an empty string rather than failing, so the caller's comparison has to catch that.
QString LerQR(const QString& pdf)
{
    for (const CodigoLido& c : LerCodigos(RenderizarPagina(pdf, 1, 150)))
        if (c.Formato == QLatin1String("QRCode"))
            return c.Texto;
    return {};
}

} // namespace

TEST(DANFCeBobina, CasosDeImpressao)
{
    struct Caso
    {
        const char* nome;
        int cStat;
        std::function<void(TNFe&, TCrvNFeDANFCeFortes&)> preparar;
        QStringList presentes;
        QStringList ausentes;
        // True prints through ImprimirEVENTOPDF instead of the normal export; cases that leave it
        // out get false.
        bool cancelamento = false;
    };
    const Caso casos[] = {
        {"normal", 100, nullptr,
         {QStringLiteral("DOCUMENTO AUXILIAR DA NOTA FISCAL DE CONSUMIDOR ELETRÔNICA"), QStringLiteral("CONSUMIDOR NÃO IDENTIFICADO"),
          QStringLiteral("Cartão de Crédito"), QStringLiteral("Protocolo de Autorização: 135240000054321"),
          QStringLiteral("Data de Autorização 05/03/2024 14:10:00"), QStringLiteral("Troco R$"), QStringLiteral("Caneta esferografica azul"),
          QStringLiteral("Consulte pela Chave de Acesso em"), QStringLiteral("https://www.homologacao.nfce.fazenda.sp.gov.br/consulta")},
         {QStringLiteral("VALOR A PAGAR R$"), QStringLiteral("Descontos R$"), QStringLiteral("NÃO ENVIADA"), QStringLiteral("Via ")}},
        {"com desconto", 100, [](TNFe& n, TCrvNFeDANFCeFortes&) { n.Total.ICMSTot.vDesc = M("1"); },
         {QStringLiteral("Descontos R$ -1,00"), QStringLiteral("VALOR A PAGAR R$")}, {}},
        {"ICMS desonerado como desconto", 100,
         [](TNFe& n, TCrvNFeDANFCeFortes& d) {
             // Exempted ICMS shown as a discount fills the discount line but, unlike vDesc in the
             // case before, must not bring in the line with the amount payable.
             n.Total.ICMSTot.vICMSDeson = M("1");
             d.ExibeICMSDesoneradoComoDesconto = true;
         },
         {QStringLiteral("Descontos R$ -1,00")}, {QStringLiteral("VALOR A PAGAR R$")}},
        {"item com desconto e frete", 100,
         [](TNFe& n, TCrvNFeDANFCeFortes&) {
             // 5,50 is the item's 5,00 less 0,50 plus 1,00. The unwanted 4,50 is what would print
             // if the net value left out the freight.
             n.Det[0].Prod.vDesc = M("0.5");
             n.Det[0].Prod.vFrete = M("1");
         },
         {QStringLiteral("Desconto -0,50"), QStringLiteral("Frete +1,00"), QStringLiteral("Valor Líquido 5,50")},
         {QStringLiteral("Valor Líquido 4,50")}},
        {"nunca enviada", 0, nullptr, {QStringLiteral("NFC-E NÃO ENVIADA PARA SEFAZ"), QStringLiteral("Via Empresa")},
         {QStringLiteral("3524 0311")}},
        {"contingência offline", 0,
         [](TNFe& n, TCrvNFeDANFCeFortes& d) {
             // cStat is 0 as in the case before, but off-line emission changes the result: the
             // access key is printed (3524 0311 is its start) and the note reads as pending, not
             // as unsent.
             n.Ide.tpEmis = teOffLine;
             d.ViaConsumidor = true;
         },
         {QStringLiteral("EMITIDA EM CONTINGÊNCIA"), QStringLiteral("Pendente de Autorização"), QStringLiteral("Via Consumidor"),
          QStringLiteral("3524 0311")},
         {QStringLiteral("Protocolo de Autorização"), QStringLiteral("NÃO ENVIADA")}},
        {"homologação", 100, [](TNFe& n, TCrvNFeDANFCeFortes&) { n.Ide.tpAmb = taHomologacao; },
         {QStringLiteral("EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO"), QStringLiteral("SEM VALOR FISCAL")}, {}},
        {"sem itens impressos", 100, [](TNFe&, TCrvNFeDANFCeFortes& d) { d.ImprimeItens = false; },
         {QStringLiteral("QTD. TOTAL DE ITENS")}, {QStringLiteral("Caneta"), QStringLiteral("Descrição")}},
        {"crédito sem Sistema", 100, [](TNFe&, TCrvNFeDANFCeFortes& d) { d.Sistema.clear(); },
         {QStringLiteral("Caravo - relatórios fiscais")}, {}},
        {"cancelado, via do estabelecimento", 101, nullptr,
         {QStringLiteral("DOCUMENTO CANCELADO"), QStringLiteral("Via Estabelecimento"), QStringLiteral("CONSUMIDOR NÃO IDENTIFICADO")},
         {QStringLiteral("FORMA DE PAGAMENTO")}, true},
        {"cancelado, via do consumidor", 101, [](TNFe&, TCrvNFeDANFCeFortes& d) { d.ViaConsumidor = true; },
         {QStringLiteral("DOCUMENTO CANCELADO"), QStringLiteral("Via Consumidor")}, {}, true},
    };
    for (const Caso& c : casos) {
        auto n = NFCe(c.cStat);
        TCrvNFeDANFCeFortes d;
        // These defaults come before preparar so that a case can override them, as the one that
        // clears Sistema does.
        d.FormularioContinuo = true;
        d.Sistema = QStringLiteral("Caravo - PDV | NFC-e 4.0");
        d.SetPathPDF(NovaPastaTemporaria(QStringLiteral("nfce")));
        if (c.preparar)
            c.preparar(*n, d);
        if (c.cancelamento)
            d.ImprimirEVENTOPDF(n.get());
        else
            d.ImprimirDANFEPDF(n.get());
        const QString pdf = d.ArquivoPDF();
        // The name comes from the digits of the ID, for the cancellation print too. A wrong name
        // ends the whole test, not just this case.
        ASSERT_EQ(QFileInfo(pdf).fileName(), SomenteDigitos(n->infNFe.ID) + QStringLiteral("-nfe.pdf")) << c.nome;
        // 80 mm of paper is 80 * 72 / 25.4 = 226.77 points.
        EXPECT_NEAR(TamanhoPaginaPdf(pdf).width(), 226.8, 0.05) << c.nome;
        // simplified() turns line breaks and runs of spaces into single spaces, so a phrase still
        // matches where the layout wraps it.
        const QString texto = TextoPdf(pdf, 0, true).simplified();
        for (const QString& p : c.presentes)
            EXPECT_TRUE(texto.contains(p)) << c.nome << ": " << p.toStdString() << "\n" << texto.toStdString();
        for (const QString& a : c.ausentes)
            EXPECT_FALSE(texto.contains(a)) << c.nome << ": " << a.toStdString();
    }
}

TEST(DANFCeBobina, QRCodeDoDocumentoELateral)
{
    auto n = NFCe();
    TCrvNFeDANFCeFortes d;
    d.FormularioContinuo = true;
    d.SetPathPDF(NovaPastaTemporaria(QStringLiteral("qr")));
    d.ImprimirDANFEPDF(n.get());
    EXPECT_EQ(LerQR(d.ArquivoPDF()), n->infNFeSupl.qrCode);

    d.ImprimeQRCodeLateral = true;
    d.ImprimirDANFEPDF(n.get());
    EXPECT_EQ(LerQR(d.ArquivoPDF()), n->infNFeSupl.qrCode);
    const QString texto = TextoPdf(d.ArquivoPDF());
    // Catches the consumer block being lost or printed twice when the QR code moves to the side.
    EXPECT_EQ(texto.count(QStringLiteral("CONSUMIDOR NÃO IDENTIFICADO")), 1);

    // the paper width is rounded to whole millimetres
    EXPECT_EQ(TCrvNFeDANFCeFortes::LarguraPapelMm(302), 80);
    EXPECT_EQ(TCrvNFeDANFCeFortes::LarguraPapelMm(300), 79);
    // 300 gives 79 mm, or 223.94 points. With FormularioContinuo off the page height is expected
    // to be 400 mm, or 1133.86 points.
    d.LarguraBobina = 300;
    d.FormularioContinuo = false;
    d.ImprimirDANFEPDF(n.get());
    const QSizeF pagina = TamanhoPaginaPdf(d.ArquivoPDF());
    EXPECT_NEAR(pagina.width(), 79 * 72 / 25.4, 0.05);
    EXPECT_NEAR(pagina.height(), 400 * 72 / 25.4, 0.05);
}

TEST(DANFCeBobina, ListaEFluxo)
{
    auto a = NFCe(), b = NFCe(), c = NFCe();
    // File names come from the ID, so equal IDs would overwrite one another and the count of three
    // below would fail.
    b->infNFe.ID = QStringLiteral("NFe35240311222333000181650010000001241123456781");
    c->infNFe.ID = QStringLiteral("NFe35240311222333000181650010000001251123456782");
    ComLista<TCrvNFeDANFCeFortes> d;
    d.notas = {a.get(), b.get(), c.get()};
    const QString pasta = NovaPastaTemporaria(QStringLiteral("lista"));
    d.SetPathPDF(pasta);
    // A stale index must not shorten the run: the three notes still come out, and the index ends
    // at 0.
    d.FIndexImpressaoIndividual = 2;
    d.ImprimirDANFEPDF();
    EXPECT_EQ(d.FIndexImpressaoIndividual, 0);
    EXPECT_EQ(QDir(pasta).entryList({QStringLiteral("*.pdf")}).size(), 3);

    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    // Leaves 24 bytes in the buffer and the position after them. The export has to start again
    // from the beginning, or the data would not open with %PDF.
    buffer.write("resto de outro documento");
    d.ImprimirDANFEPDF(&buffer, b.get());
    EXPECT_TRUE(buffer.data().startsWith("%PDF"));
    // A single page shows that the note passed in was printed, not the list of three.
    EXPECT_EQ(PaginasPdf(GravarPdfTemporario(buffer.data())), 1);

    TCrvNFeDANFCeFortes sem;
    try {
        // The cast fixes which overload is called. ADD_FAILURE is reached only when nothing is
        // thrown.
        sem.ImprimirDANFEPDF(static_cast<TNFe*>(nullptr));
        ADD_FAILURE();
    } catch (const ECrvNFeException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Componente CrvNFe não atribuído"));
    }
    EXPECT_THROW(sem.ImprimirINUTILIZACAO(a.get()), ECrvNFeException);
}

// The steps share one note and printer, so their order matters: the summary is compared with the
// full text read before it, and the recipient's name is cleared only after that.
TEST(DANFCeA4, CasosDeImpressao)
{
    auto n = NFCe();
    n->Dest.CNPJCPF = QStringLiteral("11144477735");
    n->Dest.xNome = QStringLiteral("Maria Consumidora");
    // Freight has its own line and is not added to the surcharge, which is expected to print as
    // 0,00.
    n->Total.ICMSTot.vFrete = M("2");
    ComLista<TCrvNFeDANFCeFortesA4> d;
    d.notas = {n.get()};
    const QString pasta = NovaPastaTemporaria(QStringLiteral("a4"));
    d.SetPathPDF(pasta);
    d.SetNomeDocumento(QStringLiteral("danfce"));
    d.ImprimirDANFEPDF(n.get());
    EXPECT_EQ(d.ArquivoPDF(), pasta + QStringLiteral("/danfce.pdf"));
    const QString pdf = d.ArquivoPDF();
    // A4 is 210 mm wide: 210 * 72 / 25.4 = 595.28 points.
    EXPECT_NEAR(TamanhoPaginaPdf(pdf).width(), 595.28, 0.01);
    const QString texto = TextoPdf(pdf, 0, true).simplified();
    for (const char* p : {"RECEBEMOS DE Loja Exemplo Ltda", "DEST. / REM.: Maria Consumidora", "Valor Acréscimo : R$ 0,00",
                          "Valor Frete : R$ 2,00", "CNPJ/CPF/ID Estrangeiro -111.444.777-35 Maria Consumidora",
                          "Não permite aproveitamento de crédito de ICMS", "Forma de Pagamento"})
        EXPECT_TRUE(texto.contains(QString::fromUtf8(p))) << p << "\n" << texto.toStdString();
    EXPECT_FALSE(texto.contains(QStringLiteral("Valor Desconto")));
    EXPECT_EQ(LerQR(pdf), n->infNFeSupl.qrCode) << "the document's own QR code";

    // summary prints like the full form
    d.ImprimirDANFEResumidoPDF(n.get());
    // Clock times are cut from both texts because the two prints can fall in different seconds.
    EXPECT_EQ(TextoPdf(d.ArquivoPDF(), 0, true).simplified().remove(QRegularExpression(QStringLiteral("\\d\\d:\\d\\d:\\d\\d"))),
              texto.simplified().remove(QRegularExpression(QStringLiteral("\\d\\d:\\d\\d:\\d\\d"))));

    // no recipient name: no stub
    n->Dest.xNome.clear();
    d.ImprimirDANFEPDF(n.get());
    EXPECT_FALSE(TextoPdf(d.ArquivoPDF()).contains(QStringLiteral("RECEBEMOS")));

    // file form without a fiscal component
    TCrvNFeDANFCeFortesA4 sem;
    // A valid note is not enough here: the A4 export throws the same message that the roll gives
    // for a null note.
    try {
        sem.ImprimirDANFEPDF(n.get());
        ADD_FAILURE();
    } catch (const ECrvNFeException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Componente CrvNFe não atribuído"));
    }
}

TEST(DANFCeA4, TributosEPaginas)
{
    auto n = NFCe();
    n->Dest.xNome = QStringLiteral("Maria Consumidora");
    // A copy, so the model does not depend on Det while Det grows. The loop adds 59 items, making
    // 60, enough to need a second page.
    const TDetCollectionItem modelo = n->Det[0];
    for (int i = 1; i < 60; ++i)
        n->Det.New() = modelo;
    ComLista<TCrvNFeDANFCeFortesA4> d;
    d.notas = {n.get()};
    d.SetPathPDF(NovaPastaTemporaria(QStringLiteral("trib")));
    d.vTribFed = M("1.10");
    d.vTribEst = M("0.90");
    d.ImprimirDANFEPDF(n.get());
    const QString pdf = d.ArquivoPDF();
    // Page 2 is read below, so the test stops if there is none. The receipt stub belongs on the
    // first page alone.
    ASSERT_GE(PaginasPdf(pdf), 2);
    EXPECT_TRUE(TextoPdf(pdf, 1).contains(QStringLiteral("RECEBEMOS")));
    EXPECT_FALSE(TextoPdf(pdf, 2).contains(QStringLiteral("RECEBEMOS")));
    EXPECT_TRUE(TextoPdf(pdf).simplified().contains(QStringLiteral("Tributos aproxidamente R$: 1,10 Federal e 0,90 Estadual")));

    // The split form also prints the municipal line at 0,00, although no municipal value is set
    // here.
    d.ImprimeTributos = trbSeparadamente;
    d.ImprimirDANFEPDF(n.get());
    const QString sep = TextoPdf(d.ArquivoPDF(), 0, true).simplified();
    for (const char* p : {"Você pagou aproximadamente :", "Tributos Federais : R$ 1,10", "Tributos Estaduais : R$ 0,90",
                          "Tributos Municipais : R$ 0,00", "pelos produtos :"})
        EXPECT_TRUE(sep.contains(QString::fromUtf8(p))) << p;

    d.ImprimeTributos = trbNormal;
    // With both values at zero, normal mode drops the sentence instead of printing 0,00.
    d.vTribFed = d.vTribEst = Currency();
    d.ImprimirDANFEPDF(n.get());
    EXPECT_FALSE(TextoPdf(d.ArquivoPDF()).contains(QStringLiteral("Tributos aproxidamente")));
}

// ArquivoPDF names the file written: "<key>-cancelado-nfe.pdf" for a cancelled document, or the
// document name with its extension made ".pdf", on both the full and the summary export.
TEST(DANFCeA4, ArquivoPDFNomeiaOArquivoGravado)
{
    auto n = NFCe();
    ComLista<TCrvNFeDANFCeFortesA4> d;
    d.notas = {n.get()};
    const QString pasta = NovaPastaTemporaria(QStringLiteral("a4nome"));
    d.SetPathPDF(pasta);
    const QString chave = SomenteDigitos(n->infNFe.ID);
    struct Caso { const char* nome; bool cancelada; QString documento; QString arquivo; };
    // The last case is cancelled as well, which shows that a document name wins over the cancelled
    // suffix. It stands last because the loop sets non-empty names and does not reset them.
    const Caso casos[] = {
        {"normal", false, QString(), chave + QStringLiteral("-nfe.pdf")},
        {"cancelada", true, QString(), chave + QStringLiteral("-cancelado-nfe.pdf")},
        {"nome do documento", true, QStringLiteral("nota.xml"), QStringLiteral("nota.pdf")},
    };
    for (const Caso& c : casos) {
        for (bool resumido : {false, true}) {
            // Removes the folder itself too, so the export has to create it again and a file from
            // the previous print cannot satisfy the checks.
            QDir(pasta).removeRecursively();
            if (!c.documento.isEmpty())
                d.SetNomeDocumento(c.documento);
            d.Cancelada = c.cancelada;
            resumido ? d.ImprimirDANFEResumidoPDF(n.get()) : d.ImprimirDANFEPDF(n.get());
            EXPECT_EQ(d.ArquivoPDF(), pasta + QLatin1Char('/') + c.arquivo) << c.nome << " " << resumido;
            EXPECT_TRUE(QFileInfo::exists(d.ArquivoPDF())) << c.nome << " " << resumido;
            EXPECT_EQ(QDir(pasta).entryList(QDir::Files), QStringList{c.arquivo}) << c.nome << " " << resumido;
        }
    }
}

// The item table's heading and rows: no column prints over its neighbour, with and without the
// item discount and surcharge columns.
TEST(DANFCeA4, ColunasDosItensLadoALado)
{
    auto n = NFCe();
    n->Det[0].Prod.vFrete = M("12.34");
    n->Det[0].Prod.vDesc = M("1.50");
    ComLista<TCrvNFeDANFCeFortesA4> d;
    d.notas = {n.get()};
    d.SetPathPDF(NovaPastaTemporaria(QStringLiteral("colunas")));
    for (bool descAcresc : {true, false}) {
        d.ImprimeDescAcrescItem = descAcresc;
        d.ImprimirDANFEPDF(n.get());
        const auto palavras = PalavrasPdf(d.ArquivoPDF());
        // the heading's line and the first item's line, by a word each must hold
        for (const QString& ancora : {QStringLiteral("Produto"), n->Det[0].Prod.cProd}) {
            // The anchor word marks the row by its height on the page; without it there is no row
            // to check.
            const PalavraPdf a = AcharPalavra(palavras, ancora, 1);
            ASSERT_FALSE(a.Texto.isEmpty()) << ancora.toStdString();
            std::vector<PalavraPdf> linha;
            // Words whose tops lie less than 2 units from the anchor's count as the same row.
            for (const PalavraPdf& p : palavras)
                if (p.Pagina == 1 && std::abs(p.YMin - a.YMin) < 2)
                    linha.push_back(p);
            std::sort(linha.begin(), linha.end(), [](const PalavraPdf& x, const PalavraPdf& y) { return x.XMin < y.XMin; });
            QStringList textos;
            for (const PalavraPdf& p : linha)
                textos << p.Texto;
            // Half a unit of overlap is tolerated: after a word ending at 100, a start at 99.6
            // passes and 99.4 fails. This relies on the left-to-right sort above.
            for (size_t i = 1; i < linha.size(); ++i)
                EXPECT_LE(linha[i - 1].XMax, linha[i].XMin + 0.5)
                    << linha[i - 1].Texto.toStdString() << " runs over " << linha[i].Texto.toStdString() << " in \""
                    << textos.join(QLatin1Char(' ')).toStdString() << "\" (discount columns " << descAcresc << ")";
            // The heading row is checked for the column's title and the item row for its amount;
            // both must be there exactly when the option is on.
            if (ancora == QLatin1String("Produto"))
                EXPECT_EQ(textos.contains(QStringLiteral("Acrésc/Frete")), descAcresc);
            else
                EXPECT_EQ(textos.contains(QStringLiteral("12,34")), descAcresc) << textos.join(QLatin1Char(' ')).toStdString();
        }
    }
}
