/*
 * Checks the step between typed values and XML: a writer turns a value, its type and its length
 * limits into an element and records problems as alert texts, and the reading helpers turn node
 * content back into values. An alert does not stop the output; the element is usually still
 * written, and the caller finds the problem in ListaDeAlertas. Because that list accumulates, the
 * table tests create a new writer for each case. The signature test joins both directions by
 * writing a block, changing its prefix and reading it back.
 */
#include <gtest/gtest.h>

#include "CrvXmlBase.h"
#include "CrvXmlWriter.h"
#include "pcnSignature.h"

#include <memory>

namespace {

using T = TCrvTipoConteudo;

// The smallest concrete writer: it supplies plain options and a GerarXml that does nothing, so the
// tests can call the element-building methods directly.
class WriterTeste : public TCrvXmlWriter
{
public:
    TCrvXmlWriterOptions* CreateOptions() override { return new TCrvXmlWriterOptions; }
    bool GerarXml() override { return true; }
};

// The element's XML, or "-" for none (the element is freed here).
QString Xml(TCrvXmlNode* no)
{
    // Ownership is taken first, so the node is freed after its text has been copied into the
    // result. A null pointer is fine here, and the "-" makes no element differ from an empty one,
    // <c/>.
    std::unique_ptr<TCrvXmlNode> dono(no);
    return no ? no->OuterXml() : QStringLiteral("-");
}

} // namespace

TEST(CrvXmlWriter, AddNodeFormatsAndAlerts)
{
    // ocorr decides what an empty value does: with 1 the tag is written and an alert raised, with
    // 0 the element is left out. Zero counts as empty for optional numbers, but a required integer
    // 0 is written as <c>0</c> with no alert.
    struct Caso {
        const char* nome;
        T tipo;
        // For numbers min also sets zero padding: 5 with min 2 gives 05, and the text 7 with min 3
        // gives 007. For text the limits just raise alerts: "abc" with max 2 is written whole. One
        // character with min 2 gives no alert, but two characters with min 3 do.
        int min, max, ocorr;
        QVariant valor;
        // alerta holds just the reason; the loop wraps it in the full alert text. An empty alerta
        // means that the list must stay empty.
        QString xml, alerta;
    } casos[] = {
        {"texto exigido vazio", T::tcStr, 1, 60, 1, QString(), "<c/>", "Nenhum valor informado"},
        {"texto opcional vazio", T::tcStr, 1, 60, 0, QString(), "-", ""},
        {"inteiro preenchido", T::tcInt, 2, 2, 1, 5, "<c>05</c>", ""},
        {"inteiro opcional zero", T::tcInt, 1, 2, 0, 0, "-", ""},
        {"inteiro exigido zero", T::tcInt, 1, 2, 1, 0, "<c>0</c>", ""},
        {"inteiro invalido", T::tcInt, 1, 2, 1, QStringLiteral("x"), "<c>0</c>", ""},
        {"decimal", T::tcDe2, 1, 15, 1, 12.5, "<c>12.50</c>", ""},
        {"decimal Currency", T::tcDe4, 1, 15, 1, QVariant::fromValue(Currency::ParseXml(u"1.2345")), "<c>1.2345</c>", ""},
        {"decimal opcional zero", T::tcDe2, 1, 15, 0, 0.0, "-", ""},
        {"um caractere abaixo do minimo", T::tcStr, 2, 5, 1, QStringLiteral("a"), "<c>a</c>", ""},
        {"dois abaixo do minimo", T::tcStr, 3, 5, 1, QStringLiteral("ab"), "<c>ab</c>",
         "Tamanho menor que o mínimo permitido [ab]"},
        {"acima do maximo", T::tcStr, 1, 2, 1, QStringLiteral("abc"), "<c>abc</c>",
         "Tamanho maior que o máximo permitido [abc]"},
        {"esp nao numerico", T::tcEsp, 1, 10, 1, QStringLiteral("12a"), "<c>12a</c>", "Conteúdo inválido"},
        {"esp opcional vazio", T::tcEsp, 1, 10, 0, QString(), "-", ""},
        {"data", T::tcDat, 10, 10, 1, QDate(2024, 3, 5), "<c>2024-03-05</c>", ""},
        {"data zero exigida", T::tcDat, 10, 10, 1, 0.0, "<c/>", "Nenhum valor informado"},
        {"data e hora", T::tcDatHor, 19, 19, 1, QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)),
         "<c>2024-03-05T14:07:09</c>", ""},
        {"data CFe", T::tcDatCFe, 8, 8, 1, ParaTDateTime(QDate(2024, 3, 5)), "<c>20240305</c>", ""},
        {"vencimento", T::tcDatVcto, 10, 10, 1, QDate(2024, 3, 5), "<c>05/03/2024</c>", ""},
        {"hora", T::tcHor, 8, 8, 1, QTime(9, 5, 1), "<c>09:05:01</c>", ""},
        {"hora CFe", T::tcHorCFe, 6, 6, 1, QTime(9, 5, 1), "<c>090501</c>", ""},
        {"booleano", T::tcBoolStr, 4, 5, 1, false, "<c>false</c>", ""},
        {"texto original", T::tcStrOrig, 1, 10, 1, QStringLiteral(" a "), "<c>a</c>", ""},
        {"numero texto", T::tcNumStr, 3, 5, 1, QStringLiteral("7"), "<c>007</c>", ""},
        {"filtrado", T::tcStr, 1, 60, 1, QStringLiteral("  Ação   de\r\nteste & <x>"),
         "<c>Acao de;teste &amp; &lt;x&gt;</c>", ""},
    };
    // The expected alert keeps %TAGNIVEL% as literal text: at this level the writer leaves the
    // marker in place. The empty brackets after the tag name are the description, which these
    // calls do not pass.
    for (const auto& c : casos) {
        WriterTeste w;
        EXPECT_EQ(Xml(w.AddNode(c.tipo, QStringLiteral("ID1"), QStringLiteral("c"), c.min, c.max, c.ocorr, c.valor)), c.xml)
            << c.nome;
        if (c.alerta.isEmpty())
            EXPECT_TRUE(w.ListaDeAlertas.isEmpty()) << c.nome << ": " << w.ListaDeAlertas.join('|').toStdString();
        else
            EXPECT_EQ(w.ListaDeAlertas, QStringList{QStringLiteral("TAG:%TAGNIVEL% ID:ID1/c() - %1.").arg(c.alerta)})
                << c.nome;
    }
}

