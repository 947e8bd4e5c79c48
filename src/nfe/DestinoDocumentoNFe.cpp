/*
 * Moves an NF-e's row through numbering, signing, sending, answer, correction, cancellation and
 * voiding. The predicates classify a TEstadoDocumento; the functions that write a single note open
 * a TransicaoDocumento, test the state handed to their lambda and then throw, return or update.
 * NumerarNFe comes before AssinarNFe, which compares the key with the row's number, and AssinarNFe
 * before EnvioNFe, which acts only on the row's own key. The send then ends in
 * RegistrarRetornoNFe, RejeitarNFe or PendenteNFeComProximoNumero, the last settled by
 * PendenteNFeResolvida. Voiding takes a range of numbers instead, and locks the rows it finds one
 * by one.
 */
#include "DestinoDocumentoNFe.h"

#include <QDateTime>

#include "App.SQL.h"
#include "Classe.Parametros.h"
#include "Classe.Usuario.h"
#include "CrvException.h"
#include "CrvQuery.h"
#include "CrvTimeZone.h"
#include "CrvUtil.h"
#include "RepetirEmConflito.h"
#include "uBaseDados.h"
#include "webservices/ResultadoSefaz.h"
#include "TextosNFe.h"

namespace {

[[noreturn]] void RecusarNFe(const QString& motivo) { throw EDestinoRecusado(motivo); }

// Layout of a key: state 2, year-month 4, CNPJ 14, model 2, series 3, number 9.
int SerieDaChave(const QString& chave) { return SomenteDigitos(chave).mid(22, 3).toInt(); }

// The row's series and model are its key's, whatever a screen's copy held (a series written as
// the company writes it, "001" or "1", is the same series).
void AlinharComAChave(TCrvConexao& c, const TEstadoDocumento& e, const QString& chave)
{
    // Without a full key there is no series or model to copy, so the row keeps what it has.
    if (!Chave44(chave))
        return;
    const QString modelo = SomenteDigitos(chave).mid(20, 2);
    // Compared as numbers, so a row with "001" or "1" matches a key whose digits 22 to 24 are
    // "001". The emptiness test is needed because an empty text also converts to 0 and would pass
    // for series 0.
    if (e.Serie.toInt() == SerieDaChave(chave) && !e.Serie.isEmpty() && e.Modelo == modelo)
        return;
    // The row's own spelling survives when only the model differs: series "001" with a blank model
    // and a key of series 1, model 55, stays "001" and gains "55". A row with "2" under that key
    // is rewritten to "1".
    c.ExecSQL(P("UPDATE VENDAS SET SERIE = :SERIE, MODELO = :MODELO WHERE CODIGO = :CODIGO"),
              {{P("SERIE"), e.Serie.toInt() == SerieDaChave(chave) && !e.Serie.isEmpty() ? e.Serie
                                                                                          : QString::number(SerieDaChave(chave))},
               {P("MODELO"), modelo},
               {P("CODIGO"), e.Codigo}});
}

void ExigirNota(const TEstadoDocumento& d)
{
    if (!d.Existe)
        RecusarNFe(QStringLiteral("A NF-e da venda %1 não existe mais.").arg(d.Codigo));
}

// Why a note keeps its number from being voided; empty when nothing does.
QString ImpedeInutilizarNFe(const TEstadoDocumento& d)
{
    // A number voided already raises no objection, which lets RegistrarInutilizacaoNFe run over a
    // range that is partly voided.
    if (!d.Existe || InutilizadaNFe(d))
        return {};
    QString porque;
    // This is the state RejeitarNFe leaves: the key is still on the row but no longer marked as
    // signed. A note without a key does not pass here and ends as "em aberto" below, since it
    // still means to use its number.
    if (!SefazPodeTerNFe(d) && !ContingenciaNFe(d) && Chave44(d.Chave) && d.Status != u"SIM")
        return {};  // refused by SEFAZ: its number may be voided with it
    // The tests only choose the wording, from the most specific to the widest: SefazPodeTerNFe is
    // also true for authorised and cancelled notes, so it has to come after both.
    if (StatusAutorizado(d.Situacao.toInt()))
        porque = QStringLiteral("autorizada");
    else if (CanceladaNFe(d))
        porque = QStringLiteral("cancelada");
    else if (ContingenciaNFe(d))
        porque = QStringLiteral("emitida em contingência");
    else if (SefazPodeTerNFe(d) || d.Status == u"SIM")
        porque = QStringLiteral("enviada à SEFAZ");
    else
        porque = QStringLiteral("em aberto");
    return QStringLiteral("O número %1 é da NF-e da venda %2, %3: ele não pode ser inutilizado.")
        .arg(d.Numero)
        .arg(d.Codigo)
        .arg(porque);
}

} // namespace

bool ContingenciaNFe(const TEstadoDocumento& d) { return d.Situacao == u"7"; }

