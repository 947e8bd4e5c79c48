/*
 * Builds a sample report, prints it by several routes and reads the result back. Amostra makes the
 * report; Gravar sends it through the PDF filter, while other tests go through a buffer, the print
 * hooks or the real preview. The PDF readers then give back text, word positions, metadata and
 * decoded symbols to compare with numbers worked out from the band sizes. Hooks, copies and the
 * selected filter are shared by the whole process, so a test that changes the hooks or the copies
 * puts them back. Two last tests check font mapping and line breaking without printing.
 */
#include <atomic>
#include "RLPDFFilter.h"
#include "RLReport.h"

#include "support/Condutor.h"
#include "support/PdfCheck.h"
#include "support/TestEnv.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QFileDialog>
#include <QFontInfo>
#include <QPrintPreviewDialog>
#include <QToolButton>
#include <gtest/gtest.h>
#include <thread>

using namespace caravo::test;

namespace {

// These 44 digits are printed as bars and are also part of kQr, so a decoded symbol is recognised
// by its format and whole text together.
const QString kChave = QStringLiteral("35240112345678000195550010000001231000001230");
// The accented ending makes the QR check cover text outside ASCII as well.
const QString kQr = QStringLiteral("https://www.exemplo.gov.br/nfce/qrcode?p=%1|2|1|1|ção").arg(kChave);
// The last word is a marker found nowhere else in the sample, which lets a test locate the memo's
// last line.
const QString kMemo = QStringLiteral(
    "Informações complementares que não cabem numa linha só e precisam quebrar em várias, "
    "como acontece com observações longas do contribuinte no documento FIMMEMO");

// Title with a rotated caption, a growing memo and both codes; header with "fl. n/m"; a
// sub-detail of `linhas` rows; a footer on every page.
std::unique_ptr<TRLReport> Amostra(int linhas, const QString& cabecalho = QStringLiteral("CABEÇALHO"))
{
    auto r = std::make_unique<TRLReport>();
    r->PageSetup.A4();
    r->Margins = {10, 10, 10, 10};

    auto* titulo = new TRLBand(r.get(), btTitle);
    // Measures are 96-dpi pixels. The memo grows inside these 200, so the band itself keeps its
    // height, and the page sums in the tests count on that.
    titulo->Height = 200;
    auto* girado = new TRLAngleLabel(titulo);
    girado->SetBounds(0, 0, 20, 190);
    girado->Caption = QStringLiteral("DESTINATÁRIO");
    girado->Alignment = taCenter;
    auto* memo = new TRLMemo(titulo);
    // One line high and 160 wide, so kMemo can only fit by wrapping and growing downwards.
    memo->SetBounds(30, 0, 160, 20);
    memo->SetLines(kMemo);
    auto* barras = new TRLBarcode(titulo);
    barras->SetBounds(220, 0, 350, 50);
    barras->Caption = kChave;
    auto* qr = new TRLBarcode(titulo);
    qr->BarcodeType = bcQRCode;
    qr->SetBounds(600, 0, 120, 120);
    qr->Caption = kQr;

    auto* topo = new TRLBand(r.get(), btHeader);
    topo->Height = 30;
    auto* rotulo = new TRLLabel(topo);
    rotulo->SetBounds(0, 5, 300, 20);
    rotulo->Caption = cabecalho;
    auto* folha = new TRLSystemInfo(topo);
    folha->SetBounds(600, 5, 100, 20);
    folha->Info = itPagePreview;
    // The text goes before the page number and total, giving "fl. 1/3" on the first of three
    // pages.
    folha->Text = QStringLiteral("fl. ");
    folha->AutoSize = true;

    auto* sub = new TRLSubDetail(r.get());
    sub->RecordCount = linhas;
    auto* detalhe = new TRLBand(sub, btDetail);
    detalhe->Height = 20;
    auto* linha = new TRLLabel(detalhe);
    linha->SetBounds(0, 2, 300, 16);
    // RecNo counts from zero, hence the + 1: the rows read Linha1 up to Linha followed by the row
    // count. The lambda holds plain pointers to parts of the report, so it is valid only as long
    // as the report is.
    detalhe->BandBeforePrint = [sub, linha](TRLBand&, bool&) { linha->Caption = QStringLiteral("Linha%1").arg(sub->RecNo + 1); };

    auto* rodape = new TRLBand(r.get(), btFooter);
    rodape->Height = 30;
    auto* fim = new TRLLabel(rodape);
    fim->SetBounds(0, 5, 300, 20);
    fim->Caption = QStringLiteral("RODAPÉ");
    return r;
}

QString Gravar(TRLReport& r, TRLDocumentInfo info = {})
{
    TRLPDFFilter filtro;
    filtro.DocumentInfo = info;
    // A new temporary folder for each call keeps the fixed file name from clashing between tests.
    filtro.FileName = NovaPastaTemporaria(QStringLiteral("rl")) + QStringLiteral("/amostra.pdf");
    filtro.FilterPages(r);
    return filtro.FileName;
}

} // namespace

