// Rules of the writer groups: conditions, version gates, maxima and their alerts.
#include <gtest/gtest.h>

#include <functional>

#include "NFeGerar.h"
#include "pcnNFeW.h"

using namespace nfe_teste;

namespace {

// Decodes the literals as UTF-8, so expected alerts with accents, such as "Conteúdo inválido",
// compare equal to the writer's QString output.
const QString S(const char* t) { return QString::fromUtf8(t); }

} // namespace

// ---- identification and parties ------------------------------------------------------------

TEST(NFeWIde, DestinatarioExteriorEHomologacao)
{
    // A country code of 0 makes the writer replace city and UF with the foreign placeholders,
    // while the recipient is still identified by CPF.
    Saida s = Gerar(55, 4.0, [](TNFe& n) { n.Dest.EnderDest.cPais = 0; });
    EXPECT_TRUE(s.tem(S("<dest><CPF>11144477735</CPF>")));
    EXPECT_TRUE(s.tem(S("<cMun>9999999</cMun><xMun>EXTERIOR</xMun><UF>EX</UF>")));

    // Both models must swap the recipient's real name for the fixed homologation text; the
    // streamed modelo tells which pass failed.
    for (int modelo : {55, 65}) {
        Saida h = Gerar(modelo, 4.0, [](TNFe& n) {
            n.Ide.tpAmb = taHomologacao;
            n.Dest.CNPJCPF = S("11144477735");
            n.Dest.xNome = S("Fulano");
        });
        EXPECT_TRUE(h.tem(S("<xNome>NF-E EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL</xNome>"))) << modelo;
    }
}

TEST(NFeWIde, MunicipiosPelaTabela)
{
    // Passed as the configuring callback of Gerar, which hands over the writer so that options can
    // be set before the XML is produced.
    auto normatizar = [](TNFeW& w) { w.Opcoes.NormatizarMunicipios = true; };
    // With the code at 0, the writer has to find 3550308 from what is left in the address.
    Saida a = Gerar(55, 4.0, [](TNFe& n) { n.Dest.EnderDest.cMun = 0; }, normatizar);
    EXPECT_TRUE(a.tem(S("<enderDest><xLgr>Avenida Brasil</xLgr><nro>200</nro><xBairro>Jardim</xBairro><cMun>3550308</cMun>")))
        << a.xml.toStdString();
    // The opposite direction: only the code is given, and name and UF are both filled in from it.
    Saida b = Gerar(55, 4.0, [](TNFe& n) {
        n.Dest.EnderDest.cMun = 3304557;
        n.Dest.EnderDest.xMun.clear();
        n.Dest.EnderDest.UF.clear();
    }, normatizar);
    EXPECT_TRUE(b.tem(S("<cMun>3304557</cMun><xMun>Rio de Janeiro</xMun><UF>RJ</UF>"))) << b.xml.toStdString();
}

TEST(NFeWIde, InscricoesEstaduais)
{
    // The literal ISENTO is kept for the issuer, and CRT must follow at once, so no other optional
    // registration tag may appear between them.
    Saida i = Gerar(55, 4.0, [](TNFe& n) { n.Emit.IE = S("ISENTO"); });
    EXPECT_TRUE(i.tem(S("<IE>ISENTO</IE><CRT>")));
    struct Caso { int modelo; const char* ie; TpcnindIEDest ind; const char* esperado; bool tem; } casos[] = {
        {65, "   ", inNaoContribuinte, "<IE", false},
        {55, "   ", inNaoContribuinte, "<IE/>", true},
        {55, "ISENTO", inContribuinte, "<IE>ISENTO</IE>", true},
        {55, "110.042.490.114", inContribuinte, "<IE>110042490114</IE>", true},
        {55, "110042490114", inIsento, "</indIEDest><IE>", false},
    };
    // the 4.00 schema takes only digits in dest/IE; the layout rules still write these
    RecusaDoEsquemaEsperada recusa;
    for (const auto& c : casos) {
        Saida s = Gerar(c.modelo, 4.0, [&](TNFe& n) {
            n.Dest.CNPJCPF = S("11144477735");
            n.Dest.IE = S(c.ie);
            n.Dest.indIEDest = c.ind;
        });
        // The issuer has an IE of its own, so the search is cut down to the text between <dest>
        // and </dest>; over the whole XML the negative cases could match the wrong party.
        const qsizetype dest = s.xml.indexOf(S("<dest>"));
        EXPECT_EQ(s.xml.mid(dest, s.xml.indexOf(S("</dest>")) - dest).contains(S(c.esperado)), c.tem)
            << c.modelo << " '" << c.ie << "'";
    }
    TNFe n;
    // The last argument receives the note as it stands after generation, which shows that the
    // writer changes the model itself and not just the XML.
    Gerar(55, 3.0, [](TNFe& m) { m.Dest.indIEDest = inNaoContribuinte; }, nullptr, &n);
    EXPECT_EQ(n.Dest.indIEDest, inContribuinte); // reset below 3.10
}

