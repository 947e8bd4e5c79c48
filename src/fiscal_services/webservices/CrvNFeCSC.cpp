/*
 * Builds the request that queries, creates or revokes NFC-e security codes, sends it through the
 * common service steps and reads the reply. The service copies its public fields into a
 * TAdmCSCNFCe, whose XML becomes DadosMsg; the reply in RetWS is parsed into FretAdmCSCNFCe, from
 * which the result, the message and the log text are taken. The caller's fields have to be set
 * before Executar.
 */
#include "webservices/CrvNFeCSC.h"

#include "CrvUtil.h"
#include "CrvXmlDocument.h"
#include "messages/pcnLeituraNo.h"
#include "webservices/ResultadoSefaz.h"

// ---- messages ------------------------------------------------------------------------------

QString TAdmCSCNFCe::GerarXML() const
{
    // The CNPJ may come formatted or complete: 12.345.678/0001-99 is reduced to its digits and
    // then to 12345678.
    QString xml = QStringLiteral("<admCscNFCe versao=\"%1\" xmlns=\"%2\"><tpAmb>%3</tpAmb><indOp>%4</indOp>"
                                 "<raizCNPJ>%5</raizCNPJ>")
                      .arg(EscaparXml(Versao), QString::fromLatin1(NAME_SPACE_NFE), TipoAmbienteToStr(tpAmb), IndOperacaoToStr(indOp),
                           SomenteDigitos(raizCNPJ).left(8));
    // Only a revocation names an existing code. Its number is padded to six digits, so 7 is
    // written as 000007.
    if (indOp == ioRevogaCSC)
        xml += QStringLiteral("<dadosCsc><idCsc>%1</idCsc><codigoCsc>%2</codigoCsc></dadosCsc>")
                   .arg(idCsc, 6, 10, QLatin1Char('0'))
                   .arg(EscaparXml(codigoCsc));
    return xml + QStringLiteral("</admCscNFCe>");
}

// Starts from a fresh object so that a reused one keeps no codes from an earlier reply. False
// after an ECrvException can leave some fields filled.
bool TRetAdmCSCNFCe::LerXml(const QByteArray& xml)
{
    *this = TRetAdmCSCNFCe();
    const auto doc = LerRespostaSefaz(QString::fromUtf8(xml), {"retAdmCscNFCe"});
    if (!doc)
        return false;
    try {
        const TCrvXmlNode* raiz = doc->Root();
        auto texto = [](const TCrvXmlNode* no, const char* nome) { return TextoNo(no, QLatin1String(nome)); };
        versao = AtributoNo(raiz, QStringLiteral("versao"));
        bool ok = false;
        tpAmb = StrToTipoAmbiente(ok, texto(raiz, "tpAmb"));
        indOp = StrToIndOperacao(ok, texto(raiz, "indOp"));
        cStat = texto(raiz, "cStat").toInt();
        xMotivo = TextoSefaz(texto(raiz, "xMotivo"));
        // The element may repeat, once for each code returned, and is found under any namespace.
        for (const TCrvXmlNode* dados : raiz->Childrens().FindAllAnyNs(QStringLiteral("dadosCsc")))
            dadosCsc.append({texto(dados, "idCsc"), texto(dados, "codigoCsc")});
        return true;
    } catch (const ECrvException&) {
        return false;
    }
}

// ---- service -------------------------------------------------------------------------------

TAdministrarCSCNFCe::TAdministrarCSCNFCe(TCrvNFe* AOwner) : TNFeWebService(AOwner)
{
    Clear();
}

// The caller's RaizCNPJ, indOP, idCsc and codigoCsc are left alone on purpose: a call clears the
// service before DefinirDadosMsg reads them, so resetting them here would lose the request.
void TAdministrarCSCNFCe::Clear()
{
    TNFeWebService::Clear();
    FPStatus = stAdmCSCNFCe;
    FPLayout = LayAdministrarCSCNFCe;
    ArqEnv = QStringLiteral("ped-csc");
    ArqResp = QStringLiteral("csc");
    FretAdmCSCNFCe = TRetAdmCSCNFCe();
}

void TAdministrarCSCNFCe::InicializarServico()
{
    TNFeWebService::InicializarServico();
    HeaderElement = QStringLiteral("nfeCabecMsg");  // this service always carries the header
}

// Servico is settled first because the default SoapAction is built from it.
void TAdministrarCSCNFCe::DefinirServicoEAction()
{
    // The table's values stand in layout 4.00; otherwise the service's own.
    if (!Layout400() || Servico.isEmpty())
        Servico = GerarUrlWsdl() + QStringLiteral("CscNFCe");
    if (!Layout400() || SoapAction.isEmpty())
        SoapAction = Servico + QStringLiteral("/admCscNFCe");
}

void TAdministrarCSCNFCe::DefinirDadosMsg()
{
    TAdmCSCNFCe adm;
    adm.Versao = VersaoServico;
    adm.tpAmb = FPConfiguracoesNFe->WebServices().Ambiente;
    adm.indOp = indOP;
    adm.raizCNPJ = RaizCNPJ;
    adm.idCsc = idCsc;
    adm.codigoCsc = codigoCsc;
    DadosMsg = adm.GerarXML().toUtf8();
}

// Success means a cStat from 150 to 153. A reply without a number there reads as 0 and so gives
// false.
bool TAdministrarCSCNFCe::TratarResposta()
{
    LerResultado({QStringLiteral("admCscNFCeResult")});
    const bool lida = FretAdmCSCNFCe.LerXml(RetWS);
    ConferirResposta(lida, {QStringLiteral("retAdmCscNFCe")}, FretAdmCSCNFCe.cStat);
    Msg = FretAdmCSCNFCe.xMotivo;
    return FretAdmCSCNFCe.cStat >= 150 && FretAdmCSCNFCe.cStat <= 153;
}

QString TAdministrarCSCNFCe::GerarMsgLog()
{
    return QStringLiteral("Versão Layout: %1 \r\nAmbiente: %2 \r\nStatus Código: %3 \r\nStatus Descrição: %4 \r\n")
        .arg(FretAdmCSCNFCe.versao, TipoAmbienteToStr(FretAdmCSCNFCe.tpAmb), QString::number(FretAdmCSCNFCe.cStat),
             FretAdmCSCNFCe.xMotivo);
}

// The cause is not repeated in this text; Executar hands the exception to GerarException
// separately.
QString TAdministrarCSCNFCe::GerarMsgErro(const std::exception&)
{
    return QStringLiteral("WebService Administrar CSC da NFC-e:\r\n- Inativo ou Inoperante tente novamente.");
}
