/*
 * Shows one message with one or two buttons and keeps the user's yes or no. The constructor builds
 * the widgets with starting texts; showEvent then copies the public text, picture and type fields
 * into them, so the caller fills those in before the dialog is shown. Clicks and keys both end in
 * Responder, which stores the answer in bRespostaMSG and closes the dialog. Keys come in through
 * the key preview or keyPressEvent, and TratarTecla handles both.
 */
#include "uAvisoSistema.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "App.Mensagens.h"
#include "CrvCores.h"
#include "KeyPreview.h"

QPointer<TFrmAvisoSistema> FrmAvisoSistema;

namespace {

// The table follows the order of the img... enum in the header, and the index is not checked: a
// new picture needs an entry in both, at the same place. For example, imgExcluir is 3 and picks
// the trash can.
QPixmap imagem(int indice)
{
    static const QStyle::StandardPixmap pixmaps[] = {
        QStyle::SP_MessageBoxQuestion, QStyle::SP_MessageBoxCritical, QStyle::SP_MessageBoxWarning,
        QStyle::SP_TrashIcon, QStyle::SP_MessageBoxInformation};
    return QApplication::style()->standardIcon(pixmaps[indice]).pixmap(64, 64);
}

} // namespace

TFrmAvisoSistema::TFrmAvisoSistema(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("FrmAvisoSistema"));
    setMinimumSize(650, 270); // taller when the text needs it: the buttons always show
    setAutoFillBackground(true);
    setStyleSheet(QStringLiteral("TFrmAvisoSistema { background: white; }"));

    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 12);

    PnlTopo = new QFrame(this);
    PnlTopo->setObjectName(QStringLiteral("PnlTopo"));
    PnlTopo->setStyleSheet(QStringLiteral("#PnlTopo { background-color: %1; }").arg(CorDeTColor(clAzulBotao).name()));
    auto* topo = new QHBoxLayout(PnlTopo);
    Lb_Titulo_Janela = new QLabel(sTituloJanela, PnlTopo);
    Lb_Titulo_Janela->setObjectName(QStringLiteral("Lb_Titulo_Janela"));
    Lb_Titulo_Janela->setStyleSheet(QStringLiteral("color: white; font-weight: bold; font-size: 12pt;"));
    topo->addWidget(Lb_Titulo_Janela);
    raiz->addWidget(PnlTopo);

    auto* corpo = new QHBoxLayout;
    corpo->setContentsMargins(20, 10, 20, 10);
    VirtualImageIcone = new QLabel(this);
    VirtualImageIcone->setObjectName(QStringLiteral("VirtualImageIcone"));
    VirtualImageIcone->setFixedSize(72, 72);
    VirtualImageIcone->setAlignment(Qt::AlignCenter);
    VirtualImageIcone->setPixmap(imagem(FIndiceIcone));
    corpo->addWidget(VirtualImageIcone, 0, Qt::AlignTop);
    auto* textos = new QVBoxLayout;
    Lb_Titulo_Mensagem = new QLabel(sTituloMensagem, this);
    Lb_Titulo_Mensagem->setObjectName(QStringLiteral("Lb_Titulo_Mensagem"));
    Lb_Titulo_Mensagem->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 13pt;"));
    Lb_Titulo_Mensagem->setWordWrap(true);
    Lb_Mensagem = new QLabel(this);
    Lb_Mensagem->setObjectName(QStringLiteral("Lb_Mensagem"));
    Lb_Mensagem->setWordWrap(true);
    Lb_Mensagem->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    textos->addWidget(Lb_Titulo_Mensagem);
    textos->addWidget(Lb_Mensagem, 1);
    corpo->addLayout(textos, 1);
    raiz->addLayout(corpo, 1);

    auto* botoes = new QHBoxLayout;
    botoes->setContentsMargins(20, 0, 20, 0);
    botoes->addStretch();
    // Fills the members passed by reference. The name makes both object names and the style
    // selector: "Sim" gives PnlSim, BtnSim and "#PnlSim", so they must change together. The button
    // is flat and the panel behind it carries the colour.
    auto painelBotao = [this, botoes](QFrame*& painel, QPushButton*& botao, const QString& nome,
                                      const QString& texto, const QString& cor) {
        painel = new QFrame(this);
        painel->setObjectName(QStringLiteral("Pnl") + nome);
        painel->setStyleSheet(QStringLiteral("#Pnl%1 { background-color: %2; }").arg(nome, cor));
        auto* l = new QHBoxLayout(painel);
        l->setContentsMargins(0, 0, 0, 0);
        botao = new QPushButton(texto, painel);
        botao->setObjectName(QStringLiteral("Btn") + nome);
        botao->setFlat(true);
        botao->setMinimumSize(170, 40);
        botao->setFocusPolicy(Qt::NoFocus);
        botao->setStyleSheet(QStringLiteral("color: white; font-weight: bold;"));
        l->addWidget(botao);
        botoes->addWidget(painel);
    };
    painelBotao(PnlSim, BtnSim, QStringLiteral("Sim"), QStringLiteral("SIM ( ENTER )"),
                CorDeTColor(clAzulBotao).name());
    painelBotao(PnlNao, BtnNao, QStringLiteral("Nao"), QStringLiteral("NÃO ( ESC )"), QStringLiteral("#808080"));
    raiz->addLayout(botoes);

    connect(BtnSim, &QPushButton::clicked, this, [this] { Responder(true); });
    connect(BtnNao, &QPushButton::clicked, this, [this] { Responder(false); });
    // The buttons refuse the focus, so the dialog itself must be able to hold it; showEvent gives
    // it.
    setFocusPolicy(Qt::StrongFocus);
    // The form sees the keys before any of its controls.
    new TKeyPreview(this, [this](QKeyEvent* e, QWidget*) { return TratarTecla(e); });
}

