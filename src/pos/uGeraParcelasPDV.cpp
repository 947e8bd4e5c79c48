/*
 * Splits the amount of a sale into store-credit instalments and lets them be edited, removed or
 * confirmed in a dialog. The caller sets FIDVenda and FValorReceber before showing it, because
 * showEvent opens the sale's row and its instalments from them. Client and payment form are edited
 * on QryVenda, which GravarVenda posts before another query reads the sale. Generating, deleting
 * and changing a value write straight to FIN_CTARECEBER; Reabrir then reads the rows back and
 * works out FValorParcelas and FGerouParcelas, which the caller finds after closing.
 */
#include "uGeraParcelasPDV.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QAbstractItemModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "CaixaPDV.h"
#include "App.Funcoes.h"
#include "App.Mensagens.h"
#include "ControlesTela.h"
#include "CrvException.h"
#include "IDBEdit.h"
#include "ModeloEditavel.h"
#include "App.Parcelas.h"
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

const QString kTituloParcelas = QStringLiteral("Contas a Receber");
// The payment lookup's SQL in the constructor names the same two types; keep both in step, since
// one decides what can be picked and the other what LerFormaPagtoParcelas is asked for.
const QStringList kTipos = {QStringLiteral("FPCREDITOLOJA"), QStringLiteral("FBOLETO")};

// A cell is typed as it is shown ("1.234,56", "04/02/2026").
class TEditarComoTexto : public TPintarGradeDelegate
{
public:
    using TPintarGradeDelegate::TPintarGradeDelegate;
    // One bare line edit serves dates and money alike; without its frame it fits inside the cell.
    QWidget* createEditor(QWidget* pai, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* e = new QLineEdit(pai);
        e->setFrame(false);
        return e;
    }
    // Loads the display text rather than the edit value, so the user changes exactly what the cell
    // showed. setModelData hands that text back unparsed, which leaves the conversion to the
    // model.
    void setEditorData(QWidget* editor, const QModelIndex& i) const override
    {
        static_cast<QLineEdit*>(editor)->setText(i.data(Qt::DisplayRole).toString());
    }
    void setModelData(QWidget* editor, QAbstractItemModel* m, const QModelIndex& i) const override
    {
        m->setData(i, static_cast<QLineEdit*>(editor)->text(), Qt::EditRole);
    }
};

} // namespace

