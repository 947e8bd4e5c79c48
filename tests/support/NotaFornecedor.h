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
    int dv = 0;
    CalcularDigitoChaveAcesso(base, dv);
    return base + QString::number(dv);
}

// The whole file around `corpo` (what follows `emit` inside `infNFe`: dest, det, total, transp,
// cobr, pag); "%NUMERO%" and "%CHAVE%" in it become the note's number and key.
inline QByteArray NfeProcFornecedor(int numero, const QString& corpo)
{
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
    x.replace(QStringLiteral("%CORPO%"), corpo)
        .replace(QStringLiteral("%CHAVE%"), ChaveNotaFornecedor(numero))
        .replace(QStringLiteral("%NUMERO%"), QString::number(numero));
    x.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return x.toUtf8();
}

} // namespace caravo::test
