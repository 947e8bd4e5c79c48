/*
 * Modal dialogs that collect the text sent with an event on a fiscal note and, for voiding, a
 * number range and a year. The shared base builds the memo, binds it to the note's cancellation
 * fields when it is given a query, and shows a running character count. Ok runs Confirmar, which
 * stores the text in JustificativaNFe, refuses a short one through RecusarTexto, asks
 * ConferirDados and only then sets ConfirmacaoNFe to 'OK'. Leaving goes through Sair, which drops
 * a pending edit and leaves ConfirmacaoNFe empty. Callers must read both globals before another of
 * these dialogs is built or shown.
 */
#include "uNFeDialogos.h"

#include <QDate>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "App.Mensagens.h"
#include "ControlesTela.h"
#include "CrvQuery.h"
#include "DBControls.h"
#include "uNFe.h"

namespace {

// Compared with the trimmed length: 15 characters are refused, 16 pass. The group titles and
// refusal messages spell out the same number, so they change together with it.
const int kMinimoCaracteres = 16;

// Guards the Cancel in Sair: a null query, a closed one or one that is only browsing has no edit
// to drop.
bool EditandoNota(TCrvQuery* q)
{
    return q && q->Active() && (q->State() == TDataSetState::dsEdit || q->State() == TDataSetState::dsInsert);
}

} // namespace