TFrmGeraParcelasPDV::TFrmGeraParcelasPDV(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Gerar Parcelas"));
    // Created before the lookups below, which are bound to it and write the chosen codes into its
    // row.
    QryVenda = QueryVendaDialogo(this);
    auto* raiz = new QVBoxLayout(this);
    auto* g = new QGridLayout();
    raiz->addLayout(g);
    EditCliente = LookupClienteVenda(this, QryVenda, QStringLiteral("<informar cliente>"));
    EditNomeCliente = static_cast<QLineEdit*>(EditCliente->SQLdbFocusControl.data());
    g->addWidget(new QLabel(QStringLiteral("Cliente"), this), 0, 0);
    g->addWidget(EditCliente, 0, 1);
    g->addWidget(EditNomeCliente, 0, 2);
    // The text ends in AND so that it can be completed twice: with CODIGO=:CODIGO to find one
    // typed code, and with %WHERE% for the search.
    const QString formas = QStringLiteral("SELECT CODIGO, NOME FROM CAD_FORMAPAGTO WHERE TIPO_PAGAMENTO IN "
                                          "('FPCREDITOLOJA','FBOLETO') AND ");
    EditPagamento = LookupVenda(this, "EditPagamento", QryVenda, "ID_FORMAPAGTO", formas + QStringLiteral("CODIGO=:CODIGO"),
                                formas + QStringLiteral("%WHERE%"), "EditNomeFormaPagto",
                                QStringLiteral("<informar pagamento>"));
    EditNomeFormaPagto = static_cast<QLineEdit*>(EditPagamento->SQLdbFocusControl.data());
    g->addWidget(new QLabel(QStringLiteral("Forma de Pagamento"), this), 1, 0);
    g->addWidget(EditPagamento, 1, 1);
    g->addWidget(EditNomeFormaPagto, 1, 2);
    for (TIDBEditDialog* e : {EditCliente, EditPagamento}) {
        e->setFixedWidth(110);
        e->SQLdbFocusControl->setMinimumWidth(280);
    }
    g->setColumnStretch(2, 1);

    raiz->addWidget(new QLabel(QStringLiteral("Parcelas (seta pra cima oupra baixo, grava sua alteração)"), this));
    QryCtaReceber = new TCrvQuery(ConexaoPrincipal(), this);
    // The ESPECIE filter keeps the sale's other receivables out of the grid and out of the total
    // that Reabrir adds up.
    QryCtaReceber->SetSQL(QStringLiteral("SELECT CODIGO, PARCELA, DATA, VENCIMENTO, DOCUMENTO, VALOR, VALOR_SALDO FROM "
                                         "FIN_CTARECEBER WHERE EMPRESA=:EMPRESA AND IDVENDA=:IDVENDA AND "
                                         "ESPECIE='CREDITOLOJA' ORDER BY PARCELA"));
    QryCtaReceber->UpdateTableName = QStringLiteral("FIN_CTARECEBER");
    // The sale's id is read inside the lambda, at the time of each post, because FIDVenda is still
    // 0 while the constructor runs.
    QryCtaReceber->AoGravar = GravacaoNoAtoSemDireito("VendaBalcao", QStringLiteral("A parcela não foi gravada."), [this] { return qint64(FIDVenda); });
    DefinirColunas(QryCtaReceber,
                   {{"DATA", "Data"}, {"VENCIMENTO", "*Vencimento"}, {"DOCUMENTO", "Doc | Parcela"}, {"VALOR", "Valor"}});
    // Refuses a row without a due date or due before its own DATA. With DATA 04/02/2026, a due
    // date of 03/02/2026 is refused and 04/02/2026 is accepted. A row with no valid DATA is
    // checked only for having a due date.
    QryCtaReceber->BeforePost = [](TCrvQuery& q) {
        const QDate vencimento = q.FieldByName(P("VENCIMENTO")).AsDate();
        if (!vencimento.isValid())
            throw ECrvException(QStringLiteral("Informe o vencimento da parcela."));
        const QDate data = q.FieldByName(P("DATA")).AsDate();
        if (data.isValid() && vencimento < data)
            throw ECrvException(QStringLiteral("O vencimento não pode ser anterior à data da venda (%1).")
                                    .arg(data.toString(QStringLiteral("dd/MM/yyyy"))));
    };
    JvDBGrid1 = GradeEditavel(this, "JvDBGrid1", QryCtaReceber,
                              {QStringLiteral("VENCIMENTO"), QStringLiteral("DOCUMENTO"), QStringLiteral("VALOR")});
    // The grid is given as parent because a Qt view does not take ownership of its delegate.
    JvDBGrid1->setItemDelegate(new TEditarComoTexto(JvDBGrid1));
    // Only a change of VALOR affects other rows, so the due date and document go on to the
    // ordinary post with no extra step here.
    static_cast<TModeloEditavel*>(JvDBGrid1->model())->AposDigitar = [this](TCrvField& c) {
        if (c.FieldName().compare(QLatin1String("VALOR"), Qt::CaseInsensitive) == 0)
            AlterarValor(c);
    };
    raiz->addWidget(JvDBGrid1);

    auto* botoes = new QHBoxLayout();
    raiz->addLayout(botoes);
    auto botao = [this, botoes](const char* nome, const QString& texto, const std::function<void()>& f) {
        BotaoAcao(botoes, this, nome, texto, f);
    };
    botao("btnGerar", QStringLiteral("Gerar Parcelas"), [this] { GerarParcelas(); });
    botao("btnGravar", QStringLiteral("Gravar"), [this] { Gravar(); });
    botao("btnExcluir", QStringLiteral("Excluir Parcelas"), [this] { ExcluirParcelas(); });
    botao("btnSair", QStringLiteral("Sair"), [this] { Sair(); });
    // Mirrors the buttons. Escape is mapped to Sair so that its check for generated instalments
    // applies to the key as well; keys not listed return false and are left to their usual
    // handling.
    m_teclas = new TKeyPreview(this, [this](QKeyEvent* k, QWidget*) {
        std::function<void()> f;
        switch (k->key()) {
        case Qt::Key_F3: f = [this] { GerarParcelas(); }; break;
        case Qt::Key_F5: f = [this] { Gravar(); }; break;
        case Qt::Key_F11: f = [this] { ExcluirParcelas(); }; break;
        case Qt::Key_Escape: f = [this] { Sair(); }; break;
        default: return false;
        }
        ExecutarAcaoPDV(f);
        return true;
    });
}

TFrmGeraParcelasPDV::~TFrmGeraParcelasPDV()
{
    // Deleted by hand so that it goes while the dialog and its widgets still exist; Qt would
    // destroy children only after this body has ended.
    delete m_teclas;
}

QString TFrmGeraParcelasPDV::NomeFormaPagto() const
{
    return EditNomeFormaPagto->text();
}

