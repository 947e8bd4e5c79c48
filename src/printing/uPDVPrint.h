#pragma once

// Preview window of the plain-text slips and summaries (sale receipt of a non-fiscal terminal,
// cash vouchers): shows the lines and prints them on the terminal's receipt printer or on a
// system printer, or saves them as a text file. `ImprimirRelatorioPDV` is the one way in.

#include <QDialog>
#include <QStringList>
#include <functional>

#include "posprinter/CrvPosPrinter.h"

class QAction;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPrinter;
class QPushButton;
class TFrmFrameBarraTop;

// The dialogs of the window, replaced by tests: choosing the system printer (false: cancelled)
// and the name of the text file to save (empty: cancelled).
struct TGanchosPDVPrint
{
    std::function<bool(QPrinter& impressora, QWidget* pai)> EscolherImpressora;
    std::function<QString(QWidget* pai)> NomeArquivoSalvar;
};
TGanchosPDVPrint& GanchosPDVPrint();

class TFrmPDVPrint : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmPDVPrint(QWidget* parent = nullptr);
    ~TFrmPDVPrint() override;

    TFrmFrameBarraTop* FrmFrameBarraTop1;
    QPlainTextEdit* RichEditPreview;
    QLabel* lblImpressora;
    QComboBox* cbImpressora;
    QPushButton* btnImprimir;
    QPushButton* btnSalvar;
    QPushButton* btnSair;
    QAction* actImprimir;
    QAction* actSalvar;
    QAction* actPDF;
    QAction* actSair;
    TCrvPosPrinter CrvPosPrinter1;

    QString TituloDocumento = QStringLiteral("Titulo do Documento");
    int Copias = 1;
    bool ImpressaoDireta = false;
    Qt::Alignment Alinhamento = Qt::AlignLeft;
    TCrvPosPrinterModelo FModelo = ppEscPosEpson;
    QString FPorta = QStringLiteral("RAW:EPSON TM-T20 Receipt");

    void Adicionar(const QString& texto);
    void Imprimir();
    void ImprimirPos(const QString& porta, TCrvPosPrinterModelo modelo);
    void ImprimirWindows(const QString& titulo);

    // Shows the window for the lines with the current terminal's printer model and port.
    static void ImprimirRelatorioPDV(const QStringList& lista);

protected:
    void showEvent(QShowEvent* e) override;

private:
    void actImprimirExecute();
    void actSalvarExecute();
    void AplicarAlinhamento();
};

// The unit's form while ImprimirRelatorioPDV shows it (null otherwise).
extern TFrmPDVPrint* FrmPDVPrint;

inline void ImprimirRelatorioPDV(const QStringList& lista) { TFrmPDVPrint::ImprimirRelatorioPDV(lista); }
