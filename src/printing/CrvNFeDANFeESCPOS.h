#pragma once

// The NFC-e receipt on a receipt printer: the DANFCe written as tagged text into the buffer of a
// linked TCrvPosPrinter, which prints it in its model's commands. Every value taken from the
// document or a reply is laid out as text first and then made inert (TagsComoTexto), so a product
// named "PARAFUSO </abre_gaveta>" prints its name. A print builds all its lines apart and hands
// them to the printer only when complete: a failure while building leaves nothing behind.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "CrvNFeDANFEClass.h"

class TCrvPosPrinter;
class TNFe;

class TCrvNFeDANFeESCPOS : public TCrvNFeDANFCEClass
{
public:
    TCrvNFeDANFeESCPOS();
    QString ClassName() const override { return QStringLiteral("TCrvNFeDANFeESCPOS"); }

    TCrvPosPrinter* PosPrinter = nullptr; // not owned
    bool SuportaCondensado = true;

    void ImprimirDANFE(TNFe* ANFe = nullptr) override;
    void ImprimirDANFEResumido(TNFe* ANFe = nullptr) override;
    void ImprimirRelatorio(const QStringList& texto, int vias = 1, bool cortaPapel = true, bool logo = true);

    // Text width of the receipt: the printer's condensed columns, or its normal ones.
    int ColunasTexto() const;

    // Text layout helpers (public for the layouts that reuse them).
    static QString QuebrarLinhas(const QString& texto, int colunas);
    static QString Justificar(const QString& texto, int colunas);

protected:
    // The document's QR text when it has none of its own (the fiscal component builds it).
    virtual QString URLQRCodeComponente(const TNFe& nfe) const;
    virtual QString URLConsultaComponente(const TNFe& nfe) const;

    // Sections; each appends entries to `m_linhas` or returns a block.
    void VerificarPosPrinter();
    TNFe& Documento(TNFe* ANFe) const;
    void MontarDANFCe(TNFe* ANFe, bool resumido);
    void MontarCabecalho();
    void MontarTitulo();
    void MontarItens();
    void MontarTotais();
    void MontarPagamentos();
    void MontarConsultaChave();
    QString TextoQRCode() const;
    QString MontarConsumidor(bool metade) const;
    QString MontarIdentificacao(bool metade) const;
    QString MontarMensagemFiscal() const;
    QString MontarMensagemAmbiente(QChar preenchimento, bool metade) const;
    QString MontarQRCode(const QString& qr, bool legenda) const;
    void MontarLateral(const QString& qr);
    void MontarObservacoes();
    void MontarTributos();
    void MontarRodape();
    // Hands the entries built to the printer (buffer emptied first) and prints them.
    void Enviar(int copias, bool pulaLinha = false);

    bool UsaQRCodeLateral() const;
    QString C() const;
    void Add(const QString& entrada) { m_linhas << entrada; }

    TNFe* m_nfe = nullptr;
    QStringList m_linhas;
};

// A value from a document or a reply, ready for layout: its "<" stands in a placeholder of one
// character, so widths are those of the value; the placeholder becomes an inert "<" when the
// entry is handed to the printer.
QString DadoTexto(const QString& valor);
// The entry's bytes for the printer (placeholders made inert, Windows-1252).
QByteArray EntradaParaImpressora(const QString& entrada);
