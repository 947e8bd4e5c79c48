/*
 * Edits one receivable or payable for settlement, reversal or viewing, with the same window
 * serving both kinds through m_tipo. The constructor builds the query and the bound fields, Abrir
 * loads one title and locks what the mode does not allow, and CalcularValores refreshes the
 * figures as charges are typed. ExecutarBaixa and ExecutarEstorno gather the row, the user and the
 * register into a request, pass it on to be written, and read the row again. Closing goes through
 * done, which drops a pending edit.
 */
#include "uTituloBaixas.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>

#include "App.Funcoes.h"
#include "App.Mensagens.h"
#include "App.SQL.h"
#include "CatalogoAtos.h"
#include "Classe.Sistema.h"
#include "CrvQuery.h"
#include "DBControls.h"
#include "IDBEdit.h"
#include "Classe.Usuario.h"
#include "Geometria.h"
#include "uBaseDados.h"
#include "uFinComum.h"

namespace {

QPushButton* Botao(QWidget* pai, const char* nome, const QString& texto, const QString& dica)
{
    auto* b = new QPushButton(texto, pai);
    b->setObjectName(QLatin1String(nome));
    b->setToolTip(dica);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in a field would
    // then click one of them.
    b->setAutoDefault(false);
    return b;
}

} // namespace

