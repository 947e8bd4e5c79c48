#pragma once

#include <QDialog>
#include <QPointer>

class QFrame;
class QLabel;
class QPushButton;

// The program's notice and question dialog: borderless, 650 x 270, white, keys seen by the
// form first. Enter presses the first button ("SIM ( ENTER )", or "OK (ENTER)" for the "OK"
// type); Esc answers False, and closes the "OK" type as its button does (answer True).
class TFrmAvisoSistema : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmAvisoSistema(QWidget* parent = nullptr);

    QFrame* PnlTopo;
    QLabel* Lb_Titulo_Janela;
    QLabel* VirtualImageIcone;
    QLabel* Lb_Titulo_Mensagem;
    QLabel* Lb_Mensagem;
    QFrame* PnlSim;
    QPushButton* BtnSim;
    QFrame* PnlNao;
    QPushButton* BtnNao;

    bool bRespostaMSG = false;
    QString sTituloJanela = QStringLiteral("ATENÇÃO");
    QString sTituloMensagem = QStringLiteral("TÍTULO");
    QString sMSG;
    QString sCaminhoIcone;
    QString sTipo;

    // Pictures in order: question, error, warning sign, delete, attention.
    enum { imgPergunta, imgErro, imgAviso, imgExcluir, imgAtencao };
    // The picture shown (the designed one, attention, until a known kind picks another).
    int IndiceIcone() const { return FIndiceIcone; }

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    // Esc and Enter; every key is taken.
    bool TratarTecla(QKeyEvent* e);
    void AplicarTextos();
    void Responder(bool resposta);
    int FIndiceIcone = imgAtencao;
};

// The dialog while ExibirAviso shows it (null otherwise).
extern QPointer<TFrmAvisoSistema> FrmAvisoSistema;
