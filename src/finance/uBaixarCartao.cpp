/*
 * Settles or reverses one card receivable in a dialog that works in one of two modes, chosen by
 * Abrir. The query on FIN_CARTAO serves as an edit buffer: the controls write into its current
 * row, but the row is not posted from here. Baixar copies the edited columns into a TBaixaTitulo
 * and leaves the writing to BaixarTitulo, then cancels the buffer and reads the row again.
 * Estornar takes the title's stored values and hands them to EstornarTitulo. Abrir has to run
 * before either, as it opens the queries and sets the mode.
 */
#include "uBaixarCartao.h"

#include <optional>

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "App.Mensagens.h"
#include "CatalogoAtos.h"
#include "App.SQL.h"
#include "ControlesTela.h"
#include "Classe.Sistema.h"
#include "Classe.Usuario.h"
#include "CrvQuery.h"
#include "DBControls.h"
#include "FinTitulos.h"
#include "IDBEdit.h"
#include "uBaseDados.h"
#include "uFinComum.h"

TFrmBaixarCartao::TFrmBaixarCartao(QWidget* parent) : QDialog(parent)
{
    PrepararJanelaFinanceira(this, QStringLiteral("Baixar de Cartão"));
    QryCartaoBaixar = new TCrvQuery(ConexaoPrincipal(), this);
    QryCartaoBaixar->setObjectName(QStringLiteral("QryCartaoBaixar"));
    QryCartaoBaixar->SetSQL(QStringLiteral("SELECT * FROM FIN_CARTAO WHERE EMPRESA=:EMPRESA AND CODIGO=:CODIGO"));
    QryFilial = new TCrvQuery(ConexaoPrincipal(), this);
    QryFilial->ReadOnly = true;
    QryFilial->SetSQL(SqlFiliais());
    QryBanco = new TCrvQuery(ConexaoPrincipal(), this);
    QryBanco->ReadOnly = true;
    QryBanco->SetSQL(SqlContasCorrentes(true));

    pnlDados = new QWidget(this);
    pnlDados->setObjectName(QStringLiteral("pnlDados"));
    auto* f = new QFormLayout(pnlDados);
    f->addRow(QStringLiteral("Vencimento:"), EditCampo(pnlDados, QryCartaoBaixar, "VENCIMENTO", true));
    f->addRow(QStringLiteral("Documento:"), EditCampo(pnlDados, QryCartaoBaixar, "DOCUMENTO", true));
    edtValor = EditCampo(pnlDados, QryCartaoBaixar, "VALOR", true);
    f->addRow(QStringLiteral("Valor Documento"), edtValor);
    edtTarifa = EditCampo(pnlDados, QryCartaoBaixar, "DESPESAS_CARTAO_VALOR");
    f->addRow(QStringLiteral("Tarifa"), edtTarifa);
    edtDataPagto = EditCampo(pnlDados, QryCartaoBaixar, "DATA_PAGTO");
    f->addRow(QStringLiteral("Data Recebimento"), edtDataPagto);
    edtValorPago = EditCampo(pnlDados, QryCartaoBaixar, "VALOR_PAGO");
    f->addRow(QStringLiteral("Valor Recebido"), edtValorPago);
    cbFilial = new QComboBox(pnlDados);
    cbFilial->setObjectName(QStringLiteral("cbFilial"));
    // Shown for information: the settlement is booked in the company in use, not in one picked
    // here.
    cbFilial->setEnabled(false);
    f->addRow(QStringLiteral("Empresa Destino"), cbFilial);
    cbBanco = new QComboBox(pnlDados);
    cbBanco->setObjectName(QStringLiteral("cbBanco"));
    f->addRow(QStringLiteral("Conta Bancária"), cbBanco);
    edtPlanoContas = LookupCampo(pnlDados, "edtPlanoContas", QryCartaoBaixar, "PLANO_CONTAS",
                                 QStringLiteral("SELECT * FROM VIEW_PLANOCONTAS WHERE CODIGO_PLANO=:CODIGO_PLANO"),
                                 "CODIGO_PLANO", "NOME", QStringLiteral("SELECT * FROM VIEW_PLANOCONTAS WHERE %WHERE%"));
    auto* lp = new QHBoxLayout;
    lp->addWidget(edtPlanoContas);
    lp->addWidget(edtPlanoContas->SQLdbFocusControl, 1);
    f->addRow(QStringLiteral("Plano de Contas"), lp);
    auto* hist = new QPlainTextEdit(pnlDados);
    hist->setObjectName(QStringLiteral("memoHistorico"));
    TDBVinculo::Ligar(hist, QryCartaoBaixar, QStringLiteral("HISTORICO"));
    f->addRow(QStringLiteral("Histórico"), hist);
    layout()->addWidget(pnlDados);

    auto* botoes = new QHBoxLayout;
    btnBaixar = new QPushButton(QStringLiteral("&Baixar (F4)"), this);
    btnBaixar->setObjectName(QStringLiteral("btnBaixar"));
    btnBaixar->setToolTip(QStringLiteral("Salvar registro"));
    btnEstornar = new QPushButton(QStringLiteral("Estornar (F6)"), this);
    btnEstornar->setObjectName(QStringLiteral("btnEstornar"));
    btnEstornar->setToolTip(QStringLiteral("Reabir documento"));
    btnSair = new QPushButton(QStringLiteral("Sai&r (Esc)"), this);
    btnSair->setObjectName(QStringLiteral("btnSair"));
    btnSair->setToolTip(QStringLiteral("Sair do contas a receber"));
    // In a QDialog, Enter presses an auto-default button. Turning this off keeps Enter in a field
    // from settling or reversing the title.
    for (QPushButton* b : {btnBaixar, btnEstornar, btnSair}) {
        b->setAutoDefault(false);
        botoes->addWidget(b);
    }
    static_cast<QVBoxLayout*>(layout())->addLayout(botoes);

    // Leaving the received value also recalculates it, so an amount typed there gives way to the
    // document value less the fee. To change what is received, the fee is the field to edit.
    for (QLineEdit* e : {edtValor, edtTarifa, edtValorPago})
        connect(e, &QLineEdit::editingFinished, this, [this] { ExecutarAcao([this] { CalcularValorRecebido(); }); });
    // activated is sent for a choice by the user and not for setCurrentIndex, so the selection
    // made in Abrir does not put the row in edit mode.
    connect(cbBanco, &QComboBox::activated, this, [this] {
        // In reversal mode the query is read-only, and the choice must not try to edit it.
        if (QryCartaoBaixar->Active() && !QryCartaoBaixar->IsEmpty() && !QryCartaoBaixar->ReadOnly) {
            if (QryCartaoBaixar->State() == TDataSetState::dsBrowse)
                QryCartaoBaixar->Edit();
            QryCartaoBaixar->FieldByName(QStringLiteral("BANCO_CAIXA")).SetValue(cbBanco->currentData());
        }
    });
    connect(btnBaixar, &QPushButton::clicked, this, [this] { ExecutarAcao([this] { Baixar(); }); });
    connect(btnEstornar, &QPushButton::clicked, this, [this] { ExecutarAcao([this] { Estornar(); }); });
    connect(btnSair, &QPushButton::clicked, this, [this] { reject(); });
}

