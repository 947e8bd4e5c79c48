/*
 * Takes the payment of a sale on a modal screen, adding up cash, cards, instalments, cheques and
 * PIX until nothing is left to receive. ReceberPagamentoVenda drives it: CarregarVenda fills the
 * figures from the sale row, exec runs the screen, and GravarPagamentosVenda writes the result
 * once it is accepted. In between, a button or key runs its receiving method through Acao, and
 * that method changes its figure and has AtualizarValores work out the remainder and the change.
 * Card and receivable rows belong to the sale and outlive the screen, so giving up must also
 * delete them.
 */
#include "uPgtoPDV.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QStyle>
#include <QTextDocument>
#include <QtMath>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ValorDigitado.h"
#include "App.Mensagens.h"
#include "App.SQL.h"
#include "NFCeDaVenda.h"
#include "CatalogoAtos.h"
#include "Classe.Parametros.h"
#include "CrvException.h"
#include "Classe.Sistema.h"
#include "KeyPreview.h"
#include "uBaseHeranca.h"
#include "uGeraCartaoCredito.h"
#include "uGeraParcelasPDV.h"
#include "uPDV.h"
#include "uReceberChequePDV.h"
#include "TextosPDV.h"

namespace {

// Thrown by InformarValor when the amount prompt is cancelled, to leave the receiving method
// before it changes a figure. It does not derive from std::exception, so Acao needs its own
// handler for it and shows no error.
struct EAbortPgto { };

QString Reais(Currency v)
{
    return QStringLiteral("R$ ") + v.ToBR(2);
}

// Gives back two things: the box as the result and the label inside it through rotulo. The
// constructor stores the label to change its text, and keeps the box in a member only where
// AtualizarValores has to hide it at zero.
QGroupBox* QuadroDeValor(const QString& titulo, QLabel*& rotulo, const char* nome, QWidget* pai)
{
    auto* g = new QGroupBox(titulo, pai);
    auto* l = new QVBoxLayout(g);
    rotulo = new QLabel(QStringLiteral("R$ 0,00"), g);
    rotulo->setObjectName(P(nome));
    l->addWidget(rotulo);
    return g;
}

} // namespace

// --- card payment record -------------------------------------------------------------------

void TCartaoPagamento::LimparCampos()
{
    *this = TCartaoPagamento(); // brands bcOutros, forms fpOutro, the rest zero or empty
}

QList<TCartaoPagamento>& CartoesPagamento()
{
    // A function-local static is built on the first call, so the list is ready whatever the order
    // in which other globals start up. The reference returned is to the one shared list, so
    // clearing it clears it for every caller.
    static QList<TCartaoPagamento> lista;
    return lista;
}

void LimparCartoesPagamento()
{
    if (!CartoesPagamento().isEmpty())
        CartoesPagamento().clear();
}

// --- payment screen ----------------------------------------------------------------------------