TEST(Relatorio, TresPaginasComNumeracaoTextosGiradosMemoECodigos)
{
    // A4 less both margins leaves 277 mm, about 1047 pixels. Page 1 loses 260 to title, header and
    // footer and holds 39 rows; page 2 loses 60 and holds 49; the last 12 rows make page 3.
    auto r = Amostra(100);
    TRLDocumentInfo info;
    info.Title = QStringLiteral("DANFE - Nota fiscal nº 000.000.123");
    info.Creator = QStringLiteral("Caravo");
    info.Keywords = QStringLiteral("Número:000.000.123; Destinatário: JOSÉ & FILHOS");
    const QString pdf = Gravar(*r, info);

    ASSERT_EQ(PaginasPdf(pdf), 3);
    for (int p = 1; p <= 3; ++p) {
        const QString texto = TextoPdf(pdf, p);
        EXPECT_TRUE(texto.contains(QStringLiteral("fl. %1/3").arg(p))) << "page " << p;
        EXPECT_TRUE(texto.contains(QStringLiteral("CABEÇALHO"))) << "page " << p;
        EXPECT_TRUE(texto.contains(QStringLiteral("RODAPÉ"))) << "page " << p;
        EXPECT_EQ(texto.contains(QStringLiteral("DESTINATÁRIO")), p == 1) << "title on the first page only";
    }
    const QString tudo = TextoPdf(pdf);
    // The line break in the search text ends the number; without it Linha10 would also satisfy the
    // search for Linha1.
    EXPECT_TRUE(tudo.contains(QStringLiteral("Linha1\n")));
    EXPECT_TRUE(tudo.contains(QStringLiteral("Linha100\n")));

    // The memo wrapped into several lines and pushed the rows below it.
    const auto palavras = PalavrasPdf(pdf);
    const PalavraPdf primeira = AcharPalavra(palavras, QStringLiteral("Informações"), 1);
    const PalavraPdf ultima = AcharPalavra(palavras, QStringLiteral("FIMMEMO"), 1);
    const PalavraPdf linha1 = AcharPalavra(palavras, QStringLiteral("Linha1"), 1);
    ASSERT_FALSE(ultima.Texto.isEmpty());
    // Y grows down the page, in points. More than 30 points between the first and last word means
    // several lines, not just one wrap.
    EXPECT_GT(ultima.YMin, primeira.YMax + 30);
    EXPECT_GT(linha1.YMin, ultima.YMax);
    // Footer at the foot of the page: 297 mm less the 10 mm margin and the band.
    const PalavraPdf rodape = AcharPalavra(palavras, QStringLiteral("RODAPÉ"), 2);
    // In points: 287 mm is 813.5, less 22.5 for the band, plus 3.75 for the label's offset inside
    // it, about 794.8. The tolerance of 4 covers the gap between the label's top and the word's
    // box.
    EXPECT_NEAR(rodape.YMin, (297 - 10) * 72 / 25.4 - 30 * 0.75 + 5 * 0.75, 4);

    const auto info2 = InfoPdf(pdf);
    EXPECT_EQ(info2.value(QStringLiteral("Title")), info.Title);
    EXPECT_EQ(info2.value(QStringLiteral("Creator")), QStringLiteral("Caravo"));
    // The ampersand given in the keywords must come out escaped, because the metadata is XML.
    EXPECT_TRUE(MetadadosPdf(pdf).contains(QStringLiteral("Número:000.000.123; Destinatário: JOSÉ &amp; FILHOS")));
    EXPECT_NEAR(TamanhoPaginaPdf(pdf).width(), 595.28, 0.01);
    EXPECT_NEAR(TamanhoPaginaPdf(pdf).height(), 841.89, 0.01);

    // The page is turned into an image and decoded, so this checks that the symbols can be read,
    // not merely that something was drawn.
    std::vector<CodigoLido> codigos = LerCodigos(RenderizarPagina(pdf, 1, 150));
    bool barras = false, qr = false;
    for (const auto& c : codigos) {
        barras = barras || (c.Formato == QLatin1String("Code128") && c.Texto == kChave);
        qr = qr || (c.Formato == QLatin1String("QRCode") && c.Texto == kQr);
    }
    EXPECT_TRUE(barras);
    EXPECT_TRUE(qr);
}

