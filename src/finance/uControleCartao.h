#pragma once

// "Controle de Cartão de Credito e Debito": the company's open and settled card receivables;
// "Baixar" settles the selected one into a bank account, "Estornar" reverses a settled one.

#include "uBaseHeranca.h"

class QPushButton;
class QStackedWidget;
class QTableView;
class TCrvQuery;

class TFrmControleCartao : public TFrmBaseHeranca
{
    Q_OBJECT
public:
    explicit TFrmControleCartao(QWidget* parent = nullptr);
    ~TFrmControleCartao() override;

    TCrvQuery* QryCartaoBaixar;
    TCrvQuery* QryCartaoBaixados;
    TCrvQuery* QryBandeira;
    QStackedWidget* PageControl;
    QWidget* TabCarteira;
    QWidget* TabHistorico;
    QTableView* GridCarteira;
    QTableView* GridHistorico;
    QPushButton* btnCartao;
    QPushButton* btnHistorico;
    QPushButton* btnSair;
    QPushButton* btnBaixar;
    QPushButton* btnEstornar;

    void AtualizarListas();
    void Baixar();
    void Estornar();

protected:
    void FormCreate() override;
    void AbrirDialogo(TCrvQuery* lista, bool baixar);
    bool FormKeyDown(QKeyEvent* evento, QWidget* alvo) override;
};
