#pragma once

// The login window and the action-authorisation dialog.

#include <QDialog>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class TCrvQuery;
class TKeyPreview;

// The master account: it logs in under its own code (kCodigoUsuarioMaster) without reading
// the users' rows. Its name and password are
// settings: the environment (CARAVO_MASTER_USUARIO, CARAVO_MASTER_SENHA), else the ini
// (PARAMETROS/MasterUsuario, PARAMETROS/MasterSenha), else the program's historical values.
// Never shown or logged.
QString UsuarioMaster();
QString SenhaMaster();

// The password typed for user `codigo` (an operator opening the safe or the register):
// the master's code takes the master password, any other user the hash `guardada` of its row.
bool SenhaDoUsuarioConfere(int codigo, const QString& digitada, const QString& guardada);

// The login window: covers the screen, picks the company, checks name and password.
// Result: LoginEfetuado, Usuario (ID, name, password typed) and Sistema->Empresa.
class TFrmAcesso : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmAcesso(QWidget* parent = nullptr);
    ~TFrmAcesso() override;

    // Confirm ("Confirma (Enter)"); stays open on every refusal.
    void Confirmar();
    // "Cancelar", Esc and the close button: the program ends.
    void Cancelar();

    QFrame* Pnl_Principal;
    QLabel* LblMensagem;
    QComboBox* cbxEmpresa;
    QLineEdit* EditUsuario;
    QLineEdit* EditSenha;
    QPushButton* btnConfirma;
    QPushButton* btnCancelar;
    QPushButton* btnFechar;
    TCrvQuery* QryFilial;

protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void reject() override;

private:
    void FormShow();
    void CentralizarPainel();
    void Aceitar(int codigo);
    bool TratarTecla(QKeyEvent* e);

    TKeyPreview* m_teclas = nullptr;
    bool m_mostrado = false;
    bool m_saindo = false;
};

// The login window while it exists (the program's exit tests it).
extern TFrmAcesso* FrmAcesso;

// "Assinatura eletrônica": the logged user retypes the login password before an action.
class TFrmAutenticarAcao : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmAutenticarAcao(QWidget* parent = nullptr);
    ~TFrmAutenticarAcao() override;

    void Confirmar();

    QLineEdit* EditResponsavel;
    QLineEdit* EditSenha;
    QPushButton* btnConfirmar;
    QPushButton* btnCancelar;

protected:
    void showEvent(QShowEvent* e) override;

private:
    TKeyPreview* m_teclas = nullptr;
};
