/*
 * Asks the issuing authority for the current state of one NF-e, by access key, and brings the
 * matching loaded note up to date. The key set through SetNFeChave decides the URL, the state in
 * the SOAP header and the request. TratarResposta copies the reply into the service's fields,
 * works out which protocol counts (authorization or cancellation), then updates the note's XML and
 * writes files as configured. DefinirURL must run before the envelope and message are built,
 * because it sets FcUF and FTpAmb.
 */
#include "webservices/CrvNFeConsulta.h"
#include "webservices/ResultadoSefaz.h"

#include <QDateTime>
#include <QRegularExpression>

#include "CrvDFeUtil.h"
#include "CrvUtil.h"
#include "component/CrvNFeNotasFiscais.h"
#include "pcnNFe.h"
#include "webservices/CrvNFeRecepcao.h"

namespace {

// Converts between two enumerations that share value names; whatever is not production becomes
// homologation.
TpcnTipoAmbiente AmbienteNFe(TCrvTipoAmbiente a)
{
    return a == TCrvTipoAmbiente::taProducao ? taProducao : taHomologacao;
}

// Zero stands for "no date" and gives an empty text, where a conversion would show a meaningless
// day.
QString DataHoraLog(TDateTime valor)
{
    return valor == 0 ? QString() : DeTDateTime(valor).toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

// The content of the first `tag` element of a text (any attributes), empty when missing.
QByteArray ConteudoDe(const QByteArray& xml, const QByteArray& tag)
{
    const qsizetype abre = xml.indexOf("<" + tag);
    if (abre < 0)
        return QByteArray();
    const qsizetype ini = xml.indexOf('>', abre);
    const qsizetype fim = xml.indexOf("</" + tag + ">", ini);
    if (ini < 0 || fim < 0)
        return QByteArray();
    return xml.mid(ini + 1, fim - ini - 1);
}

} // namespace

TNFeConsulta::TNFeConsulta(TCrvNFe* AOwner, TNotasFiscais* ANotasFiscais)
    : TNFeWebService(AOwner), FNotasFiscais(ANotasFiscais)
{
    Clear();
}

// Defined here, where the types held by the service's pointers are complete, as deleting them
// requires.
TNFeConsulta::~TNFeConsulta() = default;

// The key is kept, since a call clears the service before using it. The three result objects are
// replaced by new ones: a pointer or reference taken from an earlier result is invalid afterwards,
// while GerarMsgLog can count on them being non-null.
void TNFeConsulta::Clear()
{
    TNFeWebService::Clear();
    FPStatus = stNFeConsulta;
    FPLayout = LayNfeConsulta;
    ArqEnv = QStringLiteral("ped-sit");
    ArqResp = QStringLiteral("sit");
    FverAplic.clear();
    FcStat = 0;
    FXMotivo.clear();
    FProtocolo.clear();
    FProtocoloCancelamento.clear();
    FProcEventoCancelamento.clear();
    FDhRecbto = 0;
    Fversao.clear();
    FRetNFeDFe.clear();
    if (FPConfiguracoesNFe) {
        FTpAmb = FPConfiguracoesNFe->WebServices().Ambiente;
        FcUF = FPConfiguracoesNFe->WebServices().UFCodigo();
    }
    FprotNFe = std::make_unique<TProcNFe>();
    FretCancNFe = std::make_unique<TRetCancNFe>();
    FprocEventoNFe = std::make_unique<TRetEventoNFeCollection>();
}

// Stores digits only, so a key typed with spaces or dots is accepted. An invalid key throws and
// leaves the previous one in place.
void TNFeConsulta::SetNFeChave(const QString& Value)
{
    if (Value == FNFeChave)
        return;
    const QString chave = SomenteDigitos(Value);
    if (!ValidarChaveAcesso(chave))
        throw ECrvNFeException(QStringLiteral("Chave \"") + Value + QStringLiteral("\" inválida."));
    FNFeChave = chave;
}

// State and model come from the key itself, not from the configuration, so a note issued in
// another state is asked for there. The environment follows the first loaded note, if there is
// one, and otherwise the settings.
void TNFeConsulta::DefinirURL()
{
    const TConfiguracoesNFe& c = *FPConfiguracoesNFe;
    const TpcnModeloDF modelo = ObterModeloDaChave(FNFeChave);
    FcUF = ExtrairUFChaveAcesso(FNFeChave);
    FTpAmb = FNotasFiscais && FNotasFiscais->Count() > 0 ? FNotasFiscais->Items(0).NFe().Ide.tpAmb
                                                         : c.WebServices().Ambiente;
    // The authority that issued the key answers for it.
    ResolverURL(ModeloDFToPrefixo(modelo), SecaoDaUF(FcUF), FTpAmb, c.Geral().VersaoDF);
}

void TNFeConsulta::DefinirServicoEAction()
{
    const TConfiguracoesNFe& c = *FPConfiguracoesNFe;
    // A special case that applies when all four settings match and the layout is not 4.00; it uses
    // a different service name and keeps a SoapAction already found.
    const bool regraBA = c.WebServices().UFCodigo() == 29 && c.Geral().ModeloDF() == moNFe &&
                         c.Geral().VersaoDF == ve310 && c.Geral().FormaEmissao == teNormal;
    if (!Layout400() && regraBA) {
        Servico = GerarUrlWsdl() + QStringLiteral("NfeConsulta");
        if (SoapAction.isEmpty())
            SoapAction = Servico;
        return;
    }
    DefinirServicoEActionNFe(QStringLiteral("NFeConsultaProtocolo4"), QStringLiteral("nfeConsultaNF"),
                             QStringLiteral("NfeConsulta2"));
}

// Sends the state taken from the key, where the base class would send the configured one.
QString TNFeConsulta::GerarUFSoap()
{
    return QStringLiteral("<cUF>%1</cUF>").arg(FcUF);
}

void TNFeConsulta::DefinirDadosMsg()
{
    TConsSitNFe cons;
    cons.tpAmb = FTpAmb;
    cons.chNFe = FNFeChave;
    cons.Versao = VersaoServico;
    DadosMsg = cons.GerarXML().toUtf8();
}

// Fills the fields for any reply that passes ConferirResposta, but touches the loaded note only if
// the status says processed or cancelled. A true result therefore also covers a cancelled note.
bool TNFeConsulta::TratarResposta()
{
    LerResultado({QStringLiteral("NfeConsultaNF2Result"), QStringLiteral("NfeConsultaNFResult"),
                  QStringLiteral("nfeResultMsg")});
    TRetConsSitNFe ret(VersaoServico);
    ret.XmlRetorno = QString::fromUtf8(RetWS);
    const bool lida = ret.LerXml();
    ConferirResposta(lida, {QStringLiteral("retConsSitNFe")}, ret.cStat);

    Fversao = ret.versao;
    FTpAmb = ret.tpAmb;
    FverAplic = ret.verAplic;
    FcStat = ret.cStat;
    FXMotivo = TextoSefaz(ret.xMotivo);
    FcUF = ret.cUF;
    Msg = FXMotivo;
    FProtocolo.clear();
    FProtocoloCancelamento.clear();
    FProcEventoCancelamento.clear();

    // Tracks whether a cancellation supplied the protocol. Precedence runs from the authorization,
    // used only as a fallback, through retCancNFe, to cancellation events, which overwrite both.
    bool cancelamentoEncontrado = false;
    if (ret.retCancNFe.cStat > 0) {
        *FretCancNFe = ret.retCancNFe;
        FretCancNFe->versao = ret.versao;
        cancelamentoEncontrado = true;
        FProtocolo = FProtocoloCancelamento = ret.retCancNFe.nProt;
        FDhRecbto = ret.retCancNFe.dhRecbto;
        Msg = ret.xMotivo;
    }

    TProcNFe& p = *FprotNFe;
    p.PathNFe = ret.protNFe.PathDFe;
    p.PathRetConsReciNFe = ret.protNFe.PathRetConsReciDFe;
    p.PathRetConsSitNFe = ret.protNFe.PathRetConsSitDFe;
    p.tpAmb = AmbienteNFe(ret.protNFe.tpAmb);
    p.verAplic = ret.protNFe.verAplic;
    p.chNFe = ret.protNFe.chDFe;
    p.dhRecbto = ret.protNFe.dhRecbto;
    p.nProt = ret.protNFe.nProt;
    p.digVal = ret.protNFe.digVal;
    p.cStat = ret.protNFe.cStat;
    p.xMotivo = ret.protNFe.xMotivo;
    p.cMsg = ret.protNFe.cMsg;
    p.xMsg = ret.protNFe.xMsg;
    p.Versao = ret.versao;

    *FprocEventoNFe = ret.procEventoNFe;
    QByteArray eventos; // every event the reply carries, without the reply's prefixes
    // Collects the XML of the events whatever their type, while only cancellations go on to affect
    // the protocol. If several qualify, the last one in the reply wins.
    for (const TRetEventoNFeCollectionItem& e : *FprocEventoNFe) {
        eventos += e.RetEventoNFe.XML;
        for (const TRetInfEventoCollectionItem& r : e.RetEventoNFe.retEvento) {
            const TRetInfEvento& inf = r.RetInfEvento;
            // a cancellation of this key registered at SEFAZ, with its own protocol
            const bool daChave = inf.chNFe.isEmpty() || inf.chNFe == FNFeChave;
            if ((inf.tpEvento != teCancelamento && inf.tpEvento != teCancSubst) || !daChave ||
                !TCrvNFe::CstatCancelada(inf.cStat) || inf.nProt.trimmed().isEmpty())
                continue;
            cancelamentoEncontrado = true;
            FProtocolo = FProtocoloCancelamento = inf.nProt;
            FProcEventoCancelamento = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + e.RetEventoNFe.XML;
            FDhRecbto = inf.dhRegEvento;
            Msg = inf.xMotivo;
        }
    }
    // Without a cancellation the authorization's protocol, date and message are the ones reported.
    if (!cancelamentoEncontrado && !ret.protNFe.nProt.isEmpty()) {
        FProtocolo = ret.protNFe.nProt;
        FDhRecbto = ret.protNFe.dhRecbto;
        Msg = ret.protNFe.xMotivo;
    }

    const bool resultado = TCrvNFe::CstatProcessado(FcStat) || TCrvNFe::CstatCancelada(FcStat);
    if (!resultado)
        return false;

    // Used as a flag from here on: 0 when there are events, -1 when there are none.
    const qsizetype iniEventos = eventos.isEmpty() ? -1 : 0;
    TArquivosConfNFe& arq = FPConfiguracoesNFe->Arquivos();

    // With no loaded notes there is nothing to update; the events can still be saved on their own.
    if (!FNotasFiscais || FNotasFiscais->Count() == 0) {
        if (ExtrairEventos && arq.SalvarEvento && iniEventos >= 0)
            SalvarEventos(eventos);
        return true;
    }

    NotaFiscal* nota = nullptr;
    for (NotaFiscal& n : *FNotasFiscais)
        if (n.NumID() == FNFeChave) {
            nota = &n;
            break;
        }
    // The key was answered but belongs to none of the loaded notes: the query succeeded and
    // nothing is written.
    if (!nota)
        return true;

    const TGeralConfNFe& geral = FPConfiguracoesNFe->Geral();
    // Three rules in order, the later overriding the earlier: the reply holds a protocol, a
    // cancelled note is skipped unless AtualizarXMLCancelado is set, and a processed protNFe
    // always updates. So a cancelled note whose protNFe is still "authorized" is updated with that
    // setting off, through the second branch below.
    bool atualizar = !ret.XMLprotNFe.isEmpty();
    if (TCrvNFe::CstatCancelada(FcStat) && !geral.AtualizarXMLCancelado)
        atualizar = false;
    if (TCrvNFe::CstatProcessado(ret.protNFe.cStat))
        atualizar = true;

    // Compares the digest before the protocol fields are written and the XML is rebuilt.
    VerificarDigest(*FPNFe, *nota, ret.protNFe.digVal, true);
    TProcNFe& doc = nota->NFe().procNFe;
    doc.cStat = FcStat;

    // The note takes the status of the query itself, with FProtocolo and FDhRecbto as chosen
    // above, which are the cancellation's when one was found. Its XML is then generated again from
    // the object.
    if (atualizar && TCrvNFe::CstatCancelada(FcStat) && geral.AtualizarXMLCancelado) {
        doc.tpAmb = FTpAmb;
        doc.verAplic = FverAplic;
        doc.chNFe = ret.chNfe.isEmpty() ? FNFeChave : ret.chNfe;
        doc.cStat = FcStat;
        doc.xMotivo = FXMotivo;
        doc.dhRecbto = FDhRecbto;
        doc.nProt = FProtocolo;
        doc.digVal = ret.protNFe.digVal;
        doc.Versao = Fversao;
        nota->GerarXML();
    } else if (atualizar) {
        doc.tpAmb = p.tpAmb;
        doc.verAplic = p.verAplic;
        doc.chNFe = p.chNFe;
        doc.dhRecbto = p.dhRecbto;
        doc.nProt = p.nProt;
        doc.digVal = p.digVal;
        doc.cStat = p.cStat;
        doc.xMotivo = p.xMotivo;
        doc.cMsg = p.cMsg;
        doc.xMsg = p.xMsg;
        doc.Versao = Fversao;
        // Joins the protocol to the original document text instead of generating the note again,
        // which keeps the signed part as it was. Quotes are made uniform in the protocol only.
        QString prot = ret.XMLprotNFe;
        prot.replace(QLatin1Char('\''), QLatin1Char('"'));
        doc.XML_prot = prot.toUtf8();
        TProcNFe proc;
        // The declaration is removed because the note becomes an inner element of nfeProc.
        proc.XML_NFe = XmlSemDeclaracao(nota->XMLOriginal());
        proc.XML_prot = doc.XML_prot;
        proc.Versao = Fversao.isEmpty() ? VersaoServico : Fversao;
        AjustarOpcoes(proc.Gerador.Opcoes);
        if (!proc.GerarXML())
            throw ECrvNFeException(QStringLiteral("Falha ao montar o nfeProc do documento ") + nota->NumID());
        nota->SetXMLOriginal(proc.Gerador.ArquivoFormatoXML);
    }

    // Built after the update, so the note's content already includes a newly joined protocol. It
    // stays empty when the reply has no events.
    FRetNFeDFe.clear();
    if (iniEventos >= 0) {
        FRetNFeDFe = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><NFeDFe><procNFe versao=\"" + Fversao.toUtf8() + "\">" +
                     ConteudoDe(nota->XMLOriginal(), "nfeProc") + "</procNFe><procEventoNFe versao=\"" +
                     Fversao.toUtf8() + "\">" + eventos + "</procEventoNFe></NFeDFe>";
    }

    // Files are written only if the note was updated. The folder date is the emission date or
    // today, depending on EmissaoPathNFe.
    if (arq.Salvar && atualizar) {
        const TNFe& m = nota->NFe();
        const QDateTime data = arq.EmissaoPathNFe ? DeTDateTime(m.Ide.dEmi.Valor) : QDateTime::currentDateTime();
        const QString pasta = arq.GetPathNFe(data, m.Emit.CNPJCPF, m.Emit.IE, m.Ide.modelo);
        if (!FRetNFeDFe.isEmpty())
            FPNFe->Gravar(FNFeChave + QStringLiteral("-NFeDFe.xml"), FRetNFeDFe, pasta);
        GravarNotaProcessada(*FPNFe, *nota);
        if (ExtrairEventos)
            SalvarEventos(eventos);
    }
    return true;
}

// Works in two passes: names, folders and texts are prepared for the whole reply first, and
// written afterwards. One invalid identifier thus throws before any file exists, rather than
// leaving part of the events saved.
void TNFeConsulta::SalvarEventos(const QByteArray& Eventos)
{
    TArquivosConfNFe& arq = FPConfiguracoesNFe->Arquivos();
    // The lazy match ends at the nearest closing tag, so two adjacent events give two files; the
    // dot also matches line breaks, for events spread over several lines.
    static const QRegularExpression elemento(QStringLiteral("<procEventoNFe[^>]*>(.*?)</procEventoNFe>"),
                                             QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression id(QStringLiteral("Id=[\"']ID([^\"']*)[\"']"));
    struct Arquivo {
        QString nome;
        QString pasta;
        QByteArray texto;
    };
    QList<Arquivo> arquivos;
    for (auto it = elemento.globalMatch(QString::fromUtf8(Eventos)); it.hasNext();) {
        // The wrapper is rebuilt with the reply's version and the NF-e namespace, so that each
        // event stands as a document of its own.
        const QString conteudo = it.next().captured(1);
        const QByteArray texto = QStringLiteral("<procEventoNFe versao=\"%1\" xmlns=\"%2\">%3</procEventoNFe>")
                                     .arg(Fversao, QString::fromLatin1(NAME_SPACE_NFE), conteudo)
                                     .toUtf8();
        QString prefixo;
        const auto m = id.match(conteudo);
        if (m.hasMatch()) {
            // The attribute is "ID" followed by the digits, and the pattern already drops those
            // two letters. Restricting the name to digits also keeps path characters out of it.
            prefixo = m.captured(1).left(52);
            // A name made from the reply is the event's 52 digits or nothing is written.
            if (prefixo.size() != 52 || !SaoSoDigitos(prefixo))
                throw ECrvNFeException(QStringLiteral("Identificador de evento inválido na resposta: ") + m.captured(1));
        } else {
            prefixo = FormatarDataHora(QStringLiteral("yyyymmddhhnnss"), QDateTime::currentDateTime());
        }
        bool ok = false;
        // A type that is not recognized is still saved, in the folder given for teNaoMapeado.
        const TpcnTpEvento tipo =
            StrToTpEventoNFe(ok, QString::fromUtf8(ConteudoDe(texto, "tpEvento")).trimmed());
        const QString cnpj = QString::fromUtf8(ConteudoDe(texto, "CNPJ")).trimmed();
        arquivos.append({prefixo + QStringLiteral("-procEventoNFe.xml"),
                         arq.GetPathEvento(ok ? tipo : teNaoMapeado, cnpj), texto});
    }
    // Checked after the first pass, so identifiers are validated even when saving events is off.
    if (!arq.SalvarEvento)
        return;
    for (const Arquivo& a : arquivos)
        FPNFe->Gravar(a.nome, a.texto, a.pasta);
}

// Executar also calls this after a failed exchange, when the fields may still hold the values set
// by Clear. The text is made of two strings so that each keeps its own placeholders, starting at
// %1.
QString TNFeConsulta::GerarMsgLog()
{
    return QStringLiteral("Versão Layout: %1 \r\nIdentificador: %2 \r\nAmbiente: %3 \r\nVersão Aplicativo: %4 \r\n"
                          "Status Código: %5 \r\nStatus Descrição: %6 \r\nUF: %7 \r\nChave Acesso: %8 \r\n"
                          "Recebimento: %9 \r\n")
               .arg(Fversao, FNFeChave, TipoAmbienteToStr(FTpAmb), FverAplic, QString::number(FcStat), FXMotivo,
                    CodigoUFToUF(FcUF), FNFeChave, DataHoraLog(FDhRecbto)) +
           QStringLiteral("Protocolo: %1 \r\nDigest Value: %2 \r\n").arg(FProtocolo, FprotNFe->digVal);
}
