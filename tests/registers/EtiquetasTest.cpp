/*
 * Checks label printing at three levels: the bytes sent in each printer language, the screen that
 * queues products and prints them, and the editor that defines a layout. A small decoder turns
 * label bytes back into elements and copy counts, so most checks compare kind, position and
 * content; one test also compares exact bytes. The screen tests follow one path: flag products,
 * search, queue a quantity, choose a layout, confirm, then read the file named as the layout's
 * port. The fixture empties the queue and the layouts first, because the expected counts start
 * from zero.
 */
#include "CadastroFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>

#include "support/DialogAnswerer.h"
#include "support/FakePosPrinter.h"
#include "support/TestEnv.h"
#include "RegistroClasses.h"
#include "support/ValorComoDono.h"
#include "support/VigiaModal.h"
#include "uCadastroComum.h"
#include "uConfigEtiqueta.h"
#include "uEtiquetas.h"
#include "IDBEdit.h"
#include "uProdutos.h"
#include "CrvETQ.h"

using caravo::test::DialogAnswerer;
using caravo::test::FakePosPrinter;

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

// One element read back from a label's bytes: kind ("T" text, "B" barcode), position in dots,
// font and content; and the copies of each print.
struct TElemento
{
    QString tipo;
    int x = 0, y = 0;
    QString fonte, dados;
    // Lets whole lists of elements be compared with one EXPECT_EQ, order included.
    bool operator==(const TElemento& o) const { return tipo == o.tipo && x == o.x && y == o.y && fonte == o.fonte && dados == o.dados; }
};
// Elements stay in the order they were sent. copias has one entry per print command, so two labels
// of one copy give {1, 1} and not {2}.
struct TLido
{
    QList<TElemento> elementos;
    QList<int> copias;
};

// Written from the programming manuals' command descriptions, apart from the generator.
TLido Decodificar(TCrvETQModelo modelo, const QByteArray& bytes)
{
    // Input that matches no pattern is skipped, so a malformed command shows up as a missing
    // element. A model outside the branches below gives an empty result.
    TLido r;
    // Latin-1 maps each byte to one character, so control bytes and high bytes reach the patterns
    // unchanged.
    const QString s = QString::fromLatin1(bytes);
    if (modelo == etqZPLII) {
        // ^FOx,y then ^A<font><orientation>,h,w or ^BY..^BE..; ^FD data ^FS; ^PQn
        // ^FH_ before ^FD: "_" and two hex digits stand for one byte of the data
        QRegularExpression campo(R"(\^FO(\d+),(\d+)(\^A([^,\^]*?)[NRIB],\d+,\d+|\^BY[^\^]*\^BE[^\^]*)(\^FH_)?\^FD(.*?)\^FS)");
        // Captures 1 and 2 are the position, 3 the text or bar code command, 4 the font, 5 the hex
        // marker and 6 the data. The data may be empty, so a blank field still counts as an
        // element.
        for (auto it = campo.globalMatch(s); it.hasNext();) {
            const auto m = it.next();
            const bool barra = m.captured(3).startsWith("^BY");
            QString dados = m.captured(6);
            // An underscore is an escape only when the field carries ^FH_; in other fields it is
            // plain text and must stay. With the marker, "_5E" reads back as "^".
            if (!m.captured(5).isEmpty()) {
                QString d;
                for (int i = 0; i < dados.size(); ++i) {
                    // An underscore with fewer than two characters after it cannot be an escape
                    // and is kept as it is.
                    if (dados[i] == QLatin1Char('_') && i + 2 < dados.size()) {
                        d += QChar(dados.mid(i + 1, 2).toInt(nullptr, 16));
                        // Skips the two digits; the loop's own increment passes the underscore.
                        i += 2;
                    } else {
                        d += dados[i];
                    }
                }
                dados = d;
            }
            // A bar code leaves the font empty, as the expected lists do.
            r.elementos << TElemento{barra ? "B" : "T", m.captured(1).toInt(), m.captured(2).toInt(), barra ? QString() : m.captured(4),
                                     dados};
        }
        // A quantity counts only where ^XZ follows it at once, that is, where it closes a label.
        for (auto it = QRegularExpression(R"re(\^PQ(\d+)\^XZ)re").globalMatch(s); it.hasNext();)
            r.copias << it.next().captured(1).toInt();
    } else if (modelo == etqEpl2 || modelo == etqPplb) {
        // These languages take one command per line. A raw line break inside a text would
        // therefore cut its command in two, and neither half would match as a text.
        for (const QString& l : s.split("\r\n")) {
            QRegularExpressionMatch m;
            if ((m = QRegularExpression(R"re(^A(\d+),(\d+),\d,([^,]+),\d+,\d+,[NR],"(.*)"$)re").match(l)).hasMatch())
                r.elementos << TElemento{"T", m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3),
                                         m.captured(4).replace(QRegularExpression(R"(\\(.))"), QStringLiteral("\\1"))};
            else if ((m = QRegularExpression(R"re(^B(\d+),(\d+),\d,E30,\d+,\d+,\d+,[BN],"(.*)"$)re").match(l)).hasMatch())
                r.elementos << TElemento{"B", m.captured(1).toInt(), m.captured(2).toInt(), QString(), m.captured(3)};
            else if ((m = QRegularExpression(R"re(^P(\d+)$)re").match(l)).hasMatch())
                r.copias << m.captured(1).toInt();
        }
    } else if (modelo == etqPpla) {
        // Records: rotation, font or 'F' (EAN-13), two digits, three digits, row (4), column (4), data;
        // metric mode: row and column in tenths of a millimetre.
        for (const QString& l : s.split("\r\n")) {
            QRegularExpressionMatch m;
            // The row comes before the column, hence capture 3 for x and 2 for y. In
            // 111100000200050CANETA the rotation is 1, the font 1, then 11, 000, row 0020 and
            // column 0050, giving x 50, y 20 and the text CANETA.
            if ((m = QRegularExpression(R"re(^[1-4](.)\d\d\d{3}(\d{4})(\d{4})(.*)$)re").match(l)).hasMatch())
                r.elementos << TElemento{m.captured(1) == "F" ? "B" : "T", m.captured(3).toInt(), m.captured(2).toInt(),
                                         m.captured(1) == "F" ? QString() : m.captured(1), m.captured(4)};
            else if ((m = QRegularExpression(R"re(^Q(\d{4})$)re").match(l)).hasMatch())
                r.copias << m.captured(1).toInt();
        }
    }
    return r;
}

