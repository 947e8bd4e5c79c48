/*
 * Carries out what is asked of a counter sale's document: resending an offline NFC-e, cancelling,
 * printing the DANFCe or the plain receipt. The methods of TAcoesNFCe work on the sale in m_venda
 * and do their writing inside an act, while EnviarNFCeOffline does the sending for both the resend
 * by hand and the queue of pending documents. Three handlers registered under model "65" let that
 * queue send, record an answer and conclude a sale with no window involved. An action that cannot
 * go on throws EAbortNFCe, which ExecutarAcaoNFCe drops quietly, so any message has to be shown
 * before the throw.
 */
#include "NFCeAcoes.h"
#include "FalhaMostrada.h"

#include <QDateTime>
#include <QFileInfo>
#include <memory>
#include <optional>

#include "App.Funcoes.h"
#include "App.Mensagens.h"
#include "App.SQL.h"
#include "CaixaPDV.h"
#include "ConclusaoVenda.h"
#include "CaravoRoot.h"
#include "CatalogoAtos.h"
#include "Classe.Parametros.h"
#include "Classe.Sistema.h"
#include "Classe.Usuario.h"
#include "CrvDFeReport.h"
#include "CrvNFeDANFCeFortes.h"
#include "CrvException.h"
#include "CrvQuery.h"
#include "ChavesPendentes.h"
#include "DestinoDocumento.h"
#include "EnviarXMLEmail.h"
#include "component/CrvNFe.h"
#include "component/CrvNFeNotasFiscais.h"
#include "pcnNFe.h"
#include "uBaseDados.h"
#include "uModuloNFe.h"
#include "uNFCe.h"
#include "uNFCeDialogos.h"
#include "uPDVPrint.h"
#include "webservices/CrvWebServicesNFe.h"
#include "webservices/ResultadoSefaz.h"
#include "TextosPDV.h"

namespace {

// Said at two moments of a cancellation: before the event is sent, and when the recording finds
// that another terminal came first.
const QString kJaCancelada = QStringLiteral("Documento fiscal já foi cancelado em outro terminal.");

// Closes the status window however the block ends.
struct Status
{
    Status(const QString& titulo, const QString& texto) { MostrarStatus(titulo, texto, true); }
    ~Status() { Fechar(); }
    // May run more than once: the actions call it by hand before a message, so the status window
    // is gone when the message appears, and the destructor then calls it again.
    void Fechar() { MostrarStatus(QString(), QString(), false); }
};

} // namespace

// A "PDV" sale in the back-office list is known by its code, every other case by the document's
// number. Both are padded to six digits, so 42 reads "000042".
QString TAcoesNFCe::Numero() const
{
    const int n = m_lista == Retaguarda && m_venda.TipoNF == u"PDV" ? m_venda.Codigo : m_venda.Numero;
    return ZerosEsquerda(QString::number(n), 6);
}

// RecusaCancelamento returns the reason for a refusal and puts the register that takes the
// reversal in `caixa`. The reason is shown here, so callers look only at the number: 0 ends the
// cancellation without another message.
int TAcoesNFCe::CaixaDoEstorno() const
{
    int caixa = 0;
    const QString recusa = RecusaCancelamento(m_venda, Usuario->ID(), BaseDados->NomeTerminal, caixa);
    if (!recusa.isEmpty())
        MsgInforma(recusa, P("Cancelamento"));
    return caixa;
}

// Judges the sale as it was read into m_venda, with no new look at the database. Transmission is
// tested first, so a sale both sent and cancelled is answered with "já foi enviado".
bool TAcoesNFCe::PodeReenviar() const
{
    if (m_venda.Transmitido == u"SIM") {
        MsgInforma(P("Documento já foi enviado para a SEFAZ."), P("Documento Fiscal"));
        return false;
    }
    if (m_venda.Cancelada()) {
        MsgInforma(P("Documento fiscal já foi cancelado e não pode ser reenviado."), P("Documento Fiscal"));
        return false;
    }
    return true;
}

