#pragma once

// "Relatório de Contas a Receber": the filter window of the receivables statement and list.

#include <QDate>
#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QKeyEvent;
class QLineEdit;
class QPushButton;
class TCrvQuery;
class TIDBEditDialog;

// What the filter window hands to the reports.
struct TFiltroReceber
{
    QDate Inicio, Fim;
    int Ordem = 0;      // 0 due date, 1 issue date, 2 payment date
    QString Restricao;  // "", "SIM", "NAO"
    int Cliente = 0, Vendedor = 0, ContaCaixa = 0, Carteira = 0, ContaCorrente = 0, FormaPagto = 0; // 0: all
};

// Opens `consulta` over VIEW_FIN_CTARECEBER with the filters (`somenteAbertos`: open titles only).
// Every value is a bound parameter.
void AbrirConsultaReceber(TCrvQuery& consulta, const TFiltroReceber& filtro, bool somenteAbertos, int empresa);

class TFrmRelCtaReceber : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmRelCtaReceber(QWidget* parent = nullptr);

    QLineEdit* edtDe;
    QLineEdit* edtAte;
    QButtonGroup* rgOrdem;
    QButtonGroup* rgRestricao;
    QButtonGroup* rgTipo; // 0 "Extrato de Contas a Receber", 1 "Contas a Receber"
    QCheckBox* chkClientes;
    TIDBEditDialog* edtCliente;
    QCheckBox* chkVendedores;
    TIDBEditDialog* edtVendedor;
    QCheckBox* chkFormas;
    TIDBEditDialog* edtFormaPagto;
    QCheckBox* chkCarteiras;
    TIDBEditDialog* edtCarteira;
    QCheckBox* chkContasCaixa;
    TIDBEditDialog* edtContaCaixa;
    QCheckBox* chkContasCorrentes;
    TIDBEditDialog* edtContaCorrente;
    QPushButton* btnImprimir;
    QPushButton* btnSair;

    TFiltroReceber Filtro() const;
    void Imprimir();

protected:
    void keyPressEvent(QKeyEvent* e) override;
};