TFrmPgtoPDV::TFrmPgtoPDV(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Fechamento da Venda"));
    // no control takes the focus: the screen itself holds the keyboard for its keys
    setFocusPolicy(Qt::StrongFocus);
    auto* raiz = new QVBoxLayout(this);
    auto* topo = new QLabel(QStringLiteral("Fechamento da Venda"), this);
    raiz->addWidget(topo);
    auto* meio = new QHBoxLayout();
    raiz->addLayout(meio);

    auto* formas = new QGroupBox(QStringLiteral("Formas de Pagamento"), this);
    auto* lf = new QVBoxLayout(formas);
    // Creates a button, stores it in the member passed by reference and routes its click through
    // Acao, so errors and cancelled prompts are handled the same way for this whole column of
    // buttons.
    auto botao = [this, lf](QPushButton*& b, const char* nome, const QString& texto, const std::function<void()>& f) {
        b = new QPushButton(texto, this);
        b->setObjectName(P(nome));
        b->setFocusPolicy(Qt::NoFocus);
        lf->addWidget(b);
        // f is captured by value on purpose: the parameter refers to a std::function that lives
        // only for the botao call, while the click comes much later.
        connect(b, &QPushButton::clicked, this, [this, f] { Acao(f); });
    };
    botao(btnDinheiro, "btnDinheiro", QStringLiteral(" F1 - Dinheiro"), [this] { ReceberDinheiro(); });
    botao(btnCartoDebito, "btnCartoDebito", QStringLiteral(" F2 - Cartão Débito"), [this] { ReceberCartaoDebito(); });
    botao(btnCartoCredito, "btnCartoCredito", QStringLiteral(" F3 - Cartão Crédito"), [this] { ReceberCartaoCredito(); });
    botao(btnParcelar, "btnParcelar", QStringLiteral("F4 - Parcelar (Crediário)"), [this] { GerarParcelas(); });
    botao(btnCheque, "btnCheque", QStringLiteral("F6 - Cheque (Crediário)"), [this] { ReceberCheque(); });
    botao(btnPIX, "btnPIX", QStringLiteral("F7 - PIX"), [this] {
        // Both checks sit in the button's handler and not in GerarPIX, so GerarPIX must be reached
        // through this button. Without a bank account set for PIX the payment is refused before
        // any amount is asked.
        if (Parametros->Empresa.IDBancoPIX <= 0) {
            MsgInforma(QStringLiteral("Devera selecionar uma conta corrente padrão\rnas configurações da empresa."),
                       QStringLiteral("Pagamento PIX"));
            return;
        }
        if (FRecebido >= FValorVenda + FAcrescimo) {
            MsgInforma(QStringLiteral("Não há saldo para receber"), QStringLiteral("Gerar Recebimento PIX"));
            return;
        }
        GerarPIX();
    });
    botao(btnOk, "btnOk", QStringLiteral("F5 - Concluir Venda"), [this] { ConcluirPagamento(); });
    meio->addWidget(formas);

    auto* figuras = new QGridLayout();
    auto* pagar = QuadroDeValor(QStringLiteral("A PAGAR"), lblPagar, "lblPagar", this);
    auto* recebido = QuadroDeValor(QStringLiteral("RECEBIDO"), lblRecebido, "lblRecebido", this);
    grpDesconto = QuadroDeValor(QStringLiteral("DESCONTO"), lblDesconto, "lblDesconto", this);
    auto* receber = QuadroDeValor(QStringLiteral("RECEBER/RESTANTE"), lblReceber, "lblReceber", this);
    grpTroco = QuadroDeValor(QStringLiteral("TROCO"), lblTroco, "lblTroco", this);
    grpAcrescimo = QuadroDeValor(QStringLiteral("ACRÉSCIMO"), lblAcrescimo, "lblAcrescimo", this);
    figuras->addWidget(pagar, 0, 0);
    figuras->addWidget(recebido, 0, 1);
    figuras->addWidget(grpDesconto, 1, 0);
    figuras->addWidget(receber, 1, 1);
    figuras->addWidget(grpTroco, 2, 0);
    figuras->addWidget(grpAcrescimo, 2, 1);
    meio->addLayout(figuras);

    auto* detalhe = new QGroupBox(QStringLiteral(" [Detalhamento]"), this);
    auto* ld = new QVBoxLayout(detalhe);
    MemRecebimento = new QPlainTextEdit(detalhe);
    MemRecebimento->setObjectName(QStringLiteral("MemRecebimento"));
    MemRecebimento->setReadOnly(true);
    MemRecebimento->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // columns of figures: wrapping them would make the scroll bar come and go for ever on a
    // width where it decides the wrap
    MemRecebimento->setLineWrapMode(QPlainTextEdit::NoWrap);
    MemRecebimento->setFocusPolicy(Qt::NoFocus);
    // as wide as a caption and a value up to 9.999.999,99 (and its scroll bar): a large sale's
    // figures are shown whole, not cut at the right edge
    const int texto = QFontMetrics(MemRecebimento->font()).horizontalAdvance(QString(23 + 12, u'0'));
    // The frame and the document margin take space on both sides and the scroll bar on one, so
    // they are added to the width of the text; otherwise the last digits would lose their room.
    MemRecebimento->setMinimumWidth(texto + 2 * (MemRecebimento->frameWidth() + qCeil(MemRecebimento->document()->documentMargin())) +
                                    MemRecebimento->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4);
    ld->addWidget(MemRecebimento);
    meio->addWidget(detalhe);

    auto* rodape = new QHBoxLayout();
    btnLimpPagamento = new QPushButton(QStringLiteral("F11 - Limpar pagamentos"), this);
    btnLimpPagamento->setObjectName(QStringLiteral("btnLimpPagamento"));
    btnSair = new QPushButton(QStringLiteral("Sair"), this);
    btnSair->setObjectName(QStringLiteral("btnSair"));
    for (QPushButton* b : {btnLimpPagamento, btnSair}) {
        b->setFocusPolicy(Qt::NoFocus);
        rodape->addWidget(b);
    }
    raiz->addLayout(rodape);
    connect(btnLimpPagamento, &QPushButton::clicked, this, [this] {
        Acao([this] {
            if (ExibirPergunta(QStringLiteral("Pagamento"), QString(), QStringLiteral("Limpar os pagamentos ja realizados?"),
                               QStringLiteral("PERGUNTA"), QStringLiteral("PERGUNTA")))
                LimparPagamentos();
        });
    });
    connect(btnSair, &QPushButton::clicked, this, [this] {
        Acao([this] {
            if (ExibirPergunta(QStringLiteral("Pagamento"), QString(),
                               QStringLiteral("Deseja Cancelar o pagamento?\rEssa ação irar limpar os pagamentos ja realizados"),
                               QStringLiteral("PERGUNTA"), QStringLiteral("PERGUNTA"))) {
                // The payments are cleared before the screen closes, while it still holds the
                // sale's id and its figures.
                LimparPagamentos();
                reject();
            }
        });
    });
    m_teclas = new TKeyPreview(this, [this](QKeyEvent* k, QWidget*) { return Tecla(k); });
    // Must come after the widgets are created, since it writes to the labels and boxes. Both
    // surcharge figures are still zero here, so AtualizarValores does not ask for the substitution
    // of a sale that is not loaded yet.
    ZerarPagamentos();
}