TFrmTituloBaixas::TFrmTituloBaixas(TTipoTitulo tipo, const QString& titulo, QWidget* parent)
    : QDialog(parent), m_tipo(tipo)
{
    // Has to come first: the code below adds to layout() without creating one, and casts it to
    // QVBoxLayout for the button row.
    PrepararJanelaFinanceira(this, titulo);
    const bool receber = tipo == TTipoTitulo::Receber;
    Titulo = new TCrvQuery(ConexaoPrincipal(), this);
    Titulo->setObjectName(receber ? QStringLiteral("db_CtaReceber") : QStringLiteral("db_CtaPagar"));
    // The kind of title chooses the table, and both statements use the same two parameters, so
    // Abrir can fill them without a distinction. Nothing is opened here.
    Titulo->SetSQL(receber ? QStringLiteral("SELECT * FROM FIN_CTARECEBER WHERE EMPRESA=:EMPRESA AND CODIGO=:CODIGO")
                           : QStringLiteral("SELECT * FROM FIN_CTAPAGAR WHERE CODIGO=:CODIGO AND EMPRESA=:EMPRESA"));
    Titulo->AfterOpen = [](TCrvQuery& q) { FormatarCamposGrade(q); };

    pnlDados = new QWidget(this);
    pnlDados->setObjectName(QStringLiteral("pnlDados"));
    auto* f = new QFormLayout(pnlDados);
    // The code field and the control that shows the name are separate widgets; the latter is
    // reached through SQLdbFocusControl, and NomePessoa reads it again later.
    edtPessoa = receber ? LookupCampo(pnlDados, "edtCliente", Titulo, "CLIENTE",
                                      QStringLiteral("SELECT NOME FROM CAD_CLIENTES WHERE CODIGO=:CODIGO"), "CODIGO",
                                      "NOME", QStringLiteral("SELECT CODIGO, NOME FROM CAD_CLIENTES WHERE %WHERE%"))
                        : LookupCampo(pnlDados, "edtFornecedor", Titulo, "FORNECEDOR",
                                      QStringLiteral("SELECT NOME FROM CAD_FORNECEDOR WHERE CODIGO=:CODIGO"), "CODIGO",
                                      "NOME", QStringLiteral("SELECT CODIGO, NOME FROM CAD_FORNECEDOR WHERE %WHERE%"));
    edtPessoa->setEnabled(false);
    auto* lp = new QHBoxLayout;
    lp->addWidget(edtPessoa);
    lp->addWidget(edtPessoa->SQLdbFocusControl, 1);
    f->addRow(receber ? QStringLiteral("Cliente") : QStringLiteral("Fornecedor"), lp);
    f->addRow(QStringLiteral("Data:"), EditCampo(pnlDados, Titulo, "DATA", true));
    f->addRow(QStringLiteral("Vencimento:"), EditCampo(pnlDados, Titulo, "VENCIMENTO", true));
    edtDocumento = EditCampo(pnlDados, Titulo, "DOCUMENTO");
    edtDocumento->setEnabled(false);
    f->addRow(QStringLiteral("Documento:"), edtDocumento);
    auto* nosso = EditCampo(pnlDados, Titulo, "NOSSONUMERO");
    nosso->setEnabled(false);
    f->addRow(QStringLiteral("Nosso Número:"), nosso);
    auto* obs = new QPlainTextEdit(pnlDados);
    obs->setObjectName(QStringLiteral("memoObservacao"));
    TDBVinculo::Ligar(obs, Titulo, QStringLiteral("OBSERVACAO"));
    f->addRow(QStringLiteral("Observações"), obs);
    edtDesconto = EditCampo(pnlDados, Titulo, "DESCONTO");
    f->addRow(QStringLiteral("Desconto %"), edtDesconto);
    edtJuros = EditCampo(pnlDados, Titulo, "DESPESAS_JUROS");
    f->addRow(QStringLiteral("Juros %"), edtJuros);
    edtMulta = EditCampo(pnlDados, Titulo, "DESPESAS_MULTA");
    f->addRow(QStringLiteral("Valor Multa:"), edtMulta);
    edtCartorio = EditCampo(pnlDados, Titulo, "DESPESAS_CARTORIO");
    f->addRow(QStringLiteral("Despesas Cartório:"), edtCartorio);
    edtOutras = EditCampo(pnlDados, Titulo, "DESPESAS_BOLETO");
    f->addRow(QStringLiteral("Outras Despesas"), edtOutras);
    edtDespesaTotal = EditCampo(pnlDados, Titulo, "DESPESAS_TOTAL", true);
    f->addRow(QStringLiteral("Despesa Total"), edtDespesaTotal);
    edtValor = EditCampo(pnlDados, Titulo, "VALOR", true);
    f->addRow(QStringLiteral("Valor Documento"), edtValor);
    edtDataPagto = EditCampo(pnlDados, Titulo, "DATA_PAGTO");
    // a receivable is received, a payable paid
    f->addRow(receber ? QStringLiteral("Data Recebimento") : QStringLiteral("Data Pagamento"), edtDataPagto);
    edtValorPago = EditCampo(pnlDados, Titulo, "VALOR_PAGO");
    f->addRow(receber ? QStringLiteral("Valor Recebido") : QStringLiteral("Valor Pago"), edtValorPago);
    lblCredito = new QLabel(pnlDados);
    lblCredito->setObjectName(QStringLiteral("lblCredito"));
    lblCredito->setWordWrap(true);
    lblCredito->hide();
    f->addRow(lblCredito);
    cbDestino = new QComboBox(pnlDados);
    cbDestino->setObjectName(QStringLiteral("cbDestino"));
    // The order matters: index 0 is the cash register and 1 the bank in Abrir, ExecutarBaixa and
    // ExecutarEstorno, and the item's text is what gets written to BANCO_CAIXA.
    cbDestino->addItems({QStringLiteral("CAIXA"), QStringLiteral("BANCO")});
    f->addRow(receber ? QStringLiteral("Conta Para Recebimento") : QStringLiteral("Conta Para Pagamento"), cbDestino);
    const QString sqlPlano = QStringLiteral("SELECT NOME FROM PLANO_CONTAS_DETALHES WHERE CODIGO=:CODIGO");
    edtPlanoContas = LookupCampo(pnlDados, "edtPlanoContas", Titulo, "ID_PLANO_CONTA", sqlPlano, "CODIGO", "NOME",
                                 QStringLiteral("SELECT CODIGO, CODIGO_PLANO, NOME FROM PLANO_CONTAS_DETALHES WHERE %WHERE%"));
    auto* lpc = new QHBoxLayout;
    lpc->addWidget(edtPlanoContas);
    lpc->addWidget(edtPlanoContas->SQLdbFocusControl, 1);
    f->addRow(QStringLiteral("Plano de Contas"), lpc);
    grpDestino = new QGroupBox(QStringLiteral("Destino da Conta:"), pnlDados);
    grpDestino->setObjectName(QStringLiteral("grpDestino"));
    auto* ld = new QFormLayout(grpDestino);
    edtContaCredito = LookupCampo(grpDestino, "edtContaCredito", Titulo, "CONTA_CREDITO",
                                  QStringLiteral("SELECT DADOS_CONTA FROM VIEW_CONTA_CORRENTE_DADOS WHERE CODIGO=:CODIGO"),
                                  "CODIGO", "DADOS_CONTA",
                                  QStringLiteral("SELECT CODIGO, DADOS_CONTA FROM VIEW_CONTA_CORRENTE_DADOS WHERE %WHERE%"));
    auto* lcc = new QHBoxLayout;
    lcc->addWidget(edtContaCredito);
    lcc->addWidget(edtContaCredito->SQLdbFocusControl, 1);
    ld->addRow(QStringLiteral("Debitar em Conta Corrente"), lcc);
    f->addRow(grpDestino);
    auto* grpHist = new QGroupBox(QStringLiteral("Histórico"), pnlDados);
    auto* lh = new QVBoxLayout(grpHist);
    memoHistorico = new QPlainTextEdit(grpHist);
    memoHistorico->setObjectName(QStringLiteral("memoHistorico"));
    TDBVinculo::Ligar(memoHistorico, Titulo, QStringLiteral("HISTORICO"));
    lh->addWidget(memoHistorico);
    f->addRow(grpHist);
    layout()->addWidget(EnvolverEmRolagem(pnlDados));

    auto* botoes = new QHBoxLayout;
    btnBaixar = Botao(this, "btnBaixar", QStringLiteral("&Baixar (F4)"), QStringLiteral("Salvar registro"));
    btnEstornar = Botao(this, "btnEstornar", QStringLiteral("Estornar (F6)"), QStringLiteral("Reabir documento"));
    btnCancelar = Botao(this, "btnCancelar", QStringLiteral("&Cancelar (F5)"), QStringLiteral("Cancelar Edição"));
    btnSair = Botao(this, "btnSair", QStringLiteral("Sai&r (Esc)"),
                    receber ? QStringLiteral("Sair do contas a receber") : QStringLiteral("Sair do contas a pagar"));
    for (QPushButton* b : {btnBaixar, btnEstornar, btnCancelar, btnSair})
        botoes->addWidget(b);
    static_cast<QVBoxLayout*>(layout())->addLayout(botoes);

    // the figures follow each field that changes them, whichever is typed last
    for (QLineEdit* e : {edtDesconto, edtJuros, edtMulta, edtCartorio, edtOutras})
        connect(e, &QLineEdit::editingFinished, this, [this] { ExecutarAcao([this] { CalcularValores(); }); });
    connect(btnBaixar, &QPushButton::clicked, this, [this] { ExecutarAcao([this] { Baixar(); }); });
    connect(btnEstornar, &QPushButton::clicked, this, [this] { ExecutarAcao([this] { Estornar(); }); });
    connect(btnCancelar, &QPushButton::clicked, this, [this] { Cancelar(); });
    connect(btnSair, &QPushButton::clicked, this, [this] { reject(); });
}

