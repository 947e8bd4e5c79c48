/*
 * Modal dialogs of the sale screen, with the helpers that tie their widgets to the sale's data. A
 * key goes first to the dialog's key preview, which offers it to that dialog's Tecla and then
 * treats F5 as the confirm button; what was entered stays in members and edits for the caller to
 * read after closing. Removing a line by barcode changes the stored sale itself, inside an act.
 * The lookups at the end edit a VENDAS row and post it when focus leaves the edit or a search pick
 * is made, so their query must be opened on a sale first.
 */
#include "DestinoDocumento.h"
#include "uPDVDialogos.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableView>
#include <QVBoxLayout>

#include "LimitesDosNumeros.h"
#include "ValorDigitado.h"
#include "App.Mensagens.h"
#include "NumeroDigitado.h"
#include "ControlesTela.h"
#include "IDBEdit.h"
#include "App.SQL.h"
#include "GravacaoNoAto.h"
#include "CatalogoAtos.h"
#include "Classe.Sistema.h"
#include "CrvValidador.h"
#include "KeyPreview.h"
#include "PintarGrade.h"
#include "uBaseHeranca.h"
#include "uPDV.h"
#include "TextosPDV.h"

namespace {

// The label and the edit belong to pai; the layout only places them, so the returned pointer must
// not be deleted by the caller.
QLineEdit* CampoRotulado(QVBoxLayout* l, const QString& rotulo, const QString& nome, QWidget* pai)
{
    l->addWidget(new QLabel(rotulo, pai));
    auto* e = new QLineEdit(pai);
    e->setObjectName(nome);
    l->addWidget(e);
    return e;
}

QString FormatarReceber(Currency v)
{
    return v.ToBR(2);
}

} // namespace

// --- base ----------------------------------------------------------------------------

TFrmDialogoPDV::TFrmDialogoPDV(const QString& titulo, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(titulo);
    // The dialog outlives its closing, because callers read the answer from its fields afterwards.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // Installs itself as the dialog's layout. Every subclass casts layout() back to QVBoxLayout,
    // so another layout type here would break them all.
    new QVBoxLayout(this);
    // Returning true consumes the key. The dialog's own Tecla goes first, so it can give F5 a
    // meaning of its own before the shared one below.
    m_teclas = new TKeyPreview(this, [this](QKeyEvent* k, QWidget* alvo) {
        // a failure inside a key's work is told here: it must not unwind through the dialog's loop
        try {
            if (Tecla(k, alvo))
                return true;
        } catch (const std::exception& e) {
            TratarExcecaoPadrao(e);
            // The key counts as used even though its work failed; otherwise it would go on to the
            // F5 step or to the focused widget.
            return true;
        }
        // "F5 - Confirmar" is the button's key in every one of these dialogs
        if (k->key() == Qt::Key_F5 && k->modifiers() == Qt::NoModifier && btnConfirmar && btnConfirmar->isEnabled()) {
            // Going through the button keeps one path for mouse and key, and a disabled button
            // disables F5 as well. Dialogs without the button pass the key on.
            btnConfirmar->click();
            return true;
        }
        return false;
    });
}

TFrmDialogoPDV::~TFrmDialogoPDV()
{
    // Deleted here, while the dialog is still whole, because its callback holds this and calls
    // Tecla.
    delete m_teclas;
}

// Only the exit button is connected here. Each dialog connects btnConfirmar itself, since some
// accept at once and others check first.
QPushButton* TFrmDialogoPDV::AdicionarBotoesConfirmar()
{
    auto* linha = new QHBoxLayout();
    btnConfirmar = new QPushButton(QStringLiteral("F5 - Confirmar"), this);
    btnConfirmar->setObjectName(QStringLiteral("btnConfirmar"));
    // Without this a dialog would let Enter press a button; Enter is meant for Tecla, which moves
    // between fields or confirms.
    btnConfirmar->setAutoDefault(false);
    btnSair = new QPushButton(QStringLiteral("Sair (Esc)"), this);
    btnSair->setObjectName(QStringLiteral("btnSair"));
    btnSair->setAutoDefault(false);
    linha->addWidget(btnConfirmar);
    linha->addWidget(btnSair);
    static_cast<QVBoxLayout*>(layout())->addLayout(linha);
    connect(btnSair, &QPushButton::clicked, this, &QDialog::reject);
    return btnConfirmar;
}