TFrmPgtoPDV::~TFrmPgtoPDV()
{
    // The key handler captures this screen, so it is deleted here, while the members it uses still
    // exist, and not left until after them.
    delete m_teclas;
}

void TFrmPgtoPDV::Acao(const std::function<void()>& f)
{
    // whatever dialog the action showed, the keyboard comes back to this screen
    struct Retomar
    {
        // Declared outside the try block, so its destructor runs last, after an error has been
        // reported as well. If the action closed the screen, RetomarTeclado sees it is hidden and
        // does nothing.
        TFrmPgtoPDV* tela;
        ~Retomar() { tela->RetomarTeclado(); }
    } retomar{this};
    try {
        f();
    } catch (const EAbortPgto&) {
    } catch (const std::exception& e) {
        TratarExcecaoPadrao(e);
    }
}

bool TFrmPgtoPDV::Tecla(QKeyEvent* k)
{
    switch (k->key()) {
    case Qt::Key_Escape: reject(); return true;
    case Qt::Key_F1: Acao([this] { ReceberDinheiro(); }); return true;
    case Qt::Key_F2: Acao([this] { ReceberCartaoDebito(); }); return true;
    case Qt::Key_F3: Acao([this] { ReceberCartaoCredito(); }); return true;
    case Qt::Key_F4: Acao([this] { GerarParcelas(); }); return true;
    case Qt::Key_F5: Acao([this] { ConcluirPagamento(); }); return true;
    case Qt::Key_F6: Acao([this] { ReceberCheque(); }); return true;
    // Goes through the button instead of calling GerarPIX, because the checks for the bank account
    // and for an open balance are in the button's handler, which already wraps itself in Acao.
    case Qt::Key_F7: btnPIX->click(); return true;
    case Qt::Key_F11: Acao([this] { LimparPagamentos(); }); return true;
    default: return false;
    }
}

// Only fills the fields; the labels follow when showEvent calls AtualizarValores. Since the screen
// object is reused from one sale to the next, a field added to it has to be set here too, or it
// keeps the previous sale's value.
void TFrmPgtoPDV::CarregarVenda(int idVenda)
{
    TQueryPtr q = CriarQuery();
    q->SetSQL(QStringLiteral("SELECT * FROM VENDAS WHERE CODIGO=:ID"));
    q->ParamByName(P("ID")).SetAsInteger(idVenda);
    q->Open();
    auto v = [&](const char* n) { return RoundABNT(q->FieldByName(P(n)).AsCurrency(), 2); };
    FIDVenda = idVenda;
    // Instalments and cheques are summed from the sale's receivables and not read from VALORPRAZO
    // and VALORCHEQUE, so rows saved by their dialogs count even when the sale row has not been
    // written since.
    FParcelas = SomarRecebimentosVenda(idVenda, QStringLiteral("CREDITOLOJA"));
    FCheque = SomarRecebimentosVenda(idVenda, QStringLiteral("CHEQUE"));
    FValorProdutos = v("VALOR_PRODUTOS");
    // the screen is kept between F5 presses: every entry starts from the row alone, so a
    // surcharge left by an earlier entry (ended with Esc) is not charged again
    const Currency acrescimo = v("VALORACRESCIMO");
    FAcrescimo = acrescimo > Currency() ? acrescimo : Currency();
    FFormaPagtoParcela.clear();
    bPixJaFeito = false;
    // TOTAL_NF includes the surcharge, as GravarPagamentosVenda writes it. With 206,00 stored and
    // a surcharge of 6,00 the sale is worth 200,00, and AtualizarValores adds the 6,00 back to get
    // the amount due; without the subtraction it would be charged twice.
    FValorVenda = v("TOTAL_NF") - acrescimo; // the surcharge of the payments stays apart
    // Marks FValorVenda as already matching this surcharge, so AtualizarValores keeps the value
    // taken from the row until the surcharge changes.
    FAcrescimoValorado = FAcrescimo;
    FSemSubstituicao = v("VALOR_PRODUTOS") - v("VLR_DESCONTO");
    FRecebido = v("VALORRECEBIDO");
    // Cash goes back to what was handed over. With 80,00 stored and 20,00 of change it becomes
    // 100,00, from which AtualizarValores finds the same 20,00 again for a sale of 80,00. TROCO
    // must be read before the two are added.
    FDinheiro = v("VALORDINHEIRO");
    FTroco = v("TROCO");
    FDinheiro += FTroco; // the row keeps cash net of change
    FDebito = v("VALORCARTAODEBITO");
    FCredito = v("VALORCARTAOCREDITO");
    FValDesconto = v("VLR_DESCONTO");
    FPIX = v("VLR_PIX");
    NumeroNotaFiscal = q->FieldByName(P("NUMERO_NOTAFISCAL")).AsInteger();
}

