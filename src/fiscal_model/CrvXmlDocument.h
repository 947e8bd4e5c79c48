#pragma once

// A small object tree over libxml2: document, nodes, attributes, namespace
// declarations and their lists. Every wrapper owns its library structure:
// deleting a wrapper releases it, and a node's lists own the wrappers of its
// children, attributes and namespace declarations.
//
// Ownership in short: a node made by CreateElement/CreateCDATA belongs to the
// caller until it is appended to a parent (AppendChild) or made the root; from
// then on its parent (or the document) frees it. A node still unattached when
// its document goes away loses its library node there and can then only be
// deleted.
//
// Outside text is parsed without network access, without entity substitution
// and without loading a DTD; a document type declaration is refused.

#include <QByteArray>
#include <QString>

#include <libxml/tree.h>

#include "CrvException.h"
#include "CrvUtil.h"

#include <set>
#include <unordered_set>
#include <vector>

class QIODevice;

class ECrvXmlException : public ECrvException
{
public:
    using ECrvException::ECrvException;
};

// Raised when text does not convert (AsInteger, AsDouble, AsDateTime...).
class ECrvXmlConversaoException : public ECrvException
{
public:
    using ECrvException::ECrvException;
};

// libxml2's node type n (1..21) is value n; any other type reads as ntUnknown.
enum class TCrvXmlNodeType {
    ntUnknown,
    ntElement,
    ntAttribute,
    ntText,
    ntCData,
    ntEntityRef,
    ntEntity,
    ntProcessingInstr,
    ntComment,
    ntDocument,
    ntDocType,
    ntDocFragment,
    ntNotation,
    ntHtmlDocument,
    ntDtd,
    ntElementDeclaration,
    ntAttributeDeclaration,
    ntEntityDeclaration,
    ntNamespaceDeclaration,
    ntXIncludeStart,
    ntXIncludeEnd,
    ntDocbDocument
};

// libxml2 save flags: 1 format, 2 no declaration, 4 no empty tags, 8 no XHTML,
// 16 XHTML, 32 as XML, 64 as HTML, 128 whitespace non-significant. The option
// word handed to the library is the sum of the members.
using TSaveOptions = std::set<int>;
int PalavraOpcoes(const TSaveOptions& opcoes);

class TCrvXmlDocument;
class TCrvXmlNode;
class TCrvXmlAttribute;
class TCrvXmlNamespace;

using TCrvXmlNodeArray = std::vector<TCrvXmlNode*>; // does not own the nodes

// Cursor over a list: MoveNext advances; after the last item it returns false
// and starts over.
template <class Lista, class Item>
class TCrvXmlListEnumerator
{
public:
    explicit TCrvXmlListEnumerator(const Lista* lista) : FList(lista) {}
    bool MoveNext()
    {
        if (FIndex + 1 < FList->Count()) {
            ++FIndex;
            return true;
        }
        FIndex = -1;
        return false;
    }
    Item* Current() const { return FIndex >= 0 && FIndex < FList->Count() ? FList->ItemAt(FIndex) : nullptr; }

private:
    int FIndex = -1;
    const Lista* FList;
};

// Common storage of the three lists: owned wrappers, in document order.
template <class Item>
class TCrvXmlListaBase
{
public:
    explicit TCrvXmlListaBase(TCrvXmlNode* pai) : FParent(pai) {}
    ~TCrvXmlListaBase() { Limpar(); }
    TCrvXmlListaBase(const TCrvXmlListaBase&) = delete;
    TCrvXmlListaBase& operator=(const TCrvXmlListaBase&) = delete;

    TCrvXmlNode* Parent() const { return FParent; }
    int Count() const { return static_cast<int>(FItems.size()); }
    Item* ItemAt(int i) const { return FItems.at(static_cast<size_t>(i)); }
    // Takes the item out of the list and destroys it.
    void Remove(Item* item);

    typename std::vector<Item*>::const_iterator begin() const { return FItems.begin(); }
    typename std::vector<Item*>::const_iterator end() const { return FItems.end(); }

    // Used by the layer itself to keep the lists in step with the library tree.
    void Anexar(Item* item) { FItems.push_back(item); }
    // Takes the item out without destroying it; false when not there.
    bool Retirar(Item* item);
    void Limpar();

protected:
    TCrvXmlNode* FParent;
    std::vector<Item*> FItems;
};

class TCrvXMLNodeList : public TCrvXmlListaBase<TCrvXmlNode>
{
public:
    using TCrvXmlListaBase::TCrvXmlListaBase;
    using Enumerator = TCrvXmlListEnumerator<TCrvXMLNodeList, TCrvXmlNode>;

    TCrvXmlNode* GetItem(int index) const { return ItemAt(index); }
    TCrvXmlNode* operator[](int index) const { return ItemAt(index); }
    // Direct children only; the qualified name (prefix included) compared exactly.
    TCrvXmlNode* Find(const QString& nome) const;
    TCrvXmlNodeArray FindAll(const QString& nome) const;
    // Direct children whose local name matches, whatever their prefix.
    TCrvXmlNode* FindAnyNs(const QString& nome) const;
    TCrvXmlNodeArray FindAllAnyNs(const QString& nome) const;
    Enumerator* GetEnumerator() const { return new Enumerator(this); }
};

