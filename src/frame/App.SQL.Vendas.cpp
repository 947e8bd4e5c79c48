// Sale items, stock, numbering and order routines.
#include "App.SQL.h"
#include "App.SQL.Interno.h"

#include <QHash>
#include <algorithm>

#include "Classe.Parametros.h"
#include "Classe.Sistema.h"
#include "DocumentoEmpresa.h"
#include "RepetirEmConflito.h"
#include "ValorDoProduto.h"
#include "TributosDoBalcao.h"

namespace {

// ABNT(rate × base / 100), on two decimals.
Currency Percentual(Currency taxa, Currency base)
{
    // rate × base rounded to 4 decimals (ties to even) and then over 100, as always, but the
    // product kept in the wider type: a large base times a rate passes the money range before the
    // division brings it back
    const __int128 x = static_cast<__int128>(taxa.Raw()) * base.Raw();
    // Integer division truncates toward zero, so q is the product cut to 4 decimals and r keeps
    // the sign of x. With 18 × 10.05 the raw values 180000 and 100500 give x = 18090000000, q =
    // 1809000 (180.9000) and r = 0.
    __int128 q = x / Currency::Escala;
    const __int128 r = x % Currency::Escala;
    // The sign of r is dropped here, so one comparison with the scale serves negative products
    // too.
    const __int128 dobro = (r < 0 ? -r : r) * 2;
    // Above half the scale rounds away from zero; exactly half does so only when q is odd. With r
    // = 5000, q = 3 becomes 4 while q = 2 stays 2.
    if (dobro > Currency::Escala || (dobro == Currency::Escala && q % 2 != 0))
        q += x < 0 ? -1 : 1;
    // The division by 100 comes after the 4-decimal rounding, and the cut to cents after both:
    // 180.9000 over 100 is 1.8090, which ends as 1.81. Merging these steps could move a cent.
    return RoundABNT(Currency::DeFracao(q, 100), 2);
}

// A sale line's provisional taxes by column: the figures its NFC-e will state for it, from the one
// calculation (the sale's surcharge and discount shares come in at the document). What the line
// adds by substitution (ST and its FCP) is part of what the customer pays.
QHash<QString, Currency> ImpostosDaLinha(const TCrvQuery& produto, Currency quantidade, Currency unitario, Currency desconto)
{
    // The keys of the returned map serve twice: InserirItemVenda binds them as parameters of its
    // INSERT and AplicarDescontoItemVenda uses them as field names of VENDAS_ITENS. A key added or
    // renamed here has to fit both.
    const TTributosItem t = TributosDaLinhaDoBalcao(produto, quantidade, unitario, desconto);
    return {{P("IPI"), t.pIPI},        {P("VLR_IPI"), t.vIPI},   {P("PPIS"), t.pPIS},          {P("VPIS"), t.vPIS},
            {P("PCOFINS"), t.pCOFINS}, {P("VCOFINS"), t.vCOFINS}, {P("ICMS"), t.pICMS},        {P("BASE_ICMS"), t.vBC},
            {P("VLR_ICMS"), t.vICMS},  {P("BICMS_ST"), t.vBCST},  {P("VLR_ICMSST"), t.vICMSST + t.vFCPST}};
}

// Promotional discount of a product on a gross amount (0 when not on promotion).
Currency DescontoPromocao(const TCrvQuery& produto, Currency bruto)
{
    // The column holds a percentage, not an amount. It counts only when the product's flag is
    // exactly SIM and the rate is above zero, so a leftover rate on a product off promotion gives
    // no discount.
    const Currency promo = produto.FieldByName(P("PROMOCAODESCONTO")).AsCurrency();
    if (produto.FieldByName(P("PROMOCAO")).AsString() == u"SIM" && promo > Currency())
        return Percentual(promo, bruto);
    return Currency();
}

std::function<void()>& GanchoAposBaixaEstoque()
{
    // A function-local static holds one hook for the whole program and is built on the first call.
    // It is returned by reference so that DefinirGanchoAposBaixaEstoque can assign through it;
    // until then it is empty.
    static std::function<void()> g;
    return g;
}

EDatabaseError ErroConflito()
{
    // The kind Conflito marks the error as one to repeat: it is thrown from inside units run by
    // RepetirEmConflito, so the whole unit starts again, not just the statement that touched no
    // row.
    return EDatabaseError(QStringLiteral("Registro em uso por outro usuário. Tente novamente."),
                          QStringLiteral("update conflict: the change touched no row of a row that exists"),
                          TTipoErroBanco::Conflito);
}

// An update that touched no row of a row that should be there: a conflict
// while the row is seen, and the first times even when it is not (see
// RepetirAusencia).
void ConflitoSeExiste(TCrvConexao* c, const QString& sqlExiste, int id)
{
    // The query runs on the connection of the failed update, so it looks at the row from the same
    // transaction.
    TCrvQuery q(c);
    q.SetSQL(sqlExiste);
    q.ParamByName(P("ID")).SetAsInteger(id);
    q.Open();
    // Returning normally means the row was taken as absent, and the caller decides what that
    // means: AplicarEstoque accepts it quietly, AvancarSequencia raises its own error.
    if (!q.IsEmpty() || RepetirAusencia())
        throw ErroConflito();
}

// Adds to or subtracts from a product's balance in one UPDATE, so there is no gap between a read
// and a write for another terminal to slip into. A null balance counts as 0, and nothing here
// stops it from going below zero: 2 minus 5 is stored as -3. InserirItemVenda has its own
// statement for sales that require stock.
void AplicarEstoque(TCrvConexao* c, int idProduto, const QString& sinal, Currency quantidade)
{
    // the sign picks one of two fixed statements
    QString sql;
    // Other text than + or - raises before the database is touched, so a wrong sign can't pass as
    // a movement.
    if (sinal == u"+")
        sql = QStringLiteral(" UPDATE CAD_PRODUTOS SET  \n ESTOQUESALDO = (COALESCE(ESTOQUESALDO, 0)+:NQTDE)  \n WHERE \n  CODIGO=:IDCODIGO  ");
    else if (sinal == u"-")
        sql = QStringLiteral(" UPDATE CAD_PRODUTOS SET  \n ESTOQUESALDO = (COALESCE(ESTOQUESALDO, 0)-:NQTDE)  \n WHERE \n  CODIGO=:IDCODIGO  ");
    else
        throw ECrvException(QStringLiteral("Sinal de estoque inválido: \"%1\".").arg(sinal));
    if (c->ExecSQL(sql, {{P("NQTDE"), ValorParametro(quantidade)}, {P("IDCODIGO"), idProduto}}) == 0)
        ConflitoSeExiste(c, QStringLiteral("SELECT 1 FROM CAD_PRODUTOS WHERE CODIGO = :ID"), idProduto);
}

// Closes the gaps in a sale's item numbers, counting from 1 in the present order: 1, 2, 4, 5
// becomes 1, 2, 3, 4. It starts no transaction, so callers run it inside one; otherwise a failure
// half way could leave the sale partly renumbered.
void Renumerar(int idVenda)
{
    TQueryPtr q = CriarQuery();
    q->SetSQL(QStringLiteral("SELECT CODIGO, ITEM FROM VENDAS_ITENS\nWHERE\nCODIGO=:ID\nORDER BY ITEM"));
    q->ParamByName(P("ID")).SetAsInteger(idVenda);
    q->Open();
    int n = 1;
    q->First();
    while (!q->Eof()) {
        // Rows already in place are not written. The ascending order matters: with distinct
        // numbers from 1 up, the target n is free by the time a row moves to it.
        if (q->FieldByName(P("ITEM")).AsInteger() != n) {
            q->Edit();
            q->FieldByName(P("ITEM")).SetAsInteger(n);
            q->Post();
        }
        ++n;
        q->Next();
    }
}

// Atomic step of a company's number sequence (repeated on a conflict with another terminal).
int AvancarSequencia(TCrvConexao* conexao, const QString& coluna, int passo, int esperado)
{
    // A null connection means the main one. A caller that passes its own takes the number on that
    // connection, together with whatever else it does there.
    TCrvConexao* c = conexao ? conexao : ConexaoPrincipal();
    const int empresa = Sistema->Empresa();
    // a number is handed out only to a company whose CNPJ is its own
    if (passo > 0)
        ExigirDocumentoProprio(c, empresa);
    // The unit builds a new query at each attempt, so nothing of a failed attempt is carried into
    // the next.
    return RepetirEmConflito(*c, [&] {
        auto q = std::make_unique<TCrvQuery>(c);
        if (passo > 0) {
            // Increment and reading are one statement: RETURNING gives back the value just
            // written, so two terminals can't both read the same last number. Only the sign of
            // passo matters, the step itself is fixed at 1. The column name is placed in the text
            // because an identifier can't be a bound parameter; the callers pass fixed names.
            q->SetSQL(QStringLiteral("UPDATE CONFIG_EMPRESAS SET %1 = COALESCE(%1, 0) + 1 WHERE EMPRESA = :EMPRESA "
                                     "RETURNING %1").arg(coluna));
        } else {
            // only while `esperado` is still the last number taken
            q->SetSQL(QStringLiteral("UPDATE CONFIG_EMPRESAS SET %1 = %1 - 1 WHERE EMPRESA = :EMPRESA AND %1 = :ESPERADO "
                                     "RETURNING %1").arg(coluna));
            // With 120 as the last number taken, giving back 120 leaves 119. If another terminal
            // has already moved on to 121, the condition fails, no row changes and 120 stays used,
            // so no number in the middle is handed out twice.
            q->ParamByName(P("ESPERADO")).SetAsInteger(esperado);
        }
        q->ParamByName(P("EMPRESA")).SetAsInteger(empresa);
        q->Open();
        int valor = 0;
        if (!q->IsEmpty()) {
            valor = q->Fields(0).AsInteger();
        } else if (passo > 0) {
            // No row on an increment is either a conflict, which this call raises, or a company
            // without a configuration row, which falls through to the error below.
            ConflitoSeExiste(c, QStringLiteral("SELECT 1 FROM CONFIG_EMPRESAS WHERE EMPRESA = :ID"), empresa);
            throw ECrvException(QStringLiteral("Empresa %1 não encontrada na configuração.").arg(empresa));
        } else {
            // A number that could not be given back is not an error: the same query is reused to
            // read where the sequence stands now, and that is the result.
            q->Close();
            q->SetSQL(QStringLiteral("SELECT %1 FROM CONFIG_EMPRESAS WHERE EMPRESA = :EMPRESA").arg(coluna));
            q->ParamByName(P("EMPRESA")).SetAsInteger(empresa);
            q->Open();
            valor = q->Fields(0).AsInteger();
        }
        q->Close();
        return valor;
    }, TIsolamento::Confirmado);
}

} // namespace

