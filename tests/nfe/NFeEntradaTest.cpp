/*
 * Imports a supplier's electronic invoice (NF-e XML) as a purchase in a test database, links its
 * items to products, applies and reverses its stock, and deletes it. Most tests build a note in
 * memory, often alter one spot by text replacement, pass it through LerNFeEntrada and
 * ImportarNFeCompra, and then read the tables by SQL. Stock tests keep one order: import,
 * VincularItem, CalcularQtdSaldo, MovimentarEstoqueCompra. The fixture resets its tables and the
 * company's CNPJ before each test. Other global settings, such as the tax regime, are not reset
 * there, so a test that changes them restores them. The NFeEntradaPrecos tests call the pricing
 * and CFOP rules directly, without the database.
 */
#include <QDate>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <thread>

#include "App.SQL.h"
#include "CaravoRoot.h"
#include "Classe.Parametros.h"
#include "Classe.Sistema.h"
#include "Classe.Usuario.h"
#include "CrvDFeUtil.h"
#include "CrvException.h"
#include "CatalogoAtos.h"
#include "NFeEntrada.h"
#include "pcnNFe.h"
#include "support/NotaFornecedor.h"
#include "support/TempDatabase.h"

using caravo::test::TesteComBaseDados;

namespace {

// Amounts are written as decimal text and parsed, so expectations never pass through a binary
// double and can be compared exactly.
Currency M(const char* t) { return Currency::ParseXml(QString::fromLatin1(t)); }
void Exec(const QString& sql, const QVariantHash& p = {}) { caravo::test::ExecComoDono(sql, p); }
QVariant Valor(const QString& sql, const QVariantHash& p = {}) { return caravo::test::ValorSql(sql, p); }
// A table name cannot be a bound parameter, so it is joined into the SQL; callers pass fixed
// names.
int Contar(const QString& tabela) { return Valor("SELECT COUNT(*) FROM " + tabela).toInt(); }
Currency Dinheiro(const QString& sql, const QVariantHash& p = {}) { return caravo::test::DinheiroSql(sql, p); }

// The access key of the fixture note (number n).
QString ChaveNota(int numero) { return caravo::test::ChaveNotaFornecedor(numero); }

// A supplier's nfeProc (see support/NotaFornecedor.h). Four items: CST 10 with ST, CST 60 with
// ST retained (known to us by the supplier's code), CSOSN 500 and one with traceability.
QByteArray NotaFornecedor(int numero = 1234, const QString& cProd3 = QStringLiteral("C3"))
{
    // The figures agree with each other, and an edit must keep them so. The lines add up to 145.50
    // + 50.00 + 14.50 + 10.00 = 220.00, and vNF is 220.00 - 4.50 discount + 18.61 ST + 7.05 IPI +
    // 30.00 freight = 271.16, which the three instalments 90.38 + 90.38 + 90.40 also give. On item
    // 1 the ICMS base is 145.50 - 4.50 = 141.00, and the ST is 197.40 x 18% - 16.92 = 18.61.
    QString corpo = QStringLiteral(R"(
      <dest><CNPJ>11444777000161</CNPJ><xNome>LOJA</xNome><indIEDest>9</indIEDest></dest>
      <det nItem="1">
        <prod><cProd>A1</cProd><cEAN>7891000100103</cEAN><xProd>REFRIGERANTE 2L CX 12</xProd><NCM>22021000</NCM>
          <CEST>0300700</CEST><CFOP>6403</CFOP><uCom>CX</uCom><qCom>3.0000</qCom><vUnCom>48.5000000000</vUnCom>
          <vProd>145.50</vProd><cEANTrib>7891000100103</cEANTrib><uTrib>CX</uTrib><qTrib>3.0000</qTrib>
          <vUnTrib>48.5000000000</vUnTrib><vDesc>4.50</vDesc><indTot>1</indTot></prod>
        <imposto><ICMS><ICMS10><orig>0</orig><CST>10</CST><modBC>3</modBC><vBC>141.00</vBC><pICMS>12.00</pICMS>
          <vICMS>16.92</vICMS><modBCST>4</modBCST><pMVAST>40.00</pMVAST><vBCST>197.40</vBCST><pICMSST>18.00</pICMSST>
          <vICMSST>18.61</vICMSST></ICMS10></ICMS>
          <IPI><cEnq>999</cEnq><IPITrib><CST>50</CST><vBC>141.00</vBC><pIPI>5.00</pIPI><vIPI>7.05</vIPI></IPITrib></IPI>
          <PIS><PISAliq><CST>01</CST><vBC>141.00</vBC><pPIS>1.65</pPIS><vPIS>2.33</vPIS></PISAliq></PIS>
          <COFINS><COFINSAliq><CST>01</CST><vBC>141.00</vBC><pCOFINS>7.60</pCOFINS><vCOFINS>10.72</vCOFINS></COFINSAliq></COFINS>
        </imposto>
      </det>
      <det nItem="2">
        <prod><cProd>B2</cProd><cEAN>SEM GTIN</cEAN><xProd>AGUA MINERAL 500ML</xProd><NCM>22011000</NCM>
          <CFOP>5405</CFOP><uCom>UN</uCom><qCom>10.0000</qCom><vUnCom>5.0000000000</vUnCom><vProd>50.00</vProd>
          <cEANTrib>SEM GTIN</cEANTrib><uTrib>UN</uTrib><qTrib>10.0000</qTrib><vUnTrib>5.0000000000</vUnTrib>
          <indTot>1</indTot></prod>
        <imposto><ICMS><ICMS60><orig>0</orig><CST>60</CST><vBCSTRet>50.00</vBCSTRet><pST>18.00</pST>
          <vICMSSTRet>9.00</vICMSSTRet></ICMS60></ICMS>
          <PIS><PISNT><CST>04</CST></PISNT></PIS><COFINS><COFINSNT><CST>04</CST></COFINSNT></COFINS>
        </imposto>
      </det>
      <det nItem="3">
        <prod><cProd>%CPROD3%</cProd><cEAN>SEM GTIN</cEAN><xProd>BISCOITO</xProd><NCM>19053100</NCM><CFOP>5102</CFOP>
          <uCom>PCT</uCom><qCom>2.0000</qCom><vUnCom>7.2500000000</vUnCom><vProd>14.50</vProd><cEANTrib>SEM GTIN</cEANTrib>
          <uTrib>PCT</uTrib><qTrib>2.0000</qTrib><vUnTrib>7.2500000000</vUnTrib><indTot>1</indTot></prod>
        <imposto><ICMS><ICMSSN500><orig>0</orig><CSOSN>500</CSOSN></ICMSSN500></ICMS>
          <PIS><PISOutr><CST>99</CST><vBC>0.00</vBC><pPIS>0.00</pPIS><vPIS>0.00</vPIS></PISOutr></PIS>
          <COFINS><COFINSOutr><CST>99</CST><vBC>0.00</vBC><pCOFINS>0.00</pCOFINS><vCOFINS>0.00</vCOFINS></COFINSOutr></COFINS>
        </imposto>
      </det>
      <det nItem="4">
        <prod><cProd>D4</cProd><cEAN>SEM GTIN</cEAN><xProd>XAROPE 100ML</xProd><NCM>30049099</NCM><CFOP>5949</CFOP>
          <uCom>UN</uCom><qCom>4.0000</qCom><vUnCom>2.5000000000</vUnCom><vProd>10.00</vProd><cEANTrib>SEM GTIN</cEANTrib>
          <uTrib>UN</uTrib><qTrib>4.0000</qTrib><vUnTrib>2.5000000000</vUnTrib><indTot>1</indTot>
          <rastro><nLote>L01</nLote><qLote>4.000</qLote><dFab>2024-01-10</dFab><dVal>2025-01-10</dVal></rastro>
          <rastro><nLote>L02</nLote><qLote>1.000</qLote><dFab>2024-02-10</dFab><dVal>2025-02-10</dVal></rastro></prod>
        <imposto><ICMS><ICMS00><orig>0</orig><CST>00</CST><modBC>3</modBC><vBC>10.00</vBC><pICMS>18.00</pICMS>
          <vICMS>1.80</vICMS></ICMS00></ICMS>
          <PIS><PISNT><CST>07</CST></PISNT></PIS><COFINS><COFINSNT><CST>07</CST></COFINSNT></COFINS>
        </imposto>
      </det>
      <total><ICMSTot><vBC>151.00</vBC><vICMS>18.72</vICMS><vICMSDeson>0.00</vICMSDeson><vFCP>0.00</vFCP>
        <vBCST>197.40</vBCST><vST>18.61</vST><vFCPST>0.00</vFCPST><vFCPSTRet>0.00</vFCPSTRet><vProd>220.00</vProd>
        <vFrete>30.00</vFrete><vSeg>0.00</vSeg><vDesc>4.50</vDesc><vII>0.00</vII><vIPI>7.05</vIPI><vIPIDevol>0.00</vIPIDevol>
        <vPIS>2.33</vPIS><vCOFINS>10.72</vCOFINS><vOutro>0.00</vOutro><vNF>271.16</vNF></ICMSTot></total>
      <transp><modFrete>0</modFrete>
        <transporta><CNPJ>11222333000181</CNPJ><xNome>TRANSPORTES BETA</xNome><IE>987654321</IE>
          <xEnder>AV BRASIL 50</xEnder><xMun>TERESINA</xMun><UF>PI</UF></transporta></transp>
      <cobr><fat><nFat>%NUMERO%</nFat><vOrig>271.16</vOrig><vLiq>271.16</vLiq></fat>
        <dup><nDup>001</nDup><dVenc>2024-06-19</dVenc><vDup>90.38</vDup></dup>
        <dup><nDup>002</nDup><dVenc>2024-07-19</dVenc><vDup>90.38</vDup></dup>
        <dup><nDup>003</nDup><dVenc>2024-08-18</dVenc><vDup>90.40</vDup></dup></cobr>
      <pag><detPag><tPag>15</tPag><vPag>271.16</vPag></detPag></pag>)");
    // The third item's code is the one part of the body a caller can vary, which lets a test make
    // that item fail while the two before it stay good.
    corpo.replace("%CPROD3%", cProd3);
    return caravo::test::NfeProcFornecedor(numero, corpo);
}

// Starts each test from known tables and gives the tests short ways to import a note and read back
// its items. The seeded codes (carrier 201, products 601 to 604, supplier 500) are repeated as
// plain numbers in the tests, so they change together.
class NFeEntradaTest : public TesteComBaseDados
{
protected:
    // Tests with several cases also call this by hand between cases, so it must stay repeatable:
    // it empties the tables, restarts the supplier code and seeds again.
    void SetUp() override
    {
        // Lines and payables are deleted before the purchases they belong to, and purchases before
        // the products and suppliers they mention.
        for (const char* t : {"FIN_CTAPAGAR", "COMPRAS_ITENS", "COMPRAS", "CAD_PRODUTOS", "CAD_FORNECEDOR",
                              "CAD_TRANSPORTADORA"})
            Exec(QStringLiteral("DELETE FROM ") + t);
        // The supplier is new: the import registers it under code 500.
        Exec("ALTER TABLE CAD_FORNECEDOR ALTER CODIGO RESTART WITH 499");
        // Stored with its mask while the note carries bare digits, so finding carrier 201 during
        // an import also proves that the two forms are matched.
        Exec("INSERT INTO CAD_TRANSPORTADORA (CODIGO, NOME, CPF_CNPJ) VALUES (201, 'Beta', '11.222.333/0001-81')");
        // CODIGO_FABRICANTE 'B2' together with FORNECEDOR 500 is what lets the import link item B2
        // on its own. The supplier does not exist yet, so this 500 must equal the code the restart
        // above yields. Stock starts at 5, the base of the later 15.
        Exec("INSERT INTO CAD_PRODUTOS (CODIGO, EMPRESA, REFERENCIA, CODIGO_FABRICANTE, DESCRICAO, FORNECEDOR, "
             "MG_LUCRO, PRC_VENDA, QTD_FRACAO, ESTOQUESALDO) VALUES (601, 1, 'AGUA500', 'B2', 'Agua', 500, 40, 1.99, 0, 5)");
        // It has no supplier code, so item A1 arrives unlinked and must be linked by hand.
        // QTD_FRACAO 12 means one purchased box adds 12 units to stock.
        Exec("INSERT INTO CAD_PRODUTOS (CODIGO, EMPRESA, REFERENCIA, DESCRICAO, MG_LUCRO, PRC_VENDA, QTD_FRACAO, "
             "ESTOQUESALDO) VALUES (602, 1, 'REFRI2L', 'Refrigerante', 30, 5.50, 12, 0)");
        // The starting stock of 1 shows that applying a purchase adds to the balance instead of
        // replacing it: 1 + 2 packets = 3.
        Exec("INSERT INTO CAD_PRODUTOS (CODIGO, EMPRESA, REFERENCIA, DESCRICAO, ESTOQUESALDO) VALUES "
             "(603, 1, 'BISC', 'Biscoito', 1)");
        Exec("INSERT INTO CAD_PRODUTOS (CODIGO, EMPRESA, REFERENCIA, DESCRICAO, ESTOQUESALDO) VALUES "
             "(604, 1, 'XAROPE', 'Xarope', 0)");
        // the shop the fixture's notes are addressed to
        Parametros->Empresa.CNPJ = QStringLiteral("11.444.777/0001-61");
    }