TEST(Relatorio, BobinaTemLarguraDoPapelEAlturaDoConteudo)
{
    auto r = Amostra(40);
    r->PageSetup.PaperWidth = 80;
    r->PageSetup.UnlimitedHeight = true;
    // With no margins the page height is exactly the sum of the bands: 1060 pixels, or 795 points.
    r->Margins = {0, 0, 0, 0};
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // This uses the overload that writes to a device, where Gravar goes through a file name.
    TRLPDFFilter().FilterPages(*r, buffer);
    const QString pdf = GravarPdfTemporario(buffer.data());
    ASSERT_EQ(PaginasPdf(pdf), 1);
    const QSizeF tamanho = TamanhoPaginaPdf(pdf);
    // 80 mm times 72 / 25.4 is 226.77 points.
    EXPECT_NEAR(tamanho.width(), 226.8, 0.05);
    // title 200 (grown by the memo), header 30, 40 rows of 20, footer 30, in 96-dpi pixels
    EXPECT_NEAR(tamanho.height(), (200 + 30 + 800 + 30) * 0.75, 0.5);
    EXPECT_TRUE(TextoPdf(pdf).contains(QStringLiteral("Linha40")));
}

TEST(Relatorio, EncadeadosNumaSoImpressaoCadaUmDesdeAPaginaUm)
{
    auto a = Amostra(60, QStringLiteral("PRIMEIRO"));
    auto b = Amostra(60, QStringLiteral("SEGUNDO"));
    // Only a plain pointer to the second report is passed, so b has to live until the printing is
    // over.
    a->Encadear(b.get());
    a->PrintDialog = true;
    // The printer settings are global; the value goes back to 1 below so that later tests do not
    // print three copies.
    RLPrinter().Copies = 3;

    const QString saida = NovaPastaTemporaria(QStringLiteral("imp")) + QStringLiteral("/job.pdf");
    int copias = 0, paginas = 0, trabalhos = 0;
    bool aceitar = false;
    // The hooks capture locals by reference and must be removed before this test returns.
    GanchosRelatorio().CriarImpressora = [&](const TRLPrinterSettings&) {
        auto p = std::make_unique<QPrinter>();
        p->setOutputFormat(QPrinter::PdfFormat);
        p->setOutputFileName(saida);
        return p;
    };
    // The answer is read when the dialog would open, so the same hook cancels the first print and
    // accepts the second.
    GanchosRelatorio().DialogoImpressao = [&](QPrinter&) { return aceitar; };
    GanchosRelatorio().ImpressaoEnviada = [&](QPrinter& p, int n) {
        copias = p.copyCount();
        paginas = n;
        ++trabalhos;
    };

    a->Print(); // the dialog is cancelled: nothing goes out
    EXPECT_EQ(trabalhos, 0);
    EXPECT_FALSE(QFile::exists(saida));

    aceitar = true;
    a->Print();
    // Restored ahead of the assertions, since a failing ASSERT returns at once and would leave
    // hooks pointing at dead locals.
    RestaurarGanchosRelatorio();
    RLPrinter().Copies = 1;

    EXPECT_EQ(trabalhos, 1);
    EXPECT_EQ(copias, 3);
    // Each report needs two pages for 60 rows (39 and 21). The three copies are a printer setting
    // and do not multiply the pages.
    ASSERT_EQ(paginas, 4);
    ASSERT_EQ(PaginasPdf(saida), 4);
    const QStringList esperado{QStringLiteral("PRIMEIRO fl. 1/2"), QStringLiteral("PRIMEIRO fl. 2/2"),
                               QStringLiteral("SEGUNDO fl. 1/2"), QStringLiteral("SEGUNDO fl. 2/2")};
    for (int p = 1; p <= 4; ++p) {
        const QString texto = TextoPdf(saida, p).simplified();
        // Splits into header, "fl." and number. The header is sought on its own because other text
        // may come between it and the page number.
        const QStringList partes = esperado[p - 1].split(QLatin1Char(' '));
        EXPECT_TRUE(texto.contains(partes[0]) && texto.contains(partes[1] + QLatin1Char(' ') + partes[2]))
            << "page " << p << ": " << texto.left(80).toStdString();
    }
}

