#pragma once

// "Demonstrativos": a period's sales of one company (net sales, gross profit, daily average, number
// of sales, average ticket) and the charts of the last twelve months.

#include "Currency.h"
#include "uBaseHeranca.h"

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class TCrvQuery;

class TFrmDemonstrativos : public TFrmBaseHeranca
{
    Q_OBJECT
public:
    explicit TFrmDemonstrativos(QWidget* parent = nullptr);
    ~TFrmDemonstrativos() override;

    TCrvQuery* QryFilial;
    TCrvQuery* QryVendas;
    TCrvQuery* QryVendasUtimos12Meses;
    TCrvQuery* QryComprasVendas;
    QComboBox* cbEmpresa;
    QDateEdit* DataInicio;
    QDateEdit* DataFim;
    QPushButton* btnAnalise;
    QPushButton* btnAtualizar;
    QPushButton* btnSair;
    QLineEdit* edtVendasLiquidas;
    QLineEdit* edtLucroBruto;
    QLineEdit* edtMediaDiaria;
    QLineEdit* edtClientes;
    QLineEdit* edtTicket;
    QWidget* WebBrowser1;
    QString Pagina;

    void AbrirConsultas();
    void GerarGraficos();

protected:
    void FormCreate() override;
    void FormShow() override;
    bool FormKeyDown(QKeyEvent* evento, QWidget* alvo) override;
};
