#include <gtest/gtest.h>

#include <QDate>
#include <QFile>

#include "App.Funcoes.h"
#include "App.SQL.h"
#include "Classe.LogError.h"
#include "Classe.Parametros.h"
#include "CrvDFeUtil.h"
#include "CrvQuery.h"
#include "CrvUtil.h"
#include "CrvMail.h"
#include "CrvNFeDANFeRL.h"
#include "EnviarXMLEmail.h"
#include "NFeDaVenda.h"
#include "pcnNFe.h"
#include "pcnNFeW.h"
#include "Classe.Criptografia.h"
#include "component/CrvNFe.h"
#include "component/CrvNFeNotasFiscais.h"
#include "support/CalculadoraFiscal.h"
#include "support/CertificadosTeste.h"
#include "support/ColunasDoDocumento.h"
#include "support/DialogAnswerer.h"
#include "support/FakeSmtp.h"
#include "support/GradeTeste.h"
#include "support/PdfCheck.h"
#include "support/TestEnv.h"
#include "support/EsquemaNFe.h"
#include "support/NFeFixture.h"
#include "support/InvariantesFiscais.h"
#include "support/RegrasSefaz.h"
#include "support/TempDatabase.h"
#include "support/ZonaDaMaquina.h"
#include "CrvTimeZone.h"
#include "uBaseDados.h"
#include "uConfigEmpresa.h"
#include "Classe.Sistema.h"
#include "Classe.Usuario.h"
#include <QPushButton>
#include <QTableWidget>
#include "uModuloNFe.h"
#include "uStatus.h"

#include <QTcpServer>

using caravo::test::TesteComBaseDados;
using caravo::test::TesteComInvariantesFiscais;

namespace {

void Exec(const QString& sql, const QVariantHash& p = {}) { caravo::test::ExecComoDono(sql, p); }

Currency M(const char* t) { return Currency::ParseXml(QString::fromLatin1(t)); }

// Sale 100 (note 42) of client 7: item 1 product 1 (CST 00, valid GTIN), item 2 product 2
// (CST 60, CSOSN 900, no GTIN, scale "N" of supplier 3).
class NFeDaVendaTest : public TesteComInvariantesFiscais
{
protected:
    void SetUp() override
    {
        for (const char* t : {"VENDAS_ITENS", "VENDAS", "FIN_CTARECEBER", "COMPRAS_ITENS", "COMPRAS", "CAD_PRODUTOS_CODBARRAS", "CAD_PRODUTOS",
                              "CAD_CLIENTES",
                              "CAD_CFOP", "CAD_FORMAPAGTO", "CAD_TRANSPORTADORA", "CONTADOR", "CAD_FORNECEDOR",
                              "CONFIG_EMPRESAS"})
            Exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)));
        Exec("INSERT INTO CONFIG_EMPRESAS (EMPRESA, RAZAO_SOCIAL, NOME_FANTASIA, CNPJ, INSC_ESTADUAL, END_ENDERECO, "
             "END_NUMERO, EMD_BAIRRO, END_CEP, TELEFONE, END_IDCIDADE, END_CIDADE, END_UF, END_IDPAIS, END_NOMEPAIS, "
             "REGIME_TRIB, NFE_AMBIENTE, NFE_FORMAEMISSAO, NFE_MODELO, NFE_SERIE, FK_CONTADOR, INSC_MUNICIPAL) "
             "VALUES (1, 'LOJA EXEMPLO LTDA', 'Loja Exemplo', '11222333000181', '110042490114', 'RUA DAS FLORES', "
             "'100', 'CENTRO', '01001-000', '1133334444', 3550308, 'SAO PAULO', 'SP', 1058, 'BRASIL', 3, '1', '1', "
             "'55', '1', 0, '')");
        Exec("INSERT INTO CAD_CFOP (CODIGO, DESCRICAO) VALUES (5102, 'Venda de mercadoria adquirida ou recebida de "
             "terceiros em operacao interna com texto longo')");
        Exec("INSERT INTO CAD_CLIENTES (CODIGO, NOME, CPF_CNPJ, CONTRIBUINTE_ICMS, INSC_ESTADUAL, DDD_FONE, FONE, "
             "EMAIL, END_ENDERECO, END_NUMERO, END_COMPLEMENTO, END_BAIRRO, END_CEP, END_CIDADE, END_UF, END_IDCIDADE) "
             "VALUES (7, 'Comercial Cliente de Teste Ltda', '11.444.777/0001-61', '1', '110.042.490.114', '(11)', "
             "'3222-1111', 'cliente@exemplo.test', 'Avenida Brasil', '200', 'sala 3', 'Jardim', '01310-100', "
             "'Sao Paulo', 'SP', 3550308)");
        Exec("INSERT INTO CAD_FORNECEDOR (CODIGO, NOME, CPF_CNPJ) VALUES (3, 'FABRICA', '11.444.777/0001-61')");
        Exec("INSERT INTO CAD_PRODUTOS (CODIGO, EMPRESA, REFERENCIA, CODIGO_BARRA, CODIGO_FABRICANTE, DESCRICAO, "
             "UNIDADE, FORNECEDOR, ID_CST_ORIGEM, ID_CST_ICMS, ID_CSOSN_ICMS, ID_CST_IPI, ID_CST_PIS, ID_CST_COFINS, "
             "INDESCALA, ALIQ_ICMS) VALUES (1, 1, 'P100', '7891000315507', 'F100', 'AGUA MINERAL', 'UN', 3, 0, 0, 102, 99, 1, 1, 'S', "
             "18)");
        Exec("INSERT INTO CAD_PRODUTOS (CODIGO, EMPRESA, REFERENCIA, CODIGO_BARRA, CODIGO_FABRICANTE, DESCRICAO, "
             "UNIDADE, FORNECEDOR, ID_CST_ORIGEM, ID_CST_ICMS, ID_CSOSN_ICMS, ID_CST_IPI, ID_CST_PIS, ID_CST_COFINS, "
             "INDESCALA) VALUES (2, 1, 'P200', '', 'F200', 'REFRIGERANTE', 'CX', 3, 0, 60, 900, 99, 1, 1, 'N')");
        Exec("INSERT INTO CAD_FORMAPAGTO (CODIGO, NOME, TIPO_PAGAMENTO) VALUES (1, 'DINHEIRO', 'FPDINHEIRO')");
        Exec("INSERT INTO VENDAS (CODIGO, EMPRESA, EMISSAO, ID_CLIENTE, ID_FORMAPAGTO, ID_TRANSPORTADORA, "
             "NUMERO_NOTAFISCAL, CFOP, OPERACAO, DATA_ENTRADASAIDA, FINALIDADE, FRETE, ICMS_BASECALCULO, ICMS_VALOR, "
             "IPI_VALOR, VLR_PIS, VLR_COFINS, VLR_DESPESAS_ASSESSORIAS, TOTAL_NF, OBS1, OBS2) VALUES (100, 1, "
             "'2026-12-10', 7, 1, 0, 42, 5102, 'SAIDA', '2026-12-10 10:30:00', '0', '', 25, 4.5, 1.5, 0.65, 3, 0, "
             "52.05, 'obrigado', 'fisco')"); // the note's other charges typed: none beyond its lines'
        Item(1, 1, "2", "12.5", "1", "18", "25", "4.5");
        Item(2, 2, "2.5", "10", "0", "0", "0", "0");
        CarregarParametros();
    }

    static void Item(int item, int produto, const char* qtd, const char* unit, const char* desc, const char* aliq,
                     const char* base, const char* icms)
    {
        Exec("INSERT INTO VENDAS_ITENS (CODIGO, ITEM, EMPRESA, ID_PRODUTO, DESCRICAO, UND, QUANTIDADE, VLR_UNIT, "
             "VLR_DESCONTO, VLR_OUTROS, NCM, CEST, CFOP, ICMS, BASE_ICMS, VLR_ICMS, IPI, BASE_IPI, VLR_IPI, PPIS, "
             "BASE_PIS_ICMS, VPIS, PCOFINS, BASE_COFINS_ICMS, VCOFINS) VALUES (100, :I, 1, :P, :D, 'UN', :Q, :U, :DS, "
             "0, '2202.10.00', '03.001.00', '5102', :A, :B, :V, 0, 0, 0, 0, 0, 0, 0, 0, 0)",
             {{"I", item}, {"P", produto}, {"D", produto == 1 ? "AGUA MINERAL" : "REFRIGERANTE"}, {"Q", qtd},
              {"U", unit}, {"DS", desc}, {"A", aliq}, {"B", base}, {"V", icms}});
    }
    static void Venda(const QString& coluna, const QVariant& valor)
    {
        Exec(QStringLiteral("UPDATE VENDAS SET %1 = :V WHERE CODIGO = 100").arg(coluna), {{"V", valor}});
    }
    static void Cliente(const QString& coluna, const QVariant& valor)
    {
        Exec(QStringLiteral("UPDATE CAD_CLIENTES SET %1 = :V WHERE CODIGO = 7").arg(coluna), {{"V", valor}});
    }
    static void Produto(int codigo, const QString& coluna, const QVariant& valor)
    {
        Exec(QStringLiteral("UPDATE CAD_PRODUTOS SET %1 = :V WHERE CODIGO = :C").arg(coluna), {{"V", valor}, {"C", codigo}});
    }
    static void Regime(int regime)
    {
        Exec("UPDATE CONFIG_EMPRESAS SET REGIME_TRIB = :R", {{"R", regime}});
        CarregarParametros();
    }

    // The note as the entry form holds it: its two queries, opened with the form's SQL.
    struct Nota {
        TQueryPtr venda, itens;
    };
    static Nota AbrirNota()
    {
        Nota n{CriarQuery(), CriarQuery()};
        n.venda->SetSQL(QStringLiteral("SELECT * FROM VENDAS WHERE EMPRESA=:EMPRESA AND CODIGO=:CODIGO"));
        n.venda->ParamByName(QStringLiteral("EMPRESA")).SetAsInteger(1);
        n.venda->ParamByName(QStringLiteral("CODIGO")).SetAsInteger(100);
        n.venda->Open();
        n.itens->SetSQL(QStringLiteral("SELECT * FROM VENDAS_ITENS WHERE CODIGO=:CODIGO ORDER BY ITEM"));
        n.itens->ParamByName(QStringLiteral("CODIGO")).SetAsInteger(100);
        n.itens->Open();
        return n;
    }
    static std::unique_ptr<TNFe> Gerar(int numero = 42, TContextoNFeVenda contexto = {})
    {
        Nota nota = AbrirNota();
        auto nfe = std::make_unique<TNFe>();
        PreencherNFeDaVenda(*nfe, numero, *nota.venda, *nota.itens, contexto);
        return nfe;
    }
};

