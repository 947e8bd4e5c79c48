/*
 * Models a whole document as one tree of values, with TNFe as the root and the groups below it as
 * direct members or as items of collections. Whoever builds a document fills the members in place
 * and calls New() on a collection for each repeated group; whoever reads one walks the same
 * members. Copying the root copies the tree below it, because Assign relies on each type's own
 * assignment. Totals, net amounts and item numbers are stored as given: nothing here calculates or
 * checks them, so a change in one group has to be carried by the caller to the groups that depend
 * on it.
 */
#pragma once

// In-memory NF-e / NFC-e: a tree of plain groups named after the layout's groups and tags.
//
// Conventions:
// - every group starts zero-filled (texts empty, numbers 0, dates 0, enumerations at their
//   first value) unless a default is noted below;
// - a group owns its sub-groups as members: they always exist and are filled in place;
// - collections own their items: fill them with `New()` (returns the new item), read them
//   with `Items(i)` / `[i]` and `Count()`; an index outside the list throws std::out_of_range;
// - `Assign(Source)` copies deeply: the two objects never share a sub-object. Plain copy and
//   assignment do the same, and assigning a collection copies its items into the target's own
//   collection.
// Money, quantities, percentages and weights are Currency; the unit prices, the layout version
// and the values the layout keeps as Double are double; dates are TDateTime (0 = no date);
// the date-times written with a UTC offset are TDataHoraFuso, which keeps the offset a read
// document had.

#include <QString>
#include <cstdint>
#include <memory>

#include "CrvObjectList.h"
#include "CrvTimeZone.h"
#include "CrvUtil.h"
#include "Currency.h"
#include "pcnConversao.h"
#include "pcnProcNFe.h"
#include "pcnSignature.h"

// Deep copy from another object of the same class.
template <class T>
struct TGrupoNFe
{
    // Casts itself down to T and runs T's own assignment, so a field added to a group is copied
    // without touching this method. T must be the very struct that derives from this template,
    // otherwise the cast is invalid.
    void Assign(const T& Source) { static_cast<T&>(*this) = Source; }
};

// An owned list of items of one class, with New/Add and a deep Assign.
template <class T>
class TNFeCollection : public TCrvObjectList<T>
{
public:
    // Every call appends another item. Keep the returned reference to fill several fields of one
    // item, since calling New() once per field would give one item per field.
    T& New() { return this->Append(std::make_unique<T>()); }
    T& Add() { return New(); }
    // Copies through the base list only. A derived collection that adds fields of its own needs
    // its own Assign, as TpagCollection has for vTroco.
    void Assign(const TNFeCollection& Source) { TCrvObjectList<T>::operator=(Source); }
};

// ---------------------------------------------------------------------------------------------
// Root, identification and parties

struct TinfNFe : TGrupoNFe<TinfNFe>
{
    QString ID;          // "NFe" + access key; set by the writer
    double Versao{};     // layout version
};

struct TgCompraGov : TGrupoNFe<TgCompraGov> // not written nor read
{
    TtpCompraGov tpCompraGov{};
    double pRedutor{};
};

struct TRefNF : TGrupoNFe<TRefNF>
{
    int cUF{};
    // Year and month as text, so a value such as "0903" keeps the leading zero that an int would
    // drop.
    QString AAMM;
    QString CNPJ;
    int modelo{};
    int serie{};
    int nNF{};
};

struct TRefNFP : TGrupoNFe<TRefNFP>
{
    int cUF{};
    QString AAMM;
    QString CNPJCPF;
    QString IE;
    // Text here but int in TRefNF, so a value moved between the two groups needs a conversion, and
    // "04" would come back from an int as "4".
    QString modelo;
    int serie{};
    int nNF{};
};

struct TRefECF : TGrupoNFe<TRefECF>
{
    TpcnECFModRef modelo{};
    QString nECF;
    QString nCOO;
};

// One reference to an earlier document. The keys and the three sub-groups are alternatives in the
// layout, but they all exist at once and no field records which was filled; that has to be judged
// from their contents.
struct TNFrefCollectionItem : TGrupoNFe<TNFrefCollectionItem>
{
    QString refNFe;
    QString refNFeSig;
    QString refCTe;
    TRefNF RefNF;
    TRefECF RefECF;
    TRefNFP RefNFP;
};
class TNFrefCollection : public TNFeCollection<TNFrefCollectionItem> {};

struct TIde : TGrupoNFe<TIde>
{
    int cUF{};
    int cNF{};            // 0: the key builder draws one and the writer stores it back
    QString natOp;
    TpcnIndicadorPagamento indPag{};
    int modelo{};
    int serie{};
    int nNF{};
    TDataHoraFuso dEmi{};
    TDataHoraFuso dSaiEnt{};
    // A time of day held as the fraction of a day, so 18:00 is 0.75. Midnight is 0, the same as a
    // time that was never set.
    TDateTime hSaiEnt{};
    TpcnTipoNFe tpNF{};
    TpcnDestinoOperacao idDest{};
    int cMunFG{};
    TNFrefCollection NFref;
    TpcnTipoImpressao tpImp{};
    TpcnTipoEmissao tpEmis{};
    int cDV{};
    TpcnTipoAmbiente tpAmb{};
    TpcnFinalidadeNFe finNFe{};
    TpcnConsumidorFinal indFinal{};
    TpcnPresencaComprador indPres{};
    TindIntermed indIntermed{};
    TpcnProcessoEmissao procEmi{};
    QString verProc;
    TDataHoraFuso dhCont{};
    QString xJust;
    int cMunFGIBS{};                  // not written nor read
    TindMultaJuros indMultaJuros{};   // not written nor read
    TgCompraGov gCompraGov;           // not written nor read
    QString tipoNotaCredito;          // not written nor read
};

