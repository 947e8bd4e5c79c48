// The component's operations on the authority: send a batch, query, events (cancellation,
// correction letter), voiding, distribution and the NFC-e security code.

#include "component/CrvNFe.h"

#include "CrvUtil.h"
#include "component/CrvNFeNotasFiscais.h"
#include "CrvTimeZone.h"
#include "pcnAuxiliar.h"
#include "pcnConversao.h"
#include "pcnNFe.h"
#include "webservices/CrvNFeCSC.h"
#include "webservices/CrvNFeConsulta.h"
#include "webservices/CrvNFeEventos.h"
#include "webservices/CrvNFeRecepcao.h"
#include "webservices/CrvWebServicesNFe.h"

namespace {

// Runs a service; a False result raises with the service's message.
template <class S>
bool ExecutarOuFalhar(TCrvNFe& nfe, S& servico)
{
    // Executar may fail in two ways: by throwing by itself, which passes straight through here, or
    // by returning false, which this turns into an exception carrying servico.Msg. The callers
    // below therefore need no check of the result before they go on to read what the service
    // answered.
    const bool resultado = servico.Executar();
    if (!resultado)
        nfe.GerarException(servico.Msg);
    return resultado;
}

} // namespace

bool TCrvNFe::Enviar(qint64 ALote, bool Imprimir, bool Sincrono, bool Zipado)
{
    return Enviar(QString::number(ALote), Imprimir, Sincrono, Zipado);
}

bool TCrvNFe::Enviar(const QString& ALote, bool Imprimir, bool Sincrono, bool Zipado)
{
    // The last argument asks EnviarLote to sign and validate the list before sending.
    return EnviarLote(ALote, Imprimir, Sincrono, Zipado, true);
}

bool TCrvNFe::EnviarAssinadas(const QString& ALote, bool Imprimir, bool Sincrono, bool Zipado)
{
    // Skips signing and validation, so the caller must have signed the loaded documents
    // beforehand; EnviarLote does not check that here.
    return EnviarLote(ALote, Imprimir, Sincrono, Zipado, false);
}

bool TCrvNFe::EnviarLote(const QString& ALote, bool Imprimir, bool Sincrono, bool Zipado, bool assinar)
{
    // cleared first: a failure before the send never leaves an earlier answer to be read
    WebServices().Enviar().Clear();
    WebServices().Retorno().Clear();
    const int quantidade = NotasFiscais().Count();
    // Both limits are tested before signing, so an empty list or one of 51 documents raises before
    // any document is touched, while 50 still goes out.
    if (quantidade <= 0)
        GerarException(QStringLiteral("ERRO: Nenhuma NF-e adicionada ao Lote"));
    if (quantidade > 50)
        GerarException(QStringLiteral("ERRO: Conjunto de NF-e transmitidas (máximo de 50 NF-e) excedido. "
                                      "Quantidade atual: %1").arg(quantidade));
    if (assinar) {
        // Signing comes first because the schema check runs over the signed document, and a failed
        // check removes the file that signing had just saved. An exception from either call leaves
        // the batch unsent.
        NotasFiscais().Assinar();
        NotasFiscais().Validar();
    }
    const bool resultado = WebServices().Envia(ALote, Sincrono, Zipado);
    // Printing follows the send because Confirmada depends on the authority's answer. Documents
    // that were not confirmed are skipped, and without a DANFE component the step is left out even
    // when Imprimir is true.
    if (Imprimir && DANFE()) {
        for (NotaFiscal& nota : NotasFiscais())
            if (nota.Confirmada())
                nota.Imprimir();
    }
    return resultado;
}

bool TCrvNFe::Consultar(const QString& AChave, bool AExtrairEventos)
{
    if (NotasFiscais().Count() == 0 && AChave.isEmpty())
        GerarException(QStringLiteral("ERRO: Nenhuma Nota Fiscal Eletrônica ou Chave Informada!"));
    TNFeConsulta& consulta = WebServices().Consulta();
    // A given key takes precedence over the loaded documents and empties the list, so references
    // to its items must not be kept across this call. With an empty key the list is kept and
    // queried document by document.
    if (!AChave.isEmpty()) {
        NotasFiscais().Clear();
        consulta.SetNFeChave(AChave);
        consulta.ExtrairEventos = AExtrairEventos;
        consulta.Executar();
        return true;
    }
    // One Consulta object serves the whole loop, so the key and the event option are set again
    // before each run.
    for (NotaFiscal& nota : NotasFiscais()) {
        consulta.SetNFeChave(nota.NumID());
        consulta.ExtrairEventos = AExtrairEventos;
        consulta.Executar();
    }
    return true;
}

