// Finance and cash routines.
#include "App.Funcoes.h"
#include "App.SQL.h"
#include "App.SQL.Interno.h"

#include "Classe.Sistema.h"

namespace {

// INSERT from an ordered column list (columns and parameters share names).
void Inserir(const QString& tabela, const QList<QPair<QString, QVariant>>& colunas)
{
    // Names and placeholders are built in one loop so their positions match: EMPRESA and DATA give
    // "(EMPRESA, DATA)" and "(:EMPRESA, :DATA)". Values are looked up by name, so the order of the
    // hash does not matter, but a column must not be listed twice. Table and column names go into
    // the SQL as plain text and must be fixed names from the code; only values are bound.
    QStringList nomes, marcas;
    QVariantHash p;
    for (const auto& [coluna, valor] : colunas) {
        nomes.append(coluna);
        marcas.append(u':' + coluna);
        p.insert(coluna, valor);
    }
    ConexaoPrincipal()->ExecSQL(QStringLiteral("INSERT INTO %1 (%2)\nVALUES (%3)").arg(tabela, nomes.join(u", "), marcas.join(u", ")), p);
}

} // namespace

void GravarMovimentoCaixa(int idVenda, int notaFiscal, int idCliente, const QString& nomeTerminal, int idUsuario,
                          Currency valorDebito, Currency valorCredito, const QString& especie,
                          const QString& efetivado, const QString& tipoMovimento, const QString& dc,
                          const QString& historico, int idBandeiraCartao, int idCaixa, int idFormaPagto, int empresa)
{
    // Read once so that DATA, MES and ANO describe the same day even if midnight passes during the
    // call.
    const QDate hoje = QDate::currentDate();
    // An empresa of zero or less stands for the current company, taken from Sistema. DOCUMENTO
    // carries the sale number as text, so a movement without a sale has "0" there.
    QList<QPair<QString, QVariant>> c{
        {P("EMPRESA"), empresa > 0 ? empresa : Sistema->Empresa()},
        {P("DATA"), hoje},
        {P("DOCUMENTO"), QString::number(idVenda)},
        {P("CONTACAIXA"), idCaixa},
        {P("PLN_CONTA"), QStringLiteral("0")},
        {P("DC"), dc},
        {P("HISTORICO"), historico},
        {P("VLR_CREDITO"), ValorParametro(valorCredito)},
        {P("VLR_DEBITO"), ValorParametro(valorDebito)},
        {P("MES"), MesData(hoje)},
        {P("ANO"), AnoData(hoje)},
    };
    // Here and below, an optional code of zero or less is left out of the INSERT, so its column
    // gets the database default, or NULL when it has none, instead of a 0 that points to no
    // record.
    if (idFormaPagto > 0)
        c.append({P("FORMA_PAGTO"), idFormaPagto});
    c.append({P("EFETIVADO"), efetivado});
    c.append({P("ID_USUARIO"), idUsuario});
    c.append({P("ESPECIE"), especie});
    if (idVenda > 0)
        c.append({P("ID_VENDA"), idVenda});
    if (idBandeiraCartao > 0)
        c.append({P("ID_BANDCARTAO"), idBandeiraCartao});
    c.append({P("NOME_TERMINAL"), nomeTerminal});
    c.append({P("TIPO_MOVIMENTO"), tipoMovimento});
    if (notaFiscal > 0)
        c.append({P("NOTAFISCAL"), QString::number(notaFiscal)});
    if (idCliente > 0)
        c.append({P("ID_CLIENTE"), idCliente});
    // The same cash code as in CONTACAIXA above; both columns have to be filled alike.
    c.append({P("ID_CAIXA"), idCaixa});
    Inserir(P("CAIXA_MOVIMENTO"), c);
}

void GravarAberturaCaixa(int idUsuario, int idVendedor, const QString& nomeTerminal, Currency valorAbertura, int empresa)
{
    QList<QPair<QString, QVariant>> c{{P("ID_USUARIO"), idUsuario}};
    // Without a seller the column is left out, as with the optional codes in GravarMovimentoCaixa.
    if (idVendedor > 0)
        c.append({P("ID_VENDEDOR"), idVendedor});
    // Date and time come from the clock of the machine running the program, not from the database
    // server.
    c.append({P("DATA_ABRE_CAIXA"), QDateTime::currentDateTime()});
    c.append({P("VLR_ABRE_CAIXA"), ValorParametro(valorAbertura)});
    c.append({P("STATUS"), QStringLiteral("ABERTO")});
    c.append({P("ENVIADASERVIDOR"), QStringLiteral("NAO")});
    c.append({P("EMPRESA"), empresa > 0 ? empresa : Sistema->Empresa()});
    c.append({P("NOME_TERMINAL"), nomeTerminal});
    // The totals start as explicit zeros because in SQL adding to NULL gives NULL, which would
    // swallow the first amount added to a new cash row.
    for (const char* total : {"VLR_CAIXA_DINHEIRO", "VLR_CAIXA_CARTAO", "VLR_CAIXA_CHEQUE", "VLR_CAIXA_PRAZO", "VLR_CAIXA_PIX",
                              "VLR_VENDA_BRUTA"})
        c.append({P(total), ValorParametro(Currency())});
    c.append({P("CONFERIDO_COFRE"), QStringLiteral("NAO")});
    Inserir(P("CAIXA"), c);
}