void TFrmPgtoPDV::showEvent(QShowEvent* e)
{
    // CarregarVenda leaves the labels untouched, so they are brought up to date here, before the
    // screen is first painted with the sale.
    lblPagar->setText(Reais(FValorVenda));
    AtualizarValores();
    QDialog::showEvent(e);
    RetomarTeclado();
}

void TFrmPgtoPDV::RetomarTeclado()
{
    if (!isVisible())
        return;
    activateWindow();
    setFocus(Qt::ActiveWindowFocusReason);
}

// Derives what is due, received, remaining and given as change from the payment figures, then
// redraws the screen. It has to run after any change to those figures, because the receiving
// methods decide by mReceber and FRecebido.
void TFrmPgtoPDV::AtualizarValores()
{
    // what is asked is what GravarPagamentosVenda writes: the surcharge in cents, and the substitution
    // whose base it enters
    FAcrescimo = RoundABNT(FAcrescimo, 2);
    // The substitution is worked out again only when the surcharge has changed. With products of
    // 200,00, a discount of 10,00 and a substitution of 5,00, FValorVenda is 190,00 + 5,00 =
    // 195,00; a surcharge of 6,00 then makes 201,00 due.
    if (FAcrescimo != FAcrescimoValorado) {
        FValorVenda = FSemSubstituicao + RoundABNT(SubstituicaoDaVendaNFCe(FIDVenda, FAcrescimo), 2);
        FAcrescimoValorado = FAcrescimo;
    }
    const Currency devido = FValorVenda + FAcrescimo;
    FRecebido = RoundABNT(FDinheiro + FDebito + FCredito + FParcelas + FCheque + FPIX, 2);
    // With 100,00 due and 70,00 received, 30,00 remains. With 120,00 received the result is
    // -20,00, which is raised to zero because the excess is treated as change.
    mReceber = devido - FRecebido;
    FTroco = Currency();
    if (mReceber < Currency())
        mReceber = Currency();
    if (FRecebido > devido) // change only out of cash
        FTroco = qMin(FRecebido - devido, FDinheiro);
    lblPagar->setText(Reais(FValorVenda));
    lblRecebido->setText(Reais(FRecebido));
    lblReceber->setText(Reais(mReceber));
    lblTroco->setText(Reais(FTroco));
    lblDesconto->setText(Reais(FValDesconto));
    lblAcrescimo->setText(Reais(FAcrescimo));
    grpTroco->setVisible(FTroco > Currency());
    grpDesconto->setVisible(FValDesconto > Currency());
    grpAcrescimo->setVisible(FAcrescimo > Currency());

    QStringList m{QString(), QString()};
    // Adds a line only for a figure above zero. The caption is decoded from UTF-8 before it is
    // padded, so an accented letter counts as one column and the values stay aligned. Values wider
    // than 8 characters are not cut; they run on to the right.
    auto linha = [&](const char* rotulo, Currency v) {
        if (v > Currency())
            m << QString::fromUtf8(rotulo).rightJustified(23) + v.ToBR(2).rightJustified(8);
    };
    if (FValorProdutos > Currency())
        m << QStringLiteral("          Valor Total: ") + FValorProdutos.ToBR(2).rightJustified(8);
    m << QString();
    linha("Desconto: ", FValDesconto);
    linha("Dinheiro: ", FDinheiro);
    linha("Cartão de Débito: ", FDebito);
    linha("Cartão de Crédito: ", FCredito);
    linha("Parcelado (Crediário): ", FParcelas);
    linha("Cheque: ", FCheque);
    linha("PIX: ", FPIX);
    // The rule is 31 characters long: 23 for the caption and 8 for the value. A change to either
    // width in linha has to be repeated here and in the total line above.
    if (FRecebido > Currency())
        m << QString(31, u'-');
    MemRecebimento->setPlainText(m.join(u'\n'));
}

