/*
 * Gives the NF-e services their common steps around a SOAP call: finding the address, naming
 * service and action, cutting the result out of the reply and refusing replies that are not the
 * expected message. InicializarServico saves the TLS type and SOAP header that FinalizarServico
 * puts back, so the two must stay paired. A reply goes through LerResultado first, which fills
 * RetWS, and then through ConferirResposta, which checks what the caller parsed from it. The last
 * class reuses this flow to send XML prepared by the caller, taking address, action and version
 * from its own inputs.
 */
#include "webservices/CrvNFeWebServices.h"
#include "TrechoTexto.h"

#include <QRegularExpression>

#include "CrvDFeUtil.h"
#include "messages/pcnLeituraNo.h"
#include "pcnProcNFe.h"

TNFeWebService::TNFeWebService(TCrvNFe* AOwner) : TDFeWebService(AOwner), FPNFe(AOwner)
{
    // Without an owner the settings pointer stays null, and methods such as Layout400 dereference
    // it unchecked, so a service needs an owner before it is run.
    FPConfiguracoesNFe = AOwner ? &AOwner->Configuracoes() : nullptr;
    FPLayout = LayNfeStatusServico;
}

void TNFeWebService::Clear()
{
    TDFeWebService::Clear();
    FPStatus = stIdle;
    if (FPNFe && FPNFe->SSLPtr())
        FPNFe->SSL().UseCertificateHTTP = true;
}

TpcnModeloDF TNFeWebService::ObterModeloDaChave(const QString& AChave) const
{
    const QString chave = AChave.trimmed();
    if (!chave.isEmpty()) {
        bool ok = false;
        const TpcnModeloDF modelo = StrToModeloDF(ok, ExtrairModeloChaveAcesso(chave));
        // An empty key or a model code that does not convert falls through to the configured
        // model.
        if (ok)
            return modelo;
    }
    return FPConfiguracoesNFe->Geral().ModeloDF();
}

bool TNFeWebService::Layout400() const
{
    return FPConfiguracoesNFe->Geral().VersaoDF == ve400;
}

void TNFeWebService::ResolverURL(const QString& modelo, const QString& secao, TpcnTipoAmbiente ambiente,
                                 TpcnVersaoDF versaoDF)
{
    VersaoServico.clear();
    URL.clear();
    double versao = VersaoDFToDbl(versaoDF);
    QString servico, acao;
    // The version is formatted only after this call, since the look-up may settle on another
    // layout than the one it starts from.
    FPNFe->LerServicoDeParams(modelo, secao, ambiente, LayOutToServico(FPLayout), versao, URL, servico, acao);
    Servico = servico;
    SoapAction = acao;
    VersaoServico = FormatarVersaoDFe(versao);
}

void TNFeWebService::RespostaIlegivel() const
{
    throw ECrvDFeException(QStringLiteral("Erro ao obter resposta do webservice.\r\n") + TrechoDe(RetornoWS));
}

namespace {

// The qualified name of the first element of a text (a declaration or a comment is no element).
QString RaizDe(const QByteArray& xml)
{
    // The name must start with a letter or underscore, so "<?xml" and "<!--" do not match, while
    // "<ns:retConsStatServ versao=" gives "ns:retConsStatServ".
    static const QRegularExpression elemento(QStringLiteral("<([A-Za-z_][\\w.:-]*)"));
    return elemento.match(QString::fromUtf8(xml)).captured(1);
}

} // namespace

void TNFeWebService::RespostaIlegivel(const QStringList& raizes) const
{
    const QString raiz = RaizDe(RetWS);
    // Drops the namespace prefix: "ns:ret" becomes "ret". Without a colon, indexOf gives -1 and
    // mid(0) keeps the whole name.
    const QString local = raiz.mid(raiz.indexOf(QLatin1Char(':')) + 1);
    if (!raiz.isEmpty() && !raizes.contains(local, Qt::CaseInsensitive))
        throw ECrvDFeException(QStringLiteral("Erro ao obter resposta do webservice: elemento \"%1\" inesperado.\r\n%2")
                                   .arg(raiz, TrechoDe(RetWS)));
    // Reached when the root name is accepted or no root was found; the latter ends in the general
    // error below.
    const QString ns = NamespaceDaRaiz(RetWS);
    if (!raiz.isEmpty() && ns != QLatin1String(NAME_SPACE_NFE))
        throw ECrvDFeException(QStringLiteral("Erro ao obter resposta do webservice: elemento \"%1\" de outro namespace (\"%2\").\r\n%3")
                                   .arg(raiz, TrechoDe(ns, 100), TrechoDe(RetWS)));
    RespostaIlegivel();
}

void TNFeWebService::VerificarRespostaComStatus(const QStringList& raizes, int cStat) const
{
    const QString raiz = RaizDe(RetWS);
    const QString local = raiz.mid(raiz.indexOf(QLatin1Char(':')) + 1);
    const bool esperada = raizes.contains(local, Qt::CaseInsensitive);
    // A status of zero or less counts as missing, even under the right root element.
    if (esperada && cStat > 0)
        return;
    const QString trecho = TrechoDe(RetWS);
    throw ECrvDFeException(QStringLiteral("Erro ao obter resposta do webservice: elemento \"%1\" %2.\r\n%3")
                               .arg(raiz, esperada ? QStringLiteral("sem status") : QStringLiteral("inesperado"), trecho));
}

void TNFeWebService::ConferirResposta(bool lida, const QStringList& raizes, int cStat)
{
    // The exception text already carries its excerpt of RetWS, so clearing the result here loses
    // nothing from the error, and the rethrow keeps its type.
    try {
        if (!lida)
            RespostaIlegivel(raizes);
        VerificarRespostaComStatus(raizes, cStat);
    } catch (...) {
        // a reply that holds no result leaves no result file (the exchange as received is kept)
        RetWS.clear();
        throw;
    }
}

