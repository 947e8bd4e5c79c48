// The NF-e manager's SEFAZ events: cancellation, correction letter and number voiding.

#include <QDateTime>
#include <QFile>
#include <QSpinBox>

#include "App.Funcoes.h"
#include "App.Mensagens.h"
#include "App.SQL.h"
#include "CatalogoAtos.h"
#include "Classe.LogError.h"
#include "Classe.Parametros.h"
#include "CrvTimeZone.h"
#include "Classe.Sistema.h"
#include "Classe.Usuario.h"
#include "CrvDFeException.h"
#include "CrvException.h"
#include "uTransmitirNFe.h"
#include "CrvQuery.h"
#include "CartasCorrecao.h"
#include "ChavesPendentes.h"
#include "CrvUtil.h"
#include "DestinoDocumentoNFe.h"
#include "DocumentosGuardados.h"
#include "EnviarXMLEmail.h"
#include "EventoCancelamento.h"
#include "NFeDevolucao.h"
#include "RepetirEmConflito.h"
#include "component/CrvNFe.h"
#include "component/CrvNFeNotasFiscais.h"
#include "messages/pcnEventoNFe.h"
#include "pcnNFe.h"
#include "uBaseDados.h"
#include "uModuloNFe.h"
#include "uNFe.h"
#include "uNFeDialogos.h"
#include "webservices/CrvNFeConsulta.h"
#include "webservices/CrvNFeInutilizacao.h"
#include "webservices/CrvWebServicesNFe.h"
#include "webservices/ResultadoSefaz.h"

namespace {

const QString kModuloProcessamentoNFe = QStringLiteral("Processamento de Nota Fiscal Eletrônica");

// What the justification dialog typed into the note waits for the act that begins after the last
// question: written inside it, or dropped on any way out before it.
class TEdicaoDaNota
{
public:
    explicit TEdicaoDaNota(TCrvQuery* nota) : m_nota(nota) {}
    ~TEdicaoDaNota()
    {
        if (!m_gravada && Pendente())
            try {
                m_nota->Cancel();
            } catch (const std::exception&) {
            }
    }
    TEdicaoDaNota(const TEdicaoDaNota&) = delete;
    TEdicaoDaNota& operator=(const TEdicaoDaNota&) = delete;
    void Gravar()
    {
        m_gravada = true;
        if (Pendente())
            m_nota->Post();
    }

private:
    bool Pendente() const
    {
        return m_nota && m_nota->Active()
               && (m_nota->State() == TDataSetState::dsEdit || m_nota->State() == TDataSetState::dsInsert);
    }
    TCrvQuery* m_nota;
    bool m_gravada = false;
};

// The status window while SEFAZ is asked, closed whatever happens.
struct TStatusEvento
{
    QString titulo;
    TStatusEvento(const QString& t, const QString& texto) : titulo(t) { MostrarStatus(titulo, texto, true); }
    ~TStatusEvento() { MostrarStatus(titulo, QString(), false); }
};

QString Numero6(int numero) { return ZerosEsquerda(QString::number(numero), 6); }

// Cancelled at SEFAZ: by an event (135), out of time (155), or as a protocol query reports it.
bool CancelamentoRegistrado(int cStat) { return cStat == 135 || cStat == 155 || cStat == 101 || cStat == 151; }

int CaixaAtual() { return CaixaAbertoUsuario(); }

// An event SEFAZ already registered for the key (duplicate event).
constexpr int kEventoDuplicado = 573;

} // namespace

// ---- cancellation

