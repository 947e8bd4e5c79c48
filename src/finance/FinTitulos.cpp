/*
 * Books the settlement and the reversal of a title and computes the amounts shown on the
 * settlement windows. The title type picks the table, the editable columns and the stored
 * procedure, so one path serves receivables, payables and cards. BaixarTitulo and EstornarTitulo
 * both open a transaction, lock the title row, do their own writes, run the procedure and commit
 * as the last step. The recalculation functions work apart from that path: they touch just the
 * current row of the window's dataset, and its values reach the database later, as the column list
 * given to BaixarTitulo.
 */
#include "FinTitulos.h"

#include "App.Funcoes.h"
#include "App.SQL.h"
#include "CrvException.h"
#include "CrvQuery.h"

namespace {

// The names are fixed literals because they are spliced into SQL text, where a parameter cannot
// stand for a table. The return after the switch is reached just by a value outside the enum.
const char* Tabela(TTipoTitulo t)
{
    switch (t) {
    case TTipoTitulo::Receber: return "FIN_CTARECEBER";
    case TTipoTitulo::Pagar: return "FIN_CTAPAGAR";
    case TTipoTitulo::Cartao: return "FIN_CARTAO";
    }
    return "";
}

// Columns the windows edit (fixed names: only these ever enter the SQL text).
const QStringList& ColunasEditaveis(TTipoTitulo t)
{
    // DESCONTO and DESPESAS_JUROS hold percentages; DESCONTOVALOR and DESPESAS_JUROSVALOR hold the
    // amounts worked out from them. The list also sets the order in which ColunasEditadasTitulo
    // returns the columns.
    static const QStringList titulos = {
        QStringLiteral("DESCONTO"), QStringLiteral("DESCONTOVALOR"), QStringLiteral("DESPESAS_JUROS"),
        QStringLiteral("DESPESAS_JUROSVALOR"), QStringLiteral("DESPESAS_MULTA"), QStringLiteral("DESPESAS_CARTORIO"),
        QStringLiteral("DESPESAS_BOLETO"), QStringLiteral("DESPESAS_TOTAL"), QStringLiteral("DATA_PAGTO"),
        QStringLiteral("VALOR_PAGO"), QStringLiteral("ID_PLANO_CONTA"), QStringLiteral("CONTA_CREDITO"),
        QStringLiteral("BANCO_CAIXA"), QStringLiteral("HISTORICO"), QStringLiteral("OBSERVACAO")};
    // The names must be those of FIN_CARTAO itself, since they go into the UPDATE unchanged: the
    // account plan is PLANO_CONTAS here and ID_PLANO_CONTA in the other two tables.
    static const QStringList cartao = {QStringLiteral("DESPESAS_CARTAO_VALOR"), QStringLiteral("DATA_PAGTO"),
                                       QStringLiteral("VALOR_PAGO"), QStringLiteral("BANCO_CAIXA"),
                                       QStringLiteral("PLANO_CONTAS"), QStringLiteral("HISTORICO")};
    return t == TTipoTitulo::Cartao ? cartao : titulos;
}

// Locks the title row for this transaction and returns its QUITADO ('' when there is no such row).
QString TravarTitulo(TCrvConexao* c, TTipoTitulo tipo, int empresa, int codigo)
{
    TCrvQuery q(c);
    q.ReadOnly = true;
    // A null QUITADO is read as 'NAO', so an open title that never had the column filled is not
    // mistaken for a missing one. A title without a company matches whichever company is asked
    // for. WITH LOCK keeps the row from being changed by other transactions until this one ends,
    // which is what makes the returned state reliable for the writes that follow.
    q.SetSQL(QStringLiteral("SELECT COALESCE(QUITADO, 'NAO') AS QUITADO FROM %1 WHERE CODIGO = :CODIGO "
                            "AND COALESCE(EMPRESA, :EMPRESA) = :EMPRESA WITH LOCK")
                 .arg(QLatin1String(Tabela(tipo))));
    q.ParamByName(QStringLiteral("CODIGO")).SetAsInteger(codigo);
    q.ParamByName(QStringLiteral("EMPRESA")).SetAsInteger(empresa);
    q.Open();
    return q.IsEmpty() ? QString() : q.Fields(0).AsString().trimmed();
}

// Builds one UPDATE with numbered parameters: VALOR_PAGO and HISTORICO become "VALOR_PAGO = :V1,
// HISTORICO = :V2". The WHERE has the code alone, so the company must have been checked before,
// which TravarTitulo does in the same transaction.
void GravarColunas(TCrvConexao* c, TTipoTitulo tipo, int codigo, const TColunasTitulo& colunas)
{
    // An empty list would leave SET with nothing after it, which is invalid SQL.
    if (colunas.empty())
        return;
    QStringList sets;
    QVariantHash p{{QStringLiteral("CODIGO"), codigo}};
    int n = 0;
    for (const auto& [coluna, valor] : colunas) {
        // The column name is joined to the SQL text and cannot be bound, so a name outside the
        // list stops here, before the UPDATE is run.
        if (!ColunasEditaveis(tipo).contains(coluna))
            throw ECrvException(QStringLiteral("Coluna não editável: %1").arg(coluna));
        const QString nome = QStringLiteral("V%1").arg(++n);
        sets << coluna + QStringLiteral(" = :") + nome;
        p.insert(nome, valor);
    }
    c->ExecSQL(QStringLiteral("UPDATE %1 SET %2 WHERE CODIGO = :CODIGO").arg(QLatin1String(Tabela(tipo)), sets.join(u", ")),
               p);
}

// The three procedures take the same nine values in different orders. Binding them by name lets
// one hash serve them all; the position inside each call is what must match the procedure's own
// declaration.
void ExecutarProcedimento(TCrvConexao* c, TTipoTitulo tipo, const QString& acao, int empresa, int codigo, int pessoa,
                          int caixa, int caixaBanco, int usuario, const QString& terminal, const QString& historico)
{
    QVariantHash p{{QStringLiteral("NEMPRESA"), empresa},    {QStringLiteral("NCODIGO"), codigo},
                   {QStringLiteral("NPESSOA"), pessoa},      {QStringLiteral("ACAO"), acao},
                   {QStringLiteral("PAR_CAIXAID"), caixa},   {QStringLiteral("CAIXA_BANCO"), caixaBanco},
                   {QStringLiteral("TERMINAL"), terminal},   {QStringLiteral("NUSUARIO"), usuario},
                   // no history given: the procedure writes its own
                   {QStringLiteral("HISTORICO_BANCO"), historico.isEmpty() ? QVariant() : QVariant(historico)}};
    switch (tipo) {
    case TTipoTitulo::Receber:
        c->ExecSQL(QStringLiteral("EXECUTE PROCEDURE SPFIN_CTARECEBER_BAIXAR(:NEMPRESA, :NCODIGO, :NPESSOA, :ACAO, "
                                  ":PAR_CAIXAID, :CAIXA_BANCO, :TERMINAL, :NUSUARIO, :HISTORICO_BANCO)"),
                   p);
        break;
    case TTipoTitulo::Pagar:
        c->ExecSQL(QStringLiteral("EXECUTE PROCEDURE SPCTAPAGAR_MOVTO(:NCODIGO, :NPESSOA, :ACAO, :NEMPRESA, "
                                  ":PAR_CAIXAID, :CAIXA_BANCO, :NUSUARIO, :TERMINAL, :HISTORICO_BANCO)"),
                   p);
        break;
    case TTipoTitulo::Cartao:
        // Arguments are matched by position, so the NULLs must stay where they are to keep the
        // history and the user in their places.
        c->ExecSQL(QStringLiteral("EXECUTE PROCEDURE SPFIN_CARTAO_BAIXAR(:NEMPRESA, :PAR_CAIXAID, :NCODIGO, :NPESSOA, "
                                  ":CAIXA_BANCO, :TERMINAL, :ACAO, NULL, NULL, :HISTORICO_BANCO, NULL, :NUSUARIO)"),
                   p);
        break;
    }
}

TCrvConexao* Conexao(TCrvConexao* c) { return c ? c : ConexaoPrincipal(); }

} // namespace

