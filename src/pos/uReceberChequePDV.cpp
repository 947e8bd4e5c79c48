/*
 * Modal dialog that takes the cheques paying one sale. Showing it loads the sale's row and its
 * cheque rows from FIDVenda, so the caller sets FIDVenda and FValorReceber first. A cheque is
 * inserted into or deleted from FIN_CTARECEBER when the user asks for it, not held until the end;
 * after either, the grid and FValorCheques are read again from the database. Gravar then only
 * checks that total against FValorReceber, puts the chosen client on the sale and accepts.
 */
#include "uReceberChequePDV.h"

#include "ValorDigitado.h"
#include "CaixaPDV.h"
#include "ControlesTela.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "App.Mensagens.h"
#include "IDBEdit.h"
#include "App.SQL.h"
#include "GravacaoNoAto.h"
#include "Classe.Sistema.h"
#include "Classe.Usuario.h"
#include "KeyPreview.h"
#include "PintarGrade.h"
#include "uBaseHeranca.h"
#include "uPDVDialogos.h"
#include "TextosPDV.h"

namespace {

const QString kTituloCheque = QStringLiteral("Recebimento de Cheque");

} // namespace

TFrmReceberChequePDV::TFrmReceberChequePDV(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Recebiemnto de Cheque"));
    QryVenda = QueryVendaDialogo(this);
    auto* raiz = new QVBoxLayout(this);
    auto* cli = new QHBoxLayout();
    raiz->addLayout(cli);
    cli->addWidget(new QLabel(QStringLiteral("Cliente"), this));
    EditCliente = LookupClienteVenda(this, QryVenda, QStringLiteral("  <informar cliente>"));
    // The cast is unchecked: LookupClienteVenda has to leave a QLineEdit in SQLdbFocusControl.
    EditNomeCliente = static_cast<QLineEdit*>(EditCliente->SQLdbFocusControl.data());
    EditCliente->setFixedWidth(110);
    EditNomeCliente->setMinimumWidth(280);
    cli->addWidget(EditCliente);
    cli->addWidget(EditNomeCliente, 1);

    auto* g = new QGridLayout();
    raiz->addLayout(g);
    int col = 0;
    // Each call fills the next grid column, label in row 0 and edit in row 1, because col is
    // captured by reference. Creation order is also Qt's default tab order, which Enter follows
    // through focusNextChild, so moving a call changes the typing sequence.
    auto campo = [&](QLineEdit*& e, const char* nome, const QString& rotulo) {
        g->addWidget(new QLabel(rotulo, this), 0, col);
        e = new QLineEdit(this);
        e->setObjectName(P(nome));
        g->addWidget(e, 1, col++);
    };
    campo(EditBanco, "EditBanco", QStringLiteral("Banco"));
    campo(EditAgencia, "EditAgencia", QStringLiteral("Agência"));
    campo(EditConta, "EditConta", QStringLiteral("C/ Corrente"));
    campo(EditNumero, "EditNumero", QStringLiteral("Nº Cheque"));
    campo(EditEmitente, "EditEmitente", QStringLiteral("Emitente"));
    campo(EditVencimento, "EditVencimento", QStringLiteral("Vencimento"));
    campo(EditValor, "EditValor", QStringLiteral("Valor"));

    raiz->addWidget(new QLabel(QStringLiteral("Cheques [Insert -> Adicionar] [Deletar -> Ctrl+Delete]"), this));
    QryCtaReceberCheque = new TCrvQuery(ConexaoPrincipal(), this);
    // CODIGO gets no heading below but must stay in the select, since ExcluirCheque deletes by it.
    // The grid lists only cheques not settled, while the sum in Somar has no QUITADO filter and
    // may cover more rows than are listed.
    QryCtaReceberCheque->SetSQL(QStringLiteral(
        "SELECT CODIGO, CHQ_BANCO, CHQ_AGENCIA, CHQ_CONTA_CORRENTE, DOCUMENTO, CHQ_EMITENTE, VENCIMENTO, VALOR FROM "
        "FIN_CTARECEBER WHERE EMPRESA=:EMPRESA AND IDVENDA=:IDVENDA AND ESPECIE='CHEQUE' AND QUITADO<>'SIM' ORDER BY CODIGO"));
    DefinirColunas(QryCtaReceberCheque, {{"CHQ_BANCO", "Banco"}, {"CHQ_AGENCIA", "Agência"}, {"CHQ_CONTA_CORRENTE", "C/ Corrente"},
                                         {"DOCUMENTO", "Nº Cheque"}, {"CHQ_EMITENTE", "Emitente"}, {"VENCIMENTO", "Vencimento"},
                                         {"VALOR", "Valor"}});
    JvDBGrid1 = new QTableView(this);
    JvDBGrid1->setObjectName(QStringLiteral("JvDBGrid1"));
    JvDBGrid1->setModel(QryCtaReceberCheque);
    JvDBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    JvDBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    AplicarPintarGrade(JvDBGrid1);
    LigarGradeDataSet(JvDBGrid1, QryCtaReceberCheque);
    raiz->addWidget(JvDBGrid1);
    lblTotais = new QLabel(this);
    lblTotais->setObjectName(QStringLiteral("lblTotais"));
    raiz->addWidget(lblTotais);

    auto* botoes = new QHBoxLayout();
    raiz->addLayout(botoes);
    auto botao = [this, botoes](const char* nome, const QString& texto, const std::function<void()>& f) {
        BotaoAcao(botoes, this, nome, texto, f);
    };
    botao("btnAdicionar", QStringLiteral("Adicionar"), [this] { AdicionarCheque(); });
    botao("btnGravar", QStringLiteral("Gravar"), [this] { Gravar(); });
    botao("btnSair", QStringLiteral("Sair"), [this] { reject(); });
    // The handler first picks an action and then runs it through ExecutarAcaoPDV, the same way for
    // every key. Keys without an action return false; that includes Delete without Ctrl, which
    // therefore still erases text in the edits.
    m_teclas = new TKeyPreview(this, [this](QKeyEvent* k, QWidget*) {
        std::function<void()> f;
        if (k->key() == Qt::Key_F5)
            f = [this] { Gravar(); };
        else if (k->key() == Qt::Key_Escape)
            f = [this] { reject(); };
        else if (k->key() == Qt::Key_Insert)
            f = [this] { AdicionarCheque(); };
        else if (k->key() == Qt::Key_Delete && (k->modifiers() & Qt::ControlModifier))
            f = [this] { ExcluirCheque(); };
        else if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)
            f = [this] { focusNextChild(); };
        else
            return false;
        ExecutarAcaoPDV(f);
        return true;
    });
}

