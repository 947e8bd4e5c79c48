/*
 * Settles or reverses one receivable title, and pays a customer's credit back when the title is
 * one. Baixar makes the checks common to both cases and then hands a credit to DevolverCredito,
 * which has its own rules for the amount and its own sign. Both fill a TBaixaTitulo, with a
 * further title when something is left over, and let ExecutarBaixa carry it out; Estornar does the
 * same through ExecutarEstorno. Questions come before the change, and the log, the message and
 * accept after it has succeeded.
 */
#include "uCtaReceberBaixas.h"

#include <QLineEdit>

#include <QComboBox>

#include "App.Funcoes.h"
#include "IDBEdit.h"
#include "App.Mensagens.h"
#include "Classe.Usuario.h"
#include "CrvQuery.h"

TFrmCtaReceberBaixas::TFrmCtaReceberBaixas(QWidget* parent)
    : TFrmTituloBaixas(TTipoTitulo::Receber, QStringLiteral("Contas a Receber - Recebimento de Titulos"), parent)
{
    setObjectName(QStringLiteral("FrmCtaReceberBaixas"));
}

// Each failed check shows its message or leaves at once with the dialog open. The order matters:
// the row must exist before its fields are read, and the dates are checked before the path for
// credits splits off.
void TFrmCtaReceberBaixas::Baixar()
{
    if (!ConferirDigitados())
        return;
    if (!Titulo->Active() || Titulo->IsEmpty()) {
        MsgInformacao(QStringLiteral("Primeiro você deve localize um documento"));
        return;
    }
    auto campo = [this](const char* n) -> TCrvField& { return Titulo->FieldByName(QLatin1String(n)); };
    if (EstaVazio(edtDocumento->text())) {
        MsgInforma(QStringLiteral("não há documento para baixar"));
        return;
    }
    // The value is trimmed before comparing, so padding does not let a settled title through.
    if (campo("QUITADO").AsString().trimmed() == u"SIM") {
        MsgInforma(QStringLiteral("Documento já foi baixado"));
        return;
    }
    if (!ConferirDataPagamento())
        return;
    // Payment on the day of the document is accepted: for a document of 10/05, 09/05 is refused
    // and 10/05 passes.
    if (campo("DATA").AsDate() > campo("DATA_PAGTO").AsDateTime().date()) {
        MsgInforma(QStringLiteral("Data de pagamento não pode ser menor que a data do documento"));
        edtDataPagto->setFocus();
        return;
    }
    // Comes before the test of the amount paid, since a refund may be typed as a negative number,
    // which that test would refuse.
    if (CreditoDoCliente()) {
        DevolverCredito();
        return;
    }
    // There is no way to confirm a settlement without an amount here, unlike in the payables
    // dialog.
    if (campo("VALOR_PAGO").IsNull() || campo("VALOR_PAGO").AsCurrency() <= Currency(0)) {
        MsgInforma(QStringLiteral("Informe o valor pago"));
        edtDataPagto->setFocus();
        return;
    }
    if (!ContaBancoInformada())
        return;

    // The partial-payment question comes before anything is written; the procedure does not
    // change these figures, so the row as typed gives them. The discount counts as paid.
    const Currency d = RoundABNT(campo("DESCONTOVALOR").AsCurrency(), 2);
    // the charges typed are due with the value
    const Currency v = RoundABNT(campo("VALOR").AsCurrency() + DespesasTitulo(*Titulo), 2);
    // The discount is added to the money received. With a value of 100.00, no charges, a discount
    // of 10.00 and 60.00 paid, p is 70.00 and 30.00 is left; with 90.00 paid, p reaches 100.00 and
    // no question is asked.
    const Currency p = RoundABNT(RoundABNT(campo("VALOR_PAGO").AsCurrency(), 2) + d, 2);
    const Currency s = RoundABNT(v - p, 2);
    // Kept in local variables because the log is written after ExecutarBaixa, when the row may no
    // longer hold them.
    const QString documento = campo("DOCUMENTO").AsString();
    const QString nome = NomePessoa();
    bool complementar = false;
    if (v > p)
        complementar = ExibirPergunta(QStringLiteral("Contas a Receber"), QStringLiteral("Contas a Receber"),
                                      QStringLiteral("o Valor pago é menor que o valor real. \rDeseja gerar uma parcela "
                                                     "complementar?\r\n\r\nValor Real.........: ") +
                                          FormatarValorFinanceiro(v) + QStringLiteral("\r\nValor Pago.........: ") +
                                          FormatarValorFinanceiro(p) + QStringLiteral("\r\nSaldo Complementar.: ") +
                                          FormatarValorFinanceiro(s) + QStringLiteral("\r\n"),
                                      QStringLiteral("PERGUNTA"), QString());

    TBaixaTitulo b;
    b.HistoricoBanco = QStringLiteral("TITULO A RECEBER BAIXADO - DOCUMENTO....: ") + documento + QStringLiteral(" - ") +
                       TextoCliente;
    // If the user declined, or nothing is left over, Complementar stays as created and the title
    // is settled without a further one.
    if (complementar) {
        // The new title takes over the document number, invoice, seller, account plan and payment
        // form, so that the rest can be traced to the original sale.
        b.Complementar.Valor = s;
        b.Complementar.Vendedor = campo("VENDEDOR").AsInteger();
        b.Complementar.NotaFiscal = campo("NOTAFISCAL").AsString();
        b.Complementar.Data = campo("DATA").AsDate();
        // Counted from the payment date: a payment on 10/03 makes the rest due on 09/04.
        b.Complementar.Vencimento = campo("DATA_PAGTO").AsDateTime().date().addDays(30);
        b.Complementar.Documento = documento;
        b.Complementar.PlanoContas = campo("PLANO_CONTAS").AsString();
        b.Complementar.FormaPagto = campo("FORMA_PAGTO").AsInteger();
    }
    // The money received alone, read before the settlement. It is logged instead of p, which also
    // contains the discount.
    const Currency pago = campo("VALOR_PAGO").AsCurrency();
    if (!ExecutarBaixa(b))
        return;

    Usuario->LogUsuario(QStringLiteral("contas a receber"),
                        QStringLiteral("Baixou(quitou) Documento: \r\nDocumento.......: ") + documento +
                            QStringLiteral("\r\nValor...........: ") + FormatarValorFinanceiro(pago) +
                            QStringLiteral("\r\nNome Cliente....: ") + nome);
    // The amount paid in this entry is p, discount included, so that the three figures add up: v
    // less p gives s.
    if (complementar)
        Usuario->LogUsuario(QStringLiteral("contas a receber"),
                            QStringLiteral("Gerou saldo complementear: \r\nDocumento..........: ") + documento +
                                QStringLiteral("\r\nNome Cliente.......: ") + nome +
                                QStringLiteral("\r\nValor Real.........: ") + FormatarValorFinanceiro(v) +
                                QStringLiteral("\r\nValor Pago.........: ") + FormatarValorFinanceiro(p) +
                                QStringLiteral("\r\nSaldo Complementar.: ") + FormatarValorFinanceiro(s));
    MsgInformacao(QStringLiteral("Baixa realizada com sucesso!"));
    accept();
}

