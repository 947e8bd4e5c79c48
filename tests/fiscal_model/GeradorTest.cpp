/*
 * Drives TGerador, which builds XML text, and the FiltrarTextoXML helper with fixed inputs,
 * comparing the exact output. Calls to wGrupo and wCampo append to ArquivoFormatoXML, while
 * complaints about a value go to ListaDeAlertas, so a field can be written and still raise an
 * alert. Both accumulate over the life of a generator, which is why nearly every scenario builds a
 * new one. Options and the prefix are set before the first write they should affect.
 */
#include <gtest/gtest.h>

#include <QDateTime>

#include "Currency.h"
#include "CrvUtil.h"
#include "pcnGerador.h"

namespace {

// One row of the field table. An occ of 1 writes the element even when the value is empty or zero,
// 0 drops it in that case, and the -1 row also gives no output and no alert. The min and max
// limits raise an alert but do not block writing.
struct CasoCampo {
    const char* nome;
    TpcnTipoCampo tipo;
    int min, max, occ;
    QVariant valor;
    const char* xml;
    const char* alerta; // "" = none
};

// Builds the complete alert line expected from a field written outside any group. The path after
// "TAG:" is empty there, so a space follows the colon directly.
QString alertaDe(const char* msg)
{
    return QStringLiteral("TAG: ID:X01/tag(Desc) - ") + QString::fromUtf8(msg) + QLatin1Char('.');
}

} // namespace

TEST(Gerador, CasosDeCampo)
{
    // The same moment feeds all the date and time rows, so they differ only in how each field type
    // formats it.
    const QVariant data = ParaTDateTime(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)));
    // Lengths are checked on the formatted text: 12.5 as tcDe2 becomes "12.50", five characters
    // against a max of 3, so it alerts yet is written, and the alert quotes the amount with a
    // comma as 12,5. Halves round away from zero, 0.125 to 0.13 and -0.125 to -0.13. Numeric types
    // turn unreadable text into zero without an alert, and min pads them with zeros, as 5 with min
    // 2 gives "05".
    const CasoCampo casos[] = {
        {"de2", tcDe2, 1, 15, 1, QVariant::fromValue(Currency::ParseXml(u"1234.5")), "<tag>1234.50</tag>", ""},
        {"de2 double", tcDe2, 1, 15, 1, 1234.5, "<tag>1234.50</tag>", ""},
        {"de2 meio longe do zero", tcDe2, 1, 15, 1, QVariant::fromValue(Currency::ParseXml(u"0.125")), "<tag>0.13</tag>", ""},
        {"de2 negativo", tcDe2, 1, 15, 1, QVariant::fromValue(Currency::ParseXml(u"-0.125")), "<tag>-0.13</tag>", ""},
        {"de2 longo", tcDe2, 1, 3, 1, QVariant::fromValue(Currency::ParseXml(u"12.5")), "<tag>12.50</tag>",
         "Tamanho maior que o máximo permitido [12,5]"},
        {"de4 opcional zero", tcDe4, 0, 15, 0, QVariant::fromValue(Currency()), "", ""},
        {"de4 obrigatorio zero", tcDe4, 0, 15, 1, QVariant::fromValue(Currency()), "<tag>0.0000</tag>", ""},
        {"de10 double", tcDe10, 0, 21, 1, 2.5, "<tag>2.5000000000</tag>", ""},
        {"de2 nao numero", tcDe2, 1, 15, 1, QStringLiteral("abc"), "<tag>0.00</tag>", ""},
        {"str vazio", tcStr, 2, 60, 1, QString(), "<tag/>", "Nenhum valor informado"},
        {"str curto", tcStr, 2, 60, 1, QStringLiteral("A"), "<tag>A</tag>", "Tamanho menor que o mínimo permitido [A]"},
        {"str opcional vazio", tcStr, 2, 60, 0, QString(), "", ""},
        {"str aparado", tcStr, 1, 60, 1, QStringLiteral("  x  "), "<tag>x</tag>", ""},
        {"str escapado", tcStr, 1, 60, 1, QStringLiteral("Água & <Cia> \"a\" 'b'"),
         "<tag>Agua &amp; &lt;Cia&gt; &quot;a&quot; &#39;b&#39;</tag>", ""},
        {"ocorrencia negativa", tcStr, 2, 60, -1, QString(), "", ""},
        {"int preenchido", tcInt, 2, 2, 1, 5, "<tag>05</tag>", ""},
        {"int texto", tcInt, 1, 9, 1, QStringLiteral("x1"), "<tag>0</tag>", ""},
        {"int opcional zero", tcInt, 1, 9, 0, 0, "", ""},
        {"int64", tcInt64, 1, 15, 1, qint64(123456789012LL), "<tag>123456789012</tag>", ""},
        {"numstr", tcNumStr, 3, 3, 1, QStringLiteral("7"), "<tag>007</tag>", ""},
        {"dat opcional vazio", tcDat, 10, 10, 0, 0.0, "", ""},
        {"dat", tcDat, 10, 10, 1, data, "<tag>2024-03-05</tag>", ""},
        {"dathor", tcDatHor, 19, 19, 1, data, "<tag>2024-03-05T14:07:09</tag>", ""},
        {"dathor qdatetime", tcDatHor, 19, 19, 1, QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)),
         "<tag>2024-03-05T14:07:09</tag>", ""},
        {"hor", tcHor, 8, 8, 1, data, "<tag>14:07:09</tag>", ""},
        {"datvcto", tcDatVcto, 10, 10, 1, data, "<tag>05/03/2024</tag>", ""},
        {"esp invalido", tcEsp, 1, 10, 1, QStringLiteral("12.3"), "<tag>12.3</tag>", "Conteúdo inválido"},
        {"esp digitos", tcEsp, 1, 10, 1, QStringLiteral("123"), "<tag>123</tag>", ""},
        {"bool", tcBoolStr, 1, 5, 1, true, "<tag>true</tag>", ""},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        // A generator per row keeps the output and alerts of one case out of the next.
        TGerador g;
        g.wCampo(c.tipo, QStringLiteral("X01"), QStringLiteral("tag"), c.min, c.max, c.occ, c.valor,
                 QStringLiteral("Desc"));
        EXPECT_EQ(QString::fromUtf8(g.ArquivoFormatoXML), QString::fromUtf8(c.xml));
        // An empty string has the terminator as its first character, so this selects the rows that
        // expect silence. The other rows compare the whole list, which also proves that exactly
        // one alert was raised.
        if (*c.alerta)
            EXPECT_EQ(g.ListaDeAlertas, QStringList{alertaDe(c.alerta)});
        else
            EXPECT_TRUE(g.ListaDeAlertas.isEmpty()) << g.ListaDeAlertas.join(u'\n').toStdString();
    }
}