void TFrmNotaFiscal::Cancelar()
{
    // the right asked now for the person's sake; the act itself begins after the last question
    if (!ExigirDireitoAto(TAto::CancelamentoNFe))
        return;
    const QString modulo = QStringLiteral("Nota Fiscal | Cancelar");
    if (!CaixaAberto() || !VerificarArquivoXML())
        return;
    JustificativaNFe.clear();
    if (CampoNota("NFE_TRANSMITIDO").trimmed() != u"SIM") {
        MsgInforma(QStringLiteral("Essa Nota Fiscal não foi enviada para a SEFAZ. \rNão há necessidade de cancelar na SEFAZ."),
                   QStringLiteral("Nota Fiscal"));
        return;
    }
    if (CampoNota("OPERACAO").trimmed() == u"CANCELADA") {
        MsgInformacao(QStringLiteral("Essa Nota Fiscal já foi cancelada."));
        return;
    }
    const QString numero = Numero6(inNotaFiscal);
    // a return stands on the sale: cancelled, the sale would leave the return referencing nothing
    if (const QList<int> devolucoes = DevolucoesDaVenda(CodigoNota()); !devolucoes.isEmpty()) {
        QStringList n;
        for (int d : devolucoes)
            n << QString::number(d);
        MsgInformacao(QStringLiteral("A NF-e %1 tem devolução emitida (NF-e %2). Cancele a devolução antes de cancelar a venda.")
                          .arg(numero, n.join(QStringLiteral(", "))));
        return;
    }
    TEdicaoDaNota edicao(QryVenda);
    {
        TFrmNFeCancelar dialogo(QryVenda, this);
        dialogo.SetDadosNFe(QryVenda, inNotaFiscal);
        dialogo.exec();
    }
    if (ConfirmacaoNFe != u"OK") {
        Usuario->LogUsuario(modulo, QStringLiteral("Desistiu de cancelar a NF-e numero ") + numero +
                                        QStringLiteral(", após abrir tela que solicita justificativa. "));
        return;
    }
    if (!ExibirPergunta(QStringLiteral("CANCELAR NOTA FISCAL"), QString(),
                        QStringLiteral("Tem certeza que deseja CANCELAR esta NF-e?"), QStringLiteral("PERGUNTA"),
                        QStringLiteral("PERGUNTA"))) {
        Usuario->LogUsuario(modulo, QStringLiteral("Desistiu de cancelar a NF-e numero ") + numero +
                                        QStringLiteral(" após pergunta de confirmação. "));
        return;
    }
    // the act lives until the routine ends: what SEFAZ answers is recorded inside it
    const TAtoEmCurso ato = IniciarAto(TAto::CancelamentoNFe, Sistema->Empresa(), nullptr, CodigoNota());
    if (!ato)
        return;
    edicao.Gravar();
    Usuario->LogUsuario(modulo, QStringLiteral("O sistema perguntou se desejava cancelar a NF-e numero ") + numero);
    const int codigo = CodigoNota();
    bool registrada = false, semResposta = false, jaCancelada = false;
    QString recusa; // SEFAZ refused the event
    {
        TStatusEvento status(QStringLiteral("Cancelar NF-e: ") + numero, QStringLiteral("Aguarde... cancelando NF-e."));
        const QDateTime agora = QDateTime::currentDateTime();
        const qint64 lote = GerarIdLote(agora);
        TCrvNFe& nfe = *dmNFe->CrvNFe1;
        nfe.NotasFiscais().Clear();
        nfe.NotasFiscais().LoadFromFile(ArquivoDaNota());

        // A note SEFAZ already holds as cancelled (an earlier run whose reply never got recorded)
        // is recorded from the query, without a second event.
        const QString chave = nfe.NotasFiscais().Items(0).NumID();
        const TpcnTipoAmbiente ambiente = nfe.NotasFiscais().Items(0).NFe().Ide.tpAmb;
        auto canceladaNaSefaz = [&] {
            try {
                nfe.Consultar();
            } catch (const std::exception&) {
                return false;  // the event meets the same trouble and reports it
            }
            TNFeConsulta& c = nfe.WebServices().Consulta();
            const TRespostaSefaz r = RespostaDaConsulta(c);
            // an answer about another key or environment tells nothing of this note
            const bool deste = r.tpAmb == ambiente && (r.chNFe.isEmpty() || SomenteDigitos(r.chNFe) == chave);
            // and its own event's protocol: the authorisation's never stands for it
            return deste && (c.cStat() == 101 || c.cStat() == 151 || c.cStat() == 155) &&
                   !c.ProtocoloCancelamento().trimmed().isEmpty();
        };
        auto registrarDaConsulta = [&] {
            const TNFeConsulta& c = nfe.WebServices().Consulta();
            registrada = RegistrarCancelamento(c.cStat(), c.ProtocoloCancelamento(), c.XMotivo(), c.ProcEventoCancelamento());
            if (registrada)
                GuardarProcEventoCancelamento(nfe, SomenteNumeros(Parametros->Empresa.CNPJ), chave, QDateTime::currentDateTime(),
                                              c.ProcEventoCancelamento());
        };
        // recorded before the event leaves: a lost answer is settled by the query of the key
        TPedidoCancelamento pedido;
        pedido.Justificativa = JustificativaNFe;
        pedido.Terminal = BaseDados->NomeTerminal;
        pedido.Usuario = Usuario->ID();
        pedido.Caixa = CaixaAtual();
        pedido.Momento = agora;
        try {
            PedirCancelamento(codigo, pedido);
        } catch (const EDestinoRecusado&) {
            if (!CanceladaNFe(LerEstadoDocumento(codigo)))
                throw;
            jaCancelada = true; // another terminal recorded it meanwhile
        }
        if (jaCancelada) {
        } else if (canceladaNaSefaz()) {
            registrarDaConsulta();
        } else {
            nfe.NotasFiscais().Clear();
            nfe.NotasFiscais().LoadFromFile(ArquivoDaNota());
            TNFe& doc = nfe.NotasFiscais().Items(0).NFe();
            nfe.EventoNFe().Evento.Clear();
            nfe.EventoNFe().idLote = lote;
            TInfEvento& e = nfe.EventoNFe().Evento.New().InfEvento;
            e.CNPJ = SomenteNumeros(Parametros->Empresa.CNPJ);
            e.dhEvento = DataHoraNaUF(Parametros->Empresa.UF, agora);
            e.tpEvento = teCancelamento;
            e.chNFe = doc.procNFe.chNFe;
            e.detEvento.nProt = doc.procNFe.nProt;
            e.detEvento.xJust = JustificativaNFe;
            bool respondeu = true;
            try {
                nfe.EnviarEvento(lote);
            } catch (const std::exception&) {
                respondeu = false; // the transport's text is not the person's: said below
            }
            TRetInfEvento r;
            if (nfe.EventoNFe().Evento.Count() > 0)
                r = nfe.EventoNFe().Evento[0].RetInfEvento;
            if (!respondeu || r.cStat == 0 || StatusIndisponivel(r.cStat) ||
                (r.cStat == kEventoDuplicado && !canceladaNaSefaz())) {
                // sent, its fate unknown (or SEFAZ holds a cancellation the query could not show)
                semResposta = true;
            } else if (r.cStat == kEventoDuplicado) {
                registrarDaConsulta();
            } else if (!CancelamentoRegistrado(r.cStat)) {
                CancelamentoRecusado(chave, r.cStat, r.xMotivo);
                Usuario->LogUsuario(modulo, QStringLiteral("Não foi possivel cancelar NF-e numero ") + numero +
                                                QStringLiteral("\r\n\r\nO servidor da SEFAZ retornou a seguinte mensagem: \r\n") +
                                                r.xMotivo);
                recusa = QStringLiteral("Ocorreu o seguinte erro ao cancelar a nota fiscal eletrônica:\r\n"
                                        "Código:%1\r\nMotivo: %2")
                             .arg(r.cStat)
                             .arg(r.xMotivo);
            } else {
                registrada = RegistrarCancelamento(r.cStat, r.nProt, r.xMotivo, r.XML);
                if (registrada)
                    GuardarProcEventoCancelamento(nfe, SomenteNumeros(Parametros->Empresa.CNPJ), chave, QDateTime::currentDateTime(),
                                                  r.XML);
            }
        }
    }
    if (semResposta) {
        Usuario->LogUsuario(modulo, QStringLiteral("Cancelamento da NF-e numero ") + numero +
                                        QStringLiteral(" pedido à SEFAZ sem resposta: fica pendente."));
        MsgInforma(QStringLiteral("O cancelamento da NF-e %1 foi pedido à SEFAZ e a resposta não chegou.\r"
                                  "O pedido fica registrado: a chave é consultada na próxima comunicação com a SEFAZ "
                                  "(ou pelo botão \"Pendentes SEFAZ\" da lista de NF-e) e, se a SEFAZ o registrou, a "
                                  "nota é cancelada e estornada; senão o cancelamento é enviado de novo.")
                       .arg(numero),
                   QStringLiteral("Cancelar NF-e"));
        Pesquisar();
        return;
    }
    ResolverNFeDepoisDaResposta();
    if (!recusa.isEmpty())
        throw ECrvException(recusa);
    if (!registrada) {
        // another terminal recorded it first: nothing was reversed here
        MsgInformacao(QStringLiteral("Essa Nota Fiscal já foi cancelada."));
        Pesquisar();
        return;
    }
    EnviarXMLContador(codigo, *dmNFe->CrvNFe1);
    MsgInformacao(QStringLiteral("Nota Fiscal ") + numero + QStringLiteral(" cancelada com sucesso."));
    try {
        ConsultarSituacao();
    } catch (...) {
        Pesquisar();
        throw;
    }
    Usuario->LogUsuario(kModuloProcessamentoNFe, QStringLiteral("Cancelou a Nota Fiscal Eletrônica ") + numero);
    Pesquisar();
}

