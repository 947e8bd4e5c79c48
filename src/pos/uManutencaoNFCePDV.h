#pragma once

// "NFCe Emitidas": the sale screen's list of the sales the operator concluded in the register
// open on this terminal, newest first, with reprint, DANFCe, status at SEFAZ, cancellation and
// the resend of an offline NFC-e. Opened by the sale screen (as its child) by class name.

#include <QDialog>
#include <functional>

class QKeyEvent;
class QLabel;
class QPushButton;
class QTableView;
class TCrvNFe;
class TCrvQuery;
class TFrmPDV;

class TFrmManutencaoNFCePDV : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmManutencaoNFCePDV(QWidget* parent = nullptr);

    QString FTipoNF;
    int FIDOperador = 0;
    int FIDTerminal = 0;
    bool FTipoVendaFiscal = false;
    QString FNaturezaFiscal;
    TCrvQuery* QryNFe;
    QTableView* JvDBGrid1;
    QPushButton* btnReenviar;
    QPushButton* BtnCancelarNFe;
    QPushButton* BtnSituacaoSEFAZ;
    QPushButton* btnReimprimir;
    QPushButton* BtnDANFE;
    QPushButton* BtnSair;
    QPushButton* btnPendentes;
    QLabel* lblOffline; // the offline NFC-e still waiting to be sent, and since when

    void Reenviar();
    void Pendentes();
    void Cancelar();
    void Situacao();
    void Reimprimir();
    void DANFE();

    // The sale screen's own fiscal component, configured for NFC-e.
    static std::function<TCrvNFe&(TFrmPDV&)> ComponentePDV;

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    TFrmPDV* Pdv() const;
    bool VerificarArquivoXML(const QString& arquivo);
    void Abrir();
};