// One label: a text, a text with a font that is no number, an EAN-13; 3 copies.
void Etiqueta(TCrvETQ& e)
{
    // The 2 is the row and the 5 the column, both in millimetres. The three zeros at the end are
    // the bar measures, which a text has no use for.
    ImprimirCampo(e, 1, 1, 2, 5, "1", "CANETA", "TEXTOA", 0, 0, 0);
    ImprimirCampo(e, 1, 1, 6, 5, "abc", "R$ 10,00", "TEXTOB", 0, 0, 0);
    ImprimirCampo(e, 1, 1, 10, 5, "", "7891234567895", "BARRA", 3, 2, 8);
    // The fields are sent first; the print command with its copy count closes the label, and only
    // then is the port released.
    e.Imprimir(3, 0);
    e.Desativar();
}

TEST(EtiquetaImpressora, BytesDeCadaLinguagemLidosDeVolta)
{
    // ouro holds the exact bytes and esperado what the decoder must find in them, so a case fails
    // if either the generator or the decoder drifts.
    struct Caso { TCrvETQModelo modelo; FakePosPrinter::Modo modo; QByteArray ouro; QList<TElemento> esperado; };
    // At 203 dpi the labels use 8 dots per millimetre: column 5 gives x 40, and rows 2, 6 and 10
    // give y 16, 48 and 80. The font "abc" comes out as "2" here, while the ZPL and EPL2 cases
    // keep it.
    const QList<TElemento> emDots = {{"T", 40, 16, "1", "CANETA"}, {"T", 40, 48, "2", "R$ 10,00"}, {"B", 40, 80, "", "7891234567895"}};
    const QList<TElemento> zpl = {{"T", 40, 16, "1", "CANETA"}, {"T", 40, 48, "abc", "R$ 10,00"}, {"B", 40, 80, "", "7891234567895"}};
    // The same label in tenths of a millimetre: column 5 is 50, and rows 2, 6 and 10 are 20, 60
    // and 100.
    const QList<TElemento> ppla = {{"T", 50, 20, "1", "CANETA"}, {"T", 50, 60, "2", "R$ 10,00"}, {"B", 50, 100, "", "7891234567895"}};
    // The cases alternate between a TCP connection and a pseudo-terminal, so both kinds of port
    // carry label bytes.
    const Caso casos[] = {
        {etqZPLII, FakePosPrinter::Modo::Tcp,
         "^XA^LH0,0^MD10\r\n^FO40,16^A1N,30,30^FDCANETA^FS\r\n^FO40,48^AabcN,30,30^FDR$ 10,00^FS\r\n"
         "^FO40,80^BY2,3,64^BEN,64,Y,N^FD7891234567895^FS\r\n^PQ3^XZ\r\n",
         zpl},
        {etqEpl2, FakePosPrinter::Modo::Pty,
         "\r\nN\r\nD10\r\nR0,0\r\nA40,16,0,1,1,1,N,\"CANETA\"\r\nA40,48,0,abc,1,1,N,\"R$ 10,00\"\r\n"
         "B40,80,0,E30,2,3,64,B,\"7891234567895\"\r\nP3\r\n",
         {{"T", 40, 16, "1", "CANETA"}, {"T", 40, 48, "abc", "R$ 10,00"}, {"B", 40, 80, "", "7891234567895"}}},
        {etqPplb, FakePosPrinter::Modo::Tcp,
         "\r\nN\r\nD10\r\nR0,0\r\nA40,16,0,1,1,1,N,\"CANETA\"\r\nA40,48,0,2,1,1,N,\"R$ 10,00\"\r\n"
         "B40,80,0,E30,2,3,64,B,\"7891234567895\"\r\nP3\r\n",
         emDots},
        {etqPpla, FakePosPrinter::Modo::Pty,
         "\x02L\r\nD11\r\nm\r\nH10\r\n111100000200050CANETA\r\n121100000600050R$ 10,00\r\n1F32080010000507891234567895\r\nQ0003\r\nE\r\n",
         ppla},
    };
    for (const Caso& c : casos) {
        // A new printer for each case, so what it received belongs to one label only.
        FakePosPrinter f(c.modo);
        TCrvETQ e;
        e.Modelo = c.modelo;
        e.DPI = dpi203;
        e.Porta = f.Porta();
        Etiqueta(e);
        // Bytes arrive through a socket or terminal some time after they are sent. Comparing
        // before the full length is there would see a partial label.
        ASSERT_TRUE(f.AguardarRecebidos(c.ouro.size())) << c.modelo << " " << f.Recebido().toStdString();
        EXPECT_EQ(f.Recebido(), c.ouro) << c.modelo;
        const TLido lido = Decodificar(c.modelo, f.Recebido());
        EXPECT_EQ(lido.elementos, c.esperado) << c.modelo;
        EXPECT_EQ(lido.copias, QList<int>({3})) << c.modelo;
    }
    TCrvETQ esc;
    esc.Modelo = etqEscLabel;
    // A usable path, so that the error below comes from the model and not from the port.
    esc.Porta = caravo::test::NovaPastaTemporaria("etq") + "/x.prn";
    try {
        esc.Ativar();
        // Reached only if Ativar accepts the model; without it, a missing exception would pass
        // unnoticed.
        ADD_FAILURE();
    } catch (const ECrvETQ& x) {
        EXPECT_EQ(x.Message(), "Modelo de etiqueta não suportado: etqEscLabel");
    }
}

