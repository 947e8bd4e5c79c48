#include "CrvXmlDocument.h"
#include "TrechoTexto.h"

#include "TextCodec.h"

#include <QDate>
#include <QFile>
#include <QIODevice>
#include <QRegularExpression>
#include <QStringDecoder>

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlsave.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

// ---------------------------------------------------------------- helpers

namespace {

void GarantirLibXml()
{
    static std::once_flag iniciada;
    std::call_once(iniciada, [] { xmlInitParser(); });
}

QByteArray Utf8(const QString& s) { return s.toUtf8(); }

const xmlChar* X(const QByteArray& b) { return reinterpret_cast<const xmlChar*>(b.constData()); }

QString Texto(const xmlChar* s) { return s ? QString::fromUtf8(reinterpret_cast<const char*>(s)) : QString(); }

QString UltimoErro(xmlParserCtxtPtr ctxt)
{
    const xmlError* e = ctxt ? xmlCtxtGetLastError(ctxt) : nullptr;
    if (!e || !e->message)
        e = xmlGetLastError();
    if (e && e->message)
        return TrechoDe(QByteArray(e->message));
    return QStringLiteral("Erro desconhecido ao processar o XML.");
}

// A document type declaration stops the parser at once: no DTD, no entity of
// the document's own is ever looked at.
void RecusarDoctype(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*)
{
    auto ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    ctxt->_private = reinterpret_cast<void*>(1);
    xmlStopParser(ctxt);
}

const int OpcoesLeitura = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

// Parses outside text (memory when `arquivo` is empty, else the file). `encoding`
// forces the encoding of memory text; none follows the document's declaration.
xmlDocPtr LerSeguro(const QByteArray& bytes, const QString& arquivo, const char* encoding)
{
    GarantirLibXml();
    std::unique_ptr<xmlParserCtxt, void (*)(xmlParserCtxtPtr)> ctxt(xmlNewParserCtxt(), xmlFreeParserCtxt);
    if (!ctxt)
        throw ECrvXmlException(QStringLiteral("Não foi possível carregar a biblioteca LibXml2."));
    ctxt->sax->internalSubset = RecusarDoctype;
    ctxt->sax->externalSubset = nullptr;
    ctxt->_private = nullptr;
    xmlResetLastError();
    xmlDocPtr doc;
    if (arquivo.isEmpty())
        doc = xmlCtxtReadMemory(ctxt.get(), bytes.constData(), static_cast<int>(bytes.size()), nullptr, encoding,
                                OpcoesLeitura);
    else
        doc = xmlCtxtReadFile(ctxt.get(), QFile::encodeName(arquivo).constData(), nullptr, OpcoesLeitura);
    const bool comDoctype = ctxt->_private != nullptr;
    if (comDoctype || (doc && (doc->intSubset || doc->extSubset))) {
        if (doc)
            xmlFreeDoc(doc);
        throw ECrvXmlException(QStringLiteral("Documento XML com declaração DOCTYPE não é aceito."));
    }
    if (!doc)
        throw ECrvXmlException(UltimoErro(ctxt.get()));
    return doc;
}

// Clears references to a namespace declaration that is about to be freed.
void EsquecerNamespace(xmlNodePtr no, xmlNsPtr ns)
{
    if (!no)
        return;
    if (no->ns == ns)
        no->ns = nullptr;
    if (no->type == XML_ELEMENT_NODE) {
        for (xmlAttrPtr a = no->properties; a; a = a->next)
            if (a->ns == ns)
                a->ns = nullptr;
    }
    if (no->type != XML_ENTITY_REF_NODE)
        for (xmlNodePtr c = no->children; c; c = c->next)
            EsquecerNamespace(c, ns);
}

bool TemSubarvore(xmlNodePtr no)
{
    return no->type == XML_ELEMENT_NODE || no->type == XML_DOCUMENT_FRAG_NODE;
}

} // namespace

xmlDocPtr CrvXmlLerDocumento(const QByteArray& texto, const char* encoding)
{
    return LerSeguro(texto, QString(), encoding);
}