// An optional empty tcEsp differs from an optional empty tcStr: the element is dropped in both,
// but here the content check still reports it.
TEST(Gerador, EspVazioOpcionalAlertaSemEscrever)
{
    TGerador g;
    g.wCampo(tcEsp, QStringLiteral("X01"), QStringLiteral("tag"), 0, 10, 0, QString(), QStringLiteral("Desc"));
    EXPECT_TRUE(g.ArquivoFormatoXML.isEmpty());
    EXPECT_EQ(g.ListaDeAlertas, QStringList{alertaDe("Conteúdo inválido")});
}

TEST(Gerador, OpcoesDecimaisEFormatoVazio)
{
    TGerador g;
    g.Opcoes.DecimalChar = QLatin1Char(',');
    g.wCampo(tcDe2, "A", "v", 1, 15, 1, QVariant::fromValue(Currency::ParseXml(u"1234.5")));
    EXPECT_EQ(g.ArquivoFormatoXML, "<v>1234,50</v>");

    // Decimals are suppressed only when they are all zero: 1234 is written bare, while 1234.5
    // keeps both places as 1234.50.
    TGerador s;
    s.Opcoes.SuprimirDecimais = true;
    s.wCampo(tcDe2, "A", "v", 1, 15, 1, QVariant::fromValue(Currency(1234)));
    s.wCampo(tcDe2, "A", "v", 1, 15, 1, QVariant::fromValue(Currency::ParseXml(u"1234.5")));
    EXPECT_EQ(s.ArquivoFormatoXML, "<v>1234</v><v>1234.50</v>");

    // With this option off, an empty required value becomes an opening and closing pair instead of
    // the self-closing form.
    TGerador r;
    r.Opcoes.TagVaziaNoFormatoResumido = false;
    r.wCampo(tcStr, "A", "v", 2, 60, 1, QString());
    EXPECT_EQ(r.ArquivoFormatoXML, "<v></v>");

    TGerador a;
    // The attribute text is passed with blanks at both ends, and exactly one space must separate
    // it from the tag name.
    a.wCampo(tcStr, "A", "v", 1, 60, 1, QStringLiteral("x"), QString(), true, QStringLiteral(" k=\"1\" "));
    EXPECT_EQ(a.ArquivoFormatoXML, "<v k=\"1\">x</v>");

    // Indentation adds three spaces per open group and ends each line with CR LF, the last one
    // included.
    TGerador i;
    i.Opcoes.IdentarXML = true;
    i.wGrupo("a");
    i.wCampo(tcStr, "A", "v", 1, 60, 1, QStringLiteral("x"));
    i.wGrupo("/a");
    EXPECT_EQ(i.ArquivoFormatoXML, "<a>\r\n   <v>x</v>\r\n</a>\r\n");

    // Validation alone collects the alert for the empty value but leaves the output untouched.
    TGerador v;
    v.Opcoes.SomenteValidar = true;
    v.wCampo(tcStr, "A", "v", 2, 60, 1, QString());
    EXPECT_TRUE(v.ArquivoFormatoXML.isEmpty());
    EXPECT_EQ(v.ListaDeAlertas.size(), 1);
}

