/*
 * Prints sale, event, voiding and free-text receipts through a TCrvPosPrinter whose port is a
 * temporary file, then compares what landed in that file. The base fixture keeps tag translation
 * off, so layouts are checked as tagged text; one test turns it on and decodes the Epson bytes
 * instead. Printer, receipt component and document stay the same through a test, so a setting
 * changed for one print also holds for the next. Texto() deletes the file it reads, so a print can
 * be fetched that way once. Later fixtures feed the receipt with test-made events or with a full
 * fiscal component.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

#include "CrvNFeDANFeESCPOS.h"
#include "CrvDFeException.h"
#include "TextCodec.h"
#include "pcnNFe.h"
#include "posprinter/CrvPosPrinter.h"
#include "support/DocumentosFiscais.h"
#include "support/EscPosDecoder.h"
#include "support/TestEnv.h"
#include "support/ComponenteNFeTeste.h"
#include "support/GTestQt.h"
#include "messages/pcnRetEnvEventoNFe.h"

using caravo::test::EscPosDecoder;
using caravo::test::LerDocumentoGolden;

namespace {

// A file that cannot be opened gives the same empty array as an empty file;
// ErrorsLeaveNothingBehind asks QFile::exists to tell them apart.
QByteArray LerArquivo(const QString& nome)
{
    QFile f(nome);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A receipt printer as the sale screen sets it, on a file port; with TraduzirTags off the file
// holds the tagged text itself.
class DANFCeESCPOS : public ::testing::Test
{
protected:
    void SetUp() override
    {
        arquivo = caravo::test::NovaPastaTemporaria() + QStringLiteral("/nfce.prn");
        p.SetModelo(ppEscPosEpson);
        p.SetPorta(arquivo);
        // The base of the widths expected below: with 48 normal columns a condensed line has 64,
        // and a line that is condensed and expanded has 32.
        p.ColunasFonteNormal = 48;
        p.EspacoEntreLinhas = 0;
        p.LinhasBuffer = 0;
        p.LinhasEntreCupons = 7;
        p.ControlePorta = true;
        p.CortaPapel = true;
        // Must agree with the DeWin1252 call in Texto(), or accented words such as NÃO would not
        // compare equal.
        p.PaginaDeCodigo = pc1252;
        p.ConfigQRCode.SetTipo(2);
        p.ConfigQRCode.SetLarguraModulo(4);
        p.ConfigQRCode.SetErrorLevel(0);
        p.SetTraduzirTags(false);
        d.PosPrinter = &p;
        d.ImprimeTributos = trbSeparadamente;
        d.Sistema = QStringLiteral("Caravo - PDV | NFC-e");
        // The expected texts rest on this sale: its first item is 2 UN at 2,50, which gives 5,00,
        // and its consumer is not identified.
        nfe = LerDocumentoGolden(QStringLiteral("nfce65_v400_cartao.xml"));
    }
    // The text of one print, and its lines.
    QString Texto()
    {
        QString t = DeWin1252(LerArquivo(arquivo));
        // Removed so that a later print which writes nothing cannot be matched against the text of
        // an earlier one.
        QFile::remove(arquivo);
        return t.mid(t.indexOf(QLatin1Char('<'))); // without the initialise prefix of the port
    }
    // A text that ends in a line break yields an empty last entry, so a check that the last line
    // is the cut tag also proves that nothing follows it, not even a break.
    QStringList Linhas() { return Texto().split(QLatin1Char('\n')); }

    QString arquivo;
    // Declared before d, which points to it, and therefore destroyed after d.
    TCrvPosPrinter p;
    TCrvNFeDANFeESCPOS d;
    std::unique_ptr<TNFe> nfe;
};

// Builds expected lines with the component's own Justificar. The layout tests thus check the
// fields and the width, while the padding itself is pinned by the literal strings of
// WrapAndJustify.
QString J(const QString& t, int n) { return TCrvNFeDANFeESCPOS::Justificar(t, n); }

// Each bar is a gap that shares the free columns: a, b and c in 10 columns leave 7 blanks, split 3
// and 4, and in 9 columns they leave 6, split 3 and 3. Text without a bar is padded on the right,
// and text that does not fit is cut at the width.
TEST(TextoRecibo, WrapAndJustify)
{
    EXPECT_EQ(J(QStringLiteral("a|b|c"), 10), QStringLiteral("a   b    c")); // the rightmost gap takes the odd blank
    EXPECT_EQ(J(QStringLiteral("a|b|c"), 9), QStringLiteral("a   b   c"));
    EXPECT_EQ(J(QStringLiteral("ab|c|d"), 10), QStringLiteral("ab   c   d"));
    EXPECT_EQ(J(QStringLiteral("Total|1,00"), 12), QStringLiteral("Total   1,00"));
    EXPECT_EQ(J(QStringLiteral("sem barra"), 12), QStringLiteral("sem barra   "));
    EXPECT_EQ(J(QStringLiteral("muito comprido|x"), 6), QStringLiteral("muito "));
    // A line may fill the width exactly, as the 7 characters of "um dois" do. A word longer than
    // the width is cut into pieces, the blanks at a break are dropped, and a carriage return with
    // line feed counts as one break.
    EXPECT_EQ(TCrvNFeDANFeESCPOS::QuebrarLinhas(QStringLiteral("um dois tres"), 7), QStringLiteral("um dois\ntres"));
    EXPECT_EQ(TCrvNFeDANFeESCPOS::QuebrarLinhas(QStringLiteral("abcdefghij"), 4), QStringLiteral("abcd\nefgh\nij"));
    EXPECT_EQ(TCrvNFeDANFeESCPOS::QuebrarLinhas(QStringLiteral("ab  cd\r\nef"), 3), QStringLiteral("ab\ncd\nef"));
}

// The quantity line adds up to 64. Quantity 15, a blank, unit 6, a blank, "X " and price 13 take
// 38 columns and leave 26 for the total. The 31 blanks in the literal are the 9 that pad "2,50" to
// 13 plus the 22 that push "5,00" to the margin.
TEST_F(DANFCeESCPOS, Width64Layout)
{
    d.ImprimirDANFE(nfe.get());
    const QStringList l = Linhas();
    EXPECT_EQ(l.first(), QStringLiteral("</zera></ce></lf></logo>"));
    // quantity in 15 columns, unit in 6, unit price in 13, the total at the margin
    EXPECT_TRUE(l.contains(QStringLiteral("</ae><c>2               UN     X 2,50") + QString(31, QLatin1Char(' ')) + QStringLiteral("5,00")));
    // Expanded characters take two columns each, so the line is justified over 32, half of the
    // condensed 64.
    EXPECT_TRUE(l.contains(QStringLiteral("</ae><c><e>") + J(QStringLiteral("Valor total R$|5,00"), 32) + QStringLiteral("</e>")));
    // Without discount or freight the total is already the amount to pay, so the second line is
    // left out; AdjustmentsAndItemLines covers the case where it appears.
    EXPECT_TRUE(l.filter(QStringLiteral("Valor a Pagar")).isEmpty());
    EXPECT_TRUE(l.contains(QStringLiteral("<c>") + J(QStringLiteral("Troco R$|5,00"), 64)));
    EXPECT_TRUE(l.contains(QStringLiteral("<c>CONSUMIDOR NÃO IDENTIFICADO")));
    EXPECT_TRUE(l.contains(QStringLiteral("</ce><c>3524 0311 2223 3300 0181 6500 1000 0001 2311 2345 6780")));
    EXPECT_EQ(l.filter(QStringLiteral("<qrcode>") + nfe->infNFeSupl.qrCode + QStringLiteral("</qrcode>")).size(), 1);
    EXPECT_EQ(l.last(), QStringLiteral("</corte>"));
}

// Without condensed type the lines are justified over the normal 42 columns and the fixed item
// columns are not used. The item fields "2", "UN X 2,50" and "5,00" take 14 characters, so each of
// the two gaps gets 14 blanks.
TEST_F(DANFCeESCPOS, Width42WithoutCondensed)
{
    d.SuportaCondensado = false;
    p.ColunasFonteNormal = 42;
    d.ImprimirDANFE(nfe.get());
    const QString t = Texto();
    EXPECT_FALSE(t.contains(QStringLiteral("<c>")));
    EXPECT_FALSE(t.contains(QStringLiteral("<e>")));
    EXPECT_TRUE(t.contains(QStringLiteral("\n</ae>") + J(QStringLiteral("Valor total R$|5,00"), 42) + QLatin1Char('\n')));
    EXPECT_TRUE(t.contains(QStringLiteral("\n</ae>") + J(QStringLiteral("2|UN X 2,50|5,00"), 42) + QLatin1Char('\n')));
}

TEST_F(DANFCeESCPOS, AdjustmentsAndItemLines)
{
    TProd& prod = nfe->Det[0].Prod;
    prod.vDesc = Currency::ParseBR(QStringLiteral("0,50"));
    prod.vFrete = Currency::ParseBR(QStringLiteral("1,00"));
    nfe->Total.ICMSTot.vDesc = prod.vDesc;
    nfe->Total.ICMSTot.vFrete = prod.vFrete;
    // Set by hand to agree with the item: 5,00 - 0,50 + 1,00 = 5,50.
    nfe->Total.ICMSTot.vNF = Currency::ParseBR(QStringLiteral("5,50"));
    d.ImprimirDANFE(nfe.get());
    const QStringList l = Linhas();
    // An adjustment amount is right-aligned in 15 columns with its sign. The net value of the item
    // goes on the last adjustment only, so the discount line ends in blanks and the freight line
    // in 5,50.
    EXPECT_TRUE(l.contains(QStringLiteral("</ae><c>") + J(QStringLiteral("Desconto ") + QStringLiteral("-0,50").rightJustified(15), 64))) << l.join('\n').toStdString();
    EXPECT_TRUE(l.contains(QStringLiteral("</ae><c>") + J(QStringLiteral("Frete ") + QStringLiteral("+1,00").rightJustified(15) + QStringLiteral("|5,50"), 64)));
    EXPECT_TRUE(l.contains(QStringLiteral("<c>") + J(QStringLiteral("Valor total R$|5,00"), 64)));
    EXPECT_TRUE(l.contains(QStringLiteral("<c>") + J(QStringLiteral("Desconto total|-0,50"), 64)));
    EXPECT_TRUE(l.contains(QStringLiteral("<c>") + J(QStringLiteral("Frete total|+1,00"), 64)));
    EXPECT_TRUE(l.contains(QStringLiteral("</ae><c><e>") + J(QStringLiteral("Valor a Pagar R$|5,50"), 32) + QStringLiteral("</e>")));

    // one-line layout: the description fills what the rest of the line leaves
    d.SetImprimeEmUmaLinha(true);
    nfe->Det[0].infAdProd = QStringLiteral("lote 7");
    d.ImprimirDANFE(nfe.get());
    const QStringList u = Linhas();
    const QString fim = QStringLiteral(" 2 UN X 2,50 5,00");
    const QString inicio = QStringLiteral("001 0001 ");
    // The fixed parts take 9 and 17 characters, so the description gets 64 - 9 - 17 = 38 columns;
    // its 25 letters and blanks are followed by 13 more blanks.
    const QString linha = QStringLiteral("</ae><c>") + inicio
                          + QStringLiteral("Caneta esferografica azul").leftJustified(64 - inicio.size() - fim.size()) + fim;
    const int i = u.indexOf(linha);
    // A missing line gives -1, and u[i + 1] would then quietly compare the first line of the
    // receipt.
    ASSERT_GE(i, 0) << u.join('\n').toStdString();
    // The additional text goes on a line of its own, indented by the 9 columns of the item number
    // and code so that it starts under the description.
    EXPECT_EQ(u[i + 1], QString(inicio.size(), QLatin1Char(' ')) + QStringLiteral("lote 7"));
}

// A weighed or fractional quantity prints with its decimals, so the line multiplies out (0,357 kg
// x 16,90 = 6,03, not "0,36"); a whole one prints as it did.
TEST_F(DANFCeESCPOS, FractionalQuantityPrintsWhole)
{
    struct Caso { const char* qCom; const char* vUnCom; const char* vProd; const char* impresso; };
    // A fraction shows at least three decimals, 0.25 as 0,250, and keeps a fourth when it has one,
    // as 0.1234 does. The line total is supplied, not worked out by the test: 0.25 x 16.90 is
    // 4.225 and the case gives 4.22.
    const Caso casos[] = {
        {"0.357", "16.90", "6.03", "0,357"},
        {"0.25", "16.90", "4.22", "0,250"},
        {"1.5", "3.00", "4.50", "1,500"},
        {"0.1234", "10.00", "1.23", "0,1234"},
        {"2", "2.50", "5.00", "2"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.qCom);
        TProd& prod = nfe->Det[0].Prod;
        prod.qCom = Currency::ParseXml(QString::fromLatin1(c.qCom));
        prod.vUnCom = Currency::ParseXml(QString::fromLatin1(c.vUnCom)).ToDouble();
        prod.vProd = Currency::ParseXml(QString::fromLatin1(c.vProd));
        prod.uCom = QStringLiteral("KG");
        d.ImprimirDANFE(nfe.get());
        const QStringList l = Linhas();
        const QString linha = QStringLiteral("</ae><c>") + QString::fromLatin1(c.impresso).leftJustified(15) +
                              QStringLiteral(" KG     X ") + Currency::ParseXml(QString::fromLatin1(c.vUnCom)).ToBR(2).leftJustified(13);
        // The filter matches the start of the line only, because the blanks before the total vary
        // with its length; the total is checked separately at the end of the line found.
        const QStringList achadas = l.filter(linha);
        ASSERT_EQ(achadas.size(), 1) << l.join('\n').toStdString();
        EXPECT_TRUE(achadas[0].endsWith(Currency::ParseXml(QString::fromLatin1(c.vProd)).ToBR(2))) << achadas[0].toStdString();
    }
}

TEST_F(DANFCeESCPOS, EnvironmentAndEmissionMessages)
{
    nfe->Ide.tpAmb = taHomologacao;
    d.ImprimirDANFE(nfe.get());
    // Counted, not just found: the warning has to appear twice on one receipt.
    EXPECT_EQ(Texto().count(QStringLiteral("EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO - SEM VALOR FISCAL")), 2);

    nfe->Ide.tpAmb = taProducao;
    nfe->Ide.tpEmis = teOffLine;
    d.ViaConsumidor = true;
    d.ImprimirDANFE(nfe.get());
    QString t = Texto();
    // The text with its surrounding blanks has 25 characters, which leaves 39 of the 64 columns
    // for the equals signs: 19 on the left and the odd one more, 20, on the right.
    EXPECT_TRUE(t.contains(QStringLiteral("</ce></fn><e><n>EMITIDA EM CONTINGÊNCIA</n></e>\n<c><n>")
                           + QString(19, QLatin1Char('=')) + QStringLiteral(" Pendente de autorização ")
                           + QString(20, QLatin1Char('=')) + QStringLiteral("</n>")))
        << t.toStdString();
    EXPECT_TRUE(t.contains(QStringLiteral("</n> Via Consumidor\n")));
    // An offline document has no authorisation yet, so no protocol line may appear.
    EXPECT_FALSE(t.contains(QStringLiteral("Protocolo de Autorização")));
    d.ViaConsumidor = false;
    d.ImprimirDANFE(nfe.get());
    EXPECT_TRUE(Texto().contains(QStringLiteral("</n> Via Empresa\n")));
    // offline in homologation: pending authorisation all the same, under the title and by the QR
    nfe->Ide.tpAmb = taHomologacao;
    d.ImprimirDANFE(nfe.get());
    t = Texto();
    EXPECT_EQ(t.count(QStringLiteral("EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO")), 2) << t.toStdString();
    EXPECT_EQ(t.count(QStringLiteral("EMITIDA EM CONTINGÊNCIA")), 2) << t.toStdString();
    EXPECT_EQ(t.count(QStringLiteral("Pendente de autorização")), 2) << t.toStdString();
    // Back to production, so that the authorised receipt below is printed without the homologation
    // warning.
    nfe->Ide.tpAmb = taProducao;

    nfe->Ide.tpEmis = teNormal;
    nfe->procNFe.nProt = QStringLiteral("135240000012345");
    nfe->procNFe.dhRecbto = ParaTDateTime(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 30)));
    d.ImprimirDANFE(nfe.get());
    t = Texto();
    // ViaConsumidor is still false from the prints above, yet no copy is named: that label belongs
    // to the contingency receipt.
    EXPECT_FALSE(t.contains(QStringLiteral("Via ")));
    EXPECT_TRUE(t.contains(QStringLiteral("<c><n>Protocolo de Autorização:</n> 135240000012345\n"
                                          "<c><n>Data de Autorização</n> 05/03/2024 14:07:30\n")))
        << t.toStdString();
}

TEST_F(DANFCeESCPOS, Consumers)
{
    struct Caso { QString doc, estrangeiro, esperado; };
    // The digits decide the label: 11 are formatted as a CPF and 14 as a CNPJ. The foreign id is
    // used when there is no document number, and with neither the consumer counts as not
    // identified.
    const Caso casos[] = {
        {QStringLiteral("12345678909"), QString(), QStringLiteral("</ce><c><n>CONSUMIDOR - CPF 123.456.789-09</n> ")},
        {QStringLiteral("11222333000181"), QString(), QStringLiteral("</ce><c><n>CONSUMIDOR - CNPJ 11.222.333/0001-81</n> ")},
        {QString(), QStringLiteral("AB123"), QStringLiteral("</ce><c><n>CONSUMIDOR - Id. Estrangeiro AB123</n> ")},
        {QString(), QString(), QStringLiteral("<c>CONSUMIDOR NÃO IDENTIFICADO")},
    };
    for (const Caso& c : casos) {
        nfe->Dest.CNPJCPF = c.doc;
        nfe->Dest.idEstrangeiro = c.estrangeiro;
        // A name alone does not identify the consumer, as the last case shows. The comparison is
        // of whole lines, so the name must not share the line of the document number either.
        nfe->Dest.xNome = QStringLiteral("Maria");
        d.ImprimirDANFE(nfe.get());
        EXPECT_TRUE(Linhas().contains(c.esperado)) << c.esperado.toStdString();
    }
}

TEST_F(DANFCeESCPOS, LateralLayoutAndFallback)
{
    d.ImprimeQRCodeLateral = true;
    nfe->infNFeSupl.qrCode = QString(50, QLatin1Char('Q')); // 38..60 characters: 312 dots
    d.ImprimirDANFE(nfe.get());
    const QString t = Texto();
    EXPECT_TRUE(t.contains(QStringLiteral("\n \n<mp><mp_direcao>0</mp_direcao><mp_esquerda>57</mp_esquerda><mp_topo>0</mp_topo>"
                                          "<mp_altura>")))
        << t.toStdString();
    // The two page-mode areas meet without a gap: 57 + 213 = 270, where the second one starts.
    EXPECT_TRUE(t.contains(QStringLiteral("<mp_largura>213</mp_largura>")));
    EXPECT_TRUE(t.contains(QStringLiteral("<mp_esquerda>270</mp_esquerda>")));
    EXPECT_TRUE(t.contains(QStringLiteral("</mp>")));

    p.SetModelo(ppEscBematech); // no page mode: the stacked layout
    // Set again after the change of model, in the same order as SetUp, so that the file is sure to
    // hold tagged text.
    p.SetTraduzirTags(false);
    d.ImprimirDANFE(nfe.get());
    const QString s = Texto();
    EXPECT_FALSE(s.contains(QStringLiteral("<mp>")));
    EXPECT_TRUE(s.contains(QStringLiteral("<qrcode>") + nfe->infNFeSupl.qrCode));
}

TEST_F(DANFCeESCPOS, TaxEstimates)
{
    // Estimates given on the component are listed by sphere with their sum, 0,70 + 0,90 = 1,60;
    // the municipal one is left at zero and still printed.
    d.vTribFed = Currency::ParseBR(QStringLiteral("0,70"));
    d.vTribEst = Currency::ParseBR(QStringLiteral("0,90"));
    d.ImprimirDANFE(nfe.get());
    const QString tt = Texto();
    EXPECT_TRUE(tt.contains(QStringLiteral("<c>Tributos Incidentes Lei Federal 12.741/12 - Total R$ 1,60\n"
                                                "Federal R$ 0,70 Estadual R$ 0,90 Municipal R$ 0,00\n")));
    // With the component's estimates back at zero, the single total of the document is printed,
    // and once that is zero too the whole tax line disappears.
    d.vTribFed = Currency();
    d.vTribEst = Currency();
    nfe->Total.ICMSTot.vTotTrib = Currency::ParseBR(QStringLiteral("1,23"));
    d.ImprimirDANFE(nfe.get());
    EXPECT_TRUE(Texto().contains(QStringLiteral("<c>Tributos Totais Incidentes(Lei Federal 12.741/12): R$ 1,23\n")));
    nfe->Total.ICMSTot.vTotTrib = Currency();
    d.ImprimirDANFE(nfe.get());
    EXPECT_FALSE(Texto().contains(QStringLiteral("Tributos")));
}

TEST_F(DANFCeESCPOS, SummaryRestoresItemsAndFailuresLeaveNothing)
{
    d.ImprimeQRCodeLateral = true;
    nfe->infNFeSupl.qrCode = QString(600, QLatin1Char('Q')); // too big for the lateral height
    EXPECT_THROW(d.ImprimirDANFEResumido(nfe.get()), EPosPrinterException);
    // The summary prints without items, and the flag must be back even when the print throws;
    // otherwise the next full receipt would lose its items.
    EXPECT_TRUE(d.ImprimeItens);
    // Lines left over from the failed print would come out at the top of the next receipt.
    EXPECT_EQ(p.Buffer().Count(), 0);

    nfe->infNFeSupl.qrCode = QStringLiteral("qr");
    d.ImprimirDANFEResumido(nfe.get());
    const QString t = Texto();
    EXPECT_FALSE(t.contains(QStringLiteral("Caneta")));
    EXPECT_TRUE(t.contains(QStringLiteral("Qtde. total de itens")));
    EXPECT_TRUE(d.ImprimeItens);

    TCrvNFeDANFeESCPOS sem;
    try {
        sem.ImprimirDANFE(nfe.get());
        // FAIL() returns from the test and throws nothing, so the handler below cannot swallow it.
        FAIL();
    } catch (const ECrvNFeException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Componente PosPrinter não associado"));
    }
    // With the printer in place, the missing document and fiscal component are the only reasons
    // left to fail.
    sem.PosPrinter = &p;
    try {
        sem.ImprimirDANFE(nullptr);
        FAIL();
    } catch (const ECrvNFeException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Componente CrvNFe não atribuído"));
    }
    EXPECT_EQ(p.Buffer().Count(), 0);
}

// Byte level: through Epson, decoded as the printer reads it.
TEST_F(DANFCeESCPOS, EpsonBytesAndInjection)
{
    p.SetTraduzirTags(true);
    // This name and the complementary text below spell real printer tags. They must reach the
    // paper as letters, which the single cut and the absent drawer pulse confirm.
    nfe->Det[0].Prod.xProd = QStringLiteral("PARAFUSO </abre_gaveta>");
    nfe->InfAdic.infCpl = QStringLiteral("Obrigado </corte_total> volte sempre");
    d.ImprimirDANFE(nfe.get());
    const QByteArray bytes = LerArquivo(arquivo);
    QList<caravo::test::EscPosItem> itens;
    ASSERT_NO_THROW(itens = EscPosDecoder::Decodificar(bytes));
    int cortes = 0, gavetas = 0, condensados = 0;
    for (const auto& i : itens) {
        cortes += i.Nome == QLatin1String("GS V");
        gavetas += i.Nome == QLatin1String("ESC p");
        // ESC ! sets the print mode, and its bit 0 selects the smaller font used for condensed
        // type. An item without parameters counts as 0.
        condensados += i.Nome == QLatin1String("ESC !") && (i.Param.value(0) & 1);
    }
    EXPECT_EQ(cortes, 1);
    // The cut has to be the very last command, or part of this receipt would stay in the printer
    // and come out with the next one.
    EXPECT_EQ(itens.last().Nome, QStringLiteral("GS V"));
    EXPECT_EQ(gavetas, 0);
    EXPECT_GT(condensados, 10);
    // Comparing the whole list also proves that there is exactly one symbol.
    EXPECT_EQ(EscPosDecoder::QRCodes(bytes), QList<QByteArray>{nfe->infNFeSupl.qrCode.toLatin1()});
    const QByteArray texto = EscPosDecoder::Texto(bytes);
    EXPECT_TRUE(texto.contains("PARAFUSO </abre_gaveta>"));
    EXPECT_TRUE(texto.contains("Obrigado </corte_total> volte sempre"));
}

TEST_F(DANFCeESCPOS, FreeTextReport)
{
    p.Ativar();
    d.ImprimirRelatorio({QStringLiteral("linha 1"), QStringLiteral("<n>dado")}, 1, false, false);
    // Only the opening bracket is wrapped, which is enough for "<n>dado" to print as typed instead
    // of switching to bold.
    EXPECT_EQ(Texto(), QStringLiteral("</zera></ae>\nlinha 1\n<ignorar_tags><</ignorar_tags>n>dado\n</pular_linhas>\n"));
}
// The receipt component with the fiscal component's event list and voiding reply given by the test.
class DANFCeComEventos : public TCrvNFeDANFeESCPOS
{
public:
    // Kept apart from the list because the two differ: false makes ImprimirEVENTO throw, while
    // true with an empty list still prints a receipt.
    bool temEventos = true;
    QList<TEventoImpressao> eventos;
    bool temInutilizacao = true;
    TInutilizacaoImpressao inutilizacao;

protected:
    // Stands in for the lookup in the fiscal component: the list is handed over through the
    // parameter, and the result tells whether there is a source at all.
    bool EventosDoComponente(QList<TEventoImpressao>& e) const override
    {
        e = eventos;
        return temEventos;
    }
    bool InutilizacaoDoComponente(TInutilizacaoImpressao& i) const override
    {
        i = inutilizacao;
        return temInutilizacao;
    }
};

// Adds a second receipt component, e, on the same printer and file, so Texto() and Linhas() of the
// base read its prints too.
class EventosESCPOS : public DANFCeESCPOS
{
protected:
    void SetUp() override
    {
        DANFCeESCPOS::SetUp();
        e.PosPrinter = &p;
        e.Sistema = QStringLiteral("Caravo");
        // The issuing body is left unset on purpose, so that the receipt has to take 35 from the
        // key of the document.
        TEventoImpressao ev;
        ev.dhEvento = ParaTDateTime(QDateTime(QDate(2024, 3, 6), QTime(9, 0, 0)));
        ev.nSeqEvento = 1;
        ev.versaoEvento = QStringLiteral("1.00");
        ev.TipoEvento = QStringLiteral("110111");
        ev.DescEvento = QStringLiteral("Cancelamento");
        ev.xJust = QStringLiteral("Erro na digitacao do valor </corte_total>");
        ev.tpAmbRetorno = taProducao;
        ev.xMotivo = QStringLiteral("Evento registrado e vinculado a NF-e");
        ev.nProt = QStringLiteral("135240000099999");
        ev.dhRegEvento = ParaTDateTime(QDateTime(QDate(2024, 3, 6), QTime(9, 0, 5)));
        e.eventos = {ev};
    }
    DANFCeComEventos e;
};

TEST_F(EventosESCPOS, CancellationReceipt)
{
    e.ImprimirEVENTO(nfe.get());
    const QStringList l = Linhas();
    // Matches whole lines and gives -1 for a missing one, hence the comparisons with 0 below.
    const auto indice = [&](const QString& x) { return l.indexOf(x); };
    EXPECT_GE(indice(QStringLiteral("</fn></ce><n>Nota Fiscal para Consumidor Final</n>")), 0) << l.join('\n').toStdString();
    EXPECT_GE(indice(QStringLiteral("Número: 000000123 Série: 001")), 0);
    EXPECT_GE(indice(QStringLiteral("Valor Documento: R$ 5,00</n>")), 0);
    EXPECT_GE(indice(QStringLiteral("</fn></ae>Evento:    110111")), 0);
    EXPECT_GE(indice(QStringLiteral("Orgão:     35")), 0); // from the key when the event has none
    EXPECT_GE(indice(QStringLiteral("Ambiente:  PRODUCAO")), 0);
    EXPECT_GE(indice(QStringLiteral("Emissão:   06/03/2024 09:00:00")), 0);
    EXPECT_GE(indice(QStringLiteral("Protocolo: 135240000099999")), 0);
    EXPECT_GE(indice(QStringLiteral("</fn></ce><n>JUSTIFICATIVA</n>")), 0);
    EXPECT_GE(indice(QStringLiteral("</fn></ae>Erro na digitacao do valor <ignorar_tags><</ignorar_tags>/corte_total>")), 0);
    EXPECT_GE(indice(QStringLiteral("</ce>Consulta via leitor de QR Code")), 0);
    EXPECT_EQ(l.last(), QStringLiteral("</corte>"));

    // the same through Cancelada, a correction letter, homologation
    e.eventos[0].xJust.clear();
    e.eventos[0].xCorrecao = QStringLiteral("Onde se le 1, leia-se 2");
    e.eventos[0].tpAmbRetorno = taHomologacao;
    e.ImprimirDANFECancelado(nfe.get());
    // ImprimirDANFECancelado must leave the flag off again, or later prints of an ordinary sale
    // would come out as event receipts.
    EXPECT_FALSE(e.Cancelada);
    const QString t = Texto();
    EXPECT_TRUE(t.contains(QStringLiteral("\n</fn></ce><n>CORREÇÃO</n>\n</fn></ae>Onde se le 1, leia-se 2\n")));
    EXPECT_TRUE(t.contains(QStringLiteral("\nAmbiente:  HOMOLOGAÇÃO - SEM VALOR FISCAL\n")));
    EXPECT_FALSE(t.contains(QStringLiteral("JUSTIFICATIVA")));

    // an empty list: header, consumer, QR and footer only
    e.eventos.clear();
    e.ImprimirEVENTO(nfe.get());
    const QString v = Texto();
    EXPECT_FALSE(v.contains(QStringLiteral("EVENTO")));
    EXPECT_TRUE(v.contains(QStringLiteral("CONSUMIDOR NÃO IDENTIFICADO")));
    EXPECT_TRUE(v.contains(QStringLiteral("<qrcode>")));
}

TEST_F(EventosESCPOS, VoidingReceipt)
{
    // A reference into e, so the values set here are the ones its override hands to the print.
    TInutilizacaoImpressao& i = e.inutilizacao;
    i.cUF = 35;
    i.tpAmb = taHomologacao;
    i.ano = 24;
    i.Modelo = 65;
    i.Serie = 1;
    i.nNFIni = 10;
    i.nNFFin = 12;
    i.cStat = 102;
    i.xMotivo = QStringLiteral("Inutilizacao de numero homologado");
    i.nProt = QStringLiteral("135240000077777");
    i.dhRecbto = ParaTDateTime(QDateTime(QDate(2024, 3, 7), QTime(10, 11, 12)));
    i.xJust = QStringLiteral("Falha no sistema emissor");
    p.Ativar();
    e.ImprimirINUTILIZACAO(nfe.get());
    QStringList l = Linhas();
    // Positions matter here: the voiding title opens the paper and the header of the document
    // follows from the fifth line on.
    EXPECT_EQ(l[0], QStringLiteral("</ce><c><n>INUTILIZAÇÃO DE NUMERAÇÃO DA NF-E</n>"));
    EXPECT_EQ(l[4], QStringLiteral("</zera></ce></lf></logo>")); // the document's header
    EXPECT_GE(l.indexOf(QStringLiteral("AMBIENTE:         HOMOLOGAÇÃO - SEM VALOR FISCAL")), 0) << l.join('\n').toStdString();
    EXPECT_GE(l.indexOf(QStringLiteral("NUM. INUTILIZADA: 10 a 12")), 0);
    EXPECT_GE(l.indexOf(QStringLiteral("STATUS:           102 - Inutilizacao de numero homologado")), 0);
    EXPECT_GE(l.indexOf(QStringLiteral("NÚM. PROTOCOLO:   135240000077777 07/03/2024 10:11:12")), 0);
    EXPECT_GE(l.indexOf(QStringLiteral("</fn></ae>Falha no sistema emissor")), 0);

    // without a document: no company header (the component's list is empty)
    DANFCeComEventos semComponente;
    // Printer and voiding data are both supplied, so the lack of a document and of a fiscal
    // component is the only thing left to cause the error.
    semComponente.PosPrinter = &p;
    semComponente.inutilizacao = i;
    EXPECT_THROW(semComponente.ImprimirINUTILIZACAO(nullptr), ECrvNFeException); // no fiscal component
}

TEST_F(EventosESCPOS, ErrorsLeaveNothingBehind)
{
    e.temEventos = false;
    try {
        e.ImprimirEVENTO(nfe.get());
        FAIL();
    } catch (const ECrvNFeException& x) {
        EXPECT_EQ(x.Message(), QStringLiteral("Arquivo de Evento não informado!"));
    }
    e.temInutilizacao = false;
    try {
        e.ImprimirINUTILIZACAO(nfe.get());
        FAIL();
    } catch (const ECrvNFeException& x) {
        EXPECT_EQ(x.Message(), QStringLiteral("Objeto de inutilização não atribuído."));
    }
    EXPECT_EQ(p.Buffer().Count(), 0);
    // An untouched port file shows that both errors came before anything was sent to the printer.
    EXPECT_FALSE(QFile::exists(arquivo));
}

// The receipt fed by a real fiscal component: a document it signed (test CSC, so the QR text is
// real), written and read back into the list; its event batch with the reply read from a
// recorded-style retEnvEvento; its voiding from a recorded-style procInutNFe.
class ReciboDoComponente : public DANFCeESCPOS
{
protected:
    // One component issues and signs the document and the other loads its XML, so the receipt
    // works from what was read back. A failed assertion here keeps the test body from running on
    // an empty list.
    void SetUp() override
    {
        DANFCeESCPOS::SetUp();
        for (TCrvNFe* c : {&emissor, &componente}) {
            componente_teste::Preparar(*c);
            c->Configuracoes().Geral().SetModeloDF(moNFCe);
        }
        NotaFiscal& n = componente_teste::NovaNota(emissor, 65);
        n.Assinar();
        ASSERT_TRUE(componente.NotasFiscais().LoadFromString(n.XMLOriginal()));
        componente.SetDANFE(&d);
    }
    // Emitida is the reference and stays unchanged; the tests alter only Lida, which lives in the
    // other component.
    const TNFe& Emitida() { return emissor.NotasFiscais().Items(0).NFe(); }
    TNFe& Lida() { return componente.NotasFiscais().Items(0).NFe(); }
    TCrvNFe emissor;
    // Destroyed before d, a member of the base fixture, which it points to after SetDANFE.
    TCrvNFe componente;
};

TEST_F(ReciboDoComponente, QRCodeDoDocumentoOuDoComponente)
{
    // Without this check an empty text would be compared with an empty QR tag and prove nothing.
    ASSERT_TRUE(Emitida().infNFeSupl.qrCode.startsWith(QStringLiteral("https://qr.sp.teste/v2/qrcode?p=")));
    componente.NotasFiscais().Imprimir();
    const QString t = Texto();
    EXPECT_TRUE(t.contains(QStringLiteral("<qrcode>") + Emitida().infNFeSupl.qrCode + QStringLiteral("</qrcode>"))) << t.toStdString();
    EXPECT_TRUE(t.contains(QStringLiteral("https://consulta.sp.teste/v2")));

    // a document stored without them: the component builds the same QR text and address
    Lida().infNFeSupl.qrCode.clear();
    Lida().infNFeSupl.urlChave.clear();
    componente.NotasFiscais().Items(0).Imprimir();
    const QString u = Texto();
    EXPECT_TRUE(u.contains(QStringLiteral("<qrcode>") + Emitida().infNFeSupl.qrCode + QStringLiteral("</qrcode>")));
    EXPECT_TRUE(u.contains(QStringLiteral("https://consulta.sp.teste/v2")));
}

TEST_F(ReciboDoComponente, EventoEInutilizacaoDoComponente)
{
    // The ID carries a prefix before the key; only the digits go into the event and the reply.
    const QString chave = SomenteDigitos(Lida().infNFe.ID);
    TInfEventoCollectionItem& item = componente.EventoNFe().Evento.New();
    item.InfEvento.CNPJ = QStringLiteral("11222333000181");
    item.InfEvento.chNFe = chave;
    item.InfEvento.dhEvento = ParaTDateTime(QDateTime(QDate(2024, 3, 6), QTime(9, 0, 0)));
    item.InfEvento.tpEvento = teCancelamento;
    item.InfEvento.nSeqEvento = 1;
    item.InfEvento.versaoEvento = QStringLiteral("1.00");
    item.InfEvento.detEvento.nProt = QStringLiteral("135240000012345");
    item.InfEvento.detEvento.xJust = QStringLiteral("Cliente desistiu da compra");
    TRetEventoNFe resposta;
    resposta.XmlRetorno = QStringLiteral(
        "<retEnvEvento xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\"><idLote>1</idLote><tpAmb>1</tpAmb>"
        "<verAplic>SP_EVENTOS</verAplic><cOrgao>35</cOrgao><cStat>128</cStat><xMotivo>Lote de Evento Processado</xMotivo>"
        "<retEvento versao=\"1.00\"><infEvento><tpAmb>1</tpAmb><verAplic>SP_EVENTOS</verAplic><cOrgao>35</cOrgao>"
        "<cStat>135</cStat><xMotivo>Evento registrado e vinculado a NF-e</xMotivo><chNFe>%1</chNFe>"
        "<tpEvento>110111</tpEvento><xEvento>Cancelamento</xEvento><nSeqEvento>1</nSeqEvento>"
        "<dhRegEvento>2024-03-06T09:00:05-03:00</dhRegEvento><nProt>135240000099999</nProt></infEvento></retEvento>"
        "</retEnvEvento>").arg(chave);
    ASSERT_TRUE(resposta.LerXml());
    // The batch has a status of its own, 128; the receipt needs the event's reply, with status 135
    // and its protocol, so that part is copied next to the request it answers.
    item.RetInfEvento = resposta.retEvento[0].RetInfEvento;

    componente.ImprimirEvento();
    const QStringList l = Linhas();
    EXPECT_GE(l.indexOf(QStringLiteral("</fn></ae>Evento:    110111")), 0) << l.join('\n').toStdString();
    EXPECT_GE(l.indexOf(QStringLiteral("Protocolo: 135240000099999")), 0);
    EXPECT_GE(l.indexOf(QStringLiteral("</fn></ae>Cliente desistiu da compra")), 0);
    EXPECT_GE(l.indexOf(QStringLiteral("Número: 000000123 Série: 001")), 0) << "the list's document";

    // Has to run before the voiding below is loaded, while the component still has none to print.
    EXPECT_EQ(MensagemDeErro([&] { componente.ImprimirInutilizacao(); }), QStringLiteral("Objeto de inutilização não atribuído."));
    ASSERT_TRUE(componente.InutNFe().LerXMLFromString(QStringLiteral(
        "<procInutNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><inutNFe versao=\"4.00\">"
        "<infInut Id=\"ID35241122233300018165001000000010000000020\"><tpAmb>1</tpAmb><xServ>INUTILIZAR</xServ>"
        "<cUF>35</cUF><ano>24</ano><CNPJ>11222333000181</CNPJ><mod>65</mod><serie>1</serie><nNFIni>10</nNFIni>"
        "<nNFFin>20</nNFFin><xJust>Falha no sistema emissor</xJust></infInut></inutNFe>"
        "<retInutNFe versao=\"4.00\"><infInut><tpAmb>1</tpAmb><verAplic>SP_NFE</verAplic><cStat>102</cStat>"
        "<xMotivo>Inutilizacao de numero homologado</xMotivo><cUF>35</cUF><ano>24</ano><CNPJ>11222333000181</CNPJ>"
        "<mod>65</mod><serie>1</serie><nNFIni>10</nNFIni><nNFFin>20</nNFFin>"
        "<dhRecbto>2024-03-07T10:11:12-03:00</dhRecbto><nProt>135240000077777</nProt></infInut></retInutNFe>"
        "</procInutNFe>")));
    componente.ImprimirInutilizacao();
    const QStringList v = Linhas();
    // The range comes from the XML just read, 10 to 20.
    EXPECT_GE(v.indexOf(QStringLiteral("NUM. INUTILIZADA: 10 a 20")), 0) << v.join('\n').toStdString();
    EXPECT_GE(v.indexOf(QStringLiteral("STATUS:           102 - Inutilizacao de numero homologado")), 0);
    EXPECT_GE(v.indexOf(QStringLiteral("</fn></ae>Falha no sistema emissor")), 0);

    componente.SetDANFE(nullptr);
    // Detaching clears the link on both sides, so the receipt does not keep a pointer to a
    // component it no longer serves.
    EXPECT_EQ(d.CrvNFe, nullptr);
    EXPECT_EQ(MensagemDeErro([&] { componente.ImprimirEvento(); }), QStringLiteral("Componente DANFE não associado."));
}

} // namespace