void CrvXmlVerificar(const QByteArray& textoUtf8)
{
    // Parsed without building a tree: only the refusal of a DOCTYPE is listened to.
    GarantirLibXml();
    std::unique_ptr<xmlParserCtxt, void (*)(xmlParserCtxtPtr)> ctxt(
        xmlCreateMemoryParserCtxt(textoUtf8.constData(), static_cast<int>(textoUtf8.size())), xmlFreeParserCtxt);
    if (!ctxt)
        throw ECrvXmlException(textoUtf8.isEmpty() ? QStringLiteral("Document is empty")
                                                   : QStringLiteral("Não foi possível carregar a biblioteca LibXml2."));
    xmlSAXHandler sax;
    memset(&sax, 0, sizeof sax);
    sax.initialized = XML_SAX2_MAGIC;
    sax.internalSubset = RecusarDoctype;
    *ctxt->sax = sax;
    ctxt->userData = ctxt.get();
    ctxt->_private = nullptr;
    xmlCtxtUseOptions(ctxt.get(), OpcoesLeitura);
    xmlParseDocument(ctxt.get());
    if (ctxt->_private)
        throw ECrvXmlException(QStringLiteral("Documento XML com declaração DOCTYPE não é aceito."));
    if (!ctxt->wellFormed)
        throw ECrvXmlException(UltimoErro(ctxt.get()));
}

int PalavraOpcoes(const TSaveOptions& opcoes)
{
    int soma = 0;
    for (int o : opcoes)
        soma += o;
    return soma;
}

QString CrvXmlDecodificar(const xmlChar* texto)
{
    if (!texto)
        return {};
    const QByteArray bytes(reinterpret_cast<const char*>(texto));
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString s = utf8.decode(bytes);
    if (utf8.hasError() || (s.isEmpty() && !bytes.isEmpty()))
        return DeWin1252(bytes);
    return s;
}

TDateTime CrvTextoParaDataHora(const QString& textoOriginal, const QString& formato)
{
    auto invalido = [&]() {
        return ECrvXmlConversaoException(QStringLiteral("'%1' não é uma data e hora válida").arg(TrechoDe(textoOriginal)));
    };
    QString s = textoOriginal.trimmed().toUpper();
    s.remove(QLatin1Char('Z'));
    if (s.isEmpty())
        throw invalido();

    // Order of the date fields in the format.
    const QString f = formato.toUpper();
    std::vector<std::pair<int, QChar>> ordem;
    for (QChar c : {QLatin1Char('Y'), QLatin1Char('M'), QLatin1Char('D')}) {
        const int p = f.indexOf(c);
        ordem.emplace_back(p < 0 ? 99 : p, c);
    }
    std::sort(ordem.begin(), ordem.end());

    int fimData = s.size();
    for (int i = 0; i < s.size(); ++i)
        if (s[i] == QLatin1Char('T') || s[i] == QLatin1Char(' ')) {
            fimData = i;
            break;
        }
    const QString data = s.left(fimData);
    QString hora = s.mid(fimData + 1).trimmed();

    static const QRegularExpression separador(QStringLiteral("[-/]"));
    QStringList partes = data.split(separador);
    static const QRegularExpression soDigitos(QStringLiteral("^\\d+$"));
    if (partes.size() == 1 && soDigitos.match(data).hasMatch()) {
        const bool anoPrimeiro = ordem.front().second == QLatin1Char('Y');
        if (data.size() == 8) {
            partes.clear();
            int pos = 0;
            for (const auto& o : ordem) {
                const int n = o.second == QLatin1Char('Y') ? 4 : 2;
                partes << data.mid(pos, n);
                pos += n;
            }
        } else if (data.size() == 6 && anoPrimeiro) {
            partes = {data.left(4), data.mid(4, 2), QStringLiteral("01")};
        }
    }
    if (partes.size() != 3)
        throw invalido();
    int ano = 0, mes = 0, dia = 0;
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        const int v = partes[i].toInt(&ok);
        if (!ok || !soDigitos.match(partes[i]).hasMatch())
            throw invalido();
        const QChar c = ordem[static_cast<size_t>(i)].second;
        (c == QLatin1Char('Y') ? ano : c == QLatin1Char('M') ? mes : dia) = v;
    }
    if (ano == 0)
        return 0;
    if (!QDate::isValid(ano, mes, dia))
        throw invalido();

    int h = 0, mi = 0, se = 0, ms = 0;
    if (!hora.isEmpty()) {
        // The zone offset is ignored: the clock time is kept as written.
        static const QRegularExpression sinal(QStringLiteral("[+-]"));
        const int zona = hora.indexOf(sinal);
        if (zona >= 0)
            hora = hora.left(zona);
        static const QRegularExpression reHora(QStringLiteral("^(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2})(?:[.,](\\d{1,3}))?)?$"));
        const auto m = reHora.match(hora);
        if (!m.hasMatch())
            throw invalido();
        h = m.captured(1).toInt();
        mi = m.captured(2).toInt();
        se = m.captured(3).toInt();
        ms = m.captured(4).leftJustified(3, QLatin1Char('0')).toInt();
        if (h > 23 || mi > 59 || se > 59)
            throw invalido();
    }
    return ParaTDateTime(QDateTime(QDate(ano, mes, dia), QTime(h, mi, se, ms), Qt::UTC));
}

