/*
 * Runs one SOAP exchange with a fiscal web service and leaves the steps that differ between
 * services to virtual methods. Executar drives the steps, which pass their work on through shared
 * fields: DadosMsg holds the request, EnvelopeSoap wraps it, RetornoWS takes the raw reply and
 * RetWS the part a service reads. Servico must be set before the envelope is built, because it is
 * also the namespace of the header and body elements. SepararResultado fills RetWS with the help
 * of the regular-expression and libxml2 functions in the unnamed namespace. Logging, error raising
 * and file writing go through the owner.
 */
#include "webservices/CrvDFeWebService.h"
#include "TrechoTexto.h"

#include <QDateTime>
#include <QHash>
#include <QRegularExpression>

#include <functional>

#include <libxml/tree.h>

#include "CrvTimeZone.h"
#include "CrvUtil.h"
#include "CrvXmlDocument.h"
#include "CrvXmlWriter.h"
#include "DialogService.h"
#include "pcnGerador.h"

// A null owner is tolerated here and leaves FPConfiguracoes null, but the steps of a call use both
// pointers unchecked, so an owner is needed before Executar runs.
TDFeWebService::TDFeWebService(TCrvDFe* AOwner)
    : FPDFeOwner(AOwner), FPConfiguracoes(AOwner ? &AOwner->Configuracoes() : nullptr)
{
    SoapVersion = QStringLiteral("soap12");
    HeaderElement = QStringLiteral("nfeCabecMsg");
    BodyElement = QStringLiteral("nfeDadosMsg");
    SoapEnvelopeAtributtes = QStringLiteral("xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                                            "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
                                            "xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\"");
    // Inside a constructor this resolves to TDFeWebService::Clear, not to an override; a derived
    // class that adds state has to call its own Clear from its own constructor.
    Clear();
}

// Fails a step that a derived class had to override. ClassName is virtual, so the text names the
// concrete service. The returns that follow calls to this one matter only if a GerarException
// override comes back without throwing.
void TDFeWebService::NaoImplementado(const QString& passo)
{
    GerarException(passo + QStringLiteral(" não implementado para: ") + ClassName());
}

// The owner's log sees the message first and can mark it as handled through tratado. The dialog
// follows only when it did not, the caller passed Exibir and the Visualizar setting is on;
// Executar passes false for its start message, so that one opens no dialog.
void TDFeWebService::FazerLog(const QString& Msg, bool Exibir)
{
    if (Msg.isEmpty())
        return;
    bool tratado = false;
    FPDFeOwner->FazerLog(Msg, tratado);
    if (!tratado && Exibir && FPConfiguracoes->WebServices().Visualizar) {
        TDialogo d;
        d.Tipo = TTipoDialogo::Informacao;
        d.Titulo = QStringLiteral("Informação");
        d.Texto = Msg;
        d.Icone = TIconeDialogo::Informacao;
        TDialogService::Executar(d, [&d] { return TDialogService::CaixaMensagem(d); });
    }
}

void TDFeWebService::GerarException(const QString& Msg, const std::exception* E)
{
    FPDFeOwner->GerarException(Msg, E);
}

// Resets the data of one call. URL, Servico and SoapAction keep their values here, since
// InicializarServico has them defined again right afterwards.
void TDFeWebService::Clear()
{
    DadosMsg.clear();
    RetornoWS.clear();
    RetWS.clear();
    Msg.clear();
    NadaEnviado = false;
}

// Order matters: Clear comes first so nothing from the previous call remains, the start time is
// taken once for the file names, and the URL is resolved before the service and action, which an
// override may derive from it.
void TDFeWebService::InicializarServico()
{
    Clear();
    m_inicio = QDateTime::currentDateTime();
    DefinirURL();
    if (URL.isEmpty())
        GerarException(QStringLiteral("URL não definida para: ") + ClassName());
    DefinirServicoEAction();
    if (Servico.isEmpty())
        GerarException(QStringLiteral("Servico não definido para: ") + ClassName());
    if (SoapAction.isEmpty())
        GerarException(QStringLiteral("SoapAction não definido para: ") + ClassName());
    // An action of "*" means that the service is called with an empty SOAPAction. It is replaced
    // after the emptiness check above, which tells a deliberate blank from a forgotten one.
    if (SoapAction == QLatin1String("*"))
        SoapAction.clear();
}