// Document "123" gives "123-[P]" for a payable and "123-(P)" for a receivable or a card.
// EstornarTitulo finds the complementary title by this name, so with another suffix the titles
// already stored would no longer be found.
QString DocumentoComplementar(TTipoTitulo tipo, const QString& documento)
{
    return documento + (tipo == TTipoTitulo::Pagar ? QStringLiteral("-[P]") : QStringLiteral("-(P)"));
}

TColunasTitulo ColunasEditadasTitulo(const TCrvQuery& titulo, TTipoTitulo tipo)
{
    TColunasTitulo r;
    // A column the window's query does not bring is left out, and the settlement then leaves it as
    // it is in the table. A null amount stays null instead of turning into zero.
    for (const QString& c : ColunasEditaveis(tipo))
        if (const TCrvField* f = titulo.FindField(c))
            r.emplace_back(c, f->DataType() == TFieldType::ftBCD
                                  ? (f->IsNull() ? QVariant() : ValorParametro(f->AsCurrency()))
                                  : f->Value());
    return r;
}

void BaixarTitulo(const TBaixaTitulo& b, TCrvConexao* conexao)
{
    TCrvConexao* c = Conexao(conexao);
    TTransacaoRotina t(c);
    // The state is tested on the locked row and not on what the window loaded, which may be old by
    // now.
    const QString quitado = TravarTitulo(c, b.Tipo, b.Empresa, b.Codigo);
    if (quitado.isEmpty())
        throw ECrvException(QStringLiteral("Primeiro você deve localize um documento"));
    if (quitado == u"SIM")
        throw ECrvException(QStringLiteral("Documento já foi baixado"));
    // The procedure is given codes and no amounts, so the typed values have to be in the row
    // before it is called.
    GravarColunas(c, b.Tipo, b.Codigo, b.Colunas);
    ExecutarProcedimento(c, b.Tipo, QStringLiteral("BAIXAR"), b.Empresa, b.Codigo, b.Pessoa, b.Caixa, b.CaixaBanco,
                         b.Usuario, b.Terminal, b.HistoricoBanco);
    const auto& k = b.Complementar;
    // a part of a customer's credit given back leaves the rest as a credit (negative)
    if (k.Valor != Currency(0)) {
        // The receivable routine takes the bare document, while the payable one takes the name
        // with its suffix already added. "D" inserts the title; the reversal calls the receivable
        // routine with "E" to delete it. A card title enters neither branch, so a Valor given with
        // it books nothing.
        if (b.Tipo == TTipoTitulo::Receber)
            LancarParcelaComplementarReceber(b.Pessoa, k.Vendedor, k.NotaFiscal, k.Data, k.Vencimento, k.Documento,
                                             k.Valor, k.PlanoContas, k.FormaPagto, QStringLiteral("D"));
        else if (b.Tipo == TTipoTitulo::Pagar)
            LancarParcelaComplementarPagar(b.Pessoa, k.NotaFiscal, DocumentoComplementar(b.Tipo, k.Documento), k.Data,
                                           k.Vencimento, k.Valor, k.PlanoContas, k.FormaPagto,
                                           QStringLiteral("Proveniente de um pagamento parcial: ") + k.Documento,
                                           QStringLiteral("D"));
    }
    t.Commit();
}