// Sends the stored XML, asks about the key when the send settles nothing, and writes to the sale
// only for an authorised or denied document. It shows nothing itself: the outcome and its text go
// back in the result, since the queue calls it too. A file that yields no document throws before
// anything is sent.
TEnvioNFCeOffline EnviarNFCeOffline(TCrvNFe& nfe, int codigo, const QString& arquivoDaVenda)
{
    TEnvioNFCeOffline e;
    const QString arquivo = arquivoDaVenda.trimmed();
    nfe.NotasFiscais().Clear();
    nfe.NotasFiscais().LoadFromFile(arquivo);
    if (nfe.NotasFiscais().Count() == 0)
        throw ECrvException(QStringLiteral("O arquivo XML da NFC-e não pôde ser lido: %1").arg(arquivo));
    // The key is taken before the send, because it is what the answer is looked up by afterwards,
    // whatever the send does to the loaded document.
    const QString chave = nfe.NotasFiscais().Items(0).NumID();
    // An exception does not decide the outcome. The send may throw although SEFAZ has answered, so
    // the verdict is read from what the component holds after the call.
    try {
        nfe.Enviar(GerarLoteNFCe(), false, true, false);
    } catch (const std::exception&) {
    }
    TRespostaSefaz r = RespostaDoUltimoEnvio(nfe, chave);
    TResultadoSefaz resultado = ResultadoDoDocumento(nfe.NotasFiscais().Items(0), r);
    // Two cases call for the query: the document was received but has no verdict yet, or nothing
    // came back and it may have arrived all the same. An unavailable service that did answer is
    // not queried and goes on to the pending branch.
    if (resultado == TResultadoSefaz::Recebida || (resultado == TResultadoSefaz::Indisponivel && !r.Respondeu)) {
        // what SEFAZ holds for the key, written into the document when authorised
        nfe.NotasFiscais().Clear();
        nfe.NotasFiscais().LoadFromFile(arquivo);
        try {
            nfe.Consultar();
        } catch (const std::exception&) {
        }
        // From here the query's answer replaces the send's altogether, so Respondeu, the status
        // and the reason reported below speak of the query whenever one was made.
        r = RespostaDaConsulta(nfe.WebServices().Consulta());
        resultado = ResultadoDoDocumento(nfe.NotasFiscais().Items(0), r);
    }
    e.Respondeu = r.Respondeu;
    // Taken only now because the list may have been cleared and loaded again above; a reference
    // obtained before that would point to a document no longer there.
    NotaFiscal& nota = nfe.NotasFiscais().Items(0);
    const int status = StatusDaResposta(chave, r);
    if (resultado == TResultadoSefaz::Autorizada) {
        // The document needs a file name before it is written. The XML is saved first and the
        // sale's row updated after it, so an error while saving leaves the row as it was.
        if (nota.NomeArq().isEmpty())
            nota.SetNomeArq(nota.CalcularNomeArquivoCompleto());
        nfe.NotasFiscais().GravarXML();
        GravarRetornoEnvio(codigo, nota);
        e.Desfecho = TEnvioNFCeOffline::Autorizada;
    } else if (resultado == TResultadoSefaz::Denegada) {
        GravarDenegacao(codigo, chave, status, r.nProt, r.xMotivo);
        e.Desfecho = TEnvioNFCeOffline::Denegada;
        // A denial is recorded and still carries a notice, so the resend by hand reports it and
        // stops there. Only an authorised document leaves Aviso empty.
        e.Aviso = QStringLiteral("%1 - %2").arg(status).arg(TextoSefaz(r.xMotivo));
    } else {
        // refused, unanswered or still unknown: the row stays as it was, to be sent again
        e.Aviso = r.Respondeu ? QStringLiteral("%1 - %2").arg(status).arg(TextoSefaz(r.xMotivo))
                              : P("A SEFAZ não respondeu; a NFC-e continua pendente de envio.");
    }
    return e;
}

// Sends the sale's offline document again and tells the person how it went. Any notice ends in
// EAbortNFCe, so the last step, the XML for the accountant, is reached only for an authorised
// document. The result and text variables live outside the block because they are used after the
// act has ended.
void TAcoesNFCe::ReenviarNFCe(TCrvNFe& nfe)
{
    TEnvioNFCeOffline envio;
    QString texto; // what became of a first attempt kept pending
    {
        // sending again is the issuing the sale already took: no right of its own. The act ends
        // before anything is said to the person (no question or notice inside an act).
        const TAtoEmCurso ato = IniciarAtoSemDireito("EmissaoNFCe", Sistema->Empresa(), nullptr, m_venda.Codigo);
        if (!ato)
            throw EAbortNFCe();
        {
            Status status(P("NFC-e: ") + Numero() + P(" emitida em modo off-line."), P("Aguarde... reenviando NFC-e."));
            envio = EnviarNFCeOffline(nfe, m_venda.Codigo, m_venda.Arquivo);
        }
        if (envio.Aviso.isEmpty() && envio.Desfecho == TEnvioNFCeOffline::Autorizada) {
            // the resend is recorded; what is left of a first attempt is resolved on its own
            try {
                texto = ResolverNFCePendente(nfe, m_venda.Codigo);
            } catch (const std::exception& e) {
                // A failure here becomes text instead of leaving the method: the resend is already
                // authorised and recorded, and the steps after it must still run.
                texto = P("A primeira tentativa da NFC-e continua pendente: ") + QString::fromUtf8(e.what());
            }
        }
    }
    // SEFAZ has just answered: the keys waiting are asked again, in their own act
    ResolverDepoisDaResposta(nfe);
    if (!envio.Aviso.isEmpty()) {
        MsgInforma(envio.Aviso, P("NFC-e"));
        throw EAbortNFCe();
    }
    if (!texto.isEmpty())
        MsgInforma(texto, P("NFC-e"));
    EnviarXMLContador(m_venda.Codigo, nfe);
}