TFrmNFeJustificativa::TFrmNFeJustificativa(TCrvQuery* nota, const QString& tituloMemo, int largura, int altura,
                                           bool teclas, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_nota(nota), m_teclas(teclas)
{
    // Without this, an 'OK' left by an earlier dialog could be read as the answer of this one.
    ConfirmacaoNFe.clear();
    resize(largura, altura);
    m_layout = new QVBoxLayout(this);
    auto* grupo = new QGroupBox(tituloMemo, this);
    auto* gl = new QVBoxLayout(grupo);
    dbMemoJustificar = new QPlainTextEdit(grupo);
    dbMemoJustificar->setObjectName(QStringLiteral("dbMemoJustificar"));
    gl->addWidget(dbMemoJustificar);
    m_layout->addWidget(grupo, 1);
    auto* dados = new QFormLayout;
    edtData = new QLineEdit(this);
    edtData->setObjectName(QStringLiteral("edtData"));
    edtUsuario = new QLineEdit(this);
    edtUsuario->setObjectName(QStringLiteral("edtUsuario"));
    edtData->setEnabled(false);
    edtUsuario->setEnabled(false);
    dados->addRow(QStringLiteral("Data:"), edtData);
    dados->addRow(QStringLiteral("Usuário:"), edtUsuario);
    m_layout->addLayout(dados);
    // The voiding dialog passes no query, so its memo and both fields stay unbound and nothing
    // typed there reaches a note.
    if (m_nota) {
        TDBVinculo::Ligar(dbMemoJustificar, m_nota, QStringLiteral("CANCELAMENTO_MOTIVO"));
        TDBVinculo::Ligar(edtData, m_nota, QStringLiteral("CANCELAMENTO_DATA"));
        TDBVinculo::Ligar(edtUsuario, m_nota, QStringLiteral("CANCELAMENTO_USUARIO"));
    }
    auto* rodape = new QHBoxLayout;
    painelCaracteres = new QLabel(this);
    painelCaracteres->setObjectName(QStringLiteral("painelCaracteres"));
    BtnOk = BotaoNomeado(this, "BtnOk", QStringLiteral("Ok"));
    BtnSair = BotaoNomeado(this, "BtnSair", QStringLiteral("Cancelar"));
    rodape->addWidget(painelCaracteres, 1);
    rodape->addWidget(BtnOk);
    rodape->addWidget(BtnSair);
    m_layout->addLayout(rodape);
    // The global follows the memo at each change and leaves out blanks at both ends, so " abc "
    // counts as 3, the same measure Confirmar applies.
    connect(dbMemoJustificar, &QPlainTextEdit::textChanged, this, [this] {
        JustificativaNFe = dbMemoJustificar->toPlainText().trimmed();
        AtualizarContagem();
    });
    connect(BtnOk, &QPushButton::clicked, this, [this] { ExecutarAcao([this] { Confirmar(); }); });
    connect(BtnSair, &QPushButton::clicked, this, [this] { Sair(); });
}

// Counts the global, not the memo, so JustificativaNFe has to be set before the call.
void TFrmNFeJustificativa::AtualizarContagem()
{
    painelCaracteres->setText(QStringLiteral(" caracteres: ") + QString::number(JustificativaNFe.length()));
}

// Clears the confirmation again because a dialog may be shown some time after it was built, or
// more than once.
void TFrmNFeJustificativa::showEvent(QShowEvent* e)
{
    ConfirmacaoNFe.clear();
    QDialog::showEvent(e);
    AtualizarContagem();
}

void TFrmNFeJustificativa::Confirmar()
{
    // the note's pending edit is written by the act its caller begins after the last question
    JustificativaNFe = dbMemoJustificar->toPlainText().trimmed().toUpper();
    AtualizarContagem();
    // The dialog stays open after a refusal. Only the global was upper-cased; the memo still shows
    // the text as it was typed.
    if (JustificativaNFe.length() < kMinimoCaracteres) {
        RecusarTexto();
        return;
    }
    if (!ConferirDados())
        return;
    // Set last, once both checks have passed, so 'OK' can't stand beside a refused text or range.
    ConfirmacaoNFe = QStringLiteral("OK");
    accept();
}

// Drops what the bound memo changed in the note, then closes. The call names QDialog::reject
// because the virtual reject() leads back here and would recurse without end.
void TFrmNFeJustificativa::Sair()
{
    if (EditandoNota(m_nota))
        m_nota->Cancel();
    QDialog::reject();
}

// Esc and the window's close request reach QDialog as reject(), so they also cancel the pending
// edit.
void TFrmNFeJustificativa::reject() { Sair(); }

// QDialog turns Esc into reject(), so the key has to be stopped before the base class sees it. The
// correction letter passes teclas false; cancellation and voiding pass true.
void TFrmNFeJustificativa::keyPressEvent(QKeyEvent* e)
{
    // Only the dialogs that preview keys close with Esc.
    if (e->key() == Qt::Key_Escape && !m_teclas) {
        e->ignore();
        return;
    }
    QDialog::keyPressEvent(e);
}

// ---- cancellation

TFrmNFeCancelar::TFrmNFeCancelar(TCrvQuery* nota, QWidget* parent)
    : TFrmNFeJustificativa(nota, QStringLiteral("Motivo do Cancelamento [exigência da Receita Estadual: no minimo 16 caracteres]"),
                           450, 400, true, parent)
{
    setWindowTitle(QStringLiteral("Nota Fiscal: [Carregando...] | Cancelar "));
}

// Replaces the "Carregando" title set by the constructor, so it is called before the dialog is
// shown.
void TFrmNFeCancelar::SetDadosNFe(TCrvQuery* qryVenda, int numeroNotaFiscal)
{
    FQryVenda = qryVenda;
    FNumeroNotaFiscal = numeroNotaFiscal;
    setWindowTitle(QStringLiteral("Nota Fiscal: ") + QString::number(numeroNotaFiscal) + QStringLiteral(" | Cancelar "));
}

void TFrmNFeCancelar::RecusarTexto()
{
    ExibirAviso(QString(), QString(),
                QStringLiteral("Escreva uma justificativa válida para o cancelamento da Nota Fiscal.\r\n\r\n"
                               "O minimo é 16 caracteres."),
                QString(), QString());
}

// ---- correction letter

TFrmNFeCC::TFrmNFeCC(TCrvQuery* nota, int numeroNotaFiscal, QWidget* parent)
    : TFrmNFeJustificativa(nota, QStringLiteral("Texto da Correção [exigência da Receita Estadual: no minimo 16 caracteres]"),
                           600, 400, false, parent),
      m_numero(numeroNotaFiscal)
{
    setWindowTitle(QStringLiteral("Nota Fiscal | Carta de Correção"));
}

void TFrmNFeCC::showEvent(QShowEvent* e)
{
    TFrmNFeJustificativa::showEvent(e);
    setWindowTitle(QStringLiteral("Nota Fiscal: ") + QString::number(m_numero) + QStringLiteral(" | Carta de Correção "));
}

void TFrmNFeCC::RecusarTexto()
{
    ExibirAviso(QStringLiteral("ATENÇÃO"), QString(),
                QStringLiteral("Escreva uma justificativa válida para a Carta de Correção.\r\n\r\nO minimo é 16 caracteres."),
                QStringLiteral("OK"), QStringLiteral("OK"));
}

// ---- number voiding

// Opens empty: the selected note's texts (a correction letter's, a cancellation's) and its own
// number, which SEFAZ holds, are never what is voided.
TFrmNFeInutilizar::TFrmNFeInutilizar(int numeroNotaFiscal, QWidget* parent)
    : TFrmNFeJustificativa(nullptr, QStringLiteral("Justificativa  [exigência da Receita Estadual: no minimo 16 caracteres]"),
                           550, 400, true, parent),
      m_numero(numeroNotaFiscal)
{
    setWindowTitle(QStringLiteral("Nota Fiscal | Inutilizar NF-e"));
    auto* grupo = new QGroupBox(QStringLiteral("Informe qual NF-e deseja inutilizar"), this);
    auto* gl = new QFormLayout(grupo);
    auto caixa = [grupo](const char* nome, int minimo, int maximo) {
        auto* s = new QSpinBox(grupo);
        s->setObjectName(QLatin1String(nome));
        s->setRange(minimo, maximo);
        return s;
    };
    // 0 is the box left blank: the person types the range
    EditNumInicial = caixa("EditNumInicial", 0, 999999999);
    EditNumFinal = caixa("EditNumFinal", 0, 999999999);
    // Qt shows this text in place of the minimum, here 0. It is one space because an empty string
    // would turn the feature off and show the 0.
    for (QSpinBox* s : {EditNumInicial, EditNumFinal})
        s->setSpecialValueText(QStringLiteral(" "));
    EditAno = caixa("EditAno", 2019, 2030);
    gl->addRow(QStringLiteral("Número Inicial"), EditNumInicial);
    gl->addRow(QStringLiteral("Número Final"), EditNumFinal);
    gl->addRow(QStringLiteral("Ano"), EditAno);
    // Position 0 puts the range above the memo, which the base constructor has already added.
    m_layout->insertWidget(0, grupo);
}

// Empties both number boxes at each showing, so a range typed earlier can't be confirmed again by
// a quick Ok. The year starts at the current one.
void TFrmNFeInutilizar::showEvent(QShowEvent* e)
{
    TFrmNFeJustificativa::showEvent(e);
    setWindowTitle(QStringLiteral("Nota Fiscal: ") + QString::number(m_numero) + QStringLiteral(" | Inutilizar NF-e "));
    EditNumInicial->setValue(0);
    EditNumFinal->setValue(0);
    EditAno->setValue(QDate::currentDate().year());
}

void TFrmNFeInutilizar::RecusarTexto()
{
    ExibirAviso(QStringLiteral("ATENÇÃO"), QString(),
                QStringLiteral("Escreva uma justificativa válida para a Inutilização.\r\n\r\nO minimo é 16 caracteres."),
                QStringLiteral("OK"), QStringLiteral("OK"));
}

// Reached only when the text is long enough. Both ends must be filled, and equal ends are
// accepted: 15 to 15 means one number, while 16 to 15 is refused. With a blank end, the focus goes
// to the first blank box.
bool TFrmNFeInutilizar::ConferirDados()
{
    if (EditNumInicial->value() == 0 || EditNumFinal->value() == 0) {
        MsgInformacao(QStringLiteral("Informe o número inicial e o número final a inutilizar."));
        (EditNumInicial->value() == 0 ? EditNumInicial : EditNumFinal)->setFocus();
        return false;
    }
    if (EditNumInicial->value() > EditNumFinal->value()) {
        MsgInformacao(QStringLiteral("Numero e inicial é maior que numero final."));
        return false;
    }
    return true;
}
