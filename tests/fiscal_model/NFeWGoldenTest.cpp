// Golden documents of the NF-e writer: each case builds a document with a fixed clock, time
// zone and numeric code, writes it and compares the text byte for byte with its file under
// tests/fiscal_model/data/golden. Every 4.00 document is also validated against the official
// schema. CARAVO_GRAVAR_GOLDEN=1 rewrites the files (review the diff before committing).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <functional>

#include "CrvDFeUtil.h"
#include "support/NFeFixture.h"
#include "pcnNFeW.h"
#include "support/EsquemaNFe.h"
#include "support/TestEnv.h"

using namespace nfe_teste;

namespace {

// Calendar dates in the cases leave out the time and get midnight; the protocol's receipt time
// passes all six values.
TDateTime Data(int a, int m, int d, int h = 0, int mi = 0, int s = 0)
{
    return ParaTDateTime(QDateTime(QDate(a, m, d), QTime(h, mi, s)));
}

// Builds the key of a referenced document from fixed inputs, so the digits are the same on each
// run. Only the model varies between calls: 55 for an NF-e, 57 for a CT-e.
QString ChaveReferenciada(int modelo)
{
    return GerarChaveAcesso(35, Data(2024, 2, 10), QStringLiteral("11222333000181"), 1, 77, 1, 87654321, modelo, -1);
}

const QString kQrBase = QStringLiteral("https://www.homologacao.nfce.fazenda.sp.gov.br/NFCeConsultaPublica/Paginas/ConsultaQRCode.aspx?p=");

// Used by the 4.00 cases of model 65. The 3.10 case for that model does without the supplement.
void QrCode(TNFe& n)
{
    // the key is the document's own once written; the writer does not check it
    n.infNFeSupl.qrCode = kQrBase + QStringLiteral("35240311222333000181650010000001231123456780|2|2|1|0123456789ABCDEF0123456789ABCDEF01234567");
    n.infNFeSupl.urlChave = QStringLiteral("https://www.homologacao.nfce.fazenda.sp.gov.br/consulta");
}

// Appends an item and returns a reference to it inside `n.Det`, so a caller can go on changing it.
// The quantity is 1, hence the unit price equals the total: for "1.50" both are 1.5. The tax codes
// chosen need no bases or rates, which keeps the item complete with few fields. The document's
// totals are left as they were; a case that depends on them sets them itself.
TDetCollectionItem& NovoItem(TNFe& n, int nItem, const char* cProd, const char* xProd, const char* valor)
{
    TDetCollectionItem& it = n.Det.New();
    TProd& p = it.Prod;
    p.nItem = nItem;
    p.cProd = QString::fromUtf8(cProd);
    p.xProd = QString::fromUtf8(xProd);
    p.NCM = QStringLiteral("96081000");
    p.CFOP = QStringLiteral("5102");
    p.uCom = QStringLiteral("UN");
    p.qCom = M("1");
    // Price and total are parsed from the same text, one as a double and the other as `Currency`,
    // so the two cannot drift apart.
    p.vUnCom = Currency::ParseXml(QString::fromLatin1(valor)).ToDouble();
    p.vProd = M(valor);
    p.uTrib = QStringLiteral("UN");
    p.qTrib = M("1");
    p.vUnTrib = p.vUnCom;
    it.Imposto.ICMS.orig = oeNacional;
    it.Imposto.ICMS.CST = cst41;
    it.Imposto.PIS.CST = pis07;
    it.Imposto.COFINS.CST = cof07;
    return it;
}

// One golden document. `montar` changes the basic document, `opcoes` changes the writer, and
// `nome` is at once the file name without its extension and the label in failure messages. Two
// cases with the same name would therefore compare against one file, and rewriting would leave the
// text of the later one.
struct CasoGolden {
    QString nome;
    int modelo;
    double versao;
    // Called without a check, so it must hold a function; calling an empty `std::function` throws.
    // A case with nothing to change passes an empty lambda.
    std::function<void(TNFe&)> montar;
    // May stay null, which leaves the writer with the settings that all the cases share.
    std::function<void(TNFeW&)> opcoes = nullptr;
    // Compared as a whole list, so with the default of none any alert fails the case.
    QStringList alertas = {};   // expected alert lines (usually none)
    bool esquemaRecusa = false; // the layout deliberately writes what the schema refuses
};

// Whole-document cases. Each entry states only its differences from the basic document, so a
// change to that document in the fixture shows up in many golden files at once. A document added
// here also needs its file in the golden folder, and the round-trip test will then read that file
// as well.
QList<CasoGolden> CasosDocumento()
{
    QList<CasoGolden> c;
    c.append({QStringLiteral("nfe55_v400_basico"), 55, 4.0, [](TNFe&) {}});
    // The payment term is set on `Ide` in this layout; the 4.00 card case below sets it on a
    // payment instead.
    c.append({QStringLiteral("nfe55_v310_basico"), 55, 3.10, [](TNFe& n) { n.Ide.indPag = ipPrazo; }});
    c.append({QStringLiteral("nfce65_v400_cartao"), 65, 4.0, [](TNFe& n) {
                  QrCode(n);
                  // The basic document already holds a payment, which `nfe55_v400_completo` relies
                  // on with `pag[0]`. Without the `Clear` that payment would be written ahead of
                  // the two added here. They make 3 + 7 = 10, and the change of 5 brings the
                  // amount back to 5.
                  n.pag.Clear();
                  TpagCollectionItem& a = n.pag.New();
                  a.tPag = fpCartaoCredito;
                  a.vPag = M("3");
                  a.tpIntegra = tiPagNaoIntegrado;
                  a.CNPJ = QStringLiteral("01027058000191");
                  a.tBand = bcMasterCard;
                  a.cAut = QStringLiteral("AUT123456");
                  TpagCollectionItem& b = n.pag.New();
                  b.tPag = fpDinheiro;
                  b.vPag = M("7");
                  b.indPag = ipVista;
                  n.pag.vTroco = M("5");
              }});
    c.append({QStringLiteral("nfce65_v310_pagamentos"), 65, 3.10, [](TNFe& n) {
                  n.pag.Clear();
                  TpagCollectionItem& a = n.pag.New();
                  a.tPag = fpCartaoDebito;
                  a.vPag = M("2");
                  a.tpIntegra = tiPagIntegrado;
                  a.CNPJ = QStringLiteral("01027058000191");
                  a.tBand = bcVisa;
                  a.cAut = QStringLiteral("998877");
                  TpagCollectionItem& b = n.pag.New();
                  b.tPag = fpDinheiro;
                  b.vPag = M("3");
                  n.pag.vTroco = M("5");
              }});
    c.append({QStringLiteral("nfce65_v400_homologacao"), 65, 4.0, [](TNFe& n) {
                  QrCode(n);
                  n.Ide.tpAmb = taHomologacao;
                  // The list order and the item numbers disagree on purpose of the data: number 2
                  // stands first in the list and number 1 second. The golden file thereby fixes
                  // how the writer orders and treats items when the two differ.
                  n.Det[0].Prod.nItem = 2;
                  NovoItem(n, 1, "0002", "Borracha branca", "1.50");
                  n.Dest.CNPJCPF = QStringLiteral("11144477735");
                  n.Dest.xNome = QStringLiteral("Consumidor");
              }});
    c.append({QStringLiteral("nfe55_v400_homologacao"), 55, 4.0, [](TNFe& n) { n.Ide.tpAmb = taHomologacao; }});
    c.append({QStringLiteral("nfe55_v400_estrangeiro"), 55, 4.0, [](TNFe& n) {
                  n.Ide.idDest = doExterior;
                  n.Ide.indFinal = cfNao;
                  n.Det[0].Prod.CFOP = QStringLiteral("7102");
                  TDest& d = n.Dest;
                  // The basic receiver is a domestic one, so its document number is emptied before
                  // the foreign ID is given. The municipality, UF and CEP below are cleared for
                  // the same reason, since a leftover Brazilian value would contradict the address
                  // abroad. The CFOP beginning with 7 marks the export and must go together with
                  // `doExterior`.
                  d.CNPJCPF.clear();
                  d.idEstrangeiro = QStringLiteral("P1234567");
                  d.xNome = QStringLiteral("Importadora del Sur S.A.");
                  d.EnderDest.xLgr = QStringLiteral("Avenida Corrientes");
                  d.EnderDest.nro = QStringLiteral("1500");
                  d.EnderDest.xBairro = QStringLiteral("San Nicolas");
                  d.EnderDest.cMun = 0;
                  d.EnderDest.xMun = QStringLiteral("Buenos Aires");
                  d.EnderDest.UF = QString();
                  d.EnderDest.CEP = 0;
                  d.EnderDest.cPais = 639;
                  d.EnderDest.xPais = QStringLiteral("ARGENTINA");
                  d.indIEDest = inNaoContribuinte;
                  n.exporta.UFSaidaPais = QStringLiteral("SP");
                  n.exporta.xLocExporta = QStringLiteral("Porto de Santos");
                  n.exporta.xLocDespacho = QStringLiteral("Recinto Alfandegado");
              }});
    c.append({QStringLiteral("nfe55_v400_referencias"), 55, 4.0, [](TNFe& n) {
                  n.Ide.finNFe = fnDevolucao;
                  // Five references, each using a different variant: an NF-e key, a paper invoice,
                  // a rural producer's invoice, a CT-e key and a fiscal printer coupon. An entry
                  // fills a single variant and leaves the others empty. Every entry is completed
                  // before the next `New()`, so the code does not depend on an earlier reference
                  // staying valid while the collection grows.
                  TNFrefCollectionItem& a = n.Ide.NFref.New();
                  a.refNFe = ChaveReferenciada(55);
                  TNFrefCollectionItem& b = n.Ide.NFref.New();
                  b.RefNF.cUF = 35;
                  // Year and month in two digits each: 2401 is January 2024, and 2312 further down
                  // is December 2023.
                  b.RefNF.AAMM = QStringLiteral("2401");
                  b.RefNF.CNPJ = QStringLiteral("11222333000181");
                  b.RefNF.modelo = 1;
                  b.RefNF.serie = 1;
                  b.RefNF.nNF = 4567;
                  TNFrefCollectionItem& p = n.Ide.NFref.New();
                  p.RefNFP.cUF = 35;
                  p.RefNFP.AAMM = QStringLiteral("2312");
                  p.RefNFP.CNPJCPF = QStringLiteral("11144477735");
                  p.RefNFP.IE = QStringLiteral("ISENTO");
                  p.RefNFP.modelo = QStringLiteral("04");
                  p.RefNFP.serie = 2;
                  p.RefNFP.nNF = 88;
                  TNFrefCollectionItem& t = n.Ide.NFref.New();
                  t.refCTe = ChaveReferenciada(57);
                  TNFrefCollectionItem& e = n.Ide.NFref.New();
                  e.RefECF.modelo = ECFModRef2D;
                  e.RefECF.nECF = QStringLiteral("1");
                  e.RefECF.nCOO = QStringLiteral("4321");
                  n.Det[0].Prod.CFOP = QStringLiteral("5202");
                  n.Det[0].pDevol = M("100");
                  n.Det[0].vIPIDevol = M("0");
              }});
    c.append({QStringLiteral("nfe55_v400_veiculo"), 55, 4.0, [](TNFe& n) {
                  // The vehicle group is a member of the product, not a collection, so filling its
                  // fields is what brings it into the document. Weights and traction are strings
                  // and are given with their four decimals already in place.
                  TveicProd& v = n.Det[0].Prod.veicProd;
                  v.tpOP = toVendaConcessionaria;
                  v.chassi = QStringLiteral("9BWZZZ377VT004251");
                  v.cCor = QStringLiteral("01");
                  v.xCor = QStringLiteral("PRETA");
                  v.pot = QStringLiteral("110");
                  v.Cilin = QStringLiteral("1600");
                  v.pesoL = QStringLiteral("1100.0000");
                  v.pesoB = QStringLiteral("1250.0000");
                  v.nSerie = QStringLiteral("AB1234567");
                  v.tpComb = QStringLiteral("16");
                  v.nMotor = QStringLiteral("MOT123456789");
                  v.CMT = QStringLiteral("1650.0000");
                  v.dist = QStringLiteral("2500");
                  v.anoMod = 2024;
                  v.anoFab = 2023;
                  v.tpPint = QStringLiteral("M");
                  v.tpVeic = 6;
                  v.espVeic = 1;
                  v.VIN = QStringLiteral("N");
                  v.condVeic = cvAcabado;
                  v.cMod = QStringLiteral("123456");
                  v.cCorDENATRAN = QStringLiteral("02");
                  v.lota = 5;
                  v.tpRest = 0;
              }});
    c.append({QStringLiteral("nfe55_v400_medicamento"), 55, 4.0, [](TNFe& n) {
                  TProd& p = n.Det[0].Prod;
                  p.NCM = QStringLiteral("30049099");
                  // In 4.00 the batch, its quantity and its dates belong to `rastro`, while `med`
                  // keeps the registration code and the price. The 3.10 case below puts the batch
                  // data into `med` itself, so the two cases cover both placements.
                  TRastroCollectionItem& r = p.rastro.New();
                  r.nLote = QStringLiteral("L2024A");
                  r.qLote = M("2");
                  r.dFab = Data(2024, 1, 10);
                  r.dVal = Data(2026, 1, 10);
                  TMedCollectionItem& m = p.med.New();
                  m.cProdANVISA = QStringLiteral("1234567890123");
                  m.vPMC = M("12.34");
              }});
    c.append({QStringLiteral("nfe55_v310_medicamento"), 55, 3.10, [](TNFe& n) {
                  TProd& p = n.Det[0].Prod;
                  p.NCM = QStringLiteral("30049099");
                  TMedCollectionItem& m = p.med.New();
                  m.nLote = QStringLiteral("L2024A");
                  m.qLote = M("2");
                  m.dFab = Data(2024, 1, 10);
                  m.dVal = Data(2026, 1, 10);
                  m.vPMC = M("12.34");
              }});
    c.append({QStringLiteral("nfe55_v400_arma"), 55, 4.0, [](TNFe& n) {
                  TArmaCollectionItem& a = n.Det[0].Prod.arma.New();
                  a.tpArma = taUsoPermitido;
                  a.nSerie = QStringLiteral("SER123");
                  a.nCano = QStringLiteral("CAN456");
                  // The text ends in a double quote for the inch sign, a character that the writer
                  // has to escape.
                  a.descr = QStringLiteral("Espingarda calibre 12, cano 28\"");
                  n.Det[0].Prod.NCM = QStringLiteral("93032000");
              }});
    c.append({QStringLiteral("nfe55_v400_combustivel"), 55, 4.0, [](TNFe& n) {
                  TProd& p = n.Det[0].Prod;
                  p.NCM = QStringLiteral("27111910");
                  p.CFOP = QStringLiteral("5656");
                  p.uCom = QStringLiteral("KG");
                  p.uTrib = QStringLiteral("KG");
                  // This `c` is the fuel group and hides the list of the same name outside the
                  // lambda, which is not captured. The quantities agree with each other: the pump
                  // counter runs from 1000 to 1013, which is 13, and 13 * 0.1 gives the CIDE value
                  // of 1.3.
                  TComb& c = p.comb;
                  c.cProdANP = 210203001;
                  c.descANP = QStringLiteral("GLP");
                  c.pGLP = M("100");
                  c.vPart = M("4.5");
                  c.CODIF = QStringLiteral("123456");
                  c.qTemp = M("13");
                  c.UFcons = QStringLiteral("SP");
                  c.CIDE.qBCProd = M("13");
                  c.CIDE.vAliqProd = M("0.1");
                  c.CIDE.vCIDE = M("1.3");
                  c.encerrante.nBico = 1;
                  c.encerrante.nTanque = 2;
                  c.encerrante.vEncIni = M("1000");
                  c.encerrante.vEncFin = M("1013");
                  c.pBio = M("12");
                  // One origin covers the whole product, so its share is 100.
                  TorigCombCollectionItem& o = c.origComb.New();
                  o.indImport = iiNacional;
                  o.cUFOrig = 35;
                  o.pOrig = M("100");
              }});
    c.append({QStringLiteral("nfe55_v400_completo"), 55, 4.0,
              [](TNFe& n) {
                  // Fills many optional groups in one document, which also exercises their order
                  // relative to each other; the schema would refuse a group in the wrong place.
                  n.Emit.IM = QStringLiteral("1234567");
                  n.Emit.CNAE = QStringLiteral("4761003");
                  n.Dest.Email = QStringLiteral("cliente@example.com");
                  n.Retirada.CNPJCPF = QStringLiteral("11222333000181");
                  n.Retirada.xLgr = QStringLiteral("Rua do Deposito");
                  n.Retirada.nro = QStringLiteral("10");
                  n.Retirada.xBairro = QStringLiteral("Industrial");
                  n.Retirada.cMun = 3550308;
                  n.Retirada.xMun = QStringLiteral("Sao Paulo");
                  n.Retirada.UF = QStringLiteral("SP");
                  n.Entrega.CNPJCPF = QStringLiteral("11144477735");
                  n.Entrega.xNome = QStringLiteral("Cliente da Silva");
                  n.Entrega.xLgr = QStringLiteral("Rua da Entrega");
                  n.Entrega.nro = QStringLiteral("S/N");
                  n.Entrega.xBairro = QStringLiteral("Vila Nova");
                  n.Entrega.cMun = 3304557;
                  n.Entrega.xMun = QStringLiteral("Rio de Janeiro");
                  n.Entrega.UF = QStringLiteral("RJ");
                  // Given with punctuation. The schema accepts digits only for this number, and
                  // the case does not expect a refusal, so the punctuation must be gone in the
                  // text written.
                  n.autXML.New().CNPJCPF = QStringLiteral("99.999.999/0001-91");
                  n.Cobr.Fat.nFat = QStringLiteral("123");
                  n.Cobr.Fat.vOrig = M("5");
                  n.Cobr.Fat.vLiq = M("5");
                  TDupCollectionItem& d = n.Cobr.Dup.New();
                  d.nDup = QStringLiteral("001");
                  d.dVenc = Data(2024, 4, 5);
                  d.vDup = M("5");
                  // Changes the payment of the basic document in place; nothing is added, so its
                  // amount stays.
                  n.pag[0].tPag = fpBoletoBancario;
                  TTransp& t = n.Transp;
                  t.modFrete = mfContaEmitente;
                  t.Transporta.CNPJCPF = QStringLiteral("11222333000181");
                  t.Transporta.xNome = QStringLiteral("Transportes Rapidos");
                  // The blanks around the word are part of the case, as they are in ` Regime `
                  // below. The schema does not accept them at the edges of these values, so the
                  // writer has to trim.
                  t.Transporta.IE = QStringLiteral(" ISENTO ");
                  t.Transporta.xEnder = QStringLiteral("Rodovia 1, km 2");
                  t.Transporta.xMun = QStringLiteral("Campinas");
                  t.Transporta.UF = QStringLiteral("SP");
                  t.veicTransp.placa = QStringLiteral("ABC1D23");
                  t.veicTransp.UF = QStringLiteral("SP");
                  TReboqueCollectionItem& r = t.Reboque.New();
                  r.placa = QStringLiteral("XYZ9876");
                  r.UF = QStringLiteral("MG");
                  TVolCollectionItem& v = t.Vol.New();
                  v.qVol = 2;
                  v.esp = QStringLiteral("CAIXA");
                  v.pesoL = M("1.5");
                  v.pesoB = M("1.75");
                  v.Lacres.New().nLacre = QStringLiteral("L-001");
                  // A line break and an accented letter inside one value: the golden file fixes
                  // how the break is written and that the letter comes out as UTF-8.
                  n.InfAdic.infCpl = QStringLiteral("Pedido 42\r\nEntregar pela manhã");
                  TobsContCollectionItem& oc = n.InfAdic.obsCont.New();
                  oc.xCampo = QStringLiteral("Vendedor");
                  oc.xTexto = QStringLiteral("Maria & José");
                  TobsFiscoCollectionItem& of = n.InfAdic.obsFisco.New();
                  of.xCampo = QStringLiteral(" Regime ");
                  of.xTexto = QStringLiteral("Especial");
                  TprocRefCollectionItem& pr = n.InfAdic.procRef.New();
                  pr.nProc = QStringLiteral("PROC-1");
                  pr.indProc = ipSEFAZ;
                  pr.tpAto = taTermoAcordo;
                  n.compra.xPed = QStringLiteral("PED-77");
                  n.infRespTec.CNPJ = QStringLiteral("99999999000191");
                  n.infRespTec.xContato = QStringLiteral("Suporte Caravo");
                  n.infRespTec.email = QStringLiteral("suporte@example.com");
                  n.infRespTec.fone = QStringLiteral("1140028922");
                  n.Det[0].infAdProd = QStringLiteral("Cor azul");
                  n.Det[0].obsCont.xCampo = QStringLiteral("Lote");
                  n.Det[0].obsCont.xTexto = QStringLiteral("A1");
              },
              [](TNFeW& w) {
                  // These belong to the writer, not to the model, because the document carries a
                  // hash and not the code it is made from. The round-trip test repeats the same
                  // code as a literal to obtain the same hash, so a change here must be made there
                  // too, and the golden file written again.
                  w.IdCSRT = 1;
                  w.CSRT = QStringLiteral("G8063VRTNDMO886SFNK5LDUDEI24XJ22YIPO");
              }});
    c.append({QStringLiteral("nfe55_v400_protocolo"), 55, 4.0, [](TNFe& n) {
                  n.procNFe.nProt = QStringLiteral("135240000012345");
                  n.procNFe.tpAmb = taProducao;
                  n.procNFe.verAplic = QStringLiteral("SP_NFE_PL009_V4");
                  // The key is a literal because `montar` runs before the write. The frame test
                  // can take it from `infNFe.ID`, since there an earlier write has filled it.
                  n.procNFe.chNFe = QStringLiteral("35240311222333000181550010000001231123456788");
                  n.procNFe.dhRecbto = Data(2024, 3, 5, 14, 8, 0);
                  n.procNFe.digVal = QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAAAAA=");
                  n.procNFe.cStat = 100;
                  n.procNFe.xMotivo = QStringLiteral("Autorizado o uso da NF-e");
              }});
    return c;
}

// Lies in the source tree, so rewritten files show up as changes to the sources. The round-trip
// test reads every XML file in this folder, which makes it a second user of whatever is stored
// here.
QString PastaGolden() { return caravo::test::PastaFontes() + QStringLiteral("/tests/fiscal_model/data/golden"); }

// Writes the case and compares it with its golden file; returns the text written.
QByteArray ConferirGolden(const CasoGolden& caso)
{
    // The order of the steps matters. The basic document comes first, then the signature, then the
    // case's own changes, so that a case can override either of them. The shared writer option is
    // set before `opcoes` for the same reason, and all of it must be in place before `GerarXml`.
    TNFe n;
    PreencherBasico(n, caso.modelo, caso.versao);
    AssinaturaFicticia(n);
    caso.montar(n);
    TNFeW w(&n);
    w.Opcoes.ForcarGerarTagRejeicao938 = fgtSempre; // as the program runs
    if (caso.opcoes)
        caso.opcoes(w);
    w.GerarXml();
    // The return value of the write is not used; the list of alerts says more, and a difference
    // prints the alerts themselves.
    EXPECT_EQ(w.Gerador.ListaDeAlertas, caso.alertas) << w.Gerador.ListaDeAlertas.join(u'\n').toStdString();
    const QByteArray xml = w.Gerador.ArquivoFormatoXML;
    const QString arquivo = PastaGolden() + QLatin1Char('/') + caso.nome + QStringLiteral(".xml");
    // Only the presence of the variable counts, so `CARAVO_GRAVAR_GOLDEN=0` rewrites the files as
    // well. After writing, the run continues with the comparison, which then reads back the bytes
    // just stored; in this mode it can reveal a failed write but no difference from the former
    // text.
    if (qEnvironmentVariableIsSet("CARAVO_GRAVAR_GOLDEN")) {
        QDir().mkpath(PastaGolden());
        // Limited to this block: its destructor closes the file and flushes the bytes before the
        // outer `f` opens the same path for reading.
        QFile f(arquivo);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(xml);
    }
    QFile f(arquivo);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << arquivo.toStdString();
    // A file that cannot be opened gives an empty text, so a new case without its golden file
    // fails here too.
    EXPECT_EQ(f.readAll().toStdString(), xml.toStdString());
    if (caso.versao >= 4.0) {
        // The protocol number decides the outermost element of the text, `NFe` or `nfeProc`, and
        // each of the two has its own schema.
        const QString esquema = n.procNFe.nProt.isEmpty() ? caravo::test::EsquemaNFe400()
                                                          : caravo::test::EsquemaProcNFe400();
        const QString erros = caravo::test::ErrosDeEsquema(xml, esquema);
        // A case marked as refused has to produce errors. If the writer or the schema changes so
        // that the document passes, the mark must be removed. Below 4.00 the mark has no effect,
        // because no schema check takes place.
        if (caso.esquemaRecusa)
            EXPECT_FALSE(erros.isEmpty());
        else
            EXPECT_EQ(erros.toStdString(), std::string());
    }
    return xml;
}

// One ICMS group, independent of the layout version: the test turns each entry into four
// documents. The codes are applied first and `valores` afterwards, on a group that has just been
// reset, so `valores` lists all the amounts the group holds.
struct CasoICMS {
    const char* nome;
    TpcnCRT crt;
    TpcnCSTIcms cst;
    TpcnCSOSNIcms csosn;
    std::function<void(TICMS&)> valores;
    bool esquemaRecusa = false;
};

// One item per ICMS group, with the values its fields take.
QList<CasoICMS> CasosICMS()
{
    // The issuer's own tax: 18% of a base of 100 is 18.
    auto proprio = [](TICMS& i) {
        i.modBC = dbiValorOperacao;
        i.vBC = M("100");
        i.pICMS = M("18");
        i.vICMS = M("18");
    };
    // Substitution on top of the own tax: the base of 100 with a margin of 40% becomes 140, 18% of
    // that is 25.2, and less the 18 already due it leaves 7.2.
    auto st = [](TICMS& i) {
        i.modBCST = dbisMargemValorAgregado;
        i.pMVAST = M("40");
        i.vBCST = M("140");
        i.pICMSST = M("18");
        i.vICMSST = M("7.2");
    };
    auto fcp = [](TICMS& i) {
        i.vBCFCP = M("100");
        i.pFCP = M("2");
        i.vFCP = M("2");
    };
    // Calculated like the substitution above: 2% of 140 is 2.8, less the 2 of the own FCP, which
    // leaves 0.8.
    auto fcpst = [](TICMS& i) {
        i.vBCFCPST = M("140");
        i.pFCPST = M("2");
        i.vFCPST = M("0.8");
    };
    // Tax retained earlier: 18% of 50 is 9, made up of 5 from the substitute and 4 retained.
    auto retido = [](TICMS& i) {
        i.vBCSTRet = M("50");
        i.pST = M("18");
        i.vICMSSubstituto = M("5");
        i.vICMSSTRet = M("4");
    };
    // The helpers above are locals of this function, while the lambdas in the list live on after
    // it returns. They are therefore captured by copy; a capture by reference would be left
    // dangling.
    QList<CasoICMS> c;
    // Sets the two FCP fields directly instead of calling `fcp`, because the group for CST 00 has
    // a rate and a value but no base for the FCP.
    c.append({"icms00", crtRegimeNormal, cst00, csosnVazio, [=](TICMS& i) { proprio(i); i.pFCP = M("2"); i.vFCP = M("2"); }});
    c.append({"icms10", crtRegimeNormal, cst10, csosnVazio, [=](TICMS& i) {
                  proprio(i); fcp(i); st(i); fcpst(i);
                  i.vICMSSTDeson = M("1");
                  i.motDesICMSST = mdiOutros;
              }});
    c.append({"icms20", crtRegimeNormal, cst20, csosnVazio, [=](TICMS& i) {
                  proprio(i); fcp(i);
                  i.pRedBC = M("10");
                  i.vICMSDeson = M("1.8");
                  i.motDesICMS = mdiOutros;
                  i.indDeduzDeson = tieSim;
              }});
    c.append({"icms30", crtRegimeNormal, cst30, csosnVazio, [=](TICMS& i) {
                  // Substitution without a tax of its own, hence no call to `proprio`.
                  st(i); fcpst(i);
                  i.vICMSDeson = M("1");
                  i.motDesICMS = mdiSuframa;
              }});
    c.append({"icms40", crtRegimeNormal, cst40, csosnVazio, [](TICMS& i) {
                  i.vICMSDeson = M("3");
                  i.motDesICMS = mdiSuframa;
              }});
    c.append({"icms41", crtRegimeNormal, cst41, csosnVazio, [](TICMS&) {}});
    c.append({"icms50", crtRegimeNormal, cst50, csosnVazio, [](TICMS&) {}});
    c.append({"icms51", crtRegimeNormal, cst51, csosnVazio, [=](TICMS& i) {
                  // Has to run first, since it sets `vICMS` to 18 and the deferral below replaces
                  // it. The tax of the operation is 18, half of it is deferred, which is 9, and
                  // the other 9 remain due.
                  proprio(i);
                  i.pRedBC = M("0");
                  i.vICMSOp = M("18");
                  i.pDif = M("50");
                  i.vICMSDif = M("9");
                  i.vICMS = M("9");
                  i.pFCPDif = M("1");
                  i.vFCPDif = M("1");
                  i.vFCPEfet = M("1");
              }});
    // The same code twice, here without any value and below with all of them, so that both the
    // short and the full form of the group have a golden file.
    c.append({"icms60", crtRegimeNormal, cst60, csosnVazio, [](TICMS&) {}});
    c.append({"icms60_valores", crtRegimeNormal, cst60, csosnVazio, [=](TICMS& i) {
                  retido(i);
                  i.vBCFCPSTRet = M("50");
                  i.pFCPSTRet = M("2");
                  i.vFCPSTRet = M("1");
                  // The effective values: a reduction of 10% turns the base of 100 into 90, and
                  // 18% of 90 is 16.2.
                  i.pRedBCEfet = M("10");
                  i.vBCEfet = M("90");
                  i.pICMSEfet = M("18");
                  i.vICMSEfet = M("16.2");
              }});
    c.append({"icms70", crtRegimeNormal, cst70, csosnVazio, [=](TICMS& i) {
                  proprio(i); fcp(i); st(i); fcpst(i);
                  i.pRedBC = M("10");
                  i.vICMSDeson = M("1");
                  i.motDesICMS = mdiOutros;
              }});
    c.append({"icms90", crtRegimeNormal, cst90, csosnVazio, [=](TICMS& i) {
                  proprio(i); fcp(i); st(i); fcpst(i);
              }});
    // CST 90 with nothing but the code shows which parts of the group depend on values being
    // present.
    c.append({"icms90_vazio", crtRegimeNormal, cst90, csosnVazio, [](TICMS&) {}});
    // Code 10 again, but as `cstPart10`, which selects the group for tax shared between states;
    // `pBCOp` and `UFST` belong to it.
    c.append({"icmspart10", crtRegimeNormal, cstPart10, csosnVazio, [=](TICMS& i) {
                  proprio(i); st(i);
                  i.pRedBC = M("5");
                  i.pBCOp = M("100");
                  i.UFST = QStringLiteral("RJ");
              }});
    c.append({"icmspart90", crtRegimeNormal, cstPart90, csosnVazio, [=](TICMS& i) {
                  proprio(i); st(i);
                  i.pBCOp = M("100");
                  i.UFST = QStringLiteral("RJ");
              }});
    // Shares the number 41 with the `icms41` case but belongs to the hand-over group, which
    // carries the destination's base and value besides the retained ones. The reader's tests
    // expect the same distinction on the way back.
    c.append({"icmsst41", crtRegimeNormal, cstRep41, csosnVazio, [=](TICMS& i) {
                  retido(i);
                  i.vBCSTDest = M("50");
                  i.vICMSSTDest = M("6");
              }});
    c.append({"icmsst60", crtRegimeNormal, cstRep60, csosnVazio, [=](TICMS& i) {
                  retido(i);
                  i.vBCSTDest = M("50");
                  i.vICMSSTDest = M("6");
              }});
    // ICMSST writes only the FCP fields above zero; the schema wants the three together
    c.append({"icmsst60_fcp_parcial", crtRegimeNormal, cstRep60, csosnVazio, [=](TICMS& i) {
                  retido(i);
                  i.vBCSTDest = M("50");
                  i.vICMSSTDest = M("6");
                  i.pFCPSTRet = M("2");
              }, true});
    c.append({"icms02", crtRegimeNormal, cst02, csosnVazio, [](TICMS& i) {
                  // Single-phase tax is charged per quantity, not on a value: 100 units at 1.2
                  // give 120. The retained part in the next case works the same way, with 50 * 1.2
                  // = 60.
                  i.qBCMono = M("100");
                  i.adRemICMS = M("1.2");
                  i.vICMSMono = M("120");
              }});
    c.append({"icms15", crtSimplesNacional, cst15, csosnVazio, [](TICMS& i) {
                  i.qBCMono = M("100");
                  i.adRemICMS = M("1.2");
                  i.vICMSMono = M("120");
                  i.qBCMonoReten = M("50");
                  i.adRemICMSReten = M("1.2");
                  i.vICMSMonoReten = M("60");
                  i.pRedAdRem = M("30");
                  i.motRedAdRem = motTranspColetivo;
              }});
    c.append({"icms53", crtRegimeNormal, cst53, csosnVazio, [](TICMS& i) {
                  i.qBCMono = M("100");
                  i.adRemICMS = M("1.2");
                  // The operation's tax is 120, of which 50% is deferred, so 60 is deferred and 60
                  // remains as `vICMSMono`.
                  i.vICMSMonoOp = M("120");
                  i.pDif = M("50");
                  i.vICMSMonoDif = M("60");
                  i.vICMSMono = M("60");
              }});
    c.append({"icms61", crtRegimeNormal, cst61, csosnVazio, [](TICMS& i) {
                  i.qBCMonoRet = M("100");
                  i.adRemICMSRet = M("1.2");
                  i.vICMSMonoRet = M("120");
              }});
    // From here on the CSOSN holds the code and the CST is left at `cst00`. The `icms15` case
    // above shows that the issuer's regime alone does not decide: there a Simples issuer has a CST
    // and `csosnVazio`.
    c.append({"icmssn101", crtSimplesNacional, cst00, csosn101, [](TICMS& i) {
                  i.pCredSN = M("1.25");
                  i.vCredICMSSN = M("1.25");
              }});
    c.append({"icmssn102", crtSimplesNacional, cst00, csosn102, [](TICMS&) {}});
    c.append({"icmssn400", crtMEI, cst00, csosn400, [](TICMS&) {}});
    c.append({"icmssn201", crtSimplesNacional, cst00, csosn201, [=](TICMS& i) {
                  st(i); fcpst(i);
                  i.pCredSN = M("1.25");
                  i.vCredICMSSN = M("1.25");
              }});
    c.append({"icmssn202", crtSimplesNacional, cst00, csosn202, [=](TICMS& i) { st(i); }});
    c.append({"icmssn500", crtSimplesNacional, cst00, csosn500, [](TICMS&) {}});
    c.append({"icmssn900", crtSimplesNacional, cst00, csosn900, [=](TICMS& i) {
                  proprio(i); st(i); fcpst(i);
                  i.pCredSN = M("1.25");
                  i.vCredICMSSN = M("1.25");
              }});
    return c;
}

// IPI, II, PIS, COFINS, ISSQN and interstate branches.
QList<CasoGolden> CasosTributos()
{
    QList<CasoGolden> c;
    // Each branch is built for both layouts from the same lambda, so a difference between a
    // `_v310` file and its `_v400` partner comes from the writer. The lambdas capture nothing and
    // may safely outlive the loop variables.
    for (double versao : {3.10, 4.0}) {
        const QString v = versao >= 4.0 ? QStringLiteral("_v400") : QStringLiteral("_v310");
        c.append({QStringLiteral("ipi_aliquota") + v, 55, versao, [](TNFe& n) {
                      TIPI& i = n.Det[0].Imposto.IPI;
                      i.clEnq = QStringLiteral("ABC");
                      i.CST = ipi50;
                      // Tax by rate: 10% of 5 is 0.5. The next case reaches the same 0.5 by
                      // quantity, 2 units at 0.25, so the two forms differ in their fields and not
                      // in the amount.
                      i.vBC = M("5");
                      i.pIPI = M("10");
                      i.vIPI = M("0.5");
                  }});
        c.append({QStringLiteral("ipi_unidade") + v, 55, versao, [](TNFe& n) {
                      TIPI& i = n.Det[0].Imposto.IPI;
                      i.cEnq = QStringLiteral("301");
                      i.CST = ipi99;
                      i.qUnid = M("2");
                      i.vUnid = M("0.25");
                      i.vIPI = M("0.5");
                  }});
        c.append({QStringLiteral("ipi_naotributado") + v, 55, versao, [](TNFe& n) { n.Det[0].Imposto.IPI.CST = ipi53; }});
        c.append({QStringLiteral("ii_importacao") + v, 55, versao, [](TNFe& n) {
                      TProd& p = n.Det[0].Prod;
                      p.CFOP = QStringLiteral("3102");
                      // An import needs more than the tax: the product carries its declaration,
                      // and the declaration has at least one addition naming the manufacturer. The
                      // CFOP beginning with 3 marks goods coming from abroad.
                      TDICollectionItem& di = p.DI.New();
                      di.nDi = QStringLiteral("2412345678");
                      di.dDi = Data(2024, 2, 1);
                      di.xLocDesemb = QStringLiteral("Santos");
                      di.UFDesemb = QStringLiteral("SP");
                      di.dDesemb = Data(2024, 2, 3);
                      di.tpViaTransp = tvMaritima;
                      di.tpIntermedio = tiContaPropria;
                      di.cExportador = QStringLiteral("EXP01");
                      TAdiCollectionItem& a = di.adi.New();
                      a.nAdicao = 1;
                      a.nSeqAdi = 1;
                      a.cFabricante = QStringLiteral("FAB01");
                      n.Det[0].Imposto.II.vBc = M("5");
                      n.Det[0].Imposto.II.vII = M("0.6");
                  }});
        c.append({QStringLiteral("pis_cofins_aliquota") + v, 55, versao, [](TNFe& n) {
                      TImposto& i = n.Det[0].Imposto;
                      i.PIS.CST = pis01;
                      i.PIS.vBC = M("5");
                      i.PIS.pPIS = M("1.65");
                      // Rounded to cents: 1.65% of 5 is 0.0825, written as 0.08. The COFINS of
                      // 7.6% gives 0.38 exactly.
                      i.PIS.vPIS = M("0.08");
                      i.COFINS.CST = cof01;
                      i.COFINS.vBC = M("5");
                      i.COFINS.pCOFINS = M("7.6");
                      i.COFINS.vCOFINS = M("0.38");
                  }});
        c.append({QStringLiteral("pis_cofins_quantidade") + v, 55, versao, [](TNFe& n) {
                      TImposto& i = n.Det[0].Imposto;
                      i.PIS.CST = pis03;
                      // Charged by quantity: 2 * 0.1 = 0.2 for PIS and 2 * 0.2 = 0.4 for COFINS.
                      // No value base or percentage is set, which is what tells this form from the
                      // previous one.
                      i.PIS.qBCProd = M("2");
                      i.PIS.vAliqProd = M("0.1");
                      i.PIS.vPIS = M("0.2");
                      i.COFINS.CST = cof03;
                      i.COFINS.qBCProd = M("2");
                      i.COFINS.vAliqProd = M("0.2");
                      i.COFINS.vCOFINS = M("0.4");
                  }});
        c.append({QStringLiteral("pis_cofins_outras_st") + v, 55, versao, [](TNFe& n) {
                      TImposto& i = n.Det[0].Imposto;
                      // Mixes the forms within one item: PIS and its ST part go by rate, 1% of 5
                      // being 0.05, and COFINS and its ST part by quantity, 2 * 0.1 = 0.2. The two
                      // flags for inclusion in the total are set in opposite ways, so both values
                      // get written.
                      i.PIS.CST = pis99;
                      i.PIS.vBC = M("5");
                      i.PIS.pPIS = M("1");
                      i.PIS.vPIS = M("0.05");
                      i.COFINS.CST = cof49;
                      i.COFINS.qBCProd = M("2");
                      i.COFINS.vAliqProd = M("0.1");
                      i.COFINS.vCOFINS = M("0.2");
                      i.PISST.vBc = M("5");
                      i.PISST.pPis = M("1");
                      i.PISST.vPIS = M("0.05");
                      i.PISST.indSomaPISST = ispPISSTNaoCompoe;
                      i.COFINSST.qBCProd = M("2");
                      i.COFINSST.vAliqProd = M("0.1");
                      i.COFINSST.vCOFINS = M("0.2");
                      i.COFINSST.indSomaCOFINSST = iscCOFINSSTCompoe;
                  }});
        c.append({QStringLiteral("issqn_servico") + v, 55, versao, [](TNFe& n) {
                      TDetCollectionItem& d = n.Det[0];
                      d.Prod.NCM = QStringLiteral("00");
                      d.Prod.CFOP = QStringLiteral("5933");
                      // A service item: 5% of 5 is 0.25. The totals for services are filled here
                      // by hand with the same figures, since they are separate fields of the
                      // model.
                      TISSQN& s = d.Imposto.ISSQN;
                      s.vBC = M("5");
                      s.vAliq = M("5");
                      s.vISSQN = M("0.25");
                      s.cMunFG = 3550308;
                      s.cListServ = QStringLiteral("14.01");
                      // Given by number, so the case depends on the enum's value 0 and not on an
                      // enumerator's name.
                      s.indISS = static_cast<TpcnindISS>(0);
                      s.indIncentivo = iiNao;
                      n.Total.ISSQNtot.vServ = M("5");
                      n.Total.ISSQNtot.vBC = M("5");
                      n.Total.ISSQNtot.vISS = M("0.25");
                      n.Total.ISSQNtot.dCompet = Data(2024, 3, 5);
                      n.Total.ISSQNtot.cRegTrib = RTISSMEEPP;
                  }});
        c.append({QStringLiteral("icmsufdest") + v, 55, versao, [](TNFe& n) {
                      // The destination type, the receiver's state and municipality and the CFOP
                      // beginning with 6 all have to say interstate, or the document would
                      // contradict itself.
                      n.Ide.idDest = doInterestadual;
                      n.Dest.EnderDest.UF = QStringLiteral("RJ");
                      n.Dest.EnderDest.cMun = 3304557;
                      n.Dest.EnderDest.xMun = QStringLiteral("Rio de Janeiro");
                      n.Det[0].Prod.CFOP = QStringLiteral("6108");
                      TICMSUFDest& u = n.Det[0].Imposto.ICMSUFDest;
                      u.vBCUFDest = M("5");
                      u.vBCFCPUFDest = M("5");
                      u.pFCPUFDest = M("2");
                      // The destination gets the difference between the rates: 20% - 12% = 8% of 5
                      // is 0.4, with a share of 100%. The FCP is 2% of 5, which is 0.1. Both
                      // amounts are repeated in the totals below.
                      u.pICMSUFDest = M("20");
                      u.pICMSInter = M("12");
                      u.pICMSInterPart = M("100");
                      u.vFCPUFDest = M("0.1");
                      u.vICMSUFDest = M("0.4");
                      n.Total.ICMSTot.vFCPUFDest = M("0.1");
                      n.Total.ICMSTot.vICMSUFDest = M("0.4");
                  }});
    }
    return c;
}

} // namespace

