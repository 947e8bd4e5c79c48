/*
 * Produces the XML bytes of a supplier's authorized note for tests that read such files. A body
 * with recipient, items, totals and payment is set into a fixed envelope holding the issuer,
 * signature and protocol, and the note's number decides both the number field and the access key.
 * The ready-made brake parts note is one such body passed through the same envelope, so further
 * sample notes need to supply only their own body.
 */
#pragma once

#include <QByteArray>
#include <QString>

#include "CrvDFeUtil.h"

// A supplier's nfeProc as other systems write it, not from our writer: default namespace,
// indentation, CR LF line ends, a signature and the authorization protocol. The issuer is
// 12.345.678/0001-95 (May 2024, series 1).
namespace caravo::test {

// The access key of the supplier's note number `numero`.
inline QString ChaveNotaFornecedor(int numero)
{
    const QString base
        = QStringLiteral("21240512345678000195550010%1100001234").arg(numero, 9, 10, QLatin1Char('0'));
    // The check digit comes back through this variable and is appended last. The key depends on
    // the number alone, so a test can compute it separately and find the same one in the file.
    int dv = 0;
    CalcularDigitoChaveAcesso(base, dv);
    return base + QString::number(dv);
}

// The whole file around `corpo` (what follows `emit` inside `infNFe`: dest, det, total, transp,
// cobr, pag); "%NUMERO%" and "%CHAVE%" in it become the note's number and key.
inline QByteArray NfeProcFornecedor(int numero, const QString& corpo)
{
    // The text opens right at the XML declaration, since nothing, not even a line break, may come
    // before it. Digest, signature and certificate are fixed texts that do not follow the body, so
    // the result suits tests that read a note, not ones that verify its signature. Issuer, dates
    // and protocol number are the same for every note; notes differ only by number, key and body.
    QString x = QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<nfeProc versao="4.00" xmlns="http://www.portalfiscal.inf.br/nfe">
  <NFe xmlns="http://www.portalfiscal.inf.br/nfe">
    <infNFe Id="NFe%CHAVE%" versao="4.00">
      <ide>
        <cUF>21</cUF><cNF>00001234</cNF><natOp>VENDA DE MERCADORIA</natOp><mod>55</mod><serie>1</serie>
        <nNF>%NUMERO%</nNF><dhEmi>2024-05-20T10:15:00-03:00</dhEmi><tpNF>1</tpNF><idDest>1</idDest>
        <cMunFG>2111300</cMunFG><tpImp>1</tpImp><tpEmis>1</tpEmis><cDV>0</cDV><tpAmb>1</tpAmb><finNFe>1</finNFe>
        <indFinal>0</indFinal><indPres>0</indPres><procEmi>0</procEmi><verProc>ERP 9.1</verProc>
      </ide>
      <emit>
        <CNPJ>12345678000195</CNPJ><xNome>DISTRIBUIDORA ALFA LTDA</xNome><xFant>ALFA</xFant>
        <enderEmit><xLgr>RUA GRANDE</xLgr><nro>100</nro><xCpl>GALPAO 2</xCpl><xBairro>CENTRO</xBairro>
          <cMun>2111300</cMun><xMun>SAO LUIS</xMun><UF>MA</UF><CEP>65010000</CEP><cPais>1058</cPais>
          <xPais>BRASIL</xPais><fone>9832210000</fone></enderEmit>
        <IE>123456789</IE><CRT>3</CRT>
      </emit>%CORPO%
    </infNFe>
    <Signature xmlns="http://www.w3.org/2000/09/xmldsig#">
      <SignedInfo><CanonicalizationMethod Algorithm="http://www.w3.org/TR/2001/REC-xml-c14n-20010315"/>
        <SignatureMethod Algorithm="http://www.w3.org/2000/09/xmldsig#rsa-sha1"/>
        <Reference URI="#NFe%CHAVE%"><Transforms><Transform Algorithm="http://www.w3.org/2000/09/xmldsig#enveloped-signature"/>
          <Transform Algorithm="http://www.w3.org/TR/2001/REC-xml-c14n-20010315"/></Transforms>
          <DigestMethod Algorithm="http://www.w3.org/2000/09/xmldsig#sha1"/><DigestValue>AAAA</DigestValue></Reference>
      </SignedInfo>
      <SignatureValue>QUJD</SignatureValue><KeyInfo><X509Data><X509Certificate>QUJD</X509Certificate></X509Data></KeyInfo>
    </Signature>
  </NFe>
  <protNFe versao="4.00"><infProt><tpAmb>1</tpAmb><verAplic>MA1.0</verAplic><chNFe>%CHAVE%</chNFe>
    <dhRecbto>2024-05-20T10:16:00-03:00</dhRecbto><nProt>121240000001234</nProt><digVal>AAAA</digVal>
    <cStat>100</cStat><xMotivo>Autorizado o uso da NF-e</xMotivo></infProt></protNFe>
</nfeProc>
)");
    // The body goes in first so that the markers inside it are also replaced by the two steps that
    // follow; the brake parts note relies on this for its invoice number. The key lands in the Id,
    // in the signature's reference and in the protocol, which therefore agree with each other.
    x.replace(QStringLiteral("%CORPO%"), corpo)
        .replace(QStringLiteral("%CHAVE%"), ChaveNotaFornecedor(numero))
        .replace(QStringLiteral("%NUMERO%"), QString::number(numero));
    // Done last, so the body's line ends are converted along with the envelope's. A body must use
    // plain line feeds: one that already had CR LF would end up with a doubled CR.
    x.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    // UTF-8 matches the encoding named in the declaration, so accented text in a body is read back
    // correctly.
    return x.toUtf8();
}