// --- items and stock ------------------------------------------------------------

TTributosAproximados TributosAproximados(const TIBPTRecord& ibpt, Currency valorVendido)
{
    // The braces fill the structure by position: federal, state, municipal. Each share is rounded
    // to cents by itself, so their sum can differ by a cent or so from one rate applied to the
    // total.
    return {Percentual(ibpt.ALiquotaFederal, valorVendido), Percentual(ibpt.AliquotaEstadual, valorVendido),
            Percentual(ibpt.AliquotaMunicipal, valorVendido)};
}

// Replaces the previous hook, there being one for the program. An empty function switches it off,
// since InserirItemVenda tests it before calling.
void DefinirGanchoAposBaixaEstoque(std::function<void()> gancho)
{
    GanchoAposBaixaEstoque() = std::move(gancho);
}

// Works out the line's figures once, before the transaction, then writes the line, refreshes the
// totals and takes the stock as one unit that may be repeated. The result is false in one case,
// when stock is required and there is not enough; other failures leave as exceptions.
bool InserirItemVenda(int empresa, int idVenda, int item, Currency quantidade, const TCrvQuery& produto,
                      Currency precoVenda, Currency percentualDesconto, bool baixarEstoque, bool exigirSaldo,
                      const std::function<void()>& totais)
{
    auto campo = [&](const char* n) -> const TCrvField& { return produto.FieldByName(P(n)); };
    TIBPTRecord ibpt;
    // The approximate tax rates depend on the NCM, its EXTIPI and the origin of the goods, and are
    // needed further down for the IN_ columns.
    ibpt.GetIBPT(campo("ID_NCM").AsString(), campo("EXTIPI").AsString(), campo("ID_CST_ORIGEM").AsInteger());

    // A negative quantity is taken as 1; zero is kept as zero.
    const Currency qtd = quantidade < Currency() ? Currency(1) : quantidade;
    Currency unitario = campo("PRC_VENDA").AsCurrency();
    // A price passed by the caller wins over the register's only when it is above zero, so 0 means
    // "use the product's price".
    if (precoVenda > Currency())
        unitario = precoVenda;
    // the document's product value, so the line and the sale charge what it states
    const Currency bruto = ValorDoProduto(qtd, unitario);
    Currency desconto = DescontoPromocao(produto, bruto);
    // On 200.00 with a promotion of 10%, a typed 5% gives 10.00, not 20.00 and not 30.00.
    // AplicarDescontoItemVenda works differently and adds the two.
    if (percentualDesconto > Currency())
        desconto = Percentual(percentualDesconto, bruto); // replaces the promotion
    // The cap keeps the line's total from going below zero when a percentage passes 100.
    if (desconto > bruto)
        desconto = bruto;

    int cfop = campo("CFOP_DENTRO_ESTADO").AsInteger();
    // A product with no CFOP of its own takes the configured one for sales inside the state.
    if (cfop < 1)
        cfop = Parametros->CFOP.VendaUFInterno;

    // The parameters are gathered outside the unit below, so a repeated attempt inserts the same
    // figures without working them out again.
    QVariantHash p;
    p[P("EMPRESA")] = empresa;
    p[P("CODIGO")] = idVenda;
    p[P("ITEM")] = item;
    p[P("STATUS")] = QStringLiteral("");
    p[P("IDPRODUTO")] = campo("CODIGO").AsInteger();
    p[P("CODIGOBARRA")] = campo("REFERENCIA").AsString();
    p[P("BALANCA")] = campo("BALANCA").AsString();
    p[P("DESCRICAO")] = campo("DESCRICAO").AsString();
    p[P("UND")] = campo("UNIDADE").AsString();
    p[P("QUANTIDADE")] = ValorParametro(qtd);
    p[P("VLR_UNIT")] = ValorParametro(unitario);
    // The two columns may not agree: DESCONTO keeps the percentage passed in, VLR_DESCONTO the
    // amount actually taken off. A line on promotion with nothing typed has 0 in the first and the
    // promotional amount in the second.
    p[P("DESCONTO")] = ValorParametro(percentualDesconto);
    p[P("VLR_DESCONTO")] = ValorParametro(desconto);
    // rounded as the line's figures are (half a cent up), so its document states this very total
    p[P("VLR_TOTAL")] = ValorParametro((bruto - desconto).Arredondar(2, Currency::Arredondamento::MeioLongeDoZero));
    p[P("NCM")] = campo("ID_NCM").AsString();
    p[P("EXTIPI")] = campo("EXTIPI").AsString();
    p[P("CEST")] = campo("ID_CEST").AsString();
    p[P("CFOP")] = QString::number(cfop);
    p[P("VLR_CUSTO_PRODUTO")] = ValorParametro(campo("PRC_CUSTO").AsCurrency());
    const QHash<QString, Currency> impostos = ImpostosDaLinha(produto, qtd, unitario, desconto);
    for (auto i = impostos.cbegin(); i != impostos.cend(); ++i)
        p[i.key()] = ValorParametro(i.value());
    // substitution is charged only where the sale's NFC-e will state it, never on a receipt
    {
        TCrvQuery tipo(ConexaoPrincipal());
        tipo.SetSQL(QStringLiteral("SELECT TIPO_NF FROM VENDAS WHERE CODIGO = :V"));
        tipo.ParamByName(P("V")).SetAsInteger(idVenda);
        tipo.Open();
        // A sale that can't be found counts as one without an NFC-e. These zeros overwrite what
        // the loop above put in the map, so the block has to stay after it. The text is trimmed so
        // that padding in the column doesn't spoil the comparison.
        if (tipo.IsEmpty() || tipo.Fields(0).AsString().trimmed() != u"NFCE") {
            p[P("BICMS_ST")] = ValorParametro(Currency());
            p[P("VLR_ICMSST")] = ValorParametro(Currency());
        }
    }
    // the approximate burden on the value sold, the line's discount off (Lei 12.741/2012 art. 1º)
    const TTributosAproximados aproximados = TributosAproximados(ibpt, bruto - desconto);
    p[P("IN_ALIQ_MUNICIPAL")] = ValorParametro(ibpt.AliquotaMunicipal);
    p[P("IN_VL_MUNICIPAL")] = ValorParametro(aproximados.Municipal);
    p[P("IN_ALIQ_ESTADUAL")] = ValorParametro(ibpt.AliquotaEstadual);
    p[P("IN_VL_ESTADUAL")] = ValorParametro(aproximados.Estadual);
    p[P("IN_ALIQ_FEDERAL")] = ValorParametro(ibpt.ALiquotaFederal);
    p[P("IN_VL_FEDERAL")] = ValorParametro(aproximados.Federal);

    TCrvConexao* c = ConexaoPrincipal();
    const int idProduto = campo("CODIGO").AsInteger();
    // The product row is what terminals selling one product wait on (at the server, read
    // committed): it is changed by the unit's last statement, so it is held for no longer than
    // the commit.
    return RepetirEmConflito(*c, [&] {
        // The line goes in before the stock is checked, so that the product's row is touched last;
        // when stock is lacking the line is deleted again further down.
        c->ExecSQL(
            QStringLiteral(
                "INSERT INTO VENDAS_ITENS (CODIGO, EMPRESA, ITEM, STATUS, ID_PRODUTO, CODIGOBARRA, BALANCA, DESCRICAO, "
                "UND, QUANTIDADE, VLR_UNIT, DESCONTO, VLR_DESCONTO, VLR_TOTAL, NCM, EXTIPI, CEST, CFOP, IPI, VLR_IPI, "
                "PPIS, VPIS, PCOFINS, VCOFINS, BASE_ICMS, VLR_ICMS, ICMS, BICMS_ST, VLR_ICMSST, IN_ALIQ_MUNICIPAL, IN_VL_MUNICIPAL, IN_ALIQ_ESTADUAL, "
                "IN_VL_ESTADUAL, IN_ALIQ_FEDERAL, IN_VL_FEDERAL, VLR_CUSTO_PRODUTO)\nVALUES (:CODIGO, :EMPRESA, :ITEM, "
                ":STATUS, :IDPRODUTO, :CODIGOBARRA, :BALANCA, :DESCRICAO, :UND, :QUANTIDADE, :VLR_UNIT, :DESCONTO, "
                ":VLR_DESCONTO, :VLR_TOTAL, :NCM, :EXTIPI, :CEST, :CFOP, :IPI, :VLR_IPI, :PPIS, :VPIS, :PCOFINS, "
                ":VCOFINS, :BASE_ICMS, :VLR_ICMS, :ICMS, :BICMS_ST, :VLR_ICMSST, :IN_ALIQ_MUNICIPAL, :IN_VL_MUNICIPAL, :IN_ALIQ_ESTADUAL, :IN_VL_ESTADUAL, "
                ":IN_ALIQ_FEDERAL, :IN_VL_FEDERAL, :VLR_CUSTO_PRODUTO)"),
            p);
        // The caller's function runs inside the unit, where it can see the new line. It may run
        // more than once, after a repeated attempt or after the line is removed, so it has to
        // recompute the totals rather than add to them.
        if (totais)
            totais();
        if (baixarEstoque && exigirSaldo) {
            // the check and the decrement are one statement: no row means not enough stock
            const int linhas = c->ExecSQL(
                QStringLiteral("UPDATE CAD_PRODUTOS SET ESTOQUESALDO = ESTOQUESALDO - :NQTDE\n"
                               "WHERE CODIGO = :IDCODIGO AND ESTOQUESALDO >= :NQTDE"),
                {{P("NQTDE"), ValorParametro(qtd)}, {P("IDCODIGO"), idProduto}});
            // With 3 in stock and 5 asked for, the condition fails and no row changes. A null
            // balance fails it too, whereas AplicarEstoque would count it as 0.
            if (linhas < 1) {
                // unless the stock is there and only another terminal's change got in the way
                TCrvQuery q(c);
                // The condition on the balance is asked again, so a row found here means the
                // update was held back by something other than the stock.
                q.SetSQL(QStringLiteral("SELECT 1 FROM CAD_PRODUTOS WHERE CODIGO = :ID AND ESTOQUESALDO >= :NQTDE"));
                q.ParamByName(P("ID")).SetAsInteger(idProduto);
                q.ParamByName(P("NQTDE")).SetAsCurrency(qtd);
                q.Open();
                if (!q.IsEmpty() || RepetirAusencia())
                    throw ErroConflito();
                // not sold: the line written above goes (the caller's transaction may go on)
                c->ExecSQL(QStringLiteral("DELETE FROM VENDAS_ITENS WHERE CODIGO = :CODIGO AND ITEM = :ITEM"),
                           {{P("CODIGO"), idVenda}, {P("ITEM"), item}});
                // The totals were computed with the line in place, so they are refreshed once it
                // is gone.
                if (totais)
                    totais();
                // A normal return, not an exception: the unit ends without a line and without a
                // stock movement.
                return false;
            }
        } else if (baixarEstoque) {
            // Stock is not required here, so the sale goes through even if the balance turns
            // negative.
            AplicarEstoque(c, idProduto, QStringLiteral("-"), qtd);
        }
        // The hook runs inside the unit, after the stock has changed and before the unit ends. If
        // it throws, the exception leaves the unit as a failed statement would.
        if (baixarEstoque && GanchoAposBaixaEstoque())
            GanchoAposBaixaEstoque()();
        return true;
    }, TIsolamento::Confirmado);
}

