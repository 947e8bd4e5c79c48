#include "CartasCorrecao.h"

#include "EventoCancelamento.h"

#include <QDateTime>

#include "App.Funcoes.h"
#include "App.SQL.h"
#include "Classe.Parametros.h"
#include "ChavesPendentes.h"
#include "CrvDFeUtil.h"
#include "CrvQuery.h"
#include "CrvTimeZone.h"
#include "CrvUtil.h"
#include "DestinoDocumentoNFe.h"
#include "TrechoTexto.h"
#include "component/CrvNFe.h"
#include "component/CrvNFeNotasFiscais.h"
#include "messages/pcnEventoNFe.h"
#include "messages/pcnRetEnvEventoNFe.h"
#include "webservices/CrvNFeConsulta.h"
#include "webservices/CrvWebServicesNFe.h"
#include "webservices/ResultadoSefaz.h"
#include "TextosNFe.h"

const QString kMarcaCartaCorrecao = QStringLiteral(" [Carta de Correção Enviada]");

namespace {

QList<TCartaPedida> LerCartas(const QString& filtro, const QVariantHash& p)
{
    QList<TCartaPedida> r;
    TQueryPtr q = AbrirQuery(P("SELECT ID, EMPRESA, ID_VENDA, CHAVE, SEQUENCIA, CORRECAO FROM NFE_CARTAS_CORRECAO WHERE "
                               "ESTADO = 'PEDIDA' AND ") + filtro + P(" ORDER BY ID"),
                             p);
    for (; !q->Eof(); q->Next()) {
        TCartaPedida c;
        c.Id = q->FieldByName(P("ID")).AsInteger();
        c.Empresa = q->FieldByName(P("EMPRESA")).AsInteger();
        c.Venda = q->FieldByName(P("ID_VENDA")).AsInteger();
        c.Chave = q->FieldByName(P("CHAVE")).AsString().trimmed();
        c.Sequencia = q->FieldByName(P("SEQUENCIA")).AsInteger();
        c.Correcao = q->FieldByName(P("CORRECAO")).AsString();
        r << c;
    }
    return r;
}

// The letters' record is written under its note's lock, as the owner's (step 053's guard).
void Atualizar(int venda, const QString& sql, const QVariantHash& p)
{
    TransicaoDocumento(venda, [&](const TEstadoDocumento&, TCrvConexao& c) { c.ExecSQL(sql, p); });
}

// The letter's event sent once; what SEFAZ answered about it.
TRespostaCarta EnviarCarta(TCrvNFe& nfe, const QString& cnpj, const TCartaPedida& c)
{
    TRespostaCarta r;
    qint64 lote = 0;
    TInfEvento& e = NovoLoteDeUmEvento(nfe, cnpj, lote);
    e.dhEvento = DataHoraNaUF(Parametros->Empresa.UF);
    e.tpEvento = teCCe;
    e.chNFe = c.Chave;
    e.nSeqEvento = c.Sequencia;
    e.detEvento.xCorrecao = c.Correcao;
    e.detEvento.SetxCondUso(QString());
    const TRetInfEvento* ret = EnviarLoteDeUmEvento(nfe, lote);
    if (!ret)
        return r;
    r.cStat = ret->cStat;
    r.Respondeu = ret->cStat > 0;
    r.Protocolo = ret->nProt;
    r.Motivo = TextoSefaz(ret->xMotivo);
    r.Registrada = ret->cStat == 135 || ret->cStat == 136;
    if (r.Registrada)
        r.ProcEvento = ret->XML;
    return r;
}

// A letter's text as SEFAZ keeps it: the comparison takes neither case, accents nor spacing.
QString TextoComparavel(const QString& t)
{
    QString r;
    for (const QChar ch : t.normalized(QString::NormalizationForm_D))
        if (ch.category() != QChar::Mark_NonSpacing)
            r += ch;
    return r.simplified().toUpper();
}

enum class TCartaNaConsulta
{
    Esta,    // the query lists this very letter (its sequence and text) registered
    Outra,   // the sequence is another letter's
    Nenhuma, // no answer, or the sequence is not listed: unknown
};

// 573: SEFAZ holds an event of this letter's sequence. Only the key's query listing this letter
// (its sequence with its text) confirms it, with that event's protocol.
TCartaNaConsulta Confirmar(TCrvNFe& nfe, const TCartaPedida& c, TRespostaCarta& r)
{
    nfe.NotasFiscais().Clear();
    try {
        nfe.Consultar(c.Chave);
    } catch (const std::exception&) {
    }
    TNFeConsulta& q = nfe.WebServices().Consulta();
    if (!RespostaDaConsulta(q).Respondeu)
        return TCartaNaConsulta::Nenhuma;
    TCartaNaConsulta achada = TCartaNaConsulta::Nenhuma;
    for (const TRetEventoNFeCollectionItem& ev : q.procEventoNFe()) {
        const QString texto = ev.RetEventoNFe.InfEvento.detEvento.xCorrecao;
        for (const TRetInfEventoCollectionItem& i : ev.RetEventoNFe.retEvento) {
            const TRetInfEvento& ret = i.RetInfEvento;
            if (ret.tpEvento != teCCe || ret.nSeqEvento != c.Sequencia || (ret.cStat != 135 && ret.cStat != 136) ||
                (!ret.chNFe.isEmpty() && ret.chNFe != c.Chave))
                continue;
            if (TextoComparavel(texto) != TextoComparavel(c.Correcao)) {
                achada = TCartaNaConsulta::Outra;
                continue;
            }
            r.Respondeu = r.Registrada = r.DuplicidadeConfirmada = true;
            r.cStat = ret.cStat;
            r.Protocolo = ret.nProt;
            r.Motivo = TextoSefaz(ret.xMotivo);
            // the accountant's copy is the event as SEFAZ lists it, as for a letter registered now
            r.ProcEvento = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + ev.RetEventoNFe.XML;
            return TCartaNaConsulta::Esta;
        }
    }
    return achada;
}

// The sequence after every letter of the note SEFAZ may hold (registered or still asked) and the
// note's own count, read under the lock the caller's transition holds on the note.
int SequenciaSeguinte(TCrvConexao& cx, int venda, const QString& chave)
{
    auto q = std::make_unique<TCrvQuery>(&cx);
    q->SetSQL(P("SELECT MAXVALUE(COALESCE((SELECT NFE_CCE_SEQUENCIA FROM VENDAS WHERE CODIGO = :V), 0), "
                "COALESCE((SELECT MAX(SEQUENCIA) FROM NFE_CARTAS_CORRECAO WHERE CHAVE = :K AND ESTADO <> 'RECUSADA'), 0)) + 1 "
                "FROM RDB$DATABASE"));
    q->ParamByName(P("V")).SetAsInteger(venda);
    q->ParamByName(P("K")).SetAsString(chave);
    q->Open();
    return q->Fields(0).AsInteger();
}

// The letter, still asked, moved to the note's next free sequence before it leaves again; false
// when it is no longer asked.
bool ParaASequenciaSeguinte(TCartaPedida& c)
{
    bool movida = false;
    TransicaoDocumento(c.Venda, [&](const TEstadoDocumento&, TCrvConexao& cx) {
        movida = false;
        auto q = std::make_unique<TCrvQuery>(&cx);
        q->SetSQL(P("SELECT ID FROM NFE_CARTAS_CORRECAO WHERE ID = :ID AND ESTADO = 'PEDIDA' WITH LOCK"));
        q->ParamByName(P("ID")).SetAsInteger(c.Id);
        q->Open();
        if (q->IsEmpty())
            return;
        const int seq = SequenciaSeguinte(cx, c.Venda, c.Chave);
        cx.ExecSQL(P("UPDATE NFE_CARTAS_CORRECAO SET SEQUENCIA = :S, TENTATIVA = CURRENT_TIMESTAMP WHERE ID = :ID"),
                   {{P("S"), seq}, {P("ID"), c.Id}});
        c.Sequencia = seq;
        movida = true;
    });
    return movida;
}

} // namespace