// Returns zero when nothing is due and otherwise the amount confirmed, which may exceed mReceber;
// the card and PIX methods check that limit themselves. A cancelled prompt throws EAbortPgto, so
// call it only from code running under Acao.
Currency TFrmPgtoPDV::InformarValor(const QString& tipo)
{
    if (mReceber <= Currency()) {
        MsgInforma(QStringLiteral("Não há valor a receber."));
        return Currency();
    }
    TFrmRecebimento d(this);
    d.lblTipoPagamento->setText(tipo.trimmed());
    d.FVReceber = mReceber;
    if (d.exec() != QDialog::Accepted)
        throw EAbortPgto();
    return d.FVRecebido;
}

void TFrmPgtoPDV::ReceberDinheiro()
{
    if (FRecebido >= FValorVenda + FAcrescimo) {
        MsgInforma(QStringLiteral("Não há saldo para receber em dinheiro"), QStringLiteral("Recebimento Dinheiro"));
        return;
    }
    // No upper limit is applied to cash: 100,00 against 80,00 due is accepted and AtualizarValores
    // turns the other 20,00 into change. If the prompt is cancelled, the exception leaves before
    // the sum is stored.
    FDinheiro += InformarValor(QStringLiteral("Dinheiro"));
    AtualizarValores();
}

// Finds what the new rows hold beyond the amount asked. If the total goes from 100,00 to 430,00
// when 300,00 was asked, 30,00 is surcharge. Receiving less than was asked gives a negative
// result, which is ignored.
void TFrmPgtoPDV::SomarAcrescimo(Currency antes, Currency depois, Currency pedido)
{
    const Currency extra = depois - antes - pedido;
    if (extra > Currency())
        FAcrescimo += extra;
}

void TFrmPgtoPDV::ReceberCartao(bool debito)
{
    const QString titulo = QStringLiteral("Gerar Parcelas Cartão de Crédito ou Debito");
    if (FRecebido >= FValorVenda + FAcrescimo) {
        MsgInforma(QStringLiteral("Não há saldo para receber"), titulo);
        return;
    }
    const Currency valor = InformarValor(debito ? QStringLiteral("Cartão de Debito") : QStringLiteral("Cartão de Credito"));
    if (valor <= Currency())
        return;
    // A card gives no change, so unlike cash the amount may not exceed what is still due.
    if (valor > FValorVenda + FAcrescimo - FRecebido) {
        MsgInforma(QStringLiteral("Não há saldo para receber"), titulo);
        return;
    }
    const Currency antes = debito ? FDebito : FCredito;
    // the card's rows are the sale's: each write of the dialog is its own act, after its questions
    TFrmGerarParcelaCartao d(debito, this);
    d.FValorReceber = valor;
    d.FIDVenda = FIDVenda;
    // Takes over the dialog's total in a destructor so that it happens even if exec throws: rows
    // the dialog has already written stay on the sale, and the screen must show them. It is
    // declared after the dialog, in an inner block, so the dialog still exists when it is read.
    struct Fim
    {
        TFrmPgtoPDV* f;
        TFrmGerarParcelaCartao& d;
        bool debito;
        ~Fim()
        {
            // the kind's figure is always the total of that kind's open rows
            (debito ? f->FDebito : f->FCredito) = debito ? d.FValorDebito : d.FValorCredito;
            f->AtualizarValores();
        }
    };
    {
        Fim fim{this, d, debito};
        d.exec();
    }
    (void)antes;
    // Removes the surcharge brought by card groups deleted in the dialog. take also drops the
    // entry, so it cannot be subtracted twice, and gives zero for an NSU that has no surcharge
    // recorded.
    for (const QString& nsu : d.FNsusExcluidos)
        FAcrescimo -= m_acrescimoCartao.take(nsu);
    // With 100,00 asked and 103,50 generated, 3,50 goes into the sale's surcharge and is also
    // noted under the group's NSU, so that deleting this group later takes off exactly that part.
    if (d.FValorGerado > valor) {
        const Currency extra = d.FValorGerado - valor;
        FAcrescimo += extra;
        m_acrescimoCartao[d.FNsuGerado] += extra;
    }
    // Needed again although Fim has already called it: the surcharge changed after that call, and
    // with it the amount due.
    AtualizarValores();
}

void TFrmPgtoPDV::ReceberCartaoDebito()
{
    ReceberCartao(true);
}

void TFrmPgtoPDV::ReceberCartaoCredito()
{
    ReceberCartao(false);
}

