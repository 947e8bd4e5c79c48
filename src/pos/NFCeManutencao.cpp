/*
 * Turns the actions of the NFC-e lists into queries, SEFAZ calls and writes on stored sales. A
 * cancellation runs in three steps: RecusaCancelamento finds an objection or the register to use,
 * EnviarCancelamentoNFCe obtains SEFAZ's reply, and GravarCancelamentoVenda records it with the
 * reversal of stock, receivables and money. The document's own state is written through owner
 * functions such as AutorizarDocumento and RegistrarCancelamento, whose refusals arrive as
 * EDestinoRecusado; some functions here turn that into text, others let it pass. A handler
 * registered while the program loads gives cancellations confirmed later the same recording path.
 */
#include "NFCeManutencao.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include "App.Funcoes.h"
#include "App.SQL.h"
#include "CatalogoAtos.h"
#include "Classe.Parametros.h"
#include "CrvTimeZone.h"
#include "Classe.Sistema.h"
#include "CrvException.h"
#include "CrvQuery.h"
#include "CrvUtil.h"
#include "ChavesPendentes.h"
#include "DestinoDocumento.h"
#include "DocumentosGuardados.h"
#include "EventoCancelamento.h"
#include "NumeroDigitado.h"
#include "component/CrvNFe.h"
#include "component/CrvNFeNotasFiscais.h"
#include "pcnNFe.h"
#include "uBaseDados.h"
#include "uModuloNFe.h"
#include "webservices/CrvNFeConsulta.h"
#include "webservices/CrvNFeInutilizacao.h"
#include "webservices/CrvWebServicesNFe.h"
#include "webservices/ResultadoSefaz.h"
#include "TextosPDV.h"

namespace {

} // namespace

// Text columns are trimmed as they are read because Cancelada() compares OPERACAO with the exact
// word, and a padded value would not match. Codigo is set only once a row is found, so callers can
// test it for 0 before using the rest.
TVendaNFCe TVendaNFCe::Ler(int codigo)
{
    TVendaNFCe v;
    TQueryPtr q = AbrirQuery(P("SELECT * FROM VENDAS WHERE CODIGO=:C"), {{P("C"), codigo}});
    if (q->IsEmpty())
        return v;
    auto s = [&](const char* c) { return q->FieldByName(P(c)).AsString().trimmed(); };
    auto i = [&](const char* c) { return q->FieldByName(P(c)).AsInteger(); };
    v.Codigo = codigo;
    v.Numero = i("NUMERO_NOTAFISCAL");
    v.Empresa = i("EMPRESA");
    v.Caixa = i("ID_CAIXA");
    v.Usuario = i("ID_USUARIO");
    v.Cliente = i("ID_CLIENTE");
    v.Serie = s("SERIE");
    v.TipoNF = s("TIPO_NF");
    // Has to be read before Arquivo, since the key just stored is an argument of
    // ArquivoDoDocumento.
    v.Chave = s("NFE_CHAVEACESSO");
    // the document as the database keeps it, whichever terminal issued it
    v.Arquivo = ArquivoDoDocumento(s("NFE_ARQUIVO"), v.Chave);
    v.Protocolo = s("NFE_PROTOCOLOUSO");
    v.Recibo = s("NFE_RECIBO");
    v.Transmitido = s("NFE_TRANSMITIDO");
    v.Operacao = s("OPERACAO");
    v.Situacao = s("NFE_SITUACAOCODIGO");
    v.Terminal = s("NOME_TERMINAL");
    v.Emissao = q->FieldByName(P("EMISSAO")).AsDate();
    return v;
}

// Denied documents, whatever code of denial SEFAZ gave.
const QString kDenegadas = QStringLiteral("'110','205','301','302','303'");