    // Runs the two steps of an import, reading and then storing, and returns the purchase's code,
    // which the tests use as CODIGO in COMPRAS and COMPRAS_ITENS. A refusal leaves as
    // ECrvException from either step. The complement is text that ends up behind the
    // duplicate-note message.
    static int Importar(const QByteArray& xml, const QString& complemento = QString())
    {
        TNFe nfe;
        LerNFeEntrada(nfe, xml, QStringLiteral("Arquivo XML Inválido"));
        TFornecedorRecord forn;
        return ImportarNFeCompra(nfe, forn, complemento);
    }
    // An item by the supplier's code (the automatic link stores our reference in its place).
    static QVariant Item(int compra, const char* cprod, const char* coluna)
    {
        // Comparing with a QByteArray compares the characters, where two char pointers would
        // compare addresses. Just B2 needs translating: a link made by VincularItem leaves
        // CODPRODFOR alone, so A1, C3 and D4 are still found by the supplier's code afterwards.
        const QString codigo = cprod == QByteArray("B2") ? QStringLiteral("AGUA500") : QString::fromLatin1(cprod);
        // The column name is spliced in because SQL binds values, not identifiers; the purchase
        // and the code are bound.
        return Valor(QStringLiteral("SELECT %1 FROM COMPRAS_ITENS WHERE CODIGO=:C AND CODPRODFOR=:P")
                         .arg(QString::fromLatin1(coluna)),
                     {{"C", compra}, {"P", codigo}});
    }
    static int IdItem(int compra, const char* cprod) { return Item(compra, cprod, "ID").toInt(); }
    static Currency Estoque(int produto)
    {
        return Dinheiro("SELECT ESTOQUESALDO FROM CAD_PRODUTOS WHERE CODIGO=:C", {{"C", produto}});
    }
};

TEST_F(NFeEntradaTest, NotaDeFornecedorViraCompra)
{
    // One import feeds all the checks below, which go table by table: supplier, purchase header,
    // items, payables.
    const int compra = Importar(NotaFornecedor());

    // the new supplier
    EXPECT_EQ(Contar("CAD_FORNECEDOR"), 1);
    // Product 601 was seeded with this supplier number, so a different code here would also break
    // the automatic link checked further down.
    EXPECT_EQ(Valor("SELECT CODIGO FROM CAD_FORNECEDOR").toInt(), 500);
    EXPECT_EQ(Valor("SELECT TIPO FROM CAD_FORNECEDOR").toString(), "J");
    // The note has the bare digits 12345678000195; the register keeps the masked form.
    EXPECT_EQ(Valor("SELECT CPF_CNPJ FROM CAD_FORNECEDOR").toString(), "12.345.678/0001-95");
    EXPECT_EQ(Valor("SELECT NOME FROM CAD_FORNECEDOR").toString(), "DISTRIBUIDORA ALFA LTDA");
    EXPECT_EQ(Valor("SELECT END_CEP FROM CAD_FORNECEDOR").toString(), "65010000");
    // The carrier named in the note is also recorded on the supplier that this import creates.
    EXPECT_EQ(Valor("SELECT IDTRANSPORTADORA FROM CAD_FORNECEDOR").toInt(), 201);

    // the purchase
    const QVariantHash c{{"C", compra}};
    EXPECT_EQ(Valor("SELECT FORNECEDOR FROM COMPRAS WHERE CODIGO=:C", c).toInt(), 500);
    EXPECT_EQ(Valor("SELECT NOTAFISCAL FROM COMPRAS WHERE CODIGO=:C", c).toString(), "1234");
    EXPECT_EQ(Valor("SELECT SERIE FROM COMPRAS WHERE CODIGO=:C", c).toString(), "1");
    EXPECT_EQ(Valor("SELECT MODELO FROM COMPRAS WHERE CODIGO=:C", c).toString(), "55");
    EXPECT_EQ(Valor("SELECT CHAVE_NFE FROM COMPRAS WHERE CODIGO=:C", c).toString(), ChaveNota(1234));
    EXPECT_EQ(Valor("SELECT DATA FROM COMPRAS WHERE CODIGO=:C", c).toDate(), QDate(2024, 5, 20));
    EXPECT_EQ(Valor("SELECT TRANSPORTADORA FROM COMPRAS WHERE CODIGO=:C", c).toInt(), 201);
    // Item 1 is the greatest line (145.50) and came with CFOP 6403, whose entry code is 2403.
    EXPECT_EQ(Valor("SELECT CFOP FROM COMPRAS WHERE CODIGO=:C", c).toInt(), 2403); // its greatest line's
    EXPECT_EQ(Dinheiro("SELECT FRETE_VALOR FROM COMPRAS WHERE CODIGO=:C", c), M("30"));
    // Quantities are added across different units: 3 boxes + 10 units + 2 packets + 4 units = 19.
    EXPECT_EQ(Dinheiro("SELECT QTDE_PRODUTOS FROM COMPRAS WHERE CODIGO=:C", c), M("19"));
    // The gross sum of the lines; the 4.50 discount is kept apart in VLR_DESCONTO.
    EXPECT_EQ(Dinheiro("SELECT VALOR_PRODUTOS FROM COMPRAS WHERE CODIGO=:C", c), M("220"));
    EXPECT_EQ(Dinheiro("SELECT TOTAL_NF FROM COMPRAS WHERE CODIGO=:C", c), M("271.16")); // the note's vNF
    EXPECT_EQ(Dinheiro("SELECT VLR_DESCONTO FROM COMPRAS WHERE CODIGO=:C", c), M("4.5"));
    EXPECT_EQ(Valor("SELECT ORIGEM FROM COMPRAS WHERE CODIGO=:C", c).toString(), "XML");
    // Importing moves no stock. The purchase waits in this state until MovimentarEstoqueCompra
    // applies it.
    EXPECT_EQ(Valor("SELECT ATUALIZADO FROM COMPRAS WHERE CODIGO=:C", c).toString(), "NAO");

    // items: CFOP table, ST columns, freight share, traceability, automatic link
    EXPECT_EQ(Contar("COMPRAS_ITENS"), 4);
    // Each row gives the CFOP and CSOSN for the shop's own sale and the CFOP of entry. C3 is the
    // telling one: the supplier's CFOP is 5102, an ordinary sale, but its CSOSN 500 marks goods
    // under substitution, so it becomes 5405/500 with entry 1403. D4 came as 5949 and keeps that
    // operation on entry as 1949.
    struct Cfop {
        const char* cprod;
        int cfop, csosn, entrada;
    } cfops[] = {{"A1", 5405, 500, 2403}, {"B2", 5405, 500, 1403}, {"C3", 5405, 500, 1403}, {"D4", 5102, 102, 1949}};
    for (const Cfop& f : cfops) {
        SCOPED_TRACE(f.cprod);
        EXPECT_EQ(Item(compra, f.cprod, "CFOP").toInt(), f.cfop);
        EXPECT_EQ(Item(compra, f.cprod, "IDCSOSNICMS").toInt(), f.csosn);
        EXPECT_EQ(Item(compra, f.cprod, "CFOP_ENTRADA").toInt(), f.entrada);
    }
    EXPECT_EQ(Item(compra, "A1", "IDCSTICMS").toInt(), 10);
    // Tax and price columns are parsed back to Currency before comparing, so the number of
    // decimals a column returns does not matter.
    EXPECT_EQ(Currency::ParseXml(Item(compra, "A1", "VBCST").toString()), M("197.40"));
    EXPECT_EQ(Currency::ParseXml(Item(compra, "A1", "VICMSST").toString()), M("18.61"));
    EXPECT_EQ(Currency::ParseXml(Item(compra, "A1", "IPI_VALOR").toString()), M("7.05"));
    // The share is worked out on the unit price 48.50, not on the line's 145.50: 30 x 48.50 / 220
    // = 6.6136, rounded to 6.61.
    EXPECT_EQ(Currency::ParseXml(Item(compra, "A1", "PFRETE_VALOR").toString()), M("6.61")); // 30 × 48.50 ÷ 220
    // The same share as a percentage of the line: 6.6136 / 145.50 = 4.545%, rounded to 4.55.
    // Starting from the already rounded 6.61 would give 4.54.
    EXPECT_EQ(Currency::ParseXml(Item(compra, "A1", "PFRETE").toString()), M("4.55"));
    EXPECT_EQ(Currency::ParseXml(Item(compra, "A1", "DESCONTO_VLR").toString()), M("4.50"));
    // No product carries A1 as its supplier code, and the similar description of product 602 is
    // not enough to link it.
    EXPECT_EQ(Item(compra, "A1", "ASSOCIAR_AUTO").toString(), "NAO");
    EXPECT_EQ(Item(compra, "B2", "IDCSTICMS").toInt(), 60);
    EXPECT_EQ(Currency::ParseXml(Item(compra, "B2", "VBCSTRET").toString()), M("50"));
    EXPECT_EQ(Currency::ParseXml(Item(compra, "B2", "VICMSSTRET").toString()), M("9"));
    EXPECT_EQ(Item(compra, "B2", "ASSOCIAR_AUTO").toString(), "SIM"); // known by the supplier's code
    EXPECT_EQ(Item(compra, "B2", "IDPRODUTO").toInt(), 601);
    EXPECT_EQ(Item(compra, "B2", "PRODUTO").toString(), "AGUA500");
    // The selling price comes from the linked product 601; the note's own unit price is 5.00.
    EXPECT_EQ(Currency::ParseXml(Item(compra, "B2", "PRC_VENDA").toString()), M("1.99"));
    EXPECT_EQ(Item(compra, "C3", "INDESCALA").toString(), "");
    // C3 has no rastro group, so the batch stays NULL.
    EXPECT_TRUE(Item(compra, "C3", "LOTE").isNull());
    EXPECT_EQ(Item(compra, "D4", "LOTE").toString(), "L01"); // the first of two
    // dVal goes to VALIDADE and dFab to LOT_FAB, both from the batch L01 chosen above, not a mix
    // of the two batches.
    EXPECT_EQ(Item(compra, "D4", "VALIDADE").toDate(), QDate(2025, 1, 10));
    EXPECT_EQ(Item(compra, "D4", "LOT_FAB").toDate(), QDate(2024, 1, 10));
    EXPECT_EQ(Item(compra, "D4", "CEAN").toString(), "SEM GTIN");

    // payables: three instalments to the supplier, the freight to the carrier
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM FIN_CTAPAGAR WHERE IDVENDA=:C AND ORIGEM='COMPRA' AND FORNECEDOR=500", c)
                  .toInt(),
              3);
    // The freight is a payable of its own with ORIGEM 'FRETE', so filtering by 'COMPRA' leaves the
    // three instalments, which add up to vNF.
    EXPECT_EQ(Dinheiro("SELECT SUM(VALOR) FROM FIN_CTAPAGAR WHERE IDVENDA=:C AND ORIGEM='COMPRA'", c), M("271.16"));
    EXPECT_EQ(Valor("SELECT VENCIMENTO FROM FIN_CTAPAGAR WHERE IDVENDA=:C AND DOCUMENTO='003'", c).toDate(),
              QDate(2024, 8, 18));
    EXPECT_EQ(Valor("SELECT HISTORICO FROM FIN_CTAPAGAR WHERE IDVENDA=:C AND DOCUMENTO='001'", c).toString(),
              "(NOTA FISCAL DE COMPRA: 1234)");
    // The freight is owed to carrier 201, not to supplier 500. The whole row is matched in one
    // WHERE, so a count of 1 checks payee, document, amount and history together and also that it
    // was not stored twice.
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM FIN_CTAPAGAR WHERE IDVENDA=:C AND ORIGEM='FRETE' AND FORNECEDOR=201 AND "
                    "DOCUMENTO='FRETE-1234' AND VALOR=30 AND HISTORICO='FRETE/DESPESA (NOTA FISCAL DE COMPRA: 1234)'",
                    c)
                  .toInt(),
              1);
}

