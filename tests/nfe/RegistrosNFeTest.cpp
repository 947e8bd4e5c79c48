/*
 * Checks how supplier, carrier, tax-rate and product records fill themselves from database rows.
 * The fixture seeds the tables once for its whole suite and the tests insert nothing more, so each
 * expected value traces back to a row written there. Tests reuse one record across several
 * lookups, because what a failed lookup leaves behind differs by type: a supplier goes back to its
 * defaults, while a carrier, a rate or a product keeps what it held. Changing a seeded row can
 * therefore break several tests at once.
 */
#include <gtest/gtest.h>

#include "App.SQL.h"
#include "Classe.RegistrosNFe.h"
#include "Classe.Sistema.h"
#include "support/TempDatabase.h"

using caravo::test::TesteComBaseDados;

namespace {

// Amounts are written with a decimal point, as in "3.20", whatever the display format; the text
// must stay within Latin-1.
Currency M(const char* t) { return Currency::ParseXml(QString::fromLatin1(t)); }
void Exec(const QString& sql, const QVariantHash& p = {}) { caravo::test::ExecComoDono(sql, p); }

class RegistrosNFeTest : public TesteComBaseDados
{
protected:
    // Static, so it hides the base version instead of overriding it: the base must be called
    // explicitly, and first, since the inserts need its database.
    static void SetUpTestSuite()
    {
        TesteComBaseDados::SetUpTestSuite();
        // Stored with punctuation in both CNPJ and CEP, unlike supplier 102 and carrier 201, so
        // the lookups meet both storage forms.
        Exec("INSERT INTO CAD_FORNECEDOR (CODIGO, NOME, CPF_CNPJ, RG_IE, FONE, EMAIL, END_ENDERECO, END_NUMERO, "
             "END_COMPLEMENTO, END_BAIRRO, END_CEP, END_CIDADE, END_UF, END_IDCIDADE, END_IDUF) VALUES (101, "
             "'Distribuidora Alfa', '12.345.678/0001-95', '123456789', '9832210000', 'alfa@x.com', 'Rua A', '10', "
             "'Sala 2', 'Centro', '65.010-000', 'São Luís', 'MA', 2111300, 21)");
        // Columns left out here stay NULL, so loading this supplier also covers a sparse row.
        Exec("INSERT INTO CAD_FORNECEDOR (CODIGO, NOME, CPF_CNPJ) VALUES (102, 'Pessoa Física', '52998224725')");
        // The empty END_CEP must read as 0.
        Exec("INSERT INTO CAD_TRANSPORTADORA (CODIGO, NOME, CPF_CNPJ, END_CEP, END_UF) VALUES "
             "(201, 'Transportes Beta', '11222333000181', '', 'PI')");
        // The national and imported rates differ so that a test can tell which column was taken.
        Exec("INSERT INTO CAD_IBPT (ID, EXTIPI, ALIQ_NACIONAL, ALIQ_IMPORTADO, ALIQ_ESTADUAL, ALIQ_MUNICIPAL) VALUES "
             "('22021000', '', 13.45, 19.12, 18.00, 0)");
        // Two products share the odd supplier code with and without the quote trick; the third
        // belongs to another company.
        Exec("INSERT INTO CAD_PRODUTOS (CODIGO, EMPRESA, REFERENCIA, CODIGO_BARRA, CODIGO_FABRICANTE, DESCRICAO, "
             "UNIDADE, FORNECEDOR, PRC_CUSTO, PRC_VENDA, MG_LUCRO, QTD_FRACAO, ALIQ_ICMS, ID_NCM, EXTIPI, "
             "ID_CST_ORIGEM, ID_CST_ICMS, ID_CSOSN_ICMS, CFOP_DENTRO_ESTADO, CFOP_FORA_ESTADO, INDESCALA) VALUES "
             "(301, 1, 'REF1', '7891000100103', 'ABC-1', 'Refrigerante', 'UN', 101, 3.20, 5.50, 71.875, 12, 18, "
             "'22021000', '', 8, 0, 0, 5102, 6102, 'S')");
        // Doubled quotes are SQL escapes: the stored code is X' OR '1'='1.
        Exec("INSERT INTO CAD_PRODUTOS (CODIGO, EMPRESA, REFERENCIA, CODIGO_FABRICANTE, DESCRICAO, FORNECEDOR) "
             "VALUES (302, 1, 'REF2', 'X'' OR ''1''=''1', 'Literal', 101)");
        // Same supplier as the others, so only the company can exclude this row.
        Exec("INSERT INTO CAD_PRODUTOS (CODIGO, EMPRESA, REFERENCIA, CODIGO_FABRICANTE, DESCRICAO, FORNECEDOR) "
             "VALUES (303, 2, 'REF3', 'OUTRA', 'De outra empresa', 101)");
    }
};

// Uses plain TEST under another suite name, so it runs without the database.
TEST(RegistrosNFe, LimparDefaults)
{
    TFornecedorRecord f;
    // Fields are dirtied first; otherwise a Limpar that did nothing could pass. The country goes
    // back to 1058 and BRASIL, not to zero and blank, and the nested carrier is reset too.
    f.IDFornec = 9;
    f.cPais = 0;
    f.xPais = "X";
    f.Transporta.IDTransp = 7;
    f.Transporta.pesoL = M("1.5");
    f.Limpar();
    EXPECT_EQ(f.IDFornec, 0);
    EXPECT_EQ(f.cPais, 1058);
    EXPECT_EQ(f.xPais, "BRASIL");
    EXPECT_EQ(f.Transporta.IDTransp, 0);
    EXPECT_EQ(f.Transporta.cPais, 1058);
    EXPECT_EQ(f.Transporta.pesoL, Currency(0));
}

TEST_F(RegistrosNFeTest, FornecedorPorCNPJComOuSemPontuacao)
{
    for (const QString& cnpj : {QStringLiteral("12345678000195"), QStringLiteral("12.345.678/0001-95")}) {
        SCOPED_TRACE(cnpj.toStdString());
        TFornecedorRecord f;
        f.Transporta.IDTransp = 5; // cleared with the supplier
        f.GetByCNPJ(cnpj);
        EXPECT_EQ(f.IDFornec, 101);
        EXPECT_EQ(f.CNPJCPF, "12.345.678/0001-95");
        EXPECT_EQ(f.xNome, "Distribuidora Alfa");
        EXPECT_EQ(f.xLgr, "Rua A");
        EXPECT_EQ(f.nro, "10");
        EXPECT_EQ(f.xCpl, "Sala 2");
        EXPECT_EQ(f.xBairro, "Centro");
        // The CEP becomes a number without its punctuation: '65.010-000' gives 65010000.
        EXPECT_EQ(f.CEP, 65010000);
        EXPECT_EQ(f.xMun, "São Luís");
        EXPECT_EQ(f.cMun, 2111300);
        EXPECT_EQ(f.cUF, 21);
        EXPECT_EQ(f.UF, "MA");
        EXPECT_EQ(f.IE, "123456789");
        EXPECT_EQ(f.fone, "9832210000");
        EXPECT_EQ(f.email, "alfa@x.com");
        EXPECT_EQ(f.cPais, 1058);
        EXPECT_EQ(f.Transporta.IDTransp, 0);
    }

    TFornecedorRecord f;
    // 55 is a marker: an empty document returns before clearing, so it survives, whereas an
    // unknown document clears the record first.
    f.IDFornec = 55;
    f.GetByCNPJ(QString()); // nothing at all
    EXPECT_EQ(f.IDFornec, 55);
    f.GetByCNPJ(QStringLiteral("99.999.999/0001-91")); // cleared, not found
    EXPECT_EQ(f.IDFornec, 0);
    EXPECT_EQ(f.xPais, "BRASIL");
    // a hostile text is only ever a value
    f.GetByCNPJ(QStringLiteral("' OR '1'='1"));
    EXPECT_EQ(f.IDFornec, 0);
}

TEST_F(RegistrosNFeTest, FornecedorETransportadoraPorCodigo)
{
    TFornecedorRecord f;
    f.GetByID(102);
    EXPECT_EQ(f.IDFornec, 102);
    EXPECT_EQ(f.CNPJCPF, "529.982.247-25"); // masked from the stored digits
    // Code 0 is ignored and keeps supplier 102, but an unknown code such as 999 clears the record.
    f.GetByID(0);
    EXPECT_EQ(f.IDFornec, 102);
    f.GetByID(999);
    EXPECT_EQ(f.IDFornec, 0);

    TTransporta t;
    t.GetByCNPJ(QStringLiteral("11.222.333/0001-81")); // stored bare
    EXPECT_EQ(t.IDTransp, 201);
    // The lookup by CNPJ leaves the masked form in the record even though the row holds bare
    // digits; the lookup by code below does not.
    EXPECT_EQ(t.CNPJCPF, "11.222.333/0001-81");
    EXPECT_EQ(t.CEP, 0);
    t.GetByID(201);
    EXPECT_EQ(t.CNPJCPF, "11222333000181"); // as stored
    t.GetByID(999); // carriers are cleared only when found
    t.GetByCNPJ(QStringLiteral("00000000000000"));
    EXPECT_EQ(t.IDTransp, 201);
    EXPECT_EQ(t.xNome, "Transportes Beta");
}

TEST_F(RegistrosNFeTest, IBPTPorOrigem)
{
    // Origins 0, 4 and 5 take the national rate, 1, 3 and 8 the imported one; the state rate is
    // the same for all.
    struct Caso {
        int origem;
        const char* federal;
    } casos[] = {{0, "13.45"}, {4, "13.45"}, {5, "13.45"}, {1, "19.12"}, {3, "19.12"}, {8, "19.12"}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.origem);
        TIBPT i;
        i.GetIBPT(QStringLiteral("22021000"), QString(""), c.origem);
        EXPECT_EQ(i.NCM, "22021000");
        EXPECT_EQ(i.ALiquotaFederal, M(c.federal));
        EXPECT_EQ(i.AliquotaEstadual, M("18"));
    }
    TIBPT i;
    // Markers again: an NCM missing from the table must leave the earlier contents alone.
    i.NCM = "antes";
    i.AliquotaEstadual = M("1");
    i.GetIBPT(QStringLiteral("00000000"), QString(""), 0);
    EXPECT_EQ(i.NCM, "antes");
    EXPECT_EQ(i.AliquotaEstadual, M("1"));
}

