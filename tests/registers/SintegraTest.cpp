#include "CadastroFixture.h"

#include <QCheckBox>
#include <QFile>
#include <QMap>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>

#include "Classe.Parametros.h"
#include "GeraSintegra.h"
#include "NFeEntrada.h"
#include "pcnNFe.h"
#include "RepetirEmConflito.h"
#include "support/NotaFornecedor.h"
#include "support/DialogAnswerer.h"
#include "support/TestEnv.h"
#include "support/ValorComoDono.h"
#include "TextCodec.h"
#include "uCadastroComum.h"
#include "uClientes.h"
#include "uProdutos.h"
#include "uSintegra.h"

using caravo::test::DialogAnswerer;
using namespace GeraSintegra;

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }
Currency M(const char* s) { return Currency::ParseXml(QString::fromLatin1(s)); }

// The published layout, read back field by field apart from the builders: positions (1-based)
// of the numeric fields and dates of each record type.
struct TCampo { int pos, tam; bool data; };
const QMap<QString, QList<TCampo>>& Layout()
{
    static const QMap<QString, QList<TCampo>> l = {
        {"10", {{3, 14, false}, {108, 8, true}, {116, 8, true}}},
        {"11", {{37, 5, false}, {79, 8, false}, {115, 12, false}}},
        {"50", {{3, 14, false}, {31, 8, true}, {41, 2, false}, {46, 6, false}, {52, 4, false}, {57, 13, false}, {70, 13, false},
                {83, 13, false}, {96, 13, false}, {109, 13, false}, {122, 4, false}}},
        {"53", {{3, 14, false}, {31, 8, true}, {41, 2, false}, {46, 6, false}, {52, 4, false}, {57, 13, false}, {70, 13, false},
                {83, 13, false}}},
        {"54", {{3, 14, false}, {17, 2, false}, {22, 6, false}, {28, 4, false}, {35, 3, false}, {52, 11, false}, {63, 12, false},
                {75, 12, false}, {87, 12, false}, {99, 12, false}, {111, 12, false}, {123, 4, false}}},
        {"61", {{31, 8, true}, {39, 2, false}, {46, 6, false}, {52, 6, false}, {58, 13, false}, {71, 13, false}, {84, 12, false},
                {96, 13, false}, {109, 13, false}, {122, 4, false}}},
        {"61R", {{4, 6, false}, {24, 13, false}, {37, 16, false}, {53, 16, false}, {69, 4, false}}},
        {"74", {{3, 8, true}, {25, 13, false}, {38, 13, false}, {52, 14, false}}},
        {"75", {{3, 8, true}, {11, 8, true}, {100, 5, false}, {105, 4, false}, {109, 5, false}, {114, 13, false}}},
        {"90", {{3, 14, false}}},
    };
    return l;
}

QString Tipo(const QString& r) { return r.startsWith("61R") ? "61R" : r.left(2); }
QString Pos(const QString& r, int pos, int tam) { return r.mid(pos - 1, tam); }

// Every problem of a file's bytes against the layout; empty when it is sound.
QStringList Verificar(const QByteArray& bytes, const QDate& inicio, const QDate& fim)
{
    QStringList p;
    if (!bytes.endsWith("\r\n"))
        p << "sem CR LF no fim";
    const QList<QByteArray> brutas = bytes.left(bytes.size() - 2).split('\n');
    QStringList linhas;
    for (const QByteArray& b : brutas) {
        if (!b.endsWith('\r') && &b != &brutas.last())
            p << "linha sem CR";
        QByteArray l = b;
        if (l.endsWith('\r'))
            l.chop(1);
        if (l.size() != 126)
            p << QString("linha de %1 bytes: %2").arg(l.size()).arg(QString::fromLatin1(l.left(20)));
        linhas << QString::fromLatin1(l);
    }
    const QStringList ordem = {"10", "11", "50", "53", "54", "61", "61R", "74", "75", "90"};
    int ultimo = -1;
    QMap<QString, int> contagem;
    QSet<QString> notas50, produtos75, produtosUsados;
    for (const QString& r : linhas) {
        const QString t = Tipo(r);
        const int i = ordem.indexOf(t);
        if (i < 0 || i < ultimo)
            p << "fora de ordem: " + t;
        ultimo = qMax(ultimo, i);
        contagem[t]++;
        for (const TCampo& c : Layout().value(t)) {
            const QString v = Pos(r, c.pos, c.tam);
            bool digitos = !v.isEmpty();
            for (QChar ch : v)
                digitos = digitos && ch.isDigit();
            if (!digitos)
                p << QString("%1 pos %2 não numérico: '%3'").arg(t).arg(c.pos).arg(v);
            if (c.data) {
                const QDate d = QDate::fromString(v, "yyyyMMdd");
                if (!d.isValid())
                    p << QString("%1 pos %2 data inválida").arg(t).arg(c.pos);
                else if ((t == "50" || t == "61") && (d < inicio || d > fim))
                    p << QString("%1 data fora do período").arg(t);
            }
        }
        if (t == "50")
            notas50.insert(Pos(r, 3, 14) + Pos(r, 41, 2) + Pos(r, 43, 3) + Pos(r, 46, 6));
        if (t == "54" && !notas50.contains(Pos(r, 3, 14) + Pos(r, 17, 2) + Pos(r, 19, 3) + Pos(r, 22, 6)))
            p << "54 sem o seu 50: " + r.left(30);
        if (t == "54") {
            // freight, insurance and other charges (items 991 to 999) name no product
            if (Pos(r, 35, 3).toInt() <= 990)
                produtosUsados.insert(Pos(r, 38, 14).trimmed());
            // origin + CST or the CSOSN, three digits; blank only for a line whose CST is unknown
            const QString cst = Pos(r, 32, 3);
            if (cst != "   " && !QRegularExpression("^[0-9]{3}$").match(cst).hasMatch())
                p << QString("54 CST '%1': %2").arg(cst, r.left(30));
        }
        if (t == "61R")
            produtosUsados.insert(Pos(r, 10, 14).trimmed());
        if (t == "74")
            produtosUsados.insert(Pos(r, 11, 14).trimmed());
        if (t == "75")
            produtos75.insert(Pos(r, 19, 14).trimmed());
    }
    for (const QString& pr : produtosUsados)
        if (!produtos75.contains(pr))
            p << "produto sem 75: " + pr;
    // The 90 counts.
    int total = 0;
    QMap<QString, int> declarados;
    for (const QString& r : linhas) {
        if (Tipo(r) != "90")
            continue;
        for (int pos = 31; pos + 10 <= 126; pos += 10) {
            const QString t = Pos(r, pos, 2);
            if (t.trimmed().isEmpty())
                break;
            declarados[t] += Pos(r, pos + 2, 8).toInt();
        }
        if (QString(r.at(125)) != QString::number(contagem["90"]))
            p << "último caractere do 90 não é o número de registros 90";
    }
    for (const QString& t : {"50", "54", "74", "75"})
        if (declarados.value(t) != contagem.value(t))
            p << QString("total %1 declarado %2, escrito %3").arg(t).arg(declarados.value(t)).arg(contagem.value(t));
    if (declarados.value("61") != contagem.value("61") + contagem.value("61R"))
        p << "total 61 diferente";
    for (auto it = contagem.begin(); it != contagem.end(); ++it)
        total += it.value();
    if (declarados.value("99") != total)
        p << QString("total geral %1, escrito %2").arg(declarados.value("99")).arg(total);
    return p;
}

TEST(Sintegra, RegistrosCampoACampo)
{
    const QDate d1(2025, 7, 1), d2(2025, 7, 31);
    const QString r10 = Registro10("11.222.333/0001-81", "110.042.490.114", "LOJA", "SP", "SAO PAULO", "(11) 98765-4321", "3", "3", "1", d1, d2);
    EXPECT_EQ(Pos(r10, 3, 14), "11222333000181");
    EXPECT_EQ(Pos(r10, 17, 14), "110042490114  ");
    EXPECT_EQ(Pos(r10, 98, 10), "1198765432"); // 11 digits: the first 10
    EXPECT_TRUE(r10.endsWith("20250701202507313" "3" "1"));
    const QString r11 = Registro11("RUA A", "12", "", "CENTRO", "01001-000", "MARIA", "(11) 98765-4321");
    EXPECT_EQ(Pos(r11, 37, 5), "00012");
    EXPECT_EQ(Pos(r11, 115, 12), "011987654321");
    const QString r50 = Registro50("529.982.247-25", "", d1, "SP", "55", "1", "1234567", "5.102", "P", M("1234.5"), M("0"), M("0"),
                                   M("0"), M("0"), M("18"), "N");
    EXPECT_EQ(Pos(r50, 3, 14), "00052998224725"); // a CPF with three leading zeros
    EXPECT_EQ(Pos(r50, 46, 6), "234567");
    EXPECT_EQ(Pos(r50, 52, 4), "5102");
    EXPECT_EQ(Pos(r50, 57, 13), "0000000123450");
    EXPECT_EQ(Pos(r50, 70, 13), "0000000000000");
    EXPECT_EQ(Pos(r50, 122, 4), "1800");
    const QString r54 = Registro54("11222333000181", "55", "1", "10", "5102", "000", "1", "123", M("1"), M("10"), M("0"), M("10"),
                                   M("0"), M("0"), M("18"));
    EXPECT_EQ(Pos(r54, 52, 11), "00000001000");
    EXPECT_EQ(Pos(r54, 35, 3), "001");
    const QString r54b = Registro54("11222333000181", "55", "1", "10", "5102", "000", "991", "123", M("1"), M("10"), M("0"), M("0"),
                                    M("0"), M("0"), M("0"));
    EXPECT_EQ(Pos(r54b, 38, 14), QString(14, ' '));
    EXPECT_EQ(Registro61R("72025", "9", M("2.5"), M("10"), M("0"), M("0")).mid(3, 6), "072025");
    EXPECT_EQ(Registro61R("072025", "9", M("2.5"), M("10"), M("0"), M("0")).mid(3, 6), "072025");
    for (const QString& r : {r10, r11, r50, r54, r54b, Registro61("65", "D", "1", d1, "5", "9", M("1"), M("1"), M("0.18"), M("0"), M("0"), M("18")),
                             Registro61R("072025", "9", M("2.5"), M("10"), M("0"), M("0")),
                             Registro74(9, "1", "00000000000000", d1, M("3"), M("4.5"), "ISENTO", "SP"),
                             Registro75("9", "01012100", "CAVALO", d1, d2, "UN", M("0"), M("0"), M("0"), M("0"))})
        EXPECT_EQ(r.size(), 126) << r.left(3).toStdString();

    const QString vazio = Registro90("11222333000181", "ISENTO", 0, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_FALSE(vazio.contains("##"));
    EXPECT_EQ(Pos(vazio, 31, 10), "9900000003");
    EXPECT_EQ(vazio.right(1), "1");
    EXPECT_EQ(vazio.size(), 126);
    const QStringList dois = Registro90("11222333000181", "ISENTO", 3, 0, 0, 2, 0, 0, 0, 0).split("##");
    ASSERT_EQ(dois.size(), 2);
    EXPECT_EQ(Pos(dois[0], 31, 20), "50000000035400000002");
    EXPECT_EQ(dois[0].right(1), "2");
    EXPECT_EQ(Pos(dois[1], 31, 10), "9900000009");
    EXPECT_EQ(dois[1].right(1), "2");

    // A value that does not fit, or a negative one, stops the record.
    EXPECT_THROW(Registro50("123456789012345", "", d1, "SP", "55", "1", "1", "5102", "P", M("1"), M("0"), M("0"), M("0"), M("0"), M("0"), "N"),
                 ESintegra);
    EXPECT_THROW(Registro50("1", "", d1, "SP", "55", "1", "1", "5102", "P", M("-1"), M("0"), M("0"), M("0"), M("0"), M("0"), "N"),
                 ESintegra);
    EXPECT_THROW(Registro50("1", "", d1, "SP", "55", "1", "1", "5102", "P", M("123456789012"), M("0"), M("0"), M("0"), M("0"), M("0"), "N"),
                 ESintegra);
    EXPECT_THROW(Registro54("1", "55", "1", "1", "5102", "", "x", "1", M("1"), M("1"), M("0"), M("0"), M("0"), M("0"), M("0")), ESintegra);
}

class SintegraExportacao : public caravo::test::TesteCadastro
{
protected:
    void SetUp() override
    {
        TesteCadastro::SetUp();
        // each test exports its own movement only
        for (const char* t : {"VENDAS_ITENS", "VENDAS", "COMPRAS_ITENS", "COMPRAS"})
            caravo::test::ExecComoDono(QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)));
        // and the stock of its own products only
        caravo::test::ExecComoDono(QStringLiteral("UPDATE CAD_PRODUTOS SET ESTOQUESALDO = 0"));
        auto& e = Parametros->Empresa;
        e.CNPJ = "11.222.333/0001-81";
        e.IE = "110.042.490.114";
        e.Nome = U("LOJA DO JOÃO");
        e.Cidade = "SAO PAULO";
        e.UF = "SP";
        e.Fone = "(11) 3322-4455";
        e.Endereco = "RUA A";
        e.Numero = "10";
        e.Cep = 1001000;
        TFrmSintegra::Hoje = [] { return QDate(2025, 8, 14); };
    }
    void TearDown() override
    {
        TFrmSintegra::Hoje = [] { return QDate::currentDate(); };
        TFrmSintegra::EscolherArquivo = nullptr;
        TesteCadastro::TearDown();
    }
    static int Venda(const char* modelo, const char* serie, int numero, const char* situacao, const char* data, int produto,
                     const char* qtd, const char* unit, int cliente = 0)
    {
        // a sale of the past, written as its owner wrote it
        caravo::test::ExecComoDono("INSERT INTO VENDAS (EMPRESA, EMISSAO, MODELO, SERIE, NUMERO_NOTAFISCAL, NFE_SITUACAOCODIGO, "
                                   "ID_CLIENTE) VALUES (1, :D, :M, :S, :N, :T, :C)",
                                   {{"D", data}, {"M", modelo}, {"S", serie}, {"N", numero}, {"T", situacao},
                                    {"C", cliente > 0 ? QVariant(cliente) : QVariant()}});
        const int v = Valor("SELECT MAX(CODIGO) FROM VENDAS").toInt();
        caravo::test::ExecComoDono("INSERT INTO VENDAS_ITENS (CODIGO, ITEM, EMPRESA, ID_PRODUTO, QUANTIDADE, VLR_UNIT, VLR_DESCONTO, VLR_TOTAL, CFOP, ICMS, "
             "BASE_ICMS, VLR_ICMS) VALUES (:V, 1, 1, :P, :Q, :U, 1, :Q * :U - 1, 5102, 18, :Q * :U - 1, (:Q * :U - 1) * 0.18)",
             {{"V", v}, {"P", produto}, {"Q", qtd}, {"U", unit}});
        return v;
    }
};