bool TCrvNFe::EnviarEvento(qint64 idLote)
{
    TEventoNFe& eventos = EventoNFe();
    const int quantidade = eventos.Evento.Count();
    if (quantidade <= 0)
        GerarException(QStringLiteral("ERRO: Nenhum Evento adicionado ao Lote"));
    if (quantidade > 20)
        GerarException(QStringLiteral("ERRO: Conjunto de Eventos transmitidos (máximo de 20) excedido. "
                                      "Quantidade atual: %1").arg(quantidade));
    TNFeEnvEvento& envio = WebServices().EnvEvento();
    envio.idLote = idLote;

    // Completes the events in place before the batch is sent, so the caller's EventoNFe keeps the
    // filled values afterwards. An exception here stops the whole batch, although protocol queries
    // for earlier events may already have run.
    for (TInfEventoCollectionItem& item : eventos.Evento) {
        TInfEvento& ev = item.InfEvento;
        if (ev.nSeqEvento == 0)
            ev.nSeqEvento = 1;
        // The configured environment replaces whatever the event held, including the value
        // EnviarCartaCorrecao copies over.
        ev.tpAmb = Configuracoes().WebServices().Ambiente;
        // With no document loaded there is nothing to complete from, so key, CNPJ and protocol go
        // out as the caller filled them.
        if (NotasFiscais().Count() == 0)
            continue;
        const QString chave = SomenteDigitos(ev.chNFe);
        NotaFiscal* nota = nullptr;
        if (chave.isEmpty()) {
            // An event without a key belongs to the first document of the list, whose key is
            // copied into it further down.
            nota = &NotasFiscais().Items(0);
        } else {
            for (NotaFiscal& n : NotasFiscais())
                if (n.NumID() == chave) {
                    nota = &n;
                    break;
                }
            if (!nota)
                GerarException(QStringLiteral("Não existe NFe com a chave [") + chave + QStringLiteral("] carregada"));
        }
        if (ev.CNPJ.trimmed().isEmpty())
            ev.CNPJ = nota->NFe().Emit.CNPJCPF;
        if (chave.isEmpty())
            ev.chNFe = nota->NumID();
        // The protocol is looked for in three places, cheapest first: the event itself, the loaded
        // document, then a query to the authority. The query needs ev.chNFe, which is why a blank
        // key is filled in just before.
        if (ev.tpEvento == teCancelamento && ev.detEvento.nProt.trimmed().isEmpty()) {
            ev.detEvento.nProt = nota->NFe().procNFe.nProt;
            if (ev.detEvento.nProt.trimmed().isEmpty()) {
                TNFeConsulta& consulta = WebServices().Consulta();
                consulta.SetNFeChave(ev.chNFe);
                ExecutarOuFalhar(*this, consulta);
                ev.detEvento.nProt = consulta.Protocolo();
            }
        }
    }

    return ExecutarOuFalhar(*this, envio);
}

bool TCrvNFe::Cancelamento(const QString& AJustificativa, qint64 ALote)
{
    if (NotasFiscais().Count() == 0)
        GerarException(QStringLiteral("ERRO: Nenhuma Nota Fiscal Eletrônica Informada!"));
    // Documents are cancelled one at a time, and the first failure ends the loop. Cancellations
    // sent before it stay in force, so a caller that retries must expect part of the list to be
    // cancelled already.
    for (NotaFiscal& nota : NotasFiscais()) {
        TNFeConsulta& consulta = WebServices().Consulta();
        consulta.SetNFeChave(nota.NumID());
        ExecutarOuFalhar(*this, consulta);

        // Cleared for each document so that the batch holds a single event; without it the second
        // pass would send the first cancellation again.
        EventoNFe().Evento.Clear();
        TInfEvento& ev = EventoNFe().Evento.New().InfEvento;
        ev.CNPJ = nota.NFe().Emit.CNPJCPF;
        // The access key starts with the two-digit state code, so a key beginning with 35 gives
        // cOrgao 35.
        ev.SetcOrgao(consulta.NFeChave().left(2).toInt());
        // the clock of the key's state, the issuer's
        ev.dhEvento = DataHoraNaUF(CodigoUFToUF(consulta.NFeChave().left(2).toInt()), AgoraDFe());
        ev.tpEvento = teCancelamento;
        ev.chNFe = consulta.NFeChave();
        ev.detEvento.nProt = consulta.Protocolo();
        ev.detEvento.xJust = AJustificativa;
        try {
            EnviarEvento(ALote);
        } catch (const ECrvException& e) {
            // The authority's reason when it answered with a status; a failure before any reply, or a
            // reply that is no answer, keeps its own text.
            TNFeEnvEvento& envio = WebServices().EnvEvento();
            const QString motivo = envio.cStat() > 0 ? envio.EventoRetorno().xMotivo : QString();
            GerarException(motivo.isEmpty() ? e.Message() : motivo);
        }
    }
    return true;
}

