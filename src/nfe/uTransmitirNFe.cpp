#include "uTransmitirNFe.h"

#include "CatalogoAtos.h"
#include "DocumentosGuardados.h"
#include "uNFe.h"

#include <QDateTime>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTabWidget>
#include <QThread>

#include "App.Funcoes.h"
#include "App.Mensagens.h"
#include "App.SQL.h"
#include "Classe.Parametros.h"
#include "Classe.Sistema.h"
#include "Classe.Usuario.h"
#include "ChavesPendentes.h"
#include "ControlesTela.h"
#include "CrvDFeException.h"
#include "CrvQuery.h"
#include "CrvTimeZone.h"
#include "CrvUtil.h"
#include "DestinoDocumentoNFe.h"
#include "EnviarXMLEmail.h"
#include "EventoCancelamento.h"
#include "LinhaDoAto.h"
#include "NFeDaVenda.h"
#include "NFeDevolucao.h"
#include "RepetirEmConflito.h"
#include "component/CrvNFe.h"
#include "component/CrvNFeNotasFiscais.h"
#include "messages/pcnEventoNFe.h"
#include "pcnNFe.h"
#include "uBaseDados.h"
#include "uCadNFe.h"
#include "uModuloNFe.h"
#include "webservices/CrvNFeConsulta.h"
#include "webservices/CrvNFeInutilizacao.h"
#include "webservices/CrvNFeRecepcao.h"
#include "webservices/CrvWebServicesNFe.h"
#include "webservices/ResultadoSefaz.h"
#include "uSintegra.h"
#include "NFeCalculos.h"

namespace {

const QString kModuloLog = QStringLiteral("Processamento de Nota Fiscal Eletrônica");

// Closes the status window when the road leaves, whatever way.
struct FecharStatus {
    ~FecharStatus() { MostrarStatus(QString(), QString(), false); }
};

// What a payment type posts: a cash movement (especie, movement text) or the PIX bank account.
struct Lancamento {
    const char* tipo;
    const char* especie;  // null: bank account
    const char* movimento;
};
const Lancamento kLancamentos[] = {
    {"FPDINHEIRO", "DINHEIRO", "A VISTA"},
    {"FPCARTAODEBITO", "C-DEBITO", "CARTÃO DÉBITO"},
    {"FPCARTAOCREDITO", "C-CREDITO", "CARTÃO CRÉDITO"},
    {"FPCHEQUE", "CHEQUE", "CHEQUE"},
    {"FPINSTANTANEO", nullptr, nullptr},
};

const Lancamento* LancamentoDoTipo(const QString& tipo)
{
    for (const Lancamento& l : kLancamentos)
        if (tipo == QLatin1String(l.tipo))
            return &l;
    return nullptr;
}

// The register a note's money goes to when its own user is not here: the note's register while
// open, else that user's open register in the company (the note's terminal first); 0 when none.
struct TCaixaDaNota
{
    int Id = 0;
    QString Terminal;
};
TCaixaDaNota CaixaDaNota(int empresa, int caixa, int usuario, const QString& terminal)
{
    TQueryPtr q = AbrirQuery(QStringLiteral("SELECT FIRST 1 ID, NOME_TERMINAL FROM CAIXA WHERE STATUS = 'ABERTO' AND "
                                            "(ID = :CAIXA OR (ID_USUARIO = :USUARIO AND EMPRESA = :EMPRESA)) "
                                            "ORDER BY IIF(ID = :CAIXA, 0, 1), IIF(NOME_TERMINAL = :TERMINAL, 0, 1), ID DESC"),
                             {{QStringLiteral("CAIXA"), caixa},
                              {QStringLiteral("USUARIO"), usuario},
                              {QStringLiteral("EMPRESA"), empresa},
                              {QStringLiteral("TERMINAL"), terminal}});
    if (q->IsEmpty())
        return {};
    return {q->Fields(0).AsInteger(), q->Fields(1).AsString().trimmed()};
}

} // namespace

TTransmissaoNFe::TTransmissaoNFe(TFrmCadNFe& form, TdmNFe& dm)
    : Esperar([](int ms) { QThread::msleep(ms); }), m_form(form), m_dm(dm)
{
}

QString TTransmissaoNFe::Campo(const char* nome) const
{
    return m_form.QryVenda->FieldByName(QLatin1String(nome)).AsString().trimmed();
}

bool TTransmissaoNFe::Executar()
{
    // the road's many short reads (the note reopened at each step, its states, rights and settings)
    // share one reading transaction and keep their statements prepared
    const TLeiturasDosDados leituras(*ConexaoPrincipal());
    m_finalizacaoConfirmada = false;
    TCrvQuery& v = *m_form.QryVenda;
    if (!v.Active() || v.IsEmpty())
        return false;
    // a form left open across a change of company holds the other company's note: read again here
    // it would be none, and the empty form would be saved as a new note
    if (const int empresa = v.FieldByName(QStringLiteral("EMPRESA")).AsInteger(); empresa != Sistema->Empresa()) {
        MsgInformacao(QStringLiteral("Esta NF-e é da empresa %1, não da empresa em uso; nada foi feito. "
                                     "Entre na empresa %1 para transmiti-la.")
                          .arg(empresa));
        return false;
    }
    if (Campo("FINALIDADE") != u"0" && SomenteDigitos(Campo("CHAVE_NFE_REFERENCIADA")).isEmpty()) {
        MsgAtencao(QStringLiteral("Informe a chave referenciada"));
        m_form.PageControl->setCurrentWidget(m_form.TabFinalizar);
        m_form.PageImpostos->setCurrentWidget(m_form.TabChaveReferencia);
        m_form.edtChaveReferenciada->setFocus();
        return false;
    }
    // the person's question comes before the act: the act reads the right after the last answer
    if (!ConfirmarFinalizacao())
        return false;
    // the right is read now: the one asked when the form opened may be gone
    // and held until the note's fate is recorded (the settlement of what SEFAZ holds included)
    // the act names its note, so the stock, order and money it moves are that note's; a note not
    // saved yet is named once its save gives it a code
    const int nota = v.State() == TDataSetState::dsInsert ? 0 : m_form.CodigoNota();
    const TAtoEmCurso ato =
        IniciarAto(TAto::EmissaoNFe, Sistema->Empresa(), nullptr, nota > 0 ? std::optional<qint64>(nota) : std::nullopt);
    if (!ato)
        return false;
    // whatever the outcome (a refusal or a denial included), SEFAZ may have answered: what waits
    // at SEFAZ is asked again then
    bool transmitida = false;
    try {
        transmitida = TransmitirNFe();
    } catch (...) {
        ResolverNFeDepoisDaResposta();
        throw;
    }
    ResolverNFeDepoisDaResposta();
    if (!transmitida)
        return false;
    m_form.close();
    return true;
}