TEST_F(NFeEntradaTest, NotaRepetidaRecusadaSemGravarNada)
{
    Importar(NotaFornecedor());
    // Counts are taken after the good import, so the checks below compare with the state before
    // the refused attempts and not with fixed numbers.
    const int compras = Contar("COMPRAS"), itens = Contar("COMPRAS_ITENS"), pagar = Contar("FIN_CTAPAGAR");
    try {
        // The second argument must come out behind the fixed refusal text, which the full-message
        // comparison below confirms.
        Importar(NotaFornecedor(), QStringLiteral(" Clique no botão \"Procurar\""));
        FAIL() << "importou duas vezes";
    } catch (const ECrvException& e) {
        EXPECT_EQ(e.Message(), "Nota Fiscal ja foi importada. Clique no botão \"Procurar\"");
    }
    // The same key under another supplier code is the same note.
    Exec("UPDATE COMPRAS SET FORNECEDOR = 77");
    // Refused although the stored supplier no longer matches, so the duplicate check rests on the
    // access key and not on supplier and number.
    EXPECT_THROW(Importar(NotaFornecedor()), ECrvException);
    EXPECT_EQ(Contar("COMPRAS"), compras);
    EXPECT_EQ(Contar("COMPRAS_ITENS"), itens);
    EXPECT_EQ(Contar("FIN_CTAPAGAR"), pagar);
    EXPECT_EQ(Contar("CAD_FORNECEDOR"), 1);
    // Two terminals storing the note at once: the database keeps one.
    EXPECT_THROW(Exec("INSERT INTO COMPRAS (EMPRESA, CHAVE_NFE) VALUES (1, :K)", {{"K", ChaveNota(1234)}}),
                 ECrvException);
    Exec("INSERT INTO COMPRAS (EMPRESA, CHAVE_NFE) VALUES (2, :K)", {{"K", ChaveNota(1234)}}); // another company
    for (int i = 0; i < 2; ++i) // purchases typed by hand have no key
        Exec("INSERT INTO COMPRAS (EMPRESA, CHAVE_NFE, ORIGEM) VALUES (1, NULL, 'MANUAL')");
    Exec("INSERT INTO COMPRAS (EMPRESA, CHAVE_NFE, ORIGEM) VALUES (1, '', 'MANUAL')");
    Exec("INSERT INTO COMPRAS (EMPRESA, CHAVE_NFE, ORIGEM) VALUES (1, '', 'MANUAL')");
}

