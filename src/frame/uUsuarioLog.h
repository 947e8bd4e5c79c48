#pragma once

// "Log dos Usuários": the user log of one user within a date range, and its purge (F12),
// which needs the screen's delete right and is itself written to the log.

#include "uBaseHeranca.h"

class QDateEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class TCrvQuery;

class TFrmUsuarioLog : public TFrmBaseHeranca
{
    Q_OBJECT
public:
    explicit TFrmUsuarioLog(QWidget* parent = nullptr);
    ~TFrmUsuarioLog() override;

    TCrvQuery* QryUsuario;
    TCrvQuery* QryUsuarioLog;
    QTableView* GridUsuarios;
    QTableView* GridLogs;
    QPlainTextEdit* MemoAcao;
    QPushButton* btnSair;
    QPushButton* btnImprimir;
    QDateEdit* EditDataInicio;
    QDateEdit* EditDataFim;
    QPushButton* btnAtualizar;

    void btnAtualizarClick();
    void btnSairClick();
    // F12: asks, deletes the listed entries of the selected user, reports.
    void LimparLogs();

protected:
    void FormCreate() override;
    void FormShow() override;
    bool FormKeyDown(QKeyEvent* evento, QWidget* alvo) override;

private:
    void MostrarAcao();
};
