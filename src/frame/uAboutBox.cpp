/*
 * Lays out a small fixed-size dialog in the constructor and fills in the version and company when
 * the form is shown, so those texts reflect the parameters at that moment. The Ok button and the
 * Escape key both close it.
 */
#include "uAboutBox.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include "App.Funcoes.h"
#include "Classe.Parametros.h"
#include "uAdministracao.h"

namespace {
// The maker's support line.
const char* const kSuporte = "(11) 99999-0000";
}

TFrmAboutBox::TFrmAboutBox(QWidget* parent) : TFrmBaseHeranca(parent)
{
    const QString titulo = QCoreApplication::applicationName().isEmpty() ? QStringLiteral("Caravo")
                                                                         : QCoreApplication::applicationName();
    // PrepararJanela writes this text to both the window title and the title bar label, and makes
    // the window application modal because flags are given. The next line then replaces the window
    // title alone; in the reverse order its text would be lost.
    PrepararJanela(this, QStringLiteral("Sobre o Sistema"), Qt::Dialog | Qt::FramelessWindowHint);
    setWindowTitle(QStringLiteral("Sistema ") + titulo);
    setFixedSize(600, 320);
    auto* corpo = new QWidget(this);
    auto* g = new QGridLayout(corpo);
    // Each label carries its member's name as object name, so findChild or a style sheet can reach
    // it.
    auto rotulo = [corpo](const char* nome) {
        auto* l = new QLabel(corpo);
        l->setObjectName(QLatin1String(nome));
        return l;
    };
    lblVersaoSistema = rotulo("lblVersaoSistema");
    lbRazaoSocial = rotulo("lbRazaoSocial");
    lbCNPJ = rotulo("lbCNPJ");
    lbTelefone = rotulo("lbTelefone");
    lbTelefone->setText(QString::fromLatin1(kSuporte));
    g->addWidget(new QLabel(QStringLiteral("Versão:"), corpo), 0, 0);
    g->addWidget(lblVersaoSistema, 0, 1);
    g->addWidget(lbRazaoSocial, 1, 0, 1, 2);
    g->addWidget(lbCNPJ, 2, 0, 1, 2);
    g->addWidget(new QLabel(QStringLiteral("Whatsapp:"), corpo), 3, 0);
    g->addWidget(lbTelefone, 3, 1);
    // The empty row 4 takes the spare height, which holds the data at the top and the button at
    // the bottom.
    g->setRowStretch(4, 1);
    btnOk = new QPushButton(QStringLiteral("Ok"), corpo);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    g->addWidget(btnOk, 5, 1, Qt::AlignRight);
    LayoutPrincipal->addWidget(corpo, 1);
    connect(btnOk, &QPushButton::clicked, this, &QWidget::close);
}

void TFrmAboutBox::FormShow()
{
    TFrmBaseHeranca::FormShow();
    // The version is read from the running executable's own file.
    lblVersaoSistema->setText(VersaoArquivo(QCoreApplication::applicationFilePath()) + QStringLiteral(" (v. 2025)"));
    lbRazaoSocial->setText(Parametros->Empresa.Nome);
    lbCNPJ->setText(QStringLiteral("CNPJ: ") + Parametros->Empresa.CNPJ);
}

// True tells the caller that the key was handled; for keys other than Escape, false leaves them to
// it.
bool TFrmAboutBox::FormKeyDown(QKeyEvent* evento, QWidget*)
{
    if (evento->key() == Qt::Key_Escape) {
        close();
        return true;
    }
    return false;
}
