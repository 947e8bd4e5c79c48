#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

// Confirmation dialog (the exit question): borderless, 500 x 230, white, centred; a question,
// a detail text, "Confirmar" (Enter) and "Cancelar" (Esc). `bResposta` is True after
// "Confirmar".
class TFrmMsgConfirmacao : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmMsgConfirmacao(QWidget* parent = nullptr);

    QFrame* pnlTopo;
    QLabel* lblLogo;
    QLabel* lblTopo;
    QLabel* imgPergunta;
    QLabel* lbl_Pergunta;
    QLabel* lbl_Texto;
    QPushButton* btnConfirmar;
    QPushButton* btnCancelar;

    bool bResposta = false;

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    // Esc and Enter; every key is taken.
    bool TratarTecla(QKeyEvent* e);
    void showEvent(QShowEvent* e) override;
    void Responder(bool resposta);
};
