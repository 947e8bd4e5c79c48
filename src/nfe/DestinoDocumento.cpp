/*
 * Moves a sale's NF-e or NFC-e through numbering, signing, SEFAZ's answer, conclusion,
 * cancellation and voiding, and refuses steps its state forbids. A transition runs as a repeatable
 * unit on the main connection: it locks the VENDAS row, tests the snapshot with the predicates,
 * writes, and rereads the row to bring the key's record in NFE_CHAVES into step. Keys left without
 * an answer and voidings asked for are kept in their own tables until a later exchange settles
 * them. Callbacks join the same unit, so they may run more than once and should write through the
 * connection they receive.
 */
#include "DestinoDocumento.h"

#include <QFile>
#include <optional>

#include "App.SQL.h"
#include "CaravoRoot.h"
#include "Classe.Parametros.h"
#include "Classe.Sistema.h"
#include "CrvQuery.h"
#include "CrvUtil.h"
#include "DocumentosGuardados.h"
#include "NFeDevolucao.h"
#include "RepetirEmConflito.h"
#include "TrechoTexto.h"
#include "pcnNFe.h"
#include "pcnNFeR.h"
#include "webservices/ResultadoSefaz.h"
#include "TextosNFe.h"

namespace {

// Stands in the key column of a row that holds a voided or listed number. It is not a 44-digit
// key, so the Chave44 tests skip it and no key record is written for it.
const QString kChaveNaoGerada = QStringLiteral("CHAVE NÃO GERADA");

// Declared ahead because GravarNumeroInutil uses both before their definitions.
void SincronizarChaves(TCrvConexao& c, const TEstadoDocumento& antes, const TEstadoDocumento& depois);
TEstadoDocumento TravarLinha(TCrvConexao& c, int codigo);

// Names the row being locked as the owner's (VENDAS_DOCUMENTO_DO_DONO lets the transaction change
// only the rows it named); evaluated for each row the locking SELECT returns.
const char* kMarcaDaLinha = "RDB$SET_CONTEXT('USER_TRANSACTION', 'CARAVO_DONO_' || CODIGO, '1') AS DONO_DA_LINHA";

// Ler reads these columns by name, so a query whose row goes to Ler must select the whole list. A
// field added to Ler needs its column here.
const char* kColunas = "CODIGO, EMPRESA, MODELO, SERIE, NUMERO_NOTAFISCAL, STATUS, OPERACAO, NFE_CHAVEACESSO, NFE_ARQUIVO, "
                       "NFE_ASSINADO, NFE_TRANSMITIDO, NFE_SITUACAOCODIGO, NFE_PROTOCOLOUSO, NFCE_CHAVE_PENDENTE, "
                       "NFCE_ARQUIVO_PENDENTE, NFE_SITUACAOSEFAZ";

// Turns the current row into a snapshot the predicates can test without the database. An empty
// query gives a state with the code and Existe false, so callers must check that before trusting
// the other fields. Texts are trimmed so that padding does not defeat the comparisons with
// literals such as "SIM" or "55".
TEstadoDocumento Ler(TCrvQuery& q, int codigo)
{
    TEstadoDocumento d;
    d.Codigo = codigo;
    if (q.IsEmpty())
        return d;
    auto s = [&q](const char* c) { return q.FieldByName(P(c)).AsString().trimmed(); };
    d.Existe = true;
    d.Empresa = q.FieldByName(P("EMPRESA")).AsInteger();
    d.Modelo = s("MODELO");
    d.Serie = s("SERIE");
    d.Numero = q.FieldByName(P("NUMERO_NOTAFISCAL")).AsInteger();
    d.Status = s("STATUS");
    d.Operacao = s("OPERACAO");
    d.Chave = s("NFE_CHAVEACESSO");
    d.Arquivo = s("NFE_ARQUIVO");
    d.Assinado = s("NFE_ASSINADO");
    d.Transmitido = s("NFE_TRANSMITIDO");
    d.Situacao = s("NFE_SITUACAOCODIGO");
    d.Protocolo = s("NFE_PROTOCOLOUSO");
    d.Motivo = s("NFE_SITUACAOSEFAZ");
    d.ChavePendente = s("NFCE_CHAVE_PENDENTE");
    d.ArquivoPendente = s("NFCE_ARQUIVO_PENDENTE");
    return d;
}

// NFE_SITUACAOCODIGO mixes SEFAZ's numeric statuses with the program's own letters. "100" gives
// 100 and "3" gives 3, while "I", "G", "A" and an empty text give -1, which the numeric tests are
// handed as no status.
int CodigoSituacao(const TEstadoDocumento& d)
{
    bool ok = false;
    const int n = d.Situacao.toInt(&ok);
    return ok ? n : -1;
}

QString Documento(const TEstadoDocumento& d)
{
    return d.Modelo == u"55" ? QStringLiteral("NF-e") : QStringLiteral("NFC-e");
}

// Throws out of the running unit, so the writes that follow a refused check are not reached. Being
// noreturn, it lets callers go on without an else branch.
[[noreturn]] void Recusar(const QString& mensagem) { throw EDestinoRecusado(mensagem); }

void ExigirExistente(const TEstadoDocumento& d)
{
    if (!d.Existe)
        Recusar(QStringLiteral("A venda %1 não existe mais (excluída em outro terminal).").arg(d.Codigo));
}

// What forbids any further fiscal step on the row's own document, or an empty text.
QString Encerrada(const TEstadoDocumento& d)
{
    // A denied document is not covered here; transitions that must stop on a denial test it
    // themselves. Cancellation is looked at first, so a cancelled row is reported as such whatever
    // else it carries.
    if (Cancelada(d))
        return QStringLiteral("A %1 %2 já foi cancelada.").arg(Documento(d)).arg(d.Numero);
    if (Inutilizada(d) || ListadaParaInutilizar(d))
        return QStringLiteral("A numeração %1 da %2 foi inutilizada.").arg(d.Numero).arg(Documento(d));
    return {};
}

int ModeloDe(const QString& modelo) { return modelo.trimmed().toInt(); }

// The result is put into SQL as a column name, so it must stay one of these two fixed texts. Any
// model other than 55 falls to the NFC-e sequence; callers pass 55 or 65.
QString ColunaSequencia(int modelo) { return modelo == 55 ? P("NFE_SEQUENCIA") : P("NFCE_SEQUENCIA"); }

// The number goes back to the sequence only while it is the last one taken.
bool DevolverNumero(TCrvConexao& c, int empresa, int modelo, int numero)
{
    // Test and decrement are one statement, so no other terminal can take a number between them.
    // With the sequence at 120, giving back 120 leaves 119 and the number can be taken again. If
    // 121 is already out, the WHERE matches nothing and false tells the caller to list 120 for
    // voiding instead.
    auto q = std::make_unique<TCrvQuery>(&c);
    q->SetSQL(QStringLiteral("UPDATE CONFIG_EMPRESAS SET %1 = %1 - 1 WHERE EMPRESA = :E AND %1 = :N RETURNING %1")
                  .arg(ColunaSequencia(modelo)));
    q->ParamByName(P("E")).SetAsInteger(empresa);
    q->ParamByName(P("N")).SetAsInteger(numero);
    q->Open();
    return !q->IsEmpty();
}

QString TipoNF(const QString& modelo) { return modelo == u"55" ? P("NFE") : P("NFCE"); }

// The rows holding `numero` of a model and series, locked.
TQueryPtr RowsDoNumero(TCrvConexao& c, int empresa, const QString& modelo, const QString& serie, int numero)
{
    MarcarTransacaoDoDono(c);
    TQueryPtr q = std::make_unique<TCrvQuery>(&c);
    // A row with a blank series matches whatever series is asked for, so older or unfinished rows
    // holding the number are not missed. The order by code makes two terminals lock the same rows
    // in the same sequence.
    q->SetSQL(QStringLiteral("SELECT %1, %2 FROM VENDAS WHERE EMPRESA=:E AND NUMERO_NOTAFISCAL=:N AND TRIM(MODELO)=:M AND "
                             "COALESCE(TRIM(SERIE), '') IN ('', :S) ORDER BY CODIGO WITH LOCK")
                  .arg(P(kColunas), P(kMarcaDaLinha)));
    q->ParamByName(P("E")).SetAsInteger(empresa);
    q->ParamByName(P("N")).SetAsInteger(numero);
    q->ParamByName(P("M")).SetAsString(modelo);
    q->ParamByName(P("S")).SetAsString(serie);
    q->Open();
    return q;
}

// What forbids voiding the number held by `d`, or an empty text.
QString ImpedeInutilizar(const TEstadoDocumento& d)
{
    // A number already voided or listed raises no objection, which makes repeating a voiding
    // harmless. GravarNumeroInutil decides what to do with such rows.
    if (Inutilizada(d) || ListadaParaInutilizar(d))
        return {};
    if (SefazPodeTer(d) || EmitidaOffline(d) || NumeroEmitido(d))
        return QStringLiteral("A numeração %1 pertence a uma %2 emitida (venda %3) e não pode ser inutilizada.")
            .arg(d.Numero)
            .arg(Documento(d))
            .arg(d.Codigo);
    if (d.Status == u"ABERTO")
        return QStringLiteral("A numeração %1 pertence à venda %2, ainda aberta, e não pode ser inutilizada.")
            .arg(d.Numero)
            .arg(d.Codigo);
    return {};
}

// Marks the rows that hold the number as voided or, with inutilizado false, as waiting to be
// voided. When no row holds it, one is inserted, so the number's fate stays visible among the
// sales. The caller supplies the unit; running it again for the same number adds no second row.
void GravarNumeroInutil(TCrvConexao& c, int empresa, const QString& modelo, const QString& serie, int numero, bool inutilizado)
{
    // These codes are the ones Inutilizada and ListadaParaInutilizar recognise: "5" for model 55
    // and "I" otherwise when voided, "G" when listed. Changing one side without the other would
    // make the row look like an ordinary sale again.
    const QString codigo = inutilizado ? (modelo == u"55" ? P("5") : P("I")) : P("G");
    const QString texto = inutilizado ? QStringLiteral("Inutilizada na SEFAZ") : QStringLiteral("NUMERAÇÃO A INUTILIZAR");
    TQueryPtr q = RowsDoNumero(c, empresa, modelo, serie, numero);
    bool marcado = false;
    for (q->First(); !q->Eof(); q->Next()) {
        const TEstadoDocumento d = Ler(*q, q->FieldByName(P("CODIGO")).AsInteger());
        const QString impede = ImpedeInutilizar(d);
        if (!impede.isEmpty())
            Recusar(impede);
        // A voided row is not taken back to listed, and a listed row is not listed twice. A listed
        // row does go on to the UPDATE when the voiding is confirmed, which turns "G" into "5" or
        // "I".
        if (Inutilizada(d) || (ListadaParaInutilizar(d) && !inutilizado)) {
            marcado = true;
            continue;
        }
        c.ExecSQL(P("UPDATE VENDAS SET NFE_SITUACAOCODIGO=:X, NFE_CHAVEACESSO=:K, NFE_SITUACAOSEFAZ=:T, NFE_ASSINADO='NAO' "
                    "WHERE CODIGO=:C"),
                  {{P("X"), codigo}, {P("K"), kChaveNaoGerada}, {P("T"), texto}, {P("C"), d.Codigo}});
        // The row no longer has its former key, so comparing the snapshot with a fresh read lets
        // the key's record be closed as voided.
        SincronizarChaves(c, d, TravarLinha(c, d.Codigo));
        marcado = true;
    }
    if (marcado)
        return;
    // Reached when the number belongs to no row, as after a sale was deleted. The people and cash
    // register are 0 and so is the total, because the row stands for a number and not for a sale.
    c.ExecSQL(P("INSERT INTO VENDAS (NUMERO_NOTAFISCAL, NFE_CHAVEACESSO, MODELO, SERIE, EMISSAO, DATA_ENTRADASAIDA, EMPRESA, "
                "ID_CLIENTE, ID_USUARIO, ID_CAIXA, ID_VENDEDOR, TOTAL_NF, NFE_SITUACAOCODIGO, NFE_SITUACAOSEFAZ, TIPO_NF) "
                "VALUES (:N, :K, :M, :S, CURRENT_DATE, CURRENT_DATE, :E, 0, 0, 0, 0, 0, :X, :T, :TIPO)"),
              {{P("N"), numero},
               {P("K"), kChaveNaoGerada},
               {P("M"), modelo},
               {P("S"), serie},
               {P("E"), empresa},
               {P("X"), codigo},
               {P("T"), texto},
               {P("TIPO"), TipoNF(modelo)}});
}

QString Motivo(const QString& texto) { return TextoSefaz(texto); }

// The totals (products, note) a document's file states; none when it cannot be read.
std::optional<std::pair<Currency, Currency>> TotaisDoArquivo(const QString& arquivo)
{
    // A missing path, an unreadable file and a parsing exception all give no totals. ResolverChave
    // then records zeros, so a lost file does not hold up the settling of the key.
    if (arquivo.trimmed().isEmpty())
        return std::nullopt;
    try {
        TNFe nfe;
        TNFeR leitor(&nfe);
        if (!leitor.Leitor.CarregarArquivo(CaminhoCaravo(arquivo.trimmed())) || !leitor.LerXml())
            return std::nullopt;
        return std::pair{nfe.Total.ICMSTot.vProd, nfe.Total.ICMSTot.vNF};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// A protocol or code SEFAZ gave, cut to its column (the document's file keeps it whole).
QString Codigo30(const QString& texto) { return texto.trimmed().left(30); }

} // namespace

// These texts are stored in NFE_CHAVES.ESTADO and also written as literals in several SQL
// statements below, so a change must reach both. GravarChave casts the state to VARCHAR(12), which
// "DESCONHECIDA" fills exactly; a longer state would not fit.
const QString kChaveAssinada = QStringLiteral("ASSINADA");
const QString kChaveEnviada = QStringLiteral("ENVIADA");
const QString kChaveAutorizada = QStringLiteral("AUTORIZADA");
const QString kChaveDenegada = QStringLiteral("DENEGADA");
const QString kChaveRejeitada = QStringLiteral("REJEITADA");
const QString kChaveCancelada = QStringLiteral("CANCELADA");
const QString kChaveInutilizada = QStringLiteral("INUTILIZADA");
const QString kChaveDesconhecida = QStringLiteral("DESCONHECIDA");
const QString kPedidoCancelar = QStringLiteral("CANCELAR");

namespace {

// What the row says of its own key.
QString EstadoDaChaveDaLinha(const TEstadoDocumento& d)
{
    // The first match wins, from final states down to passing ones. A signed row with status 100
    // gives AUTORIZADA and not ASSINADA, and a row with a key but neither a signature nor an
    // offline mark falls through to REJEITADA. A number merely listed for voiding already counts
    // its key as voided.
    if (Cancelada(d))
        return kChaveCancelada;
    if (Inutilizada(d) || ListadaParaInutilizar(d))
        return kChaveInutilizada;
    if (Autorizada(d))
        return kChaveAutorizada;
    if (Denegada(d))
        return kChaveDenegada;
    if (StatusRecebido(CodigoSituacao(d)))
        return kChaveEnviada;
    if (d.Assinado == u"SIM" || d.Transmitido == u"OFFLINE")
        return kChaveAssinada;
    return kChaveRejeitada;
}

// The document of `chave` as its file holds it now, for the key's record: empty when the file
// cannot be read or holds another document (nothing is kept rather than a wrong one).
QByteArray ConteudoDoDocumento(const QString& arquivo, const QString& chave)
{
    if (arquivo.trimmed().isEmpty())
        return {};
    QFile f(CaminhoCaravo(arquivo.trimmed()));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray xml = f.readAll();
    // The layout's Id attribute is "NFe" followed by the key, so a byte search identifies the
    // document without parsing it.
    return xml.contains(QByteArray("NFe") + chave.toLatin1()) ? xml : QByteArray();
}

QVariantHash ComXml(QVariantHash p, const QByteArray& xml)
{
    // A null variant stores NULL. The parameter is added apart from the others because the UPDATE
    // in GravarChave has a placeholder for it only when there is content.
    p.insert(P("X"), xml.isEmpty() ? QVariant() : QVariant(xml));
    return p;
}

// Writes the key's record: its state and, when SEFAZ answered about it now, the moment. With
// `documento` the file's content as it stands goes into the record too (the document itself, for
// every terminal).
void GravarChave(TCrvConexao& c, const QString& chave, int empresa, int venda, const QString& estado,
                 const QString& protocolo, const QString& arquivo, bool respondeu, bool tentada = false,
                 bool documento = false)
{
    // Rows may hold an empty key or the placeholder text, and those are passed over without error.
    if (!Chave44(chave))
        return;
    MarcarChaveDoDono(c, chave);
    const QByteArray xml = documento ? ConteudoDoDocumento(arquivo, chave) : QByteArray();
    // Model, series and number are cut from the key itself, so the record cannot disagree with it.
    // Counting from 0, the model is at 20, the series at 22 and the number at 25: "65", "001" and
    // "000000123" in those places give model 65, series 1 and number 123. A sale of 0 is bound as
    // NULL, which leaves a recorded sale in place.
    const QVariantHash p{{P("K"), chave},
                         {P("E"), empresa},
                         {P("M"), chave.mid(20, 2)},
                         {P("S"), chave.mid(22, 3).toInt()},
                         {P("N"), chave.mid(25, 9).toInt()},
                         {P("V"), venda > 0 ? QVariant(venda) : QVariant()},
                         {P("EST"), estado},
                         {P("P"), Codigo30(protocolo)},
                         {P("A"), arquivo.trimmed().isEmpty() ? QVariant() : QVariant(arquivo.trimmed())},
                         {P("R"), respondeu ? 1 : 0},
                         {P("T"), tentada ? 1 : 0}};
    // An empty protocol, file or sale keeps the recorded value, so a caller can pass just what it
    // knows. The two times move only when their flags are 1. A cancelled or voided key drops its
    // open request, since nothing is left to ask. XML is named only when there is content, so a
    // file that cannot be read does not erase the stored document. The casts give Firebird a type
    // for parameters used inside expressions.
    const int n = c.ExecSQL(P("UPDATE NFE_CHAVES SET ESTADO=:EST, ID_VENDA=COALESCE(CAST(:V AS INTEGER), ID_VENDA), "
                              "PROTOCOLO=COALESCE(NULLIF(CAST(:P AS VARCHAR(30)), ''), PROTOCOLO), "
                              "ARQUIVO=COALESCE(CAST(:A AS VARCHAR(1000)), ARQUIVO), "
                              "RESPOSTA=CASE WHEN :R = 1 THEN CURRENT_TIMESTAMP ELSE RESPOSTA END, "
                              "TENTATIVA=CASE WHEN :T = 1 THEN CURRENT_TIMESTAMP ELSE TENTATIVA END, "
                              "PEDIDO=CASE WHEN CAST(:EST AS VARCHAR(12)) IN ('CANCELADA', 'INUTILIZADA') THEN NULL ELSE PEDIDO END") +
                                (xml.isEmpty() ? QString() : P(", XML=:X")) + P(" WHERE CHAVE=:K"),
                            xml.isEmpty() ? p : ComXml(p, xml));
    if (n > 0)
        return;
    // No row was updated, so this is the key's first record. Unlike the UPDATE, this statement
    // names :X in any case and stores NULL when there is no content.
    c.ExecSQL(P("INSERT INTO NFE_CHAVES (CHAVE, EMPRESA, MODELO, SERIE, NUMERO, ID_VENDA, ESTADO, PROTOCOLO, ARQUIVO, "
                "RESPOSTA, TENTATIVA, XML) VALUES (:K, :E, :M, :S, :N, :V, :EST, NULLIF(CAST(:P AS VARCHAR(30)), ''), :A, "
                "CASE WHEN :R = 1 THEN CURRENT_TIMESTAMP END, CASE WHEN :T = 1 THEN CURRENT_TIMESTAMP END, :X)"),
              ComXml(p, xml));
}

// The record follows the row's change, in the transition's transaction: the row's key in the state
// the row shows, a key made pending as unknown (asked about just now), a key the row let go of as
// refused or voided with its number.
void SincronizarChaves(TCrvConexao& c, const TEstadoDocumento& antes, const TEstadoDocumento& depois)
{
    if (!antes.Existe && !depois.Existe)
        return;
    // When the row is gone, the earlier snapshot still supplies the company.
    const TEstadoDocumento& d = depois.Existe ? depois : antes;
    const int empresa = d.Empresa;
    if (depois.Existe && Chave44(depois.Chave)) {
        const QString estado = EstadoDaChaveDaLinha(depois);
        // With equal snapshots this and the tests below are all false, so a transition that
        // changed nothing writes nothing.
        const bool mudou = antes.Chave != depois.Chave || EstadoDaChaveDaLinha(antes) != estado ||
                           antes.Situacao != depois.Situacao;
        const int s = CodigoSituacao(depois);
        // SEFAZ answered about the key now: it gave the row a status of its own (not 108/109, and not
        // the program's codes: offline, contingency, cancelled, voided)
        const bool respondeu = mudou && antes.Situacao != depois.Situacao && s >= 100 && !StatusIndisponivel(s);
        // the document is kept when it is signed, when another file takes its place and when
        // SEFAZ's answer was written into it; a send changes nothing in it
        const bool documento = antes.Chave != depois.Chave || antes.Arquivo != depois.Arquivo ||
                               (EstadoDaChaveDaLinha(antes) != estado && estado != kChaveEnviada);
        if (mudou || documento)
            GravarChave(c, depois.Chave, empresa, depois.Codigo, estado, depois.Protocolo, depois.Arquivo, respondeu,
                        false, documento);
    }
    // The trailing flags stamp the attempt time and store the document in the record. The stored
    // copy matters because the row soon gets another key and file, while this key still has to be
    // asked about.
    if (depois.Existe && Chave44(depois.ChavePendente) && depois.ChavePendente != antes.ChavePendente)
        GravarChave(c, depois.ChavePendente, empresa, depois.Codigo, kChaveDesconhecida, {}, depois.ArquivoPendente, false,
                    true, true);
    // When a signed key K becomes pending, K is in depois.ChavePendente and this branch leaves it
    // alone, so it stays DESCONHECIDA as written just above. When another key simply replaces K, K
    // ends here as REJEITADA, or INUTILIZADA if its number was voided. The sale is passed as 0,
    // which keeps the one on record.
    if (Chave44(antes.Chave) && antes.Chave != depois.Chave && antes.Chave != depois.ChavePendente) {
        const bool inutil = depois.Existe && (Inutilizada(depois) || ListadaParaInutilizar(depois));
        GravarChave(c, antes.Chave, empresa, 0, inutil ? kChaveInutilizada : kChaveRejeitada, {}, {}, false);
    }
}

} // namespace

// ---- predicates

bool Fiscal(const TEstadoDocumento& d) { return d.Modelo == u"65" || d.Modelo == u"55"; }

// Both halves are needed: EnvioNaoRecebido and RejeitarDocumento clear the flag but leave the key,
// and such a row may be altered and signed again.
bool Assinada(const TEstadoDocumento& d) { return d.Assinado == u"SIM" && Chave44(d.Chave); }

bool Autorizada(const TEstadoDocumento& d) { return StatusAutorizado(CodigoSituacao(d)); }

bool Denegada(const TEstadoDocumento& d) { return StatusDenegado(CodigoSituacao(d)); }

// Three marks lead here because rows are cancelled in different ways. A local cancellation sets
// OPERACAO alone, one with SEFAZ's event also writes the internal code "3", and ResolverChave
// inserts rows with status 135.
bool Cancelada(const TEstadoDocumento& d)
{
    return d.Operacao == u"CANCELADA" || d.Situacao == u"3" || StatusCancelado(CodigoSituacao(d));
}

// "5" means voided for model 55 alone, in line with the codes GravarNumeroInutil writes.
bool Inutilizada(const TEstadoDocumento& d)
{
    return d.Situacao == u"I" || (d.Modelo == u"55" && (d.Situacao == u"5" || d.Operacao == u"I"));
}

bool ListadaParaInutilizar(const TEstadoDocumento& d) { return d.Situacao == u"G"; }

// "NAO" counts as concluded too: ConcluirDocumento writes it when SEFAZ gave no authorisation and
// the issue was not offline. An empty status does not, which covers the rows inserted just to hold
// a voided number.
bool Concluida(const TEstadoDocumento& d) { return d.Existe && d.Status != u"ABERTO" && !d.Status.isEmpty(); }

bool EmitidaOffline(const TEstadoDocumento& d)
{
    // Voiding leaves NFE_TRANSMITIDO as it was, so an OFFLINE mark may remain on a voided row.
    // This test keeps that mark from counting.
    if (Inutilizada(d) || ListadaParaInutilizar(d))
        return false;
    if (d.Transmitido == u"OFFLINE" || (d.Modelo == u"55" && d.Situacao == u"7"))
        return true;
    // the key's form of issue: 1 normal, anything else offline or contingency
    return Assinada(d) && d.Chave.mid(34, 1) != u"1";
}

// Tells whether SEFAZ may know the document, which is wider than having an answer. A row signed
// with issue form 1 and no status gives true, because its send may have gone out; one signed with
// form 9 gives false here and true in EmitidaOffline. Callers that must protect a number test
// both.
bool SefazPodeTer(const TEstadoDocumento& d)
{
    if (Inutilizada(d) || ListadaParaInutilizar(d))
        return false;
    const int s = CodigoSituacao(d);
    if (StatusAutorizado(s) || StatusRecebido(s) || StatusDenegado(s) || Cancelada(d))
        return true;
    // signed online: sent, or about to be, or sent without an answer
    return Assinada(d) && !EmitidaOffline(d);
}

bool TemChavePendente(const TEstadoDocumento& d) { return Chave44(d.ChavePendente); }

bool NumeroEmitido(const TEstadoDocumento& d)
{
    // A concluded fiscal sale keeps its number as issued even when its status is no longer one
    // SEFAZ would hold, so that number is not voided under it.
    return SefazPodeTer(d) || EmitidaOffline(d) || (Fiscal(d) && Concluida(d) && !Inutilizada(d) && !ListadaParaInutilizar(d));
}

// A pending key does not forbid changes: it belongs to an earlier number, and the row has moved on
// to a new one.
bool Alteravel(const TEstadoDocumento& d)
{
    return d.Existe && !Concluida(d) && !Assinada(d) && !SefazPodeTer(d) && !EmitidaOffline(d) && Encerrada(d).isEmpty();
}

// The order picks the most useful text, since several conditions can hold at once. An authorised
// sale is named before a concluded one, and the last text serves whatever is left. It assumes the
// caller has already found the row unalterable.
QString MotivoInalteravel(const TEstadoDocumento& d)
{
    if (!d.Existe)
        return QStringLiteral("A venda %1 não existe mais (excluída em outro terminal).").arg(d.Codigo);
    if (Autorizada(d))
        return QStringLiteral("Venda com %1 autorizada pela SEFAZ.\rConclua a venda com F5.").arg(Documento(d));
    if (Concluida(d))
        return QStringLiteral("A venda %1 já foi concluída.").arg(d.Codigo);
    const QString e = Encerrada(d);
    if (!e.isEmpty())
        return e;
    return QStringLiteral("Venda com %1 assinada e não resolvida.\rConclua a venda com F5.").arg(Documento(d));
}

void ExigirAlteravel(const TEstadoDocumento& d)
{
    if (!Alteravel(d))
        Recusar(MotivoInalteravel(d));
}

// Nothing is locked, so the state may have changed by the time it is used. It serves to warn
// early; the transitions repeat their checks on the locked row.
TEstadoDocumento LerEstadoDocumento(int codigo)
{
    // asked before every item typed: outside a unit, no transaction of its own
    TQueryPtr q = CriarQuery();
    q->SetTransacaoDeLeitura(true);
    q->SetSQL(QStringLiteral("SELECT %1 FROM VENDAS WHERE CODIGO=:C").arg(P(kColunas)));
    q->ParamByName(P("C")).SetAsInteger(codigo);
    q->Open();
    return Ler(*q, codigo);
}

// The first stored event stays, as a later call finds the column filled and changes nothing. The
// key's record must exist beforehand because no row is inserted here, so callers write the record
// first.
void GuardarCancelamentoNaChave(TCrvConexao& c, const QString& chave, const QByteArray& xml)
{
    if (xml.isEmpty() || !Chave44(chave.trimmed()))
        return;
    MarcarChaveDoDono(c, chave.trimmed());
    c.ExecSQL(P("UPDATE NFE_CHAVES SET XML_CANCELAMENTO=:X WHERE CHAVE=:K AND XML_CANCELAMENTO IS NULL"),
              {{P("X"), xml}, {P("K"), chave.trimmed()}});
}

// The mark is a variable of the transaction and ends with it, so each unit has to set it again
// before writing the key's record. Selecting from RDB$DATABASE, which has one row, runs the
// function once.
void MarcarChaveDoDono(TCrvConexao& conexao, const QString& chave)
{
    // names the key's record as the owner's to write in this transaction (its sale may be gone)
    auto q = std::make_unique<TCrvQuery>(&conexao);
    q->SetSQL(P("SELECT RDB$SET_CONTEXT('USER_TRANSACTION', 'CARAVO_CHAVE_' || CAST(:K AS VARCHAR(60)), '1') FROM RDB$DATABASE"));
    q->ParamByName(P("K")).SetAsString(chave.trimmed());
    q->Open();
}

void MarcarTransacaoDoDono(TCrvConexao& conexao)
{
    // the database lets this transaction write the record of keys and of voidings; a document row
    // only once its lock names it (TravarDocumento)
    conexao.ExecSQL(P("EXECUTE BLOCK AS DECLARE X INTEGER; BEGIN "
                      "X = RDB$SET_CONTEXT('USER_TRANSACTION', 'CARAVO_DONO', '1'); END"));
}

// Marks the transaction first, then locks the row and names it in the same SELECT. The snapshot is
// read under the lock, so what the predicates say of it holds until the transaction ends, apart
// from the unit's own writes. A missing row gives Existe false and no lock.
TEstadoDocumento TravarDocumento(TCrvConexao& conexao, int codigo)
{
    MarcarTransacaoDoDono(conexao);
    auto q = std::make_unique<TCrvQuery>(&conexao);
    q->SetSQL(QStringLiteral("SELECT %1, %2 FROM VENDAS WHERE CODIGO=:C WITH LOCK").arg(P(kColunas), P(kMarcaDaLinha)));
    q->ParamByName(P("C")).SetAsInteger(codigo);
    q->Open();
    return Ler(*q, codigo);
}

namespace {
TEstadoDocumento TravarLinha(TCrvConexao& c, int codigo) { return TravarDocumento(c, codigo); }

// The row this transaction locked already, as its own writes left it: its lock and its owner's
// mark stand until the transaction ends, so it is read alone.
TEstadoDocumento LerTravado(TCrvConexao& conexao, int codigo)
{
    auto q = std::make_unique<TCrvQuery>(&conexao);
    q->SetSQL(QStringLiteral("SELECT %1 FROM VENDAS WHERE CODIGO=:C").arg(P(kColunas)));
    q->ParamByName(P("C")).SetAsInteger(codigo);
    q->Open();
    return Ler(*q, codigo);
}
} // namespace

// The common frame of the transitions: lock, let the step check and write, reread, and carry the
// difference into the key's record. The step sees the state from before its own writes. On a
// conflict the whole unit runs again with a fresh snapshot, so a step must not keep results from
// an earlier run or act outside the database. A step that returns without writing leaves the key's
// record unchanged.
TEstadoDocumento TransicaoDocumento(int codigo, const TPassoDocumento& passo, TIsolamento isolamento)
{
    TCrvConexao& c = *ConexaoPrincipal();
    return RepetirEmConflito(c, [&] {
        const TEstadoDocumento d = TravarDocumento(c, codigo);
        passo(d, c);
        const TEstadoDocumento depois = LerTravado(c, codigo);
        SincronizarChaves(c, d, depois);
        return depois;
    }, isolamento);
}

// ---- transitions

int ReservarNumeroDocumento(TCrvConexao& conexao, int modelo)
{
    // the company whose sequence steps (as the step itself reads it)
    const int empresa = Sistema->Empresa();
    // Must run inside the caller's unit, so that the number and the row that takes it are kept or
    // undone together. The units in this file that reserve a number ask for
    // TIsolamento::Confirmado.
    auto proximo = [&] { return modelo == 55 ? ProximaSequenciaNFe(&conexao) : ProximaSequenciaNFCe(&conexao); };
    int numero = proximo();
    // the series the number goes out in ("001" and "1" are one series)
    const QString texto = (modelo == 55 ? Parametros->NFE.Serie : Parametros->NFE.NFCeSerie).trimmed();
    // A blank series counts as 1, the same default SerieNFCe gives, and "001" becomes 1 so that
    // the comparison below is between numbers.
    const int serie = texto.isEmpty() ? 1 : SomenteDigitos(texto).toInt();
    // SEFAZ may void (or has voided) a range asked of this model and series: a document under one
    // of its numbers would be refused there, and the voiding refused here. The sequence passes over
    // the range, which is those numbers' fate; its row stays locked by the step just taken.
    for (;;) {
        // The series is compared in code and not in the SQL, because the table keeps it as text
        // and may hold "001" for 1. Refused voidings are left out, so their numbers can be used.
        auto q = std::make_unique<TCrvQuery>(&conexao);
        q->SetSQL(P("SELECT SERIE, FINAL FROM NFE_INUTILIZACOES WHERE EMPRESA = :E AND MODELO = :M AND "
                    "ESTADO IN ('PEDIDA', 'INUTILIZADA') AND :N BETWEEN INICIAL AND FINAL"));
        q->ParamByName(P("E")).SetAsInteger(empresa);
        q->ParamByName(P("M")).SetAsString(QString::number(modelo));
        q->ParamByName(P("N")).SetAsInteger(numero);
        q->Open();
        // The furthest end among the ranges holding the number is kept, so overlapping ranges are
        // passed in one go. It stays 0 when no range matches, which makes the test below return
        // the number.
        int fim = 0;
        for (; !q->Eof(); q->Next())
            if (SomenteDigitos(q->Fields(0).AsString()).toInt() == serie)
                fim = std::max(fim, q->Fields(1).AsInteger());
        q->Close();
        if (fim < numero)
            return numero;
        // With number 101 inside a range of 100 to 105, the sequence is set to 105 and the next
        // step yields 106. The loop then looks again, since another range may begin there. The
        // condition on the old value lets the jump happen only from the number just taken.
        conexao.ExecSQL(QStringLiteral("UPDATE CONFIG_EMPRESAS SET %1 = :F WHERE EMPRESA = :E AND %1 = :N").arg(ColunaSequencia(modelo)),
                        {{P("F"), fim}, {P("E"), empresa}, {P("N"), numero}});
        numero = proximo();
    }
}

TDocumentoAberto AbrirDocumento(int modelo, const std::function<int(TCrvConexao&, int numero)>& inserir)
{
    TCrvConexao& c = *ConexaoPrincipal();
    return RepetirEmConflito(c, [&] {
        TDocumentoAberto a;
        // Models other than 65 and 55 take no number from a sequence. The callback receives 0, and
        // the row is numbered below with its own code.
        a.Numero = modelo == 65 || modelo == 55 ? ReservarNumeroDocumento(c, modelo) : 0;
        a.Codigo = inserir(c, a.Numero);
        if (a.Numero > 0) {
            // a number of the sequence of model 65 or 55 goes only to a row of that model
            const TEstadoDocumento d = TravarDocumento(c, a.Codigo);
            if (ModeloDe(d.Modelo) != modelo)
                Recusar(QStringLiteral("O número %1 da %2 só é reservado para um documento desse modelo.")
                            .arg(a.Numero)
                            .arg(modelo == 55 ? QStringLiteral("NF-e") : QStringLiteral("NFC-e")));
        }
        if (a.Numero == 0) {
            a.Numero = a.Codigo;
            // Code and number are equal from here on. NumerarComoNFCe relies on this when it
            // replaces the number without giving the old one back to a sequence.
            c.ExecSQL(P("UPDATE VENDAS SET NUMERO_NOTAFISCAL=:N WHERE CODIGO=:N"), {{P("N"), a.Codigo}});
        }
        return a;
    }, TIsolamento::Confirmado);
}

// The check and the change share one lock, so another terminal cannot sign or conclude the sale
// between them. Item changes belong here and not after a separate LerEstadoDocumento.
TEstadoDocumento AlterarDocumento(int codigo, const std::function<void(TCrvConexao&)>& alterar, TIsolamento isolamento)
{
    return TransicaoDocumento(codigo, [&](const TEstadoDocumento& d, TCrvConexao& c) {
        ExigirAlteravel(d);
        alterar(c);
    }, isolamento);
}

TEstadoDocumento NumerarDocumento(int codigo, int numero)
{
    return TransicaoDocumento(codigo, [&](const TEstadoDocumento& d, TCrvConexao& c) {
        ExigirExistente(d);
        // Asking for the number the row already has succeeds even on a concluded sale, so a
        // repeated call is harmless. Sequences are not touched here: the number must have been
        // reserved by the caller.
        if (d.Numero == numero)
            return;
        if (!Alteravel(d))
            Recusar(MotivoInalteravel(d));
        c.ExecSQL(P("UPDATE VENDAS SET NUMERO_NOTAFISCAL=:N WHERE CODIGO=:C"), {{P("N"), numero}, {P("C"), codigo}});
    });
}

QString SerieNFCe()
{
    // The configured text is returned as written, so "001" stays "001"; the number search compares
    // series as text.
    const QString serie = Parametros->NFE.NFCeSerie.trimmed();
    return serie.isEmpty() ? P("1") : serie;
}

TEstadoDocumento NumerarComoNFCe(int codigo)
{
    return TransicaoDocumento(codigo, [&](const TEstadoDocumento& d, TCrvConexao& c) {
        ExigirExistente(d);
        // Already an NFC-e: it keeps its number, and a repeated call does not use up another.
        if (ModeloDe(d.Modelo) == 65)
            return;
        ExigirAlteravel(d);
        // its number so far was its code, never one of the NFC-e sequence
        const int numero = ReservarNumeroDocumento(c, 65);
        // Number, model, series and type change in one statement, because a row with an NFC-e
        // number under another model would be missed by the searches made by model and number.
        c.ExecSQL(P("UPDATE VENDAS SET NUMERO_NOTAFISCAL=:N, MODELO='65', SERIE=:S, TIPO_NF='NFCE' WHERE CODIGO=:C"),
                  {{P("N"), numero}, {P("S"), SerieNFCe()}, {P("C"), codigo}});
    }, TIsolamento::Confirmado);
}

TEstadoDocumento AssinarDocumento(int codigo, const QString& chave, const QString& arquivo,
                                  const std::function<void(TCrvConexao&)>& junto)
{
    return TransicaoDocumento(codigo, [&](const TEstadoDocumento& d, TCrvConexao& c) {
        ExigirExistente(d);
        // The number inside the key must be the row's own: "000000123" read at offset 25 gives
        // 123. This stops a document built before the sale was renumbered from being attached to
        // it.
        if (!Chave44(chave) || chave.mid(25, 9).toInt() != d.Numero)
            Recusar(QStringLiteral("A chave %1 não é do número %2 da venda %3.").arg(chave).arg(d.Numero).arg(codigo));
        const QString e = Encerrada(d);
        if (!e.isEmpty())
            Recusar(e);
        if (Concluida(d))
            Recusar(MotivoInalteravel(d));
        // Signing again with the same key is accepted, which lets an interrupted step be repeated.
        // A different key is refused while the present one is signed or may be known to SEFAZ, as
        // two keys for one number could both be authorised. Once EnvioNaoRecebido or a rejection
        // has cleared the signature, a new key may take its place.
        if ((Assinada(d) || SefazPodeTer(d)) && d.Chave != chave)
            Recusar(QStringLiteral("A numeração %1 da %2 já tem a chave %3: outra chave não é gerada para ela.")
                        .arg(d.Numero)
                        .arg(Documento(d))
                        .arg(d.Chave));
        c.ExecSQL(P("UPDATE VENDAS SET NFE_ARQUIVO=:A, NFE_CHAVEACESSO=:K, NFE_ASSINADO='SIM' WHERE CODIGO=:C"),
                  {{P("A"), arquivo}, {P("K"), chave}, {P("C"), codigo}});
        // The caller's extra writes join the signing: if they throw, the key is not left on the
        // row without them.
        if (junto)
            junto(c);
    });
}

TEstadoDocumento EnvioNaoRecebido(int codigo)
{
    return TransicaoDocumento(codigo, [&](const TEstadoDocumento& d, TCrvConexao& c) {
        ExigirExistente(d);
        const int s = CodigoSituacao(d);
        // Anything suggesting that SEFAZ has the document, or that the sale is closed, stops the
        // signature from being withdrawn. A signed row with no answer passes; the caller vouches
        // that the send did not arrive.
        if (Concluida(d) || StatusAutorizado(s) || StatusRecebido(s) || StatusDenegado(s) || !Encerrada(d).isEmpty())
            Recusar(QStringLiteral("A SEFAZ pode ter a %1 %2: ela não é emitida de novo.").arg(Documento(d)).arg(d.Numero));
        // Number, key and file stay; only the signature is withdrawn. Unless the row is marked
        // OFFLINE, its key is then recorded as REJEITADA, and the sale can be altered and signed
        // again.
        c.ExecSQL(P("UPDATE VENDAS SET NFE_ASSINADO='NAO' WHERE CODIGO=:C"), {{P("C"), codigo}});
    });
}

namespace {

// An answer may arrive after the row has moved to another number or key. Comparing keys under the
// lock keeps that late answer from being written over the new document.
void ExigirChaveDaVenda(const TEstadoDocumento& d, const QString& chave)
{
    ExigirExistente(d);
    if (d.Chave != chave)
        Recusar(QStringLiteral("A resposta da SEFAZ é da chave %1, não da chave %2 da venda %3.")
                    .arg(chave, d.Chave)
                    .arg(d.Codigo));
    const QString e = Encerrada(d);
    if (!e.isEmpty())
        Recusar(e);
}

} // namespace

TEstadoDocumento AutorizarDocumento(int codigo, const TDesfechoSefaz& r)
{
    return TransicaoDocumento(codigo, [&](const TEstadoDocumento& d, TCrvConexao& c) {
        ExigirChaveDaVenda(d, r.Chave);
        // The status is checked here although the caller chose this function, so that a rejection
        // cannot be stored as an authorisation.
        if (!StatusAutorizado(r.Status))
            Recusar(QStringLiteral("Situação %1 não é uma autorização.").arg(r.Status));
        // STATUS is left alone: authorising does not conclude the sale, which ConcluirDocumento
        // does together with its movements. A sale concluded offline can also pass here when its
        // authorisation arrives later. An empty file name keeps the one recorded.
        c.ExecSQL(P("UPDATE VENDAS SET NFE_SITUACAOCODIGO=:S, NFE_PROTOCOLOUSO=:P, NFE_RECIBO=:P, NFE_SITUACAOSEFAZ=:M, "
                    "NFE_ARQUIVO=COALESCE(NULLIF(:A, ''), NFE_ARQUIVO), NFE_VALIDADO='SIM', NFE_ASSINADO='SIM', "
                    "NFE_TRANSMITIDO='SIM' WHERE CODIGO=:C"),
                  {{P("S"), QString::number(r.Status)},
                   {P("P"), Codigo30(r.Protocolo)},
                   {P("M"), Motivo(r.Motivo)},
                   {P("A"), r.Arquivo},
                   {P("C"), codigo}});
    });
}

TEstadoDocumento DenegarDocumento(int codigo, const TDesfechoSefaz& r)
{
    return TransicaoDocumento(codigo, [&](const TEstadoDocumento& d, TCrvConexao& c) {
        ExigirChaveDaVenda(d, r.Chave);
        // A later denial does not overwrite an authorisation already on the row.
        if (Autorizada(d))
            Recusar(MotivoInalteravel(d));
        if (!StatusDenegado(r.Status))
            Recusar(QStringLiteral("Situação %1 não é uma denegação.").arg(r.Status));
        // an offline NFC-e concluded before SEFAZ saw it is no sale of a document any more
        const bool liberar = d.Modelo == u"65" && Concluida(d);
        // For a concluded NFC-e the OFFLINE mark goes, so EmitidaOffline no longer holds on that
        // account. STATUS becomes "NAO", which Concluida still accepts, so the sale does not open
        // again for changes.
        c.ExecSQL(P("UPDATE VENDAS SET NFE_SITUACAOCODIGO=:S, NFE_PROTOCOLOUSO=:P, NFE_RECIBO=:P, NFE_SITUACAOSEFAZ=:M") +
                      (liberar ? P(", NFE_TRANSMITIDO='NAO', STATUS='NAO'") : QString()) + P(" WHERE CODIGO=:C"),
                  {{P("S"), QString::number(r.Status)}, {P("P"), Codigo30(r.Protocolo)}, {P("M"), Motivo(r.Motivo)}, {P("C"), codigo}});
    });
}

TEstadoDocumento RejeitarDocumento(int codigo, int status, const QString& motivo)
{
    return TransicaoDocumento(codigo, [&](const TEstadoDocumento& d, TCrvConexao& c) {
        ExigirExistente(d);
        if (Autorizada(d) || Denegada(d) || Concluida(d) || !Encerrada(d).isEmpty())
            Recusar(MotivoInalteravel(d));
        // Clearing the signature reopens the sale for correction under the same number. The old
        // key stays on the row until a new one is signed, which is how DescartarDocumento later
        // knows that SEFAZ has seen the number.
        c.ExecSQL(P("UPDATE VENDAS SET NFE_ASSINADO='NAO', NFE_SITUACAOCODIGO=:S, NFE_SITUACAOSEFAZ=:M WHERE CODIGO=:C"),
                  {{P("S"), QString::number(status)}, {P("M"), Motivo(motivo)}, {P("C"), codigo}});
    });
}

namespace {

// `chave` (with its file, when there is one) waits as the pending attempt and the row takes the
// next number, unsigned; refused while another attempt is pending.
void PendenteENovoNumero(TCrvConexao& c, const TEstadoDocumento& d, const QString& chave, const QString& arquivo)
{
    // The row has room for one pending key. Overwriting it would leave the first attempt out of
    // the sale's sight while SEFAZ might still have it.
    if (TemChavePendente(d))
        Recusar(QStringLiteral("A venda %1 já tem a chave %2 pendente na SEFAZ: consulte-a antes de emitir outra.")
                    .arg(d.Codigo)
                    .arg(d.ChavePendente));
    const int novo = ReservarNumeroDocumento(c, ModeloDe(d.Modelo));
    // With key K under number 50, the row ends with K pending, number 51 and no key or signature.
    // The letter "A" reads as -1 in CodigoSituacao, so no earlier SEFAZ status clings to the new
    // number. The transition around this call then records K as DESCONHECIDA.
    c.ExecSQL(P("UPDATE VENDAS SET NFCE_CHAVE_PENDENTE=:K, NFCE_ARQUIVO_PENDENTE=:A, NUMERO_NOTAFISCAL=:N, "
                "NFE_CHAVEACESSO=NULL, NFE_ARQUIVO=NULL, NFE_ASSINADO='NAO', NFE_SITUACAOCODIGO='A' WHERE CODIGO=:C"),
              {{P("K"), chave}, {P("A"), arquivo.isEmpty() ? QVariant() : QVariant(arquivo)}, {P("N"), novo}, {P("C"), d.Codigo}});
}

} // namespace

TEstadoDocumento PendenteComProximoNumero(int codigo)
{
    return TransicaoDocumento(codigo, [&](const TEstadoDocumento& d, TCrvConexao& c) {
        ExigirExistente(d);
        // There must be a signed key to set aside and no final answer on it; a row SEFAZ has
        // already decided keeps its number.
        if (!Assinada(d) || Autorizada(d) || Denegada(d) || Concluida(d) || !Encerrada(d).isEmpty())
            Recusar(QStringLiteral("Não há documento assinado e sem resposta na venda %1.").arg(codigo));
        PendenteENovoNumero(c, d, d.Chave, d.Arquivo);
    }, TIsolamento::Confirmado);
}

TEstadoDocumento OutraChaveNaSefaz(int codigo, const QString& chave)
{
    return TransicaoDocumento(codigo, [&](const TEstadoDocumento& d, TCrvConexao& c) {
        ExigirExistente(d);
        // SEFAZ holds this number under a key other than the row's. The key must carry the row's
        // number and differ from the row's key, otherwise there is nothing to set aside.
        if (!Chave44(chave) || chave.mid(25, 9).toInt() != d.Numero || chave == d.Chave)
            Recusar(QStringLiteral("A chave %1 não é outra chave do número %2.").arg(chave).arg(d.Numero));
        if (Autorizada(d) || Denegada(d) || Concluida(d) || !Encerrada(d).isEmpty())
            Recusar(MotivoInalteravel(d));
        // No file is known for the reported key, so none is stored. The row's own key is neither
        // current nor pending afterwards, and its record becomes REJEITADA.
        PendenteENovoNumero(c, d, chave, QString());
    }, TIsolamento::Confirmado);
}

TEstadoDocumento AdotarChaveDaSefaz(int codigo, const QString& chave, const QString& arquivo)
{
    return TransicaoDocumento(codigo, [&](const TEstadoDocumento& d, TCrvConexao& c) {
        ExigirExistente(d);
        // The number stays and only the key changes, so model and number must both agree with the
        // row. A concluded sale is not refused here, unlike in OutraChaveNaSefaz, which would have
        // to renumber it.
        if (!Chave44(chave) || chave.mid(25, 9).toInt() != d.Numero || chave.mid(20, 2) != d.Modelo || chave == d.Chave)
            Recusar(QStringLiteral("A chave %1 não é outra chave do número %2.").arg(chave).arg(d.Numero));
        const QString e = Encerrada(d);
        if (!e.isEmpty())
            Recusar(e);
        if (Autorizada(d) || Denegada(d))
            Recusar(QStringLiteral("A SEFAZ já respondeu pela chave %1 da venda %2: ela não troca de chave.")
                        .arg(d.Chave)
                        .arg(codigo));
        // The row would otherwise point to the old document's file under the new key.
        if (arquivo.trimmed().isEmpty())
            Recusar(QStringLiteral("Não há arquivo XML da chave %1.").arg(chave));
        c.ExecSQL(P("UPDATE VENDAS SET NFE_CHAVEACESSO=:K, NFE_ARQUIVO=:A WHERE CODIGO=:C"),
                  {{P("K"), chave}, {P("A"), arquivo}, {P("C"), codigo}});
    });
}

namespace {

// LerChave reads these by name, so its queries must select the whole list.
const char* kColunasChave = "CHAVE, EMPRESA, MODELO, SERIE, NUMERO, ID_VENDA, ESTADO, PROTOCOLO, ARQUIVO, MOTIVO, PEDIDO, "
                            "PEDIDO_JUSTIFICATIVA, PEDIDO_USUARIO, PEDIDO_CAIXA, PEDIDO_TERMINAL, PEDIDO_MOMENTO";

TChaveRegistrada LerChave(TCrvQuery& q)
{
    TChaveRegistrada k;
    if (q.IsEmpty() || q.Eof())
        return k;
    auto s = [&q](const char* c) { return q.FieldByName(P(c)).AsString().trimmed(); };
    auto i = [&q](const char* c) { return q.FieldByName(P(c)).AsInteger(); };
    k.Existe = true;
    k.Chave = s("CHAVE");
    k.Empresa = i("EMPRESA");
    k.Modelo = s("MODELO");
    k.Serie = i("SERIE");
    k.Numero = i("NUMERO");
    k.Venda = i("ID_VENDA");
    k.Estado = s("ESTADO");
    k.Protocolo = s("PROTOCOLO");
    k.Arquivo = s("ARQUIVO");
    k.Motivo = s("MOTIVO");
    k.Pedido = s("PEDIDO");
    k.Justificativa = s("PEDIDO_JUSTIFICATIVA");
    k.Usuario = i("PEDIDO_USUARIO");
    k.Caixa = i("PEDIDO_CAIXA");
    k.Terminal = s("PEDIDO_TERMINAL");
    k.Momento = q.FieldByName(P("PEDIDO_MOMENTO")).AsDateTime();
    return k;
}

// Locks the key's record so that two terminals cannot settle the same key at once: the later one
// sees the state the first left. Nothing is locked when the record does not exist, and Existe is
// false.
TChaveRegistrada TravarChave(TCrvConexao& c, const QString& chave)
{
    auto q = std::make_unique<TCrvQuery>(&c);
    q->SetSQL(QStringLiteral("SELECT %1 FROM NFE_CHAVES WHERE CHAVE=:K WITH LOCK").arg(P(kColunasChave)));
    q->ParamByName(P("K")).SetAsString(chave);
    q->Open();
    return LerChave(*q);
}

// A pending key's fate recorded, in the caller's unit (see ChaveResolvida).
void ResolverChave(TCrvConexao& c, const QString& chave, TFimChave fim, const QString& protocolo, const QString& motivo,
                   const QString& substituta, int venda, const QByteArray& xml)
{
    MarcarTransacaoDoDono(c);
    // rows that kept it pending (locked, so a sale's write meets this one)
    auto q = std::make_unique<TCrvQuery>(&c);
    q->SetSQL(QStringLiteral("SELECT CODIGO, EMPRESA, %1 FROM VENDAS WHERE NFCE_CHAVE_PENDENTE=:K WITH LOCK").arg(P(kMarcaDaLinha)));
    q->ParamByName(P("K")).SetAsString(chave);
    q->Open();
    // The row supplies the company for a key that has no record yet, and the sale when the caller
    // gave none.
    int empresa = q->IsEmpty() ? 0 : q->Fields(1).AsInteger();
    if (venda == 0 && !q->IsEmpty())
        venda = q->Fields(0).AsInteger();
    TChaveRegistrada k = TravarChave(c, chave);
    // Without a record, a row that has the key pending is proof enough to create one. It is read
    // back under lock so the steps below work on the same data in both cases. With neither record
    // nor row the key is unknown here and the call is refused.
    if (!k.Existe) {
        if (empresa == 0)
            Recusar(QStringLiteral("A chave %1 não está pendente na SEFAZ.").arg(chave));
        GravarChave(c, chave, empresa, venda, kChaveDesconhecida, {}, {}, false);
        k = TravarChave(c, chave);
    }
    // A second answer for a key already settled stops here, before any number or row is touched.
    if (!k.Pendente())
        Recusar(QStringLiteral("A chave %1 não está pendente na SEFAZ (%2).").arg(chave, k.Estado));
    if (venda == 0)
        venda = k.Venda;
    const QString serie = QString::number(k.Serie);
    QString estado;
    switch (fim) {
    case TFimChave::Inutilizada:
        // The sale has usually taken a new number by now, so the key's number has no row and one
        // is inserted for it. If the number turns out to belong to an issued document, this call
        // refuses and the key stays pending.
        GravarNumeroInutil(c, k.Empresa, k.Modelo, serie, k.Numero, true);
        estado = kChaveInutilizada;
        break;
    case TFimChave::Denegada: estado = kChaveDenegada; break;
    case TFimChave::Cancelada: {
        estado = kChaveCancelada;
        // A row that already carries the key stands for the document, and inserting another would
        // show the number twice.
        const bool temLinha =
            !AbrirQuery(P("SELECT FIRST 1 CODIGO FROM VENDAS WHERE NFE_CHAVEACESSO=:K"), {{P("K"), chave}})->IsEmpty();
        if (temLinha)
            break;
        // the number's document existed and was cancelled: its row says so, with no items and the
        // totals its document states
        const auto totais = TotaisDoArquivo(k.Arquivo);
        const QString texto = Chave44(substituta) ? QStringLiteral("CANCELADA POR SUBSTITUIÇÃO (venda %1)").arg(venda)
                                                  : QStringLiteral("CANCELADA NA SEFAZ (chave pendente da venda %1)").arg(venda);
        // The inserted row is complete enough for the predicates: 135 and CANCELADA make it
        // cancelled, and STATUS "SIM" makes it concluded. Totals that could not be read from the
        // file are stored as 0.
        c.ExecSQL(P("INSERT INTO VENDAS (NUMERO_NOTAFISCAL, NFE_CHAVEACESSO, MODELO, SERIE, EMISSAO, DATA_ENTRADASAIDA, "
                    "EMPRESA, ID_CLIENTE, ID_USUARIO, ID_CAIXA, ID_VENDEDOR, VALOR_PRODUTOS, TOTAL_NF, NFE_SITUACAOCODIGO, "
                    "NFE_SITUACAOSEFAZ, NFE_PROTOCOLOUSO, NFE_ARQUIVO, NFE_ASSINADO, NFE_TRANSMITIDO, NFE_NFECANCELADA, "
                    "OPERACAO, STATUS, TIPO_NF) VALUES (:N, :K, :M, :S, CURRENT_DATE, CURRENT_DATE, :E, 0, 0, 0, 0, :VP, :VNF, "
                    "'135', :T, :PROT, :A, 'SIM', 'SIM', 'SIM', 'CANCELADA', 'SIM', :TIPO)"),
                  {{P("VP"), ValorParametro(totais ? totais->first : Currency(0))},
                   {P("VNF"), ValorParametro(totais ? totais->second : Currency(0))},
                   {P("N"), k.Numero},
                   {P("K"), chave},
                   {P("M"), k.Modelo},
                   {P("S"), serie},
                   {P("E"), k.Empresa},
                   {P("T"), texto},
                   {P("PROT"), Codigo30(protocolo)},
                   {P("A"), k.Arquivo.isEmpty() ? QVariant() : QVariant(k.Arquivo)},
                   {P("TIPO"), TipoNF(k.Modelo)}});
        break;
    }
    }
    // Written directly because SincronizarChaves does nothing for a pending key that merely
    // disappears from a row. The sale is 0, so the one on record stays, and both times are stamped
    // since SEFAZ has just answered.
    GravarChave(c, chave, k.Empresa, 0, estado, protocolo, {}, true, true);
    // The request is cleared here for a denied key as well, which GravarChave does only for
    // cancelled and voided ones. Without a valid substitute key, the one recorded earlier is kept.
    c.ExecSQL(P("UPDATE NFE_CHAVES SET MOTIVO=:M, CHAVE_SUBSTITUTA=COALESCE(:SUB, CHAVE_SUBSTITUTA), PEDIDO=NULL "
                "WHERE CHAVE=:K"),
              {{P("M"), Motivo(motivo).left(255)},
               {P("SUB"), Chave44(substituta) ? QVariant(substituta) : QVariant()},
               {P("K"), chave}});
    if (fim == TFimChave::Cancelada)
        GuardarCancelamentoNaChave(c, chave, xml);
    // Frees the row for another pending attempt; until this runs, PendenteENovoNumero refuses one.
    c.ExecSQL(P("UPDATE VENDAS SET NFCE_CHAVE_PENDENTE=NULL, NFCE_ARQUIVO_PENDENTE=NULL WHERE NFCE_CHAVE_PENDENTE=:K"),
              {{P("K"), chave}});
    // SEFAZ holds the key after all (cancelled, denied): a voiding asked for its number voids nothing
    if (fim != TFimChave::Inutilizada)
        c.ExecSQL(P("UPDATE NFE_INUTILIZACOES SET ESTADO='RECUSADA', MOTIVO=:M, TENTATIVA=CURRENT_TIMESTAMP WHERE CHAVE=:K "
                    "AND ESTADO='PEDIDA'"),
                  {{P("M"), QStringLiteral("A chave %1 consta na SEFAZ (%2).").arg(chave, estado)}, {P("K"), chave}});
}

} // namespace

TEstadoDocumento PendenteResolvida(int codigo, TResolucaoPendente como, const QString& protocolo, const QByteArray& xml)
{
    return TransicaoDocumento(codigo, [&](const TEstadoDocumento& d, TCrvConexao& c) {
        ExigirExistente(d);
        const QString k = d.ChavePendente.trimmed();
        if (!Chave44(k))
            Recusar(QStringLiteral("A venda %1 não tem primeira tentativa pendente.").arg(codigo));
        // The sale's present key is passed as the substitute only when the old one was cancelled
        // by substitution. A plain cancellation leaves the substitute unset, and the row's text
        // then says so.
        ResolverChave(c, k,
                      como == TResolucaoPendente::Inutilizada ? TFimChave::Inutilizada : TFimChave::Cancelada, protocolo, {},
                      como == TResolucaoPendente::CanceladaPorSubstituicao ? d.Chave : QString(), codigo, xml);
    });
}

TChaveRegistrada LerChaveRegistrada(const QString& chave)
{
    TQueryPtr q = AbrirQuery(QStringLiteral("SELECT %1 FROM NFE_CHAVES WHERE CHAVE=:K").arg(P(kColunasChave)),
                             {{P("K"), chave.trimmed()}});
    return LerChave(*q);
}

// Adding 0 and appending an empty text turn the columns into expressions, which their plain index
// cannot serve. The fragment expects NFE_CHAVES under the alias K and the parameters :E and :M.
QString ChavesDaEmpresaEModelo()
{
    // never through the index of company and model: it spans every key the company ever issued,
    // while the states and requests asked about are found by their own few index entries
    return P("K.EMPRESA + 0 = :E AND K.MODELO || '' = :M");
}

// The fragment also needs the alias K around it. SUBSTRING counts from 1, so position 35 is the
// digit EmitidaOffline reads with mid(34, 1).
QString CondicaoChaveAResolver()
{
    // a key whose send may have gone out waits too: a note's recorded as sent, and a counter's
    // recorded as sent (not offline: the 35th digit is the kind of issue) while its sale is still
    // open; a counter's key only signed went nowhere, its F3/F5 take it up. A counter's send another
    // attachment still holds is that terminal's: its F5 concludes it with the receipt and the drawer
    // (the attachments seen are the program's own: one login for every terminal)
    // (a request is a word, so ">= ''" is "IS NOT NULL" in the form its index serves; the
    // authorised state is read from the row, never from its index, which holds nearly every key)
    return P("(K.ESTADO='DESCONHECIDA' OR (K.PEDIDO >= '' AND K.ESTADO || '' = 'AUTORIZADA') OR "
             "(K.ESTADO='ENVIADA' AND K.MODELO='55') OR (K.MODELO='65' AND K.ESTADO='ENVIADA' AND "
             "SUBSTRING(K.CHAVE FROM 35 FOR 1) <> '9' AND EXISTS (SELECT 1 FROM VENDAS V WHERE V.CODIGO=K.ID_VENDA AND "
             "TRIM(V.NFE_CHAVEACESSO)=K.CHAVE AND V.STATUS='ABERTO') AND (K.ENVIO_CONEXAO IS NULL OR "
             "K.ENVIO_CONEXAO = CURRENT_CONNECTION OR NOT EXISTS (SELECT 1 FROM MON$ATTACHMENTS A WHERE "
             "A.MON$ATTACHMENT_ID = K.ENVIO_CONEXAO))))");
}

QList<TChaveRegistrada> ChavesAResolver(int empresa, const QString& modelo)
{
    TCrvConexao& c = *ConexaoPrincipal();
    // a pending key a row holds without its record (kept before the record existed) gets one
    RepetirEmConflito(c, [&] {
        MarcarTransacaoDoDono(c);
        auto q = std::make_unique<TCrvQuery>(&c);
        // (by the index of such rows alone, step 161, never through every sale of the company)
        q->SetSQL(P("SELECT CODIGO, TRIM(NFCE_CHAVE_PENDENTE), NFCE_ARQUIVO_PENDENTE FROM VENDAS V WHERE "
                    "IIF(CHAR_LENGTH(TRIM(NFCE_CHAVE_PENDENTE)) = 44, EMPRESA, NULL) = :E AND NOT EXISTS (SELECT 1 FROM NFE_CHAVES K WHERE "
                    "K.CHAVE = TRIM(V.NFCE_CHAVE_PENDENTE))"));
        q->ParamByName(P("E")).SetAsInteger(empresa);
        q->Open();
        for (q->First(); !q->Eof(); q->Next())
            GravarChave(c, q->Fields(1).AsString(), empresa, q->Fields(0).AsInteger(), kChaveDesconhecida, {},
                        q->Fields(2).AsString(), false);
    });
    // The list is filled after the unit has ended, so a repeated unit cannot add the same key
    // twice.
    QList<TChaveRegistrada> r;
    // The key tried longest ago comes first, and one with no attempt yet comes before it, as
    // Firebird puts nulls first. ChaveTentada moves a key to the end, so one that keeps failing
    // does not hold back the others.
    TQueryPtr q = AbrirQuery(QStringLiteral("SELECT %1 FROM NFE_CHAVES K WHERE %2 AND %3 "
                                            "ORDER BY TENTATIVA, CHAVE")
                                 .arg(P(kColunasChave), ChavesDaEmpresaEModelo(), CondicaoChaveAResolver()),
                             {{P("E"), empresa}, {P("M"), modelo}});
    for (q->First(); !q->Eof(); q->Next())
        r << LerChave(*q);
    return r;
}

void ChaveTentada(const QString& chave, const QString& motivo)
{
    TCrvConexao& c = *ConexaoPrincipal();
    RepetirEmConflito(c, [&] {
        MarcarTransacaoDoDono(c);
        MarcarChaveDoDono(c, chave);
        // The state is untouched: an attempt without a usable answer settles nothing. An empty
        // reason keeps the last one given.
        c.ExecSQL(P("UPDATE NFE_CHAVES SET TENTATIVA=CURRENT_TIMESTAMP, MOTIVO=COALESCE(NULLIF(CAST(:M AS VARCHAR(255)), ''), MOTIVO) "
                    "WHERE CHAVE=:K"),
                  {{P("M"), Motivo(motivo).left(255)}, {P("K"), chave}});
        // the voiding of its number waits on the key's road: tried with it
        c.ExecSQL(P("UPDATE NFE_INUTILIZACOES SET TENTATIVA=CURRENT_TIMESTAMP WHERE CHAVE=:K AND ESTADO='PEDIDA'"),
                  {{P("K"), chave}});
    });
}

void ChaveResolvida(const QString& chave, TFimChave fim, const QString& protocolo, const QString& motivo,
                    const QString& substituta, const QByteArray& xml)
{
    TCrvConexao& c = *ConexaoPrincipal();
    // The sale is passed as 0, so ResolverChave takes it from the row that has the key pending or,
    // failing that, from the key's record.
    RepetirEmConflito(c, [&] { ResolverChave(c, chave, fim, protocolo, motivo, substituta, 0, xml); });
}

void PedirCancelamento(int codigo, const TPedidoCancelamento& p)
{
    // The row is not locked, so a cancellation another terminal is recording meanwhile is not
    // waited for (its event and this one's answer settle it). The key's record is written here, and
    // the signing of a return of the sale locks that record: a return signed meanwhile makes this
    // unit run again and see it, and a return signed later sees this request.
    TCrvConexao& c = *ConexaoPrincipal();
    RepetirEmConflito(c, [&] {
        MarcarTransacaoDoDono(c);
        auto q = std::make_unique<TCrvQuery>(&c);
        q->SetSQL(QStringLiteral("SELECT %1 FROM VENDAS WHERE CODIGO=:C").arg(P(kColunas)));
        q->ParamByName(P("C")).SetAsInteger(codigo);
        q->Open();
        const TEstadoDocumento d = Ler(*q, codigo);
        ExigirExistente(d);
        if (Cancelada(d))
            Recusar(QStringLiteral("A %1 %2 já foi cancelada.").arg(Documento(d)).arg(d.Numero));
        // SEFAZ can cancel only what it authorised, and the key is needed to find the record the
        // request is written on.
        if (!Autorizada(d) || !Chave44(d.Chave))
            Recusar(QStringLiteral("A %1 %2 não está autorizada e não tem cancelamento na SEFAZ.").arg(Documento(d)).arg(d.Numero));
        // cancelled, the sale would leave its returns referencing nothing
        if (const QList<int> devolucoes = DevolucoesDaVenda(c, codigo); !devolucoes.isEmpty()) {
            QStringList n;
            for (int numero : devolucoes)
                n << QString::number(numero);
            Recusar(QStringLiteral("Há devolução emitida desta venda (NF-e %1): cancele a devolução antes de cancelar a venda.")
                        .arg(n.join(QStringLiteral(", "))));
        }
        // Makes sure the record exists before the UPDATE below, which would otherwise match no row
        // and lose the request. It also marks the key as writable in this transaction and sets
        // AUTORIZADA, the state CondicaoChaveAResolver demands of a key with a request.
        GravarChave(c, d.Chave, d.Empresa, d.Codigo, kChaveAutorizada, d.Protocolo, d.Arquivo, false);
        // Asking again replaces the earlier reason, user and terminal. The attempt time is set
        // now, so the key queues behind those tried before it.
        c.ExecSQL(P("UPDATE NFE_CHAVES SET PEDIDO=:PED, PEDIDO_JUSTIFICATIVA=:J, PEDIDO_USUARIO=:U, PEDIDO_CAIXA=:CX, "
                    "PEDIDO_TERMINAL=:T, PEDIDO_MOMENTO=:MOM, TENTATIVA=CURRENT_TIMESTAMP WHERE CHAVE=:K"),
                  {{P("PED"), kPedidoCancelar},
                   {P("J"), p.Justificativa.left(255)},
                   {P("U"), p.Usuario},
                   {P("CX"), p.Caixa},
                   {P("T"), p.Terminal.left(100)},
                   {P("MOM"), p.Momento.isValid() ? p.Momento : QDateTime::currentDateTime()},
                   {P("K"), d.Chave}});
    });
}

void CancelamentoRecusado(const QString& chave, int cStat, const QString& motivo)
{
    TCrvConexao& c = *ConexaoPrincipal();
    RepetirEmConflito(c, [&] {
        MarcarTransacaoDoDono(c);
        MarcarChaveDoDono(c, chave);
        // Clearing the request takes the key off the list to resolve, while its state stays as it
        // was. The condition on PEDIDO makes a late refusal harmless once the request has been
        // settled. The reason is stored as the status, a dash and SEFAZ's text, cut to 255
        // characters.
        c.ExecSQL(P("UPDATE NFE_CHAVES SET PEDIDO=NULL, MOTIVO=:M, RESPOSTA=CURRENT_TIMESTAMP, TENTATIVA=CURRENT_TIMESTAMP "
                    "WHERE CHAVE=:K AND PEDIDO IS NOT NULL"),
                  {{P("M"), QStringLiteral("%1 - %2").arg(cStat).arg(Motivo(motivo)).left(255)}, {P("K"), chave}});
    });
}

// Closes the sale and runs the caller's movements once: false means the row is gone or was
// concluded before, and then the callback does not run. The check is made under the lock, so of
// two terminals concluding together the second gets false.
bool ConcluirDocumento(int codigo, const TConclusaoDocumento& conclusao, const std::function<void(TCrvConexao&)>& junto)
{
    TCrvConexao& c = *ConexaoPrincipal();
    return RepetirEmConflito(c, [&] {
        const TEstadoDocumento d = TravarDocumento(c, codigo);
        if (!d.Existe || Concluida(d))
            return false; // concluded already: its movements are there once
        const QString e = Encerrada(d);
        if (!e.isEmpty())
            Recusar(e);
        QVariantHash p{{P("C"), codigo}};
        QString sql;
        if (!conclusao.Fiscal) {
            // A sale whose document is signed or may be at SEFAZ cannot be closed as if it had
            // none.
            if (Assinada(d) || SefazPodeTer(d))
                Recusar(MotivoInalteravel(d));
            sql = P("UPDATE VENDAS SET STATUS='SIM', NFE_TRANSMITIDO='NAO' WHERE CODIGO=:C");
        } else {
            const TDesfechoSefaz& r = conclusao.Sefaz;
            // the concluded row is the document that was signed, never another
            if (Assinada(d) && r.Chave != d.Chave)
                Recusar(QStringLiteral("A venda %1 foi assinada com a chave %2 e não é concluída com a chave %3.")
                            .arg(codigo)
                            .arg(d.Chave, r.Chave));
            if (Autorizada(d) && !StatusAutorizado(r.Status))
                Recusar(QStringLiteral("A venda %1 foi autorizada pela SEFAZ e não é concluída com a situação %2.")
                            .arg(codigo)
                            .arg(r.Status));
            // An authorised document ends as SIM and SIM. An offline one ends with STATUS "SIM"
            // and OFFLINE, which takes precedence. Anything else, such as a denial, ends as NAO
            // and NAO: closed for changes, though not a valid sale.
            QString status = P("NAO"), transmitido = P("NAO");
            if (StatusAutorizado(r.Status))
                status = transmitido = P("SIM");
            if (conclusao.Offline) {
                transmitido = P("OFFLINE");
                status = P("SIM");
            }
            sql = P("UPDATE VENDAS SET STATUS=:STATUS, NFE_TRANSMITIDO=:T, NFE_ARQUIVO=:A, NFE_CHAVEACESSO=:K, "
                    "NFE_VALIDADO='SIM', NFE_RECIBO=:P, NFE_PROTOCOLOUSO=:P, NFE_SITUACAOSEFAZ=:M, NFE_SITUACAOCODIGO=:S "
                    "WHERE CODIGO=:C");
            p[P("STATUS")] = status;
            p[P("T")] = transmitido;
            p[P("A")] = r.Arquivo;
            p[P("K")] = r.Chave;
            p[P("P")] = Codigo30(r.Protocolo);
            p[P("M")] = Motivo(r.Motivo);
            p[P("S")] = QString::number(r.Status);
        }
        c.ExecSQL(sql, p);
        // The key's record follows before the caller's movements run; all of it belongs to one
        // unit, so an exception in the callback leaves the unit as well.
        SincronizarChaves(c, d, LerTravado(c, codigo));
        if (junto)
            junto(c);
        return true;
    });
}

// Cancels a concluded sale, either locally or with the event SEFAZ registered. A status above 0
// means the event exists; 0 or less means a cancellation without SEFAZ, allowed when no issued
// document is involved. True tells the caller that the reversal ran in this call.
bool RegistrarCancelamento(int codigo, const TCancelamentoDocumento& k, const std::function<void(TCrvConexao&)>& estornar)
{
    TCrvConexao& c = *ConexaoPrincipal();
    return RepetirEmConflito(c, [&] {
        const TEstadoDocumento d = TravarDocumento(c, codigo);
        ExigirExistente(d);
        // The reversal is not run twice. The key's request is still closed and the event's XML
        // stored, because the answer may reach a terminal after another one has recorded the
        // cancellation.
        if (Cancelada(d)) {
            // reversed already, here or on another terminal; a cancellation asked here is answered
            if (Chave44(d.Chave)) {
                MarcarChaveDoDono(c, d.Chave);
                c.ExecSQL(P("UPDATE NFE_CHAVES SET PEDIDO=NULL, ESTADO='CANCELADA' WHERE CHAVE=:K"), {{P("K"), d.Chave}});
                GuardarCancelamentoNaChave(c, d.Chave, k.Xml);
            }
            return false;
        }
        if (Inutilizada(d) || ListadaParaInutilizar(d))
            Recusar(Encerrada(d));
        if (!Concluida(d))
            Recusar(QStringLiteral("A venda %1 ainda está aberta e não é cancelada.").arg(codigo));
        if (k.Status > 0 && !StatusCancelado(k.Status))
            Recusar(QStringLiteral("Situação %1 não é um cancelamento registrado.").arg(k.Status));
        if (k.Status > 0 && !Autorizada(d))
            Recusar(QStringLiteral("A %1 %2 não está autorizada e não tem cancelamento na SEFAZ.").arg(Documento(d)).arg(d.Numero));
        // a document SEFAZ holds, or one issued offline that will reach it, is cancelled only by its event
        if (k.Status <= 0 && Fiscal(d) && (SefazPodeTer(d) || EmitidaOffline(d)))
            Recusar(QStringLiteral("A %1 %2 foi emitida e só é cancelada com o evento de cancelamento da SEFAZ.")
                        .arg(Documento(d))
                        .arg(d.Numero));
        // A missing moment falls back to the current time. A plan of 0 or less is bound as NULL,
        // and the COALESCE below then keeps the sale's own account plan.
        QVariantHash p{{P("C"), codigo},
                       {P("DATA"), k.Momento.isValid() ? k.Momento : QDateTime::currentDateTime()},
                       {P("USUARIO"), TrechoDe(k.Usuario, 200)},
                       {P("PLANO"), k.PlanoContas > 0 ? QVariant(k.PlanoContas) : QVariant()}};
        QString sql = P("UPDATE VENDAS SET OPERACAO='CANCELADA', CANCELAMENTO_DATA=:DATA, CANCELAMENTO_USUARIO=:USUARIO, "
                        "ID_PLANO_CONTAS=COALESCE(:PLANO, ID_PLANO_CONTAS)");
        if (k.Status > 0) {
            // The internal code "3" replaces the authorisation status, so Autorizada stops holding
            // and Cancelada holds. SEFAZ's real status goes to CANCELAMENTO_CODIGORETORNO.
            sql += P(", NFE_SITUACAOCODIGO='3', NFE_SITUACAOSEFAZ='CANCELADA', NFE_NFECANCELADA='SIM', "
                     "CANCELAMENTO_CODIGORETORNO=:COD, CANCELAMENTO_PROTOCOLO=:PROT, CANCELAMENTO_MOTIVO=:MOTIVO");
            p[P("COD")] = k.Status;
            p[P("PROT")] = Codigo30(k.Protocolo);
            p[P("MOTIVO")] = Motivo(k.Motivo);
        } else {
            sql += P(", NFE_SITUACAOSEFAZ='CANCELADA'");
        }
        c.ExecSQL(sql + P(" WHERE CODIGO=:C"), p);
        if (estornar)
            estornar(c);
        // Reading the row again after the update records the key as CANCELADA, and that state also
        // drops its open request.
        SincronizarChaves(c, d, LerTravado(c, codigo));
        // Comes after the record was written, because it only updates an existing one. An empty
        // key or XML is ignored.
        GuardarCancelamentoNaChave(c, d.Chave, k.Xml);
        return true;
    });
}

// Deletes a sale that was not issued and decides what becomes of its number: given back to the
// sequence, listed for voiding, or voided when SEFAZ has already confirmed it. The result names
// which of these happened, with Nenhum for a missing row or a sale without a fiscal number.
TDestinoNumero DescartarDocumento(int codigo, bool inutilizadoNaSefaz, const std::function<void(TCrvConexao&)>& apagar)
{
    TCrvConexao& c = *ConexaoPrincipal();
    return RepetirEmConflito(c, [&] {
        const TEstadoDocumento d = TravarDocumento(c, codigo);
        if (!d.Existe)
            return TDestinoNumero::Nenhum;
        if (Concluida(d) || SefazPodeTer(d) || EmitidaOffline(d) || Assinada(d))
            Recusar(MotivoInalteravel(d));
        // a pending key keeps its record and its road to its fate without the sale
        if (apagar)
            apagar(c);
        // Comes after the callback so that rows depending on the sale can be removed first.
        c.ExecSQL(P("DELETE FROM VENDAS WHERE CODIGO=:C"), {{P("C"), codigo}});
        // The key's record is written from the snapshot, since the row can no longer be read. The
        // sale is passed as 0, so the recorded code remains as a trace of the deleted sale.
        if (Chave44(d.Chave))
            GravarChave(c, d.Chave, d.Empresa, 0, inutilizadoNaSefaz ? kChaveInutilizada : kChaveRejeitada, {}, {}, false);
        if (!Fiscal(d) || d.Numero <= 0)
            return TDestinoNumero::Nenhum;
        // a key SEFAZ refused was seen there with this number: it is voided, never handed out again
        const bool recusada = Chave44(d.Chave);
        // The tests run left to right, so the sequence is touched only for a number with no key
        // that was not voided. If a later number is already out, DevolverNumero fails and the
        // number goes on to be listed.
        if (!recusada && !inutilizadoNaSefaz && DevolverNumero(c, d.Empresa, ModeloDe(d.Modelo), d.Numero))
            return TDestinoNumero::Devolvido;
        // A blank, zero or unreadable series becomes "1" and "001" also becomes "1", so numbers
        // are listed under one spelling.
        const QString serie = QString::number(qMax(1, d.Serie.toInt()));
        GravarNumeroInutil(c, d.Empresa, d.Modelo, serie, d.Numero, inutilizadoNaSefaz);
        return inutilizadoNaSefaz ? TDestinoNumero::Inutilizado : TDestinoNumero::Listado;
    });
}

// Checks a range before SEFAZ is asked, throwing on the first number that cannot be voided.
// Nothing is locked or written, so GravarNumeroInutil checks each row again under its lock when
// the voiding is recorded.
void VerificarInutilizacao(int empresa, const QString& modelo, const QString& serie, int inicial, int final)
{
    if (final < inicial)
        return;
    TQueryPtr q = AbrirQuery(QStringLiteral("SELECT %1 FROM VENDAS WHERE EMPRESA=:E AND TRIM(MODELO)=:M AND "
                                            "COALESCE(TRIM(SERIE), '') IN ('', :S) AND NUMERO_NOTAFISCAL BETWEEN :I AND :F "
                                            "ORDER BY NUMERO_NOTAFISCAL")
                                 .arg(P(kColunas)),
                             {{P("E"), empresa}, {P("M"), modelo}, {P("S"), serie}, {P("I"), inicial}, {P("F"), final}});
    for (q->First(); !q->Eof(); q->Next()) {
        const QString impede = ImpedeInutilizar(Ler(*q, q->FieldByName(P("CODIGO")).AsInteger()));
        if (!impede.isEmpty())
            Recusar(impede);
    }
    RecusarPendenteNaFaixa(empresa, modelo, serie, inicial, final);
}

void RecusarPendenteNaFaixa(int empresa, const QString& modelo, const QString& serie, int inicial, int final)
{
    // the key names its model, series and number: SEFAZ may hold that number under it
    TQueryPtr q = AbrirQuery(P("SELECT CODIGO, NFCE_CHAVE_PENDENTE FROM VENDAS WHERE "
                               "IIF(CHAR_LENGTH(TRIM(NFCE_CHAVE_PENDENTE)) = 44, EMPRESA, NULL) = :E"),
                             {{P("E"), empresa}});
    for (q->First(); !q->Eof(); q->Next()) {
        const QString k = q->Fields(1).AsString().trimmed();
        const int n = k.mid(25, 9).toInt();
        // Offsets are those of the key's layout: "65", "001" and "000000123" at 20, 22 and 25 mean
        // model 65, series 1, number 123. Series are compared as numbers, so "001" and "1" agree.
        if (k.mid(20, 2) == modelo && k.mid(22, 3).toInt() == serie.toInt() && n >= inicial && n <= final)
            Recusar(QStringLiteral("O número %1 tem a chave %2 pendente na SEFAZ (venda %3): ele não pode ser inutilizado "
                                   "antes de ela ser consultada.")
                        .arg(n)
                        .arg(k)
                        .arg(q->Fields(0).AsInteger()));
    }
    // a key in the record outlives its row (a sale given up, or moved to the next number)
    TQueryPtr k = AbrirQuery(P("SELECT NUMERO, CHAVE, ESTADO FROM NFE_CHAVES WHERE EMPRESA = :E AND MODELO = :M AND "
                               "SERIE = :S AND NUMERO BETWEEN :I AND :F AND ESTADO IN ('ENVIADA', 'AUTORIZADA', "
                               "'DENEGADA', 'CANCELADA', 'DESCONHECIDA') ORDER BY NUMERO"),
                             {{P("E"), empresa}, {P("M"), modelo}, {P("S"), serie.toInt()}, {P("I"), inicial}, {P("F"), final}});
    // Keys merely signed or refused are not in the list and do not block the range. The query is
    // ordered by number, so the message names the lowest one in the way.
    if (!k->IsEmpty())
        Recusar(k->Fields(2).AsString().trimmed() == kChaveDesconhecida
                    ? QStringLiteral("O número %1 tem a chave %2 pendente na SEFAZ: ele não pode ser inutilizado antes de "
                                     "ela ser consultada.")
                          .arg(k->Fields(0).AsInteger())
                          .arg(k->Fields(1).AsString().trimmed())
                    : QStringLiteral("O número %1 tem a chave %2 na SEFAZ e não pode ser inutilizado.")
                          .arg(k->Fields(0).AsInteger())
                          .arg(k->Fields(1).AsString().trimmed()));
}

void RegistrarInutilizacao(int empresa, const QString& modelo, const QString& serie, int inicial, int final)
{
    if (final < inicial)
        return;
    TCrvConexao& c = *ConexaoPrincipal();
    // The whole range is one unit: a number that may not be voided throws and ends it. Numbers
    // without a row get one each, so a wide range adds as many rows.
    RepetirEmConflito(c, [&] {
        for (int n = inicial; n <= final; ++n)
            GravarNumeroInutil(c, empresa, modelo, serie, n, true);
    });
}

void ListarNumeroParaInutilizar(int empresa, const QString& modelo, const QString& serie, int numero)
{
    TCrvConexao& c = *ConexaoPrincipal();
    RepetirEmConflito(c, [&] { GravarNumeroInutil(c, empresa, modelo, serie, numero, false); });
}

// Together with EstadoDaLinha this lets other queries produce the same snapshot. They must select
// the full list, CODIGO included, which EstadoDaLinha reads first.
QString ColunasEstadoDocumento() { return P(kColunas); }

TEstadoDocumento EstadoDaLinha(TCrvQuery& q) { return Ler(q, q.FieldByName(P("CODIGO")).AsInteger()); }

// ---- voidings asked

const QString kInutilizacaoPedida = QStringLiteral("PEDIDA");
// ReservarNumeroDocumento passes over ranges in this state and in PEDIDA, both written there as
// literals. A refused request no longer holds its numbers back.
const QString kInutilizacaoRegistrada = QStringLiteral("INUTILIZADA");
const QString kInutilizacaoRecusada = QStringLiteral("RECUSADA");

bool InutilizacaoNaSefaz(int cStat) { return cStat == 102 || cStat == 563 || cStat == 256; }

// Records the request before SEFAZ is asked, so an exchange that breaks off can be taken up later.
// Its id is what the functions for attempts, refusals and confirmations expect.
int PedirInutilizacao(const TInutilizacaoPedida& p)
{
    TCrvConexao& c = *ConexaoPrincipal();
    return RepetirEmConflito(c, [&] {
        MarcarTransacaoDoDono(c);
        // The same values fill both statements by name, so each name here must appear as a
        // placeholder in both.
        const QVariantHash chave{{P("E"), p.Empresa}, {P("M"), p.Modelo}, {P("S"), p.Serie}, {P("I"), p.Inicial},
                                 {P("F"), p.Final}};
        auto q = std::make_unique<TCrvQuery>(&c);
        q->SetSQL(P("SELECT ID FROM NFE_INUTILIZACOES WHERE EMPRESA=:E AND MODELO=:M AND SERIE=:S AND INICIAL=:I AND "
                    "FINAL=:F AND ESTADO='PEDIDA' WITH LOCK"));
        for (auto it = chave.begin(); it != chave.end(); ++it)
            q->ParamByName(it.key()).SetValue(it.value());
        q->Open();
        // The same range is already waiting: its id is returned and only the attempt time moves.
        // The earlier reason and user stay, and no second request is sent for the same numbers.
        if (!q->IsEmpty()) {
            const int id = q->Fields(0).AsInteger();
            c.ExecSQL(P("UPDATE NFE_INUTILIZACOES SET TENTATIVA=CURRENT_TIMESTAMP WHERE ID=:ID"), {{P("ID"), id}});
            return id;
        }
        auto ins = std::make_unique<TCrvQuery>(&c);
        // RETURNING makes the insert yield a row, so it is opened like a query to read the new id.
        // An empty key is stored as NULL.
        ins->SetSQL(P("INSERT INTO NFE_INUTILIZACOES (EMPRESA, MODELO, SERIE, ANO, INICIAL, FINAL, JUSTIFICATIVA, ESTADO, "
                      "USUARIO, TERMINAL, MOMENTO, TENTATIVA, CHAVE) VALUES (:E, :M, :S, :ANO, :I, :F, :J, 'PEDIDA', :U, :T, "
                      "CURRENT_TIMESTAMP, CURRENT_TIMESTAMP, NULLIF(CAST(:K AS VARCHAR(44)), '')) RETURNING ID"));
        for (auto it = chave.begin(); it != chave.end(); ++it)
            ins->ParamByName(it.key()).SetValue(it.value());
        ins->ParamByName(P("ANO")).SetAsInteger(p.Ano);
        ins->ParamByName(P("J")).SetAsString(p.Justificativa.left(255));
        ins->ParamByName(P("U")).SetAsString(p.Usuario.left(200));
        ins->ParamByName(P("T")).SetAsString(p.Terminal.left(100));
        ins->ParamByName(P("K")).SetAsString(p.Chave);
        ins->Open();
        return ins->Fields(0).AsInteger();
    });
}

QList<TInutilizacaoPedida> InutilizacoesPedidas(int empresa, const QString& modelo)
{
    QList<TInutilizacaoPedida> r;
    TQueryPtr q = AbrirQuery(P("SELECT ID, EMPRESA, MODELO, SERIE, ANO, INICIAL, FINAL, JUSTIFICATIVA, USUARIO, TERMINAL, CHAVE "
                               "FROM NFE_INUTILIZACOES WHERE EMPRESA=:E AND MODELO=:M AND ESTADO='PEDIDA' ORDER BY TENTATIVA, ID"),
                             {{P("E"), empresa}, {P("M"), modelo}});
    // Fields are read by position, so the indexes must follow the SELECT list. Requests tried
    // longest ago come first, as with the keys to resolve.
    for (q->First(); !q->Eof(); q->Next()) {
        TInutilizacaoPedida p;
        auto s = [&q](int i) { return q->Fields(i).AsString().trimmed(); };
        p.Id = q->Fields(0).AsInteger();
        p.Empresa = q->Fields(1).AsInteger();
        p.Modelo = s(2);
        p.Serie = s(3);
        p.Ano = q->Fields(4).AsInteger();
        p.Inicial = q->Fields(5).AsInteger();
        p.Final = q->Fields(6).AsInteger();
        p.Justificativa = s(7);
        p.Usuario = s(8);
        p.Terminal = s(9);
        p.Chave = s(10);
        r << p;
    }
    return r;
}

void InutilizacaoTentada(int id, const QString& motivo)
{
    TCrvConexao& c = *ConexaoPrincipal();
    RepetirEmConflito(c, [&] {
        MarcarTransacaoDoDono(c);
        // The state condition keeps a late attempt from altering a request already answered. An
        // empty reason leaves the previous one.
        c.ExecSQL(P("UPDATE NFE_INUTILIZACOES SET TENTATIVA=CURRENT_TIMESTAMP, "
                    "MOTIVO=COALESCE(NULLIF(CAST(:M AS VARCHAR(255)), ''), MOTIVO) WHERE ID=:ID AND ESTADO='PEDIDA'"),
                  {{P("M"), Motivo(motivo).left(255)}, {P("ID"), id}});
    });
}

void InutilizacaoRecusada(int id, int cStat, const QString& motivo)
{
    TCrvConexao& c = *ConexaoPrincipal();
    RepetirEmConflito(c, [&] {
        MarcarTransacaoDoDono(c);
        // Once refused, the range stops blocking ReservarNumeroDocumento. Unlike a mere attempt,
        // this also stamps the answer time and SEFAZ's status.
        c.ExecSQL(P("UPDATE NFE_INUTILIZACOES SET ESTADO='RECUSADA', CSTAT=:CS, MOTIVO=:M, TENTATIVA=CURRENT_TIMESTAMP, "
                    "RESPOSTA=CURRENT_TIMESTAMP WHERE ID=:ID AND ESTADO='PEDIDA'"),
                  {{P("CS"), cStat}, {P("M"), Motivo(motivo).left(255)}, {P("ID"), id}});
    });
}

namespace {

// The request keeps [inicial, final] of its range; each side left out of it is asked anew (as the
// request was: same company, model, series, year, reason and key), for the next exchange to send.
// Inside the owner's transaction on `c`.
void EstreitarInutilizacao(TCrvConexao& c, int id, int inicial, int final)
{
    auto q = std::make_unique<TCrvQuery>(&c);
    q->SetSQL(P("SELECT INICIAL, FINAL FROM NFE_INUTILIZACOES WHERE ID=:ID WITH LOCK"));
    q->ParamByName(P("ID")).SetAsInteger(id);
    q->Open();
    if (q->IsEmpty())
        return;
    const int de = q->Fields(0).AsInteger(), ate = q->Fields(1).AsInteger();
    // The confirmed part must lie within the request and must not be empty, otherwise the
    // remainders below would cover numbers nobody asked about.
    if (inicial < de || final > ate || inicial > final)
        Recusar(QStringLiteral("A parte %1 a %2 não está na inutilização pedida (%3 a %4).").arg(inicial).arg(final).arg(de).arg(ate));
    // With a request for 10 to 20 and 13 to 15 confirmed, new requests are made for 10 to 12 and
    // 16 to 20, and this one shrinks to 13 to 15. When the part starts at 10 the left side would
    // be 10 to 9, which is skipped. The copies have no attempt time, so they come first in the
    // next listing.
    const auto pedirResto = [&](int i, int f) {
        if (i > f)
            return;
        c.ExecSQL(P("INSERT INTO NFE_INUTILIZACOES (EMPRESA, MODELO, SERIE, ANO, INICIAL, FINAL, JUSTIFICATIVA, ESTADO, "
                    "USUARIO, TERMINAL, MOMENTO, CHAVE) SELECT EMPRESA, MODELO, SERIE, ANO, :I, :F, JUSTIFICATIVA, 'PEDIDA', "
                    "USUARIO, TERMINAL, CURRENT_TIMESTAMP, CHAVE FROM NFE_INUTILIZACOES WHERE ID=:ID"),
                  {{P("I"), i}, {P("F"), f}, {P("ID"), id}});
    };
    pedirResto(de, inicial - 1);
    pedirResto(final + 1, ate);
    c.ExecSQL(P("UPDATE NFE_INUTILIZACOES SET INICIAL=:I, FINAL=:F WHERE ID=:ID"), {{P("I"), inicial}, {P("F"), final}, {P("ID"), id}});
}

} // namespace

void InutilizacaoRegistrada(int id, int cStat, const QString& protocolo, const std::function<void()>& registrar,
                            int inicial, int final, const QByteArray& xml)
{
    TCrvConexao& c = *ConexaoPrincipal();
    RepetirEmConflito(c, [&] {
        MarcarTransacaoDoDono(c);
        // An initial number of 0 means the whole range was voided and the request stays as it is.
        if (inicial > 0)
            EstreitarInutilizacao(c, id, inicial, final);
        // Runs inside the unit and before the request is closed, so an exception here leaves the
        // request waiting. It may run again if the unit is repeated, so it must bear repetition,
        // as GravarNumeroInutil does.
        if (registrar)
            registrar();
        // An XML already stored is kept, so a repeated confirmation does not replace the first
        // document.
        c.ExecSQL(P("UPDATE NFE_INUTILIZACOES SET ESTADO='INUTILIZADA', CSTAT=:CS, PROTOCOLO=:P, TENTATIVA=CURRENT_TIMESTAMP, "
                    "RESPOSTA=CURRENT_TIMESTAMP, XML=COALESCE(XML, :X) WHERE ID=:ID"),
                  {{P("CS"), cStat}, {P("P"), Codigo30(protocolo)}, {P("ID"), id},
                   {P("X"), xml.isEmpty() ? QVariant() : QVariant(xml)}});
    });
}