// ---------------------------------------------------------------- lists

template <class Item>
bool TCrvXmlListaBase<Item>::Retirar(Item* item)
{
    auto it = std::find(FItems.begin(), FItems.end(), item);
    if (it == FItems.end())
        return false;
    FItems.erase(it);
    return true;
}

template <class Item>
void TCrvXmlListaBase<Item>::Remove(Item* item)
{
    if (!item || !Retirar(item))
        throw ECrvXmlException(QStringLiteral("Item não se encontra na lista."));
    delete item;
}

template <class Item>
void TCrvXmlListaBase<Item>::Limpar()
{
    std::vector<Item*> itens;
    itens.swap(FItems);
    for (Item* i : itens)
        delete i;
}

template class TCrvXmlListaBase<TCrvXmlNode>;
template class TCrvXmlListaBase<TCrvXmlAttribute>;
template class TCrvXmlListaBase<TCrvXmlNamespace>;

namespace {
// Direct children whose name (qualified or local) is exactly `nome`; only the first when `soPrimeiro`.
TCrvXmlNodeArray Filtrar(const TCrvXMLNodeList& lista, QString (TCrvXmlNode::*nomeDe)() const, const QString& nome,
                         bool soPrimeiro)
{
    TCrvXmlNodeArray r;
    for (TCrvXmlNode* n : lista)
        if ((n->*nomeDe)() == nome) {
            r.push_back(n);
            if (soPrimeiro)
                break;
        }
    return r;
}
TCrvXmlNode* Primeiro(const TCrvXmlNodeArray& r) { return r.empty() ? nullptr : r.front(); }
} // namespace

TCrvXmlNode* TCrvXMLNodeList::Find(const QString& nome) const
{
    return Primeiro(Filtrar(*this, &TCrvXmlNode::Name, nome, true));
}

TCrvXmlNodeArray TCrvXMLNodeList::FindAll(const QString& nome) const
{
    return Filtrar(*this, &TCrvXmlNode::Name, nome, false);
}

TCrvXmlNode* TCrvXMLNodeList::FindAnyNs(const QString& nome) const
{
    return Primeiro(Filtrar(*this, &TCrvXmlNode::LocalName, nome, true));
}

TCrvXmlNodeArray TCrvXMLNodeList::FindAllAnyNs(const QString& nome) const
{
    return Filtrar(*this, &TCrvXmlNode::LocalName, nome, false);
}

TCrvXmlAttribute* TCrvXMLAttributeList::GetItem(const QString& nome) const
{
    for (TCrvXmlAttribute* a : FItems)
        if (a->Name() == nome)
            return a;
    return nullptr;
}

TCrvXmlNamespace* TCrvXMLNamespaceList::Add(const QString& ANamespace, const QString& APrefix)
{
    xmlNodePtr pai = FParent->Interno();
    const QByteArray href = Utf8(ANamespace), prefixo = Utf8(APrefix);
    xmlNsPtr ns = xmlNewNs(pai, X(href), APrefix.isEmpty() ? nullptr : X(prefixo));
    if (!ns)
        throw ECrvXmlException(QStringLiteral("Erro ao adicionar namespace"));
    xmlSetNs(pai, ns);
    auto* w = new TCrvXmlNamespace(FParent, ns);
    Anexar(w);
    return w;
}