// An adjustment or a return carries no payment (its document says "sem pagamento"): nothing is
// received for it, so nothing is checked or posted.
bool TTransmissaoNFe::SemPagamento() const
{
    const QString finalidade = Campo("FINALIDADE");
    return finalidade == u"2" || finalidade == u"3";
}

// What the payment still lacks (instalments, the card's data, an open register for the postings) is
// said and shown, reading only: it runs before the question and again inside the act.
bool TTransmissaoNFe::PagamentoPronto(const QString& tipo)
{
    if (SemPagamento())
        return true;
    TCrvQuery& v = *m_form.QryVenda;
    auto mostrarPagamento = [&] {
        m_form.PageControl->setCurrentWidget(m_form.TabItens);
        m_form.PageItens->setCurrentIndex(1);
        if (v.State() == TDataSetState::dsBrowse)
            v.Edit();
    };
    if (tipo == u"FPCREDITOLOJA" || tipo == u"FBOLETO") {
        TQueryPtr faturas = CriarQuery();
        AbrirFaturasVenda(*faturas, Sistema->Empresa(), m_form.CodigoNota());
        if (faturas->IsEmpty()) {
            MsgInforma(QStringLiteral("Por favor, gere as parcelas do faturamento."), QStringLiteral("ATENÇÃO"));
            mostrarPagamento();
            return false;
        }
        // a down payment is received with the note, into the user's register
        bool entrada = false;
        for (faturas->First(); !faturas->Eof(); faturas->Next())
            entrada = entrada || faturas->FieldByName(QStringLiteral("QUITADO")).AsString().trimmed() == u"SIM";
        if (entrada && CaixaAbertoUsuario() == 0) {
            MsgAtencao(QStringLiteral("Não há caixa aberto para lançar a entrada da NF-e."));
            return false;
        }
    }
    // a brand is its fiscal code, VISA's being 0: what is missing is a brand not chosen
    if ((tipo == u"FPCARTAODEBITO" || tipo == u"FPCARTAOCREDITO") &&
        (v.FieldByName(QStringLiteral("CARTAO_TPBANDEIRA")).IsNull() ||
         v.FieldByName(QStringLiteral("CARTAO_TPBANDEIRA")).AsInteger() < 0 || Campo("CARTAO_NUMERO_AUTORIZACAO").isEmpty())) {
        MsgAtencao(QStringLiteral("Lancar tados do cartão"));
        m_form.grpCartao->show();
        mostrarPagamento();
        v.FieldByName(QStringLiteral("CARTAO_TPINTEGRA")).SetAsString(QStringLiteral("1"));
        return false;
    }
    // the postings of the note go to the user's register as it is now: one must be open
    const Lancamento* l = LancamentoDoTipo(tipo);
    if (l && l->especie && CaixaAbertoUsuario() == 0) {
        MsgAtencao(QStringLiteral("Não há caixa aberto para lançar o recebimento da NF-e."));
        return false;
    }
    return true;
}

bool TTransmissaoNFe::ConferirPagamento(const QString& tipo)
{
    if (!PagamentoPronto(tipo))
        return false;
    if (SemPagamento())
        return true;
    TCrvQuery& v = *m_form.QryVenda;
    const int codigo = m_form.CodigoNota();
    if (tipo != u"FPCREDITOLOJA" && tipo != u"FBOLETO") {
        TCrvQuery& cr = *m_form.QryCtaReceber;
        cr.Close();
        cr.ParamByName(QStringLiteral("EMPRESA")).SetAsInteger(Sistema->Empresa());
        cr.ParamByName(QStringLiteral("IDVENDA")).SetAsInteger(codigo);
        cr.Open();
        if (!cr.IsEmpty()) {
            ExcluirContasReceberVenda(codigo);
            m_form.FGerouParcelas = false;
            cr.Close();
            cr.Open();
        }
    }
    if (tipo != u"FPCARTAODEBITO" && tipo != u"FPCARTAOCREDITO") {
        if (v.State() == TDataSetState::dsBrowse)
            v.Edit();
        for (const char* c : {"CARTAO_TPINTEGRA", "CARTAO_CNPJ", "CARTAO_TPBANDEIRA", "CARTAO_NUMERO_AUTORIZACAO"})
            v.FieldByName(QLatin1String(c)).Clear();
    }
    return true;
}

bool TTransmissaoNFe::ConfirmarFinalizacao()
{
    TCrvQuery& v = *m_form.QryVenda;
    if (!v.Active() || v.IsEmpty() || Campo("STATUS") == u"SIM" || Campo("NFE_VALIDADO") == u"SIM")
        return true;
    // what the person still has to give is said before the question, not after the answer
    if (!PagamentoPronto(BuscarTipoPagamento(v.FieldByName(QStringLiteral("ID_FORMAPAGTO")).AsInteger())))
        return false;
    m_finalizacaoConfirmada =
        ExibirPergunta(QStringLiteral("ATENÇÃO"), QStringLiteral("TEM CERTEZA QUE DESEJA"),
                       QStringLiteral("Finalizar Nota Fiscal e baixar estoque?"), QStringLiteral("PERGUNTA"), QString());
    return m_finalizacaoConfirmada;
}

bool TTransmissaoNFe::FinalizarVenda()
{
    const QString status = Campo("STATUS");
    // asked before the act; a note another window reopened meanwhile is not finalised unasked
    if (status != u"SIM" && Campo("NFE_VALIDADO") != u"SIM" && !m_finalizacaoConfirmada) {
        MsgInformacao(QStringLiteral("A NF-e foi alterada em outra tela enquanto era transmitida; nada foi feito. "
                                     "Confira-a e transmita de novo."));
        return false;
    }
    if (status != u"SIM") {
        IniciarEmissaoNFe(inVenda);
        ReabrirNota();
    }
    return true;
}

// A note SEFAZ may hold, issued or in contingency is the owner's: this screen's copy (opened
// before another terminal or window transmitted it) is dropped and read again, never written
// back. False, saying why, when there is nothing left to transmit.
bool TTransmissaoNFe::TomarEstadoDaNota()
{
    TCrvQuery& v = *m_form.QryVenda;
    if (v.State() == TDataSetState::dsInsert)
        return true;
    const int codigo = v.FieldByName(QStringLiteral("CODIGO")).AsInteger();
    const TEstadoDocumento d = LerEstadoDocumento(codigo);
    if (!d.Existe || AlteravelNFe(d))
        return true;
    inVenda = codigo;
    if (v.State() == TDataSetState::dsEdit)
        v.Cancel();
    ReabrirNota();
    if (CanceladaNFe(d) || InutilizadaNFe(d)) {
        MsgInformacao(QStringLiteral("A NF-e %1 foi cancelada ou inutilizada.").arg(d.Numero));
        return false;
    }
    if (d.Status == u"SIM" && !ContingenciaNFe(d)) {
        MsgInformacao(QStringLiteral("A NF-e %1 já foi emitida (%2).").arg(d.Numero).arg(TextoSefaz(d.Motivo)));
        return false;
    }
    return true;
}