// Fields of the emitter's and the recipient's addresses.
struct TEnderecoNFe
{
    QString xLgr;
    QString nro;
    QString xCpl;
    QString xBairro;
    int cMun{};
    QString xMun;
    QString UF;
    // A number, so leading zeros are lost: 01310-100 is held as 1310100 and has to be padded to
    // eight digits when written or printed.
    int CEP{};
    // Starts at 0. Only the constructor of TNFe puts 1058 and "BRASIL" into its two addresses, so
    // a TEmit or TDest created alone, or reset by assigning a new one, has no country.
    int cPais{};
    QString xPais;
    QString fone;
};
// The two address types have the same fields but do not convert into each other, so Assign accepts
// only its own kind. To copy an address from one to the other, assign through the common base
// TEnderecoNFe.
struct TenderEmit : TEnderecoNFe, TGrupoNFe<TenderEmit> {};
struct TEnderDest : TEnderecoNFe, TGrupoNFe<TEnderDest> {};

struct TEmit : TGrupoNFe<TEmit>
{
    // Holds either number and no field says which. With digits only, a CNPJ has 14 and a CPF 11,
    // so the length tells them apart.
    QString CNPJCPF;
    QString xNome;
    QString xFant;
    TenderEmit EnderEmit;
    QString IE;
    QString IEST;
    QString IM;
    QString CNAE;
    // Departs from the zero-filled start: an emitter whose regime is never set counts as
    // crtRegimeNormal.
    TpcnCRT CRT = crtRegimeNormal;
};

struct TAvulsa : TGrupoNFe<TAvulsa>
{
    QString CNPJ;
    QString xOrgao;
    QString matr;
    QString xAgente;
    QString fone;
    QString UF;
    QString nDAR;
    TDateTime dEmi{};
    Currency vDAR;
    QString repEmi;
    TDateTime dPag{};
};

struct TDest : TGrupoNFe<TDest>
{
    QString CNPJCPF;
    // Identifies a foreign recipient, who has neither a CNPJ nor a CPF to put in CNPJCPF.
    QString idEstrangeiro;
    QString xNome;
    TEnderDest EnderDest;
    TpcnindIEDest indIEDest{};
    QString IE;
    QString ISUF;
    QString IM;
    QString Email;
};

// Fields of the pick-up and delivery places (no country by default).
struct TLocalNFe
{
    QString CNPJCPF;
    QString xNome;
    QString xLgr;
    QString nro;
    QString xCpl;
    QString xBairro;
    int cMun{};
    QString xMun;
    QString UF;
    int CEP{};
    int cPais{};
    QString xPais;
    QString fone;
    QString Email;
    QString IE;
};
// Both places exist in every document, filled or not, so code that needs to know whether one was
// given must look at its fields.
struct TRetirada : TLocalNFe, TGrupoNFe<TRetirada> {};
struct TEntrega : TLocalNFe, TGrupoNFe<TEntrega> {};

struct TautXMLCollectionItem : TGrupoNFe<TautXMLCollectionItem>
{
    QString CNPJCPF;
};
class TautXMLCollection : public TNFeCollection<TautXMLCollectionItem> {};

// ---------------------------------------------------------------------------------------------
// Items: product

struct TNVECollectionItem : TGrupoNFe<TNVECollectionItem>
{
    QString NVE;
};
class TNVECollection : public TNFeCollection<TNVECollectionItem> {};

struct TAdiCollectionItem : TGrupoNFe<TAdiCollectionItem>
{
    int nAdicao{};
    int nSeqAdi{};
    QString cFabricante;
    Currency vDescDI;
    QString nDraw;
};
class TAdiCollection : public TNFeCollection<TAdiCollectionItem> {};

// Each declaration owns its list of additions, so the path from the root is
// Det[i].Prod.DI[j].adi[k], and copying a declaration copies its additions.
struct TDICollectionItem : TGrupoNFe<TDICollectionItem>
{
    QString nDi;
    TDateTime dDi{};
    QString xLocDesemb;
    QString UFDesemb;
    TDateTime dDesemb{};
    TpcnTipoViaTransp tpViaTransp{};
    Currency vAFRMM;
    TpcnTipoIntermedio tpIntermedio{};
    QString CNPJ;
    QString UFTerceiro;
    QString cExportador;
    TAdiCollection adi;
};
class TDICollection : public TNFeCollection<TDICollectionItem> {};

struct TdetExportCollectionItem : TGrupoNFe<TdetExportCollectionItem>
{
    QString nDraw;
    QString nRE;
    QString chNFe;
    Currency qExport;
};
class TdetExportCollection : public TNFeCollection<TdetExportCollectionItem> {};

