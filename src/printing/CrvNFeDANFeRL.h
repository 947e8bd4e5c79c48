#pragma once

// The A4 DANFE component and the base of its forms. The component chooses the form by its
// settings (landscape, simplified, label, else portrait), prints a list of documents as one job
// (each paged from 1) and exports each document to "<key>-nfe.pdf" or into a stream.

#include "CrvDFeReportFortes.h"
#include "CrvNFeDANFEClass.h"

#include "CrvUtil.h"

#include <QColor>
#include <QDateTime>
#include <QStringList>

#include <functional>
#include <memory>

class TfrlDANFeRL;

// The event and voiding data the reports read, as plain values: the fiscal component turns its
// event batch and voiding reply into these when it asks for a print.
struct TDadosEventoDANFe
{
    QString Id; // "ID" + type + key + sequence
    QString chNFe;
    int cOrgao = 0;
    TpcnTipoAmbiente tpAmb = taProducao;
    TDateTime dhEvento = 0;
    TpcnTpEvento tpEvento = teNaoMapeado;
    int nSeqEvento = 1;
    QString versaoEvento = QStringLiteral("1.00");
    QString descEvento;
    QString xCondUso;
    QString xCorrecao;
    QString xJust;
    QString chNFeRef;
    QString idPedidoCancelado;
    QString xJustMotivo;
    // EPEC
    QString destCNPJCPF;
    Currency vNF;
    Currency vICMS;
    Currency vST;
    // delivery proof
    QString xNome;
    QString nDoc;
    QDateTime dhEntrega;
    // interested parties
    QStringList autXML;
    // reply
    int cStat = 0;
    QString xMotivo;
    QString nProt;
    TDateTime dhRegEvento = 0;
};

struct TDadosInutilizacaoDANFe
{
    QString Id;
    int cUF = 0;
    TpcnTipoAmbiente tpAmb = taProducao;
    int ano = 0;
    int modelo = 55;
    int serie = 0;
    int nNFIni = 0;
    int nNFFin = 0;
    int cStat = 0;
    QString xMotivo;
    QString nProt;
    TDateTime dhRecbto = 0;
    QString xJust;
};


enum TNomeFonte : uint8_t { nfTimesNewRoman, nfCourierNew, nfArial };

struct TFonte
{
    TNomeFonte Nome = nfTimesNewRoman;
    bool Negrito = false;
    int TamanhoFonteRazaoSocial = 8;
    int TamanhoFonteEndereco = 0;
    int TamanhoFonteInformacoesComplementares = 8;
    int TamanhoFonteDemaisCampos = 8;

    QString NomeFamilia() const;
};

using TClasseDANFeRL = std::function<std::unique_ptr<TfrlDANFeRL>()>;

class TCrvNFeDANFeRL : public TCrvNFeDANFEClass
{
public:
    TCrvNFeDANFeRL();
    QString ClassName() const override { return QStringLiteral("TCrvNFeDANFeRL"); }

    QString MarcadAgua;
    int LarguraCodProd = 54;
    TFonte Fonte;
    int AltLinhaComun = 30;
    int EspacoEntreProdutos = 7;
    bool AlternaCoresProdutos = false;
    QColor CorDestaqueProdutos = Qt::white;
    int TamanhoLogoHeight = 0;
    int TamanhoLogoWidth = 0;
    int RecuoEndereco = 0;
    int RecuoEmpresa = 0;
    bool LogoemCima = false;
    int RecuoLogo = 0;
    bool ImprimeContinuacaoDadosAdicionaisPrimeiraPagina = false;

    bool ExibeEAN() const { return m_exibeEAN; }
    void SetExibeEAN(bool v) { m_exibeEAN = TipoDANFE() == tiRetrato ? false : v; }
    void SetTipoDANFE(TpcnTipoImpressao v) override;

    void ImprimirDANFE(TNFe* ANFe = nullptr) override;
    void ImprimirDANFEPDF(TNFe* ANFe = nullptr) override;
    void ImprimirDANFEPDF(QIODevice* AStream, TNFe* ANFe = nullptr) override;
    void ImprimirEVENTO(TNFe* ANFe = nullptr) override;
    void ImprimirEVENTOPDF(TNFe* ANFe = nullptr) override;
    void ImprimirEVENTOPDF(QIODevice* AStream, TNFe* ANFe = nullptr) override;
    void ImprimirINUTILIZACAO(TNFe* ANFe = nullptr) override;
    void ImprimirINUTILIZACAOPDF(TNFe* ANFe = nullptr) override;
    void ImprimirINUTILIZACAOPDF(QIODevice* AStream, TNFe* ANFe = nullptr) override;

    // The linked component's event batch and voiding, as the reports read them (none without a
    // component; the voiding only once its request or reply holds something).
    virtual std::vector<TDadosEventoDANFe> EventosDoComponente() const;
    virtual std::vector<TDadosInutilizacaoDANFe> InutilizacaoDoComponente() const;
    // "<PathPDF><default>", NomeDocumento replacing the default name.
    QString NomeArquivo(const QString& padrao);

    // The form class the settings choose; a form not built here raises "não implementado em".
    virtual TClasseDANFeRL ClasseFormulario() const;
    // The 36-digit contingency data key printed by the FS-DA bar code.
    virtual QString GerarChaveContingencia(const TNFe& ANFe) const;
    // "<key digits>-nfe.pdf" in PathPDF, or NomeDocumento when set.
    QString NomeArquivoPDF(const TNFe& ANFe);

    // Form classes registered by the landscape, simplified and label forms.
    static void RegistrarFormulario(TpcnTipoImpressao tipo, bool etiqueta, TClasseDANFeRL classe);

private:
    bool m_exibeEAN = false;
};

// Base of the A4 DANFE forms: the report (A4, 794 × 1123 at 96 dpi, font Arial) and its PDF
// filter. A form lives only inside one Imprimir or SalvarPDF.
class TfrlDANFeRL
{
public:
    TfrlDANFeRL();
    virtual ~TfrlDANFeRL();

    TRLReport RLNFe;
    TRLPDFFilter RLPDFFilter1;
    TNFe* fpNFe = nullptr;
    TCrvNFeDANFeRL* fpDANFe = nullptr;
    QColor fpCorDestaqueProdutos = QColor(229, 229, 229);
    int fpLinhasUtilizadas = 0;
    int fpQuantItens = 0;
    int fpItemAtual = 0;
    int fpAuxDiferencaPDF = 0;

    static void Imprimir(const TClasseDANFeRL& classe, TCrvNFeDANFeRL* ADANFe, const std::vector<TNFe*>& ANotas);
    static void SalvarPDF(const TClasseDANFeRL& classe, TCrvNFeDANFeRL* ADANFe, TNFe* ANFe, const QString& AFile);
    static void SalvarPDF(const TClasseDANFeRL& classe, TCrvNFeDANFeRL* ADANFe, TNFe* ANFe, QIODevice& AStream);

    // Applies the component's scale switch (positions are 96-dpi pixels).
    void AplicarEscala();
    // PDF title and keywords of the document.
    void DefinirInformacoesPDF(const QString& prefixoTitulo);
};