void TDFeWebService::DefinirServicoEAction()
{
    Servico.clear();
    SoapAction.clear();
    NaoImplementado(QStringLiteral("DefinirServicoEAction"));
}

void TDFeWebService::DefinirURL()
{
    NaoImplementado(QStringLiteral("DefinirURL"));
}

// An override leaves the request in DadosMsg as UTF-8; DefinirEnvelopeSoap copies those bytes into
// the body as they are.
void TDFeWebService::DefinirDadosMsg()
{
    DadosMsg.clear();
    NaoImplementado(QStringLiteral("DefinirDadosMsg"));
}

bool TDFeWebService::TratarResposta()
{
    NaoImplementado(QStringLiteral("TratarResposta"));
    return false;
}

// Needs an override in a service whose HeaderElement is not empty, because GerarCabecalhoSoap
// calls it while the header is built.
QString TDFeWebService::GerarVersaoDadosSoap()
{
    NaoImplementado(QStringLiteral("GerarVersaoDadosSoap"));
    return QString();
}

QString TDFeWebService::GerarUFSoap()
{
    return QStringLiteral("<cUF>%1</cUF>").arg(FPConfiguracoes->WebServices().UFCodigo());
}

QString TDFeWebService::GerarCabecalhoSoap()
{
    return GerarUFSoap() + GerarVersaoDadosSoap();
}

QString TDFeWebService::GerarUrlWsdl()
{
    return FPDFeOwner->GetNameSpaceURI() + QStringLiteral("/wsdl/");
}

// Uses the start time set by InicializarServico, so the request and reply files of a call pair up
// even when the reply takes several seconds. Outside a call that began there, the current time
// stands in.
QString TDFeWebService::GerarPrefixoArquivo()
{
    return FormatarDataHora(QStringLiteral("yyyymmddhhnnss"),
                            m_inicio.isValid() ? m_inicio : QDateTime::currentDateTime());
}

// Builds the envelope by joining strings, with SoapVersion as the prefix of its elements. That
// prefix has to be the one declared in SoapEnvelopeAtributtes, "soap12" by default, or the
// envelope is not valid XML. An empty HeaderElement leaves the whole header out.
void TDFeWebService::DefinirEnvelopeSoap()
{
    const QString p = SoapVersion;
    QString texto = QLatin1Char('<') + p + QStringLiteral(":Envelope ") + SoapEnvelopeAtributtes + QLatin1Char('>');
    if (!HeaderElement.isEmpty())
        texto += QLatin1Char('<') + p + QStringLiteral(":Header><") + HeaderElement + QStringLiteral(" xmlns=\"") +
                 Servico + QStringLiteral("\">") + GerarCabecalhoSoap() + QStringLiteral("</") + HeaderElement +
                 QStringLiteral("></") + p + QStringLiteral(":Header>");
    EnvelopeSoap = texto.toUtf8();
    EnvelopeSoap += (QLatin1Char('<') + p + QStringLiteral(":Body><") + BodyElement + QStringLiteral(" xmlns=\"") +
                     Servico + QStringLiteral("\">")).toUtf8();
    // Appended as bytes, without parsing or re-encoding, so a signature inside still matches its
    // content. It must carry no XML declaration of its own, which XML allows only at the start of
    // a document.
    EnvelopeSoap += DadosMsg;
    EnvelopeSoap += (QStringLiteral("</") + BodyElement + QStringLiteral("></") + p + QStringLiteral(":Body></") + p +
                     QStringLiteral(":Envelope>")).toUtf8();
}

void TDFeWebService::SalvarEnvio()
{
    if (ArqEnv.isEmpty())
        return;
    const QString prefixo = GerarPrefixoArquivo();
    if (FPConfiguracoes->Geral().Salvar)
        FPDFeOwner->Gravar(prefixo + QLatin1Char('-') + ArqEnv + QStringLiteral(".xml"), DadosMsg, QString(),
                           XmlEstaAssinado(DadosMsg));
    if (FPConfiguracoes->WebServices().Salvar)
        FPDFeOwner->Gravar(prefixo + QLatin1Char('-') + ArqEnv + QStringLiteral("-soap.xml"), EnvelopeSoap, QString(),
                           XmlEstaAssinado(EnvelopeSoap));
}

