#include "NFeDevolucao.h"

#include <QMap>
#include <QRegularExpression>

#include "App.SQL.h"
#include "CrvException.h"
#include "CrvQuery.h"
#include "CrvUtil.h"
#include "DestinoDocumentoNFe.h"
#include "NFeCalculos.h"

namespace {

QString P(const char* n) { return QString::fromUtf8(n); }

// A query on the unit's connection `c`, or on the shared one when there is none.
TQueryPtr Abrir(TCrvConexao* c, const QString& sql, const QVariantHash& parametros)
{
    if (!c)
        return AbrirQuery(sql, parametros);
    auto q = std::make_unique<TCrvQuery>(c);
    q->SetSQL(sql);
    for (auto it = parametros.begin(); it != parametros.end(); ++it)
        q->ParamByName(it.key()).SetValue(it.value());
    q->Open();
    return q;
}

TEstadoDocumento Estado(TCrvConexao* c, int codigo)
{
    if (!c)
        return LerEstadoDocumento(codigo);
    TQueryPtr q = Abrir(c, QStringLiteral("SELECT %1 FROM VENDAS WHERE CODIGO = :C").arg(ColunasEstadoDocumento()),
                        {{P("C"), codigo}});
    if (q->IsEmpty())
        return {};
    return EstadoDaLinha(*q);
}

QString Quantidade(Currency q) { return q.ToBR(4, true).remove(QRegularExpression(QStringLiteral(",?0+$"))); }

struct TItemDevolvido
{
    QString Descricao;
    Currency Quantidade;
};

// Quantity per product of a note's items (the sale's cancelled lines left out).
QMap<int, TItemDevolvido> ItensDaNota(TCrvConexao* c, int codigo)
{
    QMap<int, TItemDevolvido> r;
    TQueryPtr q = Abrir(c, P("SELECT ID_PRODUTO, DESCRICAO, QUANTIDADE FROM VENDAS_ITENS WHERE CODIGO = :C AND "
                               "COALESCE(STATUS, '') <> 'C' ORDER BY ITEM"),
                             {{P("C"), codigo}});
    for (; !q->Eof(); q->Next()) {
        TItemDevolvido& i = r[q->FieldByName(P("ID_PRODUTO")).AsInteger()];
        if (i.Descricao.isEmpty())
            i.Descricao = q->FieldByName(P("DESCRICAO")).AsString().trimmed();
        i.Quantidade += q->FieldByName(P("QUANTIDADE")).AsCurrency();
    }
    return r;
}

// What the purchase put in stock, per product (the supplier's units times the fraction).
QMap<int, Currency> ItensDaCompra(TCrvConexao* c, int compra)
{
    QMap<int, Currency> r;
    TQueryPtr q = Abrir(c, P("SELECT IDPRODUTO, CASE WHEN COALESCE(QTD_SALDO, 0) > 0 THEN QTD_SALDO ELSE "
                               "COALESCE(QUANTIDADE, 0) END AS QTD FROM COMPRAS_ITENS WHERE CODIGO = :C"),
                             {{P("C"), compra}});
    for (; !q->Eof(); q->Next())
        r[q->FieldByName(P("IDPRODUTO")).AsInteger()] += q->FieldByName(P("QTD")).AsCurrency();
    return r;
}

} // namespace

void ConferirDirecaoCFOP(int codigo)
{
    TQueryPtr v = AbrirQuery(P("SELECT OPERACAO, CFOP FROM VENDAS WHERE CODIGO = :C"), {{P("C"), codigo}});
    if (v->IsEmpty())
        return;
    const QString operacao = v->FieldByName(P("OPERACAO")).AsString().trimmed();
    const TDirecaoCFOP direcao = operacao == u"ENTRADA" ? TDirecaoCFOP::Entrada
                                 : operacao == u"SAIDA" ? TDirecaoCFOP::Saida
                                                        : TDirecaoCFOP::Nenhuma;
    if (direcao == TDirecaoCFOP::Nenhuma)
        return;
    const auto conferir = [&](int cfop, const QString& onde) {
        const TDirecaoCFOP d = DirecaoCFOP(cfop);
        if (d == TDirecaoCFOP::Nenhuma || d == direcao)
            return;
        throw ECrvException(QStringLiteral("O CFOP %1 %2 é de %3, e a Operação da nota é %4. Corrija o CFOP ou a Operação "
                                           "antes de transmitir.")
                                .arg(cfop)
                                .arg(onde, d == TDirecaoCFOP::Entrada ? P("entrada") : P("saída"), operacao));
    };
    conferir(v->FieldByName(P("CFOP")).AsInteger(), P("da nota"));
    TQueryPtr i = AbrirQuery(P("SELECT ITEM, CFOP FROM VENDAS_ITENS WHERE CODIGO = :C ORDER BY ITEM"), {{P("C"), codigo}});
    for (; !i->Eof(); i->Next())
        conferir(i->FieldByName(P("CFOP")).AsString().trimmed().toInt(),
                 QStringLiteral("do item %1").arg(i->FieldByName(P("ITEM")).AsInteger()));
}

