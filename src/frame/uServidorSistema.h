#pragma once

// "Conectar Firebird": where the database lives (server, file, port, password). "Testar
// conexão..." tries the values typed; "Ok" writes exactly those values to the ini file
// (the stored password stays when the password edit is left empty) and ends the program so
// that the next start uses them.

#include <memory>

#include "uBaseHeranca.h"

class QLabel;
class QLineEdit;
class QPushButton;
class TCrvConexao;

class TFrmServidorSistema : public TFrmBaseHeranca
{
    Q_OBJECT
public:
    explicit TFrmServidorSistema(QWidget* parent = nullptr);
    ~TFrmServidorSistema() override;

    QLineEdit* EditServidor;
    QLineEdit* EditLocalDB;
    QPushButton* btnLocalDB;
    QLineEdit* editUsurario;
    QLineEdit* EditPorta;
    QLineEdit* EditSenha;
    QPushButton* btnTestar;
    QLabel* PainelMsg;
    QPushButton* btnOk;
    QPushButton* btnCancelar;
    QPushButton* btnFecharSistema;

    TCrvConexao* SQLConexaoTeste() const { return m_teste.get(); }

    void btnTestarClick();
    void btnOkClick();
    void btnFecharSistemaClick();

protected:
    void FormShow() override;
    bool FormKeyDown(QKeyEvent* evento, QWidget* alvo) override;

private:
    // The port typed, or 0 when it is not a number from 1 to 65535.
    int PortaDigitada() const;
    QString SenhaDigitada() const;

    std::unique_ptr<TCrvConexao> m_teste;
};