// ---------------------------------------------------------------- document

TCrvXmlDocument::TCrvXmlDocument(const QString& AName, const QString& ANamespace, const QString& APrefix)
{
    GarantirLibXml();
    xmlDocInternal = xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"));
    if (!AName.isEmpty()) {
        TCrvXmlNode* raiz = CreateElement(AName);
        SetRoot(raiz);
        if (!ANamespace.isEmpty())
            raiz->SetNamespace(ANamespace, APrefix);
    }
}

TCrvXmlDocument::~TCrvXmlDocument()
{
    Clear();
    LiberarSoltos();
    if (xmlDocInternal)
        xmlFreeDoc(xmlDocInternal);
}

void TCrvXmlDocument::LiberarSoltos()
{
    std::unordered_set<TCrvXmlNode*> soltos;
    soltos.swap(FSoltos);
    for (TCrvXmlNode* n : soltos)
        n->Orfanizar();
}

QString TCrvXmlDocument::Name() const
{
    return xmlDocInternal && xmlDocInternal->name ? QString::fromUtf8(xmlDocInternal->name) : QString();
}

void TCrvXmlDocument::SetRoot(TCrvXmlNode* node)
{
    if (node == xmlRootElement)
        return;
    if (node) {
        if (!node->FXmlNode)
            throw ECrvXmlException(QStringLiteral("XmlNode não pode ser nulo."));
        node->Desligar();
    }
    TCrvXmlNode* antiga = xmlRootElement;
    xmlRootElement = nullptr;
    delete antiga;
    if (node) {
        xmlDocSetRootElement(xmlDocInternal, node->FXmlNode);
        node->DefinirDocumento(this);
        xmlRootElement = node;
    }
}

void TCrvXmlDocument::Clear()
{
    SetRoot(nullptr);
}

TCrvXmlNode* TCrvXmlDocument::CreateElement(const QString& AName, const QString& ANamespace, const QString& APrefix)
{
    const QByteArray nome = Utf8(AName);
    xmlNodePtr no = xmlNewDocNode(xmlDocInternal, nullptr, X(nome), nullptr);
    auto* w = new TCrvXmlNode(this, no);
    RegistrarSolto(w);
    if (!ANamespace.isEmpty())
        w->SetNamespace(ANamespace, APrefix);
    return w;
}

TCrvXmlNode* TCrvXmlDocument::CreateCDATA(const QString& AContent)
{
    const QByteArray c = Utf8(AContent);
    xmlNodePtr no = xmlNewCDataBlock(xmlDocInternal, X(c), static_cast<int>(c.size()));
    auto* w = new TCrvXmlNode(this, no);
    RegistrarSolto(w);
    return w;
}

QString TCrvXmlDocument::Xml() const
{
    xmlBufferPtr buf = xmlBufferCreate();
    xmlSaveCtxtPtr ctx = xmlSaveToBuffer(buf, "UTF-8", PalavraOpcoes(FSaveOptions));
    const long r = ctx ? xmlSaveDoc(ctx, xmlDocInternal) : -1;
    if (ctx)
        xmlSaveClose(ctx);
    if (r == -1) {
        xmlBufferFree(buf);
        throw ECrvXmlException(UltimoErro(nullptr));
    }
    const QString s = QString::fromUtf8(reinterpret_cast<const char*>(xmlBufferContent(buf)), xmlBufferLength(buf));
    xmlBufferFree(buf);
    return s;
}

void TCrvXmlDocument::SaveToFile(const QString& AFilename) const
{
    xmlSaveCtxtPtr ctx = xmlSaveToFilename(QFile::encodeName(AFilename).constData(), "UTF-8", PalavraOpcoes(FSaveOptions));
    long r = ctx ? xmlSaveDoc(ctx, xmlDocInternal) : -1;
    if (ctx && xmlSaveClose(ctx) < 0)
        r = -1;
    if (r == -1)
        throw ECrvXmlException(UltimoErro(nullptr));
}

void TCrvXmlDocument::SaveToStream(QIODevice& AStream) const
{
    // The serialised text declares UTF-8, so its bytes go out as UTF-8.
    const QByteArray b = Xml().toUtf8();
    if (AStream.write(b) != b.size())
        throw ECrvXmlException(AStream.errorString());
}