// A number inside a voiding asked of SEFAZ or registered there goes out under no document: said
// before SEFAZ is asked anything (signing refuses it as well).
bool TTransmissaoNFe::NumeroLivreDeInutilizacao()
{
    const TEstadoDocumento d = LerEstadoDocumento(m_form.QryVenda->FieldByName(QStringLiteral("CODIGO")).AsInteger());
    if (!d.Existe || ContingenciaNFe(d))
        return true;
    const QString motivo = NumeroEmInutilizacaoNFe(d);
    if (motivo.isEmpty())
        return true;
    MsgInformacao(motivo);
    return false;
}

void TTransmissaoNFe::ReabrirNota()
{
    TCrvQuery& v = *m_form.QryVenda;
    v.Close();
    v.ParamByName(QStringLiteral("EMPRESA")).SetAsInteger(Sistema->Empresa());
    v.ParamByName(QStringLiteral("CODIGO")).SetAsInteger(inVenda);
    v.Open();
    TCrvQuery& i = *m_form.QryVendaItem;
    i.Close();
    i.ParamByName(QStringLiteral("CODIGO")).SetAsInteger(inVenda);
    i.Open();
}

// The number is taken and written to the note in one unit, and only while the note has none.
void TTransmissaoNFe::GerarNumeroNFe()
{
    m_dm.SetCertificados();
    NumerarNFe(inVenda);
    ReabrirNota();
}

void TTransmissaoNFe::MontarEAssinar()
{
    TCrvNFe& nfe = *m_dm.CrvNFe1;
    m_dm.GerarNFe(m_form.QryVenda->FieldByName(QStringLiteral("NUMERO_NOTAFISCAL")).AsInteger(), *m_form.QryVenda,
                  *m_form.QryVendaItem);
    nfe.NotasFiscais().Assinar();
    nfe.NotasFiscais().Validar();
}

bool TTransmissaoNFe::ValidarRegras()
{
    QString erros;
    if (m_dm.CrvNFe1->NotasFiscais().ValidarRegrasdeNegocios(erros))
        return true;
    MsgErro(erros);
    return false;
}

// The key and the file are committed before anything goes to SEFAZ, so a retry finds them.
void TTransmissaoNFe::GravarChave()
{
    NotaFiscal& nota = m_dm.CrvNFe1->NotasFiscais().Items(0);
    if (!nota.GravarXML())
        throw ECrvException(QStringLiteral("Não foi possível gravar o XML da NF-e ") + nota.NumID());
    AssinarNFe(inVenda, nota.NumID(), nota.NomeArq(), m_naoRecebida, [&](TCrvConexao& c) {
        // checked before the number was taken, and again here, where another terminal's return of
        // the same document is waited for
        ConferirDevolucao(c, inVenda);
        GravarTributacaoItensVenda(c, inVenda, nota.NFe());
    });
}

// What SEFAZ holds for the key, taken by the outcome rule. An authorised answer repairs the listed
// document with that key (protocol, nfeProc, its file).
TResultadoSefaz TTransmissaoNFe::Consultar(const QString& chave)
{
    TCrvNFe& nfe = *m_dm.CrvNFe1;
    TNFeConsulta& c = nfe.WebServices().Consulta();
    try {
        c.SetNFeChave(chave);
        c.Executar();
    } catch (const ECrvDFeException&) {
        if (c.cStat() > 0)
            throw;
    }
    m_resposta = RespostaDaConsulta(c);
    return ClassificarResultado(chave, nfe.NotasFiscais().Items(0).NFe().Ide.tpAmb, m_resposta);
}

// A note that already holds a key may be at SEFAZ: its saved document (the one sent) is asked for
// first, else the rebuilt one when it has that key. True when the road goes on to build and send
// (SEFAZ does not know the key); false when settled (authorised, or no answer: its fate unknown,
// contingency under the next number). Raises when denied, rejected or still being processed.
bool TTransmissaoNFe::ConsultarChave(const QString& chave)
{
    TCrvNFe& nfe = *m_dm.CrvNFe1;
    const QString arquivo = ArquivoDoDocumento(Campo("NFE_ARQUIVO"), Campo("NFE_CHAVEACESSO")).trimmed();
    if (!arquivo.isEmpty() && QFile::exists(arquivo)) {
        m_dm.SetCertificados();
        nfe.NotasFiscais().Clear();
        nfe.NotasFiscais().LoadFromFile(arquivo);
    }
    if (nfe.NotasFiscais().Count() == 0 || nfe.NotasFiscais().Items(0).NumID() != chave) {
        MontarEAssinar();
        if (nfe.NotasFiscais().Items(0).NumID() != chave)
            throw ECrvException(QStringLiteral("O XML da NF-e de chave %1 não foi encontrado; consulte a nota antes de "
                                               "transmiti-la novamente.").arg(chave));
    }
    switch (Consultar(chave)) {
    case TResultadoSefaz::Autorizada:
        m_autorizada = true;
        return false;
    case TResultadoSefaz::Denegada:
        Denegar();
    case TResultadoSefaz::Indisponivel:
        // a key SEFAZ refused is held by nobody; any other may be at SEFAZ
        if (SefazPodeTerNFe(LerEstadoDocumento(inVenda)))
            Desconhecida();
        else
            NaoRecebida();
        return false;
    case TResultadoSefaz::Recebida:
        Pendente(chave);
    case TResultadoSefaz::Rejeitada:
        break;
    }
    if (m_resposta.cStat != kStatusNaoConsta)
        throw ECrvException(m_resposta.xMotivo);
    m_naoRecebida = true;  // SEFAZ does not know the key: another may take the number
    return true;
}

// SEFAZ's direct answer to the send said it received nothing (108/109, no connection): the same
// number goes into contingency under a new key.
void TTransmissaoNFe::NaoRecebida()
{
    FContigencia = true;
    m_naoRecebida = true;
}

// SEFAZ may hold the key and its fate could not be learnt: the key stays pending on the note and
// the contingency document takes the next number.
void TTransmissaoNFe::Desconhecida()
{
    FContigencia = true;
    m_proximoNumero = true;
}

