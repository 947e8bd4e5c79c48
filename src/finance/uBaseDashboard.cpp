/*
 * Gathers the home dashboard's figures for one company and one day. GerarDadosDashboard is the
 * centre: it derives the current and previous month from the given day, runs read-only queries
 * through Abrir and fills a TDadosDashboard that it returns by value. The finance queries run when
 * their Ver flags allow it. TBaseDashboard keeps the latest result in Dados and is reachable
 * through the global BaseDashboard while it lives, so GeraDados must run before Dados holds real
 * figures.
 */
#include "uBaseDashboard.h"

#include "App.SQL.h"
#include "CrvQuery.h"
#include "VendaQueConta.h"

TBaseDashboard* BaseDashboard = nullptr;

namespace {

// Values are matched to the SQL by parameter name, and a name the SQL does not use is skipped.
// That lets one set of values serve several conditions, as SaldoAberto does. The query comes back
// open, and read-only because the dashboard just displays.
TQueryPtr Abrir(const QString& sql, const QVariantHash& p)
{
    TQueryPtr q = CriarQuery();
    q->ReadOnly = true;
    q->SetSQL(sql);
    for (auto it = p.begin(); it != p.end(); ++it)
        if (TCrvParam* par = q->FindParam(it.key()))
            par->SetValue(it.value());
    q->Open();
    return q;
}

Currency Dinheiro(const TCrvField& f) { return f.IsNull() ? Currency(0) : f.AsCurrency(); }

// The sum of the period as a card shows it: empty when the period has no row.
QString TextoCartao(const QString& sql, const QVariantHash& p)
{
    // The SQL must give the sum in column 0 and the row count in column 1. A sum without GROUP BY
    // yields a row even when nothing matched, so the count decides: no sales gives an empty text,
    // while a sale of 100 fully offset by a return has a count of 2 and still shows a zero amount.
    TQueryPtr q = Abrir(sql, p);
    if (q->IsEmpty() || q->Fields(1).AsInteger() == 0)
        return QString();
    return QStringLiteral("R$ ") + Dinheiro(q->Fields(0)).ToBR(2, true);
}

// The table name and the condition are pasted into the SQL text, so they must be literals from
// this code; the values are bound. A condition may use HOJE, or INICIO and FIM, since Abrir
// ignores the ones it does not name.
Currency SaldoAberto(const char* tabela, const char* condicao, int empresa, const QDate& hoje)
{
    TQueryPtr q = Abrir(QStringLiteral("SELECT COALESCE(SUM(VALOR_SALDO),0) AS TOTAL FROM %1 WHERE QUITADO = 'NAO' AND "
                                       "EMPRESA=:EMPRESA AND %2")
                            .arg(QLatin1String(tabela), QLatin1String(condicao)),
                        {{QStringLiteral("EMPRESA"), empresa}, {QStringLiteral("HOJE"), hoje},
                         {QStringLiteral("INICIO"), PeriodoMes(hoje).first}, {QStringLiteral("FIM"), PeriodoMes(hoje).second}});
    const Currency v = Dinheiro(q->Fields(0));
    // A negative total is shown as zero, so a sum of -50 gives 0.
    return v > Currency(0) ? v : Currency(0);
}

// Gives pairs of day of the month and value. Days without a counting sale get no pair, so whoever
// draws the series has to place values by day number and not by position. The period must lie
// within one month, or equal day numbers would mix.
QList<QPair<int, Currency>> VendasPorDia(int empresa, const QPair<QDate, QDate>& p)
{
    QList<QPair<int, Currency>> r;
    TQueryPtr q = Abrir(QStringLiteral("select COALESCE(sum(") + ValorVendaQueConta(QStringLiteral("TOTAL_NF")) +
                            QStringLiteral("),0) as Valor, EXTRACT(day FROM EMISSAO) as data from VENDAS "
                                           "WHERE EMPRESA = :E and EMISSAO >= :I and EMISSAO <= :F and ") + CondicaoVendaQueConta() + QStringLiteral(" "
                                       "group by EMISSAO"),
                        {{QStringLiteral("E"), empresa}, {QStringLiteral("I"), p.first}, {QStringLiteral("F"), p.second}});
    for (q->First(); !q->Eof(); q->Next())
        r.append({q->Fields(1).AsInteger(), Dinheiro(q->Fields(0))});
    return r;
}

} // namespace

