/*
 * Keeps one fiscal document as a model beside its XML text, and the list of such documents. A
 * model, filled by the caller or read from XML, is written out by GerarXML; Assinar generates
 * again, signs and may save, Validar checks the result against the schema, and GravarXML stores
 * it. Two texts are shared by these steps: the one last written or read, and the signed one, which
 * is preferred for checking and is empty while nothing is signed. Validar belongs after Assinar,
 * because it settles whether the file written while signing may stay. The list repeats these steps
 * per document and cuts incoming text into documents.
 */
#include "component/CrvNFeNotasFiscais.h"

#include "CaravoRoot.h"
#include "CrvDFeException.h"
#include "CrvDFeReport.h"
#include "CrvDFeUtil.h"
#include "CrvTimeZone.h"
#include "CrvUtil.h"
#include "component/CrvNFe.h"
#include "component/CrvNFeRegrasNegocio.h"
#include "pcnNFe.h"
#include "pcnNFeR.h"
#include "pcnNFeW.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <utility>

namespace {

// A file's bytes, or nothing when it cannot be read.
QByteArray ConteudoDoArquivo(const QString& arquivo)
{
    // A file that cannot be opened and an empty one both give an empty array, so callers must not
    // take empty as proof of content.
    QFile f(CaminhoCaravo(arquivo));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const QString CRLF = QStringLiteral("\r\n");

QString ModeloTexto(const TConfiguracoesNFe& c)
{
    return ModeloDFToPrefixo(c.Geral().ModeloDF());
}

// The content of the first `<tag ...>...</tag>` of a text, or of the attribute `atributo`.
QString Trecho(const QByteArray& xml, const QByteArray& tag)
{
    // The tag matches only in its bare form; with attributes or a prefix the result is empty. For
    // DigestValue the content starts 11 + 2 characters after the match, past the name and its two
    // brackets.
    const qsizetype ini = xml.indexOf("<" + tag + ">");
    if (ini < 0)
        return QString();
    const qsizetype de = ini + tag.size() + 2;
    const qsizetype fim = xml.indexOf("</" + tag + ">", de);
    return fim < 0 ? QString() : QString::fromUtf8(xml.mid(de, fim - de)).trimmed();
}

QString UriDaReferencia(const QByteArray& xml)
{
    // URI has to be the first attribute of Reference. The value is returned as written between the
    // quotes, including a leading "#".
    static const QRegularExpression re(QStringLiteral("<Reference\\s+URI=\"([^\"]*)\""));
    const QRegularExpressionMatch m = re.match(QString::fromUtf8(xml));
    return m.hasMatch() ? m.captured(1) : QString();
}

} // namespace

// ---------------------------------------------------------------- NotaFiscal

NotaFiscal::NotaFiscal(TCrvNFe& AOwner)
    : m_crvNFe(AOwner), m_nfe(std::make_unique<TNFe>()), m_nfeW(std::make_unique<TNFeW>(m_nfe.get())),
      m_nfeR(std::make_unique<TNFeR>(m_nfe.get()))
{
    // The settings are copied into the model once, here; GerarXML does not copy them again, so a
    // later change of environment or emission form does not reach an existing document by itself.
    // The writer and the reader keep a pointer to this model, which therefore has to stay the same
    // object for life.
    const TConfiguracoesNFe& c = Configuracoes();
    TNFe& n = *m_nfe;
    n.Ide.tpNF = tnSaida;
    n.Ide.indPag = ipVista;
    n.Ide.verProc = QStringLiteral("CrvNFe");
    n.Emit.EnderEmit.xPais = QStringLiteral("BRASIL");
    n.Emit.EnderEmit.cPais = 1058;
    n.Emit.EnderEmit.nro = QStringLiteral("SEM NUMERO");
    n.Dest.EnderDest.xPais = QStringLiteral("BRASIL");
    n.Dest.EnderDest.cPais = 1058;
    n.Ide.modelo = c.Geral().ModeloDFCodigo();
    n.infNFe.Versao = VersaoDFToDbl(c.Geral().VersaoDF);
    n.Ide.tpAmb = c.WebServices().Ambiente;
    n.Ide.tpEmis = c.Geral().FormaEmissao;
    // Without a linked report the print type keeps the model's own default.
    if (m_crvNFe.DANFE())
        n.Ide.tpImp = m_crvNFe.DANFE()->TipoDANFE();
}

NotaFiscal::~NotaFiscal() = default;

void NotaFiscal::Assign(const NotaFiscal& Source)
{
    if (&Source == this)
        return;
    // Copies into the existing model instead of replacing it, since the writer and reader point at
    // it. The records of the saved file are not taken over: that file remains the source's to
    // compare or remove.
    m_nfe->Assign(*Source.m_nfe);
    m_xmlAssinado = Source.m_xmlAssinado;
    m_xmlOriginal = Source.m_xmlOriginal;
    m_alertas = Source.m_alertas;
    m_erroValidacao = Source.m_erroValidacao;
    m_erroValidacaoCompleto = Source.m_erroValidacaoCompleto;
    m_erroRegrasdeNegocios = Source.m_erroRegrasdeNegocios;
    m_nomeArq = Source.m_nomeArq;
}

TConfiguracoesNFe& NotaFiscal::Configuracoes()
{
    return m_crvNFe.Configuracoes();
}

void NotaFiscal::SetXMLOriginal(const QByteArray& valor)
{
    // Keeps the two texts in step: an unsigned text clears the signed copy, so a signature of
    // earlier content cannot survive, and XMLAssinado will sign anew.
    m_xmlOriginal = ComDeclaracaoUTF8(valor);
    if (XmlEstaAssinado(m_xmlOriginal))
        m_xmlAssinado = m_xmlOriginal;
    else
        m_xmlAssinado.clear();
}

// Signs on first use, so this getter can regenerate the XML, write a file and throw, just as
// Assinar does.
QByteArray NotaFiscal::XMLAssinado()
{
    if (m_xmlAssinado.isEmpty())
        Assinar();
    return m_xmlAssinado;
}

bool NotaFiscal::Confirmada() const
{
    return TCrvNFe::CstatConfirmada(cStat());
}

bool NotaFiscal::Processada() const
{
    return TCrvNFe::CstatProcessado(cStat());
}

bool NotaFiscal::Cancelada() const
{
    return TCrvNFe::CstatCancelada(cStat());
}

int NotaFiscal::cStat() const
{
    // The status is read from the protocol inside the model, so the three tests above are only as
    // recent as the protocol last stored there.
    return m_nfe->procNFe.cStat;
}

QString NotaFiscal::Msg() const
{
    return m_nfe->procNFe.xMotivo;
}

QString NotaFiscal::NumID() const
{
    return SomenteDigitos(m_nfe->infNFe.ID);
}

QByteArray NotaFiscal::GerarXML()
{
    // Kept because writing may change the ID, and the file name is derived from it further down.
    const QString idAnterior = m_nfe->infNFe.ID;
    TConfiguracoesNFe& c = Configuracoes();
    TNFeW& w = *m_nfeW;
    w.Gerador.Opcoes.FormatoAlerta = c.Geral().FormatoAlerta();
    w.Gerador.Opcoes.RetirarAcentos = c.Geral().RetirarAcentos;
    w.Gerador.Opcoes.RetirarEspacos = c.Geral().RetirarEspacos;
    w.Gerador.Opcoes.IdentarXML = c.Geral().IdentarXML;
    w.Gerador.Opcoes.QuebraLinha = c.WebServices().QuebradeLinha;
    w.Opcoes.NormatizarMunicipios = c.Arquivos().NormatizarMunicipios;
    w.Opcoes.PathArquivoMunicipios = c.Arquivos().PathArquivoMunicipios;
    w.Opcoes.CamposFatObrigatorios = c.Geral().CamposFatObrigatorios;
    w.Opcoes.ForcarGerarTagRejeicao938 = c.Geral().ForcarGerarTagRejeicao938;
    w.Opcoes.ForcarGerarTagRejeicao906 = c.Geral().ForcarGerarTagRejeicao906;
    w.Opcoes.GerarTXTSimultaneamente = false;
    w.IdCSRT = c.RespTec().IdCSRT;
    w.CSRT = c.RespTec().CSRT;
    // Assigned through a returned reference, not to this writer, so the value outlasts the call.
    TimeZoneProcesso() = c.WebServices().TimeZoneConf;

    // The writer is reused for the life of the document; without this, alerts of an earlier
    // generation would show up again.
    w.Gerador.ListaDeAlertas.clear();
    w.GerarXml();
    SetXMLOriginal(w.Gerador.ArquivoFormatoXML);

    // A name already given follows a changed ID but keeps its folder: "/notas/x.xml" becomes
    // "/notas/" plus the new digits and "-nfe.xml". For a bare "x.xml" the path is ".", which is
    // dropped so the name stays bare.
    if (!m_nomeArq.isEmpty() && m_nfe->infNFe.ID != idAnterior) {
        const QString pasta = QFileInfo(m_nomeArq).path();
        m_nomeArq = (pasta.isEmpty() || pasta == QLatin1String(".") ? QString() : pasta + QLatin1Char('/')) +
                    CalcularNomeArquivo();
    }
    m_alertas = w.Gerador.ListaDeAlertas.join(CRLF);
    return m_xmlOriginal;
}

void NotaFiscal::Assinar()
{
    TDFeSSL& ssl = m_crvNFe.SSL();
    // The certificate is compared with the issuer only when AntesDeAssinar is unset, and before
    // anything is generated, so an exception here leaves both texts as they were.
    if (!ssl.AntesDeAssinar)
        ssl.ValidarCNPJCertificado(m_nfe->Emit.CNPJCPF);

    // Signing starts from the model, not from the stored text: whatever was loaded or generated
    // before is replaced by a fresh generation.
    const QByteArray assinado = ssl.Assinar(ComDeclaracaoUTF8(GerarXML()), QStringLiteral("NFe"), QStringLiteral("infNFe"));
    m_xmlOriginal = assinado;
    m_xmlAssinado = assinado;

    // The signature must be in the model before the next block: the QR code is built from the
    // signed document, and the writer takes the signature from here when it writes the text again.
    TSignature& sig = m_nfe->signature;
    sig.URI = UriDaReferencia(assinado);
    sig.DigestValue = Trecho(assinado, "DigestValue");
    sig.SignatureValue = Trecho(assinado, "SignatureValue");
    sig.X509Certificate = Trecho(assinado, "X509Certificate");

    // Model 65 needs its supplement after signing, as the QR code depends on the signature. A 4.00
    // document gets the QR code and the consultation address, a 3.10 one only the QR code.
    if (m_nfe->Ide.modelo == 65) {
        m_nfe->infNFeSupl.qrCode = m_crvNFe.GetURLQRCode(*m_nfe);
        if (m_nfe->infNFe.Versao >= 4.0)
            m_nfe->infNFeSupl.urlChave =
                m_crvNFe.GetURLConsultaNFCe(m_nfe->Ide.cUF, m_nfe->Ide.tpAmb, m_nfe->infNFe.Versao);
        // The writer puts the signature back from the model, with infNFeSupl outside infNFe: only
        // that end of the text it wrote before signing is written again (the signed part is the
        // same model, written the same), or the whole where it cannot be
        if (m_nfeW->RefazerFimDaNFe()) {
            SetXMLOriginal(m_nfeW->Gerador.ArquivoFormatoXML);
            m_alertas = m_nfeW->Gerador.ListaDeAlertas.join(CRLF);
        } else
            GerarXML();
        // Both texts now include the supplement, so validation and saving work on the same bytes.
        m_xmlAssinado = m_xmlOriginal;
    }

    const TConfiguracoesNFe& c = Configuracoes();
    // Forgets the file of an earlier signing, so that a failing Validar can remove only what this
    // signing wrote. If Gravar returns false the name stays empty and signing still completes.
    m_arquivoNaoValidado.clear();
    if (c.Arquivos().Salvar && !c.Arquivos().SalvarApenasNFeProcessadas) {
        const QString arquivo = m_nomeArq.isEmpty() ? CalcularNomeArquivoCompleto() : m_nomeArq;
        if (m_crvNFe.Gravar(arquivo, m_xmlAssinado)) {
            m_arquivoNaoValidado = arquivo;
            LembrarGravado(arquivo, m_xmlAssinado);
        }
    }
}

void NotaFiscal::Validar()
{
    const QByteArray xml = m_xmlAssinado.isEmpty() ? m_xmlOriginal : m_xmlAssinado;
    bool ok = false;
    const TpcnVersaoDF versao = DblToVersaoDF(ok, m_nfe->infNFe.Versao);
    const TpcnModeloDF modelo = m_nfe->Ide.modelo == 65 ? moNFCe : moNFe;
    // A version that cannot be converted counts as 4.00 when choosing between the authorization
    // and the reception schema; the schema name itself still uses the model's number.
    const bool autorizacao = TCrvNFe::EhAutorizacao(ok ? versao : ve400, modelo, m_nfe->Ide.cUF);

    QString erro;
    const QString nfe = InserirNamespace(QString::fromUtf8(xml), QStringLiteral("NFe"), m_crvNFe.GetNameSpaceURI());
    bool valido = false;
    if (nfe.isEmpty())
        erro = QStringLiteral("NFe não encontrada no XML");
    else {
        const QString schema =
            m_crvNFe.GerarNomeArqSchema(autorizacao ? LayNfeAutorizacao : LayNfeRecepcao, m_nfe->infNFe.Versao);
        valido = m_crvNFe.SSL().Validar(nfe.toUtf8(), schema, erro);
    }
    // Takes the name and clears it in one step, whatever the outcome. Once a validation has
    // passed, the file is no longer provisional, and a later failing Validar will not delete it.
    const QString gravado = std::exchange(m_arquivoNaoValidado, QString());
    if (valido)
        return;
    // a document that fails its schema is never issued: no file of it stays behind
    if (!gravado.isEmpty())
        QFile::remove(gravado);
    // Both messages are stored in every failure; the setting only picks which one is thrown. The
    // short one carries the document number and the generation alerts, the complete one adds the
    // schema error.
    m_erroValidacao = QStringLiteral("Falha na validação dos dados da nota: ") + QString::number(m_nfe->Ide.nNF) +
                      CRLF + m_alertas;
    m_erroValidacaoCompleto = m_erroValidacao + CRLF + erro;
    throw ECrvNFeException(Configuracoes().Geral().ExibirErroSchema ? m_erroValidacaoCompleto : m_erroValidacao);
}

bool NotaFiscal::VerificarAssinatura()
{
    // Unlike Validar this reports failure by its result and does not throw for an invalid
    // signature. The message is written only on failure, so read it after a false.
    const QByteArray xml = m_xmlAssinado.isEmpty() ? m_xmlOriginal : m_xmlAssinado;
    QString erro;
    const QString nfe = InserirNamespace(QString::fromUtf8(xml), QStringLiteral("NFe"), m_crvNFe.GetNameSpaceURI());
    bool valido = false;
    if (nfe.isEmpty())
        erro = QStringLiteral("NFe não encontrada no XML");
    else
        valido = m_crvNFe.SSL().VerificarAssinatura(nfe.toUtf8(), erro, QStringLiteral("infNFe"));
    if (!valido)
        m_erroValidacao = QStringLiteral("Falha na validação da assinatura da nota: ") +
                          QString::number(m_nfe->Ide.nNF) + CRLF + erro;
    return valido;
}

bool NotaFiscal::ValidarRegrasdeNegocios()
{
    // the rules read the document that goes out (signed, or as written), not the model it came from
    const QByteArray xml = m_xmlAssinado.isEmpty() ? m_xmlOriginal : m_xmlAssinado;
    // With no text generated or loaded yet, the model is the only thing the rules can be applied
    // to.
    if (xml.isEmpty()) {
        m_erroRegrasdeNegocios = ValidarRegrasdeNegociosNFe(*m_nfe, Configuracoes());
        return m_erroRegrasdeNegocios.isEmpty();
    }
    // The text is read into a temporary model, leaving the caller's document untouched by the
    // check.
    TNFe lida;
    TNFeR leitor(&lida);
    leitor.Leitor.Arquivo = xml;
    if (!leitor.LerXml()) {
        m_erroRegrasdeNegocios = QStringLiteral("O XML da nota %1 não pôde ser lido para conferir as regras.").arg(m_nfe->Ide.nNF);
        return false;
    }
    m_erroRegrasdeNegocios = ValidarRegrasdeNegociosNFe(lida, Configuracoes());
    return m_erroRegrasdeNegocios.isEmpty();
}

bool NotaFiscal::LerXML(const QByteArray& AXML)
{
    m_arquivoNaoValidado.clear(); // a document read in is not this object's file to remove
    // The texts are replaced before the reader fills the model, so a failed read still leaves the
    // new text stored.
    SetXMLOriginal(AXML);
    // The reader parses the text itself (entities, encoding and namespace included).
    m_nfeR->Leitor.Arquivo = m_xmlOriginal;
    return m_nfeR->LerXml();
}

QString NotaFiscal::CalcularNomeArquivo() const
{
    const QString id = NumID();
    // The name consists of the ID's digits; without an ID, different documents would all end up as
    // "-nfe.xml".
    if (id.isEmpty())
        throw ECrvNFeException(QStringLiteral("ID Inválido. Impossível Salvar XML"));
    return id + QStringLiteral("-nfe.xml");
}

QString NotaFiscal::CalcularPathArquivo() const
{
    TConfiguracoesNFe& c = m_crvNFe.Configuracoes();
    // Decides which date the folder is computed from. A document issued on 31 January and saved on
    // 1 February uses 31 January with EmissaoPathNFe on, and 1 February with it off.
    const QDateTime data = c.Arquivos().EmissaoPathNFe ? DeTDateTime(m_nfe->Ide.dEmi.Valor) : QDateTime::currentDateTime();
    QString pasta = c.Arquivos().GetPathNFe(data, m_nfe->Emit.CNPJCPF, m_nfe->Emit.IE, m_nfe->Ide.modelo);
    if (!pasta.endsWith(QLatin1Char('/')))
        pasta += QLatin1Char('/');
    return pasta;
}

QString NotaFiscal::CalcularNomeArquivoCompleto(const QString& NomeArquivo, const QString& PathArquivo)
{
    const QString nome = NomeArquivo.isEmpty() ? CalcularNomeArquivo() : NomeArquivo;
    // A name that already has a separator is taken as a full path, and PathArquivo is ignored.
    if (nome.contains(QLatin1Char('/')) || nome.contains(QLatin1Char('\\')))
        return nome;
    // A blank folder means the one from the settings. With no name and "/notas", the result is
    // "/notas/" plus the digits and "-nfe.xml"; the separator is added only when it is lacking.
    QString pasta = PathArquivo.trimmed();
    if (pasta.isEmpty())
        pasta = CalcularPathArquivo();
    else if (!pasta.endsWith(QLatin1Char('/')) && !pasta.endsWith(QLatin1Char('\\')))
        pasta += QLatin1Char('/');
    return pasta + nome;
}

bool NotaFiscal::GravarXML(const QString& NomeArquivo, const QString& PathArquivo)
{
    // Existing text is saved as it stands; changes made to the model since then reach the file
    // only after another GerarXML or Assinar.
    if (m_xmlOriginal.isEmpty())
        GerarXML();
    m_nomeArq = CalcularNomeArquivoCompleto(NomeArquivo, PathArquivo);
    // the signed document is saved as it is signed; saving it again right after, unchanged and
    // still in place, would only write the same bytes twice
    if (!m_arquivoGravado.isEmpty() && m_nomeArq == m_arquivoGravado && m_xmlOriginal == m_conteudoGravado &&
        !m_noDiscoGravado.isEmpty() && ConteudoDoArquivo(m_nomeArq) == m_noDiscoGravado)
        return true;
    if (!m_crvNFe.Gravar(m_nomeArq, m_xmlOriginal))
        return false;
    LembrarGravado(m_nomeArq, m_xmlOriginal);
    return true;
}

void NotaFiscal::LembrarGravado(const QString& arquivo, const QByteArray& conteudo)
{
    // Both the bytes handed to Gravar and the bytes read back are kept. The first reveal a changed
    // document, the second a file altered or removed by others, even if Gravar stores something
    // different from what it was given. A failed read back leaves the last one empty, which makes
    // GravarXML write again.
    m_arquivoGravado = arquivo;
    m_conteudoGravado = conteudo;
    m_noDiscoGravado = ConteudoDoArquivo(arquivo);
}

bool NotaFiscal::GravarStream(QIODevice& AStream)
{
    if (m_xmlOriginal.isEmpty())
        GerarXML();
    SubstituirConteudo(AStream, m_xmlOriginal);
    return true;
}

void NotaFiscal::ExigirDANFE() const
{
    // Has to run before each use of DANFE(), which may be null. The message is completed with the
    // prefix of the model in the settings, not that of this document.
    if (!m_crvNFe.DANFE())
        throw ECrvNFeException(QStringLiteral("Componente DA") + ModeloTexto(m_crvNFe.Configuracoes()) +
                               QStringLiteral(" não associado."));
}

void NotaFiscal::Imprimir()
{
    ExigirDANFE();
    m_crvNFe.DANFE()->ImprimirDANFE(m_nfe.get());
}

void NotaFiscal::ImprimirPDF()
{
    ExigirDANFE();
    m_crvNFe.DANFE()->ImprimirDANFEPDF(m_nfe.get());
}

bool NotaFiscal::ImprimirPDF(QIODevice& AStream)
{
    // The report is required before the stream is emptied, so a missing one leaves the caller's
    // stream intact. Failure shows as an exception; the result is always true.
    ExigirDANFE();
    SubstituirConteudo(AStream, QByteArray());
    m_crvNFe.DANFE()->ImprimirDANFEPDF(&AStream, m_nfe.get());
    return true;
}

void NotaFiscal::EnviarEmail(const QString& sPara, const QString& sAssunto, const QStringList& sMensagem,
                             bool EnviaPDF, const QStringList& sCC, const QStringList& Anexos,
                             const QStringList& sReplyTo)
{
    if (!m_crvNFe.MAIL())
        throw ECrvNFeException(QStringLiteral("Componente CrvMail não associado"));
    QStringList anexos = Anexos;
    // The buffer lives on this stack frame and is passed by pointer, so it is valid only until the
    // send returns.
    QBuffer xml;
    GravarStream(xml);
    // Without a linked report the message goes out with the XML alone. The PDF's path is state of
    // the report, so it has to be read after this document is printed and before another one is.
    if (EnviaPDF && m_crvNFe.DANFE()) {
        m_crvNFe.DANFE()->ImprimirDANFEPDF(m_nfe.get());
        anexos << m_crvNFe.DANFE()->ArquivoPDF();
    }
    m_crvNFe.EnviarEmail(sPara, sAssunto, sMensagem, sCC, anexos, &xml, NumID() + QStringLiteral("-nfe.xml"),
                         sReplyTo);
}

// ---------------------------------------------------------------- TNotasFiscais

TNotasFiscais::TNotasFiscais(TCrvDFe* AOwner) : m_crvNFe(dynamic_cast<TCrvNFe*>(AOwner))
{
    // The cast gives null for a null owner as well as for another component type. Refusing both
    // here lets the other methods use m_crvNFe unchecked.
    if (!m_crvNFe)
        throw ECrvNFeException(QStringLiteral("AOwner deve ser do tipo TCrvNFe"));
}

NotaFiscal& TNotasFiscais::Add()
{
    // The entry takes its defaults from the settings in force now, so set model, version and
    // environment before adding.
    return m_itens.Append(std::make_unique<NotaFiscal>(*m_crvNFe));
}

NotaFiscal& TNotasFiscais::Insert(int Index)
{
    return m_itens.Insert(Index, std::make_unique<NotaFiscal>(*m_crvNFe));
}

void TNotasFiscais::GerarNFe()
{
    for (NotaFiscal& n : m_itens)
        n.GerarXML();
}

void TNotasFiscais::Assinar()
{
    // An exception stops the loop: documents before the failing one stay signed, and possibly
    // saved, while those after it are untouched.
    for (NotaFiscal& n : m_itens)
        n.Assinar();
}

void TNotasFiscais::Validar()
{
    // Ends at the first invalid document. If the second of three fails, the third is not checked,
    // and its file from signing is still provisional.
    for (NotaFiscal& n : m_itens)
        n.Validar();
}

bool TNotasFiscais::VerificarAssinatura(QString& Erros)
{
    Erros.clear();
    // An empty list counts as a failure here, whereas ValidarRegrasdeNegocios returns true for it.
    if (Count() == 0) {
        Erros = QStringLiteral("Nenhuma ") + ModeloTexto(m_crvNFe->Configuracoes()) + QStringLiteral(" carregada");
        return false;
    }
    bool ok = true;
    // Goes on after a failure so that Erros gathers the messages of all the documents that fail.
    for (NotaFiscal& n : m_itens)
        if (!n.VerificarAssinatura()) {
            Erros += n.ErroValidacao() + CRLF;
            ok = false;
        }
    return ok;
}

bool TNotasFiscais::ValidarRegrasdeNegocios(QString& Erros)
{
    Erros.clear();
    bool ok = true;
    for (NotaFiscal& n : m_itens)
        if (!n.ValidarRegrasdeNegocios()) {
            // A message already contained in the text is not repeated, but its document still
            // fails the whole. Two documents with the same error give one entry and false.
            if (!Erros.contains(n.ErroRegrasdeNegocios()))
                Erros += n.ErroRegrasdeNegocios() + CRLF;
            ok = false;
        }
    return ok;
}

TCrvDFeDANFeReport& TNotasFiscais::Report() const
{
    if (!m_crvNFe->DANFE())
        throw ECrvNFeException(QStringLiteral("Componente DANFE não associado."));
    return *m_crvNFe->DANFE();
}

void TNotasFiscais::Imprimir()
{
    // A null document means none in particular is chosen, in contrast to NotaFiscal::Imprimir,
    // which passes its own model.
    Report().ImprimirDANFE(nullptr);
}

void TNotasFiscais::ImprimirCancelado()
{
    Report().ImprimirDANFECancelado(nullptr);
}

void TNotasFiscais::ImprimirResumido()
{
    Report().ImprimirDANFEResumido(nullptr);
}

void TNotasFiscais::ImprimirPDF()
{
    // The cast gives the null pointer a type, so that the overload taking a document is selected.
    Report().ImprimirDANFEPDF(static_cast<TNFe*>(nullptr));
}

bool TNotasFiscais::ImprimirPDF(QIODevice& AStream)
{
    // Obtained before the stream is emptied, so that a missing report does not cost the caller its
    // content.
    TCrvDFeDANFeReport& r = Report();
    SubstituirConteudo(AStream, QByteArray());
    r.ImprimirDANFEPDF(&AStream, nullptr);
    return true;
}

void TNotasFiscais::ImprimirResumidoPDF()
{
    Report().ImprimirDANFEResumidoPDF(static_cast<TNFe*>(nullptr));
}

bool TNotasFiscais::ImprimirResumidoPDF(QIODevice& AStream)
{
    TCrvDFeDANFeReport& r = Report();
    SubstituirConteudo(AStream, QByteArray());
    r.ImprimirDANFEResumidoPDF(&AStream, nullptr);
    return true;
}

namespace {

// The text as UTF-8 without BOM and without its declaration.
QByteArray SemDeclaracaoNemBOM(QByteArray t)
{
    if (t.startsWith("\xEF\xBB\xBF"))
        t.remove(0, 3);
    const qsizetype ini = t.indexOf("<?xml");
    const qsizetype fim = ini >= 0 ? t.indexOf("?>", ini) : -1;
    // Without a complete declaration there is no encoding to honour, and the bytes are returned as
    // they are, less the BOM.
    if (ini < 0 || fim < 0)
        return t;
    // Lower case makes "UTF-8" and "utf-8" compare equal. "ISO-8859-1" becomes "iso-8859-1",
    // differs from it, and leads to the conversion below; an encoding the decoder does not know
    // leaves the bytes unchanged.
    const QByteArray declaracao = t.mid(ini, fim + 2 - ini).toLower();
    t.remove(ini, fim + 2 - ini);
    static const QRegularExpression enc(QStringLiteral("encoding\\s*=\\s*[\"']([^\"']+)[\"']"));
    const QRegularExpressionMatch m = enc.match(QString::fromLatin1(declaracao));
    if (m.hasMatch() && m.captured(1) != QLatin1String("utf-8")) {
        // Another declared encoding: read it as such (Latin-1 family), keep UTF-8 from here on.
        QStringDecoder dec(m.captured(1).toLatin1().constData());
        if (dec.isValid())
            return QString(dec(t)).toUtf8();
    }
    return t;
}

// Name of the first element that opens in `t`.
QByteArray PrimeiroElemento(const QByteArray& t)
{
    qsizetype i = 0;
    while ((i = t.indexOf('<', i)) >= 0) {
        // Declarations, comments and closing tags are stepped over. The name ends at a blank, a
        // slash or ">", so "<nfeProc versao=..." gives "nfeProc"; a namespace prefix would stay
        // part of it.
        if (t.mid(i, 2) == "<?" || t.mid(i, 2) == "<!" || t.mid(i, 2) == "</") {
            ++i;
            continue;
        }
        qsizetype f = i + 1;
        while (f < t.size() && !QByteArrayView(" \t\r\n/>").contains(t.at(f)))
            ++f;
        return t.mid(i + 1, f - i - 1);
    }
    return QByteArray();
}

} // namespace

bool TNotasFiscais::LoadFromString(const QByteArray& AXMLString, bool AGerarNFe)
{
    QByteArray resto = SemDeclaracaoNemBOM(AXMLString).trimmed();
    // What remains after the last "</NFe>" and its wrapper is ignored.
    while (resto.contains("</NFe>")) {
        // A document ends where the element that opened it closes, so an NFe followed by an
        // nfeProc gives two documents.
        const QByteArray raiz = PrimeiroElemento(resto);
        qsizetype fim = -1;
        for (const QByteArray& tag : {QByteArray("nfeProc"), QByteArray("procNFe"), QByteArray("NFe")})
            if (raiz == tag) {
                const qsizetype p = resto.indexOf("</" + tag + ">");
                // The 3 counts "</" and ">": for NFe the cut falls 3 + 3 = 6 characters after the
                // start of "</NFe>".
                if (p >= 0)
                    fim = p + tag.size() + 3;
            }
        // For another root, or one that is not closed, the cut is at the first closing tag found
        // in this order. With enviNFe around two NFe, the first piece keeps the opening enviNFe
        // and the second starts at its own NFe. The loop condition guarantees that "</NFe>" is
        // found, so each pass shortens the text and the loop ends.
        if (fim < 0)
            for (const QByteArray& tag : {QByteArray("nfeProc"), QByteArray("procNFe"), QByteArray("NFe")}) {
                const qsizetype p = resto.indexOf("</" + tag + ">");
                if (p >= 0) {
                    fim = p + tag.size() + 3;
                    break;
                }
            }
        const QByteArray documento = resto.left(fim);
        resto = resto.mid(fim).trimmed();

        NotaFiscal& n = Add();
        try {
            n.LerXML(documento);
            if (AGerarNFe)
                n.GerarXML();
        } catch (...) {
            // An unreadable document leaves no half-filled entry behind.
            m_itens.Delete(Count() - 1);
            throw;
        }
    }
    // Counts the whole list, including documents that were there before this call.
    return Count() > 0;
}

bool TNotasFiscais::LoadFromFile(const QString& CaminhoArquivo, bool AGerarNFe)
{
    QFile f(CaminhoArquivo);
    if (!f.open(QIODevice::ReadOnly))
        throw ECrvNFeException(QStringLiteral("Não foi possível abrir o arquivo \"%1\"").arg(CaminhoArquivo));
    QByteArray texto = f.readAll();
    if (!texto.contains("<?xml"))
        texto.prepend("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    // Only entries added by this load get the file name, and all documents of one file get the
    // same. It is set after loading, so a regeneration during the load finds no name to adjust.
    const int antes = Count();
    const bool ok = LoadFromString(texto, AGerarNFe);
    if (ok)
        for (int i = antes; i < Count(); ++i)
            Items(i).SetNomeArq(CaminhoArquivo);
    return ok;
}

bool TNotasFiscais::LoadFromStream(QIODevice& AStream, bool AGerarNFe)
{
    // Reads from the beginning whatever the current position; the device must already be open for
    // reading.
    AStream.seek(0);
    return LoadFromString(AStream.readAll(), AGerarNFe);
}

bool TNotasFiscais::GravarXML(const QString& APathNomeArquivo)
{
    QString nome;
    QString pasta;
    if (!APathNomeArquivo.isEmpty()) {
        const QFileInfo info(APathNomeArquivo);
        nome = info.fileName();
        // "/notas/" gives an empty name and the folder "/notas", so each document gets its own
        // name there. "x.xml" has no separator, so the folder stays empty and comes from the
        // settings.
        if (APathNomeArquivo.contains(QLatin1Char('/')) || APathNomeArquivo.contains(QLatin1Char('\\')))
            pasta = info.path();
    }
    bool ok = true;
    for (NotaFiscal& n : m_itens) {
        // Stops at the first document that cannot be saved; those already written remain. An empty
        // list gives true.
        if (!ok)
            break;
        ok = n.GravarXML(nome, pasta);
    }
    return ok;
}