void GravarMovimentoCofre(const QString& conferido, const QString& idCaixa, const QString& dc, Currency valorDebito,
                          Currency valorCredito, const QString& historico, const QString& especie,
                          const QString& nomeTerminal, int idCofre, int idUsuario, int empresa)
{
    // Launch and due date are the same day, taken from one reading of the clock.
    const QDate hoje = QDate::currentDate();
    // Both amounts and dc are stored as given, so the caller has to keep them consistent. The
    // value of conferido matters later: ExcluirMovimentosCofreCaixa removes only rows holding
    // "NAO". ID_CAIXA and ID_EMPRESA are what that function and ConferirMovimentosCofre use to
    // find the row again.
    Inserir(P("COFRE_MOVIMENTO"), {{P("ID_EMPRESA"), empresa > 0 ? empresa : Sistema->Empresa()},
                                   {P("DATA_LANCAMENTO"), hoje},
                                   {P("DATA_VENCIMENTO"), hoje},
                                   {P("ESPECIE"), especie},
                                   {P("ID_COFRE"), idCofre},
                                   {P("ID_CAIXA"), idCaixa},
                                   {P("DC"), dc},
                                   {P("HISTORICO"), historico},
                                   {P("VL_CREDITO"), ValorParametro(valorCredito)},
                                   {P("VL_DEBITO"), ValorParametro(valorDebito)},
                                   {P("CONFERIDO"), conferido},
                                   {P("ID_USUARIO"), idUsuario},
                                   {P("NOME_TERMINAL"), nomeTerminal}});
}

// Testing the status and locking the row happen in one statement, so nobody can close the safe
// between the two. The lock lasts until the transaction ends; work that depends on the safe
// staying open belongs in that same transaction. False means no row matched: unknown code, another
// company or a status other than ABERTO. Here empresa has no fallback to the current company, so
// the caller passes the real code.
bool TravarCofreAberto(int empresa, int cofre)
{
    TQueryPtr q = CriarQuery();
    q->SetSQL(P("SELECT CODIGO FROM COFRE WHERE CODIGO = :C AND ID_EMPRESA = :E AND STATUS = 'ABERTO' WITH LOCK"));
    q->ParamByName(P("C")).SetAsInteger(cofre);
    q->ParamByName(P("E")).SetAsInteger(empresa);
    q->Open();
    return !q->IsEmpty();
}

void GravarMovimentoContaCorrente(const QString& efetivado, int planoContas, const QString& dc, Currency valorDebito,
                                  Currency valorCredito, const QString& historico, const QString& documento,
                                  const QString& nomeTerminal, int idContaCorrente, int idUsuario, int empresa)
{
    // One reading of the clock feeds the date, the due date, MES and ANO, so they cannot disagree.
    const QDate hoje = QDate::currentDate();
    // The account plan code arrives as a number but is written as text, the type
    // GravarMovimentoCaixa also uses for PLN_CONTA.
    Inserir(P("CONTA_CORRENTE_MOVIMENTO"), {{P("EMPRESA"), empresa > 0 ? empresa : Sistema->Empresa()},
                                            {P("DATA"), hoje},
                                            {P("DATA_VENCIMENTO"), hoje},
                                            {P("DOCUMENTO"), documento},
                                            {P("CTA_CORRENTE"), idContaCorrente},
                                            {P("PLN_CONTA"), QString::number(planoContas)},
                                            {P("DC"), dc},
                                            {P("HISTORICO"), historico},
                                            {P("VLR_CREDITO"), ValorParametro(valorCredito)},
                                            {P("VLR_DEBITO"), ValorParametro(valorDebito)},
                                            {P("MES"), MesData(hoje)},
                                            {P("ANO"), AnoData(hoje)},
                                            {P("EFETIVADO"), efetivado},
                                            {P("ID_USUARIO"), idUsuario},
                                            {P("NOME_TERMINAL"), nomeTerminal}});
}

