/*
 * Answers whether a customer may buy on credit, from the customer's limit and the unpaid
 * receivables. Both public checks go through `Situacao`, which looks for late titles and then runs
 * the credit test handed to it; those tests rest on the limit minus the open total. The three
 * query methods share the borrowed connection and the customer code, and turn a standard exception
 * into a shown message plus a neutral result (false or zero).
 */
#include "Classe.ClienteFinanceiro.h"

#include "App.Mensagens.h"
#include "CrvQuery.h"
#include "EstSearchDialog.h"
#include "FalhaMostrada.h"
#include "FirebirdDatabase.h"

namespace {

// One clock shared by all instances; being a local static, it is built on first use, whatever the
// order of static initialization.
std::function<QDate()>& Relogio()
{
    static std::function<QDate()> r;
    return r;
}

// An empty `std::function` tests false, which selects the system date; calling it would throw.
QDate Hoje() { return Relogio() ? Relogio()() : QDate::currentDate(); }

QString TextoErro(const std::exception& e) { return TextoDaExcecao(e); }

} // namespace

void TClienteFinanceiro::DefinirRelogio(std::function<QDate()> relogio) { Relogio() = std::move(relogio); }

TClienteFinanceiro::TClienteFinanceiro(TCrvConexao* AConexao, int ACodigoCliente)
    : FConexao(AConexao), FCodigoCliente(ACodigoCliente)
{
}

bool TClienteFinanceiro::ClienteEmAtraso()
{
    // A code of 0 or less means no customer: the answer comes without a query.
    if (FCodigoCliente <= 0)
        return false;
    try {
        TCrvQuery q(FConexao);
        q.SetSQL(QStringLiteral("SELECT COUNT(*) AS TOTAL FROM FIN_CTARECEBER WHERE CLIENTE = :CLIENTE AND QUITADO = 'NAO' "
                                "AND VENCIMENTO < :DATA_LIMITE"));
        q.ParamByName(QStringLiteral("CLIENTE")).SetAsInteger(FCodigoCliente);
        // With 5 days of tolerance on 20 March the limit date is 15 March; the comparison is
        // strict, so a title due on the 15th is not late and one due on the 14th is.
        q.ParamByName(QStringLiteral("DATA_LIMITE")).SetAsDate(Hoje().addDays(-FDiasToleranciaPagamento));
        q.Open();
        return q.FieldByName(QStringLiteral("TOTAL")).AsInteger() > 0;
    } catch (const std::exception& e) {
        MostrarFalha(QStringLiteral("Erro ao verificar situação do cliente: ") + TextoErro(e), e);
        return false;
    }
}

Currency TClienteFinanceiro::ObterLimiteCredito()
{
    if (FCodigoCliente <= 0)
        return Currency();
    try {
        TCrvQuery q(FConexao);
        q.SetSQL(QStringLiteral("SELECT CREDITO_LIMITE FROM CAD_CLIENTES WHERE CODIGO = :CODIGO"));
        q.ParamByName(QStringLiteral("CODIGO")).SetAsInteger(FCodigoCliente);
        q.Open();
        return q.IsEmpty() ? Currency() : q.FieldByName(QStringLiteral("CREDITO_LIMITE")).AsCurrency();
    } catch (const std::exception& e) {
        MostrarFalha(QStringLiteral("Erro ao obter limite de crédito: ") + TextoErro(e), e);
        return Currency();
    }
}

Currency TClienteFinanceiro::ObterTotalEmAberto()
{
    if (FCodigoCliente <= 0)
        return Currency();
    try {
        TCrvQuery q(FConexao);
        // SUM over no rows is NULL; COALESCE makes it 0. The aggregate returns one row even then,
        // so no empty test is needed.
        q.SetSQL(QStringLiteral("SELECT COALESCE(SUM(VALOR_SALDO), 0) AS TOTAL_ABERTO FROM FIN_CTARECEBER "
                                "WHERE CLIENTE = :CLIENTE AND QUITADO = 'NAO'"));
        q.ParamByName(QStringLiteral("CLIENTE")).SetAsInteger(FCodigoCliente);
        q.Open();
        return q.FieldByName(QStringLiteral("TOTAL_ABERTO")).AsCurrency();
    } catch (const std::exception& e) {
        MostrarFalha(QStringLiteral("Erro ao calcular total em aberto: ") + TextoErro(e), e);
        return Currency();
    }
}

Currency TClienteFinanceiro::CalcularLimiteDisponivel()
{
    const Currency limite = ObterLimiteCredito();
    const Currency r = limite - ObterTotalEmAberto();
    // A limit of 1000 with 1200 open gives -200, answered as 0.
    return r < Currency() ? Currency() : r;
}

// Both answers: no customer, then late titles, then the credit test given (which returns its
// text when the credit does not suffice); texts joined by a carriage return.
bool TClienteFinanceiro::Situacao(QString& Mensagem, const std::function<QString()>& credito)
{
    Mensagem.clear();
    if (FCodigoCliente <= 0) {
        Mensagem = QStringLiteral("Cliente não informado.");
        return false;
    }
    bool r = true;
    if (ClienteEmAtraso()) {
        Mensagem = QStringLiteral("Cliente possui títulos em atraso.");
        r = false;
    }
    // Runs even after late titles were found, so the message can carry both reasons.
    const QString falta = credito();
    if (!falta.isEmpty()) {
        if (!Mensagem.isEmpty())
            Mensagem += QLatin1Char('\r');
        Mensagem += falta;
        r = false;
    }
    return r;
}

bool TClienteFinanceiro::VerificarSituacaoFinanceira(QString& Mensagem)
{
    return Situacao(Mensagem, [this] {
        // The credit left is never negative, so this is true exactly at 0, including for a
        // customer whose limit is 0.
        return CalcularLimiteDisponivel() <= Currency() ? QStringLiteral("Cliente atingiu o limite de crédito.") : QString();
    });
}

bool TClienteFinanceiro::PodeRealizarCompra(Currency ValorCompra, QString& Mensagem)
{
    return Situacao(Mensagem, [this, ValorCompra] {
        const Currency disponivel = CalcularLimiteDisponivel();
        // A purchase equal to the credit left passes: 300 against 300 is accepted, 300.01 is not.
        return ValorCompra > disponivel ? QStringLiteral("Limite de crédito insuficiente. Disponível: %1")
                                              .arg(QStringLiteral("R$ ") + disponivel.ToBR(2))
                                        : QString();
    });
}