// Reprices a line already sold: discount, total, taxes and approximate burden are worked out again
// from the stored quantity and unit price and written in one Post. Nothing is written and the
// result is false when the product or the line isn't found. Stock and the sale's own totals are
// left to the caller.
bool AplicarDescontoItemVenda(int idVenda, int item, const QString& referencia, Currency percentualDesconto,
                              std::optional<Currency> valorDesconto)
{
    TQueryPtr produto = CriarQuery();
    produto->SetSQL(QStringLiteral("SELECT * FROM CAD_PRODUTOS WHERE REFERENCIA=:CBARRA AND EMPRESA=:EMPRESA"));
    produto->ParamByName(P("CBARRA")).SetAsString(referencia);
    produto->ParamByName(P("EMPRESA")).SetAsInteger(Sistema->Empresa());
    produto->Open();
    if (produto->IsEmpty())
        return false;
    auto campo = [&](const char* n) -> const TCrvField& { return produto->FieldByName(P(n)); };

    TQueryPtr q = CriarQuery();
    // The line has to match on sale, item number and barcode together, so an item number that has
    // since passed to another product finds nothing.
    q->SetSQL(QStringLiteral("SELECT * FROM VENDAS_ITENS\nWHERE\nCODIGO=:ID\nAND\nCODIGOBARRA=:CODIGOBARRA\nAND\nITEM=:ITEM"));
    q->ParamByName(P("ID")).SetAsInteger(idVenda);
    q->ParamByName(P("CODIGOBARRA")).SetAsString(referencia);
    q->ParamByName(P("ITEM")).SetAsInteger(item);
    q->Open();
    TIBPTRecord ibpt;
    ibpt.GetIBPT(campo("ID_NCM").AsString(), campo("EXTIPI").AsString(), campo("ID_CST_ORIGEM").AsInteger());
    if (q->IsEmpty())
        return false;

    // the item's own unit price: a price typed at the counter stays the base
    const Currency bruto = ValorDoProduto(q->FieldByName(P("QUANTIDADE")).AsCurrency(), q->FieldByName(P("VLR_UNIT")).AsCurrency());
    // The promotion is the starting point and the typed discount is added to it: on 200.00 with a
    // promotion of 10%, a typed 5% gives 20.00 + 10.00 = 30.00. A typed value of 7.50 would give
    // 27.50 instead, and the percentage would then not enter the amount.
    Currency desconto = DescontoPromocao(*produto, bruto);
    // a value typed is the discount itself; its percentage (rounded) is only what the grid shows
    if (valorDesconto)
        desconto += *valorDesconto;
    else if (percentualDesconto > Currency())
        desconto += Percentual(percentualDesconto, bruto);
    // Promotion and typed discount together may pass the gross amount; the cap leaves a total of
    // zero at the least.
    if (desconto > bruto)
        desconto = bruto;

    q->Edit();
    // The percentage is stored as received, for display; the amount charged comes from
    // VLR_DESCONTO.
    q->FieldByName(P("DESCONTO")).SetAsCurrency(percentualDesconto);
    q->FieldByName(P("VLR_DESCONTO")).SetAsCurrency(desconto);
    q->FieldByName(P("VLR_TOTAL")).SetAsCurrency((bruto - desconto).Arredondar(2, Currency::Arredondamento::MeioLongeDoZero));
    const QHash<QString, Currency> impostos =
        ImpostosDaLinha(*produto, q->FieldByName(P("QUANTIDADE")).AsCurrency(), q->FieldByName(P("VLR_UNIT")).AsCurrency(), desconto);
    for (auto i = impostos.cbegin(); i != impostos.cend(); ++i)
        q->FieldByName(i.key()).SetAsCurrency(i.value());
    // the approximate burden on the value sold (Lei 12.741/2012 art. 1º)
    const TTributosAproximados aproximados = TributosAproximados(ibpt, bruto - desconto);
    q->FieldByName(P("IN_ALIQ_MUNICIPAL")).SetAsCurrency(ibpt.AliquotaMunicipal);
    q->FieldByName(P("IN_VL_MUNICIPAL")).SetAsCurrency(aproximados.Municipal);
    q->FieldByName(P("IN_ALIQ_ESTADUAL")).SetAsCurrency(ibpt.AliquotaEstadual);
    q->FieldByName(P("IN_VL_ESTADUAL")).SetAsCurrency(aproximados.Estadual);
    q->FieldByName(P("IN_ALIQ_FEDERAL")).SetAsCurrency(ibpt.ALiquotaFederal);
    q->FieldByName(P("IN_VL_FEDERAL")).SetAsCurrency(aproximados.Federal);
    q->Post();
    return true;
}

