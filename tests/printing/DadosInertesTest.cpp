#include <gtest/gtest.h>

#include <QFile>

#include "CrvNFeDANFeESCPOS.h"
#include "pcnNFe.h"
#include "posprinter/CrvPosCheques.h"
#include "posprinter/CrvPosPrinter.h"
#include "support/DocumentosFiscais.h"
#include "support/EscPosDecoder.h"
#include "support/TestEnv.h"

using caravo::test::EscPosDecoder;
using caravo::test::EscPosItem;
using D = caravo::test::EscPosDecoder::Dialeto;

namespace {

QByteArray LerArquivo(const QString& nome)
{
    QFile f(nome);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString Q(std::initializer_list<char16_t> cs)
{
    QString r;
    for (char16_t c : cs)
        r += QChar(c);
    return r;
}

// Commands a value could try to form: ESC p 0 25 250 (drawer), GS V 0 (cut), ESC @ (initialise),
// DLE EOT 1 (status request).
const QString kGaveta = Q({0x1B, u'p', 0, 25, 250});
const QString kCorte = Q({0x1D, u'V', 0});
const QString kIniciar = Q({0x1B, u'@'});
const QString kStatus = Q({0x10, 0x04, 0x01});

QString SemControles(QString s)
{
    for (QChar& c : s)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = QLatin1Char(' ');
    return s;
}

const QString kDescricao = QStringLiteral("CAFÉ|PÃO ") + kGaveta + QStringLiteral(" CORTE ") + kCorte + QStringLiteral(" INI ")
                           + kIniciar + QStringLiteral(" ST ") + kStatus + QStringLiteral(" </corte_total> FIM");
const QString kNome = QStringLiteral("JOSÉ") + kIniciar + kStatus + QStringLiteral("|") + kCorte + QStringLiteral("</corte_total>SÃO");

struct Modelo
{
    TCrvPosPrinterModelo modelo;
    D dialeto;
    bool corta; // the model has a cut command (EpsonP2 has none)
};

std::string Nome(const ::testing::TestParamInfo<Modelo>& i) { return NomeModeloPosPrinter(i.param.modelo).toStdString(); }

const auto kModelos = ::testing::Values(
    Modelo{ppEscPosEpson, D::Epson, true}, Modelo{ppEscBematech, D::Bematech, true}, Modelo{ppEscVox, D::Bematech, true},
    Modelo{ppEscDaruma, D::Daruma, true}, Modelo{ppEscDiebold, D::Epson, true}, Modelo{ppEscEpsonP2, D::EpsonP2, false},
    Modelo{ppCustomPos, D::Custom, true}, Modelo{ppEscPosStar, D::Star, true}, Modelo{ppEscZJiang, D::ZJiang, true},
    Modelo{ppEscGPrinter, D::Epson, true}, Modelo{ppEscDatecs, D::Datecs, true}, Modelo{ppEscSunmi, D::Star, true});

bool EhCorte(const EscPosItem& i)
{
    return i.Nome == QLatin1String("GS V") || i.Nome == QLatin1String("ESC i") || i.Nome == QLatin1String("ESC w")
           || i.Nome == QLatin1String("ESC m");
}

bool EhGaveta(const EscPosItem& i)
{
    return i.Nome == QLatin1String("ESC p") || i.Nome == QLatin1String("ESC v") || i.Nome == QLatin1String("ESC v n")
           || i.Nome == QLatin1String("ESC 80") || i.Nome == QLatin1String("DLE DC4");
}

// The receipt as the sale screen prints it: a fresh printer object per print, page 1252, the
// port opened and closed around each send.
class ReciboPorModelo : public ::testing::TestWithParam<Modelo>
{
protected:
    void SetUp() override
    {
        arquivo = caravo::test::NovaPastaTemporaria() + QStringLiteral("/recibo.prn");
        nfe = caravo::test::LerDocumentoGolden(QStringLiteral("nfce65_v400_cartao.xml"));
        nfe->Det[0].Prod.xProd = kDescricao;
        nfe->Det[0].Prod.uCom = QStringLiteral("U|N");
        nfe->Dest.CNPJCPF = QStringLiteral("12345678909");
        nfe->Dest.xNome = kNome;
    }

    void ImprimirRecibo()
    {
        TCrvPosPrinter p;
        p.SetModelo(GetParam().modelo);
        p.SetPorta(arquivo);
        p.PaginaDeCodigo = pc1252;
        p.ColunasFonteNormal = 48;
        p.LinhasEntreCupons = 7;
        p.ControlePorta = true;
        p.Esperar = [](int) {};
        p.ConfigLogo.KeyCode1 = '1'; // the stored logo every model takes
        p.ConfigLogo.KeyCode2 = 0;
        TCrvNFeDANFeESCPOS d;
        d.PosPrinter = &p;
        d.ImprimeQRCodeLateral = true;
        d.ViaConsumidor = true;
        colunas = d.ColunasTexto();
        d.ImprimirDANFE(nfe.get());
    }

    // The drawer as the sale screen opens it: a fresh printer object with its defaults.
    void AbrirGaveta()
    {
        TCrvPosPrinter p;
        p.SetModelo(GetParam().modelo);
        p.SetPorta(arquivo);
        p.Esperar = [](int) {};
        p.Ativar();
        p.AbrirGaveta(1);
        p.Desativar();
    }

    QList<EscPosItem> Decodificar(const QByteArray& bytes)
    {
        try {
            return EscPosDecoder::Decodificar(bytes, GetParam().dialeto);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what() << "\n" << bytes.toHex(' ').constData();
            return {};
        }
    }

    QString arquivo;
    std::unique_ptr<TNFe> nfe;
    int colunas = 0;
};

// Values holding printer commands, "|" and tags print as text on every model: the stream
// carries the layout's one cut, no drawer, one initialisation, and the text intact with its
// accents read in the table the printer was told to use.
TEST_P(ReciboPorModelo, DataNeverBecomesCommands)
{
    ImprimirRecibo();
    const QByteArray bytes = LerArquivo(arquivo);
    const QList<EscPosItem> itens = Decodificar(bytes);
    ASSERT_FALSE(itens.isEmpty());
    int cortes = 0, gavetas = 0, inicios = 0, status = 0;
    for (const EscPosItem& i : itens) {
        cortes += EhCorte(i);
        gavetas += EhGaveta(i);
        inicios += i.Nome == QLatin1String("ESC @");
        status += i.Nome.startsWith(QLatin1String("DLE"));
    }
    EXPECT_EQ(cortes, GetParam().corta ? 1 : 0);
    if (GetParam().corta)
        EXPECT_TRUE(EhCorte(itens.last())) << itens.last().Descricao().toStdString();
    EXPECT_EQ(gavetas, 0);
    EXPECT_EQ(inicios, 1);
    EXPECT_EQ(status, 0);

    const QString texto = EscPosDecoder::TextoImpresso(bytes, GetParam().dialeto);
    EXPECT_TRUE(texto.contains(SemControles(kDescricao))) << texto.toStdString();
    EXPECT_TRUE(texto.contains(SemControles(kNome))) << texto.toStdString();
    // the unit's "|" stays in its column: quantity (15), blank, unit (6), " X ", unit price
    QString linhaValores;
    for (const QString& l : texto.split(QLatin1Char('\n')))
        if (l.contains(QLatin1String("U|N")))
            linhaValores = l;
    EXPECT_EQ(linhaValores.size(), colunas) << linhaValores.toStdString();
    EXPECT_EQ(linhaValores.mid(16, 9), QStringLiteral("U|N    X ")) << linhaValores.toStdString();
    EXPECT_TRUE(linhaValores.endsWith(QLatin1String("5,00"))) << linhaValores.toStdString();
}

// Accents read right on the first receipt and on the next one after a drawer kick, whose bytes
// are the pulse alone: the drawer leaves the printer's table as it found it.
TEST_P(ReciboPorModelo, AccentsBeforeAndAfterTheDrawer)
{
    ImprimirRecibo();
    const qsizetype antes = LerArquivo(arquivo).size();
    AbrirGaveta();
    const QByteArray gaveta = LerArquivo(arquivo).mid(antes);
    ImprimirRecibo();

    const QList<EscPosItem> pulso = Decodificar(gaveta);
    if (GetParam().modelo == ppEscEpsonP2) {
        EXPECT_TRUE(pulso.isEmpty());
    } else {
        ASSERT_EQ(pulso.size(), 1) << gaveta.toHex(' ').constData();
        EXPECT_TRUE(EhGaveta(pulso[0])) << pulso[0].Descricao().toStdString();
    }
    const QString texto = EscPosDecoder::TextoImpresso(LerArquivo(arquivo), GetParam().dialeto);
    EXPECT_EQ(texto.count(SemControles(kDescricao)), 2) << texto.toStdString();
    EXPECT_EQ(texto.count(QStringLiteral("Consulte pela Chave de Acesso em")), 2);
    EXPECT_FALSE(texto.contains(QChar(0xFFFD))) << texto.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Modelos, ReciboPorModelo, kModelos, Nome);

// The plain-text model knows no command: whatever a value holds, the stream is text and line feeds.
TEST(ReciboTextoPuro, OnlyTextAndLineFeeds)
{
    const QString arquivo = caravo::test::NovaPastaTemporaria() + QStringLiteral("/texto.prn");
    auto nfe = caravo::test::LerDocumentoGolden(QStringLiteral("nfce65_v400_cartao.xml"));
    nfe->Det[0].Prod.xProd = kDescricao;
    TCrvPosPrinter p;
    p.SetPorta(arquivo);
    p.PaginaDeCodigo = pc1252;
    TCrvNFeDANFeESCPOS d;
    d.PosPrinter = &p;
    d.ImprimirDANFE(nfe.get());
    for (const EscPosItem& i : EscPosDecoder::Decodificar(LerArquivo(arquivo)))
        EXPECT_TRUE(i.Nome == QLatin1String("TEXT") || i.Nome == QLatin1String("LF")) << i.Descricao().toStdString();
}

// Cheque texts are data too: payee, city and complement print as text at their positions.
TEST(ChequeDados, ControlBytesPrintAsBlanks)
{
    const QString arquivo = caravo::test::NovaPastaTemporaria() + QStringLiteral("/cheque.prn");
    TCrvPosPrinter p;
    p.SetModelo(ppEscPosEpson);
    p.SetPorta(arquivo);
    p.Esperar = [](int) {};
    p.PosCheques().SetFileName(QString());
    p.Ativar();
    p.ImprimirCheque(1, Currency(10), QDate(2026, 1, 5), QStringLiteral("JOSE") + kGaveta, QStringLiteral("SP") + kCorte,
                     QStringLiteral("REF") + kIniciar + kStatus);
    const QByteArray bytes = LerArquivo(arquivo);
    int proibidos = 0;
    for (const EscPosItem& i : EscPosDecoder::Decodificar(bytes))
        proibidos += EhCorte(i) || EhGaveta(i) || i.Nome == QLatin1String("ESC @") || i.Nome.startsWith(QLatin1String("DLE"));
    EXPECT_EQ(proibidos, 0);
    const QByteArray texto = EscPosDecoder::Texto(bytes);
    EXPECT_TRUE(texto.contains("JOSE p  \xA3\n")) << texto.toStdString(); // 250 (ú) in page 850
    EXPECT_TRUE(texto.contains("SP V \n"));
    EXPECT_TRUE(texto.contains("REF @   \n"));
}

} // namespace