struct TRastroCollectionItem : TGrupoNFe<TRastroCollectionItem>
{
    QString nLote;
    Currency qLote;
    TDateTime dFab{};
    TDateTime dVal{};
    QString cAgreg;
};
class TRastroCollection : public TNFeCollection<TRastroCollectionItem> {};

struct TMedCollectionItem : TGrupoNFe<TMedCollectionItem>
{
    QString cProdANVISA;
    QString xMotivoIsencao;
    // Lot, quantity and dates are also fields of TRastroCollectionItem. The two lists are
    // independent, and filling one leaves the other as it was.
    QString nLote;
    Currency qLote;
    TDateTime dFab{};
    TDateTime dVal{};
    Currency vPMC;
};
class TMedCollection : public TNFeCollection<TMedCollectionItem> {};

struct TArmaCollectionItem : TGrupoNFe<TArmaCollectionItem>
{
    TpcnTipoArma tpArma{};
    QString nSerie;
    QString nCano;
    QString descr;
};
class TArmaCollection : public TNFeCollection<TArmaCollectionItem> {};

struct TCredPresumidoCollectionItem : TGrupoNFe<TCredPresumidoCollectionItem>
{
    QString cCredPresumido;
    // Rate and value are double rather than Currency, so sums carry binary rounding (0.1 + 0.2 is
    // not exactly 0.3) and should not be compared for equality.
    double pCredPresumido{};
    double vCredPresumido{};
};
class TCredPresumidoCollection : public TNFeCollection<TCredPresumidoCollectionItem> {};

struct TveicProd : TGrupoNFe<TveicProd>
{
    TpcnTipoOperacao tpOP{};
    QString chassi;
    QString cCor;
    QString xCor;
    QString pot;
    QString Cilin;
    QString pesoL;
    QString pesoB;
    QString nSerie;
    // Text, so the two-digit form survives. CombDescricao() converts it to a number first, so "2"
    // and "02" give the same description.
    QString tpComb;
    QString nMotor;
    QString CMT;
    QString dist;
    int anoMod{};
    int anoFab{};
    QString tpPint;
    int tpVeic{};
    int espVeic{};
    QString VIN;
    TpcnCondicaoVeiculo condVeic{};
    QString cMod;
    QString cCorDENATRAN;
    int lota{};
    int tpRest{};

    // Printable text of tpComb ("02 - GASOLINA"); tpComb itself outside 1..18.
    QString CombDescricao() const;
};

struct TCIDE : TGrupoNFe<TCIDE>
{
    Currency qBCProd;
    Currency vAliqProd;
    Currency vCIDE;
};

struct TICMSComb : TGrupoNFe<TICMSComb>
{
    Currency vBCICMS;
    Currency vICMS;
    Currency vBCICMSST;
    Currency vICMSST;
};

struct TICMSInter : TGrupoNFe<TICMSInter>
{
    Currency vBCICMSSTDest;
    Currency vICMSSTDest;
};

struct TICMSCons : TGrupoNFe<TICMSCons>
{
    Currency vBCICMSSTCons;
    Currency vICMSSTCons;
    QString UFcons;
};

struct Tencerrante : TGrupoNFe<Tencerrante>
{
    int nBico{};
    int nBomba{};
    int nTanque{};
    // Only the two meter readings are kept. From 1000 to 1040 the quantity is 40, and that
    // subtraction is left to the caller.
    Currency vEncIni;
    Currency vEncFin;
};

struct TorigCombCollectionItem : TGrupoNFe<TorigCombCollectionItem>
{
    TindImport indImport{};
    int cUFOrig{};
    // Share of the mix from this origin, for instance 60 in one item and 40 in another. The sum is
    // up to whoever fills the list.
    Currency pOrig;
};
class TorigCombCollection : public TNFeCollection<TorigCombCollectionItem> {};

struct TComb : TGrupoNFe<TComb>
{
    int cProdANP{};
    Currency pMixGN;
    QString descANP;
    Currency pGLP;
    Currency pGNn;
    Currency pGNi;
    Currency vPart;
    QString CODIF;
    Currency qTemp;
    QString UFcons;
    TCIDE CIDE;
    // Not the ICMS group of TImposto: this one is a TICMSComb with four amounts, although both
    // members are called ICMS.
    TICMSComb ICMS;
    TICMSInter ICMSInter;
    TICMSCons ICMSCons;
    Tencerrante encerrante;
    Currency pBio;
    TorigCombCollection origComb;
};