// Returns whether the key was used. aoEnter has finished by the time this returns, so callers may
// capture local variables. Both the main Enter and the keypad's count.
bool TFrmDialogoPDV::EscEnter(QKeyEvent* k, const std::function<void()>& aoEnter)
{
    if (k->key() == Qt::Key_Escape) {
        reject();
        return true;
    }
    if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
        aoEnter();
        return true;
    }
    return false;
}

// --- discount --------------------------------------------------------------------------

TFrmDescontoVenda::TFrmDescontoVenda(QWidget* parent) : TFrmDialogoPDV(QStringLiteral("Desconto"), parent)
{
    auto* l = static_cast<QVBoxLayout*>(layout());
    lblReceber = new QLabel(this);
    lblReceber->setObjectName(QStringLiteral("lblReceber"));
    l->addWidget(lblReceber);
    EditDesconto = CampoRotulado(l, QStringLiteral("Desconto %"), QStringLiteral("EditDesconto"), this);
    EditDescontoValor = CampoRotulado(l, QStringLiteral("Valor"), QStringLiteral("EditDescontoValor"), this);
    AdicionarBotoesConfirmar();
    connect(btnConfirmar, &QPushButton::clicked, this, &QDialog::accept);
    // textEdited fires for typing only, not for setText, so when one field fills the other these
    // flags keep naming the one the cashier typed in. FValorDigitado outlives the field's exit and
    // tells ValorDigitado which entry rules.
    connect(EditDesconto, &QLineEdit::textEdited, this, [this] { FEditPercent = true; FEditValor = false; FValorDigitado = false; });
    connect(EditDescontoValor, &QLineEdit::textEdited, this, [this] { FEditValor = true; FEditPercent = false; FValorDigitado = true; });
    EditDesconto->installEventFilter(this);
    EditDescontoValor->installEventFilter(this);
}

// An empty or unreadable text counts as no discount.
Currency TFrmDescontoVenda::Percentual() const
{
    const TNumeroDigitado n = LerNumeroDigitado(EditDesconto->text());
    return n.Ok() ? n.Valor : Currency();
}

// Gives a value only if the amount was the last field typed and lies between zero and FReceber.
// With 10% typed over 50.00 the amount shows 5.00, yet this returns nothing, so the caller has to
// use Percentual.
std::optional<Currency> TFrmDescontoVenda::ValorDigitado() const
{
    const TNumeroDigitado n = LerNumeroDigitado(EditDescontoValor->text());
    const Currency v = n.Valor;
    if (!FValorDigitado || !n.Ok() || v < Currency() || v > FReceber)
        return std::nullopt;
    return v.Arredondar(2, Currency::Arredondamento::MeioLongeDoZero);
}

void TFrmDescontoVenda::showEvent(QShowEvent* e)
{
    // Filled on showing rather than in the constructor, because FReceber has to be set by the
    // caller in between.
    lblReceber->setText(QStringLiteral("A Receber: R$ ") + FormatarReceber(FReceber));
    TFrmDialogoPDV::showEvent(e);
}

// The flags limit the recalculation to a field really typed in. Merely tabbing through would
// otherwise derive the typed figure again from its rounded counterpart. The event still goes on to
// the edit.
bool TFrmDescontoVenda::eventFilter(QObject* obj, QEvent* ev)
{
    if (ev->type() == QEvent::FocusOut) {
        if (obj == EditDesconto && FEditPercent)
            SairPercentual();
        else if (obj == EditDescontoValor && FEditValor)
            SairValor();
    }
    return TFrmDialogoPDV::eventFilter(obj, ev);
}

