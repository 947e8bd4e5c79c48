/*
 * Feeds tagged receipt text to the tag translator and compares the bytes that come out with exact
 * expected strings. The fixture's model writes its commands as readable text, so a wrong command
 * or a missing blank can be seen in the failure message. The printer object carries font,
 * alignment and settings over from one translation to the next, so the order of calls inside a
 * test is part of what it checks. The last test sets no model at all and prints a receipt to a
 * file.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QBuffer>
#include <QFile>
#include <QImage>

#include "ModeloTeste.h"
#include "support/TestEnv.h"

namespace {

// The printer is lent the address of modelo, so TearDown takes the pointer back while both still
// exist. With modelo declared first, p is also destroyed before it.
class LinguagemTags : public ::testing::Test
{
protected:
    void SetUp() override { p.SetModeloExterno(&modelo); }
    void TearDown() override { p.SetModeloExterno(nullptr); }
    QByteArray Traduzir(const QByteArray& s) { return p.TagProcessor().DecodificarTagsFormatacao(s); }

    TModeloTeste modelo;
    TCrvPosPrinter p;
};

QByteArray Brancos(int n) { return QByteArray(n, ' '); }

TEST_F(LinguagemTags, ScannerTable)
{
    struct Caso { QByteArray entrada, esperado; };
    // Centring fills 48 columns: "ab" leaves 46, so 23 blanks go on each side. Condensed has 64,
    // and the odd blank goes right: 31 + X + 32. Commands inside the block count as width here:
    // "[C]X[/C]" is 8 long, and (48 - 8) / 2 = 20. A nested <ce> is dropped and the first </ce>
    // ends the block, which leaves the second one stray.
    const Caso casos[] = {
        {"<N>texto</N>", "[N]texto[/N]"},
        {"<<e>", "<[E]"},
        {"a<b", "a<b"},
        {"x <y> z", "x <y> z"},
        {"<Y>", "<y>"},
        {"<ce>abc", "abc"},                       // unclosed block loses its opening tag
        {"ab</ce>", "ab[CE]"},                    // stray closing alignment tag is a command
        {"x</qrcode>", "x</qrcode>"},             // any other stray closing tag is text
        {"<ignorar_tags><n></ignorar_tags>", "<n>"},
        {"<ce>a<ce>b</ce>c</ce>", Brancos(23) + "ab" + Brancos(23) + "c[CE]"},
        {"<c><ce>X</ce></c>", "[C]" + Brancos(31) + "X" + Brancos(32) + "[/C]"},
        {"<ce><c>X</c></ce>", Brancos(20) + "[C]X[/C]" + Brancos(20)},
        {"<qrcode>a</qrcode>", "[QR:a]"},
    };
    for (const Caso& c : casos) {
        // Cases such as "<<e>" leave a font switched on, which would change the column count and
        // so the padding of later cases.
        p.FonteStatus = {ftNormal};
        EXPECT_EQ(Traduzir(c.entrada), c.esperado) << c.entrada.constData();
    }
    EXPECT_EQ(p.TagProcessor().Chamada(), 0);
}

TEST_F(LinguagemTags, IgnoreAndTranslateSwitches)
{
    p.SetIgnorarTags(true);
    EXPECT_EQ(Traduzir("<n>X</n>"), "X");
    // Only the outer tags are dropped; the contents of a block come out untranslated, so the inner
    // tags stay as text.
    EXPECT_EQ(Traduzir("<ce><n>X</n></ce>"), "<n>X</n>");
    p.SetIgnorarTags(false);
    p.SetTraduzirTags(false);
    EXPECT_EQ(Traduzir("<N>X</n><ce>a</ce>"), "<N>X</n><ce>a</ce>");
}

TEST_F(LinguagemTags, BarcodeAdjustment)
{
    struct Caso { QByteArray tag, entrada, esperado; };
    // Characters a code cannot hold are dropped, not converted, so code39 loses its lower case
    // letters. Then the length is fixed: 12 digits for ean13, 7 for ean8, 11 for upca, filled with
    // zeros on the left or cut at the end. "789.123" becomes "789123", then "000000789123". The
    // inter code needs an even count, so "123" gets one zero. The literal is split after \xE7
    // because the hex escape would swallow the B.
    const Caso casos[] = {
        {"<ean13>", "789.123", "000000789123"},
        {"<ean13>", "7891234567895", "789123456789"},
        {"<ean8>", "12", "0000012"},
        {"<upca>", "1-2", "00000000012"},
        {"<upce>", "a1b2", "12"},
        {"<inter>", "123", "0123"},
        {"<inter>", "12a34", "1234"},
        {"<code39>", "ab-C 1$", "-C 1$"},
        {"<codabar>", "aE1:z", "a1:"},
        {"<code93>", "A\xE7" "B", "AB"},
        {"<code128>", "a<b", "a<b"},
        {"<code128c>", "12.34", "1234"},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(p.AjustarCodBarras(c.entrada, c.tag), c.esperado) << c.tag.constData() << c.entrada.constData();
    EXPECT_EQ(p.AjustarCodBarras(QByteArray(300, 'A'), "<code128>").size(), 255);
    EXPECT_EQ(Traduzir("<ean13>789.123</ean13>"), "[BAR<ean13>000000789123]");
    EXPECT_EQ(Traduzir("<inter>123</inter>"), "[BAR<inter>0123]");
}

TEST_F(LinguagemTags, SettingsTagsAndClamps)
{
    EXPECT_EQ(Traduzir("<qrcode_largura>20</qrcode_largura>"), "");
    EXPECT_EQ(p.ConfigQRCode.LarguraModulo(), 16);
    // A value that is no number keeps the old width, while numbers out of range are clamped: 20 to
    // 16 above, 0 to 1 below.
    Traduzir("<qrcode_largura>x</qrcode_largura>");
    EXPECT_EQ(p.ConfigQRCode.LarguraModulo(), 16);
    Traduzir("<qrcode_largura>0</qrcode_largura><qrcode_tipo>7</qrcode_tipo><qrcode_error>-1</qrcode_error>");
    EXPECT_EQ(p.ConfigQRCode.LarguraModulo(), 1);
    EXPECT_EQ(p.ConfigQRCode.Tipo(), 2);
    EXPECT_EQ(p.ConfigQRCode.ErrorLevel(), 0);

    EXPECT_EQ(Traduzir("<mp_pos>10</mp_pos>"), "[POS 10,0]");
    // A coordinate that is missing or unreadable counts as 0.
    EXPECT_EQ(Traduzir("<mp_pos>x,7</mp_pos>"), "[POS 0,7]");
    Traduzir("<mp_direcao>3</mp_direcao><mp_largura>540</mp_largura><mp_topo>q</mp_topo>");
    EXPECT_EQ(p.ConfigModoPagina.Direcao, dirBaixoParaTopo);
    EXPECT_EQ(p.ConfigModoPagina.Largura, 540);
    EXPECT_EQ(p.ConfigModoPagina.Topo, 0);
    // Unlike the QR width, an unreadable direction does not keep the old value 3 but goes back to
    // left to right.
    Traduzir("<mp_direcao>x</mp_direcao>");
    EXPECT_EQ(p.ConfigModoPagina.Direcao, dirEsquerdaParaDireita);

    // byte settings keep the low eight bits
    Traduzir("<logo_kc1>305</logo_kc1><logo_fatorx>2</logo_fatorx><logo_kc2>z</logo_kc2>");
    // 305 is 0x131, so 0x31 (49) is stored.
    EXPECT_EQ(p.ConfigLogo.KeyCode1, 305 & 0xFF);
    EXPECT_EQ(p.ConfigLogo.FatorX, 2);
    EXPECT_EQ(p.ConfigLogo.KeyCode2, 32);
    Traduzir("<logo_imprimir>0</logo_imprimir>");
    EXPECT_TRUE(p.ConfigLogo.IgnorarLogo);
    // An unknown word leaves the flag as the 0 before it set it.
    Traduzir("<logo_imprimir>talvez</logo_imprimir>");
    EXPECT_TRUE(p.ConfigLogo.IgnorarLogo);
    Traduzir("<barra_mostrar>true</barra_mostrar><barra_altura>80</barra_altura><barra_largura>3</barra_largura>");
    EXPECT_TRUE(p.ConfigBarras.MostrarCodigo);
    EXPECT_EQ(p.ConfigBarras.Altura, 80);
    EXPECT_EQ(p.ConfigBarras.LarguraLinha, 3);

    EXPECT_EQ(Traduzir("<abre_gaveta>2</abre_gaveta><abre_gaveta>x</abre_gaveta>"), "[GAVETA 2][GAVETA 1]");
}

TEST_F(LinguagemTags, FontStateAndColumns)
{
    EXPECT_EQ(p.Colunas(), 48);
    // Each call goes on from the font state the last one left. The widths follow from
    // RazaoColunaFonte: 48 / 0.75 = 64 condensed, 48 / 2.0 = 24 expanded.
    Traduzir("<c>");
    EXPECT_EQ(p.Colunas(), 64);
    Traduzir("<e>");
    EXPECT_EQ(p.Colunas(), 64); // condensed wins over expanded
    Traduzir("</c>");
    EXPECT_EQ(p.Colunas(), 24);
    EXPECT_EQ(Traduzir("</linha_dupla>"), QByteArray(24, '='));
    // </zera> clears bold but keeps font B, which lasts until </fn>.
    Traduzir("</fb><n></zera>");
    EXPECT_TRUE(p.FonteStatus.contains(ftFonteB));
    EXPECT_FALSE(p.FonteStatus.contains(ftNegrito));
    EXPECT_TRUE(p.Inicializada);
    Traduzir("</fn></ad><mp>");
    EXPECT_FALSE(p.FonteStatus.contains(ftFonteB));
    EXPECT_EQ(p.Alinhamento, alDireita);
    EXPECT_TRUE(p.ModoPagina);

    // a tag the model leaves out changes nothing
    modelo.TagsNaoSuportadas << QStringLiteral("<n>") << QStringLiteral("<ce>");
    EXPECT_EQ(Traduzir("<n>a<ce>b</ce>"), "ab");
    EXPECT_FALSE(p.FonteStatus.contains(ftNegrito));
}

TEST_F(LinguagemTags, TagListingWithHelp)
{
    QStringList lista;
    p.RetornarTags(lista, true);
    ASSERT_EQ(lista.size(), 78);
    EXPECT_EQ(lista.first(), QStringLiteral("<e> - Liga Expandido"));
    EXPECT_EQ(lista[33], QStringLiteral("<ad> - Bloco - Texto Alinhado a Direita"));
    EXPECT_EQ(lista.last(), QStringLiteral("<ignorar_tags> - Bloco - Ignora todas as Tags contidas no Bloco"));
    // This gives 41. A tag added, removed or moved shifts the size and the fixed indexes here, so
    // they have to be changed together.
    EXPECT_EQ(lista.filter(QStringLiteral(" - Bloco - ")).size(), 78 - 33 - 4);
    p.RetornarTags(lista, false);
    EXPECT_EQ(lista[51], QStringLiteral("<qrcode>"));
    EXPECT_EQ(lista[56], QStringLiteral("<qrcode>"));
}

TEST_F(LinguagemTags, TagsAsTextKeepDataFromBecomingCommands)
{
    struct Caso { QByteArray antes, valor, depois; };
    // Each value holds a tag that would act as a command, or would end the block around it too
    // early, if it went in without TagsComoTexto.
    const Caso casos[] = {
        {"", "PARAFUSO </abre_gaveta>", ""},
        {"<n>", "</corte_total>", "</n>"},
        {"", "<qrcode>x</qrcode>", ""},
        {"<qrcode>", "a</qrcode>b", "</qrcode>"},
        {"<ce>", "<<e>>", "</ce>"},
    };
    for (const Caso& c : casos) {
        const QByteArray saida = Traduzir(c.antes + TagsComoTexto(c.valor) + c.depois);
        EXPECT_TRUE(saida.contains(c.valor)) << saida.constData();
        // The bracket is left open so that a drawer command with any number is caught.
        EXPECT_FALSE(saida.contains("[GAVETA")) << saida.constData();
        EXPECT_FALSE(saida.contains("[CORTE]")) << saida.constData();
        EXPECT_FALSE(saida.contains("[E]")) << saida.constData();
    }
    EXPECT_EQ(Traduzir("<qrcode>" + TagsComoTexto("a</qrcode>b") + "</qrcode>"), "[QR:a</qrcode>b]");
    EXPECT_EQ(TagsComoTexto("sem tags"), "sem tags");
}

TEST_F(LinguagemTags, BaseModelCommands)
{
    TCrvPosPrinterClass base(&p);
    EXPECT_EQ(base.ComandoPuloLinhas(3), " \n \n \n");
    EXPECT_EQ(base.ComandoPuloLinhas(0), "");
    p.EspacoEntreLinhas = 40;
    EXPECT_EQ(modelo.ComandoEspacoEntreLinhas(0), "[ESP]");
    EXPECT_EQ(modelo.ComandoEspacoEntreLinhas(30), "[ESP=" + QByteArray(1, char(30)));
    // The initialise command carries the line spacing set on the printer, 40, and not the Zera
    // text.
    EXPECT_EQ(modelo.ComandoInicializa(), "[ESP=" + QByteArray(1, char(40)));
    TCrvPosComandos cmd;
    cmd.Zera = "x";
    cmd.PuloDeLinha = "y";
    // Clear puts defaults back rather than emptying everything: line feed and form feed return.
    cmd.Clear();
    EXPECT_EQ(cmd.Zera, "");
    EXPECT_EQ(cmd.PuloDeLinha, "\n");
    EXPECT_EQ(cmd.PuloDePagina, "\x0C");
}

TEST_F(LinguagemTags, Images)
{
    // Rows are packed eight dots to a byte, first dot in the highest bit, and filled with zeros:
    // 1000000001 gives 80 40, 0100000011 gives 40 c0.
    EXPECT_EQ(Traduzir("<bmp>1000000001\n0100000011</bmp>"), "[IMG 10x2:8040" "40c0]");
    EXPECT_EQ(Traduzir("<bmp>   </bmp>"), "");
    const QString faltando = caravo::test::NovaPastaTemporaria() + QStringLiteral("/nao.bmp");
    try {
        Traduzir("<bmp>" + faltando.toLatin1() + "</bmp>");
        FAIL() << "sem exceção";
    } catch (const EPosPrinterException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Arquivo: %1 não encontrado").arg(faltando));
    }
    EXPECT_EQ(p.TagProcessor().Chamada(), 0);

    // Start values that cannot pass for results, so the zeros below prove that the call wrote
    // them.
    int w = -1, h = -1;
    QByteArray r = "x";
    TCrvPosPrinterClass::ArquivoImagemToRasterStr(QStringLiteral("  "), w, h, r);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    EXPECT_TRUE(r.isEmpty());

    // a BMP given as Base64: a 2x1 picture, black then white
    QImage img(2, 1, QImage::Format_RGB32);
    img.setPixel(0, 0, qRgb(0, 0, 0));
    img.setPixel(1, 0, qRgb(255, 255, 255));
    QByteArray bmp;
    {
        // The inner scope ends the buffer's life before bmp is read.
        QBuffer b(&bmp);
        b.open(QIODevice::WriteOnly);
        img.save(&b, "BMP");
    }
    EXPECT_EQ(Traduzir("<bmp>" + bmp.toBase64() + "</bmp>"), "[IMG 2x1:80]");
}

// The plain-text model: no command bytes at all, only text, blanks and line feeds.
TEST(ModeloTexto, WholeReceiptPrintsAsText)
{
    const QString arquivo = caravo::test::NovaPastaTemporaria() + QStringLiteral("/saida.prn");
    TCrvPosPrinter p;
    p.SetPorta(arquivo);
    // These two lines are what the cut tag leaves in plain text, as " \n \n" at the end.
    p.LinhasEntreCupons = 2;
    p.Ativar();
    p.Imprimir("</zera><n>LOJA</n>\n<ad>R$ 1,00</ad>\n</linha_simples>\n<c>condensado</c>\n"
               "<ean13>789</ean13>\n<qrcode>http://x</qrcode>\n</abre_gaveta></beep></corte_total>",
               false, true, false);
    p.Desativar();
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The cast matters: where char is signed, bytes above 127 would be negative.
    for (char c : bytes)
        EXPECT_TRUE(c == '\n' || (quint8(c) >= 32 && quint8(c) < 127)) << int(quint8(c));
    EXPECT_EQ(bytes.toStdString(), QByteArray("LOJA\n" + Brancos(41) + "R$ 1,00\n" + QByteArray(48, '-') + "\ncondensado\n"
                         "000000000789\nhttp://x\n \n \n").toStdString());
}

} // namespace