void ExcluirContasReceberVenda(int idVenda)
{
    // A number below 1 means there is no sale, and the statement is not sent. Otherwise all
    // receivables of the sale in the current company go, with no condition on their state.
    if (idVenda < 1)
        return;
    ConexaoPrincipal()->ExecSQL(QStringLiteral("DELETE FROM FIN_CTARECEBER\nWHERE\nEMPRESA=:EMPRESA\nAND\nIDVENDA=:IDVENDA"),
                                {{P("EMPRESA"), Sistema->Empresa()}, {P("IDVENDA"), idVenda}});
}

void ExcluirCartoesVenda(int idVenda)
{
    // Same guard as for the receivables. This removes all card rows of the sale;
    // ExcluirCartaoVendaNSU removes just those of one NSU.
    if (idVenda < 1)
        return;
    ConexaoPrincipal()->ExecSQL(QStringLiteral("DELETE FROM FIN_CARTAO\nWHERE\nEMPRESA=:EMPRESA\nAND\nIDVENDA=:IDVENDA"),
                                {{P("EMPRESA"), Sistema->Empresa()}, {P("IDVENDA"), idVenda}});
}

void ExcluirCartaoVendaNSU(int idVenda, const QString& nsu)
{
    if (idVenda <= 0)
        return;
    // The NSU narrows the deletion within the sale, leaving its other cards in place. Rows whose
    // CARTAO_NSU is NULL are not matched, since SQL equality is never true for NULL.
    ConexaoPrincipal()->ExecSQL(
        QStringLiteral("DELETE FROM FIN_CARTAO\nWHERE\nEMPRESA=:EMPRESA\nAND\nIDVENDA=:IDVENDA\nAND\nCARTAO_NSU=:CARTAO_NSU"),
        {{P("EMPRESA"), Sistema->Empresa()}, {P("IDVENDA"), idVenda}, {P("CARTAO_NSU"), nsu}});
}

Currency SomarRecebimentosVenda(int idVenda, const QString& especie)
{
    // Without a sale the sum is zero and no query is run.
    if (idVenda <= 0)
        return Currency();
    TQueryPtr q = CriarQuery();
    q->SetSQL(QStringLiteral("SELECT SUM(VALOR) AS VALOR FROM FIN_CTARECEBER\nWHERE\nEMPRESA=:EMPRESA\nAND\nIDVENDA=:IDVENDA\n"
                             "AND\nESPECIE=:ESPECIE"));
    q->ParamByName(P("EMPRESA")).SetAsInteger(Sistema->Empresa());
    q->ParamByName(P("IDVENDA")).SetAsInteger(idVenda);
    q->ParamByName(P("ESPECIE")).SetAsString(especie);
    q->Open();
    // An aggregate without GROUP BY returns exactly one row, even when no receivable matches, so
    // the field can be read without testing for an empty result. In that case VALOR is NULL.
    return q->FieldByName(P("VALOR")).AsCurrency();
}

void ExcluirMovimentosCofreCaixa(int idCaixa, int empresa)
{
    if (idCaixa < 1)
        return;
    // Only rows still marked 'NAO' are deleted; movements already checked survive. The empresa is
    // used as it comes, without the fallback to the current company that ConferirMovimentosCofre
    // has.
    ConexaoPrincipal()->ExecSQL(QStringLiteral("DELETE FROM COFRE_MOVIMENTO\nWHERE\nID_EMPRESA=:ID_EMPRESA\nAND\nID_CAIXA=:ID_CAIXA\nAND\nCONFERIDO='NAO'"),
                                {{P("ID_EMPRESA"), empresa}, {P("ID_CAIXA"), idCaixa}});
}

void ConferirMovimentosCofre(int idCaixa, const QString& conferido, int empresa)
{
    if (idCaixa == 0)
        return;
    // Marks all safe movements of this cash code in the company at once, whatever mark they had.
    // Any value other than "NAO" puts them out of reach of ExcluirMovimentosCofreCaixa, and "NAO"
    // makes them deletable again.
    ConexaoPrincipal()->ExecSQL(
        QStringLiteral("UPDATE COFRE_MOVIMENTO SET\n CONFERIDO=:CONFERIDO\nWHERE\nID_CAIXA=:ID_CAIXA\nAND ID_EMPRESA=:ID_EMPRESA"),
        {{P("CONFERIDO"), conferido}, {P("ID_CAIXA"), idCaixa}, {P("ID_EMPRESA"), empresa > 0 ? empresa : Sistema->Empresa()}});
}