// Cancels an authorised NFC-e at SEFAZ and then in the books. The order is fixed: right, state and
// register, justification, act, recorded request, event, reading of the answer, recording of the
// cancellation. True means this call recorded it; false means it stopped before the event or
// another terminal had cancelled the sale; EAbortNFCe follows a refusal, a missing answer or a
// failed recording.
bool TAcoesNFCe::CancelarNFCe(TCrvNFe& nfe, const QString& naturezaFiscal)
{
    if (!ExigirDireitoAto(TAto::CancelamentoNFCe))
        return false;
    const QString numero = Numero();
    // The event cancels a document SEFAZ holds, so a sale not transmitted yet has nothing to be
    // cancelled there.
    if (m_venda.Transmitido != u"SIM") {
        MsgInforma(m_lista == Retaguarda ? P("Documento fiscal ainda não foi transmitido .")
                                         : P("Documento fiscal ainda não foi transmitido."),
                   P("Documento Fiscal"));
        return false;
    }
    if (m_venda.Cancelada()) {
        MsgInforma(P("Documento fiscal já foi cancelado."), P("Cancelamento"));
        return false;
    }
    const int caixa = CaixaDoEstorno();
    if (caixa == 0)
        return false;
    QString justificativa;
    {
        auto dialogo = std::make_unique<TFrmNFCeCancelar>(m_dono);
        dialogo->FIDVenda = QString::number(m_venda.Codigo);
        dialogo->FIDNF = numero;
        dialogo->FTipoNF = naturezaFiscal;
        if (dialogo->exec() != QDialog::Accepted)
            return false;
        justificativa = dialogo->Justificativa();
    }
    // the right counts at the act, not when its window opened: it may have been taken meanwhile; the
    // act lasts until the cancellation is recorded
    std::optional<TAtoEmCurso> ato(IniciarAto(TAto::CancelamentoNFCe, Sistema->Empresa(), nullptr, m_venda.Codigo));
    // `*ato` asks whether the act began, not whether the optional is filled. The optional is there
    // so that reset() can end the act before the method returns.
    if (!*ato)
        return false;
    // another terminal may have cancelled it while the justification was typed
    if (TVendaNFCe::Ler(m_venda.Codigo).Cancelada()) {
        MsgInforma(kJaCancelada, P("Cancelamento"));
        return false;
    }
    {
        // The window lasts as long as this block, so it is closed before the situation of the
        // document is shown. Exits that show a message close it first themselves.
        Status status(P("Cancelar Venda: ") + numero, P("Aguarde... cancelando NFC-e."));
        // recorded before the event leaves: a lost answer is settled by the query of the key
        TPedidoCancelamento pedido;
        pedido.Justificativa = justificativa;
        pedido.Terminal = BaseDados->NomeTerminal;
        pedido.Usuario = Usuario->ID();
        pedido.Caixa = caixa;
        pedido.Momento = QDateTime::currentDateTime();
        try {
            PedirCancelamento(m_venda.Codigo, pedido);
        } catch (const EDestinoRecusado& e) {
            // The request was refused before the event was sent. SEFAZ knows nothing of it, so a
            // plain false is enough and there is no answer to settle.
            status.Fechar();
            MsgInforma(TextoDaExcecao(e), P("Cancelamento"));
            return false;
        }
        TRetornoCancelamento r;
        bool respondeu = true;
        try {
            r = EnviarCancelamentoNFCe(nfe, m_venda.Arquivo.trimmed(), justificativa, SomenteNumeros(Parametros->Empresa.CNPJ),
                                       GerarIdLote());
        } catch (const std::exception&) {
            // The exception itself is dropped: `r` keeps its initial values, and the flag tells
            // DesfechoDoCancelamento that there is no direct answer to read.
            respondeu = false;
        }
        // the one reading of the answer (a 573 asked about by the query of the key)
        const TRespostaCancelamento desfecho =
            DesfechoDoCancelamento(nfe, SomenteNumeros(Parametros->Empresa.CNPJ), m_venda.Chave, respondeu, r.Status,
                                   r.Protocolo, r.Motivo);
        // The settled reading is copied back into `r` because `r` is what gets recorded with the
        // cancellation. The XML is replaced only when the settling brought one; otherwise the one
        // returned with the event stays.
        r.Status = desfecho.cStat;
        r.Protocolo = desfecho.Protocolo;
        r.Motivo = desfecho.Motivo;
        if (!desfecho.Xml.isEmpty())
            r.Xml = desfecho.Xml;
        // The sale is not marked as cancelled and the request recorded above is left standing,
        // since it is what the later query of the key goes by.
        if (desfecho.Desfecho == TDesfechoCancelamento::SemResposta) {
            status.Fechar();
            MsgInforma(QStringLiteral("O cancelamento da NFC-e %1 foi pedido à SEFAZ e a resposta não chegou.\r"
                                      "O pedido fica registrado: a chave é consultada na próxima comunicação com a SEFAZ "
                                      "(ou pelas pendências da manutenção de NFC-e) e, se a SEFAZ o registrou, a venda é "
                                      "cancelada e estornada; senão o cancelamento é enviado de novo.")
                           .arg(numero),
                       P("Cancelamento"));
            throw EAbortNFCe();
        }
        if (desfecho.Desfecho == TDesfechoCancelamento::Recusado) {
            // The refusal is handed on before the waiting keys are asked about, and the person is
            // told last. The sale itself is not touched.
            CancelamentoRecusado(m_venda.Chave, r.Status, r.Motivo);
            ResolverDepoisDaResposta(nfe);
            status.Fechar();
            MsgInforma(QStringLiteral("Ocorreu o seguinte erro ao cancelar NFC-e:\r\nCódigo:%1\r\nMotivo: %2")
                           .arg(r.Status)
                           .arg(TextoSefaz(r.Motivo)),
                       P("Cancelamento"));
            throw EAbortNFCe();
        }
        bool gravado = false;
        try {
            // SEFAZ has accepted the cancellation by now, so an error from here on concerns the
            // database alone. That is why it has its own message and ends in EAbortNFCe rather
            // than in a false that would read as "not cancelled".
            gravado = GravarCancelamentoVenda(m_venda, &r, caixa, Usuario->ID(), BaseDados->NomeTerminal);
        } catch (const std::exception& e) {
            status.Fechar();
            MostrarFalha(P("Ocorreram erros ao gravar o evento no banco de dados\r\n") + TextoDaExcecao(e), e,
                         [](const QString& t) { MsgInforma(t, P("Cancelamento")); });
            throw EAbortNFCe();
        }
        // False means the sale was found cancelled already, so this call reversed nothing and does
        // not report success.
        if (!gravado) {
            status.Fechar();
            MsgInforma(kJaCancelada, P("Cancelamento"));
            return false;
        }
    }
    ato.reset(); // what follows only reads (and settles what waits in an act of its own)
    ResolverDepoisDaResposta(nfe);
    // Wrapped on its own so that a failure while showing the document is dealt with there and the
    // method still returns true: the cancellation is already recorded.
    ExecutarAcaoNFCe([&] {
        MostrarSituacaoNFCe(m_dono, nfe, m_venda.Arquivo, m_lista == Retaguarda ? P("CONSULTA") : QString());
    });
    return true;
}

