#include "webservices/CrvDFeWebService.h"
#include "TrechoTexto.h"

#include <QDateTime>
#include <QRegularExpression>

#include "CrvTimeZone.h"
#include "CrvUtil.h"
#include "CrvXmlDocument.h"
#include "CrvXmlWriter.h"
#include "DialogService.h"
#include "pcnGerador.h"

TDFeWebService::TDFeWebService(TCrvDFe* AOwner)
    : FPDFeOwner(AOwner), FPConfiguracoes(AOwner ? &AOwner->Configuracoes() : nullptr)
{
    SoapVersion = QStringLiteral("soap12");
    HeaderElement = QStringLiteral("nfeCabecMsg");
    BodyElement = QStringLiteral("nfeDadosMsg");
    SoapEnvelopeAtributtes = QStringLiteral("xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                                            "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
                                            "xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\"");
    Clear();
}

void TDFeWebService::NaoImplementado(const QString& passo)
{
    GerarException(passo + QStringLiteral(" não implementado para: ") + ClassName());
}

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

void TDFeWebService::Clear()
{
    DadosMsg.clear();
    RetornoWS.clear();
    RetWS.clear();
    Msg.clear();
    NadaEnviado = false;
}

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

QString TDFeWebService::GerarPrefixoArquivo()
{
    return FormatarDataHora(QStringLiteral("yyyymmddhhnnss"),
                            m_inicio.isValid() ? m_inicio : QDateTime::currentDateTime());
}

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
                           XmlEstaAssinado(QString::fromUtf8(DadosMsg)));
    if (FPConfiguracoes->WebServices().Salvar)
        FPDFeOwner->Gravar(prefixo + QLatin1Char('-') + ArqEnv + QStringLiteral("-soap.xml"), EnvelopeSoap, QString(),
                           XmlEstaAssinado(QString::fromUtf8(EnvelopeSoap)));
}

void TDFeWebService::SalvarResposta()
{
    if (ArqResp.isEmpty())
        return;
    const QString prefixo = GerarPrefixoArquivo();
    if (FPConfiguracoes->Geral().Salvar)
        FPDFeOwner->Gravar(prefixo + QLatin1Char('-') + ArqResp + QStringLiteral(".xml"), RetWS, QString(), true);
    if (FPConfiguracoes->WebServices().Salvar)
        FPDFeOwner->Gravar(prefixo + QLatin1Char('-') + ArqResp + QStringLiteral("-soap.xml"), RetornoWS, QString(),
                           true);
}

void TDFeWebService::EnviarDados()
{
    RetWS.clear();
    RetornoWS.clear();

    TCertificadosConf& cert = FPConfiguracoes->Certificados();
    const bool temCertificado = !cert.NumeroSerie().isEmpty() || !cert.DadosPFX().isEmpty() || !cert.ArquivoPFX().isEmpty();
    if (temCertificado && cert.VerificarValidade) {
        const QDateTime venc = FPDFeOwner->SSL().CertDataVenc();
        if (QDateTime::currentDateTime() > venc)
            throw ECrvDFeException(QStringLiteral("Data de Validade do Certificado já expirou: ") +
                                   venc.toString(QStringLiteral("dd/MM/yyyy")));
    }

    if ((MimeType.isEmpty() || MimeType.contains(QLatin1String("xml"), Qt::CaseInsensitive)) &&
        !EnvelopeSoap.isEmpty() && !EnvelopeSoap.toLower().contains("<signature") &&
        !EnvelopeSoap.left(50).toLower().contains("encoding"))
        EnvelopeSoap.prepend("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");

    bool retentar = true;
    while (retentar) {
        retentar = false;
        bool tratado = false;
        RetWS.clear();
        RetornoWS.clear();
        int codigoHttp = 0;
        int codigoInterno = 0;
        try {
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
                    codigoHttp = ssl.HTTPResultCode();
                    codigoInterno = ssl.InternalErrorCode();
                    throw;
                }
                codigoHttp = ssl.HTTPResultCode();
                codigoInterno = ssl.InternalErrorCode();
            }
        } catch (...) {
            // couldn't connect (10061), resolve (11001) or open the TLS session (35)
            NadaEnviado = codigoInterno == 10061 || codigoInterno == 11001 || codigoInterno == 35;
            if (FPDFeOwner->OnTransmitError)
                FPDFeOwner->OnTransmitError(codigoHttp, codigoInterno, URL, EnvelopeSoap, SoapAction, retentar, tratado);
            if (codigoInterno == 10060)
                throw ECrvDFeExceptionTimeOut(QStringLiteral("Connection Time Out"));
            if (!retentar && !tratado)
                throw;
        }
    }
}