// Runs at each showing, so a dialog shown again picks up the current FIDVenda and FValorReceber.
// The data is loaded before the base class handles the event.
void TFrmGeraParcelasPDV::showEvent(QShowEvent* e)
{
    setWindowTitle(QStringLiteral("Gerar Parcelas (R$ ") + FValorReceber.ToBR(2) + QStringLiteral(")"));
    AbrirVendaDialogo(*QryVenda, FIDVenda);
    Reabrir();
    QDialog::showEvent(e);
}

// Recomputes the total from the stored rows: three rows of 50,00 give FValorParcelas 150,00 and
// FGerouParcelas true. The flag follows the sum, not the row count. The loop leaves the cursor at
// the end, so a caller that needs a certain row must locate it afterwards.
void TFrmGeraParcelasPDV::Reabrir()
{
    ReabrirDaVenda(*QryCtaReceber, FIDVenda);
    FValorParcelas = Currency();
    for (QryCtaReceber->First(); !QryCtaReceber->Eof(); QryCtaReceber->Next())
        FValorParcelas += QryCtaReceber->FieldByName(P("VALOR")).AsCurrency();
    FGerouParcelas = FValorParcelas > Currency();
}

// Posts only a row that is being edited, so it can be called when nothing was changed.
void TFrmGeraParcelasPDV::GravarVenda()
{
    if (QryVenda->State() == TDataSetState::dsEdit)
        QryVenda->Post();
}

// Fixes the typed instalment and re-spreads the remainder over the later ones, leaving the earlier
// ones and the total as they were. With four rows of 25,00 and 35,00 typed in the second, 100,00 -
// 25,00 - 35,00 = 40,00 is left, so the last two become 20,00 each.
void TFrmGeraParcelasPDV::AlterarValor(TCrvField& campo)
{
    // Rounded to cents first, so that the comparison with the stored value and the split work on
    // the figure that will be written.
    const Currency novo = RoundABNT(campo.AsCurrency(), 2);
    const int codigo = QryCtaReceber->FieldByName(P("CODIGO")).AsInteger();
    // The stored values come from a separate query: the grid's row already holds the typed figure,
    // and walking the grid's dataset would move it off the row being edited.
    TQueryPtr q = CriarQuery();
    q->SetSQL(QStringLiteral("SELECT CODIGO, VALOR FROM FIN_CTARECEBER WHERE EMPRESA=:EMPRESA AND IDVENDA=:IDVENDA AND "
                             "ESPECIE='CREDITOLOJA' ORDER BY PARCELA"));
    ReabrirDaVenda(*q, FIDVenda);
    QList<int> codigos;
    QList<Currency> valores;
    Currency total;
    for (; !q->Eof(); q->Next()) {
        codigos.append(q->Fields(0).AsInteger());
        valores.append(q->Fields(1).AsCurrency());
        total += valores.last();
    }
    // Position of the edited row in instalment order, or -1 if it is no longer stored. The
    // unchanged value is let through before the checks below, so merely leaving the last
    // instalment's cell raises no error.
    const int k = int(codigos.indexOf(codigo));
    if (k < 0 || novo == valores[k])
        return;
    if (novo <= Currency())
        throw ECrvException(QStringLiteral("O valor da parcela deve ser maior que zero."));
    // The last row has none after it to absorb a difference. This also covers a sale with a single
    // instalment, whose value therefore cannot be changed here.
    if (k == codigos.size() - 1)
        throw ECrvException(QStringLiteral("A última parcela fica com o que falta para o total (R$ %1): altere as "
                                           "parcelas anteriores.")
                                .arg(total.ToBR(2)));
    // the instalments after the one typed share what is left; the last takes the cents
    Currency antes;
    for (int i = 0; i < k; ++i)
        antes += valores[i];
    // The divisor is at least 1, because the last row was refused above.
    const QList<Currency> seguintes = DividirEmParcelas(total - antes - novo, int(codigos.size()) - k - 1);
    // Checked before anything is written. In the example of four rows of 25,00, typing 75,00 in
    // the second leaves 0,00 for the others and is refused, as is any higher value.
    for (const Currency& v : seguintes)
        if (v <= Currency())
            throw ECrvException(QStringLiteral("Valor acima do total parcelado (R$ %1): não sobra valor para as parcelas "
                                               "seguintes.")
                                    .arg(total.ToBR(2)));
    // The typed row and the later ones change in one transaction, since a partial update would
    // alter the sale's total. VALOR_SALDO is set equal to VALOR, and seguintes starts at the row
    // after k, hence the index i - k - 1.
    if (!EscreverNoAtoSemDireito("VendaBalcao", FIDVenda, [&] {
            TTransacaoRotina t;
            for (int i = k; i < codigos.size(); ++i) {
                const Currency v = i == k ? novo : seguintes[i - k - 1];
                ConexaoPrincipal()->ExecSQL(
                    QStringLiteral("UPDATE FIN_CTARECEBER SET VALOR=:VALOR, VALOR_SALDO=:VALOR WHERE CODIGO=:CODIGO"),
                    {{P("VALOR"), ValorParametro(v)}, {P("CODIGO"), codigos[i]}});
            }
            t.Commit();
        }))
        throw ECrvException(QStringLiteral("A parcela não foi gravada."));
    // stored above with the rows after it (the grid's own post writes the same values again); the
    // grid is read again once its editor has let go
    campo.SetAsCurrency(novo);
    QryCtaReceber->FieldByName(P("VALOR_SALDO")).SetAsCurrency(novo);
    // A zero timer runs once control is back in the event loop. The code is captured by value to
    // find the row again, because Reabrir leaves the cursor at the end.
    QTimer::singleShot(0, this, [this, codigo] {
        Reabrir();
        QryCtaReceber->Locate(P("CODIGO"), {codigo});
    });
}

