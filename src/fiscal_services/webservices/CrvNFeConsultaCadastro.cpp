#include "webservices/CrvNFeConsultaCadastro.h"

#include "CrvXmlDocument.h"
#include "messages/pcnLeituraNo.h"
#include "messages/pcnMensagensNFe.h"
#include "webservices/ResultadoSefaz.h"

namespace {

QString Texto(const TCrvXmlNode* no, const char* nome)
{
    return TextoNo(no, QLatin1String(nome)).trimmed();
}

} // namespace

bool TRetConsCad::LerXml(const QByteArray& xml)
{
    *this = TRetConsCad();
    const auto doc = LerRespostaSefaz(QString::fromUtf8(xml), {"retConsCad"});
    if (!doc)
        return false;
    try {
        const TCrvXmlNode* raiz = doc->Root();
        versao = AtributoNo(raiz, QStringLiteral("versao"));
        const TCrvXmlNode* inf = raiz->Childrens().FindAnyNs(QStringLiteral("infCons"));
        verAplic = Texto(inf, "verAplic");
        cStat = Texto(inf, "cStat").toInt();
        xMotivo = TextoSefaz(Texto(inf, "xMotivo"));
        UF = Texto(inf, "UF");
        IE = Texto(inf, "IE");
        CNPJ = Texto(inf, "CNPJ");
        CPF = Texto(inf, "CPF");
        dhCons = QDateTime::fromString(Texto(inf, "dhCons"), Qt::ISODate);
        cUF = Texto(inf, "cUF").toInt();
        if (inf)
            for (const TCrvXmlNode* cad : inf->Childrens().FindAllAnyNs(QStringLiteral("infCad"))) {
                TInfCadCollectionItem i;
                i.IE = Texto(cad, "IE");
                i.CNPJ = Texto(cad, "CNPJ");
                i.CPF = Texto(cad, "CPF");
                i.UF = Texto(cad, "UF");
                i.cSit = Texto(cad, "cSit");
                i.indCredNFe = Texto(cad, "indCredNFe");
                i.indCredCTe = Texto(cad, "indCredCTe");
                i.xNome = Texto(cad, "xNome");
                i.xFant = Texto(cad, "xFant");
                i.xRegApur = Texto(cad, "xRegApur");
                i.CNAE = Texto(cad, "CNAE");
                i.dIniAtiv = Texto(cad, "dIniAtiv");
                i.dUltSit = Texto(cad, "dUltSit");
                i.dBaixa = Texto(cad, "dBaixa");
                i.IEUnica = Texto(cad, "IEUnica");
                i.IEAtual = Texto(cad, "IEAtual");
                const TCrvXmlNode* ender = cad->Childrens().FindAnyNs(QStringLiteral("ender"));
                i.xLgr = Texto(ender, "xLgr");
                i.nro = Texto(ender, "nro");
                i.xCpl = Texto(ender, "xCpl");
                i.xBairro = Texto(ender, "xBairro");
                i.cMun = Texto(ender, "cMun");
                i.xMun = Texto(ender, "xMun");
                i.CEP = Texto(ender, "CEP");
                InfCad.append(i);
            }
        return true;
    } catch (const ECrvException&) {
        return false;
    }
}

TNFeConsultaCadastro::TNFeConsultaCadastro(TCrvNFe* AOwner) : TNFeWebService(AOwner)
{
    Clear();
}

void TNFeConsultaCadastro::Clear()
{
    TNFeWebService::Clear();
    FPStatus = stNFeCadastro;
    FPLayout = LayNfeCadastro;
    ArqEnv = QStringLiteral("ped-cad");
    ArqResp = QStringLiteral("cad");
    Fversao.clear();
    FverAplic.clear();
    FcStat = 0;
    FxMotivo.clear();
    FdhCons = QDateTime();
    FcUF = FPConfiguracoesNFe ? FPConfiguracoesNFe->WebServices().UFCodigo() : 0;
    FRetConsCad = TRetConsCad();
}