bool TFrmNotaFiscal::RegistrarCancelamento(int cStat, const QString& protocolo, const QString& motivo, const QByteArray& xml)
{
    return RegistrarCancelamentoComEstornoNFe(CodigoNota(), cStat, protocolo, motivo, CaixaAtual(), Usuario->ID(),
                                              BaseDados->NomeTerminal, xml);
}

bool RegistrarCancelamentoComEstornoNFe(int codigo, int cStat, const QString& protocolo, const QString& motivo, int caixa,
                                        int usuario, const QString& terminal, const QByteArray& xml)
{
    const int empresa = Sistema->Empresa();
    const QString historico = QStringLiteral("ORIGEM: NFE | CÓDIGO DA VENDA: ") + QString::number(codigo);
    // The row, the stock and receivables, and the money: all of it or nothing, and only by the
    // terminal that records the cancellation first.
    return RegistrarCancelamentoNFe(codigo, cStat, protocolo, motivo, [&](TCrvConexao& conexao) {
        conexao.ExecSQL(QStringLiteral("UPDATE VENDAS SET ID_PLANO_CONTAS = :PLANO WHERE CODIGO = :CODIGO"),
                        {{QStringLiteral("PLANO"), Parametros->PlanoContas.VendasCancelada},
                         {QStringLiteral("CODIGO"), codigo}});
        conexao.ExecSQL(QStringLiteral("EXECUTE PROCEDURE SPNFE_PROCESSAR(:NEMPRESA, :NVENDA, :ACAO)"),
                        {{QStringLiteral("NEMPRESA"), empresa},
                         {QStringLiteral("NVENDA"), codigo},
                         {QStringLiteral("ACAO"), QStringLiteral("CANCELAR")}});
        // a cancelled return gives back to the titles what it took from them
        EstornarDevolucaoNoFinanceiro(conexao, codigo);

        // The note's cash-register posting goes back out of the register the cancellation names.
        TQueryPtr q = CriarQuery();
        q->SetSQL(QStringLiteral("SELECT * FROM CAIXA_MOVIMENTO WHERE ID_VENDA = :CODIGO AND EMPRESA = :EMPRESA "
                                 "AND DC = 'CREDITO' AND HISTORICO STARTING WITH :HISTORICO"));
        q->ParamByName(QStringLiteral("CODIGO")).SetAsInteger(codigo);
        q->ParamByName(QStringLiteral("EMPRESA")).SetAsInteger(empresa);
        q->ParamByName(QStringLiteral("HISTORICO")).SetAsString(historico + QStringLiteral(" |"));
        q->Open();
        for (q->First(); !q->Eof(); q->Next()) {
            auto c = [&q](const char* n) -> const TCrvField& { return q->FieldByName(QLatin1String(n)); };
            // money still waiting for a register never reached one: nothing to take back from any,
            // and the cancelled note's money must not reach one later either
            if (c("ID_CAIXA").AsInteger() == 0 && c("EFETIVADO").AsString().trimmed() == u"NAO") {
                conexao.ExecSQL(QStringLiteral("DELETE FROM CAIXA_MOVIMENTO WHERE CODIGO = :C AND ID_CAIXA = 0 AND EFETIVADO = 'NAO'"),
                                {{QStringLiteral("C"), c("CODIGO").AsInteger()}});
                continue;
            }
            GravarMovimentoCaixa(codigo, c("NOTAFISCAL").AsInteger(), c("ID_CLIENTE").AsInteger(), terminal, usuario,
                                 c("VLR_CREDITO").AsCurrency(), Currency(0), c("ESPECIE").AsString(), QStringLiteral("SIM"),
                                 QStringLiteral("CANCELAMENTO NF-E"), QStringLiteral("DEBITO"),
                                 historico + QStringLiteral(" | CANCELAMENTO DA NF-E"), c("ID_BANDCARTAO").AsInteger(),
                                 caixa, c("FORMA_PAGTO").AsInteger());
        }
        // And a PIX posting goes back out of its bank account.
        q = CriarQuery();
        q->SetSQL(QStringLiteral("SELECT * FROM CONTA_CORRENTE_MOVIMENTO WHERE EMPRESA = :EMPRESA AND DC = 'CREDITO' "
                                 "AND HISTORICO = :HISTORICO"));
        q->ParamByName(QStringLiteral("EMPRESA")).SetAsInteger(empresa);
        q->ParamByName(QStringLiteral("HISTORICO")).SetAsString(historico + QStringLiteral(" | RECEBIMENTO DE PIX"));
        q->Open();
        for (q->First(); !q->Eof(); q->Next()) {
            auto c = [&q](const char* n) -> const TCrvField& { return q->FieldByName(QLatin1String(n)); };
            GravarMovimentoContaCorrente(QStringLiteral("SIM"), c("PLN_CONTA").AsInteger(), QStringLiteral("DEBITO"),
                                         c("VLR_CREDITO").AsCurrency(), Currency(0),
                                         historico + QStringLiteral(" | CANCELAMENTO DA NF-E"), c("DOCUMENTO").AsString(),
                                         terminal, c("CTA_CORRENTE").AsInteger(), usuario);
        }
    }, xml);
}