TFrmReceberChequePDV::~TFrmReceberChequePDV()
{
    // Done while the dialog is still whole, because the key callback captures this and calls its
    // methods.
    delete m_teclas;
}

void TFrmReceberChequePDV::showEvent(QShowEvent* e)
{
    // Runs at show time rather than in the constructor, where FIDVenda is still 0.
    AbrirVendaDialogo(*QryVenda, FIDVenda);
    Reabrir();
    QDialog::showEvent(e);
}

int TFrmReceberChequePDV::ClienteVenda()
{
    // A client just picked in the lookup is a pending edit of the sale's row, so it is posted
    // before being read back. Both callers take a result of 0 or less as "no client".
    if (QryVenda->State() == TDataSetState::dsEdit)
        QryVenda->Post();
    return QryVenda->FieldByName(P("ID_CLIENTE")).AsInteger();
}

void TFrmReceberChequePDV::Reabrir()
{
    // List and total are refreshed together, so the sum Gravar checks belongs to the rows just
    // read.
    ReabrirDaVenda(*QryCtaReceberCheque, FIDVenda);
    Somar();
}

void TFrmReceberChequePDV::Somar()
{
    // every cheque of the sale counts, whoever its client
    TQueryPtr q = CriarQuery();
    // An aggregate without GROUP BY yields one row even when the sale has no cheque: COUNT is then
    // 0 and SUM is NULL. That is why the fields are read without testing for an empty result.
    q->SetSQL(QStringLiteral("SELECT COUNT(*) AS REGISTROS , SUM(VALOR) AS VALORTOTAL FROM FIN_CTARECEBER WHERE "
                             "EMPRESA=:EMPRESA AND ESPECIE='CHEQUE' AND IDVENDA=:IDVENDA"));
    q->ParamByName(P("EMPRESA")).SetAsInteger(Sistema->Empresa());
    q->ParamByName(P("IDVENDA")).SetAsInteger(FIDVenda);
    q->Open();
    FValorCheques = q->FieldByName(P("VALORTOTAL")).AsCurrency();
    lblTotais->setText(QStringLiteral("Cheques: ") + q->FieldByName(P("REGISTROS")).AsString() +
                       QStringLiteral(" | Valor Total: R$ ") + FValorCheques.ToBR(2));
}