// What is no purchase of this company is refused before anything is written, the message naming
// the note and the reason: no authorised protocol for the key, a denial, another recipient, a tax
// value below zero.
TEST_F(NFeEntradaTest, NotaQueNaoECompraDaEmpresaRecusadaSemGravarNada)
{
    const QByteArray nota = NotaFornecedor();
    const QString chave = ChaveNota(1234);
    // Cuts out the whole protocol element; the 10 is the length of the closing tag, so that the
    // tag goes with it and the remaining XML is still well formed.
    const QByteArray protocolo = nota.mid(nota.indexOf("<protNFe"), nota.indexOf("</protNFe>") + 10 - nota.indexOf("<protNFe"));
    // Alters a copy, so each case starts from the good note. Checking that the searched text
    // exists matters because a replace that finds nothing changes nothing, and the case would then
    // import a good note. EXPECT is used since ASSERT cannot return from a lambda that yields a
    // value.
    auto trocar = [&](const QByteArray& de, const QByteArray& para) {
        EXPECT_TRUE(nota.contains(de)) << de.toStdString();
        return QByteArray(nota).replace(de, para);
    };
    // The searched texts include a neighbouring tag where a value repeats. <vBC>141.00</vBC> also
    // stands in the IPI, PIS and COFINS groups, so pICMS after it selects the ICMS one; vIPI 7.05
    // is also in the totals, so </IPITrib> after it selects the item's.
    const struct {
        const char* nome;
        QByteArray xml;
        const char* motivo;
    } casos[] = {
        {"sem protocolo", trocar(protocolo, ""), "não traz o protocolo de autorização da SEFAZ para a chave da nota"},
        {"protocolo de outra chave", trocar("<chNFe>" + chave.toUtf8() + "</chNFe>", "<chNFe>" + ChaveNota(99).toUtf8() + "</chNFe>"),
         "não traz o protocolo de autorização da SEFAZ para a chave da nota"},
        {"denegada", trocar("<cStat>100</cStat><xMotivo>Autorizado o uso da NF-e</xMotivo>",
                            "<cStat>302</cStat><xMotivo>Uso Denegado: Irregularidade fiscal do destinatario</xMotivo>"),
         "a SEFAZ denegou o uso da nota (protocolo 121240000001234, status 302 - Uso Denegado"},
        {"rejeitada", trocar("<cStat>100</cStat>", "<cStat>225</cStat>"), "o protocolo da nota não é de autorização (status 225"},
        {"outra empresa", trocar("<dest><CNPJ>11444777000161</CNPJ>", "<dest><CNPJ>11222333000181</CNPJ>"),
         "a nota é destinada ao CNPJ/CPF 11.222.333/0001-81, que não é o desta empresa (11.444.777/0001-61)"},
        {"um consumidor", trocar("<dest><CNPJ>11444777000161</CNPJ>", "<dest><CPF>11144477735</CPF>"),
         "a nota é destinada ao CNPJ/CPF 111.444.777-35, que não é o desta empresa"},
        {"base do ICMS negativa", trocar("<vBC>141.00</vBC><pICMS>12.00</pICMS>", "<vBC>-141.00</vBC><pICMS>12.00</pICMS>"),
         "Valor negativo na NF-e: item 1 (REFRIGERANTE 2L CX 12), tag <vBC> = -141.00"},
        {"ICMS ST negativo", trocar("<vICMSST>18.61</vICMSST>", "<vICMSST>-18.61</vICMSST>"), "tag <vICMSST> = -18.61"},
        {"IPI negativo", trocar("<vIPI>7.05</vIPI></IPITrib>", "<vIPI>-7.05</vIPI></IPITrib>"), "tag <vIPI> = -7.05"},
        {"ICMS do total negativo", trocar("<vICMS>18.72</vICMS>", "<vICMS>-18.72</vICMS>"),
         "Valor negativo na NF-e: totais da nota, tag <vICMS> = -18.72"},
    };
    const QString nome = "NF-e nº 1234, série 1, de DISTRIBUIDORA ALFA LTDA (chave " + chave + ") recusada: ";
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        try {
            Importar(c.xml);
            ADD_FAILURE() << "importou";
        } catch (const ECrvException& e) {
            // The message is checked in two parts: the common start that identifies the note, then
            // the reason for this case, which may be followed by more text such as the status
            // description.
            EXPECT_TRUE(e.Message().startsWith(nome)) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.motivo))) << e.Message().toStdString();
        }
        // The supplier table is included because an import registers an unknown supplier; a
        // refused note must not leave that behind.
        for (const char* t : {"COMPRAS", "COMPRAS_ITENS", "FIN_CTAPAGAR", "CAD_FORNECEDOR"})
            EXPECT_EQ(Contar(t), 0) << t;
    }
    // a company without its CNPJ cannot tell its notes from others'
    Parametros->Empresa.CNPJ.clear();
    EXPECT_THROW(Importar(nota), ECrvException);
    EXPECT_EQ(Contar("COMPRAS"), 0);
    Parametros->Empresa.CNPJ = QStringLiteral("11444777000161"); // as typed, without the mask
    Importar(nota);
    EXPECT_EQ(Contar("COMPRAS"), 1);
}

// Applying a purchase changes stock, cost and price, not how the product is sold: a cheese sold
// by weight stays weighed, and its origin, CSOSN and CFOP stay the shop's.
TEST_F(NFeEntradaTest, CompraNaoMudaComoOProdutoEVendido)
{
    QByteArray nota = NotaFornecedor();
    nota.replace("<ICMS10><orig>0</orig>", "<ICMS10><orig>1</orig>"); // the importer's origin
    const int compra = Importar(nota);
    // Each value is set to differ from what the note would bring: the note's origin is 1 and its
    // goods are under substitution, while the product is origin 0, CSOSN 102 and CFOP 5102.
    Exec("UPDATE CAD_PRODUTOS SET BALANCA = 'SIM', ID_CST_ORIGEM = 0, ID_CSOSN_ICMS = 102, CFOP_DENTRO_ESTADO = 5102 "
         "WHERE CODIGO = 602");
    VincularItem(IdItem(compra, "A1"), 602);
    for (const char* cprod : {"C3", "D4"})
        VincularItem(IdItem(compra, cprod), cprod == QByteArray("C3") ? 603 : 604);
    // Must run after the links and before the movement: it writes QTD_SALDO from the quantity and
    // the linked product's fraction, here 3 boxes x 12 = 36, the amount the stock then gains.
    CalcularQtdSaldo(compra);
    MovimentarEstoqueCompra(compra, QStringLiteral("BAIXAR"));
    EXPECT_EQ(Estoque(602), M("36"));
    // Joining the four columns checks them in one comparison, and in SQL a NULL in one of them
    // makes the whole text NULL, so a cleared field fails as well.
    EXPECT_EQ(Valor("SELECT BALANCA || '|' || ID_CST_ORIGEM || '|' || ID_CSOSN_ICMS || '|' || CFOP_DENTRO_ESTADO "
                    "FROM CAD_PRODUTOS WHERE CODIGO = 602")
                  .toString(),
              "SIM|0|102|5102");
    // what the purchase does bring: the cost and the NCM
    EXPECT_EQ(Valor("SELECT ID_NCM FROM CAD_PRODUTOS WHERE CODIGO = 602").toString(), "22021000");
}

TEST_F(NFeEntradaTest, NotaDoLeiaute310)
{
    // Note 77 has its own number and key. The replace turns each version attribute of the document
    // to 3.10, so envelope and note agree.
    QByteArray x = NotaFornecedor(77);
    x.replace("versao=\"4.00\"", "versao=\"3.10\"");
    const int compra = Importar(x);
    EXPECT_EQ(Valor("SELECT NOTAFISCAL FROM COMPRAS WHERE CODIGO=:C", {{"C", compra}}).toString(), "77");
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM COMPRAS_ITENS WHERE CODIGO=:C", {{"C", compra}}).toInt(), 4);
}

TEST_F(NFeEntradaTest, FalhaNumItemNaoDeixaNada)
{
    // The third item's code does not fit the purchase's column: the whole note stays out.
    const QString longo(40, QLatin1Char('X'));
    try {
        Importar(NotaFornecedor(1234, longo));
        FAIL() << "importou";
    } catch (const ECrvException& e) {
        // BISCOITO is the third item, so the failure comes when the import is already under way;
        // the message names the product that stopped it.
        EXPECT_TRUE(e.Message().startsWith("Erro geral na importação Produto: BISCOITO")) << e.Message().toStdString();
    }
    // Four empty tables show that the supplier, the header, the items and the payables are stored
    // as one unit: a failure in an item undoes what came before it.
    EXPECT_EQ(Contar("COMPRAS"), 0);
    EXPECT_EQ(Contar("COMPRAS_ITENS"), 0);
    EXPECT_EQ(Contar("FIN_CTAPAGAR"), 0);
    EXPECT_EQ(Contar("CAD_FORNECEDOR"), 0);
}