TEST(NFeWIde, DocumentosReferenciadosPorVersao)
{
    // Fills two kinds of reference in a single item; the writer puts both in the same NFref,
    // refNFe first and refNFP right after it.
    auto refs = [](TNFe& n) {
        TNFrefCollectionItem& r = n.Ide.NFref.New();
        r.refNFe = S("35240211222333000181550010000000771876543216");
        r.RefNFP.cUF = 35;
        // Year 24, month 13: well formed as four digits but not a real period, which is what
        // triggers the B20c alert.
        r.RefNFP.AAMM = S("2413");
        r.RefNFP.CNPJCPF = S("11144477735");
        r.RefNFP.IE = S("ISENTO");
        r.RefNFP.modelo = S("04");
        r.RefNFP.serie = 1;
        r.RefNFP.nNF = 5;
    };
    Saida v310 = Gerar(55, 3.10, refs);
    EXPECT_TRUE(v310.tem(S("</verProc><NFref><refNFe>")));
    EXPECT_TRUE(v310.tem(S("</refNFe><refNFP>")));
    EXPECT_TRUE(v310.alerta(S("ID:B20c/AAMM(Ano e Mês) - Periodo inválido.")));
    // The group moves with the version: in 3.10 it comes after verProc, in 2.00 between cMunFG and
    // tpImp.
    Saida v200 = Gerar(55, 2.0, refs);
    EXPECT_TRUE(v200.tem(S("<cMunFG>3550308</cMunFG><NFref>")));
    EXPECT_TRUE(v200.tem(S("</NFref><tpImp>")));

    Saida m = Gerar(55, 3.10, [](TNFe& n) {
        TNFrefCollectionItem& r = n.Ide.NFref.New();
        r.RefNF.cUF = 35;
        r.RefNF.AAMM = S("2401");
        r.RefNF.CNPJ = S("11222333000181");
        // The period and CNPJ around it are valid, so the B18 alert can be tied to the model
        // number.
        r.RefNF.modelo = 2;
        r.RefNF.serie = 1;
        r.RefNF.nNF = 1;
        // Same key as in refs except for the last digit, 0 instead of 6, so only the check digit
        // is wrong.
        n.Ide.NFref.New().refNFe = S("35240211222333000181550010000000771876543210");
    });
    EXPECT_TRUE(m.alerta(S("ID:B18/mod(Modelo do Documento Fiscal) - Modelo de documento inválido.")));
    EXPECT_TRUE(m.alerta(S("ID:B13/refNFe(Chave de acesso das NF-e referenciadas) - Conteúdo inválido.")));
}