TEST(CrvXmlWriter, OptionsAttributesAndPrefix)
{
    WriterTeste w;
    // Decimals are dropped only when they are zero: 12.0 becomes 12, while 12.5 keeps its two
    // places as 12.50.
    w.Opcoes()->SuprimirDecimais = true;
    EXPECT_EQ(Xml(w.AddNode(T::tcDe2, "X", "v", 1, 15, 1, 12.0)), QStringLiteral("<v>12</v>"));
    EXPECT_EQ(Xml(w.AddNode(T::tcDe2, "X", "v", 1, 15, 1, 12.5)), QStringLiteral("<v>12.50</v>"));
    w.Opcoes()->SuprimirDecimais = false;
    // The separator changes but the number of places still comes from the type, so 1.5 as tcDe3 is
    // written 1,500.
    w.Opcoes()->DecimalChar = QLatin1Char(',');
    EXPECT_EQ(Xml(w.AddNode(T::tcDe3, "X", "v", 1, 15, 1, 1.5)), QStringLiteral("<v>1,500</v>"));
    // The last argument is split at the equals sign and both halves are trimmed, which gives the
    // attribute xCampo="Lote".
    EXPECT_EQ(Xml(w.AddNode(T::tcStr, "X", "obsCont", 1, 60, 1, "x", {}, true, QStringLiteral(" xCampo = Lote "))),
              QStringLiteral("<obsCont xCampo=\"Lote\">x</obsCont>"));
    // An ocorr of -1 suppresses the element even though a value is given, and raises no alert.
    EXPECT_EQ(Xml(w.AddNode(T::tcStr, "X", "n", 1, 60, -1, "x")), QStringLiteral("-"));
    // With the last argument false the line break passes through unchanged, unlike the filtered
    // text case of the previous test, where it became a semicolon.
    EXPECT_EQ(Xml(w.AddNode(T::tcStr, "X", "n", 1, 60, 1, "a\nb", {}, false)), QStringLiteral("<n>a\nb</n>"));
    // The default prefix is put on the tag without a namespace declaration on the element, so the
    // fragment relies on an ancestor to declare it.
    w.PrefixoPadrao = QStringLiteral("nfe");
    EXPECT_EQ(Xml(w.AddNode(T::tcStr, "X", "n", 1, 60, 1, "x")), QStringLiteral("<nfe:n>x</nfe:n>"));
    EXPECT_TRUE(w.ListaDeAlertas.isEmpty());

    // When just validating, the value is checked and its alert recorded, but the result is null,
    // so callers must expect no node even for required fields.
    w.Opcoes()->SomenteValidar = true;
    EXPECT_EQ(Xml(w.AddNode(T::tcStr, "X", "n", 1, 60, 1, "")), QStringLiteral("-"));
    EXPECT_EQ(w.ListaDeAlertas.size(), 1);

    w.ListaDeAlertas.clear();
    w.wAlerta(QStringLiteral("HP07"), QStringLiteral("ID"), QString(), QStringLiteral("ID de Evento inválido"));
    // A blank reason adds nothing, so the list still holds the single alert from the call before.
    // That one also gained its final full stop from the writer.
    w.wAlerta(QStringLiteral("HP07"), QStringLiteral("ID"), QString(), QStringLiteral("  "));
    EXPECT_EQ(w.ListaDeAlertas, QStringList{QStringLiteral("TAG:%TAGNIVEL% ID:HP07/ID() - ID de Evento inválido.")});
}

