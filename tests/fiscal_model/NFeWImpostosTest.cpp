// Item tax groups: group choice, forcing rules and the alerts of IPI, PIS and COFINS.
#include <gtest/gtest.h>

#include <functional>

#include "NFeGerar.h"
#include "pcnNFeW.h"

using namespace nfe_teste;

namespace {

// Decodes as UTF-8 because the expected alerts below hold accented text such as "Tributável",
// which has to compare equal to a QString.
QString S(const char* t) { return QString::fromUtf8(t); }

// Builds the document edit that the ICMS tests hand to Gerar. It touches only the tax regime and
// the ICMS of the first item, and valores runs last, so a case can fill in amounts or override the
// codes just set.
std::function<void(TNFe&)> ComICMS(TpcnCRT crt, TpcnCSTIcms cst, TpcnCSOSNIcms csosn = csosnVazio,
                                   const std::function<void(TICMS&)>& valores = nullptr)
{
    // The capture by value copies valores itself, not the reference. The returned function is
    // often called after the caller's lambda temporary is gone.
    return [=](TNFe& n) {
        n.Emit.CRT = crt;
        TICMS& i = n.Det[0].Imposto.ICMS;
        // Starting from a fresh TICMS keeps any amount of the base document out of the case, so a
        // tag in the output comes from a default or from valores.
        i = TICMS();
        i.CST = cst;
        i.CSOSN = csosn;
        if (valores)
            valores(i);
    };
}

} // namespace

// The tax regime decides which code names the group. MEI with CST 00 and CSOSN 102 gives
// ICMSSN102, and the normal regime ignores the same CSOSN and gives ICMS40 for CST 41. CST 61 is
// the exception: it wins over CSOSN 102 even under Simples Nacional.
TEST(NFeWImpostos, EscolhaDoGrupoICMS)
{
    // trecho is a fragment that must occur in the XML. Where it includes the closing tag of the
    // group, it also proves that nothing follows the code; the ICMS61 row is left open and makes
    // no such claim.
    struct Caso { TpcnCRT crt; TpcnCSTIcms cst; TpcnCSOSNIcms csosn; const char* trecho; } casos[] = {
        {crtMEI, cst00, csosn102, "<ICMS><ICMSSN102><orig>0</orig><CSOSN>102</CSOSN></ICMSSN102></ICMS>"},
        {crtRegimeNormal, cst41, csosn102, "<ICMS><ICMS40><orig>0</orig><CST>41</CST></ICMS40></ICMS>"},
        {crtRegimeNormal, cst50, csosnVazio, "<ICMS40><orig>0</orig><CST>50</CST></ICMS40>"},
        {crtSimplesNacional, cst61, csosn102, "<ICMS><ICMS61><orig>0</orig><CST>61</CST>"},

        {crtRegimeNormal, cst90, csosnVazio, "<ICMS><ICMS90><orig>0</orig><CST>90</CST></ICMS90></ICMS>"},
        {crtSimplesNacional, cst00, csosn900, "<ICMSSN900><orig>0</orig><CSOSN>900</CSOSN></ICMSSN900>"},
    };
    for (const auto& c : casos) {
        Saida s = Gerar(55, 4.0, ComICMS(c.crt, c.cst, c.csosn));
        EXPECT_TRUE(s.tem(S(c.trecho))) << c.trecho << "\n" << s.imposto().toStdString();
    }
    {
        // a code without a group name nests a bare ICMS element, which the schema refuses
        RecusaDoEsquemaEsperada recusa;
        // The inner block ends the life of recusa here, so the version cases after it run without
        // it.
        EXPECT_TRUE(Gerar(55, 4.0, ComICMS(crtRegimeNormal, cst45)).tem(S("<ICMS><ICMS><orig>0</orig><CST>45</CST></ICMS></ICMS>")));
    }
    // rep60 is named by version
    EXPECT_TRUE(Gerar(55, 3.10, ComICMS(crtRegimeNormal, cstRep60)).tem(S("<ICMS60><orig>0</orig><CST>60</CST><vBCSTRet>")));
    // The same CST gives ICMS60 in 3.10 and ICMSST in 4.00, while the written code stays 60 in
    // both.
    EXPECT_TRUE(Gerar(55, 4.0, ComICMS(crtRegimeNormal, cstRep60)).tem(S("<ICMSST><orig>0</orig><CST>60</CST>")));

    // an empty CSOSN is an empty required element
    Saida v = Gerar(55, 4.0, ComICMS(crtSimplesNacional, cst00, csosnVazio));
    // An empty code adds no suffix, so the group is called plain ICMSSN and is still written.
    EXPECT_TRUE(v.tem(S("<ICMSSN><orig>0</orig><CSOSN/></ICMSSN>")));
    // The missing code is reported exactly once, although it affects both the group name and the
    // element.
    EXPECT_EQ(v.alertas.size(), 1);
}