TEST_F(SintegraExportacao, ArquivoDoPeriodoPassaNoVerificador)
{
    const QString pasta = caravo::test::NovaPastaTemporaria("sintegra");
    QString proposto;
    QString arquivo = pasta + "/Sintegra-072025.txt";
    TFrmSintegra::EscolherArquivo = [&](QWidget*, const QString& p) {
        proposto = p;
        return arquivo;
    };
    DialogAnswerer r;
    auto f = std::make_unique<TFrmSintegra>();
    MostrarAtiva(f.get());
    EXPECT_EQ(f->DateEditInicio->date(), QDate(2025, 7, 1));
    EXPECT_EQ(f->DateEditFim->date(), QDate(2025, 7, 31));
    EXPECT_EQ(f->DateEditInventario->date(), QDate(2024, 12, 31));

    // An empty period: 10, 11 and one 90 ending in 1.
    f->Button1->click();
    EXPECT_TRUE(proposto.endsWith("/Sintegra-11222333000181-072025.txt")) << proposto.toStdString(); // the company's own
    EXPECT_EQ(r.Ultimo().Texto, U("Geração concluída"));
    QFile a(arquivo);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    QByteArray bytes = a.readAll();
    a.close();
    EXPECT_EQ(Verificar(bytes, QDate(2025, 7, 1), QDate(2025, 7, 31)), QStringList());
    EXPECT_EQ(bytes.count("\r\n"), 3);
    EXPECT_TRUE(bytes.endsWith("1\r\n"));
    EXPECT_TRUE(bytes.contains(ParaWin1252(U("LOJA DO JOÃO"))));
    EXPECT_TRUE(caravo::test::SoDoDono(arquivo)); // customers' documents: the owner's only

    // The movement of the period.
    const int p1 = caravo::test::ValorComoDono(BaseDados->DBConexao, "INSERT INTO CAD_PRODUTOS (EMPRESA, REFERENCIA, DESCRICAO, UNIDADE, ID_NCM, PRC_CUSTO, "
                         "ESTOQUESALDO) VALUES (1, 'A', 'CANETA', 'UN', '96081000', 2, 5) RETURNING CODIGO").toInt();
    const int p2 = caravo::test::ValorComoDono(BaseDados->DBConexao, "INSERT INTO CAD_PRODUTOS (EMPRESA, REFERENCIA, DESCRICAO, UNIDADE, ID_NCM, PRC_CUSTO, "
                         "ESTOQUESALDO) VALUES (1, 'B', 'LAPIS', 'UN', '96091000', 1, 3) RETURNING CODIGO").toInt();
    const int forn = Valor("INSERT INTO CAD_FORNECEDOR (NOME, TIPO, CPF_CNPJ, RG_IE, END_UF) VALUES ('FORN', 'J', '11.444.777/0001-61', '', 'SP') "
                           "RETURNING CODIGO").toInt();
    const int compra = Valor("INSERT INTO COMPRAS (EMPRESA, FORNECEDOR, DATA, NOTAFISCAL, SERIE, MODELO, ORIGEM) VALUES "
                             "(1, :F, '2025-07-03', '4567', '1', '55', 'XML') RETURNING CODIGO", {{"F", forn}}).toInt();
    for (int p : {p1, p2})
        Exec("INSERT INTO COMPRAS_ITENS (CODIGO, IDPRODUTO, QUANTIDADE, VL_UNITARIO, VL_TOTAL, CFOP_ENTRADA, IDCSTICMS, ICMS, "
             "ICMS_BASECALCULO, ICMS_VALOR, DESCONTO_VLR) VALUES (:C, :P, 10, 1.5, 15, 1102, 0, 18, 15, 2.7, 0)",
             {{"C", compra}, {"P", p}});
    const int cli = Valor("INSERT INTO CAD_CLIENTES (NOME, TIPO, CPF_CNPJ, RG_IE, END_UF) VALUES ('CLI', 'F', '529.982.247-25', '', 'SP') "
                          "RETURNING CODIGO").toInt();
    Venda("55", "1", 10, "100", "2025-07-05", p1, "2", "10", cli);
    Venda("55", "1", 11, "3", "2025-07-06", p1, "1", "10", cli);
    Venda("55", "1", 12, "5", "2025-07-07", p2, "1", "10", cli);
    Venda("55", "1", 13, "302", "2025-07-08", p2, "1", "10", cli);
    Venda("55", "920", 14, "100", "2025-07-09", p1, "3", "5");
    Venda("65", "1", 15, "100", "2025-07-09", p2, "4", "2");
    Venda("65", "1", 16, "100", "2025-08-02", p2, "4", "2"); // outside the period
    f->CheckBox1->setChecked(true);
    f->DateEditInventario->setDate(QDate(2025, 7, 31));
    f->Button1->click();
    // these lines keep no CST and their notes no XML: the export says how many (the voided
    // number's line is no record)
    ASSERT_EQ(r.Ultimo().Texto, U("Geração concluída\r3 item(ns) de notas próprias sem CST no registro 54 "
                                  "(itens antigos sem o XML da nota)."));
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    bytes = a.readAll();
    a.close();
    EXPECT_EQ(Verificar(bytes, QDate(2025, 7, 1), QDate(2025, 7, 31)), QStringList()) << Verificar(bytes, QDate(2025, 7, 1), QDate(2025, 7, 31)).join('|').toStdString();
    const QStringList linhas = QString::fromLatin1(bytes).split("\r\n", Qt::SkipEmptyParts);
    QMap<QString, int> n;
    QStringList situacoes;
    for (const QString& l : linhas) {
        n[Tipo(l)]++;
        if (Tipo(l) == "50") {
            situacoes << Pos(l, 126, 1);
            if (Pos(l, 56, 1) == "T")
                EXPECT_EQ(Pos(l, 17, 14), "ISENTO        ");
        }
    }
    EXPECT_EQ(n["50"], 5);       // the purchase and four own NF-e; series 920 not here
    EXPECT_EQ(n["54"], 5);       // two purchase lines and the lines of three notes: a voided number has none
    EXPECT_EQ(n["61"], 2);       // the NFC-e and the series-920 note
    EXPECT_EQ(n["74"], 2);
    EXPECT_EQ(n["75"], 2);
    EXPECT_EQ(situacoes, QStringList({"N", "N", "S", "4", "2"}));

    // A value that does not fit stops everything: the file stays as it was.
    caravo::test::ExecComoDono("UPDATE VENDAS_ITENS SET VLR_TOTAL = -5 WHERE CODIGO IN (SELECT CODIGO FROM VENDAS WHERE NUMERO_NOTAFISCAL = 10)");
    arquivo = pasta + "/falha.txt";
    f->Button1->click();
    EXPECT_TRUE(r.Ultimo().Texto.startsWith("Erro ao gerar arquivo do sintegra!\rErro: registro 50")) << r.Ultimo().Texto.toStdString();
    EXPECT_FALSE(QFile::exists(arquivo));
}

TEST_F(SintegraExportacao, Registro54DasNotasPropriasLevaCSTEBaseST)
{
    const QString pasta = caravo::test::NovaPastaTemporaria("sintegra54");
    TFrmSintegra::EscolherArquivo = [&](QWidget*, const QString&) { return pasta + "/s.txt"; };
    const int p1 = caravo::test::ValorComoDono(BaseDados->DBConexao, "INSERT INTO CAD_PRODUTOS (EMPRESA, REFERENCIA, DESCRICAO, UNIDADE, ID_NCM) VALUES "
                         "(1, 'C54', 'CADERNO', 'UN', '48202000') RETURNING CODIGO").toInt();
    const int cli = Valor("INSERT INTO CAD_CLIENTES (NOME, TIPO, CPF_CNPJ, RG_IE, END_UF) VALUES ('CLI', 'F', '529.982.247-25', '', 'SP') "
                          "RETURNING CODIGO").toInt();
    const auto gravada = [&](int numero, const char* cst, const char* baseST) {
        const int v = Venda("55", "1", numero, "100", "2025-07-05", p1, "1", "10", cli);
        caravo::test::ExecComoDono("UPDATE VENDAS_ITENS SET IDCSTCSOSN = :C, BICMS_ST = :B WHERE CODIGO = :V", {{"C", cst}, {"B", baseST}, {"V", v}});
    };
    gravada(30, "102", "0");
    gravada(31, "010", "12.34");
    gravada(34, "060", "90.00"); // a row from before signing kept the retained base
    // A line from before lines kept their CST: its note's saved XML says it.
    const QString xml = pasta + "/nota32.xml";
    QFile x(xml);
    ASSERT_TRUE(x.open(QIODevice::WriteOnly));
    x.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?><NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\">"
            "<infNFe versao=\"4.00\" Id=\"NFe35250711222333000181550010000000321000000328\"><ide><mod>55</mod><serie>1</serie><nNF>32</nNF></ide>"
            "<emit><CNPJ>11222333000181</CNPJ><CRT>1</CRT></emit>"
            "<det nItem=\"1\"><prod><cProd>1</cProd><xProd>CADERNO</xProd><CFOP>5405</CFOP><uCom>UN</uCom><qCom>1.0000</qCom>"
            "<vUnCom>10.00</vUnCom><vProd>10.00</vProd></prod><imposto><ICMS><ICMSSN500><orig>0</orig><CSOSN>500</CSOSN>"
            "<vBCSTRet>7.50</vBCSTRet><pST>18.00</pST><vICMSSTRet>1.35</vICMSSTRet></ICMSSN500></ICMS></imposto></det>"
            "</infNFe></NFe>");
    x.close();
    const int antiga = Venda("55", "1", 32, "100", "2025-07-06", p1, "1", "10", cli);
    caravo::test::ExecComoDono("UPDATE VENDAS SET NFE_ARQUIVO = :A WHERE CODIGO = :V", {{"A", xml}, {"V", antiga}});
    Venda("55", "1", 33, "100", "2025-07-07", p1, "1", "10", cli); // old and without its XML

    DialogAnswerer r;
    auto f = std::make_unique<TFrmSintegra>();
    MostrarAtiva(f.get());
    f->Button1->click();
    EXPECT_EQ(r.Ultimo().Texto, U("Geração concluída\r1 item(ns) de notas próprias sem CST no registro 54 "
                                  "(itens antigos sem o XML da nota)."))
        << r.Ultimo().Texto.toStdString();
    QFile a(pasta + "/s.txt");
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    const QByteArray bytes = a.readAll();
    EXPECT_EQ(Verificar(bytes, QDate(2025, 7, 1), QDate(2025, 7, 31)), QStringList());
    QMap<QString, QString> porNota; // number -> CST | substitution base
    for (const QString& l : QString::fromLatin1(bytes).split("\r\n", Qt::SkipEmptyParts))
        if (Tipo(l) == "54")
            porNota[Pos(l, 22, 6)] = Pos(l, 32, 3) + "|" + Pos(l, 99, 12);
    EXPECT_EQ(porNota.value("000030"), "102|000000000000");
    EXPECT_EQ(porNota.value("000031"), "010|000000001234");
    // tax withheld before (CST 60, CSOSN 500): the base retained was the earlier operation's; this
    // one has no substitution base (Conv. ICMS 57/95, manual, record 54 field 15: the ST base of
    // the item's own operation)
    EXPECT_EQ(porNota.value("000032"), "500|000000000000");
    EXPECT_EQ(porNota.value("000033"), "   |000000000000");
    EXPECT_EQ(porNota.value("000034"), "060|000000000000");
}