TEST(Relatorio, PreviewRecebeAsPaginasPreparadas)
{
    auto r = Amostra(5);
    // Starts at -1 so that a hook never called differs from one given no pages.
    int recebidas = -1;
    GanchosRelatorio().Previsualizar = [&](TRLReport&, const std::vector<TRLPagina>& p) { recebidas = int(p.size()); };
    r->PreviewModal();
    RestaurarGanchosRelatorio();
    EXPECT_EQ(recebidas, 1);
}

// "Salvar" in the real preview of a report that chose no PDF filter (most lists do not): the
// file dialog offers a PDF and the file holds the pages shown.
TEST(Relatorio, SalvarDaPreviaSemFiltroGravaPdf)
{
    auto r = Amostra(3);
    r->Title = QStringLiteral("Lista de Teste");
    DefinirFiltroSelecionado(nullptr);
    // No extension here: the test expects the saved file to have gained ".pdf".
    const QString arquivo = NovaPastaTemporaria(QStringLiteral("rl")) + QStringLiteral("/lista");
    Condutor c;
    RoteiroDialogos dialogos;
    QString filtroOferecido, falha;
    std::atomic<bool> terminou = false;
    // PreviewModal blocks this thread until the preview closes, so a second thread plays the user.
    // It reaches the widgets through the Condutor, as Qt widgets belong to the GUI thread.
    std::thread pessoa([&] {
        try {
            auto* previa = c.Janela<QPrintPreviewDialog>();
            QToolButton* salvar = c.Ler([previa] {
                for (QToolButton* b : previa->findChildren<QToolButton*>())
                    if (b->defaultAction() && b->defaultAction()->text() == QLatin1String("Salvar"))
                        return b;
                return static_cast<QToolButton*>(nullptr);
            });
            if (!salvar)
                throw FalhaRoteiro("prévia sem \"Salvar\"");
            c.Clicar(salvar);
            auto* dialogo = c.Janela<QFileDialog>();
            filtroOferecido = c.Ler([dialogo] { return dialogo->selectedNameFilter(); });
            c.EscolherArquivo(arquivo);
            c.Fazer([previa] { previa->reject(); });
        } catch (const std::exception& e) {
            // The failure is kept as text and asserted after the join, because an ASSERT inside
            // the lambda would leave only the lambda.
            falha = QString::fromUtf8(e.what());
            c.Fazer([] { // whatever is still open, so the preview's loop ends
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible())
                        d->reject();
            });
        }
        terminou = true;
    });
    r->PreviewModal();
    // the road's last touch may still wait for the loop that just ended
    while (!terminou)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // After the join, falha and filtroOferecido can be read here without a lock.
    pessoa.join();
    ASSERT_TRUE(falha.isEmpty()) << falha.toStdString();
    EXPECT_TRUE(filtroOferecido.contains(QLatin1String("*.pdf"))) << filtroOferecido.toStdString();
    ASSERT_TRUE(QFile::exists(arquivo + QStringLiteral(".pdf")));
    EXPECT_TRUE(SoDoDono(arquivo + QStringLiteral(".pdf")));
    const QString texto = TextoPdf(arquivo + QStringLiteral(".pdf"));
    for (const char* trecho : {"CABEÇALHO", "Linha3", "RODAPÉ"})
        EXPECT_TRUE(texto.contains(QString::fromUtf8(trecho))) << trecho << "\n" << texto.toStdString();
}