TEST(NFeWImpostos, RegrasDeVersaoDoICMS)
{
    // Only the rate is set. The pair is written as a whole, so vFCP must follow as 0.00; with
    // neither value set, as two lines below, the pair is left out.
    auto fcp = ComICMS(crtRegimeNormal, cst00, csosnVazio, [](TICMS& i) { i.pFCP = M("2"); });
    EXPECT_TRUE(Gerar(55, 4.0, fcp).tem(S("<pFCP>2.0000</pFCP><vFCP>0.00</vFCP>")));
    EXPECT_FALSE(Gerar(55, 4.0, ComICMS(crtRegimeNormal, cst00)).tem(S("<pFCP>")));

    // Sets a relieved amount with its reason and the deduction indicator. mdiOutros is written as
    // code 9.
    auto deson = [](TpcnCSTIcms cst, TIndicadorEx ind) {
        return ComICMS(crtRegimeNormal, cst, csosnVazio, [=](TICMS& i) {
            i.vICMSDeson = M("1");
            i.motDesICMS = mdiOutros;
            i.indDeduzDeson = ind;
        });
    };
    // The closing tag right after motDesICMS shows that 3.10 drops the indicator even when it is
    // tieSim.
    EXPECT_TRUE(Gerar(55, 3.10, deson(cst20, tieSim)).tem(S("<vICMSDeson>1.00</vICMSDeson><motDesICMS>9</motDesICMS></ICMS20>")));
    EXPECT_TRUE(Gerar(55, 4.0, deson(cst20, tieSim)).tem(S("<motDesICMS>9</motDesICMS><indDeduzDeson>1</indDeduzDeson>")));
    // Version 4.00 alone is not enough: tieNenhum means that the tag is not written.
    EXPECT_FALSE(Gerar(55, 4.0, deson(cst20, tieNenhum)).tem(S("<indDeduzDeson>")));
    // In 3.00 the relief depends on the CST: 70 writes it and 20 does not, though CST 20 has it
    // from 3.10 on, as checked above.
    EXPECT_TRUE(Gerar(55, 3.0, deson(cst70, tieNenhum)).tem(S("<vICMSDeson>")));
    EXPECT_FALSE(Gerar(55, 3.0, deson(cst20, tieNenhum)).tem(S("<vICMSDeson>")));

    // For CST 51 the base mode is optional, and dbiNenhum leaves the tag out instead of writing a
    // code for it.
    EXPECT_FALSE(Gerar(55, 4.0, ComICMS(crtRegimeNormal, cst51, csosnVazio, [](TICMS& i) { i.modBC = dbiNenhum; }))
                     .tem(S("<modBC>")));
    // Fills only the substitution side, to see what the group does when the item has no ICMS of
    // its own.
    auto part90 = ComICMS(crtRegimeNormal, cstPart90, csosnVazio, [](TICMS& i) {
        i.vBCST = M("10");
        i.pMVAST = M("40");
        i.UFST = QStringLiteral("RJ");
    });
    {
        // without own ICMS values the group leaves out modBC..vICMS, which the schema requires
        RecusaDoEsquemaEsperada recusa;
        EXPECT_TRUE(Gerar(55, 4.0, part90).tem(S("<CST>90</CST><modBCST>0</modBCST><pMVAST>40.0000</pMVAST>")));
    }
    auto icms10 = ComICMS(crtRegimeNormal, cst10, csosnVazio, [](TICMS& i) { i.pMVAST = M("40"); });
    EXPECT_TRUE(Gerar(55, 4.0, icms10).tem(S("<pMVAST>40.0000</pMVAST>")));

    // A substitution rate without its base does not bring in modBCST.
    auto sn900 = ComICMS(crtSimplesNacional, cst00, csosn900, [](TICMS& i) { i.pICMSST = M("18"); });
    EXPECT_FALSE(Gerar(55, 4.0, sn900).tem(S("<modBCST>")));
    // One retained value brings in the other as 0.00. The closing tag straight after it shows that
    // 3.10 adds nothing more to the group here.
    auto sn500 = ComICMS(crtSimplesNacional, cst00, csosn500, [](TICMS& i) { i.vBCSTRet = M("10"); });
    EXPECT_TRUE(Gerar(55, 3.10, sn500).tem(S("<CSOSN>500</CSOSN><vBCSTRet>10.00</vBCSTRet><vICMSSTRet>0.00</vICMSSTRet></ICMSSN500>")));
    // With no amount set, the quantity is still written as zero, and it is the only element after
    // the code.
    auto mono53 = ComICMS(crtRegimeNormal, cst53);
    EXPECT_TRUE(Gerar(55, 4.0, mono53).tem(S("<ICMS53><orig>0</orig><CST>53</CST><qBCMono>0.0000</qBCMono></ICMS53>")));
}