// Cancels a sale without sending an event to SEFAZ. It needs the same right as an NFC-e and the
// same register for the reversal, but a yes or no question takes the place of the justification,
// and the recording gets nullptr where the event's return would go.
bool TAcoesNFCe::CancelarVendaPDV()
{
    if (!ExigirDireitoAto(TAto::CancelamentoNFCe))
        return false;
    const QString numero = Numero();
    if (m_venda.Cancelada()) {
        MsgInforma(P("Venda já foi cancelada."), P("Cancelamento"));
        return false;
    }
    const int caixa = CaixaDoEstorno();
    if (caixa == 0)
        return false;
    if (!ExibirPergunta(m_lista == Retaguarda ? P("Cancelar Venda") : P("PDV"),
                        m_lista == Retaguarda ? P("Cancelar Venda") : P("Cancelar"),
                        P("Deseja cancelar a venda ") + numero + P(" ?"), P("PERGUNTA"), P("PERGUNTA")))
        return false;
    // the right may have been taken while the question was open; the act holds the sale it cancels
    const TAtoEmCurso ato = IniciarAto(TAto::CancelamentoNFCe, Sistema->Empresa(), nullptr, m_venda.Codigo);
    if (!ato)
        return false;
    Status status(P("Cancelar Venda: ") + numero, P("Aguarde... cancelando Venda."));
    // The sale is not read again after the question. A cancellation made meanwhile on another
    // terminal shows up here as false, and nothing is reversed twice.
    if (!GravarCancelamentoVenda(m_venda, nullptr, caixa, Usuario->ID(), BaseDados->NomeTerminal)) {
        status.Fechar();
        MsgInforma(P("Venda já foi cancelada em outro terminal."), P("Cancelamento"));
        return false;
    }
    return true;
}

namespace {
// The road of what waits at SEFAZ sends the offline NFC-e as the resend by hand does.
const bool kEnvioOffline = [] {
    // Registered while the program's constants are initialised. The queue passes only the sale's
    // code, so the sale is read afresh for its file and number.
    DefinirEnvioOffline(QStringLiteral("65"), [](TCrvNFe& nfe, int venda) {
        const TVendaNFCe v = TVendaNFCe::Ler(venda);
        TEnvioOffline r;
        const TEnvioNFCeOffline e = EnviarNFCeOffline(nfe, v.Codigo, v.Arquivo);
        r.Respondeu = e.Respondeu;
        // A denied document counts as resolved just like an authorised one; only a pending one has
        // to be sent again.
        r.Resolvida = e.Desfecho != TEnvioNFCeOffline::Pendente;
        r.Texto = e.Desfecho == TEnvioNFCeOffline::Autorizada
                      ? QStringLiteral("A NFC-e %1, emitida offline, foi enviada e autorizada pela SEFAZ.").arg(v.Numero)
                  : e.Desfecho == TEnvioNFCeOffline::Denegada
                      ? QStringLiteral("A NFC-e %1, emitida offline, foi denegada pela SEFAZ: %2").arg(v.Numero).arg(e.Aviso)
                      : e.Aviso;
        return r;
    });
    return true;
}();
} // namespace