TEST_F(NFeDaVendaTest, NotaMontadaCampoACampoEValidaNoEsquema)
{
    nfe_teste::FusoFixo();
    Exec("INSERT INTO CONTADOR (CODIGO, NOME, CNPJ) VALUES (5, 'CONTADOR', '11444777000161')");
    Exec("UPDATE CONFIG_EMPRESAS SET FK_CONTADOR = 5");
    CarregarParametros();
    // the line's taxes come from its product and its own values, never from the note's row
    Produto(1, "ALIQ_IPI", 5);
    Produto(1, "ALIQ_PIS", "1.65");
    Produto(1, "ALIQ_COFINS", "7.6");
    Exec("UPDATE VENDAS_ITENS SET VLR_OUTROS = 2 WHERE ITEM = 1");
    Venda("TOTAL_NF", "52.30");
    const auto n = Gerar();
    const TDetCollectionItem& i1 = n->Det.Items(0);
    const TDetCollectionItem& i2 = n->Det.Items(1);
    struct Campo {
        const char* nome;
        QString obtido, esperado;
    };
    const auto s = [](auto v) { return QString::number(v); };
    const auto c = [](Currency v) { return v.ToXml(4); };
    const Campo campos[] = {
        {"natOp", n->Ide.natOp, QStringLiteral("VENDA DE MERCADORIA ADQUIRIDA OU RECEBIDA DE TERCEIROS EM") /* at a whole word */},
        {"modelo", s(n->Ide.modelo), "55"},
        {"serie", s(n->Ide.serie), "1"},
        {"nNF", s(n->Ide.nNF), "42"},
        {"dEmi", DataDeTDateTime(n->Ide.dEmi).toString(Qt::ISODate), "2026-12-10"},
        {"dSaiEnt", DeTDateTime(n->Ide.dSaiEnt).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")), "2026-12-10T10:30:00"},
        {"tpNF", s(int(n->Ide.tpNF)), s(int(tnSaida))},
        {"tpEmis", s(int(n->Ide.tpEmis)), s(int(teNormal))},
        {"tpAmb", s(int(n->Ide.tpAmb)), s(int(taHomologacao))},
        {"verProc", n->Ide.verProc, "Caravo 5.0"},
        {"cUF", s(n->Ide.cUF), "35"},
        {"cMunFG", s(n->Ide.cMunFG), "3550308"},
        {"indPres", s(int(n->Ide.indPres)), s(int(pcPresencial))},
        {"finNFe", s(int(n->Ide.finNFe)), s(int(fnNormal))},
        {"indFinal", s(int(n->Ide.indFinal)), s(int(cfNao))},
        {"idDest", s(int(n->Ide.idDest)), s(int(doInterna))},
        {"indPag", s(int(n->Ide.indPag)), s(int(ipVista))},
        {"emit.CNPJ", n->Emit.CNPJCPF, "11222333000181"},
        {"emit.xNome", n->Emit.xNome, "LOJA EXEMPLO LTDA"},
        {"emit.CRT", s(int(n->Emit.CRT)), s(int(crtRegimeNormal))},
        {"emit.UF", n->Emit.EnderEmit.UF, "SP"},
        {"autXML", n->autXML.Count() == 1 ? n->autXML.Items(0).CNPJCPF : QString(), "11444777000161"},
        {"dest.CNPJ", n->Dest.CNPJCPF, "11444777000161"},
        {"dest.IE", n->Dest.IE, "110042490114"},
        {"dest.indIEDest", s(int(n->Dest.indIEDest)), s(int(inContribuinte))},
        {"dest.fone", n->Dest.EnderDest.fone, "1132221111"},
        {"dest.CEP", s(n->Dest.EnderDest.CEP), "1310100"},
        {"dest.xLgr", n->Dest.EnderDest.xLgr, "AVENIDA BRASIL"},
        {"dest.xCpl", n->Dest.EnderDest.xCpl, "SALA 3"},
        {"dest.cPais", s(n->Dest.EnderDest.cPais), "1058"},
        {"dest.xPais", n->Dest.EnderDest.xPais, "BRASIL"},
        {"itens", s(n->Det.Count()), "2"},
        {"1.cProd", i1.Prod.cProd, "1"},
        {"1.cEAN", i1.Prod.cEAN, "7891000315507"},
        {"1.NCM", i1.Prod.NCM, "22021000"},
        {"1.CEST", i1.Prod.CEST, "0300100"},
        {"1.qCom", c(i1.Prod.qCom), "2.0000"},
        {"1.vUnCom", s(i1.Prod.vUnCom), "12.5"},
        {"1.vProd", c(i1.Prod.vProd), "25.0000"},
        {"1.vDesc", c(i1.Prod.vDesc), "1.0000"},
        {"1.CST", s(int(i1.Imposto.ICMS.CST)), s(int(cst00))},
        {"1.vOutro", c(i1.Prod.vOutro), "2.0000"},
        {"1.vBC", c(i1.Imposto.ICMS.vBC), "26.0000"},  // 25 - 1 + 2
        {"1.pICMS", c(i1.Imposto.ICMS.pICMS), "18.0000"},
        {"1.vICMS", c(i1.Imposto.ICMS.vICMS), "4.6800"},
        {"1.vIPI", c(i1.Imposto.IPI.vIPI), "1.3000"},
        // the line's revenue with its charge less the ICMS it states (DL 1.598/1977 art. 12; RE 574.706)
        {"1.PIS.vBC", c(i1.Imposto.PIS.vBC), "21.3200"}, // 24 + 2 - 4,68
        {"1.indEscala", s(int(i1.Prod.indEscala)), s(int(ieRelevante))},
        {"2.cEAN", i2.Prod.cEAN, "SEM GTIN"},
        {"2.cEANTrib", i2.Prod.cEANTrib, "SEM GTIN"},
        {"2.vProd", c(i2.Prod.vProd), "25.0000"},
        {"2.CST", s(int(i2.Imposto.ICMS.CST)), s(int(cst60))},
        {"2.indEscala", s(int(i2.Prod.indEscala)), s(int(ieNaoRelevante))},
        {"2.CNPJFab", i2.Prod.CNPJFab, "11444777000161"},
        {"tot.vBC", c(n->Total.ICMSTot.vBC), "26.0000"},
        {"tot.vICMS", c(n->Total.ICMSTot.vICMS), "4.6800"},
        {"tot.vIPI", c(n->Total.ICMSTot.vIPI), "1.3000"},
        {"tot.vPIS", c(n->Total.ICMSTot.vPIS), "0.3500"},
        {"tot.vCOFINS", c(n->Total.ICMSTot.vCOFINS), "1.6200"},
        {"tot.vOutro", c(n->Total.ICMSTot.vOutro), "2.0000"},
        {"tot.vProd", c(n->Total.ICMSTot.vProd), "50.0000"},
        {"tot.vDesc", c(n->Total.ICMSTot.vDesc), "1.0000"},
        {"tot.vNF", c(n->Total.ICMSTot.vNF), "52.3000"},
        {"modFrete", s(int(n->Transp.modFrete)), s(int(mfSemFrete))},
        {"vol", s(n->Transp.Vol.Count()), "0"},
        {"fat.nFat", n->Cobr.Fat.nFat, "42"},
        {"fat.vLiq", c(n->Cobr.Fat.vLiq), "52.3000"},
        {"pag", s(n->pag.Count()), "1"},
        {"pag.tPag", s(int(n->pag.Items(0).tPag)), s(int(fpDinheiro))},
        {"pag.vPag", c(n->pag.Items(0).vPag), "52.3000"},
        {"infCpl", n->InfAdic.infCpl, "obrigado"},
        {"infAdFisco", n->InfAdic.infAdFisco, "fisco"},
        {"infRespTec.CNPJ", n->infRespTec.CNPJ, ""},
    };
    for (const Campo& f : campos)
        EXPECT_EQ(f.obtido, f.esperado) << f.nome;

    // written with the 4.00 layout (a placeholder signature) it satisfies the official schema
    n->infNFe.Versao = 4.0;
    nfe_teste::AssinaturaFicticia(*n);
    TNFeW w(n.get());
    w.GerarXml();
    EXPECT_EQ(w.Gerador.ListaDeAlertas.join('\n'), QString());
    EXPECT_EQ(caravo::test::ErrosDeEsquema(w.Gerador.ArquivoFormatoXML, caravo::test::EsquemaNFe400()), QString());
    EXPECT_FALSE(QString::fromUtf8(w.Gerador.ArquivoFormatoXML).contains(QStringLiteral("infRespTec")));
}

// A fuel (a product with its ANP code) states the code, the ANP's description and the consuming
// state in the comb group (descANP required beside cProdANP in the NF-e 4.00 schema).
// The issue's day and time are those numbering stored (EMISSAO, HORA) on the shop's state's clock,
// stated with that state's offset on a machine kept in UTC (Lei 12.876/2013: AC -05:00, AM -04:00,
// the rest of these -03:00; Decreto 9.772/2019: no summer time); an exit typed as a day leaves at
// the issue's time; a contingency is entered when the document is made, never before its issue.
TEST_F(NFeDaVendaTest, HoraDaEmissaoNoFusoDoEstadoDaLoja)
{
    const caravo::test::ZonaDaMaquina utc("UTC");
    Venda("HORA", QTime(13, 48, 30));
    Venda("DATA_ENTRADASAIDA", QDateTime(QDate(2026, 12, 10), QTime(0, 0)));
    const struct {
        const char* uf;
        const char* fuso;
    } casos[] = {{"SP", "-03:00"}, {"AC", "-05:00"}, {"AM", "-04:00"}, {"BA", "-03:00"}};
    TContextoNFeVenda contingencia;
    contingencia.Contingencia = true;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.uf);
        Exec("UPDATE CONFIG_EMPRESAS SET END_UF = :U", {{"U", QString::fromLatin1(c.uf)}});
        CarregarParametros();
        const QDateTime antes = QDateTime::currentDateTimeUtc().addSecs(-1);
        const auto n = Gerar(42, contingencia);
        const QString uf = QString::fromLatin1(c.uf);
        EXPECT_EQ(DataHoraComFuso(n->Ide.dEmi, uf), QStringLiteral("2026-12-10T13:48:30") + c.fuso);
        EXPECT_EQ(DataHoraComFuso(n->Ide.dSaiEnt, uf), QStringLiteral("2026-12-10T13:48:30") + c.fuso);
        const QString dhCont = DataHoraComFuso(n->Ide.dhCont, uf);
        ASSERT_TRUE(dhCont.endsWith(QLatin1String(c.fuso))) << dhCont.toStdString();
        const QDateTime cont = QDateTime::fromString(dhCont, Qt::ISODate);
        EXPECT_TRUE(cont.toUTC() >= antes && cont.toUTC() <= QDateTime::currentDateTimeUtc().addSecs(1))
            << dhCont.toStdString();
    }
    // an exit with its own time keeps it
    Venda("DATA_ENTRADASAIDA", QDateTime(QDate(2026, 12, 11), QTime(9, 15)));
    EXPECT_EQ(DataHoraComFuso(Gerar()->Ide.dSaiEnt, QStringLiteral("BA")), "2026-12-11T09:15:00-03:00");
}

TEST_F(NFeDaVendaTest, CombustivelComCodigoEDescricaoDaANP)
{
    Produto(1, "ID_ANP", "320102001");
    Produto(1, "DESCANP", "GASOLINA C COMUM");
    const auto n = Gerar();
    const TComb& comb = n->Det.Items(0).Prod.comb;
    EXPECT_EQ(comb.cProdANP, 320102001);
    EXPECT_EQ(comb.descANP, "GASOLINA C COMUM");
    EXPECT_EQ(comb.UFcons, "SP");
    EXPECT_EQ(n->Det.Items(1).Prod.comb.cProdANP, 0);
    n->infNFe.Versao = 4.0;
    nfe_teste::AssinaturaFicticia(*n);
    TNFeW w(n.get());
    w.GerarXml();
    EXPECT_TRUE(QString::fromUtf8(w.Gerador.ArquivoFormatoXML).contains(QStringLiteral("<descANP>GASOLINA C COMUM</descANP>")));
    EXPECT_EQ(caravo::test::ErrosDeEsquema(w.Gerador.ArquivoFormatoXML, caravo::test::EsquemaNFe400()), QString());
}