namespace {

// A cancellation asked from the manager whose answer was lost, found registered by the
// settlement of keys: the same single transaction as an answered one, with what was asked.
const bool kCancelamentoNFeConfirmado = [] {
    DefinirCancelamentoConfirmado(QStringLiteral("55"), [](const TChaveRegistrada& k, int cStat, const QString& protocolo,
                                                           const QString& motivo, const QByteArray& xml) {
        if (!LerEstadoDocumento(k.Venda).Existe)
            throw EDestinoRecusado(QStringLiteral("A NF-e %1 (venda %2) não existe mais.").arg(k.Numero).arg(k.Venda));
        const int caixa = k.Caixa > 0 ? k.Caixa : CaixaAbertoUsuario();
        return RegistrarCancelamentoComEstornoNFe(k.Venda, cStat, protocolo, motivo, caixa, k.Usuario > 0 ? k.Usuario : Usuario->ID(),
                                                  k.Terminal.isEmpty() ? BaseDados->NomeTerminal : k.Terminal, xml);
    });
    return true;
}();

// A note issued in contingency goes out as it was signed, as its Transmit sends it, by the road of
// what waits at SEFAZ: recorded as sent before it leaves (an answer lost is then asked about by its
// key), authorised or denied recorded there and then. A refusal or no answer leaves it waiting.
const bool kEnvioContingenciaNFe = [] {
    DefinirEnvioOffline(QStringLiteral("55"), [](TCrvNFe& nfe, int venda) {
        TEnvioOffline r;
        const TEstadoDocumento d = LerEstadoDocumento(venda);
        const QString arquivo = ArquivoDoDocumento(d.Arquivo, d.Chave).trimmed();
        // the company's certificate and settings as they are now, as Transmit takes them
        if (dmNFe)
            dmNFe->SetCertificados();
        nfe.NotasFiscais().Clear();
        if (arquivo.isEmpty() || !QFile::exists(arquivo) || !nfe.NotasFiscais().LoadFromFile(arquivo) ||
            nfe.NotasFiscais().Items(0).NumID() != d.Chave) {
            r.Texto = QStringLiteral("o XML da NF-e em contingência não foi encontrado (%1).").arg(arquivo);
            return r;
        }
        NotaFiscal& nota = nfe.NotasFiscais().Items(0);
        nfe.NotasFiscais().Validar();
        EnvioNFe(venda, d.Chave);
        try {
            nfe.Enviar(GerarLote(), false, true, false);
        } catch (const ECrvDFeException&) {
            // a rejection, or no answer: told apart below by what was read
        }
        const TRespostaSefaz resposta = RespostaDoUltimoEnvio(nfe, d.Chave);
        r.Respondeu = resposta.Respondeu;
        const TResultadoSefaz resultado = ClassificarResultado(d.Chave, nota.NFe().Ide.tpAmb, resposta);
        const bool autorizada = resultado == TResultadoSefaz::Autorizada && nota.Confirmada();
        const bool denegada = resultado == TResultadoSefaz::Denegada;
        if (!autorizada && !denegada) {
            // the request never left: SEFAZ holds nothing, the note stays signed for the next turn
            if (resposta.NadaEnviado)
                EnvioNFeNaoConsta(venda, d.Chave);
            r.Texto = resposta.Respondeu ? QStringLiteral("a SEFAZ respondeu %1 - %2.").arg(resposta.cStat).arg(resposta.xMotivo)
                                         : QStringLiteral("a SEFAZ não respondeu.");
            return r;
        }
        nfe.NotasFiscais().GravarXML();
        TRetornoNFe retorno;
        retorno.Chave = d.Chave;
        retorno.Arquivo = nota.NomeArq();
        retorno.Codigo = QString::number(denegada ? resposta.cStatProtocolo : nota.NFe().procNFe.cStat);
        retorno.Protocolo = denegada ? resposta.nProt : nota.NFe().procNFe.nProt;
        retorno.Motivo = denegada ? resposta.xMotivo : nota.NFe().procNFe.xMotivo;
        retorno.Certificado = nfe.Configuracoes().Certificados().NumeroSerie();
        retorno.Transmitida = true;
        retorno.Fechar = autorizada;
        RegistrarRetornoNFe(venda, retorno, [&](TCrvConexao& c, bool primeira) {
            if (autorizada)
                ConcluirNFe(c, venda, primeira);
        });
        r.Resolvida = true;
        r.Texto = autorizada ? QStringLiteral("A NF-e %1, emitida em contingência, foi enviada e autorizada pela SEFAZ (protocolo %2).")
                                   .arg(d.Numero)
                                   .arg(retorno.Protocolo)
                             : QStringLiteral("A NF-e %1, emitida em contingência, foi denegada pela SEFAZ: %2 - %3.")
                                   .arg(d.Numero)
                                   .arg(retorno.Codigo, retorno.Motivo);
        return r;
    });
    return true;
}();

// A note the settlement of keys finds authorised is concluded as its transmission concludes it.
const bool kConclusaoNFe = [] {
    DefinirConclusaoAutorizada(QStringLiteral("55"), [](TCrvConexao& c, int venda, bool primeira) { ConcluirNFe(c, venda, primeira); });
    return true;
}();

} // namespace