// 539: SEFAZ holds the note's number under another key. That key is asked for: held there, it is
// kept pending on the note (to be cancelled or settled) and the note moves to the next number, to
// be transmitted again; anything else leaves the note as it is.
void TTransmissaoNFe::DuplicidadeComOutraChave(const QString& chave)
{
    static const QRegularExpression outra(QStringLiteral("(\\d{44})"));
    QString nomeada;
    for (auto it = outra.globalMatch(m_resposta.xMotivo); it.hasNext();) {
        const QString k = it.next().captured(1);
        if (k != chave)
            nomeada = k;
    }
    const QString numero = Campo("NUMERO_NOTAFISCAL");
    if (nomeada.isEmpty())
        throw ECrvException(m_resposta.xMotivo);
    const TResultadoSefaz r = Consultar(nomeada);
    if (r != TResultadoSefaz::Autorizada && r != TResultadoSefaz::Denegada && r != TResultadoSefaz::Recebida &&
        !StatusCancelado(m_resposta.cStat))
        throw ECrvException(QStringLiteral("A SEFAZ tem o número %1 da NF-e com a chave %2, que não pôde ser confirmada "
                                           "(%3 - %4). Consulte-a antes de transmitir esta nota de novo.")
                                .arg(numero, nomeada)
                                .arg(m_resposta.cStat)
                                .arg(m_resposta.xMotivo));
    const int novo = PendenteNFeComProximoNumero(inVenda, chave, nomeada);
    Usuario->LogUsuario(kModuloLog, QStringLiteral("NF-e %1: a SEFAZ tem o número com a chave %2, que ficou pendente; "
                                                   "a nota passou ao número %3")
                                        .arg(numero, nomeada)
                                        .arg(novo));
    ReabrirNota();
    throw ECrvException(QStringLiteral("A SEFAZ já tem o número %1 da NF-e com a chave %2. Essa chave ficou pendente "
                                       "nesta nota, que passou ao número %3: transmita-a novamente.")
                            .arg(numero, nomeada)
                            .arg(novo));
}

void TTransmissaoNFe::EmitirEmContingencia()
{
    if (m_proximoNumero) {
        const QString primeira = m_dm.CrvNFe1->NotasFiscais().Items(0).NumID();
        const QString numero = Campo("NUMERO_NOTAFISCAL");
        const int novo = PendenteNFeComProximoNumero(inVenda, primeira);
        Usuario->LogUsuario(kModuloLog, QStringLiteral("NF-e %1 sem resultado da SEFAZ: a chave %2 ficou pendente; "
                                                       "emitida em contingência com o número %3")
                                            .arg(numero, primeira)
                                            .arg(novo));
        ReabrirNota();
        MontarEAssinar();
    }
    NotaFiscal& nota = m_dm.CrvNFe1->NotasFiscais().Items(0);
    TNFe& doc = nota.NFe();
    doc.Ide.tpEmis = teContingencia;
    // on the shop's state's clock, as the issue it follows
    const TDataHoraFuso agora = DataHoraNaUF(Parametros->Empresa.UF);
    doc.Ide.dhCont = agora.Valor < doc.Ide.dEmi.Valor ? doc.Ide.dEmi : agora;
    doc.Ide.xJust = QStringLiteral("ERRO ACESSO WEBSERVICE");
    doc.procNFe = TProcNFe();
    // the emission form is part of the key: built, signed and validated again
    nota.GerarXML();
    nota.Assinar();
    nota.Validar();
    GravarChave();
}

// Sends the listed document once and takes the answer by the outcome rule. A batch SEFAZ received
// for later processing is followed by its receipt; a receipt without this key's result leaves the
// document received, not lost.
TResultadoSefaz TTransmissaoNFe::Enviar()
{
    TCrvNFe& nfe = *m_dm.CrvNFe1;
    NotaFiscal& nota = nfe.NotasFiscais().Items(0);
    const QString chave = nota.NumID();
    // a document that cannot be signed or validated is no send without an answer
    nfe.NotasFiscais().Assinar();
    nfe.NotasFiscais().Validar();
    try {
        nfe.Enviar(GerarLote(), false, true, false);
    } catch (const ECrvDFeException&) {
        // a rejection, or no answer: told apart below by what was read
    }
    const TNFeRecepcao& envio = nfe.WebServices().Enviar();
    m_resposta = RespostaDoEnvio(envio);
    if (envio.cStat() == 103 && !envio.Recibo().isEmpty()) {
        const TRespostaSefaz retorno = RespostaDoRetorno(nfe.WebServices().Retorno(), chave);
        // a receipt was given: SEFAZ holds the batch, whatever its query says of the service
        if (!retorno.Respondeu || ClassificarResultado(chave, nota.NFe().Ide.tpAmb, retorno) == TResultadoSefaz::Indisponivel)
            return TResultadoSefaz::Recebida;
        m_resposta = retorno;
    }
    const TResultadoSefaz r = ClassificarResultado(chave, nota.NFe().Ide.tpAmb, m_resposta);
    // only a protocol applied to the listed document makes it authorised
    if (r == TResultadoSefaz::Autorizada && !nota.Confirmada())
        return TResultadoSefaz::Recebida;
    return r;
}

// The denial is written back with its own code and protocol and shown; nothing is posted.
void TTransmissaoNFe::Denegar()
{
    GravarRetorno(true);
    throw ECrvException(m_resposta.xMotivo);
}

// SEFAZ took the document and has not told its fate: number and key stay on the note, and the
// next transmission asks for the key before anything is sent.
void TTransmissaoNFe::Pendente(const QString& chave)
{
    Usuario->LogUsuario(kModuloLog, QStringLiteral("NF-e %1 recebida pela SEFAZ sem resultado; chave %2")
                                        .arg(Campo("NUMERO_NOTAFISCAL"), chave));
    throw ECrvException(QStringLiteral("A SEFAZ recebeu a NF-e %1 e ainda não informou o resultado. Transmita-a "
                                       "novamente mais tarde: a chave %2 será consultada antes de qualquer novo envio.")
                            .arg(Campo("NUMERO_NOTAFISCAL"), chave));
}