// The gas (ANP 210203001) states the product's shares of gas from petroleum and from national and
// imported natural gas (NT 2016.002, LA03a-LA03c; SEFAZ refuses the gas without them, rejection
// 855); another fuel states none (461).
TEST_F(NFeDaVendaTest, GLPComOsPercentuaisDoProduto)
{
    Produto(1, "ID_ANP", "210203001");
    Produto(1, "DESCANP", "GLP");
    Produto(1, "PGLP", "60");
    Produto(1, "PGNN", "30");
    Produto(1, "PGNI", "10");
    Produto(2, "ID_ANP", "820101034");
    Produto(2, "DESCANP", "OLEO DIESEL S10");
    Produto(2, "PGLP", "100");
    const auto n = Gerar();
    const TComb& glp = n->Det.Items(0).Prod.comb;
    EXPECT_EQ(glp.pGLP, Currency(60));
    EXPECT_EQ(glp.pGNn, Currency(30));
    EXPECT_EQ(glp.pGNi, Currency(10));
    EXPECT_EQ(n->Det.Items(1).Prod.comb.pGLP, Currency());
    n->infNFe.Versao = 4.0;
    nfe_teste::AssinaturaFicticia(*n);
    TNFeW w(n.get());
    w.GerarXml();
    const QString xml = QString::fromUtf8(w.Gerador.ArquivoFormatoXML);
    EXPECT_TRUE(xml.contains(QStringLiteral("<pGLP>60.0000</pGLP><pGNn>30.0000</pGNn><pGNi>10.0000</pGNi>"))) << xml.toStdString();
    EXPECT_EQ(xml.count(QStringLiteral("<pGLP>")), 1);
    EXPECT_EQ(caravo::test::ErrosDeEsquema(w.Gerador.ArquivoFormatoXML, caravo::test::EsquemaNFe400()), QString());
}

// A product whose GTIN is only in its barcode grid (as the product form keeps it) carries it.
TEST_F(NFeDaVendaTest, GtinDaGradeDeCodigosDeBarras)
{
    Exec("INSERT INTO CAD_PRODUTOS_CODBARRAS (ID_PRODUTO, COD_BARRAS) VALUES (2, '2000000000008')"); // in-store
    Exec("INSERT INTO CAD_PRODUTOS_CODBARRAS (ID_PRODUTO, COD_BARRAS) VALUES (2, '7894900011517')");
    const auto n = Gerar();
    EXPECT_EQ(n->Det.Items(1).Prod.cEAN, "7894900011517");
    EXPECT_EQ(n->Det.Items(1).Prod.cEANTrib, "7894900011517");

    // typed with separators, it goes into the document as its digits
    Exec("DELETE FROM CAD_PRODUTOS_CODBARRAS WHERE ID_PRODUTO = 2");
    Exec("INSERT INTO CAD_PRODUTOS_CODBARRAS (ID_PRODUTO, COD_BARRAS) VALUES (2, '789-1000100103')");
    const auto m = Gerar();
    EXPECT_EQ(m->Det.Items(1).Prod.cEAN, "7891000100103");
    EXPECT_EQ(m->Det.Items(1).Prod.cEANTrib, "7891000100103");
}

// The recipient's mark and registration decide indIEDest, indFinal and the taxes together: a
// recipient who holds no state registration is no contributor, whatever its mark (MOC 7.0 E16a and
// E17: indIEDest 1 states the recipient's IE), so it buys as a final consumer (NT 2015.003,
// rejection 696): no ST (LC 87/1996 art. 6º and 8º II) and, in another state, the destination's
// share (EC 87/2015). A CST 10 product with 40 % margin, 24,00 net: ST 1,73 to one who resells in
// SP; 3,24 of DIFAL to BA (20,5 % - 7 %).
TEST_F(NFeDaVendaTest, DestinoPeloIndicadorDeContribuinte)
{
    Exec("DELETE FROM VENDAS_ITENS WHERE ITEM = 2");
    Produto(1, "ID_CST_ICMS", 10);
    Produto(1, "ALIQ_ICMS1", 40);
    const QString cnpj = QStringLiteral("11.444.777/0001-61"), cpf = QStringLiteral("111.444.777-35");
    const QString ie = QStringLiteral("110.042.490.114"), digitos = QStringLiteral("110042490114");
    struct Caso {
        const char* nome;
        QString documento;
        const char* marca;
        QVariant inscricao;
        const char* uf;
        TpcnindIEDest ind;
        QString ie; // stated
        TpcnConsumidorFinal final;
        const char* st;    // vICMSST
        const char* difal; // vICMSUFDest
    };
    const Caso casos[] = {
        {"company, 1 with IE: contributor", cnpj, "1", ie, "SP", inContribuinte, digitos, cfNao, "1.73", "0.00"},
        {"no mark with IE reads as 1", cnpj, "", ie, "SP", inContribuinte, digitos, cfNao, "1.73", "0.00"},
        // a rural producer: a person with a registration is a contributor (MOC 7.0 E17)
        {"person, 1 with IE", cpf, "1", ie, "SP", inContribuinte, digitos, cfNao, "1.73", "0.00"},
        // MOC 7.0 E16a/E17: no IE, no contributor; NT 2015.003 (696): indFinal 1
        {"company, 1 without IE", cnpj, "1", QVariant(), "SP", inNaoContribuinte, QString(), cfConsumidorFinal, "0.00", "0.00"},
        {"company, 1 with IE 'ISENTO'", cnpj, "1", QStringLiteral("ISENTO"), "SP", inNaoContribuinte, QString(), cfConsumidorFinal,
         "0.00", "0.00"},
        {"person, 1 without IE", cpf, "1", QStringLiteral(""), "SP", inNaoContribuinte, QString(), cfConsumidorFinal, "0.00", "0.00"},
        {"no mark, no IE", cnpj, "", QVariant(), "SP", inNaoContribuinte, QString(), cfConsumidorFinal, "0.00", "0.00"},
        // EC 87/2015: the destination's share to one who does not contribute
        {"company, 1 without IE in BA", cnpj, "1", QVariant(), "BA", inNaoContribuinte, QString(), cfConsumidorFinal, "0.00", "3.24"},
        {"person, 1 without IE in BA", cpf, "1", QVariant(), "BA", inNaoContribuinte, QString(), cfConsumidorFinal, "0.00", "3.24"},
        // MOC 7.0 E16a note 3 (rejection 791): an exempt contributor states no IE; it resells
        {"company, 2 with IE", cnpj, "2", ie, "SP", inIsento, QString(), cfNao, "1.73", "0.00"},
        {"company, 2 without IE", cnpj, "2", QVariant(), "SP", inIsento, QString(), cfNao, "1.73", "0.00"},
        // MOC 7.0 E16a: 9 may or may not hold a registration
        {"company, 9 with IE", cnpj, "9", ie, "SP", inNaoContribuinte, digitos, cfConsumidorFinal, "0.00", "0.00"},
        {"person, 9 without IE in BA", cpf, "9", QVariant(), "BA", inNaoContribuinte, QString(), cfConsumidorFinal, "0.00", "3.24"},
        {"an unknown mark", cnpj, "X", ie, "SP", inNaoContribuinte, QString(), cfConsumidorFinal, "0.00", "0.00"},
    };
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.nome);
        Cliente("CPF_CNPJ", k.documento);
        Cliente("CONTRIBUINTE_ICMS", QString::fromLatin1(k.marca));
        Cliente("INSC_ESTADUAL", k.inscricao);
        Cliente("END_UF", QString::fromLatin1(k.uf));
        const auto n = Gerar();
        EXPECT_EQ(n->Dest.IE, k.ie);
        EXPECT_EQ(n->Dest.indIEDest, k.ind);
        EXPECT_EQ(n->Ide.indFinal, k.final);
        const TImposto& imp = n->Det.Items(0).Imposto;
        EXPECT_EQ(imp.ICMS.CST, k.final == cfNao ? cst10 : cst00);
        EXPECT_EQ(imp.ICMS.vICMSST.ToXml(), QLatin1String(k.st));
        EXPECT_EQ(imp.ICMSUFDest.vICMSUFDest.ToXml(), QLatin1String(k.difal));
    }
}

TEST_F(NFeDaVendaTest, OperacaoInterestadualPeloEstadoDoCliente)
{
    const std::pair<const char*, TpcnDestinoOperacao> casos[] = {
        {"SP", doInterna}, {"sp", doInterna}, {" Sp ", doInterna}, {"", doInterestadual}, {"RJ", doInterestadual},
        // abroad is neither (rejection 771: interstate to EX, NT 2013.005)
        {"EX", doExterior}};
    for (const auto& [uf, destino] : casos) {
        SCOPED_TRACE(uf);
        Cliente("END_UF", QString::fromLatin1(uf));
        EXPECT_EQ(Gerar()->Ide.idDest, destino);
    }
}

TEST_F(NFeDaVendaTest, SituacaoDoICMSPorRegimeEDestino)
{
    struct Caso {
        int regime;
        const char* contribuinte;
        int cst;
        TpcnCSTIcms esperado;
        const char* vBC;
        const char* pICMS;
        const char* vICMS;
    };
    const Caso casos[] = {
        // the base is the line's value net of its discount (2 x 12,50 - 1,00)
        {3, "1", 10, cst10, "24.0000", "18.0000", "4.3200"},
        // no own ICMS for these situations, whatever the product's rate
        {3, "X", 41, cst41, "0.0000", "0.0000", "0.0000"},
        // a consumer's purchase bears no ST: the situation without it (LC 87/1996 art. 6º, 8º II)
        {3, "X", 10, cst00, "24.0000", "18.0000", "4.3200"},
        {3, "9", 70, cst20, "24.0000", "18.0000", "4.3200"},
        {3, "9", 60, cst60, "0.0000", "0.0000", "0.0000"},
        {1, "1", 60, cst60, "0.0000", "0.0000", "0.0000"},
        {1, "1", 0, cst00, "0.0000", "0.0000", "0.0000"},
    };
    // a CST 10 product carries its margin and rate (without them the note is refused)
    Produto(1, "ALIQ_ICMS1", 40);
    Produto(1, "ALIQ_ICMS", 18);
    for (const Caso& k : casos) {
        SCOPED_TRACE(testing::Message() << k.regime << "/" << k.contribuinte << "/" << k.cst);
        Regime(k.regime);
        Cliente("CONTRIBUINTE_ICMS", QString::fromLatin1(k.contribuinte));
        Produto(1, "ID_CST_ICMS", k.cst);
        const auto n = Gerar();
        const TICMS& icms = n->Det.Items(0).Imposto.ICMS;
        EXPECT_EQ(icms.CST, k.esperado);
        EXPECT_EQ(icms.vBC.ToXml(4), QLatin1String(k.vBC));
        EXPECT_EQ(icms.pICMS.ToXml(4), QLatin1String(k.pICMS));
        EXPECT_EQ(icms.vICMS.ToXml(4), QLatin1String(k.vICMS));
    }
}

TEST_F(NFeDaVendaTest, TotaisDoSimplesSoDosItensComCSOSN900)
{
    Regime(1);
    // item 2 (CSOSN 900): base 2.5 x 10 at its product's 7 %; item 1 (CSOSN 102) has none of its own
    Produto(2, "ALIQ_ICMS", 7);
    const auto n = Gerar();
    EXPECT_EQ(n->Total.ICMSTot.vBC, M("25"));
    EXPECT_EQ(n->Total.ICMSTot.vICMS, M("1.75"));
    EXPECT_EQ(n->Total.ICMSTot.vIPI, Currency());
    EXPECT_EQ(n->Total.ICMSTot.vPIS, Currency());
    EXPECT_EQ(n->Total.ICMSTot.vCOFINS, Currency());
    EXPECT_EQ(n->Total.ICMSTot.vOutro, Currency());
    EXPECT_EQ(n->Emit.CRT, crtSimplesNacional);
}

