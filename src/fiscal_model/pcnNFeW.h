#pragma once

#include <QString>

#include "pcnConversao.h"
#include "pcnGerador.h"
#include "pcnNFe.h"

// Options of the NF-e writer (the generator has its own TGeradorOpcoes).
class TNFeWOpcoes
{
public:
    const bool GerarTagIPIparaNaoTributado = true;   // read-only
    bool GerarTXTSimultaneamente = false;            // inert: no TXT layout here
    bool NormatizarMunicipios = false;
    TpcnTagAssinatura GerarTagAssinatura = taSomenteSeAssinada;
    QString PathArquivoMunicipios;
    const bool ValidarInscricoes = false;            // read-only
    const bool ValidarListaServicos = false;         // read-only
    bool CamposFatObrigatorios = true;
    TForcarGeracaoTag ForcarGerarTagRejeicao938 = fgtNunca;
    TForcarGeracaoTag ForcarGerarTagRejeicao906 = fgtNunca;
};

// Writes one TNFe as the XML text of an NF-e (model 55) or NFC-e (model 65),
// layout versions 2.00 to 4.00, group by group through its TGerador. Bad values
// never stop it: each one becomes an alert line, and GerarXml is true only when
// the alert list ends empty.
class TNFeW
{
public:
    explicit TNFeW(TNFe* AOwner);
    TNFeW(const TNFeW&) = delete;
    TNFeW& operator=(const TNFeW&) = delete;

    TGerador Gerador;
    TNFe* NFe;
    TNFeWOpcoes Opcoes;
    int IdCSRT = 0;
    QString CSRT;
    // Published settings that GerarXml does not read (it takes them from the model).
    TpcnVersaoDF VersaoDF = ve400;
    TpcnModeloDF ModeloDF = moNFe;
    TpcnTipoAmbiente tpAmb = taHomologacao;
    TpcnTipoEmissao tpEmis = teNormal;

    // Writes the whole document into Gerador.ArquivoFormatoXML; overwrites
    // infNFe.ID, Ide.cDV and Ide.cNF in the model.
    bool GerarXml();
    // Right after GerarXml of a document before its protocol: what follows infNFe inside NFe (the
    // NFC-e's supplement, the signature) written again from the model into the text GerarXml left,
    // the alerts of that part in place of the ones it gave there. False, with nothing changed,
    // where the text is of another shape (indented, with its protocol...).
    bool RefazerFimDaNFe();
    // The 44-digit key followed by "-nfe.xml".
    QString ObterNomeArquivo() const;

    // "Número de ocorrências maior que o máximo permitido - Máximo N"
    static QString MsgMaximo(int maximo);

private:
    bool FUsar_tcDe4 = false;
    TpcnTipoCampo FormatoValor4ou2 = tcDe2;
    TpcnTipoCampo FormatoValor10ou4 = tcDe10;
    QString FVersao;
    QString FChaveNFe;
    int FVersaoNum = 0; // version x 100: 200, 300, 310, 400
    qsizetype FAlertasAntesDoFim = -1; // of the last GerarXml, before the part after infNFe

    // Frame helpers
    // The value's own offset when it was read with one, else the configured zone.
    QString DataHoraComFuso(const TDataHoraFuso& dataHora) const;
    bool ForcarTag938() const;
    bool ForcarTag906() const;
    static void SufixoGrupoICMS(TpcnCSTIcms cst, int versao, QString& sufixo);
    void AlertaMaximo(int quantidade, int maximo, const QString& ID, const QString& TAG,
                      const QString& Descricao);
    void AjustarMunicipioUF(int& cMun, QString& xMun, QString& UF, int cPais);

    void GerarFimDaNFe();

    // Identification and parties
    void GerarIde();
    void GerarIdeNFref();
    void GerarIderefNFe(int i);
    void GerarIderefNF(int i);
    void GerarIderefNFP(int i);
    void GerarIderefCTe(int i);
    void GerarRefECF(int i);
    void GerarEmit();
    void GerarEmitEnderEmit();
    void GerarAvulsa();
    void GerarDest();
    void GerarDestEnderDest(QString& UF);
    void GerarRetirada();
    void GerarEntrega();
    void GerarautXML();

    // Items and products
    void GerarDet();
    void GerarDetProd(int i);
    void GerarDetProdNVE(int i);
    void GerarDetProdgCred(int i);
    void GerarDetProdDI(int i);
    void GerarDetProdDIadi(int i, int j);
    void GerarDetProddetExport(int i);
    void GerarDetProdRastro(int i);
    void GerarDetProdveicProd(int i);
    void GerarDetProdmed(int i);
    void GerarDetProdarma(int i);
    void GerarDetProdcomb(int i);
    void GerarDetProdcombCIDE(int i);
    void GerarDetProdcombencerrante(int i);
    void GerarDetProdcomborigComb(int i);
    void GerarDetProdcombICMSComb(int i);
    void GerarDetProdcombICMSInter(int i);
    void GerarDetProdcombICMSCons(int i);
    void GerarDetImposto(int i);

    // Item tax groups (pcnNFeW_Impostos.cpp)
    void GerarDetImpostoICMS(int i);
    void GerarDetImpostoIPI(int i);
    void GerarDetImpostoII(int i);
    void GerarDetImpostoPIS(int i);
    void GerarDetImpostoPISST(int i);
    void GerarDetImpostoCOFINS(int i);
    void GerarDetImpostoCOFINSST(int i);
    void GerarDetImpostoISSQN(int i);
    void GerarDetImpostoICMSUFDest(int i);
    void GerarDetDevol(int i);
    void GerarDetObsItem(int i);

    // Totals, billing, payment
    void GerarTotal();
    void GerarTotalICMSTotal();
    void GerarTotalISSQNtot();
    void GerarTotalretTrib();
    void GerarCobr();
    void GerarCobrFat();
    void GerarCobrDup();
    void GerarPag();
    void GerarinfIntermed();

    // Transport
    void GerarTransp();
    void GerarTranspTransporta();
    void GerarTranspRetTransp();
    void GerarTranspVeicTransp();
    void GerarTranspReboque();
    void GerarTranspVol();
    void GerarTranspVolLacres(int i);

    // Additional information and closing groups
    void GerarInfAdic();
    void GerarInfAdicObsCont();
    void GerarInfAdicObsFisco();
    void GerarInfAdicProcRef();
    void GerarExporta();
    void GerarCompra();
    void GerarCana();
    void GerarForDia();
    void GerarDeduc();
    void GerarinfRespTec();
    void GerarAgropecuario();
};

// A Currency as a generator value.
inline QVariant ValorNFe(Currency c) { return QVariant::fromValue(c); }

// One free-text observation group: <tag xCampo="..."><xTexto>..</xTexto></tag>, with the
// alerts on the field name's size.
void GerarObservacaoCampo(TGerador& G, const QString& tag, const QString& xCampo, const QString& xTexto,
                          const QString& idGrupo, const QString& idCampo, const QString& idTexto);