// The dialog has its own way out, as its sibling dialogs do: Esc and a "Sair" button (a closed
// screen frees itself).
TEST_F(SintegraExportacao, SaiPorEscOuSair)
{
    DialogAnswerer r;
    QPointer<TFrmSintegra> f = new TFrmSintegra;
    MostrarAtiva(f);
    caravo::test::TeclaFormulario(f, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(!f || !f->isVisible());
    delete f.data();

    f = new TFrmSintegra;
    MostrarAtiva(f);
    QPushButton* sair = nullptr;
    for (QPushButton* b : f->findChildren<QPushButton*>())
        if (b->isVisible() && b->text() == QLatin1String("Sair"))
            sair = b;
    ASSERT_NE(sair, nullptr);
    sair->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(!f || !f->isVisible());
    delete f.data();
    EXPECT_EQ(r.Quantidade(), 0);
}

// A purchase's lines keep the origin and the CST as numbers (or, without a CST, a CSOSN): the
// record writes them as three digits, as for sales.
TEST_F(SintegraExportacao, Registro54DasComprasLevaOrigemECST)
{
    const QString pasta = caravo::test::NovaPastaTemporaria("sintegra54c");
    TFrmSintegra::EscolherArquivo = [&](QWidget*, const QString&) { return pasta + "/s.txt"; };
    const int produto = caravo::test::ValorComoDono(BaseDados->DBConexao, "INSERT INTO CAD_PRODUTOS (EMPRESA, REFERENCIA, DESCRICAO, UNIDADE, ID_NCM) VALUES "
                              "(1, 'C54C', 'CADERNO', 'UN', '48202000') RETURNING CODIGO").toInt();
    const int forn = Valor("INSERT INTO CAD_FORNECEDOR (NOME, TIPO, CPF_CNPJ, RG_IE, END_UF) VALUES ('FORN', 'J', "
                           "'11.444.777/0001-61', '', 'SP') RETURNING CODIGO").toInt();
    const int compra = Valor("INSERT INTO COMPRAS (EMPRESA, FORNECEDOR, DATA, NOTAFISCAL, SERIE, MODELO) VALUES "
                             "(1, :F, '2025-07-03', '4568', '1', '55') RETURNING CODIGO", {{"F", forn}}).toInt();
    struct Caso { QVariant origem, cst, csosn; const char* esperado; };
    const Caso casos[] = {
        {0, 0, QVariant(), "000"},
        {1, 60, QVariant(), "160"},
        {2, 10, 102, "210"},      // a CST wins over the CSOSN
        {0, -1, 102, "102"},      // no CST: the CSOSN
        {QVariant(), 41, QVariant(), "041"},
        {0, -1, QVariant(), "   "}, // neither: unknown
    };
    for (const Caso& c : casos)
        Exec("INSERT INTO COMPRAS_ITENS (CODIGO, IDPRODUTO, QUANTIDADE, VL_UNITARIO, VL_TOTAL, CFOP_ENTRADA, IDCSTORIGEM, IDCSTICMS, "
             "IDCSOSNICMS, ICMS, ICMS_BASECALCULO, ICMS_VALOR, DESCONTO_VLR) VALUES (:C, :P, 1, 10, 10, 1102, :O, :S, :N, 0, 0, 0, 0)",
             {{"C", compra}, {"P", produto}, {"O", c.origem}, {"S", c.cst}, {"N", c.csosn}});
    DialogAnswerer r;
    auto f = std::make_unique<TFrmSintegra>();
    MostrarAtiva(f.get());
    f->Button1->click();
    QFile a(pasta + "/s.txt");
    ASSERT_TRUE(a.open(QIODevice::ReadOnly)) << r.Ultimo().Texto.toStdString();
    const QByteArray bytes = a.readAll();
    EXPECT_EQ(Verificar(bytes, QDate(2025, 7, 1), QDate(2025, 7, 31)), QStringList());
    QStringList csts;
    for (const QString& l : QString::fromLatin1(bytes).split("\r\n", Qt::SkipEmptyParts))
        if (Tipo(l) == "54")
            csts << Pos(l, 32, 3);
    QStringList esperados;
    for (const Caso& c : casos)
        esperados << c.esperado;
    EXPECT_EQ(csts, esperados);
}

// Record 50 of an own note carries the registration its customer has on the customer form (the
// one the note states): a company's, a person's who has one, and "ISENTO" for a person with only
// an identity card.
TEST_F(SintegraExportacao, Registro50LevaAInscricaoDoCadastroDoCliente)
{
    DialogAnswerer r;
    struct Cliente { const char* tipo; const char* nome; const char* documento; const char* rg; const char* ie; int nota; const char* esperado; };
    const Cliente clientes[] = {
        {"J", "PADARIA", "11444777000161", "", "110042490114", 40, "110042490114  "},
        {"F", "PRODUTOR", "52998224725", "", "110042490114", 41, "110042490114  "},
        {"F", "JOSE", "11144477735", "12.345.678-9", "", 42, "ISENTO        "},
    };
    const int produto = caravo::test::ValorComoDono(BaseDados->DBConexao, "INSERT INTO CAD_PRODUTOS (EMPRESA, REFERENCIA, DESCRICAO, UNIDADE, ID_NCM) VALUES "
                              "(1, 'IE50', 'CADERNO', 'UN', '48202000') RETURNING CODIGO").toInt();
    {
        auto f = Abrir<TFrmClientes>();
        for (const Cliente& c : clientes) {
            Tecla(f.get(), Qt::Key_F2);
            f->RadioTipoCliente->SelecionarValor(c.tipo);
            emit f->RadioTipoCliente->activated(f->RadioTipoCliente->currentIndex());
            Digitar(f->edtNome, c.nome);
            f->QryCadastro->FieldByName("END_UF").SetAsString("SP");
            const bool pj = QString(c.tipo) == "J";
            Digitar(pj ? f->EditCNPJ : f->EditCPF, c.documento);
            if (!pj)
                Digitar(f->edtRG, c.rg);
            Digitar(pj ? f->edtIEPJ : f->edtIEPF, c.ie);
            f->btnSalvar->click();
            ASSERT_FALSE(NaEdicao(f.get())) << c.nome << " " << r.Ultimo().Texto.toStdString();
        }
    }
    for (const Cliente& c : clientes)
        Venda("55", "1", c.nota, "100", "2025-07-05", produto, "1", "10",
              Valor("SELECT CODIGO FROM CAD_CLIENTES WHERE NOME = :N", {{"N", c.nome}}).toInt());

    const QString pasta = caravo::test::NovaPastaTemporaria("sintegra50ie");
    TFrmSintegra::EscolherArquivo = [&](QWidget*, const QString&) { return pasta + "/s.txt"; };
    auto f = std::make_unique<TFrmSintegra>();
    MostrarAtiva(f.get());
    f->Button1->click();
    QFile a(pasta + "/s.txt");
    ASSERT_TRUE(a.open(QIODevice::ReadOnly)) << r.Ultimo().Texto.toStdString();
    QMap<QString, QString> iePorNota;
    for (const QString& l : QString::fromLatin1(a.readAll()).split("\r\n", Qt::SkipEmptyParts))
        if (Tipo(l) == "50")
            iePorNota[Pos(l, 46, 6)] = Pos(l, 17, 14);
    for (const Cliente& c : clientes)
        EXPECT_EQ(iePorNota.value(QString("%1").arg(c.nota, 6, 10, QChar('0'))), c.esperado) << c.nome;
}

// The counter's receipts without a fiscal document are no record of the file (nor an NFC-e still
// waiting for its authorisation): a month of them gives a file without sales, and the export says
// so instead of leaving the person to think they were lost.
TEST_F(SintegraExportacao, VendasSemDocumentoFiscalAvisadas)
{
    const QString pasta = caravo::test::NovaPastaTemporaria("sintegracupons");
    TFrmSintegra::EscolherArquivo = [&](QWidget*, const QString&) { return pasta + "/s.txt"; };
    struct Limpar
    {
        ~Limpar() { caravo::test::ExecComoDono("DELETE FROM VENDAS WHERE CUPOM = 'SIM'"); } // closed sales: the owner's rows
    } limpar;
    auto venda = [](const char* tipo, const char* operacao, const char* situacao, const char* transmitido, const char* data) {
        caravo::test::ExecComoDono("INSERT INTO VENDAS (EMPRESA, EMISSAO, STATUS, OPERACAO, TIPO_NF, MODELO, NFE_SITUACAOCODIGO, "
                                   "NFE_TRANSMITIDO, TOTAL_NF, CUPOM) VALUES (1, :D, 'SIM', :O, :T, :M, :S, :X, 10, 'SIM')",
                                   {{"D", data}, {"O", operacao}, {"T", tipo}, {"M", QString(tipo) == "PDV" ? "" : "65"},
                                    {"S", situacao}, {"X", transmitido}});
    };
    venda("PDV", "SIM", "A", "NAO", "2025-07-03");         // receipts of the counter
    venda("PDV", "SIM", "A", "NAO", "2025-07-04");
    venda("PDV", "CANCELADA", "A", "NAO", "2025-07-04");   // cancelled: no sale
    venda("NFCE", "SIM", "0", "OFFLINE", "2025-07-05");    // issued offline, not yet authorised
    venda("PDV", "SIM", "A", "NAO", "2025-08-01");         // another month
    DialogAnswerer r;
    auto f = std::make_unique<TFrmSintegra>();
    MostrarAtiva(f.get());
    f->Button1->click();
    EXPECT_EQ(r.Ultimo().Texto, U("Geração concluída\r3 venda(s) do período sem documento fiscal autorizado (cupons não "
                                  "fiscais ou NFC-e ainda não autorizadas) não entram no arquivo."))
        << r.Ultimo().Texto.toStdString();
    QFile a(pasta + "/s.txt");
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll().count("\r\n"), 3); // 10, 11 and 90: no sale in it
}

// The period's dates are typed over as a person types them: the whole date, digit after digit,
// whatever day and month the edit showed before.
TEST_F(SintegraExportacao, DatasDigitadasPorCima)
{
    DialogAnswerer r;
    auto f = std::make_unique<TFrmSintegra>();
    MostrarAtiva(f.get());
    struct Caso { const char* digitado; QDate esperada; };
    const Caso casos[] = {
        {"30062025", QDate(2025, 6, 30)},
        {"31052025", QDate(2025, 5, 31)}, // a 31st over a month of 30 days
        {"28022025", QDate(2025, 2, 28)},
        {"31072025", QDate(2025, 7, 31)}, // over February
        {"15072025", QDate(2025, 7, 15)},
    };
    for (TEditDataSintegra* e : {f->DateEditFim, f->DateEditInicio})
        for (const Caso& c : casos) {
            Focar(e->previousInFocusChain());
            e->setFocus(Qt::TabFocusReason); // reached with Tab, as a person does
            QTest::keyClicks(e, c.digitado);
            EXPECT_EQ(e->date(), c.esperada) << e->objectName().toStdString() << " " << c.digitado << " -> "
                                             << e->text().toStdString();
        }
}