TFrmTituloBaixas::~TFrmTituloBaixas() = default;

// Name of the column that holds the person's code, which differs between the two tables.
QString TFrmTituloBaixas::CampoPessoa() const
{
    return m_tipo == TTipoTitulo::Pagar ? QStringLiteral("FORNECEDOR") : QStringLiteral("CLIENTE");
}

// Loads the title of the current company and sets the window up for the mode. The order counts:
// the row is opened first, the mode may then write defaults to it, and only after that are the
// destination and the credit texts taken from the row.
void TFrmTituloBaixas::Abrir(int codigo, TModoBaixa modo)
{
    Titulo->Close();
    if (TCrvParam* p = Titulo->FindParam(QStringLiteral("EMPRESA")))
        p->SetAsInteger(Sistema->Empresa());
    Titulo->ParamByName(QStringLiteral("CODIGO")).SetAsInteger(codigo);
    Titulo->Open();
    switch (modo) {
    case TModoBaixa::Baixar:
        btnEstornar->setEnabled(false);
        if (!Titulo->IsEmpty()) {
            // The row goes into edit state before the defaults are set. Register and today's date
            // replace whatever was stored, but only in the edit buffer, so leaving the window
            // discards them.
            Titulo->Edit();
            Titulo->FieldByName(QStringLiteral("BANCO_CAIXA")).SetAsString(QStringLiteral("CAIXA"));
            Titulo->FieldByName(QStringLiteral("DATA_PAGTO")).SetAsDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
        }
        break;
    case TModoBaixa::Estornar:
        // Read-only also makes CalcularValores return early, so a reversal works on the figures as
        // stored. The reversal button keeps its state.
        Titulo->ReadOnly = true;
        btnBaixar->setEnabled(false);
        pnlDados->setEnabled(false);
        break;
    case TModoBaixa::Visualizar:
        // Only the exit button is left untouched in this mode.
        Titulo->ReadOnly = true;
        btnBaixar->setEnabled(false);
        btnEstornar->setEnabled(false);
        btnCancelar->setEnabled(false);
        pnlDados->setEnabled(false);
        break;
    }
    // Read after the switch, so a settlement sees the CAIXA just set. Anything else, including no
    // row at all, selects BANCO.
    const QString destino = Titulo->IsEmpty() ? QString() : Titulo->FieldByName(QStringLiteral("BANCO_CAIXA")).AsString().trimmed();
    cbDestino->setCurrentIndex(destino == u"CAIXA" ? 0 : 1);
    // a credit is given back: its amount goes out of the register or the account, and no discount
    // or charge applies to it
    const bool credito = CreditoDoCliente();
    auto* formulario = qobject_cast<QFormLayout*>(pnlDados->layout());
    // The label was created by addRow and not kept, so it is looked up through its field. Its text
    // is set in both cases, which also restores the normal wording if a credit was shown before.
    if (QWidget* rotulo = formulario ? formulario->labelForField(edtValorPago) : nullptr)
        if (auto* l = qobject_cast<QLabel*>(rotulo))
            l->setText(credito ? QStringLiteral("Valor Devolvido ao Cliente")
                               : m_tipo == TTipoTitulo::Receber ? QStringLiteral("Valor Recebido") : QStringLiteral("Valor Pago"));
    for (QLineEdit* e : {edtDesconto, edtJuros, edtMulta, edtCartorio, edtOutras})
        e->setEnabled(!credito);
    lblCredito->setVisible(credito);
    // VALOR is negative for a credit, so the sign is turned for display: -150,00 is shown as
    // 150,00.
    if (credito)
        lblCredito->setText(QStringLiteral("Crédito do cliente de R$ %1: a baixa devolve o valor ao cliente, que sai do caixa ou "
                                           "da conta bancária.")
                                .arg((Currency(0) - Titulo->FieldByName(QStringLiteral("VALOR")).AsCurrency()).ToBR(2, true)));
}