// An index outside the tabs is clamped to the nearest end: -1 gives '100' and 9 gives '301'. The
// list query uses this single code for tabs 1 to 5 only; tabs 0 and 6 cover several codes and take
// the sets kAutorizadas and kDenegadas.
QString SituacaoDaAba(int aba)
{
    static const char* codigos[] = {"100", "D", "I", "G", "0", "3", "301"};
    return P(codigos[qBound(0, aba, 6)]);
}

// Authorised out of time (150) is authorised: listed, cancelled and reprinted as 100.
const QString kAutorizadas = QStringLiteral("'100','150'");

// The conditions are gathered in `onde`, each starting with AND, and are appended to a fixed
// SELECT at the end. `sql` is assigned only there, so a refused total leaves the caller's previous
// text in it, while `p` has already been cleared and holds the company and period. Test the result
// before running the query.
bool MontarListaNFCe(const TFiltroNFCe& f, QString& sql, QVariantHash& p)
{
    p.clear();
    QString onde;
    if (f.Cliente != 0) {
        onde += P(" AND NFE.CLIENTE=:CLIENTE");
        p[P("CLIENTE")] = f.Cliente;
    }
    onde += P(" AND NFE.EMPRESA=:EMPRESA AND NFE.EMISSAO>=:INICIO AND NFE.EMISSAO<=:FIM");
    p[P("EMPRESA")] = f.Empresa;
    p[P("INICIO")] = f.Inicio;
    p[P("FIM")] = f.Fim;
    const QString texto = f.Texto.trimmed();
    static const char* colunas[] = {"NFE.NOTAFISCAL", "NFE.EMISSAO", "NFE.DATA_ENTRADASAIDA", "PES.NOME",
                                    "NFE.NFE_CHAVEACESSO", "NFE.NFE_PROTOCOLOUSO", "NFE.TOTAL_NF"};
    // A column name cannot be a bound parameter, so it is placed in the SQL text. Clamping the
    // index means the name always comes from the fixed table above, and the typed text travels
    // only as a parameter.
    const int c = qBound(0, f.Coluna, 6);
    const QString coluna = P(colunas[c]);
    // For the two date columns the search text is ignored and the period is applied to the chosen
    // column. With the exit date chosen, a sale must have both its issue date and its exit date
    // inside the period.
    if (c == 1 || c == 2) {
        onde += QStringLiteral(" AND %1>=:INICIO AND %1<=:FIM").arg(coluna);
    } else if (c == 6) {
        // The total is a lower bound, not an equality: typing 100 lists the sales of 100 or more.
        // Blank text adds no condition.
        if (!texto.isEmpty()) {
            const TNumeroDigitado total = LerNumeroDigitado(texto);
            if (!total.Ok())
                return false;
            onde += P(" AND NFE.TOTAL_NF >= :TEXTO");
            p[P("TEXTO")] = ValorParametro(total.Valor);
        }
    } else if (!texto.isEmpty()) {
        // The number column is an integer: compared as text, as typed.
        onde += c == 0 ? P(" AND CAST(NFE.NOTAFISCAL AS VARCHAR(20)) LIKE :TEXTO")
                       : QStringLiteral(" AND %1 LIKE :TEXTO").arg(coluna);
        // The trailing % makes this a prefix search: 12 in the number column finds 12, 120 and
        // 1234, but not 312.
        p[P("TEXTO")] = f.Texto + QLatin1Char('%');
    }
    // These two tabs stand for sets of codes. With a single code, a sale authorised as 150 or
    // denied as 302 would appear on neither.
    if (f.Aba == 6) {
        onde += QStringLiteral(" AND NFE.NFE_SITUACAOCODIGO IN (%1)").arg(kDenegadas);
    } else if (f.Aba == 0) {
        onde += QStringLiteral(" AND NFE.NFE_SITUACAOCODIGO IN (%1)").arg(kAutorizadas);
    } else {
        onde += P(" AND NFE.NFE_SITUACAOCODIGO=:SITUACAO");
        p[P("SITUACAO")] = SituacaoDaAba(f.Aba);
    }
    onde += QStringLiteral(" ORDER BY %1%2").arg(coluna, f.Decrescente ? P(" DESC") : P(" ASC"));
    // The LEFT JOIN keeps sales whose client has no row in CAD_CLIENTES. The WHERE must stay
    // before `onde`, whose first condition begins with AND.
    sql = P("SELECT NFE.*, PES.NOME, PES.EMAIL FROM VIEW_VENDAS NFE LEFT JOIN CAD_CLIENTES PES ON "
            "PES.CODIGO=NFE.CLIENTE WHERE NFE.NFE_SITUACAOCODIGO IN ('A','100','150','D','I','G','0','3',") +
          kDenegadas + P(") AND NFE.TIPONF IN ('NFCE','PDV')") + onde;
    return true;
}