struct TProd : TGrupoNFe<TProd>
{
    QString cProd;
    // New() does not number the item, so this starts at 0 and is independent of the position in
    // Det, where indexes also start at 0.
    int nItem{};
    QString cEAN;
    QString cBarra;
    QString xProd;
    QString NCM;
    TNVECollection NVE;
    QString EXTIPI;
    QString CFOP;
    QString uCom;
    Currency qCom;
    // A double because a unit price may need more decimals than an amount: 3 units at 0.3333333333
    // make 0.9999999999, which is rounded to 1.00 for vProd. The product is not recalculated when
    // the price or quantity changes.
    double vUnCom{};
    Currency vProd;
    QString cEANTrib;
    QString cBarraTrib;
    QString uTrib;
    // Quantity in the taxable unit, which may differ from the selling unit. Two boxes at 24.00 may
    // be 24 pieces at 2.00, and both pairs must describe the same 48.00.
    Currency qTrib;
    double vUnTrib{};
    Currency vFrete;
    Currency vSeg;
    Currency vDesc;
    Currency vOutro;
    TpcnIndicadorTotal IndTot{};
    TDICollection DI;
    QString xPed;
    QString nItemPed;
    TdetExportCollection detExport;
    TRastroCollection rastro;
    TveicProd veicProd;
    TMedCollection med;
    TArmaCollection arma;
    TComb comb;
    QString nRECOPI;
    QString nFCI;
    QString CEST;
    // Starts at the "none" value, so an answer that was never given can be told from a real one.
    TpcnIndEscala indEscala = ieNenhum;
    QString CNPJFab;
    QString cBenef;
    TCredPresumidoCollection CredPresumido;

    // Stores the text as it comes, exactly like assigning CFOP directly; no other field follows
    // the change.
    void SetCFOP(const QString& valor) { CFOP = valor; }
};

// ---------------------------------------------------------------------------------------------
// Items: taxes

struct TICMS : TGrupoNFe<TICMS>
{
    TpcnOrigemMercadoria orig{};
    // CST and CSOSN both hold a value from the start, so neither shows which one applies. The
    // normal regime uses CST and Simples Nacional uses CSOSN, and the chosen code decides which of
    // the fields below have a meaning.
    TpcnCSTIcms CST{};
    TpcnCSOSNIcms CSOSN{};
    TpcnDeterminacaoBaseIcms modBC{};
    // Percentages follow the layout, where 18 means 18%. With a value of 100.00 and a reduction of
    // 10, vBC is 90.00, and at a pICMS of 18 vICMS is 16.20.
    Currency pRedBC;
    Currency vBC;
    Currency pICMS;
    Currency vICMS;
    TpcnDeterminacaoBaseIcmsST modBCST{};
    // Margin added to the base for tax substitution. A value of 100.00 with a margin of 40 gives a
    // vBCST of 140.00; at 18% that is 25.20, less the 18.00 of own ICMS, so vICMSST is 7.20.
    Currency pMVAST;
    Currency pRedBCST;
    Currency vBCST;
    Currency pICMSST;
    Currency vICMSST;
    QString UFST;
    Currency pBCOp;
    Currency vBCSTRet;
    Currency vICMSSTRet;
    TpcnMotivoDesoneracaoICMS motDesICMS{};
    Currency pCredSN;
    Currency vCredICMSSN;
    Currency vBCSTDest;
    Currency vICMSSTDest;
    Currency vICMSDeson;
    // Tax before deferral. With 18.00 here and a pDif of 50, vICMSDif is 9.00 and the vICMS still
    // due is 9.00.
    Currency vICMSOp;
    Currency pDif;
    Currency vICMSDif;
    Currency vBCFCP;
    Currency pFCP;
    Currency vFCP;
    Currency vBCFCPST;
    Currency pFCPST;
    Currency vFCPST;
    Currency vBCFCPSTRet;
    Currency pFCPSTRet;
    Currency vFCPSTRet;
    Currency pST;
    Currency pRedBCEfet;
    Currency vBCEfet;
    Currency pICMSEfet;
    Currency vICMSEfet;
    Currency vICMSSubstituto;
    Currency vICMSSTDeson;
    TpcnMotivoDesoneracaoICMS motDesICMSST{};
    Currency pFCPDif;
    Currency vFCPDif;
    Currency vFCPEfet;
    // An amount per unit, not a percentage: it multiplies the quantity qBCMono instead of a value.
    // At 1.50 per unit, 1000 units give a vICMSMono of 1500.00.
    Currency adRemICMS;
    Currency vICMSMono;
    Currency qBCMono;
    Currency adRemICMSReten;
    Currency vICMSMonoReten;
    Currency qBCMonoReten;
    Currency pRedAdRem;
    TmotRedAdRem motRedAdRem{};
    Currency vICMSMonoOp;
    Currency vICMSMonoDif;
    Currency adRemICMSRet;
    Currency vICMSMonoRet;
    Currency qBCMonoRet;
    // Starts at tieNenhum so that "not answered" stays distinct from yes and no.
    TIndicadorEx indDeduzDeson = tieNenhum;
    QString cBenefRBC;
};

struct TIPI : TGrupoNFe<TIPI>
{
    QString clEnq;
    QString CNPJProd;
    QString cSelo;
    int qSelo{};
    QString cEnq;
    TpcnCstIpi CST{};
    Currency vBC;
    // Quantity and amount per unit are the alternative to vBC and pIPI: 10 units at 0.50 give a
    // vIPI of 5.00. No field marks which pair was used.
    Currency qUnid;
    Currency vUnid;
    Currency pIPI;
    Currency vIPI;
};

struct TII : TGrupoNFe<TII>
{
    Currency vBc;
    Currency vDespAdu;
    Currency vII;
    Currency vIOF;
};

struct TPIS : TGrupoNFe<TPIS>
{
    TpcnCstPis CST{};
    Currency vBC;
    Currency pPIS;
    Currency vPIS;
    Currency qBCProd;
    Currency vAliqProd;
};