TEST(NFeWIde, MaximosDeLista)
{
    // Going over a maximum does not cut the list: all 11 entries are written and the excess is
    // only reported. Comparing the whole alert list also proves that repeating the same CNPJ
    // raises nothing else.
    Saida a = Gerar(55, 4.0, [](TNFe& n) {
        for (int i = 0; i < 11; ++i)
            n.autXML.New().CNPJCPF = S("11222333000181");
    });
    EXPECT_EQ(a.xml.count(S("<autXML>")), 11);
    EXPECT_EQ(a.alertas, QStringList{S("TAG: ID:G50/autXML() - Número de ocorrências maior que o máximo permitido - Máximo 10.")});

    TNFe n;
    PreencherBasico(n, 55, 4.0);
    // The base note already holds item 1, so the 990 copies bring the total to 991, one past the
    // limit.
    for (int i = 2; i <= 991; ++i) {
        TDetCollectionItem& d = n.Det.New();
        d = n.Det[0];
        // Has to come after the copy, which would otherwise overwrite the number with that of item
        // 1.
        d.Prod.nItem = i;
    }
    TNFeW w(&n);
    w.GerarXml();
    EXPECT_EQ(w.Gerador.ArquivoFormatoXML.count("<det nItem="), 991);
    EXPECT_EQ(w.Gerador.ListaDeAlertas,
              QStringList{S("TAG: ID:H02/nItem(Numero do item) - Número de ocorrências maior que o máximo permitido - Máximo 990.")});
}

// ---- items ---------------------------------------------------------------------------------

TEST(NFeWDet, GTINNCMEVersoes)
{
    TNFe n;
    // An empty GTIN is filled in on the note as well as in the XML, for both cEAN and cEANTrib;
    // 3.10 just writes an empty tag.
    Saida v400 = Gerar(55, 4.0, [](TNFe&) {}, nullptr, &n);
    EXPECT_TRUE(v400.tem(S("<cEAN>SEM GTIN</cEAN>")));
    EXPECT_EQ(n.Det[0].Prod.cEAN, S("SEM GTIN"));
    EXPECT_EQ(n.Det[0].Prod.cEANTrib, S("SEM GTIN"));
    EXPECT_TRUE(Gerar(55, 3.10, [](TNFe&) {}).tem(S("<cEAN/>")));

    // The first twelve digits, weighted 1 and 3 in turn, add up to 135, so the check digit would
    // be 5; the final 0 makes the code invalid.
    Saida g = Gerar(55, 4.0, [](TNFe& m) { m.Det[0].Prod.cEAN = S("7891234567890"); });
    EXPECT_TRUE(g.alerta(S("ID:I03/cEAN(Código de Barra do Item) - ")));
    // "00" is accepted as an NCM, whereas a partial code of four digits is reported.
    EXPECT_FALSE(Gerar(55, 4.0, [](TNFe& m) { m.Det[0].Prod.NCM = S("00"); }).alerta(S("NCM")));
    EXPECT_TRUE(Gerar(55, 4.0, [](TNFe& m) { m.Det[0].Prod.NCM = S("1234"); })
                    .alerta(S("ID:I05/NCM(Código NCM) - Conteúdo inválido.")));

    // a homologation NFC-e renames item 1 only, wherever it stands in the list
    Saida h = Gerar(65, 4.0, [](TNFe& m) {
        m.Ide.tpAmb = taHomologacao;
        // The base item becomes number 2 before it is copied, so number 1 ends up second in the
        // list. A rule based on position would rename the wrong item.
        m.Det[0].Prod.nItem = 2;
        TDetCollectionItem& d = m.Det.New();
        d = m.Det[0];
        d.Prod.nItem = 1;
    });
    EXPECT_EQ(h.xml.count(S("<xProd>NOTA FISCAL EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL</xProd>")), 1);
    EXPECT_TRUE(h.tem(S("<det nItem=\"2\"><prod><cProd>0001</cProd><cEAN>SEM GTIN</cEAN><xProd>Caneta")));
}

