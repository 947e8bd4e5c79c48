#pragma once

// Opening the safe: the operator confirms with the password and types the opening balance.

#include <QDialog>

class QKeyEvent;
class QLineEdit;
class QPushButton;

class TFrmAbreCofre : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmAbreCofre(QWidget* parent = nullptr);

    QLineEdit* edtIdOperador;
    QLineEdit* edtNomeOperador;
    QLineEdit* edtSenha;
    QLineEdit* edtValorAbertura;
    QPushButton* btnConcluir;
    QPushButton* btnSair;
    int Empresa = 1;
    // The safe opened here (0 until then).
    int CofreAberto = 0;

    // Reads the operator's stored password and name.
    void CarregarOperador(int idUsuario);
    void Concluir();

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    QString FSenha;
};