void TCrvXmlDocument::TrocarDocumento(xmlDocPtr novo)
{
    xmlNodePtr raiz = xmlDocGetRootElement(novo);
    if (!raiz) {
        xmlFreeDoc(novo);
        throw ECrvXmlException(UltimoErro(nullptr));
    }
    Clear();
    LiberarSoltos();
    xmlFreeDoc(xmlDocInternal);
    xmlDocInternal = novo;
    xmlRootElement = new TCrvXmlNode(this, raiz);
}

void TCrvXmlDocument::LoadFromXml(const QString& AXmlDocument)
{
    TrocarDocumento(LerSeguro(Utf8(AXmlDocument), QString(), "UTF-8"));
}

void TCrvXmlDocument::LoadFromFile(const QString& AFilename)
{
    TrocarDocumento(LerSeguro(QByteArray(), AFilename, nullptr));
}

void TCrvXmlDocument::LoadFromStream(QIODevice& AStream)
{
    // The bytes go to the parser as they are; the declaration names their encoding.
    TrocarDocumento(LerSeguro(AStream.readAll(), QString(), nullptr));
}

// ---------------------------------------------------------------- node

TCrvXmlNode::TCrvXmlNode(TCrvXmlDocument* xmlDoc, xmlNodePtr xmlNode)
    : FNamespaceList(this),
      FNodeList(this),
      FAttributeList(this),
      FNamespaceEnumerator(&FNamespaceList),
      FChildEnumerator(&FNodeList),
      FAttributeEnumerator(&FAttributeList)
{
    if (!xmlDoc)
        throw ECrvXmlException(QStringLiteral("XmlDocument não pode ser nulo."));
    if (!xmlNode)
        throw ECrvXmlException(QStringLiteral("XmlNode não pode ser nulo."));
    FXmlDoc = xmlDoc;
    FXmlNode = xmlNode;
    Envolver();
}

void TCrvXmlNode::Envolver()
{
    if (FXmlNode->type == XML_ELEMENT_NODE)
        for (xmlNsPtr ns = FXmlNode->nsDef; ns; ns = ns->next)
            FNamespaceList.Anexar(new TCrvXmlNamespace(this, ns));
    // An entity reference's children belong to the entity, not to the tree.
    if (FXmlNode->type != XML_ENTITY_REF_NODE && FXmlNode->type != XML_ATTRIBUTE_NODE)
        for (xmlNodePtr c = FXmlNode->children; c; c = c->next) {
            auto* w = new TCrvXmlNode(FXmlDoc, c);
            w->FPai = this;
            FNodeList.Anexar(w);
        }
    if (FXmlNode->type == XML_ELEMENT_NODE)
        for (xmlAttrPtr a = FXmlNode->properties; a; a = a->next)
            if (a->type == XML_ATTRIBUTE_NODE)
                FAttributeList.Anexar(new TCrvXmlAttribute(this, a));
}

TCrvXmlNode::~TCrvXmlNode()
{
    Desligar();
    if (FXmlNode) {
        LiberarListas();
        xmlUnlinkNode(FXmlNode);
        xmlFreeNode(FXmlNode);
        FXmlNode = nullptr;
    }
}

void TCrvXmlNode::LiberarListas()
{
    FNodeList.Limpar();
    FAttributeList.Limpar();
    FNamespaceList.Limpar();
}

void TCrvXmlNode::Desligar()
{
    if (FPai) {
        FPai->FNodeList.Retirar(this);
        FPai = nullptr;
    }
    if (FXmlDoc) {
        if (FXmlDoc->xmlRootElement == this)
            FXmlDoc->xmlRootElement = nullptr;
        FXmlDoc->EsquecerSolto(this);
    }
}

void TCrvXmlNode::Orfanizar()
{
    if (FXmlNode) {
        LiberarListas();
        xmlUnlinkNode(FXmlNode);
        xmlFreeNode(FXmlNode);
        FXmlNode = nullptr;
    }
    FXmlDoc = nullptr;
}

void TCrvXmlNode::DefinirDocumento(TCrvXmlDocument* doc)
{
    FXmlDoc = doc;
    for (TCrvXmlNode* c : FNodeList)
        c->DefinirDocumento(doc);
}

