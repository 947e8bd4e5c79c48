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
    if (campo("QUITADO").AsString().trimmed() == u"SIM") {
        MsgInforma(QStringLiteral("Documento já foi baixado"));
        return;
    }
    if (!ConferirDataPagamento())
        return;
    if (campo("DATA").AsDate() > campo("DATA_PAGTO").AsDateTime().date()) {
        MsgInforma(QStringLiteral("Data de pagamento não pode ser menor que a data do documento"));
        edtDataPagto->setFocus();
        return;
    }
    if (campo("VALOR_PAGO").IsNull() || campo("VALOR_PAGO").AsCurrency() <= Currency(0)) {
        MsgInforma(QStringLiteral("Informe o valor pago"));
        edtDataPagto->setFocus();
        return;
    }
    if (cbDestino->currentIndex() == 1 && campo("CONTA_CREDITO").AsInteger() < 1) {
        MsgInforma(QStringLiteral("Informe um conta BANCO"));
        edtContaCredito->setFocus();
        return;
    }

    // The partial-payment question comes before anything is written; the procedure does not
    // change these figures, so the row as typed gives them. The discount counts as paid.
    const Currency d = RoundABNT(campo("DESCONTOVALOR").AsCurrency(), 2);
    // the charges typed are due with the value
    const Currency v = RoundABNT(campo("VALOR").AsCurrency() + DespesasTitulo(*Titulo), 2);
    const Currency p = RoundABNT(RoundABNT(campo("VALOR_PAGO").AsCurrency(), 2) + d, 2);
    const Currency s = RoundABNT(v - p, 2);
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
    if (complementar) {
        b.Complementar.Valor = s;
        b.Complementar.Vendedor = campo("VENDEDOR").AsInteger();
        b.Complementar.NotaFiscal = campo("NOTAFISCAL").AsString();
        b.Complementar.Data = campo("DATA").AsDate();
        b.Complementar.Vencimento = campo("DATA_PAGTO").AsDateTime().date().addDays(30);
        b.Complementar.Documento = documento;
        b.Complementar.PlanoContas = campo("PLANO_CONTAS").AsString();
        b.Complementar.FormaPagto = campo("FORMA_PAGTO").AsInteger();
    }
    const Currency pago = campo("VALOR_PAGO").AsCurrency();
    if (!ExecutarBaixa(b))
        return;

    Usuario->LogUsuario(QStringLiteral("contas a receber"),
                        QStringLiteral("Baixou(quitou) Documento: \r\nDocumento.......: ") + documento +
                            QStringLiteral("\r\nValor...........: ") + FormatarValorFinanceiro(pago) +
                            QStringLiteral("\r\nNome Cliente....: ") + nome);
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
    const Currency valor = Titulo->FieldByName(QStringLiteral("VALOR")).AsCurrency();
    const QString nome = NomePessoa();
    TEstornoTitulo e;
    e.HistoricoBanco = QStringLiteral("ESTORNO DE TITULO A RECEBER - DOCUMENTO....: ") + documento +
                       QStringLiteral(" - ") + TextoCliente;
    if (!ExecutarEstorno(e))
        return;
    Usuario->LogUsuario(QStringLiteral("contas a receber"),
                        QStringLiteral("Estornou documento. \r\nDocumento.......: ") + documento +
                            QStringLiteral("\r\nValor...........: ") + FormatarValorFinanceiro(valor) +
                            QStringLiteral("\r\nNome Cliente....: ") + nome);
    MsgInformacao(QStringLiteral("Documento ") + documento + QStringLiteral(" foi reaberto."));
    accept();
}