void TFrmPgtoPDV::GerarParcelas()
{
    if (FRecebido >= FValorVenda + FAcrescimo) {
        MsgInforma(QStringLiteral("Não há saldo para receber"), QStringLiteral("Gerar Parcelas"));
        return;
    }
    // The earlier total is kept because FParcelas is replaced by the dialog's total, not added to.
    // Only when the total grew is there something to compare with the amount asked.
    const Currency antes = FParcelas;
    const Currency pedido = mReceber;
    TFrmGeraParcelasPDV d(this);
    d.FValorReceber = mReceber;
    d.FIDVenda = FIDVenda;
    d.exec();
    FParcelas = d.FValorParcelas;
    FFormaPagtoParcela = d.NomeFormaPagto();
    if (FParcelas > antes)
        SomarAcrescimo(antes, FParcelas, pedido);
    AtualizarValores();
}

void TFrmPgtoPDV::ReceberCheque()
{
    if (FRecebido >= FValorVenda + FAcrescimo) {
        MsgInforma(QStringLiteral("Não há saldo para receber"), QStringLiteral("Recebiemnto em Cheque"));
        return;
    }
    // cheques may cover what remains after the other non-cash payments, never more
    const Currency outros = FDebito + FCredito + FParcelas + FPIX;
    // Cash is left out of the sum. With 100,00 due, 40,00 by card, 10,00 by PIX and 20,00 in cash,
    // cheques may reach 50,00, and the cash then returns as change. Cheques already entered are
    // not deducted either, since the dialog's total replaces FCheque.
    Currency limite = FValorVenda + FAcrescimo - outros;
    if (limite < Currency())
        limite = Currency();
    TFrmReceberChequePDV d(this);
    d.FValorReceber = limite;
    d.FIDVenda = FIDVenda;
    d.exec();
    FCheque = d.FValorCheques;
    AtualizarValores();
}

void TFrmPgtoPDV::GerarPIX()
{
    if (bPixJaFeito)
        return;
    TQueryPtr q = CriarQuery();
    q->SetSQL(QStringLiteral("SELECT API_PIX_BANCO FROM CONFIG_EMPRESAS WHERE EMPRESA=:EMPRESA"));
    q->ParamByName(P("EMPRESA")).SetAsInteger(Sistema->Empresa());
    q->Open();
    // A company without a configuration row gets -1, which falls into the default branch.
    const int banco = q->IsEmpty() ? -1 : q->Fields(0).AsInteger();
    // one handler per bank API; no bank integration is built, so none charges anything
    switch (banco) {
    case 0: break;
    case 1: case 2: case 3: case 4: case 5: break;
    case 6: break;
    default: break;
    }
    // without an integration the payer pays the company's key and the cashier confirms the
    // amount received; it cannot exceed what is due, as PIX gives no change
    const QString chave = Parametros->Empresa.ChavePIX.trimmed();
    const Currency valor = InformarValor(chave.isEmpty() ? QStringLiteral("PIX") : QStringLiteral("PIX - Chave: ") + chave);
    if (valor <= Currency())
        return;
    // FRecebido already holds the earlier payments, so with 100,00 due and 70,00 received at most
    // 30,00 is accepted.
    if (valor > FValorVenda + FAcrescimo - FRecebido) {
        MsgInforma(QStringLiteral("Não há saldo para receber"), QStringLiteral("Gerar Recebimento PIX"));
        return;
    }
    FPIX += valor;
    AtualizarValores();
}

// Only decides whether the screen may close as accepted; the sale row is written afterwards by
// ReceberPagamentoVenda. The figures are refreshed first so that the checks do not rest on an old
// remainder.
void TFrmPgtoPDV::ConcluirPagamento()
{
    AtualizarValores();
    if (mReceber > Currency()) {
        MsgInforma(QStringLiteral("Valor pago é insuficiente para concluir venda."), QStringLiteral("Conclusão da Venda"));
        return;
    }
    // cheques above what the other non-cash payments leave would come back as cash
    if (FCheque > Currency() && FCheque > FValorVenda + FAcrescimo - (FDebito + FCredito + FParcelas + FPIX)) {
        // With 100,00 due, 40,00 by card and 80,00 in cheques, only 60,00 is left for cheques, so
        // the sale is not concluded.
        MsgInforma(QStringLiteral("Valor total dos Cheque a maio, corrija."), QStringLiteral("Recebimento de Cheque"));
        return;
    }
    accept();
}

// Resets the screen's figures only and leaves the database alone. FValorVenda is not zeroed: if
// there was a surcharge, AtualizarValores works it out again without one.
void TFrmPgtoPDV::ZerarPagamentos()
{
    MemRecebimento->clear();
    grpTroco->setVisible(false);
    FDinheiro = FDebito = FCredito = FParcelas = FCheque = FPIX = Currency();
    mReceber = FRecebido = FTroco = FAcrescimo = Currency();
    m_acrescimoCartao.clear();
    LimparCartoesPagamento();
    AtualizarValores();
}