// RegistrarInutilizacaoNFe writes both marks, but either alone is enough.
bool InutilizadaNFe(const TEstadoDocumento& d) { return d.Situacao == u"5" || d.Operacao == u"I"; }

bool CanceladaNFe(const TEstadoDocumento& d)
{
    // Any one mark suffices. PendenteNFeResolvida sets '3' on the rows of a cancelled key without
    // touching OPERACAO, so testing the operation alone would miss them.
    return d.Operacao == u"CANCELADA" || d.Situacao == u"3" || StatusCancelado(d.Situacao.toInt());
}

bool SefazPodeTerNFe(const TEstadoDocumento& d)
{
    // Voided comes first: such a row may still carry the key of a refused document, and its number
    // holds no note at SEFAZ.
    if (!d.Existe || InutilizadaNFe(d))
        return false;
    // The column holds both the one-digit codes tested as text ('3', '5', '7') and SEFAZ's
    // statuses; an empty or non-numeric text converts to 0.
    const int s = d.Situacao.toInt();
    if (StatusAutorizado(s) || StatusRecebido(s) || StatusDenegado(s) || CanceladaNFe(d) || d.Transmitido == u"SIM")
        return true;
    // a key is signed before the send: sent, or sent without an answer, until SEFAZ refuses it
    return Chave44(d.Chave) && d.Assinado == u"SIM" && !ContingenciaNFe(d);
}

bool AlteravelNFe(const TEstadoDocumento& d)
{
    // After a refusal the signed mark is gone, so an open note whose only tie to SEFAZ was that
    // mark can be edited again. Contingency and voiding are tested apart because SefazPodeTerNFe
    // can be false for both.
    return d.Existe && d.Status != u"SIM" && !SefazPodeTerNFe(d) && !ContingenciaNFe(d) && !CanceladaNFe(d) &&
           !InutilizadaNFe(d);
}

void ExigirAlteravelNFe(const TEstadoDocumento& d)
{
    // A missing row also fails AlteravelNFe, so it is refused first, with a message that fits it.
    ExigirNota(d);
    if (AlteravelNFe(d))
        return;
    // The wording starts from the general case and is narrowed. Cancelled is tested before the
    // rest because such a note also counts as sent, and "já foi emitida" is left for a closed note
    // with no sign of SEFAZ holding it.
    QString porque = QStringLiteral("foi enviada à SEFAZ");
    if (CanceladaNFe(d) || InutilizadaNFe(d))
        porque = QStringLiteral("foi cancelada ou inutilizada");
    else if (ContingenciaNFe(d))
        porque = QStringLiteral("foi emitida em contingência");
    else if (StatusAutorizado(d.Situacao.toInt()))
        porque = QStringLiteral("foi autorizada pela SEFAZ");
    else if (d.Status == u"SIM" && !SefazPodeTerNFe(d))
        porque = QStringLiteral("já foi emitida");
    RecusarNFe(QStringLiteral("A NF-e %1 %2: seus itens, totais, destinatário, pagamento e cabeçalho não podem mais ser "
                           "alterados.")
                .arg(d.Numero)
                .arg(porque));
}

void RejeitarNFe(int codigo, const QString& chave, int cStat, const QString& motivo)
{
    TransicaoDocumento(codigo, [&](const TEstadoDocumento& e, TCrvConexao& c) {
        ExigirNota(e);
        // A late refusal must not undo a newer fate. It counts only while the row still has the
        // very key that was refused, is not closed, and that key is still thought to be possibly
        // at SEFAZ.
        if (e.Chave != chave || e.Status == u"SIM" || !SefazPodeTerNFe(e) || StatusAutorizado(e.Situacao.toInt()) ||
            StatusDenegado(e.Situacao.toInt()) || CanceladaNFe(e))
            return;  // settled otherwise meanwhile: the refusal says nothing of it
        // Taking back the signed mark is what frees the note: SefazPodeTerNFe no longer counts the
        // key by itself, so AlteravelNFe and ImpedeInutilizarNFe can let it through. Number, key
        // and situation code stay; the status goes in front of the reason in the text, as in "217
        // - ...".
        c.ExecSQL(P("UPDATE VENDAS SET NFE_ASSINADO = 'NAO', NFE_SITUACAOSEFAZ = :MOTIVO WHERE CODIGO = :CODIGO"),
                  {{P("MOTIVO"), TextoSefaz(QStringLiteral("%1 - %2").arg(cStat).arg(motivo))}, {P("CODIGO"), codigo}});
    });
}

TEstadoDocumento IniciarEmissaoNFe(int codigo)
{
    return TransicaoDocumento(codigo, [&](const TEstadoDocumento& e, TCrvConexao& c) {
        ExigirNota(e);
        if (CanceladaNFe(e) || InutilizadaNFe(e))
            RecusarNFe(QStringLiteral("A NF-e %1 foi cancelada ou inutilizada.").arg(e.Numero));
        if (e.Status == u"SIM")
            return; // issued: it never reopens
        // IS DISTINCT FROM also matches a null STATUS, which a plain <> would skip, and a row
        // already at 'NAO' is not written again.
        c.ExecSQL(P("UPDATE VENDAS SET STATUS = 'NAO' WHERE CODIGO = :C AND STATUS IS DISTINCT FROM 'NAO'"), {{P("C"), codigo}});
    });
}