namespace {
// A sale whose NFC-e SEFAZ authorised concluded as its F5 would have: its money into an open
// register of its own operator, with the company's settings as they are now, under the emission's
// act (its standing is not asked again). False when it was concluded already.
bool ConcluirAutorizadaNoCaixa(int codigo, const TDesfechoSefaz& d)
{
    // Cliente and Documento keep their defaults, as there is nobody at the counter to type a
    // document. The operator and terminal come from the sale's row, not from the session that
    // happens to run this.
    TConclusaoVenda venda;
    {
        TQueryPtr q = AbrirQuery(P("SELECT ID_USUARIO, NOME_TERMINAL FROM VENDAS WHERE CODIGO=:V"), {{P("V"), codigo}});
        venda.Operador = q->Fields(0).AsInteger();
        venda.Terminal = q->Fields(1).AsString().trimmed();
    }
    TConclusaoDocumento conclusao;
    conclusao.Fiscal = true;
    conclusao.Sefaz = d;
    // A named object, so it lives until the function returns and spans both the new reading of the
    // settings and the conclusion.
    const TConfiguracaoEmpresaLida empresa;
    RelerConfiguracaoFiscal();
    const TAtoEmCurso ato = SeguirAtoSemDireito("VendaBalcao", Sistema->Empresa(), nullptr, codigo);
    if (!ato)
        throw ECrvException(QStringLiteral("a conclusão não pôde começar agora"));
    // False is kept for "concluded already", which is why an act that could not begin throws
    // instead: the callers turn the exception into a text saying that the sale is still open.
    return ConcluirVendaNoCaixa(codigo, conclusao, venda);
}
} // namespace

// A sale's NFC-e that the query of the keys finds authorised (or denied) is recorded and the sale
// concluded there and then, as its F5 would have: its money into an open register of its own
// operator, with the company's settings as they are now. With no such register the document stays
// recorded and the sale open, for the operator's F5.
const bool kRespostaDoEnvio = [] {
    // Works in two steps of different weight. SEFAZ's verdict is recorded first, outside the try,
    // so an error there goes up to the caller. The conclusion comes second, and its failure only
    // changes the text returned.
    DefinirRespostaDoEnvio(QStringLiteral("65"), [](const TChaveRegistrada& k, int situacao, const QString& protocolo,
                                                     const QString& motivo, const QString& arquivo) {
        const TDesfechoSefaz d{k.Chave, situacao, protocolo, motivo, arquivo};
        const bool denegada = StatusDenegado(situacao);
        if (denegada)
            DenegarDocumento(k.Venda, d);
        else
            AutorizarDocumento(k.Venda, d);
        const QString desfecho = denegada ? QStringLiteral("denegada pela SEFAZ (%1 - %2)").arg(situacao).arg(motivo)
                                          : QStringLiteral("autorizada pela SEFAZ (protocolo %1)").arg(protocolo);
        try {
            // Denied sales pass through here as well, with the denial carried in `d`. The result
            // is not looked at, because a sale concluded earlier is reported like one concluded
            // now.
            ConcluirAutorizadaNoCaixa(k.Venda, d);
        } catch (const std::exception& e) {
            return QStringLiteral("%1; a venda %2 segue aberta para o F5 do(a) operador(a): %3")
                .arg(desfecho)
                .arg(k.Venda)
                .arg(MensagemDaExcecao(e));
        }
        return denegada ? QStringLiteral("%1; a venda %2 foi encerrada como não autorizada.").arg(desfecho).arg(k.Venda)
                        : QStringLiteral("%1 e a venda %2 concluída: caixa e contas lançados.").arg(desfecho).arg(k.Venda);
    });
    return true;
}();

// A sale whose NFC-e is recorded authorised but whose conclusion was never written (its terminal
// went down after SEFAZ's answer was recorded) is concluded by the same road from that record: its
// key, protocol and rows are what the books need; its money once.
const bool kConclusaoDoRegistro = [] {
    // Needs no new answer from SEFAZ: the verdict is rebuilt from the stored state of the document
    // and given to the same conclusion the query of the keys uses.
    DefinirConclusaoDoRegistro(QStringLiteral("65"), [](int codigo) {
        const TEstadoDocumento e = LerEstadoDocumento(codigo);
        TConclusaoDoRegistro r;
        // Each condition guards the books: without an authorisation there is nothing to conclude,
        // a concluded sale would be booked again, and a cancelled one must not take money. The
        // result then goes back with its initial values.
        if (!Autorizada(e) || Concluida(e) || Cancelada(e))
            return r;
        const TDesfechoSefaz d{e.Chave, e.Situacao.toInt(), e.Protocolo, e.Motivo, e.Arquivo};
        try {
            r.Concluida = ConcluirAutorizadaNoCaixa(codigo, d);
        } catch (const std::exception& ex) {
            // The sale stays open, and the text carries the number, sale and protocol together
            // with the reason, so the operator can find it.
            r.Texto = QStringLiteral("A NFC-e %1 (venda %2) está autorizada pela SEFAZ (protocolo %3) e a venda segue aberta: %4")
                          .arg(e.Numero)
                          .arg(codigo)
                          .arg(e.Protocolo, MensagemDaExcecao(ex));
            return r;
        }
        // No text when the conclusion reports false: the sale was concluded between the check
        // above and this call, and there is nothing new to tell.
        r.Texto = r.Concluida ? QStringLiteral("A NFC-e %1 (venda %2), autorizada pela SEFAZ (protocolo %3), foi concluída: "
                                               "estoque, caixa e contas lançados.")
                                    .arg(e.Numero)
                                    .arg(codigo)
                                    .arg(e.Protocolo)
                              : QString();
        return r;
    });
    return true;
}();

