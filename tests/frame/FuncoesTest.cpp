/*
 * Calls the free helper functions for text, document numbers, dates, money, variants, the class
 * registry, batch numbers, printers and TLS with literal input and compares the exact result.
 * Where many inputs share one rule they sit in a table of cases, and the input or a label is
 * streamed so that a failure names its case. Most tests need no preparation. The class list holds
 * a registry guard, the Internet probe changes ini keys and environment variables shared by the
 * whole program and clears them itself, and the grid formats need the database fixture.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>
#include <QTcpServer>
#include <QWidget>

#include "App.Funcoes.h"
#include "CaravoRoot.h"
#include "CrvQuery.h"
#include "IniFile.h"
#include "RegistroClasses.h"
#include "support/TempDatabase.h"
#include "support/TestEnv.h"

namespace {

// The literals are read as UTF-8, so "ÁGUA" arrives as four letters; read as Latin-1, its first
// letter would become two characters.
QString U(const char* s) { return QString::fromUtf8(s); }
// Money is built from decimal text rather than from a double, so 0.0005 is exact when the rounding
// tests start from it.
Currency C(const char* s) { return Currency::ParseXml(QString::fromLatin1(s)); }

TEST(Funcoes, TextHelpers)
{
    // The replacement contains the text searched for. Each of the three letters becomes two, six
    // in all, and what was inserted is not searched again.
    EXPECT_EQ(SubstituirTexto(U("aaa"), U("a"), U("aa")), U("aaaaaa"));
    EXPECT_EQ(SubstituirTexto(U("abcabc"), U("bc"), U("")), U("aa"));
    // Empty search text matches nothing and the input comes back unchanged.
    EXPECT_EQ(SubstituirTexto(U("abc"), U(""), U("x")), U("abc"));
    EXPECT_EQ(ZerosEsquerda(U("123"), 6), U("000123"));
    // The width is a minimum: seven digits asked to fill six places are not cut.
    EXPECT_EQ(ZerosEsquerda(U("1234567"), 6), U("1234567"));
    EXPECT_EQ(PrimeiraMaiuscula(U("cAIXA")), U("Caixa"));
    // Only the first letter of the whole text stays upper case, not that of each word, and
    // accented letters change case too.
    EXPECT_EQ(PrimeiraMaiuscula(U("ÁGUA ÉTICA")), U("Água ética"));
    EXPECT_EQ(PrimeiraMaiuscula(QString()), QString());
    // Empty text counts as all digits, so a caller that needs a number has to test for emptiness
    // as well.
    EXPECT_TRUE(ApenasDigitos(QString()));
    EXPECT_FALSE(ApenasDigitos(U("12a")));
    EXPECT_EQ(SomenteNumeros(U("(11) 98765-4321")), U("11987654321"));
}

TEST(Funcoes, FormatarCPFCNPJ)
{
    struct Caso { const char* entrada; const char* saida; };
    // The count of digits picks the result, not the length of the text: the punctuated CPF has 14
    // characters but 11 digits and still gets the CPF mask. Fourteen digits get the CNPJ mask, 12
    // and 15 give empty text, and 16 give "0".
    const Caso casos[] = {
        {"123.456.789-09", "123.456.789-09"}, {"12345678909", "123.456.789-09"},
        {"11222333000181", "11.222.333/0001-81"}, {"11.222.333/0001-81", "11.222.333/0001-81"},
        {"123456789012", ""}, {"123456789012345", ""}, {"1234567890123456", "0"}, {"", ""},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(FormatarCPFCNPJ(U(c.entrada)), U(c.saida)) << c.entrada;
}

TEST(Funcoes, FileNameWithoutExtension)
{
    // The backslash separates folders here even on a system whose own separator is the slash.
    EXPECT_EQ(NomeArquivoSemExtensao(U("C:\\Caravo\\Binarios\\Caravo.exe")), U("Caravo"));
    EXPECT_EQ(NomeArquivoSemExtensao(U("/home/x/Caravo")), U("Caravo"));
    // Only the last extension goes; the earlier ".exe" is part of the name.
    EXPECT_EQ(NomeArquivoSemExtensao(U("a.exe.b.exe")), U("a.exe.b"));
}

TEST(Funcoes, ValidarData)
{
    // An impossible date, text that is no date and an empty input all fall back to the current
    // day, so the expected text is computed at run time.
    const QString hoje = QDate::currentDate().toString(U("dd/MM/yyyy"));
    EXPECT_EQ(ValidarData(U("31/02/2025")), hoje);
    EXPECT_EQ(ValidarData(U("abc")), hoje);
    EXPECT_EQ(ValidarData(QString()), hoje);
    EXPECT_EQ(ValidarData(U("1/2/2025")), U("01/02/2025"));
    // 2024 is a leap year, so 29 February stands, and the blanks around it are dropped.
    EXPECT_EQ(ValidarData(U(" 29/02/2024 ")), U("29/02/2024"));
    // A two-digit year is placed in the 2000s; with no year at all, the current one is added.
    EXPECT_EQ(ValidarData(U("05/06/25")), U("05/06/2025"));
    EXPECT_EQ(ValidarData(U("05/06")), U("05/06/") + QString::number(QDate::currentDate().year()));
}

TEST(Funcoes, PercentagesOnMoney)
{
    EXPECT_EQ(DescontarPercentual(C("100"), C("10")), C("90"));
    EXPECT_EQ(AcrescentarPercentual(C("100"), C("12.5")), C("112.5"));
    // A rate of 0 or less leaves the price alone (never prices goods at zero).
    EXPECT_EQ(DescontarPercentual(C("100"), C("0")), C("100"));
    EXPECT_EQ(AcrescentarPercentual(C("100"), C("-5")), C("100"));
    // Rounded to 4 decimals, halves to even: 0.0005 x 10% = 0.00005 -> 0.0004 / 0.0006.
    EXPECT_EQ(DescontarPercentual(C("0.0005"), C("10")), C("0.0004"));
    EXPECT_EQ(AcrescentarPercentual(C("0.0005"), C("10")), C("0.0006"));
    // 3.33% of 19.99 is 0.665667, which leaves 19.324333, kept as 19.3243.
    EXPECT_EQ(DescontarPercentual(C("19.99"), C("3.33")), C("19.3243"));

    EXPECT_EQ(CalcularPercentual(C("10"), C("2.5")), C("0.25"));
    // Ties go to the even last digit (ABNT): 0.12345 -> 0.1234, 0.12355 -> 0.1236.
    EXPECT_EQ(CalcularPercentual(C("1.2345"), C("10")), C("0.1234"));
    EXPECT_EQ(CalcularPercentual(C("1.2355"), C("10")), C("0.1236"));
    // The sign does not change the tie: -0.12355 lies between -0.1235 and -0.1236 and goes to the
    // even 6.
    EXPECT_EQ(CalcularPercentual(C("-1.2355"), C("10")), C("-0.1236"));
}

TEST(Funcoes, EstaVazio)
{
    struct Caso { QVariant v; bool vazio; const char* nome; };
    // Zero is not treated alike in every type: an int, a double and a currency of 0 are empty, but
    // a 64-bit 0 and false are values. The date 30/12/1899 is day zero of Delphi's date type and
    // so counts as not filled in.
    const Caso casos[] = {
        {QVariant(), true, "unassigned"},
        {QVariant(QMetaType::fromType<int>()), true, "null int"},
        {QVariant(U("   ")), true, "blanks"},
        {QVariant(U(" x ")), false, "text"},
        {QVariant(0), true, "int 0"},
        {QVariant(5), false, "int 5"},
        {QVariant(0.0), true, "double 0"},
        {QVariant::fromValue(Currency()), true, "currency 0"},
        {QVariant::fromValue(C("0.01")), false, "currency"},
        {QVariant(QDate(1899, 12, 30)), true, "zero date"},
        {QVariant(QDate(2000, 1, 1)), false, "date"},
        {QVariant(false), false, "bool"},
        {QVariant(qlonglong(0)), false, "int64"},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(EstaVazio(c.v), c.vazio) << c.nome;
}

class TFrmTesteA : public QWidget { public: using QWidget::QWidget; };

TEST(Funcoes, ListsRegisteredClassesInOrder)
{
    // Held for the whole test, because the registrations below go into a registry that free
    // functions reach without any object.
    TGuardaRegistroClasses registro;
    RegistrarClasse(U("TFrmZeta"), &QWidget::staticMetaObject, [](QWidget* d) { return new QWidget(d); });
    RegistrarClasse(U("TFrmAlfa"), &QWidget::staticMetaObject, [](QWidget* d) { return new QWidget(d); });
    // The same name in another letter case takes over the first entry: the lookup further down
    // must build a QLineEdit, not a plain QWidget.
    RegistrarClasse(U("tfrmzeta"), &QLineEdit::staticMetaObject, [](QWidget* d) { return new QLineEdit(d); });
    // The list starts with an entry of its own to show that the class names are appended and the
    // caller's content is kept.
    QStringList lista{U("antes")};
    ListarClasses(lista);
    ASSERT_GE(lista.size(), 3);
    EXPECT_EQ(lista[0], U("antes"));
    // The order is that of registration, not the alphabet, so Zeta comes before Alfa.
    EXPECT_LT(lista.indexOf(U("TFrmZeta")), lista.indexOf(U("TFrmAlfa")));
    const TClasseRegistrada* c = ObterClasse(U("TFRMZETA"));
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->DescendeDe(QWidget::staticMetaObject));
    // Created without a parent, the widget belongs to the caller, hence the unique_ptr.
    std::unique_ptr<QWidget> w(c->Criar(nullptr));
    EXPECT_NE(qobject_cast<QLineEdit*>(w.get()), nullptr);
    EXPECT_EQ(ObterClasse(U("TFrmNenhum")), nullptr);
    TClassesEnum().EnumClasses(nullptr); // a missing list is left alone
}

TEST(Funcoes, TextoParaValor)
{
    QLineEdit edit;
    edit.setText(U("1234,56"));
    EXPECT_DOUBLE_EQ(TextoParaValor(&edit), 1234.56);
    // The comma is the decimal separator and a thousands point is not accepted: "1.234,56" gives
    // 0, the same as "abc", so the result alone does not tell a zero from unreadable text.
    for (const char* s : {"abc", "", "1.234,56", "12,3,4"}) {
        edit.setText(U(s));
        EXPECT_EQ(TextoParaValor(&edit), 0.0) << s;
    }
    EXPECT_DOUBLE_EQ(TextoParaValor(U(" -0,5 ")), -0.5);
}

TEST(Funcoes, FileVersionAndVolumeSerial)
{
    // The test program reads its own file, so it must itself be built with this version.
    EXPECT_EQ(VersaoArquivo(QCoreApplication::applicationFilePath()), U("1.0.4.0"));
    const QString pasta = caravo::test::NovaPastaTemporaria();
    QFile f(pasta + U("/machine-id"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("3f9a1c0de4b24f6c8a1b2c3d4e5f6a7b\n");
    // Closing writes the buffered text to disk, which the calls below need since they open the
    // file by name.
    f.close();
    EXPECT_EQ(VersaoArquivo(f.fileName()), QString());
    // The serial is the first eight characters of the identifier in upper case. The letter of the
    // drive may be in either case, while a drive such as Q gives eight zeros.
    EXPECT_EQ(SerialVolume(U("C"), f.fileName()), U("3F9A1C0D"));
    EXPECT_EQ(SerialVolume(U("c"), f.fileName()), U("3F9A1C0D"));
    EXPECT_EQ(SerialVolume(U("Q"), f.fileName()), U("00000000"));
    EXPECT_EQ(SerialVolume(U("C"), pasta + U("/nao-existe")), U("00000000"));
    // Without a file argument the value depends on the computer, so just its length is checked.
    EXPECT_EQ(SerialVolume(U("C")).size(), 8);
}

TEST(Funcoes, BatchNumbers)
{
    EXPECT_EQ(GerarLote().size(), 14);
    EXPECT_TRUE(ApenasDigitos(GerarLoteNFCe()));
    // From 2022 on the ten digits exceed 32 bits; the value must still be the date-time.
    EXPECT_EQ(GerarIdLote(QDateTime(QDate(2025, 12, 31), QTime(23, 59))), 2512312359LL);
    // The digits are yyMMddHHmm: 21 01 02 03 04 gives 2101020304, which is still below the 32-bit
    // limit of 2147483647.
    EXPECT_EQ(GerarIdLote(QDateTime(QDate(2021, 1, 2), QTime(3, 4))), 2101020304LL);
    EXPECT_GT(GerarIdLote(), 2147483647LL);
}

TEST(Funcoes, ValueInList)
{
    EXPECT_TRUE(ValorNaLista({100, 110, 150, 301, 302}, C("150")));
    // The comparison is exact down to the fourth decimal, so 150.0001 is not 150.
    EXPECT_FALSE(ValorNaLista({100, 110, 150}, C("150.0001")));
    EXPECT_TRUE(ValorNaLista({0.1, 0.2}, C("0.1")));
    EXPECT_FALSE(ValorNaLista({}, C("0")));
}

TEST(Funcoes, InternetProbeUsesTheConfiguredDestination)
{
    TIniFile ini(CaminhoCaravo(U("C:\\Caravo\\Binarios\\Caravo.ini")));
    // Both keys are written together, so a probe cannot combine the host of one case with the port
    // of another.
    auto destino = [&ini](const QString& host, int porta) {
        ini.WriteString(U("PARAMETROS"), U("InternetHost"), host);
        ini.WriteInteger(U("PARAMETROS"), U("InternetPorta"), porta);
    };
    QTcpServer servidor;
    // No port is given, so the system picks a free one. The connection completes in the system's
    // own queue, and the test does not have to accept it.
    ASSERT_TRUE(servidor.listen(QHostAddress::LocalHost));
    destino(U("127.0.0.1"), servidor.serverPort());
    EXPECT_TRUE(TemInternet());
    // The port is kept before closing, because a closed QTcpServer reports port 0.
    const quint16 porta = servidor.serverPort();
    servidor.close();
    destino(U("127.0.0.1"), porta);
    EXPECT_FALSE(TemInternet());
    // The environment wins over the ini.
    QTcpServer outro;
    // The ini still names the closed port, so a successful probe here can come from the
    // environment values alone.
    ASSERT_TRUE(outro.listen(QHostAddress::LocalHost));
    qputenv("CARAVO_INTERNET_HOST", "127.0.0.1");
    qputenv("CARAVO_INTERNET_PORTA", QByteArray::number(outro.serverPort()));
    EXPECT_TRUE(TemInternet());
    // Both variables must go before the next probe, or they would still override the host written
    // to the ini.
    qunsetenv("CARAVO_INTERNET_HOST");
    qunsetenv("CARAVO_INTERNET_PORTA");
    // The ending .invalid is reserved and does not resolve, so this probe fails at the name
    // lookup.
    destino(U("host.invalid"), 80);
    EXPECT_FALSE(TemInternet());
    // The ini outlives this test; without the keys, later tests are back on the default
    // destination.
    ini.DeleteKey(U("PARAMETROS"), U("InternetHost"));
    ini.DeleteKey(U("PARAMETROS"), U("InternetPorta"));
}

// Adds nothing to the database fixture but a suite name of its own.
class FormatarGrade : public caravo::test::TesteComBanco
{
};

TEST_F(FormatarGrade, SetsDisplayFormatsByFieldKind)
{
    TCrvQuery ddl(&Conexao());
    ddl.SetSQL(U("create table GRADE_T (I integer, S smallint, B bigint, F double precision, "
                 "N numeric(18,4), D date, T timestamp, V varchar(10))"));
    ddl.ExecSQL();
    TCrvQuery q(&Conexao());
    q.SetSQL(U("select * from GRADE_T"));
    FormatarCamposGrade(q); // closed: nothing to do
    q.Open();
    FormatarCamposGrade(q);
    struct Caso { const char* campo; const char* formato; };
    // The formats follow the exact field kind: the two smaller integers get one but bigint does
    // not, and a date gets one but a timestamp does not.
    const Caso casos[] = {{"I", "#,##"},     {"S", "#,##"}, {"B", ""}, {"F", "#,##0.00"},
                          {"N", "#,##0.00"}, {"D", "dd/mm/yyyy"}, {"T", ""}, {"V", ""}};
    for (const Caso& c : casos)
        EXPECT_EQ(q.FieldByName(U(c.campo)).DisplayFormat(), U(c.formato)) << c.campo;
}

TEST(Funcoes, PrinterModelTlsAndAlignment)
{
    struct Caso { const char* nome; int indice; };
    // Names match in any letter case. An unknown or empty name gives 0, the same index as
    // ppEscPosStar.
    const Caso casos[] = {{"ppEscBematech", 2}, {"PPESCBEMATECH", 2}, {"ppEscPosEpson", 1}, {"ppCustomPos", 7},
                          {"ppEscEpsonP2", 6},  {"ppEscPosStar", 0},  {"qualquer", 0},      {"", 0}};
    for (const Caso& c : casos)
        EXPECT_EQ(ModeloPosPrinter(U(c.nome)), c.indice) << c.nome;

    EXPECT_EQ(TipoSSLConfigurado(U("LT_TLSV1_2")), LT_TLSv1_2);
    // Unlike the printer names, these are case-sensitive: the enumerator's own spelling is not
    // recognised and falls back to LT_all.
    EXPECT_EQ(TipoSSLConfigurado(U("LT_TLSv1_2")), LT_all);
    EXPECT_EQ(TipoSSLConfigurado(QString()), LT_all);

    EXPECT_EQ(AlinharDireita(U("abcde"), 10), U("     abcde"));
    // Right alignment keeps the end of text that is too long and drops "ab"; left alignment keeps
    // the start and drops "kl".
    EXPECT_EQ(AlinharDireita(U("abcdefghijkl"), 10), U("cdefghijkl"));
    EXPECT_EQ(AlinharEsquerda(U("abcdefghijkl"), 10), U("abcdefghij"));
    EXPECT_EQ(AlinharEsquerda(U("ab"), 4), U("ab  "));
    EXPECT_EQ(IIf(true, U("S"), U("N")), U("S"));
    EXPECT_EQ(MesData(QDate(2025, 7, 9)), 7);
    EXPECT_EQ(AnoData(QDate(2025, 7, 9)), 2025);
}

} // namespace