TEST(NFeWDet, CreditoPresumidoEImportacao)
{
    // The percentage is expected with four decimals: 12.5 comes out as 12.5000.
    auto cred = [](TNFe& n) {
        TCredPresumidoCollectionItem& c = n.Det[0].Prod.CredPresumido.New();
        c.cCredPresumido = S("SP123456");
        c.pCredPresumido = 12.5;
        c.vCredPresumido = 1;
    };
    EXPECT_TRUE(Gerar(55, 4.0, cred).tem(S("<gCred><cCredPresumido>SP123456</cCredPresumido><pCredPresumido>12.5000</pCredPresumido>")));

    // Builds a filler for one transport route. The inner lambda captures via by value because it
    // runs after the outer call has returned.
    auto di = [](TpcnTipoViaTransp via) {
        return [via](TNFe& n) {
            TDICollectionItem& d = n.Det[0].Prod.DI.New();
            d.nDi = S("1");
            d.xLocDesemb = S("Santos");
            d.UFDesemb = S("SP");
            d.tpViaTransp = via;
            d.cExportador = S("X");
        };
    };
    // By sea vAFRMM is written even at zero; by road it is left out. Layout 2.00 has no transport
    // route tag at all.
    EXPECT_TRUE(Gerar(55, 3.10, di(tvMaritima)).tem(S("<tpViaTransp>1</tpViaTransp><vAFRMM>0.00</vAFRMM>")));
    EXPECT_FALSE(Gerar(55, 3.10, di(tvRodoviaria)).tem(S("<vAFRMM>")));
    EXPECT_FALSE(Gerar(55, 2.0, di(tvMaritima)).tem(S("<tpViaTransp>")));
}

TEST(NFeWDet, ProdutosEspeciais)
{
    // Under 1.10 the engine size goes out as CM3, and the tags belonging to later layouts must be
    // absent. "<CMKG" is left open to match an empty element too.
    Saida veic = Gerar(55, 1.10, [](TNFe& n) {
        n.Det[0].Prod.veicProd.chassi = S("9BWZZZ377VT004251");
        n.Det[0].Prod.veicProd.Cilin = S("1600");
    });
    EXPECT_TRUE(veic.tem(S("<CM3>1600</CM3>")));
    EXPECT_TRUE(veic.tem(S("<CMKG")));
    EXPECT_FALSE(veic.tem(S("<cCorDENATRAN")));
    EXPECT_FALSE(veic.tem(S("<lota>")));

    // Six digits are refused, while thirteen digits or the word ISENTO pass.
    struct Caso { const char* anvisa; bool alerta; } casos[] = {{"123456", true}, {"ISENTO", false}, {"1234567890123", false}};
    for (const auto& c : casos) {
        Saida m = Gerar(55, 4.0, [&](TNFe& n) { n.Det[0].Prod.med.New().cProdANVISA = S(c.anvisa); });
        EXPECT_EQ(m.alerta(S("ID:K01a/cProdANVISA(Código de Produto da ANVISA) - Valor inválido..")), c.alerta) << c.anvisa;
    }
    Saida dois = Gerar(55, 4.0, [](TNFe& n) {
        n.Det[0].Prod.med.New().cProdANVISA = S("ISENTO");
        n.Det[0].Prod.med.New().cProdANVISA = S("ISENTO");
    });
    EXPECT_EQ(dois.xml.count(S("<med>")), 2);
    EXPECT_TRUE(dois.alerta(S("ID:K01/med(Numero do item) - Número de ocorrências maior que o máximo permitido - Máximo 1.")));

    Saida comb = Gerar(55, 4.0, [](TNFe& n) {
        TComb& c = n.Det[0].Prod.comb;
        c.cProdANP = 320102001;
        c.descANP = S("GASOLINA C COMUM");
        c.UFcons = S("SP");
        // A nozzle number is what brings out the encerrante group, with unset readings written as
        // 0.000; the semBico case below leaves it at zero and gets no group.
        c.encerrante.nBico = 1;
        c.encerrante.nTanque = 1;
    });
    EXPECT_TRUE(comb.tem(S("<encerrante><nBico>1</nBico><nTanque>1</nTanque><vEncIni>0.000</vEncIni>")));
    EXPECT_FALSE(comb.tem(S("<pGLP>")));
    Saida semBico = Gerar(55, 4.0, [](TNFe& n) {
        n.Det[0].Prod.comb.cProdANP = 320102001;
        n.Det[0].Prod.comb.UFcons = S("XX");
    });
    EXPECT_FALSE(semBico.tem(S("<encerrante>")));
    EXPECT_TRUE(semBico.alerta(S("ID:L120/UFcons(Sigla da UF de consumo) - Conteúdo inválido.")));
}