void TDFeWebService::SalvarResposta()
{
    if (ArqResp.isEmpty())
        return;
    const QString prefixo = GerarPrefixoArquivo();
    // what came back, as it came: no file when nothing came or no result was read from it
    const QByteArray recebido = RetornoWS.isEmpty() ? RespostaDaFalha : RetornoWS;
    if (FPConfiguracoes->Geral().Salvar && !RetWS.isEmpty())
        FPDFeOwner->Gravar(prefixo + QLatin1Char('-') + ArqResp + QStringLiteral(".xml"), RetWS, QString(), true);
    // Independent of RetWS: a reply from which no result could be extracted is still kept here, as
    // is the body of a failed HTTP exchange.
    if (FPConfiguracoes->WebServices().Salvar && !recebido.isEmpty())
        FPDFeOwner->Gravar(prefixo + QLatin1Char('-') + ArqResp + QStringLiteral("-soap.xml"), recebido, QString(),
                           true);
}

// Sends EnvelopeSoap and leaves the reply in RetornoWS. It returns normally on success, or when
// the error event marks the failure as handled; otherwise it throws.
void TDFeWebService::EnviarDados()
{
    RetWS.clear();
    RetornoWS.clear();

    TCertificadosConf& cert = FPConfiguracoes->Certificados();
    // A certificate counts as configured when any one of its three sources is set; without one the
    // expiry check is skipped.
    const bool temCertificado = !cert.NumeroSerie().isEmpty() || !cert.DadosPFX().isEmpty() || !cert.ArquivoPFX().isEmpty();
    if (temCertificado && cert.VerificarValidade) {
        const QDateTime venc = FPDFeOwner->SSL().CertDataVenc();
        if (QDateTime::currentDateTime() > venc)
            throw ECrvDFeException(QStringLiteral("Data de Validade do Certificado já expirou: ") +
                                   venc.toString(QStringLiteral("dd/MM/yyyy")));
    }

    // Adds the XML declaration only to XML content that is unsigned and does not already name an
    // encoding within its first 50 bytes. It stands before the loop, so a retry sends the same
    // bytes and does not gain a second declaration.
    if ((MimeType.isEmpty() || MimeType.contains(QLatin1String("xml"), Qt::CaseInsensitive)) &&
        !EnvelopeSoap.isEmpty() && !XmlEstaAssinado(EnvelopeSoap) &&
        !EnvelopeSoap.left(50).toLower().contains("encoding"))
        EnvelopeSoap.prepend("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");

    // Each pass is one attempt. The flag is cleared on entry, so another attempt happens only if
    // the error event asks for it again.
    bool retentar = true;
    while (retentar) {
        retentar = false;
        bool tratado = false;
        RetWS.clear();
        RetornoWS.clear();
        RespostaDaFalha.clear();
        int codigoHttp = 0;
        int codigoInterno = 0;
        try {
            // A transmit handler replaces the built-in connection completely. It reports failure
            // by throwing or by a non-zero codigoInterno; an HTTP code alone does not make the
            // attempt fail here.
            if (FPDFeOwner->OnTransmit) {
                FPDFeOwner->OnTransmit(EnvelopeSoap, URL, SoapAction, MimeType, RetornoWS, codigoHttp, codigoInterno);
                if (codigoInterno != 0)
                    throw ECrvDFeException(QStringLiteral("Erro ao Transmitir"));
            } else {
                TDFeSSL& ssl = FPDFeOwner->SSL();
                try {
                    RetornoWS = ssl.Enviar(EnvelopeSoap, URL, SoapAction, MimeType, AuthorizationHeader,
                                           ValidateReturnCode);
                } catch (...) {
                    // The codes and the error body are picked up before rethrowing because the
                    // outer handler decides from these local variables, not from the exception.
                    codigoHttp = ssl.HTTPResultCode();
                    codigoInterno = ssl.InternalErrorCode();
                    if (ssl.SSLHttpClass())
                        RespostaDaFalha = ssl.SSLHttpClass()->DataResp;
                    throw;
                }
                codigoHttp = ssl.HTTPResultCode();
                codigoInterno = ssl.InternalErrorCode();
            }
        } catch (...) {
            // couldn't connect (10061), resolve (11001) or open the TLS session (35)
            NadaEnviado = codigoInterno == 10061 || codigoInterno == 11001 || codigoInterno == 35;
            // The event receives retentar and tratado by reference and answers through them: the
            // first repeats the attempt, the second ends the call without an exception.
            if (FPDFeOwner->OnTransmitError)
                FPDFeOwner->OnTransmitError(codigoHttp, codigoInterno, URL, EnvelopeSoap, SoapAction, retentar, tratado);
            // A time-out is raised whatever the event answered, with its own exception type so
            // that callers can tell it from other failures.
            if (codigoInterno == 10060)
                throw ECrvDFeExceptionTimeOut(QStringLiteral("Connection Time Out"));
            // Rethrows the original exception when the event neither asked for a retry nor handled
            // the error. With tratado alone the loop ends normally, and TratarResposta then has to
            // cope with a possibly empty RetornoWS.
            if (!retentar && !tratado)
                throw;
        }
    }
}