// The settled titles are checked before the register, so their message comes first when both
// objections apply. `caixa` is 0 on a refusal and must not be used then; on an empty result it is
// the register to hand to GravarCancelamentoVenda.
QString RecusaCancelamento(const TVendaNFCe& venda, int idUsuario, const QString& terminal, int& caixa)
{
    caixa = 0;
    const QVariantHash p{{P("V"), venda.Codigo}, {P("E"), venda.Empresa}};
    // RDB$DATABASE is Firebird's one-row system table, used here to get the sum of both counts as
    // a single value. Two settled receivables and one settled card row give 3, and anything above
    // 0 refuses.
    const int quitados =
        AbrirQuery(P("SELECT (SELECT COUNT(*) FROM FIN_CTARECEBER WHERE IDVENDA=:V AND EMPRESA=:E AND QUITADO='SIM') + "
                "(SELECT COUNT(*) FROM FIN_CARTAO WHERE IDVENDA=:V AND EMPRESA=:E AND QUITADO='SIM') FROM RDB$DATABASE"),
              p)
            ->Fields(0)
            .AsInteger();
    if (quitados > 0)
        return P("A venda tem títulos já quitados: estorne a baixa antes de cancelar.");
    // The sale's own register is accepted whoever opened it and on whatever terminal, as long as
    // it is still open. The search by user and terminal comes only after this fails.
    if (venda.Caixa > 0 &&
        !AbrirQuery(P("SELECT ID FROM CAIXA WHERE ID=:C AND STATUS='ABERTO'"), {{P("C"), venda.Caixa}})->IsEmpty()) {
        caixa = venda.Caixa;
        return {};
    }
    // Newest first: if the user has several open registers on this terminal, the one with the
    // highest ID takes the reversal.
    TQueryPtr q = AbrirQuery(P("SELECT ID FROM CAIXA WHERE STATUS='ABERTO' AND ID_USUARIO=:U AND EMPRESA=:E AND "
                          "NOME_TERMINAL=:T ORDER BY ID DESC"),
                        {{P("U"), idUsuario}, {P("E"), venda.Empresa}, {P("T"), terminal}});
    if (q->IsEmpty())
        return P("O caixa da venda está fechado e não há caixa aberto deste usuário neste terminal para o estorno.");
    caixa = q->Fields(0).AsInteger();
    return {};
}