namespace {

// `c`: inside the signing unit, where the referenced document's row is locked first, so a return of
// it signed by another terminal meanwhile is waited for and counted.
void Conferir(TCrvConexao* c, int codigo)
{
    TQueryPtr v = Abrir(c, P("SELECT EMPRESA, FINALIDADE, OPERACAO, CHAVE_NFE_REFERENCIADA FROM VENDAS WHERE CODIGO = :C"),
                             {{P("C"), codigo}});
    if (v->IsEmpty() || v->FieldByName(P("FINALIDADE")).AsString().trimmed() != u"3")
        return;
    const int empresa = v->FieldByName(P("EMPRESA")).AsInteger();
    const QString chave = SomenteDigitos(v->FieldByName(P("CHAVE_NFE_REFERENCIADA")).AsString());
    const bool doCliente = v->FieldByName(P("OPERACAO")).AsString().trimmed() != u"SAIDA";

    // what the referenced document carried, per product
    QMap<int, TItemDevolvido> carregado;
    if (doCliente) {
        TQueryPtr k = Abrir(c, P("SELECT CODIGO FROM VENDAS WHERE EMPRESA = :E AND NFE_CHAVEACESSO = :K AND CODIGO <> :C"),
                                 {{P("E"), empresa}, {P("K"), chave}, {P("C"), codigo}});
        if (chave.size() != 44 || k->IsEmpty())
            throw ECrvException(QStringLiteral("A chave referenciada %1 não é de uma venda desta empresa. A devolução de um "
                                               "cliente referencia a NF-e ou NFC-e da venda.")
                                    .arg(chave));
        const int venda = k->FieldByName(P("CODIGO")).AsInteger();
        if (c)
            Abrir(c, P("SELECT CODIGO FROM VENDAS WHERE CODIGO = :C WITH LOCK"), {{P("C"), venda}});
        const TEstadoDocumento d = Estado(c, venda);
        if (!Autorizada(d) || CanceladaNFe(d))
            throw ECrvException(QStringLiteral("A venda da chave referenciada %1 não está autorizada pela SEFAZ ou foi "
                                               "cancelada: ela não pode ser devolvida.")
                                    .arg(chave));
        // a cancellation asked whose answer is still coming may stand at SEFAZ already
        if (!Abrir(c, P("SELECT 1 FROM NFE_CHAVES WHERE CHAVE = :K AND PEDIDO = :P"), {{P("K"), chave}, {P("P"), kPedidoCancelar}})
                 ->IsEmpty())
            throw ECrvException(QStringLiteral("O cancelamento da venda da chave referenciada %1 foi pedido à SEFAZ e aguarda "
                                               "resposta: ela não pode ser devolvida.")
                                    .arg(chave));
        carregado = ItensDaNota(c, d.Codigo);
    } else {
        TQueryPtr k = Abrir(c, P("SELECT MIN(CODIGO) FROM COMPRAS WHERE EMPRESA = :E AND TRIM(CHAVE_NFE) = :K"),
                                 {{P("E"), empresa}, {P("K"), chave}});
        if (chave.size() != 44 || k->Fields(0).IsNull())
            throw ECrvException(QStringLiteral("A chave referenciada %1 não é de uma compra lançada nesta empresa. A devolução "
                                               "ao fornecedor referencia a NF-e da compra.")
                                    .arg(chave));
        const int codigoCompra = k->Fields(0).AsInteger();
        if (c)
            Abrir(c, P("SELECT CODIGO FROM COMPRAS WHERE CODIGO = :C WITH LOCK"), {{P("C"), codigoCompra}});
        const QMap<int, Currency> compra = ItensDaCompra(c, codigoCompra);
        for (auto it = compra.begin(); it != compra.end(); ++it)
            carregado[it.key()].Quantidade = it.value();
    }

    // what the other live returns of that document gave back already
    QMap<int, Currency> devolvido;
    TQueryPtr outras = Abrir(c, P("SELECT CODIGO, CHAVE_NFE_REFERENCIADA FROM VENDAS WHERE EMPRESA = :E AND "
                                    "FINALIDADE = '3' AND CODIGO <> :C"),
                                  {{P("E"), empresa}, {P("C"), codigo}});
    for (; !outras->Eof(); outras->Next()) {
        if (SomenteDigitos(outras->FieldByName(P("CHAVE_NFE_REFERENCIADA")).AsString()) != chave)
            continue;
        const TEstadoDocumento d = Estado(c, outras->FieldByName(P("CODIGO")).AsInteger());
        if (!(SefazPodeTerNFe(d) || ContingenciaNFe(d)) || CanceladaNFe(d) || Denegada(d))
            continue;
        const QMap<int, TItemDevolvido> itens = ItensDaNota(c, d.Codigo);
        for (auto it = itens.begin(); it != itens.end(); ++it)
            devolvido[it.key()] += it.value().Quantidade;
    }

    const QString documento = doCliente ? P("venda") : P("compra");
    const QMap<int, TItemDevolvido> estes = ItensDaNota(c, codigo);
    for (auto it = estes.begin(); it != estes.end(); ++it) {
        const QString produto = QStringLiteral("%1 - %2").arg(it.key()).arg(it.value().Descricao);
        if (!carregado.contains(it.key()))
            throw ECrvException(
                QStringLiteral("O produto %1 não consta da %2 referenciada: a devolução leva só os produtos dela.").arg(produto, documento));
        const Currency total = carregado.value(it.key()).Quantidade;
        const Currency antes = devolvido.value(it.key());
        if (antes + it.value().Quantidade > total)
            throw ECrvException(QStringLiteral("A devolução do produto %1 passa do que foi %2: %3 na nota referenciada, %4 "
                                               "já devolvido e %5 nesta devolução.")
                                    .arg(produto, doCliente ? P("vendido") : P("comprado"), Quantidade(total),
                                         Quantidade(antes), Quantidade(it.value().Quantidade)));
    }
}

} // namespace

