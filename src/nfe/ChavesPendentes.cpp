/*
 * Settles what earlier exchanges with SEFAZ left open for one company and document model: keys
 * sent without an answer, cancellations and voidings asked, correction letters, documents issued
 * offline, and authorised sales whose conclusion was not written. Screens enter through
 * ResolverPendentesComAviso, which marks the act and hands the work to ResolverChavesPendentes;
 * that one asks SEFAZ about a key first and only then cancels, voids or records it. What depends
 * on the model is done by functions registered beforehand in the tables below, so they must be set
 * before the first run. A failure over one document is caught and listed as pending, so the rest
 * still go. The try marks are written after the exchange, and ChavesEsperamResposta relies on that
 * order.
 */
#include "ChavesPendentes.h"
#include "CartasCorrecao.h"
#include "CaravoRoot.h"
#include "IniFile.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QHash>
#include <QMap>
#include <QSet>
#include <optional>

#include "App.Funcoes.h"
#include "App.Mensagens.h"
#include "App.SQL.h"
#include "CatalogoAtos.h"
#include "Classe.LogError.h"
#include "Classe.Parametros.h"
#include "CrvTimeZone.h"
#include "Classe.Sistema.h"
#include "CrvQuery.h"
#include "CrvUtil.h"
#include "DestinoDocumentoNFe.h"
#include "DocumentosGuardados.h"
#include "EventoCancelamento.h"
#include "component/CrvNFe.h"
#include "component/CrvNFeNotasFiscais.h"
#include "pcnNFe.h"
#include "webservices/CrvNFeConsulta.h"
#include "webservices/CrvNFeInutilizacao.h"
#include "webservices/CrvWebServicesNFe.h"
#include "webservices/ResultadoSefaz.h"
#include "TextosNFe.h"