TEST_F(SintegraExportacao, DatasRecusadas)
{
    DialogAnswerer r;
    int dialogos = 0;
    TFrmSintegra::EscolherArquivo = [&](QWidget*, const QString&) {
        ++dialogos;
        return QString();
    };
    auto f = std::make_unique<TFrmSintegra>();
    MostrarAtiva(f.get());
    f->DateEditInicio->setDate(QDate(2025, 7, 10));
    f->DateEditFim->setDate(QDate(2025, 7, 5));
    f->Button1->click();
    EXPECT_EQ(r.Ultimo().Texto, U("Data Final não pode ser menor que a inicial"));
    f->DateEditInicio->setDate(QDate(2025, 8, 1));
    f->DateEditFim->setDate(QDate(2025, 8, 15)); // tomorrow
    f->Button1->click();
    EXPECT_EQ(r.Ultimo().Texto, U("Data Final não pode ser maior que a data atual"));
    // a day the month has not, or a date left half typed
    for (const char* digitado : {"31062025", "1506"}) {
        f->DateEditFim->setDate(QDate(2025, 7, 31));
        Focar(f->DateEditFim);
        QTest::keyClick(f->DateEditFim, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(f->DateEditFim, digitado);
        f->Button1->click();
        EXPECT_EQ(r.Ultimo().Texto, U("Intervalo de datas inválido.")) << digitado;
        EXPECT_TRUE(f->DateEditInicio->hasFocus()) << digitado;
    }
    EXPECT_EQ(dialogos, 0);
}


// A month's documents read back from the file field by field: a purchase imported from the
// supplier's XML and applied (substitution, IPI, charges, three entry CFOPs), own NF-e under CST 00
// and 60, a voided number, two NFC-e with a discount and a surcharge on their totals, and the stock.
// Each record states what its document states: the note's total (vNF) across its CFOPs, no ICMS
// where its situation carries none, the substitution in record 53.
TEST_F(SintegraExportacao, RegistrosRepetemOsDocumentos)
{
    auto& e = Parametros->Empresa;
    e.CNPJ = "11.444.777/0001-61";
    e.IE = "062.458.137/0000";
    e.UF = "MG";
    const int regime = e.REGIME_TRIB;
    e.REGIME_TRIB = 3;
    Exec("DELETE FROM FIN_CTAPAGAR");
    const auto produto = [](const char* ref, const char* aliqIcms, const char* aliqIpi) {
        return caravo::test::ValorComoDono(BaseDados->DBConexao,
                                           "INSERT INTO CAD_PRODUTOS (EMPRESA, REFERENCIA, DESCRICAO, UNIDADE, ID_NCM, MG_LUCRO, PRC_VENDA, "
                                           "ESTOQUESALDO, ALIQ_ICMS, ALIQ_IPI) VALUES (1, :R, :R, 'UN', '87083090', 0, 95, 0, :I, :P) "
                                           "RETURNING CODIGO",
                                           {{"R", ref}, {"I", aliqIcms}, {"P", aliqIpi}})
            .toInt();
    };
    const int pastilha = produto("PAST", "18", "5"), filtro = produto("FILT", "18", "0"), chaveiro = produto("CHAV", "0", "0");
    TNFe nfe;
    LerNFeEntrada(nfe, caravo::test::NotaPastilhasFreio(8101), "x");
    TFornecedorRecord forn;
    const int compra = ImportarNFeCompra(nfe, forn);
    ASSERT_GT(compra, 0);
    for (const auto& [codigo, prod] : {std::pair{"PF1", pastilha}, {"FO2", filtro}, {"BR3", chaveiro}})
        VincularItem(Valor("SELECT ID FROM COMPRAS_ITENS WHERE CODIGO=:C AND CODPRODFOR=:P", {{"C", compra}, {"P", codigo}}).toInt(),
                     prod);
    CalcularQtdSaldo(compra);
    ASSERT_TRUE(MovimentarEstoqueCompra(compra, QStringLiteral("BAIXAR")));

    // own documents of May 2024, as they were issued
    const int cli = Valor("INSERT INTO CAD_CLIENTES (NOME, TIPO, CPF_CNPJ, INSC_ESTADUAL, END_UF) VALUES ('OFICINA', 'J', "
                          "'11.222.333/0001-81', '110042490114', 'SP') RETURNING CODIGO").toInt();
    const auto venda = [&](const char* modelo, int numero, const char* situacao, const char* total, int cliente) {
        caravo::test::ExecComoDono("INSERT INTO VENDAS (EMPRESA, EMISSAO, MODELO, SERIE, NUMERO_NOTAFISCAL, NFE_SITUACAOCODIGO, "
                                   "ID_CLIENTE, TOTAL_NF) VALUES (1, '2024-05-21', :M, '1', :N, :S, :C, :T)",
                                   {{"M", modelo}, {"N", numero}, {"S", situacao}, {"C", cliente}, {"T", total}});
        return Valor("SELECT MAX(CODIGO) FROM VENDAS").toInt();
    };
    const auto linha = [](int v, int item, int prod, const char* cfop, const char* cst, const char* qtd, const char* total,
                          const char* aliq, const char* base, const char* icms) {
        caravo::test::ExecComoDono("INSERT INTO VENDAS_ITENS (CODIGO, ITEM, EMPRESA, ID_PRODUTO, QUANTIDADE, VLR_UNIT, VLR_DESCONTO, "
                                   "VLR_TOTAL, CFOP, IDCSTCSOSN, ICMS, BASE_ICMS, VLR_ICMS) VALUES (:V, :I, 1, :P, :Q, :T / :Q, 0, :T, "
                                   ":F, :CST, :A, :B, :ICMS)",
                                   {{"V", v}, {"I", item}, {"P", prod}, {"Q", qtd}, {"T", total}, {"F", cfop}, {"CST", cst},
                                    {"A", aliq}, {"B", base}, {"ICMS", icms}});
    };
    // CST 60: its line keeps a base it does not state
    linha(venda("55", 201, "100", "450.00", cli), 1, pastilha, "6403", "060", "5", "450.00", "18", "450.00", "81.00");
    linha(venda("55", 202, "100", "100.00", cli), 1, filtro, "6102", "000", "2", "100.00", "18", "100.00", "18.00");
    venda("55", 203, "5", "0", 0); // a voided number: no line, no customer
    linha(venda("65", 301, "100", "49.48", 0), 1, filtro, "5102", "000", "1", "54.47", "18", "54.47", "9.80");
    linha(venda("65", 302, "100", "72.50", 0), 1, filtro, "5102", "000", "1", "67.50", "18", "67.50", "12.15");
    // a CFOP row kept without its operation still names its lines
    Exec("UPDATE CAD_CFOP SET OPERACAO = NULL WHERE CODIGO = 6102");

    TParametrosSintegra p;
    p.Inicio = QDate(2024, 5, 1);
    p.Fim = QDate(2024, 5, 31);
    p.Inventario = true;
    p.DataInventario = QDate::currentDate();
    const QStringList linhas = GerarLinhasSintegra(p);
    e.REGIME_TRIB = regime;
    QByteArray bytes;
    for (const QString& l : linhas)
        bytes += l.toLatin1() + "\r\n";
    EXPECT_EQ(Verificar(bytes, p.Inicio, p.Fim), QStringList()) << Verificar(bytes, p.Inicio, p.Fim).join('|').toStdString();

    // 50: number, CFOP → CNPJ, total, base, ICMS, exempt, other, rate, situation
    const auto z = [](const char* v, int n) { return QString::fromLatin1(v).remove('.').rightJustified(n, '0'); };
    struct R50 { const char *numero, *cfop, *cnpj, *total, *base, *icms, *isentas, *outras, *aliq, *situacao; };
    const R50 esperados50[] = {
        {"008101", "2403", "12345678000195", "1254.60", "1000.00", "120.00", "0.00", "254.60", "12.00", "N"},
        {"008101", "2102", "12345678000195", "210.00", "190.00", "22.80", "0.00", "20.00", "12.00", "N"},
        {"008101", "2910", "12345678000195", "10.00", "0.00", "0.00", "10.00", "0.00", "0.00", "N"},
        {"000201", "6403", "11222333000181", "450.00", "0.00", "0.00", "0.00", "450.00", "0.00", "N"},
        {"000202", "6102", "11222333000181", "100.00", "100.00", "18.00", "0.00", "0.00", "18.00", "N"},
        {"000203", "0000", "11444777000161", "0.00", "0.00", "0.00", "0.00", "0.00", "0.00", "4"},
    };
    QMap<QString, QString> lidos50;
    QStringList r53, r61, r74, r75;
    for (const QString& l : linhas) {
        const QString t = Tipo(l);
        if (t == "50")
            lidos50[Pos(l, 46, 6) + Pos(l, 52, 4)] = l;
        else if (t == "53")
            r53 << l;
        else if (t == "61")
            r61 << l;
        else if (t == "74")
            r74 << l;
        else if (t == "75")
            r75 << l;
    }
    EXPECT_EQ(lidos50.size(), static_cast<int>(std::size(esperados50)));
    for (const R50& r : esperados50) {
        SCOPED_TRACE(std::string(r.numero) + " " + r.cfop);
        const QString l = lidos50.value(QString::fromLatin1(r.numero) + r.cfop);
        ASSERT_FALSE(l.isEmpty());
        EXPECT_EQ(Pos(l, 3, 14), r.cnpj);
        EXPECT_EQ(Pos(l, 57, 13), z(r.total, 13));
        EXPECT_EQ(Pos(l, 70, 13), z(r.base, 13));
        EXPECT_EQ(Pos(l, 83, 13), z(r.icms, 13));
        EXPECT_EQ(Pos(l, 96, 13), z(r.isentas, 13));
        EXPECT_EQ(Pos(l, 109, 13), z(r.outras, 13));
        EXPECT_EQ(Pos(l, 122, 4), z(r.aliq, 4));
        EXPECT_EQ(Pos(l, 126, 1), r.situacao);
    }
    // 54: each line as its note states it (number, CFOP, CST → value, discount, base, base ST, IPI,
    // rate), the note's freight and other charges as items 991 and 999 of their CFOP
    QMap<QString, QString> lidos54;
    for (const QString& l : linhas)
        if (Tipo(l) == "54")
            lidos54[Pos(l, 22, 6) + Pos(l, 28, 4) + Pos(l, 32, 3) + (Pos(l, 35, 3).toInt() > 990 ? Pos(l, 35, 3) : QString())] =
                QStringList{Pos(l, 63, 12), Pos(l, 75, 12), Pos(l, 87, 12), Pos(l, 99, 12), Pos(l, 111, 12), Pos(l, 123, 4)}.join('|');
    const auto r54 = [&](const char* valor, const char* desconto, const char* base, const char* baseST, const char* ipi,
                         const char* aliq) {
        return QStringList{z(valor, 12), z(desconto, 12), z(base, 12), z(baseST, 12), z(ipi, 12), z(aliq, 4)}.join('|');
    };
    const QMap<QString, QString> esperados54 = {
        {"0081012403010", r54("1000.00", "0.00", "1000.00", "1803.33", "50.00", "12.00")},
        {"0081012102000", r54("200.00", "10.00", "190.00", "0.00", "0.00", "12.00")},
        {"0081012102   991", r54("0.00", "15.00", "0.00", "0.00", "0.00", "0.00")},
        {"0081012102   999", r54("0.00", "5.00", "0.00", "0.00", "0.00", "0.00")},
        {"0081012910041", r54("10.00", "0.00", "0.00", "0.00", "0.00", "0.00")},
        {"0002016403060", r54("450.00", "0.00", "0.00", "0.00", "0.00", "0.00")}, // CST 60: no base of its own
        {"0002026102000", r54("100.00", "0.00", "100.00", "0.00", "0.00", "18.00")},
    };
    EXPECT_EQ(lidos54, esperados54) << QStringList(lidos54.keys()).join(',').toStdString() << " "
                                    << QStringList(lidos54.values()).join(',').toStdString();
    // 53: the substitution the supplier charged, on its CFOP
    ASSERT_EQ(r53.size(), 1);
    EXPECT_EQ(Pos(r53[0], 46, 10), "0081012403");
    EXPECT_EQ(Pos(r53[0], 57, 13), z("1803.33", 13));
    EXPECT_EQ(Pos(r53[0], 70, 13), z("204.60", 13));
    // 61: the day's NFC-e at their totals
    ASSERT_EQ(r61.size(), 1);
    EXPECT_EQ(Pos(r61[0], 46, 12), "000301000302");
    EXPECT_EQ(Pos(r61[0], 58, 13), z("121.98", 13));
    // 74: every product with stock, quantity × what it cost, the owner's IE in digits
    QMap<QString, QString> estoque;
    for (const QString& l : r74) {
        EXPECT_EQ(Pos(l, 66, 14), "0624581370000 ");
        estoque[Pos(l, 11, 14).trimmed()] = Pos(l, 25, 13) + "|" + Pos(l, 38, 13);
    }
    const QMap<QString, QString> estoqueEsperado = {
        {QString::number(pastilha), z("20.000", 13) + "|" + z("1254.60", 13)}, // at 62.73, not its price of 50.00
        {QString::number(filtro), z("10.000", 13) + "|" + z("187.20", 13)},    // at 18.72
        {QString::number(chaveiro), z("1.000", 13) + "|" + z("10.00", 13)}};
    EXPECT_EQ(estoque, estoqueEsperado) << QStringList(estoque.keys()).join(",").toStdString() << " " << QStringList(estoque.values()).join(",").toStdString();
    // 75: the product's rates
    for (const QString& l : r75)
        if (Pos(l, 19, 14).trimmed() == QString::number(pastilha)) {
            EXPECT_EQ(Pos(l, 100, 5), "00500");
            EXPECT_EQ(Pos(l, 105, 4), "1800");
        }
}

// Record 53 of an own note is what its lines were charged, per CFOP: a note with a line under
// substitution and one without states it on the substituted line's CFOP, with the lines' base and
// value (never the note's header figures, nor on the first CFOP); a line holding only a base
// retained before charges none. A note whose lines were kept before they held it falls back to its
// total. The ICMS retained holds the poverty fund of the substitution (FCP-ST), an addition to the
// ICMS (ADCT art. 82 §1º), on own notes and suppliers' alike (record 53, "ICMS retido", Conv. ICMS
// 57/95 and its manual).
TEST_F(SintegraExportacao, Registro53DaVendaSomaAsLinhas)
{
    const int prod = caravo::test::ValorComoDono(BaseDados->DBConexao, "INSERT INTO CAD_PRODUTOS (EMPRESA, REFERENCIA, DESCRICAO, "
                                                 "UNIDADE, ID_NCM) VALUES (1, 'ST53', 'PASTILHA', 'UN', '87083090') RETURNING CODIGO")
                         .toInt();
    const int cli = Valor("INSERT INTO CAD_CLIENTES (NOME, TIPO, CPF_CNPJ, INSC_ESTADUAL, END_UF) VALUES ('OFICINA', 'J', "
                          "'11.444.777/0001-61', '110042490114', 'SP') RETURNING CODIGO").toInt();
    const auto linha = [&](int v, int item, const char* cfop, const char* cst, const char* baseST, const QVariant& valorST) {
        caravo::test::ExecComoDono("INSERT INTO VENDAS_ITENS (CODIGO, ITEM, EMPRESA, ID_PRODUTO, QUANTIDADE, VLR_UNIT, VLR_DESCONTO, "
                                   "VLR_TOTAL, CFOP, IDCSTCSOSN, ICMS, BASE_ICMS, VLR_ICMS, BICMS_ST, VICMS_ST) VALUES (:V, :I, 1, :P, "
                                   "1, 100, 0, 100, :F, :C, 18, 100, 18, :B, :S)",
                                   {{"V", v}, {"I", item}, {"P", prod}, {"F", cfop}, {"C", cst}, {"B", baseST}, {"S", valorST}});
    };
    const auto nota = [&](int numero, const char* baseST, const char* valorST, const char* total) {
        caravo::test::ExecComoDono("INSERT INTO VENDAS (EMPRESA, EMISSAO, MODELO, SERIE, NUMERO_NOTAFISCAL, NFE_SITUACAOCODIGO, "
                                   "ID_CLIENTE, TOTAL_NF, ICMS_BASECALCULO_SUBSTITUICAO, ICMS_BASECALCULO_SUBSTITUICAO_V) VALUES "
                                   "(1, '2025-07-10', '55', '1', :N, '100', :C, :T, :B, :S)",
                                   {{"N", numero}, {"C", cli}, {"T", total}, {"B", baseST}, {"S", valorST}});
        return Valor("SELECT MAX(CODIGO) FROM VENDAS").toInt();
    };
    // the header says other figures than the lines: only the lines count
    const int v1 = nota(501, "999.00", "99.00", "415.30");
    linha(v1, 1, "5102", "000", "0", 0);
    linha(v1, 2, "5403", "010", "140.00", "7.20");
    linha(v1, 3, "5403", "010", "150.00", "8.10");
    linha(v1, 4, "5405", "060", "90.00", 0); // retained before: no substitution of this note
    const int v2 = nota(502, "130.00", "5.40", "105.40"); // lines from before they kept it
    linha(v2, 1, "5403", "010", "130.00", QVariant());
    // the ST with its poverty fund (the line's column of both): the fund is ICMS retained too
    const int v3 = nota(503, "0", "0", "109.20");
    linha(v3, 1, "5403", "010", "140.00", "7.20");
    caravo::test::ExecComoDono("UPDATE VENDAS_ITENS SET VLR_ICMSST = 9.20 WHERE CODIGO = :V", {{"V", v3}});
    // a supplier's note: its ST and FCP-ST apart
    const int forn = Valor("INSERT INTO CAD_FORNECEDOR (NOME, TIPO, CPF_CNPJ, RG_IE, END_UF) VALUES ('DISTRIBUIDORA', 'J', "
                           "'11.444.777/0001-61', '110042490114', 'SP') RETURNING CODIGO").toInt();
    const int compra = Valor("INSERT INTO COMPRAS (EMPRESA, FORNECEDOR, DATA, NOTAFISCAL, SERIE, MODELO, TOTAL_NF) VALUES "
                             "(1, :F, '2025-07-03', '4570', '1', '55', 109.20) RETURNING CODIGO", {{"F", forn}}).toInt();
    Exec("INSERT INTO COMPRAS_ITENS (CODIGO, IDPRODUTO, QUANTIDADE, VL_UNITARIO, VL_TOTAL, CFOP_ENTRADA, IDCSTORIGEM, IDCSTICMS, "
         "ICMS, ICMS_BASECALCULO, ICMS_VALOR, DESCONTO_VLR, VBCST, VICMSST, VBCFCPST, PFCPST, VFCPST) VALUES "
         "(:C, :P, 1, 100, 100, 1403, 0, 10, 18, 100, 18, 0, 140, 7.20, 140, 2, 2.00)",
         {{"C", compra}, {"P", prod}});

    TParametrosSintegra p;
    p.Inicio = QDate(2025, 7, 1);
    p.Fim = QDate(2025, 7, 31);
    QMap<QString, QString> r53; // number + CFOP -> base | retained
    for (const QString& l : GerarLinhasSintegra(p))
        if (Tipo(l) == "53")
            r53[Pos(l, 46, 10)] = Pos(l, 57, 13) + "|" + Pos(l, 70, 13);
    const QMap<QString, QString> esperados = {
        {"0005015403", "0000000029000|0000000001530"},
        {"0005025403", "0000000013000|0000000000540"},
        {"0005035403", "0000000014000|0000000000920"},
        {"0045701403", "0000000014000|0000000000920"},
    };
    EXPECT_EQ(r53, esperados) << QStringList(r53.keys()).join(',').toStdString() << " "
                              << QStringList(r53.values()).join(',').toStdString();
}

// A line whose CFOP the table does not know stops the file with the note named; a simple-national
// company's note states no ICMS of its own.
TEST_F(SintegraExportacao, CFOPDesconhecidoEProprioDoSimples)
{
    const int prod = caravo::test::ValorComoDono(BaseDados->DBConexao, "INSERT INTO CAD_PRODUTOS (EMPRESA, REFERENCIA, DESCRICAO, "
                                                 "UNIDADE, ID_NCM) VALUES (1, 'SN', 'CADERNO', 'UN', '48202000') RETURNING CODIGO")
                         .toInt();
    const int v = Venda("55", "1", 77, "100", "2025-07-05", prod, "1", "54.94"); // base 53.94, ICMS 9.71 kept on its line
    caravo::test::ExecComoDono("UPDATE VENDAS_ITENS SET IDCSTCSOSN = '201' WHERE CODIGO = :V", {{"V", v}});
    caravo::test::ExecComoDono("UPDATE VENDAS SET TOTAL_NF = 53.94 WHERE CODIGO = :V", {{"V", v}});
    TParametrosSintegra p;
    p.Inicio = QDate(2025, 7, 1);
    p.Fim = QDate(2025, 7, 31);
    const int regime = Parametros->Empresa.REGIME_TRIB;
    Parametros->Empresa.REGIME_TRIB = 1;
    QStringList linhas = GerarLinhasSintegra(p);
    Parametros->Empresa.REGIME_TRIB = regime;
    const auto r50 = [&] {
        for (const QString& l : linhas)
            if (Tipo(l) == "50")
                return l;
        return QString();
    };
    EXPECT_EQ(Pos(r50(), 57, 13), "0000000005394");
    EXPECT_EQ(Pos(r50(), 70, 26), QString(26, '0')); // no base, no ICMS
    EXPECT_EQ(Pos(r50(), 109, 13), "0000000005394"); // under "outras"

    for (const char* cfop : {"5.102", "5999", ""}) {
        SCOPED_TRACE(cfop);
        caravo::test::ExecComoDono("UPDATE VENDAS_ITENS SET CFOP = :F WHERE CODIGO = :V", {{"V", v}, {"F", cfop}});
        try {
            GerarLinhasSintegra(p);
            ADD_FAILURE() << "gerou sem o CFOP";
        } catch (const ESintegra& e) {
            EXPECT_EQ(e.Message(), U("A NF-e nº 77, série 1, de 05/07/2025 tem item com o CFOP \"%1\", que a tabela de CFOP não tem. "
                                     "Corrija o CFOP do item ou cadastre-o na tabela de CFOP e gere o arquivo de novo.")
                                       .arg(QString::fromLatin1(cfop)));
        }
    }
}

} // namespace