TEST(Gerador, FiltroDeTexto)
{
    // The last argument replaces line breaks. A CR LF pair counts as one break, so a single bar
    // appears, and the doubled space shrinks to one.
    EXPECT_EQ(FiltrarTextoXML(true, QStringLiteral("um  dois\r\ntres"), true, QStringLiteral("|")),
              QStringLiteral("um dois|tres"));
    // An empty replacement removes the break without leaving a space, so the words on either side
    // join up.
    EXPECT_EQ(FiltrarTextoXML(true, QStringLiteral("um  dois\r\ntres"), true, QString()),
              QStringLiteral("um doistres"));
    EXPECT_EQ(FiltrarTextoXML(true, QStringLiteral("a\rb\nc"), true, QStringLiteral("|")), QStringLiteral("a|b|c"));
    EXPECT_EQ(FiltrarTextoXML(true, QStringLiteral("×ØÞß÷ Ção\tx"), true), QStringLiteral("x0bB/ Cao x"));
    // without accent removal the accents stay, and what Windows-1252 cannot hold becomes '?'
    EXPECT_EQ(FiltrarTextoXML(true, QStringLiteral("Ação ☃"), false), QStringLiteral("Ação ?"));
    // With the first argument false, runs of inner spaces survive, but the ends are still trimmed.
    EXPECT_EQ(FiltrarTextoXML(false, QStringLiteral(" a   b "), true), QStringLiteral("a   b"));
}

TEST(Gerador, GruposCaminhoEIdentificador)
{
    TGerador g;
    // Groups whose opening text matches an entry between the bars stay out of TagNivel. They are
    // still written, so NFe appears in the output but not in the path.
    g.IgnorarTagNivel = QStringLiteral("|?xml version|NFe xmlns|");
    g.wGrupo(QStringLiteral("NFe xmlns=\"x\""));
    g.wGrupo(QStringLiteral("infNFe"));
    // Saved while only infNFe is in the path, to show that closing prod and det brings back
    // exactly this text.
    const QString antes = g.TagNivel;
    g.wGrupo(QStringLiteral("det nItem=\"1\""), QStringLiteral("H01"));
    g.wGrupo(QStringLiteral("prod"));
    EXPECT_EQ(g.TagNivel, QStringLiteral("<infNFe><det nItem=\"1\"><prod>"));
    g.wCampo(tcStr, QStringLiteral("I04"), QStringLiteral("xProd"), 1, 120, 1, QString(), QStringLiteral("Descrição"));
    EXPECT_EQ(g.ListaDeAlertas.value(0),
              QStringLiteral("TAG:<infNFe><det nItem=\"1\"><prod> ID:I04/xProd(Descrição) - Nenhum valor informado."));
    g.wGrupo(QStringLiteral("/prod"));
    // A group opened with attributes is closed by its bare name, and its whole entry, attributes
    // included, must leave the path.
    g.wGrupo(QStringLiteral("/det"));
    EXPECT_EQ(g.TagNivel, antes);
    EXPECT_EQ(g.IDNivel, QString());
    g.wGrupo(QStringLiteral("/infNFe"));
    g.wGrupo(QStringLiteral("/NFe"));
    EXPECT_EQ(g.TagNivel, QString());
    EXPECT_EQ(g.Opcoes.NivelIdentacao, 0);
    EXPECT_EQ(g.ArquivoFormatoXML, "<NFe xmlns=\"x\"><infNFe><det nItem=\"1\"><prod><xProd/></prod></det></infNFe></NFe>");

    // The prefix goes after the slash in closing tags, so "/a" is written with ns: between the
    // slash and the name.
    TGerador p;
    p.Prefixo = QStringLiteral("ns:");
    p.wGrupo(QStringLiteral("a"));
    p.wCampo(tcStr, "", "b", 0, 5, 1, QStringLiteral("1"));
    p.wGrupo(QStringLiteral("/a"));
    EXPECT_EQ(p.ArquivoFormatoXML, "<ns:a><ns:b>1</ns:b></ns:a>");
}