namespace {

// Built on the first call, so a registration made while the program is still starting finds the
// table ready whatever the order of start. Keyed by model, "55" or "65".
QHash<QString, TCancelamentoConfirmado>& Confirmacoes()
{
    static QHash<QString, TCancelamentoConfirmado> h;
    return h;
}

QHash<QString, TConclusaoAutorizada>& Conclusoes()
{
    static QHash<QString, TConclusaoAutorizada> h;
    return h;
}

QHash<QString, TRespostaDoEnvio>& RespostasDoEnvio()
{
    static QHash<QString, TRespostaDoEnvio> h;
    return h;
}

// A model missing here makes AutorizadasAbertas answer an empty list, so sales this program could
// not conclude are neither counted nor tried.
QHash<QString, TConcluirDoRegistro>& ConclusoesDoRegistro()
{
    static QHash<QString, TConcluirDoRegistro> h;
    return h;
}

// Sales of the company and model whose key is recorded authorised and which are still open: the
// conclusion F5 did not get to write. Sale and number.
QList<std::pair<int, int>> AutorizadasAbertas(int empresa, const QString& modelo)
{
    QList<std::pair<int, int>> l;
    if (!ConclusoesDoRegistro().contains(modelo))
        return l;
    // The join asks that the sale still hold this very key: a sale that went on under another
    // number is not matched by the record of its old one.
    TQueryPtr q = AbrirQuery(P("SELECT V.CODIGO, K.NUMERO FROM NFE_CHAVES K JOIN VENDAS V ON V.CODIGO = K.ID_VENDA AND "
                               "V.NFE_CHAVEACESSO = K.CHAVE WHERE K.EMPRESA=:E AND K.MODELO=:M AND K.ESTADO='AUTORIZADA' "
                               "AND V.EMPRESA=:E AND V.STATUS='ABERTO' ORDER BY V.CODIGO"),
                             {{P("E"), empresa}, {P("M"), modelo}});
    for (q->First(); !q->Eof(); q->Next())
        l.append({q->Fields(0).AsInteger(), q->Fields(1).AsInteger()});
    return l;
}

QHash<QString, TEnviarOffline>& EnviosOffline()
{
    static QHash<QString, TEnviarOffline> h;
    return h;
}

// NFE_CHAVES (aliased K): a key signed offline whose concluded sale still holds it unsent.
QString CondicaoOfflineAEnviar(bool contingenciaNFe = true)
{
    // an NFC-e issued offline, or an NF-e issued in contingency (situation 7), signed and not sent
    return P("(K.ESTADO='ASSINADA' AND EXISTS (SELECT 1 FROM VENDAS V WHERE V.CODIGO=K.ID_VENDA AND "
             "TRIM(V.NFE_CHAVEACESSO)=K.CHAVE AND (V.NFE_TRANSMITIDO='OFFLINE'") +
           (contingenciaNFe ? P(" OR (K.MODELO='55' AND TRIM(V.NFE_SITUACAOCODIGO)='7')") : QString()) +
           P(") AND V.STATUS='SIM' AND COALESCE(V.OPERACAO, '') <> 'CANCELADA'))");
}

QString NomeDoModelo(const QString& modelo) { return modelo == u"55" ? P("NF-e") : P("NFC-e"); }

// An event for the key is registered already (an earlier try whose answer was lost).
constexpr int kStatusEventoDuplicado = 573;

// The defaults stand for "no answer": cStat 0 and Respondeu false. A refusal also sets Respondeu,
// so a registered event is told by cStat, not by this flag.
struct TRespostaEvento
{
    bool Respondeu = false;
    int cStat = 0;
    QString Protocolo, Motivo;
    QByteArray Xml; // the processed event, when registered
};

// The cancellation event of `chave` with its authorisation protocol: no file of the document is
// needed. With `substituta` an NFC-e's substitution (110112).
TRespostaEvento EnviarCancelamento(TCrvNFe& nfe, const QString& cnpj, const QString& chave, const QString& protocolo,
                                   const QString& justificativa, const QString& substituta)
{
    TRespostaEvento r;
    // Taken once, so the time written in the event and the time its file is kept under are the
    // same instant.
    const QDateTime momento = QDateTime::currentDateTime();
    qint64 lote = 0;
    // The reference points into the component's own batch: the fields set below are what
    // EnviarLoteDeUmEvento sends. Starting another batch before that would clear them.
    TInfEvento& ev = NovoLoteDeUmEvento(nfe, cnpj, lote);
    ev.chNFe = chave;
    ev.dhEvento = DataHoraNaUF(Parametros->Empresa.UF, momento);
    ev.detEvento.nProt = protocolo;
    ev.detEvento.xJust = justificativa;
    // The length of `substituta` alone picks the event: a full 44-digit key makes a substitution
    // that names it, an empty text makes a plain cancellation.
    if (Chave44(substituta)) {
        ev.tpEvento = teCancSubst;
        // The first two digits of a key are the code of its state: a key starting with 35 gives
        // 35.
        ev.detEvento.cOrgaoAutor = chave.left(2).toInt();
        ev.detEvento.verAplic = P("Caravo");
        ev.detEvento.chNFeRef = substituta;
    } else {
        ev.tpEvento = teCancelamento;
    }
    // Null means nothing came back; `r` then goes out with its defaults, which
    // DesfechoDoCancelamento reads as a fate still unknown, not as a refusal.
    const TRetInfEvento* ret = EnviarLoteDeUmEvento(nfe, lote);
    if (!ret)
        return r;
    r.cStat = ret->cStat;
    r.Respondeu = ret->cStat > 0;
    r.Protocolo = ret->nProt;
    r.Motivo = TextoSefaz(ret->xMotivo);
    // 155: registered out of time, as 135
    if (StatusCancelado(r.cStat) && !ret->XML.isEmpty()) {
        r.Xml = ret->XML;
        GuardarProcEventoCancelamento(nfe, cnpj, chave, momento, ret->XML);
    }
    return r;
}

// With `arquivo` (the document's signed file, read whole) the query is made with the document
// loaded, so an authorisation is written into it as its own answer would have been.
TRespostaSefaz Consultar(TCrvNFe& nfe, const QString& chave, QString& protocoloCancelamento,
                         const QString& arquivo = QString())
{
    // Cleared first, so that a count of 1 after the load can only be the file read here.
    nfe.NotasFiscais().Clear();
    bool carregada = false;
    if (!arquivo.trimmed().isEmpty()) {
        try {
            // The file is taken only if it holds one note and that note is this key. A missing,
            // unreadable or foreign file is dropped and the query goes by the key alone, so
            // another document's file is not given this answer.
            carregada = nfe.NotasFiscais().LoadFromFile(ArquivoDoDocumento(arquivo, chave).trimmed()) &&
                        nfe.NotasFiscais().Count() == 1 &&
                        nfe.NotasFiscais().Items(0).NumID() == chave;
        } catch (const std::exception&) {
        }
        if (!carregada)
            nfe.NotasFiscais().Clear();
    }
    // An exception here is not the outcome: the caller judges by the status left in the service,
    // through Respondeu and cStat.
    try {
        carregada ? nfe.Consultar() : nfe.Consultar(chave);
    } catch (const std::exception&) {
    }
    TNFeConsulta& c = nfe.WebServices().Consulta();
    // the cancellation's own event protocol, never the authorisation's
    protocoloCancelamento = c.ProtocoloCancelamento();
    return RespostaDaConsulta(c);
}

// The sale's own key replacing a pending NFC-e key, when SEFAZ authorised it: the substitution's
// reference. Anything else is cancelled by a plain cancellation.
QString Substituta(const TChaveRegistrada& k)
{
    // Only an NFC-e tied to a sale can be replaced by another. An empty answer leads
    // EnviarCancelamento to the plain event.
    if (k.Modelo != u"65" || k.Venda <= 0)
        return {};
    const TEstadoDocumento d = LerEstadoDocumento(k.Venda);
    // Example: key A stayed pending and the sale was issued again under key B. With B authorised
    // this returns B; with B not authorised yet, or the sale still under A, it returns nothing.
    if (!d.Existe || !Autorizada(d) || d.Chave == k.Chave)
        return {};
    return d.Chave;
}

// A note's own key whose send may have gone out, as the query answered it: authorised, written
// back and concluded there and then (stock, cash, receivables, its order) as its answer would have;
// denied, written back; not at SEFAZ, signed and not sent. What became of it, or nothing while it
// waits.
std::optional<QString> ResolverEnvio(TCrvNFe& nfe, const TChaveRegistrada& k, const TRespostaSefaz& r)
{
    // a counter's sale records its answer itself
    const bool daVenda = k.Modelo == u"65";
    if (r.cStat == kStatusNaoConsta) {
        // a counter's sale signed and not received stays open and signed: its F5 sends it again
        if (daVenda)
            return std::nullopt;
        // another terminal's send may still be on its way: it waits for that terminal or its end
        if (!EnvioNFeNaoConsta(k.Venda, k.Chave))
            return std::nullopt;
        return P("não chegou à SEFAZ; a nota segue assinada e é enviada quando for transmitida.");
    }
    // The protocol's status counts only if the answer names this key. Otherwise it is 0, neither
    // authorised nor denied, and the key goes on waiting.
    const int situacao = r.chNFe == k.Chave ? r.cStatProtocolo : 0;
    if (!StatusAutorizado(situacao) && !StatusDenegado(situacao))
        return std::nullopt;
    TRetornoNFe retorno;
    retorno.Chave = k.Chave;
    // The sale's recorded path is the fallback; it is replaced below when the note loaded by
    // Consultar is the one written.
    retorno.Arquivo = LerEstadoDocumento(k.Venda).Arquivo;
    // the note loaded for the query holds its protocol now: its file is written with it
    if (nfe.NotasFiscais().Count() == 1 && nfe.NotasFiscais().Items(0).NumID() == k.Chave &&
        nfe.NotasFiscais().Items(0).NFe().procNFe.cStat == situacao) {
        // Reached only if the loaded note is this key and already carries the status just read. A
        // note loaded but not updated by the query is not written over its file.
        nfe.NotasFiscais().GravarXML();
        retorno.Arquivo = nfe.NotasFiscais().Items(0).NomeArq();
    }
    if (daVenda) {
        // The counter's sale is recorded by its own registered function. Without one the throw is
        // caught in ResolverChavesPendentes, which keeps the key pending with this reason.
        const TRespostaDoEnvio registrar = RespostasDoEnvio().value(k.Modelo);
        if (!registrar)
            throw EDestinoRecusado(QStringLiteral("Não há como registrar a resposta da %1 neste programa.").arg(NomeDoModelo(k.Modelo)));
        return registrar(k, situacao, r.nProt, r.xMotivo, retorno.Arquivo);
    }
    retorno.Protocolo = r.nProt;
    retorno.Motivo = r.xMotivo;
    retorno.Codigo = QString::number(situacao);
    retorno.Transmitida = true;
    // A denied note is recorded but not concluded: stock, cash and receivables move for an
    // authorised one only.
    retorno.Fechar = StatusAutorizado(situacao);
    const TConclusaoAutorizada concluir = Conclusoes().value(k.Modelo);
    // Tested before anything is written, so an authorisation is not recorded on the note by a
    // program that has no way to conclude it.
    if (retorno.Fechar && !concluir)
        throw EDestinoRecusado(QStringLiteral("Não há como concluir a %1 autorizada neste programa.").arg(NomeDoModelo(k.Modelo)));
    // The conclusion runs inside the recording, on the connection handed to it, and is told by
    // `primeira` what the recording knows of it. It must write through that connection and not
    // open another.
    RegistrarRetornoNFe(k.Venda, retorno, [&](TCrvConexao& c, bool primeira) {
        if (retorno.Fechar)
            concluir(c, k.Venda, primeira);
    });
    if (StatusDenegado(situacao))
        return QStringLiteral("denegada pela SEFAZ (%1 - %2).").arg(situacao).arg(r.xMotivo);
    // concluded with no register open: its money waits in none
    if (AbrirQuery(P("SELECT COUNT(*) FROM CAIXA_MOVIMENTO WHERE ID_VENDA = :V AND ID_CAIXA = 0 AND EFETIVADO = 'NAO'"),
                   {{P("V"), k.Venda}})
            ->Fields(0)
            .AsInteger() > 0)
        return QStringLiteral("autorizada pela SEFAZ (protocolo %1) e concluída: estoque e contas lançados. O caixa dela está "
                              "fechado e não há caixa aberto do usuário dela nem seu: o dinheiro aguarda um caixa aberto; "
                              "abra o seu caixa e clique em \"Pendentes SEFAZ\" de novo para lançá-lo nele.")
            .arg(r.nProt);
    return QStringLiteral("autorizada pela SEFAZ (protocolo %1) e concluída: estoque, caixa e contas lançados.").arg(r.nProt);
}

// One document's settlement writes only its own sale's rows: its mark names that sale, and the
// list holds the act to it. A key with no sale yet names none, so it writes no sale.
TAtoEmCurso MarcaDaVenda(int empresa, int venda)
{
    return SeguirAtoSemDireito("PendentesSefaz", empresa, ConexaoPrincipal(),
                               venda > 0 ? std::optional<qint64>(venda) : std::nullopt);
}

// A voiding asked earlier and settled now writes whichever rows hold its numbers, and in them only
// what a voiding changes: an act of its own, held to those columns.
TAtoEmCurso MarcaDaInutilizacao(int empresa)
{
    return SeguirAtoSemDireito("InutilizacaoPedidaSefaz", empresa, ConexaoPrincipal());
}

} // namespace

// Registering a model again replaces its function. The function given must be callable: the counts
// for offline documents ask only whether the model is in the table, while the sending tests the
// function itself.
void DefinirCancelamentoConfirmado(const QString& modelo, TCancelamentoConfirmado f) { Confirmacoes()[modelo] = std::move(f); }
void DefinirEnvioOffline(const QString& modelo, TEnviarOffline f) { EnviosOffline()[modelo] = std::move(f); }
void DefinirRespostaDoEnvio(const QString& modelo, TRespostaDoEnvio f) { RespostasDoEnvio()[modelo] = std::move(f); }
void DefinirConclusaoDoRegistro(const QString& modelo, TConcluirDoRegistro f)
{
    ConclusoesDoRegistro()[modelo] = std::move(f);
}