// The last day is found by going to the next month's first day and one day back, which handles
// month lengths and leap years: 15 Feb 2024 gives 1 Feb, then 1 Mar, then 29 Feb.
QPair<QDate, QDate> PeriodoMes(const QDate& dia)
{
    const QDate inicio(dia.year(), dia.month(), 1);
    return {inicio, inicio.addMonths(1).addDays(-1)};
}

TDadosDashboard GerarDadosDashboard(int empresa, const QDate& hoje, const TDadosDashboard& visao)
{
    TDadosDashboard d;
    // Just the three flags are taken over from visao; any figures it carries are ignored.
    d.VerReceber = visao.VerReceber;
    d.VerPagar = visao.VerPagar;
    d.VerCaixa = visao.VerCaixa;
    const auto atual = PeriodoMes(hoje);
    // The day before the month's first falls in the previous month, also across a year: for 10 Jan
    // 2025 it is 31 Dec 2024, so the period is 1 to 31 Dec 2024.
    const auto anterior = PeriodoMes(atual.first.addDays(-1));
    // every figure is the current company's: a second company never sees the first one's money
    auto periodo = [empresa](const QPair<QDate, QDate>& p) {
        return QVariantHash{{QStringLiteral("E"), empresa}, {QStringLiteral("I"), p.first}, {QStringLiteral("F"), p.second}};
    };
    const QString compras = QStringLiteral("select SUM(co.TOTAL_NF), COUNT(*) from compras co where co.codigo>0 and co.EMPRESA=:E "
                                           "and co.data>=:I and co.data<=:F and ATUALIZADO='SIM'");
    d.CompraAtual = TextoCartao(compras, periodo(atual));
    d.CompraAnterior = TextoCartao(compras, periodo(anterior));
    // a customer's return takes its value back from the month's sales
    const QString vendas = QStringLiteral("select SUM(") + ValorVendaQueConta(QStringLiteral("TOTAL_NF")) +
                           QStringLiteral("), COUNT(*) from VENDAS WHERE empresa=:E and emissao>=:I and "
                                          "emissao<=:F and ") + CondicaoVendaQueConta();
    d.VendaAtual = TextoCartao(vendas, periodo(atual));
    d.VendaAnterior = TextoCartao(vendas, periodo(anterior));
    d.ItensCad = Abrir(QStringLiteral("select count(descricao) from cad_Produtos where empresa=:id and ativo = 'SIM'"),
                       {{QStringLiteral("id"), empresa}})->Fields(0).AsLargeInt();
    d.ItensNegativo = Abrir(QStringLiteral("select count(descricao) from cad_Produtos where empresa=:id and ESTOQUESALDO <0"),
                            {{QStringLiteral("id"), empresa}})->Fields(0).AsLargeInt();
    const char* hojeCond = "VENCIMENTO = :HOJE";
    // The calendar month of today as a range, so the due-date index serves it.
    const char* mesCond = "VENCIMENTO BETWEEN :INICIO AND :FIM";
    const char* atrasoCond = "VENCIMENTO < :HOJE";
    if (d.VerReceber) {
        d.vReceberHoje = SaldoAberto("FIN_CTARECEBER", hojeCond, empresa, hoje);
        // This covers the whole month, past days included, so the three figures overlap and must
        // not be added up: on the 15th, a balance due on the 10th counts both here and as overdue.
        d.vRestanteReceber = SaldoAberto("FIN_CTARECEBER", mesCond, empresa, hoje);
        d.vRecebimentosAtraso = SaldoAberto("FIN_CTARECEBER", atrasoCond, empresa, hoje);
    }
    if (d.VerPagar) {
        d.vPagarHoje = SaldoAberto("FIN_CTAPAGAR", hojeCond, empresa, hoje);
        d.vRestantePagar = SaldoAberto("FIN_CTAPAGAR", mesCond, empresa, hoje);
        d.vPagamentosAtraso = SaldoAberto("FIN_CTAPAGAR", atrasoCond, empresa, hoje);
    }

    // Quantities sold per product, less what customers returned; the period's sales are found
    // through the date index and their lines through the sale's key, and only then named.
    TQueryPtr mv = Abrir(QStringLiteral("SELECT FIRST 10 T.QTD_VENDIDO, T.ID_PRODUTO, P.DESCRICAO AS NOME_PRODUTO FROM (SELECT "
                                        "VI.ID_PRODUTO, SUM(") + ValorVendaQueConta(QStringLiteral("VI.QUANTIDADE"), QStringLiteral("V")) +
                             QStringLiteral(") AS QTD_VENDIDO FROM VENDAS V JOIN VENDAS_ITENS VI ON VI.CODIGO = "
                                        "V.CODIGO WHERE V.EMPRESA = :E AND ") + CondicaoVendaQueConta(QStringLiteral("V")) + QStringLiteral(" AND V.EMISSAO BETWEEN :I AND :F GROUP BY VI.ID_PRODUTO) T "
                                        "JOIN CAD_PRODUTOS P ON P.CODIGO = T.ID_PRODUTO WHERE T.QTD_VENDIDO > 0 ORDER BY 1 DESC, 3"),
                         periodo(atual));
    // Column 0 is the quantity, carried in a Currency although it is no money, and column 2 the
    // name. Equal quantities are ordered by name, which keeps the list stable between refreshes.
    for (mv->First(); !mv->Eof(); mv->Next())
        d.MaisVendidos.append({mv->Fields(2).AsString(), Dinheiro(mv->Fields(0))});
    // the payment kinds are the month's register entries of sales that count, the register open
    // or closed (closing it does not undo its sales); the register's own rows (opening float,
    // reinforcements) are no sale
    if (d.VerCaixa) {
        TQueryPtr fp = Abrir(QStringLiteral("SELECT CASE CM.ESPECIE WHEN 'DINHEIRO' THEN 'Dinheiro' WHEN 'C-CREDITO' THEN 'Cartão de "
                                            "Credito' WHEN 'C-DEBITO' THEN 'Cartão de Debito' WHEN 'PRAZO' THEN 'Prazo' WHEN 'CHEQUE' "
                                            "THEN 'Cheque' WHEN 'PIX' THEN 'PIX' END AS MOVIMENTO, COALESCE(SUM(VLR_CREDITO),0) AS "
                                            "ENTRADA FROM CAIXA C JOIN CAIXA_MOVIMENTO CM ON CM.ID_CAIXA = C.ID WHERE C.EMPRESA = :E AND "
                                            "CM.DATA BETWEEN :I AND :F AND EXISTS (SELECT 1 FROM VENDAS V "
                                            "WHERE V.CODIGO = CM.ID_VENDA AND ") + CondicaoVendaQueConta(QStringLiteral("V")) +
                                 QStringLiteral(") GROUP BY 1 ORDER BY 2 DESC"),
                             periodo(atual));
        for (fp->First(); !fp->Eof(); fp->Next())
            d.FormasPagamento.append({fp->Fields(0).AsString(), Dinheiro(fp->Fields(1))});
        // Unlike the payment kinds, this covers the whole life of the registers now open, whatever
        // the month, and includes their own rows such as the opening float.
        TQueryPtr ce = Abrir(QStringLiteral("SELECT COALESCE(SUM(VLR_CREDITO),0), COALESCE(SUM(VLR_DEBITO),0), COUNT(*) FROM "
                                            "CAIXA C JOIN CAIXA_MOVIMENTO CM ON CM.ID_CAIXA = C.ID WHERE C.EMPRESA = :E AND C.STATUS = 'ABERTO'"),
                             {{QStringLiteral("E"), empresa}});
        d.CaixaEntrada.append({QStringLiteral("TOTAL"), Dinheiro(ce->Fields(0))});
        // The entry total is added even when it is zero, but the exit total needs at least one
        // movement in an open register, so CaixaSaida may be empty while CaixaEntrada has its row.
        if (ce->Fields(2).AsInteger() > 0)
            d.CaixaSaida.append({QStringLiteral("TOTAL"), Dinheiro(ce->Fields(1))});
    }
    d.VendasDiaAtual = VendasPorDia(empresa, atual);
    d.VendasDiaAnterior = VendasPorDia(empresa, anterior);
    return d;
}

TBaseDashboard::TBaseDashboard(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("BaseDashboard"));
    BaseDashboard = this;
}

TBaseDashboard::~TBaseDashboard()
{
    // The global is cleared just when it still points here; if a later instance has taken it over,
    // destroying this one must not unhook that one.
    if (BaseDashboard == this)
        BaseDashboard = nullptr;
}

// No visao is passed, so the default flags apply and the receivable, payable and register figures
// are read too. The previous Dados is replaced as a whole.
void TBaseDashboard::GeraDados(int empresa, const QDate& hoje) { Dados = GerarDadosDashboard(empresa, hoje); }