TEST(Relatorio, FontesMapeadasParaAsInstaladas)
{
    struct Caso
    {
        const char* nome;
        const char* familia;
        bool fixa;
    };
    const Caso casos[] = {{"Arial", "Liberation Sans", false},
                          {"Times New Roman", "Liberation Serif", false},
                          {"Courier New", "Liberation Mono", true},
                          {"Lucida Console", "Liberation Mono", true}};
    for (const Caso& c : casos) {
        TRLFont f;
        f.Name = QString::fromLatin1(c.nome);
        // QFontInfo tells the font really in use, while QFont would repeat the name requested, so
        // the Liberation families must be installed for this to pass.
        const QFontInfo info(f.ToQFont());
        EXPECT_EQ(info.family(), QString::fromLatin1(c.familia)) << c.nome;
        EXPECT_EQ(info.fixedPitch(), c.fixa) << c.nome;
    }
}

TEST(Relatorio, QuebraDeTextoPorPalavraEPorCaractere)
{
    TRLFont mono;
    mono.Name = QStringLiteral("Courier New");
    mono.Size = 10;
    // In a fixed-pitch font one letter's width serves for all, so the cases can state their widths
    // in columns.
    const double caractere = LarguraTextoRelatorio(QStringLiteral("M"), mono);
    struct Caso
    {
        QString texto;
        int colunas;
        QStringList linhas;
    };
    // The third case, 4 columns wide, mixes both rules: "ab" stands alone, the long word is cut
    // into "abcd" and "efgh", and its remainder "ij" shares a line with "c". CR LF counts as one
    // break, and empty text still gives one empty line.
    const Caso casos[] = {
        {QStringLiteral("abc def ghi"), 7, {QStringLiteral("abc def"), QStringLiteral("ghi")}},
        {QStringLiteral("abcdefghijkl"), 5, {QStringLiteral("abcde"), QStringLiteral("fghij"), QStringLiteral("kl")}},
        {QStringLiteral("ab abcdefghij c"), 4, {QStringLiteral("ab"), QStringLiteral("abcd"), QStringLiteral("efgh"), QStringLiteral("ij c")}},
        {QStringLiteral("um\r\ndois"), 20, {QStringLiteral("um"), QStringLiteral("dois")}},
        {QString(), 5, {QString()}},
    };
    // The extra half unit lets a line that fits exactly, such as "abc def" in 7 columns, survive
    // rounding.
    for (const Caso& c : casos)
        EXPECT_EQ(QuebrarTextoRelatorio(c.texto, mono, c.colunas * caractere + 0.5), c.linhas) << c.texto.toStdString();
}