// The 938 and 906 forcing rules against the option, the environment and the final consumer.
TEST(NFeWImpostos, MatrizDasRegrasDeForcamento)
{
    // The loops cover 4 options, 2 environments, 2 consumer kinds and 3 groups, so 48 documents
    // are written.
    const TForcarGeracaoTag opcoes[] = {fgtNunca, fgtSomenteProducao, fgtSomenteHomologacao, fgtSempre};
    for (TForcarGeracaoTag op : opcoes) {
        for (TpcnTipoAmbiente amb : {taProducao, taHomologacao}) {
            for (TpcnConsumidorFinal fin : {cfNao, cfConsumidorFinal}) {
                // States the expected rule apart from the writer. For example, fgtSomenteProducao
                // with taHomologacao gives false, and fgtNunca matches no branch, so it is false
                // in both environments.
                const bool pelaOpcao = op == fgtSempre || (op == fgtSomenteProducao && amb == taProducao)
                                       || (op == fgtSomenteHomologacao && amb == taHomologacao);
                for (auto grupo : {std::pair{cst60, csosnVazio}, std::pair{cstRep41, csosnVazio}, std::pair{cst00, csosn500}}) {
                    // CSOSN 500 needs Simples Nacional. Under the normal regime the CSOSN is
                    // ignored, and the case would test CST 00 instead.
                    const TpcnCRT crt = grupo.second == csosn500 ? crtSimplesNacional : crtRegimeNormal;
                    Saida s = Gerar(55, 4.0, [&](TNFe& n) {
                        ComICMS(crt, grupo.first, grupo.second)(n);
                        n.Ide.tpAmb = amb;
                        n.Ide.indFinal = fin;
                    }, [&](TNFeW& w) {
                        // Both options take the same value in each run, so the single flag
                        // pelaOpcao serves all the checks below.
                        w.Opcoes.ForcarGerarTagRejeicao938 = op;
                        w.Opcoes.ForcarGerarTagRejeicao906 = op;
                    });
                    // Names the failing combination by enum numbers, in the order option,
                    // environment, consumer, CST, CSOSN.
                    const std::string onde = std::to_string(op) + "/" + std::to_string(amb) + "/" + std::to_string(fin) + "/"
                                             + std::to_string(grupo.first) + "/" + std::to_string(grupo.second);
                    // Comparing with the flag checks both ways: the zero tags must appear when
                    // forced and must be absent otherwise.
                    EXPECT_EQ(s.tem(S("<vICMSSubstituto>0.00</vICMSSubstituto>")), pelaOpcao) << onde;
                    EXPECT_EQ(s.tem(S("<pST>0.0000</pST>")), pelaOpcao) << onde;
                    // The effective values need two conditions, the option and a final consumer.
                    // With fgtSempre and cfNao they must stay out, although pST is written.
                    EXPECT_EQ(s.tem(S("<pRedBCEfet>0.0000</pRedBCEfet><vBCEfet>0.00</vBCEfet><pICMSEfet>0.0000</pICMSEfet><vICMSEfet>0.00</vICMSEfet>")),
                              pelaOpcao && fin == cfConsumidorFinal) << onde;
                    // ICMSST always carries the retained base and value
                    if (grupo.first == cstRep41)
                        EXPECT_TRUE(s.tem(S("<vBCSTRet>0.00</vBCSTRet>"))) << onde;
                    else
                        EXPECT_EQ(s.tem(S("<vBCSTRet>0.00</vBCSTRet>")), pelaOpcao) << onde;
                }
            }
        }
    }
}