// The key and protocol come from the XML file, not from the sale row, so the file must be the
// authorised document. The moment is taken once, before sending, and serves the event, the stored
// file and the later record, so the three agree. The caller must still check Status, since a
// rejection is returned like any other reply.
TRetornoCancelamento EnviarCancelamentoNFCe(TCrvNFe& nfe, const QString& arquivo, const QString& justificativa,
                                            const QString& cnpj, qint64 lote)
{
    TRetornoCancelamento r;
    r.Momento = QDateTime::currentDateTime();
    nfe.NotasFiscais().Clear();
    nfe.NotasFiscais().LoadFromFile(arquivo);
    NotaFiscal& nota = nfe.NotasFiscais().Items(0);
    TEventoNFe& eventos = nfe.EventoNFe();
    // Events left from an earlier use are dropped, so that index 0 below is the reply to this
    // event.
    eventos.Evento.Clear();
    eventos.idLote = lote;
    TInfEvento& ev = eventos.Evento.New().InfEvento;
    ev.CNPJ = cnpj;
    // The event carries the time as DataHoraNaUF gives it for the company's state, while r.Momento
    // keeps the machine's own clock for the sale's record.
    ev.dhEvento = DataHoraNaUF(Parametros->Empresa.UF, r.Momento);
    ev.tpEvento = teCancelamento;
    // The key named by the authorisation protocol is preferred; the document's own identifier
    // serves when the file holds no protocol key.
    ev.chNFe = nota.NFe().procNFe.chNFe.isEmpty() ? nota.NumID() : nota.NFe().procNFe.chNFe;
    ev.detEvento.nProt = nota.NFe().procNFe.nProt;
    ev.detEvento.xJust = justificativa;
    nfe.EnviarEvento(lote);
    const TRetInfEvento& ret = eventos.Evento[0].RetInfEvento;
    r.Status = ret.cStat;
    r.Motivo = TextoSefaz(ret.xMotivo);
    r.Protocolo = ret.nProt;
    // Xml is filled only for a registered event, so a rejected one leaves it empty and no event
    // file is stored.
    if (CancelamentoRegistrado(r.Status) && !ret.XML.isEmpty()) {
        r.Xml = ret.XML;
        GuardarProcEventoCancelamento(nfe, cnpj, ev.chNFe, r.Momento, ret.XML);
    }
    return r;
}

bool CancelamentoRegistrado(int cStat)
{
    return cStat == 135 || cStat == 155;
}

// A null `evento` leaves the reply fields of the record at their defaults, the case of a sale
// without a fiscal event. The reversal is passed as a function so that RegistrarCancelamento can
// run it after checking the row. Calling these steps outside it would lose the guard against
// reversing twice.
bool GravarCancelamentoVenda(const TVendaNFCe& venda, const TRetornoCancelamento* evento, int caixa, int idUsuario,
                             const QString& terminal)
{
    TCancelamentoDocumento registro;
    registro.PlanoContas = Parametros->PlanoContas.VendasCancelada;
    if (evento) {
        registro.Momento = evento->Momento;
        registro.Status = evento->Status;
        registro.Motivo = evento->Motivo;
        registro.Protocolo = evento->Protocolo;
        registro.Xml = evento->Xml;
    }
    // the owner locks the row and reads it again: a second terminal holding an older copy finds it
    // cancelled there and reverses nothing
    return RegistrarCancelamento(venda.Codigo, registro, [&](TCrvConexao&) {
        EstornarEstoqueVenda(venda.Codigo, P("+"));
        ExcluirContasReceberVenda(venda.Codigo);
        ExcluirCartoesVenda(venda.Codigo);
        // What the sale put in the drawer goes out again, kind by kind.
        TQueryPtr q = AbrirQuery(P("SELECT ESPECIE, SUM(COALESCE(VLR_CREDITO,0) - COALESCE(VLR_DEBITO,0)) FROM CAIXA_MOVIMENTO "
                              "WHERE ID_VENDA=:V AND EMPRESA=:E GROUP BY ESPECIE"),
                            {{P("V"), venda.Codigo}, {P("E"), venda.Empresa}});
        // Each kind is reversed by its net amount: cash credited 100 with 20 of change debited
        // sends 80 out. COALESCE keeps a null credit or debit from turning the subtraction into
        // null and dropping that movement from the sum.
        for (q->First(); !q->Eof(); q->Next()) {
            const Currency valor = q->Fields(1).AsCurrency();
            if (valor <= Currency())
                continue;
            // The movement goes to `caixa`, which may be another register than the one the sale
            // was made on when that one is already closed.
            GravarMovimentoCaixa(venda.Codigo, venda.Numero, venda.Cliente, terminal, idUsuario, valor, Currency(),
                                 q->Fields(0).AsString().trimmed(), P("SIM"), P("CANCELAMENTO"), P("DEBITO"),
                                 QStringLiteral("CANCELAMENTO DA VENDA %1").arg(venda.Codigo), 0, caixa, 0);
        }
        // What the sale's PIX put in the bank account goes out of that same account.
        TQueryPtr pix = AbrirQuery(P("SELECT CTA_CORRENTE, PLN_CONTA, DOCUMENTO, VLR_CREDITO FROM CONTA_CORRENTE_MOVIMENTO "
                                     "WHERE EMPRESA=:E AND DC='CREDITO' AND HISTORICO STARTING WITH 'RECEBIMENTO PIX' AND "
                                     "DOCUMENTO IN (:NFCE, :PDV)"),
                                   {{P("E"), venda.Empresa},
                                    {P("NFCE"), P("NFCE: ") + QString::number(venda.Codigo)},
                                    {P("PDV"), P("PDV: ") + QString::number(venda.Codigo)}});
        // One debit is written per PIX credit found, with its own account and chart entry. Sale
        // 123 matches the documents 'NFCE: 123' and 'PDV: 123', so those texts must stay equal to
        // what the receipt of the PIX writes. A sale without PIX runs the loop zero times.
        for (pix->First(); !pix->Eof(); pix->Next())
            GravarMovimentoContaCorrente(P("SIM"), pix->Fields(1).AsInteger(), P("DEBITO"), pix->Fields(3).AsCurrency(), Currency(),
                                         QStringLiteral("CANCELAMENTO DO PIX DA VENDA %1").arg(venda.Codigo),
                                         pix->Fields(2).AsString().trimmed(), terminal, pix->Fields(0).AsInteger(), idUsuario,
                                         venda.Empresa);
    });
}

