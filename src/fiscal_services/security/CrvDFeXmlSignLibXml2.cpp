/*
 * Signs XML documents with an XML-DSig signature placed inside them, verifies such signatures and
 * validates documents against an XSD, working on libxml2 trees. Signing goes from text to tree,
 * drops an older signature, digests the canonical form, inserts a signature template and fills it
 * in; verification rebuilds the same canonical forms and compares them. The order matters: the
 * digest is taken without the signature present, and SignedInfo is canonicalised after DigestValue
 * is in it. Hashing, key work and certificate loading go through the shared `m_ssl`. Compiled
 * schemas live in a static cache behind a mutex.
 */
#include "CrvDFeXmlSignLibXml2.h"

#include <QDateTime>
#include <QFileInfo>

#include <libxml/c14n.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlsave.h>
#include <libxml/xmlschemas.h>

#include <map>
#include <memory>
#include <mutex>

#include "CrvXmlDocument.h"

namespace {

const char* const NS_DSIG = "http://www.w3.org/2000/09/xmldsig#";
const QString ERRO_PARSE = QStringLiteral("Erro: Falha ao interpretar o XML \"xmlParseDoc\"");

// Deleter that lets a unique_ptr own a parsed tree, so the early returns and throws in the code
// below still free it.
struct LiberaDoc {
    void operator()(xmlDocPtr d) const { xmlFreeDoc(d); }
};
using DocPtr = std::unique_ptr<xmlDoc, LiberaDoc>;

// The libxml2 detail of a message: " --> code - message" of the last error, when there is one.
QString ComDetalhe(const QString& texto, const xmlError* e = nullptr)
{
    if (!e)
        e = xmlGetLastError();
    // Code 0 means that libxml2 recorded no error, so the text goes back unchanged. With code 76
    // and message "tag mismatch\n" the result is the text plus " --> 76 - tag mismatch"; trimming
    // drops the line end libxml2 puts on its messages.
    if (!e || e->code == 0)
        return texto;
    QString r = texto + QStringLiteral(" --> ") + QString::number(e->code);
    if (e->message)
        r += QStringLiteral(" - ") + QString::fromUtf8(e->message).trimmed();
    return r;
}

// Parses under the safe rules; on failure `erro` gets the parse text with its detail.
DocPtr Ler(const QByteArray& xml, QString& erro)
{
    // libxml2 keeps its last error between calls, so without the reset an older failure could be
    // reported as the cause of this one.
    xmlResetLastError();
    try {
        return DocPtr(CrvXmlLerDocumento(xml, "UTF-8"));
    } catch (const ECrvException& e) {
        // A stop requested by the application (XML_ERR_USER_STOP) does not tell the cause, so the
        // text of the exception is used then, and also when libxml2 recorded nothing.
        const xmlError* ultimo = xmlGetLastError();
        erro = (ultimo && ultimo->code != 0 && ultimo->code != XML_ERR_USER_STOP) ? ComDetalhe(ERRO_PARSE)
                                                                                  : ERRO_PARSE + QStringLiteral(" --> ") + e.Message();
        return nullptr;
    }
}

// Drops a namespace prefix: "ds:Signature" gives "Signature" and " infNFe " gives "infNFe". The
// cut is at the first colon.
QString NomeLocal(const QString& nome)
{
    const int p = nome.indexOf(QLatin1Char(':'));
    return (p >= 0 ? nome.mid(p + 1) : nome).trimmed();
}

// Compares the local name exactly, case included. A null `ns` accepts any namespace; otherwise the
// element must carry a namespace with that very URI, whatever its prefix.
bool Confere(xmlNodePtr no, const QByteArray& nome, const char* ns)
{
    if (!no || no->type != XML_ELEMENT_NODE || nome != reinterpret_cast<const char*>(no->name))
        return false;
    if (!ns)
        return true;
    return no->ns && no->ns->href && qstrcmp(reinterpret_cast<const char*>(no->ns->href), ns) == 0;
}

// Depth-first from `inicio` (itself first); an empty name gives `inicio`.
xmlNodePtr Buscar(xmlNodePtr inicio, const QString& nome, const char* ns = nullptr)
{
    if (nome.trimmed().isEmpty())
        return inicio;
    const QByteArray n = nome.trimmed().toUtf8();
    if (Confere(inicio, n, ns))
        return inicio;
    // Each child is searched with its whole subtree before the next sibling, so of several
    // elements with the same name the first in document order wins. The recursion goes as deep as
    // the tree.
    for (xmlNodePtr c = inicio ? inicio->children : nullptr; c; c = c->next)
        if (xmlNodePtr achado = Buscar(c, nome, ns))
            return achado;
    return nullptr;
}

// Looks for the signature first among the siblings of `infElement`, then as the last node of the
// root. For a root holding infNFe followed by Signature, the first step finds it; null means no
// signature in the places tried.
xmlNodePtr LocalizarNoSignature(xmlDocPtr doc, const QString& infElement)
{
    static const QByteArray assinatura = "Signature";
    xmlNodePtr raiz = xmlDocGetRootElement(doc);
    const QString nomeInf = NomeLocal(infElement);
    if (!nomeInf.isEmpty()) {
        xmlNodePtr inf = Buscar(raiz, nomeInf);
        // When `infElement` is the root itself, its parent is the document node and not an
        // element, so the sibling search is skipped and the test of the root's last node takes
        // over.
        if (inf && inf->parent && inf->parent->type == XML_ELEMENT_NODE) {
            for (xmlNodePtr c = inf->parent->last; c && c != inf; c = c->prev)
                if (Confere(c, assinatura, NS_DSIG))
                    return c;
            for (xmlNodePtr c = inf->next; c; c = c->next)
                if (Confere(c, assinatura, NS_DSIG))
                    return c;
        }
    }
    if (raiz && Confere(raiz->last, assinatura, NS_DSIG))
        return raiz->last;
    for (xmlNodePtr c = raiz ? raiz->next : nullptr; c; c = c->next)
        if (Confere(c, assinatura, NS_DSIG))
            return c;
    return nullptr;
}

// Inclusive C14N 1.0 sees only `alvo` and what lies below it; namespaces in scope come along.
int DentroDoAlvo(void* alvo, xmlNodePtr no, xmlNodePtr pai)
{
    // A namespace node reaches the callback as an xmlNs structure, which has no parent link to
    // follow, so the climb starts at the element passed as `pai`.
    xmlNodePtr n = (no && no->type == XML_NAMESPACE_DECL) ? pai : no;
    // Climbing to the top without meeting `alvo` means the node lies outside it and is left out of
    // the output.
    for (; n; n = n->parent)
        if (n == alvo)
            return 1;
    return 0;
}

// Canonical XML 1.0 without comments of `no` (the whole document for none or the root).
QByteArray Canonicalizar(xmlDocPtr doc, xmlNodePtr no)
{
    QByteArray r;
    if (!no || no == xmlDocGetRootElement(doc)) {
        xmlChar* saida = nullptr;
        const int n = xmlC14NDocDumpMemory(doc, nullptr, XML_C14N_1_0, nullptr, 0, &saida);
        if (n > 0)
            r = QByteArray(reinterpret_cast<const char*>(saida), n);
        xmlFree(saida);
    } else {
        xmlOutputBufferPtr buf = xmlAllocOutputBuffer(nullptr);
        if (!buf)
            throw ECrvDFeException(QStringLiteral("Erro ao selecionar os elementos do XML."));
        // The callback limits the output to the subtree of `no`. The bytes are copied into `r`
        // here because closing the buffer frees them.
        if (xmlC14NExecute(doc, DentroDoAlvo, no, XML_C14N_1_0, nullptr, 0, buf) >= 0)
            r = QByteArray(reinterpret_cast<const char*>(xmlOutputBufferGetContent(buf)),
                           int(xmlOutputBufferGetSize(buf)));
        xmlOutputBufferClose(buf);
    }
    // A libxml2 failure in either branch leaves `r` empty, so this one test turns both into an
    // exception and callers never digest an empty form.
    if (r.isEmpty())
        throw ECrvDFeException(QStringLiteral("Erro ao aplicar transformação C14N"));
    return r;
}

// Canonicalises the first element with this local name, prefix ignored; an empty name means the
// whole document. A missing element throws, so it cannot be mistaken for the whole document.
QByteArray CanonicalizarPorNome(xmlDocPtr doc, const QString& nome)
{
    xmlNodePtr raiz = xmlDocGetRootElement(doc);
    if (!raiz)
        throw ECrvDFeException(QStringLiteral("Erro: Falha ao localizar o nó Raiz"));
    const QString local = NomeLocal(nome);
    if (local.isEmpty())
        return Canonicalizar(doc, nullptr);
    xmlNodePtr no = Buscar(raiz, local);
    if (!no)
        throw ECrvDFeException(QStringLiteral("Erro: Falha ao localizar o nó de Assinatura"));
    return Canonicalizar(doc, no);
}

xmlNodePtr InserirAssinatura(xmlDocPtr doc, const QString& modelo, const QString& docElement)
{
    QString erro;
    // The wrapper element gives the template the single root a parser demands; its children are
    // copied below and the wrapper is dropped with `temp`.
    DocPtr temp = Ler(QStringLiteral("<a>%1</a>").arg(modelo).toUtf8(), erro);
    if (!temp)
        throw ECrvDFeException(erro);
    // An empty `docElement` makes Buscar return its starting point, so the signature then goes
    // under the root.
    xmlNodePtr destino = Buscar(xmlDocGetRootElement(doc), NomeLocal(docElement));
    if (!destino)
        throw ECrvDFeException(QStringLiteral("Nenhum elemento encontrado"));
    xmlNodePtr inserido = nullptr;
    // The nodes are copied because `temp` frees its own tree on return. The last node added is
    // returned, and Assinar searches for the fields to fill below it, so the template has to end
    // with the signature element.
    for (xmlNodePtr c = xmlDocGetRootElement(temp.get())->children; c; c = c->next)
        inserido = xmlAddChild(destino, xmlDocCopyNode(c, doc, 1));
    return inserido;
}

void DefinirConteudo(xmlNodePtr assinatura, const char* nome, const QByteArray& valor)
{
    // Searching from the signature and not from the root keeps an element of the same name
    // elsewhere in the document from being overwritten.
    xmlNodePtr no = Buscar(assinatura, QString::fromLatin1(nome));
    if (!no)
        throw ECrvDFeException(QStringLiteral("Node %1 não encontrado").arg(QString::fromLatin1(nome)));
    xmlNodeSetContent(no, reinterpret_cast<const xmlChar*>(valor.constData()));
}

QByteArray Conteudo(xmlNodePtr no)
{
    // A missing element or attribute reads as an empty value, so callers can pass the result of a
    // search without testing it.
    if (!no)
        return QByteArray();
    xmlChar* c = xmlNodeGetContent(no);
    QByteArray r(reinterpret_cast<const char*>(c));
    xmlFree(c);
    return r;
}

// The whole document, empty elements written as start and end tag.
QByteArray Serializar(xmlDocPtr doc)
{
    xmlBufferPtr buf = xmlBufferCreate();
    xmlSaveCtxtPtr ctx = xmlSaveToBuffer(buf, "UTF-8", XML_SAVE_NO_EMPTY);
    xmlSaveDoc(ctx, doc);
    // Closing the context flushes what is still pending into `buf`, so the buffer must be read
    // after this call.
    xmlSaveClose(ctx);
    QByteArray r(reinterpret_cast<const char*>(xmlBufferContent(buf)), xmlBufferLength(buf));
    xmlBufferFree(buf);
    return r;
}

QByteArray SerializarNo(xmlDocPtr doc, xmlNodePtr no)
{
    xmlBufferPtr buf = xmlBufferCreate();
    // Level 0 and format 0 add no indentation, so the text of the node comes out as it stands in
    // the tree.
    xmlNodeDump(buf, doc, no, 0, 0);
    QByteArray r(reinterpret_cast<const char*>(xmlBufferContent(buf)), xmlBufferLength(buf));
    xmlBufferFree(buf);
    return r;
}

QByteArray SemQuebrasDeLinha(QByteArray texto)
{
    if (texto.trimmed().isEmpty())
        return texto;
    // CRLF and lone CR are first turned into LF so that one removal covers the three forms:
    // "a\r\nb" ends up as "ab". No space is put in place of the break.
    texto.replace("\r\n", "\n");
    texto.replace('\r', '\n');
    texto.replace("\n", "");
    return texto;
}

QByteArray SemDeclaracao(const QByteArray& xml)
{
    const int ini = xml.indexOf("<?xml");
    if (ini < 0)
        return xml;
    const int fim = xml.indexOf("?>", ini);
    if (fim < 0)
        return xml;
    QByteArray r = xml;
    // The 2 takes in the closing "?>". For `<?xml version="1.0"?><a/>`, `ini` is 0 and `fim` is
    // 19, so 21 bytes go and `<a/>` stays.
    r.remove(ini, fim + 2 - ini);
    return r;
}

bool DeclaradoUtf8(const QByteArray& xml)
{
    // Looks at the first 50 bytes, ignoring case. In `<?xml version="1.0" encoding="UTF-8"?>`
    // "encoding" is at 20 and "utf-8" at 30, so the answer is true; a missing "utf-8" gives -1,
    // which is not above `p`.
    const QByteArray inicio = xml.left(50).toLower();
    const int p = inicio.indexOf("encoding");
    return p >= 0 && inicio.indexOf("utf-8", p) > p;
}

// ---- compiled schemas, one per file and modification time, shared by every validation

struct ErroCapturado {
    int codigo = 0;
    QString mensagem;
    bool temErro() const { return codigo != 0; }
    QString Detalhe(const QString& texto) const
    {
        if (!temErro())
            return texto;
        QString r = texto + QStringLiteral(" --> ") + QString::number(codigo);
        if (!mensagem.isEmpty())
            r += QStringLiteral(" - ") + mensagem;
        return r;
    }
};

// libxml2 calls this for each error it reports, and each call overwrites the one before, so the
// last error is what remains. `destino` must be an ErroCapturado that outlives the parse or
// validation.
void CapturarErro(void* destino, xmlErrorPtr e)
{
    auto* c = static_cast<ErroCapturado*>(destino);
    c->codigo = e->code;
    c->mensagem = e->message ? QString::fromUtf8(e->message).trimmed() : QString();
}

struct LiberaSchema {
    void operator()(xmlSchemaPtr s) const { xmlSchemaFree(s); }
};

std::shared_ptr<xmlSchema> SchemaCompilado(const QString& arquivo, QString& erro)
{
    static std::mutex mutex;
    static std::map<QString, std::shared_ptr<xmlSchema>> cache;
    const QFileInfo info(arquivo);
    // Time and size are part of the key, so a schema file that is replaced on disk gets a new
    // entry and is compiled again without a restart.
    const QString chave = info.absoluteFilePath() + QLatin1Char('|') +
                          QString::number(info.lastModified().toMSecsSinceEpoch()) + QLatin1Char('|') +
                          QString::number(info.size());
    // The lock is held through the compilation, so two threads asking for the same new schema do
    // not both compile it. A failed compilation is not stored, and the next call tries again.
    std::lock_guard<std::mutex> trava(mutex);
    if (auto it = cache.find(chave); it != cache.end())
        return it->second;

    ErroCapturado capturado;
    xmlResetLastError();
    xmlSchemaParserCtxtPtr pctx = xmlSchemaNewParserCtxt(QFile::encodeName(arquivo).constData());
    if (!pctx) {
        erro = ComDetalhe(QStringLiteral("Error: não foi possivel criar um contexto de validação para o Schema"));
        return nullptr;
    }
    xmlSchemaSetParserStructuredErrors(pctx, CapturarErro, &capturado);
    std::shared_ptr<xmlSchema> schema(xmlSchemaParse(pctx), LiberaSchema());
    xmlSchemaFreeParserCtxt(pctx);
    if (!schema.get()) {
        erro = capturado.temErro() ? capturado.Detalhe(QStringLiteral("Erro: Schema inválido"))
                                   : ComDetalhe(QStringLiteral("Erro: Schema inválido"));
        return nullptr;
    }
    cache[chave] = schema;
    return schema;
}

} // namespace

