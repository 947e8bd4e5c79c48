/*
 * Sends batches of fiscal events and downloads documents from the national distribution service.
 * For events, DefinirURL takes route and environment from the first event, DefinirDadosMsg builds,
 * signs and validates the batch, and TratarResposta cuts the signed events out of DadosMsg again
 * to join each with its result as a procEventoNFe. For distribution, the reply's documents are
 * first named, then recorded and saved. The helpers at the top cut XML as plain text, so that
 * signed content is carried over unchanged.
 */
#include "webservices/CrvNFeEventos.h"
#include "webservices/ResultadoSefaz.h"


#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include "CrvDFeUtil.h"
#include "CrvUtil.h"
#include "pcnProcNFe.h"

namespace {

QString DataHoraLogEvento(TDateTime valor)
{
    // A TDateTime of 0 stands for no date and is logged as an empty string.
    return valor == 0 ? QString() : DeTDateTime(valor).toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

// Each `tag` element of a text, whole, in order.
QList<QByteArray> Elementos(const QByteArray& xml, const QByteArray& tag)
{
    QList<QByteArray> r;
    // The character after the name must be white space or the closing bracket, so "evento" does
    // not match a longer name that begins with it. The lazy match ends at the first closing tag,
    // so the element must not contain another of the same name, and one written with a prefix is
    // not found.
    const QRegularExpression re(QStringLiteral("<%1[\\s>].*?</%1>").arg(QString::fromLatin1(tag)),
                                QRegularExpression::DotMatchesEverythingOption);
    for (auto it = re.globalMatch(QString::fromUtf8(xml)); it.hasNext();)
        r.append(it.next().captured(0).toUtf8());
    return r;
}

// Takes what lies between the first closing bracket and the last end tag. With an opening tag of
// nine characters followed by "bc", ini is 8 and fim is 11, so mid(9, 2) returns "bc". Empty
// input, as value(0) of an empty list gives, returns empty.
QByteArray ConteudoDoElemento(const QByteArray& elemento)
{
    const qsizetype ini = elemento.indexOf('>');
    const qsizetype fim = elemento.lastIndexOf("</");
    return ini < 0 || fim <= ini ? QByteArray() : elemento.mid(ini + 1, fim - ini - 1);
}

// An XML declaration is allowed at the start of a document and nowhere else, so pieces that are to
// be joined must lose theirs.
QByteArray SemDeclaracoes(QByteArray xml)
{
    for (qsizetype i = xml.indexOf("<?xml"); i >= 0; i = xml.indexOf("<?xml")) {
        const qsizetype f = xml.indexOf("?>", i);
        // An unterminated declaration cannot be removed, and without this exit the loop would find
        // it again forever.
        if (f < 0)
            break;
        xml.remove(i, f + 2 - i);
    }
    return xml;
}

// The schema kind of an event type; schErro for the types with none.
TSchemaNFe SchemaDoEvento(TpcnTpEvento t)
{
    switch (t) {
    case teCCe: return schEnvCCe;
    case teCancelamento: return schEnvEventoCancNFe;
    case teManifDestConfirmacao: return schManifDestConfirmacao;
    case teManifDestCiencia: return schManifDestCiencia;
    case teManifDestDesconhecimento: return schManifDestDesconhecimento;
    case teManifDestOperNaoRealizada: return schManifDestOperNaoRealizada;
    case teEPECNFe: return schEnvEPEC;
    case tePedProrrog1: return schPedProrrog1;
    case tePedProrrog2: return schPedProrrog2;
    case teCanPedProrrog1: return schCanPedProrrog1;
    case teCanPedProrrog2: return schCanPedProrrog2;
    case teCancSubst: return schCancSubst;
    case teComprEntregaNFe: return schCompEntrega;
    case teCancComprEntregaNFe: return schCancCompEntrega;
    case teAtorInteressadoNFe: return schAtorInteressadoNFe;
    case teInsucessoEntregaNFe: return schInsucessoEntregaNFe;
    case teCancInsucessoEntregaNFe: return schCancInsucessoEntregaNFe;
    case teConcFinanceira: return schConcFinanceira;
    case teCancConcFinanceira: return schCancConcFinanceira;
    // DefinirDadosMsg rejects a batch in which no event has a schema kind.
    default: return schErro;
    }
}

// A file name taken from reply data is only its digits, of the expected length.
QString NomeSeguro(const QString& digitos, int tamanho, const QString& sufixo)
{
    // Digits admit no separator or dot, so the name cannot lead out of the folder it is joined to.
    // An empty or shortened identifier fails on its length.
    if (digitos.size() != tamanho || !SaoSoDigitos(digitos))
        throw ECrvNFeException(QStringLiteral("Identificador inválido na resposta da SEFAZ: ") + digitos);
    return digitos + sufixo;
}

} // namespace

// ---- TNFeEnvEvento --------------------------------------------------------------------------

TNFeEnvEvento::TNFeEnvEvento(TCrvNFe* AOwner, TEventoNFe* AEvento) : TNFeWebService(AOwner), FEvento(AEvento)
{
    Clear();
}

TNFeEnvEvento::~TNFeEnvEvento() = default;

void TNFeEnvEvento::Clear()
{
    TNFeWebService::Clear();
    FPStatus = stNFeEvento;
    FPLayout = LayNFeEvento;
    ArqEnv = QStringLiteral("ped-eve");
    ArqResp = QStringLiteral("eve");
    FcStat = 0;
    FxMotivo.clear();
    FCNPJ.clear();
    if (FPConfiguracoesNFe)
        FTpAmb = FPConfiguracoesNFe->WebServices().Ambiente;
    // The new object replaces the previous result, so references kept to the earlier reply become
    // invalid here.
    FEventoRetorno = std::make_unique<TRetEventoNFe>();
}

// The first event's type selects the folder for the whole batch; an empty batch uses teNaoMapeado.
QString TNFeEnvEvento::ObterPathEvento(const QString& CNPJ, const QString& IE)
{
    const TpcnTpEvento tipo = FEvento->Evento.Count() > 0 ? FEvento->Evento[0].InfEvento.tpEvento : teNaoMapeado;
    return FPConfiguracoesNFe->Arquivos().GetPathEvento(tipo, CNPJ, IE);
}

// The first event decides address, layout and environment for all of them, so a batch should hold
// events that share the same destination. An empty batch is refused before its first item is
// touched.
void TNFeEnvEvento::DefinirURL()
{
    const TConfiguracoesNFe& c = *FPConfiguracoesNFe;
    if (FEvento->Evento.Count() == 0)
        GerarException(QStringLiteral("ERRO: Nenhum Evento adicionado ao Lote"));
    const TInfEvento& ev = FEvento->Evento[0].InfEvento;
    FPLayout = LayNFeEvento;
    FCNPJ = ev.CNPJ;
    FTpAmb = ev.tpAmb;
    FIE = ev.detEvento.IE;
    const TpcnModeloDF modelo = ObterModeloDaChave(ev.chNFe);
    // Routing starts from the state in the document's key, not from the configured one; the cases
    // below may replace it.
    QString uf = SecaoDaUF(ExtrairUFChaveAcesso(ev.chNFe));

    // With configured state 35 and model moNFCe, this event type has its own layout and stays with
    // the key's state. Otherwise it reaches the default case and goes to AN.
    if (ev.tpEvento == teEPECNFe && c.WebServices().UFCodigo() == 35 && c.Geral().ModeloDF() == moNFCe) {
        FPLayout = LayNFCeEPEC;
    } else {
        switch (ev.tpEvento) {
        case teCCe:
        case teCancelamento:
        case tePedProrrog1:
        case tePedProrrog2:
        case teCanPedProrrog1:
        case teCanPedProrrog2:
        case teCancSubst:
            // These types keep the key's state and LayNFeEvento.
            break;
        case teInsucessoEntregaNFe:
        case teCancInsucessoEntregaNFe:
            uf = QStringLiteral("SVRS");
            break;
        case teConcFinanceira:
        case teCancConcFinanceira:
            // SVRS applies just for model moNFe; with another configured model the key's state
            // stays.
            if (c.Geral().ModeloDF() == moNFe)
                uf = QStringLiteral("SVRS");
            break;
        default:
            // The recipient's manifestations and the national events go to the national environment.
            FPLayout = LayNFeEventoAN;
            uf = QStringLiteral("AN");
            break;
        }
    }
    // The service prefix comes from the model in the key, whereas the tests above look at the
    // configured model.
    ResolverURL(ModeloDFToPrefixo(modelo), uf, FTpAmb, c.Geral().VersaoDF);
}

void TNFeEnvEvento::DefinirServicoEAction()
{
    DefinirServicoEActionNFe(QStringLiteral("NFeRecepcaoEvento4"), QStringLiteral("nfeRecepcaoEvento"),
                             QStringLiteral("RecepcaoEvento"));
}

// Works on a copy of the batch, so the caller's events are untouched until both validations pass
// and receive just their generated ids. DadosMsg serves as scratch space for signing and gets the
// complete message as the last step.
void TNFeEnvEvento::DefinirDadosMsg()
{
    TEventoNFe lote;
    lote.idLote = idLote;
    TSchemaNFe schema = schErro;
    for (const TInfEventoCollectionItem& origem : FEvento->Evento) {
        TInfEventoCollectionItem& novo = lote.Evento.New();
        novo.InfEvento = origem.InfEvento;
        // All events take the environment DefinirURL read from the first one, so the batch cannot
        // mix environments.
        novo.InfEvento.tpAmb = FTpAmb;
        const TSchemaNFe s = SchemaDoEvento(origem.InfEvento.tpEvento);
        // The last event with a known kind sets the schema used for all details; an event without
        // one does not reset it.
        if (s != schErro)
            schema = s;
    }
    lote.Versao = VersaoServico;
    AjustarOpcoes(*lote.Opcoes());
    lote.GerarXml();

    const QByteArray envio = lote.XmlEnvio.toUtf8();
    const qsizetype iniEventos = envio.indexOf("<evento ");
    const qsizetype fimLote = envio.lastIndexOf("</envEvento>");
    // Without an event or the closing tag there is nothing to sign, and the generator's alerts
    // become the message.
    if (iniEventos < 0 || fimLote < iniEventos)
        GerarException(QStringLiteral("Falha na validação da Mensagem do Evento: ") + lote.ListaDeAlertas.join(QStringLiteral("; ")));
    // Everything before the first event, including the opening tag of the batch, is kept as
    // generated and closed again after the signed events.
    const QByteArray cabecalho = SemDeclaracoes(envio.left(iniEventos));
    QByteArray assinados;
    for (const QByteArray& evento : Elementos(envio.mid(iniEventos, fimLote - iniEventos), "evento")) {
        // Each event carries its own signature over its infEvento, so they are signed one at a
        // time. The result lands in DadosMsg and the next pass overwrites it, so it is collected
        // at once.
        AssinarXML(evento, QStringLiteral("evento"), QStringLiteral("infEvento"),
                   QStringLiteral("Falha ao assinar o Envio de Evento "));
        assinados += SemDeclaracoes(DadosMsg);
    }
    const QByteArray dados = cabecalho + assinados + "</envEvento>";

    Msg.clear();
    QString erro;
    const double versao = VersaoServico.toDouble();
    const bool valido = FPNFe->SSL().Validar(dados, FPNFe->GerarNomeArqSchema(FPLayout, versao), erro);
    // If both conditions hold, the validator's text is reported rather than the lack of a schema.
    if (!valido || schema == schErro) {
        Msg = valido ? QStringLiteral("Schema do Evento não foi definido") : erro;
        throw ECrvNFeException(QStringLiteral("Falha na validação da Mensagem do Evento: ") + Msg);
    }
    // The detail of each event against its own schema (the package lacks some; those go unchecked).
    const QString arqDetalhe = FPNFe->GerarNomeArqSchemaEvento(schema, versao);
    if (QFile::exists(arqDetalhe)) {
        for (const QByteArray& evento : Elementos(envio, "evento")) {
            // Cut out of its parent, detEvento loses the namespace it inherited, so the opening
            // tag is rebuilt with it. Without it the validator would not recognise the element.
            const QByteArray det = "<detEvento versao=\"" + VersaoServico.toUtf8() + "\" xmlns=\"" +
                                   QByteArray(NAME_SPACE_NFE) + "\">" +
                                   ConteudoDoElemento(Elementos(evento, "detEvento").value(0)) + "</detEvento>";
            if (!FPNFe->SSL().Validar(det, arqDetalhe, erro)) {
                Msg = erro;
                throw ECrvNFeException(QStringLiteral("Falha na validação dos dados do Evento: ") + Msg);
            }
        }
    }
    // TratarResposta names the saved file after this id, which exists just in the copy until now.
    for (int i = 0; i < FEvento->Evento.Count() && i < lote.Evento.Count(); ++i)
        FEvento->Evento[i].InfEvento.id = lote.Evento[i].InfEvento.id;
    DadosMsg = dados;
}

// True means that the batch was processed, not that its events were accepted: a refused event
// shows in its own RetInfEvento.cStat, which callers have to check.
bool TNFeEnvEvento::TratarResposta()
{
    FEvento->idLote = idLote;
    LerResultado({QStringLiteral("nfeRecepcaoEventoResult"), QStringLiteral("nfeRecepcaoEventoNFResult"),
                  QStringLiteral("nfeResultMsg")});
    TRetEventoNFe& ret = *FEventoRetorno;
    ret.XmlRetorno = QString::fromUtf8(RetWS);
    const bool lida = ret.LerXml();
    ConferirResposta(lida, {QStringLiteral("retEnvEvento")}, ret.cStat);
    FcStat = ret.cStat;
    FxMotivo = TextoSefaz(ret.xMotivo);
    FTpAmb = ret.tpAmb;
    Msg = FxMotivo;
    // Below this point the single results are read; with another status the items keep what they
    // had.
    if (FcStat != 128)
        return false;

    // Each event is paired with its own signed element and its own result (read by namespace and
    // local name, whatever prefix the reply wrote: r.XML is its infEvento without one).
    const QList<QByteArray> enviados = Elementos(DadosMsg, "evento");
    const QByteArray ns = QByteArray(NAME_SPACE_NFE);
    TArquivosConfNFe& arq = FPConfiguracoesNFe->Arquivos();
    for (int i = 0; i < FEvento->Evento.Count(); ++i) {
        TInfEventoCollectionItem& item = FEvento->Evento[i];
        const TInfEvento& ev = item.InfEvento;
        // The first pass wants key, type and sequence to agree, which tells apart several events
        // for the same document.
        int achado = -1;
        for (int j = 0; j < ret.retEvento.Count() && achado < 0; ++j) {
            const TRetInfEvento& r = ret.retEvento[j].RetInfEvento;
            if (r.chNFe == ev.chNFe && r.tpEvento == ev.tpEvento && r.nSeqEvento == ev.nSeqEvento)
                achado = j;
        }
        // The second pass settles for the key alone, when type or sequence in the reply does not
        // agree with the event sent. Testing achado in the loop condition protects an exact match
        // and stops at the first hit.
        for (int j = 0; j < ret.retEvento.Count() && achado < 0; ++j)
            if (ret.retEvento[j].RetInfEvento.chNFe == ev.chNFe)
                achado = j;
        if (achado < 0)
            continue;
        TRetInfEvento& r = ret.retEvento[achado].RetInfEvento;
        item.RetInfEvento.tpAmb = r.tpAmb;
        item.RetInfEvento.nProt = r.nProt;
        item.RetInfEvento.dhRegEvento = r.dhRegEvento;
        item.RetInfEvento.cStat = r.cStat;
        item.RetInfEvento.xMotivo = r.xMotivo;
        // Just these three statuses yield a procEventoNFe. With another one the item keeps the
        // status and reason copied above but gets no document or file.
        if (r.cStat != 135 && r.cStat != 136 && r.cStat != 155)
            continue;

        const QByteArray v = FPNFe->LerVersaoDeParams(LayNFeEvento).toUtf8();
        // The signed events follow the order of FEvento, because DefinirDadosMsg built them from
        // it, so the same index fits both. value(i) gives an empty array past the end instead of
        // failing.
        const QByteArray enviado = enviados.value(i);
        const QByteArray assinatura = ConteudoDoElemento(Elementos(enviado, "Signature").value(0));
        // The signed infEvento goes in as the text that was sent; regenerating it could change its
        // bytes and break the signature's digest.
        const QByteArray doc = "<procEventoNFe versao=\"" + v + "\" xmlns=\"" + ns + "\"><evento versao=\"" + v + "\">" +
                               Elementos(enviado, "infEvento").value(0) +
                               "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\">" + assinatura +
                               "</Signature></evento><retEvento versao=\"" + v + "\">" +
                               r.XML + "</retEvento></procEventoNFe>";
        if (arq.SalvarEvento) {
            // SomenteDigitos drops the letters of the id. The rest is 6 digits of event type, 44
            // of key and 2 of sequence, 52 in all.
            const QString nome = NomeSeguro(SomenteDigitos(ev.id), 52, QStringLiteral("-procEventoNFe.xml"));
            const QString pasta = ObterPathEvento(ev.CNPJ, ev.detEvento.IE);
            FPNFe->Gravar(nome, doc, pasta);
            const QString caminho = QDir::cleanPath(pasta + QLatin1Char('/') + nome);
            r.NomeArquivo = caminho;
            item.RetInfEvento.NomeArquivo = caminho;
        }
        const QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + doc;
        // Until here r.XML was the bare infEvento of the reply, which doc has already used; it
        // must not be replaced earlier. This copy has the XML declaration, while Gravar receives
        // the text without it.
        r.XML = xml;
        item.RetInfEvento.XML = xml;
    }
    return true;
}

QString TNFeEnvEvento::GerarMsgLog()
{
    QString texto = QStringLiteral("Versão Layout: %1 \r\nAmbiente: %2 \r\nVersão Aplicativo: %3 \r\nStatus Código: %4 \r\n"
                                   "Status Descrição: %5 \r\n")
                        .arg(FEventoRetorno->versao, TipoAmbienteToStr(FEventoRetorno->tpAmb),
                             FEventoRetorno->verAplic, QString::number(FEventoRetorno->cStat), FEventoRetorno->xMotivo);
    // The registration time shown is that of the first result; without results the line is left
    // out.
    if (FEventoRetorno->retEvento.Count() > 0)
        texto += QStringLiteral("Recebimento: %1 \r\n").arg(DataHoraLogEvento(FEventoRetorno->retEvento[0].RetInfEvento.dhRegEvento));
    return texto;
}

// ---- TDistribuicaoDFe -----------------------------------------------------------------------

TDistribuicaoDFe::TDistribuicaoDFe(TCrvNFe* AOwner) : TNFeWebService(AOwner)
{
    Clear();
}

TDistribuicaoDFe::~TDistribuicaoDFe() = default;

void TDistribuicaoDFe::Clear()
{
    TNFeWebService::Clear();
    FPStatus = stDistDFeInt;
    FPLayout = LayDistDFeInt;
    ArqEnv = QStringLiteral("con-dist-dfe");
    ArqResp = QStringLiteral("dist-dfe");
    BodyElement = QStringLiteral("nfeDistDFeInteresse");
    HeaderElement.clear();
    // Destroys the previous reply together with its docZip items, so copy what is still needed
    // before calling Clear.
    FretDistDFeInt = std::make_unique<TRetDistDFeInt>(QStringLiteral("NFe"));
    FlistaArqs.clear();
}

void TDistribuicaoDFe::DefinirURL()
{
    const TConfiguracoesNFe& c = *FPConfiguracoesNFe;
    // The national environment serves this query whatever state cUFAutor holds; the key
    // contributes just the model prefix.
    ResolverURL(ModeloDFToPrefixo(ObterModeloDaChave(chNFe)), QStringLiteral("AN"), c.WebServices().Ambiente,
                c.Geral().VersaoDF);
}

void TDistribuicaoDFe::DefinirServicoEAction()
{
    // Names found by the address lookup take precedence and these merely fill gaps. SoapAction is
    // built from Servico, so Servico has to be settled first.
    if (Servico.isEmpty())
        Servico = GerarUrlWsdl() + QStringLiteral("NFeDistribuicaoDFe");
    if (SoapAction.isEmpty())
        SoapAction = Servico + QStringLiteral("/nfeDistDFeInteresse");
}

void TDistribuicaoDFe::DefinirDadosMsg()
{
    TDistDFeInt dist(VersaoServico, QStringLiteral("xmlns=\"%1\"").arg(QString::fromLatin1(NAME_SPACE_NFE)),
                     QStringLiteral("nfeDadosMsg"), QStringLiteral("consChNFe"), QStringLiteral("chNFe"), true);
    dist.tpAmb = FPConfiguracoesNFe->WebServices().Ambiente;
    dist.cUFAutor = cUFAutor;
    dist.CNPJCPF = CNPJCPF;
    // All three ways of asking, from a last NSU, by one NSU or by key, are handed over trimmed; no
    // choice between them is made here.
    dist.ultNSU = ultNSU.trimmed();
    dist.NSU = NSU.trimmed();
    dist.Chave = chNFe.trimmed();
    AjustarOpcoes(dist.Gerador.Opcoes);
    dist.GerarXML();
    DadosMsg = dist.Gerador.ArquivoFormatoXML;
}

QString TDistribuicaoDFe::ObterPathDownload(const TdocZipCollectionItem& item)
{
    TArquivosConfNFe& arq = FPConfiguracoesNFe->Arquivos();
    QDateTime data = QDateTime::currentDateTime();
    if (arq.EmissaoPathNFe) {
        // The folder date is the first non-zero one of the document summary's issue date, the
        // event summary's date and the full event's date. With the option off, the current time is
        // used.
        TDateTime d = item.resDFe.dhEmi;
        if (d == 0)
            d = item.resEvento.dhEvento;
        if (d == 0)
            d = item.procEvento.dhEvento;
        data = DeTDateTime(d);
    }
    // Event schemas are filed by event type, each reading the structure its schema fills; the rest
    // go to the document folder.
    switch (item.schema) {
    case schresEvento:
        return arq.GetPathDownloadEvento(item.resEvento.tpEvento, item.resDFe.xNome, item.resEvento.CNPJCPF,
                                         item.resDFe.IE, data);
    case schprocEventoNFe:
        return arq.GetPathDownloadEvento(item.procEvento.tpEvento, item.resDFe.xNome, item.procEvento.CNPJ,
                                         item.resDFe.IE, data);
    default:
        return arq.GetPathDownload(item.resDFe.xNome, item.resDFe.CNPJCPF, item.resDFe.IE, data);
    }
}

bool TDistribuicaoDFe::TratarResposta()
{
    // up to fifty documents of at most 500 KB each, compressed: far below the limit of every reply
    LerResultado({QStringLiteral("nfeDistDFeInteresseResult"), QStringLiteral("nfeResultMsg")});
    TRetDistDFeInt& ret = *FretDistDFeInt;
    // The answer may arrive as escaped text inside its wrapper, so it is unescaped before parsing.
    ret.Leitor.Arquivo = DesescaparXml(QString::fromUtf8(RetWS)).toUtf8();
    const bool lida = ret.LerXml();
    ConferirResposta(lida, {QStringLiteral("retDistDFeInt")}, ret.cStat);

    // A document whose key or id is not what a file name may be is skipped with its NSU; the
    // others are saved and the reply's NSU still counts.
    struct Arquivo {
        // Points into ret.docZip, so that collection must not change until the saving loop below
        // has ended.
        TdocZipCollectionItem* item;
        QString nome;
    };
    QList<Arquivo> arquivos;
    for (TdocZipCollectionItem& item : ret.docZip) {
        if (item.XML.isEmpty())
            continue;
        QString nome;
        try {
        switch (item.schema) {
        case schresNFe:
            nome = NomeSeguro(item.resDFe.chDFe, 44, QStringLiteral("-resNFe.xml"));
            break;
        case schresEvento:
            // named by the type's code as SEFAZ sent it: a type the table lacks is kept all the same
            nome = NomeSeguro(SomenteDigitos(item.resEvento.codigoEvento + item.resEvento.chDFe +
                                             QStringLiteral("%1").arg(int(item.resEvento.nSeqEvento), 2, 10,
                                                                      QLatin1Char('0'))),
                              52, QStringLiteral("-resEventoNFe.xml"));
            break;
        case schprocNFe:
            nome = NomeSeguro(item.resDFe.chDFe, 44, QStringLiteral("-nfe.xml"));
            break;
        case schprocEventoNFe:
            nome = NomeSeguro(SomenteDigitos(item.procEvento.Id), 52, QStringLiteral("-procEventoNFe.xml"));
            break;
        default:
            break;
        }
        } catch (const ECrvException& e) {
            // Emptying XML marks the item as unusable, and Erro tells the caller which NSU it was
            // and why.
            item.XML.clear();
            item.Erro = QStringLiteral("Documento de NSU %1: %2").arg(item.NSU, e.Message());
            continue;
        }
        arquivos.append({&item, nome});
    }

    TArquivosConfNFe& arq = FPConfiguracoesNFe->Arquivos();
    for (const Arquivo& a : arquivos) {
        const QString pasta = ObterPathDownload(*a.item);
        // Schemas without a file name are neither listed nor written, but their XML stays
        // available in the item.
        if (a.nome.isEmpty())
            continue;
        const QString caminho = QDir::cleanPath(pasta + QLatin1Char('/') + a.nome);
        // The path is recorded even when the options below prevent saving, so an entry in the list
        // does not prove that the file exists. FNomeArq ends up with the last one.
        FlistaArqs.append(caminho);
        a.item->NomeArq = caminho;
        FNomeArq = caminho;
        const bool evento = a.item->schema == schresEvento || a.item->schema == schprocEventoNFe;
        // Events need both Salvar and SalvarEvento; other documents need Salvar alone.
        if (arq.Salvar && (!evento || arq.SalvarEvento))
            FPNFe->Gravar(a.nome, a.item->XML.toUtf8(), pasta);
    }
    Msg = ret.xMotivo;
    // Statuses 137 and 138 count as success. The documents have been handled before this test, so
    // a false result does not undo files already written.
    return ret.cStat == 137 || ret.cStat == 138;
}

QString TDistribuicaoDFe::GerarMsgLog()
{
    const TRetDistDFeInt& r = *FretDistDFeInt;
    // An ultNSU below maxNSU tells the reader of the log that more documents are waiting.
    return QStringLiteral("Versão Layout: %1 \r\nAmbiente: %2 \r\nVersão Aplicativo: %3 \r\nStatus Código: %4 \r\n"
                          "Status Descrição: %5 \r\nResposta: %6 \r\nÚltimo NSU: %7 \r\nMáximo NSU: %8 \r\n")
        .arg(r.versao, TipoAmbienteToStr(r.tpAmb), r.verAplic, QString::number(r.cStat), r.xMotivo,
             DataHoraLogEvento(r.dhResp), r.ultNSU, r.maxNSU);
}

// The exception is ignored, so the user gets the same text whatever the cause.
QString TDistribuicaoDFe::GerarMsgErro(const std::exception&)
{
    return QStringLiteral("WebService Distribuição de DFe:\r\n- Inativo ou Inoperante tente novamente.");
}