TEST_F(RegistrosNFeTest, ProdutoPorCodigoDoFornecedor)
{
    TProduto p;
    ASSERT_TRUE(p.GetByCodFornecedor(101, QStringLiteral("ABC-1")));
    EXPECT_EQ(p.IDProduto, 301);
    EXPECT_EQ(p.CodProprio, "REF1");
    EXPECT_EQ(p.CodPropFornec, "ABC-1");
    EXPECT_EQ(p.IDFornec, 101);
    EXPECT_EQ(p.GTIN, "7891000100103");
    EXPECT_EQ(p.VlrCusto, M("3.20"));
    EXPECT_EQ(p.VlrVenda, M("5.50"));
    // VlrVenda and PRC_VENDA both carry the one sale price column.
    EXPECT_EQ(p.PRC_VENDA, M("5.50"));
    EXPECT_EQ(p.QtdFracao, M("12"));
    EXPECT_EQ(p.ALIQ_ICMS, M("18"));
    EXPECT_EQ(p.Origem, 8);
    EXPECT_EQ(p.CFOPSaiInt, 5102);
    EXPECT_EQ(p.CFOPSaiExt, 6102);
    EXPECT_EQ(p.IndEscala, "S");
    // Loading the product also loads its rates, using its own NCM and origin.
    EXPECT_EQ(p.IBPT.ALiquotaFederal, M("19.12")); // imported rate for origin 8
    EXPECT_TRUE(p.CNPJFabForn.isEmpty());

    // Snapshot to show that a refused supplier code 0 changes nothing.
    TProduto antes = p;
    EXPECT_FALSE(p.GetByCodFornecedor(0, QStringLiteral("ABC-1")));
    EXPECT_EQ(p.IDProduto, antes.IDProduto);
    EXPECT_FALSE(p.GetByCodFornecedor(101, QStringLiteral("NAO-EXISTE")));
    EXPECT_EQ(p.CodProprio, "REF1");

    // the quote trick finds only the product whose code is exactly that text
    ASSERT_TRUE(p.GetByCodFornecedor(101, QStringLiteral("X' OR '1'='1")));
    EXPECT_EQ(p.IDProduto, 302);

    // another company's product is not this company's stock
    EXPECT_FALSE(p.GetByCodFornecedor(101, QStringLiteral("OUTRA")));
    EXPECT_FALSE(p.GetIDProduto(303));
    // Still the product found before the two refusals, since a failed lookup does not touch the
    // record.
    EXPECT_EQ(p.IDProduto, 302);
    ASSERT_TRUE(p.GetIDProduto(301));
    EXPECT_EQ(p.Descricao, "Refrigerante");
    EXPECT_FALSE(p.GetIDProduto(0));
}

} // namespace