// Returns the signed document on one line, or throws ECrvDFeException when a step fails. The two
// unnamed parameters have no effect here.
QByteArray TDFeSSLXmlSignLibXml2::Assinar(const QByteArray& ConteudoXML, const QString& docElement,
                                          const QString& infElement, const QString&, const QString&,
                                          const QString& IdSignature, const QString& IdAttr,
                                          const QString& IdSignatureValue)
{
    // Read before the text is changed, since it also decides at the end whether the declaration
    // added for parsing is taken off again.
    const bool utf8 = DeclaradoUtf8(ConteudoXML);
    // Line breaks go before the digest is taken, so it covers exactly the bytes that are sent.
    QByteArray texto = SemQuebrasDeLinha(ConteudoXML);
    if (!utf8)
        texto = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + SemDeclaracao(texto);

    const QString uri = ExtrairURI(QString::fromUtf8(texto), docElement, IdAttr);
    QString erro;
    DocPtr doc = Ler(texto, erro);
    if (!doc)
        throw ECrvDFeException(erro);

    // Signing a document again replaces its signature. The old one must go before the digest is
    // taken, and it is unlinked first because xmlFreeNode does not detach a node from its tree.
    if (xmlNodePtr antiga = LocalizarNoSignature(doc.get(), infElement)) {
        xmlUnlinkNode(antiga);
        xmlFreeNode(antiga);
    }

    // An empty URI refers to the whole document, any other to `infElement`. This must come before
    // the template is inserted, or a whole-document digest would cover the signature itself.
    const QByteArray entradaDigest = uri.isEmpty() ? Canonicalizar(doc.get(), nullptr)
                                                   : CanonicalizarPorNome(doc.get(), infElement);
    const QString modelo = MontarAssinaturaModelo(uri, true, IdSignature, m_ssl->SSLDgst, IdSignatureValue);
    xmlNodePtr assinatura = InserirAssinatura(doc.get(), modelo, docElement);

    // DigestValue lies inside SignedInfo, so it must be filled before SignedInfo is canonicalised
    // and signed; filled later, it would break the signature.
    DefinirConteudo(assinatura, "DigestValue", m_ssl->CalcHash(entradaDigest, m_ssl->SSLDgst, outBase64));
    xmlNodePtr signedInfo = Buscar(assinatura, QStringLiteral("SignedInfo"));
    if (!signedInfo)
        throw ECrvDFeException(QStringLiteral("Node SignedInfo não encontrado"));
    // Canonicalised in place inside `doc`, so the namespaces SignedInfo inherits from its
    // ancestors enter the signed bytes, as they do on verification.
    const QByteArray formaSignedInfo = Canonicalizar(doc.get(), signedInfo);
    DefinirConteudo(assinatura, "SignatureValue", m_ssl->CalcHash(formaSignedInfo, m_ssl->SSLDgst, outBase64, true));
    DefinirConteudo(assinatura, "X509Certificate", m_ssl->DadosCertificado().DERBase64.toLatin1());

    QByteArray resultado = Serializar(doc.get());
    if (!utf8)
        resultado = SemDeclaracao(resultado);
    // Saving puts line ends after the declaration and after the root, so they are stripped once
    // more.
    return SemQuebrasDeLinha(resultado);
}

