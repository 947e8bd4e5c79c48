// A supplier's note imported as a purchase, 100 items against 990 (the layout's most): the
// file read and the one transaction that writes the purchase, its items and its payables.
// About one item in twenty is known by the supplier's code; three instalments and a freight to
// a registered carrier. The purchase is deleted between iterations, off the clock, so every
// iteration finds the same database. Target: 990 items under 12 times the 100.

#include <QFile>
#include <benchmark/benchmark.h>

#include "App.SQL.h"
#include "BenchQtMain.h"
#include "Classe.Sistema.h"
#include "CrvDFeUtil.h"
#include "NFeEntrada.h"
#include "pcnNFe.h"
#include "support/TempDatabase.h"
#include "support/TestEnv.h"

namespace {

const QString kCNPJ = QStringLiteral("12345678000195");
constexpr int kFornecedor = 500;
constexpr int kConhecidoACada = 20; // one item in twenty is known by the supplier's code

void Exec(const QString& sql, const QVariantHash& p = {}) { ConexaoPrincipal()->ExecSQL(sql, p); }

QString Chave(int numero)
{
    const QString base = QStringLiteral("21240512345678000195550010%1100001234").arg(numero, 9, 10, QLatin1Char('0'));
    int dv = 0;
    CalcularDigitoChaveAcesso(base, dv);
    return base + QString::number(dv);
}

// One item in four shapes: CST 10 with ST, CST 60 with ST retained, CSOSN 500, CST 00 with a lot.
QString Item(int n)
{
    const QString codigo = n % kConhecidoACada == 0 ? QStringLiteral("K%1").arg(n / kConhecidoACada)
                                                    : QStringLiteral("F%1").arg(n);
    QString icms, rastro;
    switch (n % 4) {
    case 0:
        icms = QStringLiteral("<ICMS10><orig>0</orig><CST>10</CST><modBC>3</modBC><vBC>30.00</vBC><pICMS>12.00</pICMS>"
                              "<vICMS>3.60</vICMS><modBCST>4</modBCST><pMVAST>40.00</pMVAST><vBCST>42.00</vBCST>"
                              "<pICMSST>18.00</pICMSST><vICMSST>3.96</vICMSST></ICMS10>");
        break;
    case 1:
        icms = QStringLiteral("<ICMS60><orig>0</orig><CST>60</CST><vBCSTRet>30.00</vBCSTRet><pST>18.00</pST>"
                              "<vICMSSTRet>5.40</vICMSSTRet></ICMS60>");
        break;
    case 2: icms = QStringLiteral("<ICMSSN500><orig>0</orig><CSOSN>500</CSOSN></ICMSSN500>"); break;
    default:
        icms = QStringLiteral("<ICMS00><orig>0</orig><CST>00</CST><modBC>3</modBC><vBC>30.00</vBC><pICMS>18.00</pICMS>"
                              "<vICMS>5.40</vICMS></ICMS00>");
        rastro = QStringLiteral("\r\n          <rastro><nLote>L%1</nLote><qLote>3.000</qLote><dFab>2024-01-10</dFab>"
                                "<dVal>2025-01-10</dVal></rastro>")
                     .arg(n);
    }
    const QString cfop = n % 4 < 2 ? QStringLiteral("5405") : QStringLiteral("5102");
    return QStringLiteral(R"(
      <det nItem="%1">
        <prod><cProd>%2</cProd><cEAN>SEM GTIN</cEAN><xProd>PRODUTO DO FORNECEDOR %1</xProd><NCM>22021000</NCM>
          <CFOP>%3</CFOP><uCom>CX</uCom><qCom>3.0000</qCom><vUnCom>10.0000000000</vUnCom><vProd>30.00</vProd>
          <cEANTrib>SEM GTIN</cEANTrib><uTrib>CX</uTrib><qTrib>3.0000</qTrib><vUnTrib>10.0000000000</vUnTrib>
          <vDesc>0.30</vDesc><indTot>1</indTot>%4</prod>
        <imposto><ICMS>%5</ICMS>
          <PIS><PISAliq><CST>01</CST><vBC>30.00</vBC><pPIS>1.65</pPIS><vPIS>0.50</vPIS></PISAliq></PIS>
          <COFINS><COFINSAliq><CST>01</CST><vBC>30.00</vBC><pCOFINS>7.60</pCOFINS><vCOFINS>2.28</vCOFINS></COFINSAliq></COFINS>
        </imposto>
      </det>)")
        .arg(n)
        .arg(codigo, cfop, rastro, icms);
}

// A supplier's nfeProc of `itens` items, as other systems write it (indented, CR LF, signed).
QByteArray Nota(int itens)
{
    const int numero = 1000 + itens;
    QString det;
    for (int n = 1; n <= itens; ++n)
        det += Item(n);
    const QString produtos = QString::number(itens * 30) + QStringLiteral(".00");
    const QString desconto = QString::number(itens * 30 / 100.0, 'f', 2);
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
        <CNPJ>%CNPJ%</CNPJ><xNome>DISTRIBUIDORA ALFA LTDA</xNome><xFant>ALFA</xFant>
        <enderEmit><xLgr>RUA GRANDE</xLgr><nro>100</nro><xBairro>CENTRO</xBairro><cMun>2111300</cMun>
          <xMun>SAO LUIS</xMun><UF>MA</UF><CEP>65010000</CEP><cPais>1058</cPais><xPais>BRASIL</xPais></enderEmit>
        <IE>123456789</IE><CRT>3</CRT>
      </emit>
      <dest><CNPJ>11444777000161</CNPJ><xNome>LOJA</xNome><indIEDest>9</indIEDest></dest>%DET%
      <total><ICMSTot><vBC>0.00</vBC><vICMS>0.00</vICMS><vICMSDeson>0.00</vICMSDeson><vFCP>0.00</vFCP>
        <vBCST>0.00</vBCST><vST>0.00</vST><vFCPST>0.00</vFCPST><vFCPSTRet>0.00</vFCPSTRet><vProd>%PRODUTOS%</vProd>
        <vFrete>150.00</vFrete><vSeg>0.00</vSeg><vDesc>%DESCONTO%</vDesc><vII>0.00</vII><vIPI>0.00</vIPI>
        <vIPIDevol>0.00</vIPIDevol><vPIS>0.00</vPIS><vCOFINS>0.00</vCOFINS><vOutro>0.00</vOutro>
        <vNF>%PRODUTOS%</vNF></ICMSTot></total>
      <transp><modFrete>0</modFrete>
        <transporta><CNPJ>11222333000181</CNPJ><xNome>TRANSPORTES BETA</xNome><IE>987654321</IE>
          <xEnder>AV BRASIL 50</xEnder><xMun>TERESINA</xMun><UF>PI</UF></transporta></transp>
      <cobr><fat><nFat>%NUMERO%</nFat><vOrig>%PRODUTOS%</vOrig><vLiq>%PRODUTOS%</vLiq></fat>
        <dup><nDup>001</nDup><dVenc>2024-06-19</dVenc><vDup>10.00</vDup></dup>
        <dup><nDup>002</nDup><dVenc>2024-07-19</dVenc><vDup>10.00</vDup></dup>
        <dup><nDup>003</nDup><dVenc>2024-08-18</dVenc><vDup>10.00</vDup></dup></cobr>
      <pag><detPag><tPag>15</tPag><vPag>%PRODUTOS%</vPag></detPag></pag>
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
    x.replace("%DET%", det)
        .replace("%CHAVE%", Chave(numero))
        .replace("%NUMERO%", QString::number(numero))
        .replace("%CNPJ%", kCNPJ)
        .replace("%PRODUTOS%", produtos)
        .replace("%DESCONTO%", desconto);
    x.replace("\n", "\r\n");
    return x.toUtf8();
}

struct Ambiente
{
    caravo::test::TempDatabase banco;
    QString pasta = caravo::test::NovaPastaTemporaria(QStringLiteral("entrada"));