struct TPISST : TGrupoNFe<TPISST>
{
    // Spelled vBc and pPis here but vBC and pPIS in TPIS. C++ tells the cases apart, so code
    // written for one group does not compile for the other.
    Currency vBc;
    Currency pPis;
    Currency qBCProd;
    Currency vAliqProd;
    Currency vPIS;
    TIndSomaPISST indSomaPISST{};
};

struct TCOFINS : TGrupoNFe<TCOFINS>
{
    TpcnCstCofins CST{};
    Currency vBC;
    Currency pCOFINS;
    Currency vCOFINS;
    Currency vBCProd;
    Currency vAliqProd;
    Currency qBCProd;
};

struct TCOFINSST : TGrupoNFe<TCOFINSST>
{
    Currency vBC;
    Currency pCOFINS;
    Currency qBCProd;
    Currency vAliqProd;
    Currency vCOFINS;
    TIndSomaCOFINSST indSomaCOFINSST{};
};

struct TISSQN : TGrupoNFe<TISSQN>
{
    Currency vBC;
    Currency vAliq;
    Currency vISSQN;
    int cMunFG{};
    QString cListServ;
    TpcnISSQNcSitTrib cSitTrib{};
    Currency vDeducao;
    Currency vOutro;
    Currency vDescIncond;
    Currency vDescCond;
    TpcnindISSRet indISSRet{};
    Currency vISSRet;
    TpcnindISS indISS{};
    QString cServico;
    int cMun{};
    int cPais{};
    QString nProcesso;
    TpcnindIncentivo indIncentivo{};
};

struct TICMSUFDest : TGrupoNFe<TICMSUFDest>
{
    Currency vBCUFDest;
    Currency vBCFCPUFDest;
    Currency pFCPUFDest;
    Currency pICMSUFDest;
    Currency pICMSInter;
    // Percentage of the rate difference that goes to the destination state. On a base of 1000.00
    // with rates of 18 and 12 the difference is 60.00; a share of 100 puts all of it in
    // vICMSUFDest and leaves vICMSUFRemet at 0.
    Currency pICMSInterPart;
    Currency vFCPUFDest;
    Currency vICMSUFDest;
    Currency vICMSUFRemet;
};

// Tax-reform groups of an item: kept in the model only (not written nor read).

struct TgImpSel : TGrupoNFe<TgImpSel>
{
    double vBCImpSel{};
    double pImpSel{};
    double pImpSelEspec{};
    QString uTrib;
    double qTrib{};
    double vImpSel{};
};

struct Tseletivo : TGrupoNFe<Tseletivo>
{
    // Codes held as numbers lose their leading zeros: "000001" in cClassTrib becomes 1, and a CST
    // of "000" becomes 0, the same as one never set.
    int CST{};
    int cClassTrib{};
    TgImpSel gImpSel;
};

struct TgDif : TGrupoNFe<TgDif>
{
    double pDif{};
    double vDif{};
};

struct TgDevTrib : TGrupoNFe<TgDevTrib>
{
    double vDevTrib{};
};

struct TgRed : TGrupoNFe<TgRed>
{
    double pRedAliq{};
    // Rate that remains after the reduction: a rate of 10 with a pRedAliq of 60 leaves 4.
    double pAliqEfet{};
};

struct TgDeson : TGrupoNFe<TgDeson>
{
    int CST{};
    int cClassTrib{};
    double vBC{};
    double pAliq{};
    double vDeson{};
};

struct TgIBSCBSCredPres : TGrupoNFe<TgIBSCBSCredPres>
{
    int cCredPres{};
    double pCredPres{};
    double vCredPres{};
    double vCredPresCondSus{};
};

struct TgIBSUF : TGrupoNFe<TgIBSUF>
{
    double pIBSUF{};
    double vTribOp{};
    // The state, municipal and CBS groups each own a separate copy of these four sub-groups, so a
    // deferral or reduction set in one does not reach the others.
    TgDif gDif;
    TgDevTrib gDevTrib;
    TgRed gRed;
    TgDeson gDeson;
    double vIBSUF{};
};

struct TgIBSMun : TGrupoNFe<TgIBSMun>
{
    double pIBSMun{};
    double vTribOp{};
    TgDif gDif;
    TgDevTrib gDevTrib;
    TgRed gRed;
    TgDeson gDeson;
    double vIBSMun{};
};

struct TgCBS : TGrupoNFe<TgCBS>
{
    double pCBS{};
    double vTribOp{};
    TgIBSCBSCredPres gCBSCredPres;
    TgDif gDif;
    TgDevTrib gDevTrib;
    TgRed gRed;
    TgDeson gDeson;
    double vCBS{};
};

struct TgIBSCBS : TGrupoNFe<TgIBSCBS>
{
    // Common base of the state, municipal and CBS parts, which have no base of their own outside
    // gDeson. The presumed credit of IBS also sits at this level, while that of CBS sits inside
    // gCBS.
    double vBC{};
    TgIBSUF gIBSUF;
    TgIBSMun gIBSMun;
    TgIBSCBSCredPres gIBSCredPres;
    TgCBS gCBS;
};