// A credit is a receivable with a value below zero; zero is not one, and a payable never is. The
// state tests come before the field access, so this may be called with the query closed or empty.
bool TFrmTituloBaixas::CreditoDoCliente() const
{
    return m_tipo == TTipoTitulo::Receber && Titulo->Active() && !Titulo->IsEmpty() &&
           Titulo->FieldByName(QStringLiteral("VALOR")).AsCurrency() < Currency(0);
}

// Takes the name already shown on screen and goes to the database only when that text is empty or
// "***".
QString TFrmTituloBaixas::NomePessoa() const
{
    auto* d = qobject_cast<QLineEdit*>(edtPessoa->SQLdbFocusControl.data());
    QString nome = d ? d->text().trimmed() : QString();
    if (nome.isEmpty() || nome == u"***") {
        // Without a row the code is 0, and a payable then gives an empty name without running a
        // query.
        const int codigo = Titulo->Active() && !Titulo->IsEmpty() ? Titulo->FieldByName(CampoPessoa()).AsInteger() : 0;
        nome = m_tipo == TTipoTitulo::Pagar ? QString() : BuscarCampoCliente(codigo, QStringLiteral("NOME"));
        if (m_tipo == TTipoTitulo::Pagar && codigo > 0) {
            TQueryPtr q = CriarQuery();
            q->SetSQL(QStringLiteral("SELECT NOME FROM CAD_FORNECEDOR WHERE CODIGO=:CODIGO"));
            q->ParamByName(QStringLiteral("CODIGO")).SetAsInteger(codigo);
            q->Open();
            nome = q->IsEmpty() ? QString() : q->Fields(0).AsString().trimmed();
        }
    }
    return nome;
}

