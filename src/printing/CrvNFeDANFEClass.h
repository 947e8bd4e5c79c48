/*
 * Declares two independent report bases that share an ancestor but not their settings. Most
 * settings are public members with defaults, read when a text is built, so a form should set them
 * before asking for texts. Settings that depend on each other are private and change through
 * setters. Many of the text methods are virtual, so a form can replace one piece and keep the rest
 * of the assembly.
 */
#pragma once

// NF-e DANFE and NFC-e DANFCe bases: their settings and the texts the forms print for the less
// common groups of an item (vehicle, medicines, batches, arms, fuel, tax estimate) and of the
// document (references, contingency, protocol, SUFRAMA, payments, additional data).
// Detail texts start with the separator and end every line with it; additional data end
// with real line breaks.

#include "CrvDFeReport.h"

#include <set>

// A forward declaration is enough because the type is only taken by reference here; code that
// reads its fields needs the full definition.
struct TpagCollectionItem;

// The declaration order is the printed order of the vehicle lines, because ManterVeiculos walks a
// std::set of these values. Reordering them reorders the printed text.
enum TDetVeiculo : uint8_t {
    dv_tpOp, dv_chassi, dv_cCor, dv_xCor, dv_pot, dv_cilin, dv_pesoL, dv_pesoB, dv_nSerie, dv_tpComb, dv_nMotor, dv_CMT,
    dv_dist, dv_anoMod, dv_anoFab, dv_tpPint, dv_tpVeic, dv_espVeic, dv_VIN, dv_condVeic, dv_cMod, dv_cCorDENATRAN,
    dv_lota, dv_tpRest
};
enum TDetMedicamento : uint8_t { dm_nLote, dm_qLote, dm_dFab, dm_dVal, dm_vPMC };
enum TDetArmamento : uint8_t { da_tpArma, da_nSerie, da_nCano, da_descr };
enum TDetCombustivel : uint8_t { dc_cProdANP, dc_CODIF, dc_qTemp, dc_UFCons, dc_CIDE, dc_qBCProd, dc_vAliqProd, dc_vCIDE };
enum TDetRastro : uint8_t { dr_nLote, dr_qLote, dr_dFab, dr_dVal, dr_cAgreg };
// Parts of the NFC-e payment label. Their printed order is fixed by ManterDescricaoPagamentos, not
// by this declaration.
enum TDescricaoPagamento : uint8_t { icaTipo, icaBandeira, icaAutorizacao };

using TDetVeiculos = std::set<TDetVeiculo>;
using TDetMedicamentos = std::set<TDetMedicamento>;
using TDetArmamentos = std::set<TDetArmamento>;
using TDetCombustiveis = std::set<TDetCombustivel>;
using TDetRastros = std::set<TDetRastro>;
using TDescricaoPagamentos = std::set<TDescricaoPagamento>;

// Base for the NF-e forms. ManterinfAdProd gives the text of one item and
// ManterInformacoesDadosAdicionais that of the document; the other Manter methods supply their
// parts or compute single values.
class TCrvNFeDANFEClass : public TCrvDFeDANFeReport
{
public:
    TCrvNFeDANFEClass();
    QString ClassName() const override { return QStringLiteral("TCrvNFeDANFEClass"); }

    TImprimirUnidQtdeValor ImprimeValor = iuComercial;
    // Changes the result of ManterVDesc from an amount to a percentage.
    bool ImprimeDescPorPercentual = false;
    // Switches the vehicle, medicine, batch, arms and fuel texts together; the sets below then
    // choose the lines within each group.
    bool ImprimeDetalhamentoEspecifico = true;
    // With this default ManterColunaDesconto returns true for each value, including zero.
    TpcnImprimeDescAcrescItem ImprimeDescAcrescItem = idaiSempre;
    TPosRecibo PosCanhoto = prCabecalho;
    TPosReciboLayout PosCanhotoLayout = prlPadrao;
    bool ExibeResumoCanhoto = true;
    QString TextoResumoCanhoto;
    bool ExibeCampoFatura = true;
    bool ExibeDadosISSQN = false;
    bool ExibeDadosDocReferenciados = true;
    bool ExibeDadosInscricaoSuframa = true;
    // A selection of seven fields; the other sets start with all their values selected.
    TDetVeiculos DetVeiculos{dv_chassi, dv_xCor, dv_nSerie, dv_tpComb, dv_nMotor, dv_anoMod, dv_anoFab};
    // Filters medicine lines for layouts before 4.00; later ones print the ANVISA registration
    // regardless.
    TDetMedicamentos DetMedicamentos{dm_nLote, dm_qLote, dm_dFab, dm_dVal, dm_vPMC};
    TDetArmamentos DetArmamentos{da_tpArma, da_nSerie, da_nCano, da_descr};
    TDetCombustiveis DetCombustiveis{dc_cProdANP, dc_CODIF, dc_qTemp, dc_UFCons, dc_CIDE, dc_qBCProd, dc_vAliqProd, dc_vCIDE};
    TDetRastros DetRastros{dr_nLote, dr_qLote, dr_dFab, dr_dVal, dr_cAgreg};
    bool ExpandirDadosAdicionaisAuto = false;
    // With this default ManterPagamentos returns an empty text; eipAdicionais turns it on.
    TpcnInformacoesDePagamento ExibeCampoDePagamento = eipNunca;
    bool FormularioContinuo = false;
    bool Etiqueta = false;
    // When true, FormatarNumeroNF pads to nine digits and adds dots; when false it returns the
    // bare number.
    bool FormatarNumeroDocumento = true;
    bool ExibeCampoDuplicata = true;