TEST_F(NFeEntradaTest, TextoMaiorQueSuaColunaNomeadoSemGravarNada)
{
    // The refusal names the column and quotes at most 200 characters of the value, wherever it
    // lies in the note: the supplier, an item, an instalment.
    const QByteArray boa = NotaFornecedor();
    // The lengths sit on both sides of the 200-character quotation limit: 300 and 5000 must be
    // cut, while 40 is too long for its column but short enough to be quoted whole. This is what
    // the cortado flag of each case states.
    const QByteArray nome(300, 'N'), codigo(40, 'X'), duplicata(5000, 'D');
    const struct Caso {
        const char* nome;
        QByteArray xml;
        QString inicio, campo;
        bool cortado;
    } casos[] = {
        {"fornecedor", QByteArray(boa).replace("DISTRIBUIDORA ALFA LTDA", nome), "Erro ao inserir fornecedor: ",
         "O campo NOME aceita até ", true},
        {"item", QByteArray(boa).replace("<cProd>C3</cProd>", "<cProd>" + codigo + "</cProd>"),
         "Erro geral na importação Produto: BISCOITO - ", "O campo PRODUTO aceita até ", false},
        {"duplicata", QByteArray(boa).replace("<nDup>002</nDup>", "<nDup>" + duplicata + "</nDup>"),
         "Erro ao grava os dados da Fatura: DDD", "O campo DOCUMENTO aceita até ", true},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        try {
            Importar(c.xml);
            ADD_FAILURE() << "importada";
        } catch (const ECrvException& e) {
            const QString m = e.Message();
            EXPECT_TRUE(m.startsWith(c.inicio)) << m.toStdString();
            EXPECT_TRUE(m.contains(c.campo)) << m.toStdString();
            // A ceiling for the whole message, so that even the 5000-character instalment number
            // cannot swell it.
            EXPECT_LE(m.size(), 600) << m.toStdString();
            // the quoted value: the start only, its cut marked
            const qsizetype aspas = m.indexOf(u'"');
            EXPECT_GE(aspas, 0) << m.toStdString();
            // The message ends with the closing quote, so its size less the position of the
            // opening quote less 2 for both quotes is the length of the quoted text. The ellipsis
            // counts towards the 200.
            EXPECT_LE(m.size() - aspas - 2, 200) << m.toStdString();
            EXPECT_EQ(m.endsWith(QStringLiteral("…\"")), c.cortado) << m.toStdString();
        }
        EXPECT_EQ(Contar("COMPRAS"), 0);
        EXPECT_EQ(Contar("COMPRAS_ITENS"), 0);
        EXPECT_EQ(Contar("FIN_CTAPAGAR"), 0);
        EXPECT_EQ(Contar("CAD_FORNECEDOR"), 0);
        // The tables are already empty, but a sequence is not wound back with its transaction, so
        // a refused import may have used up a supplier code. Starting again gives the next case
        // code 500.
        SetUp();
    }
    // A carrier's document that is no CNPJ is not looked up: the note comes in without a carrier.
    const int compra = Importar(QByteArray(boa).replace("<CNPJ>11222333000181</CNPJ>", "<CNPJ>" + QByteArray(300, '1') + "</CNPJ>"));
    EXPECT_TRUE(Valor("SELECT TRANSPORTADORA FROM COMPRAS WHERE CODIGO=:C", {{"C", compra}}).isNull());
}

TEST_F(NFeEntradaTest, ChaveOuQuantidadeInvalidaRecusadaSemGravarNada)
{
    const QByteArray boa = NotaFornecedor();
    const QByteArray chave = ChaveNota(1234).toLatin1();
    QByteArray digito = chave;
    // Position 43 is the last of the key's 44 digits, its check digit. Adding 1 modulo 10 always
    // gives another digit, with 9 turning into 0.
    digito[43] = char('0' + (chave[43] - '0' + 1) % 10);
    QByteArray comDigitoErrado = boa, com45 = boa, negativa = boa;
    // Replaces the key wherever it occurs, in the protocol too, so note and protocol still agree
    // and the bad check digit is the fault reported. The 45-digit variant below lengthens the Id
    // attribute alone.
    comDigitoErrado.replace(chave, digito);
    com45.replace("Id=\"NFe" + chave, "Id=\"NFe" + chave + "7");
    negativa.replace("<qCom>10.0000</qCom>", "<qCom>-10.0000</qCom>");
    // The two limit cases differ. In "total dos itens" both factors fit their limit and the
    // product does not: 900,000 x 9,000,000 = 8,100,000,000,000, above 999,999,999,999.99, so the
    // message names both tags. In "item de 13 digitos" vUnCom and vProd are both too large, and
    // vUnCom is the one reported. The last case is the good note, which proves that the unaltered
    // base does import.
    const struct Caso {
        const char* nome;
        QByteArray xml;
        QString mensagem; // empty: imported
    } casos[] = {
        {"digito", comDigitoErrado, "Chave de acesso da NF-e inválida: " + QString::fromLatin1(digito)},
        {"45 digitos", com45, "Chave de acesso da NF-e inválida: " + QString::fromLatin1(chave + "7")},
        {"quantidade", negativa, QStringLiteral("Quantidade negativa no item 2 da NF-e.")},
        {"CNPJ do emitente", QByteArray(boa).replace("<CNPJ>12345678000195</CNPJ>", "<CNPJ>12345678000195000000</CNPJ>"),
         QStringLiteral("CNPJ/CPF do emitente da NF-e inválido: 12345678000195000000")},
        // values past what the purchase's columns hold, and negative prices and totals
        {"vNF de 13 digitos", QByteArray(boa).replace("<vNF>271.16</vNF>", "<vNF>9999999999999.00</vNF>"),
         QStringLiteral("Valor fora do limite na NF-e: totais da nota, tag <vNF> = 9999999999999.00 (máximo 999999999999.99).")},
        {"item de 13 digitos",
         QByteArray(boa)
             .replace("<qCom>3.0000</qCom><vUnCom>48.5000000000</vUnCom>", "<qCom>1.0000</qCom><vUnCom>9999999999999.0000000000</vUnCom>")
             .replace("<vProd>145.50</vProd>", "<vProd>9999999999999.00</vProd>"),
         QStringLiteral("Valor fora do limite na NF-e: item 1 (REFRIGERANTE 2L CX 12), tag <vUnCom> = 9999999999999.00 "
                        "(máximo 999999999999.99).")},
        {"total dos itens", QByteArray(boa).replace("<qCom>3.0000</qCom>", "<qCom>900000.0000</qCom>").replace("<vUnCom>48.5000000000</vUnCom>", "<vUnCom>9000000.0000000000</vUnCom>"),
         QStringLiteral("Valor fora do limite na NF-e: item 1 (REFRIGERANTE 2L CX 12), tags <vUnCom> x <qCom> = 8100000000000.00 "
                        "(máximo 999999999999.99).")},
        {"preco negativo", QByteArray(boa).replace("<vUnCom>48.5000000000</vUnCom>", "<vUnCom>-48.5000000000</vUnCom>"),
         QStringLiteral("Valor negativo na NF-e: item 1 (REFRIGERANTE 2L CX 12), tag <vUnCom> = -48.50.")},
        {"item negativo", QByteArray(boa).replace("<vProd>145.50</vProd>", "<vProd>-145.50</vProd>"),
         QStringLiteral("Valor negativo na NF-e: item 1 (REFRIGERANTE 2L CX 12), tag <vProd> = -145.50.")},
        {"total negativo", QByteArray(boa).replace("<vNF>271.16</vNF>", "<vNF>-271.16</vNF>"),
         QStringLiteral("Valor negativo na NF-e: totais da nota, tag <vNF> = -271.16.")},
        {"fatura negativa", QByteArray(boa).replace("<vDup>90.38</vDup>", "<vDup>-90.38</vDup>"),
         QStringLiteral("Valor negativo na NF-e: fatura 1, tag <vDup> = -90.38.")},
        {"boa", boa, QString()},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        try {
            Importar(c.xml);
            // Reaching this line means that nothing was refused, which is right just for the case
            // with no expected message.
            EXPECT_TRUE(c.mensagem.isEmpty()) << "importada";
        } catch (const ECrvException& e) {
            // values are refused naming the note; the key and the issuer's document before it is known
            const QString nota = "NF-e nº 1234, série 1, de DISTRIBUIDORA ALFA LTDA (chave " + ChaveNota(1234) + ") recusada: ";
            EXPECT_EQ(e.Message(), c.mensagem.startsWith(QStringLiteral("Valor ")) ? nota + c.mensagem : c.mensagem);
        }
        // Turns the outcome into a factor for the counts: a refusal expects 0 rows everywhere, an
        // import 1 purchase, 4 items, 4 payables and 1 supplier.
        const int gravadas = c.mensagem.isEmpty() ? 1 : 0;
        EXPECT_EQ(Contar("COMPRAS"), gravadas);
        EXPECT_EQ(Contar("COMPRAS_ITENS"), 4 * gravadas);
        EXPECT_EQ(Contar("FIN_CTAPAGAR"), 4 * gravadas); // three instalments and the freight
        EXPECT_EQ(Contar("CAD_FORNECEDOR"), gravadas);
        SetUp(); // each case from empty tables
    }
}

TEST_F(NFeEntradaTest, ArquivosQueNaoSaoNota)
{
    TNFe nfe;
    const QString inv = QStringLiteral("Arquivo XML Inválido");
    const QByteArray nota = NotaFornecedor();
    // The first two are not acceptable as XML input and give the caller's own text. The event is
    // well-formed XML of the same namespace but holds no note, so it gets a message of its own.
    struct Caso {
        const char* nome;
        QByteArray xml;
        QString mensagem;
    } casos[] = {
        {"cortado", nota.left(nota.size() / 2), inv},
        {"DTD", "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY a \"b\">]><nfeProc>&a;</nfeProc>", inv},
        {"evento",
         "<procEventoNFe versao=\"1.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\"><evento versao=\"1.00\">"
         "<infEvento Id=\"ID1101112124051234567800019555001000001234110000123401\"><cOrgao>21</cOrgao>"
         "<tpAmb>1</tpAmb><CNPJ>12345678000195</CNPJ><chNFe>21240512345678000195550010000012341000012340</chNFe>"
         "<dhEvento>2024-05-21T10:00:00-03:00</dhEvento><tpEvento>110111</tpEvento><nSeqEvento>1</nSeqEvento>"
         "<verEvento>1.00</verEvento><detEvento versao=\"1.00\"><descEvento>Cancelamento</descEvento>"
         "<nProt>121240000001234</nProt><xJust>Erro de digitacao no pedido</xJust></detEvento></infEvento>"
         "</evento></procEventoNFe>",
         QStringLiteral("Arquivo não é uma NF-e. Processo cancelado.")},
    };
    // One TNFe is reused across the cases, so a failed read is followed by another read into the
    // same object.
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        try {
            LerNFeEntrada(nfe, c.xml, inv);
            ADD_FAILURE() << "lido";
        } catch (const ECrvException& e) {
            EXPECT_EQ(e.Message(), c.mensagem);
        }
    }
    // The argument type chooses the meaning: a QByteArray is the XML itself, as in the cases
    // above, while a QString is a path to a file. A missing file must also end in ECrvException.
    EXPECT_THROW(LerNFeEntrada(nfe, QStringLiteral("/nao/existe.xml"), inv), ECrvException);
}

