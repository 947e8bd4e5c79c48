/*
 * Settles or reverses one payable title through the dialog base it shares with the receivables.
 * Both actions follow the same order: check the row and ask the user, copy the texts needed for
 * the log, let ExecutarBaixa or ExecutarEstorno do the change, and log and close the dialog if
 * that succeeded. A settlement below the amount due can carry a further title for the rest,
 * described in TBaixaTitulo. SelecionarDestino keeps the row's BANCO_CAIXA and CONTA_CREDITO in
 * step with the choice of bank or cash that Baixar later tests.
 */
#include "uCtaPagarBaixas.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>

#include "App.Funcoes.h"
#include "IDBEdit.h"
#include "App.Mensagens.h"
#include "Classe.Usuario.h"
#include "CrvQuery.h"
#include "uFinComum.h"

TFrmCtaPagarBaixas::TFrmCtaPagarBaixas(QWidget* parent)
    : TFrmTituloBaixas(TTipoTitulo::Pagar, QStringLiteral("Contas a Pagar - Pagamento de Titulos"), parent)
{
    setObjectName(QStringLiteral("FrmCtaPagarBaixas"));
    // Reacts to the user's choice; an index set by code does not raise activated and so does not
    // put the row into edit.
    connect(cbDestino, &QComboBox::activated, this, [this] { ExecutarAcao([this] { SelecionarDestino(); }); });
}

void TFrmCtaPagarBaixas::SelecionarDestino()
{
    // Index 1 is the bank and any other index counts as cash; Baixar relies on the same numbering.
    const bool banco = cbDestino->currentIndex() == 1;
    // Done before the test below, so the bank fields follow the choice even when there is no row
    // that can be written.
    grpDestino->setEnabled(banco);
    if (!Titulo->Active() || Titulo->IsEmpty() || Titulo->ReadOnly)
        return;
    // Fields can be written in an editing state. A row already being edited is left alone, so what
    // the user has typed stays.
    if (Titulo->State() == TDataSetState::dsBrowse)
        Titulo->Edit();
    // A bank account picked earlier must not stay on a title that is now paid in cash.
    if (!banco)
        Titulo->FieldByName(QStringLiteral("CONTA_CREDITO")).Clear();
    Titulo->FieldByName(QStringLiteral("BANCO_CAIXA")).SetAsString(banco ? QStringLiteral("BANCO") : QStringLiteral("CAIXA"));
}