namespace {

// The namespace declarations in scope at the first element named `elemento` (any prefix, case
// ignored) of the reply, as attribute text (` xmlns:p="uri"`): a prefix SEFAZ declared on the
// envelope or on the result element. None when the reply is not well-formed as a whole.
QList<std::pair<QString, QString>> DeclaracoesEmEscopo(const QByteArray& resposta, const QString& elemento)
{
    QList<std::pair<QString, QString>> r;
    xmlDocPtr doc = nullptr;
    try {
        doc = CrvXmlLerDocumento(resposta);
    } catch (const std::exception&) {
        return r;
    }
    const QString local = elemento.section(QLatin1Char(':'), -1);
    // Depth-first walk in document order, so it meets the same first element as the text search in
    // SepararResultado. It compares local names, which is why a prefix in elemento was cut off
    // above.
    const std::function<xmlNodePtr(xmlNodePtr)> achar = [&](xmlNodePtr n) -> xmlNodePtr {
        for (; n; n = n->next) {
            if (n->type != XML_ELEMENT_NODE)
                continue;
            if (QString::fromUtf8(reinterpret_cast<const char*>(n->name)).compare(local, Qt::CaseInsensitive) == 0)
                return n;
            if (xmlNodePtr f = achar(n->children))
                return f;
        }
        return nullptr;
    };
    if (xmlNodePtr no = achar(xmlDocGetRootElement(doc))) {
        // libxml2 collects the declarations of the node and its ancestors, nearest first, and
        // returns null when there are none. The caller frees the array but not its entries, which
        // belong to the document; the strings are therefore copied before xmlFreeDoc.
        if (xmlNsPtr* lista = xmlGetNsList(doc, no)) {
            for (xmlNsPtr* ns = lista; *ns; ++ns)
                r.append({(*ns)->prefix ? QString::fromUtf8(reinterpret_cast<const char*>((*ns)->prefix)) : QString(),
                          QString::fromUtf8(reinterpret_cast<const char*>((*ns)->href))});
            xmlFree(lista);
        }
    }
    xmlFreeDoc(doc);
    return r;
}

// `conteudo`'s first start tag given the declarations in scope it uses and does not make itself.
QString ComDeclaracoes(const QString& conteudo, const QList<std::pair<QString, QString>>& declaracoes)
{
    static const QRegularExpression inicio(QStringLiteral("<[\\w.:-]+"));
    const auto m = inicio.match(conteudo);
    if (!m.hasMatch() || declaracoes.isEmpty())
        return conteudo;
    // Without a closing '>' the rest of the text is taken as the tag, since mid with -1 runs to
    // the end.
    const qsizetype fim = conteudo.indexOf(QLatin1Char('>'), m.capturedEnd());
    const QString tag = conteudo.mid(m.capturedStart(), fim < 0 ? -1 : fim - m.capturedStart());
    // a prefix's two expressions compiled once on each thread: compiling them cost more than
    // matching them, for every reply
    struct TExpressoesDoPrefixo
    {
        QRegularExpression propria, uso;
    };
    thread_local QHash<QString, TExpressoesDoPrefixo> expressoes;
    QString novas;
    for (const auto& [prefixo, uri] : declaracoes) {
        const QString nome = prefixo.isEmpty() ? QStringLiteral("xmlns") : QStringLiteral("xmlns:") + prefixo;
        auto e = expressoes.find(prefixo);
        if (e == expressoes.end()) {
            // replies use a few prefixes; a peer naming new ones each time keeps no more than these
            if (expressoes.size() >= 64)
                expressoes.clear();
            e = expressoes.insert(
                prefixo, {QRegularExpression(QStringLiteral("\\s%1\\s*=").arg(QRegularExpression::escape(nome))),
                          // a prefix only where the content uses it (names, or QName values such as xsi:type)
                          QRegularExpression(QStringLiteral("[<\\s/\"']%1:").arg(QRegularExpression::escape(prefixo)))});
        }
        // A declaration is skipped if the tag already makes it. The default namespace needs no
        // further test, as unprefixed names take it silently; a prefix must appear in the content.
        // For example, content starting with ns:ret, with ns bound to u outside, gains
        // xmlns:ns="u".
        if (!e->propria.match(tag).hasMatch() && (prefixo.isEmpty() || e->uso.match(conteudo).hasMatch()))
            novas += QStringLiteral(" %1=\"%2\"").arg(nome, uri.toHtmlEscaped());
    }
    // Inserted right after the element name, ahead of its existing attributes, so the rest of the
    // text keeps its exact spelling.
    return QString(conteudo).insert(m.capturedEnd(), novas);
}

// An element's opening and closing tags under any prefix, compiled once per element name on each
// thread: compiling them cost more than matching them over a whole reply.
struct TMarcasElemento
{
    QRegularExpression abre, fecha;
};

// The pattern wants white space or '>' after the name, so nfeResult does not match nfeResultMsg.
// The reference points into a hash that may move its entries on insertion: use it before asking
// for another element on the same thread.
const TMarcasElemento& MarcasDoElemento(const QString& elemento)
{
    thread_local QHash<QString, TMarcasElemento> marcas;
    auto it = marcas.find(elemento);
    if (it == marcas.end()) {
        const QString nome = QRegularExpression::escape(elemento);
        it = marcas.insert(elemento, {QRegularExpression(QStringLiteral("<(?:[\\w.-]+:)?%1(?:\\s[^>]*)?>").arg(nome),
                                                         QRegularExpression::CaseInsensitiveOption),
                                      QRegularExpression(QStringLiteral("</(?:[\\w.-]+:)?%1\\s*>").arg(nome),
                                                         QRegularExpression::CaseInsensitiveOption)});
    }
    return *it;
}

} // namespace