// ---- totals, billing, payment --------------------------------------------------------------

TEST(NFeWTotal, FaturaDuplicatasEPagamento)
{
    // With just the invoice number set, the three amounts are written as zeros by default and
    // disappear once CamposFatObrigatorios is off.
    auto soNumero = [](TNFe& n) { n.Cobr.Fat.nFat = S("1"); };
    EXPECT_TRUE(Gerar(55, 4.0, soNumero).tem(S("<cobr><fat><nFat>1</nFat><vOrig>0.00</vOrig><vDesc>0.00</vDesc><vLiq>0.00</vLiq></fat></cobr>")));
    EXPECT_TRUE(Gerar(55, 4.0, soNumero, [](TNFeW& w) { w.Opcoes.CamposFatObrigatorios = false; })
                    .tem(S("<cobr><fat><nFat>1</nFat></fat></cobr>")));
    auto dup = [](TNFe& n) { n.Cobr.Dup.New().vDup = M("5"); };
    EXPECT_TRUE(Gerar(55, 3.10, dup).tem(S("<cobr><dup><vDup>5.00</vDup></dup></cobr>")));
    // fields the 4.00 rules ask for in elements the schema may leave out: an alert when missing,
    // never an empty element, which the schema refuses
    Saida d400 = Gerar(55, 4.0, dup);
    EXPECT_TRUE(d400.tem(S("<cobr><dup><vDup>5.00</vDup></dup></cobr>")));
    EXPECT_TRUE(d400.alerta(S("ID:Y08/nDup(Número da duplicata) - Nenhum valor informado.")));
    auto semNumero = [](TNFe& n) {
        n.Cobr.Fat.vOrig = M("10");
        n.Cobr.Fat.vLiq = M("10");
    };
    Saida f400 = Gerar(55, 4.0, semNumero);
    EXPECT_TRUE(f400.tem(S("<cobr><fat><vOrig>10.00</vOrig><vDesc>0.00</vDesc><vLiq>10.00</vLiq></fat></cobr>"))) << f400.xml.toStdString();
    // Runs both documents with missing fields through the 4.00 schema; an empty error text means
    // valid, and comparing std::string makes a failure print the schema's messages.
    for (const Saida* s : {&d400, &f400})
        EXPECT_EQ(caravo::test::ErrosDeEsquema(s->xml.toUtf8(), caravo::test::EsquemaNFe400()).toStdString(), std::string());

    // A deduction alone does not open the ISSQN totals.
    EXPECT_FALSE(Gerar(55, 4.0, [](TNFe& n) { n.Total.ISSQNtot.vDeducao = M("1"); }).tem(S("<ISSQNtot>")));
    // Card brand and authorisation code by themselves are not enough to open the card group.
    Saida card = Gerar(65, 4.0, [](TNFe& n) {
        n.pag[0].tPag = fpCartaoCredito;
        n.pag[0].tBand = bcVisa;
        n.pag[0].cAut = S("123");
    });
    EXPECT_FALSE(card.tem(S("<card>")));
}

