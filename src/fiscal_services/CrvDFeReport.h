#pragma once

// Base of every printed form of a fiscal document (DANFE, DANFCe, receipts, event and voiding
// reports): printer and PDF settings, credits, number formats, and the abstract DANFE with its
// text builders and value calculations. The concrete reports override the print entry points;
// those they do not offer raise "<operation> não implementado em: <class>".
//
// Numbers are printed with "," for decimals and "." for thousands whatever the locale. Document
// texts carry line breaks as CaractereQuebraDeLinha ("|" here); the builders turn them into
// the separator of the item details or into real breaks.

#include "Currency.h"
#include "pcnConversao.h"

#include <QString>

#include <vector>

class QIODevice;
class TNFe;
class TCrvNFe;

enum TDetFormato : uint8_t { tdetInteger, tdetMascara };
enum TpcnTributos : uint8_t { trbNenhum, trbNormal, trbSeparadamente };
enum TinfAdcProd : uint8_t { infNenhum, infDescricao, infSeparadamente };
enum TValorLiquido : uint8_t { TVLFrete = 1, TVLDesconto = 2, TVLOutros = 4, TVLSeguros = 8 };
using TValorLiquidoFlag = uint8_t; // set of TValorLiquido
constexpr TValorLiquidoFlag kValorLiquidoTodos = TVLFrete | TVLDesconto | TVLOutros | TVLSeguros;

// A number with a fixed count of decimals, "," and "." whatever the locale.
QString FormatarNumeroBR(double valor, int casas, bool milhar = true);
// A number through a mask of the kind ",0.00" / "0.000" / "#,##0.00" (an empty mask is ",0.00").
QString FormatarMascaraBR(double valor, const QString& mascara);
QString FormatarMascaraBR(Currency valor, const QString& mascara);

class TCasasDecimais
{
public:
    TDetFormato Formato = tdetInteger;
    QString MaskqCom = QStringLiteral(",0.00");
    QString MaskvUnCom = QStringLiteral(",0.00");
    QString MaskAliquota = QStringLiteral(",0.00");

    int qCom() const { return m_qCom; }
    void SetqCom(int v) { m_qCom = std::clamp(v, 0, 4); }
    int vUnCom() const { return m_vUnCom; }
    void SetvUnCom(int v) { m_vUnCom = std::clamp(v, 0, 10); }
    int Aliquota() const { return m_aliquota; }
    void SetAliquota(int v) { m_aliquota = std::clamp(v, 0, 4); }

private:
    int m_qCom = 2;
    int m_vUnCom = 2;
    int m_aliquota = 2;
};

struct TExpandeLogoMarcaConfig
{
    int Altura = 0;
    int Esquerda = 0;
    int Topo = 0;
    int Largura = 0;
    bool Dimensionar = false;
    bool Esticar = true;
};

class TCrvDFeReport
{
public:
    TCrvDFeReport();
    virtual ~TCrvDFeReport();
    TCrvDFeReport(const TCrvDFeReport&) = delete;
    TCrvDFeReport& operator=(const TCrvDFeReport&) = delete;

    // Class name used in messages ("... não implementado em: <class>").
    virtual QString ClassName() const { return QStringLiteral("TCrvDFeReport"); }

    QString Impressora;
    bool MostraPreview = true;
    bool MostraSetup = false;
    bool MostraStatus = true;
    bool UsaSeparadorPathPDF = false;
    QString Logo;
    QString Sistema = QStringLiteral("Caravo");
    QString Usuario;
    QString Site;
    QString Email;
    double MargemInferior = 8;
    double MargemSuperior = 8;
    double MargemEsquerda = 6;
    double MargemDireita = 5.1;
    bool ExpandeLogoMarca = false;
    TExpandeLogoMarcaConfig ExpandeLogoMarcaConfig;
    TCasasDecimais CasasDecimais;
    bool AlterarEscalaPadrao = false;
    int NovaEscala = 96;

    int NumCopias() const { return m_numCopias; }
    void SetNumCopias(int v)
    {
        if (v >= 0)
            m_numCopias = v;
    }

    // Folder of the PDFs: "<root>/Binarios/pdf/" when empty; a value with an extension gives
    // its name to NomeDocumento.
    QString PathPDF();
    void SetPathPDF(const QString& valor);
    QString NomeDocumento() const { return m_nomeDocumento; }
    void SetNomeDocumento(const QString& valor);
    // Paths written by the last export, joined by CR LF.
    QString ArquivoPDF() const { return m_arquivoPDF; }

    virtual QString MontarPathPDF(const QString& aPath) { return aPath; }
    virtual QString FormatarQuantidade(double dValor, bool dForcarDecimais = true) const;
    virtual QString FormatarValorUnitario(double dValor) const;
    virtual QString FormatarAliquota(double dValor) const;

    int FIndexImpressaoIndividual = 0;
    int FIndexImpressaoEventosIndividual = 0;

protected:
    void DefinirArquivoPDF(const QString& v) { m_arquivoPDF = v; }

private:
    int m_numCopias = 1;
    QString m_pathPDF;
    QString m_nomeDocumento;
    QString m_arquivoPDF;
};