// Sends the listed document and settles its fate. Ends authorised (m_autorizada) or in
// contingency (FContigencia): under the same number when SEFAZ received nothing, under the next
// one when it may hold the document and its fate stays unknown. Raises when denied (after the
// write-back), rejected or left with SEFAZ without a result. A document already issued in
// contingency stays as it is when SEFAZ cannot take it yet.
void TTransmissaoNFe::EnviarEAcompanhar(bool emContingencia)
{
    const QString chave = m_dm.CrvNFe1->NotasFiscais().Items(0).NumID();
    auto continuaEmContingencia = [&] {
        throw ECrvException(QStringLiteral("A SEFAZ não recebeu a NF-e %1 emitida em contingência; ela continua em "
                                           "contingência. Transmita-a novamente mais tarde.")
                                .arg(Campo("NUMERO_NOTAFISCAL")));
    };
    for (int envio = 1;; ++envio) {
        // recorded as sent before it leaves, a contingency note's too: a lost answer or a killed
        // terminal leaves it asked about
        EnvioNFe(inVenda, chave);
        const TResultadoSefaz r = Enviar();
        if (r == TResultadoSefaz::Autorizada) {
            m_autorizada = true;
            return;
        }
        if (r == TResultadoSefaz::Denegada)
            Denegar();
        if (r == TResultadoSefaz::Rejeitada) {
            const int status = StatusDaResposta(chave, m_resposta);
            if (status == kStatusDuplicidadeOutraChave && !emContingencia)
                DuplicidadeComOutraChave(chave);
            if (!emContingencia)
                RejeitarNFe(inVenda, chave, status, m_resposta.xMotivo);
            throw ECrvException(m_resposta.xMotivo);
        }
        // SEFAZ answered that it took nothing (paralysed), or the request never left: as when
        // the internet is down
        if (r == TResultadoSefaz::Indisponivel && (m_resposta.Respondeu || m_resposta.NadaEnviado)) {
            if (emContingencia)
                continuaEmContingencia();
            return NaoRecebida();
        }
        // from here SEFAZ may hold the document
        switch (Consultar(chave)) {
        case TResultadoSefaz::Autorizada:
            m_autorizada = true;
            return;
        case TResultadoSefaz::Denegada:
            Denegar();
        case TResultadoSefaz::Indisponivel:
            if (emContingencia)
                continuaEmContingencia();
            return Desconhecida();
        case TResultadoSefaz::Recebida:
            Pendente(chave);
        case TResultadoSefaz::Rejeitada:
            break;
        }
        // not at SEFAZ: the same document goes once more; a rejection of that is a rejection
        if (m_resposta.cStat != kStatusNaoConsta || envio > 1)
            throw ECrvException(m_resposta.xMotivo);
    }
}

bool TTransmissaoNFe::TransmitirNFe()
{
    FContigencia = false;
    TCrvQuery& v = *m_form.QryVenda;
    if (!v.Active() || v.IsEmpty()) {
        MsgInformacao(QStringLiteral("Selecione uma NFe para enviar a SEFAZ."));
        return false;
    }
    // the company's environment, certificate and PIX account as they are now, once for the send
    const TConfiguracaoEmpresaLida empresa;
    RelerConfiguracaoFiscal();
    // an environment not chosen issues nothing, before the note takes a number
    Parametros->NFE.AmbienteDocumento();
    if (!TomarEstadoDaNota() || !NumeroLivreDeInutilizacao())
        return false;
    const QString tipo = BuscarTipoPagamento(v.FieldByName(QStringLiteral("ID_FORMAPAGTO")).AsInteger());
    if (!ConferirPagamento(tipo))
        return false;
    if (v.State() == TDataSetState::dsEdit || v.State() == TDataSetState::dsInsert) {
        // a note not numbered yet goes out under the company's series as it is now
        if (v.FieldByName(QStringLiteral("NUMERO_NOTAFISCAL")).AsInteger() == 0 && !Chave44(Campo("NFE_CHAVEACESSO")) &&
            !Parametros->NFE.Serie.trimmed().isEmpty())
            v.FieldByName(QStringLiteral("SERIE")).SetAsString(Parametros->NFE.Serie.trimmed());
        v.Post();
    }
    inVenda = v.FieldByName(QStringLiteral("CODIGO")).AsInteger();
    NomearLinhaDoAto(*ConexaoPrincipal(), inVenda);
    // what the note states is checked before anything is numbered or signed; one issued in
    // contingency was checked then and goes out as it is
    if (Campo("NFE_SITUACAOCODIGO") != u"7") {
        ConferirDirecaoCFOP(inVenda);
        ValorarDevolucao(inVenda);
        ConferirDevolucao(inVenda);
        ReabrirNota();
        // a cancelled order is never invoiced
        if (const int pedido = Campo("ID_PEDIDO").toInt(); pedido > 0 &&
            !AbrirQuery(QStringLiteral("SELECT 1 FROM PEDIDOS WHERE CODIGO = :P AND SITUACAO = 'CANCELADO'"),
                        {{QStringLiteral("P"), pedido}})
                 ->IsEmpty())
            throw ECrvException(QStringLiteral("O pedido %1 foi cancelado: a NF-e não é emitida com ele.").arg(pedido));
        ConferirSubstituicaoNFe(inVenda);
    }
    if (!FinalizarVenda())
        return false;
    GerarNumeroNFe();
    m_form.Gravar();
    ReabrirNota();
    if (m_form.QryVendaItem->IsEmpty())
        return false;

    FecharStatus fechar;
    TCrvNFe& nfe = *m_dm.CrvNFe1;
    const QString chave = Campo("NFE_CHAVEACESSO");
    const QString arquivo = ArquivoDoDocumento(Campo("NFE_ARQUIVO"), Campo("NFE_CHAVEACESSO")).trimmed();
    if (Campo("NFE_SITUACAOCODIGO") == u"7" && !arquivo.isEmpty()) {
        // issued in contingency: the saved document goes out as it is
        m_dm.SetCertificados();
        nfe.NotasFiscais().Clear();
        if (!QFile::exists(arquivo) || !nfe.NotasFiscais().LoadFromFile(arquivo))
            throw ECrvException(QStringLiteral("Arquivo XML da NF-e em contingência não encontrado: ") + arquivo);
        nfe.NotasFiscais().Validar();
        EnviarEAcompanhar(true);
        GravarRetorno(false);
        DepoisDoRetorno();
        AvisarContingencia();
        return true;
    }

    // not found at SEFAZ (217): built again, with the same key, and sent
    if (!chave.isEmpty() && !ConsultarChave(chave)) {
        if (FContigencia)
            EmitirEmContingencia();
    } else {
        MontarEAssinar();
        if (!ValidarRegras())
            return false;
        FContigencia = !TemInternet();
        if (!FContigencia) {
            GravarChave();
            EnviarEAcompanhar(false);
        }
        if (FContigencia)
            EmitirEmContingencia();
    }
    GravarRetorno(false);
    DepoisDoRetorno();
    AvisarContingencia();
    return true;
}

// A note left in contingency is told, not only printed on its DANFE: the person knows it is not
// yet authorised and that it goes to SEFAZ when transmitted again.
void TTransmissaoNFe::AvisarContingencia()
{
    if (Campo("NFE_SITUACAOCODIGO") != u"7")
        return;
    MsgInforma(QStringLiteral("Sem resposta da SEFAZ: a NF-e %1 foi emitida em contingência. O DANFE sai com a marca de "
                              "contingência; a nota ainda não está autorizada e deve ser transmitida de novo (\"Transmitir\") "
                              "quando a SEFAZ voltar.")
                   .arg(Campo("NUMERO_NOTAFISCAL")),
               QStringLiteral("NF-e em contingência"));
}