// A simple-national supplier may state ICMS on his note (CSOSN 900, with base and value, the shop
// taking the credit): his lines keep the shop's own CSOSN, so what decides is the figures each line
// holds. Records 50 and 54 state his base and ICMS; his line with no ICMS stays under "outras".
TEST_F(SintegraExportacao, CompraDeFornecedorDoSimplesComICMS)
{
    auto& e = Parametros->Empresa;
    e.CNPJ = "11.444.777/0001-61";
    Exec("DELETE FROM FIN_CTAPAGAR");
    QByteArray xml = caravo::test::NfeProcFornecedor(8201, QStringLiteral(R"(
      <dest><CNPJ>11444777000161</CNPJ><xNome>LOJA</xNome><indIEDest>1</indIEDest><IE>0624581370000</IE></dest>
      <det nItem="1">
        <prod><cProd>SN1</cProd><cEAN>SEM GTIN</cEAN><xProd>CADERNO</xProd><NCM>48202000</NCM>
          <CFOP>5102</CFOP><uCom>UN</uCom><qCom>10.0000</qCom><vUnCom>10.0000000000</vUnCom><vProd>100.00</vProd>
          <cEANTrib>SEM GTIN</cEANTrib><uTrib>UN</uTrib><qTrib>10.0000</qTrib><vUnTrib>10.0000000000</vUnTrib><indTot>1</indTot></prod>
        <imposto><ICMS><ICMSSN900><orig>0</orig><CSOSN>900</CSOSN><modBC>3</modBC><vBC>100.00</vBC><pICMS>12.00</pICMS>
          <vICMS>12.00</vICMS></ICMSSN900></ICMS>
          <PIS><PISNT><CST>04</CST></PISNT></PIS><COFINS><COFINSNT><CST>04</CST></COFINSNT></COFINS>
        </imposto>
      </det>
      <det nItem="2">
        <prod><cProd>SN2</cProd><cEAN>SEM GTIN</cEAN><xProd>LAPIS</xProd><NCM>96091000</NCM>
          <CFOP>5102</CFOP><uCom>UN</uCom><qCom>50.0000</qCom><vUnCom>1.0000000000</vUnCom><vProd>50.00</vProd>
          <cEANTrib>SEM GTIN</cEANTrib><uTrib>UN</uTrib><qTrib>50.0000</qTrib><vUnTrib>1.0000000000</vUnTrib><indTot>1</indTot></prod>
        <imposto><ICMS><ICMSSN102><orig>0</orig><CSOSN>102</CSOSN></ICMSSN102></ICMS>
          <PIS><PISNT><CST>04</CST></PISNT></PIS><COFINS><COFINSNT><CST>04</CST></COFINSNT></COFINS>
        </imposto>
      </det>
      <total><ICMSTot><vBC>100.00</vBC><vICMS>12.00</vICMS><vICMSDeson>0.00</vICMSDeson><vFCP>0.00</vFCP>
        <vBCST>0.00</vBCST><vST>0.00</vST><vFCPST>0.00</vFCPST><vFCPSTRet>0.00</vFCPSTRet><vProd>150.00</vProd>
        <vFrete>0.00</vFrete><vSeg>0.00</vSeg><vDesc>0.00</vDesc><vII>0.00</vII><vIPI>0.00</vIPI><vIPIDevol>0.00</vIPIDevol>
        <vPIS>0.00</vPIS><vCOFINS>0.00</vCOFINS><vOutro>0.00</vOutro><vNF>150.00</vNF></ICMSTot></total>
      <transp><modFrete>9</modFrete></transp>
      <pag><detPag><tPag>01</tPag><vPag>150.00</vPag></detPag></pag>)"));
    xml.replace("<CRT>3</CRT>", "<CRT>1</CRT>");
    TNFe nfe;
    LerNFeEntrada(nfe, xml, "x");
    TFornecedorRecord forn;
    const int compra = ImportarNFeCompra(nfe, forn);
    ASSERT_GT(compra, 0);
    for (const char* codigo : {"SN1", "SN2"}) {
        const int produto = caravo::test::ValorComoDono(BaseDados->DBConexao,
                                                        "INSERT INTO CAD_PRODUTOS (EMPRESA, REFERENCIA, DESCRICAO, UNIDADE, "
                                                        "ID_NCM) VALUES (1, :R, :R, 'UN', '48202000') RETURNING CODIGO",
                                                        {{"R", codigo}})
                                .toInt();
        VincularItem(Valor("SELECT ID FROM COMPRAS_ITENS WHERE CODIGO=:C AND CODPRODFOR=:P", {{"C", compra}, {"P", codigo}}).toInt(),
                     produto);
    }

    TParametrosSintegra p;
    p.Inicio = QDate(2024, 5, 1);
    p.Fim = QDate(2024, 5, 31);
    const QStringList linhas = GerarLinhasSintegra(p);
    const auto z = [](const char* v, int n) { return QString::fromLatin1(v).remove('.').rightJustified(n, '0'); };
    // 50: CFOP and rate → total, base, ICMS, isentas, outras
    QStringList r50;
    for (const QString& l : linhas)
        if (Tipo(l) == "50" && Pos(l, 46, 6) == "008201")
            r50 << QStringList{Pos(l, 52, 4), Pos(l, 122, 4), Pos(l, 57, 13), Pos(l, 70, 13), Pos(l, 83, 13), Pos(l, 96, 13),
                               Pos(l, 109, 13)}
                       .join('|');
    r50.sort();
    EXPECT_EQ(r50, (QStringList{QStringList{"1102", "0000", z("50.00", 13), z("0", 13), z("0", 13), z("0", 13), z("50.00", 13)}.join('|'),
                                QStringList{"1102", "1200", z("100.00", 13), z("100.00", 13), z("12.00", 13), z("0", 13), z("0", 13)}
                                    .join('|')}))
        << r50.join(", ").toStdString();
    // 54: item → his CSOSN (not the shop's), base, rate
    QMap<QString, QString> r54;
    for (const QString& l : linhas)
        if (Tipo(l) == "54" && Pos(l, 22, 6) == "008201")
            r54[Pos(l, 35, 3)] = Pos(l, 32, 3) + "|" + Pos(l, 87, 12) + "|" + Pos(l, 123, 4);
    EXPECT_EQ(r54, (QMap<QString, QString>{{"001", "900|" + z("100.00", 12) + "|1200"}, {"002", "102|" + z("0", 12) + "|0000"}}));
}

namespace {

// Record 50 of an own note: each line brings its own IPI, substitution, freight and insurance to
// its CFOP and rate, never a share of the others' by value; an exempt line's whole value (with its
// freight) is under "isentas".
TEST_F(SintegraExportacao, Registro50DaVendaDaACadaGrupoAsDespesasDasSuasLinhas)
{
    const int prod = caravo::test::ValorComoDono(BaseDados->DBConexao, "INSERT INTO CAD_PRODUTOS (EMPRESA, REFERENCIA, DESCRICAO, "
                                                 "UNIDADE, ID_NCM) VALUES (1, 'IPI50', 'PASTILHA', 'UN', '87083090') RETURNING CODIGO")
                         .toInt();
    const int cli = Valor("INSERT INTO CAD_CLIENTES (NOME, TIPO, CPF_CNPJ, INSC_ESTADUAL, END_UF) VALUES ('OFICINA', 'J', "
                          "'11.444.777/0001-61', '110042490114', 'SP') RETURNING CODIGO").toInt();
    // 100 + IPI 10 + freight 5 taxed; 80 + freight 3 exempt: the note's 198,00
    caravo::test::ExecComoDono("INSERT INTO VENDAS (EMPRESA, EMISSAO, MODELO, SERIE, NUMERO_NOTAFISCAL, NFE_SITUACAOCODIGO, "
                               "ID_CLIENTE, TOTAL_NF) VALUES (1, '2025-07-10', '55', '1', 601, '100', :C, 198)",
                               {{"C", cli}});
    const int v = Valor("SELECT MAX(CODIGO) FROM VENDAS").toInt();
    struct L { int item; const char *cst, *total, *aliq, *base, *icms, *ipi, *frete; };
    for (const L& l : {L{1, "000", "100", "18", "105", "18.90", "10", "5"}, L{2, "040", "80", "0", "0", "0", "0", "3"}})
        caravo::test::ExecComoDono("INSERT INTO VENDAS_ITENS (CODIGO, ITEM, EMPRESA, ID_PRODUTO, QUANTIDADE, VLR_UNIT, VLR_DESCONTO, "
                                   "VLR_TOTAL, CFOP, IDCSTCSOSN, ICMS, BASE_ICMS, VLR_ICMS, VLR_IPI, VLR_FRETE) VALUES (:V, :I, 1, "
                                   ":P, 1, :T, 0, :T, '5102', :CST, :A, :B, :ICMS, :IPI, :F)",
                                   {{"V", v}, {"I", l.item}, {"P", prod}, {"T", l.total}, {"CST", l.cst}, {"A", l.aliq},
                                    {"B", l.base}, {"ICMS", l.icms}, {"IPI", l.ipi}, {"F", l.frete}});
    TParametrosSintegra p;
    p.Inicio = QDate(2025, 7, 1);
    p.Fim = QDate(2025, 7, 31);
    QMap<QString, QString> r50; // rate -> total | base | ICMS | isentas | outras
    for (const QString& l : GerarLinhasSintegra(p))
        if (Tipo(l) == "50")
            r50[Pos(l, 122, 4)] = QStringList{Pos(l, 57, 13), Pos(l, 70, 13), Pos(l, 83, 13), Pos(l, 96, 13), Pos(l, 109, 13)}.join('|');
    const QMap<QString, QString> esperados = {
        {"1800", "0000000011500|0000000010500|0000000001890|0000000000000|0000000001000"},
        {"0000", "0000000008300|0000000000000|0000000000000|0000000008300|0000000000000"},
    };
    EXPECT_EQ(r50, esperados) << QStringList(r50.values()).join(',').toStdString();
}

// A signed document's figures go to its lines' rows as the document states them, whatever the
// row held before: the rate and base of a line stating no ICMS are none (records 61 and 61R then
// state none), the IPI with the line's freight share, a return's IPI given back.
TEST_F(SintegraExportacao, LinhasGuardamOQueODocumentoDiz)
{
    const int prod = caravo::test::ValorComoDono(BaseDados->DBConexao, "INSERT INTO CAD_PRODUTOS (EMPRESA, REFERENCIA, DESCRICAO, "
                                                 "UNIDADE, ID_NCM) VALUES (1, 'ROW', 'FILTRO', 'UN', '84212300') RETURNING CODIGO")
                         .toInt();
    // as the counter and the entry form left them: the product's rate, a base, the IPI without freight
    const int nfce = Venda("65", "1", 901, "100", "2025-08-04", prod, "2", "25");
    const int nfe = Venda("55", "1", 902, "100", "2025-08-04", prod, "1", "100");
    caravo::test::ExecComoDono("UPDATE VENDAS_ITENS SET VLR_IPI = 8.01 WHERE CODIGO = :V", {{"V", nfe}});

    const auto documento = [](TpcnCSTIcms cst, Currency aliq, Currency base, Currency ipi, Currency ipiDevolvido, Currency frete) {
        TNFe n;
        n.Emit.CRT = crtRegimeNormal;
        TDetCollectionItem& d = n.Det.New();
        d.Prod.nItem = 1;
        d.Prod.vFrete = frete;
        d.Imposto.ICMS.CST = cst;
        d.Imposto.ICMS.pICMS = aliq;
        d.Imposto.ICMS.vBC = base;
        d.Imposto.ICMS.vICMS = base * aliq / Currency(100);
        d.Imposto.IPI.vIPI = ipi;
        d.vIPIDevol = ipiDevolvido;
        d.Imposto.PIS.vPIS = M("0.82");
        d.Imposto.COFINS.vCOFINS = M("3.77");
        return n;
    };
    const auto gravar = [](int venda, const TNFe& n) {
        // in the owner's transaction, as signing runs it (the owner is not what is under test)
        TCrvConexao& c = BaseDados->DBConexao;
        RepetirEmConflito(c, [&] {
            c.ExecSQL(QStringLiteral("EXECUTE BLOCK AS DECLARE X INTEGER; BEGIN "
                                     "X = RDB$SET_CONTEXT('USER_TRANSACTION', 'CARAVO_DONO', '1'); "
                                     "X = RDB$SET_CONTEXT('USER_TRANSACTION', 'CARAVO_PREPARO', '1'); END"));
            GravarTributacaoItensVenda(c, venda, n);
        });
    };
    const auto linha = [](int venda) {
        return Valor("SELECT ICMS || '|' || BASE_ICMS || '|' || VLR_IPI || '|' || VLR_FRETE || '|' || VPIS || '|' || VCOFINS "
                     "FROM VENDAS_ITENS WHERE CODIGO = :V",
                     {{"V", venda}})
            .toString();
    };
    gravar(nfce, documento(cst60, {}, {}, {}, {}, {}));
    EXPECT_EQ(linha(nfce), "0.00|0.00|0.00|0.00|0.82|3.77");
    gravar(nfe, documento(cst00, M("18"), M("104"), M("8.02"), {}, M("4")));
    EXPECT_EQ(linha(nfe), "18.00|104.00|8.02|4.00|0.82|3.77");
    gravar(nfe, documento(cst00, M("18"), M("104"), {}, M("8.02"), M("4")));
    EXPECT_EQ(linha(nfe), "18.00|104.00|8.02|4.00|0.82|3.77");

    TParametrosSintegra p;
    p.Inicio = QDate(2025, 8, 1);
    p.Fim = QDate(2025, 8, 31);
    QStringList r61;
    for (const QString& l : GerarLinhasSintegra(p))
        if (Tipo(l) == "61" || Tipo(l) == "61R")
            r61 << l;
    ASSERT_EQ(r61.size(), 2) << r61.join('\n').toStdString();
    EXPECT_EQ(Pos(r61[0], 71, 13), QString(13, '0')); // 61: no base
    EXPECT_EQ(Pos(r61[0], 122, 4), "0000");            // nor rate
    EXPECT_EQ(Pos(r61[1], 53, 16) + Pos(r61[1], 69, 4), QString(20, '0')); // 61R alike
}

// Record 61 counts each counter line's substitution under the line's own rate: a line under
// substitution (no ICMS of its own) and one at 25 % in one NFC-e.
TEST_F(SintegraExportacao, Registro61DaASubstituicaoDaLinhaASuaAliquota)
{
    const int prod = caravo::test::ValorComoDono(BaseDados->DBConexao, "INSERT INTO CAD_PRODUTOS (EMPRESA, REFERENCIA, DESCRICAO, "
                                                 "UNIDADE, ID_NCM) VALUES (1, 'ST61', 'FILTRO', 'UN', '84212300') RETURNING CODIGO")
                         .toInt();
    const int v = Venda("65", "1", 931, "100", "2025-09-02", prod, "1", "101"); // 100,00 net of its discount
    caravo::test::ExecComoDono("UPDATE VENDAS_ITENS SET ICMS = 0, BASE_ICMS = 0, VLR_ICMS = 0, VLR_ICMSST = 5 WHERE CODIGO = :V",
                               {{"V", v}});
    caravo::test::ExecComoDono("INSERT INTO VENDAS_ITENS (CODIGO, ITEM, EMPRESA, ID_PRODUTO, QUANTIDADE, VLR_UNIT, VLR_DESCONTO, "
                               "VLR_TOTAL, CFOP, ICMS, BASE_ICMS, VLR_ICMS) VALUES (:V, 2, 1, :P, 1, 50, 0, 50, 5102, 25, 50, 12.50)",
                               {{"V", v}, {"P", prod}});
    caravo::test::ExecComoDono("UPDATE VENDAS SET TOTAL_NF = 155 WHERE CODIGO = :V", {{"V", v}});
    TParametrosSintegra p;
    p.Inicio = QDate(2025, 9, 1);
    p.Fim = QDate(2025, 9, 30);
    QMap<QString, QString> r61; // rate -> total
    for (const QString& l : GerarLinhasSintegra(p))
        if (Tipo(l) == "61")
            r61[Pos(l, 122, 4)] = Pos(l, 58, 13);
    EXPECT_EQ(r61, (QMap<QString, QString>{{"0000", "0000000010500"}, {"2500", "0000000005000"}}))
        << QStringList(r61.values()).join(',').toStdString();
}

// A voided number that was a note SEFAZ refused keeps its customer and lines on its row; the file
// states the number alone: the shop's identification, no operation nor values, situation "4", and
// no record 53 or 54 of lines that were never a document.
TEST_F(SintegraExportacao, NumeroInutilizadoDeNotaRecusadaSemAsLinhas)
{
    auto& e = Parametros->Empresa;
    e.CNPJ = "11.444.777/0001-61";
    e.IE = "062.458.137/0000";
    e.UF = "MG";
    const int prod = caravo::test::ValorComoDono(BaseDados->DBConexao, "INSERT INTO CAD_PRODUTOS (EMPRESA, REFERENCIA, DESCRICAO, "
                                                 "UNIDADE, ID_NCM) VALUES (1, 'INU', 'FILTRO', 'UN', '84212300') RETURNING CODIGO")
                         .toInt();
    const int cli = Valor("INSERT INTO CAD_CLIENTES (NOME, TIPO, CPF_CNPJ, INSC_ESTADUAL, END_UF) VALUES ('OFICINA', 'J', "
                          "'11.222.333/0001-81', '110042490114', 'SP') RETURNING CODIGO").toInt();
    const int v = Venda("55", "1", 941, "5", "2025-10-06", prod, "2", "50", cli);
    caravo::test::ExecComoDono("UPDATE VENDAS_ITENS SET VICMS_ST = 3, BICMS_ST = 20 WHERE CODIGO = :V", {{"V", v}});
    TParametrosSintegra p;
    p.Inicio = QDate(2025, 10, 1);
    p.Fim = QDate(2025, 10, 31);
    QStringList registros;
    for (const QString& l : GerarLinhasSintegra(p))
        if (Tipo(l) == "50" || Tipo(l) == "53" || Tipo(l) == "54")
            registros << l;
    ASSERT_EQ(registros.size(), 1) << registros.join('\n').toStdString();
    const QString& r = registros.first();
    EXPECT_EQ(Tipo(r), "50");
    EXPECT_EQ(Pos(r, 3, 14) + "|" + Pos(r, 17, 14).trimmed() + "|" + Pos(r, 39, 2), "11444777000161|0624581370000|MG");
    EXPECT_EQ(Pos(r, 46, 6) + Pos(r, 52, 4), "0009410000");
    EXPECT_EQ(Pos(r, 57, 69), QString(69, '0')); // values and rate
    EXPECT_EQ(Pos(r, 126, 1), "4");
}

// Record 74 states the stock as it stood on the inventory date, at the cost of that date
// (Conv. ICMS 57/95, manual, record 74: the inventory's quantity and value on its date): purchases
// applied and sales made after it are taken back, and a later purchase's cost is not the date's.
TEST_F(SintegraExportacao, Registro74NaDataDoInventario)
{
    const auto produto = [](const char* ref, const char* custo, const char* saldo) {
        return caravo::test::ValorComoDono(BaseDados->DBConexao, "INSERT INTO CAD_PRODUTOS (EMPRESA, REFERENCIA, DESCRICAO, UNIDADE, "
                                           "ID_NCM, PRC_CUSTO, ESTOQUESALDO) VALUES (1, :R, :R, 'UN', '96081000', :C, :S) "
                                           "RETURNING CODIGO",
                                           {{"R", ref}, {"C", custo}, {"S", saldo}})
            .toInt();
    };
    const int caneta = produto("CAN74", "0", "0");
    const int lapis = produto("LAP74", "7", "4"); // stock and cost typed by hand
    const int forn = Valor("INSERT INTO CAD_FORNECEDOR (NOME, TIPO, CPF_CNPJ, RG_IE, END_UF) VALUES ('FORN', 'J', "
                           "'11.444.777/0001-61', '', 'SP') RETURNING CODIGO").toInt();
    const auto compra = [&](int numero, const char* data, int prod, const char* qtd, const char* unit, const char* desconto) {
        const int c = Valor("INSERT INTO COMPRAS (EMPRESA, FORNECEDOR, DATA, DATAENTRADA, NOTAFISCAL, SERIE, MODELO, ORIGEM) VALUES "
                            "(1, :F, :D, :D, :N, '1', '55', 'XML') RETURNING CODIGO",
                            {{"F", forn}, {"D", data}, {"N", numero}}).toInt();
        Exec("INSERT INTO COMPRAS_ITENS (CODIGO, IDPRODUTO, QUANTIDADE, QTD_SALDO, VL_UNITARIO, VL_TOTAL, CFOP_ENTRADA, IDCSTICMS, "
             "ICMS, ICMS_BASECALCULO, ICMS_VALOR, DESCONTO_VLR) VALUES (:C, :P, :Q, :Q, :U, :Q * :U, 1102, 0, 0, 0, 0, :DS)",
             {{"C", c}, {"P", prod}, {"Q", qtd}, {"U", unit}, {"DS", desconto}});
        ASSERT_TRUE(MovimentarEstoqueCompra(c, QStringLiteral("BAIXAR")));
    };
    const auto venda = [&](int numero, const char* data, int prod, const char* qtd, const char* custo) {
        caravo::test::ExecComoDono("INSERT INTO VENDAS (EMPRESA, EMISSAO, STATUS, OPERACAO, MODELO, SERIE, NUMERO_NOTAFISCAL, "
                                   "NFE_SITUACAOCODIGO, TIPO_NF, TOTAL_NF) VALUES (1, :D, 'SIM', 'SAIDA', '65', '1', :N, '100', 'NFCE', :Q * 30)",
                                   {{"D", data}, {"N", numero}, {"Q", qtd}});
        caravo::test::ExecComoDono("INSERT INTO VENDAS_ITENS (CODIGO, ITEM, EMPRESA, ID_PRODUTO, QUANTIDADE, VLR_UNIT, VLR_DESCONTO, "
                                   "VLR_TOTAL, CFOP, ICMS, BASE_ICMS, VLR_ICMS, VLR_CUSTO_PRODUTO) VALUES ((SELECT MAX(CODIGO) FROM "
                                   "VENDAS), 1, 1, :P, :Q, 30, 0, :Q * 30, 5102, 0, 0, 0, :C)",
                                   {{"P", prod}, {"Q", qtd}, {"C", custo}});
        caravo::test::ExecComoDono("UPDATE CAD_PRODUTOS SET ESTOQUESALDO = ESTOQUESALDO - :Q WHERE CODIGO = :P", {{"P", prod}, {"Q", qtd}});
    };
    compra(7401, "2025-07-10", caneta, "5", "10", "0");  // 5 at 10,00
    venda(7402, "2025-07-20", lapis, "1", "7");          // sold at the cost typed
    compra(7403, "2025-08-05", caneta, "5", "20", "5");  // 5 at 19,00 (20,00 less 1,00 of discount each)
    compra(7404, "2025-08-05", lapis, "2", "9", "0");
    venda(7405, "2025-08-06", caneta, "2", "19");
    ASSERT_EQ(Valor("SELECT PRC_CUSTO || '|' || ESTOQUESALDO FROM CAD_PRODUTOS WHERE CODIGO = :P", {{"P", caneta}}).toString(),
              "19.0000|8.0000");

    const auto inventario = [&](const QDate& data) {
        TParametrosSintegra p;
        p.Inicio = QDate(2025, 7, 1);
        p.Fim = QDate(2025, 7, 31);
        p.Inventario = true;
        p.DataInventario = data;
        QMap<QString, QString> r; // product -> quantity | value
        for (const QString& l : GerarLinhasSintegra(p))
            if (Tipo(l) == "74")
                r[Pos(l, 11, 14).trimmed()] = Pos(l, 25, 13) + "|" + Pos(l, 38, 13);
        return r;
    };
    const QString c = QString::number(caneta), l = QString::number(lapis);
    // 31/07: the pens bought in July at 10,00, not August's 19,00; the pencils at the 7,00 they cost
    // when sold in July (no purchase up to the date to tell it)
    EXPECT_EQ(inventario(QDate(2025, 7, 31)),
              (QMap<QString, QString>{{c, "0000000005000|0000000005000"}, {l, "0000000003000|0000000002100"}}));
    // 31/08: nothing after it, today's stock and cost
    EXPECT_EQ(inventario(QDate(2025, 8, 31)),
              (QMap<QString, QString>{{c, "0000000008000|0000000015200"}, {l, "0000000005000|0000000004500"}}));
    // before the first purchase the pens were none; the pencils the four typed
    EXPECT_EQ(inventario(QDate(2025, 7, 5)), (QMap<QString, QString>{{l, "0000000004000|0000000002800"}}));
}

// Record 74 values the stock at the cost of its date (Conv. ICMS 57/95, manual, record 74), and a
// cost typed in the product register is that cost from the day it is typed: 5 pens bought at 10,00
// ten days ago, their cost typed 12,00 today in the window, and 5 more entered at 20,00 five days on
// are worth 60,00 today (not the 50,00 of the last purchase up to today) and 50,00 yesterday.
TEST_F(SintegraExportacao, Registro74ComOCustoDigitadoNoCadastro)
{
    DialogAnswerer r;
    Exec("UPDATE OR INSERT INTO CAD_NCM (CODIGO, DESCRICAO, ATIVO) VALUES ('96081000', 'CANETAS', 'SIM') MATCHING (CODIGO)");
    const int caneta = caravo::test::ValorComoDono(BaseDados->DBConexao,
                                                   "INSERT INTO CAD_PRODUTOS (EMPRESA, REFERENCIA, DESCRICAO, UNIDADE, ID_NCM, "
                                                   "PRC_CUSTO, PRC_VENDA, ESTOQUESALDO, ATIVO) VALUES (1, 'CAN74D', 'CANETA 74', 'UN', "
                                                   "'96081000', 0, 30, 0, 'SIM') RETURNING CODIGO")
                           .toInt();
    const int forn = Valor("INSERT INTO CAD_FORNECEDOR (NOME, TIPO, CPF_CNPJ, RG_IE, END_UF) VALUES ('FORN', 'J', "
                           "'11.444.777/0001-61', '', 'SP') RETURNING CODIGO").toInt();
    const QDate hoje = QDate::currentDate();
    const auto compra = [&](int numero, const QDate& data, const char* unit) {
        const int c = Valor("INSERT INTO COMPRAS (EMPRESA, FORNECEDOR, DATA, DATAENTRADA, NOTAFISCAL, SERIE, MODELO, ORIGEM) VALUES "
                            "(1, :F, :D, :D, :N, '1', '55', 'XML') RETURNING CODIGO",
                            {{"F", forn}, {"D", data}, {"N", numero}}).toInt();
        Exec("INSERT INTO COMPRAS_ITENS (CODIGO, IDPRODUTO, QUANTIDADE, QTD_SALDO, VL_UNITARIO, VL_TOTAL, CFOP_ENTRADA, IDCSTICMS, "
             "ICMS, ICMS_BASECALCULO, ICMS_VALOR, DESCONTO_VLR) VALUES (:C, :P, 5, 5, :U, 5 * :U, 1102, 0, 0, 0, 0, 0)",
             {{"C", c}, {"P", caneta}, {"U", unit}});
        ASSERT_TRUE(MovimentarEstoqueCompra(c, QStringLiteral("BAIXAR")));
    };
    compra(7411, hoje.addDays(-10), "10");

    auto f = Abrir<TFrmProdutos>();
    ASSERT_TRUE(f->QryCadastro->Locate("CODIGO", {caneta}));
    Tecla(f.get(), Qt::Key_F3);
    ASSERT_TRUE(NaEdicao(f.get())) << r.Ultimo().Texto.toStdString();
    Digitar(f->edtPrecoCusto, "12");
    Tecla(f.get(), Qt::Key_F5);
    ASSERT_FALSE(NaEdicao(f.get())) << r.Ultimo().Texto.toStdString();
    f.reset();
    ASSERT_EQ(Valor("SELECT PRC_CUSTO || '' FROM CAD_PRODUTOS WHERE CODIGO = :P", {{"P", caneta}}).toString(), "12.0000");

    compra(7412, hoje.addDays(5), "20");
    const auto valor74 = [&](const QDate& data) {
        TParametrosSintegra p;
        p.Inicio = QDate(data.year(), data.month(), 1);
        p.Fim = data;
        p.Inventario = true;
        p.DataInventario = data;
        for (const QString& l : GerarLinhasSintegra(p))
            if (Tipo(l) == "74" && Pos(l, 11, 14).trimmed() == QString::number(caneta))
                return (Pos(l, 25, 13) + "|" + Pos(l, 38, 13)).toStdString();
        return std::string();
    };
    EXPECT_EQ(valor74(hoje), "0000000005000|0000000006000");
    EXPECT_EQ(valor74(hoje.addDays(-1)), "0000000005000|0000000005000");
}

// Record 75 states a product's substitution base per unit where a document of it has one
// (Conv. ICMS 57/95, manual, record 75 field 12): the purchase whose supplier charged it, the
// shop's own sale as substitute, the period's latest; none for a product without.
TEST_F(SintegraExportacao, Registro75ComABaseDaSubstituicao)
{
    const auto produto = [](const char* ref) {
        return caravo::test::ValorComoDono(BaseDados->DBConexao, "INSERT INTO CAD_PRODUTOS (EMPRESA, REFERENCIA, DESCRICAO, UNIDADE, "
                                           "ID_NCM) VALUES (1, :R, :R, 'UN', '87083090') RETURNING CODIGO",
                                           {{"R", ref}})
            .toInt();
    };
    const int comprado = produto("ST75A"), vendido = produto("ST75B"), semST = produto("ST75C");
    const int forn = Valor("INSERT INTO CAD_FORNECEDOR (NOME, TIPO, CPF_CNPJ, RG_IE, END_UF) VALUES ('FORN', 'J', "
                           "'11.444.777/0001-61', '', 'SP') RETURNING CODIGO").toInt();
    const int compra = Valor("INSERT INTO COMPRAS (EMPRESA, FORNECEDOR, DATA, DATAENTRADA, NOTAFISCAL, SERIE, MODELO, ORIGEM) VALUES "
                             "(1, :F, '2025-07-03', '2025-07-03', '7501', '1', '55', 'XML') RETURNING CODIGO", {{"F", forn}}).toInt();
    Exec("INSERT INTO COMPRAS_ITENS (CODIGO, IDPRODUTO, QUANTIDADE, QTD_SALDO, VL_UNITARIO, VL_TOTAL, CFOP_ENTRADA, IDCSTICMS, "
         "ICMS, ICMS_BASECALCULO, ICMS_VALOR, DESCONTO_VLR, VBCST, VICMSST) VALUES (:C, :P, 10, 10, 10, 100, 1403, 10, 18, 100, 18, 0, "
         "180.00, 14.40)",
         {{"C", compra}, {"P", comprado}});
    ASSERT_TRUE(MovimentarEstoqueCompra(compra, QStringLiteral("BAIXAR")));
    const int cli = Valor("INSERT INTO CAD_CLIENTES (NOME, TIPO, CPF_CNPJ, INSC_ESTADUAL, END_UF) VALUES ('OFICINA', 'J', "
                          "'11.444.777/0001-61', '110042490114', 'SP') RETURNING CODIGO").toInt();
    const int v = Venda("55", "1", 7502, "100", "2025-07-10", vendido, "2", "50", cli);
    caravo::test::ExecComoDono("UPDATE VENDAS_ITENS SET IDCSTCSOSN = '010', BICMS_ST = 140.00, VICMS_ST = 7.20 WHERE CODIGO = :V",
                               {{"V", v}});
    Venda("55", "1", 7503, "100", "2025-07-11", semST, "1", "10", cli);
    TParametrosSintegra p;
    p.Inicio = QDate(2025, 7, 1);
    p.Fim = QDate(2025, 7, 31);
    QMap<QString, QString> r75; // product -> ST base
    for (const QString& l : GerarLinhasSintegra(p))
        if (Tipo(l) == "75")
            r75[Pos(l, 19, 14).trimmed()] = Pos(l, 114, 13);
    EXPECT_EQ(r75, (QMap<QString, QString>{{QString::number(comprado), "0000000001800"},
                                           {QString::number(vendido), "0000000007000"},
                                           {QString::number(semST), "0000000000000"}}));
}

// Record 61 states each rate's total as the NFC-e states its lines: the document spread its
// discount over them (vDesc per item, MOC), and the day's record repeats that spread, not one of
// its own (Conv. ICMS 57/95, manual, record 61: the documents' values by rate).
TEST_F(SintegraExportacao, Registro61ComoODocumentoRepartiu)
{
    const QString pasta = caravo::test::NovaPastaTemporaria("sintegra61");
    const int prod = caravo::test::ValorComoDono(BaseDados->DBConexao, "INSERT INTO CAD_PRODUTOS (EMPRESA, REFERENCIA, DESCRICAO, "
                                                 "UNIDADE, ID_NCM) VALUES (1, 'D61', 'FILTRO', 'UN', '84212300') RETURNING CODIGO")
                         .toInt();
    // 10,00 at 18 % and 20,00 at 25 %, 0,10 off the total: the document gave 0,04 and 0,06
    const QString xml = pasta + "/nfce.xml";
    QFile x(xml);
    ASSERT_TRUE(x.open(QIODevice::WriteOnly));
    const auto det = [](int n, const char* vProd, const char* vDesc, const char* vBC, const char* pICMS, const char* vICMS) {
        return QStringLiteral("<det nItem=\"%1\"><prod><cProd>1</cProd><xProd>FILTRO</xProd><CFOP>5102</CFOP><uCom>UN</uCom>"
                              "<qCom>1.0000</qCom><vUnCom>%2</vUnCom><vProd>%2</vProd><vDesc>%3</vDesc></prod><imposto><ICMS><ICMS00>"
                              "<orig>0</orig><CST>00</CST><modBC>3</modBC><vBC>%4</vBC><pICMS>%5</pICMS><vICMS>%6</vICMS></ICMS00>"
                              "</ICMS></imposto></det>")
            .arg(n).arg(QLatin1String(vProd), QLatin1String(vDesc), QLatin1String(vBC), QLatin1String(pICMS), QLatin1String(vICMS));
    };
    x.write(("<?xml version=\"1.0\" encoding=\"UTF-8\"?><NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\">"
             "<infNFe versao=\"4.00\" Id=\"NFe35250911222333000181650010000009611000009618\"><ide><mod>65</mod><serie>1</serie>"
             "<nNF>961</nNF></ide><emit><CNPJ>11222333000181</CNPJ><CRT>3</CRT></emit>" +
             det(1, "10.00", "0.04", "9.96", "18.00", "1.79") + det(2, "20.00", "0.06", "19.94", "25.00", "4.99") +
             "<total><ICMSTot><vBC>29.90</vBC><vICMS>6.78</vICMS><vProd>30.00</vProd><vDesc>0.10</vDesc><vNF>29.90</vNF>"
             "</ICMSTot></total></infNFe></NFe>")
                .toUtf8());
    x.close();
    const int v = Venda("65", "1", 961, "100", "2025-09-03", prod, "1", "11"); // 10,00 net of the row's discount
    caravo::test::ExecComoDono("UPDATE VENDAS_ITENS SET BASE_ICMS = 9.96, VLR_ICMS = 1.79 WHERE CODIGO = :V", {{"V", v}});
    caravo::test::ExecComoDono("INSERT INTO VENDAS_ITENS (CODIGO, ITEM, EMPRESA, ID_PRODUTO, QUANTIDADE, VLR_UNIT, VLR_DESCONTO, "
                               "VLR_TOTAL, CFOP, ICMS, BASE_ICMS, VLR_ICMS) VALUES (:V, 2, 1, :P, 1, 20, 0, 20, 5102, 25, 19.94, 4.99)",
                               {{"V", v}, {"P", prod}});
    caravo::test::ExecComoDono("UPDATE VENDAS SET TOTAL_NF = 29.90, NFE_ARQUIVO = :A WHERE CODIGO = :V", {{"V", v}, {"A", xml}});
    TParametrosSintegra p;
    p.Inicio = QDate(2025, 9, 1);
    p.Fim = QDate(2025, 9, 30);
    QMap<QString, QString> r61; // rate -> total | base | ICMS
    for (const QString& l : GerarLinhasSintegra(p))
        if (Tipo(l) == "61")
            r61[Pos(l, 122, 4)] = Pos(l, 58, 13) + "|" + Pos(l, 71, 13) + "|" + Pos(l, 84, 12);
    EXPECT_EQ(r61, (QMap<QString, QString>{{"1800", "0000000000996|0000000000996|000000000179"},
                                           {"2500", "0000000001994|0000000001994|000000000499"}}))
        << QStringList(r61.values()).join(',').toStdString();
}

// Record 74's value: quantity × cost exactly, rounded once to cents (half away from zero).
TEST(Sintegra, ValorDoEstoqueArredondadoUmaVez)
{
    struct C { const char *quantidade, *custo, *valor; };
    for (const C& c : {C{"1.0002", "0.005", "0.01"}, // 0,005001: four decimals first made it 0,0050, then 0,00
                       C{"1", "0.005", "0.01"}, C{"14", "50", "700.00"}, C{"2.5", "0.001", "0.00"},
                       C{"1234.5678", "81.0003", "100000.36"}}) {
        SCOPED_TRACE(std::string(c.quantidade) + " x " + c.custo);
        EXPECT_EQ(ValorDoEstoque(M(c.quantidade), M(c.custo)), M(c.valor));
    }
}

} // namespace

// A purchase's records 50 and 54 state its lines as they are (Conv. ICMS 57/95, manual of the
// records): 50 per CFOP and rate with the value each line adds to the note's total, the FCP of its
// substitution with it (no share of it on another CFOP), and 54 per item with the note's freight,
// insurance and other charges as items 991, 992 and 999 (the manual's codes for the record's item
// number; no product code nor quantity, the amount in the field of accessory expenses), per CFOP.
// A note of 200,00: 10 parts at 8,00 under 1.403 with ST 10,00 and its FCP 2,00, freight 5,00,
// insurance 1,00 and other charges 2,00 (100,00); 9 parts at 10,00 under 1.102 with freight 6,00,
// insurance 1,00 and other charges 3,00 (100,00). Record 54 has no field for the ST's value: with
// the note's ST and its FCP (12,00) a CFOP's 54 records add up to its 50 record.
TEST_F(SintegraExportacao, Registro50E54DaCompraComAsDespesasDeCadaCFOP)
{
    const int prod = caravo::test::ValorComoDono(BaseDados->DBConexao, "INSERT INTO CAD_PRODUTOS (EMPRESA, REFERENCIA, DESCRICAO, "
                                                 "UNIDADE, ID_NCM) VALUES (1, 'PEC54', 'PECA', 'UN', '87083090') RETURNING CODIGO")
                         .toInt();
    const int forn = Valor("INSERT INTO CAD_FORNECEDOR (NOME, TIPO, CPF_CNPJ, RG_IE, END_UF) VALUES ('FORN', 'J', "
                           "'11.444.777/0001-61', '110042490114', 'SP') RETURNING CODIGO").toInt();
    const int compra = Valor("INSERT INTO COMPRAS (EMPRESA, FORNECEDOR, DATA, DATAENTRADA, NOTAFISCAL, SERIE, MODELO, ORIGEM, "
                             "TOTAL_NF) VALUES (1, :F, '2025-07-10', '2025-07-10', 5401, '1', '55', 'XML', 200) RETURNING CODIGO",
                             {{"F", forn}}).toInt();
    struct L { const char *cfop, *cst, *qtd, *unit, *total, *base, *icms, *bst, *st, *fcpst, *frete, *seguro, *outras, *despesas; };
    for (const L& l : {L{"1403", "10", "10", "8", "80", "88", "10.56", "100", "10", "2", "5", "1", "2", "8"},
                       L{"1102", "0", "9", "10", "90", "100", "12", "0", "0", "0", "6", "1", "3", "10"}})
        Exec("INSERT INTO COMPRAS_ITENS (CODIGO, IDPRODUTO, QUANTIDADE, QTD_SALDO, VL_UNITARIO, VL_TOTAL, DESCONTO_VLR, CFOP_ENTRADA, "
             "IDCSTORIGEM, IDCSTICMS, ICMS, ICMS_BASECALCULO, ICMS_VALOR, VBCST, VICMSST, VBCFCPST, PFCPST, VFCPST, VLR_FRETE, "
             "VLR_SEGURO, VLR_DESPESAS_ASSESSORIAS, VL_DESPESAS, IPI_VALOR) VALUES (:C, :P, :Q, :Q, :U, :T, 0, :CFOP, 0, :CST, 12, "
             ":B, :I, :BST, :ST, :BST, 2, :FCPST, :FR, :SG, :OU, :DS, 0)",
             {{"C", compra}, {"P", prod}, {"Q", l.qtd}, {"U", l.unit}, {"T", l.total}, {"CFOP", l.cfop}, {"CST", l.cst},
              {"B", l.base}, {"I", l.icms}, {"BST", l.bst}, {"ST", l.st}, {"FCPST", l.fcpst}, {"FR", l.frete},
              {"SG", l.seguro}, {"OU", l.outras}, {"DS", l.despesas}});
    TParametrosSintegra p;
    p.Inicio = QDate(2025, 7, 1);
    p.Fim = QDate(2025, 7, 31);
    QMap<QString, Currency> r50, soma54;
    QMap<QString, QString> despesas54; // CFOP|item -> code | quantity | value | expense
    for (const QString& l : GerarLinhasSintegra(p)) {
        if (Tipo(l) == "50")
            r50[Pos(l, 52, 4)] += Currency::FromRaw(Pos(l, 57, 13).toLongLong() * 100);
        if (Tipo(l) != "54")
            continue;
        const QString cfop = Pos(l, 28, 4), item = Pos(l, 35, 3);
        const auto campo = [&](int pos) { return Currency::FromRaw(Pos(l, pos, 12).toLongLong() * 100); };
        // value − discount for an item, the expense for 991/992/999; plus the IPI
        soma54[cfop] += (item.toInt() > 990 ? campo(75) : campo(63) - campo(75)) + campo(111);
        if (item.toInt() > 990)
            despesas54[cfop + "|" + item] = QStringList{Pos(l, 38, 14).trimmed(), Pos(l, 52, 11), Pos(l, 63, 12), Pos(l, 75, 12)}.join('|');
    }
    const auto texto = [](const QMap<QString, Currency>& m) {
        QStringList r;
        for (auto it = m.begin(); it != m.end(); ++it)
            r << it.key() + ":" + it->ToXml(2);
        return r.join(' ').toStdString();
    };
    EXPECT_EQ(texto(r50), "1102:100.00 1403:100.00");
    const QString zq = QString(11, '0'), z = QString(12, '0');
    EXPECT_EQ(despesas54, (QMap<QString, QString>{{"1403|991", "|" + zq + "|" + z + "|000000000500"},
                                                  {"1403|992", "|" + zq + "|" + z + "|000000000100"},
                                                  {"1403|999", "|" + zq + "|" + z + "|000000000200"},
                                                  {"1102|991", "|" + zq + "|" + z + "|000000000600"},
                                                  {"1102|992", "|" + zq + "|" + z + "|000000000100"},
                                                  {"1102|999", "|" + zq + "|" + z + "|000000000300"}}));
    soma54["1403"] += M("12");
    EXPECT_EQ(texto(soma54), texto(r50));
}

// Record 74 of a past date is the stock of that date (Conv. ICMS 57/95, manual, record 74: the
// inventory's quantity and value on its date): today's stock walked back through every movement
// after it, a return to the supplier and a stock count among them. 10 bought at 10,00 in July; 4
// returned to the supplier on 05/08 (6 left); a count closed after that finds 5.
TEST_F(SintegraExportacao, Registro74VoltaPorTodoMovimentoDepoisDaData)
{
    const int prod = caravo::test::ValorComoDono(BaseDados->DBConexao, "INSERT INTO CAD_PRODUTOS (EMPRESA, REFERENCIA, DESCRICAO, "
                                                 "UNIDADE, ID_NCM, PRC_CUSTO, ESTOQUESALDO, ATIVO) VALUES (1, 'DEV74', 'DEV74', 'UN', "
                                                 "'96081000', 0, 0, 'SIM') RETURNING CODIGO")
                         .toInt();
    const int forn = Valor("INSERT INTO CAD_FORNECEDOR (NOME, TIPO, CPF_CNPJ, RG_IE, END_UF) VALUES ('FORN', 'J', "
                           "'11.444.777/0001-61', '', 'SP') RETURNING CODIGO").toInt();
    const int compra = Valor("INSERT INTO COMPRAS (EMPRESA, FORNECEDOR, DATA, DATAENTRADA, NOTAFISCAL, SERIE, MODELO, ORIGEM) VALUES "
                             "(1, :F, '2025-07-10', '2025-07-10', 7421, '1', '55', 'XML') RETURNING CODIGO",
                             {{"F", forn}}).toInt();
    Exec("INSERT INTO COMPRAS_ITENS (CODIGO, IDPRODUTO, QUANTIDADE, QTD_SALDO, VL_UNITARIO, VL_TOTAL, CFOP_ENTRADA, IDCSTICMS, "
         "ICMS, ICMS_BASECALCULO, ICMS_VALOR, DESCONTO_VLR) VALUES (:C, :P, 10, 10, 10, 100, 1102, 0, 0, 0, 0, 0)",
         {{"C", compra}, {"P", prod}});
    ASSERT_TRUE(MovimentarEstoqueCompra(compra, QStringLiteral("BAIXAR")));
    // the return to the supplier, issued: its stock moved as the issue moves it
    caravo::test::ExecComoDono("INSERT INTO VENDAS (EMPRESA, EMISSAO, MODELO, SERIE, NUMERO_NOTAFISCAL, NFE_SITUACAOCODIGO, STATUS, "
                               "OPERACAO, FINALIDADE, CFOP, TOTAL_NF) VALUES (1, '2025-08-05', '55', '1', 7422, '100', 'NAO', "
                               "'SAIDA', '3', 5202, 40)");
    const int devolucao = Valor("SELECT MAX(CODIGO) FROM VENDAS").toInt();
    caravo::test::ExecComoDono("INSERT INTO VENDAS_ITENS (CODIGO, ITEM, EMPRESA, ID_PRODUTO, QUANTIDADE, VLR_UNIT, VLR_DESCONTO, "
                               "VLR_TOTAL, CFOP, ICMS, BASE_ICMS, VLR_ICMS) VALUES (:V, 1, 1, :P, 4, 10, 0, 40, 5202, 0, 0, 0)",
                               {{"V", devolucao}, {"P", prod}});
    caravo::test::ExecComoDono("EXECUTE PROCEDURE SPNFE_PROCESSAR(1, :V, 'FECHAR')", {{"V", devolucao}});
    // a count of 5 closed since
    caravo::test::ExecComoDono("INSERT INTO BALANCO_ESTOQUE (FK_USUARIO, FK_EMPRESA, DATA, STATUS, TIPO) VALUES (1, 1, '2025-08-20', "
                               "'FECHADO', 'PARCIAL')");
    const int balanco = Valor("SELECT MAX(CODIGO) FROM BALANCO_ESTOQUE").toInt();
    caravo::test::ExecComoDono("UPDATE BALANCO_ESTOQUE SET DATA_FECHA = '2025-08-20 10:00:00' WHERE CODIGO = :B", {{"B", balanco}});
    caravo::test::ExecComoDono("INSERT INTO BALANCO_ESTOQUE_ITENS (FK_BALANCO, FK_PRODUTO, FK_USUARIO, QTD_ATUAL, QTD_NOVO) VALUES "
                               "(:B, :P, 1, 6, 5)",
                               {{"B", balanco}, {"P", prod}});
    caravo::test::ExecComoDono("UPDATE CAD_PRODUTOS SET ESTOQUESALDO = ESTOQUESALDO - 1 WHERE CODIGO = :P", {{"P", prod}});
    ASSERT_EQ(Valor("SELECT ESTOQUESALDO || '' FROM CAD_PRODUTOS WHERE CODIGO = :P", {{"P", prod}}).toString(), "5.0000");

    struct Caso { QDate data; const char* esperado; } casos[] = {
        {QDate(2025, 7, 31), "0000000010000|0000000010000"}, // before the return: the 10 bought
        {QDate(2025, 8, 10), "0000000006000|0000000006000"}, // after it, before the count
        {QDate(2025, 8, 31), "0000000005000|0000000005000"}, // today's
    };
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.data.toString(Qt::ISODate).toStdString());
        TParametrosSintegra p;
        p.Inicio = QDate(k.data.year(), k.data.month(), 1);
        p.Fim = k.data;
        p.Inventario = true;
        p.DataInventario = k.data;
        QString r;
        for (const QString& l : GerarLinhasSintegra(p))
            if (Tipo(l) == "74" && Pos(l, 11, 14).trimmed() == QString::number(prod))
                r = Pos(l, 25, 13) + "|" + Pos(l, 38, 13);
        EXPECT_EQ(r, k.esperado);
    }
}