void PedirCartaCorrecao(TCartaPedida& c, const QString& usuario)
{
    // the sequence taken and the letter recorded under the note's lock: two terminals never take
    // the same one (and the record's key and sequence are unique)
    TransicaoDocumento(c.Venda, [&](const TEstadoDocumento&, TCrvConexao& cx) {
        c.Sequencia = SequenciaSeguinte(cx, c.Venda, c.Chave);
        auto ins = std::make_unique<TCrvQuery>(&cx);
        ins->SetSQL(P("INSERT INTO NFE_CARTAS_CORRECAO (EMPRESA, ID_VENDA, CHAVE, SEQUENCIA, CORRECAO, ESTADO, USUARIO, MOMENTO, "
                      "TENTATIVA) VALUES (:E, :V, :K, :S, :T, 'PEDIDA', :U, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP) RETURNING ID"));
        ins->ParamByName(P("E")).SetAsInteger(c.Empresa);
        ins->ParamByName(P("V")).SetAsInteger(c.Venda);
        ins->ParamByName(P("K")).SetAsString(c.Chave);
        ins->ParamByName(P("S")).SetAsInteger(c.Sequencia);
        ins->ParamByName(P("T")).SetAsString(c.Correcao.left(1000));
        ins->ParamByName(P("U")).SetAsString(usuario.left(200));
        ins->Open();
        c.Id = ins->Fields(0).AsInteger();
    });
}

QList<TCartaPedida> CartasPedidas(int empresa) { return LerCartas(P("EMPRESA = :E"), {{P("E"), empresa}}); }