// An empty sCaminhoIcone means the warning sign, while a text not listed here leaves FIndiceIcone
// as it was, at first imgAtencao.
void TFrmAvisoSistema::AplicarTextos()
{
    Lb_Titulo_Janela->setText(sTituloJanela);
    Lb_Titulo_Mensagem->setText(sTituloMensagem);
    Lb_Mensagem->setText(TextoParaTela(sMSG));
    if (sCaminhoIcone == QLatin1String("PERGUNTA"))
        FIndiceIcone = imgPergunta;
    else if (sCaminhoIcone == QLatin1String("ERRO"))
        FIndiceIcone = imgErro;
    else if (sCaminhoIcone.isEmpty())
        FIndiceIcone = imgAviso;
    else if (sCaminhoIcone == QLatin1String("EXCLUIR"))
        FIndiceIcone = imgExcluir;
    VirtualImageIcone->setPixmap(imagem(FIndiceIcone));
    // The remaining button is still BtnSim, so a click or Enter answers True here too.
    if (sTipo == QLatin1String("OK")) {
        PnlNao->hide();
        BtnSim->setText(QStringLiteral("OK (ENTER)"));
    }
    // Comes after the texts and the hidden panel, because both change the size needed; the minimum
    // size still holds for short messages.
    adjustSize();
}

// The answer is stored before the dialog closes, so it is already there when the caller gets
// control back.
void TFrmAvisoSistema::Responder(bool resposta)
{
    bRespostaMSG = resposta;
    if (resposta)
        accept();
    else
        reject();
}

// The texts go in before QDialog::showEvent, which places the dialog by its size.
void TFrmAvisoSistema::showEvent(QShowEvent* e)
{
    AplicarTextos();
    QDialog::showEvent(e);
    setFocus();
}

// Replaces QDialog's own key handling, whose Esc would reject without passing through Responder
// and so without the "OK" type's True.
void TFrmAvisoSistema::keyPressEvent(QKeyEvent* e)
{
    TratarTecla(e);
}

bool TFrmAvisoSistema::TratarTecla(QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_Escape:
        // a notice with one button closes with Esc too: its only answer is that button's
        Responder(sTipo == QLatin1String("OK"));
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Goes through the button's clicked signal, so Enter and the mouse share one path to
        // Responder(true).
        BtnSim->click();
        break;
    default:
        break;
    }
    e->accept();
    return true;
}
