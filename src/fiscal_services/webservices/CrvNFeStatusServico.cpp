/*
 * Asks the tax authority whether its service is running and turns the answer into fields, a
 * message and a log text. Clear sets the layout and the defaults, DefinirServicoEAction and
 * DefinirDadosMsg prepare the request, and TratarResposta reads the reply. TratarResposta may also
 * move the receipt time back an hour and overwrite the polling wait in the component's shared
 * settings, so a status query can change how later calls behave.
 */
#include "webservices/CrvNFeStatusServico.h"
#include "webservices/ResultadoSefaz.h"

#include <QUrl>

#include "messages/pcnMensagensNFe.h"
#include "pcnConversao.h"

namespace {

QString DataHoraLogStatus(TDateTime valor)
{
    // A zero date means no time was given and prints as empty text instead of a day-zero date.
    return valor == 0 ? QString() : DeTDateTime(valor).toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

// Summer time was in force in the state at that moment (its offset then differs from July's).
bool HorarioDeVerao(const QString& uf, const QDateTime& momento)
{
    // July stands for standard time: with an offset of -3 in July and -2 at the given moment, the
    // result is true.
    return FusoHorarioUF(uf, momento) != FusoHorarioUF(uf, QDateTime(QDate(momento.date().year(), 7, 1), QTime(12, 0)));
}

} // namespace

TNFeStatusServico::TNFeStatusServico(TCrvNFe* AOwner) : TNFeWebService(AOwner)
{
    Clear();
}

void TNFeStatusServico::Clear()
{
    // The base Clear sets FPStatus to stIdle, so it has to run before the assignments below.
    TNFeWebService::Clear();
    FPStatus = stNFeStatusServico;
    FPLayout = LayNfeStatusServico;
    ArqEnv = QStringLiteral("ped-sta");
    ArqResp = QStringLiteral("sta");
    Fversao.clear();
    FverAplic.clear();
    FcStat = 0;
    FxMotivo.clear();
    FdhRecbto = 0;
    FTMed = 0;
    FdhRetorno = 0;
    FxObs.clear();
    if (FPConfiguracoesNFe) {
        FtpAmb = FPConfiguracoesNFe->WebServices().Ambiente;
        FcUF = FPConfiguracoesNFe->WebServices().UFCodigo();
    }
}

void TNFeStatusServico::DefinirServicoEAction()
{
    const TConfiguracoesNFe& c = *FPConfiguracoesNFe;
    const bool regraBA = c.WebServices().UFCodigo() == 29 && c.Geral().ModeloDF() == moNFe &&
                         c.Geral().VersaoDF == ve310 && c.Geral().FormaEmissao == teNormal;
    // State 29 needs its own names only with the NF-e model, layout 3.10 and normal emission
    // together; the early return keeps the general rule from replacing them.
    if (!Layout400() && regraBA) {
        Servico = GerarUrlWsdl() + QStringLiteral("NfeStatusServico");
        SoapAction = Servico + QStringLiteral("/NfeStatusServicoNF");
        return;
    }
    DefinirServicoEActionNFe(QStringLiteral("NFeStatusServico4"), QStringLiteral("nfeStatusServicoNF"),
                             QStringLiteral("NfeStatusServico2"));
}

void TNFeStatusServico::DefinirDadosMsg()
{
    TConsStatServ cons(VersaoServico, QStringLiteral("xmlns=\"%1\"").arg(QString::fromLatin1(NAME_SPACE_NFE)), QString(), true);
    // Read from the settings, not from FtpAmb and FcUF, because TratarResposta overwrites those
    // with what the reply says.
    cons.tpAmb = FPConfiguracoesNFe->WebServices().Ambiente;
    cons.cUF = FPConfiguracoesNFe->WebServices().UFCodigo();
    DadosMsg = cons.GerarXML().toUtf8();
}

bool TNFeStatusServico::TratarResposta()
{
    LerResultado({QStringLiteral("nfeStatusServicoNF2Result"), QStringLiteral("NfeStatusServicoNFResult"),
                  QStringLiteral("nfeResultMsg")});
    TRetConsStatServ ret;
    ret.XmlRetorno = QString::fromUtf8(RetWS);
    const bool lida = ret.LerXml();
    // Raises on an unreadable reply, another root element or a missing status, so the fields below
    // keep their earlier values in that case.
    ConferirResposta(lida, {QStringLiteral("retConsStatServ")}, ret.cStat);
    Fversao = ret.versao;
    FtpAmb = ret.tpAmb == TCrvTipoAmbiente::taProducao ? taProducao : taHomologacao;
    FverAplic = ret.verAplic;
    FcStat = ret.cStat;
    FxMotivo = TextoSefaz(ret.xMotivo);
    FcUF = ret.cUF;
    FTMed = ret.tMed;
    FdhRetorno = ret.dhRetorno;
    FxObs = ret.xObs;
    FdhRecbto = ret.dhRecbto;

    // The RS virtual authority has answered an hour ahead outside summer time.
    TConfiguracoesNFe& c = *FPConfiguracoesNFe;
    double versao = VersaoDFToDbl(c.Geral().VersaoDF);
    QString urlRS;
    try {
        urlRS = FPNFe->LerURLDeParams(FPNFe->GetNomeModeloDFe(), QStringLiteral("SVRS"), c.WebServices().Ambiente,
                                      LayOutToServico(LayNfeStatusServico), versao);
    } catch (const ECrvException&) {
    }
    const QString hostRS = QUrl(urlRS).host();
    // A failed look-up leaves the host empty and skips the correction; without the emptiness test,
    // contains() would be true for every URL.
    if (FdhRecbto != 0 && !hostRS.isEmpty() && URL.contains(hostRS, Qt::CaseInsensitive)) {
        // Both as wall-clock values.
        const QDateTime recebido = DeTDateTime(FdhRecbto);
        const QDateTime agora = QDateTime::currentDateTime();
        const QDateTime agoraParede(agora.date(), agora.time(), Qt::UTC);
        // The 50-minute threshold tells a whole-hour shift from ordinary clock drift: 15:00
        // received at 14:00 differs by 3600 s, above 3000, and becomes 14:00, while a 10-minute
        // gap is left alone.
        if (qAbs(recebido.secsTo(agoraParede)) > 50 * 60 && !HorarioDeVerao(CodigoUFToUF(FcUF), recebido))
            FdhRecbto = ParaTDateTime(recebido.addSecs(-3600));
    }

    Msg = FxMotivo + QStringLiteral("\r\n") + FxObs;
    // An average time of 2 is stored as 2000, replacing the wait configured before.
    if (c.WebServices().AjustaAguardaConsultaRet)
        c.WebServices().AguardarConsultaRet = uint32_t(FTMed * 1000);
    // Any other status returns false without raising, with the fields and Msg already filled.
    return FcStat == 107;
}

QString TNFeStatusServico::GerarMsgLog()
{
    return QStringLiteral("Versão Layout: %1 \r\nAmbiente: %2\r\nVersão Aplicativo: %3 \r\nStatus Código: %4\r\n"
                          "Status Descrição: %5\r\nUF: %6\r\nRecebimento: %7\r\nTempo Médio: %8\r\nRetorno: %9\r\n")
               .arg(Fversao, TipoAmbienteToStr(FtpAmb), FverAplic, QString::number(FcStat), FxMotivo,
                    CodigoUFToUF(FcUF), DataHoraLogStatus(FdhRecbto), QString::number(FTMed), DataHoraLogStatus(FdhRetorno)) +
           QStringLiteral("Observação: %1\r\n").arg(FxObs);
}

QString TNFeStatusServico::GerarMsgErro(const std::exception&)
{
    return QStringLiteral("WebService Consulta Status serviço:\r\n- Inativo ou Inoperante tente novamente.");
}