TEST(NFeWImpostos, IPIeII)
{
    // Turns an edit of TIPI into an edit of the document's first item; f is copied into the result
    // for the same reason as in ComICMS.
    auto ipi = [](const std::function<void(TIPI&)>& f) { return [=](TNFe& n) { f(n.Det[0].Imposto.IPI); }; };
    // Model 65 carries no IPI even with a value set, while model 55 leaves it out only when
    // nothing is filled.
    EXPECT_FALSE(Gerar(65, 4.0, ipi([](TIPI& i) { i.vIPI = M("1"); })).tem(S("<IPI>")));
    EXPECT_FALSE(Gerar(55, 4.0, ipi([](TIPI&) {})).tem(S("<IPI>")));
    TNFe n;
    // The last argument hands back the document after writing. It shows that the default framing
    // code 999 is stored in the model, not just printed in the XML.
    Saida s = Gerar(55, 4.0, ipi([](TIPI& i) { i.vIPI = M("1"); }), nullptr, &n);
    EXPECT_TRUE(s.tem(S("<IPI><cEnq>999</cEnq><IPITrib><CST>00</CST><vBC>0.00</vBC><pIPI>0.0000</pIPI><vIPI>1.00</vIPI></IPITrib></IPI>")));
    EXPECT_EQ(n.Det[0].Imposto.IPI.cEnq, S("999"));

    // Quantity and percentage data are both given. The quantity pair wins, vBC and pIPI are left
    // out, and the conflict is reported.
    Saida ambos = Gerar(55, 4.0, ipi([](TIPI& i) {
        i.CST = ipi50;
        i.qUnid = M("10");
        i.vBC = M("100");
    }));
    EXPECT_TRUE(ambos.tem(S("<IPITrib><CST>50</CST><qUnid>10.0000</qUnid><vUnid>0.0000</vUnid><vIPI>0.00</vIPI></IPITrib>")));
    EXPECT_EQ(ambos.alertas, QStringList{S("TAG:<det nItem=\"1\"><imposto><IPI><IPITrib> ID:O07/IPITrib(IPI Tributável) - As TAG <vBC> e <pIPI> não podem ser informadas em conjunto com as TAG <qUnid> e <vUnid>.")});

    // CST 53 selects IPINT, which holds just the code. clEnq is written in 3.10 and dropped in
    // 4.00.
    EXPECT_TRUE(Gerar(55, 3.10, ipi([](TIPI& i) { i.CST = ipi53; i.clEnq = S("X"); })).tem(S("<IPI><clEnq>X</clEnq><cEnq>999</cEnq><IPINT><CST>53</CST></IPINT></IPI>")));
    EXPECT_FALSE(Gerar(55, 4.0, ipi([](TIPI& i) { i.CST = ipi53; i.clEnq = S("X"); })).tem(S("<clEnq>")));

    // CFOP 3102, a purchase from abroad, is enough to bring in a zeroed II group although no
    // import value is set.
    EXPECT_TRUE(Gerar(55, 4.0, [](TNFe& m) { m.Det[0].Prod.CFOP = S("3102"); })
                    .tem(S("<II><vBC>0.00</vBC><vDespAdu>0.00</vDespAdu><vII>0.00</vII><vIOF>0.00</vIOF></II>")));
    EXPECT_FALSE(Gerar(55, 4.0, [](TNFe&) {}).tem(S("<II>")));
}