TEST_F(NFeDaVendaTest, STRetidoDaUltimaCompraPorUnidade)
{
    for (int compra : {1, 2})
        Exec("INSERT INTO COMPRAS (CODIGO, EMPRESA, FORNECEDOR, DATA, NOTAFISCAL) VALUES (:C, 1, 3, '2026-11-01', :C)",
             {{"C", compra}});
    // bought 4 units with ST base 40, retained ST 8 and own ICMS 6: per unit 10, 2 and 1.5
    Exec("INSERT INTO COMPRAS_ITENS (ID, CODIGO, PRODUTO, DATAENTRADA, QUANTIDADE, VBCST, VICMSSTRET, ICMS_VALOR) "
         "VALUES (1, 1, 'F200', '2026-11-01', 4, 40, 8, 6)");
    Exec("INSERT INTO COMPRAS_ITENS (ID, CODIGO, PRODUTO, DATAENTRADA, QUANTIDADE, VBCST, VICMSSTRET, ICMS_VALOR) "
         "VALUES (2, 2, 'F200', '2026-01-01', 1, 99, 99, 99)");
    Produto(2, "ALIQ_ICMS", 18);
    const auto n = Gerar();
    const TICMS& icms = n->Det.Items(1).Imposto.ICMS;  // 2.5 units
    // both the base and the value withheld, whichever columns the supplier's kind filled
    EXPECT_EQ(icms.vBCSTRet, M("25"));
    EXPECT_EQ(icms.vICMSSTRet, M("5"));
    EXPECT_EQ(icms.vICMSSubstituto, M("3.75"));
    EXPECT_EQ(icms.pST, M("18"));
    EXPECT_EQ(icms.vBC, Currency());
    EXPECT_EQ(n->Total.ICMSTot.vBC, M("24"));  // item 1 only: CST 60 is not taxed again
    Regime(1);
    EXPECT_EQ(Gerar()->Det.Items(1).Imposto.ICMS.vBCSTRet, Currency());
}

// Each line goes out under the CFOP of its goods' substitution (the CFOP table of Convênio s/nº de
// 1970, as Ajuste SINIEF 07/2001 and later set it): with the ST charged on the sale 5403/6403, with
// the ST retained before 5405/6404, other goods under the CFOP the line was given (5102/6102). No ST
// is charged to a final consumer, so CST 10 goods sold to one go out as other goods.
TEST_F(NFeDaVendaTest, CFOPDeCadaLinhaPelaSubstituicao)
{
    Exec("INSERT INTO CAD_PRODUTOS (CODIGO, EMPRESA, REFERENCIA, CODIGO_FABRICANTE, DESCRICAO, UNIDADE, FORNECEDOR, "
         "ID_CST_ORIGEM, ID_CST_ICMS, ID_CSOSN_ICMS, ID_CST_IPI, ID_CST_PIS, ID_CST_COFINS, INDESCALA, ALIQ_ICMS, ALIQ_ICMS1) "
         "VALUES (3, 1, 'P300', 'F300', 'OLEO MOTOR', 'UN', 3, 0, 10, 202, 99, 1, 1, 'S', 18, 40)");
    Item(3, 3, "1", "20", "0", "18", "20", "3.6");
    Produto(2, "ID_CSOSN_ICMS", 500);
    struct Caso {
        const char* nome;
        int regime;
        const char *uf, *contribuinte, *cfopDaLinha;
        const char* esperado[3]; // CST 00 / CSOSN 102, CST 60 / CSOSN 500, CST 10 / CSOSN 202
    } casos[] = {
        {"normal regime, inside the state", 3, "SP", "1", "5102", {"5102", "5405", "5403"}},
        {"normal regime, to another state", 3, "RJ", "1", "6102", {"6102", "6404", "6403"}},
        {"simple national, inside the state", 1, "SP", "1", "5102", {"5102", "5405", "5403"}},
        {"to a final consumer: no ST charged", 3, "SP", "9", "5102", {"5102", "5405", "5102"}},
        // 6.107/6.108: "quaisquer operações de venda destinadas a não contribuinte"
        {"to a non-contributor in another state", 3, "RJ", "9", "6102", {"6108", "6108", "6108"}},
        // the CFOP the purchase import stored on the product is brought back to the rule
        {"a stored 6.403: retained before is 6.404", 3, "RJ", "1", "6403", {"6102", "6404", "6403"}},
        {"a stored 5.405 for goods without ST", 3, "SP", "1", "5405", {"5102", "5405", "5403"}},
    };
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.nome);
        Regime(k.regime);
        Cliente(QStringLiteral("END_UF"), QString::fromLatin1(k.uf));
        Cliente(QStringLiteral("CONTRIBUINTE_ICMS"), QString::fromLatin1(k.contribuinte));
        Exec("UPDATE VENDAS_ITENS SET CFOP = :C WHERE CODIGO = 100", {{"C", QString::fromLatin1(k.cfopDaLinha)}});
        const auto n = Gerar();
        ASSERT_EQ(n->Det.Count(), 3);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(n->Det.Items(i).Prod.CFOP, QString::fromLatin1(k.esperado[i])) << "item " << i + 1;
    }
}

// CST 60's pST is the rate the withholding used, as the purchase that brought the goods states it
// (NT 2016.002, group ICMS60), not the product's rate of today; a later purchase that states no
// retained ST (the product bought from another kind of supplier) does not blank the figures.
TEST_F(NFeDaVendaTest, STRetidoComAAliquotaDaCompraQueOTrouxe)
{
    for (int compra : {1, 2})
        Exec("INSERT INTO COMPRAS (CODIGO, EMPRESA, FORNECEDOR, DATA, NOTAFISCAL) VALUES (:C, 1, 3, '2026-11-01', :C)",
             {{"C", compra}});
    // bought when the rate was 18 % with 2 % of FCP: base 40, retained ST 8 for 4 units
    Exec("INSERT INTO COMPRAS_ITENS (ID, CODIGO, IDPRODUTO, DATAENTRADA, QUANTIDADE, VBCSTRET, PST, VICMSSTRET, "
         "VICMSSUBSTITUTO) VALUES (1, 1, 2, '2026-10-01', 4, 40, 20, 8, 6)");
    Exec("INSERT INTO COMPRAS_ITENS (ID, CODIGO, IDPRODUTO, DATAENTRADA, QUANTIDADE, ICMS_VALOR) "
         "VALUES (2, 2, 2, '2026-11-01', 1, 0)");
    Produto(2, "ALIQ_ICMS", 17);
    const auto n = Gerar();
    const TICMS& icms = n->Det.Items(1).Imposto.ICMS; // 2.5 units
    EXPECT_EQ(icms.pST, M("20"));
    EXPECT_EQ(icms.vBCSTRet, M("25"));
    EXPECT_EQ(icms.vICMSSTRet, M("5"));
    EXPECT_EQ(icms.vICMSSubstituto, M("3.75"));
}

// The retained ST is shared by what the purchase put in stock, not by its own units; and only a
// purchase of the selling company counts, even when another company's names the product's code.
TEST_F(NFeDaVendaTest, STRetidoPelaQuantidadeEmEstoqueDaCompraDaEmpresa)
{
    Exec("INSERT INTO COMPRAS (CODIGO, EMPRESA, FORNECEDOR, DATA, NOTAFISCAL) VALUES (1, 1, 3, '2026-11-01', 1)");
    Exec("INSERT INTO COMPRAS (CODIGO, EMPRESA, FORNECEDOR, DATA, NOTAFISCAL) VALUES (2, 2, 3, '2026-12-01', 2)");
    // 1 box of 12 units: base 120, retained ST 12, the substitute's own ICMS 6
    Exec("INSERT INTO COMPRAS_ITENS (ID, CODIGO, IDPRODUTO, DATAENTRADA, QUANTIDADE, QTDE_FRACIONADO, QTD_SALDO, "
         "VBCSTRET, VICMSSTRET, VICMSSUBSTITUTO) VALUES (1, 1, 2, '2026-11-01', 1, 12, 12, 120, 12, 6)");
    // the other company's later purchase of a product with the same manufacturer's code
    Exec("INSERT INTO COMPRAS_ITENS (ID, CODIGO, PRODUTO, DATAENTRADA, QUANTIDADE, QTD_SALDO, VBCSTRET, VICMSSTRET, "
         "VICMSSUBSTITUTO) VALUES (2, 2, 'F200', '2026-12-01', 1, 1, 99, 99, 99)");
    Exec("UPDATE VENDAS_ITENS SET QUANTIDADE = 1 WHERE CODIGO = 100 AND ITEM = 2");
    Produto(2, "ALIQ_ICMS", 18);
    const auto n = Gerar();
    const TICMS& icms = n->Det.Items(1).Imposto.ICMS;
    EXPECT_EQ(icms.vBCSTRet, M("10"));
    EXPECT_EQ(icms.vICMSSTRet, M("1"));
    EXPECT_EQ(icms.vICMSSubstituto, M("0.5"));
}

