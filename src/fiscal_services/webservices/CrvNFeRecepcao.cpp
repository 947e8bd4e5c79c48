/*
 * Sends batches of documents for authorization and queries the outcome by receipt. TNFeServicoLote
 * picks version, address and service from the first document of the batch; the classes built on it
 * supply the messages and read the replies. A synchronous send gets its protocol at once, while an
 * asynchronous one yields a receipt number that TNFeRetRecepcao polls until processing ends. On
 * both paths a protocol is matched to its document by access key, the digest is checked, the
 * fields are copied, and AplicarNFeProc builds and saves the combined XML. The document list is
 * shared by pointer, so results are written straight into the caller's documents.
 */
#include "webservices/CrvNFeRecepcao.h"
#include "webservices/ResultadoSefaz.h"

#include <QFile>
#include <QRegularExpression>
#include <QThread>

#include <zlib.h>

#include "CrvDFeUtil.h"
#include "CrvUtil.h"
#include "component/CrvNFeNotasFiscais.h"
#include "messages/pcnMensagensNFe.h"
#include "pcnNFe.h"
#include "pcnProcNFe.h"

namespace {

// Returns the bytes unchanged, so what is passed in must already be UTF-8.
QByteArray ParaUtf8(const QByteArray& b) { return b; }

QString DataHoraLogRecepcao(TDateTime valor)
{
    // Zero marks a time that was not given and yields an empty text.
    return valor == 0 ? QString() : DeTDateTime(valor).toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

// The text from "<NFe" to the first "</NFe>" inclusive.
QByteArray ElementoNFe(const QByteArray& xml)
{
    const int ini = xml.indexOf("<NFe");
    // The search for the closing tag starts at the opening one, so a stray closing tag earlier in
    // the text is not picked up.
    const int fim = xml.indexOf("</NFe>", ini < 0 ? 0 : ini);
    if (ini < 0 || fim < 0)
        return QByteArray();
    // The 6 is the length of the closing tag. In "ab<NFe>x</NFe>" ini is 2 and fim is 8, so 12
    // bytes are taken from position 2.
    return xml.mid(ini, fim + 6 - ini);
}

// Cuts the declaration out and trims what remains, keeping any text that stood before it. Input
// with no declaration, or with one that is never closed, comes back untouched and untrimmed.
QByteArray SemDeclaracaoAparada(const QByteArray& xml)
{
    const int ini = xml.indexOf("<?xml");
    if (ini < 0)
        return xml;
    const int fim = xml.indexOf("?>", ini);
    return fim < 0 ? xml : (xml.left(ini) + xml.mid(fim + 2)).trimmed();
}

// Compresses in a single deflate call, which works because the output buffer is sized for the
// worst case beforehand.
QByteArray Gzip(const QByteArray& dados)
{
    z_stream z{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer in place of its own
    // wrapper.
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw ECrvDFeException(QStringLiteral("Falha ao compactar o lote"));
    // deflateBound gives the largest size the compressed data can reach, and it needs the
    // initialised stream, so it comes after deflateInit2.
    QByteArray saida(int(deflateBound(&z, uLong(dados.size()))) + 32, Qt::Uninitialized);
    // The cast drops const only to fit zlib's field type; deflate reads this buffer and does not
    // write to it.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(dados.data()));
    z.avail_in = uInt(dados.size());
    z.next_out = reinterpret_cast<Bytef*>(saida.data());
    z.avail_out = uInt(saida.size());
    const int r = deflate(&z, Z_FINISH);
    // The size is saved before the stream is released, and the release comes before the result
    // test so that a failure does not leak zlib's state.
    const auto tamanho = z.total_out;
    deflateEnd(&z);
    if (r != Z_STREAM_END)
        throw ECrvDFeException(QStringLiteral("Falha ao compactar o lote"));
    saida.resize(int(tamanho));
    return saida;
}

// Replies of the receipt query are read as text once their character references are undone.
QString TextoLegivel(const QByteArray& xml)
{
    return DesescaparXml(QString::fromUtf8(xml));
}

} // namespace

// ---- shared by the services that apply a protocol -----------------------------------------

namespace {

// The protocol's own fields (a receipt's entry or a synchronous answer's protNFe) into a document.
template <class P>
void CopiarProtocolo(TProcNFe& destino, const P& p)
{
    // The environment and the protocol's raw XML are not copied here, because their source differs
    // between the two callers; each sets tpAmb and XML_prot itself.
    destino.verAplic = p.verAplic;
    destino.chNFe = p.chDFe;
    destino.dhRecbto = p.dhRecbto;
    destino.nProt = p.nProt;
    destino.digVal = p.digVal;
    destino.cStat = p.cStat;
    destino.xMotivo = p.xMotivo;
    destino.cMsg = p.cMsg;
    destino.xMsg = p.xMsg;
}

} // namespace

// Passes quietly when validation is switched off or the reply brings no digest. A document that
// has no digest of its own passes only with ignorarCaixa; without it, a digest in the reply then
// raises.
void VerificarDigest(TCrvNFe& nfe, NotaFiscal& nota, const QString& digVal, bool ignorarCaixa)
{
    if (!nfe.Configuracoes().Geral().ValidarDigest || digVal.isEmpty())
        return;
    const QString doc = nota.NFe().signature.DigestValue;
    if (ignorarCaixa && doc.isEmpty())
        return;
    // Base64 is case-sensitive, so the exact comparison is the strict one. "aB1=" against "AB1="
    // matches with ignorarCaixa and raises without it.
    const bool iguais = ignorarCaixa ? digVal.toUpper() == doc.toUpper() : digVal == doc;
    if (!iguais)
        throw ECrvNFeException(QStringLiteral("DigestValue do documento ") + nota.NumID() + QStringLiteral(" não confere."));
}

void AplicarNFeProc(TCrvNFe& nfe, TDFeWebService& ws, NotaFiscal& nota, const QByteArray& xmlNFe,
                    const QByteArray& protNFe, const QString& versao)
{
    TProcNFe proc;
    // The document becomes a child of nfeProc, where an XML declaration would be illegal, so it is
    // removed first.
    proc.XML_NFe = SemDeclaracaoAparada(xmlNFe);
    proc.XML_prot = protNFe;
    proc.Versao = versao;
    ws.AjustarOpcoes(proc.Gerador.Opcoes);
    // A document without its NFe element would be replaced by an empty text.
    if (!proc.GerarXML())
        throw ECrvNFeException(QStringLiteral("Falha ao montar o nfeProc do documento ") + nota.NumID() +
                               QStringLiteral(": ") + proc.Gerador.ListaDeAlertas.join(QStringLiteral("; ")));
    // The new text must be in place before saving, because GravarNotaProcessada writes whatever
    // XMLOriginal holds. A failure above raises first, leaving the document's previous text
    // intact.
    nota.SetXMLOriginal(proc.Gerador.ArquivoFormatoXML);
    GravarNotaProcessada(nfe, nota);
}

void GravarNotaProcessada(TCrvNFe& nfe, NotaFiscal& nota)
{
    TArquivosConfNFe& arq = nfe.Configuracoes().Arquivos();
    // Processada is consulted here, so callers copy the protocol into the document before they
    // reach this point.
    if (!arq.Salvar || (arq.SalvarApenasNFeProcessadas && !nota.Processada()))
        return;
    const QString nomeArq = nota.NomeArq();
    // The two steps are independent. A file that already exists under the current name is
    // rewritten with the new text, and when the calculated name differs the document is saved
    // through GravarXML as well.
    if (!nomeArq.isEmpty() && QFile::exists(nomeArq))
        nfe.Gravar(nomeArq, nota.XMLOriginal());
    if (nomeArq != nota.CalcularNomeArquivoCompleto())
        nota.GravarXML();
}

// Makes the helper of the unnamed namespace reachable from other source files.
QByteArray XmlSemDeclaracao(const QByteArray& xml) { return SemDeclaracaoAparada(xml); }

// ---- TNFeServicoLote ------------------------------------------------------------------------

TNFeServicoLote::TNFeServicoLote(TCrvNFe* AOwner, TNotasFiscais* ANotasFiscais)
    : TNFeWebService(AOwner), FNotasFiscais(ANotasFiscais)
{
}

void TNFeServicoLote::InicializarServico()
{
    bool ok = false;
    // The first document speaks for the whole batch; the configured version is used only when
    // there is none. The value is fixed before the base initialisation because the address and the
    // request are chosen by it.
    FVersaoDF = FNotasFiscais && FNotasFiscais->Count() > 0
                    ? DblToVersaoDF(ok, FNotasFiscais->Items(0).NFe().infNFe.Versao)
                    : FPConfiguracoesNFe->Geral().VersaoDF;
    TNFeWebService::InicializarServico();
    // The batch's own layout decides the header, not the setting.
    HeaderElement = LoteLayout400() ? QString() : CabecalhoOriginal();
}

// Address, environment and layout are settled together here, and ServicoEActionDoLote later relies
// on the FPLayout left behind.
void TNFeServicoLote::DefinirURL()
{
    const TConfiguracoesNFe& c = *FPConfiguracoesNFe;
    TpcnModeloDF modelo = c.Geral().ModeloDF();
    if (!FNotasFiscais || FNotasFiscais->Count() == 0) {
        FcUF = c.WebServices().UFCodigo();
    } else {
        const TNFe& doc = FNotasFiscais->Items(0).NFe();
        bool ok = false;
        // The document's model replaces the configured one only when it is recognised.
        const TpcnModeloDF m = StrToModeloDF(ok, QString::number(doc.Ide.modelo));
        if (ok)
            modelo = m;
        // The state comes from the document, so the address follows its issuer even when another
        // state is configured.
        FcUF = doc.Ide.cUF;
        // A test document must not go to production or the reverse, so a mismatch raises before
        // any address is resolved.
        if (doc.Ide.tpAmb != c.WebServices().Ambiente)
            throw ECrvNFeException(QStringLiteral("Ambiente do XML (tpAmb) é diferente do configurado no Componente "
                                                  "(Configuracoes.WebServices.Ambiente)"));
    }
    FTpAmb = c.WebServices().Ambiente;
    // The two candidates are filled in by each subclass constructor, which lets one routine serve
    // both sending and querying.
    FPLayout = TCrvNFe::EhAutorizacao(FVersaoDF, modelo, FcUF) ? FLayoutAutorizacao : FLayoutRecepcao;
    ResolverURL(ModeloDFToPrefixo(modelo), SecaoDaUF(FcUF), FTpAmb, FVersaoDF);
}

void TNFeServicoLote::ServicoEActionDoLote(const QString& servico4, const QString& acao4,
                                          const QString& servicoAutorizacao, const QString& servicoRecepcao)
{
    // Compares with the layout chosen by DefinirURL, so that method must have run first.
    if (FPLayout == FLayoutRecepcao) {
        // The old reception keeps its own service whatever the layout.
        Servico = GerarUrlWsdl() + servicoRecepcao;
        // An action that is already set wins; an empty one takes the service address.
        if (SoapAction.isEmpty())
            SoapAction = Servico;
        return;
    }
    DefinirServicoEActionNFe(servico4, acao4, servicoAutorizacao, LoteLayout400());
}

// ---- TNFeRecepcao ---------------------------------------------------------------------------

TNFeRecepcao::TNFeRecepcao(TCrvNFe* AOwner, TNotasFiscais* ANotasFiscais) : TNFeServicoLote(AOwner, ANotasFiscais)
{
    // DefinirURL chooses between these two, so they are set at construction. They are not part of
    // what Clear resets.
    FLayoutAutorizacao = LayNfeAutorizacao;
    FLayoutRecepcao = LayNfeRecepcao;
    Clear();
}

TNFeRecepcao::~TNFeRecepcao() = default;

void TNFeRecepcao::Clear()
{
    TNFeWebService::Clear();
    FPStatus = stNFeRecepcao;
    FPLayout = LayNfeRecepcao;
    ArqEnv = QStringLiteral("env-lot");
    ArqResp = QStringLiteral("rec");
    Fversao.clear();
    FTMed = 0;
    FverAplic.clear();
    FcStat = 0;
    FxMotivo.clear();
    FRecibo.clear();
    FdhRecbto = 0;
    FProtocolo.clear();
    if (FPConfiguracoesNFe) {
        FTpAmb = FPConfiguracoesNFe->WebServices().Ambiente;
        FcUF = FPConfiguracoesNFe->WebServices().UFCodigo();
    }
    // New reply objects replace the old ones, so a field missing from the next reply cannot show a
    // value from the last.
    FNFeRetornoSincrono = std::make_unique<TRetConsSitNFe>(VersaoServico);
    FNFeRetorno = std::make_unique<TretEnvDFe>();
}

void TNFeRecepcao::InicializarServico()
{
    const TConfiguracoesNFe& c = *FPConfiguracoesNFe;
    const int quantidade = FNotasFiscais ? FNotasFiscais->Count() : 0;
    // NFC-e goes one document at a time and forces synchronous mode, and Sincrono stays true on
    // this object afterwards. For other models 50 documents pass and 51 raise. Both limits are
    // tested before the base initialisation.
    if (c.Geral().ModeloDF() == moNFCe) {
        Sincrono = true;
        if (quantidade > 1)
            GerarException(QStringLiteral("ERRO: Conjunto de NFC-e transmitidas (máximo de 1 NFC-e) excedido. "
                                          "Quantidade atual: %1").arg(quantidade));
    } else if (quantidade > 50) {
        GerarException(QStringLiteral("ERRO: Conjunto de NF-e transmitidas (máximo de 50 NF-e) excedido. "
                                      "Quantidade atual: %1").arg(quantidade));
    }
    TNFeServicoLote::InicializarServico();
}

void TNFeRecepcao::DefinirServicoEAction()
{
    ServicoEActionDoLote(QStringLiteral("NFeAutorizacao4"), QStringLiteral("nfeAutorizacaoLote"),
                         QStringLiteral("NfeAutorizacao"), QStringLiteral("NfeRecepcao2"));
    // The compressed form is a separate operation with its own body element. An action ending in
    // nfeAutorizacaoLote ends in nfeAutorizacaoLoteZIP in layout 4.00; earlier layouts append
    // LoteZip.
    if (Zipado) {
        SoapAction += LoteLayout400() ? QStringLiteral("ZIP") : QStringLiteral("LoteZip");
        BodyElement = QStringLiteral("nfeDadosMsgZip");
    } else {
        // Set again explicitly, so a plain send after a compressed one does not keep the zip
        // element.
        BodyElement = QStringLiteral("nfeDadosMsg");
    }
}

void TNFeRecepcao::DefinirDadosMsg()
{
    const TConfiguracoesNFe& c = *FPConfiguracoesNFe;
    // Stays empty when none of the conditions below holds, and the batch then goes out without an
    // indSinc element.
    QByteArray indicador;
    if (FPLayout == LayNfeAutorizacao || c.Geral().ModeloDF() == moNFCe || FVersaoDF >= ve310)
        indicador = Sincrono ? "<indSinc>1</indSinc>" : "<indSinc>0</indSinc>";

    QByteArray notas;
    // The element is cut from the signed XML as bytes and not written anew, since a change inside
    // signed content would invalidate the signature. Declarations and outer wrappers are left
    // behind.
    for (int i = 0; FNotasFiscais && i < FNotasFiscais->Count(); ++i)
        notas += ElementoNFe(ParaUtf8(FNotasFiscais->Items(i).XMLAssinado()));

    QByteArray dados = "<enviNFe xmlns=\"" + QByteArray(NAME_SPACE_NFE) + "\" versao=\"" + VersaoServico.toUtf8() +
                       "\"><idLote>" + EscaparXml(FLote).toUtf8() + "</idLote>" + indicador + notas + "</enviNFe>";
    // Compression yields binary data, so it is encoded in Base64 to travel inside the XML body.
    if (Zipado)
        dados = Gzip("<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + dados).toBase64();

    // Measures characters, not bytes, so an accented letter of two UTF-8 bytes counts once; for a
    // compressed batch it is the Base64 text that is measured. 512000 passes, and 512001 raises
    // with a reported size of 500 because the division drops the remainder.
    const qsizetype tamanho = QString::fromUtf8(dados).size();
    if (tamanho > 512000)
        GerarException(QStringLiteral("Tamanho do XML de Dados superior a 500 Kbytes. Tamanho atual: %1 Kbytes")
                           .arg(tamanho / 1024));
    DadosMsg = dados;
    // Forgets the receipt of an earlier send, which GerarPrefixoArquivo would otherwise use to
    // name this one's files.
    FRecibo.clear();
}

const TRetConsSitNFe& TNFeRecepcao::RetornoSincrono() const
{
    return *FNFeRetornoSincrono;
}

// TratarResposta, GerarPrefixoArquivo and GerarMsgLog all ask this, so they agree on which reply
// object is in use. An NF-e below layout 3.10 is read as asynchronous even when Sincrono is set.
bool TNFeRecepcao::LeituraAssincrona() const
{
    return (FPConfiguracoesNFe->Geral().ModeloDF() == moNFe && FVersaoDF < ve310) || !Sincrono;
}

bool TNFeRecepcao::TratarResposta()
{
    LerResultado({QStringLiteral("nfeAutorizacaoLoteResult"), QStringLiteral("nfeAutorizacaoResult"),
                  QStringLiteral("nfeAutorizacaoLoteZipResult"), QStringLiteral("nfeResultMsg"),
                  QStringLiteral("nfeResultMsgZip"), QStringLiteral("nfeRecepcaoLote2Result")});

    if (LeituraAssincrona()) {
        FNFeRetorno->XmlRetorno = QString::fromUtf8(RetWS);
        const bool lida = FNFeRetorno->LerXml();
        ConferirResposta(lida, {QStringLiteral("retEnviNFe")}, FNFeRetorno->cStat);
        Fversao = FNFeRetorno->versao;
        // The reply uses a different enumeration; whatever is not production is taken as
        // homologation.
        FTpAmb = FNFeRetorno->tpAmb == TCrvTipoAmbiente::taProducao ? taProducao : taHomologacao;
        FverAplic = FNFeRetorno->verAplic;
        FcStat = FNFeRetorno->cStat;
        FxMotivo = TextoSefaz(FNFeRetorno->xMotivo);
        FcUF = FNFeRetorno->cUF;
        FdhRecbto = FNFeRetorno->infRec.dhRecbto;
        FTMed = FNFeRetorno->infRec.tMed;
        Msg = FxMotivo;
        FRecibo = FNFeRetorno->infRec.nRec;
        // 103 means the batch was accepted for processing, not that its documents are authorized.
        // No document is changed on this path; FRecibo holds the number to query with.
        return FcStat == 103;
    }

    // The synchronous answer is read as a protocol query.
    QString texto = QString::fromUtf8(RetWS);
    // The root element is renamed in its opening and closing tags, because TRetConsSitNFe is the
    // parser for retConsSitNFe. RetWS itself keeps the text as received.
    if (texto.contains(QLatin1String("retEnviNFe"), Qt::CaseInsensitive))
        texto.replace(QLatin1String("retEnviNFe"), QLatin1String("retConsSitNFe"), Qt::CaseInsensitive);
    else
        texto.replace(QLatin1String("retConsReciNFe"), QLatin1String("retConsSitNFe"), Qt::CaseInsensitive);
    TRetConsSitNFe& ret = *FNFeRetornoSincrono;
    ret.XmlRetorno = texto;
    const bool lida = ret.LerXml();
    ConferirResposta(lida, {QStringLiteral("retEnviNFe"), QStringLiteral("retConsReciNFe"), QStringLiteral("retConsSitNFe")},
                     ret.cStat);
    Fversao = ret.versao;
    FTpAmb = ret.tpAmb;
    FverAplic = ret.verAplic;
    FdhRecbto = ret.dhRecbto;
    FcUF = ret.cUF;
    FRecibo = ret.nRec;
    // The protocol's status outranks that of the batch: a 104 carrying a protocol with 100 gives
    // 100, and a reply without a protocol gives the batch status.
    FcStat = ret.protNFe.cStat > 0 ? ret.protNFe.cStat : ret.cStat;
    FxMotivo = TextoSefaz(!ret.protNFe.xMotivo.isEmpty() ? ret.protNFe.xMotivo : ret.xMotivo);
    Msg = FxMotivo;
    // a denial carries its protocol too
    FProtocolo = ret.protNFe.nProt;
    // Both levels must succeed: the batch processed, and the protocol in a status that counts as
    // processed. Otherwise the documents stay untouched, and status and message tell why.
    if (ret.cStat != 104 || !TCrvNFe::CstatProcessado(ret.protNFe.cStat))
        return false;

    const QString chave = SomenteDigitos(ret.protNFe.chDFe);
    for (int i = 0; FNotasFiscais && i < FNotasFiscais->Count(); ++i) {
        NotaFiscal& nota = FNotasFiscais->Items(i);
        if (nota.NumID() != chave)
            continue;
        // Checked before the copy, so a digest mismatch raises while the document still has its
        // former protocol data.
        VerificarDigest(*FPNFe, nota, ret.protNFe.digVal, false);
        TProcNFe& p = nota.NFe().procNFe;
        CopiarProtocolo(p, ret.protNFe);
        p.tpAmb = ret.tpAmb;
        // Overwrites the value CopiarProtocolo has just set with the one from the reply's
        // envelope, so it has to come after that call.
        p.verAplic = ret.verAplic;
        p.XML_prot = ret.XMLprotNFe.toUtf8();
        // Runs last because it needs the protocol XML and may save the document, which by then
        // must carry its new status.
        AplicarNFeProc(*FPNFe, *this, nota, ParaUtf8(nota.XMLAssinado()), p.XML_prot, VersaoServico);
        return true;
    }
    // An authorization for a key the batch does not hold settles nothing.
    Msg = QStringLiteral("Protocolo recebido para chave que não está no lote: ") + chave;
    // FcStat and FProtocolo still show the protocol that was received; Msg and the return value
    // are what tell that no document took it.
    return false;
}

// Also changes ArqResp, the suffix for the reply file. In synchronous mode the prefix can differ
// before and after the reply: the batch number while there is no receipt, the receipt number once
// one has been read.
QString TNFeRecepcao::GerarPrefixoArquivo()
{
    if (LeituraAssincrona())
        return Lote();
    if (!Recibo().isEmpty()) {
        ArqResp = QStringLiteral("pro-rec");
        return Recibo();
    }
    ArqResp = QStringLiteral("pro-lot");
    return Lote();
}

QString TNFeRecepcao::GerarMsgLog()
{
    if (LeituraAssincrona())
        return QStringLiteral("Versão Layout: %1 \r\nAmbiente: %2 \r\nVersão Aplicativo: %3 \r\nStatus Código: %4 \r\n"
                              "Status Descrição: %5 \r\nUF: %6 \r\nRecibo: %7 \r\nRecebimento: %8 \r\nTempo Médio: %9 \r\n")
            .arg(Fversao, TipoAmbienteToStr(FTpAmb), FverAplic, QString::number(FcStat), FxMotivo, CodigoUFToUF(FcUF),
                 FRecibo, DataHoraLogRecepcao(FdhRecbto), QString::number(FTMed));
    // The synchronous form logs the access key from the protocol where the other logs receipt and
    // average time.
    return QStringLiteral("Versão Layout: %1 \r\nAmbiente: %2 \r\nVersão Aplicativo: %3 \r\nStatus Código: %4 \r\n"
                          "Status Descrição: %5 \r\nUF: %6 \r\ndhRecbto: %7 \r\nchNFe: %8 \r\n")
        .arg(Fversao, TipoAmbienteToStr(FTpAmb), FverAplic, QString::number(FcStat), FxMotivo, CodigoUFToUF(FcUF),
             DataHoraLogRecepcao(FdhRecbto), FNFeRetornoSincrono->protNFe.chDFe);
}

// ---- TNFeConsultaRecibo ---------------------------------------------------------------------

TNFeConsultaRecibo::TNFeConsultaRecibo(TCrvNFe* AOwner, TNotasFiscais* ANotasFiscais)
    : TNFeServicoLote(AOwner, ANotasFiscais)
{
    FLayoutAutorizacao = LayNfeRetAutorizacao;
    FLayoutRecepcao = LayNfeRetRecepcao;
}

TNFeConsultaRecibo::~TNFeConsultaRecibo() = default;

// The part of Clear common to both receipt queries. It leaves FNFeRetorno alone because
// TNFeRetRecepcao still needs the previous reply; each subclass replaces the object itself.
void TNFeConsultaRecibo::ClearRecibo()
{
    TNFeWebService::Clear();
    FPLayout = LayNfeRetRecepcao;
    ArqEnv = QStringLiteral("ped-rec");
    ArqResp = QStringLiteral("pro-rec");
    FverAplic.clear();
    FcStat = 0;
    FxMotivo.clear();
    Fversao.clear();
    FxMsg.clear();
    FcMsg = 0;
    if (FPConfiguracoesNFe) {
        FTpAmb = FPConfiguracoesNFe->WebServices().Ambiente;
        FcUF = FPConfiguracoesNFe->WebServices().UFCodigo();
    }
}

void TNFeConsultaRecibo::DefinirServicoEAction()
{
    ServicoEActionDoLote(QStringLiteral("NFeRetAutorizacao4"), QStringLiteral("nfeRetAutorizacaoLote"),
                         QStringLiteral("NfeRetAutorizacao"), QStringLiteral("NfeRetRecepcao2"));
}

void TNFeConsultaRecibo::DefinirDadosMsg()
{
    TConsReciDFe cons(VersaoServico, QStringLiteral("xmlns=\"%1\"").arg(QString::fromLatin1(NAME_SPACE_NFE)),
                      QStringLiteral("NFe"));
    AjustarOpcoes(cons.Gerador.Opcoes);
    cons.tpAmb = FTpAmb;
    // The receipt number has to be filled in before the run, as nothing here obtains it.
    cons.nRec = FRecibo;
    cons.GerarXML();
    DadosMsg = cons.Gerador.ArquivoFormatoXML;
}

// Common reading for both receipt queries. It fills the batch-level fields and leaves the
// individual protocols in FNFeRetorno, which must already have been created by Clear.
void TNFeConsultaRecibo::LerRetorno()
{
    LerResultado({QStringLiteral("nfeRetAutorizacaoResult"), QStringLiteral("nfeRetAutorizacaoLoteResult"),
                  QStringLiteral("nfeResultMsg"), QStringLiteral("nfeRetRecepcao2Result")});
    TRetConsReciDFe& ret = *FNFeRetorno;
    ret.Leitor.Arquivo = TextoLegivel(RetWS).toUtf8();
    const bool lida = ret.LerXML();
    ConferirResposta(lida, {QStringLiteral("retConsReciNFe")}, ret.cStat);
    Fversao = ret.versao;
    FTpAmb = ret.tpAmb;
    FverAplic = ret.verAplic;
    FcStat = ret.cStat;
    FcUF = ret.cUF;
    FxMotivo = TextoSefaz(ret.xMotivo);
    FcMsg = ret.cMsg;
    FxMsg = ret.xMsg;
    Msg = FxMotivo;
}

QString TNFeConsultaRecibo::GerarMsgLog()
{
    return QStringLiteral("Versão Layout: %1 \r\nAmbiente: %2 \r\nVersão Aplicativo: %3 \r\nRecibo: %4 \r\n"
                          "Status Código: %5 \r\nStatus Descrição: %6 \r\nUF: %7 \r\n")
        .arg(Fversao, TipoAmbienteToStr(FTpAmb), FverAplic, FRecibo, QString::number(FcStat), FxMotivo,
             CodigoUFToUF(FcUF));
}

// ---- TNFeRetRecepcao ------------------------------------------------------------------------

TNFeRetRecepcao::TNFeRetRecepcao(TCrvNFe* AOwner, TNotasFiscais* ANotasFiscais)
    : TNFeConsultaRecibo(AOwner, ANotasFiscais)
{
    // The waits in Executar go through this callable, in milliseconds. This one blocks the calling
    // thread.
    Esperar = [](int ms) { QThread::msleep(ulong(ms)); };
    Clear();
}

void TNFeRetRecepcao::Clear()
{
    ClearRecibo();
    FPStatus = stNFeRetRecepcao;
    // A new query forgets what the previous reply had given the documents.
    if (FNFeRetorno && FNotasFiscais) {
        // The previous reply tells which documents to wipe, so it is walked before being replaced
        // at the end. During construction there is no reply yet and the block is skipped.
        for (const TProtDFeCollectionItem& p : FNFeRetorno->ProtDFe) {
            const QString chave = SomenteDigitos(p.chDFe);
            for (int i = 0; i < FNotasFiscais->Count(); ++i) {
                NotaFiscal& nota = FNotasFiscais->Items(i);
                if (nota.NumID() != chave)
                    continue;
                TProcNFe& proc = nota.NFe().procNFe;
                proc.verAplic.clear();
                proc.chNFe.clear();
                proc.dhRecbto = 0;
                proc.nProt.clear();
                proc.digVal.clear();
                proc.xMotivo.clear();
                proc.xMsg.clear();
                proc.cStat = 0;
                proc.cMsg = 0;
            }
        }
    }
    FNFeRetorno = std::make_unique<TRetConsReciDFe>(QStringLiteral("NFe"));
}

bool TNFeRetRecepcao::TratarResposta()
{
    LerRetorno();
    // True here means still processing, not success: Executar repeats the query for as long as it
    // gets true.
    return FcStat == 105;
}

void TNFeRetRecepcao::FinalizarServico()
{
    // The idle status is not set here; the guard in Executar does that once the whole polling has
    // ended.
    RestaurarTransporte();
}

bool TNFeRetRecepcao::Executar()
{
    // The destructor returns the component to idle on every way out of Executar, including an
    // exception from a query or a digest check.
    struct Ocioso {
        TCrvNFe* nfe;
        ~Ocioso() { nfe->SetStatus(stIdle); }
    } ocioso{FPNFe};
    FPNFe->SetStatus(stNFeRetRecepcao);

    const TWebServicesConf& ws = FPConfiguracoesNFe->WebServices();
    // The first query also waits, to give the batch time to be processed.
    Esperar(int(ws.AguardarConsultaRet));
    bool emProcessamento = TNFeWebService::Executar();
    // The limit counts repeats, not queries: with 3 attempts configured there are at most 4
    // queries, the first one included.
    for (int repeticoes = 0; emProcessamento && repeticoes < ws.Tentativas(); ++repeticoes) {
        // A second is the least wait between queries: a setting of 200 waits 1000 ms, one of 3000
        // waits 3000.
        Esperar(int(qMax<uint32_t>(ws.IntervaloTentativas(), 1000)));
        emProcessamento = TNFeWebService::Executar();
    }
    // Protocols are applied only for a processed batch. One still at 105 after the last repeat
    // returns false and leaves the documents unchanged.
    return FcStat == 104 ? TratarProtocolos() : false;
}

bool TNFeRetRecepcao::TratarProtocolos()
{
    const TProtDFeCollection& protocolos = FNFeRetorno->ProtDFe;
    if (protocolos.Count() > 0) {
        // The first protocol's reason replaces the batch's general one, even when later protocols
        // say something else.
        Msg = protocolos[0].xMotivo;
        FxMotivo = Msg;
    }
    for (const TProtDFeCollectionItem& p : protocolos) {
        const QString chave = SomenteDigitos(p.chDFe);
        for (int i = 0; FNotasFiscais && i < FNotasFiscais->Count(); ++i) {
            NotaFiscal& nota = FNotasFiscais->Items(i);
            if (nota.NumID() != chave)
                continue;
            // A mismatch raises and ends the loop; documents handled before it keep the protocols
            // they received.
            VerificarDigest(*FPNFe, nota, p.digVal, false);
            TProcNFe& proc = nota.NFe().procNFe;
            CopiarProtocolo(proc, p);
            proc.tpAmb = p.tpAmb;
            proc.XML_prot = p.XMLprotDFe.toUtf8();
            // A rejected document still receives the protocol fields copied above, but no nfeProc
            // is built for it.
            if (TCrvNFe::CstatProcessado(p.cStat))
                AplicarNFeProc(*FPNFe, *this, nota, ParaUtf8(nota.XMLAssinado()), proc.XML_prot, VersaoServico);
            break;
        }
    }

    bool algumaConfirmada = false;
    QString naoConfirmadas;
    // Walks the batch and not the protocols, so a document the reply did not mention is examined
    // too. Number 12 with status 204 is listed as 12->204- followed by its message.
    for (int i = 0; FNotasFiscais && i < FNotasFiscais->Count(); ++i) {
        NotaFiscal& nota = FNotasFiscais->Items(i);
        if (nota.Confirmada())
            algumaConfirmada = true;
        else
            naoConfirmadas += QStringLiteral("%1->%2-%3\r\n").arg(nota.NFe().Ide.nNF).arg(nota.cStat()).arg(nota.Msg());
    }
    if (!naoConfirmadas.isEmpty())
        Msg = QStringLiteral("Nota(s) não confirmadas:\r\n") + naoConfirmadas;
    if (protocolos.Count() > 0) {
        ChaveNFe = protocolos[0].chDFe;
        Protocolo = protocolos[0].nProt;
        // Replaces the batch's 104 with the first document's status, for instance 100. Executar
        // has tested for 104 before calling, and code that runs later sees the document's status.
        FcStat = protocolos[0].cStat;
    }
    // One confirmed document is enough for true. In a mixed batch the caller has to read Msg to
    // learn which ones failed.
    return algumaConfirmada;
}

QString TNFeRetRecepcao::GerarMsgLog()
{
    return TNFeConsultaRecibo::GerarMsgLog() +
           QStringLiteral("cMsg: %1 \r\nxMsg: %2 \r\n").arg(QString::number(FcMsg), FxMsg);
}

// ---- TNFeRecibo -----------------------------------------------------------------------------

TNFeRecibo::TNFeRecibo(TCrvNFe* AOwner, TNotasFiscais* ANotasFiscais) : TNFeConsultaRecibo(AOwner, ANotasFiscais)
{
    Clear();
}

void TNFeRecibo::Clear()
{
    ClearRecibo();
    FPStatus = stNFeRecibo;
    // Unlike TNFeRetRecepcao, discards the previous reply without touching the documents.
    FNFeRetorno = std::make_unique<TRetConsReciDFe>(QStringLiteral("NFe"));
}

bool TNFeRecibo::TratarResposta()
{
    LerRetorno();
    // Asks once, with no polling in this class, and true means the batch was processed. The
    // protocols stay in FNFeRetorno and are not applied to the documents here.
    return FcStat == 104;
}