TEST(NFeWTotal, TransporteEFechamento)
{
    Saida t = Gerar(55, 4.0, [](TNFe& n) {
        n.Transp.Transporta.xNome = S("Transportadora");
        // Six trailers against a limit of five: all are written, and the alert must be the first
        // one. value(0) yields an empty string if there are no alerts, so the test fails without
        // an out-of-range access.
        for (int i = 0; i < 6; ++i)
            n.Transp.Reboque.New().placa = S("ABC1234");
        n.Transp.Vol.New();
    });
    EXPECT_TRUE(t.tem(S("<transporta><xNome>Transportadora</xNome></transporta>")));
    EXPECT_EQ(t.xml.count(S("<reboque>")), 6);
    EXPECT_EQ(t.alertas.value(0), S("TAG:<transp> ID:X22/reboque(Reboque) - Número de ocorrências maior que o máximo permitido - Máximo 5."));
    EXPECT_TRUE(t.tem(S("<vol><qVol>0</qVol></vol>")));

    // Text made only of spaces counts as empty, so the whole group is dropped.
    EXPECT_FALSE(Gerar(55, 4.0, [](TNFe& n) { n.InfAdic.infCpl = S("   "); }).tem(S("<infAdic>")));
    // The two note kinds treat xCampo differently: obsCont keeps the surrounding spaces, obsFisco
    // trims them. The 21-letter name is too long, yet it is written whole and gives the single
    // alert.
    Saida o = Gerar(55, 4.0, [](TNFe& n) {
        TobsContCollectionItem& c = n.InfAdic.obsCont.New();
        c.xCampo = S("  Campo  ");
        c.xTexto = S("x");
        TobsFiscoCollectionItem& f = n.InfAdic.obsFisco.New();
        f.xCampo = S("  Campo  ");
        f.xTexto = S("y");
        TobsContCollectionItem& l = n.InfAdic.obsCont.New();
        l.xCampo = QString(21, QLatin1Char('a'));
        l.xTexto = S("z");
    });
    EXPECT_TRUE(o.tem(S("<obsCont xCampo=\"  Campo  \"><xTexto>x</xTexto></obsCont>")));
    EXPECT_TRUE(o.tem(S("<obsFisco xCampo=\"Campo\"><xTexto>y</xTexto></obsFisco>")));
    EXPECT_TRUE(o.tem(S("<obsCont xCampo=\"aaaaaaaaaaaaaaaaaaaaa\">")));
    EXPECT_EQ(o.alertas, QStringList{S("TAG:<infAdic> ID:Z05/xCampo(Identificação do Campo) - Tamanho maior que o máximo permitido.")});

    // The missing UF still yields an empty tag, because the location alone opens the group.
    Saida e = Gerar(55, 3.10, [](TNFe& n) { n.exporta.xLocExporta = S("Santos"); });
    EXPECT_TRUE(e.tem(S("<exporta><UFSaidaPais/><xLocExporta>Santos</xLocExporta></exporta>")));
    EXPECT_EQ(e.alertas.size(), 2);

    Saida r = Gerar(55, 4.0, [](TNFe& n) {
        n.infRespTec.CNPJ = S("99999999000191");
        n.infRespTec.xContato = S("Suporte");
        n.infRespTec.email = S("a@b.com.br");
        n.infRespTec.fone = S("1140028922");
    }, [](TNFeW& w) { w.IdCSRT = 1; });
    EXPECT_TRUE(r.tem(S("<fone>1140028922</fone></infRespTec>")));

    // Both parts are filled, but once a defensivo exists the transit guide is left out.
    Saida a = Gerar(55, 4.0, [](TNFe& n) {
        n.agropecuario.defensivo.New().nReceituario = S("R1");
        n.agropecuario.guiaTransito.tpGuia = tpgGTA;
    });
    EXPECT_TRUE(a.tem(S("<agropecuario><defensivo><nReceituario>R1</nReceituario>")));
    EXPECT_FALSE(a.tem(S("<guiaTransito>")));

    // Makes a filler with the given number of daily deliveries, so the limit can be tested on both
    // sides: 32 raises the alert, 31 does not.
    auto cana = [](int dias) {
        return [dias](TNFe& n) {
            n.cana.safra = S("2023/2024");
            n.cana.ref = S("03/2024");
            for (int i = 1; i <= dias; ++i) {
                TForDiaCollectionItem& f = n.cana.fordia.New();
                f.dia = i;
                f.qtde = M("10");
            }
        };
    };
    Saida c32 = Gerar(55, 4.0, cana(32));
    EXPECT_EQ(c32.alertas.value(0), S("TAG:<cana> ID:ZC04/forDia(Grupo de Fornecimento diário de cana) - Número de ocorrências maior que o máximo permitido - Máximo 31."));
    EXPECT_FALSE(Gerar(55, 4.0, cana(31)).alerta(S("Máximo 31")));
}