// Mentioning the three constants marks them as used; what matters is the registration their
// initialisers make. The model passed on, "65", has to be the one they registered under, or the
// queue would not find these handlers.
int ResolverPendentesNFCe(TCrvNFe& nfe, bool manual, bool sondar, bool avisar, int emTela, bool concluirAbertas)
{
    (void)kEnvioOffline;
    (void)kRespostaDoEnvio;
    (void)kConclusaoDoRegistro;
    return ResolverPendentesComAviso(nfe, P("65"), manual, sondar, avisar, emTela, concluirAbertas);
}

void ResolverDepoisDaResposta(TCrvNFe& nfe) { ResolverDepoisDaRespostaSefaz(nfe, P("65")); }

QString TextoBotaoPendentes() { return TextoBotaoPendentes(P("65")); }

// The outer frame of an action started from the screen. EAbortNFCe ends it without a word, while
// other standard exceptions go to the common handler, so neither reaches the caller.
void ExecutarAcaoNFCe(const std::function<void()>& f)
{
    try {
        f();
    } catch (const EAbortNFCe&) {
    } catch (const std::exception& e) {
        TratarExcecaoPadrao(e);
    }
}

// Empty both when the company has no settings row and when the field is blank; a caller cannot
// tell the two apart.
QString NaturezaFiscalEmpresa()
{
    TQueryPtr q = CriarQuery();
    q->SetSQL(P("SELECT SATNFCE FROM CONFIG_EMPRESAS WHERE EMPRESA=:EMPRESA"));
    q->ParamByName(P("EMPRESA")).SetAsInteger(Sistema->Empresa());
    q->Open();
    return q->IsEmpty() ? QString() : q->Fields(0).AsString().trimmed();
}

void CriarPastasNFCe()
{
    // Each entry is passed to GarantirPastaCaravo, so a new folder needs only a new entry here.
    static const char* const pastas[] = {
        "C:\\Caravo\\Schemas\\NFe", "C:\\Caravo\\NFe\\Inutilizadas", "C:\\Caravo\\NFe\\Geradas",
        "C:\\Caravo\\NFe\\Eventos", "C:\\Caravo\\NFe\\Salvar", "C:\\Caravo\\NFe\\PDF", "C:\\Caravo\\NFe\\Log",
        "C:\\Caravo\\Schemas\\NFCom", "C:\\Caravo\\NFCe\\Inutilizadas", "C:\\Caravo\\NFCe\\Geradas",
        "C:\\Caravo\\NFCe\\Eventos", "C:\\Caravo\\NFCe\\Salvar", "C:\\Caravo\\NFCe\\PDF", "C:\\Caravo\\NFCe\\Log",
        "C:\\Caravo\\SAT\\Venda", "C:\\Caravo\\SAT\\Cancelamento", "C:\\Caravo\\SAT\\Envio", "C:\\Caravo\\SAT\\PDF",
        "C:\\Caravo\\Integrador\\Input", "C:\\Caravo\\Integrador\\Output"};
    // the integrator's folders ("C:\Integrador") stay under the Caravo root too
    for (const char* p : pastas)
        GarantirPastaCaravo(P(p));
}

// A variable rather than a function, so another report can be put in its place. The pointer is
// only lent: dmNFe keeps ownership, and null is returned while that module does not exist.
std::function<TCrvDFeDANFeReport*()> DANFCeRetaguarda = []() -> TCrvDFeDANFeReport* {
    return dmNFe ? dmNFe->CrvNFeDANFCeFortes1.get() : nullptr;
};

namespace {

// Runs `f` with the back office's DANFCe as the component's report, then gives the old one back.
void ComDANFCe(TCrvNFe& nfe, const std::function<void(TCrvDFeDANFeReport&)>& f)
{
    // An unset function and a null report are treated alike: `f` is not run and no error is
    // raised, so a caller cannot tell that nothing was printed.
    TCrvDFeDANFeReport* relatorio = DANFCeRetaguarda ? DANFCeRetaguarda() : nullptr;
    if (!relatorio)
        return;
    TCrvDFeDANFeReport* anterior = nfe.DANFE();
    nfe.SetDANFE(relatorio);
    // The old report is put back on both ways out. Without the catch, an error in `f` would leave
    // the component printing later documents with the back office's report.
    try {
        f(*relatorio);
    } catch (...) {
        nfe.SetDANFE(anterior);
        throw;
    }
    nfe.SetDANFE(anterior);
}

} // namespace

void ImprimirDANFCeRetaguarda(TCrvNFe& nfe, const TVendaNFCe& venda)
{
    ComDANFCe(nfe, [&](TCrvDFeDANFeReport& r) {
        // Whatever the component had loaded is discarded, so that only this sale's document is
        // printed.
        nfe.NotasFiscais().Clear();
        nfe.NotasFiscais().LoadFromFile(venda.Arquivo.trimmed());
        TQueryPtr q = CriarQuery();
        q->SetSQL(P("SELECT NFE_IMG_LOGO FROM CONFIG_EMPRESAS WHERE EMPRESA=:E"));
        q->ParamByName(P("E")).SetAsInteger(Sistema->Empresa());
        q->Open();
        const QString logo = q->IsEmpty() ? QString() : q->Fields(0).AsString().trimmed();
        // With no path, or a path whose file does not exist, the report keeps the logo it already
        // has. The report object outlives this call, and so does a logo set here.
        if (!logo.isEmpty() && QFileInfo::exists(logo))
            r.Logo = logo;
        nfe.NotasFiscais().Imprimir();
    });
}