namespace {

// A cancellation asked at the counter or the list whose answer was lost, found registered by the
// settlement of keys: the same single transaction as an answered one, with what was asked.
const bool kCancelamentoConfirmado = [] {
    // The registration is a side effect of initialising this constant, so it happens while the
    // program loads and needs no call from elsewhere. The handler is tied to model 65, the NFC-e.
    DefinirCancelamentoConfirmado(QStringLiteral("65"), [](const TChaveRegistrada& k, int cStat, const QString& protocolo,
                                                           const QString& motivo, const QByteArray& xml) {
        const TVendaNFCe venda = TVendaNFCe::Ler(k.Venda);
        // A missing sale raises instead of returning false, because false already means that the
        // sale had been cancelled before.
        if (venda.Codigo == 0)
            throw EDestinoRecusado(QStringLiteral("A venda %1 da NFC-e %2 não existe mais.").arg(k.Venda).arg(k.Numero));
        TRetornoCancelamento r;
        // The moment kept with the key is preferred, so the sale shows when the cancellation was
        // asked; the current time is used only when none was kept.
        r.Momento = k.Momento.isValid() ? k.Momento : QDateTime::currentDateTime();
        r.Status = cStat;
        r.Protocolo = protocolo;
        r.Motivo = motivo;
        r.Xml = xml;
        // RecusaCancelamento is not run again here: SEFAZ has already registered the event, so the
        // reversal goes to the register noted with the key.
        return GravarCancelamentoVenda(venda, &r, k.Caixa, k.Usuario, k.Terminal);
    });
    return true;
}();

} // namespace

// Nothing is caught here, so an EDestinoRecusado from the owner reaches the caller, unlike in
// RecuperarSituacaoNFCe, which turns it into text.
TEstadoDocumento GravarRetornoEnvio(int codigo, NotaFiscal& nota)
{
    const TProcNFe& proc = nota.NFe().procNFe;
    // SEFAZ's key, as its protocol names it: the owner refuses it unless it is the row's own
    return AutorizarDocumento(codigo, {proc.chNFe, proc.cStat, proc.nProt, proc.xMotivo, nota.NomeArq()});
}