void TFrmDescontoVenda::accept()
{
    // a text read two ways is told before anything is applied
    if (!LerValorDigitado(EditDesconto, QStringLiteral("Desconto %")) || !LerValorDigitado(EditDescontoValor, QStringLiteral("Valor")))
        return;
    TFrmDialogoPDV::accept();
}

void TFrmDescontoVenda::SairPercentual()
{
    // Cleared before anything can open a message: the message takes the focus, and a second
    // FocusOut would run this check again.
    FEditPercent = false;
    if (!LerValorDigitado(EditDesconto, QStringLiteral("Desconto %")))
        return;
    const Currency p = Percentual();
    // Exactly 100 is allowed. Clearing the edit leaves the flags alone, as it is not typing.
    if (p > Currency(100)) {
        MsgInforma(QStringLiteral("Limite é 100%"));
        EditDesconto->clear();
        EditDesconto->setFocus();
        return;
    }
    // For 80.00 and 12.5% this gives 80 * 12.5 / 100 = 10.00. Multiplying before dividing keeps
    // decimals that dividing first could lose.
    EditDescontoValor->setText(RoundABNT(FReceber * p / Currency(100), 2).ToBR(2));
}

void TFrmDescontoVenda::SairValor()
{
    // Cleared first for the same reason as in SairPercentual.
    FEditValor = false;
    const std::optional<Currency> digitado = LerValorDigitado(EditDescontoValor, QStringLiteral("Valor"));
    if (!digitado)
        return;
    const Currency v = *digitado;
    if (v > FReceber) {
        MsgInforma(QStringLiteral("Limite é R$ ") + FormatarReceber(FReceber));
        EditDescontoValor->clear();
        return;
    }
    // A sale with nothing to receive would divide by zero. Otherwise 10.00 of 80.00 gives 12.5%,
    // the inverse of SairPercentual.
    if (FReceber > Currency())
        EditDesconto->setText(RoundABNT(v / FReceber * Currency(100), 2).ToBR(2, false));
}

bool TFrmDescontoVenda::Tecla(QKeyEvent* k, QWidget* alvo)
{
    // Taken before the shared F5 handling, and whatever modifiers are held.
    if (k->key() == Qt::Key_F5) {
        accept();
        return true;
    }
    return EscEnter(k, [this, alvo] {
        // leaving an edit by Enter checks it as leaving it by any other way
        if (alvo == EditDesconto && FEditPercent) {
            // This also clears the flag, so the FocusOut caused by focusNextChild does not
            // calculate twice. An empty edit afterwards means there is no percentage to carry on
            // with, and the cursor stays.
            SairPercentual();
            if (EditDesconto->text().isEmpty())
                return;
        } else if (alvo == EditDescontoValor && FEditValor) {
            SairValor();
        }
        focusNextChild();
    });
}

// --- consumer document -----------------------------------------------------------------

TFrmCPFCNPJ::TFrmCPFCNPJ(QWidget* parent) : TFrmDialogoPDV(QStringLiteral("Informar CPF/CNPJ"), parent)
{
    auto* l = static_cast<QVBoxLayout*>(layout());
    EditDocumento = CampoRotulado(l, QStringLiteral("CPF ou CNPJ:"), QStringLiteral("EditDocumento"), this);
    // Fourteen digits are a full CNPJ, the longer of the two documents; the validator keeps
    // punctuation out, so the length can be compared directly.
    EditDocumento->setMaxLength(14);
    EditDocumento->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), EditDocumento));
    AdicionarBotoesConfirmar();
    connect(btnConfirmar, &QPushButton::clicked, this, &TFrmCPFCNPJ::Confirmar);
}