// A text holding control bytes and each language's command characters prints as one text
// element: its control bytes blanks, "^" and "~" inert in ZPL, quotes escaped in EPL2/PPLB.
TEST(EtiquetaImpressora, DadosNuncaViramComandos)
{
    // The escape byte is joined on as a QChar because "\x1B" followed by "ETA" in one literal
    // would take the E as a further hex digit.
    const QString texto = QStringLiteral("CAN") + QChar(0x1B) + QStringLiteral("ETA^XZ~JA\"Q\\\r\nP9\r\nFIM");
    // One blank for each control byte: the escape gives one, and each CR LF pair gives two, before
    // P9 and before FIM.
    const QString impresso = QStringLiteral("CAN ETA^XZ~JA\"Q\\  P9  FIM");
    for (TCrvETQModelo modelo : {etqZPLII, etqEpl2, etqPplb, etqPpla}) {
        const QString porta = caravo::test::NovaPastaTemporaria("etq") + "/d.prn";
        TCrvETQ e;
        e.Modelo = modelo;
        e.DPI = dpi203;
        e.Porta = porta;
        e.ImprimirTexto(orNormal, "1", 1, 1, 2, 5, texto);
        e.Imprimir(1, 0);
        e.Desativar();
        QFile f(porta);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        const TLido lido = Decodificar(modelo, bytes);
        // More than one element would mean that part of the text had been read as a command of its
        // own.
        ASSERT_EQ(lido.elementos.size(), 1) << modelo << " " << bytes.toStdString();
        EXPECT_EQ(lido.elementos[0].dados, impresso) << modelo;
        // Had the line breaks gone through in EPL2, the line "P9" would decode as a print of nine
        // copies and the list would be {9, 1}.
        EXPECT_EQ(lido.copias, QList<int>({1})) << modelo;
        // The decoder skips what it does not know, so the raw bytes are checked as well. Apart
        // from line ends, the one control byte allowed is the 0x02 that opens a PPLA label.
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            // Made unsigned first: where char is signed, a byte from 0x80 up would be negative and
            // count as below 0x20.
            const quint8 b = quint8(bytes[i]);
            if (b < 0x20 && b != '\r' && b != '\n')
                EXPECT_TRUE(modelo == etqPpla && i == 0 && b == 0x02) << modelo << " byte " << int(b) << " at " << i;
        }
    }
}

class Etiquetas : public caravo::test::TesteCadastro
{
protected:
    void SetUp() override
    {
        TesteCadastro::SetUp();
        // Tests count rows in the whole queue and take the highest layout code, so neither table
        // may hold rows from elsewhere.
        Exec("DELETE FROM ETIQUETA_IMPRESSAO");
        Exec("DELETE FROM ETIQUETAS");
    }
    // Returns the new product's code. The products share the price 10 and one EAN-13, so on a
    // label only the description tells them apart; a test that needs another price or code updates
    // the row afterwards.
    static int Produto(int empresa, const char* descricao, const char* etq)
    {
        return caravo::test::ValorComoDono(BaseDados->DBConexao, "INSERT INTO CAD_PRODUTOS (EMPRESA, DESCRICAO, CODIGO_BARRA, PRC_VENDA, ETQ) VALUES (:E, :D, '7891234567895', 10, :Q) "
                     "RETURNING CODIGO",
                     {{"E", empresa}, {"D", descricao}, {"Q", etq}})
            .toInt();
    }
    // Inserts a ZPL layout with five fields and returns its code. colunas is the number of labels
    // side by side and largura the distance in millimetres from one to the next. porta may be a
    // plain file path, which is how the tests read back what was printed.
    static int Layout(const QString& porta, int colunas, int largura)
    {
        const int l = Valor("INSERT INTO ETIQUETAS (DESCRICAO, MODELO, DPI, PORTA, COLUNAS, LARGURA, ESQUERDA, BARRA_ALTURA, BARRA_LARGURA, "
                            "BARRA_FINA) VALUES ('GONDOLA', 'etqZPLII', 'dpi203', :P, :C, :L, 0, 8, 3, 2) RETURNING CODIGO",
                            {{"P", porta}, {"C", colunas}, {"L", largura}})
                          .toInt();
        // A null coluna becomes a null CAMPO, a field with no source column.
        auto campo = [l](const char* tipo, const char* coluna, int x, int y, int caracteres) {
            Exec("INSERT INTO ETIQUETA_CAMPOS (FK_ETIQUETAS, DESCRICAO, CAMPO, COLUNA, LINHA, FONTES, CARACTERES) "
                 "VALUES (:E, :T, :C, :X, :Y, 1, :N)",
                 {{"E", l}, {"T", U(tipo)}, {"C", coluna ? QVariant(coluna) : QVariant()}, {"X", x}, {"Y", y}, {"N", caracteres}});
        };
        // The last number limits the characters: at 10, "CANETA AZUL BIC" prints as "CANETA AZU".
        campo("DESCRIÇÃO", "DESCRICAO", 5, 2, 10);
        campo("PREÇO", "PRC_VENDA", 5, 6, 20);
        // The products made here have no reference, so this field prints as an empty text and
        // still takes its place in the expected lists.
        campo("REFERÊNCIA", "REFERENCIA", 5, 8, 0);
        // This field never reaches the label and is reported in a message instead, so a label
        // carries four elements and not five.
        campo("PREÇO ATACADO", nullptr, 5, 9, 10);
        campo("CÓDIGO DE BARRA", "CODIGO_BARRA", 5, 10, 13);
        return l;
    }
};