// Shared by Baixar and DevolverCredito. Index 1 means the bank, which needs an account number of 1
// or more; with cash it passes at once. On refusal it shows the message and moves the focus
// itself, so callers just return.
bool TFrmCtaReceberBaixas::ContaBancoInformada()
{
    if (cbDestino->currentIndex() == 1 && Titulo->FieldByName(QStringLiteral("CONTA_CREDITO")).AsInteger() < 1) {
        MsgInforma(QStringLiteral("Informe um conta BANCO"));
        edtContaCredito->setFocus();
        return false;
    }
    return true;
}

// Runs from Baixar after the row and date checks, which it does not repeat. It works with positive
// amounts for comparing and asking, and turns them negative again when writing.
void TFrmCtaReceberBaixas::DevolverCredito()
{
    auto campo = [this](const char* n) -> TCrvField& { return Titulo->FieldByName(QLatin1String(n)); };
    // A credit is a title with a negative value: a VALOR of -50.00 gives a credito of 50.00.
    const Currency credito = RoundABNT(Currency(0) - campo("VALOR").AsCurrency(), 2);
    // the amount given back, as typed: "10,00" and "-10,00" both say the money goes to the customer
    Currency devolvido = campo("VALOR_PAGO").IsNull() ? Currency(0) : RoundABNT(campo("VALOR_PAGO").AsCurrency(), 2);
    if (devolvido < Currency(0))
        devolvido = Currency(0) - devolvido;
    // Tested after the sign is dropped, so it catches a missing amount and a typed 0 alike.
    if (devolvido == Currency(0)) {
        MsgInforma(QStringLiteral("Informe o valor devolvido ao cliente (até R$ %1).").arg(FormatarValorFinanceiro(credito)));
        edtValorPago->setFocus();
        return;
    }
    // Giving back the whole credit is allowed; 60.00 against a credit of 50.00 is refused.
    if (devolvido > credito) {
        MsgInforma(QStringLiteral("O valor devolvido (R$ %1) passa do crédito do cliente (R$ %2).")
                       .arg(FormatarValorFinanceiro(devolvido), FormatarValorFinanceiro(credito)));
        edtValorPago->setFocus();
        return;
    }
    if (!ContaBancoInformada())
        return;
    // Both amounts are already rounded to two places, so the difference needs no rounding: 50.00
    // less 30.00 leaves 20.00. The check above keeps it from going below 0.
    const Currency resto = credito - devolvido;
    const QString documento = campo("DOCUMENTO").AsString();
    // The question is asked when part of the credit remains; a full refund goes on without it. It
    // stands before the row is put into edit, so a "no" changes nothing.
    if (resto > Currency(0) &&
        !ExibirPergunta(QStringLiteral("Contas a Receber"), QStringLiteral("Contas a Receber"),
                        QStringLiteral("Devolver ao cliente R$ %1 do crédito de R$ %2?\r\nO restante, R$ %3, continua como "
                                       "crédito do cliente.")
                            .arg(FormatarValorFinanceiro(devolvido), FormatarValorFinanceiro(credito),
                                 FormatarValorFinanceiro(resto)),
                        QStringLiteral("PERGUNTA"), QString()))
        return;
    // held as a negative amount paid, so the title's value and what settled it agree; no discount
    // or charge on a refund
    if (Titulo->State() == TDataSetState::dsBrowse)
        Titulo->Edit();
    // The row may hold figures typed before, and any of them left here would go into the
    // settlement along with the refund.
    for (const char* n : {"DESCONTO", "DESCONTOVALOR", "DESPESAS_JUROS", "DESPESAS_JUROSVALOR", "DESPESAS_MULTA",
                          "DESPESAS_CARTORIO", "DESPESAS_BOLETO", "DESPESAS_TOTAL"})
        campo(n).SetAsCurrency(Currency(0));
    // For 30.00 given back the row gets -30.00, whether the user typed 30,00 or -30,00.
    campo("VALOR_PAGO").SetAsCurrency(Currency(0) - devolvido);
    TBaixaTitulo b;
    b.HistoricoBanco = QStringLiteral("CRÉDITO DEVOLVIDO AO CLIENTE - DOCUMENTO....: ") + documento + QStringLiteral(" - ") +
                       TextoCliente;
    // The rest stays a credit because it is negative as well: from -50.00, a refund of -30.00 and
    // a new title of -20.00 add up to the original value.
    if (resto > Currency(0)) {
        b.Complementar.Valor = Currency(0) - resto;
        b.Complementar.Vendedor = campo("VENDEDOR").AsInteger();
        b.Complementar.NotaFiscal = campo("NOTAFISCAL").AsString();
        b.Complementar.Data = campo("DATA").AsDate();
        // Due on the day of the refund itself, without the 30 days given to an unpaid remainder.
        b.Complementar.Vencimento = campo("DATA_PAGTO").AsDateTime().date();
        b.Complementar.Documento = documento;
        b.Complementar.PlanoContas = campo("PLANO_CONTAS").AsString();
        b.Complementar.FormaPagto = campo("FORMA_PAGTO").AsInteger();
    }
    const QString nome = NomePessoa();
    // Noted before the settlement, because the closing message says whether the money left the
    // bank account or the cash.
    const bool banco = cbDestino->currentIndex() == 1;
    if (!ExecutarBaixa(b))
        return;
    // Logs the positive amount, as the user was shown it, not the negative one held in the row.
    Usuario->LogUsuario(QStringLiteral("contas a receber"),
                        QStringLiteral("Devolveu crédito ao cliente: \r\nDocumento.......: ") + documento +
                            QStringLiteral("\r\nValor...........: ") + FormatarValorFinanceiro(devolvido) +
                            QStringLiteral("\r\nNome Cliente....: ") + nome);
    MsgInformacao(QStringLiteral("Crédito devolvido ao cliente: R$ %1 saiu %2.")
                      .arg(FormatarValorFinanceiro(devolvido), banco ? QStringLiteral("da conta bancária") : QStringLiteral("do caixa")));
    accept();
}