TOfflineAEnviar OfflineAEnviar(int empresa, const QString& modelo)
{
    TOfflineAEnviar r;
    // The oldest date falls back in steps: the key's own EMITIDA, then the sale's date plus hour,
    // then the date alone. With no EMITIDA and no HORA, a sale of 05/03 counts from 05/03 at
    // 00:00.
    const TQueryPtr q = AbrirQuery(
        // dated from the document's signing (the key recorded), not from the opening of its sale
        P("SELECT COUNT(*), MIN(COALESCE(K.EMITIDA, (SELECT COALESCE(V.EMISSAO + V.HORA, CAST(V.EMISSAO AS TIMESTAMP)) "
          "FROM VENDAS V WHERE V.CODIGO=K.ID_VENDA))) FROM NFE_CHAVES K WHERE ") + ChavesDaEmpresaEModelo() + P(" AND ") +
            CondicaoOfflineAEnviar(),
        {{P("E"), empresa}, {P("M"), modelo}});
    r.Quantas = q->Fields(0).AsInteger();
    // MIN over no rows, or over rows without any date, is null; Desde then stays invalid and
    // TextoOfflineAEnviar leaves out the "desde" part.
    if (r.Quantas > 0 && !q->Fields(1).IsNull())
        r.Desde = q->Fields(1).AsDateTime();
    return r;
}

// Empty when nothing waits, so a caller can test the text itself. One document and several take
// different sentences because the Portuguese verb and participle change: "1 NFC-e emitida", "3
// NFC-e emitidas".
QString TextoOfflineAEnviar(int empresa, const QString& modelo)
{
    const TOfflineAEnviar o = OfflineAEnviar(empresa, modelo);
    if (o.Quantas == 0)
        return {};
    const QString desde = o.Desde.isValid()
                              ? QStringLiteral(" desde ") + o.Desde.toString(QStringLiteral("dd/MM/yyyy HH:mm"))
                              : QString();
    return o.Quantas == 1 ? QStringLiteral("1 %1 emitida offline aguarda envio à SEFAZ%2").arg(NomeDoModelo(modelo), desde)
                          : QStringLiteral("%1 %2 emitidas offline aguardam envio à SEFAZ%3")
                                .arg(o.Quantas)
                                .arg(NomeDoModelo(modelo), desde);
}

void DefinirConclusaoAutorizada(const QString& modelo, TConclusaoAutorizada f) { Conclusoes()[modelo] = std::move(f); }

// What was settled comes before what still waits, one sentence to a line.
QString TResolucaoChaves::Texto() const { return (Resolvidas + Pendentes).join(QLatin1Char('\r')); }

// `chave` may be a whole phrase and not just a key: ResolverChavesPendentes passes its full
// description of the document, which becomes the subject of the sentence.
QString TextoDaChaveQueContinuaPendente(const QString& chave, QString porque)
{
    // The reason often ends in its own full stop and this sentence adds one: "sem resposta. "
    // becomes "sem resposta" first, so that no double stop is shown.
    while (porque.endsWith(u'.') || porque.endsWith(u' '))
        porque.chop(1);
    return QStringLiteral("%1 continua pendente: %2. Ela será consultada de novo na próxima comunicação com a SEFAZ.")
        .arg(chave, porque);
}

// Answers at the first source that has something waiting, so the later queries run only when the
// earlier ones found nothing. Authorised sales still open are not looked at here;
// ResolverPendentesComAviso asks about them apart.
bool TemChavesAResolver(int empresa, const QString& modelo)
{
    const TQueryPtr q =
        AbrirQuery(P("SELECT COUNT(*) FROM NFE_CHAVES K WHERE ") + ChavesDaEmpresaEModelo() + P(" AND ") + CondicaoChaveAResolver(),
                   {{P("E"), empresa}, {P("M"), modelo}});
    if (q->Fields(0).AsInteger() > 0 || !InutilizacoesPedidas(empresa, modelo).isEmpty())
        return true;
    // Documents issued offline count only where a sender is registered for the model: otherwise
    // this would stay true over something the run cannot send.
    if (EnviosOffline().contains(modelo) && OfflineAEnviar(empresa, modelo).Quantas > 0)
        return true;
    if (modelo == u"55" && CartasAResolver(empresa) > 0)
        return true;
    // a pending key a row holds without its record yet (by the index of such rows alone, step 161)
    return AbrirQuery(P("SELECT COUNT(*) FROM VENDAS WHERE IIF(CHAR_LENGTH(TRIM(NFCE_CHAVE_PENDENTE)) = 44, EMPRESA, NULL) = :E "
                        "AND SUBSTRING(TRIM(NFCE_CHAVE_PENDENTE) FROM 21 FOR 2) = :M"),
                      {{P("E"), empresa}, {P("M"), modelo}})
               ->Fields(0)
               .AsInteger() > 0;
}

// Tells whether something was last tried before SEFAZ's last answer. A key tried at 10:00 with an
// answer at 10:05 gives true; once tried again at 10:06 it gives false until a newer answer comes.
// This is what keeps a run after each answer from repeating over the same unsettled keys.
bool ChavesEsperamResposta(int empresa, const QString& modelo)
{
    // SEFAZ's last answer about a key or a voiding of the company and model
    const QString ultima = P("MAXVALUE(COALESCE((SELECT MAX(R.RESPOSTA) FROM NFE_CHAVES R WHERE R.EMPRESA=:E AND R.MODELO=:M), "
                             "TIMESTAMP '1900-01-01'), COALESCE((SELECT MAX(I.RESPOSTA) FROM NFE_INUTILIZACOES I WHERE "
                             "I.EMPRESA=:E AND I.MODELO=:M), TIMESTAMP '1900-01-01'))");
    const QVariantHash p{{P("E"), empresa}, {P("M"), modelo}};
    // a note that has just gone into contingency because SEFAZ did not answer is not sent again in
    // the same breath: the screens' timer, their opening and "Pendentes SEFAZ" send it
    const QString aEnviar = EnviosOffline().contains(modelo) ? P(" OR ") + CondicaoOfflineAEnviar(false) : QString();
    return AbrirQuery(P("SELECT COUNT(*) FROM NFE_CHAVES K WHERE ") + ChavesDaEmpresaEModelo() + P(" AND (") +
                          CondicaoChaveAResolver() + aEnviar + P(") AND (K.TENTATIVA IS NULL OR K.TENTATIVA < ") + ultima +
                          P(")"),
                      p)
                   ->Fields(0)
                   .AsInteger() > 0 ||
           AbrirQuery(P("SELECT COUNT(*) FROM NFE_INUTILIZACOES K WHERE K.EMPRESA=:E AND K.MODELO=:M AND K.ESTADO='PEDIDA' "
                        "AND (K.TENTATIVA IS NULL OR K.TENTATIVA < ") + ultima + P(")"),
                      p)
                   ->Fields(0)
                   .AsInteger() > 0 ||
           (modelo == u"55" && CartasEsperamResposta(empresa));
}

// The number shown on the button: the sum of everything a run with `concluirAbertas` would take
// up. A pending key held only by its sale's row, without a record, is seen by TemChavesAResolver
// but not added here.
int QuantasAResolver(int empresa, const QString& modelo)
{
    // RDB$DATABASE is Firebird's one-row table: selecting from it yields the sum of the two counts
    // as a single row.
    return AbrirQuery(P("SELECT (SELECT COUNT(*) FROM NFE_CHAVES K WHERE ") + ChavesDaEmpresaEModelo() + P(" AND ") +
                          CondicaoChaveAResolver() + P(") + (SELECT COUNT(*) FROM NFE_INUTILIZACOES WHERE "
                                                       "EMPRESA=:E AND MODELO=:M AND ESTADO='PEDIDA') FROM RDB$DATABASE"),
                      {{P("E"), empresa}, {P("M"), modelo}})
               ->Fields(0)
               .AsInteger() +
           (modelo == u"55" ? CartasAResolver(empresa) : 0) +
           (EnviosOffline().contains(modelo) ? OfflineAEnviar(empresa, modelo).Quantas : 0) +
           static_cast<int>(AutorizadasAbertas(empresa, modelo).size());
}