int NumerarNFe(int codigo)
{
    int numero = 0;
    TransicaoDocumento(codigo, [&](const TEstadoDocumento& e, TCrvConexao& c) {
        // Set before the early return, so a note that has a number gets that same number back and
        // calling twice reserves only one.
        numero = e.Numero;
        if (!e.Existe || e.Numero > 0)
            return;
        // Reserved on the unit's own connection, just before the UPDATE that gives it to the row,
        // and only once the locked row has shown that it has none.
        numero = ReservarNumeroDocumento(c, 55);
        // the issue's day and time on the shop's state's clock: the document states them
        const QDateTime agora = DeTDateTime(DataHoraNaUF(Parametros->Empresa.UF).Valor);
        c.ExecSQL(P("UPDATE VENDAS SET NUMERO_NOTAFISCAL = :NUMERO, EMISSAO = :HOJE, DATA_ENTRADASAIDA = :HOJE, "
                    "HORA = :HORA WHERE CODIGO = :CODIGO"),
                  {{P("NUMERO"), numero}, {P("HOJE"), agora.date()}, {P("HORA"), agora.time()}, {P("CODIGO"), codigo}});
    }, TIsolamento::Confirmado);
    return numero;
}

QString NumeroEmInutilizacaoNFe(const TEstadoDocumento& d, TCrvConexao* c)
{
    // A note not numbered yet cannot fall in any range.
    if (d.Numero <= 0)
        return {};
    // A blank series on the row means the company's configured one; without this fallback the
    // query would look for a blank series and find no voiding.
    const QString serie = d.Serie.trimmed().isEmpty() ? Parametros->NFE.Serie.trimmed() : d.Serie.trimmed();
    auto q = std::make_unique<TCrvQuery>(c ? c : ConexaoPrincipal());
    // Both ends of the range count: number 12 is caught by a voiding of 10 to 12. A request still
    // unanswered blocks like a registered one, because SEFAZ may have carried it out. If several
    // ranges cover the number, the one with the lowest ID is reported.
    q->SetSQL(P("SELECT FIRST 1 INICIAL, FINAL, ESTADO FROM NFE_INUTILIZACOES WHERE EMPRESA = :E AND MODELO = '55' AND "
                "TRIM(SERIE) = :S AND ESTADO IN ('PEDIDA', 'INUTILIZADA') AND :N BETWEEN INICIAL AND FINAL ORDER BY ID"));
    q->ParamByName(P("E")).SetAsInteger(d.Empresa);
    q->ParamByName(P("S")).SetAsString(serie);
    q->ParamByName(P("N")).SetAsInteger(d.Numero);
    q->Open();
    if (q->IsEmpty())
        return {};
    // The query lets through two states only, so whatever is not 'PEDIDA' here is 'INUTILIZADA'.
    const bool pedida = q->FieldByName(P("ESTADO")).AsString().trimmed() == u"PEDIDA";
    return QStringLiteral("O número %1 da NF-e está na inutilização dos números %2 a %3, %4: a nota não é assinada nem "
                          "enviada de novo com esse número.")
        .arg(d.Numero)
        .arg(q->FieldByName(P("INICIAL")).AsInteger())
        .arg(q->FieldByName(P("FINAL")).AsInteger())
        .arg(pedida ? P("pedida à SEFAZ e ainda sem resposta") : P("registrada pela SEFAZ"));
}