// Clears the screen and also the sale's stored payments. The sale screen reopens its table last,
// so that it reads the row after the columns have been zeroed.
void TFrmPgtoPDV::LimparPagamentos()
{
    ZerarPagamentos();
    LimparPagamentosVenda(FIDVenda);
    // The cast gives null when the parent is missing or is another kind of window, and the
    // reopening is then skipped.
    if (auto* pdv = qobject_cast<TFrmPDV*>(parentWidget()))
        pdv->ReabrirTabela();
    AtualizarValores();
}

// --- amount prompt -------------------------------------------------------------------------------

TFrmRecebimento::TFrmRecebimento(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Recebimento"));
    auto* l = new QVBoxLayout(this);
    l->addWidget(new QLabel(QStringLiteral("Informe valor"), this));
    lblTipoPagamento = new QLabel(this);
    lblTipoPagamento->setObjectName(QStringLiteral("lblTipoPagamento"));
    l->addWidget(lblTipoPagamento);
    EditValor = new QLineEdit(QStringLiteral("0,00"), this);
    EditValor->setObjectName(QStringLiteral("EditValor"));
    l->addWidget(EditValor);
    auto* h = new QHBoxLayout();
    auto* ok = new QPushButton(QStringLiteral("F5 - Confirmar"), this);
    ok->setObjectName(QStringLiteral("btnOk"));
    auto* sair = new QPushButton(QStringLiteral("Sair (Esc)"), this);
    sair->setObjectName(QStringLiteral("btnSair"));
    for (QPushButton* b : {ok, sair}) {
        // Buttons in a QDialog are auto-default, so Enter could click one of them. With that off,
        // Enter is left to the key handler below, which confirms the amount.
        b->setAutoDefault(false);
        h->addWidget(b);
    }
    l->addLayout(h);
    connect(ok, &QPushButton::clicked, this, &TFrmRecebimento::Confirmar);
    connect(sair, &QPushButton::clicked, this, &QDialog::reject);
    // With the text selected, the first digit typed replaces the 0,00 instead of being added to
    // it.
    EditValor->selectAll();
    EditValor->setFocus();
    m_teclas = new TKeyPreview(this, [this](QKeyEvent* k, QWidget*) {
        if (k->key() == Qt::Key_Escape) {
            reject();
            return true;
        }
        // F5 as its button says, like Enter
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter || k->key() == Qt::Key_F5) {
            Confirmar();
            return true;
        }
        return false;
    });
}

TFrmRecebimento::~TFrmRecebimento()
{
    delete m_teclas;
}

// Closes the prompt only with an amount above zero; otherwise it stays open for another try. The
// amount is rounded to cents here, so the receiving methods add up whole cents.
void TFrmRecebimento::Confirmar()
{
    const std::optional<Currency> digitado = LerValorDigitado(EditValor, QStringLiteral("Valor"));
    if (!digitado)
        return;
    const Currency v = *digitado;
    if (v <= Currency()) {
        MsgInforma(QStringLiteral("Nenhum valor informado."));
        return;
    }
    FVRecebido = RoundABNT(v, 2);
    accept();
}

// --- sale row ------------------------------------------------------------------------------------

void GravarPagamentosVenda(int idVenda, const TFrmPgtoPDV& p)
{
    auto r = [](Currency v) { return ValorParametro(RoundABNT(v, 2)); };
    // The act is obtained before the transaction opens, so a refusal throws with nothing written.
    // Being declared first, it also lasts until the transaction object is gone.
    const TAtoEmCurso ato = IniciarAtoSemDireito("VendaBalcao", Sistema->Empresa(), nullptr, idVenda);
    if (!ato)
        throw ECrvException(QStringLiteral("Os pagamentos da venda não foram gravados."));
    TTransacaoRotina t;
    // For 80,00 paid with a 100,00 note the row gets VALORRECEBIDO 100,00, VALORDINHEIRO 80,00 and
    // TROCO 20,00. TOTAL_NF is rebuilt from its parts and not increased, so writing twice does not
    // add the surcharge twice. COALESCE is needed because one NULL part would make the whole total
    // NULL.
    ConexaoPrincipal()->ExecSQL(
        QStringLiteral("UPDATE VENDAS SET VALORRECEBIDO=:RECEBIDO, VALORDINHEIRO=:DINHEIRO, TROCO=:TROCO, "
                       "VALORCARTAODEBITO=:DEBITO, VALORCARTAOCREDITO=:CREDITO, VALORPRAZO=:PRAZO, VALORCHEQUE=:CHEQUE, "
                       "VLR_PIX=:PIX, VALORACRESCIMO=:ACRESCIMO, "
                       "TOTAL_NF=COALESCE(VALOR_PRODUTOS,0) - COALESCE(VLR_DESCONTO,0) + CAST(:ACRESCIMO AS NUMERIC(18,4)) "
                       "+ CAST(:ST AS NUMERIC(18,4)) WHERE CODIGO=:ID"),
        {{P("RECEBIDO"), r(p.FRecebido)}, {P("DINHEIRO"), r(p.DinheiroLiquido())}, {P("TROCO"), r(p.FTroco)},
         {P("DEBITO"), r(p.FDebito)}, {P("CREDITO"), r(p.FCredito)}, {P("PRAZO"), r(p.FParcelas)},
         {P("CHEQUE"), r(p.FCheque)}, {P("PIX"), r(p.FPIX)}, {P("ACRESCIMO"), r(p.FAcrescimo)},
         // the substitution as the document states it, the surcharge's share included
         {P("ST"), r(SubstituicaoDaVendaNFCe(idVenda, RoundABNT(p.FAcrescimo, 2)))}, {P("ID"), idVenda}});
    t.Commit();
}

