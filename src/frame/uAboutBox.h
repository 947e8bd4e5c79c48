#pragma once

// "Sobre o Sistema": the program's version and the company it works for.

#include "uBaseHeranca.h"

class QLabel;
class QPushButton;

class TFrmAboutBox : public TFrmBaseHeranca
{
    Q_OBJECT
public:
    explicit TFrmAboutBox(QWidget* parent = nullptr);

    QLabel* lblVersaoSistema;
    QLabel* lbRazaoSocial;
    QLabel* lbCNPJ;
    QLabel* lbTelefone;
    QPushButton* btnOk;

protected:
    void FormShow() override;
    bool FormKeyDown(QKeyEvent* evento, QWidget* alvo) override;
};
