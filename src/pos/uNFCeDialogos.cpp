/*
 * Collects what is needed to cancel a document or void a range of numbers. The cancellation dialog
 * just gathers and confirms the reason: it ends as Accepted with the text in FJustificativa and
 * leaves the cancelling to its caller, who sets FTipoNF and FIDNF before showing it. The voiding
 * dialog does the whole job itself: it checks the fields, refuses numbers held by sales, records
 * and sends the request, then acts on SEFAZ's status. Its fields stay filled after a failure so
 * the operator can try again.
 */
#include "uNFCeDialogos.h"

#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "App.Funcoes.h"
#include "App.Mensagens.h"
#include "App.SQL.h"
#include "CatalogoAtos.h"
#include "ChavesPendentes.h"
#include "Classe.Usuario.h"
#include "CrvQuery.h"
#include "Classe.Parametros.h"
#include "Classe.Sistema.h"
#include "ControlesTela.h"
#include "CrvException.h"
#include "NFCeAcoes.h"
#include "NFCeManutencao.h"
#include "uBaseDados.h"
#include "webservices/ResultadoSefaz.h"
#include "component/CrvNFe.h"
#include "webservices/CrvNFeInutilizacao.h"
#include "uPrincipal.h"
#include "webservices/CrvWebServicesNFe.h"
#include "TextosPDV.h"

namespace {

// Empty text, letters and values beyond int, such as 3000000000, all throw with the text shown.
// Outer spaces are accepted, and 0012 gives 12.
int InteiroDoCampo(QLineEdit* e)
{
    bool ok = false;
    const int v = e->text().trimmed().toInt(&ok);
    if (!ok)
        throw ECrvException(QStringLiteral("'%1' não é um valor inteiro válido").arg(e->text()));
    return v;
}

} // namespace