// The order matters: open authorised sales, which need no network; offline documents; keys;
// voidings; letters; and the try marks last. `emTela` is the sale open on the caller's screen, 0
// for none. The outcome of each document goes to Resolvidas or Pendentes as a ready sentence.
TResolucaoChaves ResolverChavesPendentes(TCrvNFe& nfe, int empresa, const QString& modelo, const QString& cnpjEmpresa,
                                         int emTela, bool concluirAbertas)
{
    TResolucaoChaves res;
    const QString cnpj = SomenteNumeros(cnpjEmpresa);
    const QString doc = NomeDoModelo(modelo);
    // The sale goes along with the key because the mark written at the end is made under that
    // sale's own act.
    QList<std::pair<QString, int>> tentadas; // key, sale
    // an authorised sale whose conclusion was never written needs no answer from SEFAZ: its record
    // says what SEFAZ holds
    if (const TConcluirDoRegistro concluir = concluirAbertas ? ConclusoesDoRegistro().value(modelo) : TConcluirDoRegistro()) {
        for (const auto& [venda, numero] : AutorizadasAbertas(empresa, modelo)) {
            // The sale on screen is left to that screen, and nothing is reported about it.
            if (emTela > 0 && venda == emTela)
                continue;
            try {
                const TAtoEmCurso daVenda = MarcaDaVenda(empresa, venda);
                const TConclusaoDoRegistro c = concluir(venda);
                // An empty text means there is nothing to tell: the sale then enters neither list,
                // and the count of pending ones does not grow.
                if (!c.Texto.isEmpty())
                    (c.Concluida ? res.Resolvidas : res.Pendentes) << c.Texto;
            } catch (const std::exception& ex) {
                res.Pendentes << QStringLiteral("A venda %1 da %2 %3, autorizada, segue aberta: %4")
                                     .arg(venda)
                                     .arg(doc)
                                     .arg(numero)
                                     .arg(MensagemDaExcecao(ex));
            }
        }
    }
    // what was issued offline goes first: a pending first attempt of its sale is then replaced by it
    if (const TEnviarOffline enviar = EnviosOffline().value(modelo)) {
        TQueryPtr q = AbrirQuery(P("SELECT K.CHAVE, K.ID_VENDA, K.NUMERO FROM NFE_CHAVES K WHERE ") +
                                     ChavesDaEmpresaEModelo() + P(" AND ") +
                                     CondicaoOfflineAEnviar() + P(" ORDER BY K.NUMERO"),
                                 {{P("E"), empresa}, {P("M"), modelo}});
        // The rows are copied and the query is released before the first send. The sends take time
        // and change the very records the query selects, so no cursor is left open over them.
        QList<std::tuple<QString, int, int>> offline;
        for (q->First(); !q->Eof(); q->Next())
            offline.append({q->Fields(0).AsString().trimmed(), q->Fields(1).AsInteger(), q->Fields(2).AsInteger()});
        q.reset();
        for (const auto& [chave, venda, numero] : offline) {
            // The names are copied in the capture list because a structured binding cannot be
            // captured directly before C++20. Each call both reports the document and puts its key
            // among those marked as tried.
            auto esperar = [&, chave = chave, venda = venda, numero = numero](const QString& porque) {
                tentadas.append({chave, venda});
                res.Pendentes << QStringLiteral("A %1 %2, emitida offline, continua aguardando envio: %3").arg(doc).arg(numero).arg(porque);
            };
            try {
                const TAtoEmCurso daVenda = MarcaDaVenda(empresa, venda);
                const TEnvioOffline e = enviar(nfe, venda);
                // Answered and settled are different things: SEFAZ may answer with a refusal,
                // which shows it is reachable while the document goes on waiting.
                if (e.Respondeu)
                    res.Respondeu = true;
                if (e.Resolvida)
                    res.Resolvidas << e.Texto;
                else
                    esperar(e.Texto);
            } catch (const std::exception& ex) {
                esperar(MensagemDaExcecao(ex));
            }
        }
    }
    // Read only now, after the offline sends, so the list shows what they have just changed in the
    // records.
    for (const TChaveRegistrada& k : ChavesAResolver(empresa, modelo)) {
        // A cancellation asked for a sale's document. A key that is still pending is not treated
        // so even with the request on it: it takes the road of pending keys, which may also void
        // its number.
        const bool pedido = k.Pedido == kPedidoCancelar && !k.Pendente();
        // a key sent without an answer (a note's or a counter's)
        const bool envio = k.Estado == kChaveEnviada;
        // Only an unanswered send is left to the screen. A cancellation asked, or a pending key,
        // of that same sale is still settled here.
        if (envio && emTela > 0 && k.Venda == emTela)
            continue;
        // Each of the three phrases is built as the subject of the sentences below, which is why
        // two of them end in a comma.
        const QString nome = pedido ? QStringLiteral("O cancelamento da %1 %2 (chave %3)").arg(doc).arg(k.Numero).arg(k.Chave)
                            : envio
                                ? QStringLiteral("A chave %1 da %2 %3, enviada sem resposta,").arg(k.Chave, doc).arg(k.Numero)
                                : QStringLiteral("A chave %1 da %2 %3, pendente na SEFAZ,").arg(k.Chave, doc).arg(k.Numero);
        // Every road that leaves the key unsettled goes through this, so that it is both reported
        // and marked as tried at the end.
        auto esperar = [&](const QString& porque) {
            tentadas.append({k.Chave, k.Venda});
            res.Pendentes << TextoDaChaveQueContinuaPendente(nome, porque);
        };
        try {
            const TAtoEmCurso daVenda = MarcaDaVenda(empresa, k.Venda);
            QString protocoloConsulta;
            // The file is given only for an unanswered send, the one case where an authorisation
            // found now has to be written into the document. The other keys are asked by number
            // alone.
            const TRespostaSefaz r = Consultar(nfe, k.Chave, protocoloConsulta,
                                               envio ? LerEstadoDocumento(k.Venda).Arquivo : QString());
            const int st = r.cStat;
            // A service that is down says nothing about the key, so this does not count as an
            // answer and no cancellation or voiding is tried on it.
            if (!r.Respondeu || StatusIndisponivel(st)) {
                esperar(P("a SEFAZ não respondeu"));
                continue;
            }
            res.Respondeu = true;
            // An unanswered send ends in this branch whatever the answer. It must not fall
            // through: below, an authorised key is cancelled and an unknown one has its number
            // voided, which would undo the sale's own document.
            if (envio) {
                if (const auto fim = ResolverEnvio(nfe, k, r))
                    res.Resolvidas << QStringLiteral("A %1 %2 (chave %3) %4").arg(doc).arg(k.Numero).arg(k.Chave, *fim);
                else
                    esperar(QStringLiteral("a SEFAZ respondeu %1 - %2").arg(st).arg(r.xMotivo));
                continue;
            }
            // The protocol's status, if the answer names this key and carries one; otherwise the
            // status of the query. For a cancelled key the query may say 101 while the
            // authorisation's protocol still says 100: `situacao` is then 100 and `st` is 101, so
            // the test for a cancellation looks at both.
            const int situacao = r.chNFe == k.Chave && r.cStatProtocolo > 0 ? r.cStatProtocolo : st;
            // Records a cancellation the user asked for. The sentence is added after the function
            // returns: if it throws, nothing is announced as cancelled and the outer catch leaves
            // the request pending.
            auto confirmarPedido = [&](int cStat, const QString& protocolo, const QString& motivo, const QByteArray& xml) {
                const auto f = Confirmacoes().value(modelo);
                if (!f)
                    throw EDestinoRecusado(QStringLiteral("Não há como registrar o cancelamento da %1 neste programa.").arg(doc));
                f(k, cStat, protocolo, motivo, xml);
                res.Resolvidas << QStringLiteral("A %1 %2 foi cancelada na SEFAZ; o estoque, o caixa e as contas da venda "
                                                 "foram estornados.")
                                      .arg(doc)
                                      .arg(k.Numero);
            };
            if (StatusCancelado(st) || StatusCancelado(situacao)) {
                if (protocoloConsulta.trimmed().isEmpty()) {
                    // recorded only with its own event: a reply without it settles nothing
                    esperar(P("a SEFAZ mostra a chave cancelada sem o evento do cancelamento"));
                    continue;
                }
                // A cancellation asked undoes the sale through the registered function. A pending
                // key has no movements to undo here, so just its own record is closed.
                if (pedido) {
                    // the query's own status (101, 151, 155): it may not repeat the event's protocol
                    confirmarPedido(StatusCancelado(st) ? st : situacao, protocoloConsulta, r.xMotivo,
                                    nfe.WebServices().Consulta().ProcEventoCancelamento());
                } else {
                    ChaveResolvida(k.Chave, TFimChave::Cancelada, protocoloConsulta, r.xMotivo, {},
                                   nfe.WebServices().Consulta().ProcEventoCancelamento());
                    res.Resolvidas << QStringLiteral("%1 já estava cancelada na SEFAZ e foi registrada assim.").arg(nome);
                }
                continue;
            }
            // The key must be named in the answer, because what follows cancels it with the
            // protocol that came in the same answer.
            if (StatusAutorizado(situacao) && r.chNFe == k.Chave) {
                // A cancellation asked is of the sale's own document, so it goes as a plain event.
                // Only a leftover key is checked for another one that took its place.
                const QString substituta = pedido ? QString() : Substituta(k);
                // SEFAZ requires at least 15 characters of justification. The user's text is used
                // if it has them; a shorter one such as "ERRO", with 4, gives way to a fixed text,
                // as does a key that nobody asked to cancel.
                const QString justificativa =
                    pedido && k.Justificativa.size() >= 15
                        ? k.Justificativa
                        : (Chave44(substituta) ? P("NFC-E EMITIDA EM CONTINGENCIA OFF-LINE NO LUGAR DESTA")
                                               : P("DOCUMENTO SUBSTITUIDO POR OUTRO NUMERO NA MESMA VENDA"));
                const TRespostaEvento enviado = EnviarCancelamento(nfe, cnpj, k.Chave, r.nProt, justificativa, substituta);
                // The answer to the send is not the last word: a duplicate event (573) makes this
                // ask SEFAZ again, and the outcome, protocol and status used from here on are the
                // ones it returns.
                const TRespostaCancelamento ev = DesfechoDoCancelamento(nfe, cnpj, k.Chave, enviado.Respondeu, enviado.cStat,
                                                                        enviado.Protocolo, enviado.Motivo);
                // Two cases share this outcome: no answer at all, and a 573 that the query did not
                // confirm. Both keep the key waiting, for the cancellation may exist at SEFAZ.
                if (ev.Desfecho == TDesfechoCancelamento::SemResposta) {
                    esperar(enviado.cStat == kStatusEventoDuplicado
                                ? P("a SEFAZ já tem um cancelamento dela e a consulta ainda não o mostrou")
                                : P("o cancelamento foi pedido e a SEFAZ não respondeu"));
                    continue;
                }
                if (ev.Desfecho == TDesfechoCancelamento::Recusado) {
                    if (pedido) {
                        // The request is closed as refused and the sale stays authorised. It goes
                        // to Resolvidas because there is nothing left to wait for.
                        CancelamentoRecusado(k.Chave, ev.cStat, ev.Motivo);
                        res.Resolvidas << QStringLiteral("%1 foi recusado pela SEFAZ: %2 - %3. A venda continua autorizada.")
                                              .arg(nome)
                                              .arg(ev.cStat)
                                              .arg(ev.Motivo);
                    } else {
                        // A refused cancellation does not settle a leftover key: it is still
                        // authorised at SEFAZ. The reason is kept on its record and the key is
                        // tried again in a later run.
                        ChaveTentada(k.Chave, QStringLiteral("%1 - %2").arg(ev.cStat).arg(ev.Motivo));
                        esperar(QStringLiteral("ela está autorizada e o cancelamento foi recusado (%1 - %2)")
                                    .arg(ev.cStat)
                                    .arg(ev.Motivo));
                    }
                    continue;
                }
                if (pedido) {
                    // `ev.Xml` is filled when the query confirmed a 573, since the send brought no
                    // event then. In the ordinary case it is empty and the event returned by the
                    // send is used.
                    confirmarPedido(ev.cStat, ev.Protocolo, ev.Motivo, ev.Xml.isEmpty() ? enviado.Xml : ev.Xml);
                } else {
                    ChaveResolvida(k.Chave, TFimChave::Cancelada, ev.Protocolo, ev.Motivo, substituta,
                                   ev.Xml.isEmpty() ? enviado.Xml : ev.Xml);
                    res.Resolvidas << (Chave44(substituta)
                                           ? QStringLiteral("%1 estava autorizada e foi cancelada por substituição.").arg(nome)
                                           : QStringLiteral("%1 estava autorizada e foi cancelada.").arg(nome));
                }
                continue;
            }
            // SEFAZ does not know the key, so its number is free and gets voided. A cancellation
            // asked is kept out: the number of a sale's own document must not be voided, and it
            // falls to the last line as pending.
            if (!pedido && st == kStatusNaoConsta) {
                TInutilizacaoPedida p;
                // A second mark on top of the sale's: the voiding writes the rows that hold the
                // number, which the mark of a single sale does not cover.
                const TAtoEmCurso inutilizacao = MarcaDaInutilizacao(empresa);
                const TRespostaInutilizacao inut = InutilizarNumeroDaChave(
                    nfe, cnpj, k.Chave,
                    QStringLiteral("NUMERO DE %1 NAO AUTORIZADO, VENDA EMITIDA EM OUTRO NUMERO").arg(doc.toUpper()), p);
                if (inut.Respondeu)
                    res.Respondeu = true;
                // The key's record needs no closing here: RegistrarInutilizacaoPedida already did
                // it when the voiding was registered.
                if (InutilizacaoNaSefaz(inut.cStat)) {
                    res.Resolvidas << QStringLiteral("%1 não consta na SEFAZ: o número %2 foi inutilizado.").arg(nome).arg(k.Numero);
                } else {
                    // Refused or unanswered, the key stays pending, and only the reason told
                    // differs. The next run starts again by asking SEFAZ about the key.
                    esperar(inut.Respondeu && !StatusIndisponivel(inut.cStat)
                                ? QStringLiteral("ela não consta na SEFAZ e a inutilização do número foi recusada (%1 - %2)")
                                      .arg(inut.cStat)
                                      .arg(inut.Motivo)
                                : P("ela não consta na SEFAZ e a inutilização do número, registrada, ficou sem resposta"));
                }
                continue;
            }
            // A denied number is used up at SEFAZ: it can be neither cancelled nor voided, so the
            // record is closed as denied.
            if (!pedido && StatusDenegado(situacao) && r.chNFe == k.Chave) {
                ChaveResolvida(k.Chave, TFimChave::Denegada, r.nProt, r.xMotivo);
                res.Resolvidas << QStringLiteral("%1 foi denegada pela SEFAZ; o número fica usado por ela.").arg(nome);
                continue;
            }
            // Any answer not handled above settles nothing: the key waits and the status is shown
            // as it came.
            esperar(QStringLiteral("a SEFAZ respondeu %1 - %2").arg(st).arg(r.xMotivo));
        } catch (const std::exception& e) {
            // Reached also when SEFAZ has already accepted something and the local recording
            // failed. The key stays pending, and the next query finds it cancelled and records it
            // then.
            esperar(MensagemDaExcecao(e));
        }
    }
    // After the keys, because their loop may itself ask for voidings. Those tied to a key still
    // pending are skipped there.
    ResolverInutilizacoesPedidas(nfe, empresa, modelo, cnpj, res);
    if (modelo == u"55")
        ResolverCartasPedidas(nfe, empresa, cnpj, res);
    // tried now: after any answer this exchange gave, the voidings' included
    for (const auto& [chave, venda] : tentadas) {
        const TAtoEmCurso daVenda = MarcaDaVenda(empresa, venda);
        // If the mark were written when each key was tried, an answer about a later one would be
        // newer than it, and ChavesEsperamResposta would call for another run at once.
        ChaveTentada(chave);
    }
    return res;
}