TEstadoDocumento GravarDenegacao(int codigo, const QString& chave, int status, const QString& protocolo,
                                 const QString& motivo)
{
    return DenegarDocumento(codigo, {chave, status, protocolo, motivo, QString()});
}

// Loads the stored file, asks SEFAZ and settles the row by the status returned. Only an authorised
// document gives an empty result; in the other cases the caller has a text to show, even when 613
// led to the row taking a new key.
QString RecuperarSituacaoNFCe(TCrvNFe& nfe, const TVendaNFCe& venda)
{
    nfe.NotasFiscais().Clear();
    nfe.NotasFiscais().LoadFromFile(venda.Arquivo);
    NotaFiscal& nota = nfe.NotasFiscais().Items(0);
    // Taken from the file before the query. It is the key handed to the owner on authorisation and
    // the part of the path exchanged on 613.
    const QString chaveAntiga = nota.NumID();
    nfe.Consultar();
    const TNFeConsulta& c = nfe.WebServices().Consulta();
    QString texto = QStringLiteral("Status:\r%1-%2").arg(c.cStat()).arg(TextoSefaz(c.XMotivo()));
    // what SEFAZ holds is written into this sale only: the settlement's mark names it
    const TAtoEmCurso daVenda = SeguirAtoSemDireito("PendentesSefaz", venda.Empresa, ConexaoPrincipal(), venda.Codigo);
    // the row is read again under its lock: another terminal may have settled it meanwhile
    try {
        if (StatusAutorizado(c.cStat())) {
            // The file is saved before the row is updated, so that the name recorded below belongs
            // to a document already written.
            nota.GravarXML();
            // authorised: transmitted, so an offline row becomes cancellable
            AutorizarDocumento(venda.Codigo, {chaveAntiga, c.cStat(), c.Protocolo(), c.XMotivo(),
                                              nota.CalcularNomeArquivoCompleto()});
            return {};
        }
        if (c.cStat() == 613) {
            const int fim = c.XMotivo().indexOf(QLatin1Char(']'));
            // The key is taken as the 44 characters just before the first closing bracket of the
            // reason. With the bracket at position 80, characters 36 to 79 are used. A missing
            // bracket gives -1 and one before position 44 leaves no room, and both produce an
            // empty key that fails the digit test.
            const QString chaveNova = fim >= 44 ? c.XMotivo().mid(fim - 44, 44) : QString();
            static const QRegularExpression digitos(QStringLiteral("^\\d{44}$"));
            // The new path is the old one with the key exchanged. If the stored path does not
            // contain the old key, the replacement changes nothing and the comparison below stops
            // the row from adopting a key with the wrong file.
            const QString arquivoNovo = QString(venda.Arquivo).replace(chaveAntiga, chaveNova);
            if (digitos.match(chaveNova).hasMatch() && arquivoNovo != venda.Arquivo && QFileInfo::exists(arquivoNovo)) {
                AdotarChaveDaSefaz(venda.Codigo, chaveNova, arquivoNovo);
            } else {
                texto += QStringLiteral("\r\nChave do documento: %1\r\nChave na SEFAZ: %2\r\nNão há arquivo XML da chave da "
                                        "SEFAZ: a venda não foi alterada.")
                             .arg(chaveAntiga, chaveNova);
            }
        }
    } catch (const EDestinoRecusado& e) {
        // The status text was built before the try, so a refusal is added to SEFAZ's answer
        // instead of replacing it.
        texto += QStringLiteral("\r\n") + TextoDaExcecao(e);
    }
    return texto;
}

// When the act cannot be started the mark is simply not written and nothing is raised. `ato` has
// to stay in scope until the update has run.
void MarcarDANFCeImpressa(int codigo)
{
    const TAtoEmCurso ato = IniciarAtoSemDireito("ImpressaoDANFCe", Sistema->Empresa(), ConexaoPrincipal(), codigo);
    if (!ato)
        return;
    ConexaoPrincipal()->ExecSQL(P("UPDATE VENDAS SET NFE_DANFEIMPRESSA='SIM' WHERE CODIGO=:C"), {{P("C"), codigo}});
}