// The write-back, the postings, the closing of the note, the order and the client's last sale
// are one unit: all or nothing. A denial only writes back; a note closed before (issued in
// contingency) is not posted again.
void TTransmissaoNFe::GravarRetorno(bool denegada)
{
    TCrvNFe& nfe = *m_dm.CrvNFe1;
    NotaFiscal& nota = nfe.NotasFiscais().Items(0);
    nfe.NotasFiscais().GravarXML();
    if (!denegada)
        Esperar(500);
    const TProcNFe& p = nota.NFe().procNFe;
    const bool contingencia = FContigencia && !m_autorizada;
    TRetornoNFe r;
    r.Chave = nota.NumID();
    r.Arquivo = nota.NomeArq();
    r.Codigo = QString::number(p.cStat);
    if (contingencia)
        r.Codigo = QStringLiteral("7");
    else if (denegada)
        r.Codigo = QString::number(m_resposta.cStatProtocolo);  // the denial SEFAZ gave (110, 205, 301, 302, 303)
    r.Protocolo = contingencia ? QString() : denegada ? m_resposta.nProt : p.nProt;
    r.Motivo = contingencia ? QString() : denegada ? m_resposta.xMotivo : p.xMotivo;
    r.Certificado = nfe.Configuracoes().Certificados().NumeroSerie();
    r.Transmitida = nota.Confirmada();
    r.Fechar = !denegada && (nota.Confirmada() || contingencia);
    RegistrarRetornoNFe(inVenda, r, [&](TCrvConexao& c, bool primeira) {
        if (!denegada)
            ConcluirNFe(c, inVenda, primeira, CaixaAbertoUsuario(), Usuario->ID());
        if (AntesDeConfirmar)
            AntesDeConfirmar();
    });
    ReabrirNota();
}

namespace {

// An issued note's instalments named by it: its number (NOTAFISCAL), its number and series with
// the instalment's (DOCUMENTO) and the species of its payment form.
void NomearParcelasDaNota(TCrvConexao& c, int venda, int numero, const QString& serie, const QString& tipoPagamento)
{
    QList<std::pair<int, int>> parcelas;
    for (TQueryPtr q = AbrirQuery(QStringLiteral("SELECT CODIGO, PARCELA FROM FIN_CTARECEBER WHERE IDVENDA = :V AND "
                                                 "ESPECIE IN ('CREDITOLOJA', 'FBOLETO') ORDER BY PARCELA, CODIGO"),
                                  {{QStringLiteral("V"), venda}});
         !q->Eof(); q->Next())
        parcelas.append({q->Fields(0).AsInteger(), q->Fields(1).AsInteger()});
    for (const auto& [titulo, parcela] : parcelas)
        c.ExecSQL(QStringLiteral("UPDATE FIN_CTARECEBER SET NOTAFISCAL = :N, DOCUMENTO = :D, ESPECIE = :E, HISTORICO = :H "
                                 "WHERE CODIGO = :T"),
                  {{QStringLiteral("N"), numero},
                   {QStringLiteral("D"), DocumentoParcelaNFe(numero, serie, parcela)},
                   {QStringLiteral("E"), EspecieParcelaNFe(tipoPagamento)},
                   {QStringLiteral("H"), QStringLiteral("ORIGEM: NF-e Nº %1 SÉRIE %2 | CÓDIGO DA VENDA: %3")
                                             .arg(numero)
                                             .arg(serie.trimmed())
                                             .arg(venda)},
                   {QStringLiteral("T"), titulo}});
}

} // namespace

void ConcluirNFe(TCrvConexao& c, int venda, bool primeira, int caixa, int usuario)
{
    TQueryPtr v = AbrirQuery(QStringLiteral("SELECT EMPRESA, NUMERO_NOTAFISCAL, SERIE, ID_CLIENTE, ID_FORMAPAGTO, CARTAO_TPBANDEIRA, "
                                            "TOTAL_NF, FINALIDADE, ID_PEDIDO, ID_CAIXA, ID_USUARIO, NOME_TERMINAL FROM VENDAS "
                                            "WHERE CODIGO = :CODIGO"),
                             {{QStringLiteral("CODIGO"), venda}});
    if (v->IsEmpty())
        return;
    const int empresa = v->FieldByName(QStringLiteral("EMPRESA")).AsInteger();
    const int cliente = v->FieldByName(QStringLiteral("ID_CLIENTE")).AsInteger();
    const int forma = v->FieldByName(QStringLiteral("ID_FORMAPAGTO")).AsInteger();
    const QString finalidade = v->FieldByName(QStringLiteral("FINALIDADE")).AsString().trimmed();
    // a complement or adjustment moves no money
    const bool semPagamento = finalidade == u"2" || finalidade == u"3";
    const QString tipo = forma == 0 || semPagamento ? QString() : BuscarTipoPagamento(forma);
    const Lancamento* l = LancamentoDoTipo(tipo);
    const bool aPrazo = tipo == u"FPCREDITOLOJA" || tipo == u"FBOLETO";
    const int numero = v->FieldByName(QStringLiteral("NUMERO_NOTAFISCAL")).AsInteger();
    // the instalments are known by the note issued, no longer by the sale's code
    if (primeira && aPrazo && numero > 0)
        NomearParcelasDaNota(c, venda, numero, v->FieldByName(QStringLiteral("SERIE")).AsString(), tipo);
    // the down payment of instalments (the one due on the day of issue, received with the note) is
    // money taken at sight, booked as cash is
    static const Lancamento entrada{"", "DINHEIRO", "A VISTA"};
    QList<std::pair<int, Currency>> entradas;
    if (primeira && aPrazo)
        for (TQueryPtr q = AbrirQuery(QStringLiteral("SELECT CODIGO, VALOR_PAGO FROM FIN_CTARECEBER WHERE IDVENDA = :V AND "
                                                     "QUITADO = 'SIM' AND VALOR_PAGO > 0 AND BAIXA_CAIXA IS NULL AND "
                                                     "BAIXA_CONTA IS NULL ORDER BY PARCELA"),
                                      {{QStringLiteral("V"), venda}});
             !q->Eof(); q->Next())
            entradas.append({q->Fields(0).AsInteger(), q->Fields(1).AsCurrency()});
    if (aPrazo && !entradas.isEmpty())
        l = &entrada;
    // instalments were written by the form: only cash, cards, PIX and a down payment are posted here, once
    if (primeira && l) {
        const Currency total = v->FieldByName(QStringLiteral("TOTAL_NF")).AsCurrency();
        QString terminal = BaseDados->NomeTerminal;
        bool pendente = false;
        if (usuario <= 0) {
            // whoever settles it took no money: the note's user did, on the note's register
            usuario = v->FieldByName(QStringLiteral("ID_USUARIO")).AsInteger();
            terminal = v->FieldByName(QStringLiteral("NOME_TERMINAL")).AsString().trimmed();
            if (l->especie) {
                TCaixaDaNota cx = CaixaDaNota(empresa, v->FieldByName(QStringLiteral("ID_CAIXA")).AsInteger(), usuario, terminal);
                // that register closed and its user has none open: the settling user's open register
                // takes it; with none either, the note is concluded all the same and its money waits,
                // in no register, for the next settling made with a register open
                if (cx.Id <= 0) {
                    cx = CaixaDaNota(empresa, 0, Usuario->ID(), BaseDados->NomeTerminal);
                    if (cx.Id > 0)
                        usuario = Usuario->ID();
                }
                pendente = cx.Id <= 0;
                caixa = cx.Id;
                if (!pendente)
                    terminal = cx.Terminal;
            }
        } else if (caixa <= 0) {
            caixa = v->FieldByName(QStringLiteral("ID_CAIXA")).AsInteger();
        }
        const QString historico = QStringLiteral("ORIGEM: NFE | CÓDIGO DA VENDA: ") + QString::number(venda);
        const QString movimento = l->movimento ? QString::fromUtf8(l->movimento) : QString();
        auto lancarNoCaixa = [&](Currency valor, const QString& texto) {
            GravarMovimentoCaixa(venda, numero, cliente, terminal, usuario, Currency(), valor,
                                 QString::fromUtf8(l->especie), pendente ? QStringLiteral("NAO") : QStringLiteral("SIM"), movimento,
                                 QStringLiteral("CREDITO"), texto, v->FieldByName(QStringLiteral("CARTAO_TPBANDEIRA")).AsInteger(),
                                 caixa, forma);
        };
        if (!l->especie) {
            GravarMovimentoContaCorrente(QStringLiteral("SIM"), Parametros->PlanoContas.VendasPadrao, QStringLiteral("CREDITO"),
                                         Currency(), total, historico + QStringLiteral(" | RECEBIMENTO DE PIX"),
                                         QString::number(numero), terminal, Parametros->Empresa.IDBancoPIX, usuario);
        } else if (l == &entrada) {
            for (const auto& [titulo, valor] : entradas) {
                lancarNoCaixa(valor, historico + QStringLiteral(" | ENTRADA DA PARCELA ") +
                                         AbrirQuery(QStringLiteral("SELECT DOCUMENTO FROM FIN_CTARECEBER WHERE CODIGO = :T"),
                                                    {{QStringLiteral("T"), titulo}})
                                             ->Fields(0)
                                             .AsString()
                                             .trimmed());
                // the title names the movement that received it, so reversing it takes that money back
                c.ExecSQL(QStringLiteral("UPDATE FIN_CTARECEBER SET BANCO_CAIXA = 'CAIXA', BAIXA_CAIXA = (SELECT MAX(CODIGO) FROM "
                                         "CAIXA_MOVIMENTO WHERE ID_VENDA = :V) WHERE CODIGO = :T"),
                          {{QStringLiteral("V"), venda}, {QStringLiteral("T"), titulo}});
            }
        } else {
            lancarNoCaixa(total, historico + QStringLiteral(" | TIPO DE MOVIMENTAÇÃO: ") + movimento);
        }
    }
    c.ExecSQL(QStringLiteral("EXECUTE PROCEDURE SPNFE_PROCESSAR(:EMPRESA, :VENDA, 'FECHAR')"),
              {{QStringLiteral("EMPRESA"), empresa}, {QStringLiteral("VENDA"), venda}});
    // a return takes its worth off what the returned document still owes, with the goods
    if (primeira && finalidade == u"3")
        LancarDevolucaoNoFinanceiro(c, venda);
    if (const int pedido = v->FieldByName(QStringLiteral("ID_PEDIDO")).AsInteger(); pedido > 0)
        AtualizarSituacaoPedido(pedido, QStringLiteral("FATURADO"));
    AtualizarUltimaVendaCliente(cliente, QStringLiteral("NFE"));
}