TEST_F(NFeEntradaTest, ArquivoBaixadoSoComChaveValida)
{
    const QString chave = ChaveNota(1234);
    const QString nome = chave + "-nfe.xml";
    EXPECT_TRUE(CaminhoXMLBaixado(nome).isEmpty()); // not there yet
    // The folder is made of the issuer's CNPJ, the year and the month, which an access key also
    // contains. CaminhoXMLBaixado is given the bare file name and must arrive at this folder.
    const QString pasta = GarantirPastaCaravo(QStringLiteral("C:\\Caravo\\ENTRADA\\12345678000195\\2024\\05"));
    QFile f(pasta + "/" + nome);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(NotaFornecedor());
    f.close();
    EXPECT_EQ(CaminhoXMLBaixado(nome), pasta + "/" + nome);
    QString errado = chave;
    // The same check-digit shift as in the invalid key test, giving a 44-digit name that looks
    // right but is not a valid key.
    errado[43] = QChar('0' + (chave[43].digitValue() + 1) % 10);
    // Neither a key with a wrong check digit nor a name that is no key, including one that climbs
    // out of the folder with "..", may yield a path.
    for (const QString& n : {errado + "-nfe.xml", QStringLiteral("../../etc/passwd-nfe.xml"), QStringLiteral("x-nfe.xml")})
        EXPECT_TRUE(CaminhoXMLBaixado(n).isEmpty()) << n.toStdString();

    // the download is refused as a duplicate of the file imported before
    TNFe nfe;
    // Reads by path this time, so the test covers the whole way from the downloaded file's name to
    // the stored purchase.
    LerNFeEntrada(nfe, CaminhoXMLBaixado(nome), QStringLiteral("Arquivo NF-e Inválido"));
    TFornecedorRecord forn;
    ImportarNFeCompra(nfe, forn);
    EXPECT_THROW(ImportarNFeCompra(nfe, forn), ECrvException);
    EXPECT_EQ(Contar("COMPRAS"), 1);
    // The file lies on disk, where resetting the tables does not reach it. Left behind, it would
    // make the "not there yet" check above fail on the next run.
    QFile::remove(pasta + "/" + nome);
}

TEST_F(NFeEntradaTest, VinculosSaldoEEstoque)
{
    const int compra = Importar(NotaFornecedor());
    // B2 was linked during the import, so the search starts with A1, the first item of the note.
    EXPECT_EQ(PrimeiroItemNaoVinculado(compra), IdItem(compra, "A1"));

    VincularItem(IdItem(compra, "A1"), 602); // a box of 12
    EXPECT_EQ(Item(compra, "A1", "ASSOCIAR_AUTO").toString(), "SIM");
    // The fraction is copied from product 602's QTD_FRACAO when the link is made.
    EXPECT_EQ(Currency::ParseXml(Item(compra, "A1", "QTDE_FRACIONADO").toString()), M("12"));
    VincularItem(IdItem(compra, "C3"), 603);
    const int xarope = IdItem(compra, "D4");
    VincularItem(xarope, 604);
    DesvincularItem(xarope);
    EXPECT_EQ(PrimeiroItemNaoVinculado(compra), xarope);
    VincularItem(xarope, 604);
    // Zero is the answer when no item is left to link.
    EXPECT_EQ(PrimeiroItemNaoVinculado(compra), 0);
    // There is no product 9999. The refused link leaves the item as it was, so the steps below
    // still find it linked to 604.
    EXPECT_THROW(VincularItem(xarope, 9999), ECrvException);

    CalcularQtdSaldo(compra);
    EXPECT_EQ(Dinheiro("SELECT QTD_SALDO FROM COMPRAS_ITENS WHERE IDPRODUTO=602"), M("36")); // 3 boxes of 12
    // Product 601 has QTD_FRACAO 0, which means no conversion, not a multiplication by zero: 10
    // units bought stay 10.
    EXPECT_EQ(Dinheiro("SELECT QTD_SALDO FROM COMPRAS_ITENS WHERE IDPRODUTO=601"), M("10"));

    EXPECT_FALSE(CompraBaixada(compra));
    MovimentarEstoqueCompra(compra, QStringLiteral("BAIXAR"));
    EXPECT_TRUE(CompraBaixada(compra));
    EXPECT_EQ(Estoque(602), M("36"));
    // The 5 seeded + 10 bought, with no fraction applied.
    EXPECT_EQ(Estoque(601), M("15"));
    MovimentarEstoqueCompra(compra, QStringLiteral("BAIXAR")); // once only
    EXPECT_EQ(Estoque(602), M("36"));
    // an applied purchase is neither relinked nor deleted
    DesvincularTodos(compra);
    // On an applied purchase DesvincularTodos returns without an error and changes nothing, so
    // there is still no unlinked item; ExcluirCompra, by contrast, throws.
    EXPECT_EQ(PrimeiroItemNaoVinculado(compra), 0);
    EXPECT_THROW(ExcluirCompra(compra), ECrvException);

    MovimentarEstoqueCompra(compra, QStringLiteral("ESTORNAR"));
    EXPECT_FALSE(CompraBaixada(compra));
    // Reversing takes out exactly what was added: 36 - 36 = 0 here and 15 - 10 = 5 below.
    EXPECT_EQ(Estoque(602), M("0"));
    EXPECT_EQ(Estoque(601), M("5"));
    MovimentarEstoqueCompra(compra, QStringLiteral("ESTORNAR")); // only what was applied
    EXPECT_EQ(Estoque(601), M("5"));

    DesvincularTodos(compra);
    // Once reversed, the purchase can be unlinked again. This also removes the automatic link of
    // B2, but A1 comes first in the note.
    EXPECT_EQ(PrimeiroItemNaoVinculado(compra), IdItem(compra, "A1"));
}

TEST_F(NFeEntradaTest, DuasConexoesAplicamUmaVez)
{
    const int compra = Importar(NotaFornecedor());
    for (const char* p : {"A1", "C3", "D4"})
        VincularItem(IdItem(compra, p), p == QByteArray("A1") ? 602 : p == QByteArray("C3") ? 603 : 604);
    CalcularQtdSaldo(compra);

    // Both threads write this counter, so it is atomic. An exception that left a thread's function
    // would end the whole program, which is why the lambda catches everything and reports through
    // the count.
    std::atomic<int> erros{0};
    // each terminal applies it inside the act: its right read here (on the program's connection),
    // its connection, which belongs to its own thread, marked there
    const TAto baixa = AtoDoEstoqueDaCompra(QStringLiteral("BAIXAR"));
    ASSERT_TRUE(ExigirDireitoAto(baixa));
    auto terminal = [&] {
        try {
            auto c = Banco().NovaConexao();
            // Kept as a named local so that the mark lasts until the movement below has finished;
            // an unnamed temporary would be gone at the end of its own statement.
            const TMarcaAto ato(*c, NomeDoAto(baixa), Usuario->ID(), 1, compra);
            // This overload takes the connection and the company explicitly, so the thread does
            // not touch the program's shared connection.
            MovimentarEstoqueCompra(*c, 1, compra, QStringLiteral("BAIXAR"));
        } catch (...) {
            ++erros;
        }
    };
    std::thread a(terminal), b(terminal);
    // Both joins must come before the checks: the lambda works on this function's locals by
    // reference, and the stock is final only when both threads are done.
    a.join();
    b.join();
    // The terminal that comes second must find the purchase applied and end quietly, not fail.
    EXPECT_EQ(erros.load(), 0);
    // Applied twice, this would be 72, and product 603 below would show 5 instead of 1 + 2 = 3.
    EXPECT_EQ(Estoque(602), M("36"));
    EXPECT_EQ(Estoque(603), M("3"));
}

TEST_F(NFeEntradaTest, ExcluirCompra)
{
    const int compra = Importar(NotaFornecedor());
    // a payable of someone else that shares the number stays
    Exec("INSERT INTO FIN_CTAPAGAR (EMPRESA, IDVENDA, ORIGEM, VALOR) VALUES (1, :C, 'OUTRA', 1)", {{"C", compra}});
    // One paid instalment is enough to block the deletion of the whole purchase.
    Exec("UPDATE FIN_CTAPAGAR SET QUITADO='SIM' WHERE IDVENDA=:C AND DOCUMENTO='001'", {{"C", compra}});
    EXPECT_THROW(ExcluirCompra(compra), ECrvException);
    EXPECT_EQ(Contar("COMPRAS"), 1);
    // Without this the refusal just tested would also stop the deletions below, and they would
    // prove nothing about companies.
    Exec("UPDATE FIN_CTAPAGAR SET QUITADO='NAO'");
    Sistema->SetEmpresa(2); // another company's purchase is not ours to delete
    // Deleting from the wrong company raises no error and removes nothing, so the count afterwards
    // is what shows it.
    ExcluirCompra(compra);
    Sistema->SetEmpresa(1);
    EXPECT_EQ(Contar("COMPRAS"), 1);
    ExcluirCompra(compra);
    EXPECT_EQ(Contar("COMPRAS"), 0);
    EXPECT_EQ(Contar("COMPRAS_ITENS"), 0);
    EXPECT_EQ(Valor("SELECT ORIGEM FROM FIN_CTAPAGAR").toString(), "OUTRA");
}