// RetWS is emptied first and assigned last, so each early return leaves it empty and the caller
// can try another element name.
void TDFeWebService::SepararResultado(const QString& elemento)
{
    RetWS.clear();
    const TMarcasElemento& marcas = MarcasDoElemento(elemento);
    const QString texto = QString::fromUtf8(RetornoWS);
    // A tag's match holds the name, after its '<' and prefix (no '<' in them): each tag is searched
    // for from the '<' before the name's first place, not tag by tag from the start (the reader
    // tries several names in turn; one the reply does not hold is not searched for at all).
    auto inicioDaBusca = [&](qsizetype de) -> qsizetype {
        // If the '<' of ns:nfeResultMsg is at position 100, the name is found at 104 and the
        // search starts at 100. The qMax keeps a name in the text just after the opening tag from
        // sending the search back before de.
        const qsizetype nome = texto.indexOf(elemento, de, Qt::CaseInsensitive);
        if (nome < 0)
            return -1;
        return qMax(de, texto.lastIndexOf(QLatin1Char('<'), nome));
    };
    const qsizetype abre = inicioDaBusca(0);
    if (abre < 0)
        return;
    const auto m = marcas.abre.match(texto, abre);
    if (!m.hasMatch())
        return;
    // The search for the closing tag starts after the opening one, so the cut has a length of zero
    // or more.
    const qsizetype fecha = inicioDaBusca(m.capturedEnd());
    if (fecha < 0)
        return;
    const auto f = marcas.fecha.match(texto, fecha);
    if (!f.hasMatch())
        return;
    // cut out as text (the reply's own spelling), with the namespaces its ancestors declared
    const QByteArray conteudo = ComDeclaracoes(texto.mid(m.capturedEnd(), f.capturedStart() - m.capturedEnd()).trimmed(),
                                               DeclaracoesEmEscopo(RetornoWS, elemento))
                                    .toUtf8();
    // The extracted text is parsed on its own, with its added namespaces, before it is accepted;
    // what fails here is treated like a missing result.
    try {
        CrvXmlVerificar(conteudo);
    } catch (const ECrvException&) {
        return;
    }
    RetWS = conteudo;
}