void LancarParcelaComplementarPagar(int idFornecedor, const QString& notaFiscal, const QString& documento,
                                    const QDate& data, const QDate& vencimento, Currency valor,
                                    const QString& planoContas, int idFormaPagto, const QString& historico,
                                    const QString& operacao)
{
    // Only the exact text "D" inserts; any other operacao takes the deletion below.
    if (operacao == u"D") {
        Inserir(P("FIN_CTAPAGAR"), {{P("EMPRESA"), Sistema->Empresa()},
                                    {P("FORNECEDOR"), idFornecedor},
                                    {P("DATA"), data},
                                    {P("VENCIMENTO"), vencimento},
                                    {P("NOTAFISCAL"), notaFiscal},
                                    {P("DOCUMENTO"), documento},
                                    {P("VALOR"), ValorParametro(valor)},
                                    {P("PLANO_CONTAS"), planoContas},
                                    {P("FORMA_PAGTO"), idFormaPagto},
                                    {P("HISTORICO"), historico},
                                    {P("COMPLEMENTAR"), QStringLiteral("SIM")}});
        return;
    }
    // The row is found by date, supplier, document and company, so these must repeat the values
    // used when it was written. The due date, amount and the remaining arguments play no part in a
    // deletion.
    ConexaoPrincipal()->ExecSQL(QStringLiteral(" delete from fin_ctapagar\n where\n data=:data\n and\n fornecedor=:fornecedor\n"
                                               " and\n documento=:documento\n and\n empresa=:empresa"),
                                {{P("DATA"), data}, {P("FORNECEDOR"), idFornecedor}, {P("DOCUMENTO"), documento},
                                 {P("EMPRESA"), Sistema->Empresa()}});
}

void LancarParcelaComplementarReceber(int idCliente, int idVendedor, const QString& notaFiscal, const QDate& data,
                                      const QDate& vencimento, const QString& documento, Currency valor,
                                      const QString& planoContas, int idFormaPagto, const QString& operacao)
{
    // Insertion and deletion share this suffix: document "123" is stored as "123-(P)". The
    // deletion therefore looks for the suffixed number and leaves an instalment stored under plain
    // "123" alone.
    const QString doc = documento + QStringLiteral("-(P)");
    if (operacao == u"D") {
        QList<QPair<QString, QVariant>> c{{P("EMPRESA"), Sistema->Empresa()}};
        // Customer and seller are left out when not given rather than written as 0; the deletion
        // below relies on that by testing for NULL.
        if (idCliente > 0)
            c.append({P("CLIENTE"), idCliente});
        if (idVendedor > 0)
            c.append({P("VENDEDOR"), idVendedor});
        bool ok = false;
        // The text has to be a whole number once trimmed: " 1234 " is stored as 1234, while "12-A"
        // or an empty text clears ok and stores NULL.
        const int nota = notaFiscal.trimmed().toInt(&ok);
        c.append({P("DATA"), data});
        c.append({P("VENCIMENTO"), vencimento});
        c.append({P("NOTAFISCAL"), ok ? QVariant(nota) : QVariant()});
        c.append({P("DOCUMENTO"), doc});
        c.append({P("VALOR"), ValorParametro(valor)});
        c.append({P("PLANO_CONTAS"), planoContas});
        c.append({P("FORMA_PAGTO"), idFormaPagto});
        c.append({P("HISTORICO"), QStringLiteral("(PARCELA COMPLEMENTAR) ") + documento});
        // The mark is "S" in this table but "SIM" in FIN_CTAPAGAR, so a query on COMPLEMENTAR
        // needs the value of its own table.
        c.append({P("COMPLEMENTAR"), QStringLiteral("S")});
        Inserir(P("FIN_CTARECEBER"), c);
        return;
    }
    // an instalment written without customer or seller (code 0) has NULL there
    const QString sql = QStringLiteral(" delete from fin_ctareceber\n where\n data=:data\n and\n %1\n and\n %2\n"
                                       " and\n documento=:documento\n and\n empresa=:empresa")
                            .arg(idCliente > 0 ? QStringLiteral("cliente=:cliente") : QStringLiteral("cliente is null"),
                                 idVendedor > 0 ? QStringLiteral("vendedor=:vendedor") : QStringLiteral("vendedor is null"));
    // The NULL tests are needed because "cliente=:cliente" can never match a row without a
    // customer. With idCliente 0 and idVendedor 7 the filter reads "cliente is null and
    // vendedor=:vendedor". Both codes are passed in either case, so ExecSQL may receive a name the
    // statement does not use.
    ConexaoPrincipal()->ExecSQL(sql, {{P("DATA"), data}, {P("CLIENTE"), idCliente}, {P("VENDEDOR"), idVendedor},
                                      {P("DOCUMENTO"), doc}, {P("EMPRESA"), Sistema->Empresa()}});
}
