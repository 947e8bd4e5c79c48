#pragma once

// "NFCe": the back office's list of the documents issued at the counter (NFC-e and non-fiscal
// sales) by state tab, period, client and a search on the sort column, with the actions on the
// selected sale: cancel (F2), void numbers (F3), recover the status at SEFAZ (F4), resend an
// offline NFC-e (F5), reprint (F6), e-mail the XML (F7). Fiscal work goes through the
// back-office component (ComponenteNFCeRetaguarda). Also the status window both NFC-e lists open.

#include <QDialog>
#include <QPointer>

#include "uBaseHeranca.h"

class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabBar;
class QTableView;
class TCrvNFe;
class TCrvQuery;
struct TVendaNFCe;

class TFrmConsultaNFCe : public TFrmBaseHeranca
{
    Q_OBJECT
public:
    explicit TFrmConsultaNFCe(QWidget* parent = nullptr);
    ~TFrmConsultaNFCe() override;

    int Idx = 0;
    QString vOrdem = QStringLiteral(" ASC");
    int inNotaFiscal = 0;
    bool FTipoVendaFiscal = false;
    QString FNaturezaFiscal;

    TCrvQuery* QryVenda;
    TCrvQuery* QryItem;
    TCrvQuery* QryCliente;
    QTableView* JvDBGrid2;
    QTableView* JvDBGrid1;
    QTabBar* TabSet1;
    QComboBox* cbCliente;
    QLineEdit* maskInicio;
    QLineEdit* maskFim;
    QLineEdit* edtLoc;
    QLabel* lblLocalizar;
    QLabel* lblChave;
    QLabel* lblTotal;
    QLabel* lblOffline; // the offline NFC-e still waiting to be sent, and since when
    QPushButton* btnFiltrar;
    QPushButton* BtnCancelar;
    QPushButton* BtnInutilizar;
    QPushButton* BtnRecuperar;
    QPushButton* BtnTransmitir;
    QPushButton* BtnImprimir;
    QPushButton* BtnEmail;
    QPushButton* BtnSair;
    QPushButton* btnPendentes;

    void Pesquisar();
    // A click on the title of sales column `coluna`.
    void TituloClicado(int coluna);
    void Cancelar();
    void Inutilizar();
    void Recuperar();
    void Transmitir();
    void Imprimir();
    void Email();
    void Pendentes();

protected:
    void FormShow() override;
    bool FormKeyDown(QKeyEvent* evento, QWidget* alvo) override;

private:
    // The selected row as stored (Codigo 0 when the list is empty).
    TVendaNFCe Linha() const;
    void AplicarTitulos();
    bool VerificarArquivoXML(const TVendaNFCe& v);
    void Acao(const std::function<void()>& f);
};

// "Informações Gerais": the status at SEFAZ of a document (FTipo 'STATUSNF'), queried through
// the component the caller gives.
class TFrmInformacaoNFCe : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmInformacaoNFCe(QWidget* parent = nullptr);

    QString FTipo, FOrigem;
    TCrvNFe* CrvNFe1 = nullptr;
    QString Arquivo; // the calling list's row's XML file
    QPlainTextEdit* MemoDados;
    QPushButton* BitBtn1;

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
};

// The status window over `nfe` for the XML file `arquivo`, modal, freed afterwards.
void MostrarSituacaoNFCe(QWidget* dono, TCrvNFe& nfe, const QString& arquivo, const QString& origem);

// Registers the NFC-e screens by name.
void RegistrarTelasNFCe();