// Raises ECrvDFeException, which Executar logs as an error and which the owner's log may absorb. A
// piece of the raw reply is added when there is one, as it often explains why no result was found.
void TDFeWebService::VerificarRetornoVazio()
{
    if (!RetWS.isEmpty())
        return;
    QString texto = QStringLiteral("Erro ao obter resposta do webservice.");
    if (!RetornoWS.isEmpty())
        texto += QStringLiteral("\r\n") + TrechoDe(RetornoWS);
    throw ECrvDFeException(texto);
}

// Puts the signed XML in DadosMsg. If signing throws, the assignment does not happen and DadosMsg
// keeps its earlier value; the failure is raised again through GerarException with MsgErro on a
// line before the cause.
void TDFeWebService::AssinarXML(const QByteArray& AXML, const QString& docElement, const QString& infElement,
                                const QString& MsgErro, const QString& SignatureNode,
                                const QString& SelectionNamespaces, const QString& IdSignature)
{
    try {
        DadosMsg = FPDFeOwner->SSL().Assinar(AXML, docElement, infElement, SignatureNode, SelectionNamespaces,
                                             IdSignature);
    } catch (const std::exception& e) {
        // The library's own exceptions carry their text as a QString; for others, what() is read
        // as UTF-8.
        const auto* crv = dynamic_cast<const ECrvException*>(&e);
        GerarException(MsgErro + (MsgErro.isEmpty() ? QString() : QStringLiteral("\r\n")) +
                       (crv ? crv->Message() : QString::fromUtf8(e.what())));
    }
}

// An exception from InicializarServico leaves before the finalizer exists, so FinalizarServico is
// not called for it. Failures while building or saving the request do finalize, but pass the
// handlers below and reach the caller unchanged.
bool TDFeWebService::Executar()
{
    FazerLog(QStringLiteral("Inicio ") + ClassName(), false);
    InicializarServico();
    bool resultado = false;
    // Runs FinalizarServico on each way out from here, by return or by exception. As it is called
    // from a destructor, an override must not let an exception escape: that would end the program.
    struct Finalizar {
        TDFeWebService* ws;
        ~Finalizar() { ws->FinalizarServico(); }
    } finalizar{this};

    DefinirDadosMsg();
    DefinirEnvelopeSoap();
    SalvarEnvio();
    // The inner block makes sure that the log and the reply file are written both on success and
    // on failure; the outer one decides what the caller sees. Being inside the outer try, an error
    // while saving the reply is handled there too.
    try {
        try {
            EnviarDados();
            resultado = TratarResposta();
        } catch (...) {
            FazerLog(GerarMsgLog(), true);
            SalvarResposta();
            throw;
        }
        FazerLog(GerarMsgLog(), true);
        SalvarResposta();
    } catch (const ECrvDFeException& e) {
        // If the owner's log marks the error as handled, the caller gets false instead of an
        // exception.
        bool tratado = false;
        FPDFeOwner->FazerLog(QStringLiteral("ERRO: ") + e.Message(), tratado);
        if (!tratado)
            throw;
        resultado = false;
    } catch (const std::exception& e) {
        // Other exceptions are turned into the service's own message, with the original passed
        // along as the cause.
        resultado = false;
        GerarException(GerarMsgErro(e), &e);
    }
    return resultado;
}

// A template because the two option types share these field names; a field added here must exist
// in both.
template <typename O>
static void CopiarOpcoes(const TConfiguracoes& c, O& opcoes)
{
    opcoes.FormatoAlerta = c.Geral().FormatoAlerta();
    opcoes.RetirarAcentos = c.Geral().RetirarAcentos;
    opcoes.RetirarEspacos = c.Geral().RetirarEspacos;
    opcoes.IdentarXML = c.Geral().IdentarXML;
    opcoes.QuebraLinha = c.WebServices().QuebradeLinha;
}

// Besides filling opcoes, this assigns the time-zone setting through TimeZoneProcesso(), outside
// the options object, so the effect is not limited to this one writer.
void TDFeWebService::AjustarOpcoes(TGeradorOpcoes& opcoes)
{
    CopiarOpcoes(*FPConfiguracoes, opcoes);
    TimeZoneProcesso() = FPConfiguracoes->WebServices().TimeZoneConf;
}

void TDFeWebService::AjustarOpcoes(TCrvXmlWriterOptions& opcoes)
{
    CopiarOpcoes(*FPConfiguracoes, opcoes);
}