void AssinarNFe(int codigo, const QString& chave, const QString& arquivo, bool naoRecebida,
                const std::function<void(TCrvConexao&)>& junto)
{
    TransicaoDocumento(codigo, [&](const TEstadoDocumento& e, TCrvConexao& c) {
        ExigirNota(e);
        if (e.Status == u"SIM" || CanceladaNFe(e) || InutilizadaNFe(e))
            RecusarNFe(QStringLiteral("A NF-e %1 já foi emitida, cancelada ou inutilizada: ela não é assinada de novo.").arg(e.Numero));
        // the voidings of the series the key is signed under, which the row takes from it
        TEstadoDocumento daChave = e;
        // Only the series is replaced in the copy; company and number stay those of the row.
        // AlinharComAChave brings the row to this series further down, so checking the old one
        // would look at the wrong sequence.
        if (Chave44(chave))
            daChave.Serie = QString::number(SerieDaChave(chave));
        // Read through `c`, inside the unit that signs, so that the check and the new key belong
        // to the same transaction.
        const QString inutilizacao = NumeroEmInutilizacaoNFe(daChave, &c);
        if (!inutilizacao.isEmpty())
            RecusarNFe(inutilizacao);
        // Digits 25 to 33 are the number: "000000123" gives 123. An empty key gives 0 and is
        // therefore refused for any note that has a number.
        if (SomenteDigitos(chave).mid(25, 9).toInt() != e.Numero)
            RecusarNFe(QStringLiteral("A chave %1 não é do número %2 da NF-e.").arg(chave).arg(e.Numero));
        // Signing again with the same key passes, and so does a new key after RejeitarNFe when the
        // signed mark was the only sign that SEFAZ might hold the first. Otherwise replacing the
        // key would lose track of a document that may exist there.
        if (Chave44(e.Chave) && e.Chave != chave && SefazPodeTerNFe(e) && !naoRecebida)
            RecusarNFe(QStringLiteral("A NF-e %1 já tem a chave %2, que a SEFAZ pode ter recebido: consulte-a antes de "
                                   "emitir outra chave.")
                        .arg(e.Numero)
                        .arg(e.Chave));
        // From this write on, a note outside contingency counts as possibly held by SEFAZ, before
        // any send. That is what protects the key if the program stops between signing and the
        // answer.
        c.ExecSQL(P("UPDATE VENDAS SET NFE_CHAVEACESSO = :CHAVE, NFE_ARQUIVO = :ARQUIVO, NFE_ASSINADO = 'SIM' "
                    "WHERE CODIGO = :CODIGO"),
                  {{P("CHAVE"), chave}, {P("ARQUIVO"), arquivo}, {P("CODIGO"), codigo}});
        // `e` is the state from before the UPDATE; that is enough here, since only its series,
        // model and code are used and the statement above changes none of them.
        AlinharComAChave(c, e, chave);
        if (junto)
            junto(c);
    });
}

namespace {

// The record of the row's own key becomes `para`, on the locked row, where `onde` (the rest of the
// statement: more columns set, then its WHERE with the key as :K) finds it; whether it did.
bool MudarRegistroDaChave(int codigo, const QString& chave, const QString& para, bool respondeu, const char* onde)
{
    // Cleared again inside the lambda, so that if the body is run more than once the result is
    // that of the last run.
    bool mudou = false;
    TransicaoDocumento(codigo, [&](const TEstadoDocumento& e, TCrvConexao& c) {
        mudou = false;
        // Only the key now on the row may have its record changed; a note that has moved on to
        // another key leaves the old record alone and the answer is false.
        if (!e.Existe || e.Chave != chave || !Chave44(chave))
            return;
        MarcarChaveDoDono(c, chave);
        // `onde` is glued straight after the last column set, so it must start with a comma or
        // with a space and WHERE, and must name the key as :K. RESPOSTA is stamped only when SEFAZ
        // answered, while TENTATIVA is stamped each time; a count above zero means the record was
        // in a state `onde` accepts.
        mudou = c.ExecSQL(P("UPDATE NFE_CHAVES SET ESTADO = :PARA, TENTATIVA = CURRENT_TIMESTAMP, "
                            "RESPOSTA = CASE WHEN :R = 1 THEN CURRENT_TIMESTAMP ELSE RESPOSTA END") +
                              QLatin1String(onde),
                          {{P("PARA"), para}, {P("R"), respondeu ? 1 : 0}, {P("K"), chave}}) > 0;
    });
    return mudou;
}

} // namespace

// A record already 'ENVIADA' matches too, so sending again renews its time and its connection. A
// record in any other state is left as it is, and the caller is not told, since the result is
// dropped.
void EnvioNFe(int codigo, const QString& chave)
{
    // a key sent before (by another unit) is this unit's send from now on
    MudarRegistroDaChave(codigo, chave, kChaveEnviada, false,
                         ", ENVIO_CONEXAO = CURRENT_CONNECTION WHERE CHAVE = :K AND ESTADO IN ('ASSINADA', 'ENVIADA')");
}

// Example: attachment 41 sent the key and attachment 57 hears that SEFAZ does not know it. While
// 41 is still connected no row matches and the answer is false; once 41 has left MON$ATTACHMENTS,
// 57 may put the record back to signed.
bool EnvioNFeNaoConsta(int codigo, const QString& chave)
{
    // the attachments this one may see are the program's own (one login for every terminal)
    return MudarRegistroDaChave(codigo, chave, kChaveAssinada, true,
                                " WHERE CHAVE = :K AND ESTADO = 'ENVIADA' AND (ENVIO_CONEXAO IS NULL OR ENVIO_CONEXAO = "
                                "CURRENT_CONNECTION OR NOT EXISTS (SELECT 1 FROM MON$ATTACHMENTS A WHERE "
                                "A.MON$ATTACHMENT_ID = NFE_CHAVES.ENVIO_CONEXAO))");
}