// An empty document is a valid answer and closes the dialog. A refused one leaves it open with the
// text in place for correction.
void TFrmCPFCNPJ::Confirmar()
{
    QString texto = EditDocumento->text().trimmed();
    bool ok = false;
    const qint64 n = texto.toLongLong(&ok);
    // A text of zeros counts as no document, whatever its length, and so never reaches the CPF or
    // CNPJ check.
    if (!ok || n == 0) {
        EditDocumento->clear();
        texto.clear();
    }
    if (texto.isEmpty()) {
        accept();
        return;
    }
    // The length alone chooses the check: 11 digits for a CPF, 14 for a CNPJ.
    if (texto.size() != 11 && texto.size() != 14) {
        MsgInforma(QStringLiteral("Documento informado não é CPF ou CNPJ."), QStringLiteral("Informar Documento."));
        return;
    }
    if (texto.size() == 11 && !ValidarCPF(texto)) {
        MsgInforma(QStringLiteral("CPF inválido."), QStringLiteral("Informar CPF."));
        return;
    }
    if (texto.size() == 14 && !ValidarCNPJ(texto)) {
        MsgInforma(QStringLiteral("CNPJ inválido."), QStringLiteral("Informar CNPJ."));
        return;
    }
    accept();
}

bool TFrmCPFCNPJ::Tecla(QKeyEvent* k, QWidget*)
{
    return EscEnter(k, [this] { Confirmar(); });
}

// --- item number -----------------------------------------------------------------------

TFrmExcluirItem::TFrmExcluirItem(QWidget* parent) : TFrmDialogoPDV(QStringLiteral("Deletar Item"), parent)
{
    auto* l = static_cast<QVBoxLayout*>(layout());
    EditNumItem = CampoRotulado(l, QStringLiteral("Número do Item"), QStringLiteral("EditNumItem"), this);
    // Nine digits at most, so the largest number, 999999999, fits an int. An empty text is
    // accepted too, and nothing here checks that the item exists: both are left to the caller.
    EditNumItem->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,9}")), EditNumItem));
    AdicionarBotoesConfirmar();
    connect(btnConfirmar, &QPushButton::clicked, this, &QDialog::accept);
}

bool TFrmExcluirItem::Tecla(QKeyEvent* k, QWidget*)
{
    return EscEnter(k, [this] { accept(); });
}

// --- salesperson -------------------------------------------------------------------------

TFrmConsVendedor::TFrmConsVendedor(QWidget* parent) : TFrmDialogoPDV(QStringLiteral("Lista de Vendedores"), parent)
{
    auto* l = static_cast<QVBoxLayout*>(layout());
    edtLoc = new QLineEdit(this);
    edtLoc->setObjectName(QStringLiteral("edtLoc"));
    edtLoc->setPlaceholderText(QStringLiteral("pesquisar..."));
    edtLoc->setToolTip(QStringLiteral("pesquisar..."));
    l->addWidget(edtLoc);
    // The query is a child of the dialog and also the grid's model, so both last as long as the
    // list.
    QryVendedor = new TCrvQuery(ConexaoPrincipal(), this);
    QryVendedor->SetSQL(QStringLiteral("select codigo, nome from cad_colaborador where nome like :nome and "
                                       "classificacao = 'VENDEDOR' order by nome"));
    grdVendedor = new QTableView(this);
    grdVendedor->setObjectName(QStringLiteral("grdVendedor"));
    grdVendedor->setModel(QryVendedor);
    grdVendedor->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdVendedor->setEditTriggers(QAbstractItemView::NoEditTriggers);
    AplicarPintarGrade(grdVendedor);
    LigarGradeDataSet(grdVendedor, QryVendedor);
    l->addWidget(grdVendedor);
    connect(edtLoc, &QLineEdit::textChanged, this, [this] { Pesquisar(); });
    connect(grdVendedor, &QTableView::doubleClicked, this, [this] { accept(); });
}

void TFrmConsVendedor::Pesquisar()
{
    // Closed first so that the new parameter takes effect on opening. The % makes it a search by
    // the start of the name, and an empty box lists every salesperson.
    QryVendedor->Close();
    QryVendedor->ParamByName(P("nome")).SetAsString(edtLoc->text() + QStringLiteral("%"));
    QryVendedor->Open();
    // Reopening puts the cursor back at the start; this returns it to the salesperson already
    // chosen, if the search still lists them.
    if (idVendedor > 0)
        QryVendedor->Locate(P("CODIGO"), {idVendedor});
}