int ResolverPendentesNFe(bool manual, bool sondar, bool avisar)
{
    if (!dmNFe)
        return 0;
    (void)kCancelamentoNFeConfirmado;
    (void)kConclusaoNFe;
    (void)kEnvioContingenciaNFe;
    const int pendentes = ResolverPendentesComAviso(*dmNFe->CrvNFe1, QStringLiteral("55"), manual, sondar, avisar);
    // the money of notes settled with no register open goes to this user's open register
    const QString dinheiro = LancarDinheiroNFeSemCaixa(manual);
    if (!dinheiro.isEmpty() && (manual || DinheiroNFeSemCaixa(Sistema->Empresa()) == 0)) {
        if (avisar)
            MsgInforma(dinheiro, QStringLiteral("NF-e"));
        else
            GetLogError().Log(dinheiro, lsInfo);
    }
    return pendentes;
}

void ResolverNFeDepoisDaResposta()
{
    if (dmNFe)
        ResolverDepoisDaRespostaSefaz(*dmNFe->CrvNFe1, QStringLiteral("55"));
}

// ---- correction letter

void TFrmNotaFiscal::CartaCorrecao()
{
    // the right asked now for the person's sake; the act itself begins after the last question
    if (!ExigirDireitoAto(TAto::CartaCorrecaoNFe))
        return;
    const QString modulo = QStringLiteral("Nota Fiscal | Carta de Correção");
    if (!CaixaAberto() || !VerificarArquivoXML())
        return;
    JustificativaNFe.clear();
    if (CampoNota("NFE_TRANSMITIDO").trimmed() != u"SIM") {
        MsgInforma(QStringLiteral("Essa Nota Fiscal não foi enviada para a SEFAZ. \rNão há necessidade de emitir Carta de Correção."),
                   QStringLiteral("Carta de Correção"));
        return;
    }
    if (CampoNota("OPERACAO").trimmed() == u"CANCELADA") {
        MsgInforma(QStringLiteral("Essa Nota Fiscal já foi cancelada."), QStringLiteral("Cancelar NF-e"));
        return;
    }
    const QString numero = Numero6(inNotaFiscal);
    const int codigo = CodigoNota();
    const QString cnpj = SomenteNumeros(Parametros->Empresa.CNPJ);
    TCrvNFe& nfe = *dmNFe->CrvNFe1;
    const auto semResposta = [&] {
        Usuario->LogUsuario(modulo, QStringLiteral("Carta de Correção da NF-e ") + numero +
                                        QStringLiteral(" enviada à SEFAZ sem resposta."));
        MsgInforma(QStringLiteral("A Carta de Correção da NF-e %1 foi enviada à SEFAZ e a resposta não chegou.\r"
                                  "Ela fica registrada como pedida e é enviada de novo na próxima comunicação com a SEFAZ "
                                  "(ou pelo botão \"Pendentes SEFAZ\" da lista de NF-e): se a SEFAZ a registrou, ela é "
                                  "anotada na nota.")
                       .arg(numero),
                   QStringLiteral("Carta de Correção"));
        Pesquisar();
    };
    // a letter of this note whose answer was lost is settled first: the next one takes the
    // sequence after it
    if (const QList<TCartaPedida> pedidas = CartasPedidasDaNota(codigo); !pedidas.isEmpty()) {
        const TAtoEmCurso ato = IniciarAto(TAto::CartaCorrecaoNFe);
        if (!ato)
            return;
        for (const TCartaPedida& pedida : pedidas) {
            TStatusEvento status(QStringLiteral("Carta de Correção NF-e: ") + numero,
                                 QStringLiteral("Aguarde... Enviando Carta de Correção NF-e."));
            const TRespostaCarta r = EnviarCartaPedida(nfe, cnpj, pedida);
            if (!r.Registrada && (!r.Respondeu || StatusIndisponivel(r.cStat)))
                return semResposta();
        }
    }
    TEdicaoDaNota edicao(QryVenda);
    {
        TFrmNFeCC dialogo(QryVenda, inNotaFiscal, this);
        dialogo.exec();
    }
    if (ConfirmacaoNFe != u"OK") {
        Usuario->LogUsuario(modulo, QStringLiteral("Desistiu de Enviar Carta de Correção para a NF-e ") + numero +
                                        QStringLiteral(", após abrir tela que solicita justificativa. "));
        return;
    }
    if (!ExibirPergunta(QStringLiteral("ATENÇÃO"), QString(), QStringLiteral("Tem certeza que deseja Enviar Carta de Correção?"),
                        QStringLiteral("PERGUNTA"), QStringLiteral("PERGUNTA"))) {
        Usuario->LogUsuario(modulo, QStringLiteral("Desistiu de enviar Carta de Correção para a NF-e ") + numero +
                                        QStringLiteral(" após pergunta de confirmação. "));
        return;
    }
    // the act lives until the routine ends: what SEFAZ answers is recorded inside it
    const TAtoEmCurso ato = IniciarAto(TAto::CartaCorrecaoNFe);
    if (!ato)
        return;
    edicao.Gravar();
    Usuario->LogUsuario(modulo, QStringLiteral("O sistema perguntou se desejava enviar Carta de Correção para a NF-e ") + numero);
    TCartaPedida carta;
    carta.Empresa = Sistema->Empresa();
    carta.Venda = codigo;
    carta.Chave = CampoNota("NFE_CHAVEACESSO").trimmed();
    carta.Correcao = JustificativaNFe;
    TRespostaCarta r;
    {
        // the next sequence, taken under the note's lock; recorded before it leaves: SEFAZ may
        // register it and its answer be lost. A sequence SEFAZ holds under another letter moves it
        // on (EnviarCartaPedida).
        PedirCartaCorrecao(carta, Usuario->Nome());
        TStatusEvento status(QStringLiteral("Carta de Correção NF-e: ") + numero,
                             QStringLiteral("Aguarde... Enviando Carta de Correção NF-e."));
        r = EnviarCartaPedida(nfe, cnpj, carta);
    }
    if (!r.Registrada && (!r.Respondeu || StatusIndisponivel(r.cStat)))
        return semResposta();
    if (!r.Registrada) {
        Usuario->LogUsuario(modulo, QStringLiteral("Não foi possivel enviar Carta de Correção para NF-e ") + numero +
                                        QStringLiteral("\r\n\r\nO servidor da SEFAZ retornou a seguinte mensagem: \r\n") +
                                        r.Motivo);
        throw ECrvException(QStringLiteral("Ocorreu o seguinte erro enviar a correção da nota fiscal eletrônica:\r\n"
                                           "Código:%1\r\nMotivo: %2")
                                .arg(r.cStat)
                                .arg(r.Motivo));
    }
    MsgInformacao(QStringLiteral("Nota Fiscal ") + numero + QStringLiteral(" Carta de Correção enviada com sucesso."));
    Usuario->LogUsuario(kModuloProcessamentoNFe, QStringLiteral("Fez Carta de Correção de NF-e ") + numero);
    Pesquisar();
}