    Ambiente()
    {
        caravo::test::UsarComoBancoDoPrograma(banco);
        Sistema->SetEmpresa(1);
        Exec("INSERT INTO CAD_TRANSPORTADORA (CODIGO, NOME, CPF_CNPJ) VALUES (201, 'BETA', '11.222.333/0001-81')");
        Exec("INSERT INTO CAD_FORNECEDOR (CODIGO, TIPO, NOME, CPF_CNPJ) VALUES (:F, 'J', 'ALFA', '12.345.678/0001-95')",
             {{"F", kFornecedor}});
        // A shop's register: 5,000 products of other suppliers and the 50 of this one known by its code.
        Exec(QStringLiteral(
                 "INSERT INTO CAD_PRODUTOS (EMPRESA, REFERENCIA, CODIGO_FABRICANTE, DESCRICAO, FORNECEDOR, MG_LUCRO, "
                 "PRC_VENDA, QTD_FRACAO, ESTOQUESALDO) "
                 "WITH RECURSIVE N (I) AS (SELECT 0 FROM RDB$DATABASE UNION ALL SELECT I + 1 FROM N WHERE I < 99), "
                 "M (I) AS (SELECT A.I * 100 + B.I FROM N A CROSS JOIN N B) "
                 "SELECT 1, 'REF' || I, IIF(I < 5000, 'X' || I, 'K' || (I - 4999)), 'PRODUTO ' || I, "
                 "IIF(I < 5000, MOD(I, 40) + 1, :F), 35, 13.50, IIF(I < 5000, 0, 12), 0 FROM M WHERE I < 5050"),
             {{"F", kFornecedor}});
        Exec("SET STATISTICS INDEX CAD_PRODUTOS_IDX_FABRICANTE");
        if (caravo::test::ValorSql(QStringLiteral("SELECT COUNT(*) FROM CAD_PRODUTOS WHERE FORNECEDOR=:F"), {{"F", kFornecedor}}).toInt() != 50)
            qFatal("cadastro de produtos incompleto");
    }