int PendenteNFeComProximoNumero(int codigo, const QString& chave, const QString& chaveNaSefaz)
{
    int novo = 0;
    TransicaoDocumento(codigo, [&](const TEstadoDocumento& e, TCrvConexao& c) {
        // Everything is judged again on the locked row, because the answer or a cancellation may
        // have come in meanwhile. A key reported by SEFAZ must also carry this note's number in
        // digits 25 to 33, or it would be kept pending for the wrong number.
        if (!e.Existe || e.Chave != chave || e.Status == u"SIM" || !SefazPodeTerNFe(e) ||
            StatusAutorizado(e.Situacao.toInt()) || StatusDenegado(e.Situacao.toInt()) ||
            (!chaveNaSefaz.isEmpty() && SomenteDigitos(chaveNaSefaz).mid(25, 9).toInt() != e.Numero))
            RecusarNFe(QStringLiteral("A NF-e da venda %1 não está mais com a chave %2 sem resposta.").arg(codigo).arg(chave));
        // The row has room for one pending key; a second would overwrite the first and its fate
        // could no longer be asked.
        if (Chave44(e.ChavePendente))
            RecusarNFe(QStringLiteral("A NF-e %1 já tem a chave %2 pendente na SEFAZ: consulte-a antes de emitir outra.")
                        .arg(e.Numero)
                        .arg(e.ChavePendente));
        // Reserved only after the refusals above, so a refused call takes no number from the
        // sequence.
        novo = ReservarNumeroDocumento(c, 55);
        // Say note 120 holds key K and the next number is 121: K and its file become pending, the
        // row takes 121 and its key is emptied, so AssinarNFe can give it a new one. When SEFAZ
        // named another key, that one is kept instead and the file is left empty, because the
        // row's file belongs to its own key.
        c.ExecSQL(P("UPDATE VENDAS SET NFCE_CHAVE_PENDENTE = :K, NFCE_ARQUIVO_PENDENTE = :A, NUMERO_NOTAFISCAL = :N, "
                    "NFE_CHAVEACESSO = NULL, NFE_ARQUIVO = NULL WHERE CODIGO = :C"),
                  {{P("K"), chaveNaSefaz.isEmpty() ? e.Chave : chaveNaSefaz},
                   {P("A"), chaveNaSefaz.isEmpty() ? e.Arquivo : QString()},
                   {P("N"), novo},
                   {P("C"), codigo}});
    }, TIsolamento::Confirmado);
    return novo;
}

void PendenteNFeResolvida(int codigo, bool cancelada, int cStat, const QString& protocolo, const QByteArray& xml)
{
    TransicaoDocumento(codigo, [&](const TEstadoDocumento& e, TCrvConexao& c) {
        ExigirNota(e);
        // Also stops a second call for the same key, once the pending columns have been cleared.
        if (!Chave44(e.ChavePendente))
            RecusarNFe(QStringLiteral("A NF-e da venda %1 não tem chave pendente na SEFAZ.").arg(codigo));
        // (joins this unit) the number's row: the cancelled key, or the voiding
        PendenteResolvida(codigo, cancelada ? TResolucaoPendente::CanceladaPorSubstituicao : TResolucaoPendente::Inutilizada,
                          protocolo, xml);
        // For a voided number nothing more is needed; the rest concerns only rows that carry the
        // cancelled key.
        if (!cancelada)
            return;
        // an NF-e is cancelled by its own event, and shows as the manager's cancelled notes do; the
        // rows holding the key are locked (and so the owner's to write) first
        auto linhas = std::make_unique<TCrvQuery>(&c);
        // The note itself is left out: it lives on under its next number and must not be shown as
        // cancelled. `e` was read before the pending columns were cleared, so it still has the key
        // to search for.
        linhas->SetSQL(P("SELECT CODIGO FROM VENDAS WHERE EMPRESA = :EMPRESA AND NFE_CHAVEACESSO = :CHAVE AND CODIGO <> :CODIGO"));
        linhas->ParamByName(P("EMPRESA")).SetAsInteger(e.Empresa);
        linhas->ParamByName(P("CHAVE")).SetAsString(e.ChavePendente);
        linhas->ParamByName(P("CODIGO")).SetAsInteger(codigo);
        linhas->Open();
        // The UPDATE below has the same condition as this query, so the rows it will touch are the
        // ones locked here; change one and the other must follow.
        for (linhas->First(); !linhas->Eof(); linhas->Next())
            TravarDocumento(c, linhas->Fields(0).AsInteger());
        // OPERACAO is not set here; the situation '3' is what makes CanceladaNFe recognise these
        // rows.
        c.ExecSQL(P("UPDATE VENDAS SET NFE_SITUACAOCODIGO = '3', NFE_SITUACAOSEFAZ = 'Cancelada na SEFAZ', "
                    "CANCELAMENTO_CODIGORETORNO = :CSTAT, CANCELAMENTO_PROTOCOLO = :PROTOCOLO, CANCELAMENTO_DATA = :AGORA, "
                    "CANCELAMENTO_USUARIO = :USUARIO WHERE EMPRESA = :EMPRESA AND NFE_CHAVEACESSO = :CHAVE AND CODIGO <> :CODIGO"),
                  {{P("CSTAT"), cStat},
                   {P("PROTOCOLO"), protocolo},
                   {P("AGORA"), QDateTime::currentDateTime()},
                   {P("USUARIO"), Usuario->Nome()},
                   {P("EMPRESA"), e.Empresa},
                   {P("CHAVE"), e.ChavePendente},
                   {P("CODIGO"), codigo}});
    });
}