QString TCrvXmlNode::Name() const
{
    if (!FXmlNode || !FXmlNode->name)
        return {};
    QString nome = Texto(FXmlNode->name);
    if ((FXmlNode->type == XML_ELEMENT_NODE || FXmlNode->type == XML_ATTRIBUTE_NODE) && FXmlNode->ns &&
        FXmlNode->ns->prefix)
        nome = Texto(FXmlNode->ns->prefix) + QLatin1Char(':') + nome;
    return nome;
}

void TCrvXmlNode::SetName(const QString& nome)
{
    if (nome.isEmpty())
        throw ECrvXmlException(QStringLiteral("O nome do nó não pode ser vazio."));
    const QByteArray b = Utf8(nome);
    xmlNodeSetName(FXmlNode, X(b));
}

QString TCrvXmlNode::LocalName() const
{
    const QString nome = Name();
    const int p = nome.indexOf(QLatin1Char(':'));
    return p < 0 ? nome : nome.mid(p + 1);
}

QString TCrvXmlNode::Content() const
{
    if (!FXmlNode)
        return {};
    xmlChar* c = xmlNodeGetContent(FXmlNode);
    const QString s = CrvXmlDecodificar(c);
    xmlFree(c);
    return s;
}

void TCrvXmlNode::SetContent(const QString& texto)
{
    const QByteArray b = Utf8(texto);
    xmlNodeAddContent(FXmlNode, X(b));
    SincronizarUltimoFilho();
}

void TCrvXmlNode::SincronizarUltimoFilho()
{
    if (!TemSubarvore(FXmlNode) || !FXmlNode->last)
        return;
    const int n = FNodeList.Count();
    if (n == 0 || FNodeList.ItemAt(n - 1)->FXmlNode != FXmlNode->last) {
        auto* w = new TCrvXmlNode(FXmlDoc, FXmlNode->last);
        w->FPai = this;
        FNodeList.Anexar(w);
    }
}

QString TCrvXmlNode::OuterXml() const
{
    xmlBufferPtr buf = xmlBufferCreate();
    xmlNodeDump(buf, FXmlDoc->Interno(), FXmlNode, 0, 0);
    const QString s = QString::fromUtf8(reinterpret_cast<const char*>(xmlBufferContent(buf)), xmlBufferLength(buf));
    xmlBufferFree(buf);
    return s;
}

QString TCrvXmlNode::InnerXml() const
{
    QString s;
    for (const TCrvXmlNode* c : FNodeList)
        s += c->OuterXml();
    return s;
}

TCrvXmlNodeType TCrvXmlNode::NodeType() const
{
    const int t = FXmlNode ? static_cast<int>(FXmlNode->type) : 0;
    if (t >= 1 && t <= 21)
        return static_cast<TCrvXmlNodeType>(t);
    return TCrvXmlNodeType::ntUnknown;
}

TCrvXmlNode* TCrvXmlNode::AddChild(const QString& AName, const QString& ANamespace, const QString& APrefix)
{
    TCrvXmlNode* filho = FXmlDoc->CreateElement(AName, ANamespace, APrefix);
    AppendChild(filho);
    return filho;
}

void TCrvXmlNode::AppendChild(TCrvXmlNode* ANode)
{
    if (!ANode || !ANode->FXmlNode)
        return;
    for (xmlNodePtr p = FXmlNode; p; p = p->parent)
        if (p == ANode->FXmlNode)
            throw ECrvXmlException(QStringLiteral("Um nó não pode ser anexado a si mesmo nem a um descendente."));
    ANode->Desligar();
    xmlNodePtr original = ANode->FXmlNode;
    xmlUnlinkNode(original);
    xmlNodePtr r = xmlAddChild(FXmlNode, original);
    if (!r) {
        if (ANode->FXmlDoc)
            ANode->FXmlDoc->RegistrarSolto(ANode);
        throw ECrvXmlException(QStringLiteral("Erro ao adicionar nó"));
    }
    if (r != original) {
        // Adjacent text was merged by the library and the node freed with it.
        ANode->FXmlNode = nullptr;
        ANode->FXmlDoc = nullptr;
        delete ANode;
        return;
    }
    ANode->FPai = this;
    ANode->DefinirDocumento(FXmlDoc);
    FNodeList.Anexar(ANode);
}