// An interstate distributor's note to 11.444.777/0001-61: brake pads under substitution with IPI, an oil filter with
// ICMS, a discount, its own freight and other charges, and a free gift.
inline QByteArray NotaPastilhasFreio(int numero)
{
    // The amounts tie together, so changing one means changing others. Pads: 20 x 50.00 = 1000.00,
    // IPI 5% = 50.00, ICMS 12% = 120.00; substitution is 18% of 1803.33 = 324.60, less 120.00 =
    // 204.60. Filter: 200.00 less the 10.00 discount gives a base of 190.00, and 12% is 22.80. The
    // gift has no ICMS but its 10.00 counts among the products, 1210.00. Total: 1210.00 - 10.00 +
    // 204.60 + 15.00 + 5.00 + 50.00 = 1474.60, which the invoice, its single instalment and the
    // payment repeat.
    return NfeProcFornecedor(numero, QStringLiteral(R"(
      <dest><CNPJ>11444777000161</CNPJ><xNome>LOJA</xNome><indIEDest>1</indIEDest><IE>0624581370000</IE></dest>
      <det nItem="1">
        <prod><cProd>PF1</cProd><cEAN>SEM GTIN</cEAN><xProd>PASTILHA DE FREIO</xProd><NCM>87083090</NCM><CEST>0107100</CEST>
          <CFOP>6102</CFOP><uCom>JG</uCom><qCom>20.0000</qCom><vUnCom>50.0000000000</vUnCom><vProd>1000.00</vProd>
          <cEANTrib>SEM GTIN</cEANTrib><uTrib>JG</uTrib><qTrib>20.0000</qTrib><vUnTrib>50.0000000000</vUnTrib><indTot>1</indTot></prod>
        <imposto><ICMS><ICMS10><orig>0</orig><CST>10</CST><modBC>3</modBC><vBC>1000.00</vBC><pICMS>12.00</pICMS>
          <vICMS>120.00</vICMS><modBCST>4</modBCST><pMVAST>71.78</pMVAST><vBCST>1803.33</vBCST><pICMSST>18.00</pICMSST>
          <vICMSST>204.60</vICMSST></ICMS10></ICMS>
          <IPI><cEnq>999</cEnq><IPITrib><CST>50</CST><vBC>1000.00</vBC><pIPI>5.00</pIPI><vIPI>50.00</vIPI></IPITrib></IPI>
          <PIS><PISNT><CST>04</CST></PISNT></PIS><COFINS><COFINSNT><CST>04</CST></COFINSNT></COFINS>
        </imposto>
      </det>
      <det nItem="2">
        <prod><cProd>FO2</cProd><cEAN>SEM GTIN</cEAN><xProd>FILTRO DE OLEO</xProd><NCM>84212300</NCM>
          <CFOP>6102</CFOP><uCom>UN</uCom><qCom>10.0000</qCom><vUnCom>20.0000000000</vUnCom><vProd>200.00</vProd>
          <cEANTrib>SEM GTIN</cEANTrib><uTrib>UN</uTrib><qTrib>10.0000</qTrib><vUnTrib>20.0000000000</vUnTrib>
          <vFrete>15.00</vFrete><vDesc>10.00</vDesc><vOutro>5.00</vOutro><indTot>1</indTot></prod>
        <imposto><ICMS><ICMS00><orig>0</orig><CST>00</CST><modBC>3</modBC><vBC>190.00</vBC><pICMS>12.00</pICMS>
          <vICMS>22.80</vICMS></ICMS00></ICMS>
          <PIS><PISNT><CST>04</CST></PISNT></PIS><COFINS><COFINSNT><CST>04</CST></COFINSNT></COFINS>
        </imposto>
      </det>
      <det nItem="3">
        <prod><cProd>BR3</cProd><cEAN>SEM GTIN</cEAN><xProd>CHAVEIRO BRINDE</xProd><NCM>73269090</NCM>
          <CFOP>6910</CFOP><uCom>UN</uCom><qCom>1.0000</qCom><vUnCom>10.0000000000</vUnCom><vProd>10.00</vProd>
          <cEANTrib>SEM GTIN</cEANTrib><uTrib>UN</uTrib><qTrib>1.0000</qTrib><vUnTrib>10.0000000000</vUnTrib><indTot>1</indTot></prod>
        <imposto><ICMS><ICMS40><orig>0</orig><CST>41</CST></ICMS40></ICMS>
          <PIS><PISNT><CST>04</CST></PISNT></PIS><COFINS><COFINSNT><CST>04</CST></COFINSNT></COFINS>
        </imposto>
      </det>
      <total><ICMSTot><vBC>1190.00</vBC><vICMS>142.80</vICMS><vICMSDeson>0.00</vICMSDeson><vFCP>0.00</vFCP>
        <vBCST>1803.33</vBCST><vST>204.60</vST><vFCPST>0.00</vFCPST><vFCPSTRet>0.00</vFCPSTRet><vProd>1210.00</vProd>
        <vFrete>15.00</vFrete><vSeg>0.00</vSeg><vDesc>10.00</vDesc><vII>0.00</vII><vIPI>50.00</vIPI><vIPIDevol>0.00</vIPIDevol>
        <vPIS>0.00</vPIS><vCOFINS>0.00</vCOFINS><vOutro>5.00</vOutro><vNF>1474.60</vNF></ICMSTot></total>
      <transp><modFrete>0</modFrete></transp>
      <cobr><fat><nFat>%NUMERO%</nFat><vOrig>1474.60</vOrig><vLiq>1474.60</vLiq></fat>
        <dup><nDup>001</nDup><dVenc>2024-06-19</dVenc><vDup>1474.60</vDup></dup></cobr>
      <pag><detPag><tPag>15</tPag><vPag>1474.60</vPag></detPag></pag>)"));
}

} // namespace caravo::test