int DinheiroNFeSemCaixa(int empresa, int venda)
{
    return AbrirQuery(QStringLiteral("SELECT COUNT(*) FROM CAIXA_MOVIMENTO WHERE EMPRESA = :E AND ID_CAIXA = 0 AND "
                                     "EFETIVADO = 'NAO' AND ID_VENDA > 0 AND (:V = 0 OR ID_VENDA = :V)"),
                      {{QStringLiteral("E"), empresa}, {QStringLiteral("V"), venda}})
        ->Fields(0)
        .AsInteger();
}

QString LancarDinheiroNFeSemCaixa(bool manual)
{
    const int empresa = Sistema->Empresa();
    const int n = DinheiroNFeSemCaixa(empresa);
    if (n == 0)
        return {};
    const TCaixaDaNota cx = CaixaDaNota(empresa, 0, Usuario->ID(), BaseDados->NomeTerminal);
    if (cx.Id <= 0)
        return QStringLiteral("O dinheiro de %1 NF-e autorizada(s) aguarda um caixa aberto: abra o seu caixa e clique em "
                              "\"Pendentes SEFAZ\" para lançá-lo nele.")
            .arg(n);
    const TAtoEmCurso ato = manual ? IniciarAtoSemDireito("PendentesSefaz", empresa, ConexaoPrincipal())
                                   : SeguirAtoSemDireito("PendentesSefaz", empresa, ConexaoPrincipal());
    if (!ato)
        return {};
    TCrvConexao& c = *ConexaoPrincipal();
    RepetirEmConflito(c, [&] {
        c.ExecSQL(QStringLiteral("UPDATE CAIXA_MOVIMENTO SET ID_CAIXA = :C, CONTACAIXA = :C, EFETIVADO = 'SIM', ID_USUARIO = :U, "
                                 "NOME_TERMINAL = :T WHERE EMPRESA = :E AND ID_CAIXA = 0 AND EFETIVADO = 'NAO' AND ID_VENDA > 0"),
                  {{QStringLiteral("C"), cx.Id},
                   {QStringLiteral("U"), Usuario->ID()},
                   {QStringLiteral("T"), cx.Terminal},
                   {QStringLiteral("E"), empresa}});
    });
    return QStringLiteral("O dinheiro de %1 NF-e autorizada(s) que aguardava um caixa aberto foi lançado no seu caixa.").arg(n);
}

// After the note is issued: mails, the DANFE and the log. Their failures are shown and undo nothing.
void TTransmissaoNFe::DepoisDoRetorno()
{
    TCrvNFe& nfe = *m_dm.CrvNFe1;
    auto depois = [](const std::function<void()>& f) {
        try {
            f();
        } catch (const std::exception& e) {
            TratarExcecaoPadrao(e);
        }
    };
    const QString numero = Campo("NUMERO_NOTAFISCAL");
    depois([&] { EnviarXMLContador(inVenda, nfe); });
    depois([&] { EnviarXMLCliente(inVenda, nfe, m_autorizada); });
    // what was signed, read back from its file as a reprint reads it: the note in memory keeps
    // what the writer replaces (the recipient's name in homologation)
    depois([&] {
        NotaFiscal& nota = nfe.NotasFiscais().Items(0);
        const QString arquivo = nota.NomeArq();
        if (arquivo.isEmpty()) {
            nfe.NotasFiscais().Imprimir();
            return;
        }
        m_dm.ImprimirDANFEDoArquivo(arquivo, nota.NFe().procNFe.nProt, nfe.WebServices().Retorno().Recibo(), nota.NumID());
    });
    depois([&] {
        Usuario->LogUsuario(kModuloLog, QStringLiteral("Transmitiu para o servidor da SEFAZ a Nota Fiscal Eletrônica ") + numero);
    });
    // SEFAZ answers again: a first key left pending is settled now
    if (m_autorizada)
        depois([&] {
            const QString resolucao = ResolverPendente();
            if (!resolucao.isEmpty()) {
                Usuario->LogUsuario(kModuloLog, resolucao);
                MsgInformacao(resolucao);
            }
        });
}