TFrmNFCeCancelar::TFrmNFCeCancelar(QWidget* parent) : QDialog(parent)
{
    setObjectName(P("FrmNFCeCancelar"));
    setWindowTitle(P("NFC-e | Cancelar"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    resize(600, 400);
    auto* l = new QVBoxLayout(this);
    l->addWidget(new QLabel(P("Motivo do Cancelamento [exigência da Receita Estadual: no minimo 15 caracteres]"), this));
    dbMemoJustificar = new QPlainTextEdit(this);
    dbMemoJustificar->setObjectName(P("dbMemoJustificar"));
    dbMemoJustificar->setFont(QFont(P("Courier New")));
    l->addWidget(dbMemoJustificar, 1);
    painelCaracteres = new QLabel(P("[..]"), this);
    painelCaracteres->setObjectName(P("painelCaracteres"));
    l->addWidget(painelCaracteres);
    auto* botoes = new QHBoxLayout;
    btnOk = BotaoNomeado(this, "btnOk", P("F5 - Confirmar"));
    btnSair = BotaoNomeado(this, "btnSair", P("Sair (Esc)"));
    botoes->addWidget(btnOk);
    botoes->addWidget(btnSair);
    l->addLayout(botoes);
    // Keeps the trimmed text and its length current while typing. Confirmar later replaces
    // FJustificativa with the upper-case form.
    connect(dbMemoJustificar, &QPlainTextEdit::textChanged, this, [this] {
        FJustificativa = dbMemoJustificar->toPlainText().trimmed();
        Contar(FJustificativa);
    });
    connect(btnOk, &QPushButton::clicked, this, [this] { ExecutarAcao([this] { Confirmar(); }); });
    connect(btnSair, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
}

QString TFrmNFCeCancelar::Justificativa() const
{
    return dbMemoJustificar->toPlainText().trimmed();
}

void TFrmNFCeCancelar::Contar(const QString& texto)
{
    painelCaracteres->setText(P(" caracteres: ") + QString::number(texto.size()));
}

// The title depends on values the caller sets after construction, so it is built here. FTipoNF
// NFCE with FIDNF 123 gives "NFC-e Número: 000123 | Cancelar ". mTipo is also used in the warning
// of Confirmar.
void TFrmNFCeCancelar::showEvent(QShowEvent* e)
{
    const QString numero = ZerosEsquerda(FIDNF, 6);
    if (FTipoNF == u"NFCE")
        mTipo = P("NFC-e Número: ") + numero;
    else if (FTipoNF == u"SAT")
        mTipo = P("SAT Número: ") + numero;
    setWindowTitle(mTipo + P(" | Cancelar "));
    Contar(Justificativa());
    QDialog::showEvent(e);
}

void TFrmNFCeCancelar::keyPressEvent(QKeyEvent* e)
{
    // Only the button confirms; Esc leaves.
    if (e->key() == Qt::Key_Escape) {
        done(QDialog::Rejected);
        return;
    }
    QDialog::keyPressEvent(e);
}

void TFrmNFCeCancelar::Confirmar()
{
    // Counted after trimming and upper-casing, since that is the text handed over. "  ERRO DE
    // VALOR  " counts as 13 and is refused, with the dialog left open for more typing.
    FJustificativa = Justificativa().toUpper();
    Contar(FJustificativa);
    if (FJustificativa.size() < 15) {
        MsgInforma(P("Escreva uma justificativa válida para o cancelamento da ") + mTipo + P(".\r\nO minimo é 15 caracteres."),
                   P("Cancelar Documento Fiscal"));
        return;
    }
    // Answering no closes the dialog as Rejected instead of going back to the text, so the caller
    // sees the same result as for Esc.
    if (ExibirPergunta(P("Cancelar Documento Fiscal"), P("Cancelar Documento Fiscal"), P("Tem certeza que deseja CANCELAR?"),
                       P("PERGUNTA"), P("PERGUNTA")))
        done(QDialog::Accepted);
    else
        done(QDialog::Rejected);
}

TFrmInutilizarNFCe::TFrmInutilizarNFCe(QWidget* parent) : QDialog(parent)
{
    setObjectName(P("FrmInutilizarNFCe"));
    setWindowTitle(P("Inutilizar NFC-e"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    resize(567, 277);
    auto* l = new QVBoxLayout(this);
    auto* f = new QFormLayout;
    // The numeros flag only hints at a digit keyboard; it does not stop letters. The real check is
    // InteiroDoCampo, when Ok is pressed.
    auto edit = [this](const char* nome, bool numeros) {
        auto* e = new QLineEdit(this);
        e->setObjectName(P(nome));
        if (numeros)
            e->setValidator(nullptr), e->setInputMethodHints(Qt::ImhDigitsOnly);
        return e;
    };
    edtAno = edit("edtAno", true);
    // The year cannot be typed, so the caller has to fill it before exec; left empty, it makes
    // Inutilizar throw.
    edtAno->setReadOnly(true);
    edtSerie = edit("edtSerie", false);
    edtInicial = edit("edtInicial", false);
    edtFinal = edit("edtFinal", false);
    edtModelo = edit("edtModelo", true);
    edtJustificativa = edit("edtJustificativa", false);
    f->addRow(P("Ano:"), edtAno);
    f->addRow(P("Série:"), edtSerie);
    f->addRow(P("Numeração Inicial:"), edtInicial);
    f->addRow(P("Numeração Final:"), edtFinal);
    f->addRow(P("Modelo:"), edtModelo);
    f->addRow(P("Justificativa:"), edtJustificativa);
    l->addLayout(f);
    auto* botoes = new QHBoxLayout;
    BtnOk = BotaoNomeado(this, "BtnOk", P("Ok"));
    BtnSair = BotaoNomeado(this, "BtnSair", P("Cancelar"));
    botoes->addWidget(BtnOk);
    botoes->addWidget(BtnSair);
    l->addLayout(botoes);
    connect(BtnOk, &QPushButton::clicked, this, [this] { ExecutarAcao([this] { Inutilizar(); }); });
    for (QLineEdit* e : {edtInicial, edtFinal})
        connect(e, &QLineEdit::textChanged, this, [this](const QString& t) {
            // The empty text is ignored because Inutilizar clears both fields after a success, and
            // those changes must not enable the button again.
            if (!t.isEmpty())
                BtnOk->setEnabled(true);
        });
    connect(BtnSair, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
}

void TFrmInutilizarNFCe::Inutilizar()
{
    // the act lasts until the voiding asked, and SEFAZ's answer, are recorded
    const TAtoEmCurso ato = IniciarAto(TAto::InutilizacaoNFCe);
    // Nothing has been recorded or sent yet. Once granted, ato is released on any return or throw
    // below.
    if (!ato)
        return;
    const QString justificativa = edtJustificativa->text();
    // Fifteen characters pass and fourteen are refused.
    if (justificativa.size() <= 14) {
        MostrarMensagem(P("Justificativa de Inutilização deve ter mais de 15 caracteres!"));
        return;
    }
    // All the numbers are converted before the request is recorded, so a bad field throws without
    // leaving anything behind.
    const int ano = InteiroDoCampo(edtAno), modelo = InteiroDoCampo(edtModelo), serie = InteiroDoCampo(edtSerie);
    const int inicial = InteiroDoCampo(edtInicial), final = InteiroDoCampo(edtFinal);
    // Made from the integers and not from the typed text, so a series entered as 001 is checked
    // and sent as 1.
    const QString serieTexto = QString::number(serie), modeloTexto = QString::number(modelo);
    // a number a sale holds (open, or its document issued) is never asked of SEFAZ
    const QString recusa = RecusaInutilizacao(Sistema->Empresa(), modeloTexto, serieTexto, inicial, final);
    if (!recusa.isEmpty()) {
        MostrarMensagem(recusa);
        return;
    }
    TCrvNFe& nfe = ComponenteNFCeRetaguarda();
    const QString cnpj = Parametros->Empresa.CNPJ;
    // recorded before the request leaves: a lost answer is settled by sending it again
    TInutilizacaoPedida pedido;
    pedido.Empresa = Sistema->Empresa();
    pedido.Modelo = modeloTexto;
    pedido.Serie = serieTexto;
    pedido.Ano = ano;
    pedido.Inicial = inicial;
    pedido.Final = final;
    pedido.Justificativa = justificativa;
    pedido.Usuario = Usuario->Nome();
    pedido.Terminal = BaseDados->NomeTerminal;
    // Records the request and sends it. The branches below sort the answer into voided, no usable
    // answer and refused.
    const TRespostaInutilizacao r = PedirEEnviarInutilizacao(nfe, cnpj, pedido);
    if (InutilizacaoNaSefaz(r.cStat)) {
        // voided before (563, 256): recorded here all the same, and SEFAZ's word shown once the
        // keys waiting have been asked again (SEFAZ has just answered)
        if (r.cStat != 102) {
            // The waiting keys are settled before the throw, which would skip them. The exception
            // is how the operator gets SEFAZ's message, and it also leaves the range in the fields
            // and the button enabled. EmParte picks the longer text for a range that was voided in
            // part.
            ResolverDepoisDaResposta(nfe);
            throw ECrvException(r.EmParte(pedido) ? MensagemInutilizacaoEmParte(QStringLiteral("A inutilização dos números %1 a %2 "
                                                                                              "da NFC-e").arg(inicial).arg(final),
                                                                               pedido, r)
                                                  : r.Motivo);
        }
    } else if (!r.Respondeu || StatusIndisponivel(r.cStat)) {
        // The outcome is unknown here, so neither success nor refusal is claimed. The operator
        // reads the message before the waiting keys are asked about.
        MostrarMensagem(MensagemInutilizacaoSemResposta(P("NFC-e"), inicial, final));
        ResolverDepoisDaResposta(nfe);
        return;
    } else {
        // A refusal is still an answer from SEFAZ, so the waiting keys are settled before its
        // reason is thrown.
        ResolverDepoisDaResposta(nfe);
        throw ECrvException(r.Motivo);
    }
    // Only status 102 gets this far; the other outcomes have returned or thrown.
    ResolverDepoisDaResposta(nfe);
    const QString id = nfe.WebServices().Inutilizacao().ID;
    // The file name drops the first two characters of the ID and takes up to 41 of those that
    // follow: "ID35..." becomes "35...-inu.xml". The ID is read from the component, so this must
    // come before another voiding replaces it.
    const QString resposta = nfe.Configuracoes().Arquivos().GetPathInu(SomenteNumeros(cnpj)) + QLatin1Char('/') +
                             id.mid(2, 41) + P("-inu.xml");
    QFile::remove(resposta);
    // disarmed: a second press does not send the same range again; typing a new one arms it
    edtInicial->clear();
    edtFinal->clear();
    // Disabled after the two clears, so the button ends up off whatever the change handlers did.
    BtnOk->setEnabled(false);
    MostrarMensagem(P("Inutilizado com sucesso!"));
}