// Sends the voidings already recorded as asked and settles each by its answer. The outcomes are
// added to the caller's `res`, after what it already holds. `cnpj` must come with digits only, as
// ResolverChavesPendentes passes it.
void ResolverInutilizacoesPedidas(TCrvNFe& nfe, int empresa, const QString& modelo, const QString& cnpj,
                                  TResolucaoChaves& res)
{
    const QString doc = NomeDoModelo(modelo);
    const TAtoEmCurso ato = MarcaDaInutilizacao(empresa);
    QList<std::pair<int, QString>> tentadas; // marked after the last answer of this exchange
    QList<TInutilizacaoPedida> fila = InutilizacoesPedidas(empresa, modelo);
    // The ids already queued. Without them the reread after a partial answer would queue the
    // waiting requests a second time.
    QSet<int> naFila;
    for (const TInutilizacaoPedida& p : fila)
        naFila.insert(p.Id);
    for (qsizetype i = 0; i < fila.size(); ++i) {
        const TInutilizacaoPedida p = fila.at(i); // a copy: the queue grows below
        // the key's road sends it, after asking SEFAZ about the key
        if (Chave44(p.Chave) && LerChaveRegistrada(p.Chave).Pendente())
            continue;
        const QString nome = QStringLiteral("A inutilização dos números %1 a %2 da %3 (série %4)")
                                 .arg(p.Inicial)
                                 .arg(p.Final)
                                 .arg(doc, p.Serie);
        try {
            const TRespostaInutilizacao r = EnviarInutilizacao(nfe, cnpj, p);
            if (r.Respondeu)
                res.Respondeu = true;
            if (InutilizacaoNaSefaz(r.cStat)) {
                // Written before it is reported: if the recording throws, the request is listed as
                // still asked and not as registered.
                RegistrarInutilizacaoPedida(p, r);
                // Example: 10 to 15 asked and SEFAZ names 10 to 12. Those three are recorded, the
                // request is reported as partial, and what is left is queued to go out in this
                // same loop.
                if (!r.EmParte(p))
                    res.Resolvidas << QStringLiteral("%1 foi registrada pela SEFAZ: os números ficam inutilizados.").arg(nome);
                else {
                    res.Pendentes << MensagemInutilizacaoEmParte(nome, p, r);
                    // what SEFAZ left out is a request of its own, sent in this same exchange
                    for (const TInutilizacaoPedida& resto : InutilizacoesPedidas(empresa, modelo))
                        if (!naFila.contains(resto.Id)) {
                            naFila.insert(resto.Id);
                            fila << resto;
                        }
                }
            } else if (!r.Respondeu || StatusIndisponivel(r.cStat)) {
                // Kept for later and not marked here, so that the mark is newer than every answer
                // this loop obtains.
                tentadas.append({p.Id, r.Motivo});
                res.Pendentes << QStringLiteral("%1 continua pedida: a SEFAZ não respondeu. Ela será enviada de novo na "
                                                "próxima comunicação com a SEFAZ.")
                                     .arg(nome);
            } else {
                // A refusal closes the request, so it is not sent again by itself; the numbers
                // stay as they were.
                InutilizacaoRecusada(p.Id, r.cStat, r.Motivo);
                res.Resolvidas << QStringLiteral("%1 foi recusada pela SEFAZ: %2 - %3. Os números não foram inutilizados.")
                                      .arg(nome)
                                      .arg(r.cStat)
                                      .arg(r.Motivo);
            }
        } catch (const std::exception& e) {
            tentadas.append({p.Id, QString()});
            res.Pendentes << QStringLiteral("%1 continua pedida: %2").arg(nome, MensagemDaExcecao(e));
        }
    }
    for (const auto& [id, motivo] : tentadas)
        InutilizacaoTentada(id, motivo);
}