// Removes a line and, if asked, returns its stock and closes the gap in the numbering, as one
// unit: a failure in a later step undoes the earlier ones.
void ExcluirItemVenda(int idVenda, int item, const QString& referencia, bool estornarEstoque, bool renumerar)
{
    TCrvConexao* c = ConexaoPrincipal();
    RepetirEmConflito(*c, [&] {
        QVariantHash p{{P("ID"), idVenda}, {P("CODIGOBARRA"), referencia}, {P("ITEM"), item}};
        if (estornarEstoque) {
            // The quantity to give back is known only from the line itself, so this reading has to
            // come before the DELETE.
            TQueryPtr q = CriarQuery();
            q->SetSQL(QStringLiteral(
                "SELECT ID_PRODUTO, QUANTIDADE, STATUS FROM VENDAS_ITENS\nWHERE\nCODIGO=:ID\nAND\n"
                "CODIGOBARRA=:CODIGOBARRA\nAND\nITEM=:ITEM"));
            q->ParamByName(P("ID")).SetAsInteger(idVenda);
            q->ParamByName(P("CODIGOBARRA")).SetAsString(referencia);
            q->ParamByName(P("ITEM")).SetAsInteger(item);
            q->Open();
            // A line with status C gave its stock back when it was cancelled; adding it again
            // would count it twice.
            if (!q->IsEmpty() && q->FieldByName(P("STATUS")).AsString() != u"C")
                AplicarEstoque(c, q->FieldByName(P("ID_PRODUTO")).AsInteger(), QStringLiteral("+"),
                               q->FieldByName(P("QUANTIDADE")).AsCurrency());
        }
        c->ExecSQL(QStringLiteral("DELETE FROM VENDAS_ITENS\nWHERE\nCODIGO=:ID\nAND\nCODIGOBARRA=:CODIGOBARRA\nAND\nITEM=:ITEM"),
                   p);
        if (renumerar && idVenda >= 1)
            Renumerar(idVenda);
    }, TIsolamento::Confirmado);
}