// A product without an EAN-13 (a weighed one, an in-store code) would print an empty bar code: with
// a layout that has one, every other product of the queue prints, and the person is told, by name,
// which were left out; the queue stays as it was.
TEST_F(Etiquetas, SemEAN13FicaDeForaEOsOutrosSaem)
{
    Exec("UPDATE CAD_PRODUTOS SET ETQ = 'NAO'");
    Produto(1, "CANETA AZUL BIC", "SIM");
    // The product with no code is PAO FRANCES and the one with the short code is QUEIJO MINAS.
    // Both are queued between CANETA and LAPIS, so leaving them out opens a gap in the middle.
    for (const char* barras : {"", "2000123"})
        Exec("UPDATE CAD_PRODUTOS SET CODIGO_BARRA = :B WHERE CODIGO = :C",
             {{"B", barras}, {"C", Produto(1, *barras ? "QUEIJO MINAS" : "PAO FRANCES", "SIM")}});
    Produto(1, "LAPIS PRETO", "SIM");
    DialogAnswerer r;
    auto f = std::make_unique<TFrmEtiquetas>();
    MostrarAtiva(f.get());
    f->btnPesquisar->click();
    Digitar(f->edtQuantidade, "1");
    f->btnAdicionar->click();
    // The products without an EAN-13 are queued like the others; they are set aside only when
    // printing.
    ASSERT_EQ(f->QryImpressao->RecordCount(), 4);
    const QString arquivo = caravo::test::NovaPastaTemporaria("etq") + "/sem-ean.prn";
    Layout(arquivo, 2, 40);
    f->btnImprimir->click();
    // Drops the dialogs shown so far, so that the texts collected below come from the confirmation
    // alone.
    r.Limpar();
    f->btnConfirmar->click();
    QStringList textos;
    for (const TDialogo& d : r.Dialogos())
        textos << d.Texto;
    // Filtered by its wording because the layout's field without a column can raise a message of
    // its own.
    const QStringList sem = textos.filter(U("não têm código de barras EAN-13"));
    ASSERT_EQ(sem.size(), 1) << textos.join(u'|').toStdString();
    EXPECT_TRUE(sem[0].contains("PAO FRANCES")) << sem[0].toStdString();
    EXPECT_TRUE(sem[0].contains("QUEIJO MINAS")) << sem[0].toStdString();
    EXPECT_TRUE(sem[0].contains(U("não foram impressos"))) << sem[0].toStdString();
    EXPECT_FALSE(sem[0].contains("CANETA")) << sem[0].toStdString();
    EXPECT_FALSE(sem[0].contains("LAPIS")) << sem[0].toStdString();
    // the two with an EAN-13 side by side on one label set, as if the others were not queued
    QFile a(arquivo);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly)) << "nothing printed";
    const QByteArray bytes = a.readAll();
    // A single closing command means that both labels share one set: the gap between them was
    // closed and left no empty column.
    EXPECT_EQ(bytes.count("^XZ"), 1);
    QStringList impressos;
    for (const TElemento& e : Decodificar(etqZPLII, bytes).elementos)
        impressos << e.dados;
    EXPECT_EQ(impressos, QStringList({"CANETA AZU", "R$ 10,00", "", "7891234567895", "LAPIS PRET", "R$ 10,00", "",
                                      "7891234567895"}));
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM ETIQUETA_IMPRESSAO"), 4);

    // none of the queue with one: nothing printed, all of them named
    Exec("DELETE FROM ETIQUETA_IMPRESSAO WHERE FK_PRODUTO IN (SELECT CODIGO FROM CAD_PRODUTOS WHERE DESCRICAO IN "
         "('CANETA AZUL BIC', 'LAPIS PRETO'))");
    // The rows were deleted by SQL behind the screen, so its queue must be read again before
    // printing.
    f->FiltrarImpressao();
    // The first print left this file; with it removed, a file found afterwards could only come
    // from the second.
    QFile::remove(arquivo);
    r.Limpar();
    f->btnImprimir->click();
    f->btnConfirmar->click();
    ASSERT_EQ(r.Quantidade(), 1) << r.Ultimo().Texto.toStdString();
    EXPECT_TRUE(r.Ultimo().Texto.contains("PAO FRANCES")) << r.Ultimo().Texto.toStdString();
    EXPECT_TRUE(r.Ultimo().Texto.contains("QUEIJO MINAS")) << r.Ultimo().Texto.toStdString();
    EXPECT_FALSE(QFileInfo::exists(arquivo));
}