// Only reports: EnviarCartaPedida itself records the letter on the note, closes it or leaves it
// asked. A failure over one letter does not stop the next.
void ResolverCartasPedidas(TCrvNFe& nfe, int empresa, const QString& cnpj, TResolucaoChaves& res)
{
    for (const TCartaPedida& c : CartasPedidas(empresa)) {
        // The note's number is cut out of the key, 9 digits from position 25, and turned into a
        // number to drop the zeros: "000001234" shows as 1234.
        const QString nome = QStringLiteral("A Carta de Correção nº %1 da NF-e %2 (chave %3)")
                                 .arg(c.Sequencia)
                                 .arg(c.Chave.mid(25, 9).toInt())
                                 .arg(c.Chave);
        try {
            const TAtoEmCurso daNota = MarcaDaVenda(empresa, c.Venda);
            const TRespostaCarta r = EnviarCartaPedida(nfe, cnpj, c);
            if (r.Respondeu)
                res.Respondeu = true;
            if (r.Registrada)
                res.Resolvidas << QStringLiteral("%1 foi registrada pela SEFAZ e anotada na nota.").arg(nome);
            else if (!r.Respondeu || StatusIndisponivel(r.cStat))
                res.Pendentes << QStringLiteral("%1 continua pedida: a SEFAZ não respondeu. Ela será enviada de novo na "
                                                "próxima comunicação com a SEFAZ.")
                                     .arg(nome);
            else
                res.Resolvidas << QStringLiteral("%1 foi recusada pela SEFAZ: %2 - %3.").arg(nome).arg(r.cStat).arg(r.Motivo);
        } catch (const std::exception& e) {
            res.Pendentes << QStringLiteral("%1 continua pedida: %2").arg(nome, MensagemDaExcecao(e));
        }
    }
}

TRespostaInutilizacao PedirEEnviarInutilizacao(TCrvNFe& nfe, const QString& cnpj, TInutilizacaoPedida& p)
{
    // Recorded before it is sent: if the answer is lost, the request is still there for
    // ResolverInutilizacoesPedidas to send again. The id goes back to the caller in `p`.
    p.Id = PedirInutilizacao(p);
    const TRespostaInutilizacao r = EnviarInutilizacao(nfe, cnpj, p);
    // Registered and refused each close the request. With no answer, or a service that is down,
    // neither branch runs and it stays asked.
    if (InutilizacaoNaSefaz(r.cStat))
        RegistrarInutilizacaoPedida(p, r);
    else if (r.Respondeu && !StatusIndisponivel(r.cStat))
        InutilizacaoRecusada(p.Id, r.cStat, r.Motivo);
    return r;
}

// `chave` must be a full 44-digit key, since everything is read by position. A key starting "35",
// "2403" and, after the 14 of the CNPJ, "65", "001", "000001234" gives year 2024, model 65, series
// "1" and the range 1234 to 1234. `p` is filled here and goes back with the id of its request.
TRespostaInutilizacao InutilizarNumeroDaChave(TCrvNFe& nfe, const QString& cnpj, const QString& chave,
                                              const QString& justificativa, TInutilizacaoPedida& p)
{
    const TChaveRegistrada k = LerChaveRegistrada(chave);
    // key layout: state 2, year-month 4, CNPJ 14, model 2, series 3, number 9
    p.Empresa = k.Existe ? k.Empresa : Sistema->Empresa();
    p.Modelo = chave.mid(20, 2);
    p.Serie = QString::number(chave.mid(22, 3).toInt());
    p.Ano = 2000 + chave.mid(2, 2).toInt();
    p.Inicial = p.Final = chave.mid(25, 9).toInt();
    p.Justificativa = justificativa;
    // Ties the request to the key, which lets RegistrarInutilizacaoPedida close the key's record
    // together with the voiding.
    p.Chave = chave;
    return PedirEEnviarInutilizacao(nfe, cnpj, p);
}

