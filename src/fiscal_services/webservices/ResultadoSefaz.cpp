/*
 * Reduces the replies of the send, the batch query and the key query to one common record, then
 * decides from that record what became of a document. The RespostaDe functions only copy; they do
 * not judge whether a protocol belongs to the document. ClassificarResultado makes that judgement
 * by comparing key and environment, and ResultadoDoDocumento adds a check of the document's own
 * XML. No state is kept between calls.
 */
#include "webservices/ResultadoSefaz.h"

#include "TrechoTexto.h"

#include "CrvUtil.h"
#include "component/CrvNFe.h"
#include "component/CrvNFeNotasFiscais.h"
#include "pcnNFe.h"
#include "webservices/CrvWebServicesNFe.h"
#include "messages/pcnMensagensNFe.h"
#include "webservices/CrvNFeConsulta.h"
#include "webservices/CrvNFeRecepcao.h"

bool StatusAutorizado(int cStat)
{
    return cStat == 100 || cStat == 150;
}

bool StatusDenegado(int cStat)
{
    return cStat == 110 || cStat == 205 || cStat == 301 || cStat == 302 || cStat == 303;
}

bool StatusRecebido(int cStat)
{
    return cStat == 103 || cStat == 105 || cStat == 204;
}

bool StatusIndisponivel(int cStat)
{
    return cStat == 108 || cStat == 109;
}

bool StatusCancelado(int cStat)
{
    return cStat == 101 || cStat == 135 || cStat == 151 || cStat == 155;
}

TResultadoSefaz ClassificarResultado(const QString& chave, TpcnTipoAmbiente ambiente, const TRespostaSefaz& r)
{
    // Tested before the environment: a record without an answer still has the default tpAmb, and a
    // production document would otherwise come out as Recebida instead of Indisponivel.
    if (!r.Respondeu || r.cStat <= 0 || StatusIndisponivel(r.cStat))
        return TResultadoSefaz::Indisponivel;
    // an answer from the other environment says nothing of this document
    if (r.tpAmb != ambiente)
        return TResultadoSefaz::Recebida;
    const QString chaveProtocolo = SomenteDigitos(r.chNFe);
    if (!chaveProtocolo.isEmpty()) {
        // Keys are compared by digits alone, so a text prefix on either side makes no difference.
        if (chaveProtocolo != SomenteDigitos(chave))
            return TResultadoSefaz::Recebida;
        // From here the protocol's status decides and the batch's is ignored: a batch at 104 whose
        // protocol for this key has 100 is Autorizada, and one whose protocol has 539 is
        // Rejeitada.
        if (StatusAutorizado(r.cStatProtocolo))
            return TResultadoSefaz::Autorizada;
        if (StatusDenegado(r.cStatProtocolo))
            return TResultadoSefaz::Denegada;
        // A protocol with the right key but no status settles nothing, so it must not fall through
        // to Rejeitada.
        if (StatusRecebido(r.cStatProtocolo) || r.cStatProtocolo <= 0)
            return TResultadoSefaz::Recebida;
        if (StatusIndisponivel(r.cStatProtocolo))
            return TResultadoSefaz::Indisponivel;
        return TResultadoSefaz::Rejeitada;
    }
    // No protocol: a status that only a protocol could carry (authorised, denied, a processed
    // batch) is not an answer about this key.
    if (StatusRecebido(r.cStat) || StatusAutorizado(r.cStat) || StatusDenegado(r.cStat) || r.cStat == 104 ||
        StatusCancelado(r.cStat))
        return TResultadoSefaz::Recebida;
    // What is left is a refusal of the request itself, such as a query answered 217 with no
    // protocol.
    return TResultadoSefaz::Rejeitada;
}

TResultadoSefaz ResultadoDoDocumento(const NotaFiscal& nota, const TRespostaSefaz& r)
{
    const TResultadoSefaz resultado = ClassificarResultado(nota.NumID(), nota.NFe().Ide.tpAmb, r);
    if (resultado == TResultadoSefaz::Autorizada && !nota.XMLOriginal().contains("<protNFe"))
        return TResultadoSefaz::Recebida;
    return resultado;
}

