/*
 * Shows a small fixed-size window during start-up and reports progress in its title bar.
 * CriarSplash makes it, MostrarEtapa changes the text and FecharSplash removes it, all through the
 * shared pointer FrmSplash, which is null while there is no splash. Creating and changing the text
 * both process pending messages, so that the window is painted while start-up keeps the thread
 * busy.
 */
#include "uSplash.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include "App.Mensagens.h"
#include "uFrameBarraTop.h"

TFrmSplash* FrmSplash = nullptr;

TFrmSplash::TFrmSplash(QWidget* parent) : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("FrmSplash"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(650, 245);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);

    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    FrmFrameBarraTop1 = new TFrmFrameBarraTop(this);
    l->addWidget(FrmFrameBarraTop1);
    auto* corpo = new QHBoxLayout();
    corpo->setContentsMargins(24, 12, 24, 12);
    ImgLogo = new QLabel(QStringLiteral("Caravo"), this);
    ImgLogo->setStyleSheet(QStringLiteral("color: #1762A1; font-size: 40px; font-weight: bold;"));
    auto* textos = new QVBoxLayout();
    LblSistema = new QLabel(QStringLiteral("Sistema para Comércio"), this);
    LblSistema->setStyleSheet(QStringLiteral("font-size: 20px;"));
    LblNFe = new QLabel(QStringLiteral("NF-e | NFC-e "), this);
    LblNFe->setStyleSheet(QStringLiteral("font-size: 16px; color: #555555;"));
    textos->addStretch(1);
    textos->addWidget(LblSistema);
    textos->addWidget(LblNFe);
    textos->addStretch(1);
    corpo->addWidget(ImgLogo);
    corpo->addSpacing(24);
    corpo->addLayout(textos, 1);
    l->addLayout(corpo, 1);
    // On an available area of 1920 x 1040 at the origin the centres are (959, 519) and (324, 122),
    // so the window goes to (635, 397).
    if (QScreen* tela = QGuiApplication::primaryScreen())
        move(tela->availableGeometry().center() - rect().center());
}

TFrmSplash::~TFrmSplash()
{
    if (FrmSplash == this)
        FrmSplash = nullptr;
}

void CriarSplash()
{
    FrmSplash = new TFrmSplash();
    FrmSplash->show();
    FrmSplash->FrmFrameBarraTop1->LblBarraTitulo->setText(QStringLiteral("[iniciando...]"));
    ProcessarMensagensPendentes();
}

void MostrarEtapa(const QString& texto)
{
    if (!FrmSplash)
        return;
    FrmSplash->FrmFrameBarraTop1->LblBarraTitulo->setText(QStringLiteral("[") + texto.trimmed() + QStringLiteral("]"));
    ProcessarMensagensPendentes();
}

void FecharSplash()
{
    if (!FrmSplash)
        return;
    // The pointer is cleared first, so a MostrarEtapa reached during the close finds no splash.
    // With WA_DeleteOnClose, close() only posts a deferred deletion; the delete frees the window
    // at once and Qt drops the posted event.
    TFrmSplash* s = FrmSplash;
    FrmSplash = nullptr;
    s->close();
    delete s;
}