void TDFeWebService::SepararResultado(const QString& elemento)
{
    RetWS.clear();
    const QRegularExpression abre(QStringLiteral("<(?:[\\w.-]+:)?%1(?:\\s[^>]*)?>").arg(QRegularExpression::escape(elemento)),
                                  QRegularExpression::CaseInsensitiveOption);
    const QString texto = QString::fromUtf8(RetornoWS);
    const auto m = abre.match(texto);
    if (!m.hasMatch())
        return;
    const QRegularExpression fecha(QStringLiteral("</(?:[\\w.-]+:)?%1\\s*>").arg(QRegularExpression::escape(elemento)),
                                   QRegularExpression::CaseInsensitiveOption);
    const auto f = fecha.match(texto, m.capturedEnd());
    if (!f.hasMatch())
        return;
    const QByteArray conteudo = texto.mid(m.capturedEnd(), f.capturedStart() - m.capturedEnd()).trimmed().toUtf8();
    try {
        CrvXmlVerificar(conteudo);
    } catch (const ECrvException&) {
        return;
    }
    RetWS = conteudo;
}

void TDFeWebService::VerificarRetornoVazio()
{
    if (!RetWS.isEmpty())
        return;
    QString texto = QStringLiteral("Erro ao obter resposta do webservice.");
    if (!RetornoWS.isEmpty())
        texto += QStringLiteral("\r\n") + TrechoDe(RetornoWS);
    throw ECrvDFeException(texto);
}

void TDFeWebService::AssinarXML(const QByteArray& AXML, const QString& docElement, const QString& infElement,
                                const QString& MsgErro, const QString& SignatureNode,
                                const QString& SelectionNamespaces, const QString& IdSignature)
{
    try {
        DadosMsg = FPDFeOwner->SSL().Assinar(AXML, docElement, infElement, SignatureNode, SelectionNamespaces,
                                             IdSignature);
    } catch (const std::exception& e) {
        const auto* crv = dynamic_cast<const ECrvException*>(&e);
        GerarException(MsgErro + (MsgErro.isEmpty() ? QString() : QStringLiteral("\r\n")) +
                       (crv ? crv->Message() : QString::fromUtf8(e.what())));
    }
}

bool TDFeWebService::Executar()
{
    FazerLog(QStringLiteral("Inicio ") + ClassName(), false);
    InicializarServico();
    bool resultado = false;
    struct Finalizar {
        TDFeWebService* ws;
        ~Finalizar() { ws->FinalizarServico(); }
    } finalizar{this};

    DefinirDadosMsg();
    DefinirEnvelopeSoap();
    SalvarEnvio();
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
        bool tratado = false;
        FPDFeOwner->FazerLog(QStringLiteral("ERRO: ") + e.Message(), tratado);
        if (!tratado)
            throw;
        resultado = false;
    } catch (const std::exception& e) {
        resultado = false;
        GerarException(GerarMsgErro(e), &e);
    }
    return resultado;
}

template <typename O>
static void CopiarOpcoes(const TConfiguracoes& c, O& opcoes)
{
    opcoes.FormatoAlerta = c.Geral().FormatoAlerta();
    opcoes.RetirarAcentos = c.Geral().RetirarAcentos;
    opcoes.RetirarEspacos = c.Geral().RetirarEspacos;
    opcoes.IdentarXML = c.Geral().IdentarXML;
    opcoes.QuebraLinha = c.WebServices().QuebradeLinha;
}

void TDFeWebService::AjustarOpcoes(TGeradorOpcoes& opcoes)
{
    CopiarOpcoes(*FPConfiguracoes, opcoes);
    TimeZoneProcesso() = FPConfiguracoes->WebServices().TimeZoneConf;
}

void TDFeWebService::AjustarOpcoes(TCrvXmlWriterOptions& opcoes)
{
    CopiarOpcoes(*FPConfiguracoes, opcoes);
}