void LimparPagamentosVenda(int idVenda)
{
    // Without a sale there is nothing to clear, so no act is started.
    if (idVenda < 1)
        return;
    const TAtoEmCurso ato = IniciarAtoSemDireito("VendaBalcao", Sistema->Empresa(), nullptr, idVenda);
    if (!ato)
        throw ECrvException(QStringLiteral("Os pagamentos da venda não foram excluídos."));
    // The card rows, the receivables and the sale's columns change in one transaction; otherwise
    // the row could show zero while its receivables still exist, and CarregarVenda would count
    // them again.
    TTransacaoRotina t;
    ExcluirCartoesVenda(idVenda);
    ExcluirContasReceberVenda(idVenda);
    // Clearing the payments takes their surcharge away, so the total is rebuilt without it and
    // with the substitution calculated for a surcharge of zero.
    ConexaoPrincipal()->ExecSQL(
        QStringLiteral("UPDATE VENDAS SET VALORRECEBIDO=0, VALORDINHEIRO=0, TROCO=0, VALORCARTAODEBITO=0, "
                       "VALORCARTAOCREDITO=0, VALORPRAZO=0, VALORCHEQUE=0, VLR_PIX=0, CARTAO_NUMERO_AUTORIZACAO=NULL, "
                       "TOTAL_NF=COALESCE(VALOR_PRODUTOS,0) - COALESCE(VLR_DESCONTO,0) + CAST(:ST AS NUMERIC(18,4)), "
                       "VALORACRESCIMO=0 WHERE CODIGO=:ID"),
        {{P("ST"), ValorParametro(SubstituicaoDaVendaNFCe(idVenda, Currency()))}, {P("ID"), idVenda}});
    t.Commit();
}

bool ReceberPagamentoVenda(TFrmPDV& pdv)
{
    const int venda = pdv.CodigoVenda();
    // The screen is created once and kept. The sale screen is passed as its parent because
    // LimparPagamentos finds the table to reopen through it.
    if (!pdv.FrmPgtoPDV)
        pdv.FrmPgtoPDV = new TFrmPgtoPDV(&pdv);
    TFrmPgtoPDV& pgto = *pdv.FrmPgtoPDV;
    pgto.CarregarVenda(venda);
    const bool ok = pgto.exec() == QDialog::Accepted;
    pdv.FPagamentoIniciado = ok;
    // The screen can be accepted with nothing received when nothing is due, as in a sale with a
    // total of zero. That counts as no payment: the flag is taken back and the payments are
    // cleared.
    if (ok && RoundABNT(pgto.FRecebido, 2) <= Currency()) {
        pdv.FPagamentoIniciado = false;
        MsgInforma(QStringLiteral("Nenhum pagamento informado."), QStringLiteral("Venda não concluída."));
        pdv.LimparPagamentos();
        return false;
    }
    if (!ok) {
        pdv.LimparPagamentos(); // the sale stays open for more items
        return false;
    }
    GravarPagamentosVenda(venda, pgto);
    pdv.ReabrirTabela();
    // Compares the values just read back from the row, not those of the screen, because the total
    // was rebuilt by the UPDATE. With 99,99 received for 100,00 the result is false, and the
    // payments written stay on the sale.
    if (RoundABNT(pdv.QryVenda->FieldByName(P("VALORRECEBIDO")).AsCurrency(), 2) <
        RoundABNT(pdv.QryVenda->FieldByName(P("TOTAL_NF")).AsCurrency(), 2)) {
        MsgInforma(QStringLiteral("Pagamento recebido é menor que o valor da venda."), QStringLiteral("Pendência na venda."));
        return false;
    }
    return true;
}