void RegistrarRetornoNFe(int codigo, const TRetornoNFe& r, const std::function<void(TCrvConexao&, bool primeira)>& junto)
{
    TransicaoDocumento(codigo, [&](const TEstadoDocumento& e, TCrvConexao& c) {
        ExigirNota(e);
        if (CanceladaNFe(e) || InutilizadaNFe(e))
            RecusarNFe(QStringLiteral("A NF-e %1 foi cancelada ou inutilizada enquanto era transmitida.").arg(e.Numero));
        // A row without a full key accepts the answer and takes the key from it; one with another
        // key must not be overwritten by an answer about a different document.
        if (Chave44(e.Chave) && e.Chave != r.Chave)
            RecusarNFe(QStringLiteral("A NF-e %1 tem a chave %2, não a chave %3 respondida.").arg(e.Numero).arg(e.Chave, r.Chave));
        // A contingency result arriving after the authorisation would replace SEFAZ's status with
        // '7' and hide that the note is authorised.
        if (StatusAutorizado(e.Situacao.toInt()) && r.Codigo == u"7")
            RecusarNFe(QStringLiteral("A NF-e %1 já foi autorizada: ela não volta à contingência.").arg(e.Numero));
        // Taken from the state before the UPDATE, which sets STATUS itself. An open note with
        // Fechar gives true; the same answer recorded again finds 'SIM' and gives false, so
        // `junto` can tell that the postings were made.
        const bool primeira = r.Fechar && e.Status != u"SIM";
        // STATUS can only move to 'SIM' here: with Fechar false it keeps its value, so a later
        // answer never reopens a closed note. The one protocol goes to both the receipt and the
        // authorisation columns.
        c.ExecSQL(P("UPDATE VENDAS SET NFE_ARQUIVO = :ARQUIVO, NFE_CHAVEACESSO = :CHAVE, NFE_VALIDADO = 'SIM', "
                    "NFE_ASSINADO = 'SIM', NFE_RECIBO = :PROTOCOLO, NFE_SITUACAOSEFAZ = :MOTIVO, "
                    "NFE_SITUACAOCODIGO = :CODIGO, NFE_CERTIFICADO = :CERTIFICADO, NFE_PROTOCOLOUSO = :PROTOCOLO, "
                    "NFE_TRANSMITIDO = :TRANSMITIDO, STATUS = CASE WHEN :FECHAR = 1 THEN 'SIM' ELSE STATUS END "
                    "WHERE CODIGO = :VENDA"),
                  {{P("ARQUIVO"), r.Arquivo},
                   {P("CHAVE"), r.Chave},
                   {P("PROTOCOLO"), r.Protocolo},
                   {P("MOTIVO"), TextoSefaz(r.Motivo)},
                   {P("CODIGO"), r.Codigo},
                   {P("CERTIFICADO"), r.Certificado},
                   {P("TRANSMITIDO"), r.Transmitida ? P("SIM") : P("NAO")},
                   {P("FECHAR"), r.Fechar ? 1 : 0},
                   {P("VENDA"), codigo}});
        AlinharComAChave(c, e, r.Chave);
        // a denied note posts nothing: the instalments the form wrote before the send are no debt
        if (StatusDenegado(r.Codigo.toInt()))
            c.ExecSQL(P("DELETE FROM FIN_CTARECEBER WHERE IDVENDA = :CODIGO AND COALESCE(QUITADO, 'NAO') <> 'SIM'"),
                      {{P("CODIGO"), codigo}});
        // Runs last, after the unpaid instalments of a denied note are deleted, and is called
        // whether or not this is the first closing; it is up to it to look at `primeira`.
        if (junto)
            junto(c, primeira);
    });
}