// Creates the instalments after a chain of checks, each of which ends with a message and writes
// nothing. The sale is posted first because the client is read below from VENDAS, not from the
// lookup.
void TFrmGeraParcelasPDV::GerarParcelas()
{
    GravarVenda();
    const TFormaPagtoParcelas forma = LerFormaPagtoParcelas(QryVenda->FieldByName(P("ID_FORMAPAGTO")).AsInteger(), kTipos);
    if (forma.Dias.isEmpty()) {
        MsgInforma(QStringLiteral("É necessário informar a forma de pagamento"), kTituloParcelas);
        return;
    }
    // A negative amount is brought to zero, so the single test below covers both cases.
    const Currency valor = FValorReceber < Currency() ? Currency() : FValorReceber;
    if (valor.IsZero()) {
        MsgInforma(QStringLiteral("Não há saldo disponivel para gerar faturas."));
        return;
    }
    // Generation never adds to existing rows; to split again, the old ones must first go through
    // ExcluirParcelas.
    if (!QryCtaReceber->IsEmpty()) {
        MsgInforma(QStringLiteral("Fatura já existe"));
        return;
    }
    TQueryPtr v = CriarQuery();
    v->SetSQL(QStringLiteral("SELECT CODIGO, ID_VENDEDOR, ID_CLIENTE, EMISSAO FROM VENDAS WHERE CODIGO=:ID"));
    v->ParamByName(P("ID")).SetAsInteger(FIDVenda);
    v->Open();
    const int cliente = v->FieldByName(P("ID_CLIENTE")).AsInteger();
    if (cliente <= 0) {
        MsgInforma(QStringLiteral("É necessário informar um cliente"), kTituloParcelas);
        return;
    }
    const QDate emissao = v->FieldByName(P("EMISSAO")).AsDate();
    // The issue date is the base for the due dates and is also stored as DATA, the date BeforePost
    // later compares against.
    const TDivisaoParcelas div = DividirParcelas(valor, forma, emissao);
    if (div.Erro == TErroParcelas::SemPrazos) {
        MsgInforma(MensagemSemPrazos(), kTituloParcelas);
        return;
    }
    if (div.Erro == TErroParcelas::AbaixoMinima) {
        MsgInforma(MensagemParcelaMinima(forma.ParcelaMinima, div.ValorParcela), kTituloParcelas);
        return;
    }
    const int vendedor = v->FieldByName(P("ID_VENDEDOR")).AsInteger();
    EscreverNoAtoSemDireito("VendaBalcao", FIDVenda, [&] {
        TTransacaoRotina t;
        // Each row starts unpaid, with VALOR_SALDO equal to VALOR and VALOR_PAGO 0. DOCUMENTO
        // joins the sale and the instalment padded to three digits, so instalment 2 of sale 1234
        // becomes 1234/002. A sale without a seller stores null in VENDEDOR.
        for (const TParcelaGerada& p : div.Parcelas)
            ConexaoPrincipal()->ExecSQL(
                QStringLiteral("INSERT INTO FIN_CTARECEBER (EMPRESA, IDVENDA, IDOPERADOR, NOTAFISCAL, VALOR, VALOR_SALDO, VALOR_PAGO, "
                               "PARCELA, VENCIMENTO, QUITADO, ESPECIE, DOCUMENTO, FORMA_PAGTO, VENDEDOR, CLIENTE, DATA, "
                               "HISTORICO) VALUES (:EMPRESA, :IDVENDA, :OPERADOR, :IDVENDA, :VALOR, :VALOR, 0, :PARCELA, "
                               ":VENCIMENTO, 'NAO', 'CREDITOLOJA', :DOCUMENTO, :FORMA, :VENDEDOR, :CLIENTE, :DATA, :HISTORICO)"),
                {{P("EMPRESA"), Sistema->Empresa()},
                 {P("IDVENDA"), FIDVenda},
                 {P("OPERADOR"), Usuario->ID()},
                 {P("VALOR"), ValorParametro(p.Valor)},
                 {P("PARCELA"), p.Numero},
                 {P("VENCIMENTO"), p.Vencimento},
                 {P("DOCUMENTO"), QStringLiteral("%1/%2").arg(FIDVenda).arg(p.Numero, 3, 10, QLatin1Char('0'))},
                 {P("FORMA"), forma.Codigo},
                 {P("VENDEDOR"), vendedor > 0 ? QVariant(vendedor) : QVariant()},
                 {P("CLIENTE"), cliente},
                 {P("DATA"), emissao},
                 {P("HISTORICO"), HistoricoReceberVenda(FIDVenda, FIDVenda)}});
        // Committed only after the loop, so a sale is not left with part of its instalments.
        t.Commit();
    });
    Reabrir();
}