// What a unit cost the shop: the line net of its discount, plus IPI, substitution and its freight
// and other charges, less the ICMS it may recover (normal regime, goods not under substitution).
// The purchase totals the note's vNF; each line's entry CFOP follows the operation.
TEST_F(NFeEntradaTest, CompraCustaOQueALojaPagou)
{
    // The regime moves just the FILTRO cost: under regime 3 the ICMS is recovered and 21.00 falls
    // to 18.72. PASTILHA is under substitution and has nothing to recover, so both regimes give
    // 62.73, and the gift costs 10.00 in both.
    struct Caso {
        int regime;
        const char *custoPastilha, *custoFiltro, *custoBrinde, *lucroPastilha;
    } casos[] = {{3, "62.73", "18.72", "10.00", "51.44"}, {1, "62.73", "21.00", "10.00", "51.44"}};
    const int regimeAntes = Parametros->Empresa.REGIME_TRIB;
    // A new number for each round gives each note its own access key.
    int numero = 7001;
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.regime);
        Exec("DELETE FROM COMPRAS_ITENS");
        Exec("DELETE FROM COMPRAS");
        Exec("DELETE FROM FIN_CTAPAGAR");
        // UPDATE OR INSERT serves both rounds: the first creates the product, the second puts back
        // the stock and the margin that applying the first purchase changed from 90 to 51.44.
        Exec("UPDATE OR INSERT INTO CAD_PRODUTOS (CODIGO, EMPRESA, REFERENCIA, DESCRICAO, MG_LUCRO, PRC_VENDA, ESTOQUESALDO) "
             "VALUES (611, 1, 'PASTILHA', 'Pastilha', 90, 95, 0) MATCHING (CODIGO)");
        Exec("UPDATE OR INSERT INTO CAD_PRODUTOS (CODIGO, EMPRESA, REFERENCIA, DESCRICAO, MG_LUCRO, PRC_VENDA, ESTOQUESALDO) "
             "VALUES (612, 1, 'FILTRO', 'Filtro', 50, 30, 0) MATCHING (CODIGO)");
        Exec("UPDATE OR INSERT INTO CAD_PRODUTOS (CODIGO, EMPRESA, REFERENCIA, DESCRICAO, MG_LUCRO, PRC_VENDA, ESTOQUESALDO) "
             "VALUES (613, 1, 'CHAVEIRO', 'Chaveiro', 0, 0, 0) MATCHING (CODIGO)");
        // Set before the import and the movement, because the cost the product receives depends on
        // it.
        Parametros->Empresa.REGIME_TRIB = k.regime;
        const int compra = Importar(caravo::test::NotaPastilhasFreio(numero++));
        const QVariantHash c{{"C", compra}};
        EXPECT_EQ(Dinheiro("SELECT TOTAL_NF FROM COMPRAS WHERE CODIGO=:C", c), M("1474.60"));
        EXPECT_EQ(Valor("SELECT CFOP FROM COMPRAS WHERE CODIGO=:C", c).toInt(), 2403);
        // The three lines cover three operations, each keeping its kind on entry: 2403 for goods
        // under substitution, 2102 for an ordinary purchase and 2910 for a gift.
        struct Linha {
            const char* cprod;
            int produto, cfop;
            const char* custo;
        } linhas[] = {{"PF1", 611, 2403, k.custoPastilha}, {"FO2", 612, 2102, k.custoFiltro}, {"BR3", 613, 2910, k.custoBrinde}};
        for (const Linha& l : linhas) {
            SCOPED_TRACE(l.cprod);
            EXPECT_EQ(Item(compra, l.cprod, "CFOP_ENTRADA").toInt(), l.cfop);
            VincularItem(IdItem(compra, l.cprod), l.produto);
        }
        // the substitution the supplier charged stays on its line
        EXPECT_EQ(Currency::ParseXml(Item(compra, "PF1", "VBCST").toString()), M("1803.33"));
        EXPECT_EQ(Currency::ParseXml(Item(compra, "PF1", "VICMSST").toString()), M("204.60"));
        CalcularQtdSaldo(compra);
        // ASSERT stops the test here if the movement was not done, since the costs read below
        // would then be meaningless.
        ASSERT_TRUE(MovimentarEstoqueCompra(compra, QStringLiteral("BAIXAR")));
        for (const Linha& l : linhas) {
            SCOPED_TRACE(l.cprod);
            EXPECT_EQ(Dinheiro("SELECT PRC_CUSTO FROM CAD_PRODUTOS WHERE CODIGO=:P", {{"P", l.produto}}), M(l.custo));
            // The cost and the last purchase price are both set to the full landed cost, not to
            // the bare unit price of the note.
            EXPECT_EQ(Dinheiro("SELECT PRC_COMPRAS FROM CAD_PRODUTOS WHERE CODIGO=:P", {{"P", l.produto}}), M(l.custo));
        }
        // the price stays; "Lucro %" is the margin over what it cost
        EXPECT_EQ(Dinheiro("SELECT PRC_VENDA FROM CAD_PRODUTOS WHERE CODIGO=611"), M("95"));
        // (95 - 62.73) / 62.73 = 51.44%, replacing the 90 the product was seeded with.
        EXPECT_EQ(Dinheiro("SELECT MG_LUCRO FROM CAD_PRODUTOS WHERE CODIGO=611"), M(k.lucroPastilha));
    }
    // Parametros outlives the test and the fixture does not reset the regime, so it is put back by
    // hand.
    Parametros->Empresa.REGIME_TRIB = regimeAntes;
}

// A simple-national supplier's goods (CSOSN 101) carry a credit the note states (pCredSN,
// vCredICMSSN): a shop outside the simple national recovers it as it recovers ICMS, so its cost is
// the price less that credit (LC 123/2006 art. 23 §1º); a shop in the simple national takes no credit.
TEST_F(NFeEntradaTest, CreditoDoSimplesSaiDoCusto)
{
    // A single line keeps the sum plain: 10 x 21.00 = 210.00, with no tax, freight or discount.
    // The credit stated is 210.00 x 2.3143% = 4.86, and it is the one thing that can make the cost
    // differ from 21.
    QByteArray nota = caravo::test::NfeProcFornecedor(7101, QStringLiteral(R"(
      <dest><CNPJ>11444777000161</CNPJ><xNome>LOJA</xNome><indIEDest>1</indIEDest><IE>0624581370000</IE></dest>
      <det nItem="1">
        <prod><cProd>TN1</cProd><cEAN>SEM GTIN</cEAN><xProd>TINTA ACRILICA 3,6L</xProd><NCM>32091010</NCM>
          <CFOP>5102</CFOP><uCom>UN</uCom><qCom>10.0000</qCom><vUnCom>21.0000000000</vUnCom><vProd>210.00</vProd>
          <cEANTrib>SEM GTIN</cEANTrib><uTrib>UN</uTrib><qTrib>10.0000</qTrib><vUnTrib>21.0000000000</vUnTrib><indTot>1</indTot></prod>
        <imposto><ICMS><ICMSSN101><orig>0</orig><CSOSN>101</CSOSN><pCredSN>2.3143</pCredSN><vCredICMSSN>4.86</vCredICMSSN>
          </ICMSSN101></ICMS>
          <PIS><PISOutr><CST>99</CST><vBC>0.00</vBC><pPIS>0.00</pPIS><vPIS>0.00</vPIS></PISOutr></PIS>
          <COFINS><COFINSOutr><CST>99</CST><vBC>0.00</vBC><pCOFINS>0.00</pCOFINS><vCOFINS>0.00</vCOFINS></COFINSOutr></COFINS>
        </imposto>
      </det>
      <total><ICMSTot><vBC>0.00</vBC><vICMS>0.00</vICMS><vICMSDeson>0.00</vICMSDeson><vFCP>0.00</vFCP>
        <vBCST>0.00</vBCST><vST>0.00</vST><vFCPST>0.00</vFCPST><vFCPSTRet>0.00</vFCPSTRet><vProd>210.00</vProd>
        <vFrete>0.00</vFrete><vSeg>0.00</vSeg><vDesc>0.00</vDesc><vII>0.00</vII><vIPI>0.00</vIPI><vIPIDevol>0.00</vIPIDevol>
        <vPIS>0.00</vPIS><vCOFINS>0.00</vCOFINS><vOutro>0.00</vOutro><vNF>210.00</vNF></ICMSTot></total>
      <transp><modFrete>0</modFrete></transp>
      <pag><detPag><tPag>01</tPag><vPag>210.00</vPag></detPag></pag>)"));
    // CSOSN codes belong to issuers in the simple national, so the issuer's regime is changed to
    // agree with the item.
    nota.replace("<CRT>3</CRT>", "<CRT>1</CRT>");
    // The credit is spread over the units: 4.86 / 10 = 0.486, and 21 - 0.486 = 20.514. The
    // expected value has three decimals, so a cost rounded to cents would fail.
    struct Caso {
        int regime;
        const char* custo;
    } casos[] = {{3, "20.514"}, {1, "21"}};
    const int regimeAntes = Parametros->Empresa.REGIME_TRIB;
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.regime);
        Exec("DELETE FROM COMPRAS_ITENS");
        // Needed for more than tidiness: both rounds import the very same note, and with the first
        // purchase still there the second would be refused as a duplicate.
        Exec("DELETE FROM COMPRAS");
        Exec("DELETE FROM FIN_CTAPAGAR");
        Exec("UPDATE OR INSERT INTO CAD_PRODUTOS (CODIGO, EMPRESA, REFERENCIA, DESCRICAO, MG_LUCRO, PRC_VENDA, ESTOQUESALDO) "
             "VALUES (621, 1, 'TINTA', 'Tinta', 40, 35, 0) MATCHING (CODIGO)");
        Parametros->Empresa.REGIME_TRIB = k.regime;
        const int compra = Importar(nota);
        VincularItem(IdItem(compra, "TN1"), 621);
        CalcularQtdSaldo(compra);
        ASSERT_TRUE(MovimentarEstoqueCompra(compra, QStringLiteral("BAIXAR")));
        EXPECT_EQ(Dinheiro("SELECT PRC_CUSTO FROM CAD_PRODUTOS WHERE CODIGO=621"), M(k.custo));
    }
    Parametros->Empresa.REGIME_TRIB = regimeAntes;
}

