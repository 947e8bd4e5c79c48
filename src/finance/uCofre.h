#pragma once

// "Cofre": opens the safe, confers closed cash registers into it, shows its cash with credit,
// debit and balance, starts transfers out of it and closes it carrying the balance.

#include <QList>
#include <memory>

#include "CatalogoAtos.h"
#include "uBaseHeranca.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTableView;
class TCrvQuery;

class TFrmCofre : public TFrmBaseHeranca
{
    Q_OBJECT
public:
    explicit TFrmCofre(QWidget* parent = nullptr);
    ~TFrmCofre() override;

    TCrvQuery* QryFilial;
    TCrvQuery* QryCofre;
    TCrvQuery* QryCaixaFechado;
    TCrvQuery* QryConfereCofre;
    TCrvQuery* QryValoresCofre;
    QComboBox* LbEmpresa;
    QPushButton* btnAbreCofre;
    QPushButton* btnFechaCofre;
    QPushButton* btnConsultar;
    QPushButton* btnConferir;
    QPushButton* btnSair;
    QStackedWidget* PageControl;
    QWidget* TabConfereCofre;
    QWidget* TabValoresCofre;
    QStackedWidget* PageConferencia;
    QWidget* TabCaixa;
    QWidget* TabConferencia;
    QTableView* GridCaixas;
    QTableView* GridConferencia;
    QTableView* GridValores;
    QPushButton* btnConferirCaixa;
    QPushButton* btnVoltar;
    QPushButton* btnConfirmar;
    QLineEdit* edtCredito;
    QLineEdit* edtDebito;
    QLineEdit* edtSaldo;
    QPushButton* btnTransferencia;
    int IDCaixaConferencia = 0;
    QList<int> CodigosConferencia;

    int EmpresaSelecionada() const;
    // The user's right on the safe in the company picked (read now; says so when refused).
    bool PermitidoNaEmpresa(TDireito direito) const;
    void DesfazerConferencia();
    int CodigoCofre() const;
    void VerificarCofreAberto();
    void AtualizarConsultas();
    void AtualizarTotais();
    // The safe's cash and balance read again, quietly (other terminals draw from it and put in).
    void ReleituraSaldo();
    void AbrirCofre();
    void FecharCofre();
    void ConferirCaixa();
    void Confirmar();
    void Voltar();
    // The register was conferred elsewhere after this list was read: say so and refresh.
    void CaixaConferidoEmOutroTerminal(int caixa);
    void CofreFechadoEmOutroTerminal(int caixa);
    void EncerrarConferencia();
    void AtualizarBotoesCofre();
    void Transferir();

protected:
    void FormCreate() override;
    void FormShow() override;
    bool FormKeyDown(QKeyEvent* evento, QWidget* alvo) override;
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    bool m_relendo = false;
};