// Recalculates the row and keeps the discount and interest amounts in members. Both are cleared
// first, so a closed, empty or read-only title leaves zeros and not the amounts of an earlier
// calculation.
void TFrmTituloBaixas::CalcularValores()
{
    nValorDesconto = Currency();
    nValorjuros = Currency();
    if (!Titulo->Active() || Titulo->IsEmpty() || Titulo->ReadOnly)
        return;
    // Only a row at rest is put into edit; one already being edited keeps its state and its typed
    // values.
    if (Titulo->State() == TDataSetState::dsBrowse)
        Titulo->Edit();
    CalcularValoresTitulo(*Titulo);
    // Read after the calculation, since these are the amounts in money and not the percentages
    // typed in DESCONTO and DESPESAS_JUROS.
    nValorDesconto = Titulo->FieldByName(QStringLiteral("DESCONTOVALOR")).AsCurrency();
    nValorjuros = Titulo->FieldByName(QStringLiteral("DESPESAS_JUROSVALOR")).AsCurrency();
}

// Confirms what was typed in the window's fields first, so that the check of the row sees the
// current values. The result of ConferirAcertosTitulo is not used here, so it can stop the caller
// only by throwing.
bool TFrmTituloBaixas::ConferirDigitados()
{
    if (!TDBVinculo::ConfirmarDigitados(this))
        return false;
    if (Titulo->Active() && !Titulo->IsEmpty())
        ConferirAcertosTitulo(*Titulo);
    return true;
}

// Asks for the payment date when it is missing and puts the focus on its field; false tells the
// caller not to go on.
bool TFrmTituloBaixas::ConferirDataPagamento()
{
    if (Titulo->FieldByName(QStringLiteral("DATA_PAGTO")).IsNull()) {
        MsgInforma(QStringLiteral("Informe a data de pagamento do Documento"));
        edtDataPagto->setFocus();
        return false;
    }
    return true;
}

// Completes the caller's request with the title, company, register, user and terminal, then has it
// written. The request is taken by value, so the caller's copy stays as it was. Returns false,
// with nothing written, when the act cannot be started.
bool TFrmTituloBaixas::ExecutarBaixa(TBaixaTitulo baixa)
{
    // Held in a local so that the act lasts until the function returns, past the write and the new
    // reading of the row.
    const TAtoEmCurso ato = IniciarAto(m_tipo == TTipoTitulo::Pagar ? TAto::BaixaContaPagar : TAto::BaixaContaReceber);
    if (!ato)
        return false;
    baixa.Tipo = m_tipo;
    baixa.Codigo = Titulo->FieldByName(QStringLiteral("CODIGO")).AsInteger();
    baixa.Pessoa = Titulo->FieldByName(CampoPessoa()).AsInteger();
    baixa.CaixaBanco = cbDestino->currentIndex();
    baixa.Empresa = Sistema->Empresa();
    baixa.Caixa = CaixaAbertoUsuario();
    baixa.Usuario = Usuario->ID();
    baixa.Terminal = BaseDados->NomeTerminal;
    baixa.Colunas = ColunasEditadasTitulo(*Titulo, m_tipo);
    // The combo box is not bound to the row, which may still say CAIXA from Abrir. Choosing BANCO
    // would otherwise send CaixaBanco = 1 together with a column saying CAIXA.
    for (auto& [coluna, valor] : baixa.Colunas)
        if (coluna == u"BANCO_CAIXA")
            valor = cbDestino->currentText();
    BaixarTitulo(baixa);
    // What was written is the database's now: the row is read again.
    Titulo->Cancel();
    Titulo->Refresh();
    return true;
}