namespace {

// A shop updated from step 102, before products kept a cost history: the cheese cost 50,00 when sold
// in January and 100,00 once its cost was typed again in February (two sales at it), five left
// today. Its inventory of 31 January, seven cheeses, is valued at the cost of that date (record 74
// states the stock's value at the inventory's date: Conv. ICMS 57/95, manual, record 74 field 6),
// 350,00, not at today's 700,00.
class SintegraDeLojaAntiga : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_banco = new caravo::test::TempDatabase(caravo::test::TempDatabase::TDeVersaoAntiga{102, [](TCrvConexao& c) {
            using caravo::test::ExecComoDono;
            ExecComoDono(c, "INSERT INTO CAD_PRODUTOS (CODIGO, EMPRESA, DESCRICAO, UNIDADE, PRC_CUSTO, ESTOQUESALDO) "
                            "VALUES (740, 1, 'QUEIJO', 'UN', 100, 5)");
            int venda = 0;
            for (const auto& [data, custo] : {std::pair{"2026-01-10", "50"}, {"2026-02-10", "100"}, {"2026-02-11", "100"}}) {
                ++venda;
                ExecComoDono(c, "INSERT INTO VENDAS (CODIGO, EMPRESA, OPERACAO, TIPO_NF, STATUS, EMISSAO) "
                                "VALUES (:V, 1, 'SAIDA', 'PDV', 'SIM', :D)",
                             {{"V", venda}, {"D", QString::fromLatin1(data)}});
                ExecComoDono(c, "INSERT INTO VENDAS_ITENS (CODIGO, ITEM, ID_PRODUTO, QUANTIDADE, VLR_CUSTO_PRODUTO) "
                                "VALUES (:V, 1, 740, 1, :C)",
                             {{"V", venda}, {"C", QString::fromLatin1(custo)}});
            }
        }});
        caravo::test::UsarComoBancoDoPrograma(*s_banco);
    }
    static void TearDownTestSuite()
    {
        caravo::test::LiberarBancoDoPrograma();
        delete s_banco;
        s_banco = nullptr;
    }
    static inline caravo::test::TempDatabase* s_banco = nullptr;
};

TEST_F(SintegraDeLojaAntiga, Registro74ValeOCustoDaDataDoInventario)
{
    auto& e = Parametros->Empresa;
    e.CNPJ = "11.222.333/0001-81";
    e.IE = "110.042.490.114";
    e.UF = "SP";
    TParametrosSintegra p;
    p.Empresa = 1;
    p.Inicio = QDate(2026, 1, 1);
    p.Fim = QDate(2026, 1, 31);
    p.Inventario = true;
    p.DataInventario = p.Fim;
    QString r;
    for (const QString& l : GerarLinhasSintegra(p))
        if (Tipo(l) == "74" && Pos(l, 11, 14).trimmed() == QStringLiteral("740"))
            r = Pos(l, 25, 13) + "|" + Pos(l, 38, 13);
    EXPECT_EQ(r.toStdString(), "0000000007000|0000000035000");
}

} // namespace
