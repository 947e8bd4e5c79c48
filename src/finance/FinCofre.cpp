/*
 * Runs a company's cash safe: opening it, taking in the takings of closed registers, closing it
 * with its balance carried into a new safe, and moving cash out to a bank account or a register.
 * No running balance is kept; SaldoCofre sums the conferred cash movements each time. Each
 * operation that writes is one unit, which checks and locks first and writes afterwards. A
 * register is conferred in steps: PrepararConferenciaCaixa inserts pending rows,
 * MovimentosNaoConferidos gives their codes, and ConfirmarConferenciaCaixa or
 * DesfazerConferenciaCaixa is then called with those codes.
 */
#include "FinCofre.h"

#include <QDate>
#include <QTime>
#include <algorithm>

#include "App.SQL.h"
#include "CrvException.h"
#include "CrvQuery.h"
#include "RepetirEmConflito.h"

namespace {

// Each unit of the safe is one transaction, run again from its start when another terminal met
// the same rows (the safe, a register).
template <class F>
auto Unidade(F&& f)
{
    // The callable may run more than once, so it must assign afresh whatever it captures by
    // reference and leave effects outside the database to its caller.
    return RepetirEmConflito(*ConexaoPrincipal(), std::forward<F>(f));
}

// Binds the values by name and returns the query already open on its first row. It also serves
// INSERT ... RETURNING and SELECT ... WITH LOCK, as both give back rows; a lock taken this way
// lasts until the transaction ends.
TQueryPtr Consultar(const QString& sql, const QVariantHash& p)
{
    TQueryPtr q = CriarQuery();
    q->ReadOnly = true;
    q->SetSQL(sql);
    for (auto it = p.begin(); it != p.end(); ++it)
        q->ParamByName(it.key()).SetValue(it.value());
    q->Open();
    return q;
}

// Does not look for a safe already open: AbrirCofre checks beforehand and FecharCofre closes the
// old one first. SALDO_INICIAL is not read by SaldoCofre, so the caller must also post a credit of
// the same amount, or the new safe would count as empty.
int NovoCofre(int empresa, int usuario, Currency saldoInicial)
{
    TQueryPtr q = Consultar(QStringLiteral("INSERT INTO COFRE (DATA_ABRE, HORA_ABRE, ID_USUARIO_ABRE, STATUS, SALDO_INICIAL, "
                                           "ID_EMPRESA) VALUES (:D, :H, :U, 'ABERTO', :S, :E) RETURNING CODIGO"),
                            {{QStringLiteral("D"), QDate::currentDate()},
                             {QStringLiteral("H"), QTime::currentTime()},
                             {QStringLiteral("U"), usuario},
                             {QStringLiteral("S"), ValorParametro(saldoInicial)},
                             {QStringLiteral("E"), empresa}});
    return q->Fields(0).AsInteger();
}

} // namespace

// Returns 0 when no safe is open, and the highest code if there are several. It takes no lock
// itself, so a decision based on it needs one held by the caller, as in AbrirCofre.
int CofreAberto(int empresa)
{
    TQueryPtr q = Consultar(QStringLiteral("SELECT FIRST 1 CODIGO FROM COFRE WHERE ID_EMPRESA=:E AND STATUS = 'ABERTO' "
                                           "ORDER BY CODIGO DESC"),
                            {{QStringLiteral("E"), empresa}});
    return q->IsEmpty() ? 0 : q->Fields(0).AsInteger();
}

Currency SaldoCofre(int cofre)
{
    TQueryPtr q = Consultar(QStringLiteral("SELECT COALESCE(SUM(VL_CREDITO), 0) - COALESCE(SUM(VL_DEBITO), 0) FROM "
                                           "COFRE_MOVIMENTO WHERE ESPECIE = 'DINHEIRO' AND ID_COFRE=:C AND CONFERIDO = 'SIM'"),
                            {{QStringLiteral("C"), cofre}});
    return q->Fields(0).AsCurrency();
}