// Substitution of a product with 40 % margin at 18 %: base = (value net of discount + other charges
// + IPI) x 1,40; tax = 18 % of it less the item's own ICMS (under the simples, the ICMS its own
// operation would owe). The totals carry the sums; the document stays valid.
TEST_F(NFeDaVendaTest, SubstituicaoTributariaPelaMargemDoProduto)
{
    Exec("DELETE FROM VENDAS_ITENS WHERE ITEM = 2");
    Produto(1, "ID_CST_ICMS", 10);
    Produto(1, "ID_CSOSN_ICMS", 201);
    Produto(1, "ALIQ_ICMS1", 40);
    Produto(1, "ALIQ_ICMS", 18);
    struct Caso {
        const char* nome;
        int regime;
        const char* total;  // the line's value net of its discount
        const char* outros;
        const char* ipi;
        const char* icms;   // its own ICMS as stored
        const char* vBCST;
        const char* vICMSST;
    };
    // IPI: the product's 10 % on the value net of discount plus the charges (5 + 195 -> 20,00)
    const Caso casos[] = {
        {"plain", 3, "195", "0", "0", "35.10", "273.00", "14.04"},
        {"net of a 19,50 discount", 3, "175.50", "0", "0", "31.59", "245.70", "12.64"},
        {"other charges and IPI", 3, "195", "5", "10", "36.00", "308.00", "19.44"},
        {"simples national, CSOSN 201", 1, "195", "0", "0", "0", "273.00", "14.04"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        Regime(c.regime);
        Produto(1, "ALIQ_IPI", c.ipi);
        Exec("UPDATE VENDAS_ITENS SET QUANTIDADE = 1, VLR_UNIT = 195, VLR_DESCONTO = 195 - :T, VLR_TOTAL = :T, "
             "VLR_OUTROS = :O, VLR_IPI = :IPI, BASE_IPI = :T, IPI = 10, BASE_ICMS = :T + :O, VLR_ICMS = :I",
             {{"T", c.total}, {"O", c.outros}, {"IPI", c.ipi}, {"I", c.icms}});
        const auto n = Gerar();
        const TICMS& icms = n->Det.Items(0).Imposto.ICMS;
        EXPECT_EQ(icms.vBCST, M(c.vBCST));
        EXPECT_EQ(icms.vICMSST, M(c.vICMSST));
        EXPECT_EQ(icms.pMVAST, M("40"));
        EXPECT_EQ(icms.pICMSST, M("18"));
        EXPECT_EQ(n->Total.ICMSTot.vBCST, M(c.vBCST));
        EXPECT_EQ(n->Total.ICMSTot.vST, M(c.vICMSST));
        n->infNFe.Versao = 4.0;
        nfe_teste::AssinaturaFicticia(*n);
        TNFeW w(n.get());
        w.GerarXml();
        const QString xml = QString::fromUtf8(w.Gerador.ArquivoFormatoXML);
        EXPECT_TRUE(xml.contains(QStringLiteral("<vICMSST>%1</vICMSST>").arg(QLatin1String(c.vICMSST)))) << xml.toStdString();
        EXPECT_EQ(caravo::test::ErrosNosDoisPacotes(w.Gerador.ArquivoFormatoXML), QString());
    }
    // a product whose situation owes none states none
    Regime(3);
    Produto(1, "ID_CST_ICMS", 0);
    EXPECT_EQ(Gerar()->Total.ICMSTot.vST, Currency());
}

// The line's taxes by its product's situation and the recipient's state: one line of 2 x 12,50 less
// 1,00 (24,00 net); every figure from the product and the operation, the totals the items' sums, the
// document valid under both schema packages.
TEST_F(NFeDaVendaTest, ImpostosPorSituacaoReducaoEDestino)
{
    Exec("DELETE FROM VENDAS_ITENS WHERE ITEM = 2");
    struct Caso {
        const char* nome;
        int regime;
        int cst, csosn;
        const char *reducao, *mva, *fcp;
        const char *uf, *contribuinte;
        const char* esperado; // ICMS figures of the item
        const char* totais;   // vBC vICMS vST vNF
    };
    const Caso casos[] = {
        {"CST 20, 33,33 % off the base", 3, 20, 0, "33.33", "0", "0", "SP", "1",
         "33.33 16.00 18.00 2.88 0.00 0.00", "16.00 2.88 0.00 24.00"},
        {"CST 70: reduced base and ST", 3, 70, 0, "33.33", "40", "0", "SP", "1",
         "33.33 16.00 18.00 2.88 33.60 3.17", "16.00 2.88 3.17 27.17"},
        {"CST 40 states no ICMS", 3, 40, 0, "0", "0", "0", "SP", "1", "0.00 0.00 0.00 0.00 0.00 0.00",
         "0.00 0.00 0.00 24.00"},
        {"interstate contributor: 12 %", 3, 0, 0, "0", "0", "0", "RJ", "1", "0.00 24.00 12.00 2.88 0.00 0.00",
         "24.00 2.88 0.00 24.00"},
        // FCP-ST at RJ's 2 % of the states' table (ADCT art. 82 §1º): 0,74 on 36,96
        {"interstate ST: adjusted margin, RJ's 20 %", 3, 10, 0, "0", "40", "0", "RJ", "1",
         "0.00 24.00 12.00 2.88 36.96 4.51", "24.00 2.88 4.51 29.25"},
        {"interstate consumer: 7 % to BA", 3, 0, 0, "0", "0", "0", "BA", "X", "0.00 24.00 7.00 1.68 0.00 0.00",
         "24.00 1.68 0.00 24.00"},
        {"FCP of the product", 3, 0, 0, "0", "0", "2", "SP", "1", "0.00 24.00 18.00 4.32 0.00 0.00",
         "24.00 4.32 0.00 24.00"},
        {"CSOSN 101: no ICMS of its own", 1, 0, 101, "0", "0", "0", "SP", "1", "0.00 0.00 0.00 0.00 0.00 0.00",
         "0.00 0.00 0.00 24.00"},
        // ST is the tax of the buyer's resale (LC 87/1996 art. 6º, 8º II): none to a company marked 9,
        // who gets the destination's share instead (EC 87/2015); an exempt contributor (2) resells
        {"interstate ST goods to a non-contributor (9) in BA: no ST", 3, 10, 0, "0", "40", "0", "BA", "9",
         "0.00 24.00 7.00 1.68 0.00 0.00", "24.00 1.68 0.00 24.00"},
        {"ST goods to an exempt contributor (2): ST", 3, 10, 0, "0", "40", "0", "SP", "2",
         "0.00 24.00 18.00 4.32 33.60 1.73", "24.00 4.32 1.73 25.73"},
    };
    Exec("UPDATE CONFIG_EMPRESAS SET SN_ALIQ_CREDITO = 2.56");
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.nome);
        Regime(k.regime);
        Produto(1, "ID_CST_ICMS", k.cst);
        Produto(1, "ID_CSOSN_ICMS", k.csosn == 0 ? 102 : k.csosn);
        Produto(1, "REDBC_ICMS", k.reducao);
        Produto(1, "ALIQ_ICMS1", k.mva);
        Produto(1, "ALIQ_ICMS_FCP", k.fcp);
        Cliente("END_UF", k.uf);
        Cliente("CONTRIBUINTE_ICMS", k.contribuinte);
        const auto n = Gerar();
        const TICMS& i = n->Det.Items(0).Imposto.ICMS;
        const TICMSTot& t = n->Total.ICMSTot;
        EXPECT_EQ(QStringList({i.pRedBC.ToXml(), i.vBC.ToXml(), i.pICMS.ToXml(), i.vICMS.ToXml(), i.vBCST.ToXml(),
                               i.vICMSST.ToXml()}).join(' '),
                  QLatin1String(k.esperado));
        EXPECT_EQ(QStringList({t.vBC.ToXml(), t.vICMS.ToXml(), t.vST.ToXml(), t.vNF.ToXml()}).join(' '),
                  QLatin1String(k.totais));
        if (k.fcp != std::string("0"))
            EXPECT_EQ(i.vFCP.ToXml() + ' ' + t.vFCP.ToXml(), "0.48 0.48");
        if (k.csosn == 101)
            EXPECT_EQ(i.pCredSN.ToXml() + ' ' + i.vCredICMSSN.ToXml(), "2.56 0.61");
        const TICMSUFDest& u = n->Det.Items(0).Imposto.ICMSUFDest;
        const bool consumidor = k.contribuinte == std::string("X") || k.contribuinte == std::string("9");
        EXPECT_EQ(u.vICMSUFDest.ToXml(), consumidor && std::string(k.uf) != "SP" ? "3.24" : "0.00");
        n->infNFe.Versao = 4.0;
        nfe_teste::AssinaturaFicticia(*n);
        TNFeW w(n.get());
        w.GerarXml();
        EXPECT_EQ(caravo::test::ErrosNosDoisPacotes(w.Gerador.ArquivoFormatoXML), QString());
    }
}

// What the product's register holds of a state's benefit reaches the note: the ST base reduction
// (pRedBCST, CST 70) and the deferral (pDif, CST 51: vICMS = vICMSOp - vICMSDif, MOC group ICMS51);
// and the DIFAL of a destination the company set on the double base (LC 87/1996 art. 13 §1º I and X).
TEST_F(NFeDaVendaTest, ReducaoDaBaseSTDiferimentoEBaseDuplaDoCadastro)
{
    Exec("DELETE FROM VENDAS_ITENS WHERE ITEM = 2");
    Regime(3);
    const auto valido = [](TNFe& n) {
        n.infNFe.Versao = 4.0;
        nfe_teste::AssinaturaFicticia(n);
        TNFeW w(&n);
        w.GerarXml();
        return caravo::test::ErrosNosDoisPacotes(w.Gerador.ArquivoFormatoXML);
    };
    // 24,00 at CST 70: own base 16,00; ST base 24,00 x 1,40 x (1 - 33,33 %) = 22,40; 4,03 - 2,88
    Produto(1, "ID_CST_ICMS", 70);
    Produto(1, "REDBC_ICMS", "33.33");
    Produto(1, "ALIQ_ICMS1", "40");
    Produto(1, "REDBC_ICMSST", "33.33");
    {
        const auto n = Gerar();
        const TICMS& i = n->Det.Items(0).Imposto.ICMS;
        EXPECT_EQ(QStringList({i.vBC.ToXml(), i.vICMS.ToXml(), i.pRedBCST.ToXml(), i.vBCST.ToXml(), i.vICMSST.ToXml()}).join(' '),
                  "16.00 2.88 33.33 22.40 1.15");
        EXPECT_EQ(valido(*n), QString());
    }
    // CST 51 with a third deferred: 4,32 of the operation, 1,44 deferred, 2,88 due
    Produto(1, "ID_CST_ICMS", 51);
    Produto(1, "REDBC_ICMS", "0");
    Produto(1, "PDIF_ICMS", "33.33");
    {
        const auto n = Gerar();
        const TICMS& i = n->Det.Items(0).Imposto.ICMS;
        EXPECT_EQ(QStringList({i.vBC.ToXml(), i.vICMSOp.ToXml(), i.pDif.ToXml(), i.vICMSDif.ToXml(), i.vICMS.ToXml(),
                               n->Total.ICMSTot.vICMS.ToXml()}).join(' '),
                  "24.00 4.32 33.33 1.44 2.88 2.88");
        EXPECT_EQ(valido(*n), QString());
    }
    // a consumer (9) in BA, 20,5 %: single base 24,00 x 13,5 % = 3,24; on the double base
    // (24,00 - 1,68) / (1 - 20,5 %) = 28,08, x 20,5 % - 1,68 = 4,08
    Produto(1, "ID_CST_ICMS", 0);
    Cliente("END_UF", "BA");
    Cliente("CONTRIBUINTE_ICMS", "9");
    EXPECT_EQ(Gerar()->Det.Items(0).Imposto.ICMSUFDest.vICMSUFDest.ToXml(), "3.24");
    Exec("UPDATE CONFIG_EMPRESAS SET DIFAL_BASE_DUPLA = 'MG BA'");
    RelerConfiguracaoFiscal();
    {
        const auto n = Gerar();
        const TICMSUFDest& u = n->Det.Items(0).Imposto.ICMSUFDest;
        EXPECT_EQ(u.vBCUFDest.ToXml() + ' ' + u.vICMSUFDest.ToXml() + ' ' + n->Total.ICMSTot.vICMSUFDest.ToXml(), "28.08 4.08 4.08");
        EXPECT_EQ(valido(*n), QString());
    }
    Exec("UPDATE CONFIG_EMPRESAS SET DIFAL_BASE_DUPLA = NULL");
    RelerConfiguracaoFiscal();
}

// A contributor buying for its own use (the note's CONSUMIDOR_FINAL): indFinal 1 with its IE
// stated; the IPI charged enters the ICMS base (LC 87/1996 art. 13 §2º), no ST is charged (LC
// 87/1996 art. 6º and 8º II: no later resale), and across states the interstate rate applies with
// no destination's share in the note: the buyer pays it itself (CF art. 155 §2º VII and VIII a, EC
// 87/2015; LC 87/1996 art. 4º §2º I, LC 190/2022). Figures recomputed by the calculator.
TEST_F(NFeDaVendaTest, ContribuinteQueCompraParaUsoProprio)
{
    Exec("DELETE FROM VENDAS_ITENS WHERE ITEM = 2");
    Regime(3);
    Produto(1, "ID_CST_ICMS", 10);
    Produto(1, "ALIQ_ICMS1", 40);
    Produto(1, "ID_CST_IPI", 50);
    Produto(1, "ALIQ_IPI", 10);
    Produto(1, "ALIQ_PIS", "1.65");
    Produto(1, "ALIQ_COFINS", "7.6");
    using caravo::test::OperacaoFiscal;
    using caravo::test::ProdutoFiscal;
    ProdutoFiscal p;
    p.cst = 10;
    p.csosn = 102;
    p.aliquota = Currency(18);
    p.mva = Currency(40);
    p.cstIpi = 50;
    p.aliquotaIpi = Currency(10);
    p.cstPis = p.cstCofins = 1;
    p.aliquotaPis = M("1.65");
    p.aliquotaCofins = M("7.6");
    struct Caso {
        const char* nome;
        const char* marca; // VENDAS.CONSUMIDOR_FINAL
        const char* uf;
        TpcnConsumidorFinal final;
        TpcnCSTIcms cst;
        const char* cfop;
    };
    const Caso casos[] = {
        {"own use across states: 7 % on goods and IPI, no ST, no share", "1", "MG", cfConsumidorFinal, cst00, "6102"},
        {"own use in the state, marked SIM", "SIM", "SP", cfConsumidorFinal, cst00, "5102"},
        {"resale (no mark): ST on the IPI-free base", nullptr, "MG", cfNao, cst10, "6403"},
        {"resale, marked N", "N", "SP", cfNao, cst10, "5403"},
    };
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.nome);
        Venda("CONSUMIDOR_FINAL", k.marca ? QVariant(QString::fromLatin1(k.marca)) : QVariant());
        Exec("UPDATE VENDAS_ITENS SET CFOP = :C WHERE CODIGO = 100", {{"C", QString::fromLatin1(k.uf) == u"SP" ? "5102" : "6102"}});
        Cliente("END_UF", QString::fromLatin1(k.uf));
        const auto n = Gerar();
        EXPECT_EQ(n->Ide.indFinal, k.final);
        EXPECT_EQ(n->Dest.indIEDest, inContribuinte);
        EXPECT_EQ(n->Dest.IE, "110042490114");
        const TImposto& imp = n->Det.Items(0).Imposto;
        EXPECT_EQ(imp.ICMS.CST, k.cst);
        EXPECT_EQ(n->Det.Items(0).Prod.CFOP, QLatin1String(k.cfop));
        EXPECT_EQ(imp.ICMSUFDest.vICMSUFDest.ToXml() + ' ' + n->Total.ICMSTot.vICMSUFDest.ToXml(), "0.00 0.00");
        if (k.final == cfConsumidorFinal)
            EXPECT_EQ(imp.ICMS.vBC, imp.IPI.vBC + imp.IPI.vIPI);
        n->infNFe.Versao = 4.0;
        nfe_teste::AssinaturaFicticia(*n);
        TNFeW w(n.get());
        w.GerarXml();
        const QByteArray xml = w.Gerador.ArquivoFormatoXML;
        EXPECT_EQ(caravo::test::ErrosNosDoisPacotes(xml), QString());
        OperacaoFiscal op;
        op.ufDestinatario = QString::fromLatin1(k.uf);
        op.consumidorFinal = k.final == cfConsumidorFinal;
        const caravo::test::ResultadoCalculadora r = caravo::test::ConferirImpostos(xml, op, {caravo::test::ItemFiscal{p, false, {}, false, {}}});
        EXPECT_GT(r.figuras, 10);
        EXPECT_EQ(r.diferencas.join('\n'), QString());
        // what the rules SEFAZ applies say of it (rejections 695 and 696 among them)
        const caravo::test::RejeicaoSefaz rej = caravo::test::JulgarNFe(xml);
        EXPECT_EQ(rej.cStat, 0) << rej.xMotivo.toStdString();
    }
}