// Counterpart of ExecutarBaixa: starts its own act, fills the request and reads the row again.
// Here the data identifying the title come from the row, not from the screen.
bool TFrmTituloBaixas::ExecutarEstorno(TEstornoTitulo estorno)
{
    const TAtoEmCurso ato = IniciarAto(m_tipo == TTipoTitulo::Pagar ? TAto::EstornoContaPagar : TAto::EstornoContaReceber);
    if (!ato)
        return false;
    estorno.Tipo = m_tipo;
    estorno.Codigo = Titulo->FieldByName(QStringLiteral("CODIGO")).AsInteger();
    estorno.Pessoa = Titulo->FieldByName(CampoPessoa()).AsInteger();
    estorno.Data = Titulo->FieldByName(QStringLiteral("DATA")).AsDate();
    estorno.Documento = Titulo->FieldByName(QStringLiteral("DOCUMENTO")).AsString();
    // The seller column is optional: without it the request keeps the value it came with.
    if (const TCrvField* v = Titulo->FindField(QStringLiteral("VENDEDOR")))
        estorno.Vendedor = v->AsInteger();
    estorno.Empresa = Sistema->Empresa();
    estorno.Caixa = CaixaAbertoUsuario();
    estorno.Usuario = Usuario->ID();
    estorno.Terminal = BaseDados->NomeTerminal;
    // Where the money is reversed follows the stored destination, not the combo box; a value other
    // than CAIXA counts as bank.
    estorno.CaixaBanco = Titulo->FieldByName(QStringLiteral("BANCO_CAIXA")).AsString().trimmed() == u"CAIXA" ? 0 : 1;
    EstornarTitulo(estorno);
    // The reversal normally opens the row read-only, so there is an edit to drop only in another
    // state.
    if (Titulo->State() != TDataSetState::dsBrowse && Titulo->State() != TDataSetState::dsInactive)
        Titulo->Cancel();
    Titulo->Refresh();
    return true;
}

// Drops the edit, closes the query and leaves the window. reject leads to done, which finds the
// query inactive and has nothing more to cancel.
void TFrmTituloBaixas::Cancelar()
{
    if (Titulo->Active() && (Titulo->State() == TDataSetState::dsEdit || Titulo->State() == TDataSetState::dsInsert))
        Titulo->Cancel();
    Titulo->Close();
    reject();
}

void TFrmTituloBaixas::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    // Only the payables window binds the keys its buttons name.
    if (m_tipo == TTipoTitulo::Pagar && e->modifiers() == Qt::NoModifier) {
        QPushButton* b = e->key() == Qt::Key_F4 ? btnBaixar
                         : e->key() == Qt::Key_F5 ? btnCancelar
                         : e->key() == Qt::Key_F6 ? btnEstornar
                                                  : nullptr;
        if (b) {
            // The key is consumed even when its button is disabled, so it is not passed on to the
            // dialog.
            if (b->isEnabled())
                b->click();
            return;
        }
    }
    QDialog::keyPressEvent(e);
}

// The common way out: QDialog's reject, and with it Esc and the exit button, ends here. The
// pending edit is cancelled before the query closes, and afterwards the caller can no longer read
// the row from Titulo.
void TFrmTituloBaixas::done(int r)
{
    if (Titulo->Active() && (Titulo->State() == TDataSetState::dsEdit || Titulo->State() == TDataSetState::dsInsert))
        Titulo->Cancel();
    Titulo->Close();
    QDialog::done(r);
}