int AbrirCofre(int empresa, int usuario, Currency valor, const QString& terminal)
{
    return Unidade([&] {
        // Serialises openings of one company: the company row is locked for the check and the insert.
        Consultar(QStringLiteral("SELECT EMPRESA FROM CONFIG_EMPRESAS WHERE EMPRESA = :E WITH LOCK"),
                  {{QStringLiteral("E"), empresa}});
        if (CofreAberto(empresa) > 0)
            throw ECrvException(QStringLiteral("Já existe um cofre aberto para esta empresa."));
        // The opening amount is posted as a conferred cash credit as well, since the balance comes
        // from movements alone. With an amount of zero the safe opens without a movement.
        const int cofre = NovoCofre(empresa, usuario, valor);
        if (valor > Currency(0))
            GravarMovimentoCofre(QStringLiteral("SIM"), QStringLiteral("0"), QStringLiteral("CREDITO"), Currency(0), valor,
                                 QStringLiteral("Saldo Inicial Cofre"), QStringLiteral("DINHEIRO"), terminal, cofre, usuario,
                                 empresa);
        return cofre;
    });
}

// Confirmada here means only that the pending rows are ready; the register itself keeps
// CONFERIDO_COFRE = 'NAO' until ConfirmarConferenciaCaixa.
TResultadoConferencia PrepararConferenciaCaixa(int empresa, int cofre, int caixa, int usuario, const QString& nomeUsuario,
                                               const QString& terminal)
{
    return Unidade([&] {
        // The lock orders this against a confirmation of the same register on another terminal.
        TQueryPtr c = Consultar(QStringLiteral("SELECT * FROM CAIXA WHERE ID = :ID AND EMPRESA = :E AND STATUS = 'FECHADO' AND "
                                               "CONFERIDO_COFRE = 'NAO' WITH LOCK"),
                                {{QStringLiteral("ID"), caixa}, {QStringLiteral("E"), empresa}});
        // Also empty when the register is not closed or does not belong to this company.
        if (c->IsEmpty())
            return TResultadoConferencia::JaConferido;
        // and this one against a closing of the safe
        if (!TravarCofreAberto(empresa, cofre))
            return TResultadoConferencia::CofreFechado;
        // Must stay ahead of the inserts, as the new rows carry the same register and company that
        // this call is given.
        ExcluirMovimentosCofreCaixa(caixa, empresa);
        const QString historico = QStringLiteral("CONFERENCIA DE CAIXA Nº: ") + QString::number(caixa) + QStringLiteral(" | ") +
                                  c->FieldByName(QStringLiteral("DATA_ABRE_CAIXA")).AsDateTime().toString(QStringLiteral("dd/MM/yyyy")) +
                                  QStringLiteral(" | ") + nomeUsuario;
        const QDate hoje = QDate::currentDate();
        const std::pair<const char*, const char*> especies[] = {{"DINHEIRO", "VLR_CAIXA_DINHEIRO"},
                                                                {"CARTAO", "VLR_CAIXA_CARTAO"},
                                                                {"CHEQUE", "VLR_CAIXA_CHEQUE"},
                                                                {"PRAZO", "VLR_CAIXA_PRAZO"}};
        // One row for each kind with a positive total; null counts as zero. A register with no
        // takings gets no rows, and its confirmation then expects an empty list of codes.
        for (const auto& [especie, coluna] : especies) {
            const TCrvField& f = c->FieldByName(QLatin1String(coluna));
            const Currency total = f.IsNull() ? Currency(0) : f.AsCurrency();
            if (total <= Currency(0))
                continue;
            // VALOR_CAIXA keeps the register's own figure, while VL_CREDITO stays 0 and DIFERENCA
            // null until the money is counted. 'NAO' keeps the row out of SaldoCofre.
            ConexaoPrincipal()->ExecSQL(
                QStringLiteral("INSERT INTO COFRE_MOVIMENTO (ID_COFRE, ID_USUARIO, DATA_LANCAMENTO, DATA_VENCIMENTO, HISTORICO, DC, "
                               "ID_EMPRESA, ESPECIE, VL_CREDITO, VL_DEBITO, DIFERENCA, ID_CAIXA, CONFERIDO, VALOR_CAIXA, "
                               "NOME_TERMINAL) VALUES (:COFRE, :U, :D, :D, :H, 'CREDITO', :E, :ESP, 0, 0, NULL, :CX, 'NAO', :V, :T)"),
                {{QStringLiteral("COFRE"), cofre},
                 {QStringLiteral("U"), usuario},
                 {QStringLiteral("D"), hoje},
                 {QStringLiteral("H"), historico.left(200)},
                 {QStringLiteral("E"), empresa},
                 {QStringLiteral("ESP"), QLatin1String(especie)},
                 {QStringLiteral("CX"), caixa},
                 {QStringLiteral("V"), ValorParametro(total)},
                 {QStringLiteral("T"), terminal.left(30)}});
        }
        return TResultadoConferencia::Confirmada;
    });
}