void EstornarTitulo(const TEstornoTitulo& e, TCrvConexao* conexao)
{
    TCrvConexao* c = Conexao(conexao);
    TTransacaoRotina t(c);
    if (TravarTitulo(c, e.Tipo, e.Empresa, e.Codigo).isEmpty())
        throw ECrvException(QStringLiteral("Primeiro você deve localize um documento"));
    {
        // The complementary title: an open one goes with the reversal; a settled one would leave
        // its movement behind, so it must be reversed first.
        const QString doc = DocumentoComplementar(e.Tipo, e.Documento);
        TCrvQuery q(c);
        q.ReadOnly = true;
        // No column links the two titles: the complementary one is recognised by company, suffixed
        // document, date and person together. A title without a person counts as person 0. For a
        // card the search goes to the receivables, by CLIENTE, since its complementary title is a
        // receivable.
        q.SetSQL(QStringLiteral("SELECT CODIGO, COALESCE(QUITADO, 'NAO') AS QUITADO FROM %1 WHERE EMPRESA = :EMPRESA "
                                "AND DOCUMENTO = :DOCUMENTO AND DATA = :DATA AND COALESCE(%2, 0) = :PESSOA")
                     .arg(QLatin1String(Tabela(e.Tipo == TTipoTitulo::Pagar ? e.Tipo : TTipoTitulo::Receber)),
                          e.Tipo == TTipoTitulo::Pagar ? QStringLiteral("FORNECEDOR") : QStringLiteral("CLIENTE")));
        q.ParamByName(QStringLiteral("EMPRESA")).SetAsInteger(e.Empresa);
        q.ParamByName(QStringLiteral("DOCUMENTO")).SetAsString(doc);
        q.ParamByName(QStringLiteral("DATA")).SetAsDate(e.Data);
        q.ParamByName(QStringLiteral("PESSOA")).SetAsInteger(e.Pessoa);
        q.Open();
        // All the rows found are looked at before the deletion below, so one settled title stops
        // the reversal with the open ones still in place.
        for (q.First(); !q.Eof(); q.Next())
            if (q.FieldByName(QStringLiteral("QUITADO")).AsString().trimmed() == u"SIM")
                throw ECrvException(QStringLiteral("Estorne primeiro o documento ") + doc + QStringLiteral("."));
        // The document goes without the suffix, as in the insertion. The invoice, due date, value,
        // account plan and payment form are blank here because the call removes a title and does
        // not describe a new one.
        if (e.Tipo != TTipoTitulo::Pagar)
            LancarParcelaComplementarReceber(e.Pessoa, e.Vendedor, QString(), e.Data, QDate(), e.Documento, Currency(0),
                                             QString(), 0, QStringLiteral("E"));
        else
            c->ExecSQL(QStringLiteral("DELETE FROM FIN_CTAPAGAR WHERE EMPRESA = :EMPRESA AND DOCUMENTO = :DOCUMENTO "
                                      "AND DATA = :DATA AND COALESCE(FORNECEDOR, 0) = :PESSOA AND QUITADO = 'NAO'"),
                       {{QStringLiteral("EMPRESA"), e.Empresa},
                        {QStringLiteral("DOCUMENTO"), doc},
                        {QStringLiteral("DATA"), e.Data},
                        {QStringLiteral("PESSOA"), e.Pessoa}});
    }
    // The same procedure that booked the settlement undoes it, told apart by the action name. No
    // columns are written beforehand, unlike in BaixarTitulo.
    ExecutarProcedimento(c, e.Tipo, QStringLiteral("ESTORNAR"), e.Empresa, e.Codigo, e.Pessoa, e.Caixa, e.CaixaBanco,
                         e.Usuario, e.Terminal, e.HistoricoBanco);
    t.Commit();
}