// Only talks to SEFAZ and writes nothing to the database; the caller records the outcome. It does
// not throw for a refused or failed call: a cStat of 0 tells that no answer was read.
TRespostaInutilizacao EnviarInutilizacao(TCrvNFe& nfe, const QString& cnpj, const TInutilizacaoPedida& p)
{
    TRespostaInutilizacao r;
    try {
        nfe.WebServices().Inutiliza(cnpj, p.Justificativa, p.Ano, p.Modelo.toInt(), p.Serie.toInt(), p.Inicial, p.Final);
    } catch (const std::exception&) {
        // refused or unanswered: told by the service's status below
    }
    const TNFeInutilizacao& inu = nfe.WebServices().Inutilizacao();
    r.cStat = inu.cStat();
    r.Respondeu = r.cStat > 0;
    r.Protocolo = inu.Protocolo;
    r.Motivo = TextoSefaz(inu.xMotivo());
    // The range SEFAZ answered, which may be shorter than the one asked: EmParte compares it with
    // the request.
    r.InicialResposta = inu.NumeroInicialResposta;
    r.FinalResposta = inu.NumeroFinalResposta;
    if (InutilizacaoNaSefaz(r.cStat))
        r.Xml = inu.XML_ProcInutNFe();
    return r;
}

// Records a voiding SEFAZ has registered, so `r` must carry such a status. It works on a copy of
// the request, narrowed when the answer covers only part of it, and leaves the caller's one as it
// was.
void RegistrarInutilizacaoPedida(const TInutilizacaoPedida& pedido, const TRespostaInutilizacao& r)
{
    const int cStat = r.cStat;
    const QString& protocolo = r.Protocolo;
    TInutilizacaoPedida p = pedido;
    if (r.EmParte(pedido)) {
        // only the numbers SEFAZ names as voided
        p.Inicial = r.InicialResposta;
        p.Final = r.FinalResposta;
    }
    // The rows are written inside the function given to InutilizacaoRegistrada, so they go with
    // the closing of the request. The range passed after it starts at 0 when the request was
    // answered whole, and at the first voided number when only in part.
    InutilizacaoRegistrada(p.Id, cStat, protocolo, [&] {
        // Read inside the recording, so the choice below follows the key's state at that moment. A
        // request without a key gets an empty record and is treated by its model.
        const TChaveRegistrada k = Chave44(p.Chave) ? LerChaveRegistrada(p.Chave) : TChaveRegistrada();
        if (Chave44(p.Chave) && (k.Pendente() || !k.Existe)) {
            // the pending key's number: its fate recorded with its voided row
            ChaveResolvida(p.Chave, TFimChave::Inutilizada, protocolo, QStringLiteral("Inutilizada na SEFAZ"));
        } else if (p.Modelo == u"55") {
            RegistrarInutilizacaoNFe(p.Empresa, p.Serie, p.Inicial, p.Final, cStat, protocolo);
        } else {
            // The check comes before the write: if it throws, the rows of these numbers are not
            // touched.
            VerificarInutilizacao(p.Empresa, p.Modelo, p.Serie, p.Inicial, p.Final);
            RegistrarInutilizacao(p.Empresa, p.Modelo, p.Serie, p.Inicial, p.Final);
        }
    }, r.EmParte(pedido) ? p.Inicial : 0, p.Final, r.Xml);
}

// The range told is the one in the answer, not the one asked, because only those numbers are
// settled.
QString MensagemInutilizacaoEmParte(const QString& nome, const TInutilizacaoPedida&, const TRespostaInutilizacao& r)
{
    return QStringLiteral("%1: a SEFAZ informou inutilizados só os números %2 a %3; os demais seguem pedidos à SEFAZ e "
                          "são enviados de novo por conta própria.")
        .arg(nome)
        .arg(r.InicialResposta)
        .arg(r.FinalResposta);
}

// Returns how many are still pending. `manual` is the user's click, which always ends in a
// message; `sondar` asks for a test of the internet first; `avisar` decides whether a run on its
// own shows what it settled or just logs it.
int ResolverPendentesComAviso(TCrvNFe& nfe, const QString& modelo, bool manual, bool sondar, bool avisar, int emTela,
                              bool concluirAbertas)
{
    const int empresa = Sistema->Empresa();
    // Looked up apart because TemChavesAResolver does not see these sales. The result also lets
    // the run below go on without internet: concluding them needs no answer from SEFAZ.
    const bool abertas = concluirAbertas && !AutorizadasAbertas(empresa, modelo).isEmpty();
    // A run on its own stops here when there is nothing to do. A click goes on regardless, so that
    // the user is told even that nothing is pending.
    if (!manual && !abertas && (!TemChavesAResolver(empresa, modelo) || (sondar && !TemInternet())))
        return 0;
    // its own act, by hand or on its own (a list opening, after an exchange), in the session's
    // company, on the connection the owner writes through; on its own it settles what earlier acts
    // asked, whatever the user's standing became since
    const TAtoEmCurso ato = manual ? IniciarAtoSemDireito("PendentesSefaz", empresa, ConexaoPrincipal())
                                   : SeguirAtoSemDireito("PendentesSefaz", empresa, ConexaoPrincipal());
    // Without the act nothing is sent or written; the caller still gets the count of what waits.
    if (!ato)
        return QuantasAResolver(empresa, modelo);
    const QString doc = NomeDoModelo(modelo);
    // what it concludes posts to the company's accounts and names its CNPJ as they are now, not as
    // when the list opened
    const TConfiguracaoEmpresaLida configuracao;
    // Must come before Parametros->Empresa.CNPJ is read below, since that is the CNPJ the events
    // and voidings go out under.
    RelerConfiguracaoFiscal();
    TResolucaoChaves r;
    {
        MostrarStatus(QStringLiteral("%1 pendentes").arg(doc), P("Aguarde... consultando as chaves pendentes na SEFAZ."), true);
        struct Fechar {
            QString titulo;
            // Closes the status window on leaving the block, also when the run throws. The block
            // ends before the messages further down, so the window is gone when a dialog opens.
            ~Fechar() { MostrarStatus(titulo, QString(), false); }
        } fechar{QStringLiteral("%1 pendentes").arg(doc)};
        r = ResolverChavesPendentes(nfe, empresa, modelo, Parametros->Empresa.CNPJ, emTela, concluirAbertas);
        // The queries may leave a note loaded in the shared component; it is cleared so that the
        // caller does not find it there.
        nfe.NotasFiscais().Clear();
    }
    if (manual)
        MsgInforma(r.Resolvidas.isEmpty() && r.Pendentes.isEmpty() ? QStringLiteral("Não há %1 pendente na SEFAZ.").arg(doc)
                                                                     : r.Texto(),
                   doc);
    else if (!avisar) {
        // With no message allowed, both lists go to the log. With messages allowed only the
        // settled ones are shown, and the pending ones are told by the returned count.
        for (const QString& t : r.Resolvidas + r.Pendentes)
            GetLogError().Log(t, lsInfo);
    } else if (!r.Resolvidas.isEmpty())
        MsgInforma(r.Resolvidas.join(QLatin1Char('\r')), doc);
    return r.Pendentes.size();
}