class TCrvXMLAttributeList : public TCrvXmlListaBase<TCrvXmlAttribute>
{
public:
    using TCrvXmlListaBase::TCrvXmlListaBase;
    using Enumerator = TCrvXmlListEnumerator<TCrvXMLAttributeList, TCrvXmlAttribute>;

    // The first attribute named exactly `nome`, or none.
    TCrvXmlAttribute* GetItem(const QString& nome) const;
    TCrvXmlAttribute* operator[](const QString& nome) const { return GetItem(nome); }
    Enumerator* GetEnumerator() const { return new Enumerator(this); }
};

class TCrvXMLNamespaceList : public TCrvXmlListaBase<TCrvXmlNamespace>
{
public:
    using TCrvXmlListaBase::TCrvXmlListaBase;
    using Enumerator = TCrvXmlListEnumerator<TCrvXMLNamespaceList, TCrvXmlNamespace>;

    TCrvXmlNamespace* GetItem(int index) const { return ItemAt(index); }
    TCrvXmlNamespace* operator[](int index) const { return ItemAt(index); }
    // Declares the namespace on the parent and puts the parent in it.
    TCrvXmlNamespace* Add(const QString& ANamespace, const QString& APrefix = {});
    Enumerator* GetEnumerator() const { return new Enumerator(this); }
};

class TCrvXmlDocument
{
public:
    explicit TCrvXmlDocument(const QString& AName = {}, const QString& ANamespace = {}, const QString& APrefix = {});
    ~TCrvXmlDocument();
    TCrvXmlDocument(const TCrvXmlDocument&) = delete;
    TCrvXmlDocument& operator=(const TCrvXmlDocument&) = delete;

    QString Name() const;
    TCrvXmlNode* Root() const { return xmlRootElement; }
    // Replaces (and frees) the previous root; the document takes ownership.
    void SetRoot(TCrvXmlNode* node);
    QString Xml() const;
    const TSaveOptions& SaveOptions() const { return FSaveOptions; }
    void SetSaveOptions(const TSaveOptions& opcoes) { FSaveOptions = opcoes; }

    // New unattached nodes, owned by the caller until appended.
    TCrvXmlNode* CreateElement(const QString& AName, const QString& ANamespace = {}, const QString& APrefix = {});
    TCrvXmlNode* CreateCDATA(const QString& AContent);
    void Clear();

    void SaveToFile(const QString& AFilename) const;
    void SaveToStream(QIODevice& AStream) const;
    void LoadFromXml(const QString& AXmlDocument);
    void LoadFromFile(const QString& AFilename);
    void LoadFromStream(QIODevice& AStream);

    xmlDocPtr Interno() const { return xmlDocInternal; }

private:
    friend class TCrvXmlNode;
    void TrocarDocumento(xmlDocPtr novo);
    void RegistrarSolto(TCrvXmlNode* n) { FSoltos.insert(n); }
    void EsquecerSolto(TCrvXmlNode* n) { FSoltos.erase(n); }
    void LiberarSoltos();

    xmlDocPtr xmlDocInternal = nullptr;
    TCrvXmlNode* xmlRootElement = nullptr;
    TSaveOptions FSaveOptions{1, 32};
    std::unordered_set<TCrvXmlNode*> FSoltos; // unattached nodes made for this document
};

class TCrvXmlNode
{
public:
    // Wraps `xmlNode` and, eagerly, its whole subtree.
    TCrvXmlNode(TCrvXmlDocument* xmlDoc, xmlNodePtr xmlNode);
    ~TCrvXmlNode();
    TCrvXmlNode(const TCrvXmlNode&) = delete;
    TCrvXmlNode& operator=(const TCrvXmlNode&) = delete;

    TCrvXmlDocument* Document() const { return FXmlDoc; }
    // Qualified name as stored, prefix included.
    QString Name() const;
    void SetName(const QString& nome);
    QString LocalName() const;
    TCrvXMLNamespaceList& Namespaces() { return FNamespaceList; }
    const TCrvXMLNamespaceList& Namespaces() const { return FNamespaceList; }
    TCrvXMLNodeList& Childrens() { return FNodeList; }
    const TCrvXMLNodeList& Childrens() const { return FNodeList; }
    TCrvXMLAttributeList& Attributes() { return FAttributeList; }
    const TCrvXMLAttributeList& Attributes() const { return FAttributeList; }
    // Text of the node and all its descendants.
    QString Content() const;
    // Appends plain text (never a CDATA section: that is CreateCDATA + AppendChild).
    void SetContent(const QString& texto);
    QString OuterXml() const;
    QString InnerXml() const;
    bool FloatIsIntString() const { return FFloatIsIntString; }
    void SetFloatIsIntString(bool v) { FFloatIsIntString = v; }
    TCrvXmlNodeType NodeType() const;