void RenumerarItensVenda(int idVenda)
{
    if (idVenda < 1)
        return;
    // Joins a transaction that is already open, or starts one. If the renumbering throws before
    // Commit, a transaction started here is rolled back by the destructor.
    TTransacaoRotina t;
    Renumerar(idVenda);
    t.Commit();
}

// The result is true whenever it returns; an invalid sign or a database failure comes as an
// exception.
bool AtualizarEstoqueProduto(int idProduto, const QString& sinal, Currency quantidade)
{
    TCrvConexao* c = ConexaoPrincipal();
    RepetirEmConflito(*c, [&] { AplicarEstoque(c, idProduto, sinal, quantidade); }, TIsolamento::Confirmado);
    return true;
}

// Moves the stock of a sale's items that aren't cancelled, back with + or out again with -. A
// conflict on one product repeats the whole sale, so no item is moved twice. The result is false
// when there was nothing to move.
bool EstornarEstoqueVenda(int idVenda, const QString& sinal)
{
    TCrvConexao* c = ConexaoPrincipal();
    return RepetirEmConflito(*c, [&] {
        TQueryPtr q = CriarQuery();
        q->SetSQL(QStringLiteral(
            "SELECT ID_PRODUTO, QUANTIDADE, STATUS FROM VENDAS_ITENS\nWHERE\nCODIGO=:ID\nORDER BY ITEM"));
        q->ParamByName(P("ID")).SetAsInteger(idVenda);
        q->Open();
        // Declared inside the unit so that a repeated attempt starts again from false.
        bool algum = false;
        for (q->First(); !q->Eof(); q->Next()) {
            if (q->FieldByName(P("STATUS")).AsString() == u"C")
                continue; // a cancelled item already gave its stock back
            AplicarEstoque(c, q->FieldByName(P("ID_PRODUTO")).AsInteger(), sinal,
                           q->FieldByName(P("QUANTIDADE")).AsCurrency());
            algum = true;
        }
        return algum;
    });
}