void TFrmConsVendedor::showEvent(QShowEvent* e)
{
    Pesquisar();
    TFrmDialogoPDV::showEvent(e);
}

// accept and reject both end here, so Esc also hands over a salesperson. The fields are set before
// the base call, which ends the dialog and gives control back to the caller.
void TFrmConsVendedor::done(int r)
{
    // whatever closes the list, the row under the cursor is the answer
    if (QryVendedor->Active() && !QryVendedor->IsEmpty()) {
        idVendedor = QryVendedor->FieldByName(P("CODIGO")).AsInteger();
        vNome = QryVendedor->FieldByName(P("NOME")).AsString();
    } else {
        // An empty list answers with id 0 and no name, which Pesquisar also takes as nothing
        // chosen.
        idVendedor = 0;
        vNome.clear();
    }
    TFrmDialogoPDV::done(r);
}

bool TFrmConsVendedor::Tecla(QKeyEvent* k, QWidget*)
{
    if (EscEnter(k, [this] { accept(); }))
        return true;
    // The arrows move the dataset while the focus stays in the search box; the grid follows
    // through LigarGradeDataSet. They are consumed even with the query closed, so the grid never
    // moves by itself as well.
    switch (k->key()) {
    case Qt::Key_Up:
        if (QryVendedor->Active())
            QryVendedor->Prior();
        return true;
    case Qt::Key_Down:
        if (QryVendedor->Active())
            QryVendedor->Next();
        return true;
    default:
        return false;
    }
}

// --- price look-up -----------------------------------------------------------------------

namespace {
// the typed text and its "%" within the parameter's VARCHAR(201): a text longer than any column
// finds nothing, never an error at each key
constexpr int kTamanhoBuscaPreco = 200;
} // namespace

TFrmBuscaPreco::TFrmBuscaPreco(QWidget* parent) : TFrmDialogoPDV(QStringLiteral("Busca Preço"), parent)
{
    auto* l = static_cast<QVBoxLayout*>(layout());
    EdtProduto = CampoRotulado(l, QStringLiteral("Passe o Código de Barras, Descrição ou Referência"),
                               QStringLiteral("EdtProduto"), this);
    lblCodigo = new QLabel(this);
    lblCodigo->setObjectName(QStringLiteral("lblCodigo"));
    LblPreco = new QLabel(this);
    LblPreco->setObjectName(QStringLiteral("LblPreco"));
    l->addWidget(lblCodigo);
    l->addWidget(LblPreco);
    // no product text is longer than a description; the search's parameter is sized to match
    EdtProduto->setMaxLength(kTamanhoBuscaPreco);
    // Each change of the text runs a search, so a barcode scanner needs no Enter. There is no
    // confirm button here, and F5 does nothing.
    connect(EdtProduto, &QLineEdit::textChanged, this, &TFrmBuscaPreco::Pesquisar);
}