void TCrvXmlNode::ImportXml(const QString& AXmlString)
{
    if (AXmlString.isEmpty())
        return;
    xmlDocPtr temp = LerSeguro(Utf8(QStringLiteral("<a>") + AXmlString + QStringLiteral("</a>")), QString(), "UTF-8");
    std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> guarda(temp, xmlFreeDoc);
    xmlNodePtr a = xmlDocGetRootElement(temp);
    for (xmlNodePtr c = a ? a->children : nullptr; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE)
            continue;
        xmlNodePtr copia = xmlDocCopyNode(c, FXmlDoc->Interno(), 1);
        if (!copia)
            throw ECrvXmlException(UltimoErro(nullptr));
        auto* w = new TCrvXmlNode(FXmlDoc, copia);
        FXmlDoc->RegistrarSolto(w);
        AppendChild(w);
    }
}

void TCrvXmlNode::SetAttribute(const QString& AName, const QString& AContent)
{
    const QByteArray nome = Utf8(AName), valor = Utf8(AContent);
    xmlAttrPtr a = xmlSetProp(FXmlNode, X(nome), X(valor));
    if (!a)
        throw ECrvXmlException(QStringLiteral("Erro ao adicionar atributo"));
    for (TCrvXmlAttribute* w : FAttributeList)
        if (w->xmlAttInternal == a)
            return; // replaced in place: the list keeps its single entry
    FAttributeList.Anexar(new TCrvXmlAttribute(this, a));
}

void TCrvXmlNode::SetNamespace(const QString& AHref, const QString& APrefix)
{
    if (AHref.trimmed().isEmpty())
        throw ECrvXmlException(QStringLiteral("Erro Namespace não pode ser vazio ou nulo"));
    const QByteArray href = Utf8(AHref), prefixo = Utf8(APrefix);
    xmlNsPtr ns = xmlNewNs(FXmlNode, X(href), APrefix.trimmed().isEmpty() ? nullptr : X(prefixo));
    if (!ns)
        throw ECrvXmlException(QStringLiteral("Erro ao adicionar namespace"));
    FNamespaceList.Anexar(new TCrvXmlNamespace(this, ns));
}

namespace {
template <class Enum, class Item>
bool Proximo(Enum& e, Item*& item)
{
    const bool ok = e.MoveNext();
    item = ok ? e.Current() : nullptr;
    return ok;
}
} // namespace

bool TCrvXmlNode::GetNextChild(TCrvXmlNode*& item) { return Proximo(FChildEnumerator, item); }
bool TCrvXmlNode::GetNextAttribute(TCrvXmlAttribute*& item) { return Proximo(FAttributeEnumerator, item); }
bool TCrvXmlNode::GetNextNamespace(TCrvXmlNamespace*& item) { return Proximo(FNamespaceEnumerator, item); }

int TCrvXmlNode::AsInteger() const
{
    const QString s = Content().trimmed();
    bool ok = false;
    const int v = s.toInt(&ok);
    if (!ok)
        throw ECrvXmlConversaoException(QStringLiteral("'%1' não é um valor inteiro válido").arg(TrechoDe(s)));
    return v;
}

double TCrvXmlNode::AsDouble() const
{
    const QString s = Content().trimmed();
    static const QRegularExpression re(QStringLiteral("^[+-]?(\\d+(,\\d*)?|,\\d+)([eE][+-]?\\d+)?$"));
    bool ok = re.match(s).hasMatch();
    double v = 0;
    if (ok)
        v = QString(s).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    if (!ok)
        throw ECrvXmlConversaoException(QStringLiteral("'%1' não é um valor de ponto flutuante válido").arg(TrechoDe(s)));
    return v;
}

TDateTime TCrvXmlNode::AsDateTime(const QString& formato) const { return CrvTextoParaDataHora(Content(), formato); }

TDateTime TCrvXmlNode::AsDate(const QString& formato) const
{
    const double v = AsDateTime(formato);
    return v < 0 ? -static_cast<double>(static_cast<long long>(-v)) : static_cast<double>(static_cast<long long>(v));
}

TDateTime TCrvXmlNode::AsTime(const QString& formato) const
{
    const double v = AsDateTime(formato);
    return v - static_cast<double>(static_cast<long long>(v));
}