// The ascending order matters: ConfirmarConferenciaCaixa compares this list element by element
// with a sorted one.
QList<int> MovimentosNaoConferidos(int empresa, int caixa)
{
    TQueryPtr q = Consultar(QStringLiteral("SELECT CODIGO FROM COFRE_MOVIMENTO WHERE ID_CAIXA = :C AND ID_EMPRESA = :E AND "
                                           "CONFERIDO = 'NAO' ORDER BY CODIGO"),
                            {{QStringLiteral("C"), caixa}, {QStringLiteral("E"), empresa}});
    QList<int> codigos;
    for (; !q->Eof(); q->Next())
        codigos.append(q->Fields(0).AsInteger());
    return codigos;
}

// `codigos` are the rows the user was shown, `contados` the counted amount by movement code. Each
// refusal returns before the first write, so nothing has changed by then.
TResultadoConferencia ConfirmarConferenciaCaixa(int empresa, int caixa, const QList<int>& codigos,
                                                const QHash<int, Currency>& contados)
{
    return Unidade([&] {
        TQueryPtr c = Consultar(QStringLiteral("SELECT CONFERIDO_COFRE FROM CAIXA WHERE ID = :ID AND EMPRESA = :E WITH LOCK"),
                                {{QStringLiteral("ID"), caixa}, {QStringLiteral("E"), empresa}});
        if (c->IsEmpty() || c->Fields(0).AsString() != u"NAO")
            return TResultadoConferencia::JaConferido;
        // Sorted so that only the content counts: 12, 11 matches stored rows 11, 12. If the stored
        // rows are now 11, 13, the result is Alterada and rows the user did not see are not
        // confirmed.
        QList<int> esperados = codigos;
        std::sort(esperados.begin(), esperados.end());
        if (MovimentosNaoConferidos(empresa, caixa) != esperados)
            return TResultadoConferencia::Alterada;
        // The cash goes into the safe the rows were prepared for: it must still be open, and stay
        // so until this commits (a closing counts only conferred cash).
        TQueryPtr cofres = Consultar(QStringLiteral("SELECT DISTINCT ID_COFRE FROM COFRE_MOVIMENTO WHERE ID_CAIXA = :C AND "
                                                    "ID_EMPRESA = :E AND CONFERIDO = 'NAO'"),
                                     {{QStringLiteral("C"), caixa}, {QStringLiteral("E"), empresa}});
        for (; !cofres->Eof(); cofres->Next())
            if (!TravarCofreAberto(empresa, cofres->Fields(0).AsInteger()))
                return TResultadoConferencia::CofreFechado;
        // With VALOR_CAIXA 150.00 and 148.50 counted, the credit becomes 148.50 and DIFERENCA
        // -1.50. The register and 'NAO' in the condition keep a code of another register, or a row
        // already conferred, from being changed.
        for (auto it = contados.begin(); it != contados.end(); ++it)
            ConexaoPrincipal()->ExecSQL(QStringLiteral("UPDATE COFRE_MOVIMENTO SET VL_CREDITO = :V, DIFERENCA = :V - VALOR_CAIXA "
                                                       "WHERE CODIGO = :CODIGO AND ID_CAIXA = :C AND CONFERIDO = 'NAO'"),
                                        {{QStringLiteral("V"), ValorParametro(it.value())},
                                         {QStringLiteral("CODIGO"), it.key()},
                                         {QStringLiteral("C"), caixa}});
        ConexaoPrincipal()->ExecSQL(QStringLiteral("UPDATE CAIXA SET CONFERIDO_COFRE='SIM' WHERE ID=:ID"),
                                    {{QStringLiteral("ID"), caixa}});
        // Comes after the counted amounts are stored, because that update only reaches rows still
        // marked 'NAO'.
        ConferirMovimentosCofre(caixa, QStringLiteral("SIM"), empresa);
        return TResultadoConferencia::Confirmada;
    });
}

// Deletes just the listed rows that are still pending, so rows confirmed meanwhile or prepared
// under other codes remain. CAIXA needs no undoing, as preparing does not update it.
void DesfazerConferenciaCaixa(int empresa, int caixa, const QList<int>& codigos)
{
    Unidade([&] {
        for (int codigo : codigos)
            ConexaoPrincipal()->ExecSQL(QStringLiteral("DELETE FROM COFRE_MOVIMENTO WHERE CODIGO = :CODIGO AND ID_CAIXA = :C AND "
                                                       "ID_EMPRESA = :E AND CONFERIDO = 'NAO'"),
                                        {{QStringLiteral("CODIGO"), codigo},
                                         {QStringLiteral("C"), caixa},
                                         {QStringLiteral("E"), empresa}});
    });
}