    // The note of `itens` items written to a file once.
    QString Arquivo(int itens)
    {
        const QString caminho = pasta + QStringLiteral("/nota-%1.xml").arg(itens);
        if (!QFile::exists(caminho)) {
            QFile f(caminho);
            f.open(QIODevice::WriteOnly);
            f.write(Nota(itens));
        }
        return caminho;
    }
};

Ambiente& Preparar()
{
    static Ambiente* a = new Ambiente();
    return *a;
}

void Importar(benchmark::State& state)
{
    Ambiente& a = Preparar();
    const int itens = int(state.range(0));
    const QString arquivo = a.Arquivo(itens);
    int compra = 0;
    for (auto _ : state) {
        TNFe nfe;
        LerNFeEntrada(nfe, arquivo, QStringLiteral("Arquivo XML Inválido"));
        TFornecedorRecord forn;
        compra = ImportarNFeCompra(nfe, forn);
        state.PauseTiming();
        const QVariantHash c{{"C", compra}};
        if (caravo::test::ValorSql(QStringLiteral("SELECT COUNT(*) FROM COMPRAS_ITENS WHERE CODIGO=:C"), c).toInt() != itens
            || caravo::test::ValorSql(QStringLiteral("SELECT COUNT(*) FROM COMPRAS_ITENS WHERE CODIGO=:C AND "
                                                     "ASSOCIAR_AUTO='SIM'"),
                                      c)
                       .toInt()
                   != itens / kConhecidoACada)
            state.SkipWithError("a compra não tem os itens esperados");
        ExcluirCompra(compra);
        state.ResumeTiming();
    }
    state.counters["itens/s"] = benchmark::Counter(double(itens) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(Importar)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);
BENCHMARK(Importar)->Arg(990)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

} // namespace

CARAVO_BENCHMARK_MAIN_QT()