    TCrvXmlNode* AddChild(const QString& AName, const QString& ANamespace = {}, const QString& APrefix = {});
    // Takes ownership of `ANode` (nothing happens for none).
    void AppendChild(TCrvXmlNode* ANode);
    void ImportXml(const QString& AXmlString);
    void SetAttribute(const QString& AName, const QString& AContent);
    // Declares a namespace on the node; the node's own namespace is left alone.
    void SetNamespace(const QString& AHref, const QString& APrefix = {});

    bool GetNextChild(TCrvXmlNode*& item);
    bool GetNextAttribute(TCrvXmlAttribute*& item);
    bool GetNextNamespace(TCrvXmlNamespace*& item);

    QString AsString() const { return Content(); }
    int AsInteger() const;
    // Decimal comma, as the program's number format.
    double AsDouble() const;
    // Date-time (days since 1899-12-30) read with a format such as "YYYY/MM/DD".
    TDateTime AsDateTime(const QString& formato) const;
    TDateTime AsDate(const QString& formato) const;
    TDateTime AsTime(const QString& formato) const;

    xmlNodePtr Interno() const { return FXmlNode; }

private:
    friend class TCrvXmlDocument;
    friend class TCrvXmlAttribute;
    friend class TCrvXmlNamespace;
    void Envolver();
    void LiberarListas();
    void Desligar(); // detaches the wrapper from whoever owns it
    void Orfanizar(); // frees the library node while the document still exists
    void SincronizarUltimoFilho();
    void DefinirDocumento(TCrvXmlDocument* doc);

    xmlNodePtr FXmlNode = nullptr;
    TCrvXmlDocument* FXmlDoc = nullptr;
    TCrvXMLNamespaceList FNamespaceList;
    TCrvXMLNodeList FNodeList;
    TCrvXMLAttributeList FAttributeList;
    TCrvXMLNamespaceList::Enumerator FNamespaceEnumerator;
    TCrvXMLNodeList::Enumerator FChildEnumerator;
    TCrvXMLAttributeList::Enumerator FAttributeEnumerator;
    bool FFloatIsIntString = false;
    TCrvXmlNode* FPai = nullptr; // owning parent, none for the root or an unattached node
};

class TCrvXmlAttribute
{
public:
    TCrvXmlAttribute(TCrvXmlNode* pai, xmlAttrPtr atributo);
    ~TCrvXmlAttribute();
    TCrvXmlAttribute(const TCrvXmlAttribute&) = delete;
    TCrvXmlAttribute& operator=(const TCrvXmlAttribute&) = delete;

    TCrvXmlNode* Node() const { return FParentNode; }
    QString Name() const;
    void SetName(const QString& nome);
    QString Content() const;
    void SetContent(const QString& valor);
    xmlAttrPtr Interno() const { return xmlAttInternal; }

private:
    friend class TCrvXmlNode;
    TCrvXmlNode* FParentNode;
    xmlAttrPtr xmlAttInternal;
};

class TCrvXmlNamespace
{
public:
    TCrvXmlNamespace(TCrvXmlNode* pai, xmlNsPtr ns);
    ~TCrvXmlNamespace();
    TCrvXmlNamespace(const TCrvXmlNamespace&) = delete;
    TCrvXmlNamespace& operator=(const TCrvXmlNamespace&) = delete;

    TCrvXmlNode* Node() const { return FParentNode; }
    QString Prefixo() const;
    void SetPrefixo(const QString& prefixo);
    // The namespace URI.
    QString Content() const;
    void SetContent(const QString& uri);
    xmlNsPtr Interno() const { return xmlNsInternal; }

private:
    friend class TCrvXmlNode;
    TCrvXmlNode* FParentNode;
    xmlNsPtr xmlNsInternal;
};

// Checks that UTF-8 text is well-formed XML under the same rules as LoadFromXml (no
// network, no DTD, DOCTYPE refused); raises ECrvXmlException with the library's message.
void CrvXmlVerificar(const QByteArray& textoUtf8);
// Outside text parsed into a bare libxml2 tree under the same rules; the caller frees it with
// xmlFreeDoc. `encoding` forces the text's encoding (none: its declaration decides).
xmlDocPtr CrvXmlLerDocumento(const QByteArray& texto, const char* encoding = nullptr);

// Text read back from the library: UTF-8, or Windows-1252 when not valid UTF-8.
QString CrvXmlDecodificar(const xmlChar* texto);

// Date-time text conversion with a format such as "YYYY/MM/DD" or "DD/MM/YYYY":
// the order of the date fields comes from the format; the date separators may be
// "-" or "/" (or none, YYYYMM/YYYYMMDD); a time part after "T" or a blank is read
// up to a zone offset, which is ignored. Raises ECrvXmlConversaoException.
// A year of 0 gives 0 (no date).
TDateTime CrvTextoParaDataHora(const QString& texto, const QString& formato);