// Returns the code of the safe opened in its place, or 0 when there was no positive balance to
// carry over. `saldoFinal` may be null.
int FecharCofre(int empresa, int cofre, int usuario, const QString& terminal, Currency* saldoFinal)
{
    Currency saldo;
    const int novo = Unidade([&] {
        if (!TravarCofreAberto(empresa, cofre))
            throw ECrvException(QStringLiteral("Cofre está fechado: Abra o Cofre"));
        // Read only after the safe is locked, so a transfer or conference, which asks for the same
        // lock, cannot alter the balance between this sum and the closing. A repeated run
        // overwrites the captured value.
        saldo = SaldoCofre(cofre);
        ConexaoPrincipal()->ExecSQL(QStringLiteral("UPDATE COFRE SET DATA_FECHA = :D, HORA_FECHA = :H, ID_USUARIO_FECHA = :U, "
                                                   "STATUS = 'FECHADO', SALDO_FINAL = :S WHERE CODIGO = :C"),
                                    {{QStringLiteral("D"), QDate::currentDate()},
                                     {QStringLiteral("H"), QTime::currentTime()},
                                     {QStringLiteral("U"), usuario},
                                     {QStringLiteral("S"), ValorParametro(saldo)},
                                     {QStringLiteral("C"), cofre}});
        if (saldo <= Currency(0))
            return 0;
        // The old safe is already FECHADO here, so the two are not open together. A balance of
        // 420.00 becomes its SALDO_FINAL, the new safe's SALDO_INICIAL and the new safe's first
        // credit.
        const int aberto = NovoCofre(empresa, usuario, saldo);
        GravarMovimentoCofre(QStringLiteral("SIM"), QStringLiteral("0"), QStringLiteral("CREDITO"), Currency(0), saldo,
                             QStringLiteral("SANDO COFRE ANTERIOR DE Nº ") + QString::number(cofre),
                             QStringLiteral("DINHEIRO"), terminal, aberto, usuario, empresa);
        return aberto;
    });
    // Written after the unit has ended, so the caller's variable stays untouched when the closing
    // throws.
    if (saldoFinal)
        *saldoFinal = saldo;
    return novo;
}

// The debit in the safe and the credit at the destination share one unit, so neither is kept
// without the other.
void TransferirDoCofre(int empresa, int cofre, Currency valor, TDestinoTransferencia destino, int idDestino,
                       const QString& historico, int usuario, const QString& terminal)
{
    // every row is the safe's company's, the one picked on its screen (not the session's)
    Unidade([&] {
        // A code below 1, such as the 0 CofreAberto returns for no open safe, is refused before
        // any lock is tried.
        if (cofre < 1 || !TravarCofreAberto(empresa, cofre))
            throw ECrvException(QStringLiteral("Cofre está fechado: Abra o Cofre"));
        // The whole balance may leave: with 420.00 in the safe, 420.00 passes and 420.01 is
        // refused. Checking under the lock keeps two terminals from spending the same cash.
        if (valor > SaldoCofre(cofre))
            throw ECrvException(QStringLiteral("Saldo do cofre insuficiente."));
        GravarMovimentoCofre(QStringLiteral("SIM"), QStringLiteral("0"), QStringLiteral("DEBITO"), valor, Currency(0), historico,
                             QStringLiteral("DINHEIRO"), terminal, cofre, usuario, empresa);
        // `idDestino` is a bank account for Banco and a register for any other destination. The
        // amount moves from the debit argument to the credit one, as the destination receives it.
        if (destino == TDestinoTransferencia::Banco)
            GravarMovimentoContaCorrente(QStringLiteral("SIM"), 0, QStringLiteral("CREDITO"), Currency(0), valor, historico,
                                         QString(), terminal, idDestino, usuario, empresa);
        else
            GravarMovimentoCaixa(0, 0, 0, terminal, usuario, Currency(0), valor, QStringLiteral("DINHEIRO"),
                                 QStringLiteral("SIM"), QStringLiteral("TRANSFERENCIA"), QStringLiteral("CREDITO"), historico,
                                 0, idDestino, 0, empresa);
    });
}