TEST(CrvXmlWriter, CnpjOrCpf)
{
    // The digits that remain without punctuation choose the tag: 9 and 11 digits give CPF, 12 and
    // more give CNPJ, and an empty required value gives CNPJ. zeros pads to 11 or 14 places, so
    // 123456789 becomes 00123456789.
    struct Caso {
        QString valor;
        bool obrigatorio, zeros;
        QString xml;
        QStringList alertas;
    } casos[] = {
        {QStringLiteral("123456789"), true, true, QStringLiteral("<CPF>00123456789</CPF>"),
         {QStringLiteral("TAG:%TAGNIVEL% ID:E03/CPF(CPF) - Conteúdo inválido.")}},
        {QStringLiteral("529.982.247-25"), true, false, QStringLiteral("<CPF>52998224725</CPF>"), {}},
        {QStringLiteral("111.111.111-12"), true, false, QStringLiteral("<CPF>11111111112</CPF>"),
         {QStringLiteral("TAG:%TAGNIVEL% ID:E03/CPF(CPF) - Conteúdo inválido.")}},
        {QStringLiteral("123456789012"), true, false, QStringLiteral("<CNPJ>123456789012</CNPJ>"),
         {QStringLiteral("TAG:%TAGNIVEL% ID:E02/CNPJ(CNPJ) - Conteúdo inválido."),
          QStringLiteral("TAG:%TAGNIVEL% ID:E02-E03/CNPJ-CPF(CNPJ/CPF) - Conteúdo inválido.")}},
        {QStringLiteral("1234567890123"), true, true, QStringLiteral("<CNPJ>01234567890123</CNPJ>"),
         {QStringLiteral("TAG:%TAGNIVEL% ID:E02/CNPJ(CNPJ) - Conteúdo inválido.")}},
        {QString(), true, true, QStringLiteral("<CNPJ>00000000000000</CNPJ>"),
         {QStringLiteral("TAG:%TAGNIVEL% ID:E02/CNPJ(CNPJ) - Conteúdo inválido.")}},
        {QString(), false, false, QStringLiteral("-"), {}},
        {QStringLiteral("11.222.333/0001-81"), true, true, QStringLiteral("<CNPJ>11222333000181</CNPJ>"), {}},
    };
    for (const auto& c : casos) {
        WriterTeste w;
        EXPECT_EQ(Xml(w.AddNodeCNPJCPF(QStringLiteral("E02"), QStringLiteral("E03"), c.valor, c.obrigatorio, c.zeros)),
                  c.xml)
            << c.valor.toStdString();
        // Order matters in this comparison. Twelve digits without padding raise two alerts, the
        // invalid CNPJ first and then the one for fitting neither length; thirteen digits padded
        // to fourteen raise just the first.
        EXPECT_EQ(w.ListaDeAlertas, c.alertas) << c.valor.toStdString();
    }
    // Only validating: the alerts, no element.
    WriterTeste w;
    w.Opcoes()->SomenteValidar = true;
    EXPECT_EQ(w.AddNodeCNPJCPF(QStringLiteral("E02"), QStringLiteral("E03"), QStringLiteral("123456789012345"), true,
                               true),
              nullptr);
    EXPECT_EQ(w.ListaDeAlertas.size(), 3); // too long, invalid, neither length
}