QString TNFeWebService::SecaoDaUF(int cUF) const
{
    // In either contingency mode the state is ignored, because one authorizer answers for it.
    switch (FPConfiguracoesNFe->Geral().FormaEmissao) {
    case teSVCAN:
        return QStringLiteral("SVC-AN");
    case teSVCRS:
        return QStringLiteral("SVC-RS");
    default:
        return CodigoUFToUF(cUF);
    }
}

void TNFeWebService::InicializarServico()
{
    TDFeWebService::InicializarServico();
    FOldSSLType = FPNFe->SSL().SSLType;
    // Saved before the header is cleared below. Starting again without RestaurarTransporte in
    // between would, in layout 4.00, save the emptied header as the original.
    FOldHeaderElement = HeaderElement;
    if (Layout400())
        HeaderElement.clear();  // layout 4.00 requests carry no SOAP header
    FPNFe->SetStatus(FPStatus);
}

void TNFeWebService::RestaurarTransporte()
{
    FPNFe->SSL().SSLType = FOldSSLType;
    HeaderElement = FOldHeaderElement;
}

void TNFeWebService::FinalizarServico()
{
    RestaurarTransporte();
    FPNFe->SetStatus(stIdle);
}

void TNFeWebService::DefinirURL()
{
    double versao = 0;
    VersaoServico.clear();
    URL.clear();
    Servico.clear();
    SoapAction.clear();
    FPNFe->LerServicoDeParams(FPLayout, versao, URL, Servico, SoapAction);
    VersaoServico = FormatarVersaoDFe(versao);
}

QString TNFeWebService::GerarVersaoDadosSoap()
{
    // Covers a version that the address look-up left unset; the value found is kept for later use.
    if (VersaoServico.isEmpty())
        VersaoServico = FPNFe->LerVersaoDeParams(FPLayout);
    return QStringLiteral("<versaoDados>") + VersaoServico + QStringLiteral("</versaoDados>");
}

void TNFeWebService::DefinirServicoEActionNFe(const QString& servico4, const QString& acao4,
                                              const QString& servicoAntigo)
{
    DefinirServicoEActionNFe(servico4, acao4, servicoAntigo, Layout400());
}

void TNFeWebService::DefinirServicoEActionNFe(const QString& servico4, const QString& acao4,
                                              const QString& servicoAntigo, bool layout400)
{
    const QString w = GerarUrlWsdl();
    if (layout400) {
        if (Servico.isEmpty())
            Servico = w + servico4;
        // Servico must be settled first because the action is built on it: W + "NFeStatusServico4"
        // gives an action ending in "NFeStatusServico4/nfeStatusServicoNF".
        if (SoapAction.isEmpty())
            SoapAction = Servico + QLatin1Char('/') + acao4;
    } else {
        Servico = w + servicoAntigo;
        if (SoapAction.isEmpty())
            SoapAction = Servico;
    }
}

void TNFeWebService::LerResultado(const QStringList& nomes, qsizetype maximo)
{
    // Checked before any extraction, so an oversized reply is never searched; the excerpt is taken
    // before the text is cleared because the error needs it.
    if (RetornoWS.size() > maximo) {
        // refused by its start; nothing of it is kept
        const QString trecho = TrechoDe(RetornoWS);
        RetornoWS.clear();
        RetWS.clear();
        throw ECrvDFeException(RespostaMaiorQueOLimite() + QStringLiteral("\r\n") + trecho);
    }
    // Order matters: the first name that yields text wins and later ones are not tried.
    for (const QString& nome : nomes) {
        SepararResultado(nome);
        if (!RetWS.isEmpty())
            break;
    }
    VerificarRetornoVazio();
}

// ---- TNFeEnvioWebService -------------------------------------------------------------------

TNFeEnvioWebService::TNFeEnvioWebService(TCrvNFe* AOwner) : TNFeWebService(AOwner)
{
    FPStatus = stEnvioWebService;
}

void TNFeEnvioWebService::Clear()
{
    TNFeWebService::Clear();
    // The base Clear has just set stIdle, so this service's status is put back.
    FPStatus = stEnvioWebService;
    FVersao.clear();
}

void TNFeEnvioWebService::DefinirServicoEAction()
{
    SoapAction = SoapActionEnvio;
    Servico = SoapAction;
}

void TNFeEnvioWebService::DefinirDadosMsg()
{
    // Takes the first versao attribute in the text, in either kind of quotes: versao="4.00" gives
    // 4.00. With no match the version is empty and the XML is still sent as it is.
    static const QRegularExpression versao(QStringLiteral("versao\\s*=\\s*[\"']([^\"']*)[\"']"));
    const auto m = versao.match(QString::fromUtf8(XMLEnvio));
    FVersao = m.hasMatch() ? m.captured(1) : QString();
    DadosMsg = XMLEnvio;
}

QString TNFeEnvioWebService::GerarVersaoDadosSoap()
{
    // Uses the version found in the XML instead of the table's, so DefinirDadosMsg must have run
    // first.
    return QStringLiteral("<versaoDados>") + FVersao + QStringLiteral("</versaoDados>");
}

bool TNFeEnvioWebService::TratarResposta()
{
    LerResultado({QStringLiteral("soap:Body")});
    // The body is not interpreted: once LerResultado accepts it as neither too long nor empty, the
    // call succeeds, and judging the content is left to the caller.
    return true;
}

QString TNFeEnvioWebService::GerarMsgErro(const std::exception&)
{
    return QStringLiteral("WebService: ") + Servico + QStringLiteral("\r\n- Inativo ou Inoperante tente novamente.");
}