// With VALOR 200, interest of 2%, other costs of 5 and a fine of 3, the result is 4 + 5 + 3 = 12.
// The discount is not part of it.
Currency DespesasTitulo(const TCrvQuery& q)
{
    auto valor = [&q](const char* n) {
        const TCrvField& f = q.FieldByName(QLatin1String(n));
        // Null, zero and negative all count as 0, VALOR included, so a title with a negative VALOR
        // adds no interest to the total.
        return f.IsNull() || f.AsCurrency() <= Currency(0) ? Currency(0) : f.AsCurrency();
    };
    return CalcularPercentual(valor("VALOR"), valor("DESPESAS_JUROS")) + valor("DESPESAS_BOLETO") + valor("DESPESAS_CARTORIO") +
           valor("DESPESAS_MULTA");
}

// The message shows the caption the user sees and not the column: a negative DESPESAS_BOLETO is
// reported as "Outras Despesas". The first negative in the list's order is the one named. The
// captions have accents, hence the conversion from UTF-8.
void ConferirAcertosTitulo(const TCrvQuery& q)
{
    // by the captions of the settlement windows
    const std::pair<const char*, const char*> acertos[] = {
        {"DESCONTO", "Desconto %"},         {"DESPESAS_JUROS", "Juros %"},
        {"DESPESAS_MULTA", "Valor Multa"}, {"DESPESAS_CARTORIO", "Despesas Cartório"},
        {"DESPESAS_BOLETO", "Outras Despesas"}};
    for (const auto& [coluna, nome] : acertos)
        if (q.FieldByName(QLatin1String(coluna)).AsCurrency() < Currency(0))
            throw ECrvException(QStringLiteral("O campo \"%1\" não aceita valor negativo: informe zero ou um valor positivo.")
                                    .arg(QString::fromUtf8(nome)));
}

void CalcularValoresTitulo(TCrvQuery& q)
{
    auto campo = [&q](const char* n) -> TCrvField& { return q.FieldByName(QLatin1String(n)); };
    // a negative one is refused by its name, never turned into zero unseen
    ConferirAcertosTitulo(q);
    // The row then holds 0 where nothing was typed, so the sums below and the stored title have no
    // nulls among these columns.
    for (const char* n : {"DESCONTO", "DESPESAS_JUROS", "DESCONTOVALOR", "DESPESAS_TOTAL", "DESPESAS_BOLETO",
                          "DESPESAS_CARTORIO", "DESPESAS_MULTA"})
        if (campo(n).IsNull())
            campo(n).SetAsCurrency(Currency(0));
    const Currency valor = campo("VALOR").AsCurrency();
    // The percentages rule: the amounts in DESCONTOVALOR and DESPESAS_JUROSVALOR are replaced at
    // each recalculation, whatever they held.
    const Currency desconto = CalcularPercentual(valor, campo("DESCONTO").AsCurrency());
    const Currency juros = CalcularPercentual(valor, campo("DESPESAS_JUROS").AsCurrency());
    campo("DESPESAS_JUROSVALOR").SetAsCurrency(juros);
    campo("DESCONTOVALOR").SetAsCurrency(desconto);
    // DespesasTitulo works the interest out again from its percentage and does not read
    // DESPESAS_JUROSVALOR, so the interest enters the total once. Adding juros to the line below
    // would count it twice.
    const Currency total = DespesasTitulo(q);
    campo("DESPESAS_TOTAL").SetAsCurrency(total);
    // With VALOR 200, a 5% discount (10) and expenses of 12, the value paid is 200 - 10 + 12 =
    // 202.
    campo("VALOR_PAGO").SetAsCurrency(valor - desconto + total);
}

QString FormatarValorFinanceiro(Currency valor) { return valor.ToBR(2, true); }