struct TgIBSCBSMono : TGrupoNFe<TgIBSCBSMono>
{
    double qBCMono{};
    double adRemIBS{};
    double adRemCBS{};
    double vIBSMono{};
    double vCBSMono{};
    double qBCMonoReten{};
    double adRemIBSReten{};
    double vIBSMonoReten{};
    double pCredPresIBS{};
    double vCredPresIBS{};
    double pCredPresCBS{};
    double vCredPresCBS{};
    double pDifIBS{};
    double vIBSMonoDif{};
    double pDifCBS{};
    double vCBSMonoDif{};
    double vTotIBSMono{};
    double vTotCBSMono{};
};

struct TIBSCBSSel : TGrupoNFe<TIBSCBSSel>
{
    Tseletivo seletivo;
    int CST{};
    int cClassTrib{};
    TindPerecimento indPerecimento{};
    TgIBSCBS gIBSCBS;
    TgIBSCBSMono gIBSCBSMono;
};

struct TImposto : TGrupoNFe<TImposto>
{
    Currency vTotTrib;
    TICMS ICMS;
    TIPI IPI;
    TII II;
    TPIS PIS;
    TPISST PISST;
    TCOFINS COFINS;
    TCOFINSST COFINSST;
    // ICMS and ISSQN exist side by side in every item, although goods bear the first and services
    // the second. The presence of a group therefore says nothing about which tax applies.
    TISSQN ISSQN;
    TICMSUFDest ICMSUFDest;
    TIBSCBSSel IBSCBSSel;  // not written nor read
};

struct TobsItem : TGrupoNFe<TobsItem>
{
    QString xCampo;
    QString xTexto;
};

struct TDFeReferenciado : TGrupoNFe<TDFeReferenciado> // not written nor read
{
    QString chaveAcesso;
    int nItem{};
};

struct TDetCollectionItem : TGrupoNFe<TDetCollectionItem>
{
    TProd Prod;
    TImposto Imposto;
    Currency pDevol;
    // The part of the IPI given back on a return: with a pDevol of 50 and an IPI of 10.00 it is
    // 5.00.
    Currency vIPIDevol;
    QString infAdProd;
    // One note of each kind per item, filled in place, unlike InfAdic, which keeps lists of them
    // for the whole document.
    TobsItem obsCont;
    TobsItem obsFisco;
    TDFeReferenciado DFeReferenciado;
};
class TDetCollection : public TNFeCollection<TDetCollectionItem> {};

// ---------------------------------------------------------------------------------------------
// Totals

struct TICMSTot : TGrupoNFe<TICMSTot>
{
    Currency vBC;
    Currency vICMS;
    Currency vICMSDeson;
    Currency vFCPUFDest;
    Currency vICMSUFDest;
    Currency vICMSUFRemet;
    Currency vFCP;
    Currency vBCST;
    Currency vST;
    Currency vFCPST;
    Currency vFCPSTRet;
    Currency vProd;
    Currency vFrete;
    Currency vSeg;
    Currency vDesc;
    Currency vII;
    Currency vIPI;
    Currency vIPIDevol;
    Currency vPIS;
    Currency vCOFINS;
    Currency vOutro;
    // Has to be worked out from the other totals before it is stored. Products of 100.00 less a
    // discount of 10.00, plus freight of 5.00 and IPI of 4.00, make 99.00.
    Currency vNF;
    Currency vTotTrib;
    Currency vICMSMono;
    Currency vICMSMonoReten;
    Currency vICMSMonoRet;
    Currency qBCMono;
    Currency qBCMonoReten;
    Currency qBCMonoRet;
};

struct TISSQNtot : TGrupoNFe<TISSQNtot>
{
    Currency vServ;
    Currency vBC;
    Currency vISS;
    Currency vPIS;
    Currency vCOFINS;
    TDateTime dCompet{};
    Currency vDeducao;
    Currency vOutro;
    Currency vDescIncond;
    Currency vDescCond;
    Currency vISSRet;
    TpcnRegTribISSQN cRegTrib{};
};

struct TretTrib : TGrupoNFe<TretTrib>
{
    Currency vRetPIS;
    Currency vRetCOFINS;
    Currency vRetCSLL;
    Currency vBCIRRF;
    Currency vIRRF;
    Currency vBCRetPrev;
    Currency vRetPrev;
};

struct TTotal : TGrupoNFe<TTotal>
{
    TICMSTot ICMSTot;
    TISSQNtot ISSQNtot;
    TretTrib retTrib;
};

// Tax-reform totals: kept in the model only.

struct TgSel : TGrupoNFe<TgSel>
{
    double vBCSel{};
    double vImpSel{};
};

struct TgIBSUFTot : TGrupoNFe<TgIBSUFTot>
{
    double vDif{};
    double vDevTrib{};
    double vDeson{};
    double vIBSUF{};
};

struct TgIBSMunTot : TGrupoNFe<TgIBSMunTot>
{
    double vDif{};
    double vDevTrib{};
    double vDeson{};
    double vIBSMun{};
    double vIBSTot{};
};

struct TgIBS : TGrupoNFe<TgIBS>
{
    TgIBSUFTot gIBSUFTot;
    TgIBSMunTot gIBSMunTot;
    double vCresPres{};
    double vCredPresCondSus{};
};

