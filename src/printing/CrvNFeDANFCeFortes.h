#pragma once

// The NFC-e DANFCe on the report layer: on roll paper (TCrvNFeDANFCeFortes: sale and cancelled
// reports, width LarguraBobina pixels, unlimited height with FormularioContinuo) and on A4
// (TCrvNFeDANFCeFortesA4). Both print to the printer or the preview, or write PDFs named
// "<key>-nfe.pdf" (or NomeDocumento) in PathPDF, or into a stream.

#include "CrvDFeReportFortes.h"
#include "CrvNFeDANFEClass.h"

// What the NFC-e DANFCe reports share: the document choice and the texts both forms print.
class TCrvNFeDANFCeRelatorio : public TCrvNFeDANFCEClass
{
public:
    // The QR text: the document's own qrCode; without one, URLQRCode builds it.
    QString TextoQRCode(const TNFe& n) const;
    // The lookup address: the document's urlChave, else URLConsultaNFCe.
    QString EnderecoConsulta(const TNFe& n) const;
    // Built by the fiscal component; without one there is no QR text or address to build.
    virtual QString URLQRCode(const TNFe& n) const;
    virtual QString URLConsultaNFCe(const TNFe& n) const;

    // The document passed, else the first of the linked component, else
    // "Componente CrvNFe não atribuído".
    TNFe& DefinirNFe(TNFe* ANFe) const;
    // The file a PDF export of `n` writes, which ArquivoPDF then names: "<PathPDF><key>-nfe.pdf",
    // or NomeDocumento in its place.
    virtual QString NomeArquivoPDF(const TNFe& n);

    static QString Consumidor(const TNFe& n, const QString& prefixo);
    static QString EnderecoConsumidor(const TNFe& n);
    QString Observacoes(const TNFe& n) const;
    QString TextoTributos(const TNFe& n) const;
    QString Moeda(Currency v) const;
    QString NumeroNF(const TNFe& n) const;

protected:
    using Executor = std::function<void(TNFe&, QIODevice*, const QString& arquivo)>;
    void ExportarPDF(TNFe* ANFe, const Executor& executar);
};

class TCrvNFeDANFCeFortes : public TCrvNFeDANFCeRelatorio
{
public:
    TCrvNFeDANFCeFortes();
    QString ClassName() const override { return QStringLiteral("TCrvNFeDANFCeFortes"); }

    int TamanhoLogoHeight = 50;
    int TamanhoLogoWidth = 77;
    TRLFont FonteLinhaItem;

    void ImprimirDANFE(TNFe* NFE = nullptr) override;
    void ImprimirDANFEResumido(TNFe* NFE = nullptr) override;
    void ImprimirDANFEPDF(TNFe* NFE = nullptr) override;
    void ImprimirDANFEPDF(QIODevice* AStream, TNFe* ANFe = nullptr) override;
    void ImprimirDANFEResumidoPDF(TNFe* NFE = nullptr) override;
    void ImprimirDANFEResumidoPDF(QIODevice* AStream, TNFe* ANFe = nullptr) override;
    void ImprimirEVENTO(TNFe* NFE = nullptr) override;
    void ImprimirEVENTOPDF(TNFe* NFE = nullptr) override;
    void ImprimirEVENTOPDF(QIODevice* AStream, TNFe* NFE = nullptr) override;
    void ImprimirDANFECancelado(TNFe* NFE = nullptr);

    // Paper width in whole millimetres for LarguraBobina pixels at `dpi`.
    static int LarguraPapelMm(int larguraBobina, int dpi = 96);

private:
    void ExecutarRelatorio(TNFe& n, bool cancelado, bool resumido, bool pdf, QIODevice* stream, const QString& arquivo);
};

class TCrvNFeDANFCeFortesA4 : public TCrvNFeDANFCeRelatorio
{
public:
    TCrvNFeDANFCeFortesA4();
    QString ClassName() const override { return QStringLiteral("TCrvNFeDANFCeFortesA4"); }

    void ImprimirDANFE(TNFe* NFE = nullptr) override;
    void ImprimirDANFEResumido(TNFe* NFE = nullptr) override;
    void ImprimirDANFEPDF(TNFe* NFE = nullptr) override;
    void ImprimirDANFEPDF(QIODevice* AStream, TNFe* ANFe = nullptr) override;
    void ImprimirDANFEResumidoPDF(TNFe* NFE = nullptr) override;
    void ImprimirDANFEResumidoPDF(QIODevice* AStream, TNFe* ANFe = nullptr) override;
    // "<PathPDF><key>[-cancelado]-nfe.pdf", or NomeDocumento with its extension made ".pdf".
    QString NomeArquivoPDF(const TNFe& n) override;

private:
    void ExecutarRelatorioA4(TNFe& n, bool resumido, bool pdf, QIODevice* stream, const QString& arquivo);
};