TEST(NFeWImpostos, PISeCOFINS)
{
    // Sets the CST first and then runs the optional edit; f may be empty and is tested before the
    // call.
    auto pis = [](TpcnCstPis cst, const std::function<void(TPIS&)>& f = nullptr) {
        return [=](TNFe& n) {
            n.Det[0].Imposto.PIS.CST = cst;
            if (f)
                f(n.Det[0].Imposto.PIS);
        };
    };
    EXPECT_TRUE(Gerar(65, 4.0, pis(pis07)).tem(S("<PIS><PISNT><CST>07</CST></PISNT></PIS>")));
    // In model 65 a zeroed PIS with CST 01 is left out, but CST 07 above is written; model 55
    // writes the zeros.
    EXPECT_FALSE(Gerar(65, 4.0, pis(pis01)).tem(S("<PIS>")));
    EXPECT_TRUE(Gerar(55, 4.0, pis(pis01)).tem(S("<PIS><PISAliq><CST>01</CST><vBC>0.00</vBC><pPIS>0.0000</pPIS><vPIS>0.00</vPIS></PISAliq></PIS>")));
    // As with IPI, the quantity pair wins. vPIS stays 0.00 although 10 x 0.5 is 5, since the
    // writer does not work out the tax.
    Saida outr = Gerar(55, 4.0, pis(pis49, [](TPIS& p) {
        p.qBCProd = M("10");
        p.vAliqProd = M("0.5");
        p.vBC = M("100");
    }));
    EXPECT_TRUE(outr.tem(S("<PISOutr><CST>49</CST><qBCProd>10.0000</qBCProd><vAliqProd>0.5000</vAliqProd><vPIS>0.00</vPIS></PISOutr>")));
    EXPECT_EQ(outr.alertas, QStringList{S("TAG:<det nItem=\"1\"><imposto><PIS> ID:Q05/PISOutr(Grupo PIS outras operações) - As TAG <vBC> e <pPIS> não podem ser informadas em conjunto com as TAG <qBCProd> e <vAliqProd>.")});

    // One field from each pair, qBCProd and pCOFINS, already counts as a conflict.
    Saida cof = Gerar(55, 4.0, [](TNFe& n) {
        TCOFINS& c = n.Det[0].Imposto.COFINS;
        c.CST = cof99;
        c.qBCProd = M("1");
        c.pCOFINS = M("3");
    });
    EXPECT_EQ(cof.alertas, QStringList{S("TAG:<det nItem=\"1\"><imposto><COFINS> ID:S05/COFINSOutr(Grupo PIS outras operações) - As TAG <vBC> e <pCOFINS> não podem ser informadas em conjunto com as TAG <qBCProd> e <vAliqProd>.")});

    // Fills fields of both calculation forms, so that the two versions can be compared on the same
    // data.
    auto st = [](double versao) {
        return Gerar(55, versao, [](TNFe& n) {
            TPISST& p = n.Det[0].Imposto.PISST;
            p.vBc = M("10");
            p.pPis = M("1");
            p.qBCProd = M("2");
            p.vPIS = M("0.1");
            p.indSomaPISST = ispPISSTCompoe;
        });
    };
    Saida st400 = st(4.0);
    // With both forms filled, PISST is written twice, each time with its own indicator, and the
    // conflict gives a single alert.
    EXPECT_EQ(st400.xml.count(S("<PISST>")), 2);
    EXPECT_EQ(st400.xml.count(S("<indSomaPISST>1</indSomaPISST>")), 2);
    EXPECT_EQ(st400.alertas.size(), 1);
    EXPECT_EQ(st(3.10).xml.count(S("<indSomaPISST>")), 0);
    // The tax value alone neither opens the group nor raises an alert.
    Saida soValor = Gerar(55, 4.0, [](TNFe& n) { n.Det[0].Imposto.PISST.vPIS = M("1"); });
    EXPECT_FALSE(soValor.tem(S("<PISST>")));
    EXPECT_TRUE(soValor.alertas.isEmpty());

    Saida cst = Gerar(55, 4.0, [](TNFe& n) {
        TCOFINSST& c = n.Det[0].Imposto.COFINSST;
        c.vBC = M("1");
        c.vAliqProd = M("1");
    });
    // value(0) gives an empty string for an empty list, so a missing alert fails the comparison
    // instead of reading out of range.
    EXPECT_EQ(cst.alertas.value(0), S("TAG:<det nItem=\"1\"><imposto> ID:T01/COFINSST(Grupo de COFINS Substituição Tributária) - As TAG <vBC> e <pCOFINS> não podem ser informadas em conjunto com as TAG <qBCProd> e <vAliqProd>."));
}