// --- sale, numbering and orders -----------------------------------------------------

int ProximaSequenciaNFCe(TCrvConexao* conexao)
{
    // The returned number is already stored as the last one taken. A caller that ends up not using
    // it gives it back through RetornarSequenciaNFCe.
    return AvancarSequencia(conexao, P("NFCE_SEQUENCIA"), 1, 0);
}

// Succeeds only while numero is the last number taken. The result is the last number after the
// call: numero - 1 when it was given back, otherwise the unchanged current one.
int RetornarSequenciaNFCe(int numero, TCrvConexao* conexao)
{
    return AvancarSequencia(conexao, P("NFCE_SEQUENCIA"), -1, numero);
}

int ProximaSequenciaNFe(TCrvConexao* conexao)
{
    // The NF-e counts in its own column, so its numbers and those of the NFC-e advance
    // independently.
    return AvancarSequencia(conexao, P("NFE_SEQUENCIA"), 1, 0);
}

int RetornarSequenciaNFe(int numero, TCrvConexao* conexao)
{
    return AvancarSequencia(conexao, P("NFE_SEQUENCIA"), -1, numero);
}

// Stores the NSU in the database first and in memory second. The copy in Parametros is taken from
// the value RETURNING gives back, and stays as it was when the company has no configuration row,
// so memory doesn't run ahead of the table.
void GravarUltimoNSU(const QString& nsu)
{
    TQueryPtr q = CriarQuery();
    q->SetSQL(QStringLiteral("UPDATE CONFIG_EMPRESAS SET NFE_ULTNSU = :NSU WHERE EMPRESA = :EMPRESA RETURNING NFE_ULTNSU"));
    q->ParamByName(P("NSU")).SetAsString(nsu);
    q->ParamByName(P("EMPRESA")).SetAsInteger(Sistema->Empresa());
    q->Open();
    if (!q->IsEmpty())
        Parametros->NFE.ultNSU = q->Fields(0).AsString();
}