void SalvarPDFNFCe(TCrvNFe& nfe)
{
    // Unlike the printing above, this loads nothing: the caller must have the document as the
    // first in the component's list.
    ComDANFCe(nfe, [&](TCrvDFeDANFeReport&) { nfe.NotasFiscais().Items(0).ImprimirPDF(); });
}

// Builds the receipt from four sources: the sale's view, its items, the sums received per kind and
// the receivables. It returns only text, in lines laid out for 64 columns, and leaves the printing
// to its caller. Optional parts appear only when their amounts are above zero.
QStringList LinhasReciboVenda(int codigo)
{
    TQueryPtr v = CriarQuery();
    v->SetSQL(P("SELECT * FROM VIEW_VENDAS WHERE CODIGO=:C"));
    v->ParamByName(P("C")).SetAsInteger(codigo);
    v->Open();
    auto valor = [&](const char* c) { return v->FieldByName(P(c)).AsCurrency(); };
    auto texto = [&](const char* c) { return v->FieldByName(P(c)).AsString(); };
    // A label of 54 columns and a value of 8 make 62. "1.250,00" fills the value exactly;
    // "10.000,00" has 9 characters and takes one column from the label's padding.
    auto linha = [](const QString& rotulo, Currency x) { return LinhaValor(rotulo, 54, ValorSlip(x), 8); };
    const QString tracos(64, QLatin1Char('-')), iguais(64, QLatin1Char('='));
    const TParametrosEmpresa& e = Parametros->Empresa;
    // The heading uses the session's company and the present date and time, so a receipt printed
    // again later shows the moment of that printing, not of the sale.
    QStringList l{tracos,
                  e.Nome,
                  P("CNPJ: ") + e.CNPJ + P(" - IE: ") + e.IE,
                  e.Endereco + P(" - ") + e.Bairro + P(" - ") + e.Cidade + P(" - ") + e.UF,
                  tracos,
                  P("COMPROVANTE DE VENDA: ") + QString::number(codigo),
                  P(" Data: ") + QDate::currentDate().toString(P("dd/MM/yyyy")) + P(" - Hora: ") +
                      QTime::currentTime().toString(P("hh:mm:ss"))};
    if (v->FieldByName(P("CLIENTE")).AsInteger() > 0) {
        QString c = P("CNPJ/CPF: ") + texto("CLIENTECPFCNPJ");
        if (!texto("CLIENTE_NOME").trimmed().isEmpty())
            c += P(" - Nome: ") + texto("CLIENTE_NOME");
        l << Centralizar(c, 64, QLatin1Char(' '));
    }
    l << iguais << Centralizar(P("ITEM CODIGO        DESCRICAO        UN  QTDE   VL UNIT  VL TOTAL"), 64, QLatin1Char(' '))
      << tracos;
    TQueryPtr i = CriarQuery();
    // the description the line was sold with; the register's only for a line that kept none
    i->SetSQL(P("SELECT I.*, COALESCE(NULLIF(TRIM(I.DESCRICAO), ''), P.DESCRICAO) AS NOME_PRODUTO FROM VENDAS_ITENS I "
                "LEFT JOIN CAD_PRODUTOS P ON P.CODIGO=I.ID_PRODUTO WHERE I.CODIGO=:C ORDER BY I.ITEM"));
    i->ParamByName(P("C")).SetAsInteger(codigo);
    i->Open();
    for (i->First(); !i->Eof(); i->Next()) {
        const Currency qtd = i->FieldByName(P("QUANTIDADE")).AsCurrency();
        const bool balanca = i->FieldByName(P("BALANCA")).AsString().trimmed() == u"SIM";
        // Weighed items show three decimals and the others none: 0.75 on the scale reads "0,750",
        // while two units read "2".
        const QString quantidade = balanca ? qtd.ToBR(3, false) : qtd.ToBR(0, false);
        l << LinhasItemRecibo(i->FieldByName(P("ITEM")).AsInteger(), i->FieldByName(P("CODIGOBARRA")).AsString(),
                              i->FieldByName(P("NOME_PRODUTO")).AsString(), i->FieldByName(P("UND")).AsString(), quantidade,
                              ValorSlip(i->FieldByName(P("VLR_UNIT")).AsCurrency()),
                              ValorSlip(i->FieldByName(P("VLR_TOTAL")).AsCurrency()));
    }
    l << tracos;
    l << LinhaValor(P(" QTDE. TOTAL DE ITENS:"), 54, valor("QTDE_PRODUTOS").ToBR(0), 8);
    l << linha(P(" VALOR TOTAL R$:"), valor("VALOR_PRODUTOS"));
    if (valor("VALORACRESCIMO") > Currency())
        l << linha(P(" ACRÉSCIMOS (") + texto("NATUREZAACRESCIMO").left(40) + P("): "), valor("VALORACRESCIMO"));
    if (valor("VLR_DESCONTO") > Currency())
        l << linha(P(" DESCONTOS:"), valor("VLR_DESCONTO"));
    l << linha(P(" VALOR A PAGAR R$:"), valor("TOTAL_NF"));
    // One table serves two passes: the first finds out whether the section is needed at all, the
    // second prints the amounts above zero. A new row is therefore covered by both.
    const std::pair<const char*, const char*> formas[] = {{" Dinheiro", "VALORDINHEIRO"},
                                                          {" Cartão Débito", "VALORCARTAODEBITO"},
                                                          {" Cartão Crédito", "VALORCARTAOCREDITO"},
                                                          {" Troco R$:", "TROCO"}};
    bool algum = false;
    for (const auto& [rotulo, campo] : formas)
        algum = algum || valor(campo) > Currency();
    if (algum) {
        l << tracos << AlinharEsquerda(P(" FORMA PAGAMENTO:"), 20) + AlinharDireita(P("VALOR PAGO:"), 43);
        for (const auto& [rotulo, campo] : formas)
            if (valor(campo) > Currency())
                l << linha(QString::fromUtf8(rotulo), valor(campo));
    }
    // These two come from the sale's receipts per kind, not from the view read above. If neither
    // is above zero, the whole instalment part is left out, including the signature line.
    const Currency credito = SomarRecebimentosVenda(codigo, P("CREDITOLOJA"));
    const Currency cheque = SomarRecebimentosVenda(codigo, P("CHEQUE"));
    if (credito > Currency() || cheque > Currency()) {
        // The columns add up to 63 here (23 + 40) and in the amount lines below (53 + 8 + 2), so
        // the amounts end two columns before the heading does.
        l << tracos << AlinharEsquerda(P(" PARCELAMENTO:"), 23) + AlinharDireita(P("VALOR A PAGAR:"), 40);
        if (credito > Currency())
            l << LinhaValor(BuscarNomeFormaPagto(v->FieldByName(P("FORMAPAGTO")).AsInteger()), 53, ValorSlip(credito), 8) +
                     P("  ");
        if (cheque > Currency())
            l << LinhaValor(P("Cheque"), 53, ValorSlip(cheque), 8) + P("  ");
        // Lists the receivables of one kind. They are found by the sale's code written as text in
        // NOTAFISCAL, within the session's company. The date starts after 17 columns (1 + 12 + 4),
        // under the VENCIMENTO heading of the instalments, and an amount wider than 10 lengthens
        // the line instead of losing digits.
        auto titulos = [&](const char* especie) {
            TQueryPtr t = CriarQuery();
            t->SetSQL(P("SELECT DOCUMENTO, VENCIMENTO, VALOR FROM FIN_CTARECEBER WHERE EMPRESA=:E AND NOTAFISCAL=:N AND "
                        "ESPECIE=:ES ORDER BY CODIGO"));
            t->ParamByName(P("E")).SetAsInteger(Sistema->Empresa());
            t->ParamByName(P("N")).SetAsString(QString::number(codigo));
            t->ParamByName(P("ES")).SetAsString(P(especie));
            t->Open();
            for (t->First(); !t->Eof(); t->Next())
                l << P(" ") + AlinharEsquerda(t->Fields(0).AsString(), 12) + P("    ") +
                         AlinharEsquerda(t->Fields(1).AsDate().toString(P("dd/MM/yyyy")), 10) + P("      ") +
                         DireitaInteira(ValorSlip(t->Fields(2).AsCurrency()), 10);
        };
        if (credito > Currency()) {
            l << tracos << AlinharEsquerda(P(" PARCELA:        VENCIMENTO:          VALOR:"), 64);
            titulos("CREDITOLOJA");
        }
        if (cheque > Currency()) {
            l << P(" ") << AlinharEsquerda(P(" Nº Cheque:        VENCIMENTO:          VALOR:"), 64);
            titulos("CHEQUE");
        }
        l << P(" ") << P(" ") << P(" ") << QString(50, QLatin1Char('-')) << AlinharEsquerda(P(" ASSINATURA DO CLIENTE:"), 50)
          << P(" ");
    }
    l << tracos;
    // Store and register are padded to at least three digits: 7 reads "007", and 1234 stays whole.
    // The register is the sale's own, but the operator named is the user logged in at the
    // printing.
    l << P(" LOJA: ") + QStringLiteral("%1").arg(Sistema->Empresa(), 3, 10, QLatin1Char('0')) + P(" - CAIXA: ") +
             QStringLiteral("%1").arg(v->FieldByName(P("IDCAIXA")).AsInteger(), 3, 10, QLatin1Char('0')) +
             P(" - OPERADOR(A): ") + Usuario->Nome();
    l << iguais << P(" Caravo ") << QString() << iguais << P(" ") << P(" ") << P(" ");
    return l;
}

void ImprimirReciboVenda(int codigo)
{
    ImprimirRelatorioPDV(LinhasReciboVenda(codigo));
}
