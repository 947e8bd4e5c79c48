#include "CadastroFixture.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>

#include "CrvETQ.h"
#include "support/DialogAnswerer.h"
#include "support/FakePosPrinter.h"
#include "support/TestEnv.h"
#include "uEtiquetas.h"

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
    bool operator==(const TElemento& o) const { return tipo == o.tipo && x == o.x && y == o.y && fonte == o.fonte && dados == o.dados; }
};
struct TLido
{
    QList<TElemento> elementos;
    QList<int> copias;
};

// Written from the programming manuals' command descriptions, apart from the generator.
TLido Decodificar(TCrvETQModelo modelo, const QByteArray& bytes)
{
    TLido r;
    const QString s = QString::fromLatin1(bytes);
    if (modelo == etqZPLII) {
        // ^FOx,y then ^A<font><orientation>,h,w or ^BY..^BE..; ^FD data ^FS; ^PQn
        QRegularExpression campo(R"(\^FO(\d+),(\d+)(\^A([^,\^]*?)[NRIB],\d+,\d+|\^BY[^\^]*\^BE[^\^]*)\^FD(.*?)\^FS)");
        for (auto it = campo.globalMatch(s); it.hasNext();) {
            const auto m = it.next();
            const bool barra = m.captured(3).startsWith("^BY");
            r.elementos << TElemento{barra ? "B" : "T", m.captured(1).toInt(), m.captured(2).toInt(), barra ? QString() : m.captured(4),
                                     m.captured(5)};
        }
        for (auto it = QRegularExpression(R"re(\^PQ(\d+)\^XZ)re").globalMatch(s); it.hasNext();)
            r.copias << it.next().captured(1).toInt();
    } else if (modelo == etqEpl2 || modelo == etqPplb) {
        for (const QString& l : s.split("\r\n")) {
            QRegularExpressionMatch m;
            if ((m = QRegularExpression(R"re(^A(\d+),(\d+),\d,([^,]+),\d+,\d+,[NR],"(.*)"$)re").match(l)).hasMatch())
                r.elementos << TElemento{"T", m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3), m.captured(4)};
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
    ImprimirCampo(e, 1, 1, 2, 5, "1", "CANETA", "TEXTOA", 0, 0, 0);
    ImprimirCampo(e, 1, 1, 6, 5, "abc", "R$ 10,00", "TEXTOB", 0, 0, 0);
    ImprimirCampo(e, 1, 1, 10, 5, "", "7891234567895", "BARRA", 3, 2, 8);
    e.Imprimir(3, 0);
    e.Desativar();
}

TEST(EtiquetaImpressora, BytesDeCadaLinguagemLidosDeVolta)
{
    struct Caso { TCrvETQModelo modelo; FakePosPrinter::Modo modo; QByteArray ouro; QList<TElemento> esperado; };
    const QList<TElemento> emDots = {{"T", 40, 16, "1", "CANETA"}, {"T", 40, 48, "2", "R$ 10,00"}, {"B", 40, 80, "", "7891234567895"}};
    const QList<TElemento> zpl = {{"T", 40, 16, "1", "CANETA"}, {"T", 40, 48, "abc", "R$ 10,00"}, {"B", 40, 80, "", "7891234567895"}};
    const QList<TElemento> ppla = {{"T", 50, 20, "1", "CANETA"}, {"T", 50, 60, "2", "R$ 10,00"}, {"B", 50, 100, "", "7891234567895"}};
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
        FakePosPrinter f(c.modo);
        TCrvETQ e;
        e.Modelo = c.modelo;
        e.DPI = dpi203;
        e.Porta = f.Porta();
        Etiqueta(e);
        ASSERT_TRUE(f.AguardarRecebidos(c.ouro.size())) << c.modelo << " " << f.Recebido().toStdString();
        EXPECT_EQ(f.Recebido(), c.ouro) << c.modelo;
        const TLido lido = Decodificar(c.modelo, f.Recebido());
        EXPECT_EQ(lido.elementos, c.esperado) << c.modelo;
        EXPECT_EQ(lido.copias, QList<int>({3})) << c.modelo;
    }
    TCrvETQ esc;
    esc.Modelo = etqEscLabel;
    esc.Porta = caravo::test::NovaPastaTemporaria("etq") + "/x.prn";
    try {
        esc.Ativar();
        ADD_FAILURE();
    } catch (const ECrvETQ& x) {
        EXPECT_EQ(x.Message(), "Modelo de etiqueta não suportado: etqEscLabel");
    }
}