// The rates the shop corrects in the settings screen are the next note's: RJ's internal rate moves
// an interstate ST sale's adjusted margin (40 % at 12 % interstate: 54 % to RJ's 20 %, 52,10 % to
// its 19 %), the company's credit rate a CSOSN 101 item's credit.
TEST_F(NFeDaVendaTest, AliquotasCorrigidasNaTelaDeConfiguracaoValemNaProximaNota)
{
    Exec("DELETE FROM VENDAS_ITENS WHERE ITEM = 2");
    Usuario->SetMaster(true);
    const std::shared_ptr<void> devolver(nullptr, [](void*) {
        Usuario->SetMaster(false);
        Exec("UPDATE ALIQUOTAS_UF SET ALIQ_INTERNA = 20 WHERE UF = 'RJ'");
    });
    Sistema->SetEmpresa(1);
    Regime(3);
    Produto(1, "ID_CST_ICMS", 10);
    Produto(1, "ALIQ_ICMS1", "40");
    Cliente("END_UF", "RJ");
    const auto figuras = [](const TNFe& n) {
        const TICMS& i = n.Det.Items(0).Imposto.ICMS;
        return QStringList({i.pICMS.ToXml(), i.pMVAST.ToXml(), i.vBCST.ToXml(), i.pICMSST.ToXml(), i.vICMSST.ToXml(),
                            n.Total.ICMSTot.vST.ToXml()}).join(' ');
    };
    EXPECT_EQ(figuras(*Gerar()), "12.00 54.00 36.96 20.00 4.51 4.51");
    {
        caravo::test::DialogAnswerer respostas;
        TFrmConfigEmpresa f;
        f.show();
        f.PageControl->setCurrentWidget(f.EditAliqCreditoSN->parentWidget());
        const QList<QTableWidgetItem*> rj = f.GradeAliquotasUF->findItems(QStringLiteral("RJ"), Qt::MatchExactly);
        ASSERT_EQ(rj.size(), 1);
        ASSERT_TRUE(caravo::test::EditarCelula(f.GradeAliquotasUF, rj[0]->row(), 1, QStringLiteral("19")));
        f.EditAliqCreditoSN->setFocus();
        f.EditAliqCreditoSN->selectAll();
        f.EditAliqCreditoSN->insert(QStringLiteral("3,1"));
        f.btnGravar->click();
        ASSERT_EQ(f.result(), QDialog::Accepted) << respostas.Ultimo().Texto.toStdString();
    }
    const auto n = Gerar();
    EXPECT_EQ(figuras(*n), "12.00 52.10 36.50 19.00 4.06 4.06");
    n->infNFe.Versao = 4.0;
    nfe_teste::AssinaturaFicticia(*n);
    TNFeW w(n.get());
    w.GerarXml();
    EXPECT_EQ(caravo::test::ErrosNosDoisPacotes(w.Gerador.ArquivoFormatoXML), QString());

    Regime(1);
    Produto(1, "ID_CSOSN_ICMS", 101);
    const auto simples = Gerar();
    const TICMS& i = simples->Det.Items(0).Imposto.ICMS;
    EXPECT_EQ(i.pCredSN.ToXml() + ' ' + i.vCredICMSSN.ToXml(), "3.10 0.74");

    // changed from another computer: the next act's reading of the company takes it, no new login
    Exec("UPDATE CONFIG_EMPRESAS SET SN_ALIQ_CREDITO = 2.5 WHERE EMPRESA = 1");
    RelerConfiguracaoFiscal();
    const auto depois = Gerar();
    const TICMS& d = depois->Det.Items(0).Imposto.ICMS;
    EXPECT_EQ(d.pCredSN.ToXml() + ' ' + d.vCredICMSSN.ToXml(), "2.50 0.60");
}

TEST_F(NFeDaVendaTest, PagamentoPorTipoDaForma)
{
    Exec("INSERT INTO FIN_CTARECEBER (CODIGO, EMPRESA, CLIENTE, IDVENDA, DATA, VENCIMENTO, DOCUMENTO, PARCELA, "
         "ESPECIE, VALOR) VALUES (1, 1, 7, 100, '2026-12-10', '2027-01-10', '42-1', 1, 'CREDITOLOJA', 26)");
    Exec("INSERT INTO FIN_CTARECEBER (CODIGO, EMPRESA, CLIENTE, IDVENDA, DATA, VENCIMENTO, DOCUMENTO, PARCELA, "
         "ESPECIE, VALOR) VALUES (2, 1, 7, 100, '2026-12-10', '2027-02-10', '42-2', 2, 'CREDITOLOJA', 26.05)");
    Venda("CARTAO_CNPJ", "01027058000191");
    Venda("CARTAO_NUMERO_AUTORIZACAO", "AUT123");
    Venda("CARTAO_TPBANDEIRA", 1);
    struct Caso {
        const char* tipo;
        int pagamentos;
        TpcnFormaPagamento forma;
        TpcnIndicadorPagamento indPag;
        int duplicatas;
        bool cartao;
    };
    const Caso casos[] = {
        {"FPCREDITOLOJA", 1, fpCreditoLoja, ipPrazo, 2, false},
        {"FBOLETO", 1, fpBoletoBancario, ipPrazo, 2, false},
        {"FPDINHEIRO", 1, fpDinheiro, ipVista, 0, false},
        {"FPINSTANTANEO", 1, fpPagamentoInstantaneo, ipVista, 0, false},
        {"FPCARTAODEBITO", 1, fpCartaoDebito, TpcnIndicadorPagamento{}, 0, true},
        {"FPCARTAOCREDITO", 1, fpCartaoCredito, TpcnIndicadorPagamento{}, 0, true},
        {"FPCHEQUE", 1, fpCheque, TpcnIndicadorPagamento{}, 0, false},
        {"OUTRO", 0, fpDinheiro, TpcnIndicadorPagamento{}, 0, false},
    };
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.tipo);
        Exec("UPDATE CAD_FORMAPAGTO SET TIPO_PAGAMENTO = :T", {{"T", QString::fromLatin1(k.tipo)}});
        const auto n = Gerar();
        ASSERT_EQ(n->pag.Count(), k.pagamentos);
        EXPECT_EQ(n->Ide.indPag, k.indPag);
        ASSERT_EQ(n->Cobr.Dup.Count(), k.duplicatas);
        if (k.duplicatas) {
            EXPECT_EQ(n->Cobr.Dup.Items(0).nDup, "001");
            EXPECT_EQ(n->Cobr.Dup.Items(1).nDup, "002");
            EXPECT_EQ(DataDeTDateTime(n->Cobr.Dup.Items(1).dVenc), QDate(2027, 2, 10));
            EXPECT_EQ(n->Cobr.Dup.Items(1).vDup, M("26.05"));
        }
        if (!k.pagamentos)
            continue;
        const TpagCollectionItem& p = n->pag.Items(0);
        EXPECT_EQ(p.tPag, k.forma);
        EXPECT_EQ(p.vPag, M("52.05"));
        EXPECT_EQ(p.CNPJ, k.cartao ? QStringLiteral("01027058000191") : QString());
        EXPECT_EQ(p.cAut, k.cartao ? QStringLiteral("AUT123") : QString());
        if (k.cartao)
            EXPECT_EQ(p.tBand, bcMasterCard);
    }

    // store credit without instalment rows: no duplicates, no payment entry; no form: no entry
    Exec("UPDATE CAD_FORMAPAGTO SET TIPO_PAGAMENTO = 'FPCREDITOLOJA'");
    Exec("DELETE FROM FIN_CTARECEBER");
    auto n = Gerar();
    EXPECT_EQ(n->Cobr.Dup.Count(), 0);
    EXPECT_EQ(n->pag.Count(), 0);
    Venda("ID_FORMAPAGTO", 0);
    EXPECT_EQ(Gerar()->pag.Count(), 0);
}

TEST_F(NFeDaVendaTest, NotaDeDevolucao)
{
    Regime(1);
    Venda("FINALIDADE", "3");
    Venda("CHAVE_NFE_REFERENCIADA", "3526.1211.2223.3300.0181.5500.1000.0000.4210.0000.0420");
    Exec("UPDATE VENDAS_ITENS SET VLR_TOTAL = 24, VLR_IPI = 1.5 WHERE ITEM = 1");
    const auto n = Gerar();
    EXPECT_EQ(n->Ide.finNFe, fnDevolucao);
    ASSERT_EQ(n->Ide.NFref.Count(), 1);
    EXPECT_EQ(SomenteNumeros(n->Ide.NFref.Items(0).refNFe), "35261211222333000181550010000000421000000420");
    ASSERT_EQ(n->pag.Count(), 1);
    EXPECT_EQ(n->pag.Items(0).tPag, fpSemPagamento);
    EXPECT_EQ(n->pag.Items(0).vPag, Currency());
    EXPECT_EQ(n->Cobr.Dup.Count(), 0);
    // the item's ICMS as its line states it (the referenced document's share) although the company
    // is in the Simples; its IPI comes back as returned IPI; the totals are the items' sums
    const TICMS& icms = n->Det.Items(0).Imposto.ICMS;
    EXPECT_EQ(icms.vBC, M("25"));
    EXPECT_EQ(icms.pICMS, M("18"));
    EXPECT_EQ(icms.vICMS, M("4.5"));
    EXPECT_EQ(n->Det.Items(0).vIPIDevol, M("1.5"));
    EXPECT_EQ(n->Total.ICMSTot.vICMS, M("4.5"));
    EXPECT_EQ(n->Total.ICMSTot.vIPI, Currency());
    EXPECT_EQ(n->Total.ICMSTot.vIPIDevol, M("1.5"));
}