// The note's first key whose fate was unknown (the note went out under the next number) is asked
// for: authorised there, it is cancelled; unknown to SEFAZ (217), its number is voided; cancelled
// already, that is recorded. What became of it, for the user; empty when there is none.
QString TTransmissaoNFe::ResolverPendente()
{
    const TEstadoDocumento d = LerEstadoDocumento(inVenda);
    if (!TemChavePendente(d))
        return {};
    const QString pendente = d.ChavePendente;
    TCrvNFe& nfe = *m_dm.CrvNFe1;
    Consultar(pendente);
    const TNFeConsulta& consulta = nfe.WebServices().Consulta();
    const int status = m_resposta.Respondeu ? consulta.cStat() : 0;
    const QString cnpj = SomenteNumeros(Parametros->Empresa.CNPJ);
    if (StatusAutorizado(status)) {
        const QString protocolo = consulta.Protocolo();
        // the event needs the key and its protocol, not the note's file (a key named by a 539 has none)
        nfe.NotasFiscais().Clear();
        if (protocolo.isEmpty()) {
            ChaveTentada(pendente);
            return QStringLiteral("A primeira tentativa da NF-e (chave %1) foi autorizada pela SEFAZ sem protocolo na "
                                  "consulta e continua pendente: ela é consultada de novo na próxima transmissão.")
                .arg(pendente);
        }
        TEventoNFe& eventos = nfe.EventoNFe();
        eventos.Evento.Clear();
        const QDateTime agora = QDateTime::currentDateTime();
        const qint64 lote = GerarIdLote(agora);
        eventos.idLote = lote;
        TInfEvento& ev = eventos.Evento.New().InfEvento;
        ev.CNPJ = cnpj;
        ev.chNFe = pendente;
        ev.dhEvento = DataHoraNaUF(Parametros->Empresa.UF, agora);
        ev.tpEvento = teCancelamento;
        ev.detEvento.nProt = protocolo;
        ev.detEvento.xJust = QStringLiteral("NF-E EMITIDA NOVAMENTE COM O NUMERO %1").arg(d.Numero);
        try {
            nfe.EnviarEvento(lote);
        } catch (const std::exception&) {
            // no answer: the key is asked about again at the next transmission
        }
        const TRetInfEvento& r = eventos.Evento[0].RetInfEvento;
        if (r.cStat != 135 && r.cStat != 155)
            return ChaveTentada(pendente), QStringLiteral("A primeira tentativa da NF-e (chave %1) foi autorizada pela SEFAZ e não pôde ser "
                                  "cancelada: %2 - %3. Ela continua pendente: cancele-a na SEFAZ.")
                .arg(pendente)
                .arg(r.cStat)
                .arg(TextoSefaz(r.xMotivo));
        PendenteNFeResolvida(inVenda, true, r.cStat, r.nProt, r.XML);
        GuardarProcEventoCancelamento(nfe, cnpj, pendente, agora, r.XML);
        return QStringLiteral("A primeira tentativa da NF-e (chave %1) foi autorizada pela SEFAZ e foi cancelada.").arg(pendente);
    }
    if (StatusCancelado(status) && consulta.ProtocoloCancelamento().trimmed().isEmpty()) {
        // recorded only with the cancellation's own event: asked again later
        ChaveTentada(pendente);
        return QStringLiteral("A primeira tentativa da NF-e (chave %1) consta cancelada na SEFAZ, mas a consulta não trouxe "
                              "o evento do cancelamento: ela continua pendente e é consultada de novo na próxima transmissão.")
            .arg(pendente);
    }
    if (StatusCancelado(status)) {
        PendenteNFeResolvida(inVenda, true, status, consulta.ProtocoloCancelamento(), consulta.ProcEventoCancelamento());
        GuardarProcEventoCancelamento(nfe, cnpj, pendente, QDateTime::currentDateTime(),
                                      consulta.ProcEventoCancelamento());
        return QStringLiteral("A primeira tentativa da NF-e (chave %1) já estava cancelada na SEFAZ.").arg(pendente);
    }
    if (status == kStatusNaoConsta) {
        const int numero = pendente.mid(25, 9).toInt();
        // recorded before it leaves, tied to the key: a lost answer is sent again by the key's road
        TInutilizacaoPedida pedido;
        const TRespostaInutilizacao inutilizacao = InutilizarNumeroDaChave(
            nfe, cnpj, pendente, QStringLiteral("NUMERO DE NF-E NAO AUTORIZADO, NOTA EMITIDA COM OUTRO NUMERO"), pedido);
        if (!InutilizacaoNaSefaz(inutilizacao.cStat)) {
            ChaveTentada(pendente);
            if (!inutilizacao.Respondeu || StatusIndisponivel(inutilizacao.cStat))
                return QStringLiteral("O número %1 da primeira tentativa da NF-e (chave %2) teve a inutilização pedida à SEFAZ, "
                                      "sem resposta. O pedido fica registrado e é enviado de novo na próxima comunicação com "
                                      "a SEFAZ.")
                    .arg(numero)
                    .arg(pendente);
            return QStringLiteral("O número %1 da primeira tentativa da NF-e (chave %2) não foi inutilizado: %3 - %4. "
                                  "Ela continua pendente.")
                .arg(numero)
                .arg(pendente)
                .arg(inutilizacao.cStat)
                .arg(inutilizacao.Motivo);
        }
        return QStringLiteral("O número %1 da primeira tentativa da NF-e foi inutilizado.").arg(numero);
    }
    ChaveTentada(pendente);
    return QStringLiteral("A primeira tentativa da NF-e (chave %1) continua pendente na SEFAZ: %2 - %3.")
        .arg(pendente)
        .arg(status)
        .arg(TextoSefaz(m_resposta.xMotivo));
}

void TransmitirNFe(TFrmCadNFe& form)
{
    if (!dmNFe)
        throw ECrvException(QStringLiteral("Módulo de NF-e não carregado."));
    TTransmissaoNFe(form, *dmNFe).Executar();
}