class Etiquetas : public caravo::test::TesteCadastro
{
protected:
    void SetUp() override
    {
        TesteCadastro::SetUp();
        Exec("DELETE FROM ETIQUETA_IMPRESSAO");
        Exec("DELETE FROM ETIQUETAS");
    }
    static int Produto(int empresa, const char* descricao, const char* etq)
    {
        return Valor("INSERT INTO CAD_PRODUTOS (EMPRESA, DESCRICAO, CODIGO_BARRA, PRC_VENDA, ETQ) VALUES (:E, :D, '7891234567895', 10, :Q) "
                     "RETURNING CODIGO",
                     {{"E", empresa}, {"D", descricao}, {"Q", etq}})
            .toInt();
    }
    static int Layout(const QString& porta, int colunas, int largura)
    {
        const int l = Valor("INSERT INTO ETIQUETAS (DESCRICAO, MODELO, DPI, PORTA, COLUNAS, LARGURA, ESQUERDA, BARRA_ALTURA, BARRA_LARGURA, "
                            "BARRA_FINA) VALUES ('GONDOLA', 'etqZPLII', 'dpi203', :P, :C, :L, 0, 8, 3, 2) RETURNING CODIGO",
                            {{"P", porta}, {"C", colunas}, {"L", largura}})
                          .toInt();
        auto campo = [l](const char* tipo, const char* coluna, int x, int y, int caracteres) {
            Exec("INSERT INTO ETIQUETA_CAMPOS (FK_ETIQUETAS, DESCRICAO, CAMPO, COLUNA, LINHA, FONTES, CARACTERES) "
                 "VALUES (:E, :T, :C, :X, :Y, 1, :N)",
                 {{"E", l}, {"T", U(tipo)}, {"C", coluna ? QVariant(coluna) : QVariant()}, {"X", x}, {"Y", y}, {"N", caracteres}});
        };
        campo("DESCRIÇÃO", "DESCRICAO", 5, 2, 10);
        campo("PREÇO", "PRC_VENDA", 5, 6, 20);
        campo("REFERÊNCIA", "REFERENCIA", 5, 8, 0);
        campo("PREÇO ATACADO", nullptr, 5, 9, 10);
        campo("CÓDIGO DE BARRA", "CODIGO_BARRA", 5, 10, 13);
        return l;
    }
};

TEST_F(Etiquetas, FilaImpressaEmDuasColunas)
{
    Exec("UPDATE CAD_PRODUTOS SET ETQ = 'NAO'");
    Produto(1, "CANETA AZUL BIC", "SIM");
    Produto(1, "LAPIS PRETO", "SIM");
    const int outra = Produto(2, "DE OUTRA EMPRESA", "SIM");
    DialogAnswerer r;
    auto f = std::make_unique<TFrmEtiquetas>();
    MostrarAtiva(f.get());
    f->btnPesquisar->click();
    f->btnAdicionar->click();
    EXPECT_EQ(r.Ultimo().Texto, "Informe a quantidade");
    Digitar(f->edtQuantidade, "3");
    f->btnAdicionar->click();
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM ETIQUETA_IMPRESSAO WHERE FK_EMPRESA = 1"), 6);
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM CAD_PRODUTOS WHERE ETQ = 'SIM'"), 1); // the other company's flag stays
    EXPECT_EQ(Valor("SELECT ETQ FROM CAD_PRODUTOS WHERE CODIGO = :C", {{"C", outra}}).toString(), "SIM");
    EXPECT_EQ(f->QryImpressao->RecordCount(), 6);
    Exec("DELETE FROM ETIQUETA_IMPRESSAO WHERE CODIGO = (SELECT MAX(CODIGO) FROM ETIQUETA_IMPRESSAO)"); // 5 rows
    f->FiltrarImpressao();

    f->btnImprimir->click();
    EXPECT_EQ(r.Ultimo().Texto, "Configure etiqueta!");
    const QString arquivo = caravo::test::NovaPastaTemporaria("etq") + "/fila.prn";
    Layout(arquivo, 2, 40);
    f->btnImprimir->click();
    ASSERT_TRUE(f->pnSelecao->isVisible());
    r.Limpar();
    f->btnConfirmar->click();
    EXPECT_FALSE(f->pnSelecao->isVisible());
    ASSERT_EQ(r.Quantidade(), 1); // the field without a column, named once
    EXPECT_TRUE(r.Ultimo().Texto.contains(U("PREÇO ATACADO")));
    QFile a(arquivo);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    const QByteArray bytes = a.readAll();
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
    EXPECT_EQ(lido.elementos.size(), 4 * 5);
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM ETIQUETA_IMPRESSAO"), 5); // printing keeps the queue

    // A port that cannot be opened: the component's message, the queue unchanged.
    Exec("UPDATE ETIQUETAS SET PORTA = '/nao/existe/porta.prn'");
    f->btnImprimir->click();
    f->btnConfirmar->click();
    EXPECT_FALSE(r.Ultimo().Texto.isEmpty());
    EXPECT_FALSE(f->pnSelecao->isVisible());
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM ETIQUETA_IMPRESSAO"), 5);

    // A layout that is not of 1 to 3 columns is refused.
    Exec("UPDATE ETIQUETAS SET COLUNAS = 4");
    f->btnImprimir->click();
    f->btnConfirmar->click();
    EXPECT_EQ(r.Ultimo().Texto, "Informe o numero de Colunas!");

    r.Responder(true);
    f->btnLimpar->click();
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM ETIQUETA_IMPRESSAO"), 0);
}

} // namespace
