#pragma once

// "Cadastro de Usuário": the users (CAD_USUARIO) and their rights per screen for the current
// company (PERMISSAO_USUARIO). Passwords are stored only as salted hashes: the stored value
// is never shown; on an edit, empty password edits keep it, and a new password is hashed just
// before the row is posted.

#include "uBaseCrud.h"

class QGroupBox;
class QLabel;
class QRadioButton;
class QIdentityProxyModel;

class TFrmUsuarios : public TFrmBaseCrud
{
    Q_OBJECT
public:
    explicit TFrmUsuarios(QWidget* parent = nullptr);
    ~TFrmUsuarios() override;

    QLineEdit* EditNome;
    QLineEdit* EditUsuario;
    QLineEdit* EditSenha;
    QLineEdit* EditConfirma;
    QPushButton* btnExibir;
    QGroupBox* RadioAtivo;
    QRadioButton* rbAtivoSim;
    QRadioButton* rbAtivoNao;
    QPushButton* btnCadastrarPermissoes;
    QPushButton* btnLiberarTudo;
    QPushButton* btnBloquearTudo;
    QGroupBox* GroupPermissoes;
    QTableView* GridPermissoes;
    TCrvQuery* QryPermissoes;
    // A user without rows in the current company has no right there: the label says so.
    QLabel* lblSemPermissoes;
    // A user who has rows here but none for some screens (added later): the label names them.
    QLabel* lblTelasSemPermissao;
    bool SemPermissoesNaEmpresa() const;

    void btnSalvarUsuarioClick();
    void btnExibirClick();
    void btnCadastrarPermissoesClick();
    void btnLiberarTudoClick();
    void btnBloquearTudoClick();
    // False (after its message) when the user cannot be saved as typed.
    bool ValidarUsuario();

protected:
    // A user logged in, holding an open register or an open sale is not deleted: the message
    // says why and offers to make him inactive instead.
    bool ExclusaoPermitida() override;
    // The same reasons read again with the user's row locked, in the deletion's transaction.
    void ExcluirRegistro() override;

private:
    void ReabrirPermissoes(int idUsuario);
    // Why the user cannot be deleted now ("está conectado ao sistema", ...); empty when nothing holds him.
    QStringList MotivosEmUso(int usuario, TCrvConexao& conexao) const;
    // The reasons as one phrase: "a, b e c".
    static QString Motivos(const QStringList& motivos);
    // The edited user's code; 0 while a new user is not saved yet.
    int CodigoUsuario() const;
    bool UsuarioGravado();
    void DefinirTodas(const QString& simNao);
    void MostrarAtivo();
    // After a save: what applies to a user without rows in this company.
    void AvisarSemPermissoes(int usuario);

    QIdentityProxyModel* m_modeloPermissoes = nullptr;
    QString m_senhaNova; // the validated new password, until the row is posted
};