void ConferirDevolucao(int codigo) { Conferir(nullptr, codigo); }

void ConferirDevolucao(TCrvConexao& conexao, int codigo) { Conferir(&conexao, codigo); }

QList<int> DevolucoesDaVenda(int venda)
{
    TQueryPtr v = AbrirQuery(P("SELECT EMPRESA, NFE_CHAVEACESSO FROM VENDAS WHERE CODIGO = :C"), {{P("C"), venda}});
    const QString chave = v->IsEmpty() ? QString() : SomenteDigitos(v->FieldByName(P("NFE_CHAVEACESSO")).AsString());
    if (chave.size() != 44)
        return {};
    QList<int> numeros;
    TQueryPtr r = AbrirQuery(P("SELECT CODIGO, CHAVE_NFE_REFERENCIADA FROM VENDAS WHERE EMPRESA = :E AND FINALIDADE = '3' AND "
                               "COALESCE(TRIM(OPERACAO), '') <> 'SAIDA' AND CODIGO <> :C"),
                             {{P("E"), v->FieldByName(P("EMPRESA")).AsInteger()}, {P("C"), venda}});
    for (; !r->Eof(); r->Next()) {
        if (SomenteDigitos(r->FieldByName(P("CHAVE_NFE_REFERENCIADA")).AsString()) != chave)
            continue;
        const TEstadoDocumento d = LerEstadoDocumento(r->FieldByName(P("CODIGO")).AsInteger());
        if ((SefazPodeTerNFe(d) || ContingenciaNFe(d)) && !CanceladaNFe(d) && !Denegada(d))
            numeros << d.Numero;
    }
    return numeros;
}