// A shop in the simple national (CRT 1, and 2 over the sublimit) pays IPI, PIS and COFINS inside its
// single payment (LC 123/2006 art. 13 II, IV, V; art. 20 holds only ICMS and ISS apart): its NF-e
// states none, under the codes of a product typed by hand (PIS/COFINS 49, IPI 99), whatever rates
// and codes the product kept from a normal-regime supplier; and infCpl says what the law has it say
// (Res. CGSN 140/2018 art. 59 §4º), beside a credit passed its value and rate (LC 123/2006 art. 23
// §§1º-2º).
TEST_F(NFeDaVendaTest, SimplesSemIPIPISCOFINSEComOsTextosDaLei)
{
    Exec("UPDATE CONFIG_EMPRESAS SET SN_ALIQ_CREDITO = 2.56");
    for (const int p : {1, 2}) {
        Produto(p, "ALIQ_IPI", 10);
        Produto(p, "ALIQ_PIS", "1.65");
        Produto(p, "ALIQ_COFINS", "7.6");
        Produto(p, "ID_CST_IPI", 50);
    }
    Produto(1, "ID_CSOSN_ICMS", 101);
    const QString lei = QStringLiteral("obrigado DOCUMENTO EMITIDO POR ME OU EPP OPTANTE PELO SIMPLES NACIONAL. NÃO GERA "
                                       "DIREITO A CRÉDITO FISCAL DE IPI.");
    // 2 x 12,50 less 1,00 at 2,56 %: 0,6144
    const QString credito = QStringLiteral(" PERMITE O APROVEITAMENTO DO CRÉDITO DE ICMS NO VALOR DE R$ 0,61 CORRESPONDENTE "
                                           "À ALÍQUOTA DE 2,56%, NOS TERMOS DO ART. 23 DA LEI COMPLEMENTAR Nº 123, DE 2006.");
    for (const auto& [regime, infCpl] : {std::pair{1, lei + credito}, std::pair{2, lei}}) {
        SCOPED_TRACE(regime);
        Regime(regime);
        const auto n = Gerar();
        for (int i = 0; i < n->Det.Count(); ++i) {
            const TImposto& imp = n->Det.Items(i).Imposto;
            EXPECT_EQ(CstPisToStr(imp.PIS.CST), QStringLiteral("49")) << "item " << i + 1;
            EXPECT_EQ(CstCofinsToStr(imp.COFINS.CST), QStringLiteral("49")) << "item " << i + 1;
            EXPECT_EQ(CstIpiToStr(imp.IPI.CST), QStringLiteral("99")) << "item " << i + 1;
        }
        const TICMSTot& t = n->Total.ICMSTot;
        EXPECT_EQ(t.vIPI.ToXml() + u' ' + t.vPIS.ToXml() + u' ' + t.vCOFINS.ToXml(), QStringLiteral("0.00 0.00 0.00"));
        EXPECT_EQ(n->InfAdic.infCpl, infCpl);
        n->infNFe.Versao = 4.0;
        nfe_teste::AssinaturaFicticia(*n);
        TNFeW w(n.get());
        w.GerarXml();
        EXPECT_EQ(caravo::test::ErrosDeEsquema(w.Gerador.ArquivoFormatoXML, caravo::test::EsquemaNFe400()), QString());
        const caravo::test::RejeicaoSefaz r = caravo::test::JulgarNFe(w.Gerador.ArquivoFormatoXML);
        EXPECT_EQ(r.cStat, 0) << r.xMotivo.toStdString();
    }
    Regime(3);
    EXPECT_EQ(Gerar()->Total.ICMSTot.vIPI, M("4.9")) << "a normal-regime shop states them";
}

// A customer's return of a line sold under CSOSN 101 states no credit: the credit is the buyer's on
// an acquisition from the shop (LC 123/2006 art. 23 §1º) and the return is none; it goes back under
// the same situation without it (CSOSN table, Ajuste SINIEF 03/2010).
TEST_F(NFeDaVendaTest, DevolucaoDoSimplesSemCredito)
{
    Regime(1);
    Exec("UPDATE CONFIG_EMPRESAS SET SN_ALIQ_CREDITO = 2.56");
    CarregarParametros();
    Produto(1, "ID_CSOSN_ICMS", 101);
    Venda("FINALIDADE", "3");
    Venda("OPERACAO", "ENTRADA");
    Venda("CHAVE_NFE_REFERENCIADA", "3526.1211.2223.3300.0181.5500.1000.0000.4210.0000.0420");
    // the sale's line stated no ICMS of its own (CSOSN 101 has none)
    Exec("UPDATE VENDAS_ITENS SET CFOP = '1202', VLR_TOTAL = 24, BASE_ICMS = 0, VLR_ICMS = 0, ICMS = 0, SN_ALIQCREDITO = 2.56, "
         "SN_VCREDITO = 0.61 WHERE ITEM = 1");
    const auto n = Gerar();
    const TICMS& icms = n->Det.Items(0).Imposto.ICMS;
    EXPECT_EQ(CSOSNIcmsToStr(icms.CSOSN), QStringLiteral("102"));
    EXPECT_EQ(icms.vCredICMSSN, Currency());
    EXPECT_EQ(icms.pCredSN, Currency());
}

TEST_F(NFeDaVendaTest, FreteTransportadoraEVolume)
{
    EXPECT_EQ(Gerar()->Transp.modFrete, mfSemFrete);
    Exec("INSERT INTO CAD_TRANSPORTADORA (CODIGO, NOME, CPF_CNPJ, RG_IE, END_ENDERECO, END_CIDADE, END_UF) VALUES "
         "(9, 'TRANSPORTES RAPIDOS', '11.444.777/0001-61', '110.042.490.114', 'RUA A, 1', 'CAMPINAS', 'SP')");
    Venda("ID_TRANSPORTADORA", 9);
    Venda("FRETE", "1");
    Venda("FRETE_QUANTIDADE", 3);
    Venda("FRETE_ESPECIE", "CAIXA");
    Venda("FRETE_MARCA", "LOJA");
    Venda("FRETE_NUMERO", "1-3");
    Venda("FRETE_PBRUTO", 12.5);
    Venda("FRETE_PLIQUIDO", 11);
    const auto n = Gerar();
    EXPECT_EQ(n->Transp.modFrete, mfContaDestinatario);
    EXPECT_EQ(n->Transp.Transporta.CNPJCPF, "11444777000161");
    EXPECT_EQ(n->Transp.Transporta.IE, "110042490114");
    EXPECT_EQ(n->Transp.Transporta.xNome, "TRANSPORTES RAPIDOS");
    EXPECT_EQ(n->Transp.Transporta.UF, "SP");
    ASSERT_EQ(n->Transp.Vol.Count(), 1);
    const TVolCollectionItem& v = n->Transp.Vol.Items(0);
    EXPECT_EQ(v.qVol, 3);
    EXPECT_EQ(v.esp, "CAIXA");
    EXPECT_EQ(v.marca, "LOJA");
    EXPECT_EQ(v.nVol, "1-3");
    EXPECT_EQ(v.pesoB, M("12.5"));
    EXPECT_EQ(v.pesoL, M("11"));
}

TEST_F(NFeDaVendaTest, RegimeDesconhecidoAvisaESegue)
{
    caravo::test::DialogAnswerer respostas;
    Regime(7);
    const auto n = Gerar();
    ASSERT_EQ(respostas.Quantidade(), 1);
    EXPECT_TRUE(respostas.Ultimo().Texto.contains(QStringLiteral("Código do regime tributário \"7\" desconhecido.")));
    EXPECT_EQ(n->Emit.CRT, crtRegimeNormal);  // the conversion's first value
    EXPECT_EQ(n->Det.Count(), 2);
}

TEST_F(NFeDaVendaTest, CodigoNumericoSorteadoEMantidoNaReconstrucao)
{
    const auto primeira = Gerar(42);
    const int cNF = primeira->Ide.cNF;
    EXPECT_NE(cNF, 42);
    EXPECT_NE(cNF, 52);
    EXPECT_TRUE(ValidarCodigoNumerico(cNF, 42));
    // the key the first build was issued with is stored: a rebuild keeps its code
    const QString chave = GerarChaveAcesso(35, primeira->Ide.dEmi, QStringLiteral("11222333000181"), 1, 42, 1, cNF);
    Venda("NFE_CHAVEACESSO", chave);
    EXPECT_EQ(Gerar(42)->Ide.cNF, cNF);
    // a key of another number (or issuer) is not reused
    EXPECT_EQ(CodigoNumericoNFe(chave, QStringLiteral("11222333000181"), 55, 1, 42), cNF);
    EXPECT_NE(CodigoNumericoNFe(chave, QStringLiteral("11444777000161"), 55, 1, 42), cNF);
    bool diferente = false;
    for (int i = 0; i < 5 && !diferente; ++i)
        diferente = Gerar(43)->Ide.cNF != cNF;
    EXPECT_TRUE(diferente);
}

TEST_F(NFeDaVendaTest, ModuloMontaUmaSoNotaAssinadaEValida)
{
    // the internet probe finds loopback up: no contingency
    QTcpServer internet;
    internet.listen(QHostAddress::LocalHost);
    qputenv("CARAVO_INTERNET_HOST", "127.0.0.1");
    qputenv("CARAVO_INTERNET_PORTA", QByteArray::number(internet.serverPort()));
    const caravo::test::CertificadoTeste& cert = caravo::test::CertificadoEmpresaTeste();
    Exec("UPDATE CONFIG_EMPRESAS SET NFE_CERTIFICADO_LOCAL = :A, NFE_CERTIFICADO_SENHA = :S, NFE_SSL_TIPO = 'openssl'",
         {{"A", cert.arquivoPFX}, {"S", TCriptografia::Criptografar(QString::fromLatin1(cert.senha))}});
    CarregarParametros();
    TdmNFe dm;
    Nota nota0 = AbrirNota();
    dm.GerarNFe(42, *nota0.venda, *nota0.itens);
    dm.GerarNFe(42, *nota0.venda, *nota0.itens);
    qunsetenv("CARAVO_INTERNET_HOST");
    qunsetenv("CARAVO_INTERNET_PORTA");

    ASSERT_EQ(dm.CrvNFe1->NotasFiscais().Count(), 1);
    NotaFiscal& nota = dm.CrvNFe1->NotasFiscais().Items(0);
    EXPECT_FALSE(dm.FContigencia);
    EXPECT_EQ(nota.NFe().Ide.nNF, 42);
    EXPECT_EQ(nota.NFe().Ide.tpEmis, teNormal);
    nota.Assinar();
    const QByteArray xml = nota.XMLAssinado();
    EXPECT_TRUE(xml.contains("<SignatureValue>"));
    EXPECT_TRUE(nota.VerificarAssinatura());
    EXPECT_EQ(caravo::test::ErrosDeEsquema(xml, caravo::test::EsquemaNFe400()), QString());
    EXPECT_EQ(nota.NumID().mid(25, 9), "000000042");
}