void ResolverDepoisDaRespostaSefaz(TCrvNFe& nfe, const QString& modelo)
{
    // Runs at the tail of another exchange that has already ended, so a failure here must not
    // reach its caller as if that exchange had failed.
    try {
        // SEFAZ has just answered: no probe of the internet first
        if (ChavesEsperamResposta(Sistema->Empresa(), modelo))
            ResolverPendentesComAviso(nfe, modelo, false, false);
    } catch (const std::exception&) {
        // they wait for the next exchange
    }
}

// In milliseconds, from a setting in seconds. Anything under 10, zero and negative values
// included, falls back to 60: 5 gives 60000, 10 gives 10000 and 120 gives 120000.
int IntervaloEnvioPendentesMs()
{
    const int segundos = TIniFile(CaminhoArquivoINI()).ReadInteger(P("SEFAZ"), P("IntervaloEnvioPendentes"), 60);
    return (segundos < 10 ? 60 : segundos) * 1000;
}

// A send on its own must not start under an open dialog or menu, nor inside an act already running
// on the main connection, whose writes it would mix with. With no connection the answer is no.
bool EnvioSozinhoPermitido()
{
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget())
        return false;
    TCrvConexao* c = ConexaoPrincipal();
    return c && AtoEmCurso(*c).isEmpty();
}

namespace {

// The last key or click that reached a screen or any of its widgets.
class TUltimaEntrada : public QObject
{
public:
    // Installed on the application and not on the screen, because a key or click goes to the child
    // widget that has the focus or the mouse. Being a child of the screen, the filter goes away
    // with it.
    TUltimaEntrada(QWidget* tela) : QObject(tela), m_tela(tela) { qApp->installEventFilter(this); }
    // Milliseconds since the last input, or -1 if there was none yet, which the timer must tell
    // apart from an input made just now.
    qint64 Desde() const { return m_ultima.isValid() ? m_ultima.elapsed() : -1; }

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        const QEvent::Type t = e->type();
        if (t == QEvent::KeyPress || t == QEvent::MouseButtonPress || t == QEvent::Wheel)
            if (QWidget* w = qobject_cast<QWidget*>(o); w && (w == m_tela || m_tela->isAncestorOf(w)))
                m_ultima.start();
        // Only watches: returning false lets the event go on to its widget.
        return false;
    }

private:
    QWidget* m_tela;
    QElapsedTimer m_ultima;
};

} // namespace

// `quieta` may be empty, which counts as quiet; `enviar` must be callable. Filter and timer belong
// to `tela` and are destroyed with it, so the caller need not delete the returned timer.
QTimer* TimerEnvioPendentes(QWidget* tela, std::function<bool()> quieta, std::function<void()> enviar)
{
    auto* entrada = new TUltimaEntrada(tela);
    auto* timer = new QTimer(tela);
    timer->setInterval(IntervaloEnvioPendentesMs());
    QObject::connect(timer, &QTimer::timeout, tela, [=, quieta = std::move(quieta), enviar = std::move(enviar)] {
        const qint64 desde = entrada->Desde();
        // The user must have been idle for half the interval: at 60 seconds, an input 20 seconds
        // ago skips this turn and one 30 seconds ago does not. A skipped turn is not made up for;
        // the next chance comes a full interval later.
        if (!tela->isVisible() || !EnvioSozinhoPermitido() || (desde >= 0 && desde < timer->interval() / 2) ||
            (quieta && !quieta()))
            return;
        enviar();
    });
    // The first turn comes after one whole interval; nothing is sent at the moment the timer is
    // made.
    timer->start();
    return timer;
}

// Counts in the database on each call, so the caption must be asked for again after a run to show
// the new number.
QString TextoBotaoPendentes(const QString& modelo)
{
    const int n = QuantasAResolver(Sistema->Empresa(), modelo);
    return n > 0 ? QStringLiteral("Pendentes SEFAZ (%1)").arg(n) : P("Pendentes SEFAZ");
}

QString MensagemInutilizacaoSemResposta(const QString& documento, int inicial, int final)
{
    // %3 appears twice, and one arg call fills both places with the document's name.
    return QStringLiteral("A inutilização dos números %1 a %2 da %3 foi pedida à SEFAZ e ficou sem resposta.\r"
                          "O pedido fica registrado: ele é enviado de novo na próxima comunicação com a SEFAZ (ou pelo botão "
                          "\"Pendentes SEFAZ\" da lista de %3) e, se a SEFAZ o registrou, os números ficam inutilizados.")
        .arg(inicial)
        .arg(final)
        .arg(documento);
}


// Turns the answer to a cancellation into registered, refused or unknown. It is refused only for a
// status that is neither a cancellation, a duplicate nor an unavailable service; in doubt it stays
// unknown, so that the cancellation is tried again and not given up.
TRespostaCancelamento DesfechoDoCancelamento(TCrvNFe& nfe, const QString& cnpj, const QString& chave, bool respondeu,
                                             int cStat, const QString& protocolo, const QString& motivo)
{
    TRespostaCancelamento r;
    r.cStat = cStat;
    r.Protocolo = protocolo;
    r.Motivo = TextoSefaz(motivo);
    if (!respondeu || cStat <= 0 || StatusIndisponivel(cStat))
        return r; // sent, its fate unknown
    if (StatusCancelado(cStat)) {
        r.Desfecho = TDesfechoCancelamento::Registrado;
        return r;
    }
    if (cStat != kStatusEventoDuplicado) {
        r.Desfecho = TDesfechoCancelamento::Recusado;
        return r;
    }
    // SEFAZ holds an event for the key: only the query tells it is this cancellation
    QString protocoloConsulta;
    // Uses the same component as the send, so the notes loaded in it are cleared and its last
    // query is replaced by this one.
    const TRespostaSefaz q = Consultar(nfe, chave, protocoloConsulta);
    // The question was made with this key, so an answer that names none is taken as being about
    // it; one that names another key is not.
    const bool daChave = q.chNFe.isEmpty() || q.chNFe == chave;
    const int situacao = StatusCancelado(q.cStat) ? q.cStat : q.cStatProtocolo;
    // Status, key and the cancellation's own protocol must all agree. If one is missing the
    // outcome stays unknown and not refused, since SEFAZ did say it holds an event.
    if (q.Respondeu && daChave && StatusCancelado(situacao) && !protocoloConsulta.isEmpty()) {
        r.Desfecho = TDesfechoCancelamento::Registrado;
        r.cStat = situacao;
        r.Protocolo = protocoloConsulta;
        r.Motivo = TextoSefaz(q.xMotivo);
        // its file as the query lists it, kept as a cancellation registered now is
        r.Xml = nfe.WebServices().Consulta().ProcEventoCancelamento();
        GuardarProcEventoCancelamento(nfe, cnpj, chave, QDateTime::currentDateTime(), r.Xml);
    }
    return r;
}

// The pointer leads into the component's batch and lasts until the next NovoLoteDeUmEvento clears
// it, so what is needed must be copied before then. A non-null answer may still have cStat 0,
// which callers take as no answer.
const TRetInfEvento* EnviarLoteDeUmEvento(TCrvNFe& nfe, qint64 lote)
{
    try {
        nfe.EnviarEvento(lote);
    } catch (const std::exception&) {
        // no answer, or a refusal: told by what came back
    }
    TEventoNFe& eventos = nfe.EventoNFe();
    return eventos.Evento.Count() == 0 ? nullptr : &eventos.Evento[0].RetInfEvento;
}

// First of the two steps of an event: the caller completes the returned data and passes the same
// `lote` to EnviarLoteDeUmEvento. Only the CNPJ is set here. Earlier events are cleared, so the
// batch holds exactly one and its answer is the one at index 0.
TInfEvento& NovoLoteDeUmEvento(TCrvNFe& nfe, const QString& cnpj, qint64& lote)
{
    nfe.NotasFiscais().Clear();
    TEventoNFe& eventos = nfe.EventoNFe();
    eventos.Evento.Clear();
    lote = GerarIdLote();
    eventos.idLote = lote;
    TInfEvento& e = eventos.Evento.New().InfEvento;
    e.CNPJ = cnpj;
    return e;
}