// Any refusal or "no" before ExecutarBaixa ends the call with the dialog open, so the user can
// correct the fields and try again.
void TFrmCtaPagarBaixas::Baixar()
{
    if (!ConferirDigitados())
        return;
    const QString titulo = QStringLiteral("Contas a Pagar");
    if (!ExibirPergunta(titulo, titulo, QStringLiteral("Deseja realmente BAIXAR essa parcela?"), QStringLiteral("PERGUNTA"),
                        QString()))
        return;
    if (!Titulo->Active() || Titulo->IsEmpty() || EstaVazio(edtDocumento->text())) {
        MsgInforma(QStringLiteral("não há documento para baixar"));
        return;
    }
    auto campo = [this](const char* n) -> TCrvField& { return Titulo->FieldByName(QLatin1String(n)); };
    // Trimmed so that blanks around the stored value do not make a settled title look open.
    if (campo("QUITADO").AsString().trimmed() == u"SIM") {
        MsgInforma(QStringLiteral("Documento já foi baixado"));
        return;
    }
    if (!ConferirDataPagamento())
        return;
    // A missing or zero amount is allowed here once the user confirms it, whereas a receivable
    // with no amount is refused.
    if (campo("VALOR_PAGO").IsNull() || campo("VALOR_PAGO").AsCurrency() <= Currency(0)) {
        if (!ExibirPergunta(titulo, titulo,
                            QStringLiteral("Campo Valor Pago está sem valor, deseja realmente BAIXAR este titulo?"),
                            QStringLiteral("PERGUNTA"), QString())) {
            edtValorPago->setFocus();
            return;
        }
    }
    // A payment by bank needs an account number of 1 or more; for cash the field is not looked at.
    if (cbDestino->currentIndex() == 1 && campo("CONTA_CREDITO").AsInteger() < 1) {
        MsgInforma(QStringLiteral("Selecione um conta BANCo"));
        edtContaCredito->setFocus();
        return;
    }
    // The texts are built while the row still holds what the user confirmed, because they are used
    // after ExecutarBaixa has run.
    const QString documento = campo("DOCUMENTO").AsString();
    const QString nome = NomePessoa();
    const QString log = QStringLiteral("Baixou(quitou) Documento. \r\nDocumento.......: ") + documento +
                        QStringLiteral("\r\nValor...........: ") + FormatarValorFinanceiro(campo("VALOR_PAGO").AsCurrency()) +
                        QStringLiteral("\r\nNome Fornecedor.: ") + nome;

    // Asked before anything is written; the discount does not count as paid here.
    // the charges typed are due with the value
    const Currency v = RoundABNT(campo("VALOR").AsCurrency() + DespesasTitulo(*Titulo), 2);
    // No amount counts as 0, so a title confirmed without a payment has its whole value left over.
    const Currency p = RoundABNT(campo("VALOR_PAGO").IsNull() ? Currency(0) : campo("VALOR_PAGO").AsCurrency(), 2);
    // With a value of 100.00, charges of 5.00 and 80.00 paid, v is 105.00 and s is 25.00. The
    // question appears when v is above p; an exact or higher payment skips it. Answering no still
    // settles the title, with no further title for the 25.00.
    const Currency s = RoundABNT(v - p, 2);
    bool complementar = false;
    if (v > p)
        complementar = ExibirPergunta(titulo, titulo,
                                      QStringLiteral("o Valor pago é menor que o valor real. Deseja gerar uma parcela "
                                                     "complementar?\r\nValor Real.........: ") +
                                          FormatarValorFinanceiro(v) + QStringLiteral("\r\nValor Pago.........: ") +
                                          FormatarValorFinanceiro(p) + QStringLiteral("\r\nSaldo Complementar.: ") +
                                          FormatarValorFinanceiro(s) + QStringLiteral("\r\n"),
                                      QStringLiteral("PERGUNTA"), QString());
    TBaixaTitulo b;
    b.HistoricoBanco = QStringLiteral("TITULO A PAGAR BAIXADO - DOCUMENTO....: ") + documento;
    // Without this block Complementar keeps its initial state, and no remainder is described to
    // ExecutarBaixa.
    if (complementar) {
        b.Complementar.Valor = s;
        b.Complementar.NotaFiscal = campo("NOTAFISCAL").AsString();
        b.Complementar.Data = campo("DATA").AsDate();
        // The rest falls due 30 days after the payment, not after the old due date: paid on 10/03,
        // it is due on 09/04. Data keeps the date of the original title.
        b.Complementar.Vencimento = campo("DATA_PAGTO").AsDateTime().date().addDays(30);
        b.Complementar.Documento = documento;
        b.Complementar.PlanoContas = campo("PLANO_CONTAS").AsString();
        b.Complementar.FormaPagto = campo("FORMA_PAGTO").AsInteger();
    }
    // On failure nothing is logged and the dialog stays open.
    if (!ExecutarBaixa(b))
        return;
    Usuario->LogUsuario(QStringLiteral("contas pagar | baixa de documentos"), log);
    // A second log entry records the remainder with the three figures shown in the question.
    if (complementar)
        Usuario->LogUsuario(QStringLiteral("contas a pagar"),
                            QStringLiteral("Gerou saldo complementear: \r\nDocumento..........: ") + documento +
                                QStringLiteral("\r\nNome Fornecedor....: ") + nome +
                                QStringLiteral("\r\nValor Real.........: ") + FormatarValorFinanceiro(v) +
                                QStringLiteral("\r\nValor Pago.........: ") + FormatarValorFinanceiro(p) +
                                QStringLiteral("\r\nSaldo Complementar.: ") + FormatarValorFinanceiro(s));
    MsgInformacao(QStringLiteral("Baixa realizada com sucesso!"));
    accept();
}

void TFrmCtaPagarBaixas::Estornar()
{
    if (!ExibirPergunta(QStringLiteral("Conta a Pagar"), QStringLiteral("ESTORNO"),
                        QStringLiteral("Confirma estorno do documento?"), QStringLiteral("PERGUNTA"), QString()))
        return;
    if (!Titulo->Active() || Titulo->IsEmpty()) {
        MsgInformacao(QStringLiteral("Primeiro você deve localize um documento"));
        return;
    }
    // Document, value and name are read before the reversal, so the log and the closing message do
    // not depend on the row afterwards.
    const QString documento = Titulo->FieldByName(QStringLiteral("DOCUMENTO")).AsString();
    const QString log = QStringLiteral("Estornou documento. \r\nDocumento.......: ") + documento +
                        QStringLiteral("\r\nValor...........: ") +
                        FormatarValorFinanceiro(Titulo->FieldByName(QStringLiteral("VALOR")).AsCurrency()) +
                        QStringLiteral("\r\nNome Fornecedor.: ") + NomePessoa();
    TEstornoTitulo e;
    e.HistoricoBanco = QStringLiteral("ESTORNO DE TITULO A PAGAR - DOCUMENTO....: ") + documento;
    // The log entry and accept come after success, so a failed reversal does not close the dialog
    // as if it were done.
    if (!ExecutarEstorno(e))
        return;
    Usuario->LogUsuario(QStringLiteral("contas pagar | baixa de documentos"), log);
    MsgInformacao(QStringLiteral("Documento ") + documento + QStringLiteral(" foi reaberto."));
    accept();
}