void TFrmBuscaPreco::Pesquisar(const QString& texto)
{
    // Cleared before searching, so the price of an earlier product never stays beside a text that
    // finds nothing.
    lblCodigo->clear();
    LblPreco->clear();
    if (texto.trimmed().isEmpty())
        return;
    TQueryPtr q = CriarQuery();
    // One parameter serves description, reference and barcode, each compared from its start and
    // without regard to case. ROWS 1 has no ORDER BY, so when several products match, the server
    // decides which is shown; a longer text narrows it down.
    q->SetSQL(QStringLiteral(
        "SELECT PRO.CODIGO, PRO.DESCRICAO, PRO.PRC_VENDA FROM CAD_PRODUTOS PRO WHERE (PRO.EMPRESA=:EMP) AND "
        "(PRO.ATIVO='SIM') AND (UPPER(PRO.DESCRICAO) LIKE UPPER(CAST(:Procurar AS VARCHAR(201))) OR UPPER(PRO.REFERENCIA) LIKE "
        "UPPER(CAST(:Procurar AS VARCHAR(201))) OR EXISTS (SELECT 1 FROM CAD_PRODUTOS_CODBARRAS CB WHERE CB.ID_PRODUTO = PRO.CODIGO AND "
        "UPPER(CB.COD_BARRAS) LIKE UPPER(CAST(:Procurar AS VARCHAR(201))))) ROWS 1"));
    q->ParamByName(P("EMP")).SetAsInteger(Sistema->Empresa());
    q->ParamByName(P("Procurar")).SetAsString(texto + QStringLiteral("%"));
    q->Open();
    if (q->IsEmpty())
        return;
    lblCodigo->setText(q->FieldByName(P("CODIGO")).AsString() + QStringLiteral(" - ") +
                       q->FieldByName(P("DESCRICAO")).AsString());
    LblPreco->setText(QStringLiteral("R$ ") + q->FieldByName(P("PRC_VENDA")).AsCurrency().ToBR(2));
}

bool TFrmBuscaPreco::Tecla(QKeyEvent* k, QWidget*)
{
    if (k->key() == Qt::Key_Escape) {
        reject();
        return true;
    }
    // Delete empties the whole box for the next product instead of removing one character.
    if (k->key() == Qt::Key_Delete) {
        EdtProduto->clear();
        return true;
    }
    return false;
}

// --- manual weight -----------------------------------------------------------------------

TFrmInformarPesoManual::TFrmInformarPesoManual(QWidget* parent)
    : TFrmDialogoPDV(QStringLiteral("Peso do Produto"), parent)
{
    auto* l = static_cast<QVBoxLayout*>(layout());
    EditPeso = CampoRotulado(l, QStringLiteral("Informe o Peso"), QStringLiteral("EditPeso"), this);
    AdicionarBotoesConfirmar();
    connect(btnConfirmar, &QPushButton::clicked, this, &QDialog::accept);
}

void TFrmInformarPesoManual::accept()
{
    // kilograms to the gram, as the scale weighs: a finer weight is refused, never rounded to
    // nothing (0 weighs nothing)
    static const TLimiteNumero kPeso{"VENDAS_ITENS", "QUANTIDADE", "0", true, nullptr, 3};
    // A refused weight keeps the dialog open; button, Enter and F5 all pass through this check,
    // because accept is virtual.
    if (!LerValorNoLimite(EditPeso, QStringLiteral("Peso"), kPeso))
        return;
    TFrmDialogoPDV::accept();
}

bool TFrmInformarPesoManual::Tecla(QKeyEvent* k, QWidget* alvo)
{
    if (EscEnter(k, [this] { accept(); }))
        return true;
    // Keys without text, such as arrows and F5, skip this filter and go on. Character 8 is
    // Backspace, which does carry text and has to be let through by name.
    if (alvo == EditPeso && !k->text().isEmpty()) {
        const QChar c = k->text().at(0);
        const bool aceito = c.isDigit() || c == u',' || c == u'.' || c == QChar(8);
        return !aceito; // anything else never reaches the edit
    }
    return false;
}

// --- remove a line by barcode ----------------------------------------------------------------

TFrmRemoveProduto::TFrmRemoveProduto(TCrvQuery* queryItem, QWidget* parent)
    : TFrmDialogoPDV(QStringLiteral("Remover item da venda"), parent), FQueryItem(queryItem)
{
    // The dialog borrows the sale's item query and does not own it. Without a confirm button,
    // Enter alone starts the removal, as a scanner sends it after the code.
    auto* l = static_cast<QVBoxLayout*>(layout());
    EdtProduto = CampoRotulado(l, QStringLiteral(" Passe o Código de Barras "), QStringLiteral("EdtProduto"), this);
}