// Looks for a row first, so the user is not asked to confirm the reversal of nothing.
void TFrmCtaReceberBaixas::Estornar()
{
    if (!Titulo->Active() || Titulo->IsEmpty()) {
        MsgInformacao(QStringLiteral("Primeiro você deve localize um documento"));
        return;
    }
    if (!ExibirPergunta(QStringLiteral("ESTORNO"), QString(), QStringLiteral("Confirma estorno do documento?"),
                        QStringLiteral("PERGUNTA"), QString()))
        return;
    const QString documento = Titulo->FieldByName(QStringLiteral("DOCUMENTO")).AsString();
    // Taken before the reversal for use in the log; this is the title's value, not the amount that
    // was paid.
    const Currency valor = Titulo->FieldByName(QStringLiteral("VALOR")).AsCurrency();
    const QString nome = NomePessoa();
    TEstornoTitulo e;
    e.HistoricoBanco = QStringLiteral("ESTORNO DE TITULO A RECEBER - DOCUMENTO....: ") + documento +
                       QStringLiteral(" - ") + TextoCliente;
    // On failure the dialog stays open and neither the log nor the message about the reopened
    // document appears.
    if (!ExecutarEstorno(e))
        return;
    Usuario->LogUsuario(QStringLiteral("contas a receber"),
                        QStringLiteral("Estornou documento. \r\nDocumento.......: ") + documento +
                            QStringLiteral("\r\nValor...........: ") + FormatarValorFinanceiro(valor) +
                            QStringLiteral("\r\nNome Cliente....: ") + nome);
    MsgInformacao(QStringLiteral("Documento ") + documento + QStringLiteral(" foi reaberto."));
    accept();
}