struct TgCBSTot : TGrupoNFe<TgCBSTot>
{
    double vCresPres{};
    double vCredPresCondSus{};
    double vDif{};
    double vDevTrib{};
    double vDeson{};
    double vCBS{};
};

struct TgMono : TGrupoNFe<TgMono>
{
    double vTotIBSMono{};
    double vTotCBSMono{};
};

// Hangs directly from TNFe as IBSCBSSelTot and not from TTotal, so copying Total alone leaves
// these values behind.
struct TIBSCBSSelTot : TGrupoNFe<TIBSCBSSelTot>
{
    TgSel gSel;
    double vBCIBSCBS{};
    TgIBS gIBS;
    TgCBSTot gCBS;
    TgMono gMono;
    // Separate from Total.ICMSTot.vNF, and a double where that one is Currency; setting either
    // does not change the other.
    double vTotNF{};
};

// ---------------------------------------------------------------------------------------------
// Transport

// The carrier group of a document (the register's carrier record is TTransporta).
struct TTransportaNFe : TGrupoNFe<TTransportaNFe>
{
    QString CNPJCPF;
    QString xNome;
    QString IE;
    // The address in a single text, without the separate street, number and district fields of
    // TEnderecoNFe.
    QString xEnder;
    QString xMun;
    QString UF;
};

struct TretTransp : TGrupoNFe<TretTransp>
{
    Currency vServ;
    Currency vBCRet;
    Currency pICMSRet;
    Currency vICMSRet;
    QString CFOP;
    int cMunFG{};
};

struct TveicTransp : TGrupoNFe<TveicTransp>
{
    QString placa;
    QString UF;
    QString RNTC;
};

// Same three fields as TveicTransp but a type of its own, because trailers repeat: each is added
// with Reboque.New(), while the one vehicle is filled in place.
struct TReboqueCollectionItem : TGrupoNFe<TReboqueCollectionItem>
{
    QString placa;
    QString UF;
    QString RNTC;
};
class TReboqueCollection : public TNFeCollection<TReboqueCollectionItem> {};

struct TLacresCollectionItem : TGrupoNFe<TLacresCollectionItem>
{
    QString nLacre;
};
class TLacresCollection : public TNFeCollection<TLacresCollectionItem> {};

struct TVolCollectionItem : TGrupoNFe<TVolCollectionItem>
{
    int qVol{};
    QString esp;
    QString marca;
    QString nVol;
    // Weights are numbers here, while TveicProd keeps its pesoL and pesoB as text.
    Currency pesoL;
    Currency pesoB;
    // Seals belong to their own volume, so removing or copying a volume takes its seals along.
    TLacresCollection Lacres;
};
class TVolCollection : public TNFeCollection<TVolCollectionItem> {};

struct TTransp : TGrupoNFe<TTransp>
{
    TpcnModalidadeFrete modFrete{};
    TTransportaNFe Transporta;
    TretTransp retTransp;
    TveicTransp veicTransp;
    TVolCollection Vol;
    TReboqueCollection Reboque;
    QString vagao;
    QString balsa;
};

// ---------------------------------------------------------------------------------------------
// Billing and payment

struct TFat : TGrupoNFe<TFat>
{
    QString nFat;
    Currency vOrig;
    Currency vDesc;
    // Net amount of the bill: 1000.00 less a discount of 50.00 is 950.00, which two instalments in
    // Dup would split into 475.00 each. Changing one of these figures means updating the others
    // too.
    Currency vLiq;
};

struct TDupCollectionItem : TGrupoNFe<TDupCollectionItem>
{
    QString nDup;
    TDateTime dVenc{};
    Currency vDup;
};
class TDupCollection : public TNFeCollection<TDupCollectionItem> {};

struct TCobr : TGrupoNFe<TCobr>
{
    TFat Fat;
    TDupCollection Dup;
};

struct TpagCollectionItem : TGrupoNFe<TpagCollectionItem>
{
    TpcnIndicadorPagamento indPag = ipNenhum;   // no code: the tag is left out
    TpcnFormaPagamento tPag{};
    QString xPag;
    Currency vPag;
    TtpIntegra tpIntegra{};
    QString CNPJ;
    // The value 0 would be a real enumeration value, so 255 is the marker. Code that uses this
    // field as a table index or in a switch must deal with 255 first.
    TpcnBandeiraCartao tBand = static_cast<TpcnBandeiraCartao>(255); // no brand
    QString cAut;
    TDateTime dPag{};
    QString CNPJPag;
    QString UFPag;
    QString CNPJReceb;
    QString idTermPag;
};

// Payments and the change given.
class TpagCollection : public TNFeCollection<TpagCollectionItem>
{
public:
    // Belongs to the payments as a whole and not to one of them: 100.00 handed over for a bill of
    // 87.50 gives 12.50.
    Currency vTroco;
    // Hides the inherited Assign, which would copy the items and leave vTroco at its old value.
    // The method is not virtual, so a call through a TNFeCollection reference still copies the
    // items only.
    void Assign(const TpagCollection& Source) { *this = Source; }
};

struct TinfIntermed : TGrupoNFe<TinfIntermed>
{
    QString CNPJ;
    QString idCadIntTran;
};

