#pragma once

// "Usuários On-Line": the users whose online flag is set and whose program is still attached
// (a flag left by a crash is not listed).

#include "uBaseHeranca.h"

class QPushButton;
class QTableView;
class TCrvQuery;

class TFrmUsuariosOnLine : public TFrmBaseHeranca
{
    Q_OBJECT
public:
    explicit TFrmUsuariosOnLine(QWidget* parent = nullptr);
    ~TFrmUsuariosOnLine() override;

    TCrvQuery* QryUsuario;
    QTableView* GridUsuarios;
    QPushButton* btnSair;

protected:
    void FormShow() override;
    bool FormKeyDown(QKeyEvent* evento, QWidget* alvo) override;
};