bool RegistrarCancelamentoNFe(int codigo, int cStat, const QString& protocolo, const QString& motivo,
                              const std::function<void(TCrvConexao&)>& reverter, const QByteArray& xml)
{
    bool registrada = false;
    TransicaoDocumento(codigo, [&](const TEstadoDocumento& e, TCrvConexao& c) {
        ExigirNota(e);
        registrada = false;
        // Tested before the status, so a repeated call on a cancelled note returns false instead
        // of refusing. The event's XML is still handed over, as the terminal that recorded the
        // cancellation may not have had it.
        if (CanceladaNFe(e)) {
            GuardarCancelamentoNaChave(c, e.Chave, xml);
            return;
        }
        // Without this, a rejected request would mark the note cancelled and reverse its stock and
        // cash while it is still valid at SEFAZ.
        if (!StatusCancelado(cStat))
            RecusarNFe(QStringLiteral("A SEFAZ não registrou o cancelamento da NF-e %1 (%2).").arg(e.Numero).arg(cStat));
        c.ExecSQL(P("UPDATE VENDAS SET OPERACAO = 'CANCELADA', CANCELAMENTO_DATA = :AGORA, "
                    "CANCELAMENTO_USUARIO = :USUARIO, CANCELAMENTO_CODIGORETORNO = :CSTAT, "
                    "CANCELAMENTO_PROTOCOLO = :PROTOCOLO, CANCELAMENTO_SITUACAO = :MOTIVO, "
                    "NFE_SITUACAOSEFAZ = 'Cancelada na SEFAZ', NFE_SITUACAOCODIGO = '3', "
                    "NFE_NFECANCELADA = 'SIM' WHERE CODIGO = :CODIGO"),
                  {{P("AGORA"), QDateTime::currentDateTime()},
                   {P("USUARIO"), Usuario->Nome()},
                   {P("CSTAT"), cStat},
                   {P("PROTOCOLO"), protocolo},
                   {P("MOTIVO"), TextoSefaz(motivo).left(200)},
                   {P("CODIGO"), codigo}});
        // The check above returned for a note already cancelled, so this point is reached only by
        // the call that turns the row; the reversal shares its unit and is not done without it.
        if (reverter)
            reverter(c);
        GuardarCancelamentoNaChave(c, e.Chave, xml);
        // Set last, so true means that the row, the reversal and the key's record were all gone
        // through.
        registrada = true;
    });
    return registrada;
}

void RegistrarCartaCorrecaoNFe(int codigo, int sequencia, const QString& marca, const std::function<void(TCrvConexao&)>& junto)
{
    TransicaoDocumento(codigo, [&](const TEstadoDocumento& e, TCrvConexao& c) {
        ExigirNota(e);
        if (CanceladaNFe(e) || InutilizadaNFe(e))
            RecusarNFe(QStringLiteral("A NF-e %1 foi cancelada ou inutilizada.").arg(e.Numero));
        // the sequence never goes back: a letter another terminal registered meanwhile keeps its own
        c.ExecSQL(P("UPDATE VENDAS SET NFE_CCE_SEQUENCIA = MAXVALUE(COALESCE(NFE_CCE_SEQUENCIA, 0), :SEQ), "
                    "NFE_SITUACAOSEFAZ = LEFT(COALESCE(NFE_SITUACAOSEFAZ, '') || :MARCA, 1000) WHERE CODIGO = :CODIGO"),
                  {{P("SEQ"), sequencia}, {P("MARCA"), marca}, {P("CODIGO"), codigo}});
        if (junto)
            junto(c);
    });
}

void VerificarInutilizacaoNFe(int empresa, const QString& serie, int inicial, int final)
{
    // An inverted range holds no numbers and passes without a query.
    if (final < inicial)
        return;
    TQueryPtr q = CriarQuery();
    // Rows with a blank model or series are taken as belonging to this range, because notes may be
    // stored without them; leaving them out could let the number of a live note be voided.
    q->SetSQL(QStringLiteral("SELECT %1 FROM VENDAS WHERE EMPRESA = :EMPRESA AND TIPO_NF = 'NFE' AND "
                             "COALESCE(TRIM(MODELO), '') IN ('', '55') AND COALESCE(TRIM(SERIE), '') IN ('', :SERIE) AND "
                             "NUMERO_NOTAFISCAL BETWEEN :I AND :F ORDER BY NUMERO_NOTAFISCAL")
                  .arg(ColunasEstadoDocumento()));
    q->ParamByName(P("EMPRESA")).SetAsInteger(empresa);
    q->ParamByName(P("SERIE")).SetAsString(serie);
    q->ParamByName(P("I")).SetAsInteger(inicial);
    q->ParamByName(P("F")).SetAsInteger(final);
    q->Open();
    for (q->First(); !q->Eof(); q->Next()) {
        // The rows are read without locking, so this answer may be outdated by the time SEFAZ
        // replies; RegistrarInutilizacaoNFe decides again under lock. The first obstacle, in
        // number order, refuses the whole range.
        const QString impede = ImpedeInutilizarNFe(EstadoDaLinha(*q));
        if (!impede.isEmpty())
            RecusarNFe(impede);
    }
    // The rows above show only current numbers. A note that moved from 120 to 121 with its first
    // key pending no longer appears under 120, so that number has to be looked for among the
    // pending keys.
    RecusarPendenteNaFaixa(empresa, P("55"), serie, inicial, final);
}