// Id 0 stands for no sale and is ignored. The statement doesn't return stock; EstornarEstoqueVenda
// does that and reads the sale's items, so it has to run while they still exist.
void ExcluirVenda(int idVenda)
{
    if (idVenda == 0)
        return;
    ConexaoPrincipal()->ExecSQL(QStringLiteral("DELETE FROM VENDAS\nWHERE\nCODIGO=:ID"), {{P("ID"), idVenda}});
}

// A client id below 1 or an empty document is written as NULL, which also clears what an earlier
// call stored.
void AtualizarClienteVenda(int idVenda, int idCliente, const QString& documento)
{
    if (idVenda == 0)
        return;
    ConexaoPrincipal()->ExecSQL(
        QStringLiteral("UPDATE VENDAS SET\n ID_CLIENTE = :IDCLIENTE, CLIENTE_CPFCNPJ = :CDOCUMENTO\nWHERE\nCODIGO=:IDVENDA"),
        {{P("IDCLIENTE"), idCliente > 0 ? QVariant(idCliente) : QVariant()},
         {P("CDOCUMENTO"), documento.isEmpty() ? QVariant() : QVariant(documento)},
         {P("IDVENDA"), idVenda}});
}

void AtualizarStatusVenda(int idVenda, const QString& status)
{
    if (idVenda == 0)
        return;
    ConexaoPrincipal()->ExecSQL(QStringLiteral("UPDATE VENDAS SET\n STATUS=:VSTATUS\nWHERE\nCODIGO=:IDVENDA"),
                                {{P("VSTATUS"), status}, {P("IDVENDA"), idVenda}});
}