TEST_F(Etiquetas, FilaImpressaEmDuasColunas)
{
    Exec("UPDATE CAD_PRODUTOS SET ETQ = 'NAO'");
    Produto(1, "CANETA AZUL BIC", "SIM");
    Produto(1, "LAPIS PRETO", "SIM");
    // Flagged, but of company 2: neither the search nor the queue of company 1 may touch it.
    const int outra = Produto(2, "DE OUTRA EMPRESA", "SIM");
    DialogAnswerer r;
    auto f = std::make_unique<TFrmEtiquetas>();
    MostrarAtiva(f.get());
    f->btnPesquisar->click();
    // No quantity has been typed yet, so the click must only ask for one.
    f->btnAdicionar->click();
    EXPECT_EQ(r.Ultimo().Texto, "Informe a quantidade");
    // a quantity no shop prints at once (a mistyped code, say) is refused before any row is
    // written: 99999999 of them kept the screen adding rows until the engine gave up on the
    // connection (the screens' walk, seed 143006)
    for (const char* demais : {"99999999", "1001"}) {
        Digitar(f->edtQuantidade, demais);
        f->btnAdicionar->click();
        EXPECT_EQ(r.Ultimo().Texto, U("A quantidade de etiquetas por produto vai de 1 a 1000.")) << demais;
        EXPECT_EQ(Contar("SELECT COUNT(*) FROM ETIQUETA_IMPRESSAO"), 0) << demais;
        // Two products of company 1 and one of company 2: a refused quantity leaves the flags on,
        // so the products can still be queued.
        EXPECT_EQ(Contar("SELECT COUNT(*) FROM CAD_PRODUTOS WHERE ETQ = 'SIM'"), 3) << demais;
    }
    Digitar(f->edtQuantidade, "3");
    f->btnAdicionar->click();
    // Two products at three labels each.
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM ETIQUETA_IMPRESSAO WHERE FK_EMPRESA = 1"), 6);
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM CAD_PRODUTOS WHERE ETQ = 'SIM'"), 1); // the other company's flag stays
    EXPECT_EQ(Valor("SELECT ETQ FROM CAD_PRODUTOS WHERE CODIGO = :C", {{"C", outra}}).toString(), "SIM");
    EXPECT_EQ(f->QryImpressao->RecordCount(), 6);
    Exec("DELETE FROM ETIQUETA_IMPRESSAO WHERE CODIGO = (SELECT MAX(CODIGO) FROM ETIQUETA_IMPRESSAO)"); // 5 rows
    f->FiltrarImpressao();

    // SetUp removed the layouts and none has been made yet, so there is nothing to choose from.
    f->btnImprimir->click();
    EXPECT_EQ(r.Ultimo().Texto, "Configure etiqueta!");
    const QString arquivo = caravo::test::NovaPastaTemporaria("etq") + "/fila.prn";
    Layout(arquivo, 2, 40);
    f->btnImprimir->click();
    // The first button only opens the layout choice; printing starts with btnConfirmar.
    ASSERT_TRUE(f->pnSelecao->isVisible());
    r.Limpar();
    f->btnConfirmar->click();
    EXPECT_FALSE(f->pnSelecao->isVisible());
    ASSERT_EQ(r.Quantidade(), 1); // the field without a column, named once
    EXPECT_TRUE(r.Ultimo().Texto.contains(U("PREÇO ATACADO")));
    QFile a(arquivo);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    const QByteArray bytes = a.readAll();
    // Five rows in two columns need three sets, the last with its second column empty.
    EXPECT_EQ(bytes.count("^XZ"), 3);
    const TLido lido = Decodificar(etqZPLII, bytes);
    QStringList textos;
    QList<int> xs;
    for (const TElemento& e : lido.elementos) {
        textos << e.dados;
        xs << e.x;
    }
    // Sets: rows 1-2, 3-4, 5; column 2 at LARGURA 40 + COLUNA 5 = 45 mm = 360 dots.
    EXPECT_EQ(textos.mid(0, 8), QStringList({"CANETA AZU", "R$ 10,00", "", "7891234567895", "LAPIS PRET", "R$ 10,00", "", "7891234567895"}));
    EXPECT_EQ(xs.mid(0, 8), QList<int>({40, 40, 40, 40, 360, 360, 360, 360}));
    // Four printed elements for each of the five queued rows; the empty half of the last set adds
    // none.
    EXPECT_EQ(lido.elementos.size(), 4 * 5);
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM ETIQUETA_IMPRESSAO"), 5); // printing keeps the queue

    // A port that cannot be opened: the component's message, the queue unchanged.
    Exec("UPDATE ETIQUETAS SET PORTA = '/nao/existe/porta.prn'");
    f->btnImprimir->click();
    f->btnConfirmar->click();
    // Only the presence of a message is checked here, not its words. The layout choice must close
    // after a failure too.
    EXPECT_FALSE(r.Ultimo().Texto.isEmpty());
    EXPECT_FALSE(f->pnSelecao->isVisible());
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM ETIQUETA_IMPRESSAO"), 5);

    // A layout that is not of 1 to 3 columns is refused.
    Exec("UPDATE ETIQUETAS SET COLUNAS = 4");
    // The port is still the bad one from the step above, yet the message is about the columns.
    f->btnImprimir->click();
    f->btnConfirmar->click();
    EXPECT_EQ(r.Ultimo().Texto, "Informe o numero de Colunas!");

    // A field naming a column the queue does not have stops the print with the data layer's error.
    Exec("UPDATE ETIQUETAS SET COLUNAS = 2, PORTA = :P", {{"P", arquivo}});
    // The columns and the port were put right first, so the unknown column is the one thing left
    // to stop this print.
    Exec("UPDATE ETIQUETA_CAMPOS SET CAMPO = 'XYZ' WHERE CAMPO = 'REFERENCIA'");
    f->btnImprimir->click();
    f->btnConfirmar->click();
    EXPECT_EQ(r.Ultimo().Texto, U("Campo 'XYZ' não encontrado."));
    EXPECT_FALSE(f->pnSelecao->isVisible());

    // The answer is set before the click, because the question is asked and answered while the
    // click is still running.
    r.Responder(true);
    f->btnLimpar->click();
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM ETIQUETA_IMPRESSAO"), 0);
}

// Prices whose shortest text has an exponent (100000, 1000000) print as they are, not as zero.
TEST_F(Etiquetas, PrecosRedondosGrandesImpressosComoSao)
{
    Exec("UPDATE CAD_PRODUTOS SET ETQ = 'NAO'");
    // Produto inserts a price of 10, so the price under test is written over it.
    Exec("UPDATE CAD_PRODUTOS SET PRC_VENDA = 100000 WHERE CODIGO = :C", {{"C", Produto(1, "GERADOR", "SIM")}});
    Exec("UPDATE CAD_PRODUTOS SET PRC_VENDA = 1000000 WHERE CODIGO = :C", {{"C", Produto(1, "TRATOR", "SIM")}});
    DialogAnswerer r;
    auto f = std::make_unique<TFrmEtiquetas>();
    MostrarAtiva(f.get());
    f->btnPesquisar->click();
    Digitar(f->edtQuantidade, "1");
    f->btnAdicionar->click();
    const QString arquivo = caravo::test::NovaPastaTemporaria("etq") + "/precos.prn";
    // One column, so each product has a label set of its own.
    Layout(arquivo, 1, 40);
    f->btnImprimir->click();
    f->btnConfirmar->click();
    QFile a(arquivo);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    QStringList textos;
    for (const TElemento& e : Decodificar(etqZPLII, a.readAll()).elementos)
        textos << e.dados;
    EXPECT_TRUE(textos.contains("R$ 100.000,00")) << textos.join(" | ").toStdString();
    EXPECT_TRUE(textos.contains("R$ 1.000.000,00")) << textos.join(" | ").toStdString();
}