// Every column of the note and its lines that the NF-e states, as the writer itself shows by
// building the note again with each column changed in turn, is refused to any writer but the owner
// once the note is signed: a column the writer starts to read is found and checked the same way.
TEST_F(NFeDaVendaTest, CadaColunaQueANotaDizEDoDono)
{
    // carried (its volumes are written with a carrier), its register and its stock posted
    Exec("INSERT INTO CAD_TRANSPORTADORA (CODIGO, NOME, CPF_CNPJ, END_UF) VALUES (5, 'TRANSPORTES', '11.444.777/0001-61', 'SP')");
    Exec("UPDATE VENDAS SET FRETE = '0', ID_TRANSPORTADORA = 5, FRETE_QUANTIDADE = 2, FRETE_ESPECIE = 'CX', FRETE_MARCA = 'M', "
         "FRETE_NUMERO = '1', FRETE_PBRUTO = 3, FRETE_PLIQUIDO = 2, ID_CAIXA = 1, ESTOQUE_PROCESSADO = 'SAIDA' WHERE CODIGO = 100");
    const auto gerar = [](int codigo) {
        TQueryPtr venda = CriarQuery(), itens = CriarQuery();
        venda->SetSQL(QStringLiteral("SELECT * FROM VENDAS WHERE CODIGO=:C"));
        venda->ParamByName(QStringLiteral("C")).SetAsInteger(codigo);
        venda->Open();
        itens->SetSQL(QStringLiteral("SELECT * FROM VENDAS_ITENS WHERE CODIGO=:C ORDER BY ITEM"));
        itens->ParamByName(QStringLiteral("C")).SetAsInteger(codigo);
        itens->Open();
        TNFe nfe;
        PreencherNFeDaVenda(nfe, 42, *venda, *itens);
        nfe.infNFe.Versao = 4.0;
        TNFeW w(&nfe);
        w.GerarXml();
        return w.Gerador.ArquivoFormatoXML;
    };
    QList<caravo::test::TColunaDoDocumento> diz = caravo::test::ColunasQueODocumentoDiz("VENDAS", 100, 900, gerar);
    diz += caravo::test::ColunasQueODocumentoDiz("VENDAS_ITENS", 100, 900, gerar);
    QStringList nomes;
    for (const auto& c : diz)
        nomes.append(c.Tabela + '.' + c.Coluna);
    // the search sees what the note is made of
    // (the taxes are the lines' own: computed from their values, never read from the note's totals)
    for (const char* c : {"VENDAS.EMISSAO", "VENDAS.TOTAL_NF", "VENDAS.OBS1", "VENDAS.FRETE_PBRUTO", "VENDAS_ITENS.DESCRICAO",
                          "VENDAS_ITENS.UND", "VENDAS_ITENS.NCM", "VENDAS_ITENS.QUANTIDADE", "VENDAS_ITENS.VLR_UNIT"})
        EXPECT_TRUE(nomes.contains(QString::fromLatin1(c))) << c << " in " << nomes.join(' ').toStdString();

    // the register and the stock posting are the note's too
    diz.append({"VENDAS", "ID_CAIXA", "ID_CAIXA + 1"});
    diz.append({"VENDAS", "ESTOQUE_PROCESSADO", "NULL"});
    caravo::test::CopiarVenda(100, 901);
    Exec("UPDATE VENDAS SET NFE_ASSINADO = 'SIM', NFE_CHAVEACESSO = '35261211222333000181550010000000421000000010' "
         "WHERE CODIGO = 901");
    EXPECT_EQ(caravo::test::ColunasNaoGuardadas(diz, 901).join('\n'), QString());
    caravo::test::ExecComoDono("DELETE FROM VENDAS_ITENS WHERE CODIGO = 901");
    caravo::test::ExecComoDono("DELETE FROM VENDAS WHERE CODIGO = 901");
}

// ---- the XML by e-mail

// The note's XML stored as the sale's file; a mail component aimed at a STARTTLS sink that
// requires a password; the A4 DANFE linked for the client's PDF.
class EnvioXMLTest : public NFeDaVendaTest
{
protected:
    void SetUp() override
    {
        NFeDaVendaTest::SetUp();
        Exec("UPDATE CONFIG_EMPRESAS SET EMAIL_NFE_ENVIA = 'SIM', EMAIL_ENVIA_XML = 'SIM', "
             "EMAIL_ENVIA_XML_EMAIL = 'contador@exemplo.test'");
        CarregarParametros();
        {
            TCrvNFe gerador;
            NotaFiscal& nota = gerador.NotasFiscais().Add();
            Nota aberta = AbrirNota();
            PreencherNFeDaVenda(nota.NFe(), 42, *aberta.venda, *aberta.itens);
            nota.GerarXML();
            ASSERT_TRUE(nota.GravarXML(QString(), caravo::test::NovaPastaTemporaria(QStringLiteral("xml"))));
            m_arquivo = nota.NomeArq();
            m_chave = nota.NumID();
            m_xml = nota.XMLOriginal();
        }
        Venda("NFE_ARQUIVO", m_arquivo);
        m_danfe.SetPathPDF(caravo::test::NovaPastaTemporaria(QStringLiteral("pdf")));
        m_componente.SetDANFE(&m_danfe);
        m_componente.SetMAIL(&m_mail);
    }
    void TearDown() override
    {
        m_componente.SetMAIL(nullptr);
        m_componente.SetDANFE(nullptr);
        NFeDaVendaTest::TearDown();
    }

    void Servidor(caravo::test::FakeSmtp& smtp)
    {
        smtp.ExigirAutenticacao(QStringLiteral("loja"), QStringLiteral("s3nha"));
        smtp.Iniciar();
        m_mail.Port = QString::number(smtp.Porta());
        m_mail.Username = QStringLiteral("loja");
        m_mail.Password = QStringLiteral("s3nha");
        m_mail.From = QStringLiteral("loja@exemplo.test");
        m_mail.SetTLS = m_mail.SetSSL = true;
        m_mail.ArquivoCA = caravo::test::ArquivoCATeste();
        m_mail.Attempts = 1;
    }
    static bool StatusAberto() { return FrmStatus && FrmStatus->isVisible(); }

    TCrvNFe m_componente;
    TCrvNFeDANFeRL m_danfe;
    TCrvMail m_mail;
    QString m_arquivo, m_chave;
    QByteArray m_xml;
};

TEST_F(EnvioXMLTest, ClienteRecebeXMLEPDFEContadorSoXMLPorTLS)
{
    caravo::test::FakeSmtp smtp(caravo::test::ModoSmtp::StartTls);
    Servidor(smtp);
    caravo::test::DialogAnswerer respostas;
    EnviarXMLCliente(100, m_componente);
    EnviarXMLContador(100, m_componente);
    EXPECT_EQ(respostas.Quantidade(), 0);
    EXPECT_FALSE(StatusAberto());

    const QList<caravo::test::MensagemSmtp> msgs = smtp.Mensagens();
    ASSERT_EQ(msgs.size(), 2);
    const QString numero = QStringLiteral("Segue em anexo o arquivo XML referente à Nota Fiscal de Número 000042");
    for (const caravo::test::MensagemSmtp& m : msgs) {
        EXPECT_TRUE(m.tls);
        EXPECT_EQ(m.Cabecalho("Subject"), QStringLiteral("Nota Fiscal Nº: 000042 de Loja Exemplo"));
        EXPECT_EQ(m.Texto(), numero);
    }
    EXPECT_EQ(msgs[0].destinatarios, QList<QByteArray>{"cliente@exemplo.test"});
    const auto anexos = msgs[0].Anexos();
    ASSERT_EQ(anexos.size(), 2);
    EXPECT_EQ(anexos[0].nomeArquivo, m_chave + QStringLiteral("-nfe.xml"));
    EXPECT_TRUE(anexos[0].conteudo.contains("<nNF>42</nNF>"));
    EXPECT_EQ(anexos[1].nomeArquivo, m_chave + QStringLiteral("-nfe.pdf"));
    const QString texto = caravo::test::TextoPdf(caravo::test::GravarPdfTemporario(anexos[1].conteudo));
    EXPECT_TRUE(texto.contains(QStringLiteral("DANFE"))) << texto.left(300).toStdString();
    EXPECT_TRUE(texto.contains(QStringLiteral("AGUA MINERAL")));

    EXPECT_EQ(msgs[1].destinatarios, QList<QByteArray>{"contador@exemplo.test"});
    ASSERT_EQ(msgs[1].Anexos().size(), 1);
    EXPECT_EQ(msgs[1].Anexos()[0].nomeArquivo, m_chave + QStringLiteral("-nfe.xml"));
}

TEST_F(EnvioXMLTest, ServidorSemCertificadoConfiavelERecusado)
{
    caravo::test::FakeSmtp smtp(caravo::test::ModoSmtp::StartTls);
    smtp.UsarCertificadoNaoConfiavel();
    Servidor(smtp);
    QString erro;
    try {
        EnviarXMLCliente(100, m_componente);
    } catch (const ECrvMailException& e) {
        erro = e.Message();
    }
    EXPECT_TRUE(erro.startsWith(QStringLiteral("Erro ao enviar o e-mail: "))) << erro.toStdString();
    EXPECT_FALSE(StatusAberto());
    EXPECT_TRUE(smtp.Mensagens().isEmpty());
}

// Asked for (the e-mail buttons), a missing address or file is a notice; the mails that go by
// themselves after an issue or a cancellation only write it to the log: nobody asked, and the
// person at the counter cannot act on it.
TEST_F(EnvioXMLTest, AvisosQuandoFaltaEnderecoOuArquivo)
{
    caravo::test::FakeSmtp smtp(caravo::test::ModoSmtp::StartTls);
    Servidor(smtp);
    struct Caso {
        const char* nome;
        std::function<void()> preparar;
        bool contador, pedido;
        QString aviso, titulo;
    };
    const QString semEnvio = QStringLiteral(" \r\n\r\nNão foi possivel enviar XML da Nota Fiscal por email.");
    const auto contadorSemEmail = [] {
        Exec("UPDATE CONFIG_EMPRESAS SET EMAIL_ENVIA_XML_EMAIL = ''");
        CarregarParametros();
    };
    const auto clienteSemEmail = [] { Cliente("EMAIL", QString()); };
    const Caso casos[] = {
        {"contador sem e-mail", contadorSemEmail, true, false, QStringLiteral("Email não cadastrado nas configurações.") + semEnvio},
        {"cliente sem e-mail, pedido", clienteSemEmail, false, true,
         QStringLiteral("Cliente não tem email cadastrado.") + semEnvio, QStringLiteral("E-Mail")},
        {"cliente sem e-mail, depois da venda", clienteSemEmail, false, false,
         QStringLiteral("Cliente não tem email cadastrado.") + semEnvio},
        {"sem arquivo, pedido", [] { Venda("NFE_ARQUIVO", QString()); }, false, true,
         QStringLiteral("Arquivo XML não foi gerado para enviar por e-mail."), QString()},
        {"arquivo sumiu, contador", [] { Venda("NFE_ARQUIVO", QStringLiteral("/nao/existe-nfe.xml")); }, true, false,
         QStringLiteral("Arquivo XML não foi gerado para enviar por e-mail.")},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        c.preparar();
        QFile::remove(GetLogError().LogFile());
        caravo::test::DialogAnswerer respostas;
        if (c.contador)
            EnviarXMLContador(100, m_componente);
        else
            EnviarXMLCliente(100, m_componente, true, c.pedido);
        if (c.pedido) {
            ASSERT_EQ(respostas.Quantidade(), 1);
            EXPECT_EQ(respostas.Ultimo().Texto, c.aviso);
            EXPECT_EQ(respostas.Ultimo().Cabecalho, c.titulo);
        } else {
            EXPECT_EQ(respostas.Quantidade(), 0) << respostas.Ultimo().Texto.toStdString();
            QFile log(GetLogError().LogFile());
            ASSERT_TRUE(log.open(QIODevice::ReadOnly));
            EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(QString(c.aviso).replace("\r\n", " ").simplified()));
        }
        SetUp();  // the fixture's rows again
        m_mail.Port = QString::number(smtp.Porta());
    }
    EXPECT_TRUE(smtp.Mensagens().isEmpty());
}

TEST_F(EnvioXMLTest, SemServidorOuSemPedidoNadaEEnviado)
{
    caravo::test::FakeSmtp smtp(caravo::test::ModoSmtp::StartTls);
    Servidor(smtp);
    caravo::test::DialogAnswerer respostas;
    Exec("UPDATE CONFIG_EMPRESAS SET EMAIL_NFE_ENVIA = 'NAO', EMAIL_ENVIA_XML = 'NAO'");
    CarregarParametros();
    EnviarXMLCliente(100, m_componente);
    EnviarXMLContador(100, m_componente);
    EXPECT_TRUE(smtp.Mensagens().isEmpty());
    EnviarXMLCliente(100, m_componente, true);  // forced
    EXPECT_EQ(smtp.Mensagens().size(), 1);

    m_mail.Host = QStringLiteral("  ");
    EnviarXMLCliente(100, m_componente, true);
    EXPECT_EQ(smtp.Mensagens().size(), 1);
    EXPECT_EQ(respostas.Quantidade(), 0);

    m_componente.SetMAIL(nullptr);
    QString erro;
    try {
        EnviarXMLCliente(100, m_componente, true);
    } catch (const ECrvException& e) {
        erro = e.Message();
    }
    EXPECT_EQ(erro, QStringLiteral("Componente CrvMail não associado"));
    EXPECT_FALSE(StatusAberto());
}

} // namespace