bool TDFeSSLXmlSignLibXml2::VerificarAssinatura(const QByteArray& ConteudoXML, QString& MsgErro,
                                                const QString& infElement, const QString&, const QString&,
                                                const QString&, const QString&)
{
    // The destructor runs on every way out, exceptions included, so the certificate taken from the
    // signature does not stay loaded in the front.
    struct Descarregar {
        TDFeSSL* ssl;
        ~Descarregar() { ssl->DescarregarCertificado(); }
    } descarregar{m_ssl};

    DocPtr doc = Ler(ConteudoXML, MsgErro);
    if (!doc)
        return false;
    xmlNodePtr raiz = xmlDocGetRootElement(doc.get());
    if (!raiz) {
        MsgErro = QStringLiteral("Erro: Falha ao localizar o nó Raiz");
        return false;
    }
    xmlNodePtr assinatura = LocalizarNoSignature(doc.get(), infElement);
    if (!assinatura) {
        MsgErro = QStringLiteral("Erro: Falha ao localizar o nó de Assinatura");
        return false;
    }

    xmlNodePtr referencia = Buscar(assinatura, QStringLiteral("Reference"));
    // libxml2 lays out attributes with the same leading fields as nodes, and xmlNodeGetContent
    // accepts them, which makes the cast work. No Reference or no URI gives an empty value and
    // leads to the whole-document branch.
    const QByteArray uri = referencia ? Conteudo(reinterpret_cast<xmlNodePtr>(xmlHasProp(referencia, BAD_CAST "URI")))
                                      : QByteArray();
    const QByteArray digestValue = QByteArray::fromBase64(Conteudo(Buscar(assinatura, QStringLiteral("DigestValue"))));
    const TSSLDgst digest = ObterDigestAssinatura(SerializarNo(doc.get(), assinatura));

    QByteArray entradaDigest;
    if (!uri.isEmpty()) {
        entradaDigest = CanonicalizarPorNome(doc.get(), infElement);
    } else {
        // Enveloped over the whole document: digest it without the signature.
        xmlNodePtr pai = assinatura->parent;
        xmlUnlinkNode(assinatura);
        try {
            entradaDigest = Canonicalizar(doc.get(), nullptr);
        } catch (...) {
            // A detached node is not freed with the document, so it goes back into the tree before
            // the exception leaves.
            xmlAddChild(pai, assinatura);
            throw;
        }
        // SignedInfo is canonicalised further down and needs its place in the tree, with the
        // namespaces inherited there.
        xmlAddChild(pai, assinatura);
    }
    if (!m_ssl->ValidarHash(entradaDigest, digest, digestValue, false)) {
        MsgErro = QStringLiteral("DigestValue não confere. Conteúdo de \"%1\" foi alterado").arg(infElement);
        return false;
    }

    // Integrity against the certificate the signature carries; nothing is said about trust.
    if (!m_ssl->CarregarCertificadoPublico(QString::fromLatin1(Conteudo(Buscar(assinatura, QStringLiteral("X509Certificate")))))) {
        MsgErro = QStringLiteral("Certificado da assinatura inválido");
        return false;
    }
    const QByteArray formaSignedInfo = CanonicalizarPorNome(doc.get(), QStringLiteral("SignedInfo"));
    const QByteArray valor = QByteArray::fromBase64(Conteudo(Buscar(assinatura, QStringLiteral("SignatureValue"))));
    if (valor.isEmpty())
        return false;
    return m_ssl->ValidarHash(formaSignedInfo, digest, valor, true);
}