// ---------------------------------------------------------------- attribute

TCrvXmlAttribute::TCrvXmlAttribute(TCrvXmlNode* pai, xmlAttrPtr atributo)
    : FParentNode(pai), xmlAttInternal(atributo)
{
}

TCrvXmlAttribute::~TCrvXmlAttribute()
{
    if (FParentNode)
        FParentNode->FAttributeList.Retirar(this);
    if (xmlAttInternal)
        xmlRemoveProp(xmlAttInternal);
}

QString TCrvXmlAttribute::Name() const
{
    QString nome = Texto(xmlAttInternal->name);
    if (xmlAttInternal->ns && xmlAttInternal->ns->prefix)
        nome = Texto(xmlAttInternal->ns->prefix) + QLatin1Char(':') + nome;
    return nome;
}

void TCrvXmlAttribute::SetName(const QString& nome)
{
    if (nome.isEmpty())
        throw ECrvXmlException(QStringLiteral("O nome do atributo não pode ser vazio."));
    const QByteArray valor = Utf8(Content()), novo = Utf8(nome);
    xmlNodePtr elemento = FParentNode->Interno();
    xmlRemoveProp(xmlAttInternal);
    xmlAttInternal = xmlSetProp(elemento, X(novo), X(valor));
    if (!xmlAttInternal)
        throw ECrvXmlException(QStringLiteral("Erro ao adicionar atributo"));
}

QString TCrvXmlAttribute::Content() const
{
    // The attribute's own value, whatever namespace it is in.
    xmlChar* v = xmlNodeListGetString(xmlAttInternal->doc, xmlAttInternal->children, 1);
    const QString s = CrvXmlDecodificar(v);
    xmlFree(v);
    return s;
}

void TCrvXmlAttribute::SetContent(const QString& valor)
{
    const QByteArray v = Utf8(valor);
    xmlAttrPtr a = xmlSetNsProp(FParentNode->Interno(), xmlAttInternal->ns, xmlAttInternal->name, X(v));
    if (a)
        xmlAttInternal = a;
}

// ---------------------------------------------------------------- namespace

TCrvXmlNamespace::TCrvXmlNamespace(TCrvXmlNode* pai, xmlNsPtr ns) : FParentNode(pai), xmlNsInternal(ns) {}

TCrvXmlNamespace::~TCrvXmlNamespace()
{
    if (FParentNode)
        FParentNode->FNamespaceList.Retirar(this);
    if (!xmlNsInternal)
        return;
    xmlNodePtr elemento = FParentNode ? FParentNode->Interno() : nullptr;
    if (elemento) {
        if (elemento->nsDef == xmlNsInternal)
            elemento->nsDef = xmlNsInternal->next;
        else
            for (xmlNsPtr p = elemento->nsDef; p; p = p->next)
                if (p->next == xmlNsInternal) {
                    p->next = xmlNsInternal->next;
                    break;
                }
        EsquecerNamespace(elemento, xmlNsInternal);
    }
    xmlNsInternal->next = nullptr;
    xmlFreeNs(xmlNsInternal);
}

QString TCrvXmlNamespace::Prefixo() const { return Texto(xmlNsInternal->prefix); }

QString TCrvXmlNamespace::Content() const { return CrvXmlDecodificar(xmlNsInternal->href); }

// The declaration is changed where it stands, so elements in that namespace keep it.
void TCrvXmlNamespace::SetPrefixo(const QString& prefixo)
{
    if (xmlNsInternal->prefix)
        xmlFree(const_cast<xmlChar*>(xmlNsInternal->prefix));
    const QByteArray p = Utf8(prefixo.trimmed());
    xmlNsInternal->prefix = p.isEmpty() ? nullptr : xmlStrdup(X(p));
}

void TCrvXmlNamespace::SetContent(const QString& uri)
{
    if (uri.trimmed().isEmpty())
        throw ECrvXmlException(QStringLiteral("Erro Namespace não pode ser vazio ou nulo"));
    if (xmlNsInternal->href)
        xmlFree(const_cast<xmlChar*>(xmlNsInternal->href));
    const QByteArray u = Utf8(uri);
    xmlNsInternal->href = xmlStrdup(X(u));
}