// A product flagged on its form ("Imprimir etiqueta") reaches the queue and is printed; queuing
// clears the flag.
TEST_F(Etiquetas, MarcadaNoCadastroEnfileiradaEImpressa)
{
    Exec("UPDATE CAD_PRODUTOS SET ETQ = 'NAO'");
    // The NCM code typed into the form below has to exist and be active.
    Exec("UPDATE OR INSERT INTO CAD_NCM (CODIGO, DESCRICAO, ATIVO) VALUES ('48202000', 'CADERNOS', 'SIM') MATCHING (CODIGO)");
    DialogAnswerer r;
    auto p = Abrir<TFrmProdutos>();
    Tecla(p.get(), Qt::Key_F2);
    // Typed in small letters; the label further down shows it in capitals.
    Digitar(p->edtDescricao, "caderno");
    Digitar(p->edtNCM->Edit, "48202000");
    Digitar(p->edtGTIN, "7891234567895");
    Digitar(p->edtPrecoVenda, "12,50");
    Focar(p->chkETQ);
    // The box is toggled with the space bar, as from the keyboard, so the form's own handling of
    // the change takes part.
    QTest::keyClick(p->chkETQ, Qt::Key_Space);
    Tecla(p.get(), Qt::Key_F5);
    // Any dialog here would mean that the form complained and the product may not have been saved.
    ASSERT_EQ(r.Quantidade(), 0) << r.Ultimo().Texto.toStdString();
    // Read before the form is destroyed, since the dataset goes with it.
    const int produto = p->QryCadastro->FieldByName("CODIGO").AsInteger();
    p.reset();

    const QString arquivo = caravo::test::NovaPastaTemporaria("etq") + "/cadastro.prn";
    Layout(arquivo, 1, 40);
    auto f = std::make_unique<TFrmEtiquetas>();
    MostrarAtiva(f.get());
    f->btnPesquisar->click();
    Digitar(f->edtQuantidade, "2");
    f->btnAdicionar->click();
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM ETIQUETA_IMPRESSAO WHERE FK_PRODUTO = :P", {{"P", produto}}), 2);
    EXPECT_EQ(Valor("SELECT ETQ FROM CAD_PRODUTOS WHERE CODIGO = :P", {{"P", produto}}).toString(), "NAO");
    f->btnImprimir->click();
    f->btnConfirmar->click();
    QFile a(arquivo);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    const TLido lido = Decodificar(etqZPLII, a.readAll());
    QStringList textos;
    for (const TElemento& e : lido.elementos)
        textos << e.tipo + ":" + e.dados;
    const QStringList umaEtiqueta = {"T:CADERNO", "T:R$ 12,50", "T:", "B:7891234567895"};
    EXPECT_EQ(textos, umaEtiqueta + umaEtiqueta);
    // A quantity of 2 becomes two queue rows, each printed as a label of one copy, and not one
    // label with a count of 2.
    EXPECT_EQ(lido.copias, QList<int>({1, 1}));
}

// ---------------------------------------------------------------- layout editor

class EditorEtiquetas : public Etiquetas
{
protected:
    // A field row typed into the editor's grid: Insert, then the cells as the user edits them.
    static void NovoCampo(TFrmConfigEtiqueta* f, const QString& tipo, int coluna, int linha, int fonte)
    {
        // The key goes to the grid, whose Insert adds the row; the layout must already be open for
        // editing.
        f->GridCampos->setFocus();
        QTest::keyClick(f->GridCampos, Qt::Key_Insert);
        QAbstractItemModel* m = f->GridCampos->model();
        // RecNo counts from 1 and model rows from 0. It is read after Insert, when the dataset
        // stands on the new row.
        const int r = f->QryCampos->RecNo() - 1;
        m->setData(m->index(r, 0), tipo, Qt::EditRole);
        m->setData(m->index(r, 1), QString::number(coluna), Qt::EditRole);
        m->setData(m->index(r, 2), QString::number(linha), Qt::EditRole);
        m->setData(m->index(r, 3), QString::number(fonte), Qt::EditRole);
    }
};

// Rows of the "Campos" grid edited out of order: each value goes to the row the person edited,
// the kind with its source column.
TEST_F(EditorEtiquetas, CamposEditadosForaDeOrdemFicamNaSuaLinha)
{
    DialogAnswerer r;
    auto f = std::make_unique<TFrmConfigEtiqueta>();
    MostrarAtiva(f.get());
    f->btnNovo->click();
    Digitar(f->edtDescricao, "gondola");
    f->btnGravar->click();
    // The layout just saved is the only one in the table, so the highest code is its code.
    const int codigo = Contar("SELECT MAX(CODIGO) FROM ETIQUETAS");
    f->btnAlterar->click();
    NovoCampo(f.get(), U("DESCRIÇÃO"), 5, 2, 1);
    NovoCampo(f.get(), U("REFERÊNCIA"), 5, 4, 1);
    // Saving and reopening before the edits makes the two rows come from the database, as they
    // would for a layout made earlier.
    f->btnGravar->click();
    f->btnAlterar->click();
    QAbstractItemModel* m = f->GridCampos->model();
    ASSERT_EQ(m->rowCount(), 2);
    // The edits go to row 1, row 0 and row 1 again, so a value written to the dataset's current
    // row instead of the addressed one would end up in the wrong field.
    EXPECT_TRUE(m->setData(m->index(1, 2), "7", Qt::EditRole));
    EXPECT_TRUE(m->setData(m->index(0, 0), U("PREÇO"), Qt::EditRole));
    EXPECT_TRUE(m->setData(m->index(1, 1), "9", Qt::EditRole));
    f->btnGravar->click();
    // Joins the rows into one string in the order they were created. COALESCE is needed because
    // concatenating a null would turn that row's whole text into null and hide it from the list.
    EXPECT_EQ(Valor("SELECT LIST(DESCRICAO || ':' || COALESCE(CAMPO, '-') || ':' || COLUNA || ':' || LINHA, ' | ') FROM "
                    "(SELECT * FROM ETIQUETA_CAMPOS WHERE FK_ETIQUETAS = :C ORDER BY CODIGO)",
                    {{"C", codigo}})
                  .toString(),
              U("PREÇO:PRC_VENDA:5:2 | REFERÊNCIA:REFERENCIA:9:7"));
    EXPECT_EQ(r.Quantidade(), 0) << r.Ultimo().Texto.toStdString();
}