// Confirms the dialog in a fixed order: sale row, open cell, grid row, client data, then closing.
// An early return leaves the dialog open with the rows as they are.
void TFrmGeraParcelasPDV::Gravar()
{
    GravarVenda();
    // a cell being typed is stored as leaving it would
    const QModelIndex atual = JvDBGrid1->currentIndex();
    if (QWidget* editor = JvDBGrid1->indexWidget(atual)) {
        // commitData has to come first, as it takes the text from the editor that closeEditor
        // dismisses.
        emit JvDBGrid1->itemDelegateForIndex(atual)->commitData(editor);
        emit JvDBGrid1->itemDelegateForIndex(atual)->closeEditor(editor);
    }
    QryCtaReceber->CheckBrowseMode();
    const int cliente = QryVenda->FieldByName(P("ID_CLIENTE")).AsInteger();
    const QString documento = BuscarCampoCliente(cliente, QStringLiteral("CPF_CNPJ"));
    // A client without CPF_CNPJ skips this update and can still be confirmed; a failed write stops
    // before accept.
    if (!documento.isEmpty() && !EscreverNoAtoSemDireito("VendaBalcao", FIDVenda, [&] { AtualizarClienteVenda(FIDVenda, cliente, documento); }))
        return;
    if (QryCtaReceber->IsEmpty()) {
        MsgInforma(QStringLiteral("Não há parcelas geradas."), kTituloParcelas);
        return;
    }
    accept();
}

// Stored instalments block this way out, so the user must confirm them with Gravar or remove them
// with ExcluirParcelas.
void TFrmGeraParcelasPDV::Sair()
{
    if (FGerouParcelas) {
        MsgInforma(QStringLiteral("Clique em Gravar e Sair (F5)."), kTituloParcelas);
        return;
    }
    reject();
}

// Deletes after confirmation and closes as rejected. It calls reject directly, so the check in
// Sair plays no part.
void TFrmGeraParcelasPDV::ExcluirParcelas()
{
    if (QryCtaReceber->IsEmpty()) {
        MsgInforma(QStringLiteral("não há dados para excluir"));
        return;
    }
    if (!ExibirPergunta(QStringLiteral("Conta a Receber"), QString(), QStringLiteral("Excluir faturas?"),
                        QStringLiteral("EXCLUIR"), QStringLiteral("PERGUNTA")))
        return;
    // the instalments go; the sale's cheques stay
    EscreverNoAtoSemDireito("VendaBalcao", FIDVenda, [this] {
        ConexaoPrincipal()->ExecSQL(QStringLiteral("DELETE FROM FIN_CTARECEBER WHERE EMPRESA=:EMPRESA AND IDVENDA=:IDVENDA "
                                                   "AND ESPECIE='CREDITOLOJA'"),
                                    {{P("EMPRESA"), Sistema->Empresa()}, {P("IDVENDA"), FIDVenda}});
    });
    Reabrir();
    reject();
}

// QDialog's accept and reject both end here. The totals are refreshed before the base call,
// because that call ends the dialog and lets the caller read them.
void TFrmGeraParcelasPDV::done(int r)
{
    Reabrir(); // the total handed back is the rows' total, however the dialog closes
    QDialog::done(r);
}