// AplicarMargem derives the price from the margin, AplicarPreco the margin from the price, and
// AplicarFracao the cost and price of one unit out of a package. They work on the record passed in
// and read the fields filled beforehand.
TEST(NFeEntradaPrecos, MargemPrecoEFracao)
{
    TPrecoItem i;
    i.VL_UNITARIO = M("10.00");
    i.QUANTIDADE = M("1");
    i.MG_LUCRO = M("35");
    // 10.00 x 1.35 = 13.50.
    AplicarMargem(i);
    EXPECT_EQ(i.PRC_VENDA, M("13.50"));
    i.PRC_VENDA = M("15.00");
    // The inverse step: (15.00 - 10.00) / 10.00 = 50%, overwriting the earlier 35.
    AplicarPreco(i);
    EXPECT_EQ(i.MG_LUCRO, M("50"));

    // a discounted line of 10 units: the discount is per unit bought, not the whole line's
    TPrecoItem d;
    d.VL_UNITARIO = M("10.00");
    d.QUANTIDADE = M("10");
    d.DESCONTO_VLR = M("5.00");
    d.MG_LUCRO = M("35");
    // The unit discount is 5.00 / 10 = 0.50, so the price is 9.50 x 1.35 = 12.825, shown as 12.83.
    // Taking the whole 5.00 off one unit would give 6.75.
    AplicarMargem(d);
    EXPECT_EQ(d.PRC_VENDA, M("12.83")); // 9.50 + 35 %, half away from zero

    // a box of 12 at 48.50 with 4.50 off over 3 boxes
    TPrecoItem f;
    f.VL_UNITARIO = M("48.50");
    f.QUANTIDADE = M("3");
    f.DESCONTO_VLR = M("4.50");
    f.QTDE_FRACIONADO = M("12");
    f.MG_LUCRO = M("30");
    // Per unit, the box price is 48.50 / 12 = 4.0417 and the discount 4.50 / 3 boxes / 12 = 0.125.
    // The cost 3.9167 keeps four decimals, while the price 3.9167 x 1.30 = 5.0917 is rounded to
    // 5.09.
    AplicarFracao(f);
    EXPECT_EQ(f.VLR_FRACIONADO, M("3.9167")); // 4.0417 − 0.125
    EXPECT_EQ(f.PRC_VENDA, M("5.09"));
    // A fraction of zero means the package is not split: there is no division, the unit value
    // becomes 0 and the price is that of the whole box.
    f.QTDE_FRACIONADO = Currency(0);
    AplicarFracao(f);
    EXPECT_EQ(f.VLR_FRACIONADO, Currency(0));
    EXPECT_EQ(f.PRC_VENDA, M("61.10")); // (48.50 − 1.50) × 1.30

    // a free item keeps its margin
    TPrecoItem g;
    g.QUANTIDADE = M("1");
    g.MG_LUCRO = M("20");
    g.PRC_VENDA = M("3");
    // With a unit value of zero the margin would be a division by zero, so the 20 already there is
    // left alone.
    AplicarPreco(g);
    EXPECT_EQ(g.MG_LUCRO, M("20"));
}

TEST(NFeEntradaPrecos, RegraDeCFOP)
{
    // Columns: the supplier's CFOP, then the shop's sale CFOP, its CSOSN and the entry CFOP. The
    // first digit turns from exit to entry (5 to 1, 6 to 2, 7 to 3). The supplier's own
    // production, 5101, enters as an ordinary purchase, 1102, and both 5403 and 5405 enter as
    // 1403, while 910, 949 and 152 keep their ending. A missing CFOP (0) is treated as an in-state
    // purchase, 1102.
    const std::tuple<int, int, int, int> casos[] = {{5101, 5102, 102, 1102}, {6102, 5102, 102, 2102},
                                                    {5403, 5405, 500, 1403}, {6403, 5405, 500, 2403},
                                                    {5949, 5102, 102, 1949}, {0, 5102, 102, 1102},
                                                    {6910, 5102, 102, 2910}, {5405, 5405, 500, 1403},
                                                    {7102, 5102, 102, 3102}, {6152, 5102, 102, 2152}};
    for (const auto& [item, cfop, csosn, entrada] : casos) {
        const TCFOPEntrada r = RegraCFOPEntrada(item);
        EXPECT_EQ(r.CFOP, cfop) << item;
        EXPECT_EQ(r.CSOSN, csosn) << item;
        EXPECT_EQ(r.CFOPEntrada, entrada) << item;
    }
    // goods under substitution whatever the supplier's CFOP says: its sale enters as x403
    const std::tuple<int, int> st[] = {{5102, 1403}, {6102, 2403}, {6101, 2403}, {6910, 2910}};
    // The flag changes sales only: 6102 becomes 2403, but the gift 6910 remains 2910.
    for (const auto& [item, entrada] : st)
        EXPECT_EQ(RegraCFOPEntrada(item, true).CFOPEntrada, entrada) << item;
}

} // namespace

// A fuel bought brings its ANP code and the supplier's ANP description: the product it is applied
// to states both, as a fuel's document must (descANP beside cProdANP, NF-e 4.00 schema).
TEST_F(NFeEntradaTest, CombustivelTrazADescricaoDaANP)
{
    QByteArray nota = NotaFornecedor();
    // The unit value 7.25 occurs in the third item alone, so the fuel group lands inside C3's prod
    // and nowhere else.
    nota.replace("<vUnTrib>7.2500000000</vUnTrib><indTot>1</indTot></prod>",
                 "<vUnTrib>7.2500000000</vUnTrib><indTot>1</indTot><comb><cProdANP>320102001</cProdANP>"
                 "<descANP>GASOLINA C COMUM</descANP><UFCons>SP</UFCons></comb></prod>");
    const int compra = Importar(nota);
    // A1 and D4 are left unlinked on purpose of this check being about C3; B2 was linked by the
    // import, and the movement still goes through.
    VincularItem(IdItem(compra, "C3"), 603);
    CalcularQtdSaldo(compra);
    MovimentarEstoqueCompra(compra, QStringLiteral("BAIXAR"));
    // TRIM removes padding the column may add, so the bare code is compared.
    EXPECT_EQ(Valor("SELECT TRIM(ID_ANP) FROM CAD_PRODUTOS WHERE CODIGO=603").toString(), "320102001");
    EXPECT_EQ(Valor("SELECT DESCANP FROM CAD_PRODUTOS WHERE CODIGO=603").toString(), "GASOLINA C COMUM");
    // the others bought no ANP code and take no description
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM CAD_PRODUTOS WHERE DESCANP IS NOT NULL").toInt(), 1);
}

// A shop in the simple national sells what it buys with no IPI, PIS nor COFINS of its own (LC
// 123/2006 art. 13 II, IV, V): the purchase keeps for the product the codes a product typed by hand
// gets (IPI 99, PIS/COFINS 49), not the normal-regime supplier's IPI 50 and PIS/COFINS 01; a code of
// no value (the monophasic 04) stays. A normal-regime shop keeps the supplier's.
TEST_F(NFeEntradaTest, CodigosDoSimplesNaCompraDeFornecedorDoRegimeNormal)
{
    const int regimeAntes = Parametros->Empresa.REGIME_TRIB;
    // The texts join the stored codes, which read back without leading zeros: the note's 01
    // appears as 1 and 04 as 4. Regimes 1 and 2 must behave alike, and B2's 04 is the same under
    // all three.
    const struct
    {
        int regime;
        const char *a1, *b2;
    } casos[] = {{3, "50|1|1", "4|4"}, {1, "99|49|49", "4|4"}, {2, "99|49|49", "4|4"}};
    // Purchases are not deleted between rounds here, so each one needs a note with another number
    // and key, or the second import would be refused as a duplicate.
    int numero = 8101;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.regime);
        Parametros->Empresa.REGIME_TRIB = c.regime;
        const int compra = Importar(NotaFornecedor(numero++));
        const auto texto = [&](const char* cprod, const char* coluna) { return Item(compra, cprod, coluna).toString(); };
        EXPECT_EQ(texto("A1", "IDCSTIPI") + u'|' + texto("A1", "IDCSTPIS") + u'|' + texto("A1", "IDCSTCOFINS"),
                  QString::fromLatin1(c.a1));
        EXPECT_EQ(texto("B2", "IDCSTPIS") + u'|' + texto("B2", "IDCSTCOFINS"), QString::fromLatin1(c.b2));
    }
    Parametros->Empresa.REGIME_TRIB = regimeAntes;
}