    TpcnPercentualTributos TributosPercentual() const { return m_tributosPercentual; }
    void SetTributosPercentual(TpcnPercentualTributos v);
    double TributosPercentualPersonalizado() const { return m_percentualPersonalizado; }
    // Ignored, storing 0, unless the mode is already ptPersonalizado.
    void SetTributosPercentualPersonalizado(double v);

    QString ManterinfAdProd(const TNFe& aNFE, int inItem) const override;
    virtual QString ManterVeiculos(const TNFe& aNFE, int inItem) const;
    virtual QString ManterMedicamentos(const TNFe& aNFE, int inItem) const;
    virtual QString ManterArma(const TNFe& aNFE, int inItem) const;
    virtual QString ManterCombustivel(const TNFe& aNFE, int inItem) const;
    virtual QString ManterRastro(const TNFe& aNFE, int inItem) const;
    // The item's discount, or its percentage of quantity × unit price.
    virtual Currency ManterVDesc(Currency dvDesc, double dVUnCom, Currency dQCom) const;
    virtual QString ManterDocreferenciados(const TNFe& aNFE) const;
    virtual QString ManterContingencia(const TNFe& aNFE) const;
    // Returns a percentage such as 15 for 15%, not a fraction.
    virtual double ManterVTribPerc(Currency dVTotTrib, Currency dVProd, Currency dVNF) const;
    virtual QString ManterValAprox(const TNFe& aNFE, int inItem) const;
    // Not virtual, like the four methods below: forms steer it through ImprimeDescAcrescItem.
    bool ManterColunaDesconto(Currency Value) const;
    QString ManterProtocolo(const TNFe& aNFE) const;
    QString ManterSuframa(const TNFe& aNFE) const;
    QString ManterPagamentos(const TNFe& aNFE) const;
    QString ManterInformacoesDadosAdicionais(const TNFe& aNFE) const;

    // The document number as the forms print it: "000.000.123" or "123".
    QString FormatarNumeroNF(int nNF) const;

private:
    TpcnPercentualTributos m_tributosPercentual = ptValorProdutos;
    // Nonzero only while the mode is ptPersonalizado; both setters keep this rule.
    double m_percentualPersonalizado = 0;
};

// Base for the NFC-e forms. It does not derive from the NF-e class, so members with the same name,
// such as FormularioContinuo, are separate settings.
class TCrvNFeDANFCEClass : public TCrvDFeDANFeReport
{
public:
    TCrvNFeDANFCEClass();
    QString ClassName() const override { return QStringLiteral("TCrvNFeDANFCEClass"); }

    int LarguraBobina = 302;
    // A plain on/off flag here, while the NF-e class uses a three-way mode under the same name.
    bool ImprimeDescAcrescItem = true;
    bool ImprimeItens = true;
    bool ImprimeQRCodeLateral = false;
    bool ImprimeLogoLateral = false;
    int EspacoFinal = 38;
    // The authorisation code is left out by default; add icaAutorizacao to print it.
    TDescricaoPagamentos DescricaoPagamentos{icaTipo, icaBandeira};
    bool FormularioContinuo = false;
    bool FormatarNumeroDocumento = true;
    Currency vTroco;
    bool ViaConsumidor = false;

    bool ImprimeEmUmaLinha() const { return m_umaLinha; }
    void SetImprimeEmUmaLinha(bool v);
    bool ImprimeEmDuasLinhas() const { return m_duasLinhas; }
    void SetImprimeEmDuasLinhas(bool v);

    virtual QString ManterDescricaoPagamentos(const TpagCollectionItem& aPagto) const;

private:
    // The setters never leave both flags true; both false is the initial state.
    bool m_umaLinha = false;
    bool m_duasLinhas = false;
};
