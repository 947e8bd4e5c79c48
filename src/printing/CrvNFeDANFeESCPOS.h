#pragma once

// The NFC-e receipt on a receipt printer: the DANFCe written as tagged text into the buffer of a
// linked TCrvPosPrinter, which prints it in its model's commands. Every value taken from the
// document or a reply enters the layout through DadoTexto: its control characters are blanks and
// its "<" and "|" are inert, so a product named "PARAFUSO </abre_gaveta>" or holding ESC p prints
// as text and a "|" never moves a justified column. A print builds all its lines apart and hands
// them to the printer only when complete: a failure while building leaves nothing behind.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "CrvNFeDANFEClass.h"
#include "CrvUtil.h"
#include "pcnConversao.h"

class TCrvPosPrinter;
class TNFe;
class TEventoNFe;

// What the event receipt reads of one event of the fiscal component's list and of its reply.
struct TEventoImpressao
{
    int cOrgao = 0;                 // 0: the first two digits of the key
    TDateTime dhEvento = 0;
    int nSeqEvento = 0;
    QString versaoEvento;
    QString TipoEvento;             // the event code ("110111")
    QString DescEvento;             // "Cancelamento", "Carta de Correcao", ...
    QString xJust;
    QString xCorrecao;
    TpcnTipoAmbiente tpAmbRetorno = taProducao;
    QString xMotivo;
    QString nProt;
    TDateTime dhRegEvento = 0;
};

// The events of a list as the receipt reads them (request and reply of each).
QList<TEventoImpressao> EventosParaImpressao(const TEventoNFe& lista);

// What the voiding receipt reads of the fiscal component's voiding reply.
struct TInutilizacaoImpressao
{
    int cUF = 0;
    TpcnTipoAmbiente tpAmb = taProducao;
    int ano = 0;
    int Modelo = 0;
    int Serie = 0;
    int nNFIni = 0;
    int nNFFin = 0;
    int cStat = 0;
    QString xMotivo;
    QString nProt;
    TDateTime dhRecbto = 0;
    QString xJust;
};

class TCrvNFeDANFeESCPOS : public TCrvNFeDANFCEClass
{
public:
    TCrvNFeDANFeESCPOS();
    QString ClassName() const override { return QStringLiteral("TCrvNFeDANFeESCPOS"); }

    TCrvPosPrinter* PosPrinter = nullptr; // not owned
    bool SuportaCondensado = true;

    void ImprimirDANFE(TNFe* ANFe = nullptr) override;
    void ImprimirDANFEResumido(TNFe* ANFe = nullptr) override;
    // Any event prints in the cancellation layout.
    void ImprimirEVENTO(TNFe* ANFe = nullptr) override;
    void ImprimirINUTILIZACAO(TNFe* ANFe = nullptr) override;
    void ImprimirRelatorio(const QStringList& texto, int vias = 1, bool cortaPapel = true, bool logo = true);

    // Text width of the receipt: the printer's condensed columns, or its normal ones.
    int ColunasTexto() const;

    // Text layout helpers (public for the layouts that reuse them).
    static QString QuebrarLinhas(const QString& texto, int colunas);
    static QString Justificar(const QString& texto, int colunas);

protected:
    // The fiscal component's event list (false: there is none) and voiding reply (false: none).
    virtual bool EventosDoComponente(QList<TEventoImpressao>& eventos) const;
    virtual bool InutilizacaoDoComponente(TInutilizacaoImpressao& inutilizacao) const;
    void ImprimirCancelamento(TNFe* ANFe);
    void MontarEvento(const TEventoImpressao& e);
    void MontarJustificativa(const TEventoImpressao& e);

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

// A value from a document or a reply, ready for layout: its control characters become blanks
// (DadoSemControles), its "<" and "|" stand in placeholders of one character each, so widths are
// those of the value and Justificar splits only at the layout's own "|"; the placeholders become
// an inert "<" and a plain "|" when the entry is handed to the printer. A value of several lines
// is passed line by line.
QString DadoTexto(const QString& valor);
// The entry's bytes for the printer (placeholders made inert, Windows-1252).
QByteArray EntradaParaImpressora(const QString& entrada);