TEST(Gerador, CNPJeCPF)
{
    // Punctuation is stripped first, then the digit count picks the element: 7 digits give a CPF,
    // 12 give a CNPJ. With zeros set, the number is padded to 11 or 14 digits, so 1234567 becomes
    // 00001234567. The last field is the number of alerts, since an invalid number is written all
    // the same.
    struct Caso {
        const char* doc;
        bool obrig, zeros;
        const char* xml;
        int alertas;
    } casos[] = {
        {"111.444.777-35", true, true, "<CPF>11144477735</CPF>", 0},
        {"1234567", true, true, "<CPF>00001234567</CPF>", 1},  // padded, but not a valid CPF
        {"11.222.333/0001-81", true, true, "<CNPJ>11222333000181</CNPJ>", 0},
        {"112223330001", true, false, "<CNPJ>112223330001</CNPJ>", 2},
        {"112223330001", true, true, "<CNPJ>00112223330001</CNPJ>", 1},
        {"", false, true, "", 0},
        {"", true, true, "<CNPJ>00000000000000</CNPJ>", 1},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.doc);
        TGerador g;
        g.wCampoCNPJCPF(QStringLiteral("C02"), QStringLiteral("C02a"), QString::fromUtf8(c.doc), c.obrig, c.zeros);
        EXPECT_EQ(g.ArquivoFormatoXML, QByteArray(c.xml));
        EXPECT_EQ(g.ListaDeAlertas.size(), c.alertas) << g.ListaDeAlertas.join(u'\n').toStdString();
    }
    // The unpadded 12-digit case again, to pin the wording of its second alert, which joins both
    // IDs and names the tag CNPJ-CPF.
    TGerador g;
    g.wCampoCNPJCPF(QStringLiteral("C02"), QStringLiteral("C02a"), QStringLiteral("112223330001"), true, false);
    EXPECT_EQ(g.ListaDeAlertas.value(1), QStringLiteral("TAG: ID:C02-C02a/CNPJ-CPF(CNPJ/CPF) - Conteúdo inválido."));

    TGerador e;
    // With 2496 as the third argument an empty number is accepted and gives an empty element
    // without an alert. The call below passes 1058, the code the model pairs with BRASIL, and
    // writes the digits.
    e.wCampoCNPJ(QStringLiteral("E02"), QString(), 2496, true);
    EXPECT_EQ(e.ArquivoFormatoXML, "<CNPJ/>");
    EXPECT_TRUE(e.ListaDeAlertas.isEmpty());
    TGerador b;
    b.wCampoCNPJ(QStringLiteral("E02"), QStringLiteral("11.222.333/0001-81"), 1058, true);
    EXPECT_EQ(b.ArquivoFormatoXML, "<CNPJ>11222333000181</CNPJ>");
    EXPECT_TRUE(b.ListaDeAlertas.isEmpty());
}

TEST(Gerador, FormatoDeAlertaPersonalizado)
{
    TGerador g;
    g.Opcoes.FormatoAlerta = QStringLiteral("%MSG%|%ID%|%TAG%|%DESCRICAO%");
    g.wAlerta(QStringLiteral("A1"), QStringLiteral("t"), QStringLiteral("  d "), QStringLiteral("m"));
    // A message that is blank after trimming adds nothing, so the list still holds only the first
    // alert, whose description lost its outer spaces.
    g.wAlerta(QStringLiteral("A1"), QStringLiteral("t"), QStringLiteral("d"), QStringLiteral("  "));
    EXPECT_EQ(g.ListaDeAlertas, QStringList{QStringLiteral("m|A1|t|d")});
}