void TFrmReceberChequePDV::AdicionarCheque()
{
    const std::optional<Currency> digitado = LerValorDigitado(EditValor, QStringLiteral("Valor"));
    if (!digitado)
        return;
    const Currency valor = *digitado;
    // Zero and negative amounts are both refused here; an empty optional above has already ended
    // the method.
    if (valor <= Currency()) {
        MsgInforma(QStringLiteral("Nenhum valor informado."), kTituloCheque);
        return;
    }
    // A blank or impossible date, such as 31/02/2024, makes the cheque due today.
    QDate vencimento = QDate::fromString(EditVencimento->text().trimmed(), QStringLiteral("dd/MM/yyyy"));
    if (!vencimento.isValid())
        vencimento = QDate::currentDate();
    // Read before the write starts, since this call may itself post the sale's row.
    const int cliente = ClienteVenda();
    if (!EscreverNoAtoSemDireito("VendaBalcao", FIDVenda, [&] {
        // Two parameters fill two columns each: :IDVENDA also goes to NOTAFISCAL, and :VALOR also
        // to VALOR_SALDO. A cheque of 150,00 thus starts with balance 150,00 and 0 paid. The
        // amount is rounded to two decimals first, and a sale without client stores NULL, not 0.
        ConexaoPrincipal()->ExecSQL(
            QStringLiteral("INSERT INTO FIN_CTARECEBER (EMPRESA, DATA, ESPECIE, TIPO, QUITADO, NOTAFISCAL, IDVENDA, IDOPERADOR, "
                           "HISTORICO, CHQ_BANCO, CHQ_AGENCIA, CHQ_CONTA_CORRENTE, DOCUMENTO, CHQ_EMITENTE, VENCIMENTO, VALOR, "
                           "VALOR_SALDO, VALOR_PAGO, CLIENTE) VALUES (:EMPRESA, :DATA, 'CHEQUE', 'RECEBER', 'NAO', :IDVENDA, "
                           ":IDVENDA, :OPERADOR, :HISTORICO, :BANCO, :AGENCIA, :CONTA, :DOCUMENTO, :EMITENTE, :VENCIMENTO, "
                           ":VALOR, :VALOR, 0, :CLIENTE)"),
            {{P("EMPRESA"), Sistema->Empresa()},
             {P("DATA"), QDate::currentDate()},
             {P("IDVENDA"), FIDVenda},
             {P("OPERADOR"), Usuario->ID()},
             {P("HISTORICO"), HistoricoReceberVenda(FIDVenda, FIDVenda)},
             {P("BANCO"), EditBanco->text()},
             {P("AGENCIA"), EditAgencia->text()},
             {P("CONTA"), EditConta->text()},
             {P("DOCUMENTO"), EditNumero->text()},
             {P("EMITENTE"), EditEmitente->text()},
             {P("VENCIMENTO"), vencimento},
             {P("VALOR"), ValorParametro(RoundABNT(valor, 2))},
             {P("CLIENTE"), cliente > 0 ? QVariant(cliente) : QVariant()}});
        }))
        return;
    // Reached only after a successful write; a refused one returns above and leaves the typed data
    // in place for another try.
    for (QLineEdit* e : {EditBanco, EditAgencia, EditConta, EditNumero, EditEmitente, EditVencimento, EditValor})
        e->clear();
    EditBanco->setFocus();
    Reabrir();
}

void TFrmReceberChequePDV::ExcluirCheque()
{
    if (QryCtaReceberCheque->IsEmpty())
        return;
    if (!ExibirPergunta(QStringLiteral("Confirmação"), QString(), QStringLiteral("Excluir o cheque?"), QStringLiteral("EXCLUIR"),
                        QStringLiteral("PERGUNTA")))
        return;
    // The row deleted is the query's current one, and the ESPECIE condition keeps the statement
    // from touching another kind of receivable. The outcome is not tested, as the reload below
    // shows what the table holds either way.
    EscreverNoAtoSemDireito("VendaBalcao", FIDVenda, [this] {
        ConexaoPrincipal()->ExecSQL(QStringLiteral("DELETE FROM FIN_CTARECEBER WHERE CODIGO=:C AND ESPECIE='CHEQUE'"),
                                    {{P("C"), QryCtaReceberCheque->FieldByName(P("CODIGO")).AsInteger()}});
    });
    Reabrir();
}

void TFrmReceberChequePDV::Gravar()
{
    if (QryCtaReceberCheque->IsEmpty()) {
        MsgInforma(QStringLiteral("Não há cheques geradas."), kTituloCheque);
        return;
    }
    // Only an excess is refused. With 100,00 to receive, cheques of 80,00 or 100,00 pass and
    // 100,01 stops here.
    if (FValorCheques > FValorReceber) {
        MsgInforma(QStringLiteral("Valor total dos Cheque a maio, corrija."), kTituloCheque);
        return;
    }
    // The cheques are already stored at this point; what is left is the client and its CPF_CNPJ on
    // the sale. If that write fails the dialog stays open, so accept() means it succeeded or there
    // was no client to write.
    const int cliente = ClienteVenda();
    // a consumer typed at F9 is not wiped by a cheque without client
    if (cliente > 0 && !EscreverNoAtoSemDireito("VendaBalcao", FIDVenda, [&] {
            AtualizarClienteVenda(FIDVenda, cliente, BuscarCampoCliente(cliente, QStringLiteral("CPF_CNPJ")));
        }))
        return;
    accept();
}