void TFrmRemoveProduto::Remover()
{
    const QString codigo = EdtProduto->text().trimmed();
    EdtProduto->clear();
    bool achou = false;
    if (FQueryItem && FQueryItem->Active() && !codigo.isEmpty()) {
        // Stops on the first line with exactly this barcode. The cursor must stay there, because
        // the sale and item numbers are read from the current row below.
        for (FQueryItem->First(); !FQueryItem->Eof(); FQueryItem->Next()) {
            if (FQueryItem->FieldByName(P("CODIGOBARRA")).AsString() == codigo) {
                achou = true;
                break;
            }
        }
    }
    if (!achou) {
        MsgInforma(QStringLiteral(" Produto não encontrado "));
        reject();
        return;
    }
    // the line, its stock, the renumbering and the sale's totals go together: a failure in
    // between would leave the sale's total over lines it no longer has
    const int venda = FQueryItem->FieldByName(P("CODIGO")).AsInteger();
    // Read before the removal, which renumbers the lines.
    const int item = FQueryItem->FieldByName(P("ITEM")).AsInteger();
    const TAtoEmCurso ato = IniciarAtoSemDireito("CancelamentoItemVenda", Sistema->Empresa(), nullptr, venda);
    if (!ato) {
        reject();
        return;
    }
    AlterarDocumento(venda, [&](TCrvConexao&) {
        // The totals are written after the line is gone, since they have to reflect the lines that
        // remain.
        ExcluirItemVenda(venda, item, codigo, true, true);
        GravarTotaisVenda(venda);
    }, TIsolamento::Confirmado);
    // Reached only when the whole change went through. An exception goes up to the key handler,
    // which shows it and leaves the dialog open with Removido untouched.
    Removido = true;
    accept();
}

bool TFrmRemoveProduto::Tecla(QKeyEvent* k, QWidget*)
{
    return EscEnter(k, [this] { Remover(); });
}

// --- shared by the sale's dialogs -----------------------------------------------------------

void ExecutarAcaoPDV(const std::function<void()>& acao)
{
    // For work started from Qt signals, where an exception must not pass through the event loop;
    // it is shown and ends here.
    try {
        acao();
    } catch (const std::exception& e) {
        TratarExcecaoPadrao(e);
    }
}

QPushButton* BotaoAcao(QBoxLayout* linha, QWidget* dono, const char* nome, const QString& texto,
                       const std::function<void()>& acao)
{
    auto* b = new QPushButton(texto, dono);
    b->setObjectName(P(nome));
    b->setAutoDefault(false);
    // A click leaves the focus where it was, so pressing the button does not by itself trigger
    // what an edit does on losing focus.
    b->setFocusPolicy(Qt::NoFocus);
    linha->addWidget(b);
    // The action is copied into the connection, and dono as context ends it when dono is
    // destroyed. Whatever acao captures by reference must live as long.
    QObject::connect(b, &QPushButton::clicked, dono, [acao] { ExecutarAcaoPDV(acao); });
    return b;
}

// For any query whose SQL has the parameters EMPRESA and IDVENDA; closing first makes it fetch the
// rows anew.
void ReabrirDaVenda(TCrvQuery& q, int idVenda)
{
    q.Close();
    q.ParamByName(P("EMPRESA")).SetAsInteger(Sistema->Empresa());
    q.ParamByName(P("IDVENDA")).SetAsInteger(idVenda);
    q.Open();
}

// --- grid and dataset -----------------------------------------------------------------------

void LigarGradeDataSet(QTableView* grade, TCrvQuery* ds)
{
    SeguirLinhaDaGrade(grade, ds);
    QObject::connect(ds, &TCrvQuery::RegistroMudou, grade, [grade, ds] {
        // RecNo counts from 1 and grid rows from 0; a RecNo of 0 gives -1 and selects nothing. The
        // comparison with the current row keeps grid and dataset from answering each other's moves
        // endlessly.
        const int r = ds->RecNo() - 1;
        if (r >= 0 && grade->currentIndex().row() != r)
            grade->selectRow(r);
    });
}