// With `baixar` true the row can be edited and settled; with false it is read-only, the panel is
// disabled and the reversal is the one action left.
void TFrmBaixarCartao::Abrir(int codigo, bool baixar)
{
    QryFilial->Open();
    // only the companies where the user holds the card control screen
    CarregarEmpresasPermitidas(cbFilial, *QryFilial, QStringLiteral("TFrmControleCartao"));
    QryBanco->ParamByName(QStringLiteral("EMPRESA")).SetAsInteger(Sistema->Empresa());
    QryBanco->Open();
    CarregarEscolha(cbBanco, *QryBanco, "DADOS", "ID");

    // The query is closed first so that the mode and the parameters of this title apply to the new
    // opening, also when the dialog is used again.
    QryCartaoBaixar->Close();
    QryCartaoBaixar->ReadOnly = !baixar;
    QryCartaoBaixar->ParamByName(QStringLiteral("EMPRESA")).SetAsInteger(Sistema->Empresa());
    QryCartaoBaixar->ParamByName(QStringLiteral("CODIGO")).SetAsInteger(codigo);
    QryCartaoBaixar->Open();
    const int banco = QryCartaoBaixar->IsEmpty() ? 0 : QryCartaoBaixar->FieldByName(QStringLiteral("BANCO_CAIXA")).AsInteger();
    // A title without a bank leaves the combo with no selection, and so does an account that is
    // not in the list, because findData then returns -1. Baixar asks for an account in both cases.
    cbBanco->setCurrentIndex(banco > 0 ? cbBanco->findData(banco) : -1);
    btnBaixar->setEnabled(baixar);
    btnEstornar->setEnabled(!baixar);
    pnlDados->setEnabled(baixar);
    // The receipt date starts as today, replacing a stored one, and the received value is worked
    // out at once, so a title with nothing to correct can be settled without typing in these two
    // fields.
    if (baixar && !QryCartaoBaixar->IsEmpty()) {
        QryCartaoBaixar->Edit();
        QryCartaoBaixar->FieldByName(QStringLiteral("DATA_PAGTO")).SetAsDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
        CalcularValorRecebido();
    }
}