TEST_F(EditorEtiquetas, NovoLayoutCamposESeteCamposRecusado)
{
    DialogAnswerer r;
    auto f = std::make_unique<TFrmConfigEtiqueta>();
    MostrarAtiva(f.get());
    EXPECT_EQ(f->windowTitle(), "Configurar Etiqueta");
    EXPECT_EQ(f->PageControl->currentWidget(), f->TabLista);
    EXPECT_EQ(f->cbPagCodigo->count(), 7);
    // Counted from the end, so the check holds however many ports come before these entries.
    EXPECT_EQ(f->cbPorta->itemText(f->cbPorta->count() - 4), "LPT1");
    EXPECT_TRUE(f->cbPorta->itemText(f->cbPorta->count() - 1).startsWith("TCP:"));

    f->btnNovo->click();
    ASSERT_EQ(f->PageControl->currentWidget(), f->TabConfiguracoes);
    Digitar(f->edtDescricao, "gondola");
    f->btnGravar->click();
    EXPECT_EQ(f->PageControl->currentWidget(), f->TabLista);
    const int codigo = Contar("SELECT MAX(CODIGO) FROM ETIQUETAS");
    // The description typed in small letters is stored in capitals.
    EXPECT_EQ(Valor("SELECT DESCRICAO FROM ETIQUETAS WHERE CODIGO = :C", {{"C", codigo}}).toString(), "GONDOLA");
    EXPECT_EQ(Contar("SELECT COLUNAS + LARGURA + ALTURA + ESQUERDA + TOPO + ESPACAMENTO + BARRA_ALTURA + BARRA_LARGURA + BARRA_FINA "
                     "FROM ETIQUETAS WHERE CODIGO = :C",
                     {{"C", codigo}}),
              0);

    // A new layout (0 columns) previews column 1 only.
    f->btnAlterar->click();
    f->btnVisualizar->click();
    // isHidden tells whether the panel itself was hidden. isVisible would also depend on its
    // parents being on screen.
    EXPECT_FALSE(f->pnColuna[0]->isHidden());
    EXPECT_TRUE(f->pnColuna[1]->isHidden());
    EXPECT_TRUE(f->pnColuna[2]->isHidden());

    // The source column follows the kind at every save.
    NovoCampo(f.get(), U("PREÇO"), 5, 2, 1);
    f->btnGravar->click();
    // Asks the database again at each call, so it shows what was saved and not what the grid
    // holds. It expects the layout to have a single field.
    auto campo = [codigo] { return Valor("SELECT CAMPO FROM ETIQUETA_CAMPOS WHERE FK_ETIQUETAS = :C", {{"C", codigo}}).toString(); };
    EXPECT_EQ(campo(), "PRC_VENDA");
    f->btnAlterar->click();
    // Only the kind is changed; the source column must follow from PRC_VENDA to GRUPO at the save.
    f->GridCampos->model()->setData(f->GridCampos->model()->index(0, 0), "GRUPO", Qt::EditRole);
    f->btnGravar->click();
    EXPECT_EQ(campo(), "GRUPO");

    // Six fields at most; the seventh is refused without a message.
    f->btnAlterar->click();
    // One field is already there, so six more ask for seven in all.
    for (int i = 0; i < 6; ++i)
        NovoCampo(f.get(), U("DESCRIÇÃO"), 5, 4 + i, 1);
    f->btnGravar->click();
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM ETIQUETA_CAMPOS WHERE FK_ETIQUETAS = :C", {{"C", codigo}}), 6);
    EXPECT_EQ(r.Quantidade(), 0);

    // Cancelar drops the edit.
    f->btnAlterar->click();
    Digitar(f->edtDescricao, "OUTRA");
    f->btnCancelar->click();
    EXPECT_EQ(Valor("SELECT DESCRICAO FROM ETIQUETAS WHERE CODIGO = :C", {{"C", codigo}}).toString(), "GONDOLA");
    // The dataset must go back as well, not only the stored row.
    EXPECT_EQ(f->QryEtiquetas->FieldByName("DESCRICAO").AsString(), "GONDOLA");
}

TEST_F(EditorEtiquetas, VisualizacaoEImpressaoDeTeste)
{
    const int l = Valor("INSERT INTO ETIQUETAS (DESCRICAO, COLUNAS, LARGURA, ALTURA, ESQUERDA, TOPO, BARRA_ALTURA, BARRA_LARGURA, "
                        "BARRA_FINA) VALUES ('TESTE', 2, 40, 30, 2, 3, 8, 3, 2) RETURNING CODIGO")
                      .toInt();
    // The fields have no source column: the test print fills them with the sample values listed in
    // esperado and needs no product.
    auto campo = [l](const char* tipo, int x, int y, int fonte) {
        Exec("INSERT INTO ETIQUETA_CAMPOS (FK_ETIQUETAS, DESCRICAO, COLUNA, LINHA, FONTES) VALUES (:E, :T, :X, :Y, :F)",
             {{"E", l}, {"T", U(tipo)}, {"X", x}, {"Y", y}, {"F", fonte}});
    };
    campo("CÓDIGO", 5, 2, 1);
    campo("CÓDIGO DE BARRA", 5, 10, 0);
    campo("DESCRIÇÃO", 6, 6, 2);
    DialogAnswerer r;
    auto f = std::make_unique<TFrmConfigEtiqueta>();
    MostrarAtiva(f.get());
    f->btnAlterar->click();
    // The row was inserted without model, resolution or port. They are set on the form and never
    // saved, so the test print has to use what the form shows.
    f->cbModelo->setCurrentText("etqZPLII");
    f->cbDPI->setCurrentText("dpi203");
    const QString arquivo = caravo::test::NovaPastaTemporaria("etq") + "/teste.prn";
    f->cbPorta->setEditText(arquivo);

    f->btnVisualizar->click();
    // Panels: column 1 at (ESQUERDA, TOPO), LARGURA x 3 wide; column 2 ESQUERDA after it.
    EXPECT_EQ(f->pnColuna[0]->geometry(), QRect(2, 3, 120, 30));
    // The second panel starts at 2 + 120 + 2 = 124.
    EXPECT_EQ(f->pnColuna[1]->geometry(), QRect(124, 3, 120, 30));
    EXPECT_TRUE(f->pnColuna[2]->isHidden());
    // Row 1 places text 1, row 2 (a barcode) the barcode, row 3 text 3; text 2 stays hidden.
    EXPECT_FALSE(f->lblTexto[1][0]->isHidden());
    // The first index is the label column and the second the field. Positions inside a panel are
    // scaled by 5: column 5 gives 25 and row 2 gives 10.
    EXPECT_EQ(f->lblTexto[1][0]->pos(), QPoint(25, 10));
    EXPECT_TRUE(f->lblTexto[0][1]->isHidden());
    EXPECT_FALSE(f->lblTexto[0][2]->isHidden());
    // The same scale gives 5 × 5 = 25 and 10 × 5 = 50, and the bar height of 8 becomes 40.
    EXPECT_EQ(f->lblBarra[0]->geometry(), QRect(25, 50, 120, 40));
    // The layout has three fields, so the fourth text has nothing to show.
    EXPECT_TRUE(f->lblTexto[0][3]->isHidden());

    // Cancelling the number of copies prints nothing; "x" prints one copy.
    r.Responder(TBotaoDialogo::Cancelar);
    f->btnImprimir->click();
    EXPECT_FALSE(QFile::exists(arquivo));
    r.Responder(TBotaoDialogo::Ok, "x");
    f->btnImprimir->click();
    EXPECT_EQ(r.Ultimo().Texto, U("Informe o numero de cópias"));
    // The typed text is kept as it was, although the print fell back to one copy.
    EXPECT_EQ(f->nCopias, "x");
    QFile a(arquivo);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    const TLido lido = Decodificar(etqZPLII, a.readAll());
    // The second label starts 40 mm to the right: (40 + 5) × 8 = 360 and (40 + 6) × 8 = 368 dots.
    // ESQUERDA and TOPO move the preview panels but not these positions.
    const QList<TElemento> esperado = {{"T", 40, 16, "1", "001"},  {"T", 48, 48, "2", "05 UN"},  {"B", 40, 80, "", "9788543105932"},
                                       {"T", 360, 16, "1", "002"}, {"T", 368, 48, "2", "10 UN"}, {"B", 360, 80, "", "9788543105933"}};
    EXPECT_EQ(lido.elementos, esperado);
    EXPECT_EQ(lido.copias, QList<int>({1}));

    // The Windows entries of the port list give a clear message.
    for (const char* porta : {"c:\\temp\\teste.txt", "\\\\localhost\\L42"}) {
        f->cbPorta->setEditText(porta);
        r.Responder(TBotaoDialogo::Ok, "1");
        f->btnImprimir->click();
        EXPECT_EQ(r.Ultimo().Texto, QString("Porta do Windows não disponível neste sistema: ") + porta);
    }
}