TEST(CrvXmlWriter, SignatureWrittenAndReadBack)
{
    WriterTeste w;
    TSignature vazia;
    TCrvXmlNode* sig = w.GerarSignature(vazia);
    // The generated element has to be made the root before Document()->Xml() can include it.
    w.Document()->SetRoot(sig);
    const QString ns = QString::fromLatin1(NAME_SPACE_DSIG);
    // An empty signature still yields the complete structure, with empty elements and the default
    // algorithms filled in. %2 is used twice because the canonicalisation algorithm is also the
    // second transform, after the enveloped one.
    EXPECT_EQ(w.Document()->Xml(),
              QStringLiteral("<Signature xmlns=\"%1\"><SignedInfo>"
                             "<CanonicalizationMethod Algorithm=\"%2\"></CanonicalizationMethod>"
                             "<SignatureMethod Algorithm=\"%3\"></SignatureMethod><Reference URI=\"\"><Transforms>"
                             "<Transform Algorithm=\"%4\"></Transform><Transform Algorithm=\"%2\"></Transform>"
                             "</Transforms><DigestMethod Algorithm=\"%5\"></DigestMethod><DigestValue></DigestValue>"
                             "</Reference></SignedInfo><SignatureValue></SignatureValue><KeyInfo><X509Data>"
                             "<X509Certificate></X509Certificate></X509Data></KeyInfo></Signature>\n")
                  .arg(ns, QString::fromLatin1(ALG_C14N), QString::fromLatin1(ALG_RSA_SHA1),
                       QString::fromLatin1(ALG_ENVELOPED), QString::fromLatin1(ALG_SHA1)));

    TSignature s;
    s.URI = QStringLiteral("#NFe1");
    s.DigestValue = QStringLiteral("ZGlnZXN0");
    s.SignatureValue = QStringLiteral("c2ln");
    s.X509Certificate = QStringLiteral("Y2VydA==");
    // This replaces the earlier root, so sig must not be used from here on.
    w.Document()->SetRoot(w.GerarSignature(s));
    TCrvXmlDocument doc;
    // Read back with a prefix, as some replies carry it.
    QString xml = w.Document()->Xml();
    // The first replacement also turns "</X" into "<ds:/X", which the second repairs to "</ds:X".
    // This works because the writer's text has no XML declaration that the first one would spoil.
    xml.replace(QStringLiteral("<"), QStringLiteral("<ds:")).replace(QStringLiteral("<ds:/"), QStringLiteral("</ds:"));
    // The default declaration must become one for ds, or the new prefix would be undeclared in the
    // text being loaded.
    xml.replace(QStringLiteral("xmlns="), QStringLiteral("xmlns:ds="));
    doc.LoadFromXml(xml);
    TSignature lida;
    LerSignature(doc.Root(), lida);
    EXPECT_EQ(lida.URI, s.URI);
    EXPECT_EQ(lida.DigestValue, s.DigestValue);
    EXPECT_EQ(lida.SignatureValue, s.SignatureValue);
    EXPECT_EQ(lida.X509Certificate, s.X509Certificate);

    doc.LoadFromXml(QStringLiteral("<Signature><SignatureValue>v</SignatureValue></Signature>"));
    TSignature parcial;
    parcial.URI = QStringLiteral("antigo");
    LerSignature(doc.Root(), parcial);
    // Reading a signature clears the fields whose elements are missing, so a value left from an
    // earlier use does not survive.
    EXPECT_EQ(parcial.URI, QString());
    EXPECT_EQ(parcial.SignatureValue, QStringLiteral("v"));
    // A null node, by contrast, leaves the structure untouched, and the value read before remains.
    LerSignature(nullptr, parcial);
    EXPECT_EQ(parcial.SignatureValue, QStringLiteral("v"));
}