// VALOR 100,00 with a fee of 2,50 gives 97,50 received. A null fee counts as zero, so the whole
// value is received. The result goes into the row's buffer and is stored when the title is
// settled.
void TFrmBaixarCartao::CalcularValorRecebido()
{
    if (!QryCartaoBaixar->Active() || QryCartaoBaixar->IsEmpty() || QryCartaoBaixar->ReadOnly)
        return;
    // Setting a field needs the row in edit mode, and it may be back in browse by the time a
    // control calls this.
    if (QryCartaoBaixar->State() == TDataSetState::dsBrowse)
        QryCartaoBaixar->Edit();
    const TCrvField& tarifa = QryCartaoBaixar->FieldByName(QStringLiteral("DESPESAS_CARTAO_VALOR"));
    QryCartaoBaixar->FieldByName(QStringLiteral("VALOR_PAGO"))
        .SetAsCurrency(QryCartaoBaixar->FieldByName(QStringLiteral("VALOR")).AsCurrency() -
                       (tarifa.IsNull() ? Currency(0) : tarifa.AsCurrency()));
}

// The checks here run on the row as this window holds it and serve to point the user to the field
// at fault. BaixarTitulo tests the settled state again on the locked row, which covers a title
// settled on another terminal while this window was open.
void TFrmBaixarCartao::Baixar()
{
    const TAtoEmCurso ato = IniciarAto(TAto::BaixaCartao);
    if (!ato)
        return;
    TCrvQuery* q = QryCartaoBaixar;
    if (!q->Active() || q->IsEmpty()) {
        MsgInformacao(QStringLiteral("Primeiro você deve localize um documento"));
        return;
    }
    auto campo = [q](const char* n) -> TCrvField& { return q->FieldByName(QLatin1String(n)); };
    if (campo("DOCUMENTO").AsString().trimmed().isEmpty()) {
        MsgInforma(QStringLiteral("Não há documento para baixar"));
        return;
    }
    if (campo("QUITADO").AsString().trimmed() == u"SIM") {
        MsgInforma(QStringLiteral("Documento já foi baixado"));
        return;
    }
    if (campo("DATA_PAGTO").IsNull()) {
        MsgInforma(QStringLiteral("Informe a data de pagamento do Documento"));
        edtDataPagto->setFocus();
        return;
    }
    // Only the days are compared, so a payment on the document's own day is accepted whatever its
    // time.
    if (campo("DATA").AsDateTime().date() > campo("DATA_PAGTO").AsDateTime().date()) {
        MsgInforma(QStringLiteral("Data de pagamento não pode ser menor que a data do documento"));
        edtDataPagto->setFocus();
        return;
    }
    // This also catches a fee as high as the document: 100,00 less a fee of 100,00 leaves 0, which
    // is refused.
    if (campo("VALOR_PAGO").IsNull() || campo("VALOR_PAGO").AsCurrency() <= Currency(0)) {
        MsgInforma(QStringLiteral("Informe o valor pago"));
        edtValorPago->setFocus();
        return;
    }
    // With no selection the bank is 0, which the test below refuses.
    const int banco = cbBanco->currentIndex() >= 0 ? cbBanco->currentData().toInt() : 0;
    if (banco < 1) {
        MsgInforma(QStringLiteral("Selecione uma conta banco para baixa"));
        cbBanco->setFocus();
        return;
    }
    // The account must be in the row before ColunasEditadasTitulo copies the columns below,
    // because it reaches the table as BANCO_CAIXA in that list.
    campo("BANCO_CAIXA").SetAsInteger(banco);
    TBaixaTitulo b;
    b.Tipo = TTipoTitulo::Cartao;
    b.Empresa = Sistema->Empresa();
    b.Codigo = campo("CODIGO").AsInteger();
    b.Pessoa = campo("CLIENTE").AsInteger();
    b.Caixa = CaixaAbertoUsuario();
    // 1 sends the money to a bank account, the one in BANCO_CAIXA; the user's register goes along
    // as a separate code.
    b.CaixaBanco = 1;
    b.Usuario = Usuario->ID();
    b.Terminal = BaseDados->NomeTerminal;
    b.HistoricoBanco = QStringLiteral("RECEBIMENTO VENDA CRTÃO");
    b.Colunas = ColunasEditadasTitulo(*q, TTipoTitulo::Cartao);
    // Read now for the log, since Cancel below throws away the edited row and with it the typed
    // value.
    const QString documento = campo("DOCUMENTO").AsString();
    const QString nsu = campo("CARTAO_NSU").AsString();
    const Currency pago = campo("VALOR_PAGO").AsCurrency();
    // If this throws, the lines below are skipped: the typed values stay in the window and nothing
    // is logged.
    BaixarTitulo(b);
    // BaixarTitulo has already stored these columns with its own UPDATE, so the buffer is dropped
    // instead of posted, and Refresh brings the row as the procedure left it.
    q->Cancel();
    q->Refresh();
    Usuario->LogUsuario(QStringLiteral("contas a receber"),
                        QStringLiteral("Baixou(quitou) Cartão: \r\nDocumento.......: ") + documento +
                            QStringLiteral("\r\nValor...........: ") + FormatarValorFinanceiro(pago) +
                            QStringLiteral("\r\nNSU....: ") + nsu);
    accept();
}