bool TCrvNFe::EnviarCartaCorrecao(qint64 idLote)
{
    // Drops events queued earlier in EventoNFe, then copies the correction letters there because
    // EnviarEvento reads from that list. The CartaCorrecao list itself is not changed, so the
    // defaults filled in during sending do not reach it.
    EventoNFe().Evento.Clear();
    for (const TInfEventoCollectionItem& origem : CartaCorrecao().CCe().Evento) {
        const TInfEvento& o = origem.InfEvento;
        TInfEvento& ev = EventoNFe().Evento.New().InfEvento;
        ev.id = o.id;
        ev.SetcOrgao(o.cOrgao());
        ev.tpAmb = o.tpAmb;
        ev.CNPJ = o.CNPJ;
        ev.chNFe = o.chNFe;
        ev.dhEvento = o.dhEvento;
        ev.nSeqEvento = o.nSeqEvento;
        ev.versaoEvento = o.versaoEvento;
        ev.detEvento.versao = o.detEvento.versao;
        ev.detEvento.descEvento = o.detEvento.descEvento;
        ev.detEvento.SetxCondUso(o.detEvento.xCondUso());
        ev.detEvento.xCorrecao = o.detEvento.xCorrecao;
        // The type is fixed here rather than copied, so whatever tpEvento the source entry had is
        // ignored.
        ev.tpEvento = teCCe;
    }
    return EnviarEvento(idLote);
}

bool TCrvNFe::Inutilizar(const QString& ACNPJ, const QString& AJustificativa, int AAno, int ASerie, int ANumInicial,
                         int ANumFinal)
{
    WebServices().Inutiliza(ACNPJ, AJustificativa, AAno, Configuracoes().Geral().ModeloDFCodigo(), ASerie,
                            ANumInicial, ANumFinal);
    return true;
}

bool TCrvNFe::DistribuicaoDFe(int AcUFAutor, const QString& ACNPJCPF, const QString& AultNSU, const QString& ANSU,
                              const QString& AchNFe)
{
    // The service object is shared between calls, so all five fields are assigned each time,
    // blanks included. The three variants below rely on this: they pass one filter and leave the
    // others empty, which wipes a filter from an earlier query.
    TDistribuicaoDFe& d = WebServices().DistribuicaoDFe();
    d.cUFAutor = AcUFAutor;
    d.CNPJCPF = ACNPJCPF;
    d.ultNSU = AultNSU;
    d.NSU = ANSU;
    d.chNFe = AchNFe;
    return ExecutarOuFalhar(*this, d);
}

bool TCrvNFe::DistribuicaoDFePorUltNSU(int AcUFAutor, const QString& ACNPJCPF, const QString& AultNSU)
{
    return DistribuicaoDFe(AcUFAutor, ACNPJCPF, AultNSU, QString(), QString());
}

bool TCrvNFe::DistribuicaoDFePorNSU(int AcUFAutor, const QString& ACNPJCPF, const QString& ANSU)
{
    return DistribuicaoDFe(AcUFAutor, ACNPJCPF, QString(), ANSU, QString());
}

bool TCrvNFe::DistribuicaoDFePorChaveNFe(int AcUFAutor, const QString& ACNPJCPF, const QString& AchNFe)
{
    return DistribuicaoDFe(AcUFAutor, ACNPJCPF, QString(), QString(), AchNFe);
}

bool TCrvNFe::AdministrarCSC(const QString& ARaizCNPJ, TpcnIndOperacao AIndOP, int AIdCSC, const QString& ACodigoCSC)
{
    TAdministrarCSCNFCe& csc = WebServices().AdministrarCSCNFCe();
    csc.RaizCNPJ = ARaizCNPJ;
    csc.indOP = AIndOP;
    csc.idCsc = AIdCSC;
    csc.codigoCsc = ACodigoCSC;
    return ExecutarOuFalhar(*this, csc);
}