// ---------------------------------------------------------------------------------------------
// Additional information and the other closing groups

struct TobsContCollectionItem : TGrupoNFe<TobsContCollectionItem>
{
    QString xCampo;
    QString xTexto;
};
class TobsContCollection : public TNFeCollection<TobsContCollectionItem> {};

// Same fields as TobsContCollectionItem, but a distinct type, so a note for one list cannot be
// assigned to the other by mistake.
struct TobsFiscoCollectionItem : TGrupoNFe<TobsFiscoCollectionItem>
{
    QString xCampo;
    QString xTexto;
};
class TobsFiscoCollection : public TNFeCollection<TobsFiscoCollectionItem> {};

struct TprocRefCollectionItem : TGrupoNFe<TprocRefCollectionItem>
{
    QString nProc;
    TpcnIndicadorProcesso indProc{};
    TtpAto tpAto{};
};
class TprocRefCollection : public TNFeCollection<TprocRefCollectionItem> {};

struct TInfAdic : TGrupoNFe<TInfAdic>
{
    QString infAdFisco;
    QString infCpl;
    TobsContCollection obsCont;
    TobsFiscoCollection obsFisco;
    TprocRefCollection procRef;
};

struct TExporta : TGrupoNFe<TExporta>
{
    QString UFembarq;
    QString xLocEmbarq;
    QString UFSaidaPais;
    QString xLocExporta;
    QString xLocDespacho;
};

struct TCompra : TGrupoNFe<TCompra>
{
    QString xNEmp;
    QString xPed;
    QString xCont;
};

struct TForDiaCollectionItem : TGrupoNFe<TForDiaCollectionItem>
{
    int dia{};
    Currency qtde;
};
class TForDiaCollection : public TNFeCollection<TForDiaCollectionItem> {};

struct TDeducCollectionItem : TGrupoNFe<TDeducCollectionItem>
{
    QString xDed;
    Currency vDed;
};
class TDeducCollection : public TNFeCollection<TDeducCollectionItem> {};

struct Tcana : TGrupoNFe<Tcana>
{
    QString safra;
    QString ref;
    TForDiaCollection fordia;
    double qTotMes{};
    double qTotAnt{};
    // General total as a stored figure: 300 in the month and 1200 before it make 1500. It does not
    // follow changes in fordia.
    double qTotGer{};
    TDeducCollection deduc;
    Currency vFor;
    Currency vTotDed;
    // Net value after deductions: a vFor of 5000.00 with deductions of 200.00 and 300.00 has a
    // vTotDed of 500.00 and leaves 4500.00.
    Currency vLiqFor;
};

struct TinfNFeSupl : TGrupoNFe<TinfNFeSupl>
{
    // In the layout this group stands beside infNFe and outside the signed element, so filling it
    // does not disturb the signature.
    QString qrCode;
    QString urlChave;
};

struct TinfRespTec : TGrupoNFe<TinfRespTec>
{
    QString CNPJ;
    QString xContato;
    QString email;
    QString fone;
    // Identifies the code that hashCSRT was made with, so the two must be changed together.
    int idCSRT{};
    QString hashCSRT;
};

struct TdefensivoCollectionItem : TGrupoNFe<TdefensivoCollectionItem>
{
    QString nReceituario;
    QString CPFRespTec;
};
class TdefensivoCollection : public TNFeCollection<TdefensivoCollectionItem> {};

struct TguiaTransito : TGrupoNFe<TguiaTransito>
{
    QString UFGuia;
    // Starts at tpgNenhum, so a group that was never filled does not look like a guide of the
    // first type.
    TtpGuia tpGuia = tpgNenhum;
    QString serieGuia;
    QString nGuia;
};

struct Tagropecuario : TGrupoNFe<Tagropecuario>
{
    // An untouched group has an empty list here and tpgNenhum in guiaTransito.tpGuia; both members
    // exist whichever of them is used.
    TdefensivoCollection defensivo;
    TguiaTransito guiaTransito;
};

// ---------------------------------------------------------------------------------------------
// Root

class TNFe : public TGrupoNFe<TNFe>
{
public:
    // Empty document: version 0, emitter and recipient addresses in Brazil (1058, "BRASIL").
    TNFe();

    TinfNFe infNFe;
    TIde Ide;
    TEmit Emit;
    TAvulsa Avulsa;
    TDest Dest;
    TRetirada Retirada;
    TEntrega Entrega;
    TautXMLCollection autXML;
    TDetCollection Det;
    TTotal Total;
    TTransp Transp;
    TCobr Cobr;
    TpagCollection pag;
    TinfIntermed infIntermed;
    TInfAdic InfAdic;
    TExporta exporta;
    TCompra compra;
    Tcana cana;
    TinfNFeSupl infNFeSupl;
    // These values match the document only as it was when signed. Changing signed content
    // afterwards leaves them out of date, and Assign copies them together with the rest.
    TSignature signature;  // XML-DSig values
    TProcNFe procNFe;      // authorisation protocol and nfeProc builder
    TinfRespTec infRespTec;
    Tagropecuario agropecuario;
    TIBSCBSSelTot IBSCBSSelTot;  // not written nor read
};