void TFrmBaixarCartao::Estornar()
{
    // Tested before the question, so a user without the right is not asked to confirm something
    // that would then be refused.
    if (!ExigirDireitoAto(TAto::EstornoCartao))
        return;
    TCrvQuery* q = QryCartaoBaixar;
    if (!q->Active() || q->IsEmpty()) {
        MsgInformacao(QStringLiteral("Primeiro você deve localize um documento"));
        return;
    }
    if (!ExibirPergunta(QStringLiteral("Baixa Cartão"), QString(), QStringLiteral("Confirma estorno do documento?"),
                        QStringLiteral("PERGUNTA"), QString()))
        return;
    // the act begins after its question: the right and the user's standing of that moment
    std::optional<TAtoEmCurso> ato(IniciarAto(TAto::EstornoCartao));
    if (!*ato)
        return;
    auto campo = [q](const char* n) -> TCrvField& { return q->FieldByName(QLatin1String(n)); };
    const QString documento = campo("DOCUMENTO").AsString();
    const QString nsu = campo("CARTAO_NSU").AsString();
    const Currency valor = campo("VALOR").AsCurrency();
    // A complementary receivable of the card's document goes with the reversal, in its transaction.
    TEstornoTitulo e;
    // Person, date and document also identify the complementary receivable, so they must be the
    // title's stored values. The query is read-only in this mode, which keeps them as they were
    // loaded.
    e.Tipo = TTipoTitulo::Cartao;
    e.Empresa = Sistema->Empresa();
    e.Codigo = campo("CODIGO").AsInteger();
    e.Pessoa = campo("CLIENTE").AsInteger();
    e.Vendedor = campo("VENDEDOR").AsInteger();
    e.Data = campo("DATA").AsDateTime().date();
    e.Documento = documento;
    e.Caixa = CaixaAbertoUsuario();
    e.CaixaBanco = 1;
    e.Usuario = Usuario->ID();
    e.Terminal = BaseDados->NomeTerminal;
    e.HistoricoBanco = QStringLiteral("ESTORNAR RECEBIMENTO VENDA CRTÃO");
    EstornarTitulo(e);
    // The log line uses the copies taken above; the row itself now shows the state after the
    // reversal, which the title bar test below depends on.
    q->Refresh();
    Usuario->LogUsuario(QStringLiteral("contas a receber"),
                        QStringLiteral("Estornou documento. \r\nDocumento.......: ") + documento +
                            QStringLiteral("\r\nValor...........: ") + FormatarValorFinanceiro(valor) +
                            QStringLiteral("\r\nNSU....: ") + nsu);
    // The act is held in an optional so that it can end here, before the message box, and not last
    // for as long as the user leaves the message on the screen.
    ato.reset();
    if (!q->IsEmpty() && campo("QUITADO").AsString().trimmed() == u"NAO")
        setWindowTitle(QStringLiteral("Contas a Receber - [Titulo Aberto]"));
    MsgInformacao(QStringLiteral("Documento ") + documento + QStringLiteral(" foi reaberto."));
    accept();
}

// accept() and reject() both end in done(), so the clean-up sits here once for every button. An
// edit left pending by Esc is cancelled before the query is closed and never reaches the table.
void TFrmBaixarCartao::done(int r)
{
    if (QryCartaoBaixar->Active() &&
        (QryCartaoBaixar->State() == TDataSetState::dsEdit || QryCartaoBaixar->State() == TDataSetState::dsInsert))
        QryCartaoBaixar->Cancel();
    QryCartaoBaixar->Close();
    QDialog::done(r);
}