class TCrvDFeDANFeReport : public TCrvDFeReport
{
public:
    TCrvDFeDANFeReport();
    ~TCrvDFeDANFeReport() override;
    QString ClassName() const override { return QStringLiteral("TCrvDFeDANFeReport"); }

    // The linked fiscal component (not owned) and its documents, in list order. Link through
    // SetCrvNFe (or the component's SetDANFE), which links both ways.
    TCrvNFe* CrvNFe = nullptr;
    void SetCrvNFe(TCrvNFe* componente);
    virtual std::vector<TNFe*> NotasDoComponente() const;
    // The per-document folder (CNPJ, model, dates... as the component files its XML) of the
    // document being exported.
    QString MontarPathPDF(const QString& aPath) override;

    TpcnTipoImpressao TipoDANFE() const { return m_tipoDANFE; }
    virtual void SetTipoDANFE(TpcnTipoImpressao v) { m_tipoDANFE = v; }
    bool QuebraLinhaEmDetalhamentos = true;
    bool ImprimeTotalLiquido = false;
    TpcnTributos ImprimeTributos = trbNormal;
    bool ExibeICMSDesoneradoComoDesconto = false;
    bool ExibeTotalTributosItem = false;
    TinfAdcProd ExibeInforAdicProduto = infDescricao;
    bool ImprimeCodigoEan = false;
    bool ImprimeInfContr = true;
    bool ImprimeNomeFantasia = false;
    bool ImprimeXPedNItemPed = false;

    QString Protocolo;
    bool Cancelada = false;
    Currency vTribFed;
    Currency vTribEst;
    Currency vTribMun;
    QString FonteTributos;
    QString ChaveTributos;

    // Print entry points; a null document means every document of the linked component.
    virtual void ImprimirDANFE(TNFe* ANFe = nullptr);
    void ImprimirDANFECancelado(TNFe* ANFe = nullptr);
    virtual void ImprimirDANFEResumido(TNFe* ANFe = nullptr);
    virtual void ImprimirDANFEPDF(TNFe* ANFe = nullptr);
    virtual void ImprimirDANFEPDF(QIODevice* AStream, TNFe* ANFe = nullptr);
    virtual void ImprimirDANFEResumidoPDF(TNFe* ANFe = nullptr);
    virtual void ImprimirDANFEResumidoPDF(QIODevice* AStream, TNFe* ANFe = nullptr);
    virtual void ImprimirEVENTO(TNFe* ANFe = nullptr);
    virtual void ImprimirEVENTOPDF(TNFe* ANFe = nullptr);
    virtual void ImprimirEVENTOPDF(QIODevice* AStream, TNFe* ANFe = nullptr);
    virtual void ImprimirINUTILIZACAO(TNFe* ANFe = nullptr);
    virtual void ImprimirINUTILIZACAOPDF(TNFe* ANFe = nullptr);
    virtual void ImprimirINUTILIZACAOPDF(QIODevice* AStream, TNFe* ANFe = nullptr);

    // Text builders.
    QString CaractereQuebraDeLinha() const;
    virtual QString SeparadorDetalhamentos() const;
    virtual QString ManterCodigo(const QString& scEAN, const QString& scProd) const;
    virtual QString ManterNomeImpresso(const QString& sXNome, const QString& sXFant) const;
    virtual QString ManterUnidades(const QString& sUCom, const QString& sUTrib) const;
    virtual QString ManterQuantidades(double dQCom, double dQTrib = 0) const;
    virtual QString ManterValoresUnitarios(double dVCom, double dVTrib = 0) const;
    virtual QString ManterInfAdFisco(const TNFe& ANFe) const;
    virtual QString TrataDocumento(const QString& sCNPJCPF) const;
    virtual QString ManterinfAdProd(const TNFe& aNFE, int inItem) const;
    virtual QString ManterXPedNItemPed(const TNFe& aNFE, int inItem) const;
    virtual QString ManterInfCompl(const TNFe& ANFe) const;
    virtual QString ManterInfContr(const TNFe& ANFe) const;
    virtual QString ManterObsFisco(const TNFe& ANFe) const;
    virtual QString ManterProcreferenciado(const TNFe& ANFe) const;
    virtual QString ManterVprod(Currency dVProd, Currency dvDesc) const;
    virtual QString ManterCst(TpcnCRT dCRT, TpcnCSOSNIcms dCSOSN, TpcnCSTIcms dCST) const;
    virtual QString ManterdvTotTrib(Currency dvTotTrib) const;
    QString ManterXProd(const TNFe& aNFE, int inItem) const;
    Currency CalcularValorLiquidoItem(const TNFe& ANFE, int ANItem, TValorLiquidoFlag ATipoCalculo = kValorLiquidoTodos) const;
    Currency CalcularValorDescontoItem(const TNFe& ANFE, int ANItem) const;
    Currency CalcularValorDescontoTotal(const TNFe& ANFE) const;

protected:
    [[noreturn]] void NaoImplementado(const QString& operacao) const;
    // The document given, or every document of the linked component; raises
    // "Componente CrvNFe não atribuído" when there is neither.
    std::vector<TNFe*> DocumentosParaImprimir(TNFe* ANFe) const;

private:
    TpcnTipoImpressao m_tipoDANFE = tiRetrato;
};