QList<TCartaPedida> CartasPedidasDaNota(int venda) { return LerCartas(P("ID_VENDA = :V"), {{P("V"), venda}}); }

int CartasAResolver(int empresa)
{
    return AbrirQuery(P("SELECT COUNT(*) FROM NFE_CARTAS_CORRECAO WHERE EMPRESA = :E AND ESTADO = 'PEDIDA'"), {{P("E"), empresa}})
        ->Fields(0)
        .AsInteger();
}

bool CartasEsperamResposta(int empresa)
{
    // SEFAZ's last answer about a key, a voiding or a letter of the company's NF-e
    const QString ultima = P("MAXVALUE(COALESCE((SELECT MAX(R.RESPOSTA) FROM NFE_CHAVES R WHERE R.EMPRESA=:E AND "
                             "R.MODELO='55'), TIMESTAMP '1900-01-01'), COALESCE((SELECT MAX(I.RESPOSTA) FROM NFE_INUTILIZACOES I "
                             "WHERE I.EMPRESA=:E AND I.MODELO='55'), TIMESTAMP '1900-01-01'), COALESCE((SELECT MAX(C.RESPOSTA) "
                             "FROM NFE_CARTAS_CORRECAO C WHERE C.EMPRESA=:E), TIMESTAMP '1900-01-01'))");
    return AbrirQuery(P("SELECT COUNT(*) FROM NFE_CARTAS_CORRECAO K WHERE K.EMPRESA=:E AND K.ESTADO='PEDIDA' AND "
                        "(K.TENTATIVA IS NULL OR K.TENTATIVA < ") + ultima + P(")"),
                      {{P("E"), empresa}})
               ->Fields(0)
               .AsInteger() > 0;
}

TRespostaCarta EnviarCartaPedida(TCrvNFe& nfe, const QString& cnpj, const TCartaPedida& pedida)
{
    TCartaPedida c = pedida;
    TRespostaCarta r;
    // a sequence SEFAZ holds under another letter: this one goes again under the next, at most
    // as far as SEFAZ counts letters
    for (int vez = 0; vez < kMaxCartasPorNota; ++vez) {
        r = EnviarCarta(nfe, cnpj, c);
        if (r.cStat != 573)
            break;
        TRespostaCarta confirmada;
        const TCartaNaConsulta achada = Confirmar(nfe, c, confirmada);
        if (achada == TCartaNaConsulta::Esta) {
            r = confirmada;
            break;
        }
        r = TRespostaCarta(); // its fate unknown until the query lists it or another letter
        if (achada != TCartaNaConsulta::Outra || !ParaASequenciaSeguinte(c))
            break;
    }
    r.Sequencia = c.Sequencia;
    const QVariantHash id{{P("ID"), c.Id}};
    if (r.Registrada) {
        RegistrarCartaCorrecaoNFe(c.Venda, c.Sequencia, kMarcaCartaCorrecao, [&](TCrvConexao& cx) {
            // the letter's processed event lives with it: any terminal prints or sends it from here
            cx.ExecSQL(P("UPDATE NFE_CARTAS_CORRECAO SET ESTADO='REGISTRADA', CSTAT=:CS, PROTOCOLO=:P, "
                         "TENTATIVA=CURRENT_TIMESTAMP, RESPOSTA=CURRENT_TIMESTAMP, XML=COALESCE(XML, :X) WHERE ID=:ID"),
                       {{P("CS"), r.cStat}, {P("P"), r.Protocolo.trimmed().left(30)}, {P("ID"), c.Id},
                        {P("X"), r.ProcEvento.isEmpty() ? QVariant() : QVariant(r.ProcEvento)}});
        });
        // the accountant's copy, beside the note's other events
        GuardarProcEvento(nfe, teCCe, QStringLiteral("110110"), cnpj, c.Chave, c.Sequencia, QDateTime::currentDateTime(),
                          r.ProcEvento);
    } else if (!r.Respondeu || StatusIndisponivel(r.cStat)) {
        // SEFAZ may hold it: asked again at the next exchange
        Atualizar(c.Venda, P("UPDATE NFE_CARTAS_CORRECAO SET TENTATIVA=CURRENT_TIMESTAMP WHERE ID=:ID AND ESTADO='PEDIDA'"), id);
    } else {
        Atualizar(c.Venda, P("UPDATE NFE_CARTAS_CORRECAO SET ESTADO='RECUSADA', CSTAT=:CS, MOTIVO=:M, TENTATIVA=CURRENT_TIMESTAMP, "
                    "RESPOSTA=CURRENT_TIMESTAMP WHERE ID=:ID AND ESTADO='PEDIDA'"),
                  {{P("CS"), r.cStat}, {P("M"), r.Motivo.left(255)}, {P("ID"), c.Id}});
    }
    return r;
}