// Runs every ICMS case in four layouts, with one file per combination, such as `icms00_v200` or
// `icms00_v310`. The checks are non-fatal, so one differing group does not hide the others, and
// the trace gives the name of the file concerned.
TEST(NFeWGolden, GruposICMSPorVersao)
{
    for (const CasoICMS& caso : CasosICMS()) {
        for (double versao : {2.0, 3.0, 3.10, 4.0}) {
            CasoGolden g;
            // `qRound` gives the integer 310 for 3.10 without depending on the floating-point
            // product being exact; cutting the fraction off could give another file name.
            g.nome = QString::fromLatin1(caso.nome) + QStringLiteral("_v%1").arg(qRound(versao * 100));
            g.modelo = 55;
            g.versao = versao;
            g.esquemaRecusa = caso.esquemaRecusa;
            // Capturing `caso` by reference is fine here because `g` is used up within the same
            // pass of the loop, while the list still exists. Moving the cases into a stored list
            // would need a copy instead.
            g.montar = [&caso](TNFe& n) {
                n.Emit.CRT = caso.crt;
                TICMS& i = n.Det[0].Imposto.ICMS;
                // Drops whatever the basic document put into the group. Without the reset, values
                // left over from it would mix into the case, and its golden file would show fields
                // that the case does not set.
                i = TICMS();
                i.orig = oeNacional;
                i.CST = caso.cst;
                i.CSOSN = caso.csosn;
                caso.valores(i);
            };
            SCOPED_TRACE(g.nome.toStdString());
            ConferirGolden(g);
        }
    }
}

TEST(NFeWGolden, TributosDoItem)
{
    for (const CasoGolden& caso : CasosTributos()) {
        SCOPED_TRACE(caso.nome.toStdString());
        ConferirGolden(caso);
    }
}

TEST(NFeWGolden, Documentos)
{
    for (const CasoGolden& caso : CasosDocumento()) {
        SCOPED_TRACE(caso.nome.toStdString());
        ConferirGolden(caso);
    }
}