void TNFeConsultaCadastro::SetIE(const QString& valor)
{
    FIE = valor;
    if (!valor.isEmpty()) {
        FCNPJ.clear();
        FCPF.clear();
    }
}

void TNFeConsultaCadastro::SetCNPJ(const QString& valor)
{
    FCNPJ = valor;
    if (!valor.isEmpty()) {
        FIE.clear();
        FCPF.clear();
    }
}

void TNFeConsultaCadastro::SetCPF(const QString& valor)
{
    FCPF = valor;
    if (!valor.isEmpty()) {
        FIE.clear();
        FCNPJ.clear();
    }
}

bool TNFeConsultaCadastro::MT400() const
{
    return Layout400() && UF.toUpper() == QLatin1String("MT");
}

void TNFeConsultaCadastro::InicializarServico()
{
    TNFeWebService::InicializarServico();
    FOldBodyElement = BodyElement;
    if (MT400())
        BodyElement = QStringLiteral("consultaCadastro");
}

void TNFeConsultaCadastro::FinalizarServico()
{
    TNFeWebService::FinalizarServico();
    BodyElement = FOldBodyElement;
}

void TNFeConsultaCadastro::DefinirURL()
{
    if (UF.isEmpty())
        UF = FPConfiguracoesNFe->WebServices().UF();
    double versao = VersaoDFToDbl(FPConfiguracoesNFe->Geral().VersaoDF);
    URL.clear();
    Servico.clear();
    SoapAction.clear();
    FPNFe->LerServicoDeParams(FPNFe->GetNomeModeloDFe(), UF, FPConfiguracoesNFe->WebServices().Ambiente,
                              LayOutToServico(LayNfeCadastro), versao, URL, Servico, SoapAction);
    VersaoServico = FormatarVersaoDFe(versao);
}

void TNFeConsultaCadastro::DefinirServicoEAction()
{
    DefinirServicoEActionNFe(QStringLiteral("CadConsultaCadastro4"), QStringLiteral("consultaCadastro"),
                             QStringLiteral("CadConsultaCadastro2"));
}

QString TNFeConsultaCadastro::GerarUFSoap()
{
    return QStringLiteral("<cUF>%1</cUF>").arg(UFToCodigoUF(UF.toUpper()));
}

void TNFeConsultaCadastro::DefinirDadosMsg()
{
    TConsCad cons;
    cons.UF = UF;
    cons.IE = FIE;
    cons.CNPJ = FCNPJ;
    cons.CPF = FCPF;
    cons.Versao = VersaoServico;
    DadosMsg = cons.GerarXML().toUtf8();
    if (MT400())
        DadosMsg = "<nfeDadosMsg>" + DadosMsg + "</nfeDadosMsg>";
}

bool TNFeConsultaCadastro::TratarResposta()
{
    LerResultado({QStringLiteral("consultaCadastroResult"), QStringLiteral("consultaCadastro2Result"),
                  QStringLiteral("nfeResultMsg"), QStringLiteral("consultaCadastro4Result")});
    const bool lida = FRetConsCad.LerXml(RetWS);
    ConferirResposta(lida, {QStringLiteral("retConsCad")}, FRetConsCad.cStat);
    Fversao = FRetConsCad.versao;
    FverAplic = FRetConsCad.verAplic;
    FcStat = FRetConsCad.cStat;
    FxMotivo = FRetConsCad.xMotivo;
    FdhCons = FRetConsCad.dhCons;
    FcUF = FRetConsCad.cUF;
    Msg = FxMotivo;
    return FcStat == 111 || FcStat == 112;
}

QString TNFeConsultaCadastro::GerarMsgLog()
{
    return QStringLiteral("Versão Layout: %1 \r\nVersão Aplicativo: %2 \r\nStatus Código: %3 \r\nStatus Descrição: %4 \r\n"
                          "UF: %5 \r\nConsulta: %6 \r\n")
        .arg(Fversao, FverAplic, QString::number(FcStat), FxMotivo, CodigoUFToUF(FcUF),
             FdhCons.isValid() ? FdhCons.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) : QString());
}