int StatusDaResposta(const QString& chave, const TRespostaSefaz& r)
{
    // With a reply at 104 and a protocol at 100, this key's document shows 100; if the protocol is
    // for another key, it shows 104.
    const bool proprio = r.cStatProtocolo > 0 && SomenteDigitos(r.chNFe) == SomenteDigitos(chave);
    return proprio ? r.cStatProtocolo : r.cStat;
}

TRespostaSefaz RespostaDoUltimoEnvio(TCrvNFe& nfe, const QString& chave)
{
    TNFeRetRecepcao& ret = nfe.WebServices().Retorno();
    // A query status of 0 means no answer is held there, and the reply to the send is then the
    // latest word.
    return ret.NFeRetorno().cStat > 0 ? RespostaDoRetorno(ret, chave) : RespostaDoEnvio(nfe.WebServices().Enviar());
}

namespace {

TpcnTipoAmbiente AmbientePcn(TCrvTipoAmbiente a)
{
    return a == TCrvTipoAmbiente::taProducao ? taProducao : taHomologacao;
}

} // namespace

QString TextoSefaz(const QString& texto) { return TrechoDe(texto, 255); }

TRespostaSefaz RespostaDoEnvio(const TNFeRecepcao& envio)
{
    TRespostaSefaz r;
    r.Respondeu = envio.cStat() > 0;
    r.NadaEnviado = !r.Respondeu && envio.NadaEnviado;
    r.tpAmb = envio.TpAmb();
    // A synchronous reply brings the protocol with it. Otherwise the protocol fields stay empty,
    // and a batch at 103 is classified as Recebida by its own status.
    const TRetConsSitNFe& sinc = envio.RetornoSincrono();
    if (sinc.cStat > 0) {
        r.cStat = sinc.cStat;
        r.chNFe = sinc.protNFe.chDFe;
        r.cStatProtocolo = sinc.protNFe.cStat;
        r.nProt = sinc.protNFe.nProt;
    } else {
        r.cStat = envio.cStat();
    }
    r.xMotivo = TextoSefaz(envio.xMotivo());
    return r;
}

TRespostaSefaz RespostaDoRetorno(TNFeRetRecepcao& retorno, const QString& chave)
{
    TRespostaSefaz r;
    TRetConsReciDFe& ret = retorno.NFeRetorno();
    r.Respondeu = ret.cStat > 0;
    r.cStat = ret.cStat;
    r.tpAmb = ret.tpAmb;
    r.xMotivo = TextoSefaz(ret.xMotivo);
    const QString procurada = SomenteDigitos(chave);
    // Looking for key A in protocols B, A: B is taken because chNFe is still empty, then A
    // overwrites it and ends the loop. In B, C, B stays and C is skipped, so the classification
    // sees a foreign key and not a missing protocol.
    for (const TProtDFeCollectionItem& p : ret.ProtDFe) {
        // this key's protocol; failing that, the first one tells the answer is about another key
        if (SomenteDigitos(p.chDFe) != procurada && !r.chNFe.isEmpty())
            continue;
        r.chNFe = p.chDFe;
        r.cStatProtocolo = p.cStat;
        r.nProt = p.nProt;
        r.xMotivo = TextoSefaz(p.xMotivo);
        if (SomenteDigitos(p.chDFe) == procurada)
            break;
    }
    return r;
}

TRespostaSefaz RespostaDaConsulta(TNFeConsulta& consulta)
{
    TRespostaSefaz r;
    r.Respondeu = consulta.cStat() > 0;
    r.cStat = consulta.cStat();
    r.tpAmb = consulta.TpAmb();
    // The protocol is copied without comparing its key; ClassificarResultado does that.
    const TProcNFe& p = consulta.protNFe();
    r.chNFe = p.chNFe;
    r.cStatProtocolo = p.cStat;
    r.nProt = p.nProt;
    r.xMotivo = p.xMotivo.isEmpty() ? consulta.XMotivo() : TextoSefaz(p.xMotivo);
    return r;
}