TEST(NFeWImpostos, ServicoInterestadualDevolucaoObservacoes)
{
    // lista is captured as a bare pointer, so it must outlive the returned function; the string
    // literals passed here do.
    auto servico = [](const char* lista, int mun) {
        return [=](TNFe& n) {
            n.Det[0].Imposto.ISSQN.cListServ = QString::fromLatin1(lista);
            n.Det[0].Imposto.ISSQN.cMunFG = mun;
        };
    };
    // In 4.00 a service list code turns the item into a service: ISSQN takes the place of ICMS,
    // and both indicators default to 1.
    Saida v400 = Gerar(55, 4.0, servico("14.01", 3550308));
    EXPECT_TRUE(v400.tem(S("<cListServ>14.01</cListServ><indISS>1</indISS><indIncentivo>1</indIncentivo></ISSQN>")));
    EXPECT_FALSE(v400.tem(S("<ICMS>")));
    Saida v300 = Gerar(55, 3.0, servico("1401", 3550308));
    EXPECT_TRUE(v300.tem(S("<ICMS>"))); // not above 3.00: still a goods item
    // Version 2.00 writes the tax situation letter as the last element, where 4.00 has the two
    // indicators.
    Saida v200 = Gerar(55, 2.0, [](TNFe& n) {
        n.Det[0].Imposto.ISSQN.cListServ = S("1401");
        n.Det[0].Imposto.ISSQN.cSitTrib = ISSQNcSitTribNORMAL;
    });
    EXPECT_TRUE(v200.tem(S("<cListServ>1401</cListServ><cSitTrib>N</cSitTrib></ISSQN>")));
    // An invalid municipality code raises an alert but is still written unchanged.
    Saida mun = Gerar(55, 4.0, servico("14.01", 1234567));
    EXPECT_TRUE(mun.tem(S("<cMunFG>1234567</cMunFG>")));
    EXPECT_TRUE(mun.alertas.join(u'\n').contains(S("ID:U05/cMunFG(Código do Município FG) - Conteúdo inválido.")));

    auto ufdest = [](TNFe& n) {
        n.Det[0].Imposto.ICMSUFDest.pICMSInterPart = M("100");
        n.Det[0].Imposto.ICMSUFDest.pICMSInter = M("12");
    };
    // The poverty fund base exists only from 4.00 on; there it is written as 0.00 although it was
    // not set.
    EXPECT_FALSE(Gerar(55, 3.10, ufdest).tem(S("<vBCFCPUFDest>")));
    EXPECT_TRUE(Gerar(55, 4.0, ufdest).tem(S("<vBCFCPUFDest>0.00</vBCFCPUFDest>")));

    // A returned percentage opens the group after imposto is closed. A returned IPI of zero is
    // accepted without an alert.
    Saida dev = Gerar(55, 4.0, [](TNFe& n) { n.Det[0].pDevol = M("100"); });
    EXPECT_TRUE(dev.tem(S("</imposto><impostoDevol><pDevol>100.00</pDevol><IPI><vIPIDevol>0.00</vIPIDevol></IPI></impostoDevol>")));
    EXPECT_TRUE(dev.alertas.isEmpty());

    // Covers both faults of the field name. The 25 characters are too long but written uncut, and
    // the missing name becomes an empty attribute because xTexto is filled.
    Saida obs = Gerar(55, 4.0, [](TNFe& n) {
        n.Det[0].obsCont.xCampo = QString(25, QLatin1Char('c'));
        n.Det[0].obsCont.xTexto = S("t");
        n.Det[0].obsFisco.xTexto = S("f");
    });
    EXPECT_TRUE(obs.tem(S("<obsItem><obsCont xCampo=\"ccccccccccccccccccccccccc\"><xTexto>t</xTexto></obsCont><obsFisco xCampo=\"\"><xTexto>f</xTexto></obsFisco></obsItem></det>")));
    // The alerts follow the writing order, obsCont before obsFisco.
    EXPECT_EQ(obs.alertas, (QStringList{S("TAG:<det nItem=\"1\"><obsItem> ID:VA03/xCampo(Identificação do Campo) - Tamanho maior que o máximo permitido."),
                                        S("TAG:<det nItem=\"1\"><obsItem> ID:VA06/xCampo(Identificação do Campo) - Nenhum valor informado.")}));
}