TEST(CrvXmlBase, ContentHelpers)
{
    // A missing node yields the neutral value of the requested type: 0, empty text, false or date
    // zero. Callers can thus read optional tags without testing for null, but cannot tell a
    // missing tag from a zero one.
    EXPECT_EQ(ObterConteudoTag(nullptr, T::tcInt).toInt(), 0);
    EXPECT_EQ(ObterConteudoTag(nullptr, T::tcStr).toString(), QString());
    EXPECT_FALSE(ObterConteudoTag(nullptr, T::tcBoolStr).toBool());
    EXPECT_EQ(ObterConteudoTag(nullptr, T::tcDatHor).toDouble(), 0.0);
    EXPECT_EQ(ObterConteudoAtributo(nullptr), QString());
    EXPECT_EQ(ObterCNPJCPF(nullptr), QString());

    TCrvXmlDocument doc;
    doc.LoadFromXml(QStringLiteral(
        "<r a=\" 1 \"><dh>2024-03-05T14:07:09-03:00</dh><i>-12</i><l>12345678901</l><d>1234,56</d><p>10.5</p>"
        "<b>TRUE</b><h>09:05:xx</h><hc>090501</hc><v>05/03/2024</v><m>03/05/2024</m><dc>20240305</dc>"
        "<f>1050</f><e>SP </e><CNPJ> </CNPJ><CPF>52998224725</CPF></r>"));
    auto no = [&](const char* n) { return doc.Root()->Childrens().Find(QString::fromLatin1(n)); };
    EXPECT_DOUBLE_EQ(ObterConteudoTag(no("dh"), T::tcDatHor).toDouble(),
                     ParaTDateTime(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9))));
    // The sign is not kept when reading tcInt: "-12" comes back as 12.
    EXPECT_EQ(ObterConteudoTag(no("i"), T::tcInt).toInt(), 12);
    // 12345678901 is beyond the 32-bit limit of 2147483647, so it needs the 64-bit type.
    EXPECT_EQ(ObterConteudoTag(no("l"), T::tcInt64).toLongLong(), 12345678901LL);
    // Here both separators are accepted, 1234,56 and 10.5, whereas AsDouble on the node refuses
    // the point.
    EXPECT_DOUBLE_EQ(ObterConteudoTag(no("d"), T::tcDe2).toDouble(), 1234.56);
    EXPECT_DOUBLE_EQ(ObterConteudoTag(no("p"), T::tcDe2).toDouble(), 10.5);
    EXPECT_TRUE(ObterConteudoTag(no("b"), T::tcBoolStr).toBool());
    // Seconds that cannot be read count as zero, so 09:05:xx is 32700 seconds, stored as the
    // fraction 32700/86400 of a day.
    EXPECT_DOUBLE_EQ(ObterConteudoTag(no("h"), T::tcHor).toDouble(), (9 * 3600 + 5 * 60) / 86400.0);
    EXPECT_DOUBLE_EQ(ObterConteudoTag(no("hc"), T::tcHorCFe).toDouble(), (9 * 3600 + 5 * 60 + 1) / 86400.0);
    const double dia = ParaTDateTime(QDate(2024, 3, 5));
    // Three notations for the same day: the type alone says whether the day or the month comes
    // first, and 05/03 and 03/05 could not be told apart otherwise.
    EXPECT_DOUBLE_EQ(ObterConteudoTag(no("v"), T::tcDatVcto).toDouble(), dia);
    EXPECT_DOUBLE_EQ(ObterConteudoTag(no("m"), T::tcDatMDA).toDouble(), dia);
    EXPECT_DOUBLE_EQ(ObterConteudoTag(no("dc"), T::tcDatCFe).toDouble(), dia);
    EXPECT_EQ(ObterConteudoTag(no("e"), T::tcStr).toString(), QStringLiteral("SP"));
    // With this flag the text is an integer with implied decimals, and their number comes from the
    // type: 1050 as tcDe3 is 1.050.
    no("f")->SetFloatIsIntString(true);
    EXPECT_DOUBLE_EQ(ObterConteudoTag(no("f"), T::tcDe3).toDouble(), 1.05);
    EXPECT_EQ(ObterConteudoAtributo(doc.Root()->Attributes().GetItem(QStringLiteral("a"))), QStringLiteral("1"));
    // The CNPJ tag is present but blank, so the value is taken from CPF.
    EXPECT_EQ(ObterCNPJCPF(doc.Root()), QStringLiteral("52998224725"));
    EXPECT_THROW(ObterConteudoTag(no("e"), static_cast<T>(40)), ECrvXmlException);

    bool ok = true;
    // An unknown code still returns a usable value, taProducao, and sets ok to false. Callers must
    // look at ok before trusting the result; the next call sets it back to true.
    EXPECT_EQ(StrToTipoAmbienteDFe(ok, QStringLiteral("3")), TCrvTipoAmbiente::taProducao);
    EXPECT_FALSE(ok);
    EXPECT_EQ(StrToTipoAmbienteDFe(ok, QStringLiteral("2")), TCrvTipoAmbiente::taHomologacao);
    EXPECT_TRUE(ok);
    EXPECT_EQ(TipoAmbienteDFeToStr(TCrvTipoAmbiente::taHomologacao), QStringLiteral("2"));

    // Accents go, runs of blanks shrink to one and the outer blanks are trimmed. CR LF, a lone CR
    // and a lone LF each become one separator, so the final line break leaves a trailing "|".
    EXPECT_EQ(FiltrarTextoNo(true, QStringLiteral("  São   Paulo\r\nSP\rBR\n "), true, true, QStringLiteral("|")),
              QStringLiteral("Sao Paulo|SP|BR|"));
    EXPECT_EQ(FiltrarTextoNo(false, QStringLiteral("a  b\r\nc"), false, true, QStringLiteral("\n")),
              QStringLiteral("a  b\nc"));
    // With the fourth argument false, line breaks are left as they are.
    EXPECT_EQ(FiltrarTextoNo(true, QStringLiteral("a\nb"), true, false), QStringLiteral("a\nb"));
}
