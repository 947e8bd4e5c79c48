#pragma once

// "Backup e Restauração de dados": copies the database into "Caravo dd-mm-yyyy.fbk" in the
// chosen folder of this machine and restores a backup file, through the database server's
// services (a remote server sends the copy and takes the restore through its service). A local
// restore is written to a new file; over an existing database it is swapped in only once the
// database could be shut down, i.e. while no connection is open (the program's own connection is
// closed for the swap and opened again). On a remote server the database in use is first copied
// here and then replaced by the server, which refuses while anyone else is attached. A restore
// over the database in use ends with the schema update and a new login.

#include <functional>

#include "uBaseHeranca.h"

class QCheckBox;
class QFile;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TFirebirdServico;

class TFrmBackup : public TFrmBaseHeranca
{
    Q_OBJECT
public:
    explicit TFrmBackup(QWidget* parent = nullptr);

    QLineEdit* EditServidor;
    QLineEdit* EditBaseDados;
    QLineEdit* EditDiretBackup;
    QPushButton* btnDiretorio;
    QCheckBox* chkLogBackup;
    QPushButton* btnIniciarCopia;
    QLineEdit* EditArqBackup;
    QPushButton* btnArquivo;
    QCheckBox* chkLogRestaurar;
    QPushButton* btnRestaurarCopia;
    QPlainTextEdit* MemoLog;
    QPushButton* btnSair;

    // "<folder>Caravo dd-mm-yyyy.fbk" for today.
    QString NomeArquivoBackup() const;
    // The folder chosen in the folder dialog (empty when cancelled), with a separator appended.
    void DefinirPastaEscolhida(const QString& pasta);

    void btnIniciarCopiaClick();
    void btnRestaurarCopiaClick();

    // After the database in use was replaced and brought up to date: the new login (the main
    // window's when empty).
    static inline std::function<void()> NovoLogin;

protected:
    void FormShow() override;
    bool FormKeyDown(QKeyEvent* evento, QWidget* alvo) override;

private:
    void ConfigurarServico(TFirebirdServico& s);
    // Runs one service with the memo's lines and the final message of success or failure.
    void ExecutarServico(const std::function<void(TFirebirdServico&)>& operacao, const QString& linhaFinal,
                         const QString& sucesso, const QString& contexto, const QString& falha);
    QString Caminho(const QString& caminho, const TFirebirdServico& s) const;
    void Restaurar(TFirebirdServico& s, const QString& backup, const QString& alvo);
    void RestaurarNoServidor(TFirebirdServico& s, const QString& backup, const QString& alvo);
    void RestauracaoNoServidorEmUso(TFirebirdServico& s, const QString& alvo, QFile& copia);
    // The backup of a database on a remote server, received into a file of this machine.
    void CopiarDoServidor(TFirebirdServico& s, const QString& banco, const QString& arquivo);
    // `alvo` is the database the program's connection uses.
    bool BancoEmUso(const QString& alvo, const TFirebirdServico& s) const;
    void AtualizarBancoRestaurado();
    bool m_restaurado = false;
    void Log(const QString& linha);
};