// ---- number voiding

void TFrmNotaFiscal::Inutilizar()
{
    // the right asked now for the person's sake; the act itself begins after the last question
    if (!ExigirDireitoAto(TAto::InutilizacaoNFe))
        return;
    const QString modulo = QStringLiteral("Nota Fiscal | Inutilizar");
    if (!CaixaAberto())
        return;
    // a voiding names numbers, never a document: the selected note's file is not needed, and the
    // dialog proposes none of its numbers or texts
    if (CodigoNota() == 0) {
        MsgInformacao(QStringLiteral("Nenhuma NF-e selecionada: escolha na lista de transmitidas uma NF-e da série cujos "
                                     "números deseja inutilizar."));
        return;
    }
    inNotaFiscal = QryVenda->FieldByName(QStringLiteral("NUMERO_NOTAFISCAL")).AsInteger();
    JustificativaNFe.clear();
    if (CampoNota("NFE_TRANSMITIDO").trimmed() != u"SIM") {
        MsgInforma(QStringLiteral("Essa Nota Fiscal não foi enviada para a SEFAZ. \rNão há necessidade de Inutilizar."),
                   QStringLiteral("Nota Fiscal"));
        return;
    }
    if (CampoNota("OPERACAO").trimmed() == u"I") {
        MsgInformacao(QStringLiteral("Essa Nota Fiscal já foi Inutilizada."));
        return;
    }
    int ano = 0, inicial = 0, final = 0;
    TEdicaoDaNota edicao(QryVenda);
    {
        TFrmNFeInutilizar dialogo(inNotaFiscal, this);
        dialogo.exec();
        if (ConfirmacaoNFe == u"OK") {
            ano = dialogo.EditAno->value();
            inicial = dialogo.EditNumInicial->value();
            final = dialogo.EditNumFinal->value();
        }
    }
    const QString faixa = QLatin1Char('"') + Numero6(inicial) + QStringLiteral(" a ") + Numero6(final) + QLatin1Char('"');
    if (ConfirmacaoNFe != u"OK") {
        Usuario->LogUsuario(modulo, QStringLiteral("Desistiu de Inutilizar NF-e de ") + faixa +
                                        QStringLiteral(", após abrir tela que solicita justificativa. "));
        return;
    }
    // numbers of notes SEFAZ may hold, issued or open are never asked to be voided
    VerificarInutilizacaoNFe(Sistema->Empresa(), Parametros->NFE.Serie.trimmed(), inicial, final);
    if (!ExibirPergunta(QStringLiteral("ATENÇÃO"), QString(),
                        QStringLiteral("Tem certeza que deseja Inutilizar NF-e de ") + faixa + QLatin1Char('?'),
                        QStringLiteral("PERGUNTA"), QStringLiteral("PERGUNTA"))) {
        Usuario->LogUsuario(modulo, QStringLiteral("Desistiu de Inutilizar NF-e de ") + faixa +
                                        QStringLiteral(", após pergunta de confirmação. "));
        return;
    }
    // the act lives until the routine ends: what SEFAZ answers is recorded inside it
    const TAtoEmCurso ato = IniciarAto(TAto::InutilizacaoNFe);
    if (!ato)
        return;
    edicao.Gravar();
    Usuario->LogUsuario(modulo, QStringLiteral("O sistema perguntou se desejava Inutilizar NF-e de ") + faixa);
    const QString numero = Numero6(inNotaFiscal);
    const QString serie = Parametros->NFE.Serie.trimmed();
    TRespostaInutilizacao r;
    TInutilizacaoPedida pedido;
    {
        TStatusEvento status(QStringLiteral("Inutilizar NF-e de ") + faixa, QStringLiteral("Aguarde... Enviando Inutilização."));
        // recorded before the request leaves: a lost answer is settled by sending it again
        pedido.Empresa = Sistema->Empresa();
        pedido.Modelo = QStringLiteral("55");
        pedido.Serie = serie;
        pedido.Ano = ano;
        pedido.Inicial = inicial;
        pedido.Final = final;
        pedido.Justificativa = JustificativaNFe;
        pedido.Usuario = Usuario->Nome();
        pedido.Terminal = BaseDados->NomeTerminal;
        r = PedirEEnviarInutilizacao(*dmNFe->CrvNFe1, Parametros->Empresa.CNPJ, pedido);
    }
    if (!r.Respondeu || StatusIndisponivel(r.cStat)) {
        Usuario->LogUsuario(modulo, QStringLiteral("Inutilização de NF-e de ") + faixa +
                                        QStringLiteral(" pedida à SEFAZ sem resposta: fica pendente."));
        MsgInforma(MensagemInutilizacaoSemResposta(QStringLiteral("NF-e"), inicial, final), QStringLiteral("Inutilizar NF-e"));
        Pesquisar();
        return;
    }
    ResolverNFeDepoisDaResposta();
    // a range SEFAZ had voided already is voided all the same: recorded, and SEFAZ's word shown
    if (r.EmParte(pedido))
        throw ECrvException(MensagemInutilizacaoEmParte(QStringLiteral("A inutilização dos números %1 a %2 da NF-e").arg(inicial).arg(final),
                                                        pedido, r));
    if (r.cStat != 102)
        throw ECrvException(r.cStat == 563 || r.cStat == 256
                                ? r.Motivo
                                : QStringLiteral("Código:%1\r\nMotivo: %2").arg(r.cStat).arg(r.Motivo));
    MsgInformacao(QStringLiteral("Inutilização enviada com sucesso."));
    Usuario->LogUsuario(kModuloProcessamentoNFe, QStringLiteral("Inutilizou a NF-e ") + numero);
    Pesquisar();
}
