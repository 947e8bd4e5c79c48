/*
 * Exercises an in-memory XML tree through its public calls: building and serialising it, loading
 * it from text, file and stream, searching, editing, moving nodes and reading typed values. Each
 * test creates its own documents, so the tests share no state beyond one namespace constant and
 * one helper that turns a thrown ECrvXmlException into its message text. Within a test the steps
 * do build on each other: later expectations describe the tree that earlier edits left behind.
 * Most checks compare the serialised text, so a change in save options, escaping or node order
 * shows up there first.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>

#include "CrvXmlDocument.h"
#include "support/TestEnv.h"

#include <functional>
#include <memory>

namespace {

const QString NsNFe = QStringLiteral("http://www.portalfiscal.inf.br/nfe");

// Runs f and returns the message of the ECrvXmlException it throws, or the fixed marker text when
// f returns normally. Exceptions of other types are not caught here and fail the calling test.
QString MensagemDe(const std::function<void()>& f)
{
    try {
        f();
    } catch (const ECrvXmlException& e) {
        return e.Message();
    }
    return QStringLiteral("<sem exceção>");
}

} // namespace

TEST(CrvXmlDocument, CreateWithAndWithoutRoot)
{
    TCrvXmlDocument vazio;
    EXPECT_EQ(vazio.Root(), nullptr);
    // The text searched for is "<e". The declaration opens with "<?xml", so it cannot match, and a
    // document without a root still serialises to a declaration.
    EXPECT_FALSE(vazio.Xml().contains(QLatin1Char('<') + QStringLiteral("e")));
    EXPECT_TRUE(vazio.Xml().startsWith(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")));

    TCrvXmlDocument doc(QStringLiteral("envEvento"), NsNFe);
    ASSERT_NE(doc.Root(), nullptr);
    EXPECT_EQ(doc.Root()->Name(), QStringLiteral("envEvento"));
    // The namespace passed to the constructor becomes a declaration on the root with an empty
    // prefix, which is why the output has xmlns="..." and the element name stays unprefixed.
    ASSERT_EQ(doc.Root()->Namespaces().Count(), 1);
    EXPECT_EQ(doc.Root()->Namespaces()[0]->Prefixo(), QString());
    EXPECT_EQ(doc.Root()->Namespaces()[0]->Content(), NsNFe);
    EXPECT_TRUE(doc.Xml().contains(QStringLiteral("<envEvento xmlns=\"%1\"/>").arg(NsNFe))) << doc.Xml().toStdString();
}

TEST(CrvXmlDocument, BuildsTreeAndSerialises)
{
    TCrvXmlDocument doc(QStringLiteral("evento"));
    // Under {2, 4} the text expected below carries no XML declaration and writes the empty element
    // as an open and close pair. Later tests pass {2} alone and get the short form, such as <e/>.
    doc.SetSaveOptions({2, 4});
    TCrvXmlNode* raiz = doc.Root();
    raiz->SetAttribute(QStringLiteral("versao"), QStringLiteral("1.00"));
    raiz->SetAttribute(QStringLiteral("versao"), QStringLiteral("2.00"));
    EXPECT_EQ(raiz->Attributes().Count(), 1); // replaced, not duplicated
    TCrvXmlNode* a = raiz->AddChild(QStringLiteral("xJust"));
    a->SetContent(QStringLiteral("Ação & <teste>"));
    // On an element SetContent appends: the second call adds " mais" to the text already there.
    // SetAttribute above behaves the other way and overwrites the value.
    a->SetContent(QStringLiteral(" mais"));
    EXPECT_EQ(a->Content(), QStringLiteral("Ação & <teste> mais"));
    EXPECT_EQ(a->Childrens().Count(), 1); // the text joined in one text node
    // Text mentioning CDATA stays text; a CDATA section is an explicit call.
    TCrvXmlNode* b = raiz->AddChild(QStringLiteral("obs"));
    b->SetContent(QStringLiteral("<![CDATA[abc]]>"));
    TCrvXmlNode* c = raiz->AddChild(QStringLiteral("qrCode"));
    c->AppendChild(doc.CreateCDATA(QStringLiteral("https://x?p=1&q=2")));
    raiz->AddChild(QStringLiteral("vazio"));
    ASSERT_EQ(c->Childrens().Count(), 1);
    EXPECT_EQ(c->Childrens()[0]->NodeType(), TCrvXmlNodeType::ntCData);

    // Escaping happens at serialisation, so Content() returned the raw "&" and "<" above while the
    // text here has &amp; and &lt;. The ampersand in qrCode stays bare because it sits in a CDATA
    // section. The final line break belongs to the document text; OuterXml() of a single element
    // has none.
    EXPECT_EQ(doc.Xml(), QStringLiteral("<evento versao=\"2.00\"><xJust>Ação &amp; &lt;teste&gt; mais</xJust>"
                                        "<obs>&lt;![CDATA[abc]]&gt;</obs><qrCode><![CDATA[https://x?p=1&q=2]]></qrCode>"
                                        "<vazio></vazio></evento>\n"));
    EXPECT_TRUE(raiz->InnerXml().startsWith(QStringLiteral("<xJust>Ação &amp;")));
    EXPECT_EQ(c->OuterXml(), QStringLiteral("<qrCode><![CDATA[https://x?p=1&q=2]]></qrCode>"));

    // The new options apply to the next Xml() call without rebuilding the tree: the same nodes now
    // come out indented by two spaces, with the empty element in its short form.
    doc.SetSaveOptions({1, 32});
    EXPECT_TRUE(doc.Xml().contains(QStringLiteral("\n  <vazio/>\n")));

    // The name may carry a prefix that no declaration in this document defines; LocalName() still
    // returns the part after the colon.
    TCrvXmlNode* f = doc.CreateElement(QStringLiteral("nfe:det"));
    EXPECT_EQ(f->LocalName(), QStringLiteral("det"));
    delete f; // never appended: freed by its maker
}

TEST(CrvXmlDocument, LoadsAndFindsByQualifiedOrLocalName)
{
    TCrvXmlDocument doc;
    // The input is already a QString, although its declaration names ISO-8859-1. Its accented
    // letters are written as references: &#227; in decimal and &#xE3; in hexadecimal are the same
    // character, so the text reads "São João".
    doc.LoadFromXml(QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
        "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"><soap:Body>"
        "<retConsSitNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><!-- c -->"
        "<nfe:infProt xmlns:nfe=\"http://www.portalfiscal.inf.br/nfe\" Id=\"ID1\"><xMotivo>Autorizado &amp; "
        "S&#227;o Jo&#xE3;o</xMotivo></nfe:infProt><cStat>100</cStat><cStat>101</cStat>"
        "</retConsSitNFe></soap:Body></soap:Envelope>"));
    TCrvXmlNode* raiz = doc.Root();
    ASSERT_NE(raiz, nullptr);
    EXPECT_EQ(raiz->Name(), QStringLiteral("soap:Envelope"));
    EXPECT_EQ(raiz->LocalName(), QStringLiteral("Envelope"));
    // Find compares the name as written, prefix included, so "Body" does not match soap:Body.
    // FindAnyNs ignores the prefix and is the one to use when the sender may choose it freely.
    EXPECT_EQ(raiz->Childrens().Find(QStringLiteral("Body")), nullptr);
    TCrvXmlNode* ret = raiz->Childrens().FindAnyNs(QStringLiteral("Body"))->Childrens().FindAnyNs(QStringLiteral("retConsSitNFe"));
    ASSERT_NE(ret, nullptr);
    EXPECT_EQ(ret->Attributes().GetItem(QStringLiteral("versao"))->Content(), QStringLiteral("4.00"));
    // Attribute names are case-sensitive, and a missing one gives a null pointer, so a caller must
    // check before reading the content.
    EXPECT_EQ(ret->Attributes().GetItem(QStringLiteral("Versao")), nullptr);
    EXPECT_EQ(ret->Childrens().Count(), 4); // comment, infProt, two cStat
    // A comment is kept as a child and takes an index, so position 0 is not the first element
    // here. Code that walks children by position has to look at NodeType().
    EXPECT_EQ(ret->Childrens()[0]->NodeType(), TCrvXmlNodeType::ntComment);
    EXPECT_EQ(ret->Childrens().Find(QStringLiteral("infProt")), nullptr);
    TCrvXmlNode* prot = ret->Childrens().Find(QStringLiteral("nfe:infProt"));
    ASSERT_NE(prot, nullptr);
    EXPECT_EQ(ret->Childrens().FindAnyNs(QStringLiteral("infProt")), prot);
    EXPECT_EQ(prot->Childrens().Find(QStringLiteral("xMotivo"))->Content(), QStringLiteral("Autorizado & São João"));
    EXPECT_EQ(ret->Childrens().FindAll(QStringLiteral("cStat")).size(), 2u);
    EXPECT_EQ(ret->Childrens().FindAllAnyNs(QStringLiteral("nada")).size(), 0u);
    // FindAll returns matches in document order, so index 1 is the second cStat, with value 101.
    EXPECT_EQ(ret->Childrens().FindAll(QStringLiteral("cStat"))[1]->AsInteger(), 101);
    // The fragment keeps its own xmlns:nfe because the declaration stands on infProt itself.
    EXPECT_TRUE(prot->OuterXml().startsWith(QStringLiteral("<nfe:infProt xmlns:nfe=")));

    // A second load replaces the tree; a failing one keeps it.
    doc.LoadFromXml(QStringLiteral("<a><b>1</b></a>"));
    EXPECT_EQ(doc.Root()->Name(), QStringLiteral("a"));
    // The end tag </a> arrives while <b> is open, so parsing fails. The content and root name read
    // afterwards must still be those of the previous load, which means the new tree may replace
    // the old one only once parsing has succeeded.
    const QString msg = MensagemDe([&] { doc.LoadFromXml(QStringLiteral("<a><b>1</a>")); });
    EXPECT_TRUE(msg.contains(QStringLiteral("tag"))) << msg.toStdString(); // the library's own words
    EXPECT_EQ(doc.Root()->Childrens()[0]->Content(), QStringLiteral("1"));
    EXPECT_FALSE(MensagemDe([&] { doc.LoadFromXml(QString()); }).isEmpty());
    EXPECT_EQ(doc.Root()->Name(), QStringLiteral("a"));
}

TEST(CrvXmlDocument, RefusesHostileInput)
{
    // Expanded, lol2 would be ten copies of lol1, each of ten copies of lol: 100 copies, or 300
    // characters. The expected message shows that the DOCTYPE itself is refused, whatever the
    // entities contain.
    const QString bomba = QStringLiteral(
        "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">"
        "<!ENTITY lol1 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">"
        "<!ENTITY lol2 \"&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;\">]><lolz>&lol2;</lolz>");
    // Here the DOCTYPE has no entity and the body is plain text, so the refusal depends on the
    // declaration alone and not on an entity being used.
    const QString externo = QStringLiteral(
        "<?xml version=\"1.0\"?><!DOCTYPE r SYSTEM \"file:///etc/passwd\"><r>x</r>");
    const QString entidadeExterna = QStringLiteral(
        "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><r>&e;</r>");
    // With no DOCTYPE this text passes the check for one and fails later, in the parser, because
    // the entity is undefined. That is why its expected message differs from the three above.
    const QString semDtd = QStringLiteral("<r>&e;</r>");
    // The text ends with NFe, infNFe and ide still open, as a reply cut off in transfer would.
    const QString truncado = QStringLiteral("<NFe><infNFe Id=\"NFe1\"><ide><cUF>35</cUF>");

    TCrvXmlDocument doc(QStringLiteral("anterior"));
    for (const QString& xml : {bomba, externo, entidadeExterna}) {
        EXPECT_EQ(MensagemDe([&] { doc.LoadFromXml(xml); }),
                  QStringLiteral("Documento XML com declaração DOCTYPE não é aceito."));
    }
    EXPECT_TRUE(MensagemDe([&] { doc.LoadFromXml(semDtd); }).contains(QStringLiteral("Entity 'e' not defined")));
    EXPECT_TRUE(MensagemDe([&] { doc.LoadFromXml(truncado); }).contains(QStringLiteral("Premature end of data")));
    // After five refused loads the root is still the one the constructor made.
    EXPECT_EQ(doc.Root()->Name(), QStringLiteral("anterior"));

    // The same through a file and a stream.
    const QString arq = caravo::test::NovaPastaTemporaria() + QStringLiteral("/x.xml");
    QFile f(arq);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(externo.toUtf8());
    // Closing flushes the bytes to disk; loading before that could read an empty or partial file.
    f.close();
    EXPECT_EQ(MensagemDe([&] { doc.LoadFromFile(arq); }), QStringLiteral("Documento XML com declaração DOCTYPE não é aceito."));
    QByteArray bytes = bomba.toUtf8();
    // QBuffer works on the array it is given without copying it, so bytes must outlive buf.
    QBuffer buf(&bytes);
    buf.open(QIODevice::ReadOnly);
    EXPECT_EQ(MensagemDe([&] { doc.LoadFromStream(buf); }), QStringLiteral("Documento XML com declaração DOCTYPE não é aceito."));
    EXPECT_EQ(MensagemDe([&] { doc.Root()->ImportXml(QStringLiteral("<!DOCTYPE x><x/>")); }).isEmpty(), false);
}

TEST(CrvXmlDocument, FileAndStreamKeepTheBytes)
{
    TCrvXmlDocument doc(QStringLiteral("r"));
    doc.Root()->AddChild(QStringLiteral("n"))->SetContent(QStringLiteral("Pão de açúcar"));
    const QString arq = caravo::test::NovaPastaTemporaria() + QStringLiteral("/s.xml");
    doc.SaveToFile(arq);
    TCrvXmlDocument lido;
    lido.LoadFromFile(arq);
    EXPECT_EQ(lido.Root()->Childrens().Find(QStringLiteral("n"))->Content(), QStringLiteral("Pão de açúcar"));

    QBuffer buf;
    buf.open(QIODevice::ReadWrite);
    doc.SaveToStream(buf);
    // C3 A3 is "ã" in UTF-8, so this checks the bytes written and not just that a reload gives the
    // same text. The letter "o" is no hexadecimal digit, so it ends the escape.
    EXPECT_TRUE(buf.data().contains("P\xC3\xA3o"));
    // Reading and writing share one position in a QBuffer, and saving left it at the end, so it is
    // moved back before the load.
    buf.seek(0);
    TCrvXmlDocument outro;
    outro.LoadFromStream(buf);
    EXPECT_EQ(outro.Root()->Childrens().Find(QStringLiteral("n"))->Content(), QStringLiteral("Pão de açúcar"));

    // Latin-1 bytes declared as such are read through their declaration.
    QByteArray latin("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>S\xE3o</r>");
    QBuffer b2(&latin);
    b2.open(QIODevice::ReadOnly);
    outro.LoadFromStream(b2);
    EXPECT_EQ(outro.Root()->Content(), QStringLiteral("São"));

    EXPECT_FALSE(MensagemDe([&] { doc.SaveToFile(QStringLiteral("/nao/existe/x.xml")); }).isEmpty());
}

TEST(CrvXmlDocument, EnumeratorsCycle)
{
    TCrvXmlDocument doc;
    doc.LoadFromXml(QStringLiteral("<r a=\"1\" b=\"2\"><x/><y/><z/></r>"));
    TCrvXmlNode* raiz = doc.Root();
    TCrvXmlNode* n = nullptr;
    QStringList nomes;
    for (int i = 0; i < 3; ++i) {
        // The pointer is the cursor: null asks for the first child, and each call moves it on.
        // ASSERT stops the test on failure because n is dereferenced next.
        ASSERT_TRUE(raiz->GetNextChild(n));
        nomes << n->Name();
    }
    EXPECT_EQ(nomes, (QStringList{QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")}));
    // After z the call returns false and sets the cursor back to null, so the next call begins
    // again at x. A loop must therefore stop on the false result, or it would go round for ever.
    EXPECT_FALSE(raiz->GetNextChild(n));
    EXPECT_EQ(n, nullptr);
    ASSERT_TRUE(raiz->GetNextChild(n));
    EXPECT_EQ(n->Name(), QStringLiteral("x"));

    TCrvXmlAttribute* a = nullptr;
    EXPECT_TRUE(raiz->GetNextAttribute(a));
    EXPECT_EQ(a->Name(), QStringLiteral("a"));
    // The enumerator is a heap object that the caller owns, hence the unique_ptr. MoveNext() comes
    // before the first item, so two attributes give two true results and then false.
    std::unique_ptr<TCrvXMLAttributeList::Enumerator> e(raiz->Attributes().GetEnumerator());
    int k = 0;
    while (e->MoveNext())
        ++k;
    EXPECT_EQ(k, 2);
    TCrvXmlNamespace* ns = nullptr;
    EXPECT_FALSE(raiz->GetNextNamespace(ns));
}

TEST(CrvXmlDocument, FailureMessages)
{
    TCrvXmlDocument doc(QStringLiteral("r"));
    TCrvXmlNode* r = doc.Root();
    // The cases below rely on this setup: one fetches the Id attribute and dereferences it, and
    // another needs the prefix p to be taken already.
    r->SetAttribute(QStringLiteral("Id"), QStringLiteral("1"));
    r->SetNamespace(QStringLiteral("urn:a"), QStringLiteral("p"));
    TCrvXmlDocument outro(QStringLiteral("o"));

    struct Caso {
        const char* nome;
        std::function<void()> f;
        QString mensagem;
    } casos[] = {
        {"no sem documento", [] { TCrvXmlNode n(nullptr, nullptr); }, QStringLiteral("XmlDocument não pode ser nulo.")},
        {"no sem no", [&] { TCrvXmlNode n(&doc, nullptr); }, QStringLiteral("XmlNode não pode ser nulo.")},
        {"nome vazio", [&] { r->SetName(QString()); }, QStringLiteral("O nome do nó não pode ser vazio.")},
        {"atributo vazio", [&] { r->Attributes().GetItem(QStringLiteral("Id"))->SetName(QString()); },
         QStringLiteral("O nome do atributo não pode ser vazio.")},
        {"namespace vazio", [&] { r->SetNamespace(QStringLiteral("  ")); },
         QStringLiteral("Erro Namespace não pode ser vazio ou nulo")},
        {"prefixo repetido", [&] { r->SetNamespace(QStringLiteral("urn:b"), QStringLiteral("p")); },
         QStringLiteral("Erro ao adicionar namespace")},
        {"fora da lista", [&] { r->Childrens().Remove(outro.Root()); }, QStringLiteral("Item não se encontra na lista.")},
        {"atributo fora da lista", [&] { r->Attributes().Remove(nullptr); }, QStringLiteral("Item não se encontra na lista.")},
    };
    // The cases run in order on the same document, and each expects a refusal. A namespace of
    // blanks counts as empty, and a null attribute is reported as not in the list, with the same
    // message as a node from another document.
    for (const auto& c : casos)
        EXPECT_EQ(MensagemDe(c.f), c.mensagem) << c.nome;
    // The refused second use of prefix p must not leave a declaration behind: urn:a is still the
    // one present.
    EXPECT_EQ(r->Namespaces().Count(), 1);
}

TEST(CrvXmlDocument, EditsNamesAttributesAndNamespaces)
{
    TCrvXmlDocument doc;
    doc.SetSaveOptions({2});
    doc.LoadFromXml(QStringLiteral("<p:r xmlns:p=\"urn:a\" p:x=\"1\" y=\"2\"><p:c>t</p:c><d/></p:r>"));
    TCrvXmlNode* r = doc.Root();
    TCrvXmlAttribute* y = r->Attributes().GetItem(QStringLiteral("y"));
    ASSERT_NE(y, nullptr);
    // Attribute lookup also uses the name as written, prefix included.
    EXPECT_EQ(r->Attributes().GetItem(QStringLiteral("p:x"))->Content(), QStringLiteral("1"));
    // Renaming keeps the same attribute object, so y stays valid. Its SetContent then replaces "2"
    // with "3", whereas on an element it would append.
    y->SetName(QStringLiteral("z"));
    y->SetContent(QStringLiteral("3"));
    EXPECT_EQ(y->Name(), QStringLiteral("z"));
    r->Childrens()[1]->SetName(QStringLiteral("e"));
    r->Namespaces()[0]->SetContent(QStringLiteral("urn:b"));
    EXPECT_EQ(doc.Xml(), QStringLiteral("<p:r xmlns:p=\"urn:b\" p:x=\"1\" z=\"3\"><p:c>t</p:c><e/></p:r>\n"));
    // Element names take their prefix from the declaration, so renaming p to q on the declaration
    // also turns p:r into q:r.
    r->Namespaces()[0]->SetPrefixo(QStringLiteral("q"));
    EXPECT_EQ(r->Name(), QStringLiteral("q:r"));
    r->Attributes().Remove(y);
    EXPECT_EQ(r->Attributes().Count(), 1);
    // Removing a declaration still in use leaves the elements without a prefix.
    r->Namespaces().Remove(r->Namespaces()[0]);
    EXPECT_EQ(doc.Xml(), QStringLiteral("<r x=\"1\"><c>t</c><e/></r>\n"));
    // Adding a declaration through the list also puts the element itself in that namespace, so r
    // becomes k:r. Its attribute x and its child e stay unprefixed, as the last expected text
    // shows.
    TCrvXmlNamespace* ns = r->Namespaces().Add(QStringLiteral("urn:c"), QStringLiteral("k"));
    EXPECT_EQ(ns->Prefixo(), QStringLiteral("k"));
    EXPECT_EQ(r->Name(), QStringLiteral("k:r"));
    r->Childrens().Remove(r->Childrens()[0]);
    EXPECT_EQ(doc.Xml(), QStringLiteral("<k:r xmlns:k=\"urn:c\" x=\"1\"><e/></k:r>\n"));
}

TEST(CrvXmlDocument, OwnershipAcrossParentsAndDocuments)
{
    auto doc = std::make_unique<TCrvXmlDocument>(QStringLiteral("r"));
    doc->SetSaveOptions({2});
    TCrvXmlNode* a = doc->CreateElement(QStringLiteral("a"));
    TCrvXmlNode* b = doc->CreateElement(QStringLiteral("b"));
    // b is attached to a before a joins the tree, so whole subtrees can be put together first and
    // appended in one step.
    a->AppendChild(b);
    doc->Root()->AppendChild(a);
    // Moving a node takes it out of its old parent's list.
    doc->Root()->AppendChild(b);
    EXPECT_EQ(a->Childrens().Count(), 0);
    EXPECT_EQ(doc->Root()->Childrens().Count(), 2);
    // The root already contains b, so appending it to b would close a cycle; the call is refused
    // and the tree stays as it was.
    EXPECT_EQ(MensagemDe([&] { b->AppendChild(doc->Root()); }),
              QStringLiteral("Um nó não pode ser anexado a si mesmo nem a um descendente."));
    // The fragment may have several top-level elements, which are added after the existing
    // children. The loose text between them does not appear in the result.
    doc->Root()->ImportXml(QStringLiteral("<c>1</c>texto<d x=\"2\"/>"));
    EXPECT_EQ(doc->Xml(), QStringLiteral("<r><a/><b/><c>1</c><d x=\"2\"/></r>\n"));

    // A new root replaces the old one; an unattached node outlives its document safely.
    TCrvXmlNode* novo = doc->CreateElement(QStringLiteral("novo"));
    doc->SetRoot(novo);
    EXPECT_EQ(doc->Xml(), QStringLiteral("<novo/>\n"));
    // solto belongs to no parent, so neither the reload nor the end of the document frees it. It
    // loses its link to the underlying node, Interno() being null, and the test must still delete
    // it.
    TCrvXmlNode* solto = doc->CreateElement(QStringLiteral("solto"));
    solto->AddChild(QStringLiteral("filho"));
    doc->LoadFromXml(QStringLiteral("<x/>"));
    doc.reset();
    EXPECT_EQ(solto->Interno(), nullptr);
    delete solto;

    TCrvXmlDocument d2(QStringLiteral("r"));
    d2.Clear();
    EXPECT_EQ(d2.Root(), nullptr);
}

TEST(CrvXmlDocument, TypedContent)
{
    TCrvXmlDocument doc;
    doc.LoadFromXml(QStringLiteral("<r><i> 42 </i><d>12,5</d><p>12.5</p><dt>2024-03-05T14:07:09-03:00</dt>"
                                   "<br>05/03/2024</br><x>abc</x></r>"));
    auto no = [&](const char* n) { return doc.Root()->Childrens().Find(QString::fromLatin1(n)); };
    // Blanks around the number are ignored: " 42 " reads as 42.
    EXPECT_EQ(no("i")->AsInteger(), 42);
    // AsDouble expects a decimal comma: "12,5" gives 12.5, while "12.5" with a point throws a
    // conversion error.
    EXPECT_DOUBLE_EQ(no("d")->AsDouble(), 12.5);
    EXPECT_THROW(no("p")->AsDouble(), ECrvXmlConversaoException);
    EXPECT_THROW(no("x")->AsInteger(), ECrvXmlConversaoException);
    const double esperado = ParaTDateTime(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)));
    // The offset -03:00 is dropped and not applied: 14:07:09 in the text is 14:07:09 in the
    // result. The pattern gives the order of the parts, as the text uses dashes where the pattern
    // has slashes.
    EXPECT_DOUBLE_EQ(no("dt")->AsDateTime(QStringLiteral("YYYY/MM/DD")), esperado);
    EXPECT_DOUBLE_EQ(no("dt")->AsDate(QStringLiteral("YYYY/MM/DD")), ParaTDateTime(QDate(2024, 3, 5)));
    EXPECT_DOUBLE_EQ(no("br")->AsDate(QStringLiteral("DD/MM/YYYY")), ParaTDateTime(QDate(2024, 3, 5)));
    EXPECT_THROW(no("x")->AsDateTime(QStringLiteral("YYYY/MM/DD")), ECrvXmlConversaoException);
    EXPECT_DOUBLE_EQ(CrvTextoParaDataHora(QStringLiteral("20240305"), QStringLiteral("YYYY/MM/DD")),
                     ParaTDateTime(QDate(2024, 3, 5)));
    // A missing day counts as the first of the month, so "202403" becomes 1 March 2024.
    EXPECT_DOUBLE_EQ(CrvTextoParaDataHora(QStringLiteral("202403"), QStringLiteral("YYYY/MM/DD")),
                     ParaTDateTime(QDate(2024, 3, 1)));
    // A date of zeros means no date and gives 0.0 without an error, while an impossible one such
    // as 30 February throws.
    EXPECT_EQ(CrvTextoParaDataHora(QStringLiteral("0000-00-00"), QStringLiteral("YYYY/MM/DD")), 0.0);
    EXPECT_THROW(CrvTextoParaDataHora(QStringLiteral("2024-02-30"), QStringLiteral("YYYY/MM/DD")), ECrvXmlConversaoException);
}