// COALESCE is needed because a comparison with NULL isn't true in SQL: without it an order whose
// SITUACAO was never filled in could not be updated.
void AtualizarSituacaoPedido(int idPedido, const QString& situacao)
{
    if (idPedido == 0)
        return;
    // a cancelled order stays cancelled, whatever document names it
    ConexaoPrincipal()->ExecSQL(QStringLiteral("UPDATE PEDIDOS SET SITUACAO=:SITUACAO WHERE CODIGO=:CODIGO AND "
                                               "COALESCE(SITUACAO, '') <> 'CANCELADO'"),
                                {{P("SITUACAO"), situacao}, {P("CODIGO"), idPedido}});
}

// The date is recomputed from the sales instead of being set to today, so it also comes out right
// after a sale was deleted, and turns NULL when none is left. Only the current company's sales
// count.
void AtualizarUltimaVendaCliente(int idCliente, const QString& origem)
{
    ConexaoPrincipal()->ExecSQL(
        QStringLiteral(" UPDATE CAD_CLIENTES SET ULTIMAVENDA_DATA=\n (SELECT  MAX(VENDAS.EMISSAO) AS EMISSAO FROM VENDAS\n"
                       " WHERE VENDAS.EMPRESA=:NEMPRESA AND VENDAS.ID_CLIENTE=:NCLIENTE),\n ULTIMAVENDA_ORIGEM=:SORIGEM\n"
                       " WHERE\n CODIGO=:NCLIENTE"),
        {{P("NEMPRESA"), Sistema->Empresa()}, {P("NCLIENTE"), idCliente}, {P("SORIGEM"), origem.toUpper()}});
}

// Works on the caller's query and leaves it open, so it can be called again to refresh it. Closing
// comes first because the SQL text is replaced.
void AbrirFaturasVenda(TCrvQuery& query, int empresa, int idVenda)
{
    query.Close();
    query.SetSQL(QStringLiteral(" SELECT * FROM VIEW_FATURAS \n WHERE                    \n EMPRESA=:EMPRESA         \n"
                                " AND IDVENDA=:IDVENDA     \n ORDER BY DATA, VENCIMENTO, DOCUMENTO "));
    query.ParamByName(P("EMPRESA")).SetAsInteger(empresa);
    query.ParamByName(P("IDVENDA")).SetAsInteger(idVenda);
    query.Open();
}