void RegistrarInutilizacaoNFe(int empresa, const QString& serie, int inicial, int final, int cStat,
                              const QString& protocolo)
{
    if (final < inicial)
        return;
    TCrvConexao& c = *ConexaoPrincipal();
    const QString usuario = Usuario->Nome();
    RepetirEmConflito(c, [&] {
        // Repeated inside the unit because time has passed since the check made before asking
        // SEFAZ; it covers the pending keys too, which the loop below does not look at.
        VerificarInutilizacaoNFe(empresa, serie, inicial, final);
        // One moment for the whole range, so its rows all carry the same cancellation time.
        const QDateTime agora = QDateTime::currentDateTime();
        for (int n = inicial; n <= final; ++n) {
            TQueryPtr q = CriarQuery();
            // Uses the same matching as VerificarInutilizacaoNFe, blanks included; if the two
            // differed, a number could be checked against one row and recorded on another.
            q->SetSQL(P("SELECT CODIGO FROM VENDAS WHERE EMPRESA = :EMPRESA AND NUMERO_NOTAFISCAL = :NUMERO AND "
                        "TIPO_NF = 'NFE' AND COALESCE(TRIM(MODELO), '') IN ('', '55') AND "
                        "COALESCE(TRIM(SERIE), '') IN ('', :SERIE)"));
            q->ParamByName(P("EMPRESA")).SetAsInteger(empresa);
            q->ParamByName(P("NUMERO")).SetAsInteger(n);
            q->ParamByName(P("SERIE")).SetAsString(serie);
            q->Open();
            if (!q->IsEmpty()) {
                // a note SEFAZ refused takes the voided state; its open instalments are no debt
                for (q->First(); !q->Eof(); q->Next()) {
                    const TEstadoDocumento d = TravarDocumento(c, q->Fields(0).AsInteger());
                    // A row voided earlier keeps its first date and protocol.
                    if (InutilizadaNFe(d))
                        continue;
                    // decided again on the locked row: another terminal may have sent it since
                    const QString impede = ImpedeInutilizarNFe(d);
                    if (!impede.isEmpty())
                        RecusarNFe(impede);
                    // Operation 'I' and situation '5' are the two marks InutilizadaNFe looks for,
                    // so from here on the note can be neither signed nor edited.
                    c.ExecSQL(P("UPDATE VENDAS SET OPERACAO = 'I', CANCELAMENTO_DATA = :AGORA, CANCELAMENTO_USUARIO = :USUARIO, "
                                "CANCELAMENTO_CODIGORETORNO = :CSTAT, CANCELAMENTO_PROTOCOLO = :PROTOCOLO, "
                                "NFE_SITUACAOSEFAZ = 'Inutilizada na SEFAZ', NFE_SITUACAOCODIGO = '5' WHERE CODIGO = :CODIGO"),
                              {{P("AGORA"), agora},
                               {P("USUARIO"), usuario},
                               {P("CSTAT"), cStat},
                               {P("PROTOCOLO"), protocolo},
                               {P("CODIGO"), d.Codigo}});
                    // Only instalments not paid are removed; a null QUITADO counts as unpaid, and
                    // those marked 'SIM' stay.
                    c.ExecSQL(P("DELETE FROM FIN_CTARECEBER WHERE IDVENDA = :CODIGO AND COALESCE(QUITADO, 'NAO') <> 'SIM'"),
                              {{P("CODIGO"), d.Codigo}});
                }
                // One row or more already stands for this number, so no substitute row is added.
                continue;
            }
            // A number no note ever used gets a row of its own with zero total and no customer, so
            // the sequence shows no gap and a second run finds it voided instead of inserting
            // another.
            c.ExecSQL(P("INSERT INTO VENDAS (EMPRESA, TIPO_NF, MODELO, SERIE, NUMERO_NOTAFISCAL, NFE_CHAVEACESSO, EMISSAO, "
                        "DATA_ENTRADASAIDA, ID_CLIENTE, ID_USUARIO, ID_CAIXA, ID_VENDEDOR, TOTAL_NF, OPERACAO, "
                        "CANCELAMENTO_DATA, CANCELAMENTO_USUARIO, CANCELAMENTO_CODIGORETORNO, CANCELAMENTO_PROTOCOLO, "
                        "NFE_SITUACAOSEFAZ, NFE_SITUACAOCODIGO) VALUES (:EMPRESA, 'NFE', '55', :SERIE, :NUMERO, "
                        "'CHAVE NÃO GERADA', :HOJE, :HOJE, 0, 0, 0, 0, 0, 'I', :AGORA, :USUARIO, :CSTAT, :PROTOCOLO, "
                        "'Inutilizada na SEFAZ', '5')"),
                      {{P("EMPRESA"), empresa},
                       {P("SERIE"), serie},
                       {P("NUMERO"), n},
                       {P("HOJE"), agora.date()},
                       {P("AGORA"), agora},
                       {P("USUARIO"), usuario},
                       {P("CSTAT"), cStat},
                       {P("PROTOCOLO"), protocolo}});
        }
    });
}
