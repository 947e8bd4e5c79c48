/*
 * Looks up taxpayers in a state's registry by IE, CNPJ or CPF. DefinirURL settles UF and
 * VersaoServico, which GerarUFSoap and DefinirDadosMsg then write into the request, so the address
 * has to be resolved before the message is built. TratarResposta lets TRetConsCad parse the reply
 * and copies its header values into the service's own fields. For MT with the 4.00 layout,
 * InicializarServico swaps the SOAP body element and FinalizarServico puts the earlier one back.
 */
#include "webservices/CrvNFeConsultaCadastro.h"

#include "CrvXmlDocument.h"
#include "messages/pcnLeituraNo.h"
#include "messages/pcnMensagensNFe.h"
#include "webservices/ResultadoSefaz.h"

namespace {

QString TextoDoFilho(const TCrvXmlNode* no, const char* nome)
{
    return TextoNo(no, QLatin1String(nome)).trimmed();
}

} // namespace

// Starts from a blank object, so a reused instance keeps no registrations from an earlier reply.
// If an ECrvException stops the reading, the result is false but the fields read up to then stay
// filled.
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
        verAplic = TextoDoFilho(inf, "verAplic");
        // toInt gives 0 for missing or non-numeric text, so a status of 0 means that none could be
        // read.
        cStat = TextoDoFilho(inf, "cStat").toInt();
        xMotivo = TextoSefaz(TextoDoFilho(inf, "xMotivo"));
        UF = TextoDoFilho(inf, "UF");
        IE = TextoDoFilho(inf, "IE");
        CNPJ = TextoDoFilho(inf, "CNPJ");
        CPF = TextoDoFilho(inf, "CPF");
        // Text that is not an ISO date leaves dhCons invalid, which GerarMsgLog tests before
        // formatting it.
        dhCons = QDateTime::fromString(TextoDoFilho(inf, "dhCons"), Qt::ISODate);
        cUF = TextoDoFilho(inf, "cUF").toInt();
        if (inf)
            for (const TCrvXmlNode* cad : inf->Childrens().FindAllAnyNs(QStringLiteral("infCad"))) {
                TInfCadCollectionItem i;
                i.IE = TextoDoFilho(cad, "IE");
                i.CNPJ = TextoDoFilho(cad, "CNPJ");
                i.CPF = TextoDoFilho(cad, "CPF");
                i.UF = TextoDoFilho(cad, "UF");
                i.cSit = TextoDoFilho(cad, "cSit");
                i.indCredNFe = TextoDoFilho(cad, "indCredNFe");
                i.indCredCTe = TextoDoFilho(cad, "indCredCTe");
                i.xNome = TextoDoFilho(cad, "xNome");
                i.xFant = TextoDoFilho(cad, "xFant");
                i.xRegApur = TextoDoFilho(cad, "xRegApur");
                i.CNAE = TextoDoFilho(cad, "CNAE");
                i.dIniAtiv = TextoDoFilho(cad, "dIniAtiv");
                i.dUltSit = TextoDoFilho(cad, "dUltSit");
                i.dBaixa = TextoDoFilho(cad, "dBaixa");
                i.IEUnica = TextoDoFilho(cad, "IEUnica");
                i.IEAtual = TextoDoFilho(cad, "IEAtual");
                // The address sits one level deeper, inside ender, while the fields above are
                // direct children of infCad.
                const TCrvXmlNode* ender = cad->Childrens().FindAnyNs(QStringLiteral("ender"));
                i.xLgr = TextoDoFilho(ender, "xLgr");
                i.nro = TextoDoFilho(ender, "nro");
                i.xCpl = TextoDoFilho(ender, "xCpl");
                i.xBairro = TextoDoFilho(ender, "xBairro");
                i.cMun = TextoDoFilho(ender, "cMun");
                i.xMun = TextoDoFilho(ender, "xMun");
                i.CEP = TextoDoFilho(ender, "CEP");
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

// UF and the three search keys are not reset here, so the same search can be repeated after a
// Clear. Without a configuration FcUF falls back to 0.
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

// An empty value clears just this key. After SetCNPJ with a number, SetIE with an empty string
// leaves the CNPJ in place, so a caller may assign all three in turn and keep the one that is
// filled.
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

// Governs both the body element and the extra wrapper around the message, which have to change
// together. Lower-case "mt" matches too, and an empty UF gives false.
bool TNFeConsultaCadastro::MT400() const
{
    return Layout400() && UF.toUpper() == QLatin1String("MT");
}

void TNFeConsultaCadastro::InicializarServico()
{
    TNFeWebService::InicializarServico();
    // Saved after the base class has initialised, so FinalizarServico restores the value in force
    // at that point and a later query for another state does not inherit the MT name.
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
    // The configured state is stored in the public UF field, so it stays there for later queries
    // and is what GerarUFSoap and DefinirDadosMsg use.
    if (UF.isEmpty())
        UF = FPConfiguracoesNFe->WebServices().UF();
    double versao = VersaoDFToDbl(FPConfiguracoesNFe->Geral().VersaoDF);
    // Emptied first so that values of an earlier query cannot pass for the result of this lookup.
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
    // The header carries the state's numeric code, 35 for SP, not its letters.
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

// Statuses 111 and 112 count as success. Other statuses return false, but the fields and Msg have
// been filled by then, so the authority's reason can still be read.
bool TNFeConsultaCadastro::TratarResposta()
{
    // The name of the result element varies with the service version, hence the list of
    // candidates.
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
    // The multi-argument arg substitutes in one pass, so a percent sign with a digit inside
    // xMotivo is not taken for a placeholder.
    return QStringLiteral("Versão Layout: %1 \r\nVersão Aplicativo: %2 \r\nStatus Código: %3 \r\nStatus Descrição: %4 \r\n"
                          "UF: %5 \r\nConsulta: %6 \r\n")
        .arg(Fversao, FverAplic, QString::number(FcStat), FxMotivo, CodigoUFToUF(FcUF),
             FdhCons.isValid() ? FdhCons.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) : QString());
}