bool TDFeSSLXmlSignLibXml2::Validar(const QByteArray& ConteudoXML, const QString& ArqSchema, QString& MsgErro)
{
    DocPtr doc = Ler(ConteudoXML, MsgErro);
    if (!doc)
        return false;
    if (!xmlDocGetRootElement(doc.get())) {
        MsgErro = ERRO_PARSE;
        return false;
    }
    std::shared_ptr<xmlSchema> schema = SchemaCompilado(ArqSchema, MsgErro);
    if (!schema)
        return false;
    // The compiled schema is shared between calls, while the context holds the state of one
    // validation, so each call makes its own.
    xmlSchemaValidCtxtPtr vctx = xmlSchemaNewValidCtxt(schema.get());
    if (!vctx) {
        MsgErro = ComDetalhe(QStringLiteral("Erro: Não foi possivel criar um contexto para o Schema"));
        return false;
    }
    ErroCapturado capturado;
    xmlSchemaSetValidStructuredErrors(vctx, CapturarErro, &capturado);
    const int r = xmlSchemaValidateDoc(vctx, doc.get());
    xmlSchemaFreeValidCtxt(vctx);
    // Zero means valid. A positive result is a validation error and a negative one an internal
    // failure; both go on to the message.
    if (r == 0)
        return true;
    MsgErro = capturado.temErro() ? QString::number(capturado.codigo) + QStringLiteral(" - ") + capturado.mensagem
                                  : QStringLiteral("Erro indefinido, ao validar o Documento com o Schema");
    return false;
}