TEST_F(Etiquetas, ColunaDeBuscaOrdemEConfiguracoes)
{
    Exec("UPDATE CAD_PRODUTOS SET ETQ = 'NAO'");
    Produto(1, "BORRACHA", "NAO");
    Produto(1, "APONTADOR", "NAO");
    Produto(1, "CANETA", "NAO");
    DialogAnswerer r;
    auto f = std::make_unique<TFrmEtiquetas>();
    MostrarAtiva(f.get());
    f->btnPesquisar->click();
    // Walks the dataset to its end and leaves it there, so a test that needs a certain row must
    // move to it afterwards.
    auto descricoes = [&f] {
        QStringList l;
        for (f->QryProdutos->First(); !f->QryProdutos->Eof(); f->QryProdutos->Next())
            l << f->QryProdutos->FieldByName("DESCRICAO").AsString();
        return l;
    };
    // The code column takes digits only.
    Digitar(f->edtLocalizarProduto, "A1");
    // The letter is dropped and the digit stays, so the search runs on "1".
    EXPECT_EQ(f->edtLocalizarProduto->text(), "1");
    Digitar(f->edtLocalizarProduto, "");
    // Taken with the search box empty; the later counts are compared with it.
    const int total = f->QryProdutos->RecordCount();

    QHeaderView* h = f->GridProdutos->horizontalHeader();
    // The signal is sent directly instead of clicking at a pixel position; 3 is the description
    // column.
    emit h->sectionClicked(3);
    EXPECT_EQ(f->idx, 3);
    EXPECT_EQ(f->vOrdem, " ASC");
    EXPECT_EQ(f->QryProdutos->headerData(3, Qt::Horizontal).toString(), U(">> Descrição"));
    EXPECT_EQ(f->QryProdutos->headerData(0, Qt::Horizontal).toString(), U("Código"));
    // Choosing a column changes the order and must not filter the list.
    EXPECT_EQ(f->QryProdutos->RecordCount(), total);
    // With the description as the search column, letters are accepted where the code column
    // dropped them.
    Digitar(f->edtLocalizarProduto, "A");
    EXPECT_TRUE(descricoes().contains("APONTADOR"));
    Digitar(f->edtLocalizarProduto, "");
    QStringList asc = descricoes();
    // A second click on the same column turns the order round.
    emit h->sectionClicked(3);
    EXPECT_EQ(f->vOrdem, " DESC");
    QStringList desc = descricoes();
    // Comparing one order with the reverse of the other works without knowing which other products
    // the database holds.
    std::reverse(desc.begin(), desc.end());
    EXPECT_EQ(desc, asc);
    // Down in the search edit walks the products.
    f->QryProdutos->First();
    Focar(f->edtLocalizarProduto);
    QTest::keyClick(f->edtLocalizarProduto, Qt::Key_Down);
    EXPECT_EQ(f->QryProdutos->RecNo(), 2);

    // "Configurações" opens the editor modally; the lists reload after it closes.
    Produto(1, "NOVO NA FILA", "NAO");
    RegistrarClasse<TFrmConfigEtiqueta>();
    caravo::test::VigiaModal vigia;
    bool aberto = false;
    // Set up before the click on btnConfiguracoes, because that click does not return until the
    // modal editor has closed.
    vigia.QuandoAbrir<TFrmConfigEtiqueta>([&aberto](TFrmConfigEtiqueta* d) {
        aberto = true;
        d->btnSair->click();
    });
    f->btnSairProdutos->click();
    f->btnConfiguracoes->click();
    EXPECT_TRUE(aberto);
    // The extra product was inserted by SQL while the screen was open, so it is counted only if
    // the list was read again.
    EXPECT_EQ(f->QryProdutos->RecordCount(), total + 1);
}

} // namespace
