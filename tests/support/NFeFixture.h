/*
 * Fills in a small, consistent sale document in memory, so tests can start from a complete one and
 * change only the field they examine. The filling step fixes the process's time zone first, then
 * sets issuer, recipient, one item, totals and payment, whose amounts agree with each other.
 * Placeholder signature values are a separate step for tests that need that group present.
 */
#pragma once

#include <QDateTime>
#include <ostream>

#include "CrvTimeZone.h"
#include "GTestQt.h"  // readable QString values in test failures
#include "CrvUtil.h"
#include "Currency.h"
#include "pcnNFe.h"

// Documents for the writer and business-rule tests: fixed clock, numeric code and time zone.
namespace nfe_teste {

inline Currency M(const char* texto) { return Currency::ParseXml(QString::fromLatin1(texto)); }

inline void FusoFixo()
{
    // This setting belongs to the whole process and is not restored, so it also holds for later
    // tests in the same run.
    TimeZoneProcesso().ModoDeteccao = tzManual;
    TimeZoneProcesso().TimeZoneStr = QStringLiteral("-03:00");
}

// An NF-e (55) or NFC-e (65) with one goods item and the fields every layout asks for.
inline void PreencherBasico(TNFe& n, int modelo, double versao)
{
    FusoFixo();
    n.infNFe.Versao = versao;
    TIde& i = n.Ide;
    i.cUF = 35;
    i.cNF = 12345678;
    i.natOp = QStringLiteral("VENDA DE MERCADORIA");
    i.modelo = modelo;
    i.serie = 1;
    i.nNF = 123;
    // Date and time are constant, so output can be compared with fixed text.
    i.dEmi = ParaTDateTime(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)));
    i.tpNF = tnSaida;
    i.idDest = doInterna;
    i.cMunFG = 3550308;
    i.tpImp = modelo == 65 ? tiNFCe : tiRetrato;
    i.tpEmis = teNormal;
    i.tpAmb = taProducao;
    i.finNFe = fnNormal;
    i.indFinal = cfConsumidorFinal;
    i.indPres = pcPresencial;
    i.procEmi = peAplicativoContribuinte;
    i.verProc = QStringLiteral("Caravo 1.0.0");

    TEmit& e = n.Emit;
    e.CNPJCPF = QStringLiteral("11.222.333/0001-81");
    e.xNome = QStringLiteral("Loja Exemplo Ltda");
    e.xFant = QStringLiteral("Loja Exemplo");
    e.EnderEmit.xLgr = QStringLiteral("Rua das Flores");
    e.EnderEmit.nro = QStringLiteral("100");
    e.EnderEmit.xBairro = QStringLiteral("Centro");
    e.EnderEmit.cMun = 3550308;
    e.EnderEmit.xMun = QStringLiteral("São Paulo");
    e.EnderEmit.UF = QStringLiteral("SP");
    // The postal code is a number, so 01001000 is written without its leading zero; with it, C++
    // would read the literal as octal.
    e.EnderEmit.CEP = 1001000;
    e.EnderEmit.fone = QStringLiteral("(11) 3333-4444");
    e.IE = QStringLiteral("110.042.490.114");
    e.CRT = crtRegimeNormal;

    // Only model 55 gets a recipient here; a model 65 document leaves that group untouched.
    if (modelo == 55) {
        TDest& d = n.Dest;
        d.CNPJCPF = QStringLiteral("111.444.777-35");
        d.xNome = QStringLiteral("Cliente da Silva");
        d.EnderDest.xLgr = QStringLiteral("Avenida Brasil");
        d.EnderDest.nro = QStringLiteral("200");
        d.EnderDest.xBairro = QStringLiteral("Jardim");
        d.EnderDest.cMun = 3550308;
        d.EnderDest.xMun = QStringLiteral("São Paulo");
        d.EnderDest.UF = QStringLiteral("SP");
        d.EnderDest.CEP = 1310100;
        d.indIEDest = inNaoContribuinte;
    }

    TDetCollectionItem& it = n.Det.New();
    TProd& p = it.Prod;
    p.nItem = 1;
    p.cProd = QStringLiteral("0001");
    p.xProd = QStringLiteral("Caneta esferográfica azul");
    p.NCM = QStringLiteral("96081000");
    p.CFOP = QStringLiteral("5.102");
    p.uCom = QStringLiteral("UN");
    // 2 units at 2.50 give the 5.00 of the product value; the taxable quantity and price repeat
    // the same figures.
    p.qCom = M("2");
    p.vUnCom = 2.5;
    p.vProd = M("5");
    p.uTrib = QStringLiteral("UN");
    p.qTrib = M("2");
    p.vUnTrib = 2.5;
    p.IndTot = itSomaTotalNFe;
    TICMS& icms = it.Imposto.ICMS;
    icms.orig = oeNacional;
    icms.CST = cst00;
    icms.modBC = dbiValorOperacao;
    // 18% of 5.00 is 0.90. A test that changes the item must change these and the totals below as
    // well.
    icms.vBC = M("5");
    icms.pICMS = M("18");
    icms.vICMS = M("0.9");
    it.Imposto.PIS.CST = pis07;
    it.Imposto.COFINS.CST = cof07;

    TICMSTot& t = n.Total.ICMSTot;
    t.vBC = M("5");
    t.vICMS = M("0.9");
    t.vProd = M("5");
    // No discount, freight or added tax, so the note's total equals the products' 5.00, and the
    // cash payment matches it.
    t.vNF = M("5");

    n.Transp.modFrete = mfSemFrete;
    TpagCollectionItem& pg = n.pag.New();
    pg.tPag = fpDinheiro;
    pg.vPag = M("5");
}

// Syntactically valid signature values until documents are really signed.
inline void AssinaturaFicticia(TNFe& n)
{
    n.signature.DigestValue = QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAAAAA=");
    n.signature.SignatureValue = QStringLiteral("AAAA");
    n.signature.X509Certificate = QStringLiteral("AAAA");
}

} // namespace nfe_teste