QString TextoSituacaoNFCe(TCrvNFe& nfe, const QString& arquivo)
{
    // Clears the loaded document on leaving, also when the load or the query raises, so that the
    // shared component does not carry it into the next operation.
    struct Limpar {
        TCrvNFe& n;
        ~Limpar() { n.NotasFiscais().Clear(); }
    } limpar{nfe};
    nfe.NotasFiscais().Clear();
    nfe.NotasFiscais().LoadFromFile(arquivo);
    nfe.Consultar();
    const TNFeConsulta& c = nfe.WebServices().Consulta();
    // The empty first element makes the joined text begin with a line break.
    return QStringList{QString(), P("SITUAÇÃO DA NFCE:"), P("Chave............: ") + c.NFeChave(),
                       P("Protocolo........: ") + c.Protocolo(),
                       P("Código Retorno...: ") + QString::number(c.cStat()), P("Situação.........: ") + TextoSefaz(c.XMotivo())}
        .join(QLatin1Char('\n'));
}

// Only the owner's refusal becomes text; other failures, such as a database error, still propagate
// and must not be read as permission.
QString RecusaInutilizacao(int empresa, const QString& modelo, const QString& serie, int inicial, int final)
{
    try {
        VerificarInutilizacao(empresa, modelo, serie, inicial, final);
    } catch (const EDestinoRecusado& e) {
        return TextoDaExcecao(e);
    }
    return {};
}

void MarcarInutilizadas(int empresa, const QString& modelo, const QString& serie, int inicial, int final)
{
    // the whole range is looked at before anything is written, and again under lock as it is written
    VerificarInutilizacao(empresa, modelo, serie, inicial, final);
    RegistrarInutilizacao(empresa, modelo, serie, inicial, final);
}

void ListarParaInutilizar(int empresa, const QString& modelo, const QString& serie, int numero)
{
    ListarNumeroParaInutilizar(empresa, modelo, serie, numero);
}

// The certificate and the model are set on each call because the component is the data module's
// own object and its settings outlive the call. Callers get a reference to it, not a copy.
std::function<TCrvNFe&()> ComponenteNFCeRetaguarda = []() -> TCrvNFe& {
    dmNFe->SetCertificados();
    TCrvNFe& nfe = *dmNFe->CrvNFe1;
    nfe.Configuracoes().Geral().SetModeloDF(moNFCe);
    return nfe;
};

// Goes on only if the row holds a well-formed pending key and the sale itself is authorised. A
// letter state such as 'D' converts to 0 and so does not pass as an authorised status.
QString ResolverNFCePendente(TCrvNFe& nfe, int codigo)
{
    TQueryPtr q = AbrirQuery(P("SELECT NFCE_CHAVE_PENDENTE, NFE_SITUACAOCODIGO, EMPRESA FROM VENDAS WHERE CODIGO=:V"),
                             {{P("V"), codigo}});
    if (q->IsEmpty() || !Chave44(q->Fields(0).AsString().trimmed()) ||
        !StatusAutorizado(q->Fields(1).AsString().trimmed().toInt()))
        return {};
    // the one road every key waiting at SEFAZ takes (this one and any other of the company), its own
    // act in the company whose keys it settles, following the resend that found them
    const int empresa = q->Fields(2).AsInteger();
    // No sale is named in this act, unlike in RecuperarSituacaoNFCe, because settling may touch
    // other sales of the company. If it cannot start, the pending key is left as it was.
    const TAtoEmCurso ato = SeguirAtoSemDireito("PendentesSefaz", empresa, ConexaoPrincipal());
    if (!ato)
        return {};
    return ResolverChavesPendentes(nfe, empresa, P("65"), Parametros->Empresa.CNPJ).Texto();
}