// --- the sale row of the payment dialogs ----------------------------------------------------

TCrvQuery* QueryVendaDialogo(QObject* dono)
{
    // Returned closed: AbrirVendaDialogo supplies the sale and opens it. The query belongs to
    // dono.
    auto* q = new TCrvQuery(ConexaoPrincipal(), dono);
    q->SetSQL(QStringLiteral("SELECT CODIGO, ID_CLIENTE, ID_FORMAPAGTO FROM VENDAS WHERE CODIGO=:ID"));
    q->UpdateTableName = QStringLiteral("VENDAS");
    // the dialog's writes are the sale's, each at its moment (never across the dialog's questions)
    q->AoGravar = GravacaoNoAtoSemDireito("VendaBalcao", QStringLiteral("A venda não foi gravada."),
                                          [q] { return qint64(q->FieldByName(P("CODIGO")).AsInteger()); });
    return q;
}

void AbrirVendaDialogo(TCrvQuery& venda, int idVenda)
{
    venda.Close();
    venda.ParamByName(P("ID")).SetAsInteger(idVenda);
    venda.Open();
}

namespace {

// Leaving the edit posts the row it is bound to. The dialog closing deletes the dataset before the
// edit, whose focus goes out as it is deleted: then there is nothing to post.
class TGravarAoSair : public QObject
{
public:
    // As a child of the edit, the filter needs no owner of its own and goes away with it.
    TGravarAoSair(QObject* edit, TCrvQuery* ds) : QObject(edit), m_ds(ds) { edit->installEventFilter(this); }
    void Gravar()
    {
        // Only a row being edited is posted, so leaving an untouched field writes nothing. A
        // failed post is shown here instead of escaping from the event filter.
        ExecutarAcaoPDV([this] {
            if (m_ds && m_ds->State() == TDataSetState::dsEdit)
                m_ds->Post();
        });
    }

protected:
    bool eventFilter(QObject*, QEvent* ev) override
    {
        if (ev->type() == QEvent::FocusOut)
            Gravar();
        // The event is only observed; the edit still has to process its own loss of focus.
        return false;
    }

private:
    // Becomes null by itself when the dataset is deleted, which is what Gravar tests.
    QPointer<TCrvQuery> m_ds;
};

} // namespace

TIDBEditDialog* LookupVenda(QWidget* pai, const char* nome, TCrvQuery* venda, const char* campo, const QString& sqlBusca,
                            const QString& sqlPesquisa, const char* nomeDescricao, const QString& vazio)
{
    TIDBEditDialog* e = LookupCampo(pai, nome, venda, campo, sqlBusca, "CODIGO", "NOME", sqlPesquisa);
    e->SQLdbFocusControl->setObjectName(P(nomeDescricao));
    e->SQLdbRetornoVazio = vazio;
    // searched by code and name, as every lookup of a code
    e->SQLdbFocusControl->setProperty("text", vazio.trimmed());
    // a pick from the search is a choice made: stored at once, as leaving the edit does
    auto* gravar = new TGravarAoSair(e->Edit, venda);
    // The bare pointer holds because the filter lives as long as e->Edit.
    e->OnClickBtn = [gravar](QObject*) { gravar->Gravar(); };
    return e;
}

TIDBEditDialog* LookupClienteVenda(QWidget* pai, TCrvQuery* venda, const QString& vazio)
{
    // The lookup by code also finds inactive clients, so a sale that already has one still shows
    // the name. The search leaves out those marked NAO, and a client with no ATIVO value counts as
    // active.
    return LookupVenda(pai, "EditCliente", venda, "ID_CLIENTE",
                       QStringLiteral("SELECT CODIGO, NOME FROM CAD_CLIENTES WHERE CODIGO=:CODIGO"),
                       QStringLiteral("SELECT * FROM CAD_CLIENTES WHERE COALESCE(ATIVO,'SIM')<>'NAO' AND %WHERE%"),
                       "EditNomeCliente", vazio);
}
